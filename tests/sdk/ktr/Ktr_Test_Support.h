#pragma once
// Shared fixtures of the KTR client tests: the real CCameraFX3 over a simulated camera on a
// simulated USB bus, a virtual clock for the client's waits, a capture of the client's
// diagnostic lines, and a HOME of the test's own.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/ktr/CCameraFX3.h"
#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/usb/Usb_Library.h"
#include "sim/SimKtrCamera.h"
#include "sim/Sim_Usb_Bus.h"
#include "support/Test_Home.h"

// Time that passes only when the client sleeps (or the bus waits, once linked to it).
//
// While `recording` is set, each sleep is kept with its place in the one order of events it
// shares with the simulated cameras' requests. Threads that `background` names (a cooler or
// gain thread running beside what a test watches) pass no time: each of their sleeps is a
// millisecond of real time, not recorded, and lasts on while `parked` says so. An action
// given to `at` runs once on the thread whose sleep brings the time to its point.
class Virtual_Clock final : public Ktr::Tick_Source {
 public:
  struct Sleep {
    uint64_t sequence = 0;
    unsigned int ms = 0;
  };

  explicit Virtual_Clock(uint64_t start_ms = 1000) : now_(start_ms) {}
  uint64_t monotonic_ms() override { return now_.load(); }
  void sleep_ms(unsigned int milliseconds) override {
    if (background && background()) {
      do {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } while (parked && parked());
      return;
    }
    if (recording) {
      std::scoped_lock lock(mutex_);
      sleeps_.push_back({Sim::next_event_sequence(), milliseconds});
    }
    now_ += milliseconds;
    run_due();
  }
  void advance(uint64_t milliseconds) {
    now_ += milliseconds;
    run_due();
  }
  // Moves the time without running actions (from inside a device's answer).
  void pass(uint64_t milliseconds) { now_ += milliseconds; }
  uint64_t now() const { return now_.load(); }

  // The bus's time-outs and idle waits run on this clock too.
  void drive(Sim::Sim_Usb_Bus& bus) {
    bus.now_ms = [this] { return now_.load(); };
    bus.wait_ms = [this](unsigned int ms) { advance(ms); };
  }

  std::vector<Sleep> sleeps() const {
    std::scoped_lock lock(mutex_);
    return sleeps_;
  }
  void at(uint64_t ms, std::function<void()> action) {
    std::scoped_lock lock(mutex_);
    actions_.emplace_back(ms, std::move(action));
  }

  std::atomic<bool> recording{false};
  std::function<bool()> background;  // set before the threads it names start
  std::function<bool()> parked;

 private:
  void run_due() {
    std::vector<std::function<void()>> due;
    {
      std::scoped_lock lock(mutex_);
      for (auto it = actions_.begin(); it != actions_.end();) {
        if (it->first <= now_.load()) {
          due.push_back(std::move(it->second));
          it = actions_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& action : due) action();
  }

  std::atomic<uint64_t> now_;
  mutable std::mutex mutex_;
  std::vector<Sleep> sleeps_;
  std::vector<std::pair<uint64_t, std::function<void()>>> actions_;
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
  // The entries `function` wrote into `text`, in order. The camera's own threads (the ring's
  // filler, the worker) log whenever they run, so their entries may fall between those of the
  // function a test looks at, or run on into one of them where theirs has no line end.
  static std::string entries_of(const std::string& text, const std::string& function) {
    static const std::regex any_entry(R"(\[[A-Za-z0-9_~]+\]: )");
    const std::string own = "[" + function + "]: ";
    std::string entries;
    for (size_t at = text.find(own); at != std::string::npos; at = text.find(own, at)) {
      const size_t line_end = text.find('\n', at);
      size_t stop = line_end == std::string::npos ? text.size() : line_end + 1;
      const auto body = text.cbegin() + static_cast<std::ptrdiff_t>(at + own.size());
      std::smatch next;
      if (std::regex_search(body, text.cbegin() + static_cast<std::ptrdiff_t>(stop), next, any_entry))
        stop = static_cast<size_t>(next[0].first - text.cbegin());
      entries.append(text, at, stop - at);
      at = stop;
    }
    return entries;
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
