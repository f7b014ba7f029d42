#pragma once
// The HVX5: a monochrome 1280 x 1024 guide camera of 8-bit frames with its own four requests
// instead of the CCD register block: 0x13 the sensor window and gain, 0x14 and 0x16 after
// it, 0x12 the exposure, which the camera takes as the start of a frame. Each frame is one
// bulk transfer of rows 244 bytes longer than the image, and the region is cut from it here.
// Single frames only. Its guide port sends timed pulses in four directions (request 0x10).

#include <cstdint>

#include "sdk/hvxccd/src/HVXOLDBASE.h"

// The guide pulse of request 0x10: direction 0 to 3 as 0x10, 0x20, 0x40, 0x80 (else 0) in
// the index, the duration twice as 32-bit little-endian words; then the pulse's duration
// waited out. The direction code.
uint8_t hvxccd_sendGuidePulse(HVXCAM& camera, hvxccd_handle* handle, uint32_t direction, uint16_t duration_ms);
// The first row of a 200-row focus stripe around row `y`, within 0 to `last`.
uint32_t hvxccd_focusStripeStart(uint32_t y, uint32_t last);

class HVX5 : public HVXOLDBASE {
 public:
  HVX5();
  ~HVX5() override;

  // A zero byte to the command endpoint, then region, exposure and gain.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  uint32_t ReSetParams2cam(hvxccd_handle* handle) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max,
                                     double* step) override;
  // Stored only: the gain goes with the next window, the exposure with the next frame.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // -1 and nothing changed unless the region fits the frame; kept as the region a bin
  // request returns to. Nothing is sent.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // One mode: back to the last region set (a focus stripe ends), the window and gain sent.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // Window and gain sent; HVXCCD_READ_DIRECTLY, since the exposure starts with the read.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // The exposure (whole milliseconds, at most 65535) sent, the frame read, the region cut.
  // The read waits at most the exposure, 20 s and the single-frame time-out. A failed
  // request or read: -1 with `frame` as it was.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;
  // The pulse, then its duration waited out; 0.
  uint32_t Send2GuiderPort(hvxccd_handle* handle, uint32_t direction, uint16_t duration) override;
  // A 200-row stripe of the full width around row `y` (x unused) as region; window and gain
  // sent. The region a bin request returns to stays.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;

  // Window rows rounded down to a multiple of 4, the gain (0 to 100) as its sensor code, the
  // frame length computed; requests 0x13, 0x14 and 0x16, each only after the one before
  // succeeded. The first failing result, or 0.
  int setParameters(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                    int32_t gain);
  // The region cut from the frame transfer in `rawarray` into `frame` (the frame step); 0 or
  // -1.
  uint32_t deliverRegion(uint8_t* frame);
  // The sensor code of a gain (0 to 100; index gain x 0.74 rounded, at most 73).
  static uint16_t gainCode(int32_t gain);

  int32_t frameLength = 0;  // bytes of one frame's transfer
};
