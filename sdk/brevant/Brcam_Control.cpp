// The driver's private control channel: vendor requests to the camera, I2C transfers and
// the verified EEPROM write, the camera flash, the descriptor blob, streaming statistics and
// the small I/O controls.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Pool.h"
#include "sdk/brevant/Brcam_Requests.h"

namespace {

int fail(BrcamDevice* device, uint32_t code, int result) {
  BrcamSetError(device, code);
  return result;
}

void put16(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}
uint32_t get32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// One vendor request of either record form. Reads copy the data back on success.
int vendor(BrcamDevice* device, bool extended, bool read, uint16_t code, uint16_t value,
           uint16_t index, uint32_t length, void* data) {
  // The record (8 + length bytes) must fit the request's 14-bit size field.
  if (length > brcam_request::max_vendor_data || (length && !data))
    return fail(device, BrcamInvalidParameter, -22);
  std::vector<uint8_t> record;
  try {
    record.assign(8 + length, 0);
  } catch (const std::bad_alloc&) {
    return fail(device, BrcamNotEnoughResources, read ? -12 : -1);
  }
  if (extended) {
    put16(&record[0], value);
    put16(&record[2], index);
    put16(&record[4], length);
    put16(&record[6], code & 0xFF);
  } else {
    put16(&record[0], code);
    put16(&record[2], value);
    put16(&record[4], length);
  }
  if (!read && length) std::memcpy(record.data() + 8, data, length);
  const unsigned long base = extended ? (read ? brcam_request::vendor_read_ex
                                              : brcam_request::vendor_write_ex)
                                      : (read ? brcam_request::vendor_read
                                              : brcam_request::vendor_write);
  const int result =
      BrcamDevRequest(device, brcam_request::sized(base, 8 + length), record.data());
  if (result < 0) {
    if (read) BrcamSetError(device, BrcamDriverFailed);
    return result;
  }
  if (read && length) std::memcpy(data, record.data() + 8, length);
  return result;
}

bool i2c_claim(BrcamDevice* device) {
  uint32_t claim[2] = {2000, 0};
  if (BrcamDevRequest(device, brcam_request::i2c_claim, claim) < 0) {
    BrcamSetError(device, BrcamDriverFailed);
    return false;
  }
  return true;
}
void i2c_release(BrcamDevice* device) {
  BrcamDevRequest(device, brcam_request::i2c_release, nullptr);
}

constexpr BrcamFlashRegion layout_0[] = {{64, 131072, 0, 5000, -1, -1}};
constexpr BrcamFlashRegion layout_1[] = {{32, 65536, 0, 5000, 120000, -1}};
constexpr BrcamFlashRegion layout_2[] = {{32, 65536, 4096, 3000, 80000, 150}};
constexpr BrcamFlashRegion layout_3[] = {{32, 65536, 4096, 3000, 80000, 150},
                                         {512, 65536, 4096, 700, 160000, 300}};
constexpr BrcamFlashRegion layout_4[] = {{128, 65536, 4096, 3500, 240000, 240}};

struct Layout {
  const BrcamFlashRegion* regions;
  uint32_t count;
};
constexpr Layout layouts[] = {{layout_0, 1}, {layout_1, 1}, {layout_2, 1}, {layout_3, 2},
                              {layout_4, 1}};

uint32_t region_count(uint32_t row) { return row < 5 ? layouts[row].count : 0; }

struct Geometry {
  uint32_t flags = 0;
  uint32_t row = 0;
  bool sub_sectors() const { return flags & 0x80; }
};

int read_geometry(BrcamDevice* device, Geometry* geometry) {
  uint32_t record[3] = {0, 0, 0};
  const int result = BrcamDevRequest(device, brcam_request::flash_geometry, record);
  if (result < 0) return fail(device, BrcamDriverFailed, -1);
  geometry->flags = record[1];
  geometry->row = record[2];
  if (!(geometry->flags & 0x4)) return fail(device, BrcamNotAvailable, -1);
  return 0;
}

uint64_t flash_size(uint32_t row) {
  uint64_t size = 0;
  for (uint32_t r = 0; r < region_count(row); ++r) {
    const BrcamFlashRegion& region = *BrcamFlashLayoutRegion(row, r);
    size += uint64_t(region.sectors) * region.sector_size;
  }
  return size;
}

struct Located {
  const BrcamFlashRegion* region = nullptr;
  uint64_t start = 0;
  uint64_t size = 0;
};
Located locate(uint32_t row, uint64_t address) {
  uint64_t start = 0;
  for (uint32_t r = 0; r < region_count(row); ++r) {
    const BrcamFlashRegion* region = BrcamFlashLayoutRegion(row, r);
    const uint64_t size = uint64_t(region->sectors) * region->sector_size;
    if (address >= start && address < start + size) return {region, start, size};
    start += size;
  }
  return {};
}

uint32_t timeout_count(int32_t erase_ms) { return uint32_t((erase_ms + 24) / 25 + 1); }

int erase_unit(BrcamDevice* device, uint32_t command, uint32_t address, int32_t erase_ms) {
  uint32_t record[3] = {command, address, timeout_count(erase_ms)};
  const int result = BrcamDevRequest(device, brcam_request::flash_erase, record);
  return result < 0 ? fail(device, BrcamDriverFailed, result) : result;
}

// Moves a range in chunks of at most 8192 bytes.
int transfer(BrcamDevice* device, bool write, uint32_t address, uint8_t* buffer,
             uint32_t length) {
  constexpr uint32_t chunk_limit = 8192;
  std::vector<uint8_t> record;
  try {
    record.resize(12 + std::min(length, chunk_limit));
  } catch (const std::bad_alloc&) {
    return fail(device, BrcamNotEnoughResources, -12);
  }
  int result = 0;
  while (length) {
    const uint32_t chunk = std::min(length, chunk_limit);
    const uint32_t header[3] = {1, address, chunk};
    std::memcpy(record.data(), header, 12);
    if (write) std::memcpy(record.data() + 12, buffer, chunk);
    const unsigned long request = brcam_request::sized(
        write ? brcam_request::flash_write : brcam_request::flash_read, 12 + chunk);
    result = BrcamDevRequest(device, request, record.data());
    if (result < 0) return fail(device, BrcamDriverFailed, result);
    if (!write) std::memcpy(buffer, record.data() + 12, chunk);
    address += chunk;
    buffer += chunk;
    length -= chunk;
  }
  return result;
}

// Writes a buffer whose target was just erased, leaving out 0xFF bytes at both ends.
int write_trimmed(BrcamDevice* device, uint32_t address, const uint8_t* data, uint32_t length) {
  uint32_t first = 0, last = length;
  while (first < last && data[first] == 0xFF) ++first;
  while (last > first && data[last - 1] == 0xFF) --last;
  if (first == last) return 0;
  return transfer(device, true, address + first, const_cast<uint8_t*>(data + first),
                  last - first);
}

bool inside(const Geometry& geometry, uint64_t address, uint64_t length) {
  const uint64_t size = flash_size(geometry.row);
  return address < size && address + length <= size;
}

}  // namespace

int BrcamDevVendorRead(BrcamDevice* device, uint16_t code, uint16_t value, uint32_t length,
                       void* destination) {
  return vendor(device, false, true, code, value, 0, length, destination);
}
int BrcamDevVendorWrite(BrcamDevice* device, uint16_t code, uint16_t value, uint32_t length,
                        const void* source) {
  return vendor(device, false, false, code, value, 0, length, const_cast<void*>(source));
}
int BrcamDevVendorReadEx(BrcamDevice* device, uint16_t code, uint16_t value, uint16_t index,
                         uint32_t length, void* buffer) {
  return vendor(device, true, true, code, value, index, length, buffer);
}
int BrcamDevVendorWriteEx(BrcamDevice* device, uint16_t code, uint16_t value, uint16_t index,
                          uint32_t length, const void* buffer) {
  return vendor(device, true, false, code, value, index, length, const_cast<void*>(buffer));
}

int BrcamDevVendorReadIndexed(BrcamDevice* device, uint16_t code, uint16_t value,
                              uint32_t length, void* buffer) {
  if (length > brcam_request::max_vendor_data) return fail(device, BrcamInvalidParameter, -22);
  const uint32_t selector[2] = {value, 0};
  const int result = BrcamDevVendorWrite(device, brcam_request::code_selector,
                                         uint16_t(code | 0x8000), sizeof selector, selector);
  if (result < 0) return fail(device, BrcamDriverFailed, result);
  return BrcamDevVendorRead(device, code, value, length, buffer);
}

int BrcamDevVendorWriteIndexed(BrcamDevice* device, uint16_t code, uint16_t value,
                               uint32_t length, const void* buffer) {
  if (length > brcam_request::max_vendor_data) return fail(device, BrcamInvalidParameter, -22);
  const uint32_t selector[2] = {value, 0};
  const int result = BrcamDevVendorWrite(device, brcam_request::code_selector, code,
                                         sizeof selector, selector);
  if (result < 0) return fail(device, BrcamDriverFailed, result);
  return BrcamDevVendorWrite(device, code, value, length, buffer);
}

bool BrcamDevI2cRead(BrcamDevice* device, uint8_t bus_address, void* destination,
                     uint32_t length, uint16_t register_address) {
  if (length && !destination) {
    BrcamSetError(device, BrcamInvalidParameter);
    return false;
  }
  if (!i2c_claim(device)) return false;
  const uint16_t bus = bus_address >> 1;
  const uint8_t pointer[2] = {uint8_t(register_address >> 8), uint8_t(register_address)};
  bool ok = BrcamDevVendorWrite(device, brcam_request::code_i2c, uint16_t(0x200 | bus), 2,
                                pointer) == 2;
  if (!ok) BrcamSetError(device, BrcamDriverFailed);
  auto* out = static_cast<uint8_t*>(destination);
  uint8_t low = uint8_t(register_address);
  while (ok && length) {
    const uint32_t chunk = std::min<uint32_t>(length, 64 - (low % 64));
    if (BrcamDevVendorRead(device, brcam_request::code_i2c, uint16_t(chunk << 8 | bus), chunk,
                           out) != int(chunk)) {
      BrcamSetError(device, BrcamDriverFailed);
      ok = false;
      break;
    }
    low = uint8_t(low + chunk);
    out += chunk;
    length -= chunk;
  }
  i2c_release(device);
  return ok;
}

bool BrcamDevI2cWrite(BrcamDevice* device, uint8_t bus_address, const void* source,
                      uint32_t length, uint16_t register_address) {
  if (length && !source) {
    BrcamSetError(device, BrcamInvalidParameter);
    return false;
  }
  if (!i2c_claim(device)) return false;
  const uint16_t bus = bus_address >> 1;
  const auto* in = static_cast<const uint8_t*>(source);
  uint8_t data[34];
  bool ok = true;
  while (length) {
    const uint32_t chunk = std::min<uint32_t>(length, 32 - (register_address % 32));
    data[0] = uint8_t(register_address >> 8);
    data[1] = uint8_t(register_address);
    std::memcpy(data + 2, in, chunk);
    if (BrcamDevVendorWrite(device, brcam_request::code_i2c, uint16_t((chunk + 2) << 8 | bus),
                            chunk + 2, data) < 0) {
      BrcamSetError(device, BrcamDriverFailed);
      ok = false;
      break;
    }
    // The EEPROM needs the time of its write cycle before the next page.
    BrcamSleepMilliseconds(5);
    register_address = uint16_t(register_address + chunk);
    in += chunk;
    length -= chunk;
  }
  i2c_release(device);
  return ok;
}

bool BrcamDevEepromWriteVerified(BrcamDevice* device, uint8_t bus_address, const void* source,
                                 uint32_t length, uint16_t register_address) {
  if (length == 0) return true;
  std::vector<uint8_t> back;
  try {
    back.resize(length);
  } catch (const std::bad_alloc&) {
    BrcamSetError(device, BrcamNotEnoughResources);
    return false;
  }
  const auto* wanted = static_cast<const uint8_t*>(source);
  if (!BrcamDevI2cWrite(device, bus_address, source, length, register_address) ||
      !BrcamDevI2cRead(device, bus_address, back.data(), length, register_address)) {
    BrcamSetError(device, BrcamDriverFailed);
    return false;
  }
  for (uint32_t i = 0; i < length; ++i) {
    const uint16_t at = uint16_t(register_address + i);
    for (int attempt = 0; attempt < 2 && back[i] != wanted[i]; ++attempt) {
      if (!BrcamDevI2cWrite(device, bus_address, wanted + i, 1, at)) {
        BrcamSetError(device, BrcamDriverFailed);
        return false;
      }
      BrcamSleepMilliseconds(5);
      if (!BrcamDevI2cRead(device, bus_address, &back[i], 1, at)) {
        BrcamSetError(device, BrcamDriverFailed);
        return false;
      }
    }
    if (back[i] != wanted[i]) return false;
  }
  return true;
}

bool BrcamDevEepromWrite(BrcamDevice* device, const void* source, uint32_t length,
                         uint16_t register_address) {
  return BrcamDevEepromWriteVerified(device, 0xA2, source, length, register_address);
}

const BrcamFlashRegion* BrcamFlashLayoutRegion(uint32_t row, uint32_t region) {
  if (row >= 5 || region >= layouts[row].count) return nullptr;
  return &layouts[row].regions[region];
}

int BrcamDevFlashCheckRange(BrcamDevice* device, uint32_t* address, uint32_t* length,
                            uint32_t* regions, bool align, uint32_t* row, bool* sub_sectors) {
  Geometry geometry;
  if (read_geometry(device, &geometry) < 0) return -1;
  uint64_t start_address = *address, end = uint64_t(*address) + *length;
  uint64_t start = 0;
  for (uint32_t r = 0; r < region_count(geometry.row); ++r) {
    const BrcamFlashRegion& region = *BrcamFlashLayoutRegion(geometry.row, r);
    const uint64_t size = uint64_t(region.sectors) * region.sector_size;
    const uint64_t unit = geometry.sub_sectors() && region.sub_sector_size
                              ? region.sub_sector_size
                              : region.sector_size;
    if (start_address >= start && start_address < start + size)
      start_address = start + (start_address - start) / unit * unit;
    if (end > start && end <= start + size) end = start + (end - start + unit - 1) / unit * unit;
    start += size;
  }
  if (regions) *regions = region_count(geometry.row);
  if (row) *row = geometry.row;
  if (sub_sectors) *sub_sectors = geometry.sub_sectors();
  if (!(start_address < start && end <= start)) return fail(device, BrcamNotAvailable, -1);
  if (align) {
    *address = uint32_t(start_address);
    *length = uint32_t(end - start_address);
  }
  return 0;
}

int BrcamDevFlashEraseRange(BrcamDevice* device, uint32_t address, uint32_t length) {
  if (!device) return fail(nullptr, BrcamInvalidParameter, -14);
  uint32_t row = 0;
  bool sub = false;
  if (BrcamDevFlashCheckRange(device, &address, &length, nullptr, true, &row, &sub) < 0) {
    if (device->last_error != BrcamDriverFailed) BrcamSetError(device, BrcamNotAvailable);
    return -14;
  }
  while (length) {
    const Located at = locate(row, address);
    if (!at.region) return fail(device, BrcamDriverFailed, -1);
    const BrcamFlashRegion& region = *at.region;
    const bool sub_counts = sub && region.sub_sector_size;
    uint32_t command, amount;
    int32_t erase_ms;
    if (region.region_erase_ms > 0 && address == at.start && length >= at.size) {
      command = 2;
      amount = uint32_t(at.size);
      erase_ms = region.region_erase_ms;
    } else if (sub_counts &&
               ((address - at.start) % region.sector_size != 0 || length < region.sector_size)) {
      command = 4;
      amount = region.sub_sector_size;
      erase_ms = region.sub_sector_erase_ms;
    } else {
      command = 3;
      amount = region.sector_size;
      erase_ms = region.sector_erase_ms;
    }
    const int result = erase_unit(device, command, address, erase_ms);
    if (result < 0) return result;
    amount = std::min(amount, length);
    address += amount;
    length -= amount;
  }
  return 0;
}

int BrcamDevFlashWriteRange(BrcamDevice* device, uint32_t address, const void* source,
                            uint32_t length) {
  if (!device || !source) return fail(device, BrcamInvalidParameter, -14);
  Geometry geometry;
  if (read_geometry(device, &geometry) < 0 || !inside(geometry, address, length))
    return fail(device, BrcamNotAvailable, -14);
  return transfer(device, true, address, static_cast<uint8_t*>(const_cast<void*>(source)),
                  length);
}

int BrcamDevFlashReadRange(BrcamDevice* device, uint32_t address, void* destination,
                           uint32_t length) {
  if (!device || !destination) return fail(device, BrcamInvalidParameter, -14);
  Geometry geometry;
  if (read_geometry(device, &geometry) < 0 || !inside(geometry, address, length))
    return fail(device, BrcamNotAvailable, -14);
  return transfer(device, false, address, static_cast<uint8_t*>(destination), length);
}

int BrcamDevFlashUpdate(BrcamDevice* device, uint32_t address, const void* source,
                        uint32_t length) {
  if (!device || !source) return fail(device, BrcamInvalidParameter, -14);
  uint32_t check_address = address, check_length = length, row = 0;
  bool sub = false;
  if (BrcamDevFlashCheckRange(device, &check_address, &check_length, nullptr, false, &row,
                              &sub) < 0)
    return -14;
  const auto* in = static_cast<const uint8_t*>(source);
  std::vector<uint8_t> unit_buffer;
  while (length) {
    const Located at = locate(row, address);
    if (!at.region) return fail(device, BrcamDriverFailed, -14);
    const BrcamFlashRegion& region = *at.region;
    const bool sub_counts = sub && region.sub_sector_size;
    const uint32_t unit = sub_counts ? region.sub_sector_size : region.sector_size;
    const uint32_t command = sub_counts ? 4 : 3;
    const int32_t erase_ms = sub_counts ? region.sub_sector_erase_ms : region.sector_erase_ms;
    const uint32_t unit_start = uint32_t(at.start + (address - at.start) / unit * unit);
    const uint32_t offset = address - unit_start;
    if (offset == 0 && length >= unit) {
      // A whole unit straight from the caller's data.
      if (erase_unit(device, command, unit_start, erase_ms) < 0) return -14;
      if (write_trimmed(device, unit_start, in, unit) < 0) return -14;
      address += unit;
      in += unit;
      length -= unit;
      continue;
    }
    const uint32_t part = std::min(unit - offset, length);
    try {
      unit_buffer.resize(unit);
    } catch (const std::bad_alloc&) {
      BrcamSetError(device, BrcamNotEnoughResources);
      return -14;
    }
    if (length <= 256 && part == length) {
      // A small write over erased flash needs no erase.
      if (transfer(device, false, address, unit_buffer.data(), length) < 0) return -14;
      if (std::all_of(unit_buffer.begin(), unit_buffer.begin() + length,
                      [](uint8_t b) { return b == 0xFF; }))
        return write_trimmed(device, address, in, length) < 0 ? -14 : 0;
    }
    if (offset && transfer(device, false, unit_start, unit_buffer.data(), offset) < 0)
      return -14;
    std::memcpy(unit_buffer.data() + offset, in, part);
    if (offset + part < unit &&
        transfer(device, false, address + part, unit_buffer.data() + offset + part,
                 unit - offset - part) < 0)
      return -14;
    if (erase_unit(device, command, unit_start, erase_ms) < 0) return -14;
    if (write_trimmed(device, unit_start, unit_buffer.data(), unit) < 0) return -14;
    address += part;
    in += part;
    length -= part;
  }
  return 0;
}

bool BrcamDevFlashErase(BrcamDevice* device, uint32_t address, uint32_t length) {
  return BrcamDevFlashEraseRange(device, address, length) >= 0;
}
bool BrcamDevFlashWrite(BrcamDevice* device, uint32_t address, const void* source,
                        uint32_t length) {
  return BrcamDevFlashWriteRange(device, address, source, length) >= 0;
}
bool BrcamDevFlashRead(BrcamDevice* device, uint32_t address, void* destination,
                       uint32_t length) {
  return BrcamDevFlashReadRange(device, address, destination, length) >= 0;
}

int BrcamDevFindDescriptor(BrcamDevice* device, uint32_t tag, const uint8_t** data,
                           uint32_t* length) {
  if (!device->blob_cached && (device->capability_flags & 0x800))
    BrcamDevReadDescriptorChain(device);
  if (!device->blob_cached) {
    const int size = BrcamDevRequest(device, brcam_request::descriptor, nullptr);
    if (size <= 0 || size > 0x3FFF) return fail(device, BrcamDriverFailed, -14);
    std::vector<uint8_t> blob;
    try {
      blob.resize(size_t(size));
    } catch (const std::bad_alloc&) {
      return fail(device, BrcamNotEnoughResources, -12);
    }
    const int read =
        BrcamDevRequest(device, brcam_request::sized(brcam_request::descriptor, size), blob.data());
    if (read != size) return fail(device, BrcamDriverFailed, -14);
    device->blob = std::move(blob);
    device->blob_cached = true;
  }
  const std::vector<uint8_t>& blob = device->blob;
  size_t position = 0;
  while (blob.size() - position > 3) {
    const size_t remaining = blob.size() - position;
    const uint32_t entry_tag = get32(&blob[position]);
    if (entry_tag == 0 || remaining < 8) break;
    const uint32_t entry_length = get32(&blob[position + 4]);
    if (entry_length > remaining - 8) break;
    if (entry_tag == tag) {
      if (data) *data = blob.data() + position + 8;
      if (length) *length = entry_length;
      return 0;
    }
    position += 8 + entry_length;
  }
  return -22;
}

int BrcamDevReadDescriptorChain(BrcamDevice* device) {
  if (device->blob_cached) return 0;
  uint8_t header[8];
  if (BrcamDevVendorRead(device, brcam_request::code_descriptor, 0, 8, header) < 0) return -14;
  if (get32(header) == 0) return -14;
  std::vector<uint8_t> blob;
  uint32_t offset = 0;
  while (true) {
    const uint32_t tag = get32(header), length = get32(header + 4);
    if (tag == 0) {
      blob.insert(blob.end(), header, header + 4);
      break;
    }
    if (length == 0 || length % 4 != 0 || length >= 504) return -14;
    blob.insert(blob.end(), header, header + 8);
    offset += 8;
    if (offset > 0xFFFF) return -14;
    const size_t data_at = blob.size();
    blob.resize(data_at + length + 8);
    if (BrcamDevVendorRead(device, brcam_request::code_descriptor, uint16_t(offset),
                           length + 8, blob.data() + data_at) < 0)
      return -14;
    std::memcpy(header, blob.data() + data_at + length, 8);
    blob.resize(data_at + length);
    offset += length;
  }
  device->blob = std::move(blob);
  device->blob_cached = true;
  return 0;
}

int BrcamDevReadStatistics(BrcamDevice* device, uint32_t* size, BrcamStatistics* record) {
  if (!size) return fail(device, BrcamInvalidParameter, -22);
  if (!record) {
    *size = 120;
    return 0;
  }
  if (*size != 120) return fail(device, BrcamInvalidParameter, -22);
  uint32_t d[23] = {};
  const int result = BrcamDevRequest(device, brcam_request::statistics, d);
  if (result < 0) return fail(device, BrcamDriverFailed, result);
  const uint32_t words[10] = {d[0],  d[3],  d[3], d[17], d[10] + d[11], d[9],
                              d[7] + d[8] + d[12] + d[13] + d[15], d[14], d[21], d[22]};
  std::copy(std::begin(words), std::end(words), record->words);
  return 0;
}

int BrcamDevWriteRegisters(BrcamDevice* device, uint32_t first, uint32_t count,
                           const uint32_t* words) {
  if (first > 0xFFFF || count > 0xFFFF || (count && !words))
    return fail(device, BrcamNotAvailable, -38);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t data[4];
    std::memcpy(data, &words[i], 4);
    if (BrcamDevVendorWrite(device, brcam_request::code_register, uint16_t(first + i), 4,
                            data) < 0)
      return fail(device, BrcamDriverFailed, -1);
  }
  return 0;
}

int BrcamDevSoftwareTrigger(BrcamDevice* device) {
  const int result = BrcamDevRequest(device, brcam_request::software_trigger, nullptr);
  return result < 0 ? fail(device, BrcamDriverFailed, result) : result;
}

int BrcamDevReadIoPort(BrcamDevice* device, uint8_t* low, uint8_t* high) {
  uint8_t word[2] = {0, 0};
  const int result = BrcamDevRequest(device, brcam_request::io_read, word);
  if (result < 0) return fail(device, BrcamDriverFailed, result);
  if (low) *low = word[0];
  if (high) *high = word[1];
  return result;
}

namespace {
int write_io(BrcamDevice* device, unsigned long request, uint16_t value) {
  uint16_t word = value;
  const int result = BrcamDevRequest(device, request, &word);
  return result < 0 ? fail(device, BrcamDriverFailed, result) : result;
}
}  // namespace

int BrcamDevWriteIoPort(BrcamDevice* device, uint16_t value) {
  return write_io(device, brcam_request::io_port, value);
}
int BrcamDevWriteIoSelect(BrcamDevice* device, uint16_t value) {
  return write_io(device, brcam_request::io_select, value);
}
int BrcamDevWriteIoConfig(BrcamDevice* device, uint16_t value) {
  return write_io(device, brcam_request::io_config, value);
}

int BrcamDevWriteControl15(BrcamDevice* device, uint8_t value) {
  return BrcamDevVendorWrite(device, brcam_request::code_control15, 0, 1, &value);
}

bool BrcamDevReadControl128(BrcamDevice* device, uint8_t* value) {
  if (!value) return fail(device, BrcamInvalidParameter, 0);
  return BrcamDevVendorRead(device, brcam_request::code_control128, 0, 1, value) >= 0;
}
bool BrcamDevReadControl129(BrcamDevice* device, uint8_t* value) {
  if (!value) return fail(device, BrcamInvalidParameter, 0);
  return BrcamDevVendorRead(device, brcam_request::code_control129, 0, 1, value) >= 0;
}
bool BrcamDevWriteControl128(BrcamDevice* device, uint8_t value) {
  return BrcamDevVendorWrite(device, brcam_request::code_control128, value, 0, nullptr) >= 0;
}
bool BrcamDevWriteControl129(BrcamDevice* device, uint8_t value) {
  return BrcamDevVendorWrite(device, brcam_request::code_control129, 0, 1, &value) >= 0;
}
