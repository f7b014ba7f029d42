#pragma once
// The bridge from the control layer to a sensor class T: the 50 sensor operations of
// PLHlperBase with the behaviour every model shares. T derives from its transport family
// (CCmos or CSonyCmos) and from PLHlper<T>, implements the operations that differ from model
// to model (GrabFrame where the common form is not enough, SetBitDepth, WriteBlackLevel,
// SetExpoTime, SetExpoAGain, and whatever else it has: conversion gain, cooling, its own speed
// rule) and supplies:
//   static constexpr int kClass;    its model number, 1 to 25
//   static constexpr bool kCmos;    CCmos family (else CSonyCmos)
//   CUsb& transport();
// "Not open" means the transport has no device handle: an operation that needs the device
// then does nothing and answers success (1 where it has a result of its own).

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Frame_Helpers.h"
#include "libperiluxprocam/Model_Values.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {

// How a sensor class reads its frames with the common GrabFrame.
struct Grab_Form {
  uint32_t block = 0;         // bytes per block; 0: 64 x the frame width
  uint32_t extra = 0;         // bytes the camera sends behind the samples
  bool wide_samples = true;   // wide pixel formats take two bytes per sample
  bool rotate = false;        // wide samples arrive rotated right by 4 bits
  bool trigger_hold = false;  // a complete frame in trigger mode holds the sensor
};

// The defect-pixel lists of a model: one per resolution, and one more for each binned
// resolution of the models with two binning variants (flag 0x20).
inline uint32_t defect_list_count_of(const ModelInfo* model) {
  if (!model) return 0;
  return (model->flag & 0x20) && model->preview > 0 ? 2 * model->preview - 1 : model->preview;
}

template <typename T>
class PLHlper : public PLHlperBase {
 public:
  using PLHlperBase::PLHlperBase;
  ~PLHlper() override = default;

  T& sensor() { return static_cast<T&>(*this); }
  CUsb& usb() { return sensor().transport(); }
  bool device_open() { return usb().device_handle() != nullptr; }

  // Opens the device on the first access that needs it; 1 when it already was.
  HRESULT CheckInitUSB() override {
    if (usb().opened()) return S_FALSE;
    // The CCmos cameras start their frame stream later, the others with their open.
    const HRESULT hr = usb().bOpenDevice(!T::kCmos);
    if (hr < 0) return hr;
    usb().set_opened(true);
    ReapplyHardwareSettings();
    return S_OK;
  }

  int GrabFrame(Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
                const std::atomic<uint8_t>* running) override {
    return GrabWith(Grab_Form{}, frame, w, h, roi, running);
  }

  bool IsUsb3() override { return usb().IsUsb3Model(); }
  bool IsDataSetSuppressed() override { return usb().ModelHook09() != 0; }

  // The only way a window, and a deferred speed or depth change, reaches the sensor: between
  // two frames on the grabber thread, and only when one is pending.
  HRESULT SetRoi(Frame_Record& frame) override {
    CUsb& t = usb();
    if (!device_open()) {
      frame.requested = t.current_roi();
      frame.applied = t.applied_roi();
      return S_OK;
    }
    const auto [taken, roi] = t.TakeRequestedRoi(false);
    frame.requested = roi;
    if (!taken) {
      frame.applied = t.applied_roi();
      return S_OK;
    }
    frame.applied = t.AlignRoi(roi);
    t.set_applied_roi(frame.applied);
    return t.bWriteRoi(frame.applied);
  }

  HRESULT SetBitDepth(bool /*wide*/) override { return S_OK; }
  bool IsTriggerMode() override { return usb().trigger_mode() != 0; }
  Roi GetRoi() override { return usb().AlignRoi(usb().GetRequestedRoi()); }
  Roi GetRequestedRoi() override { return usb().GetRequestedRoi(); }
  HRESULT SetHz(int frequency) override {
    return PL_SetLightFrquency(static_cast<uint32_t>(frequency));
  }

  // The speed rule of the models whose line timing follows the exposure write.
  HRESULT SetSpeed(uint16_t level, bool force) override {
    if (usb().DefersSpeedChange()) {
      if (!usb().opened()) speed = level;
      return S_OK;
    }
    if (!force && level == speed) return S_OK;
    speed = level;
    ForceExpoProcTime();
    return S_OK;
  }

  HRESULT SetMode(uint32_t /*mode*/) override { return S_OK; }
  HRESULT SetCG(uint8_t /*mode*/) override { return E_NOTIMPL; }
  HRESULT SetLowNoise(bool /*on*/) override { return E_NOTIMPL; }
  HRESULT WriteFanSpeed(uint16_t /*level*/) override { return E_NOTIMPL; }
  HRESULT WriteTecEnable(bool /*on*/) override { return E_NOTIMPL; }
  HRESULT WriteTecTarget(int32_t /*tenths*/) override { return E_NOTIMPL; }

  HRESULT SetIspMatrix(const double m[9]) override {
    if (!device_open()) return S_OK;
    return usb().IspSetMatrix(m);
  }
  HRESULT SetIspWB(const int g[3]) override {
    if (!device_open()) return S_OK;
    return usb().IspSetWB(g[0], g[1], g[2]);
  }
  HRESULT WriteWbOnce(const double* /*sums*/) override { return S_OK; }
  HRESULT SetIspGamma(const uint16_t* table, unsigned /*entries*/) override {
    if (!device_open() || !table) return S_OK;
    if (usb().IspGammaHook(table) != 0) return S_OK;
    return usb().IspSetGamma(table, GetMaxBitDepth());
  }
  HRESULT SetIspAWBRect(uint16_t x, uint16_t w, uint16_t y, uint16_t h) override {
    if (!device_open()) return S_OK;
    return usb().IspSetAWBRect(x, w, y, h);
  }
  HRESULT SetIspAERect(uint16_t x, uint16_t w, uint16_t y, uint16_t h) override {
    if (!device_open()) return S_OK;
    return usb().IspSetAERect(x, w, y, h);
  }
  HRESULT SetIspABBRect(uint16_t x, uint16_t w, uint16_t y, uint16_t h) override {
    if (!device_open()) return S_OK;
    usb().IspSetABBRect(x, w, y, h);
    return S_OK;
  }
  bool HasIspABBRect() override { return usb().IsFpgaLevelAbove55(); }
  int GetIspFlag() override { return usb().IspGammaHook(nullptr); }
  bool HasHwUsm() override { return false; }
  bool HasHwDenoise() override { return false; }
  HRESULT SetPixelFormatHook(uint8_t /*code*/) override { return S_OK; }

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

  HRESULT EnableIspWB(int on) override {
    if (!device_open()) return S_OK;
    return usb().IspEnWB(on != 0);
  }
  HRESULT EnableIspMatrix(int on) override {
    if (!device_open()) return S_OK;
    return usb().IspEnMatrix(on != 0);
  }
  uint32_t ReadDataSet(uint8_t* buffer) override { return ReadEepromBlock(usb(), buffer); }

  void GetPresetDefaults(PresetRecord& r) override {
    r.speed = static_cast<uint8_t>(T::kClass <= 7 ? 4 : T::kClass <= 21 ? 2 : 3);
    r.fan_speed = T::kClass >= 20 ? 1 : 0;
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
  int GetCoolerConstant() override { return 0; }
  void GetInternalLimits(int* a, int* b, int* c) override {
    const bool small_sensor = T::kClass <= 7;
    if (a) *a = 102;
    if (b) *b = small_sensor ? 12000 : 4000;
    if (c) *c = small_sensor ? 20000 : 8000;
  }
  HRESULT GetAfParam(ZelcamAfParam* param) override {
    if (!param) return E_POINTER;
    *param = ZelcamAfParam{850, 0, 0, 10600, -5400};
    return S_OK;
  }

  // The percentage is kept for the next start whatever the camera makes of it.
  HRESULT SetBandwidth(uint32_t value, bool is_precise) override {
    if (!is_precise) bandwidth = static_cast<uint8_t>(std::clamp<uint32_t>(value, 1, 100));
    return usb().ModelHook32(value, is_precise);
  }
  uint32_t GetPreciseMax() override {
    return static_cast<uint32_t>(std::max(usb().ModelHook30(), usb().ModelHook31() + 1));
  }
  uint32_t GetPreciseMin() override { return static_cast<uint32_t>(usb().ModelHook31()); }
  HRESULT SetHwDenoise(uint8_t /*level*/) override {
    if (!device_open()) return S_FALSE;
    return E_NOTIMPL;
  }
  HRESULT SetHwUsm(uint16_t /*amount*/, uint8_t /*radius*/, uint8_t /*threshold*/) override {
    if (!device_open()) return S_FALSE;
    return E_NOTIMPL;
  }
  HRESULT WriteHeat(int16_t /*level*/) override { return E_NOTIMPL; }
  int16_t GetHeatMax() override { return 0; }
  HRESULT SetLevelRangeHw(int /*mode*/, const RECT* /*rect*/, const uint16_t* /*low*/,
                          const uint16_t* /*high*/) override {
    return E_NOTIMPL;
  }

 protected:
  // The common frame read: one frame of the region (or the whole frame) into the record's
  // buffer, then the form's trigger hold and sample rotation.
  int GrabWith(const Grab_Form& form, Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
               const std::atomic<uint8_t>* running) {
    ZEL_LOG_TRACE("%s: <--", "PLHlperGrabFrame");
    if (!frame.receive) return 0;  // nowhere to put a frame: none arrives
    uint32_t fw = w, fh = h;
    if (roi && !roi->whole()) {
      fw = roi->x1 - roi->x0;
      fh = roi->y1 - roi->y0;
    }
    const bool wide = form.wide_samples && IsWidePixelFormat(frame.pixel_format);
    const uint32_t length = fw * fh * (wide ? 2 : 1) + form.extra;
    const int r = ReadRaw(frame.receive, running, form.block ? form.block : 64 * w, length);
    if (r == 1 && form.trigger_hold && IsTriggerMode()) usb().Trigger(0);
    if (r == 1 && wide && form.rotate)
      RotateSamples16By4(reinterpret_cast<uint16_t*>(frame.receive), fw, fh);
    ZEL_LOG_TRACE("%s: -->, %d", "PLHlperGrabFrame", r);
    return r;
  }

  // One frame of `length` bytes into `into` within the frame time-out, in blocks of `block`
  // bytes (never more than one transfer of the transport).
  int ReadRaw(uint8_t* into, const std::atomic<uint8_t>* running, uint32_t block,
              uint32_t length) {
    const int32_t timeout = GetFrameTimeout();
    return usb().ReadFrame(into, running, std::min<uint32_t>(block, usb().transfer_size()),
                           length, timeout < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(timeout));
  }
};

// What every sensor class of a model has: its transport family (CCmos or CSonyCmos) and the
// bridge, its model number and the model's values. `Self` is the sensor class.
template <int NN, typename Self, typename Family>
class Sensor_Class : public Family, public PLHlper<Self> {
 public:
  static constexpr int kClass = NN;
  static constexpr bool kCmos = std::is_base_of_v<CCmos, Family>;

  static const Model_Values& values() { return model_values(NN); }
  CUsb& transport() { return *this; }

 protected:
  // The sensor's largest frame and speed level as the model's factory gives them.
  Sensor_Class(const char* id, bool temp_tint, bool auto_exposure, const ModelInfo* model,
               uint32_t transfer_size, uint8_t bulk_endpoint, uint32_t max_width,
               uint32_t max_height, int16_t max_speed)
      : Family(transfer_size, bulk_endpoint, model, id),
        PLHlper<Self>(
            nullptr, values().mosaic, max_width, max_height, max_width, max_height, temp_tint,
            auto_exposure, model ? model->flag : 0, defect_list_count_of(model), max_speed,
            static_cast<uint16_t>(model ? model->maxfanspeed : 0), values().buffer_bytes) {}
};

}  // namespace zel
