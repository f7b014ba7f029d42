#pragma once
// Family base of the cooled CCD cameras that take single frames only: settings go into the
// CCD register block, which is uploaded at every exposure start, and the frame comes, 16 bits
// a sample, through the live engine. It adds the camera's bad-column table, 3 x 3 binning
// delivered from a 2 x 2 readout, a cooler the camera regulates toward a target the program
// sends, a filter-wheel port, a shutter flag, a trigger switch, a status read and a serial
// port with an OLED switch. In this family `camtime` holds milliseconds.

#include <cstdint>

#include "sdk/hvxccd/src/HVXBASE.h"

class HVXABASE : public HVXBASE {
 public:
  HVXABASE();
  ~HVXABASE() override;

  uint32_t DisConnectCamera(hvxccd_handle* handle) override;
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  double GetChipCoolTemp(hvxccd_handle* handle) override;
  double GetChipCoolPWM() override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max,
                                     double* step) override;
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  uint32_t CancelExposing(hvxccd_handle* handle) override;
  // Waits at most 2000 ms for the running readout to end.
  uint32_t CancelExposingAndReadout(hvxccd_handle* handle) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t SetChipCoolPWM(hvxccd_handle* handle, double drive) override;
  uint32_t AutoTempControl(hvxccd_handle* handle, double target) override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  void ConvertDataBIN11(uint8_t* buffer, uint32_t width, uint32_t height,
                        uint16_t top_skip) override;
  void ConvertDataBIN22(uint8_t* buffer, uint32_t width, uint32_t height,
                        uint16_t top_skip) override;
  void ConvertDataBIN44(uint8_t* buffer, uint32_t width, uint32_t height,
                        uint16_t top_skip) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  uint32_t SetZorovUroSerialParam(hvxccd_handle* handle, uint32_t param) override;
  uint32_t ZorovUroSerialTX(hvxccd_handle* handle, const char* text, uint32_t length) override;
  // At most 510 bytes and a closing zero into `buffer` (511 bytes).
  uint32_t ZorovUroSerialRX(hvxccd_handle* handle, char* buffer) override;
  uint32_t Send2OledFast(hvxccd_handle* handle, uint8_t* buffer) override;
  uint32_t ZorovUroOledOnOff(hvxccd_handle* handle, uint8_t on) override;
  uint32_t SetZorovUroOledBrightness(hvxccd_handle* handle, uint8_t brightness) override;
  uint32_t SendFourLine2ZorovUroOled(hvxccd_handle* handle, char* line1, char* line2, char* line3,
                                     char* line4) override;
  uint32_t SendTwoLine2ZorovUroOled(hvxccd_handle* handle, char* line1, char* line2) override;
  uint32_t SendOneLine2ZorovUroOled(hvxccd_handle* handle, char* line) override;
  uint32_t GetCameraStatus(hvxccd_handle* handle, uint8_t* buffer) override;
  uint32_t SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t length) override;
  uint32_t GetCFWStatus(hvxccd_handle* handle, char* buffer) override;
  uint32_t IsCFWPlugged(hvxccd_handle* handle) override;
  uint32_t ControlShutter(hvxccd_handle* handle, uint8_t state) override;
  uint32_t GetShutterStatus(hvxccd_handle* handle) override;
  uint32_t SetTrigerFunction(hvxccd_handle* handle, uint8_t on) override;
  double GetReadingProgress(hvxccd_handle* handle) override;
  uint32_t GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                        uint32_t* channels, uint8_t* frame) override;
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;

  // Counts the part of a long exposure beyond 3000 ms on the camera's own thread (one at a
  // time per slot); the thread ends with it or at a stop request and is joined at disconnect
  // and destruction.
  void ThreadCountExposureTimeStart(hvxccd_handle* handle);
  void ThreadCountExposureTime(hvxccd_handle* handle);
  // Reads the camera's 192-byte table behind request 0xCA and keeps its "#DFC" entries.
  uint32_t ReadBadColumnTable(hvxccd_handle* handle);

  uint8_t bin22to33 = 0;  // 3 x 3 binning read out as 2 x 2 and scaled in software
  uint32_t wantedWidth = 0, wantedHeight = 0;
  uint32_t binsizex = 0, binsizey = 0;  // chip output size of the current bin mode
  // The camera's bad columns: column, first row, kind (1 one column, 2 two adjacent), row
  // after the last.
  uint8_t dfccount = 0;
  uint16_t dfcx[32] = {};
  uint16_t dfcstart[32] = {};
  uint8_t dfckind[32] = {};
  uint16_t dfcend[32] = {};

  // The region of `xsize` x `ysize` from column `x` placed in the chip output below the 24
  // lines read ahead of it (and past the overscan when that is ignored): the region's place
  // and size, and the chip output's origin and size at the current bins.
  void placeBelowLeadLines(uint32_t x, uint32_t xsize, uint32_t ysize);

 private:
  double countedExposureMs_ = 0;  // the exposure the counting thread counts, milliseconds
};
