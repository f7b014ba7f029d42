#pragma once
// A scripted HVXCCD client behind the HVXCCD processor's function table: one camera handle,
// results per call (a queue of scripted answers per function name, then its standing
// answer), the controls the camera offers with their values and ranges, and a log of every
// call as "Name(arguments)". Frames are filled with a level per frame; a single frame can be
// made to block until the exposure is cancelled or released, and live frames to be absent.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "camera/hvx/Hvx_Api.h"

namespace Sim {

class Sim_Hvx_Api {
 public:
  Sim_Hvx_Api();
  Orvix::Hvx_Api api();

  // The next answers of `call` (by its client name, e.g. "ExpHVXCCDSingleFrame").
  void script(const std::string& call, std::deque<uint32_t> results);
  std::vector<std::string> calls();
  int count(const std::string& prefix);
  void clear_calls();

  // Lets a blocked single-frame read end with a frame.
  void release_exposure();

  std::vector<std::string> identifiers = {"DAD5OZE-C-123"};
  std::set<int> available = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 21, 22, 32, 58};
  uint32_t colour_answer = 2;  // control 20: 1 to 4 colour, other mono
  std::map<int, double> values;
  struct Range {
    double min, max, step;
  };
  std::map<int, Range> ranges;
  uint32_t image_width = 3000, image_height = 2000;
  uint32_t chip_bits = 8;  // the depth the chip information gives
  std::atomic<uint8_t> frame_level{0x40};  // every byte of a frame
  std::atomic<bool> live_frames{true};     // false: no live frame is ever ready
  std::atomic<bool> block_single{false};   // a single-frame read waits for a cancel or a release
  std::atomic<uint32_t> slack_bytes{0};    // written after each frame, as some cameras do
  // Frames are reported at the window the camera was told, or at this size when it is set
  // (a frame of that size is then written).
  std::atomic<uint32_t> reported_width{0}, reported_height{0};
  // Frames are reported at the depth the camera was told (8 bits until told otherwise) and
  // with three channels while it debayers, or at this depth and these channels when set.
  std::atomic<uint32_t> reported_bits{0}, reported_channels{0};
  // The next frames, one each, are reported and written at these sizes instead.
  void queue_frame_sizes(std::deque<std::pair<uint32_t, uint32_t>> sizes);
  // Frame k from the first (counting every frame written) is filled with the level k + 1
  // instead of `frame_level`.
  std::atomic<bool> numbered_frames{false};
  // Runs on the grabbing thread for every frame written, with its number k (set it before
  // frames are taken).
  std::function<void(uint32_t frame)> on_frame;
  // The camera takes windows in steps of this many pixels, rounding the width and height it is
  // told up, and tells and delivers frames of the rounded window (GetHVXCCDFrameSize).
  std::atomic<uint32_t> window_step{1};
  // When set, the one window size the camera takes: any other is refused.
  std::atomic<uint32_t> only_width{0}, only_height{0};

 private:
  uint32_t answer(const std::string& call, uint32_t standing);
  void record(std::string call);
  uint32_t frame(const char* name, uint32_t* width, uint32_t* height, uint8_t* buffer);
  void report_depth(uint32_t* bits, uint32_t* channels);

  std::mutex lock_;
  std::condition_variable wake_;
  bool cancelled_ = false, released_ = false;
  std::map<std::string, std::deque<uint32_t>> scripted_;
  std::vector<std::string> calls_;
  int handle_token_ = 0;
  // What the camera was told: the frame it delivers follows it.
  uint32_t window_width_ = 0, window_height_ = 0, bits_ = 8;
  std::deque<std::pair<uint32_t, uint32_t>> frame_sizes_;
  uint32_t frames_written_ = 0;
  bool debayer_ = false;
};

}  // namespace Sim
