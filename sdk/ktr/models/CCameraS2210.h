#pragma once
// The DAD2210AD colour camera (CCameraS2210MC, uncooled). Its sensor has 8-bit registers at
// 16-bit addresses, written without the write wrapper: a stream register 0x0100, the output
// window and its start, a 16-bit frame length, a three-byte exposure field in sixteenths of a
// line, gain and black level. The FPGA mirrors the window and frame length (24 bits) and
// holds the line length. The sensor always reads the full r x c window; every bin is done
// in software. No hardware bin, no high-speed mode, no trigger modes and no DDR buffer.
//
// Long-exposure mode starts at half a second, or earlier where the frame would pass the
// sensor's 16-bit frame length, so that no exposure is cut short by a wrapped length.

#include <array>
#include <cstdint>

#include "sdk/ktr/models/CCameraGridWindow.h"

namespace Ktr {

extern const Model_Record kDad2210Model;
// The sensor's start-up list: 239 rows, no sleep. The maker's data gives its first two rows,
// the rows the class rewrites later (here in register order; their place in the list is not
// known) and its last six; the fixed analogue and timing rows between are not known, are
// marked so and never sent.
extern const std::array<Register_Entry, 239> kDad2210StartupList;
// The gains whose sensor codes are known: 0 to 79 (codes for higher gains are not known).
inline constexpr int kDad2210GainMax = 79;

}  // namespace Ktr

class CCameraS2210MC final : public CCameraGridWindow<CCameraBase> {
 public:
  CCameraS2210MC();

  // The start is aligned to the grid before it is clamped.
  bool SetStartPos(int start_x, int start_y) override;
  // Unclamped: the value's two bytes go to the black level; the last write's result.
  bool SetOffset(int offset) override;
  // Accepted, changing nothing: the camera has neither mode.
  bool SetHighSpeedMode(bool on) override;
  bool SetHardwareBin(bool on) override;
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  // Reads and logs the sensor's two temperature bytes; their scale is not known, so 0.
  float GetSensorTempInside() override;

  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;
  void CalcFrameTime() override;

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
  bool WriteSensor(uint16_t reg, uint32_t value) { return WriteSensorReg8Impl(reg, value & 0xFF); }
  float LineUs() const;
  void SwitchLongExposure(bool wanted);
};
