#pragma once
// The DIZ252 colour camera CCameraS252MC on the older FPGA interface of the ROZ226
// (CCameraS226.h): the sensor takes the whole window, start and size on both axes, through
// its 8-bit registers framed by the hold 0x3008, and the FPGA only the output size. Its
// readout has a normal and a high-speed 8-bit table of the same registers, its exposure a
// 20-bit frame length with extra sensor settings for exposures well beyond one frame, and
// its sensor a temperature reading of its own. It has no hardware bin and no DDR buffer.

#include <array>
#include <cstdint>

#include "sdk/ktr/models/CCameraS226.h"

namespace Ktr {

// One register of the DIZ252's readout tables with its normal and high-speed values.
struct Diz252_Mode_Entry {
  uint16_t usRegister = 0;
  uint8_t byNormal = 0, byHighSpeed = 0;
};

extern const Model_Record kDiz252Model;
extern const std::array<Register_Entry, 85> kDiz252StartupList;
extern const std::array<Diz252_Mode_Entry, 117> kDiz252ReadoutTable;

// The sensor temperature (degrees Celsius) of its 10-bit raw reading; 0 reads as 0.
float Diz252_Temperature(int raw);

}  // namespace Ktr

class CCameraS252MC final : public CCameraLatchedFpga<CCameraBase> {
 public:
  CCameraS252MC();

  bool InitCamera() override;
  bool SetResolution(int width, int height, int bin, int image_type) override;
  // Stores the flag; with 8-bit output it reprograms the readout and restarts a running
  // capture.
  bool SetHighSpeedMode(bool on) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  float GetSensorTempInside() override;
  void SetOutput16Bits(bool on) override;
  void CalcMaxFPS() override;

  // The FPGA's run state in register 0 for the stream running or stopped, in or out of
  // long-exposure mode.
  uint8_t RunState(bool running) const;

 protected:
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
  int WindowRows() const override { return iRoiHeight * ReadoutFactor(); }
  int WindowColumns() const override { return iRoiWidth * ReadoutFactor(); }
  int EstimateBlankLines() const override { return 38; }
  int AutoBandwidthPercent() const override { return 80; }
  int64_t MaxFPSExposureLimitUs() const override { return INT64_MAX; }

 private:
  bool HighSpeed8Bit() const { return bHighSpeed && !b16BitOutput; }
};
