/*
 * Drives a small two-mode CCD camera on top of a shared base that is configured by a constant
 * model table. Choosing a binning applies one of two mode entries, and full-resolution frames are
 * then rebuilt here from two fields into ordinary rows. Depth and binning requests only change the
 * object's state, while a guide pulse goes to the camera as one request.
 */
#include "sdk/hvxccd/src/RIR6.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

// psize lies a little above two bytes per pixel: 800 x 596 x 2 is 953600 against 954368, and 400 x
// 298 x 2 is 238400 against 238592.
constexpr Old_Ccd_Mode kModes[] = {
    {.bin = 1, .hbin = 1, .vbin = 1, .line_size = 800, .rows = 596, .psize = 954368, .width = 800, .height = 596,
     .effective = {}, .overscan = {}},
    {.bin = 2, .hbin = 2, .vbin = 2, .line_size = 400, .rows = 298, .psize = 238592, .width = 400, .height = 298,
     .effective = {}, .overscan = {}},
};

constexpr uint32_t kControls[] = {6, 7, 8, 9, 10, 19, 21, 22, 34, 35, 57};
constexpr uint32_t kRanges[] = {6, 7, 8, 9};

constexpr Old_Ccd_Model kRir6{
    .unit = "RIR6.CPP",
    .image_width = 800,
    .image_height = 596,
    .pixel_um = 6.25,
    .chip_width_mm = 5.0,
    .chip_height_mm = 3.725,
    .usbspeed = 1,
    .modes = kModes,
    .controls = kControls,
    .ranges = kRanges,
    .cooler_read_in_init = false,
};

}  // namespace

RIR6::RIR6() : Old_Ccd_Shape(kRir6) {
  // A frame can be taken before the first bin request.
  applyMode(kModes[0]);
}

RIR6::~RIR6() = default;

uint32_t RIR6::SetChipBitsMode(hvxccd_handle*, uint32_t bits) {
  // Every depth other than 8 becomes 16, so cambits never holds another value after this call.
  cambits = bits == 8 ? 8 : 16;
  hvxccd_log(4, "HVXCCD|DAV8PRO.CPP|SetChipBitMode|cambit=%d", cambits);
  return 0;
}

uint32_t RIR6::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  // An unmatched pair passes both tests and still returns 0, so the result doesn't tell the caller
  // whether the mode changed.
  if (xbin == 1 && ybin == 1) applyMode(kModes[0]);
  if (xbin == 2 && ybin == 2) applyMode(kModes[1]);
  return 0;
}

void RIR6::ConvertDataBIN11(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) {
  const size_t row = size_t{width} * 2;
  const size_t image = row * height;
  // Checked before anything is written: the skipped lead (in 16-bit units) plus the image must fit
  // the raw buffer's length.
  if (!buffer || (size_t{lead} * 2 + image) > rawarray_mem_len) return;
  const uint8_t* transfer = buffer + size_t{lead} * 2;
  // Interleaving needs a second buffer, because writing output row 1 in place would destroy the
  // first field's row 1, which is still needed for output row 2.
  fields_.resize(image);
  // The first field holds the even rows, the second the odd ones; an odd last row stays.
  const uint32_t half = height / 2;
  // With height 596, half is 298: k = 1 puts transfer row 1 into row 2 and transfer row 299 into
  // row 3.
  for (uint32_t k = 0; k < half; ++k) {
    std::memcpy(fields_.data() + 2 * k * row, transfer + k * row, row);
    std::memcpy(fields_.data() + (2 * k + 1) * row, transfer + (half + k) * row, row);
  }
  if (height % 2 != 0) std::memcpy(fields_.data() + (height - 1) * row, transfer + (height - 1) * row, row);
  // Writes from the buffer's very start, so the lead is gone from the result.
  swapSamples(fields_.data(), buffer, size_t{width} * height);
}

uint32_t RIR6::Send2GuiderPort(hvxccd_handle* handle, uint32_t direction, uint16_t duration) {
  // Indexed by direction; 4 and above send code 0. A duration of 1234 sends 123, 2550 or more
  // sends 255, and below 10 sends 0.
  static constexpr uint8_t kCodes[] = {0x20, 0x10, 0x40, 0x80};
  // A tenth of the duration, held to the byte: a long pulse stays the longest, not a short one.
  const uint8_t payload[2] = {direction < 4 ? kCodes[direction] : uint8_t{0},
                              static_cast<uint8_t>(std::min<uint32_t>(duration / 10u, 255))};
  return static_cast<uint32_t>(vendTXD_Ex(handle, 0xC9, 0, 0, payload, sizeof payload));
}

std::unique_ptr<HVXBASE> new_RIR6() { return std::make_unique<RIR6>(); }
