/*
 * Generates upgrade input from plain descriptions: a fuse text from its rows and feature strings,
 * and an upgrade file from a plan of header values, cameras and elements. Rows and pattern bytes
 * come from a seed through a fixed integer hash, so the same seed gives the same content on each
 * run.
 */
#include "Vnt_Upgrade_Files.h"

#include <fstream>

#include "support/Test_Home.h"

namespace {

// Least significant byte first: 0x5A5A1234 becomes 34 12 5A 5A.
void put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352D;
  x ^= x >> 15;
  x *= 0x846CA68B;
  x ^= x >> 16;
  return x;
}

}  // namespace

std::string Fuse_Text::text() const {
  std::string t;
  const auto line = [&](const std::string& l) { t += l + line_end; };
  if (stx) line("\x02*");
  line("NOTE Generated for the tests*");
  if (!device_name.empty()) line("NOTE DEVICE NAME:\t" + device_name + "*");
  line("QF" + std::to_string(rows.size() * 128) + "*");
  line("G0*");
  line("F0*");
  line("L000000");
  for (const std::string& row : rows) line(row);
  line("*");
  if (!feature_row.empty()) {
    line("E" + feature_row);
    line(feature_bits + feature_bits_end);
  }
  line("C4A5B*");
  line("UH00000000*");
  // The literal is split because a hex escape swallows every hex digit after it, and the zeros
  // would become part of the \x03 character.
  t += "\x03" "0000" + line_end;
  for (const std::string& l : after_etx) line(l);
  return t;
}

std::vector<std::string> fuse_rows(int count, uint32_t seed) {
  std::vector<std::string> rows;
  for (int r = 0; r < count; ++r) {
    std::string row(128, '0');
    for (int c = 0; c < 128; ++c)
      if (mix(seed * 1000003u + static_cast<uint32_t>(r * 128 + c)) & 1) row[static_cast<size_t>(c)] = '1';
    rows.push_back(row);
  }
  return rows;
}

// The row length has to be a multiple of 8, as a '1' in a leftover tail would be stored past the
// last byte. "10000001" gives 0x81.
std::vector<uint8_t> fuse_bytes(const std::string& row) {
  std::vector<uint8_t> bytes(row.size() / 8, 0);
  for (size_t c = 0; c < row.size(); ++c)
    if (row[c] == '1') bytes[c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
  return bytes;
}

std::vector<uint8_t> feature_bytes(const std::string& bits) {
  // Byte 0 holds the last eight characters, the very last as its top bit.
  const size_t n = bits.size();
  // With 16 characters, a lone '1' at the end gives {0x80, 0x00} and a lone '1' at the front
  // {0x00, 0x01}.
  std::vector<uint8_t> bytes(n / 8, 0);
  for (size_t c = 0; c < n; ++c)
    if (bits[c] == '1') bytes[(n - 1 - c) / 8] |= static_cast<uint8_t>(1 << (c % 8));
  return bytes;
}

// The sum counts payload bytes only. With the default camera and one 10-byte payload the file has
// 20 + 8 + 32 + 10 = 70 bytes, but its total field says 10. An override changes just the stored
// number, so header and content can be made to disagree.
std::vector<uint8_t> Upgrade_File_Plan::bytes() const {
  std::vector<uint8_t> out;
  uint32_t sum = 0;
  for (const Upgrade_Element& e : elements) sum += static_cast<uint32_t>(e.payload.size());
  put32(out, magic);
  put32(out, product);
  put32(out, total.value_or(sum));
  put32(out, element_count.value_or(static_cast<uint32_t>(elements.size())));
  put32(out, camera_count.value_or(static_cast<uint32_t>(cameras.size())));
  for (const auto& [sensor, board] : cameras) {
    put32(out, static_cast<uint32_t>(sensor));
    put32(out, static_cast<uint32_t>(board));
  }
  for (const Upgrade_Element& e : elements) {
    put32(out, e.magic);
    put32(out, 0);
    put32(out, e.length.value_or(static_cast<uint32_t>(e.payload.size())));
    put32(out, e.type);
    for (uint32_t k : e.key) put32(out, k);
    // Whole words are stored XORed with the key; a shorter tail as it is.
    const size_t words = e.payload.size() / 4;
    for (size_t i = 0; i < words; ++i) {
      const uint8_t* p = e.payload.data() + 4 * i;
      const uint32_t w = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
      put32(out, w ^ e.key[i % 4]);
    }
    out.insert(out.end(), e.payload.begin() + static_cast<long>(4 * words), e.payload.end());
  }
  // Cutting comes last, so the header still describes the uncut file.
  if (out.size() > cut_at) out.resize(cut_at);
  return out;
}

std::string Upgrade_File_Plan::write(const std::string& name) const {
  const std::string path = test_home() + "/" + name;
  const std::vector<uint8_t> b = bytes();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return path;
}

// Byte i depends on seed + i alone, so seeds one apart give the same bytes shifted by one place.
std::vector<uint8_t> pattern_bytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(mix(seed + static_cast<uint32_t>(i)));
  return bytes;
}
