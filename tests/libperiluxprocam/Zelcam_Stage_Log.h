#pragma once
// Reading a pipeline's stage log in the frame-pass tests.

#include <cstdint>
#include <vector>

#include "libperiluxprocam/Image_Pipeline.h"

// The stages the pass's own thread ran, in order.
template <typename Pipeline>
std::vector<zel::Pipeline_Stage> calling_stages(const Pipeline& p) {
  std::vector<zel::Pipeline_Stage> out;
  for (uint32_t i = 0; i < p.stage_log_size(); ++i)
    if (p.stage_log[i].band == 0) out.push_back(p.stage_log[i].stage);
  return out;
}

// The first record of stage `s` in band `band` (any band when negative), or null.
template <typename Pipeline>
const zel::Stage_Record* find_stage(const Pipeline& p, zel::Pipeline_Stage s, int band = 0) {
  for (uint32_t i = 0; i < p.stage_log_size(); ++i)
    if (p.stage_log[i].stage == s && (band < 0 || p.stage_log[i].band == band))
      return &p.stage_log[i];
  return nullptr;
}
