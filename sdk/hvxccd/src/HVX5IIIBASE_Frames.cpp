// HVX5IIIBASE: register initialisation, the settings it keeps, the guide port and the two
// frame roads through the live engine.

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/HVX5IIIBASE.h"
#include "sdk/hvxccd/src/hvxccd_config.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

// The value -1 takes as an unsigned 32-bit result. startLiveEngine also uses it as the largest
// frame length that fits the engine's 32-bit argument.
constexpr uint32_t kFail = 0xFFFFFFFF;

// Depth as stored, in whole bytes: 12 gives 19 / 8 * 8 = 16, 14 gives 16 and 8 stays 8. Frame
// lengths are computed from this value, while swapChipBytes still needs the unrounded depth.
uint32_t rounded_bits(uint32_t bits) { return (bits + 7) / 8 * 8; }

uint64_t frame_bytes(uint32_t width, uint32_t height, uint32_t bits) {
  return uint64_t{width} * height * bits / 8;
}

// The low byte of a caller's value, truncated toward zero (out-of-range values saturate first).
uint8_t low_byte(double value) {
  // Saturating first keeps the conversion defined for doubles outside the int range. 300.7 becomes
  // 300 (0x12C) and is sent as 0x2C, that is 44.
  return static_cast<uint8_t>(hvxccd_saturate(value, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
}

// Reads up to four bytes, most significant first: 01 02 03 gives 0x010203. The pointer needs no
// alignment, which the packed GPS fields rely on.
uint32_t be(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// The bytes of the image a reader delivers: what a header copied over its start may cover.
uint64_t image_bytes(uint32_t width, uint32_t height, uint32_t bits, uint32_t channels) {
  return uint64_t{width} * height * (bits / 8) * channels;
}

// The GPS header window the raw-data search looks at.
constexpr uint64_t kGpsWindow = 1023;
// Multiplied by the chip output's width and taken as a byte count, not as pixels: a width of 4000
// gives 44000 bytes, which at 16 bits is five and a half rows.
constexpr uint32_t kGpsHeaderRows = 11;
// Upper bound for the copies into gpsarray made below. Eleven rows reach it at a width of 40000.
constexpr uint64_t kGpsArrayBytes = 440000;

}  // namespace

void HVX5IIIBASE::clearLastGeometry() { lastx = lasty = lastxsize = lastysize = lastcambits = 0; }

// The order matters: the stop request ends the exposure counter, the counter is joined, the engine
// is stopped, and then the link is closed, so that neither is still at work on a closed handle.
uint32_t HVX5IIIBASE::DisConnectCamera(hvxccd_handle* handle) {
  flagquit = 1;
  // The exposure counter polls the stop request: joining it is the wait for it.
  joinCountingThread();
  if (liverunning == 1) StopAsyncLive(handle);
  closeCamera(handle);
  clearLastGeometry();
  liverunning = 0;
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|DisConnectCamera|DisConnectCamera");
  return 0;
}

// Sends the settings from scratch, including resolution, depth and the digital registers, which
// ReSetParams2cam leaves alone. Settings whose control the camera lacks are skipped; the
// resolution is set without asking.
uint32_t HVX5IIIBASE::InitChipRegs(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|InitChipRegs|InitChipRegs");
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|InitChipRegs|InitChipoRegs   START");
  skipframecount = 0;
  int mid = 0;
  // The number tells how far the set-up came. If MID4 is the last one in the log, speed,
  // resolution and traffic went through and the gain setter failed.
  const auto progress = [&mid] { hvxccd_log(4, "HVXCCD|HVX5IIIBASE|InitChipRegs|  InitChipoRegs   MID%d", ++mid); };
  const auto failed = [](uint32_t result, const char* setter) {
    if (result != 0) hvxccd_log(4, "HVXCCD|HVX5IIIBASE|InitChipRegs|InitChipRegs %s error", setter);
    return result != 0;
  };
  // IsChipHasFunction answers 0 when the control exists, so its result must not be used directly
  // as a truth value.
  const auto has = [this](CONTROL_ID id) { return IsChipHasFunction(id) == 0; };
  uint32_t r = 0;
  // Replaces the stored depth before any setter runs: 16 bits for single frames (streammode 0), 8
  // bits for live.
  cambits = streammode != 0 ? 8 : 16;
  const uint8_t one = 1;
  vendTXD_Ex(handle, 0xD0, 0, 0, &one, 1);
  progress();
  if (has(CONTROL_SPEED) && failed(r = SetChipSpeed(handle, usbspeed), "SetChipSpeed")) return r;
  progress();
  if (failed(r = SetChipResolution(handle, 0, 0, camx, camy), "SetChipResolution")) return r;
  progress();
  // This setter ends by setting the exposure, so the exposure is sent here and again below, the
  // second time with gain, offset and depth already in place.
  if (has(CONTROL_USBTRAFFIC) && failed(r = SetChipUSBTraffic(handle, usbtraffic), "SetChipUSBTraffic"))
    return r;
  progress();
  if (has(CONTROL_GAIN) && failed(r = SetChipGain(handle, camgain), "SetChipGain")) return r;
  progress();
  if (has(CONTROL_OFFSET) && failed(r = SetChipOffset(handle, camoffset), "SetChipOffset")) return r;
  progress();
  if (has(CONTROL_BITSMODE) && failed(r = SetChipBitsMode(handle, cambits), "SetChipBitsMode")) return r;
  progress();
  if (has(CONTROL_EXPOSETIME)) {
    r = SetChipExposeTime(handle, camtime);
    hvxccd_log(4, "HVXCCD|HVX5IIIBASE|InitChipRegs|SetChipExposeTime camtime = %f", camtime);
    if (r != 0) {
      hvxccd_log(4, "HVXCCD|HVX5IIIBASE|InitChipRegs|SetChipExposeTime error");
      return r;
    }
  }
  progress();
  const uint8_t digital = 0x40;
  // Registers 18 to 21 get 0x40 both in the value field and as the data byte. The results are not
  // looked at, so these writes do not end the set-up.
  for (uint16_t reg : {18, 19, 20, 21}) vendTXD_Ex(handle, 0xB9, 0x40, reg, &digital, 1);
  progress();
  if (has(CONTROL_WBRED) && failed(r = SetChipWBRed(handle, camred2green), "SetChipWBRed")) return r;
  progress();
  if (has(CONTROL_WBGREEN) && failed(r = SetChipWBGreen(handle, camgreen), "SetChipWBGreen")) return r;
  progress();
  if (has(CONTROL_WBBLUE) && failed(r = SetChipWBBlue(handle, camblue2green), "SetChipWBBlue")) return r;
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|InitChipRegs|  InitChipoRegs  END");
  return 0;
}

// Sends the stored settings again without touching resolution or depth. armStream calls it on each
// arming, so a setter added here also runs at the start of a live or single exposure.
uint32_t HVX5IIIBASE::ReSetParams2cam(hvxccd_handle* handle) {
  const auto has = [this](CONTROL_ID id) { return IsChipHasFunction(id) == 0; };
  const auto failed = [](uint32_t result, const char* line) {
    if (result != 0) hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReSetParams2cam|%s", line);
    return result != 0;
  };
  uint32_t r = 0;
  if (has(CONTROL_USBTRAFFIC) && failed(r = SetChipUSBTraffic(handle, usbtraffic), "ReSetChipUSBTraffic"))
    return r;
  if (has(CONTROL_SPEED) && failed(r = SetChipSpeed(handle, usbspeed), "ReSetChipSpeed")) return r;
  if (has(CONTROL_OFFSET) && failed(r = SetChipOffset(handle, camoffset), "ReSetChipOffset")) return r;
  if (has(CONTROL_EXPOSETIME)) {
    r = SetChipExposeTime(handle, camtime);
    hvxccd_log(4, "HVXCCD|HVX5IIIBASE|ReSetParams2cam|SetChipExposeTime camtime = %f", camtime);
    if (failed(r, "ReSetChipExposeTime error")) return r;
  }
  if (has(CONTROL_WBRED) && failed(r = SetChipWBRed(handle, camred2green), "ReSetChipWBRed")) return r;
  if (has(CONTROL_WBGREEN) && failed(r = SetChipWBGreen(handle, camgreen), "ReSetChipWBGreen")) return r;
  if (has(CONTROL_WBBLUE) && failed(r = SetChipWBBlue(handle, camblue2green), "ReSetChipWBBlue")) return r;
  if ((r = IsChipHasFunction(CONTROL_GAIN)) != 0) return r;
  // Gain goes last, and its result is the answer for the whole method once the earlier setters
  // have succeeded.
  return SetChipGain(handle, camgain);
}

uint32_t HVX5IIIBASE::SetChipWBRed(hvxccd_handle* handle, double red) {
  // The full double is stored before the send, so a failed request does not lose it: the next
  // ReSetParams2cam sends it again. The low byte is cut anew each time.
  camred2green = red;
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|SetChipWBRed|SetChipWBRed %f", red);
  const uint8_t b = low_byte(red);
  return static_cast<uint32_t>(vendTXD_Ex(handle, 0xF7, 0, 0, &b, 1));
}

uint32_t HVX5IIIBASE::SetChipWBGreen(hvxccd_handle* handle, double green) {
  camgreen = green;
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|SetChipWBGreen|SetChipWBGreen %f", green);
  const uint8_t b = low_byte(green);
  // Green takes two requests with the same byte, where red and blue take one each. The code
  // returned is that of the second.
  vendTXD_Ex(handle, 0xF5, 0, 0, &b, 1);
  return static_cast<uint32_t>(vendTXD_Ex(handle, 0xF8, 0, 0, &b, 1));
}

uint32_t HVX5IIIBASE::SetChipWBBlue(hvxccd_handle* handle, double blue) {
  camblue2green = blue;
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|SetChipWBBlue|SetChipWBBlue %f", blue);
  const uint8_t b = low_byte(blue);
  return static_cast<uint32_t>(vendTXD_Ex(handle, 0xF6, 0, 0, &b, 1));
}

// Shared by the live and single starts. The callers empty the frame queue before it and set
// flagquit and liverunning themselves; this method touches neither flag.
int HVX5IIIBASE::armStream(hvxccd_handle* handle) {
  const uint8_t start = 1;
  const int started = vendTXD(handle, 0xD0, &start, 1);
  ReSetParams2cam(handle);
  // The chip output is read after ReSetParams2cam, because the setters are virtual and a sensor's
  // own version may change it.
  const uint32_t bits = rounded_bits(chipoutputbits);
  // The length given here must follow the same formula as in liveRoad and GetSingleFrame:
  // takeRawFrame accepts a frame on an exact match, so a different rounding would reject what the
  // engine delivers.
  InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, bits,
                  static_cast<uint32_t>(frame_bytes(chipoutputsizex, chipoutputsizey, bits)));
  BeginAsyQCamLive(handle);
  return started;
}

uint32_t HVX5IIIBASE::BeginLiveExposure(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|BeginLiveExposure| START");
  flagquit = 0;
  // Frames left from an earlier run are dropped before arming, so that the first frame handed out
  // belongs to this start.
  hvxccd_clearFrameQueue(handle);
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|BeginLiveExposure|BeginLiveExposure");
  const int started = armStream(handle);
  // Set whatever the start request answered, because the engine has been armed either way and
  // DisConnectCamera stops it on this mark.
  liverunning = 1;
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|BeginLiveExposure| END");
  return static_cast<uint32_t>(started);
}

uint32_t HVX5IIIBASE::BeginSingleExposure(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|BeginSingleExposure|HVX5IIIBASE BeginSingleExposure");
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|BeginSingleExposure|START");
  // Done before the check below, so that a repeated start on an armed engine also begins with an
  // empty queue and does not return an older frame.
  hvxccd_clearFrameQueue(handle);
  // flagquit doubles as the mark for an engine that is not armed: stopEngine sets it to 1 and the
  // starts set it to 0. The first single start after a stop therefore arms, and later ones return
  // here.
  if (flagquit != 1) {
    // Repeated single frames reuse the armed stream.
    hvxccd_log(4, "HVXCCD|HVX5IIIBASE|BeginSingleExposure|HVXCCD_READ_DIRECTLY");
    return HVXCCD_READ_DIRECTLY;
  }
  const int started = armStream(handle);
  flagquit = 0;
  liverunning = 1;
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|BeginSingleExposure|BeginSingleExposure and start thread");
  // A successful start request (0) is turned into the same answer as the repeated start above, so
  // callers see one success code. Other results pass through.
  return started == 0 ? HVXCCD_READ_DIRECTLY : static_cast<uint32_t>(started);
}

// Unlike armStream, it sends neither the start request nor the settings, so a model using it has
// to bring the camera into its streaming state itself.
void HVX5IIIBASE::armLiveEngine(hvxccd_handle* handle) {
  flagquit = 0;
  hvxccd_clearFrameQueue(handle);
  startLiveEngine(handle);
}

void HVX5IIIBASE::rearmLiveEngineOnChange(hvxccd_handle* handle, int32_t& shown_x, int32_t& shown_y,
                                          int32_t& shown_bits) {
  const auto x = static_cast<int32_t>(chipoutputsizex), y = static_cast<int32_t>(chipoutputsizey),
             bits = static_cast<int32_t>(chipoutputbits);
  // The depth is compared unrounded: going from 16 to 12 bits at the same size arms the engine
  // again, although both are stored in 16 bits. A stopped engine is armed even when nothing
  // changed.
  if (x == shown_x && y == shown_y && bits == shown_bits && liverunning == 1) return;
  shown_x = x;
  shown_y = y;
  shown_bits = bits;
  startLiveEngine(handle);
}

double HVX5IIIBASE::liveDdrLevel(hvxccd_handle* handle, const char* unit) {
  // Outside live mode no request goes to the camera, and the level is reported as 0.
  const uint32_t level = streammode == 1 ? readFPGAReg4_24bit(handle) : 0;
  hvxccd_log(4, "HVXCCD|%s|GetDDRBufferValue|GetDDRBufferValue %d", unit, static_cast<int>(level));
  return level;
}

void HVX5IIIBASE::startLiveEngine(hvxccd_handle* handle) {
  const uint32_t depth = rounded_bits(chipoutputbits);
  // The length is capped, not cut: a frame of 2^32 + 100 bytes would otherwise be announced as 100
  // bytes.
  InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, depth,
                  static_cast<uint32_t>(std::min<uint64_t>(frame_bytes(chipoutputsizex, chipoutputsizey, depth), kFail)));
  BeginAsyQCamLive(handle);
  liverunning = 1;
}

// The common end of the stop and both cancel calls. Raising flagquit also makes the next
// BeginSingleExposure arm again instead of answering that the stream is ready.
void HVX5IIIBASE::stopEngine(hvxccd_handle* handle) {
  StopAsyncLive(handle);
  liverunning = 0;
  flagquit = 1;
  clearLastGeometry();
}

uint32_t HVX5IIIBASE::StopLiveExposure(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|StopLiveExposure|StopLiveExposure");
  stopEngine(handle);
  return 0;
}

uint32_t HVX5IIIBASE::CancelExposing(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|CancelExposing|HVX5IIIBASE CancelExposing");
  stopEngine(handle);
  return 0;
}

uint32_t HVX5IIIBASE::CancelExposingAndReadout(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|CancelExposingAndReadout|HVX5IIIBASE CancelExposingAndReadout");
  stopEngine(handle);
  return 0;
}

uint32_t HVX5IIIBASE::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) {
  if (IsChipHasFunction(CONTROL_USBTRAFFIC) != 0) return kFail;
  // Stored before the exposure is set, so that a sensor's exposure computation already sees the
  // new traffic. The result returned is that of the exposure setter.
  usbtraffic = traffic;
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|SetChipUSBTraffic|SetChipUSBTraffic %d", traffic);
  const uint32_t r = SetChipExposeTime(handle, camtime);
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|SetChipUSBTraffic|call SetChipExposeTime %f ", camtime);
  return r;
}

uint32_t HVX5IIIBASE::SetChipSpeed(hvxccd_handle*, uint32_t speed) {
  if (IsChipHasFunction(CONTROL_SPEED) != 0) return kFail;
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|SetChipSpeed|SetChipSpeed %d", speed);
  usbspeed = speed;
  return 0;
}

// Sends nothing to the camera: the bins are recorded for the software bin in the frame step. When
// the needed control is missing, its nonzero code is returned and the old bins stay.
uint32_t HVX5IIIBASE::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|SetChipBinMode|SetChipBinMode BIN%d%d", xbin, ybin);
  struct Mode {
    uint32_t key;
    CONTROL_ID control;
    const char* missing;
  };
  static constexpr Mode kModes[] = {
      {11, CAM_BIN1X1MODE, "HVXCCD|HVX5IIIBASE|SetChipBinMode|IsChipHasFunction(CAM_BIN1X1MODE) ?"},
      {22, CAM_BIN2X2MODE, "HVXCCD|HVX5IIIBASE|SetChipBinMode|IsChipHasFunction(CAM_BIN2X2MODE) ?"},
      {33, CAM_BIN3X3MODE, "HVXCCD|HVX5IIIBASE|SetChipBinMode|IsChipHasFunction(CAM_BIN3X3MODE) ?"},
      {44, CAM_BIN4X4MODE, "HVXCCD|HVX5IIIBASE|SetChipBinMode|IsChipHasFunction(CAM_BIN4X4MODE) ?"},
  };
  // The key in 64 bits: no pair of large bins wraps onto a known one.
  const uint64_t key = uint64_t{xbin} * 10 + ybin;
  for (const Mode& m : kModes) {
    if (key != m.key) continue;
    const uint32_t r = IsChipHasFunction(m.control);
    if (r != 0) {
      hvxccd_log(4, "%s", m.missing);
      return r;
    }
    // Both axes get the tens digit of the matched key: 22 / 10 gives 2 and 2.
    camxbin = camybin = static_cast<uint32_t>(key / 10);
    return 0;
  }
  // Reached when the key is not in the table, as with 2 x 1, whose key is 21. The camera then goes
  // to 1 x 1 and the call succeeds if that mode exists.
  const uint32_t r = IsChipHasFunction(CAM_BIN1X1MODE);
  if (r != 0) {
    hvxccd_log(4, "HVXCCD|HVX5IIIBASE|SetChipBinMode|the settings not support,using the defaut binmode %d%d",
               xbin, ybin);
    return r;
  }
  camxbin = camybin = 1;
  return 0;
}

// Blocks the calling thread for the whole pulse, up to 65535 ms. Direction 1, for example, sends
// byte 0x10 with index 0x40, waits, then sends 0x11 with the same index.
uint32_t HVX5IIIBASE::Send2GuiderPort(hvxccd_handle* handle, uint32_t direction, uint16_t duration) {
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|Send2GuiderPort|Send2GuiderPort");
  if (IsChipHasFunction(CAM_GUIDERPORT) != 0) return kFail;
  // The two tables are read with the same direction and must stay in step.
  static constexpr uint16_t kIndex[4] = {0x20, 0x40, 0x10, 0x80};
  static constexpr uint8_t kByte[4] = {0x80, 0x10, 0x20, 0x40};
  // No pulse for a direction the port does not have.
  if (direction > 3) return kFail;
  const uint8_t on = kByte[direction];
  const int start = vendTXD_Ex(handle, 0xC0, 0, kIndex[direction], &on, 1);
  hvxccd_sleepMs(duration);
  const uint8_t off = static_cast<uint8_t>(on | 1);
  const int end = vendTXD_Ex(handle, 0xC0, 0, kIndex[direction], &off, 1);
  // The results are combined, so 0 means that both requests went out. The ending request is sent
  // even when the starting one failed.
  return static_cast<uint32_t>(start | end);
}

// Does not wait for a frame: a negative count or a length other than the expected one is a miss,
// and the callers return so that they can be asked again.
bool HVX5IIIBASE::takeRawFrame(hvxccd_handle* handle, uint64_t length) {
  uint8_t* raw = rawarray.get();
  const int32_t n = ReadAsyQCamLiveFrame(handle, raw, &frameflag);
  if (n >= 0 && static_cast<uint64_t>(n) == length) return true;
  // A whole frame overwrites all of it; anything else leaves the frame zeroed.
  const uint64_t touched = std::max<uint64_t>(length, n > 0 ? static_cast<uint64_t>(n) : 0);
  // With 1000 bytes expected, a read of 600 clears 1000 and one of 1500 clears 1500, in both cases
  // no further than the buffer reaches.
  std::memset(raw, 0, static_cast<size_t>(std::min<uint64_t>(touched, rawarray_mem_len)));
  return false;
}

uint32_t HVX5IIIBASE::deliver(uint8_t* frame, bool average_bin) {
  // The branches below run the same deliverFrame on this step and differ in their log lines, so a
  // change to the step belongs here, ahead of them.
  Frame_Step step = chipFrameStep();
  step.average = average_bin;
  const bool binned = camxbin > 1 || camybin > 1;
  if (!binned) return deliverFrame(step, frame);
  if (!average_bin) {
    hvxccd_log(4, "HVXCCD|HVX5IIIBASE|GetLiveFrame|PixelsDataSoftBin");
    return deliverFrame(step, frame);
  }
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|GetLiveFrame|PixelsDataSoftBin_AVG start");
  const uint32_t result = deliverFrame(step, frame);
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|GetLiveFrame|PixelsDataSoftBin_AVG end");
  return result;
}

// Reads gpsarray and writes to the log; nothing found here rejects the frame. The caller must have
// filled gpsarray from the raw frame before its bytes were swapped, since the fields are read most
// significant byte first.
void HVX5IIIBASE::logGpsHeader(const char* unit, bool generic, bool raw_data) {
  const uint8_t* g = gpsarray.get();
  // The fields are packed without padding: sequence in bytes 0 to 3, then one byte, two sizes, the
  // position, three groups of flag, seconds and fraction at 17, 25 and 33, and the clock in 41 to
  // 43.
  const uint32_t seq = be(g, 4), temp = g[4], width = be(g + 5, 2), height = be(g + 7, 2);
  const uint32_t latitude = be(g + 9, 4), longitude = be(g + 13, 4);
  const uint32_t start_flag = g[17], start_s = be(g + 18, 4), start_sub = be(g + 22, 3);
  const uint32_t end_flag = g[25], end_s = be(g + 26, 4), end_sub = be(g + 30, 3);
  const uint32_t now_flag = g[33], now_s = be(g + 34, 4), now_sub = be(g + 38, 3);
  const uint32_t clock = be(g + 41, 3);
  const auto as_int = [](uint32_t v) { return static_cast<int>(v); };
  hvxccd_log(4, "HVXCCD|%s|GetLiveFrame|GPS|seqNumber:%d", unit, as_int(seq));
  hvxccd_log(4, "HVXCCD|%s|GetLiveFrame|GPS|tempNumber:%d", unit, as_int(temp));
  hvxccd_log(4, "HVXCCD|%s|GetLiveFrame|GPS|width:%d", unit, as_int(width));
  hvxccd_log(4, "HVXCCD|%s|GetLiveFrame|GPS|height:%d", unit, as_int(height));
  hvxccd_log(4, "HVXCCD|%s|GetLiveFrame|GPS|latitude:%d", unit, as_int(latitude));
  hvxccd_log(4, generic ? "HVXCCD|%s|GetLiveFrame|GPS|longitude %d" : "HVXCCD|%s|GetLiveFrame|GPS|longitude:%d",
             unit, as_int(longitude));
  hvxccd_log(4,
             generic ? "HVXCCD|%s|GetLiveFrame|GPS|start flag sec us: %d %d %d"
                     : "HVXCCD|%s|GetLiveFrame|GPS|start flag sec us:%d %d %d",
             unit, as_int(start_flag), as_int(start_s), as_int(start_sub));
  hvxccd_log(4,
             generic ? "HVXCCD|%s|GetLiveFrame|GPS|end flag sec us: %d %d %d"
                     : "HVXCCD|%s|GetLiveFrame|GPS|end_flag sec us:%d %d %d",
             unit, as_int(end_flag), as_int(end_s), as_int(end_sub));
  hvxccd_log(4,
             generic ? "HVXCCD|%s|GetLiveFrame|GPS|now flag sec us: %d %d %d"
                     : "HVXCCD|%s|GetLiveFrame|GPS|now_flag sec us:%d %d %d",
             unit, as_int(now_flag), as_int(now_s), as_int(now_sub));
  if (!generic) {
    // Signed 64-bit differences let the fraction go negative, and its unit is a tenth of a
    // microsecond. Start 10 s + 9000000 and end 11 s + 1000000 give 1000000 - 800000 = 200000
    // microseconds.
    const double exposure = (static_cast<double>(int64_t{end_s} - int64_t{start_s})) * 1000000.0 +
                            static_cast<double>(int64_t{end_sub} - int64_t{start_sub}) / 10.0;
    hvxccd_log(4, "HVXCCD|%s|GetLiveFrame|GPS|exptime:%f", unit, exposure);
    hvxccd_log(4, "HVXCCD|%s|GetLiveFrame|GPS|mac_clock : %d", unit, as_int(clock));
    if (start_flag != 0x33) hvxccd_log(4, "HVXCCD|%s|GetLiveFrame|GPS|ERROR : NOT LOCKED", unit);
    if (clock == 10000500) hvxccd_log(4, "HVXCCD|%s|GetLiveFrame|GPS|ERROR : Missing PPS Signal", unit);
    // Both values are in microseconds, and the difference is tested in both directions because its
    // sign is not known.
    if (exposure - camtime > 100000 || camtime - exposure > 100000)
      hvxccd_log(4, "HVXCCD|%s|GetLiveFrame|GPS|ERROR : Exposure error exceed 100ms", unit);
  }
  if (!raw_data) return;
  static constexpr uint8_t kRawHead[4] = {0x11, 0x22, 0x33, 0x66};
  uint64_t match = 0;
  // The search does not stop at a hit: each match is logged and the last one is used. The bound
  // keeps the four compared bytes inside the window.
  for (uint64_t p = 34; p + 4 <= kGpsWindow; ++p) {
    if (std::memcmp(g + p, kRawHead, 4) != 0) continue;
    match = p;
    hvxccd_log(4, "HVXCCD|%s|GetLiveFrame|GPS|raw head position: %d", unit, static_cast<int>(p));
  }
  // Four pattern bytes are followed by a four-byte length, and the text starts after these eight.
  const uint32_t length = be(g + match + 4, 4);
  hvxccd_log(4, "HVXCCD|%s|GetLiveFrame|GPS|raw data length: %d", unit, as_int(length));
  // In 64 bits: a length near 2^32 does not wrap into the window.
  if (uint64_t{length} + match + 8 > kGpsWindow) return;
  hvxccd_log(4, "HVXCCD|%s|GetLiveFrame|GPS|-----start of raw data-------", unit);
  // The check above admits at most 1023 - 8 = 1015 bytes even for a match at 0, so the text and
  // its closing zero fit.
  char text[kGpsWindow + 1];
  std::memcpy(text, g + match + 8, length);
  text[length] = '\0';
  hvxccd_log(4, "HVXCCD|%s|GetLiveFrame|GPS|%s", unit, text);
}

// Switches on the unrounded depth: 12, 14 and 16 bits are all stored in two bytes but go through
// different swaps. Other depths, such as 8, stay as they are. Run it once per frame, after the GPS
// bytes have been saved.
void HVX5IIIBASE::swapChipBytes(uint8_t* raw) const {
  switch (chipoutputbits) {
    case 12: swapPixelBytesA(raw, chipoutputsizex, chipoutputsizey); break;
    case 16: swapBytes16(raw, chipoutputsizex, chipoutputsizey); break;
    case 14: swapPixelBytesB(raw, chipoutputsizex, chipoutputsizey); break;
    default: break;
  }
}

bool HVX5IIIBASE::singleFrameOutputs(const char* unit, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                     uint32_t* channels) {
  // On refusal the outputs keep their old values. The four pointers are used below without a
  // check; ddrSingleFrame tests them before calling.
  if (!regionFits()) {
    hvxccd_log(4,
               "HVXCCD|%s|GetSingleFrame|((roixstart + roixsize) > chipoutputsizex) || ((roiystart + roiysize) > "
               "chipoutputsizey) %d %d %d %d %d %d",
               unit, roixstart, roixsize, chipoutputsizex, roiystart, roiysize, chipoutputsizey);
    return false;
  }
  camchannels = debayeronoff ? 3 : 1;
  reportSize(width, height);
  *bpp = cambits;
  *channels = camchannels;
  hvxccd_log(4, "HVXCCD|%s|GetSingleFrame|width %d", unit, *width);
  hvxccd_log(4, "HVXCCD|%s|GetSingleFrame|height %d", unit, *height);
  hvxccd_log(4, "HVXCCD|%s|GetSingleFrame|bpp %d", unit, *bpp);
  hvxccd_log(4, "HVXCCD|%s|GetSingleFrame|channels %d", unit, *channels);
  return true;
}

bool HVX5IIIBASE::readFrameFromDDR(hvxccd_handle* handle, uint32_t frames, int32_t reserved, int32_t reserved_last) {
  const uint32_t depth = rounded_bits(chipoutputbits);
  const uint64_t length = frame_bytes(chipoutputsizex, chipoutputsizey, depth);
  uint8_t* raw = rawarray.get();
  if (!raw || length > rawarray_mem_len) return false;
  // Clears the earlier frame, so that a short read does not leave old pixels looking like new
  // ones. The length was checked against the buffer just before.
  std::memset(raw, 0, static_cast<size_t>(length));
  // The exception for a frame that would pass the buffer is not caught here, unlike in
  // ddrSingleFrame, and reaches the caller.
  const uint32_t read =
      ReadImageInDDR_Titan(handle, chipoutputsizex, chipoutputsizey, depth, frames, reserved, reserved_last, 2048, 0, raw, 0);
  // Only a whole frame is a frame: a failed, short or stopped read delivers none.
  if (read != 0 || flagquit != 0 || ddrreadbytes < length) return false;
  swapChipBytes(raw);
  return true;
}

uint32_t HVX5IIIBASE::ddrSingleFrame(hvxccd_handle* handle, const Ddr_Single_Frame& how, uint32_t* width,
                                     uint32_t* height, uint32_t* bpp, uint32_t* channels, uint8_t* frame) {
  if (!width || !height || !bpp || !channels) return kFail;
  if (!singleFrameOutputs(how.unit, width, height, bpp, channels)) return kFail;
  // This road reads one frame on request, so no frames are dropped after a parameter change.
  badframenum = 0;
  const uint32_t depth = rounded_bits(chipoutputbits);
  const uint64_t length = frame_bytes(chipoutputsizex, chipoutputsizey, depth);
  uint8_t* raw = rawarray.get();
  // The buffer holds the frame as read and as widened to 32 bits.
  if (!frame || !raw || !roiarray ||
      frame_bytes(chipoutputsizex, chipoutputsizey, std::max(depth, cambits)) > rawarray_mem_len)
    return kFail;
  std::memset(raw, 0, static_cast<size_t>(length));
  // Starts as a failure, so that a read ended by the exception falls into the same path as one
  // that returned an error.
  uint32_t read = kFail;
  try {
    read = ReadImageInDDR_Titan(handle, chipoutputsizex, chipoutputsizey, depth, 1, 1, how.reserved_last, 2048, 1,
                                raw, how.level_counter);
  } catch (const std::runtime_error& e) {
    // More data than the buffer holds: no frame, nothing written past it.
    hvxccd_log(4, "HVXCCD|%s|GetSingleFrame|DDR read: %s", how.unit, e.what());
  }
  // The result alone is not enough: a read ended by a stop request also returns 0, so the stop
  // request and the byte count are checked too.
  const bool whole = read == 0 && flagquit == 0 && ddrreadbytes >= length;
  // Placed before the check for a whole frame, so that register 35 is cleared after a failed read
  // as well.
  if (how.clear_idle) clearFPGAReg35(handle);
  if (!whole) {
    hvxccd_log(4, "HVXCCD|%s|GetSingleFrame|no whole frame in the DDR read", how.unit);
    return kFail;
  }
  if (how.beep_when_read) beep(2000, 100);
  hvxccd_log(4,
             "HVXCCD|%s|GetSingleFrame|Finished all read work  chipoutputsizex * chipoutputsizey * chipoutputbits_t / "
             "8=%d",
             how.unit, static_cast<int>(length));
  // Sees the samples in the camera's byte order and before re-alignment; a hook that needs host
  // order has to swap for itself.
  if (how.prepare) how.prepare(*this, raw);
  if (how.realign) PixelReAlignment(handle, raw, chipoutputsizex, chipoutputsizey, depth, readmode);
  // The GPS header stays in the camera's byte order.
  const uint64_t delivered = frame_bytes(*width, *height, cambits) * camchannels;
  // The smallest bound wins: a chip width of 6000 with a delivered region of 100 x 20 at 8 bits
  // and one channel keeps 2000 bytes, so the copy back at the end stays within the caller's image.
  const size_t header = static_cast<size_t>(std::min<uint64_t>({chipoutputsizex, length, delivered, kGpsArrayBytes}));
  const bool gps = how.keeps_gps && isGPSOn == 1;
  // Taken after re-alignment and before the swap below, which would exchange the header's bytes
  // along with the pixels.
  if (gps) std::memcpy(gpsarray.get(), raw, header);
  swapChipBytes(raw);
  // Grows the frame in place from two to four bytes a pixel. The buffer check above used the
  // larger of both depths to leave room for this.
  if (cambits == 32 && chipoutputbits == 16) Convert16To32(raw, chipoutputsizex, chipoutputsizey);
  hvxccd_log(4, debayeronoff ? "HVXCCD|%s|GetSingleFrame|debayer" : "HVXCCD|%s|GetSingleFrame|no debayer", how.unit);
  if (deliverFrame(chipFrameStep(), frame) != 0) return kFail;
  singleframestate = 5;
  // Comes after the frame step, which would otherwise write pixels over it. The header replaces
  // the first bytes of the image.
  if (gps) std::memcpy(frame, gpsarray.get(), header);
  return 0;
}

uint32_t HVX5IIIBASE::GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                   uint32_t* channels, uint8_t* frame) {
  return liveRoad(handle, width, height, bpp, channels, frame, false);
}

uint32_t HVX5IIIBASE::liveRoad(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                               uint32_t* channels, uint8_t* frame, bool generic) {
  const char* unit = generic ? "HVX5IIICOMMON" : "HVX5IIIBASE";
  if (!regionFits()) {
    if (generic)
      hvxccd_log(4,
                 "HVXCCD|HVX5IIICOMMON|GetLiveFrame|(roixstart=%d + roixsize=%d > chipoutputsizex=%d) || "
                 "(roiystart=%d + roiysize=%d > chipoutputsizey=%d)",
                 roixstart, roixsize, chipoutputsizex, roiystart, roiysize, chipoutputsizey);
    return kFail;
  }
  camchannels = debayeronoff ? 3 : 1;
  reportSize(width, height);
  *bpp = cambits;
  *channels = camchannels;
  // Asked before UpdateParameters runs, because the number of frames to drop depends on whether a
  // change is still waiting at this point.
  badframenum = updatePending() ? updateskipframes : 0;
  if (liverunning == 1) UpdateParameters(handle);
  // Depth and length are computed after UpdateParameters, which may change the chip output; older
  // values would no longer match the frames.
  const uint32_t bits = rounded_bits(chipoutputbits);
  const uint64_t length = frame_bytes(chipoutputsizex, chipoutputsizey, bits);
  // The raw buffer holds the frame as read and as converted (to 32 bits, say).
  if (!rawarray || !roiarray || !frame ||
      frame_bytes(chipoutputsizex, chipoutputsizey, std::max(bits, cambits)) > rawarray_mem_len)
    return kFail;
  if (!takeRawFrame(handle, length)) {
    // From 10 ms of exposure on, a miss costs a pause of 1 ms, which eases the caller's polling.
    // Shorter exposures return at once.
    if (camtime >= 10000) hvxccd_sleepMs(1);
    return kFail;
  }
  ++skipframecount;
  if (generic) hvxccd_log(4, "HVXCCD|3A HVX5IIICOMMON|GetLiveFrame|readnum,badframenum %d %d", skipframecount, badframenum);
  // With updateskipframes at 1 and a change waiting, the first whole frame counts 1 and is
  // dropped. If nothing is waiting at the next call, badframenum is 0, the count of 2 passes and
  // starts again from 0.
  if (skipframecount <= badframenum) {
    hvxccd_log(4, "HVXCCD|3A %s|GetLiveFrame|SKIP one frame", unit);
    // The generic camera answers the length it read: not 0, so still no frame for the caller.
    return generic ? static_cast<uint32_t>(length) : kFail;
  }
  skipframecount = 0;
  uint8_t* raw = rawarray.get();
  // Pixel order comes first, while the samples are still as the camera sent them; the GPS copy,
  // the swap and the depth conversion follow in that order and each work on the result.
  PixelReAlignment(handle, raw, chipoutputsizex, chipoutputsizey, bits, readmode);
  const uint64_t gps_bytes = std::min({uint64_t{kGpsHeaderRows} * chipoutputsizex, kGpsArrayBytes, length});
  if (isGPSOn == 1) std::memcpy(gpsarray.get(), raw, static_cast<size_t>(gps_bytes));
  swapChipBytes(raw);
  if (cambits == 8 && chipoutputbits > 8) {
    // Needs host byte order, so it stands after the swap: before it, the byte taken as the high
    // one would be the low one.
    Convert16To8HighByte(raw, chipoutputsizex, chipoutputsizey);
  } else if (!generic && cambits == 32 && chipoutputbits == 16) {
    Convert16To32(raw, chipoutputsizex, chipoutputsizey);
  }
  // Averaging is used when the setting asks for it and the camera is not the generic one;
  // otherwise the bins are summed.
  if (deliver(frame, !generic && Use_Average_Binning == 1) != 0) return kFail;
  if (isGPSOn == 1) {
    hvxccd_log(4, "HVXCCD|%s|GetLiveFrame|copy gps info to ImgData", unit);
    // Over the image's start, never past the image itself.
    const uint64_t header = std::min(gps_bytes, image_bytes(*width, *height, *bpp, *channels));
    std::memcpy(frame, gpsarray.get(), static_cast<size_t>(header));
    logGpsHeader(unit, generic, true);
  }
  return 0;
}

// Takes its frame from the same engine queue as the live road, so BeginSingleExposure has to arm
// it first. A miss returns -1 and the caller asks again.
uint32_t HVX5IIIBASE::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                                     uint32_t* bpp, uint32_t* channels, uint8_t* frame) {
  if (!regionFits()) return kFail;
  camchannels = debayeronoff ? 3 : 1;
  reportSize(width, height);
  *bpp = cambits;
  *channels = camchannels;
  badframenum = updatePending() ? updateskipframes : 0;
  if (liverunning == 1) UpdateParameters(handle);
  const uint32_t bits = rounded_bits(chipoutputbits);
  const uint64_t length = frame_bytes(chipoutputsizex, chipoutputsizey, bits);
  if (!rawarray || !roiarray || !frame ||
      frame_bytes(chipoutputsizex, chipoutputsizey, std::max(bits, cambits)) > rawarray_mem_len)
    return kFail;
  if (!takeRawFrame(handle, length)) {
    // Pauses on each miss whatever the exposure, while the live road does so from 10 ms on.
    hvxccd_sleepMs(1);
    return kFail;
  }
  uint8_t* raw = rawarray.get();
  const uint64_t gps_bytes = std::min({uint64_t{kGpsHeaderRows} * chipoutputsizex, kGpsArrayBytes, length});
  // Saved before the swap, as on the live road, so that logGpsHeader can read the fields most
  // significant byte first.
  if (isGPSOn == 1) std::memcpy(gpsarray.get(), raw, static_cast<size_t>(gps_bytes));
  swapChipBytes(raw);
  // Single frames use the summing bin here, whatever Use_Average_Binning says.
  if (deliver(frame, false) != 0) return kFail;
  if (isGPSOn == 1) {
    hvxccd_log(4, "HVXCCD|HVX5IIIBASE|GetLiveFrame|copy gps info to ImgData");
    // Over the image's start, never past the image itself.
    const uint64_t header = std::min(gps_bytes, image_bytes(*width, *height, *bpp, *channels));
    std::memcpy(frame, gpsarray.get(), static_cast<size_t>(header));
    // The last argument ends the log after the fixed fields, without the search for raw data that
    // the live road makes.
    logGpsHeader("HVX5IIIBASE", false, false);
  }
  return 0;
}
