#pragma once
// The RAR0I: a small monochrome CCD camera streaming 640 x 480 frames. It is programmed with
// the Bio-CCD register block (uploaded with every region) and with interrupt commands for
// gain and exposure, which its setters send at once. Live mode only: each frame is one bulk
// transfer of a lead-in and a 692 x 504 frame of 16-bit samples, from which a fixed
// 640 x 480 window is delivered. Its guide port takes timed pulses on request 0x10.

#include <cstdint>

#include "sdk/hvxccd/src/HVXOLDBASE.h"

class RAR0I : public HVXOLDBASE {
 public:
  RAR0I();
  ~RAR0I() override;

  // Speed, exposure, gain, then the whole frame as region (the block's upload).
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // The coarse exposure cleared, then the device closed.
  uint32_t DisConnectCamera(hvxccd_handle* handle) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max,
                                     double* step) override;
  // Gain 0 to 67 (held there): below 64 the analogue gain 16 x gain, 64 to 67 the analogue
  // maximum and the digital steps 0 to 3; a gain between those steps sends nothing.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  // Microseconds, split into the coarse and the fine (line) count; both sent.
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // One readout speed: 0 kept whatever is asked.
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  // Only the delivered window itself, 640 x 480 from 0, 0, is taken (any other region: -1,
  // nothing changed); the block is uploaded: its result.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // The delivered window.
  uint32_t GetFrameSize(uint32_t* width, uint32_t* height) override;
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // Both start the stream (the 0xFF command, then the start request) and lower `flagquit`,
  // so that the client reads its frames; the start's result.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  // Raises `flagquit` and sends the 0xFF command again: its result.
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  // No single frames: -1 and the stop request raised, so that the API's wait ends at once.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;
  // The next frame's window, samples as transferred. A failed read: -1, `frame` as it was.
  uint32_t GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                        uint32_t* channels, uint8_t* frame) override;
  // The 200 rows around row `y` (x unused) as region; the delivered window stays.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  // The pulse, its duration waited out, then the camera's acknowledgement read; 0.
  uint32_t Send2GuiderPort(hvxccd_handle* handle, uint32_t direction, uint16_t duration) override;

  // The delivered window of the transfer in `rawarray` into `frame`; 0, or -1 when the
  // window leaves the transfer.
  uint32_t deliverWindow(uint8_t* frame);

  int32_t rawWidth = 692, rawHeight = 504;  // the frame as transferred, behind the lead-in
  int32_t imageWidth = 640, imageHeight = 480, imageStartX = 32, imageStartY = 12;
};
