#pragma once
// Helpers shared by the frame-output tests: a save folder of its own per test, a clock the
// test sets, save parameters with known naming, byte readers for the files the writers
// leave, the independent tools that check them, and the run of faults every writer of a file
// per frame meets.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/User_Settings.h"
#include "output/Output_Clock.h"
#include "output/Output_Engine.h"
#include "sim/Sim_File_System.h"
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

// What a SER or AVI run says when its file is no longer at its path on a file system that
// counts no links: deleted or moved, nothing tells which.
inline std::string no_longer_at_its_path(const std::string& container, const std::string& path) {
  return "The " + container + " file " + path +
         " is no longer where the capture was writing it (it was deleted or moved, perhaps with "
         "its folder), so the capture was stopped; if it was moved, it holds the frames written "
         "before, finished.";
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

// The names in a folder.
inline std::set<std::string> folder_entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Drives a writer of a file (or of plane files) per frame through the faults of a failing
// disk, with a good frame before each: the disk is full before the frame starts, fills up in
// its middle or one byte before its end, or a file cannot be closed. Each failing frame is
// reported with the system's reason and leaves none of its files; the files before it stay
// byte for byte, and the next frame gets names of its own. A last frame is written on a file
// system that reports a link count of 0 for every file, and is stored like the others.
// `write_frame` writes the same frame each time and returns the writer's result; `check_file`
// reads a surviving file with an independent reader and compares it with that frame.
template <typename Write, typename Check>
void expect_failed_frames_leave_no_file(Sim::Sim_File_System& disk, const std::string& folder,
                                        const std::string& error, Write write_frame,
                                        Check check_file) {
  ASSERT_TRUE(write_frame()) << error;
  const std::set<std::string> first = folder_entries(folder);
  int64_t frame_bytes = 0;
  for (const auto& name : first) frame_bytes += int64_t(fs::file_size(folder + "/" + name));
  std::map<std::string, std::string> kept;
  for (const auto& name : first) kept[name] = read_file(folder + "/" + name);
  // Keeps the files a frame added and tells how many there were.
  const auto keep_added = [&] {
    size_t added = 0;
    for (const auto& name : folder_entries(folder)) {
      if (kept.count(name)) continue;
      kept[name] = read_file(folder + "/" + name);
      ++added;
    }
    return added;
  };

  struct Fault {
    const char* name;
    int64_t space_left;
    int close_errno;
    const char* reason;
  };
  const char* full = "No space left on device";
  const Fault faults[] = {{"disk full before the frame", 0, 0, full},
                          {"disk full in the middle", frame_bytes / 2, 0, full},
                          {"disk full at the last byte", frame_bytes - 1, 0, full},
                          {"close fails", -1, EIO, "Input/output error"}};
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    disk.space_left = fault.space_left;
    disk.close_errno = fault.close_errno;
    EXPECT_FALSE(write_frame());
    EXPECT_NE(error.find(fault.reason), std::string::npos) << error;
    std::set<std::string> names;
    for (const auto& entry : kept) names.insert(entry.first);
    EXPECT_EQ(folder_entries(folder), names);

    disk.space_left = -1;
    disk.close_errno = 0;
    ASSERT_TRUE(write_frame()) << error;
    EXPECT_EQ(keep_added(), first.size());
  }
  {
    // A file system that reports a link count of 0 for every file: the frame is stored.
    SCOPED_TRACE("no link counts");
    disk.no_link_counts = true;
    ASSERT_TRUE(write_frame()) << error;
    disk.no_link_counts = false;
    EXPECT_EQ(keep_added(), first.size());
  }
  for (const auto& [name, bytes] : kept) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(read_file(folder + "/" + name) == bytes);
    check_file(folder + "/" + name);
  }
}

// The same for a writer of 8-bit and 16-bit, grey and colour frames (PNG, TIFF), made as
// Writer(settings, width, height, depth, channels, error, seams), one folder per kind below
// `leaf`. `check_file`(path, depth, channels, samples) reads a surviving file, which holds
// `samples`.
template <typename Writer, typename Check>
void expect_failed_frames_of_each_kind_leave_no_file(const std::string& leaf,
                                                     const std::string& extension,
                                                     uint16_t width, uint16_t height,
                                                     std::string& error, Check check_file) {
  for (const int depth : {8, 16}) {
    for (const int channels : {1, 3}) {
      SCOPED_TRACE(testing::Message() << depth << "-bit, " << channels << " channels");
      const std::string folder =
          fresh_folder(leaf + std::to_string(depth) + "_" + std::to_string(channels));
      User_Settings settings = naming(folder, extension);
      Sim::Sim_File_System disk;
      Writer writer(settings, width, height, depth, channels, error,
                    Orvix::Output_Seams{&disk, nullptr});
      const size_t samples = size_t(width) * height * size_t(channels);
      const auto bytes = pattern<uint8_t>(samples);
      const auto words = pattern<uint16_t>(samples);
      const std::vector<uint16_t> expected =
          depth == 8 ? std::vector<uint16_t>(bytes.begin(), bytes.end()) : words;
      const auto write = [&] {
        return depth == 8 ? writer.write_frame8(bytes.data()) : writer.write_frame16(words.data());
      };
      const auto check = [&](const std::string& file) {
        check_file(file, depth, channels, expected);
      };
      expect_failed_frames_leave_no_file(disk, folder, error, write, check);
    }
  }
}

}  // namespace Output_Test
