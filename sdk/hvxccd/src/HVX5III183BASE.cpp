/*
 * Turns exposure, gain, offset, depth and region settings into FPGA and sensor register writes for
 * a 5544 x 3684 sensor, and runs its single-frame and live exposures. Most setters store a field,
 * and UpdateParameters compares it with the copy last sent and writes only what differs.
 * SetChipResolution sets the readout window and calls SetChipExposeTime, which computes the timing
 * without sending it. A single frame runs from BeginSingleExposure, with its counting thread, to
 * GetSingleFrame, which reads the DDR memory; live frames use the asynchronous transfer that
 * UpdateParameters starts. flagquit at 1 ends the waits.
 */
#include "sdk/hvxccd/src/HVX5III183BASE.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

// The format must be a string literal, as it is joined to the prefix at compile time; __VA_OPT__
// drops the comma when there are no arguments.
#define HVX183_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|HVX5III183BASE|" operation "|" format __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
// 96 columns left of the image plus its 5544 columns, so a full-width region starts at column 96
// and ends exactly at the edge of the readout.
constexpr uint32_t kReadoutColumns = 5640;
// A single frame is read at this height whatever the region. The image starts at row 18 and ends
// at row 3702, inside these 3710 rows.
constexpr uint32_t kSingleRows = 3710;
// The DDR level has to pass this value, so 21000 is the first level that ends the wait in
// BeginSingleExposure.
constexpr uint32_t kPartialFrameLevel = 20999;
constexpr uint32_t kLevelWaitSlackMs = 5000;
// Has to stay above 2.6 s: the counting thread takes 2600 ms off the exposure to get its wait, and
// a shorter exposure would leave it nothing to wait for.
constexpr double kLongExposureUs = 3000000;
constexpr uint32_t kLongFrameWord = 8000;

// Sensor gain codes by gain index.
constexpr uint16_t kGainCodes[55] = {
    1,    222,  263,  343,  894,  1019, 1130, 1230, 1318, 1397, 1468, 1530, 1586, 1636,
    1680, 1720, 1755, 1786, 1814, 1839, 1861, 1881, 1899, 1915, 1929, 1941, 1952, 1962,
    1979, 1986, 1992, 1998, 2003, 2007, 2011, 2015, 2018, 2023, 2025, 2027, 2029, 2031,
    2032, 2033, 2034, 2035, 2036, 2037, 2038, 2039, 2040, 2041, 2042, 2043, 2044};

// Each row holds a control's minimum, maximum and step. The gain maximum of 54 is the last index
// of kGainCodes and has to follow that table's length. The depth step of 8 leaves just 8 and 16 as
// choices.
constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 255, 1},               {CONTROL_WBBLUE, 1, 255, 1},
    {CONTROL_WBGREEN, 1, 255, 1},             {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 54, 1},                 {CONTROL_OFFSET, 0, 255, 1},
    {CONTROL_COOLPWM, 0, 255, 1},             {CONTROL_SETCOOLPWM, 0, 255, 1},
    {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_BITSMODE, 8, 16, 8},
    {CONTROL_USBTRAFFIC, 0, 60, 1},           {CONTROL_COOLTEMP, -50, 50, 0.5},
    {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},   {CONTROL_AMPV, 0, 2, 1},
    {CAM_CFWSLOTSNUM, 0, 9, 1},          {CONTROL_DDR, 0, 1, 1},
};

// Rounds a depth up to whole bytes: 12 bits give (12 + 7) / 8 * 8 = 16, while 8 stays 8.
uint32_t rounded_bits(uint32_t bits) { return (bits + 7) / 8 * 8; }

// Holds the value to the 32-bit range before the cast, because converting a double outside that
// range is undefined; the fraction is dropped.
uint32_t truncated(double v) { return static_cast<uint32_t>(hvxccd_saturate(v, 0, 0xFFFFFFFF)); }

}  // namespace

HVX5III183BASE::HVX5III183BASE() : Long_Frame_Shadows(kLongFrameWord) {
  HVX183_LOG("HVX5III183BASE", "HVX5III183BASE");
  ccdimagew = 5544;
  ccdimageh = 3684;
  ccdpixelw = ccdpixelh = 2.4;
  // Chip size in millimetres from pixels of 2.4 um: 5544 * 2.4 / 1000 = 13.3056 wide, and 8.8416
  // high.
  ccdchipw = ccdimagew * 2.4 / 1000;
  ccdchiph = ccdimageh * 2.4 / 1000;
  usbep = 0x81;
  intinlen = 64;
  cambits = 8;
  camx = ccdimagew;
  camy = ccdimageh;
  camchannels = 1;
  camtime = 50000;
  streammode = 0;
  resolutionmode = 0;
  debayerformat = 4;
  flagquit = 1;
  onlyStartX = onlyStartY = 0;
  onlySizeX = ccdimagew;
  onlySizeY = ccdimageh;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  updateskipframes = 1;
  // 8 significant bits in 8-bit mode.
  actualbits = 8.0;
  controlvalue56 = 1.0;
  // Comes after the sizes are set, because ResetParameters derives ddrblocks from ccdimagew and
  // ccdimageh.
  ResetParameters();
}

HVX5III183BASE::~HVX5III183BASE() {
  // The count thread runs on this object: it ends before the object does.
  joinCountingThread();
}

// Sets the default settings and puts values into the sent copies that differ from them, so that
// the first UpdateParameters writes the registers whatever the camera held before. Call it
// whenever the hardware may have lost its registers, or unchanged settings would not be sent.
void HVX5III183BASE::ResetParameters() {
  HVX183_LOG("ResetParameters", " START");
  pllratio = 0.02;
  lastpllratio = 0;
  hmax_ref = 922;
  lastvmax = lasthmax = 0xFFFFFFFF;
  shr = 1;
  lastshr = 0xFFFFFFFF;
  // svr starts equal to its copy, so registers 13 and 14 are not written while it stays 0; spl
  // below starts different and is written once.
  svr = lastsvr = 0;
  spl = 0;
  lastspl = 0xFFFFFFFF;
  // For the full sensor this is 5544 * 3684 * 4 / 2048 = 39890, which UpdateParameters sends as
  // the three bytes 0, 155 and 210.
  ddrblocks = ccdimagew * ccdimageh * 4 / 2048;
  lastddrblocks = 0xFFFFFFFF;
  singleframemode = 0;
  lastsingleframemode = 255;
  resetLongFrame(kLongFrameWord, vmax);
  readoutstartrow = readoutpadrows = 0;
  lastreadoutstartrow = lastreadoutpadrows = 0xFFFF;
  camgain = 30;
  lastcamgain = 4294967295.0;
  camoffset = 0;
  lastcamoffset = 0xFFFFFFFF;
  ddronoff = 1;
  lastddrmode = 255;
  chipoutputsizex = kReadoutColumns;
  chipoutputsizey = kSingleRows;
  chipoutputbits = 8;
  oldchipoutputsizex = oldchipoutputsizey = oldchipoutputbits = 0xFFFFFFFF;
  usbtraffic = 30;
  camred2green = camgreen = camblue2green = 64;
  asyliveon = 0;
  badframeonupdate = 1;
  HVX183_LOG("ResetParameters", " END");
}

// Sends the low byte alone. Wider values are split by the caller over two registers, low byte
// first, as with shr in registers 11 and 12.
void HVX5III183BASE::writeCmosRegister8(hvxccd_handle* handle, uint16_t reg, uint32_t value) {
  const uint8_t b = static_cast<uint8_t>(value);
  vendTXD_Ex(handle, 0xB8, 0x81, reg, &b, 1);
}

void HVX5III183BASE::holdAndRun(hvxccd_handle* handle) {
  writeCmosRegister8(handle, 0, 1);
  hvxccd_sleepMs(1);
  writeCmosRegister8(handle, 0, 0);
}

// Applies the stored settings in a fixed order. The region goes before gain, offset and depth
// because their UpdateParameters call sets the region again from lastx to lastysize, which
// SetChipResolution fills. The exposure step follows the depth step because line time depends on
// pllratio; its result is sent by the next UpdateParameters, at the latest when an exposure
// begins.
uint32_t HVX5III183BASE::InitChipRegs(hvxccd_handle* handle) {
  HVX183_LOG("InitChipRegs", "InitChipRegs");
  skipframecount = 0;
  cambits = live() ? 8 : 16;
  // Each step runs where the model offers its control (the region always), and the first
  // failure ends the set-up with its result.
  struct Step {
    // True runs the step without asking IsChipHasFunction, where a result of 0 means that the
    // control is offered.
    bool always;
    CONTROL_ID id;
    const char* error;
    std::function<uint32_t()> run;
  };
  const Step steps[] = {
      {false, CONTROL_SPEED, "InitChipRegs SetChipSpeed error", [&] { return SetChipSpeed(handle, usbspeed); }},
      {true, CONTROL_SPEED, "InitChipRegs SetChipResolution error",
       [&] { return SetChipResolution(handle, 0, 0, camx, camy); }},
      {false, CONTROL_USBTRAFFIC, "InitChipRegs SetChipUSBTraffic error",
       [&] { return SetChipUSBTraffic(handle, usbtraffic); }},
      {false, CONTROL_GAIN, "InitChipRegs SetChipGain error", [&] { return SetChipGain(handle, camgain); }},
      {false, CONTROL_OFFSET, "InitChipRegs SetChipOffset error", [&] { return SetChipOffset(handle, camoffset); }},
      {false, CONTROL_BITSMODE, "InitChipRegs SetChipBitsMode error", [&] { return SetChipBitsMode(handle, cambits); }},
      {false, CONTROL_EXPOSETIME, "InitChipRegs SetChipExposeTime error",
       [&] { return SetChipExposeTime(handle, camtime); }},
      {false, CONTROL_WBRED, "InitChipRegs SetChipWBRed error",
       [&] { return HVX5IIIBASE::SetChipWBRed(handle, camred2green); }},
      {false, CONTROL_WBGREEN, "InitChipRegs SetChipWBGreen error",
       [&] { return HVX5IIIBASE::SetChipWBGreen(handle, camgreen); }},
      {false, CONTROL_WBBLUE, "InitChipRegs SetChipWBBlue error",
       [&] { return HVX5IIIBASE::SetChipWBBlue(handle, camblue2green); }},
      {false, CONTROL_COOLTARGETTEMP, "InitChipRegs|SetChipCoolPWM error", [&] { return SetChipCoolPWM(handle, 0); }},
  };
  for (const Step& s : steps) {
    if (!s.always && IsChipHasFunction(s.id) != 0) continue;
    if (const uint32_t r = s.run(); r != 0) {
      HVX183_LOG("InitChipRegs", "%s", s.error);
      return r;
    }
  }
  holdAndRun(handle);
  return 0;
}

uint32_t HVX5III183BASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0) HVX183_LOG("GetControlMinMaxStepValue", "GetControlMinMaxStepValue");
  return r;
}

// Only the upper end is held here; UpdateParameters holds negative values to 0 and drops the
// fraction.
uint32_t HVX5III183BASE::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = std::min(offset, 255.0);
  UpdateParameters(handle);
  return 0;
}

uint32_t HVX5III183BASE::SetChipGain(hvxccd_handle* handle, double gain) {
  // The gain table has 55 codes; an index outside them is held to its ends.
  camgain = std::clamp(gain, 0.0, 54.0);
  UpdateParameters(handle);
  return 0;
}

// Traffic lengthens the live line by 80 hmax units per step, so the timing is computed again; the
// new hmax waits in its field for the next UpdateParameters.
uint32_t HVX5III183BASE::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) {
  usbtraffic = traffic;
  SetChipExposeTime(handle, camtime);
  HVX183_LOG("SetChipUSBTraffic", " traffic = %d", traffic);
  return 0;
}

// 16 selects 12-bit readout carried in 16-bit samples, and any other value selects 8 bits.
// pllratio doubles with the deeper readout, which doubles the time of a line with the same hmax.
uint32_t HVX5III183BASE::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  HVX183_LOG("SetChipBitsMode", "SetChipBitsMode");
  if (bits == 16) {
    chipoutputbits = 12;
    cambits = 16;
    actualbits = 12.0;
    HVX183_LOG("SetChipBitsMode", "16bits mode");
  } else {
    cambits = 8;
    chipoutputbits = 8;
    actualbits = 8.0;
    if (bits == 8) HVX183_LOG("SetChipBitsMode", "8bits mode");
  }
  controlvalue56 = 1.0;
  pllratio = chipoutputbits == 8 ? 0.02 : 0.04;
  UpdateParameters(handle);
  return 0;
}

uint32_t HVX5III183BASE::SetFocusSetting(hvxccd_handle*, uint32_t x, uint32_t y) {
  HVX183_LOG("SetFocusSetting", " SetFocusSetting focusCenterX=%d focusCenterY=%d", x, y);
  setFocusReadout();
  return 0;
}

// Only the mode flag changes here. The readout window and timing still belong to the former mode
// until SetChipResolution runs again.
uint32_t HVX5III183BASE::SetStreamMode(hvxccd_handle*, uint8_t mode) {
  HVX183_LOG("SetStreamMode", "HVX5III183BASE SetStreamMode %d", mode);
  streammode = mode == 1 ? 1 : 0;
  return 0;
}

// Writes past the sent copies: UpdateParameters does not know of the new value and leaves it until
// the setting behind that register changes. Only FPGA number 0 is accepted.
uint32_t HVX5III183BASE::SetWriteFPGA(hvxccd_handle* handle, uint8_t number, uint8_t reg, uint8_t value) {
  if (number != 0) return kFail;
  HVX183_LOG("SetWriteFPGA", "SetWriteFPGA %d %d", reg, value);
  writeFPGARegister(handle, reg, value);
  return 0;
}

uint32_t HVX5III183BASE::SetWriteCMOS(hvxccd_handle* handle, uint8_t, uint16_t reg, uint16_t value) {
  HVX183_LOG("SetWriteCMOS", "SetWriteCMOS %d %d", reg, value);
  writeCmosRegister8(handle, reg, value);
  return 0;
}

// Register 30 is written at once, but lastddrmode is left alone, so a changed value is sent once
// more by the next UpdateParameters.
uint32_t HVX5III183BASE::SetDDR(hvxccd_handle* handle, double value) {
  HVX183_LOG("SetDDR", " START | %f", value);
  ddronoff = static_cast<uint16_t>(hvxccd_saturate(value, 0, 0xFFFF));
  writeFPGARegister(handle, 30, static_cast<uint8_t>(ddronoff));
  return 0;
}

// Computes hmax (line length), vmax (lines per frame) and shr (the line where exposure starts)
// from the exposure in microseconds. It must not call UpdateParameters, which reaches this method
// through SetChipResolution and would recurse.
uint32_t HVX5III183BASE::SetChipExposeTime(hvxccd_handle*, double microseconds) {
  camtime = microseconds;
  const double width = (chipoutputsizex + 96) / 7.8;
  const double traffic = usbtraffic * 80.0;
  double line = hmax_ref;
  // Live lines are stretched to suit the transfer. At super speed with 8 bits, traffic 30 and DDR
  // on, the line is 5736 / 7.8 + 2400 + 240, cut to 3375; single frames keep hmax_ref.
  if (live()) {
    if (is_superspeed)
      line = cambits == 8 ? width + traffic + (ddronoff != 0 ? 240 : 0) : traffic + 922;
    else if (cambits == 8)
      line = width + 5722 + traffic + 960;
    else
      line = ddronoff == 0 ? width + 22888 + traffic + 960 : width + 8583 + traffic;
  }
  hmax = truncated(line);
  vmax = vmax_ref;
  svr = 0;
  spl = 0;
  // Line time in microseconds: 922 * 0.02 = 18.44 with 8 bits and 36.88 with 16.
  const double L = hmax * pllratio;
  // An exposure that fits the reference frame keeps its length and moves shr. With vmax_ref 3960
  // and 18.44 us lines, 50000 us is 2711 whole lines, so shr = 3960 - 2711 = 1249. shr never goes
  // below 5.
  if ((static_cast<double>(vmax_ref) - 5) * L >= camtime) {
    vmax = vmax_ref;
    const int64_t s = int64_t{vmax} - static_cast<int64_t>(camtime / L);
    shr = static_cast<uint32_t>(std::max<int64_t>(s, 5));
  } else {
    // A longer exposure stretches the frame instead, with shr at its minimum. With 36.88 us lines,
    // 1000000 us gives 27114 whole lines and vmax 27119.
    vmax = truncated(camtime / L + 5);
    shr = 5;
  }
  // The 8000-line condition keeps the end, vmax - 200, behind the fixed start at 7000. A camampv
  // other than 0 or 1 leaves ampoffon at 0.
  if (camtime >= 1000000 && vmax > 8000) {
    ampoffend = vmax - 200;
    ampoffstart = 7000;
    ampoffon = camampv == 0 || camampv == 1 ? 1 : 0;
  } else {
    ampoffon = 0;
  }
  HVX183_LOG("SetChipExposeTime", " hmax = %d", hmax);
  return 0;
}

// Live mode has the sensor read only the rows around the region, while a single frame reads the
// whole height and the region is cut out later through roixstart and roiystart. A region that does
// not fit returns before any field changes.
uint32_t HVX5III183BASE::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                           uint32_t ysize) {
  HVX183_LOG("SetChipResolution", "START  x = %d y = %d xsize = %d ysize = %d", x, y, xsize, ysize);
  if (!regionFitsSensor(x, y, xsize, ysize)) return kFail;
  // Kept in binned coordinates so that UpdateParameters can set the same region again after a
  // change of output format.
  lastx = x;
  lasty = y;
  lastxsize = xsize;
  lastysize = ysize;
  lastcambits = cambits;
  // Within the sensor, every product fits 32 bits.
  roixsize = xsize * camxbin;
  roiysize = ysize * camybin;
  camx = roixsize / camxbin;
  camy = roiysize / camybin;
  totalp = 1;
  readp = 1;
  HVX183_LOG("SetChipResolution", "the real resolution is %dx%d", camx, camy);
  chipoutputx = chipoutputy = 0;
  chipoutputsizex = kReadoutColumns;
  roixstart = x * camxbin + 96;
  if (live()) {
    readoutstartrow = static_cast<uint16_t>(y * camybin);
    // Centres the region's height in 3692 rows: 1000 rows give a padding of 1346. The std::min
    // keeps the unsigned subtraction from wrapping. The start row is then held so that start plus
    // padding stays within 3724.
    readoutpadrows = static_cast<uint16_t>((3692 - std::min<uint32_t>(roiysize, 3692)) / 2);
    if (readoutstartrow + readoutpadrows > 3724) readoutstartrow = static_cast<uint16_t>(3724 - readoutpadrows);
    chipoutputsizey = roiysize + 18;
    roiystart = 18;
    vmax_ref = roiysize + 36;
  } else {
    readoutstartrow = readoutpadrows = 0;
    chipoutputsizey = kSingleRows;
    roiystart = y * camybin + 18;
    vmax_ref = 3960;
  }
  HVX183_LOG("SetChipResolution", " SetChipResolution : chipoutputsizex,y %d %d", chipoutputsizex, chipoutputsizey);
  // Has to follow the branch above, since the timing is computed from the new vmax_ref and
  // chipoutputsizex.
  SetChipExposeTime(handle, camtime);
  HVX183_LOG("SetChipResolution", "vmax_ref=%x hmax_ref=%x", vmax_ref, hmax_ref);
  clampRegionToReadout("HVX5III183BASE");
  HVX183_LOG("SetChipResolution", " ret = %d", 0);
  return 0;
}

// Sends changed settings, then the output format. The order of the blocks matters where they share
// a register or a copy, so a new block should be placed with both in mind.
void HVX5III183BASE::UpdateParameters(hvxccd_handle* handle) {
  if (ddronoff != lastddrmode) {
    lastddrmode = static_cast<uint8_t>(ddronoff);
    HVX183_LOG("UpdateParameters", " Update DDR %d", ddronoff);
    writeFPGARegister(handle, 30, static_cast<uint8_t>(ddronoff));
  }
  if (pllratio != lastpllratio) {
    lastpllratio = pllratio;
    HVX183_LOG("UpdateParameters", " Update pllratio %f", pllratio);
    // The exact comparison of doubles works because pllratio is only ever assigned the literals
    // 0.02 and 0.04.
    writeFPGARegister(handle, 11, pllratio == 0.02 ? 1 : 2);
  }
  // Tests vmax but leaves lastvmax alone, because the next block still needs the old value to see
  // the change and its direction.
  if (singleframemode != lastsingleframemode || vmax != lastvmax) {
    lastsingleframemode = singleframemode;
    writeFPGARegister(handle, 37, 0);
    writeFPGARegister(handle, 38, vmax > fpga41word ? 3 : 4);
    writeFPGARegister(handle, 36, singleframemode);
    writeFPGAReg40(handle, 2);
  }
  if (vmax != lastvmax) {
    HVX183_LOG("UpdateParameters", " Update vmax %d", vmax);
    // A shorter frame is written with FPGA register 35 cleared and set again afterwards; a longer
    // one is written directly. After a reset the copy is 0xFFFFFFFF, so the first write takes the
    // shrinking path. hmax below follows the same pattern.
    const bool shrinks = vmax < lastvmax;
    if (shrinks) {
      isexposureupdate = 1;
      clearFPGAReg35(handle);
    }
    writeFPGAReg22_25(handle, vmax);
    if (shrinks) setFPGAReg35(handle);
    lastvmax = vmax;
  }
  if (hmax != lasthmax) {
    HVX183_LOG("UpdateParameters", " Update hmax %d", hmax);
    const bool shrinks = hmax < lasthmax;
    if (shrinks) {
      isexposureupdate = 1;
      clearFPGAReg35(handle);
    }
    writeFPGAReg26_29(handle, hmax);
    if (shrinks) setFPGAReg35(handle);
    lasthmax = hmax;
  }
  if (ddrblocks != lastddrblocks) {
    lastddrblocks = ddrblocks;
    writeFPGARegister(handle, 31, static_cast<uint8_t>(ddrblocks >> 16));
    writeFPGARegister(handle, 32, static_cast<uint8_t>(ddrblocks >> 8));
    writeFPGARegister(handle, 33, static_cast<uint8_t>(ddrblocks));
  }
  sendLongFrameChanges(*this, handle);
  if (readoutstartrow != lastreadoutstartrow) {
    lastreadoutstartrow = readoutstartrow;
    writeCmosRegister8(handle, 111, readoutstartrow & 0xFF);
    writeCmosRegister8(handle, 112, readoutstartrow >> 8);
    // This zero replaces the mode written to register 36 further up. For single frames
    // armSingleShot writes 1 there again after this method returns.
    writeFPGARegister(handle, 36, 0);
  }
  if (readoutpadrows != lastreadoutpadrows) {
    lastreadoutpadrows = readoutpadrows;
    writeCmosRegister8(handle, 113, readoutpadrows & 0xFF);
    writeCmosRegister8(handle, 114, readoutpadrows >> 8);
    writeFPGARegister(handle, 36, 0);
  }
  if (camgain != lastcamgain) {
    lastcamgain = camgain;
    // The index is the whole part of the gain. Gain 30 picks code 1992, sent as 200 in register 9
    // and 7 in register 10, which takes the upper three bits of the 11-bit code.
    const uint16_t code = kGainCodes[static_cast<size_t>(std::clamp(camgain, 0.0, 54.0))];
    writeCmosRegister8(handle, 9, code & 0xFF);
    writeCmosRegister8(handle, 10, (code >> 8) & 7);
    writeCmosRegister8(handle, 17, 0);
  }
  const auto offset = static_cast<uint32_t>(hvxccd_saturate(camoffset, 0, 255));
  if (offset != lastcamoffset) {
    lastcamoffset = offset;
    writeCmosRegister8(handle, 69, offset);
  }
  if (shr != lastshr) {
    lastshr = shr;
    HVX183_LOG("UpdateParameters", " Update shr %d", shr);
    writeCmosRegister8(handle, 11, shr & 0xFF);
    writeCmosRegister8(handle, 12, (shr >> 8) & 0xFF);
  }
  if (svr != lastsvr) {
    lastsvr = svr;
    HVX183_LOG("UpdateParameters", " Update svr %d", svr);
    writeCmosRegister8(handle, 13, svr & 0xFF);
    writeCmosRegister8(handle, 14, (svr >> 8) & 0xFF);
  }
  if (spl != lastspl) {
    lastspl = spl;
    HVX183_LOG("UpdateParameters", " Update spl %d", spl);
    writeCmosRegister8(handle, 15, spl & 0xFF);
    writeCmosRegister8(handle, 16, (spl >> 8) & 0xFF);
  }
  // asyliveon is 0 for single frames, so the format is sent on every call then; a running live
  // transfer is set up again only when size or depth changes.
  if (chipoutputsizex == oldchipoutputsizex && chipoutputsizey == oldchipoutputsizey &&
      chipoutputbits == oldchipoutputbits && asyliveon != 0)
    return;
  oldchipoutputsizex = chipoutputsizex;
  oldchipoutputsizey = chipoutputsizey;
  oldchipoutputbits = chipoutputbits;
  const bool eight = chipoutputbits == 8;
  writeFPGARegister(handle, 2, eight ? 0 : 1);
  writeCmosRegister8(handle, 4, 0);
  writeCmosRegister8(handle, 5, eight ? 1 : 3);
  writeCmosRegister8(handle, 6, eight ? 32 : 48);
  writeCmosRegister8(handle, 7, 80);
  // Recomputes window and timing for the new format after the timing blocks above have passed, so
  // values that change here go out on the next call.
  SetChipResolution(handle, lastx, lasty, lastxsize, lastysize);
  if (live()) {
    const uint32_t depth = rounded_bits(chipoutputbits);
    // The buffer size is in bytes: a full live frame with 8 bits takes 5640 * 3702 = 20879280. The
    // 64-bit product keeps the multiplication by the depth from overflowing.
    InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, depth,
                    static_cast<uint32_t>(uint64_t{chipoutputsizex} * chipoutputsizey * depth / 8));
    BeginAsyQCamLive(handle);
    asyliveon = 1;
  } else {
    asyliveon = 0;
  }
}

// Settings go first, because UpdateParameters also writes registers 30 to 33 and 36 to 38 and
// would otherwise undo the single-shot values. Register 35 is then set, cleared and set again
// around the pulse on register 1.
void HVX5III183BASE::armSingleShot(hvxccd_handle* handle) {
  hvxccd_clearFrameQueue(handle);
  UpdateParameters(handle);
  // The sequencer's single-shot set-up; the copies of what was sent stay as they are.
  writeFPGAReg41_44(handle, 0xFFFFFFFF);
  writeFPGAReg31_33(handle, 60000);
  writeFPGARegister(handle, 30, 1);
  writeFPGAReg37_38(handle, 2);
  writeFPGARegister(handle, 36, 1);
  setFPGAReg35(handle);
  hvxccd_sleepMs(200);
  clearFPGAReg35(handle);
  pulseFPGAReg1(handle);
  hvxccd_sleepMs(10);
  setFPGAReg35(handle);
}

// Returns once the exposure runs, not when it ends. On failure it returns before the counting
// thread is started.
uint32_t HVX5III183BASE::BeginSingleExposure(hvxccd_handle* handle) {
  flagquit = 0;
  ddronoff = 1;
  singleframemode = 1;
  isexposureupdate = 1;
  badframeonupdate = 1;
  HVX183_LOG("BeginSingleExposure", "BeginSingleExposure");
  holdAndRun(handle);
  clearFPGAReg35(handle);
  pulseFPGAReg1(handle);
  armSingleShot(handle);

  // The sensor gives a partial frame after the restart: wait until it is in the DDR memory,
  // then drop it. A failed level read is no level; the wait gives up at the stop request or
  // when the exposure plus its slack has passed.
  HVX183_LOG("BeginSingleExposure", "remove part data of the first frame");
  const uint32_t start = hvxccd_getTimeMs();
  // Exposure in milliseconds plus 5 s: 50000 us allows 5050 ms.
  const uint64_t deadline = static_cast<uint64_t>(hvxccd_saturate(camtime / 1000, 0, 0xFFFFFFFF)) + kLevelWaitSlackMs;
  uint32_t level = 0;
  const char* failure = nullptr;
  for (;;) {
    uint8_t b[3] = {};
    if (vendRXD_Ex(handle, 0xBC, 0, 4, b, 3) != 0) {
      failure = "the DDR level read failed";
      break;
    }
    level = uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
    if (level > kPartialFrameLevel) break;
    if (flagquit == 1) {
      failure = "stopped";
      break;
    }
    // Unsigned subtraction gives the right elapsed time even when the millisecond clock wraps
    // during the wait.
    if (hvxccd_getTimeMs() - start >= deadline) {
      failure = "no partial frame before the deadline";
      break;
    }
    hvxccd_sleepMs(2);
  }
  if (failure) {
    HVX183_LOG("BeginSingleExposure", " remove part data of the first frame: %s, level %d", failure, level);
    return kFail;
  }
  HVX183_LOG("BeginSingleExposure", " end of remove part data of the first frame %d", level);
  // Discards the partial frame, so that GetSingleFrame does not take its data for the start of the
  // real one.
  pulseFPGAReg1(handle);
  HVX183_LOG("BeginSingleExposure", " hmax=%d", hmax);
  // The thread counts this exposure: it takes its time now, as later settings may change it.
  const double exposure = camtime;
  startCountingThread(handle, "HVX5III183BASE",
                      [this, handle, exposure] { ThreadCountExposureTime(handle, exposure); });
  return 0;
}

// Runs on the counting thread. For exposures above 3 s it holds 0x10 in sensor register 0 for most
// of the time and writes 0 about 2.5 s before the end: a 10 s exposure waits 100 ms, then 7400 ms.
// A stop request shortens the wait, but the final 0 is still written.
void HVX5III183BASE::ThreadCountExposureTime(hvxccd_handle* handle, double exposure) {
  HVX183_LOG("ThreadCountExposureTime", "ThreadCountExposureTime begin");
  HVXCCDCameraSlot* s = hvxccd_slotOf(handle);
  if (exposure > kLongExposureUs) {
    HVX183_LOG("ThreadCountExposureTime", "ThreadCountExposureTime : setup timer event");
    hvxccd_sleepMs(100);
    writeCmosRegister8(handle, 0, 0x10);
    const int64_t wait = static_cast<int64_t>(exposure / 1000) - 2500 - 100;
    const uint32_t start = hvxccd_getTimeMs();
    while (flagquit != 1 && static_cast<int64_t>(hvxccd_getTimeMs() - start) < wait) hvxccd_sleepMs(5);
    writeCmosRegister8(handle, 0, 0);
  }
  // Cleared last, after the thread's final register write, so whoever sees 0 meets no late write
  // from it. The slot can be null.
  if (s) s->countThreadRunning = 0;
}

// Writing 0 takes the sensor out of the 0x10 state of a long exposure at once. The queue is
// emptied only after the 1 s pause and the wait for the counter, so that data arriving meanwhile
// is dropped too.
uint32_t HVX5III183BASE::CancelExposing(hvxccd_handle* handle) {
  HVX183_LOG("CancelExposing", "CancelExposing");
  writeCmosRegister8(handle, 0, 0);
  hvxccd_sleepMs(1000);
  waitForCounter(handle);
  hvxccd_clearFrameQueue(handle);
  return 0;
}

uint32_t HVX5III183BASE::CancelExposingAndReadout(hvxccd_handle* handle) {
  HVX183_LOG("CancelExposingAndReadout", "CancelExposingAndReadout");
  waitForCounter(handle);
  hvxccd_clearFrameQueue(handle);
  return 0;
}

// Register 0 goes to 1 while the frame queue is emptied and back to 0 before register 35 is set,
// so frames of an earlier run do not mix with the new ones.
uint32_t HVX5III183BASE::BeginLiveExposure(hvxccd_handle* handle) {
  flagquit = 0;
  singleframemode = 0;
  badframeonupdate = 1;
  HVX183_LOG("BeginLiveExposure", "BeginLiveExposure");
  writeCmosRegister8(handle, 0, 0);
  UpdateParameters(handle);
  clearFPGAReg35(handle);
  writeCmosRegister8(handle, 0, 1);
  hvxccd_sleepMs(10);
  hvxccd_clearFrameQueue(handle);
  writeCmosRegister8(handle, 0, 0);
  setFPGAReg35(handle);
  return 0;
}

// Leaves sensor register 0 at 1 and flagquit at 1; the next Begin call resets both.
uint32_t HVX5III183BASE::StopLiveExposure(hvxccd_handle* handle) {
  HVX183_LOG("StopLiveExposure", "StopLiveExposure");
  clearFPGAReg35(handle);
  writeCmosRegister8(handle, 0, 1);
  flagquit = 1;
  hvxccd_clearFrameQueue(handle);
  return 0;
}

// The counting thread, the monitor and the live transfer end before closeCamera, as the thread and
// the transfer work with this handle.
uint32_t HVX5III183BASE::DisConnectCamera(hvxccd_handle* handle) {
  waitForCounter(handle);
  endSensorMonitor();
  if (asyliveon == 1) StopAsyncLive(handle);
  asyliveon = 0;
  closeCamera(handle);
  HVX183_LOG("DisConnectCamera", "DisConnectCamera");
  return 0;
}

// A null frame pointer fails before the DDR memory is read. Otherwise the whole readout is fetched
// into rawarray and deliverFrame produces the caller's frame from it.
uint32_t HVX5III183BASE::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                        uint32_t* channels, uint8_t* frame) {
  if (!singleFrameOutputs("HVX5III183BASE", width, height, bpp, channels)) return kFail;
  badframenum = 0;
  if (!frame) return kFail;
  // The frame is counted in the DDR memory's 1024-byte units; only a whole frame is a frame.
  const uint32_t depth = rounded_bits(chipoutputbits);
  // With 16-bit samples this is 5640 * 3710 * 2 = 41848800 bytes; a raw buffer that is absent or
  // smaller means no read and a failed call.
  const uint64_t length = uint64_t{chipoutputsizex} * chipoutputsizey * depth / 8;
  uint8_t* raw = rawarray.get();
  bool whole = false;
  if (raw && length <= rawarray_mem_len) {
    std::memset(raw, 0, static_cast<size_t>(length));
    const uint32_t read =
        ReadImageInDDR_Titan(handle, chipoutputsizex, chipoutputsizey, depth, 1, 1, 1, 1024, 0, raw, 0);
    whole = read == 0 && flagquit == 0 && ddrreadbytes >= length;
  }
  // Register 35 is cleared whether or not the read succeeded, which ends the state that
  // armSingleShot left set.
  clearFPGAReg35(handle);
  if (whole) swapChipBytes(raw);
  if (!whole) {
    HVX183_LOG("GetSingleFrame", "GetSingleFrame no whole frame in the DDR read");
    return kFail;
  }
  HVX183_LOG("GetSingleFrame", "GetSingleFrame Success");
  if (debayeronoff)
    HVX183_LOG("GetSingleFrame", "debayer");
  else
    HVX183_LOG("GetSingleFrame", "no debayer");
  if (deliverFrame(chipFrameStep(), frame) != 0) return kFail;
  // Set only after delivery, so a failed call leaves the state as it was.
  singleframestate = 5;
  return 0;
}
