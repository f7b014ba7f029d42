/*
 * Turns region, depth, gain, offset and exposure into 8-bit sensor register writes. The gain and
 * offset setters store their value and run the exposure setter, which works out line and frame
 * length and sends timing, black level and gain together. SetChipResolution programs the window
 * and leaves the reference line and frame lengths that the exposure setter starts from, so the
 * timing registers follow a new window or depth at the next exposure, gain or offset call. Setting
 * the depth runs the last region again, because line length and frame size depend on it.
 */
#include "sdk/hvxccd/src/ZOZ5AZE185BASE.h"

#include <algorithm>
#include <array>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_stream_sensor.h"

#define HVX185_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|ZOZ5AZE185BASE|" operation "|" format __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kColumns = 1952, kRows = 1242;  // the sensor's readable area

// Rounds up to a multiple of four and leaves multiples as they are: 1200 stays 1200, 1201 becomes
// 1204.
uint32_t round_up4(uint32_t v) { return (v + 3) / 4 * 4; }

// Gain 0 to 48 in register units of 0.3 dB: gain x 10 / 3, rounded.
constexpr std::array<uint8_t, 49> make_gain_codes() {
  std::array<uint8_t, 49> codes{};
  // Integer form of the rounding: adding 3, half of the divisor 6, before dividing turns
  // truncation into rounding. Gain 2 gives 43 / 6 = 7, and gain 48 gives 963 / 6 = 160, which
  // still fits a byte.
  for (uint32_t g = 0; g < codes.size(); ++g) codes[g] = static_cast<uint8_t>((g * 20 + 3) / 6);
  return codes;
}
constexpr std::array<uint8_t, 49> kGainCodes = make_gain_codes();

constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 255, 1},               {CONTROL_WBBLUE, 1, 255, 1},
    {CONTROL_WBGREEN, 1, 255, 1},             {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 48, 1},                 {CONTROL_OFFSET, 0, 511, 1},
    {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_BITSMODE, 8, 16, 8},
    {CONTROL_USBTRAFFIC, 0, 30, 1},           {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
    {CONTROL_AMPV, 0, 2, 1},
};

}  // namespace

ZOZ5AZE185BASE::ZOZ5AZE185BASE() : Streaming_Sensor("ZOZ5AZE185BASE") {
  ccdimagew = camx = 1920;
  ccdimageh = camy = 1200;
  ccdpixelw = ccdpixelh = 3.75;
  ccdchipw = 15.0;
  ccdchiph = 12.5;
  usbep = 0x81;
  intinlen = 64;
  cambits = 16;
  chipoutputbits = 8;
  camchannels = 1;
  usbtraffic = 30;
  usbspeed = 1;
  camtime = 20000;
  camgain = 30;
  camoffset = 0;
  camred2green = camgreen = camblue2green = 64;
  debayerformat = 4;
  streammode = 0;
  resolutionmode = 0;
  flagquit = 1;
  updateskipframes = 1;
  // The line until the first window sets it.
  hmax_ref = is_superspeed ? (cambits == 8 ? 832 : 1664) : (cambits == 8 ? 5530 : 10260);
}

ZOZ5AZE185BASE::~ZOZ5AZE185BASE() = default;

uint8_t ZOZ5AZE185BASE::gainCode(double gain) {
  // The table has 49 entries, so holding the gain to 0..48 also keeps the index inside it.
  return kGainCodes[static_cast<size_t>(hvxccd_saturate(gain, 0, 48))];
}

void ZOZ5AZE185BASE::writeSensorRegister(hvxccd_handle* handle, uint16_t reg, uint8_t value) {
  vendTXD_Ex(handle, 0xB8, 0, reg, &value, 1);
}

uint32_t ZOZ5AZE185BASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0) HVX185_LOG("GetControlMinMaxStepValue", "GetControlMinMaxStepValue");
  return r;
}

uint32_t ZOZ5AZE185BASE::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  isoffsetupdate = 1;
  HVX185_LOG("SetChipOffset", "camoffset %f", offset);
  return SetChipExposeTime(handle, camtime);
}

uint32_t ZOZ5AZE185BASE::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  isgainupdate = 1;
  HVX185_LOG("SetChipGain", "camgain %f", gain);
  return SetChipExposeTime(handle, camtime);
}

uint32_t ZOZ5AZE185BASE::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  HVX185_LOG("SetChipExposeTime", "SetChipExposeTime");
  camtime = microseconds;
  isexposureupdate = 1;
  const uint8_t zero = 0, one = 1;
  // Request 0xD0 carries 0 here and 1 after the last register write, so the two enclose the whole
  // update; keep them first and last.
  vendTXD_Ex(handle, 0xD0, 0, 0, &zero, 1);
  vendTXD_Ex(handle, 0xC8, 0, 0, &one, 1);
  pllratio = 0.009998222222222223;
  const uint8_t amplifier = camampv == 1 ? 1 : 0;
  vendTXD_Ex(handle, 0xF1, 0, 0, &amplifier, 1);
  // Each traffic step lengthens the line, by 80 on a fast link and 800 on a slow one. At traffic
  // 30 and 16 bits, a window set on a fast link gives 1174 + 2400 = 3574. The sum is made in 64
  // bits and capped at 0xFFFF because the line register pair holds only 16 bits.
  const uint64_t line = is_superspeed ? uint64_t{hmax_ref} + uint64_t{usbtraffic} * 80
                                      : uint64_t{hmax_ref} + uint64_t{usbtraffic} * 800;
  const Stream_Timing t = stream_timing(camtime, pllratio, static_cast<uint32_t>(std::min<uint64_t>(line, 0xFFFF)),
                                        vmax_ref, {0, false, hmax_ref});
  hmax = t.hmax;
  vmax = t.vmax;
  shs = t.shs;
  if (t.pinned) {
    if (cambits == 8)
      HVX185_LOG("SetChipExposeTime", "hmax_min = 0x465;");
    else
      HVX185_LOG("SetChipExposeTime", "hmax_min = 0x8ca;");
    // Only a frame pinned at the counter's end is counted out by the FPGA.
    const auto command = long_frame_command(vmax);
    vendTXD_Ex(handle, 0xF0, 0, 0, command.data(), static_cast<uint16_t>(command.size()));
    // Amplifier setting 0 switches the output on only for these pinned frames, setting 1 has it on
    // for every exposure, and any other value leaves it off in both places.
    const uint8_t on = camampv == 0 || camampv == 1 ? 1 : 0;
    vendTXD_Ex(handle, 0xF1, 0, 0, &on, 1);
  }
  HVX185_LOG("SetChipExposeTime", "hmax %x vmax %x shs %x", hmax, vmax, shs);
  HVX185_LOG("SetChipExposeTime", "exptime %f", camtime);
  const auto black = static_cast<uint16_t>(hvxccd_saturate(camoffset, 0, 0x1FF));
  writeSensorRegister(handle, 0x305E, 0x20);
  // The frame length goes out low byte first, with 20 bits kept over three registers: 1249 (0x4E1)
  // is sent as 0xE1, 0x04, 0x00.
  writeSensorRegister(handle, 0x3018, byte0Of32(vmax));
  writeSensorRegister(handle, 0x3019, byte1Of32(vmax));
  writeSensorRegister(handle, 0x301A, byte2Of32(vmax) & 0x0F);
  writeSensorRegister(handle, 0x301B, byte0Of32(hmax));
  writeSensorRegister(handle, 0x301C, byte1Of32(hmax));
  writeSensorRegister(handle, 0x3020, byte0Of32(shs));
  writeSensorRegister(handle, 0x3021, byte1Of32(shs));
  writeSensorRegister(handle, 0x3022, byte2Of32(shs) & 0x01);
  writeSensorRegister(handle, 0x300A, lowByte16(black));
  writeSensorRegister(handle, 0x300B, highByte16(black) & 0x01);
  writeSensorRegister(handle, 0x3014, gainCode(camgain));
  vendTXD_Ex(handle, 0xD0, 0, 0x3022, &one, 1);
  return 0;
}

uint32_t ZOZ5AZE185BASE::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                           uint32_t ysize) {
  HVX185_LOG("SetChipResolution", "SetChipResolution x=%d y=%d xsize=%d ysize=%d", x, y, xsize, ysize);
  if (!regionWithin(x, y, xsize, ysize, camxbin, camybin, kColumns, kRows)) {
    HVX185_LOG("SetChipResolution", "(x %d + xsize %d) * camxbin %d > 1952 || (y %d + ysize %d) * camybin %d > 1242",
               x, xsize, camxbin, y, ysize, camybin);
    return kFail;
  }
  // Within the sensor, every product fits 32 bits.
  const uint32_t X = round_up4(x * camxbin), Y = round_up4(y * camybin);
  const uint32_t XS = round_up4(xsize * camxbin), YS = round_up4(ysize * camybin);
  // In live mode the sensor itself crops to the region. Otherwise it reads the same full window
  // whatever the region, and the region is located in the frame later. A full 1920 x 1200 live
  // region gives the same 1936 x 1212 window.
  const uint32_t h_start = live() ? X : 0, v_start = live() ? Y : 0;
  const uint32_t width = live() ? XS + 16 : 1936, height = live() ? YS + 12 : 1212;
  // Both checks come before anything changes.
  if (uint64_t{h_start} + width > kColumns || uint64_t{v_start} + height >= kRows) {
    HVX185_LOG("SetChipResolution", "winph + winwh > 1952 || winpv + winwv > 1110 ");
    return kFail;
  }
  // SetChipBitsMode replays these four values, so they keep the caller's binned coordinates,
  // before rounding.
  lastx = x;
  lasty = y;
  lastxsize = xsize;
  lastysize = ysize;
  lastcambits = cambits;
  roixsize = xsize * camxbin;
  roiysize = ysize * camybin;
  camx = XS / camxbin;
  camy = YS / camybin;
  onlyStartX = x;
  onlyStartY = y;
  onlySizeX = xsize;
  onlySizeY = ysize;
  isresolutionupdate = 1;
  HVX185_LOG("SetChipResolution", "real resolution is %dx%d", camx, camy);
  chipoutputx = chipoutputy = 0;
  // A live frame already starts at the region, so only the fixed margin of 16 columns and 29 rows
  // is skipped. In a full read-out the region's own unrounded start is added: x = 100 at bin 2
  // begins at column 216.
  if (live()) {
    chipoutputsizex = XS + 20;
    chipoutputsizey = YS + 29;
    roixstart = 16;
    roiystart = 29;
  } else {
    chipoutputsizex = 1940;
    chipoutputsizey = 1229;
    roixstart = x * camxbin + 16;
    roiystart = y * camybin + 29;
  }
  const bool eight = cambits == 8;
  hmax_ref = is_superspeed ? (eight ? 832 : 1174) : (eight ? 5530 : 10260);
  // A full read-out of 1229 rows gives 1249 lines. This method only stores both references;
  // SetChipExposeTime sends the lengths derived from them.
  vmax_ref = chipoutputsizey + 20;
  HVX185_LOG("SetChipResolution", "vmax_ref=%x hmax_ref=%x", vmax_ref, hmax_ref);
  writeSensorRegister(handle, 0x3007, 0x40);
  // Splits a 16-bit value over two neighbouring registers, low byte first: width 1936 (0x790) puts
  // 0x90 in 0x303E and 0x07 in 0x303F.
  const auto pair = [&](uint16_t reg, uint32_t value) {
    writeSensorRegister(handle, reg, byte0Of32(value));
    writeSensorRegister(handle, static_cast<uint16_t>(reg + 1), byte1Of32(value));
  };
  pair(0x3038, v_start);
  pair(0x303A, height);
  pair(0x303C, h_start);
  pair(0x303E, width);
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  // Bytes in one raw frame, margins included: 1940 x 1229 at 16 bits is 4768520.
  psize = static_cast<uint32_t>(uint64_t{chipoutputsizex} * chipoutputsizey * cambits / 8);
  totalp = 1;
  readp = 1;
  clampRegionToReadout("ZOZ5AZE185BASE");
  return 0;
}

uint32_t ZOZ5AZE185BASE::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  isdepthupdate = 1;
  // Any depth other than 16 is treated as 8. The new cambits must be stored before
  // SetChipResolution runs, since that reads it for the line length and the frame size.
  const bool twelve = bits == 16;
  chipoutputbits = twelve ? 12 : 8;
  cambits = twelve ? 16 : 8;
  if (bits == 8) HVX185_LOG("SetChipBitsMode", "8bits mode");
  if (twelve) HVX185_LOG("SetChipBitsMode", "12bits mode");
  sendOutputDepth(handle, twelve);
  return SetChipResolution(handle, lastx, lasty, lastxsize, lastysize);
}


