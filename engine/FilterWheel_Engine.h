#pragma once
// A connected filter wheel as the windows see it: its slots, each with a name and an
// exposure ratio, and the configuration file "filter_wheel" in the settings folder that
// keeps them between runs. Each kind of wheel derives its own engine from this base. The
// per-slot calls throw std::runtime_error("Invalid Filter Index") for an index of -1 or one
// not below the slot count. GUI thread only.

#include <cstdint>
#include <string>

namespace Orvix {

class FilterWheel_Engine {
 public:
  virtual ~FilterWheel_Engine() = default;

  virtual uint16_t get_slot_count() = 0;
  // The slot's name as narrow (locale-encoded) text.
  virtual std::string get_filter_name(int32_t slot) = 0;
  virtual double get_exposure_ratio(int32_t slot) = 0;
  // Stores the name and ratio of one slot, in memory only.
  virtual void set_filter(const std::string& name, int32_t slot, double ratio) = 0;
  // Writes the configuration file; throws std::runtime_error with the system's error text
  // when it cannot be opened for writing.
  virtual void save_configuration() = 0;
};

}  // namespace Orvix
