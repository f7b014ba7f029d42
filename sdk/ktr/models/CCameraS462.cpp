// The ROD462OV models: their records and start-up list, and the sensor programming they share
// with the VER290 classes.

#include "sdk/ktr/models/CCameraS462.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

// The ROD462OV's own writes of its start-up list, ascending.
constexpr std::array<Register_Entry, 25> kRod462OwnWrites = {{
    {0x3000, 0x01}, {0x3002, 0x01}, {0x3009, 0x01}, {0x3011, 0x02}, {0x3014, 0x14}, {0x3020, 0x26}, {0x3021, 0x06},
    {0x3046, 0xF1}, {0x304D, 0x00}, {0x305F, 0x01}, {0x309C, 0x21}, {0x309E, 0x4A}, {0x309F, 0x4A}, {0x317C, 0x00},
    {0x3257, 0x03}, {0x3264, 0x1A}, {0x3265, 0x2B}, {0x3266, 0x00}, {0x326B, 0x10}, {0x3274, 0x2B}, {0x3275, 0xA0},
    {0x3276, 0x02}, {0x32AA, 0x0D}, {0x3410, 0x1A}, {0x3480, 0x49},
}};

// 0x3003 = 1, 20 ms, the shared and own writes merged by register, standby.
constexpr std::array<Register_Entry, 73> rod462_startup() {
  // Classic two-pointer merge of two lists that must each be ascending. The shared row goes first
  // when its register is lower, and once one list runs out the other supplies the rest. The fixed
  // size of 73 is 2 leading rows, 45 shared, 25 own and 1 closing row. Adding a row to either list
  // means raising it here, in the variable's type and in the header.
  std::array<Register_Entry, 73> list{};
  size_t n = 0, a = 0, b = 0;
  list[n++] = {0x3003, 0x01};
  list[n++] = {kSleepRegister, 20};
  while (a < kRod462SharedWrites.size() || b < kRod462OwnWrites.size()) {
    const bool shared =
        b == kRod462OwnWrites.size() ||
        (a < kRod462SharedWrites.size() && kRod462SharedWrites[a].usRegister < kRod462OwnWrites[b].usRegister);
    list[n++] = shared ? kRod462SharedWrites[a++] : kRod462OwnWrites[b++];
  }
  list[n++] = {0x3000, 0x01};
  return list;
}

}  // namespace

const std::array<Register_Entry, 73> kRod462StartupList = rod462_startup();

// The start-up list is held as a span, so these rules refer to the array above and do not copy it.
const Rod462_Rules kRod462Rules = {80, {261, 245, 203}, kRod462StartupList, 0x01, true, false};

// The order is fixed: the constructors at the end of the file pick their record by index. The
// fifth argument chooses the scheme, which gives the first record a line of 203 at 9281 kHz and
// the second 218 at 20000 kHz.
const std::array<Model_Record, 2> kRod462Models = {
    Rod462_Family_Record("CCameraS462MC", 0x462B, "KTR ROD462OV", "ROD462OV", false, true),
    Rod462_Family_Record("CCameraS462MC_Pro", 0x462F, "KTR DED462IZ Ezi", "ROD462OV-Pro", true, true),
};

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = 0x3001;
// The largest value that fits in 24 bits. SetExp cuts longer frames to it.
constexpr int64_t kMaxFrameLength = 0xFFFFFF;
constexpr int kBinnedClock = 9281, kNormalClock = 18562, kFastClock = 37124, kProClock = 20000;

}  // namespace

// The rules are kept by reference and must outlive the camera; the callers pass objects with
// static lifetime.
template <typename Base>
CCameraS462<Base>::CCameraS462(const Ktr::Model_Record& record, const Ktr::Rod462_Rules& rules)
    : CCameraModelFrame<Base>(record), Rules(rules) {}

template <typename Base>
void CCameraS462<Base>::StartSensor() {
  // The list has to go first: it writes 0x18 to 0x305C, which the next line replaces with 0x20. It
  // also ends in standby, so the writes that follow reach a sensor that is not streaming.
  Ktr::Write_Sensor_List(*this, Rules.StartupList);
  this->WriteSensorReg8(0x305C, 0x20);
  this->WriteSensorReg8(0x305D, 0x00);
  this->WriteSensorReg8(0x305E, 0x20);
  this->WriteSensorReg8(0x305F, Rules.by305F);
  this->WriteSensorReg8(0x3046, 0xF1);
  this->WriteSensorReg8(0x3005, 0x01);
  this->WriteSensorReg8(0x303A, 0x08);
  this->WriteSensorReg8(0x3007, 0x40);
}

template <typename Base>
bool CCameraS462<Base>::AfterFPGAStart() {
  this->WriteSensorReg8(0x3002, 0x01);
  this->WriteSensorReg8(0x304B, 0x00);
  return CCameraModelFrame<Base>::AfterFPGAStart();
}

template <typename Base>
void CCameraS462<Base>::StartCooler() {
  this->WriteFPGAReg(26, 4);
  CCameraModelFrame<Base>::StartCooler();
}

template <typename Base>
bool CCameraS462<Base>::InitSensorMode(bool /*hardware_bin*/, int bin, bool /*high_speed*/, int /*image_type*/) {
  this->iBin = bin;
  return true;
}

template <typename Base>
void CCameraS462<Base>::ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) {
  if (mode == Ktr::Readout_Mode::kHighSpeed) {
    // 10-bit readout.
    this->WriteSensorReg8(0x3046, 0xF0);
    this->WriteSensorReg8(0x3005, 0x00);
    this->SetFPGAPixelMode(0, false);
    this->WriteSensorReg8(0x3129, 0x1D);
    this->WriteSensorReg8(0x317C, 0x12);
    return;
  }
  // Besides choosing the readout, this path undoes what the high-speed branch left in 0x3129 and
  // 0x317C. The 2 x 2 readout differs from the normal one in 0x3005 alone.
  this->WriteSensorReg8(0x3046, 0xF1);
  this->WriteSensorReg8(0x3005, mode == Ktr::Readout_Mode::kHardwareBin ? 0x00 : 0x01);
  this->SetFPGAPixelMode(1, output_16bit);
  this->WriteSensorReg8(0x3129, 0x00);
  this->WriteSensorReg8(0x317C, 0x00);
  this->WriteSensorReg8(0x31EC, 0x0E);
}

template <typename Base>
void CCameraS462<Base>::SetOutput16Bits(bool on) {
  this->b16BitOutput = on;
  // High-speed readout takes effect for 8-bit output only.
  Ktr::Readout_Mode mode = Ktr::Readout_Mode::kNormal;
  // The 2 x 2 readout wins over high speed, the same precedence as in InitCMOSClk. The two must
  // agree, or the sensor would get the clock of another readout.
  if (TwoByTwo())
    mode = Ktr::Readout_Mode::kHardwareBin;
  else if (this->bHighSpeed && !on)
    mode = Ktr::Readout_Mode::kHighSpeed;
  ProgramReadoutMode(mode, on);
  this->iLinkRate = this->LinkRate();
}

template <typename Base>
bool CCameraS462<Base>::SetResolution(int width, int height, int bin, int image_type) {
  // A refused size returns before anything has been changed.
  if (!this->ResolutionAllowed(width, height, bin, image_type)) return false;
  // Image types 3 and 4 are the ones sent out with 16 bits per pixel.
  const bool wide = image_type == 3 || image_type == 4;
  this->RestartingWhenResized(this->ReadoutBytes(width, height, bin, wide), [&] {
    this->iRoiHeight = height;
    this->iRoiWidth = width;
    this->iOutputMode = image_type;
    // The bin must be stored before the steps below, because TwoByTwo() reads it to choose the
    // readout mode, window and clock.
    InitSensorMode(this->bHardwareBin, bin, this->bHighSpeed, image_type);
    // Centres the window in sensor pixels: 640 x 480 at bin 2 on 1936 x 1096 starts at (1936 -
    // 1280) / 2 = 328 and (1096 - 960) / 2 = 68.
    this->iStartX = (this->iMaxWidth - width * bin) / 2;
    this->iStartY = (this->iMaxHeight - height * bin) / 2;
    this->SetStartPos(this->iStartX, this->iStartY);
    // The order from here matters. The clock choice reads the output width set here, the bandwidth
    // step works from the clock's shortest line, and the exposure is counted in lines of the
    // resulting length.
    SetOutput16Bits(wide);
    Cam_SetResolution();
    InitCMOSClk();
    this->SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
    SetExp(this->lExpTimeUs, this->bAutoExp);
  });
  return true;
}

template <typename Base>
void CCameraS462<Base>::AlignStart(int& x, int& y) {
  // Rounds down to a multiple of 4 columns and 2 rows: 331, 69 becomes 328, 68.
  x -= x % 4;
  y -= y % 2;
}

template <typename Base>
void CCameraS462<Base>::ProgramWindowStart() {
  if (Rules.bStandbyAroundStart) this->WriteSensorReg8(0x3000, 1);
  // Horizontal start to 0x3040 and vertical start to 0x303C under one hold, so that a frame does
  // not begin with one new and one old coordinate.
  Ktr::Write_Held_Words(*this, kHold, 0x3040, this->iStartX, 0x303C, this->iStartY);
  if (Rules.bStandbyAroundStart) this->WriteSensorReg8(0x3000, 0);
}

template <typename Base>
bool CCameraS462<Base>::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  this->WriteSensorReg8(0x3006, TwoByTwo() ? 0x22 : 0x00);
  this->SetFPGAHStart(0);
  this->SetFPGAVStart(9);  // the sensor's first 9 rows are not image
  // The sensor window is the unbinned one; the FPGA's the binned one under the 2 x 2 readout.
  Ktr::Write_Sensor_Bytes(*this, 0x3042, static_cast<uint32_t>(this->iBin * this->iRoiWidth), 2);
  // At bin 2 with the 2 x 2 readout, a region of 968 x 548 sets the sensor to 1936 x 1096 and the
  // FPGA to 968 x 548.
  Ktr::Write_Sensor_Bytes(*this, 0x303E, static_cast<uint32_t>(this->iBin * this->iRoiHeight), 2);
  const int f = this->ReadoutFactor();
  this->SetFPGAHeight(f * this->iRoiHeight);
  this->SetFPGAWidth(f * this->iRoiWidth);
  return true;
}

template <typename Base>
void CCameraS462<Base>::CalcFrameTime() {
  CCameraModelFrame<Base>::CalcFrameTime();  // the transfer time
  // The frame time counts one line less than the frame length.
  const float line_us = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
  // Set after the base call so that this value stands. For 1096 rows at bin 1 with a line of 261
  // at 18562 kHz: 1113 lines x 14.061 us, truncated to 15649 us. SetExp compares exposures with
  // this figure.
  this->iFrameTimeUs = Ktr::Trunc32(static_cast<float>(this->ReadoutFactor() * this->iRoiHeight + 17) * line_us);
}

template <typename Base>
bool CCameraS462<Base>::SetCMOSClk(int clock) {
  if (!this->IsOpened()) return false;
  DbgPrint("SetCMOSClk", "set clk %d M!\n", clock);
  // In the Pro scheme the rate and shortest line depend on high speed and output width, and the
  // clock argument is merely stored. Otherwise the clock selects both, and 9281 kHz outside the 2
  // x 2 readout falls to the last branch with rate 2.
  int mode = 1, line = 218;
  if (Pro()) {
    if (this->bHighSpeed && !this->b16BitOutput) {
      mode = 0;
      line = 105;
    }
  } else if (clock == kNormalClock) {
    line = Rules.aiMinLine[0];
  } else if (clock == kFastClock) {
    mode = 0;
    line = Rules.aiMinLine[1];
  } else if (clock == kBinnedClock && TwoByTwo()) {
    mode = 0;
    line = 145;
  } else {
    mode = 2;
    line = Rules.aiMinLine[2];
  }
  // The write below replaces the whole register, so the conversion-gain bit is rebuilt from the
  // stored gain. Gain 100 with a switch at 80 and rate 1 gives 0x11; without this, a clock change
  // would drop the high conversion gain.
  const int high = this->iGain > Rules.iGainSwitch ? 0x10 : 0x00;
  this->WriteSensorReg8(0x3009, static_cast<uint16_t>(high | mode));
  this->iMinHMAX = line;
  this->iFclk = clock;
  return true;
}

template <typename Base>
bool CCameraS462<Base>::InitCMOSClk() {
  if (Pro()) return SetCMOSClk(kProClock);
  // Tested before high speed, since the 2 x 2 readout ignores that flag. The fast clock then needs
  // both high speed and 8-bit output.
  if (TwoByTwo()) return SetCMOSClk(kBinnedClock);
  return SetCMOSClk(!this->bHighSpeed || this->b16BitOutput ? kNormalClock : kFastClock);
}

template <typename Base>
bool CCameraS462<Base>::SetHighSpeedMode(bool on) {
  this->bHighSpeed = on;
  // The flag has no effect in the 2 x 2 readout, so it is just remembered; the next SetResolution
  // with another bin applies it. Otherwise the readout, clock, bandwidth and exposure are redone
  // in the order SetResolution uses.
  if (TwoByTwo()) return true;
  SetOutput16Bits(this->b16BitOutput);
  InitCMOSClk();
  this->SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
  SetExp(this->lExpTimeUs, this->bAutoExp);
  SetOffset(this->iOffset);
  return true;
}

template <typename Base>
bool CCameraS462<Base>::SetHardwareBin(bool /*on*/) {
  return true;
}

template <typename Base>
void CCameraS462<Base>::SwitchLongExposure(int64_t exposure_us) {
  // The threshold itself counts as long. The mode flag limits the FPGA switch to the moment of
  // crossing, so repeated long exposures do not write the bits again.
  if (exposure_us >= this->Record.lLongExpFromUs) {
    if (!this->bLongExpMode) {
      this->SetFPGAReg0Bit6(true);
      this->SetFPGAReg0Bit7(true);
      this->bLongExpMode = true;
      DbgPrint("SetExp", "-----Enter long exp mode\n");
    }
    return;
  }
  if (this->bLongExpMode) {
    DbgPrint("SetExp", "-----Exit long exp mode\n");
    this->SetFPGAReg0Bit6(false);
    this->SetFPGAReg0Bit7(false);
    InitCMOSClk();
    this->bLongExpMode = false;
  }
  // Reached for exposures below the threshold, after any exit from long mode has cleared the bit.
  if (Rules.bBit6InEveryExposure) this->SetFPGAReg0Bit6(true);
}

template <typename Base>
bool CCameraS462<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  if (this->IsCapturing() && this->iCameraMode != 0) return false;
  this->bAutoExp = auto_exp;
  const int64_t time = std::clamp<int64_t>(exposure_us, this->Record.Ranges.iExpMin, this->Record.Ranges.iExpMax);
  this->lExpTimeUs = time;
  // Must come before the line time is worked out: leaving long mode sets the clock again, and the
  // branches below read bLongExpMode.
  SwitchLongExposure(time);

  const float t = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
  // The FPGA's timer gets the exposure plus ten lines, limited to 32 bits: 10000 us with a 10.9 us
  // line gives 10109.
  if (Pro())
    this->SetFPGAExpTime(
        static_cast<uint32_t>(std::clamp<int64_t>(Ktr::Trunc64(static_cast<float>(time) + 10.0f * t), 0, UINT32_MAX)));
  const int64_t frame = this->iFrameTimeUs;
  int64_t e = time;
  const int camera_mode = this->iCameraMode;
  if (camera_mode == 0) {
    // The Pro's sensor streams at its frame time while the FPGA times a long exposure.
    this->SetFPGAReg40Bit1(!this->bLongExpMode);
    // With e equal to the frame time, the code below takes the short branch and ends at shutter 1,
    // the longest exposure within a normal frame.
    if (Pro() && this->bLongExpMode) e = frame;
  } else if (camera_mode >= 1 && camera_mode <= 3) {
    this->SetFPGAReg0Bit7(true);
    // In these modes an exposure beyond the frame time is handed to the FPGA in both schemes, and
    // the sensor is programmed for one frame time.
    const bool beyond = time > frame;
    this->SetFPGAReg40Bit1(!beyond);
    if (beyond) e = frame;
  } else {
    DbgPrint("SetExp", "Do not have this mode!\n");
  }

  const int64_t rows = int64_t{this->ReadoutFactor()} * this->iRoiHeight;
  int64_t vmax = 0, shs = 1;
  // A longer exposure stretches the frame and keeps the shutter at 1: 100000 us at 14.061 us a
  // line is 7111 whole lines, so vmax is 7112.
  if (e > frame) {
    vmax = Ktr::Trunc64(static_cast<float>(e) / t) + 1;
  } else {
    vmax = rows + 18;
    const int64_t n = Ktr::Trunc64(static_cast<float>(e) / t);
    // A later shutter line means a shorter exposure. For 1096 rows and 1000 us, n is 71 and the
    // shutter 1113 - 71 = 1042 in a frame of 1114. The upper bound leaves at least one exposed
    // line when n is 0.
    shs = std::clamp<int64_t>(rows + 17 - n, 1, rows + 16);
  }
  // At 14.061 us a line the cap is reached at about 236 s.
  vmax = std::min(vmax, kMaxFrameLength);
  this->iExpReg = static_cast<int>(vmax - shs - 2);
  // The lower bound of 1 avoids dividing by zero while the frame time is still 0.
  const float fps = 1000000.0f / static_cast<float>(e > frame ? e : std::max<int64_t>(frame, 1));
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d fps:%2.2fus mode:%d timeus:%d\n", static_cast<unsigned>(vmax),
           static_cast<unsigned>(shs), static_cast<double>(t), static_cast<int>(frame), static_cast<double>(fps),
           this->bLongExpMode ? 1 : 0, static_cast<int>(std::min<int64_t>(time, INT_MAX)));
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shs));
}

template <typename Base>
bool CCameraS462<Base>::WriteExposure(uint32_t vmax, uint32_t shutter) {
  // The hold keeps the sensor from using a half-written three-byte shutter. The frame length goes
  // to the FPGA alone, and the result reports just the write that releases the hold.
  this->WriteSensorReg8(kHold, 1);
  this->SetFPGAVMAX(vmax);
  Ktr::Write_Sensor_Bytes(*this, 0x3020, shutter, 3);
  return this->WriteSensorReg8(kHold, 0);
}

template <typename Base>
bool CCameraS462<Base>::SetGain(int gain, bool auto_gain) {
  this->bAutoGain = auto_gain;
  // The clamped value is stored as well as written, because SetCMOSClk derives the conversion-gain
  // bit from it.
  this->iGain = std::clamp(gain, this->Record.Ranges.iGainMin, this->Record.Ranges.iGainMax);
  return WriteGain(this->iGain);
}

template <typename Base>
bool CCameraS462<Base>::WriteGain(int gain) {
  Ktr::Register_Hold hold(*this, kHold);
  uint8_t readout = 0;
  this->ReadSensorReg8(0x3009, &readout);
  // Bits 0-3 keep the readout rate; bit 4 is the high conversion gain.
  const bool high = gain > Rules.iGainSwitch;
  this->WriteSensorReg8(0x3009, high ? (readout | 0x10) : (readout & 0x0F));
  // One code step is three gain units, counted anew above the switch. With the switch at 80, gain
  // 80 gives code 26 in low conversion gain, 81 gives code 0 in high, and 600 gives 173.
  this->WriteSensorReg8(0x3014, static_cast<uint16_t>((high ? gain - Rules.iGainSwitch : gain) / 3));
  return true;
}

template <typename Base>
bool CCameraS462<Base>::SetOffset(int offset) {
  this->iOffset = offset;
  return WriteOffset(offset);
}

template <typename Base>
bool CCameraS462<Base>::WriteOffset(int offset) {
  // High byte first, then low: 500 is sent as 0x01 and 0xF4. The result is that of the low byte's
  // write.
  this->WriteSensorReg8(0x300B, static_cast<uint16_t>((offset >> 8) & 0xFF));
  return this->WriteSensorReg8(0x300A, static_cast<uint16_t>(offset & 0xFF));
}

template <typename Base>
bool CCameraS462<Base>::SetWB(int red, int blue, bool auto_wb) {
  if (!this->bIsColor) return true;  // the FPGA keeps the unity gains of InitCamera
  return CCameraModelFrame<Base>::SetWB(red, blue, auto_wb);
}

template <typename Base>
void CCameraS462<Base>::StartSensorStreaming() {
  // The sensor leaves standby first and has 50 ms to settle before the FPGA starts driving its
  // timing. Stopping goes the other way round, so the FPGA is not left running against a sensor in
  // standby.
  this->WriteSensorReg8(0x3000, 0);
  SleepMs(50);
  this->RunFPGA();
}

template <typename Base>
void CCameraS462<Base>::StopSensorStreaming() {
  this->StopFPGA();
  this->WriteSensorReg8(0x3000, 1);
}

// The member definitions live in this file and the header declares these instantiations extern, so
// a further base class needs its own line here to link.
template class CCameraS462<CCameraBase>;
template class CCameraS462<CCameraCool>;

CCameraS462MC::CCameraS462MC() : CCameraS462<CCameraBase>(Ktr::kRod462Models[0], Ktr::kRod462Rules) {}

CCameraS462MC_Pro::CCameraS462MC_Pro() : CCameraS462<CCameraCool>(Ktr::kRod462Models[1], Ktr::kRod462Rules) {}
