// The VID224 models: their records, the sensor's start-up list, the clocks and the gain.

#include "sdk/ktr/models/CCameraS224.h"

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

// Starts from the common USB 3 record and overrides what is particular to this sensor, so the two
// models differ solely in the four arguments. A value changed here changes both.
constexpr Model_Record vid224(const char* class_name, int product_id, const char* name, const char* key) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, false, true);
  s.abyFurtherBins = {2};
  s.iMaxWidth = 1304;
  s.iMaxHeight = 976;
  s.dPixelSizeUm = 3.75;
  s.iADCBitDepth = 12;
  s.fElecPerADU = 4.688f;
  s.Ranges.iGainMax = 600;
  s.Ranges.iOffsetMax = 240;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 300;
  s.aiGainOffsetRef = {10, 20, 300, 140};
  s.iCMOSClk = 9281;
  s.iMinCMOSClk = 9281;  // SetFPSPerc refuses at 9,280 kHz and below
  s.usHMAX = 292;
  s.bHasHardwareBin = true;
  s.bStoresHardwareBin = true;
  s.iLinkRateUSB3 = 190906;
  s.iLinkRateUSB2 = 43272;
  s.Modes[0].iMinHMAX = 1100;  // until the first clock is set
  s.eBinRule = Bin_Rule::kHardwareEvery;
  s.eDDRSwitch = Ddr_Switch::kNone;
  s.Worker.bDDRReload = false;
  s.Worker.bEmptyExemptInLongSnap = false;
  return s;
}

}  // namespace

const std::array<Model_Record, 2> kVid224Models = {
    vid224("CCameraS224MC", 0x224A, "KTR VID224MC", "VID224MC"),
    vid224("CCameraS224MC_C", 0x224B, "KTR VID224MC-Cool", "VID224MC-C"),
};

const std::array<Register_Entry, 39> kVid224StartupList = {{
    {0x3003, 0x01}, {kSleepRegister, 20}, {0x300E, 0x00}, {0x300F, 0x00}, {0x3012, 0x2C}, {0x3013, 0x01}, {0x3016, 0x08},
    {0x301D, 0xC2}, {0x3070, 0x02}, {0x3071, 0x01}, {0x309E, 0x22}, {0x30A5, 0xFB}, {0x30A6, 0x02}, {0x30B3, 0xFF},
    {0x30B4, 0x01}, {0x30B5, 0x42}, {0x30C2, 0x01}, {0x310F, 0x0F}, {0x3110, 0x0E}, {0x3111, 0xE7}, {0x3112, 0x9C},
    {0x3113, 0x83}, {0x3114, 0x10}, {0x3115, 0x42}, {0x3128, 0x1E}, {0x3144, 0x07}, {0x31ED, 0x38}, {0x320C, 0xCF},
    {0x324C, 0x40}, {0x324D, 0x03}, {0x3261, 0xE0}, {0x3262, 0x02}, {0x326E, 0x2F}, {0x326F, 0x30}, {0x3270, 0x03},
    {0x3298, 0x00}, {0x329A, 0x12}, {0x329B, 0xE1}, {0x329C, 0x0C},
}};

const Rad185_Layout kVid224Layout = [] {
  Rad185_Layout l;
  // The same value StartSensor leaves in register 0x3044, so the two have to be changed together.
  l.by3044Normal = 0xE1;
  l.by3044HighSpeed = 0xE0;
  l.iHStart = 4;
  l.iHStartBinned = 2;
  l.iVStart = 9;
  l.iVStartBinned = 5;
  l.iFrameBlankLines = 17;
  l.iEstimateBlankLines = 18;
  l.lMaxFPSExposureLimitUs = 99999;
  l.bAutoBandwidthByLink = true;
  l.iMinShutter = 2;
  l.bLongModeReg25 = true;
  l.bExposureSensorHold = true;
  return l;
}();

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = 0x3001;
constexpr uint16_t kClockAndConversionGain = 0x3009;
constexpr uint8_t kConversionGain = 0x10;
constexpr int kConversionGainFrom = 61;  // the gain (0.1 dB) from which the switch is on

}  // namespace

// The second list goes out after the start-up list and leaves 0x3044 at its normal value, 0xE1.
template <typename Base>
void CCameraS224<Base>::StartSensor() {
  Ktr::Write_Sensor_List(*this, Ktr::kVid224StartupList);
  const Ktr::Register_Entry after[] = {{0x305C, 0x20}, {0x305D, 0x00}, {0x305E, 0x20}, {0x305F, 0x00},
                                       {0x3044, 0xE1}, {0x3005, 0x01}, {0x3036, 0x08}, {0x3007, 0x40}};
  Ktr::Write_Sensor_List(*this, after);
}

template <typename Base>
bool CCameraS224<Base>::InitCMOSClk() {
  // The bin is tested first, so it wins over high speed and over the output depth.
  if (this->Binned2x2()) return SetCMOSClk(9281);
  return SetCMOSClk(!this->bHighSpeed || this->b16BitOutput ? 18562 : 37124);
}

// Keeps three things in step: the clock bits of 0x3009, the shortest line in clocks and iFclk. A
// clock that matches no case, or 9,281 without the bin, gets code 0x02 and 292 clocks. At 18,562
// kHz those 292 clocks last about 15.7 us, and at 37,124 kHz 249 clocks last about 6.7 us.
template <typename Base>
bool CCameraS224<Base>::SetCMOSClk(int clock) {
  if (!this->IsOpened()) return false;
  DbgPrint("SetCMOSClk", "set clk %d M!\n", clock);
  uint8_t value = 0x02;
  this->iMinHMAX = 292;
  if (clock == 18562) {
    value = 0x01;
  } else if (clock == 37124) {
    value = 0x00;
    this->iMinHMAX = 249;
  } else if (clock == 9281 && this->Binned2x2()) {
    // The same register code as for 37,124 kHz, while iFclk still records 9,281. The 145 clocks
    // then last about 15.6 us.
    value = 0x00;
    this->iMinHMAX = 145;
  }
  // The whole register is written, so without this bit a clock change would switch the conversion
  // gain off at high gain.
  if (this->iGain >= kConversionGainFrom) value |= kConversionGain;
  this->WriteSensorReg8(kClockAndConversionGain, value);
  this->iFclk = clock;
  return true;
}

template <typename Base>
bool CCameraS224<Base>::WriteGain(int gain) {
  Ktr::Register_Hold hold(*this, kHold);
  uint8_t value = 0;
  // The clock shares this register, so its bits are read back and kept.
  this->ReadSensorReg8(kClockAndConversionGain, &value);
  int v = gain;
  if (gain >= kConversionGainFrom) {
    value |= kConversionGain;
    // The switch stands for 60 units of gain: 60 is written as 60 with the switch off, 61 as 1
    // with it on.
    v = gain - 60;
  } else {
    value &= 0x0F;
  }
  this->WriteSensorReg8(kClockAndConversionGain, value);
  // Two bytes are needed, since the top gain of 600 leaves 540 here.
  Ktr::Write_Sensor_Bytes(*this, 0x3014, static_cast<uint32_t>(v), 2);
  return true;
}

// The member bodies are in this source file, so both bases must be instantiated here for the
// header's extern declarations to link.
template class CCameraS224<CCameraBase>;
template class CCameraS224<CCameraCool>;

CCameraS224MC::CCameraS224MC() : CCameraS224<CCameraBase>(Ktr::kVid224Models[0]) {}

CCameraS224MC_C::CCameraS224MC_C() : CCameraS224<CCameraCool>(Ktr::kVid224Models[1]) {}
