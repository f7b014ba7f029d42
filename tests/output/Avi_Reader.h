#pragma once
// An AVI file read back by the layout alone, independently of the writer: its RIFFs, the
// super index, every standard index, the legacy index, and the frames they point at. Checks
// the structure with gtest expectations and returns the frames in index order. Also the
// independent tools: ffprobe and ffmpeg.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Output_Fixture.h"

namespace Output_Test {

// Bytes of a file at an offset, for files too large to read whole.
inline std::string read_range(const std::string& path, uint64_t offset, size_t bytes) {
  std::string data(bytes, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t n = ::pread(fd, data.data(), bytes, off_t(offset));
  ::close(fd);
  data.resize(n < 0 ? 0 : size_t(n));
  return data;
}

struct Avi_Riff {
  uint64_t start = 0;
  uint32_t size = 0;
  std::string type;
};

struct Avi_Segment {
  uint64_t index_pos = 0;  // its "ix00"
  uint32_t index_bytes = 0;
  uint32_t frames = 0;
  uint64_t base = 0;
  std::vector<uint64_t> data;  // absolute data position of each frame
};

class Avi_Reader {
 public:
  explicit Avi_Reader(std::string path) : path_(std::move(path)) {
    file_size = std::filesystem::file_size(path_);
    head = read_range(path_, 0, 100000);
  }

  std::string code(uint64_t at) const { return read_range(path_, at, 4); }
  uint32_t u32(uint64_t at) const { return le32(read_range(path_, at, 4), 0); }
  uint64_t u64(uint64_t at) const { return le64(read_range(path_, at, 8), 0); }
  uint16_t u16(uint64_t at) const { return le16(read_range(path_, at, 2), 0); }

  // The RIFFs one after the other; each must end where the next begins and the last at the
  // end of the file.
  std::vector<Avi_Riff> riffs() const {
    std::vector<Avi_Riff> out;
    uint64_t at = 0;
    while (at + 12 <= file_size) {
      Avi_Riff r{at, u32(at + 4), code(at + 8)};
      EXPECT_EQ(code(at), "RIFF") << "at " << at;
      if (code(at) != "RIFF") break;
      out.push_back(r);
      at += 8 + uint64_t(r.size);
    }
    EXPECT_EQ(at, file_size) << "the RIFFs do not end where the file does";
    return out;
  }

  // Every standard index through the super index, each checked: codes, sizes, base, and
  // every entry pointing at a "00db" chunk of the frame size.
  std::vector<Avi_Segment> segments(uint32_t frame_size) const {
    std::vector<Avi_Segment> out;
    EXPECT_EQ(code(212), "indx");
    EXPECT_EQ(u32(216), 32248u);
    EXPECT_EQ(u16(220), 4u);
    EXPECT_EQ(read_range(path_, 222, 2), std::string("\0\0", 2));
    EXPECT_EQ(code(228), "00db");
    const uint32_t in_use = u32(224);
    EXPECT_LE(in_use, 2014u);
    for (uint32_t e = 0; e < in_use; ++e) {
      Avi_Segment s;
      const uint64_t entry = 244 + 16 * uint64_t(e);
      s.index_pos = u64(entry);
      s.index_bytes = u32(entry + 8);
      s.frames = u32(entry + 12);
      EXPECT_EQ(code(s.index_pos), "ix00") << "segment " << e;
      EXPECT_EQ(u32(s.index_pos + 4) + 8u, s.index_bytes) << "segment " << e;
      EXPECT_EQ(u16(s.index_pos + 8), 2u);
      EXPECT_EQ(read_range(path_, s.index_pos + 10, 2), std::string("\0\1", 2));
      EXPECT_EQ(u32(s.index_pos + 12), s.frames) << "segment " << e;
      EXPECT_EQ(code(s.index_pos + 16), "00db");
      s.base = u64(s.index_pos + 20);
      EXPECT_GE(s.index_bytes, 32u + 8u * s.frames);
      const std::string entries = read_range(path_, s.index_pos + 32, size_t(s.frames) * 8);
      for (uint32_t i = 0; i < s.frames; ++i) {
        const uint64_t data = s.base + le32(entries, 8 * i);
        EXPECT_EQ(le32(entries, 8 * i + 4), frame_size);
        s.data.push_back(data);
      }
      if (!s.data.empty()) {
        EXPECT_EQ(s.data.front(), s.base);
        EXPECT_EQ(code(s.data.front() - 8), "00db");
        EXPECT_EQ(u32(s.data.back() - 4), frame_size);
      }
      out.push_back(std::move(s));
    }
    return out;
  }

  // The frames in the order of the standard indexes.
  std::vector<std::string> frames(const std::vector<Avi_Segment>& segments,
                                  uint32_t frame_size) const {
    std::vector<std::string> out;
    for (const auto& s : segments)
      for (uint64_t data : s.data) out.push_back(read_range(path_, data, frame_size));
    return out;
  }

  // "idx1": its position, and the entries after the first.
  struct Legacy {
    uint64_t pos = 0;
    uint32_t entries = 0;
    std::vector<uint32_t> frame_offsets;
  };
  Legacy legacy_index(uint32_t frame_size) const {
    Legacy l;
    EXPECT_EQ(code(32736), "LIST");
    EXPECT_EQ(code(32744), "movi");
    l.pos = 32744 + uint64_t(u32(32740));
    EXPECT_EQ(code(l.pos), "idx1");
    const uint32_t bytes = u32(l.pos + 4);
    EXPECT_EQ(bytes % 16, 0u);
    l.entries = bytes / 16;
    const std::string e = read_range(path_, l.pos + 8, bytes);
    EXPECT_EQ(e.substr(0, 4), "7Fxx");
    EXPECT_EQ(le32(e, 4), 0u);
    EXPECT_EQ(le32(e, 8), 32748u);
    EXPECT_EQ(le32(e, 12), 0u);
    for (uint32_t i = 1; i < l.entries; ++i) {
      EXPECT_EQ(e.substr(16 * i, 4), "00db");
      EXPECT_EQ(le32(e, 16 * i + 4), 0x10u);
      EXPECT_EQ(le32(e, 16 * i + 12), frame_size);
      l.frame_offsets.push_back(le32(e, 16 * i + 8));
    }
    return l;
  }

  uint64_t file_size = 0;
  std::string head;  // the first 100,000 bytes

 private:
  std::string path_;
};

// What ffprobe reads of the video stream, counting the frames by reading them, and what the
// headers say of it: their frame count and duration ("N/A" where they give none).
struct Probe {
  int frames = -1;
  std::string tag;
  int width = 0, height = 0;
  std::string header_frames, duration;
  std::string err;
};

inline Probe ffprobe(const std::string& path) {
  Probe p;
  const auto r = run_tool("/usr/bin/ffprobe",
                          {"-v", "error", "-count_frames", "-select_streams", "v:0",
                           "-show_entries",
                           "stream=nb_read_frames,nb_frames,duration,codec_tag_string,width,"
                           "height",
                           "-of", "default=noprint_wrappers=1", path});
  p.err = r.err;
  const auto value = [&](const std::string& key) {
    const size_t at = r.out.find(key + "=");
    if (at == std::string::npos) return std::string();
    const size_t end = r.out.find('\n', at);
    return r.out.substr(at + key.size() + 1, end - at - key.size() - 1);
  };
  p.tag = value("codec_tag_string");
  p.header_frames = value("nb_frames");
  p.duration = value("duration");
  const std::string frames = value("nb_read_frames");
  p.frames = frames.empty() ? -1 : std::stoi(frames);
  const std::string w = value("width"), h = value("height");
  p.width = w.empty() ? 0 : std::stoi(w);
  p.height = h.empty() ? 0 : std::stoi(h);
  return p;
}

// The frames' bytes as ffmpeg copies them out, from `seconds` on (input seeking) when given.
inline std::string ffmpeg_frames(const std::string& path, double seconds = -1,
                                 int frame_count = -1) {
  std::vector<std::string> args{"-v", "error", "-nostdin"};
  if (seconds >= 0) {
    args.push_back("-ss");
    args.push_back(std::to_string(seconds));
  }
  args.insert(args.end(), {"-i", path});
  if (frame_count > 0) {
    args.push_back("-frames:v");
    args.push_back(std::to_string(frame_count));
  }
  args.insert(args.end(), {"-c:v", "copy", "-f", "rawvideo", "-"});
  const auto r = run_tool("/usr/bin/ffmpeg", args);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return r.out;
}

// The frames as ffmpeg decodes them into `pixel_format` ("gray", "bgr24").
inline std::string ffmpeg_decoded(const std::string& path, const std::string& pixel_format) {
  const auto r = run_tool("/usr/bin/ffmpeg", {"-v", "error", "-nostdin", "-i", path, "-f",
                                              "rawvideo", "-pix_fmt", pixel_format, "-"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return r.out;
}

}  // namespace Output_Test
