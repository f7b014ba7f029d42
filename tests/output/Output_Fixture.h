#pragma once
// Helpers shared by the frame-output tests: a save folder of its own per test, a clock the
// test sets, save parameters with known naming, byte readers for the files the writers
// leave, and the independent tools that check them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/User_Settings.h"
#include "output/Output_Clock.h"
#include "output/Output_Engine.h"
#include "support/Child_Process.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

namespace Output_Test {

namespace fs = std::filesystem;
using Clock_Time = std::chrono::system_clock::time_point;

// UTC instant from calendar parts and milliseconds.
inline Clock_Time utc_time(int year, int month, int day, int hour, int minute, int second,
                           int millisecond = 0) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return std::chrono::system_clock::from_time_t(timegm(&parts)) +
         std::chrono::milliseconds(millisecond);
}

// A wall clock and a monotonic clock that move only when the test moves them.
class Test_Clock final : public Orvix::Output_Clock {
 public:
  Clock_Time wall = utc_time(2023, 8, 14, 22, 15, 7);
  std::chrono::steady_clock::time_point steady{std::chrono::hours(1)};

  Clock_Time wall_now() override { return wall; }
  std::chrono::steady_clock::time_point steady_now() override { return steady; }
  void advance(std::chrono::milliseconds step) {
    wall += step;
    steady += step;
  }
};

// The process's time zone as a POSIX TZ text ("UTC0", "AAA-01:00" for UTC+01:00).
inline void set_time_zone(const char* zone) {
  ::setenv("TZ", zone, 1);
  ::tzset();
}

// A fresh save folder below the test's HOME, named after the running test.
inline std::string fresh_folder(const std::string& leaf = "Capture") {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  const std::string folder = test_home() + "/" + info->test_suite_name() + "_" + info->name() +
                             "/" + leaf;
  fs::remove_all(folder);
  fs::create_directories(fs::path(folder).parent_path());
  return folder;
}

// Save parameters naming files <folder>/<prefix>__<index>__data<extension>, without time
// stamps, in an existing folder (run folder empty).
inline User_Settings naming(const std::string& folder, const std::string& extension,
                            int32_t index = 41, const std::string& prefix = "Jupiter") {
  User_Settings settings;
  settings.path = folder;
  settings.run_folder.clear();
  settings.prefix = prefix;
  settings.extension = extension;
  settings.index = index;
  settings.timestamp_toggle = false;
  settings.timestamp_adv = false;
  fs::create_directories(folder);
  return settings;
}

inline std::string read_bytes(const std::string& path) { return read_file(path); }

inline uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes.at(at + i));
  return value;
}
inline uint64_t le64(const std::string& bytes, size_t at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes.at(at + i));
  return value;
}
inline uint16_t le16(const std::string& bytes, size_t at) {
  return uint16_t(static_cast<uint8_t>(bytes.at(at)) | static_cast<uint8_t>(bytes.at(at + 1)) << 8);
}

inline unsigned folder_mode(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 ? unsigned(s.st_mode & 07777) : 0u;
}

// An independent tool's verdict on a file.
inline Child_Result run_tool(const std::string& program, std::vector<std::string> args) {
  Child_Options options;
  options.args = std::move(args);
  options.timeout = std::chrono::milliseconds(30000);
  return run_child(program, options);
}

// A frame of `samples` values with a pattern that differs between neighbours and rows.
template <typename Sample>
std::vector<Sample> pattern(size_t samples, unsigned seed = 1) {
  std::vector<Sample> frame(samples);
  uint32_t x = seed * 2654435761u + 12345u;
  for (auto& s : frame) {
    x = x * 1664525u + 1013904223u;
    s = static_cast<Sample>(x >> 13);
  }
  return frame;
}

}  // namespace Output_Test
