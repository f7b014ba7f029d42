#include "sdk/hvxccd/src/RAR0I.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "sdk/hvxccd/src/HVX5.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint16_t kLineSize = 692;
constexpr uint16_t kHeadSkip = 160;  // samples ahead of the frame in the transfer
constexpr uint32_t kTransfer = kHeadSkip * 2 + 692 * 504 * 2;
constexpr uint8_t kStreamToggle = 0xFF;

// The exposure's split: line period, the two constant parts (milliseconds) and the lines.
constexpr double kLineMs = 0.066, kLeadMs = 0.23, kFrameMs = 3.2, kLines = 503;

constexpr uint32_t kControls[] = {6, 8, 9, 19, 21, 35, 57, 58};

constexpr Control_Range kRanges[] = {
    {CONTROL_GAIN, 0, 67, 1},
    {CONTROL_EXPOSETIME, 1, 3.6e9, 1},
    {CONTROL_SPEED, 0, 1, 1},
};

}  // namespace

RAR0I::RAR0I() {
  usbep = 0x86;
  cambits = 16;
  camx = 640;
  camy = 480;
  camchannels = 1;
  usbspeed = 1;
  camtime = 1000;
  camgain = 0;
  camxbin = camybin = 1;
  ccdchipw = 4.46;
  ccdchiph = 3.8;
  ccdimagew = 640;
  ccdimageh = 480;
  ccdpixelw = ccdpixelh = 5.6;
  setEffectiveArea({0, 0, 640, 480});
  setOverscanArea({});
  isReadoutData = 0;
}

RAR0I::~RAR0I() = default;

uint32_t RAR0I::InitChipRegs(hvxccd_handle* handle) {
  uint32_t r;
  if ((r = SetChipSpeed(handle, usbspeed)) != 0) return r;
  if ((r = SetChipExposeTime(handle, camtime)) != 0) return r;
  if ((r = SetChipGain(handle, camgain)) != 0) return r;
  return SetChipResolution(handle, 0, 0, 640, 480);
}

uint32_t RAR0I::DisConnectCamera(hvxccd_handle* handle) {
  setBioCCDExp_INT(handle, 0);
  closeCamera(handle);
  return 0;
}

uint32_t RAR0I::IsChipHasFunction(CONTROL_ID id) { return listed(kControls, id) ? 0 : kFail; }

uint32_t RAR0I::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  return rangeFromTable(kRanges, id, min, max, step);
}

uint32_t RAR0I::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  // Held to the range, so that a negative gain cannot wrap into a bright one.
  const double g = std::clamp(gain, 0.0, 67.0);
  uint8_t digital = 0;
  uint16_t analogue = 1023;
  if (g < 64) {
    analogue = static_cast<uint16_t>(16 * g);
  } else if (g == std::floor(g)) {
    digital = static_cast<uint8_t>(g - 64);
  } else {
    return 0;  // between the digital steps
  }
  setBioCCDDigitalGain_INT(handle, digital);
  setBioCCDGain_INT(handle, analogue);
  return 0;
}

uint32_t RAR0I::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  camtime = microseconds;
  uint32_t coarse = 0, fine = 0;
  getExpSetting(microseconds / 1000, kLeadMs, kFrameMs, kLines, kLineMs, &coarse, &fine);
  setBioCCDExp_INT(handle, coarse);
  hvxccd_sleepMs(10);
  setBioCCDLiveExp_INT(handle, static_cast<uint16_t>(fine));
  return 0;
}

uint32_t RAR0I::SetChipSpeed(hvxccd_handle*, uint32_t) {
  usbspeed = 0;
  return 0;
}

uint32_t RAR0I::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  // The camera sends its one window whatever it is asked: any other region would be
  // reported and delivered as that window, so it is refused with nothing changed.
  if (x != 0 || y != 0 || xsize != camx || ysize != camy) {
    hvxccd_log(4, "HVXCCD|RAR0I|SetChipResolution|x=%d y=%d xsize=%d ysize=%d is not the %dx%d window", x, y,
               xsize, ysize, camx, camy);
    return kFail;
  }
  roixstart = x;
  roiystart = y;
  roixsize = xsize;
  roiysize = ysize;
  usbspeed = 0;
  bioccdreg = BioCcdRegisterBlock{};
  bioccdreg.reg7 = kLineSize;
  bioccdreg.reg17 = kHeadSkip;
  bioccdreg.reg58 = 32;
  psize = kTransfer;
  totalp = 1;
  rawWidth = 692;
  rawHeight = 504;
  imageWidth = 640;
  imageHeight = 480;
  imageStartX = 32;
  imageStartY = 12;
  return static_cast<uint32_t>(sendRegisterBioCCD(handle, bioccdreg));
}

uint32_t RAR0I::GetFrameSize(uint32_t* width, uint32_t* height) {
  if (!width || !height) return kFail;
  *width = camx;
  *height = camy;
  return 0;
}

uint32_t RAR0I::SetChipBinMode(hvxccd_handle*, uint32_t, uint32_t) { return 0; }

uint32_t RAR0I::BeginSingleExposure(hvxccd_handle* handle) { return BeginLiveExposure(handle); }

uint32_t RAR0I::BeginLiveExposure(hvxccd_handle* handle) {
  sendInterrupt(handle, 1, &kStreamToggle);
  // The client reads live frames only while the stop flag is down, as every model's start
  // leaves it.
  flagquit = 0;
  return static_cast<uint32_t>(beginVideo(handle));
}

uint32_t RAR0I::StopLiveExposure(hvxccd_handle* handle) {
  flagquit = 1;
  return static_cast<uint32_t>(sendInterrupt(handle, 1, &kStreamToggle));
}

uint32_t RAR0I::GetSingleFrame(hvxccd_handle*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint8_t*) {
  return noFrame();
}

uint32_t RAR0I::GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                             uint32_t* channels, uint8_t* frame) {
  *width = camx;
  *height = camy;
  *bpp = cambits;
  *channels = camchannels;
  uint8_t* raw = rawarray.get();
  const uint64_t transfer = uint64_t{psize} * totalp;
  if (!raw || !frame || transfer == 0 || transfer > rawarray_mem_len) return kFail;
  readp = 0;
  isReadoutData = 1;
  const auto ms = static_cast<uint32_t>(hvxccd_saturate(camtime / 1000, 0, UINT32_MAX));
  const int read = readUSB2B(handle, raw, psize, totalp, &readp, ms);
  isReadoutData = 0;
  if (read != 0) return kFail;
  return deliverWindow(frame);
}

uint32_t RAR0I::deliverWindow(uint8_t* frame) {
  const uint8_t* raw = rawarray.get();
  const uint64_t transfer = uint64_t{psize} * totalp;
  const uint64_t head = uint64_t{bioccdreg.reg17} * 2;
  if (!raw || !frame || rawWidth <= 0 || rawHeight <= 0 || imageStartX < 0 || imageStartY < 0 || imageWidth < 0 ||
      imageHeight < 0 || transfer > rawarray_mem_len || head + uint64_t(rawWidth) * uint64_t(rawHeight) * 2 > transfer)
    return kFail;
  // The window goes straight to the caller; the samples stay as the camera sent them.
  return HVXCCDImageROI(raw + head, static_cast<uint32_t>(rawWidth), static_cast<uint32_t>(rawHeight), 16, frame,
                        static_cast<uint32_t>(imageStartX), static_cast<uint32_t>(imageStartY),
                        static_cast<uint32_t>(imageWidth), static_cast<uint32_t>(imageHeight));
}

uint32_t RAR0I::SetFocusSetting(hvxccd_handle*, uint32_t, uint32_t y) {
  roixstart = 0;
  roiystart = hvxccd_focusStripeStart(y, 280);
  roixsize = 640;
  roiysize = 200;
  return 0;
}

uint32_t RAR0I::Send2GuiderPort(hvxccd_handle* handle, uint32_t direction, uint16_t duration) {
  const uint8_t code = hvxccd_sendGuidePulse(*this, handle, direction, duration);
  vendRXD_Ex(handle, 0x10, 0, code != 0 ? 24 : 34, nullptr, 0);
  return 0;
}

std::unique_ptr<HVXBASE> new_RAR0I() { return std::make_unique<RAR0I>(); }
