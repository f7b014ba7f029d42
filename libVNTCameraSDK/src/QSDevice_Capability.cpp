// The capability query of the device and the builder of the capability record.

#include <bit>
#include <cstring>
#include <optional>

#include "libVNTCameraSDK/src/CameraCapability.h"
#include "libVNTCameraSDK/src/EEPromData.h"
#include "libVNTCameraSDK/src/QSDevice.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

struct Media_Name {
  uint32_t code;
  const char* name;
};

constexpr Media_Name kMediaNames[] = {
    {0x01080008, "Bayer GRBG8"},          {0x01080009, "Bayer RGGB8"},
    {0x0108000A, "Bayer GBRG8"},          {0x0108000B, "Bayer BGGR8"},
    {0x0110000C, "Bayer GRBG10"},         {0x0110000D, "Bayer RGGB10"},
    {0x0110000E, "Bayer GBRG10"},         {0x0110000F, "Bayer BGGR10"},
    {0x01100010, "Bayer GRBG12"},         {0x01100011, "Bayer RGGB12"},
    {0x01100012, "Bayer GBRG12"},         {0x01100013, "Bayer BGGR12"},
    {0x010C0026, "Bayer GRBG10 Packed"},  {0x010C0027, "Bayer RGGB10 Packed"},
    {0x010C0028, "Bayer GBRG10 Packed"},  {0x010C0029, "Bayer BGGR10 Packed"},
    {0x010C002A, "Bayer GRBG12 Packed"},  {0x010C002B, "Bayer RGGB12 Packed"},
    {0x010C002C, "Bayer GBRG12 Packed"},  {0x010C002D, "Bayer BGGR12 Packed"},
    {0x0110002E, "Bayer GRBG16"},         {0x0110002F, "Bayer RGGB16"},
    {0x01100030, "Bayer GBRG16"},         {0x01100031, "Bayer BGGR16"},
    {0x02180014, "RGB8"},                 {0x02180015, "BGR8"},
    {0x02200014, "RGBA8"},                {0x02200015, "BGRA8"},
    {0x01080000, "Mono8"},                {0x01080002, "Mono8 Signed"},
    {0x01100003, "Mono10"},               {0x010C0004, "Mono10 Packed"},
    {0x01100005, "Mono12"},               {0x010C0006, "Mono12 Packed"},
    {0x01100025, "Mono14"},               {0x01100007, "Mono16"},
};

// Output formats of the image pipeline, by bit of their property mask.
constexpr Media_Name kOutputFormats[] = {
    {0x01000000, "CAMERA_MEDIA_TYPE_MONO"}, {0x02180014, "CAMERA_MEDIA_TYPE_RGB8"},
    {0x02180015, "CAMERA_MEDIA_TYPE_BGR8"}, {0x02200014, "CAMERA_MEDIA_TYPE_RGBA8"},
    {0x02200015, "CAMERA_MEDIA_TYPE_BGRA8"},
};

struct Preset {
  int width, height;
  const char* text;
};

constexpr Preset kPresets[kPresetCount] = {
    {512, 384, "512X384"},     {640, 480, "640X480"},     {800, 600, "800X600"},
    {1024, 768, "1024X768"},   {1280, 720, "1280X720"},   {1280, 960, "1280X960"},
    {1920, 1280, "1920X1280"}, {2048, 1536, "2048X1536"}, {320, 240, "320X240"},
    {1280, 1024, "1280X1024"}, {1600, 1200, "1600X1200"}, {2592, 1944, "2592X1944"},
    {752, 480, "752X480"},     {768, 576, "768X576"},     {3664, 2748, "3664X2748"},
    {1920, 1080, "1920X1080"}, {2304, 1296, "2304X1296"}, {2304, 1728, "2304X1728"},
    {4608, 3456, "4608X3456"}, {640, 360, "640x360"},     {3072, 2048, "3072X2048"},
    {1920, 1200, "1920X1200"}, {5472, 3648, "5472X3648"}, {2448, 2048, "2448X2048"},
    {4000, 3000, "4000X3000"}, {3008, 3008, "3008X3008"}, {4096, 2160, "4096X2160"},
    {2736, 1824, "2736X1824"}, {4144, 2822, "4144X2822"}, {720, 540, "720X540"},
    {1440, 1080, "1440X1080"}, {1280, 800, "1280X800"},   {1296, 972, "1296x972"},
};

// The sensor window behind a preset.
struct Window {
  int width, height;
  uint32_t skip;
  const char* text;
  bool zero_offsets;
};

template <size_t N>
bool in(SensorTypeE type, const int (&group)[N]) {
  for (int t : group)
    if (t == type) return true;
  return false;
}

constexpr int kGroupA[] = {1, 3, 4, 15};
constexpr int kGroupB[] = {2, 5, 6, 10, 11};
constexpr int kGroupC[] = {7, 12};
constexpr int kGroupD[] = {8, 9};
constexpr int kGroupE[] = {13, 14, 36, 37};
constexpr int kSmallWindow[] = {2, 7, 10, 11, 12};

// None for a preset that has no window for the sensor type: such a preset is not offered.
std::optional<Window> preset_window(int preset, SensorTypeE type, int32_t skip_mask) {
  const Preset& p = kPresets[preset];
  const uint32_t twofold = (skip_mask & 1) ? 1 : 0;
  const uint32_t threefold = (skip_mask & 2) ? 2 : 0;
  const uint32_t fourfold = (skip_mask & 4) ? 3 : 0;
  const Window own{p.width, p.height, 0, p.text, false};
  const bool a = in(type, kGroupA), c = in(type, kGroupC), d = in(type, kGroupD);
  switch (preset) {
    case 0:
      if (a) return Window{2048, 1536, fourfold, p.text, false};
      if (in(type, kGroupB)) return Window{512, 384, 0, p.text, false};
      if (c) return Window{1024, 768, twofold, p.text, false};
      return std::nullopt;
    case 1:
      if (a || c || d) return Window{1280, 960, twofold, p.text, false};
      return own;
    case 2:
      if (a || d) return Window{1600, 1200, twofold, p.text, false};
      if (in(type, kSmallWindow)) return Window{800, 600, 0, p.text, false};
      return std::nullopt;
    case 3:
      if (a || d) return Window{2048, 1536, twofold, p.text, false};
      if (in(type, kSmallWindow)) return own;
      return std::nullopt;
    case 4:
      if (d) return Window{2560, 1440, twofold, p.text, false};
      if (type == 14 || type == 37) return Window{p.width, p.height, 0, p.text, true};
      return own;
    case 5:
      if (d) return Window{2560, 1920, twofold, p.text, false};
      return own;
    case 8:
      if (a) return Window{1280, 960, fourfold, p.text, false};
      if (type == 5 || type == 6 || type == 7 || type == 12)
        return Window{640, 480, twofold, p.text, false};
      if (in(type, kGroupE)) return Window{p.width, p.height, 0, "320X240 crop", false};
      return own;
    case 13:
      if (d || type == 1) return Window{1536, 1152, twofold, p.text, false};
      if (type == 3 || type == 4 || type == 15) return Window{2304, 1728, threefold, p.text, false};
      return own;
    case 16:
      if (type == 16) return Window{p.width, p.height, 0, "2304X1296 binning crop", false};
      return own;
    case 17:
      if (type == 16) return Window{p.width, p.height, 0, "2304X1728 binning", false};
      return own;
    case 19:
      if (type == 14 || type == 37) return Window{1920, 1080, threefold, "640x360 skip", false};
      return Window{p.width, p.height, threefold, p.text, false};
    case 27:
      if (type == 22 || type == 23)
        return Window{p.width, p.height, 0, "2736X1824(2 binning)", false};
      return own;
    case 32:
      if (type == 40 || type == 41) return Window{2592, 1944, 1, "1296x972 skip", false};
      return own;
    default:
      return own;
  }
}

void set_text(char (&field)[32], std::string_view text) { copy_text(field, 32, text, 31); }

// A description list: `count` entries, and the running index for every set mask bit, as far
// as the count reaches. Entries beyond the set bits keep what they hold.
void fill_desc_list(std::vector<Desc>& list, int32_t count, int32_t mask, int bits) {
  list.resize(count > 0 ? static_cast<size_t>(count) : 0);
  size_t next = 0;
  for (int bit = 0; bit < bits && next < list.size(); ++bit) {
    if ((static_cast<uint32_t>(mask) >> bit) & 1) {
      list[next].index = static_cast<int32_t>(next);
      ++next;
    }
  }
}

void fill_presets(std::vector<ResolutionDesc>& list, const CameraProperty& property,
                  SensorTypeE type) {
  const int32_t count = property.i32(prop::preset_count);
  list.clear();  // keeps the storage of earlier queries
  if (count <= 0) return;
  const int32_t width = property.i32(prop::max_width);
  const int32_t height = property.i32(prop::max_height);
  const int32_t skip_mask = property.i32(prop::skip_mask);
  const auto mask = static_cast<uint32_t>(property.i32(prop::preset_mask));
  const auto mask2 = static_cast<uint32_t>(property.i32(prop::preset_mask_2));
  for (int preset : kPresetOrder) {
    if (list.size() >= static_cast<size_t>(count)) break;
    const bool offered = preset < 32 ? ((mask >> preset) & 1) : (mask2 & 1);
    if (!offered) continue;
    const auto window = preset_window(preset, type, skip_mask);
    if (!window) continue;
    ResolutionDesc desc{};
    desc.index = preset;
    set_text(desc.description, window->text);
    desc.skipMode = window->skip;
    desc.fovWidth = window->width;
    desc.fovHeight = window->height;
    desc.width = kPresets[preset].width;
    desc.height = kPresets[preset].height;
    if (!window->zero_offsets) {
      desc.hOffset = (width - window->width) / 2;
      desc.vOffset = (height - window->height) / 2;
    }
    list.push_back(desc);
  }
}

}  // namespace

const int kPresetOrder[kPresetCount] = {8,  0,  19, 1,  12, 29, 13, 2,  3,  32, 4,
                                        31, 5,  9,  30, 10, 15, 21, 6,  16, 7,  17,
                                        27, 23, 11, 20, 25, 26, 14, 28, 24, 18, 22};

std::optional<std::string_view> media_type_name(uint32_t code) {
  for (const auto& entry : kMediaNames)
    if (entry.code == code) return std::string_view(entry.name);
  return std::nullopt;
}

void CQSDevice::MakeMediaTypeArray(std::vector<tSdkBayerType>& array,
                                   const std::vector<uint32_t>& codes) {
  array.resize(codes.size());
  for (size_t i = 0; i < codes.size(); ++i) {
    array[i].index = static_cast<int32_t>(i);
    array[i].mediaType = codes[i];
    set_text(array[i].text, media_type_name(codes[i]).value_or("Unknow media type"));
  }
}

int BuildCameraCapability(CameraCapability* cap, const CameraProperty* property,
                          SensorTypeE sensor_type, const SensorCapability& sensor) {
  if (!cap || !property) return CAMERA_STATUS_PARAMETER_INVALID;
  const CameraProperty& p = *property;
  if (p.i32(prop::valid) != 1) return CAMERA_STATUS_PARAMS_INVALID;

  cap->redGainMin = cap->greenGainMin = cap->blueGainMin = 0;
  cap->redGainMax = cap->greenGainMax = cap->blueGainMax = 512;
  cap->saturationMin = p.i32(prop::saturation_range);
  cap->saturationMax = p.i32(prop::saturation_range + 4);
  cap->gammaMin = p.i32(prop::gamma_range);
  cap->gammaMax = p.i32(prop::gamma_range + 4);
  cap->gammaContrastMin = p.i32(prop::gamma_contrast_range);
  cap->gammaContrastMax = p.i32(prop::gamma_contrast_range + 4);
  cap->contrastMin = p.i32(prop::contrast_range);
  cap->contrastMax = p.i32(prop::contrast_range + 4);
  cap->sharpnessMin = p.i32(prop::sharpness_range);
  cap->sharpnessMax = p.i32(prop::sharpness_range + 4);
  std::memcpy(cap->ispDefaults, p.bytes + prop::isp_defaults, prop::isp_defaults_size);

  fill_desc_list(cap->triggerDescs, p.i32(prop::trigger_count), p.i32(prop::trigger_mask), 3);
  fill_desc_list(cap->frameSpeedDescs, p.i32(prop::frame_speed_count),
                 p.i32(prop::frame_speed_mask), 3);
  fill_desc_list(cap->thirdDescs, p.i32(prop::third_count), p.i32(prop::third_mask), 4);
  fill_presets(cap->presets, p, sensor_type);
  CQSDevice::MakeMediaTypeArray(cap->mediaTypes, sensor.mediaTypes);

  const int32_t demosaic = p.i32(prop::demosaic_count);
  cap->demosaicDescs.resize(demosaic > 0 ? static_cast<size_t>(demosaic) : 0);
  if (!cap->demosaicDescs.empty() && (p.i32(prop::demosaic_bits) & 1)) {
    cap->demosaicDescs[0].index = 0;
    set_text(cap->demosaicDescs[0].text, "Bayer_AVG");
  }

  const int32_t formats = p.i32(prop::output_format_count);
  cap->outputFormats.resize(formats > 0 ? static_cast<size_t>(formats) : 0);
  const auto format_mask = static_cast<uint32_t>(p.i32(prop::output_format_mask));
  size_t next = 0;
  for (int bit = 0; bit < 5 && next < cap->outputFormats.size(); ++bit) {
    if (!((format_mask >> bit) & 1)) continue;
    tSdkBayerType& entry = cap->outputFormats[next];
    entry.index = static_cast<int32_t>(next);
    entry.mediaType = kOutputFormats[bit].code;
    set_text(entry.text, kOutputFormats[bit].name);
    ++next;
  }

  cap->inputLineCount = p.i32(prop::input_lines);
  cap->outputLineCount = p.i32(prop::output_lines);
  cap->userDataSize = p.i32(prop::user_data_size);
  cap->value188 = p.i32(prop::value_188);
  return CAMERA_STATUS_SUCCESS;
}

int CQSDevice::GetCameraCapability(CameraCapability* cap, tDevInfo* info,
                                   CameraProperty* property, DeviceMiscInfo* misc) {
  if (info && GetDeviceInfo(info, misc) != CAMERA_STATUS_SUCCESS)
    return CAMERA_STATUS_PARAMETER_INVALID;
  if (!property) return CAMERA_STATUS_SUCCESS;
  if (GetDeviceProperty(property) != CAMERA_STATUS_SUCCESS) return CAMERA_STATUS_PARAMETER_INVALID;
  if (!cap || !m_pEEPromData) return CAMERA_STATUS_SUCCESS;

  SensorTypeE type = 0;
  const int status = m_pEEPromData->GetSensorType(&type);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  std::unique_ptr<SensorInf> driver = CreateSensorForQuery(type, this);
  if (!driver) return CAMERA_STATUS_NO_SENSOR_DRIVER;

  SensorConfig config{};
  driver->GetSensorConfig(&config);
  if (misc) {
    SensorCapability sensor;
    driver->GetCapability(sensor);
    for (int i = 0; i < 3; ++i) misc->defaultGain[i] = sensor.defaultGain[i];
  }
  // Maximum height, maximum width, sub-sampling mask and one further value, 64 bits each.
  std::memcpy(property->bytes + prop::sensor_limits,
              reinterpret_cast<const uint8_t*>(&config) + offsetof(SensorConfig, maxHeight), 32);

  SensorCapability sensor;
  driver->GetCapability(sensor);
  property->set_i32(prop::isp_defaults, sensor.isColor);
  property->set_i32(prop::sensor_extra, sensor.extra);
  property->set_i32(prop::preset_mask, static_cast<int32_t>(sensor.presetMask & 0xFFFFFFFFu));
  property->set_i32(prop::preset_mask_2, static_cast<int32_t>(sensor.presetMask >> 32));
  property->set_i32(prop::preset_count, std::popcount(sensor.presetMask));
  driver.reset();

  return BuildCameraCapability(cap, property, type, sensor);
}

}  // namespace vnt
