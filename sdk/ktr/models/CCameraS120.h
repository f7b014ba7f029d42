#pragma once
// The RUR120 Mini and S guide cameras (CCameraS120MM_Mini, CCameraS120MM_S,
// CCameraS120MC_Mini, CCameraS120MC_S) on the common model frame. These cameras have no FPGA:
// the window, line and frame length, exposure, pixel clock, gain, black level and white
// balance are 16-bit registers of the sensor, streaming is the sensor's stream control with
// the vendor commands 0xA9 and 0xAA, the output depth the commands 0xAB (8 bits) and 0xAC
// (16 bits), and long exposures are held by the commands 0xAE and 0xAF while the sensor runs
// at its slowest clock. The frames carry the markers 0xAA11 and 0x11AA without a frame
// counter; 16-bit frames come packed (see CImgProc::Unpack12). Every bin is done in
// software.
//
// The clock is counted in MHz. Exposures up to 99,999 us run at the fast clock of the
// overclock percentage (41 to 53 MHz, 83 to 107 MHz in high-speed mode); longer ones at
// 24 MHz with the line fixed at 2498 clocks, where over-clock and high speed are refused.
// Beyond 4 s, or 0xFFFF rows, the capture worker times each exposure itself (long-exposure
// mode), and leaves that mode after a frame once the exposure fits the register again.
//
// The four classes share one implementation, CCameraRur120, and differ only in their record
// (Ktr::Rur120_Record): mono and colour differ in the gain registers, white balance, the rows
// the marker words are mended from and the output conversions; Mini and S in product ID and
// USB 3 flag.

#include <array>
#include <atomic>
#include <cstdint>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// The record of one RUR120 Mini or S class.
Model_Record Rur120_Record(const char* class_name, int product_id, const char* name, const char* key, bool usb3,
                           bool colour);
extern const Model_Record kRur120MMMiniModel;
extern const Model_Record kRur120MMSModel;
extern const Model_Record kRur120MCMiniModel;
extern const Model_Record kRur120MCSModel;

// The sensor's start-up list: reset, the sequencer program through its data port 0x3086
// (rows kRur120SequencerFirst on, the address 0x3088 first), then the analog settings and a
// short stream to settle the sensor. The sequencer program is incomplete: its unknown words
// are marked, so the upload is skipped whole and the other rows are sent.
inline constexpr size_t kRur120SequencerFirst = 2;
inline constexpr size_t kRur120SequencerRows = 80;  // 0x3088 and 79 words
extern const std::array<Register_Entry, 115> kRur120StartupList;

// Gain codes: the analog band (0 to 3, a factor of 2 each) of a gain 0..100, the digital
// code of the mono models, and the colour models' code (in 32nds).
int Rur120_Gain_Band(int gain);
int Rur120_Mono_Gain_Code(int gain);
int Rur120_Colour_Gain_Code(int gain);

}  // namespace Ktr

class CCameraRur120 : public CCameraModelFrame<CCameraBase> {
 public:
  // Sensor registers.
  static constexpr uint16_t kStreamControl = 0x301A;
  static constexpr uint16_t kStreamOff = 0x10D8;
  static constexpr uint16_t kStreamOn = 0x10DC;
  static constexpr uint16_t kClockChange = 0x10DA;
  static constexpr uint16_t kExposureRows = 0x3012;
  static constexpr uint16_t kLineLength = 0x300C;
  static constexpr uint16_t kFrameLength = 0x300A;
  static constexpr uint16_t kClockMode = 0x30B0;
  static constexpr uint16_t kTemperature = 0x30B2;
  static constexpr uint16_t kLongExposureRows = 0x1FFF;
  // The slowest clock, MHz, and the line it runs with.
  static constexpr int kSlowClock = 24;
  static constexpr uint16_t kSlowLine = 2498;
  // The longest exposure of the fast clock, us.
  static constexpr int64_t kFastExposureUs = 99999;

  explicit CCameraRur120(const Ktr::Model_Record& record);

  bool InitCamera() override;
  bool SetResolution(int width, int height, int bin, int image_type) override;
  bool SetStartPos(int start_x, int start_y) override;
  bool SetGain(int gain, bool auto_gain) override;
  // Stores the offset as given (the control has clamped it).
  bool SetOffset(int offset) override;
  // False while the exposure needs the slowest clock.
  bool SetHighSpeedMode(bool on) override;
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  // False while the exposure needs the slowest clock.
  bool SetOverCLK(int percent) override;
  // Nothing on the mono models.
  bool SetWB(int red, int blue, bool auto_wb) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  // The sensor's own temperature; a reading of 0 or outside -50..70 degrees keeps the last
  // accepted one.
  float GetSensorTempInside() override;

  bool SetCMOSClk(int clock) override;
  void CalcMaxFPS() override;
  void SetOutput16Bits(bool on) override;
  // The fast clock and the bandwidth again, for an exposure of the fast clock.
  virtual void RecoverSpeed();
  // The frame time in us of the current window, line and clock.
  int64_t FrameTimeUs() const;
  // The exposure in rows of `exposure_us` at `clock` MHz and the current line; at least 1.
  uint64_t ExposureRows(int64_t exposure_us, int clock) const;

  // The maximum data rate (MB/s) the bandwidth percentage is a share of.
  int iMaxDataRate = 91;
  // The last temperature accepted from the sensor.
  std::atomic<float> fLastSensorTemp{0};

 protected:
  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode /*mode*/, bool /*output_16bit*/) override {}
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
  ThreadBody WorkerBody() const override { return &Rur120WorkingFunc; }

  // The integration rows of long-exposure mode (the worker times the exposure itself).
  uint16_t usLongExposureRows = kLongExposureRows;

  // One long exposure of the worker held by 0xAE and 0xAF; the transfer's wait in ms.
  unsigned int HoldLongExposure(const std::atomic<bool>& running);
  // After a long-exposure frame: gain and offset again and, once the exposure fits the
  // register, the way back out of long-exposure mode.
  void AfterLongExposure(const std::atomic<bool>& running, int gain_before);
  // The colour gain registers for `gain` and the white balance.
  bool WriteColourGains(int code);

 private:
  static void Rur120WorkingFunc(std::atomic<bool>* running, void* camera);
  void RunRur120Worker(std::atomic<bool>* running);
};

class CCameraS120MM_Mini final : public CCameraRur120 {
 public:
  CCameraS120MM_Mini() : CCameraRur120(Ktr::kRur120MMMiniModel) {}
};

class CCameraS120MM_S final : public CCameraRur120 {
 public:
  CCameraS120MM_S() : CCameraRur120(Ktr::kRur120MMSModel) {}
};

class CCameraS120MC_Mini final : public CCameraRur120 {
 public:
  CCameraS120MC_Mini() : CCameraRur120(Ktr::kRur120MCMiniModel) {}
};

class CCameraS120MC_S final : public CCameraRur120 {
 public:
  CCameraS120MC_S() : CCameraRur120(Ktr::kRur120MCSModel) {}
};
