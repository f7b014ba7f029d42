/*
 * Describes two cameras as tables of readout modes and rebuilds their 1 x 1 image from lines that
 * each carry two rows. Choosing bins or a region copies a table entry into the register block and
 * the geometry through runMode, then sets the region; nothing here sends to the camera, so the
 * values wait in the object. ConvertDataBIN11 later reorders the raw frame in place. The two
 * models share all of this and differ in their base class, the region chosen at 1 x 1 and the
 * cooler methods.
 */
#include "sdk/hvxccd/src/Dav8_Line_Pairs.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

// The order matters, since modes are picked by index. At 1 x 1 a line of 6656 samples is two rows
// of 3328, so 1015 lines make 2030 rows; at 2 x 2, 3328 samples added in pairs give 1664 columns;
// at 4 x 4, fours give 832.
constexpr Old_Ccd_Mode kModes[] = {
    {.bin = 1, .hbin = 1, .vbin = 1, .line_size = 6656, .rows = 1015, .lead = 1500, .psize = 26624,
     .width = 3328, .height = 2030, .effective = {28, 12, 3040, 2016}, .overscan = {3160, 30, 100, 1950}},
    // Rows binned by the camera, pairs of samples added by the conversion.
    {.bin = 2, .hbin = 2, .vbin = 1, .line_size = 3328, .rows = 1015, .lead = 1250, .psize = 26624,
     .width = 1664, .height = 1015, .soft_bin = 2, .soft_rows = 1, .effective = {17, 6, 1520, 1008},
     .overscan = {1590, 15, 50, 925}},
    // 2 x 2 by the camera, fours of samples added by the conversion.
    {.bin = 4, .hbin = 2, .vbin = 2, .line_size = 3328, .rows = 507, .lead = 0, .psize = 3375104,
     .width = 832, .height = 507, .soft_bin = 4, .soft_rows = 1, .effective = {17, 2, 760, 504},
     .overscan = {790, 7, 25, 480}},
};

// The focus stripe: 200 rows of the 1 x 1 mode, 100 lines of pairs.
constexpr Old_Ccd_Mode kFocus{.bin = 1, .hbin = 1, .vbin = 1, .line_size = 6656, .rows = 100, .psize = 4096,
                              .width = 3328, .height = 200, .effective = {0, 0, 3328, 200},
                              .overscan = {3160, 7, 100, 180}};

constexpr uint32_t kProControls[] = {6, 7, 8, 9, 10, 14, 15, 16, 18, 21, 22, 24, 34, 35, 57};

// Holds what both models have in common. The span only refers to the controls, so the array passed
// in must live as long as the model, as the static one above does.
constexpr Old_Ccd_Model model(const char* unit, double integral, std::span<const uint32_t> controls,
                              bool cooler_read, bool bit_mode_log) {
  return {
      .unit = unit,
      .image_width = 3328,
      .image_height = 2030,
      .pixel_um = 7.8,
      .chip_width_mm = 24.0,
      .chip_height_mm = 16.4,
      .data_endpoint = 0x82,
      .usbspeed = 1,
      .integral = integral,
      .modes = kModes,
      .controls = controls,
      .cooler_read_in_init = cooler_read,
      .bit_mode_log = bit_mode_log,
  };
}
constexpr Old_Ccd_Model kPro = model("DAV8PRO.CPP", 25, kProControls, true, true);
constexpr Old_Ccd_Model kDav8 = model("DAV8.CPP", 50, {}, false, false);

}  // namespace

template <class Base>
Dav8_Line_Pairs<Base>::Dav8_Line_Pairs(const Old_Ccd_Model& m) : Old_Ccd_Shape<Base>(m) {
  // Makes modeOfBins pick the 1 x 1 mode when a region is set before any bins are chosen.
  this->camxbin = this->camybin = 1;
}

template <class Base>
Dav8_Line_Pairs<Base>::~Dav8_Line_Pairs() = default;

template <class Base>
void Dav8_Line_Pairs<Base>::warnOverscan() {
  hvxccd_log(4, " %s |warning: Old camera OverScan settings may not fully tested under ascom ", "SetChipBinMode");
}

template <class Base>
void Dav8_Line_Pairs<Base>::runMode(const Old_Ccd_Mode& m, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  // Applied first so that the register values and the region below have the last word. Zero skips
  // undo those of a focus stripe.
  this->applyMode(m);
  CcdRegisterBlock& reg = this->ccdreg;
  reg.reg32 = 1;
  reg.SKIP_TOP = 0;
  reg.SKIP_BOTTOM = 0;
  reg.reg19 = 1;
  reg.reg46 = 30;
  this->roixstart = x;
  this->roiystart = y;
  this->roixsize = xsize;
  this->roiysize = ysize;
}

// Whatever is neither 1 x 1 nor 2 x 2 gets the 4 x 4 mode, as in SetChipBinMode.
template <class Base>
const Old_Ccd_Mode& Dav8_Line_Pairs<Base>::modeOfBins() const {
  if (this->camxbin == 1 && this->camybin == 1) return kModes[0];
  if (this->camxbin == 2 && this->camybin == 2) return kModes[1];
  return kModes[2];
}

// Unequal or other bins, such as 3 x 3, are not refused: they run the 4 x 4 mode and still return
// 0.
template <class Base>
uint32_t Dav8_Line_Pairs<Base>::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  if (xbin == 1 && ybin == 1) {
    const Ccd_Area full = fullRegion();
    runMode(kModes[0], full.x, full.y, full.width, full.height);
  } else if (xbin == 2 && ybin == 2) {
    runMode(kModes[1], 0, 0, 1664, 1015);
  } else {
    runMode(kModes[2], 0, 0, 832, 507);
  }
  std::printf("Current bin mode is xbin:%d ybin:%d\n", this->camxbin, this->camybin);
  return 0;
}

template <class Base>
uint32_t Dav8_Line_Pairs<Base>::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize,
                                                  uint32_t ysize) {
  // Added in 64 bits, because a start of 0xFFFFFFFF with size 2 would wrap to 1 and pass. A
  // refused region leaves the current one in place.
  if (uint64_t{x} + xsize > this->camx || uint64_t{y} + ysize > this->camy) return kFail;
  runMode(modeOfBins(), x, y, xsize, ysize);
  return 0;
}

template <class Base>
void Dav8_Line_Pairs<Base>::ConvertDataBIN11(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) {
  const size_t row = size_t{width} * 2;
  const size_t image = row * height;
  // The lead is counted in samples of two bytes, so 1500 skips 3000 bytes. Very narrow images are
  // refused because the last step of each row reads three pixels back from its end.
  if (!buffer || width < 4 || 2 * size_t{lead} + image > this->rawarray_mem_len) return;
  // Woven in a separate buffer, since writing in place would overwrite samples not yet read.
  woven_.resize(image);
  const uint8_t* lines = buffer + 2 * size_t{lead};
  uint8_t* out = woven_.data();
  // Samples arrive high byte first and are stored low byte first: 12 34 is read as 0x1234 and
  // written as 34 12.
  const auto sample = [](const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); };
  const auto put = [](uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
  };
  for (uint32_t j = 0; j < height / 2; ++j) {
    const uint8_t* line = lines + 2 * row * j;
    uint8_t* even = out + row * (2 * size_t{j});
    uint8_t* odd = even + row;
    for (uint32_t k = 0; k < width / 2; ++k) {
      // For k = 5 the group is bytes 40 to 47 of the line: its last two samples go to columns 10
      // and 11 of the even row, its first two to columns 9 and 10 of the odd row.
      const uint8_t* group = line + 8 * size_t{k};
      put(even + 4 * size_t{k}, sample(group + 4));
      put(even + 4 * size_t{k} + 2, sample(group + 6));
      // The odd row's first sample of the line has no column of its own: it is dropped.
      if (k > 0) put(odd + 4 * size_t{k} - 2, sample(group));
      put(odd + 4 * size_t{k}, sample(group + 2));
    }
    // Nothing is sent for the odd row's last column; it takes the nearest pixel of its colour.
    std::memcpy(odd + row - 2, odd + row - 6, 2);
  }
  // The image replaces the raw data from the buffer's first byte, so the lead is gone afterwards.
  std::memcpy(buffer, out, image);
}

template <class Base>
uint32_t Dav8_Line_Pairs<Base>::SetFocusSetting(hvxccd_handle*, uint32_t, uint32_t y) {
  // Doubled in 64 bits so that a huge `y` cannot wrap into the middle range. For y = 200 the skips
  // are 350 and 565; below 100 or above 915 the doubled value puts the stripe at an end, which
  // keeps both skips from going negative.
  const uint64_t twice = uint64_t{y} * 2;
  uint16_t top = 0, bottom = 965;
  if (twice > 915) {
    top = 965;
    bottom = 0;
  } else if (twice >= 100) {
    top = static_cast<uint16_t>(twice - 50);
    bottom = static_cast<uint16_t>(965 - twice);
  }
  CcdRegisterBlock& reg = this->ccdreg;
  // The stripe keeps the lead of the mode before it.
  const uint16_t lead = reg.reg47;
  this->applyFocusStripe(kFocus, top, bottom, 25);
  reg.reg47 = lead;
  reg.reg19 = 1;
  return kFail;
}

template class Dav8_Line_Pairs<HVXBASE>;
template class Dav8_Line_Pairs<HVXOLDBASE>;

DAV8PRO::DAV8PRO() : Dav8_Line_Pairs(kPro) {}
DAV8PRO::~DAV8PRO() = default;

Ccd_Area DAV8PRO::fullRegion() {
  // The smaller size and the warning apply only when overscan is to be ignored; the DAV8 warns
  // each time and takes the whole image.
  if (ignoreoverscan != 1) return {0, 0, 3328, 2030};
  warnOverscan();
  return {0, 0, onlySizeX, onlySizeY};
}

DAV8::DAV8() : Dav8_Line_Pairs(kDav8) {}
DAV8::~DAV8() = default;

Ccd_Area DAV8::fullRegion() {
  warnOverscan();
  return {0, 0, 3328, 2030};
}

// The DAV8's cooler is bookkeeping only.
double DAV8::GetChipCoolTemp(hvxccd_handle*) {
  currentTEMP = -20;
  return -20;
}

double DAV8::GetChipCoolPWM() {
  currentPWM = 255;
  return 255;
}

// Only records the request, and GetChipCoolTemp keeps answering -20 whatever the target.
uint32_t DAV8::AutoTempControl(hvxccd_handle*, double target) {
  targetTEMP = target;
  lastPWM = 255;
  flagtempauto = 1;
  return 0;
}

// The drive asked for is not used: 255 is recorded, and the automatic flag set by AutoTempControl
// is cleared.
uint32_t DAV8::SetChipCoolPWM(hvxccd_handle*, double) {
  targetTEMP = -100;
  lastPWM = 255;
  flagtempauto = 0;
  return 0;
}

// The caller owns the camera and may delete it through the base pointer, as the destructors are
// virtual.
std::unique_ptr<HVXBASE> new_DAV8PRO() { return std::make_unique<DAV8PRO>(); }
std::unique_ptr<HVXBASE> new_DAV8() { return std::make_unique<DAV8>(); }
