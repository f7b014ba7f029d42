#pragma once
// The eight cooled CCD cameras of the A family. Each is HVXABASE with its own numbers: the
// sensor geometry and start-up areas, the three bin modes (1 x 1, 2 x 2, 4 x 4; 3 x 3 is
// read as 2 x 2 and scaled by the family base), the filter-wheel slot count and, on four of
// them, a filter-wheel order of their own. The numbers live in one A_Family_Model a camera;
// the RID28 and the DER695U add region setters of their own and the RID28 a focus frame.

#include <cstdint>
#include <string>

#include "sdk/hvxccd/src/HVXABASE.h"

// One bin mode: the frame (camx x camy), the transferred line and the areas.
struct A_Family_Mode {
  uint32_t width = 0, height = 0;
  uint16_t line = 0;  // samples a transferred line (twice the width at 4 x 4)
  Ccd_Area effective, overscan;
  Ccd_Area overscan33 = {};  // the overscan while 3 x 3 is read as this mode (width 0: the same)
  uint32_t chip_width = 0;   // the chip output's width where it is not the frame's (0: the same)
};

struct A_Family_Model {
  // How a model's bin-mode setter differs from the common one.
  enum class Bin_Style : uint8_t {
    common,        // logs on entry and says when nothing changes
    log_twice,     // the common one, logging again when it programs
    quiet,         // logs only when it programs; an unchanged request returns silently
    requested,     // compares the bins as requested (3 x 3 is not 2 x 2 here), keeps
                   // register 32 and the forced update, clears register 42 at 4 x 4
  };
  const char* name = "";  // the class, also the file tag of its log lines
  uint32_t image_width = 0, image_height = 0;
  double pixel_um = 0;
  double chip_width_mm = 0, chip_height_mm = 0;  // 0: image pixels x pixel size
  uint32_t usbspeed = 1;
  Ccd_Area effective, overscan;  // until the first bin mode replaces them
  bool sets_last_temp = true;    // the last temperature known starts at 25 degrees
  A_Family_Mode modes[3];        // 1 x 1, 2 x 2, 4 x 4
  uint32_t slots = 9;            // filter-wheel positions
  bool wheel_on_c1 = false;      // the order goes out on 0xC1 as a number, not on 0xD0
  Bin_Style bin_style = Bin_Style::common;
  bool log_other_bins = false;   // logs "BIN=other" for a request that takes the 4 x 4 row
  bool refuses_bin33 = false;    // 3 x 3 is refused (the region setter cannot scale it)
  bool destructor_log = true;
  const char* tag = nullptr;         // the file tag of its log lines (null: "<name>.CPP")
  const char* built_line = nullptr;  // the constructor's log line where it has its own
  bool rearms_reg46 = false;         // register 46 back to 30 whenever a bin mode is programmed
  bool clears_reg42_at_4x4 = false;  // register 42 cleared by the 4 x 4 row
};

class A_Family_Ccd : public HVXABASE {
 public:
  explicit A_Family_Ccd(const A_Family_Model& model);
  ~A_Family_Ccd() override;

  // (1, 1), (2, 2), 3 x 3 as 2 x 2, anything else 4 x 4; an unchanged request (unless the
  // forced update is set) changes nothing. 0, or -1 for a refused 3 x 3.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // Nothing to focus: 0.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  // On the models with the 0xC1 order: the order recorded, then one digit '0' up to the slot
  // count less one sent as its number (anything else -1 and nothing sent or recorded, a
  // length other than 1 -1 after the order is recorded); 20 ms for the wheel to take it.
  // The others keep the family's command.
  uint32_t SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t length) override;
  uint32_t GetCFWSlotsNum(hvxccd_handle* handle) override;

  const A_Family_Model& model() const { return model_; }

 protected:
  // The 200 lines around line 4 y of the 1 x 1 frame, uploaded at once: the upload's result.
  uint32_t sendFocusStrip(hvxccd_handle* handle, uint32_t y);

 private:
  // The mode's geometry, transfer and areas, its whole frame as region.
  void programMode(const A_Family_Mode& mode, uint32_t bin);

  const A_Family_Model& model_;
  std::string tag_;
};

class DU8300 : public A_Family_Ccd {
 public:
  DU8300();
};

class ROZ27 : public A_Family_Ccd {
 public:
  ROZ27();
};

class RIR90O : public A_Family_Ccd {
 public:
  RIR90O();
};

class ZAD16200O : public A_Family_Ccd {
 public:
  ZAD16200O();
};

class DUZ29 : public A_Family_Ccd {
 public:
  DUZ29();
};

class DAZ09000I : public A_Family_Ccd {
 public:
  DAZ09000I();
};

// Reads a band of whole lines and cuts the columns here; a full-width 200-line window of the
// 1 x 1 frame serves focusing.
class RID28 : public A_Family_Ccd {
 public:
  RID28();
  // In pixels of the current mode, within the mode's frame: the lines y to y + ysize are read
  // (whole lines), the columns cut. The focus-sized full-width region forces the next bin
  // request to reprogram.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // The 200 lines around line 4 y of the 1 x 1 frame (x unused), uploaded at once; the
  // upload's result.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
};

// The 3584 x 2720 camera of 5.4 um pixels with an eight-slot wheel and a focus strip.
class DOR814A : public A_Family_Ccd {
 public:
  DOR814A();
  // The 200 lines around line 4 y of the 1 x 1 frame (x unused), uploaded at once; the
  // upload's result.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
};

// The 4192 x 4096 camera of 9 um pixels with a seven-slot wheel; its 4 x 4 row reads lines of
// twice the frame's width.
class ZAZ16803U : public A_Family_Ccd {
 public:
  ZAZ16803U();
};

// Works in lines of the binned frame and reads 24 lines more than the region, which are cut
// away.
class DER695U : public A_Family_Ccd {
 public:
  DER695U();
  // In pixels of the current mode, within the mode's frame (3 x 3: of the 3 x 3 frame,
  // scaled to the 2 x 2 readout).
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
};
