// The six models on the large-sensor bases: defaults, gain curves, white balance, control
// lists and ranges, and their few extras.

#include "sdk/hvxccd/src/Titan_Thin_Models.h"

#include <cmath>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

// Answer for a control the model lacks. Listed controls give 0 but CAM_COLOR gives the Bayer code,
// so a non-zero answer alone does not mean refusal.
constexpr uint32_t kFail = 0xFFFFFFFF;

// Offered by every model on these bases.
constexpr uint32_t kCommon[] = {0,  1,  5,  6,  7,  8,  10, 12, 14, 15, 16, 17, 18, 21, 22, 23, 24,
                                26, 34, 35, 42, 44, 57, 58, 60, 62, 63, 66, 67, 69, 70, 71, 72};

// The per-model lists hold just what kCommon lacks. Ids 2, 3, 4 and 59 stand in the colour models'
// lists and in none of the monochrome ones. The models keep spans over these arrays, which stay
// valid because the arrays have static storage.
constexpr uint32_t kVad600oControls[] = {2, 3, 4, 48, 59};
constexpr uint32_t kRev600eControls[] = {36, 48};
constexpr uint32_t kDir461cControls[] = {2, 3, 4, 59, 65};
constexpr uint32_t kDir461mControls[] = {36, 48, 65};
constexpr uint32_t kVor411cerisControls[] = {2, 3, 4, 36, 48, 59, 65};
constexpr uint32_t kVor411merisControls[] = {36, 48, 65};

// Columns are control, minimum, maximum and step. White balance from 10 to 30 becomes a factor of
// 1.0 to 3.0 on the digital word, since sendGain divides it by 10.
constexpr Control_Range kColourRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 10, 30, 1},               {CONTROL_WBBLUE, 10, 30, 1},
    {CONTROL_WBGREEN, 10, 30, 1},             {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 140, 1},                {CONTROL_OFFSET, 0, 255, 1},
    {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_SPEED, 0, 1, 1},
    {CAM_FEATURE70, 0, 1, 1},                 {CONTROL_BITSMODE, 8, 16, 8},
    {CONTROL_USBTRAFFIC, 0, 60, 1},           {CONTROL_COOLTEMP, -50, 50, 0.5},
    {CONTROL_COOLPWM, 0, 255, 1},             {CONTROL_SETCOOLPWM, 0, 255, 1},
    {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
};

// The top gain of 339 gives digital 339 - 100 + 8 = 247 in eris_curve. The white balance rows are
// answered although the setters do nothing on this monochrome model.
constexpr Control_Range kMerisRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 4000, 1},              {CONTROL_WBBLUE, 1, 4000, 1},
    {CONTROL_WBGREEN, 1, 4000, 1},            {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 339, 1},                {CONTROL_OFFSET, 0, 255, 1},
    {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_SPEED, 0, 1, 1},
    {CAM_FEATURE70, 0, 1, 1},                 {CONTROL_BITSMODE, 8, 16, 8},
    {CONTROL_USBTRAFFIC, 0, 60, 1},           {CONTROL_COOLTEMP, -50, 50, 0.5},
    {CONTROL_COOLPWM, 0, 255, 1},             {CONTROL_SETCOOLPWM, 0, 255, 1},
    {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
};

// bigSensorDefaults repeats the 24 and the 34 as literals, so both places must change together.
constexpr int32_t kBigSensorMargins[4] = {24, 0, 34, 0};
// Must agree with the area in eris_areas: 50 + 14204 + 50 = 14304 columns and 47 + 10652 + 49 =
// 10748 rows.
constexpr int32_t kErisMargins[4] = {50, 50, 47, 49};

// A command word: the value truncated towards zero, held to 16 bits.
uint16_t word(double v) { return static_cast<uint16_t>(hvxccd_saturate(std::trunc(v), 0, 65535)); }

// The curve of the DEZ600 and DIR461 models in read modes 0 to 3; nullopt-like `known` false
// for any other mode.
struct Curve_Point {
  // Starts at analog 4000 and digital 8, so a curve branch sets just the word that moves.
  Titan_Gain words;
  bool known = true;
};

Curve_Point big_sensor_curve(uint32_t mode, double g) {
  Titan_Gain w;
  switch (mode) {
    case 0:
      if (g <= 25) {
        // Gains 0 to 25 give analog 2400 to 3400, with the flag still 0.
        w.analog = (60 + g) / 100 * 4000;
      } else if (g <= 65) {
        // With the flag set the analog word drops back and climbs again: 26 gives 2440 and 65
        // gives 4000.
        w.analog = (60 + g - 25) / 100 * 4000;
        w.flag = 1;
      } else {
        // Analog stays at its default 4000 while digital goes on from 8: 66 gives 9 and 140 gives
        // 83.
        w.digital = g - 65 + 8;
        w.flag = 1;
      }
      return {w};
    case 1:
      // Gains 0 to 55 give analog 0 to 2200.
      if (g <= 55) {
        w.analog = g / 100 * 4000;
        w.code = 3;
      } else if (g <= 100) {
        // The second stretch restarts near zero: 56 gives 1 / 45 * 4000, sent as 88, and 100 gives
        // 4000.
        w.analog = (g - 55) / 45 * 4000;
        w.code = 2;
        w.flag = 1;
      } else {
        w.digital = g - 100 + 8;
        w.code = 2;
        w.flag = 1;
      }
      return {w};
    case 2:
    case 3:
      // One analog stretch from 2400 at gain 0 to 4000 at gain 100, then digital takes over, so
      // 110 gives 18. Code and flag stay 0.
      if (g <= 100)
        w.analog = (g / 100 * 40 + 60) / 100 * 4000;
      else
        w.digital = g - 100 + 8;
      return {w};
    // The words still hold 4000 and 8 here, so a caller must test `known` and replace them before
    // sending.
    default: return {w, false};
  }
}

// The ERIS curve: the mode's index and parity for modes 0 to 7, 0 and 0 otherwise.
Titan_Gain eris_curve(uint32_t mode, double g) {
  Titan_Gain w;
  // Gain 50 gives analog 2000; gain 150 gives analog 4000 and digital 58.
  if (g <= 100)
    w.analog = g / 100 * 4000;
  else
    w.digital = g - 100 + 8;
  // Mode 5 gives code 2 and flag 1. Above mode 7 the analog and digital words still follow the
  // gain.
  if (mode <= 7) {
    w.code = static_cast<uint16_t>(mode / 2);
    w.flag = static_cast<uint16_t>(mode % 2);
  }
  return w;
}

}  // namespace

// The Base constructor has already run, and it must have set ccdimagew and ccdimageh, which are
// read here. Members need `this->` because Base is a template parameter. The model constructors
// add areas, offset and white balance afterwards.
template <typename Base>
Titan_Model<Base>::Titan_Model(const Model& model, const int32_t (&margins)[4]) : model_(model) {
  this->usbep = 0x81;
  this->cambits = 16;
  this->camx = this->ccdimagew;
  this->camy = this->ccdimageh;
  this->camchannels = 1;
  this->usbtraffic = 50;
  this->usbspeed = 0;
  this->camtime = 20000;
  this->camgain = 30;
  this->ccdpixelw = this->ccdpixelh = 3.76;
  // Micrometres to millimetres: 9600 columns come to 36.096.
  this->ccdchipw = this->ccdimagew * 3.76 / 1000;
  this->ccdchiph = this->ccdimageh * 3.76 / 1000;
  this->overscanLeft = margins[0];
  this->overscanRight = margins[1];
  this->overscanTop = margins[2];
  this->overscanBottom = margins[3];
  this->streammode = 0;
  this->updateskipframes = 1;
  this->flagquit = 1;
}

// Copies onlySizeY, so the effective area must be set first. The 10 columns lie inside the
// 24-column left margin of the big sensors.
template <typename Base>
void Titan_Model<Base>::overscanStrip() {
  this->overScanStartX = this->overScanStartY = 0;
  this->overScanSizeX = 10;
  this->overScanSizeY = this->onlySizeY;
}

template <typename Base>
void Titan_Model<Base>::bigSensorDefaults() {
  // 10 is the neutral white balance, a factor of 1 in sendGain.
  this->camred2green = this->camgreen = this->camblue2green = 10;
  this->camoffset = 30;
  this->onlyStartX = 24;
  this->onlyStartY = 0;
  // A 9600 x 6422 sensor is left with 9576 x 6388.
  this->onlySizeX = this->ccdimagew - 24;
  this->onlySizeY = this->ccdimageh - 34;
  overscanStrip();
  // debayerformat is what IsChipHasFunction returns for CAM_COLOR. A colour model keeps the read
  // mode its base set.
  if (model_.colour)
    this->debayerformat = 4;
  else
    this->readmode = 0;
}

template <typename Base>
uint32_t Titan_Model<Base>::bigSensorGain(hvxccd_handle* handle, double gain, uint32_t mode) {
  Curve_Point p = big_sensor_curve(mode, gain);
  // Replaces the curve's default words. The 8 of a colour model still passes through the white
  // balance in sendGain.
  if (!p.known) p.words = {.analog = 0, .digital = model_.colour ? 8.0 : 0.0};
  return sendGain(handle, gain, p.words, model_.colour);
}

template <typename Base>
uint32_t Titan_Model<Base>::sendGain(hvxccd_handle* handle, double gain, const Titan_Gain& w, bool balanced) {
  // Stored so that a white balance change can send the same gain again.
  this->camgain = gain;
  if (!model_.colour) {
    this->LowLevelA4_EX(handle, word(w.analog), word(w.digital), 0, 0, 0, 0, w.code, w.flag);
    return 0;
  }
  // A white balance of 20 doubles digital 8 to 16. Truncation and the 16-bit limit come after the
  // scaling, in word().
  const double red = balanced ? this->camred2green / 10 * w.digital : w.digital;
  const double green = balanced ? this->camgreen / 10 * w.digital : w.digital;
  const double blue = balanced ? this->camblue2green / 10 * w.digital : w.digital;
  this->LowLevelA4_EX(handle, word(w.analog), word(red), 0, word(green), 0, word(blue), w.code, w.flag);
  return 0;
}

// After storing the value, the virtual SetChipGain reaches the concrete model, which recomputes
// its curve for the current read mode and sends the three channels together. On VOR411CERIS
// outside streammode 1 the new value is kept but does not alter the words sent.
template <typename Base>
uint32_t Titan_Model<Base>::SetChipWBRed(hvxccd_handle* handle, double red) {
  if (!model_.colour) return 0;
  this->camred2green = red;
  return this->SetChipGain(handle, this->camgain);
}

template <typename Base>
uint32_t Titan_Model<Base>::SetChipWBGreen(hvxccd_handle* handle, double green) {
  if (!model_.colour) return 0;
  this->camgreen = green;
  return this->SetChipGain(handle, this->camgain);
}

template <typename Base>
uint32_t Titan_Model<Base>::SetChipWBBlue(hvxccd_handle* handle, double blue) {
  if (!model_.colour) return 0;
  this->camblue2green = blue;
  return this->SetChipGain(handle, this->camgain);
}

template <typename Base>
uint32_t Titan_Model<Base>::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  if (model_.ranges.empty()) return Base::GetControlMinMaxStepValue(id, min, max, step);
  return HVXBASE::rangeFromTable(model_.ranges, id, min, max, step);
}

template <typename Base>
uint32_t Titan_Model<Base>::IsChipHasFunction(CONTROL_ID id) {
  if (model_.logsQueries) hvxccd_log(4, "HVXCCD|%s|IsChipHasFunction|controlID %d", model_.unit, static_cast<int>(id));
  // Monochrome models report no colour sensor.
  if (id == CAM_COLOR) return model_.colour ? this->debayerformat : kFail;
  // `||` binds tighter than `?:`, so a match in either list is enough for 0.
  return HVXBASE::listed(kCommon, id) || HVXBASE::listed(model_.controls, id) ? 0 : kFail;
}

template <typename Base>
uint32_t Titan_Model<Base>::ddrSwitch() {
  hvxccd_log(4, "HVXCCD|%s|GetDDR|GetDDR %d", model_.unit, this->ddronoff);
  return this->ddronoff;
}

template <typename Base>
double Titan_Model<Base>::ddrFrames(hvxccd_handle* handle) {
  // Outside streammode 1 the camera is not asked and the answer is 0.
  const uint32_t frames = this->streammode == 1 ? this->readDDRNumEris(handle) : 0;
  hvxccd_log(4, "HVXCCD|%s|GetDDRBufferValue|GetDDRBufferValue %d", model_.unit, static_cast<int>(frames));
  return frames;
}

// The member bodies live in this .cpp, so a model on a further base needs its own instantiation
// here to link.
template class Titan_Model<DEZ600BASE>;
template class Titan_Model<DIR461BASE>;
template class Titan_Model<VOR411ERISBASE>;

namespace {

template <typename Model>
void eris_areas(Model& m) {
  m.onlyStartX = 50;
  m.onlyStartY = 47;
  m.onlySizeX = 14204;
  m.onlySizeY = 10652;
  // No overscan strip on these models, unlike those that use bigSensorDefaults.
  m.overScanStartX = m.overScanStartY = m.overScanSizeX = m.overScanSizeY = 0;
}

}  // namespace

VAD600O::VAD600O()
    : Titan_Model({.unit = "VAD600O", .colour = true, .controls = kVad600oControls, .ranges = kColourRanges,
                   .logsQueries = false},
                  kBigSensorMargins) {
  bigSensorDefaults();
}

uint32_t VAD600O::SetChipGain(hvxccd_handle* handle, double gain) {
  return bigSensorGain(handle, gain, readmode);
}

// The empty ranges make GetControlMinMaxStepValue fall back to the base's.
REV600E::REV600E()
    : Titan_Model({.unit = "REV600E", .colour = false, .controls = kRev600eControls, .ranges = {},
                   .logsQueries = true},
                  kBigSensorMargins) {
  hvxccd_log(4, "HVXCCD|REV600E|REV600E()");
  bigSensorDefaults();
}

uint32_t REV600E::SetChipGain(hvxccd_handle* handle, double gain) {
  // Mode 4 borrows the curve without changing readmode: gain 30 sends (60 + 30 - 25) / 100 * 4000
  // = 2600 with flag 1.
  Curve_Point p = big_sensor_curve(readmode == 4 ? 0 : readmode, gain);
  if (!p.known) {
    hvxccd_log(4, "HVXCCD|REV600E| ReadMode Error value = %d", readmode);
    p.words = {.analog = 0, .digital = 0};
  }
  return sendGain(handle, gain, p.words, false);
}

uint32_t REV600E::PcieRecv(hvxccd_handle* handle, uint8_t* buffer, uint32_t length, uint32_t* received) {
  return hvxccd_pcieRecv(handle, buffer, length, received);
}

// Takes no buffer; the result is whatever hvxccd_pcieDdrBytes returns.
uint32_t REV600E::PcieSend(hvxccd_handle* handle) { return hvxccd_pcieDdrBytes(handle); }

uint32_t REV600E::GetDDR(hvxccd_handle*) { return ddrSwitch(); }

double REV600E::GetDDRBufferValue(hvxccd_handle* handle) { return ddrFrames(handle); }

DIR461C::DIR461C()
    : Titan_Model({.unit = "DIR461C", .colour = true, .controls = kDir461cControls, .ranges = kColourRanges,
                   .logsQueries = false},
                  kBigSensorMargins) {
  bigSensorDefaults();
}

uint32_t DIR461C::SetChipGain(hvxccd_handle* handle, double gain) {
  return bigSensorGain(handle, gain, readmode);
}

DIR461M::DIR461M()
    : Titan_Model({.unit = "DIR461M", .colour = false, .controls = kDir461mControls, .ranges = {},
                   .logsQueries = true},
                  kBigSensorMargins) {
  hvxccd_log(4, "HVXCCD|DIR461M|DIR461M()");
  bigSensorDefaults();
}

uint32_t DIR461M::SetChipGain(hvxccd_handle* handle, double gain) {
  return bigSensorGain(handle, gain, readmode);
}

uint32_t DIR461M::GetDDR(hvxccd_handle*) { return ddrSwitch(); }

double DIR461M::GetDDRBufferValue(hvxccd_handle* handle) { return ddrFrames(handle); }

VOR411CERIS::VOR411CERIS()
    : Titan_Model({.unit = "VOR411CERIS", .colour = true, .controls = kVor411cerisControls,
                   .ranges = kColourRanges, .logsQueries = false},
                  kErisMargins) {
  camred2green = camgreen = camblue2green = 10;
  camoffset = 30;
  eris_areas(*this);
  readmode = 0;
  debayerformat = 4;
}

uint32_t VOR411CERIS::SetChipGain(hvxccd_handle* handle, double gain) {
  hvxccd_log(4, "HVXCCD|VOR411CERIS|SetChipGain|gain %f", gain);
  const Titan_Gain w = eris_curve(readmode, gain);
  const bool balanced = streammode == 1;
  // Serves the log alone. sendGain gets the unscaled words and applies the white balance itself,
  // so scaling w here would count it twice.
  const double scale = w.digital / 10;
  hvxccd_log(4, "HVXCCD|VOR411CERIS|SetChipGain|again dgainR dgainG dgain %f %f %f %f", w.analog,
             balanced ? camred2green * scale : w.digital, balanced ? camgreen * scale : w.digital,
             balanced ? camblue2green * scale : w.digital);
  return sendGain(handle, gain, w, balanced);
}

uint32_t VOR411CERIS::SetVacuumPump(hvxccd_handle* handle, uint8_t on) {
  hvxccd_log(4, "HVXCCD|VOR411CERIS|SetVacuumPump|SetVacuumPump %d", on);
  return static_cast<uint32_t>(LowLevelAE(handle, on));
}

VOR411MERIS::VOR411MERIS()
    : Titan_Model({.unit = "VOR411MERIS", .colour = false, .controls = kVor411merisControls,
                   .ranges = kMerisRanges, .logsQueries = false},
                  kErisMargins) {
  // The top of the offset range in kMerisRanges.
  camoffset = 255;
  eris_areas(*this);
  readmode = 0;
}

uint32_t VOR411MERIS::SetChipGain(hvxccd_handle* handle, double gain) {
  // `balanced` has no effect here, as sendGain returns on monochrome models before reading it.
  return sendGain(handle, gain, eris_curve(readmode, gain), false);
}

// The factories give the caller ownership of a model with its defaults set; nothing has been sent
// to a camera by these constructors.
std::unique_ptr<HVXBASE> new_VAD600O() { return std::make_unique<VAD600O>(); }
std::unique_ptr<HVXBASE> new_REV600E() { return std::make_unique<REV600E>(); }
std::unique_ptr<HVXBASE> new_DIR461C() { return std::make_unique<DIR461C>(); }
std::unique_ptr<HVXBASE> new_DIR461M() { return std::make_unique<DIR461M>(); }
std::unique_ptr<HVXBASE> new_VOR411CERIS() { return std::make_unique<VOR411CERIS>(); }
std::unique_ptr<HVXBASE> new_VOR411MERIS() { return std::make_unique<VOR411MERIS>(); }
