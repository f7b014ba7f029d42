// Pixel sizes of driver and API pixel formats, the units of camera properties, the models
// with on-host frame enhancement and the stamp a camera writes into a frame's first words.

#include <cmath>
#include <cstring>
#include <limits>

#include "sdk/brevant/Brcam_Pipeline.h"

namespace {

// For these ids a raw 250 stands for 2.5. The three id sets decide the unit in both directions, so
// an id moved here changes reading and writing together.
bool hundredths(uint32_t id) { return id <= 3 || id == 5 || (id >= 71 && id <= 74); }

// Raw values of these ids are read as unsigned, so a raw word with its top bit set still gives a
// positive value.
bool thousandths(uint32_t id) {
  switch (id) {
    case 20: case 50: case 56: case 96: case 97: case 98: case 100: case 107: case 116:
    case 178:
      return true;
    default:
      return false;
  }
}

// Fixed-point gains with 12 fraction bits: raw 4096 is 1.0.
bool q12_gain(uint32_t id) {
  return (id >= 40 && id <= 44) || (id >= 51 && id <= 55) || id == 170 || id == 186 ||
         id == 189 || id == 190;
}

// Conversion toward zero; NaN gives 0 and values beyond the type saturate.
template <typename Integer>
Integer toward_zero(double value) {
  // NaN has to be caught first: it fails both range comparisons below and would reach a cast that
  // is undefined for it.
  if (std::isnan(value)) return 0;
  constexpr double low = double(std::numeric_limits<Integer>::min());
  // 2^31 and 2^63 are exact doubles; the largest values are not.
  constexpr double high = -low;
  if (value <= low) return std::numeric_limits<Integer>::min();
  if (value >= high) return std::numeric_limits<Integer>::max();
  return Integer(value);
}

// Keeps the bit pattern of an unsigned raw value above 2^31 - 1, which BrcamPropertyRawToValue
// turns back through uint32_t.
int32_t low_32_bits(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

}  // namespace

// Only the low byte of the code counts. A result of 0 marks codes without a size here; codes not
// listed, such as 0 or 8, fall through to 8 bits.
uint32_t BrcamDevBitsPerPixel(uint32_t code) {
  code &= 0xFF;
  if (code == 5 || code == 6 || (code >= 12 && code <= 15) || (code >= 20 && code <= 31))
    return 16;
  if (code == 32 || code == 130) return 24;
  if (code == 33 || code == 35) return 32;
  if (code == 34 || code == 131) return 48;
  if ((code >= 1 && code <= 4) || code == 7 || (code >= 36 && code <= 127) || code >= 132)
    return 0;
  return 8;
}

uint64_t BrcamDevFrameBytes(const BrcamDevice*, uint32_t code, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return 0;
  if ((code & 0xFF) == 128) return 4;
  // In 64 bits: a frame of more than 512 MiB must not wrap to a small size.
  return uint64_t(BrcamDevBitsPerPixel(code)) * width * height >> 3;
}

uint32_t BrcamBytesPerPixel(uint32_t pixel_format) {
  switch (pixel_format) {
    case 1: return 2;
    case 2: return 3;
    case 6: return 4;
    case 7: return 6;
    default: return 1;
  }
}

float BrcamPropertyRawToValue(uint32_t id, int32_t raw) {
  if (hundredths(id)) return float(raw) / 100.0f;
  if (thousandths(id)) return float(uint32_t(raw)) / 1000.0f;
  if (id == 21) {
    // A raw of 0 would divide by zero; it gets the value that raw 1 has, 100 / (0.1 * 0.1) =
    // 10000. Raw 40 gives 100 / 16 = 6.25.
    if (raw <= 0) return 10000.0f;
    const float t = float(raw) / 10.0f;
    return 100.0f / (t * t);
  }
  if (q12_gain(id)) {
    const float g = float(raw) / 4096.0f;
    return raw >= 4096 && raw <= 8191 ? g : float(double(g) + 0.001);
  }
  if (id == 108) return float(raw) / 1000.0f - 273.0f;
  return float(raw);
}

int32_t BrcamPropertyValueToRaw(uint32_t id, float value) {
  if (hundredths(id)) return toward_zero<int32_t>(double(100.0f * value) + 0.5);
  // Tested before the other thousandths because both ids are in that set too. Here negative values
  // become 0 and large ones stop at all ones, where the others keep the low 32 bits.
  if (id == 50 || id == 178) {
    const double x = value < 0 ? 0.0 : double(value);
    const float y = float(x * 1000 + 0.5);
    if (y >= 4294967295.0f) return int32_t(0xFFFFFFFFu);
    return low_32_bits(toward_zero<int64_t>(y));
  }
  if (thousandths(id)) return low_32_bits(toward_zero<int64_t>(double(1000.0f * value) + 0.5));
  if (id == 21) {
    // The floor of 0.01 keeps the division finite and limits raw to 1000. A value of 6.25 gives
    // sqrt(16) * 10 = 40, the inverse of the read.
    const double x = value <= 0 ? 0.01f : value;
    const float s = float(std::sqrt(100 / x));
    return toward_zero<int32_t>(double(s * 10.0f) + 0.5);
  }
  if (q12_gain(id)) return toward_zero<int32_t>(double(4096.0f * value) + 0.5);
  if (id == 108) return toward_zero<int32_t>((double(value) + 273) * 1000 + 0.5);
  return toward_zero<int32_t>(double(value) + 0.5);
}

bool BrcamPropertyIsInverted(uint32_t id) { return id == 21; }

bool BrcamModelSupportsFrameEnhance(uint32_t model_id) {
  switch (model_id) {
    case 424: case 426: case 427: case 454: case 455: case 456: return true;
    default: return false;
  }
}

// Reads bytes 0 and 1 and then the lowest bit of every second byte from 2 to 128, so the frame
// needs at least 129 bytes. Bit 33, for example, comes from byte 68 and goes to bit 1 of mask[1].
void BrcamSaveFrameStamp(const void* frame, BrcamFrameStamp* stamp) {
  const auto* bytes = static_cast<const uint8_t*>(frame);
  std::memcpy(&stamp->first, bytes, 2);
  stamp->mask[0] = stamp->mask[1] = 0;
  for (uint32_t i = 0; i < 64; ++i)
    if (bytes[2 * (i + 1)] & 1) stamp->mask[i / 32] |= 1u << (i % 32);
}

// Counterpart of BrcamSaveFrameStamp: only the lowest bit of each of the 64 bytes is replaced, so
// their upper seven bits keep whatever was written between the two calls.
void BrcamRestoreFrameStamp(void* frame, const BrcamFrameStamp& stamp) {
  auto* bytes = static_cast<uint8_t*>(frame);
  std::memcpy(bytes, &stamp.first, 2);
  for (uint32_t i = 0; i < 64; ++i) {
    const uint8_t bit = (stamp.mask[i / 32] >> (i % 32)) & 1;
    uint8_t& byte = bytes[2 * (i + 1)];
    byte = uint8_t((byte & ~1u) | bit);
  }
}

int BrcamConvertFormat8(const void*, uint32_t, void*) { return -1; }
