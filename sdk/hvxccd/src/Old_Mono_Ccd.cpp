#include "sdk/hvxccd/src/Old_Mono_Ccd.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

constexpr uint32_t kControls[] = {6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 21, 22, 24, 26, 34, 35, 44, 57, 70, 71};

// The 2 x 2 effective area's height is half that of 1 x 1, as in the other modes.
constexpr Old_Ccd_Mode kRiv21Modes[] = {
    {.bin = 1, .hbin = 1, .vbin = 1, .line_size = 2048, .rows = 1500, .psize = 3072000, .width = 2048,
     .height = 1500, .effective = {50, 18, 1940, 1460}, .overscan = {2000, 30, 20, 1400}},
    {.bin = 2, .hbin = 2, .vbin = 2, .line_size = 1024, .rows = 750, .psize = 768000, .width = 1024, .height = 750,
     .effective = {30, 10, 970, 730}, .overscan = {1010, 15, 10, 700}},
    {.bin = 4, .hbin = 2, .vbin = 4, .line_size = 1024, .rows = 375, .psize = 384000, .width = 512, .height = 375,
     .soft_bin = 2, .soft_rows = 1, .mean = true, .effective = {14, 6, 480, 360}, .overscan = {500, 7, 8, 350}},
};

constexpr Old_Ccd_Mode kDur23Modes[] = {
    {.bin = 1, .hbin = 1, .vbin = 1, .line_size = 3584, .rows = 2728, .lead = 1045, .psize = 71680, .width = 3584,
     .height = 2728, .effective = {50, 25, 3388, 2702}, .overscan = {17, 25, 20, 2677}},
    {.bin = 2, .hbin = 2, .vbin = 2, .line_size = 1792, .rows = 1364, .lead = 1040, .psize = 35840, .width = 1792,
     .height = 1364, .effective = {29, 13, 1696, 1350}, .overscan = {10, 20, 10, 1300}},
    {.bin = 4, .hbin = 2, .vbin = 4, .line_size = 1792, .rows = 682, .lead = 1043, .psize = 35840, .width = 896,
     .height = 682, .soft_bin = 2, .soft_rows = 1, .mean = true, .effective = {14, 7, 848, 675},
     .overscan = {4, 22, 8, 650}},
};

constexpr Old_Ccd_Model mono_model(const char* unit, uint32_t w, uint32_t h, double pixel, uint32_t usbspeed,
                                   double integral, std::span<const Old_Ccd_Mode> modes) {
  return {
      .unit = unit,
      .image_width = w,
      .image_height = h,
      .pixel_um = pixel,
      .data_endpoint = 0x82,
      .usbspeed = usbspeed,
      .integral = integral,
      .modes = modes,
      .controls = kControls,
      .resolution_in_init = false,
      .wheel_home_in_init = true,
      .or_results = true,
      .live = true,
      .bit_mode_log = true,
  };
}
constexpr Old_Ccd_Model kRiv21 = mono_model("RIV21.CPP", 2048, 1500, 4.54, 0, 20, kRiv21Modes);
constexpr Old_Ccd_Model kDur23 = mono_model("DUR23.CPP", 3584, 2728, 3.69, 1, 30, kDur23Modes);

constexpr Old_Ccd_Mode stripe(uint32_t width, uint32_t psize, uint16_t lead, Ccd_Area overscan) {
  return {.bin = 1, .hbin = 1, .vbin = 1, .line_size = static_cast<uint16_t>(width), .rows = 200, .lead = lead,
          .psize = psize, .width = width, .height = 200, .effective = {0, 0, width, 200}, .overscan = overscan};
}
constexpr Old_Mono_Layout kRiv21Layout{.focus = stripe(2048, 20480, 234, {2000, 7, 20, 180}),
                                       .focus_skips = 1300,
                                       .focus_uploads = true};
constexpr Old_Mono_Layout kDur23Layout{.focus = stripe(3468, 102400, 750, {17, 7, 20, 180}),
                                       .focus_skips = 2528,
                                       .region_shifts = true};

}  // namespace

Old_Mono_Ccd::Old_Mono_Ccd(const Old_Ccd_Model& model, const Old_Mono_Layout& layout)
    : Old_Ccd_Shape(model), layout_(layout) {}

Old_Mono_Ccd::~Old_Mono_Ccd() = default;

uint32_t Old_Mono_Ccd::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  if (static_cast<uint32_t>(id) != 70) return Old_Ccd_Shape::GetControlMinMaxStepValue(id, min, max, step);
  *min = 0;
  *max = 1;
  *step = 1;
  return 0;
}

uint32_t Old_Mono_Ccd::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  applyBinGeometry(xbin, ybin);
  return 0;
}

uint32_t Old_Mono_Ccd::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  if (uint64_t{x} + xsize > camx || uint64_t{y} + ysize > camy) return kFail;
  const Old_Ccd_Mode& m = modeOfBins(camxbin, camybin);
  applyMode(m);
  const bool shift = layout_.region_shifts && ignoreoverscan != 0;
  roixstart = x + (shift ? m.effective.x : 0);
  roiystart = y + (shift ? m.effective.y : 0);
  roixsize = xsize;
  roiysize = ysize;
  return 0;
}

uint32_t Old_Mono_Ccd::SetFocusSetting(hvxccd_handle* handle, uint32_t, uint32_t y) {
  const int64_t top = std::clamp<int64_t>(int64_t{y} * 4 - 100, 0, layout_.focus_skips);
  applyMode(layout_.focus);
  ccdreg.SKIP_TOP = static_cast<uint16_t>(top);
  ccdreg.SKIP_BOTTOM = static_cast<uint16_t>(layout_.focus_skips - top);
  ccdreg.reg32 = 0;
  ccdreg.speed = 1;
  ccdreg.reg46 = 0;
  roixstart = 0;
  roiystart = 0;
  roixsize = layout_.focus.width;
  roiysize = layout_.focus.height;
  if (!layout_.focus_uploads) return 0;
  return static_cast<uint32_t>(sendRegisterHVXCCDOld(handle, ccdreg, psize, &totalp, &patchnumber));
}

uint32_t Old_Mono_Ccd::GetTrigerModeNumber(hvxccd_handle*, uint32_t* number) {
  if (number) *number = 1;
  return 0;
}

uint32_t Old_Mono_Ccd::GetTrigerModeName(hvxccd_handle*, uint32_t index, char* name) {
  const char* text = index == 0 ? "SMA Mode" : "NON-EXIST";
  if (name) std::memcpy(name, text, std::strlen(text) + 1);
  return index == 0 ? 0 : kFail;
}

uint32_t Old_Mono_Ccd::SetTrigerFunction(hvxccd_handle* handle, uint8_t on) {
  hvxccd_log(4, "HVXCCD|%s|SetTrigerFunction|SetTrigerFunction", model().unit);
  trigermodeon = on != 0 ? 1 : 0;
  const uint8_t command[2] = {0xFE, static_cast<uint8_t>(on != 0 ? 1 : 0)};
  return static_cast<uint32_t>(iTXD_Ex(handle, command, 2, intoutep));
}

uint32_t Old_Mono_Ccd::IsCFWPlugged(hvxccd_handle*) { return 0; }

RIV21::RIV21() : Old_Mono_Ccd(kRiv21, kRiv21Layout) {}

RIV21::~RIV21() = default;

uint32_t RIV21::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                               uint32_t* channels, uint8_t* frame) {
  const uint32_t r = Old_Mono_Ccd::GetSingleFrame(handle, width, height, bpp, channels, frame);
  hvxccd_log(4, "HVXCCD|RIV21.CPP|GetSingleFrame|GetSinleFrame readUSB2B psize totalp readp,camtime %d %d %d %d", psize,
             totalp, readp.load(), static_cast<int>(camtime));
  return r;
}

DUR23::DUR23() : Old_Mono_Ccd(kDur23, kDur23Layout) {}

DUR23::~DUR23() = default;

uint32_t DUR23::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  hvxccd_log(4, "HVXCCD|DUR23.CPP|SetChipExposeTime| SetExposureTime %f", microseconds);
  return Old_Mono_Ccd::SetChipExposeTime(handle, microseconds);
}

std::unique_ptr<HVXBASE> new_RIV21() { return std::make_unique<RIV21>(); }
std::unique_ptr<HVXBASE> new_DUR23() { return std::make_unique<DUR23>(); }
