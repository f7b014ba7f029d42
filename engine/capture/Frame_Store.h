#pragma once
// One frame buffer of a capture engine: zero-filled samples, owned, allocated at the frame
// size of the engine's format. An empty buffer (a frame of width or height 0) still has an
// address, so that nothing handed its pointer writes through null.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Orvix {

template <typename Sample>
class Frame_Store {
 public:
  void allocate(size_t samples) {
    data_.assign(std::max<size_t>(samples, 1), Sample{});
    samples_ = samples;
  }
  void release() {
    std::vector<Sample>().swap(data_);
    samples_ = 0;
  }
  Sample* get() { return data_.empty() ? nullptr : data_.data(); }
  const Sample* get() const { return data_.empty() ? nullptr : data_.data(); }
  size_t samples() const { return samples_; }
  bool allocated() const { return !data_.empty(); }

 private:
  std::vector<Sample> data_;
  size_t samples_ = 0;
};

}  // namespace Orvix
