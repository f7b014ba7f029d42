/*
 * Plays back a queue of prepared grabs as if a camera had produced them, and logs what its caller
 * asks of it. The static makers build steps and push queues them; both grab methods take one
 * through next_step, let answer sleep or throw for it, then copy its data out. The script, the run
 * and unplug flags, the control values and the logs share lock_, and a change that can release a
 * waiting grab also signals changed_. Set_control, set_exposure and apply_roi_start record the
 * call before they look at their fault switch, so a refused request still shows up.
 */
#include "sim/Sim_Scripted_Camera.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Sim {

Grab_Step Grab_Step::frame8(std::vector<uint8_t> bytes) {
  Grab_Step step;
  step.bytes = std::move(bytes);
  return step;
}

Grab_Step Grab_Step::frame16(std::vector<uint16_t> samples) {
  Grab_Step step;
  step.samples = std::move(samples);
  return step;
}

Grab_Step Grab_Step::error(std::string text, std::chrono::milliseconds takes) {
  Grab_Step step;
  step.kind = Kind::runtime_error;
  step.text = std::move(text);
  step.takes = takes;
  return step;
}

Grab_Step Grab_Step::integer(int value) {
  Grab_Step step;
  step.kind = Kind::integer;
  step.value = value;
  return step;
}

// Fills the base processor's lists with exactly one format and one resolution, which is why the
// open and list-building overrides below can stay empty. A sensor size of 0 falls back to the
// frame size: width 16 with sensor_width 0 gives a 16 wide sensor.
Sim_Scripted_Camera::Sim_Scripted_Camera(const Camera_Setup& setup)
    : colour_(setup.colour),
      bayer_(setup.bayer),
      usb3_(setup.usb3),
      absolute_exposure_(setup.absolute_exposure) {
  set_camera_kind(setup.kind);
  camera_name = setup.name;
  sensor_width = setup.sensor_width ? setup.sensor_width : setup.width;
  sensor_height = setup.sensor_height ? setup.sensor_height : setup.height;
  set_frame_size(setup.width, setup.height, 1);
  current_format = setup.format;
  set_adc_bit_depth(setup.adc_bits);
  format_list.push_back({"Uncompressed", "Scripted", setup.format});
  resolution_list.push_back({setup.width, setup.height});
}

Sim_Scripted_Camera::~Sim_Scripted_Camera() = default;

// The lock is dropped before the notification, so a grab woken by it can take lock_ at once.
void Sim_Scripted_Camera::push(Grab_Step step) {
  {
    std::scoped_lock lock(lock_);
    script_.push_back(std::move(step));
  }
  changed_.notify_all();
}

void Sim_Scripted_Camera::set_running(bool run) {
  {
    std::scoped_lock lock(lock_);
    running_ = run;
  }
  changed_.notify_all();
}

// Nothing here clears the flag again, and next_step tests it before the script, so steps still
// queued are not delivered afterwards.
void Sim_Scripted_Camera::unplug() {
  {
    std::scoped_lock lock(lock_);
    unplugged_ = true;
  }
  changed_.notify_all();
}

void Sim_Scripted_Camera::set_control_value(int32_t id, int32_t value) {
  std::scoped_lock lock(lock_);
  control_values_[id] = value;
}

std::vector<Control_Write> Sim_Scripted_Camera::control_writes() const {
  std::scoped_lock lock(lock_);
  return control_writes_;
}

std::vector<int64_t> Sim_Scripted_Camera::exposure_writes() const {
  std::scoped_lock lock(lock_);
  return exposure_writes_;
}

std::vector<bool> Sim_Scripted_Camera::stream_runs() const {
  std::scoped_lock lock(lock_);
  return stream_runs_;
}

std::vector<int32_t> Sim_Scripted_Camera::end_capture_hooks() const {
  std::scoped_lock lock(lock_);
  return end_capture_hooks_;
}

std::thread::id Sim_Scripted_Camera::grab_thread() const {
  std::scoped_lock lock(lock_);
  return grab_thread_;
}

void Sim_Scripted_Camera::open_camera(int32_t) {}
void Sim_Scripted_Camera::build_format_list() {}
void Sim_Scripted_Camera::build_resolution_list() {}

void Sim_Scripted_Camera::set_control(int32_t id, int32_t value) {
  {
    std::scoped_lock lock(lock_);
    control_writes_.push_back({id, value, std::this_thread::get_id()});
  }
  // Called without lock_, so the hook may read the records or push steps without deadlocking; the
  // write it is told about is already in them.
  if (on_set_control) on_set_control(id);
  if (set_control_fails.load()) throw std::runtime_error("The camera refused the control");
}

void Sim_Scripted_Camera::set_exposure(int64_t value) {
  {
    std::scoped_lock lock(lock_);
    exposure_writes_.push_back(value);
  }
  if (set_exposure_fails.load()) throw std::runtime_error("The camera refused the exposure");
}

void Sim_Scripted_Camera::close_camera() {
  ++closes_;
  streaming_ = false;
  if (close_fails.load()) throw std::runtime_error("The camera did not close");
}

void Sim_Scripted_Camera::get_white_balance(int32_t& red, int32_t& green, int32_t& blue,
                                            int32_t& general) {
  if (poll_fails.load()) throw std::runtime_error("The camera did not answer");
  red = white_balance[0];
  green = white_balance[1];
  blue = white_balance[2];
  general = white_balance[3];
}

int32_t Sim_Scripted_Camera::map_control_id(int32_t generic_number) {
  std::scoped_lock lock(lock_);
  const bool absent = std::find(absent_controls.begin(), absent_controls.end(), generic_number) !=
                      absent_controls.end();
  return absent ? Orvix::control_absent : generic_number;
}

// A control counts as supported once set_control_value has given it a value. A set_control call
// only logs and does not add one.
bool Sim_Scripted_Camera::is_control_supported(int32_t id) {
  std::scoped_lock lock(lock_);
  return id != Orvix::control_absent && control_values_.count(id) != 0;
}

void Sim_Scripted_Camera::get_depth_info(bool& is_16bit, int32_t& adc_depth) {
  is_16bit = format_16bit;
  adc_depth = adc_bit_depth;
}

// On success capture_card is left as the caller had it; it is written only on the failing path,
// before the throw.
void Sim_Scripted_Camera::apply_capture_format(bool& capture_card) {
  if (!format_fails.load()) return;
  capture_card = reports_capture_card.load();
  throw std::runtime_error(format_failure_text);
}

void Sim_Scripted_Camera::allocate_stream_buffers(bool& single_buffer_used, std::string& alert) {
  if (!single_buffer.load()) return;
  single_buffer_used = true;
  alert = "Only one stream buffer could be had";
}

// The index is taken before the wait, so a grab that times out or finds the camera gone uses one
// up too: if grab 0 times out, the next one calls on_grab and the generator with 1.
Grab_Step Sim_Scripted_Camera::next_step() {
  const int index = grab_count_.fetch_add(1);
  {
    std::scoped_lock lock(lock_);
    grab_thread_ = std::this_thread::get_id();
  }
  if (on_grab) on_grab(index);
  std::unique_lock lock(lock_);
  const bool ready = changed_.wait_for(lock, wait_limit, [&] {
    // Being unplugged ends the wait even while the script is paused; otherwise a step must be
    // available and running_ must be set.
    return unplugged_ || (running_ && (!script_.empty() || generator));
  });
  if (unplugged_) throw std::runtime_error("The camera has gone");
  if (!ready) throw std::runtime_error("Timed out waiting for a frame");
  Grab_Step step;
  if (!script_.empty()) {
    step = std::move(script_.front());
    script_.pop_front();
  } else {
    // The generator runs without the lock, so it may call push or other locking methods. Queued
    // steps go first, and it is asked only when none is left.
    lock.unlock();
    step = generator(index);
  }
  return step;
}

namespace {

// Sleeps for the step's duration before throwing or returning, so failures can be slow as well.
// Returning normally means the step is a frame whose data the caller should copy.
void answer(const Grab_Step& step) {
  if (step.takes.count() > 0) std::this_thread::sleep_for(step.takes);
  switch (step.kind) {
    case Grab_Step::Kind::runtime_error: throw std::runtime_error(step.text);
    case Grab_Step::Kind::logic_error: throw std::logic_error(step.text);
    case Grab_Step::Kind::integer: throw step.value;
    case Grab_Step::Kind::not_an_exception: throw step.text;  // a std::string, not an exception
    case Grab_Step::Kind::frame: break;
  }
}

}  // namespace

// The step decides how many bytes are copied, so the destination must hold at least that many; a
// shorter frame leaves the rest untouched. If both sources are set, the owned bytes overwrite the
// start of the borrowed ones. A step holding only 16-bit samples copies nothing here.
void Sim_Scripted_Camera::grab_frame_8bit(uint8_t* destination) {
  const Grab_Step step = next_step();
  answer(step);
  if (step.borrowed) std::memcpy(destination, step.borrowed, step.borrowed_bytes);
  if (!step.bytes.empty()) std::memcpy(destination, step.bytes.data(), step.bytes.size());
}

void Sim_Scripted_Camera::grab_frame_16bit(uint16_t* destination) {
  const Grab_Step step = next_step();
  answer(step);
  if (!step.samples.empty())
    std::memcpy(destination, step.samples.data(), step.samples.size() * sizeof(uint16_t));
}

void Sim_Scripted_Camera::set_stream_paused(bool run) {
  std::scoped_lock lock(lock_);
  stream_runs_.push_back(run);
}

int32_t Sim_Scripted_Camera::poll_control_value(int32_t id) {
  if (poll_fails.load()) throw std::runtime_error("The camera did not answer");
  std::scoped_lock lock(lock_);
  const auto found = control_values_.find(id);
  return found == control_values_.end() ? Orvix::value_not_available : found->second;
}

int32_t Sim_Scripted_Camera::end_capture_hook(int32_t reset) {
  std::scoped_lock lock(lock_);
  end_capture_hooks_.push_back(reset);
  return 0;
}

void Sim_Scripted_Camera::apply_roi_start() {
  ++roi_applies_;
  if (roi_fails.load()) throw std::runtime_error("The camera refused the region");
}

}  // namespace Sim
