// Sensor timing of the CCmos models over the simulated camera's register log: clock dividers
// and line length for every timing variant, speed, width band and sample width, the longest
// frame time, long-exposure timing, the sensor start, the FPGA line time, the readout window
// and the scheduled rewrite.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Stand_In_Sensor.h"

namespace {

namespace reg = zel::stand_in_reg;
using Variant = zel::Timing_Variant;

struct Timing {
  uint16_t p, s, v, line;
  friend bool operator==(const Timing&, const Timing&) = default;
};

std::ostream& operator<<(std::ostream& o, const Timing& t) {
  return o << "P " << t.p << ", S " << t.s << ", V " << t.v << ", line " << t.line;
}

// What the timing registers were set to, in the order the routine writes them.
Timing written(const Sim::Sim_Zelcam_Camera& sim) {
  std::vector<uint16_t> order;
  Timing t{0, 0, 0, 0};
  for (const auto& [r, v] : sim.register_writes()) {
    if (r == 0x3030) t.p = v;
    if (r == 0x302C) t.s = v;
    if (r == 0x302A) t.v = v;
    if (r == 0x300C) t.line = v;
    if (r == 0x3030 || r == 0x302E || r == 0x302C || r == 0x302A || r == 0x300C) order.push_back(r);
  }
  EXPECT_EQ(order, (std::vector<uint16_t>{0x3030, 0x302E, 0x302C, 0x302A, 0x300C}));
  EXPECT_EQ(sim.last_write(0x302E), 2);
  return t;
}

// The line lengths the timing routines choose, by variant, resolution, speed, width band and
// sample width.
uint16_t expected_line(Variant variant, bool full, int speed, int band, bool wide) {
  static const uint16_t full8[5][5] = {{1830, 2000, 2100, 2200, 2300},
                                       {1630, 1800, 1900, 2000, 2100},
                                       {1430, 1600, 1700, 1800, 1900},
                                       {2230, 2400, 2500, 2550, 2600},
                                       {1830, 2000, 2100, 2150, 2200}};
  static const uint16_t full12[5][5] = {{2230, 2400, 2500, 2600, 2700},
                                        {2030, 2200, 2300, 2400, 2500},
                                        {1830, 2000, 2100, 2200, 2300},
                                        {2230, 2400, 2500, 2550, 2600},
                                        {1830, 2000, 2100, 2150, 2200}};
  static const uint16_t full67[5][5] = {{2000, 2050, 2100, 2150, 2200},
                                        {1800, 1850, 1900, 1950, 2000},
                                        {1600, 1650, 1700, 1750, 1800},
                                        {1400, 1450, 1500, 1550, 1600},
                                        {1450, 1450, 1450, 1450, 1450}};
  static const uint16_t other_wide[5] = {2700, 2600, 2500, 2400, 2300};
  static const uint16_t other8[5] = {2500, 2400, 2300, 2400, 2300};
  static const uint16_t other67[5] = {2200, 2000, 1800, 1600, 1450};
  switch (variant) {
    case Variant::Models_01_02_04:
      if (full) return (wide ? full12 : full8)[speed][band];
      return (wide ? other_wide : other8)[speed];
    case Variant::Model_03:
      return full ? full8[speed][band] : other8[speed];
    case Variant::Models_06_07:
      if (full) return speed == 4 && wide ? 1500 : full67[speed][band];
      return other67[speed];
  }
  return 0;
}

uint16_t expected_v(Variant variant, bool full, int speed, bool wide) {
  switch (variant) {
    case Variant::Models_01_02_04:
      if (wide) return 16;
      return speed <= 2 ? 8 : (full ? 6 : 5);
    case Variant::Model_03:
      return speed <= 2 ? 8 : (full ? 6 : 5);
    case Variant::Models_06_07:
      return wide ? 12 : 6;
  }
  return 0;
}

class Zelcam_Timing : public Zelcam_Camera_Test {};

}  // namespace

TEST_F(Zelcam_Timing, clock_dividers_and_line_length_for_every_variant_speed_band_and_width) {
  const struct {
    uint16_t product;
    Variant variant;
    uint16_t p;
  } models[] = {{0xB124, Variant::Models_01_02_04, 40},
                {0xB122, Variant::Model_03, 40},
                {0x1004, Variant::Models_06_07, 42}};
  const uint32_t widths[5] = {1024, 1100, 1150, 1200, 1280};
  uint8_t address = 5;
  for (const auto& m : models) {
    Open_Camera cam = open_camera(m.product, true, address++);
    auto& sensor = static_cast<zel::CCmos&>(*cam.usb);
    zel::PLHlperBase& layer = *cam.layer;
    layer.pipe8->currentExposure = 1000;  // short: the line length stays
    for (const bool wide : {false, true}) {
      layer.pixel_format = wide ? 2 : 0;  // 12 bits or 8 (not started: only the code)
      for (const uint8_t resolution : {0, 1}) {
        sensor.set_resolution_index(resolution);
        for (int speed = 0; speed <= 4; ++speed) {
          for (int band = 0; band < 5; ++band) {
            sensor.window_width = widths[band];
            cam.sim->clear_requests();
            sensor.ApplyTiming(m.variant, static_cast<uint16_t>(speed), false, layer);
            // Model 03 has no wide timing whatever the format says.
            const bool w = wide && m.variant != Variant::Model_03;
            const Timing expected{m.p, 2, expected_v(m.variant, resolution == 0, speed, w),
                                  expected_line(m.variant, resolution == 0, speed, band, w)};
            ASSERT_EQ(written(*cam.sim), expected)
                << m.product << " wide " << wide << " resolution " << int{resolution} << " speed "
                << speed << " band " << band;
            EXPECT_EQ(sensor.applied_line_length, expected.line);
            EXPECT_EQ(sensor.line_length, expected.line);
          }
        }
      }
    }
    // Long exposure, whatever the speed: the same slow timing on every variant.
    for (int speed = 0; speed <= 4; ++speed) {
      cam.sim->clear_requests();
      sensor.ApplyTiming(m.variant, static_cast<uint16_t>(speed), true, layer);
      EXPECT_EQ(written(*cam.sim), (Timing{32, 6, 12, 0xFFFE}));
    }
    close_camera(cam);
  }
}

TEST_F(Zelcam_Timing, an_exposure_longer_than_65535_lines_takes_the_longest_line) {
  Open_Camera cam = open_camera(0xB124);
  auto& sensor = static_cast<zel::CCmos&>(*cam.usb);
  zel::PLHlperBase& layer = *cam.layer;
  sensor.set_resolution_index(0);
  sensor.window_width = 1280;
  // Speed 0, 8 bits: V 8, line 2300, P 40, S 2. 65535 lines take
  // (65535 x 32 x 2300 + 480) / 960 = 5024350 us, beyond 32 bits on the way.
  layer.pipe8->currentExposure = 5000000;
  cam.sim->clear_requests();
  sensor.ApplyTiming(Variant::Models_01_02_04, 0, false, layer);
  EXPECT_EQ(written(*cam.sim).line, 2300);
  layer.pipe8->currentExposure = 5024350;
  cam.sim->clear_requests();
  sensor.ApplyTiming(Variant::Models_01_02_04, 0, false, layer);
  EXPECT_EQ(written(*cam.sim).line, 2300);
  layer.pipe8->currentExposure = 5024351;
  cam.sim->clear_requests();
  sensor.ApplyTiming(Variant::Models_01_02_04, 0, false, layer);
  EXPECT_EQ(written(*cam.sim).line, 0xFFFE);
  EXPECT_EQ(sensor.line_length, 2300u);  // chosen; applied is the longest
  EXPECT_EQ(sensor.applied_line_length, 0xFFFEu);
  layer.pipe8->currentExposure = 6000000;
  cam.sim->clear_requests();
  sensor.ApplyTiming(Variant::Models_01_02_04, 0, false, layer);
  EXPECT_EQ(written(*cam.sim).line, 0xFFFE);
}

TEST_F(Zelcam_Timing, the_exposure_setter_switches_to_long_exposure_timing_above_89_s) {
  Open_Camera cam = open_camera(0xB124);
  auto& sensor = static_cast<zel::CCmos&>(*cam.usb);
  zel::PLHlperBase& layer = *cam.layer;
  cam.sim->clear_requests();
  EXPECT_EQ(layer.SetExpoTime(89000000), S_OK);
  EXPECT_TRUE(cam.sim->writes_to(0x301A).empty());
  EXPECT_EQ(cam.sim->last_write(reg::kExposureHigh), 89000000 >> 16);
  layer.pipe8->currentExposure = 89000001;
  EXPECT_EQ(layer.SetExpoTime(89000001), S_OK);
  EXPECT_EQ(sensor.long_exposure, 1u);
  EXPECT_EQ(cam.sim->writes_to(0x301A), (std::vector<uint16_t>{0x10D8, 0x10DE}));
  EXPECT_EQ(cam.sim->last_write(0x300C), 0xFFFE);
  cam.sim->clear_requests();
  EXPECT_EQ(layer.SetExpoTime(90000000), S_OK);  // no change of timing
  EXPECT_TRUE(cam.sim->writes_to(0x301A).empty());
  EXPECT_EQ(layer.SetExpoTime(1000), S_OK);
  EXPECT_EQ(sensor.long_exposure, 0u);
  EXPECT_EQ(cam.sim->writes_to(0x301A), (std::vector<uint16_t>{0x10D8, 0x10DE}));
}

TEST_F(Zelcam_Timing, the_window_write_sets_the_width_the_timing_and_the_window) {
  Open_Camera cam = open_camera(0xB124);
  auto& sensor = static_cast<zel::CCmos&>(*cam.usb);
  sensor.speed_level = 0;
  cam.sim->clear_requests();
  sensor.WriteSensorWindow(zel::Roi{100, 50, 1200, 850});
  EXPECT_EQ(sensor.window_width, 1100u);
  EXPECT_EQ(cam.sim->writes_to(0x301A), (std::vector<uint16_t>{0x10D8}));
  EXPECT_EQ(cam.sim->last_write(0x300C), 2000);  // speed 0, band "up to 1100", 8 bits
  EXPECT_EQ(cam.sim->last_write(0x3002), 50);
  EXPECT_EQ(cam.sim->last_write(0x3004), 100);
  EXPECT_EQ(cam.sim->last_write(0x3006), 849);
  EXPECT_EQ(cam.sim->last_write(0x3008), 1199);
  // The binned resolution addresses the sensor in full-resolution pixels.
  sensor.set_resolution_index(1);
  cam.sim->clear_requests();
  sensor.WriteSensorWindow(zel::Roi{});
  EXPECT_EQ(sensor.window_width, 640u);
  EXPECT_EQ(cam.sim->last_write(0x3006), 959);
  EXPECT_EQ(cam.sim->last_write(0x3008), 1279);
}

TEST_F(Zelcam_Timing, the_sensor_start_tries_five_times_then_goes_on) {
  Open_Camera cam = open_camera(0xB133);  // ZelModel05
  auto& sensor = static_cast<zel::CCmos&>(*cam.usb);
  const std::vector<std::pair<uint16_t, uint16_t>> list = {
      {0x301A, 1},      {0x3082, 0x0029}, {0x301E, 0x0000}, {0x3044, 0x0000}, {0x3064, 0x1802},
      {0x301A, 0x10D8}, {0x30D4, 0xC007}, {0x30BA, 0x0008}, {0x301A, 0x10DE}, {0x301A, 0x10D8}};
  cam.sim->clear_requests();
  const auto start = std::chrono::steady_clock::now();
  sensor.InitSensor();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  size_t reads = 0;
  for (const auto& r : cam.sim->requests_with(0x0A))
    if (r.setup.length == 3 && r.index == 0x3000) ++reads;
  EXPECT_EQ(reads, 5u);
  EXPECT_EQ(cam.sim->register_writes(), list);
  // Five waits of 20 ms, 20 ms after the reset and the list's 300 ms pause.
  EXPECT_GE(elapsed, std::chrono::milliseconds(400));

  cam.sim->sensor[0x3000] = 0x2402;
  cam.sim->clear_requests();
  sensor.InitSensor();
  reads = 0;
  for (const auto& r : cam.sim->requests_with(0x0A))
    if (r.setup.length == 3) ++reads;
  EXPECT_EQ(reads, 1u);
  EXPECT_EQ(cam.sim->register_writes(), list);
}

namespace {

// The (register, value) pairs of the FPGA writes that travel masked with request 0x0D.
std::vector<std::pair<uint16_t, uint16_t>> fpga_writes(const Sim::Sim_Zelcam_Camera& sim,
                                                       uint16_t mask) {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  for (const auto& r : sim.requests_with(0x0D))
    out.emplace_back(static_cast<uint16_t>(r.setup.index ^ mask),
                     static_cast<uint16_t>(r.setup.value ^ mask));
  return out;
}

}  // namespace

TEST_F(Zelcam_Timing, fpga_line_time_and_readout_window_of_models_08_and_09) {
  Open_Camera cam = open_camera(0x10FF);  // ZelModel08
  auto& sensor = static_cast<zel::CCmos&>(*cam.usb);
  zel::PLHlperBase& layer = *cam.layer;
  const uint16_t mask = cam.usb->request_mask();
  const struct {
    uint16_t speed;
    bool wide;
    uint16_t time;
  } cases[] = {{0, false, 6800}, {1, false, 5100}, {2, false, 3400}, {3, false, 3400},
               {0, true, 13600}, {1, true, 10200}, {2, true, 6800}};
  for (const auto& c : cases) {
    layer.pixel_format = c.wide ? 2 : 0;
    cam.sim->clear_requests();
    sensor.SetLineTime(c.speed, layer);
    EXPECT_EQ(fpga_writes(*cam.sim, mask),
              (std::vector<std::pair<uint16_t, uint16_t>>{{0x8000, c.time}}));
    EXPECT_EQ(sensor.applied_line_length, c.time);
  }
  layer.pixel_format = 0;
  sensor.speed_level = 1;
  cam.sim->clear_requests();
  sensor.SetRoiRegisters(1920, 1080, 300, 700, layer, false);
  EXPECT_EQ(sensor.line_length, 1080u);
  // Low byte first, then bits 8 to 10.
  EXPECT_EQ(cam.sim->register_writes(),
            (std::vector<std::pair<uint16_t, uint16_t>>{{0x303C, (700 + 8) & 0xFF},
                                                        {0x303D, (700 + 8) >> 8},
                                                        {0x303E, 1080 & 0xFF},
                                                        {0x303F, 1080 >> 8},
                                                        {0x3040, (300 + 12) & 0xFF},
                                                        {0x3041, (300 + 12) >> 8},
                                                        {0x3042, 1920 & 0xFF},
                                                        {0x3043, (1920 >> 8) & 7},
                                                        {reg::kExposureHigh, 0},
                                                        {reg::kExposureLow, 10000}}));
  EXPECT_EQ(fpga_writes(*cam.sim, mask),
            (std::vector<std::pair<uint16_t, uint16_t>>{
                {0x8200, 1920}, {0x8400, 1080}, {0x8600, 0}, {0x8800, 13}, {0x8000, 5100}}));
  // A model with its own speed operation re-applies the speed through it.
  cam.sim->clear_requests();
  sensor.SetRoiRegisters(640, 480, 0, 0, layer, true);
  EXPECT_EQ(layer.speed, 1);
  EXPECT_EQ(fpga_writes(*cam.sim, mask).back(), (std::pair<uint16_t, uint16_t>{0x8000, 5100}));
}

TEST_F(Zelcam_Timing, a_bit_depth_switch_schedules_a_window_rewrite) {
  Open_Camera cam = open_camera(0xB124);
  auto& sensor = static_cast<zel::CCmos&>(*cam.usb);
  zel::PLHlperBase& layer = *cam.layer;
  cam.usb->TakeRequestedRoi(true);
  ASSERT_FALSE(cam.usb->roi_pending());
  sensor.speed_level = 3;
  cam.sim->clear_requests();
  sensor.RequestRoiUpdate(layer);
  EXPECT_TRUE(cam.usb->roi_pending());
  EXPECT_EQ(sensor.speed_level, 3);
  EXPECT_EQ(cam.sim->writes_to(reg::kExposureLow).size(), 1u);  // the forced exposure step
  // The speed level only marks the window when it changes or is forced.
  cam.usb->TakeRequestedRoi(true);
  sensor.SetSpeedLevel(3, false);
  EXPECT_FALSE(cam.usb->roi_pending());
  sensor.SetSpeedLevel(2, false);
  EXPECT_TRUE(cam.usb->roi_pending());
  EXPECT_EQ(sensor.speed_level, 2);
}
