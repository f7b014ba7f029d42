#pragma once
// The DIZ094EZ Aze colour camera (CCameraS094MC_Pro, cooled, with the DDR frame buffer and an
// anti-dew heater). Its sensor has 8-bit registers at 0x200-0x2F8 without a hold; 0x200 is
// its operating mode. White balance is in the sensor: the red and blue analogue gains carry
// the balance as dB offsets from the green one; analogue gain stops at 24 dB, the FPGA's
// first gain carries the digital gain beyond (4 is unity). The sensor bins 3 x 3 itself with
// the hardware bin at bin 3, which changes its readout table, mode, frame-line count and the
// FPGA window. Frame length is the FPGA's; the sensor takes the shutter line and the vertical
// window.

#include <array>
#include <cstdint>

#include "sdk/ktr/models/CCameraGridWindow.h"

namespace Ktr {

extern const Model_Record kDiz094Model;
// The sensor's start-up list: 19 writes, no sleep.
extern const std::array<Register_Entry, 19> kDiz094StartupList;
// One register of the readout table with its value in normal and 3 x 3 binned readout.
struct Diz094_Readout_Row {
  uint16_t usRegister;
  uint8_t byNormal, byBinned;
};
extern const std::array<Diz094_Readout_Row, 33> kDiz094ReadoutTable;
// The sensor's analogue gain code for `tenths_db` (0 for a negative code).
int Diz094_Gain_Code(float tenths_db);

}  // namespace Ktr

class CCameraS094MC_Pro final : public CCameraModelFrame<CCameraCool> {
 public:
  CCameraS094MC_Pro();

  // The frame's start-up, the sensor left in standby.
  bool InitCamera() override;
  bool SetResolution(int width, int height, int bin, int image_type) override;
  bool SetStartPos(int start_x, int start_y) override;
  // Unclamped: the value's two bytes go to the black level, high byte first.
  bool SetOffset(int offset) override;
  // Stores the flag only.
  bool SetHighSpeedMode(bool on) override;
  // At bin 3 the readout changes: a window the binned readout cannot take is refused and a
  // running capture restarts; at other bins only the flag.
  bool SetHardwareBin(bool on) override;
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  // Stores the balance and applies it through the gain.
  bool SetWB(int red, int blue, bool auto_wb) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  // The 3 x 3 binned readout: the hardware bin at bin 3.
  bool IsHardwareBinActive() override { return bHardwareBin && iBin == 3; }

  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;
  void CalcFrameTime() override;
  void CalcMaxFPS() override;

 protected:
  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode, bool) override {}
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override {}  // the line length is the FPGA's alone
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;

 private:
  bool Binned() { return IsHardwareBinActive(); }
  int Rows() { return ReadoutFactor() * iRoiHeight; }
  int Columns() { return ReadoutFactor() * iRoiWidth; }
  // The lines of a frame: twice the rows in the binned readout.
  int FrameLines() { return (Binned() ? 2 * Rows() : Rows()) + 14; }
  float LineUs() const;
  float LinkMBps() const;
  int64_t FrameBytes() { return int64_t{Columns()} * Rows() * (b16BitOutput ? 2 : 1); }
};
