/*
 * Drives load_main_settings and save_main_settings against real files in the test home and checks
 * the records, the stored text and the log lines. Records bundles the three structures that go
 * through one file; the global notice_flags is stored with them, so the fixture sets it back after
 * each test. Many tests save known values, change the text, load it into new Records and compare.
 * with_refusals runs a save on a thread where chosen system calls fail. Tests that need a file of
 * another owner are skipped unless run as root.
 */
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "Settings_Fixture.h"
#include "app/Settings_File.h"
#include "app/User_Settings.h"

namespace {

struct Records {
  User_Settings settings;
  Monitor_Settings monitor;
  Window_Settings window;
  void load() { load_main_settings(settings, monitor, window); }
  void save() { save_main_settings(settings, monitor, window); }
};

// Gives the permission bits without the file type, 0100644 becoming 0644, or -1 when the path
// cannot be examined, which no expected mode equals. stat follows symbolic links, so for a link
// the result is the mode of its target.
int mode_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

std::string settings_path() { return test_home() + "/.Orvix/orvix_settings.conf"; }

// Follows links as mode_of does. A failed call is recorded as a test failure and the zeroed
// structure is returned, so the caller's own comparisons still run.
struct stat status_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

// What a file system, or a process that is not root, refuses.
struct Refusals {
  bool modes = false;         // any change of mode
  bool owners = false;        // any change of owner or group
  bool other_owner = false;   // a change of owner; a change of group alone is let through
};

// Runs `f` on a thread of its own whose calls to set a file's mode or owner fail with EPERM as
// `refused` says: a system call filter on that thread alone, so that the rest of the test
// process is untouched. What `f` throws is thrown here.
void with_refusals(const Refusals& refused, const std::function<void()>& f) {
  // System call numbers depend on the architecture, so that is checked first: on x86-64 the jump
  // skips the allow that follows, elsewhere every call is let through. The call number is then
  // loaded once and stays in the accumulator for all the comparisons added below.
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  // Adds two instructions for one call. Jump distances count from the next instruction: a match
  // goes 0 further, onto the return with EPERM, and a mismatch skips that one and reaches the next
  // comparison.
  const auto refuse = [&](long call) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
  };
  if (refused.modes)
    for (long call : {SYS_fchmod, SYS_fchmodat, SYS_chmod}) refuse(call);
  if (refused.owners)
    for (long call : {SYS_fchown, SYS_fchownat, SYS_chown, SYS_lchown}) refuse(call);
  // This block has to come after the others, because it overwrites the call number in the
  // accumulator that they compare.
  if (refused.other_owner) {
    // fchown with an owner of -1 (the low word of its second argument) changes the group alone.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fchown, 0, 4));
    // Calls other than fchown have jumped over four instructions, from this one on, to the final
    // allow. Adding or removing an instruction in this block means changing that distance of 4.
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])));
    // The comparison is 32 bits wide, so an owner of -1 appears as 0xFFFFFFFF. A match falls onto
    // the allow; any other owner skips it and gets EPERM.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xFFFFFFFFu, 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
  }
  // Calls that matched nothing end here. The kernel does not accept a filter that can run off its
  // end without a return.
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  // Holds a pointer into the vector's storage, so nothing may be added to `program` after this
  // line, and the vector must outlive the worker that installs the filter.
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};

  std::exception_ptr thrown;
  // The worker writes both variables and this thread reads them after join, which orders the
  // accesses without a lock.
  bool filtered = false;
  std::thread worker([&] {
    // A thread without the needed privilege may install a filter only after giving up the gain of
    // new privileges. Neither step can be undone, which is why the thread is used for this one
    // call and then ends.
    filtered = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
               ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
    if (!filtered) return;
    // An exception that left the thread's function would end the whole test program, so it is
    // carried over and thrown again after the join.
    try {
      f();
    } catch (...) {
      thrown = std::current_exception();
    }
  });
  worker.join();
  // A fatal assertion returns from this function only: the calling test is marked as failed but
  // goes on.
  ASSERT_TRUE(filtered) << "the system call filter could not be set";
  if (thrown) std::rethrow_exception(thrown);
}

class Main_Settings : public Settings_Test {
 protected:
  // A first start's empty settings folder beside an empty folder of dotfiles.
  void fresh_folders(const std::string& dotfiles) {
    clean();
    // clean() does not touch the dotfiles, so what an earlier round left there is removed here.
    std::filesystem::remove_all(dotfiles);
    std::filesystem::create_directories(dotfiles);
    std::filesystem::create_directories(folder());
  }
  void TearDown() override {
    // notice_flags is global and outlives the test. A flag left false would change what the next
    // test saves or compares.
    notice_flags.fill(true);
    Settings_Test::TearDown();
  }
};

}  // namespace

TEST_F(Main_Settings, PathsFollowTheHomeFolder) {
  EXPECT_EQ(config_directory(), test_home() + "/.Orvix/");
  // The second argument decides whether ".conf" is added to the name.
  EXPECT_EQ(config_file_path("orvix_settings", true), settings_path());
  EXPECT_EQ(config_file_path("filter_wheel", false), test_home() + "/.Orvix/filter_wheel");
  std::string data;
  auto lines = logged([&] { data = default_data_directory(); });
  EXPECT_EQ(data, test_home() + "/Orvix_DATA");
  EXPECT_EQ(lines, std::vector<std::string>{"[HELPER] By default, data will be saved to: " + data});
  // Asking for the paths must not create either folder; that is left to a later save.
  EXPECT_FALSE(std::filesystem::exists(folder()));
  EXPECT_FALSE(std::filesystem::exists(data));
}

TEST_F(Main_Settings, EmptyHomeStartsOnDefaultsAndFirstSaveCreatesAPrivateFolder) {
  Records r;
  // A missing file makes load throw as well. The type of the exception is what separates a first
  // start from a damaged file, so the narrower type is caught first.
  bool unreadable = false;
  auto lines = logged([&] {
    try {
      r.load();
      ADD_FAILURE() << "read";
    } catch (const Settings_File_Unreadable&) {
      unreadable = true;
    } catch (const std::exception&) {
    }
  });
  EXPECT_FALSE(unreadable) << "a first start, not a damaged file";
  // The default data folder is logged before the read is tried, so it is the first line and the
  // read error, with the system's reason in parentheses, the second.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[HELPER] By default, data will be saved to: " + test_home() + "/Orvix_DATA");
  EXPECT_EQ(lines[1].rfind("[HELPER] Error reading main configuration: ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("(No such file or directory)"), std::string::npos) << lines[1];

  User_Settings expected;
  // The data folder is the one setting that a failed load still fills in; the rest stay as
  // constructed.
  expected.path = test_home() + "/Orvix_DATA";
  EXPECT_EQ(r.settings, expected);
  EXPECT_EQ(r.monitor, Monitor_Settings{});
  EXPECT_EQ(r.window.preview_mode.load(), 0);

  lines = logged([&] { r.save(); });
  EXPECT_EQ(lines, std::vector<std::string>{"[HELPER] Successfully written the main configuration"});
  EXPECT_EQ(mode_of(folder()), 0700);
  // A successful save turns both first-run flags off in the record too, not just in the file, so
  // the corrections tied to them are not made again.
  EXPECT_FALSE(r.settings.fix_timeouts);
  EXPECT_FALSE(r.settings.startup_size);

  const auto file = file_lines(settings_path());
  std::vector<std::string> sections;
  std::vector<std::string> general;
  std::string section;
  // Collects the section lines in order and, for [General] alone, the key names: the text before
  // the equals sign.
  for (const auto& l : file) {
    if (l.front() == '[') {
      section = l;
      sections.push_back(l);
    } else if (section == "[General]") {
      general.push_back(l.substr(0, l.find('=')));
    }
  }
  EXPECT_EQ(sections, (std::vector<std::string>{"[Filename_Parameters]", "[Capture_Parameters]", "[Metadata_SER]",
                                                "[Metadata_FITS]", "[Connection_Monitor]", "[v4l2_buffers]", "[General]",
                                                "[Saturation_Markers]", "[Reticle]", "[FirstRun]"}));
  // 73 keys and 10 section lines without blank lines between them make 83. A new stored key
  // changes the 73 here and in the tests below that count lines or reports.
  EXPECT_EQ(file.size(), 73u + 10u);
  EXPECT_EQ(std::count(general.begin(), general.end(), "roi_msg"), 1);
  ASSERT_EQ(general.size(), 26u);
  EXPECT_EQ(general.front(), "avi_frame_rate");
  // Checks the last seven keys of [General] by name and order.
  EXPECT_EQ(std::vector<std::string>(general.end() - 7, general.end()),
            (std::vector<std::string>{"control_area_size_x", "control_gl_pan_speed", "control_gl_pan_mode", "version_check",
                                      "font_size", "display_units", "preview_screen_mode"}));
  EXPECT_EQ(std::vector<std::string>(file.end() - 3, file.end()),
            (std::vector<std::string>{"[FirstRun]", "fix_timeouts=false", "startup_size=false"}));
  EXPECT_EQ(file[1], "path=" + test_home() + "/Orvix_DATA");
  // The default of 30 seconds is a floating-point field, yet it is written without decimals.
  EXPECT_NE(std::find(file.begin(), file.end(), "run_duration_tlaps_sec=30"), file.end());
}

TEST_F(Main_Settings, AnExistingFolderKeepsItsMode) {
  std::filesystem::create_directories(folder());
  ::chmod(folder().c_str(), 0755);
  Records r;
  // The mode 0700 is for a folder that the save creates itself; one that is already there stays at
  // 0755.
  r.save();
  EXPECT_EQ(mode_of(folder()), 0755);
}

TEST_F(Main_Settings, EveryStoredFieldRoundTrips) {
  Records r;
  User_Settings& s = r.settings;
  s.path = "/data/astro";
  s.prefix = "Jupiter";
  s.extension = ".ser";
  s.observer_name = "A. Observer";
  s.telescope_name = "C11";
  s.camera_name = "Cam 1";
  // Fields the option dialogs set, each at a value they accept other than its default (the
  // ends of the ranges among them)...
  s.fits_colour_type = 1;
  s.file_extension = 2;
  s.index = 99999;
  s.snapshot_index = 0;
  s.snapshot_format = 6;
  s.save_directory_option = 1;
  s.run_duration_tlaps_frames = 0;
  // The largest signed 32-bit number, which has to survive the way to text and back.
  s.run_duration_frames = 2147483647;
  s.run_duration_tlaps_min = 500;
  s.run_duration_min = 7;
  s.run_duration_sec = 0;
  s.run_duration_opt = 3;
  s.avi_frame_rate = 60;
  // ... and the others at distinct values.
  int32_t v = 2;
  // The 17 fields get 2 to 18 in turn. With equal values, two keys that were swapped in the file
  // would go unnoticed.
  for (int32_t* f : {&s.save_options_16bit, &s.save_options_8bit, &s.start_size_x, &s.start_size_y,
                     &s.saturation_colour_red, &s.saturation_colour_green, &s.saturation_colour_blue,
                     &s.reticle_colour_red, &s.reticle_colour_green, &s.reticle_colour_blue, &s.type,
                     &s.dslr_save, &s.bulb_time, &s.control_area_size_x, &s.control_gl_pan_speed,
                     &s.font_size, &s.calibration_frame_format})
    *f = v++;
  s.save_16bit_map = 0;
  s.run_duration_tlaps_sec = 12.5;
  // Flipping makes each flag differ from its default whatever that is, so a flag that is not
  // stored comes back wrong and shows.
  for (bool* f : {&s.timestamp_toggle, &s.save_directory_toggle, &s.timestamp_std, &s.timestamp_adv,
                  &s.start_size_auto, &s.auto_ctrl_group, &s.ser_time_stamps, &s.start_maximised,
                  &s.version_check, &s.display_units, &s.control_gl_pan_mode})
    *f = !*f;
  // Filled by position: adding or moving a member of Monitor_Settings changes which field each
  // value reaches.
  r.monitor = {41, 42, -1, 7, 2, false, true, false};
  r.window.v4l2_buffer_count = 4;
  r.window.v4l2_buffer_save = false;
  r.window.preview_mode = 1;
  // Odd numbers become false and even ones true; 0 and 6 are not in the list and keep their value.
  for (int i : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14}) notice_flags[i] = i % 2 == 0;
  const auto saved_flags = notice_flags;
  r.save();

  EXPECT_NE(read_file(settings_path()).find("\nrun_duration_tlaps_sec=12.5\n"), std::string::npos);

  // The flags are global, so they are set to true before loading. Those found false afterwards can
  // only have come from the file.
  notice_flags.fill(true);
  Records back;
  auto lines = logged([&] { back.load(); });
  EXPECT_EQ(count_starting(lines, key_error_prefix), 0u);
  // The save switched fix_timeouts and startup_size off in r.settings, and the file holds the same
  // values, so the whole records can be compared.
  EXPECT_EQ(back.settings, r.settings);
  EXPECT_EQ(back.monitor, r.monitor);
  EXPECT_EQ(back.window.v4l2_buffer_count, 4);
  EXPECT_FALSE(back.window.v4l2_buffer_save);
  EXPECT_EQ(back.window.preview_mode.load(), 1);
  EXPECT_EQ(notice_flags, saved_flags);
}

// A file saved by another editor, with CR LF or lone CR line ends or a byte-order mark in
// front, holds the same values as the one the program wrote.
TEST_F(Main_Settings, AnyLineEndsAndAByteOrderMarkReadTheSame) {
  Records r;
  r.settings.path = "/data/astro";
  r.settings.prefix = "Saturn";
  r.settings.font_size = 3;
  r.settings.run_duration_tlaps_sec = 12.5;
  r.monitor.timeout_long = 44;
  r.window.v4l2_buffer_count = 7;
  r.window.preview_mode = 1;
  notice_flags[4] = false;
  r.save();
  const std::string written = read_file(settings_path());
  notice_flags.fill(true);

  // Replaces each newline of the saved text by `end`, which gives the same file as another editor
  // would have stored it.
  auto with_ends = [&](const std::string& end) {
    std::string out;
    for (char c : written) out += c == '\n' ? end : std::string(1, c);
    return out;
  };
  const std::string bom = "\xEF\xBB\xBF";
  for (const std::string& content : {with_ends("\r\n"), with_ends("\r"), bom + written,
                                     bom + with_ends("\r\n"), bom + with_ends("\r")}) {
    // Prints just the first 40 bytes, with the line ends escaped, so that a failure shows which of
    // the five forms was read.
    SCOPED_TRACE(testing::PrintToString(content.substr(0, 40)));
    write_file(settings_path(), content);
    Records back;
    auto lines = logged([&] { back.load(); });
    EXPECT_EQ(count_starting(lines, key_error_prefix), 0u);
    EXPECT_EQ(back.settings, r.settings);
    EXPECT_EQ(back.monitor, r.monitor);
    EXPECT_EQ(back.window.v4l2_buffer_count, 7);
    EXPECT_EQ(back.window.preview_mode.load(), 1);
    EXPECT_FALSE(notice_flags[4]);
    // Without this, flag 4 would still be false from this round and the next one would pass
    // without reading it.
    notice_flags.fill(true);
  }
}

TEST_F(Main_Settings, LineBreaksInTextsAreDroppedSoTheFileStaysReadable) {
  Records r;
  // Written as it is, this prefix would put a section line and a font_size line of its own into
  // the file.
  r.settings.prefix = "M31\r\n[General]\nfont_size=3";
  r.settings.observer_name = "Line one\nLine two\n";
  r.settings.font_size = 1;
  r.save();
  Records back;
  auto lines = logged([&] { back.load(); });
  EXPECT_EQ(count_starting(lines, key_error_prefix), 0u);
  // Only the line breaks go; the text on either side of them is joined and the brackets and the
  // equals sign stay.
  EXPECT_EQ(back.settings.prefix, "M31[General]font_size=3");
  EXPECT_EQ(back.settings.observer_name, "Line oneLine two");
  EXPECT_EQ(back.settings.font_size, 1);
}

// A file that is there but cannot be parsed is never written over: it is moved aside before
// the caller goes on with defaults, each damaged file to a name of its own, and the error
// tells the caller that this is no first start.
TEST_F(Main_Settings, UnparsableFilesAreKeptAsideAndReportedAsUnreadable) {
  // Three kinds of damage: a line without an equals sign, a section name that is not closed, and a
  // key without a name.
  const char* const contents[] = {"[General]\nno equals sign here\n", "[General\nfont_size=1\n",
                                  "[General]\n=1\n"};
  std::vector<std::string> kept;
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    write_config("orvix_settings.conf", content);
    Records r;
    // Values other than the defaults show that a failed parse leaves the record alone: both are
    // still there afterwards, and only the path is filled in.
    r.settings.prefix = "Kept";
    r.settings.font_size = 2;
    std::string kept_as;
    auto lines = logged([&] {
      try {
        r.load();
        ADD_FAILURE() << "read";
      } catch (const Settings_File_Unreadable& e) {
        kept_as = e.kept_as();
        EXPECT_EQ(std::string(e.what()).rfind(settings_path() + "(", 0), 0u) << e.what();
      }
    });
    EXPECT_EQ(r.settings.prefix, "Kept");
    EXPECT_EQ(r.settings.font_size, 2);
    EXPECT_EQ(r.settings.path, test_home() + "/Orvix_DATA");
    kept.push_back(kept_as);
    EXPECT_EQ(read_file(kept_as), content);
    // The file was moved and not copied, so its name is free for the save below.
    EXPECT_FALSE(std::filesystem::exists(settings_path()));
    // No error number stands behind a parse error: the parentheses stay empty.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].rfind("[HELPER] Error reading main configuration: ", 0), 0u);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 3), " ()") << lines[1];
    EXPECT_EQ(lines[2], "[HELPER] The unreadable file " + settings_path() + " has been kept as " + kept_as);

    // The defaults written afterwards go into a new file beside it.
    r.save();
    // The 2 was set before the failed load, so the new file holds the caller's values and nothing
    // from the damaged one.
    EXPECT_NE(read_file(settings_path()).find("\nfont_size=2\n"), std::string::npos);
    std::filesystem::remove(settings_path());
  }
  // The kept files stay in place from round to round, so the first gets ".bak" and the next ones
  // ".bak.1" and ".bak.2" instead of replacing it.
  EXPECT_EQ(kept, (std::vector<std::string>{settings_path() + ".bak", settings_path() + ".bak.1",
                                            settings_path() + ".bak.2"}));
}

// A folder where the file should be cannot be read at all: moved aside with what it holds.
TEST_F(Main_Settings, AFolderInPlaceOfTheFileIsUnreadable) {
  // Creates a folder that carries the name of the settings file itself.
  std::filesystem::create_directories(settings_path());
  write_file(settings_path() + "/inside", "x");
  Records r;
  r.settings.prefix = "Kept";
  auto lines = logged([&] { EXPECT_THROW(r.load(), Settings_File_Unreadable); });
  EXPECT_EQ(r.settings.prefix, "Kept");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].rfind("[HELPER] Error reading main configuration: ", 0), 0u);
  EXPECT_NE(lines[1].find("(Is a directory)"), std::string::npos) << lines[1];
  // The folder was renamed as a whole, so the file inside is found under the new name.
  EXPECT_EQ(read_file(settings_path() + ".bak/inside"), "x");
}

// When the file cannot be moved aside (here a plain file stands where the folder should be),
// the caller is told so, and nothing is written over it: the write that follows fails too.
TEST_F(Main_Settings, AnUnreadableFileThatCannotBeMovedStaysAsItWas) {
  // With a plain file at the folder's path, both opening the settings file and moving it aside
  // fail with "Not a directory".
  write_file(folder(), "user data");
  Records r;
  // A starting value that tells two outcomes apart: "unset" means the exception never came, an
  // empty text means it came and the file could not be moved.
  std::string kept_as = "unset";
  auto lines = logged([&] {
    try {
      r.load();
    } catch (const Settings_File_Unreadable& e) {
      kept_as = e.kept_as();
    }
  });
  EXPECT_EQ(kept_as, "");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("(Not a directory)"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "[HELPER] Unable to keep the unreadable file " + settings_path() +
                          " aside: Not a directory");
  EXPECT_THROW(r.save(), std::exception);
  EXPECT_EQ(read_file(folder()), "user data");
  std::filesystem::remove(folder());
}

// Editing the file by hand often leaves a key or a whole section twice. Every value is read:
// a repeated section continues the first, a repeated key takes its last value, and each
// repetition is logged. The next write leaves one line per key.
TEST_F(Main_Settings, RepeatedKeysAndSectionsKeepEveryValue) {
  Records saved;
  saved.settings.path = "/data/astro";
  saved.settings.prefix = "Jupiter";
  saved.settings.font_size = 1;
  saved.settings.reticle_colour_red = 17;
  saved.monitor.timeout_long = 44;
  saved.save();
  const std::string written = read_file(settings_path());
  struct Case {
    std::string added;  // appended to the saved file
    std::function<void(Records&)> expected;  // the saved records, changed as the edit says
    std::vector<std::string> logged;         // the repetition lines, with their line numbers
  };
  const std::string at = " appears again in " + settings_path() + " at line ";
  const Case cases[] = {
      {"[General]\nfont_size=3\n", [](Records& r) { r.settings.font_size = 3; },
       {"[HELPER] The section [General]" + at + "84; its keys are read with those of the first one",
        "[HELPER] The key General.font_size" + at + "85; the last value is used"}},
      {"[Reticle]\ncolour_red=9\ncolour_red=10\n[Filename_Parameters]\nprefix=Saturn\n",
       [](Records& r) {
         r.settings.reticle_colour_red = 10;
         r.settings.prefix = "Saturn";
       },
       {"[HELPER] The section [Reticle]" + at + "84; its keys are read with those of the first one",
        "[HELPER] The key Reticle.colour_red" + at + "85; the last value is used",
        "[HELPER] The key Reticle.colour_red" + at + "86; the last value is used",
        "[HELPER] The section [Filename_Parameters]" + at + "87; its keys are read with those of the first one",
        "[HELPER] The key Filename_Parameters.prefix" + at + "88; the last value is used"}},
      {"[Connection_Monitor]\nunknown_key = 5\n", nullptr,
       {"[HELPER] The section [Connection_Monitor]" + at + "84; its keys are read with those of the first one"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.added);
    write_file(settings_path(), written + c.added);
    Records back;
    auto lines = logged([&] { back.load(); });
    Records expected;
    expected.settings = saved.settings;
    expected.monitor = saved.monitor;
    // Without a function the edit changes nothing: an unknown key is ignored and brings no key
    // error, though its repeated section is still logged.
    if (c.expected) c.expected(expected);
    EXPECT_EQ(back.settings, expected.settings);
    EXPECT_EQ(back.monitor, expected.monitor);
    // A load logs other lines too, so the repetitions are picked out before they are compared with
    // the expected ones, order included.
    std::vector<std::string> repetitions;
    for (const auto& l : lines)
      if (l.find(" appears again in ") != std::string::npos) repetitions.push_back(l);
    EXPECT_EQ(repetitions, c.logged);
    EXPECT_EQ(count_starting(lines, key_error_prefix), 0u);
    EXPECT_EQ(lines.back(), "[HELPER] Successfully read the main configuration");

    back.save();
    const auto file = file_lines(settings_path());
    // The load has merged the repeated parts in memory, so the next save is back at 73 keys and 10
    // sections.
    EXPECT_EQ(file.size(), 73u + 10u);
    EXPECT_EQ(std::count(file.begin(), file.end(), "[General]"), 1);
  }
}

TEST_F(Main_Settings, EmptyFileReportsEveryKeyAndKeepsTheDefaults) {
  // An empty file can be parsed, so load returns normally and does not throw as it does for a
  // missing file.
  write_config("orvix_settings.conf", "");
  Records r;
  auto lines = logged([&] { r.load(); });
  // One report for each stored key. The settings still equal the defaults afterwards, so a missing
  // key leaves its field as it was.
  EXPECT_EQ(count_starting(lines, key_error_prefix), 73u);
  EXPECT_EQ(lines.back(), "[HELPER] Successfully read the main configuration");
  User_Settings expected;
  expected.path = test_home() + "/Orvix_DATA";
  EXPECT_EQ(r.settings, expected);
  EXPECT_EQ(r.monitor, Monitor_Settings{});
}

TEST_F(Main_Settings, SingleKeysFallBackOrAreCorrected) {
  struct Case {
    const char* content;
    // Runs on the records before the load, to show what a field keeps when its key is bad or
    // missing; may be null.
    std::function<void(Records&)> before;
    std::function<void(const Records&)> check;
    std::size_t key_errors_beyond_missing;  // reports for keys that are present but bad
    bool timeouts_line;
  };
  // A value that does not convert, or is too large for 32 bits, leaves the field as it was: "big"
  // keeps the 2 set beforehand. In save_16bit_map anything other than 0 becomes 1, so 7 and -3
  // both load as 1. Flags accept 0 and 1 as well as true and false, but not "yes".
  const Case cases[] = {
      {"[General]\nfont_size=big\n", [](Records& r) { r.settings.font_size = 2; },
       [](const Records& r) { EXPECT_EQ(r.settings.font_size, 2); }, 1, true},
      {"[General]\nfont_size=99999999999\n", nullptr, [](const Records& r) { EXPECT_EQ(r.settings.font_size, 0); }, 1,
       true},
      {"[Capture_Parameters]\nsave_16bit_map=7\n", nullptr,
       [](const Records& r) { EXPECT_EQ(r.settings.save_16bit_map, 1); }, 0, true},
      {"[Capture_Parameters]\nsave_16bit_map=-3\n", nullptr,
       [](const Records& r) { EXPECT_EQ(r.settings.save_16bit_map, 1); }, 0, true},
      {"[Capture_Parameters]\nsave_16bit_map=0\n", nullptr,
       [](const Records& r) { EXPECT_EQ(r.settings.save_16bit_map, 0); }, 0, true},
      {"[General]\nversion_check=0\ndisplay_units=1\n", nullptr,
       [](const Records& r) {
         EXPECT_FALSE(r.settings.version_check);
         EXPECT_TRUE(r.settings.display_units);
       },
       0, true},
      {"[General]\nversion_check=yes\n", nullptr, [](const Records& r) { EXPECT_TRUE(r.settings.version_check); }, 1,
       true},
      {"[Capture_Parameters]\nrun_duration_tlaps_sec=2.5x\n", nullptr,
       [](const Records& r) { EXPECT_EQ(r.settings.run_duration_tlaps_sec, 30.0); }, 1, true},
      {"[Connection_Monitor]\ntimeout_long=10\ntimeout_short=5\n[FirstRun]\nfix_timeouts=true\n", nullptr,
       [](const Records& r) {
         // With fix_timeouts on, the stored 10 and 5 are raised to 20 and 8.
         EXPECT_EQ(r.monitor.timeout_long, 20);
         EXPECT_EQ(r.monitor.timeout_short, 8);
       },
       0, true},
      {"[Connection_Monitor]\ntimeout_long=11\ntimeout_short=6\n[FirstRun]\nfix_timeouts=true\n", nullptr,
       [](const Records& r) {
         // 11 and 6 are kept although fix_timeouts is on, so the correction stops at 10 and 5. The
         // log line is expected here as well: it goes with the flag.
         EXPECT_EQ(r.monitor.timeout_long, 11);
         EXPECT_EQ(r.monitor.timeout_short, 6);
       },
       0, true},
      {"[Connection_Monitor]\ntimeout_long=5\ntimeout_short=5\n[FirstRun]\nfix_timeouts=false\n", nullptr,
       [](const Records& r) {
         // With fix_timeouts off, even 5 and 5 are left as stored and no line about the time-outs
         // is logged.
         EXPECT_EQ(r.monitor.timeout_long, 5);
         EXPECT_EQ(r.monitor.timeout_short, 5);
       },
       0, false},
      {"[General]\nstart_maximised=false\nstart_size_auto=false\n[FirstRun]\nstartup_size=true\n", nullptr,
       [](const Records& r) {
         // startup_size=true overrides the two values stored as false in the same file; in the
         // next case it is false and the stored value holds.
         EXPECT_TRUE(r.settings.start_maximised);
         EXPECT_TRUE(r.settings.start_size_auto);
       },
       0, true},
      {"[General]\nstart_maximised=false\n[FirstRun]\nstartup_size=false\n", nullptr,
       [](const Records& r) { EXPECT_FALSE(r.settings.start_maximised); }, 0, true},
      {"[General]\nfont_size=1\n", [](Records& r) { r.window.preview_mode = 1; },
       [](const Records& r) { EXPECT_EQ(r.window.preview_mode.load(), 1); }, 0, true},
      {"[Filename_Parameters]\npath=\n", nullptr,
       [](const Records& r) { EXPECT_EQ(r.settings.path, test_home() + "/Orvix_DATA"); }, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    write_config("orvix_settings.conf", c.content);
    Records r;
    if (c.before) c.before(r);
    auto lines = logged([&] { r.load(); });
    c.check(r);
    std::size_t present = 0;
    // Counts the equals signs, one for each key in these texts, to learn how many keys are
    // present.
    for (const char* p = c.content; *p; ++p) present += *p == '=';
    // Missing keys are reported along with bad ones. For "font_size=big" that is 73 - 1 + 1 = 73
    // reports; for the first time-out case, with three good keys, 73 - 3 = 70.
    EXPECT_EQ(count_starting(lines, key_error_prefix), 73u - present + c.key_errors_beyond_missing);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "[HELPER] Increased connection monitor default timeouts, long is now 20, short is now 8"),
              c.timeouts_line ? 1 : 0);
    EXPECT_EQ(lines.back(), "[HELPER] Successfully read the main configuration");
  }
}

// A value the option dialogs would refuse is replaced by the field's default (not by what the
// field held before), with one line naming the key; values at the ends of what the dialogs
// accept are kept.
TEST_F(Main_Settings, OutOfRangeValuesTakeTheirDefaults) {
  // This letter takes two bytes in UTF-8. Thirty of them are 60 bytes and are accepted, while 31
  // plain letters are refused: the limit counts characters, not bytes.
  const std::string e_acute = "\xC3\xA9";
  std::string thirty_accents;
  for (int i = 0; i < 30; ++i) thirty_accents += e_acute;
  struct Case {
    std::string section, key, value;
    bool refused;
    std::function<void(const Records&)> check;
  };
  // Fresh records that supply the expected defaults; the checks below refer to them.
  const User_Settings d;
  const Monitor_Settings dm;
  // Many rows sit at the edge of a range: index keeps 99999 and refuses 100000, a time-out for the
  // connection keeps -1 and refuses -2. Two dots alone are refused as a prefix, but "M42..core" is
  // kept. The text with a null character is built with its length, since a plain literal would end
  // at the null.
  const Case cases[] = {
      {"Filename_Parameters", "prefix", std::string(2000000, 'M'), true,
       [&](const Records& r) { EXPECT_EQ(r.settings.prefix, d.prefix); }},
      {"Filename_Parameters", "prefix", std::string(31, 'M'), true,
       [&](const Records& r) { EXPECT_EQ(r.settings.prefix, d.prefix); }},
      {"Filename_Parameters", "prefix", "", true, [&](const Records& r) { EXPECT_EQ(r.settings.prefix, d.prefix); }},
      {"Filename_Parameters", "prefix", thirty_accents, false,
       [&](const Records& r) { EXPECT_EQ(r.settings.prefix, thirty_accents); }},
      // The output naming dialog's whole rule: the prefix becomes part of every file name.
      {"Filename_Parameters", "prefix", "M42/core", true,
       [&](const Records& r) { EXPECT_EQ(r.settings.prefix, d.prefix); }},
      {"Filename_Parameters", "prefix", "..", true, [&](const Records& r) { EXPECT_EQ(r.settings.prefix, d.prefix); }},
      {"Filename_Parameters", "prefix", std::string("M4\0 2", 5), true,
       [&](const Records& r) { EXPECT_EQ(r.settings.prefix, d.prefix); }},
      {"Filename_Parameters", "prefix", "M42..core", false,
       [](const Records& r) { EXPECT_EQ(r.settings.prefix, "M42..core"); }},
      {"Filename_Parameters", "index", "100000", true, [](const Records& r) { EXPECT_EQ(r.settings.index, 1); }},
      {"Filename_Parameters", "index", "-1", true, [](const Records& r) { EXPECT_EQ(r.settings.index, 1); }},
      {"Filename_Parameters", "index", "99999", false, [](const Records& r) { EXPECT_EQ(r.settings.index, 99999); }},
      {"Filename_Parameters", "snapshot_index", "-4", true,
       [](const Records& r) { EXPECT_EQ(r.settings.snapshot_index, 1); }},
      {"Capture_Parameters", "save_directory_option", "2", true,
       [](const Records& r) { EXPECT_EQ(r.settings.save_directory_option, 0); }},
      {"Capture_Parameters", "run_duration_opt", "4", true,
       [](const Records& r) { EXPECT_EQ(r.settings.run_duration_opt, 0); }},
      {"Capture_Parameters", "run_duration_frames", "-5", true,
       [](const Records& r) { EXPECT_EQ(r.settings.run_duration_frames, 100); }},
      {"Capture_Parameters", "run_duration_sec", "501", true,
       [](const Records& r) { EXPECT_EQ(r.settings.run_duration_sec, 30); }},
      {"Capture_Parameters", "run_duration_min", "500", false,
       [](const Records& r) { EXPECT_EQ(r.settings.run_duration_min, 500); }},
      {"Capture_Parameters", "run_duration_tlaps_min", "-1", true,
       [](const Records& r) { EXPECT_EQ(r.settings.run_duration_tlaps_min, 0); }},
      {"Capture_Parameters", "run_duration_tlaps_sec", "1e300", true,
       [](const Records& r) { EXPECT_EQ(r.settings.run_duration_tlaps_sec, 30.0); }},
      {"Capture_Parameters", "run_duration_tlaps_sec", "12.7", false,
       [](const Records& r) { EXPECT_EQ(r.settings.run_duration_tlaps_sec, 12.7); }},
      {"Capture_Parameters", "snapshot_format", "3", true,
       [](const Records& r) { EXPECT_EQ(r.settings.snapshot_format, 4); }},
      {"Metadata_SER", "observer_name", std::string(41, 'o'), true,
       [&](const Records& r) { EXPECT_EQ(r.settings.observer_name, d.observer_name); }},
      {"Metadata_SER", "camera_name", "", true,
       [&](const Records& r) { EXPECT_EQ(r.settings.camera_name, d.camera_name); }},
      {"Metadata_SER", "telescope_name", std::string(40, 't'), false,
       [](const Records& r) { EXPECT_EQ(r.settings.telescope_name, std::string(40, 't')); }},
      {"Metadata_FITS", "file_extension", "3", true,
       [](const Records& r) { EXPECT_EQ(r.settings.file_extension, 0); }},
      {"Metadata_FITS", "fits_colour_type", "-1", true,
       [](const Records& r) { EXPECT_EQ(r.settings.fits_colour_type, 0); }},
      {"Connection_Monitor", "timeout_long", "0", true,
       [&](const Records& r) { EXPECT_EQ(r.monitor.timeout_long, dm.timeout_long); }},
      {"Connection_Monitor", "timeout_short", "-1", true,
       [&](const Records& r) { EXPECT_EQ(r.monitor.timeout_short, dm.timeout_short); }},
      {"Connection_Monitor", "timeout_connection", "-2", true,
       [&](const Records& r) { EXPECT_EQ(r.monitor.timeout_connection, dm.timeout_connection); }},
      {"Connection_Monitor", "timeout_connection", "-1", false,
       [](const Records& r) { EXPECT_EQ(r.monitor.timeout_connection, -1); }},
      {"Connection_Monitor", "timeout_frame_count", "0", true,
       [&](const Records& r) { EXPECT_EQ(r.monitor.timeout_frame_count, dm.timeout_frame_count); }},
      {"v4l2_buffers", "buffer_count", "43", true,
       [](const Records& r) { EXPECT_EQ(r.window.v4l2_buffer_count, 32); }},
      {"v4l2_buffers", "buffer_count", "1", false,
       [](const Records& r) { EXPECT_EQ(r.window.v4l2_buffer_count, 1); }},
      {"General", "avi_frame_rate", "24", true, [](const Records& r) { EXPECT_EQ(r.settings.avi_frame_rate, 30); }},
      {"General", "avi_frame_rate", "5", false, [](const Records& r) { EXPECT_EQ(r.settings.avi_frame_rate, 5); }},
  };
  // Every field starts away from its default, so that a replaced value shows as the default.
  auto start = [](Records& r) {
    r.settings.prefix = "Before";
    r.settings.index = 5;
    r.settings.snapshot_index = 5;
    r.settings.save_directory_option = 1;
    r.settings.run_duration_opt = 2;
    r.settings.run_duration_frames = 5;
    r.settings.run_duration_sec = 5;
    r.settings.run_duration_tlaps_min = 5;
    r.settings.run_duration_tlaps_sec = 5;
    r.settings.snapshot_format = 6;
    r.settings.observer_name = r.settings.camera_name = "Before";
    r.settings.file_extension = r.settings.fits_colour_type = 1;
    r.monitor.timeout_long = r.monitor.timeout_short = r.monitor.timeout_connection = 55;
    r.monitor.timeout_frame_count = 55;
    r.window.v4l2_buffer_count = 5;
    r.settings.avi_frame_rate = 10;
  };
  // A refused value has its own message, separate from key_error_prefix, which stands for keys
  // that are missing or do not convert.
  const std::string refusal = "[HELPER] A value in the configuration file is out of range, the default will be used: ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.value.substr(0, 50));
    // fix_timeouts off, so that the time-outs read are the ones stored
    write_config("orvix_settings.conf", "[" + c.section + "]\n" + c.key + "=" + c.value +
                                            "\n[FirstRun]\nfix_timeouts=false\n");
    Records r;
    start(r);
    auto lines = logged([&] { r.load(); });
    c.check(r);
    std::vector<std::string> refused;
    for (const auto& l : lines)
      if (l.rfind(refusal, 0) == 0) refused.push_back(l.substr(refusal.size()));
    if (!c.refused) {
      EXPECT_TRUE(refused.empty()) << testing::PrintToString(refused);
      continue;
    }
    // One refusal and no more, since the file has one value to refuse. A prefix of 31 letters is
    // shown whole; an observer name of 41 letters is shown as 40 and "... (41 bytes)".
    ASSERT_EQ(refused.size(), 1u);
    // The line names the key; a long value is cut short, a null character shows as "\0".
    std::string shown = c.value.size() > 40 ? c.value.substr(0, 40) + "... (" + std::to_string(c.value.size()) +
                                                  " bytes)"
                                            : c.value;
    if (const auto nul = shown.find('\0'); nul != std::string::npos) shown.replace(nul, 1, "\\0");
    // The whole rest of the line is compared, so the section, the key and the shortened value must
    // all match.
    EXPECT_EQ(refused[0], c.section + "." + c.key + "=" + shown);
  }
}

// The 2,000,000-character prefix of a hand-edited file costs only that value: every other one
// is read, and the next write stores the default prefix.
TEST_F(Main_Settings, AnOutOfRangeValueLeavesTheOthersAndIsNotWrittenBack) {
  Records saved;
  saved.settings.path = "/data/astro";
  saved.settings.prefix = "Jupiter";
  saved.settings.index = 42;
  saved.settings.font_size = 1;
  saved.monitor.timeout_long = 44;
  saved.window.v4l2_buffer_count = 7;
  saved.save();
  std::string content = read_file(settings_path());
  // The newlines on both sides make the search match the complete line and not part of another
  // one.
  const std::string line = "\nprefix=Jupiter\n";
  const std::size_t at = content.find(line);
  ASSERT_NE(at, std::string::npos);
  content.replace(at, line.size(), "\nprefix=" + std::string(2000000, 'x') + "\n");
  write_file(settings_path(), content);

  Records back;
  back.load();
  User_Settings expected = saved.settings;
  // Only the prefix is expected to differ from what was saved; comparing whole records shows that
  // the huge line did not disturb its neighbours.
  expected.prefix = "Object_Name";
  EXPECT_EQ(back.settings, expected);
  EXPECT_EQ(back.monitor, saved.monitor);
  EXPECT_EQ(back.window.v4l2_buffer_count, 7);
  back.save();
  EXPECT_NE(read_file(settings_path()).find("\nprefix=Object_Name\n"), std::string::npos);
  // The new file would exceed two million bytes if the long prefix had been written back.
  EXPECT_LT(read_file(settings_path()).size(), 4096u);
}

// A null character in the prefix of a hand-edited file is gone after one start and one exit.
TEST_F(Main_Settings, ANullCharacterInThePrefixDoesNotSurviveAStartAndAnExit) {
  Records saved;
  saved.settings.prefix = "Jupiter";
  saved.save();
  std::string content = read_file(settings_path());
  const std::size_t at = content.find("\nprefix=Jupiter\n");
  ASSERT_NE(at, std::string::npos);
  // The old line has 16 characters with both newlines, the new one 17 with the null. The explicit
  // length keeps the part after the null, which a plain literal would lose.
  content.replace(at, 16, std::string("\nprefix=Jup\0iter\n", 17));
  write_file(settings_path(), content);

  Records r;
  r.load();
  EXPECT_EQ(r.settings.prefix, "Object_Name");
  // The default that took the place of the refused prefix is what gets saved, so the null does not
  // return to the file.
  r.save();
  content = read_file(settings_path());
  EXPECT_EQ(content.find('\0'), std::string::npos);
  EXPECT_NE(content.find("\nprefix=Object_Name\n"), std::string::npos);
}

// A value that does not convert is reported with its section, key and value, so the user can
// find the line.
TEST_F(Main_Settings, AnUnconvertibleValueIsReportedWithItsKey) {
  // The quoted letter in the reason changes with the type of the field: i for font_size, d for the
  // seconds, b for the flag.
  const std::pair<const char*, const char*> cases[] = {
      {"[General]\nfont_size=big\n", "conversion of data to type \"i\" failed (General.font_size=big)"},
      {"[Capture_Parameters]\nrun_duration_tlaps_sec=2.5x\n",
       "conversion of data to type \"d\" failed (Capture_Parameters.run_duration_tlaps_sec=2.5x)"},
      {"[General]\nversion_check=yes\n", "conversion of data to type \"b\" failed (General.version_check=yes)"},
  };
  for (const auto& [content, reason] : cases) {
    SCOPED_TRACE(content);
    write_config("orvix_settings.conf", content);
    Records r;
    const auto lines = logged([&] { r.load(); });
    // Compares complete lines and expects exactly one, as the missing keys are reported under the
    // same prefix.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), key_error_prefix + std::string(reason)), 1);
  }
}

// A settings file that is a symbolic link, as when one keeps one's settings in a folder of
// dotfiles, is written through the link: the target has the new settings, the link stays.
TEST_F(Main_Settings, ASymbolicLinkIsWrittenThroughAndKept) {
  namespace fs = std::filesystem;
  // Lies beside the settings folder in the test home, so "../dotfiles", which is resolved from the
  // folder that holds the link, leads to it.
  const std::string dotfiles = test_home() + "/dotfiles";
  struct Case {
    const char* name;
    std::string link_text;   // what the settings file's link points at
    std::string target;      // the file that is to hold the settings
    std::string middle;      // a link between the two, when not empty
    bool target_exists;
  };
  const Case cases[] = {
      {"absolute", dotfiles + "/orvix.conf", dotfiles + "/orvix.conf", "", true},
      {"relative", "../dotfiles/orvix.conf", dotfiles + "/orvix.conf", "", true},
      {"not there yet", dotfiles + "/orvix.conf", dotfiles + "/orvix.conf", "", false},
      {"a link to a link", dotfiles + "/middle.conf", dotfiles + "/orvix.conf", dotfiles + "/middle.conf", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round leaves its links and files behind, and creating a link fails where one already
    // exists.
    fresh_folders(dotfiles);
    if (c.target_exists) write_file(c.target, "[Filename_Parameters]\nprefix=Old\n");
    // The link text is relative, so it names the file next to the middle link.
    if (!c.middle.empty()) fs::create_symlink("orvix.conf", c.middle);
    fs::create_symlink(c.link_text, settings_path());

    Records r;
    if (c.target_exists)
      r.load();
    else
      EXPECT_THROW(r.load(), std::exception) << "no settings yet: a first start";
    // A link whose target is not there reads like a missing file: load throws and the prefix stays
    // at its default.
    EXPECT_EQ(r.settings.prefix, c.target_exists ? "Old" : "Object_Name");
    r.settings.prefix = "Saturn";
    r.save();

    EXPECT_TRUE(fs::is_symlink(settings_path()));
    // The text of the link must be unchanged: a save that renamed its new file onto this path
    // would have replaced the link by a plain file.
    EXPECT_EQ(fs::read_symlink(settings_path()).string(), c.link_text);
    EXPECT_TRUE(c.middle.empty() || fs::is_symlink(c.middle));
    // symlink_status does not follow links, so this holds only if the target itself is a regular
    // file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.target)));
    EXPECT_NE(read_file(c.target).find("\nprefix=Saturn\n"), std::string::npos);
    // Nothing is left beside either: no temporary file.
    std::size_t beside_target = 0, beside_link = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dotfiles)) ++beside_target;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder())) ++beside_link;
    // The dotfiles hold the target, plus the middle link where there is one; a leftover temporary
    // file would raise the count.
    EXPECT_EQ(beside_target, c.middle.empty() ? 1u : 2u);
    EXPECT_EQ(beside_link, 1u);
    Records back;
    back.load();
    EXPECT_EQ(back.settings.prefix, "Saturn");
  }
  // The fixture's clean() does not cover this folder, so the test removes it itself.
  fs::remove_all(dotfiles);

  // A link that leads back to itself is a write failure; the link is left as it was.
  clean();
  fs::create_directories(folder());
  // The link names itself, so resolving it never reaches a file and the system gives up with the
  // error checked below.
  fs::create_symlink("orvix_settings.conf", settings_path());
  Records r;
  const auto lines = logged([&] { EXPECT_THROW(r.save(), std::exception); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("(Too many levels of symbolic links)"), std::string::npos) << lines[0];
  EXPECT_EQ(fs::read_symlink(settings_path()).string(), "orvix_settings.conf");
}

// The file a save replaces keeps its mode, through a link or not; a temporary file that
// cannot be made beside a link's target is reported with the target's folder.
TEST_F(Main_Settings, AReplacedFileKeepsItsModeAndAFailureNamesItsFolder) {
  namespace fs = std::filesystem;
  const std::string dotfiles = test_home() + "/dotfiles";
  struct Case {
    const char* name;
    bool linked;
    mode_t mode;
  };
  const Case cases[] = {
      {"linked, shared", true, 0644}, {"linked, group only", true, 0640}, {"plain, shared", false, 0644}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folders(dotfiles);
    // With a link, the file to replace is the one it points at; the mode is set and checked there.
    const std::string target = c.linked ? dotfiles + "/orvix.conf" : settings_path();
    write_file(target, "[Filename_Parameters]\nprefix=Old\n");
    // chmod sets exactly this mode, while the mode of a newly written file also depends on the
    // umask of the process.
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    if (c.linked) fs::create_symlink(target, settings_path());
    Records r;
    r.settings.prefix = "Saturn";
    r.save();
    EXPECT_NE(read_file(target).find("\nprefix=Saturn\n"), std::string::npos);
    EXPECT_EQ(mode_of(target), int(c.mode));
  }

  clean();
  fs::remove_all(dotfiles);
  fs::create_directories(folder());
  // The temporary file is made beside the link's target, not beside the link. As that folder does
  // not exist, the message has to name it and not the settings folder.
  fs::create_symlink(dotfiles + "/missing/orvix.conf", settings_path());
  Records r;
  const auto lines = logged([&] { EXPECT_THROW(r.save(), std::exception); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[HELPER] Error writing main configuration: Unable to create a temporary file in the folder " +
                          dotfiles + "/missing (No such file or directory)");
  // The failed save must not have put a plain file in the place of the link.
  EXPECT_TRUE(fs::is_symlink(settings_path()));
}

// A file a save replaces keeps its owner and group, as it keeps its mode, through a link or
// not: a file of the group users with mode 0640 stays readable to that group.
TEST_F(Main_Settings, AReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner takes root";
  namespace fs = std::filesystem;
  const std::string dotfiles = test_home() + "/dotfiles";
  constexpr uid_t owner = 65534;  // nobody
  constexpr gid_t group = 100;    // users
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "linked" : "plain");
    fresh_folders(dotfiles);
    const std::string target = linked ? dotfiles + "/orvix.conf" : settings_path();
    write_file(target, "[Filename_Parameters]\nprefix=Old\n");
    ASSERT_EQ(::chown(target.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    if (linked) fs::create_symlink(target, settings_path());
    Records r;
    r.settings.prefix = "Saturn";
    const auto lines = logged([&] { r.save(); });
    // A single line means that nothing was lost: an owner, group or mode that could not be kept
    // would add a line of its own.
    EXPECT_EQ(lines, std::vector<std::string>{"[HELPER] Successfully written the main configuration"});
    EXPECT_NE(read_file(target).find("\nprefix=Saturn\n"), std::string::npos);
    // Looks at the target and not at the link, because a link has an owner and a mode of its own.
    const struct stat info = status_of(target);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
  }
  fs::remove_all(dotfiles);
}

// Where the file system or the process refuses to set the mode, the owner or the group of the
// new file, what is lost is logged and the settings are saved all the same; a process that may
// not give the file away still keeps its group.
TEST_F(Main_Settings, AFileSystemThatRefusesModesOrOwnersStillSaves) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another owner to replace takes root";
  constexpr uid_t owner = 65534;  // nobody
  constexpr gid_t group = 100;    // users
  const std::string kept = "[HELPER] The new " + settings_path() + " does not keep the ";
  const std::string saved = "[HELPER] Successfully written the main configuration";
  struct Case {
    const char* name;
    Refusals refused;
    std::vector<std::string> lines;
    bool owner_kept, group_kept, mode_kept;
  };
  // The three flags in the inner braces are modes, owners and other_owner, in that order; the last
  // three tell what the new file keeps. The log lines are compared in order, so under "neither"
  // the owner and group are reported before the mode.
  const Case cases[] = {
      {"no modes", {true, false, false}, {kept + "mode 0640 of the file it replaces: Operation not permitted", saved},
       true, true, false},
      {"no owners", {false, true, false},
       {kept + "owner and group of the file it replaces: Operation not permitted", saved}, false, false, true},
      {"neither", {true, true, false},
       {kept + "owner and group of the file it replaces: Operation not permitted",
        kept + "mode 0640 of the file it replaces: Operation not permitted", saved},
       false, false, false},
      {"not root", {false, false, true}, {kept + "owner of the file it replaces: Operation not permitted", saved},
       false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clean();
    write_config("orvix_settings.conf", "[Filename_Parameters]\nprefix=Old\n");
    // Done on this thread before the filter is set; under the filter these calls would fail as
    // well.
    ASSERT_EQ(::chown(settings_path().c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(settings_path().c_str(), 0640), 0);
    Records r;
    r.settings.prefix = "Saturn";
    std::vector<std::string> lines;
    // Only the save runs under the filter. The log switches and standard error belong to the whole
    // process, so logged() works from the worker, and with_refusals joins the worker before
    // `lines` is read here.
    with_refusals(c.refused, [&] { lines = logged([&] { r.save(); }); });
    EXPECT_EQ(lines, c.lines);
    EXPECT_NE(read_file(settings_path()).find("\nprefix=Saturn\n"), std::string::npos);
    const struct stat info = status_of(settings_path());
    // What cannot be handed over stays with the process that saved: its effective user and group.
    EXPECT_EQ(info.st_uid, c.owner_kept ? owner : ::geteuid());
    EXPECT_EQ(info.st_gid, c.group_kept ? group : ::getegid());
    // Where the mode cannot be set, the new file stays at 0600, open to its owner alone.
    EXPECT_EQ(info.st_mode & 07777, c.mode_kept ? 0640u : 0600u);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left";
  }
}

TEST_F(Main_Settings, WriteFailuresAreReportedAndLeaveNoPartialFile) {
  // A plain file where the folder should be: the folder cannot be made.
  write_file(folder(), "not a folder");
  Records r;
  // The save logs the reason and also throws, so a caller learns of the failure even when logging
  // is off.
  auto lines = logged([&] { EXPECT_THROW(r.save(), std::exception); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[HELPER] Error writing main configuration: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("(Not a directory)"), std::string::npos) << lines[0];
  // A failed save leaves the first-run flag on, so the correction is still due until a save
  // succeeds.
  EXPECT_TRUE(r.settings.fix_timeouts);
  // The plain file has to go, or the folder for the second half of the test could not be created.
  std::filesystem::remove(folder());

  // The settings file cannot be replaced: the old content stays and no temporary is left.
  std::filesystem::create_directories(settings_path());
  // A folder, and one that is not empty, stands at the file's path, so the new file cannot be
  // renamed onto it. The failure thus comes at the last step, after the temporary file was made.
  write_file(settings_path() + "/keep", "x");
  lines = logged([&] { EXPECT_THROW(r.save(), std::exception); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[HELPER] Error writing main configuration: ", 0), 0u) << lines[0];
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder())) ++entries;
  // The one entry is the folder itself; the temporary file has been removed although the save
  // failed.
  EXPECT_EQ(entries, 1u);
  EXPECT_EQ(read_file(settings_path() + "/keep"), "x");
}

TEST(User_Settings_Record, ResetKeepsThePathAndTheKeywordsAndCopiesAreWhole) {
  User_Settings s;
  s.path = "/data";
  s.prefix = "Changed";
  s.text_1 = "memo";
  s.int_1 = 5;
  s.flag_2 = true;
  s.run_duration_tlaps_sec = 1.0;
  // Fills the keyword lists, which are empty in a new record, so that there is a value to change
  // on the next line.
  s.fits_metadata.load_fits_metadata();
  s.fits_metadata.values[0] = "Me";
  s.reset_defaults();
  // A new record with just the path and the keywords copied over. Any other field that kept its
  // changed value through reset_defaults makes the comparison below fail.
  User_Settings expected;
  expected.path = "/data";
  expected.fits_metadata = s.fits_metadata;
  EXPECT_EQ(s, expected);
  EXPECT_EQ(s.fits_metadata.values[0], "Me");

  User_Settings copy;
  // Compared as a whole record, so the keyword lists must arrive in the copy along with the plain
  // fields.
  copy.assign(s);
  EXPECT_EQ(copy, s);
}
