#include "sdk/hvxccd/src/DED15.h"

#include <memory>

#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

// Binned by the camera; `rows` is the full height, the transfer ends at the region's bottom.
constexpr Old_Ccd_Mode kModes[] = {
    {.bin = 1, .hbin = 1, .vbin = 1, .line_size = 3108, .rows = 3086, .psize = 40960, .width = 3108, .height = 3086,
     .effective = {44, 22, 3056, 3056}, .overscan = {14, 30, 5, 3050}},
    {.bin = 2, .hbin = 2, .vbin = 2, .line_size = 1556, .rows = 1543, .psize = 40960, .width = 1556, .height = 1543,
     .effective = {27, 11, 1528, 1528}, .overscan = {5, 15, 2, 1500}},
    {.bin = 3, .hbin = 3, .vbin = 3, .line_size = 1040, .rows = 1029, .psize = 4096, .width = 1040, .height = 1029,
     .effective = {20, 3, 1018, 1018}, .overscan = {15, 7, 3, 950}},
    {.bin = 4, .hbin = 4, .vbin = 4, .line_size = 784, .rows = 778, .psize = 4096, .width = 784, .height = 778,
     .effective = {19, 4, 764, 764}, .overscan = {13, 5, 2, 750}},
};

constexpr Old_Ccd_Mode kFocus{.bin = 1, .hbin = 1, .vbin = 1, .line_size = 3108, .rows = 200, .psize = 4096,
                              .width = 3108, .height = 200, .effective = {0, 0, 3108, 200},
                              .overscan = {14, 7, 5, 180}};

constexpr uint32_t kControls[] = {6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 21, 22, 23, 24, 34, 35, 44, 57};

constexpr Old_Ccd_Model kModel{
    .unit = "DED15.CPP",
    .image_width = 3108,
    .image_height = 3086,
    .pixel_um = 12,
    .chip_width_mm = 36.8,
    .chip_height_mm = 36.8,
    .data_endpoint = 0x86,
    .usbspeed = 1,
    .integral = 30,
    .modes = kModes,
    .controls = kControls,
    .protocol = Old_Ccd_Model::Protocol::new_form,
    .resolution_in_init = false,
    .wheel_home_in_init = true,
    .or_results = true,
};

constexpr Old_Window_Layout kLayout{.focus = kFocus, .focus_skips = 2886, .stripe_exposure = true, .bin_mode_resets = true};

}  // namespace

DED15::DED15() : Old_Window_Ccd(kModel, kLayout) { hvxccd_log(4, "HVXCCD|HVXCCD.CPP|DED15 CLASS BUILD"); }

DED15::~DED15() = default;

uint32_t DED15::BeginSingleExposure(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|DED15.CPP|BeginSingleExposure");
  return Old_Window_Ccd::BeginSingleExposure(handle);
}

uint32_t DED15::GetSingleFrame(hvxccd_handle*, uint32_t* width, uint32_t* height, uint32_t*, uint32_t* channels,
                               uint8_t*) {
  hvxccd_log(4, "HVXCCD|DED15.CPP|GetSingleFrame");
  *width = roixsize;
  *height = roiysize;
  *channels = camchannels;
  readp = 0;
  // The patches would come through a read that transfers nothing: a frame of zeroes is no
  // frame.
  return noFrame();
}

std::unique_ptr<HVXBASE> new_DED15() { return std::make_unique<DED15>(); }
