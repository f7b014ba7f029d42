/*
 * Drives the sensor and FPGA of a cooled camera with register writes, and delivers single frames
 * out of the DDR memory or starts the live transfer. SetChipBitsMode picks the pixel clock and
 * SetChipResolution the shortest frame length; SetChipExposeTime builds line length, frame length
 * and shutter line on both, so it belongs after them. UpdateParameters then writes what differs
 * from the copies last sent. BeginSingleExposure and BeginLiveExposure lower the stop request in
 * flagquit and run these updates. DisConnectCamera ends a running transfer before it closes the
 * link.
 */
#include "sdk/hvxccd/src/HVX5III163BASE.h"

#include <algorithm>
#include <limits>
#include <span>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

// The operation and the format must be string literals, because they are joined at compile time;
// __VA_OPT__ drops the comma when a message has no arguments.
#define HVX163_LOG(operation, format, ...) \
  hvxccd_log(4, "HVXCCD|HVX5III163BASE|" operation "|" format __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
// SetChipResolution asks for this full width whatever the region: the sensor window crops rows
// only, and the columns are picked out later through roixstart.
constexpr uint32_t kReadoutColumns = 4720;
constexpr uint32_t kMinimumExposureUs = 80;
constexpr uint32_t kLongFrameWord = 10000;

// Rounds a depth up to whole bytes: 8 stays 8, and 12 gives (12 + 7) / 8 * 8 = 16, the space a
// sample takes in the live transfer.
uint32_t rounded_bits(uint32_t bits) { return (bits + 7) / 8 * 8; }

// Holds the value to the signed 32-bit range before callers narrow it, since converting an
// out-of-range double straight to an integer is undefined in C++.
int64_t whole(double v) {
  return hvxccd_saturate(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

// Each row holds a control's minimum, maximum and step. Gain counts in tenths of the g used by
// sendGain, so 580 means g = 58.
constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 255, 1},               {CONTROL_WBBLUE, 1, 255, 1},
    {CONTROL_WBGREEN, 1, 255, 1},             {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 580, 1},                {CONTROL_OFFSET, 0, 511, 1},
    {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_BITSMODE, 8, 16, 8},
    {CONTROL_USBTRAFFIC, 0, 60, 1},           {CONTROL_COOLTEMP, -50, 50, 0.5},
    {CONTROL_COOLPWM, 0, 255, 1},             {CONTROL_SETCOOLPWM, 0, 255, 1},
    {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},   {CONTROL_AMPV, 0, 2, 1},
};

constexpr uint32_t kControls[] = {0,  1,  5,  6,  7,  8,  10, 12, 14, 15, 16, 17, 18, 19,
                                  21, 22, 34, 35, 36, 42, 44, 48, 51, 52, 57, 58};
// Offered only when camtype equals kColourType; IsChipHasFunction refuses them for other types.
constexpr uint32_t kColourControls[] = {2, 3, 4, 59};
constexpr uint32_t kColourType = 4039;

}  // namespace

HVX5III163BASE::HVX5III163BASE() : Long_Frame_Shadows(kLongFrameWord) {
  HVX163_LOG("HVX5III163BASE", "HVX5III163BASE");
  ccdchipw = 17.6472;
  ccdchiph = 13.3228;
  ccdimagew = 4656;
  ccdimageh = 3522;
  ccdpixelw = ccdpixelh = 3.8;
  usbep = 0x81;
  cambits = 16;
  camx = ccdimagew;
  camy = ccdimageh;
  camchannels = 1;
  camtime = 20000;
  camoffset = 64;
  streammode = 0;
  resolutionmode = 0;
  // No exposure is under way yet, so a DisConnectCamera at this point does not wait for the
  // counter.
  flagquit = 1;
  debayerformat = 2;
  ResetParameters();
}

HVX5III163BASE::~HVX5III163BASE() { HVX163_LOG("~HVX5III163BASE", "~HVX5III163BASE"); }

// Touches members only and writes no register. With liverunning at 0 the next UpdateParameters
// loads the start-up table whatever the size shadows hold.
void HVX5III163BASE::ResetParameters() {
  HVX163_LOG("ResetParameters", "OFFSET");
  lastvmax = lasthmax = 0xFFFFFFFF;
  fpga31trigger = 65000;
  lastfpga31trigger = 0xFFFFFFFF;
  eleshutter = 0;
  lasteleshutter = -1;
  lastchipoutputsizex = lastchipoutputsizey = lastchipoutputbits = 0;
  chipoutputsizex = 5640;
  chipoutputsizey = 3710;
  chipoutputbits = 8;
  singleframemode = 0;
  lastsingleframemode = 255;
  liverunning = 0;
  updateskipframes = 1;
  pllratio = 0.02;
  lastpllratio = 0;
  lastddrmode = 255;
  ddronoff = 1;
  lastgain = 4294967295.0;
  gainanalogreg = gaindigitalreg = 256;
  lastoffset = -1;
  camgain = 10;
  camred2green = camgreen = camblue2green = 64;
  camoffset = 0;
  usbtraffic = 60;
  // The window's end follows the frame length, which the first exposure setting computes.
  resetLongFrame(kLongFrameWord, vmax);
}

void HVX5III163BASE::writeCmosRegister16(hvxccd_handle* handle, uint16_t reg, uint16_t value) {
  const uint8_t bytes[2] = {lowByte16(value), highByte16(value)};
  vendTXD_Ex(handle, 0xB8, 0, reg, bytes, 2);
}

// The order of the rows matters because registers recur: 0x0A is set to 1 in the first row, and
// 0x00 takes 3 near the start but 0x173 in the last row. The table is picked by cambits while
// UpdateParameters branches on chipoutputbits; SetChipBitsMode sets the two as a pair, 8 with 8 or
// 16 with 12, and they have to stay paired.
void HVX5III163BASE::InitCmosRegisters(hvxccd_handle* handle) {
  writeFPGARegister(handle, 0, 0);
  writeFPGARegister(handle, 0, 1);
  const auto send = [&](const Sensor_Register16& row) {
    writeCmosRegister16(handle, row.reg, row.value);
    return 0;
  };
  // Each row is a write of its own: the known rows go out in their order.
  if (cambits == 8)
    send_known_rows(std::span<const Maker_Row<Sensor_Register16>>(kHvx5iii163Table8), send);
  else
    send_known_rows(std::span<const Maker_Row<Sensor_Register16>>(kHvx5iii163Table12), send);
}

// Returns 0 for a supported control and kFail otherwise. CAM_COLOR is the exception: a colour
// camera answers with its debayerformat, so callers must compare with kFail there and not with 0.
uint32_t HVX5III163BASE::IsChipHasFunction(CONTROL_ID id) {
  if (listed(kControls, id)) return 0;
  if (listed(kColourControls, id)) return camtype == kColourType ? 0 : kFail;
  if (id == CAM_COLOR) return camtype == kColourType ? debayerformat : kFail;
  hvxccd_log(4, "HVXCCD|DUD163C|IsChipHasFunction|IsChipHasFunction");
  return kFail;
}

uint32_t HVX5III163BASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0) HVX163_LOG("GetControlMinMaxStepValue", "GetControlMinMaxStepValue");
  return r;
}

uint32_t HVX5III163BASE::GetExtraControlValue() { return extravalue; }

// Keeps the fraction in camoffset, but UpdateParameters compares and sends the integer part.
uint32_t HVX5III163BASE::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  HVX163_LOG("SetChipOffset", " SetChipOffset %f", offset);
  UpdateParameters(handle);
  return 0;
}

uint32_t HVX5III163BASE::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  HVX163_LOG("SetChipGain", "SetChipGain %f", gain);
  UpdateParameters(handle);
  return 0;
}

// Goes out at once, without UpdateParameters or a shadow. One byte is sent, so the value has to
// stay within the 1 to 255 of kRanges; 256 would arrive as 0.
uint32_t HVX5III163BASE::SetChipWBRed(hvxccd_handle* handle, double red) {
  camred2green = red;
  HVX163_LOG("SetChipWBRed", "SetChipWBRed %f", red);
  const uint8_t b = static_cast<uint8_t>(whole(red));
  return static_cast<uint32_t>(vendTXD_Ex(handle, 0xF6, 0, 0, &b, 1));
}

uint32_t HVX5III163BASE::SetChipWBBlue(hvxccd_handle* handle, double blue) {
  camblue2green = blue;
  HVX163_LOG("SetChipWBBlue", "SetChipWBBlue %f", blue);
  const uint8_t b = static_cast<uint8_t>(whole(blue));
  return static_cast<uint32_t>(vendTXD_Ex(handle, 0xF7, 0, 0, &b, 1));
}

// The new line length is only computed here and reaches the FPGA with the next UpdateParameters,
// since SetChipExposeTime leaves hmax in its member.
uint32_t HVX5III163BASE::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) {
  usbtraffic = live() ? traffic : 0;
  SetChipExposeTime(handle, camtime);
  pulseFPGAReg1(handle);
  return 0;
}

// Does not recompute the timing. Line length and shutter line depend on both the depth and
// pllratio, so SetChipExposeTime has to follow a change of depth.
uint32_t HVX5III163BASE::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  HVX163_LOG("SetChipBitsMode", " SetChipBitsMode %d", bits);
  // Makes the update below send gain and offset even when their values are unchanged.
  isgainupdate = isoffsetupdate = 1;
  if (bits == 16) {
    chipoutputbits = 12;
    actualbits = 12.0;
    cambits = 16;
    HVX163_LOG("SetChipBitsMode", "16bits mode");
  } else {
    cambits = 8;
    chipoutputbits = 8;
    actualbits = 8.0;
    if (bits == 8) HVX163_LOG("SetChipBitsMode", "8bits mode");
  }
  // UpdateParameters compares pllratio with exactly 0.02 to choose the value of FPGA register 11,
  // so this literal and that one must stay identical.
  pllratio = cambits == 8 ? 0.02 : 0.04;
  UpdateParameters(handle);
  return 0;
}

uint32_t HVX5III163BASE::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  isexposureupdate = 1;
  camtime = std::max(microseconds, static_cast<double>(kMinimumExposureUs));
  const bool eight = cambits == 8;
  if (is_superspeed) {
    if (eight) {
      hmax_ref = usbtraffic * 128 + (ddronoff == 0 ? 621 : 780);
      // UpdateParameters writes 7 to this register after it reloads the 8-bit table, so the value
      // that stands is that of the later call.
      writeCmosRegister16(handle, 0x02, 3);
    } else {
      hmax_ref = live() ? usbtraffic * 128 + 1302 : 1302;
    }
  } else if (!live()) {
    hmax_ref = 1302;
  } else {
    // More traffic means longer lines and a slower stream: at 16 bits, traffic 60 gives 60 * 256 +
    // 8502 = 23862 and traffic 0 gives 8502.
    hmax_ref = usbtraffic * 256 + (eight ? 6702 : 8502);
  }
  hmax = hmax_ref;
  vmax = vmax_ref;
  const double lines = camtime / hmax / pllratio;
  int64_t shutter = whole(static_cast<double>(vmax) - lines);
  // Longer than the frame or shorter than two lines: the frame is stretched to the exposure.
  if (shutter > int64_t{vmax} - 2 || shutter <= 3) {
    // One second at 52.08 us a line is 19201 lines, far beyond a frame of 3592: the shutter line
    // goes to 4 and the frame grows to 19201 lines. The lower bound vmax_ref keeps the frame long
    // enough to read the window.
    shutter = 4;
    vmax = static_cast<uint32_t>(std::max<int64_t>(hvxccd_saturate(lines, 0, 0xFFFFFFFF), vmax_ref));
  }
  eleshutter = static_cast<int32_t>(shutter);
  HVX163_LOG("SetChipExposeTime", "  SetChipExposeTime | vmax = %d hmax = %d", vmax, hmax);
  HVX163_LOG("SetChipExposeTime", "eleshutter = %d", eleshutter);
  HVX163_LOG("SetChipExposeTime", "hmax = %d,vmax = %d", hmax, vmax);
  // The limit keeps the window from being empty: the shortest frame that passes, 10001 lines, ends
  // it at 8001, just after its start at 8000. With camampv at 2 the window stays off.
  if (vmax > 10000) {
    ampoffend = vmax - 2000;
    ampoffstart = 8000;
    ampoffon = camampv == 0 || camampv == 1 ? 1 : 0;
  } else {
    ampoffon = 0;
  }
  writeCmosRegister16(handle, 0x2D, 0);
  HVX163_LOG("SetChipExposeTime", " vmax = %d", vmax);
  return 0;
}

// Splits the gain between two registers. Below g = 31 the analogue one follows the gain and the
// digital one rests at 256. From there the analogue one is fixed at 0x240 = 576, its value for g =
// 30, and the digital one counts on from 30: a gain of 310 gives 266, and 580 gives 554.
void HVX5III163BASE::sendGain(hvxccd_handle* handle) {
  const double g = camgain / 10;
  if (g < 31) {
    gainanalogreg = static_cast<uint16_t>(hvxccd_saturate(10.67 * g + 256, 0, 0xFFFF));
    gaindigitalreg = 0x100;
  } else {
    gaindigitalreg = static_cast<uint16_t>(hvxccd_saturate((g - 30) * 10.67 + 256, 0, 0xFFFF));
    gainanalogreg = 0x240;
  }
  writeCmosRegister16(handle, 0x52, gainanalogreg);
  writeCmosRegister16(handle, 0x54, gaindigitalreg);
}

void HVX5III163BASE::UpdateParameters(hvxccd_handle* handle) {
  HVX163_LOG("UpdateParameters", " SetChipExposeTime    vmax = %d hmax = %d", vmax, hmax);
  if (pllratio != lastpllratio) {
    lastpllratio = pllratio;
    writeFPGARegister(handle, 11, pllratio == 0.02 ? 0 : 1);
  }
  if (singleframemode != lastsingleframemode) {
    lastsingleframemode = singleframemode;
    writeFPGAReg37_38(handle, 2);
    writeFPGARegister(handle, 36, singleframemode ? 1 : 0);
    writeFPGAReg40(handle, 2);
  }
  // Register 35 is cleared while the several bytes of the frame length are written and set again
  // afterwards; the line length below is handled the same way.
  if (vmax != lastvmax) {
    clearFPGAReg35(handle);
    writeFPGAReg22_25(handle, vmax);
    setFPGAReg35(handle);
    lastvmax = vmax;
  }
  if (hmax != lasthmax) {
    clearFPGAReg35(handle);
    writeFPGAReg26_29(handle, hmax);
    setFPGAReg35(handle);
    lasthmax = hmax;
  }
  if (fpga31trigger != lastfpga31trigger) {
    lastfpga31trigger = fpga31trigger;
    writeFPGAReg31_33(handle, 60000);
  }
  sendLongFrameChanges(*this, handle);
  if (chipoutputsizex != lastchipoutputsizex || chipoutputsizey != lastchipoutputsizey ||
      chipoutputbits != lastchipoutputbits || liverunning == 0 || lastddrmode != ddronoff) {
    // Copied before SetChipResolution runs below, which may set another output size. After a reset
    // the size goes from 5640 x 3710 to the region's window, so the next pass finds a difference
    // and programs the sensor once more.
    lastchipoutputsizex = chipoutputsizex;
    lastchipoutputsizey = chipoutputsizey;
    lastchipoutputbits = chipoutputbits;
    // The table overwrites sensor registers, so it has to come before the mode, window, gain and
    // shutter writes that follow.
    InitCmosRegisters(handle);
    if (chipoutputbits == 8) {
      HVX163_LOG("UpdateParameters", "8bits mode");
      setFPGAOutputBits(handle, 8);
      writeCmosRegister16(handle, 0x02, 7);
      isgainupdate = 1;
    } else if (chipoutputbits == 12) {
      HVX163_LOG("UpdateParameters", "16bits mode");
      setFPGAOutputBits(handle, 16);
      // Registers 0x01 and 0x02 were just loaded with 0x32 and 5 from the 12-bit table; these
      // writes replace them, 0x01 taking 0x2F when live frames pass through the DDR memory.
      const uint8_t mode[2] = {static_cast<uint8_t>(live() && ddronoff == 1 ? 0x2F : 0x32), 0};
      vendTXD_Ex(handle, 0xB8, 1, 0x01, mode, 2);
      const uint8_t three[2] = {3, 0};
      vendTXD_Ex(handle, 0xB8, 1, 0x02, three, 2);
      isgainupdate = 1;
    }
    SetChipResolution(handle, lastx, lasty, lastxsize, lastysize);
    if (live()) {
      const uint32_t depth = rounded_bits(chipoutputbits);
      InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, depth,
                      static_cast<uint32_t>(uint64_t{chipoutputsizex} * chipoutputsizey * depth / 8));
      BeginAsyQCamLive(handle);
    }
    // Set for single frames too, though no transfer was started for them: it also marks the sensor
    // as programmed, which keeps later passes from reloading the table without need.
    liverunning = 1;
  }
  if (lastddrmode != ddronoff) {
    // Must stay below the reload block, whose condition reads lastddrmode as well; updated
    // earlier, a change of the DDR mode alone would not reload the sensor.
    lastddrmode = static_cast<uint8_t>(ddronoff);
    writeFPGARegister(handle, 30, static_cast<uint8_t>(ddronoff));
  }
  if (camgain != lastgain || isgainupdate == 1) {
    lastgain = camgain;
    sendGain(handle);
  }
  const auto offset = static_cast<int32_t>(whole(camoffset));
  if (offset != lastoffset || isoffsetupdate == 1) {
    lastoffset = offset;
    writeCmosRegister16(handle, 0x1CC, static_cast<uint16_t>(offset));
    writeCmosRegister16(handle, 0x2CC, static_cast<uint16_t>(offset));
    HVX163_LOG("UpdateParameters", "SetOFFSET %d", offset);
  }
  if (eleshutter != lasteleshutter || isexposureupdate == 1) {
    lasteleshutter = eleshutter;
    writeCmosRegister16(handle, 0x57, static_cast<uint16_t>(eleshutter));
  }
}

uint32_t HVX5III163BASE::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                           uint32_t ysize) {
  HVX163_LOG("SetChipResolution", " SetChipResolution x=%d y=%d xsize=%d ysize=%d", x, y, xsize, ysize);
  if (!regionFitsSensor(x, y, xsize, ysize)) {
    HVX163_LOG("SetChipResolution",
               "unbinningx %d + unbinningxsize %d > ccdimagew %d || unbinningy %d + unbinningysize %d > ccdimageh %d",
               static_cast<int>(uint64_t{x} * camxbin), static_cast<int>(uint64_t{xsize} * camxbin), ccdimagew,
               static_cast<int>(uint64_t{y} * camybin), static_cast<int>(uint64_t{ysize} * camybin), ccdimageh);
    return kFail;
  }
  // Within the sensor, every product fits 32 bits.
  const uint32_t X = x * camxbin, Y = y * camybin, XS = xsize * camxbin, YS = ysize * camybin;
  // Adds 34 rows to the region and never goes below 50: a region of 3522 rows needs 3556, one of
  // 10 rows takes 50.
  windowlines = std::max<uint32_t>(YS + 34, 50);
  // Remembered in binned units, so that UpdateParameters can set the same region again after a
  // table reload.
  lastx = x;
  lasty = y;
  lastxsize = xsize;
  lastysize = ysize;
  lastcambits = cambits;
  roixsize = XS;
  roiysize = YS;
  camx = XS / camxbin;
  camy = YS / camybin;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  totalp = 1;
  readp = 1;
  onlyStartX = x;
  onlyStartY = y;
  onlySizeX = xsize;
  onlySizeY = ysize;
  chipoutputx = chipoutputy = 0;
  chipoutputsizex = kReadoutColumns;
  chipoutputsizey = windowlines;
  // The row start is constant because the sensor window itself moves with Y. The column start has
  // to carry X, as the full width is read; at full width a single frame ends at 60 + 4656 = 4716,
  // within the 4720 columns.
  roiystart = 12;
  roixstart = X + (live() ? 56 : 60);
  // Takes effect when SetChipExposeTime next copies it to vmax. A region of 1000 rows gives 1036
  // lines live and 1034 + 36 = 1070 for single frames.
  vmax_ref = live() ? YS + 36 : windowlines + 36;
  psize = static_cast<uint32_t>(uint64_t{chipoutputsizex} * chipoutputsizey * cambits / 8);
  writeCmosRegister16(handle, 0x1CB, 0x414A);
  writeCmosRegister16(handle, 0x2CB, 0x414A);
  writeCmosRegister16(handle, 0x109, 0x0B2B);
  writeCmosRegister16(handle, 0x109, 0x0B2B);
  writeCmosRegister16(handle, 0x118, static_cast<uint16_t>(windowlines));
  writeCmosRegister16(handle, 0x218, static_cast<uint16_t>(windowlines));
  // First and last row of the window, each written to a pair of registers. With Y = 1000 and 1000
  // rows, windowlines is 1034 and the window runs from 1034 to 2068.
  writeCmosRegister16(handle, 0x1DC, static_cast<uint16_t>(Y + 34));
  writeCmosRegister16(handle, 0x2DC, static_cast<uint16_t>(Y + 34));
  writeCmosRegister16(handle, 0x1DD, static_cast<uint16_t>(Y + 34 + windowlines));
  writeCmosRegister16(handle, 0x2DD, static_cast<uint16_t>(Y + 34 + windowlines));
  HVX163_LOG("SetChipResolution", "vmax_ref=%x hmax_ref=%x", vmax_ref, hmax_ref);
  clampRegionToReadout("HVX5III163BASE");
  return 0;
}

// Repeats the update because the first pass can change the output size and so leave work for the
// second. FPGA register 142 is held at 0 throughout and goes to 1 just before register 35 is set
// for the last time.
uint32_t HVX5III163BASE::BeginSingleExposure(hvxccd_handle* handle) {
  HVX163_LOG("BeginSingleExposure", " BeginSingleExposure");
  isexposureupdate = 1;
  updateskipframes = 0;
  singleframemode = 1;
  fpga41word = 0xFFFFFFFF;
  flagquit = 0;
  writeFPGARegister(handle, 142, 0);
  clearFPGAReg35(handle);
  pulseFPGAReg1(handle);
  UpdateParameters(handle);
  setFPGAReg35(handle);
  hvxccd_sleepMs(50);
  clearFPGAReg35(handle);
  UpdateParameters(handle);
  pulseFPGAReg1(handle);
  setFPGAReg35(handle);
  hvxccd_sleepMs(50);
  clearFPGAReg35(handle);
  UpdateParameters(handle);
  pulseFPGAReg1(handle);
  // Written directly, since UpdateParameters may skip an offset that matches its shadow.
  const auto offset = static_cast<uint16_t>(whole(camoffset));
  writeCmosRegister16(handle, 0x1CC, offset);
  writeCmosRegister16(handle, 0x2CC, offset);
  writeFPGARegister(handle, 142, 1);
  setFPGAReg35(handle);
  singleframestate = 1;
  return HVXCCD_READ_DIRECTLY;
}

uint32_t HVX5III163BASE::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                                        uint32_t* bpp, uint32_t* channels, uint8_t* frame) {
  if (!singleFrameOutputs("HVX5III163BASE", width, height, bpp, channels)) return kFail;
  // Decided before the null check, so badframenum is set even when the call then fails for want of
  // a buffer.
  badframenum = updatePending() ? updateskipframes : 0;
  if (!frame) return kFail;
  vrreadstatus = 1;
  const bool whole_frame = readFrameFromDDR(handle, 2);
  // Cleared before the result is tested, so that a failed read does not leave it raised.
  vrreadstatus = 0;
  if (!whole_frame) {
    HVX163_LOG("GetSingleFrame", "GetSingleFrame no whole frame in the DDR read");
    return kFail;
  }
  HVX163_LOG("GetSingleFrame", "GetSingleFrame ReadAsyQCamLiveFrame success");
  if (debayeronoff) {
    HVX163_LOG("GetSingleFrame", "debayer");
  } else {
    HVX163_LOG("GetSingleFrame", "no debayer");
    if (camxbin <= 1 && camybin <= 1)
      HVX163_LOG("GetSingleFrame", "  GetSingleFrame: Copy Image   : %d x %d, bits: %d, size: %d\n", roixsize,
                 roiysize, cambits, static_cast<int>(uint64_t{roixsize} * roiysize * cambits / 8));
  }
  return deliverFrame(chipFrameStep(), frame);
}

uint32_t HVX5III163BASE::BeginLiveExposure(hvxccd_handle* handle) {
  flagquit = 0;
  fpga41word = 0xFFFFFFFF;
  singleframemode = 0;
  updateskipframes = 0;
  HVX163_LOG("BeginLiveExposure", " BeginLiveExposure");
  UpdateParameters(handle);
  clearFPGAReg35(handle);
  pulseFPGAReg1(handle);
  writeFPGARegister(handle, 142, 1);
  // Frames left from an earlier run are dropped before register 35 is set, so the new run does not
  // begin with them.
  hvxccd_clearFrameQueue(handle);
  setFPGAReg35(handle);
  return 0;
}

// liverunning stays at 1, which is how the next UpdateParameters knows that the transfer need not
// be set up again.
uint32_t HVX5III163BASE::StopLiveExposure(hvxccd_handle* handle) {
  HVX163_LOG("StopLiveExposure", "StopLiveExposure");
  flagquit = 1;
  hvxccd_clearFrameQueue(handle);
  return 0;
}

uint32_t HVX5III163BASE::CancelExposing(hvxccd_handle* handle) {
  HVX163_LOG("CancelExposing", " CancelExposing");
  waitForCounter(handle);
  return 0;
}

uint32_t HVX5III163BASE::CancelExposingAndReadout(hvxccd_handle* handle) {
  HVX163_LOG("CancelExposingAndReadout", " CancelExposingAndReadout");
  waitForCounter(handle);
  return 0;
}

uint32_t HVX5III163BASE::DisConnectCamera(hvxccd_handle* handle) {
  if (flagquit != 1) waitForCounter(handle);
  endSensorMonitor();
  // A live transfer is stopped whatever the mode now is: none may outlive the link.
  if (liverunning == 1) StopAsyncLive(handle);
  closeCamera(handle);
  // Makes the first update after a new connection load the start-up table and, in live mode, start
  // a transfer.
  liverunning = 0;
  HVX163_LOG("DisConnectCamera", "DisConnectCamera");
  return 0;
}

// Runs the timing through a temporary traffic and offset of 10, then restores the caller's values.
// The first UpdateParameters also finds lastddrmode out of date when the mode changed, and
// reprograms the sensor.
uint32_t HVX5III163BASE::SetDDR(hvxccd_handle* handle, double value) {
  ddronoff = static_cast<uint16_t>(hvxccd_saturate(value, 0, 0xFFFF));
  writeFPGARegister(handle, 30, static_cast<uint8_t>(ddronoff));
  const uint32_t traffic = usbtraffic;
  const double offset = camoffset;
  camoffset = 10;
  usbtraffic = 10;
  SetChipExposeTime(handle, camtime);
  UpdateParameters(handle);
  hvxccd_sleepMs(300);
  usbtraffic = traffic;
  camoffset = offset;
  SetChipExposeTime(handle, camtime);
  UpdateParameters(handle);
  return 0;
}

uint32_t HVX5III163BASE::GetDDR(hvxccd_handle*) {
  HVX163_LOG("GetDDR", "GetDDR %d", ddronoff);
  return ddronoff;
}

double HVX5III163BASE::GetDDRBufferValue(hvxccd_handle* handle) {
  const uint32_t level = live() ? readFPGAReg4_24bit(handle) : 0;
  HVX163_LOG("GetDDRBufferValue", "GetDDRBufferValue %d", level);
  return level;
}

// The centre is only logged; setFocusReadout takes no coordinates.
uint32_t HVX5III163BASE::SetFocusSetting(hvxccd_handle*, uint32_t x, uint32_t y) {
  HVX163_LOG("SetFocusSetting", " SetFocusSetting focusCenterX=%d focusCenterY=%d", x, y);
  setFocusReadout();
  return 0;
}

uint32_t HVX5III163BASE::SetGPSOn(hvxccd_handle* handle, uint8_t on) {
  hvxccd_log(4, "HVXCCD | HVX5III163BASE | SetGPSON");
  writeFPGARegister(handle, 39, 1);
  // The difference between on and off is kept here alone, and values other than 1 count as off.
  isGPSOn = on == 1 ? 1 : 0;
  return 0;
}
