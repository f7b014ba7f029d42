// The camera's non-volatile memory through its memory maps, the user area, and the cache of
// calibration records loaded at open.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/pipeline/Brcam_Camera_Memory.h"

namespace {

// The size of 0 is what stops the loops in map_transfer, maps_overlap and BrcamMapSize. They have
// no other count, so a map without this entry would be read past its end.
constexpr BrcamMemoryArea end_of_map = {0, 0, 0, 0};

constexpr BrcamMemoryArea calib_map_0[] = {{0xA2, 0x3000, 0x700, 1}, end_of_map};
constexpr BrcamMemoryArea calib_map_1[] = {
    {0xA2, 0x3000, 0x700, 1}, {0xA2, 0x2400, 0xC00, 1}, end_of_map};
// Areas follow map order, not address order: map offset 0x6FF is EEPROM byte 0x36FF, and offset
// 0x700 is byte 0x2400. Maps 1 to 3 begin with the same two areas, so low offsets mean the same
// bytes in each.
constexpr BrcamMemoryArea calib_map_2[] = {{0xA2, 0x3000, 0x700, 1}, {0xA2, 0x2400, 0xC00, 1},
                                           {0xA2, 0x100, 0x2300, 1},  {0xA0, 0, 0x8000, 1},
                                           {0xA8, 0, 0x8000, 1},      end_of_map};
// The areas run downwards and together cover bytes 0x40 to 0x36FF, 0x36C0 bytes in all.
constexpr BrcamMemoryArea calib_map_3[] = {{0xA2, 0x3000, 0x700, 1}, {0xA2, 0x2400, 0xC00, 1},
                                           {0xA2, 0x1800, 0xC00, 1}, {0xA2, 0x1000, 0x800, 1},
                                           {0xA2, 0x40, 0xFC0, 1},   end_of_map};
constexpr BrcamMemoryArea calib_map_4[] = {{brcam_flash_area, 0x1F0000, 0x10000, 0x10000},
                                           end_of_map};
// Indexed by layout id, so the order is fixed. The 0 to 4 range checks in calib_map and
// BrcamDevWriteNonVolatile must change along with the number of entries.
constexpr const BrcamMemoryArea* calib_maps[] = {calib_map_0, calib_map_1, calib_map_2,
                                                 calib_map_3, calib_map_4};

// Starts at 0x3700, just behind the calibration area at 0x3000 of size 0x700, so it overlaps none
// of the calibration maps.
constexpr BrcamMemoryArea user_map_eeprom[] = {{0xA2, 0x3700, 0x800, 1}, end_of_map};
// The second area, bytes 0x40 to 0x23FF, holds user offsets from 0x800 on. It shares bytes with
// calibration maps 2 and 3, which is why BrcamDevWriteNonVolatile tests for overlap.
constexpr BrcamMemoryArea user_map_wide[] = {
    {0xA2, 0x3700, 0x800, 1}, {0xA2, 0x40, 0x23C0, 1}, end_of_map};
constexpr BrcamMemoryArea user_map_flash[] = {{brcam_flash_area, 0x1C0000, 0x10000, 0x10000},
                                              end_of_map};
// A map of size 0 rather than a null one: an access of any length above 0 fails with
// BrcamMemoryAreaTooSmall, while one of length 0 succeeds.
constexpr BrcamMemoryArea user_map_none[] = {end_of_map};

int fail(BrcamDevice* device, uint32_t code, int result) {
  BrcamSetError(device, code);
  return result;
}

uint32_t read_le32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

// Body length of a record header: 20 bits, the top four in the low nibble of byte 3 (0xFF
// there counts as 0).
uint32_t body_length(const uint8_t* header) {
  // Bytes 0x34 and 0x12 with 0x21 in byte 3 give 0x11234, since the high nibble is dropped; with
  // 0xFF in byte 3 they give 0x1234.
  const uint32_t high = header[3] == 0xFF ? 0 : header[3] & 0x0F;
  return uint32_t(header[0]) | uint32_t(header[1]) << 8 | high << 16;
}

// Erased flash reads as 0xFF, so a blank store ends at its first header.
bool ends_store(uint8_t tag) { return tag == 0 || tag == 0xFF; }

const BrcamMemoryArea* calib_map(BrcamDevice* device, int id) {
  if (id < 0) return fail(device, BrcamPropertyUnsupported, 0), nullptr;
  if (id > 4) return fail(device, BrcamNoMemoryMap, 0), nullptr;
  return calib_maps[id];
}

// A flash write that keeps the rest of the erase blocks it touches: the blocks are read,
// patched, erased and written whole.
bool flash_write_blocks(BrcamDevice* device, const BrcamMemoryArea& area, uint32_t address,
                        const uint8_t* data, uint32_t length) {
  const uint64_t block = area.block_size;
  // Rounds outwards to whole blocks: 0x20 bytes at 0x1C0010 with blocks of 0x10000 give 0x1C0000
  // to 0x1D0000. The 64-bit sums cannot wrap.
  const uint64_t first = address / block * block;
  const uint64_t end = (uint64_t(address) + length + block - 1) / block * block;
  std::vector<uint8_t> blocks;
  try {
    blocks.resize(size_t(end - first));
  } catch (const std::bad_alloc&) {
    BrcamSetError(device, BrcamNotEnoughResources);
    return false;
  }
  const auto start = uint32_t(first), whole = uint32_t(end - first);
  // The read has to succeed before anything is erased, because this buffer is then the only copy
  // of the neighbouring bytes.
  if (!BrcamDevFlashRead(device, start, blocks.data(), whole)) return false;
  std::memcpy(blocks.data() + (address - start), data, length);
  return BrcamDevFlashErase(device, start, whole) &&
         BrcamDevFlashWrite(device, start, blocks.data(), whole);
}

bool area_transfer(BrcamDevice* device, const BrcamMemoryArea& area, bool write, uint8_t* bytes,
                   uint32_t length, uint32_t offset) {
  const uint32_t at = area.base + offset;
  // The 16-bit address casts below hold because the EEPROM areas in the tables end at 0x8000 or
  // lower. An area reaching past 0xFFFF would wrap.
  if (area.block_size < 2) {
    return write ? BrcamDevEepromWriteVerified(device, uint8_t(area.i2c_address), bytes, length,
                                               uint16_t(at))
                 : BrcamDevI2cRead(device, uint8_t(area.i2c_address), bytes, length,
                                   uint16_t(at));
  }
  return write ? flash_write_blocks(device, area, at, bytes, length)
               : BrcamDevFlashRead(device, at, bytes, length);
}

// Splits one transfer over the areas it crosses. With calib_map_1, 0x20 bytes at offset 0x6F0
// become 0x10 bytes at 0x36F0 and 0x10 bytes at 0x2400. A length of 0 succeeds without touching
// the camera.
bool map_transfer(BrcamDevice* device, const BrcamMemoryArea* map, bool write, uint8_t* bytes,
                  uint32_t length, uint32_t offset) {
  for (const BrcamMemoryArea* area = map; length && area->size; ++area) {
    if (area->size > offset) {
      const uint32_t n = std::min(area->size - offset, length);
      if (!area_transfer(device, *area, write, bytes, n, offset))
        return fail(device, BrcamNoMemoryArea, 0);
      bytes += n;
      length -= n;
      // Only the first area touched is entered part way; the following ones are used from their
      // first byte.
      offset = 0;
    } else {
      offset -= area->size;
    }
  }
  // Known only after the areas that do fit have been transferred. User accesses avoid such a
  // partial transfer through the size check in user_area.
  if (length) return fail(device, BrcamMemoryAreaTooSmall, 0);
  return true;
}

// The user map of the camera: by the 4-byte descriptor entry of tag 4 when it has one, else
// by its memory layout id. Null (error 69) for a selector without a map.
const BrcamMemoryArea* user_map(BrcamDevice* device, bool* by_descriptor) {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  *by_descriptor = BrcamDevFindDescriptor(device, 4, &data, &length) == 0 && length == 4;
  if (*by_descriptor) {
    switch (read_le32(data)) {
      case 0: case 2: return user_map_eeprom;
      case 1: return user_map_wide;
      default: return fail(device, BrcamNoMemoryMap, 0), nullptr;
    }
  }
  // A camera that answers neither layout request (-1) is treated as layout 0 and gets the EEPROM
  // map.
  const int id = std::max(BrcamDevGetMemoryMapId(device), 0);
  if (id <= 3) return user_map_eeprom;
  if (id == 4) return user_map_flash;
  if (id == 5) return user_map_none;
  return fail(device, BrcamNoMemoryMap, 0), nullptr;
}

// The user map for an access of `length` bytes at `offset`, checked before any transfer.
const BrcamMemoryArea* user_area(BrcamDevice* device, const void* data, uint32_t offset,
                                 uint32_t length, bool* by_descriptor) {
  if (length && !data) return fail(device, BrcamInvalidParameter, 0), nullptr;
  const BrcamMemoryArea* map = user_map(device, by_descriptor);
  // The sum is taken in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits
  // and pass.
  if (map && uint64_t(offset) + length > BrcamMapSize(map))
    return fail(device, BrcamMemoryAreaTooSmall, 0), nullptr;
  return map;
}

// Whether bytes [offset, offset + length) of `map` share memory with any area of `other`.
bool maps_overlap(const BrcamMemoryArea* map, uint32_t offset, uint32_t length,
                  const BrcamMemoryArea* other) {
  for (const BrcamMemoryArea* area = map; length && area->size; ++area) {
    if (area->size <= offset) {
      offset -= area->size;
      continue;
    }
    const uint32_t n = std::min(area->size - offset, length);
    // Map offsets become device addresses here, as a half-open range. In user_map_wide, 0xC0 bytes
    // at offset 0x800 are 0x40 up to 0x100, which just miss the calib_map_2 area starting at
    // 0x100; one more byte would overlap.
    const uint64_t start = uint64_t(area->base) + offset, end = start + n;
    for (const BrcamMemoryArea* o = other; o->size; ++o) {
      if (o->i2c_address == area->i2c_address && start < uint64_t(o->base) + o->size &&
          o->base < end)
        return true;
    }
    length -= n;
    offset = 0;
  }
  return false;
}

// `missing` means the end tag was reached; `truncated` means the cache ran out first, or the
// record's body does not fit in it.
enum class Walk { found, missing, truncated };

// The first record with the tag's low byte in the cache.
Walk walk_records(const BrcamCalibrationCache& cache, uint32_t tag, const uint8_t** body,
                  uint32_t* length) {
  // The body handed back points into the cache, so it is valid only until the calibration is freed
  // or loaded again.
  const uint8_t* store = cache.calib_store.get();
  uint64_t at = 0;
  while (at + 4 <= cache.calib_store_len) {
    const uint8_t* header = store + at;
    if (ends_store(header[2])) return Walk::missing;
    const uint32_t size = body_length(header);
    // Only the low byte counts, so tag 0x101 finds record 1. Tags 0 and 0xFF can never be found,
    // as the end test comes first.
    if (header[2] == uint8_t(tag)) {
      if (at + 4 + size > cache.calib_store_len) return Walk::truncated;
      *body = header + 4;
      *length = size;
      return Walk::found;
    }
    at += 4 + uint64_t(size);
  }
  return Walk::truncated;
}

}  // namespace

int BrcamDevGetMemoryMapId(BrcamDevice* device) {
  uint8_t id[4] = {};
  // Request 12 returns the id itself. For request 8 only the fact that it succeeds matters, not
  // the bytes it returns.
  if (BrcamDevVendorRead(device, 12, 0, 4, id) >= 0) return int(read_le32(id));
  if (BrcamDevVendorRead(device, 8, 0, 4, id) >= 0) return 0;
  return -1;
}

uint32_t BrcamMapSize(const BrcamMemoryArea* map) {
  uint32_t size = 0;
  for (const BrcamMemoryArea* area = map; area->size; ++area) size += area->size;
  return size;
}

bool BrcamMapRead(BrcamDevice* device, const BrcamMemoryArea* map, void* buffer, uint32_t length,
                  uint32_t offset) {
  return map_transfer(device, map, false, static_cast<uint8_t*>(buffer), length, offset);
}

bool BrcamMapWrite(BrcamDevice* device, const BrcamMemoryArea* map, const void* data,
                   uint32_t length, uint32_t offset) {
  // The transfer only reads the caller's bytes when it writes.
  return map_transfer(device, map, true, static_cast<uint8_t*>(const_cast<void*>(data)), length,
                      offset);
}

uint32_t BrcamCalibMapSize(BrcamDevice* device, int id) {
  const BrcamMemoryArea* map = calib_map(device, id);
  return map ? BrcamMapSize(map) : 0;
}

// Gives 0x10000 for id 4, 1 for ids 0 to 3, and 0 for an id without a map.
uint32_t BrcamCalibMapBlockSize(BrcamDevice* device, int id) {
  const BrcamMemoryArea* map = calib_map(device, id);
  uint32_t block = 0;
  for (const BrcamMemoryArea* area = map; area && area->size; ++area)
    block = std::max(block, area->block_size);
  return block;
}

bool BrcamCalibMapRead(BrcamDevice* device, int id, void* buffer, uint32_t length,
                       uint32_t offset) {
  const BrcamMemoryArea* map = calib_map(device, id);
  return map && BrcamMapRead(device, map, buffer, length, offset);
}

bool BrcamCalibMapWrite(BrcamDevice* device, int id, const void* data, uint32_t length,
                        uint32_t offset) {
  const BrcamMemoryArea* map = calib_map(device, id);
  return map && BrcamMapWrite(device, map, data, length, offset);
}

int BrcamDevReadNonVolatile(BrcamDevice* device, void* data, uint32_t offset, uint32_t length) {
  bool by_descriptor = false;
  const BrcamMemoryArea* map = user_area(device, data, offset, length, &by_descriptor);
  return map && BrcamMapRead(device, map, data, length, offset) ? 0 : -1;
}

int BrcamDevWriteNonVolatile(BrcamDevice* device, const void* data, uint32_t offset,
                             uint32_t length) {
  bool by_descriptor = false;
  const BrcamMemoryArea* map = user_area(device, data, offset, length, &by_descriptor);
  if (!map) return -1;
  // The wide user map shares its EEPROM with the larger calibration maps: a write there must
  // not overwrite the camera's own calibration.
  if (by_descriptor) {
    // Only a descriptor can select the wide map, so other cameras skip this test. An id of -1 or 5
    // has no calibration map to protect.
    const int id = BrcamDevGetMemoryMapId(device);
    if (id >= 0 && id <= 4 && maps_overlap(map, offset, length, calib_maps[id]))
      return fail(device, BrcamMemoryAreaTooSmall, -1);
  }
  return BrcamMapWrite(device, map, data, length, offset) ? 0 : -1;
}

int BrcamDevLoadCalibration(BrcamDevice* device) {
  // Dropping the old cache first means a failed load leaves no store behind, rather than a stale
  // one.
  BrcamDevFreeCalibration(device);
  const int id = BrcamDevGetMemoryMapId(device);
  if (id < 0) return fail(device, BrcamPropertyUnsupported, -1);

  uint64_t at = 0;
  // This first pass reads headers only, to learn the size of the store. Each round moves on by at
  // least 4 bytes, so without an end tag it runs off the map and fails.
  for (;;) {
    uint8_t header[4];
    if (at + 4 > UINT32_MAX || !BrcamCalibMapRead(device, id, header, 4, uint32_t(at)))
      return fail(device, BrcamDriverFailed, -1);
    if (ends_store(header[2])) break;
    at += 4 + uint64_t(body_length(header));
  }
  // The end header is included, because walk_records needs it to tell a missing record from a
  // truncated store. One record of 10 bytes puts the end header at 14 and gives a size of 18.
  const auto size = uint32_t(at + 4);
  std::unique_ptr<uint8_t[]> store(new (std::nothrow) uint8_t[size]);
  if (!store) return fail(device, BrcamNotEnoughResources, -1);
  if (!BrcamCalibMapRead(device, id, store.get(), size, 0))
    return fail(device, BrcamDriverFailed, -1);

  BrcamCalibrationCache& cache = device->calibration;
  // The store must be in place before the lookups below, which search device->calibration. Their
  // results are ignored, since a camera need not have every record.
  cache.calib_store = std::move(store);
  cache.calib_store_len = size;
  BrcamDevLocateCalibrationRecord(device, &cache.defect_list, &cache.defect_list_len, 1);
  BrcamDevLocateCalibrationRecord(device, &cache.extra_defect_list, &cache.extra_defect_list_len,
                                  9);
  BrcamDevLocateCalibrationRecord(device, &cache.column_defects, &cache.column_defects_len, 5);
  BrcamDevLocateCalibrationRecord(device, &cache.cluster_defects, &cache.cluster_defects_len, 7);
  // A malformed cluster list is dropped, and the load still succeeds.
  if (cache.cluster_defects &&
      !BrcamValidateClusterList(cache.cluster_defects, cache.cluster_defects_len)) {
    cache.cluster_defects = nullptr;
    cache.cluster_defects_len = 0;
  }
  // Zeroed so that a shorter record is padded: bytes 0x01, 0x02 give 0x0201. A missing record or
  // one longer than 4 bytes gives 0.
  uint8_t options[4] = {};
  uint32_t options_length = sizeof options;
  cache.calib_options =
      BrcamDevFindCalibrationRecord(device, options, &options_length, 8) == 0 ? read_le32(options)
                                                                              : 0;
  return 0;
}

int BrcamDevFreeCalibration(BrcamDevice* device) {
  BrcamCalibrationCache& cache = device->calibration;
  if (cache.calib_store) {
    // The options word outlives the cache; only the next successful load replaces it.
    const uint32_t options = cache.calib_options;
    cache = BrcamCalibrationCache{};
    cache.calib_options = options;
  }
  return 0;
}

// Copies a record out. A caller can pass a length of 0 to learn the size, then call again with a
// buffer. A missing record is reported as success with length 0.
int BrcamDevFindCalibrationRecord(BrcamDevice* device, void* destination, uint32_t* length,
                                  uint32_t tag) {
  const BrcamCalibrationCache& cache = device->calibration;
  if (!cache.calib_store) return fail(device, BrcamPropertyUnsupported, -1);
  if (!length || (*length && !destination)) return fail(device, BrcamInvalidParameter, -1);
  const uint8_t* body = nullptr;
  uint32_t size = 0;
  switch (walk_records(cache, tag, &body, &size)) {
    case Walk::missing: *length = 0; return 0;
    case Walk::truncated: return fail(device, BrcamMemoryAreaTooSmall, -1);
    case Walk::found: break;
  }
  if (*length == 0) {
    *length = size;
    return 0;
  }
  // The size needed is passed back, but no error code is recorded for a short buffer.
  if (*length < size) {
    *length = size;
    return -1;
  }
  std::memcpy(destination, body, size);
  *length = size;
  return 0;
}

// Unlike BrcamDevFindCalibrationRecord, this copies nothing, and a missing record returns -1 with
// no error recorded and the outputs untouched.
int BrcamDevLocateCalibrationRecord(BrcamDevice* device, const uint8_t** body, uint32_t* length,
                                    uint32_t tag) {
  const BrcamCalibrationCache& cache = device->calibration;
  if (!cache.calib_store) return -1;
  switch (walk_records(cache, tag, body, length)) {
    case Walk::found: return 0;
    case Walk::truncated: return fail(device, BrcamMemoryAreaTooSmall, -1);
    case Walk::missing: return -1;
  }
  return -1;
}

bool BrcamValidateClusterList(const uint8_t* data, uint32_t length) {
  if (length == 0) return true;
  if (length % 2) return false;
  uint32_t at = 0;
  while (at < length) {
    // `at` never passes `length`, because each advance is checked first, so this subtraction
    // cannot wrap.
    if (length - at < 4) return false;
    at += 4;
    const uint32_t pairs = at;
    uint32_t columns = 0, rows = 0;
    for (;;) {
      if (length - at < 2) return false;
      const uint8_t column = data[at], row = data[at + 1];
      at += 2;
      if (column == 255 && row == 255) break;
      columns = std::max<uint32_t>(columns, column);
      rows = std::max<uint32_t>(rows, row);
    }
    const uint32_t w = columns + 1, h = rows + 1;
    // An 8 by 8 cluster just passes, with 12 * 12 = 144 and 64 cells; 25 by 1 fails with 29 * 5 =
    // 145. This test must precede the bit shifts below, which need cell numbers under 64.
    if ((w + 4) * (h + 4) > 144 || w * h > 64) return false;
    // At most 64 cells: one bit each.
    uint64_t seen = 0;
    // `at` is already behind the 255, 255 pair, so the bound leaves that pair out: with pairs at 4
    // and 6 and the end pair at 8, `at` is 10 and p stops at 6.
    for (uint32_t p = pairs; p + 2 < at; p += 2) {
      const uint64_t bit = uint64_t(1) << (data[p + 1] * w + data[p]);
      if (seen & bit) return false;
      seen |= bit;
    }
  }
  return true;
}
