/*
 * Reads live frames from a camera whose pixels arrive regrouped over pairs of lines. Each frame is
 * taken into the raw buffer, put back in pixel order, byte-swapped, reduced to 8 bits if asked,
 * and then delivered to the caller's buffer. With GPS on, the frame's first bytes are saved midway
 * and laid over the delivered image at the end, so the order of these steps matters. Frames that
 * follow a settings change can be dropped by count.
 */
#include "sdk/hvxccd/src/RIV0204.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

constexpr uint32_t kControls[] = {
    CONTROL_BRIGHTNESS, CONTROL_CONTRAST, CONTROL_GAMMA,   CONTROL_GAIN,       CONTROL_OFFSET,
    CONTROL_EXPOSETIME, CONTROL_SPEED,    CONTROL_BITSMODE, CONTROL_COOLTEMP,  CONTROL_COOLPWM,
    CONTROL_SETCOOLPWM, CONTROL_COOLTARGETTEMP, CAM_BIN1X1MODE, CAM_BIN2X2MODE, CAM_FEATURE34,
    CAM_FEATURE35,      CONTROL_VCAM,     CONTROL_DDR,     CAM_LIVEMODE,
};

constexpr Dev6060_Profile kProfile{
    .unit = "RIV0204",
    .width = 2112,
    .height = 2048,
    .endpoint = 0x81,
    .exposure_us = 200,
    .pixel_um = 14.01,
    .reference = false,
    .controls = kControls,
};

constexpr uint8_t kOrder[8] = {0, 2, 4, 6, 1, 3, 5, 7};
constexpr uint32_t kGpsHeaderRows = 11;
constexpr uint64_t kGpsArrayBytes = 440000;

// Rounds up to whole bytes: 12 becomes 16, while 8 stays 8.
uint32_t rounded_bits(uint32_t bits) { return (bits + 7) / 8 * 8; }

// Widening the first factor keeps the product in 64 bits, since it counts bits before the
// division. At 2112 x 2048 and 16 bits it gives 8650752 bytes.
uint64_t frame_bytes(uint32_t width, uint32_t height, uint32_t bits) { return uint64_t{width} * height * bits / 8; }

}  // namespace

RIV0204::RIV0204() : Dev6060_Pattern(kProfile) {}

uint32_t RIV0204::GetChipMemoryLength() {
  // For a 2112 x 2048 image: 6636 x 2148 = 14254128 bytes.
  const uint32_t length = (ccdimagew * 3 + 300) * (ccdimageh + 100);
  hvxccd_log(4, "HVXCCD|RIV0204|GetChipMemoryLength|GetChipMemoryLength %d", static_cast<int>(length));
  return length;
}

void RIV0204::PixelReAlignment(hvxccd_handle*, uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                               uint32_t) {
  // Below four pixels, width / 4 would give no groups at all.
  if (!frame || width < 4) return;
  const uint32_t pixel = bits > 8 ? 2 : 1;
  const size_t pair = size_t{width} * 2 * pixel;
  std::vector<uint8_t> scratch(pair);
  // At width 2112 a pair holds 528 groups of eight, so pixel 528 of the first rebuilt line comes
  // from position 2 of the pair. One scratch pair serves all the passes.
  for (uint32_t p = 0; p < height / 2; ++p)
    hvxccd_regroupPixels(frame + p * pair, width / 4, pixel, kOrder, scratch.data());
}

uint32_t RIV0204::GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                               uint32_t* channels, uint8_t* frame) {
  if (!width || !height || !bpp || !channels) return kFail;
  // Refused before any output is written or the camera is touched.
  if (!regionFits()) {
    hvxccd_log(4,
               "HVXCCD|RIV0204|GetLiveFrame|((roixstart + roixsize) > chipoutputsizex) || ((roiystart + roiysize) > "
               "chipoutputsizey) %d %d %d %d %d %d",
               roixstart, roixsize, chipoutputsizex, roiystart, roiysize, chipoutputsizey);
    return kFail;
  }
  camchannels = debayeronoff ? 3 : 1;
  reportSize(width, height);
  *bpp = cambits;
  *channels = camchannels;
  const auto outputs = [&] {
    hvxccd_log(4, "HVXCCD|RIV0204|GetLiveFrame|GetLiveFrame pW=%d pH=%d pBpp=%d pChannels=%d", *width, *height, *bpp,
               *channels);
  };
  // With no update pending the limit is 0, so the next complete frame passes the skip test below.
  badframenum = updatePending() ? updateskipframes : 0;
  if (liverunning == 1) UpdateParameters(handle);
  // Sized by the chip's output depth, not by cambits, because an 8-bit request may still arrive as
  // two-byte samples.
  const uint32_t bits = rounded_bits(chipoutputbits);
  const uint64_t length = frame_bytes(chipoutputsizex, chipoutputsizey, bits);
  if (!rawarray || !roiarray || !frame || length > rawarray_mem_len) return kFail;
  if (!takeRawFrame(handle, length)) {
    // At exposures of 10000 or more, a short sleep keeps a polling caller from spinning.
    if (camtime >= 10000) hvxccd_sleepMs(1);
    outputs();
    return kFail;
  }
  ++skipframecount;
  if (skipframecount <= badframenum) {
    hvxccd_log(4, "HVXCCD|RIV0204|GetLiveFrame|DROPFRAME : SKIP one frame");
    outputs();
    // Not 0: no frame for the caller.
    return static_cast<uint32_t>(length);
  }
  // Restarts the count, so the next settings change skips its full number again.
  skipframecount = 0;
  uint8_t* raw = rawarray.get();
  PixelReAlignment(handle, raw, chipoutputsizex, chipoutputsizey, bits, readmode);
  // The smallest of three limits: at width 2112, eleven rows give 23232 bytes, well under the
  // 440000 cap, and a small frame limits it further.
  const auto gps_bytes =
      static_cast<size_t>(std::min({uint64_t{kGpsHeaderRows} * chipoutputsizex, kGpsArrayBytes, length}));
  const bool gps = isGPSOn == 1;
  // Taken after re-alignment but before the byte swap and the 8-bit reduction, both of which would
  // alter the saved bytes.
  if (gps) std::memcpy(gpsarray.get(), raw, gps_bytes);
  swapChipBytes(raw);
  if (cambits == 8 && chipoutputbits > 8) Convert16To8HighByte(raw, chipoutputsizex, chipoutputsizey);
  if (deliverFrame(chipFrameStep(), frame) != 0) {
    outputs();
    return kFail;
  }
  // Must follow deliverFrame, which fills the caller's buffer and would overwrite the header.
  if (gps) {
    // Over the image's start, never past the image itself.
    const uint64_t image = uint64_t{*width} * *height * (*bpp / 8) * *channels;
    std::memcpy(frame, gpsarray.get(), static_cast<size_t>(std::min<uint64_t>(gps_bytes, image)));
  }
  outputs();
  return 0;
}

std::unique_ptr<HVXBASE> new_RIV0204() { return std::make_unique<RIV0204>(); }
