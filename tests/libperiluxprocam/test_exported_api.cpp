// The exported surface of the shared library, read from its dynamic symbol table, and the
// rules the exported functions apply before they reach the camera's operations.

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/Low_Latency.h"
#include "libperiluxprocam/Zelcam_Result.h"
#include "support/Child_Process.h"
#include "support/Test_Home.h"

namespace {

// Function names without their prefix. Each has to be exported twice, as Periluxprocam_ plus the
// name with C linkage and as Zelcam_ plus the name with a mangled C++ symbol. A function added to
// or removed from the API has to be changed here and in the count of 161 below, and a function
// that takes a handle also needs its pair of calls in the null-handle test.
const std::vector<std::string> kSuffixes = {
    "StartPullModeWithCallback",
    "StartPushModeV3",
    "StartPushModeV2",
    "StartPushMode",
    "Stop",
    "Close",
    "Pause",
    "Flush",
    "Snap",
    "SnapN",
    "Trigger",
    "PullImageWithRowPitchV2",
    "PullImageV2",
    "PullImageWithRowPitch",
    "PullImage",
    "PullStillImageWithRowPitchV2",
    "PullStillImageV2",
    "PullStillImageWithRowPitch",
    "PullStillImage",
    "put_RealTime",
    "get_RealTime",
    "get_FrameRate",
    "put_Size",
    "get_Size",
    "put_eSize",
    "get_eSize",
    "get_FinalSize",
    "get_ResolutionNumber",
    "get_Resolution",
    "get_ResolutionRatio",
    "get_PixelSize",
    "get_StillResolutionNumber",
    "get_StillResolution",
    "put_Roi",
    "get_Roi",
    "put_RoiMode",
    "get_RoiMode",
    "get_Field",
    "put_AutoExpoEnable",
    "get_AutoExpoEnable",
    "put_AutoExpoTarget",
    "get_AutoExpoTarget",
    "put_ExpoTime",
    "get_ExpoTime",
    "get_RealExpoTime",
    "get_ExpTimeRange",
    "put_ExpoAGain",
    "get_ExpoAGain",
    "get_ExpoAGainRange",
    "put_MaxAutoExpoTimeAGain",
    "get_MaxAutoExpoTimeAGain",
    "put_MinAutoExpoTimeAGain",
    "get_MinAutoExpoTimeAGain",
    "put_ExpoCallback",
    "AwbOnce",
    "AwbOnePush",
    "AwbInit",
    "AbbOnce",
    "AbbOnePush",
    "LevelRangeAuto",
    "GetHistogram",
    "get_AfParam",
    "put_TempTint",
    "get_TempTint",
    "put_WhiteBalanceGain",
    "get_WhiteBalanceGain",
    "put_BlackBalance",
    "get_BlackBalance",
    "put_InitWBGain",
    "put_Hue",
    "get_Hue",
    "put_Saturation",
    "get_Saturation",
    "put_Brightness",
    "get_Brightness",
    "put_Contrast",
    "get_Contrast",
    "put_Gamma",
    "get_Gamma",
    "put_Chrome",
    "get_Chrome",
    "put_VFlip",
    "get_VFlip",
    "put_HFlip",
    "get_HFlip",
    "put_Negative",
    "get_Negative",
    "put_LevelRange",
    "get_LevelRange",
    "put_LevelRangeV2",
    "get_LevelRangeV2",
    "put_AEAuxRect",
    "get_AEAuxRect",
    "put_AWBAuxRect",
    "get_AWBAuxRect",
    "put_ABBAuxRect",
    "get_ABBAuxRect",
    "put_VignetEnable",
    "get_VignetEnable",
    "put_VignetAmountInt",
    "get_VignetAmountInt",
    "put_VignetMidPointInt",
    "get_VignetMidPointInt",
    "put_ColorMatrix",
    "put_Curve",
    "put_Linear",
    "put_Demosaic",
    "put_ChromeCallback",
    "put_Mode",
    "get_Mode",
    "put_HZ",
    "get_HZ",
    "get_MonoMode",
    "get_MaxBitDepth",
    "get_RawFormat",
    "put_Speed",
    "get_Speed",
    "get_MaxSpeed",
    "get_FanMaxSpeed",
    "put_Temperature",
    "get_Temperature",
    "put_Option",
    "get_Option",
    "IoControl",
    "put_LEDState",
    "ST4PlusGuide",
    "ST4PlusGuideState",
    "read_EEPROM",
    "write_EEPROM",
    "read_UART",
    "write_UART",
    "read_Pipe",
    "write_Pipe",
    "feed_Pipe",
    "get_SerialNumber",
    "get_FwVersion",
    "get_HwVersion",
    "get_ProductionDate",
    "get_FpgaVersion",
    "get_Revision",
    "DfcOnce",
    "DfcOnePush",
    "FfcOnce",
    "FfcOnePush",
    "DfcExport",
    "DfcImport",
    "FfcExport",
    "FfcImport",
    "Version",
    "EnumV2",
    "EnumWithName",
    "Enum",
    "Open",
    "OpenByIndex",
    "HotPlug",
    "Replug",
    "get_Name",
    "put_Name",
    "deBayer",
    "deBayerV2",
    "calc_ClarityFactor",
};

// Exports with C linkage that have no twin under either prefix. They are compared as whole names,
// so the Dll prefix stays in the text.
const std::set<std::string> kDll = {"DllOpen",
                                    "DllEnumV2",
                                    "DllgetName",
                                    "DllputName",
                                    "DllReplug",
                                    "DllPullImageWithRowPitchV2",
                                    "DllStartPullModeWithCallback",
                                    "DllGetDefAE",
                                    "DllVenReq",
                                    "DllgetPrivateFlag",
                                    "DllputPrivateFlag",
                                    "DllAwbOnce"};

// Gives back the name as it came when it cannot be demangled, so that symbols with C linkage can
// go through the same call as mangled ones.
std::string demangle(const std::string& name) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so it has to be released with free and not
  // with delete. A null result is harmless, because unique_ptr does not call its deleter for null.
  std::unique_ptr<char, void (*)(void*)> text(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
  return status == 0 && text ? std::string(text.get()) : name;
}

}  // namespace

// Sorts each symbol that nm lists into one of five sets and compares the sets with the lists
// above. Because whatever fits no rule lands in others, which must be empty, the test notices an
// extra export as well as a missing one.
TEST(Zelcam_Exports, the_library_exports_exactly_the_api) {
  Child_Options options;
  // -D reads the dynamic symbol table, which is what a client can link against, and --defined-only
  // leaves out the symbols the library itself imports from elsewhere.
  options.args = {"-D", "--defined-only", ZELCAM_SHARED_LIBRARY};
  const Child_Result nm = run_child("/usr/bin/nm", options);
  // Stops here if nm could not run or failed: with no output to read, the comparisons below would
  // report the whole API as missing and bury the real reason, which is in nm's error text.
  ASSERT_EQ(nm.exit_status, 0) << nm.err;

  std::set<std::string> plain, twins, dll, aliases, others;
  std::istringstream in(nm.out);
  // With defined symbols only, a line of nm has three fields, such as "00000000000a1b20 T
  // Periluxprocam_Open". The letter T marks a global symbol in the code section.
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    // A line with fewer than three fields leaves name empty and is not a symbol entry, so it must
    // not end up in others.
    if (name.empty()) continue;
    // The readable form carries the parameter list, for instance "Zelcam_Stop(ZelcamT*)", which is
    // why the twins are cut at the opening bracket.
    const std::string readable = demangle(name);
    // rfind with position 0 is a starts-with test. "Periluxprocam_" is 14 characters long, so
    // substr(14) leaves the suffix. For a twin, "Zelcam_" takes 7: in "Zelcam_Stop(ZelcamT*)" the
    // bracket is at 11, and 11 - 7 = 4 characters give "Stop". The first two rules and the kDll
    // rule insist on type T, so the same name as a weak or data symbol falls through to others.
    if (name.rfind("Periluxprocam_", 0) == 0 && type == "T")
      plain.insert(name.substr(14));
    else if (name.rfind("_Z", 0) == 0 && readable.rfind("Zelcam_", 0) == 0 && type == "T")
      twins.insert(readable.substr(7, readable.find('(') - 7));
    else if (kDll.count(name) && type == "T")
      dll.insert(name);
    else if (name.rfind("_Z", 0) == 0 && readable.rfind("HandleST4PlusGuide", 0) == 0)
      aliases.insert(readable);
    else
      others.insert(line);
  }
  // Turning the list into a set drops repeated names, so the size check catches a suffix entered
  // twice as well as one that was forgotten.
  const std::set<std::string> expected(kSuffixes.begin(), kSuffixes.end());
  ASSERT_EQ(expected.size(), 161u);
  EXPECT_EQ(plain, expected);
  EXPECT_EQ(twins, expected);
  EXPECT_EQ(dll, kDll);
  // These two are compared with their parameter lists, so a changed signature fails here, while
  // the twins are matched by name alone.
  EXPECT_EQ(aliases,
            (std::set<std::string>{"HandleST4PlusGuide(ZelcamT*, unsigned int, unsigned int)",
                                   "HandleST4PlusGuideState(ZelcamT*)"}));
  // The text after << is evaluated only when the check fails, and then others has at least one
  // element, so begin() is not dereferenced on an empty set.
  EXPECT_TRUE(others.empty()) << *others.begin();
}

// The null handle has to be refused before the other arguments matter, since those are null or
// zero as well. The rule also covers functions whose normal result is a number and not a status,
// such as get_ResolutionNumber or get_MaxSpeed.
TEST(Zelcam_Exports, every_handle_function_refuses_a_null_handle) {
  using Call = HRESULT (*)();
  // Lambdas without captures convert to plain function pointers, which lets calls with very
  // different parameter lists share one array. The pairs keep a fixed order, Zelcam_ first and
  // Periluxprocam_ second.
  const Call calls[] = {
      [] { return Zelcam_StartPullModeWithCallback(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_StartPullModeWithCallback(nullptr, nullptr, nullptr); },
      [] { return Zelcam_StartPushModeV3(nullptr, nullptr, nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_StartPushModeV3(nullptr, nullptr, nullptr, nullptr, nullptr); },
      [] { return Zelcam_StartPushModeV2(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_StartPushModeV2(nullptr, nullptr, nullptr); },
      [] { return Zelcam_StartPushMode(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_StartPushMode(nullptr, nullptr, nullptr); },
      [] { return Zelcam_Stop(nullptr); },
      [] { return Periluxprocam_Stop(nullptr); },
      [] { return Zelcam_Pause(nullptr, 0); },
      [] { return Periluxprocam_Pause(nullptr, 0); },
      [] { return Zelcam_Flush(nullptr); },
      [] { return Periluxprocam_Flush(nullptr); },
      [] { return Zelcam_Snap(nullptr, 0); },
      [] { return Periluxprocam_Snap(nullptr, 0); },
      [] { return Zelcam_SnapN(nullptr, 0, 0); },
      [] { return Periluxprocam_SnapN(nullptr, 0, 0); },
      [] { return Zelcam_Trigger(nullptr, 0); },
      [] { return Periluxprocam_Trigger(nullptr, 0); },
      [] { return Zelcam_PullImageWithRowPitchV2(nullptr, nullptr, 0, 0, nullptr); },
      [] { return Periluxprocam_PullImageWithRowPitchV2(nullptr, nullptr, 0, 0, nullptr); },
      [] { return Zelcam_PullImageV2(nullptr, nullptr, 0, nullptr); },
      [] { return Periluxprocam_PullImageV2(nullptr, nullptr, 0, nullptr); },
      [] { return Zelcam_PullImageWithRowPitch(nullptr, nullptr, 0, 0, nullptr, nullptr); },
      [] { return Periluxprocam_PullImageWithRowPitch(nullptr, nullptr, 0, 0, nullptr, nullptr); },
      [] { return Zelcam_PullImage(nullptr, nullptr, 0, nullptr, nullptr); },
      [] { return Periluxprocam_PullImage(nullptr, nullptr, 0, nullptr, nullptr); },
      [] { return Zelcam_PullStillImageWithRowPitchV2(nullptr, nullptr, 0, 0, nullptr); },
      [] { return Periluxprocam_PullStillImageWithRowPitchV2(nullptr, nullptr, 0, 0, nullptr); },
      [] { return Zelcam_PullStillImageV2(nullptr, nullptr, 0, nullptr); },
      [] { return Periluxprocam_PullStillImageV2(nullptr, nullptr, 0, nullptr); },
      [] { return Zelcam_PullStillImageWithRowPitch(nullptr, nullptr, 0, 0, nullptr, nullptr); },
      [] {
        return Periluxprocam_PullStillImageWithRowPitch(nullptr, nullptr, 0, 0, nullptr, nullptr);
      },
      [] { return Zelcam_PullStillImage(nullptr, nullptr, 0, nullptr, nullptr); },
      [] { return Periluxprocam_PullStillImage(nullptr, nullptr, 0, nullptr, nullptr); },
      [] { return Zelcam_put_RealTime(nullptr, 0); },
      [] { return Periluxprocam_put_RealTime(nullptr, 0); },
      [] { return Zelcam_get_RealTime(nullptr, nullptr); },
      [] { return Periluxprocam_get_RealTime(nullptr, nullptr); },
      [] { return Zelcam_get_FrameRate(nullptr, nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_get_FrameRate(nullptr, nullptr, nullptr, nullptr); },
      [] { return Zelcam_put_Size(nullptr, 0, 0); },
      [] { return Periluxprocam_put_Size(nullptr, 0, 0); },
      [] { return Zelcam_get_Size(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_get_Size(nullptr, nullptr, nullptr); },
      [] { return Zelcam_put_eSize(nullptr, 0); },
      [] { return Periluxprocam_put_eSize(nullptr, 0); },
      [] { return Zelcam_get_eSize(nullptr, nullptr); },
      [] { return Periluxprocam_get_eSize(nullptr, nullptr); },
      [] { return Zelcam_get_FinalSize(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_get_FinalSize(nullptr, nullptr, nullptr); },
      [] { return Zelcam_get_ResolutionNumber(nullptr); },
      [] { return Periluxprocam_get_ResolutionNumber(nullptr); },
      [] { return Zelcam_get_Resolution(nullptr, 0, nullptr, nullptr); },
      [] { return Periluxprocam_get_Resolution(nullptr, 0, nullptr, nullptr); },
      [] { return Zelcam_get_ResolutionRatio(nullptr, 0, nullptr, nullptr); },
      [] { return Periluxprocam_get_ResolutionRatio(nullptr, 0, nullptr, nullptr); },
      [] { return Zelcam_get_PixelSize(nullptr, 0, nullptr, nullptr); },
      [] { return Periluxprocam_get_PixelSize(nullptr, 0, nullptr, nullptr); },
      [] { return Zelcam_get_StillResolutionNumber(nullptr); },
      [] { return Periluxprocam_get_StillResolutionNumber(nullptr); },
      [] { return Zelcam_get_StillResolution(nullptr, 0, nullptr, nullptr); },
      [] { return Periluxprocam_get_StillResolution(nullptr, 0, nullptr, nullptr); },
      [] { return Zelcam_put_Roi(nullptr, 0, 0, 0, 0); },
      [] { return Periluxprocam_put_Roi(nullptr, 0, 0, 0, 0); },
      [] { return Zelcam_get_Roi(nullptr, nullptr, nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_get_Roi(nullptr, nullptr, nullptr, nullptr, nullptr); },
      [] { return Zelcam_put_RoiMode(nullptr, 0, 0, 0); },
      [] { return Periluxprocam_put_RoiMode(nullptr, 0, 0, 0); },
      [] { return Zelcam_get_RoiMode(nullptr, nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_get_RoiMode(nullptr, nullptr, nullptr, nullptr); },
      [] { return Zelcam_get_Field(nullptr); },
      [] { return Periluxprocam_get_Field(nullptr); },
      [] { return Zelcam_put_AutoExpoEnable(nullptr, 0); },
      [] { return Periluxprocam_put_AutoExpoEnable(nullptr, 0); },
      [] { return Zelcam_get_AutoExpoEnable(nullptr, nullptr); },
      [] { return Periluxprocam_get_AutoExpoEnable(nullptr, nullptr); },
      [] { return Zelcam_put_AutoExpoTarget(nullptr, 0); },
      [] { return Periluxprocam_put_AutoExpoTarget(nullptr, 0); },
      [] { return Zelcam_get_AutoExpoTarget(nullptr, nullptr); },
      [] { return Periluxprocam_get_AutoExpoTarget(nullptr, nullptr); },
      [] { return Zelcam_put_ExpoTime(nullptr, 0); },
      [] { return Periluxprocam_put_ExpoTime(nullptr, 0); },
      [] { return Zelcam_get_ExpoTime(nullptr, nullptr); },
      [] { return Periluxprocam_get_ExpoTime(nullptr, nullptr); },
      [] { return Zelcam_get_RealExpoTime(nullptr, nullptr); },
      [] { return Periluxprocam_get_RealExpoTime(nullptr, nullptr); },
      [] { return Zelcam_get_ExpTimeRange(nullptr, nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_get_ExpTimeRange(nullptr, nullptr, nullptr, nullptr); },
      [] { return Zelcam_put_ExpoAGain(nullptr, 0); },
      [] { return Periluxprocam_put_ExpoAGain(nullptr, 0); },
      [] { return Zelcam_get_ExpoAGain(nullptr, nullptr); },
      [] { return Periluxprocam_get_ExpoAGain(nullptr, nullptr); },
      [] { return Zelcam_get_ExpoAGainRange(nullptr, nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_get_ExpoAGainRange(nullptr, nullptr, nullptr, nullptr); },
      [] { return Zelcam_put_MaxAutoExpoTimeAGain(nullptr, 0, 0); },
      [] { return Periluxprocam_put_MaxAutoExpoTimeAGain(nullptr, 0, 0); },
      [] { return Zelcam_get_MaxAutoExpoTimeAGain(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_get_MaxAutoExpoTimeAGain(nullptr, nullptr, nullptr); },
      [] { return Zelcam_put_MinAutoExpoTimeAGain(nullptr, 0, 0); },
      [] { return Periluxprocam_put_MinAutoExpoTimeAGain(nullptr, 0, 0); },
      [] { return Zelcam_get_MinAutoExpoTimeAGain(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_get_MinAutoExpoTimeAGain(nullptr, nullptr, nullptr); },
      [] { return Zelcam_put_ExpoCallback(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_put_ExpoCallback(nullptr, nullptr, nullptr); },
      [] { return Zelcam_AwbOnce(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_AwbOnce(nullptr, nullptr, nullptr); },
      [] { return Zelcam_AwbOnePush(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_AwbOnePush(nullptr, nullptr, nullptr); },
      [] { return Zelcam_AwbInit(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_AwbInit(nullptr, nullptr, nullptr); },
      [] { return Zelcam_AbbOnce(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_AbbOnce(nullptr, nullptr, nullptr); },
      [] { return Zelcam_AbbOnePush(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_AbbOnePush(nullptr, nullptr, nullptr); },
      [] { return Zelcam_LevelRangeAuto(nullptr); },
      [] { return Periluxprocam_LevelRangeAuto(nullptr); },
      [] { return Zelcam_GetHistogram(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_GetHistogram(nullptr, nullptr, nullptr); },
      [] { return Zelcam_get_AfParam(nullptr, nullptr); },
      [] { return Periluxprocam_get_AfParam(nullptr, nullptr); },
      [] { return Zelcam_put_TempTint(nullptr, 0, 0); },
      [] { return Periluxprocam_put_TempTint(nullptr, 0, 0); },
      [] { return Zelcam_get_TempTint(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_get_TempTint(nullptr, nullptr, nullptr); },
      [] { return Zelcam_put_WhiteBalanceGain(nullptr, nullptr); },
      [] { return Periluxprocam_put_WhiteBalanceGain(nullptr, nullptr); },
      [] { return Zelcam_get_WhiteBalanceGain(nullptr, nullptr); },
      [] { return Periluxprocam_get_WhiteBalanceGain(nullptr, nullptr); },
      [] { return Zelcam_put_BlackBalance(nullptr, nullptr); },
      [] { return Periluxprocam_put_BlackBalance(nullptr, nullptr); },
      [] { return Zelcam_get_BlackBalance(nullptr, nullptr); },
      [] { return Periluxprocam_get_BlackBalance(nullptr, nullptr); },
      [] { return Zelcam_put_InitWBGain(nullptr, nullptr); },
      [] { return Periluxprocam_put_InitWBGain(nullptr, nullptr); },
      [] { return Zelcam_put_Hue(nullptr, 0); },
      [] { return Periluxprocam_put_Hue(nullptr, 0); },
      [] { return Zelcam_get_Hue(nullptr, nullptr); },
      [] { return Periluxprocam_get_Hue(nullptr, nullptr); },
      [] { return Zelcam_put_Saturation(nullptr, 0); },
      [] { return Periluxprocam_put_Saturation(nullptr, 0); },
      [] { return Zelcam_get_Saturation(nullptr, nullptr); },
      [] { return Periluxprocam_get_Saturation(nullptr, nullptr); },
      [] { return Zelcam_put_Brightness(nullptr, 0); },
      [] { return Periluxprocam_put_Brightness(nullptr, 0); },
      [] { return Zelcam_get_Brightness(nullptr, nullptr); },
      [] { return Periluxprocam_get_Brightness(nullptr, nullptr); },
      [] { return Zelcam_put_Contrast(nullptr, 0); },
      [] { return Periluxprocam_put_Contrast(nullptr, 0); },
      [] { return Zelcam_get_Contrast(nullptr, nullptr); },
      [] { return Periluxprocam_get_Contrast(nullptr, nullptr); },
      [] { return Zelcam_put_Gamma(nullptr, 0); },
      [] { return Periluxprocam_put_Gamma(nullptr, 0); },
      [] { return Zelcam_get_Gamma(nullptr, nullptr); },
      [] { return Periluxprocam_get_Gamma(nullptr, nullptr); },
      [] { return Zelcam_put_Chrome(nullptr, 0); },
      [] { return Periluxprocam_put_Chrome(nullptr, 0); },
      [] { return Zelcam_get_Chrome(nullptr, nullptr); },
      [] { return Periluxprocam_get_Chrome(nullptr, nullptr); },
      [] { return Zelcam_put_VFlip(nullptr, 0); },
      [] { return Periluxprocam_put_VFlip(nullptr, 0); },
      [] { return Zelcam_get_VFlip(nullptr, nullptr); },
      [] { return Periluxprocam_get_VFlip(nullptr, nullptr); },
      [] { return Zelcam_put_HFlip(nullptr, 0); },
      [] { return Periluxprocam_put_HFlip(nullptr, 0); },
      [] { return Zelcam_get_HFlip(nullptr, nullptr); },
      [] { return Periluxprocam_get_HFlip(nullptr, nullptr); },
      [] { return Zelcam_put_Negative(nullptr, 0); },
      [] { return Periluxprocam_put_Negative(nullptr, 0); },
      [] { return Zelcam_get_Negative(nullptr, nullptr); },
      [] { return Periluxprocam_get_Negative(nullptr, nullptr); },
      [] { return Zelcam_put_LevelRange(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_put_LevelRange(nullptr, nullptr, nullptr); },
      [] { return Zelcam_get_LevelRange(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_get_LevelRange(nullptr, nullptr, nullptr); },
      [] { return Zelcam_put_LevelRangeV2(nullptr, 0, nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_put_LevelRangeV2(nullptr, 0, nullptr, nullptr, nullptr); },
      [] { return Zelcam_get_LevelRangeV2(nullptr, nullptr, nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_get_LevelRangeV2(nullptr, nullptr, nullptr, nullptr, nullptr); },
      [] { return Zelcam_put_AEAuxRect(nullptr, nullptr); },
      [] { return Periluxprocam_put_AEAuxRect(nullptr, nullptr); },
      [] { return Zelcam_get_AEAuxRect(nullptr, nullptr); },
      [] { return Periluxprocam_get_AEAuxRect(nullptr, nullptr); },
      [] { return Zelcam_put_AWBAuxRect(nullptr, nullptr); },
      [] { return Periluxprocam_put_AWBAuxRect(nullptr, nullptr); },
      [] { return Zelcam_get_AWBAuxRect(nullptr, nullptr); },
      [] { return Periluxprocam_get_AWBAuxRect(nullptr, nullptr); },
      [] { return Zelcam_put_ABBAuxRect(nullptr, nullptr); },
      [] { return Periluxprocam_put_ABBAuxRect(nullptr, nullptr); },
      [] { return Zelcam_get_ABBAuxRect(nullptr, nullptr); },
      [] { return Periluxprocam_get_ABBAuxRect(nullptr, nullptr); },
      [] { return Zelcam_put_VignetEnable(nullptr, 0); },
      [] { return Periluxprocam_put_VignetEnable(nullptr, 0); },
      [] { return Zelcam_get_VignetEnable(nullptr, nullptr); },
      [] { return Periluxprocam_get_VignetEnable(nullptr, nullptr); },
      [] { return Zelcam_put_VignetAmountInt(nullptr, 0); },
      [] { return Periluxprocam_put_VignetAmountInt(nullptr, 0); },
      [] { return Zelcam_get_VignetAmountInt(nullptr, nullptr); },
      [] { return Periluxprocam_get_VignetAmountInt(nullptr, nullptr); },
      [] { return Zelcam_put_VignetMidPointInt(nullptr, 0); },
      [] { return Periluxprocam_put_VignetMidPointInt(nullptr, 0); },
      [] { return Zelcam_get_VignetMidPointInt(nullptr, nullptr); },
      [] { return Periluxprocam_get_VignetMidPointInt(nullptr, nullptr); },
      [] { return Zelcam_put_ColorMatrix(nullptr, nullptr); },
      [] { return Periluxprocam_put_ColorMatrix(nullptr, nullptr); },
      [] { return Zelcam_put_Curve(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_put_Curve(nullptr, nullptr, nullptr); },
      [] { return Zelcam_put_Linear(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_put_Linear(nullptr, nullptr, nullptr); },
      [] { return Zelcam_put_Demosaic(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_put_Demosaic(nullptr, nullptr, nullptr); },
      [] { return Zelcam_put_ChromeCallback(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_put_ChromeCallback(nullptr, nullptr, nullptr); },
      [] { return Zelcam_put_Mode(nullptr, 0); },
      [] { return Periluxprocam_put_Mode(nullptr, 0); },
      [] { return Zelcam_get_Mode(nullptr, nullptr); },
      [] { return Periluxprocam_get_Mode(nullptr, nullptr); },
      [] { return Zelcam_put_HZ(nullptr, 0); },
      [] { return Periluxprocam_put_HZ(nullptr, 0); },
      [] { return Zelcam_get_HZ(nullptr, nullptr); },
      [] { return Periluxprocam_get_HZ(nullptr, nullptr); },
      [] { return Zelcam_get_MonoMode(nullptr); },
      [] { return Periluxprocam_get_MonoMode(nullptr); },
      [] { return Zelcam_get_MaxBitDepth(nullptr); },
      [] { return Periluxprocam_get_MaxBitDepth(nullptr); },
      [] { return Zelcam_get_RawFormat(nullptr, nullptr, nullptr); },
      [] { return Periluxprocam_get_RawFormat(nullptr, nullptr, nullptr); },
      [] { return Zelcam_put_Speed(nullptr, 0); },
      [] { return Periluxprocam_put_Speed(nullptr, 0); },
      [] { return Zelcam_get_Speed(nullptr, nullptr); },
      [] { return Periluxprocam_get_Speed(nullptr, nullptr); },
      [] { return Zelcam_get_MaxSpeed(nullptr); },
      [] { return Periluxprocam_get_MaxSpeed(nullptr); },
      [] { return Zelcam_get_FanMaxSpeed(nullptr); },
      [] { return Periluxprocam_get_FanMaxSpeed(nullptr); },
      [] { return Zelcam_put_Temperature(nullptr, 0); },
      [] { return Periluxprocam_put_Temperature(nullptr, 0); },
      [] { return Zelcam_get_Temperature(nullptr, nullptr); },
      [] { return Periluxprocam_get_Temperature(nullptr, nullptr); },
      [] { return Zelcam_put_Option(nullptr, 0, 0); },
      [] { return Periluxprocam_put_Option(nullptr, 0, 0); },
      [] { return Zelcam_get_Option(nullptr, 0, nullptr); },
      [] { return Periluxprocam_get_Option(nullptr, 0, nullptr); },
      [] { return Zelcam_IoControl(nullptr, 0, 0, 0, nullptr); },
      [] { return Periluxprocam_IoControl(nullptr, 0, 0, 0, nullptr); },
      [] { return Zelcam_put_LEDState(nullptr, 0, 0, 0); },
      [] { return Periluxprocam_put_LEDState(nullptr, 0, 0, 0); },
      [] { return Zelcam_ST4PlusGuide(nullptr, 0, 0); },
      [] { return Periluxprocam_ST4PlusGuide(nullptr, 0, 0); },
      [] { return Zelcam_ST4PlusGuideState(nullptr); },
      [] { return Periluxprocam_ST4PlusGuideState(nullptr); },
      [] { return Zelcam_read_EEPROM(nullptr, 0, nullptr, 0); },
      [] { return Periluxprocam_read_EEPROM(nullptr, 0, nullptr, 0); },
      [] { return Zelcam_write_EEPROM(nullptr, 0, nullptr, 0); },
      [] { return Periluxprocam_write_EEPROM(nullptr, 0, nullptr, 0); },
      [] { return Zelcam_read_UART(nullptr, nullptr, 0); },
      [] { return Periluxprocam_read_UART(nullptr, nullptr, 0); },
      [] { return Zelcam_write_UART(nullptr, nullptr, 0); },
      [] { return Periluxprocam_write_UART(nullptr, nullptr, 0); },
      [] { return Zelcam_read_Pipe(nullptr, 0, nullptr, 0); },
      [] { return Periluxprocam_read_Pipe(nullptr, 0, nullptr, 0); },
      [] { return Zelcam_write_Pipe(nullptr, 0, nullptr, 0); },
      [] { return Periluxprocam_write_Pipe(nullptr, 0, nullptr, 0); },
      [] { return Zelcam_feed_Pipe(nullptr, 0); },
      [] { return Periluxprocam_feed_Pipe(nullptr, 0); },
      [] { return Zelcam_get_SerialNumber(nullptr, nullptr); },
      [] { return Periluxprocam_get_SerialNumber(nullptr, nullptr); },
      [] { return Zelcam_get_FwVersion(nullptr, nullptr); },
      [] { return Periluxprocam_get_FwVersion(nullptr, nullptr); },
      [] { return Zelcam_get_HwVersion(nullptr, nullptr); },
      [] { return Periluxprocam_get_HwVersion(nullptr, nullptr); },
      [] { return Zelcam_get_ProductionDate(nullptr, nullptr); },
      [] { return Periluxprocam_get_ProductionDate(nullptr, nullptr); },
      [] { return Zelcam_get_FpgaVersion(nullptr, nullptr); },
      [] { return Periluxprocam_get_FpgaVersion(nullptr, nullptr); },
      [] { return Zelcam_get_Revision(nullptr, nullptr); },
      [] { return Periluxprocam_get_Revision(nullptr, nullptr); },
      [] { return Zelcam_DfcOnce(nullptr); },
      [] { return Periluxprocam_DfcOnce(nullptr); },
      [] { return Zelcam_DfcOnePush(nullptr); },
      [] { return Periluxprocam_DfcOnePush(nullptr); },
      [] { return Zelcam_FfcOnce(nullptr); },
      [] { return Periluxprocam_FfcOnce(nullptr); },
      [] { return Zelcam_FfcOnePush(nullptr); },
      [] { return Periluxprocam_FfcOnePush(nullptr); },
      [] { return Zelcam_DfcExport(nullptr, nullptr); },
      [] { return Periluxprocam_DfcExport(nullptr, nullptr); },
      [] { return Zelcam_DfcImport(nullptr, nullptr); },
      [] { return Periluxprocam_DfcImport(nullptr, nullptr); },
      [] { return Zelcam_FfcExport(nullptr, nullptr); },
      [] { return Periluxprocam_FfcExport(nullptr, nullptr); },
      [] { return Zelcam_FfcImport(nullptr, nullptr); },
      [] { return Periluxprocam_FfcImport(nullptr, nullptr); },
      [] { return DllVenReq(nullptr, 0, 0, 0, 0, 0, nullptr, 0, nullptr); },
      [] { return DllPullImageWithRowPitchV2(nullptr, nullptr, 0, 0, nullptr); },
      [] { return DllStartPullModeWithCallback(nullptr, nullptr, nullptr); },
      [] { return HandleST4PlusGuide(nullptr, 0, 0); },
      [] { return HandleST4PlusGuideState(nullptr); },
  };
  // Of the 161 suffixes, 14 are left out: Close, which is called separately below, and 13 that
  // take no handle, from Version to calc_ClarityFactor. That leaves 147 in two forms each, plus
  // three Dll functions and two HandleST4PlusGuide functions: 2 * 147 + 5 = 299 calls.
  EXPECT_EQ(sizeof calls / sizeof calls[0], 2u * 147u + 5u);
  // The index in the message finds the call: below 294, an even number is the Zelcam_ form, an odd
  // one the Periluxprocam_ form, and half the number is the pair. Call 7, for example, is
  // Periluxprocam_StartPushMode.
  for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i)
    EXPECT_EQ(calls[i](), E_INVALIDARG) << "call " << i;
  // Close has no result to compare here. The check is that both forms return at all when given a
  // null handle.
  Zelcam_Close(nullptr);
  Periluxprocam_Close(nullptr);
}

namespace {

// The version interface a camera hands out through QueryInterface.
class Version_Interface final : public zel::IZelcamVersion {
 public:
  // Nothing further can be reached from this object; the exported functions need only the version
  // methods from it.
  HRESULT QueryInterface(const zel::InterfaceId*, void**) override { return E_NOINTERFACE; }
  // The object is a member of the camera and lives exactly as long as it does, so the reference
  // count is a constant. Release does not report 0, whatever number of references a caller gives
  // back.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 2; }
  // Needs room for four bytes, the three characters and the terminator.
  HRESULT get_FwVersion(char* text) override {
    std::strcpy(text, "3.1");
    return S_OK;
  }
  // This getter and the two after it fail on purpose, so a test can tell that an error from the
  // interface reaches the caller unchanged.
  HRESULT get_HwVersion(char*) override { return E_FAIL; }
  HRESULT get_ProductionDate(char*) override { return E_FAIL; }
  HRESULT get_FpgaVersion(char*) override { return E_FAIL; }
  HRESULT get_Revision(unsigned short* revision) override {
    *revision = 7;
    return S_OK;
  }
};

// A camera that records what the exported functions hand to its operations.
class Recording_Camera final : public Bare_Handle {
 public:
  // The arguments of one start() call. The members are filled by position from a braced list in
  // start(), so their order here and the order there have to change together. For ext and supplier
  // it is enough to know whether something was passed.
  struct Start {
    PZELCAM_DATA_CALLBACK v1 = nullptr;
    PZELCAM_DATA_CALLBACK_V2 v2 = nullptr;
    bool ext = false, supplier = false;
    void* ctx = nullptr;
    PZELCAM_EVENT_CALLBACK event = nullptr;
    void* event_ctx = nullptr;
    // The default of -1 is neither of the usual flag values, so a record that was not filled in
    // cannot be taken for a start with paused = 0.
    int paused = -1;
  };
  // One entry for each call that reached the slot. A start refused by the exported function leaves
  // no entry, which is how the tests tell a refusal before the slot from one inside it.
  std::vector<Start> starts;
  int stops = 0, closes = 0, pulls = 0, raw_formats = 0;
  // One inner vector per call, holding its arguments in the order of the slot's parameters, so
  // that a whole sequence of calls can be compared with one nested list.
  std::vector<std::vector<unsigned>> snaps, leds;
  // What the pull slot answers next; a test sets it to an error to see how the exported function
  // treats a failed pull.
  HRESULT pull_result = S_OK;
  // The slot's raw answer, 0 or 1 in the tests, which the exported function turns into a status.
  HRESULT guide_state = 0;
  std::vector<unsigned> vendor;
  unsigned short gain = 0;
  short temperature = 0;
  // Off at first, so the same camera can play both a handle without a version interface and one
  // that has it.
  bool with_version = false;

  // Only records and reports success; no stream is started, so the callbacks are kept as values
  // and not called.
  HRESULT start(PZELCAM_DATA_CALLBACK v1, PZELCAM_DATA_CALLBACK_V2 v2,
                zel::PZELCAM_DATA_CALLBACK_EXT ext, zel::PZELCAM_BUFFER_SUPPLIER supplier,
                void* ctx, PZELCAM_EVENT_CALLBACK event, void* event_ctx, int paused) override {
    starts.push_back(
        Start{v1, v2, ext != nullptr, supplier != nullptr, ctx, event, event_ctx, paused});
    return S_OK;
  }
  void stop() override { ++stops; }
  // Counts and leaves the object alone. The tests keep the camera on the stack, so a close that
  // freed it would be an error here.
  void close() override { ++closes; }
  // Both Zelcam_Snap and Zelcam_SnapN arrive in this slot, which is why the count and the flags
  // are recorded along with the index.
  HRESULT SnapN(unsigned index, unsigned count, unsigned flags) override {
    snaps.push_back({index, count, flags});
    return S_OK;
  }
  // Writes 640 by 480 even when pull_result is an error. Only because of that can a test show that
  // the exported function holds the size back after a failure, and does not merely have nothing to
  // copy.
  HRESULT PullImageWithRowPitchV2(void*, int, int, ZelcamFrameInfoV2* info) override {
    ++pulls;
    if (info) {
      info->width = 640;
      info->height = 480;
    }
    return pull_result;
  }
  HRESULT put_LEDState(unsigned short index, unsigned short state, unsigned short period) override {
    leds.push_back({index, state, period});
    return S_OK;
  }
  HRESULT ST4PlusGuideState() override { return guide_state; }
  // Fails on purpose: when the exported function still returns S_OK for a null callback, that
  // answer cannot be the one from this slot.
  HRESULT put_Demosaic(PZELCAM_DEMOSAIC_CALLBACK, void*) override { return E_FAIL; }
  HRESULT get_RawFormat(unsigned*, unsigned*) override {
    ++raw_formats;
    return S_OK;
  }
  // The data pointer and the pointer for the transferred count are not recorded. The unusual
  // result of 7 is there to show that the caller gets the slot's value and not a plain S_OK.
  HRESULT VendorRequest(unsigned char masked, unsigned char request, unsigned char in,
                        unsigned short index, unsigned short value, unsigned char*, int length,
                        unsigned*) override {
    vendor = {masked, request, in, index, value, static_cast<unsigned>(length)};
    return 7;
  }
  // Keeps the 16 bits as they arrive, so a value lost or changed by a conversion on the way is
  // noticed.
  HRESULT put_ExpoAGain(unsigned short g) override {
    gain = g;
    return S_OK;
  }
  HRESULT put_Temperature(short t) override {
    temperature = t;
    return S_OK;
  }
  // Answers for the version interface only while with_version is set, and leaves the rest to
  // Bare_Handle, so the ordinary rules for unknown ids and null pointers still come from there. No
  // reference is added, since the count of version_ is fixed.
  HRESULT QueryInterface(const zel::InterfaceId* iid, void** object) override {
    if (with_version && iid && *iid == zel::IID_IZelcamVersion) {
      *object = static_cast<zel::IZelcamVersion*>(&version_);
      return S_OK;
    }
    return Bare_Handle::QueryInterface(iid, object);
  }

  // The tests go through this handle so that their calls take the same way as a client's: exported
  // function first, then the slot of this object.
  ZelcamT* handle() { return zel::handle_of(this); }

 private:
  Version_Interface version_;
};

// These three are never run here; the tests look only at their addresses. They differ in signature
// because the old push mode delivers a BITMAPINFOHEADER and the newer ones a ZelcamFrameInfoV2.
void on_event(unsigned, void*) {}
void on_data(const void*, const ZelcamFrameInfoV2*, int, void*) {}
void on_old_data(const void*, const BITMAPINFOHEADER*, int, void*) {}

}  // namespace

// Five kinds of accepted start and three refused ones all aim at one slot with many parameters.
// The recorded entries show which parameter each exported function fills and which ones it leaves
// null.
TEST(Zelcam_Exports, stream_starts_pass_their_callbacks_in_the_slots_order) {
  Recording_Camera camera;
  // Two separate variables, so that their addresses differ and a mix-up of the data context and
  // the event context is seen.
  int ctx = 0, ectx = 0;
  ZelcamT* h = camera.handle();
  EXPECT_EQ(Periluxprocam_StartPullModeWithCallback(h, on_event, &ectx), S_OK);
  EXPECT_EQ(Zelcam_StartPullModeWithCallback(h, nullptr, &ectx), S_OK);
  EXPECT_EQ(Zelcam_StartPushModeV3(h, on_data, &ctx, on_event, &ectx), S_OK);
  EXPECT_EQ(Zelcam_StartPushModeV2(h, on_data, &ctx), S_OK);
  EXPECT_EQ(Zelcam_StartPushMode(h, on_old_data, &ctx), S_OK);
  // A push start without its data callback is refused before the camera hears of it.
  EXPECT_EQ(Zelcam_StartPushModeV2(h, nullptr, &ctx), E_INVALIDARG);
  EXPECT_EQ(Zelcam_StartPushModeV3(h, nullptr, &ctx, on_event, &ectx), E_INVALIDARG);
  EXPECT_EQ(Zelcam_StartPushMode(h, nullptr, &ctx), E_INVALIDARG);
  // Two pull starts and three push starts. The three calls without a data callback must not have
  // added to them, and the size has to be certain before the entries are indexed below.
  ASSERT_EQ(camera.starts.size(), 5u);

  const auto& pull = camera.starts[0];
  EXPECT_EQ(pull.v1, nullptr);
  EXPECT_EQ(pull.v2, nullptr);
  // In pull mode the caller's one context belongs to the event callback, so the data context stays
  // null.
  EXPECT_EQ(pull.ctx, nullptr);
  EXPECT_EQ(pull.event, &on_event);
  EXPECT_EQ(pull.event_ctx, &ectx);
  // A pull client without a callback gets one that does nothing, and polls.
  EXPECT_NE(camera.starts[1].event, nullptr);
  EXPECT_NE(camera.starts[1].event, &on_event);
  EXPECT_EQ(camera.starts[2].v2, &on_data);
  EXPECT_EQ(camera.starts[2].ctx, &ctx);
  EXPECT_EQ(camera.starts[2].event, &on_event);
  // StartPushModeV2 has no event parameters, so a null event callback is passed on here, unlike in
  // the pull start without a callback.
  EXPECT_EQ(camera.starts[3].event, nullptr);
  // The old push mode uses the v1 place and must leave v2 empty, so the camera can tell from the
  // two which kind of frame header is wanted.
  EXPECT_EQ(camera.starts[4].v1, &on_old_data);
  EXPECT_EQ(camera.starts[4].v2, nullptr);
  // Holds for all five starts: the extended callback and the buffer supplier are not offered
  // through these functions, and a stream starts unpaused.
  for (const auto& s : camera.starts) {
    EXPECT_FALSE(s.ext);
    EXPECT_FALSE(s.supplier);
    EXPECT_EQ(s.paused, 0);
  }
}

// The exported functions refuse a pull that could deliver nothing, then pass it to the V2 slot.
// The older forms, which take width and height pointers, get their numbers from the frame info
// that the slot fills in.
TEST(Zelcam_Exports, pulls_check_their_pointers_and_copy_the_size) {
  Recording_Camera camera;
  ZelcamT* h = camera.handle();
  unsigned width = 0, height = 0;
  ZelcamFrameInfoV2 info{};
  // Neither a buffer nor a frame info means that no result could be returned. With one of the two
  // present, as in the next call, the pull goes through.
  EXPECT_EQ(Zelcam_PullImageV2(h, nullptr, 24, nullptr), E_INVALIDARG);
  EXPECT_EQ(Zelcam_PullImageV2(h, nullptr, 24, &info), S_OK);  // the slot decides
  // Without a buffer, the size is all the caller can receive, so a missing height pointer is
  // refused even though the width pointer is there.
  EXPECT_EQ(Zelcam_PullImage(h, nullptr, 24, &width, nullptr), E_INVALIDARG);
  // The count is 1 after three calls: only the one with a frame info reached the camera, and the
  // two refusals did not.
  EXPECT_EQ(camera.pulls, 1);
  EXPECT_EQ(Zelcam_PullImage(h, nullptr, 24, &width, &height), S_OK);
  EXPECT_EQ(camera.pulls, 2);
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
  unsigned char buffer[4];
  width = height = 0;
  // The still queue is another slot, which this camera leaves to the handle: no still yet.
  EXPECT_EQ(Periluxprocam_PullStillImage(h, buffer, 24, &width, nullptr), E_FAIL);
  EXPECT_EQ(width, 0u);
  camera.pull_result = E_UNEXPECTED;
  // A starting value that is neither 0 nor the camera's 640, so both a copied size and a cleared
  // one would be noticed.
  width = 5;
  EXPECT_EQ(Zelcam_PullImageWithRowPitch(h, buffer, 24, 0, &width, &height), E_UNEXPECTED);
  EXPECT_EQ(width, 5u);  // a failure copies nothing
}

// Here the exported functions do more than forward: they fill in arguments, raise a value,
// translate a result or answer without the slot's result.
TEST(Zelcam_Exports, special_rules_before_the_slot) {
  Recording_Camera camera;
  ZelcamT* h = camera.handle();

  // Snap is SnapN with a count of 1 and no flags, so Snap(2) is recorded as {2, 1, 0} and SnapN(1,
  // 5) as {1, 5, 0}.
  EXPECT_EQ(Zelcam_Snap(h, 2), S_OK);
  EXPECT_EQ(Zelcam_SnapN(h, 1, 5), S_OK);
  EXPECT_EQ(camera.snaps, (std::vector<std::vector<unsigned>>{{2, 1, 0}, {1, 5, 0}}));

  // For state 2 a period of 100 is raised to 500, while 900 is passed on unchanged. In state 1 the
  // period of 100 stays as it is, so the minimum does not apply there.
  EXPECT_EQ(Zelcam_put_LEDState(h, 0, 2, 100), S_OK);
  EXPECT_EQ(Zelcam_put_LEDState(h, 0, 1, 100), S_OK);
  EXPECT_EQ(Zelcam_put_LEDState(h, 1, 2, 900), S_OK);
  EXPECT_EQ(camera.leds,
            (std::vector<std::vector<unsigned>>{{0, 2, 500}, {0, 1, 100}, {1, 2, 900}}));

  // The numbers turn round: the slot's 1 becomes S_OK, which is 0, and the slot's 0 becomes
  // S_FALSE, which is 1. A caller must compare with the names and not treat the result as the
  // slot's own answer.
  camera.guide_state = 1;
  EXPECT_EQ(Zelcam_ST4PlusGuideState(h), S_OK);
  camera.guide_state = 0;
  EXPECT_EQ(Zelcam_ST4PlusGuideState(h), S_FALSE);
  EXPECT_EQ(HandleST4PlusGuideState(h), S_FALSE);

  // A null callback is answered with S_OK, although the slot of this camera returns E_FAIL.
  EXPECT_EQ(Zelcam_put_Demosaic(h, nullptr, nullptr), S_OK);
  // At least one of the two outputs is required. The call with both null does not reach the
  // camera, so the counter below is 1 and not 2.
  EXPECT_EQ(Zelcam_get_RawFormat(h, nullptr, nullptr), E_INVALIDARG);
  unsigned fourcc = 0;
  EXPECT_EQ(Zelcam_get_RawFormat(h, &fourcc, nullptr), S_OK);
  EXPECT_EQ(camera.raw_formats, 1);

  // The stop slot returns nothing, so the S_OK is supplied by the exported function.
  EXPECT_EQ(Zelcam_Stop(h), S_OK);
  EXPECT_EQ(camera.stops, 1);
  Zelcam_Close(h);
  EXPECT_EQ(camera.closes, 1);

  // The narrow arguments arrive as they were given.
  EXPECT_EQ(Periluxprocam_put_ExpoAGain(h, 0xFFFF), S_OK);
  EXPECT_EQ(camera.gain, 0xFFFF);
  EXPECT_EQ(Periluxprocam_put_Temperature(h, -125), S_OK);
  EXPECT_EQ(camera.temperature, -125);

  unsigned done = 0;
  unsigned char data[4];
  // The index 0x1234 and the value 0x5678 are different on purpose: if the exported function
  // swapped these two neighbours, the recorded vector would show it.
  EXPECT_EQ(DllVenReq(h, 1, 0x0A, 1, 0x1234, 0x5678, data, 4, &done), 7);
  EXPECT_EQ(camera.vendor, (std::vector<unsigned>{1, 0x0A, 1, 0x1234, 0x5678, 4}));
}

// The version getters and get_SerialNumber are not slots of the recording camera itself. The
// version getters work through an interface obtained by QueryInterface, so the same calls are made
// first without that interface and then with it.
TEST(Zelcam_Exports, secondary_interfaces_through_the_interface_query) {
  Recording_Camera camera;
  ZelcamT* h = camera.handle();
  char text[16] = {};
  unsigned short revision = 0;
  // A handle without its parts has no device to ask and no data block.
  EXPECT_EQ(Zelcam_get_FwVersion(h, text), E_UNEXPECTED);
  EXPECT_EQ(Zelcam_get_SerialNumber(h, text), E_FAIL);
  EXPECT_EQ(Zelcam_get_StillResolutionNumber(h), 0);  // no model: no still resolutions
  // From here on the query succeeds. The interface is asked for at the time of each call and no
  // earlier failure is remembered, so the same handle now answers.
  camera.with_version = true;
  EXPECT_EQ(Zelcam_get_FwVersion(h, text), S_OK);
  EXPECT_STREQ(text, "3.1");
  EXPECT_EQ(Periluxprocam_get_Revision(h, &revision), S_OK);
  EXPECT_EQ(revision, 7);
  // The failure comes from the interface's own method and is passed on, in contrast to the
  // E_UNEXPECTED of a handle that has no such interface.
  EXPECT_EQ(Zelcam_get_HwVersion(h, text), E_FAIL);

  // Starts as a non-null value, so the check for nullptr shows that a refused query clears the
  // caller's pointer and does not just leave it alone.
  void* object = reinterpret_cast<void*>(1);
  const zel::InterfaceId unknown = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  EXPECT_EQ(camera.QueryInterface(&unknown, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // The output pointer is checked even for an interface id that is supported; with nowhere to put
  // the result, the answer is E_POINTER.
  EXPECT_EQ(camera.QueryInterface(&zel::IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(camera.QueryInterface(&zel::IID_IUnknown, &object), S_OK);
  // The cast matters: the query has to return the address of the IZelcam base, since the caller
  // only has a void pointer and will use it as that interface.
  EXPECT_EQ(object, static_cast<zel::IZelcam*>(&camera));
  // Both answer 2, where a real count would be one lower after the Release. The references given
  // out therefore do not decide how long the camera lives.
  EXPECT_EQ(camera.AddRef(), 2u);
  EXPECT_EQ(camera.Release(), 2u);
}

TEST(Zelcam_Exports, handle_free_helpers) {
  const char* version = Periluxprocam_Version();
  EXPECT_STREQ(version, "48.17739.20200924");
  // Compares the two pointers and not the texts, so both functions have to return the same
  // storage, which the caller does not free.
  EXPECT_EQ(Zelcam_Version(), version);  // one static text

  unsigned time = 0;
  unsigned short gain = 0;
  // Either output may be null, and the other is still filled in.
  EXPECT_EQ(DllGetDefAE(nullptr, &gain), S_OK);
  EXPECT_EQ(gain, 500);
  EXPECT_EQ(DllGetDefAE(&time, nullptr), S_OK);
  EXPECT_EQ(time, 350000u);

  // The flags belong to the library and not to a handle, so a changed value would carry over into
  // later tests in the same process. The value found here is put back at the end.
  const unsigned before = DllgetPrivateFlag();
  // The first argument holds the bits to set and the second the bits to clear: the new value is
  // the old one without the cleared bits, plus the set ones. From 0 the steps below give 0x200,
  // then 0x200 + 0x1400 = 0x1600, then 0x1600 - 0x1000 = 0x600.
  EXPECT_EQ(DllputPrivateFlag(0, 0xFFFFFFFFu), S_OK);
  EXPECT_EQ(DllgetPrivateFlag(), 0u);
  EXPECT_EQ(DllputPrivateFlag(0x200, 0x200), S_OK);  // set wins over clear
  EXPECT_EQ(DllgetPrivateFlag(), 0x200u);
  EXPECT_EQ(DllputPrivateFlag(0x1000 | 0x400, 0), S_OK);
  EXPECT_EQ(DllgetPrivateFlag(), 0x1600u);  // other bits are kept
  EXPECT_EQ(DllputPrivateFlag(0, 0x1000), S_OK);
  EXPECT_EQ(DllgetPrivateFlag(), 0x600u);
  // Clearing all the bits and setting the saved ones in one call restores the earlier value
  // exactly, since setting wins.
  DllputPrivateFlag(before, 0xFFFFFFFFu);
}

// Uses the real library object behind the handle, not the recording camera, and follows it from
// open to close with no device present.
TEST(Zelcam_Exports, a_camera_whose_device_is_not_there_does_not_start) {
  // Sends the library's low-latency file to the test's own directory, so that an attempt to start
  // does not reach for the system's cpu_dma_latency. This has to come before the start.
  zel::SetLowLatencyPath((test_home() + "/cpu_dma_latency").c_str());
  // Opening succeeds although no such device is attached, because the id alone is enough to choose
  // the model. The missing device is first noticed at the start of the stream.
  ZelcamT* h = Zelcam_Open("zt-1-5-1351-4474");
  ASSERT_NE(h, nullptr);
  // Pausing is accepted before a stream exists.
  EXPECT_EQ(Zelcam_Pause(h, 1), S_OK);
  // The start stops what it started and says it failed.
  EXPECT_EQ(Zelcam_StartPullModeWithCallback(h, on_event, nullptr), E_FAIL);
  EXPECT_EQ(Zelcam_StartPullModeWithCallback(h, on_event, nullptr), E_FAIL);  // not streaming
  char text[16];
  EXPECT_EQ(Zelcam_get_FpgaVersion(h, text), E_FAIL);  // no device to ask
  // Stopping a camera that is not streaming is no error, so a client may call Stop after a failed
  // start without checking first.
  EXPECT_EQ(Zelcam_Stop(h), S_OK);
  Periluxprocam_Close(h);  // frees it; the sanitizer would see a leak otherwise
}
