#pragma once
// Sensor base of the cooled colour camera with the 4968 x 3378 readout (4936 x 3286 effective
// pixels of 4.8 um; model DEV165I). The sensor has 8-bit registers (request 0xB8, value 0x81).
// Each write of a shutter, window, gain or black-level register also goes, as a pair of its
// register number and value, to the FPGA's shadow registers 166-199, which the FPGA replays
// into the sensor. Long exposures are counted by the FPGA in whole frame periods
// (`sleepframes`) at the shortest in-frame shutter. Single frames are read from the camera's
// DDR memory while an exposure-count thread of the camera publishes the DDR fill level.

#include <array>
#include <atomic>
#include <cstdint>

#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"
#include "sdk/hvxccd/src/hvxccd_maker_data.h"

// The sensor's power-on values of its registers 0x00 to 0xFF, written in that order.
extern const std::array<Maker_Row<uint8_t>, 256> kHvx5iii165DefaultRegisters;

class HVX5III165BASE : public VIR5AZIRADEZOZU {
 public:
  HVX5III165BASE();
  ~HVX5III165BASE() override;

  // Reset, the geometry of the mode, the timing and sensor sequences, then the settings the
  // model offers; the first failing setter ends it with its result.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  // Live mode: the FPGA gain. Single frames: the three colour gains, the FPGA gain at 1.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  // Computes the timing; in live mode also sends it (single frames send it at their start).
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t SetChipWBRed(hvxccd_handle* handle, double red) override;
  uint32_t SetChipWBGreen(hvxccd_handle* handle, double green) override;
  uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // The region (binned coordinates) of the readout of the mode; -1 with nothing changed when
  // it leaves the sensor of the mode.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // Sends the single frame's timing, starts the exposure count; 0.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  // Traffic applies in live mode only (0 for single frames).
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  // 8 bits, or 16 (12 significant) for any other depth.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // Live mode: (re)starts the live transfer when the readout changed or it does not run.
  void UpdateParameters(hvxccd_handle* handle) override;
  uint32_t GetExtraControlValue() override;
  // The frame out of the DDR memory: 0, or -1 with `frame` untouched when the region leaves
  // the readout or the read failed, came short or was cancelled.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;
  uint32_t SetDDR(hvxccd_handle* handle, double value) override;
  // Room for the whole 4968 x 3378 readout, which is larger than the effective sensor.
  uint32_t GetChipMemoryLength() override;

  void ResetParameters();
  // 8-bit sensor registers, and the same with the FPGA shadow pairs; gains are held to 4095,
  // the black level to 2047.
  void WriteSensorRegister(hvxccd_handle* handle, uint8_t reg, uint8_t value);
  void WriteSHR(hvxccd_handle* handle, uint32_t value);
  void WriteVerticalWindow(hvxccd_handle* handle, uint32_t start, uint32_t end);
  void WriteBlackLevel(hvxccd_handle* handle, uint32_t value);
  void WriteRedGain(hvxccd_handle* handle, uint32_t value);
  void WriteGreenGain(hvxccd_handle* handle, uint32_t value);
  void WriteBlueGain(hvxccd_handle* handle, uint32_t value);
  void WriteFPGAGain(hvxccd_handle* handle, uint32_t value);
  // FPGA register 11 <- mode; mode 3 is the 16.67 MHz clock, every other mode 25 MHz.
  void SelectReadoutClock(hvxccd_handle* handle, uint8_t mode);
  // Mode 2 for 8 bits, 3 for 16.
  void ApplyReadoutClock(hvxccd_handle* handle);
  void InitShadowRegisterMap(hvxccd_handle* handle);
  void WriteSensorInitTable(hvxccd_handle* handle);
  void InitTimingRegisters(hvxccd_handle* handle);
  void InitSensor(hvxccd_handle* handle);
  // Starts the exposure-count thread unless the camera's runs; its flag is up before it starts.
  void ThreadCountExposureTimeStart(hvxccd_handle* handle);
  // The thread: every 30 ms the DDR fill level into `ddrbuffercap`, until the stop request.
  void ThreadCountExposureTime(hvxccd_handle* handle);

  // Non-image columns and rows around the effective area of the readout.
  uint32_t overscanleft = 4, overscanright = 28, overscantop = 82, overscanbottom = 10;
  uint32_t hmax_ref = 720, vmax_ref = 3474;
  uint32_t hmax = 720, vmax = 3474;
  double pllratio = 0.059988;  // pixel clock period, us
  int32_t shr = 1;             // shutter line; 1 the longest exposure within a frame
  uint16_t sleepframes = 1;    // frame periods of a long exposure
  int32_t lastshr = -1;
  uint16_t lastsleepframes = 0xFFFF;
  uint32_t lastchipoutputsizex = 0xFFFFFFFF, lastchipoutputsizey = 0xFFFFFFFF, lastchipoutputbits = 0xFFFFFFFF;
  // Successive equal, non-zero DDR readings of the exposure-count thread.
  std::atomic<uint32_t> ddrsteadyreadings{0};

 private:
  bool live() const { return streammode == 1; }
  // Sensor register `reg` and its FPGA shadow pair from `shadow` on.
  void writeShadowed(hvxccd_handle* handle, uint8_t reg, uint8_t value, uint8_t shadow);
  // A 16-bit value into two sensor registers, low byte first, with their shadow pairs.
  void writeShadowed16(hvxccd_handle* handle, uint8_t reg, uint32_t value, uint8_t shadow);
};
