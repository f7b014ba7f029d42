// The filter-wheel engine's own part: slot checks, names and ratios, the file "filter_wheel"
// read back as text and read in again, and the table of filter programs.

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/Settings_File.h"
#include "engine/FilterWheel_Engine.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "support/Thrown_Text.h"

namespace {

// The engine with a driver that "connects" a wheel of any slot count.
class Bench_Wheel final : public Orvix::FilterWheel_Engine {
 public:
  void discover() override { set_wheel_names({"KFW", "KFW(ABC)"}); }
  // Only the slot count is set, so the tests meet the engine's own defaults: the name "Filter 1"
  // for slot 0 and a ratio of 1 for every slot.
  void connect(int32_t slots) override { set_slots(static_cast<uint16_t>(slots)); }
  void close() override {}
  int32_t move_to_position(int32_t slot) override { return slot + 1; }
  int32_t get_position() override { return 1; }
};

// The first line of every saved file. One line for each name and one for each ratio follow, so a
// wheel of n slots needs 1 + 2n lines.
const std::string kHeader = "Do not manually edit this file\n";

// Each test gets a new fixture, and so an unconnected wheel, and starts with the settings folder
// in place but no "filter_wheel" in it.
class Filter_Wheel_File : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_config_directory();
    // The result is ignored because a missing file is the state wanted here.
    unlink(path().c_str());
  }
  static std::string path() { return config_file_path("filter_wheel", false); }
  // The folder holds the file and nothing left over from a write.
  static std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    const std::string folder = config_directory();
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // The dot at the end of the prefix keeps "filter_wheel" itself out of the list; only names
        // that go on after it count as remains of a write.
        if (name.rfind("filter_wheel.", 0) == 0) out.push_back(name);
      }
      closedir(d);
    }
    return out;
  }
  Bench_Wheel wheel;
};

TEST_F(Filter_Wheel_File, FiveSlotsWriteTheHeaderTheNamesThenTheRatios) {
  wheel.connect(5);
  const std::vector<std::string> names = {"Red", "Green", "Blue", "L", "Ha"};
  const std::vector<double> ratios = {1, 1.5, 2, 1, 4};
  for (int s = 0; s < 5; ++s) wheel.set_filter(names[s], s, ratios[s]);
  wheel.save_configuration();
  EXPECT_EQ(read_file(path()), kHeader + "Red\nGreen\nBlue\nL\nHa\n1\n1.5\n2\n1\n4\n");
  EXPECT_TRUE(leftovers().empty());
  keep_artefact(path(), "filter_wheel");
}

TEST_F(Filter_Wheel_File, RatiosUseSixSignificantDigitsWithoutTrailingZeros) {
  struct Case {
    double ratio;
    const char* text;
  };
  // Saving can lose digits: 1234567 is written as 1.23457e+06, which reads back as 1234570. The
  // exponent form is used below 0.0001 and from 1000000 on.
  const Case cases[] = {{1.0, "1"},          {1.25, "1.25"},        {1.0 / 3.0, "0.333333"},
                        {2.5e-7, "2.5e-07"}, {1234567.0, "1.23457e+06"}, {0.1, "0.1"},
                        {100.0, "100"}};
  wheel.connect(1);
  for (const Case& c : cases) {
    wheel.set_filter("L", 0, c.ratio);
    wheel.save_configuration();
    EXPECT_EQ(read_file(path()), kHeader + "L\n" + c.text + "\n") << c.ratio;
  }
}

TEST_F(Filter_Wheel_File, NoSlotsWritesTheHeaderLineOnly) {
  wheel.save_configuration();
  EXPECT_EQ(read_file(path()), kHeader);
  // A wheel connected with no slots must save the same file as one that was never connected.
  wheel.connect(0);
  wheel.save_configuration();
  EXPECT_EQ(read_file(path()), kHeader);
}

TEST_F(Filter_Wheel_File, NamesWithBlanksAndRatiosRoundTrip) {
  wheel.connect(3);
  wheel.set_filter("  Hydrogen alpha 7nm ", 0, 4.5);
  // This ratio has just six significant digits, so it survives the text form; 1.0 / 3.0 would come
  // back changed.
  wheel.set_filter("O III", 1, 0.333333);
  wheel.set_filter("Léger", 2, 12);
  wheel.save_configuration();

  // A second wheel does the loading, so the values can only have come from the file. The blanks
  // around the first name must survive, which rules out trimming the lines.
  Bench_Wheel other;
  other.connect(3);
  other.load_configuration();
  EXPECT_EQ(other.get_filter_name(0), "  Hydrogen alpha 7nm ");
  EXPECT_EQ(other.get_filter_name(1), "O III");
  EXPECT_EQ(other.get_filter_name(2), "Léger");
  EXPECT_DOUBLE_EQ(other.get_exposure_ratio(0), 4.5);
  EXPECT_DOUBLE_EQ(other.get_exposure_ratio(1), 0.333333);
  EXPECT_DOUBLE_EQ(other.get_exposure_ratio(2), 12);
  EXPECT_EQ(other.get_last_error(), "");
}

TEST_F(Filter_Wheel_File, AWheelOfManySlotsReadsEveryLine) {
  wheel.connect(20);
  for (int s = 0; s < 20; ++s) wheel.set_filter("F" + std::to_string(s), s, 1 + s * 0.5);
  wheel.save_configuration();
  Bench_Wheel other;
  other.connect(20);
  other.load_configuration();
  EXPECT_EQ(other.get_filter_name(19), "F19");
  EXPECT_DOUBLE_EQ(other.get_exposure_ratio(19), 10.5);
}

TEST_F(Filter_Wheel_File, RatiosThatAreNoNumberAboveZeroReadAsOne) {
  // Six names and six ratio lines make the 13 lines that a wheel of 6 needs; the empty line counts
  // as the ratio of slot 3. A bad ratio therefore does not fail the load, it only becomes 1. In "
  // 2.5x" the leading blanks and the trailing letter are passed over and 2.5 is kept.
  write_file(path(), kHeader + "A\nB\nC\nD\nE\nF\n" + "0\n-2\nabc\n\n  2.5x\nnan\n");
  wheel.connect(6);
  wheel.load_configuration();
  const double expected[] = {1, 1, 1, 1, 2.5, 1};
  for (int s = 0; s < 6; ++s) EXPECT_DOUBLE_EQ(wheel.get_exposure_ratio(s), expected[s]) << s;
  EXPECT_EQ(wheel.get_filter_name(5), "F");
}

TEST_F(Filter_Wheel_File, AFileThatDoesNotFitTheWheelKeepsTheDefaults) {
  struct Case {
    const char* what;
    std::string content;
  };
  // A wheel of 3 needs 7 lines. The first five contents have 1, 4, 11, 40 and 0 lines and fail on
  // that count; the last has exactly 7 and is refused for the "/" in its first name.
  const Case cases[] = {
      {"header only", kHeader},
      {"truncated", kHeader + "Red\nGreen\n1\n"},
      {"written for a wheel of 5", kHeader + "A\nB\nC\nD\nE\n1\n1\n1\n1\n1\n"},
      {"40 lines", [] {
         std::string s = kHeader;
         for (int i = 0; i < 39; ++i) s += "x\n";
         return s;
       }()},
      {"empty", ""},
      {"a name with a folder separator", kHeader + "../../x\nB\nC\n1\n1\n1\n"},
  };
  for (const Case& c : cases) {
    write_file(path(), c.content);
    Bench_Wheel w;
    w.connect(3);
    // A name and ratio that differ from the defaults show that a failed load keeps what was set
    // before, rather than resetting the wheel. The whole file has to be checked before any slot is
    // changed.
    w.set_filter("Kept", 1, 3.0);
    const std::string text = thrown_text([&] { w.load_configuration(); });
    EXPECT_FALSE(text.empty()) << c.what;
    // The same text reaches the caller in two ways, as the exception and as the last error, and
    // the two must agree.
    EXPECT_EQ(w.get_last_error(), text) << c.what;
    EXPECT_EQ(w.get_filter_name(0), "Filter 1") << c.what;
    EXPECT_EQ(w.get_filter_name(1), "Kept") << c.what;
    EXPECT_EQ(w.get_filter_name(2), "Filter 3") << c.what;
    EXPECT_DOUBLE_EQ(w.get_exposure_ratio(0), 1.0) << c.what;
    EXPECT_DOUBLE_EQ(w.get_exposure_ratio(1), 3.0) << c.what;
  }
  // The four lines are the header, two names and one ratio, against 1 + 2 * 3 = 7 needed; both
  // numbers appear in the message.
  write_file(path(), kHeader + "Red\nGreen\n1\n");
  Bench_Wheel w;
  w.connect(3);
  EXPECT_EQ(thrown_text([&] { w.load_configuration(); }),
            "The filter wheel file holds 4 lines where a wheel of 3 slots needs 7; it was "
            "written for another wheel or is incomplete");
}

TEST_F(Filter_Wheel_File, AWindowsLineEndIsNotPartOfTheName) {
  // Every line ends in a carriage return and a line feed. If the carriage return were kept, the
  // name would read "Red\r", which set_filter() would refuse.
  write_file(path(), "Do not manually edit this file\r\nRed\r\n2\r\n");
  wheel.connect(1);
  wheel.load_configuration();
  EXPECT_EQ(wheel.get_filter_name(0), "Red");
  EXPECT_DOUBLE_EQ(wheel.get_exposure_ratio(0), 2.0);
}

TEST_F(Filter_Wheel_File, AMissingFileFailsWithTheSystemsTextAndChangesNothing) {
  wheel.connect(2);
  EXPECT_EQ(thrown_text([&] { wheel.load_configuration(); }), std::strerror(ENOENT));
  EXPECT_EQ(wheel.get_last_error(), std::strerror(ENOENT));
  EXPECT_EQ(wheel.get_filter_name(1), "Filter 2");
}

TEST_F(Filter_Wheel_File, AFailedWriteLeavesTheOldFileWhole) {
  wheel.connect(2);
  wheel.set_filter("Red", 0, 2);
  wheel.save_configuration();
  const std::string before = read_file(path());
  // A folder that cannot be written to: no temporary file, no change.
  const std::string folder = config_directory();
  // Mode 0500 lets the owner list and enter the folder but not create, rename or remove anything
  // in it.
  ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
  wheel.set_filter("Blue", 0, 3);
  const std::string text = thrown_text([&] { wheel.save_configuration(); });
  // The mode is put back before the skip and the checks, as either could leave the test with the
  // folder still locked for the tests that follow.
  chmod(folder.c_str(), 0700);
  // Permission bits do not stop root, so the save above would have succeeded and the checks below
  // would mean nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root writes to any folder";
  EXPECT_EQ(text, std::strerror(EACCES));
  EXPECT_EQ(wheel.get_last_error(), std::strerror(EACCES));
  EXPECT_EQ(read_file(path()), before);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(Filter_Wheel_File, AFailedRenameIsReportedAndLeavesNoTemporaryFile) {
  wheel.connect(1);
  // A folder where the file should be: the complete temporary file cannot replace it.
  ASSERT_EQ(mkdir(path().c_str(), 0700), 0);
  const std::string text = thrown_text([&] { wheel.save_configuration(); });
  // This has to go before the next test, because the unlink() in SetUp() cannot remove a folder.
  rmdir(path().c_str());
  EXPECT_EQ(text, std::strerror(EISDIR));
  EXPECT_TRUE(leftovers().empty());
}

// A wheel set up before any other setting was saved: the folder is made first, private, and
// the file read back; a plain file where the folder should be is reported, not written over.
TEST_F(Filter_Wheel_File, SavingMakesTheMissingSettingsFolder) {
  const std::string folder = test_home() + "/.Orvix";
  // SetUp() has just made this folder, so it is taken away again to reach the state of a first
  // start.
  std::filesystem::remove_all(folder);
  wheel.connect(2);
  wheel.set_filter("Red", 0, 2);
  wheel.save_configuration();
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask 07777 takes in the set-user, set-group and sticky bits as well, so the folder must
  // have exactly the owner's three permissions and nothing else.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // Slot 1 was never set, so its defaults, "Filter 2" and 1, are written like any other values.
  EXPECT_EQ(read_file(path()), kHeader + "Red\nFilter 2\n2\n1\n");
  Bench_Wheel back;
  back.connect(2);
  back.load_configuration();
  EXPECT_EQ(back.get_filter_name(0), "Red");
  EXPECT_EQ(back.get_exposure_ratio(0), 2.0);

  std::filesystem::remove_all(folder);
  write_file(folder, "not a folder");
  EXPECT_EQ(thrown_text([&] { wheel.save_configuration(); }), std::strerror(ENOTDIR));
  EXPECT_EQ(wheel.get_last_error(), std::strerror(ENOTDIR));
  EXPECT_EQ(read_file(folder), "not a folder");
  // The plain file must go before the folder can be made again under the same name.
  std::filesystem::remove(folder);
  ensure_config_directory();
}

TEST_F(Filter_Wheel_File, SlotChecksAndRefusedValues) {
  wheel.connect(4);
  // The values lie just below the range, just past its end (slots run from 0 to 3) and far outside
  // it.
  for (int slot : {-1, 4, 100}) {
    EXPECT_EQ(thrown_text([&] { wheel.get_filter_name(slot); }), "Invalid Filter Index");
    EXPECT_EQ(thrown_text([&] { wheel.get_exposure_ratio(slot); }), "Invalid Filter Index");
    EXPECT_EQ(thrown_text([&] { wheel.set_filter("X", slot, 1); }), "Invalid Filter Index");
  }
  EXPECT_EQ(wheel.get_filter_name(3), "Filter 4");
  EXPECT_DOUBLE_EQ(wheel.get_exposure_ratio(3), 1.0);

  const std::string bad_name = "A filter name cannot contain a line break, \"/\" or a NUL character";
  // Names are stored one to a line, so a line break inside one would move every later line and
  // spoil the line count. The last string needs its length of 3, since without it the constructor
  // would stop at the NUL and pass the valid name "a".
  for (const std::string& name :
       {std::string("R\nG"), std::string("R\rG"), std::string("a/b"), std::string("a\0b", 3)})
    EXPECT_EQ(thrown_text([&] { wheel.set_filter(name, 0, 1); }), bad_name);
  const std::string bad_ratio = "The exposure ratio must be a number greater than 0";
  // A plain test for values of 0 or less would let two of these through: every ordering comparison
  // with NaN is false, and infinity is greater than 0.
  for (double ratio : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(thrown_text([&] { wheel.set_filter("L", 0, ratio); }), bad_ratio) << ratio;
  // Slot 0 still has its defaults, so none of the refused calls stored half of its values, not
  // even where the name "L" was valid and only the ratio was wrong.
  EXPECT_EQ(wheel.get_filter_name(0), "Filter 1");
  EXPECT_DOUBLE_EQ(wheel.get_exposure_ratio(0), 1.0);
}

TEST_F(Filter_Wheel_File, WheelNamesAndTheSwitch) {
  const std::string uninitialised =
      "Some of your filter wheels have not been initialised. The wheels listed have been "
      "correctly setup and should be OK to use.";
  EXPECT_EQ(wheel.get_wheel_count(), 0);
  // Until discover() has filled in the names even index 0 is out of range, and it gives the same
  // text as a bad index does later.
  EXPECT_EQ(thrown_text([&] { wheel.get_wheel_name(0); }), uninitialised);
  wheel.discover();
  EXPECT_EQ(wheel.get_wheel_count(), 2);
  EXPECT_EQ(wheel.get_wheel_name(1), "KFW(ABC)");
  EXPECT_EQ(thrown_text([&] { wheel.get_wheel_name(-1); }), uninitialised);
  EXPECT_EQ(thrown_text([&] { wheel.get_wheel_name(2); }), uninitialised);

  EXPECT_FALSE(wheel.get_use_exposure_ratios());
  wheel.set_use_exposure_ratios(true);
  EXPECT_TRUE(wheel.get_use_exposure_ratios());
}

// The 7 and the true differ from what a deleted step holds, 0 and false, so a copy shows whether
// these fields were really stored or really reset.
Orvix::Filter_Program_Step step(const std::string& name, double ratio = 1.0) {
  Orvix::Filter_Program_Step s;
  s.filter_name = name;
  s.exposure_ratio = ratio;
  s.value = 7;
  s.flag = true;
  return s;
}

// Stores a whole new program of `slots` steps.
void add_whole(Orvix::FilterWheel_Engine& w, int slots, const std::string& name) {
  // The step names join the program's name and the step number, and the ratios count up from 1:
  // "P2" with two slots gives "P20" at 1 and "P21" at 2. The last argument stays 0 for every new
  // program, since without replacement the engine picks the place itself.
  for (int i = 0; i < slots; ++i) w.add_program(step(name + std::to_string(i), i + 1.0), i, false, name, 0);
}

TEST_F(Filter_Wheel_File, AProgramCountsOnceItsLastStepIsStored) {
  wheel.connect(3);
  wheel.allocate_programs();
  wheel.add_program(step("R"), 0, false, "LRGB", 0);
  wheel.add_program(step("G"), 1, false, "LRGB", 0);
  // Two of three steps are stored, so the program is not counted yet. A program has one step for
  // each slot, and storing step 2 completes it.
  EXPECT_EQ(wheel.get_program_count(), 0);
  wheel.add_program(step("B", 2.5), 2, false, "LRGB", 0);
  EXPECT_EQ(wheel.get_program_count(), 1);
  EXPECT_EQ(wheel.get_program_name(0), "LRGB");

  std::vector<Orvix::Filter_Program_Step> copy;
  wheel.copy_program(copy, 0);
  ASSERT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy[2].filter_name, "B");
  EXPECT_DOUBLE_EQ(copy[2].exposure_ratio, 2.5);
  EXPECT_EQ(copy[2].value, 7);
  EXPECT_TRUE(copy[2].flag);
  EXPECT_EQ(copy[2].program_index, 6);

  // Replacing a step changes neither the count nor the other steps.
  wheel.add_program(step("Ha"), 1, true, "LHaB", 0);
  EXPECT_EQ(wheel.get_program_count(), 1);
  wheel.copy_program(copy, 0);
  EXPECT_EQ(copy[1].filter_name, "Ha");
  EXPECT_EQ(copy[0].filter_name, "R");
  // The name passed with a replaced step becomes the name of the whole program.
  EXPECT_EQ(wheel.get_program_name(0), "LHaB");

  EXPECT_EQ(thrown_text([&] { wheel.add_program(step("X"), 3, false, "P", 0); }),
            "Internal error while saving your filter wheel program.");
  EXPECT_EQ(thrown_text([&] { wheel.add_program(step("X"), -1, false, "P", 0); }),
            "Internal error while saving your filter wheel program.");
  // The table has places 0 to 4, so these are the nearest indexes outside it.
  for (int p : {-1, 5})
    EXPECT_EQ(thrown_text([&] { wheel.copy_program(copy, p); }),
              "Internal error while loading your filter wheel program.");
}

TEST_F(Filter_Wheel_File, FiveProgramsAreTheMostEvenWhenReplacing) {
  wheel.connect(2);
  wheel.allocate_programs();
  for (int p = 0; p < 5; ++p) add_whole(wheel, 2, "P" + std::to_string(p));
  EXPECT_EQ(wheel.get_program_count(), 5);
  const std::string full = "Maximum programs reached. Delete a program before adding a new one.";
  // The count is tested before the step index, and before a replacement.
  EXPECT_EQ(thrown_text([&] { wheel.add_program(step("X"), 9, false, "Q", 0); }), full);
  // Step 0 of program 2 exists and could be replaced, but with five programs stored the call is
  // refused all the same; one has to be deleted first.
  EXPECT_EQ(thrown_text([&] { wheel.add_program(step("X"), 0, true, "Q", 2); }), full);
  std::vector<Orvix::Filter_Program_Step> copy;
  wheel.copy_program(copy, 2);
  // This is step 0 of program "P2", still unchanged after the refused replacement.
  EXPECT_EQ(copy[0].filter_name, "P20");
}

TEST_F(Filter_Wheel_File, DeletionResetsAProgramAndANewOneTakesTheLowestFreeIndex) {
  wheel.connect(2);
  wheel.allocate_programs();
  for (int p = 0; p < 3; ++p) add_whole(wheel, 2, "P" + std::to_string(p));
  wheel.delete_program(0);
  EXPECT_EQ(wheel.get_program_count(), 2);
  // Deletion leaves a gap instead of moving the later programs down, so the index of a stored
  // program stays valid.
  EXPECT_EQ(wheel.get_program_name(0), "Not Configured");
  std::vector<Orvix::Filter_Program_Step> copy;
  wheel.copy_program(copy, 0);
  for (const auto& s : copy) {
    EXPECT_EQ(s.filter_name, "Not Configured");
    EXPECT_DOUBLE_EQ(s.exposure_ratio, 0.0);
    EXPECT_EQ(s.value, 0);
    EXPECT_FALSE(s.flag);
  }
  // The new program goes into the deleted one's place; program 2 stays as it was.
  add_whole(wheel, 2, "New");
  EXPECT_EQ(wheel.get_program_count(), 3);
  EXPECT_EQ(wheel.get_program_name(0), "New");
  EXPECT_EQ(wheel.get_program_name(2), "P2");
  wheel.copy_program(copy, 2);
  EXPECT_EQ(copy[1].filter_name, "P21");

  // Deleting what was never stored, or deleting twice, leaves the count alone.
  wheel.delete_program(4);
  // The first call takes the count from 3 to 2; the second finds the place already reset and must
  // not lower it again.
  wheel.delete_program(0);
  wheel.delete_program(0);
  EXPECT_EQ(wheel.get_program_count(), 2);
  // An empty place inside the table is accepted without an error, but an index outside the table
  // throws.
  for (int p : {-1, 5}) {
    EXPECT_FALSE(thrown_text([&] { wheel.delete_program(p); }).empty());
    EXPECT_FALSE(thrown_text([&] { wheel.get_program_name(p); }).empty());
  }
}

}  // namespace
