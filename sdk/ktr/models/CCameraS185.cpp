// The RAD185 models: their records, the sensor's start-up list, and the programming both
// classes share.

#include "sdk/ktr/models/CCameraS185.h"

#include <algorithm>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

// Programs the sensor and FPGA of the RAD185 cameras, one template serving the cooled and the
// uncooled class. InitCamera loads the start-up list, then applies the stored gain, white balance,
// offset, clock and exposure. A new readout goes through output depth, window, clock, bandwidth
// and exposure in that order, since SetCMOSClk leaves iFclk and iMinHMAX for the later steps and
// SetExp turns time into lines with usHMAX and iFclk. Binned2x2 steers the depth, window and clock
// steps, so bHardwareBin and iBin must be current before they run.
constexpr Model_Record rad185(const char* class_name, int product_id, const char* name, const char* key) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, false, true);
  s.abyFurtherBins = {2};
  s.iMaxWidth = 1944;
  s.iMaxHeight = 1224;
  s.dPixelSizeUm = 3.75;
  s.iADCBitDepth = 12;
  s.fElecPerADU = 5.584f;
  s.Ranges.iGainMax = 480;
  s.Ranges.iWB_RDefault = 50;
  s.Ranges.iWB_BDefault = 90;
  s.iWB_R = 50;
  s.iWB_B = 90;
  s.Ranges.iOffsetMax = 500;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 80;
  s.iAutoMaxGain = 240;
  s.aiGainOffsetRef = {10, 26, 240, 75};
  s.iCMOSClk = 4640;
  s.iMinCMOSClk = 4640;
  s.usHMAX = 138;
  s.bHasHardwareBin = true;
  s.bStoresHardwareBin = true;
  s.iLinkRateUSB3 = 256981;
  s.iLinkRateUSB2 = 42830;
  s.Modes[0].iMinHMAX = 138;
  s.eBinRule = Bin_Rule::kHardwareEvery;  // the sensor bins the frame it sends
  s.eDDRSwitch = Ddr_Switch::kNone;
  s.Worker.bModelFrameSize = false;
  s.Worker.bDDRReload = false;
  s.Worker.bEmptyExemptInLongSnap = false;
  return s;
}

}  // namespace

const std::array<Model_Record, 2> kRad185Models = {
    rad185("CCameraS185MC", 0x185A, "KTR RAD185MC", "RAD185MC"),
    rad185("CCameraS185MC_C", 0x185B, "KTR RAD185MC-Cool", "RAD185MC-C"),
};

const std::array<Register_Entry, 99> kRad185StartupList = {{
    {0x3003, 0x01}, {kSleepRegister, 20}, {0x300E, 0x00}, {0x301D, 0x08}, {0x301E, 0x02}, {0x3048, 0x33}, {0x311D, 0x0A},
    {0x3123, 0x0F}, {0x3147, 0x87}, {0x31E1, 0x9E}, {0x31E2, 0x01}, {0x31E5, 0x05}, {0x31E6, 0x05}, {0x31E7, 0x3A},
    {0x31E8, 0x3A}, {0x3203, 0xC8}, {0x3207, 0x54}, {0x3213, 0x16}, {0x3215, 0xF6}, {0x321A, 0x14}, {0x321B, 0x51},
    {0x3229, 0xE7}, {0x322A, 0xF0}, {0x322B, 0x10}, {0x3231, 0xE7}, {0x3232, 0xF0}, {0x3233, 0x10}, {0x323C, 0xE8},
    {0x323D, 0x70}, {0x3243, 0x08}, {0x3244, 0xE1}, {0x3245, 0x10}, {0x3247, 0xE7}, {0x3248, 0x60}, {0x3249, 0x1E},
    {0x324B, 0x00}, {0x324C, 0x41}, {0x3250, 0x30}, {0x3251, 0x0A}, {0x3252, 0xFF}, {0x3253, 0xFF}, {0x3254, 0xFF},
    {0x3257, 0xF0}, {0x325A, 0xA6}, {0x325D, 0x14}, {0x325E, 0x51}, {0x3260, 0x00}, {0x3261, 0x61}, {0x3266, 0x30},
    {0x3275, 0xE7}, {0x3281, 0xEA}, {0x3282, 0x70}, {0x3285, 0xFF}, {0x328A, 0xF0}, {0x328D, 0xB6}, {0x328E, 0x40},
    {0x3290, 0x42}, {0x3291, 0x51}, {0x3292, 0x1E}, {0x3294, 0xC4}, {0x3295, 0x20}, {0x3297, 0x50}, {0x3298, 0x31},
    {0x3299, 0x1F}, {0x329B, 0xC0}, {0x329C, 0x60}, {0x329E, 0x4C}, {0x329F, 0x71}, {0x32A0, 0x1F}, {0x32A2, 0xB6},
    {0x32A3, 0xC0}, {0x32A4, 0x0B}, {0x32A9, 0x24}, {0x32AA, 0x41}, {0x32B0, 0x25}, {0x32B1, 0x51}, {0x32B7, 0x1C},
    {0x32B8, 0xC1}, {0x32B9, 0x12}, {0x32BE, 0x1D}, {0x32BF, 0xD1}, {0x32C0, 0x12}, {0x32C2, 0xA8}, {0x32C3, 0xC0},
    {0x32C4, 0x0A}, {0x32C5, 0x1E}, {0x32C6, 0x21}, {0x32C9, 0xB0}, {0x32CA, 0x40}, {0x32CC, 0x26}, {0x32CD, 0xA1},
    {0x32D0, 0xB6}, {0x32D1, 0xC0}, {0x32D2, 0x0B}, {0x32D4, 0xE2}, {0x32D5, 0x40}, {0x32D8, 0x4E}, {0x32D9, 0xA1},
    {0x32EC, 0xF0},
}};

const Rad185_Layout kRad185Layout = [] {
  Rad185_Layout l;
  l.by3044Normal = 0x61;
  l.by3044HighSpeed = 0x60;
  l.iHStart = l.iHStartBinned = 4;
  l.iVStart = 13;
  l.iVStartBinned = 7;
  l.iFrameBlankLines = 20;
  l.iEstimateBlankLines = 21;
  l.lMaxFPSExposureLimitUs = 499999;
  l.aiBin2Offsets = {-4, 0, -4, 0};  // four columns left in both phases
  return l;
}();

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = 0x3001;
// The most that the three-byte frame length written to FPGA register 16 can hold.
constexpr int64_t kMaxFrameLength = 0xFFFFFF;

}  // namespace

template <typename Base>
CCameraS185<Base>::CCameraS185(const Ktr::Model_Record& record, const Ktr::Rad185_Layout& layout)
    : CCameraLatchedFpga<Base>(record), Layout(layout) {
  // The table holds 16 entries per bin factor, so the four offsets land at the start of the
  // entries for bin 2.
  std::copy(layout.aiBin2Offsets.begin(), layout.aiBin2Offsets.end(), this->pBinOffsets.get() + 2 * 16);
}

template <typename Base>
void CCameraS185<Base>::HoldSensorForExposure(bool on) {
  if (Layout.bExposureSensorHold) this->WriteSensorReg8(0x305C, on ? 0x10 : 0x20);
}

template <typename Base>
void CCameraS185<Base>::WriteReg0(bool running) {
  const bool long_mode = this->bLongExpMode;
  // Register 0 is written whole: bit 0x10 marks stopped and 0xC0 long-exposure mode, over a base
  // of 0x21. bLongExpMode must therefore be updated before the call.
  this->WriteFPGAReg(0, running ? (long_mode ? 0xE1 : 0x21) : (long_mode ? 0xF1 : 0x31));
}

template <typename Base>
bool CCameraS185<Base>::InitCamera() {
  if (!this->IsOpened()) return false;
  this->thrWorking.SetFunc(this->WorkerBody());
  this->thrTrigger.SetFunc(this->TriggerBody());
  this->InitBuffers();
  this->SetHPCStates(true);
  this->GetFPGAVersion(&this->usFPGAVersion, this->abyFPGADate);
  StartSensor();
  this->WriteFPGAReg(0, 0);
  SleepMs(20);
  this->SendVendorCmd(0xAF);
  this->WriteSensorReg8(0x3002, 1);
  this->WriteSensorReg8(0x3049, 0);
  // Sets the same 0x10 bit as WriteReg0's stopped values; StartSensorStreaming clears it.
  this->WriteFPGAReg(0, 0x30);
  this->WriteFPGAReg(10, 1);
  {
    Ktr::Fpga_Latch latch(*this);
    Ktr::Write_FPGA_Bytes(*this, 12, 0x80808080u, 4);
  }
  this->StartCooler();
  this->SetGamma(this->iGamma);
  this->SetWB(this->iWB_R, this->iWB_B, this->bAutoWB);
  SetOffset(this->iOffset);
  if (this->bAutoBandwidth) this->iBandwidthPerc = AutoBandwidthPercent();
  // Must precede SetExp below, which divides by the iFclk set here.
  InitCMOSClk();
  this->SetGain(this->iGain, this->bAutoGain);
  SetExp(this->lExpTimeUs, this->bAutoExp);
  return true;
}

template <typename Base>
void CCameraS185<Base>::StartSensor() {
  Ktr::Write_Sensor_List(*this, Ktr::kRad185StartupList);
  // 0x3044 and 0x3005 get only starting values here; SetOutput16Bits rewrites both for the chosen
  // depth and bin.
  const Ktr::Register_Entry after[] = {{0x305E, 0x20}, {0x3063, 0x74}, {0x3044, 0xE1},
                                       {0x3005, 0x01}, {0x3036, 0x0C}, {0x3007, 0x40}};
  Ktr::Write_Sensor_List(*this, after);
}

template <typename Base>
bool CCameraS185<Base>::InitCMOSClk() {
  // Tested first because high speed has no effect in the sensor's own bin.
  if (Binned2x2()) return SetCMOSClk(4640);
  return SetCMOSClk(this->bHighSpeed && !this->b16BitOutput ? 18560 : 9280);
}

template <typename Base>
bool CCameraS185<Base>::SetCMOSClk(int clock) {
  if (!this->IsOpened()) return false;
  DbgPrint("SetCMOSClk", "set clk %d M!\n", clock);
  int select = 2;
  this->iMinHMAX = 138;
  if (clock == 9280) {
    select = 1;
  } else if (clock == 18560) {
    select = 0;
  } else if (clock == 4640 && Binned2x2()) {
    // Select 0 serves both 18,560 and the binned 4,640; only the bin allows the shorter line. 70
    // clocks at 4,640 kHz take 15.1 us, close to the 14.9 us of 138 clocks at 9,280.
    select = 0;
    this->iMinHMAX = 70;
  }
  this->WriteSensorReg8(0x3009, static_cast<uint16_t>(select));
  this->iFclk = clock;
  return true;
}

template <typename Base>
bool CCameraS185<Base>::InitSensorMode(bool /*hardware_bin*/, int bin, bool /*high_speed*/, int /*image_type*/) {
  // Only the bin factor is kept; Cam_SetResolution and InitCMOSClk program what follows from it.
  this->iBin = bin;
  return true;
}

template <typename Base>
bool CCameraS185<Base>::SetResolution(int width, int height, int bin, int image_type) {
  if (!this->ResolutionAllowed(width, height, bin, image_type)) return false;
  // The sensor's bin needs an even height and a width divisible by 8: 968 x 612 passes, 972 x 612
  // is refused before anything is stored.
  if (this->bHardwareBin && bin == 2 && (height % 2 != 0 || width % 8 != 0)) return false;
  const bool wide = image_type == 3 || image_type == 4;
  this->RestartingWhenResized(this->ReadoutBytes(width, height, bin, wide), [&] {
    this->iRoiHeight = height;
    this->iRoiWidth = width;
    this->iOutputMode = image_type;
    this->iBin = bin;
    // Centres the window in full-resolution pixels: 968 columns at bin 2 cover 1936 of 1944, so
    // the start is 4.
    this->iStartX = (this->iMaxWidth - bin * width) / 2;
    this->iStartY = (this->iMaxHeight - bin * height) / 2;
    this->SetStartPos(this->iStartX, this->iStartY);
    SetOutput16Bits(wide);
    Cam_SetResolution();
    InitCMOSClk();
    this->SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
    SetExp(this->lExpTimeUs, this->bAutoExp);
  });
  return true;
}

template <typename Base>
bool CCameraS185<Base>::SetHardwareBin(bool on) {
  if (this->iBin != 2) {
    this->bHardwareBin = on;
    return true;
  }
  const int w = this->iRoiWidth, h = this->iRoiHeight;
  // Checked before the flag is stored, so a refusal changes nothing. The width must divide by 4
  // even when switching the bin off.
  if (w % 4 != 0 || (on && (h % 2 != 0 || w % 8 != 0))) return false;
  this->bHardwareBin = on;
  // The flag is the whole change, so the reconfiguration has no extra step to run.
  this->Reconfigure([] {});
  return true;
}

template <typename Base>
void CCameraS185<Base>::SetOutput16Bits(bool on) {
  this->b16BitOutput = on;
  // High speed takes effect only for unbinned 8-bit output; other cases use the normal depth
  // value, with 0x10 in FPGA register 10 marking 16-bit output.
  if (this->bHighSpeed && !on && !Binned2x2()) {
    this->WriteSensorReg8(0x3044, Layout.by3044HighSpeed);
    this->WriteSensorReg8(0x3005, 0);
    this->WriteFPGAReg(10, 0);
  } else {
    this->WriteSensorReg8(0x3044, Layout.by3044Normal);
    this->WriteSensorReg8(0x3005, Binned2x2() ? 0 : 1);
    this->WriteFPGAReg(10, on ? 0x11 : 1);
  }
  this->iLinkRate = this->LinkRate();
}

template <typename Base>
bool CCameraS185<Base>::SetHighSpeedMode(bool on) {
  this->bHighSpeed = on;
  // The stored flag is enough here: the next SetResolution reads it through SetOutput16Bits and
  // InitCMOSClk.
  if (Binned2x2()) return true;
  SetOutput16Bits(this->b16BitOutput);
  InitCMOSClk();
  this->SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
  // The same time needs a new line count after a clock change: with 138-clock lines, 10,000 us is
  // 672 lines at 9,280 kHz but 1,344 at 18,560.
  SetExp(this->lExpTimeUs, this->bAutoExp);
  SetOffset(this->iOffset);
  return true;
}

template <typename Base>
void CCameraS185<Base>::AlignStart(int& x, int& y) {
  // Rounds down, so (503, 301) becomes (500, 300). Even starts keep the colour mosaic in phase.
  x -= x % 4;
  y -= y % 2;
}

template <typename Base>
void CCameraS185<Base>::ProgramWindowStart() {
  Ktr::Write_Held_Words(*this, kHold, 0x303C, this->iStartX, 0x3038, this->iStartY);
}

template <typename Base>
bool CCameraS185<Base>::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  const bool binned = Binned2x2();
  Ktr::Fpga_Latch latch(*this);
  this->WriteSensorReg8(0x3006, binned ? 0x22 : 0);
  this->WriteFPGAReg(2, binned ? Layout.iHStartBinned : Layout.iHStart);
  this->WriteFPGAReg(6, binned ? Layout.iVStartBinned : Layout.iVStart);
  // The sensor window is in unbinned pixels, while the FPGA gets the size that arrives. For 968 x
  // 612 at bin 2 the sensor gets 1936 x 1224; the FPGA gets 968 x 612 with the sensor's bin and
  // 1936 x 1224 without it.
  Ktr::Write_Sensor_Bytes(*this, 0x303E, static_cast<uint32_t>(this->iRoiWidth * this->iBin), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x303A, static_cast<uint32_t>(this->iRoiHeight * this->iBin), 2);
  Ktr::Write_FPGA_Bytes(*this, 8, static_cast<uint32_t>(WindowRows()), 2);
  Ktr::Write_FPGA_Bytes(*this, 4, static_cast<uint32_t>(WindowColumns()), 2);
  return true;
}

template <typename Base>
bool CCameraS185<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  this->bAutoExp = auto_exp;
  const int64_t t = std::clamp<int64_t>(exposure_us, this->Record.Ranges.iExpMin, this->Record.Ranges.iExpMax);
  this->lExpTimeUs = t;
  if (t >= this->Record.lLongExpFromUs) {
    if (!this->bLongExpMode) {
      this->bLongExpMode = true;
      WriteReg0(this->IsCapturing());
      if (Layout.bLongModeReg25) this->SetFPGAReg25Bit0(true);
      DbgPrint("SetExp", "-----Enter long exp mode\n");
    }
  } else if (this->bLongExpMode) {
    DbgPrint("SetExp", "-----Exit long exp mode\n");
    if (Layout.bLongModeReg25) this->SetFPGAReg25Bit0(false);
    this->bLongExpMode = false;
    WriteReg0(this->IsCapturing());
    // Comes before the line time is computed below, because it sets iFclk.
    InitCMOSClk();
  }
  const int R = WindowRows(), blank = Layout.iFrameBlankLines;
  // Line time in microseconds: 138 clocks at 9,280 kHz give 14.87 us, so 1,224 rows plus 20 blank
  // lines take 18,499 us.
  const float D = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
  this->iFrameTimeUs = Ktr::Trunc32(static_cast<float>(R + blank) * D);
  const int64_t lines = Ktr::Trunc64(static_cast<float>(t) / D);
  int64_t vmax = 0, shs = 0;
  // An exposure longer than the frame stretches the frame and leaves the shutter at 0: 50,000 us
  // is 3,362 lines, so vmax is 3,363. A shorter one keeps the frame and delays the shutter: for
  // 1,224 rows, 10,000 us is 672 lines, giving vmax 1,245 and shutter 572.
  if (t > this->iFrameTimeUs) {
    vmax = lines + 1;
  } else {
    vmax = R + blank + 1;
    // The upper bound keeps iExpReg from going below 0 when the exposure is shorter than one line.
    shs = std::clamp<int64_t>(R + blank - lines, Layout.iMinShutter, vmax - 2);
  }
  vmax = std::min(vmax, kMaxFrameLength);
  this->iExpReg = static_cast<int>(vmax - shs - 2);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(vmax),
           static_cast<unsigned>(shs), static_cast<double>(D), this->iFrameTimeUs, this->bLongExpMode ? 1 : 0,
           static_cast<int>(t));
  // Held until the function returns, after WriteExposure has run, so the new frame length and
  // shutter fall within one hold.
  Ktr::Register_Hold hold(*this, kHold);
  {
    Ktr::Fpga_Latch latch(*this);
    Ktr::Write_FPGA_Bytes(*this, 16, static_cast<uint32_t>(vmax), 3);
  }
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shs));
}

template <typename Base>
bool CCameraS185<Base>::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  // The frame length is not needed here, as SetExp has already given it to the FPGA.
  return Ktr::Write_Sensor_Bytes(*this, 0x3020, shutter, 3);
}

template <typename Base>
bool CCameraS185<Base>::WriteGain(int gain) {
  // The division truncates, so gains 99 to 101 all write 33; the maximum of 480 writes 160 and
  // fits the byte.
  return this->WriteSensorReg8(0x3014, static_cast<uint16_t>(gain / 3));
}

template <typename Base>
bool CCameraS185<Base>::SetOffset(int offset) {
  this->iOffset = offset;
  return WriteOffset(offset);
}

template <typename Base>
bool CCameraS185<Base>::WriteOffset(int offset) {
  // The range reaches 500, which needs both bytes: 0x01 here and 0xF4 below.
  this->WriteSensorReg8(0x300B, static_cast<uint16_t>((offset >> 8) & 0xFF));
  return this->WriteSensorReg8(0x300A, static_cast<uint16_t>(offset & 0xFF));
}

template <typename Base>
void CCameraS185<Base>::StartSensorStreaming() {
  this->WriteSensorReg8(0x3000, 0);
  // The sensor gets 10 ms after its start before the FPGA runs; StopSensorStreaming undoes the two
  // in reverse order.
  SleepMs(10);
  WriteReg0(true);
}

template <typename Base>
void CCameraS185<Base>::StopSensorStreaming() {
  WriteReg0(false);
  this->WriteSensorReg8(0x3000, 1);
}

// The member bodies live in this source file and the header declares these instantiations extern,
// so another base class needs a line in both places.
template class CCameraS185<CCameraBase>;
template class CCameraS185<CCameraCool>;

CCameraS185MC::CCameraS185MC() : CCameraS185<CCameraBase>(Ktr::kRad185Models[0], Ktr::kRad185Layout) {}

CCameraS185MC_C::CCameraS185MC_C() : CCameraS185<CCameraCool>(Ktr::kRad185Models[1], Ktr::kRad185Layout) {}
