/*
 * Holds the mode tables, control lists and model descriptions of three monochrome cameras, and the
 * methods in which they depart from Old_Ccd_Shape. Settings end up in ccdreg, psize and the image,
 * region and area fields; runMode fills these for the current bins, so camxbin and camybin must be
 * right before it runs. The block then reaches the camera through sendRegisterHVXCCDOld, either
 * from a setter here or at the next exposure start. Areas that should differ from the mode's own
 * have to be set after runMode, which overwrites them.
 */
#include "sdk/hvxccd/src/Old_Basic_Ccd.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

// Builds one table row from what the camera transfers: `line` samples in each of `rows` rows. The
// delivered width differs from `line` only for 4 x 4: mode(4, 1056, 518, ...) transfers 1056
// samples a row and delivers 528 x 518 pixels.
constexpr Old_Ccd_Mode mode(uint32_t bin, uint16_t line, uint16_t rows, uint32_t psize, Ccd_Area effective,
                            Ccd_Area overscan) {
  // 4 x 4: binned 2 x 4 by the camera, the horizontal pairs averaged here.
  const bool pairs = bin == 4;
  return {.bin = bin, .hbin = static_cast<uint8_t>(pairs ? 2 : bin), .vbin = static_cast<uint8_t>(bin),
          .line_size = line, .rows = rows, .psize = psize, .width = pairs ? line / 2u : line, .height = rows,
          .soft_bin = pairs ? 2u : 1u, .soft_rows = 1, .mean = pairs, .effective = effective, .overscan = overscan};
}

// The order 1, 2, 4 is required: modeOfBins takes the rows by position. Each psize here holds a
// whole frame, rounded up to a multiple of 512 bytes: 1436 * 1050 * 2 = 3015600 becomes 3015680.
constexpr Old_Ccd_Mode kZad2eModes[] = {
    mode(1, 1436, 1050, 3015680, {10, 10, 1280, 1024}, {10, 19, 10, 2208}),
    mode(2, 718, 525, 754176, {10, 10, 640, 480}, {10, 19, 10, 440}),
    mode(4, 718, 262, 376320, {10, 10, 320, 240}, {10, 19, 10, 200}),
};

// One psize of 40960 bytes serves all three modes, so a frame arrives in many pieces; their number
// is totalp, which belongs to the upload.
constexpr Old_Ccd_Mode kRid7Modes[] = {
    mode(1, 2112, 2072, 40960, {50, 12, 2048, 2048}, {8, 30, 20, 1950}),
    mode(2, 1056, 1036, 40960, {30, 6, 1024, 1024}, {8, 15, 10, 925}),
    mode(4, 1056, 518, 40960, {15, 4, 512, 512}, {4, 8, 8, 480}),
};

// The VUV2UVO's modes leave the effective area as it is (runMode).
constexpr Old_Ccd_Mode kVuv2uvoModes[] = {
    mode(1, 1440, 1050, 1513472, {}, {1424, 30, 10, 1000}),
    mode(2, 720, 525, 756736, {}, {716, 15, 2, 500}),
    mode(4, 720, 263, 102400, {}, {0, 7, 8, 240}),
};

// Kept out of the mode table because no bin setting may select it; only SetFocusSetting applies
// it. Its 200 rows are what the camera sends once the skips are set.
constexpr Old_Ccd_Mode kVuv2uvoStripe{.bin = 1, .hbin = 1, .vbin = 1, .line_size = 1440, .rows = 200, .psize = 4096,
                                      .width = 1440, .height = 200, .effective = {0, 0, 1440, 200},
                                      .overscan = {1424, 7, 10, 180}};

// The control lists decide what IsChipHasFunction reports as present. The range lists filter
// GetControlMinMaxStepValue, so an id such as 57, listed as a control but not as a range, exists
// while its range query fails.
constexpr uint32_t kZad2eControls[] = {6, 7, 8, 9, 10, 18, 21, 22, 24, 34, 35, 57};
constexpr uint32_t kZad2eRanges[] = {6, 7, 8, 9, 16};
constexpr uint32_t kRid7Controls[] = {6, 7, 8, 9, 17, 18, 21, 22, 24, 35, 44, 57};
constexpr uint32_t kRid7Ranges[] = {6, 7, 8, 9, 14, 15, 16, 18};
constexpr uint32_t kVuv2uvoControls[] = {6, 7, 8, 9, 21, 22, 24, 35, 57};
constexpr uint32_t kVuv2uvoRanges[] = {6, 7, 8, 9};

// Fills in what the three models share. A chip size of 0 makes the Old_Ccd_Shape constructor
// derive it from pixels and pitch: for the ZAD2E 1436 * 6.45 / 1000 = 9.2622 mm.
constexpr Old_Ccd_Model basic_model(const char* unit, uint32_t w, uint32_t h, double pixel, double chip_w,
                                    double chip_h, double integral, std::span<const Old_Ccd_Mode> modes,
                                    std::span<const uint32_t> controls, std::span<const uint32_t> ranges,
                                    bool resolution_in_init, bool cooler_read, bool live) {
  return {
      .unit = unit,
      .image_width = w,
      .image_height = h,
      .pixel_um = pixel,
      .chip_width_mm = chip_w,
      .chip_height_mm = chip_h,
      .data_endpoint = 0x82,
      .usbspeed = 1,
      .integral = integral,
      .modes = modes,
      .controls = controls,
      .ranges = ranges,
      .resolution_in_init = resolution_in_init,
      .cooler_read_in_init = cooler_read,
      .or_results = true,
      .live = live,
  };
}

constexpr Old_Ccd_Model kZad2e = basic_model("ZAD2E.CPP", 1436, 1050, 6.45, 0, 0, 90, kZad2eModes, kZad2eControls,
                                             kZad2eRanges, true, true, false);
constexpr Old_Ccd_Model kRid7 = basic_model("RID7.CPP", 2112, 2072, 7.4, 15.15, 15.15, 5, kRid7Modes, kRid7Controls,
                                            kRid7Ranges, false, true, false);
constexpr Old_Ccd_Model kVuv2uvo = basic_model("VUV2UVO.CPP", 1440, 1050, 6.45, 10.2, 8.3, 0, kVuv2uvoModes,
                                               kVuv2uvoControls, kVuv2uvoRanges, true, false, true);

// Static storage matters here: Old_Basic_Ccd keeps a reference to its layout, not a copy, so the
// layout must outlive every camera object.
constexpr Old_Basic_Layout kZad2eLayout{.region_shifts = true};
constexpr Old_Basic_Layout kRid7Layout{.routine_skips = true, .routine_normal = true};
constexpr Old_Basic_Layout kVuv2uvoLayout{.routine_skips = true};

}  // namespace

Old_Basic_Ccd::Old_Basic_Ccd(const Old_Ccd_Model& model, const Old_Basic_Layout& layout)
    : Old_Ccd_Shape(model), layout_(layout) {}

Old_Basic_Ccd::~Old_Basic_Ccd() = default;

// The shift applies only when the layout allows it and the overscan is ignored. A ZAD2E region
// starting at (0, 0) in 2 x 2 then starts at (10, 10) of the transferred image.
const Old_Ccd_Mode& Old_Basic_Ccd::runMode(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  const Old_Ccd_Mode& m = modeOfBins(camxbin, camybin);
  applyModeWithRegion(m, x, y, xsize, ysize, layout_.region_shifts && ignoreoverscan == 1);
  if (layout_.routine_skips) {
    // Ends a focus stripe read through the skips; otherwise the next full mode would still leave
    // rows out.
    ccdreg.SKIP_TOP = 0;
    ccdreg.SKIP_BOTTOM = 0;
  }
  if (layout_.routine_normal) {
    ccdreg.reg32 = 1;
    ccdreg.reg46 = 30;
  }
  return m;
}

uint32_t Old_Basic_Ccd::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  const Old_Ccd_Mode& m = modeOfBins(xbin, ybin);
  // Set before runMode, which looks the mode up by these fields. They take the mode's bin, not the
  // request: (3, 3) falls to the last mode and is stored as 4.
  camxbin = camybin = m.bin;
  runMode(0, 0, m.width, m.height);
  return 0;
}

uint32_t Old_Basic_Ccd::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  // The sums are formed in 64 bits so that a huge start cannot wrap round to a small end:
  // 4294967295 + 2 would be 1 in 32 bits and pass.
  if (uint64_t{x} + xsize > camx || uint64_t{y} + ysize > camy) return kFail;
  runMode(x, y, xsize, ysize);
  return 0;
}

ZAD2E::ZAD2E() : Old_Basic_Ccd(kZad2e, kZad2eLayout) {}

ZAD2E::~ZAD2E() = default;

// Sends the register block as it stands, so the setters store their value first. GetSingleFrame
// later works out the transfer's size from the same totalp and psize.
uint32_t ZAD2E::upload(hvxccd_handle* handle) {
  return static_cast<uint32_t>(sendRegisterHVXCCDOld(handle, ccdreg, psize, &totalp, &patchnumber));
}

uint32_t ZAD2E::SetChipOffset(hvxccd_handle* handle, double offset) {
  Old_Basic_Ccd::SetChipOffset(handle, offset);
  return upload(handle);
}

uint32_t ZAD2E::SetChipGain(hvxccd_handle* handle, double gain) {
  Old_Basic_Ccd::SetChipGain(handle, gain);
  return upload(handle);
}

uint32_t ZAD2E::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  Old_Basic_Ccd::SetChipExposeTime(handle, microseconds);
  return upload(handle);
}

uint32_t ZAD2E::SetChipSpeed(hvxccd_handle* handle, uint32_t speed) {
  // A speed the base refuses is not uploaded; the camera keeps its former block.
  if (Old_Basic_Ccd::SetChipSpeed(handle, speed) != 0) {
    hvxccd_log(4, "HVXCCD|ZAD2E.CPP|SetChipSpeed|  SetChipSpeed API ret=%d", -1);
    return kFail;
  }
  const uint32_t r = upload(handle);
  hvxccd_log(4, "HVXCCD|ZAD2E.CPP|SetChipSpeed|  SetChipSpeed sendRegister ret=%d", static_cast<int>(r));
  hvxccd_log(4, "HVXCCD|ZAD2E.CPP|SetChipSpeed|  SetChipSpeed API ret=%d", static_cast<int>(r));
  return r;
}

uint32_t ZAD2E::SetChipBitsMode(hvxccd_handle*, uint32_t bits) {
  // Any request other than 8 means 16. Nothing is sent, since the depth matters only when the
  // frame is delivered.
  cambits = bits == 8 ? 8 : 16;
  // The camera's log has always named the line so.
  hvxccd_log(4, "HVXCCD|DAZ9U.CPP|SetChipBitMode|cambit=%d", cambits);
  return 0;
}

// Leaves ccdreg, psize and the region alone; SetChipResolution must follow to apply the mode
// through runMode. The image size is set already because that call checks its region against camx
// and camy, and the bins because runMode finds the mode by them.
uint32_t ZAD2E::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  const Old_Ccd_Mode& m = modeOfBins(xbin, ybin);
  camx = m.width;
  camy = m.height;
  setEffectiveArea(m.effective);
  setOverscanArea(m.overscan);
  camxbin = camybin = m.bin;
  return 0;
}

uint32_t ZAD2E::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                               uint32_t* channels, uint8_t* frame) {
  hvxccd_log(4, "HVXCCD|ZAD2E.CPP|GetSingleFrame|  getsingleframe readusb2b psize,totalp %d %d", psize, totalp);
  const uint32_t r = Old_Basic_Ccd::GetSingleFrame(handle, width, height, bpp, channels, frame);
  if (r == 0) {
    hvxccd_log(4, "HVXCCD|ZAD2E.CPP|GetSingleFrame|  getSingleFrame software ROI process camx,camy,cambits %d %d %d",
               camx, camy, cambits);
    hvxccd_log(4,
               "HVXCCD|ZAD2E.CPP|GetSingleFrame|  getSingleFrame software ROI process roixstart,roiystart,roixsize,roiysize %d %d %d %d",
               roixstart, roiystart, roixsize, roiysize);
  }
  return r;
}

// The base constructor leaves the areas unset and chooses other values for reg19 and Derivative,
// so these lines have to come after it.
RID7::RID7() : Old_Basic_Ccd(kRid7, kRid7Layout) {
  ccdreg.reg19 = 0;
  Derivative = 0.4;
  setEffectiveArea(kRid7Modes[0].effective);
  setOverscanArea(kRid7Modes[0].overscan);
}

RID7::~RID7() = default;

uint32_t RID7::SetChipSpeed(hvxccd_handle*, uint32_t speed) {
  // Only stored: the block goes out with the next bin mode, focus stripe or exposure start.
  usbspeed = speed;
  ccdreg.speed = static_cast<uint8_t>(speed);
  return 0;
}

uint32_t RID7::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) { return HVXBASE::SetChipBitsMode(handle, bits); }

uint32_t RID7::SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) {
  if (xbin == 1 && ybin == 1)
    hvxccd_log(4, " %s |warning: Old camera OverScan settings may not fully tested under ascom ", "SetChipBinMode");
  // Must come before the upload, which sends the registers and psize that this call fills.
  Old_Basic_Ccd::SetChipBinMode(handle, xbin, ybin);
  return static_cast<uint32_t>(sendRegisterHVXCCDOld(handle, ccdreg, psize, &totalp, &patchnumber));
}

uint32_t RID7::SetFocusSetting(hvxccd_handle* handle, uint32_t, uint32_t y) {
  // `y` counts rows of a 4 x 4 binned image, hence the factor. The limits keep 100 rows above and
  // below the centre within the 2072 rows: y = 259 gives a = 1036 and a region from row 936 to
  // 1135, while y = 0 gives a = 100 and starts at row 0.
  const uint32_t a = static_cast<uint32_t>(std::clamp<uint64_t>(uint64_t{y} * 4, 100, 1972));
  // runMode picks the mode by the bins, so a stripe asked for in 2 x 2 must switch to 1 x 1 first.
  camxbin = camybin = 1;
  runMode(0, a - 100, 2112, 200);
  // After runMode, which has just installed the full frame's areas. These coordinates count from
  // the stripe's first row, a - 100.
  setEffectiveArea({0, 0, 2112, 200});
  // The overscan columns beside the stripe, within the sensor's rows 30 to 1979.
  Ccd_Area overscan{8, 0, 20, 200};
  // Sensor row 30 is stripe row 30 - (a - 100) = 130 - a, and the rows left below it are 200 -
  // (130 - a) = a + 70. With a = 104 the area starts at row 26 and is 174 high.
  if (a < 130) {
    overscan.y = 130 - a;
    overscan.height = a + 70;
  } else if (a + 100 > 1980) {
    // Rows from the stripe's start up to sensor row 1980: a = 1972 leaves 108, sensor rows 1872 to
    // 1979.
    overscan.height = 2080 - a;
  }
  setOverscanArea(overscan);
  return static_cast<uint32_t>(sendRegisterHVXCCDOld(handle, ccdreg, psize, &totalp, &patchnumber));
}

VUV2UVO::VUV2UVO() : Old_Basic_Ccd(kVuv2uvo, kVuv2uvoLayout) {
  // The base sets a proportional term; all three are cleared because this class regulates nothing
  // itself.
  Proportion = 0;
  Integral = 0;
  Derivative = 0;
  setOverscanArea(kVuv2uvoModes[0].overscan);
}

VUV2UVO::~VUV2UVO() = default;

uint32_t VUV2UVO::afterInitChipRegs(hvxccd_handle*) {
  // The camera settles instead of a sensor read.
  hvxccd_sleepMs(1000);
  return 0;
}

const Old_Ccd_Mode& VUV2UVO::runMode(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  // Read before the base call, which overwrites the area with the empty one from the mode table.
  // The override covers the inherited bin and resolution setters too, as they reach runMode by
  // virtual call.
  const Ccd_Area kept{onlyStartX, onlyStartY, onlySizeX, onlySizeY};
  const Old_Ccd_Mode& m = Old_Basic_Ccd::runMode(x, y, xsize, ysize);
  setEffectiveArea(kept);
  return m;
}

uint32_t VUV2UVO::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  return HVXBASE::SetChipBitsMode(handle, bits);
}

uint32_t VUV2UVO::SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) {
  Old_Basic_Ccd::SetChipBinMode(handle, xbin, ybin);
  // Prints the bins in effect, which can differ from those asked for: (3, 3) prints 4 and 4.
  std::printf("Current bin mode is xbin:%d ybin:%d\n", camxbin, camybin);
  return 0;
}

uint32_t VUV2UVO::SetFocusSetting(hvxccd_handle*, uint32_t, uint32_t y) {
  // 1050 rows less the stripe's 200 lie above and below it.
  const int64_t top = std::clamp<int64_t>(int64_t{y} * 4 - 100, 0, 850);
  // Called directly because runMode would choose a full mode and clear the skips.
  applyModeWithRegion(kVuv2uvoStripe, 0, 0, 1440, 200);
  ccdreg.SKIP_TOP = static_cast<uint16_t>(top);
  ccdreg.SKIP_BOTTOM = static_cast<uint16_t>(850 - top);
  return 0;
}

double VUV2UVO::GetChipCoolTemp(hvxccd_handle*) {
  // Outside automatic mode each query holds its caller for 50 ms.
  if (flagtempauto == 0) hvxccd_sleepMs(50);
  return currentTEMP;
}

double VUV2UVO::GetChipCoolPWM() {
  // In automatic mode lastPWM holds the -100 that AutoTempControl puts there, so it must not be
  // copied.
  if (flagtempauto != 1) currentPWM = lastPWM;
  return currentPWM;
}

uint32_t VUV2UVO::SetChipCoolPWM(hvxccd_handle* handle, double drive) {
  targetTEMP = -100;
  const double pwm = std::clamp(drive, 0.0, 255.0);
  int r = 0;
  // An unchanged drive is not sent again and answers 0. The comparison uses the fraction but the
  // command drops it: 127.5 is sent as 127.
  if (pwm != lastPWM) {
    r = sendCoolerCommand(handle, static_cast<uint8_t>(pwm), 255);
    lastPWM = pwm;
  }
  flagtempauto = 0;
  return static_cast<uint32_t>(r);
}

uint32_t VUV2UVO::AutoTempControl(hvxccd_handle*, double target) {
  targetTEMP = target;
  // No drive from 0 to 255 equals -100, so the first manual drive after automatic mode is always
  // sent.
  lastPWM = -100;
  hvxccd_log(4, "HVXCCD|VUV2UVO.CPP|AutoTempControl| Target Cam Temperatue:%f", target);
  // The two flags space the status lines: the temperature every second call, the drive every
  // fourth.
  flag_timer = flag_timer ? 0 : 1;
  // Starting with both flags at 0, calls 1 and 3 log the temperature, call 2 logs nothing further
  // and call 4 logs the drive.
  if (flag_timer == 1) {
    hvxccd_log(4, "HVXCCD|VUV2UVO.CPP|AutoTempControl|Current Cam Temperatue:%f", currentTEMP);
  } else {
    flag_timer_2 = flag_timer_2 ? 0 : 1;
    if (flag_timer_2 == 0) hvxccd_log(4, "HVXCCD|VUV2UVO.CPP|AutoTempControl|Current Cam PWM:%f", currentPWM);
  }
  flagtempauto = 1;
  return 0;
}

std::unique_ptr<HVXBASE> new_ZAD2E() { return std::make_unique<ZAD2E>(); }
std::unique_ptr<HVXBASE> new_RID7() { return std::make_unique<RID7>(); }
std::unique_ptr<HVXBASE> new_VUV2UVO() { return std::make_unique<VUV2UVO>(); }
