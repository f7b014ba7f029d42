#pragma once
// Motion detection on a stream of 8-bit frames: each staged frame is reduced to one grey byte a
// pixel and compared with a reference; a frame shows motion when more pixels brightened by more
// than the noise threshold than the settings' threshold allows. After a detection, the
// following frames keep reporting motion for the settings' hold count.
//
// Only the capture thread calls a detector. Buffers are sized at the first frame and reused.

#include <cstdint>
#include <vector>

#include "app/Event_Slot.h"
#include "app/Ovx_SendEvent.h"

struct Capture_State;
struct Motion_Settings;
class wxEvtHandler;

namespace Orvix {

class Motion_Detector {
 public:
  // The longer side of a reduced frame.
  static constexpr int scaled_size = 640;

  // frame_width x frame_height is the stream's size; dialog_window receives the detection
  // counts while the dialog's test runs (may be null).
  Motion_Detector(int frame_width, int frame_height, Capture_State* capture_state,
                  wxEvtHandler* dialog_window);
  ~Motion_Detector();
  Motion_Detector(const Motion_Detector&) = delete;
  Motion_Detector& operator=(const Motion_Detector&) = delete;

  // frame: frame_width x frame_height pixels of `channels` bytes (1 or 3), kept by pointer
  // until motion_detected when it is one-channel and not reduced. With a side of 0 or less
  // the frame is not read and no motion is reported.
  void set_frame(const uint8_t* frame, int channels);
  bool motion_detected();

  // Per-pixel brightening that counts as a change, by noise compensation setting.
  static int noise_threshold(int32_t noise_compensation);

  int working_width() const { return working_width_; }
  int working_height() const { return working_height_; }

  bool compare_frames();
  void to_grey(const uint8_t* frame);
  void downscale(const uint8_t* frame, int channels);

 private:
  Capture_State* state_;
  const uint8_t* grey_frame_ = nullptr;
  std::vector<uint8_t> own_grey_;
  std::vector<uint8_t> reference_;
  std::vector<uint8_t> reduced_;
  std::vector<int> source_columns_;  // frame column of each reduced column
  int staged_channels_ = 0;
  int working_width_, working_height_;
  int frame_width_, frame_height_;
  int scaled_width_, scaled_height_;  // working size of a reduced frame
  int hold_counter_ = 0;
  bool detected_ = false;
  Ovx_SendEvent sender_;
  Event_Slot difference_slot_;  // one detection message at a time waits for the dialog

  const Motion_Settings* settings() const;
};

}  // namespace Orvix
