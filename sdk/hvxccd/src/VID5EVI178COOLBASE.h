#pragma once
// Sensor base of the cooled cameras with the 178 sensor and a DDR frame memory (models REV178M,
// REV178C, VIRAREZ6A). The FPGA times the sensor: line and frame length go to FPGA registers,
// only the shutter line, black level and gain to the sensor. A single exposure is triggered in
// the FPGA and its frame read out of the DDR memory, each one after a short exposure whose
// frame clears the sensor and is dropped; live frames come from the stream.

#include <cstdint>

#include "sdk/hvxccd/src/VID5EVI178BASE.h"
#include "sdk/hvxccd/src/hvxccd_ddr_sensor.h"

extern template class VID5EVI178_Sensor<Ddr_Sensor>;

class VID5EVI178COOLBASE : public VID5EVI178_Sensor<Ddr_Sensor> {
 public:
  VID5EVI178COOLBASE();
  ~VID5EVI178COOLBASE() override;

  // The timing of the FPGA for the mode; in live mode also sent. Frames longer than the window
  // open the amplifier's window.
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  // Live mode without DDR; single frames with it, the FPGA left with a 0.5 s exposure.
  uint32_t SetStreamMode(hvxccd_handle* handle, uint8_t mode) override;
  // The short exposure that clears the sensor (its frame read and dropped) unless this is it,
  // then the exposure of `camtime`; 0, or -1 when a cancel came while the sensor was cleared.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // The exposure's frame out of the DDR memory: 0, or -1 with `frame` untouched when the region
  // leaves the readout or the read failed, came short or was cancelled.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                          uint32_t* channels, uint8_t* frame) override;
  // Starts the stream and the FPGA's live timing; -1 when the stream cannot be started.
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  // Raises the stop request and forgets the programmed window; the stream keeps running.
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  // The same after waiting for the exposure counter; `liverunning` is cleared, the stream
  // keeps running until the next start or the disconnect.
  uint32_t CancelExposing(hvxccd_handle* handle) override;
  uint32_t CancelExposingAndReadout(hvxccd_handle* handle) override;
  uint32_t DisConnectCamera(hvxccd_handle* handle) override;
  uint32_t GetExtraControlValue() override;

  uint32_t shs = 0;           // shutter line
  uint8_t skipshortframe = 1; // the next single exposure first clears the sensor

 private:
  // One single exposure of `microseconds` triggered in the FPGA.
  void trigger(hvxccd_handle* handle, double microseconds);
  uint32_t cancel(hvxccd_handle* handle);
};
