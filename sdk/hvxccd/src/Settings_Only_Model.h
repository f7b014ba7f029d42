#pragma once
// The shape of the models that keep the requested settings but drive no camera (the G-series
// cameras and the solar cameras): each carries its sensor's geometry, capability list,
// control ranges and bin-mode table; the setters store what they are given and answer -1
// where the camera would have to be told, so that the camera initialisation fails; nothing
// is ever sent to the device and no frame is read. Closing lets the device go.
//
// A model gives its numbers in one Settings_Only_Profile and overrides what it does
// differently. Exposures keep one unit: what `camtime` holds (milliseconds in the models that
// divide, microseconds otherwise) is passed on as microseconds again when the settings are
// re-applied, so repeated initialisations leave it as the first one did.

#include <array>
#include <cstdint>
#include <span>

#include "sdk/hvxccd/src/HVXBASE.h"

// One row of a bin-mode table: the bins it is chosen for and what it stores.
struct Settings_Only_Bin_Row {
  uint32_t request = 0;  // chosen for (request, request); 0: every other request
  uint32_t bins = 1;     // camxbin = camybin
  uint32_t camx = 0, camy = 0;  // 0: left as they are
  uint32_t psize = 0;           // 0: left as it is
  Ccd_Area effective, overscan, useless;
};

// The ranges these models share: gain 0 to `gain_max`, the exposure in microseconds, the
// two temperatures, the two drives and control 70; a model offers a prefix of them.
constexpr std::array<Control_Range, 7> settings_only_ranges(double gain_max) {
  return {{{CONTROL_GAIN, 0, gain_max, 1},
           {CONTROL_EXPOSETIME, 1000, 3.6e9, 1000},
           {CONTROL_COOLTEMP, -50, 50, 0.5},
           {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
           {CONTROL_COOLPWM, 0, 255, 1},
           {CONTROL_SETCOOLPWM, 0, 255, 1},
           {CAM_FEATURE70, 0, 1, 1}}};
}

struct Settings_Only_Profile {
  enum class Colour : uint8_t { none, code, pattern };  // control 20: -1, `colour_code`, debayerformat
  const char* unit = "";  // file tag of the log lines ("VUZ16000O.CPP")
  uint32_t width = 0, height = 0;
  double chip_width_mm = 0, chip_height_mm = 0, pixel_um = 0;
  uint32_t cambits = 16;
  std::span<const uint32_t> controls;
  Colour colour = Colour::none;
  uint32_t colour_code = 0;
  std::span<const Control_Range> ranges;
  uint32_t speed_max = 1;
  std::span<const Settings_Only_Bin_Row> bins;  // the "every other request" row last
  bool exposure_in_ms = true;   // camtime holds milliseconds
  bool live = true;             // the live start and stop answer 0 (else -1)
  bool plain_getters = false;   // exposure, gain, speed, bits and CorrectWH answer without a log
  bool cooler_readings = false; // the cooler reads as 0 (and clears the drive)
  bool cooler_drive = false;    // a fixed drive is refused (-1) after the target is reset
  bool cooler_target = false;   // an automatic target is stored
  bool progress_full = true;    // the reading progress reads 100 at all times
};

class Settings_Only_Model : public HVXBASE {
 public:
  explicit Settings_Only_Model(const Settings_Only_Profile& profile);
  ~Settings_Only_Model() override;

  uint32_t DisConnectCamera(hvxccd_handle* handle) override;
  // Speed, exposure, gain, the whole frame as region, the bin mode and the depth, to the
  // first non-zero result (the exposure's -1).
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  uint32_t ReSetParams2cam(hvxccd_handle* handle) override;
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  double GetChipExposeTime() override;
  double GetChipGain() override;
  double GetChipSpeed() override;
  double GetChipBitsMode() override;
  double GetChipCoolTemp(hvxccd_handle* handle) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max,
                                     double* step) override;
  uint32_t CorrectWH(uint32_t* width, uint32_t* height) override;
  // The request is checked and otherwise ignored: the region is the whole image.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  uint32_t CancelExposing(hvxccd_handle* handle) override;
  uint32_t CancelExposingAndReadout(hvxccd_handle* handle) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t SetChipCoolPWM(hvxccd_handle* handle, double drive) override;
  uint32_t AutoTempControl(hvxccd_handle* handle, double target) override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  // The table's row is stored; -1 whatever the row.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // A focus stripe of 200 rows around row 4 x `y` of the 3584-pixel readout, set up in the
  // register block (which is never sent).
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  uint32_t SetStreamMode(hvxccd_handle* handle, uint8_t mode) override;
  uint32_t SetTrigerFunction(hvxccd_handle* handle, uint8_t on) override;

  const Settings_Only_Profile& profile() const { return profile_; }

 protected:
  // What `camtime` stands for, in microseconds.
  double exposureMicroseconds() const;

 private:
  const Settings_Only_Profile& profile_;
  bool exposureStored_ = false;  // camtime holds what SetChipExposeTime made of a request
};

// The models of this shape; each unit holds its profile.
class VUZ16000O final : public Settings_Only_Model {
 public:
  VUZ16000O();
};

class REZ08050U final : public Settings_Only_Model {
 public:
  REZ08050U();
};

class VOR814O final : public Settings_Only_Model {
 public:
  VOR814O();
};

class ROV45ER final : public Settings_Only_Model {
 public:
  ROV45ER();
};

// Its exposure stays in microseconds; a frame request gets the nominal size and no frame.
class VEZ50UR final : public Settings_Only_Model {
 public:
  VEZ50UR();
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                          uint32_t* channels, uint8_t* frame) override;
};

// Its frame readers are the base's, which have no frame to give.
class DEDUZ800I final : public Settings_Only_Model {
 public:
  DEDUZ800I();
  // The camera's wheel takes no order from here: 0, nothing sent.
  uint32_t SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t length) override;
};

// Keeps exposure, gain and depth only: speed, bins and focus are taken and ignored, and a
// frame request gets the nominal size and no frame.
class RARAZ1600 final : public Settings_Only_Model {
 public:
  RARAZ1600();
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  uint32_t SetStreamMode(hvxccd_handle* handle, uint8_t mode) override;
  uint32_t SetTrigerFunction(hvxccd_handle* handle, uint8_t on) override;
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                          uint32_t* channels, uint8_t* frame) override;
};
