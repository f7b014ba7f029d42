#include "sdk/hvxccd/src/ROD5AZIZ400O.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

#define ROD_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|ROD5AZIZ400O.CPP|" operation "|" format __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kSide = 2048;
constexpr uint32_t kGpsRows = 11;
constexpr uint64_t kGpsArrayBytes = 440000;

constexpr uint32_t kControls[] = {0, 1, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16, 18, 21, 22, 34, 35, 41, 42, 57, 58};

constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_GAMMA, 0, 2, 0.1},               {CONTROL_GAIN, 0, 24, 1},
    {CONTROL_OFFSET, 0, 870, 1},              {CONTROL_EXPOSETIME, 1, 3600000000.0, 1},
    {CONTROL_SPEED, 0, 1, 1},                 {CONTROL_BITSMODE, 8, 16, 8},
    {CONTROL_USBTRAFFIC, 0, 255, 1},          {CONTROL_COOLTEMP, -50, 50, 0.5},
    {CONTROL_COOLPWM, 0, 255, 1},             {CONTROL_SETCOOLPWM, 0, 255, 1},
    {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
};

// The analog and digital gain codes of gains 0 to 24.
struct Gain_Codes {
  uint8_t analog, digital;
};
constexpr Gain_Codes kGains[25] = {{0, 8},  {1, 8},  {2, 8},  {3, 8},   {6, 8},   {7, 8},   {7, 10},
                                   {7, 12}, {7, 14}, {7, 17}, {7, 20},  {7, 24},  {7, 29},  {7, 34},
                                   {7, 41}, {7, 50}, {7, 59}, {7, 71},  {7, 86},  {7, 103}, {7, 123},
                                   {7, 148}, {7, 177}, {7, 213}, {7, 255}};

uint32_t rounded_bits(uint32_t bits) { return (bits + 7) / 8 * 8; }

}  // namespace

ROD5AZIZ400O::ROD5AZIZ400O() : Row_Window_Camera("ROD5AZIZ400O.CPP", kSide) {
  usbep = 0x81;
  intinlen = 64;
  cambits = 16;
  camx = camy = kSide;
  camchannels = 1;
  usbtraffic = 0;
  usbspeed = 0;
  camtime = 20000;
  camgain = 1.0;
  camoffset = 0;
  ccdchipw = ccdchiph = 22.5;
  ccdimagew = ccdimageh = kSide;
  ccdpixelw = ccdpixelh = 11;
  streammode = 1;
  resolutionmode = 0;
  flagquit = 1;
  chipoutputbits = 8;
}

int ROD5AZIZ400O::sendPacket(hvxccd_handle* handle, const uint8_t* bytes, uint16_t length) {
  return vendTXD(handle, 0xD1, bytes, length);
}

uint32_t ROD5AZIZ400O::InitChipRegs(hvxccd_handle* handle) {
  ROD_LOG("InitChipRegs", "InitChipRegs");
  skipframecount = 0;
  if (streammode != 0) usbspeed = 1;
  cambits = 8;
  ROD_LOG("InitChipRegs", "InitChipRegs");
  const uint8_t start[2] = {0xA0, 0};
  // Nothing was started when the packet did not go out.
  return sendPacket(handle, start, sizeof start) == 0 ? 0 : kFail;
}

uint32_t ROD5AZIZ400O::IsChipHasFunction(CONTROL_ID id) {
  ROD_LOG("IsChipHasFunction", "IsChipHasFunction begin");
  if (listed(kControls, id)) return 0;
  ROD_LOG("IsChipHasFunction", "IsChipHasFunction");
  return kFail;
}

uint32_t ROD5AZIZ400O::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0) ROD_LOG("GetControlMinMaxStepValue", "GetControlMinMaxStepValue");
  return r;
}

uint32_t ROD5AZIZ400O::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  const auto v = static_cast<uint16_t>(hvxccd_saturate(offset, 0, 0xFFFF));
  const uint8_t packet[6] = {0xA8, highByte16(v), lowByte16(v), 0, 0, 0};
  sendPacket(handle, packet, sizeof packet);
  UpdateParameters(handle);
  return 0;
}

uint32_t ROD5AZIZ400O::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  ROD_LOG("SetChipExposeTime", " SetChipExposeTime begin");
  camtime = std::max(microseconds, 50.0);
  // The whole advertised range (to 3.6e9 us) fits the packet's unsigned 32 bits.
  const auto t = static_cast<uint32_t>(hvxccd_saturate(camtime, 0, std::numeric_limits<uint32_t>::max()));
  const uint8_t packet[6] = {0xA3, byte3Of32(t), byte2Of32(t), byte1Of32(t), byte0Of32(t), 0};
  sendPacket(handle, packet, sizeof packet);
  ROD_LOG("SetChipExposeTime", "SetChipExposeTime data[0]=%x,data[1]=%x,data[2]=%x,data[3]=%x,data[4]=%x", packet[0],
          packet[1], packet[2], packet[3], packet[4]);
  ROD_LOG("SetChipExposeTime", "SetChipExposeTime %f", camtime);
  return 0;
}

uint32_t ROD5AZIZ400O::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  ROD_LOG("SetChipGain", "  SetChipGain   START   gain = %f", gain);
  const Gain_Codes& codes = kGains[hvxccd_saturate(gain, 0, 24)];
  const uint8_t packet[6] = {0xA4, 0, codes.analog, 0, codes.digital, 0};
  sendPacket(handle, packet, sizeof packet);
  ROD_LOG("SetChipGain", "  SetChipGain   END");
  return 0;
}

uint32_t ROD5AZIZ400O::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  uint8_t packet[2] = {0xA7, 0};
  if (bits == 16) {
    chipoutputbits = 12;
    cambits = 16;
    packet[1] = 1;
    ROD_LOG("SetChipBitsMode", " 16bits mode");
  } else {
    if (bits == 8) {
      chipoutputbits = 12;
      ROD_LOG("SetChipBitsMode", " 8bits mode");
    }
    cambits = 8;
  }
  actualbits = bits == 16 ? 12.0 : 8.0;
  ROD_LOG("SetChipBitsMode", "buf=%d,buf[1]=%d", packet[0], packet[1]);
  const int r = sendPacket(handle, packet, sizeof packet);
  if (r != 0) {
    ROD_LOG("SetChipBitsMode", " SetChipBitsMode");
    return static_cast<uint32_t>(r);
  }
  return 0;
}

uint32_t ROD5AZIZ400O::SetChipUSBTraffic(hvxccd_handle*, uint32_t traffic) {
  if (live()) usbtraffic = traffic;
  ROD_LOG("SetChipUSBTraffic", "42 SetChipUSBTraffic %d", traffic);
  return 0;
}

uint32_t ROD5AZIZ400O::SetAMPV(hvxccd_handle* handle, double value) {
  camampv = value;
  ROD_LOG("SetAMPV", "SetAMPV %f", value);
  VendRequestWrite(handle, 0xB9, camampv == 0 ? 0 : 1, 36, 0, nullptr);
  return 0;
}

void ROD5AZIZ400O::chooseLiveDepth(hvxccd_handle* handle) {
  if (cambits == 8) {
    chipoutputbits = 8;
    ROD_LOG("UpdateParameters", "8bits mode");
    setFPGAOutputBits(handle, 8);
  } else {
    chipoutputbits = 14;
    ROD_LOG("UpdateParameters", "16bits mode");
    setFPGAOutputBits(handle, 16);
  }
}

void ROD5AZIZ400O::PixelReAlignment(hvxccd_handle*, uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                                    uint32_t) {
  if (!frame || width % 8 != 0 || height % 2 != 0) return;
  const uint32_t pixel = bits == 8 ? 1 : 2;
  const uint32_t lane = width / 8;  // columns apart of a group's pixels
  // 8 bits: the row's halves exchanged; 16 bits: its last quarter first.
  const uint32_t turn = pixel == 1 ? width / 2 : width / 4;
  const size_t row = size_t{width} * pixel;
  std::vector<uint8_t> scratch(2 * row);
  for (uint32_t pair = 0; pair < height / 2; ++pair) {
    uint8_t* block = frame + 2 * row * pair;
    std::memcpy(scratch.data(), block, 2 * row);
    const uint8_t* from = scratch.data();
    for (uint32_t k = 0; k < width / 4; ++k) {
      uint8_t* to = block + ((k & 1) ? 0 : row);
      for (uint32_t j = 0; j < 8; ++j, from += pixel) {
        const uint32_t column = (j * lane + k / 2 + turn) % width;
        std::memcpy(to + size_t{column} * pixel, from, pixel);
      }
    }
  }
}

bool ROD5AZIZ400O::frameOutputs(uint32_t* width, uint32_t* height, uint32_t* bpp, uint32_t* channels) {
  if (!regionFits()) return false;
  camchannels = debayeronoff ? 3 : 1;
  reportSize(width, height);
  *bpp = cambits;
  *channels = camchannels;
  badframenum = updatePending() ? updateskipframes : 0;
  return true;
}

uint32_t ROD5AZIZ400O::deliverChip(hvxccd_handle* handle, uint8_t* frame, uint64_t header) {
  uint8_t* raw = rawarray.get();
  const uint32_t depth = rounded_bits(chipoutputbits);
  // Re-ordered as the frame came: 16-bit words whatever depth is delivered.
  PixelReAlignment(handle, raw, chipoutputsizex, chipoutputsizey, depth, readmode);
  if (isGPSOn == 1 && header) {
    ROD_LOG("GetLiveFrame", "copy gps info to gpsarray");
    std::memcpy(gpsarray.get(), raw, static_cast<size_t>(header));
  }
  swapChipBytes(raw);
  Frame_Step step = chipFrameStep();
  if (cambits == 8 && depth == 16) {
    step.bits = 16;
    step.high_bytes = true;
  }
  ROD_LOG("GetLiveFrame", "%s", debayeronoff ? "debayer" : "no debayer");
  if (deliverFrame(step, frame) != 0) return kFail;
  if (isGPSOn == 1 && header) {
    ROD_LOG("GetLiveFrame", "copy gps info to ImgData");
    std::memcpy(frame, gpsarray.get(), static_cast<size_t>(header));
  }
  return 0;
}

uint32_t ROD5AZIZ400O::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                      uint32_t* channels, uint8_t* frame) {
  ROD_LOG("GetSingleFrame", "2stream=%d", streammode);
  ROD_LOG("GetSingleFrame", " HVX5IIIBASE GetSingleFrame");
  if (!frameOutputs(width, height, bpp, channels)) {
    ROD_LOG("GetSingleFrame",
            "((roixstart + roixsize) > chipoutputsizex) || ((roiystart + roiysize) > chipoutputsizey) %d %d %d %d %d %d",
            roixstart, roixsize, chipoutputsizex, roiystart, roiysize, chipoutputsizey);
    return kFail;
  }
  if (liverunning == 1) UpdateParameters(handle);
  const uint64_t length = chipFrameBytes();
  if (!frame || !rawarray || !roiarray || length > rawarray_mem_len) return kFail;
  ROD_LOG("GetSingleFrame", "GetSingleFrame1");
  const bool whole = takeRawFrame(handle, length);
  ROD_LOG("GetSingleFrame", "GetSingleFrame2");
  if (!whole) {
    hvxccd_sleepMs(1);
    return kFail;
  }
  ROD_LOG("GetSingleFrame", "GetSingleFrame ReadAsyQCamLiveFrame success");
  return deliverChip(handle, frame, 0);
}

uint32_t ROD5AZIZ400O::GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                    uint32_t* channels, uint8_t* frame) {
  ROD_LOG("GetLiveFrame", "  GetLiveFrame   START");
  if (!frameOutputs(width, height, bpp, channels)) return kFail;
  const uint64_t length = chipFrameBytes();
  if (!frame || !rawarray || !roiarray || length > rawarray_mem_len) return kFail;
  uint32_t result = 0;
  if (!takeRawFrame(handle, length)) {
    if (camtime >= 10000) hvxccd_sleepMs(1);
    result = kFail;
  } else if (++skipframecount > badframenum) {
    skipframecount = 0;
    // The header goes back over the image's start, never past the image delivered.
    const uint64_t delivered = uint64_t{*width} * *height * (cambits / 8) * camchannels;
    const uint64_t header = std::min({uint64_t{kGpsRows} * chipoutputsizex, kGpsArrayBytes, length, delivered});
    result = deliverChip(handle, frame, header);
  } else {
    ROD_LOG("GetLiveFrame", " HVX5IIIBASE.CPP DROPFRAME : SKIP one frame");
    // Not 0: no image for the caller.
    result = static_cast<uint32_t>(length);
  }
  ROD_LOG("GetLiveFrame", "  GetLiveFrame | ret = %d pW = %d pH = %d pBpp = %d pChannels = %d",
          static_cast<int>(result), *width, *height, *bpp, *channels);
  return result;
}

std::unique_ptr<HVXBASE> new_ROD5AZIZ400O() { return std::make_unique<ROD5AZIZ400O>(); }
