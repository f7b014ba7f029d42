/*
 * Drives a cooled camera through its two ways of running: setters turn checked values into
 * low-level commands, and single frames are pulled out of the camera's DDR memory by the host. The
 * constructor fills the base-class state from a profile, and `streammode` then decides the depth,
 * speed and exposure path. A single frame needs SetChipResolution first, for the chip output size,
 * then BeginSingleExposure, which clears the stop flag `flagquit`, then GetSingleFrame.
 * GetSingleFrame computes a fill target, has readDdrFrame fill `rawarray`, and re-aligns, swaps
 * and delivers the result. `singleframestate` goes from 1 to 5 along that path, and a raised
 * `flagquit` ends the waits.
 */
#include "sdk/hvxccd/src/hvxccd_dev6060_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

// The operation and format must be string literals, since they are joined at compile time. The
// macro reads `profile_`, so it works only inside members, and `__VA_OPT__` drops the comma when
// there are no arguments.
#define PATTERN_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|%s|" operation "|" format, profile_.unit __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr double kAnalogMax = 31;
constexpr uint16_t kDigitalBase = 8;

constexpr uint8_t kMarker[4] = {0xEE, 0x11, 0xDD, 0x22};
constexpr uint8_t kDdrEndpoint = 0x81;
// One full packet holds eight DDR units of 2048 bytes, and one tail packet holds exactly one, so a
// fill level converts directly into a number of transfers.
constexpr uint32_t kPacketBytes = 16384;
constexpr uint32_t kTailPacketBytes = 2048;
constexpr uint32_t kDdrUnit = 2048;
constexpr uint32_t kTransferTimeoutMs = 100000;
constexpr int kFailuresInARow = 10;
// How long past the exposure the frame memory may take to reach the frame, as every
// single-frame wait of the transport allows.
constexpr uint32_t kTransportMarginMs = 5000;
// A marker this early in the read starts the frame afresh; a later one restarts the copy
// over what is already there.
constexpr uint64_t kClearedRestart = 819199;

// Each row is control, minimum, maximum, step. The gain maximum of 278 is where SetChipGain's
// digital word reaches 278 - 31 + 8 = 255.
constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},       {CONTROL_CONTRAST, -1, 1, 0.1},      {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 278, 1},              {CONTROL_OFFSET, 0, 31, 1},          {CONTROL_EXPOSETIME, 1, 3600000000.0, 1},
    {CONTROL_SPEED, 0, 3, 1},               {CONTROL_BITSMODE, 8, 16, 8},        {CONTROL_USBTRAFFIC, 0, 255, 1},
    {CONTROL_COOLTEMP, -50, 50, 0.5},       {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
    {CONTROL_COOLPWM, 0, 255, 1},           {CONTROL_SETCOOLPWM, 0, 255, 1},
};
constexpr Control_Range kReferenceRanges[] = {{CAM_FEATURE70, 0, 2, 1}};

// The word of `v` truncated toward zero, when it fits [0, max]; NaN fits nothing.
bool commandWord(double v, double max, uint64_t* word) {
  // Truncation comes before the range test, so -0.5 becomes zero and is accepted as word 0, while
  // -1 is refused. NaN needs its own test because both comparisons are false for it, and
  // converting it to an integer would be undefined.
  const double t = std::trunc(v);
  if (std::isnan(t) || t < 0 || t > max) return false;
  *word = static_cast<uint64_t>(t);
  return true;
}

// Rounds a depth up to whole bytes: 12 bits give 16, and 8 stay 8.
uint32_t rounded_bits(uint32_t bits) { return (bits + 7) / 8 * 8; }

uint64_t frame_bytes(uint32_t width, uint32_t height, uint32_t bits) { return uint64_t{width} * height * bits / 8; }

// Groups `first` to `groups` - 1, one pixel at a time.
template <typename Pixel>
void regroupFrom(uint8_t* pixels, uint32_t first, uint32_t groups, const uint8_t (&order)[8], const uint8_t* scratch) {
  constexpr size_t n = sizeof(Pixel);
  // Each pass fills one output block of `groups` pixels by taking the same position, `order[b]`,
  // out of every group of eight. With `order[0]` = 3, block 0 receives input pixels 3, 11, 19 and
  // so on.
  for (uint32_t b = 0; b < 8; ++b) {
    const uint8_t* from = scratch + size_t{order[b]} * n;
    uint8_t* to = pixels + size_t{b} * groups * n;
    for (uint32_t k = first; k < groups; ++k) {
      Pixel p;
      // Copying through memcpy keeps 16-bit pixels legal at any byte address, where a cast pointer
      // would require alignment.
      std::memcpy(&p, from + size_t{k} * 8 * n, n);
      std::memcpy(to + size_t{k} * n, &p, n);
    }
  }
}

#if defined(__SSE2__)
// 16-bit pixels eight groups at a time: the 8 x 8 block of groups k to k + 7 transposed, so
// that each of its columns is eight consecutive output pixels of one block. The groups left
// over go one pixel at a time.
void regroup16(uint8_t* pixels, uint32_t groups, const uint8_t (&order)[8], const uint8_t* scratch) {
  uint32_t k = 0;
  for (; k + 8 <= groups; k += 8) {
    // A group is 8 pixels of 2 bytes, so it fills one 128-bit register and starts at byte 16k. The
    // unaligned load puts no alignment demand on `scratch`.
    const auto* in = reinterpret_cast<const __m128i*>(scratch + size_t{k} * 16);
    __m128i r[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(in + i);
    __m128i t[8], u[8], c[8];
    for (int i = 0; i < 4; ++i) {
      // First of three interleaving steps. For each pair of rows, the low half now holds columns 0
      // to 3 and the high half columns 4 to 7, with the two rows' pixels side by side.
      t[2 * i] = _mm_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
      t[2 * i + 1] = _mm_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
    }
    for (int h = 0; h < 2; ++h) {
      // Joins two row pairs into four rows: within each half `h`, the four results hold columns
      // 0-1, 2-3, 4-5 and 6-7 in that order.
      u[4 * h + 0] = _mm_unpacklo_epi32(t[4 * h + 0], t[4 * h + 2]);
      u[4 * h + 1] = _mm_unpackhi_epi32(t[4 * h + 0], t[4 * h + 2]);
      u[4 * h + 2] = _mm_unpacklo_epi32(t[4 * h + 1], t[4 * h + 3]);
      u[4 * h + 3] = _mm_unpackhi_epi32(t[4 * h + 1], t[4 * h + 3]);
    }
    for (int j = 0; j < 4; ++j) {
      // Rows 0-3 and 4-7 meet here, so `c[n]` is column n of all eight groups. The store below
      // relies on that numbering when it picks `c[order[b]]`, so the entries of `order` must lie
      // in 0 to 7.
      c[2 * j] = _mm_unpacklo_epi64(u[j], u[4 + j]);
      c[2 * j + 1] = _mm_unpackhi_epi64(u[j], u[4 + j]);
    }
    for (uint32_t b = 0; b < 8; ++b)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + (size_t{b} * groups + k) * 2), c[order[b]]);
  }
  // Finishes from where the vector loop stopped: with 20 groups, 0 to 15 are already done and 16
  // to 19 remain.
  regroupFrom<uint16_t>(pixels, k, groups, order, scratch);
}
#endif

template <typename Pixel>
void regroup(uint8_t* pixels, uint32_t groups, const uint8_t (&order)[8], uint8_t* scratch) {
  // Output positions overlap input not yet read, so the source is copied out first. `scratch`
  // needs groups x 8 x pixel size bytes and must not overlap `pixels`.
  std::memcpy(scratch, pixels, size_t{groups} * 8 * sizeof(Pixel));
#if defined(__SSE2__)
  if constexpr (sizeof(Pixel) == 2) {
    regroup16(pixels, groups, order, scratch);
    return;
  }
#endif
  regroupFrom<Pixel>(pixels, 0, groups, order, scratch);
}

}  // namespace

void hvxccd_regroupPixels(uint8_t* pixels, uint32_t groups, uint32_t pixel_bytes, const uint8_t (&order)[8],
                          uint8_t* scratch) {
  // Any size other than 1 is handled as two bytes, so the caller must pass 1 or 2.
  if (pixel_bytes == 1)
    regroup<uint8_t>(pixels, groups, order, scratch);
  else
    regroup<uint16_t>(pixels, groups, order, scratch);
}

// The profile is held by reference, not copied, so it must outlive the object; even the
// destructor's log line reads it.
Dev6060_Pattern::Dev6060_Pattern(const Dev6060_Profile& profile) : profile_(profile) {
  PATTERN_LOG("Constructor", "CLASS BUILD");
  usbep = profile.endpoint;
  intinlen = 64;
  camx = ccdimagew = profile.width;
  camy = ccdimageh = profile.height;
  cambits = chipoutputbits = 8;
  camchannels = 1;
  usbtraffic = 0;
  usbspeed = 0;
  camtime = profile.exposure_us;
  camgain = 1;
  camoffset = 0;
  readmode = 0;
  ccdchipw = ccdchiph = 60.0;
  ccdpixelw = ccdpixelh = profile.pixel_um;
  // Live mode is the starting state, which matches the 8-bit depth set above. InitChipRegs sets
  // the depth again from whatever `streammode` holds by then.
  streammode = 1;
  resolutionmode = 0;
  // A raised flag means stopped: readDdrFrame gives up at once until BeginSingleExposure clears
  // it.
  flagquit = 1;
}

Dev6060_Pattern::~Dev6060_Pattern() { PATTERN_LOG("Destructor", "CLASS RELEASE"); }

uint32_t Dev6060_Pattern::InitChipRegs(hvxccd_handle* handle) {
  PATTERN_LOG("InitChipRegs", "streammode %d", streammode);
  skipframecount = 0;
  // The sensor size is put back to the profile's full read-out, and the depth below follows the
  // mode, so a depth chosen earlier through SetChipBitsMode does not survive this call.
  ccdimagew = profile_.width;
  ccdimageh = profile_.height;
  usbspeed = 1;
  if (streammode == 0) {
    cambits = chipoutputbits = 16;
    LowLevelA0(handle, 1, 0, 0, 0);
    hvxccd_sleepMs(200);
    LowLevelA0(handle, 1, 0, 0, 0);
    hvxccd_sleepMs(200);
    updateskipframes = 0;
  } else {
    cambits = chipoutputbits = 8;
    LowLevelA0(handle, 0, 0, 0, 0);
    hvxccd_sleepMs(200);
    updateskipframes = 1;
  }
  return 0;
}

uint32_t Dev6060_Pattern::SetChipOffset(hvxccd_handle* handle, double offset) {
  uint64_t word = 0;
  if (!commandWord(offset, 0xFFFF, &word)) {
    PATTERN_LOG("SetChipOffset", "offset %f does not fit the command", offset);
    return kFail;
  }
  // Kept, so that the setting survives a restart of the camera's settings.
  camoffset = offset;
  // The command carries the truncated word while `camoffset` keeps the value as given: 12.7 is
  // stored and 12 is sent.
  const auto v = static_cast<uint16_t>(word);
  LowLevelA8(handle, v, v, 0, 0, 0, 0);
  PATTERN_LOG("SetChipOffset", "SetChipOffset %d", v);
  return 0;
}

uint32_t Dev6060_Pattern::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  uint64_t word = 0;
  if (!commandWord(microseconds, 0xFFFFFFFF, &word)) {
    PATTERN_LOG("SetChipExposeTime", "exposure %f does not fit the command", microseconds);
    return kFail;
  }
  if (profile_.reference) LowLevelAC(handle, 1, 0);
  isexposureupdate = 1;
  // Besides recording the setting, this value sets how long readDdrFrame waits for the frame, so
  // it must match the exposure sent.
  camtime = microseconds;
  LowLevelA3(handle, static_cast<uint32_t>(word));
  if (profile_.reference) LowLevelAC(handle, 1, 0);
  PATTERN_LOG("SetChipExposeTime", "SetChipExposeTime %f", microseconds);
  return 0;
}

uint32_t Dev6060_Pattern::SetChipGain(hvxccd_handle* handle, double gain) {
  uint64_t analog = 0, digital = kDigitalBase;
  if (!commandWord(gain, 0xFFFF, &analog)) {
    PATTERN_LOG("SetChipGain", "gain %f does not fit the command", gain);
    return kFail;
  }
  // Above the analog range the rest goes to the digital gain, which starts at 8.
  if (gain > kAnalogMax) {
    analog = static_cast<uint64_t>(kAnalogMax);
    if (!commandWord(gain - kAnalogMax + kDigitalBase, 0xFFFF, &digital)) {
      PATTERN_LOG("SetChipGain", "gain %f does not fit the command", gain);
      return kFail;
    }
  }
  isgainupdate = 1;
  camgain = gain;
  const auto a = static_cast<uint16_t>(analog), d = static_cast<uint16_t>(digital);
  LowLevelA4(handle, a, d, a, d, a, d);
  PATTERN_LOG("SetChipGain", "gain %f analog %d digital %d", gain, a, d);
  return 0;
}

uint32_t Dev6060_Pattern::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  // The model's own table is asked first, and a miss there falls through to the shared ranges
  // instead of failing.
  if (profile_.reference && rangeFromTable(kReferenceRanges, id, min, max, step) == 0) return 0;
  if (rangeFromTable(kRanges, id, min, max, step) == 0) return 0;
  PATTERN_LOG("GetControlMinMaxStepValue", "no range for control %d", static_cast<int>(id));
  return kFail;
}

uint32_t Dev6060_Pattern::IsChipHasFunction(CONTROL_ID id) {
  if (listed(profile_.controls, id)) return 0;
  PATTERN_LOG("IsChipHasFunction", "control %d not available", static_cast<int>(id));
  return kFail;
}

uint32_t Dev6060_Pattern::SetChipSpeed(hvxccd_handle* handle, uint32_t speed) {
  // This return comes before the width test, so outside live mode any requested speed is accepted
  // and replaced by 1.
  if (!live()) {
    usbspeed = 1;
    return 0;
  }
  if (speed > 0xFF) {
    PATTERN_LOG("SetChipSpeed", "speed %d does not fit the command", speed);
    return kFail;
  }
  usbspeed = speed;
  LowLevelA1(handle, static_cast<uint8_t>(speed));
  return 0;
}

uint32_t Dev6060_Pattern::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  const bool sixteen = bits == 16;
  // Both depth fields must change together: `cambits` sizes `psize` in SetChipResolution, while
  // `chipoutputbits` sizes the frame in GetSingleFrame.
  cambits = chipoutputbits = sixteen ? 16 : 8;
  LowLevelA7(handle, sixteen ? 1 : 0);
  PATTERN_LOG("SetChipBitsMode", "%s", sixteen ? "16bits mode" : "8bits mode");
  return 0;
}

uint32_t Dev6060_Pattern::SetChipUSBTraffic(hvxccd_handle*, uint32_t traffic) {
  PATTERN_LOG("SetChipUSBTraffic", "SetChipUSBTraffic %d", traffic);
  return 0;
}

uint32_t Dev6060_Pattern::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                            uint32_t ysize) {
  PATTERN_LOG("SetChipResolution", "x %d y %d xsize %d ysize %d", x, y, xsize, ysize);
  // The bins count: a region whose unbinned extent leaves the sensor has no pixels to read.
  if (!regionFitsSensor(x, y, xsize, ysize)) {
    PATTERN_LOG("SetChipResolution", "x + xsize > %d || y + ysize > %d", ccdimagew, ccdimageh);
    return kFail;
  }
  // Compared before keepLastRegion overwrites the remembered region. Everything below is still
  // recomputed for an unchanged region; only the row-window command and the remembering are
  // skipped.
  const bool same = isLastRegion(x, y, xsize, ysize);
  // The region arrives in binned pixels and is kept here in sensor pixels: a width of 1000 at bin
  // 2 gives 2000.
  roixsize = camxbin * xsize;
  roiysize = camybin * ysize;
  camx = xsize;
  camy = ysize;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  onlyStartX = x;
  onlyStartY = y;
  onlySizeX = xsize;
  onlySizeY = ysize;
  chipoutputx = chipoutputy = 0;
  chipoutputsizex = profile_.width;
  chipoutputsizey = profile_.height;
  roixstart = camxbin * x;
  if (profile_.reference && version != 0) {
    // The camera sends only the region's rows.
    roiystart = 0;
    // The vertical start moves into the command, so the region begins at row 0 of a chip output
    // that is only `roiysize` rows high. Applying the offset in software as well would shift the
    // cut twice.
    chipoutputsizey = roiysize;
    if (!same) LowLevelA2(handle, 0, 0, 0, static_cast<uint16_t>(roiysize), static_cast<uint16_t>(camybin * y));
  } else {
    roiystart = camybin * y;
  }
  // The size is worked out in 64 bits and capped at the largest 32-bit value, so an oversized
  // frame cannot wrap to a small `psize`.
  psize = static_cast<uint32_t>(
      std::min<uint64_t>(frame_bytes(chipoutputsizex, chipoutputsizey, cambits), std::numeric_limits<uint32_t>::max()));
  // Before any return: a region once clamped is never refused by the frame reader.
  clampRegionToReadout(profile_.unit);
  if (same) {
    PATTERN_LOG("SetChipResolution", "the resolution seems like the last time");
    return 0;
  }
  keepLastRegion(x, y, xsize, ysize);
  return 0;
}

uint32_t Dev6060_Pattern::GetDDR(hvxccd_handle*) {
  PATTERN_LOG("GetDDR", "GetDDR %d", ddronoff);
  return ddronoff;
}

double Dev6060_Pattern::GetDDRBufferValue(hvxccd_handle* handle) {
  const uint32_t level = live() ? readFPGAReg4_24bit(handle) : 0;
  PATTERN_LOG("GetDDRBufferValue", "GetDDRBufferValue %d", static_cast<int>(level));
  return level;
}

// `buffer` must have room for four bytes, one for each register read.
uint32_t Dev6060_Pattern::GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) {
  if (!buffer) return kFail;
  if (fpga > 1) {
    std::memset(buffer, 0, 4);
    return kFail;
  }
  for (uint8_t i = 0; i < 4; ++i) {
    const auto reg = static_cast<uint8_t>(200 + i);
    buffer[i] = fpga == 0 ? readTitanFPGA(handle, reg) : readTitanFPGA1(handle, reg);
  }
  return 0;
}

uint32_t Dev6060_Pattern::BeginSingleExposure(hvxccd_handle* handle) {
  PATTERN_LOG("BeginSingleExposure", "START");
  // Has to be cleared before the frame is read, since readDdrFrame takes a non-zero flag as a stop
  // request.
  flagquit = 0;
  updateskipframes = 0;
  LowLevelA6(handle, 0);
  // Taken as the exposure command has gone out, so time the caller spends waiting before
  // GetSingleFrame counts toward the read's deadline.
  exposure_started_ms_ = hvxccd_getTimeMs();
  singleframestate = 1;
  beep(1000, 100);
  return 0;
}

uint32_t Dev6060_Pattern::BeginLiveExposure(hvxccd_handle* handle) {
  PATTERN_LOG("BeginLiveExposure", "BeginLiveExposure cambits %d", cambits);
  armLiveEngine(handle);
  return 0;
}

void Dev6060_Pattern::UpdateParameters(hvxccd_handle* handle) {
  if (live()) rearmLiveEngineOnChange(handle, livesizex, livesizey, livebits);
}

uint32_t Dev6060_Pattern::readLevel(hvxccd_handle* handle, const char* text) {
  const uint32_t level = readFPGAReg4_24bit(handle);
  ddrbuffercap = level;
  PATTERN_LOG("GetSingleFrame", "%s %d", text, static_cast<int>(level));
  return level;
}

// Works in stages: wait for the target level, wait until the level stops changing, drain most of
// it in large packets, then take the rest unit by unit. `flagquit` is tested between steps, so a
// stop takes effect after the current sleep or transfer returns.
bool Dev6060_Pattern::readDdrFrame(hvxccd_handle* handle, uint64_t length) {
  uint8_t* raw = rawarray.get();
  if (hvxccd_handle2index(handle) == kNoSlot) return false;
  const uint32_t pause = ddrtarget > 2000 ? 300 : 100;
  const auto stopped = [this] { return flagquit != 0; };

  singleframestate = 2;
  // A frame that never reaches the target (one of fewer bytes than two a pixel) is given up
  // once the exposure and the transport's margin have passed since the exposure began (the
  // caller may have waited the exposure out before this read): the stop request then also
  // ends the caller's wait. Without a started exposure the count begins with the read.
  const uint32_t start = exposure_started_ms_.value_or(hvxccd_getTimeMs());
  // An exposure of 2,000,000 microseconds allows 2000 + 5000 = 7000 ms. The sum is 64-bit, so
  // adding the margin to a saturated exposure cannot wrap.
  const uint64_t deadline =
      static_cast<uint64_t>(hvxccd_saturate(camtime / 1000, 0, 0xFFFFFFFF)) + kTransportMarginMs;
  uint32_t level = readLevel(handle, "DDR");
  uint32_t previous = 0;
  while (level < static_cast<uint32_t>(ddrtarget) && !stopped()) {
    if (hvxccd_getTimeMs() - start >= deadline) {
      PATTERN_LOG("GetSingleFrame", "the DDR level stayed at %d, under the target %d, past the deadline",
                  static_cast<int>(level), ddrtarget);
      flagquit = 1;
      return false;
    }
    previous = level;
    level = readLevel(handle, "DDR");
    hvxccd_sleepMs(pause);
  }
  // Reaching the target does not mean the camera has finished writing, so the level must read the
  // same twice in a row. `previous` still holds a value below the target here, or 0, which forces
  // at least one more reading.
  while (level != previous && !stopped()) {
    previous = level;
    level = readLevel(handle, "wait stable");
    hvxccd_sleepMs(pause);
  }
  if (stopped()) return false;

  std::vector<uint8_t> packet(kPacketBytes);
  uint64_t total = 0;     // bytes of the frame copied
  uint64_t received = 0;  // bytes received since the last marker, kept or not
  bool surplus = false;
  // What fits of the frame is kept; anything past its end is dropped.
  const auto append = [&](uint32_t n) {
    // Counts everything received, even bytes that are dropped, because the marker position is
    // measured from it. `total` never exceeds `length`, so the subtraction below cannot wrap, and
    // a full frame simply takes 0 bytes.
    received += n;
    const uint64_t take = std::min<uint64_t>(n, length - total);
    std::memcpy(raw + total, packet.data(), static_cast<size_t>(take));
    total += take;
    if (take < n && !surplus) {
      surplus = true;
      PATTERN_LOG("GetSingleFrame", "more data than the frame holds: the surplus is dropped");
    }
  };
  // Shared by both draining loops and reset by each successful transfer, so a run of failures
  // carries over from the large packets into the tail.
  int failures = 0;
  // One transfer: its byte count, or -1 when it failed (ten in a row end the read).
  const auto transfer = [&](uint32_t room, const char* failure) -> int64_t {
    uint32_t moved = 0;
    if (HVXCCDLibusbBulkTransfer(handle, kDdrEndpoint, packet.data(), room, &moved, kTransferTimeoutMs) == 0) {
      failures = 0;
      // Limits the count to the room offered, so later indexing into `packet` stays inside it.
      return std::min(moved, room);
    }
    ++failures;
    PATTERN_LOG("GetSingleFrame", "%s", failure);
    return -1;
  };

  // One packet fewer than the level holds is planned, leaving the end to the tail loop. A level of
  // 1000 gives 125 - 1 = 124 packets. Below 16 the result is zero or negative, which the signed
  // type allows, and the loop is skipped.
  int64_t packets = int64_t{level} * kDdrUnit / kPacketBytes - 1;
  singleframestate = 3;
  for (uint64_t pass = 0; packets > 0 && !stopped(); ++pass) {
    if (pass > 0 && pass % 100 == 0) readLevel(handle, "DDR");
    const int64_t n = transfer(kPacketBytes, "readusb failur");
    if (n < 0) {
      if (failures >= kFailuresInARow) return false;
      continue;
    }
    // Only a successful transfer uses up a planned packet; a failed one is repeated. A packet of
    // three bytes or fewer counts too, but cannot hold the marker and is not copied.
    --packets;
    if (n <= 3) continue;
    // The marker is looked for only in the last four bytes of a transfer. The packet carrying it
    // is dropped whole, and the frame starts with the next one.
    if (std::memcmp(packet.data() + n - 4, kMarker, 4) == 0) {
      // Index of the marker's last byte since the previous restart. A marker ending the first full
      // packet is at 16383, and the clearing limit of 819199 is the end of the fiftieth, as 50 x
      // 16384 = 819200.
      const uint64_t position = received + static_cast<uint64_t>(n) - 1;
      PATTERN_LOG("GetSingleFrame", "start_position  %d", static_cast<int>(position));
      // Both counts restart whether or not the memory is cleared, so bytes from before a marker
      // cannot help a short frame pass the length check at the end.
      total = received = 0;
      if (position <= kClearedRestart) std::memset(raw, 0, static_cast<size_t>(length));
      continue;
    }
    append(static_cast<uint32_t>(n));
  }
  if (stopped()) return false;

  readLevel(handle, "DDR");
  // Each unit left is fetched by one 2048-byte transfer, so the level itself is the loop count.
  // These packets are appended without a marker search.
  uint32_t remaining = readLevel(handle, "DDR remaining");
  while (remaining > 0 && !stopped()) {
    const int64_t n = transfer(kTailPacketBytes, "readusb failure");
    if (n < 0) {
      if (failures >= kFailuresInARow) return false;
      continue;
    }
    --remaining;
    append(static_cast<uint32_t>(n));
  }
  if (stopped()) return false;
  PATTERN_LOG("GetSingleFrame", "DDR %d", static_cast<int>(readFPGAReg4_24bit(handle)));
  singleframestate = 4;
  readLevel(handle, "DDR");
  beep(500, 100);
  // Reaching the end of the loops is not enough: the bytes kept since the last marker must fill
  // the frame.
  if (total < length) {
    PATTERN_LOG("GetSingleFrame", "the frame came short: %d of %d bytes", static_cast<int>(total),
                static_cast<int>(length));
    return false;
  }
  return true;
}

uint32_t Dev6060_Pattern::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                         uint32_t* channels, uint8_t* frame) {
  PATTERN_LOG("GetSingleFrame", "START");
  if (!width || !height || !bpp || !channels) return kFail;
  if (!singleFrameOutputs(profile_.unit, width, height, bpp, channels)) return kFail;
  badframenum = 0;
  // Two bytes a pixel whatever the depth.
  const uint64_t approx = uint64_t{chipoutputsizex} * chipoutputsizey * 2 / kDdrUnit;
  approxddr = static_cast<int32_t>(std::min<uint64_t>(approx, std::numeric_limits<int32_t>::max()));
  ddrtarget = approxddr > 110 ? approxddr - 110 : 10;
  PATTERN_LOG("GetSingleFrame", "Approx DDR %d ", approxddr);
  PATTERN_LOG("GetSingleFrame", "Approx DDR Target %d ", ddrtarget);
  const uint32_t depth = rounded_bits(chipoutputbits);
  const uint64_t length = frame_bytes(chipoutputsizex, chipoutputsizey, depth);
  uint8_t* raw = rawarray.get();
  // Checked before the clearing and the read below, both of which write up to `length` bytes into
  // `rawarray`.
  if (!frame || !raw || !roiarray || length == 0 || length > rawarray_mem_len) {
    PATTERN_LOG("GetSingleFrame", "the buffers cannot hold the frame");
    return kFail;
  }
  std::memset(raw, 0, static_cast<size_t>(length));
  // Only a whole frame is a frame: a failed, short or stopped read delivers none.
  if (!readDdrFrame(handle, length)) {
    PATTERN_LOG("GetSingleFrame", "no whole frame in the DDR read");
    return kFail;
  }
  // Order matters: pixels are first put in place across the full chip output, then byte-swapped,
  // and only then cut and binned into the caller's buffer, because the region's coordinates refer
  // to the re-aligned image.
  PixelReAlignment(handle, raw, chipoutputsizex, chipoutputsizey, depth, readmode);
  swapChipBytes(raw);
  if (deliverFrame(chipFrameStep(), frame) != 0) return kFail;
  // Set only after delivery succeeded; an earlier failure leaves the state at the stage that was
  // reached.
  singleframestate = 5;
  PATTERN_LOG("GetSingleFrame", "END");
  return 0;
}
