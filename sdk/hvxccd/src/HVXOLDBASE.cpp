#include "sdk/hvxccd/src/HVXOLDBASE.h"

#include "sdk/hvxccd/src/hvxccd_log.h"

HVXOLDBASE::HVXOLDBASE() {
  hvxccd_log(4, "HVXCCD|HVXOLDBASE|HVXOLDBASE|HVXOLDBASE");
  curfilterWheelOrder = '0';
}

HVXOLDBASE::~HVXOLDBASE() = default;
