#pragma once
// Shared pieces of the capture-profile tests: the toolkit under the virtual display, a
// camera processor that records the controls it is given, a main window stand-in that
// records apply_profile_control, and small readers of the store file through SQLite itself.

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/Capture_State.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "ui/profiles/Profile_Actions.h"

namespace profile_test {

// Starts the GUI toolkit once for the program; false without a display.
bool ensure_gui();
// Runs pending events and idle work (deferred window deletion included).
void pump();

// A fresh store path in the test HOME.
std::string fresh_store_path(const std::string& tag);

// The connected camera: name, pixel format, size, depth and units are set by the test;
// set_control is recorded and throws for the family id in `refuse`.
class Test_Camera : public Orvix::Placeholder_Processor {
 public:
  Test_Camera() {
    camera_name = "Test Cam 1";
    pixel_format_name = "RAW8";
    output_width = 1920;
    output_height = 1080;
  }
  void set_name(const std::string& n) { camera_name = n; }
  void set_size(uint16_t w, uint16_t h) {
    output_width = w;
    output_height = h;
  }
  int32_t exposure_units_per_ms() override { return units; }
  // Family ids are the generic numbers plus 1000, so a test can tell them apart.
  int32_t map_control_id(int32_t generic) override { return generic + 1000; }
  void set_control(int32_t id, int32_t value) override {
    if (id == refuse) throw std::runtime_error("camera refused control");
    controls.emplace_back(id, value);
  }
  int32_t units = 1000;
  int32_t refuse = -1;
  std::vector<std::pair<int32_t, int32_t>> controls;
};

// The main window's side: records every apply_profile_control and hands out its context.
class Recorder_Host : public Profile_Host {
 public:
  void apply_profile_control(int32_t identifier, int64_t value) override {
    if (identifier == throw_on) throw std::runtime_error("window refused");
    applied.emplace_back(identifier, value);
  }
  Profile_Context profile_context() override {
    return {&state, camera, supported, ranges, exposure_range, percent};
  }
  Profile_Widgets profile_widgets() override { return widgets; }
  std::string profile_store_path() override { return path; }

  Capture_State state;
  Orvix::Cam_Processor* camera = nullptr;
  uint8_t supported[profile_supported_count] = {};
  Profile_Control_Range ranges[profile_range_count];
  int64_t exposure_range[2] = {32, 2000000};
  bool percent = false;
  Profile_Widgets widgets;
  std::string path;
  int32_t throw_on = -1;
  std::vector<std::pair<int32_t, int64_t>> applied;
};

// Reads a store with the engine directly (no profiles_db code involved).
class Raw_Db {
 public:
  explicit Raw_Db(const std::string& path);
  ~Raw_Db();
  Raw_Db(const Raw_Db&) = delete;
  Raw_Db& operator=(const Raw_Db&) = delete;
  // Every row's columns as texts ("NULL" for a NULL).
  std::vector<std::vector<std::string>> rows(const std::string& sql);
  std::vector<std::string> column_names(const std::string& table);

 private:
  sqlite3* db_ = nullptr;
};

// Runs the sqlite3 command-line tool on the file with `sql` as its input; its exit status.
int sqlite3_tool(const std::string& path, const std::string& sql);

}  // namespace profile_test
