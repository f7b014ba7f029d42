/*
 * Holds the family-independent part of a camera: harmless defaults for optional operations,
 * range-checked lookups in the format and resolution lists, and the path from camera data to
 * finished pixels. set_frame_size derives the output size that set_buffer_size, set_stream_buffers
 * and both frame decoders read, so it has to run before them. select_pixel_format has the family
 * report the sample depth, which later decides the shift in convert_16bit_frame. For display, the
 * adjust functions fold the current gain, gamma, contrast and brightness into one byte table and
 * pass the samples through it. The notify functions forward camera events to the event target.
 */
#include "camera/Cam_Processor.h"

#include <turbojpeg.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "app/Ovx_SendEvent.h"
#include "app/Text_Routines.h"

namespace Orvix {

// One TurboJPEG decompressor per processor, kept for the life of the connection so that the
// per-frame path makes no handle of its own.
struct Cam_Processor::Jpeg_Decoder {
  tjhandle handle = nullptr;

  // With no handle to ask, the error text comes from the library's global error, hence the null
  // argument.
  Jpeg_Decoder() : handle(tjInitDecompress()) {
    if (!handle) throw std::runtime_error(tjGetErrorStr2(nullptr));
  }
  // Runs only after a constructor that did not throw, so the handle is never null here. A failed
  // release is logged because throwing from a destructor would end the program.
  ~Jpeg_Decoder() {
    if (tjDestroy(handle) != 0)
      log_line("[CAMERA] Unable to deallocate the JPEG handler, memory may leak", 33);
  }
  // A copy would own the same handle and destroy it a second time.
  Jpeg_Decoder(const Jpeg_Decoder&) = delete;
  Jpeg_Decoder& operator=(const Jpeg_Decoder&) = delete;
};

// Defined here, after Jpeg_Decoder is complete: the header only declares that type, and the
// unique_ptr member needs its full definition to delete it.
Cam_Processor::Cam_Processor() = default;
Cam_Processor::~Cam_Processor() = default;

// ---- Default bodies ----
bool Cam_Processor::is_usb3_camera() { return false; }
void Cam_Processor::start_streaming() {}
void Cam_Processor::spare_hook_21() {}
void Cam_Processor::abort_exposure() {}
void Cam_Processor::update_binning_levels() {}
void Cam_Processor::reapply_exposure() {}
void Cam_Processor::apply_capture_format(bool&) {}
void Cam_Processor::grab_frame_8bit(uint8_t*) {}
void Cam_Processor::allocate_stream_buffers(bool&, std::string&) {}
void Cam_Processor::grab_frame_16bit(uint16_t*) {
  throw std::runtime_error("16-bit not supported by camera");
}
void Cam_Processor::set_long_exposure_mode(bool) {}
void Cam_Processor::apply_roi_start() {}
// Leaves value as the caller set it, so callers should initialise it before asking a family
// without this operation.
void Cam_Processor::get_control_value(int32_t, int32_t&, bool) {}
void Cam_Processor::end_camera_loop(bool) {}
void Cam_Processor::set_parameter_text(const std::string&) {}
void Cam_Processor::discover_parameter(int32_t) {}
void Cam_Processor::set_stream_paused(bool) {}
int32_t Cam_Processor::poll_control_value(int32_t) { return 0; }
int32_t Cam_Processor::end_capture_hook(int32_t) { return -1; }
int32_t Cam_Processor::spare_query_39() { return -1; }
bool Cam_Processor::get_roi_start(int32_t&, int32_t&) { return false; }
// On false the four outputs are untouched; the same holds for get_exposure_range and
// get_roi_start.
bool Cam_Processor::get_control_range(int32_t, int32_t&, int32_t&, int32_t&, int32_t&) {
  return false;
}
bool Cam_Processor::get_exposure_range(int64_t&, int64_t&, int64_t&, int32_t&) {
  return false;
}
bool Cam_Processor::is_usb_control(int32_t) { return false; }
bool Cam_Processor::save_raw_file(uint16_t*) { return false; }
bool Cam_Processor::check_raw_format(uint8_t*) { return false; }
bool Cam_Processor::save_raw_file(std::vector<uint16_t>&, std::mutex*) { return false; }
bool Cam_Processor::check_raw_format(std::vector<uint8_t>&, std::mutex*) { return false; }
bool Cam_Processor::frame_size_changed() { return false; }
bool Cam_Processor::has_absolute_exposure() { return true; }
std::string Cam_Processor::parameter_choice_text(int32_t, int32_t) { return "Error"; }
std::string Cam_Processor::parameter_state_text(int32_t) { return "Error"; }
int32_t Cam_Processor::get_parameter(int32_t, int32_t& value) {
  value = 0;
  return 0;
}
void Cam_Processor::query_capabilities() {}
void Cam_Processor::set_max_jpeg_quality() {}
bool Cam_Processor::take_status_flag() { return false; }
int32_t Cam_Processor::max_frame_rate() { return -1; }
int32_t Cam_Processor::battery_level() { return -1; }
void Cam_Processor::spare_hook_56() {}
void Cam_Processor::set_loop_ended() {}
int32_t Cam_Processor::spare_query_58() { return 0; }

// ---- Accessors ----
std::string Cam_Processor::get_format_name(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= format_list.size())
    throw std::runtime_error("Internal Error, contact the software developer");
  return format_list[static_cast<size_t>(index)].name;
}

std::string Cam_Processor::get_format_compression(int32_t index) const {
  // Answers with a text where get_format_name and get_format_code throw.
  if (index < 0 || static_cast<size_t>(index) >= format_list.size()) return "Parse Error";
  return format_list[static_cast<size_t>(index)].compression;
}

int32_t Cam_Processor::get_format_code(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= format_list.size())
    throw std::runtime_error("Error getting pixel format");
  return format_list[static_cast<size_t>(index)].code;
}

// Both outputs stay unchanged when the index is rejected.
void Cam_Processor::get_resolution(int32_t index, uint16_t& width, uint16_t& height) const {
  if (index < 0 || static_cast<size_t>(index) >= resolution_list.size())
    throw std::runtime_error("---> Unable to init selected resolution mode");
  width = resolution_list[static_cast<size_t>(index)].width;
  height = resolution_list[static_cast<size_t>(index)].height;
}

void Cam_Processor::get_frame_size(uint16_t& width, uint16_t& height) const {
  width = output_width;
  height = output_height;
}

void Cam_Processor::get_max_frame_size(uint16_t& width, uint16_t& height) const {
  // Guards the division against a bin level of 0. The quotient is only truncated, without the
  // rounding of set_frame_size, so the two sizes can differ: 1002 wide at bin 2 gives 501 here.
  const uint16_t bin = bin_level ? bin_level : 1;
  width = static_cast<uint16_t>(sensor_width / bin);
  height = static_cast<uint16_t>(sensor_height / bin);
}

void Cam_Processor::set_adc_bit_depth(int32_t depth) {
  adc_bit_depth = depth;
  log_line_value("[CAMERA] Set ADC bit-depth to ", depth, 37);
}

// The pointers are borrowed and either may be null; they must stay valid as long as
// convert_16bit_frame can run.
void Cam_Processor::set_minmax_targets(uint16_t* maximum, uint16_t* minimum) {
  max_target = maximum;
  min_target = minimum;
}

// ---- Services ----
void Cam_Processor::select_pixel_format(int32_t index) {
  // Looked up first because it throws on a bad index, which then leaves the previous selection
  // intact.
  const int32_t code = get_format_code(index);
  selected_format_entry = index;
  current_format = code;
  // The family writes straight into the two members, after current_format is set, so its override
  // can rely on the new code.
  get_depth_info(format_16bit, adc_bit_depth);
  log_line_value("[CAMERA] Pixel format has been set to ", code, 37);
}

void Cam_Processor::set_buffer_size(int32_t bytes_per_pixel) {
  // Computed in 64 bits because the product can exceed 32: 65535 x 65535 x 3 is about 12.9
  // billion. The check below rejects that and also a negative bytes_per_pixel, while 0 passes.
  const int64_t bytes = int64_t{output_width} * output_height * bytes_per_pixel;
  if (bytes < 0 || bytes > std::numeric_limits<int32_t>::max())
    throw std::runtime_error("Invalid frame buffer size");
  frame_bytes.store(static_cast<int32_t>(bytes));
  log_line_value("[CAMERA] Buffer Size is now: ", static_cast<int32_t>(bytes), 37);
}

void Cam_Processor::set_stream_buffers(uint16_t* maximum, uint16_t* minimum, bool reallocate) {
  if (reallocate) {
    // The new zero-filled buffer is complete before the swap, so a failed allocation leaves the
    // old one in place. Its size comes from the current output size.
    std::vector<uint8_t> fresh(size_t{output_width} * output_height * 2);
    work_buffer_16bit.swap(fresh);
  }
  set_minmax_targets(maximum, minimum);
}

// Bin 0 counts as 1, and at bin 1 the size passes through unrounded; the alignment rules below
// apply from bin 2 upwards. The requested size is kept as given.
void Cam_Processor::set_frame_size(uint16_t width, uint16_t height, uint16_t bin) {
  requested_width = width;
  requested_height = height;
  if (bin == 0) bin = 1;
  uint32_t w = width, h = height;
  if (bin >= 2) {
    w /= bin;
    h /= bin;
    // A rule that would leave a side of 0 takes the smallest side the rule accepts.
    if (camera_kind == kind_zeltek) {
      // Rounds up to even, so a side may end one pixel above the binned size: 1002 at bin 2 gives
      // 501, then 502.
      w += w & 1u;
      h += h & 1u;
      if (w == 0) w = 2;
      if (h == 0) h = 2;
    } else if (camera_kind == kind_morane) {
      if (w == 0) w = 1;
      if (h == 0) h = 1;
    } else if (is_usb3_camera()) {
      // Rounds down, the width to a multiple of 8 and the height to an even number: 1944 x 1098 at
      // bin 2 gives 972 x 549, then 968 x 548.
      w -= w % 8;
      h -= h & 1u;
      if (w == 0) w = 8;
      if (h == 0) h = 2;
    } else {
      // A height of 0 would skip the search below and leave an empty frame.
      w = std::max(w, 1u);
      h = std::max(h, 1u);
      // The frame is to be a whole number of 1024-pixel blocks: the width steps down until it
      // is, and when no width up to the binned one will do (an odd height asks for a multiple
      // of 1024), the height steps down as well. No side grows beyond the binned size; a
      // frame too small for one block keeps that size.
      for (uint32_t rows = h; rows > 0; --rows) {
        // For 968 x 548 the gcd is 4 and the step 256, so the width becomes 768, and 768 x 548 is
        // 411 blocks. For 500 x 375 the steps for heights 375, 374 and 373 are 1024, 512 and 1024,
        // all too wide; height 372 has step 256 and gives 256 x 372, or 93 blocks.
        const uint32_t step = 1024 / std::gcd(rows, 1024u);  // widths that fill whole blocks
        if (w >= step) {
          w -= w % step;
          h = rows;
          break;
        }
      }
    }
  }
  bin_level = bin;
  output_width = static_cast<uint16_t>(w);
  output_height = static_cast<uint16_t>(h);
}

namespace {

// Samples are little-endian in the work buffer. Shift and tracking are template parameters
// so that each variant compiles to one straight vector loop.
template <unsigned Shift, bool Track>
void convert_samples(const uint8_t* source, uint16_t* destination, size_t count,
                     uint16_t& maximum, uint16_t& minimum) {
  // Working on locals matters for speed: the references could alias destination, which would force
  // a reload and store per sample. The incoming values are the starting extremes, so the caller
  // has to seed them.
  uint16_t hi = maximum, lo = minimum;
  for (size_t i = 0; i < count; ++i) {
    uint16_t sample;
    if constexpr (std::endian::native == std::endian::little) {
      // Copied by memcpy since the byte buffer need not be aligned for 16-bit access; compilers
      // turn it into a plain load.
      std::memcpy(&sample, source + 2 * i, 2);
    } else {
      sample = static_cast<uint16_t>(source[2 * i] | (source[2 * i + 1] << 8));
    }
    // Shifted before tracking, so the extremes are in the same scale as the stored samples.
    sample = static_cast<uint16_t>(sample >> Shift);
    if constexpr (Track) {
      hi = std::max(hi, sample);
      lo = std::min(lo, sample);
    }
    destination[i] = sample;
  }
  maximum = hi;
  minimum = lo;
}

// Turns the run-time shift into a template argument. Any value other than 0 or 2 is handled as 4,
// so a new shift needs its own case.
template <bool Track>
void convert_by_shift(unsigned shift, const uint8_t* source, uint16_t* destination,
                      size_t count, uint16_t& maximum, uint16_t& minimum) {
  switch (shift) {
    case 0: convert_samples<0, Track>(source, destination, count, maximum, minimum); break;
    case 2: convert_samples<2, Track>(source, destination, count, maximum, minimum); break;
    default: convert_samples<4, Track>(source, destination, count, maximum, minimum); break;
  }
}

}  // namespace

void Cam_Processor::convert_16bit_frame(uint16_t* destination) {
  // The flags are read once, so a change made meanwhile takes effect from the next frame and
  // cannot split this one. Without a capture state both are false: samples are shifted and
  // tracked.
  const bool trim = capture_state && capture_state->trim_applied.load();
  const bool native = capture_state && capture_state->native_16bit.load();
  // Native mode wins over the depth. At depth 12, 0xFFF0 becomes 4095; at any other depth the
  // shift is 2 and 0xFFFC becomes 16383.
  const unsigned shift = native ? 0 : (adc_bit_depth == 12 ? 4 : 2);
  // A work buffer made for a smaller frame is never read past its end.
  const size_t count =
      std::min(size_t{output_width} * output_height, work_buffer_16bit.size() / 2);

  // Seeds that any sample replaces. With no samples to convert, the targets receive 0 and 65535.
  uint16_t maximum = 0, minimum = 65535;
  if (trim) {
    convert_by_shift<false>(shift, work_buffer_16bit.data(), destination, count, maximum,
                            minimum);
    // Leaves the targets as they were, since nothing was tracked.
    return;
  }
  convert_by_shift<true>(shift, work_buffer_16bit.data(), destination, count, maximum,
                         minimum);
  if (max_target) *max_target = maximum;
  if (min_target) *min_target = minimum;
}

void Cam_Processor::decode_mjpeg(const uint8_t* data, uint8_t* destination, size_t length,
                                 size_t destination_bytes) {
  // TurboJPEG takes a width or height of 0 as no limit on that side, which would defeat the
  // capacity check below.
  if (output_width == 0 || output_height == 0)
    throw std::runtime_error("Unable to decode the MJPEG frame: no frame size is set");
  if (destination_bytes < size_t{output_width} * output_height * 3 || !destination)
    throw std::runtime_error("Unable to decode the MJPEG frame: the frame buffer is too small");
  // The library takes the length as unsigned long, which is 32 bits on Windows; a larger length
  // would be cut by the cast.
  if (!data || length == 0 || length > std::numeric_limits<unsigned long>::max())
    throw std::runtime_error("Unable to decode the MJPEG frame: the frame is empty");

  // Created on first use, so a camera that never delivers MJPEG holds no decoder.
  if (!jpeg_decoder) jpeg_decoder = std::make_unique<Jpeg_Decoder>();
  // Read for each frame, so a new save format changes the channel order from the next frame on.
  // Values up to 2, and a missing capture state, give blue first.
  const int32_t format = capture_state ? capture_state->save_format.load() : 0;
  const int pixel_format = format <= 2 ? TJPF_BGR : TJPF_RGB;
  // TurboJPEG never writes beyond width x height x 3 at pitch 0: it scales a larger frame
  // down or refuses it.
  if (tjDecompress2(jpeg_decoder->handle, data, static_cast<unsigned long>(length),
                    destination, output_width, 0, output_height, pixel_format,
                    TJFLAG_FASTDCT) != 0)
    throw std::runtime_error(tjGetErrorStr2(jpeg_decoder->handle));
}

// With software auto on, the camera is not asked: the answer comes from the program's own flags,
// and is 0 without a capture state or for a number outside the three automatic modes.
int32_t Cam_Processor::get_auto_control_state(int32_t generic_number) {
  if (!software_auto) return auto_control_state(generic_number);
  if (!capture_state) return 0;
  switch (generic_number) {
    case control_auto_gain: return capture_state->auto_gain.load() ? 1 : 0;
    case control_auto_exposure: return capture_state->auto_exposure.load() ? 1 : 0;
    case control_auto_white_balance: return capture_state->auto_white_balance.load() ? 1 : 0;
    default: return 0;
  }
}

void Cam_Processor::describe_control(int32_t id, int64_t value, const std::string& tag,
                                     bool is_exposure, bool detail) {
  std::string text;
  if (is_exposure && detail) {
    const int64_t units = exposure_units_per_ms();
    if (units <= 0) {
      // A family without an exposure unit cannot be converted; show the raw value.
      text = "Exposure change Value = " + std::to_string(value) + " native";
    } else {
      // With 1000 units per millisecond, 2500000 is 2500 ms and goes to duration_text, while
      // 1000000 still prints as 1000 milliseconds. 500 truncates to 0 ms and is shown as 500
      // microseconds; with 10 units, a value of 5 gives the same text.
      const int64_t ms = value / units;
      if (ms > 1000)
        text = "Exposure change Value = " + duration_text(ms, false);
      else if (ms <= 0)
        text = "Exposure change Value = " + std::to_string(value * 1000 / units) +
               " microseconds";
      else
        text = "Exposure change Value = " + std::to_string(ms) + " milliseconds";
    }
  } else if (!is_exposure && detail) {
    text = "change: ControlID = " + std::to_string(id) + " Value = " + std::to_string(value);
  } else {
    text = "Exposure change Value = " + std::to_string(value) + " native";
  }
  log_line(tag + " Camera accepted " + text, 37);
}

// Takes the maximum before the minimum although the text prints the minimum first; both are
// int64_t, so swapped arguments would compile unnoticed.
void Cam_Processor::describe_control_range(int32_t id, int64_t maximum, int64_t minimum,
                                           int64_t default_value, const std::string& tag,
                                           bool is_exposure) {
  std::string text = is_exposure ? "Exposure: Min = " + std::to_string(minimum)
                                 : "ControlID " + std::to_string(id) +
                                       " Min = " + std::to_string(minimum);
  text += " Max = " + std::to_string(maximum) + " Default = " + std::to_string(default_value);
  log_line(tag + " Got range for " + text, 37);
}

int32_t Cam_Processor::clamped_roi_start(int32_t start, int32_t max_extent, int32_t extent) {
  // Never below 0, which std::clamp needs as its upper bound must not be under the lower. Start
  // 200 with extent 4000 of 4144 is limited to 144; an extent larger than the maximum gives 0.
  const int64_t limit = std::max<int64_t>(0, int64_t{max_extent} - extent);
  return static_cast<int32_t>(std::clamp<int64_t>(start, 0, limit));
}

// ---- Notifications ----
void Cam_Processor::notify_frame_not_ready() {
  Ovx_SendEvent(event_target).post_id(ID_FRAME_NOT_READY);
}
void Cam_Processor::notify_exposure_cancelled() {
  Ovx_SendEvent(event_target).process_id(ID_EXPOSURE_CANCELLED);
}
void Cam_Processor::notify_stream_paused() {
  Ovx_SendEvent(event_target).process_id(ID_STREAM_PAUSED);
}
// Sends nothing while the suppress flag is set; without a capture state the event is sent.
void Cam_Processor::notify_exposure_done() {
  if (capture_state && capture_state->suppress_exposure_done.load()) return;
  Ovx_SendEvent(event_target).post_id(ID_EXPOSURE_DONE);
}
void Cam_Processor::notify_id_1000030() {
  Ovx_SendEvent(event_target).post_id(ID_CAMERA_NOTIFICATION);
}
void Cam_Processor::notify_text(const std::string& text, int32_t id) {
  Ovx_SendEvent(event_target).post_id_text(text, id);
}
void Cam_Processor::notify_value(int32_t value, int32_t id) {
  Ovx_SendEvent(event_target).post_id_int(value, id);
}
void Cam_Processor::notify_exposure_mode(int32_t value) {
  Ovx_SendEvent(event_target).post_id_int(value, ID_EXPOSURE_MODE_CHANGED);
}

// Rebuilt on each call of an adjust function, so changed settings apply at once. On false the
// callers leave the pixels untouched.
bool Cam_Processor::build_adjust_table() {
  const Pixel_Lookup_Tables* tables = lookup_tables;
  if (!tables || !capture_state) return false;
  using T = Pixel_Lookup_Tables;
  // The row lookups below index without a further size check here, so a table that is not fully
  // filled turns the adjustment off.
  if (tables->gamma.size() < size_t{T::gamma_rows} * T::gamma_row_size ||
      tables->contrast.size() < size_t{T::shift_rows} * T::shift_row_size ||
      tables->brightness.size() < size_t{T::shift_rows} * T::shift_row_size)
    return false;
  // Row selectors outside the tables would read past them.
  const int gamma_row = std::clamp(capture_state->sw_gamma.load(), 0, T::gamma_rows - 1);
  const int contrast_row = std::clamp(capture_state->sw_contrast.load(), 0, T::shift_rows - 1);
  const int brightness_row =
      std::clamp(capture_state->sw_brightness.load(), 0, T::shift_rows - 1);
  const float gain = capture_state->sw_gain.load();

  // The chain depends on the byte alone, so it is folded into one table per frame.
  for (int value = 0; value < 256; ++value) {
    // Limited to 0..255 before the cast, because converting NaN or an out-of-range float to int is
    // undefined. With gain 1.5, 100 becomes 150 and 200 is capped at 255.
    float scaled = static_cast<float>(value) * gain;
    if (!(scaled > 0.0f)) scaled = 0.0f;  // also a gain that is not a number
    if (scaled > 255.0f) scaled = 255.0f;
    const int g = tables->gamma_at(gamma_row, static_cast<int>(scaled));
    // Each stage indexes with the result of the one before, so the order gamma, contrast,
    // brightness matters. The remainder keeps the column inside a 256-entry row.
    const int c = tables->contrast_at(contrast_row, g % 256);
    adjust_table_[static_cast<size_t>(value)] = tables->brightness_at(brightness_row, c % 256);
  }
  return true;
}

void Cam_Processor::adjust_8bit_samples(uint8_t* samples, size_t count, size_t step) {
  // A step of 0 would never advance the loop; it is tested first, before the table is built.
  if (step == 0 || !build_adjust_table()) return;
  for (size_t i = 0; i < count; i += step) samples[i] = adjust_table_[samples[i]];
}

void Cam_Processor::adjust_rgb565_samples(uint8_t* pixels, size_t count) {
  if (!build_adjust_table()) return;
  // Each channel as the 8-bit value it stands for (as the conversion to RGB reads it),
  // through the table, and back at its own precision.
  for (size_t i = 0; i < count; ++i) {
    uint16_t sample;
    // memcpy again, as pixels may sit at an odd address.
    std::memcpy(&sample, pixels + 2 * i, 2);
    const unsigned s = sample;
    // The masks move each channel to the top of a byte with its low bits zero: 0xF800 yields red
    // 248, green 0 and blue 0, so full red enters the table as 248, not 255.
    const unsigned red = adjust_table_[(s >> 8) & 0xF8];
    const unsigned green = adjust_table_[(s >> 3) & 0xFC];
    const unsigned blue = adjust_table_[(s << 3) & 0xF8];
    // Drops the low bits the format cannot hold. If the table maps 248 to 124, red keeps 120 and
    // the pixel becomes 0x7800; a table that changes nothing returns the original sample exactly.
    sample = static_cast<uint16_t>((red & 0xF8) << 8 | (green & 0xFC) << 3 | blue >> 3);
    std::memcpy(pixels + 2 * i, &sample, 2);
  }
}

}  // namespace Orvix
