#pragma once
// The debug log file, written when file logging is on: "ovx_log_<date>__<time>.log" in the
// data folder, headed by the system report.

#include <ctime>
#include <string>

// folder + "/ovx_log_" + Y-M-D "__" h-m-s + ".log", numbers without leading zeros.
std::string debug_log_file_path(const std::string& folder, const std::tm& local_time);

// Tells the user where the file goes, opens it (a failure leaves file lines silently lost)
// and writes the header. Returns the path.
std::string open_debug_log(const std::string& folder, void* parent_window);
