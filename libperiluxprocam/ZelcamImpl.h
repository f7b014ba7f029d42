#pragma once
// The camera object of a model: one allocation holding the handle (BaseImpl, through
// ZelcamImpl, which adds the per-model operations), the transport and the control layer
// (both in the sensor class). Parts are built in that order and destroyed the other way
// round: control layer, transport, handle.
//
// A sensor class S for these templates derives from its transport family and PLHlper<S>
// (PLHlper.h) and provides:
//   static constexpr int kClass;
//   static const Model_Values& values();      ranges, defaults, buffer size, colour code
//   void reset_sensor();                       the stop's reset, ending in CUsb::bFiniUSB
//   HRESULT setup_resolution(unsigned index);  the sensor's set-up for a resolution, after
//                                              the index is stored and the pipeline built
// ZelcamImpl reaches S only through the handle's control-layer pointer.

#include <cstring>

#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/Frame_Helpers.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Zelcam_Result.h"

namespace zel {

template <typename Sensor>
class ZelcamImpl : public BaseImpl {
 public:
  using BaseImpl::BaseImpl;

  Sensor& sensor() const { return static_cast<Sensor&>(*control()); }

  // 57
  HRESULT get_ExpTimeRange(unsigned* min, unsigned* max, unsigned* def) override {
    const auto& v = Sensor::values();
    if (min) *min = v.expo_min;
    if (max) *max = v.expo_max;
    if (def) *def = v.expo_default;
    return S_OK;
  }
  // 58
  HRESULT get_ExpoAGainRange(unsigned short* min, unsigned short* max,
                             unsigned short* def) override {
    const auto& v = Sensor::values();
    if (min) *min = v.gain_min;
    if (max) *max = v.gain_max;
    if (def) *def = v.gain_default;
    return S_OK;
  }
  // 90
  HRESULT get_PixelSize(unsigned index, float* x, float* y) override {
    const ModelInfo* m = model_record();
    if (!m || index >= m->preview || !resolution_table()) return E_INVALIDARG;
    if (!x && !y) return E_POINTER;
    const ResolutionSource& r = resolution_table()[index];
    const float ratio = static_cast<float>(r.ratio) / static_cast<float>(r.one ? r.one : 1);
    if (x) *x = m->xpixsz * ratio;
    if (y) *y = m->ypixsz * ratio;
    return S_OK;
  }
  // 150
  HRESULT get_InfoEx(void* record) override {
    if (record) std::memset(record, 0, 72);
    return S_OK;
  }
  // 151
  void get_StateEx(void* record) override {
    if (record) std::memset(record, 0, 12);
  }

  // 214
  HRESULT ModelHook214(uint16_t* data, unsigned w, unsigned h, uint8_t code) override {
    control()->BayerPrepass16(data, w, h, code);
    return S_OK;
  }
  // 215
  void ProcessFrame(void* raw, uint8_t code, void* output, void* second, const Pixel_Rect* rect,
                    int binning, bool still) override {
    PLHlperBase* layer = control();
    if (IsWidePixelFormat(code))
      layer->ProcessFrame16(static_cast<uint16_t*>(raw), static_cast<uint8_t*>(output),
                            static_cast<uint16_t*>(second), rect, binning, still);
    else
      layer->ProcessFrame8(static_cast<uint8_t*>(raw), static_cast<uint8_t*>(output), rect, binning,
                           still);
  }
  // 216
  HRESULT SetResolution(unsigned index) override {
    const ModelInfo* m = model_record();
    if (!m || index >= m->preview || index >= 16) return E_INVALIDARG;
    Sensor& s = sensor();
    s.CUsb::set_resolution_index(static_cast<uint8_t>(index));
    control()->InitPipeLineStep1(static_cast<uint8_t>(index), m->res[index].width,
                                 m->res[index].height);
    return s.setup_resolution(index);
  }
  // 217
  void ResetSensor() override {
    if (transport()->opened()) sensor().reset_sensor();
  }
  // 218: no model needs a step of its own around a still.
  void ModelHook218(unsigned /*index*/, bool /*still*/) override {}
  // 219
  Grab_Result* ModelHook219(Grab_Result* result, void* output, void* second, uint8_t format,
                            const std::atomic<uint8_t>* grab_enable, unsigned width,
                            unsigned height, unsigned read_width, unsigned read_height,
                            unsigned still_index) override {
    return GrabAndProcess(result, control(), output, second, format, grab_enable, width, height,
                          read_width, read_height, still_index);
  }
};

template <typename Sensor>
class Camera_Object : public ZelcamImpl<Sensor>, public Sensor {
 public:
  Camera_Object(const char* id, bool temp_tint, bool auto_exposure, const ModelInfo* model,
                uint32_t transfer_size, uint8_t bulk_endpoint, const ResolutionSource* resolutions)
      : ZelcamImpl<Sensor>(Sensor::values().buffer_bytes, model, nullptr, temp_tint ? 1 : 0,
                           auto_exposure ? 1 : 0, model ? model->name : "", resolutions),
        Sensor(id, temp_tint, auto_exposure, model, transfer_size, bulk_endpoint) {
    this->attach(static_cast<CUsb*>(this), static_cast<PLHlperBase*>(this));
    PLHlperBase& layer = *this;
    const auto& v = Sensor::values();
    layer.gain_min = v.gain_min;
    layer.gain_max = v.gain_max;
    layer.gain_default = v.gain_default;
    layer.expo_min = v.expo_min;
    layer.expo_max = v.expo_max;
    layer.expo_default = v.expo_default;
    layer.ae_max_time = 350000;
    layer.ae_max_gain = 500;
    layer.ae_min_time = 10000;
    layer.ae_min_gain = 100;
    layer.speed = v.speed_at_open;
    // A camera with a fan starts with it running, so that its cooler may run.
    if (model && (model->flag & 0x10000))
      layer.fan_speed = static_cast<uint16_t>(model->maxfanspeed);
    // Black level 3 at 8 bits, held at the model's first wide raw depth.
    const uint64_t flags = model ? model->flag : 0;
    layer.black_level = (flags & 0x1000)   ? 12
                        : (flags & 0x2000) ? 48
                        : (flags & 0x4000) ? 192
                        : (flags & 0x8000) ? 768
                                           : 3;
    layer.trigger_exposure = 5000000;
    layer.video_exposure = v.expo_default;
    layer.PL_Init(nullptr, 0, 0);
  }
};

}  // namespace zel
