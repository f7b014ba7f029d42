#pragma once
// Sensor bases of the cameras with the 224 sensor (1280 x 960 pixels of 3.75 um). Both
// generations share the readout windows, the depths, and the shutter, black level and gain
// registers; the first generation (DUZ5IVO224BASE, model DUZ5IVO224C) lets the sensor time
// itself and streams all the time, so a single frame is the next frame of the stream; the
// cooled one (DUZ5IVO224COOLBASE, model RUD224C) lets the FPGA time the sensor.

#include <cstdint>

#include "sdk/hvxccd/src/HVX5IIIBASE.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_stream_sensor.h"

// What both 224 bases do alike, over the family base each derives from.
template <typename Family>
class DUZ5IVO224_Sensor : public Family {
 public:
  // Stored, then sent with the exposure (SetChipExposeTime with `camtime`).
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  // The region (binned coordinates): live mode reads only it, its start and size rounded up
  // to 4 sensor pixels; single frames read the whole 1284 x 984 output and cut the region.
  // -1 with nothing changed when the region at the bins passes 1312 columns or 994 rows; the
  // same request at the same depth and bins again sends nothing.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // 8 bits, or 16 (12 significant); any other depth counts as 8. Re-applies the window and
  // re-sends the settings.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;

  // The sensor's gain code: 10 x the integer part of `gain`, held to 0..72.
  static uint16_t gainCode(double gain);

  double pllratio = 0.00625;  // pixel clock period, us
  uint32_t hmax_ref = 0;      // line length of the link and depth
  uint32_t vmax_ref = 0;      // shortest frame of the window

 protected:
  explicit DUZ5IVO224_Sensor(const char* unit);
  // The line of the link and depth; and the shortest line once the frame is pinned.
  uint32_t lineReference() const;
  uint32_t shortestLine() const;
  // The line: the link and depth's, the traffic's steps and `extra` clocks, in 16 bits.
  uint32_t lineLength(uint32_t extra) const;
  // One sensor register: request 0xB8, value 0, one byte.
  void writeSensor(hvxccd_handle* handle, uint16_t reg, uint8_t value);
  // Frame and line length, shutter line, black level and gain to the sensor.
  void writeSensorTiming(hvxccd_handle* handle, uint32_t vmax, uint32_t hmax, uint32_t shs);
};

class DUZ5IVO224BASE : public DUZ5IVO224_Sensor<Streaming_Sensor<HVX5IIIBASE>> {
 public:
  DUZ5IVO224BASE();
  ~DUZ5IVO224BASE() override;

  // The sensor's own timing; a frame longer than the window tells the FPGA its length, one
  // past the sensor's 20-bit counter is pinned there and the line stretched.
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;

  uint32_t hmax = 0, vmax = 0, shs = 0;
};

extern template class DUZ5IVO224_Sensor<Streaming_Sensor<HVX5IIIBASE>>;
