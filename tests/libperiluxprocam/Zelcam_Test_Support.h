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
  void ModelHook218() override {}
  zel::Grab_Result* ModelHook219(zel::Grab_Result* r, void*, void*, uint8_t, uint8_t*, unsigned,
                                 unsigned, unsigned, unsigned, unsigned) override {
    return r;
  }
};
