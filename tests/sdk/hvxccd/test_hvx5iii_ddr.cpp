// The DDR frame read of the USB 3 camera family base over the simulated camera: the fill and
// settle waits, the three read cycles, the sync pattern that restarts a frame, a frame bigger
// than the destination, and a stop request from another thread.

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "Hvx_Test_Support.h"
#include "sdk/hvxccd/src/HVX5IIIBASE.h"

namespace {

using Sim::SimHvxCamera;

class Hvx5iii_Ddr : public Hvx_Slot_Test<HVX5IIIBASE> {
 protected:
  void SetUp() override {
    Hvx_Slot_Test::SetUp();
    std::scoped_lock lock(cydevMutex);
    cydev[0].linkKind = 3;
  }
  void destination(uint32_t bytes) {
    cam->rawarray = std::make_unique<uint8_t[]>(bytes);
    cam->rawarray_mem_len = bytes;
  }
  // The camera's DDR: the stream on 0x81, its fill level the bytes not yet sent in units.
  void ddr(uint32_t body, std::vector<uint8_t> ending, std::map<uint64_t, SimHvxCamera::Frame_Change> changes,
           uint64_t total_bytes, uint32_t unit) {
    SimHvxCamera::Stream s;
    s.on = true;
    s.endpoint = SimHvxCamera::kCoolerIn;
    s.body_bytes = body;
    s.ending = std::move(ending);
    s.changes = std::move(changes);
    camera.set_stream(std::move(s));
    camera.fill_level = [this, total_bytes, unit] {
      const uint64_t sent = camera.stream_bytes_sent();
      return static_cast<uint32_t>((total_bytes > sent ? total_bytes - sent : 0) / unit);
    };
  }
};

const std::vector<uint8_t> kSync{0xEE, 0x11, 0xDD, 0x22};

TEST_F(Hvx5iii_Ddr, ASyncPatternEndsThePreviousFrameAndTheNextIsReadWhole) {
  constexpr uint32_t kImage = 512 * 256 * 2;
  destination(kImage + 65536);
  // A packet closing the previous frame, then the image with its own pattern behind it.
  ddr(kImage, kSync, {{0, {.extra = 16380 - static_cast<int32_t>(kImage)}}, {2, {.stop = true}}},
      16384 + kImage + 4, 2048);
  camera.clear_log();
  ASSERT_EQ(cam->ReadImageInDDR_Titan(handle, 512, 256, 16, 1, 0, 1, 2048, 0, cam->rawarray.get(), 0), 0u);
  const auto sent = camera.stream_frame(1);
  EXPECT_EQ(std::memcmp(cam->rawarray.get(), sent.data(), kImage), 0);
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|=================> reset K A "));
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| ApproxDDR_Target:28"));
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Read Cycle 1. TotalRead\t17"));
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Read Cycle 2. l =\t4"));
  EXPECT_EQ(cam->singleframestate.load(), 4);
  EXPECT_EQ(cam->ddrbuffercap, 0u);
  // Trigger mode off: register 35 is cleared after the frame; the firmware record is read.
  const auto b9 = camera.requests_of(0xB9);
  ASSERT_FALSE(b9.empty());
  EXPECT_EQ(b9.back().setup.index, 35);
  EXPECT_EQ(b9.back().setup.value, 0);
  EXPECT_FALSE(camera.requests_of(0xC2).empty());
}

TEST_F(Hvx5iii_Ddr, WithTheFrameEndFlagALatePatternClosesTheFrame) {
  constexpr uint32_t kImage = 512 * 1024 * 2;
  destination(kImage + 65536);
  // An early pattern still restarts the frame; the one at its end is kept with it.
  ddr(kImage - 4, kSync, {{0, {.extra = 16380 - static_cast<int32_t>(kImage - 4)}}, {2, {.stop = true}}},
      16384 + kImage, 2048);
  ASSERT_EQ(cam->ReadImageInDDR_Titan(handle, 512, 1024, 16, 1, 0, 1, 2048, 1, cam->rawarray.get(), 0), 0u);
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|=================> reset K B "));
  EXPECT_FALSE(log.has("HVXCCD|HVX5IIIBASE|=================> reset K A "));
  const auto sent = camera.stream_frame(1);
  ASSERT_EQ(sent.size(), kImage);
  EXPECT_EQ(std::memcmp(cam->rawarray.get(), sent.data(), kImage), 0);
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Finished All Read. TotalReadBytes 1048576"));
}

TEST_F(Hvx5iii_Ddr, ALargeFrameWaitsForItsTargetAndReadsItsPackets) {
  constexpr uint32_t kImage = 4096 * 3000 * 2;
  destination(kImage + 65536);
  ddr(kImage, {}, {{1, {.stop = true}}}, kImage, 2048);
  // The memory fills in steps before the camera sends: 5000, 9000, then 12000 units.
  std::atomic<int> reads{0};
  camera.fill_level = [this, &reads]() -> uint32_t {
    const uint64_t sent = camera.stream_bytes_sent();
    if (sent > 0) return static_cast<uint32_t>((kImage > sent ? kImage - sent : 0) / 2048);
    const int n = reads++;
    return n == 0 ? 5000 : n == 1 ? 9000 : 12000;
  };
  const uint64_t slept = clock.slept();
  ASSERT_EQ(cam->ReadImageInDDR_Titan(handle, 4096, 3000, 16, 1, 1, 1, 2048, 1, cam->rawarray.get(), 0), 0u);
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| ApproxDDR_Target:11900"));
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Read Cycle 1. TotalRead\t1499"));
  EXPECT_GE(clock.slept() - slept, 600u) << "300 ms between readings above 2000 units";
  // No pattern: the global search finds none and the frame stays as read.
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| Image Head Detector: No image head found, now try "
                      "to do global search for imagebuffer to seek image head"));
  const auto sent = camera.stream_frame(0);
  EXPECT_EQ(std::memcmp(cam->rawarray.get(), sent.data(), 1499 * 16384), 0);
}

TEST_F(Hvx5iii_Ddr, AFrameLargerThanTheDestinationIsAnErrorNotAnOverrun) {
  constexpr uint32_t kImage = 512 * 256 * 2;
  destination(100000);
  ddr(kImage, {}, {{1, {.stop = true}}}, kImage, 2048);
  try {
    cam->ReadImageInDDR_Titan(handle, 512, 256, 16, 1, 0, 1, 2048, 1, cam->rawarray.get(), 0);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "memory copy error");
  }
}

TEST_F(Hvx5iii_Ddr, AStopRequestEndsTheFillWait) {
  destination(1 << 20);
  camera.fill_level = [] { return 0u; };
  std::thread stopper([this] {
    while (clock.slept() < 2000) std::this_thread::yield();
    cam->flagquit = 1;
  });
  EXPECT_EQ(cam->ReadImageInDDR_Titan(handle, 512, 256, 16, 1, 0, 1, 2048, 0, cam->rawarray.get(), 0), 0u);
  stopper.join();
  EXPECT_TRUE(camera.requests_of(0xC2).size() == 1);
}

TEST_F(Hvx5iii_Ddr, ACameraWithoutASlotReadsNothing) {
  destination(1024);
  uint8_t other = 0;
  EXPECT_EQ(cam->ReadImageInDDR_Titan(reinterpret_cast<hvxccd_handle*>(&other), 16, 16, 16, 1, 0, 1, 2048, 0,
                                      cam->rawarray.get(), 0),
            0xFFFFFFFFu);
}

}  // namespace
