#pragma once
// The KTC6200 cameras, CCameraS6200MM_Pro and CCameraS6200MC_Pro, cooled, with the FPGA's DDR
// frame buffer and bandwidth limiter, over one large 16-bit sensor with 8-bit registers at
// 16-bit addresses (on the large-sensor frame, CCameraLargeSensor.h); and the pattern the two
// larger cooled models run with their own constants (CCameraS461.h). Four readout modes, each
// a table written after the sensor's start-up list: normal, high speed, the sensor's 2 x 2 bin
// (also the first half of bin 4) and its 3 x 3 bin. The sensor places its window in units of
// 16 columns; the FPGA cuts the rest. Gain goes in 0.1 dB: an analog attenuation, a
// conversion-gain switch at 100 and 6 dB digital steps above 460. The sensor gets the shutter
// line counted in pairs of rows outside its 2 x 2 bin.

#include <array>

#include "sdk/ktr/models/CCameraLargeSensor.h"

namespace Ktr {

// The records of both classes: [0] CCameraS6200MM_Pro, [1] CCameraS6200MC_Pro.
extern const std::array<Model_Record, 2> kKtc6200Models;
// The sensor's start-up list (one sleep among it), sent before every mode table.
extern const std::array<Register_Entry, 34> kKtc6200InitTable;
// The mode tables over one register list, by Large_Mode; the normal table leaves the list's
// last register out. The maker's values of 0x0CC through 0x68A are not known here: those rows
// keep their places, marked unknown, and are never sent.
extern const std::array<Register_Entry, 76> kKtc6200NormalTable;
extern const std::array<Register_Entry, 77> kKtc6200HighSpeedTable;
extern const std::array<Register_Entry, 77> kKtc6200Bin2Table;
extern const std::array<Register_Entry, 77> kKtc6200Bin3Table;
extern const Large_Sensor_Variant kKtc6200Variant;

// The gain of these sensors in 0.1 dB and the gain-range registers 0x02D and 0x04D, with the
// levels of 0x3A4 and 0x3A5-0x3A6.
struct Ktc6200_Gain {
  Db_Gain Split;
  uint8_t byMode = 0, byRange = 0, byLevel = 0, byLevel2 = 0;
};
Ktc6200_Gain Ktc6200_Gain_Of(int gain);

}  // namespace Ktr

class CCameraS6200 : public CCameraLargeSensor<CCameraCool> {
 public:
  // The temperature ReadTemperature cached last; nothing is read from the camera.
  float GetSensorTempInside() override { return this->fTemperature.load(); }

  // Read-modify-write of register 0x000: bit 0 standby, bit 2 streaming.
  void SetSensorStandby(bool on) { SetSensorReg0Bit(0, on); }
  void SetSensorReg0Bit2(bool on) { SetSensorReg0Bit(2, on); }

 protected:
  CCameraS6200(const Ktr::Model_Record& record, const Ktr::Large_Sensor_Variant& variant);

  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;

  void SetSensorReg0Bit(int bit, bool on);
};

class CCameraS6200MM_Pro final : public CCameraS6200 {
 public:
  CCameraS6200MM_Pro();
  bool SetWB(int red, int blue, bool auto_wb) override;
};

class CCameraS6200MC_Pro final : public CCameraS6200 {
 public:
  CCameraS6200MC_Pro();
};
