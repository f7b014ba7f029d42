// AVI files checked against the layout (header, RIFFs, the three indexes) by a reader of the
// test's own, and by ffprobe and ffmpeg: frame count, codec tag and size, the frame bytes
// copied out across RIFF boundaries, and seeks that land on the right frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Avi_Reader.h"
#include "Output_Fixture.h"
#include "output/AVI_Processor.h"
#include "sim/Sim_File_System.h"
#include "support/Log_Capture.h"

namespace {

using namespace Output_Test;
using Orvix::AVI_Limits;
using Orvix::AVI_Processor;

// Frame i of a run: distinct bytes, so that a frame read back names its place.
std::string frame_bytes(size_t bytes, size_t i) {
  const auto p = pattern<uint8_t>(bytes, unsigned(i + 1));
  return std::string(p.begin(), p.end());
}

class AVI : public testing::Test {
 protected:
  void SetUp() override {
    set_time_zone("UTC0");
    folder = fresh_folder();
    settings = naming(folder, ".avi");
    settings.avi_frame_rate = 25;
  }
  std::string path(int index = 41) const {
    char name[64];
    std::snprintf(name, sizeof name, "/Jupiter__%06d__data.avi", index);
    return folder + name;
  }
  // A run of `n` frames; the frames written are kept in `written`.
  void run(AVI_Processor& avi, size_t n) {
    ASSERT_TRUE(avi.open()) << error;
    write_frames(avi, n);
    ASSERT_TRUE(avi.close(int32_t(n))) << error;
  }
  void write_frames(AVI_Processor& avi, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      written.push_back(frame_bytes(avi.frame_size(), written.size()));
      ASSERT_TRUE(avi.write_frame8(reinterpret_cast<const uint8_t*>(written.back().data())))
          << error << " at frame " << i;
    }
  }
  std::string all_written() const {
    std::string all;
    for (const auto& f : written) all += f;
    return all;
  }
  // The whole file checked by the test's reader and by ffprobe and ffmpeg.
  void check_readers(const std::string& file, uint32_t frame_size, const char* tag, int width,
                     int height) {
    Avi_Reader avi(file);
    const auto riffs = avi.riffs();
    ASSERT_FALSE(riffs.empty());
    EXPECT_EQ(riffs[0].type, "AVI ");
    for (size_t i = 1; i < riffs.size(); ++i) {
      EXPECT_EQ(riffs[i].type, "AVIX");
      EXPECT_EQ(avi.code(riffs[i].start + 12), "LIST");
      EXPECT_EQ(avi.u32(riffs[i].start + 16), riffs[i].size - 12);
      EXPECT_EQ(avi.code(riffs[i].start + 20), "movi");
    }
    const auto segments = avi.segments(frame_size);
    const auto frames = avi.frames(segments, frame_size);
    ASSERT_EQ(frames.size(), written.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], written[i]) << "frame " << i;
    EXPECT_EQ(avi.u32(140), written.size());    // stream length
    EXPECT_EQ(avi.u32(32488), written.size());  // extended header's total

    const Probe p = ffprobe(file);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.frames, int(written.size()));
    EXPECT_EQ(p.tag, tag);
    EXPECT_EQ(p.width, width);
    EXPECT_EQ(p.height, height);
    EXPECT_TRUE(ffmpeg_frames(file) == all_written()) << "ffmpeg copied other bytes";
  }

  // The counts of the head: the main header's frames of the first RIFF and the legacy index
  // over them; and the frame count and duration that ffprobe reads from the headers.
  void check_header_counts(const std::string& file, uint32_t frame_size,
                           uint32_t first_riff_frames) {
    Avi_Reader r(file);
    EXPECT_EQ(r.u32(48), first_riff_frames);
    EXPECT_EQ(r.legacy_index(frame_size).entries, first_riff_frames + 1);
    const Probe p = ffprobe(file);
    EXPECT_EQ(p.header_frames, std::to_string(written.size()));
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.6f",
                  double(written.size()) / settings.avi_frame_rate);
    EXPECT_EQ(p.duration, duration);
  }

  std::string folder;
  User_Settings settings;
  std::string error;
  std::vector<std::string> written;
};

// The head of both variants, offset by offset.
TEST_F(AVI, HeaderLayoutOfBothVariants) {
  struct Case {
    bool linux_layout;
    uint16_t channels;
    int32_t rate;
    uint32_t us_per_frame, scale, reserve;
    int64_t first_chunk;
    int32_t height_field;
    const char* handler;
  };
  const Case cases[] = {{false, 1, 25, 40000, 400000, 32248, 65004, -480, "Y800"},
                        {true, 1, 60, 16666, 166666, 65000, 97756, 480, "Y800"},
                        {false, 3, 30, 33333, 333333, 32248, 65004, -480, "DIB "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handler);
    SCOPED_TRACE(c.linux_layout);
    settings.avi_frame_rate = c.rate;
    const int index = settings.index;
    {
      AVI_Processor avi(settings, 640, 480, 100, c.channels, c.linux_layout, error);
      EXPECT_EQ(avi.get_container_name(), "AVI");
      EXPECT_EQ(avi.frame_size(), 640u * 480u * c.channels);
      EXPECT_EQ(avi.first_frame_chunk_pos(), c.first_chunk);
      ASSERT_TRUE(avi.open()) << error;
      const auto frame = frame_bytes(avi.frame_size(), 0);
      ASSERT_TRUE(avi.write_frame8(reinterpret_cast<const uint8_t*>(frame.data())));
      ASSERT_TRUE(avi.close(1)) << error;
    }
    const Avi_Reader f(path(index));
    const std::string& b = f.head;
    const uint32_t frame = 640u * 480u * c.channels;
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(b, 4), f.file_size - 8);
    EXPECT_EQ(b.substr(8, 4), "AVI ");
    EXPECT_EQ(b.substr(12, 4), "LIST");
    EXPECT_EQ(le32(b, 16), 32716u);
    EXPECT_EQ(b.substr(20, 8), "hdrlavih");
    EXPECT_EQ(le32(b, 28), 56u);
    // Main header.
    EXPECT_EQ(le32(b, 32), c.us_per_frame);
    EXPECT_EQ(le32(b, 36), uint32_t(c.rate) * frame);
    EXPECT_EQ(le32(b, 40), 512u);
    EXPECT_EQ(le32(b, 44), 0x10u);
    EXPECT_EQ(le32(b, 48), 1u);  // frames in the first RIFF
    EXPECT_EQ(le32(b, 52), 0u);
    EXPECT_EQ(le32(b, 56), 1u);
    EXPECT_EQ(le32(b, 60), frame + 1016);
    EXPECT_EQ(le32(b, 64), 640u);
    EXPECT_EQ(le32(b, 68), 480u);
    EXPECT_EQ(b.substr(72, 16), std::string(16, '\0'));
    // Stream list and stream header.
    EXPECT_EQ(b.substr(88, 4), "LIST");
    EXPECT_EQ(le32(b, 92), 32372u);
    EXPECT_EQ(b.substr(96, 8), "strlstrh");
    EXPECT_EQ(le32(b, 104), 56u);
    EXPECT_EQ(b.substr(108, 4), "vids");
    EXPECT_EQ(b.substr(112, 4), c.handler);
    EXPECT_EQ(le32(b, 116), 0u);
    EXPECT_EQ(le32(b, 120), 0u);  // priority and language
    EXPECT_EQ(le32(b, 124), 0u);
    EXPECT_EQ(le32(b, 128), c.scale);
    EXPECT_EQ(le32(b, 132), 10000000u);
    EXPECT_EQ(le32(b, 136), 0u);
    EXPECT_EQ(le32(b, 140), 1u);  // length
    EXPECT_EQ(le32(b, 144), frame + 1016);
    EXPECT_EQ(b.substr(148, 16), std::string(16, '\0'));
    // Bitmap header, no palette.
    EXPECT_EQ(b.substr(164, 4), "strf");
    EXPECT_EQ(le32(b, 168), 40u);
    EXPECT_EQ(le32(b, 172), 40u);
    EXPECT_EQ(le32(b, 176), 640u);
    EXPECT_EQ(int32_t(le32(b, 180)), c.height_field);
    EXPECT_EQ(le16(b, 184), 1u);
    EXPECT_EQ(le16(b, 186), 8u * c.channels);
    // Mono frames name their format, so that readers do not look for a palette.
    EXPECT_EQ(b.substr(188, 4), c.channels == 1 ? std::string("Y800") : std::string(4, '\0'));
    EXPECT_EQ(le32(b, 192), frame);
    EXPECT_EQ(b.substr(196, 16), std::string(16, '\0'));
    // Super index, extended header list, movi list with the first standard index.
    EXPECT_EQ(b.substr(212, 4), "indx");
    EXPECT_EQ(le32(b, 216), 32248u);
    EXPECT_EQ(b.substr(32468, 4), "LIST");
    EXPECT_EQ(le32(b, 32472), 260u);
    EXPECT_EQ(b.substr(32476, 8), "odmldmlh");
    EXPECT_EQ(le32(b, 32484), 248u);
    EXPECT_EQ(le32(b, 32488), 1u);
    EXPECT_EQ(b.substr(32492, 244), std::string(244, '\0'));
    EXPECT_EQ(b.substr(32736, 4), "LIST");
    EXPECT_EQ(b.substr(32744, 8), "moviix00");
    EXPECT_EQ(le32(b, 32752), c.reserve);
    EXPECT_EQ(f.code(uint64_t(c.first_chunk)), "00db");
    EXPECT_EQ(f.u32(uint64_t(c.first_chunk) + 4), frame);
  }
}

TEST_F(AVI, FrameRatesAndTheirTimeValues) {
  struct Case {
    int32_t rate;
    uint32_t rate_used, us, scale;
  };
  // A rate of 0 would divide by zero and one past 16 bits would wrap to 0.
  const Case cases[] = {{25, 25, 40000, 400000}, {60, 60, 16666, 166666}, {5, 5, 200000, 2000000},
                        {0, 1, 1000000, 10000000}, {-3, 1, 1000000, 10000000},
                        {70000, 65535, 15, 152}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    settings.avi_frame_rate = c.rate;
    Log_Capture log;
    AVI_Processor avi(settings, 64, 48, 0, 1, false, error);
    const std::string lines = log.take();
    EXPECT_EQ(avi.frame_rate(), c.rate_used);
    EXPECT_EQ(avi.microseconds_per_frame(), c.us);
    EXPECT_EQ(avi.stream_scale(), c.scale);
    EXPECT_EQ(lines.find("cannot be used") != std::string::npos, c.rate != int32_t(c.rate_used));
  }
}

// One RIFF: its size is the file's less 8, the legacy index follows the movi list, and the
// first standard index and the super index cover every frame.
TEST_F(AVI, RunInOneRiff) {
  for (const bool linux_layout : {false, true}) {
    SCOPED_TRACE(linux_layout);
    written.clear();
    const int index = settings.index;
    AVI_Processor avi(settings, 64, 48, 100, 1, linux_layout, error);
    run(avi, 100);
    const uint32_t F = avi.frame_size();
    const uint32_t reserve = linux_layout ? 65000 : 32248;
    const uint32_t base = linux_layout ? 97764 : 65012;
    const std::string file = path(index);
    check_readers(file, F, "Y800", 64, 48);

    Avi_Reader r(file);
    EXPECT_EQ(r.riffs().size(), 1u);
    EXPECT_EQ(r.u32(48), 100u);
    // movi holds the first standard index and every frame; idx1 comes after it.
    EXPECT_EQ(r.u32(32740), 4 + 8 + reserve + 100 * (F + 8));
    const auto legacy = r.legacy_index(F);
    EXPECT_EQ(legacy.entries, 101u);
    EXPECT_EQ(r.u32(legacy.pos + 4), 1616u);
    EXPECT_EQ(legacy.pos + 8 + 1616, r.file_size);
    for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(legacy.frame_offsets[i], base - 8 + i * (F + 8));
    const auto segments = r.segments(F);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].index_pos, 32748u);
    EXPECT_EQ(segments[0].index_bytes, reserve + 8);
    EXPECT_EQ(segments[0].frames, 100u);
    EXPECT_EQ(segments[0].base, base);
    for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(segments[0].data[i] - base, i * (F + 8));
    // Decoded, the frames are the grey images written, top row first.
    EXPECT_TRUE(ffmpeg_decoded(file, "gray") == all_written()) << "ffmpeg decoded other pixels";
    // The reserved payload beyond the entries stays zero.
    const std::string rest = read_range(file, 32756 + 24 + 800, reserve - 24 - 800);
    EXPECT_EQ(rest, std::string(rest.size(), '\0'));
  }
}

// Several RIFFs and index segments out of small frames, with the RIFF limit and the segment
// span lowered: ten frames per RIFF, later segments of three RIFFs.
TEST_F(AVI, RiffsAndSegmentsOfALongRun) {
  struct Case {
    uint16_t channels;
    bool linux_layout;
    const char* artefact;
  };
  const Case cases[] = {{1, false, "avi_mono8_riffs.avi"},
                        {3, false, "avi_rgb8_riffs.avi"},
                        {3, true, "avi_rgb8_linux_riffs.avi"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.artefact);
    written.clear();
    const int index = settings.index;
    const uint64_t F = 64ull * 48 * c.channels;
    const uint64_t riff_bytes = 10 * (F + 8) + 24;
    AVI_Limits limits;
    limits.riff_limit = 10 * F;
    limits.segment_span = limits.riff_limit + riff_bytes * 5 / 2;
    AVI_Processor avi(settings, 64, 48, 0, c.channels, c.linux_layout, error, {}, limits);
    run(avi, 95);
    const std::string file = path(index);
    check_readers(file, uint32_t(F), c.channels == 1 ? "Y800" : "[0][0][0][0]", 64, 48);
    // Blue, green, red as delivered; the standard variant's rows are top-down.
    if (c.channels == 3 && !c.linux_layout) {
      EXPECT_TRUE(ffmpeg_decoded(file, "bgr24") == all_written()) << "ffmpeg decoded other pixels";
    }

    Avi_Reader r(file);
    const auto riffs = r.riffs();
    ASSERT_EQ(riffs.size(), 10u);
    EXPECT_EQ(r.u32(48), 10u);  // the main header counts the first RIFF
    // idx1 lies between the first movi list and the first AVIX and covers the first RIFF.
    const auto legacy = r.legacy_index(uint32_t(F));
    EXPECT_EQ(legacy.entries, 11u);
    EXPECT_EQ(legacy.pos + 8 + 16 * 11, riffs[1].start);
    EXPECT_EQ(riffs[0].size + 8, riffs[1].start);
    // The first segment spans two RIFFs, each later one three; a segment's count is the
    // frames of its RIFFs, without the frame that opens the next segment.
    const auto segments = r.segments(uint32_t(F));
    ASSERT_EQ(segments.size(), 4u);
    const uint32_t counts[] = {20, 30, 30, 15};
    for (size_t s = 0; s < 4; ++s) EXPECT_EQ(segments[s].frames, counts[s]) << "segment " << s;
    EXPECT_EQ(segments[1].base, riffs[2].start + 32);
    EXPECT_EQ(segments[2].base, riffs[5].start + 32);
    EXPECT_EQ(segments[3].base, riffs[8].start + 32);
    // The later standard indexes follow the last frame, inside the last AVIX.
    EXPECT_GT(segments[1].index_pos, riffs.back().start);
    EXPECT_EQ(segments[3].index_pos + segments[3].index_bytes, r.file_size);
    // Inside a segment the offsets step over the 24 bytes of each AVIX head.
    EXPECT_EQ(segments[1].data[10] - segments[1].data[9], F + 8 + 24);
    EXPECT_EQ(segments[0].data[10] - segments[0].data[9], F + 8 + 8 + 16 * 11 + 24);

    // Seeks land on the frame of their time, in the first RIFF and beyond it.
    for (const size_t target : {3, 10, 47, 80, 94}) {
      SCOPED_TRACE(target);
      const std::string got = ffmpeg_frames(file, double(target) / 25.0 + 0.01, 1);
      EXPECT_TRUE(got == written[target]) << "the seek landed elsewhere";
    }
    keep_artefact(file, c.artefact);
  }
}

// When the fixed first standard index is full, the next frame starts a RIFF of a new segment
// instead of writing past it.
TEST_F(AVI, FullFirstStandardIndexEndsTheSegment) {
  for (const bool linux_layout : {false, true}) {
    SCOPED_TRACE(linux_layout);
    written.clear();
    const int index = settings.index;
    AVI_Processor avi(settings, 16, 8, 0, 1, linux_layout, error);
    const uint32_t capacity = linux_layout ? 8122 : 4028;
    EXPECT_EQ(avi.first_index_capacity(), capacity);
    run(avi, capacity + 5);
    const std::string file = path(index);
    check_readers(file, 128, "Y800", 16, 8);
    Avi_Reader r(file);
    const auto riffs = r.riffs();
    ASSERT_EQ(riffs.size(), 2u);
    EXPECT_EQ(r.u32(48), capacity);
    const auto segments = r.segments(128);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].frames, capacity);
    EXPECT_EQ(segments[1].frames, 5u);
    EXPECT_EQ(segments[1].base, riffs[1].start + 32);
    // The first frame chunk right after the reserved index is untouched.
    EXPECT_EQ(r.code(uint64_t(avi.first_frame_chunk_pos())), "00db");
    EXPECT_EQ(read_range(file, uint64_t(avi.first_frame_chunk_pos()) + 8, 128), written[0]);
    EXPECT_EQ(r.legacy_index(128).entries, capacity + 1);
  }
}

// A run without an estimate (manual mode) grows its tables as it goes.
TEST_F(AVI, RunLongerThanItsEstimate) {
  AVI_Limits limits;
  limits.riff_limit = 2 * 3072;
  limits.segment_span = limits.riff_limit + 3 * (2 * 3080 + 24);
  AVI_Processor avi(settings, 64, 48, 0, 1, false, error, {}, limits);
  run(avi, 301);
  EXPECT_EQ(avi.riff_count(), 151u);
  EXPECT_GT(avi.segment_count(), 30u);
  check_readers(path(), 3072, "Y800", 64, 48);
}

TEST_F(AVI, FullSuperIndexStopsTheRunWithAValidFile) {
  AVI_Limits limits;
  limits.riff_limit = 2 * 3072;
  limits.segment_span = limits.riff_limit + 1;  // every later RIFF starts a segment
  limits.super_index_entries = 3;
  AVI_Processor avi(settings, 64, 48, 0, 1, false, error, {}, limits);
  ASSERT_TRUE(avi.open());
  size_t stored = 0;
  for (size_t i = 0; i < 20; ++i) {
    written.push_back(frame_bytes(3072, i));
    if (!avi.write_frame8(reinterpret_cast<const uint8_t*>(written.back().data()))) {
      written.pop_back();
      break;
    }
    ++stored;
  }
  EXPECT_EQ(stored, 8u);  // segments of 4, 2 and 2 frames
  EXPECT_EQ(error,
            "The AVI file cannot grow any further: its index has no room for more frames. The 8 "
            "frames stored are kept; start a new capture to record more.");
  ASSERT_TRUE(avi.close(int32_t(stored))) << error;
  check_readers(path(), 3072, "Y800", 64, 48);
  EXPECT_EQ(Avi_Reader(path()).segments(3072).size(), 3u);
}

TEST_F(AVI, SixteenBitFramesAreRefused) {
  AVI_Processor avi(settings, 64, 48, 0, 1, false, error);
  ASSERT_TRUE(avi.open());
  const auto size = fs::file_size(path());
  const std::vector<uint16_t> samples(64 * 48);
  EXPECT_FALSE(avi.write_frame16(samples.data()));
  EXPECT_EQ(error, "Save format not supported for your specific settings.");
  EXPECT_EQ(fs::file_size(path()), size);
  EXPECT_EQ(avi.frames_written(), 0);
}

// A colour frame of odd width is written without row padding, and no pad byte follows an
// odd frame size.
TEST_F(AVI, OddFrameSizeHasNoPadding) {
  AVI_Processor avi(settings, 641, 3, 0, 3, false, error);
  EXPECT_EQ(avi.frame_size(), 641u * 3 * 3);
  run(avi, 3);
  Avi_Reader r(path());
  const auto segments = r.segments(avi.frame_size());
  ASSERT_EQ(segments[0].data.size(), 3u);
  EXPECT_EQ(segments[0].data[1] - segments[0].data[0], avi.frame_size() + 8);
  EXPECT_TRUE(ffmpeg_frames(path()) == all_written());
}

TEST_F(AVI, RunWithoutFramesStillMakesAFile) {
  AVI_Processor avi(settings, 64, 48, 0, 1, false, error);
  run(avi, 0);
  Avi_Reader r(path());
  EXPECT_EQ(r.riffs().size(), 1u);
  EXPECT_EQ(r.legacy_index(3072).entries, 1u);
  const auto segments = r.segments(3072);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].frames, 0u);
}

TEST_F(AVI, NameThatIsTakenMovesToTheNextIndex) {
  write_file(path(41), "an earlier capture");
  AVI_Processor avi(settings, 64, 48, 0, 1, false, error);
  run(avi, 2);
  EXPECT_EQ(read_file(path(41)), "an earlier capture");
  check_readers(path(42), 3072, "Y800", 64, 48);
  EXPECT_EQ(settings.index, 43);
}

TEST_F(AVI, FileThatCannotBeCreated) {
  settings.run_folder = "/missing";
  AVI_Processor avi(settings, 64, 48, 0, 1, false, error);
  EXPECT_FALSE(avi.open());
  EXPECT_EQ(error, "Unable to create AVI file container: No such file or directory");
}

// The disk fills up: the frame that did not fit is cut off, and close leaves a file that every
// reader opens with the frames stored.
TEST_F(AVI, DiskFullMidRunLeavesAReadableFile) {
  const uint64_t F = 3072;
  struct Case {
    const char* name;
    int64_t space;  // beyond the head and three whole frames
    bool close_ok;
  };
  const int64_t head = 65004;
  const Case cases[] = {
      // Half a frame is left: after the cut there is room for the legacy index.
      {"room for the index", int64_t(F / 2), true},
      // Not a byte is left: "idx1" does not fit, the OpenDML indexes in place still do.
      {"no room at all", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    written.clear();
    Sim::Sim_File_System disk;
    disk.space_left = head + 3 * int64_t(F + 8) + c.space;
    const int index = settings.index;
    AVI_Processor avi(settings, 64, 48, 0, 1, false, error, {&disk, nullptr});
    ASSERT_TRUE(avi.open()) << error;
    for (size_t i = 0; i < 3; ++i) {
      written.push_back(frame_bytes(F, i));
      ASSERT_TRUE(avi.write_frame8(reinterpret_cast<const uint8_t*>(written.back().data())));
    }
    const auto extra = frame_bytes(F, 3);
    EXPECT_FALSE(avi.write_frame8(reinterpret_cast<const uint8_t*>(extra.data())));
    EXPECT_TRUE(error == "Frame Write Error 1: No space left on device" ||
                error == "AVI Stream Write Error: String Error 2")
        << error;
    EXPECT_EQ(avi.frames_written(), 3);
    EXPECT_EQ(avi.close(3), c.close_ok) << error;
    if (!c.close_ok) {
      EXPECT_EQ(error, "AVI Stream Write Error: String Error 12");
    }
    const std::string file = path(index);
    const Probe p = ffprobe(file);
    EXPECT_EQ(p.frames, 3) << p.err;
    EXPECT_TRUE(ffmpeg_frames(file) == all_written());
    Avi_Reader r(file);
    EXPECT_EQ(r.riffs().size(), 1u);
    EXPECT_EQ(r.frames(r.segments(uint32_t(F)), uint32_t(F)), written);
  }
}

// The disk fills up as a new RIFF begins: the change is undone and the file stays whole.
TEST_F(AVI, DiskFullAtAChangeOfRiff) {
  const uint64_t F = 3072;
  AVI_Limits limits;
  limits.riff_limit = 4 * F;
  Sim::Sim_File_System disk;
  // The head, four frames and a part of the legacy index's reserved space.
  disk.space_left = 65004 + 4 * int64_t(F + 8) + 20;
  AVI_Processor avi(settings, 64, 48, 0, 1, false, error, {&disk, nullptr}, limits);
  ASSERT_TRUE(avi.open());
  for (size_t i = 0; i < 4; ++i) {
    written.push_back(frame_bytes(F, i));
    ASSERT_TRUE(avi.write_frame8(reinterpret_cast<const uint8_t*>(written.back().data())));
  }
  const auto extra = frame_bytes(F, 4);
  EXPECT_FALSE(avi.write_frame8(reinterpret_cast<const uint8_t*>(extra.data())));
  EXPECT_EQ(error, "AVI Stream Write Error: String Error 4");
  EXPECT_EQ(avi.riff_count(), 1u);
  disk.space_left = 1 << 20;
  ASSERT_TRUE(avi.close(4)) << error;
  check_readers(path(), uint32_t(F), "Y800", 64, 48);
  EXPECT_EQ(Avi_Reader(path()).riffs().size(), 1u);
}

// Some file systems report a link count of 0 for every file: the run goes on to its end and
// the file is whole; a file deleted meanwhile is still noticed, by its path.
TEST_F(AVI, LinkCountOfZeroFromTheStartIsNoRemoval) {
  {
    Sim::Sim_File_System disk;
    disk.no_link_counts = true;
    AVI_Processor avi(settings, 64, 48, 0, 1, false, error, {&disk, nullptr});
    run(avi, 3);
    EXPECT_FALSE(avi.output_lost());
    check_readers(path(), 3072, "Y800", 64, 48);
  }
  {
    Sim::Sim_File_System disk;
    disk.no_link_counts = true;
    AVI_Processor avi(settings, 64, 48, 0, 1, false, error, {&disk, nullptr});
    ASSERT_TRUE(avi.open()) << error;
    const auto frame = frame_bytes(3072, 0);
    ASSERT_TRUE(avi.write_frame8(reinterpret_cast<const uint8_t*>(frame.data()))) << error;
    fs::remove(avi.file_path());
    EXPECT_FALSE(avi.write_frame8(reinterpret_cast<const uint8_t*>(frame.data())));
    EXPECT_EQ(error, no_longer_at_its_path("AVI", avi.file_path()));
    EXPECT_TRUE(avi.output_lost());
  }
}

// Ten frames a RIFF and index segments of a few RIFFs, so that a change in the middle of a run
// has RIFF changes and appended standard indexes after it.
AVI_Limits small_riffs(uint32_t frame_size) {
  AVI_Limits limits;
  limits.riff_limit = 10 * uint64_t(frame_size);
  limits.segment_span = limits.riff_limit + (10 * (uint64_t(frame_size) + 8) + 24) * 5 / 2;
  return limits;
}

// The capture folder, or the file alone, is renamed in the middle of a run. The file keeps a
// name, so the run goes on into it and close finishes it where it now is: every frame, count
// and index is there. The log names the change.
TEST_F(AVI, RenamedMidRunKeepsEveryFrame) {
  const uint32_t F = 64 * 48;
  const std::string moved_folder = folder + "_moved";
  for (const bool linux_layout : {false, true}) {
    for (const bool whole_folder : {true, false}) {
      SCOPED_TRACE(testing::Message() << "linux " << linux_layout << ", folder " << whole_folder);
      written.clear();
      fs::remove_all(moved_folder);
      fs::create_directories(folder);
      AVI_Processor avi(settings, 64, 48, 0, 1, linux_layout, error, {}, small_riffs(F));
      ASSERT_TRUE(avi.open()) << error;
      const std::string created = avi.file_path();
      const std::string now_at =
          whole_folder ? moved_folder + "/" + fs::path(created).filename().string()
                       : folder + "/Renamed.avi";
      Log_Capture log;
      write_frames(avi, 15);
      fs::rename(whole_folder ? folder : created, whole_folder ? moved_folder : now_at);
      write_frames(avi, 16);
      ASSERT_TRUE(avi.close(31)) << error;
      EXPECT_NE(log.take().find("[OUTPUT] The AVI file " + created + " was renamed or moved"),
                std::string::npos);
      EXPECT_FALSE(avi.output_lost());
      check_readers(now_at, F, "Y800", 64, 48);
      check_header_counts(now_at, F, 10);
      EXPECT_EQ(Avi_Reader(now_at).riffs().size(), 4u);
    }
  }
}

// Where the file system reports no link counts, a file gone from its path counts as lost, as
// if its folder had been deleted: nothing else tells. Whatever then ends the run, the next
// frame or close, the file is finished before it is closed: one that was only moved holds the
// frames stored before, with its counts and indexes.
TEST_F(AVI, MissingFromItsPathWithoutLinkCountsIsFinished) {
  const uint32_t F = 64 * 48;
  const std::string moved_folder = folder + "_moved";
  for (const bool linux_layout : {false, true}) {
    for (const bool ended_by_a_frame : {true, false}) {
      SCOPED_TRACE(testing::Message() << "linux " << linux_layout << ", by a frame "
                                      << ended_by_a_frame);
      written.clear();
      fs::remove_all(moved_folder);
      fs::create_directories(folder);
      Sim::Sim_File_System disk;
      disk.no_link_counts = true;
      AVI_Processor avi(settings, 64, 48, 0, 1, linux_layout, error, {&disk, nullptr},
                        small_riffs(F));
      ASSERT_TRUE(avi.open()) << error;
      const std::string lost = no_longer_at_its_path("AVI", avi.file_path());
      const std::string now_at = moved_folder + "/" + fs::path(avi.file_path()).filename().string();
      write_frames(avi, 15);
      fs::rename(folder, moved_folder);
      if (ended_by_a_frame) {
        const auto extra = frame_bytes(F, 15);
        EXPECT_FALSE(avi.write_frame8(reinterpret_cast<const uint8_t*>(extra.data())));
        EXPECT_EQ(error, lost);
        error.clear();
      }
      EXPECT_FALSE(avi.close(15));
      EXPECT_EQ(error, lost);
      EXPECT_TRUE(avi.output_lost());
      check_readers(now_at, F, "Y800", 64, 48);
      check_header_counts(now_at, F, 10);
    }
  }
}

TEST_F(AVI, CloseFailures) {
  {
    Sim::Sim_File_System disk;
    AVI_Processor avi(settings, 64, 48, 0, 1, false, error, {&disk, nullptr});
    ASSERT_TRUE(avi.open());
    const auto frame = frame_bytes(3072, 0);
    ASSERT_TRUE(avi.write_frame8(reinterpret_cast<const uint8_t*>(frame.data())));
    disk.close_errno = EIO;
    EXPECT_FALSE(avi.close(1));
    EXPECT_EQ(error, "AVI Close Error: Input/output error");
  }
  {
    // A file removed while it is written loses its data: the next frame and close say so.
    AVI_Processor avi(settings, 64, 48, 0, 1, false, error);
    ASSERT_TRUE(avi.open());
    fs::remove(avi.file_path());
    const std::string lost = "The AVI file " + avi.file_path() +
                             " was deleted while the capture was writing to it (perhaps with "
                             "its folder), so none of its frames could be kept.";
    const auto frame = frame_bytes(3072, 0);
    EXPECT_FALSE(avi.write_frame8(reinterpret_cast<const uint8_t*>(frame.data())));
    EXPECT_EQ(error, lost);
    EXPECT_EQ(avi.frames_written(), 0);
    error.clear();
    EXPECT_FALSE(avi.close(1));
    EXPECT_EQ(error, lost);
  }
  {
    Sim::Sim_File_System disk;
    AVI_Processor avi(settings, 64, 48, 0, 1, false, error, {&disk, nullptr});
    ASSERT_TRUE(avi.open());
    disk.seek_errno = EIO;
    EXPECT_FALSE(avi.close(0));
    EXPECT_EQ(error, "Unable to set the position to AVIH dwTotalFrames: Input/output error");
  }
}

TEST_F(AVI, HeadThatCannotBeWrittenLeavesNoFile) {
  struct Case {
    int64_t space;
    std::string text;
  };
  const std::string full = "AVI Stream Write Error (No space left on device):";
  const Case cases[] = {{0, full + " String Error 5"},
                        {30, full + " Integer Error 5"},
                        {1000, full + " Integer Error 9"},
                        {32740, full + " Integer Error 1"},
                        {40000, full + " Integer Error 10"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.space);
    Sim::Sim_File_System disk;
    disk.space_left = c.space;
    AVI_Processor avi(settings, 64, 48, 0, 1, false, error, {&disk, nullptr});
    EXPECT_FALSE(avi.open());
    EXPECT_EQ(error, c.text);
    EXPECT_FALSE(fs::exists(avi.file_path()));
  }
}

TEST_F(AVI, WriterDestroyedWithoutCloseFinalisesItsFile) {
  {
    AVI_Processor avi(settings, 64, 48, 0, 1, false, error);
    ASSERT_TRUE(avi.open());
    for (size_t i = 0; i < 4; ++i) {
      written.push_back(frame_bytes(3072, i));
      ASSERT_TRUE(avi.write_frame8(reinterpret_cast<const uint8_t*>(written.back().data())));
    }
  }
  check_readers(path(), 3072, "Y800", 64, 48);
}

// Files past 4 GiB: 64-bit positions in the super index, 32-bit offsets inside each
// segment. The simulated disk leaves holes for the frame data, except for the frames a seek
// is checked on.
TEST_F(AVI, FilesBeyondFourGibibytes) {
  Sim::Sim_File_System disk;
  disk.holes_from_bytes = 1 << 20;
  const uint16_t w = 1920, h = 1080;
  const uint32_t F = uint32_t(w) * h * 3;
  const size_t n = 900;  // about 5.6 GB
  const std::vector<size_t> checked = {5, 400, 899};
  std::vector<std::string> kept;
  {
    AVI_Processor avi(settings, w, h, int32_t(n), 3, false, error, {&disk, nullptr});
    ASSERT_TRUE(avi.open()) << error;
    std::vector<uint8_t> zeros(F);
    for (size_t i = 0; i < n; ++i) {
      const bool real = std::find(checked.begin(), checked.end(), i) != checked.end();
      disk.holes_from_bytes = real ? -1 : (1 << 20);
      if (real) {
        kept.push_back(frame_bytes(F, i));
        ASSERT_TRUE(avi.write_frame8(reinterpret_cast<const uint8_t*>(kept.back().data())));
      } else {
        ASSERT_TRUE(avi.write_frame8(zeros.data())) << error;
      }
    }
    ASSERT_TRUE(avi.close(int32_t(n))) << error;
  }
  Avi_Reader r(path());
  EXPECT_GT(r.file_size, 5ull << 30);
  const auto riffs = r.riffs();
  EXPECT_EQ(riffs.size(), 6u);  // 172 frames per RIFF
  const auto segments = r.segments(F);
  ASSERT_EQ(segments.size(), 2u);  // three RIFFs per segment
  EXPECT_EQ(segments[0].frames + segments[1].frames, n);
  EXPECT_GT(segments[1].index_pos, 1ull << 32);
  // The later standard index follows the last frame.
  EXPECT_EQ(segments[1].index_pos, segments[1].data.back() + F);
  for (size_t k = 0; k < checked.size(); ++k) {
    SCOPED_TRACE(checked[k]);
    const size_t s = checked[k] < segments[0].frames ? 0 : 1;
    const size_t i = s == 0 ? checked[k] : checked[k] - segments[0].frames;
    EXPECT_TRUE(read_range(path(), segments[s].data[i], F) == kept[k]);
    EXPECT_TRUE(ffmpeg_frames(path(), double(checked[k]) / 25.0 + 0.01, 1) == kept[k])
        << "the seek landed elsewhere";
  }
  fs::remove(path());
}

}  // namespace
