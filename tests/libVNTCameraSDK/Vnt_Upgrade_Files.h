#pragma once
// Generated input of the upgrade tests: MachXO2 fuse texts in the JEDEC form the fuse-file
// reader takes, and upgrade files with their header, supported-camera list and scrambled
// elements.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct Fuse_Text {
  bool stx = true;
  std::string device_name;  // empty: no device-name note
  std::vector<std::string> rows;
  std::string feature_row;   // 64 characters; empty: no feature row
  std::string feature_bits;  // 16 characters
  std::string feature_bits_end = "*";
  std::string line_end = "\n";
  std::vector<std::string> after_etx;  // lines after the end of the fuse data

  std::string text() const;
};

// `count` rows of 128 characters whose bits follow a pattern of `seed`.
std::vector<std::string> fuse_rows(int count, uint32_t seed);
// The 16 bytes of a fuse row, first character the top bit.
std::vector<uint8_t> fuse_bytes(const std::string& row);
// A feature-row or feature-bit text as its bytes, built from the end.
std::vector<uint8_t> feature_bytes(const std::string& bits);

struct Upgrade_Element {
  uint32_t type = 1;
  std::vector<uint8_t> payload;
  uint32_t key[4] = {0x5A5A1234, 0x0F0F7788, 0xDEADBEEF, 0x01020304};
  std::optional<uint32_t> length;  // in the header instead of the payload's size
  uint32_t magic = 0xBB7863DD;
};

struct Upgrade_File_Plan {
  uint32_t magic = 0xBB7863D1;
  uint32_t product = 0x42;
  std::optional<uint32_t> total;  // default: the payloads' sum
  std::optional<uint32_t> element_count;
  std::optional<uint32_t> camera_count;
  std::vector<std::pair<int32_t, int32_t>> cameras = {{1, 0x5150}};  // sensor type, board code
  std::vector<Upgrade_Element> elements;
  size_t cut_at = SIZE_MAX;  // the file ends here

  std::vector<uint8_t> bytes() const;
  // Writes the file under the test home; its path.
  std::string write(const std::string& name) const;
};

std::vector<uint8_t> pattern_bytes(size_t count, uint32_t seed);
