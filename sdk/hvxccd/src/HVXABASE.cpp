/*
 * Drives a CCD camera with a 5120 x 3696 readout. Setters mostly store values in ccdreg, and
 * BeginSingleExposure sends that block, starts the exposure and, when flagquit is 1, sets up the
 * asynchronous reader. GetSingleFrame then takes the raw frame, swaps its bytes, cuts out the
 * region, repairs or rescales it and copies it out. The bin mode resets the window, so the
 * resolution must be set after it. flagquit links the parts: it stops the exposure counter and
 * makes the next exposure rebuild the reader. Cooler, filter wheel and serial commands go straight
 * to the camera.
 */
#include "sdk/hvxccd/src/HVXABASE.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <system_error>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
// Exposures up to this length start no counter thread. Longer ones count only the part above it:
// 10000 ms is counted for 7000 ms.
constexpr uint32_t kCountingFromMs = 3000;
constexpr uint32_t kCancelWaitMs = 2000;
constexpr uint8_t kStatusIn = 0x81;
constexpr uint8_t kSerialOut = 0x08;
constexpr uint8_t kSerialIn = 0x86;

#define HVXA_LOG(op, ...) hvxccd_log(4, "HVXCCD|HVXABASE|" op "|" __VA_ARGS__)

// The high byte comes first: 0x12 followed by 0x34 gives 0x1234.
uint16_t be16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

uint64_t frame_bytes(uint32_t width, uint32_t height, uint32_t bits) {
  // The first factor is widened so that the whole product is computed in 64 bits, and the division
  // comes last so that no bits are lost. 5120 x 3696 at 16 bits gives 37847040 bytes.
  return uint64_t{width} * height * bits / 8;
}

// Swaps the w x h samples after the first `skip` to little-endian and moves them to the start.
void swap_to_start(uint8_t* buffer, uint64_t samples, uint16_t skip) {
  uint8_t* from = buffer + size_t{skip} * 2;
  for (uint64_t i = 0; i < samples; ++i) {
    // Both bytes are read before either is written, because with a skip of 0 the source and the
    // target are the same pair. Going upward is also needed: with a skip of 3, sample 0 moves from
    // byte 6 to byte 0, and no sample is overwritten before it has been read.
    const uint8_t high = from[2 * i], low = from[2 * i + 1];
    buffer[2 * i] = low;
    buffer[2 * i + 1] = high;
  }
}

}  // namespace

// Sets up the unbinned full-frame state in memory only. Nothing reaches the camera until
// InitChipRegs or a later call uses a handle.
HVXABASE::HVXABASE() {
  hvxccd_log(4, "HVXCCD|HVXABASE|HVXABASE|HVXABASE()");
  usbep = 0x82;
  intinlen = 64;
  cambits = 16;
  camx = 5120;
  camy = 3696;
  camchannels = 1;
  usbspeed = 1;
  // Held in milliseconds, while SetChipExposeTime takes microseconds; this start value is one
  // second.
  camtime = 1000;
  camgain = 0;
  camoffset = 140;
  camxbin = camybin = 1;
  currentPWM = 25.5;
  ccdreg.SKIP_TOP = 0;
  ccdreg.SKIP_BOTTOM = 0;
  ccdreg.reg32 = 1;
  ccdreg.speed = 0;
  ccdreg.reg15 = 0;
  ccdreg.reg19 = 0;
  ccdreg.reg22 = 0;
  ccdreg.reg35 = 0;
  ccdreg.reg36 = 0;
  ccdreg.reg37 = 0;
  ccdreg.reg42 = 0;
  ccdreg.reg46 = 30;
  ccdreg.reg47 = 0;
  ccdreg.shuttermode = 0;
  ccdreg.reg52 = 0;
  ccdreg.reg58 = 100;
  ccdreg.reg29 = 0;
  Proportion = 0.4;
  Integral = 90;
  Derivative = 0;
  LastErr0r = 0;
  PrevErr0r = 0;
  ccdchipw = 27;
  ccdchiph = 21.6;
  ccdimagew = 5120;
  ccdimageh = 3696;
  ccdpixelw = ccdpixelh = 6;
  onlyStartX = 72;
  onlyStartY = 40;
  onlySizeX = 4520;
  onlySizeY = 3616;
  overScanStartX = 4656;
  overScanStartY = 40;
  overScanSizeX = 30;
  overScanSizeY = 3616;
  // No real bin is 0, so the first SetChipBinMode call cannot be mistaken for a repeat and does
  // load its geometry.
  lastcamxbin = lastcamybin = 0;
  isReadoutData = 0;
  // Starting at 1 makes the first BeginSingleExposure set up the asynchronous reader.
  flagquit = 1;
  flagtempauto = 0;
  dfccount = 0;
  chipoutputbits = 16;
  // Nothing sent yet: the first drive and the first target always go out.
  lastPWM = -100;
  lastTargetTEMP = -100;
}

HVXABASE::~HVXABASE() {
  hvxccd_log(4, "HVXCCD|HVXABASE|~HVXABASE|~HVXABASE()");
  // The counter thread runs on this object's members, so it has to end before they are destroyed.
  joinCountingThread();
}

uint32_t HVXABASE::DisConnectCamera(hvxccd_handle* handle) {
  HVXA_LOG("DisConnectCamera", "HVXABASE DisConnectCamera");
  // The exposure counter ends first: it only waits on the stop request.
  joinCountingThread();
  // The asynchronous transfers use the handle, so they are stopped before it is closed.
  if (liverunning == 1) StopAsyncLive(handle);
  liverunning = 0;
  closeCamera(handle);
  return 0;
}

uint32_t HVXABASE::InitChipRegs(hvxccd_handle* handle) {
  HVXA_LOG("InitChipRegs", "InitChipRegs");
  ccdreg.reg32 = 1;
  ccdreg.reg46 = 30;
  // Rounds the frame size up to whole 524288-byte blocks, then limits it to the buffer. A full
  // frame of 37847040 bytes fills 72 blocks and part of another, so 73 blocks or 38273024 bytes
  // are cleared.
  const uint64_t rounded = (uint64_t{ccdimagew} * ccdimageh * 2 + 524287) / 524288 * 524288;
  const size_t clear = static_cast<size_t>(std::min<uint64_t>(rounded, rawarray_mem_len));
  if (rawarray) std::memset(rawarray.get(), 0, clear);
  if (roiarray) std::memset(roiarray.get(), 0, clear);
  uint32_t r;
  HVXA_LOG("InitChipRegs", "MID1");
  // From here on the stored settings are applied again through the setters, and the first nonzero
  // code ends the sequence, leaving the later ones unapplied.
  if ((r = SetChipSpeed(handle, usbspeed)) != 0) return r;
  HVXA_LOG("InitChipRegs", "MID2");
  // The stored milliseconds go back as microseconds: the exposure stays as it is.
  if ((r = SetChipExposeTime(handle, camtime * 1000)) != 0) return r;
  HVXA_LOG("InitChipRegs", "MID3");
  if ((r = SetChipGain(handle, camgain)) != 0) return r;
  HVXA_LOG("InitChipRegs", "MID4");
  if ((r = SetChipOffset(handle, camoffset)) != 0) return r;
  HVXA_LOG("InitChipRegs", "MID5");
  // The bin mode follows the exposure settings and loads the full window for that bin, so a caller
  // who wants a smaller region sets it after initialisation.
  if ((r = SetChipBinMode(handle, camxbin, camybin)) != 0) return r;
  HVXA_LOG("InitChipRegs", "MID6");
  if ((r = SetChipCoolPWM(handle, currentPWM)) != 0) return r;
  HVXA_LOG("InitChipRegs", "MID7");
  HVXA_LOG("InitChipRegs", "MID8");
  ReadBadColumnTable(handle);
  HVXA_LOG("InitChipRegs", "MID9");
  return 0;
}

// Reads three 64-byte parts from offsets 64, 128 and 192 and looks for the mark "#DFC". A count
// byte follows the mark, then entries of seven bytes: column (2), start (2), kind (1) and end (2),
// with the high byte first in each pair. The answer is 0 whether or not a table was found.
uint32_t HVXABASE::ReadBadColumnTable(hvxccd_handle* handle) {
  uint8_t block[192] = {};
  for (uint16_t part = 0; part < 3; ++part)
    vendRXD_Ex(handle, 0xCA, 0, static_cast<uint16_t>(64 * (part + 1)), block + 64 * part, 64);
  // Without a mark the count stays 0, and GetSingleFrame then repairs nothing.
  dfccount = 0;
  static constexpr char kMark[4] = {'#', 'D', 'F', 'C'};
  for (size_t p = 0; p + 5 <= sizeof block; ++p) {
    if (std::memcmp(block + p, kMark, sizeof kMark) != 0) continue;
    const uint8_t announced = block[p + 4];
    uint8_t stored = 0;
    // Only whole entries inside the block count, at most 32 of them.
    for (size_t i = 0; i < announced && i < 32; ++i) {
      const size_t at = p + 5 + 7 * i;
      // With the mark at the very start, 26 entries fit: the 27th would begin at byte 187 and need
      // 194 of the 192 bytes.
      if (at + 7 > sizeof block) break;
      dfcx[i] = be16(block + at);
      dfcstart[i] = be16(block + at + 2);
      dfckind[i] = block[at + 4];
      dfcend[i] = be16(block + at + 5);
      ++stored;
    }
    // The search goes on after a mark, so if the block holds several, the last one decides the
    // count.
    dfccount = stored;
  }
  return 0;
}

uint32_t HVXABASE::SetChipGain(hvxccd_handle*, double gain) {
  HVXA_LOG("SetChipGain", "SetChipGain");
  camgain = gain;
  // camgain keeps the value as given, while the register holds one byte: a gain of 300 stays 300
  // in the member and becomes 255 here. The register reaches the camera with the next
  // BeginSingleExposure.
  ccdreg.gain = static_cast<uint8_t>(hvxccd_saturate(gain, 0, 255));
  return 0;
}

uint32_t HVXABASE::SetChipOffset(hvxccd_handle*, double offset) {
  HVXA_LOG("SetChipOffset", "SetChipOffset");
  camoffset = offset;
  ccdreg.offset = static_cast<uint8_t>(hvxccd_saturate(offset, 0, 255));
  return 0;
}

uint32_t HVXABASE::SetChipExposeTime(hvxccd_handle*, double microseconds) {
  HVXA_LOG("SetChipExposeTime", "SetChipExposeTime");
  // 2500000 microseconds become 2500 ms. The member keeps fractions of a millisecond, which the
  // whole-number register cannot hold.
  camtime = microseconds / 1000;
  ccdreg.exposure = static_cast<uint32_t>(hvxccd_saturate(camtime, 0, 0xFFFFFFFF));
  return 0;
}

uint32_t HVXABASE::SetChipSpeed(hvxccd_handle*, uint32_t speed) {
  usbspeed = speed;
  HVXA_LOG("SetChipSpeed", "SetChipSpeed");
  // usbspeed keeps the full value; limiting it here stops a value such as 256 from wrapping to 0
  // in the one-byte register.
  ccdreg.speed = static_cast<uint8_t>(std::min<uint32_t>(speed, 255));
  return 0;
}

uint32_t HVXABASE::SetChipBitsMode(hvxccd_handle*, uint32_t bits) {
  // Any value other than 8 selects 16. The readout itself stays at chipoutputbits; GetSingleFrame
  // makes 8-bit output from the finished 16-bit image.
  cambits = bits == 8 ? 8 : 16;
  hvxccd_log(4, "HVXCCD|HVXABASE|SetChipBitMode|cambit=%d", cambits);
  return 0;
}

uint32_t HVXABASE::ControlShutter(hvxccd_handle*, uint8_t state) {
  HVXA_LOG("ControlShutter", "ControlShutter");
  // Only the register value changes here. It goes out with the next BeginSingleExposure, and any
  // state other than 1 is stored as 0.
  ccdreg.shuttermode = state == 1 ? 1 : 0;
  hvxccd_sleepMs(100);
  return 0;
}

uint32_t HVXABASE::SetTrigerFunction(hvxccd_handle* handle, uint8_t on) {
  HVXA_LOG("SetTrigerFunction", "SetTrigerFunction");
  trigermodeon = 1;
  const uint8_t command[2] = {0xFE, static_cast<uint8_t>(on != 0 ? 1 : 0)};
  return static_cast<uint32_t>(iTXD_Ex(handle, command, 2, intoutep));
}

uint32_t HVXABASE::IsChipHasFunction(CONTROL_ID id) {
  switch (static_cast<uint32_t>(id)) {
    case 6: case 7: case 8: case 9: case 10: case 14: case 15: case 16: case 17: case 18:
    case 21: case 22: case 24: case 25: case 26: case 35: case 37: case 44: case 57: case 70:
    case 71:
      return 0;
    default:
      return kFail;
  }
}

uint32_t HVXABASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max,
                                             double* step) {
  HVXA_LOG("GetControlMinMaxStepValue", "GetControlMinMaxStepValue");
  const auto fill = [&](double lo, double hi, double st) {
    *min = lo;
    *max = hi;
    *step = st;
    return 0u;
  };
  // An id without a range answers kFail and leaves the three outputs untouched. That includes some
  // ids that IsChipHasFunction accepts, such as 10 and 57, so a caller must check this result as
  // well.
  switch (static_cast<uint32_t>(id)) {
    case 6: return fill(0, 63, 1);
    case 7: return fill(0, 255, 1);
    case 8: return fill(1000, 3600000000.0, 1000);
    case 9: return fill(0, 1, 1);
    case 14: case 18: return fill(-50, 50, 0.5);
    case 15: case 16: return fill(0, 255, 1);
    case 44: return fill(0, 9, 1);
    case 70: return fill(0, 1, 1);
    default: return kFail;
  }
}

// Places the wanted region inside the readout, which carries 24 extra rows above the image. The
// region starts 24 / bin rows down, so at row 24, 12 or 6 for bins 1, 2 and 4. With ignoreoverscan
// it also moves by the start of the active area: at bin 1 and x = 0 it begins at column 72, row
// 64.
void HVXABASE::placeBelowLeadLines(uint32_t x, uint32_t xsize, uint32_t ysize) {
  // A bin of 0 would divide by zero below, so it counts as 1.
  const uint32_t ybin = std::max<uint32_t>(camybin, 1);
  if (ignoreoverscan) {
    roixstart = onlyStartX + x;
    roiystart = onlyStartY + 24 / ybin;
    chipoutputsizey = ysize + onlyStartY + 24;
  } else {
    roixstart = x;
    roiystart = 24 / ybin;
    chipoutputsizey = ysize + 24;
  }
  roixsize = xsize;
  roiysize = ysize;
  chipoutputx = chipoutputy = 0;
  // Lines are read in full whatever region is wanted; the columns are cut later in GetSingleFrame.
  // At bin 4 a line holds 1280 samples.
  chipoutputsizex = ccdimagew / std::max<uint32_t>(camxbin, 1);
}

uint32_t HVXABASE::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize,
                                     uint32_t ysize) {
  // 3 x 3 is read as 2 x 2: the region grows by 3/2 and is scaled back on delivery.
  const auto read_as = [this](uint32_t v) { return bin22to33 == 1 ? uint64_t{v} * 3 / 2 : uint64_t{v}; };
  const uint32_t wanted_width = xsize, wanted_height = ysize;
  // With bin22to33 set, a wanted width of 100 is read as 150, and 101 as 151 because the division
  // truncates. The 64-bit result keeps the multiplication from wrapping before the range is
  // checked.
  const uint64_t read[4] = {read_as(x), read_as(y), read_as(xsize), read_as(ysize)};
  // The window read must fit the sensor at the bins it is read with; one past 32 bits is
  // past the sensor too.
  const bool representable = std::all_of(std::begin(read), std::end(read), [](uint64_t v) { return v <= UINT32_MAX; });
  x = static_cast<uint32_t>(read[0]);
  y = static_cast<uint32_t>(read[1]);
  xsize = static_cast<uint32_t>(read[2]);
  ysize = static_cast<uint32_t>(read[3]);
  // A refused region returns before any member or register changes, so the previous window stays
  // in force.
  if (!representable || !regionFitsSensor(x, y, xsize, ysize)) {
    HVXA_LOG("SetChipResolution",
             "x + xsize > widthmax || y + ysize > heightmax.  x=%d xsize=%d y=%d ysize=%d camx=%d camy=%d", x,
             xsize, y, ysize, camx, camy);
    return kFail;
  }
  if (bin22to33 == 1) {
    wantedWidth = wanted_width;
    wantedHeight = wanted_height;
  }
  // Has the next BeginSingleExposure set up the reader with the new frame size, and also ends a
  // running exposure counter.
  flagquit = 1;
  camx = xsize;
  camy = ysize;
  const uint32_t ybin = std::max<uint32_t>(camybin, 1);
  // The skips count unbinned sensor rows. At bin 2 with y = 100 and ysize = 500, 200 rows are
  // skipped at the top, 1200 are used up to the region's end, and 3696 - 1200 = 2496 are skipped
  // at the bottom.
  const uint64_t top = uint64_t{ybin} * y;
  const uint64_t used = top + uint64_t{ybin} * ysize;
  ccdreg.SKIP_TOP = static_cast<uint16_t>(std::min<uint64_t>(top, 0xFFFF));
  // A region reaching past the chip at this bin skips nothing at the bottom.
  ccdreg.SKIP_BOTTOM = static_cast<uint16_t>(used >= ccdimageh ? 0 : std::min<uint64_t>(ccdimageh - used, 0xFFFF));
  placeBelowLeadLines(x, xsize, ysize);
  // The register takes the height with the extra rows, so 500 wanted rows become 524 without
  // ignoreoverscan.
  ccdreg.VericalSize = static_cast<uint16_t>(std::min<uint32_t>(chipoutputsizey, 0xFFFF));
  clampRegionToReadout("HVXABASE");
  return 0;
}

uint32_t HVXABASE::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  // Repeating the last request does nothing, which keeps a window set since then by
  // SetChipResolution.
  if (xbin == lastcamxbin && ybin == lastcamybin) return 0;
  HVXA_LOG("SetChipBinMode", "SetChipBinMode");
  ccdreg.reg32 = 1;
  flagquit = 1;
  struct Geometry {
    uint32_t bin, x, y, hbin, vbin, line, rows, sx, sy, sw, sh, ox, ow;
  };
  static constexpr Geometry kGeometries[] = {
      {1, 5120, 3696, 1, 1, 5120, 3696, 72, 40, 4520, 3616, 4656, 30},
      {2, 2560, 1848, 2, 2, 2560, 1848, 40, 20, 2260, 1808, 2336, 15},
      {4, 1280, 924, 2, 4, 2560, 924, 20, 10, 1130, 904, 1166, 8},
  };
  // Requests other than 1 x 1 and 2 x 2 use the 4 x 4 row. There the sensor bins 2 across and 4
  // down, giving lines of 2560 samples, and ConvertDataBIN44 averages neighbours down to the 1280
  // columns given as camx.
  const Geometry& g = xbin == 1 && ybin == 1   ? kGeometries[0]
                      : xbin == 2 && ybin == 2 ? kGeometries[1]
                                               : kGeometries[2];
  camx = g.x;
  camy = g.y;
  ccdreg.HBIN = static_cast<uint8_t>(g.hbin);
  ccdreg.VBIN = static_cast<uint8_t>(g.vbin);
  ccdreg.LineSize = static_cast<uint16_t>(g.line);
  ccdreg.VericalSize = static_cast<uint16_t>(g.rows);
  onlyStartX = g.sx;
  onlyStartY = g.sy;
  onlySizeX = g.sw;
  onlySizeY = g.sh;
  overScanStartX = g.ox;
  overScanSizeX = g.ow;
  overScanStartY = g.sy;
  overScanSizeY = g.sh;
  // The members take the bin actually used, whereas lastcamxbin and lastcamybin below keep the
  // requested one. A repeated 3 x 3 request therefore still matches the early return, though it
  // runs as 4 x 4.
  camxbin = camybin = g.bin;
  binsizex = g.line;
  binsizey = g.rows;
  ccdreg.SKIP_TOP = ccdreg.SKIP_BOTTOM = 0;
  ccdreg.reg47 = 0;
  // The transfer packet size in bytes; GetSingleFrame expects psize x totalp bytes for a frame.
  psize = 524288;
  // The region goes back to the full window, which discards any earlier one. The readout size and
  // lead-row offset are not set here but in SetChipResolution.
  roixstart = roiystart = 0;
  roixsize = camx;
  roiysize = camy;
  lastcamxbin = xbin;
  lastcamybin = ybin;
  return 0;
}

uint32_t HVXABASE::SetFocusSetting(hvxccd_handle*, uint32_t, uint32_t y) {
  HVXA_LOG("SetFocusSetting", "SetFocusSetting");
  // Turns y into a sensor row by a factor of 4, widened first so that a large y cannot wrap. The
  // strip of 200 rows is placed around it: y = 500 gives row 2000, skipping 1900 rows above and
  // 1595 below. The two skips add up to 3495 in all three branches, and rows near an edge are held
  // at that edge. x has no influence.
  const uint64_t row = uint64_t{y} * 4;
  if (row < 100) {
    ccdreg.SKIP_TOP = 0;
    ccdreg.SKIP_BOTTOM = 3495;
  } else if (row > 3595) {
    ccdreg.SKIP_TOP = 3495;
    ccdreg.SKIP_BOTTOM = 0;
  } else {
    ccdreg.SKIP_TOP = static_cast<uint16_t>(row - 100);
    ccdreg.SKIP_BOTTOM = static_cast<uint16_t>(3595 - row);
  }
  camx = 5120;
  camy = 200;
  ccdreg.LineSize = 5120;
  ccdreg.VericalSize = 200;
  // The small focus frame uses packets of 5120 bytes in place of the 524288 bytes of a normal
  // frame.
  psize = 5120;
  ccdreg.reg32 = 0;
  ccdreg.reg46 = 30;
  ccdreg.reg47 = 0;
  ccdreg.reg36 = 0;
  onlyStartX = 65;
  onlyStartY = 33;
  onlySizeX = 4650;
  onlySizeY = 167;
  overScanStartX = 4614;
  overScanSizeX = 26;
  overScanStartY = 30;
  overScanSizeY = 170;
  return 0;
}

// Works in place on the raw buffer; top_skip counts samples, not bytes or rows, and the buffer
// must hold width x height + top_skip samples.
void HVXABASE::ConvertDataBIN11(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t top_skip) {
  swap_to_start(buffer, uint64_t{width} * height, top_skip);
}

void HVXABASE::ConvertDataBIN22(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t top_skip) {
  swap_to_start(buffer, uint64_t{width} * height, top_skip);
}

void HVXABASE::ConvertDataBIN44(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t top_skip) {
  const uint64_t samples = uint64_t{width} * height;
  // The sensor delivers twice the output width at this bin, so twice the samples are swapped
  // before they are averaged.
  swap_to_start(buffer, 2 * samples, top_skip);
  // Each output sample is the mean of two neighbours; it lands at or before both of them.
  for (uint64_t i = 0; i < samples; ++i) {
    // The pair is added in 32 bits, so two samples of 65535 cannot overflow; 100 and 103 give 101,
    // as the shift rounds down.
    const uint32_t a = buffer[4 * i] | buffer[4 * i + 1] << 8;
    const uint32_t b = buffer[4 * i + 2] | buffer[4 * i + 3] << 8;
    const uint16_t v = static_cast<uint16_t>((a + b) >> 1);
    buffer[2 * i] = static_cast<uint8_t>(v);
    buffer[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
}

void HVXABASE::ThreadCountExposureTimeStart(hvxccd_handle* handle) {
  HVXCCDCameraSlot* s = hvxccd_slotOf(handle);
  // One counter runs per camera slot; while the flag is up, a second start is ignored.
  if (!s || s->countThreadRunning == 1) return;
  // The previous counter has ended (its flag is down): it is joined before the next starts.
  if (exposurethread.joinable()) exposurethread.join();
  // The flag goes up before the thread exists because the thread lowers it at its end. Raised
  // afterwards, it could overwrite the clearing by a short thread and block later counters.
  s->countThreadRunning = 1;
  try {
    // The thread counts the exposure as it stands now; a later setter does not reach it.
    countedExposureMs_ = camtime;
    exposurethread = std::thread(&HVXABASE::ThreadCountExposureTime, this, handle);
    hvxccd_log(4, "HVXCCD|HVXABASE|ThreadCountExposureTimeStart|Thread created successfully...");
  } catch (const std::system_error&) {
    s->countThreadRunning = 0;
    hvxccd_log(4, "HVXCCD|HVXABASE|ThreadCountExposureTimeStart|Can't create thread");
  }
}

void HVXABASE::ThreadCountExposureTime(hvxccd_handle* handle) {
  HVXCCDCameraSlot* s = hvxccd_slotOf(handle);
  // Counts only the time beyond the first 3000 ms. The loop checks flagquit about every 5 ms, so a
  // cancel ends it early.
  const double left = countedExposureMs_ - kCountingFromMs;
  hvxccd_log(4, "HVXCCD|HVXABASE|ThreadCountExposureTime|leftexptime %f", left);
  const uint32_t start = hvxccd_getTimeMs();
  while (flagquit != 1 && static_cast<double>(hvxccd_getTimeMs() - start) < left) hvxccd_sleepMs(5);
  hvxccd_log(4, "HVXCCD|HVXABASE|ThreadCountExposureTime|leftexptime %f", left);
  // Lowered as the last step, since ThreadCountExposureTimeStart takes a low flag to mean that
  // joining will not wait long.
  if (s) s->countThreadRunning = 0;
}

uint32_t HVXABASE::BeginSingleExposure(hvxccd_handle* handle) {
  HVXA_LOG("BeginSingleExposure", "BeginSinleExposure");
  if (HVXCCDCameraSlot* s = hvxccd_slotOf(handle)) {
    // Bytes and queued frames of an earlier exposure are dropped before the camera is told to
    // start, so they cannot be read as the new image.
    s->RawDataLen = 0;
    s->frameQueue.Clear();
  }
  // Sends the collected register block; totalp is passed for the call to fill in and is needed
  // below for the transfer size, so this comes before the reader's set-up.
  int result = sendRegisterHVXCCDOld(handle, ccdreg, psize, &totalp, &patchnumber);
  HVXA_LOG("BeginSingleExposure", "psize=%d totalp=%d patchnumber=%d", psize, totalp, patchnumber);
  HVXA_LOG("BeginSingleExposure", "BeginSingleExposure sendResgisterHVXCCDOld psize=%d totalp=%d patchnumber=%d",
           psize, totalp, patchnumber);
  result |= beginVideo(handle);
  HVXA_LOG("BeginSingleExposure", "BeginSingleExposure beginVideo");
  HVXA_LOG("BeginSingleExposure", "ThreadCountExposureTimeStart");
  if (camtime > kCountingFromMs) ThreadCountExposureTimeStart(handle);
  readp = 0;
  // A value other than 1 means that the reader is already running for this geometry, so it is used
  // again. SetChipResolution, SetChipBinMode and CancelExposingAndReadout raise flagquit to force
  // a fresh set-up.
  if (flagquit != 1) return HVXCCD_READ_DIRECTLY;
  flagquit = 0;
  HVXA_LOG("BeginSingleExposure", "BeginSingleExposure");
  HVXA_LOG("BeginSingleExposure", "Start Aysnc Live Read");
  // The transfer length is multiplied in 64 bits and capped at the 32-bit maximum instead of
  // wrapping to a small value.
  InitAsyQCamLive(handle, ccdreg.LineSize, ccdreg.VericalSize, chipoutputbits,
                  static_cast<uint32_t>(std::min<uint64_t>(uint64_t{psize} * totalp, 0xFFFFFFFF)));
  BeginAsyQCamLive(handle);
  liverunning = 1;
  return result != 0 ? static_cast<uint32_t>(result) : HVXCCD_READ_DIRECTLY;
}

uint32_t HVXABASE::CancelExposing(hvxccd_handle* handle) {
  HVXA_LOG("CancelExposing", "HVXABASE CancelExposing");
  // Sends 0x00 and leaves flagquit alone, so the asynchronous reader stays set up;
  // CancelExposingAndReadout sends 0xFF and does raise it.
  const uint8_t command = 0x00;
  return static_cast<uint32_t>(iTXD_Ex(handle, &command, 1, intoutep));
}

uint32_t HVXABASE::CancelExposingAndReadout(hvxccd_handle* handle) {
  HVXA_LOG("CancelExposingAndReadout", "HVXABASE CancelExposingAndReadout");
  // Stops the exposure counter and makes the next BeginSingleExposure rebuild the reader.
  flagquit = 1;
  const uint8_t command = 0xFF;
  const int result = iTXD_Ex(handle, &command, 1, intoutep);
  // The wait lasts until the received byte count falls to 0, for at most 2000 steps of 1 ms.
  // Without a slot, or with no reader running, there is none.
  HVXCCDCameraSlot* s = hvxccd_slotOf(handle);
  // A readout that does not end on its own is given up after the wait.
  for (uint32_t waited = 0; s && liverunning == 1 && s->RawDataLen != 0 && waited < kCancelWaitMs; ++waited)
    hvxccd_sleepMs(1);
  return static_cast<uint32_t>(result);
}

uint32_t HVXABASE::BeginLiveExposure(hvxccd_handle*) {
  HVXA_LOG("BeginLiveExposure", "BeginLiveExposure");
  // This base has no live mode: start, stop and frame read all answer kFail and send nothing.
  return kFail;
}

uint32_t HVXABASE::StopLiveExposure(hvxccd_handle*) {
  HVXA_LOG("StopLiveExposure", "StopLiveExposure");
  return kFail;
}

uint32_t HVXABASE::GetLiveFrame(hvxccd_handle*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint8_t*) {
  HVXA_LOG("GetLiveFrame", "GetLiveFrame");
  return kFail;
}

double HVXABASE::GetReadingProgress(hvxccd_handle* handle) {
  // Compares the received bytes with the size of the whole readout, not the region. For 5120 x
  // 3720 samples of 16 bits, 9523200 of 38092800 bytes give 25. A readout size of 0 reports 0
  // instead of dividing by it, and a negative count is taken as 0.
  const uint64_t size = frame_bytes(chipoutputsizex, chipoutputsizey, chipoutputbits);
  const HVXCCDCameraSlot* s = hvxccd_slotOf(handle);
  const int64_t read = s ? std::max<int64_t>(s->RawDataLen.load(), 0) : 0;
  readprogress = size == 0 ? 0 : 100.0 * static_cast<double>(read) / static_cast<double>(size);
  return readprogress;
}

uint32_t HVXABASE::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                                  uint32_t* bpp, uint32_t* channels, uint8_t* frame) {
  // The reported size is the one the caller asked for: with bin22to33 that is the size before
  // enlarging, otherwise the region. The four outputs are written before any check, so they must
  // not be null and are filled in even when the call fails.
  const uint32_t w = bin22to33 == 1 ? wantedWidth : roixsize;
  const uint32_t h = bin22to33 == 1 ? wantedHeight : roiysize;
  *width = w;
  *height = h;
  *channels = camchannels;
  *bpp = 16;
  if (!rawarray || !roiarray || !frame) return kFail;
  const uint64_t expected = uint64_t{psize} * totalp;
  const uint64_t output = frame_bytes(chipoutputsizex, chipoutputsizey, chipoutputbits);
  // The engine writes a whole frame, and the conversion reads the skipped samples and the
  // frame (twice the samples at 4 x 4): all of it must lie inside the raw buffer.
  const uint64_t samples = uint64_t{chipoutputsizex} * chipoutputsizey * (camxbin == 4 && camybin == 4 ? 2 : 1);
  const uint64_t needed = (samples + ccdreg.reg47) * 2;
  if (expected > rawarray_mem_len || output > rawarray_mem_len || needed > rawarray_mem_len) return kFail;
  // While this is raised, SetChipCoolPWM and AutoTempControl send nothing to the camera.
  isReadoutData = 1;
  std::memset(rawarray.get(), 0, static_cast<size_t>(output));
  const int32_t n = ReadAsyQCamLiveFrame(handle, rawarray.get(), &frameflag);
  // Only a read of exactly psize x totalp bytes goes on to conversion. For exposures of 10 ms or
  // more, a caller polling for the frame is held back by 1 ms.
  if (n < 0 || static_cast<uint64_t>(n) != expected) {
    if (camtime >= 10) hvxccd_sleepMs(1);
    return static_cast<uint32_t>(n);
  }
  HVXA_LOG("GetSingleFrame", "SUCCESS TO GET AN IMAGE");
  // The bin decides the conversion. Each one works inside the raw buffer and drops the first reg47
  // samples, so the region below starts from little-endian pixels.
  if (camxbin == 1 && camybin == 1)
    ConvertDataBIN11(rawarray.get(), chipoutputsizex, chipoutputsizey, ccdreg.reg47);
  else if (camxbin == 2 && camybin == 2)
    ConvertDataBIN22(rawarray.get(), chipoutputsizex, chipoutputsizey, ccdreg.reg47);
  else if (camxbin == 4 && camybin == 4)
    ConvertDataBIN44(rawarray.get(), chipoutputsizex, chipoutputsizey, ccdreg.reg47);
  isReadoutData = 0;
  HVXA_LOG("GetSingleFrame", "GetSingleFrame #3");
  HVXA_LOG("GetSingleFrame", " GetSingleFrame #4");
  // Cuts the wanted region out of the full-width readout, leaving out the lead rows and unwanted
  // columns.
  HVXCCDImageROI(rawarray.get(), chipoutputsizex, chipoutputsizey, chipoutputbits, roiarray.get(), roixstart,
                 roiystart, roixsize, roiysize);
  if (bin22to33 == 1) {
    HVXA_LOG("GetSingleFrame", "BIN22 TO 33: HVXImgResize(roixsize,roiysize,wantedWidth,wantedHeight) %d %d %d %d",
             roixsize, roiysize, wantedWidth, wantedHeight);
    // Brings the enlarged region back to the size asked for, for example 150 x 150 read for 100 x
    // 100 wanted.
    HVXImgResize(roiarray.get(), chipoutputbits, camchannels, roixsize, roiysize, frame, wantedWidth,
                 wantedHeight);
  } else {
    // Bad lines from the table are repaired in the cut-out region before it is copied; the
    // rescaled path does not use the table.
    for (uint32_t i = 0; i < dfccount && i < 32; ++i)
      HVXBadLineProc(roiarray.get(), roixsize, roiysize, chipoutputbits, dfcx[i], dfcstart[i], dfckind[i],
                     dfcend[i], 1);
    // The 16-bit image is written to `frame` first even when 8 bits are wanted, so the caller's
    // buffer must hold two bytes per pixel in both cases.
    std::memcpy(frame, roiarray.get(), static_cast<size_t>(frame_bytes(roixsize, roiysize, chipoutputbits)));
  }
  if (cambits == 8) {
    HVXA_LOG("GetSingleFrame", "cambit=8. call RAW16 TO RAW 8 FUNCTION");
    Convert16To8HighByte(frame, w, h);
    *bpp = 8;
  } else if (cambits == 16) {
    HVXA_LOG("GetSingleFrame", "cambit=16. Do Nothing");
  } else {
    HVXA_LOG("GetSingleFrame", "cambits=%d. NOT SUPPORT!!", cambits);
  }
  return 0;
}

double HVXABASE::GetChipCoolTemp(hvxccd_handle* handle) {
  // Reads temperature and drive together, so the call also refreshes the currentPWM that
  // GetChipCoolPWM converts in automatic mode.
  ReadTempAndPWM(handle, &currentTEMP, &currentPWM);
  HVXA_LOG("GetChipCoolTemp",
           "currentPWM|currentpwm(sdk) %d sdk reformat(output) %d sdk lastPWM(sdk) %d ",
           static_cast<int>(currentPWM), static_cast<int>((127 - currentPWM) * 2 + 1), static_cast<int>(lastPWM));
  return currentTEMP;
}

double HVXABASE::GetChipCoolPWM() {
  double r;
  if (flagtempauto) {
    // In automatic mode the value read back runs downward and is turned into a 0 to 255 drive: 100
    // gives 55, 127 gives 1 and so 0, and -1 gives 257, held at 255.
    r = (127 - currentPWM) * 2 + 1;
    if (r <= 1) r = 0;
    if (r > 255) r = 255;
  } else {
    // Nothing sent yet reads as no drive.
    currentPWM = std::max(lastPWM, 0.0);
    r = currentPWM;
  }
  HVXA_LOG("GetChipCoolPWM", "currentPWM(sdk) %f,reformat(output) %f,lastpwm(sdk) %f", currentPWM, r, lastPWM);
  return r;
}

uint32_t HVXABASE::SetChipCoolPWM(hvxccd_handle* handle, double drive) {
  // Keeps the drive within one byte. The command carries the whole part only, so 25.5 goes out as
  // 25, while lastPWM keeps 25.5 for the comparison with the next request.
  const double pwm = std::clamp(drive, 0.0, 255.0);
  int result = 0;
  if (isReadoutData) {
    HVXA_LOG("SetChipCoolPWM", "On Readout. Ignaore the temperature control");
  } else if (pwm != lastPWM) {
    result = sendCoolerCommand(handle, static_cast<uint8_t>(pwm), 255);
    lastPWM = pwm;
  }
  // Switches GetChipCoolPWM to the manual value, even if a readout kept the command from being
  // sent.
  flagtempauto = 0;
  return static_cast<uint32_t>(result);
}

uint32_t HVXABASE::AutoTempControl(hvxccd_handle* handle, double target) {
  int result = 0;
  if (isReadoutData) {
    HVXA_LOG("AutoTempControl", "On Readout. Ignaore the temperature control");
  } else {
    // The target goes out only when it changes, but temperature and drive are read on each call
    // outside a readout, so calling again with the same target refreshes them.
    if (target != lastTargetTEMP) {
      const double mv = celsiusToMillivolt(target) / 1.024;
      const auto code = static_cast<uint16_t>(hvxccd_saturate(mv, -32768, 65535));
      HVXA_LOG("AutoTempControl", "mV %f", mv);
      HVXA_LOG("AutoTempControl", "ttemp = %f, int val = %d\n", target, code);
      // The code follows the command byte with its low byte first: 0x1234 is sent as 02 34 12.
      const uint8_t packet[3] = {0x02, static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
      result = sendInterrupt(handle, 3, packet);
      lastTargetTEMP = target;
    }
    ReadTempAndPWM(handle, &currentTEMP, &currentPWM);
    lastTEMP = currentTEMP;
    // The drive read back becomes the reference, so a later SetChipCoolPWM is compared with what
    // the cooler reported and not with an old manual value.
    lastPWM = currentPWM;
    HVXA_LOG("AutoTempControl", "currentPWM = %u\n",
             static_cast<unsigned>(static_cast<uint8_t>(hvxccd_saturate((128 - currentPWM) * 2 + 1, 0, 255))));
  }
  flagtempauto = 1;
  return static_cast<uint32_t>(result);
}

uint32_t HVXABASE::SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t) {
  if (!order) return kFail;
  HVXA_LOG("SendOrder2CFW", "SendOrder2CFW order=%c", order[0]);
  // The order before this one is kept because GetCFWStatus reports it when the status read fails.
  prefilterWheelOrder = curfilterWheelOrder;
  curfilterWheelOrder = order[0];
  uint32_t result = kFail;
  // Only the first character counts, and it is sent as its character code. Anything outside '0' to
  // '8' is remembered but not sent, and answers kFail.
  if (order[0] >= '0' && order[0] <= '8') {
    const uint8_t byte = static_cast<uint8_t>(order[0]);
    result = static_cast<uint32_t>(vendTXD(handle, 0xD0, &byte, 1));
  }
  if (result != 0) HVXA_LOG("SendOrder2CFW", "Error");
  hvxccd_sleepMs(100);
  return result;
}

uint32_t HVXABASE::GetCFWStatus(hvxccd_handle* handle, char* buffer) {
  HVXA_LOG("GetCFWStatus", "GetCFWStatus");
  uint8_t reply[64] = {};
  const int r = iRXD_Ex(handle, reply, sizeof reply, kStatusIn);
  char status;
  if (r == 0) {
    // The reply counts positions from 1 and the result is a character from '0': 1 + 47 gives '0',
    // and 9 gives '8'.
    status = static_cast<char>(reply[9] + 47);
    HVXA_LOG("GetCFWStatus", "cfw status(range 0-n) %c number:%d", status, reply[9]);
  } else {
    status = prefilterWheelOrder;
    HVXA_LOG("GetCFWStatus", "Error cfw status(range 0-n) %c", status);
  }
  // Writes a single character with no terminator, so the caller must not treat the buffer as a
  // finished string.
  if (buffer) buffer[0] = status;
  hvxccd_sleepMs(100);
  return static_cast<uint32_t>(r);
}

uint32_t HVXABASE::IsCFWPlugged(hvxccd_handle*) { return 0; }

uint32_t HVXABASE::GetShutterStatus(hvxccd_handle* handle) {
  HVXA_LOG("GetShutterStatus", "GetShutterStatus");
  uint8_t reply[64] = {};
  const int r = iRXD_Ex(handle, reply, sizeof reply, kStatusIn);
  hvxccd_sleepMs(100);
  // Byte 11 of the status reply is the shutter state; a failed read returns its error code through
  // the same value.
  return r == 0 ? reply[11] : static_cast<uint32_t>(r);
}

uint32_t HVXABASE::GetCameraStatus(hvxccd_handle* handle, uint8_t* buffer) {
  HVXA_LOG("GetCameraStatus", "GetCameraStatus");
  uint8_t reply[64] = {};
  const int r = iRXD_Ex(handle, reply, sizeof reply, kStatusIn);
  // The caller's buffer must take 64 bytes. The copy is made after a failed read too, so the
  // return code has to be checked before the content is used.
  if (buffer) std::memcpy(buffer, reply, sizeof reply);
  hvxccd_sleepMs(10);
  return static_cast<uint32_t>(r);
}

uint32_t HVXABASE::SetZorovUroSerialParam(hvxccd_handle* handle, uint32_t param) {
  // Parameters 0 to 4 are sent; a larger one is refused after the same 10 ms pause and sends
  // nothing.
  if (param > 4) {
    hvxccd_sleepMs(10);
    return kFail;
  }
  const uint8_t command[2] = {0x31, static_cast<uint8_t>(param)};
  iTXD_Ex(handle, command, 2, 0x01);
  hvxccd_sleepMs(10);
  return 0;
}

uint32_t HVXABASE::ZorovUroSerialTX(hvxccd_handle* handle, const char* text, uint32_t length) {
  // A null text is accepted with length 0, in which case only the end marker goes out.
  if (length > 500 || (length > 0 && !text)) return kFail;
  iTXD_Ex(handle, reinterpret_cast<const uint8_t*>(text), length, kSerialOut);
  hvxccd_sleepMs(10);
  // These five bytes close each message and follow the text as a separate transfer, 10 ms later.
  static constexpr uint8_t kEnd[5] = {0xEE, 0x44, 0x88, 0x00, 0x33};
  iTXD_Ex(handle, kEnd, sizeof kEnd, kSerialOut);
  hvxccd_sleepMs(10);
  return 0;
}

uint32_t HVXABASE::ZorovUroSerialRX(hvxccd_handle* handle, char* buffer) {
  uint32_t n = 0;
  for (int read = 0; read < 2; ++read) {
    // The first two bytes give the length, high byte first: 0x01 0x02 means 258. It is limited to
    // the 510 bytes after them, so an oversized length cannot run past the reply. With the closing
    // zero the caller's buffer needs room for 511 bytes.
    uint8_t reply[512] = {};
    const int r = iRXD_Ex(handle, reply, sizeof reply, kSerialIn);
    // A failed read carries nothing; a reply holds at most 510 data bytes.
    n = r == 0 ? std::min<uint32_t>(reply[0] * 256u + reply[1], sizeof reply - 2) : 0;
    if (n != 0 && buffer) {
      std::memcpy(buffer, reply + 2, n);
      buffer[n] = 0;
    }
  }
  hvxccd_sleepMs(10);
  return n;
}

uint32_t HVXABASE::ZorovUroOledOnOff(hvxccd_handle* handle, uint8_t on) {
  // Only the value 1 switches the display on; any other sends the off command.
  const uint8_t command = on == 1 ? 0xAF : 0xAE;
  return static_cast<uint32_t>(vendTXD_Ex(handle, 0xBB, 0x78, 0, &command, 1));
}

// The display text and brightness calls from here on send nothing. This one answers 0 and the
// others kFail, so a caller can tell only the latter from success.
uint32_t HVXABASE::Send2OledFast(hvxccd_handle*, uint8_t*) { return 0; }
uint32_t HVXABASE::SetZorovUroOledBrightness(hvxccd_handle*, uint8_t) { return kFail; }
uint32_t HVXABASE::SendFourLine2ZorovUroOled(hvxccd_handle*, char*, char*, char*, char*) { return kFail; }
uint32_t HVXABASE::SendTwoLine2ZorovUroOled(hvxccd_handle*, char*, char*) { return kFail; }
uint32_t HVXABASE::SendOneLine2ZorovUroOled(hvxccd_handle*, char*) { return kFail; }
