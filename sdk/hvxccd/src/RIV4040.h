#pragma once
// The cooled 4096 x 4118 monochrome camera of 9 um pixels (camera type 4056). Every frame
// waits in the camera's DDR memory; the sensor sends each row as eight interleaved channels of
// 512 columns, which PixelReAlignment puts back in order. With GPS time-stamping on, a header
// precedes the pixels of each frame: it is decoded into the log and kept at the frame's start.
// External trigger in (SMA or GPIO input) and out are FPGA register programs that end by
// re-arming burst mode.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_window_camera.h"

class RIV4040 : public Ddr_Window_Camera {
 public:
  RIV4040();
  ~RIV4040() override;

  // The chamber sensors, the stream mode's set-up, the hardware version, then the whole
  // sensor as the region.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // The offset's integer part (held to 16 bits) as LowLevelA8's first value.
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // Gains up to 32 are analog at digital 8; above, analog 32 and digital gain - 24 (the gain
  // held to 0..279, so digital reaches 255).
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  // Live mode: the speed; single frames: speed 0. Sent either way.
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  // The depth as given; 16 bits tell the camera to send 16 (LowLevelA7), then the live
  // set-up follows it.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // Status block 8 in tenths: -1 and 0 without the sensor.
  uint32_t GetPressure(hvxccd_handle* handle, double* pressure) override;
  uint32_t SetGPSOn(hvxccd_handle* handle, uint8_t on) override;
  // One 8-bit sensor register (request 0xB8, form 0x81).
  uint32_t SetWriteCMOS(hvxccd_handle* handle, uint8_t number, uint16_t reg, uint16_t value) override;
  // LowLevelA9 1 for a value of exactly 1, else 0; the DDR switch kept in `ddronoff` stays.
  uint32_t SetDDR(hvxccd_handle* handle, double value) override;

  // "SMA Mode" (interface 0) and "GPIO Mode" (1).
  uint32_t GetTrigerModeNumber(hvxccd_handle* handle, uint32_t* number) override;
  uint32_t GetTrigerModeName(hvxccd_handle* handle, uint32_t index, char* name) override;
  uint32_t SetTrigerInterface(hvxccd_handle* handle, uint32_t interface) override;
  // 0 off; 1 the trigger input of the chosen interface (-1, nothing sent, for another); any
  // other mode -1 with nothing sent.
  uint32_t SetTrigerMode(hvxccd_handle* handle, uint32_t mode) override;
  uint32_t SetTrigerFunction(hvxccd_handle* handle, uint8_t on) override;
  uint32_t EnableTrigerOut(hvxccd_handle* handle) override;

  // The eight channels of each row in column order (8 or 16 bits, a pixel's bytes kept);
  // with GPS on the header (the received bytes 4-515) comes back over bytes 0-511. The read
  // mode is not used.
  void PixelReAlignment(hvxccd_handle* handle, uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                        uint32_t read_mode) override;

  int32_t overscanLeft = 0, overscanRight = 0, overscanTop = 0, overscanBottom = 0;

 protected:
  // The log's unit and re-alignment names; `signed_seconds`: the GPS exposure check takes the
  // seconds' difference signed (else in the camera's unsigned 32 bits).
  struct Gps_Check {
    const char* unit;
    const char* realign;
    bool signed_seconds;
  };
  RIV4040(const char* unit, Gps_Check check);
  // 16-bit live frames carry 12 significant bits.
  void chooseLiveDepth(hvxccd_handle* handle) override;
  struct Trigger_Program {
    uint8_t mode39, select58, select58bd;
  };
  // The input program of trigger interface `interface`; false for one the camera lacks.
  virtual bool triggerInput(uint32_t interface, Trigger_Program& program) const;
  void runTriggerProgram(hvxccd_handle* handle, const Trigger_Program& program);
  void triggerOff(hvxccd_handle* handle);
  // The trigger input of `trigerInterface`: false with nothing sent for another interface.
  bool triggerOn(hvxccd_handle* handle);
  // Burst mode on or off after a trigger program, with the burst end at 2.
  void restoreBurst(hvxccd_handle* handle, uint8_t on);

 private:
  void logGpsHeader(const uint8_t* header) const;
  Gps_Check gps_;
};
