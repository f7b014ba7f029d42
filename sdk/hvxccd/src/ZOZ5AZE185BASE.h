#pragma once
// Sensor base of the uncooled 1920 x 1200 colour camera of 3.75 um pixels (model
// ZOZ5AZE185C). Like the 174 base the sensor streams all the time and a single frame is one
// frame out of the stream; its registers are 8 bits wide at 16-bit addresses (request 0xB8,
// value 0). Gain and black level go out with the exposure.

#include <cstdint>

#include "sdk/hvxccd/src/HVX5IIIBASE.h"
#include "sdk/hvxccd/src/hvxccd_stream_sensor.h"

class ZOZ5AZE185BASE : public Streaming_Sensor<HVX5IIIBASE> {
 public:
  ZOZ5AZE185BASE();
  ~ZOZ5AZE185BASE() override;

  // Both store, then send with the exposure.
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // The region (binned coordinates) and its sensor window; -1 with nothing changed when
  // (x + xsize) x bin passes 1952 columns or (y + ysize) x bin 1242 rows, or the window does
  // not fit the sensor.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;

  // One sensor register at its 16-bit address.
  void writeSensorRegister(hvxccd_handle* handle, uint16_t reg, uint8_t value);
  // The gain register's code of a gain of 0 to 48 (0.3 dB steps); gains outside are held to
  // that range.
  static uint8_t gainCode(double gain);

  uint32_t hmax_ref = 0;
  uint32_t vmax_ref = 0;
  uint32_t hmax = 0, vmax = 0, shs = 0;
  double pllratio = 0.009998222222222223;

 private:
  bool live() const { return streammode == 1; }
};
