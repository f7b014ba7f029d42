#pragma once
// The 4096 x 4118 camera of camera types 4088, 4089, 4091 and 4092 (and its PCIe form): the
// sensor, DDR memory, channel order and GPS record of the 4056 camera, with three read modes
// (the high-gain or the low-gain 12-bit channel, or both combined by the camera into 16 bits)
// that the camera is told at each set-up, a gain mapping per read mode, the combination's
// parameters, and one trigger input (GPIO).

#include <cstdint>

#include "sdk/hvxccd/src/RIV4040.h"

class RIV4040EZE : public RIV4040 {
 public:
  RIV4040EZE();
  ~RIV4040EZE() override;

  // Sensors, the stream mode's set-up with the read mode, the hardware version, speed, the
  // last region's size at the origin, depth.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // The offset's integer part on both channels.
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  // Read modes 0 and 1: analog up to 32 at digital 8, above it analog 32 and digital
  // gain - 24; read mode 2: analog 32, digital gain + 8.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  // 8, 12 or 16 bits; another depth is -1 with nothing changed.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // As the 4056 camera; over PCIe the card is told the frame to expect.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // A live frame: -1 when none is whole, the frame's byte count when it is dropped after a
  // change, 0 with the image (the GPS record, with GPS on, over its first row).
  uint32_t GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                        uint32_t* channels, uint8_t* frame) override;

  uint32_t GetHVXCCDNumberOfReadModes(hvxccd_handle* handle, uint32_t* number) override;
  uint32_t GetHVXCCDReadModeResolution(hvxccd_handle* handle, uint32_t mode, uint32_t* width,
                                       uint32_t* height) override;
  uint32_t GetHVXCCDReadModeName(hvxccd_handle* handle, uint32_t mode, char* name) override;
  // Kept for the next InitChipRegs, which tells the camera.
  uint32_t SetHVXCCDReadMode(hvxccd_handle* handle, uint32_t mode) override;
  uint32_t GetHVXCCDReadMode(hvxccd_handle* handle, uint32_t* mode) override;

  // "GPIO Mode" only.
  uint32_t GetTrigerModeNumber(hvxccd_handle* handle, uint32_t* number) override;
  uint32_t GetTrigerModeName(hvxccd_handle* handle, uint32_t index, char* name) override;
  uint32_t SetTrigerInterface(hvxccd_handle* handle, uint32_t interface) override;
  uint32_t SetTrigerMode(hvxccd_handle* handle, uint32_t mode) override;
  uint32_t SetTrigerFunction(hvxccd_handle* handle, uint8_t on) override;
  // The combination of read mode 2: the switch point and the two channels' gain and offset
  // (x 256, the offsets raised by 30000), each through registers 220-228.
  uint32_t SetHVXCCDTwoChannelCombineParameter(hvxccd_handle* handle, double x, double ah, double bh, double al,
                                               double bl) override;

  uint32_t marginleft = 0, marginright = 0, margintop = 0, marginbottom = 0;
  uint8_t ExternalTriggerMode = 0;  // 1 while the trigger input drives the exposures

 protected:
  bool triggerInput(uint32_t interface, Trigger_Program& program) const override;

 private:
  // Parameter `index` as four bytes on registers 220-223, `value` on 224-227, then 228 pulsed.
  void writeCombineParam(hvxccd_handle* handle, uint32_t index, uint32_t value);
};
