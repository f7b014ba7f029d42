#pragma once
// Grey-world white balance of one interleaved three-sample frame, in place, with an optional
// restoration of the frame's overall brightness afterwards. The three channels are treated
// alike, so RGB and BGR frames need nothing different.
//
// One instance serves one thread (the capture thread's engine or the preview). Its balancer and
// its work image are made by the first frame and reused, so a stream of one size allocates
// nothing after its first frame.

#include <cstdint>
#include <memory>

namespace Orvix {

class Software_Control {
 public:
  Software_Control();
  ~Software_Control();
  Software_Control(const Software_Control&) = delete;
  Software_Control& operator=(const Software_Control&) = delete;

  // frame: width x height x 3 samples. colour_mode is the caller's channel count; 1 is refused
  // (logged, frame untouched). The image type follows the entry's sample width; bit_depth is
  // the caller's and must match it. Brightness correction scales the balanced frame by the
  // ratio of the averages before and after the balance (truncated, limited to the sample
  // maximum). A failure inside the image library is logged and leaves the frame as it came in.
  void apply8(uint8_t* frame, uint16_t width, uint16_t height, int bit_depth, int colour_mode,
              bool brightness_correction);
  void apply16(uint16_t* frame, uint16_t width, uint16_t height, int bit_depth, int colour_mode,
               bool brightness_correction);

 private:
  struct Work;  // the balancer and its output image, kept from frame to frame

  std::unique_ptr<Work> work_;
  // The first brightness-corrected frame of each depth logs the allocation of its work image.
  bool reported8_ = false, reported16_ = false;

  template <typename Sample>
  void apply(Sample* frame, uint16_t width, uint16_t height, int bit_depth, int colour_mode,
             bool brightness_correction);
};

}  // namespace Orvix
