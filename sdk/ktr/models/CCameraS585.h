#pragma once
// The VID585OV colour cameras (CCameraS585MC and CCameraS585MC_Pro, both on the cooled base)
// and the programming the DEV482AZ classes (CCameraS482.h) share with them: their sensors
// keep standby, hold, window start and size, shutter and black level at the same addresses.
// Every group of sensor writes is framed by the register hold 0x3001.
//
// The VID585OV sensor bins 2 x 2 itself with a hardware bin at bin 2 or 4 (bin 4 binned by 2
// once more in software); its line length goes to the sensor as well as the FPGA. The
// CCameraS585MC runs no cooler regulation: it offers no cooler controls and reports itself
// uncooled, reading the temperature through the cooled base. The Pro starts its cooler, uses
// the DDR buffer and the FPGA's output throttle, and in long-exposure mode programs its sensor
// frame 10 ms longer than the normal frame while the worker times the exposure.

#include <array>
#include <cstdint>
#include <utility>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// What differs between the models on this programming.
struct Vid585_Rules {
  // 1, or 2 where window coordinates, frame length and shutter count half pixels and half
  // lines and a line lasts twice the line length.
  int iUnit = 1;
  const char* pszEnterLongLog = "-----Enter long exp mode\n";
  const char* pszExitLongLog = "-----Exit long exp mode\n";
  int iStartAlignX = 4;      // the window's start column on multiples of it
  bool bKeepsStart = false;  // a new window keeps its start where it fits
  uint16_t usHMAXRegister = 0x302C;
  uint16_t usConversionGainRegister = 0x3030;
  uint16_t usGainRegister = 0x306C;
};

// The analogue gain of these sensors in 0.3 dB steps with the conversion-gain switch from 80
// on: under the hold, the switch, the code and a 0 high byte; the last write's result.
bool Write_Switched_Gain(CCameraFX3& camera, uint16_t hold, uint16_t conversion_register, uint16_t code_register,
                         int gain);

// The records of both VID585OV classes: [0] CCameraS585MC, [1] CCameraS585MC_Pro.
extern const std::array<Model_Record, 2> kVid585Models;
// The sensor's start-up list. The maker's data gives three of its rows; the rest (their
// number too) is not known: one unknown row stands for them, and none of it is sent.
extern const std::array<Register_Entry, 4> kVid585StartupList;
extern const Vid585_Rules kVid585Rules;

}  // namespace Ktr

template <typename Base>
class CCameraS585 : public CCameraModelFrame<Base> {
 public:
  bool SetResolution(int width, int height, int bin, int image_type) override;
  // The start is aligned before it is clamped into the sensor.
  bool SetStartPos(int start_x, int start_y) override;
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  // Stores the flag for the next readout-mode change.
  bool SetHighSpeedMode(bool on) override;
  void CalcFrameTime() override;
  void CalcMaxFPS() override;

  const Ktr::Vid585_Rules& Rules;

 protected:
  CCameraS585(const Ktr::Model_Record& record, const Ktr::Vid585_Rules& rules)
      : CCameraModelFrame<Base>(record), Rules(rules) {}

  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;

  // The bandwidth the link takes at most of `percent` (after its clamp).
  virtual int CapPercent(int percent) const { return percent; }
  // The window-mode register and its value with the start.
  virtual std::pair<uint16_t, uint16_t> WindowMode() const;

  bool Pro() const { return this->Record.bDDRBuffer; }
  // The line time in us.
  float LineUs() const;
  // The sensor's own 2 x 2 readout.
  bool TwoByTwo() const { return this->BinnedReadout(); }
  // The rows and columns the sensor delivers.
  int Rows() const { return this->ReadoutFactor() * this->iRoiHeight; }
  int Columns() const { return this->ReadoutFactor() * this->iRoiWidth; }
};

class CCameraS585MC final : public CCameraS585<CCameraCool> {
 public:
  CCameraS585MC();
  // A cooler kind is not among the camera's controls: refused.
  int SetControlValue(int kind, int64_t value, bool auto_flag) override;
};

class CCameraS585MC_Pro final : public CCameraS585<CCameraCool> {
 public:
  CCameraS585MC_Pro();
};

extern template class CCameraS585<CCameraBase>;
extern template class CCameraS585<CCameraCool>;
