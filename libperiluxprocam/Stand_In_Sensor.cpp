#include "libperiluxprocam/Stand_In_Sensor.h"

#include <algorithm>

namespace zel {
namespace {

// Ranges and defaults of the 25 sensor classes.
constexpr Model_Values kValues[25] = {
    {1, 4, 2461184, 180, 800000000, 85000, 100, 1000, 100, 4},
    {2, 4, 2461184, 180, 800000000, 85000, 100, 1000, 100, 4},
    {3, 0, 1230592, 180, 800000000, 85000, 100, 600, 100, 4},
    {4, 0, 2461184, 180, 800000000, 85000, 100, 1000, 100, 4},
    {5, 0, 2461184, 180, 800000000, 85000, 100, 1000, 100, 4},
    {6, 4, 2461184, 115, 800000000, 85000, 100, 1000, 100, 4},
    {7, 1, 2461184, 115, 800000000, 85000, 100, 1000, 100, 4},
    {8, 4, 4152064, 105, 1000000000, 10000, 100, 5000, 100, 2},
    {9, 1, 4152064, 105, 1000000000, 10000, 100, 5000, 100, 2},
    {10, 4, 12458944, 244, 1000000000, 10000, 100, 5000, 100, 2},
    {11, 4, 12458944, 244, 1000000000, 10000, 100, 5000, 100, 2},
    {12, 1, 12458944, 244, 1000000000, 10000, 100, 5000, 100, 2},
    {13, 1, 12458944, 244, 1000000000, 10000, 100, 5000, 100, 2},
    {14, 1, 2461184, 105, 1000000000, 10000, 100, 5000, 100, 2},
    {15, 4, 780064, 100, 1000000000, 1000, 100, 5000, 100, 2},
    {16, 1, 780064, 100, 1000000000, 1000, 100, 5000, 100, 2},
    {17, 4, 4152064, 244, 1000000000, 10000, 100, 5000, 100, 2},
    {18, 1, 4152064, 244, 1000000000, 10000, 100, 5000, 100, 2},
    {19, 1, 4152064, 244, 1000000000, 10000, 100, 5000, 100, 2},
    {20, 4, 3524224, 100, 3600000000u, 10000, 100, 25000, 100, 2},
    {21, 1, 3524224, 100, 3600000000u, 10000, 100, 25000, 100, 2},
    {22, 4, 32842432, 150, 3600000000u, 10000, 100, 2000, 100, 3},
    {23, 4, 32842432, 150, 3600000000u, 10000, 100, 2000, 100, 3},
    {24, 2, 32842432, 150, 3600000000u, 10000, 100, 2000, 100, 3},
    {25, 2, 32842432, 150, 3600000000u, 10000, 100, 2000, 100, 3},
};

constexpr Timing_Variant timing_of(int sensor_class) {
  return sensor_class == 3                        ? Timing_Variant::Model_03
         : sensor_class == 6 || sensor_class == 7 ? Timing_Variant::Models_06_07
                                                  : Timing_Variant::Models_01_02_04;
}

constexpr uint32_t kLongExposureUs = 89000000;

uint32_t defect_lists_of(const ModelInfo* model) {
  if (!model) return 0;
  return (model->flag & 0x20) && model->preview > 0 ? 2 * model->preview - 1 : model->preview;
}

}  // namespace

const Model_Values& model_values(int sensor_class) {
  return kValues[std::clamp(sensor_class, 1, 25) - 1];
}

template <int NN>
Stand_In_Sensor<NN>::Stand_In_Sensor(const char* id, bool temp_tint, bool auto_exposure,
                                     const ModelInfo* model, uint32_t transfer_size,
                                     uint8_t bulk_endpoint)
    : Family(transfer_size, bulk_endpoint, model, id),
      PLHlper<Stand_In_Sensor<NN>>(
          nullptr, model_values(NN).mosaic, model ? model->res[0].width : 0,
          model ? model->res[0].height : 0, model ? model->res[0].width : 0,
          model ? model->res[0].height : 0, temp_tint, auto_exposure, model ? model->flag : 0,
          defect_lists_of(model), static_cast<int16_t>(model ? model->maxspeed : 0),
          static_cast<uint16_t>(model ? model->maxfanspeed : 0), model_values(NN).buffer_bytes) {
  this->speed_at_open = model_values(NN).speed_at_open;
  if constexpr (kCmos) this->speed_level = this->speed_at_open;
}

template <int NN>
HRESULT Stand_In_Sensor<NN>::open_transport() {
  // The CCmos cameras start streaming later; the CSonyCmos ones start with their open.
  return this->bOpenDevice(!kCmos);
}

template <int NN>
HRESULT Stand_In_Sensor<NN>::write_exposure(uint32_t us) {
  if constexpr (kCmos && NN <= 7) {
    const uint32_t long_mode = us > kLongExposureUs ? 1 : 0;
    if (long_mode != this->long_exposure) {
      this->long_exposure = long_mode;
      this->bWriteSensor(0x301A, 0x10D8);
      SleepMs(15);
      this->ApplyTiming(timing_of(NN), this->speed_level, long_mode != 0, control());
      SleepMs(20);
      this->bWriteSensor(0x301A, 0x10DE);
    }
  }
  const HRESULT hr = write_register(stand_in_reg::kExposureHigh, static_cast<uint16_t>(us >> 16));
  if (hr < 0) return hr;
  return write_register(stand_in_reg::kExposureLow, static_cast<uint16_t>(us & 0xFFFF));
}

template <int NN>
HRESULT Stand_In_Sensor<NN>::write_speed(uint16_t level, bool changed) {
  if constexpr (kCmos && NN <= 7) {
    this->SetSpeedLevel(level, changed);
    if (changed) this->ApplyTiming(timing_of(NN), level, this->long_exposure != 0, control());
    return S_OK;
  } else if constexpr (kCmos) {
    if (changed) {
      this->speed_level = level;
      this->SetLineTime(level, control());
    }
    return S_OK;
  } else {
    return changed ? write_register(stand_in_reg::kSpeed, level) : S_OK;
  }
}

template <int NN>
void Stand_In_Sensor<NN>::reset_sensor() {
  write_register(stand_in_reg::kReset, 1);
  SleepMs(100);
  write_register(stand_in_reg::kReset, 0);
}

template <int NN>
void Stand_In_Sensor<NN>::WriteSensorWindow(const Roi& roi) {
  if constexpr (!kCmos) {
    Family::WriteSensorWindow(roi);
  } else {
    Roi window = roi;
    const ModelInfo* m = this->CUsb::model();
    const uint8_t index = this->CUsb::resolution_index();
    if (window.whole() && m) {
      const ZelcamResolution& r = m->res[index < 16 ? index : 0];
      window = Roi{0, 0, r.width, r.height};
    }
    const uint32_t w = window.x1 > window.x0 ? window.x1 - window.x0 : 0;
    const uint32_t h = window.y1 > window.y0 ? window.y1 - window.y0 : 0;
    if constexpr (NN <= 7) {
      this->window_width = w;
      this->bWriteSensor(0x301A, 0x10D8);
      this->ApplyTiming(timing_of(NN), this->speed_level, this->long_exposure != 0, control());
      // Binned resolutions address the sensor in full-resolution pixels.
      const uint32_t k = index != 0 ? 2 : 1;
      this->bWriteSensor(0x3002, static_cast<uint16_t>(window.y0 * k));
      this->bWriteSensor(0x3004, static_cast<uint16_t>(window.x0 * k));
      this->bWriteSensor(0x3006, static_cast<uint16_t>((window.y1 ? window.y1 * k : 1) - 1));
      this->bWriteSensor(0x3008, static_cast<uint16_t>((window.x1 ? window.x1 * k : 1) - 1));
    } else {
      this->SetRoiRegisters(w, h, window.x0, window.y0, control(), false);
    }
  }
}

template class Stand_In_Sensor<1>;
template class Stand_In_Sensor<2>;
template class Stand_In_Sensor<3>;
template class Stand_In_Sensor<4>;
template class Stand_In_Sensor<5>;
template class Stand_In_Sensor<6>;
template class Stand_In_Sensor<7>;
template class Stand_In_Sensor<8>;
template class Stand_In_Sensor<9>;
template class Stand_In_Sensor<10>;
template class Stand_In_Sensor<11>;
template class Stand_In_Sensor<12>;
template class Stand_In_Sensor<13>;
template class Stand_In_Sensor<14>;
template class Stand_In_Sensor<15>;
template class Stand_In_Sensor<16>;
template class Stand_In_Sensor<17>;
template class Stand_In_Sensor<18>;
template class Stand_In_Sensor<19>;
template class Stand_In_Sensor<20>;
template class Stand_In_Sensor<21>;
template class Stand_In_Sensor<22>;
template class Stand_In_Sensor<23>;
template class Stand_In_Sensor<24>;
template class Stand_In_Sensor<25>;

}  // namespace zel
