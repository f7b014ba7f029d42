/*
 * Controls a cooled camera with DDR frame storage, turning settings into low-level requests and
 * external triggering into FPGA register programs. Initialisation probes the pressure sensor, sets
 * up the stream mode and selects the full area; the pressure reading later relies on that probe.
 * The trigger calls share one path: the stored interface picks a program, its registers are
 * written, and burst mode is then re-armed. For each frame, the GPS record is set aside and logged
 * before the sensor channels are reordered, then written back over the start of the image.
 */
#include "sdk/hvxccd/src/RIV4040.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_fpga_programs.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kWidth = 4096, kHeight = 4118;
constexpr const char* kUnit = "RIV4040.CPP";
constexpr uint32_t kChannels = 8;
constexpr uint32_t kMissingPps = 10000500;

constexpr uint32_t kControls[] = {0,  1,  5,  6,  7,  8,  9,  10, 14, 15, 16, 18, 21, 22, 23, 24, 26,
                                  34, 35, 36, 42, 48, 57, 58, 60, 62, 63, 68, 70, 71, 72};

// The gain limit of 279 must agree with the clamp in SetChipGain, where it maps to digital 255,
// the top of a byte.
constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 4000, 1},              {CONTROL_WBBLUE, 1, 4000, 1},
    {CONTROL_WBGREEN, 1, 4000, 1},            {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 279, 1},                {CONTROL_OFFSET, 0, 67, 1},
    {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_SPEED, 0, 4, 1},
    {CONTROL_BITSMODE, 8, 16, 8},             {CONTROL_USBTRAFFIC, 0, 60, 1},
    {CONTROL_COOLTEMP, -50, 50, 0.5},         {CONTROL_COOLPWM, 0, 255, 1},
    {CONTROL_SETCOOLPWM, 0, 255, 1},          {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
    {CAM_FEATURE70, 0, 1, 1},
};

// Indexed by trigger interface, in the same order as the input programs in triggerInput.
constexpr const char* kTriggerNames[] = {"SMA Mode", "GPIO Mode"};

// Most significant byte first: 00 00 27 10 gives 10000. More than four bytes would push the
// earliest ones out of the result.
uint32_t big_endian(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// Copies the terminator too, with no length check. The longest texts used here need 10 bytes, so
// the caller's buffer must hold at least that.
void copy_name(char* name, const char* text) {
  if (name) std::memcpy(name, text, std::strlen(text) + 1);
}

}  // namespace

RIV4040::RIV4040() : RIV4040(kUnit, {kUnit, "RIV4040PixelReAlignment", false}) {
  hvxccd_log(4, "HVXCCD | RIV4040.CPP | RIV4040() | RIV4040 CLASS is generated ");
}

// Shared with derived models, which pass their own unit name and GPS log settings; the public
// constructor delegates here.
RIV4040::RIV4040(const char* unit, Gps_Check check) : Ddr_Window_Camera(unit, kHeight, 1), gps_(check) {
  usbep = 0x81;
  cambits = 8;
  camx = ccdimagew = kWidth;
  camy = ccdimageh = kHeight;
  camchannels = 1;
  usbtraffic = 0;
  usbspeed = 0;
  camtime = 20000;
  camgain = 1;
  camoffset = 22;
  ccdpixelw = ccdpixelh = 9.0;
  // 4096 x 9 / 1000 = 36.864 mm wide, and 4118 x 9 / 1000 = 37.062 mm high.
  ccdchipw = camx * ccdpixelw / 1000;
  ccdchiph = camy * ccdpixelh / 1000;
  // The overscan members already hold their in-class zeros when this body runs, so the effective
  // area starts as the full 4096 x 4118.
  onlyStartX = static_cast<uint32_t>(overscanLeft);
  onlyStartY = static_cast<uint32_t>(overscanTop);
  onlySizeX = kWidth - static_cast<uint32_t>(overscanLeft + overscanRight);
  onlySizeY = kHeight - static_cast<uint32_t>(overscanTop + overscanBottom);
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  streammode = 0;
  debayerformat = 4;
  updateskipframes = 1;
  flagquit = 1;
  imageOSD = 0;
}

RIV4040::~RIV4040() { hvxccd_log(4, "HVXCCD | RIV4040.CPP | ~HVX4040() | RIV4040 CLASS QUIT"); }

uint32_t RIV4040::InitChipRegs(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD| RIV4040.CPP |InitChipRegs|InitChipRegs ");
  skipframecount = 0;
  detectHumiditySensor(handle);
  // Zeroed first, so a status read that fills nothing counts as no pressure sensor.
  uint8_t b[64] = {};
  readStatusD5(handle, 7, b);
  hasPressureSensor_base = b[0] != 0 ? 1 : 0;
  hvxccd_log(4, "HVXCCD|RIV4040.CPP|InitChipRegs|hasPressureSensor_base = %d", hasPressureSensor_base);
  initStreamMode(handle);
  readVersion(handle);
  // The only result reported; those of the earlier steps are not checked.
  return SetChipResolution(handle, 0, 0, camx, camy);
}

uint32_t RIV4040::SetChipOffset(hvxccd_handle* handle, double offset) {
  // Only the sent value is clamped and cut to an integer, so 22.7 sends 22, while camoffset keeps
  // the request as given.
  const auto value = static_cast<uint16_t>(hvxccd_saturate(offset, 0, 0xFFFF));
  hvxccd_log(4, "HVXCCD| RIV4040.CPP |SetChipOffset %d", value);
  camoffset = offset;
  LowLevelA8(handle, value, 0, 0, 0, 0, 0);
  isoffsetupdate = 1;
  return 0;
}

uint32_t RIV4040::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  hvxccd_log(4, "HVXCCD| RIV4040.CPP |SetChipExposeTime| SetChipExposeTime begin");
  sendExposure(handle, microseconds);
  return 0;
}

uint32_t RIV4040::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  // Gain 32 gives analog 32 and digital 8, and gain 33 gives digital 9, so the scale has no jump
  // at the switch. Gain 100 gives digital 76. camgain above keeps the unclamped request.
  const auto g = static_cast<uint16_t>(hvxccd_saturate(gain, 0, 279));
  const uint16_t analog = g <= 32 ? g : 32;
  const uint16_t digital = g <= 32 ? 8 : static_cast<uint16_t>(g - 24);
  LowLevelA4(handle, analog, digital, 0, 0, 0, 0);
  isgainupdate = 1;
  hvxccd_log(4, "HVXCCD| RIV4040.CPP |SetChipGain|SetChipGain SetGain=%f Analog Gain=%d  Digital Gain=%d", gain,
             analog, digital);
  return 0;
}

uint32_t RIV4040::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  return rangeFromTable(kRanges, id, min, max, step);
}

uint32_t RIV4040::IsChipHasFunction(CONTROL_ID id) { return listed(kControls, id) ? 0 : kFail; }

uint32_t RIV4040::SetChipSpeed(hvxccd_handle* handle, uint32_t speed) {
  hvxccd_log(4, "HVXCCD| RIV4040.CPP |SetChipSpeed %d", speed);
  // The stored speed itself is replaced, so a speed requested outside live mode is lost and must
  // be set again once live.
  usbspeed = live() ? speed : 0;
  LowLevelA1(handle, static_cast<uint8_t>(usbspeed));
  return 0;
}

uint32_t RIV4040::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  hvxccd_log(4, "HVXCCD| RIV4040.CPP |SetChipBitsMode| bits=%d", bits);
  cambits = chipoutputbits = bits;
  // Any depth other than 16 sends 0. The depth fields are set beforehand so that UpdateParameters
  // sees the new values.
  LowLevelA7(handle, bits == 16 ? 1 : 0);
  UpdateParameters(handle);
  return 0;
}

// cambits stays as requested, so the caller's depth and the chip's depth can differ: 16 asked for,
// 12 significant.
void RIV4040::chooseLiveDepth(hvxccd_handle*) { chipoutputbits = cambits == 8 ? 8 : 12; }

uint32_t RIV4040::GetPressure(hvxccd_handle* handle, double* pressure) {
  // The sensor flag comes from InitChipRegs, so a pressure read before that call can't rely on it.
  return readChamberSensor(handle, hasPressureSensor_base != 0, 8, 10.0, kUnit, "Pressure", "Pressure", "pressure",
                           pressure);
}

uint32_t RIV4040::SetGPSOn(hvxccd_handle* handle, uint8_t on) {
  hvxccd_log(4, "HVXCCD|DEZ600BASE.CPP|SetGPSON");
  hvxccd_setGps(*this, handle, on);
  return 0;
}

// The unnamed sensor number is ignored; the register and value alone decide what is written.
uint32_t RIV4040::SetWriteCMOS(hvxccd_handle* handle, uint8_t, uint16_t reg, uint16_t value) {
  writeCmosRegister8(handle, reg, value);
  return 0;
}

uint32_t RIV4040::SetDDR(hvxccd_handle* handle, double value) {
  LowLevelA9(handle, value == 1.0 ? 1 : 0, 0);
  return 0;
}

uint32_t RIV4040::GetTrigerModeNumber(hvxccd_handle*, uint32_t* number) {
  hvxccd_log(4, "HVXCCD | RIV4040.CPP | GetTrigerModeNumber");
  if (!number) return kFail;
  *number = 2;
  return 0;
}

uint32_t RIV4040::GetTrigerModeName(hvxccd_handle*, uint32_t index, char* name) {
  hvxccd_log(4, "HVXCCD | RIV4040.CPP | GetTrigerModeName | START | modeNumber = %d", index);
  const bool known = index < 2;
  // An unknown index still gives the caller a readable name, but the call fails.
  const char* text = known ? kTriggerNames[index] : "NON-EXIST";
  copy_name(name, text);
  // Logs the local text rather than the caller's buffer, which may be null.
  hvxccd_log(4, "HVXCCD | RIV4040.CPP | GetTrigerModeName | END | name = %s", text);
  return known ? 0 : kFail;
}

uint32_t RIV4040::SetTrigerInterface(hvxccd_handle*, uint32_t interface) {
  hvxccd_log(4, "HVXCCD | RIV4040.CPP | SetTrigerMode | START | trigerMode = %d", trigerMode);
  const bool known = interface < 2;
  // Only remembers the choice and sends nothing; a trigger already running keeps its program until
  // the trigger is next switched on. An unknown interface leaves the earlier choice.
  if (known) trigerInterface = interface;
  hvxccd_log(4, "HVXCCD | RIV4040.CPP | SetTrigerMode | END | currentReadMode = %d", readmode);
  return known ? 0 : kFail;
}

// Burst mode is ended before it is set again, so the caller's choice in the last step is what
// remains in force.
void RIV4040::restoreBurst(hvxccd_handle* handle, uint8_t on) {
  writeFPGA1(handle, 0);
  BurstModeEnd(handle, 2);
  EnableBurstMode(handle, on);
}

// Sets the trigger registers before burst mode is re-armed, so that burst mode starts with the new
// program in place. triggerOff instead clears register 142 after the burst step.
void RIV4040::runTriggerProgram(hvxccd_handle* handle, const Trigger_Program& program) {
  writeFPGARegister(handle, 39, program.mode39);
  writeFPGARegister(handle, 58, program.select58);
  writeFPGARegisterBD(handle, 58, program.select58bd);
  writeFPGARegister(handle, 142, 1);
  restoreBurst(handle, 1);
}

void RIV4040::triggerOff(hvxccd_handle* handle) {
  // Burst mode comes back as the camera had it before the trigger.
  uint8_t debug[64] = {};
  // Must come before the writes below: byte 39 of this block decides whether burst mode is
  // switched back on, and these steps change the camera's state. If the read fills nothing, the
  // zeroed buffer leaves burst mode off.
  readDebugBlockD3(handle, debug);
  writeFPGARegister(handle, 39, 0);
  writeFPGARegister(handle, 58, 0);
  writeFPGARegisterBD(handle, 58, 0);
  restoreBurst(handle, debug[39] == 1 ? 1 : 0);
  writeFPGARegister(handle, 142, 0);
}

// Virtual so that a derived model can offer other inputs. When it returns false, the program is
// left untouched.
bool RIV4040::triggerInput(uint32_t interface, Trigger_Program& program) const {
  // Values in the order mode39, select58, select58bd: the SMA input first, then GPIO.
  static constexpr Trigger_Program kInputs[] = {{18, 4, 3}, {2, 3, 3}};
  if (interface > 1) return false;
  program = kInputs[interface];
  return true;
}

bool RIV4040::triggerOn(hvxccd_handle* handle) {
  Trigger_Program program{};
  // Asked before any register write, so an unsupported interface leaves the camera as it was.
  if (!triggerInput(trigerInterface, program)) return false;
  runTriggerProgram(handle, program);
  return true;
}

uint32_t RIV4040::SetTrigerMode(hvxccd_handle* handle, uint32_t mode) {
  hvxccd_log(4, "HVXCCD | RIV4040.CPP | SetTrigerMode | START | trigerMode = %d", trigerMode);
  uint32_t result = kFail;
  if (mode == 0) {
    triggerOff(handle);
    result = 0;
  } else if (mode == 1 && triggerOn(handle)) {
    result = 0;
  }
  hvxccd_log(4, "HVXCCD | RIV4040.CPP | SetTrigerMode | END | currentReadMode = %d", readmode);
  return result;
}

uint32_t RIV4040::SetTrigerFunction(hvxccd_handle* handle, uint8_t on) {
  hvxccd_log(4, "HVXCCD | RIV4040.CPP | SetTrigerFunction | START | value = %d", on);
  hvxccd_log(4, "HVXCCD | RIV4040.CPP | SetTrigerFunction | currentReadMode = %d", readmode);
  uint32_t result = 0;
  // Only 1 switches the trigger on and every other value switches it off, unlike SetTrigerMode,
  // which refuses unknown modes.
  if (on == 1)
    result = triggerOn(handle) ? 0 : kFail;
  else
    triggerOff(handle);
  hvxccd_log(4, "HVXCCD | RIV4040.CPP | SetTrigerFunction | END");
  return result;
}

uint32_t RIV4040::EnableTrigerOut(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD | RIV4040.CPP | EnableTrigerOut | START");
  uint32_t result = kFail;
  if (trigerInterface <= 1) {
    // Writes the same registers as the input programs, so turning the output on replaces an active
    // trigger input, and the reverse. Both interfaces use this one program, without asking
    // triggerInput.
    runTriggerProgram(handle, {2, 2, 2});
    result = 0;
  }
  hvxccd_log(4, "HVXCCD | RIV4040.CPP | EnableTrigerOut | END");
  return result;
}

// Reads up to byte 47, so the header must hold at least 48 bytes, in the order received.
void RIV4040::logGpsHeader(const uint8_t* h) const {
  const auto as_int = [](uint32_t v) { return static_cast<int>(v); };
  // Each time stamp takes eight bytes: a flag, four bytes of seconds and three of fraction. The
  // start, end and current stamps follow one another from bytes 21, 29 and 37.
  const uint32_t start_flag = h[21], start_s = big_endian(h + 22, 4), start_frac = big_endian(h + 26, 3);
  const uint32_t end_flag = h[29], end_s = big_endian(h + 30, 4), end_frac = big_endian(h + 34, 3);
  const uint32_t now_flag = h[37], now_s = big_endian(h + 38, 4), now_frac = big_endian(h + 42, 3);
  const uint32_t mac_clock = big_endian(h + 45, 3);
  hvxccd_log(4, "HVXCCD|%s|%s|GPS|seqNumber:%d", gps_.unit, gps_.realign, as_int(big_endian(h + 4, 4)));
  hvxccd_log(4, "HVXCCD|%s|%s|GPS|tempNumber:%d", gps_.unit, gps_.realign, 0);
  hvxccd_log(4, "HVXCCD|%s|%s|GPS|width:%d", gps_.unit, gps_.realign, as_int(big_endian(h + 8, 2)));
  hvxccd_log(4, "HVXCCD|%s|%s|GPS|height:%d", gps_.unit, gps_.realign, as_int(big_endian(h + 10, 2)));
  hvxccd_log(4, "HVXCCD|%s|%s|GPS|latitude:%d", gps_.unit, gps_.realign, as_int(big_endian(h + 13, 4)));
  hvxccd_log(4, "HVXCCD|%s|%s|GPS|longitude:%d", gps_.unit, gps_.realign, as_int(big_endian(h + 17, 4)));
  hvxccd_log(4, "HVXCCD|%s|%s|GPS|start flag sec us:%d %d %d", gps_.unit, gps_.realign, as_int(start_flag),
             as_int(start_s), as_int(start_frac));
  hvxccd_log(4, "HVXCCD|%s|%s|GPS|end_flag sec us:%d %d %d", gps_.unit, gps_.realign, as_int(end_flag),
             as_int(end_s), as_int(end_frac));
  hvxccd_log(4, "HVXCCD|%s|%s|GPS|now_flag sec us:%d %d %d", gps_.unit, gps_.realign, as_int(now_flag),
             as_int(now_s), as_int(now_frac));
  // Whole seconds in the camera's 32-bit arithmetic, the fractions in tenths of a microsecond.
  const double seconds = gps_.signed_seconds ? static_cast<double>(int64_t{end_s} - int64_t{start_s})
                                             : static_cast<double>(end_s - start_s);
  // From 10 s with fraction 9000000 to 11 s with fraction 1000000: 1000000 - 800000 = 200000 us. A
  // negative fraction difference thus borrows from the seconds. In the unsigned form, an end
  // second before the start second wraps to a huge exposure.
  const double exposure = seconds * 1000000.0 +
                          (static_cast<double>(end_frac) - static_cast<double>(start_frac)) / 10.0;
  hvxccd_log(4, "HVXCCD|%s|%s|GPS|exptime:%f", gps_.unit, gps_.realign, exposure);
  hvxccd_log(4, "HVXCCD|%s|%s|GPS|mac_clock : %d", gps_.unit, gps_.realign, as_int(mac_clock));
  // These checks only write to the log; the frame is still processed and delivered whatever they
  // find.
  if (start_flag != 0x33) hvxccd_log(4, "HVXCCD|%s|%s|GPS|ERROR : NOT LOCKED", gps_.unit, gps_.realign);
  if (mac_clock == kMissingPps)
    hvxccd_log(4, "HVXCCD|%s|%s|GPS|ERROR : Missing PPS Signal", gps_.unit, gps_.realign);
  // Compares whole microseconds in either direction, so a difference of 100000.9 is not reported
  // but 100001 is.
  if (std::trunc(std::fabs(exposure - camtime)) > 100000)
    hvxccd_log(4, "HVXCCD|%s|%s|GPS|ERROR : Exposure error exceed 100ms", gps_.unit, gps_.realign);
}

void RIV4040::PixelReAlignment(hvxccd_handle*, uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                               uint32_t) {
  if (!frame) return;
  // Depths other than 8, including 12, occupy two bytes per pixel.
  const uint32_t pixel = bits == 8 ? 1 : 2;
  const uint64_t length = uint64_t{width} * height * pixel;
  // The header and what follows it up to the moved length, as received.
  uint8_t kept[kGpsKept];
  // Has to run before gatherChannels, which moves the bytes the record is made of. The frame
  // length goes along so the record can be checked against it.
  const bool gps = keepGpsRecord(frame, length, kept);
  // Decoded from the frame while it is still in received order.
  if (gps) logGpsHeader(frame);
  // Keeps the log from reading past a frame shorter than four bytes.
  if (length >= 4)
    hvxccd_log(4, "HVXCCD| %s |%s|Frame Number  %d %d %d %d", gps_.unit, gps_.realign, frame[0], frame[1], frame[2],
               frame[3]);
  if (pixel == 1 && width >= 16)
    for (uint32_t i = 0; i < 16; ++i)
      hvxccd_log(4, "HVXCCD| %s |%s|HVXCCDBUFFER  %d", gps_.unit, gps_.realign, frame[i]);
  gatherChannels(frame, width, height, pixel, kChannels);
  // Comes last because it overwrites the first pixels of the reordered image; with GPS on, those
  // pixels carry the record instead of picture data.
  if (gps) putGpsRecord(frame, kept);
}

// Builds the model with its default names, and the caller owns the result.
std::unique_ptr<HVXBASE> new_RIV4040() { return std::make_unique<RIV4040>(); }
