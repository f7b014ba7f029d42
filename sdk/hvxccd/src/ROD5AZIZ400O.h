#pragma once
// The cooled 2048 x 2048 camera of 11 um pixels (camera type 4036, id prefix "DOD42-"). It
// takes short command packets on request 0xD1 and streams all the time; single frames are the
// next frame of the live stream. The camera always sends the whole frame, two rows at a time
// with their pixels interleaved, and the host puts them in row order; the region of interest
// is cut in software.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_window_camera.h"

class ROD5AZIZ400O : public Row_Window_Camera {
 public:
  ROD5AZIZ400O();

  // The start packet: 0, or -1 when it did not go out.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // The offset's integer part (held to 16 bits) in two bytes, then the live set-up.
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  // At least 50 us; the count held to 32 bits.
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // The analog and digital codes of the gain row (the gain held to 0..24).
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // Stored in live mode only.
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  // 8 or 16 bits (12 from the sensor); any other depth counts as 8. The transfer's result.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // FPGA register 36: 0 for a setting of 0, else 1.
  uint32_t SetAMPV(hvxccd_handle* handle, double value) override;
  // The next frame of the live stream, re-ordered, in host byte order, through the frame step.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                          uint32_t* channels, uint8_t* frame) override;
  // As a single frame; the frames after a change are dropped and answered with their length.
  uint32_t GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                        uint32_t* channels, uint8_t* frame) override;

  // The frame as sent, two rows at a time: group k of each pair of rows (8 pixels) belongs to
  // the first row when k is odd, else to the second, its pixel j to column 256 j + k / 2; then
  // each row turned by half its width (8 bits) or a quarter (16 bits).
  void PixelReAlignment(hvxccd_handle* handle, uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                        uint32_t read_mode) override;

 protected:
  // 8 bits, or 14 in 16-bit words; the FPGA's output width follows.
  void chooseLiveDepth(hvxccd_handle* handle) override;

 private:
  // The command packet `bytes` (request 0xD1): the transfer's result.
  int sendPacket(hvxccd_handle* handle, const uint8_t* bytes, uint16_t length);
  // The outputs of both readers: false when the region leaves the chip output.
  bool frameOutputs(uint32_t* width, uint32_t* height, uint32_t* bpp, uint32_t* channels);
  // The frame in `rawarray` re-ordered, in host order, into `frame`; `header` bytes of the
  // GPS header kept at its start.
  uint32_t deliverChip(hvxccd_handle* handle, uint8_t* frame, uint64_t header);
};
