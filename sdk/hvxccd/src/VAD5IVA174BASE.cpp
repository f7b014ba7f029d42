/*
 * Turns gain, offset, exposure, region and bit depth into writes to the sensor's banked registers,
 * and keeps the matching geometry for the frame code. Depth and region set the reference line
 * length and frame height, which SetChipExposeTime then combines with the USB traffic setting to
 * get the final timing. SetChipBitsMode replays the last region through SetChipResolution, since
 * the frame size and line reference depend on the depth. Neither of them writes the line, frame or
 * shutter registers, so new references reach the sensor with the next SetChipExposeTime.
 */
#include "sdk/hvxccd/src/VAD5IVA174BASE.h"

#include <algorithm>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_stream_sensor.h"

// `operation` and `format` must be string literals, because they are joined at compile time.
// __VA_OPT__ drops the comma when there are no arguments.
#define HVX174_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|VAD5IVA174BASE|" operation "|" format __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint8_t kTimingBank = 2, kWindowBank = 3, kLevelBank = 4;
constexpr uint32_t kColumns = 1936, kRows = 1228;  // the sensor's readable area

// 1001 becomes 1008; 1000 and 0 stay as they are.
uint32_t round_up8(uint32_t v) { return (v + 7) / 8 * 8; }

// Limits before the cast, so 70000 gives 65535 and a negative value gives 0 instead of wrapping.
uint16_t word_of(double v) { return static_cast<uint16_t>(hvxccd_saturate(v, 0, 0xFFFF)); }

constexpr uint32_t kControls[] = {0, 1, 5, 6, 7, 8, 10, 12, 19, 21, 22, 34, 35, 41, 42, 57, 58};
constexpr uint32_t kCoolerControls[] = {14, 15, 16, 17, 18, 36, 44};
constexpr uint32_t kColourControls[] = {2, 3, 4, 59};

// Not split by camera type: a monochrome camera also gets white balance ranges here, and
// IsChipHasFunction makes the distinction.
constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 255, 1},               {CONTROL_WBBLUE, 1, 255, 1},
    {CONTROL_WBGREEN, 1, 255, 1},             {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 480, 1},                {CONTROL_OFFSET, 0, 511, 1},
    {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_BITSMODE, 8, 16, 8},
    {CONTROL_USBTRAFFIC, 0, 200, 1},          {CONTROL_COOLTEMP, -50, 50, 0.5},
    {CONTROL_COOLPWM, 0, 255, 1},             {CONTROL_SETCOOLPWM, 0, 255, 1},
    {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},   {CONTROL_AMPV, 0, 2, 1},
    {CAM_CFWSLOTSNUM, 0, 9, 1},
};

}  // namespace

VAD5IVA174BASE::VAD5IVA174BASE() : Streaming_Sensor("VAD5IVA174BASE") {
  ccdimagew = camx = 1920;
  ccdimageh = camy = 1200;
  ccdpixelw = ccdpixelh = 5.86;
  // Micrometres to millimetres: about 11.25 x 7.03.
  ccdchipw = 1920 * 5.86 / 1000;
  ccdchiph = 1200 * 5.86 / 1000;
  usbep = 0x81;
  intinlen = 64;
  cambits = 16;
  chipoutputbits = 8;
  camchannels = 1;
  usbtraffic = 50;
  usbspeed = 0xFFFFFFFF;
  camtime = 20000;
  camgain = 10;
  camoffset = 0;
  camred2green = camgreen = camblue2green = 64;
  debayerformat = 4;
  streammode = 0;
  resolutionmode = 0;
  flagquit = 1;
  updateskipframes = 1;
  // Reads cambits, so it must follow the assignment above.
  setLineReference();
  // 1200 + 38 = 1238 until SetChipResolution replaces it with a value based on the rows read out.
  vmax_ref = ccdimageh + 38;
}

VAD5IVA174BASE::~VAD5IVA174BASE() = default;

// Must run again whenever cambits or is_superspeed changes. A depth other than 8 takes the longer
// line: 781 against 448 on a superspeed link, 7296 against 3324 otherwise.
void VAD5IVA174BASE::setLineReference() {
  const bool eight = cambits == 8;
  hmax_ref = is_superspeed ? (eight ? 448 : 781) : (eight ? 3324 : 7296);
}

void VAD5IVA174BASE::writeBankRegister(hvxccd_handle* handle, uint8_t bank, uint8_t reg, uint8_t value) {
  vendTXD_Ex(handle, 0xB8, bank, reg, &value, 1);
}

// Low byte at `reg`, high byte at the next register: a gain of 480 (0x01E0) puts 0xE0 at 0x04 and
// 0x01 at 0x05.
void VAD5IVA174BASE::writeBankWord(hvxccd_handle* handle, uint8_t bank, uint8_t reg, uint16_t value) {
  writeBankRegister(handle, bank, reg, lowByte16(value));
  writeBankRegister(handle, bank, static_cast<uint8_t>(reg + 1), highByte16(value));
}

uint32_t VAD5IVA174BASE::IsChipHasFunction(CONTROL_ID id) {
  // Type 4005 is cooled and colour, 4004 cooled alone, 4002 colour alone; other types get neither
  // list.
  const bool cooled = camtype == 4005 || camtype == 4004;
  const bool colour = camtype == 4005 || camtype == 4002;
  if (listed(kControls, id)) return 0;
  if (listed(kCoolerControls, id)) return cooled ? 0 : kFail;
  if (listed(kColourControls, id)) return colour ? 0 : kFail;
  if (id == CAM_COLOR) return colour ? debayerformat : kFail;
  hvxccd_log(4, "HVXCCD|DED174C|IsChipHasFunction|IsChipHasFunction");
  return kFail;
}

uint32_t VAD5IVA174BASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0) HVX174_LOG("GetControlMinMaxStepValue", "GetControlMinMaxStepValue");
  return r;
}

uint32_t VAD5IVA174BASE::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  isoffsetupdate = 1;
  HVX174_LOG("SetChipOffset", "camoffset %f", offset);
  // camoffset keeps the value as given, while the register gets it limited to 16 bits. The 511 of
  // kRanges is not enforced here.
  writeBankWord(handle, kLevelBank, 0x58, word_of(offset));
  return 0;
}

uint32_t VAD5IVA174BASE::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  isgainupdate = 1;
  HVX174_LOG("SetChipGain", "camgain %f", gain);
  writeBankWord(handle, kLevelBank, 0x04, word_of(gain));
  return 0;
}

uint32_t VAD5IVA174BASE::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  hvxccd_log(4, "HVXCCD|3A VAD5IVA174BASE|SetChipExposeTime|SetChipExposeTime %f", microseconds);
  HVX174_LOG("SetChipExposeTime", "SetChipExposeTime");
  camtime = microseconds;
  isexposureupdate = 1;
  hvxccd_log(4, "HVXCCD|3A VAD5IVA174BASE|SetChipExposeTime|isexposureupdate %d", isexposureupdate);
  const uint8_t zero = 0, one = 1;
  // The same request goes out with one after the last timing register, so the register writes must
  // stay between the two.
  vendTXD_Ex(handle, 0xD0, 0, 0, &zero, 1);
  vendTXD_Ex(handle, 0xC8, 0, 0, &one, 1);
  pllratio = 1.0 / 75;
  // Not the last word on 0xF1: it is sent again below, once the frame length is known.
  const uint8_t amplifier = camampv == 1 ? 1 : 0;
  vendTXD_Ex(handle, 0xF1, 0, 0, &amplifier, 1);
  // Summed in 64 bits so that a large traffic value cannot wrap. At 16 bits with traffic 50, a
  // superspeed link gives 781 + 4000 = 4781 and a slower one 7296 + 8000 + 4000 = 19296.
  const uint64_t line = is_superspeed ? uint64_t{hmax_ref} + uint64_t{usbtraffic} * 80
                                      : uint64_t{hmax_ref} + uint64_t{usbtraffic} * 160 + 4000;
  const bool eight = cambits == 8;
  // The line is capped at 0xFFFF because hmax goes out as two bytes.
  const Stream_Timing t = stream_timing(camtime, pllratio, static_cast<uint32_t>(std::min<uint64_t>(line, 0xFFFF)),
                                        vmax_ref, {10, true, eight ? 0x1C0u : 0x39Cu});
  if (t.raised) HVX174_LOG("SetChipExposeTime", "vmax_ref = %x", vmax_ref);
  if (t.pinned) {
    if (eight)
      HVX174_LOG("SetChipExposeTime", "hmax_min = 0x1c0;");
    else
      HVX174_LOG("SetChipExposeTime", "hmax_min = 0x39c;");
  }
  hmax = t.hmax;
  vmax = t.vmax;
  shs = t.shs;
  // A frame of exactly 4096 lines still takes the short branch. In a long frame camampv 0 and 1
  // both send 1 and other values send 0; a short frame sends 0 whatever camampv is.
  if (vmax > 4096) {
    const auto command = long_frame_command(vmax);
    vendTXD_Ex(handle, 0xF0, 0, 0, command.data(), static_cast<uint16_t>(command.size()));
    const uint8_t on = camampv == 0 || camampv == 1 ? 1 : 0;
    vendTXD_Ex(handle, 0xF1, 0, 0, &on, 1);
  } else {
    vendTXD_Ex(handle, 0xF1, 0, 0, &zero, 1);
  }
  HVX174_LOG("SetChipExposeTime", "hmax %x vmax %x shs %x", hmax, vmax, shs);
  HVX174_LOG("SetChipExposeTime", "exptime %f", camtime);
  // vmax is spread over three registers, low byte first, and cut to 20 bits: 1249 (0x4E1) goes out
  // as 0xE1, 0x04, 0x00. shs below is split the same way.
  writeBankRegister(handle, kTimingBank, 0x17, byte0Of32(vmax));
  writeBankRegister(handle, kTimingBank, 0x18, byte1Of32(vmax));
  writeBankRegister(handle, kTimingBank, 0x19, byte2Of32(vmax) & 0x0F);
  writeBankRegister(handle, kTimingBank, 0x1A, byte0Of32(hmax));
  writeBankRegister(handle, kTimingBank, 0x1B, byte1Of32(hmax));
  writeBankRegister(handle, kTimingBank, 0x9A, byte0Of32(shs));
  writeBankRegister(handle, kTimingBank, 0x9B, byte1Of32(shs));
  writeBankRegister(handle, kTimingBank, 0x9C, byte2Of32(shs) & 0x0F);
  vendTXD_Ex(handle, 0xD0, kTimingBank, 0x9C, &one, 1);
  return 0;
}

uint32_t VAD5IVA174BASE::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                           uint32_t ysize) {
  HVX174_LOG("SetChipResolution", "SetChipResolution x=%d y=%d xsize=%d ysize=%d", x, y, xsize, ysize);
  // Checked before anything is stored or written, so a refused region leaves the previous one in
  // force.
  if (!regionWithin(x, y, xsize, ysize, camxbin, camybin, kColumns, kRows - 1)) {
    HVX174_LOG("SetChipResolution", "(x %d + xsize %d) * camxbin %d > 1936 || (y %d + ysize %d) * camybin %d > 1227",
               x, xsize, camxbin, y, ysize, camybin);
    return kFail;
  }
  // Within the sensor, every product fits 32 bits.
  const uint32_t X = round_up8(x * camxbin), Y = round_up8(y * camybin);
  // Sizes grow to a multiple of 8: an unbinned width of 1001 gives camx 1008, while roixsize stays
  // 1001.
  const uint32_t XS = round_up8(xsize * camxbin), YS = round_up8(ysize * camybin);
  // Kept in the caller's binned units, so SetChipBitsMode can pass them back in unchanged.
  lastx = x;
  lasty = y;
  lastxsize = xsize;
  lastysize = ysize;
  lastcambits = cambits;
  roixsize = xsize * camxbin;
  roiysize = ysize * camybin;
  camx = XS / camxbin;
  camy = YS / camybin;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  totalp = 1;
  readp = 1;
  onlyStartX = x;
  onlyStartY = y;
  onlySizeX = xsize;
  onlySizeY = ysize;
  isresolutionupdate = 1;
  resolutionmode = 0;
  HVX174_LOG("SetChipResolution", "real resolution is %dx%d", camx, camy);
  // Values for single frames, which use the full window whatever region was asked for; live mode
  // replaces them.
  uint32_t h_start = 0, v_start = 0, width = kColumns, height = 1200;
  chipoutputx = chipoutputy = 0;
  if (live()) {
    h_start = X;
    v_start = Y;
    // Live mode narrows the sensor window itself. An unbinned 640 x 480 region reads out 656 x
    // 491, and the region starts 11 rows down in that frame.
    width = XS + 16;
    height = YS;
    chipoutputsizex = XS + 16;
    chipoutputsizey = YS + 11;
    roixstart = 0;
    roiystart = 11;
  } else {
    // At 16 bits a single frame takes 1936 x 1211 x 2 = 4688992 bytes.
    chipoutputsizex = kColumns;
    chipoutputsizey = 1211;
    // The region is located inside the full frame, so y = 100 unbinned starts at row 111.
    roixstart = x * camxbin;
    roiystart = y * camybin + 11;
  }
  setLineReference();
  // Needs chipoutputsizey from the branch above: 1211 + 38 = 1249 for single frames, 491 + 38 =
  // 529 for 480 live rows.
  vmax_ref = chipoutputsizey + 38;
  HVX174_LOG("SetChipResolution", "vmax_ref=%x hmax_ref=%x", vmax_ref, hmax_ref);
  writeBankRegister(handle, kWindowBank, 0x1B, 3);
  writeBankWord(handle, kWindowBank, 0x1C, static_cast<uint16_t>(h_start));
  writeBankWord(handle, kWindowBank, 0x1E, static_cast<uint16_t>(v_start));
  writeBankWord(handle, kWindowBank, 0x20, static_cast<uint16_t>(width));
  writeBankWord(handle, kWindowBank, 0x22, static_cast<uint16_t>(height));
  // The frame read from now on.
  psize = static_cast<uint32_t>(uint64_t{chipoutputsizex} * chipoutputsizey * cambits / 8);
  // Comes last because it works on the region and readout size set above.
  clampRegionToReadout("VAD5IVA174BASE");
  return 0;
}

uint32_t VAD5IVA174BASE::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  isdepthupdate = 1;
  // 16 selects 12-bit sensor output carried in 16-bit samples; other values all fall back to 8
  // bits.
  const bool twelve = bits == 16;
  chipoutputbits = twelve ? 12 : 8;
  cambits = twelve ? 16 : 8;
  actualbits = twelve ? 12.0 : 8.0;
  if (bits == 8) HVX174_LOG("SetChipBitsMode", "8bits mode");
  if (twelve) HVX174_LOG("SetChipBitsMode", "16bits mode");
  writeBankRegister(handle, kTimingBank, 0x95, twelve ? 0 : 4);
  writeBankRegister(handle, kTimingBank, 0x94, twelve ? 0x10 : 0x0C);
  sendOutputDepth(handle, twelve);
  // cambits must already hold the new depth here, as the line reference and psize are computed
  // from it. A refused region makes this call fail with the new depth already set.
  return SetChipResolution(handle, lastx, lasty, lastxsize, lastysize);
}


uint32_t VAD5IVA174BASE::GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) {
  return readFPGAVersion(handle, fpga, buffer);
}
