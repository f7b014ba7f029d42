#pragma once
// What the cooled cameras with a row-window readout share (the 2048 x 2048 camera of 11 um
// pixels, the three-mode 2048-row camera and the 4096 x 4118 camera): the chip output always
// spans the sensor's full width; its rows are the whole sensor, or, on hardware version 1, the
// window of rows the camera reads itself; the region of interest is cut from it in software.
// Live frames come through the live engine, which is set up again whenever the chip output's
// size or depth changed.
//
// Two of them keep each frame in a DDR memory behind the FPGA (Ddr_Window_Camera): single
// frames are read out of it, and they share the burst, raw-register, status and DDR
// operations.

#include <cstdint>
#include <span>

#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"

// One read mode of a model: its name and the image it gives.
struct Window_Read_Mode {
  const char* name;
  uint32_t width, height;
};

class Row_Window_Camera : public VIR5AZIRADEZOZU {
 public:
  // The region in binned pixels; -1 with nothing changed when (x + xsize) x bin or
  // (y + ysize) x bin leaves the sensor. The same region at the same depth again changes and
  // sends nothing. A region overhanging the chip output falls back to the whole output width
  // or height.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // Live mode only: sets the live engine up again when the chip output's size or depth is not
  // the one of the last set-up, or the engine does not run.
  void UpdateParameters(hvxccd_handle* handle) override;

  int32_t version = 0;  // 1: the camera reads the window of rows itself
  uint32_t lastLiveSizeX = 0, lastLiveSizeY = 0, lastLiveBits = 0;

 protected:
  Row_Window_Camera(const char* unit, uint32_t rows);
  const char* unit() const { return unit_; }
  bool live() const { return streammode == 1; }
  // The chip output's width (the read mode's where it has several).
  virtual uint32_t outputWidth() const { return ccdimagew; }
  // The depth the live engine is set up for, once UpdateParameters found a change.
  virtual void chooseLiveDepth(hvxccd_handle*) {}
  // The live engine set up for the chip output and started.
  void restartLive(hvxccd_handle* handle);
  // The frame length of the chip output at its depth rounded up to whole bytes.
  uint64_t chipFrameBytes() const;
  // The read-mode queries over a model's table: the count; the size (0 x 0 and -1 for a mode
  // outside it); the name ("NON-EXIST" and -1); the choice, kept in `mode` (-1 with nothing
  // changed outside the table).
  static uint32_t readModeCount(std::span<const Window_Read_Mode> modes, uint32_t* number);
  static uint32_t readModeSize(std::span<const Window_Read_Mode> modes, uint32_t mode, uint32_t* width,
                               uint32_t* height);
  static uint32_t readModeName(std::span<const Window_Read_Mode> modes, uint32_t mode, char* name);
  static uint32_t chooseReadMode(std::span<const Window_Read_Mode> modes, uint32_t wanted, uint32_t& mode);

 private:
  const char* unit_;
  uint32_t rows_;
};

class Ddr_Window_Camera : public Row_Window_Camera {
 public:
  // Starts the exposure (LowLevelA6); the DDR read of GetSingleFrame waits for its frame.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // The frame out of the DDR memory, re-aligned, in host byte order, through the frame step:
  // 0, or -1 when the region leaves the chip output, the buffers cannot hold the frame, or
  // the read failed, came short or was stopped (the caller's buffer is then left alone).
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                          uint32_t* channels, uint8_t* frame) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;

  // Status block 1 in hundredths of a percent: -1 and 0 without the sensor.
  uint32_t GetHumidity(hvxccd_handle* handle, double* humidity) override;
  // Registers 200-203 of FPGA 0 (0xBC value 0) or FPGA 1 (value 1); -1 with four zero bytes
  // for any other.
  uint32_t GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) override;
  // Status block 14: six big-endian words and a flag byte; the status read's result.
  uint32_t GetPreciseExposureInfo(hvxccd_handle* handle, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d,
                                  uint32_t* e, uint32_t* f, uint8_t* flag) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  // Live mode: the DDR fill level (FPGA 4, three bytes); single frames: 0 without asking.
  double GetDDRBufferValue(hvxccd_handle* handle) override;

  // Burst mode and raw register access.
  uint32_t writeFPGA1(hvxccd_handle* handle, uint16_t value) override;
  uint32_t BurstModeEnd(hvxccd_handle* handle, uint16_t value) override;
  uint32_t EnableBurstCountFun(hvxccd_handle* handle, uint8_t on) override;
  // Every live frame is delivered in burst mode; one is dropped after a change otherwise.
  uint32_t EnableBurstMode(hvxccd_handle* handle, uint8_t on) override;
  uint32_t ResetFrameCounter(hvxccd_handle* handle) override;
  uint32_t SetBurstIDLE(hvxccd_handle* handle) override;
  uint32_t ReleaseBurstIDLE(hvxccd_handle* handle) override;
  uint32_t SetBurstModePatchNumber(hvxccd_handle* handle, uint32_t number) override;
  // FPGA 0 (request 0xB9) or 1 (0xBD); -1 with nothing sent for another.
  uint32_t SetWriteFPGA(hvxccd_handle* handle, uint8_t number, uint8_t reg, uint8_t value) override;
  uint32_t EnableImageOSD(hvxccd_handle* handle, uint32_t on) override;

  int32_t imageOSD = 0;
  uint8_t hasHumiditySensor = 0;

 protected:
  // How GetSingleFrame reads the DDR memory: the packets held back in the last read cycle,
  // the fill level's form (0: FPGA 4 in 2048-byte units, 1: frames counted by the FPGA) and
  // whether the camera beeps once the frame is in.
  struct Ddr_Read {
    int32_t lastCycleReserve = 0;
    uint8_t levelForm = 0;
    bool beepWhenRead = true;
  };
  Ddr_Read ddrRead;
  static constexpr uint32_t kGpsSkip = 4, kGpsKept = 512;
  // With GPS on, the frame's bytes 4-515 as received (false, nothing kept, when GPS is off
  // or the frame is shorter); putGpsRecord writes them back over bytes 0-511 once the pixels
  // are re-ordered, so the record starts the frame.
  bool keepGpsRecord(const uint8_t* frame, uint64_t length, uint8_t (&kept)[kGpsKept]) const;
  static void putGpsRecord(uint8_t* frame, const uint8_t (&kept)[kGpsKept]);
  // `live_skip`: the live frames dropped after a change in live mode.
  Ddr_Window_Camera(const char* unit, uint32_t rows, uint8_t live_skip);
  // The stream mode's set-up: single frames 16 bits at speed 1 (LowLevelA0 mode 1, twice),
  // live 8 bits at `live_speed` (mode 0), 200 ms after each command; `read_mode` is the
  // command's last byte.
  void initStreamMode(hvxccd_handle* handle, uint8_t read_mode = 0, uint32_t live_speed = 2);
  // Status block 6: version 1, or 0 for any other answer.
  void readVersion(hvxccd_handle* handle);
  // Status block 2: whether the humidity sensor is there.
  void detectHumiditySensor(hvxccd_handle* handle);
  // The exposure (LowLevelA3, microseconds held to 32 bits).
  void sendExposure(hvxccd_handle* handle, double microseconds);
  // Each of `rows` rows of `width` pixels of `pixel_bytes` bytes arrives as groups of
  // `channels` pixels, one from each channel of width / channels columns: pixel l of group g
  // belongs to column l x (width / channels) + g. Puts them in column order, row by row
  // through one scratch row.
  static void gatherChannels(uint8_t* frame, uint32_t width, uint32_t rows, uint32_t pixel_bytes,
                             uint32_t channels);

 private:
  uint8_t liveSkip_;
};
