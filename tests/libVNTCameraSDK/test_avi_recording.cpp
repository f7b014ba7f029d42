// AVI recordings of a camera session: files read back by ffprobe and byte by byte, the
// provisional header of a running recording (also when the process is killed), the session's
// refusals, every media type of the conversion, the size limit and failed writes.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Vnt_File_Checks.h"
#include "Vnt_Session_Rig.h"
#include "libVNTCameraSDK/src/AviFile.h"
#include "libVNTCameraSDK/src/CameraApi_Session.h"
#include "support/Child_Process.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

using namespace vnt;

namespace {

struct Frame {
  stImageInfo info{};
  std::vector<uint8_t> data;
};

// Builds a frame whose size field matches its format, filled with one byte value. Formats not
// named here take 4 bytes a pixel if bits 16 to 23 of the code say 32, and otherwise 3, so the
// Bayer frame in the refusal test holds 8 * 6 * 3 = 144 bytes.
Frame frame_of(int width, int height, uint32_t format, uint8_t fill) {
  const int bpp = format == CAMERA_MEDIA_TYPE_MONO8                                   ? 1
                  : format == CAMERA_MEDIA_TYPE_MONO12 || format == CAMERA_MEDIA_TYPE_MONO16 ? 2
                  : (format >> 16 & 0xFF) == 32                                        ? 4
                                                                                       : 3;
  Frame f;
  f.info = {width, height, width * height * bpp, format, 0, 0, 0};
  f.data.assign(static_cast<size_t>(f.info.size), fill);
  return f;
}

// One 16-byte index record. In these files the offset counts from the start of the file and points
// at the chunk header, so the first frame has 2048.
struct Index_Entry {
  std::string id;
  uint32_t flags, offset, length;
};

// The idx1 entries of a finished file whose frames end at `movie_end`.
std::vector<Index_Entry> index_of(const std::vector<uint8_t>& bytes, size_t movie_end) {
  std::vector<Index_Entry> entries;
  // A missing index gives an empty list, which the callers catch by checking the number of
  // entries.
  if (text_at(bytes, movie_end, 4) != "idx1") return entries;
  // This length covers the records alone, not the 8 bytes of id and length before them; three
  // frames give 48.
  const uint32_t length = le32_at(bytes, movie_end + 4);
  for (size_t at = movie_end + 8; at < movie_end + 8 + length; at += 16)
    entries.push_back({text_at(bytes, at, 4), le32_at(bytes, at + 4), le32_at(bytes, at + 8),
                       le32_at(bytes, at + 12)});
  return entries;
}

// Members are destroyed in reverse order, so the session, which may still have a recording open,
// goes before the folder. The session has no device behind it: recording needs only pushed frames.
class Vnt_Avi : public ::testing::Test {
 protected:
  int push(const Frame& f) { return session.CameraPushOneFrame(f.data.data(), &f.info); }

  Working_Folder folder;
  CameraControl session{nullptr};
};

// A sink that keeps no bytes: the size limit is reached without writing gigabytes. The
// counts outlive the sink, which the AVI file owns.
struct Counts {
  // The position is where the next write lands; the size is the furthest end reached, or whatever
  // a truncation set.
  uint64_t position = 0, size = 0;
};
class Counting_Output : public Avi_Output {
 public:
  explicit Counting_Output(Counts& counts) : m(counts) {}
  ssize_t Write(const void*, size_t length) override {
    m.position += length;
    // Closing goes back to rewrite the header, and the maximum keeps those writes from lowering
    // the size.
    m.size = std::max(m.size, m.position);
    return static_cast<ssize_t>(length);
  }
  off_t Seek(off_t offset) override {
    m.position = static_cast<uint64_t>(offset);
    return offset;
  }
  int Truncate(off_t length) override {
    // Changes the size but not the position, as ftruncate does, so the writer has to seek before
    // it writes on.
    m.size = static_cast<uint64_t>(length);
    return 0;
  }
  int Close() override { return 0; }

 private:
  Counts& m;
};

// A file in memory that fails the way it is told to.
struct Memory_File {
  // Kept outside the output object, so a test can switch on a failure in the middle of a recording
  // and still read the bytes after the AVI file has been closed and destroyed.
  std::vector<uint8_t> bytes;
  size_t position = 0;
  // A limit on the end position of a write, not on the total written. Rewriting the header
  // therefore still works when the file is full.
  size_t capacity = SIZE_MAX;
  bool fail_seek = false, fail_close = false;
};
class Failing_Output : public Avi_Output {
 public:
  explicit Failing_Output(Memory_File& file) : m(file) {}
  ssize_t Write(const void* data, size_t length) override {
    // A write that does not fit stores nothing at all and sets errno, which the error texts pick
    // up as their reason.
    if (m.position + length > m.capacity) {
      errno = ENOSPC;
      return -1;
    }
    // Grows the file but does not shorten it, so a write after seeking back keeps what lies behind
    // it.
    if (m.bytes.size() < m.position + length) m.bytes.resize(m.position + length);
    std::memcpy(m.bytes.data() + m.position, data, length);
    m.position += length;
    return static_cast<ssize_t>(length);
  }
  off_t Seek(off_t offset) override {
    // The position stays as it was when a seek fails.
    if (m.fail_seek) {
      errno = EIO;
      return -1;
    }
    m.position = static_cast<size_t>(offset);
    return offset;
  }
  int Truncate(off_t length) override {
    m.bytes.resize(static_cast<size_t>(length));
    return 0;
  }
  int Close() override {
    if (m.fail_close) errno = EIO;
    return m.fail_close ? -1 : 0;
  }

 private:
  Memory_File& m;
};

}  // namespace

TEST_F(Vnt_Avi, a_mono_recording_reads_back_in_ffprobe_and_byte_by_byte) {
  // The 7 and 8 do not show up as the picture size; the header checks below find the 64 by 48 of
  // the pushed frames.
  ASSERT_EQ(session.CameraStartRecord("mono.avi", 7, 8, 25), 0);
  EXPECT_TRUE(session.IsRecording());
  const int frames = 3;
  std::vector<Frame> pushed;
  for (int i = 0; i < frames; ++i) {
    Frame f = frame_of(64, 48, CAMERA_MEDIA_TYPE_MONO8, uint8_t(10 * i));
    // Every seventh byte gets a value that depends on its place and on the frame, so swapped
    // frames or shifted pixels would be noticed.
    for (size_t p = 0; p < f.data.size(); p += 7) f.data[p] = uint8_t(p * 13 + i);
    f.data[0] = 200;  // the first pixel of each frame's first row
    ASSERT_EQ(push(f), 0);
    pushed.push_back(f);
  }
  ASSERT_EQ(session.CameraStopRecord(), 0);
  EXPECT_FALSE(session.IsRecording());

  EXPECT_EQ(ffprobe_stream("mono.avi"),
            "codec_name=rawvideo\nwidth=64\nheight=48\npix_fmt=bgr24\nr_frame_rate=25/1\n"
            "nb_read_frames=3\n");

  const auto b = file_bytes("mono.avi");
  const uint32_t chunk = 64 * 48 * 3;
  // The header area takes 2048 bytes, and each frame adds an 8-byte chunk header and 64 * 48 * 3 =
  // 9216 bytes. Three frames end at 29720, where the index begins.
  const size_t movie_end = 2048 + frames * (8 + chunk);
  ASSERT_EQ(b.size(), movie_end + 8 + 16 * frames);
  EXPECT_EQ(text_at(b, 0, 4), "RIFF");
  // A RIFF length leaves out its own 8 bytes of id and length.
  EXPECT_EQ(le32_at(b, 4), b.size() - 8);
  EXPECT_EQ(text_at(b, 8, 4), "AVI ");
  EXPECT_EQ(text_at(b, 12, 4), "LIST");
  // The lists must fit together exactly: this one starts its content at 20, and 20 + 192 = 212 is
  // where the INFO list begins. The stream list inside it ends at the same place, 96 + 116.
  EXPECT_EQ(le32_at(b, 16), 192u);
  EXPECT_EQ(text_at(b, 20, 8), "hdrlavih");
  EXPECT_EQ(le32_at(b, 28), 56u);
  EXPECT_EQ(le32_at(b, 32), 40000u);  // microseconds per frame
  EXPECT_EQ(le32_at(b, 44), 0x110u);  // interleaved, has an index
  EXPECT_EQ(le32_at(b, 48), 3u);
  EXPECT_EQ(le32_at(b, 56), 1u);
  EXPECT_EQ(le32_at(b, 64), 64u);
  EXPECT_EQ(le32_at(b, 68), 48u);
  EXPECT_EQ(text_at(b, 88, 4), "LIST");
  EXPECT_EQ(le32_at(b, 92), 116u);
  EXPECT_EQ(text_at(b, 96, 8), "strlstrh");
  EXPECT_EQ(le32_at(b, 104), 56u);
  EXPECT_EQ(text_at(b, 108, 4), "vids");
  EXPECT_EQ(le32_at(b, 112), 0u);  // handler: the zero FOURCC of "RGB"
  // Scale and rate form a fraction: 25000000 / 1000000 is 25 frames a second.
  EXPECT_EQ(le32_at(b, 128), 1000000u);
  EXPECT_EQ(le32_at(b, 132), 25000000u);
  // The frame count stands in the stream header as well as in the main header at 48, and closing
  // has to fill in both.
  EXPECT_EQ(le32_at(b, 140), 3u);
  EXPECT_EQ(le32_at(b, 148), 0xFFFFFFFFu);
  EXPECT_EQ(text_at(b, 164, 4), "strf");
  EXPECT_EQ(le32_at(b, 172), 40u);
  EXPECT_EQ(le32_at(b, 176), 64u);
  EXPECT_EQ(le32_at(b, 180), 48u);
  EXPECT_EQ(le16_at(b, 184), 1);
  EXPECT_EQ(le16_at(b, 186), 24);
  EXPECT_EQ(le32_at(b, 192), chunk);
  EXPECT_EQ(text_at(b, 212, 4), "LIST");
  // INFO takes 4 bytes, the ISFT header 8 and its text 64, which makes 76 and ends at 296.
  EXPECT_EQ(le32_at(b, 216), 76u);
  EXPECT_EQ(text_at(b, 220, 8), "INFOISFT");
  EXPECT_EQ(le32_at(b, 228), 64u);
  EXPECT_EQ(text_at(b, 296, 4), "JUNK");
  // Padding fills the header area up to the movie list: 304 + 1732 = 2036. This keeps the first
  // frame at 2048 whatever the header holds.
  EXPECT_EQ(le32_at(b, 300), 1732u);
  EXPECT_EQ(text_at(b, 2036, 4), "LIST");
  // Counted from the movi id at 2044 to the end of the last frame; the index lies outside this
  // list.
  EXPECT_EQ(le32_at(b, 2040), movie_end - 2044);
  EXPECT_EQ(text_at(b, 2044, 4), "movi");
  EXPECT_EQ(text_at(b, 2048, 4), "00db");
  EXPECT_EQ(le32_at(b, 2052), chunk);
  // Mono pixels become three equal bytes; rows stay in the order delivered.
  EXPECT_EQ(b[2056], 200);
  EXPECT_EQ(b[2058], 200);
  // The second pixel of frame 0 keeps the fill of 10 * 0, so the 200 covers exactly the three
  // bytes of the first pixel.
  EXPECT_EQ(b[2059], 0);
  const auto index = index_of(b, movie_end);
  ASSERT_EQ(index.size(), 3u);
  for (int i = 0; i < frames; ++i) {
    EXPECT_EQ(index[i].id, "00db");
    // The AVI flag for a key frame; uncompressed frames do not depend on others.
    EXPECT_EQ(index[i].flags, 0x10u);
    EXPECT_EQ(index[i].offset, 2048 + i * (8 + chunk));
    EXPECT_EQ(index[i].length, chunk);
    // The 8 skips the chunk header, and each source pixel is compared with all three of its output
    // bytes.
    for (size_t p = 0; p < 64 * 48; ++p)
      for (size_t k = 0; k < 3; ++k)
        ASSERT_EQ(b[index[i].offset + 8 + 3 * p + k], pushed[i].data[p]) << i << " " << p;
  }
  keep_artefact("mono.avi", "vnt_mono.avi");
}

TEST_F(Vnt_Avi, an_odd_frame_length_gets_a_pad_byte_that_no_length_counts) {
  ASSERT_EQ(session.CameraStartRecord("odd.avi", 0, 0, 10), 0);
  // RIFF chunks start at even positions, so 9 bytes of data take 8 + 9 + 1 = 18 bytes and the
  // second chunk starts at 2048 + 18 = 2066.
  Frame f = frame_of(3, 1, CAMERA_MEDIA_TYPE_BGR8, 0x41);  // 9 bytes
  ASSERT_EQ(push(f), 0);
  ASSERT_EQ(push(f), 0);
  ASSERT_EQ(session.CameraStopRecord(), 0);
  const auto b = file_bytes("odd.avi");
  EXPECT_EQ(le32_at(b, 2052), 9u);
  EXPECT_EQ(b[2048 + 8 + 9], 0);  // the pad byte
  EXPECT_EQ(text_at(b, 2066, 4), "00db");
  const size_t movie_end = 2066 + 18;
  // The chunk and index lengths say 9, but the movie list does take in both pad bytes: 4 + 2 * 18
  // = 40.
  EXPECT_EQ(le32_at(b, 2040), movie_end - 2044);
  const auto index = index_of(b, movie_end);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[0].offset, 2048u);
  EXPECT_EQ(index[1].offset, 2066u);
  EXPECT_EQ(index[0].length, 9u);
  EXPECT_EQ(index[1].length, 9u);
  EXPECT_NE(ffprobe_stream("odd.avi").find("nb_read_frames=2"), std::string::npos);
}

TEST_F(Vnt_Avi, frame_rates_in_the_header) {
  struct Case {
    int32_t rate;
    // Microseconds are 1000000 / rate with the fraction dropped, so 30 gives 33333 and 7 gives
    // 142857. The header rate is the rate times 1000000. Zero and negative rates give 0 in both
    // fields, with no division.
    uint32_t us_per_frame, header_rate;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{-5, 0, 0}, Case{1, 1000000, 1000000},
                        Case{30, 33333, 30000000}, Case{7, 142857, 7000000}}) {
    SCOPED_TRACE(c.rate);
    ASSERT_EQ(session.CameraStartRecord("rate.avi", 0, 0, c.rate), 0);
    ASSERT_EQ(push(frame_of(4, 4, CAMERA_MEDIA_TYPE_MONO8, 1)), 0);
    ASSERT_EQ(session.CameraStopRecord(), 0);
    const auto b = file_bytes("rate.avi");
    EXPECT_EQ(le32_at(b, 32), c.us_per_frame);
    EXPECT_EQ(le32_at(b, 132), c.header_rate);
  }
}

TEST_F(Vnt_Avi, a_recording_without_frames) {
  ASSERT_EQ(session.CameraStartRecord("empty.avi", 0, 0, 25), 0);
  ASSERT_EQ(session.CameraStopRecord(), 0);
  const auto b = file_bytes("empty.avi");
  // Header area and an index header without entries. The RIFF length is 2056 - 8 = 2048, and the
  // movie list holds nothing but its 4-byte id.
  ASSERT_EQ(b.size(), 2048u + 8);
  EXPECT_EQ(le32_at(b, 4), 2048u);
  EXPECT_EQ(le32_at(b, 48), 0u);
  EXPECT_EQ(le32_at(b, 140), 0u);
  EXPECT_EQ(le32_at(b, 2040), 4u);
  EXPECT_EQ(text_at(b, 2044, 4), "movi");
  EXPECT_EQ(text_at(b, 2048, 4), "idx1");
  EXPECT_EQ(le32_at(b, 2052), 0u);
}

TEST_F(Vnt_Avi, a_running_recording_already_has_its_provisional_header) {
  ASSERT_EQ(session.CameraStartRecord("live.avi", 0, 0, 20), 0);
  // Starting only reserves the area with zeros; the picture size becomes known with the frames.
  // Reading the file while it is open also shows that the bytes are not held back in the process.
  EXPECT_EQ(file_bytes("live.avi"), std::vector<uint8_t>(2048, 0));
  const Frame f = frame_of(32, 16, CAMERA_MEDIA_TYPE_RGB8, 9);
  ASSERT_EQ(push(f), 0);
  ASSERT_EQ(push(f), 0);
  const auto b = file_bytes("live.avi");
  ASSERT_EQ(b.size(), 2048u + 2 * (8 + 32 * 16 * 3));
  // Both lengths hold the same placeholder, far larger than the file, and the frame counts stay 0.
  // A reader has to find the frames by walking the chunks.
  EXPECT_EQ(le32_at(b, 4), 0xFEFFF003u);
  EXPECT_EQ(le32_at(b, 2040), 0xFEFFF003u);
  EXPECT_EQ(le32_at(b, 44), 0x110u);
  EXPECT_EQ(le32_at(b, 48), 0u);
  EXPECT_EQ(le32_at(b, 140), 0u);
  EXPECT_EQ(le32_at(b, 64), 32u);
  EXPECT_EQ(text_at(b, 212, 4), "JUNK");
  // The padding covers the place of the INFO list too: 220 + 1816 = 2036. The finished file has 84
  // bytes less padding, which is the INFO list with its header.
  EXPECT_EQ(le32_at(b, 216), 1816u);
  for (size_t i = 220; i < 2036; ++i) ASSERT_EQ(b[i], 0) << i;
  EXPECT_EQ(text_at(b, 2036, 4), "LIST");
  EXPECT_EQ(text_at(b, 2044, 8), "movi00db");
  // Readers take it as it stands.
  EXPECT_NE(ffprobe_stream("live.avi").find("nb_read_frames=2"), std::string::npos);
  ASSERT_EQ(session.CameraStopRecord(), 0);
}

// Runs as the child of the test below: records and then waits to be killed.
TEST(Vnt_Avi_Child, records_until_killed) {
  const char* path = std::getenv("VNT_AVI_KILLED_FILE");
  // In an ordinary run the variable is not set, and without this exit the endless loop below would
  // hang the whole test program.
  if (!path) GTEST_SKIP() << "runs as the child of a_recording_killed_mid_way_stays_readable";
  CameraControl session(nullptr);
  ASSERT_EQ(session.CameraStartRecord(path, 0, 0, 15), 0);
  for (int i = 0; i < 5; ++i) {
    const Frame f = frame_of(40, 30, CAMERA_MEDIA_TYPE_MONO8, uint8_t(i * 40));
    ASSERT_EQ(session.CameraPushOneFrame(f.data.data(), &f.info), 0);
  }
  // The parent waits for this text before it kills, so it must come after the fifth push. The
  // flush is needed because output to a pipe or file stays in the buffer.
  std::printf("RECORDED 5\n");
  std::fflush(stdout);
  // Staying here keeps the stop and the session's destructor from running, so the file is left as
  // the last push made it.
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(Vnt_Avi_Killed, a_recording_killed_mid_way_stays_readable) {
  char self[PATH_MAX] = {};
  // readlink adds no terminator; the zeroed array and the byte held back provide it. The child is
  // this same test program, started again with a filter.
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string path = test_home() + "/killed.avi";
  Child_Options options;
  options.args = {"--gtest_filter=Vnt_Avi_Child.records_until_killed"};
  options.env["VNT_AVI_KILLED_FILE"] = path;
  // SIGKILL cannot be caught, so no handler or destructor gets a chance to finish the file.
  options.signal_to_send = SIGKILL;
  options.ready = [](pid_t, const Child_Result& so_far) {
    return so_far.out.find("RECORDED 5") != std::string::npos;
  };
  const Child_Result r = run_child(self, options);
  ASSERT_FALSE(r.timed_out) << r.out << r.err;
  ASSERT_TRUE(r.signalled) << r.out << r.err;
  EXPECT_EQ(r.signal, SIGKILL);
  const auto b = file_bytes(path);
  ASSERT_EQ(b.size(), 2048u + 5 * (8 + 40 * 30 * 3));
  // The placeholder length proves that the header was not finished, and still all five frames must
  // be found.
  EXPECT_EQ(le32_at(b, 4), 0xFEFFF003u);
  EXPECT_EQ(ffprobe_stream(path),
            "codec_name=rawvideo\nwidth=40\nheight=30\npix_fmt=bgr24\nr_frame_rate=15/1\n"
            "nb_read_frames=5\n");
  keep_artefact(path, "vnt_killed.avi");
}

TEST_F(Vnt_Avi, an_existing_file_is_truncated) {
  write_file("old.avi", std::string(100000, 'w'));
  ASSERT_EQ(session.CameraStartRecord("old.avi", 0, 0, 25), 0);
  EXPECT_EQ(file_bytes("old.avi").size(), 2048u);
  ASSERT_EQ(push(frame_of(4, 4, CAMERA_MEDIA_TYPE_MONO8, 3)), 0);
  ASSERT_EQ(session.CameraStopRecord(), 0);
  const auto b = file_bytes("old.avi");
  // One frame is 4 * 4 * 3 = 48 bytes with an 8-byte header, followed by the index header and one
  // 16-byte entry.
  EXPECT_EQ(b.size(), 2048u + 8 + 48 + 8 + 16);
  // The count runs over the whole file, so the ISFT text in the header must not contain this
  // letter either.
  EXPECT_EQ(std::count(b.begin(), b.end(), 'w'), 0);
}

TEST_F(Vnt_Avi, the_session_refuses_what_it_cannot_record) {
  Vnt_Log_Capture log;
  const Frame f = frame_of(8, 6, CAMERA_MEDIA_TYPE_MONO8, 1);
  EXPECT_EQ(push(f), -1);
  EXPECT_EQ(log.count("[CameraPushOneFrame "), 1u);
  // The log shows the newline as a backslash and an n inside quotes, hence the doubled backslash.
  EXPECT_EQ(log.count("\"the record is not start, push frame to record file failed\\n\""), 1u);
  EXPECT_EQ(session.CameraStopRecord(), -1);
  EXPECT_EQ(log.count("[CameraStopRecord "), 1u);
  // Stopping without a recording logs the same text as pushing, so the total rises to two.
  EXPECT_EQ(log.count("the record is not start, push frame to record file failed"), 2u);

  EXPECT_EQ(session.CameraStartRecord("missing/folder/x.avi", 0, 0, 25), -22);
  EXPECT_EQ(log.count("[CameraStartRecord "), 1u);
  EXPECT_EQ(log.count("\"open avi file failed\\n\""), 1u);
  EXPECT_FALSE(session.IsRecording());

  ASSERT_EQ(session.CameraStartRecord("first.avi", 0, 0, 25), 0);
  ASSERT_EQ(push(f), 0);
  // A second start leaves the running recording alone.
  EXPECT_EQ(session.CameraStartRecord("second.avi", 0, 0, 25), -6);
  // The running recording is checked before the new path is opened, so the refused start leaves no
  // empty file behind.
  EXPECT_FALSE(file_exists("second.avi"));
  // Another size is refused; the first size is still taken afterwards.
  EXPECT_EQ(push(frame_of(8, 7, CAMERA_MEDIA_TYPE_MONO8, 2)), -6);
  EXPECT_EQ(push(frame_of(9, 6, CAMERA_MEDIA_TYPE_MONO8, 2)), -6);
  EXPECT_EQ(log.count("\"frame size error, the width or height of frame is changed.\\n\""), 2u);
  EXPECT_EQ(push(frame_of(8, 6, 0x01080008, 2)), -4);  // Bayer data has no conversion
  Frame short_record = f;
  // One byte less than the 8 * 6 = 48 that this format needs. The size is checked before the
  // pixels are read.
  short_record.info.size = 47;
  EXPECT_EQ(push(short_record), -6);
  EXPECT_EQ(session.CameraPushOneFrame(nullptr, &f.info), -6);
  EXPECT_EQ(push(f), 0);
  ASSERT_EQ(session.CameraStopRecord(), 0);
  EXPECT_EQ(session.CameraStopRecord(), -1);
  const auto b = file_bytes("first.avi");
  // The first and the last push count; the refusals in between left nothing in the file.
  EXPECT_EQ(le32_at(b, 48), 2u);
  EXPECT_EQ(ffprobe_stream("first.avi").find("nb_read_frames=2") != std::string::npos, true);

  // The call layer reaches the same operations.
  EXPECT_EQ(CameraStartRecord(&session, "api.avi", 0, 0, 5), 0);
  EXPECT_EQ(CameraPushOneFrame(&session, f.data.data(), &f.info), 0);
  EXPECT_EQ(CameraStopRecord(&session), 0);
  EXPECT_EQ(le32_at(file_bytes("api.avi"), 48), 1u);
}

TEST_F(Vnt_Avi, every_media_type_of_the_conversion_becomes_blue_green_red) {
  struct Case {
    uint32_t format;
    // The 12 and 16 bit types are little-endian and keep their top 8 bits: 0x0ABC >> 4 is 0xAB,
    // and 0x1234 >> 8 is 0x12. A fourth byte is dropped.
    std::vector<uint8_t> pixel;  // one source pixel
    uint8_t bgr[3];
  };
  const Case cases[] = {
      {CAMERA_MEDIA_TYPE_MONO8, {77}, {77, 77, 77}},
      {CAMERA_MEDIA_TYPE_RGB8, {1, 2, 3}, {3, 2, 1}},
      {CAMERA_MEDIA_TYPE_BGR8, {1, 2, 3}, {1, 2, 3}},
      {CAMERA_MEDIA_TYPE_RGBA8, {1, 2, 3, 4}, {3, 2, 1}},
      {CAMERA_MEDIA_TYPE_BGRA8, {1, 2, 3, 4}, {1, 2, 3}},
      {CAMERA_MEDIA_TYPE_MONO12, {0xBC, 0x0A}, {0xAB, 0xAB, 0xAB}},  // 0x0ABC
      {CAMERA_MEDIA_TYPE_MONO16, {0x34, 0x12}, {0x12, 0x12, 0x12}},  // 0x1234
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Frame f = frame_of(5, 3, c.format, 0);
    for (size_t i = 0; i < f.data.size(); ++i) f.data[i] = c.pixel[i % c.pixel.size()];
    ASSERT_EQ(session.CameraStartRecord("types.avi", 0, 0, 25), 0);
    ASSERT_EQ(push(f), 0);
    ASSERT_EQ(session.CameraStopRecord(), 0);
    const auto b = file_bytes("types.avi");
    // 5 * 3 pixels of 3 bytes. Rows of 15 bytes follow each other directly, without being padded
    // to a multiple of four.
    ASSERT_EQ(le32_at(b, 2052), 45u);
    for (size_t p = 0; p < 15; ++p)
      ASSERT_EQ(0, std::memcmp(b.data() + 2056 + 3 * p, c.bgr, 3)) << p;
    EXPECT_NE(ffprobe_stream("types.avi").find("pix_fmt=bgr24"), std::string::npos);
  }
}

TEST_F(Vnt_Avi, bgr_frames_are_written_as_the_caller_gave_them) {
  ASSERT_EQ(session.CameraStartRecord("bgr.avi", 0, 0, 25), 0);
  Frame bgr = frame_of(6, 4, CAMERA_MEDIA_TYPE_BGR8, 0);
  for (size_t i = 0; i < bgr.data.size(); ++i) bgr.data[i] = uint8_t(i * 7);
  ASSERT_EQ(push(bgr), 0);
  // A converted frame after it uses the conversion buffer of the recording.
  Frame rgb = frame_of(6, 4, CAMERA_MEDIA_TYPE_RGB8, 0);
  for (size_t i = 0; i < rgb.data.size(); ++i) rgb.data[i] = uint8_t(i);
  ASSERT_EQ(push(rgb), 0);
  ASSERT_EQ(session.CameraStopRecord(), 0);
  const auto b = file_bytes("bgr.avi");
  EXPECT_EQ(0, std::memcmp(b.data() + 2056, bgr.data.data(), bgr.data.size()));
  // Skips the header area, the first chunk of 8 + 6 * 4 * 3 bytes and the second chunk header. The
  // source starts 0, 1, 2, so reversed it reads 2, 1, 0.
  const size_t second = 2048 + 8 + 72 + 8;
  EXPECT_EQ(b[second], 2);
  EXPECT_EQ(b[second + 1], 1);
  EXPECT_EQ(b[second + 2], 0);
}

TEST(Vnt_Avi_File, the_size_limit_refuses_a_frame_with_error_1) {
  Counts sink;
  auto file = AviFile::OpenForWriting(std::make_unique<Counting_Output>(sink));
  ASSERT_NE(file, nullptr);
  const std::vector<uint8_t> frame(16u << 20, 0x11);  // 16 MiB
  const uint64_t length = frame.size();
  file->SetVideo(4096, 1365, 10, "RGB");
  // Frames are taken while the finished file, index included, stays below the limit.
  uint64_t expected = 0;
  // The sum is the file so far, an index entry for each frame including the new one, 16 bytes for
  // the headers of the new chunk and of the index, and the new frame itself.
  while (2048 + expected * (8 + length) + 16 * (expected + 1) + 16 + length <= AviFile::kSizeLimit)
    ++expected;
  // Guards the calculation above: with 16 MiB frames the limit has to lie beyond 3 GiB.
  ASSERT_GT(expected, 200u);
  uint64_t taken = 0;
  while (file->WriteVideoFrame(frame.data(), static_cast<int64_t>(length), true) == 0) ++taken;
  EXPECT_EQ(taken, expected);
  EXPECT_EQ(AviFile::LastError(), AviFile::AVI_ERR_SIZELIM);
  EXPECT_EQ(AviFile::ErrorText(), "avilib - AVI file size limit reached");
  EXPECT_EQ(sink.position, 2048 + taken * (8 + length));  // nothing of the refused frame
  // A frame that still fits is taken.
  EXPECT_EQ(file->WriteVideoFrame(frame.data(), 1000, true), 0);
  EXPECT_EQ(file->VideoFrames(), static_cast<int64_t>(taken + 1));
  EXPECT_EQ(AviFile::Close(std::move(file)), 0);
  EXPECT_EQ(sink.size, 2048 + taken * (8 + length) + 8 + 1000 + 8 + 16 * (taken + 1));
  // RIFF lengths are 32 bits wide, so a larger file could not state its own length.
  EXPECT_LT(sink.size, 0xFFFFFFFFu);
}

TEST(Vnt_Avi_File, the_module_error_texts) {
  const char* const texts[] = {
      "avilib - No Error",
      "avilib - AVI file size limit reached",
      "avilib - Error opening AVI file",
      "avilib - Error reading from AVI file",
      "avilib - Error writing to AVI file",
      "avilib - Error writing index (file may still be useable)",
      "avilib - Error closing AVI file",
      "avilib - Operation (read/write) not permitted",
      "avilib - Out of memory (malloc failed)",
      "avilib - Not an AVI file",
      "avilib - AVI file has no header list (corrupted?)",
      "avilib - AVI file has no MOVI list (corrupted?)",
      "avilib - AVI file has no video data",
      "avilib - operation needs an index",
      "avilib - Unkown Error",
  };
  // The place in the array is the error code, so 1 is the size limit. Codes outside the table,
  // negative ones included, get the last text.
  for (int i = 0; i < 15; ++i) EXPECT_STREQ(AviFile::ErrorTextOf(i), texts[i]) << i;
  EXPECT_STREQ(AviFile::ErrorTextOf(15), texts[14]);
  EXPECT_STREQ(AviFile::ErrorTextOf(1000), texts[14]);
  EXPECT_STREQ(AviFile::ErrorTextOf(-1), texts[14]);
}

TEST(Vnt_Avi_File, failed_writes_and_the_error_texts) {
  // An unopenable path.
  EXPECT_EQ(AviFile::OpenForWriting("/nonexistent/folder/x.avi"), nullptr);
  EXPECT_EQ(AviFile::LastError(), AviFile::AVI_ERR_OPEN);
  // The reason is taken from errno when the text is asked for, and the checks in between may
  // change errno, so it is set again just before each call.
  errno = ENOENT;
  EXPECT_EQ(AviFile::ErrorText(), "avilib - Error opening AVI file - No such file or directory");
  ::testing::internal::CaptureStderr();
  errno = ENOENT;
  AviFile::PrintError("record");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "record: avilib - Error opening AVI file\nREASON: No such file or directory\n");

  // No room for the header area.
  Memory_File full;
  // Less than the 2048 bytes of the header area, so opening itself fails.
  full.capacity = 100;
  EXPECT_EQ(AviFile::OpenForWriting(std::make_unique<Failing_Output>(full)), nullptr);
  EXPECT_EQ(AviFile::LastError(), AviFile::AVI_ERR_WRITE);

  // A chunk that does not fit is taken back whole, with its index entry.
  Memory_File sink;
  // After two chunks 50 bytes are left: enough for the 8-byte header of a third, but not for its
  // 100 bytes of data. The index of two frames needs 8 + 32 = 40 and fits once the started chunk
  // is removed.
  sink.capacity = 2048 + 2 * (8 + 100) + 50;
  auto file = AviFile::OpenForWriting(std::make_unique<Failing_Output>(sink));
  ASSERT_NE(file, nullptr);
  file->SetVideo(10, 10, 25, "RGB");
  const std::vector<uint8_t> frame(100, 0x22);
  ASSERT_EQ(file->WriteVideoFrame(frame.data(), 100, true), 0);
  ASSERT_EQ(file->WriteVideoFrame(frame.data(), 100, true), 0);
  EXPECT_EQ(file->WriteVideoFrame(frame.data(), 100, true), -1);
  EXPECT_EQ(AviFile::LastError(), AviFile::AVI_ERR_WRITE);
  // rfind with position 0 tests for a prefix; the reason after it comes from the system.
  EXPECT_EQ(AviFile::ErrorText().rfind("avilib - Error writing to AVI file - ", 0), 0u);
  EXPECT_EQ(file->VideoFrames(), 2);
  EXPECT_EQ(AviFile::Close(std::move(file)), 0);
  const size_t movie_end = 2048 + 2 * 108;
  ASSERT_EQ(sink.bytes.size(), movie_end + 8 + 32);
  EXPECT_EQ(text_at(sink.bytes, movie_end, 4), "idx1");
  EXPECT_EQ(le32_at(sink.bytes, movie_end + 4), 32u);
  EXPECT_EQ(le32_at(sink.bytes, 48), 2u);

  // An index that does not fit: the header says so, and the close reports it.
  sink = Memory_File{};
  // The index needs 8 + 16 bytes and finds 10. The file is cut back to the end of the last frame,
  // and the flag 0x10 for an index is missing from the header.
  sink.capacity = 2048 + 108 + 10;
  file = AviFile::OpenForWriting(std::make_unique<Failing_Output>(sink));
  file->SetVideo(10, 10, 25, "RGB");
  ASSERT_EQ(file->WriteVideoFrame(frame.data(), 100, true), 0);
  EXPECT_EQ(AviFile::Close(std::move(file)), -1);
  EXPECT_EQ(AviFile::LastError(), AviFile::AVI_ERR_WRITE_INDEX);
  EXPECT_EQ(AviFile::ErrorText().rfind("avilib - Error writing index (file may still be useable)", 0),
            0u);
  EXPECT_EQ(sink.bytes.size(), 2048u + 108);
  EXPECT_EQ(le32_at(sink.bytes, 44), 0x100u);
  EXPECT_EQ(le32_at(sink.bytes, 4), 2048u + 108 - 8);

  // A header that cannot be placed.
  sink = Memory_File{};
  file = AviFile::OpenForWriting(std::make_unique<Failing_Output>(sink));
  ASSERT_EQ(file->WriteVideoFrame(frame.data(), 100, true), 0);
  // Set only after the frame is written, so the first seek to fail is the one that closing needs
  // to go back to the header.
  sink.fail_seek = true;
  EXPECT_EQ(AviFile::Close(std::move(file)), -1);
  EXPECT_EQ(AviFile::LastError(), AviFile::AVI_ERR_CLOSE);
  EXPECT_EQ(AviFile::ErrorText().rfind("avilib - Error closing AVI file - ", 0), 0u);

  // Repeating a frame indexes the last chunk again and asks readers to use the index.
  sink = Memory_File{};
  file = AviFile::OpenForWriting(std::make_unique<Failing_Output>(sink));
  // Without an earlier frame there is nothing to repeat.
  EXPECT_EQ(file->DuplicateVideoFrame(), -1);
  file->SetVideo(10, 10, 25, "RGB");
  ASSERT_EQ(file->WriteVideoFrame(frame.data(), 100, true), 0);
  ASSERT_EQ(file->DuplicateVideoFrame(), 0);
  EXPECT_EQ(AviFile::Close(std::move(file)), 0);
  // 0x20 on top of the usual 0x110 tells readers to go by the index, since reading the chunks in
  // turn would show the frame once.
  EXPECT_EQ(le32_at(sink.bytes, 44), 0x130u);
  EXPECT_EQ(le32_at(sink.bytes, 48), 2u);
  // The index follows a single chunk of 108 bytes, so repeating a frame costs one index entry and
  // no picture data.
  const auto entries = index_of(sink.bytes, 2048 + 108);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].offset, entries[0].offset);
}

// Runs as the child of the test below, whose files may grow to a few kilobytes only.
TEST(Vnt_Avi_Child, records_into_a_full_disk) {
  const char* dir = std::getenv("VNT_AVI_FULL_DIR");
  if (!dir) GTEST_SKIP() << "runs as the child of failed_frame_and_index_writes_give_23";
  ASSERT_EQ(::chdir(dir), 0);
  Vnt_Log_Capture log;
  CameraControl session(nullptr);
  const Frame f = frame_of(1000, 1, CAMERA_MEDIA_TYPE_MONO8, 0x33);  // 3008-byte chunks
  // Room for three frames and their index.
  ASSERT_EQ(session.CameraStartRecord("frames.avi", 0, 0, 25), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(session.CameraPushOneFrame(f.data.data(), &f.info), 0);
  EXPECT_EQ(session.CameraPushOneFrame(f.data.data(), &f.info), -23);
  // The second failure matches the first, so a failed push leaves the recording open and in order
  // for the stop below.
  EXPECT_EQ(session.CameraPushOneFrame(f.data.data(), &f.info), -23);
  EXPECT_EQ(log.count("\"write frame to avi file failed\\n\""), 2u);
  EXPECT_TRUE(session.IsRecording());
  EXPECT_EQ(session.CameraStopRecord(), 0);
}

TEST(Vnt_Avi_Killed, failed_frame_and_index_writes_give_23) {
  char self[PATH_MAX] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  // mkdtemp replaces the X characters in place, so the pattern must be a writable array; the
  // pointer it returns refers to that array.
  char pattern[PATH_MAX];
  std::snprintf(pattern, sizeof pattern, "%s/full_XXXXXX", test_home().c_str());
  const char* dir = ::mkdtemp(pattern);
  ASSERT_NE(dir, nullptr);
  Child_Options options;
  options.args = {"--gtest_filter=Vnt_Avi_Child.records_into_a_full_disk"};
  options.env["VNT_AVI_FULL_DIR"] = std::string(dir);
  // The spare 100 bytes are too few for a fourth chunk of 3008, but enough for the index of 8 + 3
  // * 16 = 56.
  options.file_size_limit = 2048 + 3 * 3008 + 100;
  const Child_Result r = run_child(self, options);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  // The exit status alone is not enough: a filter that matches nothing, or a skipped test, also
  // ends with 0.
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
  const std::string path = std::string(dir) + "/frames.avi";
  const auto b = file_bytes(path);
  ASSERT_EQ(b.size(), 2048u + 3 * 3008 + 8 + 48);
  EXPECT_EQ(le32_at(b, 48), 3u);
  EXPECT_EQ(index_of(b, 2048 + 3 * 3008).size(), 3u);
  EXPECT_NE(ffprobe_stream(path).find("nb_read_frames=3"), std::string::npos);
}

TEST(Vnt_Avi_Killed, a_stop_that_cannot_write_the_index_gives_23) {
  // Without room for the index the recording still ends with its final header.
  Working_Folder folder;
  char self[PATH_MAX] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  Child_Options options;
  options.args = {"--gtest_filter=Vnt_Avi_Child.stops_on_a_full_disk"};
  options.env["VNT_AVI_FULL_DIR"] = folder.path();
  // Only 20 bytes are left after three frames, less than the 56 the index needs.
  options.file_size_limit = 2048 + 3 * 3008 + 20;
  const Child_Result r = run_child(self, options);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
  const auto b = file_bytes(folder.path() + "/frames.avi");
  // Ends exactly after the third frame, with no piece of the index left.
  ASSERT_EQ(b.size(), 2048u + 3 * 3008);
  EXPECT_EQ(le32_at(b, 44), 0x100u);
  EXPECT_EQ(le32_at(b, 48), 3u);
  EXPECT_NE(ffprobe_stream(folder.path() + "/frames.avi").find("nb_read_frames=3"),
            std::string::npos);
}

TEST(Vnt_Avi_Child, stops_on_a_full_disk) {
  const char* dir = std::getenv("VNT_AVI_FULL_DIR");
  if (!dir) GTEST_SKIP() << "runs as the child of a_stop_that_cannot_write_the_index_gives_23";
  ASSERT_EQ(::chdir(dir), 0);
  CameraControl session(nullptr);
  const Frame f = frame_of(1000, 1, CAMERA_MEDIA_TYPE_MONO8, 0x33);
  ASSERT_EQ(session.CameraStartRecord("frames.avi", 0, 0, 25), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(session.CameraPushOneFrame(f.data.data(), &f.info), 0);
  // The failure is reported, but the recording is over all the same, and a further stop would have
  // nothing to finish.
  EXPECT_EQ(session.CameraStopRecord(), -23);
  EXPECT_FALSE(session.IsRecording());
}

TEST(Vnt_Avi_Session, closing_the_session_finishes_its_recording) {
  Rig_Options options;
  options.sensor.media_types = {0x01080008};  // the phase the image processor takes
  Session_Rig rig(options);
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  ASSERT_EQ(s.CameraSetIspOutFormat(CAMERA_MEDIA_TYPE_BGR8), 0);
  ASSERT_EQ(s.CameraPlay(), 0);
  std::vector<uint8_t> buffer(1280 * 960 * 4);
  ASSERT_EQ(s.CameraStartRecord("session.avi", 0, 0, 30), 0);
  int pushed = 0;
  stImageInfo info{};
  // A failed fetch is tried again without counting as a frame, and 200 tries keep a stalled stream
  // from hanging the test.
  for (int tries = 0; tries < 200 && pushed < 4; ++tries) {
    if (s.CameraGetImageToBuffer(buffer.data(), &info, 500) != 0) continue;
    ASSERT_EQ(s.CameraPushOneFrame(buffer.data(), &info), 0);
    ++pushed;
  }
  ASSERT_EQ(pushed, 4);
  // No CameraStopRecord comes before this: closing the rig has to end the recording.
  rig.close();
  const std::string probe = ffprobe_stream(rig.folder.path() + "/session.avi");
  EXPECT_EQ(info.pixelFormat, CAMERA_MEDIA_TYPE_BGR8);
  EXPECT_NE(probe.find("width=" + std::to_string(info.width)), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=4"), std::string::npos) << probe;
}
