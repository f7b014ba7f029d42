#pragma once
// Runs a program as a child process with a time-out, capturing its standard output and
// standard error. No shell is involved. A sanitizer report in the child's standard error is
// a failure of the calling test.

#include <sys/types.h>

#include <chrono>
#include <functional>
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
  // When set, `signal_to_send` goes to the child once `ready` answers true; `ready` is asked
  // every 100 ms with the child's pid and what it has written so far. A child that is never
  // ready runs into the time-out.
  int signal_to_send = 0;
  std::function<bool(pid_t, const Child_Result&)> ready;
  // When set, no file the child writes may grow beyond this many bytes: a write past it fails
  // with EFBIG, as on a full disk (SIGXFSZ is ignored in the child).
  std::optional<size_t> file_size_limit;
};

Child_Result run_child(const std::string& program, const Child_Options& options);
