#pragma once
// The RIR6: a small monochrome CCD camera of the old CCD shape, on HVXBASE itself, with an
// interlaced 800 x 596 sensor whose full-resolution transfer is its two fields one after the
// other, a 2 x 2 mode the camera bins, and a guide port on request 0xC9 that the camera
// times. Single frames only. The 1 x 1 mode is selected from construction on.

#include <cstdint>
#include <vector>

#include "sdk/hvxccd/src/Old_Ccd_Shape.h"

class RIR6 : public Old_Ccd_Shape<HVXBASE> {
 public:
  RIR6();
  ~RIR6() override;

  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // (1, 1) or (2, 2); any other pair leaves the mode. The region stays: the caller sets one
  // inside the new image. Nothing is sent.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // The two fields interleaved into rows, then the samples to little-endian.
  void ConvertDataBIN11(uint8_t* buffer, uint32_t width, uint32_t height, uint16_t lead) override;
  // The direction code and a tenth of the duration (at most 255) in one request; the
  // camera times the pulse. The request's result.
  uint32_t Send2GuiderPort(hvxccd_handle* handle, uint32_t direction, uint16_t duration) override;

 private:
  std::vector<uint8_t> fields_;  // the interleaved frame, kept between frames
};
