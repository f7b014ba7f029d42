/*
 * Runs a camera that has two read modes, 4212 x 2850 and 8432 x 5648, each needing its own FPGA
 * image. The stream and read modes are only stored when set, so they must be chosen before
 * InitChipRegs, which loads the matching image and derives depth, margins and sizes.
 * SetChipResolution then fixes the chip output and the region that both frame paths cut out. A
 * single frame goes from BeginSingleExposure through readDdrFrame into `rawarray`, is corrected
 * there and leaves through deliverRaw; live frames come from takeRawFrame and share that last
 * step. Raising `flagquit` ends the waits and reads of a single frame.
 */
#include "sdk/hvxccd/src/REZ294IVO.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
// Full chip outputs of the two read modes, margins included.
constexpr uint32_t kW11 = 4212, kH11 = 2850, kW47 = 8432, kH47 = 5648;
// These four bytes mark where a frame begins in the data read from the frame memory.
constexpr uint8_t kHead[4] = {0xEE, 0x11, 0xDD, 0x22};
constexpr uint32_t kBlock = 16384, kTailBlock = 2048;
constexpr int kFailuresInARow = 10;
// How long past the exposure the frame memory may take to reach the frame, as every
// single-frame wait of the transport allows.
constexpr uint32_t kTransportMarginMs = 5000;
constexpr int32_t kNoDevice = -4;  // the bus has lost the camera
constexpr uint32_t kBlankRows = 26, kBlankPixels = 4, kLeadingBytes = 32;
constexpr uint32_t kGpsRows = 11;

struct Margins {
  int32_t left, right, top, bottom;
};
// Indexed by read mode. Without margins the images are 4212 - 48 = 4164 by 2850 - 28 = 2822, and
// 8432 - 96 = 8336 by 5648.
constexpr Margins kMargins[] = {{48, 0, 28, 0}, {92, 4, 0, 0}};
constexpr const char* kModeNames[] = {"11M MODE", "47M MODE"};

// Controls 23 and 24 are absent, so SetChipBinMode refuses 3 x 3 and 4 x 4. Control 20 is answered
// apart, in IsChipHasFunction.
constexpr uint32_t kControls[] = {0, 1, 5, 6, 7, 8, 10, 12, 14, 15, 16, 17, 18, 21, 22, 34, 35, 42, 44, 48, 57, 58};
constexpr uint32_t kColourControls[] = {2, 3, 4, 59};

// The gain range ends below the three test codes of 3622-3624, which go out only when asked
// for directly.
constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 1, 239, 1},               {CONTROL_WBBLUE, 1, 239, 1},
    {CONTROL_WBGREEN, 1, 239, 1},             {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 3621, 1},               {CONTROL_OFFSET, 0, 200, 1},
    {CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, {CONTROL_SPEED, 0, 1, 1},
    {CONTROL_BITSMODE, 8, 16, 8},             {CONTROL_USBTRAFFIC, 0, 255, 1},
    {CONTROL_COOLTEMP, -50, 50, 0.5},         {CONTROL_COOLPWM, 0, 255, 1},
    {CONTROL_SETCOOLPWM, 0, 255, 1},          {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
};

// The double toward zero, cut to its low 16 bits.
uint16_t low16(double v) {
  // Values outside 16 bits wrap instead of being held: -1 gives 65535 and 70000 gives 4464.
  // Halving the 64-bit limits keeps the bounds well inside what a double converts to without
  // overflow.
  return static_cast<uint16_t>(hvxccd_saturate(v, std::numeric_limits<int64_t>::min() / 2,
                                               std::numeric_limits<int64_t>::max() / 2));
}

bool ends_with_head(const uint8_t* data, uint32_t length) {
  return length >= 4 && std::memcmp(data + length - 4, kHead, 4) == 0;
}

}  // namespace

// Nothing is sent here. The object starts in the first read mode, live, at 8 bits, and takes the
// 14-bit FPGA image as running until GetFPGAVersion has asked the camera; InitChipRegs works the
// sizes out anew.
REZ294IVO::REZ294IVO(uint8_t color, uint8_t pro) {
  hvxccd_log(4, "HVXCCD|REZ294IVO|REZ294IVO|CLASS BUILD color = %d", color);
  IsColor = color;
  Is_Pro_Cam = pro;
  initHardWareOutPutFixedPixels(0);
  usbep = 0x81;
  intinlen = 64;
  cambits = 8;
  camred2green = camblue2green = camgreen = 16;
  camx = ccdimagew;
  camy = ccdimageh;
  camchannels = 1;
  usbtraffic = 0;
  usbspeed = 0;
  camtime = 20000;
  camxbin = camybin = 1;
  camgain = 1;
  readmode = 0;
  fpgamode = 14;
  ccdimagew = kW11;
  ccdimageh = kH11;
  camoffset = 0;
  SetPixelSize(14);
  streammode = 1;
  resolutionmode = 0;
  flagquit = 1;
  debayerformat = 4;
  chipoutputbits = 14;
  badframenum = 0;
}

REZ294IVO::~REZ294IVO() { hvxccd_log(4, "HVXCCD|REZ294IVO|~REZ294IVO|CLASS QUIT"); }

void REZ294IVO::SetPixelSize(uint32_t bits) {
  ccdpixelw = ccdpixelh = bits == 12 ? 2.315 : 4.63;
  // Uses the image size as it stands, so that must be set first and still include the margins:
  // 4212 x 4.63 / 1000 is 19.50 mm, 8432 x 2.315 / 1000 is 19.52 mm.
  ccdchipw = ccdimagew * ccdpixelw / 1000;
  ccdchiph = ccdimageh * ccdpixelh / 1000;
}

void REZ294IVO::initHardWareOutPutFixedPixels(uint32_t mode) {
  if (mode > 1) {
    // An unknown mode leaves the margins in use unchanged.
    hvxccd_log(4, "HVXCCD||initHardWareOutPutFixedPixels|modeNumber Error %d", mode);
    return;
  }
  leftmargin = kMargins[mode].left;
  rightmargin = kMargins[mode].right;
  topmargin = kMargins[mode].top;
  bottommargin = kMargins[mode].bottom;
}

uint32_t REZ294IVO::GetChipMemoryLength() {
  // Sized for the larger read mode whichever is set, so a change of mode needs no other length.
  // Colour takes three bytes a pixel, (3 x 8432 + 300) x 5748 = 147125808; otherwise it is two
  // bytes, 2 x 8532 x 5748 = 98083872. Both still fit 32 bits after the addition below.
  uint64_t length = IsColor ? uint64_t{3 * kW47 + 300} * (kH47 + 100) : uint64_t{2} * (kW47 + 100) * (kH47 + 100);
  if (usbtype == 5) length += 15728640;
  hvxccd_log(4, "HVXCCD|REZ294IVO|GetChipMemoryLength|%d", static_cast<int>(length));
  return static_cast<uint32_t>(length);
}

uint32_t REZ294IVO::SetStreamMode(hvxccd_handle*, uint8_t mode) {
  // Only kept; the camera learns of it from SendWorkModeCommand during InitChipRegs.
  streammode = mode;
  return 0;
}

uint32_t REZ294IVO::GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) {
  if (!buffer) return kFail;
  if (fpga != 0) {
    std::memset(buffer, 0, 4);
    return kFail;
  }
  // `buffer` needs four bytes. The fourth, from register 203, tells which image is running, 14 or
  // 12, and is what `fpgamode` follows on a Pro camera; any other value there fails and leaves
  // `fpgamode` as it was. Cameras that aren't Pro are taken as 14 whatever the register says.
  for (uint8_t i = 0; i < 4; ++i) buffer[i] = readTitanFPGA(handle, static_cast<uint8_t>(200 + i));
  hvxccd_log(4, "HVXCCD|REZ294IVO|GetFPGAVersion|%d %d %d mode %d", buffer[0], buffer[1], buffer[2], buffer[3]);
  if (!Is_Pro_Cam) {
    fpgamode = 14;
    return 0;
  }
  if (buffer[3] != 14 && buffer[3] != 12) return kFail;
  fpgamode = buffer[3];
  return 0;
}

void REZ294IVO::SwitchFPGAMode(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|REZ294IVO|SwitchFPGAMode|from fpgamode %d", fpgamode);
  // The sequence names no target image and `fpgamode` isn't touched, so the caller has to read the
  // version again after the one-second wait to learn what is running.
  writeFPGARegister(handle, 255, 1);
  writeFPGARegister(handle, 133, 0x22);
  writeFPGARegister(handle, 133, 0x33);
  writeFPGARegister(handle, 255, 0);
  writeFPGARegister(handle, 57, 3);
  hvxccd_sleepMs(1000);
}

uint32_t REZ294IVO::SendWorkModeCommand(hvxccd_handle* handle) {
  if ((fpgamode != 12 && fpgamode != 14) || streammode > 1) return kFail;
  uint8_t packet[16] = {};
  packet[0] = 0xA0;
  // Byte 1 is 1 for single frames and 0 for live; byte 6 is 1 for the 12-bit image. An unknown
  // combination is refused above rather than sent with default bytes.
  packet[1] = streammode == 0 ? 1 : 0;
  packet[6] = fpgamode == 12 ? 1 : 0;
  return static_cast<uint32_t>(VendRequestWrite(handle, 0xD1, 0, 0, sizeof packet, packet));
}

void REZ294IVO::fitImageToReadout() {
  // Starts again from the full chip each time, so repeated calls never take the margins off twice.
  // Live images always lose them, 4164 x 2822 in the first mode; single frames only when the
  // overscan is ignored.
  ccdimagew = elevenM() ? kW11 : kW47;
  ccdimageh = elevenM() ? kH11 : kH47;
  if (streammode == 1 || ignoreoverscan) {
    ccdimagew -= static_cast<uint32_t>(leftmargin + rightmargin);
    ccdimageh -= static_cast<uint32_t>(topmargin + bottommargin);
  }
  hvxccd_log(4, "HVXCCD|REZ294IVO|fitImageToReadout|image %dx%d", ccdimagew, ccdimageh);
}

uint32_t REZ294IVO::IgnoreOverscanArea(hvxccd_handle* handle, uint8_t ignore) {
  // The size is worked out again whatever the base returns, and only after it, because the
  // calculation reads `ignoreoverscan`.
  const uint32_t r = VIR5AZIRADEZOZU::IgnoreOverscanArea(handle, ignore);
  fitImageToReadout();
  return r;
}

void REZ294IVO::UpdateEffectiveArea() {
  const bool m = elevenM();
  // Guards the divisions below against a bin of 0.
  const uint32_t bin = std::max<uint32_t>(camxbin, 1);
  onlyStartX = overScanStartX = m ? 36 : 80;
  onlyStartY = static_cast<uint32_t>(topmargin);
  // In the 11M mode this is 4212 - 36 - 12 = 4164 columns and 2850 - 28 - 27 = 2795 rows at bin 1,
  // or 2082 columns at bin 2. The sizes are binned while the starts stay in sensor pixels, since
  // SetChipResolution adds `onlyStartX` to an unbinned position. `topmargin` must already be that
  // of the running mode.
  onlySizeX = overScanSizeX = ((m ? kW11 : kW47) - onlyStartX - (m ? 12 : 16)) / bin;
  onlySizeY = ((m ? kH11 : kH47) - onlyStartY - (m ? 27 : 26)) / bin;
  overScanStartY = m ? 10 : 0;
  overScanSizeY = m ? 10 : 5;
}

uint32_t REZ294IVO::InitChipRegs(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|REZ294IVO|InitChipRegs|START streammode %d readmode %d", streammode, readmode);
  uint8_t version[4] = {};
  GetFPGAVersion(handle, 0, version);
  // The 14-bit image belongs to read mode 0 and the 12-bit one to read mode 1. Only a mismatch is
  // worth the switch and its one-second wait.
  if ((fpgamode == 14 && readmode == 1) || (fpgamode == 12 && readmode == 0)) {
    SwitchFPGAMode(handle);
    std::memset(version, 0, sizeof version);
    GetFPGAVersion(handle, 0, version);
  }
  // Sent after a possible switch, because the command carries `fpgamode`. The version is then read
  // once more, so that everything below follows the image that really runs.
  SendWorkModeCommand(handle);
  std::memset(version, 0, sizeof version);
  GetFPGAVersion(handle, 0, version);
  isexposureupdate = 0;
  skipframecount = 0;
  if (elevenM()) {
    ccdimagew = kW11;
    ccdimageh = kH11;
    chipoutputbits = 14;
  } else {
    ccdimagew = kW47;
    ccdimageh = kH47;
    chipoutputbits = 12;
  }
  // Must come before fitImageToReadout: the chip's millimetres are those of the full output, not
  // of the image without margins.
  SetPixelSize(chipoutputbits);
  // The margins of the image the FPGA runs, which the region is shifted by.
  initHardWareOutPutFixedPixels(elevenM() ? 0 : 1);
  if (streammode == 1) {
    cambits = 8;
  } else {
    cambits = 16;
    UpdateEffectiveArea();
  }
  fitImageToReadout();
  camx = ccdimagew;
  camy = ccdimageh;
  if (IsChipHasFunction(CONTROL_BITSMODE) == 0) {
    // This also sets `chipoutputbits` to 8 or 16, replacing the 14 or 12 from above. From here on
    // that member describes how samples are transferred.
    const uint32_t r = SetChipBitsMode(handle, cambits);
    if (r != 0) return r;
  }
  // The same pair of commands that SetDDR sends for the value 1. Live mode needs nothing further;
  // the rest prepares single frames.
  LowLevelA9(handle, 0xFF, 0);
  LowLevelA9(handle, 0x11, 0);
  if (streammode == 1) {
    hvxccd_log(4, "HVXCCD|REZ294IVO|InitChipRegs|END live");
    return 0;
  }
  LowLevelA9(handle, 0xFF, 0);
  writeFPGARegister(handle, 1, 0x40);
  LowLevelA9(handle, 0x44, 0);
  hvxccd_sleepMs(100);
  writeFPGARegister(handle, 57, 3);
  writeFPGARegister(handle, 57, 2);
  hvxccd_sleepMs(100);
  if (readmode == 0) {
    // One frame of the whole chip (read for any region), thrown away; the exposure asked for is
    // set again after it.
    const double exposure = camtime;
    const uint32_t xbin = std::max<uint32_t>(camxbin, 1), ybin = std::max<uint32_t>(camybin, 1);
    // The region is given in binned pixels and multiplied back by the bins inside, hence the
    // division here.
    SetChipResolution(handle, 0, 0, ccdimagew / xbin, ccdimageh / ybin);
    SetChipExposeTime(handle, 30000);
    BeginSingleExposure(handle);
    uint32_t w = 0, h = 0, bpp = 0, channels = 0;
    // Delivered apart from the raw buffer the frame step reads from.
    std::vector<uint8_t> discarded(static_cast<size_t>(uint64_t{roixsize} * roiysize * ((cambits + 7) / 8) * 3));
    // The frame's own result is ignored, as it is thrown away anyway; only a timeout, tested
    // below, fails the set-up.
    GetSingleFrame(handle, &w, &h, &bpp, &channels, discarded.data());
    hvxccd_sleepMs(100);
    SetChipExposeTime(handle, exposure);
    // A camera whose memory never takes a frame gives no single frames: the open fails
    // rather than leaving every exposure to wait for the deadline.
    if (frame_memory_timed_out_) {
      hvxccd_log(4, "HVXCCD|REZ294IVO|InitChipRegs|the set-up frame never reached the DDR memory: no single frames");
      return kFail;
    }
  }
  if (rawarray)
    std::memset(rawarray.get(), 0,
                static_cast<size_t>(std::min<uint64_t>(uint64_t{ccdimagew} * ccdimageh * cambits / 8, rawarray_mem_len)));
  hvxccd_log(4, "HVXCCD|REZ294IVO|InitChipRegs|END");
  return 0;
}

uint32_t REZ294IVO::ReSetParams2cam(hvxccd_handle* handle) {
  struct Setting {
    CONTROL_ID id;
    uint32_t (REZ294IVO::*set)(hvxccd_handle*, double);
    double value;
  };
  const Setting settings[] = {{CONTROL_OFFSET, &REZ294IVO::SetChipOffset, camoffset},
                              {CONTROL_WBRED, &REZ294IVO::SetChipWBRed, camred2green},
                              {CONTROL_WBGREEN, &REZ294IVO::SetChipWBGreen, camgreen},
                              {CONTROL_WBBLUE, &REZ294IVO::SetChipWBBlue, camblue2green}};
  // Stops at the first failure and skips controls the camera lacks, so one without colour controls
  // gets only offset and gain. The colour setters resend the whole gain command themselves; the
  // gain call at the end covers the cameras that skipped them.
  for (const Setting& s : settings) {
    if (IsChipHasFunction(s.id) != 0) continue;
    const uint32_t r = (this->*s.set)(handle, s.value);
    if (r != 0) return r;
  }
  const uint32_t gain = IsChipHasFunction(CONTROL_GAIN);
  return gain == 0 ? SetChipGain(handle, camgain) : gain;
}

uint32_t REZ294IVO::IsChipHasFunction(CONTROL_ID id) {
  if (listed(kControls, id)) return 0;
  // A colour camera answers this query with its pattern code, 4, instead of 0.
  if (IsColor && id == 20) return debayerformat;
  if (IsColor && listed(kColourControls, id)) return 0;
  hvxccd_log(4, "HVXCCD|REZ294Ivo|IsChipHasFunction| IsChipHasFunction , %d", static_cast<int>(id));
  return kFail;
}

uint32_t REZ294IVO::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  return rangeFromTable(kRanges, id, min, max, step);
}

uint32_t REZ294IVO::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  double v = 0;
  uint16_t h = 0;
  // In read mode 1, gains under 200 map to 1400 and up, so 100 gives 1500; from 200 on the high
  // setting `h` takes over and 500 gives 300 / 1.687, cut to 177. The cap matters near the end of
  // the range, where 3621 would give 2027. In read mode 0 the change comes at 1600: 1599 goes out
  // as it is, 1600 as 0 with `h` 1, and 3621 as 2021.
  if (readmode == 1) {
    if (gain < 200) {
      v = 1400 + gain;
    } else {
      v = (gain - 200) / 1.687;
      h = 1;
    }
    v = std::min(v, 2022.0);
  } else if (gain < 1600) {
    v = gain;
  } else {
    v = gain - 1600;
    h = 1;
  }
  const uint16_t t = gain == 3624 ? 3 : gain == 3623 ? 2 : gain == 3622 ? 1 : 0;
  hvxccd_log(4, "HVXCCD|REZ294IVO|SetChipGain|gain %f v %d h %d t %d", gain, static_cast<int>(v), h, t);
  // One command carries the gain and all three colour values, which is why the white-balance
  // setters below store theirs and then come through here with the current gain.
  LowLevelA4_EX(handle, low16(v), low16(camred2green), 0, low16(camgreen), 0, low16(camblue2green), t, h);
  return 0;
}

uint32_t REZ294IVO::SetChipWBRed(hvxccd_handle* handle, double red) {
  camred2green = red;
  SetChipGain(handle, camgain);
  return 0;
}

uint32_t REZ294IVO::SetChipWBGreen(hvxccd_handle* handle, double green) {
  camgreen = green;
  SetChipGain(handle, camgain);
  return 0;
}

uint32_t REZ294IVO::SetChipWBBlue(hvxccd_handle* handle, double blue) {
  camblue2green = blue;
  SetChipGain(handle, camgain);
  return 0;
}

uint32_t REZ294IVO::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  LowLevelA8(handle, low16(offset), 0, 0, 0, 0, 0);
  return 0;
}

uint32_t REZ294IVO::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  camtime = microseconds;
  // Marks a pending change, which makes the frame calls consider skipping a frame.
  isexposureupdate = 1;
  // The floor is written back to `camtime`, so later readers of that member see 50, not the
  // shorter time asked for.
  if (camtime < 50) camtime = 50;
  LowLevelA3(handle, static_cast<uint32_t>(hvxccd_saturate(camtime, 0, std::numeric_limits<uint32_t>::max())));
  return 0;
}

uint32_t REZ294IVO::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) {
  if (IsChipHasFunction(CONTROL_USBTRAFFIC) != 0) return kFail;
  usbtraffic = traffic;
  LowLevelA5(handle, static_cast<uint8_t>(traffic));
  return 0;
}

uint32_t REZ294IVO::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  if (bits != 8 && bits != 16) return kFail;
  // Sample depth and image depth change together. chipBytes and the row corrections take their
  // bytes a pixel from `chipoutputbits`, so the next transfer is expected at the new size.
  chipoutputbits = cambits = bits;
  return static_cast<uint32_t>(LowLevelA7(handle, bits == 16 ? 1 : 0));
}

uint32_t REZ294IVO::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  uint32_t factor = 1;
  CONTROL_ID control = static_cast<CONTROL_ID>(21);
  // Pairs without a case, such as 1 x 2, are treated as 1 x 1. A bin whose control is missing
  // returns the failure and leaves the bins as they were. Nothing is sent: binning changes only
  // the kept geometry.
  switch (xbin * 10 + ybin) {
    case 22: factor = 2; control = static_cast<CONTROL_ID>(22); break;
    case 33: factor = 3; control = static_cast<CONTROL_ID>(23); break;
    case 44: factor = 4; control = static_cast<CONTROL_ID>(24); break;
    default: break;
  }
  const uint32_t available = IsChipHasFunction(control);
  if (available == 0) camxbin = camybin = factor;
  UpdateEffectiveArea();
  return available;
}

uint32_t REZ294IVO::SetFocusSetting(hvxccd_handle*, uint32_t, uint32_t) {
  camxbin = camybin = 1;
  camx = 728;
  camy = 512;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  return 0;
}

uint32_t REZ294IVO::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                      uint32_t ysize) {
  // The region is in binned pixels, so it is checked before being multiplied up to sensor pixels.
  if (!regionFitsSensor(x, y, xsize, ysize)) {
    hvxccd_log(4, "HVXCCD|REZ294IVO|SetChipResolution|x + xsize > %d || y + ysize > %d", ccdimagew, ccdimageh);
    return kFail;
  }
  // Within the sensor, every product fits 32 bits.
  const uint32_t sx = x * camxbin, sy = y * camybin, sxsize = xsize * camxbin, sysize = ysize * camybin;
  const bool live = streammode == 1;
  const uint32_t outx = elevenM() ? kW11 : kW47;
  // Live frames are full-width rows of the band the camera is told; single frames the whole
  // chip. The region is shifted in them by the margins (live) or the overscan (single frames
  // without it).
  const uint32_t outy = live ? sysize + static_cast<uint32_t>(topmargin + bottommargin) : elevenM() ? kH11 : kH47;
  // A live 11M region of 1000 x 800 at 100, 200 has a band of 800 + 28 = 828 rows and starts at
  // column 148, row 28: the camera is told to begin at row 200, so only the margin is left to
  // skip. As a single frame without overscan it starts at 136, 228 in the whole 4212 x 2850 chip.
  const uint64_t startx = live             ? uint64_t{sx} + static_cast<uint32_t>(leftmargin)
                          : ignoreoverscan ? uint64_t{sx} + onlyStartX
                                           : sx;
  const uint64_t starty = live             ? static_cast<uint32_t>(topmargin)
                          : ignoreoverscan ? uint64_t{sy} + static_cast<uint32_t>(topmargin)
                                           : sy;
  // A region the shift pushes past the chip output cannot be delivered where it was asked.
  if (startx + sxsize > outx || starty + sysize > outy) {
    hvxccd_log(4, "HVXCCD|REZ294IVO|SetChipResolution|the region at %d %d of %d x %d leaves the chip output %dx%d",
               static_cast<int>(startx), static_cast<int>(starty), sxsize, sysize, outx, outy);
    return kFail;
  }
  // Nothing has been changed up to here, so a refused region leaves the former one in force.
  sensorroix = static_cast<int32_t>(sx);
  sensorroiy = static_cast<int32_t>(sy);
  sensorroixsize = static_cast<int32_t>(sxsize);
  sensorroiysize = static_cast<int32_t>(sysize);
  chipoutputx = chipoutputy = 0;
  chipoutputsizex = outx;
  chipoutputsizey = outy;
  roixstart = static_cast<uint32_t>(startx);
  roiystart = static_cast<uint32_t>(starty);
  roixsize = sxsize;
  roiysize = sysize;
  // Only live frames are cut down by the camera, and only in rows; single frames need no command,
  // as the whole chip is transferred.
  if (live) LowLevelA2(handle, 0, 0, 0, static_cast<uint16_t>(chipoutputsizey), static_cast<uint16_t>(sensorroiy));
  keepLastRegion(x, y, xsize, ysize);
  // The image is reported at the bins.
  camx = xsize;
  camy = ysize;
  psize = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{chipoutputsizex} * chipoutputsizey * cambits / 8,
                                                   std::numeric_limits<uint32_t>::max()));
  hvxccd_log(4, "HVXCCD|REZ294IVO|SetChipResolution|chip output %dx%d roi %d %d %d %d", chipoutputsizex,
             chipoutputsizey, roixstart, roiystart, roixsize, roiysize);
  return 0;
}

uint32_t REZ294IVO::GetHVXCCDNumberOfReadModes(hvxccd_handle*, uint32_t* number) {
  if (!number) return kFail;
  *number = 2;
  return 0;
}

uint32_t REZ294IVO::GetHVXCCDReadModeResolution(hvxccd_handle*, uint32_t mode, uint32_t* width, uint32_t* height) {
  if (mode > 1) {
    if (width) *width = 0;
    if (height) *height = 0;
    return kFail;
  }
  // Asked of the table: the margins in use stay.
  const uint32_t m = Is_Pro_Cam ? mode : 0;
  const Margins& g = kMargins[m];
  if (width) *width = (m == 1 ? kW47 : kW11) - static_cast<uint32_t>(g.left + g.right);
  if (height) *height = (m == 1 ? kH47 : kH11) - static_cast<uint32_t>(g.top + g.bottom);
  return 0;
}

uint32_t REZ294IVO::GetHVXCCDReadModeName(hvxccd_handle*, uint32_t mode, char* name) {
  const bool known = mode == 0 || (mode == 1 && Is_Pro_Cam);
  const char* text = known ? kModeNames[mode] : "NON-EXIST";
  // `name` must hold at least 10 bytes, for "NON-EXIST" and its terminator. Mode 1 on a camera
  // that isn't Pro gives that text but still returns 0.
  if (name) std::memcpy(name, text, std::strlen(text) + 1);
  return mode <= 1 ? 0 : kFail;
}

uint32_t REZ294IVO::SetHVXCCDReadMode(hvxccd_handle*, uint32_t mode) {
  hvxccd_log(4, "HVXCCD | REZ294IVO | SetReadMode | START | modeNumber = %d", mode);
  uint32_t r = 0;
  if (mode == 0 || mode == 1) {
    // The margins change at once, but the FPGA image and sizes follow only with the next
    // InitChipRegs, so the two calls belong together.
    readmode = mode;
    initHardWareOutPutFixedPixels(mode);
    if (mode == 1 && !Is_Pro_Cam) {
      readmode = 0;
      initHardWareOutPutFixedPixels(0);
    }
  } else {
    r = kFail;
  }
  hvxccd_log(4, "HVXCCD | REZ294IVO | SetReadMode | END");
  return r;
}

uint32_t REZ294IVO::GetHVXCCDReadMode(hvxccd_handle*, uint32_t* mode) {
  if (!mode) return kFail;
  *mode = readmode;
  return 0;
}

uint32_t REZ294IVO::ReadDDRLevel(hvxccd_handle* handle, bool* ok) {
  uint8_t b[3] = {};
  const bool read = vendRXD_Ex(handle, 0xBC, 0, 4, b, 3) >= 0;
  if (ok) *ok = read;
  // A failed read gives 0, the same as an empty memory; only `ok` tells them apart.
  if (!read) return 0;
  // The three bytes count units of 512, lowest byte first: 0, 4, 0 means 1024 units, a level of
  // 524288.
  return (uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16) * 512;
}

uint32_t REZ294IVO::SetDDR(hvxccd_handle* handle, double value) {
  // Exactly 1 sends the pair InitChipRegs uses; any other value sends the single zero command.
  if (value == 1.0) {
    LowLevelA9(handle, 0xFF, 0);
    LowLevelA9(handle, 0x11, 0);
  } else {
    LowLevelA9(handle, 0, 0);
  }
  return 0;
}

uint32_t REZ294IVO::GetDDR(hvxccd_handle*) { return ddronoff; }

double REZ294IVO::GetDDRBufferValue(hvxccd_handle* handle) {
  return streammode == 1 ? static_cast<double>(ReadDDRLevel(handle)) : 0.0;
}

uint32_t REZ294IVO::BeginSingleExposure(hvxccd_handle* handle) {
  // Lowered first, since the loops in readDdrFrame end at once while it is raised.
  flagquit = 0;
  updateskipframes = 0;
  LowLevelA6(handle, 0);
  // The deadline in readDdrFrame counts from this moment, so time the caller spends before asking
  // for the frame is part of it.
  exposure_started_ms_ = hvxccd_getTimeMs();
  singleframestate = 1;
  return 0;
}

uint64_t REZ294IVO::chipBytes() const {
  // Samples take whole bytes, so 14 bits count as 16: 4212 x 2850 gives 24008400 bytes.
  return uint64_t{chipoutputsizex} * chipoutputsizey * ((chipoutputbits + 7) / 8 * 8) / 8;
}

bool REZ294IVO::readDdrFrame(hvxccd_handle* handle, uint64_t length) {
  // Works in stages: wait for the frame memory to fill and settle, read large blocks, take one
  // extra block, read the rest in small ones by a fresh level, then drop everything up to the head
  // and the 32 bytes after it. True means that at least `length` bytes of the frame lie at the
  // start of `rawarray`.
  uint8_t* raw = rawarray.get();
  const uint64_t capacity = rawarray_mem_len;
  uint64_t pos = 0;
  // The first head in the data, whether a read ends with it or it lies within the data, starts
  // the frame; from then on nothing restarts it, however its bytes or those after it read.
  bool found = false;
  uint64_t start = 0;     // where the frame begins in `rawarray`
  uint64_t searched = 0;  // the data before this have no head
  bool failed = false;
  const uint32_t pause = approxddrtarget > 2000 ? 300 : 100;
  int level_failures = 0;
  const auto level = [&]() -> int64_t {
    bool ok = false;
    const uint32_t l = ReadDDRLevel(handle, &ok);
    // One good reading clears the count, so only ten failures in a row end the read. The level is
    // also kept in `ddrbuffercap`.
    level_failures = ok ? 0 : level_failures + 1;
    if (level_failures >= kFailuresInARow) failed = true;
    ddrbuffercap = l;
    return l;
  };
  // A frame that never reaches the target is given up once the exposure and the transport's
  // margin have passed since the exposure began (the caller may have waited the exposure out
  // before this read): the stop request then also ends the caller's wait. Without a started
  // exposure the count begins with the read.
  const uint32_t started = exposure_started_ms_.value_or(hvxccd_getTimeMs());
  // With the default 20000 microseconds this allows 20 + 5000 ms.
  const uint64_t deadline =
      static_cast<uint64_t>(hvxccd_saturate(camtime / 1000, 0, 0xFFFFFFFF)) + kTransportMarginMs;
  // The frame waited for until two readings of the level agree.
  int64_t now = level(), previous = -1;
  while (approxddrtarget > now && !flagquit && !failed) {
    if (hvxccd_getTimeMs() - started >= deadline) {
      hvxccd_log(4, "HVXCCD|REZ294IVO|GetSingleFrame|the DDR level stayed at %d, under the target %d, past the deadline",
                 static_cast<int>(now), static_cast<int>(approxddrtarget));
      // InitChipRegs looks at this flag after its set-up frame and fails the opening when it is
      // set.
      frame_memory_timed_out_ = true;
      flagquit = 1;
      return false;
    }
    previous = now;
    now = level();
    hvxccd_sleepMs(pause);
  }
  // Starting `previous` at -1 forces at least one more reading when the target was already met by
  // the first, so a level still rising isn't taken for the final one.
  while (now != previous && !flagquit && !failed) {
    previous = now;
    now = level();
    hvxccd_sleepMs(pause);
  }
  std::vector<uint8_t> block(kBlock);
  // One bulk read of up to `room` bytes: its length, or -1 after ten failures in a row or
  // with the camera gone.
  const auto read = [&](uint32_t room, int attempts) -> int64_t {
    for (int failures = 0; failures < attempts && !flagquit; ++failures) {
      uint32_t moved = 0;
      const uint32_t r = HVXCCDLibusbBulkTransfer(handle, 0x81, block.data(), room, &moved, 1000);
      if (r == 0) return std::min<uint32_t>(moved, room);
      // With the camera gone, further attempts would be pointless, so the loop ends without using
      // up the remaining ones.
      if (static_cast<int32_t>(r) == kNoDevice) break;
      hvxccd_log(4, "HVXCCD|REZ294IVO|GetSingleFrame|bulk read failure %d", static_cast<int32_t>(r));
    }
    return -1;
  };
  const auto append = [&](uint64_t n) {
    // What goes beyond the buffer is dropped, so `pos` never passes `capacity`.
    const uint64_t kept = std::min(n, capacity - pos);
    std::memcpy(raw + pos, block.data(), static_cast<size_t>(kept));
    pos += kept;
  };
  // A head lying whole in the data before `end`.
  const auto seek = [&](uint64_t end) {
    if (found) return;
    const uint64_t at = hvxccd_findFrameHead(raw, searched, end);
    if (at < end) {
      found = true;
      start = at + 4;
    } else if (end >= 3) {
      // Steps back three bytes so that a head split between two reads is still found: after 100
      // bytes without one, the next search begins at 97.
      searched = std::max(searched, end - 3);
    }
  };
  // 81920 is five blocks, so about a fifth of the level is read here: 24000000 gives 292 - 3 = 289
  // reads of up to 16384 bytes. A level under 327680 skips the loop and leaves all to the later
  // reads.
  int64_t n = now / 81920 - 3;
  for (uint32_t pass = 1; n > 0 && !flagquit && !failed; ++pass) {
    // Keeps `ddrbuffercap` current during a long read, and notices when the level can no longer be
    // read.
    if (pass % 100 == 0) level();
    const int64_t got = read(kBlock, kFailuresInARow);
    if (got < 0) {
      failed = true;
      break;
    }
    --n;
    // Too short to hold a head; such a read is not stored, though it counts as one of the reads.
    if (got <= 3) continue;
    const uint64_t at = pos;
    append(static_cast<uint64_t>(got));
    // A head within this read, before its last four bytes, comes first.
    seek(std::min(pos, at + static_cast<uint64_t>(got) - 1));
    // The search above stopped one byte short, so a head ending exactly with this read is left for
    // this test. The frame then starts with the next read, and the buffer can be refilled from 0
    // without moving data later.
    if (!found && ends_with_head(block.data(), static_cast<uint32_t>(got))) {
      // The frame starts after this read: what came before belongs to another.
      pos = 0;
      std::memset(raw, 0, static_cast<size_t>(std::min(length, capacity)));
      found = true;
      start = 0;
    }
  }
  if (!flagquit && !failed) {
    // A single attempt whose failure is accepted, unlike in the loops around it.
    const int64_t got = read(kBlock, 1);
    if (got > 0) append(static_cast<uint64_t>(got));
  }
  if (!flagquit && !failed) {
    const int64_t l = level();
    // Near the end the count follows what is left: a level of 204800 gives 100 - 50 = 50 reads,
    // 51200 gives 25 - 1 = 24. The larger allowance begins at 104448, where it still leaves one
    // read.
    int64_t m = l > 104447 ? l / 2048 - 50 : l / 2048 - 1;
    while (m > 0 && !flagquit && !failed) {
      const int64_t got = read(kTailBlock, kFailuresInARow);
      if (got < 0) {
        failed = true;
        break;
      }
      --m;
      append(static_cast<uint64_t>(got));
    }
  }
  if (flagquit || failed) {
    hvxccd_log(4, "HVXCCD|REZ294IVO|GetSingleFrame|read ended: stop %d failure %d", static_cast<int>(flagquit.load()),
               failed);
    return false;
  }
  // Covers the small reads and the last byte left out earlier; it does nothing once a head is
  // known. Without a head the data are taken from their beginning.
  seek(pos);
  if (start > 0) {
    std::memmove(raw, raw + start, static_cast<size_t>(pos - start));
    pos -= start;
  }
  if (pos < kLeadingBytes) return false;
  std::memmove(raw, raw + kLeadingBytes, static_cast<size_t>(pos - kLeadingBytes));
  pos -= kLeadingBytes;
  // Data beyond `length` are harmless and ignored by the caller, but a frame with missing rows is
  // refused.
  if (pos < length) {
    hvxccd_log(4, "HVXCCD|REZ294IVO|GetSingleFrame|short frame %d of %d", static_cast<int>(pos),
               static_cast<int>(length));
    return false;
  }
  return true;
}

void REZ294IVO::blankEdges(uint8_t* frame, uint32_t width, uint32_t height, uint32_t pixel_bytes) {
  if (!frame || width == 0 || height == 0) return;
  const size_t row = size_t{width} * pixel_bytes;
  // Limits both strips to the frame, so one smaller than 26 rows or 4 columns is cleared
  // completely instead of being written outside its bounds.
  const uint32_t blank = std::min(height, kBlankRows);
  std::memset(frame + row * (height - blank), 0, row * blank);
  const size_t tail = size_t{std::min(width, kBlankPixels)} * pixel_bytes;
  for (uint32_t r = 0; r < height; ++r) std::memset(frame + row * (r + 1) - tail, 0, tail);
}

void REZ294IVO::exchangeRowPairs(uint8_t* frame, uint32_t width, uint32_t height, uint32_t pixel_bytes) {
  if (!frame || width == 0) return;
  const size_t row = size_t{width} * pixel_bytes;
  std::vector<uint8_t> scratch(row);
  // Rows 1 and 2, 3 and 4 ...; the last row of an even height has no partner and stays.
  for (uint32_t r = 1; r + 1 < height; r += 2) {
    uint8_t* a = frame + row * r;
    std::memcpy(scratch.data(), a, row);
    std::memcpy(a, a + row, row);
    std::memcpy(a + row, scratch.data(), row);
  }
}

void REZ294IVO::repairColumns(uint8_t* frame, uint32_t width, uint32_t height, uint32_t pixel_bytes, bool eleven_m) {
  // The 11M mode overwrites columns 28 to 31 with 14 to 17, the other 64 to 76 with 32 to 44.
  // Source and target never overlap, so a plain copy will do; narrower frames are left alone.
  const uint32_t to = eleven_m ? 28 : 64, from = eleven_m ? 14 : 32, count = eleven_m ? 4 : 13;
  if (!frame || width < to + count) return;
  const size_t row = size_t{width} * pixel_bytes;
  for (uint32_t r = 0; r < height; ++r) {
    uint8_t* p = frame + row * r;
    std::memcpy(p + size_t{to} * pixel_bytes, p + size_t{from} * pixel_bytes, size_t{count} * pixel_bytes);
  }
}

void REZ294IVO::Debayer47M(const uint8_t* source, uint32_t width, uint32_t height, uint32_t bits,
                           uint8_t* destination, uint32_t) {
  if (bits != 8 || !source || !destination || width == 0 || height == 0) return;
  const size_t w = width, out_row = 3 * w;
  std::vector<uint8_t> copy;
  // The output is three times as large as the input, so working in place would overwrite samples
  // still to be read. The copy has to be made before the clearing below.
  if (source == destination) {
    copy.assign(source, source + w * height);
    source = copy.data();
  }
  std::memset(destination, 0, out_row * std::min<uint32_t>(height, 4));
  std::memset(destination + out_row * (height - 1), 0, out_row);
  // Also keeps `height - 8` and `width / 4 - 2` from wrapping below zero.
  if (height <= 8 || width / 4 < 2) return;
  // Each tile reads from two samples before it to two after it, so the outermost columns get no
  // tile: a width of 8432 gives 2106 tiles, which write columns 4 to 8427.
  const uint32_t tiles = width / 4 - 2;
  for (uint32_t y0 = 4; y0 < height - 8; y0 += 4) {
    // Rows y0 - 2 to y0 + 5 of the input.
    const uint8_t* r[8];
    for (int d = 0; d < 8; ++d) r[d] = source + w * (y0 - 2 + d);
    // Offsets are relative to the tile's corner and run from -2 to 5 both ways; the added 2 turns
    // a row offset into an index of `r`.
    const auto X = [&](int dy, int dx, uint32_t x0) -> uint32_t { return r[dy + 2][x0 + dx]; };
    uint8_t* o[4];
    for (int d = 0; d < 4; ++d) o[d] = destination + out_row * (y0 + d);
    for (uint32_t i = 0; i < tiles; ++i) {
      const uint32_t x0 = 4 + 4 * i;
      const auto put = [&](int row, int k, uint32_t b0, uint32_t b1, uint32_t b2) {
        uint8_t* p = o[row] + 3 * size_t{x0 + k};
        p[0] = static_cast<uint8_t>(b0);
        p[1] = static_cast<uint8_t>(b1);
        p[2] = static_cast<uint8_t>(b2);
      };
      const auto avg = [](uint32_t a, uint32_t b) { return (a + b) >> 1; };
      // Every output pixel has one or more bytes taken straight from samples. In the upper two
      // rows, columns 2 and 3 need the middle byte averaged from two neighbours and the last one
      // weighted from four; in the lower two rows, columns 0 and 1 need the middle and the first.
      put(0, 0, X(0, -1, x0), X(0, 0, x0), X(-1, 0, x0));
      put(0, 1, X(0, 2, x0), X(0, 1, x0), X(-1, 1, x0));
      // The weights 1/2, 1/5, 1/5 and 1/10 add up to 1, and each term is cut on its own: four
      // samples of 100 give 100, four of 255 give 127 + 51 + 51 + 25 = 254, so the sum fits a
      // byte.
      put(0, 2, X(0, 2, x0), avg(X(-1, 2, x0), X(0, 1, x0)),
          X(-1, 1, x0) / 2 + X(-2, 0, x0) / 5 + X(2, 4, x0) / 5 + X(3, 5, x0) / 10);
      put(0, 3, X(0, 3, x0), avg(X(-1, 3, x0), X(0, 4, x0)),
          X(-1, 4, x0) / 2 + X(-2, 5, x0) / 5 + X(2, 1, x0) / 5 + X(3, 0, x0) / 10);
      put(1, 0, X(1, -1, x0), X(1, 0, x0), X(2, 0, x0));
      put(1, 1, X(1, 2, x0), X(1, 1, x0), X(2, 1, x0));
      put(1, 2, X(1, 2, x0), avg(X(2, 2, x0), X(1, 1, x0)),
          X(2, 1, x0) / 2 + X(-1, 4, x0) / 5 + X(3, 0, x0) / 5 + X(-2, 5, x0) / 10);
      put(1, 3, X(1, 3, x0), avg(X(2, 3, x0), X(1, 4, x0)),
          X(2, 4, x0) / 2 + X(3, 5, x0) / 5 + X(-1, 1, x0) / 5 + X(-2, 0, x0) / 10);
      put(2, 0, X(1, -1, x0) / 2 + X(0, -2, x0) / 5 + X(4, 2, x0) / 5 + X(5, 3, x0) / 10,
          avg(X(1, 0, x0), X(2, -1, x0)), X(2, 0, x0));
      put(2, 1, X(1, 2, x0) / 2 + X(0, 3, x0) / 5 + X(4, -1, x0) / 5 + X(5, -2, x0) / 10,
          avg(X(1, 1, x0), X(2, 2, x0)), X(2, 1, x0));
      put(2, 2, X(1, 2, x0), X(2, 2, x0), X(2, 1, x0));
      put(2, 3, X(1, 3, x0), X(2, 3, x0), X(2, 4, x0));
      put(3, 0, X(4, -1, x0) / 2 + X(5, -2, x0) / 5 + X(1, 2, x0) / 5 + X(0, 3, x0) / 10,
          avg(X(4, 0, x0), X(3, -1, x0)), X(3, 0, x0));
      put(3, 1, X(4, 2, x0) / 2 + X(1, -1, x0) / 5 + X(5, 3, x0) / 5 + X(0, -2, x0) / 10,
          avg(X(4, 1, x0), X(3, 2, x0)), X(3, 1, x0));
      put(3, 2, X(4, 2, x0), X(3, 2, x0), X(3, 1, x0));
      put(3, 3, X(4, 3, x0), X(3, 3, x0), X(3, 4, x0));
    }
  }
}

uint32_t REZ294IVO::deliverRaw(uint8_t* frame, bool live_frame, bool high_bytes) {
  if (debayeronoff && fpgamode != 12 && fpgamode != 14) {
    hvxccd_log(4, "HVXCCD|REZ294IVO||RRGG Error");
    return kFail;
  }
  Frame_Step step = chipFrameStep();
  // Set for 8-bit images made from wider samples: the samples are then described as 16 bits, of
  // which the high byte is delivered.
  step.high_bytes = high_bytes;
  if (high_bytes) step.bits = 16;
  // The tile-wise conversion above handles 8-bit samples only, so single frames, 16-bit images and
  // the 14-bit image keep the step's own setting.
  if (live_frame && debayeronoff && fpgamode == 12 && cambits == 8) step.demosaic = &REZ294IVO::Debayer47M;
  return deliverFrame(step, frame);
}

bool REZ294IVO::imageFitsMemory() const {
  // The caller's buffer holds the memory length: three bytes a pixel of the 47M chip. A
  // colour image of two-byte samples can be larger (most of the 47M chip at 16 bits).
  const uint64_t width = roixsize / std::max<uint32_t>(camxbin, 1), height = roiysize / std::max<uint32_t>(camybin, 1);
  // The whole 8432 x 5648 chip in colour takes 142871808 bytes at 8 bits, within the 147125808 of
  // GetChipMemoryLength, but 285743616 at 16 bits.
  const uint64_t image = width * height * (debayeronoff ? 3 : 1) * ((cambits + 7) / 8);
  if (image <= rawarray_mem_len) return true;
  hvxccd_log(4, "HVXCCD|REZ294IVO||the image of %d bytes exceeds the memory length %d", static_cast<int>(image),
             static_cast<int>(rawarray_mem_len));
  return false;
}

uint32_t REZ294IVO::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                   uint32_t* channels, uint8_t* frame) {
  hvxccd_log(4, "HVXCCD|REZ294IVO|GetSingleFrame|START");
  // Cleared before any early return, so that the flag speaks only of this call.
  frame_memory_timed_out_ = false;
  if (!width || !height || !bpp || !channels) return kFail;
  if (!singleFrameOutputs("REZ294IVO", width, height, bpp, channels)) return kFail;
  badframenum = updatePending() ? updateskipframes : 0;
  // Nothing is read for an image the caller's buffer cannot hold; the stop request
  // ends the caller's wait.
  if (!imageFitsMemory()) return noFrame();
  const uint32_t w = chipoutputsizex, h = chipoutputsizey;
  const uint32_t pixel = (chipoutputbits + 7) / 8;
  const uint64_t length = chipBytes();
  uint8_t* raw = rawarray.get();
  if (!frame || !raw || !roiarray || length > rawarray_mem_len) return kFail;
  std::memset(raw, 0, static_cast<size_t>(length));
  // The camera stores the whole chip, whatever part of it the image is.
  const uint64_t full = uint64_t{w} * h * pixel;
  // The wait aims a little below a full frame: 24008400 bytes give a target of 23496300. A very
  // small output gets the floor of 10 rather than a negative target, which would be met at once.
  approxddr = static_cast<int64_t>(full) - 512000;
  approxddrtarget = approxddr <= 110 ? 10 : approxddr - 100;
  if (!readDdrFrame(handle, length)) return kFail;
  // Blanking comes first and works on the rows in the order the camera sent them; the row exchange
  // belongs to the 11M mode alone. All of this happens on the whole chip, before deliverRaw cuts
  // out the region.
  blankEdges(raw, w, h, pixel);
  if (elevenM()) exchangeRowPairs(raw, w, h, pixel);
  swapChipBytes(raw);
  repairColumns(raw, w, h, pixel, elevenM());
  const uint32_t r = deliverRaw(frame, false, false);
  if (r != 0) return r;
  singleframestate = 5;
  hvxccd_log(4, "HVXCCD|REZ294IVO|GetSingleFrame|END");
  return 0;
}

uint32_t REZ294IVO::BeginLiveExposure(hvxccd_handle* handle) {
  // Offset, colour and gain are sent again before the stream is armed, so that the first frames
  // already carry them.
  ReSetParams2cam(handle);
  armLiveEngine(handle);
  // One frame is dropped after a setting change in live mode; BeginSingleExposure sets this to 0,
  // as a single frame has no successor to wait for.
  updateskipframes = 1;
  return 0;
}

uint32_t REZ294IVO::StopLiveExposure(hvxccd_handle* handle) {
  // The asynchronous stream is stopped before the state it ran under is reset.
  StopAsyncLive(handle);
  liverunning = 0;
  flagquit = 1;
  lastx = lasty = lastxsize = lastysize = lastcambits = 0;
  return 0;
}

uint32_t REZ294IVO::GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                 uint32_t* channels, uint8_t* frame) {
  if (!width || !height || !bpp || !channels || !frame) return kFail;
  if (!regionFits()) {
    hvxccd_log(4, "HVXCCD|REZ294IVO|GetLiveFrame|the region leaves the chip output");
    return kFail;
  }
  camchannels = debayeronoff ? 3 : 1;
  // Size, depth and channels are reported even when no frame turns out to be ready.
  reportSize(width, height);
  *bpp = cambits;
  *channels = camchannels;
  badframenum = updatePending() ? updateskipframes : 0;
  const uint64_t length = chipBytes();
  uint8_t* raw = rawarray.get();
  if (!raw || !roiarray || length > rawarray_mem_len || !imageFitsMemory()) return kFail;
  // A whole frame overwrites the raw frame; without one takeRawFrame leaves it zeroed.
  if (!takeRawFrame(handle, length)) {
    // Gives way for a moment on longer exposures, where a caller polling for the next frame would
    // otherwise spin.
    if (camtime >= 10000) hvxccd_sleepMs(1);
    return kFail;
  }
  ++skipframecount;
  // With `badframenum` 1, the first frame counts to 1 and is dropped, the second to 2 and is
  // delivered. A dropped frame returns its byte length, neither 0 nor -1, so only 0 means that
  // `frame` was filled.
  if (skipframecount <= badframenum) {
    hvxccd_log(4, "HVXCCD|REZ294IVO|GetLiveFrame|DROPFRAME : SKIP one frame");
    return static_cast<uint32_t>(length);
  }
  skipframecount = 0;
  const uint32_t pixel = (chipoutputbits + 7) / 8;
  // With GPS on, the camera's record stays over the image's first rows as it came.
  const uint64_t image = uint64_t{*width} * *height * ((cambits + 7) / 8) * camchannels;
  // The record is eleven times the row width in bytes, 46332 for the 11M mode, held to the
  // transfer, the image and 440000. It is saved before the samples are swapped and put back after
  // delivery, which would otherwise alter it.
  const size_t gps = isGPSOn == 1 ? static_cast<size_t>(std::min<uint64_t>(
                                        {uint64_t{kGpsRows} * chipoutputsizex, length, image, 440000}))
                                  : 0;
  if (gps) std::memcpy(gpsarray.get(), raw, gps);
  swapChipBytes(raw);
  if (elevenM()) exchangeRowPairs(raw, chipoutputsizex, chipoutputsizey, pixel);
  const uint32_t r = deliverRaw(frame, true, cambits == 8 && chipoutputbits > 8);
  if (r != 0) return r;
  if (gps) std::memcpy(frame, gpsarray.get(), gps);
  return 0;
}

std::unique_ptr<HVXBASE> new_REZ294IVO(uint8_t color, uint8_t variant) {
  // `variant` becomes the Pro flag, so any non-zero value enables the second read mode.
  return std::make_unique<REZ294IVO>(color, variant);
}
