#pragma once
// What the HVXCCD benchmarks share: quiet logging, a bus that counts the control requests,
// a camera put into the first slot as opening it leaves it, and the loop that times one unit
// against one memcpy per iteration with the unit's heap allocations counted.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace hvx_bench {

inline void quiet() {
  gl_msgEnable = 0;
  SetHVXCCDLogLevel(0);
}

// Answers every request and counts the control requests.
class Counting_Device : public Bench_Usb_Device {
 public:
  Counting_Device(uint16_t vendor, uint16_t product) : Bench_Usb_Device(vendor, product) {}
  std::atomic<long> requests{0};
  int control_transfer(libusb_device_handle* h, uint8_t type, uint8_t request, uint16_t value,
                       uint16_t index, unsigned char* data, uint16_t length, unsigned int timeout) override {
    ++requests;
    return Bench_Usb_Device::control_transfer(h, type, request, value, index, data, length, timeout);
  }
};

// A new `Camera` in slot 0, open on the USB 3 link under `handle`; the slot owns it.
template <class Camera>
Camera& open_in_first_slot(hvxccd_handle* handle, uint16_t vid, uint16_t pid) {
  auto object = std::make_unique<Camera>();
  Camera& cam = *object;
  std::scoped_lock lock(cydevMutex);
  HVXCCDCameraSlot& s = cydev[0];
  s.qcam = std::move(object);
  s.handle = handle;
  s.vid = vid;
  s.pid = pid;
  s.linkKind = 3;
  s.isopen = 1;
  s.status = CAM_CONN_STATUS_TO_SDK;
  return cam;
}

// Every iteration runs `prepare` (untimed: what the read leaves behind), times `unit` (true
// when it delivered, else the run is skipped with `failure`) and one memcpy of `bytes` of
// `source`. Reports "ratio" and "allocations_per_frame"; `out` is what the unit writes.
template <typename Prepare, typename Unit>
void vs_memcpy(benchmark::State& state, const uint8_t* source, size_t bytes, const void* out, Prepare&& prepare,
               Unit&& unit, const char* failure = "no frame delivered") {
  std::vector<uint8_t> copy(bytes);
  bench_support::Ratio ratio;
  long allocations = 0;
  for (auto _ : state) {
    prepare();
    bool delivered = false;
    const long before = allocation_count.load();
    const double t = bench_support::seconds([&] { delivered = unit(); });
    allocations += allocation_count.load() - before;
    if (!delivered) state.SkipWithError(failure);
    ratio.unit += t;
    ratio.reference += bench_support::seconds([&] { std::memcpy(copy.data(), source, bytes); });
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(copy.data());
    state.SetIterationTime(t);
  }
  ratio.report(state);
  state.counters["allocations_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// `vs_memcpy` with nothing to prepare.
template <typename Unit>
void vs_memcpy(benchmark::State& state, const uint8_t* source, size_t bytes, const void* out, Unit&& unit,
               const char* failure = "no frame delivered") {
  vs_memcpy(state, source, bytes, out, [] {}, std::forward<Unit>(unit), failure);
}

inline void bytes_processed(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// The steps after a DDR read: every iteration copies `sent` into `raw` (untimed, what the
// read delivered) and times `work(out)` (0 when it delivered) against one memcpy of `sent`.
template <typename Work>
void after_read_vs_memcpy(benchmark::State& state, uint8_t* raw, const std::vector<uint8_t>& sent,
                          std::vector<uint8_t>& out, Work&& work) {
  vs_memcpy(
      state, sent.data(), sent.size(), out.data(), [&] { std::memcpy(raw, sent.data(), sent.size()); },
      [&] { return work(out.data()) == 0; });
  bytes_processed(state, sent.size());
}

// `Model` with the single-frame work after the DDR read in reach: the chip output in `rawarray`
// put into host byte order and delivered through the chip's frame step.
template <class Model>
class Chip_Rework : public Model {
 public:
  using Model::Model;
  uint32_t rework(uint8_t* frame) {
    this->swapChipBytes(this->rawarray.get());
    return this->deliverFrame(this->chipFrameStep(), frame);
  }
};

// `Model` with buffers of one chip output of `kChipBytes`, and the single-frame geometry a
// full-sensor request leaves: a 16-bit `width` x `height` chip output, the region of
// `roi_width` x `roi_height` from row `roi_top`.
template <class Model, uint32_t kChipBytes>
class Full_Chip_Rework : public Chip_Rework<Model> {
 public:
  using Chip_Rework<Model>::Chip_Rework;
  uint32_t GetChipMemoryLength() override { return kChipBytes; }
  void full_sensor(uint32_t width, uint32_t height, uint32_t roi_top, uint32_t roi_width, uint32_t roi_height) {
    this->chipoutputsizex = width;
    this->chipoutputsizey = height;
    this->chipoutputbits = this->cambits = 16;
    this->roixstart = 0;
    this->roiystart = roi_top;
    this->roixsize = roi_width;
    this->roiysize = roi_height;
  }
};

// `cam`'s re-alignment of a 16-bit `width` x `height` frame in place in read mode `read_mode`
// (no handle, no GPS header): every iteration copies a noise frame of seed `seed` into the
// frame (untimed, what the read delivered) and times the re-alignment against one memcpy of it.
template <class Camera>
void realignment_vs_memcpy(benchmark::State& state, Camera& cam, uint32_t width, uint32_t height, uint32_t seed,
                           uint32_t read_mode = 0) {
  const size_t bytes = size_t{width} * height * 2;
  const std::vector<uint8_t> sent = bench_support::noise(bytes, seed);
  std::vector<uint8_t> frame(bytes);
  vs_memcpy(
      state, sent.data(), bytes, frame.data(), [&] { std::memcpy(frame.data(), sent.data(), bytes); },
      [&] {
        cam.PixelReAlignment(nullptr, frame.data(), width, height, 16, read_mode);
        return true;
      });
  bytes_processed(state, bytes);
}

// The live road of the camera in slot 0 (`s`, streaming): every iteration puts `sent` into
// the slot's queue and times one GetLiveFrame into `frame` against one memcpy of `sent`.
// Also reports the control requests `device` saw per frame ("requests_per_frame").
inline void live_road_vs_memcpy(benchmark::State& state, HVXBASE& cam, HVXCCDCameraSlot& s, hvxccd_handle* handle,
                                const Counting_Device& device, const std::vector<uint8_t>& sent,
                                std::vector<uint8_t>& frame) {
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  const long requests_before = device.requests.load();
  vs_memcpy(
      state, sent.data(), sent.size(), frame.data(),
      [&] { s.frameQueue.Put(sent.data(), static_cast<uint32_t>(sent.size())); },
      [&] { return cam.GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()) == 0; }, "no frame");
  state.counters["requests_per_frame"] = static_cast<double>(device.requests.load() - requests_before) /
                                         static_cast<double>(state.iterations());
}

}  // namespace hvx_bench
