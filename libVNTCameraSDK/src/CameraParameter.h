#pragma once
// The parameter block of a camera session: every setting the user can change, saved as the
// body of a parameter file and re-applied to the device whenever its stream opens. The byte
// layout is that of the files (little-endian); the static_asserts hold the struct to it.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {

static_assert(std::endian::native == std::endian::little);

constexpr uint32_t kParameterMagic = 0xAB673EF1;
constexpr uint32_t kParameterVersion = 3;
constexpr uint32_t kLutEntries = 4096;  // 16-bit entries of one custom lookup table

// A measuring window is stored with the resolution and mirrors it was set for.
struct tWindowResolution {
  ResolutionDesc resolution;
  int32_t mirrorHorizontal;
  int32_t mirrorVertical;
};
static_assert(sizeof(tWindowResolution) == 100);

struct tCrosshair {
  int32_t x, y;
  uint32_t colour;  // 0x00BBGGRR
  int32_t shown;
};
static_assert(sizeof(tCrosshair) == 16);

struct tInputLine {
  uint8_t use;  // 0: the line feeds the trigger
  uint8_t spare[3];
  int32_t signalType;  // 0..4
  int32_t timing;
};
static_assert(sizeof(tInputLine) == 12);

struct tOutputLine {
  uint8_t mode;   // 0 strobe values, 1 fixed level, 2 pulse
  uint8_t value;  // level of mode 1
  uint8_t spare[2];
  int32_t select, delay, level, width, pulseWidth, pulsePeriod;
};
static_assert(sizeof(tOutputLine) == 28);

constexpr int kInputLines = 2;
constexpr int kOutputLines = 4;
constexpr int kCrosshairs = 9;

struct tCameraParameter {
  uint32_t magic;
  uint32_t version;
  uint32_t productCode;
  int32_t aeStatMethod;
  int32_t awbStatMethod;
  int32_t ispParam1;
  int32_t ispParam2;
  ResolutionDesc customResolution;  // resolution index 255; valid with a nonzero width
  ResolutionDesc snapResolution;
  uint8_t aeWindowVisible;
  uint8_t unused213[3];
  tWindowResolution aeWindowResolution;
  uint8_t unused316[3];
  uint8_t wbWindowVisible;
  tWindowResolution wbWindowResolution;
  tCrosshair crosshairs[kCrosshairs];
  int32_t unused564;
  int32_t aeState;
  int32_t unused572;
  double exposureTime;  // microseconds
  int32_t analogGain;
  int32_t aeTarget;
  int32_t aeExposureMode;
  int32_t unused596;
  double aeExposureMin;  // microseconds, -1: the sensor's limit
  double aeExposureMax;
  int32_t aeGainMin;
  int32_t aeGainMax;
  int32_t aeAntiFlicker;
  int32_t aeFlickerFrequency;  // 1: 50 Hz, 2: 60 Hz
  int32_t aeWindowLeft, aeWindowTop, aeWindowWidth, aeWindowHeight;
  int32_t wbMode;
  int32_t wbGainRed, wbGainGreen, wbGainBlue;
  int32_t wbWindowLeft, wbWindowTop, wbWindowWidth, wbWindowHeight;
  int32_t colorMatrix[9];
  int32_t triggerMode;  // 0 continuous, 1 software, 2 hardware
  int32_t resolutionIndex;
  uint32_t ispOutFormat;
  int32_t frameSpeed;
  int32_t sharpness;
  int32_t saturation;
  int32_t contrast;
  int32_t lutMode;
  int32_t gamma;
  int32_t lutContrast;
  int32_t lutPreset;
  uint8_t unused760[20];
  int32_t parameterMode;  // naming mode of parameter files
  int32_t parameterGroup;
  int32_t mirrorHorizontal;
  int32_t mirrorVertical;
  int32_t monochrome;
  int32_t blackLevel;
  int32_t demosaicRefine;
  int32_t triggerFrameCount;
  int32_t triggerTiming;
  tInputLine inputLines[kInputLines];
  tOutputLine outputLines[kOutputLines];
  uint32_t outputMediaType;
  uint32_t packetSize;
  int32_t streamMode;
  uint32_t packetDelay;
  int32_t streamValue;
  int32_t targetTemperature;  // tenths of a degree Celsius
  int32_t coolerOn;
  uint8_t unused980[244];
};
static_assert(sizeof(tCameraParameter) == 1224);
static_assert(offsetof(tCameraParameter, customResolution) == 28);
static_assert(offsetof(tCameraParameter, snapResolution) == 120);
static_assert(offsetof(tCameraParameter, aeWindowVisible) == 212);
static_assert(offsetof(tCameraParameter, aeWindowResolution) == 216);
static_assert(offsetof(tCameraParameter, wbWindowVisible) == 319);
static_assert(offsetof(tCameraParameter, wbWindowResolution) == 320);
static_assert(offsetof(tCameraParameter, crosshairs) == 420);
static_assert(offsetof(tCameraParameter, aeState) == 568);
static_assert(offsetof(tCameraParameter, exposureTime) == 576);
static_assert(offsetof(tCameraParameter, aeExposureMin) == 600);
static_assert(offsetof(tCameraParameter, aeGainMin) == 616);
static_assert(offsetof(tCameraParameter, aeFlickerFrequency) == 628);
static_assert(offsetof(tCameraParameter, aeWindowLeft) == 632);
static_assert(offsetof(tCameraParameter, wbMode) == 648);
static_assert(offsetof(tCameraParameter, wbWindowLeft) == 664);
static_assert(offsetof(tCameraParameter, colorMatrix) == 680);
static_assert(offsetof(tCameraParameter, triggerMode) == 716);
static_assert(offsetof(tCameraParameter, lutPreset) == 756);
static_assert(offsetof(tCameraParameter, parameterMode) == 780);
static_assert(offsetof(tCameraParameter, demosaicRefine) == 804);
static_assert(offsetof(tCameraParameter, inputLines) == 816);
static_assert(offsetof(tCameraParameter, outputLines) == 840);
static_assert(offsetof(tCameraParameter, outputMediaType) == 952);
static_assert(offsetof(tCameraParameter, packetSize) == 956);
static_assert(offsetof(tCameraParameter, streamValue) == 968);
static_assert(offsetof(tCameraParameter, coolerOn) == 976);

// The settings area the device's stored defaults seed, and the extended information copy.
constexpr size_t kSettingsOffset = 568;
constexpr size_t kSettingsSize = 240;
constexpr size_t kPropertySettingsOffset = 224;

// What the exported API reads of an open camera: its device information, a word that is
// always 1, and the settings area with the live values of the windows, ranges and gains.
struct tCameraExtendedInfo {
  tDevInfo info;
  int32_t one;
  uint8_t settings[kSettingsSize];
};

}  // namespace vnt
