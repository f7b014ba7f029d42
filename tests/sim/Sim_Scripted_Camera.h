#pragma once
// A camera processor that plays a script, standing in for the vendor families whose
// processors and libraries are not on this machine. Each grab takes the next step of the
// script: a frame of known bytes or samples, a thrown text (std::runtime_error or
// std::logic_error), a thrown integer (as the HVXCCD, Zeltek and VNT processors throw), a
// thrown object that is no exception, or a grab that waits for the test to release it and
// times out otherwise. Steps can take time. Everything the capture thread asks of the camera
// is recorded, with the thread that asked.
//
// The script, the knobs and the records may be used from the test thread while the capture
// thread grabs.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/Cam_Processor.h"

namespace Sim {

struct Grab_Step {
  enum class Kind { frame, runtime_error, logic_error, integer, not_an_exception } kind = Kind::frame;
  std::vector<uint8_t> bytes;     // delivered by 8-bit grabs
  std::vector<uint16_t> samples;  // delivered by 16-bit grabs
  std::string text;               // thrown text
  int value = 0;                  // thrown integer
  std::chrono::milliseconds takes{0};  // how long the grab runs before it answers
  // A frame the step does not own (it must outlive the grab): copied in as it is, the way a
  // driver copies out of its own buffer, without a copy into the step first.
  const uint8_t* borrowed = nullptr;
  size_t borrowed_bytes = 0;

  static Grab_Step frame8(std::vector<uint8_t> bytes);
  static Grab_Step frame16(std::vector<uint16_t> samples);
  static Grab_Step error(std::string text, std::chrono::milliseconds takes = {});
  static Grab_Step integer(int value);
};

struct Camera_Setup {
  uint16_t width = 16, height = 12;
  uint16_t sensor_width = 0, sensor_height = 0;  // 0: the frame size
  int32_t format = 0;
  uint16_t kind = 1;
  bool colour = false;
  int32_t bayer = 0;
  int32_t adc_bits = 8;
  bool usb3 = true;
  bool absolute_exposure = true;
  std::string name = "Scripted Camera";
};

struct Control_Write {
  int32_t id = 0;
  int32_t value = 0;
  std::thread::id thread;
};

class Sim_Scripted_Camera final : public Orvix::Cam_Processor {
 public:
  explicit Sim_Scripted_Camera(const Camera_Setup& setup);
  ~Sim_Scripted_Camera() override;

  // ---- The script ----
  void push(Grab_Step step);
  // Makes the step of grab `index` (0 first) when the queue is empty. Without one an empty
  // queue makes the grab wait for a step (up to `wait_limit`, then it throws a time-out).
  std::function<Grab_Step(int index)> generator;
  // Runs on the grabbing thread at the start of every grab, with its index.
  std::function<void(int index)> on_grab;
  // Runs inside every set_control, on the calling thread.
  std::function<void(int32_t id)> on_set_control;
  // Runs inside start_streaming, on the capture thread, while it starts up.
  std::function<void()> on_start_streaming;
  std::chrono::milliseconds wait_limit{5000};
  // While false, grabs wait (releasing as soon as it is set again, or on the time-out).
  void set_running(bool run);
  // From now on every grab fails at once ("The camera has gone"): a test ends with it, so
  // that no grab waits for a step that will not come.
  void unplug();

  // ---- Behaviour ----
  std::atomic<bool> format_fails{false};
  std::atomic<bool> reports_capture_card{false};
  std::string format_failure_text = "The capture format could not be applied";
  std::atomic<bool> single_buffer{false};
  std::atomic<bool> set_control_fails{false};
  std::atomic<bool> set_exposure_fails{false};
  std::atomic<bool> roi_fails{false};
  std::atomic<bool> poll_fails{false};
  std::atomic<bool> close_fails{false};
  std::atomic<int32_t> white_balance[4] = {11, 12, 13, 14};  // red, green, blue, general
  // Generic numbers the camera lacks (map_control_id answers control_absent); ids are the
  // generic numbers themselves otherwise.
  std::vector<int32_t> absent_controls;
  // poll_control_value answers; ids not listed answer value_not_available.
  void set_control_value(int32_t id, int32_t value);

  // ---- Records ----
  std::vector<Control_Write> control_writes() const;
  std::vector<int64_t> exposure_writes() const;
  std::vector<bool> stream_runs() const;  // each set_stream_paused argument
  std::vector<int32_t> end_capture_hooks() const;
  int grabs() const { return grab_count_.load(); }
  int closes() const { return closes_.load(); }
  int roi_applies() const { return roi_applies_.load(); }
  bool streaming() const { return streaming_.load(); }
  std::thread::id grab_thread() const;
  uint16_t engine_colour_mode() const { return engine_setting; }
  int32_t buffer_bytes() const { return get_frame_bytes(); }
  bool has_minmax_targets() const { return max_target != nullptr && min_target != nullptr; }
  size_t work_buffer_bytes() const { return work_buffer_16bit.size(); }
  int max_jpeg_requests() const { return jpeg_quality_requests_.load(); }

  // ---- Cam_Processor ----
  void open_camera(int32_t device_index) override;
  void build_format_list() override;
  void build_resolution_list() override;
  void set_control(int32_t id, int32_t value) override;
  void set_exposure(int64_t value) override;
  void close_camera() override;
  void free_mode_lists() override {}
  void force_reset() override {}
  void get_white_balance(int32_t& red, int32_t& green, int32_t& blue, int32_t& general) override;
  int32_t get_bayer_pattern() override { return bayer_; }
  int32_t exposure_units_per_ms() override { return 1000; }
  int32_t get_colour_mode() override { return colour_ ? 0 : 2; }
  int32_t map_control_id(int32_t generic_number) override;
  bool is_control_supported(int32_t id) override;
  bool is_colour_format() override { return colour_; }
  // Records each request: how many came and the flag of the last.
  bool cancel_exposure(bool flag) override {
    last_cancel_flag = flag;
    ++cancel_requests;
    return false;
  }
  std::atomic<int> cancel_requests{0};
  std::atomic<bool> last_cancel_flag{true};
  bool is_raw_bayer() override { return colour_; }
  std::string get_sdk_version_text() override { return "Scripted 1.0"; }
  void get_depth_info(bool& is_16bit, int32_t& adc_depth) override;
  int32_t auto_control_state(int32_t) override { return 0; }

  bool is_usb3_camera() override { return usb3_; }
  void start_streaming() override {
    streaming_ = true;
    if (on_start_streaming) on_start_streaming();
  }
  void apply_capture_format(bool& capture_card) override;
  void allocate_stream_buffers(bool& single_buffer_used, std::string& alert) override;
  void grab_frame_8bit(uint8_t* destination) override;
  void grab_frame_16bit(uint16_t* destination) override;
  void set_stream_paused(bool run) override;
  int32_t poll_control_value(int32_t id) override;
  int32_t end_capture_hook(int32_t reset) override;
  void apply_roi_start() override;
  bool has_absolute_exposure() override { return absolute_exposure_; }
  void set_max_jpeg_quality() override { ++jpeg_quality_requests_; }

 private:
  Grab_Step next_step();

  const bool colour_;
  const int32_t bayer_;
  const bool usb3_;
  const bool absolute_exposure_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Grab_Step> script_;
  bool running_ = true;
  bool unplugged_ = false;
  std::map<int32_t, int32_t> control_values_;
  std::vector<Control_Write> control_writes_;
  std::vector<int64_t> exposure_writes_;
  std::vector<bool> stream_runs_;
  std::vector<int32_t> end_capture_hooks_;
  std::thread::id grab_thread_;
  std::atomic<int> grab_count_{0};
  std::atomic<int> closes_{0};
  std::atomic<int> roi_applies_{0};
  std::atomic<int> jpeg_quality_requests_{0};
  std::atomic<bool> streaming_{false};
};

}  // namespace Sim
