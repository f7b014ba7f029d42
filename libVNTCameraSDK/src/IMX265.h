#pragma once
// The Sony IMX265 (2048 x 1536), sensor types 34 (colour) and 35 (monochrome): the IMX264's
// design with its own constants, start-up list and trigger timing, and the 14 microseconds of
// the exposure offset counted in the exposure it records.

#include <span>

#include "libVNTCameraSDK/src/IMX264.h"

namespace vnt {

class CIMX265 : public CIMX264 {
 public:
  CIMX265(SensorTypeE type, imginf* device);

  // The start-up list; the rows its maker data leaves open are kept as placeholders and not
  // sent.
  static std::span<const Reg_Row> StartupList();
};

}  // namespace vnt
