/*
 * Turns bin, region, focus and filter-wheel requests into register values and image geometry for
 * four CCD cameras that are described by constant tables. A constructor hands its model and layout
 * tables to the shared class; a bin mode then picks a table entry and leaves the image size in
 * camx and camy. A region is checked against that size, so the bin mode has to be set first.
 * Geometry calls only change members such as ccdreg and the roi fields, while the wheel, shutter
 * and trigger orders go to the camera at once.
 */
#include "sdk/hvxccd/src/Old_Window_Ccd.h"

#include <algorithm>
#include <memory>

#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

// One bin serves both directions and the image is as large as the transfer: mode(2, 1792, 1287,
// ...) gives HBIN = VBIN = 2 and a 1792 x 1287 image. psize follows no formula from the size, so
// it is given for each mode.
constexpr Old_Ccd_Mode mode(uint32_t bin, uint16_t line, uint16_t rows, uint32_t psize, Ccd_Area effective,
                            Ccd_Area overscan) {
  return {.bin = bin, .hbin = static_cast<uint8_t>(bin), .vbin = static_cast<uint8_t>(bin), .line_size = line,
          .rows = rows, .psize = psize, .width = line, .height = rows, .effective = effective,
          .overscan = overscan};
}

// The order of the entries matters in this and the next three tables: modeOf finds bins 1 to 3 at
// index bin - 1 and falls back to the last entry. Areas are in the mode's own binned pixels, so at
// bin 1 the effective rows end at 28 + 2542 = 2570 of 2574.
constexpr Old_Ccd_Mode kVor9aModes[] = {
    mode(1, 3584, 2574, 16384, {34, 28, 3364, 2542}, {3486, 30, 30, 2450}),
    mode(2, 1792, 1287, 16384, {22, 14, 1682, 1274}, {1750, 15, 20, 1200}),
    mode(3, 1196, 858, 1024, {18, 10, 1120, 846}, {1170, 15, 10, 800}),
    mode(4, 896, 644, 1024, {16, 7, 842, 636}, {876, 7, 5, 600}),
};

constexpr Old_Ccd_Mode kDaz9uModes[] = {
    mode(1, 3584, 2574, 28672, {40, 40, 3336, 2496}, {3486, 30, 30, 2450}),
    mode(2, 1792, 1287, 7168, {24, 17, 1668, 1248}, {1750, 15, 20, 1200}),
    mode(3, 1196, 858, 1024, {20, 9, 1112, 832}, {1170, 15, 10, 800}),
    mode(4, 896, 644, 1024, {16, 11, 832, 624}, {876, 7, 5, 600}),
};

constexpr Old_Ccd_Mode kRuz11Modes[] = {
    mode(1, 4096, 2720, 40960, {34, 17, 4032, 2688}, {4072, 17, 14, 2688}),
    mode(2, 2048, 1360, 20480, {22, 9, 2016, 1344}, {2041, 5, 15, 1340}),
    mode(3, 1368, 906, 10240, {18, 6, 1344, 896}, {1364, 2, 15, 850}),
    mode(4, 1024, 680, 10240, {15, 5, 1008, 672}, {2, 3, 7, 650}),
};

constexpr Old_Ccd_Mode kDor16Modes[] = {
    mode(1, 4144, 4128, 7168, {44, 8, 4100, 4120}, {26, 30, 10, 4000}),
    mode(2, 2072, 2064, 7168, {28, 4, 2044, 2060}, {16, 15, 7, 2000}),
    mode(3, 1380, 1376, 4096, {20, 3, 1018, 1018}, {15, 15, 2, 1300}),
    mode(4, 1036, 1032, 4096, {20, 8, 1016, 1024}, {13, 7, 2, 1000}),
};

constexpr uint32_t kVor9aControls[] = {6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 21, 22, 23, 24, 25, 34, 35, 44, 57};
constexpr uint32_t kDaz9uControls[] = {6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 21, 22, 23, 24, 34, 35, 44, 57};
constexpr uint32_t kRuz11Controls[] = {6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 21, 22, 23, 24, 34, 35, 37, 44, 57};
constexpr uint32_t kDor16Controls[] = {6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 21, 22, 24, 25, 26, 34, 35, 44, 57, 70};

// Fixes what the four models share, such as the data endpoint and the protocol, and takes the rest
// as parameters. A field it does not name keeps the default of Old_Ccd_Model.
constexpr Old_Ccd_Model window_model(const char* unit, uint32_t w, uint32_t h, double pixel, double chip_w,
                                     double chip_h, uint32_t usbspeed, double integral,
                                     std::span<const Old_Ccd_Mode> modes, std::span<const uint32_t> controls,
                                     bool wheel_home, bool or_results, bool bit_mode_log) {
  return {
      .unit = unit,
      .image_width = w,
      .image_height = h,
      .pixel_um = pixel,
      .chip_width_mm = chip_w,
      .chip_height_mm = chip_h,
      .data_endpoint = 0x86,
      .usbspeed = usbspeed,
      .integral = integral,
      .modes = modes,
      .controls = controls,
      .protocol = Old_Ccd_Model::Protocol::new_form,
      .resolution_in_init = false,
      .wheel_home_in_init = wheel_home,
      .or_results = or_results,
      .live = true,
      .bit_mode_log = bit_mode_log,
      .reordered = false,
  };
}

constexpr Old_Ccd_Model kVor9a =
    window_model("VOR9A.CPP", 3584, 2574, 5.4, 17.96, 13.52, 0, 90, kVor9aModes, kVor9aControls, true, false, true);
constexpr Old_Ccd_Model kDaz9u =
    window_model("DAZ9U.CPP", 3584, 2574, 5.4, 17.96, 13.52, 0, 30, kDaz9uModes, kDaz9uControls, false, false, true);
constexpr Old_Ccd_Model kRuz11 =
    window_model("RUZ11.CPP", 4096, 2720, 9, 36, 24, 1, 30, kRuz11Modes, kRuz11Controls, true, true, true);
// trigger_control has no parameter in window_model, so the lambda sets it on a copy; the result is
// still a compile-time constant.
constexpr Old_Ccd_Model kDor16 = [] {
  Old_Ccd_Model m =
      window_model("DOR16.CPP", 4144, 4128, 12, 36.8, 36.8, 1, 30, kDor16Modes, kDor16Controls, true, true, false);
  m.trigger_control = true;
  return m;
}();

// Always 200 rows at 1 x 1. The focus_skips of a layout must be the sensor's rows less these 200,
// for instance 2574 - 200 = 2374, or skips and stripe would not add up to the full height.
constexpr Old_Ccd_Mode stripe(uint16_t width, uint32_t psize, Ccd_Area effective, Ccd_Area overscan) {
  return {.bin = 1, .hbin = 1, .vbin = 1, .line_size = width, .rows = 200, .psize = psize, .width = width,
          .height = 200, .effective = effective, .overscan = overscan};
}

// The stripes of the VOR9A and DAZ9U keep the effective columns; their overscan is the
// stripe's whole height.
constexpr Old_Window_Layout kVor9aLayout{.focus = stripe(3584, 7168, {40, 0, 3336, 200}, {3486, 0, 30, 200}),
                                         .focus_skips = 2374,
                                         .focus_reg46 = 25,
                                         .focus_clears_reg19 = true,
                                         .wheel_code = true};
// Shares the VOR9A's stripe, as both sensors read 3584 x 2574. With routine_resets, each run of
// runMode also undoes the register 19 that the stripe cleared.
constexpr Old_Window_Layout kDaz9uLayout{.focus = kVor9aLayout.focus,
                                         .focus_skips = 2374,
                                         .focus_reg46 = 25,
                                         .focus_clears_reg19 = true,
                                         .routine_resets = true,
                                         .wheel_code = true};
// Skips are 2720 - 200 = 2520. focus_reg46 stays at its default of 0, and bin_mode_resets puts
// register 46 back to the model's value at the next bin mode.
constexpr Old_Window_Layout kRuz11Layout{.focus = stripe(4096, 40960, {0, 0, 4096, 200}, {4072, 7, 20, 180}),
                                         .focus_skips = 2520,
                                         .stripe_exposure = true,
                                         .bin_mode_resets = true};
constexpr Old_Window_Layout kDor16Layout{.focus = stripe(4144, 7168, {0, 0, 4144, 200}, {26, 10, 30, 180}),
                                         .focus_skips = 3928,
                                         .stripe_exposure = true,
                                         .bin_mode_resets = true};

// The RUZ11 at bins other than its four modes: the camera bins as asked over the whole sensor.
constexpr uint32_t kRuz11Width = 4096, kRuz11Height = 2720;

}  // namespace

// The layout is kept as a reference, so it must outlive the camera; the layouts above are
// constants of static storage.
Old_Window_Ccd::Old_Window_Ccd(const Old_Ccd_Model& model, const Old_Window_Layout& layout)
    : Old_Ccd_Shape(model), layout_(layout) {}

Old_Window_Ccd::~Old_Window_Ccd() = default;

// Never fails: (4, 4), unequal bins such as (1, 2), and 0 all get the last entry. A model's table
// therefore needs at least three entries, with the fallback at the end.
const Old_Ccd_Mode& Old_Window_Ccd::modeOf(uint32_t xbin, uint32_t ybin) const {
  const auto modes = model().modes;
  if (xbin == ybin && xbin >= 1 && xbin <= 3) return modes[xbin - 1];
  return modes.back();
}

// Takes back the skips and register 46 that SetFocusSetting hands to the stripe. It changes the
// register block in memory only and sends nothing.
void Old_Window_Ccd::restoreNormalMode() {
  ccdreg.reg32 = 1;
  ccdreg.reg46 = model().reg46;
  ccdreg.reg47 = 0;
  ccdreg.SKIP_TOP = 0;
  ccdreg.SKIP_BOTTOM = 0;
}

void Old_Window_Ccd::runMode(const Old_Ccd_Mode& m, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  applyModeDownTo(m, x, y, xsize, ysize);
  // The reset follows applyModeDownTo, so the skips end at 0 whatever the mode routine left there.
  if (layout_.routine_resets) {
    restoreNormalMode();
    ccdreg.reg19 = 1;
  }
}

// Bins without a mode of their own are not refused: modeOf turns them into the last mode, and the
// result is 0 all the same.
uint32_t Old_Window_Ccd::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  if (layout_.bin_mode_resets) restoreNormalMode();
  const Old_Ccd_Mode& m = modeOf(xbin, ybin);
  runMode(m, 0, 0, m.width, m.height);
  return 0;
}

uint32_t Old_Window_Ccd::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  // The sums are taken in 64 bits because x = 0xFFFFFFFF with xsize = 2 would wrap to 1 in 32 bits
  // and pass. The region is in binned pixels of the current mode.
  if (uint64_t{x} + xsize > camx || uint64_t{y} + ysize > camy) return kFail;
  runMode(modeOf(camxbin, camybin), x, y, xsize, ysize);
  return 0;
}

uint32_t Old_Window_Ccd::SetFocusSetting(hvxccd_handle*, uint32_t, uint32_t y) {
  // The row is scaled by 4 and the stripe starts 100 rows above it. With 2374 skips, y = 300 gives
  // top = 1100 and bottom = 1274, and 1100 + 200 + 1274 = 2574. A small y such as 10 gives -60,
  // which is held at 0; the signed 64-bit type makes room for that and for a large y.
  const int64_t top = std::clamp<int64_t>(int64_t{y} * 4 - 100, 0, layout_.focus_skips);
  applyFocusStripe(layout_.focus, static_cast<uint16_t>(top), static_cast<uint16_t>(layout_.focus_skips - top),
                   layout_.focus_reg46);
  // Comes after applyFocusStripe, so the cleared value stands whatever the stripe routine wrote.
  if (layout_.focus_clears_reg19) ccdreg.reg19 = 0;
  if (layout_.stripe_exposure) applyStripeExposure();
  return 0;
}

// Models without their own wheel code use the base class. The pointer is tested before the first
// character is read.
uint32_t Old_Window_Ccd::SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t length) {
  if (!layout_.wheel_code) return HVXOLDBASE::SendOrder2CFW(handle, order, length);
  if (!order || length != 1 || order[0] < '0' || order[0] > '9') return kFail;
  // The slot travels as a number, not as a character: '3' is sent as 'Z', 3.
  const uint8_t command[2] = {'Z', static_cast<uint8_t>(order[0] - '0')};
  const int r = vendTXD(handle, 0xC1, command, 2);
  if (r == -1) return kFail;
  // The wheel is moving (or the camera failed otherwise): the order counts as given.
  cfwordertime = static_cast<int64_t>(hvxccd_getTimeMs());
  // The previous position must be saved before the new one overwrites it. Both members hold the
  // character, so slot 3 is kept as '3'.
  prefilterWheelOrder = curfilterWheelOrder;
  curfilterWheelOrder = order[0];
  return static_cast<uint32_t>(r);
}

// Answers 0 without asking the camera, so a caller cannot learn from it whether a wheel is really
// there.
uint32_t Old_Window_Ccd::IsCFWPlugged(hvxccd_handle*) { return 0; }

// This model's SetChipBinMode does not touch the areas, so those of the 1 x 1 mode are set here to
// be valid before the first region.
VOR9A::VOR9A() : Old_Window_Ccd(kVor9a, kVor9aLayout) {
  setEffectiveArea(kVor9aModes[0].effective);
  setOverscanArea(kVor9aModes[0].overscan);
}

VOR9A::~VOR9A() = default;

uint32_t VOR9A::InitChipRegs(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|VOR9A.CPP|InitChipRegs|  InitChipRegs   START");
  // The END line is logged for result 0 only, so a START without an END in the log marks a failed
  // initialisation.
  const uint32_t r = Old_Window_Ccd::InitChipRegs(handle);
  if (r == 0) hvxccd_log(4, "HVXCCD|VOR9A.CPP|InitChipRegs|  InitChipRegs   END");
  return r;
}

// Does not go through runMode, so skips and roi keep their former values; a SetChipResolution must
// follow before they fit the new mode.
uint32_t VOR9A::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  const Old_Ccd_Mode& m = modeOf(xbin, ybin);
  ccdreg.HBIN = m.hbin;
  ccdreg.VBIN = m.vbin;
  ccdreg.LineSize = m.line_size;
  // A window of 600 rows set earlier stays at 600 through a change of bins, until the next region
  // replaces it.
  if (ccdreg.VericalSize == 0) ccdreg.VericalSize = m.rows;
  ccdreg.reg47 = 0;
  ccdreg.reg32 = 1;
  ccdreg.reg19 = 1;
  ccdreg.reg46 = 30;
  psize = m.psize;
  // The bins stored are those of the mode found, not those asked for: a request for (1, 2) leaves
  // 4 in both.
  camxbin = camybin = m.bin;
  camx = m.width;
  camy = m.height;
  return 0;
}

// The same values are written under "Begin" and "END", so the two groups can be compared to see
// what a region changed.
void VOR9A::logWindow(const char* stage) const {
  hvxccd_log(4, "HVXCCD|VOR9A.CPP|SetChipResolution|%s|roixstart,roiystart,roixsize,roiysize %d %d %d %d", stage,
             roixstart, roiystart, roixsize, roiysize);
  hvxccd_log(4, "HVXCCD|VOR9A.CPP|SetChipResolution|%s|ccdreg.LineSize,VericalSize,SKIP_TOP,SKIP_BOTTOM %d %d %d %d",
             stage, ccdreg.LineSize, ccdreg.VericalSize, ccdreg.SKIP_TOP, ccdreg.SKIP_BOTTOM);
  hvxccd_log(4, "HVXCCD|VOR9A.CPP|SetChipResolution|%s|ccdreg.HBIN VBIN %d %d", stage, ccdreg.HBIN, ccdreg.VBIN);
  hvxccd_log(4, "HVXCCD|VOR9A.CPP|SetChipResolution|%s|camx,camy,camxbin,camybin %d %d %d %d", stage, camx, camy,
             camxbin, camybin);
}

uint32_t VOR9A::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  // Logged ahead of the checks, so a refused region shows in the log as a "Begin" without an
  // "END".
  hvxccd_log(4, "HVXCCD|VOR9A.CPP|SetChipResolution|Begin|SetChipResolution(h,x,y,xsize,ysize) %d %d %d %d", x, y,
             xsize, ysize);
  logWindow("Begin");
  if (uint64_t{x} + xsize > camx || uint64_t{y} + ysize > camy) return kFail;
  const Old_Ccd_Mode& m = modeOf(camxbin, camybin);
  const bool shift = ignoreoverscan == 1;
  // The skips the camera is sent place the window; below it the mode's bottom must remain.
  const uint64_t top = uint64_t{y} + (shift ? m.effective.y : 0);
  // With the overscan ignored at bin 1, the effective height fits, as 28 + 2542 = 2570, but the
  // full 2574 rows are refused, as 28 + 2574 passes 2574. No member has been written up to here,
  // so a refusal leaves the old window whole.
  if (top + ysize > m.height) return kFail;
  // The unbinned region is the one asked for, in sensor pixels, without the overscan shift.
  unbinningx = x * camxbin;
  unbinningy = y * camybin;
  unbinningxsize = xsize * camxbin;
  unbinningysize = ysize * camybin;
  // Skips and rows must add up to the mode's height. At bin 1 with the shift, y = 100 and ysize =
  // 1000 give top = 128 and bottom = 2574 - 1000 - 128 = 1446. The check above keeps the three
  // casts within 16 bits.
  ccdreg.SKIP_TOP = static_cast<uint16_t>(top);
  ccdreg.VericalSize = static_cast<uint16_t>(ysize);
  ccdreg.SKIP_BOTTOM = static_cast<uint16_t>(m.height - ysize - top);
  setEffectiveArea(m.effective);
  setOverscanArea(m.overscan);
  chipoutputx = 0;
  chipoutputy = 0;
  // Each transferred row is a full line, so the output is LineSize wide however narrow the region
  // is; roixstart and roixsize pick the columns.
  chipoutputsizex = ccdreg.LineSize;
  chipoutputsizey = ysize;
  // The transfer holds just the window's rows, from the top of the buffer.
  roixstart = x + (shift ? m.effective.x : 0);
  roiystart = 0;
  roixsize = xsize;
  roiysize = ysize;
  logWindow("END");
  return 0;
}

uint32_t VOR9A::BeginSingleExposure(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|VOR9A.CPP|BeginSingleExposure|START");
  const uint32_t r = Old_Window_Ccd::BeginSingleExposure(handle);
  hvxccd_log(4, "HVXCCD|VOR9A.CPP|BeginSingleExposure| END");
  return r;
}

uint32_t VOR9A::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                               uint32_t* channels, uint8_t* frame) {
  hvxccd_log(4, "HVXCCD|VOR9A.CPP|GetSingleFrame|  GetSingleFrame   START");
  const uint32_t r = Old_Window_Ccd::GetSingleFrame(handle, width, height, bpp, channels, frame);
  // width, height and channels are read here whatever the result, so they must not be null; only
  // bpp may be.
  hvxccd_log(4, "HVXCCD|VOR9A.CPP|GetSingleFrame|  GetSingleFrame   END   %d %d %d %d", *width, *height,
             bpp ? *bpp : 0, *channels);
  return r;
}

uint32_t VOR9A::ControlShutter(hvxccd_handle* handle, uint8_t state) {
  hvxccd_log(4, "HVXCCD|VOR9A.CPP|ControlShutter|  ControlShutter   START");
  const uint8_t command = state <= 1 ? state : 2;
  // Set before the transfer, so the member shows the state asked for even when the transfer fails.
  // State 7, for example, sends 2 and stores 0.
  ccdreg.shuttermode = state == 1 ? 1 : 0;
  const int r = vendTXD(handle, 0xC7, &command, 1);
  hvxccd_log(4, "HVXCCD|VOR9A.CPP|ControlShutter|  ControlShutter   END");
  return static_cast<uint32_t>(r);
}

// Everything else about this model comes from its tables and the shared class; the areas start as
// those of the 1 x 1 mode.
DAZ9U::DAZ9U() : Old_Window_Ccd(kDaz9u, kDaz9uLayout) {
  setEffectiveArea(kDaz9uModes[0].effective);
  setOverscanArea(kDaz9uModes[0].overscan);
}

DAZ9U::~DAZ9U() = default;

RUZ11::RUZ11() : Old_Window_Ccd(kRuz11, kRuz11Layout) {}

RUZ11::~RUZ11() = default;

// Judges the bins in force, as the last mode left them, and not the bins of a request.
bool RUZ11::listedBins() const { return camxbin == camybin && camxbin >= 1 && camxbin <= 4; }

// Neither bin may be 0, as both divide. The divisions round down: bins 3 x 2 give 4096 / 3 = 1365
// columns, 2720 / 2 = 1360 rows and a psize of 13650.
void RUZ11::applyOtherBins(uint32_t xbin, uint32_t ybin) {
  ccdreg.HBIN = static_cast<uint8_t>(xbin);
  ccdreg.VBIN = static_cast<uint8_t>(ybin);
  camxbin = xbin;
  camybin = ybin;
  camx = kRuz11Width / xbin;
  camy = kRuz11Height / ybin;
  ccdreg.LineSize = static_cast<uint16_t>(camx);
  ccdreg.VericalSize = static_cast<uint16_t>(camy);
  ccdreg.reg47 = 0;
  psize = 10 * camx;
  roixstart = roiystart = 0;
  roixsize = camx;
  roiysize = camy;
  setEffectiveArea({15, 12, 20, 2650});
  setOverscanArea({2, 3, 7, camy});
}

uint32_t RUZ11::SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) {
  if (xbin == 0 || ybin == 0) return kFail;
  // Listed bins get the normal-mode registers from the shared routine through bin_mode_resets;
  // other pairs bypass that routine, so they are restored here.
  if (xbin == ybin && xbin <= 4) return Old_Window_Ccd::SetChipBinMode(handle, xbin, ybin);
  restoreNormalMode();
  applyOtherBins(xbin, ybin);
  return 0;
}

uint32_t RUZ11::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  if (listedBins()) return Old_Window_Ccd::SetChipResolution(handle, x, y, xsize, ysize);
  // The region is checked but then not used: at bins 3 x 2 a valid 200 x 200 request still yields
  // the image of 1365 x 1360.
  if (uint64_t{x} + xsize > camx || uint64_t{y} + ysize > camy) return kFail;
  applyOtherBins(camxbin, camybin);
  return 0;
}

DOR16::DOR16() : Old_Window_Ccd(kDor16, kDor16Layout) {
  setEffectiveArea({44, 22, 3056, 3056});
  setOverscanArea({14, 30, 5, 3050});
}

DOR16::~DOR16() = default;

uint32_t DOR16::SetTrigerFunction(hvxccd_handle* handle, uint8_t on) {
  // The flag is set before the command goes out and stays set if the transfer fails; only the
  // returned value tells of that. Any non-zero `on` is sent as 1.
  trigermodeon = on != 0 ? 1 : 0;
  const uint8_t command[2] = {0xFE, static_cast<uint8_t>(on != 0 ? 1 : 0)};
  return static_cast<uint32_t>(iTXD_Ex(handle, command, 2, intoutep));
}

// These four factories hand ownership to the caller, who sees the camera through HVXBASE only.
std::unique_ptr<HVXBASE> new_VOR9A() { return std::make_unique<VOR9A>(); }
std::unique_ptr<HVXBASE> new_DAZ9U() { return std::make_unique<DAZ9U>(); }
std::unique_ptr<HVXBASE> new_RUZ11() { return std::make_unique<RUZ11>(); }
std::unique_ptr<HVXBASE> new_DOR16() { return std::make_unique<DOR16>(); }
