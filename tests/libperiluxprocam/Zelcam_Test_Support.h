#pragma once
// Shared pieces of the Zelcam library tests: the library's load steps run once for the
// static build, a simulated bus installed behind the USB seam, and a log stream that a test
// can read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Model_Factories.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/ZelcamImpl.h"
#include "libperiluxprocam/Zelcam_Log.h"
#include "libperiluxprocam/Zelcam_Result.h"
#include "libperiluxprocam/models/CZelModel10_14_19.h"
#include "libperiluxprocam/models/CZelModel15_18.h"
#include "libperiluxprocam/models/CZelModel20_21.h"
#include "libperiluxprocam/models/CZelModel22_25.h"
#include "sdk/usb/Usb_Library.h"
#include "sim/Sim_Usb_Bus.h"
#include "sim/Sim_Zelcam_Camera.h"

// How long a test waits for what the camera threads are to bring about before it gives up:
// only a guard against a hang, far beyond what the sanitizer builds need on a loaded machine,
// and within the time the test runner gives a test.
inline constexpr std::chrono::minutes kHangGuard{2};

// Looks at `done` every few milliseconds until it holds; false only when it still does not
// after kHangGuard.
bool eventually(const std::function<bool()>& done);

// A clock for the library whose waits pass at once: each is noted and moves the time on by
// its length. Installed while it lives.
class Test_Clock final : public zel::Clock {
 public:
  Test_Clock();
  ~Test_Clock() override;
  Test_Clock(const Test_Clock&) = delete;
  Test_Clock& operator=(const Test_Clock&) = delete;
  void sleep_ms(uint32_t ms) override;
  uint64_t now_ms() override { return now_.load(); }
  // The waits so far, in order.
  std::vector<uint32_t> sleeps() const;
  void clear();

 private:
  std::atomic<uint64_t> now_{1000000};
  mutable std::mutex lock_;
  std::vector<uint32_t> sleeps_;
  zel::Clock* previous_ = nullptr;
};

// A simulated bus for the life of the fixture; at the end nothing may be left open. Its
// cameras log requests with the library clock's time.
class Zelcam_Bus_Test : public ::testing::Test {
 protected:
  Zelcam_Bus_Test();
  ~Zelcam_Bus_Test() override;
  void TearDown() override;

  Sim::Sim_Zelcam_Camera& add_camera(uint16_t product, uint8_t bus, uint8_t address);

  Sim::Sim_Usb_Bus bus;
  std::vector<std::unique_ptr<Sim::Sim_Zelcam_Camera>> cameras;

 private:
  Orvix::Usb_Library_Override seam_{bus};
};

// Points the library log at a temporary file with the given flag word while it lives.
class Log_To_File {
 public:
  explicit Log_To_File(unsigned flags);
  ~Log_To_File();
  Log_To_File(const Log_To_File&) = delete;
  Log_To_File& operator=(const Log_To_File&) = delete;
  std::string text();

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  unsigned old_flags_ = 0;
};

// How often `what` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& what);

// A handle without a model: the per-model operations answer E_NOTIMPL or do nothing. Tests
// derive cameras that record what reaches their operations.
class Bare_Handle : public zel::BaseImpl {
 public:
  Bare_Handle() : BaseImpl(4096, nullptr, nullptr, 1, 1, "bare", nullptr) {}
  HRESULT get_ExpTimeRange(unsigned*, unsigned*, unsigned*) override { return E_NOTIMPL; }
  HRESULT get_ExpoAGainRange(unsigned short*, unsigned short*, unsigned short*) override {
    return E_NOTIMPL;
  }
  HRESULT get_PixelSize(unsigned, float*, float*) override { return E_NOTIMPL; }
  HRESULT get_InfoEx(void*) override { return E_NOTIMPL; }
  void get_StateEx(void*) override {}
  HRESULT ModelHook214(uint16_t*, unsigned, unsigned, uint8_t) override { return E_NOTIMPL; }
  void ProcessFrame(void*, uint8_t, void*, void*, const zel::Pixel_Rect*, int, bool) override {}
  HRESULT SetResolution(unsigned) override { return E_NOTIMPL; }
  void ResetSensor() override {}
  void ModelHook218(unsigned, bool) override {}
  zel::Grab_Result* ModelHook219(zel::Grab_Result* r, void*, void*, uint8_t,
                                   const std::atomic<uint8_t>*, unsigned,
                                 unsigned, unsigned, unsigned, unsigned) override {
    return r;
  }
};

// A camera of the library opened through Zelcam_Open over a simulated camera at bus 1,
// address 5, with its parts at hand. Closed by the fixture.
struct Open_Camera {
  ZelcamT* h = nullptr;
  zel::BaseImpl* handle = nullptr;
  zel::PLHlperBase* layer = nullptr;
  zel::CUsb* usb = nullptr;
  Sim::Sim_Zelcam_Camera* sim = nullptr;
};

class Zelcam_Camera_Test : public Zelcam_Bus_Test {
 protected:
  ~Zelcam_Camera_Test() override;
  // `open_device`: the control layer opens the device as a stream start would.
  Open_Camera open_camera(uint16_t product, bool open_device = true, uint8_t address = 5);
  void close_camera(Open_Camera& camera);
  void TearDown() override;

 private:
  std::vector<ZelcamT*> open_;
};

// The id text of the simulated camera at bus 1 and an address with a product id.
std::string camera_id(uint16_t product, uint8_t address = 5);

// The camera object of sensor class `Sensor` for a model record of the test's own (other
// flags than the shipped rows), over the simulated camera `product` at bus 1, address 5.
template <typename Sensor>
std::unique_ptr<zel::Camera_Object<Sensor>> make_camera_of(const ModelInfo* model,
                                                           uint16_t product, bool temp_tint = true,
                                                           bool auto_exposure = false,
                                                           uint8_t address = 5) {
  const zel::Transport_Shape shape = zel::transport_shape(Sensor::kClass);
  const zel::ResolutionSource* resolutions = zel::sensor_resolutions(Sensor::kClass, nullptr);
  const std::string id = camera_id(product, address);
  return std::make_unique<zel::Camera_Object<Sensor>>(id.c_str(), temp_tint, auto_exposure, model,
                                                      shape.transfer_size, shape.bulk_endpoint,
                                                      resolutions);
}

// Model 19's camera object for `model` (which must outlive it) at no frame size, and so
// without a pipeline.
std::unique_ptr<zel::Camera_Object<zel::CZelModel19>> camera_without_pipeline(
    ModelInfo& model, uint16_t product = 0x117A);

// The model record of the first shipped row of a product id, with flags set and cleared.
ModelInfo model_with(uint16_t product, uint64_t set, uint64_t clear = 0);

// Model flags of features no shipped model answers: low noise, heat, precise frame rate and
// bandwidth, the level range computed in the camera.
inline constexpr uint64_t kFeatureLowNoise = 0x10000000000, kFeatureHeat = 0x8000000000,
                          kFeaturePrecise = 0x4000000000, kFeatureLevelRange = 0x20000000000;

// Registers of the test's own sensor for the features no shipped model has.
namespace feature_reg {
inline constexpr uint16_t kLowNoise = 0x110E, kHeat = 0x1116, kBandwidth = 0x111A, kPreciseHigh = 0x111C,
                   kPreciseLow = 0x111E, kDenoise = 0x1120, kUsmAmount = 0x1122,
                   kUsmRadius = 0x1124, kUsmThreshold = 0x1126, kLevelRange = 0x112E;
}  // namespace feature_reg

// Model 19's sensor with what a model may add to the family's operations: low noise, heat,
// bandwidth and a precise frame rate, sharpening and denoising in the camera, and a level
// range the camera computes; each written to an FPGA register of its own (and each only with
// its model flag, as the control layer asks). A test's own model of class 19.
struct Featured_Sensor : zel::CZelModel19 {
  using CZelModel19::CZelModel19;
  HRESULT put(uint16_t r, uint16_t v) {
    if (!device_open()) return S_OK;
    const HRESULT hr = bWriteFPGAV2(r, v);
    return hr < 0 ? hr : S_OK;
  }
  bool has(uint64_t flag) const { return (model_flags & flag) != 0; }
  bool HasHwUsm() override { return true; }
  bool HasHwDenoise() override { return true; }
  HRESULT SetLowNoise(bool on) override {
    return has(kFeatureLowNoise) ? put(feature_reg::kLowNoise, on ? 1 : 0) : E_NOTIMPL;
  }
  HRESULT SetHwDenoise(uint8_t level) override { return put(feature_reg::kDenoise, level); }
  HRESULT SetHwUsm(uint16_t amount, uint8_t radius, uint8_t threshold) override {
    HRESULT hr = put(feature_reg::kUsmAmount, amount);
    if (hr >= 0) hr = put(feature_reg::kUsmRadius, radius);
    if (hr >= 0) hr = put(feature_reg::kUsmThreshold, threshold);
    return hr;
  }
  HRESULT WriteHeat(int16_t level) override {
    return put(feature_reg::kHeat, static_cast<uint16_t>(level));
  }
  int16_t GetHeatMax() override { return has(kFeatureHeat) ? 10 : 0; }
  HRESULT SetLevelRangeHw(int mode, const RECT*, const uint16_t*, const uint16_t*) override {
    return has(kFeatureLevelRange) ? put(feature_reg::kLevelRange, static_cast<uint16_t>(mode))
                            : E_NOTIMPL;
  }
  HRESULT SetBandwidth(uint32_t value, bool precise) override {
    if (precise) {
      const HRESULT hr = put(feature_reg::kPreciseHigh, static_cast<uint16_t>(value >> 16));
      return hr < 0 ? hr : put(feature_reg::kPreciseLow, static_cast<uint16_t>(value));
    }
    bandwidth = static_cast<uint8_t>(std::clamp<uint32_t>(value, 1, 100));
    return put(feature_reg::kBandwidth, bandwidth);
  }
  uint32_t GetPreciseMax() override { return has(kFeaturePrecise) ? 1000 : 2; }
  uint32_t GetPreciseMin() override { return has(kFeaturePrecise) ? 10 : 1; }
};

// What model 19's sensor was given, decoded from the simulated camera's log: each exposure as
// its shutter line and frame length (between the register hold's bracket), each gain code,
// each black level (in the register's units).
using Shutter_Frame_Pair = std::pair<uint32_t, uint32_t>;
std::vector<Shutter_Frame_Pair> exposures_19(const Sim::Sim_Zelcam_Camera& sim);
std::vector<uint16_t> gains_19(const Sim::Sim_Zelcam_Camera& sim);
std::vector<uint16_t> black_levels_19(const Sim::Sim_Zelcam_Camera& sim);
// The shutter line and frame length of `us` on model 19's full window at line length `line`
// (1008 until a start writes the speed's).
Shutter_Frame_Pair exposure_19(uint32_t us, uint32_t line = 1008);

// The values written to FPGA register `reg` (request 0x0B), and to sensor register `reg`
// through the SPI bridge, in order.
std::vector<uint16_t> fpga_values(const Sim::Sim_Zelcam_Camera& sim, uint16_t reg);
std::vector<uint16_t> spi_values(const Sim::Sim_Zelcam_Camera& sim, uint16_t reg);
