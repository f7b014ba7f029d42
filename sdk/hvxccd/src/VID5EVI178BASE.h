#pragma once
// Sensor bases of the cameras with the 178 sensor (3056 x 2048 delivered pixels of 2.4 um, read
// from a 3096 x 2080 readout). Both generations share the readout windows, the bit depths, the
// black level and the two gain tables; the first generation (VID5EVI178BASE) lets the sensor
// time itself and streams all the time, so a single frame is the next frame of the stream;
// the cooled one (VID5EVI178COOLBASE) lets the FPGA time the sensor and keeps single frames in
// its DDR memory.

#include <cstdint>

#include "sdk/hvxccd/src/HVX5IIIBASE.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_stream_sensor.h"

// What both 178 bases do alike, over the family base each derives from.
template <typename Family>
class VID5EVI178_Sensor : public Family {
 public:
  // Stored, then sent with the exposure (SetChipExposeTime with `camtime`).
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  // The region (binned coordinates): live mode reads only it, widened by the sensor's margin
  // and with its start and size rounded up to 8 sensor pixels; single frames read the whole
  // 3096 x 2080 readout and cut the region. -1 with nothing changed when the region at the
  // bins leaves the sensor or the rounded live window the readout; the same request at the
  // same depth and bins again sends nothing.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // 8 bits, or 16 (14 significant); any other depth delivers 8 bits. Re-applies the window.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;

  // The sensor's gain code of `gain` (its integer part, held to 0..51), low-power table or not.
  static uint16_t gainCode(double gain, bool low_power);

  double pllratio = 1.0 / 55;  // pixel clock period, us
  uint32_t hmax_ref = 0;       // line length of the link and depth
  uint32_t vmax_ref = 2145;    // shortest frame of the window

 protected:
  explicit VID5EVI178_Sensor(const char* unit);
  void setLineReference();
  // One sensor register: request 0xB8, value 0, one byte.
  void writeSensor(hvxccd_handle* handle, uint16_t reg, uint8_t value);
  // Black level `black` (0x3015, 0x3016) and the gain of `camgain` in the table `lpmode` picks
  // (0x301B, 0x301F, 0x3020).
  void writeLevels(hvxccd_handle* handle, uint32_t black);
};

class VID5EVI178BASE : public VID5EVI178_Sensor<Streaming_Sensor<HVX5IIIBASE>> {
 public:
  // `cooler`: 1 for the cameras with a cooler (its controls are offered), 0 without.
  explicit VID5EVI178BASE(uint8_t cooler);
  ~VID5EVI178BASE() override;

  // The sensor's own timing: line and frame length and shutter line; frames longer than the
  // sensor's 20-bit frame counter are split into sub-frames of 5 s, counted in `svs`.
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  // The amplifier in long frames: FPGA 8 <- 1 for modes 0 and 1, else 0.
  uint32_t SetAMPV(hvxccd_handle* handle, double value) override;
  // The cooler regulates in the camera: nothing is sent, the target only kept.
  uint32_t SetChipCoolPWM(hvxccd_handle* handle, double drive) override;
  uint32_t AutoTempControl(hvxccd_handle* handle, double target) override;
  // Temperature and drive of request 0xF2 (kept while a frame is read).
  double GetChipCoolTemp(hvxccd_handle* handle) override;

  uint8_t hasCooler = 0;
  double manualpwm = 0;  // the drive by hand: full while the camera regulates
  uint32_t hmax = 0, vmax = 0, shs = 0;
  uint32_t svs = 0;  // sub-frames of 5 s beyond the first
};

extern template class VID5EVI178_Sensor<Streaming_Sensor<HVX5IIIBASE>>;
