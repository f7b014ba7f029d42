// Sensor timing of models 1 to 7 over the simulated camera's register log: clock dividers and
// line length for every timing table, speed, width band, resolution and sample width, the
// longest frame time and long-exposure timing.

#include <gtest/gtest.h>

#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/CCmos_Timing.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/models/CZelModel01_07.h"

namespace {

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
    case Variant::Models_01_02_04_05:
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
    case Variant::Models_01_02_04_05:
      if (wide) return 16;
      return speed <= 2 ? 8 : (full ? 6 : 5);
    case Variant::Model_03:
      return speed <= 2 ? 8 : (full ? 6 : 5);
    case Variant::Models_06_07:
      return wide ? 12 : 6;
  }
  return 0;
}

class Zelcam_Timing : public Zelcam_Camera_Test {
 protected:
  // Every speed, width band, resolution and sample width of one model's table.
  template <typename Model>
  void check_tables(uint16_t product, uint8_t address, uint16_t multiplier) {
    Open_Camera cam = open_camera(product, true, address);
    auto& sensor = static_cast<Model&>(*cam.usb);
    zel::PLHlperBase& layer = *cam.layer;
    layer.pipe8->currentExposure = 1000;  // short: the line length stays
    const uint32_t widths[5] = {1024, 1100, 1150, 1200, 1280};
    for (const bool wide : {false, true}) {
      layer.pixel_format = wide ? 2 : 0;  // 12 bits or 8 (not started: only the code)
      for (const uint8_t resolution : {0, 1}) {
        sensor.set_resolution_index(resolution);
        for (int speed = 0; speed <= 4; ++speed) {
          for (int band = 0; band < 5; ++band) {
            sensor.window_width = widths[band];
            cam.sim->clear_requests();
            sensor.ApplyTiming(static_cast<uint16_t>(speed), false);
            // Model 03 has no wide timing whatever the format says.
            const bool w = wide && Model::kVariant != Variant::Model_03;
            const Timing expected{multiplier, 2,
                                  expected_v(Model::kVariant, resolution == 0, speed, w),
                                  expected_line(Model::kVariant, resolution == 0, speed, band, w)};
            ASSERT_EQ(written(*cam.sim), expected)
                << product << " wide " << wide << " resolution " << int{resolution} << " speed "
                << speed << " band " << band;
            EXPECT_EQ(sensor.last_line_length, expected.line);
            EXPECT_EQ(sensor.line_length, expected.line);
          }
        }
      }
    }
    // Long exposure, whatever the speed: the same slow clock and the longest line.
    for (int speed = 0; speed <= 4; ++speed) {
      cam.sim->clear_requests();
      sensor.ApplyTiming(static_cast<uint16_t>(speed), true);
      EXPECT_EQ(written(*cam.sim), (Timing{32, 6, 12, 0xFFFE}));
    }
    close_camera(cam);
  }
};

}  // namespace

TEST_F(Zelcam_Timing, clock_dividers_and_line_length_for_every_table_speed_band_and_width) {
  check_tables<zel::CZelModel01>(0xB124, 5, 40);
  check_tables<zel::CZelModel05>(0xB133, 6, 40);
  check_tables<zel::CZelModel03>(0xB122, 7, 40);
  check_tables<zel::CZelModel06>(0x1004, 8, 42);
  check_tables<zel::CZelModel07>(0x1003, 9, 42);
}

TEST_F(Zelcam_Timing, an_automatic_exposure_beyond_65535_lines_takes_the_longest_line) {
  Open_Camera cam = open_camera(0xB124);
  auto& sensor = static_cast<zel::CZelModel01&>(*cam.usb);
  zel::PLHlperBase& layer = *cam.layer;
  sensor.set_resolution_index(0);
  sensor.window_width = 1280;
  // Speed 0, 8 bits: V 8, line 2300, P 40, S 2. 65535 lines take
  // (65535 x 32 x 2300 + 480) / 960 = 5024350 us, beyond 32 bits on the way.
  EXPECT_EQ(zel::LongestExposureUs(zel::Cmos_Timing{40, 2, 8, 2300}), 5024350u);
  // 65535 lines of 0xFFFE clocks at 16/3 MHz need 64 bits in the result too.
  EXPECT_EQ(zel::LongestExposureUs(zel::Cmos_Timing{32, 6, 12, 0xFFFE}),
            (65535ull * 144 * 0xFFFE + 384) / 768);
  const struct {
    uint32_t ae_time;
    uint16_t line;
  } cases[] = {{5000000, 2300}, {5024350, 2300}, {5024351, 0xFFFE}, {6000000, 0xFFFE}};
  for (const auto& c : cases) {
    layer.pipe8->currentExposure = c.ae_time;
    cam.sim->clear_requests();
    sensor.ApplyTiming(0, false);
    EXPECT_EQ(written(*cam.sim).line, c.line) << c.ae_time;
    EXPECT_EQ(sensor.line_length, 2300u);  // chosen; the last written may be the longest
    EXPECT_EQ(sensor.last_line_length, c.line);
  }
}
