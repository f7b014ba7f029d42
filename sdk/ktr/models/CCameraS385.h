#pragma once
// The KTC385 colour cameras: CCameraS385MC (uncooled), CCameraS385MC_Pro (cooled, with the
// FPGA's DDR frame buffer and its output share) and CCameraS385MC_C (cooled, frames straight to
// USB), over one 1936 x 1096 sensor with 8-bit registers at 16-bit addresses. The sensor holds
// window, shutter, gain, black level and ADC mode (12 bits, or 10 bits in high speed with 8-bit
// output); frame and line length are the FPGA's. Gain, shutter and window start are written
// under the register hold 0x3001.
//
// A long exposure (from 1 s) is held by the FPGA's trigger while the capture worker waits; the
// Pro switches sensor register 0x305D during the longer ones.
//
// The family's timing and window steps are kept overridable for the KTC433MM Pro
// (CCameraS433.h), which has the same shape over another sensor.

#include <array>
#include <cstdint>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// The records of the three classes: [0] CCameraS385MC, [1] CCameraS385MC_Pro,
// [2] CCameraS385MC_C.
extern const std::array<Model_Record, 3> kKtc385Models;
// The sensor's start-up list: a reset pulse with its two 32 ms waits, the fixed settings and
// the stream start (25 rows, all known).
extern const std::array<Register_Entry, 25> kKtc385StartupList;
// The settings written right after the list.
extern const std::array<Register_Entry, 8> kKtc385AfterStartup;

// The sensor's gain registers for a gain already clamped to the model's range: the high
// conversion gain above `high_above` (the KTC385's 0x3009 bit 4 above 60, the KTC433MM Pro's
// 0x3510 above 145), and the code of the gain register pair counted from there.
struct Ktc385_Gain {
  bool bHighGain = false;
  int iCode = 0;
};
Ktc385_Gain Ktc385_Gain_Of(int gain, int high_above);

}  // namespace Ktr

template <typename Base>
class CCameraS385 : public CCameraModelFrame<Base> {
 public:
  // The window is centred; the sensor's ADC mode is chosen again when the image type changes.
  bool SetResolution(int width, int height, int bin, int image_type) override;
  // Rounded down to the start grid before it is kept in the sensor.
  bool SetStartPos(int start_x, int start_y) override;
  // With 16-bit output the flag is only stored: the mode takes effect at the next 8-bit format.
  bool SetHighSpeedMode(bool on) override;
  // Accepted, changing nothing: the sensor has no hardware bin.
  bool SetHardwareBin(bool on) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;

  // The ADC mode: 10 bits for high speed with 8-bit output, else 12 (the first two arguments
  // are not used).
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  // High speed with 8-bit output reads 10 bits, which the FPGA widens.
  void SetOutput16Bits(bool on) override;

 protected:
  explicit CCameraS385(const Ktr::Model_Record& record);

  void StartSensor() override;
  // The sensor's stream settings after the FPGA reset, then the record's DDR test.
  bool AfterFPGAStart() override;
  void ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override {}  // the line length is the FPGA's alone
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
  // The trigger held for the exposure: one sleep up to just above a second, else polls of
  // 100 ms; then 200 ms more.
  void LongExposure(Ktr::Long_Exposure_Pass& pass) override;

  // ---- What the KTC433MM Pro changes.
  // The grid SetStartPos rounds the start down to.
  virtual int StartGridX() const { return 4; }
  virtual int StartGridY() const { return 2; }
  // SetResolution's further rule on the height (after the common checks).
  virtual bool HeightAccepted(int /*height*/) const { return true; }
  // The centred start of a window `free_pixels` smaller than the sensor.
  virtual int CentredStart(int free_pixels) const { return free_pixels / 2; }
  // SetResolution sets the output width before it places the window (else after).
  virtual bool OutputWidthFirst() const { return false; }

  bool Pro() const { return this->Record.bDDRBuffer; }
  int ReadoutRows() const { return this->iRoiHeight * this->ReadoutFactor(); }
};

class CCameraS385MC final : public CCameraS385<CCameraBase> {
 public:
  CCameraS385MC();
};

class CCameraS385MC_Pro final : public CCameraS385<CCameraCool> {
 public:
  CCameraS385MC_Pro();
};

class CCameraS385MC_C final : public CCameraS385<CCameraCool> {
 public:
  CCameraS385MC_C();
};

extern template class CCameraS385<CCameraBase>;
extern template class CCameraS385<CCameraCool>;
