#include "sdk/hvxccd/src/RIV4040EZE.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "sdk/hvxccd/src/PCIE.h"
#include "sdk/hvxccd/src/PCIEIO.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr const char* kUnit = "RIV4040EZE";
constexpr uint32_t kWidth = 4096, kHeight = 4118;

constexpr Window_Read_Mode kModes[] = {{"High Gain Channel 12bit", kWidth, kHeight},
                                       {"Low Gain Channel 12bit", kWidth, kHeight},
                                       {"HDR Combination 16bit", kWidth, kHeight}};

constexpr uint32_t kControls[] = {0,  1,  5,  6,  7,  8,  9,  10, 14, 15, 16, 18, 21, 22, 26,
                                  34, 35, 36, 42, 48, 57, 58, 60, 62, 63, 68, 70, 71, 72};

constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 4000, 1},              {CONTROL_WBBLUE, 1, 4000, 1},
    {CONTROL_WBGREEN, 1, 4000, 1},            {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 279, 1},                {CONTROL_OFFSET, 0, 67, 1},
    {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_SPEED, 0, 3, 1},
    {CONTROL_BITSMODE, 8, 16, 8},             {CONTROL_USBTRAFFIC, 0, 60, 1},
    {CONTROL_COOLTEMP, -50, 50, 0.5},         {CONTROL_COOLPWM, 0, 255, 1},
    {CONTROL_SETCOOLPWM, 0, 255, 1},          {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
    {CAM_FEATURE70, 0, 1, 1},
};

uint16_t whole16(double v) { return static_cast<uint16_t>(hvxccd_saturate(v, 0, 0xFFFF)); }

uint32_t whole32(double v) {
  return static_cast<uint32_t>(hvxccd_saturate(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max()));
}

}  // namespace

RIV4040EZE::RIV4040EZE() : RIV4040(kUnit, {kUnit, "RIV4040EZEPixelReAlignment", true}) {
  hvxccd_log(4, "HVXCCD | RIV4040EZE | RIV4040EZE() | RIV4040EZE CLASS is generated ");
  ddrRead = {0, 1, true};
}

RIV4040EZE::~RIV4040EZE() { hvxccd_log(4, "HVXCCD | RIV4040EZE | ~RIV4040EZE() | RIV4040EZE CLASS QUIT"); }

uint32_t RIV4040EZE::InitChipRegs(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD| RIV4040EZE |InitChipRegs|InitChipRegs ");
  skipframecount = 0;
  detectHumiditySensor(handle);
  uint8_t b[64] = {};
  readStatusD5(handle, 7, b);
  hasPressureSensor_base = b[0] != 0 ? 1 : 0;
  hvxccd_log(4, "HVXCCD|RIV4040EZE|InitChipRegs|hasPressureSensor_base = %d", hasPressureSensor_base);
  initStreamMode(handle, static_cast<uint8_t>(readmode <= 2 ? readmode : 0), 1);
  readVersion(handle);
  if (IsChipHasFunction(CONTROL_SPEED) == 0) {
    const uint32_t r = SetChipSpeed(handle, usbspeed);
    if (r != 0) return r;
  }
  if (const uint32_t r = SetChipResolution(handle, 0, 0, camx, camy); r != 0) return r;
  if (IsChipHasFunction(CONTROL_BITSMODE) == 0) return SetChipBitsMode(handle, cambits);
  return 0;
}

uint32_t RIV4040EZE::SetChipOffset(hvxccd_handle* handle, double offset) {
  const uint16_t value = whole16(offset);
  camoffset = offset;
  LowLevelA8(handle, value, value, 0, 0, 0, 0);
  isoffsetupdate = 1;
  return 0;
}

uint32_t RIV4040EZE::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  const auto g = static_cast<int32_t>(hvxccd_saturate(gain, 0, 0xFFFF));
  uint16_t analog = 32, digital = 8;
  if (readmode <= 1) {
    analog = static_cast<uint16_t>(g <= 32 ? g : 32);
    digital = static_cast<uint16_t>(g <= 32 ? 8 : std::min(g - 24, 0xFFFF));
  } else if (readmode == 2) {
    digital = static_cast<uint16_t>(std::min(g + 8, 0xFFFF));
  }
  LowLevelA4(handle, analog, digital, 0, 0, 0, 0);
  isgainupdate = 1;
  hvxccd_log(4, "HVXCCD| RIV4040EZE |SetChipGain|SetChipGain SetGain=%f Analog Gain=%d  Digital Gain=%d", gain,
             analog, digital);
  return 0;
}

uint32_t RIV4040EZE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  return rangeFromTable(kRanges, id, min, max, step);
}

uint32_t RIV4040EZE::IsChipHasFunction(CONTROL_ID id) { return listed(kControls, id) ? 0 : kFail; }

uint32_t RIV4040EZE::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  if (bits != 8 && bits != 12 && bits != 16) {
    hvxccd_log(4, "HVXCCD| RIV4040EZE |SetChipBitsMode| bits=%d not offered", bits);
    return kFail;
  }
  return RIV4040::SetChipBitsMode(handle, bits);
}

uint32_t RIV4040EZE::BeginSingleExposure(hvxccd_handle* handle) {
  RIV4040::BeginSingleExposure(handle);
  if (hvxccd_onPcieLink(handle)) {
    const uint32_t depth = (chipoutputbits + 7) / 8 * 8;
    InitSyncQCamSingle(pcie_link_of(handle), chipoutputsizex, chipoutputsizey, depth,
                       static_cast<uint32_t>(std::min<uint64_t>(chipFrameBytes(), std::numeric_limits<uint32_t>::max())));
  }
  return 0;
}

uint32_t RIV4040EZE::GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                  uint32_t* channels, uint8_t* frame) {
  if (!regionFits()) {
    hvxccd_log(4,
               "HVXCCD| RIV4040EZE |GetLiveFrame|(roixstart=%d + roixsize=%d > chipoutputsizex=%d) || (roiystart=%d + "
               "roiysize=%d > chipoutputsizey=%d)",
               roixstart, roixsize, chipoutputsizex, roiystart, roiysize, chipoutputsizey);
    hvxccd_log(4, "HVXCCD| RIV4040EZE |GetLiveFrame| GetLiveFrame  ERROR");
    return kFail;
  }
  if (!width || !height || !bpp || !channels || !frame) return kFail;
  camchannels = debayeronoff ? 3 : 1;
  reportSize(width, height);
  *bpp = cambits;
  *channels = camchannels;
  badframenum = updatePending() ? updateskipframes : 0;
  if (liverunning == 1) UpdateParameters(handle);
  const uint32_t depth = (chipoutputbits + 7) / 8 * 8;
  const uint64_t length = chipFrameBytes();
  if (!rawarray || !roiarray || length > rawarray_mem_len) return kFail;
  if (!takeRawFrame(handle, length)) {
    if (camtime >= 10000) hvxccd_sleepMs(1);
    return kFail;
  }
  if (++skipframecount <= badframenum) {
    hvxccd_log(4, "HVXCCD| RIV4040EZE |GetLiveFrame| DROPFRAME : SKIP one frame");
    return static_cast<uint32_t>(length);
  }
  skipframecount = 0;
  uint8_t* raw = rawarray.get();
  PixelReAlignment(handle, raw, kWidth, chipoutputsizey, depth, readmode);
  // The record's first row, kept before the byte order and the region change the frame.
  const uint64_t gps_bytes = std::min<uint64_t>(chipoutputsizex, length);
  const bool gps = isGPSOn == 1;
  if (gps) std::memcpy(gpsarray.get(), raw, static_cast<size_t>(gps_bytes));
  swapChipBytes(raw);
  Frame_Step step = chipFrameStep();
  if (cambits == 8 && chipoutputbits > 8) {
    step.bits = 16;
    step.high_bytes = true;
  }
  if (deliverFrame(step, frame) != 0) return kFail;
  if (gps) {
    const uint64_t image = uint64_t{*width} * *height * ((*bpp + 7) / 8) * *channels;
    std::memcpy(frame, gpsarray.get(), static_cast<size_t>(std::min(gps_bytes, image)));
  }
  return 0;
}

uint32_t RIV4040EZE::GetHVXCCDNumberOfReadModes(hvxccd_handle*, uint32_t* number) {
  return readModeCount(kModes, number);
}

uint32_t RIV4040EZE::GetHVXCCDReadModeResolution(hvxccd_handle*, uint32_t mode, uint32_t* width, uint32_t* height) {
  return readModeSize(kModes, mode, width, height);
}

uint32_t RIV4040EZE::GetHVXCCDReadModeName(hvxccd_handle*, uint32_t mode, char* name) {
  return readModeName(kModes, mode, name);
}

uint32_t RIV4040EZE::SetHVXCCDReadMode(hvxccd_handle*, uint32_t mode) {
  return chooseReadMode(kModes, mode, readmode);
}

uint32_t RIV4040EZE::GetHVXCCDReadMode(hvxccd_handle*, uint32_t* mode) {
  if (!mode) return kFail;
  *mode = readmode;
  return 0;
}

uint32_t RIV4040EZE::GetTrigerModeNumber(hvxccd_handle*, uint32_t* number) {
  if (!number) return kFail;
  *number = 1;
  return 0;
}

uint32_t RIV4040EZE::GetTrigerModeName(hvxccd_handle*, uint32_t index, char* name) {
  const char* text = index == 0 ? "GPIO Mode" : "NON-EXIST";
  if (name) std::memcpy(name, text, std::strlen(text) + 1);
  return index == 0 ? 0 : kFail;
}

uint32_t RIV4040EZE::SetTrigerInterface(hvxccd_handle*, uint32_t interface) {
  if (interface != 0) return kFail;
  trigerInterface = 0;
  return 0;
}

bool RIV4040EZE::triggerInput(uint32_t interface, Trigger_Program& program) const {
  if (interface != 0) return false;
  program = {2, 3, 3};
  return true;
}

uint32_t RIV4040EZE::SetTrigerMode(hvxccd_handle* handle, uint32_t mode) {
  const uint32_t r = RIV4040::SetTrigerMode(handle, mode);
  if (r == 0) ExternalTriggerMode = mode == 1 ? 1 : 0;
  return r;
}

uint32_t RIV4040EZE::SetTrigerFunction(hvxccd_handle* handle, uint8_t on) {
  return RIV4040EZE::SetTrigerMode(handle, on != 0 ? 1 : 0);
}

void RIV4040EZE::writeCombineParam(hvxccd_handle* handle, uint32_t index, uint32_t value) {
  for (uint8_t i = 0; i < 4; ++i)
    writeFPGARegister(handle, static_cast<uint8_t>(220 + i), static_cast<uint8_t>(index >> (24 - 8 * i)));
  for (uint8_t i = 0; i < 4; ++i)
    writeFPGARegister(handle, static_cast<uint8_t>(224 + i), static_cast<uint8_t>(value >> (24 - 8 * i)));
  writeFPGARegister(handle, 228, 1);
  writeFPGARegister(handle, 228, 0);
}

uint32_t RIV4040EZE::SetHVXCCDTwoChannelCombineParameter(hvxccd_handle* handle, double x, double ah, double bh,
                                                         double al, double bl) {
  hvxccd_log(4, "HVXCCD|RIV4040EZE|SetHVXCCDTwoChannelCombineParameter|X ah bh al bl %f %f %f %f %f", x, ah, bh, al,
             bl);
  const uint32_t values[] = {whole32(x), whole32(bh * 256), whole32(ah * 256), whole32((bl + 30000) * 256),
                             whole32((al + 30000) * 256)};
  for (uint32_t i = 0; i < 5; ++i) writeCombineParam(handle, i, values[i]);
  return 0;
}
