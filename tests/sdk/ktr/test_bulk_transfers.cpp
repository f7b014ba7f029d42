// Bulk frame transfers over the simulated camera: transfer sets and in-flight caps, whole
// frames with several completions per event call, silence, short frames, failures, unplugging,
// and the trigger form with its time-outs and status codes.

#include <memory>

#include "Ktr_Test_Support.h"

namespace {

// Drives CCameraFX3's two ways of fetching a frame against a simulated USB bus and camera. In the
// first, initAsyncXfer builds a set of transfers, startAsyncXfer runs the set once per frame and
// releaseAsyncXfer frees it. In the second, prepareAsyncXfer builds the transfers and returns
// their count, waitForAsyncXfer is called for one index at a time and finishAsyncXfer frees them.
// Tests set the camera's and bus's fields before the transfer they affect, then compare the
// reported length with the bus's own counts of submissions, callbacks and allocations.
constexpr int kMiB = 1048576;
using Sim::SimKtrCamera;

class Ktr_Bulk_Test : public Ktr_Camera_Test {
 protected:
  // Streaming has to be on before a test asks for frames. The first frame sent after this carries
  // counter 1, which the whole-frame test relies on.
  void SetUp() override {
    open_camera();
    ASSERT_TRUE(fx3->SendVendorCmd(0xA9));  // the camera starts streaming
  }

  // The frame the camera sends with the given counter.
  static std::vector<uint8_t> expected_frame(uint16_t counter, int length) {
    std::vector<uint8_t> frame(static_cast<size_t>(length));
    // The pattern comes from the camera's own frame_byte, which takes the frame length as well as
    // the counter and offset, so pass the same length as camera.frame_bytes.
    for (int i = 0; i < length; ++i) frame[static_cast<size_t>(i)] = SimKtrCamera::frame_byte(counter, i, length);
    return frame;
  }

  // Plain new[] leaves the bytes uninitialised, where make_unique would zero them. That matters
  // for frames of up to 300 MiB, and the tests using this have a silent camera and don't read the
  // contents.
  static std::unique_ptr<unsigned char[]> buffer(size_t bytes) {
    return std::unique_ptr<unsigned char[]>(new unsigned char[bytes]);  // left untouched
  }
};

TEST(Ktr_Bulk, InFlightCapKeepsBelow200MiB) {
  struct Case {
    int chunk, count, cap;
  };
  // The bytes in flight must stay strictly below 200 MiB: 200 chunks of 1 MiB would reach it
  // exactly, so the cap is 199, and 3 MiB chunks stop at 66 (198 MiB). A count already below the
  // limit is kept, and a chunk larger than the limit still gets one transfer.
  for (const Case c : {Case{kMiB, 250, 199}, Case{kMiB, 200, 199}, Case{kMiB, 199, 199},
                       Case{kMiB, 30, 30}, Case{3 * kMiB, 100, 66}, Case{3 * kMiB, 10, 10},
                       Case{4096, 10, 10}, Case{256 * kMiB, 2, 1}}) {
    EXPECT_EQ(CCameraFX3::AsyncXferCap(c.chunk, c.count), c.cap) << c.chunk << " x " << c.count;
  }
}

TEST_F(Ktr_Bulk_Test, ASilentCameraGivesNothingAndEveryTransferIsCancelledAndCalledBack) {
  camera.silent = true;
  // The extra 100 bytes make the fourth transfer shorter than the chunk size, so the last one must
  // take just the remainder.
  const int frame = 3 * kMiB + 100;
  auto destination = buffer(static_cast<size_t>(frame));
  fx3->initAsyncXfer(frame, 4, kMiB, 0x81, destination.get());
  int received = -1;
  // The return value is true even though nothing arrived; the received length, reset from -1 to 0,
  // is what tells the caller the frame is missing.
  EXPECT_TRUE(fx3->startAsyncXfer(20, 200, &received, nullptr, frame));
  EXPECT_EQ(received, 0);
  EXPECT_EQ(bus.submitted_lengths(), (std::vector<int>{kMiB, kMiB, kMiB, 100}));
  // libusb reports a cancelled transfer through its callback, and the transfer may not be freed
  // before that. Each of the four must therefore be called back before startAsyncXfer returns.
  EXPECT_EQ(bus.cancellations(), 4);
  EXPECT_EQ(bus.callbacks_with(LIBUSB_TRANSFER_CANCELLED), 4);
  EXPECT_EQ(bus.transfers_in_flight(), 0);
  // Ending a frame does not free the set; the transfers stay allocated for the next frame until
  // releaseAsyncXfer.
  EXPECT_EQ(bus.transfers_allocated(), 4);
  Dbg_Capture log;
  fx3->releaseAsyncXfer();
  EXPECT_EQ(log.take(), "[releaseAsyncXfer]: free transfer!\n");
  EXPECT_EQ(bus.transfers_allocated(), 0);
}

TEST_F(Ktr_Bulk_Test, OnlyTheFirstTransferOfASilentFrameWaits) {
  Virtual_Clock clock;
  // The bus and the code under test must share this clock, otherwise the wait measured below would
  // not match the time the bus lets pass.
  clock.drive(bus);
  Ktr::Tick_Source_Override source(clock);
  camera.silent = true;
  const int frame = 6 * 4096;
  auto destination = buffer(frame);
  fx3->initAsyncXfer(frame, 6, 4096, 0x81, destination.get());
  int received = -1;
  const uint64_t start = clock.now();
  fx3->startAsyncXfer(300, 50, &received, nullptr, frame);
  EXPECT_EQ(received, 0);
  // The first wait, then nothing more: each cancellation completes at once.
  EXPECT_GE(clock.now() - start, 300u);
  // If the other five transfers each waited 50 ms as well, the frame would take 300 + 5 x 50 = 550
  // ms.
  EXPECT_LT(clock.now() - start, 400u);
  fx3->releaseAsyncXfer();
}

TEST_F(Ktr_Bulk_Test, InFlightTransfersStayUnderTheCap) {
  camera.silent = true;
  struct Case {
    int chunk, count, cap;
  };
  for (const Case c : {Case{kMiB, 250, 199}, Case{kMiB, 30, 30}, Case{3 * kMiB, 100, 66}}) {
    bus.clear_counts();
    const size_t frame = static_cast<size_t>(c.chunk) * static_cast<size_t>(c.count);
    auto destination = buffer(frame);
    fx3->initAsyncXfer(static_cast<int>(frame), c.count, c.chunk, 0x81, destination.get());
    int received = -1;
    fx3->startAsyncXfer(5, 5, &received, nullptr, static_cast<int>(frame));
    EXPECT_EQ(received, 0);
    EXPECT_EQ(bus.max_transfers_in_flight(), c.cap) << c.chunk << " x " << c.count;
    // The cap limits only how many are in flight at once. With 250 chunks, 199 can be out
    // together, and the remaining 51 are still submitted once earlier ones have come back.
    EXPECT_EQ(static_cast<int>(bus.submitted_lengths().size()), c.count);
    EXPECT_EQ(bus.transfers_in_flight(), 0);
    fx3->releaseAsyncXfer();
  }
}

TEST_F(Ktr_Bulk_Test, WholeFramesArriveWithSeveralCompletionsPerEventCall) {
  // 41060 bytes in chunks of 4096 make ten full transfers and one of 100 bytes, hence the 11
  // below.
  const int frame = 40 * 1024 + 100;
  camera.frame_bytes = frame;
  bus.completions_per_event = 4;
  std::vector<unsigned char> destination(static_cast<size_t>(frame));
  fx3->initAsyncXfer(frame, 11, 4096, 0x81, destination.data());
  for (uint16_t counter = 1; counter <= 3; ++counter) {
    bus.clear_counts();
    // Clearing the buffer keeps bytes left from the previous frame from passing as the new one.
    std::fill(destination.begin(), destination.end(), 0);
    int received = -1;
    EXPECT_TRUE(fx3->startAsyncXfer(2000, 200, &received, nullptr, frame));
    EXPECT_EQ(received, frame);
    EXPECT_EQ(destination, expected_frame(counter, frame)) << counter;
    EXPECT_EQ(bus.cancellations(), 0);  // completions arriving together all counted
    // Eleven completions at four per event call need three calls; the limit leaves room for one
    // more.
    EXPECT_LE(bus.event_calls(), 4);
    EXPECT_EQ(bus.callbacks_with(LIBUSB_TRANSFER_COMPLETED), 11);
  }
  EXPECT_EQ(bus.transfers_allocated(), 11);  // reused for every frame
  fx3->releaseAsyncXfer();
}

TEST_F(Ktr_Bulk_Test, AFrame512BytesShortCountsAsWhole) {
  const int frame = 2 * 4096 + 3048;
  std::vector<unsigned char> destination(static_cast<size_t>(frame));
  fx3->initAsyncXfer(frame, 3, 4096, 0x81, destination.data());
  struct Case {
    int short_by, reported;
    bool logged;
  };
  // Only a shortfall of exactly 512 is rounded up: 10728 of 11240 bytes are reported as 11240 and
  // logged, while one byte more or less is reported as received.
  for (const Case c : {Case{512, frame, true}, Case{511, frame - 511, false},
                       Case{513, frame - 513, false}, Case{0, frame, false}}) {
    camera.frame_bytes = frame;
    camera.frame_short_by = c.short_by;
    int received = -1;
    Dbg_Capture log;
    fx3->startAsyncXfer(2000, 200, &received, nullptr, frame);
    const std::string text = log.take();
    EXPECT_EQ(received, c.reported) << c.short_by;
    EXPECT_EQ(text.find("[startAsyncXfer]: +512\n") != std::string::npos, c.logged) << text;
  }
  fx3->releaseAsyncXfer();
}

TEST_F(Ktr_Bulk_Test, AFailedTransferEndsTheWaitingForTheRestOfTheFrame) {
  const int frame = 8 * 4096;
  camera.frame_bytes = frame;
  camera.bulk_failures = {LIBUSB_TRANSFER_ERROR};
  // One completion per event call lets the failure be seen while later transfers are still in
  // flight, so there is something left to cancel.
  bus.completions_per_event = 1;
  std::vector<unsigned char> destination(static_cast<size_t>(frame));
  fx3->initAsyncXfer(frame, 8, 4096, 0x81, destination.data());
  int received = -1;
  fx3->startAsyncXfer(2000, 200, &received, nullptr, frame);
  EXPECT_LT(received, frame);
  EXPECT_EQ(bus.callbacks_with(LIBUSB_TRANSFER_ERROR), 1);
  EXPECT_GT(bus.callbacks_with(LIBUSB_TRANSFER_CANCELLED), 0);
  EXPECT_EQ(bus.transfers_in_flight(), 0);
  fx3->releaseAsyncXfer();
}

TEST_F(Ktr_Bulk_Test, UnpluggingMidFrameEndsItWithNothingLeftInFlight) {
  const int frame = 8 * 4096;
  camera.frame_bytes = frame;
  camera.silent_after_bytes = 3 * 4096;
  std::vector<unsigned char> destination(static_cast<size_t>(frame));
  fx3->initAsyncXfer(frame, 8, 4096, 0x81, destination.data());
  bus.wait_ms = [&](unsigned int) { bus.unplug(camera); };  // pulled while the host waits
  int received = -1;
  fx3->startAsyncXfer(2000, 200, &received, nullptr, frame);
  // The three chunks completed before the unplugging still count towards the length.
  EXPECT_EQ(received, 3 * 4096);
  EXPECT_GT(bus.callbacks_with(LIBUSB_TRANSFER_NO_DEVICE), 0);
  EXPECT_EQ(bus.transfers_in_flight(), 0);
  // The next frame's submissions are refused: nothing arrives, nothing hangs.
  fx3->startAsyncXfer(2000, 200, &received, nullptr, frame);
  EXPECT_EQ(received, 0);
  fx3->releaseAsyncXfer();
}

TEST_F(Ktr_Bulk_Test, TriggerTransfersAreOnePerMiB) {
  struct Case {
    int frame;
    std::vector<int> lengths;
  };
  // The count is worked out from the frame length: a remainder adds a short last transfer, and an
  // exact multiple of 1 MiB adds no empty one.
  for (const Case& c : {Case{3 * kMiB + 100, {kMiB, kMiB, kMiB, 100}},
                        Case{4 * kMiB, {kMiB, kMiB, kMiB, kMiB}}}) {
    bus.clear_counts();
    camera.frame_bytes = c.frame;
    std::vector<unsigned char> destination(static_cast<size_t>(c.frame));
    const int count = fx3->prepareAsyncXfer(0x81, destination.data(), c.frame, 1000);
    ASSERT_EQ(count, static_cast<int>(c.lengths.size()));
    int total = 0;
    for (int k = 0; k < count; ++k) {
      int received = -1;
      EXPECT_EQ(fx3->waitForAsyncXfer(k, &received), 0);
      EXPECT_EQ(received, c.lengths[static_cast<size_t>(k)]);
      total += received;
    }
    EXPECT_EQ(total, c.frame);
    EXPECT_EQ(bus.submitted_lengths(), c.lengths);
    // The camera's counter has already moved on to the next frame, so the one just received is one
    // less.
    EXPECT_EQ(destination, expected_frame(camera.frame_counter - 1, c.frame));
    Dbg_Capture log;
    fx3->finishAsyncXfer(count);
    EXPECT_EQ(log.take(), "[finishAsyncXfer]: free transfer!\n");
    EXPECT_EQ(bus.transfers_allocated(), 0);
  }
}

TEST_F(Ktr_Bulk_Test, ATriggerWaitThatTimesOutGivesMinus7WithTheLengthSoFar) {
  Virtual_Clock clock;
  clock.drive(bus);
  const int frame = 2 * kMiB;
  camera.frame_bytes = frame;
  camera.silent_after_bytes = 3000;
  std::vector<unsigned char> destination(static_cast<size_t>(frame));
  ASSERT_EQ(fx3->prepareAsyncXfer(0x81, destination.data(), frame, 250), 2);
  int received = -1;
  Dbg_Capture log;
  EXPECT_EQ(fx3->waitForAsyncXfer(0, &received), LIBUSB_ERROR_TIMEOUT);
  EXPECT_EQ(received, 3000);
  EXPECT_NE(log.take().find("[waitForAsyncXfer]: wait for length = 3000\n"), std::string::npos);
  // Waiting again and again while nothing comes, as the trigger threads do.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fx3->waitForAsyncXfer(0, &received), LIBUSB_ERROR_TIMEOUT);
    // Each wait reports only its own bytes; the 3000 from the first wait are not carried over.
    EXPECT_EQ(received, 0);
  }
  fx3->finishAsyncXfer(2);
}

TEST_F(Ktr_Bulk_Test, TriggerWaitStatusCodes) {
  const int frame = 4096;
  camera.frame_bytes = frame;
  std::vector<unsigned char> destination(frame);
  ASSERT_EQ(fx3->prepareAsyncXfer(0x81, destination.data(), frame, 1000), 1);
  struct Case {
    libusb_transfer_status status;
    int code;
  };
  // The transfer statuses map to libusb's error codes: I/O error, pipe, no device and overflow.
  // One prepared transfer serves all these waits, so a failed wait does not use it up.
  for (const Case c : {Case{LIBUSB_TRANSFER_ERROR, -1}, Case{LIBUSB_TRANSFER_STALL, -9},
                       Case{LIBUSB_TRANSFER_NO_DEVICE, -4}, Case{LIBUSB_TRANSFER_OVERFLOW, -8}}) {
    camera.bulk_failures = {c.status};
    int received = -1;
    EXPECT_EQ(fx3->waitForAsyncXfer(0, &received), c.code) << c.status;
  }
  // Only index 0 was prepared. The received pointer may be null.
  EXPECT_EQ(fx3->waitForAsyncXfer(5, nullptr), LIBUSB_ERROR_INVALID_PARAM);
  bus.unplug(camera);
  EXPECT_EQ(fx3->waitForAsyncXfer(0, nullptr), LIBUSB_ERROR_NO_DEVICE);  // not submitted
  fx3->finishAsyncXfer(1);
}

TEST(Ktr_Bulk_Two_Cameras, EachCameraHandlesOnlyItsOwnTransfers) {
  Sim::Sim_Usb_Bus bus;
  Sim::SimKtrCamera first(0x120A), second(0x120A);
  bus.plug(first);
  bus.plug(second);
  Orvix::Usb_Library_Override seam(bus);
  {
    // The inner scope destroys both cameras while the bus and the library override still exist, so
    // the checks after it see what the destructors gave back.
    CCameraFX3 a, b;
    ASSERT_TRUE(a.OpenDevice(0x03C3, 0x120A, 1));
    ASSERT_TRUE(b.OpenDevice(0x03C3, 0x120A, 2));
    ASSERT_TRUE(a.SendVendorCmd(0xA9));
    ASSERT_TRUE(b.SendVendorCmd(0xA9));
    first.frame_bytes = second.frame_bytes = 8192;
    std::vector<unsigned char> frame_a(8192), frame_b(8192);
    a.initAsyncXfer(8192, 2, 4096, 0x81, frame_a.data());
    b.initAsyncXfer(8192, 2, 4096, 0x81, frame_b.data());
    int received_a = -1, received_b = -1;
    a.startAsyncXfer(2000, 200, &received_a, nullptr, 8192);
    EXPECT_EQ(received_a, 8192);
    // Both cameras share a product ID and are streaming, so this shows that a's transfers reached
    // only the first.
    EXPECT_EQ(second.frames_sent, 0);
    b.startAsyncXfer(2000, 200, &received_b, nullptr, 8192);
    EXPECT_EQ(received_b, 8192);
    a.releaseAsyncXfer();
    // b's set is given back by its destructor.
  }
  EXPECT_EQ(bus.transfers_allocated(), 0);
  EXPECT_EQ(bus.contexts_open(), 0);
  EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
}

TEST_F(Ktr_Bulk_Test, TransferSetsWithoutAnOpenDeviceOrWithBadSizesAreNotBuilt) {
  std::vector<unsigned char> destination(8192);
  fx3->initAsyncXfer(8192, 3, 4096, 0x81, destination.data());  // the third would be empty
  fx3->initAsyncXfer(0, 1, 4096, 0x81, destination.data());
  fx3->initAsyncXfer(8192, 2, 4096, 0x81, nullptr);
  EXPECT_EQ(bus.transfers_allocated(), 0);
  int received = -1;
  // With no set built, a frame request submits nothing and reports zero bytes, but still returns
  // true.
  EXPECT_TRUE(fx3->startAsyncXfer(10, 10, &received, nullptr, 8192));
  EXPECT_EQ(received, 0);
  EXPECT_EQ(fx3->prepareAsyncXfer(0x81, destination.data(), 0, 100), 0);
  fx3->CloseDevice();
  // These sizes are valid, so here only the closed device stops the set from being built.
  fx3->initAsyncXfer(8192, 2, 4096, 0x81, destination.data());
  EXPECT_EQ(fx3->prepareAsyncXfer(0x81, destination.data(), 8192, 100), 0);
  EXPECT_EQ(bus.transfers_allocated(), 0);
}

TEST_F(Ktr_Bulk_Test, ASetOfAnotherSizeIsRebuilt) {
  camera.frame_bytes = 8192;
  std::vector<unsigned char> destination(3 * 4096);
  fx3->initAsyncXfer(8192, 2, 4096, 0x81, destination.data());
  EXPECT_EQ(bus.transfers_allocated(), 2);
  fx3->initAsyncXfer(3 * 4096, 3, 4096, 0x81, destination.data());
  // Three and not five: the old set of two is freed when the new one is built.
  EXPECT_EQ(bus.transfers_allocated(), 3);
  camera.frame_bytes = 3 * 4096;
  int received = -1;
  fx3->startAsyncXfer(2000, 200, &received, nullptr, 3 * 4096);
  EXPECT_GT(received, 0);
  fx3->releaseAsyncXfer();
}

}  // namespace
