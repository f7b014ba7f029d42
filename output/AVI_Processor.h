#pragma once
// Records a capture run as one uncompressed AVI video with the OpenDML extension, so that a
// run may grow past one RIFF into "AVIX" continuation RIFFs. Frames are 8-bit mono (handler
// "Y800", 8 bits per pixel) or 8-bit colour in blue, green, red order as the capture engine
// delivers it for AVI (handler "DIB ", 24 bits per pixel). 16-bit frames are refused.
//
// Two variants, chosen at construction:
//   "AVI (Standard)":         RIFFs of up to 1,069,977,600 frame bytes, 32,248 bytes for the
//                             first standard index, rows top-down (negative bitmap height);
//   "AVI (Linux / Registax)": RIFFs of up to 2,092,032,000 frame bytes, 65,000 bytes for the
//                             first standard index, positive bitmap height.
//
// Every file carries three indexes: the legacy "idx1" over the frames of the first RIFF, one
// "ix00" standard index per index segment over every frame, and the "indx" super index in the
// stream list that points at the standard indexes. An index segment covers whole RIFFs and
// stays short enough for the 32-bit offsets of its standard index. The first standard index
// has a fixed place at the head of the first movi list; when it is full, the writer starts the
// next RIFF as a new segment rather than write past it. Later standard indexes are appended
// after the last frame when the file is closed.
//
// All numbers are little-endian. Frame chunks are exactly frame size + 8 bytes: no pad byte
// follows an odd frame size, and every index offset relies on that.
//
// The file is left readable whatever happens: a frame that cannot be written whole is cut off
// again, a failed change of RIFF is undone, and close writes what it can in place before it
// appends anything, so that a full disk at the end still leaves sizes and the in-place
// indexes right. A writer destroyed without close finalises its file first. A file deleted
// while it is written is noticed at the next frame, at close or while close finishes it: the
// writer fails with a text that says so and stores nothing more. A file that was renamed or
// moved, with its folder or alone, is written on and finished where it is now.

#include <cstdint>
#include <string>
#include <vector>

#include "output/Output_Engine.h"
#include "output/Riff_Block.h"

namespace Orvix {

// Sizes the layout depends on. Zero keeps the variant's value. Tests lower them so that small
// frames make files of several RIFFs and index segments.
struct AVI_Limits {
  uint64_t riff_limit = 0;           // largest frame payload of one RIFF, in bytes
  uint64_t segment_span = 0;         // bytes an index segment may span, see the segment rule
  uint32_t super_index_entries = 0;  // segments the super index takes
};

class AVI_Processor final : public Output_Engine {
 public:
  static constexpr uint64_t standard_riff_limit = 1069977600;
  static constexpr uint64_t linux_riff_limit = 2092032000;
  static constexpr uint32_t standard_first_index_reserve = 32248;
  static constexpr uint32_t linux_first_index_reserve = 65000;
  static constexpr uint64_t default_segment_span = 3674419200;
  static constexpr uint32_t super_index_reserve = 32248;
  static constexpr uint32_t super_index_capacity = (super_index_reserve - 24) / 16;

  // Fixed positions of the layout that open writes.
  static constexpr int64_t avih_total_frames_pos = 48;
  static constexpr int64_t strh_length_pos = 140;
  static constexpr int64_t bitmap_height_pos = 180;
  static constexpr int64_t super_index_pos = 216;  // size field of "indx"
  static constexpr int64_t dmlh_total_frames_pos = 32488;
  static constexpr int64_t movi_size_pos = 32740;
  static constexpr int64_t first_index_pos = 32752;  // size field of the first "ix00"

  // estimated_frames sizes the tables only (0 for a run without a limit); a longer run still
  // gets a valid file. The frame rate is the settings' AVI frame rate.
  AVI_Processor(User_Settings& settings, uint16_t width, uint16_t height,
                int32_t estimated_frames, uint16_t channels, bool linux_layout,
                std::string& error_text, const Output_Seams& seams = {},
                const AVI_Limits& limits = {});
  ~AVI_Processor() override;

  bool open() override;
  bool write_frame8(const uint8_t* frame) override;
  // Patches counts and sizes, writes the indexes and closes the file. The counts written are
  // the frames this writer stored; a different `frames` from the caller is logged.
  bool close(int32_t frames) override;
  std::string get_container_name() const override { return "AVI"; }

  uint32_t frame_size() const { return frame_size_; }
  uint32_t frame_rate() const { return frame_rate_; }
  uint32_t microseconds_per_frame() const { return microseconds_per_frame_; }
  uint32_t stream_scale() const { return scale_; }
  uint64_t riff_limit() const { return riff_limit_; }
  uint32_t first_index_reserve() const { return first_index_reserve_; }
  // Frames the first standard index takes.
  uint32_t first_index_capacity() const { return (first_index_reserve_ - 24) / 8; }
  int64_t first_frame_chunk_pos() const { return first_index_pos + 4 + first_index_reserve_; }
  int32_t frames_written() const { return frames_written_; }
  size_t riff_count() const { return riffs_.size(); }
  size_t segment_count() const { return segments_.size(); }

 private:
  // One RIFF of the file: the first "AVI " RIFF or an "AVIX".
  struct Riff_Record {
    int64_t start = 0;            // its "RIFF" code
    int64_t movi_size_field = 0;  // size field of its movi list
    int64_t first_data = 0;       // data of its first frame chunk
    uint32_t frames = 0;
  };
  // One index segment: whole RIFFs from `first_riff` on.
  struct Segment_Record {
    size_t first_riff = 0;
    uint32_t frames = 0;
  };
  // Bytes that close writes at a place of the file.
  struct Patch {
    int64_t position;
    const Riff_Block* block;
    const char* seek_failure;  // text of a failed seek, the system's text follows
    const char* tag;           // write-check tag
  };

  Output_File file_;
  std::string fourcc_;
  uint32_t frame_rate_;
  uint32_t frame_size_;
  uint64_t frame_size_64_;  // before narrowing, to refuse frames of 4 GiB and more
  uint64_t riff_limit_;
  uint64_t segment_span_;
  uint32_t super_index_entries_;
  uint32_t first_index_reserve_;
  bool linux_layout_;

  // Header values.
  uint32_t microseconds_per_frame_ = 0;
  uint32_t max_bytes_per_second_ = 0;
  uint32_t suggested_buffer_ = 0;
  uint32_t scale_ = 0;
  int32_t bitmap_height_ = 0;

  // Grow as the run grows; reserved from the estimate, so that normally only a change of
  // RIFF past the estimate allocates.
  std::vector<Riff_Record> riffs_;
  std::vector<Segment_Record> segments_;
  int64_t position_ = 0;       // end of the last whole frame chunk
  int64_t segment_start_ = 0;  // where the current index segment begins
  int64_t first_movi_end_ = 0;
  int64_t legacy_index_pos_ = 0;  // size field of "idx1"
  int64_t legacy_index_end_ = 0;
  bool extended_ = false;
  bool reposition_ = false;  // a failed write left the file position unsure
  int32_t frames_written_ = 0;

  // `reason`, the system's text, is named in the failure text when it is given.
  bool stream_error(const Riff_Block& block, size_t written, const char* tag,
                    const std::string& reason = {});
  bool fail_with(const std::string& text);
  // True when the file has lost its name (see container_lost); one that is only missing
  // from its path is finished first.
  bool lost();

  // The head of the file, up to the first frame chunk.
  void write_main_header(Riff_Block& out) const;
  void write_stream_header(Riff_Block& out) const;
  void write_stream_format(Riff_Block& out) const;
  void reserve_super_index(Riff_Block& out) const;
  void write_odml_header(Riff_Block& out) const;
  void reserve_first_standard_index(Riff_Block& out) const;
  static const char* open_failure_tag(size_t offset);

  // Changing RIFF.
  bool begin_next_riff(bool new_segment);
  // Reserves "idx1" at `at` for the frames of the first RIFF; returns where the next RIFF
  // begins, or -1.
  int64_t reserve_legacy_index(int64_t at);
  // Writes the head of an "AVIX" at the current position.
  bool begin_extended_riff();

  // Closing.
  bool finish_file();
  int64_t data_position(size_t riff, uint32_t frame) const;
  void write_legacy_index(Riff_Block& out) const;
  void write_standard_index(Riff_Block& out, const Segment_Record& segment,
                            bool fixed_place) const;
  void write_first_standard_index(Riff_Block& out) const;
  void write_super_index(Riff_Block& out, const std::vector<int64_t>& index_positions) const;
  // The standard indexes of the segments after the first, one chunk each, as appended one
  // after the other at `at`; their positions go to `index_positions`.
  void write_standard_indexes(std::vector<Riff_Block>& out, int64_t at,
                              std::vector<int64_t>& index_positions) const;
  bool write_patch(const Patch& patch, std::string& failure);
};

}  // namespace Orvix
