/*
 * Turns the raw transfers of two four-output colour CCDs into ordinary images. Constant tables
 * give each model its modes and the places of its quarters; a shared class works from them, and
 * two small model classes add their own region handling and logging. A bin, region or focus
 * request picks the geometry, and the matching conversion later rearranges the raw buffer by way
 * of woven_. A row bin of 99 marks a focus stripe and steers both the region check and the 1 x 1
 * conversion.
 */
#include "sdk/hvxccd/src/Four_Quadrant_Ccd.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

constexpr uint32_t kControls[] = {6, 7, 8, 9, 10, 14, 15, 16, 18, 21, 22, 24, 34, 35, 37, 57, 59};

// A binned mode keeps the full line_size and only loses rows: bin 2 still has 2816 samples a line,
// but 1982 rows instead of 3964. Its width of 1408 comes about in addHalves, which adds the two
// halves of a split row.
constexpr Old_Ccd_Mode kRir10Modes[] = {
    {.bin = 1, .hbin = 1, .vbin = 1, .line_size = 2816, .rows = 3964, .lead = 1050, .psize = 28160, .width = 2816,
     .height = 3940, .effective = {36, 28, 2616, 3900}, .overscan = {2700, 100, 30, 3800}},
    {.bin = 2, .hbin = 1, .vbin = 2, .line_size = 2816, .rows = 1982, .lead = 1050, .psize = 28160, .width = 1408,
     .height = 1970, .effective = {18, 7, 1308, 1950}, .overscan = {1350, 50, 15, 1880}},
    {.bin = 4, .hbin = 1, .vbin = 4, .line_size = 2816, .rows = 992, .lead = 1050, .psize = 225280, .width = 704,
     .height = 985, .effective = {9, 4, 654, 975}, .overscan = {670, 25, 7, 960}},
};

constexpr Old_Ccd_Mode kZaz12Modes[] = {
    {.bin = 1, .hbin = 1, .vbin = 1, .line_size = 3328, .rows = 4680, .lead = 1190, .psize = 33280, .width = 3328,
     .height = 4640, .effective = {54, 8, 3072, 4608}, .overscan = {3220, 30, 100, 4560}},
    {.bin = 2, .hbin = 1, .vbin = 2, .line_size = 3328, .rows = 2340, .lead = 1190, .psize = 33280, .width = 1664,
     .height = 2320, .effective = {27, 10, 1536, 2304}, .overscan = {1610, 15, 50, 2250}},
    {.bin = 4, .hbin = 1, .vbin = 4, .line_size = 3328, .rows = 1170, .lead = 1190, .psize = 133120, .width = 832,
     .height = 1160, .effective = {13, 6, 768, 1152}, .overscan = {804, 7, 20, 1120}},
};

constexpr Old_Ccd_Model quadrant_model(const char* unit, uint32_t w, uint32_t h, double pixel,
                                       std::span<const Old_Ccd_Mode> modes, uint32_t colour, bool live) {
  return {
      .unit = unit,
      .image_width = w,
      .image_height = h,
      .pixel_um = pixel,
      .data_endpoint = 0x82,
      .usbspeed = 0,
      .integral = 25,
      .modes = modes,
      .controls = kControls,
      .colour_code = colour,
      .or_results = true,
      .live = live,
      .bit_mode_log = true,
  };
}
constexpr Old_Ccd_Model kRir10 = quadrant_model("RIR10.CPP", 2816, 3940, 6.05, kRir10Modes, 4, false);
constexpr Old_Ccd_Model kZaz12 = quadrant_model("ZAZ12.CPP", 3328, 4640, 5.12, kZaz12Modes, 3, true);

// A stripe line carries two image rows, so 100 lines of w samples make 200 rows of w / 2 pixels:
// 100 x 2816 = 200 x 1408 on the RIR10. The vbin of 99 is the mark kFocusBin.
constexpr Old_Ccd_Mode focus_mode(uint32_t w, uint32_t psize, Ccd_Area overscan) {
  return {.bin = 1, .hbin = 1, .vbin = 99, .line_size = static_cast<uint16_t>(w), .rows = 100, .lead = 0,
          .psize = psize, .width = w / 2, .height = 200, .effective = {0, 0, w / 2, 200}, .overscan = overscan};
}

// Four_Quadrant_Ccd keeps a reference to its layout, so a layout needs static storage, as here.
constexpr Four_Quadrant_Layout kRir10Layout{
    .line_width = 2816,
    .even_row_shifted = true,
    .weave = {{4, 1408, false}, {1994, 1, true}, {12, 0, true}, {1986, 1408, false}},
    .left_2x2 = 12,
    .right_2x2 = 4,
    .left_4x4 = 6,
    .right_4x4 = 4,
    .focus = focus_mode(2816, 28160, {1350, 7, 15, 180}),
    .focus_skip = 941,
    .focus_last_centre = 841,
};

// The stripe's overscan is that of the 2 x 2 mode over the stripe's rows, as on the RIR10.
constexpr Four_Quadrant_Layout kZaz12Layout{
    .line_width = 3328,
    .weave = {{14, 1664, false}, {2348, 1, true}, {8, 0, true}, {2354, 1664, false}},
    .left_2x2 = 14,
    .right_2x2 = 8,
    .left_4x4 = 9,
    .right_4x4 = 4,
    .focus = focus_mode(3328, 332800, {1610, 7, 50, 180}),
    .focus_skip = 1120,
    .focus_last_centre = 1020,
};

// Stores a sum as a little-endian 16-bit pixel. Clamping instead of wrapping turns 70000 into
// 65535 and not into 4464.
void put(uint8_t* at, uint64_t value) {
  const uint64_t v = std::min<uint64_t>(value, 65535);
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

Four_Quadrant_Ccd::Four_Quadrant_Ccd(const Old_Ccd_Model& model, const Four_Quadrant_Layout& layout)
    : Old_Ccd_Shape(model), layout_(layout) {
  debayerformat = 3;
  flagtempauto = 0;
}

Four_Quadrant_Ccd::~Four_Quadrant_Ccd() = default;

uint32_t Four_Quadrant_Ccd::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize,
                                              uint32_t ysize) {
  // The region is cut out of the image of the transfer that follows, which after a focus
  // stripe is the 4 x 4 one: it has to fit that image.
  const Old_Ccd_Mode& next = modeOfBins(camxbin, camybin);
  const uint32_t room_x = camybin == kFocusBin ? next.width : camx;
  const uint32_t room_y = camybin == kFocusBin ? next.height : camy;
  // Summed in 64 bits, since x + xsize could wrap in 32 and pass. A refused region returns before
  // any member is changed.
  if (uint64_t{x} + xsize > room_x || uint64_t{y} + ysize > room_y) return kFail;
  unbinningx = x * camxbin;
  unbinningy = y * camybin;
  unbinningxsize = xsize * camxbin;
  unbinningysize = ysize * camybin;
  applyMode(next);
  roixsize = xsize;
  roiysize = ysize;
  const bool shift = ignoreoverscan == 1;
  roixstart = x + (shift ? onlyStartX : 0);
  roiystart = y + (shift ? onlyStartY : 0);
  return 0;
}

// Counts in 16-bit samples, lead included, then doubles to bytes. The limit is the size of
// rawarray, so the conversions rely on being handed that buffer and no smaller one.
bool Four_Quadrant_Ccd::fits(uint32_t width, uint64_t rows, uint16_t lead) const {
  return (lead + uint64_t{width} * rows) * 2 <= rawarray_mem_len;
}

uint16_t Four_Quadrant_Ccd::split(const uint8_t* lines, uint32_t width, uint64_t row, uint32_t column) const {
  // The even row's first column gets no sample on the shifted layout: it takes its
  // neighbour's, of its colour in the quarter. The line pair's last sample, one column past
  // the row, is not used.
  if (layout_.even_row_shifted && row % 2 == 0 && column == 0) column = 1;
  const uint8_t* at = sampleOf(lines, width, row, column);
  return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

const uint8_t* Four_Quadrant_Ccd::sampleOf(const uint8_t* lines, uint32_t width, uint64_t row, uint32_t column) const {
  // A line pair is 2 x width samples; sample 2k goes to one row, 2k + 1 to the other.
  uint64_t sample = 2 * uint64_t{column} + (row & 1);
  if (layout_.even_row_shifted) sample = row & 1 ? 2 * uint64_t{column} : 2 * uint64_t{column} - 1;
  return lines + 2 * ((row / 2) * 2 * width + sample);
}

// Swaps the bytes while copying, as the samples arrive high byte first. A step of 2 packs the
// pixels side by side; a step of 4 fills every other column, so that two quarters can share an
// output row.
void Four_Quadrant_Ccd::rowOf(const uint8_t* lines, uint32_t width, uint64_t row, uint32_t column, uint32_t count,
                              uint8_t* out, size_t step) const {
  uint32_t j = 0;
  if (count != 0 && layout_.even_row_shifted && row % 2 == 0 && column == 0) {
    put(out, split(lines, width, row, 0));
    j = 1;
  }
  // Neighbouring columns of a row lie two samples apart.
  const uint8_t* from = sampleOf(lines, width, row, column + j);
  for (uint8_t* to = out + step * j; j < count; ++j, from += 4, to += step) {
    to[0] = from[1];
    to[1] = from[0];
  }
}

void Four_Quadrant_Ccd::ConvertDataBIN11(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) {
  if (!buffer) return;
  const uint8_t* lines = buffer + 2 * size_t{lead};
  const size_t image = size_t{width} * height * 2;
  if (camybin == kFocusBin) {
    // Each line of W samples holds two stripe rows of W / 2 pixels.
    if (!fits(width, uint64_t{height} + 1, lead)) return;
    woven_.resize(image);
    for (uint32_t r = 0; r < height; ++r) rowOf(lines, width, r, 0, width, &woven_[2 * size_t{r} * width], 2);
    std::memcpy(buffer, woven_.data(), image);
    return;
  }
  const uint32_t w = layout_.line_width, h = height / 2;
  uint64_t rows = 0;
  for (const Quarter& q : layout_.weave) {
    if (uint64_t{q.column} + width / 2 > w) return;
    rows = std::max<uint64_t>(rows, uint64_t{q.row} + h);
  }
  // One row more than the quarters cover, because a last row with an even number has samples
  // reaching into the second line of its pair.
  if (!fits(w, rows + 1, lead)) return;
  woven_.resize(image);
  for (uint32_t i = 0; i < h; ++i) {
    for (uint32_t part = 0; part < 4; ++part) {
      const Quarter& q = layout_.weave[part];
      // A turned quarter is read from its last row up, its columns still left to right. On the
      // RIR10, part 1 starts with row 1994 + 1969 = 3963 and ends with row 1994.
      const uint64_t row = q.turned ? uint64_t{q.row} + h - 1 - i : uint64_t{q.row} + i;
      // Parts 0 and 1 fill the even and odd columns of output row 2i, parts 2 and 3 those of row
      // 2i + 1.
      uint8_t* out = &woven_[2 * ((2 * size_t{i} + part / 2) * width + part % 2)];
      rowOf(lines, w, row, q.column, width / 2, out, 4);
    }
  }
  // The weave reads rows from far apart in the transfer, so writing straight into the buffer would
  // overwrite samples still needed.
  std::memcpy(buffer, woven_.data(), image);
}

// Each output pixel is the sum of 2 x pairs samples: two for 2 x 2, four for 4 x 4. In the RIR10's
// 2 x 2 mode, output row 0 adds row 12 + 1969 = 1981 of the left half to row 4 of the right half,
// and pixel m takes columns m and 1408 + m.
void Four_Quadrant_Ccd::addHalves(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead, uint32_t left,
                                  uint32_t right, uint32_t pairs) {
  const uint32_t w = layout_.line_width, half = w / 2;
  if (!buffer || uint64_t{width} * pairs > half ||
      !fits(w, uint64_t{std::max(left, right)} + height + 1, lead))
    return;
  const uint8_t* lines = buffer + 2 * size_t{lead};
  const size_t image = size_t{width} * height * 2;
  woven_.resize(image);
  for (uint32_t r = 0; r < height; ++r) {
    const uint64_t turned = uint64_t{left} + height - 1 - r, straight = uint64_t{right} + r;
    for (uint32_t m = 0; m < width; ++m) {
      // Clamped only in put, after the whole sum: four samples can reach 262140.
      uint64_t sum = 0;
      for (uint32_t p = 0; p < pairs; ++p) {
        const uint32_t c = m * pairs + p;
        sum += split(lines, w, turned, c) + split(lines, w, straight, half + c);
      }
      put(&woven_[2 * (size_t{r} * width + m)], sum);
    }
  }
  std::memcpy(buffer, woven_.data(), image);
}

void Four_Quadrant_Ccd::ConvertDataBIN22(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) {
  addHalves(buffer, width, height, lead, layout_.left_2x2, layout_.right_2x2, 1);
}

void Four_Quadrant_Ccd::ConvertDataBIN44(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) {
  addHalves(buffer, width, height, lead, layout_.left_4x4, layout_.right_4x4, 2);
}

uint32_t Four_Quadrant_Ccd::SetFocusSetting(hvxccd_handle*, uint32_t, uint32_t y) {
  // top and bottom add up to focus_skip in all three cases. On the RIR10, y = 500 gives 450 and
  // 491, a y below 50 gives 0 and 941, and a y above 841 gives 941 and 0. Testing the ends first
  // keeps y - 50 from wrapping.
  uint16_t top = 0, bottom = layout_.focus_skip;
  if (y > layout_.focus_last_centre) {
    top = layout_.focus_skip;
    bottom = 0;
  } else if (y >= 50) {
    top = static_cast<uint16_t>(y - 50);
    bottom = static_cast<uint16_t>(layout_.focus_skip - top);
  }
  applyFocusStripe(layout_.focus, top, bottom, 25);
  // Sends ConvertDataBIN11 down its stripe branch and SetChipResolution to the limits of the next
  // transfer's image.
  camybin = kFocusBin;
  return 0;
}

RIR10::RIR10() : Four_Quadrant_Ccd(kRir10, kRir10Layout) {
  // The bin modes set 30.
  ccdreg.reg46 = 100;
}

RIR10::~RIR10() = default;

uint32_t RIR10::SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) {
  // Has to run before the region is set, which is the whole of the camx by camy image it leaves.
  const uint32_t r = Four_Quadrant_Ccd::SetChipBinMode(handle, xbin, ybin);
  const bool shift = ignoreoverscan == 1;
  roixstart = shift ? onlyStartX : 0;
  roiystart = shift ? onlyStartY : 0;
  roixsize = camx;
  roiysize = camy;
  return r;
}

uint32_t RIR10::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                               uint32_t* channels, uint8_t* frame) {
  hvxccd_log(4, "HVXCCD|DAV8L.CPP|GetSingleFrame|START");
  return Four_Quadrant_Ccd::GetSingleFrame(handle, width, height, bpp, channels, frame);
}

ZAZ12::ZAZ12() : Four_Quadrant_Ccd(kZaz12, kZaz12Layout) {}

ZAZ12::~ZAZ12() = default;

// The region stays as it was, so SetChipResolution has to follow before the next exposure.
uint32_t ZAZ12::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  applyBinGeometry(xbin, ybin);
  return 0;
}

uint32_t ZAZ12::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  hvxccd_log(4, "HVXCCD|DAV8L.CPP|SetChipResolution|x y xsize ysize %d %d %d %d", x, y, xsize, ysize);
  const uint32_t r = Four_Quadrant_Ccd::SetChipResolution(handle, x, y, xsize, ysize);
  if (r != 0)
    hvxccd_log(4, "HVXCCD|DAV8L.CPP|SetChipResolution:ERROR (x + xsize > camx OR y + ysize > camy %llu %llu",
               static_cast<unsigned long long>(uint64_t{x} + xsize), static_cast<unsigned long long>(uint64_t{y} + ysize));
  return r;
}

std::unique_ptr<HVXBASE> new_RIR10() { return std::make_unique<RIR10>(); }
std::unique_ptr<HVXBASE> new_ZAZ12() { return std::make_unique<ZAZ12>(); }
