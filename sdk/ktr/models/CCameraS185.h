#pragma once
// The RAD185 colour cameras, CCameraS185MC (uncooled) and CCameraS185MC_C (cooled), on the
// older FPGA interface of the ROZ226 (CCameraS226.h): FPGA register 0 takes whole values, the
// sensor's groups of writes are framed by its register hold 0x3001, and the sensor has its
// own 2 x 2 bin, which reads a window of twice the output and runs at its own clock.

#include <array>

#include "sdk/ktr/models/CCameraS226.h"

namespace Ktr {

// The records of both classes: [0] CCameraS185MC, [1] CCameraS185MC_C.
extern const std::array<Model_Record, 2> kRad185Models;
extern const std::array<Register_Entry, 99> kRad185StartupList;

}  // namespace Ktr

template <typename Base>
class CCameraS185 : public CCameraLatchedFpga<Base> {
 public:
  bool InitCamera() override;
  bool SetResolution(int width, int height, int bin, int image_type) override;
  // Stores the flag; at bin 2 it switches the sensor's 2 x 2 bin and restarts a running
  // capture (a window it cannot take refused, nothing stored).
  bool SetHardwareBin(bool on) override;
  bool SetHighSpeedMode(bool on) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  // Stores the offset as given (the control has clamped it).
  bool SetOffset(int offset) override;
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;
  // The clock of the readout mode: 4,640 kHz for the 2 x 2 bin, 18,560 for high-speed 8-bit
  // output, else 9,280. (The frame's own pair sets one clock for every mode.)
  bool InitCMOSClk();
  bool SetCMOSClk(int clock);

 protected:
  explicit CCameraS185(const Ktr::Model_Record& record);

  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode /*mode*/, bool /*output_16bit*/) override {}
  void AlignStart(int& x, int& y) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
  int WindowRows() const override { return Binned2x2() ? this->iRoiHeight : this->iRoiHeight * this->iBin; }
  int WindowColumns() const override { return Binned2x2() ? this->iRoiWidth : this->iRoiWidth * this->iBin; }
  int EstimateBlankLines() const override { return 21; }
  int AutoBandwidthPercent() const override { return 80; }
  int64_t MaxFPSExposureLimitUs() const override { return 499999; }

 private:
  bool Binned2x2() const { return this->bHardwareBin && this->iBin == 2; }
  // Register 0: running or stopped (the output stays stopped while no capture thread takes
  // it), normal or in long-exposure mode.
  void WriteReg0(bool running);
};

class CCameraS185MC final : public CCameraS185<CCameraBase> {
 public:
  CCameraS185MC();
};

class CCameraS185MC_C final : public CCameraS185<CCameraCool> {
 public:
  CCameraS185MC_C();
};

extern template class CCameraS185<CCameraBase>;
extern template class CCameraS185<CCameraCool>;
