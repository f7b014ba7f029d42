#pragma once
// The older FPGA interface, and the ROZ226 colour camera CCameraS226MC on it (the RAD185
// cameras, CCameraS185.h, drive it too): the FPGA's registers are written one by one, each
// group of window, size, white-balance, frame-length and line-length writes framed by the
// latch register 1, and register 0 is written with whole values. The line length follows the
// link alone (no DDR buffer, no sensor register), and a long exposure is timed by the host
// with the FPGA's trigger open. The ROZ226's sensor reads its full frame of fixed length and
// the FPGA cuts the window out of it; it has no hardware bin.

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

// What the cameras on the older FPGA interface do alike.
template <typename Base>
class CCameraLatchedFpga : public CCameraModelFrame<Base> {
 public:
  // The line length the link allows for the readout window, at the bandwidth.
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  // Clamps and stores the balance; the FPGA's red and blue gains under the latch.
  bool SetWB(int red, int blue, bool auto_wb) override;
  void CalcFrameTime() override {}  // SetExp sets the frame time
  // The frame rate of the frame time, while the exposure is short enough.
  void CalcMaxFPS() override;

 protected:
  explicit CCameraLatchedFpga(const Ktr::Model_Record& record) : CCameraModelFrame<Base>(record) {}

  void WriteLineLength() override {}
  // The host times the exposure with the trigger (register 11) open: one sleep up to
  // 1.001 s, else steps of 200 ms, ended early when the capture stops or the exposure changes.
  void LongExposure(Ktr::Long_Exposure_Pass& pass) override;

  // The window the FPGA passes.
  virtual int WindowRows() const = 0;
  virtual int WindowColumns() const = 0;
  // Lines the link's line-length estimate adds to the window rows.
  virtual int EstimateBlankLines() const = 0;
  // The bandwidth automatic mode starts from.
  virtual int AutoBandwidthPercent() const = 0;
  // CalcMaxFPS leaves the rate alone above this exposure.
  virtual int64_t MaxFPSExposureLimitUs() const = 0;
  // A stepped exposure ended early (under the camera lock).
  virtual void LongExposureCut() {}
  // Before the trigger opens (on) and before it closes (off), under the camera lock.
  virtual void HoldSensorForExposure(bool /*on*/) {}
};

class CCameraS226MC final : public CCameraLatchedFpga<CCameraBase> {
 public:
  CCameraS226MC();

  bool InitCamera() override;
  bool SetHighSpeedMode(bool on) override;
  // True, storing nothing: the camera has no hardware bin.
  bool SetHardwareBin(bool on) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  // Stores the offset as given (the control has clamped it).
  bool SetOffset(int offset) override;
  // The bin, the sensor's readout mode and FPGA register 0 bits 1 and 2 cleared.
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;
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
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
  int WindowRows() const override { return iRoiHeight * iBin; }
  int WindowColumns() const override { return iRoiWidth * iBin; }
  int EstimateBlankLines() const override { return 43; }
  int AutoBandwidthPercent() const override { return bUSB3Host ? 100 : 80; }
  int64_t MaxFPSExposureLimitUs() const override { return 99999; }
  // The sensor is told the exposure was cut short.
  void LongExposureCut() override { WriteSensorReg8(0x02, 1); }

 private:
  // Register 0 from the copy with `bits` set or cleared.
  void WriteReg0Bits(uint8_t bits, bool on);
  bool HighSpeed8Bit() const { return bHighSpeed && !b16BitOutput; }
};

extern template class CCameraLatchedFpga<CCameraBase>;
extern template class CCameraLatchedFpga<CCameraCool>;
