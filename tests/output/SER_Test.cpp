// SER files checked byte for byte against the layout: the 178-byte header, frames back to
// back, FrameCount, the time-stamp trailer, and what a failing disk leaves behind.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Avi_Reader.h"
#include "Output_Fixture.h"
#include "output/SER_Processor.h"
#include "sim/Sim_File_System.h"
#include "support/Log_Capture.h"

namespace {

using namespace Output_Test;
using Orvix::SER_Processor;

// Ticks are 100 ns long and count from the start of year 1: 719162 days * 86400 s * 10000000 gives
// this value for 1 January 1970.
constexpr int64_t ticks_1970 = 621355968000000000;
const std::string ser_id("\x4C\x55\x43\x41\x4D\x2D\x52\x45\x43\x4F\x52\x44\x45\x52", 14);

// The file read back by the layout alone, independently of the writer.
struct Ser_File {
  std::string bytes;
  uint32_t lu_id, colour_id, little_endian, width, height, depth, frame_count;
  std::string observer, instrument, telescope;
  // The start of the run twice, as local time and as UTC; their difference is the zone offset in
  // ticks.
  int64_t date_time, date_time_utc;

  explicit Ser_File(const std::string& path) : bytes(read_file(path)) {
    // The reads below go up to offset 170 + 8 = 178, so a shorter file is turned away first. gtest
    // reports the exception as a failure of the running test.
    if (bytes.size() < 178) throw std::runtime_error("shorter than a SER header: " + path);
    // Fields follow each other without gaps: seven 32-bit numbers from 14 to 41, three texts of 40
    // bytes from 42 to 161, two 64-bit times from 162 to 177.
    lu_id = le32(bytes, 14);
    colour_id = le32(bytes, 18);
    little_endian = le32(bytes, 22);
    width = le32(bytes, 26);
    height = le32(bytes, 30);
    depth = le32(bytes, 34);
    frame_count = le32(bytes, 38);
    observer = bytes.substr(42, 40);
    instrument = bytes.substr(82, 40);
    telescope = bytes.substr(122, 40);
    date_time = int64_t(le64(bytes, 162));
    date_time_utc = int64_t(le64(bytes, 170));
  }
  // Codes 100 and 101 store three samples per pixel. Every other code counts as one, which
  // includes the Bayer codes 8 and 11, since their colours share one plane.
  size_t planes() const { return colour_id == 100 || colour_id == 101 ? 3 : 1; }
  // Depths above 8 take two bytes a sample: 97 * 31 pixels at code 100 and depth 16 make 3007 * 3
  // * 2 = 18042 bytes.
  size_t frame_bytes() const { return size_t(width) * height * planes() * (depth > 8 ? 2 : 1); }
  std::string frame(size_t i) const { return bytes.substr(178 + i * frame_bytes(), frame_bytes()); }
  // Whatever follows the counted frames. The subtraction is unsigned: a file too short for its own
  // frame count gives a huge number, which matches no expected size.
  size_t trailer_bytes() const { return bytes.size() - 178 - frame_count * frame_bytes(); }
  // Stamps start right behind the last counted frame, so a wrong frame_count or frame size makes
  // this read pixels or run off the end.
  uint64_t stamp(size_t i) const { return le64(bytes, 178 + frame_count * frame_bytes() + 8 * i); }
};

// Copies memory in host byte order, which suits 8-bit frames only; 16-bit samples are compared
// through le16 instead.
std::string as_bytes(const void* data, size_t bytes) {
  return std::string(static_cast<const char*>(data), bytes);
}

class SER : public testing::Test {
 protected:
  void SetUp() override {
    // Set for each test because others choose another zone. In the POSIX notation a minus sign
    // means east of UTC, so local time is one hour ahead.
    set_time_zone("AAA-01:00");  // UTC+01:00
    folder = fresh_folder();
    settings = naming(folder, ".ser");
    // The three names cover the text field's cases: shorter than 40 bytes, empty, and longer than
    // 40.
    settings.observer_name = "Ann";
    settings.camera_name = "";
    settings.telescope_name = "A telescope name of fifty-two characters, cut at 40!";
    settings.ser_time_stamps = false;
  }
  // The four zeros make the six digits of the file name only for two-digit indexes: 41 gives
  // 000041. The default is the first file of a test.
  std::string path(int index = 41) const {
    return folder + "/Jupiter__0000" + std::to_string(index) + "__data.ser";
  }

  std::string folder;
  User_Settings settings;
  Test_Clock clock;
  std::string error;
};

TEST_F(SER, MonoRunMatchesTheLayoutByteForByte) {
  ASSERT_EQ(settings.telescope_name.size(), 52u);
  clock.wall = utc_time(2024, 1, 1, 0, 0, 0, 123);
  // Three frames in one buffer, so everything after the header can be compared in one piece; a gap
  // between frames would shift the rest.
  const auto frames = pattern<uint8_t>(3 * 640 * 480);
  {
    SER_Processor ser(settings, 640, 480, 0, 8, error, {nullptr, &clock});
    EXPECT_EQ(ser.get_container_name(), "SER");
    ASSERT_TRUE(ser.open()) << error;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ser.write_frame8(frames.data() + i * 640 * 480)) << error;
    ASSERT_TRUE(ser.close(3)) << error;
  }
  EXPECT_EQ(settings.index, 42);
  const Ser_File f(path());
  EXPECT_EQ(f.bytes.size(), 178u + 3u * 307200u);
  EXPECT_EQ(f.bytes.substr(0, 14), ser_id);
  EXPECT_EQ(f.lu_id, 0u);
  EXPECT_EQ(f.colour_id, 0u);
  EXPECT_EQ(f.little_endian, 0u);
  EXPECT_EQ(f.width, 640u);
  EXPECT_EQ(f.height, 480u);
  EXPECT_EQ(f.depth, 8u);
  EXPECT_EQ(f.frame_count, 3u);
  EXPECT_EQ(f.observer, "Ann" + std::string(37, ' '));
  EXPECT_EQ(f.instrument, std::string(40, ' '));
  EXPECT_EQ(f.telescope, settings.telescope_name.substr(0, 40));
  // 2024 begins 19723 days after 1970: 621355968000000000 + 19723 * 86400 * 10000000 =
  // 638396640000000000, and 123 ms add 1230000.
  EXPECT_EQ(f.date_time_utc, 638396640001230000);
  // Local time is 3600 s ahead, at 10000000 ticks a second.
  EXPECT_EQ(f.date_time - f.date_time_utc, 36000000000);
  EXPECT_EQ(f.bytes.substr(178), as_bytes(frames.data(), frames.size()));
  keep_artefact(path(), "ser_mono8.ser");
}

TEST_F(SER, TimeStampTrailerHoldsOneUtcStampPerFrame) {
  settings.ser_time_stamps = true;
  const auto frame = pattern<uint8_t>(640 * 480);
  std::vector<int64_t> arrival;
  {
    SER_Processor ser(settings, 640, 480, 0, 8, error, {nullptr, &clock});
    ASSERT_TRUE(ser.open()) << error;
    for (int i = 0; i < 3; ++i) {
      // Steps of 40, 41 and 42 ms differ, so stamps computed from a constant frame interval would
      // not match.
      clock.advance(std::chrono::milliseconds(40 + i));
      // Taken after the step and before the write, as the writer stamps a frame with the clock's
      // time during the call.
      arrival.push_back(SER_Processor::ser_ticks(clock.wall));
      ASSERT_TRUE(ser.write_frame8(frame.data())) << error;
    }
    ASSERT_TRUE(ser.close(3)) << error;
  }
  const Ser_File f(path());
  EXPECT_EQ(f.bytes.size(), 178u + 3u * 307200u + 24u);
  ASSERT_EQ(f.trailer_bytes(), 24u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(int64_t(f.stamp(i)), arrival[i]);
    // One millisecond is 10000 ticks and nothing finer is kept.
    EXPECT_EQ(f.stamp(i) % 10000, 0u);
    if (i > 0) {
      EXPECT_GT(f.stamp(i), f.stamp(i - 1));
    }
  }
  keep_artefact(path(), "ser_mono8_stamps.ser");
}

// Every colour code and depth: ColorID, depth, frame size, LittleEndian 0 and 16-bit samples
// stored little-endian.
TEST_F(SER, ColourCodesAndDepths) {
  struct Case {
    int32_t colour;
    int32_t depth;
    size_t planes;
    const char* artefact;
  };
  const Case cases[] = {{0, 16, 1, "ser_mono16.ser"},      {8, 8, 1, "ser_bayer_rggb8.ser"},
                        {11, 16, 1, "ser_bayer_bggr16.ser"}, {100, 8, 3, "ser_rgb8.ser"},
                        {100, 16, 3, "ser_rgb16.ser"},     {101, 8, 3, "ser_bgr8.ser"}};
  settings.ser_time_stamps = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    SCOPED_TRACE(c.depth);
    const uint16_t w = 97, h = 31;  // odd sizes: nothing is padded
    const size_t samples = size_t(w) * h * c.planes;
    // The writer moves the index on, so the number of this file has to be remembered first.
    const int index = settings.index;
    {
      SER_Processor ser(settings, w, h, c.colour, c.depth, error, {nullptr, &clock});
      ASSERT_TRUE(ser.open()) << error;
      if (c.depth == 8) {
        const auto frame = pattern<uint8_t>(samples, 3);
        ASSERT_TRUE(ser.write_frame8(frame.data())) << error;
        ASSERT_TRUE(ser.write_frame8(frame.data())) << error;
      } else {
        const auto frame = pattern<uint16_t>(samples, 3);
        ASSERT_TRUE(ser.write_frame16(frame.data())) << error;
        ASSERT_TRUE(ser.write_frame16(frame.data())) << error;
      }
      ASSERT_TRUE(ser.close(2)) << error;
    }
    const Ser_File f(path(index));
    EXPECT_EQ(f.colour_id, uint32_t(c.colour));
    EXPECT_EQ(f.depth, uint32_t(c.depth));
    EXPECT_EQ(f.little_endian, 0u);
    EXPECT_EQ(f.frame_count, 2u);
    EXPECT_EQ(f.planes(), c.planes);
    EXPECT_EQ(f.trailer_bytes(), 16u);
    // The second frame starts at 178 + frame_bytes(), so a wrong size or padding after the first
    // frame would show here, not in frame 0.
    const std::string stored = f.frame(1);
    if (c.depth == 8) {
      const auto frame = pattern<uint8_t>(samples, 3);
      EXPECT_EQ(stored, as_bytes(frame.data(), samples));
    } else {
      const auto frame = pattern<uint16_t>(samples, 3);
      ASSERT_EQ(stored.size(), samples * 2);
      size_t wrong = 0;
      // Mismatches are added up so that a broken frame gives one failure and not up to 9021.
      for (size_t i = 0; i < samples; ++i) wrong += le16(stored, 2 * i) != frame[i];
      EXPECT_EQ(wrong, 0u);
    }
    keep_artefact(path(index), c.artefact);
  }
}

TEST_F(SER, FrameSizesOfFullHdFrames) {
  // The size is known from the constructor, without open(). For RGB, 1920 * 1080 * 3 = 6220800,
  // and 16-bit samples double it.
  SER_Processor rgb8(settings, 1920, 1080, 100, 8, error);
  SER_Processor rgb16(settings, 1920, 1080, 100, 16, error);
  SER_Processor bgr8(settings, 1920, 1080, 101, 8, error);
  SER_Processor mono8(settings, 1920, 1080, 0, 8, error);
  EXPECT_EQ(rgb8.frame_bytes(), 6220800u);
  EXPECT_EQ(rgb16.frame_bytes(), 12441600u);
  EXPECT_EQ(bgr8.frame_bytes(), 6220800u);
  EXPECT_EQ(mono8.frame_bytes(), 1920u * 1080u);
}

TEST(SER_Text, FieldsArePaddedOrCutToFortyBytes) {
  EXPECT_EQ(SER_Processor::pad_text_field("Ann", 40), "Ann" + std::string(37, ' '));
  EXPECT_EQ(SER_Processor::pad_text_field("", 40), std::string(40, ' '));
  EXPECT_EQ(SER_Processor::pad_text_field(std::string(40, 'x'), 40), std::string(40, 'x'));
  EXPECT_EQ(SER_Processor::pad_text_field(std::string(52, 'y'), 40), std::string(40, 'y'));
}

TEST(SER_Time, TicksAndZoneOffsets) {
  EXPECT_EQ(SER_Processor::ser_ticks(utc_time(1970, 1, 1, 0, 0, 0)), ticks_1970);
  EXPECT_EQ(SER_Processor::ser_ticks(utc_time(2024, 1, 1, 0, 0, 0, 123)), 638396640001230000);
  // Below a millisecond is dropped.
  EXPECT_EQ(SER_Processor::ser_ticks(utc_time(2024, 1, 1, 0, 0, 0, 123) +
                                     std::chrono::microseconds(999)),
            638396640001230000);
  const auto when = utc_time(2024, 1, 15, 12, 0, 0);
  // The zone strings count hours west of UTC as positive, while utc_offset_seconds counts east as
  // positive, so the signs turn: +05:30 gives -(5.5 * 3600) = -19800 and -05:45 gives 20700.
  const std::pair<const char*, int32_t> zones[] = {
      {"UTC0", 0}, {"AAA-01:00", 3600}, {"BBB+05:30", -19800}, {"CCC-05:45", 20700}};
  for (auto [zone, offset] : zones) {
    set_time_zone(zone);
    EXPECT_EQ(SER_Processor::utc_offset_seconds(when), offset) << zone;
  }
}

TEST_F(SER, LocalTimeWestOfUtc) {
  // Chosen before the writer exists, so that its header times use this zone.
  set_time_zone("BBB+05:30");
  {
    SER_Processor ser(settings, 4, 4, 0, 8, error, {nullptr, &clock});
    ASSERT_TRUE(ser.open()) << error;
    ASSERT_TRUE(ser.close(0)) << error;
  }
  const Ser_File f(path());
  // The offset is -19800 s * 10000000. A run without frames closes normally and leaves the bare
  // header.
  EXPECT_EQ(f.date_time - f.date_time_utc, -198000000000);
  EXPECT_EQ(f.frame_count, 0u);
  EXPECT_EQ(f.bytes.size(), 178u);
}

TEST_F(SER, FileThatCannotBeCreated) {
  settings.path = folder + "/missing";
  SER_Processor ser(settings, 4, 4, 0, 8, error);
  EXPECT_FALSE(ser.open());
  EXPECT_EQ(error, "Unable to open SER container: No such file or directory");
}

TEST_F(SER, FrameOfTheOtherDepthIsRefused) {
  SER_Processor ser8(settings, 4, 4, 0, 8, error);
  ASSERT_TRUE(ser8.open()) << error;
  const std::vector<uint16_t> samples(16);
  EXPECT_FALSE(ser8.write_frame16(samples.data()));
  EXPECT_EQ(error, "Save format not supported for your specific settings.");
  SER_Processor ser16(settings, 4, 4, 0, 16, error);
  ASSERT_TRUE(ser16.open()) << error;
  const std::vector<uint8_t> bytes(16);
  EXPECT_FALSE(ser16.write_frame8(bytes.data()));
  EXPECT_EQ(error, "Save format not supported for your specific settings.");
  EXPECT_EQ(ser8.frames_written() + ser16.frames_written(), 0);
}

// The disk fills up, or the device fails, in the middle of the third frame: the write fails
// with the system's reason, the partial frame is cut off, and close leaves a readable file of
// two frames whose trailer has two stamps.
TEST_F(SER, FailureMidRunLeavesAReadableFile) {
  settings.ser_time_stamps = true;
  const size_t frame_bytes = 320 * 240;
  for (bool full : {true, false}) {
    SCOPED_TRACE(full);
    const int index = settings.index;
    Sim::Sim_File_System disk;
    // Both limits fall at byte 178 + 153600 + 38400 = 192178, half way through the third frame.
    // The first gives the error of a full disk, the second that of a failing device.
    if (full)
      disk.space_left = 178 + 2 * frame_bytes + frame_bytes / 2;
    else
      disk.bytes_before_write_error = 178 + 2 * frame_bytes + frame_bytes / 2;
    const auto frame = pattern<uint8_t>(frame_bytes);
    SER_Processor ser(settings, 320, 240, 0, 8, error, {&disk, &clock});
    ASSERT_TRUE(ser.open()) << error;
    ASSERT_TRUE(ser.write_frame8(frame.data())) << error;
    ASSERT_TRUE(ser.write_frame8(frame.data())) << error;
    EXPECT_FALSE(ser.write_frame8(frame.data()));
    EXPECT_EQ(error, full ? "Frame Write Error 1: No space left on device"
                          : "Frame Write Error 1: Input/output error");
    // Cutting off the partial frame frees 38400 bytes, still half a frame short, so another try on
    // the full disk fails too.
    EXPECT_FALSE(ser.write_frame8(frame.data()));
    // The full disk needs no such help: the cut left room for the 16 bytes of stamps.
    disk.bytes_before_write_error = -1;  // the device recovers for the trailer
    EXPECT_TRUE(ser.close(2)) << error;

    const Ser_File f(path(index));
    EXPECT_EQ(f.frame_count, 2u);
    EXPECT_EQ(f.trailer_bytes(), 16u);
    EXPECT_EQ(f.frame(1), as_bytes(frame.data(), frame_bytes));
    if (full) keep_artefact(path(index), "ser_disk_full.ser");
  }
}

// No room at all for the trailer: the frames stay, the file has no trailer rather than a part
// of one, and the failure is reported.
TEST_F(SER, TrailerThatDoesNotFitIsLeftOut) {
  settings.ser_time_stamps = true;
  const size_t frame_bytes = 64 * 48;
  Sim::Sim_File_System disk;
  // 5 bytes remain after the frames where two stamps need 16. The frame count still reaches the
  // header, because it overwrites bytes already in the file.
  disk.space_left = 178 + 2 * frame_bytes + 5;
  const auto frame = pattern<uint8_t>(frame_bytes);
  {
    SER_Processor ser(settings, 64, 48, 0, 8, error, {&disk, &clock});
    ASSERT_TRUE(ser.open()) << error;
    ASSERT_TRUE(ser.write_frame8(frame.data())) << error;
    ASSERT_TRUE(ser.write_frame8(frame.data())) << error;
    EXPECT_FALSE(ser.close(2));
    EXPECT_EQ(error, "Unable to write the SER time stamps: No space left on device");
  }
  const Ser_File f(path());
  EXPECT_EQ(f.frame_count, 2u);
  EXPECT_EQ(f.bytes.size(), 178u + 2 * frame_bytes);
}

TEST_F(SER, HeaderThatCannotBeWrittenLeavesNoFile) {
  // 100 bytes end inside the instrument text, which covers 82 to 121, so a text write fails. 170
  // bytes end just after the local time, so the UTC time, an integer, fails.
  const std::pair<int64_t, const char*> cases[] = {
      {100, "SER Stream Write Error (No space left on device): String Error 1"},
      {170, "SER Stream Write Error (No space left on device): Integer Error 1"}};
  for (auto [space, text] : cases) {
    Sim::Sim_File_System disk;
    disk.space_left = space;
    SER_Processor ser(settings, 8, 8, 0, 8, error, {&disk, &clock});
    EXPECT_FALSE(ser.open());
    EXPECT_EQ(error, text);
    // The list shows that a file was really created; without it the check below would say nothing
    // about a writer that never got that far.
    ASSERT_EQ(disk.created.size(), 1u);
    EXPECT_FALSE(fs::exists(disk.created[0]));
  }
}

TEST_F(SER, CloseFailures) {
  const auto frame = pattern<uint8_t>(16);
  {
    Sim::Sim_File_System disk;
    // A disk may accept every write and report the fault only at close, so close() has to pass
    // that on too.
    disk.close_errno = EIO;
    SER_Processor ser(settings, 4, 4, 0, 8, error, {&disk, &clock});
    ASSERT_TRUE(ser.open()) << error;
    ASSERT_TRUE(ser.write_frame8(frame.data())) << error;
    EXPECT_FALSE(ser.close(1));
    EXPECT_EQ(error, "SER Close Error: Input/output error");
  }
  {
    Sim::Sim_File_System disk;
    SER_Processor ser(settings, 4, 4, 0, 8, error, {&disk, &clock});
    ASSERT_TRUE(ser.open()) << error;
    // Set after open() so that only the seek back to the header's frame count meets it.
    disk.seek_errno = ESPIPE;
    EXPECT_FALSE(ser.close(0));
    EXPECT_EQ(error, "Unable to write frame countIllegal seek");
    EXPECT_EQ(disk.files_closed, 1);  // no descriptor is left open
  }
  {
    // A file removed while it is written loses its data: the next frame and close say so.
    SER_Processor ser(settings, 4, 4, 0, 8, error, {nullptr, &clock});
    ASSERT_TRUE(ser.open()) << error;
    ASSERT_TRUE(ser.write_frame8(frame.data())) << error;
    // On POSIX systems removing an open file takes away only its name; writes to the descriptor go
    // on succeeding. The writer has to look for the loss itself.
    fs::remove(ser.file_path());
    const std::string lost = "The SER file " + ser.file_path() +
                             " was deleted while the capture was writing to it (perhaps with "
                             "its folder), so none of its frames could be kept.";
    EXPECT_FALSE(ser.write_frame8(frame.data()));
    EXPECT_EQ(error, lost);
    EXPECT_TRUE(ser.output_lost());
    EXPECT_EQ(ser.frames_written(), 1);
    // Emptied so that the text checked next can only come from close().
    error.clear();
    EXPECT_FALSE(ser.close(1));
    EXPECT_EQ(error, lost);
  }
}

// Some file systems report a link count of 0 for every file. That is no removal: the run
// goes on to its end; a file that does lose its name is still noticed, by its path.
TEST_F(SER, LinkCountOfZeroFromTheStartIsNoRemoval) {
  // With replaced, something does exist at the path, so finding a file there is not enough; it has
  // to be the one being written.
  enum class Fate { kept, deleted, replaced };
  const auto frame = pattern<uint8_t>(16);
  for (const Fate fate : {Fate::kept, Fate::deleted, Fate::replaced}) {
    SCOPED_TRACE(int(fate));
    fs::remove_all(folder);
    fs::create_directories(folder);
    settings.index = 41;
    Sim::Sim_File_System disk;
    disk.no_link_counts = true;
    error.clear();
    SER_Processor ser(settings, 4, 4, 0, 8, error, {&disk, &clock});
    ASSERT_TRUE(ser.open()) << error;
    ASSERT_TRUE(ser.write_frame8(frame.data())) << error;
    if (fate != Fate::kept) fs::remove(ser.file_path());
    if (fate == Fate::replaced) write_file(ser.file_path(), "another file");
    if (fate == Fate::kept) {
      ASSERT_TRUE(ser.write_frame8(frame.data())) << error;
      ASSERT_TRUE(ser.close(2)) << error;
      EXPECT_FALSE(ser.output_lost());
      const Ser_File f(path());
      EXPECT_EQ(f.frame_count, 2u);
      EXPECT_EQ(f.frame(1), as_bytes(frame.data(), frame.size()));
    } else {
      EXPECT_FALSE(ser.write_frame8(frame.data()));
      EXPECT_EQ(error, no_longer_at_its_path("SER", ser.file_path()));
      EXPECT_TRUE(ser.output_lost());
      EXPECT_FALSE(ser.close(2));
    }
    if (fate == Fate::replaced) {
      // Ending the run must not touch the foreign file that took over the name.
      EXPECT_EQ(read_file(ser.file_path()), "another file");
    }
  }
}

// The file read back as a whole: `frames` frames, each with its stamp, as the layout and as
// ffprobe read them.
void check_whole_file(const std::string& file, const std::vector<std::vector<uint8_t>>& frames) {
  const Ser_File f(file);
  // A failed ASSERT leaves only this function; the calling test goes on with its next step.
  ASSERT_EQ(f.frame_count, frames.size());
  EXPECT_EQ(f.trailer_bytes(), 8 * frames.size());
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(f.frame(i), as_bytes(frames[i].data(), frames[i].size())) << "frame " << i;
  // ffprobe reads the file with code that shares nothing with Ser_File, so a misreading common to
  // the writer and Ser_File would still show.
  const Probe p = ffprobe(file);
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(p.frames, int(frames.size()));
  EXPECT_EQ(p.header_frames, std::to_string(frames.size()));
}

// The capture folder, or the file alone, is renamed in the middle of a run. The file keeps a
// name, so the run goes on into it and close finishes it where it now is, with every frame and
// stamp. The log names the change. A name that begins as an NFS client's stand-in for a
// deleted file does so too, on a file system that is no NFS.
TEST_F(SER, RenamedMidRunKeepsEveryFrame) {
  settings.ser_time_stamps = true;
  const std::string moved_folder = folder + "_moved";
  for (const auto& [prefix, whole_folder] :
       {std::pair{"Jupiter", true}, {"Jupiter", false}, {".nfsM42", true}}) {
    SCOPED_TRACE(testing::Message() << prefix << ", folder " << whole_folder);
    // A rename onto a folder with files in it fails, so the target of the previous pass goes
    // first; the source folder is made anew because that pass may have moved it away.
    fs::remove_all(moved_folder);
    fs::create_directories(folder);
    settings.prefix = prefix;
    SER_Processor ser(settings, 4, 4, 0, 8, error, {nullptr, &clock});
    ASSERT_TRUE(ser.open()) << error;
    const std::string created = ser.file_path();
    const std::string now_at = whole_folder
                                   ? moved_folder + "/" + fs::path(created).filename().string()
                                   : folder + "/Renamed.ser";
    std::vector<std::vector<uint8_t>> frames;
    Log_Capture log;
    for (unsigned i = 0; i < 31; ++i) {
      // Frames 0 to 14 go in under the old name and 15 to 30 after the change.
      if (i == 15)
        fs::rename(whole_folder ? folder : created, whole_folder ? moved_folder : now_at);
      // Each frame has its own seed, so that a frame lost, doubled or out of order is noticed.
      frames.push_back(pattern<uint8_t>(16, i));
      ASSERT_TRUE(ser.write_frame8(frames.back().data())) << error << " at frame " << i;
    }
    ASSERT_TRUE(ser.close(31)) << error;
    EXPECT_NE(log.take().find("[OUTPUT] The SER file " + created + " was renamed or moved"),
              std::string::npos);
    EXPECT_FALSE(ser.output_lost());
    check_whole_file(now_at, frames);
  }
}

// Where the file system reports no link counts, a file gone from its path counts as lost, as
// if its folder had been deleted: nothing else tells. Whatever then ends the run, the next
// frame or close, the file is finished before it is closed: one that was only moved holds the
// frames stored before, with their stamps.
TEST_F(SER, MissingFromItsPathWithoutLinkCountsIsFinished) {
  settings.ser_time_stamps = true;
  const std::string moved_folder = folder + "_moved";
  for (const bool ended_by_a_frame : {true, false}) {
    SCOPED_TRACE(ended_by_a_frame);
    fs::remove_all(moved_folder);
    fs::create_directories(folder);
    Sim::Sim_File_System disk;
    disk.no_link_counts = true;
    SER_Processor ser(settings, 4, 4, 0, 8, error, {&disk, &clock});
    ASSERT_TRUE(ser.open()) << error;
    const std::string lost = no_longer_at_its_path("SER", ser.file_path());
    const std::string now_at = moved_folder + "/" + fs::path(ser.file_path()).filename().string();
    std::vector<std::vector<uint8_t>> frames;
    for (unsigned i = 0; i < 15; ++i) {
      frames.push_back(pattern<uint8_t>(16, i));
      ASSERT_TRUE(ser.write_frame8(frames.back().data())) << error;
    }
    fs::rename(folder, moved_folder);
    if (ended_by_a_frame) {
      // The refused frame is not added to the file, which keeps 15 frames and 15 * 8 = 120 bytes
      // of stamps.
      EXPECT_FALSE(ser.write_frame8(frames.front().data()));
      EXPECT_EQ(error, lost);
      error.clear();
    }
    EXPECT_FALSE(ser.close(15));
    EXPECT_EQ(error, lost);
    EXPECT_TRUE(ser.output_lost());
    check_whole_file(now_at, frames);
  }
}

TEST_F(SER, FrameCountIsTheFramesStored) {
  settings.ser_time_stamps = true;
  const auto frame = pattern<uint8_t>(16);
  SER_Processor ser(settings, 4, 4, 0, 8, error, {nullptr, &clock});
  ASSERT_TRUE(ser.open()) << error;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ser.write_frame8(frame.data()));
  Log_Capture log;
  // The caller's number is only compared and logged; the header gets the 3 frames stored, and
  // close() still succeeds.
  ASSERT_TRUE(ser.close(5)) << error;
  EXPECT_NE(log.take().find("[SER] The run counted 5 frames, the file holds 3"), std::string::npos);
  const Ser_File f(path());
  EXPECT_EQ(f.frame_count, 3u);
  EXPECT_EQ(f.trailer_bytes(), 24u);
}

TEST_F(SER, WriterDestroyedWithoutCloseFinalisesItsFile) {
  settings.ser_time_stamps = true;
  const auto frame = pattern<uint8_t>(16);
  {
    // The end of the block destroys the writer, and the destructor does what close() would: it
    // stores the frame count and the trailer.
    SER_Processor ser(settings, 4, 4, 0, 8, error, {nullptr, &clock});
    ASSERT_TRUE(ser.open()) << error;
    ASSERT_TRUE(ser.write_frame8(frame.data()));
    ASSERT_TRUE(ser.write_frame8(frame.data()));
  }
  const Ser_File f(path());
  EXPECT_EQ(f.frame_count, 2u);
  EXPECT_EQ(f.trailer_bytes(), 16u);
}

// The stamp table has no fixed size: the trailer always holds FrameCount entries.
TEST_F(SER, MoreThanHalfAMillionStamps) {
  settings.ser_time_stamps = true;
  constexpr int frames = 500003;
  const uint8_t pixel = 7;
  {
    // One-byte frames keep the file small: 178 + 500003 + 4000024 = 4500205 bytes, mostly stamps.
    SER_Processor ser(settings, 1, 1, 0, 8, error, {nullptr, &clock});
    ASSERT_TRUE(ser.open()) << error;
    for (int i = 0; i < frames; ++i) {
      clock.advance(std::chrono::milliseconds(1));
      ASSERT_TRUE(ser.write_frame8(&pixel)) << error;
    }
    ASSERT_TRUE(ser.close(frames)) << error;
  }
  const Ser_File f(path());
  EXPECT_EQ(f.frame_count, uint32_t(frames));
  EXPECT_EQ(f.trailer_bytes(), size_t(frames) * 8);
  // 500002 ms make 5000020000 ticks, more than 32 bits hold.
  EXPECT_EQ(f.stamp(frames - 1) - f.stamp(0), uint64_t(frames - 1) * 10000);
}

// A run past 4 GiB: the frames are holes in a sparse file, so the test takes no disk space,
// but every offset the writer uses beyond 32 bits is real.
TEST_F(SER, FilesBeyondFourGibibytes) {
  settings.ser_time_stamps = true;
  constexpr uint16_t w = 1920, h = 1080;
  constexpr int frames = 700;
  // The cast makes the later products 64-bit; 700 * 6220800 = 4354560000 would not fit a 32-bit
  // int.
  constexpr int64_t frame_bytes = int64_t(w) * h * 3;
  // Stops the build if the run is ever shortened to less than 4 GiB, where it would no longer
  // reach offsets beyond 32 bits.
  static_assert(178 + frames * frame_bytes > (int64_t(1) << 32));
  Sim::Sim_File_System disk;
  // Writes as large as a frame become holes; the header and the 5600-byte trailer are smaller and
  // are really stored.
  disk.holes_from_bytes = frame_bytes;
  const std::vector<uint8_t> frame(size_t(frame_bytes), 0);
  {
    SER_Processor ser(settings, w, h, 100, 8, error, {&disk, &clock});
    ASSERT_TRUE(ser.open()) << error;
    for (int i = 0; i < frames; ++i) {
      clock.advance(std::chrono::milliseconds(10));
      ASSERT_TRUE(ser.write_frame8(frame.data())) << error;
    }
    ASSERT_TRUE(ser.close(frames)) << error;
  }
  const int64_t end_of_frames = 178 + frames * frame_bytes;
  // Ser_File would load more than 4 GB into memory, so only the size, header and trailer are
  // looked at.
  struct stat status {};
  ASSERT_EQ(::stat(path().c_str(), &status), 0);
  EXPECT_EQ(int64_t(status.st_size), end_of_frames + frames * 8);

  const int fd = ::open(path().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  uint8_t header[178];
  ASSERT_EQ(::pread(fd, header, sizeof header, 0), ssize_t(sizeof header));
  const std::string head(reinterpret_cast<char*>(header), sizeof header);
  EXPECT_EQ(le32(head, 38), uint32_t(frames));
  std::vector<uint8_t> trailer(frames * 8);
  ASSERT_EQ(::pread(fd, trailer.data(), trailer.size(), end_of_frames), ssize_t(trailer.size()));
  ::close(fd);
  const std::string tail(reinterpret_cast<char*>(trailer.data()), trailer.size());
  // 10 ms between frames are 100000 ticks. The loop starts at 1 as each stamp is compared with the
  // one before.
  for (int i = 1; i < frames; ++i) ASSERT_EQ(le64(tail, 8 * i) - le64(tail, 8 * (i - 1)), 100000u);
  fs::remove(path());
}

}  // namespace
