// The USB frame receiver's own work per frame against a memcpy of the frame, timed in the
// same iteration (counter "ratio"): a 20 MiB frame read as four 5 MiB transfers that the
// fake USB library completes at once, so what is measured is the receiver's bookkeeping
// (slots, chunks, pool hand-over, header and description), not data movement. The counter
// "allocations_per_frame" shows what a running stream allocates.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "bench/support/Bench_Usb_Device.h"
#include "libVNTCameraSDK/src/FrameBucket.h"
#include "libVNTCameraSDK/src/LibUsbFrameReceiver.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "sim/Sim_Vnt_Camera.h"
#include "sim/Sim_Vnt_Sensor.h"

namespace {

using bench_support::Ratio;
using bench_support::seconds;

constexpr int kFrameBytes = 20 << 20;
constexpr vnt::SensorTypeE kSensor = 62;

void quiet(const char*) {}

// A USB library whose one transfer completes when the benchmark says so.
class Instant_Transfers : public Bench_Usb_Device {
 public:
  Instant_Transfers() : Bench_Usb_Device(0xF266, 0x9A0A) {}
  libusb_transfer* alloc_transfer(int) override { return &record_; }
  void free_transfer(libusb_transfer*) override {}
  int submit_transfer(libusb_transfer* t) override {
    pending_ = t;
    return 0;
  }
  int cancel_transfer(libusb_transfer* t) override {
    if (pending_ != t) return LIBUSB_ERROR_NOT_FOUND;
    cancelled_ = true;
    return 0;
  }
  // Completes the transfer in flight, full or cancelled; false when none is.
  bool complete() {
    libusb_transfer* t = pending_;
    if (!t) return false;
    pending_ = nullptr;
    t->status = cancelled_ ? LIBUSB_TRANSFER_CANCELLED : LIBUSB_TRANSFER_COMPLETED;
    t->actual_length = cancelled_ ? 0 : t->length;
    cancelled_ = false;
    t->callback(t);
    return true;
  }

 private:
  libusb_transfer record_{};
  libusb_transfer* pending_ = nullptr;
  bool cancelled_ = false;
};

// The stop's pause: the cancelled transfer's completion arrives meanwhile.
struct Completing_Waits : vnt::Device_Waits {
  explicit Completing_Waits(Instant_Transfers& usb) : usb(usb) {}
  void sleep_ms(uint32_t) override { usb.complete(); }
  Instant_Transfers& usb;
};

void BM_UsbFrameReceiver_20MiB_vs_memcpy(benchmark::State& state) {
  vnt::set_log_sink(&quiet);
  Instant_Transfers usb;
  Orvix::Usb_Library_Override installed(usb);
  Completing_Waits waits(usb);

  Sim::Vnt_Sensor_Setup setup;
  setup.type = kSensor;
  setup.image.width = 4096;
  setup.image.height = (kFrameBytes - 16) / 4096;
  setup.image.size = kFrameBytes - 16;
  setup.image.pixelFormat = 0x01080000;
  Sim::Sim_Vnt_Sensor_Registration sensor(setup);
  Sim::Vnt_Identity identity;
  identity.sensor_type = kSensor;
  auto hw = std::make_shared<Sim::Sim_Vnt_Hardware>(0x1301, identity, Sim::vnt_property_block());
  auto camera = std::make_shared<Sim::Sim_Vnt_Camera>(hw);
  vnt::CameraInitParam param{};
  if (camera->Open(0) != 0 || camera->InitSensor(&param) != 0) {
    state.SkipWithError("the simulated camera did not open");
    return;
  }

  auto bucket = vnt::CFrameBucket::Create(3);
  libusb_device_handle* handle = nullptr;
  usb.open(nullptr, &handle);
  libusb_transfer* transfer = usb.alloc_transfer(0);
  vnt::CLibUsbFrameReceiver receiver(camera.get(), handle, transfer, kFrameBytes,
                                     kFrameBytes + 4096, 16, waits, nullptr);
  receiver.CreateFrameSlots();
  receiver.BindBucket(bucket->GetProducer());
  if (receiver.StartCapture() != 0) {
    state.SkipWithError("the receiver did not start");
    return;
  }
  const auto frame = [&] {
    for (int chunk = 0; chunk < 4; ++chunk) usb.complete();
  };
  for (int i = 0; i < 6; ++i) frame();  // every pool buffer reaches the frame size

  std::vector<uint8_t> source(kFrameBytes, 0x5A), copy(kFrameBytes);
  Ratio ratio;
  long allocations = 0, frames = 0;
  for (auto _ : state) {
    const long before = allocation_count.load();
    ratio.unit += seconds(frame);
    allocations += allocation_count.load() - before;
    ++frames;
    ratio.reference += seconds([&] { std::memcpy(copy.data(), source.data(), source.size()); });
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  ratio.report(state);
  vnt::tFrameStatistics statistics{};
  bucket->GetStatistics(&statistics);
  state.counters["allocations_per_frame"] =
      frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
  state.counters["frames_full"] = statistics.full;
  receiver.StopCapture();
  receiver.CloseStream();
  receiver.Close();
  camera->Close();
  vnt::set_log_sink(nullptr);
}
BENCHMARK(BM_UsbFrameReceiver_20MiB_vs_memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
