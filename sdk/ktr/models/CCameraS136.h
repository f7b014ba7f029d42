#pragma once
// The ZUD136OR colour camera (CCameraS136MC, uncooled), of an older generation: its FPGA is
// written register by register and only holds the window, readout mode and white balance (no
// frame length, line length, bandwidth or exposure; never reset, run or stopped here). The
// sensor's clock is switched among four values through a divider register, the line length
// counted at 148.5 MHz and divided by the clock ratio; exposures from half a second on run at
// the slowest normal clock. No long-exposure mode: exposures stop at 4 s. The sensor's 8-bit
// registers, under the hold 0x3001, carry window, frame length, line length and shutter; it
// bins 2 x 2 itself with a loaded hardware bin at bin 2.

#include <algorithm>
#include <cstdint>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

extern const Model_Record kZud136Model;

}  // namespace Ktr

class CCameraS136MC final : public CCameraModelFrame<CCameraBase> {
 public:
  CCameraS136MC();

  bool InitCamera() override;
  bool SetResolution(int width, int height, int bin, int image_type) override;
  bool SetStartPos(int start_x, int start_y) override;
  // Unclamped: the value's two bytes go to the black level, high byte first.
  bool SetOffset(int offset) override;
  bool SetHighSpeedMode(bool on) override;
  // The setter is not offered: refused (a loaded flag stays).
  bool SetHardwareBin(bool /*on*/) override { return false; }
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  bool SetWB(int red, int blue, bool auto_wb) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;

  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;
  void CalcFrameTime() override {}  // the worker works out its own frame time
  void CalcMaxFPS() override;
  // The divider for the clock and the shortest line that goes with it.
  bool SetCMOSClk(int clock) override;
  bool InitCMOSClk() override;

 protected:
  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode, bool) override {}
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
  // The frame time of the line length at the current clock.
  int64_t WorkerFrameTimeUs() const override;

 private:
  // The sensor's own 2 x 2 bin.
  bool Binned() const { return bHardwareBin && iBin == 2; }
  int Rows() const { return ReadoutFactor() * iRoiHeight; }
  int Columns() const { return ReadoutFactor() * iRoiWidth; }
  // The clock's ratio to 148.5 MHz.
  int Divider() const { return iFclk > 0 ? std::max(148500 / iFclk, 1) : 1; }
};
