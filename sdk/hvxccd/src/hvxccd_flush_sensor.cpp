/*
 * Drives the sensor and FPGA through set-up, region, exposure and readout, and takes finished
 * frames out of the DDR memory. Set-up runs initFpga, the bursts, initReadoutTiming and then
 * initSettings, which calls the ordinary setters with the stored values. A region change is
 * bracketed by takeRegion and endRegion: the caller sets chipoutputsizey between them, because
 * endRegion computes the frame size from it. sleepframes links the exposure to the single shot, so
 * the exposure is programmed before armSingleShot. roichanged marks stale DDR contents from
 * endRegion until a flush or, on some models, a delivered frame clears it.
 */
#include "sdk/hvxccd/src/hvxccd_flush_sensor.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

// The operation and format must be string literals, since the preprocessor joins them into one
// format string. The macro reads geometry_, so it works only inside members, and __VA_OPT__ drops
// the comma when a message has no arguments.
#define FLUSH_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|%s|" operation "|" format, geometry_.unit __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint8_t kReplayFirst = 160;
constexpr uint32_t kLevelPauseMs = 200;
constexpr uint32_t kLevelWaitSlackMs = 5000;

// Rounds a bit depth up to whole bytes: 14 becomes 21 / 8 * 8 = 16, while 8 stays 8.
uint32_t rounded_bits(uint32_t bits) { return (bits + 7) / 8 * 8; }

}  // namespace

// geometry_ is a reference, so the geometry handed in must outlive the sensor. flagquit starts at
// 1, the stopped state that StopLiveExposure also leaves behind.
Flush_Ddr_Sensor::Flush_Ddr_Sensor(const Flush_Geometry& geometry) : geometry_(geometry) {
  usbep = 0x81;
  cambits = 16;
  camchannels = 1;
  usbspeed = 0;
  camtime = 20000;
  streammode = 0;
  resolutionmode = 0;
  debayerformat = 4;
  usbtraffic = 0;
  flagquit = 1;
  updateskipframes = 1;
}

Flush_Ddr_Sensor::~Flush_Ddr_Sensor() = default;

uint32_t Flush_Ddr_Sensor::GetChipMemoryLength() {
  // Six bytes per pixel are three colours of two bytes. The product is formed in 64 bits so that
  // the comparison with the base length sees the true size.
  const uint64_t readout = uint64_t{geometry_.array_width} * geometry_.max_readout_rows * 6;
  return static_cast<uint32_t>(std::max<uint64_t>(HVX5IIIBASE::GetChipMemoryLength(), readout));
}

void Flush_Ddr_Sensor::writeCmosRegister(hvxccd_handle* handle, uint8_t reg, uint8_t value) {
  vendTXD_Ex(handle, 0xB8, 2, reg, &value, 1);
}

// Pair n takes registers 160 + 2n and 161 + 2n: pair 3 puts the sensor register's number into 166
// and its value into 167.
void Flush_Ddr_Sensor::writeReplayPair(hvxccd_handle* handle, uint8_t pair, uint8_t reg, uint8_t value) {
  const auto at = static_cast<uint8_t>(kReplayFirst + 2 * pair);
  writeFPGARegister(handle, at, reg);
  writeFPGARegister(handle, static_cast<uint8_t>(at + 1), value);
}

void Flush_Ddr_Sensor::writeReplayed(hvxccd_handle* handle, uint8_t reg, uint8_t value, uint8_t pair) {
  writeCmosRegister(handle, reg, value);
  writeReplayPair(handle, pair, reg, value);
}

// With value 0x1234, register 0x10 and pair 2, 0x34 goes to 0x10 and pair 2, then 0x12 to 0x11 and
// pair 3. Bits above the sixteenth are dropped.
void Flush_Ddr_Sensor::writeReplayed16(hvxccd_handle* handle, uint8_t reg, uint32_t value, uint8_t pair) {
  writeReplayed(handle, reg, static_cast<uint8_t>(value), pair);
  writeReplayed(handle, static_cast<uint8_t>(reg + 1), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(pair + 1));
}

void Flush_Ddr_Sensor::writeBursts(hvxccd_handle* handle, std::span<const Sensor_Burst> bursts) {
  std::vector<uint8_t> data;
  for (const Sensor_Burst& b : bursts) {
    // The payload begins with 2 and the start register, and the callback only appends values to
    // it. Nothing is sent until the burst is complete, because a gap would shift the later values
    // onto the wrong registers.
    data.assign({2, b.start});
    char name[24];
    std::snprintf(name, sizeof name, "burst 0x%02X", b.start);
    const Sequence_Upload up = send_sequence(
        std::span<const Maker_Row<uint8_t>>(b.values.data(), b.count),
        [&](uint8_t v) {
          data.push_back(v);
          return 0;
        },
        geometry_.unit, "WriteSensorTable", name);
    if (!up.skipped) vendTXD_Ex(handle, 0xBA, 2, 0, data.data(), static_cast<uint32_t>(data.size()));
  }
}

// Register 54, which initFpga clears, is set last, once the shutter, pairs, line, offset and count
// are in place.
void Flush_Ddr_Sensor::initReadoutTiming(hvxccd_handle* handle, uint16_t line, uint16_t offset) {
  WriteSHR(handle, 1);
  InitReplayPairs(handle);
  writeFPGAReg50_51(handle, line);
  writeFPGAReg52_53(handle, offset);
  writeFPGAReg56(handle, 1);
  writeFPGAReg54(handle, 1);
}

// hmax_ref and vmax_ref start at 0, so they must hold the real line and frame length by the time
// they are written after the reset pulse.
void Flush_Ddr_Sensor::initFpga(hvxccd_handle* handle, uint8_t speed, uint16_t lines, uint16_t width8) {
  writeFPGAReg54(handle, 0);
  clearFPGAReg35(handle);
  setFPGAReg30(handle);
  writeFPGAReg31_33(handle, 60000);
  writeFPGAReg41_44(handle, 0xFFFFFFFF);
  SetReadoutSpeed(handle, speed);
  pulseFPGAReg0(handle);
  writeFPGAReg26_29(handle, hmax_ref);
  writeFPGAReg22_25(handle, vmax_ref);
  writeFPGAReg45_48(handle, width8, lines);
}

uint32_t Flush_Ddr_Sensor::initSettings(hvxccd_handle* handle, const std::function<uint32_t()>& gain) {
  struct Step {
    int control;  // -1: always
    std::function<uint32_t()> set;
    const char* failure;
  };
  const Step steps[] = {
      {CONTROL_SPEED, [&] { return SetChipSpeed(handle, usbspeed); }, "InitChipRegs SetChipSpeed error"},
      {-1, [&] { return SetChipResolution(handle, 0, 0, binnedWindowWidth(), binnedWindowHeight()); },
       "InitChipRegs SetChipResolution error"},
      {CONTROL_USBTRAFFIC, [&] { return SetChipUSBTraffic(handle, usbtraffic); },
       "InitChipRegs SetChipUSBTraffic error"},
      {CONTROL_GAIN, gain, "InitChipRegs SetChipGain error"},
      {CONTROL_OFFSET, [&] { return SetChipOffset(handle, camoffset); }, "InitChipRegs SetChipOffset error"},
      {CONTROL_BITSMODE, [&] { return SetChipBitsMode(handle, cambits); }, "InitChipRegs SetChipBitsMode error"},
      {CONTROL_EXPOSETIME, [&] { return SetChipExposeTime(handle, camtime); }, "InitChipRegs SetChipExposeTime error"},
      {CONTROL_WBRED, [&] { return SetChipWBRed(handle, camred2green); }, "InitChipRegs SetChipWBRed error"},
      {CONTROL_WBGREEN, [&] { return SetChipWBGreen(handle, camgreen); }, "InitChipRegs SetChipWBGreen error"},
      {CONTROL_WBBLUE, [&] { return SetChipWBBlue(handle, camblue2green); }, "InitChipRegs SetChipWBBlue error"},
  };
  for (const Step& step : steps) {
    // IsChipHasFunction answers 0 for a control the model has, so any other answer skips the step.
    // Steps marked -1 bypass the question.
    if (step.control >= 0 && IsChipHasFunction(static_cast<CONTROL_ID>(step.control)) != 0) continue;
    if (const uint32_t r = step.set(); r != 0) {
      hvxccd_log(4, "HVXCCD|%s|InitChipRegs|%s", geometry_.unit, step.failure);
      return r;
    }
  }
  return 0;
}

void Flush_Ddr_Sensor::programLongFrames(hvxccd_handle* handle, uint32_t shutter, bool shutter_first) {
  if (shutter_first) WriteSHR(handle, shutter);
  clearFPGAReg35(handle);
  if (!shutter_first) WriteSHR(handle, shutter);
  // The raised count is stored back, so a following armSingleShot sends at least 3.
  sleepframes = std::max<uint32_t>(sleepframes, 2);
  // The register takes 16 bits: a count of 70000 is written as 65535, while sleepframes keeps
  // 70000.
  writeFPGAReg56(handle, static_cast<uint16_t>(std::min<uint32_t>(sleepframes, 0xFFFF)));
  writeFPGAReg54(handle, 1);
  writeFPGAReg8(handle, 1);
}

void Flush_Ddr_Sensor::armSingleShot(hvxccd_handle* handle) {
  writeFPGAReg37_38(handle, static_cast<uint16_t>(std::min<uint32_t>(sleepframes + 1, 0xFFFF)));
  setFPGAReg36(handle);
  writeFPGAReg55(handle, 2);
}

uint32_t Flush_Ddr_Sensor::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  camtime = microseconds;
  SetChipExposeTime_Internal(handle, microseconds);
  return 0;
}

// Joins three bytes, most significant first: 1, 2, 3 give 0x010203 = 66051. On a failed read the
// caller's level stays as it was.
bool Flush_Ddr_Sensor::readLevel(hvxccd_handle* handle, uint32_t* level) {
  uint8_t b[3] = {};
  if (vendRXD_Ex(handle, 0xBC, 0, 4, b, 3) != 0) return false;
  *level = uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
  return true;
}

bool Flush_Ddr_Sensor::waitForDummyFrame(hvxccd_handle* handle, double us) {
  const uint32_t start = hvxccd_getTimeMs();
  // The exposure is turned into milliseconds and the slack added in 64 bits, so the sum cannot
  // wrap: 2000000 us give 2000 + 5000 = 7000 ms.
  const uint64_t deadline = static_cast<uint64_t>(hvxccd_saturate(us / 1000, 0, 0xFFFFFFFF)) + kLevelWaitSlackMs;
  uint32_t level = 0;
  // A failed level read is no level, the stop request and the deadline end the wait.
  const auto next = [&](uint32_t* into) -> const char* {
    if (!readLevel(handle, into)) return "the DDR level read failed";
    if (flagquit == 1) return "stopped";
    if (hvxccd_getTimeMs() - start >= deadline) return "the DDR memory did not settle before the deadline";
    return nullptr;
  };
  const char* failure = next(&level);
  while (!failure && level == 0) {
    hvxccd_sleepMs(kLevelPauseMs);
    FLUSH_LOG("BeginSingleExposure", "  $$$$$$$$$$$$$$$ After ROI 1st BeginSingleExposure  $$$$$$$$$$$$$$");
    failure = next(&level);
  }
  // The level is nonzero on entry, so at least one comparison is made. Readings of 40, 90 and 90
  // take two passes: the first sees 40 against 90, the second 90 against 90 and ends.
  for (uint32_t last = 0; !failure && level != last;) {
    last = level;
    failure = next(&level);
    hvxccd_sleepMs(kLevelPauseMs);
    FLUSH_LOG("BeginSingleExposure", "  $$$$$$$$$$$$$ wait to ddr data stable  $$$$$$$$$ %d", level);
  }
  if (failure) FLUSH_LOG("BeginSingleExposure", " flush of the DDR memory: %s, level %d", failure, level);
  return failure == nullptr;
}

bool Flush_Ddr_Sensor::takeRegion(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  FLUSH_LOG("SetChipResolution", "SetChipResolution x=%d y=%d xsize=%d ysize=%d", x, y, xsize, ysize);
  // The check comes before the first assignment, so a refused region leaves the previous one in
  // force.
  if (!regionFitsSensor(x, y, xsize, ysize)) {
    FLUSH_LOG("SetChipResolution", "x + xsize > ccdimagew || y + ysize > ccdimageh");
    return false;
  }
  // Within the sensor, every product fits 32 bits.
  unbinningx = x * camxbin;
  // The caller counts in binned pixels: at bin 2, y = 100 and ysize = 1000 become row 200 and 2000
  // rows, while camy stays 1000.
  unbinningy = y * camybin;
  unbinningxsize = roixsize = xsize * camxbin;
  unbinningysize = roiysize = ysize * camybin;
  camx = xsize;
  camy = ysize;
  chipoutputx = chipoutputy = 0;
  chipoutputsizex = geometry_.array_width;
  return true;
}

void Flush_Ddr_Sensor::endRegion() {
  totalp = readp = 1;
  // Bytes of one readout frame: 1000 columns by 10 rows at 16 bits give 20000.
  psize = static_cast<uint32_t>(uint64_t{chipoutputsizex} * chipoutputsizey * cambits / 8);
  clampRegionToReadout(geometry_.unit);
  roichanged = 1;
}

uint32_t Flush_Ddr_Sensor::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  const uint32_t answer = chooseSquareBins(xbin, ybin, geometry_.unit);
  // A bin of 0 counts as 1 to keep the divisions below defined. They round down, so a width of
  // 6001 at bin 2 becomes 3000.
  const uint32_t xb = camxbin ? camxbin : 1, yb = camybin ? camybin : 1;
  const Ccd_Area& o = geometry_.overscan;
  const Ccd_Area& e = geometry_.effective;
  setOverscanArea({o.x / xb, o.y / yb, o.width / xb, o.height / yb});
  setEffectiveArea({e.x / xb, e.y / yb, e.width / xb, e.height / yb});
  return answer;
}

void Flush_Ddr_Sensor::UpdateParameters(hvxccd_handle* handle) {
  if (!live()) return;
  // StopLiveExposure clears liverunning, so the next call restarts the transfer even when the
  // sizes are unchanged.
  if (chipoutputsizex == oldchipoutputsizex && chipoutputsizey == oldchipoutputsizey &&
      chipoutputbits == oldchipoutputbits && liverunning != 0)
    return;
  oldchipoutputsizex = chipoutputsizex;
  oldchipoutputsizey = chipoutputsizey;
  oldchipoutputbits = chipoutputbits;
  FLUSH_LOG("UpdateParameters", " updateParameter chipoutputsize x,y,bit %d %d %d", chipoutputsizex,
            chipoutputsizey, chipoutputbits);
  if (cambits == 8) {
    chipoutputbits = 8;
    FLUSH_LOG("UpdateParameters", "8bits mode");
  } else {
    chipoutputbits = 14;
    FLUSH_LOG("UpdateParameters", "16bits mode");
  }
  setFPGAOutputBits(handle, chipoutputbits);
  // 14-bit samples travel in 16-bit words, so the transfer is sized with the rounded depth, not
  // with the depth given to the FPGA.
  const uint32_t depth = rounded_bits(chipoutputbits);
  InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, depth,
                  static_cast<uint32_t>(uint64_t{chipoutputsizex} * chipoutputsizey * depth / 8));
  BeginAsyQCamLive(handle);
  liverunning = 1;
}

uint32_t Flush_Ddr_Sensor::StopLiveExposure(hvxccd_handle* handle) {
  FLUSH_LOG("StopLiveExposure", "StopLiveExposure");
  StopAsyncLive(handle);
  liverunning = 0;
  flagquit = 1;
  return 0;
}

uint32_t Flush_Ddr_Sensor::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                          uint32_t* channels, uint8_t* frame) {
  if (!singleFrameOutputs(geometry_.unit, width, height, bpp, channels)) return kFail;
  // GetHVXCCDSingleFrameInternal reads this count after the call and discards that many frames, so
  // it has to be set before the read, on failing paths too.
  badframenum = updatePending() ? updateskipframes : 0;
  const bool whole = frame && readFrameFromDDR(handle, 1, 1, 1);
  // This runs before the result is looked at, so register 35 is cleared after a failed read as
  // well.
  if (geometry_.stops_after_read) clearFPGAReg35(handle);
  if (!whole) {
    FLUSH_LOG("GetSingleFrame", "GetSingleFrame no whole frame in the DDR read");
    return kFail;
  }
  FLUSH_LOG("GetSingleFrame", "GetSingleFrame ReadAsyQCamLiveFrame success");
  if (debayeronoff)
    FLUSH_LOG("GetSingleFrame", "debayer");
  else
    FLUSH_LOG("GetSingleFrame", "no debayer");
  if (deliverFrame(chipFrameStep(), frame) != 0) return kFail;
  if (geometry_.stops_after_read) writeFPGARegister(handle, 49, 0);
  singleframestate = 5;
  // Reached only after delivery: a failed read leaves the flush pending for the next start.
  if (geometry_.frame_ends_flush) roichanged = 0;
  return 0;
}
