/*
 * Turns a requested region of interest into a chip output window plus a software crop, keeps the
 * live engine matched to that window, and adds exposure, status, burst and register operations for
 * models with frame memory. SetChipResolution records the geometry and, on hardware version 1,
 * sends the row window. In live mode UpdateParameters compares the chip output with the last
 * set-up and restarts the engine when they differ. The frame helpers at the end work in place, so
 * the GPS bytes have to be copied out before the channels are gathered and written back
 * afterwards.
 */
#include "sdk/hvxccd/src/hvxccd_window_camera.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

// Rounds a depth up to whole bytes: 12 bits become (12 + 7) / 8 * 8 = 16, while 8 stays 8.
uint32_t rounded_bits(uint32_t bits) { return (bits + 7) / 8 * 8; }

// The bytes are widened to unsigned before the shift; a first byte of 0x80 or more would otherwise
// be shifted into the sign bit of an int.
uint32_t big_endian(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

#if defined(__SSE2__)
// Eight groups of eight 16-bit pixels (128 bytes from `from`) transposed: pixel l of the
// eight groups lands at `to` + l x `stride` as eight pixels in a row.
void transpose_8x8_16(const uint8_t* from, uint8_t* to, size_t stride) {
  __m128i a[8];
  for (int i = 0; i < 8; ++i) a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i));
  __m128i t[8], u[8];
  for (int i = 0; i < 4; ++i) {
    // Interleaves neighbouring groups: t[0] holds pixel 0 of groups 0 and 1, then pixel 1 of both,
    // up to pixel 3.
    t[i] = _mm_unpacklo_epi16(a[2 * i], a[2 * i + 1]);
    t[i + 4] = _mm_unpackhi_epi16(a[2 * i], a[2 * i + 1]);
  }
  // t[0..3]: pixels 0-3 of the group pairs, t[4..7]: pixels 4-7.
  for (int h = 0; h < 2; ++h) {
    const __m128i* v = &t[4 * h];
    // Joins pairs into fours: for h = 0, u[0] holds pixels 0 and 1 of groups 0-3 and u[2] the same
    // pixels of groups 4-7; u[1] and u[3] hold pixels 2 and 3.
    u[4 * h + 0] = _mm_unpacklo_epi32(v[0], v[1]);
    u[4 * h + 1] = _mm_unpackhi_epi32(v[0], v[1]);
    u[4 * h + 2] = _mm_unpacklo_epi32(v[2], v[3]);
    u[4 * h + 3] = _mm_unpackhi_epi32(v[2], v[3]);
  }
  for (int h = 0; h < 2; ++h)
    for (int k = 0; k < 2; ++k) {
      // lo comes from groups 0-3 and hi from groups 4-7, so joining their halves completes two
      // output rows. With h = 1 and k = 0, u[4] and u[6] give pixels 4 and 5.
      const __m128i lo = u[4 * h + k], hi = u[4 * h + 2 + k];
      const int l = 4 * h + 2 * k;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + stride * l), _mm_unpacklo_epi64(lo, hi));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + stride * (l + 1)), _mm_unpackhi_epi64(lo, hi));
    }
}
#endif

}  // namespace

Row_Window_Camera::Row_Window_Camera(const char* unit, uint32_t rows) : unit_(unit), rows_(rows) {}

uint64_t Row_Window_Camera::chipFrameBytes() const {
  // The first factor is widened so the product is formed in 64 bits. 2048 x 2048 pixels at 12 bits
  // count as 16 bits each, which gives 8388608 bytes.
  return uint64_t{chipoutputsizex} * chipoutputsizey * rounded_bits(chipoutputbits) / 8;
}

uint32_t Row_Window_Camera::readModeCount(std::span<const Window_Read_Mode> modes, uint32_t* number) {
  if (!number) return kFail;
  *number = static_cast<uint32_t>(modes.size());
  return 0;
}

uint32_t Row_Window_Camera::readModeSize(std::span<const Window_Read_Mode> modes, uint32_t mode, uint32_t* width,
                                         uint32_t* height) {
  const bool known = mode < modes.size();
  // Both sizes are written even for an unknown mode, so the caller gets zeros instead of old
  // values; a null pointer skips that output.
  if (width) *width = known ? modes[mode].width : 0;
  if (height) *height = known ? modes[mode].height : 0;
  return known ? 0 : kFail;
}

uint32_t Row_Window_Camera::readModeName(std::span<const Window_Read_Mode> modes, uint32_t mode, char* name) {
  const bool known = mode < modes.size();
  const char* text = known ? modes[mode].name : "NON-EXIST";
  // Copies the terminator too and knows no buffer length: the caller must provide room for the
  // longest name in the table, and at least 10 bytes for "NON-EXIST".
  if (name) std::memcpy(name, text, std::strlen(text) + 1);
  return known ? 0 : kFail;
}

uint32_t Row_Window_Camera::chooseReadMode(std::span<const Window_Read_Mode> modes, uint32_t wanted,
                                           uint32_t& mode) {
  if (wanted >= modes.size()) return kFail;
  mode = wanted;
  return 0;
}

uint32_t Row_Window_Camera::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                              uint32_t ysize) {
  if (!regionFitsSensor(x, y, xsize, ysize)) {
    hvxccd_log(4, "HVXCCD|%s|SetChipResolution|x + xsize > %d || y + ysize > %d", unit_, ccdimagew, ccdimageh);
    return kFail;
  }
  // The bins count too: the same region at other bins is another readout.
  if (x == lastx && y == lasty && xsize == lastxsize && ysize == lastysize && cambits == lastcambits &&
      camxbin == lastcamxbin && camybin == lastcamybin) {
    hvxccd_log(4, "HVXCCD|%s|SetChipResolution|the resolution seems like the last time", unit_);
    return 0;
  }
  // Hands over the region in binned pixels and its size in sensor pixels: 1024 columns at bin 2 go
  // in as 1024 and as 2048.
  rememberRegion(x, y, xsize, ysize, xsize * camxbin, ysize * camybin);
  hvxccd_log(4, "HVXCCD|%s|SetChipResolution|the real resolution is %dx%d", unit_, xsize, ysize);
  chipoutputx = chipoutputy = 0;
  chipoutputsizex = outputWidth();
  // The crop start is in sensor pixels, because the chip output is not binned: x = 100 at bin 2
  // starts at column 200.
  roixstart = camxbin * x;
  if (version == 1) {
    // The camera reads the region's rows only.
    roiystart = 0;
    chipoutputsizey = roiysize;
    // The row offset goes to the camera here, which is why the software crop starts at row 0. With
    // y = 100 at bin 2 the camera starts at row 200, and adding the offset to roiystart as well
    // would count it twice.
    LowLevelA2(handle, 0, 0, 0, static_cast<uint16_t>(roiysize), static_cast<uint16_t>(camybin * y));
  } else {
    // The output covers all rows of the sensor, so the row offset stays in the software crop.
    roiystart = camybin * y;
    chipoutputsizey = rows_;
  }
  // The packet of the frame the new window gives.
  psize = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{chipoutputsizex} * chipoutputsizey * cambits / 8, std::numeric_limits<uint32_t>::max()));
  // Has to come last: it needs the crop start and the chip output size, and both branches above
  // have set them by now.
  clampRegionToReadout(unit_);
  return 0;
}

void Row_Window_Camera::restartLive(hvxccd_handle* handle) {
  const uint32_t depth = rounded_bits(chipoutputbits);
  // The engine gets the depth in whole bytes and the matching frame length, held to 32 bits. The
  // set-up comes before the start, so no transfer begins with the old frame size.
  InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, depth,
                  static_cast<uint32_t>(std::min<uint64_t>(chipFrameBytes(), std::numeric_limits<uint32_t>::max())));
  BeginAsyQCamLive(handle);
  // UpdateParameters reads this flag: while it is not 1, even an unchanged chip output leads to a
  // new set-up.
  liverunning = 1;
}

void Row_Window_Camera::UpdateParameters(hvxccd_handle* handle) {
  if (!live()) return;
  if (chipoutputsizex == lastLiveSizeX && chipoutputsizey == lastLiveSizeY && chipoutputbits == lastLiveBits &&
      liverunning == 1)
    return;
  // The depth as found: where the set-up chooses another, the next call sets up once more.
  lastLiveSizeX = chipoutputsizex;
  lastLiveSizeY = chipoutputsizey;
  lastLiveBits = chipoutputbits;
  // Runs before restartLive, which takes both the depth and the frame length from chipoutputbits.
  chooseLiveDepth(handle);
  restartLive(handle);
}

Ddr_Window_Camera::Ddr_Window_Camera(const char* unit, uint32_t rows, uint8_t live_skip)
    : Row_Window_Camera(unit, rows), liveSkip_(live_skip) {}

void Ddr_Window_Camera::initStreamMode(hvxccd_handle* handle, uint8_t read_mode, uint32_t live_speed) {
  if (!live()) {
    usbspeed = 1;
    // The transfer depth and the chip output depth are set together in both modes, since psize is
    // computed from the first and the live frame length from the second.
    cambits = chipoutputbits = 16;
    hvxccd_log(4, "HVXCCD|%s|InitChipRegs|Init to Single Frame Mode LowLevel A0 01", unit());
    for (int i = 0; i < 2; ++i) {
      LowLevelA0(handle, 1, 0, 0, read_mode);
      hvxccd_sleepMs(200);
    }
    // A single exposure must deliver its one frame, so none are dropped; live mode drops liveSkip_
    // frames instead.
    updateskipframes = 0;
  } else {
    usbspeed = live_speed;
    cambits = chipoutputbits = 8;
    hvxccd_log(4, "HVXCCD|%s|InitChipRegs|Init to Single Frame Mode LowLevel A0 00", unit());
    LowLevelA0(handle, 0, 0, 0, read_mode);
    hvxccd_sleepMs(200);
    updateskipframes = liveSkip_;
  }
}

void Ddr_Window_Camera::readVersion(hvxccd_handle* handle) {
  // Cleared first, so a query that brings no answer counts as version 0.
  uint8_t b[64] = {};
  readStatusD5(handle, 6, b);
  // SetChipResolution branches on this value, so it has to be read before the first region is set;
  // otherwise the default of 0 selects the full-height readout.
  version = b[0] == 1 ? 1 : 0;
  hvxccd_log(4, "HVXCCD|%s|InitChipRegs|version=%d", unit(), version);
}

void Ddr_Window_Camera::detectHumiditySensor(hvxccd_handle* handle) {
  // An unanswered query leaves the prepared zero: no sensor.
  uint8_t b[64] = {};
  readStatusD5(handle, 2, b);
  hasHumiditySensor = b[0] != 0 ? 1 : 0;
  hvxccd_log(4, "HVXCCD|%s|InitChipRegs|hasHumiditySensor = %d", unit(), hasHumiditySensor);
}

void Ddr_Window_Camera::sendExposure(hvxccd_handle* handle, double microseconds) {
  // Keeps the exposure as requested; only the value sent is limited. A request of 5000000000
  // microseconds is stored as such but sent as 4294967295.
  camtime = microseconds;
  LowLevelA3(handle, static_cast<uint32_t>(hvxccd_saturate(microseconds, 0, std::numeric_limits<uint32_t>::max())));
  isexposureupdate = 1;
}

uint32_t Ddr_Window_Camera::BeginSingleExposure(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|%s|BeginSingleExposure|START", unit());
  // Cleared before the exposure starts, so a stop left over from an earlier frame does not end
  // this one.
  flagquit = 0;
  updateskipframes = 0;
  beep(1000, 100);
  LowLevelA6(handle, 0);
  singleframestate = 1;
  hvxccd_log(4, "HVXCCD|%s|BeginSingleExposure|END", unit());
  return 0;
}

uint32_t Ddr_Window_Camera::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                           uint32_t* channels, uint8_t* frame) {
  hvxccd_log(4, "HVXCCD|%s|GetSingleFrame|START", unit());
  // The GPS record is put at the frame's start by the re-alignment.
  Ddr_Single_Frame how;
  how.unit = unit();
  // The model's own readout choices come from ddrRead; the rest of the record is the same for all
  // cameras of this class.
  how.level_counter = ddrRead.levelForm;
  how.keeps_gps = false;
  how.reserved_last = ddrRead.lastCycleReserve;
  how.beep_when_read = ddrRead.beepWhenRead;
  const uint32_t r = ddrSingleFrame(handle, how, width, height, bpp, channels, frame);
  if (r == 0) hvxccd_log(4, "HVXCCD|%s|GetSingleFrame|END", unit());
  return r;
}

uint32_t Ddr_Window_Camera::BeginLiveExposure(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|%s|BeginLiveExposure|BeginLiveExposure   START   cambits = %d", unit(), cambits);
  armLiveEngine(handle);
  hvxccd_log(4, "HVXCCD|%s|BeginLiveExposure|BeginLiveExposure   END", unit());
  return 0;
}

uint32_t Ddr_Window_Camera::GetHumidity(hvxccd_handle* handle, double* humidity) {
  return readChamberSensor(handle, hasHumiditySensor != 0, 1, 100.0, unit(), "Humidity", "Humidity", "humidity",
                           humidity);
}

uint32_t Ddr_Window_Camera::GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) {
  if (!buffer) return kFail;
  if (fpga > 1) {
    // An unknown FPGA number still clears the four bytes, so a caller that ignores the result does
    // not read an old version.
    std::memset(buffer, 0, 4);
    return kFail;
  }
  for (uint8_t i = 0; i < 4; ++i) {
    // Byte i comes from register 200 + i, so the buffer follows the register order.
    const auto reg = static_cast<uint8_t>(200 + i);
    buffer[i] = fpga == 0 ? readTitanFPGA(handle, reg) : readTitanFPGA1(handle, reg);
  }
  return 0;
}

uint32_t Ddr_Window_Camera::GetPreciseExposureInfo(hvxccd_handle* handle, uint32_t* a, uint32_t* b, uint32_t* c,
                                                   uint32_t* d, uint32_t* e, uint32_t* f, uint8_t* flag) {
  uint8_t block[64] = {};
  const int r = readStatusD5(handle, 14, block);
  uint32_t* const words[] = {a, b, c, d, e, f};
  // Word i lies in bytes 4i to 4i + 3, so the six words fill bytes 0-23: bytes 0, 0, 1, 2 give
  // 258. The outputs are written even when the status read failed, so the caller has to check the
  // result; null pointers are skipped.
  for (size_t i = 0; i < 6; ++i)
    if (words[i]) *words[i] = big_endian(&block[4 * i]);
  if (flag) *flag = block[32];
  return static_cast<uint32_t>(r);
}

uint32_t Ddr_Window_Camera::GetDDR(hvxccd_handle*) {
  hvxccd_log(4, "HVXCCD|%s|GetDDR|GetDDR %d", unit(), ddronoff);
  return ddronoff;
}

double Ddr_Window_Camera::GetDDRBufferValue(hvxccd_handle* handle) { return liveDdrLevel(handle, unit()); }

uint32_t Ddr_Window_Camera::writeFPGA1(hvxccd_handle* handle, uint16_t value) {
  // Only the low byte of the value is sent: 0x1234 writes 0x34.
  writeFPGARegisterBD(handle, 131, static_cast<uint8_t>(value));
  return 0;
}

uint32_t Ddr_Window_Camera::BurstModeEnd(hvxccd_handle* handle, uint16_t value) {
  // The value is split over two registers, high byte first: 0x1234 writes 0x12 to 132 and 0x34 to
  // 133.
  writeFPGARegisterBD(handle, 132, highByte16(value));
  writeFPGARegisterBD(handle, 133, lowByte16(value));
  return 0;
}

uint32_t Ddr_Window_Camera::EnableBurstCountFun(hvxccd_handle* handle, uint8_t on) {
  writeFPGARegister(handle, 141, on != 0 ? 1 : 0);
  return 0;
}

uint32_t Ddr_Window_Camera::EnableBurstMode(hvxccd_handle* handle, uint8_t on) {
  writeFPGARegisterBD(handle, 130, on != 0 ? 1 : 0);
  updateskipframes = on != 0 ? 0 : 1;
  return 0;
}

uint32_t Ddr_Window_Camera::ResetFrameCounter(hvxccd_handle* handle) {
  // The reset is a pulse: register 35 goes to 0 and then back to 1, and both writes are needed in
  // this order.
  writeFPGARegister(handle, 35, 0);
  writeFPGARegister(handle, 35, 1);
  return 0;
}

uint32_t Ddr_Window_Camera::SetBurstIDLE(hvxccd_handle* handle) {
  // Register 8 is set to idle before the counter is reset; ReleaseBurstIDLE sets it back to 1.
  writeFPGARegisterBD(handle, 8, 0);
  return ResetFrameCounter(handle);
}

uint32_t Ddr_Window_Camera::ReleaseBurstIDLE(hvxccd_handle* handle) {
  writeFPGARegisterBD(handle, 8, 1);
  return 0;
}

uint32_t Ddr_Window_Camera::SetBurstModePatchNumber(hvxccd_handle* handle, uint32_t number) {
  writeFPGAReg41_44(handle, number);
  return 0;
}

uint32_t Ddr_Window_Camera::SetWriteFPGA(hvxccd_handle* handle, uint8_t number, uint8_t reg, uint8_t value) {
  if (number == 0)
    writeFPGARegister(handle, reg, value);
  else if (number == 1)
    writeFPGARegisterBD(handle, reg, value);
  else
    return kFail;
  return 0;
}

uint32_t Ddr_Window_Camera::EnableImageOSD(hvxccd_handle*, uint32_t on) {
  // Only stored in the object; nothing is sent to the camera.
  imageOSD = static_cast<int32_t>(on);
  return 0;
}

bool Ddr_Window_Camera::keepGpsRecord(const uint8_t* frame, uint64_t length, uint8_t (&kept)[kGpsKept]) const {
  // The frame must hold at least 4 + 512 = 516 bytes, or the copy would read past its end.
  if (isGPSOn != 1 || !frame || length < kGpsSkip + kGpsKept) return false;
  std::memcpy(kept, frame + kGpsSkip, kGpsKept);
  return true;
}

void Ddr_Window_Camera::putGpsRecord(uint8_t* frame, const uint8_t (&kept)[kGpsKept]) {
  // Call only after keepGpsRecord returned true; that also proves the frame is long enough for
  // these 512 bytes. The pixels underneath are overwritten.
  std::memcpy(frame, kept, kGpsKept);
}

void Ddr_Window_Camera::gatherChannels(uint8_t* frame, uint32_t width, uint32_t rows, uint32_t pixel_bytes,
                                       uint32_t channels) {
  // A width that does not divide evenly into channels leaves the frame as it is. With width 16 and
  // 8 channels there are 2 columns each, and pixel 9 (group 1, channel 1) moves to column 1 x 2 +
  // 1 = 3.
  if (!frame || channels == 0 || width % channels != 0) return;
  const uint32_t columns = width / channels;  // of each channel
  const size_t row_bytes = size_t{width} * pixel_bytes;
  // One row is enough as scratch because no pixel leaves its row; it is allocated once and reused
  // for each row.
  std::vector<uint8_t> scratch(row_bytes);
  // The pixel size is a template argument, so each memcpy below has a length fixed at compile
  // time.
  const auto gather = [&]<size_t bytes>() {
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t* row = frame + size_t{r} * row_bytes;
      std::memcpy(scratch.data(), row, row_bytes);
      const uint8_t* from = scratch.data();
      // The target is filled from left to right, channel by channel, while the source index jumps
      // by `channels` pixels from group to group.
      for (uint32_t l = 0; l < channels; ++l)
        for (uint32_t g = 0; g < columns; ++g, row += bytes)
          std::memcpy(row, from + (size_t{g} * channels + l) * bytes, bytes);
    }
  };
#if defined(__SSE2__)
  // The usual case, 16-bit pixels in eight channels, as 8 x 8 transposes.
  if (pixel_bytes == 2 && channels == 8 && columns % 8 == 0) {
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t* row = frame + size_t{r} * row_bytes;
      std::memcpy(scratch.data(), row, row_bytes);
      // Eight groups per step: group g starts at scratch byte g x 16 and its pixels go to column g
      // of each channel. For a width of 2048, g = 8 reads from byte 128 and writes at row bytes
      // 16, 528 and so on, 512 bytes apart.
      for (uint32_t g = 0; g < columns; g += 8) transpose_8x8_16(scratch.data() + size_t{g} * 16, row + size_t{g} * 2, size_t{columns} * 2);
    }
    return;
  }
#endif
  // Pixels of another size than one or two bytes are left in arrival order.
  if (pixel_bytes == 1)
    gather.template operator()<1>();
  else if (pixel_bytes == 2)
    gather.template operator()<2>();
}
