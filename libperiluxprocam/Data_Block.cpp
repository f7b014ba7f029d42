// The camera data block: the factory block in the camera's EEPROM from address 0, holding a
// bzip2-compressed set of per-resolution defect-pixel lists and the 32-character serial
// number. A block that does not check out leaves no lists (no defect correction), never a
// wrong one.

#include <bzlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {
namespace {

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool valid_serial(const uint8_t* t) {
  if (t[31] != 0) return false;
  // Positions 2..13: year, month, day, hour, minute, second, two digits each.
  for (int i = 2; i < 14; ++i)
    if (!std::isdigit(t[i])) return false;
  char digits[13];
  std::memcpy(digits, t + 2, 12);
  digits[12] = '\0';
  unsigned v[6] = {};
  if (std::sscanf(digits, "%2u%02u%02u%02u%02u%02u", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
    return false;
  if (v[0] < 11 || v[0] > 38) return false;
  if (v[1] < 1 || v[1] > 12) return false;
  if (v[2] < 1 || v[2] > 31) return false;
  if (v[3] > 23 || v[4] > 59 || v[5] > 59) return false;
  for (int i = 14; i <= 30; ++i) {
    const uint8_t c = t[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return t[0] >= 'A' && t[0] <= 'Z' && t[1] >= 'A' && t[1] <= 'Z';
}

// Decompresses the whole stream into exactly `size` bytes.
bool decompress(const uint8_t* in, uint32_t in_size, std::vector<uint8_t>& out, uint32_t size) {
  out.assign(size, 0);
  bz_stream s{};
  if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return false;
  s.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(in));
  s.avail_in = in_size;
  s.next_out = reinterpret_cast<char*>(out.data());
  s.avail_out = size;
  const int r = BZ2_bzDecompress(&s);
  const bool ok = r == BZ_STREAM_END && s.avail_out == 0;
  BZ2_bzDecompressEnd(&s);
  return ok;
}

// Reads the lists of the data set into `lists`; false on any inconsistency.
bool parse_lists(const std::vector<uint8_t>& data, std::vector<Defect_List>& lists) {
  size_t at = 0;
  auto need = [&](size_t n) { return at + n <= data.size(); };
  if (!need(3) || data[0] != '2') return false;
  const uint16_t count = static_cast<uint16_t>(data[1] | data[2] << 8);
  at = 3;
  if (count != lists.size()) return false;
  for (Defect_List& list : lists) {
    if (!need(4)) return false;
    const auto n = static_cast<int32_t>(le32(&data[at]));
    at += 4;
    if (n < 0 || n > 32767) return false;
    list.entries.assign(static_cast<size_t>(n), Defect_Pixel{0, 0, 0});
    list.count = n;
    list.validated = false;
    int32_t filled = 0;
    while (filled < n) {
      if (!need(4)) return false;
      const uint8_t x_high = data[at], y_high = data[at + 1];
      const uint16_t k = static_cast<uint16_t>(data[at + 2] | data[at + 3] << 8);
      at += 4;
      if (filled + k > n) return false;  // a run past the count
      if (!need(2 * size_t{k})) return false;
      const uint8_t* y_low = &data[at];
      const uint8_t* x_low = &data[at + k];
      for (uint16_t j = 0; j < k; ++j) {
        Defect_Pixel& d = list.entries[static_cast<size_t>(filled + j)];
        // The high part counts 255, not 256.
        d.x = x_high * 255 + x_low[j];
        d.y = y_high * 255 + y_low[j];
        d.usable = 0;
      }
      at += 2 * size_t{k};
      filled += k;
    }
  }
  return true;
}

}  // namespace

uint32_t ReadEepromBlock(CUsb& transport, uint8_t* buffer) {
  if (!buffer) return 0;
  if (transport.bEEPROMRead(buffer, 4, 0) != 4) return 0;
  const uint32_t length = le32(buffer);
  if (length < 1 || length > kDataBlockSize) return 0;
  const uint32_t total = std::min(length + 32, kDataBlockSize);
  for (uint32_t offset = 0; offset < total;) {
    const uint32_t chunk = std::min<uint32_t>(4096, total - offset);
    if (transport.bEEPROMRead(buffer + offset, chunk, offset) <= 0) return 0;
    offset += chunk;
  }
  return total;
}

void PLHlperBase::ReadDataBlockHeader() {
  std::vector<uint8_t> block(kDataBlockSize, 0);
  const uint32_t got = ReadDataSet(block.data());
  if (got == 0) return;
  data_block_loaded = true;
  ResetDefectLists();
  const uint32_t length = le32(block.data());
  if (length <= 8 || block[4] != '2') return;
  if (length + 32 <= got && valid_serial(&block[length])) {
    std::memcpy(serial_number, &block[length], 32);
    serial_valid = true;
  }
  const uint32_t size = le32(&block[5]);
  if (size == 0 || uint64_t{size} > 16 * uint64_t{got}) {
    ResetDefectLists();
    return;
  }
  // The compressed part ends where the serial text starts, inside what was read.
  const uint32_t end = std::min(length, got);
  std::vector<uint8_t> data;
  if (end <= 9 || !decompress(&block[9], end - 9, data, size) || !parse_lists(data, defect_lists)) {
    ZEL_LOG_ERROR("%s: bad data block", "ReadDataBlockHeader");
    ResetDefectLists();
    return;
  }
  for (Defect_List& list : defect_lists)
    std::sort(list.entries.begin(), list.entries.end(),
              [](const Defect_Pixel& a, const Defect_Pixel& b) {
                return a.y != b.y ? a.y < b.y : a.x < b.x;
              });
}

}  // namespace zel
