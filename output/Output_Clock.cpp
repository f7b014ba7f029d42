/*
 * Reads the system clocks through one shared object and breaks wall-clock instants into local
 * calendar fields.
 */
#include "output/Output_Clock.h"

namespace Orvix {
namespace {

class System_Output_Clock final : public Output_Clock {
 public:
  std::chrono::system_clock::time_point wall_now() override {
    return std::chrono::system_clock::now();
  }
  std::chrono::steady_clock::time_point steady_now() override {
    return std::chrono::steady_clock::now();
  }
};

}  // namespace

Output_Clock& system_output_clock() {
  // Constructed on the first call, once even when threads race to it.
  static System_Output_Clock clock;
  return clock;
}

std::tm local_time_parts(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  // Fills this call's own struct, where localtime would share one static buffer between threads.
  localtime_r(&seconds, &parts);
  return parts;
}

}  // namespace Orvix
