#include "engine/filterwheel/generic_FilterWheel.h"

#include <stdexcept>

namespace Orvix {

void generic_FilterWheel::discover() {
  throw std::runtime_error("*** Driver not yet supported ***");
}

}  // namespace Orvix
