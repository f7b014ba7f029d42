/*
 * Drives a group of cooled cameras whose firmware does the sensor work, with a profile choosing
 * the numbers and branches of each model. The gain, exposure and offset setters first turn a value
 * into command words, refuse it when a word does not fit, and only then store and send it.
 * InitChipRegs selects the stream mode and then resends the stored settings through those same
 * setters. SetChipResolution fixes the chip output and the crop, which a single exposure then
 * relies on. Operations a model lacks go to `Base`, and the exposure worker exists only over
 * VIR5AZIRADEZOZU.
 */
#include "sdk/hvxccd/src/hvxccd_ded432_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "sdk/hvxccd/src/PCIEIO.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_fpga_programs.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

// `operation` and `format` must be string literals, because they are joined to the prefix at
// compile time. `__VA_OPT__` adds the comma only when arguments follow. The macro reads
// `profile_`, so it works in member functions only.
#define PATTERN_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|%s|" operation "|" format, profile_.unit __VA_OPT__(, ) __VA_ARGS__)

namespace {

// Besides being the error answer, this is the largest 32-bit value, so it also serves as the cap
// for byte counts that would not fit.
constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kModePauseMs = 200;
// Five seconds in microseconds. It lies far below the 32-bit limit of the exposure command, so
// SetChipExposeTime does not refuse it.
constexpr double kSingleFrameExposureUs = 5000000;
constexpr uint8_t kFpgaModeRegister = 39;
constexpr uint8_t kFpgaModeValue = 5;
constexpr uint8_t kDdrOn = 0xFF;
constexpr uint32_t kFullWell2CmsMode = 3;  // the read mode that changes the 0xA0 command's last byte
// Floor for the rows of a single frame. The live read-out and the `full_height` window do not use
// it.
constexpr uint32_t kMinSingleRows = 400;
constexpr uint16_t kOddStartShift = 25;
constexpr uint16_t kEvenStartShift60 = 60;
constexpr uint16_t kEvenStartShift176 = 176;

// Rounds a depth up to whole bytes: 12 bits give 16, while 8 and 16 stay as they are.
uint32_t rounded_bits(uint32_t bits) { return (bits + 7) / 8 * 8; }

// The first factor is widened so that the product in bits cannot wrap: 20000 by 10000 pixels at 32
// bits are 6400000000 bits, too many for 32-bit arithmetic, although the resulting 800000000 bytes
// would fit.
uint64_t frame_bytes(uint32_t width, uint32_t height, uint32_t bits) { return uint64_t{width} * height * bits / 8; }

// The four-row rounding of one model's read-out.
uint32_t rounded4(uint32_t rows) { return ((rows + 1) & ~3u) + 2; }

// A crop of `size` from `start` within `limit`: left as it is when it fits; else from 0 over
// the whole limit where `to_whole`, or moved back by the overlap. A crop wider than the limit
// becomes the whole limit in any case: no start would hold it.
void keepWithin(uint32_t& start, uint32_t& size, uint32_t limit, bool to_whole) {
  // The sum is formed in 64 bits, since a large start could otherwise wrap round and seem to fit.
  // With a limit of 1000, a start of 900 and a size of 200, the crop moves to 800 and keeps its
  // size, or becomes 0 and 1000 with `to_whole`.
  if (uint64_t{start} + size <= limit) return;
  if (to_whole || size > limit) {
    start = 0;
    size = limit;
  } else {
    start = limit - size;
  }
}

// Offered by every model of the pattern.
constexpr uint32_t kCommonControls[] = {
    CONTROL_BRIGHTNESS, CONTROL_CONTRAST,   CONTROL_GAMMA,  CONTROL_GAIN,   CONTROL_OFFSET, CONTROL_EXPOSETIME,
    CONTROL_BITSMODE,   CONTROL_USBTRAFFIC, CAM_BIN1X1MODE, CAM_BIN2X2MODE, CAM_FEATURE34,  CAM_FEATURE35,
    CONTROL_VCAM,       CAM_FEATURE57,      CAM_LIVEMODE,   CAM_FEATURE60,
};

// The word of `v` truncated toward zero, when it fits [0, max]; NaN fits nothing.
bool commandWord(double v, double max, uint64_t* word) {
  // Truncating before the range test lets 65535.9 pass as 65535 and -0.5 pass as 0, while -1 and
  // infinity are refused. On refusal `*word` is left untouched.
  const double t = std::trunc(v);
  if (std::isnan(t) || t < 0 || t > max) return false;
  *word = static_cast<uint64_t>(t);
  return true;
}

// A null `name` is skipped. Otherwise the caller's buffer must hold the text and its terminating
// zero, as no length is passed in.
void copyName(char* name, const char* text) {
  if (name) std::memcpy(name, text, std::strlen(text) + 1);
}

// The analog gain, the digital base gain and the two mode words of one gain setting.
struct Gain_Setting {
  // The defaults matter: a setting returned as `{}` means analog 0 at the base digital gain of 8.
  double analog = 0, digital = 8, w7 = 0, w8 = 0;
};

// Read modes 0 of DOR268I and ROV533O.
Gain_Setting dualBandMode0(double g) {
  // The analog value drops where the last mode word switches: gain 25 gives 3400 with word 0, gain
  // 26 gives 2440 with word 1. At 65 the analog part reaches 4000, and from there the digital part
  // grows, so 66 gives digital 9.
  if (g <= 25) return {(g + 60) / 100 * 4000, 8, 0, 0};
  if (g <= 65) return {(g + 60 - 25) / 100 * 4000, 8, 0, 1};
  return {4000, g - 65 + 8, 0, 1};
}

// The extended full-well modes of DOR268I (2 and 3) and ROV533O (2).
Gain_Setting fullWellMode(double g) {
  // The analog part starts at 2400 for gain 0 and reaches 4000 at gain 100. Beyond that each step
  // goes to the digital gain, so 101 gives digital 9.
  if (g <= 100) return {(g / 100 * 40 + 60) / 100 * 4000, 8, 0, 0};
  return {4000, g - 100 + 8, 0, 0};
}

// Maps a gain to unrounded command values without any range check; gainWords does that afterwards.
// The same gain can give different values in another read mode, so the gain has to be sent again
// after a mode change.
Gain_Setting gainSetting(Ded432_Profile::Curve curve, uint32_t mode, double g) {
  using Curve = Ded432_Profile::Curve;
  switch (curve) {
    case Curve::analog511:
      if (mode > 1) break;
      // Gain 511 is the last purely analog step at digital 64. A gain of 600 keeps analog 511 and
      // gives digital 600 - 511 + 64 = 153. The read mode itself travels as the last word.
      if (g <= 511) return {g, 64, 0, static_cast<double>(mode)};
      return {511, g - 511 + 64, 0, static_cast<double>(mode)};
    case Curve::dual_band:
      if (mode == 0) return dualBandMode0(g);
      if (mode == 1) {
        // The two mode words change along with the analog range: gain 55 gives analog 2200 with
        // words 3 and 0, while gain 56 restarts at 1/45 of 4000, sent as 88, with words 2 and 1.
        if (g <= 55) return {g / 100 * 4000, 8, 3, 0};
        if (g <= 99) return {(g - 55) / 45 * 4000, 8, 2, 1};
        return {4000, g - 100 + 8, 3, 1};
      }
      if (mode == 2 || mode == 3) return fullWellMode(g);
      break;
    case Curve::dual_band_rov:
      if (mode == 0) return dualBandMode0(g);
      if (mode == 1) {
        // Same bands as the other dual-band curve up to 99, but here the middle band runs on to
        // 100, where it reaches 4000, and the first mode word stays 2 above it.
        if (g <= 55) return {g / 100 * 4000, 8, 3, 0};
        if (g <= 100) return {(g - 55) / 45 * 4000, 8, 2, 1};
        return {4000, g - 100 + 8, 2, 1};
      }
      if (mode == 2) return fullWellMode(g);
      break;
    case Curve::analog100:
      if (mode > 1) break;
      if (g <= 100) return {g / 100 * 4000, 8, 0, static_cast<double>(mode)};
      return {4000, g - 100 + 8, 0, static_cast<double>(mode)};
    case Curve::analog_base:
      if (mode != 0) break;
      // At gain 100 the line gives 7.15 * 100 + 1320 = 2035, the value the analog part then keeps,
      // so the hand-over to digital gain has no jump.
      if (g <= 100) return {7.15 * g + 1320, 8, 0, 0};
      return {2035, g - 100 + 8, 0, 0};
    // The digital value is 0 here because gainWords puts the white balance in its place. The
    // 16-bit word limits these curves: at twentyfold, gain 3276 gives 65520, while 3277 gives
    // 65540 and is refused.
    case Curve::doubled: return {2 * g, 0, 0, mode == 0 ? 0.0 : 1.0};
    case Curve::twentyfold: return {20 * g, 0, 0, 0};
  }
  // Reached when the curve has no formula for the read mode. The gain is then ignored: analog 0
  // and digital 8 result, whatever was asked for.
  return {};
}

}  // namespace

// Fills the members from the profile and sends nothing, as there is no handle yet. The starting
// gain, offset and traffic reach the camera when InitChipRegs resends them.
template <typename Base>
Ded432_Pattern<Base>::Ded432_Pattern(const Ded432_Profile& profile) : profile_(profile) {
  const uint32_t w = profile.width, h = profile.height;
  this->usbep = 0x81;
  this->cambits = 16;
  this->camx = w;
  this->camy = h;
  this->camchannels = 1;
  this->usbtraffic = 0;
  this->usbspeed = 0;
  this->camtime = 20000;
  this->camgain = 30;
  this->camred2green = this->camgreen = this->camblue2green = profile.white_balance;
  this->camoffset = 30;
  leftmargin = profile.margins.left;
  rightmargin = profile.margins.right;
  rightmargin2 = profile.margins.right2;
  topmargin = profile.margins.top;
  bottommargin = profile.margins.bottom;
  bottommargin2 = profile.margins.bottom2;
  this->ddronoff = profile.ddr;
  this->ccdimagew = w;
  this->ccdimageh = h;
  this->ccdpixelw = this->ccdpixelh = profile.pixel_um;
  // Pixels times micrometres over 1000 gives millimetres: 1000 pixels of 5 micrometres are 5 mm.
  this->ccdchipw = w * this->ccdpixelw / 1000;
  this->ccdchiph = h * this->ccdpixelh / 1000;
  this->setEffectiveArea(profile.effective);
  this->setOverscanArea(profile.overscan);
  this->streammode = 0;
  this->readmode = 0;
  this->debayerformat = profile.debayer;
  this->updateskipframes = 1;
  if (profile.sets_output_width) this->chipoutputsizex = w;
  // The stop request starts out raised and BeginSingleExposure lowers it when there is an exposure
  // to count.
  this->flagquit = 1;
}

template <typename Base>
Ded432_Pattern<Base>::~Ded432_Pattern() {
  // The exposure worker works on this object: it ends first.
  this->joinCountingThread();
}

template <typename Base>
void Ded432_Pattern<Base>::trimToStreamMode() {
  const Ded432_Margins& m = profile_.margins;
  // From the model's constants, so that repeated calls do not accumulate.
  if (this->streammode == 1) {
    // Live frames lose all margins, single frames only `right2`. With a width of 4000 and margins
    // of 20, 10 and 30, the live image is 3940 wide and the single frame 3970. The subtraction is
    // unsigned, so a profile's margins must add up to less than its size.
    this->ccdimagew = profile_.width - static_cast<uint32_t>(m.left + m.right + m.right2);
    this->ccdimageh = profile_.height - static_cast<uint32_t>(m.top + m.bottom + m.bottom2);
  } else {
    this->ccdimagew = profile_.width - static_cast<uint32_t>(m.right2);
    this->ccdimageh = profile_.height;
  }
  // The physical size follows the trimmed pixel count, which keeps the pixel size derived from the
  // two unchanged.
  this->ccdchipw = this->ccdimagew * this->ccdpixelw / 1000;
  this->ccdchiph = this->ccdimageh * this->ccdpixelh / 1000;
}

// `streammode` and `readmode` must be set before this call, since the image size, the depth, the
// mode command and the gain words all depend on them. The mode command goes out first and the
// stored settings follow after the pause.
template <typename Base>
uint32_t Ded432_Pattern<Base>::InitChipRegs(hvxccd_handle* handle) {
  using Init = Ded432_Profile::Init;
  const Init init = profile_.init;
  const bool trims = init == Init::trimmed || init == Init::doubled;
  this->skipframecount = 0;
  if (profile_.logs_init) PATTERN_LOG("InitChipRegs", "ccdimagew %d ccdimageh %d", this->ccdimagew, this->ccdimageh);
  if (init == Init::chamber) {
    this->InitPressureSensor(handle);
    this->InitHumiditySensor(handle);
  }
  // The trimming comes before the region is set, because `camx` and `camy` are copied from the
  // image size it produces.
  if (trims) trimToStreamMode();
  // The chamber models keep the region they had; the others go back to the whole image, so a
  // region chosen earlier has to be set again.
  if (init != Init::chamber) {
    this->camx = this->ccdimagew;
    this->camy = this->ccdimageh;
  }
  if (trims && profile_.logs_init)
    PATTERN_LOG("InitChipRegs", "adjusted ccdimagew %d ccdimageh %d", this->ccdimagew, this->ccdimageh);

  const bool live = this->streammode == 1;
  this->usbspeed = 0;
  // The depth returns to the default of the stream mode, so a 32-bit choice made earlier does not
  // outlive an initialisation.
  this->cambits = this->chipoutputbits = live ? 8 : 16;
  // The last byte is 3 only for a chamber model in read mode 3. A read mode chosen after this call
  // therefore takes effect in the command only at the next initialisation.
  const uint8_t last = init == Init::chamber && this->readmode == kFullWell2CmsMode ? 3 : 0;
  const uint8_t mode = live ? 0 : 1;
  PATTERN_LOG("InitChipRegs", "LowLevelA0 %d %d", mode, last);
  this->LowLevelA0(handle, mode, 0, 0, last);
  // This kind of model gets the same mode command twice in a row before the pause.
  if (init == Init::doubled) this->LowLevelA0(handle, mode, 0, 0, last);
  hvxccd_sleepMs(kModePauseMs);
  if (live) {
    this->updateskipframes = 1;
  } else {
    if (init == Init::plain) hvxccd_sleepMs(kModePauseMs);
    if (init == Init::chamber || init == Init::trimmed) {
      // The camera settles on a fixed exposure step; the caller's exposure follows it.
      const double exposure = this->camtime;
      // SetChipExposeTime overwrites `camtime`, which is why the caller's exposure was saved
      // first. Without that copy the second call would send the five seconds again.
      this->SetChipExposeTime(handle, kSingleFrameExposureUs);
      hvxccd_sleepMs(kModePauseMs);
      this->SetChipExposeTime(handle, exposure);
    }
    this->updateskipframes = init == Init::doubled ? 1 : 0;
  }
  // This has to precede ResendChipParams, which in live mode sends the stored switch; otherwise
  // the camera would get the old setting.
  if (init == Init::chamber) this->ddronoff = 1;
  ResendChipParams(handle);
  if (init == Init::chamber) this->WriteTitanFPGA(handle, kFpgaModeRegister, kFpgaModeValue);
  return 0;
}

// Goes through the setters, so each value is checked and converted again for the present read
// mode. A gain that fitted in one mode but not in the new one is refused there and not sent.
template <typename Base>
void Ded432_Pattern<Base>::ResendChipParams(hvxccd_handle* handle) {
  PATTERN_LOG("ResendChipParams", "camgain %f camoffset %f usbtraffic %d ddr %d", this->camgain, this->camoffset,
              this->usbtraffic, this->ddronoff);
  this->SetChipGain(handle, this->camgain);
  this->SetChipOffset(handle, this->camoffset);
  this->SetChipUSBTraffic(handle, this->usbtraffic);
  // Single frames switch the memory on regardless of the stored flag. On models that store the
  // switch, SetDDR then records it as 1, and a later live start sends that value.
  this->SetDDR(handle, this->streammode == 0 ? 1.0 : static_cast<double>(this->ddronoff));
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  if (profile_.logs_exposure) PATTERN_LOG("SetChipExposeTime", "SetChipExposeTime time = %f", microseconds);
  uint64_t word = 0;
  // The check comes before anything is stored. The word holds whole microseconds up to 4294967295,
  // about 71 minutes. An exposure of 1500.7 is sent as 1500, while `camtime` keeps the fraction.
  if (!commandWord(microseconds, 0xFFFFFFFF, &word)) {
    PATTERN_LOG("SetChipExposeTime", "exposure %f does not fit the command", microseconds);
    return kFail;
  }
  this->camtime = microseconds;
  this->LowLevelA3(handle, static_cast<uint32_t>(word));
  this->isexposureupdate = 1;
  return 0;
}

// Computes without sending or storing, so a caller can test a combination first. On false some of
// `words` may already be filled and none should be used.
template <typename Base>
bool Ded432_Pattern<Base>::gainWords(double gain, double red, double green, double blue, uint16_t (&words)[8]) const {
  using Curve = Ded432_Profile::Curve;
  const Gain_Setting s = gainSetting(profile_.curve, this->readmode, gain);
  double r = s.digital, g = s.digital, b = s.digital;
  // With gain 70 on a dual-band curve in mode 0, the digital gain is 13; a red balance of 12 makes
  // it 12 / 10 * 13 = 15.6, sent as 15. The doubled and twentyfold curves send the balances
  // directly, and the last two curves ignore them.
  switch (profile_.curve) {
    case Curve::dual_band:
    case Curve::dual_band_rov:
    case Curve::analog100:
      // A white balance of 10 is a factor of 1 on the digital gain.
      r = red / 10 * s.digital;
      g = green / 10 * s.digital;
      b = blue / 10 * s.digital;
      break;
    case Curve::doubled:
    case Curve::twentyfold:
      r = red;
      g = green;
      b = blue;
      break;
    case Curve::analog511:
    case Curve::analog_base: break;
  }
  // The order is that of the command's arguments. The third and fifth words stay zero, and the
  // colour words stand between them.
  const double values[8] = {s.analog, r, 0, g, 0, b, s.w7, s.w8};
  for (int i = 0; i < 8; ++i) {
    uint64_t word = 0;
    // One value that does not fit refuses the whole setting, so the camera never gets a gain with
    // some channels changed and others not.
    if (!commandWord(values[i], 0xFFFF, &word)) return false;
    words[i] = static_cast<uint16_t>(word);
  }
  return true;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetChipGain(hvxccd_handle* handle, double gain) {
  uint16_t w[8] = {};
  // The present white balance takes part in the check, so a gain can be refused under a high
  // balance and accepted under a lower one. `camgain` changes only once all eight words fit.
  if (!gainWords(gain, this->camred2green, this->camgreen, this->camblue2green, w)) {
    PATTERN_LOG("SetChipGain", "gain %f does not fit the command", gain);
    return kFail;
  }
  this->camgain = gain;
  PATTERN_LOG("SetChipGain", "gain %f analog %d digital %d %d %d mode %d %d", gain, w[0], w[1], w[3], w[5], w[6], w[7]);
  this->LowLevelA4_EX(handle, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  return 0;
}

// `member` must point to one of the three balance members, because gainWords is given those and
// not `value`. The new balance is therefore stored first and put back when the words do not fit.
template <typename Base>
uint32_t Ded432_Pattern<Base>::setWhiteBalance(hvxccd_handle* handle, double* member, double value) {
  const double before = *member;
  *member = value;
  uint16_t w[8] = {};
  if (!gainWords(this->camgain, this->camred2green, this->camgreen, this->camblue2green, w)) {
    *member = before;
    PATTERN_LOG("SetChipWB", "white balance %f does not fit the command", value);
    return kFail;
  }
  // The same inputs have just passed the check, so this call sends the words. On curves without a
  // white balance the value is stored and the words stay as they were.
  this->SetChipGain(handle, this->camgain);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetChipWBRed(hvxccd_handle* handle, double red) {
  return setWhiteBalance(handle, &this->camred2green, red);
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetChipWBGreen(hvxccd_handle* handle, double green) {
  return setWhiteBalance(handle, &this->camgreen, green);
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetChipWBBlue(hvxccd_handle* handle, double blue) {
  return setWhiteBalance(handle, &this->camblue2green, blue);
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetChipOffset(hvxccd_handle* handle, double offset) {
  uint64_t word = 0;
  // The limit applies to the scaled value: with a factor of 16, an offset of 30 is sent as 480,
  // while 4096 would give 65536 and is refused. `camoffset` keeps the caller's unscaled number.
  if (!commandWord(offset * profile_.offset_factor, 0xFFFF, &word)) {
    PATTERN_LOG("SetChipOffset", "offset %f does not fit the command", offset);
    return kFail;
  }
  this->camoffset = offset;
  this->LowLevelA8(handle, static_cast<uint16_t>(word), 0, 0, 0, 0, 0);
  return 0;
}

template <typename Base>
bool Ded432_Pattern<Base>::colourOffered() const {
  return profile_.colour == Ded432_Profile::Colour::always ||
         (profile_.colour == Ded432_Profile::Colour::by_flag && this->IsColor != 0);
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::IsChipHasFunction(CONTROL_ID id) {
  switch (id) {
    // The answer here is the Bayer pattern and not 0, so callers must compare with the failure
    // code to learn whether colour is offered.
    case CAM_COLOR: return colourOffered() ? this->debayerformat : kFail;
    case CONTROL_WBRED:
    case CONTROL_WBBLUE:
    case CONTROL_WBGREEN:
    case CAM_FEATURE59: return colourOffered() ? 0 : kFail;
    // With `chamber_controls` the sensor flags alone decide. Without it the case falls through to
    // the control lists below, so a profile can still offer the control there.
    case CONTROL_HUMIDITY:
      if (profile_.chamber_controls) return this->hasHumiditySensor_base ? 0 : kFail;
      break;
    case CONTROL_PRESSURE:
      if (profile_.chamber_controls) return this->hasPressureSensor_base ? 0 : kFail;
      break;
    default: break;
  }
  return HVXBASE::listed(kCommonControls, id) || HVXBASE::listed(profile_.controls, id) ? 0 : kFail;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  const Ded432_Ranges& r = profile_.ranges;
  const Control_Range rows[] = {
      {CONTROL_BRIGHTNESS, -1, 1, 0.1},
      {CONTROL_CONTRAST, -1, 1, 0.1},
      {CONTROL_WBRED, r.wb_min, r.wb_max, 1},
      {CONTROL_WBBLUE, r.wb_min, r.wb_max, 1},
      {CONTROL_WBGREEN, r.wb_min, r.wb_max, 1},
      {CONTROL_GAMMA, 0, 2, 0.1},
      {CONTROL_GAIN, 0, r.gain_max, 1},
      {CONTROL_OFFSET, 0, r.offset_max, 1},
      {CONTROL_EXPOSETIME, 1, r.exposure_max, 1},
      {CONTROL_SPEED, 0, r.speed_max, 1},
      {CONTROL_BITSMODE, 8, 16, 8},
      {CONTROL_USBTRAFFIC, 0, 60, 1},
      {CONTROL_COOLTEMP, -50, 50, 0.5},
      {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
      {CONTROL_COOLPWM, 0, 255, 1},
      {CONTROL_SETCOOLPWM, 0, 255, 1},
      {CAM_FEATURE70, 0, 1, 1},  // last: only where offered
  };
  // The last row is hidden by making the view one shorter. A new row must therefore go above
  // CAM_FEATURE70, or it would be the one left out.
  const std::span<const Control_Range> table(rows, r.feature70 ? std::size(rows) : std::size(rows) - 1);
  return HVXBASE::rangeFromTable(table, id, min, max, step);
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  uint32_t bin = 1;
  CONTROL_ID offer = CAM_BIN1X1MODE;
  // The two bins form one key, so 2x2 is 22. An unequal pair such as 2x1 gives 21, matches no case
  // and is treated as 1x1.
  switch (uint64_t{xbin} * 10 + ybin) {
    case 22: bin = 2, offer = CAM_BIN2X2MODE; break;
    case 33: bin = 3, offer = CAM_BIN3X3MODE; break;
    case 44: bin = 4, offer = CAM_BIN4X4MODE; break;
    default: break;
  }
  const uint32_t answer = IsChipHasFunction(offer);
  // A bin the model does not offer leaves the previous bins in place. The areas below are still
  // recomputed with those, and the caller gets the failure code.
  if (answer == 0) this->camxbin = this->camybin = bin;
  const uint32_t bx = this->camxbin, by = this->camybin;
  const auto left = static_cast<uint32_t>(leftmargin);
  // Each value is divided in its turn as the camera reports it: a height taken less the start
  // row takes the binned start row, and the strip's height is the binned height binned again.
  this->onlyStartX = left / bx;
  this->onlyStartY = profile_.bin_start_row / by;
  this->onlySizeX = (profile_.width - left - static_cast<uint32_t>(rightmargin + rightmargin2)) / bx;
  // For example, 2000 rows with start row 50 at bin 2 give a binned start of 25 and (2000 - 25) /
  // 2 = 987 rows. Subtracting before binning would give 975. The overscan strip then takes 987 / 2
  // = 493 rows.
  this->onlySizeY = (profile_.bin_rows - (profile_.bin_rows_less_start ? this->onlyStartY : 0)) / by;
  using Overscan = Ded432_Profile::Overscan;
  switch (profile_.bin_overscan) {
    // Falls through on purpose: both strip kinds share the sizes, and only this one also resets
    // the start to the corner.
    case Overscan::strip: this->overScanStartX = this->overScanStartY = 0; [[fallthrough]];
    case Overscan::strip_kept_start:
      // Ten sensor columns, divided with truncation: bin 4 leaves 2.
      this->overScanSizeX = 10 / bx;
      this->overScanSizeY = this->onlySizeY / by;
      break;
    case Overscan::below:
      this->overScanStartX = this->onlyStartX;
      this->overScanStartY = 0;
      this->overScanSizeX = this->onlySizeX;
      this->overScanSizeY = 8 / by;
      break;
    case Overscan::left_columns:
      this->overScanSizeX = left / bx;
      this->overScanSizeY = profile_.height / by;
      break;
    case Overscan::none: this->overScanSizeX = this->overScanSizeY = 0; break;
  }
  return answer;
}

// The position arguments are ignored; the focus read-out does not depend on them here.
template <typename Base>
uint32_t Ded432_Pattern<Base>::SetFocusSetting(hvxccd_handle*, uint32_t, uint32_t) {
  this->setFocusReadout();
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::GetHVXCCDNumberOfReadModes(hvxccd_handle* handle, uint32_t* number) {
  // An empty list means the model has no read modes of its own, so `Base` answers. The other
  // read-mode methods make the same test and have to stay in step with it.
  if (profile_.read_modes.empty()) return Base::GetHVXCCDNumberOfReadModes(handle, number);
  if (!number) return kFail;
  *number = static_cast<uint32_t>(profile_.read_modes.size());
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::GetHVXCCDReadModeResolution(hvxccd_handle* handle, uint32_t mode, uint32_t* width,
                                                           uint32_t* height) {
  if (profile_.read_modes.empty()) return Base::GetHVXCCDReadModeResolution(handle, mode, width, height);
  const bool known = mode < profile_.read_modes.size();
  // A profile width of 0 stands for the present region, so the answer then changes with
  // SetChipResolution. Either pointer may be null, and an unknown mode writes zeros as well as
  // failing.
  const bool region = profile_.read_mode_width == 0;
  if (width) *width = !known ? 0 : region ? this->camx : profile_.read_mode_width;
  if (height) *height = !known ? 0 : region ? this->camy : profile_.read_mode_height;
  return known ? 0 : kFail;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::GetHVXCCDReadModeName(hvxccd_handle* handle, uint32_t mode, char* name) {
  if (profile_.read_modes.empty()) return Base::GetHVXCCDReadModeName(handle, mode, name);
  if (mode >= profile_.read_modes.size()) {
    // The text is written even though the call fails, so a caller that ignores the result still
    // has a terminated string.
    copyName(name, "NON-EXIST");
    return kFail;
  }
  copyName(name, profile_.read_modes[mode]);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetHVXCCDReadMode(hvxccd_handle* handle, uint32_t mode) {
  if (profile_.read_modes.empty()) return Base::SetHVXCCDReadMode(handle, mode);
  if (mode >= profile_.read_modes.size()) return kFail;
  // Only stored: the camera learns of it through the gain words of the next SetChipGain or the
  // next InitChipRegs.
  this->readmode = mode;
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::GetHVXCCDReadMode(hvxccd_handle* handle, uint32_t* mode) {
  if (profile_.read_modes.empty()) return Base::GetHVXCCDReadMode(handle, mode);
  if (!mode) return kFail;
  *mode = this->readmode;
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  // Refused depths such as 12 change nothing. For 32 bits the chip output stays at 16 while
  // `cambits` becomes 32, and the camera gets the same command as for 16.
  if (bits != 8 && bits != 16 && !(bits == 32 && profile_.depth32)) {
    PATTERN_LOG("SetChipBitsMode", "%d bits not supported", bits);
    return kFail;
  }
  // 32 bits are the camera's 16 widened.
  this->chipoutputbits = bits == 8 ? 8 : 16;
  this->cambits = bits;
  this->LowLevelA7(handle, bits == 8 ? 0 : 1);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) {
  if (IsChipHasFunction(CONTROL_USBTRAFFIC) != 0) return kFail;
  this->usbtraffic = traffic;
  if (profile_.logs_traffic) PATTERN_LOG("SetChipUSBTraffic", "SetChipUSBTraffic %d", traffic);
  // Models without the command still keep the value.
  if (profile_.sends_traffic) this->LowLevelA5(handle, static_cast<uint8_t>(this->usbtraffic));
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetChipSpeed(hvxccd_handle* handle, uint32_t speed) {
  if (!profile_.own_speed) return Base::SetChipSpeed(handle, speed);
  // Single frames are always read at speed 0.
  this->usbspeed = this->streammode == 1 ? speed : 0;
  PATTERN_LOG("SetChipSpeed", "SetChipSpeed %d", this->usbspeed);
  this->LowLevelA1(handle, static_cast<uint8_t>(this->usbspeed));
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetDDR(hvxccd_handle* handle, double value) {
  const bool on = value != 0;  // not a number counts as on
  if (profile_.stores_ddr) {
    // What the camera is switched to, so that GetDDR and the next initialisation agree with it.
    this->ddronoff = on ? 1 : 0;
    PATTERN_LOG("SetDDR", "ddr=%f", value);
  }
  // Sent on all models, also where `ddronoff` is not updated, so there the stored flag says only
  // what initialisation put in it.
  this->LowLevelA9(handle, on ? kDdrOn : 0, 0);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) {
  // The test is made at compile time because readFPGAVersion is not available over the other base;
  // an ordinary `if` would not compile in that instantiation.
  if constexpr (std::is_base_of_v<VIR5AZIRADEZOZU, Base>) {
    if (profile_.fpga_version) return this->readFPGAVersion(handle, fpga, buffer);
  }
  return HVXBASE::GetFPGAVersion(handle, fpga, buffer);
}

// The geometry must be that of the raw frame in the buffer, since its byte count is computed from
// these arguments and not from the members.
template <typename Base>
void Ded432_Pattern<Base>::PixelReAlignment(hvxccd_handle* handle, uint8_t* frame, uint32_t width, uint32_t height,
                                            uint32_t bits, uint32_t read_mode) {
  switch (profile_.realign) {
    case Ded432_Profile::Realign::log: Base::PixelReAlignment(handle, frame, width, height, bits, read_mode); break;
    case Ded432_Profile::Realign::nothing: break;
    case Ded432_Profile::Realign::gps_header:
      // Over USB the frame comes in order; the PCIe card puts 4 bytes before the GPS header.
      if (hvxccd_onPcieLink(handle))
        hvxccd_realignGpsHeader(frame, uint64_t{width} * height * bits / 8, this->isGPSOn == 1, profile_.unit,
                                "PixelReAlignment");
      break;
  }
}

// Works from `unbinningy`, `unbinningysize` and the stream mode, so SetChipResolution has to set
// the unbinned region first. It changes no member and sends nothing; `send` tells the caller
// whether to issue the command.
template <typename Base>
typename Ded432_Pattern<Base>::Row_Window Ded432_Pattern<Base>::rowWindow() const {
  using Window = Ded432_Profile::Window;
  const bool live = this->streammode == 1;
  const uint32_t ysize = this->unbinningysize;
  const auto top = static_cast<uint32_t>(topmargin);
  // The window covers the region and the margins above and below it: 1000 rows with margins of 20
  // and 10 make 1030. A region of 100 rows makes 130, which `at_least` raises to 400 for a single
  // frame.
  const uint32_t s = ysize + top + static_cast<uint32_t>(bottommargin + bottommargin2);
  const uint32_t at_least = live ? s : std::max(s, kMinSingleRows);
  const auto y = static_cast<uint16_t>(this->unbinningy);
  // Row 10 becomes 11 in the odd form, and row 11 becomes 10 in the even form; rows that already
  // match stay.
  const auto odd = static_cast<uint16_t>(y | 1);
  const auto even = static_cast<uint16_t>(y & ~1u);
  Row_Window w;
  switch (profile_.window) {
    case Window::rounded8: {
      // Rounds up to a multiple of 8, so 1030 becomes 1032. The floor of 400 is such a multiple
      // itself and needs no second rounding.
      const uint32_t r = (s + 7) & ~7u;
      w.rows = live ? r : std::max(r, kMinSingleRows);
      w.start = y;
      break;
    }
    case Window::rounded4:
      // Gives the smallest count of the form 4k + 2 that holds the rows: 1030 stays and 1031
      // becomes 1034. The floor has to go through the same rounding and becomes 402, since 400
      // does not have that form.
      w.rows = rounded4(s);
      if (!live && w.rows < kMinSingleRows) w.rows = rounded4(kMinSingleRows);
      w.start = y;
      break;
    case Window::odd_start:
      // The live window leaves out the bottom margins, which the crop does not need. The start is
      // shifted by 25 and then made odd: row 10 gives 35 and row 11 gives 37.
      w.rows = live ? ysize + top : at_least;
      w.start = static_cast<uint16_t>(static_cast<uint16_t>(y + kOddStartShift) | 1);
      break;
    case Window::odd_plus_k:
    case Window::no_command:
      w.rows = at_least;
      // `window_k` is added in live mode, or when a single frame ignores the overscan. With
      // `no_command` the start is worked out but not sent, and only the row count is used.
      w.start = live || this->ignoreoverscan ? static_cast<uint16_t>(odd + profile_.window_k) : odd;
      w.send = profile_.window == Window::odd_plus_k;
      break;
    case Window::even: w.rows = at_least, w.start = even; break;
    // The camera counts in doubled rows here: row 11 becomes 10 and is sent as 20. `rows` stays
    // undoubled because it sizes the chip output; only `height` is doubled below.
    case Window::even_doubled: w.rows = at_least, w.start = static_cast<uint16_t>(2 * even); break;
    case Window::even_after_60:
      w.rows = at_least;
      w.start = static_cast<uint16_t>(static_cast<uint16_t>(y + kEvenStartShift60) & ~1u);
      break;
    case Window::even_plus_176: w.rows = at_least, w.start = static_cast<uint16_t>(even + kEvenStartShift176); break;
    // A single frame is the whole sensor and needs no window command. In live mode the window is
    // cut as usual.
    case Window::full_height:
      w.rows = live ? s : profile_.height;
      w.start = even;
      w.send = live;
      break;
  }
  w.height = static_cast<uint16_t>(profile_.window == Window::even_doubled ? 2 * w.rows : w.rows);
  return w;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                                 uint32_t ysize) {
  using Window = Ded432_Profile::Window;
  // The bins count: a region whose unbinned extent leaves the sensor has no rows to read.
  if (!this->regionFitsSensor(x, y, xsize, ysize)) {
    PATTERN_LOG("SetChipResolution", "x + xsize > ccdimagew || y + ysize > ccdimageh");
    return kFail;
  }
  const bool live = this->streammode == 1;
  // The region arrives in binned pixels, so the bins must be set before this call: x = 100 at bin
  // 2 is sensor column 200. The old region is untouched up to here.
  this->unbinningx = x * this->camxbin;
  this->unbinningy = y * this->camybin;
  this->unbinningxsize = xsize * this->camxbin;
  this->unbinningysize = ysize * this->camybin;
  this->camx = xsize;
  this->camy = ysize;
  this->chipoutputx = this->chipoutputy = 0;
  this->chipoutputsizex = profile_.width;
  const Row_Window w = rowWindow();
  this->chipoutputsizey = w.rows;
  const auto left = static_cast<uint32_t>(leftmargin);
  // In live mode these three window forms crop from the region's own column, while the others add
  // the left margin.
  const bool crop_from_edge =
      profile_.window == Window::rounded8 || profile_.window == Window::rounded4 || profile_.window == Window::odd_start;
  if (live)
    this->roixstart = this->unbinningx + (crop_from_edge ? 0 : left);
  else
    this->roixstart = this->unbinningx + (this->ignoreoverscan ? left : 0);
  const auto top = static_cast<uint32_t>(topmargin);
  // A whole-sensor frame begins at row 0, so the crop starts at the region's own row. In the other
  // cases the camera already begins at the window's start row, and adding `unbinningy` again would
  // shift the crop twice.
  if (!live && profile_.window == Window::full_height)
    this->roiystart = this->unbinningy + (this->ignoreoverscan ? top : 0);
  else
    this->roiystart = top;
  this->roixsize = this->unbinningxsize;
  this->roiysize = this->unbinningysize;
  if (w.send) {
    this->LowLevelA2(handle, 0, 0, 0, w.height, w.start);
    PATTERN_LOG("SetChipResolution", "LowLevelA2 height %d start row %d", w.height, w.start);
  }
  this->totalp = 1;
  this->readp = 1;
  // Uses `cambits`, so a 32-bit setting counts four bytes per pixel although the chip delivers
  // two. The result is capped because `psize` holds only 32 bits.
  this->psize = static_cast<uint32_t>(
      std::min<uint64_t>(frame_bytes(this->chipoutputsizex, this->chipoutputsizey, this->cambits), kFail));
  PATTERN_LOG("SetChipResolution", "chipoutput %d %d %d %d roi %d %d %d %d unbinning %d %d %d %d", this->chipoutputx,
              this->chipoutputy, this->chipoutputsizex, this->chipoutputsizey, this->roixstart, this->roiystart,
              this->roixsize, this->roiysize, this->unbinningx, this->unbinningy, this->unbinningxsize,
              this->unbinningysize);
  const bool to_whole = profile_.window == Window::rounded8 || profile_.window == Window::rounded4;
  // The crop must lie inside the chip output, or later steps would read past the frame. With 4000
  // columns, a start of 100 and a size of 3950, it moves to 50, or becomes 0 and 4000 for the
  // rounded forms.
  keepWithin(this->roixstart, this->roixsize, this->chipoutputsizex, to_whole);
  keepWithin(this->roiystart, this->roiysize, this->chipoutputsizey, to_whole);
  return 0;
}

template <typename Base>
void Ded432_Pattern<Base>::ThreadCountExposureTime(hvxccd_handle* handle, double exposure) {
  // Over the other base the body is empty, as countExposure and its plan type belong to
  // VIR5AZIRADEZOZU. A dark register of 0 in the profile turns the FPGA state off.
  if constexpr (std::is_base_of_v<VIR5AZIRADEZOZU, Base>) {
    this->countExposure(handle, exposure,
                        {.unit = profile_.unit,
                         .lead_ms = profile_.worker_lead_ms,
                         .fpga_state = profile_.dark_register != 0,
                         .enter_sensor = true,
                         .sensor_register = profile_.dark_register,
                         .restore = Base::Dark_Current_Plan::Restore::always});
  }
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::BeginSingleExposure(hvxccd_handle* handle) {
  // Lowered before the worker starts, since a worker that found the stop request still raised
  // would end at once.
  this->flagquit = 0;
  this->updateskipframes = 0;
  this->LowLevelA6(handle, 0);
  if constexpr (std::is_base_of_v<VIR5AZIRADEZOZU, Base>) {
    if (profile_.worker) {
      // The worker counts this exposure: later settings do not change it.
      const double exposure = this->camtime;
      this->startCountingThread(handle, profile_.unit,
                                [this, handle, exposure] { ThreadCountExposureTime(handle, exposure); });
    }
  }
  this->singleframestate = 1;
  // SetChipResolution must have run before this point, as the card gets its chip output size. The
  // depth is the chip's and not `cambits`, so a 32-bit setting still reads 16-bit pixels from the
  // card.
  if (profile_.extras == Ded432_Profile::Extras::dor268i && hvxccd_onPcieLink(handle)) {
    // The card's single-frame read takes the frame's geometry now.
    const uint32_t depth = rounded_bits(this->chipoutputbits);
    InitSyncQCamSingle(pcie_link_of(handle), this->chipoutputsizex, this->chipoutputsizey, depth,
                       static_cast<uint32_t>(std::min<uint64_t>(
                           frame_bytes(this->chipoutputsizex, this->chipoutputsizey, depth), kFail)));
  }
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                              uint32_t* channels, uint8_t* frame) {
  // The shared DDR read does the work; the profile only switches the level counter and the
  // realignment, and the GPS data is kept on one kind of model.
  return this->ddrSingleFrame(handle,
                              {.unit = profile_.unit,
                               .level_counter = profile_.ddr_level,
                               .realign = profile_.realigns_single,
                               .clear_idle = true,
                               .keeps_gps = profile_.extras == Ded432_Profile::Extras::dor268i},
                              width, height, bpp, channels, frame);
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::BeginLiveExposure(hvxccd_handle* handle) {
  this->armLiveEngine(handle);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::StopLiveExposure(hvxccd_handle* handle) {
  this->stopEngine(handle);
  return 0;
}

template <typename Base>
bool Ded432_Pattern<Base>::burstModels() const {
  return profile_.extras == Ded432_Profile::Extras::dor268i || profile_.extras == Ded432_Profile::Extras::vez183a;
}

// Expands to a bare `if` with a return, so it must stand alone as the first statement and must not
// be followed by an `else`. The call is repeated with its arguments so that `Base` answers for the
// other models.
#define DOR268I_ONLY(call) \
  if (profile_.extras != Ded432_Profile::Extras::dor268i) return Base::call
// Same form as above, for the two kinds of model that burstModels accepts.
#define BURST_ONLY(call) \
  if (!burstModels()) return Base::call

template <typename Base>
uint32_t Ded432_Pattern<Base>::PcieRecv(hvxccd_handle* handle, uint8_t* buffer, uint32_t length,
                                        uint32_t* received) {
  DOR268I_ONLY(PcieRecv(handle, buffer, length, received));
  return hvxccd_pcieRecv(handle, buffer, length, received);
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::PcieSend(hvxccd_handle* handle) {
  DOR268I_ONLY(PcieSend(handle));
  return hvxccd_pcieDdrBytes(handle);
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::GetTrigerModeNumber(hvxccd_handle* handle, uint32_t* number) {
  DOR268I_ONLY(GetTrigerModeNumber(handle, number));
  if (!number) return kFail;
  *number = 1;
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::GetTrigerModeName(hvxccd_handle* handle, uint32_t index, char* name) {
  DOR268I_ONLY(GetTrigerModeName(handle, index, name));
  // Index 0 is the only one that exists, matching the count of 1 above; any other still gets a
  // terminated text along with the failure code.
  copyName(name, index == 0 ? "GPIO Mode" : "NON-EXIST");
  return index == 0 ? 0 : kFail;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetTrigerInterface(hvxccd_handle* handle, uint32_t interface) {
  DOR268I_ONLY(SetTrigerInterface(handle, interface));
  if (interface != 0) return kFail;
  this->trigerInterface = 0;
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetTrigerMode(hvxccd_handle* handle, uint32_t mode) {
  DOR268I_ONLY(SetTrigerMode(handle, mode));
  if (mode > 1) return kFail;
  // The mode acts as a switch: 0 turns the trigger off and 1 turns it on. Larger values are
  // refused before anything changes.
  return SetTrigerFunction(handle, mode == 1 ? 1 : 0);
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetTrigerFunction(hvxccd_handle* handle, uint8_t on) {
  DOR268I_ONLY(SetTrigerFunction(handle, on));
  if (on != 0)
    hvxccd_triggerOn(*this, handle);
  else
    hvxccd_triggerOff(*this, handle);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::EnableTrigerOut(hvxccd_handle* handle) {
  DOR268I_ONLY(EnableTrigerOut(handle));
  hvxccd_enableTriggerOut(*this, handle);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SendSoftTriger2Cam(hvxccd_handle* handle) {
  DOR268I_ONLY(SendSoftTriger2Cam(handle));
  hvxccd_softTrigger(*this, handle);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetTrigerFilterOnOff(hvxccd_handle* handle, uint8_t on) {
  DOR268I_ONLY(SetTrigerFilterOnOff(handle, on));
  // Only stored. SetTrigerFilterExposure is what writes the filter, so the switch should be set
  // before the time.
  this->trigerFilterOnOff = on;
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetTrigerFilterExposure(hvxccd_handle* handle, uint32_t time) {
  DOR268I_ONLY(SetTrigerFilterExposure(handle, time));
  this->trigerFilterTime = time;
  hvxccd_writeTriggerFilter(*this, handle);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetGPSOn(hvxccd_handle* handle, uint8_t on) {
  DOR268I_ONLY(SetGPSOn(handle, on));
  hvxccd_setGps(*this, handle, on);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::writeFPGA1(hvxccd_handle* handle, uint16_t value) {
  BURST_ONLY(writeFPGA1(handle, value));
  const uint8_t zero = 0;
  // The value travels in the request itself, with 50 as its index. The data byte is a zero that
  // only fills the transfer.
  this->vendTXD_Ex(handle, 0xB9, value, 50, &zero, 1);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::BurstModeEnd(hvxccd_handle* handle, uint16_t value) {
  BURST_ONLY(BurstModeEnd(handle, value));
  hvxccd_burstEnd(*this, handle, value);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::EnableBurstCountFun(hvxccd_handle* handle, uint8_t on) {
  BURST_ONLY(EnableBurstCountFun(handle, on));
  hvxccd_burstCount(*this, handle, on);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::EnableBurstMode(hvxccd_handle* handle, uint8_t on) {
  BURST_ONLY(EnableBurstMode(handle, on));
  hvxccd_burstMode(*this, handle, on);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::ResetFrameCounter(hvxccd_handle* handle) {
  BURST_ONLY(ResetFrameCounter(handle));
  // The macro lets both burst kinds through, so this second test is needed to refuse the one that
  // has no counter reset.
  if (profile_.extras != Ded432_Profile::Extras::vez183a) return kFail;
  // Register 35 is cleared and set again, and it ends up set. A reset therefore also ends an idle
  // state begun by SetBurstIDLE.
  this->clearFPGAReg35(handle);
  this->setFPGAReg35(handle);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetBurstIDLE(hvxccd_handle* handle) {
  BURST_ONLY(SetBurstIDLE(handle));
  // Idle lasts until ReleaseBurstIDLE or another path sets register 35 again.
  this->clearFPGAReg35(handle);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::ReleaseBurstIDLE(hvxccd_handle* handle) {
  BURST_ONLY(ReleaseBurstIDLE(handle));
  this->setFPGAReg35(handle);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetBurstModePatchNumber(hvxccd_handle* handle, uint32_t number) {
  BURST_ONLY(SetBurstModePatchNumber(handle, number));
  hvxccd_burstPatchNumber(*this, handle, number);
  return 0;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetWriteFPGA(hvxccd_handle* handle, uint8_t number, uint8_t reg, uint8_t value) {
  using Extras = Ded432_Profile::Extras;
  if (profile_.extras == Extras::none) return Base::SetWriteFPGA(handle, number, reg, value);
  // Number 0 writes through the usual FPGA path, and number 1 reaches the second path on one kind
  // of model only. Any other number fails with nothing sent.
  if (number == 0) {
    this->writeFPGARegister(handle, reg, value);
    return 0;
  }
  if (number == 1 && profile_.extras == Extras::hvx5iii485) {
    this->writeFPGARegisterBD(handle, reg, value);
    return 0;
  }
  return kFail;
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::SetWriteCMOS(hvxccd_handle* handle, uint8_t number, uint16_t reg, uint16_t value) {
  using Extras = Ded432_Profile::Extras;
  switch (profile_.extras) {
    case Extras::none: break;
    case Extras::dor268i: return kFail;
    case Extras::vez183a:
      if (number != 0) return kFail;
      this->writeCmosRegister8(handle, reg, value);
      return 0;
    case Extras::hvx5iii485: {
      const auto low = static_cast<uint8_t>(value);
      // For register 0x3012 the request value is 0x30 and the index 0x3012. Of the register value
      // just the low byte is sent, so 0x1234 writes 0x34. Unlike the case above, the answer is the
      // transfer's own result.
      return static_cast<uint32_t>(this->vendTXD_Ex(handle, 0xB8, static_cast<uint16_t>(reg >> 8), reg, &low, 1));
    }
  }
  return Base::SetWriteCMOS(handle, number, reg, value);
}

template <typename Base>
uint32_t Ded432_Pattern<Base>::EnableImageOSD(hvxccd_handle* handle, uint32_t on) {
  BURST_ONLY(EnableImageOSD(handle, on));
  // Kept as a host flag; no command goes to the camera.
  imageosd = static_cast<int32_t>(on);
  return 0;
}

#undef DOR268I_ONLY
#undef BURST_ONLY

// The member definitions are in this source file, so each base in use needs its instantiation
// here, or its users would fail to link.
template class Ded432_Pattern<VIR5AZIRADEZOZU>;
template class Ded432_Pattern<HVX5IIIBASE>;
