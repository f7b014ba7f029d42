#pragma once
// The numbers behind the histogram plot: pixel values counted per channel, the counts folded
// into 256 columns and scaled to the 130-pixel plot height. A column's plot value is the y of
// its top, y pointing down: the tallest column reaches 0, an empty one lies at 130.
//
// All arrays are sized once per histogram start (allocate) and reused for every frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvix {

constexpr int histogram_bins = 256;         // plotted columns
constexpr int histogram_plot_height = 130;  // pixels

// Channel codes: what is counted for a pixel of samples s0, s1, s2.
enum Histogram_Channel : int32_t {
  channel_rgb_average = 0,  // (s0 + s1 + s2) / 3
  channel_rgb = 1,          // each sample into its own counts
  channel_luminance = 2,    // 0.299 s0 + 0.587 s1 + 0.114 s2, rounded
  channel_red = 3,          // s0
  channel_green = 4,        // s1
  channel_blue = 5,         // s2
  channel_single = 6,       // s0 of a single-channel stream
};

// Scale codes.
constexpr int32_t scale_linear_code = 7;
constexpr int32_t scale_logarithmic_code = 8;

// Which count entries make the columns: `entries` values from 0, `group` of them a column.
struct Histogram_Fold {
  int entries = histogram_bins;
  int group = 1;
  bool operator==(const Histogram_Fold&) const = default;
};

// 8-bit frames: 256 entries, one a column. 16-bit frames mapped to the upper bits, or of a
// camera whose depth is not 12 or 14 bits: all 65,536 values, 256 a column. 16-bit frames of
// a 12 or 14-bit camera left in the lower bits: the ADC range only (4,096 or 16,384 values);
// values above it are counted but appear in no column.
Histogram_Fold histogram_fold(bool sixteen_bit, bool mapped_to_upper, int adc_bits);

class Histogram_Counts {
 public:
  using Plot = std::array<int32_t, histogram_bins>;

  // Sizes the arrays for `channel` (the three-channel ones for channel_rgb, the single ones
  // for the others) with 65,536 count entries per channel for 16-bit frames, 256 for 8-bit
  // ones. Throws std::runtime_error "Memory Allocation Error" for an unknown channel code, or
  // the allocation's own failure.
  void allocate(bool sixteen_bit, int32_t channel);
  void release();
  bool allocated() const { return entries_ != 0; }
  int32_t channel() const { return channel_; }

  // Counts every pixel of a frame of `pixels` pixels of `channels` samples each, after
  // clearing the counts and the plot. A frame of fewer than three samples a pixel counts s0
  // for every channel code. `blue_first`: 8-bit colour pixels are in blue, green, red order,
  // so s0 and s2 trade places.
  void count8(const uint8_t* frame, size_t pixels, int channels, bool blue_first);
  void count16(const uint16_t* frame, size_t pixels, int channels);

  // Sums the counts into the 256 columns.
  void fold(Histogram_Fold fold);

  // Turn the folded counts into plot values: linearly, each channel to its own largest
  // column, or by the decimal logarithm of count + 1. A channel without counts lies on the
  // baseline.
  void scale_linear();
  void scale_logarithmic();

  // Single-channel plot (every code but channel_rgb) and the three of channel_rgb.
  const Plot& plot() const { return plot_[0]; }
  const Plot& plot_red() const { return plot_[0]; }
  const Plot& plot_green() const { return plot_[1]; }
  const Plot& plot_blue() const { return plot_[2]; }
  // Count entries of a plot (0 single or red, 1 green, 2 blue).
  const std::vector<int32_t>& counts(int which = 0) const { return counts_[which]; }
  int baseline() const { return baseline_; }
  int baseline_rgb() const { return baseline_rgb_; }

 private:
  int planes() const { return channel_ == channel_rgb ? 3 : 1; }
  void clear();
  template <typename Sample>
  void count(const Sample* frame, size_t pixels, int channels, int first, int last);

  int32_t channel_ = channel_single;
  size_t entries_ = 0;
  std::array<std::vector<int32_t>, 3> counts_;
  std::vector<int32_t> spare_;  // second counter of mono frames, always back at zero
  std::array<Plot, 3> plot_{};
  std::array<std::array<double, histogram_bins>, 3> logs_{};
  int baseline_ = histogram_plot_height;
  int baseline_rgb_ = histogram_plot_height;
};

}  // namespace Orvix
