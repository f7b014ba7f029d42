#pragma once
// What the KTR models with the large FPGA-timed sensors share (the KTC6200, VED461ID Ozi,
// VOR411OV Eda, RUD533 and RED2400IV Eve families): the sensor's frame and line length are
// the FPGA's, the sensor gets window, gain and shutter line; each readout mode is a list of
// common writes and a table of the mode's own, with its timing values; the sensor bins 2 x 2
// itself (and on most of them 3 x 3), which changes the readout of a running capture; the DDR
// buffer gives the shortest line length; gains count in 0.1 dB over an analog attenuation, a
// conversion-gain switch and 6 dB digital steps; in long-exposure mode the sensor runs frames
// 10 ms longer than its readout while the FPGA's trigger holds the exposure.
//
// A family derives from CCameraLargeSensor<Base>, passes its variant (the tables and rules
// below) and supplies the window, gain, offset, shutter and stream registers.

#include <array>
#include <span>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// The readout modes of these sensors, in the order of their tables.
enum class Large_Mode { kNormal = 0, kHighSpeed = 1, kBin2 = 2, kBin3 = 3 };

// What SetHighSpeedMode does: switch the readout (a running capture restarted), switch it for
// 8-bit output only (16-bit output outside a hardware bin stores the flag), or only store the
// flag (no readout depends on it).
enum class High_Speed { kReadout, k8BitOnly, kFlagOnly };

// SetExp's frame and shutter: on the long path the frame is the exposure's lines and
// `iLongExtra`, the shutter `iLongShutter`; on the short path the shutter is the frame's lines
// less `iShortMargin` less the exposure's, kept within iMinShutter .. lines - iEndMargin.
// ExpLines is the frame less iEndMargin less the shutter.
struct Shutter_Rule {
  int iLongExtra = 20;
  int iLongShutter = 20;
  int iShortMargin = 3;
  int iMinShutter = 3;
  int iEndMargin = 3;
};

struct Large_Sensor_Variant {
  // InitCamera's sensor start-up (sleeps among them), in order.
  std::array<std::span<const Register_Entry>, 3> StartUp;
  // The writes every readout mode begins with.
  std::span<const Register_Entry> ModeCommon;
  std::array<std::span<const Register_Entry>, 4> ModeTables;  // by Large_Mode
  std::array<Mode_Timing, 4> Timings;                         // by Large_Mode
  Shutter_Rule Shutter;
  const char* pszEnterLong = "-----Enter long exp mode\n";
  const char* pszExitLong = "-----Exit long exp mode\n";
  High_Speed eHighSpeed = High_Speed::kReadout;
  int iColumnGrid = 16;       // the window's start column is a multiple of it
  bool bRowStepByBin = true;  // the start row on 4 rows in the 2 x 2, 6 in the 3 x 3 bin (else 2)
};

// A row a maker's mode tables are known by: its register and its value in each of the modes.
template <size_t Modes>
struct Known_Row {
  uint16_t usRegister;
  std::array<uint8_t, Modes> abyValues;
};
// The table of mode `mode` over `registers`: the values `known` gives, every other row
// marked unknown.
template <size_t N, size_t Modes>
constexpr std::array<Register_Entry, N> Mode_Table_Of(const std::array<uint16_t, N>& registers,
                                                      std::span<const Known_Row<Modes>> known, size_t mode) {
  std::array<Register_Entry, N> t{};
  for (size_t i = 0; i < N; ++i) {
    t[i] = Unknown_Entry(registers[i]);
    for (const Known_Row<Modes>& k : known)
      if (k.usRegister == registers[i]) t[i] = {k.usRegister, k.abyValues[mode], true};
  }
  return t;
}

// A gain in 0.1 dB split into the analog attenuation's 12-bit code, the conversion-gain switch
// (from `high_from` on, standing for that many tenths of a dB) and 6 dB digital steps (above
// `digital_from`, so that the analog part stays below its top).
struct Db_Gain {
  int iCode = 0;
  bool bHigh = false;
  int iDigitalSteps = 0;
};
Db_Gain Db_Gain_Of(int gain, int high_from, int digital_from);
// The 12-bit code of an analog attenuation of `tenths` 0.1 dB: 4095 (1 - 10^(-tenths / 200)).
int Analog_Code(int tenths);

// SetExp's switch of long-exposure mode, as these models log it: at `from_us` and above it is
// entered (FPGA register 0 bits 6 and 7 set), below it left (bits 7 and 6 cleared).
template <typename Camera>
void Switch_Long_Exposure(Camera& camera, int64_t exposure_us, int64_t from_us, const char* enter_log,
                          const char* exit_log) {
  if (exposure_us >= from_us) {
    if (camera.bLongExpMode) return;
    camera.SetFPGAReg0Bit6(true);
    camera.SetFPGAReg0Bit7(true);
    camera.bLongExpMode = true;
    DbgPrint("SetExp", enter_log);
  } else if (camera.bLongExpMode) {
    DbgPrint("SetExp", exit_log);
    camera.SetFPGAReg0Bit7(false);
    camera.SetFPGAReg0Bit6(false);
    camera.bLongExpMode = false;
  }
}

}  // namespace Ktr

template <typename Base>
class CCameraLargeSensor : public CCameraModelFrame<Base> {
 public:
  // A hardware bin the sensor does itself takes a window of an even height and a width on
  // multiples of 8 only.
  bool SetResolution(int width, int height, int bin, int image_type) override;
  // The start is aligned (x to the column grid, y to the readout's rows) and clamped into
  // the sensor; a start pulled back to the edge goes onto the column grid again, so that the
  // sensor's start register, the dark frame and the hot-pixel map agree.
  bool SetStartPos(int start_x, int start_y) override;
  bool SetHardwareBin(bool on) override;
  bool SetHighSpeedMode(bool on) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  // An impossible hardware bin is refused (logged, false) with nothing written or changed.
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;

  const Ktr::Large_Sensor_Variant& Variant;

 protected:
  CCameraLargeSensor(const Ktr::Model_Record& record, const Ktr::Large_Sensor_Variant& variant);

  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) override;
  void WriteLineLength() override {}  // the line length is the FPGA's alone
  int64_t TimedExposureUs(int64_t exposure_us) override;

  // The timing values of a readout mode into the object.
  void ProgramTiming(const Ktr::Mode_Timing& timing);
  // The readout mode's registers after its table: the FPGA pixel mode.
  virtual void ProgramModeRegisters(Ktr::Large_Mode mode, bool output_16bit);

  // The sensor bins `bin` itself under a hardware bin.
  bool SensorBins(int bin) const {
    return this->Record.eBinRule == Ktr::Bin_Rule::kHardware2 ? bin == 2 || bin == 4 : bin >= 2 && bin <= 4;
  }
  // The sensor's own bin is in force.
  bool SensorBinning() const { return this->bHardwareBin && SensorBins(this->iBin); }
  // The readout mode of the flags; false for a hardware bin the sensor cannot take.
  bool LargeModeOf(bool hardware_bin, int bin, bool high_speed, bool output_16bit, Ktr::Large_Mode* mode) const;
  // The high-speed readout is in force at this output width.
  bool HighSpeedReadout(bool output_16bit) const;
  // The readout's rows and columns (the output times the read factor).
  int Rows() const { return this->iRoiHeight * this->ReadoutFactor(); }
  int Columns() const { return this->iRoiWidth * this->ReadoutFactor(); }
  // Sends `table` to the sensor, one byte a register.
  bool WriteList(std::span<const Ktr::Register_Entry> table);
};

extern template class CCameraLargeSensor<CCameraBase>;
extern template class CCameraLargeSensor<CCameraCool>;
