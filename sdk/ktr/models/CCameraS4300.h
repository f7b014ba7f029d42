#pragma once
// The ZIR4300IV mono camera (CCameraS4300MM, uncooled, with the DDR frame buffer and trigger
// capture). Its sensor has a small map of 8-bit registers whose settings are bit fields that
// may run on into the next register; they are written read-modify-write. The sensor has no
// window, frame-length, line-length or shutter register: the FPGA makes all timing (a fixed
// 18 us line, 28 lines beyond the rows) and cuts the window. Two of the four positions of
// each 2 x 2 cell can be scaled against the other two (pattern adjustment). Every bin is
// software.

#include <array>
#include <cstdint>

#include "sdk/ktr/models/CCameraGridWindow.h"

namespace Ktr {

extern const Model_Record kZir4300Model;
// The sensor's start-up list: 31 writes, no sleep.
extern const std::array<Register_Entry, 31> kZir4300StartupList;

// A bit field of the sensor: its first register, first bit and width.
struct Zir4300_Field {
  uint16_t usKey;
  int iFirstBit;
  int iWidth;
};
inline constexpr std::array<Zir4300_Field, 4> kZir4300Fields = {{
    {0x2C, 5, 8},  // black level
    {0x3A, 7, 6},
    {0x3D, 2, 6},  // gain
    {0x3E, 0, 6},  // gain
}};

}  // namespace Ktr

class CCameraS4300MM final : public CCameraGridWindow<CCameraBase> {
 public:
  CCameraS4300MM();

  // The sensor start-up with up to five attempts at bringing its interface up.
  bool InitCamera() override;
  // The start on the grid; a running stream is paused while the FPGA window moves.
  bool SetStartPos(int start_x, int start_y) override;
  // Accepted, changing nothing: the camera has neither mode nor colour.
  bool SetHighSpeedMode(bool on) override;
  bool SetHardwareBin(bool on) override;
  bool SetWB(int red, int blue, bool auto_wb) override;
  void SetPatternAdjust(int value) override;
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  // False, changing nothing, while a capture runs in a trigger mode.
  bool SetExp(int64_t exposure_us, bool auto_exp) override;

  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;
  void CalcFrameTime() override;
  void CalcMaxFPS() override;

  // Writes one bit field (read-modify-write of each register it touches); 0 for a key that
  // is not a field, with nothing written; else the last write's result.
  bool Write4300Reg(uint16_t key, uint32_t value);
  // The FPGA's exposure length in lines (24 bits), latched by register 1.
  bool SetFPGASSH1(int64_t lines);

 protected:
  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode, bool) override {}
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override {}  // the line length is the FPGA's alone
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override { RunFPGA(); }
  void StopSensorStreaming() override { StopFPGA(); }

 private:
  // The link's rate in MB/s at the current bandwidth.
  float LinkMBps() const;
  // The start-up attempt: interface reset, the sensor's list, interface up; whether the
  // FPGA reports it ready.
  bool StartUpAttempt();
  // The start and geometry the dark and hot-pixel tables were last fitted to.
  struct Fitted {
    int x = -1, y = -1, width = 0, height = 0, bin = 0;
    bool hardware_bin = false;
    bool operator==(const Fitted&) const = default;
  } fitted_;
};
