// Models 15 to 18 (Sony sensors over I2C: 720 x 540 on 15 and 16, 1920 x 1080 on 17 and 18)
// over the simulated camera's request log, with the library's waits on a test clock: each
// factory's values, the start-up with only the known rows of the lists models 17 and 18 share
// with models 8 and 9, exposure in shutter and frame length, gain, black level, conversion
// gain, the window rule and registers, temperature, the sample-width switch and the stop.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Sony_Model_Support.h"
#include "libperiluxprocam/models/CZelModel08_09.h"
#include "libperiluxprocam/models/CZelModel15_18.h"

namespace {

// Drives four simulated cameras through the library's public calls and compares the exact traffic
// each call leaves behind. A test opens or readies a camera, clears the log where earlier traffic
// would get in the way, makes a call, and then reads back the sensor writes, the FPGA writes and
// the pauses. Sensor writes are compared as ordered register and value pairs, so a change of order
// fails as surely as a change of value. Expected start-up sequences are built from short lists
// joined by the helpers below. Cameras that are open at the same time get addresses of their own.
constexpr uint16_t kZel15 = 0x1178, kZel16 = 0x1176, kZel17 = 0x1160, kZel18 = 0x115E;

// Adds nothing to the shared fixture; it gives these tests their own suite name, while the clock
// and the camera helpers come from the base.
class Zelcam_Sony_720_1080 : public Zelcam_Sony_Models {};

// Keeps the table's order, which the start-up test then demands of the log. Rows not marked known
// are skipped, and so are rows with register 0xFFFF, which the log of sensor writes is not
// expected to hold.
Pairs known_rows(zel::Start_List list) {
  Pairs out;
  for (const zel::Sensor_List_Row& r : zel::Zel1080StartList(list))
    if (r.known && r.reg != 0xFFFF) out.emplace_back(r.reg, r.value);
  return out;
}

// Takes the first list by value, so the caller's list stays as it was and calls can be nested; the
// innermost call holds the earliest writes.
Pairs then(Pairs a, const Pairs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Clamps the count to the size, so a log shorter than expected gives a short list and a failed
// comparison instead of a read past the end.
Pairs head_of(const Pairs& all, size_t n) {
  return Pairs(all.begin(), all.begin() + static_cast<long>(std::min(n, all.size())));
}

}  // namespace

// Models 15 and 16 differ in their rows only by model number, product ids, the flag word and the 4
// or 1 after it; 17 and 18 differ in the same way. The second product id is the one the camera has
// on USB 2.
TEST_F(Zelcam_Sony_720_1080, each_factory_through_the_handle) {
  // clang-format off
  const Factory_Row rows[] = {
      {15, kZel15, 0x1179, 0x1081482659, 4, 780064, {{720, 540}}, 6.9f,
       {100, 1000000000, 1000}, {100, 5000, 100}, 2, 48, 0, 0x287A, {520}, 0, 0x40000, 1003000,
       720 * 540 + 4, 0},
      {16, kZel16, 0x1177, 0x1081482649, 1, 780064, {{720, 540}}, 6.9f,
       {100, 1000000000, 1000}, {100, 5000, 100}, 2, 48, 0, 0x287A, {520}, 0, 0x40000, 1003000,
       720 * 540 + 4, 0},
      {17, kZel17, 0x1161, 0x85482659, 4, 4152064, {{1920, 1080}}, 2.9f,
       {244, 1000000000, 10000}, {100, 5000, 100}, 2, 48, 0, 0x290A, {126}, 0, 0x40000, 1003000,
       1920 * 1080 + 4, 0},
      {18, kZel18, 0x115F, 0x85482649, 1, 4152064, {{1920, 1080}}, 2.9f,
       {244, 1000000000, 10000}, {100, 5000, 100}, 2, 48, 0, 0x290A, {126}, 0, 0x40000, 1003000,
       1920 * 1080 + 4, 0},
  };
  // clang-format on
  uint8_t address = 5;
  for (const Factory_Row& r : rows) check_factory(r, address);
  // The timing members at construction.
  Open_Camera fifteen = open_camera(kZel15, false, address++);
  // The cast is unchecked, so the type has to be the one the factory builds for this product id.
  auto& s15 = static_cast<zel::CZelModel15&>(*fifteen.usb);
  EXPECT_EQ(s15.line_length, 246u);
  EXPECT_EQ(s15.frame_lines, 540);
  Open_Camera seventeen = open_camera(kZel17, false, address++);
  auto& s17 = static_cast<zel::CZelModel17&>(*seventeen.usb);
  EXPECT_EQ(s17.line_length, 1008u);
  EXPECT_EQ(s17.frame_lines, 1080);
}

// Runs eight cameras: two products, two sample widths, trigger mode off and on. Only the start and
// the end of the sensor writes are pinned; what lies between is left open.
TEST_F(Zelcam_Sony_720_1080, start_up_of_the_720_sensor) {
  const Pairs list_a = {{0x3089, 0x80}, {0x308A, 0x0F}, {0x308B, 0x80}, {0x308C, 0x0C}};
  const Pairs list_b = {{0x301B, 0x00}, {0x301C, 0x30}, {0x3254, 0x00}, {0x3255, 0x00},
                        {0x3022, 0xF0}, {0x3212, 0x09}, {0x3036, 0xF0}, {0x3300, 0x03}};
  uint8_t address = 5;
  for (const uint16_t product : {kZel15, kZel16}) {
    for (const bool wide : {false, true}) {
      for (const bool trigger : {false, true}) {
        SCOPED_TRACE(testing::Message() << product << (wide ? ", wide" : "")
                                        << (trigger ? ", trigger mode" : ""));
        Open_Camera cam = ready(product, address++);
        const Sim::Sim_Zelcam_Camera& sim = *cam.sim;
        cam.layer->pixel_format = wide ? 2 : 0;
        // Width and trigger mode are set before SetResolution, because that call performs the
        // start-up whose writes depend on both.
        cam.usb->set_trigger_mode(trigger ? 1 : 0, 0);
        EXPECT_EQ(cam.handle->SetResolution(0), S_OK);
        // The two codes run in opposite directions: wide samples give 1 and 4, 8-bit samples give
        // 2 and 1.
        const uint16_t w1 = wide ? 1 : 2, w4 = wide ? 4 : 1;
        // Registers 0x300C and 0x3016 appear twice with the same value; both writes are expected.
        // The window sizes carry a margin: 720 + 16 = 736 = 0x2E0 is sent as 0xE0 and 0x02, and
        // 540 + 8 = 548 = 0x224 as 0x24 and 0x02.
        const Pairs head = then(then(then(list_a, {{0x300C, w1},
                                                   {0x300D, 0x28},
                                                   {0x3010, 0x4A},
                                                   {0x3011, 0x02},
                                                   {0x3016, w1},
                                                   {0x30AF, 0x0D},
                                                   {0x3182, w4},
                                                   {0x321A, 0x00},
                                                   {0x3005, 0x21},
                                                   {0x300C, w1},
                                                   {0x3016, w1}}),
                                     list_b),
                                // The whole window.
                                {{0x3310, 0},
                                 {0x3311, 0},
                                 {0x3312, 0},
                                 {0x3313, 0},
                                 {0x3314, (720 + 16) & 0xFF},
                                 {0x3315, (720 + 16) >> 8},
                                 {0x3316, (540 + 8) & 0xFF},
                                 {0x3317, (540 + 8) >> 8}});
        const Pairs writes = sim.i2c_writes();
        EXPECT_EQ(head_of(writes, head.size()), head);
        // Setting 0x3000 to 0 must come last, since it takes the sensor out of the standby that
        // the stop enters by writing 1.
        EXPECT_EQ(writes.back(), (std::pair<uint16_t, uint16_t>{0x3000, 0}));
        const Pairs fpga = sim.fpga_writes();
        // Stops the test here if the log is empty, because front() on an empty vector is
        // undefined.
        ASSERT_FALSE(fpga.empty());
        EXPECT_EQ(fpga.front(), (std::pair<uint16_t, uint16_t>{0x0200, wide ? 1 : 0}));
        // The width goes to the FPGA in groups of four pixels, 720 / 4 = 180, and the height in
        // rows. The last value depends on the model, 12 for model 15 and 11 for model 16.
        EXPECT_TRUE(contains_run(fpga, {{0xA200, 180},
                                        {0xA400, 540},
                                        {0xA600, 2},
                                        {0xA800, product == kZel15 ? 12 : 11}}));
        const std::vector<uint16_t> run = {0, 0xFFFF};
        // In trigger mode register 0x0A00 must not be written at all; otherwise it is cleared and
        // then set to 0xFFFF.
        EXPECT_EQ(values_of(fpga, 0x0A00), trigger ? std::vector<uint16_t>{} : run);
        // The whole list of pauses is compared, so an added wait fails too.
        EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{100, 25}));
        close_camera(cam);
      }
    }
  }
}

TEST_F(Zelcam_Sony_720_1080, start_up_of_the_1080_sensor_with_the_lists_of_models_8_and_9) {
  // Of list B only the known rows are sent, in their order: the six at its start, the three
  // at its end.
  const Pairs list_a = known_rows(zel::Start_List::A);
  const Pairs list_b = known_rows(zel::Start_List::B);
  // The expected rows come from the library's own table and would follow any change to it; this
  // fixed count notices when a row is added to the known ones or taken away.
  EXPECT_EQ(list_b.size(), 9u);
  uint8_t address = 5;
  for (const uint16_t product : {kZel17, kZel18}) {
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(testing::Message() << product << (wide ? ", wide" : ""));
      Open_Camera cam = ready(product, address++);
      const Sim::Sim_Zelcam_Camera& sim = *cam.sim;
      cam.layer->pixel_format = wide ? 2 : 0;
      // Conversion gain shares register 0x3009 with the width bit, so the camera's present setting
      // is read first and merged into the expected value.
      const uint16_t cg = cam.layer->GetCG() != 0 ? 0x10 : 0;
      EXPECT_EQ(cam.handle->SetResolution(0), S_OK);
      const Pairs width = wide ? Pairs{{0x3005, 0x01}, {0x3129, 0x00}, {0x317C, 0x00},
                                       {0x31EC, 0x0E}, {0x3046, 0xF1}}
                               : Pairs{{0x3005, 0x00}, {0x3129, 0x1D}, {0x317C, 0x12},
                                       {0x31EC, 0x37}, {0x3046, 0xF0}};
      // The reset through 0x3003 has to lead, as the lists and the width rows are written on top
      // of the state it leaves.
      const Pairs head =
          then(then(then(then({{0x3003, 1}}, list_a), list_b), {{0x3007, 0x40}}), width);
      // Unlike the 720 sensor, this one puts the vertical part first and starts it at 8 for a
      // window at row 0. The sizes are 1080 + 8 = 1088 = 0x440 and 1920 + 32 = 1952 = 0x7A0, each
      // sent low byte first.
      const Pairs tail = {{0x3009, static_cast<uint16_t>(cg | (wide ? 1 : 0))},
                          {0x303C, 8},
                          {0x303D, 0},
                          {0x303E, (1080 + 8) & 0xFF},
                          {0x303F, (1080 + 8) >> 8},
                          {0x3040, 0},
                          {0x3041, 0},
                          {0x3042, (1920 + 32) & 0xFF},
                          {0x3043, (1920 + 32) >> 8}};
      const Pairs writes = sim.i2c_writes();
      EXPECT_EQ(head_of(writes, head.size() + tail.size()), then(head, tail));
      EXPECT_TRUE(contains_run(writes, {{0x300A, 0}, {0x300B, 0}, {0x300E, 0}, {0x3000, 0}}));
      // Here the width is counted in groups of eight pixels, 1920 / 8 = 240, not four as on the
      // 720 sensor.
      EXPECT_TRUE(contains_run(sim.fpga_writes(),
                               {{0xA200, 240}, {0xA400, 1080}, {0xA600, 2}, {0xA800, 13}}));
      EXPECT_EQ(fpga_values(sim, 0x0200), (std::vector<uint16_t>{static_cast<uint16_t>(wide)}));
      EXPECT_EQ(fpga_values(sim, 0x0A00), (std::vector<uint16_t>{0, 0xFFFF}));
      // The reset's, list A's and the closing list's pauses.
      EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{100, 10, 10, 30}));
      close_camera(cam);
    }
  }
}

TEST_F(Zelcam_Sony_720_1080, exposure_gain_and_black_level) {
  // The shutter value is the frame length minus the exposed lines. On model 15 a line lasts 468 /
  // 72 = 6.5 us, so 1000 us is 154 lines and 586 - 154 = 432. When the exposure no longer fits,
  // the frame grows and the shutter stays at its minimum: 1000000 us is 153846 lines, plus 15
  // gives 153861. Model 17 has a minimum of 8, so 1420 lines need a frame of 1428. An exposure of
  // 0 still gets one line, 1120 - 1 = 1119.
  struct Exposure {
    uint16_t product;
    uint16_t speed;
    uint32_t line;
    uint32_t us, shutter, frame;
  };
  const Exposure exposures[] = {
      // Model 15, speed 1, 8-bit: 154 lines of 468 clocks at 72 MHz in a frame of 586.
      {kZel15, 1, 468, 1000, 432, 586},
      {kZel15, 1, 468, 1000000, 15, 153861},
      // Model 17, speed 2, 8-bit: 142 lines of 260 clocks at 36.923 MHz in a frame of 1120.
      {kZel17, 2, 260, 1000, 978, 1120},
      {kZel17, 2, 260, 10000, 8, 1428},
      {kZel17, 2, 260, 0, 1119, 1120},
  };
  uint8_t address = 5;
  for (const Exposure& e : exposures) {
    SCOPED_TRACE(testing::Message() << e.product << " " << e.us);
    Open_Camera cam = ready(e.product, address++);
    zel::PLHlperBase& c = *cam.layer;
    Sim::Sim_Zelcam_Camera& sim = *cam.sim;
    EXPECT_EQ(c.SetSpeed(e.speed, true), S_OK);
    // The last write counts, since it is the one left in force when the exposure is converted to
    // lines.
    EXPECT_EQ(fpga_values(sim, 0x8000).back(), e.line);
    sim.clear_requests();
    EXPECT_EQ(c.SetExpoTime(e.us), S_OK);
    const bool s720 = e.product == kZel15;
    const uint16_t hold = s720 ? 0x3008 : 0x3001;
    // The hold keeps the sensor from using a shutter value of which only some bytes have arrived.
    // The value goes low byte first, and the top byte is masked to four bits on the 720 sensor and
    // two on the 1080 sensor. For example, 432 = 0x1B0 is sent as 0xB0, 0x01, 0x00.
    EXPECT_EQ(sim.i2c_writes(),
              (Pairs{{hold, 1},
                     {static_cast<uint16_t>(s720 ? 0x308D : 0x3020), e.shutter & 0xFF},
                     {static_cast<uint16_t>(s720 ? 0x308E : 0x3021), (e.shutter >> 8) & 0xFF},
                     {static_cast<uint16_t>(s720 ? 0x308F : 0x3022),
                      (e.shutter >> 16) & (s720 ? 0x0F : 0x03)},
                     {hold, 0}}));
    // The frame length is split into a high and a low 16-bit half: 153861 is sent as 2 and 22789.
    EXPECT_EQ(sim.fpga_writes(), (Pairs{{0x4000, e.frame >> 16}, {0x5000, e.frame & 0xFFFF}}));
    close_camera(cam);
  }

  // Gain: 0.1 dB under the hold on the 720 sensor, 0.3 dB in one write on the 1080 sensor.
  Open_Camera fifteen = ready(kZel15, address++);
  Open_Camera seventeen = ready(kZel17, address++);
  // Gain in percent becomes decibels, rounded down to the sensor's step. 200 percent is 6.02 dB,
  // hence 60 tenths or 20 steps of 0.3; 5000 percent is 33.98 dB, hence 339 or 113. The value 339
  // = 0x153 also exercises the ninth bit in 0x3205.
  for (const auto& [percent, tenths, threes] :
       {std::tuple{100, 0, 0}, {200, 60, 20}, {5000, 339, 113}}) {
    SCOPED_TRACE(percent);
    fifteen.sim->clear_requests();
    EXPECT_EQ(fifteen.layer->SetExpoAGain(static_cast<uint16_t>(percent)), S_OK);
    EXPECT_EQ(fifteen.sim->i2c_writes(), (Pairs{{0x3008, 1},
                                                {0x3204, tenths & 0xFF},
                                                {0x3205, (tenths >> 8) & 1},
                                                {0x3008, 0}}));
    seventeen.sim->clear_requests();
    EXPECT_EQ(seventeen.layer->SetExpoAGain(static_cast<uint16_t>(percent)), S_OK);
    EXPECT_EQ(seventeen.sim->i2c_writes(), (Pairs{{0x3014, threes}}));
  }
  // Black level: the 720 sensor takes the level as given; the 1080 sensor 10-bit units.
  for (const bool wide : {false, true}) {
    fifteen.layer->pixel_format = seventeen.layer->pixel_format = wide ? 2 : 0;
    fifteen.sim->clear_requests();
    seventeen.sim->clear_requests();
    EXPECT_EQ(fifteen.layer->WriteBlackLevel(300), S_OK);
    EXPECT_EQ(fifteen.sim->i2c_writes(),
              (Pairs{{0x3008, 1}, {0x3254, 300 & 0xFF}, {0x3255, 300 >> 8}, {0x3008, 0}}));
    EXPECT_EQ(seventeen.layer->WriteBlackLevel(3), S_OK);
    // An 8-bit level is multiplied by four to reach 10-bit units, so 3 becomes 12; with wide
    // samples it goes out unchanged.
    const uint16_t b = wide ? 3 : 12;
    EXPECT_EQ(seventeen.sim->i2c_writes(),
              (Pairs{{0x3001, 1}, {0x300A, b}, {0x300B, 0}, {0x3001, 0}}));
  }
  // Conversion gain: model 17's bit 4 of 0x3009 with the wide bit; model 15 has none.
  seventeen.sim->clear_requests();
  // Relies on the loop above having left the wide format set, which is why the first write is 0x10
  // | 1 = 0x11. The format then goes back to 8-bit, and the second write is 0.
  EXPECT_EQ(seventeen.layer->SetCG(1), S_OK);
  seventeen.layer->pixel_format = 0;
  EXPECT_EQ(seventeen.layer->SetCG(0), S_OK);
  EXPECT_EQ(seventeen.sim->i2c_writes(), (Pairs{{0x3009, 0x11}, {0x3009, 0x00}}));
  EXPECT_EQ(fifteen.layer->SetCG(1), E_NOTIMPL);
  // Closed: nothing is written.
  Open_Camera closed = open_camera(kZel17, false, address++);
  // S_FALSE is a success code, so a caller testing only for failure does not see an error on a
  // camera that has not been started.
  EXPECT_EQ(closed.layer->SetCG(1), S_FALSE);
  EXPECT_EQ(closed.layer->WriteBlackLevel(3), S_FALSE);
  EXPECT_TRUE(closed.sim->requests.empty());
}

TEST_F(Zelcam_Sony_720_1080, windows_and_their_registers) {
  struct Case {
    uint16_t product;
    zel::Roi in, out;
  };
  // Windows are left, top, right, bottom, with the right and bottom edges exclusive. An empty
  // window means the whole sensor. A small one grows to the minimum, 260 x 32 or 320 x 120, and is
  // moved back if it would cross the edge: 720 - 260 = 460 and 540 - 32 = 508.
  const Case cases[] = {
      {kZel15, {10, 10, 100, 20}, {8, 8, 268, 40}},
      {kZel15, {700, 530, 720, 540}, {460, 508, 720, 540}},
      {kZel15, {0, 0, 0, 0}, {0, 0, 720, 540}},
      {kZel17, {0, 0, 0, 0}, {0, 0, 1920, 1080}},
      {kZel17, {1, 1, 2, 2}, {0, 0, 320, 120}},
      {kZel17, {1900, 1070, 1915, 1079}, {1600, 960, 1920, 1080}},
  };
  uint8_t address = 5;
  for (const Case& k : cases) {
    Open_Camera cam = open_camera(k.product, false, address++);
    EXPECT_EQ(cam.usb->AlignRoi(k.in), k.out) << k.product << ": " << k.in.x0 << ", " << k.in.y0;
    close_camera(cam);
  }
  // The 720 sensor's window, and the frame its height gives.
  Open_Camera cam = ready(kZel15, address++);
  Sim::Sim_Zelcam_Camera& sim = *cam.sim;
  // The request is only stored here; SetRoi aligns it, writes it and reports the window really
  // used in the frame record.
  cam.usb->SetRequestedRoi(zel::Roi{10, 10, 100, 20});
  zel::Frame_Record frame;
  EXPECT_EQ(cam.layer->SetRoi(frame), S_OK);
  EXPECT_EQ(frame.applied, (zel::Roi{8, 8, 268, 40}));
  // The size registers hold width and height, not edges: 260 + 16 = 276 = 0x114, and 32 + 8 = 40,
  // which merely coincides with the lower edge of this window.
  const Pairs window = {{0x3310, 8},  {0x3311, 0}, {0x3312, 8},
                        {0x3313, 0},  {0x3314, (260 + 16) & 0xFF}, {0x3315, (260 + 16) >> 8},
                        {0x3316, 40}, {0x3317, 0}};
  EXPECT_EQ(head_of(sim.i2c_writes(), window.size()), window);
  EXPECT_TRUE(contains_run(sim.fpga_writes(),
                           {{0xA200, 65}, {0xA400, 32}, {0xA600, 2}, {0xA800, 12}}));
  // The line length of the stored speed again, then the exposure in the 32-row frame.
  EXPECT_EQ(fpga_values(sim, 0x8000), (std::vector<uint16_t>{234}));
  // The exposure calculation depends on this height, so it must follow the window and not stay at
  // 540.
  EXPECT_EQ(static_cast<zel::CZelModel15&>(*cam.usb).frame_lines, 32);
}

TEST_F(Zelcam_Sony_720_1080, temperature) {
  // The 720 sensor measures on request: low byte, then high byte, in steps of 0.304 degrees.
  Open_Camera fifteen = ready(kZel15);
  Sim::Sim_Zelcam_Camera& sim = *fifteen.sim;
  // The two bytes make 0x0320, or 800 steps; the result is in tenths of a degree, so 31 below
  // means 3.1 degrees.
  sim.sony[0x301E] = 0x20;
  sim.sony[0x301F] = 0x03;
  int16_t t = 0;
  EXPECT_EQ(fifteen.usb->GetTemperature(&t), S_OK);
  EXPECT_EQ(t, 31);
  // Exactly one request for a measurement is expected, raised and then dropped again.
  EXPECT_EQ(sim.i2c_writes(), (Pairs{{0x301D, 1}, {0x301D, 0}}));
  const auto reads = sim.requests_with(0x27);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].setup.index, 0x301E);
  EXPECT_EQ(reads[1].setup.index, 0x301F);
  // A failed read of either byte is the result; nothing is stored.
  for (const int failing : {0, 1}) {
    SCOPED_TRACE(failing);
    // The two writes' statuses, then the reads'.
    sim.statuses = failing == 0 ? std::deque<uint8_t>{8, 8, 0} : std::deque<uint8_t>{8, 8, 8, 0};
    // A marker value that no failed read may overwrite.
    t = 77;
    EXPECT_EQ(fifteen.usb->GetTemperature(&t), E_FAIL);
    EXPECT_EQ(t, 77);
  }
  // Here the USB transfer itself fails, where the loop above had it succeed with a bad status; any
  // negative result is accepted.
  sim.faults.push_back({0x27, 1, LIBUSB_ERROR_IO});
  EXPECT_LT(fifteen.usb->GetTemperature(&t), 0);
  EXPECT_EQ(t, 77);
  // The 1080 sensor: the temperature request, truncated to tenths.
  Open_Camera seventeen = ready(kZel17, 6);
  seventeen.sim->temperature = {0xFA, 0x80};  // -5.5 degrees
  EXPECT_EQ(seventeen.usb->GetTemperature(&t), S_OK);
  // The bytes form a signed number in 1/256 degree, high byte first: 0xFA80 is -1408, and -1408 /
  // 256 = -5.5.
  EXPECT_EQ(t, -55);
  // On this sensor the failed transfer is reported as E_FAIL.
  seventeen.sim->faults.push_back({0x28, 1, LIBUSB_ERROR_IO});
  EXPECT_EQ(seventeen.usb->GetTemperature(&t), E_FAIL);
}

TEST_F(Zelcam_Sony_720_1080, sample_width_switch_and_stop) {
  // Model 15: the width registers under the hold, the line length of the width, the memory
  // cleared, between a stream stop and start.
  Open_Camera fifteen = ready(kZel15);
  zel::PLHlperBase& c = *fifteen.layer;
  const Sim::Sim_Zelcam_Camera& sim = *fifteen.sim;
  c.pixel_format = 2;
  EXPECT_EQ(c.SetBitDepth(true), S_OK);
  // Request 0x01 controls the stream: value 0 first stops it, and value 3 as the very last request
  // starts it again, so no frame is streamed with half-changed settings.
  EXPECT_EQ(sim.requests.front().setup.request, 0x01);
  EXPECT_EQ(sim.requests.front().value, 0);
  EXPECT_EQ(head_of(sim.i2c_writes(), 5),
            (Pairs{{0x3008, 1}, {0x3182, 4}, {0x300C, 1}, {0x3016, 1}, {0x3008, 0}}));
  EXPECT_EQ(fpga_values(sim, 0x0200), (std::vector<uint16_t>{1}));
  EXPECT_EQ(fpga_values(sim, 0x8000), (std::vector<uint16_t>{384}));  // speed 2, wide
  EXPECT_EQ(sim.requests_with(0x2A).size(), 1u);
  EXPECT_EQ(sim.requests.back().setup.request, 0x01);
  EXPECT_EQ(sim.requests.back().value, 3);
  // The switch leaves the window marked as pending, to be applied again later.
  EXPECT_TRUE(fifteen.usb->roi_pending());

  // Model 17: the sensor's whole start-up again, then gain and exposure.
  Open_Camera seventeen = ready(kZel17, 6);
  zel::PLHlperBase& d = *seventeen.layer;
  const Sim::Sim_Zelcam_Camera& s17 = *seventeen.sim;
  d.pixel_format = 2;
  EXPECT_EQ(d.SetBitDepth(true), S_OK);
  EXPECT_EQ(s17.i2c_writes().front(), (std::pair<uint16_t, uint16_t>{0x3003, 1}));
  // -1 means not seen. Later matches overwrite earlier ones, so each index ends at the last such
  // write, after any that the start-up made. The order wanted is gain at 0x3014, exposure at
  // 0x3020, then the memory clear, request 0x2A.
  long gain = -1, exposure = -1, dma = -1;
  for (size_t i = 0; i < s17.requests.size(); ++i) {
    const auto& r = s17.requests[i];
    if (r.setup.request == 0x26 && r.index == 0x3014) gain = static_cast<long>(i);
    if (r.setup.request == 0x26 && r.index == 0x3020) exposure = static_cast<long>(i);
    if (r.setup.request == 0x2A) dma = static_cast<long>(i);
  }
  EXPECT_GT(exposure, gain);
  EXPECT_GT(dma, exposure);
  EXPECT_TRUE(seventeen.usb->roi_pending());

  // The stop: held, standby (720) or reset with its pause (1080), the transport shut.
  for (Open_Camera* cam : {&fifteen, &seventeen}) {
    // Both logs are emptied so that only the traffic and the pauses of the stop are compared.
    cam->sim->clear_requests();
    clock.clear();
    cam->handle->ResetSensor();
    // Both writes are 0, unlike at the start, where the second one is 0xFFFF and sets the FPGA
    // running.
    EXPECT_EQ(fpga_values(*cam->sim, 0x0A00), (std::vector<uint16_t>{0, 0}));
    const bool s720 = cam == &fifteen;
    EXPECT_EQ(cam->sim->i2c_writes(),
              (Pairs{{static_cast<uint16_t>(s720 ? 0x3000 : 0x3003), 1}}));
    EXPECT_EQ(clock.sleeps(), s720 ? std::vector<uint32_t>{} : std::vector<uint32_t>{10});
    EXPECT_FALSE(cam->usb->opened());
  }
}
