#pragma once
// The DEV6060 camera (type 4059): a 7936 x 6134 read-out of 10 um pixels whose pixels arrive
// in groups of 8 per line, with chamber humidity and pressure sensors, GPS time stamps, an
// external trigger, a chamber cycle pump and burst mode.

#include "sdk/hvxccd/src/hvxccd_dev6060_pattern.h"

class DEV6060 : public Dev6060_Pattern {
 public:
  DEV6060();

  // The pattern's initialisation; in single-frame mode speed 0 and an FPGA register 1 pulse
  // after it; then the firmware flag (status block 6: `version` 1 only when byte 0 is 1) and
  // the sensors present (blocks 2 and 7).
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // Each line rebuilt as eight blocks of 992 pixels, out[b x 992 + k] = in[8k + P[b]] with
  // P = (4, 7, 3, 2, 5, 6, 1, 0); the frame number in the first four bytes stays.
  void PixelReAlignment(hvxccd_handle* handle, uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                        uint32_t read_mode) override;

  // Status block 1 over 100, block 8 over 10; -1 and 0 without a read when the sensor is absent.
  uint32_t GetHumidity(hvxccd_handle* handle, double* humidity) override;
  uint32_t GetPressure(hvxccd_handle* handle, double* pressure) override;
  // On for 1 only.
  uint32_t SetGPSOn(hvxccd_handle* handle, uint8_t on) override;
  // The pump command (0xAE) with the code (4 off, 3 on); its transfer's result.
  uint32_t SetChamberCyclePump(hvxccd_handle* handle, uint8_t mode) override;
  // The trigger command (0xAC) with the mode's low byte; the flag follows the byte sent.
  uint32_t SetTrigerMode(hvxccd_handle* handle, uint32_t mode) override;
  uint32_t SetTrigerFunction(hvxccd_handle* handle, uint8_t on) override;
  // Burst mode in FPGA registers 130-133, 141, 35 and 8 (requests 0xBD and 0xB9, 2 ms after
  // each), the patch number in 41-44 most significant first.
  uint32_t writeFPGA1(hvxccd_handle* handle, uint16_t value) override;
  uint32_t BurstModeEnd(hvxccd_handle* handle, uint16_t value) override;
  uint32_t EnableBurstCountFun(hvxccd_handle* handle, uint8_t on) override;
  // On: every live frame delivered; off: one dropped after a change.
  uint32_t EnableBurstMode(hvxccd_handle* handle, uint8_t on) override;
  uint32_t ResetFrameCounter(hvxccd_handle* handle) override;
  uint32_t SetBurstIDLE(hvxccd_handle* handle) override;
  uint32_t ReleaseBurstIDLE(hvxccd_handle* handle) override;
  uint32_t SetBurstModePatchNumber(hvxccd_handle* handle, uint32_t number) override;
  // FPGA 0 (request 0xB9); -1 with nothing sent for another.
  uint32_t SetWriteFPGA(hvxccd_handle* handle, uint8_t number, uint8_t reg, uint8_t value) override;
  // No sensor register access: -1.
  uint32_t SetWriteCMOS(hvxccd_handle* handle, uint8_t number, uint16_t reg, uint16_t value) override;
};
