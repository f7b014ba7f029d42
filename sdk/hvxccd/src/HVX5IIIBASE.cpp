#include "sdk/hvxccd/src/HVX5IIIBASE.h"

#include "sdk/hvxccd/src/hvxccd_log.h"

HVX5IIIBASE::HVX5IIIBASE() { updateskipframes = 1; }

HVX5IIIBASE::~HVX5IIIBASE() = default;

void HVX5IIIBASE::PixelReAlignment(hvxccd_handle*, uint8_t*, uint32_t, uint32_t, uint32_t,
                                   uint32_t) {
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|PixelReAlignment");
}
