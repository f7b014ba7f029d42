#pragma once
// The camera capability record: ranges and masks of the stored parameter block, what the
// sensor driver reports, and the fixed preset, media-type and output-format tables. The
// session owns it; its lists keep their storage between queries.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {

struct Desc {
  int32_t index;
  char text[32];
};

struct tSdkBayerType {
  int32_t index;
  char text[32];
  uint32_t mediaType;
};
static_assert(sizeof(tSdkBayerType) == 40);

struct CameraCapability {
  int32_t redGainMin, redGainMax;
  int32_t greenGainMin, greenGainMax;
  int32_t blueGainMin, blueGainMax;
  int32_t saturationMin, saturationMax;
  int32_t gammaMin, gammaMax;
  int32_t gammaContrastMin, gammaContrastMax;
  int32_t contrastMin, contrastMax;
  int32_t sharpnessMin, sharpnessMax;
  uint8_t ispDefaults[56];
  std::vector<Desc> triggerDescs;
  std::vector<ResolutionDesc> presets;
  std::vector<tSdkBayerType> mediaTypes;
  std::vector<tSdkBayerType> outputFormats;
  std::vector<Desc> frameSpeedDescs;
  int32_t inputLineCount;
  int32_t outputLineCount;
  std::vector<Desc> thirdDescs;
  int32_t userDataSize;
  int32_t value188;
  std::vector<Desc> demosaicDescs;
  SensorConfig sensorConfig;  // filled by the session from the sensor driver
};

// Name of a media-type code, none for a code the library does not know.
std::optional<std::string_view> media_type_name(uint32_t code);

// Number of resolution presets and the preset order of the capability list.
constexpr int kPresetCount = 33;
extern const int kPresetOrder[kPresetCount];

// Fills the capability from a (patched) property block, the stored sensor type and what the
// sensor reports. Returns -6 for a missing record, -58 when the block is not marked valid.
int BuildCameraCapability(CameraCapability* cap, const CameraProperty* property,
                          SensorTypeE sensor_type, const SensorCapability& sensor);

}  // namespace vnt
