#pragma once
// The USB2-generation KTR cameras that read each frame with one synchronous bulk transfer on
// endpoint 0x82: KTC034MC (CCameraS034MC), KTC035MM/MC (CCameraS035MM, CCameraS035MC),
// KTC030MC (CCameraS030MC) and KTC130MM (CCameraS130MM). Their sensors are programmed through
// the USB controller alone (16-bit registers at 16-bit or 8-bit addresses); frames start with
// the 32-bit head 0xBB00AA11. CCameraUsb2Sync holds what the three designs share: the capture
// worker's loop (start, normal and long-exposure reads, head check, drop counting, exit), the
// companion thread some of them run beside it, and the steps of the model frame they do not
// use (no FPGA).
//
// Maker data: the KTC034MC sensor controller's 40-row start-up list is known in 8 rows (its
// first three, the window variables and the last); the unknown rows are not sent.

#include <array>
#include <atomic>
#include <cstdint>

#include "sdk/ktr/CThreadCtrl.h"
#include "sdk/ktr/models/CCameraModelFrame.h"
#include "sdk/ktr/models/CCameraUsb2.h"

namespace Ktr {

// The constants the seven USB2 models share, for one of the four synchronous models.
Model_Record Usb2_Sync_Record(const char* class_name, int product_id, const char* name, const char* key, int width,
                              int height, double pixel_um, bool colour, int bayer);
extern const Model_Record kKtc034MCModel;
extern const Model_Record kKtc035MMModel;
extern const Model_Record kKtc035MCModel;
extern const Model_Record kKtc030MCModel;
extern const Model_Record kKtc130MMModel;

// KTC034MC: the code of a linear gain factor, and the factor of a gain 0..100.
uint16_t Ktc034_Gain_Code(double factor);
double Ktc034_Gain_Factor(int gain);
inline constexpr size_t kKtc034StartupRows = 40;
extern const std::array<Register_Entry, kKtc034StartupRows> kKtc034StartupList;

// KTC035 / KTC030 gain tables: 48 analog values, then 12 digital ones.
extern const std::array<uint16_t, 48> kKtc035AnalogGains;
extern const std::array<uint16_t, 12> kKtc035DigitalGains;
// The table position (0-47 analog, 48-59 digital) of a gain.
int Ktc035_Gain_Position(int gain);

// KTC130MM: the 60-entry gain table (the first 50 in 16-bit output).
extern const std::array<uint16_t, 60> kKtc130Gains;
uint16_t Ktc130_Gain_Value(int gain, bool output_16bit);
// The four black-level offsets EE, OO, EO, OE.
struct Ktc130_Offsets {
  int8_t ee = 0, oo = 0, eo = 0, oe = 0;
  bool operator==(const Ktc130_Offsets&) const = default;
};
// The offsets the calibration freezes from those read: each pair set to its larger one.
Ktc130_Offsets Ktc130_Frozen_Offsets(const Ktc130_Offsets& read);

}  // namespace Ktr

class CCameraUsb2Sync : public CCameraUsb2<CCameraModelFrame<CCameraBase>> {
 public:
  CCameraUsb2Sync(const Ktr::Usb2_Open_Rule& rule, const Ktr::Model_Record& record);
  ~CCameraUsb2Sync() override;

  // One synchronous read of `length` bytes on endpoint 0x82 into `buffer`; the bytes moved,
  // a transfer error logged as "transfer error:%d".
  int ReadFrame(uint8_t* buffer, int length, unsigned int timeout_ms);
  // The frame time in us the worker's waits go by.
  virtual int64_t SyncFrameTimeUs() const = 0;
  // The start pulled into the sensor and made even, as SetStartPos takes it.
  void ClampStart(int& x, int& y) const;
  // SetStartPos's first steps: for a window smaller than the sensor the start clamped as
  // above and stored, and the dark buffer adjusted; false (nothing done) for a window of the
  // whole sensor, which keeps its start.
  bool StoreStart(int start_x, int start_y);
  // The centred window: the sizes, type and bin stored, the dark buffer adjusted, the output
  // width set and the sensor window programmed, the stream restarted when the frame size
  // changes. In long-exposure mode the sensor is stopped (0xAF, 500 ms) and the model's
  // LongExposureWindowSteps run before the window is programmed.
  bool SetResolution(int width, int height, int bin, int image_type) override;
  // The sensor input of 24 or 48 MHz (another clock is refused), then the exposure again
  // for it.
  bool SetCMOSClk(int clock) override;

  // The thread beside the worker: the model's auto steps.
  CThreadCtrl thrCompanion;

 protected:
  // The model frame's FPGA steps: none of these cameras has one.
  void StartSensor() override {}
  void ProgramReadoutMode(Ktr::Readout_Mode, bool) override {}
  void ProgramWindowStart() override {}
  void WriteLineLength() override {}
  bool WriteExposure(uint32_t, uint32_t) override { return true; }
  bool WriteGain(int) override { return true; }
  bool WriteOffset(int) override { return true; }
  void StartSensorStreaming() override {}
  void StopSensorStreaming() override {}
  ThreadBody WorkerBody() const override { return &SyncWorkingFunc; }

  // Whether a window's pixel count must be a multiple of 1024.
  virtual bool WindowsIn1024s() const { return false; }
  // The model's sensor steps when the window changes in long-exposure mode.
  virtual void LongExposureWindowSteps() {}

  // ---- The worker's model steps (each under the worker's lock unless said).
  // When the worker begins, before its first line is logged: the model's vendor commands.
  virtual void WorkerBegin() {}
  // With the ring buffer reset, just before the stream starts: the model's registers or wait.
  virtual void BeforeStreamStart() {}
  // Whether the companion thread runs beside a video capture.
  virtual bool RunsCompanion() const { return false; }
  // One pass of the companion thread (it ends when the flag clears); no lock held.
  virtual void CompanionPass(const std::atomic<bool>& /*running*/) {}
  // The frame wait outside long-exposure mode, and what the transfer's time-out adds to it.
  virtual unsigned int NormalTimeoutMs(int64_t exposure_us, int64_t frame_us) const = 0;
  virtual unsigned int TimeoutMarginMs() const { return 0; }
  // One long exposure and its frame read into `buffer`; the wait the pass counts. No lock
  // held: the model takes it for its register steps.
  virtual unsigned int LongExposureFrame(const std::atomic<bool>& running, uint8_t* buffer, int length,
                                         int* received) = 0;
  // A frame with a good head was queued (or refused): the model's auto steps.
  virtual void AfterGoodFrame(const std::atomic<bool>& /*running*/, const uint8_t* /*frame*/, unsigned int /*wait_ms*/,
                              int64_t /*exposure_us*/, int64_t /*frame_us*/) {}
  // A bad head (`drop` the count so far, not yet raised): the model's recovery; raises or
  // resets the count.
  virtual void OnBadHead(int& drop) = 0;
  // A short frame or a failed transfer: likewise.
  virtual void OnShortFrame(int& drop, int received) = 0;
  // The bad-head count of the KTC035 and KTC130 designs: raised, or beyond 20 the sensor
  // restarted through `restart_register`, the endpoint's halt cleared and the count reset.
  void CountBadHead(int& drop, uint16_t restart_register);
  // The sleep of a long exposure of `exposure_us` held by the camera: whole up to 1,001,000
  // us, else in 500 ms slices, at most `slices`, ended early by a stop or a new exposure.
  void SleepExposure(const std::atomic<bool>& running, int64_t exposure_us, int64_t slices);

 private:
  static void SyncWorkingFunc(std::atomic<bool>* running, void* camera);
  static void CompanionFunc(std::atomic<bool>* running, void* camera);
  void RunSyncWorker(std::atomic<bool>* running);
};

// ---- KTC034MC.

class CCameraS034MC final : public CCameraUsb2Sync {
 public:
  CCameraS034MC();

  bool InitCamera() override;
  bool SetStartPos(int start_x, int start_y) override;
  bool SetGain(int gain, bool auto_gain) override;
  bool SetOffset(int offset) override;
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  bool SetWB(int red, int blue, bool auto_wb) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  bool SetHighSpeedMode(bool) override { return false; }
  bool SetCMOSClk(int clock) override;
  void SetOutput16Bits(bool on) override;
  int64_t SyncFrameTimeUs() const override;

  // The sensor controller: a host command's result (6 after 100 busy reads), variables, the
  // system state.
  int HostCommand(uint16_t command);
  bool WriteSensorVar16(int page, int offset, uint16_t value);
  bool ReadSensorVar16(int page, int offset, uint16_t* value);
  int SetSysState(int state);
  int GetSysState(int* state);
  int StartSysStreaming();
  // The register steps of exposure and gain, and the colour gains.
  void ApplyExposure();
  void ApplyGain();
  bool SetRGBBalance(int red, int blue);
  bool SetFlip(bool rows, bool columns);

  // Per camera: the last gain and exposure the register steps applied, and the line length
  // kept while the slow clock runs.
  int iAppliedGain = -1;
  int64_t lAppliedExpUs = -1;
  uint16_t usSavedHMAX = 0;

 protected:
  bool Cam_SetResolution() override;
  bool WindowsIn1024s() const override { return true; }
  void WorkerBegin() override;
  void BeforeStreamStart() override;
  bool RunsCompanion() const override { return true; }
  void CompanionPass(const std::atomic<bool>& running) override;
  unsigned int NormalTimeoutMs(int64_t exposure_us, int64_t frame_us) const override;
  unsigned int LongExposureFrame(const std::atomic<bool>& running, uint8_t* buffer, int length,
                                 int* received) override;
  void AfterGoodFrame(const std::atomic<bool>& running, const uint8_t* frame, unsigned int wait_ms,
                      int64_t exposure_us, int64_t frame_us) override;
  void OnBadHead(int& drop) override;
  void OnShortFrame(int& drop, int received) override;

 private:
  void WriteWindow();
};

// ---- KTC035MM, KTC035MC and KTC030MC.

class CCameraS035 : public CCameraUsb2Sync {
 public:
  explicit CCameraS035(const Ktr::Model_Record& record);

  bool InitCamera() override;
  bool SetStartPos(int start_x, int start_y) override;
  bool SetGain(int gain, bool auto_gain) override;
  bool SetWB(int red, int blue, bool auto_wb) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  bool SetOffset(int) override { return false; }
  bool SetHighSpeedMode(bool) override { return false; }
  bool SetFPSPerc(int, bool) override { return false; }
  void SetOutput16Bits(bool on) override;
  bool SetFlip(bool rows, bool columns);
  int64_t SyncFrameTimeUs() const override;
  // Horizontal blanking and the line length of the window.
  int Blanking() const;
  int LineLength() const { return iBin * iRoiWidth + Blanking(); }
  // One white-balance step on a 24-bit colour image of the window (colour models).
  void AutoWB(const uint8_t* rgb);
  // The raw frame converted to colour, then AutoWB when automatic white balance is on.
  void AutoWBFromRaw(const uint8_t* raw);

  const bool bIs030;
  // The last gain-table position written (0-47 analog, 48-59 digital).
  int iGainPosition = 0;
  // Frames since the auxiliary thread last started.
  int iFrameCount = 0;

 protected:
  bool Cam_SetResolution() override;
  void LongExposureWindowSteps() override;
  void CompanionPass(const std::atomic<bool>& running) override;
  unsigned int NormalTimeoutMs(int64_t exposure_us, int64_t frame_us) const override;
  unsigned int TimeoutMarginMs() const override { return 1000; }
  unsigned int LongExposureFrame(const std::atomic<bool>& running, uint8_t* buffer, int length,
                                 int* received) override;
  void AfterGoodFrame(const std::atomic<bool>& running, const uint8_t* frame, unsigned int wait_ms,
                      int64_t exposure_us, int64_t frame_us) override;
  void OnBadHead(int& drop) override;
  void OnShortFrame(int& drop, int received) override;
};

class CCameraS035MM final : public CCameraS035 {
 public:
  CCameraS035MM() : CCameraS035(Ktr::kKtc035MMModel) {}
};
class CCameraS035MC final : public CCameraS035 {
 public:
  CCameraS035MC();
};
class CCameraS030MC final : public CCameraS035 {
 public:
  CCameraS030MC() : CCameraS035(Ktr::kKtc030MCModel) {}
};

// ---- KTC130MM.

class CCameraS130MM final : public CCameraUsb2Sync {
 public:
  CCameraS130MM();

  bool InitCamera() override;
  bool SetStartPos(int start_x, int start_y) override;
  bool SetGain(int gain, bool auto_gain) override;
  bool SetHighSpeedMode(bool on) override;
  // The clock choice: 1 for 24 MHz, 2 for 48 MHz.
  bool SetFPSPerc(int kind, bool auto_bandwidth) override;
  bool SetWB(int red, int blue, bool auto_wb) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  bool SetOffset(int) override { return false; }
  void SetOutput16Bits(bool on) override;
  bool SetFlip(bool rows, bool columns);
  bool SetBLOffset(bool automatic, const Ktr::Ktc130_Offsets& offsets);
  bool GetBLOffset(bool* automatic, Ktr::Ktc130_Offsets* offsets);
  Ktr::Ktc130_Offsets StoredOffsets() const;
  int64_t SyncFrameTimeUs() const override;
  int LineLength() const { return iBin * iRoiWidth + 244; }

  // The calibration runs, and the frame waits counted since it started.
  std::atomic<bool> bBLCalPending{false};
  int iBLCalElapsedMs = 0;

 protected:
  bool Cam_SetResolution() override;
  void LongExposureWindowSteps() override;
  void BeforeStreamStart() override;
  bool RunsCompanion() const override { return true; }
  void CompanionPass(const std::atomic<bool>& running) override;
  unsigned int NormalTimeoutMs(int64_t exposure_us, int64_t frame_us) const override;
  unsigned int TimeoutMarginMs() const override { return 1000; }
  unsigned int LongExposureFrame(const std::atomic<bool>& running, uint8_t* buffer, int length,
                                 int* received) override;
  void AfterGoodFrame(const std::atomic<bool>& running, const uint8_t* frame, unsigned int wait_ms,
                      int64_t exposure_us, int64_t frame_us) override;
  void OnBadHead(int& drop) override;
  void OnShortFrame(int& drop, int received) override;
};
