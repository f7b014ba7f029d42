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
static_assert(offsetof(PresetRecord, settings) == 128 && offsetof(PresetRecord, speed) == 280 &&
              offsetof(PresetRecord, black_level) == 286 &&
              offsetof(PresetRecord, cooler_target) == 288 &&
              offsetof(PresetRecord, precise) == 308 && offsetof(PresetRecord, bandwidth) == 312 &&
              offsetof(PresetRecord, usm_amount) == 316 &&
              offsetof(PresetRecord, level_range_mode) == 320);

class Preset {
 public:
  // `key`: the settings key, null on every open path.
  Preset(const char* key, bool temp_tint) : settings_key(key), temp_tint_flag(temp_tint ? 1 : 0) {
    std::memset(preset_name, 0, sizeof preset_name);
    if (key) {
      const char* last = std::strrchr(key, '\\');
      const char* base = last ? last + 1 : key;
      std::strncpy(preset_name, base, sizeof preset_name - 1);
      if (!temp_tint) {
        const size_t used = std::strlen(preset_name);
        std::strncat(preset_name, "@WBRGB", sizeof preset_name - 1 - used);
      }
    }
  }

  const char* settings_key;
  int32_t temp_tint_flag;
  int32_t keep_flag = 1;
  char preset_name[32];
  std::vector<PresetRecord> presets;
};

// The serialised list of a Preset base: identifier, name field, the records, and the CRC-32
// of all of it (the common reflected form with initial value and final inversion).
inline constexpr size_t kPresetListHead = 48;
std::vector<uint8_t> PresetListImage(const Preset& presets);
uint32_t Crc32(const uint8_t* data, size_t length);

}  // namespace zel
