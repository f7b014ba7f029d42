#pragma once
// The VER271IV cameras: CCameraS271MC (uncooled, ST4 port) and CCameraS271MC_Pro (cooled, with
// the FPGA's DDR buffer and its output share), over one 14-bit colour sensor with 8-bit
// registers. Bins 1 and 2; the sensor bins 2 x 2 itself under a hardware bin, with its own
// readout table, at half the line length and frames the FPGA counts twice as long. Line and
// frame length are the FPGA's; the sensor gets window, gain and the shutter line in pairs of
// rows. Gain goes in 0.1 dB: analog to 30 dB, then 6 dB digital steps. For long exposures the
// sensor has a set of its own (SetLongExpSensorMode), and the Pro programs frames 10 ms longer
// than its readout while the FPGA's trigger holds the exposure.

#include <array>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// [0] CCameraS271MC, [1] CCameraS271MC_Pro.
extern const std::array<Model_Record, 2> kVer271Models;
// The start-up list: a 20 ms settle, then 90 writes in ascending register order of which the
// maker's data gives nine; the other 81 rows (register and value) are not known here, are
// marked unknown and never sent.
extern const std::array<Register_Entry, 91> kVer271InitTable;
// The readout tables over one register list: normal and hardware 2 x 2 bin. Rows whose
// maker's values are not known here are marked unknown and never sent.
extern const std::array<std::array<Register_Entry, 55>, 2> kVer271ModeTables;
// The sensor's long-exposure set, on and off, in their order.
extern const std::array<Register_Entry, 13> kVer271LongExpOn;
extern const std::array<Register_Entry, 13> kVer271LongExpOff;

}  // namespace Ktr

template <typename Base>
class CCameraS271 : public CCameraModelFrame<Base> {
 public:
  bool SetResolution(int width, int height, int bin, int image_type) override;
  // At bin 2 the sensor's readout changes: a running capture restarts. Other bins store the
  // flag.
  bool SetHardwareBin(bool on) override;
  bool SetHighSpeedMode(bool on) override;  // stores the flag: no readout depends on it
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;
  void CalcMaxFPS() override;

  // Read-modify-write of one bit of register 0x000: bit 0 standby, bit 1 long exposure, bit 2
  // streaming.
  void SetSensorStandby(bool on) { SetSensorReg0Bit(0, on); }
  void SetSensorReg0Bit1(bool on) override { SetSensorReg0Bit(1, on); }
  void SetSensorReg0Bit2(bool on) { SetSensorReg0Bit(2, on); }
  // The sensor's long-exposure set (on) or its usual values (off); true.
  bool SetLongExpSensorMode(bool on) override;

 protected:
  explicit CCameraS271(const Ktr::Model_Record& record);

  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override {}  // the line length is the FPGA's alone
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
  int64_t TimedExposureUs(int64_t exposure_us) override;
  void AlignStart(int& x, int& y) override;

 private:
  void SetSensorReg0Bit(int bit, bool on);
  // The sensor's own 2 x 2 bin is in force.
  bool Binned() const { return this->bHardwareBin && this->iBin == 2; }
  // The smallest line length of the readout and output width.
  int MinLineLength(bool output_16bit) const { return output_16bit ? 350 : Binned() ? 130 : 255; }
};

extern template class CCameraS271<CCameraBase>;
extern template class CCameraS271<CCameraCool>;

class CCameraS271MC final : public CCameraS271<CCameraBase> {
 public:
  CCameraS271MC();
};

class CCameraS271MC_Pro final : public CCameraS271<CCameraCool> {
 public:
  CCameraS271MC_Pro();
};
