#pragma once
// The exposure a filter's exposure ratio gives: the base exposure scaled by the ratio, held
// inside the camera's limits and on the side of the 1000 ms boundary of the exposure mode in
// force, with the log lines that tell what was done. Pure: no state, no toolkit.

#include <cstdint>
#include <string>
#include <vector>

struct Filter_Ratio_Exposure {
  int64_t exposure = 0;           // camera exposure units
  std::vector<std::string> log;   // information lines, in order
};

// base, minimum and maximum in camera exposure units; `units` per millisecond (0 taken as 1).
// The mode boundary is applied last, so it wins over the camera limits.
Filter_Ratio_Exposure filter_ratio_exposure(int64_t base, double ratio, int64_t minimum, int64_t maximum,
                                            int32_t units, bool long_exposure_mode);
