#pragma once
// Records shared by the layers of the VNT library. Records stored in the camera or in files
// keep fixed byte layouts (little-endian); the static_asserts hold them to it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace vnt {

// The sensor type stored in the camera; it selects the sensor driver.
using SensorTypeE = int32_t;

// Media-type codes the image files and recordings convert from.
constexpr uint32_t CAMERA_MEDIA_TYPE_MONO8 = 0x01080000;
constexpr uint32_t CAMERA_MEDIA_TYPE_MONO12 = 0x01100005;
constexpr uint32_t CAMERA_MEDIA_TYPE_MONO16 = 0x01100007;
constexpr uint32_t CAMERA_MEDIA_TYPE_RGB8 = 0x02180014;
constexpr uint32_t CAMERA_MEDIA_TYPE_BGR8 = 0x02180015;
constexpr uint32_t CAMERA_MEDIA_TYPE_RGBA8 = 0x02200014;
constexpr uint32_t CAMERA_MEDIA_TYPE_BGRA8 = 0x02200015;

// Description of one frame as the sensor driver reports it.
struct stImageInfo {
  int32_t width;
  int32_t height;
  int32_t size;          // bytes
  uint32_t pixelFormat;  // media-type code
  double exposureUs;
  double lineTimeUs;
  int32_t analogGain;
};
static_assert(sizeof(stImageInfo) == 40);
static_assert(offsetof(stImageInfo, exposureUs) == 16 && offsetof(stImageInfo, analogGain) == 32);

// Resolution and region of interest. Exchanged with callers and stored in parameter files.
struct ResolutionDesc {
  int32_t index;  // preset number, 255 = custom
  char description[32];
  uint32_t binMode;  // software binning: 0 none, 1 2x2, 2 3x3, 3 4x4
  uint32_t reserved40;
  uint32_t skipMode;  // n: the field of view is n + 1 times the output size
  uint32_t reserved48;
  int32_t hOffset;  // field of view
  int32_t vOffset;
  int32_t fovWidth;
  int32_t fovHeight;
  int32_t width;  // output
  int32_t height;
  int32_t reserved76;
  int32_t reserved80;
  int32_t resizeWidth;  // software resize, 0 none
  int32_t resizeHeight;
};
static_assert(sizeof(ResolutionDesc) == 92);
static_assert(offsetof(ResolutionDesc, binMode) == 36 && offsetof(ResolutionDesc, skipMode) == 44);
static_assert(offsetof(ResolutionDesc, hOffset) == 52 && offsetof(ResolutionDesc, width) == 68);
static_assert(offsetof(ResolutionDesc, resizeWidth) == 84);

// The software binning factor of a resolution; a mode the binning does not know bins nothing.
inline int32_t bin_factor(const ResolutionDesc& d) {
  return d.binMode <= 3 ? static_cast<int32_t>(d.binMode) + 1 : 1;
}

// The stream-open record.
struct CameraInitParam {
  ResolutionDesc resolution;
  int32_t frameSpeed;
  uint32_t mediaType;
  int32_t streamMode;
  int32_t packetSize;
  int32_t streamValue;
};
static_assert(sizeof(CameraInitParam) == 112);

// What GetLinkInfo reports: two words and the link state (0 = the device is free).
struct tDevLinkInfo {
  uint32_t value0;
  uint32_t linkValue;
  uint8_t state;
  uint8_t reserved[7];
};
static_assert(offsetof(tDevLinkInfo, state) == 8);

// The device information record, filled while the device opens.
struct tDevInfo {
  char productSeries[32];
  char productName[32];
  char friendlyName[64];
  char driverName[128];
  char driverVersion[32];
  char sensorName[32];
  char portType[32];
  uint32_t linkValue;
  char serialNumber[32];
  uint16_t infoVersion;
  uint16_t firmwareVersion;
  uint16_t fpgaVersion;
  uint32_t productCode;
  char symbolicName[128];
  uint32_t sensorType;
};
static_assert(offsetof(tDevInfo, driverName) == 128 && offsetof(tDevInfo, linkValue) == 352);
static_assert(offsetof(tDevInfo, infoVersion) == 388 && offsetof(tDevInfo, productCode) == 396);
static_assert(offsetof(tDevInfo, symbolicName) == 400 && sizeof(tDevInfo) == 532);

constexpr uint16_t kDevInfoVersion = 0x1216;

// Miscellaneous device record: FPGA version text, default colour gains, device kind.
struct DeviceMiscInfo {
  char fpgaVersion[32];
  int32_t defaultGain[3];  // red, green, blue
  int32_t defaultFrameSpeed;
  int32_t reserved[3];
  int32_t deviceKind;  // 1 USB2-class, 2 USB3-class
};
static_assert(offsetof(DeviceMiscInfo, defaultGain) == 32 && sizeof(DeviceMiscInfo) == 64);

// The network configuration of a GigE camera and of the host interface it was found on.
// Texts are dotted IPv4 addresses.
struct tNetConfig {
  char interfaceName[64];
  char hostAddress[16];
  char hostBroadcast[16];
  char hostMask[16];
  int32_t staticAddress;  // nonzero: the camera keeps a persistent address
  char cameraAddress[16];
  char cameraMask[16];
  char cameraGateway[16];
  uint8_t cameraMac[6];
};
static_assert(offsetof(tNetConfig, staticAddress) == 112 && offsetof(tNetConfig, cameraMac) == 164);

// What the sensor driver says about itself.
struct tSensorInfo {
  int32_t sensorType;
  char name[32];
  int32_t reserved[7];
};

// The sensor configuration record; the session keeps it in its capability record.
struct SensorConfig {
  int32_t aeTargetMin, aeTargetMax;
  int32_t analogGainMin, analogGainMax;
  int32_t exposureLinesMin, exposureLinesMax;
  int32_t maxHeight, maxHeightHigh;  // read as 64-bit values by the capability query
  int32_t maxWidth, maxWidthHigh;
  int32_t skipModeMask;  // bit 0 twofold, bit 1 threefold, bit 2 fourfold
  int32_t binModeMask;
  int32_t minWidth, minHeight;  // smallest region of interest
  int32_t values[14];
  ResolutionDesc resolution;  // the current one, last in the record
};
static_assert(offsetof(SensorConfig, maxHeight) == 24 &&
              offsetof(SensorConfig, skipModeMask) == 40);
static_assert(sizeof(SensorConfig) == 112 + sizeof(ResolutionDesc));

struct SensorCapability {
  int32_t isColor = 0;
  int32_t extra = 0;        // kept at property byte 376
  uint64_t presetMask = 0;  // bit n: resolution preset n
  int32_t defaultGain[3] = {0, 0, 0};
  std::vector<uint32_t> mediaTypes;
};

// The 712-byte parameter block stored in the camera. Its fields are known by byte position.
struct CameraProperty {
  static constexpr size_t kSize = 712;
  uint8_t bytes[kSize];

  int32_t i32(size_t at) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | bytes[at + i];
    return static_cast<int32_t>(v);
  }
  void set_i32(size_t at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};
static_assert(sizeof(CameraProperty) == 712);

// Byte positions in the parameter block.
namespace prop {
constexpr size_t saturation_range = 24, gamma_range = 32, contrast_range = 40, sharpness_range = 48;
constexpr size_t isp_defaults = 56, isp_defaults_size = 56;
constexpr size_t trigger_count = 112, trigger_mask = 116;
constexpr size_t preset_count = 120, preset_mask = 124;
constexpr size_t fixed_136 = 136, demosaic_bits = 140;
constexpr size_t output_format_count = 144, output_format_mask = 148;
constexpr size_t frame_speed_count = 152, frame_speed_mask = 156;
constexpr size_t input_lines = 168, output_lines = 172;
constexpr size_t third_count = 176, third_mask = 180;
constexpr size_t user_data_size = 184, value_188 = 188;
constexpr size_t demosaic_count = 208;
constexpr size_t fixed_240 = 240, fixed_272 = 272, anti_flicker = 284;
constexpr size_t colour_matrix = 336, default_gamma = 404, default_lut_contrast = 408,
                 default_lut_preset = 412;
constexpr size_t sensor_extra = 376;
constexpr size_t version = 464, valid = 468;
constexpr size_t sensor_limits = 472, max_height = 472, max_width = 480, skip_mask = 488;
constexpr size_t gamma_contrast_range = 508;
constexpr size_t board_code = 516, preset_mask_2 = 520;
}  // namespace prop

// Text of a fixed-size field: up to its first NUL or its end.
inline std::string_view field_text(const char* field, size_t size) {
  return std::string_view(field, ::strnlen(field, size));
}
template <size_t N>
inline std::string_view field_text(const char (&field)[N]) {
  return field_text(field, N);
}

// Copies at most `max_chars` characters of `text` (ending at its NUL or the source field's
// end) into `out`, zero-filling the rest of `out`; `out_size` must exceed `max_chars`.
inline void copy_text(char* out, size_t out_size, std::string_view text, size_t max_chars) {
  std::memset(out, 0, out_size);
  const size_t n = text.size() < max_chars ? text.size() : max_chars;
  std::memcpy(out, text.data(), n);
}

}  // namespace vnt
