/*
 * Runs a 1280 x 1024 sensor of 8-bit samples as a video stream, set up through sensor registers.
 * SetChipResolution writes the readout window, then has UpdateParameters restart the transfers for
 * the new frame size. Exposure is counted in sensor rows, whose duration follows from window
 * width, blanking and pixel clock, so the speed and traffic setters end by computing it anew. The
 * row noise switch is only stored and takes hold with the next region.
 */
#include "sdk/hvxccd/src/HVX5II.h"

#include <algorithm>
#include <array>
#include <memory>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kWidth = 1280, kHeight = 1024;
constexpr uint32_t kRowNoiseColumns = 1312;  // the window with the dark columns at both ends
constexpr uint32_t kRowNoiseLeft = 15;       // dark columns left of the image
constexpr double kSensorRows = 15000;        // the longest exposure the sensor times, in rows

// Register 0x35 by gain step: four bands of the sensor's analog and digital gain.
constexpr std::array<uint16_t, 73> make_gain_table() {
  std::array<uint16_t, 73> t{};
  for (int i = 0; i <= 27; ++i) t[i] = static_cast<uint16_t>(i + 4);
  for (int i = 28; i <= 42; ++i) t[i] = static_cast<uint16_t>(81 + i - 28);
  for (int i = 43; i <= 68; ++i) t[i] = static_cast<uint16_t>(1742 + i - 43);
  for (int i = 69; i <= 72; ++i) t[i] = static_cast<uint16_t>(1788 + i - 69);
  return t;
}
constexpr std::array<uint16_t, 73> kGainTable = make_gain_table();

}  // namespace

HVX5II::HVX5II() {
  usbep = 0x82;
  intinlen = 64;
  cambits = 8;
  camx = kWidth;
  camy = kHeight;
  camchannels = 1;
  usbtraffic = 30;
  usbspeed = 0;
  camtime = 20000;
  camgain = 50;
  ccdchipw = 6.66;
  ccdchiph = 5.32;
  ccdimagew = kWidth;
  ccdimageh = kHeight;
  ccdpixelw = ccdpixelh = 5.2;
  flagquit = 1;
  streammode = 1;
  forceBinUpdate = 0;
  rowNoiseMode = 0;
  hvx5iiguideportonoff = 1;
  emulate16bit = 0;
}

HVX5II::~HVX5II() = default;

uint32_t HVX5II::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  hvxccd_log(4, "HVXCCD|HVX5II|SetChipExposeTime|SetChipExposeTime %f", microseconds);
  camtime = microseconds;
  isexposureupdate = 1;
  // The time of one pixel in microseconds; a speed other than 1 or 2 counts as 12 pixels a
  // microsecond.
  const double p = 1.0 / (usbspeed == 2 ? 48 : usbspeed == 1 ? 24 : 12);
  const double columns = readRegister(handle, 0x04);
  const double blanking = readRegister(handle, 0x05);
  readRegister(handle, 0x09);
  const double delay = readRegister(handle, 0x0C);
  // Register 0x04 holds the window width less one. At speed 0, with 1280 columns and a blanking of
  // 1509, a row takes (1280 + 242 + 1492) / 12, about 251.2 microseconds.
  const double row = ((columns + 1) + 242 + (blanking - 17)) * p;
  const double longest = kSensorRows * row - 180 * p - 4 * delay * p;
  const auto t = static_cast<uint32_t>(hvxccd_saturate(microseconds, 0, 0xFFFFFFFF));
  if (t > longest) {
    // The sensor stays at 15000 rows and the timer gets the rest in whole milliseconds. With the
    // row of 251.2 microseconds and a delay of 0, 10 s leaves 10000000 - 3767485 = 6232515, sent
    // as 6232.
    writeRegister16(handle, 0x09, static_cast<int64_t>(kSensorRows));
    const auto beyond = static_cast<uint64_t>(hvxccd_saturate(t - longest, 0, 0xFFFFFFFF));
    sendExposureTimer(handle, beyond / 1000);
  } else {
    // Set to 0 so that the timer of an earlier, longer exposure does not add to this one.
    sendExposureTimer(handle, 0);
    hvxccd_sleepMs(10);
    // An exposure of 20000 microseconds comes to about 79.7 rows of 251.2. A count of 0 is raised
    // to 1 below.
    const int64_t rows = row > 0 ? hvxccd_saturate((180 * p + t + 4 * delay * p) / row, 0, 0xFFFF) : 0;
    writeRegister16(handle, 0x09, rows == 0 ? 1 : rows);
  }
  return 0;
}

uint32_t HVX5II::SetChipGain(hvxccd_handle* handle, double gain) {
  const double g = std::clamp(gain, 0.0, 100.0);
  hvxccd_log(4, "HVXCCD|HVX5II|SetChipGain|SetChipGain %f", g);
  camgain = g;
  isgainupdate = 1;
  // The index is cut, not rounded: gain 50 gives index 36 and code 89, gain 99 index 71, and gain
  // 100 index 72 and code 1791.
  const auto index = static_cast<size_t>(g / 100 * 72);
  return static_cast<uint32_t>(i2cWrite16(handle, 0x35, kGainTable[std::min<size_t>(index, 72)]));
}

uint32_t HVX5II::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                   uint32_t ysize) {
  hvxccd_log(4, "HVXCCD|HVX5II|SetChipResolution|SetChipResolution x=%d y=%d xsize=%d ysize=%d", x, y, xsize,
             ysize);
  // Tested against the sensor and not camx and camy, which are overwritten below with the region's
  // size; measured by those, a small region could not grow again.
  if (!regionWithin(x, y, xsize, ysize, camxbin, camybin, kWidth, kHeight)) {
    hvxccd_log(4,
               "HVXCCD|HVX5II|SetChipResolution|(x + xsize) * camxbin > HVX5II_MAX_WIDTH || (y + ysize) * "
               "camybin > HVX5II_MAX_HEIGHT");
    return kFail;
  }
  // A changed row noise mode needs other registers for the same region, so it has to defeat this
  // short cut.
  if (sameWindow(x, y, xsize, ysize) && rowNoiseMode == lastRowNoiseMode) {
    hvxccd_log(4, "HVXCCD|HVX5II|SetChipResolution|the resolution params seems like the last time");
    return 0;
  }
  isresolutionupdate = 1;
  // Within the sensor, so every product below fits in 32 bits.
  chipoutputy = y * camybin;
  chipoutputsizey = ysize * camybin;
  if (rowNoiseMode == 1) {
    // The full 1312 columns are read whatever the region's width, and roixstart marks the cut: x =
    // 100 at bin 1 gives 115. Register 0x09 also holds the row count of SetChipExposeTime, so the
    // exposure has to be set again afterwards.
    chipoutputx = 0;
    chipoutputsizex = kRowNoiseColumns;
    writeRegister16(handle, 0x09, 200);
    writeRegister16(handle, 0x01, chipoutputy + 8);
    writeRegister16(handle, 0x02, 0);
    writeRegister16(handle, 0x03, int64_t{chipoutputsizey} - 1);
    writeRegister16(handle, 0x04, kRowNoiseColumns - 1);
    roixstart = x * camxbin + kRowNoiseLeft;
  } else {
    chipoutputx = x * camxbin;
    chipoutputsizex = xsize * camxbin;
    writeRegister16(handle, 0x01, chipoutputy + 8);
    writeRegister16(handle, 0x02, chipoutputx + 16);
    writeRegister16(handle, 0x03, int64_t{chipoutputsizey} - 1);
    writeRegister16(handle, 0x04, int64_t{chipoutputsizex} - 1);
    roixstart = 0;
  }
  writeRegister16(handle, 0x22, 0);
  writeRegister16(handle, 0x23, 0);
  // The single-frame road takes the dark columns off each row of this readout.
  resolutionflag5ii = rowNoiseMode;
  roiystart = 0;
  roixsize = camx = xsize * camxbin;
  roiysize = camy = ysize * camybin;
  lastRowNoiseMode = rowNoiseMode;
  UpdateParameters(handle);
  recordWindow(x, y, xsize, ysize, "HVX5II");
  return 0;
}

void HVX5II::UpdateParameters(hvxccd_handle* handle) {
  // Sized by the window read out, not by the region: with row noise on, 1024 rows of 8 bits are
  // 1312 x 1024 = 1343488 bytes.
  const uint64_t bytes = uint64_t{chipoutputsizex} * chipoutputsizey * chipoutputbits / 8;
  InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, chipoutputbits, static_cast<uint32_t>(bytes));
  BeginAsyQCamLive(handle);
  beginVideo(handle);
  islive = 1;
}

uint32_t HVX5II::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) {
  hvxccd_log(4, "HVXCCD|HVX5II|SetChipUSBTraffic|SetChipUSBTraffic %d", traffic);
  isusbtrafficupdate = 1;
  usbtraffic = traffic;
  cutExposureShort(handle, 1000);
  // Traffic 30 becomes a blanking of 1509. More blanking makes each row longer, so the row count
  // for camtime has to be worked out again.
  const int r = writeRegister16(handle, 0x05, int64_t{traffic} * 50 + 9);
  return static_cast<uint32_t>(r) | SetChipExposeTime(handle, camtime);
}

uint32_t HVX5II::DeChipRowNoise(hvxccd_handle*, uint32_t value) {
  hvxccd_log(4, "HVXCCD|HVX5II|DeChipRowNoise|DeChipRowNoise %d", value);
  rowNoiseMode = value == 1 ? 1 : 0;
  return 0;
}

uint32_t HVX5II::SetChipSpeed(hvxccd_handle* handle, uint32_t speed) {
  hvxccd_log(4, "HVXCCD|HVX5II|SetChipSpeed|SetChipSpeed %d", speed);
  isspeedupdate = 1;
  const uint8_t byte = streammode == 1 ? static_cast<uint8_t>(std::min<uint32_t>(speed, 255)) : 0;
  // Stored before SetChipExposeTime runs, which takes the pixel time from it. Outside stream mode
  // 1 the speed asked for is replaced by 0.
  usbspeed = byte;
  const int r = vendTXD(handle, 0xC8, &byte, 1);
  return static_cast<uint32_t>(r) | SetChipExposeTime(handle, camtime);
}

uint32_t HVX5II::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  hvxccd_log(4, "HVXCCD|HVX5II|SetChipBitsMode|SetChipBitsMode %d", bits);
  // The sensor has 8-bit samples only.
  isdepthupdate = 1;
  cambits = 8;
  const uint8_t byte = 0;
  vendTXD(handle, 0xCD, &byte, 1);
  SetChipResolution(handle, lastx, lasty, lastxsize, lastysize);
  return ReSetParams2cam(handle);
}

// Accepts a focus request without changing the window or sending anything.
uint32_t HVX5II::SetFocusSetting(hvxccd_handle*, uint32_t, uint32_t) { return 0; }

std::unique_ptr<HVXBASE> new_HVX5II() { return std::make_unique<HVX5II>(); }
