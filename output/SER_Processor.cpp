/*
 * Writes a capture run into one SER file through a single Output_File that is held from open to
 * the end of the run. The constructor only collects header values and sizes; open puts down the
 * whole header with a frame count of zero, and the two frame methods check the depth and pass the
 * samples to store_frame, which keeps the frame count and the time stamps in step. close, the
 * destructor and lost end in finish_file, which appends the stamps, patches the count into the
 * header and gives the file up. Failures come back as false, with the reason in the string
 * error_text_ points to.
 */
#include "output/SER_Processor.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/Log_Line.h"
#include "app/Text_Routines.h"
#include "output/Byte_Order.h"

namespace Orvix {
namespace {

// Decided at compile time: it selects whether samples and stamps go out straight from memory or
// have their bytes put in order first.
constexpr bool little_endian_machine = std::endian::native == std::endian::little;
// A run's stamps normally fit here; the table grows beyond it when a run is longer.
constexpr size_t reserved_time_stamps = 500000;
// Offset of DateTime_UTC; a header write that got this far wrote all three texts.
constexpr size_t texts_end = 162;
// The 14 ASCII bytes every SER file starts with.
constexpr char ser_file_id[14] = {0x4C, 0x55, 0x43, 0x41, 0x4D, 0x2D, 0x52,
                                  0x45, 0x43, 0x4F, 0x52, 0x44, 0x45, 0x52};

}  // namespace

// Creates no file; that is left to open. The three header names are copied here, so later changes
// to the settings do not reach the header.
SER_Processor::SER_Processor(User_Settings& settings, uint16_t width, uint16_t height,
                             int32_t colour_code, int32_t bit_depth, std::string& error_text,
                             const Output_Seams& seams)
    : Output_Engine(seams),
      colour_id_(colour_code),
      image_width_(width),
      image_height_(height),
      pixel_depth_(bit_depth) {
  log_line("[SER] Constructing SER Object", 33);
  error_text_ = &error_text;
  width_ = width;
  height_ = height;
  set_base_name(settings);

  file_id_.assign(ser_file_id, sizeof ser_file_id);
  observer_ = settings.observer_name;
  instrument_ = settings.camera_name;
  telescope_ = settings.telescope_name;

  // Codes 100 and 101 carry three samples per pixel, every other code one.
  const uint16_t planes = (colour_id_ == 100 || colour_id_ == 101) ? 3 : 1;
  channels_ = planes;
  // The cast comes first so that the product is formed in 64 bits. A 640 x 480 frame with code 100
  // and 16 bits takes 640 * 480 * 3 * 2 = 1843200 bytes; a depth other than 8 counts as two bytes
  // per sample.
  frame_bytes_ = uint64_t(width) * height * planes * (bit_depth == 8 ? 1 : 2);
  bit_depth_ = static_cast<uint16_t>(bit_depth);
  if (bit_depth != 8 && !little_endian_machine)
    sample_buffer_.resize(size_t(width) * height * planes);

  time_stamps_on_ = settings.ser_time_stamps;
  // At 8 bytes a stamp this sets aside 4000000 bytes before the run, so that the table need not be
  // moved while frames arrive.
  if (time_stamps_on_) time_stamps_.reserve(reserved_time_stamps);

  log_writer_parameters("[SER] Parameters: ", width, height, planes,
                        static_cast<int64_t>(frame_bytes_), 37);
}

SER_Processor::~SER_Processor() {
  if (file_) {
    // The run ended without close (it stored no frame, or its driver gave up): finish the
    // file so that it is readable and holds what was stored.
    std::string failure;
    // Failures go to a local string from here on, so the caller's text is not overwritten during
    // destruction.
    error_text_ = &failure;
    log_line_value("[SER] Finalising the container left open, frames: ", frames_written_, 35);
    if (!finish_file(frames_written_)) log_line("[SER] " + failure, 31);
  }
  log_line("[SER] Destroyed SER Object", 34);
}

// With a width of 40, a text of 44 bytes loses its last 4 and one of 6 bytes gains 34 spaces; the
// result has exactly `width` bytes, which open relies on when it copies them.
std::string SER_Processor::pad_text_field(const std::string& text, size_t width) {
  if (text.size() >= width) return text.substr(0, width);
  return text + std::string(width - text.size(), ' ');
}

int32_t SER_Processor::utc_offset_seconds(std::chrono::system_clock::time_point when) {
  const std::tm parts = local_time_parts(when);
  char zone[16] = {};
  // Fewer characters than a sign and four digits give no usable offset; the zone then counts as
  // UTC.
  if (std::strftime(zone, sizeof zone, "%z", &parts) < 5) return 0;
  // "+0100" or "-0530": the sign applies to the hours and to the minutes.
  const char hours_text[4] = {zone[0], zone[1], zone[2], '\0'};
  // Repeats the sign in front of the minutes: "-0530" gives -5 and -30, hence -18000 - 1800 =
  // -19800 seconds.
  const char minutes_text[4] = {zone[0], zone[3], zone[4], '\0'};
  const long hours = std::strtol(hours_text, nullptr, 10);
  const long minutes = std::strtol(minutes_text, nullptr, 10);
  return static_cast<int32_t>(hours * 3600 + minutes * 60);
}

int64_t SER_Processor::ser_ticks(std::chrono::system_clock::time_point when) {
  const int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  // A millisecond is 10000 ticks, so a time 1.5 s after the Unix epoch gives 1500 * 10000 =
  // 15000000 ticks on top of the constant.
  return ms * 10000 + unix_epoch_ticks;
}

bool SER_Processor::stream_error_text(bool texts_complete, bool numbers_complete,
                                      const char* tag, const std::string& reason) {
  // Leaves the error text alone on success, so callers can return this result directly.
  if (texts_complete && numbers_complete) return true;
  std::string text = "SER Stream Write Error";
  if (!reason.empty()) text += " (" + reason + ")";
  text += ':';
  text += texts_complete ? " Integer Error " : " String Error ";
  text += tag;
  *error_text_ = text;
  return false;
}

bool SER_Processor::open() {
  file_ = create_frame_file(false);
  if (!file_) {
    *error_text_ = "Unable to open SER container: " + errno_text();
    return false;
  }

  // Both header times come from one clock reading, so they differ by exactly the zone offset: one
  // hour is 3600 * 10000000 ticks.
  const auto now = clock_.wall_now();
  date_time_utc_ = ser_ticks(now);
  date_time_ = date_time_utc_ + int64_t(utc_offset_seconds(now)) * 10000000;

  // Each byte gets a value: 14 for the id, seven 4-byte numbers up to 42, three 40-byte texts up
  // to 162 and two 8-byte times up to 178. A changed field moves all that follow, including
  // texts_end and frame_count_offset.
  uint8_t header[header_bytes];
  std::memcpy(header, file_id_.data(), 14);
  put_le32(header + 14, static_cast<uint32_t>(lu_id_));
  put_le32(header + 18, static_cast<uint32_t>(colour_id_));
  put_le32(header + 22, static_cast<uint32_t>(little_endian_));
  put_le32(header + 26, static_cast<uint32_t>(image_width_));
  put_le32(header + 30, static_cast<uint32_t>(image_height_));
  put_le32(header + 34, static_cast<uint32_t>(pixel_depth_));
  frame_count_position_ = frame_count_offset;
  put_le32(header + frame_count_offset, static_cast<uint32_t>(frame_count_));
  const std::string texts[3] = {pad_text_field(observer_, text_field_bytes),
                                pad_text_field(instrument_, text_field_bytes),
                                pad_text_field(telescope_, text_field_bytes)};
  for (int i = 0; i < 3; ++i)
    std::memcpy(header + 42 + i * text_field_bytes, texts[i].data(), text_field_bytes);
  put_le64(header + 162, static_cast<uint64_t>(date_time_));
  put_le64(header + 170, static_cast<uint64_t>(date_time_utc_));

  const size_t written = file_.write(header, sizeof header);
  if (written == sizeof header) return true;
  // The error text has to be built before the discard, which may change errno.
  stream_error_text(written >= texts_end, false, "1", errno_text());
  // A file without a whole header holds nothing of the user's: leave none behind.
  discard_frame_file(file_);
  return false;
}

bool SER_Processor::lost() {
  if (!container_lost(file_, "SER")) return false;
  if (file_) {
    // Gone from its path where nothing tells a move from a deletion: it may only have moved, so
    // it is left whole. The text stays the one of the loss.
    const std::string text = *error_text_;
    // finish_file gives file_ up on each of its paths, so this is done once and the destructor
    // finds nothing left to finish.
    if (!finish_file(frames_written_))
      log_line("[SER] Unable to finish the file: " + *error_text_, 31);
    *error_text_ = text;
  }
  return true;
}

bool SER_Processor::store_frame(const void* data) {
  if (lost()) return false;
  if (!file_) {
    errno = EBADF;
    *error_text_ = "Frame Write Error 1: " + errno_text();
    return false;
  }
  // Stamped on arrival, so that the disk's latency does not enter the time.
  const uint64_t stamp = time_stamps_on_ ? uint64_t(ser_ticks(clock_.wall_now())) : 0;
  // Stamp and count are added only after a whole write; a failed frame therefore leaves neither,
  // and the trailer has one entry per stored frame.
  if (file_.write(data, frame_bytes_) != frame_bytes_) {
    *error_text_ = "Frame Write Error 1: " + errno_text();
    // Cut the partial frame off, so that the trailer and any reader find whole frames.
    const int64_t end = header_bytes + int64_t(frames_written_) * int64_t(frame_bytes_);
    // With 3 frames of 307200 bytes stored, the file is cut back to 178 + 921600 = 921778. The
    // seek matters as much as the cut: the next frame has to start there, not where the partial
    // write stopped.
    file_.truncate(end);
    file_.seek(end, SEEK_SET);
    return false;
  }
  if (time_stamps_on_) time_stamps_.push_back(stamp);
  ++frames_written_;
  return true;
}

bool SER_Processor::write_frame8(const uint8_t* frame) {
  if (bit_depth_ != 8) return refuse_depth();
  return store_frame(frame);
}

bool SER_Processor::write_frame16(const uint16_t* frame) {
  if (bit_depth_ == 8) return refuse_depth();
  if constexpr (little_endian_machine) {
    return store_frame(frame);
  } else {
    // Swaps into a buffer of the writer's own because the caller's frame is const: 0x1234 becomes
    // 0x3412, the cast dropping the bits shifted above 16.
    for (size_t i = 0; i < sample_buffer_.size(); ++i)
      sample_buffer_[i] = static_cast<uint16_t>((frame[i] << 8) | (frame[i] >> 8));
    return store_frame(sample_buffer_.data());
  }
}

bool SER_Processor::refuse_depth() {
  *error_text_ = "Save format not supported for your specific settings.";
  return false;
}

bool SER_Processor::close(int32_t frames) {
  if (lost()) return false;
  if (!file_) {
    errno = EBADF;
    *error_text_ = "SER Close Error: " + errno_text();
    return false;
  }
  if (frames != frames_written_) {
    log_line("[SER] The run counted " + std::to_string(frames) + " frames, the file holds " +
                 std::to_string(frames_written_),
             35);
  }
  return finish_file(frames_written_);
}

// Trailer, count and close are worked through in that order, and a failed trailer or count write
// does not stop the later steps. Only one failure is reported in the end: loss of the file first,
// then close, count and stamps.
bool SER_Processor::finish_file(int32_t frames) {
  const int64_t end_of_frames = header_bytes + int64_t(frames) * int64_t(frame_bytes_);
  std::string stamps_failure;
  if (time_stamps_on_) {
    const size_t bytes = time_stamps_.size() * sizeof(uint64_t);
    size_t written = 0;
    if (file_.seek(end_of_frames, SEEK_SET) == end_of_frames) {
      if constexpr (little_endian_machine) {
        written = file_.write(time_stamps_.data(), bytes);
      } else {
        uint8_t entry[8];
        for (uint64_t stamp : time_stamps_) {
          put_le64(entry, stamp);
          if (file_.write(entry, sizeof entry) != sizeof entry) break;
          written += sizeof entry;
        }
      }
    }
    if (written != bytes) {
      // A part of a trailer would not match FrameCount: keep the frames without it.
      stamps_failure = "Unable to write the SER time stamps: " + errno_text();
      file_.truncate(end_of_frames);
    }
  }

  // The seek must succeed before the count is written, or its four bytes would land on other data.
  if (file_.seek(frame_count_position_, SEEK_SET) != frame_count_position_) {
    *error_text_ = "Unable to write frame count" + errno_text();
    file_.reset();
    return false;
  }
  uint8_t count[4];
  put_le32(count, static_cast<uint32_t>(frames));
  const bool count_written = file_.write(count, sizeof count) == sizeof count;
  // Kept at once, since closing may change errno before the text is needed.
  const std::string count_failure = count_written ? std::string() : errno_text();

  const Container_Close closed = close_container(file_, "SER");
  const std::string close_failure =
      closed == Container_Close::failed ? errno_text() : std::string();
  file_.reset();
  if (closed == Container_Close::lost) return false;
  if (closed == Container_Close::failed) {
    *error_text_ = "SER Close Error: " + close_failure;
    return false;
  }
  if (!stream_error_text(true, count_written, "2", count_failure)) return false;
  if (!stamps_failure.empty()) {
    *error_text_ = stamps_failure;
    return false;
  }
  return true;
}

}  // namespace Orvix
