#pragma once
// Conversion of a processed frame into 4-byte display pixels in the order blue, green, red,
// fourth byte: 24-bit RGB and BGR frames get a fourth byte of 0, 32-bit BGR frames are
// copied, 32-bit RGB frames swap red and blue and keep their fourth byte, mono frames are
// read one byte per pixel and become v, v, v, 0. Other formats leave the output unchanged.
// The shuffle path converts four pixels per step with one 16-byte byte shuffle; it exists
// only where the processor has the instruction, which is checked at run time.

#include <cstddef>
#include <cstdint>

namespace vnt {

// Whether `format` is one of the converted layouts.
bool display_format_supported(uint32_t format);
// Byte loops; returns false, writing nothing, for a format it does not convert.
bool convert_to_display_scalar(uint8_t* out, const uint8_t* in, size_t pixels, uint32_t format);
// Whether this processor has the byte-shuffle instruction.
bool display_shuffle_available();
// The shuffle path; false without the instruction or for an unconverted format.
bool convert_to_display_shuffle(uint8_t* out, const uint8_t* in, size_t pixels, uint32_t format);
// The shuffle path when it is allowed and available, else the byte loops.
bool convert_to_display(uint8_t* out, const uint8_t* in, size_t pixels, uint32_t format,
                        bool allow_shuffle);

}  // namespace vnt
