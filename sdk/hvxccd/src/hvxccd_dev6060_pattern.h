#pragma once
// Two cooled camera models of one pattern (DEV6060, RIV0204) whose FPGA keeps each single frame
// in its DDR memory until the host pulls it itself: it waits for the fill level (FPGA register
// 4, units of 2048 bytes), drains it in 16 KiB bulk packets, then the rest in 2048-byte ones,
// restarting the frame at the image-start marker EE 11 DD 22. Pixels arrive interleaved in
// groups of 8 and are put in place by each model's PixelReAlignment. Settings go out as
// low-level commands of request 0xD1: mode (0xA0), speed (0xA1), row window (0xA2, DEV6060
// firmware that reads only the region's rows), exposure (0xA3), gains (0xA4), depth (0xA7),
// offset (0xA8). Bins and the region are cut in software from the full-width chip output.
//
// Every command word a setter sends must fit its field: a value whose word would be negative,
// not a number or wider than the field is refused with -1, nothing stored or sent.

#include <cstdint>
#include <optional>
#include <span>

#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"

struct Dev6060_Profile {
  const char* unit = "";           // the class name, in the log lines
  uint32_t width = 0, height = 0;  // the full read-out, which is also the chip output's width
  uint8_t endpoint = 0x82;         // the live stream's bulk IN endpoint
  double exposure_us = 0;          // default exposure
  double pixel_um = 0;
  bool reference = false;          // the DEV6060's own steps (see each operation)
  std::span<const uint32_t> controls;
};

class Dev6060_Pattern : public VIR5AZIRADEZOZU {
 public:
  explicit Dev6060_Pattern(const Dev6060_Profile& profile);
  ~Dev6060_Pattern() override;

  // Single-frame (16 bits, mode 1 sent twice) or live (8 bits, mode 0) operation by
  // `streammode`; the DEV6060 then sets speed 0 and pulses FPGA register 1 in single-frame
  // mode, and reads its firmware flag and chamber sensors (status blocks 6, 2, 7). 0.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;

  // Offset on the first two of six words; stored.
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  // The whole microseconds (0xA3); the DEV6060 frames it by the trigger command (1, 0).
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // Analog up to 31 at digital 8, above it analog 31 and digital gain - 23, three times.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  // Live: the speed, sent; single frames: speed 1 kept, nothing sent.
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  // 16 bits, or 8 for any other depth.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // Logged only.
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  // The region in binned pixels of the sensor; -1 with nothing changed when its unbinned
  // extent leaves the sensor. The chip output spans the full width and height, or on a
  // DEV6060 whose firmware reads only the region's rows (`version` 1) just those rows (0xA2).
  // A region that overhangs the chip output falls back to its whole width or height.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  // Live: the DDR fill level (FPGA 4, three bytes); single frames: 0 without asking.
  double GetDDRBufferValue(hvxccd_handle* handle) override;
  // Registers 200-203 of FPGA 0 (0xBC value 0) or 1 (value 1); -1 with four zero bytes else.
  uint32_t GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) override;

  // Starts the exposure (0xA6); GetSingleFrame's DDR read waits for its frame.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // Arms the live engine for the chip output.
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  // The frame out of the DDR memory, re-aligned, in host byte order, through the frame step:
  // 0, or -1 when the region leaves the chip output, the buffers cannot hold the frame, or the
  // read failed, came short, was stopped or its wait for the frame memory ran out (the stop
  // request is then raised; the caller's buffer is left alone).
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                          uint32_t* channels, uint8_t* frame) override;
  // Live mode only: sets the live engine up again when the chip output's size or depth is not
  // the one of the last set-up, or the engine does not run.
  void UpdateParameters(hvxccd_handle* handle) override;

  int32_t livesizex = 0, livesizey = 0, livebits = 0;
  int32_t approxddr = 0;  // DDR units (2048 bytes) of one frame at two bytes a pixel
  int32_t ddrtarget = 0;  // the level at which a single frame's read starts
  // The DEV6060's: its chamber sensors, and its firmware reading only the region's rows.
  uint8_t hasHumiditySensor = 0, hasPressureSensor = 0;
  int32_t version = 0;

  const Dev6060_Profile& profile() const { return profile_; }

 protected:
  bool live() const { return streammode == 1; }
  // The DDR read of one chip frame of `length` bytes into `rawarray` (zeroed by the caller):
  // true only when the whole frame came. Copies stay within the frame; failed transfers are
  // tried again up to 10 in a row; a stop request ends every wait and loop. A level that has
  // not reached the target when the exposure and the transport's margin (5 s) have passed
  // since the exposure's start (the read's, without one) raises the stop request and gives
  // false.
  bool readDdrFrame(hvxccd_handle* handle, uint64_t length);
  // The DDR fill level, stored in `ddrbuffercap` and logged with `text`.
  uint32_t readLevel(hvxccd_handle* handle, const char* text);

 private:
  const Dev6060_Profile& profile_;
  std::optional<uint32_t> exposure_started_ms_;  // the clock when the last exposure began
};

// Rebuilds each of `groups` x 8 pixels of `pixels` (1 or 2 bytes each) in place: output pixel
// b x groups + k is input pixel 8k + order[b]. `scratch` holds the run's bytes.
void hvxccd_regroupPixels(uint8_t* pixels, uint32_t groups, uint32_t pixel_bytes, const uint8_t (&order)[8],
                          uint8_t* scratch);
