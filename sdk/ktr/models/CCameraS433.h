#pragma once
// The KTC433MM Pro (CCameraS433MM_Pro): a cooled monochrome camera with an 816 x 624 sensor
// of 9 um pixels and the FPGA's DDR frame buffer, in the shape of the KTC385 classes
// (CCameraS385.h) over another register map: hold 0x3034, window 0x3120-0x3127 on a grid of
// 8, gain 0x3510-0x3515, black level 0x35C0-0x35C1, shutter 0x3240-0x3242, ADC mode 0x3200,
// and a frame of the rows and 728 lines.
//
// A long exposure switches sensor register 0x3598 around the FPGA's trigger and ends 400 ms
// early on the host's clock; the FPGA keeps the sensor's frame meanwhile.
//
// Maker data: the start-up list is known only in part (its first and last rows and those that
// set window, ADC mode, shutter, gain and black level); the other rows are marked unknown and
// never sent.

#include <array>
#include <cstdint>

#include "sdk/ktr/models/CCameraS385.h"

namespace Ktr {

extern const Model_Record kKtc433ProModel;
// The sensor's start-up list: 146 rows, 23 of them known.
extern const std::array<Register_Entry, 146> kKtc433StartupList;

}  // namespace Ktr

class CCameraS433MM_Pro final : public CCameraS385<CCameraCool> {
 public:
  CCameraS433MM_Pro();

  // The sensor is left in standby until the stream starts.
  bool InitCamera() override;
  // Refused: the sensor has no hardware bin.
  bool SetHardwareBin(bool on) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  // Nothing to set on a mono sensor.
  bool SetWB(int red, int blue, bool auto_wb) override;

  // 0x3200: the high-speed ADC mode for 8-bit output, else the normal one (the hardware-bin
  // and bin arguments are not used).
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  // The black level follows the output width.
  void SetOutput16Bits(bool on) override;

 protected:
  void StartSensor() override;
  bool AfterFPGAStart() override;
  // The end-of-start-up command after the FPGA's gains, then the cooler.
  void StartCooler() override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void LongExposure(Ktr::Long_Exposure_Pass& pass) override;
  // FPGA register 0 bits 6 and 7 at every long-exposure pass (SetExp leaves them).
  void LongExposurePass() override;

  int StartGridX() const override { return 8; }
  int StartGridY() const override { return 16; }
  // The height itself (not times the bin) on multiples of 8; logged when not.
  bool HeightAccepted(int height) const override;
  int CentredStart(int free_pixels) const override { return free_pixels / 2 / 8 * 8; }
  bool OutputWidthFirst() const override { return true; }
};
