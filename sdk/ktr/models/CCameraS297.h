#pragma once
// The RED297 mono guide camera CCameraS297MM_Mini on the common model frame: a USB 2 camera
// whose sensor takes the whole window through its 8-bit registers (the hold 0x3008 framing
// the groups that belong together) while the FPGA gets a fixed start and the output size.
// Bins 1 and 2 are done in software, high speed only shortens the line and changes the
// FPGA's pixel mode, and the frames are grey.
//
// The sensor has 533 rows, but the camera serves 704 x 532: a full-frame window must have an
// even height, so the last row is not read. The hot-pixel record in its flash keeps the
// sensor's 704 x 533 layout; its entries on the last row are dropped.

#include <array>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

extern const Model_Record kRed297Model;
extern const std::array<Register_Entry, 58> kRed297StartupList;

}  // namespace Ktr

class CCameraS297MM_Mini final : public CCameraModelFrame<CCameraBase> {
 public:
  CCameraS297MM_Mini();

  bool InitCamera() override;
  bool SetResolution(int width, int height, int bin, int image_type) override;
  bool SetStartPos(int start_x, int start_y) override;
  // Stores the offset as given (the control has clamped it), without the hold.
  bool SetOffset(int offset) override;
  bool SetHighSpeedMode(bool on) override;
  // Nothing: the camera is monochrome.
  bool SetWB(int red, int blue, bool auto_wb) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  // Only the line's lower limit follows the mode; no register is written.
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;

 protected:
  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode /*mode*/, bool /*output_16bit*/) override {}
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override {}
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
  // The trigger open around a host-timed sleep 400 ms short of the exposure (the camera's
  // readout makes up the rest), in 200 ms polls beyond a second.
  void LongExposure(Ktr::Long_Exposure_Pass& pass) override;
};
