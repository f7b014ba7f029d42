#pragma once
// The RAD185 colour cameras, CCameraS185MC (uncooled) and CCameraS185MC_C (cooled), on the
// older FPGA interface of the ROZ226 (CCameraS226.h): FPGA register 0 takes whole values, the
// sensor's groups of writes are framed by its register hold 0x3001, and the sensor has its
// own 2 x 2 bin, which reads a window of twice the output and runs at its own clock.

#include <array>

#include "sdk/ktr/models/CCameraS226.h"

namespace Ktr {

// Where the cameras on the RAD185's sensor programming differ (the VID224, CCameraS224.h,
// runs on it too).
struct Rad185_Layout {
  uint8_t by3044Normal = 0, by3044HighSpeed = 0;  // the sensor's output depth register
  // FPGA horizontal and vertical start, normal and in the 2 x 2 bin.
  int iHStart = 0, iHStartBinned = 0, iVStart = 0, iVStartBinned = 0;
  int iFrameBlankLines = 0;     // rows the frame time adds to the window's; the frame length one more
  int iEstimateBlankLines = 0;  // rows the link's line-length estimate adds
  int64_t lMaxFPSExposureLimitUs = 0;
  bool bAutoBandwidthByLink = false;  // automatic bandwidth starts at 100 on USB 3 (else 80)
  int iMinShutter = 0;                // the smallest shutter value
  bool bLongModeReg25 = false;        // long-exposure mode also sets FPGA register 25 bit 0
  bool bExposureSensorHold = false;   // sensor 0x305C = 0x10 while the host times an exposure
  std::array<int8_t, 4> aiBin2Offsets{127, 127, 127, 127};  // hot pixels of the 2 x 2 bin
};

// The records of both classes: [0] CCameraS185MC, [1] CCameraS185MC_C.
extern const std::array<Model_Record, 2> kRad185Models;
extern const std::array<Register_Entry, 99> kRad185StartupList;
extern const Rad185_Layout kRad185Layout;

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
  virtual bool InitCMOSClk();
  virtual bool SetCMOSClk(int clock);

  const Ktr::Rad185_Layout& Layout;

 protected:
  CCameraS185(const Ktr::Model_Record& record, const Ktr::Rad185_Layout& layout);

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
  int EstimateBlankLines() const override { return Layout.iEstimateBlankLines; }
  int AutoBandwidthPercent() const override { return Layout.bAutoBandwidthByLink && this->bUSB3Host ? 100 : 80; }
  int64_t MaxFPSExposureLimitUs() const override { return Layout.lMaxFPSExposureLimitUs; }
  void HoldSensorForExposure(bool on) override;

  bool Binned2x2() const { return this->bHardwareBin && this->iBin == 2; }

 private:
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
