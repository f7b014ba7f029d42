// Camera controls and properties: the capability record of each control kind, setting and
// reading control values through the model's operations, the list of controls a camera
// offers, the property record, image types, MonoBin and the automatic-exposure parameters.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sdk/ktr/CCameraBase.h"
#include "sdk/ktr/DbgPrint.h"

namespace {

// Texts too long for their fields are cut and still terminated. Kind is not filled in here;
// GetControlCaps and GetControlCapsByIndex add it.
void fill_caps(KTCControlCaps* caps, const char* name, const char* description, int64_t max,
               int64_t min, int64_t default_value, bool can_auto, bool writable) {
  std::snprintf(caps->Name, sizeof caps->Name, "%s", name);
  std::snprintf(caps->Description, sizeof caps->Description, "%s", description);
  caps->Max = max;
  caps->Min = min;
  caps->Default = default_value;
  caps->CanAuto = can_auto ? 1 : 0;
  caps->Writable = writable ? 1 : 0;
}

}  // namespace

// Describes a control kind without checking that this camera offers it; BuildControlList makes
// that decision. Limits come from the model's ControlRanges or are fixed numbers.
bool CCameraBase::GetControlCapsByID(int kind, KTCControlCaps* caps) {
  if (!caps || kind < 0 || kind >= kKTCControlKinds) return false;
  const KTCControlRanges& r = ControlRanges;
  switch (kind) {
    case KTC_GAIN:
      fill_caps(caps, "Gain", "Gain", r.iGainMax, r.iGainMin, r.iGainDefault, true, true);
      break;
    case KTC_EXPOSURE:
      fill_caps(caps, "Exposure", "Exposure Time(us)", r.iExpMax, r.iExpMin, r.iExpDefault, true,
                true);
      break;
    case KTC_GAMMA:
      fill_caps(caps, "Gamma", "Gamma", r.iGammaMax, r.iGammaMin, r.iGammaDefault, false, true);
      break;
    case KTC_WB_R:
      fill_caps(caps, "WB_R", "White balance: Red component", r.iWBMax, r.iWBMin,
                r.iWB_RDefault, true, true);
      break;
    case KTC_WB_B:
      fill_caps(caps, "WB_B", "White balance: Blue component", r.iWBMax, r.iWBMin,
                r.iWB_BDefault, true, true);
      break;
    case KTC_OFFSET:
      fill_caps(caps, "Offset", "offset", r.iOffsetMax, r.iOffsetMin, r.iOffsetDefault, false,
                true);
      break;
    case KTC_BANDWIDTH:
      // Whether the bandwidth can be automatic depends on the model, through bBandwidthAuto.
      fill_caps(caps, "BandWidth", "The total data transfer rate percentage", r.iBandwidthMax,
                r.iBandwidthMin, 50, bBandwidthAuto, true);
      break;
    case KTC_OVERCLK:
      fill_caps(caps, "OverCLK", "Over clocking percentage", 30, 0, 0, false, true);
      break;
    case KTC_TEMPERATURE:
      // The limits are in tenths of a degree, matching GetControlValue, so they span -50.0 to
      // 100.0 degrees.
      fill_caps(caps, "Temperature", "Sensor temperature(degrees Celsius)", 1000, -500, 20, false,
                false);
      break;
    case KTC_FLIP:
      fill_caps(caps, "Flip", "Flip: 0->None 1->Horiz 2->Vert 3->Both", 3, 0, 0, false, true);
      break;
    case KTC_AUTO_EXP_MAX_GAIN:
      // The default is the middle of the gain range: limits of 0 and 600 give 300.
      fill_caps(caps, "AutoExpMaxGain", "Auto exposure maximum gain value", r.iGainMax,
                r.iGainMin, (r.iGainMax + r.iGainMin) / 2, false, true);
      break;
    case KTC_AUTO_EXP_MAX_EXP_MS:
      // The model's limit is in microseconds and this control in milliseconds, with a ceiling of
      // one minute. A limit of 5000000 gives 5000, and 2000000000 gives 60000.
      fill_caps(caps, "AutoExpMaxExpMS", "Auto exposure maximum exposure value(unit ms)",
                r.iExpMax > 59999999 ? 60000 : r.iExpMax / 1000, 1, 100, false, true);
      break;
    case KTC_AUTO_EXP_TARGET_BRIGHTNESS:
      fill_caps(caps, "AutoExpTargetBrightness", "Auto exposure target brightness value", 160,
                50, 100, false, true);
      break;
    case KTC_HARDWARE_BIN:
      fill_caps(caps, "HardwareBin", "Is hardware bin2:0->No 1->Yes", 1, 0, 0, false, true);
      break;
    case KTC_HIGH_SPEED_MODE:
      fill_caps(caps, "HighSpeedMode", "Is high speed mode:0->No 1->Yes", 1, 0, 0, false, true);
      break;
    case KTC_COOLER_POWER_PERC:
      fill_caps(caps, "CoolPowerPerc", "Cooler power percent", 100, 0, 0, false, false);
      break;
    case KTC_TARGET_TEMP:
      fill_caps(caps, "TargetTemp", "Target temperature(cool camera only)", 30, -40, 0, false,
                true);
      break;
    case KTC_COOLER_ON:
      fill_caps(caps, "CoolerOn", "turn on/off cooler(cool camera only)", 1, 0, 0, false, true);
      break;
    case KTC_MONO_BIN:
      fill_caps(caps, "MonoBin", "bin R G G B to one pixel for color camera, color will loss", 1,
                0, 0, false, true);
      break;
    case KTC_FAN_ON:
      fill_caps(caps, "FanOn", "turn on/off fan(cool camera only)", 1, 0, 0, false, true);
      break;
    case KTC_PATTERN_ADJUST:
      fill_caps(caps, "PatternAdjust", "make brightness accordant", r.iPatternAdjustMax,
                r.iPatternAdjustMin, 0, false, true);
      break;
    case KTC_ANTI_DEW_HEATER:
      fill_caps(caps, "AntiDewHeater", "turn on/off anti dew heater(cool camera only)", 1, 0, 0,
                false, true);
      break;
  }
  return true;
}

// The index is a position in aiControlList, not a control kind, so BuildControlList must have run
// first. Until then there is no valid list to index.
bool CCameraBase::GetControlCaps(int index, KTCControlCaps* caps) {
  if (index < 0 || index >= iControlCount) return false;
  if (!GetControlCapsByID(aiControlList[index], caps)) return false;
  caps->Kind = aiControlList[index];
  return true;
}

// Rebuilds the list from the model's capability flags, which must be set beforehand. The order of
// the add calls is the order in which callers of GetControlCaps see the controls.
int CCameraBase::BuildControlList() {
  iControlCount = 0;
  const auto add = [this](int kind, bool when) {
    // A control that no longer fits is dropped instead of being written past the end of the array.
    if (when && iControlCount < static_cast<int>(std::size(aiControlList)))
      aiControlList[iControlCount++] = kind;
  };
  add(KTC_GAIN, bHasGain);
  add(KTC_EXPOSURE, bHasExposure);
  add(KTC_GAMMA, bHasGamma);
  add(KTC_WB_R, bIsColor && bHasWB_R);
  add(KTC_WB_B, bIsColor && bHasWB_B);
  add(KTC_OFFSET, bHasOffset);
  add(KTC_BANDWIDTH, bHasBandwidth);
  add(KTC_FLIP, true);
  add(KTC_OVERCLK, bHasOverCLK);
  add(KTC_AUTO_EXP_MAX_GAIN, true);
  add(KTC_AUTO_EXP_MAX_EXP_MS, true);
  add(KTC_AUTO_EXP_TARGET_BRIGHTNESS, true);
  add(KTC_HARDWARE_BIN, bHasHardwareBin);
  add(KTC_HIGH_SPEED_MODE, bHasHighSpeed);
  add(KTC_MONO_BIN, bIsColor);
  add(KTC_PATTERN_ADJUST, bHasPatternAdjust);
  add(KTC_TEMPERATURE, bHasTemperature);
  add(KTC_COOLER_POWER_PERC, bIsCooler);
  add(KTC_TARGET_TEMP, bIsCooler);
  add(KTC_COOLER_ON, bIsCooler);
  add(KTC_ANTI_DEW_HEATER, bHasAntiDewHeater);
  return iControlCount;
}

// Out-of-range values are moved to the nearest limit, not refused: a target brightness of 200 is
// stored as 160, and 10 as 50. Most kinds go on to a model operation; the others only update a
// field that is read elsewhere.
int CCameraBase::SetControlValue(int kind, int64_t value, bool auto_flag) {
  KTCControlCaps caps{};
  if (!GetControlCapsByID(kind, &caps)) return InvalidControlType;
  // std::clamp requires a lower bound no higher than the upper one. A model with iExpMax of 500 us
  // gets a maximum of 0 ms and a minimum of 1 for KTC_AUTO_EXP_MAX_EXP_MS; the inner std::min
  // makes both bounds 0.
  const int64_t v = std::clamp(value, std::min(caps.Min, caps.Max), caps.Max);
  const int v32 = static_cast<int>(static_cast<uint32_t>(v & 0xFFFFFFFF));
  const auto result = [](bool ok) { return ok ? Success : GeneralError; };
  switch (kind) {
    case KTC_GAIN:
      return result(SetGain(v32, auto_flag));
    case KTC_EXPOSURE: {
      // Repeating the same request does not reach the camera. The comparison uses the clamped
      // value, so two different requests above the maximum count as the same one. Code that sets
      // the exposure by another path must reset lLastExpSet, as ApplyCameraMode does.
      if (v == lLastExpSet && auto_flag == bLastAutoExpSet) return Success;
      DbgPrint("SetControlValue", "SetExp-> %d, auto: %d\n", v32, auto_flag ? 1 : 0);
      const bool ok = SetExp(v, auto_flag);
      // The skip holds only for an exposure the camera took.
      lLastExpSet = ok ? v : -1;
      bLastAutoExpSet = auto_flag;
      return result(ok);
    }
    case KTC_GAMMA:
      return result(SetGamma(v32));
    case KTC_WB_R:
      // SetWB takes both channels at once, so the other one is passed its stored value. The
      // automatic flag is shared by red and blue.
      SetWB(v32, iWB_B, auto_flag);
      return Success;
    case KTC_WB_B:
      SetWB(iWB_R, v32, auto_flag);
      return Success;
    case KTC_OFFSET:
      return result(SetOffset(v32));
    case KTC_BANDWIDTH:
      return result(SetFPSPerc(v32, auto_flag));
    case KTC_OVERCLK:
      return result(SetOverCLK(v32));
    case KTC_TEMPERATURE:
      // The temperature can only be read; setting it is accepted and has no effect.
      return Success;
    case KTC_FLIP:
      // The value acts as two bits: 1 flips rows, 2 flips columns, 3 does both and 0 clears both.
      bFlipRow = v == 1 || v == 3;
      bFlipColumn = v == 2 || v == 3;
      return Success;
    case KTC_AUTO_EXP_MAX_GAIN:
      iAutoMaxGain = v32;
      return Success;
    case KTC_AUTO_EXP_MAX_EXP_MS:
      iAutoMaxExpMs = v32;
      return Success;
    case KTC_AUTO_EXP_TARGET_BRIGHTNESS:
      iAutoTargetBrightness = v32;
      return Success;
    case KTC_HARDWARE_BIN:
      return result(SetHardwareBin(v > 0));
    case KTC_HIGH_SPEED_MODE:
      return result(SetHighSpeedMode(v > 0));
    case KTC_MONO_BIN:
      SetMonoBin(v > 0);
      return Success;
    case KTC_PATTERN_ADJUST:
      SetPatternAdjust(v32);
      return Success;
    default:  // the cooled class handles its kinds
      return InvalidControlType;
  }
}

// Both output pointers are optional. For a kind without a case, the automatic flag is cleared and
// *value is left as the caller had it, so the return code must be checked before using the value.
int CCameraBase::GetControlValue(int kind, int64_t* value, int* auto_flag) {
  int automatic = 0;
  int64_t v = 0;
  switch (kind) {
    case KTC_GAIN: {
      bool a = false;
      v = GetGain(&a);
      automatic = a;
      break;
    }
    case KTC_EXPOSURE:
      v = static_cast<int32_t>(static_cast<uint32_t>(lExpTimeUs.load() & 0xFFFFFFFF));
      automatic = bAutoExp;
      break;
    case KTC_GAMMA:
      v = GetGamma();
      break;
    case KTC_WB_R:
      v = iWB_R;
      automatic = bAutoWB;
      break;
    case KTC_WB_B:
      v = iWB_B;
      automatic = bAutoWB;
      break;
    case KTC_OFFSET:
      v = iOffset;
      break;
    case KTC_BANDWIDTH:
      v = iBandwidthPerc;
      automatic = bAutoBandwidth;
      break;
    case KTC_OVERCLK:
      v = iOverCLKPerc;
      break;
    case KTC_TEMPERATURE:
      // Reported in tenths of a degree, cut toward zero: 25.38 becomes 253 and -10.57 becomes
      // -105.
      v = static_cast<int64_t>(std::trunc(GetTemperature() * 10.0f));
      break;
    case KTC_FLIP:
      // Folds the two flip flags back into the number that SetControlValue accepts.
      v = bFlipRow && bFlipColumn ? 3 : bFlipColumn ? 2 : bFlipRow ? 1 : 0;
      break;
    case KTC_AUTO_EXP_MAX_GAIN:
      v = iAutoMaxGain;
      break;
    case KTC_AUTO_EXP_MAX_EXP_MS:
      v = iAutoMaxExpMs;
      break;
    case KTC_AUTO_EXP_TARGET_BRIGHTNESS:
      v = iAutoTargetBrightness;
      break;
    case KTC_HARDWARE_BIN:
      v = bHardwareBin;
      break;
    case KTC_HIGH_SPEED_MODE:
      v = bHighSpeed;
      break;
    case KTC_MONO_BIN:
      v = GetMonoBin();
      break;
    case KTC_PATTERN_ADJUST:
      v = iPatternAdjust;
      break;
    default:
      if (auto_flag) *auto_flag = 0;
      return InvalidControlType;
  }
  if (value) *value = v;
  if (auto_flag) *auto_flag = automatic;
  return Success;
}

// RGB24 and Y8 need a colour camera as well as the model's support flag; the raw types depend on
// the flag alone.
bool CCameraBase::IsImgTypeSupported(int image_type) {
  switch (image_type) {
    case RAW8:
      return bSupportRAW8;
    case RGB24:
      return bIsColor && bSupportRGB24;
    case RAW16:
      return bSupportRAW16;
    case Y8:
      return bIsColor && bSupportY8;
    default:
      return false;
  }
}

// Divides the model's base value fElecPerADU by the amplification k at the current gain, so the
// result falls as the gain rises.
float CCameraBase::ElectronsPerADU() {
  const int c = iGain;
  double k = 1.0;
  // This gain scale is linear in pieces that meet at their ends: k is 2 at gain 16, 4 at 32, 8 at
  // 48, 16 at 64 and 32 at 80. Above that it grows by 1.6 a step, so gain 90 gives 48. The text
  // may stand anywhere in the model name; without a name the other branch applies.
  if (pszModelName && std::strstr(pszModelName, "120")) {
    if (c < 16)
      k = 1.0 + std::max(c, 0) / 16.0;  // a gain below 0 counts as 0
    else if (c < 32)
      k = 2.0 + (c - 16) / 8.0;
    else if (c < 48)
      k = 4.0 + (c - 32) / 4.0;
    else if (c < 64)
      k = 8.0 + (c - 48) / 2.0;
    else if (c < 80)
      k = c - 48.0;
    else
      k = 32.0 + (c - 80) * 32.0 / 20.0;
  } else {
    // A gain of 200 therefore means a factor of 10, and 60 a factor of about 2.
    k = static_cast<float>(std::pow(10.0, c / 200.0));  // the gain counts 0.1 dB
  }
  return static_cast<float>(fElecPerADU / k);
}

void CCameraBase::GetCameraProperty(KTCCameraInfo* info) {
  if (!info) return;
  std::snprintf(info->ModelName, sizeof info->ModelName, "%s", pszModelName ? pszModelName : "");
  info->MaxWidth = iMaxWidth;
  info->MaxHeight = iMaxHeight;
  info->BayerPattern = iBayerPattern;
  info->IsColour = bIsColor;
  info->PixelSizeUm = dPixelSizeUm;
  for (int i = 0; i < 16; ++i) info->BinFactors[i] = abySupportedBins[i];
  int n = 0;
  // The order here is the order reported. A monochrome camera with both raw types lists RAW8,
  // RAW16 and the end mark. At most five entries are written.
  for (const int type : {RAW8, RGB24, Y8, RAW16})
    if (IsImgTypeSupported(type)) info->ImageTypes[n++] = type;
  info->ImageTypes[n] = KTC_IMG_END;
  info->HasShutter = 0;
  info->HasST4Port = bHasST4;
  info->IsUSB3Host = bUSB3Host;
  info->HasCooler = bIsCooler;
  info->IsUSB3Camera = bUSB3Camera;
  info->BitDepth = iADCBitDepth;
  info->HasTrigger = bTriggerCam;
  // This depends on the current gain, so a record fetched before a gain change holds an outdated
  // value.
  info->ElectronsPerADU = ElectronsPerADU();
}

// The flag is kept in both cases; the FPGA is told only on models that bin there.
void CCameraBase::SetMonoBin(bool on) {
  if (bFPGAMonoBin) SetFPGAMonoBin(on);
  bMonoBin = on;
}

bool CCameraBase::GetMonoBin() {
  if (bFPGAMonoBin) {
    uint8_t reg = 0;
    // Bit 7 is inverted: a register value of 0x80 means off, and 0x00 means on. If the read fails,
    // the last known state is returned.
    if (ReadFPGAReg(39, &reg)) bMonoBin = (reg & 0x80) == 0;
  }
  return bMonoBin;
}

// Stores the values as given, without the clamping of SetControlValue, so the caller must keep
// them in range.
void CCameraBase::SetAutoExpParams(int max_gain, int max_exp_ms, int target_brightness) {
  iAutoMaxGain = max_gain;
  iAutoMaxExpMs = max_exp_ms;
  iAutoTargetBrightness = target_brightness;
}

void CCameraBase::GetAutoExpParams(int* max_gain, int* max_exp_ms, int* target_brightness) {
  if (max_gain) *max_gain = iAutoMaxGain;
  if (max_exp_ms) *max_exp_ms = iAutoMaxExpMs;
  if (target_brightness) *target_brightness = iAutoTargetBrightness;
}

int CCameraBase::LegacyControlKind(int index) {
  // The old index skips kinds 9 to 12: index 8 is kind 8, index 9 is kind 13 and index 17 is kind
  // 21. An index out of range is treated as kind 0.
  static constexpr int kKinds[18] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  return index >= 0 && index < 18 ? kKinds[index] : 0;
}

// Not a pure query: it rebuilds aiControlList and iControlCount on each call, so it must not run
// while another thread walks the list.
bool CCameraBase::IsControlSupported(int legacy_index) {
  const int kind = LegacyControlKind(legacy_index);
  const int count = BuildControlList();
  return std::find(aiControlList, aiControlList + count, kind) != aiControlList + count;
}

// Gives the record even for a control this camera lacks; IsControlSupported answers that question.
bool CCameraBase::GetControlCapsByIndex(int legacy_index, KTCControlCaps* caps) {
  const int kind = LegacyControlKind(legacy_index);
  if (!GetControlCapsByID(kind, caps)) return false;
  caps->Kind = kind;
  return true;
}

namespace {

// Values that fit an int pass unchanged; others keep their low half, so 4294967295 becomes -1.
int low_32_bits(int64_t value) { return static_cast<int>(static_cast<uint32_t>(value & 0xFFFFFFFF)); }

}  // namespace

int CCameraBase::GetControlValueByIndex(int legacy_index, bool* auto_flag) {
  int64_t value = 0;
  int automatic = 0;
  // The return code is dropped. For a kind GetControlValue does not handle, both locals keep their
  // initial 0, so the caller sees value 0 and no automatic mode.
  GetControlValue(LegacyControlKind(legacy_index), &value, &automatic);
  if (auto_flag) *auto_flag = automatic == 1;
  return low_32_bits(value);
}

int CCameraBase::GetControlCanAutoByIndex(int legacy_index) {
  KTCControlCaps caps{};
  return GetControlCapsByIndex(legacy_index, &caps) ? caps.CanAuto : 0;
}

// The record holds 64-bit limits, which are narrowed here and in GetControlMaxByIndex. Callers
// needing the full width should use GetControlCapsByIndex.
int CCameraBase::GetControlMinByIndex(int legacy_index) {
  KTCControlCaps caps{};
  return GetControlCapsByIndex(legacy_index, &caps) ? low_32_bits(caps.Min) : 0;
}

int CCameraBase::GetControlMaxByIndex(int legacy_index) {
  KTCControlCaps caps{};
  return GetControlCapsByIndex(legacy_index, &caps) ? low_32_bits(caps.Max) : 0;
}
