#pragma once
// Family base of the small USB 2 guiding and imaging cameras (HVX5II, DAV5IZO, ZED5OZU,
// DOV5AVA, DOR5AZE) and, through DAD5OZEBASE, of the 1280 x 960 sensor cameras: the tables
// of controls and ranges by camera type, the order in which stored settings reach the
// camera, the two frame roads (both take their frames from the live engine), the guide
// port, the focus window and the guide mode. The models program the sensor itself.

#include <cstdint>

#include "sdk/hvxccd/src/HVXBASE.h"

class HVX5IIBASE : public HVXBASE {
 public:
  HVX5IIBASE();
  ~HVX5IIBASE() override;

  uint32_t DisConnectCamera(hvxccd_handle* handle) override;
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  uint32_t ReSetParams2cam(hvxccd_handle* handle) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max,
                                     double* step) override;
  // Room for a whole frame widened to 16 bits and debayered: 6 bytes a pixel.
  uint32_t GetChipMemoryLength() override;
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  uint32_t CancelExposing(hvxccd_handle* handle) override;
  uint32_t CancelExposingAndReadout(hvxccd_handle* handle) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // A pulse of `duration` ms on direction 0 to 3; other directions send nothing and fail.
  uint32_t Send2GuiderPort(hvxccd_handle* handle, uint32_t direction,
                           uint16_t duration) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  uint32_t SetStreamMode(hvxccd_handle* handle, uint8_t mode) override;
  uint32_t SetGuideModeOnOff(hvxccd_handle* handle, double on) override;
  uint32_t GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                        uint32_t* channels, uint8_t* frame) override;
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;
  // The region over the bins, as both frame readers report it.
  uint32_t GetFrameSize(uint32_t* width, uint32_t* height) override;

  uint8_t islive = 0;            // this object has the live engine running
  uint8_t updateskipframes = 0;  // copied into badframenum while an update is pending
  uint8_t emulate16bit = 1;      // single frames report 16 bits and widen 8-bit samples

 protected:
  // Resolution, USB traffic, exposure, offset, bit mode, white balance and gain in the order the
  // sensor takes them; a failure is logged under `family` and ends the sequence.
  uint32_t SendChipSettings(hvxccd_handle* handle, const char* family);
  void clearLastGeometry();

 public:
  // Shared steps of the models' sensor programming.
  // A sensor register read back (0xB7); a failed read counts as 0.
  uint16_t readRegister(hvxccd_handle* handle, uint16_t reg);
  // A sensor register write (0xBB) of `value` held to 16 bits.
  int writeRegister16(hvxccd_handle* handle, uint16_t reg, int64_t value);
  // The firmware's long-exposure timer (0xC1): `ms` milliseconds, held to its 24 bits; 0
  // leaves the exposure to the sensor alone.
  int sendExposureTimer(hvxccd_handle* handle, uint64_t ms);
  // A short exposure, which ends one the firmware is timing, with `camtime` kept for the
  // exposure applied after the change.
  void cutExposureShort(hvxccd_handle* handle, double microseconds);
  // The depth for `bits` (8; 16 as 12-bit samples, or 8-bit samples widened in guide mode
  // outside live mode; anything else as 8), logged under `unit`, and the depth request
  // (0xCD) for it; the request's result.
  int selectDepth(hvxccd_handle* handle, uint32_t bits, const char* unit);
  // The area at the current bins lies within a sensor of `width` x `height`.
  bool windowFits(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize, uint32_t width, uint32_t height) const {
    return regionWithin(x, y, xsize, ysize, camxbin, camybin, width, height);
  }
  // The area and bins are those last programmed.
  bool sameWindow(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) const;
  // The end of a window change: overscan area zero, the effective area (0, 0, xsize, ysize),
  // the frame size, the last-programmed members and the region clamped to the readout.
  void recordWindow(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize, const char* unit);
  // A 200-row strip over the whole sensor width around row `fy`, at bin 1 (a centre within
  // the first 100 rows starts at row 0, one near the bottom ends at the last row).
  void focusStrip(uint32_t fy);
};

// The model of camera type 3014 (mono 2592 x 1944); its operations are with its colour twin's.
class ZED5OZU_M : public HVX5IIBASE {
 public:
  ZED5OZU_M();
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
};
