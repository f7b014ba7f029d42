#pragma once
// The ZUZ269 colour cameras: CCameraS269MC (uncooled) and CCameraS269MC_Pro (cooled, with the
// FPGA's DDR frame buffer and bandwidth limiter), over one sensor with 8-bit registers at
// 16-bit addresses and no register hold. One readout mode; every bin is software. The sensor
// cuts the rows of the window, the FPGA its columns; the line length is the FPGA's alone.
// Sensor register 0x200 holds the operating state: 0x04 streaming, 0x03 stopped, 0x06 through
// the middle of a long exposure.

#include <array>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// The records of both classes: [0] CCameraS269MC, [1] CCameraS269MC_Pro.
extern const std::array<Model_Record, 2> kZuz269Models;
// The sensor's start-up list, the same for both classes: 74 entries, the first a sleep.
extern const std::array<Register_Entry, 74> kZuz269StartupList;

}  // namespace Ktr

template <typename Base>
class CCameraS269 : public CCameraModelFrame<Base> {
 public:
  // Ends with the sensor stopped (0x200 = 0x03); the FPGA was stopped among its steps.
  bool InitCamera() override;
  // Neither changes the readout: true, the high-speed flag stored.
  bool SetHardwareBin(bool /*on*/) override { return true; }
  bool SetHighSpeedMode(bool on) override {
    this->bHighSpeed = on;
    return true;
  }
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;

 protected:
  explicit CCameraS269(const Ktr::Model_Record& record) : CCameraModelFrame<Base>(record) {}

  void StartSensor() override;
  bool AfterFPGAStart() override;
  void ProgramReadoutMode(Ktr::Readout_Mode /*mode*/, bool /*output_16bit*/) override {}  // one mode
  void AlignStart(int& x, int& y) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override {}  // the line length is the FPGA's alone
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
  void LongExposure(Ktr::Long_Exposure_Pass& pass) override;
  // Leaves long-exposure mode once the exposure has been set below it.
  void AfterLongExposureTransfer(const std::atomic<bool>& running) override;
};

class CCameraS269MC final : public CCameraS269<CCameraBase> {
 public:
  CCameraS269MC();
};

class CCameraS269MC_Pro final : public CCameraS269<CCameraCool> {
 public:
  CCameraS269MC_Pro();
};

extern template class CCameraS269<CCameraBase>;
extern template class CCameraS269<CCameraCool>;
