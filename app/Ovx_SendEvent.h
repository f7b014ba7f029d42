#pragma once
// Messages from worker threads to the GUI thread. A sender is bound to one target window and
// posts toolkit command events whose identifier is an Ovx_EventId code. Queued sends are safe
// from any thread; the two "process" sends run the handler at once and are for the GUI thread.
// A sender with no target sends nothing, which lets units run without a window. Per-frame
// values go through an Event_Slot, so that no more than one of a kind waits for a window.

#include <cstdint>
#include <string>

class Event_Slot;
class wxEvtHandler;

enum Ovx_EventId : int32_t {
  ID_ENGINE_CRITICAL_ERROR = 1000000,
  ID_THREAD_CRITICAL_ERROR = 1000001,
  ID_WARNING_TEXT = 1000002,
  ID_UNSUPPORTED_PIXEL_FORMAT = 1000003,
  ID_CAPTURE_CARD_QUESTION = 1000004,
  ID_CAPTURE_ERROR_TEXT = 1000005,
  ID_WRITE_ERROR = 1000006,
  ID_LIVE_VIEW_FAILED = 1000007,
  ID_CAPTURE_FINISHED = 1000008,
  ID_CAPTURE_FRAME_COUNT = 1000009,
  ID_FPS_UPDATE = 1000011,
  ID_DSLR_FRAME_SIZE = 1000013,
  ID_UPDATE_EXPOSURE_CONTROLS = 1000014,
  ID_CAPTURE_CANCELLED = 1000015,
  ID_DSLR_LIVE_VIEW_ERROR = 1000017,
  ID_DSLR_MINOR_ERROR = 1000018,
  ID_DSLR_BATTERY_WARNING = 1000019,
  ID_CAPTURE_DIALOG_EVENT = 1000020,
  ID_DROPPED_FRAMES = 1000021,
  ID_DROPPED_FRAMES_QUESTION = 1000022,
  ID_SHUTTER_STATE = 1000029,
  ID_CAMERA_NOTIFICATION = 1000030,
  ID_COOLER_STATE = 1000031,
  ID_DROPPED_FRAMES_IDLE = 1000033,
  ID_BAYER_PATTERN_CHOSEN = 1000035,
  ID_UPDATE_ROI_SLIDERS = 1000038,
  ID_CAPTURE_DIALOG_CLOSE = 1000039,
  ID_CAPTURE_THREAD_ENDED = 1000040,
  ID_DISPLAY_CONTROL = 1000041,
  ID_HISTOGRAM_FATAL = 1000042,
  ID_HISTOGRAM_SAVE_ERROR = 1000043,
  ID_CAPTURE_DIALOG_EVENT_2 = 1000044,
  ID_CAPTURE_PROGRESS = 1000045,
  ID_FRAME_NOT_READY = 1000046,
  ID_EXPOSURE_CANCELLED = 1000047,
  ID_STREAM_PAUSED = 1000048,
  ID_EXPOSURE_DONE = 1000049,
  ID_DSLR_DOWNLOAD_STARTED = 1000050,
  ID_DSLR_BATTERY_TIMER = 1000051,
  ID_CAPTURE_STATUS = 1000053,
  ID_NEW_TRIM = 1000054,
  ID_CONNECTION_LOST = 1000055,
  ID_CAPTURE_DIALOG_MODE = 1000056,
  ID_FRAME_LAG_CHANGED = 1000057,
  ID_PAUSE_CONNECTION_MONITOR = 1000058,
  ID_PREVIEW_ERROR = 1000059,
  ID_MAIN_TO_CAPTURE_DIALOG = 1000060,
  ID_ONE_TOUCH_WB_DONE = 1000061,
  ID_ONE_TOUCH_GAIN_DONE = 1000062,
  ID_ONE_TOUCH_EXPOSURE_DONE = 1000063,
  ID_MOTION_TEST_START = 1000064,
  ID_MOTION_DIFF = 1000066,
  ID_SAVED_FRAME_COUNTED = 1000067,
  ID_CAPTURE_DIALOG_EVENT_3 = 1000068,
  ID_HISTOGRAM_DISABLED = 1000071,
  ID_STOP_CONNECTION_MONITOR = 1000072,
  ID_EXPOSURE_LOOP_STATE = 1000073,
  ID_EXPOSURE_MODE_CHANGED = 1000074,
};

class Ovx_SendEvent {
 public:
  explicit Ovx_SendEvent(wxEvtHandler* target) : target_(target) {}

  void process_id_int(int32_t value, int32_t code);
  void process_id(int32_t code);
  void post_id(int32_t code);
  void post_id_quiet(int32_t code);
  void post_id_int(int32_t value, int32_t code);
  void post_id_int_quiet(int32_t value, int32_t code);
  void post_typed_id(int event_type, int32_t code);
  void post_ovx_event(int32_t value, int32_t extra_value, int32_t code);
  void post_timer_event(int32_t code);
  void post_id_text_int(const std::string& text, int32_t value, int32_t code);
  void post_id_text(const std::string& text, int32_t code);
  // A per-frame value (quiet): offered to `slot`, and posted as a text event only when no
  // message of that kind waits for the target already (see Event_Slot).
  void post_latest_int(Event_Slot& slot, int32_t value, int32_t code);

  wxEvtHandler* target() const { return target_; }

 private:
  wxEvtHandler* target_;
};
