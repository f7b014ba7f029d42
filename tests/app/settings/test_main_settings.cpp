#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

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

int folder_mode(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

std::string settings_path() { return test_home() + "/.Orvix/orvix_settings.conf"; }

class Main_Settings : public Settings_Test {
 protected:
  void TearDown() override {
    notice_flags.fill(true);
    Settings_Test::TearDown();
  }
};

}  // namespace

TEST_F(Main_Settings, PathsFollowTheHomeFolder) {
  EXPECT_EQ(config_directory(), test_home() + "/.Orvix/");
  EXPECT_EQ(config_file_path("orvix_settings", true), settings_path());
  EXPECT_EQ(config_file_path("filter_wheel", false), test_home() + "/.Orvix/filter_wheel");
  std::string data;
  auto lines = logged([&] { data = default_data_directory(); });
  EXPECT_EQ(data, test_home() + "/Orvix_DATA");
  EXPECT_EQ(lines, std::vector<std::string>{"[HELPER] By default, data will be saved to: " + data});
  EXPECT_FALSE(std::filesystem::exists(folder()));
  EXPECT_FALSE(std::filesystem::exists(data));
}

TEST_F(Main_Settings, EmptyHomeStartsOnDefaultsAndFirstSaveCreatesAPrivateFolder) {
  Records r;
  auto lines = logged([&] { EXPECT_THROW(r.load(), std::exception); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[HELPER] By default, data will be saved to: " + test_home() + "/Orvix_DATA");
  EXPECT_EQ(lines[1].rfind("[HELPER] Error reading main configuration: ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("(No such file or directory)"), std::string::npos) << lines[1];

  User_Settings expected;
  expected.path = test_home() + "/Orvix_DATA";
  EXPECT_EQ(r.settings, expected);
  EXPECT_EQ(r.monitor, Monitor_Settings{});
  EXPECT_EQ(r.window.preview_mode.load(), 0);

  lines = logged([&] { r.save(); });
  EXPECT_EQ(lines, std::vector<std::string>{"[HELPER] Successfully written the main configuration"});
  EXPECT_EQ(folder_mode(folder()), 0700);
  EXPECT_FALSE(r.settings.fix_timeouts);
  EXPECT_FALSE(r.settings.startup_size);

  const auto file = file_lines(settings_path());
  std::vector<std::string> sections;
  std::vector<std::string> general;
  std::string section;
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
  EXPECT_EQ(file.size(), 73u + 10u);
  EXPECT_EQ(std::count(general.begin(), general.end(), "roi_msg"), 1);
  ASSERT_EQ(general.size(), 26u);
  EXPECT_EQ(general.front(), "avi_frame_rate");
  EXPECT_EQ(std::vector<std::string>(general.end() - 7, general.end()),
            (std::vector<std::string>{"control_area_size_x", "control_gl_pan_speed", "control_gl_pan_mode", "version_check",
                                      "font_size", "display_units", "preview_screen_mode"}));
  EXPECT_EQ(std::vector<std::string>(file.end() - 3, file.end()),
            (std::vector<std::string>{"[FirstRun]", "fix_timeouts=false", "startup_size=false"}));
  EXPECT_EQ(file[1], "path=" + test_home() + "/Orvix_DATA");
  EXPECT_NE(std::find(file.begin(), file.end(), "run_duration_tlaps_sec=30"), file.end());
}

TEST_F(Main_Settings, AnExistingFolderKeepsItsMode) {
  std::filesystem::create_directories(folder());
  ::chmod(folder().c_str(), 0755);
  Records r;
  r.save();
  EXPECT_EQ(folder_mode(folder()), 0755);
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
  int32_t v = 2;
  for (int32_t* f : {&s.fits_colour_type, &s.file_extension, &s.index, &s.snapshot_index, &s.snapshot_format,
                     &s.save_directory_option, &s.save_options_16bit, &s.save_options_8bit,
                     &s.run_duration_tlaps_frames, &s.run_duration_frames, &s.run_duration_tlaps_min,
                     &s.run_duration_min, &s.run_duration_sec, &s.run_duration_opt, &s.avi_frame_rate,
                     &s.start_size_x, &s.start_size_y, &s.saturation_colour_red, &s.saturation_colour_green,
                     &s.saturation_colour_blue, &s.reticle_colour_red, &s.reticle_colour_green,
                     &s.reticle_colour_blue, &s.type, &s.dslr_save, &s.bulb_time, &s.control_area_size_x,
                     &s.control_gl_pan_speed, &s.font_size, &s.calibration_frame_format})
    *f = v++;
  s.save_16bit_map = 0;
  s.run_duration_tlaps_sec = 12.5;
  for (bool* f : {&s.timestamp_toggle, &s.save_directory_toggle, &s.timestamp_std, &s.timestamp_adv,
                  &s.start_size_auto, &s.auto_ctrl_group, &s.ser_time_stamps, &s.start_maximised,
                  &s.version_check, &s.display_units, &s.control_gl_pan_mode})
    *f = !*f;
  r.monitor = {41, 42, -1, 7, 2, false, true, false};
  r.window.v4l2_buffer_count = 4;
  r.window.v4l2_buffer_save = false;
  r.window.preview_mode = 1;
  for (int i : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14}) notice_flags[i] = i % 2 == 0;
  const auto saved_flags = notice_flags;
  r.save();

  EXPECT_NE(read_file(settings_path()).find("\nrun_duration_tlaps_sec=12.5\n"), std::string::npos);

  notice_flags.fill(true);
  Records back;
  auto lines = logged([&] { back.load(); });
  EXPECT_EQ(count_starting(lines, key_error_prefix), 0u);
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

  auto with_ends = [&](const std::string& end) {
    std::string out;
    for (char c : written) out += c == '\n' ? end : std::string(1, c);
    return out;
  };
  const std::string bom = "\xEF\xBB\xBF";
  for (const std::string& content : {with_ends("\r\n"), with_ends("\r"), bom + written,
                                     bom + with_ends("\r\n"), bom + with_ends("\r")}) {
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
    notice_flags.fill(true);
  }
}

TEST_F(Main_Settings, LineBreaksInTextsAreDroppedSoTheFileStaysReadable) {
  Records r;
  r.settings.prefix = "M31\r\n[General]\nfont_size=3";
  r.settings.observer_name = "Line one\nLine two\n";
  r.settings.font_size = 1;
  r.save();
  Records back;
  auto lines = logged([&] { back.load(); });
  EXPECT_EQ(count_starting(lines, key_error_prefix), 0u);
  EXPECT_EQ(back.settings.prefix, "M31[General]font_size=3");
  EXPECT_EQ(back.settings.observer_name, "Line oneLine two");
  EXPECT_EQ(back.settings.font_size, 1);
}

TEST_F(Main_Settings, UnreadableFileKeepsTheRecordsAndSetsTheDefaultFolder) {
  for (const char* content : {"[General]\nno equals sign here\n", "[General]\nfont_size=1\n[General]\n",
                              "[General]\nfont_size=1\nfont_size=2\n", "[General\n"}) {
    write_config("orvix_settings.conf", content);
    Records r;
    r.settings.prefix = "Kept";
    r.settings.font_size = 2;
    auto lines = logged([&] { EXPECT_THROW(r.load(), std::exception) << content; });
    EXPECT_EQ(r.settings.prefix, "Kept");
    EXPECT_EQ(r.settings.font_size, 2);
    EXPECT_EQ(r.settings.path, test_home() + "/Orvix_DATA");
    ASSERT_FALSE(lines.empty());
    // No error number stands behind a parse error: the parentheses stay empty.
    EXPECT_EQ(lines.back().rfind("[HELPER] Error reading main configuration: ", 0), 0u);
    EXPECT_EQ(lines.back().substr(lines.back().size() - 3), " ()") << lines.back();
  }
}

// A folder where the file should be cannot be read at all: the same as an unreadable file.
TEST_F(Main_Settings, AFolderInPlaceOfTheFileIsUnreadable) {
  std::filesystem::create_directories(settings_path());
  Records r;
  r.settings.prefix = "Kept";
  auto lines = logged([&] { EXPECT_THROW(r.load(), std::exception); });
  EXPECT_EQ(r.settings.prefix, "Kept");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("[HELPER] Error reading main configuration: ", 0), 0u);
  EXPECT_NE(lines.back().find("(Is a directory)"), std::string::npos) << lines.back();
}

TEST_F(Main_Settings, EmptyFileReportsEveryKeyAndKeepsTheDefaults) {
  write_config("orvix_settings.conf", "");
  Records r;
  auto lines = logged([&] { r.load(); });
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
    std::function<void(Records&)> before;
    std::function<void(const Records&)> check;
    std::size_t key_errors_beyond_missing;  // reports for keys that are present but bad
    bool timeouts_line;
  };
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
         EXPECT_EQ(r.monitor.timeout_long, 20);
         EXPECT_EQ(r.monitor.timeout_short, 8);
       },
       0, true},
      {"[Connection_Monitor]\ntimeout_long=11\ntimeout_short=6\n[FirstRun]\nfix_timeouts=true\n", nullptr,
       [](const Records& r) {
         EXPECT_EQ(r.monitor.timeout_long, 11);
         EXPECT_EQ(r.monitor.timeout_short, 6);
       },
       0, true},
      {"[Connection_Monitor]\ntimeout_long=5\ntimeout_short=5\n[FirstRun]\nfix_timeouts=false\n", nullptr,
       [](const Records& r) {
         EXPECT_EQ(r.monitor.timeout_long, 5);
         EXPECT_EQ(r.monitor.timeout_short, 5);
       },
       0, false},
      {"[General]\nstart_maximised=false\nstart_size_auto=false\n[FirstRun]\nstartup_size=true\n", nullptr,
       [](const Records& r) {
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
    for (const char* p = c.content; *p; ++p) present += *p == '=';
    EXPECT_EQ(count_starting(lines, key_error_prefix), 73u - present + c.key_errors_beyond_missing);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "[HELPER] Increased connection monitor default timeouts, long is now 20, short is now 8"),
              c.timeouts_line ? 1 : 0);
    EXPECT_EQ(lines.back(), "[HELPER] Successfully read the main configuration");
  }
}

TEST_F(Main_Settings, WriteFailuresAreReportedAndLeaveNoPartialFile) {
  // A plain file where the folder should be: the folder cannot be made.
  write_file(folder(), "not a folder");
  Records r;
  auto lines = logged([&] { EXPECT_THROW(r.save(), std::exception); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[HELPER] Error writing main configuration: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("(Not a directory)"), std::string::npos) << lines[0];
  EXPECT_TRUE(r.settings.fix_timeouts);
  std::filesystem::remove(folder());

  // The settings file cannot be replaced: the old content stays and no temporary is left.
  std::filesystem::create_directories(settings_path());
  write_file(settings_path() + "/keep", "x");
  lines = logged([&] { EXPECT_THROW(r.save(), std::exception); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[HELPER] Error writing main configuration: ", 0), 0u) << lines[0];
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder())) ++entries;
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
  s.fits_metadata.load_fits_metadata();
  s.fits_metadata.values[0] = "Me";
  s.reset_defaults();
  User_Settings expected;
  expected.path = "/data";
  expected.fits_metadata = s.fits_metadata;
  EXPECT_EQ(s, expected);
  EXPECT_EQ(s.fits_metadata.values[0], "Me");

  User_Settings copy;
  copy.assign(s);
  EXPECT_EQ(copy, s);
}
