// Models 10 to 14 and 19 (Sony sensors over I2C, FPGA crop) over the simulated camera's
// request log, with the library's waits on a test clock: each factory's values, the start-up
// of each sensor with its pauses and only the known rows of its lists, the window rule and
// window registers, exposure, gain, black level, conversion gain, temperature, model 14's
// binning variant, the restart in a new sample width, trigger and stop, and the frame read.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Sony_Model_Support.h"
#include "libperiluxprocam/models/CZelModel10_14_19.h"
#include "libperiluxprocam/models/Sony_Timing.h"

namespace {

constexpr uint16_t kZel10 = 0x115C, kZel11 = 0x11CC, kZel12 = 0x115A, kZel13 = 0x11CA,
                   kZel14 = 0x1162, kZel19 = 0x117A;

class Zelcam_Sony_I2c : public Zelcam_Sony_Models {};

// The known rows of a start-up list, as (register, value) pairs without its pauses.
Pairs known_rows(zel::Sony_I2c_List list) {
  Pairs out;
  for (const zel::Sensor_List_Row& r : zel::SonyI2cStartList(list))
    if (r.known && r.reg != 0xFFFF) out.emplace_back(r.reg, r.value);
  return out;
}

Pairs then(Pairs a, const Pairs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The I2C writes from the first of (reg, value) on, `count` of them.
Pairs i2c_run(const Sim::Sim_Zelcam_Camera& sim, uint16_t reg, uint16_t value, size_t count) {
  const Pairs all = sim.i2c_writes();
  auto at = std::find(all.begin(), all.end(), std::pair<uint16_t, uint16_t>{reg, value});
  if (at == all.end()) return {};
  const auto n = std::min<size_t>(count, static_cast<size_t>(all.end() - at));
  return Pairs(at, at + static_cast<long>(n));
}

}  // namespace

TEST_F(Zelcam_Sony_I2c, each_factory_through_the_handle) {
  // clang-format off
  const Factory_Row rows[] = {
      {10, kZel10, 0x115D, 0x81484259, 4, 12458944, {{3040, 2048}, {1520, 1024}}, 2.4f,
       {244, 1000000000, 10000}, {100, 5000, 100}, 2, 192, 0, 0x230B, {59, 59}, 0, 0x40000,
       1003000, 3040 * 2048 + 4, 0},
      {11, kZel11, 0x11CD, 0x81484659, 4, 12458944, {{3040, 2048}, {1520, 1024}}, 2.4f,
       {244, 1000000000, 10000}, {100, 5000, 100}, 2, 192, 0, 0x230B, {59, 59}, 0, 0x40000,
       1003000, 3040 * 2048 + 4, 0},
      {12, kZel12, 0x115B, 0x81484249, 1, 12458944, {{3040, 2048}, {1520, 1024}}, 2.4f,
       {244, 1000000000, 10000}, {100, 5000, 100}, 2, 192, 0, 0x230B, {59, 59}, 0, 0x40000,
       1003000, 3040 * 2048 + 4, 0},
      {13, kZel13, 0x11CB, 0x81484649, 1, 12458944, {{3040, 2048}, {1520, 1024}}, 2.4f,
       {244, 1000000000, 10000}, {100, 5000, 100}, 2, 192, 0, 0x230B, {59, 59}, 0, 0x40000,
       1003000, 3040 * 2048 + 4, 0},
      {14, kZel14, 0x1163, 0x85482669, 1, 2461184, {{1280, 960}, {640, 480}}, 3.75f,
       {105, 1000000000, 10000}, {100, 5000, 100}, 2, 48, 0, 0x224A, {150, 240}, 0, 0x20000,
       1003000, 1280 * 960 + 4, 0},
      {19, kZel19, 0x117B, 0x85482649, 1, 4152064, {{1920, 1080}}, 3.75f,
       {244, 1000000000, 10000}, {100, 5000, 100}, 2, 48, 0, 0x385A, {126}, 0, 0x40000,
       1003000, 1920 * 1080 + 4, 0},
  };
  // clang-format on
  uint8_t address = 5;
  for (const Factory_Row& r : rows) check_factory(r, address);
  // Model 14 keeps a defect list for each binning variant of its binned resolution.
  Open_Camera cam = open_camera(kZel14, false, address++);
  EXPECT_EQ(cam.layer->defect_list_count, 3u);
  EXPECT_EQ(cam.layer->mode, 1u);  // the binning variant
}

TEST_F(Zelcam_Sony_I2c, start_up_of_the_3040_sensor_in_both_modes_and_widths) {
  // List A: 88 rows, of which the first eight, the pause in row 39 and the last six (the last
  // a pause) are known, in place; nothing else of it is sent.
  const auto a = zel::SonyI2cStartList(zel::Sony_I2c_List::A3040);
  ASSERT_EQ(a.size(), 88u);
  EXPECT_EQ(std::count_if(a.begin(), a.end(), [](const auto& r) { return r.known; }), 15);
  EXPECT_TRUE(a[39].known && a[39].reg == 0xFFFF && a[39].value == 5);
  EXPECT_TRUE(a[87].known && a[87].reg == 0xFFFF && a[87].value == 5);
  EXPECT_EQ(a[82].reg, 0x33D6);
  const Pairs list_a = known_rows(zel::Sony_I2c_List::A3040);
  ASSERT_EQ(list_a.size(), 13u);
  EXPECT_EQ(list_a.front(), (std::pair<uint16_t, uint16_t>{0x3011, 0x00}));
  EXPECT_EQ(list_a.back(), (std::pair<uint16_t, uint16_t>{0x33DA, 0x06}));
  const Pairs list_b = {{0x3007, 0x01}, {0x3004, 0x00}, {0x3059, 0x02}, {0x3066, 0x06},
                        {0x301B, 0x1E}, {0x3015, 0x00}, {0x3016, 0x00}, {0x3018, 0x00}};
  uint8_t address = 5;
  for (const unsigned mode : {0u, 1u}) {
    for (const bool wide : {false, true}) {
      for (const bool trigger : {false, true}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << (wide ? ", wide" : "")
                                        << (trigger ? ", trigger mode" : ""));
        Open_Camera cam = ready(kZel10, address++);
        Sim::Sim_Zelcam_Camera& sim = *cam.sim;
        cam.layer->pixel_format = wide ? 3 : 0;
        cam.usb->set_trigger_mode(trigger ? 1 : 0, 0);
        EXPECT_EQ(cam.handle->SetResolution(mode), S_OK);
        EXPECT_EQ(sim.requests_with(0x25).size(), 1u);  // the hardware reset first
        // Reset, the known rows of A, B, the mode's readout; the mode's window then.
        Pairs readout = mode == 0 ? Pairs{{0x300D, wide ? 2 : 0},
                                          {0x3059, wide ? 2 : 0},
                                          {0x300E, 0x00},
                                          {0x300F, 0x00},
                                          {0x3010, 0x00},
                                          {0x3101, 0x30},
                                          {0x31A5, 1},
                                          {0x31A4, 1}}
                                  : Pairs{{0x300E, 0x23}, {0x300F, 0x00}, {0x3010, 0x01},
                                          {0x300D, 0x05}, {0x3059, 0x02}, {0x3101, 0x30}};
        const Pairs head = then(then(then({{0x3009, 1}}, list_a), list_b), readout);
        const Pairs writes = sim.i2c_writes();
        ASSERT_GE(writes.size(), head.size());
        EXPECT_EQ(Pairs(writes.begin(), writes.begin() + static_cast<long>(head.size())), head);
        // Out of standby at the end.
        EXPECT_EQ(Pairs(writes.end() - 2, writes.end()), (Pairs{{0x3007, 0}, {0x3000, 0}}));
        EXPECT_EQ(fpga_values(sim, 0x0200),
                  (std::vector<uint16_t>{static_cast<uint16_t>(
                      mode == 0 ? (wide ? 1 : 0) : (wide ? 1 : 3))}));
        // The whole window of the mode: the sensor crops the full frame, the FPGA the binned.
        if (mode == 0) {
          EXPECT_EQ(i2c_run(sim, 0x319C, 10, 8), (Pairs{{0x319C, 10},
                                                        {0x319D, 0},
                                                        {0x31A0, 0},
                                                        {0x31A1, 0},
                                                        {0x319E, (3040 + 32) & 0xFF},
                                                        {0x319F, (3040 + 32) >> 8},
                                                        {0x31A2, (2048 + 16) & 0xFF},
                                                        {0x31A3, (2048 + 16) >> 8}}));
        }
        const Pairs fpga = sim.fpga_writes();
        EXPECT_TRUE(contains_run(fpga, mode == 0 ? Pairs{{0xA200, 304}, {0xA400, 2048},
                                                         {0xA600, 2}, {0xA800, 21}}
                                                 : Pairs{{0xA200, 152}, {0xA400, 1024},
                                                         {0xA600, 2}, {0xA800, 15}}));
        const std::vector<uint16_t> run = {0, 0xFFFF};
        EXPECT_EQ(fpga_values(sim, 0x0A00), trigger ? std::vector<uint16_t>{} : run);
        EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{100, 100, 5, 5, 25}));
        close_camera(cam);
      }
    }
  }
}

TEST_F(Zelcam_Sony_I2c, start_up_of_the_1280_and_1080_sensors) {
  // Model 14's list A: 41 rows, the first eight (a pause among them) and the last four known.
  const auto a = zel::SonyI2cStartList(zel::Sony_I2c_List::A1280);
  ASSERT_EQ(a.size(), 41u);
  EXPECT_EQ(std::count_if(a.begin(), a.end(), [](const auto& r) { return r.known; }), 12);
  EXPECT_TRUE(a[4].known && a[4].reg == 0xFFFF && a[4].value == 10);
  const Pairs list_a = known_rows(zel::Sony_I2c_List::A1280);
  const Pairs list_b = {{0x3054, 0x67}, {0x300A, 0x00}, {0x300B, 0x00}, {0x300E, 0x00},
                        {0x3000, 0x00}};
  uint8_t address = 5;
  for (const unsigned mode : {0u, 1u}) {
    for (const uint32_t variant : {0u, 1u}) {
      if (mode == 0 && variant == 0) continue;
      for (const bool wide : {false, true}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << ", variant " << variant
                                        << (wide ? ", wide" : ""));
        Open_Camera cam = ready(kZel14, address++);
        Sim::Sim_Zelcam_Camera& sim = *cam.sim;
        zel::PLHlperBase& c = *cam.layer;
        c.pixel_format = wide ? 2 : 0;
        c.mode = variant;
        const uint16_t cg = c.GetCG() != 0 ? 0x10 : 0;
        const uint16_t w = wide ? 1 : 0;
        EXPECT_EQ(cam.handle->SetResolution(mode), S_OK);
        const Pairs readout =
            mode == 0 ? Pairs{{0x3006, 0x00},
                              {0x3007, 0x40},
                              {0x3005, w},
                              {0x3044, static_cast<uint16_t>(0xE0 + w)},
                              {0x3009, static_cast<uint16_t>(w + cg)}}
                      : Pairs{{0x3005, 0x00},
                              {0x3006, variant ? 0x33 : 0x22},
                              {0x3007, 0x00},
                              {0x3009, cg},
                              {0x3044, variant ? 0xE0 : 0xE1}};
        const Pairs head = then(then({{0x3003, 1}}, list_a), readout);
        const Pairs writes = sim.i2c_writes();
        ASSERT_GE(writes.size(), head.size());
        EXPECT_EQ(Pairs(writes.begin(), writes.begin() + static_cast<long>(head.size())), head);
        EXPECT_TRUE(contains_run(writes, list_b));
        EXPECT_EQ(fpga_values(sim, 0x0200),
                  (std::vector<uint16_t>{static_cast<uint16_t>(mode == 0 ? w : 2 + 2 * variant + w)}));
        EXPECT_TRUE(contains_run(sim.fpga_writes(),
                                 mode == 0 ? Pairs{{0xA200, 320}, {0xA400, 960}, {0xA600, 2},
                                                   {0xA800, 17}}
                                           : Pairs{{0xA200, 160}, {0xA400, 480}, {0xA600, 2},
                                                   {0xA800, 13}}));
        // A run of 100 ms, held, then running on.
        EXPECT_EQ(fpga_values(sim, 0x0A00), (std::vector<uint16_t>{0, 0xFFFF, 0, 0, 0, 0xFFFF}));
        EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{50, 10, 10, 30, 100}));
        close_camera(cam);
      }
    }
  }
  // Model 19: the sample width first, then list A; its window on 0x3038 to 0x303F.
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "model 19, wide" : "model 19");
    Open_Camera cam = ready(kZel19, address++);
    Sim::Sim_Zelcam_Camera& sim = *cam.sim;
    cam.layer->pixel_format = wide ? 2 : 0;
    const uint16_t w = wide ? 1 : 0;
    const uint16_t cg = cam.layer->GetCG() != 0 ? 0x10 : 0;
    EXPECT_EQ(cam.handle->SetResolution(0), S_OK);
    const Pairs head = {{0x3003, 1},     {0x305C, wide ? 0x18 : 0x28},
                        {0x305D, 0x00},  {0x305E, 0x20},
                        {0x305F, 0x00},  {0x310B, 0x07},
                        {0x3110, 0x12},  {0x31ED, 0x38},
                        {0x3007, 0x40},  {0x3005, w},
                        {0x3044, static_cast<uint16_t>(0xF0 + w)},
                        {0x3009, static_cast<uint16_t>(w + cg)},
                        {0x3038, 8},     {0x3039, 0},
                        {0x303A, (1080 + 8) & 0xFF}, {0x303B, (1080 + 8) >> 8},
                        {0x303C, 0},     {0x303D, 0},
                        {0x303E, (1920 + 32) & 0xFF}, {0x303F, (1920 + 32) >> 8}};
    const Pairs writes = sim.i2c_writes();
    ASSERT_GE(writes.size(), head.size());
    EXPECT_EQ(Pairs(writes.begin(), writes.begin() + static_cast<long>(head.size())), head);
    EXPECT_TRUE(contains_run(writes, {{0x300A, 0}, {0x300B, 0}, {0x300E, 0}, {0x3000, 0}}));
    EXPECT_EQ(fpga_values(sim, 0x0200), (std::vector<uint16_t>{w}));
    EXPECT_EQ(fpga_values(sim, 0x0A00), (std::vector<uint16_t>{0, 0xFFFF}));
    EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{100, 10, 10, 30}));
    close_camera(cam);
  }
}

TEST_F(Zelcam_Sony_I2c, a_new_sample_width_restarts_the_sensor_in_order) {
  // Stream off, the sensor's start-up, gain and exposure (model 14: exposure, then gain), the
  // frame memory cleared, stream on; then the caller's window is due again.
  uint8_t address = 5;
  for (const uint16_t product : {kZel10, kZel14, kZel19}) {
    SCOPED_TRACE(product);
    Open_Camera cam = ready(product, address++);
    zel::PLHlperBase& c = *cam.layer;
    const Sim::Sim_Zelcam_Camera& sim = *cam.sim;
    cam.usb->TakeRequestedRoi(true);
    c.pixel_format = 2;
    EXPECT_EQ(c.SetBitDepth(true), S_OK);
    const uint16_t gain_reg = product == kZel10 ? 0x301F : 0x3014;
    const uint16_t shutter_reg = product == kZel10 ? 0x3034 : 0x3020;
    long first_stop = -1, last_start = -1, dma = -1, gain = -1, exposure = -1, reset = -1;
    for (size_t i = 0; i < sim.requests.size(); ++i) {
      const auto& r = sim.requests[i];
      const long at = static_cast<long>(i);
      if (r.setup.request == 0x01 && r.value == 0 && first_stop < 0) first_stop = at;
      if (r.setup.request == 0x01 && r.value == 3) last_start = at;
      if (r.setup.request == 0x2A) dma = at;
      if (r.setup.request == 0x26 && r.index == gain_reg) gain = at;
      if (r.setup.request == 0x26 && r.index == shutter_reg) exposure = at;
      if (r.setup.request == 0x26 && (r.index == 0x3009 || r.index == 0x3003) && reset < 0)
        reset = at;
    }
    EXPECT_EQ(first_stop, 0);
    EXPECT_GT(reset, first_stop);
    if (product == kZel14)
      EXPECT_GT(gain, exposure);
    else
      EXPECT_GT(exposure, gain);
    EXPECT_GT(dma, std::max(gain, exposure));
    EXPECT_EQ(last_start, static_cast<long>(sim.requests.size()) - 1);
    EXPECT_TRUE(cam.usb->roi_pending());
    // The start-up wrote the wide readout.
    EXPECT_EQ(fpga_values(sim, 0x0200), (std::vector<uint16_t>{1}));
    close_camera(cam);
  }
  // Without the device nothing happens.
  Open_Camera closed = open_camera(kZel10, false, address++);
  EXPECT_EQ(closed.layer->SetBitDepth(true), S_OK);
  EXPECT_TRUE(closed.sim->requests.empty());
}

TEST_F(Zelcam_Sony_I2c, windows_stay_inside_the_frame_of_the_mode) {
  struct Case {
    uint16_t product;
    uint8_t mode;
    zel::Roi in, out;
  };
  const Case cases[] = {
      // 80-column steps, at least 400 x 320 in the full frame, grown towards the wider margin.
      {kZel10, 0, {100, 101, 150, 120}, {80, 100, 480, 420}},
      {kZel10, 0, {0, 0, 0, 0}, {0, 0, 3040, 2048}},
      {kZel10, 0, {3000, 2000, 3039, 2047}, {2640, 1728, 3040, 2048}},
      // The binned frame: rounding alone, and never past 1520 x 1024.
      {kZel10, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {kZel10, 1, {1000, 500, 1519, 1023}, {960, 500, 1520, 1024}},
      {kZel10, 1, {2000, 1500, 2400, 1800}, {0, 0, 0, 0}},  // a full-frame window: the whole
      {kZel14, 0, {1, 1, 2, 2}, {0, 0, 320, 120}},
      {kZel14, 1, {1, 1, 639, 479}, {0, 0, 640, 480}},
      {kZel19, 0, {1912, 0, 1920, 1080}, {1520, 0, 1920, 1080}},
      {kZel19, 0, {0, 0, 0, 0}, {0, 0, 1920, 1080}},
  };
  uint8_t address = 5;
  for (const Case& k : cases) {
    Open_Camera cam = open_camera(k.product, false, address++);
    cam.usb->set_resolution_index(k.mode);
    EXPECT_EQ(cam.usb->AlignRoi(k.in), k.out)
        << k.product << " mode " << int{k.mode} << ": " << k.in.x0 << ", " << k.in.y0 << ", "
        << k.in.x1 << ", " << k.in.y1;
    close_camera(cam);
  }

  // Model 10's window registers, and the frame length its height gives the exposure.
  Open_Camera cam = ready(kZel10, address++);
  zel::PLHlperBase& c = *cam.layer;
  Sim::Sim_Zelcam_Camera& sim = *cam.sim;
  cam.usb->SetRequestedRoi(zel::Roi{100, 101, 150, 120});
  zel::Frame_Record frame;
  EXPECT_EQ(c.SetRoi(frame), S_OK);
  EXPECT_EQ(frame.applied, (zel::Roi{80, 100, 480, 420}));
  EXPECT_EQ(i2c_run(sim, 0x31A5, 1, 10), (Pairs{{0x31A5, 1},
                                                {0x31A4, 1},
                                                {0x319C, 90},
                                                {0x319D, 0},
                                                {0x31A0, 100},
                                                {0x31A1, 0},
                                                {0x319E, (400 + 32) & 0xFF},
                                                {0x319F, (400 + 32) >> 8},
                                                {0x31A2, (320 + 16) & 0xFF},
                                                {0x31A3, (320 + 16) >> 8}}));
  EXPECT_TRUE(contains_run(sim.fpga_writes(),
                           {{0xA200, 40}, {0xA400, 320}, {0xA600, 2}, {0xA800, 21}}));
  // The frame of the window's 320 rows and 100 more, stretched for the exposure of 10 ms
  // at speed 2 (line 214).
  EXPECT_EQ(fpga_values(sim, 0x5000).back(), zel::Exposure27(10000, 214, 320 + 100).frame);
  // The binned frame's window is the FPGA's alone.
  sim.clear_requests();
  cam.usb->set_resolution_index(1);
  auto& sensor = static_cast<zel::CZelModel10&>(*cam.usb);
  sensor.SetRoiRegisters(400, 200, 160, 30);
  EXPECT_EQ(sim.i2c_writes().size(), 5u);  // the exposure alone, in its hold
  EXPECT_TRUE(contains_run(sim.fpga_writes(),
                           {{0xA200, 40}, {0xA400, 200}, {0xA600, 18}, {0xA800, 45}}));
  EXPECT_EQ(sensor.binned_height, 200);
  EXPECT_EQ(fpga_values(sim, 0x5000).back(), 2200);  // the binned frame's own length
}

TEST_F(Zelcam_Sony_I2c, exposure_gain_black_level_and_conversion_gain) {
  Open_Camera ten = ready(kZel10);
  zel::PLHlperBase& c = *ten.layer;
  Sim::Sim_Zelcam_Camera& sim = *ten.sim;
  // Speed 2, 8-bit full frame: line 214, frame 2148.
  EXPECT_EQ(c.SetSpeed(2, true), S_OK);
  EXPECT_EQ(fpga_values(sim, 0x8000).back(), 214);
  const struct {
    uint32_t us, shutter, frame;
  } exposures[] = {{10000, 886, 2148}, {0, 2147, 2148}, {1000000, 8, 126176}};
  for (const auto& e : exposures) {
    SCOPED_TRACE(e.us);
    sim.clear_requests();
    EXPECT_EQ(c.SetExpoTime(e.us), S_OK);
    EXPECT_EQ(sim.i2c_writes(), (Pairs{{0x3007, 1},
                                       {0x3034, e.shutter & 0xFF},
                                       {0x3035, (e.shutter >> 8) & 0xFF},
                                       {0x3036, (e.shutter >> 16) & 1},
                                       {0x3007, 0}}));
    EXPECT_EQ(sim.fpga_writes(),
              (Pairs{{0x4000, e.frame >> 16}, {0x5000, e.frame & 0xFFFF}}));
  }
  // Gain in 0.1 dB past the sensor's offsets.
  for (const auto& [percent, code] : {std::pair{100, 0}, {200, 60}, {5000, 340}}) {
    sim.clear_requests();
    EXPECT_EQ(c.SetExpoAGain(static_cast<uint16_t>(percent)), S_OK);
    EXPECT_EQ(sim.i2c_writes(), (Pairs{{0x3007, 1},
                                       {0x301F, code & 0xFF},
                                       {0x3020, (code >> 8) & 1},
                                       {0x3007, 0}}))
        << percent;
  }
  // Black level: 14-bit units at full frame (8-bit levels x 4), the binned frame's own.
  const struct {
    uint8_t mode;
    bool wide;
    uint16_t level, written;
  } levels[] = {{0, false, 3, 12}, {0, true, 192, 192}, {1, false, 3, 48}, {1, true, 192, 48}};
  for (const auto& l : levels) {
    sim.clear_requests();
    ten.usb->set_resolution_index(l.mode);
    c.pixel_format = l.wide ? 3 : 0;
    EXPECT_EQ(c.WriteBlackLevel(l.level), S_OK);
    EXPECT_EQ(sim.i2c_writes(), (Pairs{{0x3007, 1},
                                       {0x3015, l.written & 0xFF},
                                       {0x3016, (l.written >> 8) & 0xF},
                                       {0x3007, 0}}))
        << int{l.mode} << " " << l.wide;
  }
  EXPECT_EQ(c.SetCG(1), E_NOTIMPL);

  // Models 14 and 19: 0.1 dB, the hold of 0x3001; conversion gain with the wide bit.
  uint8_t address = 6;
  for (const uint16_t product : {kZel14, kZel19}) {
    SCOPED_TRACE(product);
    Open_Camera cam = ready(product, address++);
    zel::PLHlperBase& l = *cam.layer;
    Sim::Sim_Zelcam_Camera& s = *cam.sim;
    for (const auto& [percent, code] : {std::pair{100, 0}, {200, 60}, {5000, 339}}) {
      s.clear_requests();
      EXPECT_EQ(l.SetExpoAGain(static_cast<uint16_t>(percent)), S_OK);
      EXPECT_EQ(s.i2c_writes(), (Pairs{{0x3001, 1},
                                       {0x3014, code & 0xFF},
                                       {0x3015, (code >> 8) & 3},
                                       {0x3001, 0}}))
          << percent;
    }
    l.pixel_format = 2;
    s.clear_requests();
    EXPECT_EQ(l.WriteBlackLevel(300), S_OK);
    EXPECT_EQ(s.i2c_writes(), (Pairs{{0x3001, 1}, {0x300A, 300 & 0xFF}, {0x300B, 1}, {0x3001, 0}}));
    s.clear_requests();
    EXPECT_EQ(l.SetCG(1), S_OK);
    EXPECT_EQ(l.SetCG(0), S_OK);
    cam.usb->set_resolution_index(1);  // model 14's binned frame has no wide bit here
    EXPECT_EQ(l.SetCG(1), S_OK);
    EXPECT_EQ(s.writes_to(0x3009), (std::vector<uint16_t>{0x11, 0x01, static_cast<uint16_t>(
                                                                           product == kZel14 ? 0x10 : 0x11)}));
    close_camera(cam);
  }
  // Closed: nothing is written.
  Open_Camera closed = open_camera(kZel19, false, address++);
  EXPECT_EQ(closed.layer->SetCG(1), S_FALSE);
  EXPECT_EQ(closed.layer->WriteBlackLevel(3), S_FALSE);
  EXPECT_TRUE(closed.sim->requests.empty());
}

TEST_F(Zelcam_Sony_I2c, temperature_of_the_models_that_read_it) {
  struct Case {
    uint16_t product;
    bool reads;
  };
  uint8_t address = 5;
  for (const Case& k : {Case{kZel10, false}, Case{kZel12, false}, Case{kZel11, true},
                        Case{kZel13, true}, Case{kZel14, true}, Case{kZel19, true}}) {
    SCOPED_TRACE(k.product);
    Open_Camera cam = ready(k.product, address++);
    int16_t t = 7;
    if (!k.reads) {
      EXPECT_EQ(cam.usb->GetTemperature(&t), E_NOTIMPL);
      short handle_t = 0;
      EXPECT_EQ(Zelcam_get_Temperature(cam.h, &handle_t), E_NOTIMPL);
      close_camera(cam);
      continue;
    }
    // Eighths of a degree in 11 bits: 50.0 and -5.5 degrees, truncated to tenths.
    cam.sim->temperature = {0x32, 0x00};
    EXPECT_EQ(cam.usb->GetTemperature(&t), S_OK);
    EXPECT_EQ(t, 500);
    cam.sim->temperature = {0xFA, 0x80};
    short handle_t = 0;
    EXPECT_EQ(Zelcam_get_Temperature(cam.h, &handle_t), S_OK);
    EXPECT_EQ(handle_t, -55);
    cam.sim->faults.push_back({0x28, 1, LIBUSB_ERROR_IO});
    t = 7;
    EXPECT_EQ(cam.usb->GetTemperature(&t), E_FAIL);
    EXPECT_EQ(t, 7);
    close_camera(cam);
  }
}

TEST_F(Zelcam_Sony_I2c, model_14s_binning_variant) {
  Open_Camera cam = ready(kZel14);
  zel::PLHlperBase& c = *cam.layer;
  Sim::Sim_Zelcam_Camera& sim = *cam.sim;
  ASSERT_EQ(cam.handle->SetResolution(0), S_OK);
  // In the full frame a new variant is only stored; the stored one changes nothing.
  sim.clear_requests();
  EXPECT_EQ(c.SetMode(1), S_OK);
  EXPECT_EQ(c.SetMode(0), S_OK);
  EXPECT_EQ(c.mode, 0u);
  EXPECT_TRUE(sim.requests.empty());
  // The binned resolution starts with the stored variant; a change restarts the readout.
  ASSERT_EQ(cam.handle->SetResolution(1), S_OK);
  EXPECT_EQ(fpga_values(sim, 0x0200).back(), 2);
  EXPECT_EQ(c.DefectListIndex(1), 1u);
  sim.clear_requests();
  clock.clear();
  EXPECT_EQ(c.SetMode(1), S_OK);
  EXPECT_EQ(c.mode, 1u);
  EXPECT_EQ(c.DefectListIndex(1), 2u);
  const uint16_t cg = c.GetCG() != 0 ? 0x10 : 0;
  const Pairs i2c = sim.i2c_writes();
  ASSERT_GE(i2c.size(), 7u);
  EXPECT_EQ(Pairs(i2c.begin(), i2c.begin() + 7), (Pairs{{0x3000, 1},
                                                        {0x3005, 0x00},
                                                        {0x3006, 0x33},
                                                        {0x3007, 0x00},
                                                        {0x3009, cg},
                                                        {0x3044, 0xE0},
                                                        {0x3000, 0}}));
  EXPECT_EQ(fpga_values(sim, 0x0200), (std::vector<uint16_t>{4}));
  EXPECT_EQ(fpga_values(sim, 0x8000), (std::vector<uint16_t>{200}));  // speed 2, variant 1
  EXPECT_EQ(fpga_values(sim, 0x5000).size(), 1u);  // the exposure in the new lines
  EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{50}));
  const auto stream = sim.requests_with(0x01);
  ASSERT_EQ(stream.size(), 2u);
  EXPECT_EQ(stream[0].value, 0);
  EXPECT_EQ(stream[1].value, 3);
  EXPECT_EQ(sim.requests.front().setup.request, 0x01);
  EXPECT_EQ(sim.requests.back().setup.request, 0x01);
}

TEST_F(Zelcam_Sony_I2c, trigger_stop_version_and_frames) {
  Open_Camera cam = ready(kZel10);
  Sim::Sim_Zelcam_Camera& sim = *cam.sim;
  EXPECT_EQ(cam.usb->Trigger(3), S_OK);
  EXPECT_EQ(fpga_values(sim, 0x0A00), (std::vector<uint16_t>{0, 3}));
  // The trigger option holds the sensor, clears the frame memory, with its pauses.
  sim.clear_requests();
  clock.clear();
  cam.usb->set_trigger_mode(1, 0);
  cam.usb->SetTriggerMode(true);
  EXPECT_EQ(fpga_values(sim, 0x0A00), (std::vector<uint16_t>{0, 0}));
  EXPECT_EQ(sim.requests_with(0x2A).size(), 1u);
  EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{20, 30}));
  sim.fpga_version = 0x0105;
  char text[16] = {};
  EXPECT_EQ(Zelcam_get_FpgaVersion(cam.h, text), S_OK);
  EXPECT_STREQ(text, "1.5");
  // The stop: held, the sensor in reset, the transport shut.
  sim.clear_requests();
  clock.clear();
  cam.handle->ResetSensor();
  EXPECT_EQ(fpga_values(sim, 0x0A00), (std::vector<uint16_t>{0, 0}));
  EXPECT_EQ(sim.i2c_writes(), (Pairs{{0x3009, 1}}));
  EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{100}));
  EXPECT_FALSE(cam.usb->opened());
  close_camera(cam);

  // Frames: the window's samples, two bytes each when wide, and 4 bytes; model 14 reads its
  // binned frame in blocks of 64 KiB.
  Open_Camera fourteen = ready(kZel14, 6);
  zel::PLHlperBase& c = *fourteen.layer;
  Sim::Sim_Zelcam_Camera& s = *fourteen.sim;
  std::vector<uint8_t> buffer(c.frame_buffer_bytes);
  s.frame_bytes = 640 * 480 * 2 + 4;
  s.streaming = true;
  zel::Frame_Record frame;
  frame.pixel_format = 2;
  const uint32_t blocks = s.blocks_sent;
  EXPECT_EQ(grab(c, frame, buffer, 640, 480), 1);
  EXPECT_EQ(s.blocks_sent - blocks, (640u * 480 * 2 + 4 + 0xFFFF) / 0x10000);
  // A window of the full frame sizes the read, plain samples as sent.
  s.frame_bytes = 320 * 120 + 4;
  zel::Frame_Record window;
  const zel::Roi roi{0, 0, 320, 120};
  EXPECT_EQ(grab(c, window, buffer, 1280, 960, &roi), 1);
  s.streaming = false;
}
