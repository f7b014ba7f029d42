#pragma once
// The e2v EV76C560 (1280 x 1024, types 24 colour and 25 mono) and EV76C570 (1600 x 1200,
// types 26 and 27), 8- or 12-bit output, on the boards 100, 201, 203 and 305. Registers have
// 8-bit addresses (0x80 and above for writes) and 16-bit values. The two sensors share their
// behaviour and differ in the constants of their `EV76C_Variant`. A long exposure slows the
// exposure clock instead of counting more lines than the 16-bit register holds.

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/OnsemiSensor.h"

namespace vnt {

struct EV76C_Variant {
  SensorTypeE colour_type;
  const char* name;
  const char* label;
  int sensor_number;
  uint16_t chip_id;
  uint32_t max_width, max_height;
  int32_t exposure_lines_max;
  uint32_t line_length, line_length_305;
  uint16_t divider, divider_305;  // exposure clock divider, low bits of register 0x84
  uint16_t flags;                 // high bits of register 0x84
  uint32_t frame_length;          // nominal, set by a mode
  uint64_t feature_mask;
  bool strict_steps;              // the analog steps start above their factor, not at it
  uint32_t rates[2][4];           // pixel rates by level (boards 100-203, board 305; the
                                  // last is level 2 of board 305 at 12 bits)
  bool limits_exposure_by_rate;   // the longest exposure follows each frame-speed setting
  std::span<const Reg_Row> mode_list, mode_list_after;
};

class CEV76C : public COnsemiSensor {
 public:
  CEV76C(SensorTypeE type, imginf* device, const EV76C_Variant& variant);

  int Init() override;
  int SetMode(CameraInitParam* param) override;
  int SetExposureLines(unsigned lines) override;
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int gain) override;
  int SetBlackLevel(int level) override;
  int StartCapture() override;
  int StopCapture() override;
  int SetTriggerSource(int mode) override;
  int SoftTrigger() override;
  int GetCapability(SensorCapability& out) override;
  int GetResolution(ResolutionDesc* out) override;
  int SetRoi(int, int) override { return 0; }

 protected:
  Window_Rule WindowRule() const override { return {6, 6, 0, 0}; }
  // A long exposure counts in a slower unit: the lines are not bounded by the register.
  uint32_t MaxExposureLines() const override { return 0xFFFFFFFF; }
  static bool Supported(int type);
  template <typename Driver>
  static int ProbeOf(SensorTypeE type, imginf* device, uint16_t id) {
    return ProbeChip<Driver>(type, device, 0x7F, id);
  }

 private:
  bool Mono() const { return m_sensorType != m_variant.colour_type; }
  // The divider bits of register 0x84, below its flags.
  uint16_t DividerField() const;

  const EV76C_Variant& m_variant;
  uint16_t m_baseDivider = 0;
  uint16_t m_extraBit = 0;
};

class CEV76C560 : public CEV76C {
 public:
  CEV76C560(SensorTypeE type, imginf* device);
  // 0 when register 0x7F reads 0x800, -56 for another value, the device's error.
  static int Probe(SensorTypeE type, imginf* device) { return ProbeOf<CEV76C560>(type, device, 0x800); }
  static const EV76C_Variant& Variant();
};

class CEV76C570 : public CEV76C {
 public:
  CEV76C570(SensorTypeE type, imginf* device);
  // 0 when register 0x7F reads 0x900, -56 for another value, the device's error.
  static int Probe(SensorTypeE type, imginf* device) { return ProbeOf<CEV76C570>(type, device, 0x900); }
  static const EV76C_Variant& Variant();
};

}  // namespace vnt
