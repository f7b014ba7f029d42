// File naming shared by every writer: index padding and wrap, time stamps, colour-plane,
// histogram and raw names, refused name parts, and exclusive creation.

#include <gtest/gtest.h>

#include <string>

#include "Output_Fixture.h"
#include "output/Output_Engine.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"

namespace {

using namespace Output_Test;
using Orvix::Output_Engine;

// The naming base on its own: a writer that stores nothing.
class Naming_Writer final : public Output_Engine {
 public:
  // The writer keeps using the caller's settings after construction: each frame name moves their
  // index on, and a later change to a time stamp option shows in the next name. Settings and clock
  // must therefore outlive it.
  explicit Naming_Writer(User_Settings& settings, Orvix::Output_Clock* clock, bool image = false)
      : Output_Engine({nullptr, clock}) {
    if (image) use_image_naming(settings);
    set_base_name(settings);
  }
  bool write_frame8(const uint8_t*) override { return true; }
  // Builds a name without creating a file. Each call for a frame uses up one index, so asking
  // twice gives two different names.
  std::string next_name(bool suffix = false) {
    make_frame_file_name(suffix);
    return file_name_;
  }
  // Returns the name as it stands after creation, which can be a later one than first tried when
  // files already exist. Empty text means no file could be created.
  std::string create(bool suffix = false) {
    auto file = create_frame_file(suffix);
    return file ? file_name_ : std::string();
  }
  void set_channel(const char* suffix) { channel_suffix_ = suffix; }
};

class Naming : public testing::Test {
 protected:
  // Stamps are local time, so the zone is pinned to make the clock's 22:15:07 UTC read the same
  // everywhere. The zone belongs to the whole process and one test changes it, hence the reset
  // before each.
  void SetUp() override { set_time_zone("UTC0"); }
  Test_Clock clock;
};

TEST_F(Naming, IndexIsSixDigitsAndAdvancesIntoTheSettings) {
  struct Case {
    int32_t index;
    const char* first;
    const char* second;
    // The index left in the settings after two names, which is the one the next frame will take:
    // 99998 names 099998 and 099999, then leaves 0.
    int32_t after;
  };
  const Case cases[] = {
      {41, "000041", "000042", 43},
      {0, "000000", "000001", 2},
      {99998, "099998", "099999", 0},
      {99999, "099999", "000000", 1},
      {123456, "123456", "000000", 1},  // an index from the settings beyond the range
      {-5, "000000", "000001", 2},      // never "-00005"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    auto settings = naming("/data/Capture", ".fits", c.index);
    Naming_Writer writer(settings, &clock);
    EXPECT_EQ(writer.next_name(), std::string("/data/Capture/Jupiter__") + c.first + "__data.fits");
    EXPECT_EQ(writer.next_name(), std::string("/data/Capture/Jupiter__") + c.second + "__data.fits");
    EXPECT_EQ(settings.index, c.after);
  }
}

TEST_F(Naming, TimeStampsInFileNames) {
  auto settings = naming("/home/user/Capture", ".fits");
  settings.run_folder = "/2023-08-14/22-15-03";
  settings.timestamp_toggle = true;
  settings.timestamp_adv = true;
  {
    Naming_Writer writer(settings, &clock);
    EXPECT_EQ(writer.next_name(),
              "/home/user/Capture/2023-08-14/22-15-03/"
              "Jupiter__000041__2023-08-14__22-15-07__data.fits");
    // Date, two underscores and time: 10 + 2 + 8 characters.
    EXPECT_EQ(writer.time_stamp_text().size(), 20u);
  }
  settings.timestamp_adv = false;
  // Both clocks move on, so the seconds go from 07 to 10. The new writer continues at 42 because
  // the count lives in the settings, not in the writer.
  clock.advance(std::chrono::seconds(3));
  Naming_Writer writer(settings, &clock);
  EXPECT_EQ(writer.next_name(),
            "/home/user/Capture/2023-08-14/22-15-03/Jupiter__000042__22-15-10__data.fits");
  EXPECT_EQ(writer.time_stamp_text(), "22-15-10");

  // The stamp is local time.
  set_time_zone("AAA-01:00");
  // A POSIX zone text counts westward, so -01:00 lies one hour east of UTC and 22:15:10 becomes
  // 23:15:10. The run folder is fixed text from the settings and keeps its old time.
  EXPECT_EQ(writer.next_name(),
            "/home/user/Capture/2023-08-14/22-15-03/Jupiter__000043__23-15-10__data.fits");
}

TEST_F(Naming, ColourPlanesTakeOneIndexEach) {
  auto settings = naming("/data/Capture", ".fits");
  Naming_Writer writer(settings, &clock);
  const char* planes[] = {"__R", "__G", "__B"};
  for (int i = 0; i < 3; ++i) {
    writer.set_channel(planes[i]);
    // R, G and B take 41, 42 and 43, with the plane suffix between index and tail. The literal
    // four zeros hold only while the index has two digits.
    EXPECT_EQ(writer.next_name(true), "/data/Capture/Jupiter__0000" + std::to_string(41 + i) +
                                          planes[i] + "__data.fits");
  }
  writer.set_channel("");
  EXPECT_EQ(writer.next_name(), "/data/Capture/Jupiter__000044__data.fits");
}

TEST_F(Naming, RawFileNameSharesTheIndexOfItsFrameFile) {
  auto settings = naming("/data/Capture", ".tif");
  settings.run_folder = "/2023-08-14";
  Naming_Writer writer(settings, &clock);
  // Asking for the raw name reads the index without advancing it, so it has to be asked for before
  // the frame's own name to share its number.
  EXPECT_EQ(writer.get_raw_file_name(), "/data/Capture/2023-08-14/DSLR_RAW/Jupiter-000041__data");
  EXPECT_EQ(settings.index, 41);
  EXPECT_EQ(writer.next_name(), "/data/Capture/2023-08-14/Jupiter__000041__data.tif");
  EXPECT_EQ(settings.index, 42);

  settings.timestamp_toggle = true;
  EXPECT_EQ(writer.get_raw_file_name(),
            "/data/Capture/2023-08-14/DSLR_RAW/Jupiter-000042__22-15-07__data");
}

TEST_F(Naming, SaveFolderEndingInSlashGivesNoDoubleSlash) {
  for (const char* folder : {"/data/Capture/", "/data/Capture//"}) {
    auto settings = naming(folder, ".ser");
    settings.run_folder = "/2023-08-14";
    Naming_Writer writer(settings, &clock);
    EXPECT_EQ(writer.next_name(), "/data/Capture/2023-08-14/Jupiter__000041__data.ser");
    // Asked for after the frame name this time, so it already carries the next index, 42.
    EXPECT_EQ(writer.get_raw_file_name(), "/data/Capture/2023-08-14/DSLR_RAW/Jupiter-000042__data");
  }
}

TEST_F(Naming, SingleImageTakesTheIndexOfTheLastFrameAndLeavesTheIndex) {
  // The settings hold the index of the next frame, so the last frame is one before it: 42 gives
  // 41, and 0 wraps back to 99999.
  for (auto [index, expected] : {std::pair{42, "000041"}, {0, "099999"}, {1, "000000"}}) {
    SCOPED_TRACE(index);
    const std::string folder = fresh_folder("Capture" + std::to_string(index));
    auto settings = naming(folder, ".png", index);
    Naming_Writer writer(settings, &clock, true);
    EXPECT_EQ(writer.create(), folder + "/Jupiter__" + expected + "__histogram.png");
    EXPECT_EQ(settings.index, index);
    // A second image of the same frame does not replace the first.
    EXPECT_NE(writer.create(), folder + "/Jupiter__" + expected + "__histogram.png");
    // Unlike a frame file, an image that finds its name taken does not move the index on.
    EXPECT_EQ(settings.index, index);
  }
}

TEST(Naming_Index, PreviousAndFollowingWrapWithinTheRange) {
  EXPECT_EQ(Output_Engine::previous_index(42), 41);
  EXPECT_EQ(Output_Engine::previous_index(0), 99999);
  EXPECT_EQ(Output_Engine::previous_index(-3), 99999);
  EXPECT_EQ(Output_Engine::following_index(99998), 99999);
  EXPECT_EQ(Output_Engine::following_index(99999), 0);
  EXPECT_EQ(Output_Engine::following_index(-1), 0);
  // A negative index counts as lying before the range, so its follower is 0 and not 1.
  EXPECT_EQ(Output_Engine::following_index(-7), 0);
}

TEST_F(Naming, NamePartsThatLeaveTheFolderAreRefused) {
  // A slash anywhere, a part that is exactly two dots, or a null character is refused. The
  // explicit length 7 keeps the embedded null, which would otherwise end the text at "Jup".
  const std::string refused[] = {"../Jupiter", "a/b", "/", "..", std::string("Jup\0ter", 7)};
  for (const auto& prefix : refused) {
    SCOPED_TRACE(prefix);
    auto settings = naming("/data/Capture", ".ser", 41, prefix);
    // The refusal comes as an exception while the writer is being set up, before any name is made.
    const std::string text = thrown_text([&] { Naming_Writer writer(settings, &clock); });
    EXPECT_NE(text.find("The file name prefix \""), std::string::npos) << text;
    EXPECT_NE(text.find("cannot be used in a file name"), std::string::npos) << text;
  }
  for (const char* fine : {"..Jupiter", ".", "M 42 (Orion)", ""}) {
    auto settings = naming("/data/Capture", ".ser", 41, fine);
    EXPECT_EQ(thrown_text([&] { Naming_Writer writer(settings, &clock); }), "") << fine;
  }
  auto settings = naming("/data/Capture", "/../x", 41);
  EXPECT_NE(thrown_text([&] { Naming_Writer writer(settings, &clock); })
                .find("The file name extension \"/../x\""),
            std::string::npos);
}

TEST_F(Naming, ATakenNameIsNeverOverwritten) {
  const std::string folder = fresh_folder();
  auto settings = naming(folder, ".bmp");
  write_file(folder + "/Jupiter__000041__data.bmp", "earlier capture");
  write_file(folder + "/Jupiter__000042__data.bmp", "earlier capture");
  Naming_Writer writer(settings, &clock);
  Log_Capture log;
  // Indices 41 and 42 are taken, so creation steps twice, logs each step and settles on 43,
  // leaving 44 for the next frame.
  EXPECT_EQ(writer.create(), folder + "/Jupiter__000043__data.bmp");
  const std::string lines = log.take();
  EXPECT_EQ(count_of(lines, "moving on to the next index"), 2u) << lines;
  EXPECT_EQ(settings.index, 44);
  EXPECT_EQ(read_file(folder + "/Jupiter__000041__data.bmp"), "earlier capture");
}

TEST_F(Naming, CreationFailureKeepsTheSystemReason) {
  auto settings = naming(fresh_folder() + "/missing", ".bmp");
  // The naming helper has just created this folder, so it is removed again to make creation fail.
  fs::remove_all(settings.path);
  Naming_Writer writer(settings, &clock);
  // Cleared first so that an error left by earlier calls cannot pass for the one under test. Code
  // that runs after the failed creation must leave errno untouched for the caller to report.
  errno = 0;
  EXPECT_EQ(writer.create(), "");
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
