#pragma once
// Sensor bases of the cameras with the 290 sensor (1920 x 1080 pixels of 2.9 um). Both
// generations share the readout windows and the gain registers. The first generation
// (DUZ5IDI290BASE, models DUZ5IDI290C and RER5IRU290Z) lets the sensor time itself and streams
// all the time; its setters only store, and UpdateParameters sends each group of registers
// whose value differs from the one last sent (none is sent at first, so the first update sends
// every group). The cooled one (DUZ5IDI290COOLBASE, models ROV290E and RIZ290C) lets the FPGA
// time the sensor and sends every setting at once.

#include <cstdint>
#include <optional>
#include <utility>

#include "sdk/hvxccd/src/HVX5IIIBASE.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_stream_sensor.h"

// The sensor's readout window, sensor pixels.
struct Duz290_Window {
  uint16_t x = 0, width = 0, y = 0, height = 0;
  bool operator==(const Duz290_Window&) const = default;
};

// What both 290 bases do alike, over the family base each derives from.
template <typename Family>
class DUZ5IDI290_Sensor : public Family {
 public:
  // 0x3009 (the gain range by the chip's depth) and 0x3014 of `gain` (held to 0..729) in
  // steps of 3.
  std::pair<uint8_t, uint8_t> gainRegisters(double gain) const;

  double pllratio = 0.0;  // pixel clock period, us
  uint32_t hmax_ref = 0;  // line length of the link and depth
  uint32_t vmax_ref = 0;  // shortest frame of the window

 protected:
  explicit DUZ5IDI290_Sensor(const char* unit);
  // The region (binned coordinates, within the sensor at the bins) taken as the camera's:
  // the region, the chip output of the mode and the region in it, the window's shortest
  // frame; the sensor window that reads it.
  Duz290_Window takeRegion(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize);
  // The window registers (0x3007, 0x303C-0x3043) through request 0xB8 with value 0.
  void writeWindow(hvxccd_handle* handle, const Duz290_Window& window);
};

class DUZ5IDI290BASE : public DUZ5IDI290_Sensor<Streaming_Sensor<HVX5IIIBASE>> {
 public:
  DUZ5IDI290BASE();
  ~DUZ5IDI290BASE() override;

  // Stored, then UpdateParameters.
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  // The timing of an exposure of at least 8 us, only computed: the frame length follows long
  // exposures to the sensor's 20-bit counter, then the line, and past 16 bits of line the
  // sensor's clock runs 20 times slower.
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // The region (binned coordinates), only stored; -1 with nothing changed when it leaves the
  // sensor at the bins.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // Sends what changed, sleeps and wakes the sensor; 0 (the frame comes from the stream).
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // Raise the stop request and drop the queued frames; the stream keeps running.
  uint32_t CancelExposing(hvxccd_handle* handle) override;
  uint32_t CancelExposingAndReadout(hvxccd_handle* handle) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  // 8 bits, or 16 (12 significant); any other depth counts as 8. Only stored.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // The groups in order: clock, amplifier window, amplifier, frame length, line length,
  // shutter, gain, black level, window; then the stream, (re)started with its depth when the
  // chip output changed or none runs.
  void UpdateParameters(hvxccd_handle* handle) override;
  // FPGA registers 200-203 for FPGA 0.
  uint32_t GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) override;

  uint32_t hmax = 0, vmax = 0, shs = 0;
  // The amplifier's window of very long frames: it starts ampvvmax - 1024 lines in and lasts
  // ampvlength lines.
  uint32_t ampvvmax = kStreamFrameLengthEnd, ampvlength = 4096;
  Duz290_Window window;
  // The values last sent; empty: not sent yet.
  std::optional<double> lastpllratio, lastampv, lastgain;
  std::optional<uint32_t> lasthmax, lastvmax, lastshs, lastoffset;
  std::optional<std::pair<uint32_t, uint32_t>> lastampvwindow;  // (ampvlength, ampvvmax)
  std::optional<Duz290_Window> lastwindow;
  // The chip output the stream was last started with.
  std::optional<uint32_t> oldchipoutputsizex, oldchipoutputsizey, oldchipoutputbits;
};

extern template class DUZ5IDI290_Sensor<Streaming_Sensor<HVX5IIIBASE>>;
