#pragma once
// A run of RIFF bytes built in memory before it goes to the file in one write: FourCC codes
// and little-endian numbers. It remembers where its FourCC codes lie, so that a write that
// stops short can say whether it broke off in a code or in a number.

#include <cstdint>
#include <cstring>
#include <vector>

#include "output/Byte_Order.h"

namespace Orvix {

class Riff_Block {
 public:
  void clear() {
    bytes_.clear();
    fourcc_at_.clear();
  }
  void reserve(size_t bytes) { bytes_.reserve(bytes); }

  void fourcc(const char* code) {
    fourcc_at_.push_back(bytes_.size());
    append(code, 4);
  }
  void u8(uint8_t value) { bytes_.push_back(value); }
  void u16(uint16_t value) {
    uint8_t b[2];
    put_le16(b, value);
    append(b, 2);
  }
  void u32(uint32_t value) {
    uint8_t b[4];
    put_le32(b, value);
    append(b, 4);
  }
  void u64(uint64_t value) {
    uint8_t b[8];
    put_le64(b, value);
    append(b, 8);
  }
  void zeros(size_t count) { bytes_.resize(bytes_.size() + count, 0); }
  // Overwrites a number written earlier.
  void set_u32(size_t at, uint32_t value) { put_le32(bytes_.data() + at, value); }

  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  // Whether the byte at `offset` belongs to a FourCC code.
  bool in_fourcc(size_t offset) const {
    for (size_t at : fourcc_at_)
      if (offset >= at && offset < at + 4) return true;
    return false;
  }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<size_t> fourcc_at_;

  void append(const void* data, size_t count) {
    const size_t at = bytes_.size();
    bytes_.resize(at + count);
    std::memcpy(bytes_.data() + at, data, count);
  }
};

}  // namespace Orvix
