// The cooled camera base over the simulated camera: DAC codes of both DAC kinds, the cooler
// model, targets, the controls, the fan and heater, and the regulation step with its slope
// filter and cool-down ramp, and the regulation thread, on a virtual clock.

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Ktr_Test_Support.h"
#include "sim/Sim_Ktr_Model.h"

namespace {

using Sim::CCameraSimCoolModel;

class Ktr_Cool_Test : public ::testing::Test {
 protected:
  Ktr_Cool_Test() : seam_(bus) { bus.plug(camera); }
  ~Ktr_Cool_Test() override {
    model.reset();
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(bus.contexts_open(), 0);
    EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
  }

  // Opened, not initialised: the regulation thread does not run unless a test starts it.
  void open(Sim::Sim_Ktr_Model_Setup setup = {}) {
    setup.temp_source = 4;  // the model's own reading: `inside_temperature`
    model = std::make_unique<CCameraSimCoolModel>(setup);
    ASSERT_TRUE(model->OpenCamera(1));
    camera.clear_log();
  }

  // The cooler codes sent, in order, by DAC kind.
  std::vector<int> vendor_codes() const {
    std::vector<int> codes;
    for (const auto& r : camera.requests_of(0xB2)) codes.push_back(r.setup.value);
    return codes;
  }
  std::vector<int> fpga_codes() const {
    std::vector<int> codes;
    for (const auto& [reg, value] : camera.fpga_writes())
      if (reg == 38) codes.push_back(value);
    return codes;
  }
  bool fan_register_says_on() const { return (camera.fpga[25] & 0x80) == 0; }

  Sim::Sim_Usb_Bus bus;
  Sim::SimKtrCamera camera;

 private:
  Orvix::Usb_Library_Override seam_;

 protected:
  std::unique_ptr<CCameraSimCoolModel> model;
};

TEST_F(Ktr_Cool_Test, TheCoolerModelAndLevelsToCodes) {
  open();
  EXPECT_TRUE(model->bIsCooler);
  EXPECT_EQ(model->fDAMin, 40);  // the constructor's floor
  EXPECT_FLOAT_EQ(model->fIMax, 6.01f);
  const struct {
    int dac;
    float floor, level;
  } floors[] = {{40, 40, 6.01f}, {60, 60, 5.6f}, {45, 50, 5.85f}, {10, 20, 6.4f}, {300, 255, 0.0f},
                {230, 220, 1.31f}};
  for (const auto& f : floors) {
    model->InitCooling(f.dac);
    EXPECT_EQ(model->fDAMin, f.floor) << f.dac;
    EXPECT_FLOAT_EQ(model->fIMax, f.level) << f.dac;
  }
  model->InitCooling(40);
  const struct {
    float level;
    int code;
  } levels[] = {{3.0f, 164}, {0.0f, 255}, {-1.0f, 255}, {1.31f, 220}, {6.01f, 40},
                {6.2f, 40},  {7.0f, 40},  {2.0f, 197}};
  for (const auto& l : levels) EXPECT_EQ(model->VoltageToDAC(l.level), l.code) << l.level;
  model->InitCooling(20);
  EXPECT_EQ(model->VoltageToDAC(6.3f), 24);
  EXPECT_EQ(model->VoltageToDAC(9.0f), 20);
}

TEST_F(Ktr_Cool_Test, PowerSendsTheCodeOfEitherDacKindOnlyWhenItChanges) {
  for (const int kind : {0, 1}) {
    SCOPED_TRACE(kind);
    open({.cooler_dac_kind = kind});
    model->SetCoolPower(0);
    model->SetCoolPower(0);  // the same code: not sent again
    model->SetCoolPower(100);
    EXPECT_FLOAT_EQ(model->fCoolerPowerPerc.load(), 100.0f);
    model->SetCoolPower(150);  // stored as 100, the code unchanged
    EXPECT_FLOAT_EQ(model->fCoolerPowerPerc.load(), 100.0f);
    model->SetCoolPower(-5);
    EXPECT_FLOAT_EQ(model->fCoolerPowerPerc.load(), 0.0f);
    if (kind == 1) {
      EXPECT_EQ(fpga_codes(), (std::vector<int>{14, 199, 14}));
      EXPECT_TRUE(vendor_codes().empty());
    } else {
      EXPECT_EQ(vendor_codes(), (std::vector<int>{255, 40, 255}));
      EXPECT_TRUE(fpga_codes().empty());
    }
    // A failed write is not repeated until the code changes.
    camera.clear_log();
    camera.faults.push_back({.request = static_cast<uint8_t>(kind == 1 ? 0xBD : 0xB2), .times = -1});
    model->SetCoolPower(50);
    model->SetCoolPower(50);
    camera.faults.clear();
    size_t sent = 0;
    for (const auto& r : camera.requests)
      sent += kind == 1 ? r.setup.request == 0xBD && r.setup.value == 38 : r.setup.request == 0xB2;
    EXPECT_EQ(sent, 1u);
    model.reset();
    camera.clear_log();
  }
}

TEST_F(Ktr_Cool_Test, TargetsCoolerSwitchFanAndHeaterControls) {
  open({.heater_levels = 2});
  camera.fpga[25] = 0x80;  // fan off
  const struct {
    float target;
    int stored;
  } targets[] = {{-55, -40}, {35.7f, 30}, {-12.9f, -12}, {0, 0}, {30, 30}};
  for (const auto& t : targets) {
    model->Init(false, t.target);
    EXPECT_EQ(model->iTargetTemp.load(), t.stored) << t.target;
  }
  // Through the control: clamped to the control's range first.
  ASSERT_EQ(model->SetControlValue(KTC_TARGET_TEMP, -55, false), Success);
  EXPECT_EQ(model->iTargetTemp.load(), -40);
  int64_t value = 0;
  int auto_flag = -1;
  ASSERT_EQ(model->GetControlValue(KTC_TARGET_TEMP, &value, &auto_flag), Success);
  EXPECT_EQ(value, -40);
  EXPECT_EQ(auto_flag, 0);

  // Cooler on: the ramp starts from the temperature read now.
  model->inside_temperature = 18.6f;
  ASSERT_EQ(model->SetControlValue(KTC_COOLER_ON, 1, false), Success);
  EXPECT_TRUE(model->bCoolerOn.load());
  EXPECT_EQ(model->iStartTemp, 18);
  EXPECT_EQ(model->iRampTarget, -40);
  ASSERT_EQ(model->GetControlValue(KTC_COOLER_ON, &value, &auto_flag), Success);
  EXPECT_EQ(value, 1);
  model->SetCoolPower(42.7f);
  EXPECT_TRUE(fan_register_says_on());
  ASSERT_EQ(model->GetControlValue(KTC_COOLER_POWER_PERC, &value, &auto_flag), Success);
  EXPECT_EQ(value, 42);
  // Off: the fan off and code 255 at once.
  camera.clear_log();
  ASSERT_EQ(model->SetControlValue(KTC_COOLER_ON, 0, false), Success);
  EXPECT_FALSE(model->bCoolerOn.load());
  EXPECT_EQ(vendor_codes(), std::vector<int>{255});
  EXPECT_FALSE(fan_register_says_on());

  ASSERT_EQ(model->SetControlValue(KTC_FAN_ON, 1, false), Success);
  EXPECT_TRUE(fan_register_says_on());
  ASSERT_EQ(model->GetControlValue(KTC_FAN_ON, &value, &auto_flag), Success);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(model->SetControlValue(KTC_ANTI_DEW_HEATER, 1, false), Success);
  EXPECT_EQ(camera.fpga[42], 0xC5);
  EXPECT_NE(camera.fpga[25] & 0x40, 0);
  ASSERT_EQ(model->GetControlValue(KTC_ANTI_DEW_HEATER, &value, &auto_flag), Success);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(model->SetControlValue(KTC_ANTI_DEW_HEATER, 0, false), Success);
  EXPECT_EQ(camera.fpga[42], 0);
  EXPECT_EQ(camera.fpga[25] & 0x40, 0);

  // The on bit and the level register disagree: the bit answers, the conflict is logged.
  camera.fpga[25] |= 0x40;
  {
    Dbg_Capture log;
    EXPECT_TRUE(model->GetLensHeat());
    EXPECT_NE(log.take().find("Heater Power Control Conflict with Warm UP.\n"), std::string::npos);
  }
  // A failed register read leaves 0: the fan reads as on.
  camera.faults.push_back({.request = 0xBC, .times = 1});
  camera.fpga[25] = 0x80;
  EXPECT_TRUE(model->GetFanState());
}

TEST_F(Ktr_Cool_Test, NoFanControlBelowFirmware48OrWithoutACooler) {
  camera.firmware_answer = {'V', 47};
  open();
  camera.clear_log();
  EXPECT_FALSE(model->SetFan(true));
  EXPECT_TRUE(camera.requests_of(0xBD).empty());
  model.reset();
  camera.firmware_answer = {'V', 48};
  open();
  EXPECT_TRUE(model->SetFan(true));
  model->bIsCooler = false;
  EXPECT_FALSE(model->SetFan(false));
}

class Ktr_Cool_Clock_Test : public Ktr_Cool_Test {
 protected:
  Ktr_Cool_Clock_Test() : clock_override_(clock) {}
  Virtual_Clock clock{100000};

 private:
  Ktr::Tick_Source_Override clock_override_;
};

TEST_F(Ktr_Cool_Clock_Test, ReadingsChangingTooFastAreIgnored) {
  for (const char* name : {"KTR KTCSIM64MM", "KTR RUR071MC-Cool"}) {
    SCOPED_TRACE(name);
    open({.model_name = name});
    const float limit = std::string(name).find("RUR071") != std::string::npos ? 0.11f : 2.0f;
    model->RegulateTemp(20.0f);  // the first reading is always taken
    EXPECT_FLOAT_EQ(model->fLastTemp, 20.0f);
    clock.advance(1000);
    model->RegulateTemp(20.0f + limit);  // exactly the limit per second: dropped
    EXPECT_FLOAT_EQ(model->fLastTemp, 20.0f);
    clock.advance(1000);
    model->RegulateTemp(20.0f - limit);  // over two seconds from the kept reference: taken
    EXPECT_FLOAT_EQ(model->fLastTemp, 20.0f - limit);
    // A reading of exactly 0.0 counts as no reading for the next test.
    model->fLastTemp = 0.0f;
    clock.advance(10);
    model->RegulateTemp(15.0f);
    EXPECT_FLOAT_EQ(model->fLastTemp, 15.0f);
    model.reset();
  }
}

TEST_F(Ktr_Cool_Clock_Test, TheRampKeepsTheSetpointBelowTheSensorAndAboveTheTarget) {
  open();
  model->inside_temperature = 20.0f;
  model->SetCoolPower(0);
  model->Init(true, -10.0f);
  float t = 20.0f;
  float lowest = 100.0f;
  int power_changes = 0;
  float last_power = model->fCoolerPowerPerc;
  // 30 minutes of regulation steps, 3.6 s apart; the sensor follows the setpoint at a
  // plausible 0.1 degrees per second at most.
  for (int step = 0; step < 500; ++step) {
    clock.advance(3600);
    model->RegulateTemp(t);
    const float setpoint = model->RampSetpoint();
    EXPECT_GE(setpoint, -10.0f) << step;
    if (t > 0 && t - 3 >= -10) {
      EXPECT_LE(setpoint, t - 3 + 1e-4f) << "step " << step << " at " << t;
    }
    lowest = std::min(lowest, setpoint);
    if (model->fCoolerPowerPerc != last_power) ++power_changes;
    last_power = model->fCoolerPowerPerc;
    t = std::max(setpoint, t - 0.36f);
  }
  EXPECT_FLOAT_EQ(lowest, -10.0f);  // the ramp moves on its own and reaches the target
  EXPECT_GT(power_changes, 0);
}

TEST_F(Ktr_Cool_Clock_Test, NoPowerChangeWhileAlreadyCoolingFast) {
  open();
  model->inside_temperature = 10.0f;
  model->Init(true, -20.0f);
  model->SetCoolPower(30);
  model->RegulateTemp(10.0f);
  const float power = model->fCoolerPowerPerc;
  // Warmer than the setpoint, falling 0.3 degrees per second.
  clock.advance(1000);
  model->RegulateTemp(9.7f);
  EXPECT_FLOAT_EQ(model->fLastTemp, 9.7f);
  EXPECT_FLOAT_EQ(model->fCoolerPowerPerc.load(), power);
}

TEST_F(Ktr_Cool_Clock_Test, ATinyControllerOutputEndsTheStep) {
  open();
  model->inside_temperature = 20.0f;
  model->Init(true, -10.0f);
  model->SetCoolPower(50);
  model->PID_init(1e-7f, 0, 0);
  clock.advance(3600);
  model->RegulateTemp(20.0f);  // error about -3: output -3e-7, far too small to move the code
  EXPECT_NEAR(model->fCoolerPowerPerc.load(), 50.0f, 0.01f);
}

// The regulation thread's sleeps run on the virtual clock: it sleeps in slices of 10 ms and
// looks at its run flag after each, so a stop in the middle of a 3.6 s period lets it sleep
// no further slice, however long the stop itself takes to arrive.
TEST_F(Ktr_Cool_Clock_Test, TheThreadStopsPromptlyAndSwitchesTheCoolerOff) {
  constexpr uint64_t kSliceMs = 10;
  // Holds the regulation thread inside the sleep that brings the clock to `at` until a stop
  // has cleared its run flag; the future tells it is held, `released_at` when it went on.
  std::atomic<uint64_t> released_at{0};
  const auto hold_thread_at = [&](uint64_t at) {
    auto held = std::make_shared<std::promise<void>>();
    clock.at(at, [this, held, &released_at] {
      held->set_value();
      while (model->thrAutoTemp.RunFlag()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      released_at = clock.now();
    });
    return held->get_future();
  };

  open();
  model->inside_temperature = 5.0f;
  // 200 ms of start-up, a step, 200 ms, a reading, then 1.59 s of sleep: held 800 ms into it.
  std::future<void> held = hold_thread_at(clock.now() + 200 + 200 + 800);
  ASSERT_TRUE(model->StartAutoTempThr());
  model->SetCoolPower(60);
  model->Init(true, -5.0f);
  held.wait();
  EXPECT_FLOAT_EQ(model->GetTemperature(), 5.0f);  // the thread's reading
  model->StopAutoTempThr();
  EXPECT_LE(clock.now() - released_at.load(), kSliceMs);
  ASSERT_FALSE(vendor_codes().empty());
  EXPECT_EQ(vendor_codes().back(), 255);
  EXPECT_FALSE(fan_register_says_on());
  EXPECT_FALSE(model->thrAutoTemp.IsRunning());
  // Without the thread the temperature is read now.
  model->inside_temperature = 7.0f;
  EXPECT_FLOAT_EQ(model->GetTemperature(), 7.0f);

  // The close stops a running thread the same way, here in its first sleep.
  held = hold_thread_at(clock.now() + kSliceMs);
  ASSERT_TRUE(model->StartAutoTempThr());
  model->SetCoolPower(60);
  held.wait();
  model->CloseCamera();
  EXPECT_LE(clock.now() - released_at.load(), kSliceMs);
  EXPECT_FALSE(model->thrAutoTemp.IsRunning());
  ASSERT_GE(vendor_codes().size(), 2u);
  EXPECT_NE(vendor_codes()[vendor_codes().size() - 2], 255);
  EXPECT_EQ(vendor_codes().back(), 255);
}

}  // namespace
