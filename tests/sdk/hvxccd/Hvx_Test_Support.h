#pragma once
// Shared fixtures of the HVXCCD client tests: a virtual clock for the client's waits, a
// capture of its log lines through the host sink, and the real camera classes over a
// simulated camera on a simulated USB bus, placed in a slot of the camera table.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_config.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"
#include "sdk/usb/Usb_Library.h"
#include "sim/SimHvxCamera.h"
#include "sim/Sim_Usb_Bus.h"

// The client tests' clock has a namespace of its own: other test support linked into one
// program with these tests (the Morane tests') has a global Virtual_Clock of its own.
namespace hvx_test {

// Time that passes only when the client sleeps (or the bus waits, once linked to it).
class Virtual_Clock final : public Hvxccd::Clock_Source {
 public:
  explicit Virtual_Clock(uint64_t start_ms = 1000) : now_(start_ms) {}
  uint64_t now_ms() override { return now_.load(); }
  void sleep_ms(uint32_t milliseconds) override {
    now_ += milliseconds;
    slept_ += milliseconds;
    if (nap_ && milliseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Every sleep also waits a moment of real time, so that threads that poll do not spin.
  void nap_when_sleeping(bool on) { nap_ = on; }
  void advance(uint64_t milliseconds) { now_ += milliseconds; }
  void set(uint64_t ms) { now_ = ms; }
  uint64_t slept() const { return slept_.load(); }

  // The bus's time-outs run on this clock too.
  void drive(Sim::Sim_Usb_Bus& bus) {
    bus.now_ms = [this] { return now_.load(); };
    bus.wait_ms = [this](unsigned int ms) { now_ += ms; };
  }

 private:
  std::atomic<uint64_t> now_;
  std::atomic<uint64_t> slept_{0};
  std::atomic<bool> nap_{false};
};

}  // namespace hvx_test

using hvx_test::Virtual_Clock;

// Collects every log line through the host sink while it lives; standard error stays quiet.
class Log_Lines {
 public:
  Log_Lines() : was_on_(gl_msgEnable.load()) {
    gl_msgEnable = 0;
    SetHVXCCDLogSink([this](const std::string& line) {
      std::scoped_lock lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~Log_Lines() {
    SetHVXCCDLogSink({});
    gl_msgEnable = was_on_;
  }
  Log_Lines(const Log_Lines&) = delete;
  Log_Lines& operator=(const Log_Lines&) = delete;

  std::vector<std::string> lines() const {
    std::scoped_lock lock(mutex_);
    return lines_;
  }
  size_t count(const std::string& line) const {
    std::scoped_lock lock(mutex_);
    size_t n = 0;
    for (const auto& l : lines_) n += l == line;
    return n;
  }
  bool has(const std::string& line) const { return count(line) > 0; }
  // Index of the first line equal to `line` at or after `from`; -1 when none.
  long find(const std::string& line, long from = 0) const {
    std::scoped_lock lock(mutex_);
    for (size_t i = static_cast<size_t>(from); i < lines_.size(); ++i)
      if (lines_[i] == line) return static_cast<long>(i);
    return -1;
  }
  void clear() {
    std::scoped_lock lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  uint8_t was_on_;
};

// A camera object of type T in slot 0, connected to the simulated camera through the real
// transport. The table and the process state are reset before and after.
template <typename T = HVXBASE>
class Hvx_Slot_Test : public ::testing::Test {
 protected:
  explicit Hvx_Slot_Test(uint16_t product = 0xC184, uint16_t vendor = Sim::SimHvxCamera::kVendor)
      : camera(product, vendor), usb_seam_(bus), clock_seam_(clock) {
    hvxccd_internalReset();
    gl_msgEnable = 0;
    clock.drive(bus);
    bus.plug(camera);
  }

  void SetUp() override {
    Orvix::Usb_Library& usb = Orvix::usb_library();
    ASSERT_EQ(usb.init(&context_), 0);
    libusb_device** list = nullptr;
    ASSERT_EQ(usb.get_device_list(context_, &list), 1);
    device_ = list[0];
    auto object = std::make_unique<T>();
    object->usbtype = 3;
    cam = object.get();
    ASSERT_EQ(cam->ConnectCamera(device_, &handle), 0u);
    usb.free_device_list(list, 1);
    ASSERT_NE(handle, nullptr);
    std::scoped_lock lock(cydevMutex);
    HVXCCDCameraSlot& s = cydev[0];
    s.qcam = std::move(object);
    s.handle = handle;
    s.usbtype = 3;
    s.vid = camera.vendor_id;
    s.pid = camera.product_id;
    std::snprintf(s.id, sizeof s.id, "%s", "HVXTEST-M-0123456789abcdef");
    s.isopen = 1;
    s.openState = kSlotOpened;
    s.status = CAM_CONN_STATUS_TO_SDK;
    numdev = 1;
  }

  void TearDown() override {
    if (cam && handle) {
      {
        std::scoped_lock lock(cydevMutex);
        cydev[0].isopen = 0;
      }
      cam->DisConnectCamera(handle);
    }
    hvxccd_internalReset();
    if (context_) Orvix::usb_library().exit(context_);
    EXPECT_EQ(bus.contexts_open(), 0);
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(bus.lists_out(), 0);
    EXPECT_EQ(bus.total_references(), 0);
    EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
  }

  Sim::Sim_Usb_Bus bus;
  Sim::SimHvxCamera camera;
  Virtual_Clock clock;

 private:
  Orvix::Usb_Library_Override usb_seam_;
  Hvxccd::Clock_Source_Override clock_seam_;
  libusb_context* context_ = nullptr;
  libusb_device* device_ = nullptr;

 protected:
  libusb_context* context() const { return context_; }
  Log_Lines log;
  T* cam = nullptr;
  hvxccd_handle* handle = nullptr;
};
