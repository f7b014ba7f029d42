/*
 * Builds a function table whose entries log their call and then answer from a script, from
 * settings the test changes, or from what the camera was told earlier. Window, bit depth and
 * debayering set through the table are kept and decide the size and depth of the frames delivered
 * later. Both frame reads go through one routine, which may fail, block or fill the caller's
 * buffer. One mutex guards the log, the scripts and the frame state, and a condition variable lets
 * a cancel, a close or a release on another thread end a blocked single-frame read.
 */
#include "sim/Sim_Hvx_Api.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <tuple>

namespace Sim {

namespace {
// Stream formatting drops trailing zeros and keeps six significant digits, so 10 is logged as "10"
// and 0.5 as "0.5", where std::to_string would give "10.000000". A test that compares log entries
// depends on this form.
std::string text(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}
}  // namespace

// Controls without an entry here still answer: their range is 0 to 100 in steps of 1, and their
// value 0 until one is set.
Sim_Hvx_Api::Sim_Hvx_Api() {
  ranges[6] = {0, 400, 1};
  ranges[8] = {32, 3600e6, 1};
  ranges[2] = {0, 510, 2};
  ranges[0] = {-100, 100, 0.5};
  values[6] = 10;
}

// Replaces whatever was left of an earlier script for the same call; it does not append.
void Sim_Hvx_Api::script(const std::string& call, std::deque<uint32_t> results) {
  std::scoped_lock hold(lock_);
  scripted_[call] = std::move(results);
}

// Takes one scripted result per call and falls back to `standing` once the queue is used up. It
// locks `lock_` itself, and the mutex is not recursive, so a caller must not hold it.
uint32_t Sim_Hvx_Api::answer(const std::string& call, uint32_t standing) {
  std::scoped_lock hold(lock_);
  auto it = scripted_.find(call);
  if (it == scripted_.end() || it->second.empty()) return standing;
  const uint32_t result = it->second.front();
  it->second.pop_front();
  return result;
}

void Sim_Hvx_Api::record(std::string call) {
  std::scoped_lock hold(lock_);
  calls_.push_back(std::move(call));
}

std::vector<std::string> Sim_Hvx_Api::calls() {
  std::scoped_lock hold(lock_);
  return calls_;
}

// Matches only at the start of an entry. "GetHVXCCDParam" also counts GetHVXCCDParamMinMaxStep;
// "GetHVXCCDParam(" counts the one function.
int Sim_Hvx_Api::count(const std::string& prefix) {
  std::scoped_lock hold(lock_);
  int n = 0;
  for (const auto& c : calls_) n += c.rfind(prefix, 0) == 0;
  return n;
}

void Sim_Hvx_Api::clear_calls() {
  std::scoped_lock hold(lock_);
  calls_.clear();
}

void Sim_Hvx_Api::queue_frame_sizes(std::deque<std::pair<uint32_t, uint32_t>> sizes) {
  std::scoped_lock hold(lock_);
  frame_sizes_ = std::move(sizes);
}

// The flag stays set until a blocked read uses it up or the next exposure start clears it, so a
// release made before ExpHVXCCDSingleFrame has no effect on that exposure.
void Sim_Hvx_Api::release_exposure() {
  std::scoped_lock hold(lock_);
  released_ = true;
  wake_.notify_all();
}

// Overrides change only what is reported; the number of bytes written for a frame still follows
// `bits_` and `debayer_`.
void Sim_Hvx_Api::report_depth(uint32_t* bits, uint32_t* channels) {
  std::scoped_lock hold(lock_);
  *bits = reported_bits ? reported_bits.load() : bits_;
  *channels = reported_channels ? reported_channels.load() : debayer_ ? 3 : 1;
}

uint32_t Sim_Hvx_Api::frame(const char* name, uint32_t* width, uint32_t* height, uint8_t* buffer) {
  record(std::string(name) + "()");
  const uint32_t result = answer(name, 0);
  // A scripted failure returns before any waiting and leaves size and buffer untouched.
  if (result != 0) return result;
  if (std::string(name) == "GetHVXCCDSingleFrame" && block_single) {
    std::unique_lock hold(lock_);
    // The wait gives up `lock_` while it sleeps, which lets the cancelling or releasing thread set
    // its flag.
    wake_.wait(hold, [this] { return cancelled_ || released_; });
    // A cancel wins when both flags are set. Both are cleared so that the next read waits afresh.
    const bool cancelled = cancelled_;
    cancelled_ = released_ = false;
    if (cancelled) return HVXCCD_RESULT_FAIL;
  }
  if (std::string(name) == "GetHVXCCDLiveFrame" && !live_frames) return HVXCCD_RESULT_FAIL;
  uint32_t number = 0;
  {
    std::scoped_lock hold(lock_);
    *width = reported_width ? reported_width.load() : window_width_;
    *height = reported_height ? reported_height.load() : window_height_;
    // A queued size goes before both the reported size and the window, for one frame.
    if (!frame_sizes_.empty()) {
      std::tie(*width, *height) = frame_sizes_.front();
      frame_sizes_.pop_front();
    }
    const size_t bytes = debayer_ ? 3 : bits_ == 16 ? 2 : 1;
    number = frames_written_++;
    // The level is cut to a byte: frame 0 gets 1, frame 254 gets 255 and frame 255 gets 0.
    const auto level = numbered_frames ? static_cast<uint8_t>(number + 1) : frame_level.load();
    // The product is formed in size_t, so large frames do not overflow 32 bits. A 3000 x 2000
    // frame at 16 bits fills 12,000,000 bytes plus the slack, and the caller's buffer must hold
    // them.
    std::memset(buffer, level, size_t{*width} * *height * bytes + slack_bytes.load());
  }
  // Called after `lock_` is given up, so the callback can use calls(), script() and the other
  // locking methods without a deadlock.
  if (on_frame) on_frame(number);
  return 0;
}

// The entries capture `this`, so the object must outlive every copy of the table. The handle is
// just the address of a member, a non-null token that is never read through.
Orvix::Hvx_Api Sim_Hvx_Api::api() {
  Orvix::Hvx_Api a;
  auto* handle = reinterpret_cast<hvxccd_handle*>(&handle_token_);
  a.init_resource = [this] {
    record("InitHVXCCDResource()");
    return answer("InitHVXCCDResource", 0);
  };
  a.release_resource = [this] {
    record("ReleaseHVXCCDResource()");
    return answer("ReleaseHVXCCDResource", 0);
  };
  a.set_log_level = [this](uint32_t level) {
    record("SetHVXCCDLogLevel(" + std::to_string(level) + ")");
  };
  a.scan = [this] {
    record("ScanHVXCCD()");
    return answer("ScanHVXCCD", static_cast<uint32_t>(identifiers.size()));
  };
  a.get_id = [this](uint32_t index, char* id) {
    record("GetHVXCCDId(" + std::to_string(index) + ")");
    // An index out of range fails without using up a scripted answer.
    if (index >= identifiers.size()) return HVXCCD_RESULT_FAIL;
    // The caller's buffer must have 32 bytes. Copying at most 31 into zeroed memory keeps the text
    // terminated, and a longer identifier is cut.
    std::memset(id, 0, 32);
    std::strncpy(id, identifiers[index].c_str(), 31);
    return answer("GetHVXCCDId", 0);
  };
  a.open = [this, handle](const char* id) -> hvxccd_handle* {
    record(std::string("OpenHVXCCD(") + id + ")");
    return answer("OpenHVXCCD", 0) == 0 ? handle : nullptr;
  };
  // Closing also ends a blocked single-frame read, which then returns a failure.
  a.close = [this](hvxccd_handle*) {
    record("CloseHVXCCD()");
    std::scoped_lock hold(lock_);
    cancelled_ = true;
    wake_.notify_all();
    return 0u;
  };
  a.set_stream_mode = [this](hvxccd_handle*, uint8_t mode) {
    record("SetHVXCCDStreamMode(" + std::to_string(mode) + ")");
    return answer("SetHVXCCDStreamMode", 0);
  };
  a.init = [this](hvxccd_handle*) {
    record("InitHVXCCD()");
    return answer("InitHVXCCD", 0);
  };
  a.is_control_available = [this](hvxccd_handle*, CONTROL_ID id) {
    record("IsHVXCCDControlAvailable(" + std::to_string(id) + ")");
    // Colour is answered with a value of its own instead of success or failure, and `available` is
    // not consulted for it.
    if (id == CAM_COLOR) return colour_answer;
    return available.count(static_cast<int>(id)) ? 0u : HVXCCD_RESULT_FAIL;
  };
  a.set_param = [this](hvxccd_handle*, CONTROL_ID id, double value) {
    record("SetHVXCCDParam(" + std::to_string(id) + ", " + text(value) + ")");
    const uint32_t result = answer("SetHVXCCDParam", 0);
    // A refused value is not stored, so reading the control back gives the previous one.
    if (result == 0) {
      std::scoped_lock hold(lock_);
      values[static_cast<int>(id)] = value;
    }
    return result;
  };
  a.get_param = [this](hvxccd_handle*, CONTROL_ID id) {
    record("GetHVXCCDParam(" + std::to_string(id) + ")");
    std::scoped_lock hold(lock_);
    const auto it = values.find(static_cast<int>(id));
    return it == values.end() ? 0.0 : it->second;
  };
  a.get_param_min_max_step = [this](hvxccd_handle*, CONTROL_ID id, double* min, double* max,
                                    double* step) {
    record("GetHVXCCDParamMinMaxStep(" + std::to_string(id) + ")");
    const auto it = ranges.find(static_cast<int>(id));
    const Range r = it == ranges.end() ? Range{0, 100, 1} : it->second;
    *min = r.min;
    *max = r.max;
    *step = r.step;
    return answer("GetHVXCCDParamMinMaxStep", 0);
  };
  a.set_resolution = [this](hvxccd_handle*, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    record("SetHVXCCDResolution(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
           std::to_string(w) + ", " + std::to_string(h) + ")");
    const uint32_t result = answer("SetHVXCCDResolution", 0);
    if (result != 0) return result;
    if ((only_width && w != only_width) || (only_height && h != only_height)) return HVXCCD_RESULT_FAIL;
    // A step of 0 counts as 1, which avoids a division by zero. With a step of 8, a width of 1001
    // becomes (1001 + 7) / 8 * 8 = 1008, while 1920 stays as it is.
    const uint32_t step = std::max(window_step.load(), 1u);
    std::scoped_lock hold(lock_);
    window_width_ = (w + step - 1) / step * step;
    window_height_ = (h + step - 1) / step * step;
    return 0u;
  };
  a.get_frame_size = [this](hvxccd_handle*, uint32_t* w, uint32_t* h) {
    record("GetHVXCCDFrameSize()");
    const uint32_t result = answer("GetHVXCCDFrameSize", 0);
    if (result != 0) return result;
    std::scoped_lock hold(lock_);
    *w = window_width_;
    *h = window_height_;
    return 0u;
  };
  // Binning is logged but leaves the window alone; frames change size only through
  // SetHVXCCDResolution or the size overrides.
  a.set_bin_mode = [this](hvxccd_handle*, uint32_t x, uint32_t y) {
    record("SetHVXCCDBinMode(" + std::to_string(x) + ", " + std::to_string(y) + ")");
    return answer("SetHVXCCDBinMode", 0);
  };
  a.set_bits_mode = [this](hvxccd_handle*, uint32_t bits) {
    record("SetHVXCCDBitsMode(" + std::to_string(bits) + ")");
    std::scoped_lock hold(lock_);
    bits_ = bits;
    return 0u;
  };
  a.set_debayer = [this](hvxccd_handle*, bool on) {
    record(std::string("SetHVXCCDDebayerOnOff(") + (on ? "1" : "0") + ")");
    std::scoped_lock hold(lock_);
    debayer_ = on;
    return 0u;
  };
  a.get_chip_info = [this](hvxccd_handle*, double* cw, double* ch, uint32_t* w, uint32_t* h,
                           double* pw, double* ph, uint32_t* bits) {
    record("GetHVXCCDChipInfo()");
    *cw = 11.3;
    *ch = 7.1;
    *w = image_width;
    *h = image_height;
    *pw = *ph = 3.76;
    *bits = chip_bits;
    return answer("GetHVXCCDChipInfo", 0);
  };
  a.get_mem_length = [this](hvxccd_handle*) {
    record("GetHVXCCDMemLength()");
    // Room for the whole chip at four bytes a pixel, whatever the frame.
    return answer("GetHVXCCDMemLength", image_width * image_height * 4);
  };
  a.exp_single_frame = [this](hvxccd_handle*) {
    record("ExpHVXCCDSingleFrame()");
    {
      std::scoped_lock hold(lock_);
      // Clears a cancel left over from an earlier close or cancel, which would otherwise end this
      // exposure's blocked read at once.
      cancelled_ = released_ = false;
    }
    return answer("ExpHVXCCDSingleFrame", 0);
  };
  a.get_single_frame = [this](hvxccd_handle*, uint32_t* w, uint32_t* h, uint32_t* bits,
                              uint32_t* channels, uint8_t* buffer) {
    // Depth and channels are filled in before the read can block or fail, so they are set even
    // when no frame arrives.
    report_depth(bits, channels);
    return frame("GetHVXCCDSingleFrame", w, h, buffer);
  };
  a.cancel_exposing = [this](hvxccd_handle*) {
    record("CancelHVXCCDExposing()");
    const uint32_t result = answer("CancelHVXCCDExposing", 0);
    // A cancel scripted to fail leaves a blocked read waiting.
    if (result == 0) {
      std::scoped_lock hold(lock_);
      cancelled_ = true;
      wake_.notify_all();
    }
    return result;
  };
  a.begin_live = [this](hvxccd_handle*) {
    record("BeginHVXCCDLive()");
    return answer("BeginHVXCCDLive", 0);
  };
  a.get_live_frame = [this](hvxccd_handle*, uint32_t* w, uint32_t* h, uint32_t* bits,
                            uint32_t* channels, uint8_t* buffer) {
    report_depth(bits, channels);
    return frame("GetHVXCCDLiveFrame", w, h, buffer);
  };
  a.stop_live = [this](hvxccd_handle*) {
    record("StopHVXCCDLive()");
    return answer("StopHVXCCDLive", 0);
  };
  return a;
}

}  // namespace Sim
