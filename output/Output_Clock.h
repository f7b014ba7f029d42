#pragma once
// The clocks the frame output reads: the wall clock, whose local time goes into folder and
// file names and whose UTC time into SER headers and stamps, and the monotonic clock of the
// time-lapse gate. Tests put a clock of their own behind the same calls.

#include <chrono>
#include <ctime>

namespace Orvix {

class Output_Clock {
 public:
  virtual ~Output_Clock() = default;
  virtual std::chrono::system_clock::time_point wall_now() = 0;
  virtual std::chrono::steady_clock::time_point steady_now() = 0;
};

// The system's clocks. Stateless; one object serves every writer and thread.
Output_Clock& system_output_clock();

// The calendar parts of an instant in the process's local time zone.
std::tm local_time_parts(std::chrono::system_clock::time_point when);

}  // namespace Orvix
