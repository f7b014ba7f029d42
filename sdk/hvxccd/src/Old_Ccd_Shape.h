#pragma once
// The shape every old CCD camera shares (the models on HVXOLDBASE, and one on HVXBASE):
// every setting an exposure needs lives in the CCD register block `ccdreg`; the setters only
// change members and the block; an exposure start packs the block into one 64-byte packet,
// uploads it (three times in the old form, twice in the new) and starts the camera, which
// then sends the frame as `totalp` bulk patches of `psize` bytes. The frame read takes every
// patch, re-orders the raw transfer into an image by the bin mode's conversion, and hands it
// to the frame step (region, 8-bit reduction, demosaic) into the caller's buffer.
//
// A model gives its numbers in one Old_Ccd_Model: geometry, bin modes, capability list and
// the few choices where the models differ. Its own re-ordering of the transfer goes into the
// conversion slots (ConvertDataBIN11 to ConvertDataBIN44); the shape's own conversion is the
// plain one: the lead samples skipped, samples big-endian in and little-endian out, row after
// row, with the mode's software binning.

#include <cstdint>
#include <span>
#include <type_traits>

#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/HVXOLDBASE.h"

// One bin mode: what the camera is told to send and what the conversion makes of it.
struct Old_Ccd_Mode {
  uint32_t bin = 1;          // camxbin = camybin of the mode
  uint8_t hbin = 1, vbin = 1;  // binning the camera does
  uint16_t line_size = 0;    // samples a transferred line
  uint16_t rows = 0;         // transferred lines
  uint16_t lead = 0;         // samples sent ahead of the image
  uint32_t psize = 0;        // bytes a bulk patch
  uint32_t width = 0, height = 0;  // the image after the conversion (camx, camy)
  uint32_t soft_bin = 1;     // binning the conversion does, both ways
  uint32_t soft_rows = 0;    // rows the conversion bins, where it differs from soft_bin (0: same)
  bool mean = false;         // the conversion's bins are means, not saturated sums
  Ccd_Area effective, overscan;
};

struct Old_Ccd_Model {
  enum class Protocol : uint8_t { old_form, new_form };
  const char* unit = "";  // file tag of the model's log lines ("RIV21.CPP")
  uint32_t image_width = 0, image_height = 0;
  double pixel_um = 0;     // square pixels
  double chip_width_mm = 0, chip_height_mm = 0;  // 0: image pixels x pixel size
  uint8_t data_endpoint = 0x82;
  uint32_t usbspeed = 0;
  double integral = 30;
  uint8_t reg46 = 30;      // normal-mode value of register 46
  std::span<const Old_Ccd_Mode> modes;  // 1 x 1 first; the last is the coarsest
  std::span<const uint32_t> controls;   // ids IsChipHasFunction answers 0 for
  std::span<const uint32_t> ranges = {};  // ids of the common ranges the model offers (empty: all)
  uint32_t colour_code = 0;             // control 20 of a colour model (0: mono, -1)
  Protocol protocol = Protocol::old_form;
  bool resolution_in_init = true;   // InitChipRegs sets the whole frame as region
  bool cooler_read_in_init = true;  // InitChipRegs reads the cooler sensor once
  bool wheel_home_in_init = false;  // InitChipRegs then orders the filter wheel to '0'
  bool or_results = false;          // an exposure start answers upload | start
  bool live = false;                // the live slots are the HVXBASE ones (else -1)
  bool reset_short_exposure = false;  // a bin mode clears ShortExpFlag
  const char* resolution_refused = nullptr;  // log text of a refused region, if any
  const char* bits_text = nullptr;  // log text of SetChipBitsMode with the depth, if any
  bool bit_mode_log = false;  // SetChipBitsMode logs the depth as "SetChipBitMode|cambit=%d"
  bool reordered = true;      // the transfer needs the mode's conversion (else it is the image)
  bool trigger_control = false;  // control 70 (the trigger input) ranges 0..1
};

template <class Base>
class Old_Ccd_Shape : public Base {
  static_assert(std::is_base_of_v<HVXBASE, Base>);

 public:
  explicit Old_Ccd_Shape(const Old_Ccd_Model& model);
  ~Old_Ccd_Shape() override;

  // Speed, exposure, gain, offset, the whole frame as region (where the model does), the bin
  // mode; the first non-zero result ends it. Then the model's own step and the cooler read.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // Members and register fields only; nothing is sent.
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // Normal-mode registers, then (1, 1), (2, 2) or (3, 3) where the model has it, else the
  // coarsest mode; 0.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // In pixels of the current mode: -1 and nothing changed unless the region fits the sensor
  // at the bins and the mode's image; the region starts behind the effective area's start
  // while the overscan is ignored.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t CorrectWH(uint32_t* width, uint32_t* height) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max,
                                     double* step) override;
  // Upload of the register block, then the start (request 0xB3).
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // Every patch of the frame, the conversion, the frame step. Each patch waits at most the
  // exposure and the transport's margin; a failed read answers -1 with `frame` as it was and
  // raises the stop request, as does a read before any upload.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  uint32_t GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                        uint32_t* channels, uint8_t* frame) override;
  // The plain conversion with the current mode's software binning.
  void ConvertDataBIN11(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) override;
  void ConvertDataBIN22(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) override;
  void ConvertDataBIN33(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) override;
  void ConvertDataBIN44(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) override;

  // What follows the read of a frame into `rawarray`: the conversion of the current mode and
  // the frame step into `frame`, the depth delivered into `bpp`.
  uint32_t deliverTransfer(uint8_t* frame, uint32_t* bpp);
  // The plain conversion of a transfer in place: `lead` samples skipped, then width x
  // height pixels, each `soft_bin` x `soft_rows` big-endian samples of rows soft_bin x width
  // long, summed (at most 65535) or averaged into one little-endian sample (`soft_rows` 0:
  // soft_bin).
  void convertTransfer(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead,
                       uint32_t soft_bin, bool mean, uint32_t soft_rows = 0);
  // `samples` big-endian samples from `from` as little-endian ones into `to`; `to` may be
  // `from` or lie before it.
  static void swapSamples(const uint8_t* from, uint8_t* to, size_t samples);

  const Old_Ccd_Model& model() const { return model_; }
  const Old_Ccd_Mode& mode() const { return *mode_; }

 protected:
  // The model's own step after a successful register initialisation (a filter-wheel order,
  // say); the shape's does nothing.
  virtual uint32_t afterInitChipRegs(hvxccd_handle* handle);
  // The mode's transfer, geometry and areas into the block and the members.
  void applyMode(const Old_Ccd_Mode& mode);
  // The normal-mode registers and the geometry and areas of the mode of the bins ((1, 1),
  // (2, 2), else the coarsest), the bins kept as asked; the transfer values stay those of the
  // previous mode until the region is set.
  void applyBinGeometry(uint32_t xbin, uint32_t ybin);
  // The mode of the bins ((1, 1), (2, 2), else the coarsest).
  const Old_Ccd_Mode& modeOfBins(uint32_t xbin, uint32_t ybin) const;
  // The mode with the region (x, y, xsize, ysize) cut from its whole image; `shift` places the
  // region behind the effective area's start.
  void applyModeWithRegion(const Old_Ccd_Mode& mode, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize,
                           bool shift = false);
  // The mode with the region (x, y, xsize, ysize): the camera transfers its rows from the top
  // down to the region's bottom, which is the image the region is cut from.
  void applyModeDownTo(const Old_Ccd_Mode& mode, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize);
  // A stripe's exposure from the one set, so that repeated stripes never shorten it further:
  // up to 30 ms it is read with the short-exposure flag, longer ones 30 ms shorter.
  void applyStripeExposure();
  // A focus stripe: its mode, the skips placing it, the fast read (register 32 off, speed 1),
  // register 46 as the model's stripe has it and the whole stripe as region.
  void applyFocusStripe(const Old_Ccd_Mode& stripe, uint16_t skip_top, uint16_t skip_bottom, uint8_t reg46);

 private:
  const Old_Ccd_Model& model_;
  const Old_Ccd_Mode* mode_;
};

extern template class Old_Ccd_Shape<HVXBASE>;
extern template class Old_Ccd_Shape<HVXOLDBASE>;
