/*
 * Starts a debug log: names the file after the local time, tells the user the path, then opens the
 * file and writes the build report as its header. The path is returned even if opening fails.
 */
#include "app/Debug_Log.h"

#include "app/Build_Info.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"

// tm counts years from 1900 and months from 0, and nothing is zero-padded: tm_year 124, tm_mon 2,
// day 5 at 07:08:09 gives "ovx_log_2024-3-5__7-8-9.log".
std::string debug_log_file_path(const std::string& folder, const std::tm& t) {
  return folder + "/ovx_log_" + std::to_string(t.tm_year + 1900) + "-" +
         std::to_string(t.tm_mon + 1) + "-" + std::to_string(t.tm_mday) + "__" +
         std::to_string(t.tm_hour) + "-" + std::to_string(t.tm_min) + "-" +
         std::to_string(t.tm_sec) + ".log";
}

std::string open_debug_log(const std::string& folder, void* parent_window) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string path = debug_log_file_path(folder, local);
  show_message(
      "WARNING: You have started Orvix Capture in debugging mode. This mode is intended to help "
      "the developer track down problems and so this mode should not be routinely used. The "
      "debugging file will be written to the following path:\n\n" +
          path +
          "\n\nYou can disable the debugging mode by unchecking it in the Options drop-down "
          "menu.",
      "Debugging Mode", Dialog_Icon::information, parent_window);
  if (open_log_file(path)) {
    Build_Info info;
    const bool verbose = verbose_log.exchange(false);  // the header goes to the file only
    for (const auto& line : log_file_header_lines(info)) log_line(line, 37);
    // Restores the value that exchange() returned, so the user's own setting survives the header.
    verbose_log = verbose;
  }
  return path;
}
