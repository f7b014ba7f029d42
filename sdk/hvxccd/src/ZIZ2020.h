#pragma once
// The cooled camera with a 2048-row sensor of 6.5 um pixels (camera type 4055) and three read
// modes: "HDR MODE" with rows of 4096 pixels sent as eight interleaved channels, and two
// standard modes with rows of 2048 pixels in four channels. Frames wait in the camera's DDR
// memory; an optional humidity sensor; the pressure reading is fixed.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_window_camera.h"

class ZIZ2020 : public Ddr_Window_Camera {
 public:
  ZIZ2020();

  // The read mode's geometry, the stream mode's set-up, the read mode to FPGA 96, the
  // hardware version and the humidity sensor.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // The offset's integer part (held to 16 bits) as LowLevelA8's first two values.
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // Gains up to 63 are analog at digital 8; above, analog 63 and digital gain - 55 (the gain
  // held to 0..263), for all three channel pairs of LowLevelA4.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // Stored only: the camera takes no traffic setting.
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  // Room for the largest frame delivered: the HDR frame demosaiced at 16 bits.
  uint32_t GetChipMemoryLength() override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  // Live mode: the speed, sent; single frames: speed 1, nothing sent.
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  // 16 bits, or 8 for any other depth.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // A fixed 1000.5.
  uint32_t GetPressure(hvxccd_handle* handle, double* pressure) override;
  uint32_t GetHVXCCDNumberOfReadModes(hvxccd_handle* handle, uint32_t* number) override;
  uint32_t GetHVXCCDReadModeResolution(hvxccd_handle* handle, uint32_t mode, uint32_t* width,
                                       uint32_t* height) override;
  uint32_t GetHVXCCDReadModeName(hvxccd_handle* handle, uint32_t mode, char* name) override;
  // Modes 0 to 2; any other: -1 with the mode kept.
  uint32_t SetHVXCCDReadMode(hvxccd_handle* handle, uint32_t mode) override;
  uint32_t GetHVXCCDReadMode(hvxccd_handle* handle, uint32_t* mode) override;
  // Not supported: -1.
  uint32_t SetWriteCMOS(hvxccd_handle* handle, uint8_t number, uint16_t reg, uint16_t value) override;

  // Each row's channels in column order: eight in mode 0, four in modes 1 and 2, none moved
  // in another mode. The first four bytes (the camera's frame number) stay as received.
  void PixelReAlignment(hvxccd_handle* handle, uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                        uint32_t read_mode) override;

 protected:
  uint32_t outputWidth() const override;
};
