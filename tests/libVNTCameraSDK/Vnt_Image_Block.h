#pragma once
// The simulated camera's stored block with the image settings a camera leaves the factory
// with: unit colour matrix, white-balance gains 128, saturation 128, contrast 50, gamma and
// tone contrast 100, no sharpening. Frames then pass the image processor unchanged where its
// output keeps their format, as long as the white balance in force is unity too: a session
// without a parameter file takes its gains from the sensor's defaults, not from this block.

#include <cstddef>

#include "libVNTCameraSDK/src/CameraParameter.h"
#include "sim/Sim_Vnt_Camera.h"

inline vnt::CameraProperty neutral_image_block() {
  vnt::CameraProperty p = Sim::vnt_property_block();
  // The stored settings area is the parameter block's from aeState on.
  const auto put = [&p](size_t block_offset, int32_t v) {
    p.set_i32(block_offset - vnt::kSettingsOffset + vnt::kPropertySettingsOffset, v);
  };
  put(offsetof(vnt::tCameraParameter, wbGainRed), 128);
  put(offsetof(vnt::tCameraParameter, wbGainGreen), 128);
  put(offsetof(vnt::tCameraParameter, wbGainBlue), 128);
  for (size_t i = 0; i < 9; ++i)
    put(offsetof(vnt::tCameraParameter, colorMatrix) + 4 * i, i % 4 == 0 ? 256 : 0);
  put(offsetof(vnt::tCameraParameter, saturation), 128);
  put(offsetof(vnt::tCameraParameter, contrast), 50);
  put(offsetof(vnt::tCameraParameter, gamma), 100);
  put(offsetof(vnt::tCameraParameter, lutContrast), 100);
  return p;
}
