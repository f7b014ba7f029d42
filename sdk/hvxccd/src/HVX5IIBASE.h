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

  uint8_t islive = 0;            // this object has the live engine running
  uint8_t updateskipframes = 0;  // copied into badframenum while an update is pending
  uint8_t emulate16bit = 1;      // single frames report 16 bits and widen 8-bit samples

 protected:
  // Resolution, USB traffic, exposure, offset, bit mode, white balance and gain in the order the
  // sensor takes them; a failure is logged under `family` and ends the sequence.
  uint32_t SendChipSettings(hvxccd_handle* handle, const char* family);
  void clearLastGeometry();
};

// The model of camera type 3014.
class ZED5OZU_M : public HVX5IIBASE {
 public:
  ZED5OZU_M();
};
