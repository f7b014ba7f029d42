// The VID585OV and DEV482AZ model classes as the simulated camera hears them: the start-up
// lists with their unknown rows left out, the readout modes, the line length to sensor and
// FPGA, the 2 x 2 readout's windows, gain codes, frame length and shutter (in half lines on the
// DEV482AZ), the half-unit window of the DEV482AZ, the bandwidth caps, the uncooled VID585OV,
// and frames through GetImage.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/models/CCameraS482.h"
#include "sdk/ktr/models/CCameraS585.h"

namespace {

using Sim::SimKtrCamera;
using Kind = Journal_Entry::Kind;

// Checks two sensor families, each with a plain and a Pro class, by comparing the register writes
// a simulated camera hears with expected ones. Most tests set the hardware bin, speed and
// resolution, then wrap one setter in heard and look up sensor and FPGA registers in its journal.
// The families share gain codes and the 0x3001 hold around sensor writes, but differ in register
// addresses and units: the DEV482AZ counts window, frame and shutter in halves. The last test runs
// real captures to see that the programmed sizes match the frames delivered.
constexpr uint16_t kMC = 0x585B, kPro = 0x585F, kDev = 0x482B, kDevPro = 0x482F;

class Ktr_Vid585_Test : public Ktr_Model_Family_Test {};

TEST_F(Ktr_Vid585_Test, TheStartUpListsSendOnlyTheirKnownRowsUnderTheHold) {
  EXPECT_FALSE(Ktr::Is_Complete(Ktr::kVid585StartupList));
  EXPECT_EQ(known_heard(Ktr::kVid585StartupList), (Journal{S8(0x3018, 0x14), S8(0x3014, 0x01), S8(0x3015, 0x07)}));
  EXPECT_FALSE(Ktr::Is_Complete(Ktr::kDev482StartupList));
  // Of these 142 rows the 16 known ones below are sent; the others are skipped, not written as
  // zero.
  EXPECT_EQ(Ktr::kDev482StartupList.size(), 142u);
  const Journal dev = known_heard(Ktr::kDev482StartupList);
  EXPECT_EQ(dev, (Journal{S8(0x3008, 0x7F), S8(0x3208, 0x00), S8(0x3009, 0x00), S8(0x300A, 0x5B), S8(0x300B, 0x50),
                          S8(0x301C, 0x04), S8(0x301D, 0x05), S8(0x3022, 0x00), S8(0x3024, 0xCA), S8(0x3025, 0x08),
                          S8(0x3026, 0x00), S8(0x3028, 0x4C), S8(0x3029, 0x04), S8(0x3030, 0x00), S8(0x3031, 0x01),
                          S8(0x3032, 0x01)}));
  // Multi-byte values are stored low byte first, so 0xCA at 0x3024 and 0x08 at 0x3025 make 0x08CA.
  EXPECT_EQ((0x08 << 8 | 0xCA), 2250);  // the list's frame length
  EXPECT_EQ((0x04 << 8 | 0x4C), 1100);  // and line length

  Journal vid = {S8(0x3001, 1)};
  const Journal vid_list = known_heard(Ktr::kVid585StartupList);
  vid.insert(vid.end(), vid_list.begin(), vid_list.end());
  vid.insert(vid.end(), {S8(0x3002, 1), S8(0x3018, 0x14), S8(0x3020, 0), S8(0x3021, 0), S8(0x3022, 1), S8(0x3023, 1),
                         S8(0x3001, 0)});
  Journal dev_start = {S8(0x3001, 1)};
  dev_start.insert(dev_start.end(), dev.begin(), dev.end());
  // The readout mode follows the list inside the same hold and overrides some of it: 0x3022 goes
  // from 0 to 2 and 0x3031 from 1 to 0. Sent in the other order, the list would undo the mode.
  dev_start.insert(dev_start.end(), {S8(0x3002, 1), S8(0x301C, 0x04), S8(0x3020, 0), S8(0x3021, 0), S8(0x3022, 0x02),
                                     S8(0x3031, 0), S8(0x3032, 1), S8(0x3001, 0)});
  for (const uint16_t product : {kMC, kPro, kDev, kDevPro}) {
    SCOPED_TRACE(product);
    // The casts give the arms of the conditional a common type, since the four classes do not
    // convert to one another.
    CCameraBase& camera = product == kMC    ? static_cast<CCameraBase&>(make<CCameraS585MC>(product, true, false))
                          : product == kPro ? make<CCameraS585MC_Pro>(product, true, false)
                          : product == kDev ? static_cast<CCameraBase&>(make<CCameraS482MC>(product, true, false))
                                            : make<CCameraS482MC_Pro>(product, true, false);
    expect_start(camera, product == kMC || product == kPro ? vid : dev_start, true, 0x3001);
    EXPECT_EQ(camera.iBandwidthPerc, 100);
    // Only the Pros start a cooler regulation.
    auto* cooled = dynamic_cast<CCameraCool*>(&camera);
    // For a class without CCameraCool the cast yields null and the left operand is already false,
    // so the regulation thread is not touched.
    EXPECT_EQ(cooled && cooled->thrAutoTemp.IsRunning(), product == kPro || product == kDevPro);
  }
}

TEST_F(Ktr_Vid585_Test, TheVid585ReportsNoCoolerAndRefusesItsControls) {
  CCameraS585MC& camera = make<CCameraS585MC>(kMC);
  KTCCameraInfo info{};
  camera.GetCameraProperty(&info);
  EXPECT_EQ(info.HasCooler, 0);
  EXPECT_EQ(camera.SetControlValue(KTC_COOLER_ON, 1, false), InvalidControlType);
  EXPECT_EQ(camera.SetControlValue(KTC_TARGET_TEMP, -10, false), InvalidControlType);
  EXPECT_FALSE(camera.thrAutoTemp.IsRunning());
  // Gain must still get through, which shows that the refusal covers the cooler controls and not
  // the whole call.
  EXPECT_EQ(camera.SetControlValue(KTC_GAIN, 150, false), Success);
  EXPECT_EQ(camera.iGain, 150);
}

TEST_F(Ktr_Vid585_Test, ReadoutModesTheirWindowsAndTheSensorLineLength) {
  CCameraS585MC& camera = make<CCameraS585MC>(kMC);
  struct Case {
    const char* name;
    bool hardware_bin, high_speed;
    int bin, width, height;
    int min_line, v_start, reg_3018, bin_regs, pair_3022, pair_3023, window_height, fpga_rows;
  };
  // Bin 4 is the sensor's 2 x 2 followed by 2 x 2 in software, so the FPGA delivers 1088 rows for
  // 544. Bin 3 has no sensor readout: despite the flag it uses the normal mode and reads 3 x 726 =
  // 2178 rows.
  const Case cases[] = {
      {"normal", false, false, 1, 3856, 2180, 510, 22, 0x14, 0, 1, 1, 2180 + 22, 2180},
      {"high speed", false, true, 1, 3856, 2180, 155, 22, 0x14, 0, 0, 0, 2180 + 22, 2180},
      {"hardware bin 2", true, false, 2, 1928, 1090, 155, 12, 0x05, 1, 0, 1, 2 * 1090 + 24, 1090},
      {"hardware bin 4", true, false, 4, 960, 544, 155, 12, 0x05, 1, 0, 1, 2 * 544 + 24, 2 * 544},
      {"bin 3 in software", true, false, 3, 1280, 726, 510, 22, 0x14, 0, 1, 1, 3 * 726 + 22, 3 * 726},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from bin 1 at 16 bits makes the SetResolution under test a real change in each
    // case, so that the readout registers appear in its journal.
    ASSERT_TRUE(camera.SetResolution(640, 480, 1, 4));  // a change of bin and type follows
    ASSERT_TRUE(camera.SetHardwareBin(c.hardware_bin));
    ASSERT_TRUE(camera.SetHighSpeedMode(c.high_speed));
    const Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(c.width, c.height, c.bin, 0)); });
    EXPECT_EQ(camera.iMinHMAX, c.min_line);
    EXPECT_EQ(camera.iFPGAVStart, c.v_start);
    EXPECT_EQ(camera.iBlankLines, 56);
    EXPECT_EQ(sensor_value(j, 0x3018, 1), c.reg_3018);
    // Two neighbouring registers are read as one value, so a 1 in both gives 0x0101.
    EXPECT_EQ(sensor_value(j, 0x3020, 2), c.bin_regs * 0x0101);
    EXPECT_EQ(sensor_value(j, 0x3022, 1), c.pair_3022);
    EXPECT_EQ(sensor_value(j, 0x3023, 1), c.pair_3023);
    EXPECT_EQ(sensor_value(j, 0x3046), c.window_height);
    EXPECT_EQ(fpga_value(j, 8), c.fpga_rows);
    EXPECT_EQ(fpga_value(j, 6), c.v_start);
    EXPECT_EQ(camera.iStartX, (3856 - c.width * c.bin) / 2);
    // The line length goes to the FPGA and, as trunc(x 1.85625), to the sensor.
    EXPECT_EQ(fpga_value(j, 19), camera.usHMAX);
    // Multiplying before dividing keeps the fraction until the end: a usHMAX of 510 would give
    // 151470 / 160, truncated to 946.
    EXPECT_EQ(sensor_value(j, 0x302C), camera.usHMAX * 297 / 160);
    EXPECT_TRUE(sensor_writes_held(j));
  }
  // Full frame at bin 1 centres at (0, 0); a width off the 8-column grid is refused.
  ASSERT_TRUE(camera.SetHardwareBin(false));
  ASSERT_TRUE(camera.SetResolution(3856, 2180, 1, 0));
  EXPECT_EQ(camera.iStartX, 0);
  EXPECT_EQ(camera.iStartY, 0);
  EXPECT_FALSE(camera.SetResolution(3850, 2180, 1, 0));
}

TEST_F(Ktr_Vid585_Test, GainCodesOfBothSensors) {
  struct Case {
    uint16_t product;
    int gain, stored, high, code;
  };
  // Gain is in 0.1 dB and a code step is 0.3 dB, so 79 gives 26. From 80 the high conversion gain
  // is switched on and the code restarts at zero: 600 gives (600 - 80) / 3 = 173.
  for (const Case& c : {Case{kMC, 79, 79, 0, 26}, Case{kMC, 80, 80, 1, 0}, Case{kMC, 601, 600, 1, 173},
                        Case{kMC, -1, 0, 0, 0}, Case{kDev, 600, 600, 1, 173}, Case{kDev, 79, 79, 0, 26}}) {
    SCOPED_TRACE(testing::Message() << c.product << " gain " << c.gain);
    CCameraBase& camera =
        c.product == kMC ? static_cast<CCameraBase&>(make<CCameraS585MC>(c.product)) : make<CCameraS482MC>(c.product);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(c.gain, false)); });
    EXPECT_EQ(camera.iGain, c.stored);
    // The families keep these settings at different addresses, though the codes are the same. The
    // high byte stays 0 because the largest code, 173, fits in one.
    const int conversion = c.product == kMC ? 0x3030 : 0x3034, code = c.product == kMC ? 0x306C : 0x3084;
    EXPECT_EQ(j, (Journal{S8(0x3001, 1), S8(conversion, c.high), S8(code, c.code), S8(code + 1, 0), S8(0x3001, 0)}));
  }
}

TEST_F(Ktr_Vid585_Test, FrameLengthAndShutter) {
  CCameraS585MC& camera = make<CCameraS585MC>(kMC);
  ASSERT_TRUE(camera.SetResolution(3856, 2180, 1, 0));
  const int frame = camera.iFrameTimeUs;
  const float t = camera.usHMAX * 1000.0f / 20000.0f;
  ASSERT_EQ(frame, static_cast<int>((2180 + 56) * t));
  struct Case {
    int64_t asked, stored;
    bool long_mode;
    int64_t vmax, shs;
  };
  // Up to the frame time the length stays 2236 and the shutter is 2236 - 6 - lines, held at 6 or
  // more. At a usHMAX of 510 a line is 25.5 us, so 32 us is one line and the shutter 2229. Beyond
  // the frame time the length grows to lines + 6 and the shutter stays at 6. Reaching 1 s sets the
  // mode flag but leaves this formula alone.
  for (const Case& c :
       {Case{31, 32, false, 2236, 2236 - 6 - static_cast<int>(32 / t)}, Case{frame, frame, false, 2236, 6},
        Case{frame + 1000, frame + 1000, false, static_cast<int>((frame + 1000) / t) + 6, 6},
        Case{999999, 999999, false, static_cast<int>(999999 / t) + 6, 6},
        Case{1000000, 1000000, true, static_cast<int>(1000000 / t) + 6, 6}}) {
    SCOPED_TRACE(c.asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(c.asked, false)); });
    EXPECT_EQ(camera.lExpTimeUs.load(), c.stored);
    EXPECT_EQ(camera.bLongExpMode, c.long_mode);
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x3028, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x3050, 3), c.shs);
    EXPECT_EQ(camera.iExpReg, c.vmax - 6 - c.shs);
  }
  // The 2 x 2 readout at bin 2 counts its frame in unbinned lines.
  ASSERT_TRUE(camera.SetHardwareBin(true));
  ASSERT_TRUE(camera.SetResolution(1928, 1090, 2, 0));
  Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(32, false)); });
  EXPECT_EQ(fpga_value(j, 16, 3), 2 * 1090 + 56);

  // The Pro's sensor frame is 10 ms longer than the normal one in long-exposure mode.
  CCameraS585MC_Pro& pro = make<CCameraS585MC_Pro>(kPro);
  ASSERT_TRUE(pro.SetResolution(3856, 2180, 1, 0));
  const float tp = pro.usHMAX * 1000.0f / 20000.0f;
  j = heard([&] { EXPECT_TRUE(pro.SetExp(5000000, false)); });
  EXPECT_EQ(pro.lExpTimeUs.load(), 5000000);
  // The 5 s request is stored but does not stretch the frame, unlike the uncooled class above,
  // which programs its whole second.
  EXPECT_EQ(fpga_value(j, 16, 3), static_cast<int>((pro.iFrameTimeUs + 10000) / tp) + 6);
}

TEST_F(Ktr_Vid585_Test, TheDev482WindowFrameAndShutterInHalfUnits) {
  CCameraS482MC& camera = make<CCameraS482MC>(kDev);
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  Journal j = heard([&] { EXPECT_TRUE(camera.SetStartPos(100, 51)); });
  EXPECT_EQ(camera.iStartX, 96);
  EXPECT_EQ(camera.iStartY, 50);
  // The sensor takes the start in half units, so 96 and 50 become 192 and 100. The FPGA writes are
  // bracketed by register 1, as the sensor's are by 0x3001, and its row start stays 12 wherever
  // the window lies.
  EXPECT_EQ(j, (Journal{F(1, 1), F(2, 0), F(3, 0), F(1, 0), F(1, 1), F(6, 12), F(7, 0), F(1, 0), S8(0x3001, 1),
                        S8(0x301C, 4), S8(0x303C, 192), S8(0x303D, 0), S8(0x3044, 100), S8(0x3045, 0), S8(0x3001, 0)}))
      << testing::PrintToString(j);
  // A smaller window keeps its start where it fits.
  ASSERT_TRUE(camera.SetStartPos(600, 300));
  ASSERT_TRUE(camera.SetResolution(800, 600, 1, 0));
  EXPECT_EQ(camera.iStartX, 600);
  EXPECT_EQ(camera.iStartY, 300);

  j = heard([&] { ASSERT_TRUE(camera.SetResolution(1920, 1080, 1, 0)); });
  EXPECT_EQ(sensor_value(j, 0x303E), 3840);
  // In half units again: 2 x (1080 + 24) rows.
  EXPECT_EQ(sensor_value(j, 0x3046), 2208);
  EXPECT_EQ(fpga_value(j, 4), 1920);
  EXPECT_EQ(fpga_value(j, 8), 1080);
  EXPECT_EQ(fpga_value(j, 64, 4), -1) << "no FPGA frame size";
  EXPECT_EQ(camera.iBlankLines, 42);
  EXPECT_EQ(camera.iFPGAVStart, 12);
  // An output row takes two line lengths here, hence the factor 2 that the VID585OV's line time
  // lacks.
  const float t = 2.0f * camera.usHMAX * 1000.0f / 20000.0f;
  EXPECT_EQ(camera.iFrameTimeUs, static_cast<int>((1080 + 42) * t));
  // No frame length in the sensor: the FPGA's only, in half lines, and so the shutter.
  for (const int64_t exposure : {int64_t{32}, int64_t{5000}, int64_t{200000}}) {
    SCOPED_TRACE(exposure);
    j = heard([&] { EXPECT_TRUE(camera.SetExp(exposure, false)); });
    const int64_t vmax = fpga_value(j, 16, 3), shs = sensor_value(j, 0x3050, 3);
    EXPECT_EQ(vmax % 2, 0);
    EXPECT_EQ(shs % 2, 0);
    EXPECT_EQ(sensor_value(j, 0x3028, 3), -1);
    // A long exposure stretches the frame to lines + 6 with the shutter at its minimum; a shorter
    // one keeps 1122 rows and moves the shutter. Both are worked out in whole lines and then
    // doubled, so they are even and the minimum of 6 reads as 12.
    if (exposure > camera.iFrameTimeUs) {
      EXPECT_EQ(shs, 12);
      EXPECT_EQ(vmax, 2 * (static_cast<int>(exposure / t) + 6));
    } else {
      EXPECT_EQ(vmax, 2 * (1080 + 42));
      EXPECT_EQ(shs, 2 * std::max(1080 + 42 - 6 - static_cast<int>(exposure / t), 6));
    }
  }
  // The hardware bin is accepted and changes nothing.
  j = heard([&] { EXPECT_TRUE(camera.SetHardwareBin(true)); });
  EXPECT_TRUE(j.empty());
  EXPECT_FALSE(camera.bHardwareBin);
}

TEST_F(Ktr_Vid585_Test, BandwidthCapsAndAutomaticStart) {
  CCameraS585MC& vid = make<CCameraS585MC>(kMC);
  // Manual values are held between 40 and 100, and the automatic setting ignores the number passed
  // and takes 100.
  for (const auto& [asked, automatic, stored] :
       {std::tuple{30, false, 40}, std::tuple{120, false, 100}, std::tuple{50, false, 50}, std::tuple{50, true, 100}}) {
    ASSERT_TRUE(vid.SetFPSPerc(asked, automatic));
    EXPECT_EQ(vid.iBandwidthPerc, stored);
  }
  // DEV482AZ: 16-bit high-speed output without the buffer takes 90 % at most.
  CCameraS482MC& dev = make<CCameraS482MC>(kDev);
  ASSERT_TRUE(dev.SetHighSpeedMode(true));
  ASSERT_TRUE(dev.SetResolution(1920, 1080, 1, 4));
  EXPECT_EQ(dev.iMinHMAX, 98);
  ASSERT_TRUE(dev.SetFPSPerc(100, false));
  EXPECT_EQ(dev.iBandwidthPerc, 90);
  // Going back to 8 bits lifts the cap, but the percentage is asked for again here before 100 is
  // expected.
  ASSERT_TRUE(dev.SetResolution(1920, 1080, 1, 0));
  ASSERT_TRUE(dev.SetFPSPerc(100, false));
  EXPECT_EQ(dev.iBandwidthPerc, 100);
  // The line: trunc(usHMAX x 1.85625) in 0x3028; the logged rate counts two line lengths a line.
  std::string log;
  Journal j;
  {
    Dbg_Capture capture;
    j = heard([&] { ASSERT_TRUE(dev.SetFPSPerc(80, false)); });
    log = capture.take();
  }
  // On this sensor 0x3028 holds the line length, while on the VID585OV the same address holds the
  // frame length.
  EXPECT_EQ(sensor_value(j, 0x3028), dev.usHMAX * 297 / 160);
  EXPECT_NE(log.find("[SetFPSPerc]: Sensor HMAX:0X"), std::string::npos) << log;
}

TEST_F(Ktr_Vid585_Test, HighSpeedRestartsADev482CaptureAndFramesArrive) {
  struct Case {
    uint16_t product;
    bool hardware_bin;
    int bin, read;
  };
  // The last number is how much larger the transfer is than the image along each side: 1 where the
  // sensor does the whole bin, 2 where software still has to halve the frame.
  for (const Case& c : {Case{kMC, true, 2, 1}, Case{kMC, true, 4, 2}, Case{kDev, false, 2, 2}}) {
    SCOPED_TRACE(testing::Message() << c.product << " bin " << c.bin);
    CCameraBase& camera =
        c.product == kMC ? static_cast<CCameraBase&>(make<CCameraS585MC>(c.product)) : make<CCameraS482MC>(c.product);
    camera.bRawOutput = true;
    ASSERT_TRUE(camera.SetHardwareBin(c.hardware_bin));
    ASSERT_TRUE(camera.SetResolution(64, 48, c.bin, 0));
    ASSERT_TRUE(camera.SetExp(1000, false));
    std::vector<uint8_t> image(64 * 48);
    int got = 0;
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(false));
    // The short timeout may expire before a frame is ready, so failed reads are simply tried again
    // until two images have come.
    ASSERT_TRUE(eventually([&] {
      if (camera.GetImage(image.data(), static_cast<int>(image.size()), 100)) ++got;
      return got >= 2;
    }));
    if (c.product == kDev) {
      // High speed stops the capture, reprograms the readout and starts it again.
      const int begun = device->frames_begun.load();
      ASSERT_TRUE(camera.SetHighSpeedMode(true));
      EXPECT_TRUE(camera.IsCapturing());
      // Two more frames are required, so a single late one from before the restart cannot satisfy
      // the check.
      ASSERT_TRUE(eventually([&] { return device->frames_begun.load() > begun + 1; }));
    }
    camera.StopCapture();
    if (c.product == kDev) {
      // One line comes from StartCapture and one from the restart; the log capture is opened
      // before both.
      EXPECT_EQ(count_of(capture.take(), "[WorkingFunc]: working thread begin!\n"), 2u);
    }
    EXPECT_EQ(device->frame_bytes, 64 * c.read * 48 * c.read);
    EXPECT_EQ(device->sensor8[0x3000], 1);
  }
}

}  // namespace
