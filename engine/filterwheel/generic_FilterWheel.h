#pragma once
// The stand-in driver for families of wheels that have none yet: the search fails with a
// text that says so, and nothing else does anything.

#include <cstdint>

#include "engine/FilterWheel_Engine.h"

namespace Orvix {

class generic_FilterWheel final : public FilterWheel_Engine {
 public:
  void discover() override;
  void connect(int32_t) override {}
  void close() override {}
  int32_t move_to_position(int32_t) override { return -1; }
  int32_t get_position() override { return -1; }
};

}  // namespace Orvix
