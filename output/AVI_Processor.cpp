#include "output/AVI_Processor.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "app/Log_Line.h"
#include "app/Text_Routines.h"

namespace Orvix {
namespace {

constexpr uint32_t stream_rate = 10000000;
constexpr uint32_t frame_chunk_header = 8;

}  // namespace

AVI_Processor::AVI_Processor(User_Settings& settings, uint16_t width, uint16_t height,
                             int32_t estimated_frames, uint16_t channels, bool linux_layout,
                             std::string& error_text, const Output_Seams& seams,
                             const AVI_Limits& limits)
    : Output_Engine(seams), linux_layout_(linux_layout) {
  log_line("[AVI] Constructing AVI Object", 33);
  width_ = width;
  height_ = height;
  channels_ = channels;
  bit_depth_ = 8;
  error_text_ = &error_text;

  // The rate divides the header's time values: a rate of 0 would divide by zero, and one
  // beyond 16 bits would wrap to 0.
  int32_t rate = settings.avi_frame_rate;
  if (rate < 1 || rate > 65535) {
    log_line("[AVI] The AVI frame rate " + std::to_string(rate) +
                 " cannot be used, the nearest usable rate is written instead",
             35);
    rate = std::clamp<int32_t>(rate, 1, 65535);
  }
  frame_rate_ = uint32_t(rate);

  fourcc_ = channels == 1 ? "Y800" : "DIB ";
  riff_limit_ = limits.riff_limit ? limits.riff_limit
                                  : (linux_layout ? linux_riff_limit : standard_riff_limit);
  segment_span_ = limits.segment_span ? limits.segment_span : default_segment_span;
  super_index_entries_ = limits.super_index_entries
                             ? std::min(limits.super_index_entries, super_index_capacity)
                             : super_index_capacity;
  first_index_reserve_ = linux_layout ? linux_first_index_reserve : standard_first_index_reserve;
  frame_size_64_ = uint64_t(width) * height * channels;
  frame_size_ = static_cast<uint32_t>(frame_size_64_);

  const uint64_t estimate = estimated_frames > 0 ? uint64_t(estimated_frames) : 0;
  const size_t riff_table = size_t(frame_size_64_ * estimate / riff_limit_) + 2;
  const size_t segment_table =
      size_t(std::ceil(double(frame_size_64_) * double(estimate) / double(segment_span_))) + 2;
  // A file never holds more segments than its super index takes, nor (frames of ordinary
  // size) many more RIFFs than four per segment: an estimate beyond that reserves no more.
  riffs_.reserve(std::min<size_t>(riff_table, 4 * size_t(super_index_capacity) + 8));
  segments_.reserve(std::min<size_t>(segment_table, super_index_capacity));

  set_base_name(settings);

  microseconds_per_frame_ = 1000000 / frame_rate_;
  max_bytes_per_second_ = static_cast<uint32_t>(uint64_t(frame_rate_) * frame_size_64_);
  suggested_buffer_ = frame_size_ + 1016;
  scale_ = stream_rate / frame_rate_;
  bitmap_height_ = linux_layout ? int32_t(height) : -int32_t(height);

  log_writer_parameters("[AVI] Parameters: ", width, height, channels, frame_size_, 37);
  log_line_value("[AVI] Estimated (for array sizing):  ", estimated_frames, 37);
  log_line_value("[AVI] Indices count ", int32_t(segment_table), 37);
  log_line("[AVI] FourCC " + fourcc_, 37);
}

AVI_Processor::~AVI_Processor() {
  if (file_) {
    // The run ended without close: finish the file so that it is readable and holds what
    // was stored.
    std::string failure;
    error_text_ = &failure;
    log_line_value("[AVI] Finalising the container left open, frames: ", frames_written_, 35);
    if (!finish_file()) log_line("[AVI] " + failure, 31);
  }
  log_line("[AVI] Destroyed AVI Object", 34);
}

bool AVI_Processor::fail_with(const std::string& text) {
  *error_text_ = text;
  return false;
}

bool AVI_Processor::stream_error(const Riff_Block& block, size_t written, const char* tag,
                                 const std::string& reason) {
  std::string text = "AVI Stream Write Error";
  if (!reason.empty()) text += " (" + reason + ")";
  text += ':';
  text += block.in_fourcc(written) ? " String Error " : " Integer Error ";
  text += tag;
  return fail_with(text);
}

// ---- The head of the file ----

void AVI_Processor::write_main_header(Riff_Block& out) const {
  out.fourcc("avih");
  out.u32(56);
  out.u32(microseconds_per_frame_);
  out.u32(max_bytes_per_second_);
  out.u32(512);   // padding granularity
  out.u32(0x10);  // has an index
  out.u32(0);     // total frames of the first RIFF, at close
  out.u32(0);     // initial frames
  out.u32(1);     // streams
  out.u32(suggested_buffer_);
  out.u32(width_);
  out.u32(height_);
  out.zeros(16);
}

void AVI_Processor::write_stream_header(Riff_Block& out) const {
  out.fourcc("strh");
  out.u32(56);
  out.fourcc("vids");
  out.fourcc(fourcc_.c_str());
  out.u32(0);  // flags
  out.u16(0);  // priority
  out.u16(0);  // language
  out.u32(0);  // initial frames
  out.u32(scale_);
  out.u32(stream_rate);
  out.u32(0);  // start
  out.u32(0);  // length, at close
  out.u32(suggested_buffer_);
  out.u32(0);  // quality
  out.u32(0);  // sample size
  out.zeros(8);  // frame rectangle
}

void AVI_Processor::write_stream_format(Riff_Block& out) const {
  out.fourcc("strf");
  out.u32(40);
  out.u32(40);
  out.u32(width_);
  out.u32(static_cast<uint32_t>(bitmap_height_));
  out.u16(1);
  out.u16(static_cast<uint16_t>(channels_ * 8));
  // Uncompressed either way. A mono frame names its format here as well: an 8-bit bitmap
  // without a format would be read as palette indices, and there is no palette.
  if (channels_ == 1)
    out.fourcc("Y800");
  else
    out.u32(0);
  out.u32(frame_size_);
  out.zeros(16);  // resolutions and colours; no palette follows, also not for mono
}

void AVI_Processor::reserve_super_index(Riff_Block& out) const {
  out.fourcc("indx");
  out.u32(super_index_reserve);
  out.zeros(super_index_reserve);
}

void AVI_Processor::write_odml_header(Riff_Block& out) const {
  out.fourcc("odml");
  out.fourcc("dmlh");
  out.u32(248);
  out.u32(0);  // total frames, at close
  out.zeros(61 * 4);
}

void AVI_Processor::reserve_first_standard_index(Riff_Block& out) const {
  out.fourcc("ix00");
  out.u32(first_index_reserve_);
  out.zeros(first_index_reserve_);
}

// The write-check tag of the part of the head in which a short write stopped.
const char* AVI_Processor::open_failure_tag(size_t offset) {
  if (offset < 88) return "5";
  if (offset < 164) return "6";
  if (offset < 212) return "7";
  if (offset < 32468) return "9";
  if (offset < 32736) return "8";
  if (offset < 32748) return "1";
  return "10";
}

bool AVI_Processor::open() {
  if (frame_size_64_ == 0 || frame_size_64_ > riff_limit_) {
    return fail_with("A frame of " + std::to_string(width_) + " x " + std::to_string(height_) +
                     " pixels cannot be stored in an AVI file.");
  }
  file_ = create_frame_file(false);
  if (!file_) return fail_with("Unable to create AVI file container: " + errno_text());

  Riff_Block head;
  head.reserve(size_t(first_frame_chunk_pos()));
  head.fourcc("RIFF");
  head.u32(0);  // at close
  head.fourcc("AVI ");
  head.fourcc("LIST");
  const size_t hdrl_size_at = head.size();
  head.u32(0);
  head.fourcc("hdrl");
  write_main_header(head);
  head.fourcc("LIST");
  const size_t strl_size_at = head.size();
  head.u32(0);
  head.fourcc("strl");
  write_stream_header(head);
  write_stream_format(head);
  reserve_super_index(head);
  head.set_u32(strl_size_at, uint32_t(head.size() - strl_size_at - 4));
  head.fourcc("LIST");
  const size_t odml_size_at = head.size();
  head.u32(0);
  write_odml_header(head);
  head.set_u32(odml_size_at, uint32_t(head.size() - odml_size_at - 4));
  head.set_u32(hdrl_size_at, uint32_t(head.size() - hdrl_size_at - 4));
  head.fourcc("LIST");
  head.u32(0);  // movi list size, at close
  head.fourcc("movi");
  reserve_first_standard_index(head);

  const size_t written = file_.write(head.data(), head.size());
  if (written != head.size()) {
    const std::string reason = errno_text();
    stream_error(head, written, open_failure_tag(written), reason);
    log_line("[AVI] Unable to write the AVI header: " + reason, 31);
    // A file without a whole head holds nothing of the user's: leave none behind.
    discard_frame_file(file_);
    return false;
  }

  riffs_.clear();
  segments_.clear();
  riffs_.push_back({0, movi_size_pos, first_frame_chunk_pos() + frame_chunk_header, 0});
  segments_.push_back({0, 0});
  position_ = first_frame_chunk_pos();
  segment_start_ = 0;
  extended_ = false;
  reposition_ = false;
  frames_written_ = 0;
  return true;
}

// ---- Frames ----

bool AVI_Processor::lost() {
  if (!container_lost(file_, "AVI")) return false;
  if (file_) {
    // Gone from its path where nothing tells a move from a deletion: it may only have moved, so
    // it is left whole. The text stays the one of the loss.
    const std::string text = *error_text_;
    if (!finish_file()) log_line("[AVI] Unable to finish the file: " + *error_text_, 31);
    *error_text_ = text;
  }
  return true;
}

bool AVI_Processor::write_frame8(const uint8_t* frame) {
  if (lost()) return false;
  if (!file_) {
    errno = EBADF;
    return fail_with("Frame Write Error 1: " + errno_text());
  }
  if (reposition_) {
    if (file_.seek(position_, SEEK_SET) != position_)
      return fail_with("Unable to set current position marker" + errno_text());
    reposition_ = false;
  }

  const bool first_index_full =
      segments_.size() == 1 && segments_.front().frames >= first_index_capacity();
  const Riff_Record& riff = riffs_.back();
  const bool riff_full =
      riff.frames > 0 && (uint64_t(riff.frames) + 1) * frame_size_64_ > riff_limit_;
  if (first_index_full || riff_full) {
    // Segments end only where a RIFF ends, and only once they span enough of the file that
    // a further RIFF might carry their offsets past 32 bits; the first ends early when its
    // fixed index is full.
    bool new_segment = first_index_full;
    if (!new_segment && extended_)
      new_segment = position_ - segment_start_ > int64_t(segment_span_) - int64_t(riff_limit_);
    if (!begin_next_riff(new_segment)) return false;
  }

  const int64_t chunk_at = position_;
  uint8_t chunk[frame_chunk_header];
  std::memcpy(chunk, "00db", 4);
  put_le32(chunk + 4, frame_size_);
  size_t written = file_.write(chunk, sizeof chunk);
  if (written == sizeof chunk) written += file_.write(frame, frame_size_);
  if (written != sizeof chunk + frame_size_) {
    std::string text;
    if (written < sizeof chunk)
      text = std::string("AVI Stream Write Error:") +
             (written < 4 ? " String Error " : " Integer Error ") + "2";
    else
      text = "Frame Write Error 1: " + errno_text();
    // Cut the partial chunk off, so that the indexes and any reader find whole frames.
    const int error = errno;
    if (!file_.truncate(chunk_at) || file_.seek(chunk_at, SEEK_SET) != chunk_at)
      reposition_ = true;
    errno = error;
    return fail_with(text);
  }
  position_ += frame_chunk_header + frame_size_;
  ++riffs_.back().frames;
  ++segments_.back().frames;
  ++frames_written_;
  return true;
}

bool AVI_Processor::begin_next_riff(bool new_segment) {
  if (new_segment && segments_.size() >= super_index_entries_) {
    return fail_with("The AVI file cannot grow any further: its index has no room for more "
                     "frames. The " + std::to_string(frames_written_) +
                     " frames stored are kept; start a new capture to record more.");
  }
  const int64_t change_at = position_;
  int64_t riff_at = change_at;
  bool done = true;
  if (!extended_) {
    riff_at = reserve_legacy_index(change_at);
    done = riff_at >= 0;
  }
  if (done) done = begin_extended_riff();
  if (!done) {
    // Undo the change: the file ends with the last whole frame, as before.
    const int error = errno;
    if (!file_.truncate(change_at) || file_.seek(change_at, SEEK_SET) != change_at)
      reposition_ = true;
    errno = error;
    return false;
  }
  if (!extended_) {
    first_movi_end_ = change_at;
    extended_ = true;
  }
  riffs_.push_back({riff_at, riff_at + 16, riff_at + 24 + frame_chunk_header, 0});
  if (new_segment) {
    segments_.push_back({riffs_.size() - 1, 0});
    segment_start_ = riff_at;
  }
  position_ = riff_at + 24;
  return true;
}

int64_t AVI_Processor::reserve_legacy_index(int64_t at) {
  Riff_Block head;
  head.fourcc("idx1");
  head.u32(0);  // at close
  const size_t written = file_.write(head.data(), head.size());
  if (written != head.size()) {
    stream_error(head, written, "11");
    return -1;
  }
  // Entry space for the frames of the first RIFF and the entry of the first standard index,
  // filled at close.
  const int64_t entries = int64_t(riffs_.front().frames) + 1;
  const int64_t end = at + 8 + 16 * entries;
  if (file_.seek(end, SEEK_SET) != end) {
    fail_with("Unable to allocate space within the stream for the idx1 index chunk: " +
              errno_text());
    return -1;
  }
  legacy_index_pos_ = at + 4;
  legacy_index_end_ = end;
  return end;
}

bool AVI_Processor::begin_extended_riff() {
  Riff_Block head;
  head.fourcc("RIFF");
  head.u32(0);  // at close
  head.fourcc("AVIX");
  head.fourcc("LIST");
  head.u32(0);  // at close
  head.fourcc("movi");
  const size_t written = file_.write(head.data(), head.size());
  if (written != head.size()) return stream_error(head, written, "4");
  return true;
}

// ---- Closing ----

bool AVI_Processor::close(int32_t frames) {
  if (lost()) return false;
  if (!file_) {
    errno = EBADF;
    return fail_with("AVI Close Error: " + errno_text());
  }
  if (frames != frames_written_) {
    log_line("[AVI] The run counted " + std::to_string(frames) + " frames, the file holds " +
                 std::to_string(frames_written_),
             35);
  }
  return finish_file();
}

bool AVI_Processor::write_patch(const Patch& patch, std::string& failure) {
  const Riff_Block& block = *patch.block;
  if (file_.seek(patch.position, SEEK_SET) != patch.position) {
    if (failure.empty()) failure = patch.seek_failure + errno_text();
    return false;
  }
  const size_t written = file_.write(block.data(), block.size());
  if (written == block.size()) return true;
  if (failure.empty()) {
    std::string text = "AVI Stream Write Error:";
    text += block.in_fourcc(written) ? " String Error " : " Integer Error ";
    failure = text + patch.tag;
    log_line("[AVI] Unable to write at close: " + errno_text(), 31);
  }
  return false;
}

bool AVI_Processor::finish_file() {
  std::string failure;
  const auto number = [](uint32_t value) {
    Riff_Block block;
    block.u32(value);
    return block;
  };

  // A change of RIFF whose first frame could not be written leaves an empty AVIX: drop it.
  if (extended_ && riffs_.size() > 1 && riffs_.back().frames == 0) {
    position_ = riffs_.back().start;
    if (segments_.size() > 1 && segments_.back().first_riff == riffs_.size() - 1)
      segments_.pop_back();
    riffs_.pop_back();
    if (!file_.truncate(position_))
      log_line("[AVI] Unable to remove an empty RIFF: " + errno_text(), 31);
  }
  const int64_t end_pos = position_;

  // Counts and the in-place indexes first: they need no new space on the disk.
  const Riff_Block first_riff_count = number(riffs_.front().frames);
  const Riff_Block total = number(uint32_t(frames_written_));
  write_patch({avih_total_frames_pos, &first_riff_count,
               "Unable to set the position to AVIH dwTotalFrames: ", "3"},
              failure);
  write_patch({strh_length_pos, &total, "Unable to set the position to STRH dwLength: ", "3"},
              failure);
  write_patch({dmlh_total_frames_pos, &total, "Unable to set the position to ODML Frame Count: ",
               "3"},
              failure);

  Riff_Block first_index;
  write_first_standard_index(first_index);
  write_patch({first_index_pos + 4, &first_index, "Unable to set the first ix00 start marker", "13"},
              failure);

  std::vector<int64_t> index_positions{first_index_pos - 4};
  std::vector<Riff_Block> later_indexes;
  if (extended_) write_standard_indexes(later_indexes, end_pos, index_positions);
  Riff_Block super_index;
  write_super_index(super_index, index_positions);
  write_patch({super_index_pos + 4, &super_index, "Unable to set indx start marker", "13"},
              failure);

  int64_t final_end = end_pos;
  if (!extended_) {
    const Riff_Block movi = number(uint32_t(end_pos - movi_size_pos - 4));
    write_patch({movi_size_pos, &movi, "Unable to set AVI MOVI start marker: ", "16"}, failure);
    Riff_Block legacy;
    write_legacy_index(legacy);
    std::string append_failure;
    if (write_patch({end_pos, &legacy, "Unable to set new seek value: ", "12"}, append_failure)) {
      final_end = end_pos + int64_t(legacy.size());
    } else {
      // Without room for "idx1" the file still holds its OpenDML indexes: end it with the
      // frames.
      if (failure.empty()) failure = append_failure;
      if (!file_.truncate(end_pos)) log_line("[AVI] Unable to cut off the index: " + errno_text(), 31);
    }
    const Riff_Block riff = number(uint32_t(final_end - 8));
    write_patch({4, &riff, "Unable to set AVI RIFF start marker: ", "16"}, failure);
  } else {
    Riff_Block legacy;
    write_legacy_index(legacy);
    write_patch({legacy_index_pos_, &legacy, "Unable to set the stream idx1 start position: ", "12"},
                failure);
    const Riff_Block movi = number(uint32_t(first_movi_end_ - movi_size_pos - 4));
    write_patch({movi_size_pos, &movi, "Unable to set AVI MOVI Chunk start marker: ", "16"},
                failure);
    const Riff_Block riff = number(uint32_t(legacy_index_end_ - 8));
    write_patch({4, &riff, "Unable to set AVI RIFF Chunk start marker: ", "16"}, failure);

    // The standard indexes of the later segments go after the last frame. When one cannot
    // be written whole, the super index points at those before it only; the frames stay.
    for (size_t j = 0; j < later_indexes.size(); ++j) {
      const bool last = j + 1 == later_indexes.size();
      std::string append_failure;
      if (write_patch({final_end, &later_indexes[j], "Unable to set current position marker",
                       last ? "15" : "14"},
                      append_failure)) {
        final_end += int64_t(later_indexes[j].size());
        continue;
      }
      if (failure.empty()) failure = append_failure;
      if (!file_.truncate(final_end))
        log_line("[AVI] Unable to cut off a partial index: " + errno_text(), 31);
      const Riff_Block in_use = number(uint32_t(1 + j));
      write_patch({super_index_pos + 8, &in_use, "Unable to set indx start marker", "13"},
                  failure);
      break;
    }

    for (size_t i = 1; i < riffs_.size(); ++i) {
      const Riff_Record& riff_i = riffs_[i];
      const int64_t end = i + 1 < riffs_.size() ? riffs_[i + 1].start : final_end;
      const Riff_Block movi_size = number(uint32_t(end - riff_i.movi_size_field - 4));
      const Riff_Block riff_size = number(uint32_t(end - (riff_i.start + 4) - 4));
      write_patch({riff_i.movi_size_field, &movi_size,
                   "Unable to set the stream marker to the start of AVIX MOVI: ", "3"},
                  failure);
      write_patch({riff_i.start + 4, &riff_size,
                   "Unable to set the stream marker to the start of AVIX RIFF: ", "3"},
                  failure);
    }
  }

  const Container_Close closed = close_container(file_, "AVI");
  const std::string close_failure =
      closed == Container_Close::failed ? errno_text() : std::string();
  file_.reset();
  if (closed == Container_Close::lost) return false;
  if (closed == Container_Close::failed) return fail_with("AVI Close Error: " + close_failure);
  if (!failure.empty()) return fail_with(failure);
  return true;
}

}  // namespace Orvix
