#pragma once
// The arithmetic of the calibration frames dialog, kept apart from its windows: the file class
// of a master's path, the dark and flat masters built from a master file's samples, the
// calibration mode from the two applied flags, and the Average Pixel Value text. No toolkit
// code; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Calibration_Masters {

// 0 TIFF, 1 FITS, 2 invalid, from the first two characters after the path's last "." (the
// whole path when it has none).
int file_class_of(const std::string& path);

// One 32-bit value per sample, equal to the sample. The second form fills `out`, keeping its
// memory when it already holds `count` values.
std::vector<uint32_t> dark_master(const uint8_t* samples, size_t count);
std::vector<uint32_t> dark_master(const uint16_t* samples, size_t count);
void dark_master(const uint8_t* samples, size_t count, std::vector<uint32_t>& out);
void dark_master(const uint16_t* samples, size_t count, std::vector<uint32_t>& out);

// One factor per sample: the median of the sample's channel (the channel's sorted samples at
// pixels / 2) divided by the sample; a zero sample gets 1.0. `samples` holds pixels x channels
// values, channels interleaved. Returns false, with `factors` left empty, when a channel's
// median is 0 (such a flat cannot be normalised) or the channel count is not 1 or 3.
bool flat_master(const uint8_t* samples, size_t pixels, int channels, std::vector<double>& factors);
bool flat_master(const uint16_t* samples, size_t pixels, int channels, std::vector<double>& factors);

// Capture_State's calibration mode for the Calibration Mode selection (0 full, 1 display and
// histogram) and the two flags; -1 for no selection (the mode stays as it is).
int32_t calibration_mode_for(int selection, bool flat_on, bool dark_on);

// Full scale of the Average Pixel Value: 255 for 8-bit samples; for 16-bit samples that keep
// the sensor's own range (`native_16bit`) 4095 at 12 ADC bits, 16383 at 14 and 65535 for any
// other depth; 65535 for 16-bit samples moved to the top bits.
int32_t full_scale_for(bool sixteen_bit, bool native_16bit, int32_t adc_bits);
// The mean as a rounded percentage of the full scale in "%g" form followed by "%"; empty for
// a mean that was not measured (negative) or a zero full scale.
std::string average_pixel_text(int32_t mean, int32_t full_scale);

}  // namespace Calibration_Masters
