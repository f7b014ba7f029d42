// The KTC1600 models: their records, the sensor's start-up list, mode tables and sequences,
// and the sensor programming, timing, exposure and long exposure the seven classes share.

#include "sdk/ktr/models/CCameraS1600.h"

#include <algorithm>
#include <climits>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Ktr {

namespace {

// Runs one sensor in two builds, with and without a DDR buffer, which differ in clock and line
// figures but share the methods. InitSensorBinning picks a register table from the bin, depth and
// speed flags and sets the shortest line; the line length then gives the frame time, and SetExp
// derives frame length and shutter from both. The frame length goes to the FPGA, the shutter to
// the sensor. The sensor rests in standby between streams, so StartSensorStreaming wakes it and
// applies the settings again. From lLongExpThresholdUs on, SetExp switches to long-exposure mode,
// whose exposures LongExposure times in software.
constexpr Model_Record ktc1600(const char* class_name, int product_id, const char* name, const char* key, bool ddr,
                               bool colour) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, ddr, colour);
  s.iMaxWidth = 4656;
  s.iMaxHeight = 3520;
  s.dPixelSizeUm = 3.8;
  s.iADCBitDepth = 12;
  s.iBayerPattern = KTC_BAYER_GR;
  s.bHasST4 = true;
  s.fElecPerADU = 4.96f;
  s.aiGainOffsetRef = {10, 21, 300, 50};
  s.Ranges.iGainMax = 600;
  s.Ranges.iGainDefault = 0;
  s.iGain = 0;
  s.Ranges.iOffsetMax = 100;
  s.Ranges.iOffsetDefault = 10;
  s.iOffset = 10;
  // Only for mono models: the adjustment uses FPGA registers 13 and 14, which carry the white
  // balance on colour models.
  if (!colour) {
    s.Ranges.iPatternAdjustMin = -2;
    s.Ranges.iPatternAdjustMax = 4;
    s.bHasPatternAdjust = true;
  }
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 300;
  // The two clocks go with different line figures for nearly the same line time: 367 ticks at 20
  // MHz are 18.35 us, 680 at 37.125 MHz are 18.32 us. Clock and line length have to be changed as
  // a pair.
  s.iCMOSClk = ddr ? 20000 : 37125;
  s.iMinCMOSClk = s.iCMOSClk;
  s.usHMAX = ddr ? 367 : 680;
  s.bHasHardwareBin = true;
  s.bStoresHardwareBin = true;
  s.eBinRule = Bin_Rule::kHardware2And3;
  s.iLinkRateUSB3 = 390906;
  s.iLinkRateUSB2 = 43272;
  // The 12-bit readout's shortest line until InitSensorBinning picks a mode; a frame takes 200
  // lines beyond its rows (199 in the frame time).
  s.Modes[static_cast<size_t>(Readout_Mode::kNormal)] = {ddr ? 367 : 680, 200, 0, 0};
  // Without the buffer the switch changes nothing: no timing formula may take its DDR branch.
  s.eDDRSwitch = ddr ? Ddr_Switch::kFPGA : Ddr_Switch::kNone;
  s.bMonoAsGrey = true;
  s.bLogsDestructor = true;
  s.pszMaxFPSLog = "calc fps: clk:%d data:%2.1f fps:%2.1f framelen:%dms  pkg:%d \n";
  s.bMaxFPSLogsFrameTime = true;
  s.lMaxFPSUpToUs = INT64_MAX;
  s.Worker.eStart = Worker_Rules::Start::kResetAtStream;
  s.Worker.uStartSettleMs = 20;
  return s;
}

// A row of the maker's lists whose register and value are both unknown.
constexpr Register_Entry kUnknownRow = Unknown_Entry(0);

// The size is the sum of the groups: 5 opening rows, 24 for registers 4 to 27 and 3 more make 32,
// then 443 and the closing 3 give 478. Adding a row to a group means raising the size in each
// place it is spelled out.
constexpr std::array<Register_Entry, 478> init_regs() {
  std::array<Register_Entry, 478> t{};
  size_t n = 0;
  for (const Register_Entry& e : {Register_Entry{10, 1}, {1, 44}, {2, 3}, {3, 2025}, {0, 3}}) t[n++] = e;
  for (uint16_t reg = 4; reg < 28; ++reg) t[n++] = Unknown_Entry(reg);
  t[n++] = {28, 8};
  t[n++] = {0, 0x53};
  t[n++] = {10, 0};
  // 443 rows of registers 31 to 499 in ascending order; of those only these are known (where
  // among the 443 each stands is not, so they lead, in their order).
  const size_t middle_end = n + 443;
  for (const Register_Entry& e :
       {Register_Entry{48, 4094}, {82, 256}, {83, 256}, {84, 256}, {85, 256}, {87, 2}, {95, 7}, {96, 16},
        {97, 2167}, {194, 0x4003}, {476, 34}, {477, 3555}})
    t[n++] = e;
  while (n < middle_end) t[n++] = kUnknownRow;
  t[n++] = {255, 0};
  t[n++] = {kSleepRegister, 10};
  t[n++] = {0, 0x173};
  return t;
}

// The rows that select each mode, by register, in the tables' order (4 and 266 share a
// value); the other 58 rows of each table are not known.
constexpr std::array<uint16_t, 14> kModeRegisters = {4, 48, 80, 194, 266, 270, 441, 442, 443, 485, 486, 487, 488, 498};
// Values pair with kModeRegisters by position, so both lists keep one order. One opening row, 14
// selecting rows, 58 fillers and 2 closing rows make the 75.
constexpr std::array<Register_Entry, 75> mode_table(const std::array<uint16_t, 14>& values) {
  std::array<Register_Entry, 75> t{};
  size_t n = 0;
  t[n++] = {0, 0x73};
  for (size_t i = 0; i < values.size(); ++i) t[n++] = {kModeRegisters[i], values[i]};
  while (n < t.size() - 2) t[n++] = kUnknownRow;
  t[n++] = {255, 0};
  t[n++] = {0, 0x173};
  return t;
}

}  // namespace

// The constructors at the end pick their record by position, so a row moved here would give a
// class another model's identity and timing.
const std::array<Model_Record, 7> kKtc1600Models = {
    ktc1600("CCameraS1600MM_Pro", 0x1604, "KTR KTC1600MM Pro", "KTC1600MM-Pro", true, false),
    ktc1600("CCameraS1600MC", 0x1600, "KTR KTC1600MC", "KTC1600MC", false, true),
    ktc1600("CCameraS1600MC_Pro", 0x1605, "KTR KTC1600MC Pro", "KTC1600MC-Pro", true, true),
    ktc1600("CCameraS1600MC_C", 0x1601, "KTR KTC1600MC-Cool", "KTC1600MC-C", false, true),
    ktc1600("CCameraS1600MM_C", 0x1603, "KTR KTC1600MM-Cool", "KTC1600MM-C", false, false),
    ktc1600("CCameraS1600MM", 0x1602, "KTR KTC1600MM", "KTC1600MM", false, false),
    ktc1600("CCameraS1600GT", 0x1606, "KTR KTC1600GT", "KTC1600GT", true, false),
};

const std::array<Register_Entry, 478> kS1600InitRegs = init_regs();

// InitSensorBinning indexes these with the same constants as its own list of choices: 2 x 2, 3 x
// 3, 10-bit, 12-bit. The order of both has to agree with those constants.
const std::array<std::array<Register_Entry, 75>, 4> kS1600ModeTables = {
    mode_table({356, 1022, 0x805A, 0x4000, 356, 677, 2560, 2560, 1280, 1, 3, 1, 3, 512}),
    mode_table({356, 1022, 0x806C, 0x4000, 356, 730, 6144, 6144, 3072, 3, 3, 3, 3, 512}),
    mode_table({4454, 1022, 0x8000, 0x4000, 4454, 0, 1536, 1536, 512, 1, 1, 1, 1, 0}),
    mode_table({359, 4094, 0x8000, 0x4003, 359, 0, 1280, 1280, 512, 1, 1, 1, 1, 0}),
};

const std::array<Register_Entry, 8> kS1600WakeUp = {{
    {28, 0}, {0, 0x53}, {5, 0x1000}, {17, 0x3C43}, {kSleepRegister, 10}, {28, 8}, {6, 0x7C00}, {0, 0x173},
}};
// The wake-up rows with a shorter pause and with registers 95 and 97 changed as well. The standby
// list sets those two back to 7 and 2167, their start-up values.
const std::array<Register_Entry, 10> kS1600LongExpEnd = {{
    {28, 0}, {0, 0x53}, {5, 0x1000}, {17, 0x3C43}, {kSleepRegister, 1}, {95, 13}, {97, 0}, {28, 8}, {6, 0x7C00},
    {0, 0x173},
}};
const std::array<Register_Entry, 7> kS1600Standby = {{
    {95, 7}, {97, 2167}, {5, 0}, {0, 0}, {6, 0x73FF}, {17, 0x3C42}, {28, 1},
}};

// Splits a gain over two stages. Gain 150 is 150 / 0.9375 + 256 = 416 in the first; at 300 it
// reaches 576 and stays there. Gain 301 then gives 257 in the second.
Ktc1600_Gain Ktc1600_Gain_Of(int gain) {
  // 0.9375 gain units a register step, the first stage up to 300, then the second.
  Ktc1600_Gain g;
  gain = std::clamp(gain, 0, 600);
  if (gain <= 300) {
    g.iStage1 = static_cast<int>(gain / 0.9375 + 256);
  } else {
    g.iStage1 = 576;
    g.iStage2 = static_cast<int>((gain - 300) / 0.9375 + 256);
    // Gain 599 still gives 574, but 600 would give 576 and is held at 575.
    if (g.iStage2 > 574) g.iStage2 = 575;
  }
  return g;
}

}  // namespace Ktr

namespace {

// The 24 bits that the three FPGA registers in WriteExposure can take.
constexpr uint32_t kMaxFrameLength = 0xFFFFFF;
constexpr int kHStartBase = 60;  // FPGA register 2's start in every mode

struct Mode_Choice {
  size_t table;
  int fpga_v_start;
  int min_hmax_ddr, min_hmax;
  const char* log;
};

}  // namespace

template <typename Base>
CCameraS1600<Base>::CCameraS1600(const Ktr::Model_Record& record) : CCameraModelFrame<Base>(record) {
  // The dark frame of a hardware bin sums its pixels.
  this->bDarkBinSum = true;
  // A hot pixel of the binned readout: (column, row) offsets for even and odd positions.
  constexpr int8_t kOffsets[3][4] = {{0, -2, 0, -2}, {0, -4, -2, -6}, {0, 2, 0, 2}};
  // Each bin owns 16 entries of the table, so bins 2, 3 and 4 fill the first four from entries 32,
  // 48 and 64.
  for (int bin = 2; bin <= 4; ++bin) std::copy_n(kOffsets[bin - 2], 4, this->pBinOffsets.get() + bin * 16);
}

template <typename Base>
void CCameraS1600<Base>::WriteFPGAHeld(std::initializer_list<std::pair<int, int>> writes) {
  // Values are cut to their low byte, so a caller passes a word as {reg, v}, {reg + 1, v >> 8}.
  // Groups must not be nested: the inner one would clear register 1 and end the outer hold early.
  this->WriteFPGAReg(1, 1);  // the FPGA takes the group at once
  for (const auto& [reg, value] : writes) this->WriteFPGAReg(reg, static_cast<uint8_t>(value & 0xFF));
  this->WriteFPGAReg(1, 0);
}

template <typename Base>
int CCameraS1600<Base>::StreamingReg0() const {
  // Bit 1 marks a binned readout in either mode. In long-exposure mode the value has bit 4 clear
  // where StopSensorStreaming's 0xF1 has it set.
  const bool binning = SensorBinning();
  if (this->bLongExpMode) return binning ? 0xE3 : 0xE1;
  return this->iFPGAReg0Base | (binning ? 0x02 : 0);
}

// ---- Sensor sequences.

template <typename Base>
void CCameraS1600<Base>::StartSensor() {
  Ktr::Write_Register_List(Ktr::kS1600InitRegs,
                           [this](uint16_t reg, uint16_t value) { return this->WriteSensorReg16(reg, value); });
}

template <typename Base>
void CCameraS1600<Base>::SensorWakeUp() {
  Ktr::Write_Register_List(Ktr::kS1600WakeUp,
                           [this](uint16_t reg, uint16_t value) { return this->WriteSensorReg16(reg, value); });
}

template <typename Base>
void CCameraS1600<Base>::SensorStandby() {
  Ktr::Write_Register_List(Ktr::kS1600Standby,
                           [this](uint16_t reg, uint16_t value) { return this->WriteSensorReg16(reg, value); });
}

template <typename Base>
void CCameraS1600<Base>::SensorLongExpBegin() {
  this->WriteSensorReg16(17, 0x3C40);
  // Register 0 is left at a value that depends on the buffer; the rows of SensorLongExpEnd write
  // it again when the exposure is over.
  this->WriteSensorReg16(0, this->bDDRBuffer ? 0x73 : 0);
}

template <typename Base>
void CCameraS1600<Base>::SensorLongExpEnd() {
  Ktr::Write_Register_List(Ktr::kS1600LongExpEnd,
                           [this](uint16_t reg, uint16_t value) { return this->WriteSensorReg16(reg, value); });
}

// ---- Start-up.

template <typename Base>
bool CCameraS1600<Base>::InitCamera() {
  if (!this->IsOpened()) return false;
  this->thrWorking.SetFunc(this->WorkerBody());
  this->thrTrigger.SetFunc(this->TriggerBody());
  this->InitBuffers();
  this->SetHPCStates(true);
  this->GetFPGAVersion(&this->usFPGAVersion, this->abyFPGADate);
  this->WriteFPGAReg(11, 0x80);
  SleepMs(20);
  this->WriteFPGAReg(11, 0);
  StartSensor();
  this->WriteFPGAReg(0, 0);
  SleepMs(20);
  // A failed buffer test ends the start-up here, before the cooler is started or any setting is
  // written.
  if (DDRModel() && !this->FPGADDRTest()) return false;
  this->WriteFPGAReg(0, 0x31);  // stopped
  // Bit 6 bypasses the DDR buffer; bit 0 is the 12-bit ADC timing.
  this->WriteFPGAReg(10, DDRModel() && !this->bDDRBuffer ? 0x41 : 0x01);
  this->StartCooler();

  this->SetGamma(this->iGamma);
  // This call and the next share FPGA registers 13 and 14. SetWB does nothing on mono models and
  // SetPatternAdjust nothing on colour ones, so one of the two takes effect.
  SetWB(this->iWB_R, this->iWB_B, this->bAutoWB);
  SetPatternAdjust(this->iPatternAdjust);
  this->SetOffset(this->iOffset);
  if (this->bAutoBandwidth) this->iBandwidthPerc = this->bUSB3Host ? 100 : 80;
  // Has to be set before SetExp, which compares the exposure with it. Only an unbuffered model on
  // a slower host waits until 5 s before it changes mode; the others do so at 2 s.
  lLongExpThresholdUs = DDRModel() || this->bUSB3Host ? 2000000 : 5000000;
  this->InitCMOSClk();
  // Supplies iMinHMAX for the mode, so it comes before the bandwidth turns into a line length.
  InitSensorBinning(this->iBin);
  this->SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
  this->SetGain(this->iGain, this->bAutoGain);
  SetExp(this->lExpTimeUs.load(), this->bAutoExp);
  // The sensor is left asleep until StartSensorStreaming or SetResolution wakes it.
  SensorStandby();
  return true;
}

// ---- Readout modes and window.

template <typename Base>
void CCameraS1600<Base>::InitSensorBinning(int bin) {
  // Opens the FPGA hold that the last line of the method releases, so start positions and pixel
  // mode change together with the readout.
  this->WriteFPGAReg(1, 1);
  this->iBin = bin;
  static constexpr Mode_Choice kChoices[4] = {
      {Ktr::kKtc1600Bin2, 8, 214, 397, "-----Binning 2-------\n"},
      {Ktr::kKtc1600Bin3, 6, 214, 397, "-----Binning 3-------\n"},
      {Ktr::kKtc1600Mode10Bit, 13, 240, 435, "-----Binning 1 10bit-------\n"},
      {Ktr::kKtc1600Mode12Bit, 13, 367, 680, "-----Binning 1 12bit-------\n"},
  };
  const bool wide = this->b16BitOutput;
  const Mode_Choice* choice = nullptr;
  // Bin 4 uses the sensor's 2 x 2 table, since it has none of its own. Without the hardware bin
  // every bin reads full pixels, in 10 bits only for fast 8-bit output. A hardware bin outside 1
  // to 4 matches no branch, and then only iBin changes.
  if (this->bHardwareBin && (bin == 2 || bin == 4)) {
    choice = &kChoices[Ktr::kKtc1600Bin2];
  } else if (this->bHardwareBin && bin == 3) {
    choice = &kChoices[Ktr::kKtc1600Bin3];
  } else if (!this->bHardwareBin || bin == 1) {
    choice = &kChoices[!wide && this->bHighSpeed ? Ktr::kKtc1600Mode10Bit : Ktr::kKtc1600Mode12Bit];
  }
  if (choice) {
    Ktr::Write_Register_List(Ktr::kS1600ModeTables[choice->table],
                             [this](uint16_t reg, uint16_t value) { return this->WriteSensorReg16(reg, value); });
    const bool binned = choice->table == Ktr::kKtc1600Bin2 || choice->table == Ktr::kKtc1600Bin3;
    if (binned) {
      this->WriteFPGAReg(2, kHStartBase);
      this->WriteFPGAReg(6, static_cast<uint8_t>(choice->fpga_v_start));
    }
    // Register 10 bit 0: the 12-bit ADC timing; bit 4: 16-bit output.
    this->SetFPGAPixelMode(choice->table == Ktr::kKtc1600Mode12Bit ? 1 : 0,
                           choice->table != Ktr::kKtc1600Mode10Bit && wide);
    int min_hmax = DDRModel() ? choice->min_hmax_ddr : choice->min_hmax;
    // 16-bit output needs a longer line than the table's 12-bit figure: 469 ticks at 20 MHz and
    // 871 at 37.125 MHz are both about 23.5 us.
    if (choice->table == Ktr::kKtc1600Mode12Bit && wide) min_hmax = DDRModel() ? 469 : 871;
    this->iMinHMAX = min_hmax;
    DbgPrint("InitSensorBinning", "%s", choice->log);
    if (!binned) {
      this->WriteFPGAReg(2, kHStartBase);
      this->WriteFPGAReg(6, static_cast<uint8_t>(choice->fpga_v_start));
    }
  }
  this->WriteFPGAReg(1, 0);
}

template <typename Base>
bool CCameraS1600<Base>::InitSensorMode(bool /*hardware_bin*/, int bin, bool /*high_speed*/, int image_type) {
  // The mode follows the flags; its output depth is the image type's, which SetResolution
  // stores next.
  this->b16BitOutput = image_type == 3 || image_type == 4;
  InitSensorBinning(bin);
  return true;
}

template <typename Base>
void CCameraS1600<Base>::ProgramReadoutMode(Ktr::Readout_Mode /*mode*/, bool /*output_16bit*/) {
  InitSensorBinning(this->iBin);  // the mode follows the flags
}

template <typename Base>
void CCameraS1600<Base>::SetOutput16Bits(bool on) {
  // Only the flag and the link rate change here. The sensor follows when InitSensorBinning next
  // runs and reads the flag.
  this->b16BitOutput = on;
  this->iLinkRate = this->LinkRate();
}

template <typename Base>
bool CCameraS1600<Base>::SetResolution(int width, int height, int bin, int image_type) {
  // A hardware bin needs an even height and a width in steps of 8: 1160 passes, 1164 does not. The
  // test stands before the stream is stopped, so a refused size does not interrupt it.
  if (bin >= 2 && bin <= 4 && this->bHardwareBin && (height % 2 != 0 || width % 8 != 0)) return false;
  if (!this->ResolutionAllowed(width, height, bin, image_type)) return false;
  // The change ends with the sensor in standby: a running stream is started again after it.
  const bool was_capturing = this->IsCapturing();
  if (was_capturing) this->StopCapture();
  SensorWakeUp();
  CCameraModelFrame<Base>::SetResolution(width, height, bin, image_type);
  SensorStandby();
  if (was_capturing) this->StartCapture(false);
  return true;
}

template <typename Base>
void CCameraS1600<Base>::AlignStart(int& x, int& y) {
  // Chosen so that the start divides evenly by the bin and stays even afterwards, as
  // ProgramWindowStart needs. At bin 3 column 100 becomes 96, and 96 / 3 = 32; a step of 4 would
  // not divide by 3.
  const int step = this->iBin == 3 ? 6 : 4;
  x -= x % step;
  y -= y % 2;
}

template <typename Base>
void CCameraS1600<Base>::ProgramWindowStart() {
  DbgPrint("SetStartPos", "startPos: (%d, %d)\n", this->iStartX, this->iStartY);
  // Under the sensor's bin the FPGA counts binned columns (at bin 4 the 2 x 2 readout's).
  const int divisor = !SensorBinning() ? 1 : this->iBin == 4 ? 2 : this->iBin;
  // Column 96 under a sensor bin of 3 gives 32 + 60 = 92.
  const int h = this->iStartX / divisor + kHStartBase;
  WriteFPGAHeld({{2, h}, {3, h >> 8}});
  const bool capturing = this->IsCapturing();
  // A running FPGA is put in its stopped state while the sensor's first and last rows change, then
  // returned to the value for the current mode. This keeps a frame from being taken with one row
  // new and the other old.
  if (capturing) this->WriteFPGAReg(0, this->bLongExpMode ? 0xF1 : 0x31);
  this->WriteSensorReg16(476, static_cast<uint16_t>(this->iStartY + 32));
  // The sensor reads 4 rows more than the window: a start of 100 with 1000 rows at bin 1 gives 132
  // and 1136.
  this->WriteSensorReg16(477, static_cast<uint16_t>(this->iRoiHeight * this->iBin + this->iStartY + 36));
  if (capturing) this->WriteFPGAReg(0, static_cast<uint8_t>(StreamingReg0()));
}

template <typename Base>
bool CCameraS1600<Base>::Cam_SetResolution() {
  const int f = this->ReadoutFactor();
  const int rows = f * this->iRoiHeight, columns = f * this->iRoiWidth;
  DbgPrint("Cam_SetResolution", "SetResolution! start pos x:%d y:%d iHeight:%d iWidth:%d \n", this->iStartX,
           this->iStartY, rows, columns);
  // Sensor rows, bin times the picture's height, and not the rows read out that the FPGA gets
  // below. For 3520 rows, register 265 receives 3719, one less than the 200 extra lines SetExp
  // allows a frame.
  const int H = this->iRoiHeight * this->iBin;
  this->WriteFPGAReg(1, 1);
  for (const auto& [reg, value] : {std::pair{476, this->iStartY + 32}, {477, this->iStartY + H + 36}, {280, H + 47},
                                   {286, H + 47}, {284, H + 48}, {265, H + 199}})
    this->WriteSensorReg16(static_cast<uint16_t>(reg), static_cast<uint16_t>(value & 0xFFFF));
  for (const auto& [reg, value] : {std::pair{8, rows}, {9, rows >> 8}, {4, columns}, {5, columns >> 8}})
    this->WriteFPGAReg(reg, static_cast<uint8_t>(value & 0xFF));
  this->WriteFPGAReg(1, 0);
  return true;
}

template <typename Base>
bool CCameraS1600<Base>::SetHardwareBin(bool on) {
  const int bin = this->iBin;
  // Outside bins 2 to 4 the flag has no effect on the readout, so it is kept for a later bin and
  // nothing is written.
  if (bin < 2 || bin > 4) {
    this->bHardwareBin = on;
    return true;
  }
  const int w = this->iRoiWidth, h = this->iRoiHeight;
  if (on && (h % 2 != 0 || w % 8 != 0)) return false;
  // The size in sensor pixels has to fit too, which matters when the bin is turned off: at bin 2 a
  // width of 1164 gives 2328 and passes, 1162 gives 2324 and is refused.
  if ((h * bin) % 2 != 0 || (w * bin) % 8 != 0) return false;
  this->Reconfigure([this, on] {
    if (on == this->bHardwareBin) return;
    this->bHardwareBin = on;
    InitSensorBinning(this->iBin);
  });
  return true;
}

template <typename Base>
bool CCameraS1600<Base>::SetHighSpeedMode(bool on) {
  this->bHighSpeed = on;
  // The sensor's binned tables and 16-bit output ignore the speed flag, so the stream need not be
  // disturbed.
  if (SensorBinning() || this->b16BitOutput) return true;
  const bool was_capturing = this->IsCapturing();
  this->StopCapture();
  InitSensorBinning(this->iBin);
  Cam_SetResolution();
  this->SetStartPos(this->iStartX, this->iStartY);
  SetExp(this->lExpTimeUs.load(), this->bAutoExp);
  this->SetGain(this->iGain, this->bAutoGain);
  this->SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
  if (was_capturing) this->StartCapture(false);
  return true;
}

// ---- Timing and exposure.

template <typename Base>
void CCameraS1600<Base>::CalcFrameTime() {
  CCameraModelFrame<Base>::CalcFrameTime();  // the transfer time
  const float line_us = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
  // 3520 rows at 18.35 us a line give 3719 * 18.35, about 68.2 ms. SetExp uses this as the limit
  // between its two kinds of frame.
  this->iFrameTimeUs = Ktr::Trunc32(line_us * static_cast<float>(this->ReadoutFactor() * this->iRoiHeight + 199));
}

template <typename Base>
bool CCameraS1600<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  this->bAutoExp = auto_exp;
  const int64_t exposure = std::clamp<int64_t>(exposure_us, this->Record.Ranges.iExpMin, this->Record.Ranges.iExpMax);
  this->lExpTimeUs = exposure;
  const bool binning = SensorBinning();
  // The mode is written only on a crossing of the threshold, so repeated exposures on one side
  // leave FPGA register 0 alone.
  if (exposure >= lLongExpThresholdUs) {
    if (!this->bLongExpMode) {
      this->WriteFPGAReg(0, binning ? 0xA3 : 0xA1);
      this->bLongExpMode = true;
      DbgPrint("SetExp", "-----Enter long exp mode\n");
    }
  } else if (this->bLongExpMode) {
    DbgPrint("SetExp", "-----Exit long exp mode\n");
    this->WriteFPGAReg(0, static_cast<uint8_t>(this->iFPGAReg0Base | (binning ? 0x02 : 0)));
    this->InitCMOSClk();
    this->bLongExpMode = false;
  }
  const float line_us = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
  this->CalcMaxFPS();

  const int64_t rows = int64_t{this->ReadoutFactor()} * this->iRoiHeight;
  const int frame_us = this->iFrameTimeUs;
  int64_t vmax = 0, ssh = 1;
  // The buffered models' sensor keeps a frame's exposure in long-exposure mode; the FPGA's
  // trigger holds the real one.
  const int64_t e = DDRModel() && this->bLongExpMode ? frame_us : exposure;
  const int64_t lines = Ktr::Trunc64(static_cast<float>(e) / line_us);
  // With 3520 rows and 18.35 us lines, 10000 us is 544 lines: vmax 3720, ssh 3176. 100000 us is
  // longer than the 68 ms frame and gives 5449 lines: vmax 5450, with ssh left at 1.
  if (e > frame_us) {
    vmax = lines + 1;  // the frame is stretched to the exposure
  } else {
    vmax = rows + 200;
    ssh = vmax - lines;
  }
  // The shutter is a single 16-bit sensor register and must not be 0. The frame length ends at 24
  // bits, about 307 s of 18.3 us lines.
  ssh = std::clamp<int64_t>(ssh, 1, 0xFFFF);
  vmax = std::clamp<int64_t>(vmax, 0, kMaxFrameLength);
  this->iExpReg = static_cast<int>(vmax - ssh - 2);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(vmax),
           static_cast<unsigned>(ssh), static_cast<double>(line_us), frame_us, this->bLongExpMode ? 1 : 0,
           static_cast<int>(std::min<int64_t>(exposure, INT_MAX)));
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(ssh));
}

template <typename Base>
bool CCameraS1600<Base>::WriteExposure(uint32_t vmax, uint32_t shutter) {
  // The three bytes of the frame length and the start row are held until both are complete. The
  // shutter belongs to the sensor and is written after the release.
  this->WriteFPGAReg(1, 1);
  for (int i = 0; i < 3; ++i) this->WriteFPGAReg(16 + i, static_cast<uint8_t>((vmax >> (8 * i)) & 0xFF));
  if (SensorBinning()) {
    // The rows skipped at the top follow whether the frame is longer than the window.
    const bool short_frame = vmax < static_cast<uint32_t>(this->iBin * this->iRoiHeight + 48);
    const int start = this->iBin == 2 ? (short_frame ? 8 : 7) : (short_frame ? 6 : 5);
    this->WriteFPGAReg(6, static_cast<uint8_t>(start));
  }
  this->WriteFPGAReg(1, 0);
  return this->WriteSensorReg16(87, static_cast<uint16_t>(shutter & 0xFFFF));
}

// ---- Gain, offset, pattern, white balance.

template <typename Base>
bool CCameraS1600<Base>::WriteGain(int gain) {
  const Ktr::Ktc1600_Gain g = Ktr::Ktc1600_Gain_Of(gain);
  this->WriteSensorReg16(82, static_cast<uint16_t>(g.iStage1));
  // Written for low gains as well, so that coming down from above 300 does not leave the second
  // stage at its old value.
  this->WriteSensorReg16(84, static_cast<uint16_t>(g.iStage2));
  return true;
}

template <typename Base>
bool CCameraS1600<Base>::WriteOffset(int offset) {
  return this->WriteSensorReg16(460, static_cast<uint16_t>(offset));
}

template <typename Base>
void CCameraS1600<Base>::SetPatternAdjust(int value) {
  if (this->bIsColor) return;  // the colour models' cells are their Bayer pattern
  value = std::clamp(value, this->Record.Ranges.iPatternAdjustMin, this->Record.Ranges.iPatternAdjustMax);
  this->iPatternAdjust = value;
  // 128 is the neutral value: the range of -2 to 4 is written as 126 to 132.
  WriteFPGAHeld({{13, 128 + value}, {14, 128 + value}});
}

template <typename Base>
bool CCameraS1600<Base>::SetWB(int red, int blue, bool auto_wb) {
  if (!this->bIsColor) return true;  // nothing to balance
  this->bAutoWB = auto_wb;
  red = std::clamp(red, this->Record.Ranges.iWBMin, this->Record.Ranges.iWBMax);
  blue = std::clamp(blue, this->Record.Ranges.iWBMin, this->Record.Ranges.iWBMax);
  this->iWB_R = red;
  this->iWB_B = blue;
  // Pattern GR: the second pixel of a cell is red, the third blue.
  WriteFPGAHeld({{13, red * 256 / 100}, {14, blue * 256 / 100}});
  return true;
}

// ---- Stream and long exposure.

template <typename Base>
void CCameraS1600<Base>::StartSensorStreaming() {
  // Every start re-applies the exposure, gain, offset and window.
  SensorWakeUp();
  SetExp(this->lExpTimeUs.load(), this->bAutoExp);
  this->SetGain(this->iGain, this->bAutoGain);
  this->SetOffset(this->iOffset);
  this->SetStartPos(this->iStartX, this->iStartY);
  // Comes last because SetExp may have entered or left long-exposure mode, which decides the
  // value. It also starts the FPGA only when the sensor is awake and set.
  this->WriteFPGAReg(0, static_cast<uint8_t>(StreamingReg0()));
}

template <typename Base>
void CCameraS1600<Base>::StopSensorStreaming() {
  // The FPGA is stopped before the sensor goes to sleep, so it is not left waiting for rows in the
  // middle of a frame.
  this->WriteFPGAReg(0, this->bLongExpMode ? 0xF1 : 0x31);
  SensorStandby();
}

template <typename Base>
unsigned int CCameraS1600<Base>::ResendWaitMs(int64_t frame_us) const {
  // Never less than 2000 ms. The limit is the first value that rounds down to more: 2001000 us
  // gives 2001 ms.
  return frame_us > 2000999 ? static_cast<unsigned int>(std::min<int64_t>(frame_us / 1000, UINT_MAX)) : 2000u;
}

// Exposes by hand: trigger on, sensor held open, a software wait, then readout and trigger off.
// The camera lock is taken for each group of writes and let go during the sleeps, so setters are
// not blocked for the whole exposure.
template <typename Base>
void CCameraS1600<Base>::LongExposure(Ktr::Long_Exposure_Pass& pass) {
  const std::atomic<bool>& running = pass.running;
  CriticalSection& camera_lock = this->csCamera;
  const int64_t t = pass.lExposureUs;
  int gain = 0;
  bool ddr = false;
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    // Remembered so that a gain changed by a setter during the wait can be told apart at the end.
    gain = this->iGain;
    ddr = this->bDDRBuffer;
  }
  this->LogLongExposureBegin(t);
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    if (!ddr) this->WriteSensorReg16(96, 17);
    this->SetFPGATrigger(true);
  }
  SleepMs(ddr ? 150 : 10);
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    SensorLongExpBegin();
  }
  const unsigned int wait_ms = ResendWaitMs(pass.lFrameUs);
  DbgPrint("WorkingFunc", "wait:%ld\n", static_cast<long>(wait_ms));
  if (t >= 2000000) {
    unsigned int start = GetTickCount();
    for (;;) {
      // A stopped worker or a changed exposure ends the wait within about one nap of 100 ms. The
      // sequence that closes the exposure still runs after it.
      if (!running.load() || this->lExpTimeUs.load() != t) break;
      const unsigned int now = GetTickCount();
      if (start > now) start = 0;
      SleepMs(100);
      if (int64_t{now - start} >= t / 1000) break;
    }
    if (!ddr) SleepMs(200);
  } else {
    // Only an exposure lowered while the mode is left is this short; never a negative sleep.
    SleepMs(static_cast<unsigned int>(std::max<int64_t>(t / 1000 - (ddr ? 200 : 20), 0)));
  }
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    SensorLongExpEnd();
  }
  SleepMs(ddr ? 50 : 10);
  Ktr::Worker_Lock lock(camera_lock, running);
  this->SetFPGATrigger(false);
  // The offset is written after every long exposure, the gain only if it changed meanwhile.
  this->SetOffset(this->iOffset);
  if (this->iGain != gain) this->SetGain(this->iGain, this->bAutoGain);
  pass.uWaitMs = wait_ms;
}

// The method bodies live in this source file, so other files can link only against the bases
// instantiated here. A model on another base needs its own line.
template class CCameraS1600<CCameraBase>;
template class CCameraS1600<CCameraCool>;

// The index has to match the record's place in kKtc1600Models, and the base has to suit the model:
// only the plain MC and MM are built on CCameraBase, the rest on CCameraCool.
CCameraS1600MM_Pro::CCameraS1600MM_Pro() : CCameraS1600<CCameraCool>(Ktr::kKtc1600Models[0]) {}
CCameraS1600MC::CCameraS1600MC() : CCameraS1600<CCameraBase>(Ktr::kKtc1600Models[1]) {}
CCameraS1600MC_Pro::CCameraS1600MC_Pro() : CCameraS1600<CCameraCool>(Ktr::kKtc1600Models[2]) {}
CCameraS1600MC_C::CCameraS1600MC_C() : CCameraS1600<CCameraCool>(Ktr::kKtc1600Models[3]) {}
CCameraS1600MM_C::CCameraS1600MM_C() : CCameraS1600<CCameraCool>(Ktr::kKtc1600Models[4]) {}
CCameraS1600MM::CCameraS1600MM() : CCameraS1600<CCameraBase>(Ktr::kKtc1600Models[5]) {}
// Alone among the seven, this model changes the cooler's DAC kind. It does so in the constructor,
// before InitCamera can call StartCooler.
CCameraS1600GT::CCameraS1600GT() : CCameraS1600<CCameraCool>(Ktr::kKtc1600Models[6]) { this->iCoolerDACKind = 1; }
