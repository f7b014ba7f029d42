// The DOD294 colour models: their records, the sensor's start-up and readout-mode lists, and
// the sensor programming they share with the D492 models.

#include "sdk/ktr/models/CCameraS294.h"

#include <algorithm>
#include <cmath>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

// Turns gain, window, bandwidth and exposure settings into sensor and FPGA registers, with a
// general sensor class doing the arithmetic and a model class supplying the numbers. Readout() is
// the link between them: it describes the current frame from usHMAX, iFclk, bin and window.
// Control runs from the readout mode, which sets the shortest line, to SetFPSPerc, which picks
// usHMAX, then to CalcFrameTime and last to SetExp, which needs the frame time. Long exposures are
// split: SetExp sets the mode flag and registers, and the worker thread times the exposure in
// LongExposure.
constexpr Model_Record dod294_colour(const char* class_name, int product_id, const char* name, const char* key,
                                     bool pro) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, pro, true);
  s.iMaxWidth = 4144;
  s.iMaxHeight = 2822;
  s.dPixelSizeUm = 4.63;
  s.iADCBitDepth = 14;
  s.fElecPerADU = 3.99f;
  s.Ranges.iGainMax = 570;
  s.Ranges.iOffsetMax = 80;
  s.Ranges.iOffsetDefault = 8;
  s.iOffset = 8;
  s.iBandwidthUSB3 = 80;
  s.iAutoMaxGain = 285;
  s.aiGainOffsetRef = {2, 6, 390, 30};
  // Same as the normal mode's shortest line, so the record starts consistent.
  s.usHMAX = 852;
  s.iTempSource = 1;
  s.iLinkRateUSB3 = 396000;
  // The shortest line of the normal and the high-speed list; 18 blank rows.
  s.Modes = {{{852, 18, 2, 48}, {729, 18, 2, 48}, {852, 18, 2, 48}}};
  s.eBinRule = Bin_Rule::kSoftwareOnly;  // no hardware bin: a stored flag changes nothing
  s.Worker.bFailedXferLine = true;
  return s;
}

}  // namespace

const std::array<Model_Record, 2> kDod294ColourModels = {
    dod294_colour("CCameraS294MC", 0x294B, "KTR DOD294MC", "DOD294MC", false),
    dod294_colour("CCameraS294MC_Pro", 0x294F, "KTR DOD294MC Pro", "DOD294MC-Pro", true),
};

// Sent in order, and some registers come twice (0x3033, 0x334C, 0x3146), so rows must not be
// sorted or merged. The line length at 0x3084, the sizes at 0x3130 and the shutter at 0x302C are
// starting values that WriteLineLength, Cam_SetResolution and WriteExposure overwrite.
const std::array<Register_Entry, 190> kDod294ColourStartupList = {{
    {0x3033, 0x10}, {0x303C, 0x02}, {kSleepRegister, 20}, {0x3111, 0x00}, {0x31E8, 0xF0}, {0x31E9, 0x00},
    {0x3122, 0x02}, {0x3129, 0x90}, {0x312A, 0x02}, {0x311F, 0x00}, {0x3123, 0x01}, {0x3124, 0x00},
    {0x3125, 0x01}, {0x3127, 0x02}, {0x312D, 0x02}, {0x3AC4, 0x01}, {0x3000, 0x12}, {0x310B, 0x00},
    {0x3134, 0x77}, {0x3135, 0x00}, {0x3136, 0x67}, {0x3137, 0x00}, {0x3138, 0x37}, {0x3139, 0x00},
    {0x313A, 0x37}, {0x313B, 0x00}, {0x313C, 0x37}, {0x313D, 0x00}, {0x313E, 0xDF}, {0x313F, 0x00},
    {0x3140, 0x37}, {0x3141, 0x00}, {0x3142, 0x2F}, {0x3143, 0x00}, {0x334C, 0x01}, {0x3017, 0xA3},
    {0x300E, 0x00}, {0x300F, 0x00}, {0x3019, 0x00}, {0x302C, 0x05}, {0x302D, 0x00}, {0x3033, 0x10},
    {0x3084, 0x60}, {0x3085, 0x09}, {0x3086, 0x60}, {0x3087, 0x09}, {0x30A9, 0xDC}, {0x30AA, 0x05},
    {0x30AB, 0x00}, {0x30AC, 0x60}, {0x30AD, 0x09}, {0x30E2, 0x00}, {0x312F, 0x10}, {0x3130, 0x18},
    {0x3131, 0x0B}, {0x3132, 0x08}, {0x3133, 0x0B}, {0x3047, 0x01}, {0x304E, 0x0B}, {0x304F, 0x24},
    {0x3062, 0x25}, {0x3064, 0x78}, {0x3065, 0x33}, {0x3067, 0x71}, {0x3088, 0x75}, {0x308A, 0x09},
    {0x308B, 0x01}, {0x308C, 0x61}, {0x3146, 0x00}, {0x3234, 0x32}, {0x3235, 0x00}, {0x3248, 0xBC},
    {0x3249, 0x00}, {0x3250, 0xBC}, {0x3251, 0x00}, {0x3258, 0xBC}, {0x3259, 0x00}, {0x3260, 0xBC},
    {0x3261, 0x00}, {0x3274, 0x13}, {0x3275, 0x00}, {0x3276, 0x1F}, {0x3277, 0x00}, {0x3278, 0x30},
    {0x3279, 0x00}, {0x327C, 0x13}, {0x327D, 0x00}, {0x327E, 0x1F}, {0x327F, 0x00}, {0x3280, 0x30},
    {0x3281, 0x00}, {0x3284, 0x13}, {0x3285, 0x00}, {0x3286, 0x1F}, {0x3287, 0x00}, {0x3288, 0x30},
    {0x3289, 0x00}, {0x328C, 0x13}, {0x328D, 0x00}, {0x328E, 0x1F}, {0x328F, 0x00}, {0x3290, 0x30},
    {0x3291, 0x00}, {0x32AE, 0x00}, {0x32AF, 0x00}, {0x32CA, 0x5A}, {0x32CB, 0x00}, {0x332F, 0x00},
    {0x334C, 0x01}, {0x335A, 0x79}, {0x335B, 0x00}, {0x335E, 0x56}, {0x335F, 0x00}, {0x3360, 0x6A},
    {0x3361, 0x00}, {0x336A, 0x56}, {0x336B, 0x00}, {0x33D6, 0x79}, {0x33D7, 0x00}, {0x340C, 0x6E},
    {0x340D, 0x00}, {0x3448, 0x7E}, {0x3449, 0x00}, {0x348E, 0x6F}, {0x348F, 0x00}, {0x3492, 0x11},
    {0x34C4, 0x5A}, {0x34C5, 0x00}, {0x3506, 0x56}, {0x3507, 0x00}, {0x350C, 0x56}, {0x350D, 0x00},
    {0x350E, 0x58}, {0x350F, 0x00}, {0x3549, 0x04}, {0x355D, 0x03}, {0x355E, 0x03}, {0x3574, 0x56},
    {0x3575, 0x00}, {0x3587, 0x01}, {0x35D0, 0x5E}, {0x35D1, 0x00}, {0x35D4, 0x63}, {0x35D5, 0x00},
    {0x366A, 0x1A}, {0x366B, 0x16}, {0x366C, 0x10}, {0x366D, 0x09}, {0x366E, 0x00}, {0x366F, 0x00},
    {0x3670, 0x00}, {0x3671, 0x00}, {0x3676, 0x83}, {0x3677, 0x03}, {0x3678, 0x00}, {0x3679, 0x04},
    {0x367A, 0x2C}, {0x367B, 0x05}, {0x367C, 0x00}, {0x367D, 0x06}, {0x367E, 0x00}, {0x367F, 0x07},
    {0x3680, 0x4B}, {0x3681, 0x07}, {0x3690, 0x27}, {0x3691, 0x00}, {0x3692, 0x65}, {0x3693, 0x00},
    {0x3694, 0x4F}, {0x3695, 0x00}, {0x3696, 0xA1}, {0x3697, 0x00}, {0x382B, 0x68}, {0x3C00, 0x01},
    {0x3C01, 0x01}, {0x3686, 0x00}, {0x3687, 0x00}, {0x36BE, 0x01}, {0x36BF, 0x00}, {0x36C0, 0x01},
    {0x36C1, 0x00}, {0x36C2, 0x01}, {0x36C3, 0x00}, {0x3A54, 0x60}, {0x3A55, 0x10}, {0x3A43, 0x01},
    {0x3A3B, 0x00}, {0x3010, 0x00}, {0x3011, 0x00}, {0x3146, 0x00}
}};

// Index 0 is the normal mode, 1 high speed. Both lists write the same 22 registers in the same
// order, so switching leaves nothing of the other mode; a register added to one list belongs in
// the other too.
const std::array<std::array<Register_Entry, 22>, 2> kDod294ColourModeLists = {{
    {{
        {0x3004, 0x00}, {0x3005, 0x0B}, {0x3006, 0x00}, {0x3007, 0xA0}, {0x3030, 0x77}, {0x3068, 0x44},
        {0x3069, 0x00}, {0x3080, 0x00}, {0x3081, 0x01}, {0x30A8, 0x02}, {0x357F, 0x0A}, {0x3580, 0x09},
        {0x3581, 0x07}, {0x3583, 0x51}, {0x3846, 0x00}, {0x3847, 0x00}, {0x384A, 0x00}, {0x384B, 0x00},
        {0x3E7E, 0x00}, {0x3E7F, 0x08}, {0x3ED0, 0x80}, {0x3ED1, 0x10}
    }},
    {{
        {0x3004, 0x00}, {0x3005, 0x06}, {0x3006, 0x00}, {0x3007, 0xA0}, {0x3030, 0x77}, {0x3068, 0x1A},
        {0x3069, 0x00}, {0x3080, 0x00}, {0x3081, 0x01}, {0x30A8, 0x02}, {0x357F, 0x0C}, {0x3580, 0x0A},
        {0x3581, 0x08}, {0x3583, 0x72}, {0x3846, 0x00}, {0x3847, 0x00}, {0x384A, 0x00}, {0x384B, 0x00},
        {0x3E7E, 0x00}, {0x3E7F, 0x08}, {0x3ED0, 0x80}, {0x3ED1, 0x10}
    }},
}};

// Splits a gain in 0.1 dB into a switch worth 120, digital steps of 60 and an analog rest. With
// limit 390 and the switch, 400 gives one digital step and 400 - 120 - 60 = 220 analog, which
// becomes attenuator 1885.
Dod294_Gain Dod294_Gain_Of(int gain, int analog_limit, bool switchable) {
  Dod294_Gain g;
  if (switchable && gain < 120) {
    g.iAnalog = gain;
  } else {
    g.bSwitch = true;
    // Rounds up, so the analog part never passes its limit: 450 takes one step, 451 takes two.
    if (gain > analog_limit) g.iDigital = (gain - analog_limit + 59) / 60;
    // Without a switchable stage nothing is taken off for it, though the switch is still reported
    // as on.
    g.iAnalog = gain - (switchable ? 120 : 0) - 60 * g.iDigital;
  }
  // Analog 0 gives 0, and the value approaches 2048 as the gain rises: 270 gives 1956. The
  // fraction is cut off.
  g.iAttenuator = static_cast<int>(2048.0 - 2048.0 * std::pow(10.0, -g.iAnalog / 200.0));
  return g;
}

}  // namespace Ktr

namespace {

constexpr uint16_t kStandby = 0x3000;
constexpr uint16_t kHold = 0x302B;
constexpr uint16_t kLongExposureHold = 0x3111;
constexpr int64_t kLongExposureUs = 1000000;
// CalcMaxFPS leaves its figures alone for exposures above this.
constexpr int64_t kSlowFrameUs = 99999;
// The largest frame length sent to the FPGA, 20 bits.
constexpr int64_t kMaxRowCounts = 0xFFFFF;
// The sensor's fixed part of an exposure and its frame, in us.
constexpr float kExposureOffsetUs = 13.73f;

// The inner pair is the two settling waits, 50 ms each.
constexpr Ktr::Dod294_Long_Exposure kColourLongExposure = {{50, 50}, 100, 0, 8};

}  // namespace

// ---- The sensor family.

template <typename Base>
CCameraDod294Sensor<Base>::CCameraDod294Sensor(const Ktr::Model_Record& record) : CCameraModelFrame<Base>(record) {
  this->iLinkRate = record.iLinkRateUSB2;  // until the output format picks the link's
}

template <typename Base>
bool CCameraDod294Sensor<Base>::WriteRegisterList(std::span<const Ktr::Register_Entry> list) {
  return Ktr::Write_Sensor_List(*this, list);
}

template <typename Base>
bool CCameraDod294Sensor<Base>::InitCamera() {
  // Nothing is touched on a closed camera.
  if (!this->IsOpened()) return false;
  // The thread bodies are set before the hardware is programmed.
  this->thrWorking.SetFunc(this->WorkerBody());
  this->thrTrigger.SetFunc(this->TriggerBody());
  this->InitBuffers();
  this->SetHPCStates(true);
  this->GetFPGAVersion(&this->usFPGAVersion, this->abyFPGADate);

  this->StartSensor();

  this->ResetFPGA();
  SleepMs(20);
  // A failure here ends the start with the sensor list already sent but no settings applied.
  if (!this->AfterFPGAStart()) return false;
  this->SetFPGAReg0Bit5(true);
  this->StopFPGA();
  this->EnableFPGADDR(this->Record.eDDRSwitch == Ktr::Ddr_Switch::kFPGA && this->bDDRBuffer);
  this->SetFPGAPixelMode(1, false);
  this->SetFPGAWBGain(128, 128, 128, 128);
  this->StartCooler();

  this->SetGamma(this->iGamma);
  this->SetWB(this->iWB_R, this->iWB_B, this->bAutoWB);
  this->SetOffset(this->iOffset);
  // Sets iLinkRate for the output format, so it comes before SetFPSPerc, which derives the line
  // length from that rate.
  this->SetOutput16Bits(this->b16BitOutput);
  // SetFPSPerc refuses to work below the record's minimum clock, so the clock is set first.
  this->InitCMOSClk();
  if (this->bAutoBandwidth) this->iBandwidthPerc = 80;  // on either link

  // The camera starts in its full readout.
  this->InitSensorMode(false, this->iBin, this->bHighSpeed, this->iOutputMode);
  this->SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
  this->SetGain(this->iGain, this->bAutoGain);
  this->SetExp(this->lExpTimeUs, this->bAutoExp);
  // The sensor is left in standby; StartSensorStreaming wakes it.
  this->WriteSensorReg8(kStandby, 1);
  return true;
}

template <typename Base>
bool CCameraDod294Sensor<Base>::SetOffset(int offset) {
  this->iOffset = offset;
  return WriteOffset(offset);
}

template <typename Base>
bool CCameraDod294Sensor<Base>::WriteOffset(int offset) {
  Ktr::Register_Hold hold(*this, kHold);
  // The register takes one byte; the record's offset range, up to 80, fits.
  return this->WriteSensorReg8(0x3042, static_cast<uint16_t>(offset & 0xFF));
}

template <typename Base>
void CCameraDod294Sensor<Base>::StartSensorStreaming() {
  // Standby is left in three writes, 0x12, 0x02 and 0x00, with waits between them. The FPGA starts
  // last, at least 60 ms after the final one, so it does not begin on a sensor that is still
  // settling.
  this->WriteSensorReg8(0x3033, 0x10);
  this->WriteSensorReg8(0x303C, 0x02);
  this->WriteSensorReg8(kStandby, 0x12);
  this->WriteSensorReg8(0x310B, 0x00);
  SleepMs(15);
  this->WriteSensorReg8(kStandby, 0x02);
  this->WriteSensorReg8(0x35E5, 0x9A);
  this->WriteSensorReg8(kStandby, 0x00);
  SleepMs(10);
  this->WriteSensorReg8(0x3033, 0x10);
  SleepMs(50);
  this->RunFPGA();
}

template <typename Base>
int CCameraDod294Sensor<Base>::SensorLineLength() const {
  // The sensor's clock ticks 3.6 times for one FPGA tick: 852 becomes 3067 and 729 becomes 2624.
  // The cap keeps the result within two bytes and applies from usHMAX 18205 on.
  return std::min(static_cast<int>(this->usHMAX) * 18 / 5, 65534);  // x 3.6, exactly
}

template <typename Base>
void CCameraDod294Sensor<Base>::WriteLineLength() {
  const auto value = static_cast<uint32_t>(SensorLineLength());
  // Both copies of the line length change under one hold, so the sensor does not see two different
  // values.
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_Bytes(*this, 0x3084, value, 2);
  Ktr::Write_Sensor_Bytes(*this, 0x3086, value, 2);
}

template <typename Base>
bool CCameraDod294Sensor<Base>::WriteExposure(uint32_t vmax, uint32_t shutter) {
  // Outside long-exposure mode the colour models give 0xFF, so 0x35B8 gets 0xFA. In that mode the
  // value follows the frame length, which is why vmax is passed in.
  const uint32_t g = LongExposureValue(vmax);
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_Bytes(*this, 0x302C, shutter, 2);
  Ktr::Write_Sensor_Bytes(*this, 0x332C, g, 2);
  Ktr::Write_Sensor_Bytes(*this, 0x334A, g, 2);
  Ktr::Write_Sensor_Bytes(*this, 0x35B6, g, 2);
  Ktr::Write_Sensor_Bytes(*this, 0x35B8, g - 5, 2);
  return Ktr::Write_Sensor_Bytes(*this, 0x36BC, g, 2);
}

template <typename Base>
void CCameraDod294Sensor<Base>::SwitchLongExposureMode(int64_t exposure_us) {
  // Acts on a change of mode alone, so repeated SetExp calls do not rewrite the FPGA bits. SetExp
  // calls it first because LongExposureValue and the Pro's TimedExposureUs read the flag.
  if (exposure_us < kLongExposureUs) {
    if (!this->bLongExpMode) return;
    // Undoes what LongExposurePass sets: bit 7 goes off and bit 6 returns to its link-dependent
    // value.
    this->SetFPGAReg0Bit6(!this->bUSB3Host);
    this->SetFPGAReg0Bit7(false);
    DbgPrint("SetExp", "Exit long exp mode\n");
    this->bLongExpMode = false;
  } else if (!this->bLongExpMode) {
    // Entering only records the mode; the FPGA bits are raised in LongExposurePass.
    this->bLongExpMode = true;
    DbgPrint("SetExp", "Enter long exp mode\n");
  }
}

template <typename Base>
void CCameraDod294Sensor<Base>::WriteGainSetting(const Ktr::Dod294_Gain& gain) {
  {
    // The three gain parts change under one hold, so no frame mixes the old switch with the new
    // attenuator. The inner block releases it before the logging.
    Ktr::Register_Hold hold(*this, kHold);
    this->WriteSensorReg8(0x3092, gain.bSwitch ? 1 : 0);
    Ktr::Write_Sensor_Bytes(*this, 0x300A, static_cast<uint32_t>(gain.iAttenuator), 2);
    this->WriteSensorReg8(0x3012, static_cast<uint16_t>(gain.iDigital));
  }
  if (SpacedLogs())
    DbgPrint("SetGain", "Gain digital:%d Analog:%d \n", gain.iDigital, gain.iAttenuator);
  else
    DbgPrint("SetGain", "Gain digital:%d Analog:%d\n", gain.iDigital, gain.iAttenuator);
}

template <typename Base>
void CCameraDod294Sensor<Base>::WriteWindow(int start, int end, int position, int r30E2, int cut) {
  Ktr::Register_Hold hold(*this, kHold);
  this->WriteSensorReg8(0x3035, 1);
  this->WriteSensorReg8(0x30DD, 1);
  // A negative r30E2 or cut means the register is left as it is.
  if (r30E2 >= 0) this->WriteSensorReg8(0x30E2, static_cast<uint16_t>(r30E2));
  Ktr::Write_Sensor_Bytes(*this, 0x3036, static_cast<uint32_t>(start), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x3038, static_cast<uint32_t>(end), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x30E0, static_cast<uint32_t>(position), 2);
  if (cut >= 0) Ktr::Write_Sensor_Bytes(*this, 0x30DE, static_cast<uint32_t>(cut), 2);
}

template <typename Base>
void CCameraDod294Sensor<Base>::LongExposure(Ktr::Long_Exposure_Pass& pass) {
  // Runs on a worker pass. The exposure is read once into t, so a later change of the setting can
  // be noticed by comparison.
  const Ktr::Dod294_Long_Exposure& steps = LongExposureSteps();
  const int64_t t = pass.lExposureUs;
  const std::atomic<bool>* running = &pass.running;
  // The camera lock is held for one step at a time and not during the sleeps, so other calls can
  // get in while an exposure runs.
  const auto locked = [this, running](auto&& step) {
    Ktr::Worker_Lock lock(this->csCamera, *running);
    step();
  };
  // Register 11 bit 4 is pulsed over a DDR buffer or a USB 3 link only.
  const auto pulse = [this](bool on) {
    if (this->bDDRBuffer || this->bUSB3Host) this->SetFPGAReg11Bit4(on);
  };
  this->LogLongExposureBegin(t);
  locked([this] { this->SetFPGATrigger(true); });
  // Below one second the trigger is held for whole milliseconds, with no sensor hold and no check
  // for a stop.
  if (t < kLongExposureUs) {
    SleepMs(static_cast<unsigned int>(t / 1000));
  } else {
    for (const unsigned int ms : steps.auSettleMs)
      if (ms > 0) SleepMs(ms);
    locked([this] { this->WriteSensorReg8(kLongExposureHold, 1); });
    SleepMs(50);
    locked([this] { this->SetFPGAReg25Bit0(true); });
    const unsigned int start = GetTickCount();
    const auto span = static_cast<unsigned int>(t / 1000 - steps.iEndLeadMs);
    for (int poll = 0;; ++poll) {
      if (poll == steps.iPulseAtPoll) locked([&] { pulse(true); });
      // A stop or a new exposure time ends the wait early; the closing steps below still run, so
      // the trigger and the holds are released.
      if (!running->load() || this->lExpTimeUs.load() != t) break;
      // The time is taken before the sleep and tested after it, so the wait can overrun by about a
      // poll interval. The unsigned difference stays right when the tick counter wraps.
      const unsigned int now = GetTickCount();
      SleepMs(steps.uPollMs);
      if (now - start >= span) break;
    }
    locked([this] { this->SetFPGAReg25Bit0(false); });
    SleepMs(200);
    locked([this] { this->WriteSensorReg8(kLongExposureHold, 0); });
    SleepMs(50);
  }
  locked([&] {
    // Lowered in both branches, even if the loop never raised it.
    pulse(false);
    this->SetFPGATrigger(false);
  });
  pass.uWaitMs = 2000;
}

template <typename Base>
void CCameraDod294Sensor<Base>::AlignStart(int& x, int& y) {
  // Rounds down in place: x 1112 becomes 1104 and y 871 becomes 868. The window code divides y by
  // 4 and expects x in steps of 12.
  x -= x % 12;
  y -= y % 4;
}

template <typename Base>
float CCameraDod294Sensor<Base>::LinkBytesPerUs() const {
  // 80 percent of a rate of 396000 gives 316.8 bytes per us.
  return static_cast<float>(this->iBandwidthPerc) * static_cast<float>(this->LinkRate()) * 10.0f / 1000000.0f;
}

template <typename Base>
void CCameraDod294Sensor<Base>::CalcFrameTime() {
  const Ktr::Dod294_Readout r = Readout();
  // For 2822 rows, usHMAX 852 and iFclk 20000, a row takes 21.3 us and 2840 rows about 60505 us.
  this->iFrameTimeUs = Ktr::Trunc32(static_cast<float>(r.iFrameRows) * r.fLineUs + kExposureOffsetUs);
  // Without the buffer the link sets the pace of the readout itself, so no separate transfer time
  // is counted.
  this->iXferTimeUs = this->bDDRBuffer ? Ktr::Trunc32(static_cast<float>(this->CalcFrameSize()) / LinkBytesPerUs()) : 0;
}

template <typename Base>
void CCameraDod294Sensor<Base>::CalcMaxFPS() {
  // For exposures from 100 ms up the last figures stay in place.
  if (this->lExpTimeUs.load() > kSlowFrameUs) return;
  const Ktr::Dod294_Readout r = Readout();
  const float B = static_cast<float>(this->CalcFrameSize());
  const float F = r.fSensorFPS;
  if (!this->bDDRBuffer) {
    this->fMaxFPS = r.bFPSOfFrameTime && this->iFrameTimeUs > 0 ? 1000000.0f / static_cast<float>(this->iFrameTimeUs) : F;
    this->fMaxDataRate = B * F / 1000000.0f;
  } else {
    const float U = LinkBytesPerUs();
    // The slower of link and sensor decides. A frame of 11694368 bytes at 316.8 bytes per us could
    // go out 27 times a second, but a sensor running at 16.3 fps sets the limit.
    this->fMaxFPS = std::min(U * 1000000.0f / B, F);
    this->fMaxDataRate = std::min(U, B * F / 1000000.0f);
  }
  const auto data = static_cast<double>(this->fMaxDataRate), fps = static_cast<double>(this->fMaxFPS);
  const int line = this->usHMAX;
  if (SpacedLogs())
    DbgPrint("CalcMaxFPS", "calc fps-clk:%d data:%2.1f fps:%2.1f pkg:%d \n", this->iFclk, data, fps, line);
  else
    DbgPrint("CalcMaxFPS", "calc fps-clk:%d data:%2.1f fps:%2.1f pkg:%d\n", this->iFclk, data, fps, line);
}

template <typename Base>
bool CCameraDod294Sensor<Base>::SetFPSPerc(int percent, bool auto_bandwidth) {
  if (this->iFclk < this->Record.iMinCMOSClk) return false;
  const int clamped = std::clamp(percent, this->Record.Ranges.iBandwidthMin, this->Record.Ranges.iBandwidthMax);
  // Turning automatic bandwidth on starts from 80 whatever was asked for; once it is on, the given
  // percentage is used.
  this->iBandwidthPerc = auto_bandwidth && !this->bAutoBandwidth ? 80 : clamped;
  this->bAutoBandwidth = auto_bandwidth;
  const int perc = this->iBandwidthPerc;
  const Ktr::Dod294_Readout before = Readout();
  const float B = static_cast<float>(this->CalcFrameSize());
  int64_t h = before.iMinLine;
  float share = 100.0f;
  if (this->bDDRBuffer) {
    // The sensor runs at full speed into the buffer; the FPGA sends at the bandwidth.
    share = static_cast<float>(perc) * static_cast<float>(this->LinkRate()) / 400000.0f;
  } else {
    // Without a buffer the line is stretched until the sensor is no faster than the link. P is the
    // frame rate the link can carry and Lr the time it leaves for a row.
    const float P = static_cast<float>(this->iLinkRate) * 1000.0f / B;
    const float Lr = 1000000.0f / P / static_cast<float>(before.iFrameRows);
    // For 11694368 bytes at 396000 and iFclk 20000 the link would allow a line of 415, so the
    // mode's shortest line of 852 applies.
    h = std::max<int64_t>(Ktr::Trunc64(before.fLineShare * Lr * static_cast<float>(this->iFclk) / 1000.0f), h);
    // The percentage lengthens the line: 852 at 80 percent becomes 1065. Both caps keep it within
    // the 16 bits of usHMAX.
    h = std::min<int64_t>(std::min<int64_t>(h, 0xFFFF) * 100 / perc, 0xFFFF);
  }
  this->usHMAX = static_cast<uint16_t>(h);
  // Follows the assignment above because the sensor's line length is derived from usHMAX.
  WriteLineLength();
  this->SetFPGAHMAX(this->usHMAX);
  if (this->Record.bFPGABandwidthLimiter) this->SetFPGABandwidth(share);

  // Read again, since the sensor's frame rate depends on the new usHMAX.
  const float F = Readout().fSensorFPS;
  const auto fps = static_cast<double>(F), size = static_cast<double>(B * F / 1000000.0f);
  const int line = static_cast<int>(h), sensor_line = SensorLineLength();
  if (SpacedLogs())
    DbgPrint("SetFPSPerc", "Sensor clk:%d fps:%2.2f size:%2.2f value:%d pkg:%d, SensorPkg:%d \n", this->iFclk, fps,
             size, clamped, line, sensor_line);
  else
    DbgPrint("SetFPSPerc", "Sensor clk:%d fps:%2.2f size:%2.2f value:%d pkg:%d, SensorPkg:%d\n", this->iFclk, fps,
             size, clamped, line, sensor_line);
  if (this->bDDRBuffer) {
    const auto out = static_cast<double>(share * 4.0f), out_fps = static_cast<double>(share * 4.0f * 1000000.0f / B);
    if (SpacedLogs())
      DbgPrint("SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f \n", out, out_fps,
               static_cast<double>(share));
    else
      DbgPrint("SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f\n", out, out_fps,
               static_cast<double>(share));
  }
  // Comes before SetExp, which compares the exposure with this frame time to choose between a
  // stretched and a normal frame.
  CalcFrameTime();
  SetExp(this->lExpTimeUs, this->bAutoExp);
  CalcMaxFPS();
  return true;
}

template <typename Base>
bool CCameraDod294Sensor<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  this->bAutoExp = auto_exp;
  const int64_t exposure = std::clamp<int64_t>(exposure_us, this->Record.Ranges.iExpMin, this->Record.Ranges.iExpMax);
  this->lExpTimeUs = exposure;
  SwitchLongExposureMode(exposure);
  const Ktr::Dod294_Readout r = Readout();
  const int frame_time = this->iFrameTimeUs;
  CalcMaxFPS();

  const int64_t t = this->TimedExposureUs(exposure);
  // The exposure in the sensor's row counts. With a row of 21.3 us and scale 0.5, 10000 us gives
  // 234.
  const int64_t n = Ktr::Trunc64((static_cast<float>(t) - kExposureOffsetUs) / r.fLineUs * r.fShutterScale);
  int64_t vmax = 0, shs = 0;
  // A longer exposure lengthens the frame: 100000 us gives n 2347, shutter 5 and vmax 2352. A
  // shorter one keeps the frame and moves the shutter back from its end: n 234 in a frame of 1444
  // puts it at 1210.
  if (t > frame_time) {
    shs = r.iMinShutter;
    vmax = n + r.iMinShutter;
  } else {
    vmax = r.iShortFrame;
    // An exposure under one count still gets one, and the shutter is capped to its two-byte
    // register.
    shs = std::min<int64_t>(n >= 1 ? vmax - n : vmax - 1, 0xFFFF);
  }
  vmax = std::clamp<int64_t>(vmax, 0, kMaxRowCounts);
  this->iExpReg = static_cast<int>(vmax - shs - 1);
  const auto v = static_cast<unsigned>(vmax), s = static_cast<unsigned>(shs);
  const auto g = static_cast<unsigned>(LongExposureValue(v));
  if (SpacedLogs())
    DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x VBLK:0X%x pkg:%d \n", v, s, g, static_cast<int>(this->usHMAX));
  else
    DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x VBLK:0X%x pkg:%d\n", v, s, g, static_cast<int>(this->usHMAX));
  DbgPrint("SetExp", "1h:%2.2fus 1f:%d mode:%d timeus:%lld\n", static_cast<double>(r.fLineUs), frame_time,
           this->bLongExpMode ? 1 : 0, static_cast<long long>(exposure));
  this->SetFPGAVMAX(v);
  return WriteExposure(v, s);
}

// The member bodies are in this source file, so each base class in use needs an instantiation
// here.
template class CCameraDod294Sensor<CCameraBase>;
template class CCameraDod294Sensor<CCameraCool>;

// ---- The DOD294 colour cameras.

template <typename Base>
void CCameraS294<Base>::StartSensor() {
  this->WriteSensorReg8(0x3033, 0x10);
  this->WriteSensorReg8(0x303C, 0x02);
  this->WriteRegisterList(Ktr::kDod294ColourStartupList);
}

template <typename Base>
void CCameraS294<Base>::ProgramReadoutMode(Ktr::Readout_Mode mode, bool /*output_16bit*/) {
  // The whole list goes out under one hold, so the sensor does not read a frame with half of a
  // mode.
  Ktr::Register_Hold hold(*this, kHold);
  this->WriteRegisterList(Ktr::kDod294ColourModeLists[mode == Ktr::Readout_Mode::kHighSpeed ? 1 : 0]);
}

template <typename Base>
bool CCameraS294<Base>::InitSensorMode(bool /*hardware_bin*/, int /*bin*/, bool high_speed, int image_type) {
  // 16-bit output always reads out normally.
  const bool wide = image_type == 3 || image_type == 4;
  const bool fast = high_speed && !wide;
  // Readout() hands this on as the shortest line. usHMAX itself does not move until SetFPSPerc
  // runs, so the callers have to follow up with it.
  this->iMinHMAX = fast ? 729 : 852;
  ProgramReadoutMode(fast ? Ktr::Readout_Mode::kHighSpeed : Ktr::Readout_Mode::kNormal, wide);
  return true;
}

template <typename Base>
void CCameraS294<Base>::SetOutput16Bits(bool on) {
  this->b16BitOutput = on;
  // High-speed 8-bit output is the one case with pixel mode 0.
  if (this->bHighSpeed && !on)
    this->SetFPGAPixelMode(0, false);
  else
    this->SetFPGAPixelMode(1, on);
  // Refreshed after the format flag is set, and used by SetFPSPerc when there is no buffer.
  this->iLinkRate = this->LinkRate();
}

template <typename Base>
bool CCameraS294<Base>::SetResolution(int width, int height, int bin, int image_type) {
  if (!this->ResolutionAllowed(width, height, bin, image_type)) return false;
  this->RestartingWhenResized(this->ReadoutBytes(width, height, bin, image_type == 3 || image_type == 4), [&] {
    this->iRoiHeight = height;
    this->iRoiWidth = width;
    // Tests against the previous output type, so it must precede the assignment of iOutputMode.
    if (image_type != this->iOutputMode) InitSensorMode(false, bin, this->bHighSpeed, image_type);
    this->iBin = bin;
    this->iOutputMode = image_type;
    // Centred in unbinned pixels: 1920 x 1080 at bin 1 gives 1112, 871 before alignment. Size and
    // bin are already stored because ProgramWindowStart computes the window from them.
    this->iStartX = (this->iMaxWidth - width * bin) / 2;
    this->iStartY = (this->iMaxHeight - height * bin) / 2;
    this->SetStartPos(this->iStartX, this->iStartY);
    SetOutput16Bits(image_type == 3 || image_type == 4);
    Cam_SetResolution();
    // Frame size and shortest line may both have changed, so the line length is derived anew
    // before the exposure is.
    this->SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
    this->SetExp(this->lExpTimeUs, this->bAutoExp);
  });
  return true;
}

template <typename Base>
bool CCameraS294<Base>::SetHighSpeedMode(bool on) {
  // Kept under 16-bit output as well, so that a later change to 8-bit output uses it.
  this->bHighSpeed = on;
  if (this->b16BitOutput) return true;  // 16-bit output always reads out normally
  this->Reconfigure([this, on] { InitSensorMode(false, this->iBin, on, this->iOutputMode); });
  return true;
}

template <typename Base>
bool CCameraS294<Base>::SetHardwareBin(bool) {
  // Accepts the request without storing it.
  return true;
}

template <typename Base>
void CCameraS294<Base>::ProgramWindowStart() {
  const int R = this->iBin * this->iRoiHeight, W = this->iBin * this->iRoiWidth;
  const int S = this->iStartX + 48;  // a multiple of 12
  // Start plus width in steps of 4: S 1152 and W 1920 give 3072, and the full 4144 from 48 gives
  // 4192.
  int E = 4 * (970 - (3880 - W - S) / 4);
  // Keeps the window at least 36 columns wide.
  if (E - S <= 35) E = S + 36;
  const int P = this->iStartY / 4;
  // Rows cut from the frame in units of 4, at most 352: 2000 rows give 205 and the full 2822 give
  // 0.
  const int V = R > 1410 ? (2822 - R) / 4 : 352;
  // Used in the log line only; the line length is bounded by iMinHMAX.
  const int shortest = !this->bHighSpeed ? 1730 : E - S > 2579 ? (E - S) / 4 + 62 : 706;
  DbgPrint("SetStartPos", "Crop V-Win Cut:%d, Pos:%d, VMAXmin:%d.\n", V, P, 1444 - V);
  DbgPrint("SetStartPos", "Crop H-Trimming Start:%d, End:%d, HMAXmin:%d.\n", S, E, shortest);
  this->WriteWindow(S, E, P, -1, V);
  // The window may move without a new resolution, so frame time and shutter are brought up to date
  // here too, in this order.
  this->CalcFrameTime();
  this->SetExp(this->lExpTimeUs, this->bAutoExp);
}

template <typename Base>
bool CCameraS294<Base>::Cam_SetResolution() {
  const int R = this->iBin * this->iRoiHeight, W = this->iBin * this->iRoiWidth;
  DbgPrint("Cam_SetResolution", "SetResolution! start pos x:%d y:%d iHeight:%d iWidth:%d \n", this->iStartX,
           this->iStartY, R, W);
  DbgPrint("Cam_SetResolution", "Crop Write_Vsize:%d, Y_Out_Size:%d.\n", R + 62, R + 46);
  // The sensor is given more rows than the image has: 2822 rows are programmed as 2884 and 2868.
  // The FPGA below gets the plain size and skips 48 columns and 2 rows.
  Ktr::Write_Held_Words(*this, kHold, 0x3130, R + 62, 0x3132, R + 46);
  this->SetFPGAHStart(48);
  this->SetFPGAVStart(2);
  this->SetFPGAHeight(R);
  this->SetFPGAWidth(W);
  return true;
}

template <typename Base>
Ktr::Dod294_Readout CCameraS294<Base>::Readout() const {
  Ktr::Dod294_Readout r;
  r.iRows = this->iBin * this->iRoiHeight;
  // The sensor counts rows in pairs.
  r.fLineUs = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk) * 0.5f;
  r.iFrameRows = r.iRows + 18;
  r.fShutterScale = 0.5f;
  r.iMinShutter = 5;
  // The normal frame in row pairs; 2822 rows give 1444.
  r.iShortFrame = (r.iRows + 66) / 2;
  // Cancels the halving in fLineUs when SetFPSPerc turns a time per row back into usHMAX.
  r.fLineShare = 2.0f;
  r.iMinLine = this->iMinHMAX;
  // In ticks of the sensor's 72 MHz clock: 1444 row pairs of 3067 ticks give about 16.3 fps.
  r.fSensorFPS = 72000000.0f / (static_cast<float>(r.iShortFrame) * static_cast<float>(this->SensorLineLength()));
  return r;
}

template <typename Base>
bool CCameraS294<Base>::WriteGain(int gain) {
  // With limit 390 and the switch, the analog part stays at or below 270, even at the top gain of
  // 570.
  this->WriteGainSetting(Ktr::Dod294_Gain_Of(gain, 390, true));
  return true;
}

template <typename Base>
uint32_t CCameraS294<Base>::LongExposureValue(uint32_t vmax) const {
  if (!this->bLongExpMode) return 0x00FF;
  // The lower bound is tested first so the unsigned difference cannot wrap. Frames shorter than
  // 1466 or too long for the register both give 0xFFFE; a full window at its normal 1444 is such a
  // short frame.
  return vmax >= 1466 && vmax - 1466 <= 0xFFFE ? vmax - 1466 : 0xFFFE;
}

template <typename Base>
const Ktr::Dod294_Long_Exposure& CCameraS294<Base>::LongExposureSteps() const {
  return kColourLongExposure;
}

template <typename Base>
void CCameraS294<Base>::LongExposurePass() {
  // These bits stay set until SwitchLongExposureMode leaves the mode.
  this->SetFPGAReg0Bit7(true);
  this->SetFPGAReg0Bit6(true);
}

template class CCameraS294<CCameraBase>;
template class CCameraS294<CCameraCool>;

CCameraS294MC::CCameraS294MC() : CCameraS294<CCameraBase>(Ktr::kDod294ColourModels[0]) {}

CCameraS294MC_Pro::CCameraS294MC_Pro() : CCameraS294<CCameraCool>(Ktr::kDod294ColourModels[1]) {}

int64_t CCameraS294MC_Pro::TimedExposureUs(int64_t exposure_us) {
  // In long-exposure mode the sensor is programmed for one frame time, which keeps SetExp in its
  // normal-frame branch; the requested length is timed from lExpTimeUs, which keeps the full
  // value.
  return bLongExpMode ? int64_t{iFrameTimeUs} : exposure_us;
}
