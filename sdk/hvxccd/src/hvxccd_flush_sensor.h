#pragma once
// What the sensor bases of the 6088 x 4052 and 5056 x 3358 colour DDR cameras share. Sensor
// registers are 8-bit (request 0xB8, value 2), the start-up table goes out as bursts of
// consecutive registers (request 0xBA), and every write of the gain, offset, shutter line or
// readout window also goes, as a pair of register and value, into the FPGA's replay table
// (FPGA registers 160-199). After a window change the DDR memory still holds frames of the old
// size: the next single start runs dummy exposures and waits until the memory has taken them
// and holds still. Frames come out of the DDR memory as the full readout; the region, bins and
// debayer are made in software.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"
#include "sdk/hvxccd/src/hvxccd_maker_data.h"

// One burst of the sensor's start-up table: consecutive registers from `start`, each value
// where known. A burst with an unknown value is not sent at all.
struct Sensor_Burst {
  uint8_t start = 0;
  uint8_t count = 0;
  std::array<Maker_Row<uint8_t>, 20> values{};
};

// A burst of `count` registers none of whose values is known.
constexpr Sensor_Burst unknown_burst(uint8_t start, uint8_t count) {
  Sensor_Burst b{start, std::min<uint8_t>(count, 20), {}};
  for (uint8_t i = 0; i < b.count; ++i) b.values[i] = unknown<uint8_t>();
  return b;
}

// A burst whose every value is known.
template <typename... V>
constexpr Sensor_Burst known_burst(uint8_t start, V... values) {
  static_assert(sizeof...(V) <= 20, "a burst sets at most 20 registers");
  Sensor_Burst b{start, static_cast<uint8_t>(sizeof...(V)), {given<uint8_t>(static_cast<uint8_t>(values))...}};
  return b;
}

// The constants the two sensors differ in.
struct Flush_Geometry {
  const char* unit;                    // the log's unit
  uint32_t array_width, array_height;  // the sensor array
  uint32_t max_readout_rows;           // the tallest chip-output frame
  Ccd_Area overscan;                   // at bin 1
  Ccd_Area effective;                  // at bin 1
  bool stops_after_read;               // FPGA 35 <- 0 after the read, 49 <- 0 at the end
  bool frame_ends_flush;               // a delivered frame also drops the pending flush
};

class Flush_Ddr_Sensor : public VIR5AZIRADEZOZU {
 public:
  ~Flush_Ddr_Sensor() override;

  // The exposure in us: stored and programmed.
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // 1x1 to 4x4 where the model offers them, else 1x1; the answer of the model's list. The
  // areas follow the bins.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // Live mode: (re)starts the live transfer when the readout changed or it does not run.
  void UpdateParameters(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  // The frame out of the DDR memory: 0, or -1 with `frame` untouched when the region leaves
  // the readout or the read failed, came short or was cancelled.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                          uint32_t* channels, uint8_t* frame) override;
  // Room for the tallest readout, debayered at 16 bits.
  uint32_t GetChipMemoryLength() override;

  // The timing of an exposure of `us` into the sensor and FPGA.
  virtual void SetChipExposeTime_Internal(hvxccd_handle* handle, double us) = 0;
  void writeCmosRegister(hvxccd_handle* handle, uint8_t reg, uint8_t value);
  // The sensor's readout window: `rows` rows from `startrow`.
  virtual void SetCMOSCrop(hvxccd_handle* handle, uint32_t startrow, uint32_t rows) = 0;

  uint32_t marginleft = 0, marginright = 0, margintop = 0, marginbottom = 0;
  double pllratio = 0.04;  // us per line clock
  uint32_t hmax_ref = 0, vmax_ref = 0;
  uint32_t hmax = 960, vmax = 8000;
  int32_t shr = 1;
  uint32_t sleepframes = 0;
  uint32_t oldchipoutputsizex = 0xFFFFFFFF, oldchipoutputsizey = 0xFFFFFFFF, oldchipoutputbits = 0xFFFFFFFF;
  uint32_t roichanged = 0;  // a window change the next single start flushes the DDR memory for

 protected:
  explicit Flush_Ddr_Sensor(const Flush_Geometry& geometry);
  bool live() const { return streammode == 1; }

  // Sensor register `reg` and its replay pair `pair`; a 16-bit value low byte first into two
  // registers from `reg` and two pairs from `pair`.
  void writeReplayed(hvxccd_handle* handle, uint8_t reg, uint8_t value, uint8_t pair);
  void writeReplayed16(hvxccd_handle* handle, uint8_t reg, uint32_t value, uint8_t pair);
  void writeReplayPair(hvxccd_handle* handle, uint8_t pair, uint8_t reg, uint8_t value);
  // The known bursts in their order (request 0xBA: 2, the start, the values); a burst with an
  // unknown value is logged and left out.
  void writeBursts(hvxccd_handle* handle, std::span<const Sensor_Burst> bursts);
  // FPGA 50/51 <- `line`, 52/53 <- `offset`, the shutter at 1, the default pairs, the
  // exposure count 1, the long-exposure enable.
  void initReadoutTiming(hvxccd_handle* handle, uint16_t line, uint16_t offset);
  // The FPGA start-up before the sensor table: sequencer off, the DDR words, readout speed
  // `speed`, reset, line and frame length and the line geometry.
  void initFpga(hvxccd_handle* handle, uint8_t speed, uint16_t lines, uint16_t width8);
  // FPGA 11 <- speed and the clock period it selects.
  virtual void SetReadoutSpeed(hvxccd_handle* handle, uint8_t speed) = 0;
  virtual void InitReplayPairs(hvxccd_handle* handle) = 0;
  virtual void WriteSHR(hvxccd_handle* handle, uint32_t value) = 0;

  // An exposure longer than a frame: the shutter line at `shutter` and the FPGA counting
  // `sleepframes` (at least 2) frame periods; `shutter_first` sends the shutter before the
  // sequencer stops.
  void programLongFrames(hvxccd_handle* handle, uint32_t shutter, bool shutter_first);
  // The single shot: the frame count `sleepframes` + 1, single-shot mode, 55 <- 2.
  void armSingleShot(hvxccd_handle* handle);
  // The settings the model offers after the set-up; the first failing one ends it with its
  // result. `gain` sends the gain (it answers 0 or a failure).
  uint32_t initSettings(hvxccd_handle* handle, const std::function<uint32_t()>& gain);
  // Waits until the DDR memory has taken the dummy exposure of `us`: it holds something, then
  // two readings 200 ms apart agree. False with a log line when the stop request, a failed level
  // read or the deadline (the exposure plus 5 s) ends it.
  bool waitForDummyFrame(hvxccd_handle* handle, double us);
  // The region checks and readout sizes common to both: false (nothing changed) when the
  // region leaves the sensor; else the unbinned region, the requested size and the readout's
  // columns.
  bool takeRegion(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize);
  // The end of a SetChipResolution: the frame sizes, the clamps, the flush flag.
  void endRegion();

  const Flush_Geometry& geometry_;

 private:
  // The DDR fill level: false when the read failed.
  bool readLevel(hvxccd_handle* handle, uint32_t* level);
};
