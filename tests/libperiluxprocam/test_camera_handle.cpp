// The camera handle: interface identifiers, the interface query, nominal reference counting,
// the order of the 220 operations of the main table, construction defaults, the frame
// buffers and the order in which a camera object's parts end.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/IZelcam.h"
#include "libperiluxprocam/Model_Registry.h"
#include "libperiluxprocam/ZelcamImpl.h"
#include "libperiluxprocam/periluxprocam.h"

namespace {

// The slot a pointer to a virtual member function names (the C++ ABI of this platform keeps
// 1 + the byte offset into the table in its first word).
template <typename Pointer>
long slot_of(Pointer p) {
  // A pointer to a member function is two words here: the function word and an adjustment to the
  // object pointer. The check stops the build on a platform with another layout, where reading two
  // words below would make no sense.
  static_assert(sizeof(Pointer) == 2 * sizeof(ptrdiff_t));
  ptrdiff_t words[2];
  // The bytes are copied because C++ has no cast from a member function pointer to an integer.
  std::memcpy(words, &p, sizeof words);
  // The 1 added to the table offset makes the word odd for a virtual function, while the plain
  // address of a non-virtual one is even. No expected slot in the tables below is -1, so an
  // operation that lost its virtual fails with its name.
  if ((words[0] & 1) == 0) return -1;  // not virtual
  // Takes the 1 off and divides by the size of a table entry: with 8-byte pointers put_Size holds
  // 25, and (25 - 1) / 8 is slot 3. The divisor is cast to the signed type so that the division
  // stays signed.
  return static_cast<long>((words[0] - 1) / static_cast<ptrdiff_t>(sizeof(void*)));
}

// Reads the identifier as it lies in memory, not field by field, so a change of byte order, field
// order or padding shows up in the comparison. The identifier must be at least 16 bytes long.
std::vector<uint8_t> bytes_of(const zel::InterfaceId& id) {
  const auto* p = reinterpret_cast<const uint8_t*>(&id);
  return std::vector<uint8_t>(p, p + 16);
}

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" to the 16 bytes in memory: the first three groups
// little-endian, the last eight bytes as written.
std::vector<uint8_t> bytes_of_text(const char* text) {
  // The fields start at zero so that a text that does not parse gives wrong bytes, not undefined
  // ones. The check after it is an EXPECT because the ASSERT macros return without a value and
  // cannot stand in a function that returns a vector.
  unsigned a = 0, b = 0, c = 0, d[8] = {};
  // The widths split the text: %2x stops after two digits, so the fourth group "95fc" becomes two
  // bytes, 95 and fc, and the last group becomes six. Three groups and eight single bytes make the
  // 11 conversions expected.
  EXPECT_EQ(std::sscanf(text, "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &a, &b, &c, &d[0], &d[1],
                        &d[2], &d[3], &d[4], &d[5], &d[6], &d[7]),
            11);
  // Each cast keeps the low eight bits, so the shifts put the lowest byte first. The text
  // "66b8eab5-b594-4141" starts in memory as b5 ea b8 66 94 b5 41 41.
  std::vector<uint8_t> out = {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24),
                              uint8_t(b), uint8_t(b >> 8), uint8_t(c),       uint8_t(c >> 8)};
  // The last eight bytes were scanned one at a time and need no swapping: "95fc-691a81b445f6" goes
  // in as 95 fc 69 1a 81 b4 45 f6.
  for (unsigned v : d) out.push_back(uint8_t(v));
  return out;
}

}  // namespace

// The identifier of IUnknown is compared with bytes written out by hand first, so one check does
// not depend on the text parser. The table then takes all ten through bytes_of_text.
TEST(Zelcam_Handle, the_ten_interface_identifiers_and_their_bytes_in_memory) {
  EXPECT_EQ(bytes_of(zel::IID_IUnknown),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}));
  // The identifiers are held by reference, so the bytes compared are those of the library's own
  // constants and not of copies made in the table.
  const struct {
    const zel::InterfaceId& id;
    const char* text;
  } ids[] = {
      {zel::IID_IUnknown, "00000000-0000-0000-C000-000000000046"},
      {zel::IID_IZelcam, "66b8eab5-b594-4141-95fc-691a81b445f6"},
      {zel::IID_IZelcamStillImage, "e978eea0-a0ff-465f-ab35-65907b8c62ac"},
      {zel::IID_IZelcamSerialNumber, "e12d4b13-333f-4eae-bc89-0446d1fc634d"},
      {zel::IID_IZelcamInternal, "f58a8e13-175a-40db-a2b2-41ca3407cb96"},
      {zel::IID_IZelcamProcessFlag, "2f2322c1-c92e-4f50-b627-40412e45cbfe"},
      {zel::IID_IZelcamPreset, "6462e923-5fb3-449b-ba1b-48a79fb80a8a"},
      {zel::IID_IZelcamInternalInternal, "05b1fc36-d1ab-4624-9fee-d36a47254ff1"},
      {zel::IID_IZelcamVersion, "fc69b0c7-6140-4fe7-b385-473e5ea87887"},
      {zel::IID_IZelcamST4, "29867037-78a9-432f-bf33-a3cfe0d6c9b3"},
  };
  // The text is added to the message because a failed comparison of two byte vectors does not say
  // which interface it belongs to.
  for (const auto& entry : ids)
    EXPECT_EQ(bytes_of(entry.id), bytes_of_text(entry.text)) << entry.text;
}

// A caller that goes through the table reaches an operation by its position alone. A virtual
// function put in the middle moves those after it: one inserted before put_Hue would turn slot 27
// into 28, and a program built against the earlier order would call the wrong operation. New
// operations therefore belong after the last slot.
TEST(Zelcam_Handle, the_main_table_holds_its_220_operations_in_slot_order) {
  // Each row pairs the expected slot, written out as a number, with the slot read from the member
  // pointer. The number is not derived from the row's position, so reordering the rows cannot hide
  // a reordered table. Slots up to 169 are read through IUnknown and IZelcam, those from 172 on
  // through BaseImpl.
  const struct {
    long slot;
    const char* name;
    long found;
  } table[] = {
      {0, "QueryInterface", slot_of(&zel::IUnknown::QueryInterface)},
      {1, "AddRef", slot_of(&zel::IUnknown::AddRef)},
      {2, "Release", slot_of(&zel::IUnknown::Release)},
      {3, "put_Size", slot_of(&zel::IZelcam::put_Size)},
      {4, "get_Size", slot_of(&zel::IZelcam::get_Size)},
      {5, "put_eSize", slot_of(&zel::IZelcam::put_eSize)},
      {6, "get_eSize", slot_of(&zel::IZelcam::get_eSize)},
      {7, "LevelRangeAuto", slot_of(&zel::IZelcam::LevelRangeAuto)},
      {8, "GetHistogram", slot_of(&zel::IZelcam::GetHistogram)},
      {9, "put_ExpoCallback", slot_of(&zel::IZelcam::put_ExpoCallback)},
      {10, "get_AutoExpoEnable", slot_of(&zel::IZelcam::get_AutoExpoEnable)},
      {11, "put_AutoExpoEnable", slot_of(&zel::IZelcam::put_AutoExpoEnable)},
      {12, "get_AutoExpoTarget", slot_of(&zel::IZelcam::get_AutoExpoTarget)},
      {13, "put_AutoExpoTarget", slot_of(&zel::IZelcam::put_AutoExpoTarget)},
      {14, "AwbInit", slot_of(&zel::IZelcam::AwbInit)},
      {15, "put_AuxRect", slot_of(&zel::IZelcam::put_AuxRect)},
      {16, "get_AuxRect", slot_of(&zel::IZelcam::get_AuxRect)},
      {17, "put_AeRectHighlight", slot_of(&zel::IZelcam::put_AeRectHighlight)},
      {18, "get_AeRectHighlight", slot_of(&zel::IZelcam::get_AeRectHighlight)},
      {19, "put_VignetEnable", slot_of(&zel::IZelcam::put_VignetEnable)},
      {20, "get_VignetEnable", slot_of(&zel::IZelcam::get_VignetEnable)},
      {21, "put_VignetAmount", slot_of(&zel::IZelcam::put_VignetAmount)},
      {22, "get_VignetAmount", slot_of(&zel::IZelcam::get_VignetAmount)},
      {23, "put_VignetMidPoint", slot_of(&zel::IZelcam::put_VignetMidPoint)},
      {24, "get_VignetMidPoint", slot_of(&zel::IZelcam::get_VignetMidPoint)},
      {25, "put_WhiteBalanceGain", slot_of(&zel::IZelcam::put_WhiteBalanceGain)},
      {26, "get_WhiteBalanceGain", slot_of(&zel::IZelcam::get_WhiteBalanceGain)},
      {27, "put_Hue", slot_of(&zel::IZelcam::put_Hue)},
      {28, "get_Hue", slot_of(&zel::IZelcam::get_Hue)},
      {29, "put_Saturation", slot_of(&zel::IZelcam::put_Saturation)},
      {30, "get_Saturation", slot_of(&zel::IZelcam::get_Saturation)},
      {31, "put_Brightness", slot_of(&zel::IZelcam::put_Brightness)},
      {32, "get_Brightness", slot_of(&zel::IZelcam::get_Brightness)},
      {33, "get_ExpoTime", slot_of(&zel::IZelcam::get_ExpoTime)},
      {34, "put_ExpoTime", slot_of(&zel::IZelcam::put_ExpoTime)},
      {35, "get_ExpoAGain", slot_of(&zel::IZelcam::get_ExpoAGain)},
      {36, "put_ExpoAGain", slot_of(&zel::IZelcam::put_ExpoAGain)},
      {37, "put_LevelRange", slot_of(&zel::IZelcam::put_LevelRange)},
      {38, "get_LevelRange", slot_of(&zel::IZelcam::get_LevelRange)},
      {39, "get_Contrast", slot_of(&zel::IZelcam::get_Contrast)},
      {40, "put_Contrast", slot_of(&zel::IZelcam::put_Contrast)},
      {41, "get_Gamma", slot_of(&zel::IZelcam::get_Gamma)},
      {42, "put_Gamma", slot_of(&zel::IZelcam::put_Gamma)},
      {43, "get_Chrome", slot_of(&zel::IZelcam::get_Chrome)},
      {44, "put_Chrome", slot_of(&zel::IZelcam::put_Chrome)},
      {45, "get_VFlip", slot_of(&zel::IZelcam::get_VFlip)},
      {46, "put_VFlip", slot_of(&zel::IZelcam::put_VFlip)},
      {47, "get_HFlip", slot_of(&zel::IZelcam::get_HFlip)},
      {48, "put_HFlip", slot_of(&zel::IZelcam::put_HFlip)},
      {49, "put_Speed", slot_of(&zel::IZelcam::put_Speed)},
      {50, "get_Speed", slot_of(&zel::IZelcam::get_Speed)},
      {51, "get_MaxSpeed", slot_of(&zel::IZelcam::get_MaxSpeed)},
      {52, "put_HZ", slot_of(&zel::IZelcam::put_HZ)},
      {53, "get_HZ", slot_of(&zel::IZelcam::get_HZ)},
      {54, "put_Mode", slot_of(&zel::IZelcam::put_Mode)},
      {55, "get_Mode", slot_of(&zel::IZelcam::get_Mode)},
      {56, "put_ChromeCallback", slot_of(&zel::IZelcam::put_ChromeCallback)},
      {57, "get_ExpTimeRange", slot_of(&zel::IZelcam::get_ExpTimeRange)},
      {58, "get_ExpoAGainRange", slot_of(&zel::IZelcam::get_ExpoAGainRange)},
      {59, "get_ResolutionNumber", slot_of(&zel::IZelcam::get_ResolutionNumber)},
      {60, "get_Resolution", slot_of(&zel::IZelcam::get_Resolution)},
      {61, "put_TempTint", slot_of(&zel::IZelcam::put_TempTint)},
      {62, "get_TempTint", slot_of(&zel::IZelcam::get_TempTint)},
      {63, "put_VignetAmountInt", slot_of(&zel::IZelcam::put_VignetAmountInt)},
      {64, "get_VignetAmountInt", slot_of(&zel::IZelcam::get_VignetAmountInt)},
      {65, "put_VignetMidPointInt", slot_of(&zel::IZelcam::put_VignetMidPointInt)},
      {66, "get_VignetMidPointInt", slot_of(&zel::IZelcam::get_VignetMidPointInt)},
      {67, "AwbOnce", slot_of(&zel::IZelcam::AwbOnce)},
      {68, "put_AWBAuxRect", slot_of(&zel::IZelcam::put_AWBAuxRect)},
      {69, "get_AWBAuxRect", slot_of(&zel::IZelcam::get_AWBAuxRect)},
      {70, "put_AEAuxRect", slot_of(&zel::IZelcam::put_AEAuxRect)},
      {71, "get_AEAuxRect", slot_of(&zel::IZelcam::get_AEAuxRect)},
      {72, "get_MonoMode", slot_of(&zel::IZelcam::get_MonoMode)},
      {73, "put_MaxAutoExpoTimeAGain", slot_of(&zel::IZelcam::put_MaxAutoExpoTimeAGain)},
      {74, "get_RealExpoTime", slot_of(&zel::IZelcam::get_RealExpoTime)},
      {75, "get_MaxBitDepth", slot_of(&zel::IZelcam::get_MaxBitDepth)},
      {76, "get_HighBitDepth", slot_of(&zel::IZelcam::get_HighBitDepth)},
      {77, "put_HighBitDepth", slot_of(&zel::IZelcam::put_HighBitDepth)},
      {78, "get_Temperature", slot_of(&zel::IZelcam::get_Temperature)},
      {79, "put_Temperature", slot_of(&zel::IZelcam::put_Temperature)},
      {80, "put_Roi", slot_of(&zel::IZelcam::put_Roi)},
      {81, "get_Roi", slot_of(&zel::IZelcam::get_Roi)},
      {82, "get_FanSpeed", slot_of(&zel::IZelcam::get_FanSpeed)},
      {83, "put_FanSpeed", slot_of(&zel::IZelcam::put_FanSpeed)},
      {84, "get_TecEnable", slot_of(&zel::IZelcam::get_TecEnable)},
      {85, "put_TecEnable", slot_of(&zel::IZelcam::put_TecEnable)},
      {86, "get_ResolutionRatio", slot_of(&zel::IZelcam::get_ResolutionRatio)},
      {87, "get_TecTarget", slot_of(&zel::IZelcam::get_TecTarget)},
      {88, "put_TecTarget", slot_of(&zel::IZelcam::put_TecTarget)},
      {89, "get_Field", slot_of(&zel::IZelcam::get_Field)},
      {90, "get_PixelSize", slot_of(&zel::IZelcam::get_PixelSize)},
      {91, "get_FanMaxSpeed", slot_of(&zel::IZelcam::get_FanMaxSpeed)},
      {92, "get_FrameRate", slot_of(&zel::IZelcam::get_FrameRate)},
      {93, "put_Option", slot_of(&zel::IZelcam::put_Option)},
      {94, "get_Option", slot_of(&zel::IZelcam::get_Option)},
      {95, "put_Linear", slot_of(&zel::IZelcam::put_Linear)},
      {96, "put_Curve", slot_of(&zel::IZelcam::put_Curve)},
      {97, "put_ColorMatrix", slot_of(&zel::IZelcam::put_ColorMatrix)},
      {98, "put_InitWBGain", slot_of(&zel::IZelcam::put_InitWBGain)},
      {99, "put_BlackBalance", slot_of(&zel::IZelcam::put_BlackBalance)},
      {100, "get_BlackBalance", slot_of(&zel::IZelcam::get_BlackBalance)},
      {101, "AbbOnce", slot_of(&zel::IZelcam::AbbOnce)},
      {102, "put_ABBAuxRect", slot_of(&zel::IZelcam::put_ABBAuxRect)},
      {103, "get_ABBAuxRect", slot_of(&zel::IZelcam::get_ABBAuxRect)},
      {104, "get_PixelFormat", slot_of(&zel::IZelcam::get_PixelFormat)},
      {105, "put_PixelFormat", slot_of(&zel::IZelcam::put_PixelFormat)},
      {106, "FfcOnce", slot_of(&zel::IZelcam::FfcOnce)},
      {107, "get_FfcState", slot_of(&zel::IZelcam::get_FfcState)},
      {108, "put_FfcState", slot_of(&zel::IZelcam::put_FfcState)},
      {109, "IoControl", slot_of(&zel::IZelcam::IoControl)},
      {110, "DfcOnce", slot_of(&zel::IZelcam::DfcOnce)},
      {111, "get_DfcState", slot_of(&zel::IZelcam::get_DfcState)},
      {112, "put_DfcState", slot_of(&zel::IZelcam::put_DfcState)},
      {113, "put_RealTime", slot_of(&zel::IZelcam::put_RealTime)},
      {114, "get_RealTime", slot_of(&zel::IZelcam::get_RealTime)},
      {115, "Flush", slot_of(&zel::IZelcam::Flush)},
      {116, "put_Negative", slot_of(&zel::IZelcam::put_Negative)},
      {117, "get_Negative", slot_of(&zel::IZelcam::get_Negative)},
      {118, "put_LEDState", slot_of(&zel::IZelcam::put_LEDState)},
      {119, "read_EEPROM", slot_of(&zel::IZelcam::read_EEPROM)},
      {120, "write_EEPROM", slot_of(&zel::IZelcam::write_EEPROM)},
      {121, "read_UART", slot_of(&zel::IZelcam::read_UART)},
      {122, "write_UART", slot_of(&zel::IZelcam::write_UART)},
      {123, "DfcExport", slot_of(&zel::IZelcam::DfcExport)},
      {124, "DfcImport", slot_of(&zel::IZelcam::DfcImport)},
      {125, "FfcExport", slot_of(&zel::IZelcam::FfcExport)},
      {126, "FfcImport", slot_of(&zel::IZelcam::FfcImport)},
      {127, "read_Pipe", slot_of(&zel::IZelcam::read_Pipe)},
      {128, "write_Pipe", slot_of(&zel::IZelcam::write_Pipe)},
      {129, "feed_Pipe", slot_of(&zel::IZelcam::feed_Pipe)},
      {130, "get_MaxAutoExpoTimeAGain", slot_of(&zel::IZelcam::get_MaxAutoExpoTimeAGain)},
      {131, "put_MinAutoExpoTimeAGain", slot_of(&zel::IZelcam::put_MinAutoExpoTimeAGain)},
      {132, "get_MinAutoExpoTimeAGain", slot_of(&zel::IZelcam::get_MinAutoExpoTimeAGain)},
      {133, "get_AfParam", slot_of(&zel::IZelcam::get_AfParam)},
      {134, "get_FinalSize", slot_of(&zel::IZelcam::get_FinalSize)},
      {135, "put_LevelRangeV2", slot_of(&zel::IZelcam::put_LevelRangeV2)},
      {136, "get_LevelRangeV2", slot_of(&zel::IZelcam::get_LevelRangeV2)},
      {137, "start", slot_of(&zel::IZelcam::start)},
      {138, "stop", slot_of(&zel::IZelcam::stop)},
      {139, "close", slot_of(&zel::IZelcam::close)},
      {140, "SnapN", slot_of(&zel::IZelcam::SnapN)},
      {141, "trigger", slot_of(&zel::IZelcam::trigger)},
      {142, "Pause", slot_of(&zel::IZelcam::Pause)},
      {143, "PullImageWithRowPitchV2", slot_of(&zel::IZelcam::PullImageWithRowPitchV2)},
      {144, "PullStillImageWithRowPitchV2", slot_of(&zel::IZelcam::PullStillImageWithRowPitchV2)},
      {145, "put_ReservedMode", slot_of(&zel::IZelcam::put_ReservedMode)},
      {146, "get_ReservedMode", slot_of(&zel::IZelcam::get_ReservedMode)},
      {147, "put_RoiMode", slot_of(&zel::IZelcam::put_RoiMode)},
      {148, "get_RoiMode", slot_of(&zel::IZelcam::get_RoiMode)},
      {149, "get_RawFormat", slot_of(&zel::IZelcam::get_RawFormat)},
      {150, "get_InfoEx", slot_of(&zel::IZelcam::get_InfoEx)},
      {151, "get_StateEx", slot_of(&zel::IZelcam::get_StateEx)},
      {152, "put_AuxCallback", slot_of(&zel::IZelcam::put_AuxCallback)},
      {153, "put_ProcessCallback", slot_of(&zel::IZelcam::put_ProcessCallback)},
      {154, "put_Demosaic", slot_of(&zel::IZelcam::put_Demosaic)},
      {155, "ST4PlusGuide", slot_of(&zel::IZelcam::ST4PlusGuide)},
      {156, "ST4PlusGuideState", slot_of(&zel::IZelcam::ST4PlusGuideState)},
      {157, "put_RateFlag", slot_of(&zel::IZelcam::put_RateFlag)},
      {158, "get_FrameCounters", slot_of(&zel::IZelcam::get_FrameCounters)},
      {159, "get_SpecConstants", slot_of(&zel::IZelcam::get_SpecConstants)},
      {160, "WriteRequest31", slot_of(&zel::IZelcam::WriteRequest31)},
      {161, "ReadRequest34", slot_of(&zel::IZelcam::ReadRequest34)},
      {162, "WriteRequest35", slot_of(&zel::IZelcam::WriteRequest35)},
      {163, "ResetDevice", slot_of(&zel::IZelcam::ResetDevice)},
      {164, "ReadRequest32", slot_of(&zel::IZelcam::ReadRequest32)},
      {165, "ReadRequest33", slot_of(&zel::IZelcam::ReadRequest33)},
      {166, "VendorRequest", slot_of(&zel::IZelcam::VendorRequest)},
      {167, "WriteRequestFE", slot_of(&zel::IZelcam::WriteRequestFE)},
      {168, "QueryTransportReady", slot_of(&zel::IZelcam::QueryTransportReady)},
      {169, "put_StartMode", slot_of(&zel::IZelcam::put_StartMode)},
      {172, "OnExposureChanged", slot_of(&zel::BaseImpl::OnExposureChanged)},
      {173, "OnAwbTempTint", slot_of(&zel::BaseImpl::OnAwbTempTint)},
      {174, "OnAwbGains", slot_of(&zel::BaseImpl::OnAwbGains)},
      {175, "OnChromeChanged", slot_of(&zel::BaseImpl::OnChromeChanged)},
      {176, "OnAbbDone", slot_of(&zel::BaseImpl::OnAbbDone)},
      {177, "OnFfcChanged", slot_of(&zel::BaseImpl::OnFfcChanged)},
      {178, "OnDfcChanged", slot_of(&zel::BaseImpl::OnDfcChanged)},
      {179, "get_FpgaVersion", slot_of(&zel::BaseImpl::get_FpgaVersion)},
      {180, "SyncTransportResolution", slot_of(&zel::BaseImpl::SyncTransportResolution)},
      {181, "put_TransportResolution", slot_of(&zel::BaseImpl::put_TransportResolution)},
      {182, "get_FrameCounter", slot_of(&zel::BaseImpl::get_FrameCounter)},
      {183, "get_StillResolutionNumber", slot_of(&zel::BaseImpl::get_StillResolutionNumber)},
      {184, "get_StillResolution", slot_of(&zel::BaseImpl::get_StillResolution)},
      {185, "put_eStillSize", slot_of(&zel::BaseImpl::put_eStillSize)},
      {186, "get_eStillSize", slot_of(&zel::BaseImpl::get_eStillSize)},
      {187, "put_StillSize", slot_of(&zel::BaseImpl::put_StillSize)},
      {188, "get_StillSize", slot_of(&zel::BaseImpl::get_StillSize)},
      {189, "get_ModelRecord", slot_of(&zel::BaseImpl::get_ModelRecord)},
      {190, "GetHistogramEx", slot_of(&zel::BaseImpl::GetHistogramEx)},
      {191, "get_SerialNumber", slot_of(&zel::BaseImpl::get_SerialNumber)},
      {192, "get_ModelName", slot_of(&zel::BaseImpl::get_ModelName)},
      {193, "put_ModeExpoTime", slot_of(&zel::BaseImpl::put_ModeExpoTime)},
      {194, "get_ModeExpoTime", slot_of(&zel::BaseImpl::get_ModeExpoTime)},
      {195, "get_Revision", slot_of(&zel::BaseImpl::get_Revision)},
      {196, "get_ProductionDate", slot_of(&zel::BaseImpl::get_ProductionDate)},
      {197, "get_FwVersion", slot_of(&zel::BaseImpl::get_FwVersion)},
      {198, "get_HwVersion", slot_of(&zel::BaseImpl::get_HwVersion)},
      {199, "ST4PlusGuideDirect", slot_of(&zel::BaseImpl::ST4PlusGuideDirect)},
      {200, "ST4PlusGuideStateDirect", slot_of(&zel::BaseImpl::ST4PlusGuideStateDirect)},
      {201, "put_InternalCallback", slot_of(&zel::BaseImpl::put_InternalCallback)},
      {202, "put_TransportFlag", slot_of(&zel::BaseImpl::put_TransportFlag)},
      {203, "clear_TransportFlag", slot_of(&zel::BaseImpl::clear_TransportFlag)},
      {204, "put_TransportHook", slot_of(&zel::BaseImpl::put_TransportHook)},
      {205, "get_PresetCount", slot_of(&zel::BaseImpl::get_PresetCount)},
      {206, "get_CurrentPresetName", slot_of(&zel::BaseImpl::get_CurrentPresetName)},
      {207, "get_Preset", slot_of(&zel::BaseImpl::get_Preset)},
      {208, "AddPreset", slot_of(&zel::BaseImpl::AddPreset)},
      {209, "ApplyPreset", slot_of(&zel::BaseImpl::ApplyPreset)},
      {210, "UpdatePreset", slot_of(&zel::BaseImpl::UpdatePreset)},
      {211, "ImportPresets", slot_of(&zel::BaseImpl::ImportPresets)},
      {212, "put_ProcessFlag", slot_of(&zel::BaseImpl::put_ProcessFlag)},
      {213, "get_ProcessFlag", slot_of(&zel::BaseImpl::get_ProcessFlag)},
      {214, "ModelHook214", slot_of(&zel::BaseImpl::ModelHook214)},
      {215, "ProcessFrame", slot_of(&zel::BaseImpl::ProcessFrame)},
      {216, "SetResolution", slot_of(&zel::BaseImpl::SetResolution)},
      {217, "ResetSensor", slot_of(&zel::BaseImpl::ResetSensor)},
      {218, "ModelHook218", slot_of(&zel::BaseImpl::ModelHook218)},
      {219, "ModelHook219", slot_of(&zel::BaseImpl::ModelHook219)},
  };
  // Slots 170 and 171 are the destructors, the only two the table leaves out.
  ASSERT_EQ(sizeof table / sizeof table[0], 218u);
  // The count before the loop catches a row that was dropped: slots 0 to 169 are 170 rows and 172
  // to 219 are 48, together 218. The destructors have no row because C++ gives no pointer to a
  // destructor that slot_of could take.
  for (const auto& entry : table) EXPECT_EQ(entry.found, entry.slot) << entry.name;

  // The per-model forms sit in the same slots.
  using Impl = zel::ZelcamImpl<zel::CZelModel19>;
  // An override takes over the slot of the function it overrides. A per-model form whose signature
  // no longer matched would be a function of its own, and slot_of would give another slot, or -1
  // if it were not virtual. The four samples lie in both the IZelcam and the BaseImpl range.
  EXPECT_EQ(slot_of(&Impl::get_ExpTimeRange), 57);
  EXPECT_EQ(slot_of(&Impl::get_PixelSize), 90);
  EXPECT_EQ(slot_of(&Impl::ProcessFrame), 215);
  EXPECT_EQ(slot_of(&Impl::ModelHook219), 219);
}

// Each pointer is taken through the interface class itself, so the slot counts within that
// interface's own table. The same operation has another number in the main table: get_FrameCounter
// is 3 here and 182 there.
TEST(Zelcam_Handle, secondary_interfaces_list_their_methods_after_the_three_of_iunknown) {
  // The numbering starts again for each interface. Entries 0 to 2 belong to the IUnknown
  // operations, so the first own method is 3. ZelcamImplCallback is the exception: it does not
  // start with those three, and its first method is 0.
  const struct {
    const char* name;
    long method;
    long found;
  } table[] = {
      {"IZelcamStillImage::put_StillSize", 3, slot_of(&zel::IZelcamStillImage::put_StillSize)},
      {"IZelcamStillImage::get_StillSize", 4, slot_of(&zel::IZelcamStillImage::get_StillSize)},
      {"IZelcamStillImage::put_eStillSize", 5, slot_of(&zel::IZelcamStillImage::put_eStillSize)},
      {"IZelcamStillImage::get_eStillSize", 6, slot_of(&zel::IZelcamStillImage::get_eStillSize)},
      {"IZelcamStillImage::get_StillResolutionNumber", 7,
       slot_of(&zel::IZelcamStillImage::get_StillResolutionNumber)},
      {"IZelcamStillImage::get_StillResolution", 8,
       slot_of(&zel::IZelcamStillImage::get_StillResolution)},
      {"IZelcamSerialNumber::get_SerialNumber", 3,
       slot_of(&zel::IZelcamSerialNumber::get_SerialNumber)},
      {"IZelcamSerialNumber::get_ModelName", 4, slot_of(&zel::IZelcamSerialNumber::get_ModelName)},
      {"IZelcamInternal::get_FrameCounter", 3, slot_of(&zel::IZelcamInternal::get_FrameCounter)},
      {"IZelcamInternal::SyncTransportResolution", 4,
       slot_of(&zel::IZelcamInternal::SyncTransportResolution)},
      {"IZelcamInternal::put_TransportResolution", 5,
       slot_of(&zel::IZelcamInternal::put_TransportResolution)},
      {"IZelcamInternal::GetHistogramEx", 6, slot_of(&zel::IZelcamInternal::GetHistogramEx)},
      {"IZelcamInternal::put_ModeExpoTime", 7, slot_of(&zel::IZelcamInternal::put_ModeExpoTime)},
      {"IZelcamInternal::get_ModeExpoTime", 8, slot_of(&zel::IZelcamInternal::get_ModeExpoTime)},
      {"IZelcamProcessFlag::put_ProcessFlag", 3,
       slot_of(&zel::IZelcamProcessFlag::put_ProcessFlag)},
      {"IZelcamProcessFlag::get_ProcessFlag", 4,
       slot_of(&zel::IZelcamProcessFlag::get_ProcessFlag)},
      {"IZelcamPreset::get_PresetCount", 3, slot_of(&zel::IZelcamPreset::get_PresetCount)},
      {"IZelcamPreset::get_CurrentPresetName", 4,
       slot_of(&zel::IZelcamPreset::get_CurrentPresetName)},
      {"IZelcamPreset::get_Preset", 5, slot_of(&zel::IZelcamPreset::get_Preset)},
      {"IZelcamPreset::AddPreset", 6, slot_of(&zel::IZelcamPreset::AddPreset)},
      {"IZelcamPreset::ApplyPreset", 7, slot_of(&zel::IZelcamPreset::ApplyPreset)},
      {"IZelcamPreset::UpdatePreset", 8, slot_of(&zel::IZelcamPreset::UpdatePreset)},
      {"IZelcamPreset::ImportPresets", 9, slot_of(&zel::IZelcamPreset::ImportPresets)},
      {"IZelcamInternalInternal::put_InternalCallback", 3,
       slot_of(&zel::IZelcamInternalInternal::put_InternalCallback)},
      {"IZelcamInternalInternal::put_TransportFlag", 4,
       slot_of(&zel::IZelcamInternalInternal::put_TransportFlag)},
      {"IZelcamInternalInternal::clear_TransportFlag", 5,
       slot_of(&zel::IZelcamInternalInternal::clear_TransportFlag)},
      {"IZelcamInternalInternal::put_TransportHook", 6,
       slot_of(&zel::IZelcamInternalInternal::put_TransportHook)},
      {"IZelcamInternalInternal::get_ModelRecord", 7,
       slot_of(&zel::IZelcamInternalInternal::get_ModelRecord)},
      {"ZelcamImplCallback::OnExposureChanged", 0,
       slot_of(&zel::ZelcamImplCallback::OnExposureChanged)},
      {"ZelcamImplCallback::OnAwbTempTint", 1, slot_of(&zel::ZelcamImplCallback::OnAwbTempTint)},
      {"ZelcamImplCallback::OnAwbGains", 2, slot_of(&zel::ZelcamImplCallback::OnAwbGains)},
      {"ZelcamImplCallback::OnChromeChanged", 3,
       slot_of(&zel::ZelcamImplCallback::OnChromeChanged)},
      {"ZelcamImplCallback::OnAbbDone", 4, slot_of(&zel::ZelcamImplCallback::OnAbbDone)},
      {"ZelcamImplCallback::OnFfcChanged", 5, slot_of(&zel::ZelcamImplCallback::OnFfcChanged)},
      {"ZelcamImplCallback::OnDfcChanged", 6, slot_of(&zel::ZelcamImplCallback::OnDfcChanged)},
      {"IZelcamVersion::get_FwVersion", 3, slot_of(&zel::IZelcamVersion::get_FwVersion)},
      {"IZelcamVersion::get_HwVersion", 4, slot_of(&zel::IZelcamVersion::get_HwVersion)},
      {"IZelcamVersion::get_ProductionDate", 5, slot_of(&zel::IZelcamVersion::get_ProductionDate)},
      {"IZelcamVersion::get_FpgaVersion", 6, slot_of(&zel::IZelcamVersion::get_FpgaVersion)},
      {"IZelcamVersion::get_Revision", 7, slot_of(&zel::IZelcamVersion::get_Revision)},
      {"IZelcamST4::ST4PlusGuideDirect", 3, slot_of(&zel::IZelcamST4::ST4PlusGuideDirect)},
      {"IZelcamST4::ST4PlusGuideStateDirect", 4,
       slot_of(&zel::IZelcamST4::ST4PlusGuideStateDirect)},
  };
  // The rows carry the interface name too, since the method numbers repeat from one interface to
  // the next and would not identify a failure.
  for (const auto& entry : table) EXPECT_EQ(entry.found, entry.method) << entry.name;
}

namespace {

// A handle that records which main-table operation its interfaces reach.
class Reaching_Handle final : public Bare_Handle {
 public:
  // Holds main-table slot numbers in the order of the calls. The interface test compares the whole
  // list at its end, so a call that goes to the wrong operation, comes twice or does not come at
  // all shows as a difference.
  std::vector<int> reached;
  // One override serves two tables: slot 177 of the main table and slot 5 of ZelcamImplCallback. A
  // call through either ends here with the object pointer adjusted to the whole handle, which is
  // why the push to reached works from both.
  void OnFfcChanged() override { reached.push_back(177); }
  // The overrides of this class that write a result give values that differ from what the test's
  // variables start with, here 11 against 0. A call that returned S_OK without arriving here would
  // still be noticed.
  HRESULT get_FrameCounter(unsigned* c) override {
    reached.push_back(182);
    *c = 11;
    return S_OK;
  }
  // The count itself is the return value. A non-negative HRESULT is a success code, so 4 reads as
  // both success and number, and the test compares with 4 and not with S_OK.
  HRESULT get_StillResolutionNumber() override {
    reached.push_back(183);
    return 4;
  }
  // Writes three bytes, the terminator included, so the caller's buffer must hold at least that
  // many. The test passes eight.
  HRESULT get_SerialNumber(char* sn) override {
    reached.push_back(191);
    std::strcpy(sn, "AB");
    return S_OK;
  }
  HRESULT get_Revision(unsigned short* r) override {
    reached.push_back(195);
    *r = 7;
    return S_OK;
  }
  // S_FALSE is a success code other than S_OK, so the test can tell this answer from a default
  // S_OK.
  HRESULT ST4PlusGuideStateDirect() override {
    reached.push_back(200);
    return S_FALSE;
  }
  // The argument is dropped. Only the arrival is recorded, so the test shows that the call gets
  // here but not that the value it passes does.
  HRESULT put_TransportFlag(int) override {
    reached.push_back(202);
    return S_OK;
  }
  // As with the still resolutions, the count is the return value.
  HRESULT get_PresetCount() override {
    reached.push_back(205);
    return 3;
  }
  HRESULT get_ProcessFlag(int* f) override {
    reached.push_back(213);
    *f = 5;
    return S_OK;
  }
};

// The cast from void* adjusts nothing, so it is right only if the query stored the address of the
// very part that iid names. Interface and iid must therefore match: a wrong pair still compiles
// and would call through another interface's table. The caller gets a borrowed pointer and has
// nothing to release.
template <typename Interface>
Interface* query(zel::IZelcam& camera, const zel::InterfaceId& iid) {
  void* object = nullptr;
  EXPECT_EQ(camera.QueryInterface(&iid, &object), S_OK);
  return static_cast<Interface*>(object);
}

}  // namespace

// Checks the query's answers first: a null destination, the two names of the main interface and an
// unknown identifier. Then it calls one operation through each secondary interface and compares
// the slots reached, and last it shows that the reference count has no effect.
TEST(Zelcam_Handle, the_interface_query_and_its_secondary_interfaces) {
  Reaching_Handle h;
  zel::IZelcam& main = h;
  // A value that is neither null nor the object, so the check after the successful query proves
  // that the query wrote the pointer. The call with the null destination in between does not touch
  // it.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(main.QueryInterface(&zel::IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(main.QueryInterface(&zel::IID_IUnknown, &object), S_OK);
  EXPECT_EQ(object, static_cast<void*>(&main));
  // Reset, because both identifiers must give the same address and the second check would
  // otherwise pass on the result of the first query.
  object = nullptr;
  EXPECT_EQ(main.QueryInterface(&zel::IID_IZelcam, &object), S_OK);
  EXPECT_EQ(object, static_cast<void*>(&main));
  // Non-null again, so that the null found after the failed query must have been stored by it. A
  // caller that ignores the error then holds null and not an old pointer.
  object = reinterpret_cast<void*>(1);
  // The identifier of IZelcam with its last byte changed from f6 to f7. A comparison that stopped
  // before the sixteenth byte would accept it.
  const zel::InterfaceId unknown = {
      0x66b8eab5, 0xb594, 0x4141, {0x95, 0xfc, 0x69, 0x1a, 0x81, 0xb4, 0x45, 0xf7}};
  EXPECT_EQ(main.QueryInterface(&unknown, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);

  // Every secondary interface is a part of the same object, and its methods reach the main
  // table's operations of the same name; no reference is taken.
  auto* version = query<zel::IZelcamVersion>(main, zel::IID_IZelcamVersion);
  // A secondary interface has its own place and its own table pointer within the handle, so its
  // address differs from the main one. The next check compares it with the compiler's own
  // conversion, which shows that the query adjusted the pointer before storing it as void*.
  EXPECT_NE(static_cast<void*>(version), static_cast<void*>(&main));
  EXPECT_EQ(version, static_cast<zel::IZelcamVersion*>(&h));
  // The revision is read twice, through the version interface and directly on the handle, and both
  // must agree. That is why 195 stands twice at the head of the expected list.
  unsigned short revision = 0, direct = 0;
  EXPECT_EQ(version->get_Revision(&revision), S_OK);
  EXPECT_EQ(h.get_Revision(&direct), S_OK);
  EXPECT_EQ(revision, direct);
  // Zero-filled and larger than the serial number written into it, so the text compared below is
  // terminated in any case.
  char text[8] = {};
  EXPECT_EQ(
      query<zel::IZelcamSerialNumber>(main, zel::IID_IZelcamSerialNumber)->get_SerialNumber(text),
      S_OK);
  EXPECT_STREQ(text, "AB");
  EXPECT_EQ(
      query<zel::IZelcamStillImage>(main, zel::IID_IZelcamStillImage)->get_StillResolutionNumber(),
      4);
  // Starts at a value other than the 11 that the handle writes, so a call that did not arrive
  // cannot pass.
  unsigned counter = 0;
  EXPECT_EQ(query<zel::IZelcamInternal>(main, zel::IID_IZelcamInternal)->get_FrameCounter(&counter),
            S_OK);
  EXPECT_EQ(counter, 11u);
  int flags = 0;
  EXPECT_EQ(
      query<zel::IZelcamProcessFlag>(main, zel::IID_IZelcamProcessFlag)->get_ProcessFlag(&flags),
      S_OK);
  EXPECT_EQ(flags, 5);
  EXPECT_EQ(query<zel::IZelcamPreset>(main, zel::IID_IZelcamPreset)->get_PresetCount(), 3);
  // Only the return value and the recorded 202 matter here, as the handle ignores the argument.
  EXPECT_EQ(query<zel::IZelcamInternalInternal>(main, zel::IID_IZelcamInternalInternal)
                ->put_TransportFlag(-4),
            S_OK);
  EXPECT_EQ(query<zel::IZelcamST4>(main, zel::IID_IZelcamST4)->ST4PlusGuideStateDirect(), S_FALSE);
  // The callback part is reached by a cast because none of the ten identifiers names it. The
  // compiler adjusts the pointer here, and the call goes through that part's own table.
  static_cast<zel::ZelcamImplCallback&>(h).OnFfcChanged();
  // The slots in the order of the calls above: revision twice, serial number, still resolutions,
  // frame counter, process flag, presets, transport flag, guide state and last the callback. A
  // call added above needs its slot added at the same place here.
  EXPECT_EQ(h.reached, (std::vector<int>{195, 195, 191, 183, 182, 213, 205, 202, 200, 177}));

  // Each interface answers the query the same way, from its own place in the object.
  object = nullptr;
  // Asked from the secondary part, the query must still give the address of the main part. If it
  // worked from the address it was called on, the result would be off by the distance between the
  // two parts.
  EXPECT_EQ(version->QueryInterface(&zel::IID_IZelcam, &object), S_OK);
  EXPECT_EQ(object, static_cast<void*>(&main));

  // Each round adds one reference and releases two. A real count that started at 1 would go 2, 1,
  // 0 and end the object in the first round. Here each call answers 2 and the object stays, so the
  // lifetime of a handle does not hang on Release.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(main.AddRef(), 2u);
    EXPECT_EQ(version->Release(), 2u);
    EXPECT_EQ(main.Release(), 2u);
  }
  // This call records another 195 and so has to come after the comparison of the recorded slots.
  EXPECT_EQ(version->get_Revision(&revision), S_OK);  // still whole
}

// Gives the tests that open cameras a suite name of their own on top of the shared fixture.
// googletest does not let TEST and TEST_F share one suite name, so these cannot be part of
// Zelcam_Handle.
class Zelcam_Handle_Object : public Zelcam_Camera_Test {};

// Opens a camera object per product without opening its device and checks the state the
// constructor leaves. The values are the starting point for what the handle does later, so a
// member that loses its initial value shows here first.
TEST_F(Zelcam_Handle_Object, construction_defaults_and_the_three_aligned_frame_buffers) {
  // The buffer size and the presence of a trigger wait depend on the product. The cases cover a
  // small, a middle and a large buffer, and products with and without the trigger flag.
  const struct {
    uint16_t product;
    uint32_t buffer_bytes;
    bool trigger;
  } cases[] = {{0xB124, 2461184, false}, {0x117A, 4152064, true}, {0x11EA, 32842432, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    // The second argument leaves the device unopened. The null results of io() and device_handle()
    // checked further down depend on it.
    Open_Camera cam = open_camera(c.product, false);
    // An ASSERT, since the reference taken next would otherwise be bound through a null pointer.
    ASSERT_NE(cam.handle, nullptr);
    zel::BaseImpl& h = *cam.handle;
    EXPECT_EQ(h.frame_buffer_bytes, c.buffer_bytes);
    for (auto& buffer : h.frame_buffers) {
      ASSERT_TRUE(buffer);
      // The address itself must be a multiple of 1024, which plain new does not promise, so the
      // buffers need an allocation that asks for the alignment. The size need not be a multiple:
      // 2461184 is 2403.5 times 1024.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.get()) % 1024, 0u);
      EXPECT_EQ(buffer.size(), c.buffer_bytes);
      buffer[c.buffer_bytes - 1] = 1;  // the whole buffer is there
    }
    // The slot points at the memory of the first frame buffer and does not own it. The buffers
    // belong to frame_buffers, which has to outlive any use of the slots.
    EXPECT_EQ(h.slots[0].buffer, h.frame_buffers[0].get());
    EXPECT_EQ(h.slots[2].next, nullptr);
    // The two waits start in opposite states, so they cannot both be built with the same default.
    EXPECT_TRUE(h.buffer_waits[0].signalled());
    EXPECT_FALSE(h.buffer_waits[1].signalled());
    // Not all defaults are zero: start_mode, frame_due and grab_result start at 1 and pause_word
    // at 2. Clearing the members as a block in place of initialising them one by one would break
    // these checks.
    EXPECT_EQ(h.start_mode, 1);
    EXPECT_FALSE(h.streaming);
    EXPECT_EQ(h.pause_word, 2);
    EXPECT_EQ(h.frame_due, 1);
    EXPECT_EQ(h.grab_result, 1);
    EXPECT_EQ(h.run_state, 0);
    EXPECT_EQ(h.preview_resolution, 0u);
    EXPECT_EQ(h.still_resolution, 0);
    EXPECT_EQ(h.default_resolution, 0);
    EXPECT_EQ(h.real_time, 0u);
    EXPECT_EQ(h.callback_thread_option, 0);
    EXPECT_EQ(h.option28, 0u);
    EXPECT_EQ(h.grab_enable, 0);
    // A queue starts with length 3 but only its first block allocated. Code that walks the blocks
    // has to expect null after the first.
    for (const zel::Frame_Queue& q : h.queues) {
      EXPECT_EQ(q.length, 3u);
      EXPECT_NE(q.blocks[0], nullptr);
      EXPECT_EQ(q.blocks[1], nullptr);
    }
    // The wait exists only for products without the trigger flag, here 0xB124 but not the other
    // two. Code that uses it must check that it holds a value first.
    EXPECT_EQ(h.trigger_wait.has_value(), !c.trigger);
    // Without a settings root the flag is 0 and the text is empty but valid, so it can be read as
    // a string at once.
    EXPECT_EQ(h.settings_root_flag, 0);
    EXPECT_STREQ(h.settings_root, "");
    EXPECT_EQ(h.io(), nullptr);
    EXPECT_EQ(h.ring_end - h.ring_begin, 10);
    // Handle, transport and control layer are one object.
    const auto* base = reinterpret_cast<const char*>(cam.handle);
    // Cast to character pointers because the three have different types and could not be compared
    // directly. The addresses must rise in the order handle, transport, control layer.
    const auto* usb = reinterpret_cast<const char*>(cam.usb);
    const auto* layer = reinterpret_cast<const char*>(cam.layer);
    EXPECT_GT(usb, base);
    EXPECT_GT(layer, usb);
    EXPECT_EQ(cam.usb->device_handle(), nullptr);  // the device is not touched
    close_camera(cam);
  }
}

// Looks only at what the BaseImpl constructor makes of the root text, so it needs no device and no
// fixture. The cases are a normal root, an empty one, one that is too long, and a handle without
// any model.
TEST(Zelcam_Handle, the_settings_root_names_a_store_per_product) {
  struct Rooted final : Bare_Handle {};
  // A handle in which only the root varies. BaseImpl leaves the model operations to its
  // subclasses, so they are filled in here with stubs that this test does not call.
  class With_Root final : public zel::BaseImpl {
   public:
    // The "Z21C" given here is the product part of the store's name: with the root
    // "Software\\Cams" the result is "Software\\Cams\\Z21C", joined by one backslash.
    explicit With_Root(const char* root) : BaseImpl(64, nullptr, root, 0, 0, "Z21C", nullptr) {}
    HRESULT get_ExpTimeRange(unsigned*, unsigned*, unsigned*) override { return E_NOTIMPL; }
    HRESULT get_ExpoAGainRange(unsigned short*, unsigned short*, unsigned short*) override {
      return E_NOTIMPL;
    }
    HRESULT get_PixelSize(unsigned, float*, float*) override { return E_NOTIMPL; }
    HRESULT get_InfoEx(void*) override { return E_NOTIMPL; }
    void get_StateEx(void*) override {}
    HRESULT ModelHook214(uint16_t*, unsigned, unsigned, uint8_t) override { return E_NOTIMPL; }
    void ProcessFrame(void*, uint8_t, void*, void*, const zel::Pixel_Rect*, int, bool) override {}
    HRESULT SetResolution(unsigned) override { return E_NOTIMPL; }
    void ResetSensor() override {}
    void ModelHook218(unsigned, bool) override {}
    // Hands back the result it was given, which is also what the real models are checked for in
    // the per-model test below.
    zel::Grab_Result* ModelHook219(zel::Grab_Result* r, void*, void*, uint8_t,
                                   const std::atomic<uint8_t>*, unsigned,
                                   unsigned, unsigned, unsigned, unsigned) override {
      return r;
    }
  };
  With_Root rooted("Software\\Cams");
  EXPECT_EQ(rooted.settings_root_flag, 1);
  EXPECT_STREQ(rooted.settings_root, "Software\\Cams\\Z21C");
  // An empty root counts as no root: the flag stays 0, where joining the parts regardless would
  // give a name that starts with a backslash.
  With_Root empty("");
  EXPECT_EQ(empty.settings_root_flag, 0);
  // Longer than the store's name may be. The length expected below is 4095 characters, with the
  // terminator as the 4096th byte. strlen would read on past the text if the cut had dropped it.
  const std::string long_root(5000, 'r');
  With_Root cut(long_root.c_str());
  EXPECT_EQ(std::strlen(cut.settings_root), 4095u);  // cut to fit, terminated
  Rooted bare;
  EXPECT_TRUE(bare.trigger_wait.has_value());  // no model: no trigger flag
}

// Calls the range and pixel size operations through the exported C functions, and the remaining
// ones directly on the handle. It checks the per-model values, the accepted null pointers and how
// many bytes the two info operations write.
TEST_F(Zelcam_Handle_Object, per_model_operations_reached_through_the_exports) {
  // The three exposure and gain values stand in the order of the export's output pointers. The
  // exposure columns must stay unsigned: 3600000000 for 0x124D is above the largest signed 32-bit
  // value, 2147483647, but below the unsigned limit of 4294967295.
  const struct {
    uint16_t product;
    unsigned expo[3];
    unsigned short gain[3];
    float pixel;
  } cases[] = {{0xB124, {180, 800000000, 85000}, {100, 1000, 100}, 3.75f},
               {0xB122, {180, 800000000, 85000}, {100, 600, 100}, 3.75f},
               {0x117A, {244, 1000000000, 10000}, {100, 5000, 100}, 3.75f},
               {0x124D, {100, 3600000000u, 10000}, {100, 25000, 100}, 9.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    Open_Camera cam = open_camera(c.product, false);
    // Zeroed, so an output that the call leaves unwritten does not match the table, where no value
    // is zero.
    unsigned expo[3] = {};
    unsigned short gain[3] = {};
    EXPECT_EQ(Zelcam_get_ExpTimeRange(cam.h, &expo[0], &expo[1], &expo[2]), S_OK);
    // The second family of export names reaches the same operation. All three outputs are null
    // here, and the call must skip them and still succeed.
    EXPECT_EQ(Periluxprocam_get_ExpTimeRange(cam.h, nullptr, nullptr, nullptr), S_OK);
    // The arrays are copied into vectors because comparing the arrays themselves would compare
    // addresses.
    EXPECT_EQ(std::vector<unsigned>(expo, expo + 3), std::vector<unsigned>(c.expo, c.expo + 3));
    EXPECT_EQ(Zelcam_get_ExpoAGainRange(cam.h, &gain[0], &gain[1], &gain[2]), S_OK);
    EXPECT_EQ(std::vector<unsigned short>(gain, gain + 3),
              std::vector<unsigned short>(c.gain, c.gain + 3));
    float x = 0, y = 0;
    EXPECT_EQ(Zelcam_get_PixelSize(cam.h, 0, &x, &y), S_OK);
    EXPECT_FLOAT_EQ(x, c.pixel);
    EXPECT_FLOAT_EQ(y, c.pixel);
    // The record's preview field is the number of resolutions, so valid indexes run from 0 to
    // preview - 1. The check with index preview further down is the first one out of range and
    // must be refused.
    const ModelInfo* m = cam.handle->model_record();
    if (m->preview > 1) {
      // Only for models with a second resolution. A pixel of 3.75 becomes 7.5 and one of 9 becomes
      // 18.
      EXPECT_EQ(Zelcam_get_PixelSize(cam.h, 1, &x, &y), S_OK);
      EXPECT_FLOAT_EQ(x, 2 * c.pixel);  // the binned resolution's pixels are twice as wide
    }
    EXPECT_EQ(Zelcam_get_PixelSize(cam.h, m->preview, &x, &y), E_INVALIDARG);
    // The buffer is larger than what is written and filled with 0xAA, so the end of the write can
    // be seen. Byte 71 must be cleared and byte 72 kept, which makes 72 bytes for get_InfoEx. The
    // same method shows 12 bytes for get_StateEx, so a caller must provide at least these sizes.
    uint8_t info[80];
    std::memset(info, 0xAA, sizeof info);
    EXPECT_EQ(cam.handle->get_InfoEx(info), S_OK);
    EXPECT_EQ(info[71], 0);
    EXPECT_EQ(info[72], 0xAA);
    std::memset(info, 0xAA, sizeof info);
    cam.handle->get_StateEx(info);
    EXPECT_EQ(info[11], 0);
    EXPECT_EQ(info[12], 0xAA);
    cam.handle->ModelHook218(0, true);  // nothing, on every model
    zel::Grab_Result result;
    // Set to 5 beforehand so that the -1 below must come from the hook. The hook also returns the
    // pointer it was given, so the result stays the caller's.
    result.result = 5;
    EXPECT_EQ(cam.handle->ModelHook219(&result, nullptr, nullptr, 24, nullptr, 0, 0, 0, 0, 0),
              &result);
    EXPECT_EQ(result.result, -1);
    close_camera(cam);
  }
}

namespace {

// A sensor class whose parts note the moment they end, and what they still find alive.
std::vector<std::string> ended;
// Set only while the destruction test runs, and it owns nothing. While it is null the transport
// part notes its end without the words about the handle, which is the form the factory test
// expects.
const zel::BaseImpl* handle_part = nullptr;

// The real transport class with its constructors, extended by a destructor that leaves a note and
// by a flag that the control part reads when it ends.
struct Probe_Transport : zel::CSonyCmos {
  using CSonyCmos::CSonyCmos;
  // Looks at the first frame buffer of the handle, which the handle's own destruction would
  // release. Finding it still there shows that the handle part ends after the transport.
  ~Probe_Transport() override {
    alive = false;
    ended.push_back(std::string("transport") +
                    (handle_part && handle_part->frame_buffers[0] ? ", handle alive" : ""));
  }
  bool alive = true;
};
// The control part is not derived from the transport, so its destructor reaches the transport's
// flag through this pointer. It is null outside the destruction test.
const Probe_Transport* transport_part = nullptr;

// Declared ahead because the control layer takes the sensor class as a template argument, while
// the sensor class in turn derives from the control part.
struct Probe_Sensor;
struct Probe_Control : zel::PLHlper<Probe_Sensor> {
  using PLHlper::PLHlper;
  // Only declared here. Its body follows after Probe_Sensor, where the sensor class named in the
  // template argument is complete.
  ~Probe_Control() override;
};

// The order of the bases matters: the language builds them from left to right and destroys them
// from right to left. With the transport first it stands before the control layer is built and
// still stands while that layer ends. Swapping the two would break both tests below.
struct Probe_Sensor : Probe_Transport, Probe_Control {
  // The static members the camera templates read from a sensor class. The class number has to
  // agree with the 19 used for the model values and for the resolutions in the test below.
  static constexpr int kClass = 19;
  static constexpr bool kCmos = false;
  static const zel::Model_Values& values() { return zel::model_values(19); }
  // Set: the construction fails once both parts stand.
  static inline bool fail = false;
  // BuildCamera passes the identifier, the two switches and the model, while size and endpoint
  // come from the sensor's side, so the parameter order has to be kept.
  Probe_Sensor(const char* id, bool tt, bool ae, const ModelInfo* model, uint32_t size,
               uint8_t endpoint)
      : Probe_Transport(size, endpoint, model, id),
        Probe_Control(nullptr, 1, 1920, 1080, 1920, 1080, tt, ae, model->flag, 1, 2, 0, 4096) {
    // Thrown in the constructor's body, when both bases are complete. The language then destroys
    // the control part and after it the transport, without running a destructor of Probe_Sensor.
    if (fail) throw std::bad_alloc();
  }
  zel::CUsb& transport() { return *this; }
  // The writes that the control layer asks for report success without doing anything, so the
  // probes need no device.
  HRESULT WriteBlackLevel(uint16_t) override { return S_OK; }
  HRESULT SetExpoTime(uint32_t) override { return S_OK; }
  HRESULT SetExpoAGain(uint16_t) override { return S_OK; }
  void reset_sensor() {}
  HRESULT setup_resolution(unsigned) { return S_OK; }
};

// The note is taken before the base class's destructor runs, so it marks the start of the control
// layer's end. The pointer is tested before the flag because the factory test leaves it null.
Probe_Control::~Probe_Control() {
  // The transport part still stands while the control layer ends.
  ended.push_back(std::string("control") +
                  (transport_part && transport_part->alive ? ", transport alive" : ""));
}

}  // namespace

// Builds the object on the stack and lets the inner block end it. Both notes must then carry their
// addition: the control layer still found the transport, and the transport still found the handle.
TEST(Zelcam_Handle, a_camera_object_ends_control_layer_first_then_transport_then_handle) {
  // The list is shared by the two tests that use the probes, so each one empties it first.
  ended.clear();
  // Declared outside the block because the camera gets its address, so the record is still there
  // while the camera's parts end.
  const ModelInfo model = model_with(0x117A, 0);
  {
    zel::Camera_Object<Probe_Sensor> camera("zt-1-5-1351-4474", true, false, &model, 262144, 1,
                                            zel::sensor_resolutions(19, nullptr));
    // Set once the object is built and before the block ends, since the probes read both pointers
    // in their destructors.
    handle_part = &camera;
    transport_part = &camera;
    EXPECT_NE(camera.control()->pipe8, nullptr);  // the factory's pipeline
  }
  // The object they pointed to is gone. Left set, they would be followed by the destructors in the
  // next test.
  handle_part = nullptr;
  transport_part = nullptr;
  EXPECT_EQ(ended,
            (std::vector<std::string>{"control, transport alive", "transport, handle alive"}));
}

// Makes the sensor part throw inside the factory. The factory must turn the exception into a null
// result and leave none of the parts built so far behind.
TEST(Zelcam_Handle, a_factory_whose_part_fails_unwinds_the_parts_built_before_it) {
  ended.clear();
  const ModelInfo model = model_with(0x117A, 0);
  // The switch is static, so it reaches an object that the factory creates itself. It is set back
  // right after the call, as later constructions of the probe would fail too.
  Probe_Sensor::fail = true;
  EXPECT_EQ(zel::BuildCamera<Probe_Sensor>("zt-1-5-1351-4474", true, false, &model), nullptr);
  Probe_Sensor::fail = false;
  // Last built first; the handle part and the memory go too (the sanitizer sees a leak).
  EXPECT_EQ(ended, (std::vector<std::string>{"control", "transport"}));
}

// Runs the whole way with an opened device: open, close through the export, then look at what the
// simulated bus and camera have seen.
TEST_F(Zelcam_Handle_Object, close_ends_the_handle_and_frees_the_device) {
  Open_Camera cam = open_camera(0x117A, true);
  ASSERT_TRUE(cam.usb->opened());
  EXPECT_NE(cam.usb->device_handle(), nullptr);
  // Forgets what opening the camera sent, so the request looked for at the end can only have been
  // sent from here on, that is while closing.
  cam.sim->clear_requests();
  close_camera(cam);  // through Zelcam_Close; the sanitizer sees anything left behind
  // The device handle is given back with the camera, so the simulated bus must count none open.
  EXPECT_EQ(bus.handles_open(), 0);
  // An ASSERT, because back() on an empty list is undefined.
  ASSERT_FALSE(cameras.empty());
  // The transport said goodbye to the camera on its way out.
  EXPECT_FALSE(cameras.back()->requests_with(0x17).empty());
}
