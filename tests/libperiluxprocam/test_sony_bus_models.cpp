// What all sixteen Sony-bus models (10 to 25) do alike in their own way, over the simulated
// camera with the library's waits on a test clock: the device start that waits for the
// FPGA's ready word (and on models 20, 21, 23 and 25 reads the FPGA version), and the line
// length of every speed, readout mode, sample width and model-table row.

#include <gtest/gtest.h>

#include <vector>

#include "Sony_Model_Support.h"
#include "libperiluxprocam/models/Sony_Timing.h"

namespace {

class Zelcam_Sony_Bus : public Zelcam_Sony_Models {};

}  // namespace

TEST_F(Zelcam_Sony_Bus, each_model_starts_once_its_fpga_is_ready) {
  struct Row {
    int model;
    uint16_t product;
    uint32_t before, after, limit;  // the poll's pauses and its limit, ms
    bool version;                   // the FPGA version is read after the ready word
  };
  const Row rows[] = {
      {10, 0x115C, 100, 0, 2000, false}, {11, 0x11CC, 100, 0, 2000, false},
      {12, 0x115A, 100, 0, 2000, false}, {13, 0x11CA, 100, 0, 2000, false},
      {14, 0x1162, 100, 0, 2000, false}, {19, 0x117A, 100, 0, 2000, false},
      {15, 0x1178, 100, 0, 2000, false}, {16, 0x1176, 100, 0, 2000, false},
      {17, 0x1160, 100, 0, 2000, false}, {18, 0x115E, 100, 0, 2000, false},
      {20, 0x124D, 100, 30, 2000, true}, {21, 0x1249, 100, 30, 2000, true},
      {22, 0x106D, 0, 30, 3000, false},  {24, 0x106B, 0, 30, 3000, false},
      {23, 0x11F6, 0, 30, 3000, true},   {25, 0x11EA, 0, 30, 3000, true},
  };
  uint8_t address = 5;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.model);
    // Ready at the fourth poll: three rounds of pauses, then the fourth read.
    Open_Camera cam = open_camera(r.product, false, address++);
    zel::PLHlperBase& c = *cam.layer;
    Sim::Sim_Zelcam_Camera& sim = *cam.sim;
    sim.not_ready_reads = 6;  // each read asks twice
    sim.fpga_version = 0x0302;
    clock.clear();
    EXPECT_EQ(c.CheckInitUSB(), S_OK);
    EXPECT_TRUE(cam.usb->opened());
    EXPECT_EQ(sim.fpga_reads_of(0xFFFF), 8u);  // two requests to a read
    EXPECT_EQ(sim.fpga_reads_of(0xFEFF), r.version ? 2u : 0u);
    std::vector<uint32_t> polls = {10};  // the mask's hand-over
    for (int k = 0; k < 4; ++k) {
      if (r.before) polls.push_back(r.before);
      polls.push_back(1);  // between the read's two requests
      if (r.after && k < 3) polls.push_back(r.after);
    }
    const std::vector<uint32_t> sleeps = clock.sleeps();
    ASSERT_GE(sleeps.size(), polls.size());
    EXPECT_EQ(std::vector<uint32_t>(sleeps.begin(), sleeps.begin() + polls.size()), polls);
    if (r.version) {
      // Kept: the query reads nothing.
      sim.clear_requests();
      uint16_t v = 0;
      EXPECT_EQ(cam.usb->GetFpgaVersion(&v), S_OK);
      EXPECT_EQ(v, 0x0302);
      EXPECT_TRUE(sim.requests.empty());
    }
    // Once started, the next call does nothing.
    sim.clear_requests();
    EXPECT_EQ(c.CheckInitUSB(), S_FALSE);
    EXPECT_TRUE(sim.requests.empty());
    close_camera(cam);

    // Never ready: a little more than the limit, then the camera stays uninitialised and the
    // next call tries again.
    Open_Camera never = open_camera(r.product, false, address++);
    never.sim->ready_word = 0;
    const uint64_t start = clock.now_ms();
    EXPECT_EQ(never.layer->CheckInitUSB(), ZELCAM_E_DEVICE);
    const uint64_t spent = clock.now_ms() - start;
    EXPECT_GT(spent, r.limit + 10);
    EXPECT_LE(spent, r.limit + 10 + r.before + 1 + r.after);
    EXPECT_FALSE(never.usb->opened());
    never.sim->ready_word = Sim::Sim_Zelcam_Camera(r.product).ready_word;
    EXPECT_EQ(never.layer->CheckInitUSB(), S_OK);
    close_camera(never);

    // A version that cannot be read leaves the camera uninitialised too.
    if (r.version) {
      Open_Camera unread = open_camera(r.product, false, address++);
      unread.sim->failing_reads = {0xFEFF};
      EXPECT_LT(unread.layer->CheckInitUSB(), 0);
      EXPECT_FALSE(unread.usb->opened());
      unread.sim->failing_reads.clear();
      EXPECT_EQ(unread.layer->CheckInitUSB(), S_OK);
      close_camera(unread);
    }
  }
}

TEST_F(Zelcam_Sony_Bus, line_length_by_speed_mode_depth_and_row) {
  // Per speed and readout mode (and model 14's binning variant): the line length on the USB 3
  // and the USB 2 row, each for 8-bit and wide samples. Speeds past the last level take the
  // last row.
  struct Line {
    uint16_t speed;
    uint8_t mode;
    bool variant;
    uint32_t usb3[2], usb2[2];
  };
  struct Family {
    int model;
    uint16_t product, usb2_product;
    uint16_t line_register;
    std::vector<Line> lines;
  };
  // clang-format off
  const Family families[] = {
      {10, 0x115C, 0x115D, 0x8000, {
          {0, 0, false, {490, 980}, {5012, 10024}}, {0, 1, false, {420, 420}, {1176, 2352}},
          {1, 0, false, {370, 735}, {3500, 7000}},  {1, 1, false, {280, 280}, {770, 1540}},
          {2, 0, false, {214, 428}, {2506, 5012}},  {2, 1, false, {210, 210}, {588, 1176}},
          {3, 0, false, {3750, 3750}, {3750, 7500}}, {3, 1, false, {3750, 3750}, {3750, 7500}}}},
      {14, 0x1162, 0x1163, 0x8000, {
          {0, 0, false, {360, 860}, {1960, 3920}}, {0, 1, true, {400, 400}, {1000, 2000}},
          {0, 1, false, {800, 800}, {1000, 2000}},
          {1, 0, false, {240, 560}, {1200, 2400}}, {1, 1, true, {270, 270}, {650, 1300}},
          {1, 1, false, {540, 540}, {650, 1300}},
          {2, 0, false, {180, 430}, {980, 1960}},  {2, 1, true, {200, 200}, {500, 1000}},
          {2, 1, false, {400, 400}, {500, 1000}},
          {3, 0, false, {220, 220}, {220, 220}},   {3, 1, true, {220, 220}, {220, 220}}}},
      {19, 0x117A, 0x117B, 0x8000, {
          {0, 0, false, {520, 1080}, {4160, 8640}}, {1, 0, false, {360, 730}, {2880, 5840}},
          {2, 0, false, {260, 540}, {2080, 4320}},  {3, 0, false, {1080, 1080}, {8640, 8640}}}},
      {17, 0x1160, 0x1161, 0x8000, {
          {0, 0, false, {520, 1080}, {4160, 8640}}, {1, 0, false, {360, 730}, {2880, 5840}},
          {2, 0, false, {260, 540}, {2080, 4320}},  {3, 0, false, {1080, 1080}, {8640, 8640}}}},
      {15, 0x1178, 0x1179, 0x8000, {
          {0, 0, false, {936, 1536}, {2944, 5888}}, {1, 0, false, {468, 768}, {1936, 3872}},
          {2, 0, false, {234, 384}, {1472, 2944}},  {3, 0, false, {234, 234}, {234, 234}}}},
      {20, 0x124D, 0x124E, 0x8000, {
          {0, 0, false, {360, 360}, {1800, 3600}}, {1, 0, false, {240, 240}, {1200, 2400}},
          {2, 0, false, {180, 180}, {900, 1800}},  {3, 0, false, {2000, 2000}, {2000, 4000}}}},
  };
  const std::vector<Line> lines4640 = {
      {0, 0, false, {1980, 3960}, {11880, 19800}}, {0, 1, false, {1800, 1800}, {10800, 21600}},
      {0, 2, false, {1800, 1800}, {5400, 10800}},
      {1, 0, false, {1320, 2640}, {10560, 18480}}, {1, 1, false, {1200, 1200}, {7200, 14400}},
      {1, 2, false, {1200, 1200}, {3600, 7200}},
      {2, 0, false, {900, 1980}, {9240, 17160}},   {2, 1, false, {900, 900}, {5400, 10800}},
      {2, 2, false, {960, 960}, {2700, 5400}},
      {3, 0, false, {660, 1320}, {7920, 15840}},   {3, 1, false, {600, 720}, {3600, 7200}},
      {3, 2, false, {600, 600}, {1800, 3600}},
      {4, 0, false, {6440, 6440}, {6440, 6440}},   {4, 1, false, {6440, 6440}, {6440, 12880}},
      {4, 2, false, {6440, 6440}, {6440, 12880}}};
  // clang-format on
  std::vector<Family> all(std::begin(families), std::end(families));
  all.push_back({22, 0x106D, 0x1076, 0x8000, lines4640});
  all.push_back({23, 0x11F6, 0x11F7, 0x4200, lines4640});  // the revised map

  uint8_t address = 5;
  for (const Family& f : all) {
    for (const bool usb2 : {false, true}) {
      SCOPED_TRACE(testing::Message() << "model " << f.model << (usb2 ? ", USB 2 row" : ""));
      Open_Camera cam = ready(usb2 ? f.usb2_product : f.product, address++);
      zel::PLHlperBase& c = *cam.layer;
      for (const Line& l : f.lines) {
        for (const bool wide : {false, true}) {
          SCOPED_TRACE(testing::Message() << "speed " << l.speed << ", mode " << int{l.mode}
                                          << (l.variant ? " (variant)" : "")
                                          << (wide ? ", wide" : ""));
          cam.usb->set_resolution_index(l.mode);
          c.mode = l.variant ? 1 : 0;
          c.pixel_format = wide ? 2 : 0;
          cam.sim->clear_requests();
          EXPECT_EQ(c.SetSpeed(l.speed, true), S_OK);
          const std::vector<uint16_t> written = fpga_values(*cam.sim, f.line_register);
          ASSERT_FALSE(written.empty());
          EXPECT_EQ(written.front(), (usb2 ? l.usb2 : l.usb3)[wide ? 1 : 0]);
        }
      }
      close_camera(cam);
    }
  }
}

TEST(Zelcam_Sony_Timing, a_long_exposures_dropped_lines_stay_within_the_frames_extra_lines) {
  // n by pair, width and mode (0 full, 1 and 2 binned); the camera's count must be below its
  // threshold (first pair 18, revised 13) and below n, else nothing moves.
  struct Row {
    bool revised, wide;
    uint32_t n[3];
  };
  const Row rows[] = {{false, false, {18, 18, 16}},
                      {false, true, {20, 18, 16}},
                      {true, false, {15, 17, 15}},
                      {true, true, {17, 17, 15}}};
  for (const Row& r : rows) {
    const uint32_t threshold = r.revised ? 13 : 18;
    for (uint8_t mode = 0; mode < 4; ++mode) {
      for (uint32_t count = 0; count < 300; ++count) {
        const uint32_t drop = zel::LinesToDrop4640(mode, r.wide, count, r.revised);
        uint32_t want = 0;
        if (mode <= 2 && count < threshold && count < r.n[mode]) want = r.n[mode] - count;
        ASSERT_EQ(drop, want) << r.revised << r.wide << " mode " << int{mode} << " count "
                              << count;
        ASSERT_LE(drop, 20u);
      }
    }
  }
}
