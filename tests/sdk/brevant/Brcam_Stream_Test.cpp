// Streaming with real threads: video modes, takes and their time-outs, callbacks, still
// frames, failing buffers, sequencing, driver events, simultaneous registrations and closing
// while streaming.

#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <latch>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "Brevant_Rig.h"

namespace {

using namespace std::chrono_literals;

// The callbacks run on the stream's worker thread while the test body reads these fields without a
// lock, so they are atomic.
struct Callback_Counts {
  std::atomic<int> raw{0};
  std::atomic<int> rgb{0};
  std::atomic<uint32_t> last_length{0};
  std::atomic<uint32_t> rgb_size{0};
  std::atomic<int> whole{0};
};

class Stream_Test : public Brevant_Rig {
 protected:
  // The base SetUp runs first because the camera node comes from the rig. In this file the node's
  // fields are written directly before the camera is opened; changes made while a stream may be
  // running go through driver.with_node.
  void SetUp() override {
    Brevant_Rig::SetUp();
    node = &camera(0);
  }
  // Returns null when the camera cannot be opened, which the caller must assert on. The mode is
  // checked with EXPECT because a gtest ASSERT needs a function returning void; a refused mode is
  // therefore recorded as a failure while the device is still returned.
  BrcamDevice* start(int mode = 1) {
    BrcamDevice* device = open();
    if (!device) return nullptr;
    EXPECT_EQ(BrcamControlVideoStream(device, mode), 1);
    return device;
  }
  // 64 x 48 samples of two bytes make 6144 bytes, the size of one frame unless a test sets another
  // format.
  static constexpr size_t frame_size = 64 * 48 * 2;
  Sim::Sim_Brevant_Node* node = nullptr;
  // The context of the callbacks a test leaves registered on a camera that may still stream
  // when the test's body ends: it lives until the camera is closed after it.
  Callback_Counts counts;
};

// The frame number a whole simulated frame carries, or 0 when the frame is not whole.
uint32_t whole_frame(const uint8_t* frame, size_t bytes) {
  // The 32 bits of the frame number are spread over the lowest bits of bytes 2, 4, ... 64, least
  // significant first: number 5 has the bit set in bytes 2 and 6. The buffer must hold at least 65
  // bytes, since this loop does not look at the length.
  uint32_t number = 0;
  for (uint32_t k = 0; k < 32; ++k) number |= uint32_t(frame[2 + 2 * k] & 1) << k;
  // 0 doubles as the answer for a frame that is not whole. A buffer still filled with 0xEE ends
  // here as well, because the lowest bit of 0xEE is clear.
  if (number == 0) return 0;
  // From byte 130 on the expected value depends on both the frame number and the position, so a
  // buffer pieced together from two frames, or cut short, does not match. A buffer of 130 bytes or
  // fewer is judged by its number alone.
  for (size_t i = 130; i < bytes; ++i)
    if (frame[i] != Sim::Sim_Brevant_Driver::pattern_byte(number, i)) return 0;
  return number;
}

void raw_callback(void* context, const void* frame, uint32_t length) {
  auto* counts = static_cast<Callback_Counts*>(context);
  counts->last_length = length;
  if (whole_frame(static_cast<const uint8_t*>(frame), length)) ++counts->whole;
  // Counted last on purpose: a test that has waited for raw to reach 3 can then rely on
  // last_length being set and on whole already including those three frames.
  ++counts->raw;
}

void rgb_callback(void* context, const void*, uint32_t size, int zero) {
  auto* counts = static_cast<Callback_Counts*>(context);
  counts->rgb_size = size;
  // The size is stored before the count goes up, so whoever waits on rgb finds rgb_size filled. A
  // call whose last argument is not zero is not counted, and a test waiting for it would run out
  // of time.
  if (zero == 0) ++counts->rgb;
}

TEST_F(Stream_Test, VideoFramesArriveWholeAndBackToBack) {
  BrcamDevice* device = start();
  ASSERT_NE(device, nullptr);
  // Sixteen bytes more than three frames need: they keep their 0xEE unless a copy runs past the
  // third frame.
  std::vector<uint8_t> frames(3 * frame_size + 16, 0xEE);
  ASSERT_EQ(BrcamGrabVideoFrames(device, 3, frames.data()), 1);
  uint32_t previous = 0;
  for (int i = 0; i < 3; ++i) {
    const uint32_t number = whole_frame(frames.data() + i * frame_size, frame_size);
    ASSERT_NE(number, 0u) << i;
    // The numbers must rise but need not be consecutive, because the stream may drop frames
    // between takes. A frame handed out twice would fail here.
    EXPECT_GT(number, previous);
    previous = number;
  }
  for (size_t i = 3 * frame_size; i < frames.size(); ++i) ASSERT_EQ(frames[i], 0xEE);
  // Without a buffer the frames are waited for and not copied.
  EXPECT_EQ(BrcamGrabVideoFrames(device, 2, nullptr), 1);
  EXPECT_EQ(BrcamControlVideoStream(device, 0), 1);
  EXPECT_EQ(BrcamGrabVideoFrames(device, 1, frames.data()), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNotStreaming);
  // The stream is stopped at this point, so the refusal concerns mode 5 itself and not a stream
  // that is already running.
  EXPECT_EQ(BrcamControlVideoStream(device, 5), 0);
}

TEST_F(Stream_Test, TakesHonourTheirTimeOuts) {
  node->frame_interval = 60s;  // no frame comes
  BrcamDevice* device = start();
  ASSERT_NE(device, nullptr);
  std::vector<uint8_t> frame(frame_size);
  uint32_t length = uint32_t(frame.size());
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(BrcamGrabVideoFrameTimed(device, frame.data(), &length, 0), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamTimeout);
  // Clears the error of the take without waiting; otherwise the next check could pass on that
  // leftover value.
  BrcamSetError(device, 0);
  EXPECT_EQ(BrcamGrabVideoFrameTimed(device, frame.data(), &length, 30), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamTimeout);
  // Measured from before both takes. The take with limit 0 may return at once, so the 30 ms must
  // come from the second one; there is no upper bound, which a loaded machine could break.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms);

  // Without a limit the take waits until it is cancelled.
  ASSERT_EQ(BrcamSetGrabTimeout(device, 0, -1), 1);
  // The take runs on its own thread because it blocks. The future of std::async waits for that
  // thread in its destructor, and frame is declared before it, so the buffer outlives the take
  // even when an assertion leaves the test early.
  auto take = std::async(std::launch::async, [&] { return BrcamGrabVideoFrames(device, 1, frame.data()); });
  EXPECT_EQ(take.wait_for(50ms), std::future_status::timeout);
  // A cancelled take ends like one that ran out of time: it answers 0 and leaves BrcamTimeout, so
  // a caller cannot tell the two apart by the error.
  ASSERT_EQ(BrcamCancelVideoGrab(device), 1);
  ASSERT_EQ(take.wait_for(2min), std::future_status::ready);
  EXPECT_EQ(take.get(), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamTimeout);

  // A limited take is served when a frame comes in time.
  driver.with_node(0, [](auto& n) {
    n.frame_interval = 5ms;
    // The next frame is moved to now as well, so that a wait scheduled with the old 60 s interval
    // does not hold it back beyond the take's 5 seconds.
    n.next_frame = std::chrono::steady_clock::now();
  });
  // The length goes both ways: the room in the buffer on entry, the length of the frame on return.
  // It is set again before the take so that it states the capacity.
  length = uint32_t(frame.size());
  EXPECT_EQ(BrcamGrabVideoFrameTimed(device, frame.data(), &length, 5000), 1);
  EXPECT_EQ(length, frame_size);
  EXPECT_NE(whole_frame(frame.data(), frame_size), 0u);
}

TEST_F(Stream_Test, AShortDestinationGetsPartOfTheFrameAndItsFullLength) {
  BrcamDevice* device = start();
  ASSERT_NE(device, nullptr);
  std::vector<uint8_t> frame(frame_size, 0xEE);
  // Room for 200 of the 6144 bytes. The take still answers 1, and a caller learns that the frame
  // was cut from the returned length being larger than the one passed in. Byte 200 is the first
  // that must stay untouched, and byte 150 shows that copying took place.
  uint32_t length = 200;
  ASSERT_EQ(BrcamGrabVideoFrameTimed(device, frame.data(), &length, 5000), 1);
  EXPECT_EQ(length, frame_size);
  EXPECT_EQ(frame[200], 0xEE);
  EXPECT_NE(frame[150], 0xEE);
}

TEST_F(Stream_Test, AFrameLongerThanTheVideoFormatIsRefused) {
  // The driver reports 5000 bytes per frame while 32 x 16 pixels need at most 1024, even at two
  // bytes each. The destination holds 2048 bytes, so copying what the driver reports would overrun
  // it.
  node->bytes_used = 5000;
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  BrcamFormat f;
  f.width = 32;
  f.height = 16;
  ASSERT_EQ(BrcamApplyFormat(device, &f, 0), 1);
  ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
  std::vector<uint8_t> frame(2048, 0xEE);
  EXPECT_EQ(BrcamGrabVideoFrames(device, 1, frame.data()), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  for (size_t i = 1024; i < frame.size(); ++i) ASSERT_EQ(frame[i], 0xEE);
}

TEST_F(Stream_Test, BytesUsedBeyondTheMappingAreCutToIt) {
  // Claims 1 MiB in a buffer whose mapping is much smaller. raw_callback reads up to the length it
  // is given, so passing this value on uncut would let it run past the mapping.
  node->bytes_used = 1 << 20;
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(BrcamAddVideoCallback(device, raw_callback, &counts), 0);
  ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
  std::vector<uint8_t> frame(frame_size);
  ASSERT_EQ(BrcamGrabVideoFrames(device, 1, frame.data()), 1);
  EXPECT_EQ(counts.last_length.load(), uint32_t(BrcamDevBufferLength(device, 0)));
}

TEST_F(Stream_Test, FramesAreTakenFromTheBufferTheDriverAnswered) {
  // The driver hands buffers back out of queueing order. Code that assumed that order, and not the
  // index in the driver's answer, would copy a buffer other than the one just filled. Six takes
  // are more than the camera's two buffers, so buffers are used again.
  node->answer_newest_first = true;
  BrcamDevice* device = start();
  ASSERT_NE(device, nullptr);
  std::vector<uint8_t> frame(frame_size);
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(BrcamGrabVideoFrames(device, 1, frame.data()), 1);
    EXPECT_NE(whole_frame(frame.data(), frame_size), 0u) << i;
  }
}

TEST_F(Stream_Test, NewestFrameModeServesACopyAtOnceThenWaits) {
  BrcamDevice* device = start(4);
  ASSERT_NE(device, nullptr);
  BrcamSession* session = device->session.get();
  ASSERT_TRUE(eventually([&] { return session->video.delivered.load() >= 2; }));
  // The stream stops delivering: the newest frame is served from the private copy.
  uint32_t handed_out = 0;
  // The stream is halted and the count of frames read within one with_node call, so that no frame
  // is handed out between the two steps and missed by the wait below.
  driver.with_node(0, [&](auto& n) {
    n.frame_interval = 60s;
    n.next_frame = std::chrono::steady_clock::now() + 60s;
    handed_out = n.frames;
  });
  // The last frame the driver handed out is in that copy before the takes, however long its
  // way through the worker took.
  ASSERT_TRUE(eventually(
      [&] {
        // newest_number belongs to the worker while it streams, so it is read with request_lock
        // held, and the lock is released before the comparison to let the worker go on.
        session->video.request_lock.acquire();
        const int32_t newest = session->video.newest_number;
        session->video.request_lock.release();
        // A frame still on its way would otherwise arrive after the first take and satisfy the
        // second, which is expected to time out.
        return newest >= int32_t(handed_out);
      },
      2min));
  std::vector<uint8_t> frame(frame_size);
  ASSERT_EQ(BrcamSetGrabTimeout(device, 0, 50), 1);
  // No frame comes for the next 60 s and the limit is 50 ms, so success here means that the stored
  // copy was served.
  ASSERT_EQ(BrcamGrabVideoFrames(device, 1, frame.data()), 1);
  const uint32_t first = whole_frame(frame.data(), frame_size);
  EXPECT_NE(first, 0u);
  // A second take has no newer frame and waits for one.
  EXPECT_EQ(BrcamGrabVideoFrames(device, 1, frame.data()), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamTimeout);
  driver.with_node(0, [](auto& n) { n.frame_interval = 3ms; n.next_frame = std::chrono::steady_clock::now(); });
  ASSERT_EQ(BrcamSetGrabTimeout(device, 0, 5000), 1);
  ASSERT_EQ(BrcamGrabVideoFrames(device, 1, frame.data()), 1);
  EXPECT_GT(whole_frame(frame.data(), frame_size), first);
}

TEST_F(Stream_Test, RawAndColourCallbacksRunOnTheWorker) {
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(BrcamAddVideoCallback(device, raw_callback, &counts), 0);
  ASSERT_EQ(BrcamAddRgbVideoCallback(device, rgb_callback, &counts, 2), 0);
  // Format 2 is already in force from the first colour callback. The refused request for format 1
  // must not replace it, which the query below confirms.
  EXPECT_EQ(BrcamAddRgbVideoCallback(device, rgb_callback, &counts, 1), -1);
  EXPECT_EQ(BrcamAddVideoCallback(device, nullptr, &counts), -1);
  int format = 0;
  EXPECT_EQ(BrcamRgbCallbackFormat(device, &format), 1);
  EXPECT_EQ(format, 2);

  // Mode 1: raw callbacks only.
  ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
  ASSERT_TRUE(eventually([&] { return counts.raw >= 3; }));
  EXPECT_EQ(counts.rgb, 0);
  EXPECT_EQ(counts.last_length, frame_size);
  EXPECT_GE(counts.whole, 3);
  ASSERT_EQ(BrcamControlVideoStream(device, 0), 1);

  // Mode 6: colour frames of height x width 24-bit pixels.
  ASSERT_EQ(BrcamControlVideoStream(device, 6), 1);
  ASSERT_TRUE(eventually([&] { return counts.rgb >= 3; }));
  // 48 x 64 pixels of three bytes are 9216 bytes; the callback gets a size in bytes, not a count
  // of pixels.
  EXPECT_EQ(counts.rgb_size, 48u * 64 * 3);
  ASSERT_EQ(BrcamRemoveVideoCallback(device, 0), 1);
  EXPECT_EQ(BrcamRemoveVideoCallback(device, 8), 0);
  // Read after the callback has been removed. A call that had already begun may still add one, but
  // a callback left in the table would go on counting during the 30 ms of sleep.
  const int seen = counts.raw;
  std::this_thread::sleep_for(30ms);
  EXPECT_LE(counts.raw - seen, 1);  // at most one already under way
  ASSERT_EQ(BrcamRemoveRgbVideoCallback(device, 0), 1);

  // Eight slots, then error 27 without the device.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(BrcamAddStillCallback(device, raw_callback, &counts), i);
  // Clears the device's own error so that the two checks below can show where the failure is
  // recorded: in BrcamLastError, with the device still at 0.
  BrcamSetError(device, 0);
  EXPECT_EQ(BrcamAddStillCallback(device, raw_callback, &counts), -1);
  EXPECT_EQ(BrcamLastError(), BrcamCallbackTableFull);
  EXPECT_EQ(BrcamDeviceLastError(device), 0u);
  EXPECT_EQ(BrcamRemoveStillCallback(device, 3), 1);
  // The slot freed just before is the one handed out again, so slot numbers are reused and a
  // caller must not keep one after removing its callback.
  EXPECT_EQ(BrcamAddStillCallback(device, raw_callback, &counts), 3);
}

TEST_F(Stream_Test, FailingQueueEndsTheWorkerAndTakesTimeOut) {
  // One queueing call fails with EIO. Switching the stream on still answers 1, as start expects,
  // and the loss shows only when a take runs out of time. The single failure is used up by then,
  // so the restart finds a working driver.
  node->fail_next[VIDIOC_QBUF] = {EIO, 1};
  BrcamDevice* device = start();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(BrcamSetGrabTimeout(device, 0, 50), 1);
  std::vector<uint8_t> frame(frame_size);
  EXPECT_EQ(BrcamGrabVideoFrames(device, 1, frame.data()), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamTimeout);
  // Stopping and starting again brings the stream back.
  ASSERT_EQ(BrcamControlVideoStream(device, 0), 1);
  ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
  ASSERT_EQ(BrcamSetGrabTimeout(device, 0, 5000), 1);
  EXPECT_EQ(BrcamGrabVideoFrames(device, 1, frame.data()), 1);
}

TEST_F(Stream_Test, FailingDequeuesAreLostFramesAndTheStreamGoesOn) {
  node->fail_next[VIDIOC_DQBUF] = {EIO, 3};
  BrcamDevice* device = start();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(BrcamGrabVideoFrames(device, 2, nullptr), 1);
  // Lost frames count as delivered too: three failed dequeues plus the two frames that were taken
  // give at least 5.
  EXPECT_GE(device->session->video.delivered.load(), 5);
}

TEST_F(Stream_Test, FramesWithTheErrorFlagAreLostAndTheStreamGoesOn) {
  node->error_flag_frames = 3;
  BrcamDevice* device = start();
  ASSERT_NE(device, nullptr);
  std::vector<uint8_t> frame(frame_size);
  ASSERT_EQ(BrcamGrabVideoFrames(device, 2, nullptr), 1);
  BrcamSession* session = device->session.get();
  // The three flagged frames are counted as delivered without satisfying a take, so two successful
  // takes mean a count of at least 3 + 2.
  EXPECT_GE(session->video.delivered.load(), 5);
  EXPECT_EQ(node->error_flag_frames, 0);
}

TEST_F(Stream_Test, QueueingOutsideAStreamAndAgainstStreamOff) {
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(BrcamDevQueueBuffer(device, 0, 0), -1);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamStreamingStopped);
  // This both checks that the refused call gave the lock back and takes it, so the test itself now
  // plays the part of stream-off until the release below.
  EXPECT_TRUE(device->buffer_lock.try_acquire());  // left free
  // While stream-off holds the lock a queueing call is refused at once.
  EXPECT_EQ(BrcamDevQueueBuffer(device, 0, 0), -1);
  // There is still no stream, yet the error is now the one for the lock: the lock is tried before
  // the streaming state is looked at.
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamBufferLockTaken);
  device->buffer_lock.release();
  EXPECT_EQ(BrcamDevBufferCount(device), 2);
  EXPECT_NE(BrcamDevBufferAddress(device, 1), nullptr);
  EXPECT_EQ(BrcamDevBufferDone(device, 0), -1);
}

TEST_F(Stream_Test, SnapshotWithSoftwareAndHardwareTrigger) {
  BrcamDevice* device = start();
  ASSERT_NE(device, nullptr);
  BrcamSnapshotSettings settings;
  // At 32 x 16 in the default still format a frame is 512 bytes, one per pixel. The eight bytes
  // after it keep 0xEE unless the copy runs over.
  settings.still_format.width = 32;
  settings.still_format.height = 16;
  settings.exposure = 2.5f;
  settings.gain = 1.5f;
  settings.colour_gain_2 = 2.0f;
  settings.strobe_flags = 0x11;
  settings.strobe_delay = 0.25f;
  settings.timeout_ms = 2000;
  std::vector<uint8_t> frame(32 * 16 + 8, 0xEE);
  ASSERT_EQ(BrcamSnapshot(device, &settings, frame.data()), 1);
  EXPECT_EQ(frame[512], 0xEE);
  EXPECT_NE(whole_frame(frame.data(), 512), 0u);
  EXPECT_EQ(driver.count(0, brcam_request::software_trigger), 1);
  // Settings are given as floats and reach the camera as scaled integers: exposure 2.5 becomes
  // 2500, a factor of 1000, and gain 1.5 becomes 6144, a factor of 4096.
  EXPECT_EQ(node->properties[0x99].value, 2500);
  EXPECT_EQ(node->properties[0xA3].value, 6144);
  EXPECT_EQ(node->properties[0xA7].value, BrcamPropertyValueToRaw(55, 2.0f));  // to 55
  // The strobe write carries bit 0 of its flags as bit 31.
  for (const auto& r : driver.log_of(0))
    if (r.request == brcam_request::property_set(0x94)) {
      uint32_t sent[2];
      std::memcpy(sent, r.sent.data(), 8);
      // Flags 0x11 lose bit 0, which leaves 0x10, and gain bit 31, giving 0x80000010. The second
      // word is the delay, 0.25 times 1000.
      EXPECT_EQ(sent[0], 0x80000010u);
      EXPECT_EQ(sent[1], 250u);
    }
  // Back in video mode, streaming again.
  EXPECT_EQ(node->stream_mode, 0u);
  EXPECT_EQ(device->session->video.running.load(), 1);
  EXPECT_EQ(device->session->video.paused.load(), 0);
  EXPECT_EQ(BrcamGrabVideoFrames(device, 1, nullptr), 1);

  // With the hardware trigger: mode 1 and no software trigger.
  settings.hardware_trigger = 1;
  ASSERT_EQ(BrcamStillModeOn(device, &settings), 1);
  EXPECT_EQ(node->stream_mode, 1u);
  EXPECT_EQ(BrcamStillModeOn(device, &settings), 0);  // already on
  ASSERT_EQ(BrcamTakeStill(device, frame.data()), 1);
  EXPECT_EQ(driver.count(0, brcam_request::software_trigger), 1);
  ASSERT_EQ(BrcamTakeStillTriggered(device, frame.data()), 1);
  EXPECT_EQ(driver.count(0, brcam_request::software_trigger), 2);
  ASSERT_EQ(BrcamSetHardwareTrigger(device, 0), 1);
  EXPECT_EQ(node->stream_mode, 2u);
  ASSERT_EQ(BrcamTakeStillUntriggered(device, frame.data()), 1);
  EXPECT_EQ(driver.count(0, brcam_request::software_trigger), 2);
  ASSERT_EQ(BrcamStillModeOff(device), 1);
  EXPECT_EQ(BrcamStillModeOff(device), 1);  // off already: still 1
  EXPECT_EQ(BrcamTakeStill(device, frame.data()), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNotStreaming);
}

TEST_F(Stream_Test, SnapshotInNewestFrameModeAndItsFailures) {
  BrcamDevice* device = start();
  ASSERT_NE(device, nullptr);
  BrcamSnapshotSettings settings;
  settings.still_format.width = 64;
  settings.still_format.height = 48;
  settings.still_format.pixel_format = 1;
  settings.buffer_last_frame = 1;
  ASSERT_EQ(BrcamStillModeOn(device, &settings), 1);
  // buffer_last_frame selects for stills the same newest-frame mode 4 that BrcamControlVideoStream
  // takes for video.
  EXPECT_EQ(device->session->still.mode.load(), 4u);
  std::vector<uint8_t> frame(frame_size);
  ASSERT_EQ(BrcamTakeStill(device, frame.data()), 1);
  EXPECT_NE(whole_frame(frame.data(), frame_size), 0u);
  ASSERT_EQ(BrcamStillControl(device, 0), 1);

  // A still format that cannot be applied leaves still mode alone.
  settings.still_format.width = 0;
  EXPECT_EQ(BrcamSnapshot(device, &settings, frame.data()), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidFrameFormat);
  EXPECT_EQ(device->session->still.running.load(), 0);
  // The bad format is refused before the switch to still mode takes hold, so the video stream is
  // not left paused.
  EXPECT_EQ(device->session->video.paused.load(), 0);

  // A still take that times out: 19, and the video stream comes back.
  settings.still_format.width = 64;
  // Far shorter than the 60 s set below, so the still take must fail. What matters is the clean-up
  // afterwards: a failed snapshot has to restore video mode just as a successful one does.
  settings.timeout_ms = 30;
  driver.with_node(0, [](auto& n) {
    n.frame_interval = 60s;
    n.next_frame = std::chrono::steady_clock::now() + 60s;
  });
  EXPECT_EQ(BrcamSnapshot(device, &settings, frame.data()), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamTimeout);
  EXPECT_EQ(device->session->video.running.load(), 1);
  EXPECT_EQ(node->stream_mode, 0u);
}

TEST_F(Stream_Test, StillTakeCanBeCancelled) {
  node->frame_interval = 60s;
  BrcamDevice* device = start();
  ASSERT_NE(device, nullptr);
  BrcamSnapshotSettings settings;
  settings.still_format.width = 64;
  settings.still_format.height = 48;
  // A negative limit waits without end, so nothing but the cancel below can finish this take.
  settings.timeout_ms = -1;
  ASSERT_EQ(BrcamStillModeOn(device, &settings), 1);
  std::vector<uint8_t> frame(frame_size);
  auto take = std::async(std::launch::async, [&] { return BrcamTakeStill(device, frame.data()); });
  EXPECT_EQ(take.wait_for(30ms), std::future_status::timeout);
  ASSERT_EQ(BrcamCancelStillGrab(device), 1);
  ASSERT_EQ(take.wait_for(2min), std::future_status::ready);
  EXPECT_EQ(take.get(), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamTimeout);
}

// Sequencing with a camera whose sequences hold up to 8 frames.
class Sequence_Test : public Stream_Test {
 protected:
  BrcamSession* session_for(BrcamDevice* device) { return BrcamSessionForDevice(device); }
  // A frame cut down to what the tracking needs here: a 16-bit counter in the first two bytes, low
  // byte first. 50000 is 0xC350 and is stored as 0x50, 0xC3.
  static std::vector<uint8_t> counter_frame(uint16_t counter) {
    std::vector<uint8_t> frame(16, 0);
    frame[0] = uint8_t(counter);
    frame[1] = uint8_t(counter >> 8);
    return frame;
  }
};

TEST_F(Sequence_Test, CountersAdvanceThePositionModulo65536) {
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  BrcamSession* session = session_for(device);
  ASSERT_EQ(BrcamSequenceSetLength(session, 5), 1);
  session->sequence.flags = 2;
  session->sequence.expected = 10;
  session->sequence.position = 0;
  // Each counter that matches the expected one moves both position and expected on by one: 10, 11
  // and 12 take the position from 0 to 3 and leave 13 expected.
  for (uint16_t c : {10, 11, 12}) BrcamSequenceTrack(session, counter_frame(c).data());
  EXPECT_EQ(session->sequence.position, 3u);
  EXPECT_EQ(session->sequence.expected, 13u);
  // 50000 arrives where 13 is expected. The break in the count ends the sequence, which shows as
  // flags falling to 0.
  BrcamSequenceTrack(session, counter_frame(50000).data());
  EXPECT_EQ(session->sequence.flags, 0u);

  // 65535 to 0 is an ordinary step.
  session->sequence.flags = 0x80000002u;
  session->sequence.expected = 65534;
  session->sequence.position = 0;
  for (uint16_t c : {65534, 65535, 0, 1}) BrcamSequenceTrack(session, counter_frame(c).data());
  EXPECT_EQ(session->sequence.position, 4u);
  EXPECT_EQ(session->sequence.flags, 0x80000002u);
  // Counters 65534, 65535, 0 and 1 took positions 0 to 3, so counter 0 is index 2 and counter 1 is
  // index 3. Counter 2 has not arrived yet and has no index.
  EXPECT_EQ(BrcamSequenceFrameIndex(session, counter_frame(0).data()), 2);
  EXPECT_EQ(BrcamSequenceFrameIndex(session, counter_frame(1).data()), 3);
  EXPECT_EQ(BrcamSequenceFrameIndex(session, counter_frame(2).data()), -1);
  EXPECT_EQ(BrcamLastError(), BrcamNotInSequence);

  // With length 3 and no repeat, the third frame ends the sequence.
  ASSERT_EQ(BrcamSequenceSetLength(session, 3), 1);
  // Without the top bit that was set in 0x80000002 the sequence does not repeat. Counters 7 and 8
  // fill two of the three places and leave the flags alone; 9 fills the last and clears them.
  session->sequence.flags = 2;
  session->sequence.position = 0;
  session->sequence.expected = 7;
  for (uint16_t c : {7, 8}) BrcamSequenceTrack(session, counter_frame(c).data());
  EXPECT_EQ(session->sequence.flags, 2u);
  BrcamSequenceTrack(session, counter_frame(9).data());
  EXPECT_EQ(session->sequence.flags, 0u);
  // One more than the 8 frames this camera can hold, so the length is refused.
  EXPECT_EQ(BrcamSequenceSetLength(session, 9), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
}

TEST_F(Sequence_Test, RegisterBlocksOfSequenceEntries) {
  node->sequence_registers[1184] = 0x08001234;  // exposure can be sequenced
  node->sequence_registers[1264] = 0;           // gain cannot
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  BrcamSession* session = session_for(device);
  ASSERT_EQ(BrcamSequenceSetLength(session, 4), 1);
  BrcamSequenceEntry entries[2];
  entries[0].frame = 1;
  entries[0].property = 20;
  entries[0].flags = 0x30000;
  entries[0].value = 2.5f;
  entries[1].frame = 2;
  entries[1].property = 20;
  entries[1].value = 1.0f;
  // Both entries are passed for frame 1, but the second belongs to frame 2. With the third
  // argument false it is left out and the block carries one entry; with true, as further down, the
  // same list is refused.
  ASSERT_EQ(BrcamSequenceLoadEntries(session, 1, false, true, 2, entries), 1);
  std::vector<uint8_t> block;
  driver.with_node(0, [&](auto& n) { block = n.vendor_log.back().data; });
  ASSERT_EQ(block.size(), 20u);
  EXPECT_EQ(block[0], 1);   // one entry
  EXPECT_EQ(block[2], 20);  // 16 + 4 bytes
  // The register address goes out low byte first: 1184 is 0x04A0, so the bytes are 0xA0 and 0x04.
  // The value follows the same order, 2.5 being sent as 2500 or 0x09C4.
  EXPECT_EQ(block[8], 1184 & 0xFF);
  EXPECT_EQ(block[9], 1184 >> 8);
  EXPECT_EQ(block[12], 3);     // flags >> 16
  EXPECT_EQ(block[16], 0xC4);  // 2500
  EXPECT_EQ(block[17], 0x09);
  // Entry checks.
  EXPECT_EQ(BrcamSequenceLoadEntries(session, 1, true, true, 2, entries), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamSequenceFrameOutside);
  // One field is spoilt at a time and put back before the next check, so that each error has a
  // single cause. This entry is for frame 2 while frame 1 is loaded: size and kind are checked
  // even for entries that would be left out.
  entries[1].size = 16;
  EXPECT_EQ(BrcamSequenceLoadEntries(session, 1, false, true, 2, entries), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamSequenceEntrySize);
  entries[1].size = 20;
  entries[1].kind = 2;
  EXPECT_EQ(BrcamSequenceLoadEntries(session, 1, false, true, 2, entries), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamSequenceEntryKind);
  entries[1].kind = 1;
  entries[0].property = 21;
  EXPECT_EQ(BrcamSequenceLoadEntries(session, 1, false, true, 1, entries), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNotSequenceable);
  entries[0].property = 40;
  EXPECT_EQ(BrcamSequenceLoadEntries(session, 1, false, true, 1, entries), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNotSequenceable);
  // Frame 6 lies outside the sequence of four. Property 40 is still set and cannot be sequenced
  // either, yet the frame's error is the one reported, so the frame is checked first.
  entries[0].frame = 6;
  EXPECT_EQ(BrcamSequenceLoadEntries(session, 1, false, true, 1, entries), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamSequenceFrameOutside);
  // A frame without entries sends four zero bytes.
  ASSERT_EQ(BrcamSequenceLoadEntries(session, 3, false, false, 0, nullptr), 1);
  driver.with_node(0, [&](auto& n) { block = n.vendor_log.back().data; });
  EXPECT_EQ(block, std::vector<uint8_t>(4, 0));
}

TEST_F(Sequence_Test, CamerasWithoutSequencingRefuseIt) {
  node->vendor_errors[18] = EIO;
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  BrcamSession* session = session_for(device);
  EXPECT_EQ(BrcamSequenceSetLength(session, 2), 0);
  EXPECT_EQ(BrcamLastError(), BrcamNotAvailable);
  EXPECT_EQ(BrcamSequenceControl(session, 2, 0), 0);
  EXPECT_EQ(BrcamLastError(), BrcamNotAvailable);
  void* buffers[1] = {nullptr};
  EXPECT_EQ(BrcamSequenceGrab(session, 1, buffers, 0), 0);
  EXPECT_EQ(BrcamLastError(), BrcamNotAvailable);
}

TEST_F(Sequence_Test, SequenceGrabTakesStillFramesInOrder) {
  // A camera that sends a burst of three frames per trigger, counting from 100.
  node->trigger_burst = 3;
  // The first counter sent and the counter the camera announces as next must agree, or the first
  // frame would not be taken as index 0 of the sequence.
  node->next_counter = 100;
  node->sequence_state[2] = 100;  // the counter the camera expects next
  BrcamDevice* device = start();
  ASSERT_NE(device, nullptr);
  BrcamSession* session = session_for(device);
  ASSERT_EQ(BrcamSequenceSetLength(session, 4), 1);
  // The repeating form is needed because the test goes on past the first burst.
  ASSERT_EQ(BrcamSequenceControl(session, 0x80000002u, 0), 1);
  BrcamSnapshotSettings settings;
  settings.still_format.width = 64;
  settings.still_format.height = 48;
  settings.still_format.pixel_format = 1;
  settings.timeout_ms = 5000;
  ASSERT_EQ(BrcamStillModeOn(device, &settings), 1);
  // The still channel hands a frame only to a waiting take: each frame of the burst comes
  // once the grab waits for it.
  BrcamStreamChannel* still = &session->still;
  driver.with_node(0, [still](Sim::Sim_Brevant_Node& n) {
    // The gate is asked before a frame is released and reads pending under request_lock, as other
    // threads change it. It keeps a plain pointer into the session, so it is removed at the end of
    // the test, before the camera is closed.
    n.frame_gate = [still] {
      still->request_lock.acquire();
      const bool waiting = still->pending > 0;
      still->request_lock.release();
      return waiting;
    };
  });
  std::vector<std::vector<uint8_t>> frames(3, std::vector<uint8_t>(frame_size));
  void* buffers[3] = {frames[0].data(), frames[1].data(), frames[2].data()};
  // A cancel left from earlier must not end a new grab, so the grab is expected to clear this flag
  // and still deliver all three frames.
  session->cancel = 1;  // cleared by the grab
  ASSERT_EQ(BrcamSequenceGrab(session, 3, buffers, 0), 1);
  EXPECT_EQ(frames[0][0], 100);
  EXPECT_EQ(frames[2][0], 102);
  EXPECT_EQ(node->triggers, 1);  // the first take only
  // The next burst starts at index 3, not 0.
  EXPECT_EQ(BrcamSequenceGrab(session, 3, buffers, 0), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamSequenceOutOfOrder);
  EXPECT_EQ(BrcamSequenceGrab(session, 1, nullptr, 0), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  driver.with_node(0, [](Sim::Sim_Brevant_Node& n) { n.frame_gate = nullptr; });
  ASSERT_EQ(BrcamStillModeOff(device), 1);
}

struct Event_Record {
  std::atomic<int> calls{0};
  std::atomic<int> bit{-1};
  int answer = 0;
};

int on_event(void* context, int bit) {
  auto* record = static_cast<Event_Record*>(context);
  // Stored before the count goes up, so a test that has waited for calls reads the bit belonging
  // to a call already made. The answer is a plain int because it is set before the record is
  // registered.
  record->bit = bit;
  ++record->calls;
  return record->answer;
}

TEST_F(Stream_Test, DriverEventsReachTheirCallbacks) {
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  Event_Record high, once;
  once.answer = -1;
  ASSERT_EQ(BrcamDevAddEventCallback(device, 40, on_event, &high), 0);
  ASSERT_EQ(BrcamDevAddEventCallback(device, 3, on_event, &once), 0);
  EXPECT_EQ(BrcamDevAddEventCallback(device, 64, on_event, &high), -22);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  // Two bits in a single event, one of them above 31: both callbacks must be reached, and the mask
  // must be kept at 64 bits on the way.
  driver.raise_event(0, uint64_t(1) << 40 | 1u << 3);
  ASSERT_TRUE(eventually([&] { return high.calls >= 1 && once.calls >= 1; }));
  EXPECT_EQ(high.bit, 40);
  // Bit 3 is raised again before bit 40, so waiting for the second call of the bit 40 callback
  // also covers the time in which a callback left in the table would have run.
  driver.raise_event(0, 1u << 3);
  driver.raise_event(0, uint64_t(1) << 40);
  ASSERT_TRUE(eventually([&] { return high.calls >= 2; }));
  EXPECT_EQ(once.calls, 1);  // removed by its negative answer
  EXPECT_EQ(device->events.entries()[1].function, nullptr);

  // Slot 0 is still taken and slot 1 was freed, so seven more fill all eight slots and the next
  // one is answered with -16. Several callbacks may share one bit.
  for (int i = 0; i < 7; ++i) ASSERT_EQ(BrcamDevAddEventCallback(device, 5, on_event, &high), 0);
  EXPECT_EQ(BrcamDevAddEventCallback(device, 5, on_event, &high), -16);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  EXPECT_EQ(BrcamDevRemoveEventCallback(device, 8), -22);
  EXPECT_EQ(BrcamDevRemoveEventCallback(device, 7), 0);
}

TEST_F(Stream_Test, AnEventThreadThatCannotStartLeavesNoCallbackBehind) {
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  Event_Record record;
  // The thread is started by the first registration. When that fails, the slot already filled has
  // to be emptied again, or the retry below would find a stale entry. The failure applies once, so
  // the retry succeeds.
  BrcamDevFailNextEventThread(EAGAIN);
  EXPECT_EQ(BrcamDevAddEventCallback(device, 2, on_event, &record), -EAGAIN);
  EXPECT_FALSE(device->event_running.load());
  EXPECT_EQ(device->events.entries()[0].function, nullptr);
  ASSERT_EQ(BrcamDevAddEventCallback(device, 2, on_event, &record), 0);
  EXPECT_TRUE(device->event_running.load());
}

// One frame callback per registering thread, each knowing the context it was given with.
struct Own_Context {
  int index = 0;
  std::atomic<int> calls{0};
  std::atomic<bool> foreign{false};  // called with a context that is not its own
};

// Each N makes a separate function, so a call can be checked for having the context registered
// with that very function. The foreign flag is never reset, so a single mix-up remains visible to
// the end.
template <int N>
void own_frame_callback(void* context, const void*, uint32_t) {
  auto* own = static_cast<Own_Context*>(context);
  if (own->index != N) own->foreign = true;
  ++own->calls;
}

template <int... N>
constexpr std::array<BrcamFrameCallback, sizeof...(N)> own_callbacks(std::integer_sequence<int, N...>) {
  return {own_frame_callback<N>...};
}

TEST_F(Stream_Test, SimultaneousRegistrationsOnAFreshCameraEachTakeTheirOwnSlot) {
  // As many threads as the callback tables have slots, so all registrations must succeed and a
  // lost or doubled slot cannot hide behind a spare one.
  constexpr int threads = 8;
  constexpr auto functions = own_callbacks(std::make_integer_sequence<int, threads>{});
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    BrcamDevice* device = open();
    ASSERT_NE(device, nullptr);
    Event_Record events[threads];
    Own_Context frames[threads];
    int event_results[threads], slots[threads];
    std::latch start(threads);
    std::vector<std::thread> registering;
    for (int t = 0; t < threads; ++t) {
      frames[t].index = t;
      registering.emplace_back([&, t] {
        // The latch lets all threads go together so that the first registrations really compete. A
        // camera is fresh only once, hence a new one is opened in each of the 40 rounds.
        start.arrive_and_wait();
        // The first of these starts the event thread, and both create the session.
        event_results[t] = BrcamDevAddEventCallback(device, t, on_event, &events[t]);
        slots[t] = BrcamAddVideoCallback(device, functions[size_t(t)], &frames[t]);
      });
    }
    // The results are plain ints written by the threads; joining before reading them is what makes
    // them visible here without atomics.
    for (std::thread& thread : registering) thread.join();
    std::set<int> taken;
    for (int t = 0; t < threads; ++t) {
      EXPECT_EQ(event_results[t], 0) << t;
      taken.insert(slots[t]);
    }
    // Eight distinct numbers from 0 to 7: two threads sharing a slot would leave the set smaller,
    // and a refused registration would put -1 into it.
    EXPECT_EQ(taken, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    // Every registration is served with its own context: events by their bit, frames by
    // their function.
    driver.raise_event(0, 0xFF);
    ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
    ASSERT_TRUE(eventually([&] {
      for (int t = 0; t < threads; ++t)
        if (events[t].calls == 0 || frames[t].calls == 0) return false;
      return true;
    }));
    ASSERT_EQ(BrcamControlVideoStream(device, 0), 1);
    for (int t = 0; t < threads; ++t) {
      EXPECT_EQ(events[t].bit, t);
      EXPECT_FALSE(frames[t].foreign) << t;
    }
    // Closed inside the round because the callbacks point at events and frames, which go out of
    // scope when the round ends.
    close(device);
  }
}

TEST_F(Stream_Test, ClosingWhileStreamingJoinsEveryThread) {
  for (int round = 0; round < 3; ++round) {
    // The three rounds stream in modes 1, 6 and 4, so closing is tried with raw callbacks, with
    // colour frames and with the newest-frame copy.
    BrcamDevice* device = start(round == 1 ? 6 : round == 2 ? 4 : 1);
    ASSERT_NE(device, nullptr);
    Callback_Counts round_counts;
    Event_Record events;
    ASSERT_EQ(BrcamAddVideoCallback(device, raw_callback, &round_counts), 0);
    ASSERT_EQ(BrcamDevAddEventCallback(device, 1, on_event, &events), 0);
    // A caller waiting in a take when the camera closes.
    ASSERT_EQ(BrcamSetGrabTimeout(device, 0, 100), 1);
    ASSERT_TRUE(eventually([&] { return round_counts.raw >= 2; }));
    // The callback contexts are locals of this round, so closing must not return while a thread
    // could still call back into them. Afterwards no descriptor and no mapped buffer may be left.
    close(device);
    EXPECT_EQ(driver.open_descriptors(), 0);
    EXPECT_EQ(driver.live_mappings(), 0);
  }
}

TEST_F(Stream_Test, StreamStartsStopsAndResumesCleanlyManyTimes) {
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  BrcamSnapshotSettings settings;
  settings.still_format.width = 64;
  settings.still_format.height = 48;
  settings.still_format.pixel_format = 1;
  std::vector<uint8_t> frame(frame_size);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
    EXPECT_EQ(BrcamControlVideoStream(device, 4), 0);  // running already
    ASSERT_EQ(BrcamGrabVideoFrames(device, 1, frame.data()), 1);
    // The snapshot switches from video to stills and back while the stream runs, so each round
    // covers a pause and a resume between its start and its stop.
    ASSERT_EQ(BrcamSnapshot(device, &settings, frame.data()), 1);
    ASSERT_EQ(BrcamControlVideoStream(device, 0), 1);
  }
}

}  // namespace
