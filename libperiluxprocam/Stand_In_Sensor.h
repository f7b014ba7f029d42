#pragma once
// The sensor side of a camera object until the per-model sensor classes exist: one class per
// factory, Stand_In_Sensor<NN>, built on the model's transport family (CCmos for sensor
// classes 01 to 09, CSonyCmos for 10 to 25) and on PLHlper, the 50 sensor operations the
// control layer calls. It carries the model's values (ranges, defaults, buffer size, colour
// code) and programs the plain register map of PLHlper.h over the transport. The CCmos
// classes 01 to 07 switch to long-exposure timing above 89 s and write their window and
// timing through the CCmos timing helpers; 08 and 09 set the FPGA line time.

#include <type_traits>

#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/PLHlper.h"

namespace zel {

// Values of one sensor class.
struct Model_Values {
  int sensor_class;
  uint32_t mosaic;  // 0..3 Bayer pattern, 4 monochrome
  uint32_t buffer_bytes;
  uint32_t expo_min, expo_max, expo_default;
  uint16_t gain_min, gain_max, gain_default;
  uint16_t speed_at_open;
};
const Model_Values& model_values(int sensor_class);

template <int NN>
using Sensor_Family = std::conditional_t<(NN <= 9), CCmos, CSonyCmos>;

template <int NN>
class Stand_In_Sensor : public Sensor_Family<NN>, public PLHlper<Stand_In_Sensor<NN>> {
 public:
  static constexpr int kClass = NN;
  static constexpr bool kCmos = NN <= 9;
  using Family = Sensor_Family<NN>;

  Stand_In_Sensor(const char* id, bool temp_tint, bool auto_exposure, const ModelInfo* model,
                  uint32_t transfer_size, uint8_t bulk_endpoint);

  static const Model_Values& values() { return model_values(NN); }
  CUsb& transport() { return *this; }
  PLHlperBase& control() { return *this; }

  // Sensor-specific steps PLHlper calls.
  HRESULT open_transport();
  HRESULT write_exposure(uint32_t microseconds);
  HRESULT write_speed(uint16_t level, bool changed);
  HRESULT write_register(uint16_t reg, uint16_t value) { return this->bWriteFPGAV2(reg, value); }
  void reset_sensor();
  HRESULT setup_resolution(unsigned index) {
    return this->write(stand_in_reg::kResolution, static_cast<uint16_t>(index));
  }

  // The window write of the CCmos classes.
  void WriteSensorWindow(const Roi& roi) override;
};

}  // namespace zel
