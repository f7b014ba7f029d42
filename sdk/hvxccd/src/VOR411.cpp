// VOR411: the 14304 x 10748 camera of 3.76 um pixels. The constructor is with its family base.

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"
#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

constexpr uint32_t kControls[] = {0,  1,  5,  6,  7,  8,  10, 14, 15, 16, 18, 21, 22, 23,
                                  24, 34, 35, 42, 48, 57, 58, 59, 60, 66};

// Each row reads control, minimum, maximum, step.
constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 4000, 1},              {CONTROL_WBBLUE, 1, 4000, 1},
    {CONTROL_WBGREEN, 1, 4000, 1},            {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 339, 1},                {CONTROL_OFFSET, 0, 255, 1},
    {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_SPEED, 0, 1, 1},
    {CONTROL_BITSMODE, 8, 16, 8},             {CONTROL_USBTRAFFIC, 0, 60, 1},
    {CONTROL_COOLTEMP, -50, 50, 0.5},         {CONTROL_COOLPWM, 0, 255, 1},
    {CONTROL_SETCOOLPWM, 0, 255, 1},          {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
};

// These four bytes stand directly before the pixels of a frame; readDdrFrame keeps only what
// follows them.
constexpr uint8_t kFrameHead[4] = {0xEE, 0x11, 0xDD, 0x22};
// Large packets fetch the bulk of a frame, and small ones then take what is left in the DDR, where
// a large request could ask for more than is there.
constexpr uint32_t kPacket = 16384, kTailPacket = 2048;
constexpr uint32_t kPacketTimeoutMs = 10000, kTailTimeoutMs = 1000;
// A frame head that ends a packet this early in the gathered data restarts a zeroed frame.
constexpr uint64_t kLastClearingStart = 16383999;
// Failed packets in a row after which a read gives up.
constexpr int kFailuresInARow = 10;
// The DDR amount the read waits for stays this far below one frame (4-byte units).
constexpr int32_t kDdrMargin = 56320, kDdrLeast = 5120;
// In 4-byte units like the DDR level, so about 4 MB; a frame with a higher target is polled every
// 300 ms instead of every 100 ms.
constexpr int32_t kLongWaitTarget = 1024000;

// Rounds up to whole bytes: 8 stays 8 and 12 becomes 16.
uint32_t rounded_bits(uint32_t bits) { return (bits + 7) / 8 * 8; }

// Clamping comes before the cast because converting a double outside the range of the integer type
// is undefined.
uint16_t to_word(double v) { return static_cast<uint16_t>(hvxccd_saturate(v, 0, 65535)); }

}  // namespace

// Fixes the depth by stream mode: 16 bits for single frames (mode 0), 8 bits otherwise. cambits
// and chipoutputbits have to change together, since SetChipResolution computes its byte count from
// the first and readDdrFrame its frame size from the second.
uint32_t VOR411::InitChipRegs(hvxccd_handle* handle) {
  skipframecount = 0;
  hvxccd_log(4, "HVXCCD|VOR411|InitChipRegs|chip size %d x %d", ccdimagew, ccdimageh);
  usbspeed = 0;
  if (streammode == 0) {
    cambits = chipoutputbits = 16;
    LowLevelA0(handle, 1, 0, 0, 0);
    hvxccd_sleepMs(200);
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

uint32_t VOR411::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  // Up to gain 100 only the analog word moves, from 0 to 4000, while the digital word rests at 16;
  // above that the analog word stays at 4000 and each step adds one to the digital word. Gain 50
  // sends 2000 and 16, gain 339 sends 4000 and 255.
  const double analog = gain <= 100 ? gain / 100 * 4000 : 4000;
  const double digital = gain <= 100 ? 16 : gain - 100 + 16;
  LowLevelA4(handle, to_word(analog), to_word(digital), 0, 0, 0, 0);
  return 0;
}

uint32_t VOR411::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  LowLevelA8(handle, to_word(16 * offset), 0, 0, 0, 0, 0);
  return 0;
}

uint32_t VOR411::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  camtime = microseconds;
  // The time goes out as a 32-bit number of microseconds. The largest exposure in kRanges,
  // 3600000000, still fits; a longer one is clamped to 4294967295, while camtime keeps the value
  // as given.
  LowLevelA3(handle, static_cast<uint32_t>(hvxccd_saturate(microseconds, 0, std::numeric_limits<uint32_t>::max())));
  isexposureupdate = 1;
  return 0;
}

// The value is only stored; what goes to the camera is the current exposure time again, which also
// raises isexposureupdate. The green and blue setters work the same way.
uint32_t VOR411::SetChipWBRed(hvxccd_handle* handle, double red) {
  camred2green = red;
  return SetChipExposeTime(handle, camtime);
}

uint32_t VOR411::SetChipWBGreen(hvxccd_handle* handle, double green) {
  camgreen = green;
  return SetChipExposeTime(handle, camtime);
}

uint32_t VOR411::SetChipWBBlue(hvxccd_handle* handle, double blue) {
  camblue2green = blue;
  return SetChipExposeTime(handle, camtime);
}

uint32_t VOR411::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  return rangeFromTable(kRanges, id, min, max, step);
}

uint32_t VOR411::IsChipHasFunction(CONTROL_ID id) {
  // For colour the answer is debayerformat itself and not the 0 that means yes for the other
  // controls, so a caller cannot simply test for 0.
  if (id == CAM_COLOR) return debayerformat;
  return listed(kControls, id) ? 0 : kFail;
}

// A depth other than 8 or 16 changes nothing and is not reported as an error. The last region is
// applied again in either case because psize depends on cambits: going from 8 to 16 bits doubles
// it. The return value is that of the region call.
uint32_t VOR411::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  if (bits == 8 || bits == 16) {
    chipoutputbits = cambits = bits;
    LowLevelA7(handle, bits == 16 ? 1 : 0);
  }
  return SetChipResolution(handle, lastx, lasty, lastxsize, lastysize);
}

uint32_t VOR411::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  // The check comes before any member is written, so a refused region leaves the previous one
  // whole.
  if (!regionFitsSensor(x, y, xsize, ysize)) {
    hvxccd_log(4, "HVXCCD|VOR411|SetChipResolution|region %d %d %d %d leaves the sensor", x, y, xsize, ysize);
    return kFail;
  }
  chipoutputx = chipoutputy = 0;
  // The request is in binned pixels and the chip sizes in unbinned ones: 7152 x 5374 at 2x2 gives
  // 14304 x 10748.
  chipoutputsizex = xsize * camxbin;
  chipoutputsizey = ysize * camybin;
  roixstart = roiystart = 0;
  roixsize = chipoutputsizex;
  roiysize = chipoutputsizey;
  onlyStartX = onlyStartY = 0;
  onlySizeX = xsize;
  onlySizeY = ysize;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  totalp = readp = 1;
  camx = roixsize;
  camy = roiysize;
  // The product is formed in 64 bits and clamped before the cast, so it cannot wrap. The whole
  // sensor at 16 bits gives 14304 x 10748 x 16 / 8 = 307478784 bytes.
  psize = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{chipoutputsizex} * chipoutputsizey * cambits / 8, std::numeric_limits<uint32_t>::max()));
  lastx = x;
  lasty = y;
  lastxsize = xsize;
  lastysize = ysize;
  lastcambits = cambits;
  return 0;
}

uint32_t VOR411::SetFocusSetting(hvxccd_handle*, uint32_t, uint32_t) {
  setFocusReadout();
  return 0;
}

uint32_t VOR411::BeginSingleExposure(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|VOR411|BeginSingleExposure|START");
  // Has to be cleared before the read-out, whose loops end as soon as flagquit is set.
  flagquit = 0;
  updateskipframes = 0;
  beep(1000, 100);
  struct Step {
    uint8_t reg, value;
    uint32_t pause_ms;
  };
  // The writes go out in this order with their pauses, 400 ms in all: register 63 goes 0, 1, 0,
  // register 98 is raised and register 57 is pulsed. Register 98 stays at 1 until readDdrFrame
  // sees the data complete and puts it back to 0.
  for (const Step& s : {Step{63, 0, 50}, {63, 1, 50}, {63, 0, 50}, {98, 1, 50}, {57, 1, 100}, {57, 0, 100}}) {
    writeFPGARegister(handle, s.reg, s.value);
    hvxccd_sleepMs(s.pause_ms);
  }
  // singleframestate follows one frame: 1 started, 2 waiting for the DDR, 3 reading packets, 4
  // reading finished, 5 delivered.
  singleframestate = 1;
  hvxccd_log(4, "HVXCCD|VOR411|BeginSingleExposure|END");
  return 0;
}

// Waits until the DDR holds nearly a frame and its level stands still, gathers the data in
// rawarray, finds the frame head and moves the pixels behind it to the start of the buffer. It
// returns false when the buffer is missing or too small, when a packet keeps failing, when
// flagquit is raised or when less than a full frame follows the head.
bool VOR411::readDdrFrame(hvxccd_handle* handle) {
  const uint32_t w = chipoutputsizex, h = chipoutputsizey;
  uint8_t* raw = rawarray.get();
  const uint64_t capacity = rawarray_mem_len;
  const uint64_t frame_bytes = uint64_t{w} * h * rounded_bits(chipoutputbits) / 8;
  if (!raw || frame_bytes > capacity) {
    hvxccd_log(4, "HVXCCD|VOR411|GetSingleFrame|frame of %d bytes does not fit the buffer", static_cast<int>(frame_bytes));
    return false;
  }
  std::memset(raw, 0, static_cast<size_t>(frame_bytes));
  // Counted at two bytes a pixel and divided by 4, the size of a DDR unit. The whole sensor gives
  // 76869696 units, and the target becomes 76869696 - 56320 = 76813376.
  const int64_t approx = int64_t{w} * h * 2 / 4;
  approxddr = static_cast<int32_t>(std::min<int64_t>(approx, std::numeric_limits<int32_t>::max()));
  approxddrtarget = approxddr > kDdrMargin ? approxddr - kDdrMargin : kDdrLeast;
  singleframestate = 2;

  // Each reading is also published in ddrbuffercap, which is why some calls below ignore the
  // result.
  const auto level = [&] {
    const uint32_t units = readFPGAReg4_32bit(handle);
    ddrbuffercap = units;
    return units;
  };
  const uint32_t pause = approxddrtarget > kLongWaitTarget ? 300 : 100;
  const uint64_t target = static_cast<uint64_t>(approxddrtarget);
  // Until the target is there, then until two readings agree.
  uint32_t units = level(), previous = 0;
  while (target > units && !flagquit) {
    previous = units;
    units = level();
    hvxccd_sleepMs(pause);
  }
  // When the very first reading reaches the target, previous is still 0, so this loop takes at
  // least one more reading before the level counts as settled.
  while (units != previous && !flagquit) {
    previous = units;
    units = level();
    hvxccd_sleepMs(pause);
  }
  if (flagquit) return false;

  // The level becomes a count of whole packets less one, which is then scaled down a little, so
  // this loop does not ask for more than the DDR holds; the tail loop fetches the remainder. For
  // 76869696 units: 18767 - 1 = 18766, scaled to 18734.
  int64_t blocks = int64_t{units} * 4 / kPacket - 1;
  singleframestate = 3;
  writeFPGARegister(handle, 98, 0);
  blocks = blocks * 10748 / 10766;
  hvxccd_log(4, "HVXCCD|VOR411|GetSingleFrame|DDR %d, blocks to read %d", static_cast<int>(units),
             static_cast<int>(blocks));

  std::vector<uint8_t> packet(kPacket);
  uint64_t k = 0;
  // The first head in the data, whether a packet ends with it or it lies within the data,
  // starts the frame; from then on nothing restarts it, however its bytes or those after it
  // read.
  bool found = false;
  uint64_t start = 0;     // where the frame begins in `rawarray`
  uint64_t searched = 0;  // the data before this have no head
  // One bulk packet of up to `room` bytes: its length, or -1 after too many failures in a row
  // or a stop request.
  const auto read_packet = [&](uint32_t room, unsigned int timeout_ms) -> int64_t {
    // A success returns at once, so the count starts afresh with each packet. If every attempt
    // times out, giving up takes about 100 s for a large packet and 10 s for a tail packet.
    for (int failures = 0; failures < kFailuresInARow && !flagquit; ++failures) {
      uint32_t moved = 0;
      if (HVXCCDLibusbBulkTransfer(handle, 0x81, packet.data(), room, &moved, timeout_ms) == 0) return moved;
      hvxccd_log(4, "HVXCCD|VOR411|GetSingleFrame|readusb failure");
    }
    return -1;
  };
  // Nothing is kept past the buffer: the surplus of a packet is dropped.
  const auto append = [&](uint64_t length) {
    // k never passes capacity, so the subtraction cannot wrap; once the buffer is full, kept is 0
    // and packets are still taken from the camera but not stored.
    const uint64_t kept = std::min<uint64_t>(length, capacity - k);
    if (kept < length) hvxccd_log(4, "HVXCCD|VOR411|GetSingleFrame|%d bytes past the buffer dropped", static_cast<int>(length - kept));
    std::memcpy(raw + k, packet.data(), static_cast<size_t>(kept));
    k += kept;
  };
  // A head lying whole in the data before `end`.
  const auto seek = [&](uint64_t end) {
    if (found) return;
    const uint64_t at = hvxccd_findFrameHead(raw, searched, end);
    if (at < end) {
      hvxccd_log(4, "HVXCCD|VOR411|GetSingleFrame|frame head found at %d", static_cast<int>(at));
      found = true;
      start = at + 4;
    } else if (end >= 3) {
      // The last three bytes are searched again next time, because a head of four bytes may begin
      // in one packet and end in the next.
      searched = std::max(searched, end - 3);
    }
  };

  for (uint64_t pass = 0; blocks > 0 && !flagquit; ++pass) {
    if (pass > 0 && pass % 100 == 0) level();
    const int64_t l = read_packet(kPacket, kPacketTimeoutMs);
    if (l < 0) return false;
    --blocks;
    // Too short to hold a head, such a packet is dropped, yet it still uses up one of the blocks.
    if (l <= 3) continue;
    const uint64_t at = k;
    append(static_cast<uint64_t>(l));
    // A head within this packet, before its last four bytes, comes first.
    seek(std::min(k, at + static_cast<uint64_t>(l) - 1));
    // The frame begins with the next packet, so k returns to 0 and the data gathered so far is
    // overwritten. The position is that of the last head byte: 16383 when a full first packet ends
    // with it. searched needs no reset, since found makes seek return at once.
    if (!found && std::memcmp(packet.data() + l - 4, kFrameHead, 4) == 0) {
      const uint64_t position = at + static_cast<uint64_t>(l) - 1;
      found = true;
      start = 0;
      k = 0;
      if (position <= kLastClearingStart) std::memset(raw, 0, static_cast<size_t>(frame_bytes));
      hvxccd_log(4, "HVXCCD|VOR411|GetSingleFrame|frame head, start position %d", static_cast<int>(position));
    }
  }
  level();
  // Only whole tail packets are requested: 1000 units are 4000 bytes and give one packet of 2048.
  int64_t rest = int64_t{level()} * 4 / kTailPacket;
  while (rest > 0 && !flagquit) {
    const int64_t l = read_packet(kTailPacket, kTailTimeoutMs);
    if (l < 0) return false;
    --rest;
    append(static_cast<uint64_t>(l));
  }
  hvxccd_log(4, "HVXCCD|VOR411|GetSingleFrame|DDR left %d", static_cast<int>(readFPGAReg4_32bit(handle)));
  singleframestate = 4;
  level();
  beep(500, 100);
  if (flagquit) return false;

  // A head that ends the data has no frame behind it.
  if (k > 0) seek(k - 1);
  // The bytes after the head, all within those gathered, move to the start.
  if (start > 0) std::memmove(raw, raw + start, static_cast<size_t>(k - start));
  const uint64_t gathered = k - start;
  // Only a shortage is an error; bytes beyond one frame just stay behind it in the buffer.
  if (gathered < frame_bytes) {
    hvxccd_log(4, "HVXCCD|VOR411|GetSingleFrame|short read: %d of %d bytes", static_cast<int>(gathered),
               static_cast<int>(frame_bytes));
    return false;
  }
  return true;
}

// Blocks until the frame is read or flagquit is raised. The order matters: readDdrFrame fills
// rawarray, swapChipBytes reorders the bytes there, and deliverFrame writes the result to the
// caller's buffer. A failure at any step returns kFail, and singleframestate does not reach 5.
uint32_t VOR411::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                uint32_t* channels, uint8_t* frame) {
  if (!singleFrameOutputs("VOR411", width, height, bpp, channels)) return kFail;
  badframenum = 0;
  if (!frame || !roiarray || !readDdrFrame(handle)) return kFail;
  swapChipBytes(rawarray.get());
  if (deliverFrame(chipFrameStep(), frame) != 0) return kFail;
  singleframestate = 5;
  return 0;
}

uint32_t VOR411::BeginLiveExposure(hvxccd_handle* handle) {
  armLiveEngine(handle);
  return 0;
}

uint32_t VOR411::StopLiveExposure(hvxccd_handle* handle) {
  stopEngine(handle);
  return 0;
}

uint32_t VOR411::GetDDR(hvxccd_handle*) {
  hvxccd_log(4, "HVXCCD|VOR411|GetDDR|GetDDR %d", ddronoff);
  return ddronoff;
}

double VOR411::GetDDRBufferValue(hvxccd_handle* handle) { return liveDdrLevel(handle, "VOR411"); }

// Leaves the frame as it is.
void VOR411::PixelReAlignment(hvxccd_handle*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t) {}
