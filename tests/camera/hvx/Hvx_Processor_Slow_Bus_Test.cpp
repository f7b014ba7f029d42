// The HVXCCD processor over models the client's factory builds, each a real camera object in
// slot 0 over a simulated camera on a simulated bus that turns slow to give cancelled transfers
// back, opened and closed by the client's own open and close: a stream paused while the bus
// keeps its transfers does not start again (the user is told so), and the camera closed then
// keeps its USB handle only until the bus gives the transfers back.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/Capture_State.h"
#include "camera/hvx/Hvx_One_Camera_Api.h"
#include "camera/hvx/hvx_Processor.h"
#include "sdk/hvxccd/Hvx_Test_Support.h"
#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/HVX5IIBASE.h"
#include "support/Thrown_Text.h"

using Orvix::hvx_Processor;

namespace {

const std::vector<uint8_t> kUsbEnding{0xAA, 0x11, 0xCC, 0xEE, 0x18};
const std::vector<uint8_t> kUsb3Ending{0xEE, 0x11, 0xDD, 0x22};

// Long enough that no cancelled transfer comes back while the bus is slow.
constexpr unsigned int kNeverMs = 1u << 30;

class Slow_Bus_Through_The_Processor : public ::testing::TestWithParam<uint32_t> {
 protected:
  Slow_Bus_Through_The_Processor() : usb_seam_(bus), clock_seam_(clock) {
    hvxccd_internalReset();
    gl_msgEnable = 0;
    clock.drive(bus);
    // An idle wait lets a moment of real time pass; it moves the clock by at most 5 ms while
    // the bus is quick, by its whole time once the bus is slow.
    bus.wait_ms = [this](unsigned int ms) {
      clock.advance(slow_ ? ms : std::min(ms, 5u));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    bus.plug(camera);
  }

  void SetUp() override {
    Orvix::Usb_Library& usb = Orvix::usb_library();
    ASSERT_EQ(usb.init(&context_), 0);
    libusb_device** devices = nullptr;
    ASSERT_EQ(usb.get_device_list(context_, &devices), 1);
    libusb_device* device = usb.ref_device(devices[0]);
    usb.free_device_list(devices, 1);
    libhvxccd_context = context_;
    liveTransferNumber = 16;
    ASSERT_EQ(InitHVXCCDClass(GetParam(), 0), 0u);
    {
      // The slot as the client's scan leaves it: found, not open.
      std::scoped_lock lock(cydevMutex);
      HVXCCDCameraSlot& s = cydev[0];
      cam = s.qcam.get();
      std::snprintf(id_, sizeof id_, "%.48sTEST", s.id);
      std::memcpy(s.id, id_, sizeof id_);
      s.dev = device;
      s.usbtype = 3;
      s.linkKind = 3;
      s.vid = Sim::SimHvxCamera::kVendor;
      // The product id whose stream format the family's live frames have.
      s.pid = dynamic_cast<HVX5IIBASE*>(cam) ? 0x0921 : 0xC184;
      s.status = CAM_CONN_STATUS_TO_PC;
      numdev = 1;
    }
    ASSERT_NE(cam, nullptr);
    cam->usbtype = 3;
    Orvix::Hvx_Api api = one_camera_client_api(id_);
    processor = std::make_unique<hvx_Processor>(api);
    processor->set_capture_state(&state);
    processor->set_camera_kind(Orvix::kind_hvxccd);
    processor->count_cameras();
  }

  void TearDown() override {
    slow_ = false;
    bus.cancel_gap_ms = 0;
    if (processor) {
      processor->end_camera_loop(true);
      if (processor->is_open()) processor->close_camera();
      processor.reset();
    }
    camera.stop_stream();
    libhvxccd_context = nullptr;
    hvxccd_internalReset();
    if (context_) Orvix::usb_library().exit(context_);
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
  }

  // The camera opened by the processor, in its 8-bit format at the first size it offers,
  // streaming live.
  void connect() {
    processor->open_camera(0);
    ASSERT_EQ(processor->live_mode(), 1);
    processor->build_format_list();
    for (int i = 0; i < processor->get_format_count(); ++i)
      if (processor->get_format_code(i) == hvx_Processor::format_8bit) processor->select_pixel_format(i);
    processor->build_resolution_list();
    ASSERT_GT(processor->get_resolution_count(), 0);
    uint16_t w = 0, h = 0;
    processor->get_resolution(0, w, h);
    processor->set_frame_size(w, h, 1);
    processor->settle_frame_size();
    processor->set_buffer_size(1);
    bool card = false;
    processor->apply_capture_format(card);
    feed();
    processor->start_streaming();
    frame_.assign(static_cast<size_t>(processor->get_frame_bytes()), 0);
  }

  // The simulated camera streams frames at the length the model set the live engine up for
  // (the model may set it up again on a grab).
  void feed() {
    Sim::SimHvxCamera::Stream s;
    {
      std::scoped_lock ring(cydev[0].ringMutex);
      if (fed_length_ == cydev[0].frameLen && fed_mode_ == cydev[0].LiveFrameMode) return;
      fed_length_ = cydev[0].frameLen;
      fed_mode_ = cydev[0].LiveFrameMode;
    }
    s.on = true;
    // The engine's ring reads the endpoint of the camera type's series.
    s.endpoint = cam->camtype >= 4000 && cam->camtype <= 4999 ? 0x81 : 0x82;
    s.body_bytes = fed_length_;
    s.ending = fed_mode_ >= 900 ? kUsb3Ending : kUsbEnding;
    camera.set_stream(std::move(s));
  }

  // One 8-bit grab with a hang guard: the text it threw, "dropped" for a dropped frame.
  std::string grab() {
    auto done = std::async(std::launch::async, [&]() -> std::string {
      try {
        processor->grab_frame_8bit(frame_.data());
      } catch (const std::exception& e) {
        return e.what();
      } catch (int value) {
        return value == hvx_Processor::frame_dropped ? "dropped" : std::to_string(value);
      }
      return "";
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      feed();
      if (std::chrono::steady_clock::now() > end) {
        processor->end_camera_loop(true);
        done.wait();
        return "no frame came";
      }
    }
    return done.get();
  }

  Sim::Sim_Usb_Bus bus;
  Sim::SimHvxCamera camera;
  Virtual_Clock clock;
  std::atomic<bool> slow_{false};

 private:
  Orvix::Usb_Library_Override usb_seam_;
  Hvxccd::Clock_Source_Override clock_seam_;
  libusb_context* context_ = nullptr;
  char id_[sizeof cydev[0].id] = {};
  uint32_t fed_length_ = 0;
  int32_t fed_mode_ = -1;

 protected:
  Log_Lines log;
  HVXBASE* cam = nullptr;
  Capture_State state;
  std::vector<uint8_t> frame_;
  std::unique_ptr<hvx_Processor> processor;
};

}  // namespace

// A pause while the bus keeps the cancelled transfers sets the stream's ring aside. The resume
// cannot stream: it fails, with the message of a refused start, rather than leaving the capture
// waiting for frames that never come. The camera closed then keeps its handle open under the
// transfers; opened again once the bus gives them back, it streams, and closed no handle stays
// open.
TEST_P(Slow_Bus_Through_The_Processor, a_stream_the_bus_keeps_neither_seems_to_start_nor_keeps_its_handle) {
  connect();
  ASSERT_EQ(grab(), "");
  ASSERT_TRUE(std::any_of(frame_.begin(), frame_.end(), [](uint8_t b) { return b != 0; }));

  bus.cancel_gap_ms = kNeverMs;
  slow_ = true;
  processor->set_stream_paused(false);
  ASSERT_GT(cydev[0].transfersOutstanding.load(), 0) << "the ring is set aside";
  EXPECT_EQ(thrown_text([&] { processor->set_stream_paused(true); }),
            "Unable to start the streaming mode - code is 4294967295");
  EXPECT_EQ(cydev[0].Live.load(), 0);
  processor->end_camera_loop(true);
  processor->close_camera();
  EXPECT_EQ(bus.handles_open(), 1) << "held with the transfers still out";

  bus.cancel_gap_ms = 0;
  slow_ = false;
  connect();
  EXPECT_EQ(bus.handles_open(), 1) << "the camera's new handle alone";
  EXPECT_EQ(grab(), "");
  processor->end_camera_loop(true);
  processor->close_camera();
  EXPECT_EQ(bus.handles_open(), 0);
  EXPECT_EQ(bus.transfers_allocated(), 0);
}

// The DOD42 (HVX5III family), the DOR5AZE-C (HVX5II family) and the VUV990 (DAZ550 pattern).
INSTANTIATE_TEST_SUITE_P(Models, Slow_Bus_Through_The_Processor, ::testing::Values(4036u, 3015u, 4093u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) { return std::to_string(info.param); });
