/*
 * Runs a family of 16-bit CCD cameras from constant tables, one per model, with a shared base
 * class that reads sizes, areas and quirks from its table. A bin request picks one of three
 * readout modes and copies it into the frame fields and the register block ccdreg; a region
 * request then narrows that state. Both only prepare values, whereas the focus strip sends its
 * registers at once. Bin requests must come before region requests, because programming a mode
 * resets the region to the full frame.
 */
#include "sdk/hvxccd/src/A_Family_Ccd.h"

#include <algorithm>
#include <memory>

#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
// The transfer size of normal frames. programMode sets it again on every mode it programs, which
// also undoes the smaller size sendFocusStrip leaves in psize.
constexpr uint32_t kPacket = 524288;
using Style = A_Family_Model::Bin_Style;

// The three modes stand in a fixed order: 1 x 1, then 2 x 2 (also used for 3 x 3), then 4 x 4,
// which also serves all other bins. Each gives width, height, line size, effective area and
// overscan. The line of the third is twice its width, 1792 for 896, because the camera bins only
// by 2 across.
const A_Family_Model kDu8300{
    .name = "DU8300",
    .image_width = 3584, .image_height = 2576, .pixel_um = 5.4,
    // The camera's own chip size, not the product of its pixels.
    .chip_width_mm = 17.96, .chip_height_mm = 13.52,
    .usbspeed = 0,
    .effective = {40, 40, 3336, 2496}, .overscan = {3486, 30, 30, 2450},
    .sets_last_temp = false,
    .modes = {{3584, 2576, 3584, {52, 40, 3336, 2496}, {3486, 30, 30, 2450}},
              {1792, 1288, 1792, {26, 20, 1668, 1248}, {1750, 15, 20, 1200}},
              {896, 644, 1792, {13, 10, 834, 624}, {876, 7, 5, 600}}},
    .slots = 9, .wheel_on_c1 = true, .bin_style = Style::requested, .destructor_log = false,
};

const A_Family_Model kRoz27{
    .name = "ROZ27",
    .image_width = 5120, .image_height = 3332, .pixel_um = 5.5,
    .effective = {53, 35, 4896, 3264}, .overscan = {5020, 25, 60, 3200},
    .modes = {{5120, 3332, 5120, {53, 35, 4896, 3264}, {5020, 25, 60, 3200}},
              {2560, 1666, 2560, {31, 18, 2448, 1632}, {2500, 25, 20, 1600}},
              {1280, 833, 2560, {15, 9, 1224, 816}, {1250, 22, 20, 780}}},
    .slots = 9, .wheel_on_c1 = true, .bin_style = Style::log_twice,
};

const A_Family_Model kRir90o{
    .name = "RIR90O",
    .image_width = 3584, .image_height = 2576, .pixel_um = 5.4,
    .effective = {37, 32, 3336, 2496}, .overscan = {3486, 32, 40, 2528},
    .modes = {{3584, 2576, 3584, {40, 2, 3352, 2528}, {3486, 32, 40, 2528}},
              {1792, 1288, 1792, {24, 0, 1676, 1264}, {1750, 16, 20, 1264}},
              {896, 644, 1792, {10, 0, 838, 632}, {876, 8, 10, 632}}},
    .slots = 7,
};

const A_Family_Model kZad16200o{
    .name = "ZAD16200O",
    .image_width = 5120, .image_height = 3696, .pixel_um = 6.0,
    .chip_width_mm = 27, .chip_height_mm = 21.6,
    .effective = {72, 40, 4520, 3616}, .overscan = {4656, 40, 30, 3616},
    .sets_last_temp = false,
    .modes = {{5120, 3696, 5120, {72, 16, 4520, 3616}, {4656, 40, 30, 3616}},
              {2560, 1848, 2560, {40, 8, 2260, 1808}, {2336, 20, 15, 1808}},
              {1280, 924, 2560, {20, 4, 1130, 904}, {1166, 10, 8, 904}}},
    .slots = 7, .bin_style = Style::quiet,
};

const A_Family_Model kRid28{
    .name = "RID28",
    .image_width = 5120, .image_height = 3332, .pixel_um = 7.4,
    .effective = {53, 35, 4896, 3264}, .overscan = {5020, 25, 60, 3200},
    .modes = {{5120, 3332, 5120, {53, 35, 4876, 3240}, {4931, 25, 20, 3000}},
              {2560, 1666, 2560, {31, 18, 2438, 1624}, {2470, 20, 10, 1600}},
              {1280, 833, 2560, {15, 10, 1219, 812}, {1235, 22, 5, 800}}},
    .slots = 9, .wheel_on_c1 = true, .bin_style = Style::log_twice, .refuses_bin33 = true,
};

const A_Family_Model kDuz29{
    .name = "DUZ29",
    .image_width = 6656, .image_height = 4452, .pixel_um = 5.5,
    .effective = {50, 30, 6576, 4380}, .overscan = {22, 16, 46, 4370},
    .modes = {{6656, 4452, 6656, {50, 30, 6576, 4380}, {22, 16, 20, 4370}},
              {3328, 2226, 3328, {30, 16, 3288, 2190}, {18, 25, 6, 2180}},
              {1664, 1113, 3328, {20, 10, 1644, 1095}, {10, 10, 2, 1100}}},
    .slots = 9, .wheel_on_c1 = true, .bin_style = Style::log_twice,
};

const A_Family_Model kDer695u{
    .name = "DER695U",
    .image_width = 3072, .image_height = 2240, .pixel_um = 4.54,
    .effective = {50, 1, 2752, 2136}, .overscan = {2960, 4, 40, 2136},
    .modes = {{3072, 2240, 3072, {50, 16, 2752, 2160}, {2960, 16, 40, 2160}},
              {1536, 1120, 1536, {30, 8, 1376, 1080}, {1480, 8, 20, 1080}},
              {768, 560, 1536, {15, 4, 688, 540}, {740, 4, 10, 540}}},
    .slots = 8,
};

const A_Family_Model kDor814a{
    .name = "DOR814A",
    .image_width = 3584, .image_height = 2720, .pixel_um = 5.4,
    .usbspeed = 0,
    .effective = {40, 26, 3336, 2496}, .overscan = {3486, 30, 30, 2450},
    .modes = {{3584, 2750, 3584, {50, 2, 3384, 2712}, {3486, 30, 30, 2450}},
              {1792, 1375, 1792, {29, 0, 1692, 1356}, {1750, 15, 20, 1200}},
              {896, 687, 1792, {15, 0, 846, 678}, {876, 7, 5, 600}}},
    .slots = 8,
    .tag = "DOR814A",
    .built_line = "HVXCCD|DOR814A|DOR814A|DOR814A",
    .rearms_reg46 = true,
    .clears_reg42_at_4x4 = true,
};

// The last mode also sets chip_width, after an empty 3 x 3 overscan: at 4 x 4 the chip output is
// 2096 wide while the frame is 1048. The built_line text replaces the line the constructor would
// otherwise compose.
const A_Family_Model kZaz16803u{
    .name = "ZAZ16803U",
    .image_width = 4192, .image_height = 4096, .pixel_um = 9.0,
    .usbspeed = 1,
    .effective = {50, 25, 4120, 4110}, .overscan = {26, 30, 10, 4000},
    .modes = {{4192, 4096, 4192, {44, 0, 4096, 4096}, {26, 0, 10, 4096}},
              {2096, 2048, 2096, {26, 0, 2048, 2048}, {18, 0, 6, 2048}},
              {1048, 1024, 2096, {13, 0, 1024, 1024}, {9, 0, 3, 1024}, {}, 2096}},
    .slots = 7, .bin_style = Style::log_twice,
    .tag = "ZAZ16803U",
    .built_line = "HVXCCD|ZAZ16803U|ZAZ16803U()",
};

// The second mode has an extra overscan area, {11, 10, 5, 900}, which programMode takes in place
// of {16, 10, 6, 1400} when bin22to33 is 1.
const A_Family_Model kDaz09000i{
    .name = "DAZ09000I",
    .image_width = 3140, .image_height = 3096, .pixel_um = 12.0,
    .effective = {60, 25, 3056, 3056}, .overscan = {26, 20, 10, 3072},
    .modes = {{3140, 3096, 3140, {48, 0, 3056, 3056}, {26, 100, 10, 2900}},
              {1570, 1548, 1570, {27, 10, 1528, 1528}, {16, 10, 6, 1400}, {11, 10, 5, 900}},
              {785, 774, 1570, {14, 16, 764, 764}, {9, 20, 2, 740}}},
    .slots = 7, .bin_style = Style::log_twice, .log_other_bins = true,
};

}  // namespace

// Fills the fields for a full 1 x 1 frame but programs no mode. This constructor leaves binsizex
// and binsizey alone; programMode sets them and RID28 checks regions against them, so a bin
// request belongs before the first region. A table without a tag logs as its name plus .CPP.
A_Family_Ccd::A_Family_Ccd(const A_Family_Model& model)
    : model_(model), tag_(model.tag ? model.tag : std::string(model.name) + ".CPP") {
  if (model.built_line)
    hvxccd_log(4, "%s", model.built_line);
  else
    hvxccd_log(4, "HVXCCD|%s|%s|%s()", tag_.c_str(), model.name, model.name);
  usbep = 0x82;
  intinlen = 64;
  cambits = 16;
  chipoutputbits = 16;
  camchannels = 1;
  camtime = 1000;
  camgain = 0;
  camoffset = 140;
  camxbin = camybin = 1;
  currentPWM = 25.5;
  Proportion = 0.4;
  Integral = 90;
  Derivative = 0;
  PrevErr0r = LastErr0r = 0;
  // Nothing programmed yet: the first bin request always programs.
  lastcamxbin = lastcamybin = 0;
  isReadoutData = 0;
  flagtempauto = 0;
  flagquit = 1;
  ccdreg = CcdRegisterBlock{};
  ccdreg.reg32 = 1;
  ccdreg.reg46 = 30;
  ccdreg.reg58 = 100;
  ccdimagew = camx = model.image_width;
  ccdimageh = camy = model.image_height;
  ccdpixelw = ccdpixelh = model.pixel_um;
  // A zero chip size in the table means it is derived from pixels times pitch in micrometres: for
  // ROZ27, 5120 x 5.5 / 1000 = 28.16 mm.
  ccdchipw = model.chip_width_mm != 0 ? model.chip_width_mm : ccdimagew * ccdpixelw / 1000;
  ccdchiph = model.chip_height_mm != 0 ? model.chip_height_mm : ccdimageh * ccdpixelh / 1000;
  usbspeed = model.usbspeed;
  setEffectiveArea(model.effective);
  setOverscanArea(model.overscan);
  if (model.sets_last_temp) lastTEMP = 25;
}

A_Family_Ccd::~A_Family_Ccd() {
  if (model_.destructor_log) hvxccd_log(4, "HVXCCD|%s|~%s|~%s()", tag_.c_str(), model_.name, model_.name);
}

// Maps the requested bins to a mode and skips the work when that mode is already programmed. The
// handle is unused: nothing is sent here, the new values wait in ccdreg.
uint32_t A_Family_Ccd::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  const char* name = tag_.c_str();
  const Style style = model_.bin_style;
  if (style == Style::common || style == Style::log_twice)
    hvxccd_log(4, "HVXCCD|%s|SetChipBinMode|SetChipBinMode", name);
  const bool three = xbin == 3 && ybin == 3;
  // Refused before any field changes, so the mode in force stays intact.
  if (three && model_.refuses_bin33) {
    hvxccd_log(4, "HVXCCD|%s|SetChipBinMode|3 x 3 binning is not offered", name);
    return kFail;
  }
  // Set before the unchanged test, so a switch between 2 x 2 and 3 x 3 is recorded even where both
  // count as the same mode and the method returns early.
  bin22to33 = three ? 1 : 0;
  // 3 x 3 is read as 2 x 2; only the requested style tells the two apart.
  const uint32_t wbin = three && style != Style::requested ? 2 : xbin;
  // Under the requested style 3 is compared with the 2 that programMode records, so every 3 x 3
  // request programs again and forceBinUpdate has no say.
  const uint32_t hbin = three && style != Style::requested ? 2 : ybin;
  const bool forced = style != Style::requested && forceBinUpdate == 1;
  if (wbin == lastcamxbin && hbin == lastcamybin && !forced) {
    if (style != Style::quiet)
      hvxccd_log(4, "HVXCCD|%s|SetChipBinMode|Binning mode seems not change.  lastcamxbin:%d wbin:%d", name,
                 lastcamxbin, wbin);
    return 0;
  }
  if (style != Style::common) hvxccd_log(4, "HVXCCD|%s|SetChipBinMode|SetChipBinMode", name);
  // Puts back the reg32 value the constructor chose, which sendFocusStrip sets to 0, and uses up
  // the forced update so that it acts once.
  if (style != Style::requested) {
    ccdreg.reg32 = 1;
    forceBinUpdate = 0;
  }
  // sendFocusStrip leaves 25 in reg46; models with this flag return to the constructor's 30 as
  // soon as a mode is programmed.
  if (model_.rearms_reg46) ccdreg.reg46 = 30;
  // The next exposure restarts the frame reader with the new transfer.
  flagquit = 1;
  if (wbin == 1 && hbin == 1) {
    programMode(model_.modes[0], 1);
  } else if ((wbin == 2 && hbin == 2) || three) {
    // The test of three is needed for the requested style, where wbin and hbin are still 3 here.
    programMode(model_.modes[1], 2);
  } else {
    // Whatever pair is left lands here, mixed ones such as 1 x 2 included, and is read as 4 x 4.
    // The recorded bins are then 4 and 4, so another 1 x 2 request is programmed anew.
    if (model_.log_other_bins) hvxccd_log(4, "HVXCCD|%s|SetChipBinMode|BIN=other", name);
    if (style == Style::requested || model_.clears_reg42_at_4x4) ccdreg.reg42 = 0;
    programMode(model_.modes[2], 4);
  }
  return 0;
}

// Copies one mode into the frame fields and ccdreg. For DU8300 at 4 x 4 that gives a frame of 896
// x 644 with HBIN 2, VBIN 4 and lines of 1792, which is 3584 / 2.
void A_Family_Ccd::programMode(const A_Family_Mode& mode, uint32_t bin) {
  camxbin = camybin = bin;
  camx = mode.width;
  camy = mode.height;
  chipoutputx = chipoutputy = 0;
  chipoutputsizex = mode.chip_width != 0 ? mode.chip_width : camx;
  chipoutputsizey = camy;
  // The camera bins 4 x 4 as 2 x 4: lines of twice the width, averaged in pairs here.
  ccdreg.HBIN = static_cast<uint8_t>(bin == 1 ? 1 : 2);
  ccdreg.VBIN = static_cast<uint8_t>(bin);
  ccdreg.LineSize = mode.line;
  ccdreg.VericalSize = static_cast<uint16_t>(camy);
  ccdreg.SKIP_TOP = ccdreg.SKIP_BOTTOM = 0;
  ccdreg.reg47 = 0;
  psize = kPacket;
  setEffectiveArea(mode.effective);
  setOverscanArea(bin22to33 == 1 && mode.overscan33.width != 0 ? mode.overscan33 : mode.overscan);
  binsizex = camx;
  binsizey = camy;
  // Any earlier region is dropped for the full frame, so a caller that wants one must set it again
  // after a change of bins.
  roixstart = roiystart = 0;
  roixsize = camx;
  roiysize = camy;
  // Records the bins programmed, not those asked for: 3 x 3 is kept as 2 x 2.
  lastcamxbin = camxbin;
  lastcamybin = camybin;
}

// Reports success without doing anything, for models that have no focus strip; RID28 and DOR814A
// override it.
uint32_t A_Family_Ccd::SetFocusSetting(hvxccd_handle*, uint32_t, uint32_t) { return 0; }

// Models without wheel_on_c1 leave the order to the base class. The others take one ASCII digit
// and send it to the wheel as a vendor request.
uint32_t A_Family_Ccd::SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t length) {
  if (!model_.wheel_on_c1) return HVXABASE::SendOrder2CFW(handle, order, length);
  if (!order) return kFail;
  hvxccd_log(4, "HVXCCD|%s|SendOrder2CFW|SendOrder2CFW", tag_.c_str());
  // Only a position the wheel has: another byte would turn it to a slot nobody asked for.
  if (order[0] < '0' || static_cast<uint32_t>(order[0] - '0') >= model_.slots) {
    hvxccd_log(4, "HVXCCD|%s|SendOrder2CFW|order %d out of range", tag_.c_str(), order[0]);
    return kFail;
  }
  prefilterWheelOrder = curfilterWheelOrder;
  curfilterWheelOrder = order[0];
  cfwordertime = static_cast<int64_t>(hvxccd_getTimeMs());
  if (length != 1) return kFail;
  // The wheel gets the number, not the character: '3' goes out as the byte 3.
  const uint8_t position = static_cast<uint8_t>(order[0] - '0');
  const int r = vendTXD(handle, 0xC1, &position, 1);
  if (r != 0) return static_cast<uint32_t>(r);
  hvxccd_sleepMs(20);
  return 0;
}

uint32_t A_Family_Ccd::GetCFWSlotsNum(hvxccd_handle*) { return model_.slots; }

DU8300::DU8300() : A_Family_Ccd(kDu8300) {}
ROZ27::ROZ27() : A_Family_Ccd(kRoz27) {}
RIR90O::RIR90O() : A_Family_Ccd(kRir90o) {}
ZAD16200O::ZAD16200O() : A_Family_Ccd(kZad16200o) {}
DUZ29::DUZ29() : A_Family_Ccd(kDuz29) {}
DAZ09000I::DAZ09000I() : A_Family_Ccd(kDaz09000i) {}
RID28::RID28() : A_Family_Ccd(kRid28) {}
DER695U::DER695U() : A_Family_Ccd(kDer695u) {}
DOR814A::DOR814A() : A_Family_Ccd(kDor814a) {}
ZAZ16803U::ZAZ16803U() : A_Family_Ccd(kZaz16803u) {}

// Sets a region by skipping sensor lines above and below it, while every line is still read at
// full width. At 1 x 1 with onlyStartY 0, y 100 and ysize 200 give SKIP_TOP 100 and SKIP_BOTTOM
// 3332 - 100 - 200 = 3032.
uint32_t RID28::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  // Must come first: the subtraction for SKIP_BOTTOM is unsigned and would wrap for a region that
  // ends below the frame.
  if (!regionWithin(x, y, xsize, ysize, 1, 1, binsizex, binsizey)) {
    hvxccd_log(4,
               "HVXCCD|RID28.CPP|SetChipResolution|x + xsize > camx || y + ysize > camy x=%d xsize=%d y=%d ysize=%d "
               "camx=%d camy=%d",
               x, xsize, y, ysize, camx, camy);
    return kFail;
  }
  // The focus frame: the next bin request leaves it even with unchanged bins.
  if (x == 0 && xsize == ccdimagew && ysize == 200 && camxbin == 1 && camybin == 1) forceBinUpdate = 1;
  flagquit = 1;
  if (ignoreoverscan) x += onlyStartX;
  // Whole lines are read: the band from line y, the columns are cut from it.
  ccdreg.VericalSize = static_cast<uint16_t>(ysize);
  ccdreg.SKIP_TOP = static_cast<uint16_t>((y + onlyStartY) * camxbin);
  ccdreg.SKIP_BOTTOM = static_cast<uint16_t>(binsizey - y - ysize);
  chipoutputsizey = ysize;
  camy = ysize;
  hvxccd_log(4,
             "HVXCCD|RID28.CPP|SetChipResolution|SetChipResolution Chip Output Resolution x=%d y=%d xsize=%d "
             "ysize=%d",
             chipoutputx, chipoutputy, chipoutputsizex, ysize);
  roixstart = x;
  // The skipped lines never reach the frame, so the region starts at its row 0, whereas x still
  // counts from the start of the full line.
  roiystart = 0;
  roixsize = xsize;
  roiysize = ysize;
  return 0;
}

uint32_t RID28::SetFocusSetting(hvxccd_handle* handle, uint32_t, uint32_t y) { return sendFocusStrip(handle, y); }

uint32_t DOR814A::SetFocusSetting(hvxccd_handle* handle, uint32_t, uint32_t y) { return sendFocusStrip(handle, y); }

// Unlike the bin and region methods, this one sends ccdreg straight away. It does not touch
// lastcamxbin or lastcamybin, so after 1 x 1 the next 1 x 1 request programs the mode again only
// if forceBinUpdate is 1.
uint32_t A_Family_Ccd::sendFocusStrip(hvxccd_handle* handle, uint32_t y) {
  // 200 lines centred on line 4 y, held inside the sensor.
  const uint32_t centre = 4 * y;
  if (centre < 100) {
    ccdreg.SKIP_TOP = 0;
    ccdreg.SKIP_BOTTOM = 3132;
  } else if (centre > 3032) {
    ccdreg.SKIP_TOP = 3132;
    ccdreg.SKIP_BOTTOM = 0;
  } else {
    ccdreg.SKIP_TOP = static_cast<uint16_t>(centre - 100);
    ccdreg.SKIP_BOTTOM = static_cast<uint16_t>(3032 - centre);
  }
  camxbin = camybin = 1;
  camx = 5120;
  camy = 200;
  ccdreg.HBIN = ccdreg.VBIN = 1;
  ccdreg.LineSize = 5120;
  ccdreg.VericalSize = 200;
  // At two bytes a pixel the strip is 5120 x 200 x 2 = 2048000 bytes, exactly 40 transfers of this
  // size.
  psize = 51200;
  ccdreg.reg32 = 0;
  ccdreg.speed = 1;
  ccdreg.reg46 = 25;
  ccdreg.reg47 = 0;
  ccdreg.reg36 = 0;
  setEffectiveArea({0, 0, 5120, 200});
  setOverscanArea({4984, 8, 80, 80});
  // The cast turns a result of -1 into 0xFFFFFFFF, the same value as kFail.
  return static_cast<uint32_t>(sendRegisterHVXCCDOld(handle, ccdreg, psize, &totalp, &patchnumber));
}

uint32_t DER695U::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  // Within the frame of the mode (3 x 3: of the 3 x 3 frame): a region past it would wrap
  // the lines skipped at the bottom.
  const uint32_t xbin = std::max<uint32_t>(camxbin, 1), ybin = std::max<uint32_t>(camybin, 1);
  // At 3 x 3 the limit is 3072 / 3 = 1024 by 2240 / 3 = 746, although camxbin and camybin hold 2
  // then.
  const uint32_t width = bin22to33 == 1 ? ccdimagew / 3 : ccdimagew / xbin;
  const uint32_t height = bin22to33 == 1 ? ccdimageh / 3 : ccdimageh / ybin;
  if (!regionWithin(x, y, xsize, ysize, 1, 1, width, height)) {
    hvxccd_log(4,
               "HVXCCD|DER695U.CPP|SetChipResolution|x + xsize > widthmax || y + ysize > heightmax.  x=%d xsize=%d "
               "y=%d ysize=%d camx=%d camy=%d",
               x, xsize, y, ysize, camx, camy);
    return kFail;
  }
  if (bin22to33 == 1) {
    // The 2 x 2 readout covers the 3 x 3 region; the frame is resized back on delivery.
    wantedWidth = xsize;
    // The wanted size has to be saved before xsize and ysize are scaled below.
    wantedHeight = ysize;
    // One 3 x 3 pixel spans one and a half 2 x 2 pixels, and halves round down: 300 becomes 450,
    // 101 becomes 151. The largest region, 1024 x 746, becomes 1536 x 1119 and still fits the 1536
    // x 1120 readout.
    x = x * 3 >> 1;
    y = y * 3 >> 1;
    xsize = xsize * 3 >> 1;
    ysize = ysize * 3 >> 1;
  }
  flagquit = 1;
  camx = xsize;
  camy = ysize;
  ccdreg.SKIP_TOP = static_cast<uint16_t>(y);
  // Counted in lines of the readout mode, so 3 x 3 uses ybin 2: with y 150 and ysize 450 after
  // scaling, 2240 / 2 - 450 - 150 leaves 520.
  ccdreg.SKIP_BOTTOM = static_cast<uint16_t>(ccdimageh / ybin - ysize - y);
  // 24 lines more are read ahead of the region and cut away.
  placeBelowLeadLines(x, xsize, ysize);
  chipoutputbits = 16;
  // Has to follow placeBelowLeadLines, so that the line count includes the lead lines and not just
  // the region.
  ccdreg.VericalSize = static_cast<uint16_t>(chipoutputsizey);
  clampRegionToReadout("DER695U.CPP");
  return 0;
}

// These factories hand out each model as an owning HVXBASE pointer, so callers need not know the
// concrete class.
std::unique_ptr<HVXBASE> new_DU8300() { return std::make_unique<DU8300>(); }
std::unique_ptr<HVXBASE> new_ROZ27() { return std::make_unique<ROZ27>(); }
std::unique_ptr<HVXBASE> new_RIR90O() { return std::make_unique<RIR90O>(); }
std::unique_ptr<HVXBASE> new_ZAD16200O() { return std::make_unique<ZAD16200O>(); }
std::unique_ptr<HVXBASE> new_RID28() { return std::make_unique<RID28>(); }
std::unique_ptr<HVXBASE> new_DUZ29() { return std::make_unique<DUZ29>(); }
std::unique_ptr<HVXBASE> new_DER695U() { return std::make_unique<DER695U>(); }
std::unique_ptr<HVXBASE> new_DAZ09000I() { return std::make_unique<DAZ09000I>(); }
std::unique_ptr<HVXBASE> new_DOR814A() { return std::make_unique<DOR814A>(); }
std::unique_ptr<HVXBASE> new_ZAZ16803U() { return std::make_unique<ZAZ16803U>(); }
