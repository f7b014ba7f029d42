#pragma once
// Shared fixtures of the KTR client tests: the real CCameraFX3 over a simulated camera on a
// simulated USB bus, a virtual clock for the client's waits, and a capture of the client's
// diagnostic lines.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "sdk/ktr/CCameraFX3.h"
#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/usb/Usb_Library.h"
#include "sim/SimKtrCamera.h"
#include "sim/Sim_Usb_Bus.h"

// Time that passes only when the client sleeps (or the bus waits, once linked to it).
class Virtual_Clock final : public Ktr::Tick_Source {
 public:
  explicit Virtual_Clock(uint64_t start_ms = 1000) : now_(start_ms) {}
  uint64_t monotonic_ms() override { return now_.load(); }
  void sleep_ms(unsigned int milliseconds) override { now_ += milliseconds; }
  void advance(uint64_t milliseconds) { now_ += milliseconds; }
  uint64_t now() const { return now_.load(); }

  // The bus's time-outs and idle waits run on this clock too.
  void drive(Sim::Sim_Usb_Bus& bus) {
    bus.now_ms = [this] { return now_.load(); };
    bus.wait_ms = [this](unsigned int ms) { now_ += ms; };
  }

 private:
  std::atomic<uint64_t> now_;
};

// Switches the diagnostic output on and collects what it writes to standard error.
class Dbg_Capture {
 public:
  Dbg_Capture() {
    g_bDebugPrint = true;
    testing::internal::CaptureStderr();
  }
  ~Dbg_Capture() {
    if (!taken_) take();
  }
  Dbg_Capture(const Dbg_Capture&) = delete;
  Dbg_Capture& operator=(const Dbg_Capture&) = delete;
  std::string take() {
    taken_ = true;
    g_bDebugPrint = false;
    return testing::internal::GetCapturedStderr();
  }

 private:
  bool taken_ = false;
};

// One simulated camera plugged into the bus, and the transport of one camera object.
class Ktr_Camera_Test : public ::testing::Test {
 protected:
  Ktr_Camera_Test() : seam_(bus) {
    bus.plug(camera);
    fx3 = std::make_unique<CCameraFX3>();
  }

  ~Ktr_Camera_Test() override {
    fx3.reset();
    EXPECT_EQ(bus.contexts_open(), 0);
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(bus.lists_out(), 0);
    EXPECT_EQ(bus.transfers_allocated(), 0);
    EXPECT_EQ(bus.total_references(), 0);
    EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
  }

  void open_camera() {
    ASSERT_TRUE(fx3->OpenDevice(Sim::SimKtrCamera::kVendor, camera.product_id, 1));
    camera.clear_log();
  }

  Sim::Sim_Usb_Bus bus;
  Sim::SimKtrCamera camera;

 private:
  Orvix::Usb_Library_Override seam_;

 protected:
  std::unique_ptr<CCameraFX3> fx3;
};
