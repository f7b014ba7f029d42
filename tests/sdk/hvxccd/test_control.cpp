// Control dispatch through the test model: what each CONTROL_ID does with the caller's value,
// what each one reads, the guards, and the limits.

#include <cmath>
#include <limits>

#include "Hvx_Test_Support.h"
#include "sim/SimHvxModel.h"

namespace {

// The address of one byte of a static array serves as a handle that is never null and equals no
// other tag. Calling it again with the same n gives the same pointer, which lets the fixture and
// the guard rows name one slot independently. n must stay within 0 to 3.
hvxccd_handle* tag(int n) {
  static char tags[4];
  return reinterpret_cast<hvxccd_handle*>(&tags[n]);
}

class Hvx_Control : public ::testing::Test {
 protected:
  Hvx_Control() {
    hvxccd_internalReset();
    gl_msgEnable = 0;
    auto object = std::make_unique<Sim::SimHvxModel>();
    // The raw pointer is taken before the move below hands the object to the slot. The slot owns
    // it from then on, so this pointer is good only while the slot still holds the object.
    model = object.get();
    // The lock covers the rest of the constructor, so the slot's fields and numdev change together
    // under the mutex that guards the table.
    std::scoped_lock lock(cydevMutex);
    HVXCCDCameraSlot& s = cydev[0];
    s.qcam = std::move(object);
    s.handle = tag(0);
    s.isopen = 1;
    s.openState = kSlotOpened;
    s.status = CAM_CONN_STATUS_TO_SDK;
    std::snprintf(s.id, sizeof s.id, "%s", "HVXTEST-M-00");
    numdev = 1;
  }
  // The destructor's body runs before the members are destroyed, so the log collector is still
  // alive while the reset runs.
  ~Hvx_Control() override { hvxccd_internalReset(); }

  Log_Lines log;
  Sim::SimHvxModel* model = nullptr;
  hvxccd_handle* const h = tag(0);
};

TEST_F(Hvx_Control, WhatSetDoesWithEachControl) {
  struct Case {
    uint32_t id;
    double value;
    std::vector<std::string> calls;  // what reaches the camera, in order
    uint32_t result;                 // with the model answering 5 to its operations
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Integer controls drop the fraction towards zero and saturate: 2.9 gives 2, 1e12 gives
  // 2147483647, and -1.9 gives -1, which shows as 4294967295 once unsigned. Byte-sized controls
  // then keep the low eight bits, so 306 reaches the filter wheel as 306 - 256 = 50 and 257
  // switches the GPS with 1. NaN becomes 0. The cycle pump compares its value exactly: 0.0 sends
  // 4, 1.0 sends 3, and 0.5 sends nothing and fails.
  const std::vector<Case> cases = {
      {CONTROL_WBRED, 12.5, {"SetChipWBRed(12.5)"}, 5},
      {CONTROL_WBBLUE, 3, {"SetChipWBBlue(3)"}, 5},
      {CONTROL_WBGREEN, 4, {"SetChipWBGreen(4)"}, 5},
      {CONTROL_GAIN, 30.7, {"SetChipGain(30.7)"}, 5},
      {CONTROL_OFFSET, 9, {"SetChipOffset(9)"}, 5},
      {CONTROL_EXPOSETIME, 25000, {"SetRemainingExposeTime(25000)", "SetChipExposeTime(25000)"}, 5},
      {CONTROL_SPEED, 2.9, {"SetChipSpeed(2)"}, 5},
      {CONTROL_SPEED, -1.9, {"SetChipSpeed(4294967295)"}, 5},
      {CONTROL_SPEED, 1e12, {"SetChipSpeed(2147483647)"}, 5},
      {CONTROL_SPEED, nan, {"SetChipSpeed(0)"}, 5},
      {CONTROL_BITSMODE, 16.2, {"SetChipBitsMode(16)"}, 5},
      {CONTROL_USBTRAFFIC, 40, {"SetChipUSBTraffic(40)"}, 5},
      {CONTROL_ROWNOISE, 1, {"DeChipRowNoise(1)"}, 5},
      {CONTROL_COOLTEMP, 1, {}, 0xFFFFFFFF},
      {CONTROL_COOLPWM, 1, {}, 0xFFFFFFFF},
      {CONTROL_SETCOOLPWM, 128, {"SetChipCoolPWM(128)"}, 5},
      {CONTROL_CFWPORT, 50.8, {"SendOrder2CFW(50)"}, 5},
      {CONTROL_CFWPORT, 306, {"SendOrder2CFW(50)"}, 5},
      {CONTROL_COOLTARGETTEMP, -20, {"AutoTempControl(-20)"}, 5},
      {CAM_GUIDERPORT, 1, {}, 0xFFFFFFFF},
      {CAM_COLOR, 1, {}, 0xFFFFFFFF},
      {CAM_BIN2X2MODE, 1, {}, 0xFFFFFFFF},
      {CAM_CHIPTEMPSENSOR, 1, {}, 0xFFFFFFFF},
      {CONTROL_GPS, 257.0, {"SetGPSOn(1)"}, 5},
      {CONTROL_GPS, -1e30, {"SetGPSOn(0)"}, 5},
      {CONTROL_AMPV, 0.25, {"SetAMPV(0.25)"}, 5},
      {CONTROL_VCAM, 1, {}, 0xFFFFFFFF},
      {CAM_CFWSLOTSNUM, 1, {}, 0xFFFFFFFF},
      {CONTROL_DDR, 0, {"SetDDR(0)"}, 5},
      {CONTROL_GUIDEMODE, 1, {"SetGuideModeOnOff(1)"}, 5},
      {CAM_DDRBUFFERCAP, 1, {}, 0xFFFFFFFF},
      {CONTROL_ACTUALBITS, 1, {}, 0xFFFFFFFF},
      {CAM_LIVEMODE, 1, {}, 0xFFFFFFFF},
      {CONTROL_HUMIDITY, 1, {}, 0xFFFFFFFF},
      {CONTROL_VACUUMPUMP, 1.5, {"SetVacuumPump(1)"}, 5},
      {CONTROL_CHAMBERCYCLEPUMP, 0.0, {"SetChamberCyclePump(4)"}, 5},
      {CONTROL_CHAMBERCYCLEPUMP, 1.0, {"SetChamberCyclePump(3)"}, 5},
      {CONTROL_CHAMBERCYCLEPUMP, 0.5, {}, 0xFFFFFFFF},
      {CAM_FEATURE66, 1, {}, 0xFFFFFFFF},
      {11, 1, {}, 0xFFFFFFFF},
      {45, 1, {}, 0xFFFFFFFF},
      {72, 1, {}, 0xFFFFFFFF},
      {1000, 1, {}, 0xFFFFFFFF},
  };
  // An answer of 5 is neither success nor the error value, so finding it in the result proves that
  // the camera's own return code was passed through.
  model->answer = 5;
  for (const Case& c : cases) {
    model->clear_calls();
    EXPECT_EQ(SetHVXCCDParam(h, static_cast<CONTROL_ID>(c.id), c.value), c.result)
        << c.id << " " << c.value;
    EXPECT_EQ(model->calls(), c.calls) << c.id << " " << c.value;
  }
}

TEST_F(Hvx_Control, SetOfTheFlagsAndToneValuesKeptInTheObject) {
  EXPECT_EQ(SetHVXCCDParam(h, CONTROL_BRIGHTNESS, 0.1), 0u);
  EXPECT_DOUBLE_EQ(model->cambrightness, 0.1);
  EXPECT_EQ(SetHVXCCDParam(h, CONTROL_CONTRAST, 0.2), 0u);
  EXPECT_DOUBLE_EQ(model->camcontrast, 0.2);
  EXPECT_EQ(SetHVXCCDParam(h, CONTROL_GAMMA, 1.5), 0u);
  EXPECT_DOUBLE_EQ(model->camgamma, 1.5);
  EXPECT_EQ(SetHVXCCDParam(h, CONTROL_IGNOREOVERSCAN, 1.0), 0u);
  EXPECT_EQ(model->ignoreoverscan, 1);
  // The flag was set to 1 just before, so the drop to 0 is visible: 2.0 counts as off, not as any
  // nonzero value.
  EXPECT_EQ(SetHVXCCDParam(h, CONTROL_IGNOREOVERSCAN, 2.0), 0u);
  EXPECT_EQ(model->ignoreoverscan, 0);
  EXPECT_EQ(SetHVXCCDParam(h, CONTROL_AUTOWHITEBALANCE, 1), 0xFFFFFFFFu);
  EXPECT_EQ(SetHVXCCDParam(h, CONTROL_AUTOGAIN, 1), 0u);
  EXPECT_EQ(SetHVXCCDParam(h, static_cast<CONTROL_ID>(40), 1), 0xFFFFFFFFu);
  EXPECT_EQ(SetHVXCCDParam(h, CONTROL_VIEWMODE, 1.0), 0u);
  EXPECT_DOUBLE_EQ(model->camviewmode, 1);
  EXPECT_EQ(SetHVXCCDParam(h, CONTROL_LPMODE, 1.0), 0u);
  EXPECT_EQ(model->lpmode, 1);
  // The value is not rounded: 0.9 clears a flag that 1.0 had just set.
  EXPECT_EQ(SetHVXCCDParam(h, CONTROL_LPMODE, 0.9), 0u);
  EXPECT_EQ(model->lpmode, 0);
  // The flag starts at 1 so that a stray write of the 0.0 passed next would show.
  model->vcamonoff = 1;
  EXPECT_EQ(SetHVXCCDParam(h, CONTROL_VCAM, 0.0), 0xFFFFFFFFu);
  EXPECT_EQ(model->vcamonoff, 1) << "the virtual camera flag is not touched";
}

TEST_F(Hvx_Control, WhatGetReads) {
  model->camgain = 31;
  model->camoffset = 7;
  model->camtime = 12345;
  model->camred2green = 1;
  model->camblue2green = 2;
  model->camgreen = 3;
  model->isGPSOn = 1;
  model->actualbits = 12;
  model->controlvalue56 = 1;
  // 200 lies above 127, so a read through a signed byte would come back as -56.
  model->sensorWorkingStatus = 200;
  // 4000000000 does not fit a signed 32-bit integer; a getter passing through one would report
  // -294967296.
  model->ddrbuffercap = 4000000000u;
  model->hvx5iiguideportonoff = 1;
  model->vcamonoff = 1;
  // A control that cannot be read gives 4294967295.0, the 32-bit error code turned into a double,
  // so callers must compare with that and not with -1. Results such as the temperatures of -12.5
  // and the humidity of 41.5 are the model's own defaults, as nothing above sets them. Both
  // temperature controls read the same value.
  const std::vector<std::pair<uint32_t, double>> cases = {
      {CONTROL_GAIN, 31},
      {CONTROL_OFFSET, 7},
      {CONTROL_EXPOSETIME, 12345},
      {CONTROL_WBRED, 1},
      {CONTROL_WBBLUE, 2},
      {CONTROL_WBGREEN, 3},
      {CONTROL_GAMMA, 1},
      {CONTROL_COOLTEMP, -12.5},
      {CAM_CHIPTEMPSENSOR, -12.5},
      {CONTROL_CFWPORT, 48},
      {CONTROL_GPS, 1},
      {CONTROL_VCAM, 1},
      {CAM_CFWSLOTSNUM, 4294967280.0},
      {CONTROL_DDR, 3},
      {CONTROL_GUIDEMODE, 1},
      {CAM_DDRBUFFERCAP, 4000000000.0},
      {CONTROL_EXTRAVALUE, 4000000000.0},
      {CONTROL_ACTUALBITS, 12},
      {CONTROL_VALUE56, 1},
      {CONTROL_HUMIDITY, 41.5},
      {CONTROL_PRESSURE, 4294967295.0},
      {CONTROL_VACUUMPUMP, 1},
      {CONTROL_CHAMBERCYCLEPUMP, 3},
      {CAM_Sensor_ULVO_Status, 200},
      {CONTROL_ROWNOISE, 4294967295.0},
      {CONTROL_SETCOOLPWM, 4294967295.0},
      {CAM_COLOR, 4294967295.0},
      {CONTROL_IGNOREOVERSCAN, 4294967295.0},
      {CAM_FEATURE66, 4294967295.0},
      {CAM_SENSORPHASERETRAIN, 4294967295.0},
      {1000, 4294967295.0},
  };
  for (const auto& [id, value] : cases)
    EXPECT_DOUBLE_EQ(GetHVXCCDParam(h, static_cast<CONTROL_ID>(id)), value) << id;
  // As a signed char 0xF0 is 240 - 256 = -16, and it must reach the double without passing through
  // an unsigned type.
  model->cfw_status = static_cast<char>(0xF0);
  EXPECT_DOUBLE_EQ(GetHVXCCDParam(h, CONTROL_CFWPORT), -16) << "the status byte is signed";
  // The status byte still holds 0xF0, but a nonzero answer from the read wins and the stale byte
  // is not reported.
  model->cfw_status_answer = 1;
  EXPECT_DOUBLE_EQ(GetHVXCCDParam(h, CONTROL_CFWPORT), 4294967295.0);
  model->humidity_writes = false;
  EXPECT_DOUBLE_EQ(GetHVXCCDParam(h, CONTROL_HUMIDITY), 4294967295.0)
      << "a sensor that writes nothing";
}

// The rows run in order on one slot and their changes pile up: nothing puts openState or isopen
// back between rows. The row that removes the object has to be last, since the model is gone after
// it.
TEST_F(Hvx_Control, EveryGuard) {
  const auto reset_slot = [] {
    std::scoped_lock lock(cydevMutex);
    cydev[0].openState = kSlotNotOpenedSinceReset;
  };
  const auto closed_slot = [] {
    std::scoped_lock lock(cydevMutex);
    cydev[0].isopen = 0;
  };
  const auto no_object = [this] {
    // Declared outside the locked scope, so the camera object is destroyed only after cydevMutex
    // has been released.
    std::unique_ptr<HVXBASE> gone;
    {
      std::scoped_lock lock(cydevMutex);
      gone = std::move(cydev[0].qcam);
    }
    // The object dies when this lambda returns; the null pointer makes the loop below skip its
    // checks on the model.
    model = nullptr;
  };
  struct Guard {
    const char* what;
    std::function<void()> arrange;
    hvxccd_handle* handle;
    // Null where a row expects no log line beyond the start lines that the loop checks for every
    // row.
    const char* log_line;
  };
  const std::vector<Guard> guards = {
      {"null handle", [] {}, nullptr, "HVXCCD|HVXCCD|Error!  Handle to index Error (Null value) "},
      {"handle in no slot", [] {}, tag(1), "HVXCCD|HVXCCD|Error!  Handle to index Error "},
      {"reset since its open", reset_slot, tag(0), nullptr},
      {"closed", closed_slot, tag(0), nullptr},
      {"no camera object", no_object, tag(0), nullptr},
  };
  for (const Guard& g : guards) {
    SCOPED_TRACE(g.what);
    g.arrange();
    if (model) model->clear_calls();
    log.clear();
    // -1 is no limit the call would plausibly write, so finding it in min afterwards shows that
    // the refused call left the output alone.
    double min = -1, max = -1, step = -1;
    EXPECT_EQ(SetHVXCCDParam(g.handle, CONTROL_GAIN, 1), 0xFFFFFFFFu);
    EXPECT_DOUBLE_EQ(GetHVXCCDParam(g.handle, CONTROL_GAIN), 4294967295.0);
    EXPECT_EQ(GetHVXCCDParamMinMaxStep(g.handle, CONTROL_GAIN, &min, &max, &step), 0xFFFFFFFFu);
    EXPECT_EQ(IsHVXCCDControlAvailable(g.handle, CONTROL_GAIN), 0xFFFFFFFFu);
    EXPECT_DOUBLE_EQ(min, -1);
    if (model) {
      EXPECT_TRUE(model->calls().empty());
    }
    // Both calls log their start before the guards refuse them, so these lines appear even for a
    // null handle.
    EXPECT_TRUE(log.has("|HVXCCD|src/hvxccd.cpp|SetHVXCCDParam start"));
    EXPECT_TRUE(log.has("|HVXCCD|src/hvxccd.cpp|GetHVXCCDParam start"));
    if (g.log_line) {
      EXPECT_TRUE(log.has(g.log_line));
    }
  }
}

TEST_F(Hvx_Control, LimitsComeFromTheCamera) {
  // Only the gain gets a range; the offset has none in the model, which is why its query further
  // down fails.
  model->ranges[CONTROL_GAIN] = {0, 400, 1};
  double min = 0, max = 0, step = 0;
  EXPECT_EQ(GetHVXCCDParamMinMaxStep(h, CONTROL_GAIN, &min, &max, &step), 0u);
  EXPECT_EQ(std::vector<double>({min, max, step}), std::vector<double>({0, 400, 1}));
  EXPECT_EQ(GetHVXCCDParamMinMaxStep(h, CONTROL_OFFSET, &min, &max, &step), 0xFFFFFFFFu);
  EXPECT_EQ(GetHVXCCDParamMinMaxStep(h, CONTROL_GAIN, nullptr, &max, &step), 0xFFFFFFFFu)
      << "a limit without a place to go";
  // The gain and offset queries reached the camera; the one with a null pointer was refused before
  // it got there.
  EXPECT_EQ(model->calls_of("GetControlMinMaxStepValue").size(), 2u);
}

}  // namespace
