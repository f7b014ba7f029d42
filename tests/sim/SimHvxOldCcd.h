#pragma once
// A test model of an old CCD camera on the shared old-CCD shape: a 48 x 20 sensor with three
// bin modes (1 x 1; 2 x 2 binned by the camera; 4 x 4 binned 2 x 2 by the camera and 2 x 2
// by the conversion, as means), the plain conversion of the shape and small transfers of a
// few patches each. It records the setters InitChipRegs runs and can make one of them fail.
// A test picks the model's numbers (form, colour, the steps InitChipRegs takes) by the
// Old_Ccd_Model it builds the object with.
//
// Header only, like SimHvxModel: it derives from the client's classes, which only the
// client's tests link.

#include <string>
#include <vector>

#include "sdk/hvxccd/src/Old_Ccd_Shape.h"

namespace Sim {

inline constexpr Old_Ccd_Mode kSimOldCcdModes[] = {
    {.bin = 1, .hbin = 1, .vbin = 1, .line_size = 48, .rows = 20, .lead = 5, .psize = 512, .width = 48,
     .height = 20, .effective = {4, 2, 40, 16}, .overscan = {44, 0, 4, 20}},
    {.bin = 2, .hbin = 2, .vbin = 2, .line_size = 24, .rows = 10, .lead = 3, .psize = 256, .width = 24,
     .height = 10, .effective = {2, 1, 20, 8}, .overscan = {22, 0, 2, 10}},
    {.bin = 4, .hbin = 2, .vbin = 2, .line_size = 24, .rows = 10, .lead = 3, .psize = 256, .width = 12,
     .height = 5, .soft_bin = 2, .mean = true, .effective = {1, 0, 10, 4}, .overscan = {11, 0, 1, 5}},
};

inline constexpr uint32_t kSimOldCcdControls[] = {6, 7, 8, 9, 14, 15, 16, 18, 21, 22, 24};

inline constexpr Old_Ccd_Model kSimOldCcdModel{
    .unit = "SIMOLDCCD.CPP",
    .image_width = 48,
    .image_height = 20,
    .pixel_um = 6.8,
    .usbspeed = 1,
    .integral = 25,
    .modes = kSimOldCcdModes,
    .controls = kSimOldCcdControls,
    .resolution_refused = "x + xsize > camx || y + ysize > camy",
    .bits_text = "bits",
};

class SimHvxOldCcd : public Old_Ccd_Shape<HVXOLDBASE> {
 public:
  explicit SimHvxOldCcd(const Old_Ccd_Model& model = kSimOldCcdModel) : Old_Ccd_Shape(model) {}

  std::vector<std::string> calls;  // the setters run, in order
  std::string failing;             // the setter that answers 7

  uint32_t SetChipSpeed(hvxccd_handle* h, uint32_t v) override {
    return note("Speed") ? 7 : Old_Ccd_Shape::SetChipSpeed(h, v);
  }
  uint32_t SetChipExposeTime(hvxccd_handle* h, double v) override {
    return note("Exposure") ? 7 : Old_Ccd_Shape::SetChipExposeTime(h, v);
  }
  uint32_t SetChipGain(hvxccd_handle* h, double v) override {
    return note("Gain") ? 7 : Old_Ccd_Shape::SetChipGain(h, v);
  }
  uint32_t SetChipOffset(hvxccd_handle* h, double v) override {
    return note("Offset") ? 7 : Old_Ccd_Shape::SetChipOffset(h, v);
  }
  uint32_t SetChipResolution(hvxccd_handle* h, uint32_t x, uint32_t y, uint32_t w, uint32_t ht) override {
    return note("Resolution") ? 7 : Old_Ccd_Shape::SetChipResolution(h, x, y, w, ht);
  }
  uint32_t SetChipBinMode(hvxccd_handle* h, uint32_t x, uint32_t y) override {
    return note("BinMode") ? 7 : Old_Ccd_Shape::SetChipBinMode(h, x, y);
  }

 protected:
  uint32_t afterInitChipRegs(hvxccd_handle*) override { return note("After") ? 7 : 0; }

 private:
  bool note(const std::string& name) {
    calls.push_back(name);
    return name == failing;
  }
};

}  // namespace Sim
