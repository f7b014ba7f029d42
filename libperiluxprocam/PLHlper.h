#pragma once
// The bridge from the control layer to a sensor class T: the 50 sensor operations of
// PLHlperBase, implemented over T's transport. T derives from its transport family (CCmos or
// CSonyCmos) and from PLHlper<T>, and supplies the steps that differ between sensors:
//   static constexpr int kClass;         its sensor class number
//   static constexpr bool kCmos;         CCmos family (else CSonyCmos)
//   CUsb& transport();
//   HRESULT open_transport();            the open of its family, with its start-up requests
//   HRESULT write_exposure(uint32_t us);
//   HRESULT write_speed(uint16_t level, bool changed);
//   HRESULT write_register(uint16_t reg, uint16_t value);
//   void reset_sensor();
// Every operation that touches the device does nothing and reports success while the device
// is not open.

#include <algorithm>
#include <atomic>
#include <cstring>

#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Frame_Helpers.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {

// The register map the sensor operations program until the per-model sensor classes exist
// (FPGA registers, written with CUsb::bWriteFPGAV2):
//   0x1100, 0x1102: exposure in microseconds, high and low word; 0x1104: gain in percent;
//   0x1106: black level in sensor units; 0x1108: speed; 0x110A, 0x110C, 0x110E: mode,
//   conversion gain, low noise; 0x1110 to 0x1116: fan, cooler on, cooler target, heater;
//   0x1118: sample width (1 wide); 0x111A: bandwidth; 0x111C, 0x111E: precise frame rate;
//   0x1120: denoise; 0x1122 to 0x1126: unsharp mask; 0x1128: pixel-format hook; 0x112A,
//   0x112C: the two image-processor switches; 0x112E: level-range mode; 0x1130: resolution;
//   0x1132: sensor reset.
namespace stand_in_reg {
inline constexpr uint16_t kExposureHigh = 0x1100, kExposureLow = 0x1102, kGain = 0x1104,
                          kBlackLevel = 0x1106, kSpeed = 0x1108, kMode = 0x110A, kCg = 0x110C,
                          kLowNoise = 0x110E, kFan = 0x1110, kTecEnable = 0x1112,
                          kTecTarget = 0x1114, kHeat = 0x1116, kBitDepth = 0x1118,
                          kBandwidth = 0x111A, kPreciseHigh = 0x111C, kPreciseLow = 0x111E,
                          kDenoise = 0x1120, kUsmAmount = 0x1122, kUsmRadius = 0x1124,
                          kUsmThreshold = 0x1126, kFormat = 0x1128, kIspA = 0x112A, kIspB = 0x112C,
                          kLevelRange = 0x112E, kResolution = 0x1130, kReset = 0x1132;
}  // namespace stand_in_reg

template <typename T>
class PLHlper : public PLHlperBase {
 public:
  using PLHlperBase::PLHlperBase;
  ~PLHlper() override = default;

  T& sensor() { return static_cast<T&>(*this); }
  CUsb& usb() { return sensor().transport(); }
  bool device_open() { return usb().opened(); }
  HRESULT write(uint16_t reg, uint16_t value) {
    if (!device_open()) return S_OK;
    const HRESULT hr = sensor().write_register(reg, value);
    return hr < 0 ? hr : S_OK;
  }

  HRESULT OpenDevice(bool /*start_mode*/) override {
    if (device_open()) return S_FALSE;
    const HRESULT hr = sensor().open_transport();
    if (hr < 0) return hr;
    usb().set_opened(true);
    ReapplyHardwareSettings();
    return S_OK;
  }

  int GrabFrame(Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
                const std::atomic<uint8_t>* running) override {
    ZEL_LOG_TRACE("%s: <--", "PLHlperGrabFrame");
    if (!frame.receive) return 0;  // nowhere to put a frame: none arrives
    uint32_t fw = w, fh = h;
    if (roi && !roi->whole()) {
      fw = roi->x1 - roi->x0;
      fh = roi->y1 - roi->y0;
    }
    const bool wide = IsWidePixelFormat(frame.pixel_format);
    uint32_t length = fw * fh * (wide ? 2 : 1);
    if (!T::kCmos) length += 4;
    // A block is never larger than one transfer of the transport.
    const uint32_t block = std::min<uint32_t>(T::kCmos ? 64 * fw : 262144, usb().transfer_size());
    const int32_t timeout = GetFrameTimeout();
    const int r = usb().ReadFrame(frame.receive, running, block, length,
                                  timeout < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(timeout));
    if (r == 1 && wide && T::kCmos)
      RotateSamples16By4(reinterpret_cast<uint16_t*>(frame.receive), fw, fh);
    ZEL_LOG_TRACE("%s: -->, %d", "PLHlperGrabFrame", r);
    return r;
  }

  bool IsUsb3() override { return usb().IsUsb3Model(); }
  bool HasNoDataBlock() override { return false; }

  HRESULT ApplyRoi(Roi* taken) override {
    if (!device_open()) return S_OK;
    const HRESULT hr = usb().ApplyRoi();
    if (taken) *taken = usb().current_roi();
    return hr;
  }

  HRESULT SetSensorBitDepth(bool wide) override {
    return write(stand_in_reg::kBitDepth, wide ? 1 : 0);
  }
  bool IsTriggerMode() override { return usb().trigger_mode() != 0; }
  Roi GetRoi() override { return usb().current_roi(); }
  Roi GetRequestedRoi() override { return usb().GetRequestedRoi(); }
  HRESULT SetHZ(int frequency) override {
    return PL_SetLightFrquency(static_cast<uint32_t>(frequency));
  }

  HRESULT SetSpeed(uint16_t level, bool force) override {
    const bool changed = force || level != speed;
    speed = level;
    HRESULT hr = S_OK;
    if (device_open()) hr = sensor().write_speed(level, changed);
    ForceExpoProcTime();
    return hr < 0 ? hr : S_OK;
  }

  HRESULT SetMode(uint32_t value) override {
    if (!(model_flags & 0x20)) return S_OK;  // the mode does not exist on this model
    if (value == mode) return S_OK;
    mode = value;
    const HRESULT hr = write(stand_in_reg::kMode, static_cast<uint16_t>(value));
    UpdateResolution();
    return hr;
  }

  HRESULT WriteBlackLevel(uint16_t value) override {
    // Stored at the format's depth; the 8-bit sensor register of class 01 counts sixteenths.
    if (!IsWideFormatActive() && T::kClass == 1) value = static_cast<uint16_t>(value * 16);
    return write(stand_in_reg::kBlackLevel, value);
  }

  HRESULT SetCG(uint8_t value) override {
    if (!(model_flags & 0x4000000)) return E_NOTIMPL;
    return write(stand_in_reg::kCg, value);
  }
  HRESULT SetLowNoise(bool on) override {
    if (!(model_flags & 0x10000000000)) return E_NOTIMPL;
    return write(stand_in_reg::kLowNoise, on ? 1 : 0);
  }

  HRESULT SetExpoTime(uint32_t us) override {
    ZEL_LOG_TRACE("%s: %u", "PLHlperSetExpoTime", us);
    if (!device_open()) return S_OK;
    const HRESULT hr = sensor().write_exposure(us);
    return hr < 0 ? hr : S_OK;
  }
  HRESULT SetExpoAGain(uint16_t percent) override {
    ZEL_LOG_TRACE("%s: %hu", "PLHlperSetExpoAGain", percent);
    return write(stand_in_reg::kGain, percent);
  }

  HRESULT WriteFanSpeed(uint16_t level) override { return write(stand_in_reg::kFan, level); }
  HRESULT WriteTecEnable(bool on) override { return write(stand_in_reg::kTecEnable, on ? 1 : 0); }
  HRESULT WriteTecTarget(int32_t tenths) override {
    return write(stand_in_reg::kTecTarget, static_cast<uint16_t>(static_cast<int16_t>(tenths)));
  }
  HRESULT WriteColorMatrix(const double m[9]) override {
    if (!device_open()) return S_OK;
    return usb().IspSetMatrix(m);
  }
  HRESULT WriteWbGain(const int g[3]) override {
    if (!device_open()) return S_OK;
    return usb().IspSetWB(g[0], g[1], g[2]);
  }
  HRESULT WriteWbOnce(const double* /*sums*/) override { return S_OK; }
  HRESULT WriteToneCurve(const uint16_t* table, unsigned entries) override {
    if (!device_open() || !table) return S_OK;
    unsigned bits = 0;
    while ((1u << bits) < entries && bits < 16) ++bits;
    return usb().IspSetGamma(table, bits);
  }
  HRESULT WriteAwbRect(uint16_t x, uint16_t w, uint16_t y, uint16_t h) override {
    if (!device_open()) return S_OK;
    return usb().IspSetAWBRect(x, w, y, h);
  }
  HRESULT WriteAeRect(uint16_t x, uint16_t w, uint16_t y, uint16_t h) override {
    if (!device_open()) return S_OK;
    return usb().IspSetAERect(x, w, y, h);
  }
  HRESULT WriteAbbRect(uint16_t x, uint16_t w, uint16_t y, uint16_t h) override {
    if (!device_open()) return S_OK;
    usb().IspSetABBRect(x, w, y, h);
    return S_OK;
  }
  bool HasHardwareStats() override { return false; }
  int GetIspMode() override { return 0; }
  bool HasHardwareUsm() override { return false; }
  bool HasHardwareDenoise() override { return false; }
  HRESULT SetPixelFormatHook(uint8_t code) override { return write(stand_in_reg::kFormat, code); }

  void GetFinalSize(uint32_t* w, uint32_t* h) override {
    const Roi roi = usb().GetRequestedRoi();
    uint32_t fw = width, fh = height;
    if (!roi.whole()) {
      fw = roi.x1 - roi.x0;
      fh = roi.y1 - roi.y0;
    }
    const uint32_t n = usb().binning() & 0x7F;
    if (n >= 2) {
      fw = (fw / n) & ~1u;
      fh = (fh / n) & ~1u;
    }
    if (w) *w = fw;
    if (h) *h = fh;
  }

  HRESULT SetIspSwitchA(int on) override { return write(stand_in_reg::kIspA, on ? 1 : 0); }
  HRESULT SetIspSwitchB(int on) override { return write(stand_in_reg::kIspB, on ? 1 : 0); }
  uint32_t ReadDataBlock(uint8_t* buffer) override { return ReadEepromBlock(usb(), buffer); }

  void FillDefaultPreset(PresetRecord& r) override {
    r.speed = static_cast<uint8_t>(speed_at_open);
    r.fan_speed = 0;
    r.cooler_target = 0;
    r.trigger_exposure = 5000000;
    r.video_exposure = expo_default;
    if (model_flags & 0x400000) r.black_level = 3;
    r.settings.optionFlags &= ~(0xFu << kOptionFormatShift);
  }

  uint8_t GetBinning() override { return usb().binning(); }
  HRESULT SetBinning(uint8_t value) override {
    usb().set_binning(value);
    return S_OK;
  }
  int QueryOptionValue() override { return 0; }
  void GetSpecConstants(int* a, int* b, int* c) override {
    if (a) *a = 0;
    if (b) *b = 0;
    if (c) *c = 0;
  }
  HRESULT GetAfParam(ZelcamAfParam* /*param*/) override { return E_NOTIMPL; }

  HRESULT SetBandwidth(uint32_t value, bool is_precise) override {
    if (is_precise) {
      const HRESULT hr = write(stand_in_reg::kPreciseHigh, static_cast<uint16_t>(value >> 16));
      if (hr < 0) return hr;
      return write(stand_in_reg::kPreciseLow, static_cast<uint16_t>(value & 0xFFFF));
    }
    if (value == 0) value = 1;
    if (value > 100) value = 100;
    bandwidth = static_cast<uint8_t>(value);
    return write(stand_in_reg::kBandwidth, static_cast<uint16_t>(value));
  }
  uint32_t GetPreciseMax() override { return (model_flags & 0x4000000000) ? 1000 : 0; }
  uint32_t GetPreciseMin() override { return (model_flags & 0x4000000000) ? 10 : 0; }
  HRESULT WriteDenoise(uint8_t level) override { return write(stand_in_reg::kDenoise, level); }
  HRESULT WriteUsm(uint16_t amount, uint8_t radius, uint8_t threshold) override {
    HRESULT hr = write(stand_in_reg::kUsmAmount, amount);
    if (hr >= 0) hr = write(stand_in_reg::kUsmRadius, radius);
    if (hr >= 0) hr = write(stand_in_reg::kUsmThreshold, threshold);
    return hr;
  }
  HRESULT WriteHeat(int16_t level) override {
    return write(stand_in_reg::kHeat, static_cast<uint16_t>(level));
  }
  int16_t GetHeatMax() override { return (model_flags & 0x8000000000) ? 10 : 0; }
  HRESULT WriteLevelRange(int level_mode, const RECT* /*rect*/, const uint16_t* /*low*/,
                          const uint16_t* /*high*/) override {
    if (!(model_flags & 0x20000000000)) return E_NOTIMPL;
    return write(stand_in_reg::kLevelRange, static_cast<uint16_t>(level_mode));
  }

  // The speed a new camera object starts with (FillDefaultPreset's speed).
  uint16_t speed_at_open = 0;
};

}  // namespace zel
