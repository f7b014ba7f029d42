#pragma once
// A family base (or a test model on it) in slot 0 over a simulated camera whose live stream
// the real engine reads: the bus waits a moment of real time when idle, the frame queue is
// sized, and helpers poll for frames and pick out the sensor-register writes.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Hvx_Test_Support.h"
#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/LIBUSBIO.h"

// A model on `Model` whose sensor setters only record the order they are called in; the
// setter named `failing` answers failure.
template <class Model>
class Recording_Setters : public Model {
 public:
  std::vector<std::string> calls;
  std::string failing;
  uint32_t note(const std::string& name) {
    calls.push_back(name);
    return name == failing ? 0xFFFFFFFF : 0;
  }
  void InitCmos(hvxccd_handle*) override { note("InitCmos"); }
  uint32_t SetChipSpeed(hvxccd_handle*, uint32_t) override { return note("Speed"); }
  uint32_t SetChipResolution(hvxccd_handle*, uint32_t, uint32_t, uint32_t, uint32_t) override {
    return note("Resolution");
  }
  uint32_t SetChipUSBTraffic(hvxccd_handle*, uint32_t) override { return note("Traffic"); }
  uint32_t SetChipExposeTime(hvxccd_handle*, double) override { return note("Exposure"); }
  uint32_t SetChipOffset(hvxccd_handle*, double) override { return note("Offset"); }
  uint32_t SetChipBitsMode(hvxccd_handle*, uint32_t) override { return note("Bits"); }
  uint32_t SetChipWBRed(hvxccd_handle*, double) override { return note("Red"); }
  uint32_t SetChipWBGreen(hvxccd_handle*, double) override { return note("Green"); }
  uint32_t SetChipWBBlue(hvxccd_handle*, double) override { return note("Blue"); }
  uint32_t SetChipGain(hvxccd_handle*, double) override { return note("Gain"); }
};

template <typename T>
class Hvx_Family_Test : public Hvx_Slot_Test<T> {
 protected:
  using Base = Hvx_Slot_Test<T>;
  explicit Hvx_Family_Test(uint16_t product) : Base(product) {
    this->bus.wait_ms = [this](unsigned int ms) {
      this->clock.advance(ms);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
  }
  // An idle bus wait advances the clock by at most 5 ms: tests that start and stop the engine
  // many times keep the stop's drain budget (counted on this clock) from running out while
  // a loaded machine delays the cancelled transfers' callbacks.
  void short_idle_waits() {
    this->bus.wait_ms = [this](unsigned int ms) {
      this->clock.advance(std::min(ms, 5u));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
  }
  void SetUp() override {
    Base::SetUp();
    libhvxccd_context = this->context();
    liveTransferNumber = 16;
    std::scoped_lock lock(cydevMutex);
    cydev[0].linkKind = 3;
    ASSERT_TRUE(cydev[0].frameQueue.Initialize(16 << 20));
  }
  void TearDown() override {
    this->camera.stop_stream();
    StopAsyQCamLive(this->handle);
    libhvxccd_context = nullptr;
    Base::TearDown();
  }

  // Frames of `body` bytes, each followed by `ending`.
  void stream(uint32_t body, std::vector<uint8_t> ending) {
    Sim::SimHvxCamera::Stream s;
    s.on = true;
    s.body_bytes = body;
    s.ending = std::move(ending);
    this->camera.set_stream(std::move(s));
  }
  // Polls `read` (in real time, generously) until it answers 0.
  static bool eventually(const std::function<uint32_t()>& read) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (read() != 0) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // The frame number (modulo the pattern's period) whose body, put through `expect`, equals
  // `got`; -1 when no frame of the stream does. The stream runs on in real time while a test
  // waits, so the frame read may be any of those sent: every body up to the first that repeats
  // frame 0's is tried.
  int64_t frame_of(const std::vector<uint8_t>& got,
                   const std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)>& expect,
                   uint32_t body) {
    const auto body_of = [body](uint64_t k) {
      std::vector<uint8_t> sent(body);
      for (uint32_t i = 0; i < body; ++i) sent[i] = Sim::SimHvxCamera::stream_byte(k, i);
      return sent;
    };
    const std::vector<uint8_t> first = body_of(0);
    for (uint64_t k = 0;; ++k) {
      const std::vector<uint8_t> sent = k == 0 ? first : body_of(k);
      if (k > 0 && sent == first) return -1;  // one whole period tried
      if (expect(sent) == got) return static_cast<int64_t>(k);
    }
  }
  // The sensor-register writes (0xBB) recorded, as (register, value).
  std::vector<std::pair<uint16_t, uint16_t>> register_writes() const {
    std::vector<std::pair<uint16_t, uint16_t>> writes;
    for (const auto& r : this->camera.requests_of(0xBB))
      if (r.data.size() == 2) writes.emplace_back(r.setup.index, static_cast<uint16_t>(r.data[0] << 8 | r.data[1]));
    return writes;
  }
  // The control requests recorded, by request number, in order.
  std::vector<uint8_t> request_numbers() const {
    std::vector<uint8_t> numbers;
    for (const auto& r : this->camera.control_requests()) numbers.push_back(r.setup.request);
    return numbers;
  }
};

// The values written to `reg` among `register_writes()`, in order.
inline std::vector<uint16_t> values_of(const std::vector<std::pair<uint16_t, uint16_t>>& writes, uint16_t reg) {
  std::vector<uint16_t> v;
  for (const auto& [r, value] : writes)
    if (r == reg) v.push_back(value);
  return v;
}

// The ending of the USB 2 stream formats: the signature and a temperature byte.
inline const std::vector<uint8_t> kUsb2Ending{0xAA, 0x11, 0xCC, 0xEE, 0x18};
