#pragma once
// Shared pieces of the Zelcam library tests: the library's load steps run once for the
// static build, a simulated bus installed behind the USB seam, and a log stream that a test
// can read back.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Model_Factories.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Stand_In_Sensor.h"
#include "libperiluxprocam/ZelcamImpl.h"
#include "libperiluxprocam/Zelcam_Log.h"
#include "libperiluxprocam/Zelcam_Result.h"
#include "sdk/usb/Usb_Library.h"
#include "sim/Sim_Usb_Bus.h"
#include "sim/Sim_Zelcam_Camera.h"

// A simulated bus for the life of the fixture; at the end nothing may be left open.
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

// The camera object of sensor class NN for a model record of the test's own (other flags than
// the shipped rows), over the simulated camera `product` at bus 1, address 5.
template <int NN>
std::unique_ptr<zel::Camera_Object<zel::Stand_In_Sensor<NN>>> make_camera(
    const ModelInfo* model, uint16_t product, bool temp_tint = true, bool auto_exposure = false,
    uint8_t address = 5) {
  const zel::Transport_Shape shape = zel::transport_shape(NN);
  uint32_t count = 0;
  const zel::ResolutionSource* resolutions = zel::sensor_resolutions(NN, &count);
  const std::string id = camera_id(product, address);
  return std::make_unique<zel::Camera_Object<zel::Stand_In_Sensor<NN>>>(
      id.c_str(), temp_tint, auto_exposure, model, shape.transfer_size, shape.bulk_endpoint,
      resolutions);
}

// The model record of the first shipped row of a product id, with flags set and cleared.
ModelInfo model_with(uint16_t product, uint64_t set, uint64_t clear = 0);
