/*
 * Answers the exported API's questions from constant tables and a camera's capability record;
 * nothing here talks to a camera or keeps state between calls. A model name selects a row, which
 * decides the control list, and a control type from that list is then turned into its texts and
 * limits. The capability record is flattened into the caller's fixed-size records, where -1 ends
 * the format and mode lists. The remaining functions map image types, camera modes and guide
 * directions to codes and back, and an empty optional or false means there is no counterpart.
 */
#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK_Tables.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vnt::api {
namespace {

struct Model_Row {
  const char* name;
  Model_Entry entry;
};

// Model names of the library's cameras (the product names they store).
const Model_Row kModels[] = {
    {"VNT-C29A", {false, false, 2.9f, false}},
    {"VNT-C29B", {false, false, 2.9f, false}},
    {"VNT-C29G", {false, false, 2.9f, true}},
    {"VNT-C29GT", {false, false, 2.9f, true}},  // test build
    {"VNT-M29G", {true, false, 2.9f, true}},
    {"VNT-M29", {true, false, std::nullopt, false}},
    {"VNT-C46P", {false, true, 4.63f, false}},
    {"VNT-C37G", {false, false, 3.75f, true}},
};

// The position in this list is the index a caller passes, so inserting or moving an entry
// renumbers the controls after it.
constexpr int kColourControls[] = {VNT_EXPOSURE,   VNT_GAIN,        VNT_CONTRAST, VNT_SHARPNESS,
                                   VNT_SATURATION, VNT_WB_R,        VNT_WB_G,     VNT_WB_B,
                                   VNT_GAMMA,      VNT_FRAME_SPEED, VNT_OFFSET,
                                   VNT_AUTO_EXPOSURE_TARGET,        VNT_FLIP};
// The colour list without saturation and the three white-balance gains, in the same relative
// order: 9 entries against 13.
constexpr int kMonoControls[] = {VNT_EXPOSURE, VNT_GAIN,        VNT_CONTRAST,
                                 VNT_SHARPNESS, VNT_GAMMA,      VNT_FRAME_SPEED,
                                 VNT_OFFSET,   VNT_AUTO_EXPOSURE_TARGET, VNT_FLIP};
// Appended after the base list, so on a cooled colour model these take indices 13 to 16 and the
// earlier ones keep their places.
constexpr int kCoolerControls[] = {VNT_COOLER, VNT_TARGET_TEMPERATURE, VNT_TEMPERATURE,
                                   VNT_COOLER_POWER};

// Both ends are inclusive; each Bayer set below spans four consecutive codes, one for each
// pattern.
bool in_range(uint32_t code, uint32_t first, uint32_t last) {
  return code >= first && code <= last;
}

// The Bayer sets by bit depth and packing.
bool bayer8(uint32_t c) { return in_range(c, 0x01080008, 0x0108000B); }
bool bayer10(uint32_t c) { return in_range(c, 0x0110000C, 0x0110000F); }
bool bayer12(uint32_t c) { return in_range(c, 0x01100010, 0x01100013); }
bool bayer16(uint32_t c) { return in_range(c, 0x0110002E, 0x01100031); }
bool bayer10_packed(uint32_t c) { return in_range(c, 0x010C0026, 0x010C0029); }
bool bayer12_packed(uint32_t c) { return in_range(c, 0x010C002A, 0x010C002D); }

// Clearing the whole field and copying at most one byte less than its size keeps the text
// zero-terminated even when it is cut, and leaves no old bytes of the caller's record behind it.
void set_name(VNT_CONTROL_CAPS* caps, const char* name, const char* description) {
  std::memset(caps->Name, 0, sizeof caps->Name);
  std::memset(caps->Description, 0, sizeof caps->Description);
  std::strncpy(caps->Name, name, sizeof caps->Name - 1);
  std::strncpy(caps->Description, description, sizeof caps->Description - 1);
}

}  // namespace

// The match is exact and on the whole name, so "VNT-C29GT" does not fall into the "VNT-C29G" row.
// An unknown name is not an error here; it gets the defaults.
Model_Entry model_entry(std::string_view model) {
  for (const auto& row : kModels)
    if (model == row.name) return row.entry;
  return Model_Entry{};  // colour list, no pixel size, no guide port
}

std::vector<int> offered_controls(std::string_view model) {
  const Model_Entry entry = model_entry(model);
  std::vector<int> list;
  if (entry.monochrome)
    list.assign(std::begin(kMonoControls), std::end(kMonoControls));
  else
    list.assign(std::begin(kColourControls), std::end(kColourControls));
  if (entry.cooled) list.insert(list.end(), std::begin(kCoolerControls), std::end(kCoolerControls));
  return list;
}

// The depth comes from the listed codes and cannot be read from the upper half of the code:
// 0x0110000C and 0x01100010 share 0x0110 yet give 10 and 12. A code that is not listed counts as 8
// bits.
int media_bit_depth(uint32_t c) {
  if (c == 0x01100003 || c == 0x010C0004 || bayer10(c) || bayer10_packed(c)) return 10;
  if (c == 0x01100005 || c == 0x010C0006 || bayer12(c) || bayer12_packed(c)) return 12;
  if (c == 0x01100025) return 14;
  if (c == 0x01100007 || bayer16(c)) return 16;
  return 8;
}

bool media_is_bayer(uint32_t c) {
  return bayer8(c) || bayer10_packed(c) || bayer12_packed(c) || bayer10(c) || bayer12(c) ||
         bayer16(c);
}

// In each block of four codes the order is GR, RG, GB, BG. For 0x0110000C to 0x0110000F,
// 0x0110000E is the third and gives GB. The first code of a block takes the default branch, as
// does a monochrome code, so the result means something only when `media_is_bayer` holds.
int media_bayer_pattern(uint32_t c) {
  switch (c) {
    case 0x01080009: case 0x010C0027: case 0x010C002B:
    case 0x0110000D: case 0x01100011: case 0x0110002F:
      return VNT_BAYER_RG;
    case 0x0108000B: case 0x010C0029: case 0x010C002D:
    case 0x0110000F: case 0x01100013: case 0x01100031:
      return VNT_BAYER_BG;
    case 0x0108000A: case 0x010C0028: case 0x010C002C:
    case 0x0110000E: case 0x01100012: case 0x01100030:
      return VNT_BAYER_GB;
    default:
      return VNT_BAYER_GR;
  }
}

// Clearing first matters because 0 is also the value of VNT_IMG_RAW8: entries after the -1 in the
// format list read as 0 and must not be taken for formats.
void fill_camera_property(const CameraCapability& cap, VNT_CAMERA_PROPERTY* prop) {
  std::memset(prop, 0, sizeof *prop);
  prop->MaxHeight = cap.sensorConfig.maxHeight;
  prop->MaxWidth = cap.sensorConfig.maxWidth;

  // The record holds seven formats and the -1 that ends them.
  constexpr size_t kMaxFormats = 7;
  std::vector<int> formats;
  const auto offer = [&formats](int format) {
    // Formats beyond the seventh are dropped silently, which keeps the terminator inside the array
    // of eight.
    if (formats.size() < kMaxFormats) formats.push_back(format);
  };
  // Without media types the camera is described as 8-bit colour with an empty format list, so the
  // first entry is already the -1.
  if (cap.mediaTypes.empty()) {
    prop->IsColorCam = 1;
    prop->BayerPattern = VNT_BAYER_GR;
    prop->MaxBitDepth = 8;
  } else {
    // The first media type alone decides colour and pattern for the whole camera; later entries
    // only add depths and formats.
    const uint32_t first = cap.mediaTypes.front().mediaType;
    const bool colour = media_is_bayer(first);
    prop->IsColorCam = colour ? 1 : 0;
    prop->BayerPattern = media_bayer_pattern(first);
    int max_depth = 8;
    // Formats follow the order of the media types and are not merged: a packed and an unpacked
    // 10-bit Bayer entry offer RAW10 twice and use two of the seven places.
    for (const auto& media : cap.mediaTypes) {
      const int depth = media_bit_depth(media.mediaType);
      max_depth = std::max(max_depth, depth);
      if (depth == 8)
        offer(colour ? VNT_IMG_RAW8 : VNT_IMG_Y8);
      else if (depth == 10)
        offer(colour ? VNT_IMG_RAW10 : VNT_IMG_Y10);
      else if (depth == 12)
        offer(colour ? VNT_IMG_RAW12 : VNT_IMG_Y12);
      else if (max_depth >= 16)
        offer(colour ? VNT_IMG_RAW16 : VNT_IMG_Y16);
    }
    // These two are offered last, so they get only the places the camera's own types have left.
    if (colour) {
      offer(VNT_IMG_Y8);
      offer(VNT_IMG_RGB24);
    }
    prop->MaxBitDepth = max_depth;
  }
  for (size_t i = 0; i < formats.size(); ++i) prop->SupportedVideoFormat[i] = formats[i];
  // At most seven formats were collected, so this index is at most 7, the last element.
  prop->SupportedVideoFormat[formats.size()] = VNT_IMG_END;

  prop->SupportedBins[0] = 1;
  const auto bins = static_cast<uint32_t>(cap.sensorConfig.binModeMask);
  // Bit k of the mask stands for bin k + 2 and is stored at index k + 1. A mask of 0x5 gives 1, 2,
  // 0, 4 and then zeros, so a zero is a gap and not the end of the list. Bin 1 is present whatever
  // the mask says.
  for (int k = 0; k < 15; ++k) prop->SupportedBins[k + 1] = ((bins >> k) & 1) ? k + 2 : 0;
  prop->IsTriggerCam = cap.triggerDescs.empty() ? 0 : 1;
}

// The number of trigger descriptions selects the modes: none or one gives normal only, two add the
// software trigger, and three or more give all modes 0 to 6. The rest of the 16 entries stay -1,
// so the list always has an end.
void fill_support_mode(const CameraCapability& cap, VNT_SUPPORTED_MODE* mode) {
  std::fill(std::begin(mode->SupportedCameraMode), std::end(mode->SupportedCameraMode),
            static_cast<int>(VNT_MODE_END));
  const size_t triggers = cap.triggerDescs.size();
  const int modes = triggers < 2 ? 1 : triggers == 2 ? 2 : 7;
  for (int i = 0; i < modes; ++i) mode->SupportedCameraMode[i] = i;
}

// Picks a row by type and copies it out in one place at the end. An unknown type returns before
// `caps` is touched, so the caller's record keeps its old content.
bool fill_control_caps(int type, const CameraCapability& cap, double line_time_us,
                       VNT_CONTROL_CAPS* caps) {
  struct Row {
    const char* name;
    const char* description;
    long max, min, def;
    int is_auto, writable;
  };
  const SensorConfig& sensor = cap.sensorConfig;
  Row row{};
  switch (type) {
    case VNT_GAIN:
      // The sensor's gain limits are divided by 100 for the API: 1000 becomes 10. If the minimum
      // comes out at 20, the default of 10 is raised to 20 below.
      row = {"Gain", "Gain", sensor.analogGainMax / 100, sensor.analogGainMin / 100, 10, 0, 1};
      break;
    case VNT_EXPOSURE:
      // Lines times the line time gives microseconds, cut to whole ones: 1000 lines of 29.7 us
      // give 29700. The range therefore moves when the line time changes.
      row = {"Exposure", "Exposure", static_cast<long>(sensor.exposureLinesMax * line_time_us),
             static_cast<long>(sensor.exposureLinesMin * line_time_us), 30000, 1, 1};
      break;
    case VNT_GAMMA:
      row = {"Gamma", "Gamma", cap.gammaMax, cap.gammaMin, 100, 0, 1};
      break;
    case VNT_GAMMA_CONTRAST:
      row = {"Gamma Contrast", "Gamma Contrast", cap.gammaContrastMax, cap.gammaContrastMin, 100,
             0, 1};
      break;
    case VNT_WB_R:
      row = {"WB_R", "WB Red", cap.redGainMax, cap.redGainMin, 100, 1, 1};
      break;
    case VNT_WB_G:
      row = {"WB_G", "WB Green", cap.greenGainMax, cap.greenGainMin, 100, 1, 1};
      break;
    case VNT_WB_B:
      row = {"WB_B", "WB Blue", cap.blueGainMax, cap.blueGainMin, 100, 1, 1};
      break;
    case VNT_FLIP:
      row = {"Flip", "Flip", 3, 0, 0, 0, 1};
      break;
    case VNT_FRAME_SPEED:
      row = {"Frame speed", "Frame speed", 2, 0, 1, 0, 1};
      break;
    case VNT_CONTRAST:
      row = {"Contrast", "Contrast", cap.contrastMax, cap.contrastMin, 50, 0, 1};
      break;
    case VNT_SHARPNESS:
      row = {"Sharpness", "Sharpness", cap.sharpnessMax, cap.sharpnessMin, 0, 0, 1};
      break;
    case VNT_SATURATION:
      row = {"Saturation", "Saturation", cap.saturationMax, cap.saturationMin, 150, 0, 1};
      break;
    case VNT_AUTO_EXPOSURE_TARGET:
      row = {"Auto exposure target", "Auto exposure target", sensor.aeTargetMax,
             sensor.aeTargetMin, 100, 0, 1};
      break;
    case VNT_OFFSET:
      row = {"Offset", "Offset", 255, 0, 0, 0, 1};
      break;
    case VNT_COOLER:
      row = {"Cooler", "Cooler", 1, 0, 0, 0, 1};
      break;
    case VNT_TARGET_TEMPERATURE:
      row = {"Target temperature", "Target temperature", 300, -400, 150, 0, 1};
      break;
    case VNT_TEMPERATURE:
      // This control and the cooler power are readings, hence the writable flag of 0.
      row = {"Temperature", "Temperature", 500, -400, 150, 0, 0};
      break;
    case VNT_COOLER_POWER:
      row = {"Cooler power", "Cooler power", 100, 0, 0, 0, 0};
      break;
    default:
      return false;
  }
  set_name(caps, row.name, row.description);
  caps->MaxValue = row.max;
  caps->MinValue = row.min;
  // A fixed default outside the camera's range is moved into it.
  caps->DefaultValue = std::max(row.min, std::min(row.def, row.max));
  caps->IsAutoSupported = row.is_auto;
  caps->IsWritable = row.writable;
  caps->ControlType = type;
  return true;
}

// The packed Bayer codes are not selected by any image type. A Y type also accepts the first code
// of the Bayer block of its depth where there is one, so 0x0110000C serves both RAW10 and Y10.
bool raw_media_selected(int image_type, uint32_t c) {
  switch (image_type) {
    case VNT_IMG_RAW8: return bayer8(c);
    case VNT_IMG_RAW10: return bayer10(c);
    case VNT_IMG_RAW12: return bayer12(c);
    case VNT_IMG_RAW16: return bayer16(c);
    case VNT_IMG_Y8: return c == 0x01000000 || c == 0x01080000 || c == 0x01080008;
    case VNT_IMG_Y10: return c == 0x0110000C || c == 0x01100003;
    case VNT_IMG_Y12: return c == 0x01100010 || c == 0x01100005;
    case VNT_IMG_Y14: return c == 0x01100025;
    case VNT_IMG_Y16: return c == 0x0110002E || c == 0x01100007;
    case VNT_IMG_RGB24:
    // The RGB types start from 8-bit data, either Bayer or monochrome.
    case VNT_IMG_RGB32: return bayer8(c) || c == 0x01080000;
    default: return false;
  }
}

// A raw type yields the first code of its Bayer block whatever the camera's real pattern is.
std::optional<uint32_t> output_format_for_type(int image_type) {
  switch (image_type) {
    case VNT_IMG_RAW8: return 0x01080008;
    case VNT_IMG_RAW10: return 0x0110000C;
    case VNT_IMG_RAW12: return 0x01100010;
    case VNT_IMG_RAW16: return 0x0110002E;
    case VNT_IMG_Y8: return 0x01080000;
    case VNT_IMG_Y10: return 0x01100003;
    case VNT_IMG_Y12: return 0x01100005;
    case VNT_IMG_Y14: return 0x01100025;
    case VNT_IMG_Y16: return 0x01100007;
    case VNT_IMG_RGB24: return 0x02180015;
    case VNT_IMG_RGB32: return 0x02200015;
    default: return std::nullopt;
  }
}

// Reads back every code `output_format_for_type` can produce as the type it came from. It accepts
// more than that: all four patterns of a block give the same raw type, and 0x01000000 also reads
// as Y8. Packed codes have no image type.
std::optional<int> image_type_for_output_format(uint32_t c) {
  if (bayer8(c)) return VNT_IMG_RAW8;
  if (bayer10(c)) return VNT_IMG_RAW10;
  if (bayer12(c)) return VNT_IMG_RAW12;
  if (bayer16(c)) return VNT_IMG_RAW16;
  switch (c) {
    case 0x01000000:
    case 0x01080000: return VNT_IMG_Y8;
    case 0x01100003: return VNT_IMG_Y10;
    case 0x01100005: return VNT_IMG_Y12;
    case 0x01100025: return VNT_IMG_Y14;
    case 0x01100007: return VNT_IMG_Y16;
    case 0x02180015: return VNT_IMG_RGB24;
    case 0x02200015: return VNT_IMG_RGB32;
    default: return std::nullopt;
  }
}

// The two numberings run in different orders, so the mapping is written out: double edge is mode 4
// and signal 4, but high level is mode 5 and signal 2. Modes 0 and 1 use no input line.
std::optional<int> signal_type_for_mode(int mode) {
  switch (mode) {
    case 2: return 0;
    case 3: return 1;
    case 4: return 4;
    case 5: return 2;
    case 6: return 3;
    default: return std::nullopt;
  }
}

// Searches the forward map, so the two directions cannot drift apart. Signal types there are
// distinct, which makes the answer unique: 2 gives mode 5, and 5 gives none.
std::optional<int> mode_for_signal_type(int signal_type) {
  for (int mode = 2; mode <= 6; ++mode)
    if (signal_type_for_mode(mode) == signal_type) return mode;
  return std::nullopt;
}

std::optional<int> guide_code(int direction) {
  static constexpr int kCodes[] = {1, 2, 0, 3};
  // The check must come before the lookup, since the direction arrives as a plain int. North,
  // south, east and west become 1, 2, 0 and 3.
  if (direction < 0 || direction > 3) return std::nullopt;
  return kCodes[direction];
}

}  // namespace vnt::api
