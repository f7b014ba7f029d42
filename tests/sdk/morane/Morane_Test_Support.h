#pragma once
// Shared fixtures of the Morane driver tests: the real driver over simulated cameras on one
// simulated USB bus, a virtual clock for the driver's waits, and a capture of its trace.
//
// The bus lives as long as the test program, as the driver's libusb context does; each test
// plugs its own cameras and removes them again at its end.
//
// The driver's built-in bridge firmware and configuration blocks are placeholders, which it
// never sends; the fixture gives it the tests' own images instead (tests/sdk/morane/data, in
// the devices' formats), so that the opens run their whole sequence.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/morane/Morane_Clock.h"
#include "sdk/morane/Morane_Device_Data.h"
#include "sdk/morane/moraneccdusb.h"
#include "sdk/usb/Usb_Library.h"
#include "sim/Sim_Morane_Camera.h"
#include "sim/Sim_Usb_Bus.h"

// Time that passes only when the driver sleeps or the bus waits out a time-out.
class Virtual_Clock final : public Morane::Clock {
 public:
  uint64_t now_us() override { return now_.load(); }
  void sleep_us(uint64_t microseconds) override {
    now_ += microseconds;
    slept_ += microseconds;
  }
  // What the driver itself waited (not the bus's time-outs).
  uint64_t slept_us() const { return slept_.load(); }
  uint64_t now() const { return now_.load(); }
  void drive(Sim::Sim_Usb_Bus& bus) {
    bus.now_ms = [this] { return now_.load() / 1000; };
    bus.wait_ms = [this](unsigned int ms) { now_ += static_cast<uint64_t>(ms) * 1000u; };
  }

 private:
  std::atomic<uint64_t> now_{1000000};
  std::atomic<uint64_t> slept_{0};
};

inline Sim::Sim_Usb_Bus& shared_bus() {
  static Sim::Sim_Usb_Bus bus;
  static Orvix::Usb_Library_Override seam(bus);
  return bus;
}

// Switches the trace on and collects what it writes to standard error.
class Trace_Capture {
 public:
  Trace_Capture() {
    MoraneCamera::setDebug(true);
    testing::internal::CaptureStderr();
  }
  ~Trace_Capture() {
    if (!taken_) take();
  }
  Trace_Capture(const Trace_Capture&) = delete;
  Trace_Capture& operator=(const Trace_Capture&) = delete;
  std::string take() {
    taken_ = true;
    MoraneCamera::setDebug(false);
    return testing::internal::GetCapturedStderr();
  }

 private:
  bool taken_ = false;
};

// One of the tests' device images, by file name.
inline std::vector<uint8_t> read_test_image(const std::string& name) {
  std::ifstream in(std::string(MORANE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Test_Device_Images {
  std::vector<uint8_t> firmware = read_test_image("bridge_firmware.bin");
  std::vector<uint8_t> p1 = read_test_image("parallel_block_p1.bin");
  std::vector<uint8_t> p9 = read_test_image("parallel_block_p9.bin");
  std::vector<uint8_t> p3 = read_test_image("parallel_block_p3.bin");
  std::vector<uint8_t> pl = read_test_image("parallel_block_pl.bin");

  // All of them, to be sent as the maker's would be.
  Morane::Device_Data data() const {
    return {{firmware, true}, {p1, true}, {p9, true}, {p3, true}, {pl, true}};
  }
};

inline const Test_Device_Images& test_device_images() {
  static const Test_Device_Images images;
  return images;
}

class Morane_Test : public ::testing::Test {
 protected:
  Morane_Test()
      : bus(shared_bus()),
        clock_seam_(clock),
        device_data_(std::in_place, test_device_images().data()),
        misuse_before_(bus.misuse().size()) {
    clock.drive(bus);
  }

  ~Morane_Test() override {
    cameras_.clear();  // each object gives back its handle and its device reference
    for (auto& sim : sims_) {
      EXPECT_EQ(bus.references_of(*sim), 0) << "references left on a camera";
      bus.remove(*sim);
    }
    const auto misuse = bus.misuse();
    EXPECT_EQ(misuse.size(), misuse_before_) << testing::PrintToString(misuse);
    bus.now_ms = [] { return uint64_t{0}; };
    bus.wait_ms = [](unsigned int) {};
  }

  Sim::Sim_Morane_Camera& plug(int family, uint16_t product) {
    sims_.push_back(std::make_unique<Sim::Sim_Morane_Camera>(family, product));
    bus.plug(*sims_.back());
    return *sims_.back();
  }

  // Lists the cameras on the bus; the fixture owns the objects.
  std::vector<MoraneCamera*> list(int max = 10) {
    std::vector<MoraneCamera*> table(10, nullptr);
    const int n = MoraneCamera::list(table.data(), max);
    std::vector<MoraneCamera*> found(table.begin(), table.begin() + std::max(n, 0));
    for (MoraneCamera* c : found) cameras_.emplace_back(c);
    return found;
  }

  // The one camera on the bus, listed and not opened.
  MoraneCamera& listed() {
    const auto found = list();
    if (found.size() != 1) ADD_FAILURE() << found.size() << " cameras listed";
    return *found.at(0);
  }

  // The one camera on the bus, opened, with the simulation's log cleared.
  MoraneCamera& opened(Sim::Sim_Morane_Camera& sim) {
    MoraneCamera& camera = listed();
    EXPECT_TRUE(camera.open()) << camera.getLastError();
    EXPECT_TRUE(sim.protocol_errors.empty()) << testing::PrintToString(sim.protocol_errors);
    sim.clear_log();
    return camera;
  }

  // Destroys a listed object now.
  void destroy(MoraneCamera* camera) {
    for (auto it = cameras_.begin(); it != cameras_.end(); ++it)
      if (it->get() == camera) {
        cameras_.erase(it);
        return;
      }
  }

  // From here on the driver has only the images built into it.
  void use_built_in_device_data() { device_data_.reset(); }

  Sim::Sim_Usb_Bus& bus;
  Virtual_Clock clock;

 private:
  Morane::Clock_Override clock_seam_;
  std::optional<Morane::Device_Data_Override> device_data_;
  size_t misuse_before_;
  std::vector<std::unique_ptr<Sim::Sim_Morane_Camera>> sims_;
  std::vector<std::unique_ptr<MoraneCamera>> cameras_;
};

// Product ids of one camera of each family.
constexpr uint16_t kLf = 0xDF28;      // family 1
constexpr uint16_t k314L = 0xDF2C;    // family 2
constexpr uint16_t kTitan = 0xDF2E;   // family 3
constexpr uint16_t kGpm = 0x2005;     // family 4
constexpr uint16_t kT5 = 0xDF3B;      // family 5

inline uint16_t product_of_family(int family) {
  const uint16_t ids[] = {0, kLf, k314L, kTitan, kGpm, kT5};
  return ids[family];
}
