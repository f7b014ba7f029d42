// The run of one row of the sensor driver tables.

#include "Driver_Rows.h"

using namespace vnt;

// Set again before each mode, so that a mode's expected writes do not depend on what the previous
// mode left in these fields.
void preset_trigger_fields(Driver_Rig& rig) {
  rig.hw->trigger_fields[0] = 3;
  rig.hw->trigger_fields[1] = 5;
  rig.hw->trigger_fields[2] = rig.hw->trigger_fields[3] = 0;
}

// Init is reached through the base class. The result is null if the driver does not derive from
// it, and the unique_ptr keeps ownership.
CSensorBase* base_of(const std::unique_ptr<SensorInf>& driver) {
  return dynamic_cast<CSensorBase*>(driver.get());
}

void check_driver_row(const Driver_Row& row, bool probed) {
  SCOPED_TRACE(row.name);
  const auto make = [&](Driver_Rig& rig) {
    return probed ? CreateSensorForQuery(row.type, rig.device.get())
                  : CreateSensor(row.type, rig.device.get());
  };
  {
    // Init gets a rig and driver of its own, because the expected SetMode trace already includes
    // Init's calls and must start from an untouched device.
    Driver_Rig rig(row.board);
    auto driver = make(rig);
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(rig.calls().empty());  // making a driver touches nothing
    EXPECT_EQ(base_of(driver)->Init(), 0);
    EXPECT_TRUE(same_calls(rig.calls(), row.init));
  }
  Driver_Rig rig(row.board);
  auto driver = make(rig);
  // SetMode takes a pointer that is not const, so it gets a copy and the row stays unchanged.
  CameraInitParam param = row.param;
  ASSERT_EQ(driver->SetMode(&param), 0);
  EXPECT_TRUE(same_calls(rig.calls(), row.set_mode));
  int gain = -1;
  driver->GetAnalogGain(&gain);
  EXPECT_EQ(gain, row.gain_after_mode);

  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    // Clearing before each step limits the trace to the calls of that step.
    rig.clear();
    ASSERT_EQ(driver->SetFrameSpeed(level), 0);
    EXPECT_TRUE(same_calls(rig.calls(), row.speeds[level].writes));
    int line_ns = 0, got_level = -1;
    double frame_us = 0;
    driver->GetLineTime(&line_ns);
    driver->GetFrameTime(&frame_us);
    driver->GetFrameSpeed(&got_level);
    EXPECT_EQ(line_ns, static_cast<int>(row.speeds[level].line_ns));
    EXPECT_NEAR(frame_us, row.speeds[level].frame_us, 1e-6 * row.speeds[level].frame_us);
    EXPECT_EQ(got_level, row.has_levels ? level : 2);
  }
  // A level the driver does not have changes nothing.
  if (row.other_levels_refused) {
    // The loop above ended on level 2, so a refused level must leave 2 in force.
    rig.clear();
    EXPECT_EQ(driver->SetFrameSpeed(3), row.has_levels ? -6 : 0);
    EXPECT_EQ(driver->SetFrameSpeed(-1), row.has_levels ? -6 : 0);
    EXPECT_TRUE(rig.calls().empty());
    int level = -1;
    driver->GetFrameSpeed(&level);
    EXPECT_EQ(level, 2);
  }

  rig.clear();
  EXPECT_EQ(driver->StartCapture(), 0);
  EXPECT_TRUE(same_calls(rig.calls(), row.start)) << "start";
  rig.clear();
  EXPECT_EQ(driver->StopCapture(), 0);
  EXPECT_TRUE(same_calls(rig.calls(), row.stop)) << "stop";
  rig.clear();
  EXPECT_EQ(driver->SoftTrigger(), row.soft_result);
  EXPECT_TRUE(same_calls(rig.calls(), row.soft)) << "soft trigger";
  for (int mode = 0; mode < 3; ++mode) {
    preset_trigger_fields(rig);
    rig.clear();
    EXPECT_EQ(driver->SetTriggerSource(mode), 0);
    EXPECT_TRUE(same_calls(rig.calls(), row.triggers[mode])) << "trigger mode " << mode;
  }
  // An unknown trigger mode is accepted with result 0 but must send nothing.
  rig.clear();
  EXPECT_EQ(driver->SetTriggerSource(3), 0);
  EXPECT_TRUE(rig.calls().empty());
}
