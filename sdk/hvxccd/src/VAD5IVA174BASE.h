#pragma once
// Sensor base of the cooled 1920 x 1200 cameras of 5.86 um pixels (models VAD5IVA174M,
// VAD5IVA174C, DED174M, DED174C). The sensor streams all the time: a single frame is one frame
// taken out of the running stream. Its registers are 8 bits wide in banks (request 0xB8 with
// the bank as value and the address in the bank as index). Exposures beyond one frame stretch
// the frame length, up to the sensor's 20-bit counter, and then the line.

#include <cstdint>

#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"
#include "sdk/hvxccd/src/hvxccd_stream_sensor.h"

class VAD5IVA174BASE : public Streaming_Sensor<VIR5AZIRADEZOZU> {
 public:
  VAD5IVA174BASE();
  ~VAD5IVA174BASE() override;

  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // The region (binned coordinates) and the sensor window it is read with; -1 with nothing
  // changed when (x + xsize) x bin passes 1936 columns or (y + ysize) x bin 1227 rows.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  // 8 bits, or 16 (12 significant); any other depth counts as 8. Re-applies the window.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // FPGA registers 200-203 for index 0.
  uint32_t GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) override;

  // One register of a bank, and a 16-bit value over two, low byte first.
  void writeBankRegister(hvxccd_handle* handle, uint8_t bank, uint8_t reg, uint8_t value);
  void writeBankWord(hvxccd_handle* handle, uint8_t bank, uint8_t reg, uint16_t value);

  uint32_t hmax_ref = 0;  // line length of the link and depth
  uint32_t vmax_ref = 0;  // shortest frame of the window
  uint32_t hmax = 0, vmax = 0, shs = 0;
  double pllratio = 1.0 / 75;  // pixel clock period, us

 private:
  bool live() const { return streammode == 1; }
  void setLineReference();
};
