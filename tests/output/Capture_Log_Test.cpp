// The capture log: its name, the whole text of a plain run, the alignment of every " = ", each
// section's texts, and what happens when the file cannot be written.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Output_Fixture.h"
#include "app/Calibration_Selection.h"
#include "app/Capture_State.h"
#include "app/Text_Routines.h"
#include "camera/Cam_Processor.h"
#include "output/Capture_Log.h"
#include "output/Control_Ranges.h"
#include "output/SER_Processor.h"
#include "sim/Sim_File_System.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"

namespace {

using namespace Output_Test;
using Orvix::Capture_Log;

// A connected camera as the log sees it: the values it reports are the test's.
class Log_Camera final : public Orvix::Cam_Processor {
 public:
  // Output and sensor sizes start out equal, so a region of interest is not in use until a test
  // calls set_sizes.
  Log_Camera() {
    camera_name = "Test Camera";
    pixel_format_name = "MONO 8";
    output_width = 640;
    output_height = 480;
    sensor_width = 640;
    sensor_height = 480;
  }
  void set_kind(uint16_t kind) { camera_kind = kind; }
  void set_bin(uint16_t bin) { bin_level = bin; }
  void set_sizes(uint16_t w, uint16_t h, uint16_t sensor_w, uint16_t sensor_h) {
    output_width = w;
    output_height = h;
    sensor_width = sensor_w;
    sensor_height = sensor_h;
  }

  // Exposure units in one millisecond: 1000 makes state.exposure a count of microseconds, 1 makes
  // it milliseconds.
  int32_t units = 1000;
  int32_t colour_mode = 2;
  bool colour = false;
  bool absolute = true;
  bool roi_known = true;
  std::map<int32_t, int32_t> readings;  // by generic control number
  std::map<int32_t, std::string> parameters;

  int32_t exposure_units_per_ms() override { return units; }
  int32_t get_colour_mode() override { return colour_mode; }
  // The offset keeps the camera's own control ids apart from the generic numbers. The poll below
  // takes the 1000 off again, so a caller that forgot to map 29 would look up -971 and get 0
  // instead of the test's reading.
  int32_t map_control_id(int32_t generic_number) override { return generic_number + 1000; }
  // A control without an entry reads as 0, because operator[] inserts one.
  int32_t poll_control_value(int32_t id) override { return readings[id - 1000]; }
  bool is_colour_format() override { return colour; }
  bool has_absolute_exposure() override { return absolute; }
  // On failure x and y are left untouched, so a caller must look at the result before using them.
  bool get_roi_start(int32_t& x, int32_t& y) override {
    if (!roi_known) return false;
    x = 16;
    y = 32;
    return true;
  }
  // Kinds the test has not set go to the base class, which lets the DSLR test see what the log
  // prints for a camera that has no values to give.
  std::string parameter_state_text(int32_t kind) override {
    const auto it = parameters.find(kind);
    return it == parameters.end() ? Cam_Processor::parameter_state_text(kind) : it->second;
  }

  // From here to get_sdk_version_text the overrides do nothing or answer with a constant; the
  // expected texts do not depend on them.
  void open_camera(int32_t) override {}
  void build_format_list() override {}
  void build_resolution_list() override {}
  void set_control(int32_t, int32_t) override {}
  void set_exposure(int64_t) override {}
  void close_camera() override {}
  void free_mode_lists() override {}
  void force_reset() override {}
  void get_white_balance(int32_t&, int32_t&, int32_t&, int32_t&) override {}
  int32_t get_bayer_pattern() override { return 0; }
  bool is_control_supported(int32_t) override { return true; }
  bool cancel_exposure(bool) override { return true; }
  bool is_raw_bayer() override { return false; }
  std::string get_sdk_version_text() override { return "test"; }
  // Hands out the base class's own fields, so a test steers the depth through set_16bit_flag and
  // set_adc_bit_depth.
  void get_depth_info(bool& is_16bit, int32_t& adc_depth) override {
    is_16bit = format_16bit;
    adc_depth = adc_bit_depth;
  }
  int32_t auto_control_state(int32_t) override { return 0; }
};

// The value of the line `label` in `text`, or "<none>".
std::string value_of(const std::string& text, const std::string& label) {
  // The key is the label padded to 23 characters plus " = ". The padding makes the match exact:
  // "WB" does not find the line "WB RED". The first match wins, so a label that occurs in several
  // sections, such as "Gain" or "Colour Mode", needs the text cut down by section() first.
  std::string key = label;
  if (key.size() < 23) key.append(23 - key.size(), ' ');
  key += " = ";
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  return "<none>";
}
size_t count_lines(const std::string& text, const std::string& label) {
  // The leading newline ties the label to the start of a line. A line that opens the text is
  // therefore not counted, which does not matter in a section, where the heading comes first.
  return count_of(text, "\n" + label + std::string(label.size() < 23 ? 23 - label.size() : 0, ' ') + " = ");
}

class Log_Run : public testing::Test {
 protected:
  // The zone is set to UTC so that the log's local times equal the values given to utc_time on
  // whatever machine runs the test. The index is 42 because the log is named after the file before
  // it, 41.
  void SetUp() override {
    set_time_zone("UTC0");
    folder = fresh_folder();
    settings = naming(folder + "/2023-08-14", ".ser", 42);
    // The log joins path and run_folder, so the dated folder is taken out of path here and given
    // on its own.
    settings.path = folder;
    settings.run_folder = "/2023-08-14";
    settings.run_duration_opt = 0;
    settings.run_duration_frames = 100;
    state.save_format = 3;
    state.capture_mode = 0;
    state.monitor_resets = 2;
    clock.wall = utc_time(2023, 8, 14, 22, 15, 3);
  }
  // Without a disk the log goes to the real file system; with one, the simulated disk decides
  // which step fails. The clock is the fixture's in both cases. The start time is not set here,
  // unlike in written().
  std::unique_ptr<Capture_Log> make_log(Sim::Sim_File_System* disk = nullptr) {
    auto log = std::make_unique<Capture_Log>(&state, &settings, &camera, &calibration,
                                             Orvix::Output_Seams{disk, &clock});
    log->set_supported_flags(supported.data());
    log->set_control_ranges(ranges.data());
    return log;
  }
  // Writes the log of a run of `frames` that lasted four seconds, and returns its text.
  std::string written(int frames = 100, int integrated = 0, double rate = 25.0) {
    Capture_Log log(&state, &settings, &camera, &calibration, {nullptr, &clock});
    log.set_supported_flags(supported.data());
    log.set_control_ranges(ranges.data());
    // The order matters: the start is read from the clock before it moves on, and the end when the
    // log is written, which gives the run its four seconds.
    log.set_start_time();
    clock.advance(std::chrono::seconds(4));
    log.write(frames, integrated, false, rate);
    // Kept in the fixture so that a test can check the name or save the file after written() has
    // returned.
    path = log.log_path();
    return read_file(path);
  }
  // Cuts out one section, from its heading to the first blank line, keeping the final newline. The
  // heading counts only when the row of 67 dashes follows it. The last section has no blank line
  // after it and runs to the end of the file. A section that contains a blank line comes back
  // shortened.
  std::string section(const std::string& text, const std::string& name) {
    const size_t at = text.find(name + "\n" + std::string(67, '-') + "\n");
    if (at == std::string::npos) return "<no section " + name + ">";
    const size_t end = text.find("\n\n", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
  }

  std::string folder;
  User_Settings settings;
  Capture_State state;
  Log_Camera camera;
  Calibration_Selection calibration;
  Test_Clock clock;
  // One flag per generic control number, all off, so a test sees just the lines it switches on.
  std::vector<uint8_t> supported = std::vector<uint8_t>(Orvix::generic_control_entries, 0);
  // Three numbers per control: the minimum at 3 * control and the maximum at 3 * control + 1.
  std::vector<int32_t> ranges = std::vector<int32_t>(Orvix::generic_control_entries * 3, 0);
  std::string path;
};

TEST_F(Log_Run, NameOfTheFile) {
  struct Case {
    bool stamp, standard;
    int32_t index;
    const char* name;
  };
  // The log takes the number before settings.index, so 42 gives 000041, and 0 wraps round to
  // 099999. With the time stamp on, timestamp_std leaves the time alone in the name; without it
  // the date comes first.
  const Case cases[] = {{false, false, 42, "Jupiter-000041__log.txt"},
                        {true, true, 42, "Jupiter-000041__22-17-30__log.txt"},
                        {true, false, 42, "Jupiter-000041__2023-08-14__22-17-30__log.txt"},
                        {false, false, 0, "Jupiter-099999__log.txt"}};
  // A time other than the one from SetUp, so the stamp in the name can be told from the default
  // start of the run.
  clock.wall = utc_time(2023, 8, 14, 22, 17, 30);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.timestamp_toggle = c.stamp;
    settings.timestamp_std = c.standard;
    settings.index = c.index;
    // A new log for each case, made after the settings are changed, so that no name can be carried
    // over from the case before.
    auto log = make_log();
    EXPECT_EQ(log->log_path(), folder + "/2023-08-14/" + c.name);
    log->write(1, 0, false, 1.0);
    EXPECT_TRUE(fs::exists(folder + "/2023-08-14/" + c.name));
  }
}

// The whole file of a plain run: title block, sections in order, every " = " aligned.
TEST_F(Log_Run, WholeLogOfAPlainRun) {
  const std::string dashes = std::string(67, '-') + "\n";
  // No control is supported here, so "Camera Settings" is a heading with nothing under it, while
  // the thermal, software and DSLR sections are left out altogether. The end is 22:15:03 plus the
  // four seconds of written(); the exposure has not been set and adds nothing.
  const std::string expected =
      "Orvix Capture Log\n"
      "NB: This file should be viewed using a fixed width font or the formatting will be lost\n"
      "\n"
      "Connection Monitor resets: 2 events\n"
      "\n"
      "\n"
      "Application Information\n" + dashes +
      "Application             = Orvix Capture\n"
      "Version                 = 1.3.15.1\n"
      "Platform                = Linux\n"
      "Mode                    = Software Acceleration\n"
      "\n"
      "Camera Information\n" + dashes +
      "Camera Name             = Test Camera\n"
      "Pixel Format            = MONO 8\n"
      "Resolution              = 640 x 480\n"
      "Camera Type             = Mono Camera\n"
      "Colour Mode             = Greyscale\n"
      "Bit Depth               = 8-Bit\n"
      "\n"
      "Capture Settings\n" + dashes +
      "Object Name             = Jupiter\n"
      "Output Format           = SER (8-Bit)\n"
      "Capture Mode            = Frame Limit (Frames Requested 100)\n"
      "Flip Position           = NOT ACTIVE\n"
      "Average Frame Rate      = 25\n"
      "Capture Started         = 2023/08/14 at 22:15:03\n"
      "Capture Ended           = 2023/08/14 at 22:15:07\n"
      "Capture Duration        = 4 s\n"
      "Frames Captured         = 100\n"
      "\n"
      "Camera Settings\n" + dashes +
      "\n"
      "Frame Calibration Settings\n" + dashes +
      "Realtime Calibration    = NOT ACTIVE\n";
  const std::string text = written();
  // Comparing the whole text also pins what the later tests do not look at: the blank lines
  // between sections, the order of the sections and the title block.
  EXPECT_EQ(text, expected);
  EXPECT_EQ(path, folder + "/2023-08-14/Jupiter-000041__log.txt");
  keep_artefact(path, "capture_log_plain.txt");
}

// Everything on, for a colour camera: every line's " = " ends in column 26.
TEST_F(Log_Run, EveryValueStartsInOneColumn) {
  // The settings below switch on as many optional lines as one run can show: debayering, software
  // controls, white balance and both calibration files.
  camera.colour = true;
  camera.set_kind(Orvix::kind_ktr);
  camera.set_16bit_flag(true);
  camera.set_adc_bit_depth(12);
  state.raw_bayer = true;
  state.debayer_full = true;
  state.software_controls = true;
  state.ovx_white_balance = 2;
  state.calibration_mode = 9;
  calibration.flat_path = "/home/user/flats/flat_master.tif";
  calibration.dark_path = "/home/user/darks/dark_master.tif";
  for (int control : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 25, 29, 32, 33, 42, 44})
    supported[size_t(control)] = 1;
  const std::string text = written();
  std::istringstream lines(text);
  int entries = 0;
  for (std::string line; std::getline(lines, line);) {
    // The first " = " counts, so a value that holds one itself does no harm. Headings, dashes and
    // the title block have none and are skipped.
    const size_t at = line.find(" = ");
    if (at == std::string::npos) continue;
    ++entries;
    EXPECT_EQ(at, 23u) << line;
  }
  // Guards the loop above, which would pass without checking anything if the log came out empty or
  // lost most of its lines.
  EXPECT_GT(entries, 50);
  keep_artefact(path, "capture_log_full.txt");
}

TEST_F(Log_Run, ColourLines) {
  struct Case {
    bool raw, debayered, colour, greyscale;
    int32_t format, colour_mode, pattern;
    uint16_t kind;
    std::vector<std::pair<const char*, const char*>> lines;
  };
  // For debayered output the channel order follows both format and colour mode: mode 0 gives BGR
  // with format 0 but RGB with format 3, and mode 1 turns format 3 into BGR. Pattern 9 lies
  // outside the known ones and is reported as GBRG, the same as 2. Raw output names its pattern
  // but no algorithm.
  const Case cases[] = {
      {true, true, true, false, 0, 0, 0, 0,
       {{"Colour Mode", "BGR (Debayered in Application)"},
        {"Debayer Algorithm", "HQ Linear Interpolation"}, {"Bayer Pattern", "RGGB"}}},
      {true, true, true, false, 3, 0, 3, 0,
       {{"Colour Mode", "RGB (Debayered in Application)"}, {"Bayer Pattern", "GRBG"}}},
      {true, true, true, false, 3, 1, 1, 0, {{"Colour Mode", "BGR (Debayered in Application)"}}},
      {true, true, true, false, 5, 0, 2, Orvix::kind_dslr,
       {{"Debayer Algorithm", "LibRaw Internal"}, {"Bayer Pattern", "GBRG"}}},
      {true, false, true, false, 3, 0, 9, 0,
       {{"Colour Mode", "RAW (Undebayered Output)"}, {"Bayer Pattern", "GBRG"},
        {"Debayer Algorithm", "<none>"}}},
      {false, false, true, true, 3, 1, 0, 0, {{"Colour Mode", "Greyscale (RGB Transform)"}}},
      {false, false, true, false, 2, 1, 0, 0, {{"Colour Mode", "BGR"}}},
      {false, false, true, false, 6, 1, 0, 0, {{"Colour Mode", "BGR"}}},
      {false, false, true, false, 6, 2, 0, 0, {{"Colour Mode", "RGB"}}},
      {false, false, false, false, 3, 2, 0, 0,
       {{"Colour Mode", "Greyscale"}, {"Bayer Pattern", "<none>"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front().second);
    state.raw_bayer = c.raw;
    state.debayer_full = c.debayered;
    state.greyscale_transform = c.greyscale;
    state.save_format = c.format;
    state.bayer_pattern = c.pattern;
    camera.colour = c.colour;
    camera.colour_mode = c.colour_mode;
    camera.set_kind(c.kind);
    // Limited to this section because a DSLR's log has a second "Colour Mode" line among its own
    // settings.
    const std::string info = section(written(), "Camera Information");
    for (const auto& [label, value] : c.lines) EXPECT_EQ(value_of(info, label), value) << label;
    EXPECT_EQ(count_lines(info, "Colour Mode"), 1u);
  }
  // The last case left camera.colour false, so raw_bayer and debayer_full alone are enough to
  // bring the algorithm line. A number the log does not know, such as 5, is shown as "Error".
  state.debayer_algorithm = 1027;
  state.raw_bayer = true;
  state.debayer_full = true;
  camera.set_kind(0);
  EXPECT_EQ(value_of(written(), "Debayer Algorithm"), "Adaptive Homogeneity Directed (AHD)");
  state.debayer_algorithm = 5;
  EXPECT_EQ(value_of(written(), "Debayer Algorithm"), "Error");
}

TEST_F(Log_Run, BitDepth) {
  struct Case {
    bool is_16bit;
    int32_t adc, mapping, integrated;
    const char* text;
  };
  // With the 16-bit flag off, the 12-bit converter is not mentioned. A full 16-bit converter
  // leaves nothing to map, so mapping 1 goes unnamed. Integrated frames take precedence: with 10
  // of them, the 12-bit depth no longer appears.
  const Case cases[] = {{false, 12, 0, 0, "8-Bit"},
                        {true, 12, 0, 0, "12-Bit ADC (Mapped to LOWER)"},
                        {true, 12, 1, 0, "12-Bit ADC (Mapped to UPPER)"},
                        {true, 14, 0, 0, "14-Bit ADC (Mapped to LOWER)"},
                        {true, 14, 1, 0, "14-Bit ADC (Mapped to UPPER)"},
                        {true, 16, 1, 0, "16-Bit"},
                        {true, 12, 0, 10, "16-Bit (Integrating 8-bit Streams)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    camera.set_16bit_flag(c.is_16bit);
    camera.set_adc_bit_depth(c.adc);
    state.mapping_16bit = c.mapping;
    // The integrated count is an argument of the write and not part of the state, so it has to be
    // passed for each case.
    const std::string text = written(100, c.integrated);
    EXPECT_EQ(value_of(text, "Bit Depth"), c.text);
    // The suffix of the output format follows the 16-bit flag and ignores the converter's depth.
    EXPECT_EQ(value_of(text, "Output Format"), c.is_16bit ? "SER (16-Bit)" : "SER (8-Bit)");
  }
}

TEST_F(Log_Run, UsbBinningAndRegionLines) {
  EXPECT_EQ(value_of(written(), "USB Speed"), "<none>");
  supported[1] = supported[2] = supported[42] = supported[44] = 1;
  state.usb_bandwidth = 80;
  state.usb_speed = 1;
  // Divided by the camera's 1000 units per millisecond this is 2000 ms, which replaces the speed
  // by a text. The 1000 ms used further down still shows the number, so one second itself does not
  // count as a long exposure.
  state.exposure = 2000000;  // 2000 ms
  std::string text = written();
  EXPECT_EQ(value_of(text, "USB Bandwidth"), "80");
  EXPECT_EQ(value_of(text, "USB Speed"), "Long Exposure Mode");
  EXPECT_EQ(value_of(text, "Binning"), "1x1");
  // The output is as large as the sensor at 1x1, so there is no position to report.
  EXPECT_EQ(value_of(text, "ROI Position"), "Not Used");
  state.exposure = 1000000;  // 1000 ms
  camera.set_bin(3);
  // Binned by three, the sensor gives 213 x 160 pixels. An output of 100 x 80 is smaller than
  // that, so the log asks the camera where the region starts.
  camera.set_sizes(100, 80, 640, 480);  // smaller than the binned sensor
  text = written();
  EXPECT_EQ(value_of(text, "USB Speed"), "1");
  EXPECT_EQ(value_of(text, "Binning"), "3x3");
  EXPECT_EQ(value_of(text, "ROI Position"), "X = 16 Y = 32");
  camera.set_bin(4);
  // Binned by four, 160 x 120 is still larger than the output. The position is asked for again,
  // and this time the camera cannot tell.
  camera.roi_known = false;
  text = written();
  EXPECT_EQ(value_of(text, "Binning"), "4x4");
  EXPECT_EQ(value_of(text, "ROI Position"), "Not Available");
}

TEST_F(Log_Run, CaptureSettings) {
  struct Case {
    int32_t mode, option;
    const char* text;
  };
  settings.run_duration_min = 2;
  settings.run_duration_sec = 30;
  settings.run_duration_tlaps_frames = 50;
  settings.run_duration_tlaps_min = 1;
  // Seconds of a timelapse may have a fraction; 7.5 must reach the text unrounded.
  settings.run_duration_tlaps_sec = 7.5;
  // Mode and option are changed together so that the state and the user's settings describe the
  // same kind of run.
  const Case cases[] = {{0, 0, "Frame Limit (Frames Requested 100)"},
                        {1, 1, "Time Limit (Requested Duration: 2m 30s)"},
                        {2, 2, "Timelapse (Frames Requested: 50 1 every 1m 7.5s)"},
                        {3, 3, "Manual"}};
  for (const auto& c : cases) {
    state.capture_mode = c.mode;
    settings.run_duration_opt = c.option;
    EXPECT_EQ(value_of(written(), "Capture Mode"), c.text);
  }
  for (const auto& [flip, text] : std::vector<std::pair<int, std::string>>{
           {0, "NOT ACTIVE"}, {1, "HORIZONTAL"}, {2, "VERTICAL"}, {3, "HORIZONTAL and VERTICAL"}}) {
    state.flip_mode = flip;
    EXPECT_EQ(value_of(written(), "Flip Position"), text);
  }
  state.save_format = 1;
  EXPECT_EQ(value_of(written(), "Output Format"), "AVI (Linux / Registax) (8-Bit)");
  // An unknown format becomes "ERROR" and keeps its bit suffix. The value stays at 9 for the DSLR
  // check below, where save mode 0 is reported as "Camera RAW" without looking at the format.
  state.save_format = 9;
  EXPECT_EQ(value_of(written(), "Output Format"), "ERROR (8-Bit)");
  camera.set_kind(Orvix::kind_dslr);
  state.dslr_save_mode = 0;
  EXPECT_EQ(value_of(written(), "Output Format"), "Camera RAW");

  // 1000 / 33.3667 is about 29.97003, which is shown with two decimals, while the plain run's 25
  // shows none. A frame time of zero makes the rate infinite, and the log then prints 0.
  EXPECT_EQ(value_of(written(100, 0, 1000.0 / 33.3667), "Average Frame Rate"), "29.97");
  EXPECT_EQ(value_of(written(0, 0, 1000.0 / 0.0), "Average Frame Rate"), "0");
  // The end is the time of writing plus the exposure then running, in whole seconds.
  camera.set_kind(0);
  // The camera is no longer a DSLR at this point; for one, this number would be read as
  // milliseconds.
  state.exposure = 90500000;  // 90.5 s in microseconds
  clock.wall = utc_time(2023, 8, 14, 23, 59, 0);
  // The run starts at 23:59:00 and the log is written at 23:59:04. Adding 90.5 s and dropping the
  // fraction gives 00:00:34, so the date must move on to the 15th. The exposure shifts the end but
  // not the duration, which stays at 4 s.
  const std::string text = written(7);
  EXPECT_EQ(value_of(text, "Capture Started"), "2023/08/14 at 23:59:00");
  EXPECT_EQ(value_of(text, "Capture Ended"), "2023/08/15 at 00:00:34");
  EXPECT_EQ(value_of(text, "Capture Duration"), "4 s");
  EXPECT_EQ(value_of(text, "Frames Captured"), "7");
}

TEST_F(Log_Run, CameraSettings) {
  // Controls 3 to 17 are the fifteen lines listed in `order` below, beginning with Exposure at 3
  // and ending with Colour Tint at 17.
  for (int control = 3; control <= 17; ++control) supported[size_t(control)] = 1;
  state.gain = 100;
  state.gamma = 50;
  state.brightness = 7;
  state.wb_red = 1;
  state.wb_green = 2;
  state.wb_blue = 3;
  state.white_balance = 4;
  state.black_level = 12;
  state.colour_temp = 5000;
  state.colour_tint = -9999;
  // One automatic control is on and the other off, so the same log shows "AUTO" in place of the
  // gain of 100 and a plain number for the white balance.
  state.auto_gain = true;
  state.auto_white_balance = false;
  std::string s = section(written(), "Camera Settings");
  EXPECT_EQ(value_of(s, "Gain"), "AUTO");
  EXPECT_EQ(value_of(s, "Gamma"), "50");
  EXPECT_EQ(value_of(s, "WB RED"), "1");
  EXPECT_EQ(value_of(s, "Colour Tint"), "-9999");
  // Lines in the order of the control numbers.
  const char* order[] = {"Exposure", "Gain", "Gamma", "Brightness", "Contrast", "Sharpness", "Hue",
                         "Saturation", "WB RED", "WB GREEN", "WB BLUE", "WB", "Black Level",
                         "Colour Temperature", "Colour Tint"};
  size_t last = 0;
  for (const char* label : order) {
    // The label is searched with its full padding, since a bare "WB" would already be found in "WB
    // RED" and spoil the order.
    const size_t at = s.find("\n" + std::string(label) + std::string(23 - strlen(label), ' ') + " = ");
    // Fatal, because npos stored in `last` would make the checks that follow meaningless.
    ASSERT_NE(at, std::string::npos) << label;
    EXPECT_GT(at, last) << label;
    last = at;
  }

  state.auto_gain = false;
  state.auto_white_balance = true;
  s = section(written(), "Camera Settings");
  EXPECT_EQ(value_of(s, "Gain"), "100");
  // One flag covers four lines: the three channels and the overall white balance.
  for (const char* wb : {"WB RED", "WB GREEN", "WB BLUE", "WB"}) EXPECT_EQ(value_of(s, wb), "AUTO");
  EXPECT_EQ(value_of(s, "Black Level"), "12");
  EXPECT_EQ(value_of(s, "Colour Temperature"), "5000");

  // Values are now shown as a percentage of the control's range, with the native number in
  // brackets: 128 of 0 .. 255 is 50.2 and prints as 50 %.
  settings.display_units = true;
  ranges[3 * 4 + 1] = 255;   // gain 0 .. 255
  ranges[3 * 5 + 1] = 100;   // gamma 0 .. 100
  // Minimum and maximum are equal, which would divide by zero; the log has to answer 0 %.
  ranges[3 * 15 + 0] = 12;   // black level: an empty range
  ranges[3 * 15 + 1] = 12;
  state.gain = 128;
  state.auto_white_balance = false;
  s = section(written(), "Camera Settings");
  EXPECT_EQ(value_of(s, "Gain"), "50 % (native: 128)");
  EXPECT_EQ(value_of(s, "Gamma"), "50 % (native: 50)");
  EXPECT_EQ(value_of(s, "Black Level"), "0 % (native: 12)");
  // The tint's range was left at 0 .. 0, yet -9999 is not turned into 0 % like the black level.
  // This value passes through unscaled.
  EXPECT_EQ(value_of(s, "Colour Tint"), "-9999 % (native: -9999)");
  state.gain = 255;
  EXPECT_EQ(value_of(written(), "Gain"), "100 % (native: 255)");
}

TEST_F(Log_Run, ExposureTexts) {
  supported[3] = 1;
  struct Case {
    int64_t exposure;
    int32_t units;
    bool absolute, automatic;
    std::string text;
  };
  // The exposure is divided by the units to get milliseconds: 500 / 1000 is below one and shown in
  // microseconds, 999000 / 1000 = 999 stays in milliseconds, and from 1000 ms on the text is a
  // duration. With one unit per millisecond, 150000 is 150 s, or 2m 30s. A camera without absolute
  // exposure gets its bare number, and automatic exposure hides the value.
  const Case cases[] = {{500, 1000, true, false, "500 Microseconds"},
                        {20000, 1000, true, false, "20 Milliseconds"},
                        {999000, 1000, true, false, "999 Milliseconds"},
                        {1000000, 1000, true, false, duration_text(1000, true)},
                        {150000, 1, true, false, "2m 30s"},
                        {1234, 1000, false, false, "1234 Camera Native"},
                        {1234, 1000, true, true, "AUTO"},
                        {20, 0, true, false, "20 Milliseconds"}};  // no units: taken as 1
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    state.exposure = c.exposure;
    state.auto_exposure = c.automatic;
    camera.units = c.units;
    camera.absolute = c.absolute;
    // Looked up in its section, so the text is the one given for the control itself.
    EXPECT_EQ(value_of(section(written(), "Camera Settings"), "Exposure"), c.text);
  }
}

TEST_F(Log_Run, DslrSettings) {
  // Exposure is supported throughout, so its line disappears below because of the camera kind and
  // not because the control is off.
  supported[3] = 1;
  EXPECT_EQ(section(written(), "DSLR Settings"), "<no section DSLR Settings>");
  camera.set_kind(Orvix::kind_dslr);
  std::string text = written();
  EXPECT_EQ(value_of(text, "Exposure"), "<none>");
  std::string s = section(text, "DSLR Settings");
  // No parameter has been set yet; each line must still be there, with "Error" as its value.
  for (const char* label : {"Bulb", "Shutter Speed", "F-Stop", "ISO", "White Balance", "Quality",
                            "Colour Mode", "Image Target", "Power Saving"})
    EXPECT_EQ(value_of(s, label), "Error") << label;

  // The numbers do not follow the order of the lines: 11505 is Bulb, which is printed first, and
  // 11504, the white balance, comes before 11503, the quality. The full text below would show two
  // values that were swapped.
  camera.parameters = {{11500, "1/250"}, {11501, "f/8"}, {11502, "800"}, {11503, "RAW"},
                       {11504, "Daylight"}, {11505, "Inactive"}, {11506, "Card"},
                       {11507, "Standard"}, {11508, "Off"}};
  s = section(written(), "DSLR Settings");
  const std::string dashes = std::string(67, '-') + "\n";
  EXPECT_EQ(s, "DSLR Settings\n" + dashes +
                   "Bulb                    = Inactive\n"
                   "Shutter Speed           = 1/250\n"
                   "F-Stop                  = f/8\n"
                   "ISO                     = 800\n"
                   "White Balance           = Daylight\n"
                   "Quality                 = RAW\n"
                   "Colour Mode             = Standard\n"
                   "Image Target            = Card\n"
                   "Power Saving            = Off\n");

  // With Bulb active the shutter text of the camera, "1/250", gives way to the exposure of the
  // state: 90000 ms is 90 seconds, or 1m 30s.
  camera.parameters[11505] = "Active";
  state.exposure = 90000;  // milliseconds for a DSLR
  text = written();
  // Searched in the whole text, because a blank line follows the shutter speed here and section()
  // would stop at it.
  EXPECT_NE(text.find("Shutter Speed           = 1m 30s( 90 seconds )\n\nF-Stop"), std::string::npos)
      << text;
}

TEST_F(Log_Run, ThermalControls) {
  EXPECT_EQ(section(written(), "Thermal Controls"), "<no section Thermal Controls>");
  supported[29] = 1;
  camera.readings[29] = 25;
  std::string s = section(written(), "Thermal Controls");
  // The degree sign is the single Latin-1 byte B0, not UTF-8. The literal is split because C is a
  // hexadecimal digit and would otherwise be read as part of the escape.
  EXPECT_EQ(value_of(s, "Sensor Temperature"), "25 \xB0" "C");
  EXPECT_EQ(value_of(s, "Dew Heater"), "-1");
  EXPECT_EQ(value_of(s, "Fan"), "-1");
  EXPECT_EQ(value_of(s, "Target Temperature"), "-273");
  // The reverse of the first half: the sensor reading is off and the other three are on. The
  // missing sensor temperature shows as -273.3, not as the -273 used for the target.
  supported[29] = 0;
  supported[25] = supported[32] = supported[33] = 1;
  // Three different readings, so that a mix-up between 25 (target), 32 (fan) and 33 (heater) would
  // be seen.
  camera.readings = {{25, -10}, {32, 1}, {33, 3}};
  s = section(written(), "Thermal Controls");
  EXPECT_EQ(value_of(s, "Sensor Temperature"), "-273.3 \xB0" "C");
  EXPECT_EQ(value_of(s, "Dew Heater"), "3");
  EXPECT_EQ(value_of(s, "Fan"), "1");
  EXPECT_EQ(value_of(s, "Target Temperature"), "-10");
}

TEST_F(Log_Run, SoftwareControls) {
  EXPECT_EQ(section(written(), "Software Controls"), "<no section Software Controls>");
  state.software_controls = true;
  // Gamma is held in tenths, so 10 is 1 and 15 is 1.5. Contrast and brightness are centred on 255:
  // 255 prints as 0, and 300 as 45.
  state.sw_gamma = 10;
  state.sw_contrast = 255;
  state.sw_brightness = 255;
  state.sw_gain = 1.5f;
  std::string s = section(written(), "Software Controls");
  EXPECT_EQ(value_of(s, "Save"), "INACTIVE (Not Applied to Saved Data)");
  EXPECT_EQ(value_of(s, "Gain"), "1.5");
  EXPECT_EQ(value_of(s, "Gamma"), "1");
  EXPECT_EQ(value_of(s, "Contrast"), "0");
  EXPECT_EQ(value_of(s, "Brightness"), "0");
  EXPECT_EQ(value_of(s, "Orvix White Balance"), "<none>");

  state.sw_apply_to_saved = true;
  state.sw_gamma = 15;
  state.sw_contrast = 300;
  camera.set_16bit_flag(true);
  // Value 1 must read as not applied although sw_apply_to_saved is set by now: the white balance
  // has its own state for saved data.
  state.ovx_white_balance = 1;
  s = section(written(), "Software Controls");
  EXPECT_EQ(value_of(s, "Save"), "ACTIVE (Applied to Saved Data)");
  EXPECT_EQ(value_of(s, "Gain"), "<none>");
  EXPECT_EQ(value_of(s, "Gamma"), "1.5");
  EXPECT_EQ(value_of(s, "Contrast"), "45");
  EXPECT_EQ(value_of(s, "Orvix White Balance"), "ACTIVE (Not Applied to Saved Data)");

  // The white balance alone keeps the section alive. The Save line belongs to the other software
  // controls and goes with them.
  state.software_controls = false;
  state.ovx_white_balance = 2;
  s = section(written(), "Software Controls");
  EXPECT_EQ(value_of(s, "Save"), "<none>");
  EXPECT_EQ(value_of(s, "Orvix White Balance"), "ACTIVE (Applied to Saved Data)");
}

TEST_F(Log_Run, CalibrationSettingsEndTheFile) {
  calibration.flat_path = "/home/user/flats/flat_master.tif";
  calibration.dark_path = "/home/user/darks/dark_master.tif";
  struct Case {
    int32_t mode;
    const char *realtime, *flat, *dark;
  };
  // Mode 7 uses the flat, 8 the dark and 9 both, shown as file names without their folders. In 7
  // and 8 the unused file is listed as "NOT ACTIVE"; for the modes on either side, 6 and 11, the
  // file lines are left out although both paths are set.
  const Case cases[] = {{6, "NOT ACTIVE", "<none>", "<none>"},
                        {7, "Realtime FLATS", "flat_master.tif", "NOT ACTIVE"},
                        {8, "Realtime DARKS", "NOT ACTIVE", "dark_master.tif"},
                        {9, "Realtime FLATS, Realtime DARKS", "flat_master.tif", "dark_master.tif"},
                        {11, "NOT ACTIVE", "<none>", "<none>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    state.calibration_mode = c.mode;
    const std::string text = written();
    EXPECT_EQ(value_of(text, "Realtime Calibration"), c.realtime);
    EXPECT_EQ(value_of(text, "Calibration FLAT"), c.flat);
    EXPECT_EQ(value_of(text, "Calibration DARK"), c.dark);
    EXPECT_EQ(text.back(), '\n');
    // The file ends in exactly one newline, without the blank line that separates the other
    // sections.
    EXPECT_NE(text.substr(text.size() - 2), "\n\n");
  }
  // The name is what follows the last slash; a path without a slash gives "ERROR".
  calibration.dark_path = "no_folder.tif";
  state.calibration_mode = 8;
  EXPECT_EQ(value_of(written(), "Calibration DARK"), "ERROR");
}

TEST_F(Log_Run, FileThatCannotBeWritten) {
  {
    // The log does not create the run's folder. A missing one makes write() throw with the
    // system's error text, after a line in the program's log.
    settings.run_folder = "/missing";
    auto log = make_log();
    // In place before the write, so that the lines it prints are caught; take() then returns them
    // for the checks.
    Log_Capture lines;
    EXPECT_EQ(thrown_text([&] { log->write(1, 0, false, 1.0); }), "No such file or directory");
    const std::string out = lines.take();
    EXPECT_NE(out.find("[LOG] Unable to open output file for the camera log settings: No such file "
                       "or directory"),
              std::string::npos);
    // A failure must not be followed by the message of success.
    EXPECT_EQ(out.find("[LOG] Written log file"), std::string::npos);
  }
  settings.run_folder = "/2023-08-14";
  {
    Sim::Sim_File_System disk;
    // Far less than a whole log needs, so the file opens and then runs out of room while it is
    // written.
    disk.space_left = 100;
    auto log = make_log(&disk);
    Log_Capture lines;
    EXPECT_EQ(thrown_text([&] { log->write(1, 0, false, 1.0); }), "No space left on device");
    const std::string out = lines.take();
    EXPECT_NE(out.find("[LOG] The log file was not written: " + log->log_path() +
                       ": No space left on device"),
              std::string::npos);
    EXPECT_EQ(out.find("[LOG] Written log file"), std::string::npos);
  }
  {
    Sim::Sim_File_System disk;
    // Here the data is accepted and the error comes when the file is closed. The write must count
    // as failed in that case too.
    disk.close_errno = EIO;
    auto log = make_log(&disk);
    EXPECT_EQ(thrown_text([&] { log->write(1, 0, false, 1.0); }), "Input/output error");
  }
  {
    // A log that is written says so.
    auto log = make_log();
    Log_Capture lines;
    log->write(1, 0, false, 1.0);
    EXPECT_NE(lines.take().find("[LOG] Written log file " + log->log_path()), std::string::npos);
  }
}

TEST_F(Log_Run, EarlierLogOfTheSameNameIsReplaced) {
  fs::create_directories(folder + "/2023-08-14");
  write_file(folder + "/2023-08-14/Jupiter-000041__log.txt", "an older log of many bytes ...");
  const std::string text = written();
  // A search back from position 0 can match at the start alone, so the new title has replaced the
  // older bytes and was not added after them.
  EXPECT_EQ(text.rfind("Orvix Capture Log\n", 0), 0u);
}

// The run's writer holds the run's folder: the log goes into it, beside the run's file, and
// replaces an older log there, also when the folder was renamed during the run. A folder that
// was deleted takes no log.
TEST_F(Log_Run, LogGoesIntoTheFolderTheWriterHolds) {
  enum class Fate { in_place, renamed, deleted };
  const std::string run = folder + "/2023-08-14";
  const std::string renamed = folder + "/Jupiter 2023-08-14";
  const std::string name = "/Jupiter-000041__log.txt";
  for (const Fate fate : {Fate::in_place, Fate::renamed, Fate::deleted}) {
    SCOPED_TRACE(int(fate));
    // Both names are cleared, since the round before may have left its folder under either of
    // them.
    fs::remove_all(renamed);
    fs::remove_all(run);
    fs::create_directories(run);
    write_file(run + name, "an older log of many bytes ...");
    // The writer works on a copy with index 41, and opening its file moves that index on. The log
    // names itself after the index less one, so the advanced value is copied back below; otherwise
    // it would be called 000040.
    User_Settings run_settings = settings;  // the save handler's copy
    run_settings.index = 41;
    std::string error;
    Orvix::SER_Processor ser(run_settings, 4, 4, 0, 8, error, {nullptr, &clock});
    ASSERT_TRUE(ser.open()) << error;
    settings.index = run_settings.index;  // handed back at the end of the run
    // The folder changes after open() and before close(), while the writer holds it. The path in
    // the settings is then out of date, and the writer alone can lead to the folder.
    if (fate == Fate::renamed) fs::rename(run, renamed);
    if (fate == Fate::deleted) fs::remove_all(run);
    // Closing still succeeds in a renamed folder and reports failure when the folder was deleted.
    EXPECT_EQ(ser.close(0), fate != Fate::deleted) << error;

    auto log = make_log();
    Log_Capture lines;
    // The writer is passed after it has been closed, so it must keep its hold on the folder beyond
    // close().
    const std::string thrown = thrown_text([&] { log->write(1, 0, false, 1.0, &ser); });
    const std::string out = lines.take();
    switch (fate) {
      case Fate::in_place:
        EXPECT_EQ(thrown, "");
        EXPECT_EQ(read_file(run + name).rfind("Orvix Capture Log\n", 0), 0u);
        EXPECT_NE(out.find("[LOG] Written log file " + run + name), std::string::npos) << out;
        break;
      case Fate::renamed:
        EXPECT_EQ(thrown, "");
        // The old path must not come back: a log written by path would have to create the folder a
        // second time.
        EXPECT_FALSE(fs::exists(run));
        EXPECT_EQ(read_file(renamed + name).rfind("Orvix Capture Log\n", 0), 0u);
        // The message names the file without the leading slash and gives both folders, so a user
        // can find a log that is not where the settings say.
        EXPECT_NE(out.find("[LOG] Written log file " + name.substr(1) +
                           " into the run's folder, which was renamed or moved from " + run +
                           " to " + renamed),
                  std::string::npos)
            << out;
        break;
      case Fate::deleted:
        // The error reaches the caller, and no new folder is made to hold the log.
        EXPECT_EQ(thrown, "No such file or directory");
        EXPECT_FALSE(fs::exists(run));
        break;
    }
  }
}

TEST_F(Log_Run, PrefixThatWouldLeaveTheFolderIsRefused) {
  // The prefix becomes part of the file name, where "../" would lead out of the run's folder.
  // Making the log is still allowed; it is the write that throws.
  settings.prefix = "../elsewhere";
  auto log = make_log();
  EXPECT_NE(thrown_text([&] { log->write(1, 0, false, 1.0); }).find("cannot be used in a file name"),
            std::string::npos);
}

}  // namespace
