// Host conversion of raw frames (colour, grey, detached from the camera), the colour matrix,
// the camera's lookup table, timestamps, frame metadata, on-host enhancement and the thin
// device extras.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "sdk/brevant/Brcam_Api.h"
#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/Brcam_Session.h"
#include "sdk/brevant/pipeline/Brcam_Frame_Enhance.h"

namespace {

// Returns 0, the failure result of most int functions here, so a caller can record a code and
// leave in one statement. Several callers pass a null device, so BrcamSetError has to accept one.
// BrcamConvertDetached cannot use it, because there 0 means success.
int fail(BrcamDevice* device, uint32_t code) {
  BrcamSetError(device, code);
  return 0;
}

// Conversion parameters of either form read from the caller's record; a record of another
// size keeps that size so that the conversion refuses it.
bool read_parameters(const void* source, BrcamConversionParameters* out) {
  if (!source) return false;
  uint32_t size;
  // The record's first four bytes hold its size. They are copied out because a void pointer
  // promises no alignment.
  std::memcpy(&size, source, 4);
  *out = {};
  // The record was reset just before, so a 12-byte form leaves the fields beyond its twelve bytes
  // at their defaults, and a record of another size contributes nothing but that size.
  if (size == 12 || size == 44) std::memcpy(out, source, size);
  out->size = size;
  return true;
}

// Common path of the colour conversions that have a device; bits is 24, 32 or 48 and selects the
// output layout. A null device returns 0 with no code recorded.
int convert(BrcamDevice* device, void* destination, const void* frame,
            const BrcamImageFormat* format, const void* parameters, uint32_t bits) {
  if (!device) return 0;
  if (!format) return fail(device, BrcamInvalidParameter);
  // Pixel format 8 bypasses the colour pipeline and the caller's parameters, and has a 24-bit
  // output alone; 32 and 48 bits are refused.
  if (format->pixel_format == 8) {
    if (bits == 24) {
      BrcamConvertFormat8(frame, format->image_size, destination);
      return 0;
    }
    return fail(device, BrcamFormatNotConvertible);
  }
  // Has to succeed before device->pipeline is used below. On failure no further code is set here.
  if (BrcamCreateColourPipeline(device) < 0) return 0;
  BrcamConversionParameters local;
  const bool given = read_parameters(parameters, &local);
  // A missing parameter record reaches the pipeline as null, not as a default-filled one, so the
  // two cases stay distinguishable there.
  if (BrcamPipeConvertFrame(device->pipeline.get(), destination, frame, bits, format,
                            given ? &local : nullptr) < 0)
    return fail(device, BrcamInvalidParameter);
  return 1;
}

// Builds the image format from size and pixel format, then takes the same path as the calls that
// receive a finished format. The optional pair holds the demosaic method and the matrix id, in
// that order, and becomes a 12-byte parameter record.
int convert_by_size(BrcamDevice* device, void* destination, const void* frame, uint32_t width,
                    uint32_t height, uint32_t pixel_format, const uint32_t* pair,
                    uint32_t bits) {
  if (!device) return fail(nullptr, BrcamInvalidParameter);
  BrcamImageFormat format;
  if (!BrcamDevOutputImageFormat(device, 0, width, height, pixel_format, &format)) return 0;
  BrcamConversionParameters parameters;
  if (pair) {
    parameters.size = 12;
    parameters.demosaic_method = pair[0];
    parameters.matrix_id = pair[1];
  }
  return convert(device, destination, frame, &format, pair ? &parameters : nullptr, bits);
}

// Reads four bytes in host order from any address, aligned or not.
uint32_t get32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// Strictly between -8 and 8; NaN is not.
bool coefficient_ok(float value) { return value > -8.0f && value < 8.0f; }

// Q12 of a coefficient the check above accepted: (8192x + 1) / 2 in single precision, toward
// zero. Values just below 8 come out at 32768 and are kept at 32767 rather than wrapping.
int16_t to_q12(float value) {
  // The added 1 becomes a half after the division: 0.5 gives 2048.5 and is kept as 2048, 1.0 gives
  // 4096.5 and is kept as 4096. As the cut is toward zero, -1.0 gives -4095.5 and is kept as
  // -4095.
  const float q = (8192.0f * value + 1.0f) / 2.0f;
  return int16_t(std::clamp(std::trunc(q), -32768.0f, 32767.0f));
}

// Passes the property call's result through, negative on failure, and writes value just on
// success. The property's flags are dropped, so callers that need them use BrcamDevGetProperty
// directly.
int read_raw(BrcamDevice* device, uint32_t id, uint32_t* value) {
  int32_t raw = 0;
  uint32_t flags = 0;
  const int result = BrcamDevGetProperty(device, id, &raw, &flags);
  if (result >= 0) *value = uint32_t(raw);
  return result;
}

// Joins two 32-bit properties into one 64-bit value and returns 1 or 0, unlike read_raw. Upper 1
// and lower 2 give 0x100000002. The output is 0 whenever either half cannot be read, so a caller
// never sees half a value.
int read_pair(BrcamDevice* device, uint32_t upper_id, uint32_t lower_id, uint64_t* out) {
  *out = 0;
  uint32_t upper = 0, lower = 0;
  if (read_raw(device, upper_id, &upper) < 0) return 0;
  if (read_raw(device, lower_id, &lower) < 0) {
    *out = 0;
    return 0;
  }
  *out = uint64_t(upper) << 32 | lower;
  return 1;
}

// Byte-wide extras check property 189, which tells whether the camera has the I/O bytes.
bool control_bytes_present(BrcamDevice* device) {
  int32_t minimum = 0, maximum = 0, value = 0;
  uint32_t flags = 0;
  // When the query fails, the top bit of flags decides the error: if it is clear the property is
  // absent and NotAvailable is recorded; if it is set no code is added here.
  if (BrcamDevQueryProperty(device, 189, &minimum, &maximum, &value, &flags) >= 0) return true;
  if (!(flags & 0x80000000u)) BrcamSetError(device, BrcamNotAvailable);
  return false;
}

}  // namespace

// The second argument of BrcamDevGetImageFormat is 0 here and 1 in the still variant below. A
// result of zero or more becomes 1, a negative one becomes 0.
int BrcamReadVideoImageFormat(BrcamDevice* device, BrcamImageFormat* format) {
  if (!device) return 0;
  return BrcamDevGetImageFormat(device, 0, format) >= 0 ? 1 : 0;
}

int BrcamReadStillImageFormat(BrcamDevice* device, BrcamImageFormat* format) {
  if (!device) return 0;
  return BrcamDevGetImageFormat(device, 1, format) >= 0 ? 1 : 0;
}

// The three calls that take a finished format differ in the bits value alone; the argument checks
// are in convert.
int BrcamConvertRgb24(BrcamDevice* device, void* destination, const void* frame,
                      const BrcamImageFormat* format, const void* parameters) {
  return convert(device, destination, frame, format, parameters, 24);
}
int BrcamConvertRgb32(BrcamDevice* device, void* destination, const void* frame,
                      const BrcamImageFormat* format, const void* parameters) {
  return convert(device, destination, frame, format, parameters, 32);
}
int BrcamConvertRgb48(BrcamDevice* device, void* destination, const void* frame,
                      const BrcamImageFormat* format, const void* parameters) {
  return convert(device, destination, frame, format, parameters, 48);
}
int BrcamConvertRgb24BySize(BrcamDevice* device, void* destination, const void* frame,
                            uint32_t width, uint32_t height, uint32_t pixel_format,
                            const uint32_t* pair) {
  return convert_by_size(device, destination, frame, width, height, pixel_format, pair, 24);
}
int BrcamConvertRgb32BySize(BrcamDevice* device, void* destination, const void* frame,
                            uint32_t width, uint32_t height, uint32_t pixel_format,
                            const uint32_t* pair) {
  return convert_by_size(device, destination, frame, width, height, pixel_format, pair, 32);
}
int BrcamConvertRgb48BySize(BrcamDevice* device, void* destination, const void* frame,
                            uint32_t width, uint32_t height, uint32_t pixel_format,
                            const uint32_t* pair) {
  return convert_by_size(device, destination, frame, width, height, pixel_format, pair, 48);
}
// The detached calls need no device: the settings record carries format, parameters and matrix.
// The last argument is an output format code, not a bit count: 2, 6 and 7 stand for 24, 32 and 48
// bits in BrcamConvertDetached.
int BrcamConvertRgb24Detached(void* destination, const void* frame,
                              const BrcamConversionSettings* settings) {
  return BrcamConvertWithSettings(destination, frame, settings, 2) ? 1 : 0;
}
int BrcamConvertRgb32Detached(void* destination, const void* frame,
                              const BrcamConversionSettings* settings) {
  return BrcamConvertWithSettings(destination, frame, settings, 6) ? 1 : 0;
}
int BrcamConvertRgb48Detached(void* destination, const void* frame,
                              const BrcamConversionSettings* settings) {
  return BrcamConvertWithSettings(destination, frame, settings, 7) ? 1 : 0;
}

namespace {
template <typename Sample>
int convert_grey(BrcamDevice* device, void* destination, const void* frame,
                 const BrcamImageFormat* format, const void* parameters) {
  // One template serves both depths: 8-bit grey is made from the 24-bit picture, 16-bit grey from
  // the 48-bit one.
  constexpr bool wide = sizeof(Sample) == 2;
  if (!device) return 0;
  // The sizes are checked before the temporary picture is allocated, and the format record must be
  // exactly 52 bytes long.
  if (!format || format->size != 52 || format->width == 0 || format->height == 0 ||
      !destination || !frame)
    return fail(device, BrcamInvalidParameter);
  // The colour picture has rows of exactly three samples per pixel.
  const size_t width = format->width, height = format->height;
  const size_t pitch = width * 3 * sizeof(Sample);
  std::vector<uint8_t> colour;
  try {
    // Holds the whole colour picture, so memory use is several times that of the result: 640 by
    // 480 takes 921600 bytes for 8-bit grey and 1843200 for 16-bit grey.
    colour.resize(pitch * height);
  } catch (const std::bad_alloc&) {
    return fail(device, BrcamInvalidParameter);
  }
  const int result = wide ? BrcamConvertRgb48(device, colour.data(), frame, format, parameters)
                          : BrcamConvertRgb24(device, colour.data(), frame, format, parameters);
  if (!result) return 0;
  // Bit 1 of the format flags keeps 16-bit samples in host order; without it the two bytes are
  // swapped on output. It has no effect on 8-bit grey.
  const bool as_computed = !wide || (format->flags & 2);
  // Grey rows of 8 bits take the width rounded up to a multiple of four bytes, as every
  // 8-bit picture of the pipeline does, the bytes past the width left as they were. Rows of
  // 16 bits are exactly the pixels.
  const size_t grey_pitch = wide ? width * 2 : (width + 3) & ~size_t(3);
  auto* out = static_cast<uint8_t*>(destination);
  for (size_t i = 0; i < height; ++i) {
    const uint8_t* row = colour.data() + i * pitch;
    // Rows are written in reverse vertical order: with 480 rows, colour row 0 lands in grey row
    // 479. The destination must hold height times grey_pitch bytes; a width of 5 takes 8 bytes a
    // row in 8-bit grey and 10 in 16-bit.
    uint8_t* grey = out + (height - 1 - i) * grey_pitch;
    for (size_t x = 0; x < width; ++x) {
      Sample rgb[3];
      // The picture is a byte buffer, so samples are copied out instead of being read through a
      // cast pointer.
      std::memcpy(rgb, row + x * 3 * sizeof(Sample), sizeof rgb);
      // The weights add up to 1, and 0.5 followed by truncation rounds to nearest, so the result
      // stays within the sample type. Samples 100, 150 and 200 give 141.25, stored as 141.
      const auto value = Sample(std::trunc(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2] + 0.5));
      if constexpr (wide) {
        // The swap turns 0x1234 into 0x3412; the cast drops the bits that the shift pushes above
        // 16.
        const uint16_t stored = as_computed ? value : uint16_t(value >> 8 | value << 8);
        std::memcpy(grey + x * 2, &stored, 2);
      } else {
        grey[x] = value;
      }
    }
  }
  return 1;
}
}  // namespace

int BrcamConvertGrey8(BrcamDevice* device, void* destination, const void* frame,
                      const BrcamImageFormat* format, const void* parameters) {
  return convert_grey<uint8_t>(device, destination, frame, format, parameters);
}

int BrcamConvertGrey16(BrcamDevice* device, void* destination, const void* frame,
                       const BrcamImageFormat* format, const void* parameters) {
  return convert_grey<uint16_t>(device, destination, frame, format, parameters);
}

// Packs what BrcamConvertWithSettings needs into 140 bytes: check value at 0, length at 4, image
// format at 8, parameters at 60, matrix at 104. Success returns 140, not 1. The offsets must stay
// in step with the reader at the end of this file.
int BrcamExportConversionSettings(BrcamDevice* device, BrcamConversionSettings* record,
                                  uint32_t size, const BrcamImageFormat* format,
                                  const void* parameters) {
  if (size != 140) return fail(device, BrcamBadMatrixOrRecordSize);
  if (!record || !format || !parameters) return fail(device, BrcamInvalidParameter);
  uint32_t parameter_size;
  std::memcpy(&parameter_size, parameters, 4);
  if (parameter_size != 12 && parameter_size != 44) return fail(device, BrcamInvalidParameter);
  uint8_t* bytes = record->bytes;
  // Cleared first because a 12-byte parameter record fills just the start of the 44-byte slot; the
  // other 32 bytes must be zero when the record is read back as the long form.
  std::memset(bytes + 60, 0, 44);
  std::memcpy(bytes + 60, parameters, parameter_size);
  std::memcpy(bytes + 8, format, 52);
  float matrix[9];
  // A null device or an unreadable matrix does not stop the export.
  if (device && BrcamReadColourMatrix(device, matrix)) std::memcpy(bytes + 104, matrix, 36);
  const uint32_t length = 140;
  std::memcpy(bytes + 4, &length, 4);
  // Computed last, since it covers the bytes from 2 to the end, the length word included. Any
  // later change to the record would make BrcamConvertWithSettings refuse it.
  const uint16_t crc = BrcamConversionCrc(bytes, 140);
  std::memcpy(bytes, &crc, 2);
  return 140;
}

int BrcamLoadCustomMatrix(BrcamDevice* device, const float matrix[9]) {
  if (!device) return 0;
  if (!matrix) return fail(device, BrcamInvalidParameter);
  // All nine coefficients are checked before the pipeline is touched, so a refused matrix leaves
  // the current one in place. The check also keeps to_q12 within its range.
  for (int i = 0; i < 9; ++i)
    if (!coefficient_ok(matrix[i])) return fail(device, BrcamBadMatrixOrRecordSize);
  if (BrcamCreateColourPipeline(device) < 0) return 0;
  int16_t rows[12];
  for (int row = 0; row < 3; ++row) {
    // The pipeline takes three rows of four values, the caller gives three of three: matrix[5],
    // row 1 column 2, goes to rows[6]. The fourth value of each row is set to 0.
    for (int column = 0; column < 3; ++column)
      rows[row * 4 + column] = to_q12(matrix[row * 3 + column]);
    rows[row * 4 + 3] = 0;
  }
  return BrcamPipeSetCustomMatrix(device->pipeline.get(), rows) >= 0 ? 1 : 0;
}

int BrcamReadColourMatrix(BrcamDevice* device, float matrix[9]) {
  if (!device) return 0;
  int16_t rows[12];
  // The order matters: the pipeline is created before it is dereferenced. Each of these failures
  // is reported with the same code, and the caller's matrix is left untouched.
  if (!matrix || BrcamCreateColourPipeline(device) < 0 ||
      BrcamPipeGetColourMatrix(device->pipeline.get(), rows) < 0)
    return fail(device, BrcamNoColourMatrixOrRun);
  // Reverses the Q12 scaling, so 4096 reads back as 1.0 and 2048 as 0.5. The fourth value of each
  // row is dropped.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      matrix[row * 3 + column] = float(rows[row * 4 + column]) / 4096;
  return 1;
}

// Setting all four flags makes this work with and without channel selection on the device.
int BrcamLoadLut(BrcamDevice* device, const uint8_t* table, uint32_t count) {
  return BrcamLoadLutForChannels(device, table, count, 1, 1, 1, 1);
}

// Loads a 256-entry byte table, or uploads none when count is 0. Depending on lut_form, the table
// goes to the device as given or widened to one entry per sensor level.
int BrcamLoadLutForChannels(BrcamDevice* device, const uint8_t* table, uint32_t count, int f1,
                            int f2, int f3, int f4) {
  if (!device) return 0;
  // Just 0 and 256 are accepted as counts, and a null table is allowed with 0 alone.
  if ((count != 0 && count != 256) || (count && !table))
    return fail(device, BrcamInvalidParameter);
  if (device->lut_channels) {
    // Any nonzero flag counts as set: f1 and f3 alone give 1 + 4 = 5. The mask is written before
    // the table, so it stays changed if the upload then fails.
    const uint32_t mask = (f1 ? 1u : 0u) | (f2 ? 2u : 0u) | (f3 ? 4u : 0u) | (f4 ? 8u : 0u);
    if (BrcamDevSetProperty(device, 117, int32_t(mask), 0) < 0) return 0;
  } else if (!(f1 && f2 && f3 && f4)) {
    // Without channel selection a partial choice cannot be honoured, so it is refused rather than
    // applied to every channel.
    return fail(device, BrcamLutChannelsUnavailable);
  }
  if (device->lut_form == 128)
    return BrcamDevUploadLut(device, count ? table : nullptr) >= 0 ? 1 : 0;
  // Forms other than 128 and 130 return 0 with no code recorded here.
  if (device->lut_form != 130) return 0;
  if (!table || count != 256)
    return BrcamDevUploadPackedLut(device, nullptr, 0, nullptr, 0) >= 0 ? 1 : 0;
  const int depth = device->bit_depth;
  // Below 8 the shift would go negative; above 16 the entries would no longer fit in 16 bits.
  if (depth < 8 || depth > 16) return fail(device, BrcamInvalidParameter);
  const uint32_t shift = uint32_t(depth - 8), entries = 1u << depth;
  std::vector<uint16_t> wide;
  try {
    wide.resize(entries);
  } catch (const std::bad_alloc&) {
    return fail(device, BrcamNotEnoughResources);
  }
  // The upper eight bits of the level select the table entry and the remaining low bits pass
  // through unchanged. At depth 10 there are 1024 entries and a shift of 2: level 5 takes
  // table[1], shifts it left by 2 and adds 1, so an identity table maps 5 to 5.
  for (uint32_t i = 0; i < entries; ++i)
    wide[i] = uint16_t(uint32_t(table[i >> shift]) << shift | (i & ((1u << shift) - 1)));
  // The length is in bytes, two per entry.
  return BrcamDevUploadPackedLut(device, wide.data(), entries * 2, nullptr, 0) >= 0 ? 1 : 0;
}

int BrcamTimestampFrequency(BrcamDevice* device, uint64_t* frequency) {
  if (!device || !frequency) return fail(device, BrcamInvalidParameter);
  return read_pair(device, 523, 524, frequency);
}

int BrcamReadTimestamp(BrcamDevice* device, uint64_t* timestamp) {
  if (!device || !timestamp) return fail(device, BrcamInvalidParameter);
  *timestamp = 0;
  // Property 519 is written before the two halves are read. If that write fails, the halves are
  // not read and the caller's timestamp stays 0.
  if (BrcamDevSetProperty(device, 519, 0, 0) < 0) return 0;
  return read_pair(device, 521, 522, timestamp);
}

int BrcamClearTimestamp(BrcamDevice* device, uint64_t value) {
  if (!device) return fail(nullptr, BrcamInvalidParameter);
  // The counter can be cleared but not set to a chosen value, so anything other than 0 is refused.
  if (value != 0) return fail(device, BrcamNotAvailable);
  return BrcamDevSetProperty(device, 520, 0, 0) >= 0 ? 1 : 0;
}

int BrcamEnableTimestamps(BrcamDevice* device, int flag) {
  if (!device) return fail(nullptr, BrcamInvalidParameter);
  // The switch goes out both as the value and as flag 0x8000; BrcamTimestampsEnabled reads the
  // state back from that flag, not from the value.
  return BrcamDevSetProperty(device, 525, flag, flag ? 0x8000 : 0) >= 0 ? 1 : 0;
}

int BrcamTimestampsEnabled(BrcamDevice* device, int* enabled) {
  if (!device || !enabled) return fail(device, BrcamInvalidParameter);
  *enabled = 0;
  int32_t value = 0;
  uint32_t flags = 0;
  const int result = BrcamDevGetProperty(device, 525, &value, &flags);
  if (result >= 0 && (flags & 0x8000)) *enabled = 1;
  return result >= 0 ? 1 : 0;
}

// Extracts data carried inside the pixels: kind 2 is a 64-bit timestamp, kind 1 a 16-bit frame
// counter. It has to see the frame as delivered, because processing that alters the first pixels
// destroys both.
int BrcamFrameMetadata(BrcamDevice* device, const void* frame, const BrcamImageFormat* format,
                       int kind, uint64_t* value) {
  if (!device) return fail(nullptr, BrcamNotStreaming);
  if (!format || !frame || !value) return fail(device, BrcamInvalidParameter);
  // Only pixel formats 0 and 1 pass, which lets pixel_format + 1 serve as the bytes per pixel
  // below.
  if (format->pixel_format > 1) return fail(device, BrcamNotAvailable);
  const auto* bytes = static_cast<const uint8_t*>(frame);
  const uint64_t frame_size = uint64_t(format->width) * format->height * (format->pixel_format + 1);
  if (kind == 2) {
    // The loop below reads as far as byte 128, so brcam_frame_stamp_bytes must be at least 129.
    if (frame_size < brcam_frame_stamp_bytes) return fail(device, BrcamInvalidParameter);
    int enabled = 0;
    if (!BrcamTimestampsEnabled(device, &enabled)) return 0;
    // With timestamps off those low bits are ordinary picture data and would yield a meaningless
    // number.
    if (!enabled) return fail(device, BrcamTimestampsDisabled);
    uint64_t stamp = 0;
    // Each of 64 bytes gives its lowest bit: even offsets 2 to 64 supply bits 0 to 31, offsets 66
    // to 128 supply bits 32 to 63.
    for (uint32_t k = 0; k < 32; ++k) {
      stamp |= uint64_t(bytes[2 + 2 * k] & 1) << k;
      stamp |= uint64_t(bytes[66 + 2 * k] & 1) << (32 + k);
    }
    *value = stamp;
    return 1;
  }
  if (kind == 1) {
    // The counter is in the first two bytes, low byte first for pixel format 1 and high byte first
    // for 0. Bytes 0x34 0x12 in format 1 and 0x12 0x34 in format 0 both give 0x1234.
    if (frame_size < 2) return fail(device, BrcamInvalidParameter);
    int32_t raw = 0;
    uint32_t flags = 0;
    // A counter the camera does not report present counts as disabled.
    const int read = BrcamDevGetProperty(device, 105, &raw, &flags);
    // Tested before the call's result: flags starts at 0, so a failed read that leaves it alone is
    // also reported as a disabled counter.
    if (!(flags & 0x80000000u)) return fail(device, BrcamFrameCounterDisabled);
    if (read < 0) return 0;
    *value = format->pixel_format == 1 ? uint64_t(bytes[1]) * 256 + bytes[0]
                                       : uint64_t(bytes[0]) * 256 + bytes[1];
    return 1;
  }
  return fail(device, BrcamNotAvailable);
}

// Works in place on the caller's frame, with the mode and its parameter taken from the format's
// bits field rather than from arguments.
int BrcamEnhanceFrame(BrcamDevice* device, void* frame, const BrcamImageFormat* format) {
  if (!device) return 0;
  if (!format || format->size < 52 || !frame) return fail(device, BrcamInvalidParameter);
  // The top byte of bits is the mode and the next one its parameter: 0x02500010 means mode 2 with
  // parameter 80.
  const uint32_t mode = format->bits >> 24, parameter = (format->bits >> 16) & 0xFF;
  // Mode 0 is reported as missing, any other unlisted value such as 3 as unknown.
  if (mode != 1 && mode != 2 && mode != 4)
    return fail(device, mode ? BrcamEnhanceModeUnknown : BrcamEnhanceModeMissing);
  const bool wide = format->pixel_format == 1;
  const uint64_t frame_size = uint64_t(format->width) * format->height * (wide ? 2 : 1);
  BrcamFrameStamp stamp;
  const bool keep_stamp = frame_size >= brcam_frame_stamp_bytes;
  // The first pixels can carry the timestamp and counter that BrcamFrameMetadata reads, so they
  // are saved before the enhancement and put back whatever its result. Smaller frames have no room
  // for a stamp and skip both steps.
  if (keep_stamp) BrcamSaveFrameStamp(frame, &stamp);
  const bool mono = format->flags & 1, little = format->flags & 2, diagonal = format->flags & 8;
  const uint32_t width = format->width, height = format->height;
  int result;
  switch (mode) {
    case 1: result = BrcamFrameEnhanceMode1(frame, width, height, mono, wide, parameter, diagonal, little); break;
    case 2: result = BrcamFrameEnhanceMode2(frame, width, height, mono, wide, parameter, diagonal, little); break;
    default: result = BrcamFrameEnhanceMode4(frame, width, height, mono, wide, parameter, diagonal, little); break;
  }
  if (keep_stamp) BrcamRestoreFrameStamp(frame, stamp);
  // A frame the mode cannot balance, or balance without memory, is left as it was.
  if (result < 0) return fail(device, BrcamInvalidParameter);
  if (result == 0) return fail(device, BrcamNotEnoughResources);
  return 1;
}

int BrcamEnhanceFrame2(BrcamDevice* device, void* frame, const BrcamImageFormat* format) {
  return BrcamEnhanceFrame(device, frame, format);
}

int BrcamReadUserMemory(BrcamDevice* device, void* data, uint32_t offset, uint32_t length) {
  if (!device) return 0;
  // A null buffer is accepted only for a length of 0; the offset and length go to the device call
  // unchecked. BrcamWriteUserMemory follows the same rule.
  if (length && !data) return fail(device, BrcamInvalidParameter);
  return BrcamDevReadNonVolatile(device, data, offset, length) >= 0 ? 1 : 0;
}

int BrcamWriteUserMemory(BrcamDevice* device, const void* data, uint32_t offset,
                         uint32_t length) {
  if (!device) return 0;
  if (length && !data) return fail(device, BrcamInvalidParameter);
  return BrcamDevWriteNonVolatile(device, data, offset, length) >= 0 ? 1 : 0;
}

int BrcamSensorBitDepth(BrcamDevice* device, int* depth) {
  if (!device) return 0;
  BrcamDevGetBitDepth(device, depth);
  return 1;
}

int BrcamReadIoPort(BrcamDevice* device, uint8_t* low, uint8_t* high) {
  if (!device) return 0;
  return BrcamDevReadIoPort(device, low, high) >= 0 ? 1 : 0;
}
// Just the low byte is sent, so 0x1FF goes out as 0xFF. The same holds for the select and config
// calls below, and a null device returns 0 with no code.
int BrcamWriteIoPort(BrcamDevice* device, uint32_t value) {
  return device && BrcamDevWriteIoPort(device, uint16_t(value & 0xFF)) >= 0 ? 1 : 0;
}
int BrcamWriteIoSelect(BrcamDevice* device, uint32_t value) {
  return device && BrcamDevWriteIoSelect(device, uint16_t(value & 0xFF)) >= 0 ? 1 : 0;
}
int BrcamWriteIoConfig(BrcamDevice* device, uint32_t value) {
  return device && BrcamDevWriteIoConfig(device, uint16_t(value & 0xFF)) >= 0 ? 1 : 0;
}

int BrcamWriteControl15(BrcamDevice* device, uint32_t value) {
  // Requires a session belonging to the device; without one nothing is written and no code is set
  // here.
  if (!BrcamSessionForDevice(device)) return 0;
  if (BrcamDevWriteControl15(device, uint8_t(value)) < 0) return fail(device, BrcamDriverFailed);
  return 1;
}

int BrcamReadBinningCaps(BrcamDevice* device, BrcamBinningCaps* caps) {
  if (!device) return 0;
  // Whatever made the query fail, the caller sees this one code.
  if (BrcamDevGetBinningCaps(device, caps) < 0) return fail(device, BrcamNoBinningDescription);
  return 1;
}

int BrcamReadControl128(BrcamDevice* device, uint8_t* value) {
  if (!device) return fail(nullptr, BrcamInvalidParameter);
  if (!control_bytes_present(device)) return 0;
  // The control 128 and 129 calls report success as nonzero, unlike the port calls above, where
  // zero or more is success. The two tests must not be interchanged.
  return BrcamDevReadControl128(device, value) ? 1 : 0;
}
int BrcamReadControl129(BrcamDevice* device, uint8_t* value) {
  if (!device) return fail(nullptr, BrcamInvalidParameter);
  if (!control_bytes_present(device)) return 0;
  return BrcamDevReadControl129(device, value) ? 1 : 0;
}
int BrcamWriteControl128(BrcamDevice* device, uint32_t value) {
  if (!device) return fail(nullptr, BrcamInvalidParameter);
  if (!control_bytes_present(device)) return 0;
  // The value is cut to its low byte without a range check.
  return BrcamDevWriteControl128(device, uint8_t(value)) ? 1 : 0;
}
int BrcamWriteControl129(BrcamDevice* device, uint32_t value) {
  if (!device) return fail(nullptr, BrcamInvalidParameter);
  if (!control_bytes_present(device)) return 0;
  return BrcamDevWriteControl129(device, uint8_t(value)) ? 1 : 0;
}

int BrcamUnsupported(BrcamDevice* device) { return fail(device, BrcamNotAvailable); }

// Converts with a temporary pipeline and no device. Here 0 means success and any other value is an
// error code, the reverse of the calls that take a device; nothing is recorded through
// BrcamSetError.
int BrcamConvertDetached(void* destination, const void* frame, uint32_t output_format,
                         const BrcamImageFormat* format, const void* parameters,
                         const float* matrix) {
  if (!destination || !frame || !format) return BrcamInvalidParameter;
  uint32_t bits;
  switch (output_format) {
    case 0: bits = 8; break;
    case 2: bits = 24; break;
    case 6: bits = 32; break;
    case 7: bits = 48; break;
    default: return BrcamInvalidParameter;
  }
  BrcamConversionParameters local;
  if (parameters) {
    read_parameters(parameters, &local);
    const uint32_t id = local.matrix_id;
    // Ids 0 and 14 stand on their own, while 15 and 16 are accepted only together with a matrix.
    // Sizes other than 12 and 44 are refused here, as read_parameters lets them through.
    if ((local.size != 12 && local.size != 44) ||
        !(id == 0 || id == 14 || ((id == 15 || id == 16) && matrix)))
      return BrcamInvalidParameter;
  } else {
    local = {};
    local.size = 12;
    // Flag bit 0 marks a mono frame, which needs neither demosaicing nor a matrix. Other frames
    // use method 1, and id 15 only if the caller supplied a matrix.
    if (format->flags & 1) {
      local.demosaic_method = 0;
      local.matrix_id = 0;
    } else {
      local.demosaic_method = 1;
      local.matrix_id = matrix ? 15 : 0;
    }
  }
  if (matrix)
    for (int i = 0; i < 9; ++i)
      if (!coefficient_ok(matrix[i])) return BrcamBadMatrixOrRecordSize;
  // Initialised after the argument checks, so their early returns have nothing to free.
  BrcamColourPipeline pipeline;
  if (BrcamColourPipelineInit(&pipeline) < 0) return 25;
  if (matrix) {
    int16_t rows[12];
    // The nine coefficients are taken in reverse order, so matrix[8] becomes rows[0] and matrix[0]
    // becomes rows[10]. Reversing rows and columns together gives the same transform for channels
    // in the opposite order. BrcamLoadCustomMatrix keeps the caller's order, so the two loops are
    // not interchangeable.
    for (int row = 0; row < 3; ++row) {
      rows[row * 4 + 0] = to_q12(matrix[8 - 3 * row]);
      rows[row * 4 + 1] = to_q12(matrix[7 - 3 * row]);
      rows[row * 4 + 2] = to_q12(matrix[6 - 3 * row]);
      rows[row * 4 + 3] = 0;
    }
    BrcamPipeSetCustomMatrix(&pipeline, rows);
  }
  const int result = BrcamPipeConvertFrame(&pipeline, destination, frame, bits, format, &local);
  // Freed on success and failure alike; the result is held in a local until then.
  BrcamColourPipelineFree(&pipeline);
  return result < 0 ? int(BrcamInvalidParameter) : 0;
}

// A 16-bit CRC with polynomial 0x1021, start value 0 and the high bit first. It begins at byte 2
// because bytes 0 and 1 hold the result itself. With length 3 and a third byte of 0x01 it gives
// 0x1021.
uint16_t BrcamConversionCrc(const uint8_t* record, uint32_t length) {
  uint16_t crc = 0;
  for (uint32_t i = 2; i < length; ++i) {
    crc ^= uint16_t(record[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
  }
  return crc;
}

bool BrcamConvertWithSettings(void* destination, const void* frame,
                              const BrcamConversionSettings* settings, uint32_t output_format) {
  if (!settings) {
    BrcamSetError(nullptr, BrcamInvalidParameter);
    return false;
  }
  const uint8_t* bytes = settings->bytes;
  // The check value covers the record's own length; only the 140-byte record is known.
  const uint32_t length = get32(bytes + 4);
  uint16_t stored;
  std::memcpy(&stored, bytes, 2);
  // The length is compared before the CRC runs, so a damaged length word cannot send the CRC past
  // the end of the record.
  if (length != 140 || BrcamConversionCrc(bytes, length) != stored) {
    BrcamSetError(nullptr, BrcamUnknownCameraModel);
    return false;
  }
  BrcamImageFormat format;
  std::memcpy(&format, bytes + 8, 52);
  BrcamConversionParameters parameters;
  std::memcpy(&parameters, bytes + 60, 44);
  float matrix[9];
  const float* given = nullptr;
  // Any nonzero id, 14 and 16 included, is replaced by 15 with the matrix stored in the record, so
  // the result does not depend on a camera's own matrix. Id 0 converts without one.
  if (parameters.matrix_id != 0) {
    std::memcpy(matrix, bytes + 104, 36);
    given = matrix;
    parameters.matrix_id = 15;
  }
  // The error code is reduced to true or false, true standing for 0.
  return BrcamConvertDetached(destination, frame, output_format, &format, &parameters, given) == 0;
}
