/*
 * Drives a family of cameras whose differences sit in a Daz550_Profile; its `reference` flag
 * selects the DAZ550's own behaviour. Most setters check that a value fits its command, keep it in
 * the fields inherited from the base and send it with one of the LowLevel calls. InitChipRegs
 * comes first for a mode: it sets the depth and image area, then applies speed, region and bits.
 * SetChipResolution turns a binned region into read-out and crop coordinates, which the frame
 * reader relies on. A single frame takes BeginSingleExposure and then GetSingleFrame.
 */
#include "sdk/hvxccd/src/hvxccd_daz550_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_config.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

// Works only inside members, since it reads profile_. `operation` and `format` must be string
// literals because they are joined at compile time, and __VA_OPT__ drops the comma when there are
// no arguments.
#define PATTERN_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|%s|" operation "|" format, profile_.unit __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kOverscanColumns = 50;
constexpr double kAnalogMax = 511;
// The digital word sent while the gain stays within the analog range; SetChipGain adds any excess
// to it.
constexpr uint16_t kDigitalBase = 64;
constexpr uint16_t kAntiExposureLineBlock = 33;
// The DAZ550's read-out carries a strip of unusable pixels at these columns of each row.
constexpr uint32_t kClearedColumn = 2472, kClearedColumns = 8;

// The controls IsChipHasFunction reports as present. The 3x3 and 4x4 bin modes are absent, and
// that is what makes SetChipBinMode refuse them.
constexpr uint32_t kControls[] = {
    CONTROL_BRIGHTNESS, CONTROL_CONTRAST,  CONTROL_GAMMA,  CONTROL_GAIN,           CONTROL_OFFSET,
    CONTROL_EXPOSETIME, CONTROL_SPEED,     CONTROL_BITSMODE, CONTROL_USBTRAFFIC,   CONTROL_COOLTEMP,
    CONTROL_COOLPWM,    CONTROL_SETCOOLPWM, CONTROL_CFWPORT, CONTROL_COOLTARGETTEMP, CAM_GUIDERPORT,
    CAM_BIN1X1MODE,     CAM_BIN2X2MODE,    CAM_FEATURE26,  CAM_FEATURE34,          CAM_FEATURE35,
    CONTROL_VCAM,       CAM_CFWSLOTSNUM,   CONTROL_DDR,    CAM_FEATURE57,          CAM_LIVEMODE,
    CAM_FEATURE70,
};

// All but the gain, whose maximum is the model's.
constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},   {CONTROL_CONTRAST, -1, 1, 0.1},    {CONTROL_WBRED, 64, 255, 1},
    {CONTROL_WBBLUE, 64, 255, 1},       {CONTROL_WBGREEN, 64, 255, 1},     {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_OFFSET, 0, 3000, 1},       {CONTROL_EXPOSETIME, 50, 300000000.0, 100},
    {CONTROL_SPEED, 0, 2, 1},           {CONTROL_BITSMODE, 8, 16, 8},      {CONTROL_USBTRAFFIC, 0, 60, 1},
    {CONTROL_COOLTEMP, -50, 50, 0.5},   {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
    {CONTROL_COOLPWM, 0, 255, 1},       {CONTROL_SETCOOLPWM, 0, 255, 1},   {CAM_FEATURE70, 0, 2, 1},
};

// The word of `v` truncated toward zero, when it fits [0, max]; NaN fits nothing.
bool commandWord(double v, double max, uint64_t* word) {
  // Truncating before the test lets a fraction just outside the range fit: -0.5 becomes 0 and
  // 65535.9 becomes 65535.
  const double t = std::trunc(v);
  if (std::isnan(t) || t < 0 || t > max) return false;
  *word = static_cast<uint64_t>(t);
  return true;
}

// Rounds a depth up to whole bytes: 12 gives 19 / 8 * 8 = 16, and 8 stays 8.
uint32_t rounded_bits(uint32_t bits) { return (bits + 7) / 8 * 8; }

// The first factor is widened so that the product is formed in 64 bits; 3000 x 2000 at 16 bits
// gives 12000000 bytes.
uint64_t frame_bytes(uint32_t width, uint32_t height, uint32_t bits) { return uint64_t{width} * height * bits / 8; }

}  // namespace

// Fills in fields only and sends nothing, as there is no handle yet; InitChipRegs brings the
// camera in line later.
Daz550_Pattern::Daz550_Pattern(const Daz550_Profile& profile) : profile_(profile) {
  if (profile.logs) PATTERN_LOG("Constructor", "CLASS BUILD");
  const uint32_t w = profile.width, h = profile.height;
  usbep = 0x81;
  cambits = 8;
  camx = ccdimagew = w;
  camy = ccdimageh = h;
  camchannels = 1;
  usbtraffic = 0;
  usbspeed = 0;
  camtime = 20000;
  camgain = 1;
  camoffset = 22;
  ccdpixelw = ccdpixelh = profile.pixel_um;
  ccdchipw = w * ccdpixelw / 1000;
  ccdchiph = h * ccdpixelh / 1000;
  // The margins have to be set before the area calls below, which compute from them.
  leftmargin = profile.left;
  rightmargin = profile.right;
  topmargin = profile.top;
  bottommargin = profile.bottom;
  rightmargin2 = profile.right2;
  if (profile.reference)
    setReferenceAreas(1);
  else
    UpdateChipAreas();
  streammode = 0;
  debayerformat = 4;
  updateskipframes = 1;
  flagquit = 1;
}

Daz550_Pattern::~Daz550_Pattern() {
  if (profile_.logs) PATTERN_LOG("Destructor", "CLASS RELEASE");
}

// Areas for the DAZ550, in coordinates of the whole read-out divided by the bin. With a top margin
// of 30 and bin 2 the overscan covers rows 1 to 14 and the image starts at row 15. The top margin
// must be at least 2, or the unsigned t - 2 wraps.
void Daz550_Pattern::setReferenceAreas(uint32_t bin) {
  const uint32_t l = static_cast<uint32_t>(leftmargin), t = static_cast<uint32_t>(topmargin);
  const uint32_t columns = profile_.width - l - static_cast<uint32_t>(rightmargin);
  const uint32_t rows = profile_.height - t - static_cast<uint32_t>(bottommargin);
  // The rows 2 to top - 1 above the image are its overscan.
  setEffectiveArea({l / bin, t / bin, columns / bin, rows / bin});
  setOverscanArea({l / bin, 2 / bin, columns / bin, (t - 2) / bin});
}

void Daz550_Pattern::UpdateChipAreas() {
  // A bin of 0 counts as 1, which keeps the divisions below defined.
  const uint32_t xbin = std::max(camxbin, 1u), ybin = std::max(camybin, 1u);
  const auto m = [](int32_t v) { return static_cast<uint32_t>(v); };
  // Starts at 0, 0 because it is relative to the image with its margins already cut off, unlike
  // the area in setReferenceAreas.
  setEffectiveArea({0, 0, (profile_.width - m(leftmargin) - m(rightmargin) - m(rightmargin2)) / xbin,
                    (profile_.height - m(topmargin) - m(bottommargin)) / ybin});
  // The strip is in read-out pixels, whatever the bins.
  setOverscanArea({profile_.overscan_x, profile_.overscan_from_top ? m(topmargin) : 0, kOverscanColumns,
                   profile_.overscan_rows - m(topmargin)});
}

// Sets the limits that regions are checked against. Only the DAZ550 outside live mode offers its
// whole read-out; otherwise the left, right and top margins are cut off. It depends on the mode,
// so it must run again after a mode change and before SetChipResolution.
void Daz550_Pattern::setImageArea() {
  const uint32_t trimmed_w = profile_.width - static_cast<uint32_t>(leftmargin + rightmargin);
  const uint32_t trimmed_h = profile_.height - static_cast<uint32_t>(topmargin);
  if (!live() && profile_.reference) {
    ccdimagew = profile_.width;
    ccdimageh = profile_.height;
  } else {
    ccdimagew = trimmed_w;
    ccdimageh = trimmed_h;
  }
  ccdchipw = ccdimagew * ccdpixelw / 1000;
  ccdchiph = ccdimageh * ccdpixelh / 1000;
}

// Brings the camera to the state of the current stream mode: 8 bits for live, 16 for single
// frames. The first setter that fails ends the sequence and its result is returned, so later steps
// are then not applied.
uint32_t Daz550_Pattern::InitChipRegs(hvxccd_handle* handle) {
  if (profile_.logs) PATTERN_LOG("InitChipRegs", "streammode %d", streammode);
  skipframecount = 0;
  if (live()) {
    cambits = chipoutputbits = 8;
    usbspeed = 0;
  } else {
    usbspeed = 3;
    // Set ahead of SetChipBitsMode because SetChipResolution, which runs in between, computes
    // psize from cambits.
    cambits = chipoutputbits = 16;
  }
  setImageArea();
  LowLevelA0(handle, live() ? 0 : 1, 0, 0, 0);
  // IsChipHasFunction answers 0 for a control that is present.
  if (IsChipHasFunction(CONTROL_SPEED) == 0) {
    const uint32_t r = SetChipSpeed(handle, usbspeed);
    if (r != 0) return r;
  }
  if (profile_.sets_resolution) {
    // The whole image area at the current bins: the region always fits.
    const uint32_t xbin = std::max(camxbin, 1u), ybin = std::max(camybin, 1u);
    // The division drops a remainder: 5001 columns at bin 2 ask for 2500, which unbin to 5000.
    const uint32_t r = SetChipResolution(handle, 0, 0, ccdimagew / xbin, ccdimageh / ybin);
    if (r != 0) return r;
  }
  if (IsChipHasFunction(CONTROL_BITSMODE) == 0) {
    const uint32_t r = SetChipBitsMode(handle, cambits);
    if (r != 0) return r;
  }
  if (profile_.anti_exposure_line) SensorAntiExposureLine(handle);
  return 0;
}

void Daz550_Pattern::SensorAntiExposureLine(hvxccd_handle* handle) {
  // With the switch at its initial value of 1, nothing is sent.
  if (anti_exposure_line) {
    PATTERN_LOG("SensorAntiExposureLine", "skipped by the setting anti_exposure_line");
    return;
  }
  PATTERN_LOG("SensorAntiExposureLine", "SensorAntiExposureLine start");
  if (hvxccd_handle2index(handle) == kFail) {
    PATTERN_LOG("SensorAntiExposureLine", "SensorAntiExposureLine end,due to  handle index error");
    return;
  }
  // The request itself is the command; the block's contents mean nothing here.
  uint8_t block[64] = {};
  readStatusD5(handle, kAntiExposureLineBlock, block);
}

uint32_t Daz550_Pattern::SetChipOffset(hvxccd_handle* handle, double offset) {
  uint64_t word = 0;
  // Checked before anything is stored, so a refused offset leaves camoffset and the camera as they
  // were. The test is only for 16 bits; the 3000 in kRanges is not enforced here.
  if (!commandWord(offset, 0xFFFF, &word)) {
    PATTERN_LOG("SetChipOffset", "offset %f does not fit the command", offset);
    return kFail;
  }
  // Keeps the caller's fraction although the command carries the truncated word: 22.9 is stored
  // and 22 is sent.
  camoffset = offset;
  LowLevelA8(handle, static_cast<uint16_t>(word), 0, 0, 0, 0, 0);
  return 0;
}

uint32_t Daz550_Pattern::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  PATTERN_LOG("SetChipExposeTime", "SetChipExposeTime %f", microseconds);
  uint64_t word = 0;
  // The 32-bit word allows about 71 minutes, well beyond the 300 seconds that kRanges reports to
  // callers.
  if (!commandWord(microseconds, 0xFFFFFFFF, &word)) {
    PATTERN_LOG("SetChipExposeTime", "exposure %f does not fit the command", microseconds);
    return kFail;
  }
  camtime = microseconds;
  LowLevelA3(handle, static_cast<uint32_t>(word));
  return 0;
}

// Splits one gain number into an analog word of at most 511 and a digital word from 64 up. On the
// DAZ550 a gain of 600 sends analog 511 and digital 64 + 89 = 153; on the other models it is cut
// to 511 and sends digital 64.
uint32_t Daz550_Pattern::SetChipGain(hvxccd_handle* handle, double gain) {
  uint64_t word = 0;
  // Used only as a test for NaN, negative and oversized gains; the words actually sent are worked
  // out below.
  if (!commandWord(gain, 0xFFFF, &word)) {
    PATTERN_LOG("SetChipGain", "gain %f does not fit the command", gain);
    return kFail;
  }
  // Above the analog range the DAZ550 adds digital gain; the others stop at the range's end.
  if (!profile_.reference && gain > kAnalogMax) gain = kAnalogMax;
  uint64_t analog = 0, digital = kDigitalBase;
  commandWord(std::min(gain, kAnalogMax), kAnalogMax, &analog);
  if (gain > kAnalogMax) {
    uint64_t extra = 0;
    commandWord(gain - kAnalogMax, 0xFFFF, &extra);
    digital += extra;
    if (digital > 0xFFFF) {
      PATTERN_LOG("SetChipGain", "gain %f does not fit the command", gain);
      return kFail;
    }
  }
  // Holds the gain after the cut, so a model without digital gain reports 511 when asked for 600.
  camgain = gain;
  const auto a = static_cast<uint16_t>(analog), d = static_cast<uint16_t>(digital);
  LowLevelA4(handle, a, d, 0, d, 0, d);
  PATTERN_LOG("SetChipGain", "gain %f analog %d digital %d", gain, a, d);
  return 0;
}

uint32_t Daz550_Pattern::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  if (id == CONTROL_GAIN) {
    // Built on each call because the maximum depends on the profile. At 702 the digital word comes
    // to 64 + 191 = 255.
    const Control_Range gain[] = {{CONTROL_GAIN, 0, profile_.reference ? 702.0 : kAnalogMax, 1}};
    return rangeFromTable(gain, id, min, max, step);
  }
  return rangeFromTable(kRanges, id, min, max, step);
}

// 0 means present and kFail absent, except for CAM_COLOR, where a colour camera answers its
// debayerformat. Callers asking for colour must therefore compare with kFail, not with 0.
uint32_t Daz550_Pattern::IsChipHasFunction(CONTROL_ID id) {
  if (id == CAM_COLOR) return profile_.colour ? debayerformat : kFail;
  if (id == CAM_FEATURE59) return profile_.reference ? 0 : kFail;
  return listed(kControls, id) ? 0 : kFail;
}

uint32_t Daz550_Pattern::SetChipSpeed(hvxccd_handle* handle, uint32_t speed) {
  // Outside live mode the speed is forced to 0, so the 3 that InitChipRegs passes for single
  // frames is stored and sent as 0.
  const uint32_t value = live() ? speed : 0;
  if (value > 0xFF) {
    PATTERN_LOG("SetChipSpeed", "speed %d does not fit the command", value);
    return kFail;
  }
  usbspeed = value;
  LowLevelA1(handle, static_cast<uint8_t>(value));
  return 0;
}

uint32_t Daz550_Pattern::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  PATTERN_LOG("SetChipBitsMode", "SetChipBitsMode %d", bits);
  // Any depth other than 16 falls back to 8, so 12 selects 8 bits and the call still succeeds.
  const bool sixteen = bits == 16;
  cambits = chipoutputbits = sixteen ? 16 : 8;
  LowLevelA7(handle, sixteen ? 1 : 0);
  return 0;
}

uint32_t Daz550_Pattern::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) {
  if (IsChipHasFunction(CONTROL_USBTRAFFIC) != 0) return kFail;
  // The limit is the command's single byte, not the 60 listed in kRanges.
  if (traffic > 0xFF) {
    PATTERN_LOG("SetChipUSBTraffic", "traffic %d does not fit the command", traffic);
    return kFail;
  }
  usbtraffic = traffic;
  LowLevelA5(handle, static_cast<uint8_t>(traffic));
  PATTERN_LOG("SetChipUSBTraffic", "SetChipUSBTraffic %d", traffic);
  return 0;
}

// Changes bins and areas only and sends no command. The region keeps its old unbinned extent until
// SetChipResolution is called again.
uint32_t Daz550_Pattern::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  // In 64 bits: no pair of large bins wraps onto a known key.
  const uint64_t key = uint64_t{xbin} * 10 + ybin;
  if (profile_.reference) {
    PATTERN_LOG("SetChipBinMode", "BIN%d%d", xbin, ybin);
    if (key == 22) {
      const uint32_t r = IsChipHasFunction(CAM_BIN2X2MODE);
      if (r == 0) {
        camxbin = camybin = 2;
        setReferenceAreas(2);
      }
      return r;
    }
    // 1x1, and the fall-back of any other pair: the areas stay unless 1x1 was asked for.
    const uint32_t r = IsChipHasFunction(CAM_BIN1X1MODE);
    if (r == 0) {
      camxbin = camybin = 1;
      if (key == 11) setReferenceAreas(1);
    }
    return r;
  }
  uint32_t bin = 1;
  CONTROL_ID control = CAM_BIN1X1MODE;
  if (key == 22) {
    bin = 2;
    control = CAM_BIN2X2MODE;
  } else if (key == 33) {
    bin = 3;
    control = CAM_BIN3X3MODE;
  } else if (key == 44) {
    bin = 4;
    control = CAM_BIN4X4MODE;
  }
  // 3x3 and 4x4 are not in kControls, so they fail and leave the bins alone, while an unlisted
  // pair such as 5x5 falls back to 1x1 and succeeds.
  const uint32_t r = IsChipHasFunction(control);
  if (r == 0) camxbin = camybin = bin;
  UpdateChipAreas();
  return r;
}

uint32_t Daz550_Pattern::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                           uint32_t ysize) {
  if (profile_.logs) PATTERN_LOG("SetChipResolution", "x %d y %d xsize %d ysize %d", x, y, xsize, ysize);
  // The bins count: a region whose unbinned extent leaves the image area has no pixels to read.
  if (!regionFitsSensor(x, y, xsize, ysize)) {
    PATTERN_LOG("SetChipResolution", "x + xsize > ccdimagew || y + ysize > ccdimageh");
    return kFail;
  }
  const uint32_t l = static_cast<uint32_t>(leftmargin), t = static_cast<uint32_t>(topmargin);
  // The arguments are in binned pixels. Take bin 2, left margin 24, top margin 30 and a 400x300
  // region at 100, 50: unbinned it is 800x600 at 200, 100. Live mode reads 630 rows and crops from
  // 224, 30. In single-frame mode the crop starts at 200, 100 on the DAZ550 and at 224, 130 on the
  // others.
  unbinningx = x * camxbin;
  unbinningy = y * camybin;
  unbinningxsize = xsize * camxbin;
  unbinningysize = ysize * camybin;
  camx = xsize;
  camy = ysize;
  chipoutputx = chipoutputy = 0;
  // Rows are read at full width; columns are cropped afterwards through roixstart and roixsize.
  chipoutputsizex = profile_.width;
  roixsize = unbinningxsize;
  roiysize = unbinningysize;
  if (live()) {
    // The camera reads the region's rows after the top margin's, which the region drops again.
    chipoutputsizey = unbinningysize + t;
    roixstart = unbinningx + l;
    roiystart = t;
    LowLevelA2(handle, 0, 0, 0, static_cast<uint16_t>(chipoutputsizey), static_cast<uint16_t>(unbinningy));
  } else {
    chipoutputsizey = profile_.height;
    // The DAZ550's single-frame image is the whole read-out; the others' starts after the margins.
    roixstart = unbinningx + (profile_.reference ? 0 : l);
    roiystart = unbinningy + (profile_.reference ? 0 : t);
  }
  // Size in bytes of the raw read-out, not of the cropped region. It is capped at the 32-bit
  // maximum instead of wrapping to a small number.
  psize = static_cast<uint32_t>(
      std::min<uint64_t>(frame_bytes(chipoutputsizex, chipoutputsizey, cambits), std::numeric_limits<uint32_t>::max()));
  // Before any return: a region once clamped is never refused by the frame reader.
  clampRegionToReadout(profile_.unit);
  // The fields are already recomputed and the live command sent, so a repeated region still picks
  // up changed bins, mode or depth.
  if (isLastRegion(x, y, xsize, ysize)) return 0;
  if (profile_.logs)
    PATTERN_LOG("SetChipResolution", "last %d %d %d %d new %d %d %d %d", lastx, lasty, lastxsize, lastysize, x, y,
                xsize, ysize);
  keepLastRegion(x, y, xsize, ysize);
  return 0;
}

uint32_t Daz550_Pattern::SetDDR(hvxccd_handle* handle, double value) {
  // Only exactly 1.0 switches it on; any other value, 2 included, switches it off.
  LowLevelA9(handle, value == 1.0 ? 1 : 0, 0);
  return 0;
}

uint32_t Daz550_Pattern::GetDDR(hvxccd_handle* handle) {
  if (!profile_.own_ddr_value) return HVXBASE::GetDDR(handle);
  if (profile_.reference) PATTERN_LOG("GetDDR", "GetDDR %d", ddronoff);
  return ddronoff;
}

double Daz550_Pattern::GetDDRBufferValue(hvxccd_handle* handle) {
  if (!profile_.own_ddr_value) return HVXBASE::GetDDRBufferValue(handle);
  // The level is read from the camera in live mode only; otherwise the answer is 0 and nothing is
  // sent.
  const uint32_t level = live() ? readFPGAReg4_24bit(handle) : 0;
  if (profile_.reference) PATTERN_LOG("GetDDRBufferValue", "GetDDRBufferValue %d", static_cast<int>(level));
  return level;
}

// Starts the exposure; the pixels are fetched by GetSingleFrame. The two flags, both 1 after
// construction, are cleared before the command goes out.
uint32_t Daz550_Pattern::BeginSingleExposure(hvxccd_handle* handle) {
  if (profile_.logs) PATTERN_LOG("BeginSingleExposure", "START");
  flagquit = 0;
  updateskipframes = 0;
  LowLevelA6(handle, 0);
  singleframestate = 1;
  return 0;
}

uint32_t Daz550_Pattern::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                        uint32_t* channels, uint8_t* frame) {
  PATTERN_LOG("GetSingleFrame", "START");
  // The shared reader does the transfer, steered by these options. The DAZ550 hands it clearStrip
  // to blank its unusable columns, and the other models need no such step.
  const uint32_t result = ddrSingleFrame(handle,
                                         {.unit = profile_.unit,
                                          .level_counter = 0,
                                          .realign = false,
                                          .keeps_gps = false,
                                          .prepare = profile_.reference ? &clearStrip : nullptr},
                                         width, height, bpp, channels, frame);
  if (result == 0) PATTERN_LOG("GetSingleFrame", "END");
  return result;
}

// `raw` must hold chipoutputsizey full rows. At 16 bits each row loses 16 bytes from byte 4944 on,
// at 8 bits 8 bytes from byte 2472.
void Daz550_Pattern::clearStrip(HVX5IIIBASE& cam, uint8_t* raw) {
  // The strip follows the depth: 8 pixels of 1 or 2 bytes in every row.
  const uint32_t pixel = rounded_bits(cam.chipoutputbits) / 8;
  const uint64_t row = uint64_t{cam.chipoutputsizex} * pixel;
  // In a row of fewer than 2480 pixels the strip would run into the next row, or past the buffer's
  // end in the last one.
  if (cam.chipoutputsizex < kClearedColumn + kClearedColumns) return;
  for (uint32_t r = 0; r < cam.chipoutputsizey; ++r)
    std::memset(raw + r * row + kClearedColumn * pixel, 0, kClearedColumns * pixel);
}

void Daz550_Pattern::UpdateParameters(hvxccd_handle* handle) {
  if (live()) rearmLiveEngineOnChange(handle, livesizex, livesizey, livebits);
}

uint32_t Daz550_Pattern::GetTrigerModeNumber(hvxccd_handle*, uint32_t* number) {
  PATTERN_LOG("GetTrigerModeNumber", "GetTrigerModeNumber");
  // The single mode counted here is index 0, the one GetTrigerModeName knows.
  if (!number) return kFail;
  *number = 1;
  return 0;
}

uint32_t Daz550_Pattern::GetTrigerModeName(hvxccd_handle*, uint32_t index, char* name) {
  // Both names go out padded with zeros to ten bytes.
  char text[10] = {};
  const bool known = index == 0;
  // "NON-EXIST" with its terminator fills the ten bytes exactly, so a longer name needs a larger
  // array. The caller's buffer must have room for all ten bytes.
  std::strcpy(text, known ? "SMA Mode" : "NON-EXIST");
  if (name) std::memcpy(name, text, sizeof text);
  return known ? 0 : kFail;
}

uint32_t Daz550_Pattern::SetTrigerMode(hvxccd_handle* handle, uint32_t mode) {
  PATTERN_LOG("SetTrigerMode", "SetTrigerMode %d", mode);
  // The other models only record the mode and send nothing, so 256 turns their flag on, whereas on
  // the DAZ550 its low byte of 0 turns it off.
  if (!profile_.reference) {
    trigermodeon = mode != 0 ? 1 : 0;
    return 0;
  }
  // The flag follows what the camera is told: a mode whose low byte is 0 turns it off.
  const auto sent = static_cast<uint8_t>(mode);
  LowLevelAC(handle, sent, 0);
  trigermodeon = sent != 0 ? 1 : 0;
  return 0;
}

uint32_t Daz550_Pattern::SetTrigerFunction(hvxccd_handle* handle, uint8_t on) {
  PATTERN_LOG("SetTrigerFunction", "SetTrigerFunction %d", on);
  // The other models report success without any change; their flag is set through SetTrigerMode.
  if (!profile_.reference) return 0;
  LowLevelAC(handle, on != 0 ? 1 : 0, 0);
  trigermodeon = on != 0 ? 1 : 0;
  return 0;
}

uint32_t Daz550_Pattern::GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) {
  return readFPGAVersion(handle, fpga, buffer);
}

uint32_t Daz550_Pattern::SetWriteFPGA(hvxccd_handle* handle, uint8_t number, uint8_t reg, uint8_t value) {
  // Only number 0 is accepted; any other fails before anything is written.
  if (number != 0) return kFail;
  WriteTitanFPGA(handle, reg, value);
  return 0;
}

// Only the low byte of `value` is written: 0x1FF sends 0xFF. The register goes out whole and again
// as its high byte alone, so 0x3012 is passed as 0x30 and 0x3012. A negative transfer result
// becomes a large unsigned one, -1 being 0xFFFFFFFF.
uint32_t Daz550_Pattern::SetWriteCMOS(hvxccd_handle* handle, uint8_t, uint16_t reg, uint16_t value) {
  const auto data = static_cast<uint8_t>(value);
  return static_cast<uint32_t>(vendTXD_Ex(handle, 0xB8, static_cast<uint16_t>(reg >> 8), reg, &data, 1));
}
