#pragma once
// The onsemi PYTHON1300 (1280 x 1024), sensor types 28 (colour) and 29 (monochrome), 8- or
// 12-bit output, on the boards 100, 201 and 203. Registers have 9-bit addresses and 16-bit
// values. The sensor's exposure and frame timers count in units of a programmable number of
// clocks; the driver sets that multiplier to the clock in MHz, so one exposure line is one
// microsecond. A longer exposure than the 16-bit exposure timer holds raises the multiplier.

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/OnsemiSensor.h"

namespace vnt {

class CPYTHON1300 : public COnsemiSensor {
 public:
  CPYTHON1300(SensorTypeE type, imginf* device);

  // Runs the chip probe on the device: 0 when registers 0 and 1 read the PYTHON1300's
  // identity, -56 for another one, the device's error when the probe cannot run.
  static int Probe(SensorTypeE type, imginf* device);

  int Init() override;
  int SetMode(CameraInitParam* param) override;
  // Whole microseconds, at least 1; -6 and nothing written before a mode has set the line
  // time.
  int SetExposure(double us) override;
  // Lines of one microsecond; beyond the 16-bit exposure timer it counts 60000 units of a
  // raised multiplier, which stays within its field. The exposure reported is the one
  // programmed.
  int SetExposureLines(unsigned lines) override;
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int gain) override;
  // Stores the low 8 bits; the sensor has no black-level register the driver writes.
  int SetBlackLevel(int level) override;
  int StartCapture() override;
  int StopCapture() override;
  int SetTriggerSource(int mode) override;
  int SoftTrigger() override;
  int GetCapability(SensorCapability& out) override;
  // The window in force, with its bin.
  int GetResolution(ResolutionDesc* out) override;

  static constexpr uint16_t kChipId = 0x50D0, kChipRevision = 1;
  // The exposure timer's count of a long exposure, and the multiplier's largest value.
  static constexpr uint32_t kLongExposureCount = 60000, kMaxMultiplier = 0xFFFF;

  // The configuration and sequencer program loaded at every mode, in the order it is sent.
  static std::span<const Reg_Row> SequencerUpload();

 protected:
  Window_Rule WindowRule() const override { return {0, 0, 0, 0}; }

 private:
  static bool Supported(int type);
  uint16_t ControlWord(uint16_t bits) const {
    return static_cast<uint16_t>(m_extraBit | m_dataWidth | bits | m_extraField);
  }

  uint16_t m_timerMultiplier = 1;
  uint16_t m_frameLength = 0;  // in timer units
  uint16_t m_extraBit = 0;
  uint16_t m_extraField = 0;
};

}  // namespace vnt
