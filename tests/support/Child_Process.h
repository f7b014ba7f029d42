#pragma once
// Runs a program as a child process with a time-out, capturing its standard output and
// standard error. No shell is involved.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct Child_Result {
  bool timed_out = false;
  bool signalled = false;
  int exit_status = -1;  // valid when it exited
  int signal = 0;        // valid when signalled
  std::string out;
  std::string err;
};

struct Child_Options {
  std::vector<std::string> args;                        // without the program itself
  std::map<std::string, std::optional<std::string>> env;  // nullopt removes the variable
  std::chrono::milliseconds timeout{20000};
  // Called with the child's pid once it is running, e.g. to send it a signal.
  std::chrono::milliseconds signal_after{0};
  int signal_to_send = 0;
};

Child_Result run_child(const std::string& program, const Child_Options& options);
