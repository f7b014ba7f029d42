#pragma once
// Writes one capture run into one SER video: a 178-byte header, the frames back to back and,
// when the user asks for it, a trailer of one UTC time stamp per frame. All integers are
// little-endian. 16-bit samples are stored little-endian while the header's LittleEndian
// field reads 0: that is the convention the stacking programs read, whatever the field's
// name suggests.
//
// Times are SER ticks: 100 ns units counted from 0001-01-01 00:00:00, with millisecond
// resolution.
//
// The file's header always holds the frames actually stored: FrameCount is written at close
// from the writer's own count, a frame that could not be written whole is cut off again, and
// a writer destroyed without close finalises its file first. A file deleted while it is
// written (its folder removed, say) is noticed at the next frame or at close, whichever comes
// first, or while close finishes it: the writer fails with a text that says so and stores
// nothing more. A file that was renamed or moved, with its folder or alone, is written on and
// finished where it is now.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/Output_Engine.h"

namespace Orvix {

class SER_Processor final : public Output_Engine {
 public:
  static constexpr int64_t header_bytes = 178;
  static constexpr int64_t frame_count_offset = 38;
  static constexpr size_t text_field_bytes = 40;
  // Ticks of 1970-01-01 00:00:00 UTC.
  static constexpr int64_t unix_epoch_ticks = 621355968000000000;

  // colour_code: the SER ColorID (0 mono, 8 to 11 Bayer, 100 RGB, 101 BGR); bit_depth 8 or
  // 16. The header texts and the time-stamp switch are taken from `settings` now.
  SER_Processor(User_Settings& settings, uint16_t width, uint16_t height, int32_t colour_code,
                int32_t bit_depth, std::string& error_text, const Output_Seams& seams = {});
  ~SER_Processor() override;

  bool open() override;
  // A frame whose depth is not the file's is refused.
  bool write_frame8(const uint8_t* frame) override;
  // Samples in the machine's order.
  bool write_frame16(const uint16_t* frame) override;
  // Writes the trailer and the frame count and closes the file. The count written is the
  // number of frames this writer stored; a different `frames` from the caller is logged.
  bool close(int32_t frames) override;
  std::string get_container_name() const override { return "SER"; }

  // `text` padded with spaces or cut to `width` bytes.
  static std::string pad_text_field(const std::string& text, size_t width);
  // The local time zone's offset from UTC at `when`, in seconds (east positive).
  static int32_t utc_offset_seconds(std::chrono::system_clock::time_point when);
  static int64_t ser_ticks(std::chrono::system_clock::time_point when);

  uint64_t frame_bytes() const { return frame_bytes_; }
  int32_t frames_written() const { return frames_written_; }
  int64_t date_time() const { return date_time_; }
  int64_t date_time_utc() const { return date_time_utc_; }

 private:
  std::string file_id_;
  std::string observer_;
  std::string instrument_;
  std::string telescope_;
  int32_t lu_id_ = 0;
  int32_t colour_id_;
  int32_t little_endian_ = 0;
  int32_t image_width_;
  int32_t image_height_;
  int32_t pixel_depth_;
  int32_t frame_count_ = 0;
  int64_t date_time_ = 0;
  int64_t date_time_utc_ = 0;
  Output_File file_;
  int64_t frame_count_position_ = frame_count_offset;
  uint64_t frame_bytes_;
  std::vector<uint16_t> sample_buffer_;  // only where the machine is not little-endian
  std::vector<uint64_t> time_stamps_;
  bool time_stamps_on_;
  int32_t frames_written_ = 0;

  bool store_frame(const void* data);
  // True when the file has lost its name (see container_lost); one that is only missing
  // from its path is finished first.
  bool lost();
  // A frame of the other depth would be read at the wrong size.
  bool refuse_depth();
  // The failure text of an incomplete header or frame-count write; true when both complete.
  bool stream_error_text(bool texts_complete, bool numbers_complete, const char* tag,
                         const std::string& reason);
  bool finish_file(int32_t frames);
};

}  // namespace Orvix
