#pragma once
// Shared fixtures of the KTR client tests: the real CCameraFX3 over a simulated camera on a
// simulated USB bus, a virtual clock for the client's waits, a capture of the client's
// diagnostic lines, and a HOME of the test's own.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "sdk/ktr/CCameraFX3.h"
#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/usb/Usb_Library.h"
#include "sim/SimKtrCamera.h"
#include "sim/Sim_Usb_Bus.h"
#include "support/Test_Home.h"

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

// HOME is a fresh folder inside the test program's HOME while it lives, so a test finds no
// settings file or ".KTR" folder that another test of the same process left.
//
// The diagnostic log stays in the program's HOME: the client opens it once per process, in
// the HOME of the first line logged, so the first of these opens it before HOME moves.
class Own_Home {
 public:
  Own_Home() {
    static const bool log_opened = [] {
      testing::internal::CaptureStderr();
      DbgPrintLine("Own_Home", "the log stays in the test program's HOME\n");
      testing::internal::GetCapturedStderr();
      return true;
    }();
    (void)log_opened;
    if (const char* home = std::getenv("HOME")) previous_ = home;
    std::string pattern = test_home() + "/home_XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no HOME for the test");
    path_ = pattern;
    ::setenv("HOME", path_.c_str(), 1);
  }
  ~Own_Home() {
    ::setenv("HOME", previous_.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Own_Home(const Own_Home&) = delete;
  Own_Home& operator=(const Own_Home&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string previous_;
  std::string path_;
};

// The client's folder "$HOME/.KTR" of the HOME in force now.
inline std::string ktr_folder() { return std::string(std::getenv("HOME")) + "/.KTR"; }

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
