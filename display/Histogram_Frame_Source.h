#pragma once
// What the histogram needs of the capture engine: the current frame, 8-bit or 16-bit, and
// whether the stream is shown in colour. The capture engine implements it; the histogram
// thread calls it every time the capture thread has raised the new-data flag.

#include <cstdint>
#include <mutex>

namespace Orvix {

// One frame as the engine holds it: height rows of width pixels of `channels` samples
// (colour samples in the order the engine delivers them). `pixels` is null when the engine
// has no buffer for its current format. When `hold` owns a lock, the buffer stays as it is
// (neither written nor reallocated) until the frame object is dropped, so the reader can copy
// it whole; the histogram drops it as soon as its copy is made.
template <typename Sample>
struct Histogram_Frame {
  const Sample* pixels = nullptr;
  int width = 0;
  int height = 0;
  int channels = 0;
  std::unique_lock<std::mutex> hold;
};

class Histogram_Frame_Source {
 public:
  virtual ~Histogram_Frame_Source() = default;

  // The current 8-bit frame: the calibration-corrected copy in display calibration when the
  // histogram asks for it (the calibration-corrected flag of Capture_State), otherwise the
  // buffer of the engine's format (RGB, mono, or debayered RGB or raw for raw formats).
  // `raw`: the raw buffer even when the stream is debayered (the histogram passes false).
  virtual Histogram_Frame<uint8_t> get_frame8(bool raw) = 0;
  // The same for 16-bit frames; no pixels when the engine's format is not 16-bit.
  virtual Histogram_Frame<uint16_t> get_frame16(bool raw) = 0;
  // 3 when the stream reaches the display as colour (a colour format, debayered, not mapped
  // to greyscale), otherwise 1.
  virtual int get_display_channels() = 0;
};

}  // namespace Orvix
