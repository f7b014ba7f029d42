#pragma once
// The colour video camera of 1280 x 1024 pixels of 3.63 um with 8-bit output. The class sets
// the sensor up: single sensor registers through request 0xB8, white balance and the stream
// commands as short packets on the interrupt OUT endpoint, and one of two read-out windows
// (640 x 480 or 1280 x 1024) with its line timing. It reads no frames of its own: single
// exposures are refused, and live frames are the base's.

#include <cstdint>

#include "sdk/hvxccd/src/HVXBASE.h"

class REZ132O : public HVXBASE {
 public:
  static constexpr uint32_t REZ132O_MAX_WIDTH = 1280;
  static constexpr uint32_t REZ132O_MAX_HEIGHT = 1024;

  REZ132O();

  uint32_t DisConnectCamera(hvxccd_handle* handle) override;
  // Speed, exposure, gain and the whole-sensor window; the first failure.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // Registers 31 (low byte) and 32 (high byte).
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  // Whole frame periods to registers 6-7 (held to 65535), a pulse of register 5 for an
  // exposure under one period, the remaining lines to registers 8-9; the timing is that of
  // the window last chosen.
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // Registers 28-29 and the stage setting of register 30; nothing above the second stage.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  // Each sends the three colour gains in one packet.
  uint32_t SetChipWBRed(hvxccd_handle* handle, double red) override;
  uint32_t SetChipWBGreen(hvxccd_handle* handle, double green) override;
  uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // The region rounded up to multiples of 4; -1 with nothing changed when it leaves the
  // sensor. A region within 640 x 480 takes the small window, any other the whole sensor.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  uint32_t CancelExposing(hvxccd_handle* handle) override;
  uint32_t CancelExposingAndReadout(hvxccd_handle* handle) override;
  // The video start (request 0xB3); its result.
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  // Always 8 bits.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // 1 x 1 or 2 x 2 (any other pair falls back to 1 x 1); nothing is sent.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // 1 when the first width x height bytes are all zero (or there are none), else 0.
  uint32_t IsBlankFrame(uint32_t width, uint32_t height, uint32_t a, uint32_t b, uint8_t* frame) override;
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                          uint32_t* channels, uint8_t* frame) override;

  // One sensor register: request 0xB8 with a 19-byte payload 0, register, value.
  void writeSensorRegister(hvxccd_handle* handle, uint8_t reg, uint8_t value);

 private:
  // The white-balance packet: 3, R, G, G, B.
  void sendWhiteBalance(hvxccd_handle* handle);
};
