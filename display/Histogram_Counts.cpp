/*
 * Turns the pixels of a frame into plot columns in three steps that have to run in order: counting
 * the sample values, folding the counts into columns, and scaling the columns to heights. The
 * arrays have to be allocated first, and the channel chosen there decides how many planes are used
 * and how a pixel becomes a value. Folding rewrites the plot from the counts, while scaling
 * overwrites it in place, so a second scaling needs a new fold first.
 */
#include "display/Histogram_Counts.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Orvix {

namespace {

constexpr size_t entries_8bit = 256;
constexpr size_t entries_16bit = 65536;

}  // namespace

// Entries divided by group is 256 in each pair, as in 4096 / 16; fold drops whatever would fall
// past the last column.
Histogram_Fold histogram_fold(bool sixteen_bit, bool mapped_to_upper, int adc_bits) {
  if (!sixteen_bit) return {256, 1};
  if (!mapped_to_upper && adc_bits == 12) return {4096, 16};
  if (!mapped_to_upper && adc_bits == 14) return {16384, 64};
  return {65536, 256};
}

// The channel is checked first, so a bad code leaves the present arrays as they were. entries_ is
// set last: if an allocation throws, it stays 0 and the count methods refuse to run.
void Histogram_Counts::allocate(bool sixteen_bit, int32_t channel) {
  if (channel < channel_rgb_average || channel > channel_single)
    throw std::runtime_error("Memory Allocation Error");
  release();
  channel_ = channel;
  const size_t entries = sixteen_bit ? entries_16bit : entries_8bit;
  for (int c = 0; c < planes(); ++c) counts_[c].assign(entries, 0);
  if (planes() == 1) spare_.assign(entries, 0);
  entries_ = entries;
  clear();
}

void Histogram_Counts::release() {
  for (auto& c : counts_) c = {};
  spare_ = {};
  entries_ = 0;
}

void Histogram_Counts::clear() {
  for (int c = 0; c < planes(); ++c) {
    std::fill(counts_[c].begin(), counts_[c].end(), 0);
    plot_[c].fill(0);
  }
}

template <typename Sample>
void Histogram_Counts::count(const Sample* frame, size_t pixels, int channels, int first,
                             int last) {
  // Cleared before the check, so a null or empty frame leaves zeros and not the last frame's
  // counts.
  clear();
  if (!frame || pixels == 0 || channels < 1) return;
  int r = first, g = 1, b = last;
  if (channels < 3) r = g = b = 0;  // nothing beyond s0 to read
  const size_t stride = size_t(channels);
  const Sample* p = frame;
  const Sample* const end = frame + pixels * stride;
  int32_t* const c0 = counts_[0].data();
  const int top = int(entries_) - 1;
  switch (channel_) {
    case channel_rgb: {
      int32_t* const c1 = counts_[1].data();
      int32_t* const c2 = counts_[2].data();
      for (; p != end; p += stride) {
        ++c0[p[r]];
        ++c1[p[g]];
        ++c2[p[b]];
      }
      break;
    }
    case channel_rgb_average:
      for (; p != end; p += stride) ++c0[(int(p[r]) + int(p[g]) + int(p[b])) / 3];
      break;
    case channel_luminance:
      for (; p != end; p += stride) {
        // Non-negative, so adding a half and cutting rounds halves away from zero.
        const int value = int(0.299 * p[r] + 0.587 * p[g] + 0.114 * p[b] + 0.5);
        ++c0[std::min(value, top)];
      }
      break;
    case channel_red:
      for (; p != end; p += stride) ++c0[p[r]];
      break;
    case channel_green:
      for (; p != end; p += stride) ++c0[p[g]];
      break;
    case channel_blue:
      for (; p != end; p += stride) ++c0[p[b]];
      break;
    default:
      if (stride == 1) {
        // The common mono case: two interleaved counters, so that runs of equal values do
        // not wait on each other's increments.
        const size_t pairs = pixels / 2;
        int32_t* const c1 = spare_.size() == entries_ ? spare_.data() : nullptr;
        if (c1) {
          // With 5 pixels, c0 takes numbers 0, 2 and 4 and c1 takes 1 and 3. Zeroing c1 after the
          // merge matters because clear does not touch spare_.
          for (size_t i = 0; i < pairs; ++i) {
            ++c0[frame[2 * i]];
            ++c1[frame[2 * i + 1]];
          }
          if (pixels % 2) ++c0[frame[pixels - 1]];
          for (size_t v = 0; v < entries_; ++v) {
            c0[v] += c1[v];
            c1[v] = 0;
          }
          break;
        }
      }
      for (; p != end; p += stride) ++c0[p[0]];
      break;
  }
}

void Histogram_Counts::count8(const uint8_t* frame, size_t pixels, int channels, bool blue_first) {
  // The counting loops index without a bounds check; this test ensures an entry for each 8-bit
  // value.
  if (entries_ < entries_8bit) throw std::logic_error("histogram counts not allocated");
  count(frame, pixels, channels, blue_first ? 2 : 0, blue_first ? 0 : 2);
}

void Histogram_Counts::count16(const uint16_t* frame, size_t pixels, int channels) {
  if (entries_ < entries_16bit)
    throw std::logic_error("histogram counts not allocated for 16 bits");
  count(frame, pixels, channels, 0, 2);
}

void Histogram_Counts::fold(Histogram_Fold f) {
  // Limited to the allocated entries, so a 4096-entry fold over 256 counts fills 16 columns and
  // leaves the others 0.
  const size_t entries = std::min(size_t(std::max(f.entries, 0)), entries_);
  const size_t group = size_t(std::max(f.group, 1));
  for (int c = 0; c < planes(); ++c) {
    const int32_t* counts = counts_[c].data();
    Plot& plot = plot_[c];
    plot.fill(0);
    for (size_t j = 0; j < size_t(histogram_bins) && j * group < entries; ++j) {
      int32_t sum = 0;
      const size_t stop = std::min(j * group + group, entries);
      for (size_t k = j * group; k < stop; ++k) sum += counts[k];
      plot[j] = sum;
    }
  }
}

void Histogram_Counts::scale_linear() {
  for (int c = 0; c < planes(); ++c) {
    Plot& plot = plot_[c];
    // With a largest column of 200, a column of 50 gives 150 / 200 * 130 = 97.5, cut to 97.
    const int32_t m = std::max(*std::max_element(plot.begin(), plot.end()), 0);
    for (int32_t& v : plot)
      v = m == 0 ? histogram_plot_height
                 : int32_t(double(m - v) / double(m) * double(histogram_plot_height));
  }
  baseline_ = baseline_rgb_ = histogram_plot_height;
}

void Histogram_Counts::scale_logarithmic() {
  for (int c = 0; c < planes(); ++c) {
    Plot& plot = plot_[c];
    auto& logs = logs_[c];
    double largest = 0.0;
    for (int i = 0; i < histogram_bins; ++i) {
      // The added 1 gives an empty column log 0, the baseline. With a largest count of 999 the
      // peak log is 3, so a count of 9 has log 1, 130 / 3 rounds to 43, and y is 87.
      plot[i] += 1;
      logs[i] = std::log10(double(std::max(plot[i], 1)));
      largest = std::max(largest, logs[i]);
    }
    for (int i = 0; i < histogram_bins; ++i) {
      if (largest <= 0.0) {
        plot[i] = histogram_plot_height;  // nothing counted
        continue;
      }
      logs[i] = double(histogram_plot_height) / largest * logs[i];
      plot[i] = histogram_plot_height - int32_t(std::lround(logs[i]));
    }
  }
  baseline_ = baseline_rgb_ = histogram_plot_height;
}

}  // namespace Orvix
