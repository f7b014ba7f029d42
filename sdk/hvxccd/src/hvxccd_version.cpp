/*
 * Reports a fixed SDK version and keeps the log level, with both the version query and the level
 * setter passing a level 4 message to one file writer.
 */
#include "sdk/hvxccd/src/hvxccd_version.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace {

std::atomic<uint8_t> log_level{0};
std::mutex log_mutex;

// The SDK's own log: "HVXCCD|<FILE>|<Function>|<message>" lines in $HOME/.hvxccd/hvxccd.log,
// written only for messages at or below the current level.
void hvx_log(int level, const char* file, const char* function, const char* message) {
  if (level > log_level.load()) return;
  const char* home = std::getenv("HOME");
  if (!home) return;
  std::string folder = std::string(home) + "/.hvxccd";
  ::mkdir(folder.c_str(), 0700);
  // Held from open to close, so threads in this process append their lines one at a time.
  std::scoped_lock lock(log_mutex);
  if (FILE* f = std::fopen((folder + "/hvxccd.log").c_str(), "a")) {
    std::fprintf(f, "HVXCCD|%s|%s|%s\n", file, function, message);
    std::fclose(f);
  }
}

}  // namespace

int GetHVXCCDSDKVersion(uint32_t* year, uint32_t* month, uint32_t* day, uint32_t* subday) {
  // A null pointer skips that part of the version.
  if (year) *year = 21;
  if (month) *month = 9;
  if (day) *day = 10;
  if (subday) *subday = 19;
  hvx_log(4, "hvxccd.cpp", "GetHVXCCDSDKVersion", "version 21-9-10 build 19");
  return 0;
}

void SetHVXCCDLogLevel(uint32_t level) {
  hvx_log(4, "hvxccd.cpp", "SetHVXCCDLogLevel", "start");
  // The low byte alone is kept, so 256 becomes 0; the message above was still judged by the old
  // level.
  log_level.store(static_cast<uint8_t>(level & 0xFF));
}

uint8_t GetHVXCCDLogLevel() { return log_level.load(); }
