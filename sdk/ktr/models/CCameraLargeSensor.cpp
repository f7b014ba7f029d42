// The frame of the large FPGA-timed sensors: readout modes, window alignment, hardware bin,
// high speed and the exposure's frame and shutter.

#include "sdk/ktr/models/CCameraLargeSensor.h"

#include <algorithm>
#include <cmath>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

// Splits the gain so the analog part never exceeds digital_from - high_from once the switch is on.
// With high_from 100 and digital_from 400, gain 400 leaves 300 analog and no step, while gain 401
// takes one step and leaves 401 - 100 - 60 = 241.
Db_Gain Db_Gain_Of(int gain, int high_from, int digital_from) {
  Db_Gain g;
  int analog = gain;
  if (gain >= high_from) {
    g.bHigh = true;
    // Rounds up, so a single tenth above digital_from already costs a whole 6 dB step: 460 - 400
    // gives 1, 461 - 400 gives 2.
    if (gain > digital_from) g.iDigitalSteps = (gain - digital_from + 59) / 60;
    analog = gain - high_from - 60 * g.iDigitalSteps;
  }
  g.iCode = Analog_Code(analog);
  return g;
}

// The cast truncates: 0 gives code 0, and 60 (6 dB) gives 4095 - 2052.4, so 2042. The code
// flattens out towards 4095 as the gain rises.
int Analog_Code(int tenths) { return static_cast<int>(4095.0 - 4095.0 * std::pow(10.0, -tenths / 200.0)); }

}  // namespace Ktr

// Variant is kept as a reference, so the record's variant must outlive the camera. The normal
// mode's timing is loaded here so that the timing fields hold values before InitSensorMode picks a
// mode.
template <typename Base>
CCameraLargeSensor<Base>::CCameraLargeSensor(const Ktr::Model_Record& record, const Ktr::Large_Sensor_Variant& variant)
    : CCameraModelFrame<Base>(record), Variant(variant) {
  ProgramTiming(variant.Timings[0]);
}

template <typename Base>
bool CCameraLargeSensor<Base>::WriteList(std::span<const Ktr::Register_Entry> table) {
  return Ktr::Write_Sensor_List(*this, table);
}

template <typename Base>
void CCameraLargeSensor<Base>::StartSensor() {
  for (const auto& list : Variant.StartUp) WriteList(list);
}

template <typename Base>
bool CCameraLargeSensor<Base>::HighSpeedReadout(bool output_16bit) const {
  switch (Variant.eHighSpeed) {
    case Ktr::High_Speed::kReadout:
      return this->bHighSpeed;
    case Ktr::High_Speed::k8BitOnly:
      return this->bHighSpeed && !output_16bit;
    case Ktr::High_Speed::kFlagOnly:
      return false;
  }
  return false;
}

template <typename Base>
bool CCameraLargeSensor<Base>::LargeModeOf(bool hardware_bin, int bin, bool /*high_speed*/, bool output_16bit,
                                           Ktr::Large_Mode* mode) const {
  // Bin 4 shares the 2 x 2 mode. Under the kHardware2 rule bin 3 fails SensorBins and falls
  // through to the normal or high-speed readout.
  if (hardware_bin && bin != 1 && SensorBins(bin)) {
    *mode = bin == 3 ? Ktr::Large_Mode::kBin3 : Ktr::Large_Mode::kBin2;
    return true;
  }
  // A hardware bin outside 1-4 the sensor cannot take; a bin it leaves to software reads as
  // without one.
  if (hardware_bin && (bin < 1 || bin > 4)) return false;
  *mode = HighSpeedReadout(output_16bit) ? Ktr::Large_Mode::kHighSpeed : Ktr::Large_Mode::kNormal;
  return true;
}

template <typename Base>
bool CCameraLargeSensor<Base>::InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) {
  const bool wide = image_type == 3 || image_type == 4;
  DbgPrint("InitSensorMode", "HardwareBin:%d Bin:%d b16Bit:%d\n", hardware_bin ? 1 : 0, bin, wide ? 1 : 0);
  // The high-speed choice follows bHighSpeed, which every caller has set before.
  Ktr::Large_Mode mode{};
  if (!LargeModeOf(hardware_bin, bin, high_speed, wide, &mode)) {
    // Nothing is sent: the sensor keeps the readout it has, and the timing values with it.
    DbgPrint("InitSensorMode", "Parameters Error, Camera will die!\n");
    return false;
  }
  this->iBin = bin;
  // The common writes go first, so a register that the mode's table also gives ends with the
  // mode's value.
  WriteList(Variant.ModeCommon);
  ProgramTiming(Variant.Timings[static_cast<size_t>(mode)]);
  WriteList(Variant.ModeTables[static_cast<size_t>(mode)]);
  ProgramModeRegisters(mode, wide);
  return true;
}

// Only fields change here. SetExp builds the short-path frame from iBlankLines, so a new mode's
// frame length takes effect with the next SetExp.
template <typename Base>
void CCameraLargeSensor<Base>::ProgramTiming(const Ktr::Mode_Timing& t) {
  this->iMinHMAX = t.iMinHMAX;
  this->iBlankLines = t.iBlankLines;
  this->iFPGAVStart = t.iFPGAVStart;
  this->iFPGAHStart = t.iFPGAHStart;
}

template <typename Base>
void CCameraLargeSensor<Base>::ProgramModeRegisters(Ktr::Large_Mode mode, bool output_16bit) {
  this->SetFPGAPixelMode(mode == Ktr::Large_Mode::kNormal ? 1 : 0, output_16bit);
}

template <typename Base>
void CCameraLargeSensor<Base>::ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) {
  // The frame's three modes; the 3 x 3 readout is InitSensorMode's alone.
  const Ktr::Large_Mode m = mode == Ktr::Readout_Mode::kHardwareBin ? Ktr::Large_Mode::kBin2
                            : mode == Ktr::Readout_Mode::kHighSpeed ? Ktr::Large_Mode::kHighSpeed
                                                                    : Ktr::Large_Mode::kNormal;
  // Sends neither the common writes nor new timing values, unlike InitSensorMode.
  WriteList(Variant.ModeTables[static_cast<size_t>(m)]);
  ProgramModeRegisters(m, output_16bit);
}

template <typename Base>
void CCameraLargeSensor<Base>::SetOutput16Bits(bool on) {
  this->b16BitOutput = on;
  // Follows the rule of ProgramModeRegisters: pixel mode 1 for the normal readout, 0 for the
  // others. The new width is passed on because under k8BitOnly it decides whether high speed is in
  // force.
  this->SetFPGAPixelMode(SensorBinning() || HighSpeedReadout(on) ? 0 : 1, on);
  this->iLinkRate = this->LinkRate();
}

template <typename Base>
bool CCameraLargeSensor<Base>::SetResolution(int width, int height, int bin, int image_type) {
  // Tests the requested bin, not iBin, and refuses before anything is stored.
  if (SensorBins(bin) && this->bHardwareBin && (height % 2 != 0 || width % 8 != 0)) return false;
  return CCameraModelFrame<Base>::SetResolution(width, height, bin, image_type);
}

template <typename Base>
bool CCameraLargeSensor<Base>::SetHardwareBin(bool on) {
  const int bin = this->iBin;
  // The current bin does not use the sensor's own binning, so the flag is just kept for a later
  // bin.
  if (!SensorBins(bin)) {
    this->bHardwareBin = on;
    return true;
  }
  const int w = this->iRoiWidth, h = this->iRoiHeight;
  if (on && (h % 2 != 0 || w % 8 != 0)) return false;
  // Checks the size in sensor pixels, which matters when switching off: at bin 3 a width of 100
  // reads 300 columns, no multiple of 8, and is refused, while 104 reads 312 and passes.
  if ((h * bin) % 2 != 0 || (w * bin) % 8 != 0) return false;
  this->bHardwareBin = on;
  // The result can be dropped: SensorBins has accepted this bin, so LargeModeOf finds a mode for
  // either value of the flag.
  this->Reconfigure([this, on] { InitSensorMode(on, this->iBin, this->bHighSpeed, this->iOutputMode); });
  return true;
}

template <typename Base>
bool CCameraLargeSensor<Base>::SetHighSpeedMode(bool on) {
  this->bHighSpeed = on;
  if (Variant.eHighSpeed == Ktr::High_Speed::kFlagOnly) return true;
  // At 16 bits HighSpeedReadout is false whatever the flag, so the readout stays the normal one.
  if (Variant.eHighSpeed == Ktr::High_Speed::k8BitOnly && this->b16BitOutput && !SensorBinning()) return true;
  return CCameraModelFrame<Base>::SetHighSpeedMode(on);
}

template <typename Base>
bool CCameraLargeSensor<Base>::SetStartPos(int start_x, int start_y) {
  const int grid = Variant.iColumnGrid;
  int x = std::max(start_x, 0), y = std::max(start_y, 0);
  x -= x % grid;
  const int step = !Variant.bRowStepByBin || !SensorBinning() ? 2 : this->iBin == 3 ? 6 : 4;
  y -= y % step;
  // The right-hand limit need not lie on the grid: with grid 16 and a limit of 50 the start
  // becomes 48. Rounding down keeps the window inside the sensor.
  x = std::min(x, this->iMaxWidth - this->iRoiWidth * this->iBin);
  x = std::max(x - x % grid, 0);
  return CCameraModelFrame<Base>::SetStartPos(x, y);  // the clamp
}

template <typename Base>
int64_t CCameraLargeSensor<Base>::TimedExposureUs(int64_t exposure_us) {
  // In long-exposure mode the sensor runs frames 10 ms longer than the readout while the
  // FPGA's trigger holds the exposure.
  return this->bLongExpMode ? int64_t{this->iFrameTimeUs} + 10000 : exposure_us;
}

template <typename Base>
bool CCameraLargeSensor<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  this->bAutoExp = auto_exp;
  const Ktr::Model_Record& record = this->Record;
  const int64_t exposure = std::clamp<int64_t>(exposure_us, record.Ranges.iExpMin, record.Ranges.iExpMax);
  this->lExpTimeUs = exposure;
  // Must run before TimedExposureUs, which reads bLongExpMode.
  Ktr::Switch_Long_Exposure(*this, exposure, record.lLongExpFromUs, Variant.pszEnterLong, Variant.pszExitLong);
  // Microseconds per line, with iFclk in kHz: 1000 clocks at 20000 give 50 us.
  const float line_us = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
  const int frame_us = this->iFrameTimeUs;
  this->CalcMaxFPS();

  constexpr int64_t kMaxLength = 0xFFFFFF;
  const Ktr::Shutter_Rule& r = Variant.Shutter;
  const int64_t timed = TimedExposureUs(exposure);
  const int64_t lines = std::clamp<int64_t>(Ktr::Trunc64(static_cast<float>(timed) / line_us), 0, kMaxLength);
  int64_t vmax = 0, shs = 0;
  if (timed > frame_us) {
    // With the default rule, 10000 lines give a frame of 10020, shutter 20 and iExpReg 9997.
    vmax = std::min<int64_t>(lines + r.iLongExtra, kMaxLength);
    shs = r.iLongShutter;
  } else {
    const int64_t total = int64_t{Rows()} + this->iBlankLines;
    // With the default rule, a total of 3050 and 1000 lines give shutter 2047 and iExpReg 1000.
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
    shs = std::clamp<int64_t>(total - r.iShortMargin - lines, r.iMinShutter,
                              std::max<int64_t>(total - r.iEndMargin, r.iMinShutter));
    vmax = std::min(total, kMaxLength);
    if (shs >= 0x20000) shs = 0x1FFFE;  // the sensor's shutter register has 17 bits
  }
  this->iExpReg = static_cast<int>(vmax - r.iEndMargin - shs);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%lld\n", static_cast<unsigned>(vmax),
           static_cast<unsigned>(shs), static_cast<double>(line_us), frame_us, this->bLongExpMode ? 1 : 0,
           static_cast<long long>(exposure));
  this->SetFPGAVMAX(static_cast<unsigned>(vmax));
  return this->WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shs));
}

// The member definitions live in this source file only, so another Base needs its own
// instantiation here.
template class CCameraLargeSensor<CCameraBase>;
template class CCameraLargeSensor<CCameraCool>;
