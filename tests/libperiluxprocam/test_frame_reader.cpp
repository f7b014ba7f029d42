// The bulk frame reader with four transfers in flight over the simulated camera, and the
// small frame-buffer helpers.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Frame_Helpers.h"

namespace {

constexpr uint32_t kBlock = 81920;
constexpr uint32_t kFrame = 1280 * 960;  // 15 whole blocks: an empty 16th ends the frame

class Zelcam_Reader : public Zelcam_Bus_Test {
 protected:
  Zelcam_Reader() : camera(add_camera(0xB133, 1, 5)) {
    usb = std::make_unique<zel::CCmos>(kBlock, 2, nullptr, "zt-1-5-1351-45363");
    EXPECT_EQ(usb->bOpenDevice(false), S_OK);
    camera.streaming = true;
    camera.frame_bytes = kFrame;
    frame.assign(kFrame + kBlock, 0);
  }
  void TearDown() override {
    usb.reset();
    Zelcam_Bus_Test::TearDown();
  }

  // The library's clock, installed from here on, with the bus's waits and transfer time-outs
  // on it too: a read's waits pass at once and its time is counted on the clock it is timed
  // by. `at` runs once, in the thread that waits, when a wait takes the clock `after_ms` on.
  Test_Clock& library_clock(uint64_t after_ms = 0, std::function<void()> at = {}) {
    clock = std::make_unique<Test_Clock>();
    const uint64_t at_ms = clock->now_ms() + after_ms;
    bus.now_ms = [this] { return clock->now_ms(); };
    bus.wait_ms = [this, at_ms, at = std::move(at)](unsigned int ms) mutable {
      clock->sleep_ms(ms);
      if (at && clock->now_ms() >= at_ms) std::exchange(at, {})();
    };
    return *clock;
  }

  int read(uint32_t length = kFrame, uint32_t timeout_ms = 2000, uint32_t block = kBlock) {
    return usb->ReadFrame(frame.data(), &running, block, length, timeout_ms);
  }

  // Which frame of the camera the buffer holds, or -1 when it is not one whole frame.
  int frame_number(uint32_t length = kFrame) const {
    for (uint32_t n = 0; n < 64; ++n) {
      bool same = true;
      for (uint32_t i = 0; i < length && same; i += 97)
        same = frame[i] == Sim::Sim_Zelcam_Camera::pattern(n, i);
      if (same && frame[length - 1] == Sim::Sim_Zelcam_Camera::pattern(n, length - 1))
        return static_cast<int>(n);
    }
    return -1;
  }

  Sim::Sim_Zelcam_Camera& camera;
  std::unique_ptr<zel::CCmos> usb;
  std::vector<uint8_t> frame;
  std::atomic<uint8_t> running{1};
  std::unique_ptr<Test_Clock> clock;  // when a test counts on the library's clock
};

}  // namespace

TEST_F(Zelcam_Reader, complete_frames_end_with_the_empty_block) {
  EXPECT_EQ(read(), 1);
  EXPECT_EQ(frame_number(), 0);
  EXPECT_EQ(bus.max_transfers_in_flight(), 4);
  EXPECT_EQ(bus.transfers_in_flight(), 0);
  const std::vector<int> lengths = bus.submitted_lengths();
  EXPECT_EQ(lengths.size(), 16u);  // 15 blocks and the empty one, each asked for in full
  for (int length : lengths) EXPECT_EQ(length, static_cast<int>(kBlock));
  EXPECT_EQ(read(), 1);
  EXPECT_EQ(frame_number(), 1);
  EXPECT_EQ(camera.frames_completed, 2u);
  EXPECT_EQ(bus.cancellations(), 0);
}

TEST_F(Zelcam_Reader, a_frame_that_ends_inside_a_block) {
  const uint32_t length = 1000 * 997;
  camera.frame_bytes = length;
  EXPECT_EQ(read(length), 1);
  EXPECT_EQ(frame_number(length), 0);
  EXPECT_EQ(frame[length], 0);  // nothing written past the frame
  EXPECT_EQ(bus.submitted_lengths().size(), length / kBlock + 1);
}

TEST_F(Zelcam_Reader, out_of_order_completions_still_fill_in_arrival_order) {
  bus.complete_newest_first = true;
  Log_To_File log(0x100);
  EXPECT_EQ(read(), 1);
  EXPECT_EQ(frame_number(), 0);
  EXPECT_GT(occurrences(log.text(), "grab_callback: bad order"), 0u);
}

TEST_F(Zelcam_Reader, a_bad_block_restarts_the_frame_once) {
  Log_To_File log(0x100);
  camera.abort_once_at_block = {6};  // the camera gives up on frame 0 and starts frame 1
  EXPECT_EQ(read(), 1);
  EXPECT_EQ(frame_number(), 1);
  EXPECT_NE(
      log.text().find("OnGrabPacket: bad, nReaded = 6, nLength = 81920, nBytesReturned = 512"),
      std::string::npos);
  EXPECT_EQ(bus.transfers_in_flight(), 0);

  // A second bad block in the same read ends it without a frame.
  camera.abort_once_at_block = {3, 2};
  EXPECT_EQ(read(), 0);
  EXPECT_NE(log.text().find("retry give up: 1 >= 1"), std::string::npos);
  EXPECT_EQ(bus.transfers_in_flight(), 0);
  EXPECT_EQ(bus.callbacks_run(), static_cast<int>(bus.submitted_lengths().size()));
}

TEST_F(Zelcam_Reader, a_frame_closed_by_a_short_block_instead_of_an_empty_one) {
  camera.extra_tail_bytes = 64;
  EXPECT_EQ(read(), 0);  // rejected, restarted once, rejected again
  EXPECT_EQ(bus.transfers_in_flight(), 0);
}

TEST_F(Zelcam_Reader, stopping_cancels_every_transfer_and_answers_minus_2) {
  camera.silent = true;
  // The run flag is cleared 300 ms into the read.
  Test_Clock& clock = library_clock(300, [this] { running.store(0); });
  const uint64_t start = clock.now_ms();
  EXPECT_EQ(read(kFrame, 10000), -2);
  const uint64_t took = clock.now_ms() - start;
  EXPECT_GE(took, 300u);
  EXPECT_LT(took, 300u + 250);  // within one event slice after the flag
  EXPECT_EQ(bus.cancellations(), 4);
  EXPECT_EQ(bus.callbacks_with(LIBUSB_TRANSFER_CANCELLED), 4);
  EXPECT_EQ(bus.transfers_in_flight(), 0);
  EXPECT_EQ(camera.cancels, 4u);
}

TEST_F(Zelcam_Reader, no_data_times_out_by_mode) {
  camera.silent = true;
  Test_Clock& clock = library_clock();
  // Video mode: the frame time-out, and 0.
  uint64_t start = clock.now_ms();
  EXPECT_EQ(read(kFrame, 700), 0);
  EXPECT_GE(clock.now_ms() - start, 700u);
  EXPECT_LT(clock.now_ms() - start, 700u + 250);  // within one event slice of it
  EXPECT_EQ(bus.transfers_in_flight(), 0);
  // Trigger mode with a no-packet time-out: that time-out, and -6.
  usb->set_trigger_mode(1, 0);
  usb->set_no_packet_timeout_ms(300);
  start = clock.now_ms();
  EXPECT_EQ(read(kFrame, 10000), -6);
  EXPECT_GE(clock.now_ms() - start, 300u);
  EXPECT_LT(clock.now_ms() - start, 300u + 250);
  EXPECT_EQ(bus.transfers_in_flight(), 0);
  // The no-packet time-out counts only when it is the shorter one.
  usb->set_no_packet_timeout_ms(5000);
  EXPECT_EQ(read(kFrame, 400), 0);
}

TEST_F(Zelcam_Reader, an_unplugged_camera_ends_the_read_with_minus_3) {
  camera.unplug_after_blocks = 5;
  EXPECT_EQ(read(), -3);
  EXPECT_EQ(bus.transfers_in_flight(), 0);
  EXPECT_EQ(camera.clear_halts, 0);
}

TEST_F(Zelcam_Reader, a_stalled_pipe_is_cleared_after_the_read) {
  Log_To_File log(0x100);
  camera.stall_next = 1;
  EXPECT_EQ(read(), 1);  // the stalled block is rejected and the frame restarted
  EXPECT_EQ(camera.clear_halts, 1);
  EXPECT_NE(log.text().find("ResetPipe"), std::string::npos);
}

TEST_F(Zelcam_Reader, reads_that_cannot_be_made) {
  EXPECT_EQ(read(kFrame, 1000, 0), 0);
  EXPECT_EQ(read(kFrame, 1000, kBlock + 1), 0);  // larger than a transfer
  zel::CUsb closed(kBlock, 2, nullptr, "zt-1-5-1351-45363");
  EXPECT_EQ(closed.ReadFrame(frame.data(), &running, kBlock, kFrame, 1000), 0);
  EXPECT_TRUE(bus.submitted_lengths().empty());
  running.store(0);
  EXPECT_EQ(read(), -2);  // stopped before it began
}

TEST(Zelcam_Frame_Helpers, wide_pixel_formats) {
  for (int code = 0; code < 12; ++code)
    EXPECT_EQ(zel::IsWidePixelFormat(code),
              code == 1 || code == 2 || code == 3 || code == 4 || code == 10)
        << code;
}

TEST(Zelcam_Frame_Helpers, samples_rotated_by_four_bits) {
  uint16_t s[4] = {0x1234, 0xF000, 0x000F, 0xABCD};
  zel::RotateSamples16By4(s, 2, 2);
  EXPECT_EQ(s[0], 0x2341);
  EXPECT_EQ(s[1], 0x000F);
  EXPECT_EQ(s[2], 0x00F0);
  EXPECT_EQ(s[3], 0xBCDA);
}

TEST(Zelcam_Frame_Helpers, rows_cropped_in_place_with_the_trailer) {
  // A 4 x 3 frame of 2-byte pixels numbered by position, and a 4-byte trailer.
  std::vector<uint8_t> b(4 * 3 * 2 + 4);
  for (size_t i = 0; i < 24; ++i) b[i] = static_cast<uint8_t>(i);
  b[24] = 0xA0, b[25] = 0xA1, b[26] = 0xA2, b[27] = 0xA3;
  zel::CropRowsInPlace(b.data(), 4, 3, 2, 2, 1, 1, 2, 4);
  const std::vector<uint8_t> packed = {10, 11, 12, 13, 18, 19, 20, 21, 0xA0, 0xA1, 0xA2, 0xA3};
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 12), packed);
  // Overlapping rows: the whole frame less its first column.
  std::vector<uint8_t> c(8);
  for (size_t i = 0; i < 8; ++i) c[i] = static_cast<uint8_t>(i);
  zel::CropRowsInPlace(c.data(), 4, 2, 3, 2, 1, 0, 1, 0);
  EXPECT_EQ(std::vector<uint8_t>(c.begin(), c.begin() + 6),
            (std::vector<uint8_t>{1, 2, 3, 5, 6, 7}));
}

TEST(Zelcam_Frame_Helpers, packed_422_to_rgb) {
  // c0 is the red difference, c1 the blue difference.
  const uint8_t src[8] = {128, 16, 128, 235, 255, 128, 0, 128};
  uint8_t rgb[12] = {};
  zel::Yuv422ToRgb24(src, rgb, 2, 2);
  const uint8_t expected[12] = {0, 0, 0, 254, 254, 254,
                                // y 128: 130; red +202, green -103+50, blue -258
                                255, 77, 0, 255, 77, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(rgb[i], expected[i]) << i;
}

TEST(Zelcam_Frame_Helpers, channels_from_mean_and_differences) {
  struct Case {
    int a, b, c, depth, first, second, third;
  } cases[] = {
      {100, 10, 4, 12, 122, 194, 87},
      {100, -7, -3, 12, 84, 204, 110},  // halves by arithmetic shift: -3 >> 1 = -2, -7 >> 1 = -4
      {4000, 100, 0, 12, 4095, 4095, 3950},
      {4000, 100, 0, 16, 4200, 7900, 3950},
      {300, 0, 0, 8, 255, 255, 255},
      {300, 0, 0, 13, 255, 255, 255},  // an unlisted depth counts as 8 bits
      {-5, 0, 0, 10, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int f = -1, s = -1, t = -1;
    zel::ChannelsFromMeanAndDiffs(c.a, c.b, c.c, &f, &s, &t, c.depth);
    EXPECT_EQ(f, c.first);
    EXPECT_EQ(s, c.second);
    EXPECT_EQ(t, c.third);
  }
}
