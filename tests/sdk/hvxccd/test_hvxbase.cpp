// The camera object HVXBASE: its defaults, the operations a model does not override, the
// shared behaviour (register initialisation, bins, exposure start and stop, the
// remaining-exposure counter, firmware version, read modes, member dump, memory length),
// the tone tables and the cooler regulation cycle.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "Hvx_Frame_Reference.h"
#include "Hvx_Test_Support.h"
#include "sdk/hvxccd/src/HVX5IIIBASE.h"
#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"

namespace {

using Sim::SimHvxCamera;

// A model that offers the controls a test names and records the setters the base calls.
class Recording_Camera : public HVXBASE {
 public:
  // Holds the controls that IsChipHasFunction reports as present. It starts empty, so a test has
  // to name what it wants offered.
  std::set<uint32_t> offered;
  // One text per setter call, in call order, such as "SetChipGain(33)". Tests clear it between two
  // runs on the same camera.
  std::vector<std::string> calls;
  std::string failing;  // the setter that answers 7

  // The answer is a status and not a truth value: 0 means the control is there, 0xFFFFFFFF that it
  // is not.
  uint32_t IsChipHasFunction(CONTROL_ID id) override { return offered.count(id) ? 0 : 0xFFFFFFFF; }
  uint32_t SetChipSpeed(hvxccd_handle*, uint32_t v) override { return record("SetChipSpeed", v); }
  uint32_t SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t w, uint32_t h) override {
    return record("SetChipResolution", x, y, w, h);
  }
  uint32_t SetChipUSBTraffic(hvxccd_handle*, uint32_t v) override { return record("SetChipUSBTraffic", v); }
  uint32_t SetChipGain(hvxccd_handle*, double v) override { return record("SetChipGain", v); }
  uint32_t SetChipOffset(hvxccd_handle*, double v) override { return record("SetChipOffset", v); }
  uint32_t SetChipBitsMode(hvxccd_handle*, uint32_t v) override { return record("SetChipBitsMode", v); }
  uint32_t SetChipExposeTime(hvxccd_handle*, double v) override { return record("SetChipExposeTime", v); }

 private:
  // Builds the text of one call and adds it to calls. It needs at least one argument, because the
  // comma after the last one is overwritten with the closing bracket.
  template <typename... A>
  uint32_t record(const std::string& name, A... args) {
    // Arguments go through long long, so a double is cut to its whole part: an exposure of 55000.0
    // is recorded as 55000. The expected lists in the tests rely on this form.
    std::string text = name + "(";
    ((text += std::to_string(static_cast<long long>(args)) + ","), ...);
    text.back() = ')';
    // Recorded before the result is chosen, so a setter that is told to fail still appears in
    // calls.
    calls.push_back(text);
    return name == failing ? 7 : 0;
  }
};

using Hvx_Base = Hvx_Slot_Test<HVXBASE>;
using Hvx_Base_Model = Hvx_Slot_Test<Recording_Camera>;

// A slot fixture on the same base class but with its own pair of constructor arguments; the test
// that uses it expects GetFWVersion to succeed without a request for such a camera.
class Hvx_Base_No_Version_Request : public Hvx_Slot_Test<HVXBASE> {
 protected:
  Hvx_Base_No_Version_Request() : Hvx_Slot_Test(0x0001, 0x16C0) {}
};

// A fixture without the camera, the handle and the slot object of the other fixtures. Its tests
// build their own HVXBASE and pass a null handle where a method wants one, so they suit code that
// does no transfer.
class Hvx_Base_Alone : public ::testing::Test {
 protected:
  // The library state is reset before and after each test, so a test neither inherits global state
  // from the one before nor leaves its own to the next.
  Hvx_Base_Alone() {
    hvxccd_internalReset();
    gl_msgEnable = 0;
  }
  ~Hvx_Base_Alone() override { hvxccd_internalReset(); }
  // As a member it is built before the constructor body and destroyed after the destructor body,
  // so both resets run while it exists.
  Log_Lines log;
};

// The expected values are a contract with the models: a model that does not set a member starts
// with what is listed here, so a change of a default in the base shows up in this test first.
TEST_F(Hvx_Base_Alone, TheConstructorSetsTheTransportAndCameraDefaults) {
  const HVXBASE c;
  EXPECT_EQ(log.lines(), std::vector<std::string>{"HVXCCD|HVXBASE|HVXBASE()"});
  EXPECT_EQ(c.usbep, 0x82);
  EXPECT_EQ(c.intinlen, 4u);
  EXPECT_EQ(c.intoutep, 0x01);
  EXPECT_EQ(c.intinep, 0x81u);
  EXPECT_EQ(c.usbtype, 1);
  EXPECT_EQ(c.singleframetimeout, 0u);
  EXPECT_EQ(c.trigermodeon, 0);
  // Members that should be 0 are added up in one check here and further down; when such a check
  // fails, look at the terms one by one.
  EXPECT_EQ(c.ccdreg.gain + c.ccdreg.LineSize + c.ccdreg.exposure + c.ccdreg.reg47, 0u);
  EXPECT_EQ(c.IsColor, 1);
  EXPECT_EQ(c.hasPressureSensor_base + c.sensorWorkingStatus + c.streammode, 0);
  EXPECT_EQ(c.flag_timer, 1);
  EXPECT_EQ(c.flag_timer_2, 1);
  EXPECT_EQ(c.camx + c.camy, 0u);
  EXPECT_EQ(c.camxbin, 1u);
  EXPECT_EQ(c.camybin, 1u);
  EXPECT_EQ(c.cambits, 16u);
  EXPECT_EQ(c.camchannels, 1u);
  EXPECT_EQ(c.usbtraffic, 30u);
  EXPECT_EQ(c.usbspeed, 0u);
  EXPECT_EQ(c.camtime, 0);
  EXPECT_EQ(c.camgain, 0);
  EXPECT_EQ(c.camoffset, 130);
  EXPECT_EQ(c.camred2green + c.camblue2green + c.camgreen, 0);
  EXPECT_EQ(c.rawarray, nullptr);
  EXPECT_EQ(c.roiarray, nullptr);
  EXPECT_EQ(c.rawarray_mem_len, 0u);
  EXPECT_EQ(c.roixstart + c.roiystart + c.roixsize + c.roiysize, 0u);
  EXPECT_EQ(c.overScanStartX + c.onlySizeY + c.focusSizeX, 0u);
  EXPECT_EQ(c.ccdchipw + c.ccdchiph + c.ccdpixelw + c.ccdpixelh, 0);
  EXPECT_EQ(c.ccdimagew + c.ccdimageh, 0u);
  // SetChipCoolPWM of the base puts this same -100 back, as the table of operations below checks.
  EXPECT_EQ(c.targetTEMP, -100);
  EXPECT_EQ(c.currentTEMP + c.currentPWM + c.nowVoltage, 0);
  EXPECT_EQ(c.flagtempauto, 0);
  EXPECT_EQ(c.NowErr0r + c.PrevErr0r + c.LastErr0r + c.Proportion + c.Integral + c.Derivative, 0);
  EXPECT_EQ(c.flagquit.load(), 0) << "the base leaves it to the models";
  EXPECT_EQ(c.readprogress, 0);
  EXPECT_EQ(c.isReadoutData.load() + c.tempcontrolbusy.load() + c.ignoreoverscan, 0);
  EXPECT_EQ(c.frameflag, 0u);
  EXPECT_EQ(c.debayeronoff, 0);
  EXPECT_EQ(c.debayerformat, 0u);
  EXPECT_EQ(c.chipoutputbits, 8u);
  EXPECT_EQ(c.initdone + c.connected + c.resolutionmode, 0u);
  EXPECT_EQ(c.isbadframe + c.badframenum + c.isexposureupdate + c.isusbtrafficupdate, 0);
  EXPECT_EQ(c.is_superspeed + c.isGPSOn, 0);
  EXPECT_EQ(c.cambrightness, 0);
  EXPECT_EQ(c.camcontrast, 0);
  EXPECT_EQ(c.camgamma, 1);
  EXPECT_EQ(c.camampv, 0);
  EXPECT_EQ(c.ddronoff, 0);
  EXPECT_EQ(c.lpmode, 0);
  EXPECT_EQ(c.camviewmode, 0);
  EXPECT_EQ(c.vcamonoff, 0);
  // This is the character '0' and not the number 0; the member dump prints it as 48.
  EXPECT_EQ(c.curfilterWheelOrder, '0');
  EXPECT_EQ(c.prefilterWheelOrder, '0');
  EXPECT_EQ(c.isFX3, 0);
  EXPECT_EQ(c.liverunning.load(), 0);
  EXPECT_EQ(c.lowlimit16, 0);
  EXPECT_EQ(c.highlimit16, 65535);
  EXPECT_EQ(c.darkgen_on, 0u);
  EXPECT_EQ(c.hvx5iiguideportonoff + c.resolutionflag5ii, 0);
  EXPECT_EQ(c.BeginEXPtime, 0);
  EXPECT_EQ(c.IsStartExposure, 0);
  // -1 differs from the 0 ms an exposure could be set to; SetRemainingExposeTime replaces it.
  EXPECT_EQ(c.EXPcamtime, -1);
  EXPECT_EQ(c.cfwordertime, -1);
  EXPECT_EQ(c.readmode, 0u);
  EXPECT_EQ(c.trigerMode, 13);
}

// The defaults every camera object starts from, on the base and the two CMOS family bases
// the models build on; each is destroyed without its buffers ever having been allocated.
TEST_F(Hvx_Base_Alone, FreshObjectsOfTheBaseAndTheCmosFamilies) {
  // A row holds a factory and not an object, because the constructor writes to the log and has to
  // run inside the loop, after the log has been cleared.
  struct Row {
    const char* name;
    std::function<std::unique_ptr<HVXBASE>()> make;
    uint8_t skip_frames;  // HVX5IIIBASE's frames dropped after a change; 0: not on that base
  };
  const Row rows[] = {
      {"HVXBASE", [] { return std::make_unique<HVXBASE>(); }, 0},
      {"HVX5IIIBASE", [] { return std::make_unique<HVX5IIIBASE>(); }, 1},
      {"VIR5AZIRADEZOZU", [] { return std::make_unique<VIR5AZIRADEZOZU>(); }, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log.clear();
    // The object is held, and later destroyed, through a pointer to the base, the same way for the
    // three types.
    std::unique_ptr<HVXBASE> c = row.make();
    // The line is at position 0 because C++ runs the base constructor before the bodies of the
    // derived ones, so whatever a family logs comes later.
    EXPECT_EQ(log.find("HVXCCD|HVXBASE|HVXBASE()"), 0) << "the base is built first";
    EXPECT_EQ(c->camoffset, 130);
    EXPECT_EQ(c->camgain, 0);
    EXPECT_EQ(c->camtime, 0);
    EXPECT_EQ(c->usbtraffic, 30u);
    EXPECT_EQ(c->camxbin, 1u);
    EXPECT_EQ(c->camybin, 1u);
    EXPECT_EQ(c->cambits, 16u);
    EXPECT_EQ(c->camchannels, 1u);
    EXPECT_EQ(c->targetTEMP, -100);
    EXPECT_EQ(c->chipoutputbits, 8u);
    EXPECT_EQ(c->curfilterWheelOrder, '0');
    EXPECT_EQ(c->prefilterWheelOrder, '0');
    EXPECT_EQ(c->trigerInterface, 0u);
    EXPECT_EQ(c->trigerMode, 13);
    EXPECT_EQ(c->trigerFilterOnOff, 1);
    EXPECT_EQ(c->trigerFilterTime, 100u);
    EXPECT_EQ(c->EXPcamtime, -1);
    EXPECT_EQ(c->rowNoiseMode, 0);
    EXPECT_EQ(c->forceBinUpdate, 0);
    EXPECT_EQ(c->isReadingOut.load(), 0);
    EXPECT_EQ(c->singleframestate.load(), 0);
    EXPECT_EQ(c->singleframetimeout, 0u);
    EXPECT_EQ(c->trigermodeon, 0);
    EXPECT_EQ(c->flagtempauto, 0);
    EXPECT_EQ(c->usbep, 0x82);
    EXPECT_EQ(c->usbtype, 1);
    EXPECT_EQ(c->rawarray, nullptr);
    EXPECT_EQ(c->roiarray, nullptr);
    // The cast gives null for a plain HVXBASE, which skips the block; that is why the skip_frames
    // of its row is not compared with anything.
    if (auto* family = dynamic_cast<HVX5IIIBASE*>(c.get())) {
      EXPECT_EQ(family->updateskipframes, row.skip_frames);
      // The family's realignment only says so.
      log.clear();
      // 2 x 2 samples of 16 bits make 8 bytes. They are all different, so a moved or swapped byte
      // would be seen.
      uint8_t frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      family->PixelReAlignment(nullptr, frame, 2, 2, 16, 0);
      EXPECT_EQ(log.lines(), std::vector<std::string>{"HVXCCD|HVX5IIIBASE.H|PixelReAlignment"});
      EXPECT_EQ(std::vector<uint8_t>(frame, frame + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    }
    // Destroyed here and not at the end of the test, so a failure in the destructor is reported
    // under the row's name.
    c.reset();  // no buffers to free
  }
}

// One operation with what it should answer and log. Void operations return a fixed 0 from their
// lambda. Where an operation also changes something, the lambda checks that itself and returns 1
// if it went wrong, a value that neither kind of row expects.
struct Stub_Case {
  const char* name;
  std::function<uint32_t(HVXBASE&)> call;
  uint32_t result;
  std::vector<std::string> lines;  // empty: the operation logs nothing
};

// Gives the single log line shared by most rows. The name is passed on its own because it is the
// text in the log that counts, which a few rows spell differently from the method.
std::vector<std::string> ni(const std::string& name) {
  return {"HVXCCD|HVXBASE|" + name + "|Not implemented"};
}

TEST_F(Hvx_Base_Alone, OperationsAModelDoesNotOverrideSayNotImplemented) {
  constexpr uint32_t F = 0xFFFFFFFF;
  char text[32] = "x";
  uint8_t bytes[16] = {};
  // 9 serves as a mark: an operation that should clear its output must turn it into 0, and one
  // that should leave it alone must keep the 9.
  double d = 9;
  uint32_t u = 9;
  hvxccd_handle* h = nullptr;
  // To override an operation in a model, check its row for what callers get without it: most
  // answer 0xFFFFFFFF, some answer 0, and a few touch state too. GetHumidity and GetPressure set
  // their output to 0.0, GetFPGAVersion zeroes four bytes, and SetChipCoolPWM puts the target back
  // to -100. GetLiveFrame leaves flagquit at 0 while GetSingleFrame sets it to 1.
  const std::vector<Stub_Case> cases = {
      {"InitCmos", [&](HVXBASE& c) { c.InitCmos(h); return 0u; }, 0, ni("InitCmos")},
      {"SetChipOffset", [&](HVXBASE& c) { return c.SetChipOffset(h, 1); }, F, ni("SetChipOffset")},
      {"SetChipExposeTime", [&](HVXBASE& c) { return c.SetChipExposeTime(h, 1); }, F, ni("SetChipExposeTime")},
      {"SetChipGain", [&](HVXBASE& c) { return c.SetChipGain(h, 1); }, F, ni("SetChipGain")},
      {"SetChipWBRed", [&](HVXBASE& c) { return c.SetChipWBRed(h, 1); }, F, ni("SetChipWBRed")},
      {"SetChipWBGreen", [&](HVXBASE& c) { return c.SetChipWBGreen(h, 1); }, F, ni("SetChipWBGreen")},
      {"SetChipWBBlue", [&](HVXBASE& c) { return c.SetChipWBBlue(h, 1); }, F, ni("SetChipWBBlue")},
      {"GetControlMinMaxStepValue", [&](HVXBASE& c) { return c.GetControlMinMaxStepValue(CONTROL_GAIN, &d, &d, &d); }, F, ni("GetControlMinMaxStepValue")},
      {"CorrectWH", [&](HVXBASE& c) { return c.CorrectWH(&u, &u); }, F, ni("CorrectWH")},
      {"SetChipResolution", [&](HVXBASE& c) { return c.SetChipResolution(h, 0, 0, 1, 1); }, F, ni("SetChipResolution")},
      {"PcieRecv", [&](HVXBASE& c) { return c.PcieRecv(h, bytes, 1, &u); }, F, ni("PcieRecv")},
      {"PcieSend", [&](HVXBASE& c) { return c.PcieSend(h); }, F, ni("PcieSend")},
      {"SetChipUSBTraffic", [&](HVXBASE& c) { return c.SetChipUSBTraffic(h, 1); }, F, ni("SetChipUSBTraffic")},
      {"SetVacuumPump", [&](HVXBASE& c) { return c.SetVacuumPump(h, 1); }, F, ni("SetVacuumPump")},
      {"SetChamberCyclePump", [&](HVXBASE& c) { return c.SetChamberCyclePump(h, 1); }, F, ni("SetChamberCyclePump")},
      {"DeChipRowNoise", [&](HVXBASE& c) { return c.DeChipRowNoise(h, 1); }, F, ni("DeChipRowNoise")},
      {"IsSupportHighSpeed", [&](HVXBASE& c) { return c.IsSupportHighSpeed(); }, 0, ni("IsSupportHighSpeed")},
      {"IsChipHasFunction", [&](HVXBASE& c) { return c.IsChipHasFunction(CONTROL_GAIN); }, F, ni("IsChipHasFunction")},
      {"SetChipCoolPWM", [&](HVXBASE& c) { c.targetTEMP = 5; const uint32_t r = c.SetChipCoolPWM(h, 1); return c.targetTEMP == -100 ? r : 1u; }, F, ni("SetChipCoolPWM")},
      {"AutoTempControl", [&](HVXBASE& c) { return c.AutoTempControl(h, 1); }, F, ni("AutoTempControl")},
      {"SetChipSpeed", [&](HVXBASE& c) { return c.SetChipSpeed(h, 1); }, F, ni("SetChipSpeed")},
      {"SetChipBitsMode", [&](HVXBASE& c) { return c.SetChipBitsMode(h, 8); }, F, ni("SetChipBitsMode")},
      {"SetChipChannels", [&](HVXBASE& c) { return c.SetChipChannels(h, 3); }, 0, ni("SetChipChannels")},
      {"ConvertDataBIN11", [&](HVXBASE& c) { c.ConvertDataBIN11(bytes, 1, 1, 0); return 0u; }, 0, ni("ConvertDataBIN11")},
      {"ConvertDataBIN22", [&](HVXBASE& c) { c.ConvertDataBIN22(bytes, 1, 1, 0); return 0u; }, 0, ni("ConvertDataBIN22")},
      {"ConvertDataBIN33", [&](HVXBASE& c) { c.ConvertDataBIN33(bytes, 1, 1, 0); return 0u; }, 0, ni("ConvertDataBIN33")},
      {"ConvertDataBIN44", [&](HVXBASE& c) { c.ConvertDataBIN44(bytes, 1, 1, 0); return 0u; }, 0, ni("ConvertDataBIN44")},
      {"Send2GuiderPort", [&](HVXBASE& c) { return c.Send2GuiderPort(h, 1, 10); }, F, ni("Send2GuiderPort")},
      {"SetFocusSetting", [&](HVXBASE& c) { return c.SetFocusSetting(h, 1, 1); }, F, ni("SetFocusSetting")},
      {"SetZorovUroSerialParam", [&](HVXBASE& c) { return c.SetZorovUroSerialParam(h, 1); }, F, ni("SetZorovUroSerialParam")},
      {"ZorovUroSerialTX", [&](HVXBASE& c) { return c.ZorovUroSerialTX(h, text, 1); }, F, ni("ZorovUroSerialTX")},
      {"ZorovUroSerialRX", [&](HVXBASE& c) { return c.ZorovUroSerialRX(h, text); }, F, ni("ZorovUroSerialRX")},
      {"Send2OledFast", [&](HVXBASE& c) { return c.Send2OledFast(h, bytes); }, F, ni("Send2OledFast")},
      {"ZorovUroOledOnOff", [&](HVXBASE& c) { return c.ZorovUroOledOnOff(h, 1); }, F, ni("ZorovUroOledOnOff")},
      {"SetZorovUroOledBrightness", [&](HVXBASE& c) { return c.SetZorovUroOledBrightness(h, 1); }, F, ni("SetZorovUroOledBrightness")},
      {"SendFourLine2ZorovUroOled", [&](HVXBASE& c) { return c.SendFourLine2ZorovUroOled(h, text, text, text, text); }, F, ni("SendFourLine2ZorovUroOled")},
      {"SendTwoLine2ZorovUroOled", [&](HVXBASE& c) { return c.SendTwoLine2ZorovUroOled(h, text, text); }, F, ni("SendTwoLine2ZorovUroOled")},
      {"SendOneLine2ZorovUroOled", [&](HVXBASE& c) { return c.SendOneLine2ZorovUroOled(h, text); }, F, ni("SendOneLine2ZorovUroOled")},
      {"GetCameraStatus", [&](HVXBASE& c) { return c.GetCameraStatus(h, bytes); }, F, ni("GetCameraStatus")},
      {"SendOrder2CFW", [&](HVXBASE& c) { return c.SendOrder2CFW(h, text, 1); }, F, ni("SendOrder2CFW")},
      {"GetCFWStatus", [&](HVXBASE& c) { return c.GetCFWStatus(h, text); }, F, ni("GetCFWStatus")},
      {"GetCFWSlotsNum", [&](HVXBASE& c) { return c.GetCFWSlotsNum(h); }, 0, {}},
      {"IsCFWPlugged", [&](HVXBASE& c) { return c.IsCFWPlugged(h); }, F, ni("IsCFWPlugged")},
      {"ControlShutter", [&](HVXBASE& c) { return c.ControlShutter(h, 1); }, F, ni("ControlShutter")},
      {"GetShutterStatus", [&](HVXBASE& c) { return c.GetShutterStatus(h); }, F, ni("GetShutterStatus")},
      {"InitPressureSensor", [&](HVXBASE& c) { c.hasPressureSensor_base = 1; c.InitPressureSensor(h); return uint32_t{c.hasPressureSensor_base}; }, 0, ni("InitPressureSensor")},
      {"InitHumiditySensor", [&](HVXBASE& c) { c.hasHumiditySensor_base = 1; c.InitHumiditySensor(h); return uint32_t{c.hasHumiditySensor_base}; }, 0, ni("InitHumiditySensor")},
      {"GetHumidity", [&](HVXBASE& c) { d = 9; const uint32_t r = c.GetHumidity(h, &d); return d == 0.0 ? r : 1u; }, F, ni("GetHumidity")},
      {"GetPressure", [&](HVXBASE& c) { d = 9; const uint32_t r = c.GetPressure(h, &d); return d == 0.0 ? r : 1u; }, F, ni("GetChipHumidity")},
      {"GetTrigerModeNumber", [&](HVXBASE& c) { return c.GetTrigerModeNumber(h, &u); }, F, ni("GetTrigerModeNumber")},
      {"GetTrigerModeName", [&](HVXBASE& c) { return c.GetTrigerModeName(h, 0, text); }, F, ni("GetTrigerModeName")},
      {"SetTrigerInterface", [&](HVXBASE& c) { return c.SetTrigerInterface(h, 1); }, F, ni("SetTrigerInterface")},
      {"SetTrigerMode", [&](HVXBASE& c) { return c.SetTrigerMode(h, 1); }, F, ni("SetTrigerMode")},
      {"SetTrigerFunction", [&](HVXBASE& c) { return c.SetTrigerFunction(h, 1); }, F, ni("SetTrigerFunction")},
      {"EnableTrigerOut", [&](HVXBASE& c) { return c.EnableTrigerOut(h); }, F, ni("EnableTrigerOut")},
      {"SendSoftTriger2Cam", [&](HVXBASE& c) { return c.SendSoftTriger2Cam(h); }, F, ni("SendSoftTriger2Cam")},
      {"SetTrigerFilterOnOff", [&](HVXBASE& c) { return c.SetTrigerFilterOnOff(h, 1); }, F, ni("SetTrigerFilterOnOff")},
      {"SetTrigerFilterExposure", [&](HVXBASE& c) { return c.SetTrigerFilterExposure(h, 1); }, F, ni("SetTrigerFilterExposure")},
      {"I2C_Write", [&](HVXBASE& c) { return c.I2C_Write(h, 1, 2, 3, bytes, 1); }, F, ni("I2C_Write")},
      {"I2C_Read", [&](HVXBASE& c) { return c.I2C_Read(h, 1, 2, 3, bytes, 1); }, F, ni("I2C_Read")},
      {"SetFineTone", [&](HVXBASE& c) { return c.SetFineTone(h, 1, 2, 3, 4); }, F, ni("SetFineTone")},
      {"IsBlankFrame", [&](HVXBASE& c) { return c.IsBlankFrame(1, 1, 0, 0, bytes); }, 0, {}},
      {"GetExtraStatus", [&](HVXBASE& c) { return c.GetExtraStatus(); }, 0, {}},
      {"UpdateParameters", [&](HVXBASE& c) { c.UpdateParameters(nullptr); return 0u; }, 0, {}},
      {"GetFPGAVersion", [&](HVXBASE& c) { std::fill(bytes, bytes + 4, 7); const uint32_t r = c.GetFPGAVersion(h, 1, bytes); return bytes[0] + bytes[1] + bytes[2] + bytes[3] == 0 ? r : 1u; }, F, {}},
      {"SetGuideModeOnOff", [&](HVXBASE& c) { return c.SetGuideModeOnOff(h, 1); }, F, ni("SetGuideModeOnOff")},
      {"GetExtraControlValue", [&](HVXBASE& c) { return c.GetExtraControlValue(); }, 0, {}},
      {"GetSensorWorkingStatus", [&](HVXBASE& c) { c.GetSensorWorkingStatus(h); return 0u; }, 0, ni("GetSensorWorkingStatus")},
      {"SensorPhaseReTrain", [&](HVXBASE& c) { c.SensorPhaseReTrain(h); return 0u; }, 0, ni("SensorPhaseReTrain")},
      {"GetLiveFrame", [&](HVXBASE& c) { u = 9; const uint32_t r = c.GetLiveFrame(h, &u, &u, &u, &u, bytes); return u == 9 && c.flagquit == 0 ? r : 1u; }, F, {}},
      // No frame will come: the stop request ends the API's wait for one.
      {"GetSingleFrame", [&](HVXBASE& c) { u = 9; const uint32_t r = c.GetSingleFrame(h, &u, &u, &u, &u, bytes); return u == 9 && c.flagquit == 1 ? r : 1u; }, F, {}},
      {"writeFPGA1", [&](HVXBASE& c) { return c.writeFPGA1(h, 1); }, F, ni("writeFPGA1")},
      {"BurstModeEnd", [&](HVXBASE& c) { return c.BurstModeEnd(h, 1); }, F, ni("BurstModeEnd")},
      {"EnableBurstCountFun", [&](HVXBASE& c) { return c.EnableBurstCountFun(h, 1); }, F, ni("EnableBurstCountFun")},
      {"EnableBurstMode", [&](HVXBASE& c) { return c.EnableBurstMode(h, 1); }, F, ni("EnableBurstMode")},
      {"ResetFrameCounter", [&](HVXBASE& c) { return c.ResetFrameCounter(h); }, F, ni("ResetFrameCounter")},
      {"SetBurstIDLE", [&](HVXBASE& c) { return c.SetBurstIDLE(h); }, F, ni("EnableBurstMode")},
      {"ReleaseBurstIDLE", [&](HVXBASE& c) { return c.ReleaseBurstIDLE(h); }, F, ni("EnableBurstMode")},
      {"SetBurstModePatchNumber", [&](HVXBASE& c) { return c.SetBurstModePatchNumber(h, 1); }, F, ni("SetBurstModePatchNumber")},
      {"SetEnableLiveModeAntiRBI", [&](HVXBASE& c) { return c.SetEnableLiveModeAntiRBI(h, 1); }, F, ni("SetEnableLiveModeAntiRBI")},
      {"SetWriteFPGA", [&](HVXBASE& c) { return c.SetWriteFPGA(h, 1, 2, 3); }, F, ni("SetWriteFPGA")},
      {"SetWriteCMOS", [&](HVXBASE& c) { return c.SetWriteCMOS(h, 1, 2, 3); }, F, ni("SetWriteCMOS")},
      {"SetHVXCCDTwoChannelCombineParameter", [&](HVXBASE& c) { return c.SetHVXCCDTwoChannelCombineParameter(h, 1, 2, 3, 4, 5); }, F, ni("SetHVXCCDTwoChannelCombineParameter")},
      {"SetHVXCCDAdvancedCommand", [&](HVXBASE& c) { return c.SetHVXCCDAdvancedCommand(h, 1, &u, &u, &u); }, F, ni("SetHVXCCDAdvancedCommand")},
      {"EnableImageOSD", [&](HVXBASE& c) { return c.EnableImageOSD(h, 1); }, F, ni("EnableImageOSD")},
      {"GetPreciseExposureInfo", [&](HVXBASE& c) { return c.GetPreciseExposureInfo(h, &u, &u, &u, &u, &u, &u, bytes); }, F, ni("GetPreciseExposureInfo")},
      {"GetRollingShutterEndOffset", [&](HVXBASE& c) { return c.GetRollingShutterEndOffset(h, 1, &d); }, F, ni("uint32_tGetRollingShutterEndOffset")},
  };
  for (const auto& c : cases) {
    // A new object per row, since several rows change members such as flagquit or targetTEMP. The
    // log is cleared after the construction, because the constructor writes a line of its own.
    HVXBASE camera;
    log.clear();
    EXPECT_EQ(c.call(camera), c.result) << c.name;
    // The whole log is compared, so a row without lines proves that the operation stays silent.
    EXPECT_EQ(log.lines(), c.lines) << c.name;
  }
}

// The members are set directly and not through setters, so this covers the getters alone. The
// first eight log when they are called, and the log is compared as a whole before the remaining
// ones run.
TEST_F(Hvx_Base_Alone, GettersAnswerTheMembersAndLogWhatTheyGive) {
  HVXBASE c;
  c.camtime = 1500;
  c.camgain = 30;
  c.camoffset = 12;
  c.usbspeed = 2;
  c.usbtraffic = 40;
  c.cambits = 8;
  c.camred2green = 1;
  c.camblue2green = 2;
  c.camgreen = 3;
  c.currentTEMP = -10.5;
  c.currentPWM = 128;
  c.targetTEMP = -20;
  // Drops the line of the constructor; without this the comparison of the whole log below would
  // fail.
  log.clear();
  EXPECT_EQ(c.GetChipExposeTime(), 1500);
  EXPECT_EQ(c.GetChipGain(), 30);
  EXPECT_EQ(c.GetChipOffset(), 12);
  EXPECT_EQ(c.GetChipSpeed(), 2);
  EXPECT_EQ(c.GetChipUSBTraffic(), 40);
  EXPECT_EQ(c.GetChipBitsMode(), 8);
  // The two pump getters have no member behind them in the base: they answer 0 and log a line of a
  // different form.
  EXPECT_EQ(c.GetVacuumPump(), 0);
  EXPECT_EQ(c.GetSensorChamberCyclePump(), 0);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "HVXCCD|HVXBASE|GetChipExposeTime|GetChipExposeTime 1500.000000",
                             "HVXCCD|HVXBASE|GetChipGain|GetChipGain 30.000000",
                             "HVXCCD|HVXBASE|GetChipOffset|GetChipOffset 12.000000",
                             "HVXCCD|HVXBASE|GetChipSpeed|GetChipSpeed 2",
                             "HVXCCD|HVXBASE|GetChipUSBTraffic|GetChipUSBTraffic 40",
                             "HVXCCD|HVXBASE|GetChipBitsMode|GetChipBitsMode 8",
                             "HVXCCD|HVXBASE|GetVacuumPump  Not implement!",
                             "HVXCCD|HVXBASE|GetSensorChamberCyclePump  Not implement!"}));
  EXPECT_EQ(c.GetChipWBRed(), 1);
  EXPECT_EQ(c.GetChipWBBlue(), 2);
  EXPECT_EQ(c.GetChipWBGreen(), 3);
  // Answers currentTEMP as it stands, and a null handle is enough for that. A fresh value gets
  // there through ControlCamTemp.
  EXPECT_EQ(c.GetChipCoolTemp(nullptr), -10.5);
  EXPECT_EQ(c.GetChipCoolPWM(), 128);
  EXPECT_EQ(c.GetChipCoolTargetTemp(), -20);
  EXPECT_EQ(c.GetChipCoolDefault(), 1.0);
}

// The members are filled with different numbers, so a setter that received the wrong one would
// show in the recorded text.
TEST_F(Hvx_Base_Model, InitChipRegsProgramsTheOfferedSettingsInOrder) {
  cam->offered = {CONTROL_SPEED, CONTROL_USBTRAFFIC, CONTROL_GAIN, CONTROL_OFFSET, CONTROL_BITSMODE,
                  CONTROL_EXPOSETIME};
  // camx and camy have no control of their own to offer; SetChipResolution is called with them
  // whatever the model supports.
  cam->usbspeed = 1;
  cam->camx = 640;
  cam->camy = 480;
  cam->usbtraffic = 20;
  cam->camgain = 33;
  cam->camoffset = 44;
  cam->camtime = 55000;
  // Stream mode decides the depth: 1 gives 8 bits and 0 gives 16. InitChipRegs stores it in
  // cambits, replacing what was there.
  cam->streammode = 1;
  camera.clear_log();
  EXPECT_EQ(cam->InitChipRegs(handle), 0u);
  // The setters come in this order, with speed ahead of the resolution and the exposure last. The
  // depth passed to SetChipBitsMode is already the one chosen from the stream mode.
  EXPECT_EQ(cam->calls, (std::vector<std::string>{"SetChipSpeed(1)", "SetChipResolution(0,0,640,480)",
                                                  "SetChipUSBTraffic(20)", "SetChipGain(33)",
                                                  "SetChipOffset(44)", "SetChipBitsMode(8)",
                                                  "SetChipExposeTime(55000)"}));
  EXPECT_EQ(cam->cambits, 8u) << "live mode runs 8 bits";
  std::vector<uint8_t> setup_requests;
  // After the setters four vendor requests follow, 0xF5 to 0xF8, each with the one byte 0x40 and
  // with value and index 0. The setters of this class send nothing, so the log holds just these.
  for (const auto& r : camera.control_requests()) {
    setup_requests.push_back(r.setup.request);
    EXPECT_EQ(r.data, std::vector<uint8_t>{0x40});
    EXPECT_EQ(r.setup.value + r.setup.index, 0);
  }
  EXPECT_EQ(setup_requests, (std::vector<uint8_t>{0xF5, 0xF6, 0xF7, 0xF8}));
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|InitChipRegs|SetChipExposeTime time = 55000.000000"));

  // Only the resolution is programmed when nothing else is offered; single frames run 16 bits.
  cam->offered.clear();
  cam->calls.clear();
  cam->streammode = 0;
  EXPECT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(cam->calls, std::vector<std::string>{"SetChipResolution(0,0,640,480)"});
  // cambits went from 8 to 16 although SetChipBitsMode was not offered and not called: the member
  // is set in any case, and only the call depends on the model.
  EXPECT_EQ(cam->cambits, 16u);
}

TEST_F(Hvx_Base_Model, InitChipRegsStopsAtTheFirstFailingSetterButNotAtTheSetupBytes) {
  cam->offered = {CONTROL_SPEED, CONTROL_GAIN, CONTROL_OFFSET};
  cam->failing = "SetChipGain";
  camera.clear_log();
  // The 7 of the failing setter comes back unchanged. SetChipOffset is offered but does not appear
  // in the calls, and the four setup requests are not sent either.
  EXPECT_EQ(cam->InitChipRegs(handle), 7u);
  EXPECT_EQ(cam->calls, (std::vector<std::string>{"SetChipSpeed(0)", "SetChipResolution(0,0,0,0)", "SetChipGain(0)"}));
  EXPECT_TRUE(camera.control_requests().empty());

  cam->failing.clear();
  cam->calls.clear();
  // A failure in the second of the four setup requests is not passed on: the result stays 0,
  // unlike a failure in a setter.
  camera.faults = {{.request = 0xF6, .error = LIBUSB_ERROR_PIPE}};
  EXPECT_EQ(cam->InitChipRegs(handle), 0u);
}

TEST_F(Hvx_Base_Model, ReSetParams2camResendsTrafficSpeedGainOffsetAndExposure) {
  cam->offered = {CONTROL_SPEED, CONTROL_USBTRAFFIC, CONTROL_GAIN, CONTROL_OFFSET, CONTROL_EXPOSETIME};
  cam->camtime = 1000;
  EXPECT_EQ(cam->ReSetParams2cam(handle), 0u);
  // The order is not that of InitChipRegs: traffic goes before speed, and neither the resolution
  // nor the depth is sent again. 30 and 130 are the constructor's defaults, as the test sets just
  // the exposure.
  EXPECT_EQ(cam->calls, (std::vector<std::string>{"SetChipUSBTraffic(30)", "SetChipSpeed(0)", "SetChipGain(0)",
                                                  "SetChipOffset(130)", "SetChipExposeTime(1000)"}));
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|ReSetParams2cam|SetChipExposeTime cam = 1000.000000"));
  cam->offered.erase(CONTROL_EXPOSETIME);
  // Without the exposure control the last thing done is the question whether it exists, and its
  // 0xFFFFFFFF becomes the result, although the other four settings were sent.
  EXPECT_EQ(cam->ReSetParams2cam(handle), 0xFFFFFFFFu) << "the availability answer comes back";
}

TEST_F(Hvx_Base_Model, BinsFallBackToOneByOne) {
  // bins is the value both members should hold afterwards. Since they start at 4, a 4 means that
  // the call changed nothing, and a 1 with result 0 means that it fell back. 3 x 3 falls back even
  // where the model offers it, and so does the mixed 1 x 2. Without a 1 x 1 mode there is nothing
  // to fall back to, and the call fails.
  const struct {
    uint32_t xbin, ybin;
    std::set<uint32_t> offered;
    uint32_t result, bins;
    const char* line;
  } cases[] = {
      {1, 1, {CAM_BIN1X1MODE}, 0, 1, nullptr},
      {2, 2, {CAM_BIN1X1MODE, CAM_BIN2X2MODE}, 0, 2, nullptr},
      {2, 2, {CAM_BIN1X1MODE}, 0xFFFFFFFF, 4, "HVXCCD|HVXBASE|SetChipBinMode|IsChipHasFunction(CAM_BIN2X2MODE) ?"},
      {1, 1, {}, 0xFFFFFFFF, 4, "HVXCCD|HVXBASE|SetChipBinMode|IsChipHasFunction(CAM_BIN1X1MODE) ?"},
      {3, 3, {CAM_BIN1X1MODE, CAM_BIN3X3MODE}, 0, 1, nullptr},
      {1, 2, {CAM_BIN1X1MODE, CAM_BIN2X2MODE}, 0, 1, nullptr},
      {4, 4, {}, 0xFFFFFFFF, 4, "HVXCCD|HVXBASE|SetChipBinMode|the settings not support,using the defaut binmode 44"},
  };
  for (const auto& c : cases) {
    cam->offered = c.offered;
    // Set again for each row, because a successful row leaves its own bin in the members.
    cam->camxbin = cam->camybin = 4;
    log.clear();
    EXPECT_EQ(cam->SetChipBinMode(handle, c.xbin, c.ybin), c.result) << c.xbin << c.ybin;
    EXPECT_EQ(cam->camxbin, c.bins) << c.xbin << c.ybin;
    EXPECT_EQ(cam->camybin, c.bins) << c.xbin << c.ybin;
    // The requested bin is logged before the outcome matters: the line is expected in the failing
    // rows too.
    EXPECT_TRUE(log.has("HVXCCD|HVXBASE|SetChipBinMode|SetChipBinMode BIN" + std::to_string(c.xbin) +
                        std::to_string(c.ybin)));
    if (c.line) {
      EXPECT_TRUE(log.has(c.line)) << c.line;
    }
  }
}

TEST_F(Hvx_Base, TheRemainingExposureIsCountedOnlyFromThreeSeconds) {
  // The time is given in microseconds and kept in milliseconds: 2.5e6 becomes 2500. That is too
  // short for the counter, so the start leaves IsStartExposure at 0 and the percentage is 0 from
  // the beginning.
  cam->SetRemainingExposeTime(handle, 2.5e6);
  EXPECT_EQ(cam->EXPcamtime, 2500);
  cam->StartRemainingTimesCount(handle);
  EXPECT_EQ(cam->IsStartExposure, 0);
  EXPECT_EQ(cam->GetRemainingExposePercent(handle), 0u);

  // 10 s is long enough. The percentage is the time left over the whole: after 2500 ms it is 7500
  // / 10000 = 75.
  cam->SetRemainingExposeTime(handle, 10e6);
  cam->StartRemainingTimesCount(handle);
  EXPECT_EQ(cam->IsStartExposure, 1);
  EXPECT_EQ(cam->GetRemainingExposePercent(handle), 100u);
  clock.advance(2500);
  EXPECT_EQ(cam->GetRemainingExposePercent(handle), 75u);
  // Now 9998 of 10000 ms have passed. The share of 0.02 % is cut to 0, but the counter still runs,
  // so a 0 does not by itself mean that it has stopped.
  clock.advance(7498);
  EXPECT_EQ(cam->GetRemainingExposePercent(handle), 0u) << "2 ms left: 0.02 %";
  EXPECT_EQ(cam->IsStartExposure, 1);
  // Asking for the percentage is what stops the counter: the flag falls in the call that finds 1
  // ms left, not through a timer.
  clock.advance(1);
  EXPECT_EQ(cam->GetRemainingExposePercent(handle), 0u);
  EXPECT_EQ(cam->IsStartExposure, 0) << "with 1 ms left the counter stops itself";
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|StopRemainingTimesCount"));
}

TEST_F(Hvx_Base, TheRemainingExposureSurvivesTheClockWrap) {
  // The clock starts 1000 ms before the largest 32-bit value. After 3000 ms a 32-bit reading has
  // gone round to 1999, yet the unsigned difference is still 3000, so 1000 of 4000 ms remain,
  // which is 25 %. A signed or wider subtraction of the two readings would break this.
  clock.set(0xFFFFFFFFull - 1000);
  cam->SetRemainingExposeTime(handle, 4e6);
  cam->StartRemainingTimesCount(handle);
  clock.advance(3000);  // past 2^32
  EXPECT_EQ(cam->GetRemainingExposePercent(handle), 25u);
}

TEST_F(Hvx_Base, SingleExposureStartsOnceAndASecondStartReadsDirectly) {
  const uint8_t b[3] = {1, 2, 3};
  {
    // cydev is guarded by cydevMutex. The lock lives in its own block so that it is released
    // before the exposure call below.
    std::scoped_lock lock(cydevMutex);
    // Leftovers of an earlier exposure: a stream state and three queued bytes. The start has to
    // clear both, or the next frame would begin with old data.
    cydev[0].streamInfo = 5;
    ASSERT_TRUE(cydev[0].frameQueue.Initialize(64));
    cydev[0].frameQueue.Put(b, 3);
  }
  // flagquit at 1 is what allows a start. At the end of this test setting it back to 1 is enough
  // to have the request sent again, although liverunning is still 1.
  cam->flagquit = 1;  // no exposure runs
  camera.clear_log();
  // The first start answers HVXCCD_READ_DIRECTLY too, so the result does not tell a first start
  // from a repeated one; the requests do.
  EXPECT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  EXPECT_EQ(camera.requests_of(0xD0).size(), 1u);
  EXPECT_EQ(camera.requests_of(0xD0)[0].data, std::vector<uint8_t>{1});
  EXPECT_EQ(cam->flagquit.load(), 0);
  EXPECT_EQ(cam->liverunning.load(), 1);
  {
    // The lock is taken again for the check, under the same rule as when the entry was filled.
    std::scoped_lock lock(cydevMutex);
    EXPECT_EQ(cydev[0].streamInfo, 0);
    EXPECT_EQ(cydev[0].frameQueue.GetDataLen(), 0u);
  }
  camera.clear_log();
  EXPECT_EQ(cam->BeginSingleExposure(handle), 8193u);
  EXPECT_TRUE(camera.requests.empty()) << "the second start sends nothing";
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|BeginSingleExposure|HVXCCD_READ_DIRECTLY"));

  // A failed start request passes its result on.
  cam->flagquit = 1;
  // The request itself fails this time, and the caller gets 0xFFFFFFFF in place of the usual code
  // for reading.
  camera.faults = {{.request = 0xD0, .error = LIBUSB_ERROR_PIPE}};
  EXPECT_EQ(cam->BeginSingleExposure(handle), 0xFFFFFFFFu);
}

// The two flags move in opposite directions: a start gives flagquit 0 and liverunning 1, a stop
// the reverse. Code that looks at one of them depends on both being kept in step.
TEST_F(Hvx_Base, LiveStartAndStopSetTheFlagsAndCheckTheLink) {
  camera.clear_log();
  EXPECT_EQ(cam->BeginLiveExposure(handle), 0u);
  EXPECT_EQ(camera.exposure_starts, 1);
  EXPECT_EQ(cam->flagquit.load(), 0);
  EXPECT_EQ(cam->liverunning.load(), 1);
  camera.clear_log();
  // Stopping ends with one firmware read, 0xC2, as a test of the link; its two log lines are
  // expected around or near it.
  EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
  EXPECT_EQ(cam->flagquit.load(), 1);
  EXPECT_EQ(cam->liverunning.load(), 0);
  ASSERT_EQ(camera.requests_of(0xC2).size(), 1u) << "the link check reads the firmware record";
  EXPECT_TRUE(log.has("HVXCCD|cmosdll|---------------->libusb error test A"));
  EXPECT_TRUE(log.has("HVXCCD|cmosdll|---------------->libusb error test B"));
  // The two cancel calls are run through member pointers with the same checks. A live exposure is
  // started before each, so that the flags really have to change.
  for (auto stop : {&HVXBASE::CancelExposing, &HVXBASE::CancelExposingAndReadout}) {
    cam->BeginLiveExposure(handle);
    EXPECT_EQ((cam->*stop)(handle), 0u);
    EXPECT_EQ(cam->flagquit.load(), 1);
    EXPECT_EQ(cam->liverunning.load(), 0);
  }
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|CancelExposing|CancelExposing"));
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|CancelExposingAndReadout|CancelExposingAndReadout"));
}

TEST_F(Hvx_Base, TheFirmwareVersionArrivesInTheFx2Layout) {
  // In the FX2 form the first byte holds the year in its high half and the month in its low half:
  // 0x15 is year 1, month 5. The second byte is the day, 0x0A = 10.
  camera.firmware = {0x15, 0x0A, 3, 0, 0, 0, 0, 0, 0, 0};
  uint8_t b[10] = {};
  EXPECT_EQ(cam->GetFWVersion(handle, b), 0u);
  EXPECT_EQ(b[0], 0x15);
  EXPECT_EQ(b[1], 0x0A);
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|GetFWVersion|FX2: Year Month Day 1 5 10"));

  // An FX3 answers year, month and day in three bytes; they are packed as FX2 ones.
  cam->isFX3 = 1;
  camera.firmware = {21, 9, 10, 0, 4, 7, 0, 0, 0, 0};
  EXPECT_EQ(cam->GetFWVersion(handle, b), 0u);
  // 21 x 16 + 9 = 345 does not fit in a byte and is stored as 345 - 256 = 89, so the year cannot
  // be taken back from the packed form. The log line prints the three unpacked numbers.
  EXPECT_EQ(b[0], static_cast<uint8_t>(21 * 16 + 9));
  EXPECT_EQ(b[1], 10);
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|GetFWVersion|FX3: Year Month Day 21 9 10"));
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|GetFWVersion|FX3-compiler-version: [1.4.7]"));
  const auto r = camera.requests_of(0xC2).back().setup;
  // 0xC0 is a vendor request to the device with data coming back. Ten bytes are asked for, so the
  // buffers passed in this file hold ten.
  EXPECT_EQ(r.request_type, 0xC0);
  EXPECT_EQ(r.length, 10);
  // Through the API, behind the guard.
  uint8_t api[10] = {};
  // The public functions find the camera object through the handle. A null handle is refused with
  // 0xFFFFFFFF before the buffer matters.
  EXPECT_EQ(GetHVXCCDFWVersion(handle, api), 0u);
  EXPECT_EQ(api[1], 10);
  EXPECT_EQ(GetHVXCCDFWVersion(nullptr, api), 0xFFFFFFFFu);
  // The base has no FPGA version: the call fails but still zeroes the first four bytes, so the
  // firmware version left in the buffer by the call above is gone.
  EXPECT_EQ(GetHVXCCDFPGAVersion(handle, 0, api), 0xFFFFFFFFu);
  EXPECT_EQ(api[0] + api[1] + api[2] + api[3], 0);
}

TEST_F(Hvx_Base_No_Version_Request, ACameraWithoutAVersionRequestSendsNothing) {
  // The buffer is filled beforehand so that an untouched one can be told from a zeroed one. The
  // call answers 0 here as well, so a caller who wants to recognise a missing version has to zero
  // the buffer first.
  uint8_t b[10] = {0x21, 0x07, 0, 0, 0, 0, 0, 0, 0, 0};
  camera.clear_log();
  EXPECT_EQ(cam->GetFWVersion(handle, b), 0u);
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_EQ(b[0], 0x21) << "an FX2 buffer is left as it was";
  EXPECT_EQ(b[1], 0x07);
  // The SDK's own call passes a zeroed buffer: no stale bytes reach the log.
  log.clear();
  cam->CheckLinkAfterStop(handle);
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|GetFWVersion|FX2: Year Month Day 0 0 0"));
}

TEST_F(Hvx_Base, OneReadModeIsOffered) {
  cam->ccdimagew = 4144;
  cam->ccdimageh = 2822;
  // The sevens are marks: mode 0 has to replace them and the unknown mode 1 has to leave them,
  // which the sum of 14 checks.
  uint32_t n = 0, w = 7, h = 7;
  EXPECT_EQ(cam->GetHVXCCDNumberOfReadModes(handle, &n), 0u);
  EXPECT_EQ(n, 1u);
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|GetHVXCCDNumberOfReadModes|Total Support Modes 1"));
  EXPECT_EQ(cam->GetHVXCCDReadModeResolution(handle, 0, &w, &h), 0u);
  EXPECT_EQ(w, 4144u);
  EXPECT_EQ(h, 2822u);
  w = h = 7;
  EXPECT_EQ(cam->GetHVXCCDReadModeResolution(handle, 1, &w, &h), 0xFFFFFFFFu);
  EXPECT_EQ(w + h, 14u);
  char name[32];
  // The buffer is filled with x so that the end of the write can be seen. "STANDARD MODE" is 13
  // characters and its terminator makes 14, so a caller must offer at least that much.
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(cam->GetHVXCCDReadModeName(handle, 0, name), 0u);
  EXPECT_STREQ(name, "STANDARD MODE");
  EXPECT_EQ(name[14], 'x') << "14 bytes are written";
  std::memset(name, 'x', sizeof name);
  // Unlike the resolution, the name is written even for an unknown mode, so the buffer has to be
  // valid in the failing case too.
  EXPECT_EQ(cam->GetHVXCCDReadModeName(handle, 1, name), 0xFFFFFFFFu);
  EXPECT_STREQ(name, "NON-EXIST");
  EXPECT_EQ(cam->SetHVXCCDReadMode(handle, 0), 0u);
  EXPECT_EQ(cam->SetHVXCCDReadMode(handle, 1), 0xFFFFFFFFu);
  // Starts at 9 to show that the call writes the mode; it is still 0 after the refused change to
  // 1.
  uint32_t mode = 9;
  EXPECT_EQ(cam->GetHVXCCDReadMode(handle, &mode), 0u);
  EXPECT_EQ(mode, 0u);
}

TEST_F(Hvx_Base_Alone, TheMemberDumpNamesEveryMemberInOrder) {
  HVXBASE c;
  // Two members get values that differ from their defaults, so their lines prove that the dump
  // prints the object's own state.
  c.camtime = 2.5;
  c.camtype = 4046;
  log.clear();
  c.DumpMembers();
  // The order is part of what is checked. A member added to the dump has to be added here at the
  // same place, and the fixed positions used further down move with it.
  const std::vector<std::string> names = {
      "IsColor", "IsStartExposure", "isReadoutData", "debayeronoff", "flag_timer", "flag_timer_2",
      "flagtempauto", "flagquit", "humidityvalue", "EXPcamtime", "BeginEXPtime", "camtime", "camgain",
      "camoffset", "camred2green", "camblue2green", "camgreen", "NowErr0r", "PrevErr0r", "LastErr0r",
      "Proportion", "Integral", "Derivative", "readprogress", "targetTEMP", "currentTEMP",
      "currentPWM", "nowVoltage", "ccdchipw", "ccdchiph", "ccdpixelw", "ccdpixelh", "ccdimagew",
      "ccdimageh", "camtype", "camx", "camy", "camxbin", "camybin", "cambits", "camchannels",
      "usbtraffic", "usbspeed", "rawarray", "rawarray_mem_len", "roiarray", "roixstart", "roiystart",
      "roixsize", "roiysize", "unbinningx", "unbinningy", "unbinningxsize", "unbinningysize",
      "overScanStartX", "overScanStartY", "overScanSizeX", "overScanSizeY", "onlyStartX",
      "onlyStartY", "onlySizeX", "onlySizeY", "lastx", "lasty", "lastxsize", "lastysize",
      "lastcambits", "lastcamxbin", "lastcamybin", "chipoutputx", "chipoutputy", "chipoutputsizex",
      "chipoutputsizey", "chipoutputbits", "debayerformat", "initdone", "connected",
      "resolutionmode", "darkgen_on", "uselessstartx", "uselessstarty", "uselesssizex",
      "uselesssizey", "isbadframe", "badframenum", "isexposureupdate", "isgainupdate",
      "iscolorgainupdate", "isoffsetupdate", "isdepthupdate", "isspeedupdate",
      "isresolutionupdate", "isusbtrafficupdate", "streammode", "curfilterWheelOrder",
      "prefilterWheelOrder", "frameflag"};
  const auto lines = log.lines();
  // Three lines come on top of the names: a rule and an empty line ahead of them and a rule after
  // them. The first member is therefore at position 2.
  ASSERT_EQ(lines.size(), names.size() + 3);
  const std::string rule(57, '=');
  EXPECT_EQ(lines.front(), rule);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines.back(), rule);
  // The equals sign is part of the comparison, so that camx cannot pass for camxbin, or lastx for
  // lastxsize.
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(lines[i + 2].substr(0, names[i].size() + 1), names[i] + "=") << i;
  EXPECT_EQ(lines[2], "IsColor=1");
  EXPECT_EQ(lines[2 + 11], "camtime=2.500000");
  EXPECT_EQ(lines[2 + 34], "camtype=4046");
  EXPECT_EQ(lines[2 + 43], "rawarray=0");
  // The member is a character but is printed as a number: '0' has the code 48.
  EXPECT_EQ(lines[2 + 94], "curfilterWheelOrder=48");
}

TEST_F(Hvx_Base_Alone, TheMemoryLengthLeavesAMarginAndAddsTheFrameRingOnPcie) {
  HVXBASE c;
  // The length is (width + 100) x (height + 100) x 4 bytes, so a sensor without a size still gives
  // 100 x 100 x 4 = 40000.
  EXPECT_EQ(c.GetChipMemoryLength(), 40000u) << "a 0 x 0 sensor";
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|GetChipMemoryLength|GetChipMemoryLength ccdIW:0 * ccdIH:0 40000 IsColor 1"));
  // With type 5 a fixed 15728640 bytes, 15 x 1024 x 1024, are added to the frame length; type 3
  // below gets no such addition.
  c.usbtype = 5;
  EXPECT_EQ(c.GetChipMemoryLength(), 40000u + 15728640u);
  c.usbtype = 3;
  c.ccdimagew = 1000;
  c.ccdimageh = 800;
  EXPECT_EQ(c.GetChipMemoryLength(), 1100u * 900u * 4u);

  EXPECT_EQ(c.InitImageBuffers(0), 0u);
  ASSERT_NE(c.rawarray, nullptr);
  ASSERT_NE(c.roiarray, nullptr);
  EXPECT_EQ(c.rawarray_mem_len, 1100u * 900u * 4u);
  EXPECT_TRUE(log.has("HVXCCD|===============> rawarray len =  3960000"));
  const uint8_t* kept = c.rawarray.get();
  // The length would now be 110 x 900 x 4 = 396000, but the address stays the same:
  // InitImageBuffers allocates only when there is nothing yet, so a changed sensor size does not
  // by itself change the buffers.
  c.ccdimagew = 10;
  EXPECT_EQ(c.InitImageBuffers(0), 0u);
  EXPECT_EQ(c.rawarray.get(), kept) << "buffers that exist stay";
}

TEST_F(Hvx_Base, DisconnectingClosesTheDeviceAndFreesTheFrameBuffers) {
  // Gives both buffers real memory first; without it the two free messages and the null checks
  // below would prove nothing.
  cam->ccdimagew = cam->ccdimageh = 10;
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  EXPECT_EQ(cam->DisConnectCamera(handle), 0u);
  EXPECT_EQ(cam->rawarray, nullptr);
  EXPECT_EQ(cam->roiarray, nullptr);
  EXPECT_EQ(bus.handles_open(), 0);
  EXPECT_TRUE(log.has("free rawarray"));
  EXPECT_TRUE(log.has("free roiarray"));
  // Disconnecting does not reset this member, so it cannot be used to see whether the device is
  // still open.
  EXPECT_EQ(cam->connected, 1u) << "set by the connect";
  handle = nullptr;  // closed
}

TEST_F(Hvx_Base, TheReadingProgressIsThePacketShare) {
  // readp is not 0 here on purpose: with totalp at 0 the share would be a division by zero, and
  // the answer has to be 0 instead.
  cam->totalp = 0;
  cam->readp = 5;
  EXPECT_EQ(cam->GetReadingProgress(handle), 0) << "no frame read yet";
  cam->totalp = 3;
  // 1 of 3 packets is 33.3 %, cut to 33. The result is also stored in readprogress, as the last
  // check shows.
  cam->readp = 1;
  EXPECT_EQ(cam->GetReadingProgress(handle), 33);
  cam->readp = 3;
  EXPECT_EQ(cam->GetReadingProgress(handle), 100);
  EXPECT_EQ(cam->readprogress, 100);
}

TEST_F(Hvx_Base, SwitchesOfTheBase) {
  // These switches do not treat their argument alike. Stream mode and GPS are on for 1 and off for
  // the 2 and 3 tried here, dark generation is on for 1.0 and off for 0.5, while DDR is on for a
  // number as odd as -3.
  EXPECT_EQ(cam->SetStreamMode(handle, 1), 0u);
  EXPECT_EQ(cam->streammode, 1);
  cam->SetStreamMode(handle, 2);
  EXPECT_EQ(cam->streammode, 0);
  // The log shows the argument as it was passed, 2, and not the 0 that was stored.
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|SetStreamMode|SetStreamMode 2"));
  cam->SetGPSOn(handle, 1);
  EXPECT_EQ(cam->isGPSOn, 1);
  cam->SetGPSOn(handle, 3);
  EXPECT_EQ(cam->isGPSOn, 0);
  EXPECT_EQ(cam->SetDarkGenOn(handle, 1.0), 0u);
  EXPECT_EQ(cam->darkgen_on, 1u);
  cam->SetDarkGenOn(handle, 0.5);
  EXPECT_EQ(cam->darkgen_on, 0u);
  EXPECT_EQ(cam->SetAMPV(handle, 2.5), 0u);
  EXPECT_EQ(cam->GetAMPV(), 2.5);
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|SetAMPV|camampv = 2.500000"));
  EXPECT_EQ(cam->SetDDR(handle, -3), 0u);
  EXPECT_EQ(cam->ddronoff, 1) << "any value but 0 switches it on";
  EXPECT_EQ(cam->GetDDR(handle), 1u);
  EXPECT_EQ(cam->GetDDRBufferValue(handle), 0);
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|GetDDRBufferValue|GetDDRBufferValue 1"));
  cam->SetDDR(handle, 0);
  EXPECT_EQ(cam->ddronoff, 0);
  // The DDR switch also reaches the camera: the last 0xB9 write carries 0 after it was turned off.
  EXPECT_EQ(camera.requests_of(0xB9).back().setup.value, 0);
}

TEST_F(Hvx_Base_Alone, SettersOfTheControlDispatch) {
  HVXBASE c;
  // 2.0 counts as off and 1.0 as on. The member is read back after both calls, so the refusal is
  // seen before the accepted value.
  c.SetCamViewMode(nullptr, 2.0);
  EXPECT_EQ(c.GetCamViewModeStatus(), 0);
  c.SetCamViewMode(nullptr, 1.0);
  EXPECT_EQ(c.GetCamViewModeStatus(), 1);
  EXPECT_EQ(c.SetLPMode(nullptr, 1.0), 0u);
  EXPECT_EQ(c.GetLPMode(), 1);
  // 0.9 switches the mode off again: the value is not rounded up to 1.
  c.SetLPMode(nullptr, 0.9);
  EXPECT_EQ(c.GetLPMode(), 0);
  EXPECT_EQ(c.SetVcamOnoff(1.0), 0u);
  EXPECT_EQ(c.GetVcamOnoff(), 1);
  // The result follows the new state: switching off stores 0 and answers 0xFFFFFFFF, so that
  // answer does not mean the call was ignored.
  EXPECT_EQ(c.SetVcamOnoff(0.0), 0xFFFFFFFFu);
  EXPECT_EQ(c.GetVcamOnoff(), 0);
  // Both limits are held within 0 and 65535, the range of a 16-bit sample, and a fraction is cut:
  // 1234.9 becomes 1234.
  c.SetLowLimit16(-5);
  EXPECT_EQ(c.GetLowLimit16(), 0);
  c.SetLowLimit16(1234.9);
  EXPECT_EQ(c.GetLowLimit16(), 1234);
  c.SetLowLimit16(70000);
  EXPECT_EQ(c.GetLowLimit16(), 65535);
  c.SetHighLimit16(70000);
  EXPECT_EQ(c.GetHighLimit16(), 65535);
  c.SetHighLimit16(-1);
  EXPECT_EQ(c.GetHighLimit16(), 0);
  // debayerformat is still 0 from the constructor, and this is what marks the sensor as
  // monochrome. Once it is 3 the same call succeeds, so the format has to be known before
  // debayering is switched on.
  EXPECT_EQ(c.SetDebayerOnOff(1), 0xFFFFFFFFu) << "a monochrome sensor";
  EXPECT_EQ(c.debayeronoff, 0);
  c.debayerformat = 3;
  EXPECT_EQ(c.SetDebayerOnOff(1), 0u);
  EXPECT_EQ(c.debayeronoff, 1);
  EXPECT_TRUE(log.has("HVXCCD | HVXBASE | SetDebayerOnOff | 1"));
  EXPECT_EQ(c.SetControl38(nullptr, 1), 0xFFFFFFFFu);
  EXPECT_EQ(c.SetControl39(nullptr, 1), 0u);
  EXPECT_EQ(c.SetControl40(nullptr, 1), 0xFFFFFFFFu);
  c.actualbits = 12;
  c.controlvalue56 = 1;
  // These getters return members that have no setter in this test: 55 gives actualbits and 56
  // gives controlvalue56.
  EXPECT_EQ(c.GetControlValue55(), 12);
  EXPECT_EQ(c.GetControlValue56(), 1);
  c.ddrbuffercap = 77;
  EXPECT_EQ(c.GeDDRBufferCap(nullptr), 77u);
  c.hvx5iiguideportonoff = 1;
  EXPECT_EQ(c.Gethvx5iiGuidePortOnoff(), 1);
  EXPECT_EQ(c.SetPIDParas(0.4, 30, 2), 0u);
  EXPECT_EQ(c.Proportion, 0.4);
  EXPECT_EQ(c.Integral, 30);
  EXPECT_EQ(c.Derivative, 2);
}

// The tone table worked out here from its four passes, with the same precisions.
int32_t tone_entry(int bits, int i, double brightness, double contrast, double gamma) {
  // top doubles as the largest value and as the bit mask of the last line, which works because it
  // is 255 or 65535. The middle for the contrast is 128 or 32768, half the number of levels.
  const int top = bits == 8 ? 255 : 65535;
  const double levels = top + 1.0, pivot = levels / 2;
  // The brightness moves the entry by a share of the range, with the sum cut to a whole number
  // before it is limited: at 8 bits 0.1 adds 25.5, so entry 0 becomes 25.
  int e = std::clamp(static_cast<int>(top * brightness + i), 0, top);
  // Contrast stretches the distance from the middle. With contrast 1, entry 100 becomes 2 x (100 -
  // 128) + 128 = 72.
  e = std::clamp(static_cast<int>((1 + contrast) * (e - pivot) + pivot), 0, top);
  // The value is narrowed to float before the power is taken. Keep that: in double some entries
  // could come out one step away and the exact comparisons would fail.
  const float x = static_cast<float>((e + 0.5) / levels);
  // The half added before the power is taken off again here, so gamma 1 gives the entry back
  // unchanged: 72.5 / 256 leads to 72.5 - 0.5 = 72. With gamma 0 the power is 1 and the result is
  // 255.5, cut to 255.
  return static_cast<int>(levels * std::pow(static_cast<double>(x), gamma) - 0.5) & top;
}

TEST_F(Hvx_Base_Alone, ToneTablesFollowBrightnessContrastAndGamma) {
  HVXBASE c;
  // The depth comes first because the setters build the table for the depth that is current when
  // they run.
  c.cambits = 8;
  c.SetBrightness(nullptr, 0.1);
  c.SetGamma(nullptr, 1.0);
  // 25.5 is cut to 25 at the bottom; at the top 250 + 25.5 passes 255 and is held there.
  EXPECT_EQ(c.toneTable()->entries[0], 25);
  EXPECT_EQ(c.toneTable()->entries[250], 255);
  EXPECT_EQ(c.GetBrightness(), 0.1);
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|GetBrightness|GetBrightness 0.100000"));

  c.SetBrightness(nullptr, 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(c.toneTable()->entries[i], i) << "identity at " << i;

  const struct {
    int bits;
    double brightness, contrast, gamma;
  } cases[] = {{8, 0, 1, 1}, {8, -0.2, 0.5, 2.2}, {8, 0.05, -0.3, 0.45}, {16, 0, 0, 1},
               {16, 0.1, 0.2, 0.8}, {16, -0.5, 3, 1.6}};
  for (const auto& t : cases) {
    // The three setters rebuild the table one after another, so it holds the full combination
    // after the last one. The depth has to be in place before them.
    c.cambits = static_cast<uint32_t>(t.bits);
    c.SetContrast(nullptr, t.contrast);
    c.SetBrightness(nullptr, t.brightness);
    c.SetGamma(nullptr, t.gamma);
    EXPECT_EQ(c.GetContrast(), t.contrast);
    EXPECT_EQ(c.GetGamma(), t.gamma);
    const int top = t.bits == 8 ? 255 : 65535;
    // At 8 bits all 256 entries are compared, at 16 bits every 97th, which is 676 of them.
    for (int i = 0; i <= top; i += t.bits == 8 ? 1 : 97)
      ASSERT_EQ(c.toneTable()->entries[i], tone_entry(t.bits, i, t.brightness, t.contrast, t.gamma))
          << t.bits << " bits, entry " << i;
  }
  // Contrast 1 doubles the distance from the middle.
  c.cambits = 8;
  c.SetBrightness(nullptr, 0);
  c.SetGamma(nullptr, 1);
  c.SetContrast(nullptr, 1);
  // 72 is the example of the formula above. Entry 10 goes to 2 x (10 - 128) + 128 = -108 and is
  // held at 0; entry 200 goes to 272 and is held at 255.
  EXPECT_EQ(c.toneTable()->entries[100], 72);
  EXPECT_EQ(c.toneTable()->entries[10], 0);
  EXPECT_EQ(c.toneTable()->entries[200], 255);
}

TEST_F(Hvx_Base_Alone, ADepthChangeAloneLeavesTheTable) {
  HVXBASE c;
  c.cambits = 16;
  c.SetBrightness(nullptr, 0.01);
  const int32_t entry = c.toneTable()->entries[1000];
  EXPECT_EQ(entry, tone_entry(16, 1000, 0.01, 0, 1));
  // Writing the member does not build anything. The table keeps its 16-bit entries until a setter
  // or a frame of another depth asks for a new one.
  c.cambits = 8;
  EXPECT_EQ(c.toneTable()->entries[1000], entry) << "the 16-bit table stays";
  // 12 bits has no table of its own, and the brightness of 0.5 passed with it does not take effect
  // either.
  c.BuildToneLUT(12, 0.5, 0, 1);
  EXPECT_EQ(c.toneTable()->entries[1000], entry) << "other bit counts leave the table";
}

TEST_F(Hvx_Base_Alone, TheToneTableAtItsEdgeSettings) {
  HVXBASE c;
  for (const int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    const int top = bits == 8 ? 255 : 65535, mid = bits == 8 ? 128 : 32768;
    // Compares a whole table with a function of the entry number and names the first entry that
    // differs. The table is fetched once per call, so the scan stays on the same table throughout.
    const auto every = [&](auto expected) {
      const auto table = c.toneTable();
      for (int i = 0; i <= top; ++i)
        if (table->entries[i] != expected(i))
          return ::testing::AssertionFailure() << "entry " << i << " is " << table->entries[i];
      return ::testing::AssertionSuccess();
    };
    c.BuildToneLUT(bits, 0, 0, 1);
    EXPECT_TRUE(every([](int i) { return i; })) << "identity at neutral settings";
    // Contrast -1 makes the factor 1 + contrast zero, which leaves the middle for each entry
    // whatever it was.
    c.BuildToneLUT(bits, 0, -1, 1);
    EXPECT_TRUE(every([&](int) { return mid; })) << "contrast -1 flattens to the middle";
    // Gamma 0 hides brightness and contrast: a number above 0 to the power 0 is 1, which is why
    // these two can have odd values here.
    c.BuildToneLUT(bits, 0.3, -0.4, 0);
    EXPECT_TRUE(every([&](int) { return top; })) << "gamma 0 gives the top";
    // A brightness of 1 adds the whole range, so even entry 0 reaches the top.
    c.BuildToneLUT(bits, 1, 0, 1);
    EXPECT_TRUE(every([&](int) { return top; }));
    c.BuildToneLUT(bits, -0.25, 0.7, 1.9);
    EXPECT_TRUE(every([&](int i) { return tone_entry(bits, i, -0.25, 0.7, 1.9); }));
  }
  c.BuildToneLUT(8, 0.5, 0, 1);
  // 255 x 0.5 is 127.5. Entry 127 gives 254.5, cut to 254, and entry 128 is the first to pass the
  // top.
  EXPECT_EQ(c.toneTable()->entries[0], 127) << "255 x 0.5, truncated";
  EXPECT_EQ(c.toneTable()->entries[127], 254);
  EXPECT_EQ(c.toneTable()->entries[128], 255);
}

TEST_F(Hvx_Base_Alone, AFrameTakesTheTableOfItsOwnDepth) {
  HVXBASE c;
  c.cambits = 16;
  c.SetBrightness(nullptr, 0.01);
  // The depth changes after the setter ran: an 8-bit frame is toned with the 8-bit curve.
  c.cambits = 8;
  std::vector<uint8_t> frame8 = {0, 100, 250};
  // The depth passed with the frame decides, not cambits. The table is rebuilt from the stored
  // brightness for 8 bits: 0.01 x 255 = 2.55, so 0, 100 and 250 become 2, 102 and 252. With the
  // 16-bit table they would have moved by 655.
  c.ApplyToneLUT(frame8.data(), 3, 1, 8);
  EXPECT_EQ(frame8, (std::vector<uint8_t>{2, 102, 252}));
  EXPECT_EQ(c.toneTable()->bits, 8u);
  // And back.
  std::vector<uint16_t> frame16 = {0, 1000};
  // Here cambits still says 8 and the frame 16, and again the frame wins: 0 becomes 655 and 1000
  // becomes 1655.
  c.ApplyToneLUT(reinterpret_cast<uint8_t*>(frame16.data()), 2, 1, 16);
  EXPECT_EQ(frame16, (std::vector<uint16_t>{static_cast<uint16_t>(tone_entry(16, 0, 0.01, 0, 1)),
                                            static_cast<uint16_t>(tone_entry(16, 1000, 0.01, 0, 1))}));
}

TEST_F(Hvx_Base_Alone, SixteenBitSamplesRepackedInPlace) {
  // The high byte of each sample is kept and the results are packed at the front: 0x1234 and
  // 0xABCD leave 0x12 and 0xAB in the first two bytes.
  std::vector<uint16_t> two = {0x1234, 0xABCD};
  HVXBASE::Convert16To8HighByte(reinterpret_cast<uint8_t*>(two.data()), 2, 1);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(two.data())[0], 0x12);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(two.data())[1], 0xAB);
  // Lengths around the 8- and 16-sample blocks, against a plain loop.
  for (const uint32_t n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 100u}) {
    SCOPED_TRACE(n);
    // Both conversions start from a copy of the same samples, because they overwrite their input
    // and the originals are needed for the comparison.
    const std::vector<uint16_t> samples = hvx_reference::pattern16(n, n);
    std::vector<uint8_t> high(2 * n);
    std::memcpy(high.data(), samples.data(), 2 * n);
    HVXBASE::Convert16To8HighByte(high.data(), n, 1);
    // The widened samples need twice the room, so the buffer has 4 bytes per sample although only
    // the first half is filled. The 0xEE bytes in the rest would show in the upper half of a word
    // that was not cleared.
    std::vector<uint8_t> wide(4 * n, 0xEE);
    std::memcpy(wide.data(), samples.data(), 2 * n);
    // Widening in place makes the output overtake the input: word 1 covers samples 2 and 3. A
    // simple loop from the front would destroy samples before reading them. One call here gets a
    // single row and the other a single column, as the product of the two is what counts.
    HVXBASE::Convert16To32(wide.data(), 1, n);
    for (uint32_t i = 0; i < n; ++i) {
      ASSERT_EQ(high[i], samples[i] >> 8) << i;
      uint32_t word;
      std::memcpy(&word, wide.data() + 4 * i, 4);
      ASSERT_EQ(word, samples[i]) << i;
    }
  }
  // A null buffer has to be accepted with a size that is not 0, without a read or a write.
  HVXBASE::Convert16To8HighByte(nullptr, 4, 4);
  HVXBASE::Convert16To32(nullptr, 4, 4);
}

TEST_F(Hvx_Base_Alone, TheToneTableIsAppliedToEverySample) {
  HVXBASE c;
  c.cambits = 8;
  c.SetBrightness(nullptr, 0.1);
  std::vector<uint8_t> frame8 = {0, 100, 250, 7};
  // Four samples as 2 x 2: the frame is toned as one run of width x height samples. 7 becomes
  // 32.5, cut to 32, and 250 is held at 255.
  c.ApplyToneLUT(frame8.data(), 2, 2, 8);
  EXPECT_EQ(frame8, (std::vector<uint8_t>{25, 125, 255, 32}));
  c.cambits = 16;
  c.SetBrightness(nullptr, 0.5);
  std::vector<uint16_t> frame16 = {0, 1000, 40000};
  c.ApplyToneLUT(reinterpret_cast<uint8_t*>(frame16.data()), 3, 1, 16);
  // 40000 plus half the range passes the top and is held at 65535; the first two expected values
  // are read from the table that was used.
  EXPECT_EQ(frame16, (std::vector<uint16_t>{static_cast<uint16_t>(c.toneTable()->entries[0]),
                                            static_cast<uint16_t>(c.toneTable()->entries[1000]), 65535}));
  std::vector<uint8_t> other = {1, 2, 3};
  // There is no 12-bit curve, so a frame of that depth is left as it came.
  c.ApplyToneLUT(other.data(), 3, 1, 12);
  EXPECT_EQ(other, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(Hvx_Base_Alone, EverySixteenBitSampleTakesItsOwnEntryAtAnyLengthAndPlace) {
  HVXBASE c;
  c.cambits = 16;
  // The three settings together make a curve that is not a plain shift, so a sample that took a
  // neighbour's entry is likely to show.
  c.SetBrightness(nullptr, 0.05);
  c.SetContrast(nullptr, 0.2);
  c.SetGamma(nullptr, 0.8);
  // Every sample value once, then lengths around the four-sample step, from a frame start at
  // an odd byte, and through the rebuild that follows an 8-bit frame.
  std::vector<uint16_t> all(65536);
  // 40503 is odd, so multiplying by it modulo 65536 hits each 16-bit value exactly once. The order
  // is shuffled, which keeps neighbouring samples far apart in the table.
  for (size_t v = 0; v < all.size(); ++v) all[v] = static_cast<uint16_t>(v * 40503u);
  // The sample counts sit below, on and above multiples of four, and an offset of 1 puts the
  // samples at odd addresses. The last row repeats the full set after the table was replaced by an
  // 8-bit one.
  const struct {
    size_t samples, offset;
    bool after_8_bit;
  } cases[] = {{65536, 0, false}, {1, 0, false}, {3, 1, false}, {4, 0, false}, {5, 1, false},
               {7, 0, false},     {9, 1, false}, {4093, 1, false}, {65536, 1, true}};
  for (const auto& t : cases) {
    SCOPED_TRACE(::testing::Message() << t.samples << " samples from byte " << t.offset
                                      << (t.after_8_bit ? " after an 8-bit frame" : ""));
    if (t.after_8_bit) {
      uint8_t one = 9;
      // A single 8-bit sample is enough to swap the table. The check after it makes sure that the
      // 16-bit frame below really starts with the wrong one.
      c.ApplyToneLUT(&one, 1, 1, 8);
      ASSERT_EQ(c.toneTable()->bits, 8u);
    }
    // Two guard samples past the frame stay as they were.
    std::vector<uint8_t> buffer(t.offset + 2 * (t.samples + 2), 0xA5);
    std::memcpy(buffer.data() + t.offset, all.data(), 2 * t.samples);
    c.ApplyToneLUT(buffer.data() + t.offset, static_cast<uint32_t>(t.samples), 1, 16);
    // Fetched after the frame was toned, because toning may have put a new table in place.
    const auto table = c.toneTable();
    for (size_t i = 0; i < t.samples; ++i) {
      uint16_t toned;
      // The bytes are copied out, since a 16-bit read through a pointer to an odd address is not
      // allowed in C++.
      std::memcpy(&toned, buffer.data() + t.offset + 2 * i, 2);
      // Two checks per sample: the first ties the result to the formula, the second to the table
      // now in use. Together they tell a badly built table from a badly applied one.
      ASSERT_EQ(toned, tone_entry(16, all[i], 0.05, 0.2, 0.8)) << "sample " << i << " of value " << all[i];
      ASSERT_EQ(toned, table->entries[all[i]] & 0xFFFF) << "sample " << i;
    }
    for (size_t b = t.offset + 2 * t.samples; b < buffer.size(); ++b) ASSERT_EQ(buffer[b], 0xA5) << "byte " << b;
  }
}

// Frames of every sample value go through the frame step while three threads keep setting
// brightness, contrast and gamma, each between two values: every frame comes out as one whole
// table of one of the eight curves, at 16 bits as the setters build it and at 8 bits as the
// frame step rebuilds it for its depth.
TEST_F(Hvx_Base_Alone, EachFrameIsTonedByOneWholeTableWhileTheSettingsChange) {
  constexpr uint32_t kSide = 256;  // 65536 samples: every 16-bit value once
  HVXBASE c;
  // The sensor size is set before the buffers are made, because their length comes from it: 356 x
  // 356 x 4 bytes, enough for the 131072 bytes of a 16-bit frame.
  c.ccdimagew = c.ccdimageh = kSide;
  ASSERT_EQ(c.InitImageBuffers(0), 0u);
  c.roixsize = c.roiysize = kSide;
  c.cambits = 16;
  constexpr double kBrightness[] = {0, 0.05}, kContrast[] = {0, 0.25}, kGamma[] = {1, 0.6};
  // The curves' outputs for a frame whose sample i has the value i (its low byte at 8 bits).
  std::vector<std::vector<int32_t>> curves[2];  // [16 bits]
  // Works out the eight curves for both depths ahead of the threads: 2 x 2 x 2 settings, with the
  // full frame of expected outputs for each. The members change while frames run, so the expected
  // values cannot be taken from the object later.
  for (const double b : kBrightness)
    for (const double k : kContrast)
      for (const double g : kGamma)
        for (const int bits : {8, 16}) {
          std::vector<int32_t> out(size_t{kSide} * kSide);
          for (size_t i = 0; i < out.size(); ++i)
            out[i] = tone_entry(bits, static_cast<int>(i % (bits == 8 ? 256 : 65536)), b, k, g);
          // The bool serves as the index: 0 holds the 8-bit curves and 1 the 16-bit ones.
          curves[bits == 16].push_back(std::move(out));
        }

  // Both are atomic because the main thread and the setters use them at the same time. done ends
  // the loops, and started counts the threads that have begun.
  std::atomic<bool> done{false};
  std::atomic<int> started{0};
  // Makes a thread that switches one setting between its two values until done is set. set is
  // copied into the thread because it is a parameter that ends with this call; the values are
  // reached by reference, which holds because the arrays live until after the join.
  const auto setter = [&](uint32_t (HVXBASE::*set)(hvxccd_handle*, double), const double (&values)[2]) {
    return std::thread([&, set] {
      ++started;
      for (uint64_t n = 0; !done.load(); ++n) {
        (c.*set)(nullptr, values[n % 2]);
        // The setters share a lock: one that took it again at once could keep the others out.
        std::this_thread::yield();
      }
    });
  };
  // The three threads are waited for before the first frame, so that the frames run against
  // settings that are already changing.
  std::vector<std::thread> setters;
  setters.push_back(setter(&HVXBASE::SetBrightness, kBrightness));
  setters.push_back(setter(&HVXBASE::SetContrast, kContrast));
  setters.push_back(setter(&HVXBASE::SetGamma, kGamma));
  while (started.load() < 3) std::this_thread::yield();

  // Whether a frame's samples are one curve's outputs, all of them.
  const auto one_curve = [&](const auto& frame, bool sixteen) {
    // Looks for one curve that explains the whole frame. A frame toned partly with one table and
    // partly with another matches none of them, even if each sample on its own is a valid output.
    // The frame must be as long as the curve, as std::equal is given no end for it.
    return std::any_of(curves[sixteen].begin(), curves[sixteen].end(), [&](const std::vector<int32_t>& want) {
      return std::equal(want.begin(), want.end(), frame.begin(), [](int32_t w, auto v) { return w == v; });
    });
  };
  std::vector<uint16_t> chip16(size_t{kSide} * kSide);
  std::vector<uint8_t> chip8(chip16.size());
  // Sample i has the value i; at 8 bits the low byte repeats 256 times over the frame.
  for (size_t i = 0; i < chip16.size(); ++i) {
    chip16[i] = static_cast<uint16_t>(i);
    chip8[i] = static_cast<uint8_t>(i);
  }
  // Failures are collected instead of asserted on the spot. A fatal assertion would leave the test
  // while the threads are still running, and destroying a thread that was not joined ends the
  // program.
  std::vector<std::string> torn;
  for (int n = 0; n < 100; ++n) {
    // The depth alternates, 50 frames each, so the table left by one frame does not fit the next
    // and the step has to rebuild it while the setters do the same.
    const bool sixteen = n % 2 == 0;
    HVXBASE::Frame_Step step;
    step.width = step.height = kSide;
    step.bits = sixteen ? 16 : 8;
    std::vector<uint16_t> frame16(chip16.size());
    std::vector<uint8_t> frame8(chip8.size());
    uint32_t result = 0;
    if (sixteen) {
      // The raw buffer is filled again for each frame, so it starts from untoned samples of the
      // right depth.
      std::memcpy(c.rawarray.get(), chip16.data(), 2 * chip16.size());
      result = c.deliverFrame(step, reinterpret_cast<uint8_t*>(frame16.data()));
    } else {
      std::memcpy(c.rawarray.get(), chip8.data(), chip8.size());
      result = c.deliverFrame(step, frame8.data());
    }
    // A failing result counts as a torn frame too, and the output is then not compared.
    if (result != 0 || !(sixteen ? one_curve(frame16, true) : one_curve(frame8, false)))
      torn.push_back(std::to_string(step.bits) + "-bit frame " + std::to_string(n));
  }
  // The threads have to be stopped and joined before the check and before c goes out of scope,
  // because they call its setters.
  done = true;
  for (std::thread& t : setters) t.join();
  EXPECT_EQ(torn, std::vector<std::string>{}) << "toned by no one curve's whole table";
}

// The drive of one regulation step, worked out here.
double drive_after(double pwm, double e, double e1, double e2, double p, double i, double d,
                   double highest) {
  // The part for the integral time is left out when it is 0, which avoids the division; the other
  // terms stay.
  const double term = i != 0 ? 4 / i : 0;
  // e is the newest error and e2 the oldest. The two forms differ in one place: a large error
  // multiplies e1 by p x (1 + d / 2), a small one by p / (1 + d / 2). Exactly 10 belongs to the
  // small form.
  if (std::fabs(e) > 10)
    pwm += p * (1 + term + d / 4) * e - p * (1 + 2 * d / 4) * e1 + (p * d / 4) * e2;
  else
    pwm += p * (1 + term + d / 4) * e - (p / (1 + 2 * d / 4)) * e1 + (p * d / 4) * e2;
  // The step is added to the drive so far and the sum is held between 0 and the highest drive
  // allowed.
  return std::max(0.0, std::min(pwm, highest));
}

TEST_F(Hvx_Base, TheCoolerCycleRegulatesOnceAndReadsTwiceInFourCalls) {
  cam->SetPIDParas(0.01, 30, 2);
  cam->targetTEMP = -10;
  // The reading is in the second and third byte, high byte first: 0x0320 is 800, and each unit
  // stands for 1.024 mV.
  camera.interrupt_reply = {0, 0x03, 0x20, 0};  // 800 -> 819.2 mV
  camera.clear_log();
  const double target_mv = HVXCAM::celsiusToMillivolt(-10);

  // The cycle begins with the regulation, before anything was read, so it works with nowVoltage 0
  // and the error is minus the target.
  cam->ControlCamTemp(handle, 255);  // regulate, from nowVoltage 0
  auto commands = camera.bulk_of(SimHvxCamera::kCommandOut);
  ASSERT_EQ(commands.size(), 1u);
  const double first = drive_after(0, -target_mv, 0, 0, 0.01, 30, 2, 255);
  // The command is three bytes: 1, the drive cut to a whole number, and a byte whose top bit is
  // set once the drive is at least 1.
  EXPECT_EQ(commands[0].data, (std::vector<uint8_t>{1, static_cast<uint8_t>(first), first >= 1 ? uint8_t{0x81} : uint8_t{0x01}}));
  EXPECT_EQ(camera.bulk_of(SimHvxCamera::kCoolerIn).size(), 0u);

  cam->ControlCamTemp(handle, 255);  // read
  EXPECT_DOUBLE_EQ(cam->nowVoltage, 800 * 1.024);
  EXPECT_DOUBLE_EQ(cam->currentTEMP, HVXCAM::millivoltToCelsius(800 * 1.024));
  // The third call does nothing. Over four calls that makes one command and two reads, as the
  // counts below confirm, so how often the method is called sets the pace of the regulation.
  cam->ControlCamTemp(handle, 255);  // nothing
  cam->ControlCamTemp(handle, 255);  // read
  EXPECT_EQ(camera.bulk_of(SimHvxCamera::kCommandOut).size(), 1u);
  EXPECT_EQ(camera.bulk_of(SimHvxCamera::kCoolerIn).size(), 2u);
  EXPECT_EQ(cam->tempcontrolbusy.load(), 0);
  EXPECT_EQ(log.count("HVXCCD|HVXBASE|ControlCamTemp|ControlCamTemp"), 4u);

  cam->ControlCamTemp(handle, 255);  // regulate with the reading of the call before
  commands = camera.bulk_of(SimHvxCamera::kCommandOut);
  ASSERT_EQ(commands.size(), 2u);
  const double e1 = -target_mv;
  // The step starts from the unrounded drive of the first one, not from the byte that was sent.
  // The error before it is now in e1, and e2 is still 0.
  const double second = drive_after(first, 800 * 1.024 - target_mv, e1, 0, 0.01, 30, 2, 255);
  EXPECT_EQ(commands[1].data[1], static_cast<uint8_t>(second));
  // The errors move along by one place per regulation: LastErr0r takes the newest and PrevErr0r
  // what was the newest before.
  EXPECT_DOUBLE_EQ(cam->PrevErr0r, e1);
  EXPECT_DOUBLE_EQ(cam->LastErr0r, 800 * 1.024 - target_mv);
}

TEST_F(Hvx_Base, ARegulationStepClampsTheDriveAndSurvivesBadCoefficients) {
  // now_mv is the error wanted, given as a distance from the target voltage. Errors of 5000 either
  // way drive the sum far past the limits, so the first two rows show the upper and the lower
  // bound.
  const struct {
    const char* name;
    double p, i, d, now_mv, highest;
    uint8_t sent;
  } cases[] = {
      {"above the highest drive", 10, 30, 0, 5000, 100, 100},
      {"negative", 10, 30, 0, -5000, 255, 0},
      {"no integral time", 0.5, 0, 0, 0, 255, 0},  // worked out below
      {"not a number", std::nan(""), 30, 0, 100, 255, 0},
  };
  for (const auto& c : cases) {
    // The camera is shared by the rows, so the drive and both old errors go back to 0; otherwise
    // each row would depend on the one before.
    cam->currentPWM = 0;
    cam->LastErr0r = cam->PrevErr0r = 0;
    cam->flag_timer = cam->flag_timer_2 = 1;  // the next call regulates
    cam->SetPIDParas(c.p, c.i, c.d);
    cam->targetTEMP = 0;
    cam->nowVoltage = HVXCAM::celsiusToMillivolt(0) + c.now_mv;
    // The row without an integral time uses an error of 100 mV, whatever its now_mv says.
    if (c.i == 0) cam->nowVoltage = HVXCAM::celsiusToMillivolt(0) + 100;
    camera.clear_log();
    cam->ControlCamTemp(handle, c.highest);
    const auto commands = camera.bulk_of(SimHvxCamera::kCommandOut);
    ASSERT_EQ(commands.size(), 1u) << c.name;
    if (c.i == 0) {
      // The error is worked out again by subtraction, since adding 100 and taking the target off
      // may not give exactly 100 in floating point. With both old errors and d at 0 the drive is
      // just 0.5 x e, about 50.
      const double e = cam->nowVoltage - HVXCAM::celsiusToMillivolt(0);
      EXPECT_EQ(commands[0].data[1], static_cast<uint8_t>(0.5 * e)) << "the 4 / I term is left out";
    } else {
      EXPECT_EQ(commands[0].data[1], c.sent) << c.name;
    }
    // The drive is carried into the next step. If it became not-a-number once, each later sum
    // would be too, and the cooler could not recover even with good coefficients.
    EXPECT_TRUE(std::isfinite(cam->currentPWM)) << c.name;
  }
}

TEST_F(Hvx_Base, AnErrorOfExactlyTenMillivoltsUsesTheSmallErrorForm) {
  cam->SetPIDParas(1, 40, 2);
  cam->targetTEMP = 5;
  const double target_mv = HVXCAM::celsiusToMillivolt(5);
  // Adding 10 to the target may be off by a rounding step, so the two loops move to neighbouring
  // doubles until the subtraction the regulation makes gives exactly 10. The assertion after them
  // guards the premise of the test.
  double now = target_mv + 10;
  while (now - target_mv > 10) now = std::nextafter(now, 0.0);
  while (now - target_mv < 10) now = std::nextafter(now, 1e9);
  ASSERT_EQ(now - target_mv, 10.0);
  cam->nowVoltage = now;
  // The old errors are chosen so that the two forms part clearly. The large form would give 16 - 2
  // x 50 + 10 = -74 and a drive of 26 instead of 101.
  cam->LastErr0r = 50;
  cam->PrevErr0r = 20;
  cam->currentPWM = 100;
  camera.clear_log();
  cam->ControlCamTemp(handle, 255);
  // Small form: 1 x (1 + 0.1 + 0.5) x 10 - (1 / 2) x 50 + 0.5 x 20 = 16 - 25 + 10 = 1.
  EXPECT_DOUBLE_EQ(cam->currentPWM, 101);
  EXPECT_EQ(camera.bulk_of(SimHvxCamera::kCommandOut)[0].data[1], 101);
}

TEST_F(Hvx_Base, NoRegulationWhileAFrameIsReadOut) {
  // The flag blocks the commands and also the reads, so no transfer gets between those of the
  // frame.
  cam->isReadoutData = 1;
  camera.clear_log();
  // Four calls are one full turn of the cycle, so the regulating call, both reads and the idle
  // call are covered.
  for (int i = 0; i < 4; ++i) cam->ControlCamTemp(handle, 255);
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_EQ(cam->tempcontrolbusy.load(), 0);
  EXPECT_EQ(cam->flag_timer, 1) << "the cycle still turns";
}

TEST_F(Hvx_Base, TemperatureAndDriveComeFromOneInterruptRead) {
  // One reply holds both values: 0x01F4 = 500 in the second and third byte, which is 512 mV, and
  // the drive in the fourth.
  camera.interrupt_reply = {0, 0x01, 0xF4, 77};
  double t = 0, drive = 0;
  EXPECT_EQ(cam->ReadTempAndPWM(handle, &t, &drive), 0);
  EXPECT_EQ(drive, 77);
  EXPECT_DOUBLE_EQ(t, HVXCAM::millivoltToCelsius(500 * 1.024));
}

TEST_F(Hvx_Base, RawVendorRequestsPauseAfterTheTransfer) {
  uint8_t data[4] = {1, 2, 3, 4};
  const uint64_t slept = clock.slept();
  // The arguments are request, value, index, length and data. The 1 and the 2 differ so that a
  // swap of value and index would show in the setup packet; the log line names the index first.
  EXPECT_EQ(cam->VendRequestWrite(handle, 0xD6, 1, 2, 4, data), 0);
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|VendRequestWrite|req d6 index 2 value 1 length 4"));
  const auto r = camera.requests_of(0xD6).back();
  EXPECT_EQ(r.setup.value, 1);
  EXPECT_EQ(r.setup.index, 2);
  EXPECT_EQ(r.data, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(cam->VendRequestRead(handle, 0xC2, 0, 0, 4, data), 0);
  // The read replaces the bytes written above with the start of the firmware record.
  EXPECT_EQ(data[0], camera.firmware[0]);
  // The fault applies to request 0xB7, so the read after it is the one that fails, and the error
  // comes back as -1.
  camera.faults = {{.request = 0xB7, .error = LIBUSB_ERROR_PIPE}};
  EXPECT_EQ(cam->VendRequestRead(handle, 0xB7, 0, 0, 2, data), -1);
  // Two good transfers and one failed one make 3 x 2 ms. The refused request below comes after
  // this check, so its pause is not covered.
  EXPECT_EQ(clock.slept() - slept, 6u) << "2 ms after each, failures too";
  // The length field of a USB control request has 16 bits, so 65535 is the most it can carry. The
  // refusal has to come before data is read, which holds just 4 bytes.
  EXPECT_EQ(cam->VendRequestWrite(handle, 0xD6, 0, 0, 70000, data), -1) << "too long for a request";
}

}  // namespace
