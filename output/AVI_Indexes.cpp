// The three indexes of an AVI file, built at close from the RIFFs and index segments that the
// writer recorded while frames were written. Every frame chunk is frame size + 8 bytes long,
// so each frame's place follows from the first data position of its RIFF.

#include "output/AVI_Processor.h"

#include <algorithm>

namespace Orvix {
namespace {

constexpr uint32_t key_frame = 0x10;

}  // namespace

int64_t AVI_Processor::data_position(size_t riff, uint32_t frame) const {
  return riffs_[riff].first_data + int64_t(frame) * (int64_t(frame_size_) + 8);
}

// "idx1" over the frames of the first RIFF, with offsets from the start of the file. In an
// extended file its place was reserved when the first RIFF ended; the block then starts at its
// size field. In a file of one RIFF it is appended after the movi list, code included.
void AVI_Processor::write_legacy_index(Riff_Block& out) const {
  const uint32_t frames = riffs_.front().frames;
  const uint32_t entries = frames + 1;
  out.reserve(12 + size_t(entries) * 16);
  if (!extended_) out.fourcc("idx1");
  out.u32(entries * 16);
  // The first entry points at the first standard index.
  out.fourcc("7Fxx");
  out.u32(0);
  out.u32(uint32_t(movi_size_pos + 8));
  out.u32(0);
  for (uint32_t j = 0; j < frames; ++j) {
    out.fourcc("00db");
    out.u32(key_frame);
    out.u32(uint32_t(data_position(0, j) - 8));
    out.u32(frame_size_);
  }
}

// One "ix00": header and entries of a segment; in its fixed place (the first) without the
// code and size, which open wrote.
void AVI_Processor::write_standard_index(Riff_Block& out, const Segment_Record& segment,
                                         bool fixed_place) const {
  out.reserve(32 + size_t(segment.frames) * 8);
  if (!fixed_place) {
    out.fourcc("ix00");
    out.u32(24 + segment.frames * 8);
  }
  const int64_t base = riffs_[segment.first_riff].first_data;
  out.u16(2);  // longs per entry
  out.u8(0);   // sub-type
  out.u8(1);   // index of chunks
  out.u32(segment.frames);
  out.fourcc("00db");
  out.u64(uint64_t(base));
  out.u32(0);
  uint32_t left = segment.frames;
  for (size_t r = segment.first_riff; r < riffs_.size() && left > 0; ++r) {
    const uint32_t frames = std::min(riffs_[r].frames, left);
    for (uint32_t j = 0; j < frames; ++j) {
      out.u32(uint32_t(data_position(r, j) - base));
      out.u32(frame_size_);
    }
    left -= frames;
  }
}

void AVI_Processor::write_first_standard_index(Riff_Block& out) const {
  write_standard_index(out, segments_.front(), true);
}

void AVI_Processor::write_standard_indexes(std::vector<Riff_Block>& out, int64_t at,
                                           std::vector<int64_t>& index_positions) const {
  for (size_t j = 1; j < segments_.size(); ++j) {
    if (segments_[j].frames == 0) continue;
    out.emplace_back();
    write_standard_index(out.back(), segments_[j], false);
    index_positions.push_back(at);
    at += int64_t(out.back().size());
  }
}

// "indx": one entry per standard index, with the chunk's position, its size with its 8-byte
// header, and the frames it indexes.
void AVI_Processor::write_super_index(Riff_Block& out,
                                      const std::vector<int64_t>& index_positions) const {
  out.u16(4);  // longs per entry
  out.u8(0);   // sub-type
  out.u8(0);   // index of indexes
  out.u32(uint32_t(index_positions.size()));
  out.fourcc("00db");
  out.zeros(12);
  size_t entry = 0;
  for (size_t j = 0; j < segments_.size() && entry < index_positions.size(); ++j) {
    if (j > 0 && segments_[j].frames == 0) continue;
    const uint32_t bytes = j == 0 ? first_index_reserve_ + 8 : 32 + segments_[j].frames * 8;
    out.u64(uint64_t(index_positions[entry]));
    out.u32(bytes);
    out.u32(segments_[j].frames);
    ++entry;
  }
}

}  // namespace Orvix
