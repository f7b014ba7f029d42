// The serialised preset list and its checksum.

#include "libperiluxprocam/Preset.h"

#include <array>

namespace zel {
namespace {

// Names a preset store from its settings key and packs its records into one checksummed image. The
// constructor sets the name field and keep_flag. PresetListImage copies that name and the records
// behind the identifier, then appends their Crc32.
constexpr std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = make_crc_table();

// c64206b8-1de1-4b4e-9a24-28d5f735c04b in its stored byte order.
constexpr uint8_t kListId[16] = {0xB8, 0x06, 0x42, 0xC6, 0xE1, 0x1D, 0x4E, 0x4B,
                                 0x9A, 0x24, 0x28, 0xD5, 0xF7, 0x35, 0xC0, 0x4B};

constexpr char kGainModeSuffix[] = "@WBRGB";

}  // namespace

Preset::Preset(const char* key, bool temp_tint)
    : settings_key(key), temp_tint_flag(temp_tint ? 1 : 0) {
  std::memset(preset_name, 0, sizeof preset_name);
  // A null key, or one without a backslash, leaves the name empty, without even the suffix.
  const char* last = key ? std::strrchr(key, '\\') : nullptr;
  if (!last) return;
  // The suffix and the terminator always fit: the base gives way to them.
  const size_t room = sizeof preset_name - 1 - (temp_tint ? 0 : sizeof kGainModeSuffix - 1);
  // strncpy writes no terminator when it cuts at 31 characters, or 25 before the suffix; the zero
  // fill above supplies the one strcat needs.
  std::strncpy(preset_name, last + 1, room);
  if (!temp_tint) std::strcat(preset_name, kGainModeSuffix);
  const char* begin = last;
  while (begin > key && begin[-1] != '\\') --begin;
  // In x\capi\cam, begin stops at offset 2 and last is 6, so four characters are compared.
  if (last - begin == 4 && std::memcmp(begin, "capi", 4) == 0) keep_flag = 0;
}

uint32_t Crc32(const uint8_t* data, size_t length) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> PresetListImage(const Preset& list) {
  const size_t records = list.presets.size() * sizeof(PresetRecord);
  std::vector<uint8_t> image(kPresetListHead + records + 4);
  std::memcpy(image.data(), kListId, sizeof kListId);
  std::memcpy(image.data() + 16, list.preset_name, sizeof list.preset_name);
  // An empty vector may hand memcpy a null pointer; the image is then 52 bytes.
  if (records) std::memcpy(image.data() + kPresetListHead, list.presets.data(), records);
  const uint32_t crc = Crc32(image.data(), kPresetListHead + records);
  // Low byte first, whatever the host's byte order.
  for (int i = 0; i < 4; ++i)
    image[kPresetListHead + records + i] = static_cast<uint8_t>(crc >> (8 * i));
  return image;
}

}  // namespace zel
