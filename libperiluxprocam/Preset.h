#pragma once
// Presets of a camera: named snapshots of its settings, kept by the control layer's Preset
// base as a list of fixed 328-byte records.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "libperiluxprocam/Image_Pipeline.h"

namespace zel {

struct PresetRecord {
  char name[128];             // zero-terminated
  PipelineSettings settings;  // byte 240 (block offset 112): mains frequency; 244: process word
  uint8_t speed;
  uint8_t mode;
  uint8_t light_frequency;
  uint8_t fan_speed;
  uint8_t cooler_on;
  uint8_t binning;
  uint16_t black_level;       // native units
  int32_t cooler_target;      // tenths of a degree
  uint32_t trigger_exposure;  // us
  uint32_t video_exposure;    // us
  uint32_t ae_max_time;       // us
  uint32_t ae_max_gain;
  uint32_t precise;  // precise frame rate
  uint8_t bandwidth;
  uint8_t denoise;
  uint8_t heat;
  uint8_t zero315;
  uint16_t usm_amount;
  uint8_t usm_radius;
  uint8_t usm_threshold;
  uint8_t level_range_mode;
  uint8_t zero321[7];
};
static_assert(sizeof(PresetRecord) == 328, "preset records are exchanged whole");
static_assert(
    offsetof(PresetRecord, name) == 0 && offsetof(PresetRecord, settings) == 128 &&
        offsetof(PresetRecord, speed) == 280 && offsetof(PresetRecord, mode) == 281 &&
        offsetof(PresetRecord, light_frequency) == 282 &&
        offsetof(PresetRecord, fan_speed) == 283 && offsetof(PresetRecord, cooler_on) == 284 &&
        offsetof(PresetRecord, binning) == 285 && offsetof(PresetRecord, black_level) == 286 &&
        offsetof(PresetRecord, cooler_target) == 288 &&
        offsetof(PresetRecord, trigger_exposure) == 292 &&
        offsetof(PresetRecord, video_exposure) == 296 &&
        offsetof(PresetRecord, ae_max_time) == 300 && offsetof(PresetRecord, ae_max_gain) == 304 &&
        offsetof(PresetRecord, precise) == 308 && offsetof(PresetRecord, bandwidth) == 312 &&
        offsetof(PresetRecord, denoise) == 313 && offsetof(PresetRecord, heat) == 314 &&
        offsetof(PresetRecord, zero315) == 315 && offsetof(PresetRecord, usm_amount) == 316 &&
        offsetof(PresetRecord, usm_radius) == 318 && offsetof(PresetRecord, usm_threshold) == 319 &&
        offsetof(PresetRecord, level_range_mode) == 320 && offsetof(PresetRecord, zero321) == 321,
    "callers keep preset records: a moved field would misread them");

class Preset {
 public:
  // `key`: the settings key path, null on every open path. The store's name is the key's
  // last component (after its last backslash), with "@WBRGB" appended when white balance is
  // held as gains; a key whose component before the last is "capi" keeps no vignetting in
  // the records it imports.
  Preset(const char* key, bool temp_tint);

  const char* settings_key;
  int32_t temp_tint_flag;
  int32_t keep_flag = 1;  // 0: imported records lose their vignetting settings
  char preset_name[32];
  std::vector<PresetRecord> presets;
};

// The serialised list of a Preset base: identifier, name field, the records, and the CRC-32
// of all of it (the common reflected form with initial value and final inversion).
inline constexpr size_t kPresetListHead = 48;
std::vector<uint8_t> PresetListImage(const Preset& presets);
uint32_t Crc32(const uint8_t* data, size_t length);

}  // namespace zel
