#pragma once
// Big-endian fields of the GigE datagrams and records.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vnt::gige_bytes {

inline uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }
inline uint32_t get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
         static_cast<uint32_t>(at[2]) << 8 | at[3];
}
inline void put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}
inline void put32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}
// A text field: up to its first zero or its end.
inline std::string_view text(const uint8_t* at, size_t size) {
  const auto* chars = reinterpret_cast<const char*>(at);
  return std::string_view(chars, ::strnlen(chars, size));
}

// The GVCP header of commands (key, flags, code, length, request id) and acknowledges
// (status, code, length, acknowledge id).
constexpr size_t kHeader = 8;
inline void put_command(uint8_t* at, uint8_t flags, uint16_t code, size_t length, uint16_t id) {
  at[0] = 0x42;
  at[1] = flags;
  put16(at + 2, code);
  put16(at + 4, static_cast<uint32_t>(length));
  put16(at + 6, id);
}
struct Ack_Header {
  uint16_t status, code, length, id;
};
inline Ack_Header get_ack(const uint8_t* at) {
  return {get16(at), get16(at + 2), get16(at + 4), get16(at + 6)};
}

// Request ids run 1 to 0xFFFF: 0 is never sent.
inline uint16_t next_id(uint16_t id) {
  const auto next = static_cast<uint16_t>(id + 1);
  return next == 0 ? 1 : next;
}

}  // namespace vnt::gige_bytes
