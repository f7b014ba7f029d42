#pragma once
// The cooled 4096 x 2048 camera of 11 um pixels (camera type 4058). Its sensor has two gain
// channels: read mode 0 ("HDR MODE") sends both side by side in 4096-pixel rows, read mode 1
// ("STD MODE") 2048-pixel rows. Each line unit of 4096 pixels arrives in groups of sixteen
// that the re-alignment spreads over sixteen stripes of 256 columns. Single frames wait in the
// camera's DDR memory; GPS time-stamping, burst mode and a humidity sensor as on the other
// DDR window cameras.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_window_camera.h"

class ZAD42IRI : public Ddr_Window_Camera {
 public:
  ZAD42IRI();
  ~ZAD42IRI() override;

  // The read mode and stream mode's depth, speed, image size and LowLevelA0 mode, then the
  // depth and the parameters sent again.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // Gain, offset and DDR switch sent again (single frames always with the DDR on).
  void ResetParameters(hvxccd_handle* handle);
  uint32_t GetChipMemoryLength() override;

  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  // Sent as whole microseconds; no live frame is dropped for it.
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // HDR: the second channel's gain follows the value, the first stays at 2; STD: up to 8 on
  // the first value, above 8 on the other three. Another read mode sends nothing.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  // 16 bits, or 8 for any other depth.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // Not offered: -1.
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  // 1x1 and 2x2 (the effective area at the bins); any other pair 1x1.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // As the window cameras, the stream mode counting for "the same region again".
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  uint32_t SetGPSOn(hvxccd_handle* handle, uint8_t on) override;
  uint32_t SetDDR(hvxccd_handle* handle, double value) override;
  // No sensor register is open to the caller: -1.
  uint32_t SetWriteCMOS(hvxccd_handle* handle, uint8_t number, uint16_t reg, uint16_t value) override;

  uint32_t GetHVXCCDNumberOfReadModes(hvxccd_handle* handle, uint32_t* number) override;
  uint32_t GetHVXCCDReadModeResolution(hvxccd_handle* handle, uint32_t mode, uint32_t* width,
                                       uint32_t* height) override;
  uint32_t GetHVXCCDReadModeName(hvxccd_handle* handle, uint32_t mode, char* name) override;
  // Kept for the next InitChipRegs, which switches the camera.
  uint32_t SetHVXCCDReadMode(hvxccd_handle* handle, uint32_t mode) override;
  uint32_t GetHVXCCDReadMode(hvxccd_handle* handle, uint32_t* mode) override;

  // Read mode 0: each row of 4096 pixels is a line unit; read mode 1: each pair of 2048-pixel
  // rows. In group k of a unit, pixel j goes to 256 x ((j + 8) mod 16) + k. Other read modes
  // or widths stay as sent. With GPS on the record (received bytes 4-515) starts the frame.
  void PixelReAlignment(hvxccd_handle* handle, uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                        uint32_t read_mode) override;

  uint32_t leftmargin = 0, rightmargin = 0, topmargin = 0, bottommargin = 0;

 protected:
  uint32_t outputWidth() const override { return readmode == 0 ? 4096 : 2048; }

 private:
  // The effective area at the bins.
  void setEffectiveArea(uint32_t bin);
  uint8_t regionStreamMode_ = 0;
};
