#include "sdk/hvxccd/src/VED5AZODAZIZIVOVAR.h"

#include "sdk/hvxccd/src/hvxccd_log.h"

VED5AZODAZIZIVOVAR::VED5AZODAZIZIVOVAR() {
  hvxccd_log(4, "HVXCCD|VED5AZODAZIZIVOVAR|VED5AZODAZIZIVOVAR|VED5AZODAZIZIVOVAR");
  usbep = 0x81;
  intinlen = 64;
  updateskipframes = 1;
  reg43_44Value = 8000;
}

VED5AZODAZIZIVOVAR::~VED5AZODAZIZIVOVAR() = default;
