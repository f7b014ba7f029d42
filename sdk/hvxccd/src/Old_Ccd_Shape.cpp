/*
 * Implements what the old CCD cameras share, driven by a model description and its mode table.
 * Setters record values in ccdreg and the object's fields; BeginSingleExposure uploads the block
 * and starts the exposure; GetSingleFrame reads the transfer into rawarray, and deliverTransfer
 * converts it in place and hands it to deliverFrame. The pointer mode_ ties the two halves
 * together: the mode applied last decides how the samples are unpacked. Bin mode, region and
 * exposure therefore have to be settled before the exposure starts and left alone until its frame
 * has been read.
 */
#include "sdk/hvxccd/src/Old_Ccd_Shape.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

// The ranges every old CCD model offers.
constexpr Control_Range kRanges[] = {
    {CONTROL_GAIN, 0, 63, 1},          {CONTROL_OFFSET, 0, 255, 1},
    {CONTROL_EXPOSETIME, 1000, 3.6e9, 1000}, {CONTROL_SPEED, 0, 1, 1},
    {CONTROL_COOLTEMP, -50, 50, 0.5},  {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
    {CONTROL_COOLPWM, 0, 255, 1},      {CONTROL_SETCOOLPWM, 0, 255, 1},
};

// `sample` counts 16-bit samples, not bytes. The bytes 0x12, 0x34 give 0x1234, whatever the host's
// byte order.
uint16_t big_endian_at(const uint8_t* buffer, uint64_t sample) {
  return static_cast<uint16_t>(buffer[2 * sample] << 8 | buffer[2 * sample + 1]);
}

}  // namespace

// mode_ starts at the first table entry, so that the region and conversion code has a mode before
// any bin call; the model therefore needs at least one. The pointer goes straight into the model's
// table, which must outlive the object.
template <class Base>
Old_Ccd_Shape<Base>::Old_Ccd_Shape(const Old_Ccd_Model& model) : model_(model), mode_(&model.modes.front()) {
  this->usbep = model.data_endpoint;
  this->cambits = 16;
  this->chipoutputbits = 16;
  this->ccdimagew = model.image_width;
  this->ccdimageh = model.image_height;
  this->camx = model.image_width;
  this->camy = model.image_height;
  this->camchannels = 1;
  this->usbspeed = model.usbspeed;
  this->camtime = 1000;
  this->camgain = 0;
  this->camoffset = 140;
  this->ccdreg.reg19 = 1;
  this->ccdreg.reg32 = 1;
  this->ccdreg.reg46 = model.reg46;
  this->ccdreg.reg58 = 100;
  this->Proportion = 0.4;
  this->Integral = model.integral;
  this->Derivative = 0;
  this->LastErr0r = 0;
  this->PrevErr0r = 0;
  this->ccdpixelw = this->ccdpixelh = model.pixel_um;
  // A chip size of 0 in the model means "derive it": 1436 pixels of 6.45 um make 9.2622 mm.
  this->ccdchipw = model.chip_width_mm != 0 ? model.chip_width_mm : model.image_width * model.pixel_um / 1000;
  this->ccdchiph = model.chip_height_mm != 0 ? model.chip_height_mm : model.image_height * model.pixel_um / 1000;
  // Nothing sent to the cooler yet.
  this->lastPWM = -100;
}

template <class Base>
Old_Ccd_Shape<Base>::~Old_Ccd_Shape() = default;

// Runs the setters in a fixed order and stops at the first that does not answer 0. They are
// overridable, so for a model whose setters upload, each step here already talks to the camera.
template <class Base>
uint32_t Old_Ccd_Shape<Base>::InitChipRegs(hvxccd_handle* handle) {
  uint32_t r = 0;
  if ((r = SetChipSpeed(handle, this->usbspeed)) != 0) return r;
  if ((r = SetChipExposeTime(handle, this->camtime)) != 0) return r;
  if ((r = SetChipGain(handle, this->camgain)) != 0) return r;
  if ((r = SetChipOffset(handle, this->camoffset)) != 0) return r;
  // Comes before the bin mode and asks for the whole current image, so a region exists for models
  // that set none in their bin mode.
  if (model_.resolution_in_init && (r = SetChipResolution(handle, 0, 0, this->camx, this->camy)) != 0) return r;
  if ((r = SetChipBinMode(handle, this->camxbin, this->camybin)) != 0) return r;
  if ((r = afterInitChipRegs(handle)) != 0) return r;
  if (model_.cooler_read_in_init)
    this->currentTEMP = HVXCAM::millivoltToCelsius(static_cast<int16_t>(this->readCoolerAdc(handle)) * 1.024);
  if (model_.wheel_home_in_init) {
    // The wheel's answer is not the initialisation's.
    char first[] = "0";
    this->SendOrder2CFW(handle, first, 1);
    hvxccd_log(4, "HVXCCD|%s|InitChipRegs|Set CFW to default position (filter #1)", model_.unit);
  }
  return 0;
}

// Hook for a model's extra work after the bin mode. An answer other than 0 ends the initialisation
// before the cooler and wheel steps.
template <class Base>
uint32_t Old_Ccd_Shape<Base>::afterInitChipRegs(hvxccd_handle*) {
  return 0;
}

// This setter and the gain and speed setters below only store; the value reaches the camera with
// the next upload of ccdreg.
template <class Base>
uint32_t Old_Ccd_Shape<Base>::SetChipOffset(hvxccd_handle*, double offset) {
  return this->storeCcdOffset(offset);
}

template <class Base>
uint32_t Old_Ccd_Shape<Base>::SetChipGain(hvxccd_handle*, double gain) {
  return this->storeCcdGain(gain);
}

template <class Base>
uint32_t Old_Ccd_Shape<Base>::SetChipSpeed(hvxccd_handle*, uint32_t speed) {
  return this->storeCcdSpeed(speed);
}

template <class Base>
uint32_t Old_Ccd_Shape<Base>::SetChipExposeTime(hvxccd_handle*, double microseconds) {
  // The unrounded time is kept because applyStripeExposure derives the register from it again.
  this->camtime = microseconds;
  // Whole milliseconds; the packet carries their low 24 bits.
  this->ccdreg.exposure = static_cast<uint32_t>(hvxccd_saturate(microseconds / 1000, 0, UINT32_MAX));
  return 0;
}

template <class Base>
uint32_t Old_Ccd_Shape<Base>::SetChipBitsMode(hvxccd_handle*, uint32_t bits) {
  // Any depth other than 8 becomes 16, so later code has just two cases to tell apart.
  this->cambits = bits == 8 ? 8 : 16;
  if (model_.bits_text) hvxccd_log(4, "HVXCCD|%s|SetChipBitsMode|%s %d", model_.unit, model_.bits_text, this->cambits);
  if (model_.bit_mode_log) hvxccd_log(4, "HVXCCD|%s|SetChipBitMode|cambit=%d", model_.unit, this->cambits);
  return 0;
}

// Applies everything a table entry describes in one go, so that registers, transfer size, image
// and areas agree. The region, skips, speed, reg32 and reg46 are left for the caller. The mode is
// kept by address, so a temporary must not be passed.
template <class Base>
void Old_Ccd_Shape<Base>::applyMode(const Old_Ccd_Mode& m) {
  mode_ = &m;
  CcdRegisterBlock& reg = this->ccdreg;
  reg.HBIN = m.hbin;
  reg.VBIN = m.vbin;
  reg.LineSize = m.line_size;
  reg.VericalSize = m.rows;
  reg.reg47 = m.lead;
  this->psize = m.psize;
  this->camxbin = this->camybin = m.bin;
  this->camx = m.width;
  this->camy = m.height;
  this->setEffectiveArea(m.effective);
  this->setOverscanArea(m.overscan);
}

// Chooses by position, not by the entry's bin: first for 1 x 1, second for 2 x 2, last for
// anything else. With bins 1, 2, 4 a request for (3, 3) yields the 4 x 4 entry; with a single
// entry every request yields that one.
template <class Base>
const Old_Ccd_Mode& Old_Ccd_Shape<Base>::modeOfBins(uint32_t xbin, uint32_t ybin) const {
  if (xbin == 1 && ybin == 1) return model_.modes[0];
  if (xbin == 2 && ybin == 2 && model_.modes.size() > 1) return model_.modes[1];
  return model_.modes.back();
}

// Sets the image side of a bin change only. mode_, psize and the binning and size registers keep
// their old values until one of the applyMode functions runs, so an exposure must not start in
// between. The bins are stored as asked, even where modeOfBins falls back to another entry.
template <class Base>
void Old_Ccd_Shape<Base>::applyBinGeometry(uint32_t xbin, uint32_t ybin) {
  CcdRegisterBlock& reg = this->ccdreg;
  reg.reg32 = 1;
  reg.reg46 = model_.reg46;
  reg.reg47 = 0;
  reg.SKIP_TOP = 0;
  reg.SKIP_BOTTOM = 0;
  if (model_.reset_short_exposure) reg.reg36 = 0;
  this->camxbin = xbin;
  this->camybin = ybin;
  const Old_Ccd_Mode& m = modeOfBins(xbin, ybin);
  this->camx = m.width;
  this->camy = m.height;
  this->setEffectiveArea(m.effective);
  this->setOverscanArea(m.overscan);
}

// The stripe becomes the mode, with all of it as the region. The special register values are
// written after applyMode, and SetChipBinMode puts reg32, reg46 and the skips back.
template <class Base>
void Old_Ccd_Shape<Base>::applyFocusStripe(const Old_Ccd_Mode& stripe, uint16_t skip_top, uint16_t skip_bottom,
                                           uint8_t reg46) {
  applyMode(stripe);
  CcdRegisterBlock& reg = this->ccdreg;
  reg.SKIP_TOP = skip_top;
  reg.SKIP_BOTTOM = skip_bottom;
  reg.reg32 = 0;
  reg.speed = 1;
  reg.reg46 = reg46;
  this->roixstart = 0;
  this->roiystart = 0;
  this->roixsize = stripe.width;
  this->roiysize = stripe.height;
}

// The region is stored unchecked, so the caller must have tested it. With `shift`, it counts from
// the mode's effective area: a start of (5, 0) and an area at (10, 10) give (15, 10).
template <class Base>
void Old_Ccd_Shape<Base>::applyModeWithRegion(const Old_Ccd_Mode& m, uint32_t x, uint32_t y, uint32_t xsize,
                                              uint32_t ysize, bool shift) {
  applyMode(m);
  this->roixstart = x + (shift ? m.effective.x : 0);
  this->roiystart = y + (shift ? m.effective.y : 0);
  this->roixsize = xsize;
  this->roiysize = ysize;
}

template <class Base>
void Old_Ccd_Shape<Base>::applyModeDownTo(const Old_Ccd_Mode& m, uint32_t x, uint32_t y, uint32_t xsize,
                                          uint32_t ysize) {
  applyModeWithRegion(m, x, y, xsize, ysize);
  // Rows below the region are not asked for: y = 100 and ysize = 200 set both the image height and
  // the register to 300. The register has 16 bits, so the sum must stay below 65536. psize remains
  // the mode's.
  this->camy = y + ysize;
  this->ccdreg.VericalSize = static_cast<uint16_t>(this->camy);
}

template <class Base>
void Old_Ccd_Shape<Base>::applyStripeExposure() {
  // The qualified name bypasses a model's override, which might upload; the base version ignores
  // the handle, so null will do. Starting from camtime each time also keeps the 30 below from
  // being subtracted twice.
  Old_Ccd_Shape::SetChipExposeTime(nullptr, this->camtime);
  CcdRegisterBlock& reg = this->ccdreg;
  // Up to 30 ms the time stays and reg36 is set; above that reg36 is cleared and 30 ms come off.
  // So 30 stays 30 with reg36 at 1, and 31 becomes 1 with reg36 at 0.
  if (reg.exposure <= 30) {
    reg.reg36 = 1;
  } else {
    reg.reg36 = 0;
    reg.exposure -= 30;
  }
}

template <class Base>
uint32_t Old_Ccd_Shape<Base>::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  CcdRegisterBlock& reg = this->ccdreg;
  // Back to the normal mode first: a focus stripe ends here.
  reg.reg32 = 1;
  reg.reg46 = model_.reg46;
  reg.reg47 = 0;
  reg.SKIP_TOP = 0;
  reg.SKIP_BOTTOM = 0;
  if (model_.reset_short_exposure) reg.reg36 = 0;
  // The last entry is the fallback for unequal bins, for bins outside 1 to 3 and for a bin the
  // table lacks. Unlike modeOfBins, the search goes by the entry's bin, so table order matters
  // only for that fallback.
  const Old_Ccd_Mode* chosen = &model_.modes.back();
  if (xbin == ybin && xbin >= 1 && xbin <= 3)
    for (const Old_Ccd_Mode& m : model_.modes)
      if (m.bin == xbin) chosen = &m;
  // The region still belongs to the former mode after this; SetChipResolution has to follow.
  applyMode(*chosen);
  return 0;
}

template <class Base>
uint32_t Old_Ccd_Shape<Base>::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize,
                                                uint32_t ysize) {
  // The region fits the sensor at the bins and the image the mode delivers.
  if (!this->regionFitsSensor(x, y, xsize, ysize) ||
      !HVXBASE::regionWithin(x, y, xsize, ysize, 1, 1, this->camx, this->camy)) {
    if (model_.resolution_refused) hvxccd_log(4, "HVXCCD|%s|SetChipResolution|%s", model_.unit, model_.resolution_refused);
    return kFail;
  }
  // The region in sensor pixels: x = 100 at 2 x 2 is stored as 200.
  this->unbinningx = x * this->camxbin;
  this->unbinningy = y * this->camybin;
  this->unbinningxsize = xsize * this->camxbin;
  this->unbinningysize = ysize * this->camybin;
  // The whole mode is transferred; the region is cut out of it.
  this->ccdreg.VericalSize = mode_->rows;
  this->ccdreg.SKIP_TOP = 0;
  this->ccdreg.SKIP_BOTTOM = 0;
  this->camx = mode_->width;
  this->camy = mode_->height;
  this->roixsize = xsize;
  this->roiysize = ysize;
  // The shift comes from the effective area now in force, which may have been changed since the
  // mode was applied.
  const bool shift = this->ignoreoverscan == 1;
  this->roixstart = x + (shift ? this->onlyStartX : 0);
  this->roiystart = y + (shift ? this->onlyStartY : 0);
  return 0;
}

// Accepts any size and leaves both values untouched.
template <class Base>
uint32_t Old_Ccd_Shape<Base>::CorrectWH(uint32_t*, uint32_t*) {
  return 0;
}

template <class Base>
uint32_t Old_Ccd_Shape<Base>::IsChipHasFunction(CONTROL_ID id) {
  // For this id success is the colour code itself, not 0; a code of 0 marks a monochrome model and
  // fails.
  if (id == CAM_COLOR) return model_.colour_code != 0 ? model_.colour_code : kFail;
  return HVXBASE::listed(model_.controls, id) ? 0 : kFail;
}

template <class Base>
uint32_t Old_Ccd_Shape<Base>::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  // Answered ahead of the range list, so a model with this control need not list it there.
  if (model_.trigger_control && static_cast<uint32_t>(id) == 70) {
    *min = 0;
    *max = 1;
    *step = 1;
    return 0;
  }
  // An empty list means no restriction: everything in kRanges is then offered.
  if (!model_.ranges.empty() && !HVXBASE::listed(model_.ranges, id)) return kFail;
  return HVXBASE::rangeFromTable(kRanges, id, min, max, step);
}

template <class Base>
uint32_t Old_Ccd_Shape<Base>::BeginSingleExposure(hvxccd_handle* handle) {
  // Clears the stop request that a failed read in GetSingleFrame leaves behind.
  this->flagquit = 0;
  const bool old_form = model_.protocol == Old_Ccd_Model::Protocol::old_form;
  // The upload must precede the start, so that the exposure runs with the settings made since the
  // last one. It also handles totalp and patchnumber for this transfer size.
  const int upload = old_form ? this->sendRegisterHVXCCDOld(handle, this->ccdreg, this->psize, &this->totalp, &this->patchnumber)
                              : this->sendRegisterHVXCCDNew(handle, this->ccdreg, this->psize, &this->totalp, &this->patchnumber);
  const int start = this->beginVideo(handle);
  // With or_results the answer is 0 only if both steps gave 0; two different failures merge into
  // one mixed value. Otherwise the start alone decides.
  return static_cast<uint32_t>(model_.or_results ? upload | start : start);
}

template <class Base>
uint32_t Old_Ccd_Shape<Base>::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                                             uint32_t* bpp, uint32_t* channels, uint8_t* frame) {
  // Size and channels are reported before any check, so they are written even when the call fails;
  // `bpp` is written only on success.
  this->camchannels = this->debayeronoff ? 3 : 1;
  *width = this->roixsize;
  *height = this->roiysize;
  *channels = this->camchannels;
  uint8_t* raw = this->rawarray.get();
  if (!raw || !this->roiarray || !frame) return kFail;
  // Before an upload there is no transfer to read; the patches land one after another in the
  // raw buffer, so all of them must fit.
  const uint64_t transfer = uint64_t{this->totalp} * this->psize;
  if (transfer == 0) return this->noFrame();
  if (transfer > this->rawarray_mem_len) return kFail;
  // Both flags cover just the blocking read and are cleared before its result is looked at, so a
  // failure cannot leave them set.
  this->isReadingOut = 1;
  this->isReadoutData = 1;
  this->readp = 0;
  // Clears the image's bytes so that rows which do not arrive show as 0 and not as the previous
  // frame. For 1436 x 1050 at 16 bits that is 3015600 bytes, limited to the buffer's length.
  const uint64_t image = uint64_t{this->camx} * this->camy * this->chipoutputbits / 8;
  std::memset(raw, 0, static_cast<size_t>(std::min<uint64_t>(image, this->rawarray_mem_len)));
  const int read = this->readUSB2B(handle, raw, this->psize, this->totalp, &this->readp, this->ccdreg.exposure);
  this->isReadingOut = 0;
  this->isReadoutData = 0;
  if (read != 0) {
    // The exposure's frame is lost: the stop request ends the API's wait for it, and the next
    // exposure start clears it.
    this->flagquit = 1;
    return static_cast<uint32_t>(read);
  }
  return deliverTransfer(frame, bpp);
}

template <class Base>
uint32_t Old_Ccd_Shape<Base>::deliverTransfer(uint8_t* frame, uint32_t* bpp) {
  uint8_t* raw = this->rawarray.get();
  const uint16_t lead = this->ccdreg.reg47;
  // Conversion depends on the mode applied last, not on the bins requested. A model that is not
  // `reordered` selects 0 and so reaches the default.
  switch (model_.reordered ? mode_->bin : 0) {
    case 1: ConvertDataBIN11(raw, this->camx, this->camy, lead); break;
    case 2: ConvertDataBIN22(raw, this->camx, this->camy, lead); break;
    case 3: ConvertDataBIN33(raw, this->camx, this->camy, lead); break;
    case 4: ConvertDataBIN44(raw, this->camx, this->camy, lead); break;
    default: break;  // a mode without a routine, or a model without any, is left as transferred
  }
  // Describes the raw buffer after conversion: camx by camy samples of chipoutputbits each. An
  // 8-bit result is requested by flag only; the raw samples keep their width.
  HVXBASE::Frame_Step step;
  step.width = this->camx;
  step.height = this->camy;
  step.bits = this->chipoutputbits;
  step.high_bytes = this->cambits == 8;
  const uint32_t result = this->deliverFrame(step, frame);
  if (result == 0 && bpp) *bpp = this->cambits == 8 ? 8 : 16;
  return result;
}

// `to` may equal `from` or lie before it in the same buffer, but not behind it, where a write
// would destroy samples still to be read.
template <class Base>
void Old_Ccd_Shape<Base>::swapSamples(const uint8_t* from, uint8_t* to, size_t samples) {
  // One forward pass: each piece is loaded before its place, which lies at or before it, is
  // written.
  size_t i = 0;
  for (; i + 8 <= samples; i += 8) {
    // Unaligned loads and stores are needed, since a lead of any number of samples can precede the
    // image.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * i));
    // The two shifts swap the bytes within each 16-bit lane: 0x3412 gives 0x1200 and 0x0034,
    // joined to 0x1234.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * i), _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
  }
  // Takes the samples left over from the groups of eight: of 20 samples, the last 4. Both bytes
  // are read before either is written, because the places may coincide.
  for (; i < samples; ++i) {
    const uint8_t high = from[2 * i], low = from[2 * i + 1];
    to[2 * i] = low;
    to[2 * i + 1] = high;
  }
}

// Unpacks a transfer in place: skips `lead` samples, combines `soft_bin` by `soft_rows` samples
// into each pixel and writes it low byte first. `width` and `height` are those of the result. A
// `soft_bin` of 0 counts as 1, and a `soft_rows` of 0 means the same as the horizontal count.
template <class Base>
void Old_Ccd_Shape<Base>::convertTransfer(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead,
                                          uint32_t soft_bin, bool mean, uint32_t soft_rows) {
  const uint64_t n = std::max<uint32_t>(soft_bin, 1);
  const uint64_t rows = soft_rows != 0 ? soft_rows : n;
  const uint64_t line = uint64_t{width} * n;
  // The samples read lie within the object's buffer, whatever the model's numbers.
  if (!buffer || (lead + line * height * rows) * 2 > this->rawarray_mem_len) return;
  if (n == 1 && rows == 1) {
    // Without binning the image is the transfer behind the lead, each sample's bytes swapped.
    swapSamples(buffer + 2 * size_t{lead}, buffer, static_cast<size_t>(uint64_t{width} * height));
    return;
  }
  // Every pixel's samples lie at or behind its own place, so the pass runs forward in place.
  const uint64_t area = n * rows;
  for (uint64_t r = 0; r < height; ++r) {
    for (uint64_t c = 0; c < width; ++c) {
      // Index of the pixel's first sample. With n = 2, rows = 1 and no lead, pixel 10 of row 0
      // uses samples 20 and 21.
      const uint64_t first = lead + r * rows * line + c * n;
      uint64_t sum = 0;
      for (uint64_t j = 0; j < rows; ++j)
        for (uint64_t i = 0; i < n; ++i) sum += big_endian_at(buffer, first + j * line + i);
      // The mean drops its fraction, (100 + 103) / 2 = 101. A sum is held at the 16-bit maximum,
      // so 40000 + 30000 gives 65535 rather than wrapping to 4464.
      const uint64_t value = mean ? sum / area : std::min<uint64_t>(sum, 65535);
      uint8_t* out = buffer + 2 * (r * width + c);
      out[0] = static_cast<uint8_t>(value);
      out[1] = static_cast<uint8_t>(value >> 8);
    }
  }
}

// This and the next three do the same work: the binning numbers come from mode_, not from the
// name, so the mode must still be the one the transfer was made with.
template <class Base>
void Old_Ccd_Shape<Base>::ConvertDataBIN11(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) {
  convertTransfer(buffer, width, height, lead, mode_->soft_bin, mode_->mean, mode_->soft_rows);
}
template <class Base>
void Old_Ccd_Shape<Base>::ConvertDataBIN22(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) {
  convertTransfer(buffer, width, height, lead, mode_->soft_bin, mode_->mean, mode_->soft_rows);
}
template <class Base>
void Old_Ccd_Shape<Base>::ConvertDataBIN33(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) {
  convertTransfer(buffer, width, height, lead, mode_->soft_bin, mode_->mean, mode_->soft_rows);
}
template <class Base>
void Old_Ccd_Shape<Base>::ConvertDataBIN44(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) {
  convertTransfer(buffer, width, height, lead, mode_->soft_bin, mode_->mean, mode_->soft_rows);
}

// The three live calls pass to the base class only for models that support streaming; for the rest
// they fail without touching the camera.
template <class Base>
uint32_t Old_Ccd_Shape<Base>::BeginLiveExposure(hvxccd_handle* handle) {
  return model_.live ? Base::BeginLiveExposure(handle) : kFail;
}

template <class Base>
uint32_t Old_Ccd_Shape<Base>::StopLiveExposure(hvxccd_handle* handle) {
  return model_.live ? Base::StopLiveExposure(handle) : kFail;
}

template <class Base>
uint32_t Old_Ccd_Shape<Base>::GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                                           uint32_t* bpp, uint32_t* channels, uint8_t* frame) {
  return model_.live ? Base::GetLiveFrame(handle, width, height, bpp, channels, frame) : kFail;
}

// The members are defined in this source file, so other sources can link only against the
// instantiations listed here; a further base class needs its own line.
template class Old_Ccd_Shape<HVXBASE>;
template class Old_Ccd_Shape<HVXOLDBASE>;
