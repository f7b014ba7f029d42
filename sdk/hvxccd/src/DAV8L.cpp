#include "sdk/hvxccd/src/DAV8L.h"

#include <cstring>
#include <memory>

#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

constexpr Old_Ccd_Mode kModes[] = {
    {.bin = 1, .hbin = 1, .vbin = 1, .line_size = 3328, .rows = 2030, .lead = 1200, .psize = 26624,
     .width = 3328, .height = 2030, .effective = {60, 4, 3040, 2024}, .overscan = {3160, 30, 100, 1950}},
    {.bin = 2, .hbin = 2, .vbin = 2, .line_size = 1664, .rows = 1015, .lead = 1120, .psize = 26624,
     .width = 1664, .height = 1015, .effective = {34, 2, 1520, 1012}, .overscan = {1590, 15, 50, 925}},
    // Binned 2 x 4 by the camera, pairs of samples added by the conversion.
    {.bin = 4, .hbin = 2, .vbin = 4, .line_size = 1664, .rows = 508, .lead = 0, .psize = 26624,
     .width = 832, .height = 508, .soft_bin = 2, .soft_rows = 1, .effective = {17, 1, 760, 506},
     .overscan = {790, 7, 25, 480}},
};

// The focus stripe: 200 rows of the 2 x 2 mode.
constexpr Old_Ccd_Mode kFocus{.bin = 2, .hbin = 2, .vbin = 2, .line_size = 1664, .rows = 200, .lead = 1120,
                              .psize = 26624, .width = 1664, .height = 200, .effective = {0, 0, 1664, 200},
                              .overscan = {1590, 7, 50, 180}};

// The transferred image of each mode (chip output).
struct Chip_Output {
  uint32_t bin, width, height;
};
constexpr Chip_Output kChipOutput[] = {{1, 3328, 2030}, {2, 1664, 1015}, {4, 1664, 508}};

constexpr uint32_t kControls[] = {6, 7, 8, 9, 10, 14, 15, 16, 18, 21, 22, 24, 34, 35, 37, 57, 59};

constexpr Old_Ccd_Model kModel{
    .unit = "DAV8L.CPP",
    .image_width = 3328,
    .image_height = 2030,
    .pixel_um = 7.8,
    .data_endpoint = 0x82,
    .usbspeed = 0,
    .integral = 25,
    .modes = kModes,
    .controls = kControls,
    .colour_code = 1,
    .live = true,
    .reset_short_exposure = true,
    .bit_mode_log = true,
};

}  // namespace

DAV8L::DAV8L() : Old_Ccd_Shape(kModel) {
  debayerformat = 3;
  flagtempauto = 0;
}

DAV8L::~DAV8L() = default;

uint32_t DAV8L::SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) {
  hvxccd_log(4, "HVXCCD|DAV8L.CPP|SetChipBinMode|wbin hbin %d %d", xbin, ybin);
  const uint16_t rows = ccdreg.VericalSize;
  const uint32_t r = Old_Ccd_Shape::SetChipBinMode(handle, xbin, ybin);
  if (rows != 0) ccdreg.VericalSize = rows;
  return r;
}

uint32_t DAV8L::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  hvxccd_log(4, "HVXCCD|DAV8L.CPP|SetChipResolution|x y xsize ysize %d %d %d %d", x, y, xsize, ysize);
  const uint64_t right = uint64_t{x} + xsize, bottom = uint64_t{y} + ysize;
  if (right > camx || bottom > camy) {
    hvxccd_log(4, "HVXCCD|DAV8L.CPP|SetChipResolution:ERROR (x + xsize > camx OR y + ysize > camy %llu %llu",
               static_cast<unsigned long long>(right), static_cast<unsigned long long>(bottom));
    return kFail;
  }
  unbinningx = x * camxbin;
  unbinningy = y * camybin;
  unbinningxsize = xsize * camxbin;
  unbinningysize = ysize * camybin;
  for (const Chip_Output& out : kChipOutput) {
    if (camxbin != out.bin || camybin != out.bin) continue;
    chipoutputx = 0;
    chipoutputy = 0;
    chipoutputsizex = out.width;
    chipoutputsizey = out.height;
    ccdreg.VericalSize = static_cast<uint16_t>(out.height);
    ccdreg.SKIP_TOP = 0;
    ccdreg.SKIP_BOTTOM = 0;
    // The 2 x 2 mode keeps the image it has (a focus stripe's 200 rows among them).
    if (out.bin == 1) {
      camx = 3328;
      camy = 2030;
    } else if (out.bin == 4) {
      camx = 832;
      camy = 508;
    }
  }
  roixsize = xsize;
  roiysize = ysize;
  const bool shift = ignoreoverscan == 1;
  roixstart = x + (shift ? onlyStartX : 0);
  roiystart = y + (shift ? onlyStartY : 0);
  hvxccd_log(4, "HVXCCD|DAV8L.CPP|SetChipResolution|roixstart,roiystart,roixsize,roiysize %d %d %d %d", roixstart,
             roiystart, roixsize, roiysize);
  hvxccd_log(4, "HVXCCD|DAV8L.CPP|SetChipResolution|ccdreg.LineSize,VericalSize,SKIP_TOP,SKIP_BOTTOM %d %d %d %d",
             ccdreg.LineSize, ccdreg.VericalSize, ccdreg.SKIP_TOP, ccdreg.SKIP_BOTTOM);
  hvxccd_log(4, "HVXCCD|DAV8L.CPP|SetChipResolution|ccdreg.HBIN VBIN %d %d", ccdreg.HBIN, ccdreg.VBIN);
  hvxccd_log(4, "HVXCCD|DAV8L.CPP|SetChipResolution|camx,camy,camxbin,camybin %d %d %d %d", camx, camy, camxbin,
             camybin);
  return 0;
}

uint32_t DAV8L::BeginSingleExposure(hvxccd_handle* handle) {
  const uint32_t r = Old_Ccd_Shape::BeginSingleExposure(handle);
  hvxccd_log(4, "HVXCCD|DAV8L.CPP|BeginSingleFrame|psize,totalp,patchnumber %d %d %d", psize, totalp, patchnumber);
  return r;
}

uint32_t DAV8L::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                               uint32_t* channels, uint8_t* frame) {
  hvxccd_log(4, "HVXCCD|DAV8L.CPP|GetSingleFrame|START");
  return Old_Ccd_Shape::GetSingleFrame(handle, width, height, bpp, channels, frame);
}

void DAV8L::ConvertDataBIN11(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) {
  const size_t row = size_t{width} * 2;
  const size_t image = row * height;
  if (!buffer || 2 * size_t{lead} + image > rawarray_mem_len) return;
  woven_.resize(image);
  const uint8_t* fields = buffer + 2 * size_t{lead};
  const uint32_t half = height / 2;
  for (uint32_t k = 0; k < half; ++k) {
    swapSamples(fields + row * k, woven_.data() + row * (2 * k), width);
    swapSamples(fields + row * (half + k), woven_.data() + row * (2 * k + 1), width);
  }
  // An odd last row has no partner in the other field; it is the transfer's last row.
  if (height % 2 != 0) swapSamples(fields + row * (height - 1), woven_.data() + row * (height - 1), width);
  std::memcpy(buffer, woven_.data(), image);
}

uint32_t DAV8L::SetFocusSetting(hvxccd_handle* handle, uint32_t, uint32_t y) {
  const uint64_t twice = uint64_t{y} * 2;
  uint16_t top = 0, bottom = 915;
  if (twice > 850) {
    top = 815;
    bottom = 0;
  } else if (twice >= 100) {
    top = static_cast<uint16_t>(twice - 100);
    bottom = static_cast<uint16_t>(915 - twice);
  }
  applyFocusStripe(kFocus, top, bottom, 0);
  ccdreg.reg36 = 0;
  return static_cast<uint32_t>(sendRegisterHVXCCDOld(handle, ccdreg, psize, &totalp, &patchnumber));
}

std::unique_ptr<HVXBASE> new_DAV8L() { return std::make_unique<DAV8L>(); }
