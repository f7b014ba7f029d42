// The cooled camera base: the cooler's DAC codes, the regulation thread with its PD step and
// cool-down ramp, the fan and the anti-dew heater, and the cooler controls.

#include "sdk/ktr/CCameraCool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace {

constexpr uint8_t kCoolerDACRequest = 0xB2;
constexpr uint8_t kHeaterOnLevel = 0xC5;
constexpr int kFanFirmware = 48;
constexpr unsigned int kSliceMs = 10;

// Sleeps `slices` slices of 10 ms, testing the run flag after each; false once it is clear.
bool sleep_slices(std::atomic<bool>* running, int slices) {
  for (int i = 0; i < slices; ++i) {
    SleepMs(kSliceMs);
    if (!running->load()) return false;
  }
  return true;
}

}  // namespace

// Codes fall as levels rise, so a smaller code means stronger cooling. VoltageToDAC interpolates
// between neighbouring rows, so the levels must stay strictly increasing; two equal levels would
// make it divide by zero.
const CCameraCool::Cooler_Level CCameraCool::CoolerLevelTable[kCoolerLevels] = {
    {255, 0.0}, {220, 1.31}, {200, 1.94}, {180, 2.53}, {160, 3.15}, {140, 3.7}, {120, 4.2},
    {100, 4.7}, {80, 5.2},   {60, 5.6},   {50, 5.85},  {40, 6.01},  {30, 6.18}, {20, 6.4},
};

CCameraCool::CCameraCool() {
  fIMax = 6.4f;
  bCoolerOn = false;
  dwLastTempTick = 0;
  fDAMin = 20;
  fLastTemp = -100;
  // No code in the working range gives -1, so the first SetCoolerDAC call is sent.
  iCoolerDAC = -1;
  fDAMax = 255;
  bIsCooler = true;
  // Replaces the 6.4 and 20 set above with the table row for code 40: fIMax 6.01, fDAMin 40.
  InitCooling(40);
  thrAutoTemp.SetFunc(&CCameraCool::AutoTempFunc);
}

CCameraCool::~CCameraCool() {
  DbgPrint("~CCameraCool", "~CCameraCool\n");
  StopAutoTempThr();
}

// Takes the lowest permitted code and the full-power level from the same table row, so that 100
// percent power lands on fDAMin. A tie keeps the earlier row: 90 lies midway between 100 and 80
// and selects 100. Nothing is sent to the camera.
void CCameraCool::InitCooling(int dac) {
  std::scoped_lock lock(csCooler);
  const Cooler_Level* nearest = &CoolerLevelTable[0];
  for (const Cooler_Level& row : CoolerLevelTable)
    if (std::abs(row.iDAC - dac) < std::abs(nearest->iDAC - dac)) nearest = &row;
  fDAMin = static_cast<float>(nearest->iDAC);
  fIMax = static_cast<float>(nearest->dLevel);
  DbgPrint("InitCooling", "DA_Min:%.2f, I_Max:%.2f\n", static_cast<double>(fDAMin),
           static_cast<double>(fIMax));
}

// Interpolates linearly between two table rows and truncates. Level 3.005 lies between 2.53 (code
// 180) and 3.15 (code 160): 180 - 20 * 0.475 / 0.62 = 164.7, so 164. A NaN fails every comparison
// and ends at the first row, code 255.
int CCameraCool::VoltageToDAC(float level) {
  const double v = level;
  double code = 0;
  bool inside = false;
  for (int k = 0; k + 1 < kCoolerLevels && !inside; ++k) {
    const double lo = CoolerLevelTable[k].dLevel, hi = CoolerLevelTable[k + 1].dLevel;
    // On a boundary the lower segment wins: it is tested first.
    if (std::fabs(v - (lo + hi) / 2) <= std::fabs((hi - lo) / 2)) {
      const double d0 = CoolerLevelTable[k].iDAC, d1 = CoolerLevelTable[k + 1].iDAC;
      code = std::trunc(d0 + (d1 - d0) * (v - lo) / (hi - lo));
      inside = true;
    }
  }
  if (!inside) {
    // Outside the table: the code of the nearest level, the earlier row on a tie.
    const Cooler_Level* nearest = &CoolerLevelTable[0];
    for (const Cooler_Level& row : CoolerLevelTable)
      if (std::fabs(row.dLevel - v) < std::fabs(nearest->dLevel - v)) nearest = &row;
    code = nearest->iDAC;
  }
  // The table reaches down to code 20, but the limit from InitCooling holds: with fDAMin 40, level
  // 6.4 gives 40.
  if (code < fDAMin) code = fDAMin;
  if (code > fDAMax) code = fDAMax;
  return static_cast<int>(code);
}

void CCameraCool::SetCoolerDAC(int code) {
  std::scoped_lock lock(csCooler);
  // Kind 1 uses an inverted, compressed scale: code 255 becomes 14 and code 40 becomes 199.
  // Neighbouring codes can coincide, as 23 and 24 both give 213, and the second is then not sent.
  const int value = iCoolerDACKind == 1 ? (59840 - 220 * code) / 256 : code;
  if (value == iCoolerDAC) return;
  // Recorded before sending: a failed write is not repeated until the code changes.
  iCoolerDAC = value;
  if (iCoolerDACKind == 1)
    SetFPGACoolerDAC(value);
  else
    VendorRequest(kCoolerDACRequest, static_cast<uint16_t>(value), 0, false, nullptr, 0);
}

// Maps percent linearly to a level, then to a code; with fIMax 6.01, 50 percent is level 3.005.
// The nested SetCoolerDAC locks csCooler again, so that mutex must be recursive. The fan follows
// the power: zero, negative or NaN switches it off.
void CCameraCool::SetCoolPower(float power) {
  std::scoped_lock lock(csCooler);
  SetFan(power > 0);
  const float clamped = std::isnan(power) ? 0.0f : std::clamp(power, 0.0f, 100.0f);
  SetCoolerDAC(VoltageToDAC(fIMax * clamped / 100.0f));
  fCoolerPowerPerc = clamped;
}

bool CCameraCool::SetFan(bool on) {
  if (!bIsCooler || byFirmwareVer < kFanFirmware) return false;
  return SetFPGAFan(on);
}

bool CCameraCool::GetFanState() {
  uint8_t reg = 0;  // a failed read leaves 0: the fan reads as on
  ReadFPGAReg(25, &reg);
  // Bit 7 is inverted: set means the fan is off.
  return (reg & 0x80) == 0;
}

void CCameraCool::SetHeater(bool on) {
  const uint8_t level = on ? kHeaterOnLevel : 0;
  if (iHeaterLevels > 1) SetFPGAHeaterLevel(level);
  SetFPGAHeater(on);
}

bool CCameraCool::GetLensHeat() {
  uint8_t reg25 = 0;
  ReadFPGAReg(25, &reg25);
  const bool on = (reg25 & 0x40) != 0;
  if (iHeaterLevels > 1) {
    uint8_t level = 0;
    ReadFPGAReg(42, &level);
    if ((level == kHeaterOnLevel) != on)
      DbgPrint("GetLensHeat", "Heater Power Control Conflict with Warm UP.\n");
  }
  return on;
}

void CCameraCool::PID_init(float kp, float ki, float kd) {
  std::scoped_lock lock(csCooler);
  fPidError = 0;
  fPidOutput = 0;
  fPidIntegral = 0;
  // -200 marks that there is no previous error, so RegulateTemp leaves out the derivative on its
  // first step.
  fPidLastError = -200;
  fKp = kp;
  fKi = ki;
  fKd = kd;
  DbgPrint("PID_init", "p%.2f d%.2f\n", static_cast<double>(kp), static_cast<double>(kd));
}

void CCameraCool::Init(bool on, float target_c) {
  std::scoped_lock lock(csCooler);
  bCoolerOn = on;
  if (!std::isnan(target_c))
    iTargetTemp = target_c < -40 ? -40 : target_c > 30 ? 30 : static_cast<int>(std::trunc(target_c));
  PID_init(0.2f, 0.0f, 0.6f);
  if (!on) return;  // the ramp stays as it was; the cooler is not regulated
  const float now_c = ReadTemperature();
  iStartTemp = std::isfinite(now_c) ? static_cast<int>(std::clamp(now_c, -1000.0f, 1000.0f)) : 0;
  iRampTarget = iTargetTemp;
  qwRampStartMs = qwRampLastMs = GetTickCount();
  iRampStep = 35;
  iRampDivisor = 550;
  iRampPeriod = 15;
  fRampSetpoint = static_cast<float>(iStartTemp);
  DbgPrint("Init", "Start Temp: %d, Target Temp: %d\n", iStartTemp, iTargetTemp.load());
}

// Returns a setpoint that leads the sensor down gradually instead of jumping to the target.
// Between updates the last setpoint is returned unchanged.
float CCameraCool::RampStep(float t, uint32_t now) {
  // Elapsed times are unsigned 32-bit differences of the wrapping clock.
  const uint32_t since_last = now - static_cast<uint32_t>(qwRampLastMs);
  if (since_last < static_cast<uint32_t>(std::max(iRampPeriod, 0))) return fRampSetpoint;
  const uint32_t elapsed = now - static_cast<uint32_t>(qwRampStartMs);
  const uint32_t period_ms = static_cast<uint32_t>(std::max(iRampPeriod, 1)) * 1000u;
  const float n = static_cast<float>(elapsed / period_ms + 1);
  // About 0.95 degrees per step: in floating point, where integers would give 0.
  const float step = static_cast<float>(iRampStep) * static_cast<float>(iRampPeriod) /
                     static_cast<float>(iRampDivisor != 0 ? iRampDivisor : 1);
  // The drop grows with each period and is scaled up while the sensor is above 6 degrees. Start
  // 20, t 20, first period: 20 - 0.95 * 1 * 3.33 = 16.8.
  float g = static_cast<float>(iStartTemp) - step * n * std::max(1.0f, t / 6.0f);
  // Above zero the setpoint stays at least 3 degrees below the sensor: with t 12 and g 14.3 it
  // becomes 9. At or below zero, a g above t becomes t - 2.
  if (t > 0 && t - g < 3) g = t - 3;
  if (g > t) g = t - 2;
  // The ramp never goes below the target, which takes over once g has passed it.
  const float setpoint = std::max(static_cast<float>(iRampTarget), g);
  fRampSetpoint = setpoint;
  qwRampLastMs = now;
  return setpoint;
}

float CCameraCool::RampSetpoint() {
  std::scoped_lock lock(csCooler);
  return fRampSetpoint;
}

// One regulation step: checks the reading, advances the ramp, computes the PD output and moves the
// power. A sensor warmer than the setpoint gives a negative error and output, so subtracting the
// output raises the power.
void CCameraCool::RegulateTemp(float t) {
  std::scoped_lock lock(csCooler);
  const float limit = pszModelName && std::strstr(pszModelName, "RUR071") ? 0.11f : 2.0f;
  const uint32_t now = GetTickCount();
  float slope = 0;
  // A tick of 0 means no earlier reading, which keeps the initial fLastTemp of -100 out of the
  // slope.
  if (dwLastTempTick != 0 && fLastTemp != 0.0f) {
    // A reading in the same millisecond counts as one a millisecond later.
    const uint32_t dt = std::max<uint32_t>(now - dwLastTempTick, 1);
    slope = (t - fLastTemp) * 1000.0f / static_cast<float>(dt);
  }
  // The slope is in degrees per second. A dropped reading leaves the stored tick and temperature
  // alone, so a lasting change gets through as time passes: at limit 2, a 10 degree jump is
  // accepted after more than 5 s.
  if (std::fabs(slope) >= limit) return;  // an implausible change: the reading is dropped
  dwLastTempTick = now;
  fLastTemp = t;

  if (!bCoolerOn) return;
  const float setpoint = RampStep(t, now);
  fPidError = setpoint - t;
  if (fPidError < 0 && slope < -0.2f) return;  // warmer, but already cooling fast

  fPidIntegral += fPidError;
  const float derivative = fPidLastError == -200 ? 0.0f : (fPidError - fPidLastError) * fKd;
  fPidLastError = fPidError;
  fPidOutput = fKi * fPidIntegral + fKp * fPidError + derivative;

  float p = fCoolerPowerPerc;
  // Near the setpoint a single step is enough, even if the code stays the same.
  if (fPidOutput == 0 || std::fabs(fPidError) <= 0.4f) {
    SetCoolPower(p - fPidOutput);
    return;
  }
  // Moves the power until the cooler's code changes; bounded, so that a tiny output cannot
  // keep the thread here.
  const int before = iCoolerDAC;
  // From 50 percent (code 164) with output -0.1 and fIMax 6.01, each pass lowers the unrounded
  // code by about 0.19, so the fourth reaches 163 and ends the loop.
  for (int pass = 0; pass < kMaxRegulationPasses; ++pass) {
    const float output = fPidOutput;
    if ((p >= 100 && output <= 0) || (p <= 0 && output >= 0)) break;
    p -= output;
    SetCoolPower(p);
    if (iCoolerDAC != before) break;
    if (p < 0 || p > 100) break;  // the power left its range
  }
}

void CCameraCool::AutoTempFunc(std::atomic<bool>* running, void* argument) {
  auto* camera = static_cast<CCameraCool*>(argument);
  DbgPrint("AutoTempFunc", "Thread AutoTemp start!\n");
  if (sleep_slices(running, 20)) {
    bool go_on = true;
    while (go_on && running->load()) {
      camera->RegulateTemp(camera->fTemperature);
      // Two readings in one regulation period of about 3.6 s.
      for (int reading = 0; reading < 2 && go_on; ++reading) {
        go_on = sleep_slices(running, 20);
        if (!go_on) break;
        camera->ReadTemperature();
        go_on = sleep_slices(running, 159);
      }
    }
  }
  // Reached on every way out of the loops, even a stop during the first wait, so the cooler is not
  // left powered without regulation.
  camera->SetCoolPower(0);
  DbgPrint("AutoTempFunc", "Thread AutoTemp Exit! Cooler is turned off\n");
}

bool CCameraCool::StartAutoTempThr() { return thrAutoTemp.Start(this); }

void CCameraCool::StopAutoTempThr() {
  DbgPrint("StopAutoTempThr", "AutoTempThr wait >\n");
  thrAutoTemp.Stop();
  DbgPrint("StopAutoTempThr", "AutoTempThr wait <\n");
}

void CCameraCool::CloseCamera() {
  // The thread is stopped before the base class closes the camera, because its last act,
  // SetCoolPower(0), still writes to the camera.
  StopAutoTempThr();
  CCameraBase::CloseCamera();
}

int CCameraCool::SetControlValue(int kind, int64_t value, bool auto_flag) {
  KTCControlCaps caps{};
  int64_t v = value;
  // The std::min keeps the lower bound from exceeding the upper, which std::clamp requires.
  if (GetControlCapsByID(kind, &caps)) v = std::clamp(value, std::min(caps.Min, caps.Max), caps.Max);
  switch (kind) {
    case KTC_TARGET_TEMP:
      Init(bCoolerOn, static_cast<float>(v));
      return Success;
    case KTC_COOLER_ON:
      Init(v > 0, static_cast<float>(iTargetTemp.load()));
      // Once bCoolerOn is false, RegulateTemp returns before it touches the power, so the power
      // must be cleared here.
      if (v <= 0) SetCoolPower(0);
      return Success;
    case KTC_FAN_ON:
      SetFan(v > 0);
      return Success;
    case KTC_ANTI_DEW_HEATER:
      SetHeater(v > 0);
      return Success;
    default:
      return CCameraBase::SetControlValue(kind, v, auto_flag);
  }
}

// Cooler values are reported with the auto flag 0, and either pointer may be null for them. The
// power loses its fraction: 45.9 reads as 45.
int CCameraCool::GetControlValue(int kind, int64_t* value, int* auto_flag) {
  int64_t v = 0;
  switch (kind) {
    case KTC_COOLER_POWER_PERC:
      v = static_cast<int64_t>(std::trunc(fCoolerPowerPerc.load()));
      break;
    case KTC_TARGET_TEMP:
      v = iTargetTemp;
      break;
    case KTC_COOLER_ON:
      v = bCoolerOn ? 1 : 0;
      break;
    case KTC_FAN_ON:
      v = GetFanState() ? 1 : 0;
      break;
    case KTC_ANTI_DEW_HEATER:
      v = GetLensHeat() ? 1 : 0;
      break;
    default:
      return CCameraBase::GetControlValue(kind, value, auto_flag);
  }
  if (auto_flag) *auto_flag = 0;
  if (value) *value = v;
  return Success;
}

float CCameraCool::GetTemperature() {
  // The running thread refreshes fTemperature about every 1.8 s, so its last reading is returned
  // without another request to the camera.
  if (thrAutoTemp.IsRunning()) return fTemperature;
  return ReadTemperature();
}
