#pragma once
// The thirteen CMOS camera models of one pattern (DED432, DOR268I, DUR410E, VOR342, ROV533O,
// RID492U, RID492UT, HVX5III485, HVX5III482C, VIZ5ODA464, VEZ183A, ZUD5UDE334, ROD5ORI415).
// Their firmware does the sensor work; the client only selects single-frame or live operation
// (low-level command 0xA0) and sends its settings as low-level commands of request 0xD1:
// exposure (0xA3), analog and colour gains in one 32-byte block (0xA4), offset (0xA8), depth
// (0xA7), traffic (0xA5), speed (0xA1) and the camera's DDR frame memory (0xA9). Binning is
// done in software; the bin setter only records the factors and the reported areas.
//
// The models differ only in their numbers, one Ded432_Profile each: geometry, margins and
// reported areas, the initialisation variant, the gain curve, the control list and ranges,
// the area formulas of the bins, the read modes and the transfer details. Ded432_Pattern is
// written once over the two family bases the models sit on (cooled VIR5AZIRADEZOZU, uncooled
// HVX5IIIBASE).
//
// Every command word a setter sends must fit its field: a value whose word would be negative,
// not a number or wider than the field is refused with -1, nothing stored or sent.
//
// Frames: the camera delivers full rows of a band chosen by the row-window command (0xA2);
// the region is cut from them in software. Single frames are read out of the camera's DDR
// memory; long exposures run a worker of the camera object that may hold the sensor in its
// low-dark-current state. Live frames come through the family base's live road.

#include <cstdint>
#include <span>

#include "sdk/hvxccd/src/HVX5IIIBASE.h"
#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"

// Columns and rows of the read-out outside the image, on each side; the second right and
// bottom margins are further columns and rows that even single frames leave out.
struct Ded432_Margins {
  int32_t left = 0, right = 0, right2 = 0;
  int32_t top = 0, bottom = 0, bottom2 = 0;
};

// The ranges of GetControlMinMaxStepValue that differ between the models.
struct Ded432_Ranges {
  double wb_min = 10, wb_max = 30;  // controls 2, 3, 4
  double gain_max = 100;
  double offset_max = 255;
  double exposure_max = 3600000000.0;  // microseconds
  double speed_max = 1;
  bool feature70 = false;  // control 70: 0 to 1
};

struct Ded432_Profile {
  // InitChipRegs: `plain` keeps the sensor size; `chamber` also looks for the chamber sensors,
  // keeps `camx` x `camy`, sets the DDR on and ends with FPGA 39 <- 5; `trimmed` cuts the
  // margins off in live operation and takes a 5 s exposure step in single-frame operation;
  // `doubled` trims likewise and sends the 0xA0 command twice.
  enum class Init : uint8_t { plain, chamber, trimmed, doubled };
  // Gain curves: analog up to 511, then digital (DED432, VOR342); the two-band dual-gain
  // curve of DOR268I and the ROV533O variant of it; analog to 100 then digital (DUR410E,
  // RID492U); a fixed analog base (RID492UT); twice and twenty times the gain in analog with
  // the white balance as colour gains.
  enum class Curve : uint8_t { analog511, dual_band, dual_band_rov, analog100, analog_base, doubled, twentyfold };
  enum class Colour : uint8_t { none, always, by_flag };  // controls 2, 3, 4, 20 and 59
  // The overscan area at a bin: a 10-column strip beside the effective height (`strip`; the
  // strip keeping its start: `strip_kept_start`), 8 rows below the effective width (`below`),
  // the left margin's columns over the whole height (`left_columns`), or none.
  enum class Overscan : uint8_t { strip, strip_kept_start, below, left_columns, none };
  enum class Realign : uint8_t { log, nothing, gps_header };
  // The chip output rows S (the region's rows with the top and bottom margins) and the row
  // window (height, start row) the camera is sent, by stream mode:
  //  rounded8: S up to a multiple of 8 (single frames at least 400), start y;
  //  rounded4: ((S + 1) with bits 0 and 1 cleared) + 2 (single frames 402 below 400), start y;
  //  odd_start: live the region's rows and the top margin, single S (at least 400), start
  //    (y + 25) with bit 0 set; the live crop from the left edge;
  //  odd_plus_k: S (single at least 400), start (y with bit 0 set) + `window_k`; single frames
  //    without the overscan columns start at y with bit 0 set;
  //  no_command: as odd_plus_k, nothing sent;
  //  even: S (single at least 400), start y with bit 0 cleared;
  //  even_doubled: as even, height and start row doubled;
  //  even_after_60: as even, start (y + 60) with bit 0 cleared;
  //  even_plus_176: as even, start (y with bit 0 cleared) + 176;
  //  full_height: live as even; single frames are the whole read-out, nothing sent, and the
  //    crop starts at the region's row.
  // The first two hold an overhanging crop to the whole chip output; the others move it back.
  enum class Window : uint8_t {
    rounded8,
    rounded4,
    odd_start,
    odd_plus_k,
    no_command,
    even,
    even_doubled,
    even_after_60,
    even_plus_176,
    full_height
  };
  // The operations beyond the frame roads: DOR268I's PCIe pass-through, trigger, GPS, burst
  // mode and raw FPGA writes; VEZ183A's burst mode and raw writes; HVX5III485's raw writes.
  enum class Extras : uint8_t { none, dor268i, vez183a, hvx5iii485 };

  const char* unit = "";           // the class name, in the log lines
  uint32_t width = 0, height = 0;  // the read-out
  double pixel_um = 0;
  double white_balance = 10;
  uint32_t debayer = 0;
  uint16_t ddr = 0;  // the DDR switch as constructed
  Ded432_Margins margins;
  Ccd_Area effective, overscan;   // the areas reported before the first bin setting
  bool sets_output_width = true;  // the chip output width starts at the read-out's

  Init init = Init::plain;
  bool logs_init = false;
  bool logs_exposure = false;
  double offset_factor = 1;  // the offset word is the offset times this
  Curve curve = Curve::doubled;

  Colour colour = Colour::always;
  bool chamber_controls = false;            // 62 and 63 offered when the sensors were found
  std::span<const uint32_t> controls = {};  // beyond those all thirteen offer
  Ded432_Ranges ranges;

  // The effective area at bin b: from column left / b and row bin_start_row / b, of
  // (width - margins) / b by (bin_rows, less the binned start row when bin_rows_less_start) /
  // b pixels.
  uint32_t bin_start_row = 0;
  uint32_t bin_rows = 0;
  bool bin_rows_less_start = false;
  Overscan bin_overscan = Overscan::none;

  std::span<const char* const> read_modes = {};        // none: the base's one standard mode
  uint32_t read_mode_width = 0, read_mode_height = 0;  // 0: the current region

  bool depth32 = false;  // 32-bit delivery of 16-bit frames
  bool logs_traffic = false;
  bool sends_traffic = true;
  bool own_speed = false;  // speed sent, in live operation only
  bool stores_ddr = false;
  bool fpga_version = false;  // registers 200-203
  Realign realign = Realign::nothing;

  Window window = Window::even;
  uint16_t window_k = 0;
  // A single exposure starts the exposure worker; above 10 s it waits `worker_lead_ms`, then
  // holds the low-dark-current state (sensor register `dark_register` <- 4, FPGA 49 <- 0;
  // none with register 0) until 5 s before the end, and always leaves it.
  bool worker = false;
  uint32_t worker_lead_ms = 1000;
  uint16_t dark_register = 0;
  bool realigns_single = true;  // single frames go through PixelReAlignment
  uint8_t ddr_level = 0;        // the DDR level's counter: 1 four bytes, 0 three
  Extras extras = Extras::none;
};

template <typename Base>
class Ded432_Pattern : public Base {
 public:
  explicit Ded432_Pattern(const Ded432_Profile& profile);
  ~Ded432_Pattern() override;

  // Single-frame (16 bits) or live (8 bits) operation by `streammode`, then the settings
  // again (ResendChipParams). 0 whatever the camera answered.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // Gain, offset and traffic as stored, and the DDR (on for single frames).
  void ResendChipParams(hvxccd_handle* handle);

  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  // Stored, and the gain command sent again with the stored gain.
  uint32_t SetChipWBRed(hvxccd_handle* handle, double red) override;
  uint32_t SetChipWBGreen(hvxccd_handle* handle, double green) override;
  uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue) override;

  // 0 when offered (control 20: the Bayer pattern), else -1.
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;

  // 2x2, 3x3 or 4x4 where offered, any other pair 1x1; the areas are recomputed at the bins
  // then set, and the answer is the offer's.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // 728 x 512 at bin 1 without overscan; the effective area stays.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;

  uint32_t GetHVXCCDNumberOfReadModes(hvxccd_handle* handle, uint32_t* number) override;
  uint32_t GetHVXCCDReadModeResolution(hvxccd_handle* handle, uint32_t mode, uint32_t* width,
                                       uint32_t* height) override;
  uint32_t GetHVXCCDReadModeName(hvxccd_handle* handle, uint32_t mode, char* name) override;
  uint32_t SetHVXCCDReadMode(hvxccd_handle* handle, uint32_t mode) override;
  uint32_t GetHVXCCDReadMode(hvxccd_handle* handle, uint32_t* mode) override;

  // 8 or 16 bits (32 where offered); any other depth -1, nothing changed or sent.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  // 0xFF for any value but 0, else 0.
  uint32_t SetDDR(hvxccd_handle* handle, double value) override;
  uint32_t GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) override;
  void PixelReAlignment(hvxccd_handle* handle, uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                        uint32_t read_mode) override;

  // The region in binned pixels: -1 with nothing changed or sent when (x + xsize) x camxbin
  // passes ccdimagew or (y + ysize) x camybin passes ccdimageh; else the chip output, the crop
  // within it and the row window as the profile's Window says.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // The single exposure's start (0xA6), the worker where the model has one, and on a PCIe
  // card (DOR268I) the card's single-frame read prepared; 0.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // The frame out of the DDR memory: 0, or -1 with `frame` untouched when the region leaves the
  // chip output, the buffers cannot hold it, or the read failed, came short or was stopped.
  // FPGA 35 <- 0 after the read.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                          uint32_t* channels, uint8_t* frame) override;
  // The live engine armed for the chip output; 0.
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  // The engine stopped, the stop request raised and the last geometry forgotten; 0.
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  // The worker's body for an exposure of `exposure` us (models with a worker).
  void ThreadCountExposureTime(hvxccd_handle* handle, double exposure);

  // The extras; a model without them keeps its base's forms.
  uint32_t PcieRecv(hvxccd_handle* handle, uint8_t* buffer, uint32_t length, uint32_t* received) override;
  uint32_t PcieSend(hvxccd_handle* handle) override;
  uint32_t GetTrigerModeNumber(hvxccd_handle* handle, uint32_t* number) override;
  uint32_t GetTrigerModeName(hvxccd_handle* handle, uint32_t index, char* name) override;
  uint32_t SetTrigerInterface(hvxccd_handle* handle, uint32_t interface) override;
  uint32_t SetTrigerMode(hvxccd_handle* handle, uint32_t mode) override;
  uint32_t SetTrigerFunction(hvxccd_handle* handle, uint8_t on) override;
  uint32_t EnableTrigerOut(hvxccd_handle* handle) override;
  uint32_t SendSoftTriger2Cam(hvxccd_handle* handle) override;
  uint32_t SetTrigerFilterOnOff(hvxccd_handle* handle, uint8_t on) override;
  uint32_t SetTrigerFilterExposure(hvxccd_handle* handle, uint32_t time) override;
  uint32_t SetGPSOn(hvxccd_handle* handle, uint8_t on) override;
  // FPGA 50 <- the start frame, all 16 bits in the request's value field.
  uint32_t writeFPGA1(hvxccd_handle* handle, uint16_t value) override;
  uint32_t BurstModeEnd(hvxccd_handle* handle, uint16_t value) override;
  uint32_t EnableBurstCountFun(hvxccd_handle* handle, uint8_t on) override;
  uint32_t EnableBurstMode(hvxccd_handle* handle, uint8_t on) override;
  uint32_t ResetFrameCounter(hvxccd_handle* handle) override;
  uint32_t SetBurstIDLE(hvxccd_handle* handle) override;
  uint32_t ReleaseBurstIDLE(hvxccd_handle* handle) override;
  uint32_t SetBurstModePatchNumber(hvxccd_handle* handle, uint32_t number) override;
  uint32_t SetWriteFPGA(hvxccd_handle* handle, uint8_t number, uint8_t reg, uint8_t value) override;
  uint32_t SetWriteCMOS(hvxccd_handle* handle, uint8_t number, uint16_t reg, uint16_t value) override;
  uint32_t EnableImageOSD(hvxccd_handle* handle, uint32_t on) override;

  int32_t leftmargin = 0, rightmargin = 0, rightmargin2 = 0;
  int32_t topmargin = 0, bottommargin = 0, bottommargin2 = 0;
  int32_t imageosd = 0;  // the last image overlay setting (DOR268I, VEZ183A)

  const Ded432_Profile& profile() const { return profile_; }

 private:
  // The eight words of the gain command for gain `gain` and the white balance given; false
  // when one of them does not fit its 16 bits.
  bool gainWords(double gain, double red, double green, double blue, uint16_t (&words)[8]) const;
  // Sends the gain command for the white balance given and, when it fits, stores it.
  uint32_t setWhiteBalance(hvxccd_handle* handle, double* member, double value);
  // The sensor size of the stream mode, the margins cut off in live operation.
  void trimToStreamMode();
  bool colourOffered() const;
  bool burstModels() const;
  // The chip output rows and the window's height and start row (sent when `send`).
  struct Row_Window {
    uint32_t rows = 0;
    uint16_t height = 0, start = 0;
    bool send = true;
  };
  Row_Window rowWindow() const;

  const Ded432_Profile& profile_;
};

extern template class Ded432_Pattern<VIR5AZIRADEZOZU>;
extern template class Ded432_Pattern<HVX5IIIBASE>;
