// Exposure, gain, black level, cooling and the pipeline settings of the control layer, and the
// application of a preset.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libperiluxprocam/Frame_Helpers.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/PLHlperBase_Inline.h"
#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {
namespace {

const char* yes_no(bool b) { return b ? "true" : "false"; }

// Bits of model_flags. Most setters below return E_NOTIMPL without touching any state when their
// bit is clear; SetLevelRangeV2 instead falls back to the pipeline without kFlagLevelRange.
constexpr uint64_t kFlagBlackLevel = 0x400000;
constexpr uint64_t kFlagFan = 0x10000;
constexpr uint64_t kFlagTecOnOff = 0x20000;
constexpr uint64_t kFlagTec = 0x80;
constexpr uint64_t kFlagHeat = 0x8000000000;
constexpr uint64_t kFlagLowNoise = 0x10000000000;
constexpr uint64_t kFlagCg = 0x4000000;
constexpr uint64_t kFlagLevelRange = 0x20000000000;

}  // namespace

// ---------------------------------------------------------------- exposure and gain

HRESULT PLHlperBase::GetAeExpoTime(uint32_t* out) {
  return with_pipeline([&](auto& p) -> HRESULT {
    uint32_t current = 0;
    {
      // The grabber's automatic exposure and the caller's setters change it under this lock.
      std::scoped_lock lock(p.aeLock);
      current = p.currentExposure;
    }
    // QuantiseExpoTime runs on the local copy, after aeLock is released. Callers come here without
    // the lock held: PL_SetExpoTime closes its locked block before it calls ExpoProcTime.
    const uint32_t t = QuantiseExpoTime(p, current);
    if (out) *out = t;
    return S_OK;
  });
}

// Sends the pipeline's exposure to the camera: read back quantised, limited to the camera's range,
// and written if it differs from the last value sent or if force is set. The callback runs in
// either case, even when nothing was written.
void PLHlperBase::ExpoProcTime(bool force) {
  ZEL_LOG_TRACE("%s: force = %s", "ExpoProcTime", yes_no(force));
  uint32_t t = 0;
  if (GetAeExpoTime(&t) >= 0) {
    if (t < expo_min)
      t = expo_min;
    else if (t > expo_max)
      t = expo_max;
    ZEL_LOG_TRACE("%s: %u, force = %s", "ExpoProcTime", t, yes_no(force));
    // The comparison is made after limiting. With expo_max at 1000, pipeline times of 2000 and
    // 3000 both become 1000, so the second causes no write unless forced.
    if (force || t != last_exposure) {
      last_exposure = t;
      ZEL_LOG_TRACE("%s: real = %u", "ExpoProcTime", t);
      SetExpoTime(t);
    }
  }
  if (exposure_callback) exposure_callback(exposure_context);
}

// The gain counterpart of ExpoProcTime. The gain arrives as an argument instead of being read from
// the pipeline, so the caller must fetch it first, as ForceExpoProcAGain does.
void PLHlperBase::ExpoProcAGain(uint16_t gain, bool force) {
  ZEL_LOG_TRACE("%s: %hu, force = %s", "ExpoProcAGain", gain, yes_no(force));
  if (gain < gain_min)
    gain = gain_min;
  else if (gain > gain_max)
    gain = gain_max;
  if (force || gain != last_gain) {
    last_gain = gain;
    ZEL_LOG_TRACE("%s: real = %hu", "ExpoProcAGain", gain);
    SetExpoAGain(gain);
  }
  if (exposure_callback) exposure_callback(exposure_context);
}

void PLHlperBase::ForceExpoProcAGain() {
  uint16_t gain = 0;
  const HRESULT hr = with_pipeline([&](auto& p) -> HRESULT {
    // The lock covers just the copy of the gain. The camera write and the caller's callback happen
    // in ExpoProcAGain, once it is released.
    std::scoped_lock lock(p.aeLock);
    gain = p.settings.aeGain;
    return S_OK;
  });
  if (hr >= 0) ExpoProcAGain(gain, true);
}

// The hook that PL_SetAutoExpoEnable installs, with the layer passed as an untyped context. The
// gain is handed in, but the time is read from the pipeline, so currentExposure has to be updated
// before the hook is called.
void PLHlperBase::ExpoProcBoth(uint16_t gain, void* layer) {
  if (!layer) return;
  auto* self = static_cast<PLHlperBase*>(layer);
  ZEL_LOG_TRACE("%s: %hu, force = %s", "ExpoProcBoth", gain, yes_no(false));
  uint32_t t = 0;
  if (self->GetAeExpoTime(&t) >= 0) {
    // std::clamp requires its lower bound not to exceed the upper one. Taking the larger of the
    // two as the upper bound keeps that true: a minimum of 100 with a maximum still at 0 gives 100
    // to 100.
    t = std::clamp(t, self->expo_min, std::max(self->expo_min, self->expo_max));
    ZEL_LOG_TRACE("%s: %u, %hu, force = %s", "ExpoProcBoth", t, gain, yes_no(false));
    if (t != self->last_exposure) {
      self->last_exposure = t;
      ZEL_LOG_TRACE("%s: time, real = %u", "ExpoProcBoth", t);
      self->SetExpoTime(t);
    }
  }
  gain = std::clamp(gain, self->gain_min, std::max(self->gain_min, self->gain_max));
  // Time and gain are compared separately, so an exposure step that changes just the gain does not
  // rewrite the time.
  if (gain != self->last_gain) {
    self->last_gain = gain;
    ZEL_LOG_TRACE("%s: gain, real = %u", "ExpoProcBoth", unsigned{gain});
    self->SetExpoAGain(gain);
  }
  // One change of exposure, one report of it.
  if (self->exposure_callback) self->exposure_callback(self->exposure_context);
}

HRESULT PLHlperBase::PL_SetExpoTime(uint32_t t) {
  // A time out of range is refused here, not limited, and neither the pipeline nor the remembered
  // times change.
  if (t < expo_min || t > expo_max) return E_INVALIDARG;
  if (!pipe8 && !pipe16) return E_FAIL;
  ZEL_LOG_TRACE("%s: %u", "PL_SetExpoTime", t);
  with_pipeline([&](auto& p) -> HRESULT {
    std::scoped_lock lock(p.aeLock);
    // The new time becomes both the exposure in force and the value automatic exposure works from.
    // ExpoProcTime below reads currentExposure back, so this must be stored before that call.
    p.currentExposure = t;
    p.settings.aeTime = t;
    p.aeStatus = 0;
    p.aeFrameCount = 0;
    return S_OK;
  });
  // Trigger and video mode remember their times separately; ReapplyExpoTimeForMode puts back the
  // one that belongs to the current mode.
  if (IsTriggerMode())
    trigger_exposure = t;
  else
    video_exposure = t;
  ExpoProcTime(false);
  return S_OK;
}

void PLHlperBase::ReapplyExpoTimeForMode() {
  if (!settings_key) return;
  // Going through PL_SetExpoTime means that a remembered time which no longer fits expo_min to
  // expo_max is refused, and the exposure in force stays.
  PL_SetExpoTime(IsTriggerMode() ? trigger_exposure : video_exposure);
}

HRESULT PLHlperBase::PL_SetAutoExpoEnable(bool on) {
  if (!pipe8 && !pipe16) return E_UNEXPECTED;
  ZEL_LOG_TRACE("%s: %d", "PL_SetAutoExpoEnable", on ? 1 : 0);
  bool flicker = false;
  with_pipeline([&](auto& p) -> HRESULT {
    {
      std::scoped_lock lock(p.aeLock);
      if (on) {
        p.aeStatus = 0;
        // A count of 2 has the next frame measured at once, where a manual time in PL_SetExpoTime
        // restarts the count from 0.
        p.aeFrameCount = 2;
        p.settings.aeEnabled = 1;
      } else {
        p.settings.aeEnabled = 0;
      }
      // Built with the pipeline; written again only if changed, as the grabber reads it.
      if (p.aeResultCallback != &PLHlperBase::ExpoProcBoth || p.aeResultContext != this) {
        p.aeResultCallback = &PLHlperBase::ExpoProcBoth;
        p.aeResultContext = this;
      }
    }
    flicker = p.lightFrequencyOn;
    return S_OK;
  });
  // Called after aeLock is released, because GetAeExpoTime takes it again. It is not forced, so
  // the camera is written just when the quantised time differs from the last one sent.
  if (flicker) ExpoProcTime(false);
  return S_OK;
}

void PLHlperBase::SetMaxAutoExpoTimeAGain(uint32_t time, uint16_t gain) {
  // Zero asks for the default and is replaced before the range checks, so the default is itself
  // limited: with expo_max at 100000, a time of 0 becomes 350000 and then 100000.
  if (time == 0) time = 350000;
  if (gain == 0) gain = 500;
  // A maximum below the camera's minimum falls back to the default and is not raised to the
  // minimum: with expo_min at 100, a time of 50 becomes 350000.
  if (time < expo_min)
    time = 350000;
  else if (time > expo_max)
    time = expo_max;
  if (gain < gain_min)
    gain = 500;
  else if (gain > gain_max)
    gain = gain_max;
  // The layer keeps its own copies because FillPresetRecord saves them from here and not from the
  // pipeline.
  ae_max_time = time;
  ae_max_gain = gain;
  with_pipeline([&](auto& p) -> HRESULT {
    p.SetAeUpperLimits(time, gain);
    return S_OK;
  });
}

void PLHlperBase::SetMinAutoExpoTimeAGain(uint32_t time, uint16_t gain) {
  // As with the upper limits, zero selects a default first; here a value that is too low is then
  // raised to the camera's minimum.
  if (time == 0) time = 10000;
  if (gain == 0) gain = 100;
  if (time < expo_min) time = expo_min;
  if (gain < gain_min) gain = gain_min;
  ae_min_time = time;
  ae_min_gain = gain;
  with_pipeline([&](auto& p) -> HRESULT {
    if (time > expo_min) p.aeMinTime = time;
    if (gain > gain_min) p.aeMinGain = gain;
    return S_OK;
  });
}

// ---------------------------------------------------------------- black level

uint8_t PLHlperBase::BlackLevelReferenceDepth() const {
  // The first matching test decides, from the lowest depth up: a model with both 0x1000 and 0x8000
  // set counts as 10 bits. With none of these bits the reference is 8, which makes the shifts by
  // depth - 8 zero.
  if (model_flags & 0x1000) return 10;
  if (model_flags & (0x2000 | 0x200000000)) return 12;
  if (model_flags & 0x4000) return 14;
  if (model_flags & 0x8000) return 16;
  return 8;
}

uint16_t PLHlperBase::BlackLevelLimit() const {
  // The 8-bit maximum of 31 scaled to the reference depth: 31 at 8 bits, 124 at 10, 496 at 12 and
  // 7936 at 16, so it fits 16 bits throughout.
  return static_cast<uint16_t>(31u << (BlackLevelReferenceDepth() - 8));
}

uint16_t PLHlperBase::black_level_for_format() const {
  // black_level is kept at the reference depth. A narrow format on a wide model needs it scaled
  // down: 48 at 12 bits is shifted by 4 and becomes 3.
  if (HasWideRawFlag() && !IsWidePixelFormat(pixel_format))
    return static_cast<uint16_t>(black_level >> (BlackLevelReferenceDepth() - 8));
  return black_level;
}

HRESULT PLHlperBase::SetBlackLevel(uint16_t v) {
  if (!(model_flags & kFlagBlackLevel)) return E_NOTIMPL;
  // The limit follows the model, not the current format: a 12-bit model accepts up to 496 even
  // while it delivers 8-bit frames.
  if (v > BlackLevelLimit()) return E_INVALIDARG;
  black_level = v;
  ApplyBlackLevel();
  return S_OK;
}

// The stored level is not altered by the scaling, so calling this after a change of pixel format
// writes the same level in the new scale without accumulating rounding.
void PLHlperBase::ApplyBlackLevel() { WriteBlackLevel(black_level_for_format()); }

// Reports the level in the scale of the current format, which can differ from the value set: 50 on
// a 12-bit model in an 8-bit format reads back as 3.
HRESULT PLHlperBase::GetBlackLevel(uint16_t* out) {
  if (!(model_flags & kFlagBlackLevel)) return E_NOTIMPL;
  if (!out) return E_POINTER;
  *out = black_level_for_format();
  return S_OK;
}

// ---------------------------------------------------------------- pipeline settings

HRESULT PLHlperBase::PL_SetLightFrquency(uint32_t v) {
  if (v > 2) return E_INVALIDARG;
  ZEL_LOG_TRACE("%s: %u", "PL_SetLightFrquency", v);
  bool reapply = false;
  with_pipeline([&](auto& p) -> HRESULT {
    // A pipeline with lightFrequencyOn clear ignores the value, and the call still returns S_OK.
    if (p.lightFrequencyOn && static_cast<int32_t>(v) != p.settings.lightFrequency) {
      p.settings.lightFrequency = static_cast<int32_t>(v);
      // The exposure is sent again from here just with automatic exposure off. The call itself
      // waits until with_pipeline has returned.
      reapply = p.settings.aeEnabled == 0;
    }
    return S_OK;
  });
  if (reapply) ExpoProcTime(false);
  return S_OK;
}

HRESULT PLHlperBase::PL_SetLowNoise(bool on) {
  if (!(model_flags & kFlagLowNoise)) return E_NOTIMPL;
  // The setting lives in two places: the option bit travels with the pipeline's settings into
  // presets, while SetLowNoise below changes the camera. ApplyPreset calls this method to bring
  // the camera in line with the imported bit.
  with_pipeline([&](auto& p) -> HRESULT {
    ZEL_LOG_TRACE("%s: %d", "PL_SetLowNoise", on ? 1 : 0);
    if (on)
      p.settings.optionFlags |= kOptionLowNoise;
    else
      p.settings.optionFlags &= ~kOptionLowNoise;
    return S_OK;
  });
  return SetLowNoise(on);
}

HRESULT PLHlperBase::PL_SetCG(uint8_t mode_value) {
  if (!(model_flags & kFlagCg)) return E_NOTIMPL;
  with_pipeline([&](auto& p) -> HRESULT {
    ZEL_LOG_TRACE("%s: %hhu", "PL_SetCG", mode_value);
    if (p.cgCapable) {
      // Both bits are rebuilt in a local and stored in one assignment, so a mode of 2 replaces an
      // earlier 1 and does not add to it. The camera is told below even if the pipeline is not
      // cgCapable.
      uint32_t f = p.settings.optionFlags & ~(kOptionCgBit0 | kOptionCgBit1);
      if (mode_value & 1) f |= kOptionCgBit0;
      if (mode_value & 2) f |= kOptionCgBit1;
      p.settings.optionFlags = f;
    }
    return S_OK;
  });
  return SetCG(mode_value);
}

HRESULT PLHlperBase::PL_SetRotate(int degrees) {
  return with_pipeline([&](auto& p) -> HRESULT {
    ZEL_LOG_TRACE("%s: %d", "PL_SetRotate", degrees);
    // Angles other than 90, 180 and 270 give no bits and so mean no rotation; that includes 0 and
    // 360.
    const uint32_t bits = degrees == 90    ? kOptionRotate90
                          : degrees == 180 ? kOptionRotate180
                          : degrees == 270 ? kOptionRotate270
                                           : 0u;
    const uint32_t mask = kOptionRotate90 | kOptionRotate180 | kOptionRotate270;
    const uint32_t next = (p.settings.optionFlags & ~mask) | bits;
    // S_FALSE tells the caller that the orientation was already set and nothing has to be rebuilt
    // for it.
    if (next == p.settings.optionFlags) return S_FALSE;
    p.settings.optionFlags = next;
    return S_OK;
  });
}

HRESULT PLHlperBase::PL_SetUSM(uint32_t v) {
  // One word carries three values: amount in bits 0 to 15, radius in 16 to 23, threshold in 24 to
  // 31. 0x05020064 is amount 100, radius 2, threshold 5.
  uint16_t amount = static_cast<uint16_t>(v & 0xFFFF);
  uint8_t radius = static_cast<uint8_t>((v >> 16) & 0xFF);
  const uint8_t threshold = static_cast<uint8_t>(v >> 24);
  const HRESULT open = CheckInitUSB();
  if (open < 0) return open;
  auto check = [&]() -> HRESULT {
    if (amount > 500) return E_INVALIDARG;
    // The check also rewrites the captured radius, 0 becoming 2, so it has to run before the
    // radius is compared or stored.
    if (radius == 0) radius = 2;
    if (radius < 1 || radius > 10) return E_INVALIDARG;
    return S_OK;
  };
  if (HasHwUsm()) {
    const HRESULT bad = check();
    if (bad < 0) return bad;
    if (amount == usm_amount && radius == usm_radius && threshold == usm_threshold) return S_FALSE;
    usm_amount = amount;
    usm_radius = radius;
    usm_threshold = threshold;
    const HRESULT hr = SetHwUsm(amount, radius, threshold);
    // Positive success codes become S_OK, which leaves S_FALSE to mean that the three values were
    // unchanged.
    return hr > 0 ? S_OK : hr;
  }
  auto software = [&](auto& p) -> HRESULT {
    ZEL_LOG_TRACE("%s: 0x%08x", "PL_SetUSM", v);
    const HRESULT bad = check();
    if (bad < 0) return bad;
    p.usmRadius = radius;
    p.usmThreshold = threshold;
    // The amount shares optionFlags with other settings and has nine bits there. The limit of 500
    // checked above keeps it below 512, so the mask cuts nothing off.
    p.settings.optionFlags = (p.settings.optionFlags & ~(0x1FFu << kOptionUsmShift)) |
                             (uint32_t{amount} & 0x1FFu) << kOptionUsmShift;
    return S_OK;
  };
  // with_pipeline is not used because the wide pipeline qualifies just on a model with a wide raw
  // depth.
  if (pipe8) return software(*pipe8);
  if (pipe16 && HasWideRawFlag()) return software(*pipe16);
  return E_UNEXPECTED;
}

HRESULT PLHlperBase::PL_SetBlackBalance(int r, int g, int b) {
  return with_pipeline(
      [&](auto& p) -> HRESULT {
        ZEL_LOG_TRACE("%s: %d, %d, %d", "PL_SetBlackBalance", r, g, b);
        p.settings.blackLevel[0] = static_cast<int16_t>(r);
        p.settings.blackLevel[1] = static_cast<int16_t>(g);
        p.settings.blackLevel[2] = static_cast<int16_t>(b);
        return S_OK;
      },
      E_FAIL);
}

void PLHlperBase::LoadBlackBalancePreset(int offsets[3], int /*code*/) {
  offsets[0] = offsets[1] = offsets[2] = 0;
}

HRESULT PLHlperBase::SetLevelRange(const uint8_t low[4], const uint8_t high[4]) {
  return with_pipeline([&](auto& p) -> HRESULT {
    p.SetLevelRange(low, high);
    return S_OK;
  });
}

// Finds a black and a white level from the four histograms: in each, bins are summed from either
// end until the total is as near as it gets to kTarget. One common pair is then set for the four
// channels.
HRESULT PLHlperBase::LevelRangeAuto() {
  float h[4][256] = {};
  with_pipeline([&](auto& p) -> HRESULT {
    // The histograms are copied under their lock so that the search below works on one consistent
    // set without holding up whoever fills them.
    std::scoped_lock lock(p.histogramLock);
    std::memcpy(h, p.histogram, sizeof h);
    return S_OK;
  });
  constexpr double kTarget = 0.006;
  int lowest = 255, highest = 0;
  for (auto& bins : h) {
    // These values stand if the search never breaks. An all-zero histogram keeps the sum at 0,
    // never moves away from the target, and so yields the full range.
    int low = 0, high = 255;
    double sum = bins[0];
    for (int i = 0; i < 255; ++i) {
      const double next = sum + bins[i + 1];
      // Stops at the first bin that would take the sum further from the target. With bins 0.002,
      // 0.003, 0.004 the sum reaches 0.005; adding the third gives 0.009, which is further from
      // 0.006, so low is 2.
      if (std::fabs(next - kTarget) > std::fabs(sum - kTarget)) {
        low = i + 1;
        break;
      }
      sum = next;
    }
    sum = bins[255];
    for (int j = 255; j > 0; --j) {
      const double next = sum + bins[j - 1];
      if (std::fabs(next - kTarget) > std::fabs(sum - kTarget)) {
        high = j - 1;
        break;
      }
      sum = next;
    }
    // The widest span wins, so no channel is cut more than its own histogram allows: lows of 12,
    // 8, 15 and 10 give 8.
    lowest = std::min(lowest, low);
    highest = std::max(highest, high);
  }
  uint8_t lows[4], highs[4];
  for (int i = 0; i < 4; ++i) {
    lows[i] = static_cast<uint8_t>(lowest);
    highs[i] = static_cast<uint8_t>(highest);
  }
  return SetLevelRange(lows, highs);
}

HRESULT PLHlperBase::SetLevelRangeV2(int16_t mode_value, const RECT* rect, const uint16_t* low,
                                     const uint16_t* high) {
  auto low_bytes = [](const uint16_t* v, uint8_t out[4]) {
    // Keeps the low eight bits, so 255 stays 255 and 256 becomes 0.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v[i] & 0xFF);
  };
  uint8_t l[4], h[4];
  // Without the camera feature the pipeline does the work: mode 0 takes the caller's levels, mode
  // 1 computes them, and the rectangle is not used.
  if (!(model_flags & kFlagLevelRange)) {
    if (mode_value == 0) {
      if (!low || !high) return E_POINTER;
      low_bytes(low, l);
      low_bytes(high, h);
      return SetLevelRange(l, h);
    }
    if (mode_value == 1) return LevelRangeAuto();
    return E_INVALIDARG;
  }
  if (rect) {
    // The rectangle is checked against the full sensor size, and the 64-bit casts keep the
    // comparisons signed. A null rectangle leaves the stored one as it was.
    if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<int64_t>(full_width) ||
        rect->bottom > static_cast<int64_t>(full_height))
      return E_INVALIDARG;
    level_range_rect[0] = rect->left;
    level_range_rect[1] = rect->top;
    level_range_rect[2] = rect->right;
    level_range_rect[3] = rect->bottom;
  }
  switch (mode_value) {
    case 0:
    // Modes 0 and -2 both need the caller's levels and set them in the pipeline. They differ in
    // what the camera is given.
    case -2: {
      if (!low || !high) return E_POINTER;
      level_range_mode = mode_value;
      low_bytes(low, l);
      low_bytes(high, h);
      SetLevelRange(l, h);
      ZEL_LOG_TRACE("%s: %hu, low = (%hu, %hu, %hu, %hu), high = (%hu, %hu, %hu, %hu)",
                    "SetLevelRangeV2", static_cast<uint16_t>(mode_value), low[0], low[1], low[2],
                    low[3], high[0], high[1], high[2], high[3]);
      if (mode_value == 0) return SetLevelRangeHw(0, rect, low, high);
      // For -2 the camera gets the neutral range 0 to 255, which leaves the stretching to the
      // pipeline.
      static constexpr uint16_t kZero[4] = {0, 0, 0, 0};
      static constexpr uint16_t kFull[4] = {255, 255, 255, 255};
      return SetLevelRangeHw(0, rect, kZero, kFull);
    }
    case 1:
    case 2: {
      level_range_mode = mode_value;
      ZEL_LOG_TRACE("%s: %hu", "SetLevelRangeV2", static_cast<uint16_t>(mode_value));
      // No levels are passed in these modes, and the pipeline's own range is left alone here.
      const HRESULT hr = SetLevelRangeHw(mode_value, rect, nullptr, nullptr);
      return hr < 0 ? hr : S_OK;
    }
    case -1:
      // 0xFFFF is -1 in 16 bits. level_range_mode is not changed, so this request does not end up
      // in a saved preset.
      return SetLevelRangeHw(0xFFFF, rect, nullptr, nullptr);
    default:
      return E_INVALIDARG;
  }
}

// Shared by flat field and dark field; flat picks the state, the lock and the callback. The value
// is a command: -1 discards the data, 1 and 0 switch the correction, and 0xFF000000 plus a count
// sets the frames to average.
HRESULT PLHlperBase::set_calibration_status(bool flat, int32_t v) {
  bool notify = false;
  const HRESULT hr = with_pipeline([&](auto& p) -> HRESULT {
    ZEL_LOG_TRACE("%s: %d", flat ? "PL_SetFfcStatus" : "PL_SetDfcStatus", v);
    auto& state = flat ? p.flatField : p.darkField;
    std::scoped_lock lock(flat ? p.ffcLock : p.dfcLock);
    // Must be tested before the frame count: -1 is 0xFFFFFFFF and would pass that test too, with a
    // count of 0xFFFFFF.
    if (v == -1) {
      if (!state.ready) return S_FALSE;
      state.drop();
      // The hot pixel list goes together with the dark field, still under dfcLock.
      if (!flat) p.hotPixels.clear();
      notify = true;
      return S_OK;
    }
    if (v == 1) {
      if (!state.ready) return E_UNEXPECTED;
      state.enabled = true;
      return S_OK;
    }
    if (v == 0) {
      state.enabled = false;
      return S_OK;
    }
    // The low 24 bits are the count: 0xFF00000A asks for 10 frames. Counts of 0 or above 255 are
    // refused, as the field is one byte.
    if (static_cast<uint32_t>(v) >= 0xFF000000u) {
      const uint32_t n = static_cast<uint32_t>(v) & 0xFFFFFFu;
      if (n < 1 || n > 255) return E_INVALIDARG;
      state.frames_to_average = static_cast<uint8_t>(n);
      return S_OK;
    }
    return E_INVALIDARG;
  });
  if (notify) {
    // The change callback runs outside the calibration lock.
    with_pipeline([&](auto& p) -> HRESULT {
      const Pipeline_Notify cb = flat ? p.ffcChangedCallback : p.dfcChangedCallback;
      if (cb) cb(p.calibrationContext);
      return S_OK;
    });
  }
  return hr;
}

HRESULT PLHlperBase::PL_SetFfcStatus(int32_t v) { return set_calibration_status(true, v); }
HRESULT PLHlperBase::PL_SetDfcStatus(int32_t v) { return set_calibration_status(false, v); }

// ---------------------------------------------------------------- hardware settings

HRESULT PLHlperBase::SetHeat(int16_t v) {
  if (!(model_flags & kFlagHeat)) return E_NOTIMPL;
  if (v < 0 || v > GetHeatMax()) return E_INVALIDARG;
  // The value is remembered before it is written, so ReapplyHardwareSettings can send it again.
  heat = v;
  return WriteHeat(v);
}

HRESULT PLHlperBase::SetTecTarget(int32_t v) {
  // Both bits are required; a model with just one of them is treated as having no controllable
  // cooler.
  if ((model_flags & (kFlagTecOnOff | kFlagTec)) != (kFlagTecOnOff | kFlagTec)) return E_NOTIMPL;
  if (v < -300 || v > 300) return E_INVALIDARG;
  tec_target = v;
  return WriteTecTarget(v);
}

HRESULT PLHlperBase::SetFanSpeed(uint16_t v) {
  if (!(model_flags & kFlagFan)) return E_NOTIMPL;
  if (v > max_fan_speed) return E_INVALIDARG;
  fan_speed = v;
  // Stopping the fan switches the cooler off first. The two methods call each other without
  // looping: SetTecEnable(false) does not touch the fan, and SetTecEnable(true) passes a speed
  // above 0.
  if (v == 0) SetTecEnable(false);
  return WriteFanSpeed(v);
}

HRESULT PLHlperBase::SetTecEnable(bool on) {
  if ((model_flags & (kFlagTecOnOff | kFlagTec)) != (kFlagTecOnOff | kFlagTec)) return E_NOTIMPL;
  tec_on = on ? 1 : 0;
  // A cooler without air is not run: the fan comes on with it.
  if (on && fan_speed == 0 && max_fan_speed > 0) SetFanSpeed(max_fan_speed);
  return WriteTecEnable(on);
}

void PLHlperBase::ReapplyHardwareSettings() {
  if (!data_block_loaded && !IsDataSetSuppressed()) ReadDataBlockHeader();
  SetTecTarget(tec_target);
  // Must precede SetTecEnable, whose argument is read afterwards: on a model with both fan and
  // cooler control, a stored speed of 0 has cleared tec_on by then and the cooler stays off.
  SetFanSpeed(fan_speed);
  SetTecEnable(tec_on != 0);
  SetHeat(heat);
}

uint32_t PLHlperBase::FixPrecise(uint32_t v) {
  const uint32_t max = GetPreciseMax(), min = GetPreciseMin();
  // Zero means 90 percent of the maximum. The product is formed in 64 bits because a maximum of
  // 100000000 times 90 no longer fits 32.
  if (v == 0) v = static_cast<uint32_t>(uint64_t{max} * 90 / 100);
  if (v < min) v = min;
  // Applied last, so the maximum wins if the two limits ever cross.
  if (v > max) v = max;
  return v;
}

void PLHlperBase::SetPrecise(uint32_t v) {
  precise = v;
  SetBandwidth(v, true);
}

// ---------------------------------------------------------------- presets

bool PLHlperBase::FillPresetRecord(PresetRecord* record) {
  if (!record) return false;
  PresetRecord& r = *record;
  // Fields skipped below for want of a model flag stay zero. The name stays empty too, and
  // ApplyPreset refuses a record without one, so the caller has to fill it in.
  std::memset(&r, 0, sizeof r);
  with_pipeline([&](auto& p) -> HRESULT {
    ExportSettings(&p, &r.settings);
    return S_OK;
  });
  // The format bits come from the layer's pixel_format, replacing whatever the pipeline exported
  // there.
  r.settings.optionFlags = (r.settings.optionFlags & ~(0xFu << kOptionFormatShift)) |
                           (uint32_t{pixel_format} & 0xF) << kOptionFormatShift;
  r.speed = static_cast<uint8_t>(speed);
  r.mode = mode != 0 ? 1 : 0;
  r.light_frequency = static_cast<uint8_t>(r.settings.lightFrequency);
  // Limited before the narrowing to one byte.
  r.fan_speed = static_cast<uint8_t>(std::min<uint16_t>(fan_speed, max_fan_speed));
  r.cooler_on = tec_on ? 1 : 0;
  r.binning = GetBinning();
  if (model_flags & kFlagBlackLevel) r.black_level = black_level;
  r.cooler_target = std::clamp(tec_target, -300, 300);
  r.trigger_exposure = trigger_exposure;
  r.video_exposure = video_exposure;
  r.ae_max_time = ae_max_time;
  r.ae_max_gain = ae_max_gain;
  r.precise = precise;
  r.bandwidth = bandwidth;
  r.denoise = denoise;
  if (model_flags & kFlagHeat) r.heat = static_cast<uint8_t>(heat);
  r.usm_amount = usm_amount;
  r.usm_radius = usm_radius;
  r.usm_threshold = usm_threshold;
  if (model_flags & kFlagLevelRange) r.level_range_mode = static_cast<uint8_t>(level_range_mode);
  return true;
}

// Takes the defaults (index -1) or a stored preset, corrects its values, imports the settings into
// the pipeline and then brings the camera in line. Returns -1 with nothing changed if there is no
// pipeline or no such preset.
HRESULT PLHlperBase::ApplyPreset(int index, uint8_t* format) {
  if (!pipe8 && !pipe16) return -1;
  PresetRecord r{};
  if (index == -1) {
    with_pipeline([&](auto& p) -> HRESULT {
      GetDefaultSettings(&p, &r.settings);
      return S_OK;
    });
    GetPresetDefaults(r);
    r.settings.aeStableThreshold = 5;
    r.denoise = 0;
    r.usm_amount = 0;
    r.usm_radius = 2;
    r.usm_threshold = 0;
    r.binning = 1;
    r.ae_max_time = 350000;
    r.ae_max_gain = 500;
    // The default level is given on the 8-bit scale and is raised to the reference depth: 3
    // becomes 48 at 12 bits.
    if (model_flags & kFlagBlackLevel)
      r.black_level = static_cast<uint16_t>(r.black_level << (BlackLevelReferenceDepth() - 8));
    // The record's mains-frequency byte is the copy of the one in its settings block.
    r.light_frequency = static_cast<uint8_t>(r.settings.lightFrequency);
    r.mode = (model_flags & 0x20) ? 1 : 0;
    r.cooler_on = (model_flags & kFlagTecOnOff) ? 1 : 0;
    std::strcpy(r.name, "default");
  } else if (index >= 0 && static_cast<size_t>(index) < presets.size()) {
    // A copy, so the corrections below do not alter the stored preset.
    r = presets[static_cast<size_t>(index)];
  }
  // An index out of range leaves the record zeroed, and it is caught here by its empty name.
  if (r.name[0] == '\0') return -1;

  // Range corrections of the layer's values (the settings block is checked by its import).
  PipelineSettings& s = r.settings;
  if (r.fan_speed > max_fan_speed) r.fan_speed = static_cast<uint8_t>(max_fan_speed);
  if (r.cooler_on && r.fan_speed == 0) r.fan_speed = static_cast<uint8_t>(max_fan_speed);
  r.cooler_target = std::clamp(r.cooler_target, -300, 300);
  if (s.aeMode >= 4) s.aeMode = 1;
  if (s.aeStableThreshold < 2 || s.aeStableThreshold > 15) s.aeStableThreshold = 5;
  if (r.ae_max_time == 0) r.ae_max_time = 350000;
  if (r.ae_max_gain == 0) r.ae_max_gain = 500;
  uint8_t code = static_cast<uint8_t>((s.optionFlags >> kOptionFormatShift) & 0xF);
  // The field holds 0 to 15 but the table has 12 entries, so the range test must come before the
  // lookup. An unsupported code is replaced by the first supported one.
  if (code > 11 || !supported_format[code]) {
    code = 0;
    for (uint8_t c = 0; c < 12; ++c) {
      if (supported_format[c]) {
        code = c;
        break;
      }
    }
  }
  s.optionFlags = (s.optionFlags & ~(0xFu << kOptionFormatShift)) | uint32_t{code}
                                                                        << kOptionFormatShift;
  // The level is held at the model's reference depth, which is what SetBlackLevel checks:
  // limiting it by the 8-bit format's 31 would turn the factory level of a wide model (48 at
  // 12 bits) into another one.
  const uint16_t black_limit = BlackLevelLimit();
  r.black_level = std::min(r.black_level, black_limit);
  // The top bit is a flag that is kept, and the factor sits in the low four bits: 0x80 becomes
  // 0x81 and 0x8C becomes 0x88. Without the flag, 0 becomes 1 and 12 becomes 8.
  if (r.binning & 0x80) {
    const uint8_t n = r.binning & 0x0F;
    r.binning = n == 0 ? 0x81 : static_cast<uint8_t>(0x80 | std::min<uint8_t>(n, 8));
  } else if (r.binning == 0) {
    r.binning = 1;
  } else if (r.binning > 8) {
    r.binning = 8;
  }
  if (r.bandwidth < 1 || r.bandwidth > 100) r.bandwidth = 90;
  if (!(model_flags & kFlagHeat))
    r.heat = 0;
  else
    r.heat = static_cast<uint8_t>(std::min<int>(r.heat, std::max<int>(GetHeatMax(), 0)));
  if (!(model_flags & kFlagLevelRange))
    r.level_range_mode = 0;
  else
    r.level_range_mode = std::min<uint8_t>(r.level_range_mode, 2);

  // The record's settings into the pipeline, with the mains frequency of its hardware part.
  s.lightFrequency = r.light_frequency;
  // Has to come before the exposure calls below, since ExpoProcTime and ForceExpoProcAGain take
  // their values from the pipeline.
  with_pipeline([&](auto& p) -> HRESULT {
    ImportSettings(&p, &s);
    return S_OK;
  });

  SetMaxAutoExpoTimeAGain(r.ae_max_time, static_cast<uint16_t>(r.ae_max_gain));
  SetHz(r.light_frequency);
  // Time and gain are forced, so the camera is written even if they equal the last values sent.
  ExpoProcTime(true);
  ForceExpoProcAGain();
  SetSpeed(r.speed, false);
  SetMode(r.mode);
  // The fan goes before the cooler: SetTecEnable then finds the preset's speed in place and does
  // not raise the fan to its maximum.
  SetFanSpeed(r.fan_speed);
  SetTecEnable(r.cooler_on != 0);
  SetTecTarget(r.cooler_target);
  SetHeat(static_cast<int16_t>(r.heat));
  if (HasHwDenoise()) {
    const uint8_t level = std::min<uint8_t>(r.denoise, 100);
    if (level != denoise) {
      denoise = level;
      SetHwDenoise(level);
    }
  }
  if (HasHwUsm())
    PL_SetUSM(uint32_t{r.usm_amount} | uint32_t{r.usm_radius} << 16 |
              uint32_t{r.usm_threshold} << 24);
  // These are just remembered here; ReapplyExpoTimeForMode is what puts one of them into force.
  trigger_exposure = r.trigger_exposure;
  video_exposure = r.video_exposure;
  SetBlackLevel(r.black_level);
  // The import already set these option bits in the pipeline; this call and the next carry them to
  // the camera.
  PL_SetCG(static_cast<uint8_t>(((s.optionFlags & kOptionCgBit0) ? 1 : 0) |
                                ((s.optionFlags & kOptionCgBit1) ? 2 : 0)));
  PL_SetLowNoise((s.optionFlags & kOptionLowNoise) != 0);
  SetBinning(r.binning);
  if (GetPreciseMax() != 0) {
    SetBandwidth(r.bandwidth, false);
    // A record without a precise value holds 0, which FixPrecise turns into 90 percent of the
    // maximum.
    SetPrecise(FixPrecise(r.precise));
  }
  if (model_flags & kFlagLevelRange) {
    uint16_t low[4], high[4];
    for (int i = 0; i < 4; ++i) {
      low[i] = s.levelLow[i];
      high[i] = s.levelHigh[i];
    }
    // The null rectangle keeps the stored one. The levels matter for mode 0; modes 1 and 2 ignore
    // them.
    SetLevelRangeV2(r.level_range_mode, nullptr, low, high);
  }
  // The pixel format is not switched here: the corrected code is handed to the caller, if it asked
  // for it.
  if (format) *format = code;
  return S_OK;
}

}  // namespace zel
