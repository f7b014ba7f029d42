/*
 * Takes single 8-bit frames from a guide camera that is always read over its whole sensor; the
 * region is cut out on the host. The setters for gain, exposure and region only store their
 * values. setParameters sends window and gain and works out frameLength, which GetSingleFrame
 * needs before it can start the exposure and read, so BeginSingleExposure, SetChipBinMode or
 * SetFocusSetting has to come first. The last region set is kept apart from the current one, so
 * that a bin request can end a focus stripe.
 */
#include "sdk/hvxccd/src/HVX5.h"

#include <algorithm>
#include <array>
#include <memory>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kLineOverhead = 244;  // bytes a transferred row has beyond the image
constexpr uint32_t kReadMarginMs = 20000;
constexpr uint32_t kTransportMarginMs = 5000;  // what the transport adds to a frame read's wait
constexpr double kLongestMs = 65535;

#define HVX5_LOG(...) hvxccd_log(4, "HVXCCD| HVX5.CPP | " __VA_ARGS__)

// The sensor's gain codes: four runs of consecutive codes.
constexpr std::array<uint16_t, 74> kGainCodes = [] {
  // Index 0 keeps code 0; 1 to 28 give 4 to 31, 29 to 43 give 81 to 95, 44 to 69 give 1742 to
  // 1767, and 70 to 73 give 1788 to 1791.
  std::array<uint16_t, 74> codes{};
  for (int i = 1; i < 74; ++i)
    codes[i] = static_cast<uint16_t>(i <= 28 ? i + 3 : i <= 43 ? i + 52 : i <= 69 ? i + 1698 : i + 1718);
  return codes;
}();

constexpr uint32_t kControls[] = {0, 1, 5, 6, 8, 19, 21, 34, 57};

// The exposure is in microseconds, in steps of a whole millisecond; its upper end is the 65535 ms
// that the 16-bit value of request 0x12 can carry.
constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1}, {CONTROL_CONTRAST, -1, 1, 0.1}, {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 100, 1},        {CONTROL_EXPOSETIME, 1000, kLongestMs * 1000, 1000},
};

void put16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 8);
  at[1] = static_cast<uint8_t>(v);
}

}  // namespace

uint8_t hvxccd_sendGuidePulse(HVXCAM& camera, hvxccd_handle* handle, uint32_t direction, uint16_t duration_ms) {
  static constexpr uint8_t kCodes[] = {0x10, 0x20, 0x40, 0x80};
  const uint8_t code = direction < 4 ? kCodes[direction] : 0;
  // A pulse of 500 ms, 0x01F4, goes out as F4 01 00 00 twice. A direction above 3 is still sent,
  // with code 0, and waited for.
  uint8_t payload[8] = {};
  for (int word = 0; word < 2; ++word)
    for (int i = 0; i < 4; ++i) payload[4 * word + i] = static_cast<uint8_t>(uint32_t{duration_ms} >> (8 * i));
  // The camera ends the pulse itself; its result is not the caller's.
  camera.vendTXD_Ex(handle, 0x10, 0, code, payload, sizeof payload);
  hvxccd_sleepMs(duration_ms);
  return code;
}

// Starts 100 rows above y. With last = 824, which is 1024 - 200, y = 500 starts at 400 and y =
// 1000 at 824. Testing y < 100 first keeps the subtraction from wrapping.
uint32_t hvxccd_focusStripeStart(uint32_t y, uint32_t last) { return y < 100 ? 0 : std::min(y - 100, last); }

HVX5::HVX5() {
  usbep = 0x82;
  cambits = 8;
  camx = 1280;
  camy = 1024;
  camchannels = 1;
  camgain = 10;
  camtime = 20000;
  ccdchipw = 6.6;
  ccdchiph = 5.32;
  ccdimagew = 1280;
  ccdimageh = 1024;
  ccdpixelw = ccdpixelh = 5.2;
  roixstart = roiystart = 0;
  roixsize = 1280;
  roiysize = 1024;
  setOverscanArea({});
  hvxccd_log(4, "HVXCCD| HVX5.CPP | HVX5() Class");
}

HVX5::~HVX5() = default;

uint16_t HVX5::gainCode(int32_t gain) {
  // Gain 10 gives 7.4 + 0.5, cut to index 7 and code 10; gain 100 gives 74.5, held at index 73 and
  // code 1791. Negative gains end at index 0.
  const double index = std::clamp(static_cast<double>(gain) * 74 / 100 + 0.5, 0.0, 73.0);
  return kGainCodes[static_cast<size_t>(index)];
}

int HVX5::setParameters(hvxccd_handle* handle, uint32_t, uint32_t, uint32_t width, uint32_t height, int32_t gain) {
  const uint32_t h = height & ~3u;
  const uint16_t code = gainCode(gain);
  uint8_t payload[18] = {};
  for (int i = 0; i < 4; ++i) put16(payload + 2 * i, code);
  put16(payload + 8, 12);
  put16(payload + 10, 20);
  put16(payload + 12, h - 1);
  put16(payload + 14, width - 1);
  put16(payload + 16, h + 25);
  // The full 1280 x 1024 window makes 1524 x 1050 = 1600200 bytes, 26 rows more than the image.
  // The length travels as 0x6AC8 in the value and 0x0018 in the index. It is stored before a
  // request goes out, so it changes even if one then fails.
  frameLength = static_cast<int32_t>((width + kLineOverhead) * (h + 26));
  const auto length = static_cast<uint32_t>(frameLength);
  int r = vendTXD_Ex(handle, 0x13, static_cast<uint16_t>(length), static_cast<uint16_t>(length >> 16), payload,
                     sizeof payload);
  if (r != 0) return r;
  hvxccd_sleepMs(20);
  if ((r = vendTXD_Ex(handle, 0x14, 0x3098, 0, nullptr, 0)) != 0) return r;
  hvxccd_sleepMs(10);
  return vendTXD_Ex(handle, 0x16, 0, 0, nullptr, 0);
}

uint32_t HVX5::InitChipRegs(hvxccd_handle* handle) {
  HVX5_LOG("InitChipRegs");
  const uint8_t zero = 0;
  iTXD_Ex(handle, &zero, 1, intoutep);
  uint32_t r;
  if ((r = SetChipResolution(handle, 0, 0, camx, camy)) != 0) return r;
  if ((r = SetChipExposeTime(handle, camtime)) != 0) return r;
  return SetChipGain(handle, camgain);
}

uint32_t HVX5::ReSetParams2cam(hvxccd_handle* handle) {
  const uint32_t r = SetChipExposeTime(handle, camtime);
  return r != 0 ? r : SetChipGain(handle, camgain);
}

uint32_t HVX5::IsChipHasFunction(CONTROL_ID id) { return listed(kControls, id) ? 0 : kFail; }

uint32_t HVX5::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  return rangeFromTable(kRanges, id, min, max, step);
}

uint32_t HVX5::SetChipGain(hvxccd_handle*, double gain) {
  camgain = gain;
  return 0;
}

uint32_t HVX5::SetChipExposeTime(hvxccd_handle*, double microseconds) {
  camtime = microseconds;
  return 0;
}

uint32_t HVX5::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  if (!regionWithin(x, y, xsize, ysize, 1, 1, camx, camy)) return kFail;
  roixstart = lastx = x;
  roiystart = lasty = y;
  roixsize = lastxsize = xsize;
  roiysize = lastysize = ysize;
  setEffectiveArea({0, 0, xsize, ysize});
  psize = xsize * ysize * cambits / 8;
  totalp = 1;
  return 0;
}

uint32_t HVX5::SetChipBinMode(hvxccd_handle* handle, uint32_t, uint32_t) {
  roixstart = lastx;
  roiystart = lasty;
  roixsize = lastxsize;
  roiysize = lastysize;
  // Saturated first, because casting a double outside the int32_t range is undefined.
  setParameters(handle, 0, 0, camx, camy, static_cast<int32_t>(hvxccd_saturate(camgain, INT32_MIN, INT32_MAX)));
  return 0;
}

uint32_t HVX5::BeginSingleExposure(hvxccd_handle* handle) {
  HVX5_LOG("BeginSingleExposure");
  flagquit = 0;
  const auto gain = static_cast<int32_t>(hvxccd_saturate(camgain, INT32_MIN, INT32_MAX));
  HVX5_LOG("Call setParameters camgain %d", static_cast<int16_t>(gain));
  // The gain travels only with the window, so this is where a gain stored since the last frame
  // takes effect.
  setParameters(handle, 0, 0, camx, camy, gain);
  return HVXCCD_READ_DIRECTLY;
}

uint32_t HVX5::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                              uint32_t* channels, uint8_t* frame) {
  HVX5_LOG("GetSingleFrame | Begin ");
  *width = roixsize;
  *height = roiysize;
  *bpp = cambits;
  *channels = camchannels;
  HVX5_LOG("GetSingleFrame | pW pH pBpp pChannels %d %d %d %d", *width, *height, *bpp, *channels);
  // A frameLength of 0 means that no window was sent yet. These checks come before request 0x12,
  // so no exposure is started for a frame that could not be stored.
  if (!rawarray || !frame || frameLength <= 0 || static_cast<uint32_t>(frameLength) > rawarray_mem_len)
    return noFrame();
  const auto ms = static_cast<uint16_t>(hvxccd_saturate(camtime / 1000, 0, static_cast<int64_t>(kLongestMs)));
  HVX5_LOG("GetSingleFrame | vendRXD 0x12 (set exposure) %d", ms);
  // The data stage carries nothing the camera reads.
  const uint8_t stage[2] = {0, 0};
  if (vendTXD_Ex(handle, 0x12, ms, 0, stage, sizeof stage) != 0) return noFrame();
  HVX5_LOG("GetSingleFrame | readUSB2B start");
  // The transport adds its own 5000 ms, so only 15000 are added here: a 100 ms exposure with a
  // time-out of 0 passes 15100 and waits at most 20100.
  const auto wait = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{ms} + (kReadMarginMs - kTransportMarginMs) + singleframetimeout, UINT32_MAX));
  const int read = readUSB2B(handle, rawarray.get(), static_cast<uint32_t>(frameLength), 1, &readp, wait);
  HVX5_LOG("GetSingleFrame | readUSB2B end");
  if (read != 0) return noFrame();
  const uint32_t delivered = deliverRegion(frame);
  HVX5_LOG("GetSingleFrame | roi end");
  HVX5_LOG("GetSingleFrame | memcpy end");
  HVX5_LOG("GetSingleFrame | End");
  return delivered;
}

uint32_t HVX5::deliverRegion(uint8_t* frame) {
  Frame_Step step;
  // The step is the transferred row, 1280 + 244 = 1524 bytes; with 1280, each row would be cut 244
  // bytes further off than the one before. A height of camy leaves out the 26 extra rows.
  step.width = camx + kLineOverhead;
  step.height = camy;
  step.bits = cambits;
  return deliverFrame(step, frame);
}

uint32_t HVX5::Send2GuiderPort(hvxccd_handle* handle, uint32_t direction, uint16_t duration) {
  hvxccd_sendGuidePulse(*this, handle, direction, duration);
  return 0;
}

uint32_t HVX5::SetFocusSetting(hvxccd_handle* handle, uint32_t, uint32_t y) {
  roixstart = 0;
  roixsize = 1280;
  roiysize = 200;
  roiystart = hvxccd_focusStripeStart(y, 824);
  camxbin = camybin = 1;
  camx = 1280;
  camy = 1024;
  setOverscanArea({});
  setParameters(handle, 0, 0, 1280, 1024, static_cast<int32_t>(hvxccd_saturate(camgain, INT32_MIN, INT32_MAX)));
  return 0;
}

std::unique_ptr<HVXBASE> new_HVX5() { return std::make_unique<HVX5>(); }
