// The USB frame receiver over the simulated bus and camera: frames read in chunks of at
// most 5 MiB into the pool's buffers, stamped from their header, short and empty reads, the
// stop that waits for the cancelled transfer, and the re-arm when the pool had no buffer.
// The tests run the bus's event handling themselves unless a test needs it on its own
// thread.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "Vnt_Session_Rig.h"
#include "Vnt_Usb_Rig.h"
#include "libVNTCameraSDK/src/FrameBucket.h"
#include "libVNTCameraSDK/src/LibUsbFrameReceiver.h"

using namespace vnt;

namespace {

constexpr int kMiB = 1 << 20;
constexpr SensorTypeE kSensor = 61;

struct Receiver_Rig;

// The stop's pauses: one round of event handling each, as if the event thread delivered the
// completions meanwhile (unless `drive` is cleared, for a test with an event thread of its
// own).
struct Event_Waits : Device_Waits {
  explicit Event_Waits(Receiver_Rig& rig) : rig(rig) {}
  void sleep_ms(uint32_t ms) override;
  Receiver_Rig& rig;
  bool drive = true;
};

// A camera on the simulated bus with a handle and a transfer of its own, a device object
// that describes its frames, a frame pool and the receiver between them.
struct Receiver_Rig {
  explicit Receiver_Rig(int frame_bytes, int header = 16, int pool = 3) {
    camera.stream_without_setup(static_cast<uint32_t>(frame_bytes - header));
    camera.set_frame_interval(std::chrono::microseconds(0));
    bus.plug(camera);
    int error = 0;
    context = CLibUsbContext::Create(&error);
    libusb_device** list = nullptr;
    bus.get_device_list(context->get(), &list);
    EXPECT_EQ(bus.open(list[0], &handle), 0);
    bus.free_device_list(list, 1);
    transfer = bus.alloc_transfer(0);

    Sim::Vnt_Sensor_Setup setup;
    setup.type = kSensor;
    setup.image.width = 1;
    setup.image.height = frame_bytes - header;
    setup.image.size = frame_bytes - header;
    setup.image.pixelFormat = 0x01080000;
    setup.image.exposureUs = 1234;
    sensor = std::make_unique<Sim::Sim_Vnt_Sensor_Registration>(setup);
    Sim::Vnt_Identity identity;
    identity.sensor_type = kSensor;
    device = open_device(vnt_camera(0x1301, identity));
    CameraInitParam param{};
    EXPECT_EQ(device->InitSensor(&param), 0);

    bucket = CFrameBucket::Create(pool);
    client = bucket->CreateBucketClient();
    receiver = std::make_unique<CLibUsbFrameReceiver>(device.get(), handle, transfer, frame_bytes,
                                                      frame_bytes + 4096, header, *waits, context);
    receiver->CreateFrameSlots();
    receiver->BindBucket(bucket->GetProducer());
  }

  ~Receiver_Rig() {
    events_thread_stop();
    receiver.reset();
    bus.free_transfer(transfer);
    bus.close(handle);
    device.reset();
    context.reset();
    EXPECT_TRUE(bus.misuse().empty()) << bus.misuse().front();
  }

  // One round of event handling, as the factory's event thread does it.
  void events() {
    timeval none{0, 0};
    bus.handle_events_timeout(context->get(), &none);
    context->RunIdleClients();
  }
  // Handles events until `done` holds (at most `rounds` rounds).
  bool events_until(const std::function<bool()>& done, int rounds = 1000) {
    for (int i = 0; i < rounds && !done(); ++i) events();
    return done();
  }
  void events_thread_start() {
    running = true;
    thread = std::thread([this] {
      while (running) {
        timeval ten{0, 10000};
        bus.handle_events_timeout(context->get(), &ten);
        context->RunIdleClients();
      }
    });
  }
  void events_thread_stop() {
    running = false;
    if (thread.joinable()) thread.join();
  }
  tFrameStatistics statistics() {
    tFrameStatistics s{};
    bucket->GetStatistics(&s);
    return s;
  }

  Sim::Sim_Usb_Bus bus;
  Orvix::Usb_Library_Override installed{bus};
  Sim::Sim_Vnt_Usb_Camera camera;
  std::shared_ptr<CLibUsbContext> context;
  libusb_device_handle* handle = nullptr;
  libusb_transfer* transfer = nullptr;
  std::unique_ptr<Sim::Sim_Vnt_Sensor_Registration> sensor;
  std::shared_ptr<Sim::Sim_Vnt_Camera> device;
  std::shared_ptr<CFrameBucket> bucket;
  CFrameBucketClient* client = nullptr;
  Event_Waits own_waits{*this};
  Device_Waits* waits = &own_waits;
  std::unique_ptr<CLibUsbFrameReceiver> receiver;
  std::atomic<bool> running{false};
  std::thread thread;
};

void Event_Waits::sleep_ms(uint32_t ms) {
  if (drive)
    rig.events();
  else
    Device_Waits::sleep_ms(ms);
}

}  // namespace

TEST(Vnt_Usb_Receiver, frames_are_read_in_chunks_of_at_most_5_mib) {
  struct Case {
    int frame_bytes;
    std::vector<int> chunks;
  };
  const Case cases[] = {{12 * kMiB, {5 * kMiB, 5 * kMiB, 2 * kMiB}},
                        {5 * kMiB, {5 * kMiB}},
                        {5 * kMiB + 1, {5 * kMiB, 1}},
                        {4096, {4096}}};
  for (const Case& c : cases) {
    Receiver_Rig rig(c.frame_bytes);
    ASSERT_EQ(rig.receiver->StartCapture(), 0);
    ASSERT_TRUE(rig.events_until([&] { return rig.statistics().full >= 2; })) << c.frame_bytes;
    ASSERT_EQ(rig.receiver->StopCapture(), 0);
    std::vector<int> expected;
    for (int frame = 0; frame < 2; ++frame) expected.insert(expected.end(), c.chunks.begin(), c.chunks.end());
    const std::vector<int> lengths = rig.bus.submitted_lengths();
    ASSERT_GE(lengths.size(), expected.size());
    EXPECT_EQ(std::vector<int>(lengths.begin(), lengths.begin() + expected.size()), expected)
        << c.frame_bytes;
    EXPECT_EQ(rig.bus.max_transfers_in_flight(), 1);
    rig.receiver->CloseStream();
    rig.receiver->Close();
  }
}

TEST(Vnt_Usb_Receiver, a_whole_frame_carries_its_header_number_stamp_and_description) {
  Receiver_Rig rig(64 * 1024);
  rig.camera.set_first_frame_number(1000);
  ASSERT_EQ(rig.receiver->StartCapture(), 0);
  ASSERT_TRUE(rig.events_until([&] { return rig.statistics().full >= 1; }));
  CFrameBufferShared frame;
  ASSERT_EQ(rig.client->GetFrame(frame, 0), 0);
  EXPECT_EQ(frame->GetFrameNo(), 1000);
  EXPECT_EQ(frame->GetTimestamp(), Sim::Sim_Vnt_Usb_Camera::timestamp_of(1000));
  stImageInfo info{};
  frame->GetImageInfo(&info);
  EXPECT_EQ(info.size, 64 * 1024 - 16);
  EXPECT_EQ(info.exposureUs, 1234);
  uint32_t size = 0;
  const uint8_t* image = frame->GetImageData(&size);
  ASSERT_NE(image, nullptr);
  for (uint32_t i : {0u, 1u, 255u, 64u * 1024 - 17})
    EXPECT_EQ(image[i], Sim::Sim_Vnt_Usb_Camera::pattern(1000, i)) << i;
  rig.client->ReleaseFrame(frame);
  rig.receiver->StopCapture();
  rig.receiver->CloseStream();
  rig.receiver->Close();
}

TEST(Vnt_Usb_Receiver, without_a_header_the_counter_and_the_steady_clock_stamp_the_frame) {
  Receiver_Rig rig(8192, 0);
  ASSERT_EQ(rig.receiver->StartCapture(), 0);
  ASSERT_TRUE(rig.events_until([&] { return rig.statistics().full >= 1; }));
  CFrameBufferShared frame;
  ASSERT_EQ(rig.client->GetFrame(frame, 0), 0);
  EXPECT_EQ(frame->GetFrameNo(), 1);  // one frame begun
  EXPECT_GT(frame->GetTimestamp(), 0u);
  uint32_t size = 0;
  const uint8_t* data = frame->GetImageData(&size);
  EXPECT_EQ(data, frame->GetBuffer());  // no header to skip
  rig.client->ReleaseFrame(frame);
  rig.receiver->StopCapture();
  rig.receiver->CloseStream();
  rig.receiver->Close();
}

TEST(Vnt_Usb_Receiver, short_reads_lose_the_frame_and_empty_ones_count_nothing) {
  struct Case {
    bool empty;
    int lost;
  };
  for (const Case c : {Case{true, 0}, Case{false, 1}}) {
    Receiver_Rig rig(12 * kMiB, 16, 2);
    if (c.empty)
      rig.camera.empty_frames(1);
    else
      rig.camera.short_frames(1);
    ASSERT_EQ(rig.receiver->StartCapture(), 0);
    ASSERT_TRUE(rig.events_until([&] { return rig.statistics().full >= 1; }));
    rig.receiver->StopCapture();
    EXPECT_EQ(rig.statistics().lost, c.lost) << c.empty;
    EXPECT_EQ(rig.statistics().full, 1) << c.empty;
    // The frame after it arrived whole.
    CFrameBufferShared frame;
    ASSERT_EQ(rig.client->GetFrame(frame, 0), 0);
    EXPECT_EQ(frame->GetFrameNo(), 1);
    rig.client->ReleaseFrame(frame);
    rig.receiver->CloseStream();
    rig.receiver->Close();
  }
}

TEST(Vnt_Usb_Receiver, stop_returns_after_the_cancelled_transfers_completion) {
  Receiver_Rig rig(4096);
  rig.camera.set_frame_interval(std::chrono::hours(1));  // the camera sends nothing
  rig.own_waits.drive = false;
  rig.events_thread_start();
  ASSERT_EQ(rig.receiver->StartCapture(), 0);
  EXPECT_TRUE(rig.receiver->TransferPending());
  Vnt_Log_Capture log;
  ASSERT_EQ(rig.receiver->StopCapture(), 0);
  EXPECT_EQ(rig.bus.callbacks_with(LIBUSB_TRANSFER_CANCELLED), 1);
  EXPECT_FALSE(rig.receiver->TransferPending());
  EXPECT_EQ(log.count("\"Stop usb stream\\r\\n\""), 1u);
  EXPECT_EQ(rig.statistics().total, 0);
  rig.events_thread_stop();
  EXPECT_EQ(rig.bus.transfers_in_flight(), 0);
  rig.receiver->CloseStream();
  rig.receiver->Close();
}

TEST(Vnt_Usb_Receiver, a_stop_that_hears_nothing_gives_up_after_2_s_and_keeps_the_transfer) {
  Receiver_Rig rig(4096);
  Counting_Waits waits;
  rig.waits = &waits;
  rig.receiver = std::make_unique<CLibUsbFrameReceiver>(rig.device.get(), rig.handle,
                                                        rig.transfer, 4096, 8192, 16, waits,
                                                        rig.context);
  rig.receiver->CreateFrameSlots();
  rig.receiver->BindBucket(rig.bucket->GetProducer());
  rig.camera.set_frame_interval(std::chrono::hours(1));
  ASSERT_EQ(rig.receiver->StartCapture(), 0);
  Vnt_Log_Capture log;
  EXPECT_EQ(rig.receiver->StopCapture(), -1);  // no event handling: no completion
  EXPECT_EQ(waits.pauses(), std::vector<uint32_t>(200, 10));
  EXPECT_EQ(log.count("not cancelled within 2000 ms"), 1u);
  EXPECT_TRUE(rig.receiver->TransferPending());
  EXPECT_EQ(rig.bus.transfers_in_flight(), 1);
  // The completion still comes to the receiver.
  ASSERT_TRUE(rig.events_until([&] { return !rig.receiver->TransferPending(); }));
  EXPECT_EQ(rig.bus.callbacks_with(LIBUSB_TRANSFER_CANCELLED), 1);
  rig.receiver->CloseStream();
  rig.receiver->Close();
}

TEST(Vnt_Usb_Receiver, a_failed_first_read_is_returned) {
  Receiver_Rig rig(4096);
  rig.bus.submit_error = LIBUSB_ERROR_NO_DEVICE;
  Vnt_Log_Capture log;
  EXPECT_EQ(rig.receiver->StartCapture(), -1);
  EXPECT_EQ(log.count("\"Prepare to read usb frame failed\\n\""), 1u);
  EXPECT_FALSE(rig.receiver->TransferPending());
  EXPECT_EQ(rig.receiver->StopCapture(), 0);
  EXPECT_EQ(log.count("Stop usb stream"), 0u);  // it was not running
  rig.receiver->CloseStream();
  rig.receiver->Close();
}

// The rest of a frame cannot be asked for: the frame is lost and the slot does not wait for
// a completion that will not come.
TEST(Vnt_Usb_Receiver, a_failed_read_within_a_frame_loses_it) {
  Receiver_Rig rig(12 * kMiB);
  rig.bus.submit_error = LIBUSB_ERROR_NO_DEVICE;
  rig.bus.submits_before_error = 1;
  ASSERT_EQ(rig.receiver->StartCapture(), 0);
  ASSERT_TRUE(rig.events_until([&] { return !rig.receiver->TransferPending(); }));
  EXPECT_EQ(rig.statistics().lost, 1);
  EXPECT_EQ(rig.statistics().full, 0);
  EXPECT_EQ(rig.receiver->StopCapture(), 0);
  rig.receiver->CloseStream();
  rig.receiver->Close();
}

// A pool whose buffers are all held gives the receiver nothing to read into; it rests and
// the event thread re-arms it once a buffer is free again.
TEST(Vnt_Usb_Receiver, a_receiver_without_a_free_buffer_is_re_armed_by_the_event_thread) {
  Receiver_Rig rig(4096, 16, 2);
  CFrameBucketProducer* producer = rig.bucket->GetProducer();
  CFrameBucketClient* second = rig.bucket->CreateBucketClient();
  CFrameBufferShared held[2];
  CFrameBucketClient* clients[2] = {rig.client, second};
  for (int i = 0; i < 2; ++i) {
    CFrameBufferShared buffer = producer->GetEmptyFrame();
    ASSERT_TRUE(buffer);
    buffer->Prepare(16, 16);
    producer->PutFullFrame(buffer);
    ASSERT_EQ(clients[i]->GetFrame(held[i], 0), 0);
  }
  EXPECT_EQ(rig.receiver->StartCapture(), -1);
  rig.events();
  EXPECT_TRUE(rig.bus.submitted_lengths().empty());

  clients[0]->ReleaseFrame(held[0]);
  rig.events();  // the idle turn re-arms it
  EXPECT_EQ(rig.bus.submitted_lengths().size(), 1u);
  ASSERT_TRUE(rig.events_until([&] { return rig.statistics().full >= 3; }));
  clients[1]->ReleaseFrame(held[1]);
  EXPECT_EQ(rig.receiver->StopCapture(), 0);
  rig.receiver->CloseStream();
  rig.receiver->Close();
}
