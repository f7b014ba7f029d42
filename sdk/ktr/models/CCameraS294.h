#pragma once
// The DOD294 colour cameras: CCameraS294MC (uncooled) and CCameraS294MC_Pro (cooled, with the
// FPGA's DDR frame buffer switched on and its bandwidth limiter), and the sensor programming
// they share with the D492 monochrome cameras (CCameraD492.h).
//
// The sensor has 16-bit register addresses and 8-bit values. Its groups of window, mode,
// gain, offset, line-length and exposure writes are framed by the register hold 0x302B; the
// start-up list, the stream start and stop and the long-exposure register 0x3111 are written
// without it. The line-length registers take the line length x 3.6, and the frame length
// goes to the FPGA only. A long exposure is held by the FPGA trigger and register 0x3111
// while the host times it; the Pro meanwhile programs a frame of normal length.
//
// The DOD294 colour cameras have no hardware bin: the whole unbinned window travels, and
// GetImage bins it.

#include <array>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// The records of both classes: [0] CCameraS294MC, [1] CCameraS294MC_Pro.
extern const std::array<Model_Record, 2> kDod294ColourModels;
// The sensor's start-up list, the same for both classes: 190 entries, one of them a sleep.
extern const std::array<Register_Entry, 190> kDod294ColourStartupList;
// The readout-mode lists, [0] normal and [1] high speed, 22 entries each.
extern const std::array<std::array<Register_Entry, 22>, 2> kDod294ColourModeLists;

// The sensor's gain setting: the 12 dB switch, the attenuator code and the 6 dB digital steps.
struct Dod294_Gain {
  bool bSwitch = false;
  int iAnalog = 0;  // 0.1 dB
  int iAttenuator = 0;
  int iDigital = 0;
};
// For `gain` in 0.1 dB with the analog part up to `analog_limit`: with `switchable` the switch
// goes on from 120 and takes 120 off the analog part; without it the switch is always on.
Dod294_Gain Dod294_Gain_Of(int gain, int analog_limit, bool switchable);

// How the host times a long exposure of a second or more.
struct Dod294_Long_Exposure {
  unsigned int auSettleMs[2];    // sleeps before register 0x3111 goes on (0: none)
  unsigned int uPollMs;          // one poll
  int iEndLeadMs;                // the polls end this long before the exposure has passed
  int iPulseAtPoll;              // register 11 bit 4 goes on before this poll
};

// The readout's geometry and timing as the sensor programming reads them.
struct Dod294_Readout {
  int iRows = 0;             // rows the camera delivers
  float fLineUs = 0;         // time of one row count of the frame length
  int iFrameRows = 0;        // the rows and blank rows of the frame time and the line length
  float fShutterScale = 1;   // row counts of the frame length per row time
  int iMinShutter = 0;       // the shutter of an exposure longer than the frame
  int iShortFrame = 0;       // the frame length of shorter exposures
  float fLineShare = 1;      // the line length the link allows, per row time in sensor clocks
  int iMinLine = 0;          // the shortest line length
  float fSensorFPS = 0;      // the sensor's frame rate at the line length
  bool bFPSOfFrameTime = false;  // without the DDR buffer the rate is that of the frame time
};

}  // namespace Ktr

// The sensor programming of the DOD294 colour and D492 cameras.
template <typename Base>
class CCameraDod294Sensor : public CCameraModelFrame<Base> {
 public:
  bool InitCamera() override;
  // Stores the offset as given (the control has clamped it) and writes its low byte.
  bool SetOffset(int offset) override;
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  void CalcFrameTime() override;
  void CalcMaxFPS() override;

 protected:
  explicit CCameraDod294Sensor(const Ktr::Model_Record& record);

  virtual Ktr::Dod294_Readout Readout() const = 0;
  // The long-exposure value of a frame of `vmax` row counts (0xFF outside long-exposure mode).
  virtual uint32_t LongExposureValue(uint32_t vmax) const = 0;
  virtual const Ktr::Dod294_Long_Exposure& LongExposureSteps() const = 0;
  // The model's log texts end in a blank.
  virtual bool SpacedLogs() const = 0;

  void StartSensorStreaming() override;
  void WriteLineLength() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteOffset(int offset) override;
  // Columns on multiples of 12, rows of 4.
  void AlignStart(int& x, int& y) override;
  // The host-timed exposure with the sensor's hold (0x3111) around the wait.
  void LongExposure(Ktr::Long_Exposure_Pass& pass) override;
  // A frame asked again from the DDR buffer is waited for two seconds.
  unsigned int ResendWaitMs(int64_t /*frame_us*/) const override { return 2000; }

  // The line-length registers' value for usHMAX.
  int SensorLineLength() const;
  // The gain registers under the hold, and the log line.
  void WriteGainSetting(const Ktr::Dod294_Gain& gain);
  // The sensor window under the hold: trimming from `start` to `end`, the vertical position and,
  // where not -1, register 0x30E2 and the vertical cut.
  void WriteWindow(int start, int end, int position, int r30E2, int cut);
  bool WriteRegisterList(std::span<const Ktr::Register_Entry> list);

 private:
  // SetExp's switch of long-exposure mode at 1 s: the FPGA bits are the worker's to set.
  void SwitchLongExposureMode(int64_t exposure_us);
  // The USB rate in bytes per us at the bandwidth.
  float LinkBytesPerUs() const;
};

// The DOD294 colour cameras' own programming.
template <typename Base>
class CCameraS294 : public CCameraDod294Sensor<Base> {
 public:
  bool SetResolution(int width, int height, int bin, int image_type) override;
  bool SetHighSpeedMode(bool on) override;
  // True, nothing stored: the camera has no hardware bin.
  bool SetHardwareBin(bool on) override;
  // The readout-mode list of high speed (8-bit output only) or the normal one; the camera has
  // no hardware bin, and the bin is SetResolution's to store.
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;

 protected:
  explicit CCameraS294(const Ktr::Model_Record& record) : CCameraDod294Sensor<Base>(record) {}

  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  bool WriteGain(int gain) override;
  Ktr::Dod294_Readout Readout() const override;
  uint32_t LongExposureValue(uint32_t vmax) const override;
  const Ktr::Dod294_Long_Exposure& LongExposureSteps() const override;
  bool SpacedLogs() const override { return true; }
  void LongExposurePass() override;
};

class CCameraS294MC final : public CCameraS294<CCameraBase> {
 public:
  CCameraS294MC();
};

class CCameraS294MC_Pro final : public CCameraS294<CCameraCool> {
 public:
  CCameraS294MC_Pro();

 protected:
  // In long-exposure mode the sensor runs frames of the frame time while the host times the
  // exposure.
  int64_t TimedExposureUs(int64_t exposure_us) override;
};

extern template class CCameraDod294Sensor<CCameraBase>;
extern template class CCameraDod294Sensor<CCameraCool>;
extern template class CCameraS294<CCameraBase>;
extern template class CCameraS294<CCameraCool>;
