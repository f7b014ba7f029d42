#pragma once
// Sensor base of the colour camera with the 5056 x 3358 sensor of 4.8 um pixels (4952 x 3288
// effective; model REV168E). It has the shape of the 6088 x 4052 camera's base, with the gain
// in the sensor's colour gains for single frames and in the FPGA for live ones, a faster
// readout clock for live 16-bit frames through the DDR memory, and a single-frame sequencer
// that is programmed on every exposure.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_flush_sensor.h"

// The sensor's start-up bursts in their order, each value where known.
extern const std::array<Sensor_Burst, 33> k168SensorBursts;

class HVX5III168BASE : public Flush_Ddr_Sensor {
 public:
  HVX5III168BASE();
  ~HVX5III168BASE() override;

  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // The code is held to 100.
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  // At least 1. Live mode: the FPGA gain; single frames: the colour gains, the FPGA gain at 1.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipWBRed(hvxccd_handle* handle, double red) override;
  uint32_t SetChipWBGreen(hvxccd_handle* handle, double green) override;
  uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  // 8 bits, or 16 (14 significant) for any other depth; the readout clock follows.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetDDR(hvxccd_handle* handle, double value) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  // Live mode: the DDR fill level; single frames: 0, without asking the camera.
  double GetDDRBufferValue(hvxccd_handle* handle) override;
  uint32_t GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) override;
  uint32_t GetExtraControlValue() override;
  uint32_t SetWriteFPGA(hvxccd_handle* handle, uint8_t number, uint8_t reg, uint8_t value) override;
  uint32_t SetWriteCMOS(hvxccd_handle* handle, uint8_t number, uint16_t reg, uint16_t value) override;
  // The region (binned coordinates); -1 with nothing changed when it leaves the sensor.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // After a set-up, the depth chosen last again; after a window change first one dummy
  // exposure that the DDR memory takes: -1 with a log line when its wait ends on the stop
  // request, a failed level read or its deadline.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;

  void SetChipExposeTime_Internal(hvxccd_handle* handle, double us) override;
  void SetCMOSCrop(hvxccd_handle* handle, uint32_t startrow, uint32_t rows) override;
  void ResetParameters();
  void InitSensor(hvxccd_handle* handle);
  void WriteSensorTable(hvxccd_handle* handle);
  void WriteOffsetRegs(hvxccd_handle* handle, uint32_t code);
  void WriteRedGain(hvxccd_handle* handle, uint32_t code);
  void WriteGreenGain(hvxccd_handle* handle, uint32_t code);
  void WriteBlueGain(hvxccd_handle* handle, uint32_t code);

  uint32_t margindropped = 16;    // rightmost columns never delivered
  uint32_t skiptop = 12;          // rows dropped at the top of every readout
  uint32_t singleextrarows = 50;  // extra rows of a single-frame readout
  uint32_t reinitbits = 0;        // the next single start sends the chosen depth again
  uint32_t chosenbits = 16;       // the depth last asked for from outside the set-up
  int32_t extravalue = 0;

 protected:
  void SetReadoutSpeed(hvxccd_handle* handle, uint8_t speed) override;
  void InitReplayPairs(hvxccd_handle* handle) override;
  void WriteSHR(hvxccd_handle* handle, uint32_t value) override;

 private:
  // Speed 3 for live 16-bit frames through the DDR memory, else 2.
  void chooseReadoutSpeed(hvxccd_handle* handle);
  bool initialising_ = false;
};
