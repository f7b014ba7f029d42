// The VAV183UZ Oze class as the simulated camera hears it: CalcParaVal's window for each bin
// with its refusal of an impossible one, the four readout modes with their line lengths and
// LVDS channel modes, gain from its 2048-based code, the offset's two writes, SetExp by camera
// mode with its refusal during a trigger-mode capture and the long-exposure mode it keeps
// while a worker runs, and the trigger worker receiving frames of the class's readout size.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/models/CCameraS183MC_Pro.h"
#include "support/Log_Capture.h"

namespace {

constexpr uint16_t kOze = 0x183F;

class Ktr_Vav183_Test : public Ktr_Model_Family_Test {};

TEST_F(Ktr_Vav183_Test, CalcParaValPlacesTheWindowOfEachBin) {
  // Before any window is set the full frame's values stand.
  {
    CCameraS183MC_Pro fresh;
    EXPECT_EQ(fresh.iParaHeight, 3672);
    EXPECT_EQ(fresh.iParaWidth, 5496);
    EXPECT_EQ(fresh.iParaVMAX, 3727);
  }
  CCameraS183MC_Pro& camera = make<CCameraS183MC_Pro>(kOze);
  EXPECT_GT(camera.iFrameTimeUs, 0);
  struct Case {
    const char* name;
    bool hardware_bin;
    int width, height, bin;
    int start_x, h_start, v_start, rows, columns, vmax, cut;
  };
  for (const Case& c : {Case{"full frame", false, 5496, 3672, 1, 0, 120, 28, 3672, 5496, 3727, 0},
                        Case{"software bin 2", false, 2744, 1836, 2, 4, 124, 28, 3672, 5488, 3727, 0},
                        Case{"hardware bin 2", true, 2744, 1836, 2, 4, 62, 8, 1836, 2744, 3708, 0},
                        Case{"hardware bin 3", true, 1832, 1224, 3, 0, 40, 8, 1224, 1832, 3744, 0},
                        Case{"hardware bin 4", true, 1368, 918, 4, 12, 66, 8, 1836, 2736, 3708, 1836}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(camera.SetHardwareBin(c.hardware_bin));
    const Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(c.width, c.height, c.bin, 0)); });
    EXPECT_EQ(camera.iStartX, c.start_x);
    EXPECT_EQ(camera.iParaHStart, c.h_start);
    EXPECT_EQ(camera.iParaVStart, c.v_start);
    EXPECT_EQ(camera.iParaHeight, c.rows);
    EXPECT_EQ(camera.iParaWidth, c.columns);
    EXPECT_EQ(camera.iParaVMAX, c.vmax);
    EXPECT_EQ(sensor_value(j, 0x71), c.cut);
    EXPECT_EQ(fpga_value(j, 2), c.h_start);
    EXPECT_EQ(fpga_value(j, 8), c.rows);
    EXPECT_EQ(fpga_value(j, 4), c.columns);
    EXPECT_EQ(camera.CalcFrameSize(), c.rows * c.columns);
  }
  EXPECT_FALSE(camera.SetResolution(2748, 1836, 2, 0)) << "a width off the 8-column grid";
  // A bin the sensor has no readout for keeps the window.
  camera.iBin = 5;
  Dbg_Capture capture;
  camera.CalcParaVal();
  EXPECT_NE(capture.take().find("[CalcParaVal]: Wrong bin mode!\n"), std::string::npos);
  EXPECT_EQ(camera.iParaVMAX, 3708);
  EXPECT_EQ(camera.iParaWidth, 2736);
  camera.iBin = 4;
}

TEST_F(Ktr_Vav183_Test, ReadoutModesGainAndOffset) {
  CCameraS183MC_Pro& camera = make<CCameraS183MC_Pro>(kOze);
  struct Mode {
    const char* name;
    bool hardware_bin, high_speed;
    int bin, type;
    std::vector<int> regs;
    int min_pkg, channel_bits;
  };
  for (const Mode& m : {Mode{"hardware bin 2", true, false, 2, 0, {0x22, 0x19, 0x11, 0x70, 0x50}, 115, 0x04},
                        Mode{"hardware bin 3", true, false, 3, 0, {0x33, 0x2E, 0x18, 0x30, 0x50}, 80, 0x06},
                        Mode{"hardware bin 4", true, false, 4, 0, {0x22, 0x19, 0x11, 0x70, 0x50}, 115, 0x04},
                        Mode{"high speed", false, true, 2, 0, {0x00, 0x00, 0x01, 0x20, 0x50}, 220, 0x00},
                        Mode{"high speed at 16 bits", false, true, 2, 4, {0x00, 0x00, 0x03, 0x30, 0x50}, 250, 0x00},
                        Mode{"normal", false, false, 2, 0, {0x00, 0x00, 0x03, 0x30, 0x50}, 250, 0x00}}) {
    SCOPED_TRACE(m.name);
    ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
    camera.bHighSpeed = m.high_speed;
    ASSERT_TRUE(camera.SetHardwareBin(m.hardware_bin));
    const Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(640, 480, m.bin, m.type)); });
    EXPECT_NE(find_run(j, {S8(0x03, m.regs[0]), S8(0x04, m.regs[1]), S8(0x05, m.regs[2]), S8(0x06, m.regs[3]),
                           S8(0x07, m.regs[4])}),
              std::string::npos)
        << testing::PrintToString(j);
    EXPECT_EQ(camera.iMinHMAX, m.min_pkg);
    EXPECT_EQ(camera.usHMAX, m.min_pkg);  // the DDR buffer's line length
    EXPECT_EQ(device->fpga[0] & 0x06, m.channel_bits);
  }
  // The high-speed switch: stored only at 16 bits; at 8 bits outside a hardware bin the readout.
  ASSERT_TRUE(camera.SetHardwareBin(false));
  camera.bHighSpeed = false;
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 4));
  Journal j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
  ASSERT_TRUE(camera.SetHighSpeedMode(false));
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(true)); });
  EXPECT_EQ(camera.iMinHMAX, 220);
  EXPECT_EQ(device->fpga[10] & 0x11, 0x00);  // the FPGA's fast pixel mode

  struct Case {
    int asked, stored, code, digital;
  };
  for (const Case& c : {Case{270, 270, 1956, 0}, Case{271, 271, 1867, 1}, Case{451, 450, 1956, 3}, Case{-3, 0, 0, 0}}) {
    SCOPED_TRACE(c.asked);
    j = heard([&] { EXPECT_TRUE(camera.SetGain(c.asked, false)); });
    EXPECT_EQ(camera.iGain, c.stored);
    EXPECT_EQ(j, (Journal{S8(0x09, c.code & 0xFF), S8(0x0A, c.code >> 8), S8(0x11, c.digital)}));
  }
  j = heard([&] { EXPECT_TRUE(camera.SetOffset(8)); });
  EXPECT_EQ(j, (Journal{S8(0x45, 0x00), S8(0x45, 0x08)}));
}

TEST_F(Ktr_Vav183_Test, SetExpByCameraModeAndWhileAWorkerRuns) {
  plug(kOze).frame_interval_ms = 10;
  CCameraS183MC_Pro& camera = make<CCameraS183MC_Pro>(kOze);
  camera.bRawOutput = true;
  ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
  const int frame = camera.iFrameTimeUs;
  ASSERT_GT(frame, 0);
  // Camera mode 2: longer than a frame, the sensor gets the frame time and the FPGA times it.
  camera.iCameraMode = 2;
  Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(frame + 5000, false)); });
  EXPECT_EQ(fpga_value(j, 40, 1) & 0x02, 0x02);
  EXPECT_EQ(fpga_value(j, 16, 3), camera.iParaVMAX);
  EXPECT_EQ(sensor_value(j, 0x0B), 8);
  j = heard([&] { EXPECT_TRUE(camera.SetExp(frame / 2, false)); });
  EXPECT_EQ(fpga_value(j, 40, 1) & 0x02, 0x00);
  EXPECT_GT(sensor_value(j, 0x0B), 8);
  EXPECT_EQ(sensor_value(j, 0x0F), 0);
  camera.iCameraMode = 7;
  {
    Dbg_Capture capture;
    j = heard([&] { EXPECT_TRUE(camera.SetExp(frame + 5000, false)); });
    EXPECT_NE(capture.take().find("[SetExp]: Do not have this mode!"), std::string::npos);
  }
  EXPECT_EQ(fpga_value(j, 40, 1), -1) << "register 40 untouched";
  EXPECT_GT(fpga_value(j, 16, 3), camera.iParaVMAX);

  // A trigger-mode capture: the trigger worker receives frames; SetExp is refused meanwhile.
  ASSERT_EQ(camera.SetCameraMode(1), Success);
  ASSERT_TRUE(camera.SetExp(20000, false));
  Dbg_Capture capture;
  ASSERT_TRUE(camera.StartCapture(false));
  EXPECT_TRUE(camera.thrTrigger.IsRunning());
  const int begun = device->frames_begun.load();
  EXPECT_TRUE(eventually([&] { return device->frames_begun.load() >= begun + 2; }));
  {
    std::scoped_lock lock(camera.csCamera);
    EXPECT_FALSE(camera.SetExp(30000, false));
  }
  EXPECT_EQ(camera.lExpTimeUs.load(), 20000);
  camera.StopCapture();
  EXPECT_EQ(device->frame_bytes, 64 * 48);
  EXPECT_NE(capture.take().find("[TriggerFunc]: Trigger working thread begin!\n"), std::string::npos);

  // Video: long-exposure mode entered at 1 s, kept while the worker runs.
  ASSERT_EQ(camera.SetCameraMode(0), Success);
  ASSERT_TRUE(camera.SetExp(1000000, false));
  EXPECT_TRUE(camera.bLongExpMode);
  ASSERT_TRUE(camera.StartCapture(false));
  {
    std::scoped_lock lock(camera.csCamera);
    EXPECT_TRUE(camera.SetExp(999999, false));
    EXPECT_TRUE(camera.bLongExpMode);
  }
  camera.StopCapture();
  EXPECT_TRUE(camera.SetExp(999999, false));
  EXPECT_FALSE(camera.bLongExpMode);
}

TEST_F(Ktr_Vav183_Test, AHardwareBin4FrameOfTheClassesReadoutSizeIsHalvedInSoftware) {
  plug(kOze).frame_interval_ms = 10;
  CCameraS183MC_Pro& camera = make<CCameraS183MC_Pro>(kOze);
  expect_bin4_read_at_twice_the_size(camera);
}

}  // namespace
