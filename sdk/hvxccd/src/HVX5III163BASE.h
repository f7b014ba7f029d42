#pragma once
// Sensor base of the cooled cameras with the 4656 x 3522 sensor of 3.8 um pixels and a DDR
// frame memory (models DUD163M and DUD163C). Every setter stores its value and then calls
// UpdateParameters, which sends only what differs from the copy last sent: each shadow below
// is a pair of the wanted value and its `last...` copy, which starts at a value the wanted one
// never takes (-1, 255), so that the first update sends everything. A change of the readout
// window or depth, of the DDR mode, or a live transfer not yet begun, re-programs the sensor
// from its start-up table. Single frames are read out of the DDR memory; live frames come from
// the live engine through the family base.

#include <array>
#include <cstdint>

#include "sdk/hvxccd/src/VED5AZODAZIZIVOVAR.h"
#include "sdk/hvxccd/src/hvxccd_long_frame.h"
#include "sdk/hvxccd/src/hvxccd_maker_data.h"

// One row of a sensor start-up table: a 16-bit register and its value.
struct Sensor_Register16 {
  uint16_t reg = 0, value = 0;
};

// The start-up tables for 8-bit and for 12-bit readout, each in its camera's length.
constexpr size_t kHvx5iii163Table8Rows = 759;
constexpr size_t kHvx5iii163Table12Rows = 506;
extern const std::array<Maker_Row<Sensor_Register16>, kHvx5iii163Table8Rows> kHvx5iii163Table8;
extern const std::array<Maker_Row<Sensor_Register16>, kHvx5iii163Table12Rows> kHvx5iii163Table12;

class HVX5III163BASE : public VED5AZODAZIZIVOVAR, public Long_Frame_Shadows {
 public:
  HVX5III163BASE();
  ~HVX5III163BASE() override;

  // Waits for the exposure counter unless a stop was asked, stops the live engine, closes.
  uint32_t DisConnectCamera(hvxccd_handle* handle) override;
  // Store, then UpdateParameters.
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  // The timing of exposure `microseconds` (at least 80): line and frame length, shutter line
  // and the amplifier window of long frames. Only computed; UpdateParameters sends it.
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // Red goes out on request 0xF6 and blue on 0xF7, as this camera takes them; the answer is
  // the request's.
  uint32_t SetChipWBRed(hvxccd_handle* handle, double red) override;
  uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // The region (binned coordinates) and the 4720-column readout window around it; -1 with
  // nothing changed when it leaves the sensor. Sends the window registers, not the timing.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // Three update passes around the trigger, then 0x2001: the frame is read at once.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // Raise the stop request and wait for the exposure counter.
  uint32_t CancelExposing(hvxccd_handle* handle) override;
  uint32_t CancelExposingAndReadout(hvxccd_handle* handle) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  // The live transfer keeps running, so the next start resumes it without re-programming.
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  // Traffic applies in live mode only (0 for single frames); the timing is recomputed.
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  // 8 bits, or 16 (12 significant); any other depth counts as 8.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  void UpdateParameters(hvxccd_handle* handle) override;
  uint32_t GetExtraControlValue() override;
  // FPGA register 39 <- 1 for on and off alike, as the camera takes it.
  uint32_t SetGPSOn(hvxccd_handle* handle, uint8_t on) override;
  // The frame out of the DDR memory into `frame`: 0, or -1 with `frame` untouched when the
  // region leaves the readout or the read failed, came short or was cancelled.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  // The DDR fill level in live mode, 0 for single frames.
  double GetDDRBufferValue(hvxccd_handle* handle) override;
  // The mode, then the timing sent once with a short line and back, 300 ms apart.
  uint32_t SetDDR(hvxccd_handle* handle, double value) override;

  // Every shadow back to "not sent" and the settings to their start values.
  void ResetParameters();
  // One 16-bit sensor register: request 0xB8, value 0, two bytes low first; the result is
  // dropped, as for every register write of this class.
  void writeCmosRegister16(hvxccd_handle* handle, uint16_t reg, uint16_t value);
  // FPGA reset, then the known rows of the start-up table of the current depth.
  void InitCmosRegisters(hvxccd_handle* handle);

  uint32_t vmax_ref = 0;  // shortest frame length of the window, lines
  uint32_t hmax_ref = 0;  // line length of the link, depth and mode, pixel clocks
  uint32_t lastvmax = 0xFFFFFFFF, lasthmax = 0xFFFFFFFF;  // `vmax`, `hmax`: FPGA 22-25, 26-29
  int32_t eleshutter = 0, lasteleshutter = -1;           // shutter line, sensor 0x57
  double pllratio = 0.02, lastpllratio = 0;              // pixel clock, us; FPGA 11
  uint8_t singleframemode = 0, lastsingleframemode = 255;
  uint32_t fpga31trigger = 65000, lastfpga31trigger = 0xFFFFFFFF;
  uint32_t lastchipoutputsizex = 0, lastchipoutputsizey = 0, lastchipoutputbits = 0;
  uint8_t lastddrmode = 255;
  double lastgain = 4294967295.0;
  uint16_t gainanalogreg = 256, gaindigitalreg = 256;  // sensor 0x52, 0x54
  int32_t lastoffset = -1;                              // sensor 0x1CC, 0x2CC
  uint32_t windowlines = 0;                             // sensor window height
  uint32_t extravalue = 0;

 private:
  bool live() const { return streammode == 1; }
  void sendGain(hvxccd_handle* handle);
};
