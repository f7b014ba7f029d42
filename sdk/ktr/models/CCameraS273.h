#pragma once
// The DID273ED colour cameras: CCameraS273MC (uncooled, 1456 x 1088) and CCameraS273MC_Pro
// (cooled, 728 x 544, with the DDR buffer and the FPGA's output throttle), over one sensor
// programming. The sensor's registers are 8-bit at 16-bit addresses with the register hold
// 0x3008; it takes the window, gain, black level and shutter, and a long-exposure register
// block for exposures well beyond the frame. Frame length and line length are the FPGA's only.
// Two ADC modes: normal and high speed (8-bit output only). The start-up and stream steps are
// CCameraLateStart's.

#include <array>

#include "sdk/ktr/models/CCameraLateStart.h"

namespace Ktr {

// The records of both classes: [0] CCameraS273MC, [1] CCameraS273MC_Pro.
extern const std::array<Model_Record, 2> kDid273Models;
// The sensor's start-up lists: a 20 ms sleep, then the writes (the Pro's without 0x300D and
// with its own 0x3005 and 0x301C).
extern const std::array<Register_Entry, 49> kDid273StartupList;
extern const std::array<Register_Entry, 48> kDid273ProStartupList;

}  // namespace Ktr

template <typename Base>
class CCameraS273 : public CCameraLateStart<Base> {
 public:
  bool SetResolution(int width, int height, int bin, int image_type) override;
  bool SetGain(int gain, bool auto_gain) override;
  // Unclamped, no hold.
  bool SetOffset(int offset) override;
  // With 16-bit output only the flag; else the reconfigure pattern.
  bool SetHighSpeedMode(bool on) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;

  // The ADC set of the readout: high speed for 8-bit output with the flag, else normal.
  bool SetADCMode(int bin, bool high_speed, int image_type);
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;

 protected:
  explicit CCameraS273(const Ktr::Model_Record& record) : CCameraLateStart<Base>(record) {}

  // The ADC set of the settings.
  void InitReadout() override;

  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) override;
  void AlignStart(int& x, int& y) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override {}  // the line length is the FPGA's alone
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
};

class CCameraS273MC final : public CCameraS273<CCameraBase> {
 public:
  CCameraS273MC();
};

class CCameraS273MC_Pro final : public CCameraS273<CCameraCool> {
 public:
  CCameraS273MC_Pro();
};

extern template class CCameraS273<CCameraBase>;
extern template class CCameraS273<CCameraCool>;
