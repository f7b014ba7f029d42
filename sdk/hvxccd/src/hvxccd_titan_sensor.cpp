/*
 * Drives large sensors whose frames wait in the camera's DDR memory, turning control calls into
 * low-level commands and FPGA register writes. A traits record given at construction sets the
 * models apart, and the methods branch on it. SetChipResolution works out the rows to read and the
 * region to cut from them, and the exposure and read calls then rely on those stored numbers. A
 * single exposure also starts a counting thread on this object, so the object must outlive that
 * thread. Gain, offset and traffic stay in members, which lets ReapplyControls send them again.
 */
#include "sdk/hvxccd/src/hvxccd_titan_sensor.h"

#include <algorithm>
#include <cstring>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/PCIEIO.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_fpga_programs.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

// The operation and the format are joined to the text around them at compile time, so both must be
// string literals. The unit name fills the first %s.
#define TITAN_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|%s|" operation "|" format, traits_.unit __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kMinSingleRows = 300;

uint32_t rounded_bits(uint32_t bits) { return (bits + 7) / 8 * 8; }

// The first factor is widened so that the product is formed in 64 bits: 14304 x 10748 at 32 bits
// is 4,919,660,544 bits, which no longer fits 32 bits, before the division brings it to
// 614,957,568 bytes.
uint64_t frame_bytes(uint32_t width, uint32_t height, uint32_t bits) {
  return uint64_t{width} * height * bits / 8;
}

// A null name is skipped. The closing zero is copied too, and the caller's buffer must have room
// for the longest name.
void copy_name(char* name, const char* text) {
  if (name) std::memcpy(name, text, std::strlen(text) + 1);
}

}  // namespace

// The traits are copied, but the unit name and the read mode names they point to are not, so those
// strings must outlive the object.
Titan_Sensor::Titan_Sensor(const Traits& traits) : traits_(traits) {
  usbep = 0x81;
  cambits = 16;
  camx = ccdimagew = traits.width;
  camy = ccdimageh = traits.height;
  camchannels = 1;
  usbtraffic = 50;
  usbspeed = 0;
  camtime = 20000;
  camgain = 30;
  camoffset = 255;
  ccdpixelw = ccdpixelh = 3.76;
  ccdchipw = ccdpixelw * camx / 1000;
  ccdchiph = ccdpixelh * camy / 1000;
  overscanLeft = traits.left;
  overscanRight = 0;
  overscanTop = traits.top;
  overscanBottom = 0;
  onlyStartX = static_cast<uint32_t>(overscanLeft);
  onlyStartY = static_cast<uint32_t>(overscanTop);
  onlySizeX = traits.width - static_cast<uint32_t>(overscanLeft + overscanRight);
  onlySizeY = traits.height - static_cast<uint32_t>(overscanTop + overscanBottom);
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  streammode = 0;
  readmode = 0;
  updateskipframes = 1;
  flagquit = 1;
  imageOSD = 0;
}

Titan_Sensor::~Titan_Sensor() {
  // The exposure-time thread works on this object: it ends first.
  joinCountingThread();
}

bool Titan_Sensor::onPcieCard(hvxccd_handle* handle) { return hvxccd_onPcieLink(handle); }

uint32_t Titan_Sensor::sensorRanges(CONTROL_ID id, double* min, double* max, double* step) {
  static constexpr Control_Range kRanges[] = {
      {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
      {CONTROL_WBRED, 10, 30, 1},               {CONTROL_WBBLUE, 10, 30, 1},
      {CONTROL_WBGREEN, 10, 30, 1},             {CONTROL_GAMMA, 0, 2, 0.1},
      {CONTROL_GAIN, 0, 200, 1},                {CONTROL_OFFSET, 0, 255, 1},
      {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_SPEED, 0, 1, 1},
      {CONTROL_BITSMODE, 8, 16, 8},             {CONTROL_USBTRAFFIC, 0, 60, 1},
      {CONTROL_COOLTEMP, -50, 50, 0.5},         {CONTROL_COOLPWM, 0, 255, 1},
      {CONTROL_SETCOOLPWM, 0, 255, 1},          {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
      {CAM_FEATURE70, 0, 1, 1},
  };
  return rangeFromTable(kRanges, id, min, max, step);
}

// Where the model has its own sensors the answer depends on hasHumiditySensor, so
// detectChamberSensors must run first; until then the flag is 0 and counts as no sensor.
uint32_t Titan_Sensor::GetHumidity(hvxccd_handle* handle, double* humidity) {
  if (!traits_.ownChamberSensors) return VIR5AZIRADEZOZU::GetHumidity(handle, humidity);
  return readChamberSensor(handle, hasHumiditySensor != 0, 1, 100.0, traits_.unit, "Humidity", "Humidity", "humidity",
                           humidity);
}

uint32_t Titan_Sensor::GetPressure(hvxccd_handle* handle, double* pressure) {
  if (!traits_.ownChamberSensors) return VIR5AZIRADEZOZU::GetPressure(handle, pressure);
  return readChamberSensor(handle, hasPressureSensor != 0, 8, 10.0, traits_.unit, "Pressure", "Pressure", "pressure",
                           pressure);
}

uint32_t Titan_Sensor::SetChamberCyclePump(hvxccd_handle* handle, uint8_t mode) {
  if (!traits_.ownChamberSensors) return VIR5AZIRADEZOZU::SetChamberCyclePump(handle, mode);
  TITAN_LOG("SetChamberCyclePump", "SetChamberCyclePump | i = %d", mode);
  return static_cast<uint32_t>(LowLevelAE(handle, mode));
}

// The member keeps the unscaled value, because ReapplyControls passes it through here again and a
// scaled one would be multiplied by 16 twice. An offset of 30 goes out as 480.
uint32_t Titan_Sensor::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  LowLevelA8(handle, static_cast<uint16_t>(hvxccd_saturate(offset * 16, 0, 0xFFFFFFFF)), 0, 0, 0, 0, 0);
  return 0;
}

// camtime keeps the value as given, for the counting thread of the next single exposure, while the
// command's copy is held to 4,294,967,295 us, about 71 minutes.
uint32_t Titan_Sensor::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  camtime = microseconds;
  LowLevelA3(handle, static_cast<uint32_t>(hvxccd_saturate(microseconds, 0, 0xFFFFFFFF)));
  isexposureupdate = 1;
  return 0;
}

uint32_t Titan_Sensor::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) {
  if (IsChipHasFunction(CONTROL_USBTRAFFIC) != 0) return kFail;
  usbtraffic = traffic;
  TITAN_LOG("SetChipUSBTraffic", "SetChipUSBTraffic %d", traffic);
  LowLevelA5(handle, static_cast<uint8_t>(usbtraffic));
  return 0;
}

// Two depths are kept: chipoutputbits is what the camera sends, cambits what the caller gets. At
// 32 they differ, 16 against 32, and the command's byte is 1 as for 16.
uint32_t Titan_Sensor::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  switch (bits) {
    case 8: chipoutputbits = 8; break;
    case 16:
    case 32: chipoutputbits = 16; break;
    default: return kFail;
  }
  cambits = bits;
  LowLevelA7(handle, bits == 8 ? 0 : 1);
  return 0;
}

// The pair is packed into one number, so 2 and 2 give 22, while 2 and 3 give 23 and fall to 1x1.
uint32_t Titan_Sensor::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  uint32_t bin = 1;
  CONTROL_ID offer = CAM_BIN1X1MODE;
  switch (xbin * 10 + ybin) {
    case 22: bin = 2, offer = CAM_BIN2X2MODE; break;
    case 33: bin = 3, offer = CAM_BIN3X3MODE; break;
    case 44: bin = 4, offer = CAM_BIN4X4MODE; break;
    default: break;
  }
  const uint32_t answer = IsChipHasFunction(offer);
  // A refused mode leaves the bins as they were, and the areas below are then worked out at those,
  // so the bins must not be 0.
  if (answer == 0) camxbin = camybin = bin;
  onlyStartX = static_cast<uint32_t>(overscanLeft) / camxbin;
  onlyStartY = 0;
  onlySizeX = (traits_.width - static_cast<uint32_t>(overscanLeft + overscanRight)) / camxbin;
  onlySizeY = (traits_.height - static_cast<uint32_t>(overscanTop + overscanBottom)) / camybin;
  overScanStartX = overScanStartY = 0;
  overScanSizeX = 10 / camxbin;
  // The binned effective height over the bin once more: the camera's own figure.
  overScanSizeY = onlySizeY / camybin;
  return answer;
}

uint32_t Titan_Sensor::SetFocusSetting(hvxccd_handle*, uint32_t, uint32_t) {
  setFocusReadout();
  return 0;
}

// Columns and rows are treated differently. The camera sends full-width rows, so x is applied in
// software through roixstart; y is applied on the sensor through the start row, so the cut begins
// right under the overscan rows for any y. BeginSingleExposure uses the chip output sizes set
// here, so this has to run before it.
uint32_t Titan_Sensor::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                         uint32_t ysize) {
  // The unbinned extent must lie on the sensor, so that the rows asked for exist and the
  // region fits the chip output.
  if (!regionFitsSensor(x, y, xsize, ysize)) {
    TITAN_LOG("SetChipResolution", "x + xsize > ccdimagew || y + ysize > ccdimageh");
    return kFail;
  }
  unbinningx = x * camxbin;
  unbinningy = y * camybin;
  unbinningxsize = xsize * camxbin;
  unbinningysize = ysize * camybin;
  camx = xsize;
  camy = ysize;
  chipoutputx = chipoutputy = 0;
  chipoutputsizex = traits_.width;
  const auto top = static_cast<uint32_t>(overscanTop);
  if (live()) {
    chipoutputsizey = unbinningysize + top;
    roixstart = unbinningx;
  } else {
    // With 20 overscan rows at the top and none at the bottom, a region of 100 rows needs 120 and
    // is raised to 300, while one of 1000 rows needs 1020 and stays.
    chipoutputsizey = std::max(unbinningysize + top + static_cast<uint32_t>(overscanBottom), kMinSingleRows);
    // With ignoreoverscan the caller counts x from the first effective column, so the left
    // overscan is added to reach that pixel in the output; otherwise x counts from the output's
    // first column.
    roixstart = unbinningx + (ignoreoverscan ? static_cast<uint32_t>(overscanLeft) : 0);
  }
  roiystart = top;
  roixsize = unbinningxsize;
  roiysize = unbinningysize;
  // With an offset of 10 and oddStartRow, row 100 gives 110 and then 111; an odd sum stays as it
  // is.
  uint16_t start = static_cast<uint16_t>(unbinningy + traits_.startRowOffset);
  if (traits_.oddStartRow) start |= 1;
  LowLevelA2(handle, 0, 0, 0, static_cast<uint16_t>(chipoutputsizey), start);
  TITAN_LOG("SetChipResolution", "LowLevelA2 Y,YSTART, YSTART in regsiter %d %d %d", chipoutputsizey, unbinningy, start);
  totalp = 1;
  readp = 1;
  // Counted at cambits, so a 32-bit frame takes four bytes a pixel though the camera sends two.
  // The size is held to the largest 32-bit number instead of wrapping.
  psize = static_cast<uint32_t>(std::min<uint64_t>(frame_bytes(chipoutputsizex, chipoutputsizey, cambits), kFail));
  // The added overscan can push a wide region past the right edge. With 9600 columns, a start of
  // 48 and a width of 9576 end at 9624, so the start moves back to 24 and the width is kept.
  if (uint64_t{roixstart} + roixsize > chipoutputsizex) {
    TITAN_LOG("SetChipResolution", "roixstart %d + roixsize %d > chipoutputsizex %d", roixstart, roixsize,
              chipoutputsizex);
    roixstart = chipoutputsizex - roixsize;
    TITAN_LOG("SetChipResolution", "Correct the above issue by reduce the roixstart to %d and roixsize is %d",
              roixstart, roixsize);
  }
  TITAN_LOG("SetChipResolution", "chipoutput %d %d %d %d roi %d %d %d %d", chipoutputx, chipoutputy, chipoutputsizex,
            chipoutputsizey, roixstart, roiystart, roixsize, roiysize);
  return 0;
}

// streammode must be chosen before this runs, since live() picks the branch.
void Titan_Sensor::initMode(hvxccd_handle* handle, uint8_t last, bool exposure_default) {
  usbspeed = 0;
  if (!live()) {
    cambits = chipoutputbits = 16;
    TITAN_LOG("InitChipRegs", "Init to Single Frame Mode LowLevel A0 01");
    LowLevelA0(handle, 1, 0, 0, last);
    if (exposure_default) writeFPGARegister(handle, 98, 0);
    hvxccd_sleepMs(200);
    // Replaces camtime as well: the object then stands at 5,000,000 us, not the constructor's
    // 20,000, until another exposure is set.
    if (exposure_default) SetChipExposeTime(handle, 5000000);
    hvxccd_sleepMs(200);
    updateskipframes = 0;
  } else {
    cambits = chipoutputbits = 8;
    TITAN_LOG("InitChipRegs", "Init to Single Frame Mode LowLevel A0 00");
    LowLevelA0(handle, 0, 0, 0, last);
    hvxccd_sleepMs(200);
    updateskipframes = 1;
  }
}

void Titan_Sensor::detectChamberSensors(hvxccd_handle* handle) {
  // An unanswered query leaves the prepared zero: no sensor.
  uint8_t b[64] = {};
  readStatusD5(handle, 2, b);
  hasHumiditySensor = b[0] != 0 ? 1 : 0;
  uint8_t p[64] = {};
  readStatusD5(handle, 7, p);
  hasPressureSensor = p[0] != 0 ? 1 : 0;
  TITAN_LOG("InitChipRegs", "hasHumiditySensor = %d", hasHumiditySensor);
  TITAN_LOG("InitChipRegs", "hasPressureSensor = %d", hasPressureSensor);
}

// The outputs are written whether or not the status read worked, so the caller has to look at the
// result before using them.
uint32_t Titan_Sensor::readPreciseExposureInfo(hvxccd_handle* handle, const std::array<uint32_t*, 6>& words,
                                               uint8_t* flag, bool log_bytes) {
  uint8_t b[64] = {};
  const int r = readStatusD5(handle, 14, b);
  for (size_t i = 0; i < words.size(); ++i) {
    const uint8_t* w = &b[i * 4];
    if (log_bytes) TITAN_LOG("GetPreciseExposureInfo", "GetPreciseExposureInfo | %d %d %d %d", w[0], w[1], w[2], w[3]);
    // The first byte counts most: 0, 1, 134, 160 is 65536 + 34304 + 160 = 100000. The bytes are
    // widened before the shifts, since one of 128 or more moved up by 24 would run into the sign
    // bit of an int.
    if (words[i]) *words[i] = uint32_t{w[0]} << 24 | uint32_t{w[1]} << 16 | uint32_t{w[2]} << 8 | w[3];
  }
  if (flag) *flag = b[32];
  return static_cast<uint32_t>(r);
}

void Titan_Sensor::ReapplyControls(hvxccd_handle* handle) {
  TITAN_LOG("ResetParameters", "camgain camofffset usbtraffic camddr %f %f %d %d", camgain, camoffset, usbtraffic,
            ddronoff);
  SetChipGain(handle, camgain);
  SetChipOffset(handle, camoffset);
  SetChipUSBTraffic(handle, usbtraffic);
  // Single frames are read out of the DDR, so it is switched on for them whatever ddronoff says.
  SetDDR(handle, live() ? ddronoff : 1.0);
}

uint32_t Titan_Sensor::BeginSingleExposure(hvxccd_handle* handle) {
  TITAN_LOG("BeginSingleExposure", "START");
  flagquit = 0;
  updateskipframes = 0;
  beep(1000, 100);
  if (traits_.triggerBranch && trigermodeon == 1) {
    // The external trigger starts the exposure; the DDR is cleared for its frame.
    TITAN_LOG("BeginSingleExposure", "skip exp due to ExternalTriggerMode On");
    resetSensorViaReg63(handle);
  } else {
    LowLevelA6(handle, 0);
  }
  // The thread counts this exposure: later settings do not change it.
  const double exposure = camtime;
  startCountingThread(handle, traits_.unit, [this, handle, exposure] { ThreadCountExposureTime(handle, exposure); });
  singleframestate = 1;
  // Over PCIe the card's single-frame read takes the frame's geometry now.
  if (onPcieCard(handle)) {
    // The card receives what the camera sends, so the size comes from chipoutputbits and not from
    // cambits: a 32-bit mode still has two bytes a pixel here.
    const uint32_t depth = rounded_bits(chipoutputbits);
    InitSyncQCamSingle(pcie_link_of(handle), chipoutputsizex, chipoutputsizey, depth,
                       static_cast<uint32_t>(frame_bytes(chipoutputsizex, chipoutputsizey, depth)));
  }
  TITAN_LOG("BeginSingleExposure", "END");
  return 0;
}

// Runs on the counting thread and uses the exposure it was handed, as camtime may change
// meanwhile. A 60 s exposure with a lead of 1000 ms has the low-dark-current state from 1 s to 55
// s; one of 10 s or less does not enter it.
void Titan_Sensor::ThreadCountExposureTime(hvxccd_handle* handle, double exposure) {
  using Restore = Dark_Current_Plan::Restore;
  countExposure(handle, exposure,
                {.unit = traits_.unit,
                 .lead_ms = traits_.leadMs,
                 .enter_sensor = traits_.darkStateSensorWrite,
                 .sensor_register = 414,
                 .restore = traits_.restoreAfterShort ? Restore::always : Restore::after_long});
}

uint32_t Titan_Sensor::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                      uint32_t* channels, uint8_t* frame) {
  TITAN_LOG("GetSingleFrame", "START");
  const uint32_t result = ddrSingleFrame(
      handle, {.unit = traits_.unit, .level_counter = 1, .realign = true, .clear_idle = traits_.clearBurstAfterFrame},
      width, height, bpp, channels, frame);
  if (result != 0) return result;
  TITAN_LOG("GetSingleFrame", "END");
  // The reset clears the DDR, so it must wait until the frame has been taken out. A failed read
  // has returned before this point and gets no reset here.
  if (traits_.triggerBranch && trigermodeon == 1) {
    TITAN_LOG("GetSingleFrame", "Clear DDR Release IDLE due to  ExternalTriggerMode On");
    resetSensorViaReg63(handle);
  }
  return 0;
}

uint32_t Titan_Sensor::BeginLiveExposure(hvxccd_handle* handle) {
  armLiveEngine(handle);
  return 0;
}

uint32_t Titan_Sensor::StopLiveExposure(hvxccd_handle* handle) {
  stopEngine(handle);
  return 0;
}

uint32_t Titan_Sensor::GetHVXCCDNumberOfReadModes(hvxccd_handle*, uint32_t* number) {
  if (!number) return kFail;
  *number = static_cast<uint32_t>(traits_.readModes.size());
  return 0;
}

uint32_t Titan_Sensor::GetHVXCCDReadModeResolution(hvxccd_handle*, uint32_t mode, uint32_t* width,
                                                   uint32_t* height) {
  const bool known = mode < traits_.readModes.size();
  if (width) *width = known ? traits_.width : 0;
  if (height) *height = known ? traits_.height : 0;
  return known ? 0 : kFail;
}

// An unknown mode writes NON-EXIST as well as failing, so the buffer needs at least ten bytes even
// then.
uint32_t Titan_Sensor::GetHVXCCDReadModeName(hvxccd_handle*, uint32_t mode, char* name) {
  if (mode >= traits_.readModes.size()) {
    copy_name(name, "NON-EXIST");
    return kFail;
  }
  copy_name(name, traits_.readModes[mode]);
  return 0;
}

// The number is kept and no register is written. The check keeps readmode a valid index into the
// names.
uint32_t Titan_Sensor::SetHVXCCDReadMode(hvxccd_handle*, uint32_t mode) {
  if (mode >= traits_.readModes.size()) return kFail;
  readmode = mode;
  return 0;
}

uint32_t Titan_Sensor::GetHVXCCDReadMode(hvxccd_handle*, uint32_t* mode) {
  if (!mode) return kFail;
  *mode = readmode;
  return 0;
}

uint32_t Titan_Sensor::writeFPGA1(hvxccd_handle* handle, uint16_t value) {
  WriteTitanFPGA(handle, 50, static_cast<uint8_t>(value));
  return 0;
}

uint32_t Titan_Sensor::BurstModeEnd(hvxccd_handle* handle, uint16_t value) {
  hvxccd_burstEnd(*this, handle, value);
  return 0;
}

uint32_t Titan_Sensor::EnableBurstCountFun(hvxccd_handle* handle, uint8_t on) {
  hvxccd_burstCount(*this, handle, on);
  return 0;
}

uint32_t Titan_Sensor::EnableBurstMode(hvxccd_handle* handle, uint8_t on) {
  hvxccd_burstMode(*this, handle, on);
  return 0;
}

uint32_t Titan_Sensor::ResetFrameCounter(hvxccd_handle*) { return kFail; }

// Register 35 at 0 is the idle state and at 1 the released one, so this and ReleaseBurstIDLE undo
// each other.
uint32_t Titan_Sensor::SetBurstIDLE(hvxccd_handle* handle) {
  WriteTitanFPGA(handle, 35, 0);
  return 0;
}

uint32_t Titan_Sensor::ReleaseBurstIDLE(hvxccd_handle* handle) {
  WriteTitanFPGA(handle, 35, 1);
  return 0;
}

uint32_t Titan_Sensor::SetBurstModePatchNumber(hvxccd_handle* handle, uint32_t number) {
  hvxccd_burstPatchNumber(*this, handle, number);
  return 0;
}

// The value is split over two registers, high byte first: 1000 is 0x03E8, so 45 gets 3 and 46 gets
// 232. Bits above the lowest sixteen are dropped.
uint32_t Titan_Sensor::SetEnableLiveModeAntiRBI(hvxccd_handle* handle, uint32_t value) {
  WriteTitanFPGA(handle, 45, static_cast<uint8_t>(value >> 8));
  WriteTitanFPGA(handle, 46, static_cast<uint8_t>(value));
  return 0;
}

uint32_t Titan_Sensor::SetWriteFPGA(hvxccd_handle* handle, uint8_t number, uint8_t reg, uint8_t value) {
  if (number != 0) return kFail;
  WriteTitanFPGA(handle, reg, value);
  return 0;
}

uint32_t Titan_Sensor::SetWriteCMOS(hvxccd_handle* handle, uint8_t, uint16_t reg, uint16_t value) {
  writeCmosRegister8(handle, reg, value);
  return 0;
}

// Accepts any command and leaves the three outputs as they were, so a result of 0 says nothing
// about their contents.
uint32_t Titan_Sensor::SetHVXCCDAdvancedCommand(hvxccd_handle*, uint32_t, uint32_t*, uint32_t*, uint32_t*) {
  return 0;
}

uint32_t Titan_Sensor::EnableImageOSD(hvxccd_handle*, uint32_t on) {
  imageOSD = static_cast<int32_t>(on);
  return 0;
}

uint32_t Titan_Sensor::SetDDR(hvxccd_handle* handle, double value) {
  LowLevelA9(handle, value != 0 ? 255 : 0, 0);
  return 0;
}

// The version is four bytes from registers 200 to 203, so the buffer must hold four. Another FPGA
// number gives four zeros and a failure.
uint32_t Titan_Sensor::GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) {
  if (!buffer) return kFail;
  if (fpga != 0) {
    std::memset(buffer, 0, 4);
    return kFail;
  }
  for (int i = 0; i < 4; ++i) buffer[i] = readTitanFPGA(handle, static_cast<uint8_t>(200 + i));
  return 0;
}

uint32_t Titan_Sensor::SetGPSOn(hvxccd_handle* handle, uint8_t on) {
  TITAN_LOG("SetGPSOn", "SetGPSON");
  hvxccd_setGps(*this, handle, on);
  return 0;
}

uint32_t Titan_Sensor::GetTrigerModeNumber(hvxccd_handle*, uint32_t* number) {
  if (!number) return kFail;
  *number = traits_.twoTriggerInputs ? 2 : 1;
  return 0;
}

// The index is the number SetTrigerInterface takes, and its meaning depends on the model: 0 is the
// SMA input where there are two and GPIO where there is one.
uint32_t Titan_Sensor::GetTrigerModeName(hvxccd_handle*, uint32_t index, char* name) {
  static constexpr const char* kOne[] = {"GPIO Mode"};
  static constexpr const char* kTwo[] = {"SMA Mode", "GPIO Mode"};
  const std::span<const char* const> names = traits_.twoTriggerInputs ? std::span<const char* const>(kTwo)
                                                                      : std::span<const char* const>(kOne);
  if (index >= names.size()) {
    copy_name(name, "NON-EXIST");
    return kFail;
  }
  copy_name(name, names[index]);
  return 0;
}

// Register 58 is not touched here. It takes the choice when triggerOn or EnableTrigerOut next
// runs, so a change made while the trigger is on needs one of them again.
uint32_t Titan_Sensor::SetTrigerInterface(hvxccd_handle*, uint32_t interface) {
  if (interface >= (traits_.twoTriggerInputs ? 2u : 1u)) return kFail;
  trigerInterface = interface;
  return 0;
}

void Titan_Sensor::triggerOff(hvxccd_handle* handle) { hvxccd_triggerOff(*this, handle); }

void Titan_Sensor::writeFilterCount(hvxccd_handle* handle) { hvxccd_writeTriggerFilter(*this, handle); }

// Adds bit 0x10 to the mode byte and keeps the others, so 0x01 would become 0x11. A model with one
// input is left out, as its interface 0 is GPIO.
void Titan_Sensor::markInterfaceZero(hvxccd_handle* handle) {
  if (!traits_.twoTriggerInputs || trigerInterface != 0) return;
  trigerMode = static_cast<uint8_t>(trigerMode | 0x10);
  writeFPGARegister(handle, 58, trigerMode);
}

// The marking follows the sequence, so that the byte with bit 0x10 is the last one register 58
// receives.
void Titan_Sensor::triggerOn(hvxccd_handle* handle) {
  hvxccd_triggerOn(*this, handle);
  markInterfaceZero(handle);
}

// Numbers above 1 are refused here, while SetTrigerFunction takes anything but 1 as off.
uint32_t Titan_Sensor::SetTrigerMode(hvxccd_handle* handle, uint32_t mode) {
  if (mode > 1) return kFail;
  if (mode == 1)
    triggerOn(handle);
  else
    triggerOff(handle);
  return 0;
}

uint32_t Titan_Sensor::SetTrigerFunction(hvxccd_handle* handle, uint8_t on) {
  if (on == 1)
    triggerOn(handle);
  else
    triggerOff(handle);
  return 0;
}

uint32_t Titan_Sensor::EnableTrigerOut(hvxccd_handle* handle) {
  hvxccd_enableTriggerOut(*this, handle);
  markInterfaceZero(handle);
  return 0;
}

uint32_t Titan_Sensor::SendSoftTriger2Cam(hvxccd_handle* handle) {
  hvxccd_softTrigger(*this, handle);
  return 0;
}

uint32_t Titan_Sensor::SetTrigerFilterOnOff(hvxccd_handle*, uint8_t on) {
  trigerFilterOnOff = on;
  return 0;
}

// The member is set first because the write works from it. A time of 10 gives 250,000 ticks of 40
// ns, which is 10 ms.
uint32_t Titan_Sensor::SetTrigerFilterExposure(hvxccd_handle* handle, uint32_t time) {
  trigerFilterTime = time;
  writeFilterCount(handle);
  return 0;
}

void Titan_Sensor::PixelReAlignment(hvxccd_handle*, uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                                    uint32_t) {
  hvxccd_realignGpsHeader(frame, frame_bytes(width, height, bits), isGPSOn == 1, traits_.unit,
                          "DEZ600BasePixelReAlignment");
}
