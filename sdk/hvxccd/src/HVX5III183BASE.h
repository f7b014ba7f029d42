#pragma once
// Sensor base of the cameras with the 5544 x 3684 sensor of 2.4 um pixels (models VEZ183C and
// VEZ183). Every timing and analogue quantity keeps the value wanted and the value last sent;
// the setters store and call UpdateParameters, which sends exactly what changed, so the
// first call after construction programs everything and a repeat with nothing changed sends
// nothing. Exposures above 3 s run a count thread of the camera that puts the sensor into its
// long-exposure state and back.

#include <cstdint>

#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"
#include "sdk/hvxccd/src/hvxccd_long_frame.h"

class HVX5III183BASE : public VIR5AZIRADEZOZU, public Long_Frame_Shadows {
 public:
  HVX5III183BASE();
  ~HVX5III183BASE() override;

  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // Above 255 counts as 255.
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  // Computes the timing only; it reaches the camera with the next UpdateParameters.
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // A gain index, held to 0..54.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // The region in binned pixels; -1 with nothing changed when it leaves the sensor.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  // 8 bits, or 16 (12 significant); any other depth counts as 8.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  uint32_t SetStreamMode(hvxccd_handle* handle, uint8_t mode) override;
  void UpdateParameters(hvxccd_handle* handle) override;
  uint32_t SetWriteFPGA(hvxccd_handle* handle, uint8_t number, uint8_t reg, uint8_t value) override;
  uint32_t SetWriteCMOS(hvxccd_handle* handle, uint8_t number, uint16_t reg, uint16_t value) override;
  uint32_t SetDDR(hvxccd_handle* handle, double value) override;

  // Restarts the sequencer, drops the partial first frame the sensor gives after a restart
  // and starts the count thread: -1 with a log line when the drop's wait ends on the stop
  // request, a failed level read or its deadline (the exposure plus 5 s).
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // Sensor run, a 1 s pause, then the stop request; the count thread is joined.
  uint32_t CancelExposing(hvxccd_handle* handle) override;
  uint32_t CancelExposingAndReadout(hvxccd_handle* handle) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  // Joins the count thread and stops a live transfer before the link closes.
  uint32_t DisConnectCamera(hvxccd_handle* handle) override;
  // The frame out of the DDR memory: 0, or -1 when the region leaves the readout or the read
  // failed, came short or was cancelled.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                          uint32_t* channels, uint8_t* frame) override;

  // Every last-sent copy back to "not sent" and the settings to their start values.
  void ResetParameters();
  // One 8-bit sensor register: request 0xB8, value 0x81, the low byte of `value`.
  void writeCmosRegister8(hvxccd_handle* handle, uint16_t reg, uint32_t value);
  // The count thread's body for an exposure of `exposure` us: above 3 s, 100 ms after its
  // start the sensor's long-exposure state, and the run state again 2.6 s before the exposure
  // ends or at the stop request.
  void ThreadCountExposureTime(hvxccd_handle* handle, double exposure);

  double pllratio = 0.02, lastpllratio = 0;  // us per line-length clock; FPGA 11
  uint32_t hmax_ref = 922, vmax_ref = 0;
  uint32_t vmax = 0, lastvmax = 0xFFFFFFFF;  // FPGA 22-25
  uint32_t hmax = 0, lasthmax = 0xFFFFFFFF;  // FPGA 26-29
  // Sensor shutter start line (11/12) and the values of 13/14 and 15/16.
  uint32_t shr = 1, lastshr = 0xFFFFFFFF, svr = 0, lastsvr = 0, spl = 0, lastspl = 0xFFFFFFFF;
  uint32_t ddrblocks = 39890, lastddrblocks = 0xFFFFFFFF;  // FPGA 31-33
  uint8_t singleframemode = 0, lastsingleframemode = 255;   // FPGA 36
  uint16_t readoutstartrow = 0, readoutpadrows = 0;  // sensor 111/112, 113/114
  uint16_t lastreadoutstartrow = 0xFFFF, lastreadoutpadrows = 0xFFFF;
  double lastcamgain = 4294967295.0;
  uint32_t lastcamoffset = 0xFFFFFFFF;  // sensor 69
  uint8_t lastddrmode = 255;            // FPGA 30
  uint32_t oldchipoutputsizex = 0xFFFFFFFF, oldchipoutputsizey = 0xFFFFFFFF, oldchipoutputbits = 0xFFFFFFFF;
  uint8_t asyliveon = 0;  // the live transfer runs
  uint8_t badframeonupdate = 1;

 protected:
  // A single frame's start after the sequencer pulse: the frame queue emptied, the settings
  // sent, the sequencer's single-shot set-up (FPGA 41-44, 31-33, 30, 37/38, 36) and its
  // restart (35 set, 200 ms, 35 cleared, the pulse on 1, 10 ms, 35 set).
  void armSingleShot(hvxccd_handle* handle);

 private:
  bool live() const { return streammode == 1; }
  void holdAndRun(hvxccd_handle* handle);
};
