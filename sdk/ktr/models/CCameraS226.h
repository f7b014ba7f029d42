#pragma once
// The ROZ226 colour camera CCameraS226MC and the older FPGA interface it drives: the FPGA's
// registers are written one by one, each group of window, size, white-balance, frame-length
// and line-length writes framed by the latch register 1, and register 0 is written whole from
// a copy the class keeps. The sensor reads its full frame of fixed length and the FPGA cuts
// the window out of it; there is no hardware bin and no DDR buffer.

#include <array>
#include <cstdint>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// Frames a group of FPGA register writes with the latch (1 before, 0 after), so that the FPGA
// takes the group at once.
class Fpga_Latch {
 public:
  explicit Fpga_Latch(CCameraFX3& camera) : camera_(camera) { camera_.WriteFPGAReg(1, 1); }
  ~Fpga_Latch() { camera_.WriteFPGAReg(1, 0); }
  Fpga_Latch(const Fpga_Latch&) = delete;
  Fpga_Latch& operator=(const Fpga_Latch&) = delete;

 private:
  CCameraFX3& camera_;
};

// A value of up to four bytes into consecutive FPGA registers from `first` on, least
// significant first; the result of the last write.
bool Write_FPGA_Bytes(CCameraFX3& camera, int first, uint32_t value, int bytes);

extern const Model_Record kRoz226Model;
extern const std::array<Register_Entry, 92> kRoz226StartupList;

// The sensor's gain setting: the 6 dB digital steps, the analogue value and the pair (d, e)
// of registers 0x356 and 0x352.
struct Roz226_Gain {
  int iSteps = 0;
  int iAnalog = 0;
  int iD = 59, iE = 60;
};
// For `gain` (0.1 dB, clamped to 0-450); `high_speed_8bit`: 8-bit output in high speed, where
// the pair follows the analogue value.
Roz226_Gain Roz226_Gain_Of(int gain, bool high_speed_8bit);

}  // namespace Ktr

class CCameraS226MC final : public CCameraModelFrame<CCameraBase> {
 public:
  CCameraS226MC();

  bool InitCamera() override;
  bool SetHighSpeedMode(bool on) override;
  // True, storing nothing: the camera has no hardware bin.
  bool SetHardwareBin(bool on) override;
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  bool SetWB(int red, int blue, bool auto_wb) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  // Stores the offset as given (the control has clamped it).
  bool SetOffset(int offset) override;
  // The bin, the sensor's readout mode and FPGA register 0 bits 1 and 2 cleared.
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;
  void CalcFrameTime() override {}  // SetExp sets the frame time
  void CalcMaxFPS() override;
  // The window registers from the start, size and bin.
  void CalcWindow();

  int iWinStartX = 0;  // FPGA horizontal start
  int iWinStartY = 0;  // FPGA vertical start
  int iWinWidth = 0;   // readout width
  int iWinHeight = 0;  // readout height
  int iFrameLines = 3083;
  uint8_t byFPGAReg0 = 0;  // FPGA register 0 as last written

 protected:
  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode /*mode*/, bool /*output_16bit*/) override {}
  void AlignStart(int& x, int& y) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override {}
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
  void LongExposure(Ktr::Long_Exposure_Pass& pass) override;

 private:
  // Register 0 from the copy with `bits` set or cleared.
  void WriteReg0Bits(uint8_t bits, bool on);
  bool HighSpeed8Bit() const { return bHighSpeed && !b16BitOutput; }
};
