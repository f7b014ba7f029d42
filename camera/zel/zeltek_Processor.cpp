/*
 * Drives one camera through a library adapter: it opens the device, programs format and controls,
 * and copies frames into buffers the caller hands in. A grab starts the stream when none is
 * running, then polls frame_ready_ until a library callback sets it. In pull mode the callback
 * fills frame_buffer_ and the grab copies from there; in push mode it writes straight into the
 * grab's destination. The flags block_grabs_ and abort_wait_ let other threads hold back new grabs
 * and end a running wait. A camera has to be opened and given a capture format before frames are
 * grabbed. Library failures surface as std::runtime_error, while cancelled or failed frames
 * surface as thrown integers.
 */
#include "camera/zel/zeltek_Processor.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/OvxTimer.h"
#include "camera/Sample_Extremes.h"

namespace Orvix {

namespace {

// Library options.
constexpr unsigned option_raw = 4;
constexpr unsigned option_bit_depth = 6;
constexpr unsigned option_fan_speed = 7;
constexpr unsigned option_cooler = 8;
constexpr unsigned option_trigger = 11;
constexpr unsigned option_rgb = 12;
constexpr unsigned option_target_temperature = 15;
constexpr unsigned option_black_level = 21;
constexpr unsigned option_binning = 23;
constexpr unsigned option_pixel_format = 26;
constexpr unsigned option_byte_order = 42;
constexpr unsigned option_heater_maximum = 54;
constexpr unsigned option_heater = 55;
constexpr unsigned option_cooler_power = 57;

// Library events.
constexpr unsigned event_wait_image = 1;
constexpr unsigned event_image = 4;
constexpr unsigned event_still_image = 5;
constexpr unsigned event_roi = 11;
constexpr unsigned event_error = 128;
constexpr unsigned event_exposure_cancelled = 16385;

// Codes with the top bit set turn negative here: 0x80004005 becomes -2147467259. The `r < 0` tests
// throughout rely on that sign. Code 1 stays positive and so passes those tests.
constexpr int32_t code(uint32_t value) { return static_cast<int32_t>(value); }

// Read-only after start-up; looked up from the GUI thread and the library's threads alike.
const std::map<int32_t, std::string> zeltek_result_texts = {
    {code(0x00000000), "Operation successful"}, {code(0x00000001), "Operation failed"},
    {code(0x80004005), "Unspecified failure"},  {code(0x80070005), "access denied"},
    {code(0x80070057), "Invalid"},              {code(0x80004001), "Not supported"},
    {code(0x80004002), "Interface not supported"}, {code(0x80004003), "Invalid pointer"},
    {code(0x8000FFFF), "Unexpected failure"},   {code(0x8007000E), "Out of memory"},
    {code(0x8001010E), "Thread error"},         {code(0x8007001F), "device not responding"},
};

// What each format code writes to the library and delivers.
struct Format_Row {
  int32_t code;
  const char* name;
  int32_t pull_bits, raw_option, bit_depth_option, bytes_per_pixel, frame_bit_depth;
};
// The codes have to agree with the cases in apply_capture_format. A row added here without a case
// there would pass the lookup but leave the sample layout of the previous format in place.
constexpr Format_Row format_rows[] = {
    {0, "RAW 8", 8, 1, 0, 1, 8},  {1, "RAW 16", 16, 1, 1, 1, 16}, {2, "RGB 24", 24, 0, 0, 3, 8},
    {3, "RGB 48", 48, 0, 1, 3, 16}, {4, "MONO 8", 8, 1, 0, 1, 8},  {5, "MONO 16", 16, 1, 1, 1, 16},
};

// Returns a pointer into the static table, valid for the whole run, or null for an unknown code,
// which apply_capture_format turns into an error.
const Format_Row* format_row(int32_t format) {
  for (const Format_Row& r : format_rows)
    if (r.code == format) return &r;
  return nullptr;
}

// Default clock, used when the constructor is handed none. Each processor that falls back to it
// owns its own timer.
class Timer_Zeltek_Clock final : public Zeltek_Clock {
 public:
  Timer_Zeltek_Clock() { timer_.clear(); }
  void sleep_ms(int32_t ms) override { timer_.interruptible_sleep(ms); }

 private:
  OvxTimer timer_;
};

// An unknown kind gives null. The processor can still be constructed that way: count_cameras then
// returns 0, and names and version text come back empty.
std::unique_ptr<ZEL::zel_ctrl> make_adapter(int32_t kind) {
  switch (kind) {
    case zeltek_Processor::kind_cendra: return std::make_unique<ZEL::cendra_ctrl>();
    case zeltek_Processor::kind_zelcam: return std::make_unique<ZEL::zelcam_ctrl>();
    case zeltek_Processor::kind_perilux: return std::make_unique<ZEL::perilux_ctrl>();
    default: return nullptr;
  }
}

}  // namespace

std::unique_ptr<Zeltek_Clock> make_zeltek_clock() { return std::make_unique<Timer_Zeltek_Clock>(); }

// Gives an empty string for a code that is not in the table, so an error built from it ends in
// "()" with nothing between the brackets.
std::string result_code_text(int32_t result) {
  const auto found = zeltek_result_texts.find(result);
  return found == zeltek_result_texts.end() ? std::string() : found->second;
}

zeltek_Processor::zeltek_Processor(int32_t kind, std::unique_ptr<Zeltek_Clock> clock)
    : zeltek_Processor(make_adapter(kind), std::move(clock)) {}

zeltek_Processor::zeltek_Processor(std::unique_ptr<ZEL::zel_ctrl> adapter,
                                   std::unique_ptr<Zeltek_Clock> clock)
    : adapter_(std::move(adapter)), clock_(clock ? std::move(clock) : make_zeltek_clock()) {
  // Tests the member rather than the parameter, which was moved from in the initialiser list and
  // is null by now.
  if (adapter_) log_tag_ = adapter_->log_tag();
}

// Works in place: the same memory is source and destination, viewed as bytes on the reading side.
// With a shift of 0 there is nothing to scale, so just the extremes are taken.
void zeltek_scale_and_extremes(uint16_t* samples, size_t count, unsigned shift,
                               uint16_t& maximum, uint16_t& minimum) {
  if (shift != 0)
    shift_samples(reinterpret_cast<const uint8_t*>(samples), samples, count, shift, true, maximum,
                  minimum);
  else
    sample_extremes(samples, count, maximum, minimum);
}

zeltek_Processor::~zeltek_Processor() {
  // The library's threads call back into this object while its camera is open: the camera
  // is closed before the object goes.
  if (adapter_ && camera_open_.load()) {
    block_grabs_ = true;
    abort_wait_ = true;
    adapter_->Close();
  }
  // Freed after the close, because the library's callbacks fill this buffer while the camera is
  // open.
  release_frame_buffers();
}

// ---- Log lines and failures ----

void zeltek_Processor::log(std::string_view text, int colour) const {
  std::string line = log_tag_;
  line += text;
  log_line(line, colour);
}

void zeltek_Processor::log_value(std::string_view text, int32_t value, int colour) const {
  std::string line = log_tag_;
  line += text;
  log_line_value(line, value, colour);
}

// Does not return. Callers lean on this and use the checked value straight afterwards, as
// apply_capture_format does with its row pointer, so it has to keep throwing.
void zeltek_Processor::raise_error(const std::string& text) {
  log(text, 31);
  throw std::runtime_error(text);
}

void zeltek_Processor::raise_sdk_error(const std::string& text, int32_t result) {
  raise_error(text + " (" + result_code_text(result) + ")");
}

void zeltek_Processor::raise_control_error(const std::string& text, int32_t id, int32_t result) {
  raise_error(text + " (" + result_code_text(result) + ")" + " control id is " +
              std::to_string(id));
}

// ---- Listing ----

uint16_t zeltek_Processor::count_cameras() {
  if (!adapter_) return 0;
  // The count is kept as the upper bound for check_camera_index, which does not ask the library
  // itself.
  camera_count_ = static_cast<uint16_t>(adapter_->EnumV2());
  return camera_count_;
}

std::string zeltek_Processor::camera_name(uint16_t index) {
  return adapter_ ? adapter_->camera_name(index) : std::string();
}

// Accepts 0 up to one less than the stored count and throws otherwise. With two cameras listed, 0
// and 1 pass, while -1 and 2 raise the internal error.
void zeltek_Processor::check_camera_index(int32_t index) {
  const std::string brand = adapter_ ? adapter_->brand_name() : std::string();
  if (camera_count_ == 0) raise_error("No " + brand + " cameras found");
  if (index < 0 || index >= camera_count_) raise_error("Internal error in the " + brand + " subsystem");
}

// ---- Open and close ----

void zeltek_Processor::open_camera(int32_t device_index) {
  check_camera_index(device_index);
  log("Opening Camera", 37);
  // Opening twice is not an error: the camera stays as it is, with its stream and flags untouched.
  if (camera_open_.load()) {
    log_value("Camera already open: ", device_index, 37);
    return;
  }
  // Enumerates afresh, since the stored count is out of date once a camera has been unplugged
  // after the listing.
  if (adapter_->EnumV2() == 0) raise_error("No cameras found");
  log("passed enum", 37);
  // Stays outside the try block: when Open fails there is no camera to give back.
  if (!adapter_->Open(device_index)) throw std::runtime_error("Camera handle is null");
  log("passed cam open", 37);
  try {
    int width = 0, height = 0;
    // Resolution index 0 is taken as the full sensor size. The buffer size, the resolution list
    // and the binning levels are all derived from it.
    const HRESULT result = adapter_->get_Resolution(0, &width, &height);
    if (result < 0) raise_sdk_error("Get resolution failed", result);
    log("got max resolution: " + std::to_string(width) + "x" + std::to_string(height), 37);
    if (adapter_->has_model_flag(flag_mono)) colour_camera_ = false;
    const unsigned depth = adapter_->get_MaxBitDepth();
    // The shift is 16 minus the ADC depth, the gap between a raw sample and a full 16-bit one: 12
    // bits give 4, 14 bits give 2. Depth 8 is the exception and takes 0. Other depths throw, and
    // the catch below closes the camera.
    switch (depth) {
      case 8: sample_shift_ = 0; break;
      case 10: sample_shift_ = 6; break;
      case 12: sample_shift_ = 4; break;
      case 14: sample_shift_ = 2; break;
      case 16: sample_shift_ = 0; break;
      default: raise_error("Unable to determine the ADC bit depth");
    }
    adc_bit_depth_ = static_cast<int32_t>(depth);
    sensor_width = static_cast<uint16_t>(width);
    sensor_height = static_cast<uint16_t>(height);
    update_binning_levels();
    Cam_Processor::camera_name = adapter_->camera_name(device_index);
  } catch (...) {
    // A camera that cannot be used is given back; the next open starts again.
    adapter_->Close();
    // The mono flag may have cleared this before a later step failed, so it goes back to its
    // starting value for the next attempt.
    colour_camera_ = true;
    throw;
  }
  // Set once every probe has succeeded. The destructor and close_camera call Close only when this
  // is true, so a failed open, already closed in the catch, is not closed again.
  camera_open_ = true;
  block_grabs_ = false;
  abort_wait_ = false;
  // Makes the first grab after opening call start_stream.
  stream_started_ = false;
  frame_error_ = false;
  frame_ready_ = false;
  exposure_cancelled_ = false;
  log_value("Camera successfully opened and initialised: ", device_index, 37);
}

void zeltek_Processor::close_camera() {
  log("Closing camera, waiting for lock", 34);
  block_grabs_ = true;
  // close_allowed_ comes from end_camera_loop. When it is false the camera stays open, yet grabs
  // are already blocked by the line above.
  if (close_allowed_.load() && camera_open_.load()) {
    // A running wait ends at its next poll; the library is closed only after it returned,
    // so no grab waits for a frame that can no longer come.
    abort_wait_ = true;
    {
      std::lock_guard guard(grab_mutex_);
      adapter_->Close();
    }
    camera_open_ = false;
    log("Camera Closed", 34);
  } else {
    log("Camera already closed or not is not going to be closed", 34);
  }
}

void zeltek_Processor::free_mode_lists() { log("Class cleanup", 35); }

// Makes no library call and only raises flags. A running wait ends at its next check, and new
// grabs return early until block_grabs_ is lowered, which open_camera, apply_capture_format and
// set_exposure do.
void zeltek_Processor::force_reset() {
  log("Starting connection reset", 37);
  block_grabs_ = true;
  abort_wait_ = true;
  frame_ready_ = true;
}

void zeltek_Processor::end_camera_loop(bool close) {
  log("Ending camera loop", 37);
  block_grabs_ = true;
  abort_wait_ = true;
  // Decides whether a later close_camera really closes the device or leaves it open.
  close_allowed_ = close;
  log("Ending camera loop complete", 37);
}

// ---- Lists ----

void zeltek_Processor::build_format_list() {
  format_list.clear();
  const bool colour = colour_camera_.load();
  for (const Format_Row& r : format_rows) {
    // Relies on the order of the codes: everything up to format_rgb48 belongs to colour cameras,
    // everything from format_mono8 on to mono ones. A new format must be numbered on the right
    // side of that split.
    const bool offered = colour ? r.code <= format_rgb48 : r.code >= format_mono8;
    if (offered) format_list.push_back({"Uncompressed", r.name, r.code});
  }
  log_value("discovered pixel formats, number of formats found ",
            static_cast<int32_t>(format_list.size()), 37);
}

void zeltek_Processor::build_resolution_list() {
  struct Size {
    uint16_t width, height;
  };
  // Each group starts with its largest size and repeats the smaller ones, so one group is enough
  // for a sensor. Rows with fewer than six entries are filled with zeros, which the width test in
  // the loop skips.
  static constexpr Size upper_groups[][6] = {
      {{3096, 2808}, {2808, 2808}, {2064, 2808}, {2064, 1404}, {1920, 1200}, {1920, 1080}},
      {{2808, 2808}, {2064, 2808}, {2064, 1404}, {1920, 1200}, {1920, 1080}},
      {{2064, 2808}, {2064, 1404}, {1920, 1200}, {1920, 1080}},
      {{2064, 1404}, {1920, 1200}, {1920, 1080}},
      {{1920, 1200}, {1920, 1080}},
      {{1920, 1080}},
  };
  static constexpr Size lower_group[] = {{1600, 1200}, {1280, 1024}, {800, 600}, {640, 480}, {320, 240}};
  const auto fits = [this](const Size& s) {
    return sensor_width >= s.width && sensor_height >= s.height;
  };
  resolution_list.clear();
  resolution_list.reserve(15);
  // The full sensor comes first, whatever its size, so the list is never empty.
  resolution_list.push_back({sensor_width, sensor_height});
  // Takes the first group whose leading size fits, then stops. A 3000x2900 sensor is too narrow
  // for 3096, so it gets the second group with its five sizes.
  for (const auto& group : upper_groups) {
    if (!fits(group[0])) continue;
    for (const Size& s : group)
      if (s.width != 0) resolution_list.push_back({s.width, s.height});
    break;
  }
  bool lower = false;
  for (const Size& s : lower_group) {
    // Sizes shrink in both directions down this list, so once one fits, the rest do too. For a
    // 1304x976 sensor, 1280x1024 fails on height, and 800x600, 640x480 and 320x240 are added.
    lower = lower || fits(s);
    if (lower) resolution_list.push_back({s.width, s.height});
  }
  log_value("discovered resolutions, number of resolutions found ",
            static_cast<int32_t>(resolution_list.size()), 37);
}

void zeltek_Processor::update_binning_levels() {
  // Binning up to level 4 is offered for the full sensor only; any cropped size is limited to
  // level 1.
  bin_level_count =
      requested_width == sensor_width && requested_height == sensor_height ? 4 : 1;
}

// ---- Format ----

void zeltek_Processor::release_frame_buffers() {
  log("deallocating frame data buffer", 37);
  {
    // pull_frame holds the same mutex while the library writes, so the memory cannot go away in
    // the middle of a frame.
    std::lock_guard guard(buffer_mutex_);
    // Swapping with a temporary returns the memory, whereas clear() would keep the capacity. The
    // vector is empty afterwards, which pull_frame and ensure_frame_buffer read as "no buffer".
    std::vector<uint8_t>().swap(frame_buffer_);
  }
  // Still names the old depth, as apply_capture_format calls this before it sets the new one.
  log(frame_bit_depth_.load() == 16 ? "deallocated memory for 16-bit frame data"
                                    : "deallocated memory for 8-bit frame data",
      37);
}

size_t zeltek_Processor::frame_buffer_bytes() const {
  std::lock_guard guard(buffer_mutex_);
  return frame_buffer_.size();
}

void zeltek_Processor::ensure_frame_buffer() {
  std::lock_guard guard(buffer_mutex_);
  // An existing buffer is kept without checking its size. A change of format or resolution
  // therefore has to release it first, as apply_capture_format does.
  if (!frame_buffer_.empty()) return;
  // Room for a full-sensor frame of the current format, so a frame the library delivers at
  // another size than the one asked for never runs past the end.
  const size_t pixels = std::max(size_t{sensor_width} * sensor_height,
                                 size_t{output_width} * output_height);
  // 16-bit formats get four bytes per pixel, twice what one 16-bit sample fills. A 3096x2808
  // sensor thus takes 3096 * 2808 * 4 = 34,774,272 bytes.
  const size_t per_pixel = frame_bit_depth_.load() == 16 ? 4 : static_cast<size_t>(bytes_per_pixel_.load());
  // At least one byte, so that an allocated buffer is never empty and cannot be mistaken for a
  // released one.
  frame_buffer_.resize(std::max<size_t>(pixels * per_pixel, 1));
}

void zeltek_Processor::apply_capture_format(bool&) {
  log("Initialising the camera", 37);
  // Has to come first: from here until the next grab pull_frame finds no buffer and ignores
  // arriving frames, and the next grab allocates for the new format.
  release_frame_buffers();
  const Format_Row* row = format_row(current_format);
  if (!row) raise_error("Invalid video mode");
  pull_bits_ = row->pull_bits;
  raw_option_ = row->raw_option;
  bit_depth_option_ = row->bit_depth_option;
  log("discovered bit params bitness = " + std::to_string(pull_bits_.load()) + " raw value = " +
          std::to_string(raw_option_) + " bitdepth = " + std::to_string(bit_depth_option_),
      37);
  if (bin_level < 1 || bin_level > 4) raise_error("Binn initialisation error");
  HRESULT r = 0;
  // The region is written only without binning; at levels 2 to 4 the library keeps the region it
  // has.
  if (bin_level == 1) {
    r = adapter_->put_Roi(0, 0, output_width, output_height);
    if (r < 0) raise_sdk_error("Failed to set the ROI / Resolution", r);
    log("Discovered ROI values", 37);
  }
  // Throws at the first option the library refuses, so the later ones are not written, while those
  // already accepted stay in force.
  const auto option = [&](unsigned which, int value, const char* failure) {
    const HRESULT result = adapter_->put_Option(which, value);
    if (result < 0) raise_sdk_error(failure, result);
  };
  option(option_binning, bin_level, "ZEL_OPTION_BINNING failed");
  log_value("Discovered binning values ", bin_level, 37);
  option(option_raw, raw_option_, "ZEL_OPTION_RAW failed");
  log_value("Discovered RAW values", raw_option_, 37);
  option(option_bit_depth, bit_depth_option_, "ZELOPTION_BITDEPTH failed");
  log_value("Discovered bitdepth values ", bit_depth_option_, 37);
  // Used by the two RGB formats only; raw and mono frames are not flipped here.
  const auto flip = [&] {
    const HRESULT result = adapter_->put_VFlip(1);
    if (result < 0) raise_sdk_error("Set flip failed", result);
  };
  switch (current_format) {
    case format_raw8:
    case format_mono8:
      bytes_per_pixel_ = 1, frame_bit_depth_ = 8, push_mode_ = 0;
      log_value("operating in RAW8 - colour mode is ", 1, 37);
      break;
    case format_raw16:
    case format_mono16:
      // bytes_per_pixel_ counts samples here, not bytes: RAW 16 and MONO 16 have one sample of two
      // bytes. Code that needs bytes must also look at frame_bit_depth_.
      bytes_per_pixel_ = 1, frame_bit_depth_ = 16, push_mode_ = 0;
      log_value("operating in RAW16 - colour mode is ", 1, 37);
      break;
    case format_rgb24:
      option(option_rgb, 0, "ZEL_OPTION_RGB failed");
      flip();
      option(option_byte_order, 0, "ZEL_OPTION_BYTEORDER failed");
      frame_bit_depth_ = 8, bytes_per_pixel_ = 3, push_mode_ = 0;
      log_value("Operating in RGB24 - colour mode is ", 3, 37);
      break;
    case format_rgb48:
      option(option_rgb, 1, "ZEL_OPTION_RGB failed");
      option(option_pixel_format, 0, "ZEL_OPTION_PIXEL_FORMAT failed");
      option(option_byte_order, 0, "ZEL_OPTION_BYTEORDER failed");
      flip();
      // The one format delivered in push mode. Its frames bypass frame_buffer_ and are taken by
      // grab_frame_16bit alone.
      frame_bit_depth_ = 16, bytes_per_pixel_ = 3, push_mode_ = 1;
      log_value("operating in RGB48 - colour mode is ", 3, 37);
      break;
    default: break;
  }
  // Exposures are in microseconds, so every format change starts from 10 ms. A user's own exposure
  // has to be written again afterwards, for which reapply_exposure exists.
  set_exposure(10000);
  block_grabs_ = false;
  abort_wait_ = false;
  log("Camera set: Resolution: " + std::to_string(output_width) + " x " +
          std::to_string(output_height) + " Binning Level: " + std::to_string(bin_level) +
          " Format: " + std::to_string(current_format),
      37);
  log("Primary parameters have been set", 37);
}

void zeltek_Processor::apply_roi_start() {
  int32_t x = capture_state ? capture_state->roi_x.load() : 0;
  int32_t y = capture_state ? capture_state->roi_y.load() : 0;
  // Start positions are made even by moving up by one: 101 becomes 102, while 100 stays.
  if (x % 2 != 0) ++x;
  if (y % 2 != 0) ++y;
  std::lock_guard guard(roi_mutex_);
  const HRESULT r = adapter_->put_Roi(static_cast<unsigned>(x), static_cast<unsigned>(y),
                                      output_width, output_height);
  if (r < 0) raise_sdk_error("Failed to set ROI", r);
}

bool zeltek_Processor::get_roi_start(int32_t& x, int32_t& y) {
  unsigned rx = 0, ry = 0, rw = 0, rh = 0;
  const HRESULT r = adapter_->get_Roi(&rx, &ry, &rw, &rh);
  // On failure x and y keep the values the caller gave them, so the return value must be checked.
  if (r < 0) {
    log("Unable to initialise ROI " + result_code_text(r), 37);
    return false;
  }
  x = static_cast<int32_t>(rx);
  y = static_cast<int32_t>(ry);
  return true;
}

// The two results are independent: is_16bit follows the chosen format, adc_depth the sensor. A
// 12-bit camera in RAW 16 reports true and 12, and in RAW 8 false and 12.
void zeltek_Processor::get_depth_info(bool& is_16bit, int32_t& adc_depth) {
  is_16bit = current_format == format_raw16 || current_format == format_rgb48 ||
             current_format == format_mono16;
  adc_depth = adc_bit_depth_.load();
}

std::string zeltek_Processor::get_sdk_version_text() {
  return adapter_ ? adapter_->sdk_version_text() : std::string();
}

void zeltek_Processor::get_white_balance(int32_t& red, int32_t& green, int32_t& blue,
                                         int32_t& general) {
  // Reports zeros without asking the library.
  red = green = blue = general = 0;
}

// ---- Exposure ----

void zeltek_Processor::set_exposure(int64_t value) {
  const HRESULT r = adapter_->put_ExpoTime(static_cast<unsigned>(value));
  // Lowered before the result is checked, so grabs resume even if the library refused the exposure
  // and the next line throws.
  block_grabs_ = false;
  if (r < 0) raise_sdk_error("Control exposure error", r);
  describe_control(0, value, log_tag_, true, true);
}

void zeltek_Processor::reapply_exposure() {
  try {
    // A failure is logged and swallowed, so callers are not told that the old exposure is still in
    // force.
    set_exposure(capture_state ? capture_state->exposure.load() : 0);
  } catch (...) {
    log("Unable to re-apply exposure", 31);
  }
}

bool zeltek_Processor::get_exposure_range(int64_t& default_value, int64_t& minimum,
                                          int64_t& maximum, int32_t& has_auto) {
  log("Discovering exposure capabilities", 37);
  unsigned low = 0, high = 0, standard = 0;
  const HRESULT r = adapter_->get_ExpTimeRange(&low, &high, &standard);
  if (r < 0) {
    log("Failed to get exposure range ", 37);
    default_value = minimum = maximum = 0;
    has_auto = 0;
    return false;
  }
  // The library's default is no useful starting point for the sky: 50 ms is.
  default_value = 50000;
  // The limits come straight from the library, in microseconds like the default.
  minimum = low;
  maximum = high;
  describe_control_range(0, maximum, minimum, 50000, log_tag_, true);
  return true;
}

void zeltek_Processor::set_long_exposure_mode(bool on) {
  // The flag steers more than the notification: cancel_exposure does nothing without it,
  // set_control refuses to change the exposure mode while it is set, and the waits announce that
  // no frame is ready yet.
  if (on) {
    long_exposure_ = true;
    notify_exposure_mode(1);
    log("Long Exposure Mode: ACTIVE", 37);
  } else {
    long_exposure_ = false;
    notify_exposure_mode(0);
    log("Short Exposure Mode: ACTIVE", 37);
  }
}

bool zeltek_Processor::cancel_exposure(bool) {
  log("attempting to cancel previous exposure", 37);
  // Short exposures are left to finish: nothing is touched, and false tells the caller that no
  // cancel took place.
  if (!long_exposure_.load()) return false;
  try {
    block_grabs_ = true;
    abort_wait_ = true;
    // Replaces the long exposure with one of 20 ms. If this throws, the handler below lowers both
    // flags again so that grabs do not stay blocked.
    set_exposure(20000);
    // A video-mode wait holds this mutex until it ends. Getting the lock shows that the wait has
    // gone, and only then may abort_wait_ be lowered; done earlier, the wait could miss it and
    // keep polling.
    std::lock_guard guard(grab_mutex_);
    block_grabs_ = false;
    abort_wait_ = false;
    // Makes wait_until_ready throw -8 once; the exchange there clears the flag again.
    exposure_cancelled_ = true;
    if (capture_state) capture_state->exposure_cancel_in_progress = true;
    log("Cancelled exposure", 31);
    return true;
  } catch (...) {
    block_grabs_ = false;
    abort_wait_ = false;
    if (capture_state) capture_state->exposure_cancel_in_progress = false;
    log("Failed to cancel exposure", 31);
    return false;
  }
}

// ---- Controls ----

int32_t zeltek_Processor::map_control_id(int32_t generic_number) {
  // Numbers without a counterpart give control_absent, which set_control ignores and
  // get_control_range answers with false.
  switch (generic_number) {
    case 2: return id_usb_speed;
    case 4: return id_gain;
    case 5: return id_gamma;
    case 6: return id_brightness;
    case 7: return id_contrast;
    case 9: return id_hue;
    case 10: return id_saturation;
    case 15: return id_black_level;
    case 16: return id_colour_temperature;
    case 17: return id_tint;
    case 21: return id_exposure_mode;
    case 24: return id_cooler;
    case 25: return id_target_temperature;
    case 26: return id_cooler_power;
    case 27: return id_cooler_status;
    case 28: return id_feature_28;
    case 29: return id_temperature;
    case 32: return id_fan;
    case 33: return id_heater;
    case 46: return id_auto_exposure;
    case 51: return id_white_balance_once;
    default: return control_absent;
  }
}

bool zeltek_Processor::is_control_supported(int32_t id) {
  switch (id) {
    case id_auto_exposure:
    case id_exposure_mode: return true;
    case id_white_balance_once: return colour_camera_.load() && is_processed_format();
    case id_cooler:
    case id_target_temperature: return adapter_->has_model_flag(flag_cooling);
    case id_temperature: return adapter_->has_model_flag(flag_temperature);
    case id_cooler_power: {
      // Support is found by a trial read of the option: only the result code matters, the value is
      // dropped.
      int value = 0;
      return adapter_->get_Option(option_cooler_power, &value) >= 0;
    }
    case id_fan: return adapter_->has_model_flag(flag_fan);
    case id_heater: return adapter_->has_model_flag(flag_heater);
    case id_colour_query:
      return colour_camera_.load() &&
             (current_format == format_raw8 || current_format == format_raw16);
    default: return false;
  }
}

void zeltek_Processor::set_control(int32_t id, int32_t value) {
  HRESULT r = 0;
  // For cases that return by themselves: it throws on failure, so the log lines after it are
  // reached only on success. Cases that end in break leave their result in r for the common check
  // after the switch.
  const auto option = [&](unsigned which, int written) {
    r = adapter_->put_Option(which, written);
    if (r < 0) raise_control_error("Control error ", id, r);
  };
  switch (id) {
    case id_auto_exposure:
      r = adapter_->put_AutoExpoEnable(value);
      // Auto exposure may have moved the exposure, so switching it off writes the stored manual
      // value back.
      if (value == 0)
        r = adapter_->put_ExpoTime(
            static_cast<unsigned>(capture_state ? capture_state->exposure.load() : 0));
      break;
    case id_gain: r = adapter_->put_ExpoAGain(static_cast<unsigned>(value)); break;
    case id_brightness: r = adapter_->put_Brightness(value); break;
    case id_contrast: r = adapter_->put_Contrast(value); break;
    case id_gamma: r = adapter_->put_Gamma(value); break;
    case id_hue: r = adapter_->put_Hue(value); break;
    case id_saturation: r = adapter_->put_Saturation(value); break;
    case id_white_balance_once: r = adapter_->AwbOnce(&zeltek_Processor::on_awb_result, this); break;
    case id_colour_temperature:
      // The library takes temperature and tint as a pair, so changing one means sending the
      // current value of the other along.
      r = adapter_->put_TempTint(value, capture_state ? capture_state->colour_tint.load() : 0);
      break;
    case id_tint:
      r = adapter_->put_TempTint(capture_state ? capture_state->colour_temp.load() : 0, value);
      break;
    case id_cooler:
      option(option_cooler, value);
      log_value("Cooler state set to ", value, 37);
      describe_control(id, value, log_tag_, false, true);
      return;
    case id_target_temperature:
      log_value("Setting target temperature to ", value, 37);
      // The library counts in tenths of a degree: -10 is written as -100. poll_control_value and
      // get_control_range divide by 10 on the way back.
      option(option_target_temperature, value * 10);
      log_value("Target temperature has been set to ", value, 37);
      describe_control(id, value, log_tag_, false, true);
      return;
    case id_fan:
      option(option_fan_speed, value);
      log_value("Fan set to ", value, 37);
      describe_control(id, value, log_tag_, false, true);
      return;
    case id_heater:
      option(option_heater, value);
      log_value("Dew heater set to ", value, 37);
      describe_control(id, value, log_tag_, false, true);
      return;
    case id_usb_speed:
      r = adapter_->put_Speed(static_cast<unsigned>(value));
      if (r < 0) raise_control_error("Control error ", id, r);
      log_value("Set USB speed to ", value, 37);
      return;
    case id_black_level: option(option_black_level, value); return;
    case id_exposure_mode:
      // Refused during long exposures. The thrown value is a plain int, which a handler for
      // std::exception does not catch.
      if (long_exposure_.load()) throw -999;
      abort_wait_ = true;
      block_grabs_ = true;
      cancel_exposure(false);
      if (value != 0 && value != 1) raise_error("Invalid video mode");
      // 1 selects free-running video, 0 one triggered frame per grab. Both start_stream and
      // wait_for_frame branch on it.
      exposure_mode_ = value;
      log_value("Setting exposure mode to: ", value, 37);
      return;
    case id_cooler_power:
    case control_absent:
    case id_colour_query: return;
    default: log_value("Unable to set control (fall-through)", id, 37); return;
  }
  // Identifiers 1 to 10.
  if (r < 0) {
    log_value("Set control error: Value ", value, 37);
    raise_control_error("Control error ", id, r);
  }
  describe_control(id, value, log_tag_, false, true);
}

int32_t zeltek_Processor::poll_control_value(int32_t id) {
  // Keeps the library from being queried while grabs are held back, for instance during a close.
  // The answer is then 0, not value_not_available.
  if (block_grabs_.load()) return 0;
  int value = 0;
  const auto read = [&](unsigned which, const char* failure) {
    const HRESULT r = adapter_->get_Option(which, &value);
    if (r < 0) log(failure + result_code_text(r), 31);
    return r >= 0;
  };
  switch (id) {
    case id_temperature: {
      short tenths = 0;
      const HRESULT r = adapter_->get_Temperature(&tenths);
      if (r < 0) {
        log("Unable to get temperature " + result_code_text(r), 31);
        return value_not_available;
      }
      // Tenths to whole degrees, with the fraction cut towards zero: 237 gives 23 and -105 gives
      // -10.
      return tenths / 10;
    }
    case id_cooler_status:
      if (!read(option_cooler, "unable to get cooler status ")) return value_not_available;
      log_value("Getting default cooler state ", value, 31);
      return value != 0 ? 1 : 0;
    case id_target_temperature:
      if (!read(option_target_temperature, "unable to get cooler target temperature"))
        return value_not_available;
      log_value("Getting default target temperature ", value / 10, 31);
      return value / 10;
    case id_cooler_power:
      if (!read(option_cooler_power, "unable to get cooler power")) return value_not_available;
      log_value("Getting default cooler power", value, 31);
      return value;
    case id_fan:
      if (!read(option_fan_speed, "unable to get fan speed")) return value_not_available;
      log_value("Getting default cooler fan speed ", value, 31);
      return value;
    case id_heater:
      if (!read(option_heater, "unable to get dew heater value")) return value_not_available;
      log_value("Getting default dew heater value ", value, 31);
      return value;
    case id_feature_28: return 1;
    case id_exposure_mode: return exposure_mode_.load();
    default: return value_not_available;
  }
}

bool zeltek_Processor::get_control_range(int32_t id, int32_t& default_value, int32_t& minimum,
                                         int32_t& maximum, int32_t& has_auto) {
  has_auto = 1;
  const auto set = [&](int32_t d, int32_t lo, int32_t hi) {
    default_value = d, minimum = lo, maximum = hi;
    return true;
  };
  // For controls that do not apply at present: zeroes the range and returns false.
  const auto none = [&] {
    default_value = minimum = maximum = 0;
    return false;
  };
  // The picture controls below have a range in processed formats only; hue, saturation,
  // temperature and tint need a colour camera as well.
  const bool processed = is_processed_format();
  const bool colour = colour_camera_.load() && processed;
  switch (id) {
    case id_gain: {
      unsigned short lo = 0, hi = 0, standard = 0;
      const HRESULT r = adapter_->get_ExpoAGainRange(&lo, &hi, &standard);
      if (r < 0) {
        log_value("Unable to set control " + result_code_text(r), id, 37);
        return none();
      }
      return set(standard, lo, hi);
    }
    case id_brightness:
    case id_contrast: return processed ? set(0, -100, 100) : none();
    case id_gamma: return processed ? set(100, 20, 180) : none();
    case id_hue: return colour ? set(0, -180, 180) : none();
    case id_saturation: return colour ? set(128, 0, 255) : none();
    case id_colour_temperature: return colour ? set(5658, 2000, 15000) : none();
    case id_tint: return colour ? set(639, 200, 2500) : none();
    case id_target_temperature: {
      int tenths = 0;
      // An unreadable target counts as 0 degrees, so the control is still offered with its fixed
      // range of -30 to 30.
      if (adapter_->get_Option(option_target_temperature, &tenths) < 0) tenths = 0;
      return set(tenths / 10, -30, 30);
    }
    case id_fan: {
      const int32_t top = adapter_->get_FanMaxSpeed();
      int speed = 0;
      // Full speed stands as the default when the current speed cannot be read.
      if (adapter_->get_Option(option_fan_speed, &speed) < 0) speed = top;
      set(speed, 0, top);
      log("ZELTEK_COOLER_FAN = MIN = " + std::to_string(minimum) + " MAX = " +
              std::to_string(maximum) + " Default = " + std::to_string(default_value),
          37);
      return true;
    }
    case id_heater: {
      int level = 0, top = 0;
      // If neither value can be read, the range becomes 0 to 1 with 1 as default, a plain on/off
      // switch.
      if (adapter_->get_Option(option_heater, &level) < 0) level = 1;
      if (adapter_->get_Option(option_heater_maximum, &top) < 0) top = 1;
      set(level, 0, top);
      log("ZEL_OPTION_HEAT = MIN = " + std::to_string(minimum) + " MAX = " +
              std::to_string(maximum) + " Default = " + std::to_string(default_value),
          37);
      return true;
    }
    case id_usb_speed: {
      const int32_t top = adapter_->get_MaxSpeed();
      if (top <= 0) return false;
      unsigned short level = 0;
      const HRESULT r = adapter_->get_Speed(&level);
      if (r < 0) {
        log_value("Unable to set control " + result_code_text(r), id, 37);
        return none();
      }
      return set(level, 0, top);
    }
    case id_black_level: {
      int level = 0;
      if (adapter_->get_Option(option_black_level, &level) < 0) return false;
      // The limit is 31 for 8-bit output and doubles with each further ADC bit in 16-bit formats:
      // 10 bits give 31 * 4 = 124, 12 bits 31 * 16 = 496, 14 bits 31 * 64 = 1984, and the default
      // case 31 * 256 = 7936.
      int32_t top = 31;
      if (current_format == format_raw16 || current_format == format_rgb48 ||
          current_format == format_mono16) {
        switch (adc_bit_depth_.load()) {
          case 10: top = 124; break;
          case 12: top = 496; break;
          case 14: top = 1984; break;
          default: top = 7936; break;
        }
      }
      return set(3, 0, top);
    }
    case control_absent: return false;
    default:
      log_value("Unable to parse control number ", id, 31);
      return none();
  }
}

// ---- Streaming and frames ----

void zeltek_Processor::start_stream() {
  log(">>>>> Starting callback", 37);
  HRESULT r = 0;
  // The trigger option is written before the stream starts, so the first frame already follows the
  // chosen mode.
  if (exposure_mode_.load() == 1) {
    log(">>>>> Starting Video Mode", 37);
    r = adapter_->put_Option(option_trigger, 0);
  } else {
    log(">>>>> Starting Trigger Mode", 37);
    r = adapter_->put_Option(option_trigger, 1);
  }
  if (r < 0) raise_error("Set trigger mode failed");
  if (push_mode_.load() == 1) {
    log(">>>>> Starting Push callback", 37);
    // Push mode registers the event callback too. Its image events do no harm there, because
    // pull_frame returns at once in this mode.
    r = adapter_->StartPushModeV3(&zeltek_Processor::on_push_frame, this,
                                  &zeltek_Processor::on_pull_event, this);
    if (r < 0) raise_error("start Push callback failed: " + result_code_text(r));
  } else {
    log(">>>>> Starting Pull callback", 37);
    r = adapter_->StartPullModeWithCallback(&zeltek_Processor::on_pull_event, this);
    if (r < 0) raise_error("start Pull callback failed: " + result_code_text(r));
  }
  // Set last: if any step above throws, it stays false and the next grab tries to start the stream
  // again.
  stream_started_ = true;
}

void zeltek_Processor::wait_until_ready() {
  // Polls every 5 ms with no time limit, since an exposure may last long. The ways out are a
  // frame, a failed pull, which also sets frame_ready_, and abort_wait_.
  while (!frame_ready_.load()) {
    clock_->sleep_ms(5);
    if (abort_wait_.load()) break;
  }
  // Consumes the signal, so that the next wait needs a new frame.
  frame_ready_ = false;
  if (exposure_cancelled_.exchange(false)) throw -8;
}

void zeltek_Processor::wait_frame_video() {
  if (block_grabs_.load()) {
    log("Blocking exposures", 34);
    // A blocked grab returns normally without a frame. The short sleep keeps a caller that grabs
    // in a loop from spinning.
    clock_->sleep_ms(1);
    return;
  }
  // Reports a pull that failed after the previous check. The exchange clears the flag, so one
  // failure is thrown once and the following grab can go on.
  if (frame_error_.exchange(false)) throw -9;
  // Held for the whole wait. close_camera and cancel_exposure take the same mutex to know that
  // this wait has ended, so they raise abort_wait_ before locking.
  std::lock_guard guard(grab_mutex_);
  if (!stream_started_.load()) start_stream();
  if (long_exposure_.load()) notify_frame_not_ready();
  wait_until_ready();
}

void zeltek_Processor::wait_frame_trigger() {
  if (block_grabs_.load()) {
    log("Blocking exposures", 34);
    clock_->sleep_ms(1);
    return;
  }
  if (frame_error_.exchange(false)) throw -9;
  if (!stream_started_.load()) start_stream();
  if (long_exposure_.load()) notify_frame_not_ready();
  // Asks for exactly one frame. The stream has to be running first, as its callback is what
  // delivers the frame and ends the wait.
  if (adapter_->Trigger(1) < 0) raise_error("start callback failed");
  wait_until_ready();
}

void zeltek_Processor::wait_for_frame() {
  if (exposure_mode_.load() == 1)
    wait_frame_video();
  else
    wait_frame_trigger();
}

void zeltek_Processor::grab_frame_8bit(uint8_t* destination) {
  if (block_grabs_.load()) {
    log("blocking exposure", 37);
    clock_->sleep_ms(1);
    return;
  }
  // Push mode carries 16-bit frames only, so the destination is left untouched here.
  if (push_mode_.load() != 0) return;
  // Has to precede the wait: without a buffer pull_frame drops out before it sets frame_ready_,
  // and the wait would see no frame.
  ensure_frame_buffer();
  wait_for_frame();
  // The destination must have room for this many bytes: 1920x1080 in RGB 24 takes 1920 * 1080 * 3
  // = 6,220,800. The copy below is also capped at the size of the buffer.
  const size_t bytes = size_t{output_width} * output_height * bytes_per_pixel_.load();
  std::lock_guard guard(buffer_mutex_);
  std::memcpy(destination, frame_buffer_.data(), std::min(bytes, frame_buffer_.size()));
}

void zeltek_Processor::grab_frame_16bit(uint16_t* destination) {
  if (block_grabs_.load()) {
    log("blocking exposure", 37);
    clock_->sleep_ms(1);
    return;
  }
  const size_t pixels = size_t{output_width} * output_height;
  if (push_mode_.load() != 0) {
    {
      // The target is registered before the wait, which may start the stream, so that even the
      // first pushed frame finds it.
      std::lock_guard guard(push_mutex_);
      push_target_ = destination;
    }
    // The target is cleared on every way out of the wait, so no frame lands in a buffer the
    // capture engine has taken back.
    struct Clear_Target {
      zeltek_Processor* self;
      ~Clear_Target() {
        std::lock_guard guard(self->push_mutex_);
        self->push_target_ = nullptr;
      }
    } clear{this};
    wait_for_frame();
  } else {
    ensure_frame_buffer();
    wait_for_frame();
    std::lock_guard guard(buffer_mutex_);
    // Two bytes per pixel are enough, because the 16-bit formats that come through pull mode have
    // a single sample per pixel.
    std::memcpy(destination, frame_buffer_.data(), std::min(pixels * 2, frame_buffer_.size()));
  }
  // Counts samples, not bytes or pixels: a 1920x1080 RGB 48 frame has 6,220,800 of them.
  const size_t count = pixels * static_cast<size_t>(bytes_per_pixel_.load());
  const bool scale = capture_state && capture_state->mapping_16bit.load() == 1;
  uint16_t high = 0, low = 65535;
  // Without the 16-bit mapping the shift is 0, and the extremes describe the samples as the
  // library delivered them.
  zeltek_scale_and_extremes(destination, count, scale ? sample_shift_.load() : 0u, high, low);
  // Both targets are optional; a null pointer means that nobody wants the value.
  if (max_target) *max_target = high;
  if (min_target) *min_target = low;
}

void zeltek_Processor::pull_frame(bool still) {
  if (push_mode_.load() != 0) return;
  // Held while the library writes into the buffer, so neither a release nor a copy by a grab can
  // overlap with it.
  std::lock_guard guard(buffer_mutex_);
  // Between a format change and the next grab there is no buffer: the frame stays with the
  // library.
  if (frame_buffer_.empty()) return;
  const HRESULT r = still ? adapter_->PullStillImageV2(frame_buffer_.data(), pull_bits_.load())
                          : adapter_->PullImageV2(frame_buffer_.data(), pull_bits_.load());
  if (r < 0) {
    log("Pull Callback: Got exposure error " + result_code_text(r), 31);
    frame_error_ = true;
  }
  // Set after a failed pull as well, since otherwise the waiting grab would go on polling. The
  // failure itself is thrown by the next grab through frame_error_.
  frame_ready_ = true;
}

void zeltek_Processor::on_pull_event(unsigned event, void* context) {
  // The context is the processor that start_stream passed in, so the object must outlive the open
  // camera.
  auto* self = static_cast<zeltek_Processor*>(context);
  switch (event) {
    case event_wait_image: self->log("Pull Callback: Wait for EVENT_IMAGE", 37); break;
    // Only the two image events can end a wait; the others are just logged.
    case event_image: self->pull_frame(false); break;
    case event_still_image: self->pull_frame(true); break;
    case event_roi: self->log("Pull Callback: ZEL_EVENT_ROI event", 31); break;
    case event_error: self->log("Pull Callback: ZELCAM_EVENT_ERROR event", 37); break;
    case event_exposure_cancelled: self->log("Pull Callback: Exposure Cancelled", 37); break;
    default: self->log_value("Pull Callback: Event ", static_cast<int32_t>(event), 31); break;
  }
}

void zeltek_Processor::on_push_frame(const void* data, const ZelcamFrameInfoV2* information,
                                     int, void* context) {
  auto* self = static_cast<zeltek_Processor*>(context);
  if (!data || !information) {
    self->log("Buffer is null, not processing", 37);
    return;
  }
  // Clear_Target takes the same mutex, so a grab cannot return its destination to the caller while
  // the copy below is still running.
  std::lock_guard guard(self->push_mutex_);
  // Only a grab that waits gets a frame, and only one of the size its buffer holds.
  if (!self->push_target_ || information->width != self->output_width ||
      information->height != self->output_height)
    return;
  // Six bytes per pixel are three samples of two bytes: 1920 * 1080 * 6 = 12,441,600. Rows are
  // taken to follow one another without padding.
  std::memcpy(self->push_target_, data, size_t{information->width} * information->height * 6);
  // One frame per grab: with the target gone, a following frame cannot overwrite the samples while
  // the grab scales and measures them.
  self->push_target_ = nullptr;
  self->frame_ready_ = true;
}

// AwbOnce is given this callback, but its result is not used, so there is nothing to do.
void zeltek_Processor::on_awb_result(int, int, void*) {}

}  // namespace Orvix
