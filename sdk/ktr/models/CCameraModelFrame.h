#pragma once
// What every KTR model class does the same way, over the base its model needs (CCameraBase,
// CCameraCool or CCameraPython): construction from the model's record, sensor and FPGA
// start-up, region of interest and bin, readout modes, USB bandwidth and the line length it
// allows, frame time and exposure, gain, offset and white balance, the capture worker that
// receives frames into the ring buffer, the trigger worker that receives one frame per
// trigger, and GetImage, which takes them out and converts them.
//
// A model class derives from CCameraModelFrame<Base> (usually through its family's class),
// passes its Ktr::Model_Record, and supplies the sensor's own programming through the hooks
// below: the start-up list, the readout-mode registers, the window registers, the
// line-length, exposure, gain and offset registers and the stream start and stop. The record
// also holds the rules in which models differ: the steps of InitCamera, the capture worker's
// start-up order, settle times, poll slice, log lines and drop handling, the bin rule that
// splits a bin between the camera and GetImage, whether mono frames are handled as grey, and
// whether the trigger modes have a worker. Families that differ beyond that override the
// step's hook (AfterFPGAStart, StartCooler, TimedExposureUs, AlignStart, ReadoutSize,
// WorkerFrameTimeUs, LongExposure...). Every timing value that depends on the readout mode
// lives in the object, so that two cameras of one model never change each other's timing.
//
// Locking: the API calls every slot under the camera lock csCamera, so hold- and
// latch-framed groups of register writes never interleave. The workers never block on that
// lock. Their register steps take it as soon as it is free (Ktr::Worker_Lock); once a worker
// has been told to stop, the stopping call holds the lock and waits for the worker, nothing
// else programs the camera meanwhile, and the steps go on without it. The capture worker's
// look at the settings each pass, the bandwidth step and the automatic steps take it only when
// it is free at once, and otherwise leave it to a later pass.
//
// Maker data: each model keeps one table per list of register writes the maker gives, in
// Ktr::Register_Entry rows; rows the maker's data leaves open are marked unknown and never
// sent (the known ones go out in their order). A list uploaded through an auto-incrementing
// data port is sent whole or, with any unknown word in it, not at all.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

#include "sdk/ktr/CCameraBase.h"
#include "sdk/ktr/CCameraCool.h"
#include "sdk/ktr/CCameraPython.h"
#include "sdk/ktr/CThreadCtrl.h"
#include "sdk/ktr/models/Ktr_Long_Exposure.h"

namespace Ktr {

// One row of a maker's register list. The register 0xFFFF is a sleep of `usValue` ms.
struct Register_Entry {
  uint16_t usRegister = 0;
  uint16_t usValue = 0;
  bool bKnown = true;
};
inline constexpr uint16_t kSleepRegister = 0xFFFF;
// A row the maker's data does not give: it keeps its place and is never sent.
constexpr Register_Entry Unknown_Entry(uint16_t reg) { return {reg, 0, false}; }
bool Is_Complete(std::span<const Register_Entry> table);

// Sends the known rows of `table` in their order (sleeps through SleepMs), skipping unknown
// ones; `write` is the family's register write. False when a write failed.
bool Write_Register_List(std::span<const Register_Entry> table,
                         const std::function<bool(uint16_t reg, uint16_t value)>& write);
// The values of `table` written one after the other through a data port that moves on by
// itself: sent whole, or not at all (logged under `method`) when a value is unknown, since
// every later value would land at the wrong address.
bool Upload_Through_Port(std::span<const Register_Entry> table, const char* method,
                         const std::function<bool(uint16_t reg, uint16_t value)>& write);

// A value of up to four bytes into consecutive 8-bit sensor registers from `first` on, least
// significant first; the result of the last write.
bool Write_Sensor_Bytes(CCameraFX3& camera, uint16_t first, uint32_t value, int bytes);

// Frames a group of 8-bit sensor writes with the sensor's register hold (1 before, 0 after),
// so that the sensor takes the group at once.
class Register_Hold {
 public:
  Register_Hold(CCameraFX3& camera, uint16_t hold_register) : camera_(camera), register_(hold_register) {
    camera_.WriteSensorReg8(register_, 1);
  }
  ~Register_Hold() { camera_.WriteSensorReg8(register_, 0); }
  Register_Hold(const Register_Hold&) = delete;
  Register_Hold& operator=(const Register_Hold&) = delete;

 private:
  CCameraFX3& camera_;
  uint16_t register_;
};

// A float truncated toward zero; out-of-range values and NaN become the limit or 0, never
// undefined.
int64_t Trunc64(float value);
int Trunc32(float value);

enum class Readout_Mode { kNormal = 0, kHighSpeed = 1, kHardwareBin = 2 };

// The timing values of one readout mode.
struct Mode_Timing {
  int iMinHMAX = 0;     // shortest line length, sensor clocks
  int iBlankLines = 0;  // lines added to the readout rows for the frame length
  int iFPGAVStart = 0;  // FPGA vertical start of SetStartPos
  int iFPGAHStart = 0;  // FPGA horizontal start, where the family uses one
};

// What EnableDDRBuffer does: nothing (false, the base's answer) on a camera without the
// buffer, whose timing and worker then never take the buffer's branches; or it switches the
// FPGA's buffer (the reconfigure pattern), which InitCamera then sets from the flag too.
enum class Ddr_Switch { kNone, kFPGA };

// How a bin is shared between the camera and GetImage: the factor the received frame is
// larger than the output by (read) and the factor GetImage bins it by in software.
enum class Bin_Rule {
  kSoftwareFrom2,  // read at the bin; software by the bin, by 2 at a hardware bin 4
  kHardwareEvery,  // hardware bin at every factor: read 1 and none; else the bin twice
  kSoftwareOnly,   // the bin twice, whatever the hardware-bin flag
  kHardware2And3,  // hardware bin 2 and 3: 1 and none; hardware 4: 2 and 2; else the bin
  kHardware2,      // hardware bin 2: 1 and none; hardware 4: 2 and 2; else the bin
  kHardware3,      // 1 and none while slot 20 (IsHardwareBinActive) says so; else the bin
  kClassReadout,   // the class keeps the readout size (ReadoutSize); software: hardware 4
                   // by 2, another hardware bin none, else the bin
};
struct Bin_Factors {
  int iRead = 1;
  int iSoftware = 1;
};
// The factors of `rule` at `bin`; `hardware_active` is slot 20's answer (kHardware3 only).
Bin_Factors Bin_Factors_Of(Bin_Rule rule, int bin, bool hardware_bin, bool hardware_active);

// The steps of InitCamera that differ between models.
struct Start_Up_Rules {
  int iFPGAResetWaitMs = 20;      // after ResetFPGA
  uint8_t byStartDoneCmd = 0xAF;  // vendor command after the FPGA reset; 0: none
  bool bDDRTest = false;          // FPGADDRTest after it; InitCamera fails with the test
  bool bFPGABinMode = false;      // SetFPGABinMode(0) among the FPGA steps
  bool bUnityWB = true;           // SetFPGAWBGain(128, 128, 128, 128) among the FPGA steps
  int iPixelModeWrites = 1;       // SetFPGAPixelMode(1, false) this many times among them
  bool bStartsCooler = true;      // a cooled base starts its regulation with the cooler off
  int iCoolerSupply = 0;          // InitCooling with this supply code first; 0: not called
  int iAutoBandwidthUSB3 = 100;   // the automatic bandwidth InitCamera sets on USB 3 (80 on 2)
  bool bBandwidthLast = false;    // SetFPSPerc after SetGain and SetExp, not before
  bool bEndsInStandby = true;     // StopSensorStreaming last
  bool bOutputAfterOffset = false;  // SetOutput16Bits(b16BitOutput) right after SetOffset
};

// The capture worker's rules that differ between models (and the trigger worker's frame
// size).
struct Worker_Rules {
  enum class Start {
    kResetThenStop,   // USB reset, settle, stream and sensor stopped, then the set-up
    kResetAtStream,   // the set-up first, the USB reset and settle just before the stream
    kStopThenReset,   // stream and sensor stopped, 50 ms, the set-up, reset and settle
    kResetStopAtStream,  // the set-up first, then the USB reset, settle, stream and sensor
                         // stopped, just before the stream
  };
  Start eStart = Start::kResetThenStop;
  unsigned int uStartSettleMs = 50;  // after the USB reset of the start-up
  // The frame's bytes: the class's CalcFrameSize, or the output size times the bin squared
  // while the hardware-bin flag is off.
  bool bModelFrameSize = true;
  bool bShortPollSlice = false;      // events polled min(wait, 100) ms, else by frame time
  unsigned int uLongExposurePollMs = 0;  // the slice after a host-timed long exposure; 0: as above
  bool bEmptyReset = true;           // the fourth empty transfer resets the link
  unsigned int uResetSettleMs = 100;  // after that reset's USB reset
  bool bEmptyExemptInLongSnap = true;  // an empty transfer of a long single exposure drops
  bool bRetryShort = false;  // a short transfer is received again, not dropped (but in a long
                             // single exposure)
  bool bBackOff = true;      // drops lower the automatic bandwidth
  bool bDDRReload = true;    // a long exposure lost with the DDR buffer on is sent again
  bool bReloadStatusLine = true;   // "Buffer status:%x" in that check
  bool bBuffStatusLine = false;    // "buff status:0x%x" after each transfer, unless 0x15
  bool bLengthLine = false;        // "data length wanted: %d, data length got: %d" when short
  bool bFailedXferLine = false;    // "failed to xfer, ..." after each transfer not whole
  bool bSecondGetLenLine = false;  // a non-empty short transfer logs its "get len" twice
  bool bGetOneFrameLine = true;    // "Long exp:Get one Frame" after a long exposure
  bool bLongExpLogMs = false;      // its long-exposure lines end in "ms"
  // A single exposure fails once max(1000 ms, 2 x exposure + frame time) have passed, not
  // 1000 ms, so that a lost transfer of a snap of a few seconds is received again.
  bool bSnapBudgetByExposure = false;
  // An exposure shorter than a frame waits one frame time and 50 ms, not two frame times.
  bool bShortWaitOneFrame = false;
};

// One model's record: the constants its constructor stores, the working defaults, and the
// rules of the frame's algorithms that differ between models.
struct Model_Record {
  const char* pszClassName = "";  // the constructor's log line goes under it
  int iProductId = 0;
  const char* pszModelName = "";  // display name
  const char* pszShortName = "";  // settings key
  int iMaxWidth = 0, iMaxHeight = 0;
  double dPixelSizeUm = 0;
  int iADCBitDepth = 0;
  int iBayerPattern = 0;
  std::array<uint8_t, 15> abyFurtherBins{};  // after bin 1; 0 ends the list
  bool bIsColor = false, bUSB3Camera = false, bHasST4 = false;
  float fElecPerADU = 0;
  KTCControlRanges Ranges;
  // Working defaults.
  int iGain = 0;
  int64_t lExposureUs = 0;
  int iGamma = 50;
  int iWB_R = 0, iWB_B = 0;
  int iOffset = 0;
  int iBandwidthPerc = 0;
  bool bAutoBandwidth = false;
  int iBandwidthUSB3 = 0;
  int iAutoMaxGain = 50;
  std::array<int, 4> aiGainOffsetRef{-1, -1, -1, -1};
  int iCMOSClk = 0;  // kHz
  uint16_t usHMAX = 0;
  bool bDDRBuffer = false;
  int iTempSource = 0;
  bool bFPGAMonoBin = false;
  int iHeaterLevels = 0;
  // Controls and image types offered (Flip, the auto-exposure limits and, on colour models,
  // MonoBin are offered always; the cooler's by the cooled base).
  bool bHasGain = false, bHasExposure = false, bHasGamma = false, bHasOffset = false;
  bool bHasBandwidth = false, bBandwidthAuto = false, bHasWB = false, bHasOverCLK = false;
  bool bHasTemperature = false, bHasHardwareBin = false, bHasHighSpeed = false;
  bool bHasPatternAdjust = false, bHasAntiDewHeater = false;
  bool bSupportRAW8 = false, bSupportRAW16 = false, bSupportRGB24 = false, bSupportY8 = false;
  // Rules of the frame.
  int iWidthAlign = 8;        // width x bin a multiple of it
  int iMinCMOSClk = 20000;    // SetFPSPerc refuses below it (the clock is not set up)
  int iLinkRateUSB3 = 0;      // bytes per second per 0.1 % of bandwidth
  int iLinkRateUSB2 = 0;
  std::array<Mode_Timing, 3> Modes{};  // by Readout_Mode
  int iMinShutter = 0;                 // smallest shutter value
  int iMinShutterHardwareBin = 0;      // the same with a hardware bin 2 requested
  uint32_t uMaxShutter = 0x1FFFF;      // larger shutter values become uMaxShutter - 1
  bool bStoresHardwareBin = false;     // SetHardwareBin stores the flag (else refuses)
  Ddr_Switch eDDRSwitch = Ddr_Switch::kNone;
  bool bFPGABandwidthLimiter = false;  // SetFPSPerc also sets the FPGA's output share
  // The capture worker's host-timed exposure of just above a second is one sleep of the
  // exposure less this lead.
  int iHostTimedLeadMs = 200;
  // The log lines of SetResolution, SetFPSPerc and CalcMaxFPS, as the model words them.
  const char* pszResolutionLog = "SetResolution: spx:%d, spy:%d, w:%d, h:%d, bin:%d \n";
  const char* pszBandwidthLog = "Sensor clk:%d fps:%2.2f size:%2.2f value:%d pkg:%d \n";
  const char* pszOutputShareLog = "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f \n";
  const char* pszMaxFPSLog = "calc fps: clk:%d data:%2.1f fps:%2.1f pkg:%d \n";
  // The CalcMaxFPS line has the frame time in ms between the frame rate and the line length.
  bool bMaxFPSLogsFrameTime = false;
  int64_t lMaxFPSUpToUs = 99999;  // CalcMaxFPS leaves its figures alone above this exposure
  // Where the model logs it: SetFPSPerc's line of the shortest line length the link allows
  // (before the mode's floor), without the DDR buffer.
  const char* pszShortestLineLog = nullptr;
  int64_t lLongExpFromUs = 1000000;    // SetExp's long-exposure mode from this exposure on
  // The capture worker's long exposure as data (the frame's own hold when null).
  const Long_Exposure_Sequence* pLongExposure = nullptr;
  // The bandwidth SetFPSPerc starts automatic mode at on a USB 3 link (80 on USB 2).
  int iAutoBandwidthStartUSB3 = 100;
  // Rows of the hot-pixel record's layout in the flash; 0: iMaxHeight.
  int iHPCRecordHeight = 0;
  Bin_Rule eBinRule = Bin_Rule::kSoftwareFrom2;
  // Mono frames are mended from the next row, binned with SoftBin and converted as grey
  // (type 0 copied, type 1 each byte three times, type 2 nothing); else as colour frames are.
  bool bMonoAsGrey = false;
  bool bLogsDestructor = false;  // "~<class>" on destruction
  bool bTriggerWorker = false;   // TriggerFunc runs the trigger modes (else EmptyTriggerFunc)
  // GetImage takes the first row of a received frame from the row the marker words are
  // mended from (two rows on, a grey frame's next row), before any correction: the sensor's
  // first row is not image.
  bool bFirstRowFromBelow = false;
  Start_Up_Rules StartUp;
  Worker_Rules Worker;
  // 16-bit frames come with each 12-bit sample packed (see CImgProc::Unpack12): GetImage
  // unpacks them, and gives them no gamma table.
  bool bPacked12 = false;
  // The frame's head marker bytes mended from the marker row (8: a 32-bit head and a second
  // word), and whether a tail marker ends the frame.
  int iHeadMarkerBytes = 4;
  bool bTailMarker = true;
  // When set, the head marker is mended from this many bytes per column further on (the
  // KTC035 family: one 32-bit word per column), not from the marker rows.
  int iHeadReachPerColumn = 0;
  // Packed 16-bit frames still go through the 16-bit gamma table once unpacked.
  bool bGamma16Packed = false;
  // 16-bit frames come big-endian (byte-swapped on their way in, then shifted right).
  bool bSwap16 = false;
  int iSwapShift = 0;
};

// The record every model class of the newer shape starts from: its destructor logs, mono
// frames are handled as grey, hardware bin at every factor, and a single exposure's time
// budget follows its exposure. It has no DDR buffer to switch. The family sets the rest.
constexpr Model_Record Class_Pattern_Record() {
  Model_Record r;
  r.bLogsDestructor = true;
  r.bMonoAsGrey = true;
  r.eBinRule = Bin_Rule::kHardwareEvery;
  r.Worker.bSnapBudgetByExposure = true;
  return r;
}

// The camera lock for one of a worker's register steps. It is taken only when free, since
// the call that holds it may be stopping the worker; once the run flag is cleared, the
// stopping call holds it and waits for the worker, and nothing else programs the camera
// meanwhile, so the step goes on without it.
class Worker_Lock {
 public:
  Worker_Lock(CriticalSection& section, const std::atomic<bool>& running);

 private:
  std::unique_lock<CriticalSection> lock_;
};

// The capture worker's transfer wait and event-poll slice in ms, for an exposure and frame
// time in us outside long-exposure mode, received in `chunks` transfers: about twice the
// frame time for exposures shorter than a frame, else the exposure and one second (two from
// a second on). The slice is min(wait, 100) ms when short, else a chunk's share of the frame
// time and 100 ms.
struct Transfer_Waits {
  unsigned int uWaitMs = 0, uPollMs = 0;
};
Transfer_Waits Worker_Waits(int64_t exposure_us, int64_t frame_us, int chunks, bool short_poll);
unsigned int Poll_Slice(unsigned int wait_ms, int64_t frame_us, int chunks, bool short_poll);

// One long exposure of the capture worker, as the model's sequence runs it: the exposure and
// frame time of the pass, the last buffer status read (FPGA register 35, 0 before any read),
// and what the sequence leaves: the transfer's wait, or the end of the worker (the FPGA could
// not be brought in step).
struct Long_Exposure_Pass {
  const std::atomic<bool>& running;
  int64_t lExposureUs = 0;
  int64_t lFrameUs = 0;
  uint8_t byBufferStatus = 0;
  unsigned int uWaitMs = 1000;
  bool bEndWorker = false;
};

// The record values the USB 3 models share, for one of a family's two classes: the uncooled
// one with its ST4 port, or the cooled Pro with the FPGA's DDR buffer switched on and its
// output share set by the bandwidth. Bins 1 to 4; exposure 32 us to 2,000 s from 10 ms, gamma
// 1 to 100 from 50, gain from 200, bandwidth 40 to 100 % starting automatic at 80, a 20 MHz
// sensor clock, USB 2's link rate, one heater level; the gain, exposure, offset, bandwidth,
// temperature and high-speed controls; RAW8 and RAW16. A colour model adds the RG pattern,
// white balance 1 to 99 from 52 and 95 with its controls, RGB24 and Y8.
constexpr Model_Record Usb3_Model_Record(const char* class_name, int product_id, const char* name,
                                         const char* key, bool pro, bool colour) {
  Model_Record s;
  s.pszClassName = class_name;
  s.iProductId = product_id;
  s.pszModelName = name;
  s.pszShortName = key;
  s.abyFurtherBins = {2, 3, 4};
  s.bIsColor = colour;
  s.iBayerPattern = KTC_BAYER_RG;
  s.bUSB3Camera = true;
  s.bHasST4 = !pro;
  s.Ranges.iGainMin = 0;
  s.Ranges.iGainDefault = 200;
  s.Ranges.iExpMin = 32;
  s.Ranges.iExpMax = 2000000000;
  s.Ranges.iExpDefault = 10000;
  s.Ranges.iGammaMin = 1;
  s.Ranges.iGammaMax = 100;
  s.Ranges.iGammaDefault = 50;
  s.Ranges.iOffsetMin = 0;
  s.Ranges.iBandwidthMin = 40;
  s.Ranges.iBandwidthMax = 100;
  s.iGain = 200;
  s.lExposureUs = 10000;
  s.iGamma = 50;
  s.iBandwidthPerc = 80;
  s.bAutoBandwidth = true;
  s.iCMOSClk = 20000;
  s.bDDRBuffer = pro;
  s.StartUp.bDDRTest = pro;  // the Pro is not usable without its buffer
  s.iHeaterLevels = 1;
  s.bHasGain = s.bHasExposure = s.bHasOffset = s.bHasBandwidth = s.bBandwidthAuto = true;
  s.bHasTemperature = s.bHasHighSpeed = true;
  s.bSupportRAW8 = s.bSupportRAW16 = true;
  s.iLinkRateUSB2 = 43272;
  s.eDDRSwitch = pro ? Ddr_Switch::kFPGA : Ddr_Switch::kNone;  // only the Pro has the buffer
  s.bFPGABandwidthLimiter = pro;
  if (colour) {
    s.Ranges.iWBMin = 1;
    s.Ranges.iWBMax = 99;
    s.Ranges.iWB_RDefault = 52;
    s.Ranges.iWB_BDefault = 95;
    s.iWB_R = 52;
    s.iWB_B = 95;
    s.bHasWB = s.bSupportRGB24 = s.bSupportY8 = true;
  }
  return s;
}

}  // namespace Ktr

template <typename Base>
class CCameraModelFrame : public Base {
 public:
  explicit CCameraModelFrame(const Ktr::Model_Record& record);
  // Closes the camera through the base's close, so that a cooled model's cooler stops.
  ~CCameraModelFrame() override;

  // ---- Slots.
  bool InitCamera() override;
  bool SetResolution(int width, int height, int bin, int image_type) override;
  bool SetStartPos(int start_x, int start_y) override;
  bool SetGain(int gain, bool auto_gain) override;
  bool SetOffset(int offset) override;
  bool SetHighSpeedMode(bool on) override;
  // Stores the flag where the model keeps it (else false). Where the sensor bins 2 x 2, a change
  // at bin 2 or 4 also switches the readout (a window it cannot take refused, nothing stored)
  // and restarts a running capture.
  bool SetHardwareBin(bool on) override;
  bool EnableDDRBuffer(bool on) override;
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  bool SetWB(int red, int blue, bool auto_wb) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  // False, writing nothing, without a destination, when it is shorter than the image type's
  // output, or when no frame arrives within `wait_ms`. An image type with no conversion
  // takes the frame and writes nothing.
  bool GetImage(uint8_t* buffer, int length, int wait_ms) override;

  // ---- The model's method vocabulary.
  virtual bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type);
  virtual void SetOutput16Bits(bool on);
  // Bytes of one received frame as GetImage reads it: the readout size of the bin rule, 1 or
  // 2 bytes per pixel.
  int CalcFrameSize() const;
  virtual void CalcFrameTime();
  virtual void CalcMaxFPS();
  // The rows and columns the camera delivers for each output row and column at `bin`: the
  // bin rule's read factor (the rest of the bin is GetImage's).
  int ReadoutFactorAt(int bin) const { return BinFactorsAt(bin).iRead; }
  int ReadoutFactor() const { return ReadoutFactorAt(this->iBin); }
  // The sensor's 2 x 2 readout is in force.
  bool BinnedReadout() const { return ReadoutFactor() != this->iBin; }
  virtual bool SetCMOSClk(int clock);
  virtual bool InitCMOSClk();
  static void WorkingFunc(std::atomic<bool>* running, void* camera);
  // The trigger-mode worker: one frame per trigger, waited for in steps of the transfers'
  // time-out.
  static void TriggerFunc(std::atomic<bool>* running, void* camera);
  // The trigger body of a model without trigger modes: returns at once.
  static void EmptyTriggerFunc(std::atomic<bool>* running, void* camera);
  // Bytes of one output frame of the image type (0 8-bit, 1 RGB24, 2 and 3 four bytes,
  // 4 RAW16) at the current ROI; 0 for a type the model does not convert.
  int OutputBytes(int image_type) const;
  // The bin factors of the current settings.
  Ktr::Bin_Factors BinFactors() const;
  // The bytes of one frame as both workers receive it (the record's frame-size source).
  int WorkerFrameSize() const;

  const Ktr::Model_Record& Record;
  // Timing values of the current readout mode (the normal mode's before the first
  // InitSensorMode) and the link figure of SetOutput16Bits.
  int iMinHMAX = 0;
  int iBlankLines = 0;
  int iFPGAVStart = 0;
  int iFPGAHStart = 0;
  int iLinkRate = 0;
  float fMaxDataRate = 0;  // MB/s, with fMaxFPS
  // The worker's bandwidth tracking: taken from bAutoBandwidth when the camera's first
  // worker starts, kept across captures.
  bool bBandwidthTracked = false;
  bool bBandwidthTrackedSet = false;

 protected:
  // ---- The sensor's own programming.
  // InitCamera's sensor start-up: the start-up list and the normal mode's registers.
  virtual void StartSensor() = 0;
  // The registers of a readout mode, with the FPGA pixel mode.
  virtual void ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) = 0;
  // SetStartPos after the start is stored: the FPGA and sensor window start.
  virtual void ProgramWindowStart() = 0;
  // The sensor readout window and the FPGA output size; true.
  virtual bool Cam_SetResolution() = 0;
  // The sensor line length for usHMAX (before SetFPGAHMAX).
  virtual void WriteLineLength() = 0;
  // Frame length and shutter into the sensor; the result of the last value write.
  virtual bool WriteExposure(uint32_t vmax, uint32_t shutter) = 0;
  virtual bool WriteGain(int gain) = 0;
  virtual bool WriteOffset(int offset) = 0;

  // ---- Steps a family may change.
  // The stream start: 0x3004 = 0 and the standby register 0x3000 = 0, 30 ms for the sensor,
  // then the FPGA; the stop: the FPGA, then standby again.
  virtual void StartSensorStreaming();
  virtual void StopSensorStreaming();
  // Right after the end-of-start-up command; false ends InitCamera with nothing more sent.
  // The record's DDR memory test by default.
  virtual bool AfterFPGAStart() { return !Record.StartUp.bDDRTest || this->FPGADDRTest(); }
  // After the FPGA's white-balance gains: a cooled model starts its regulation with the
  // cooler off, as the record says.
  virtual void StartCooler();
  // The exposure the frame length and shutter are computed for.
  virtual int64_t TimedExposureUs(int64_t exposure_us) { return exposure_us; }
  // Aligns a start already clamped into the sensor.
  virtual void AlignStart(int& /*x*/, int& /*y*/) {}
  // The thread bodies InitCamera gives thrWorking and thrTrigger.
  virtual ThreadBody WorkerBody() const { return &WorkingFunc; }
  virtual ThreadBody TriggerBody() const {
    return Record.bTriggerWorker ? &TriggerFunc : &EmptyTriggerFunc;
  }
  // The columns and rows of the frame the camera sends for an output of width x height at
  // `bin`: the output times the bin rule's read factor. A class that keeps its own readout
  // size gives it here.
  virtual void ReadoutSize(int width, int height, int bin, int* columns, int* rows) const;
  // The frame time (us) the capture worker's waits go by.
  virtual int64_t WorkerFrameTimeUs() const { return int64_t{this->iFrameTimeUs} + this->iXferTimeUs; }
  // One long exposure of the capture worker: the exposure held by the host, the trigger
  // opened and closed around it. The model's own sequence replaces it; a pass the worker
  // is stopped in, or whose exposure changes, ends early.
  virtual void LongExposure(Ktr::Long_Exposure_Pass& pass);
  // The wait of a long exposure sent again from the DDR buffer.
  virtual unsigned int ResendWaitMs(int64_t frame_us) const {
    return Record.pLongExposure ? Ktr::Long_Exposure_Reload_Wait_Ms(*Record.pLongExposure, frame_us) : 1000;
  }
  // Whether a long exposure lost with the DDR buffer on may be sent again.
  virtual bool DDRReloadActive() const { return Record.Worker.bDDRReload; }
  // Right after each long-exposure transfer (a model that leaves the mode itself does so
  // here, under a Worker_Lock).
  virtual void AfterLongExposureTransfer(const std::atomic<bool>& running);
  // "Begin long exp" with the exposure in ms, in the record's form.
  void LogLongExposureBegin(int64_t exposure_us) const;
  // A window the sensor's 2 x 2 readout takes at `bin` (width and height in output pixels):
  // an even height and a width on multiples of 8; a family may ask more.
  virtual bool BinnedWindowAccepted(int width, int height, int bin) const;
  // The capture worker, at every pass in long-exposure mode before the exposure or its
  // reload (under a Worker_Lock).
  virtual void LongExposurePass() {
    if (Record.pLongExposure) Ktr::Begin_Long_Exposure_Pass(*this, *Record.pLongExposure);
  }
  // The model's own steps some long-exposure sequences take: a long-exposure set of the
  // sensor, bit 1 of its register 0, its readout asleep for the hold. None by default.
  virtual bool SetLongExpSensorMode(bool /*on*/) { return true; }
  virtual void SetSensorReg0Bit1(bool /*on*/) {}
  virtual bool SetLongExpSensorSleep(bool /*on*/) { return true; }

 public:
  // Runs `sequence` for the worker's `pass` on this model (its own steps where the sequence
  // names them), without the "Begin long exp" line.
  void RunLongExposure(const Ktr::Long_Exposure_Sequence& sequence, Ktr::Long_Exposure_Pass& pass);

 protected:

  // Whether the hardware-bin flag at `bin` switches the sensor to its own 2 x 2 readout
  // (the bin rule kHardware2 at bin 2 or 4).
  bool SensorBinsTwoByTwo(int bin) const {
    return Record.eBinRule == Ktr::Bin_Rule::kHardware2 && (bin == 2 || bin == 4);
  }
  // The readout bytes of an output of width x height at `bin`.
  int ReadoutBytes(int width, int height, int bin, bool wide) const;

  // The readout mode of the flags: hardware bin requested at a bin above 1 (where the sensor
  // bins 2 x 2 itself, at bin 2 or 4), else high speed when set, else normal.
  Ktr::Readout_Mode ModeOf(bool hardware_bin, int bin, bool high_speed) const;
  // Sets the timing values of `mode` from the record.
  void ApplyModeTiming(Ktr::Readout_Mode mode);
  // The smallest shutter value as SetExp reads the flags now.
  int MinShutter() const;
  // The link figure K of the timing calculations.
  int LinkRate() const;
  // SetExp's switch of long-exposure mode: FPGA register 0 bits 6 and 7 set on entry (unless
  // the worker is to set them) and cleared on leaving.
  void SwitchLongExposureMode(int64_t exposure_us, bool bits_on_entry);
  // SetExp's first steps: the automatic flag and the clamped exposure stored, long-exposure
  // mode switched (`bits_on_entry` as above), the frame rate worked out again. Gives the
  // exposure, the frame time before the change and the line time in us.
  struct Exposure_Start {
    int64_t exposure_us;
    int frame_us;
    float line_us;
  };
  Exposure_Start BeginExposure(int64_t exposure_us, bool auto_exp, bool bits_on_entry);
  // SetExp's last steps: the log lines (`shutter_log` the model's wording of the second),
  // the FPGA's frame length, then the sensor's; the result of the last sensor write.
  bool FinishExposure(const Exposure_Start& start, int64_t vmax, int64_t shs, int64_t logged_us,
                      const char* shutter_log);

  // SetResolution's checks every model makes: a listed bin, a window inside the sensor, an
  // even height x bin, a width x bin on the model's alignment, an image type up to 4.
  bool ResolutionAllowed(int width, int height, int bin, int image_type) const;
  // Runs `apply`; when a capture runs and its frames are not `frame_bytes` long, stops it
  // first and restarts it after as continuous video, so that the worker, the ring buffer and
  // GetImage agree on the size.
  template <typename Apply>
  void RestartingWhenResized(int frame_bytes, Apply&& apply);
  // Stops a running capture for `change`, re-applies the window where it was, and restarts
  // the capture as continuous video.
  template <typename Change>
  void Reconfigure(Change&& change);

 private:
  void RunWorker(std::atomic<bool>* running);
  void RunTrigger(std::atomic<bool>* running);
  // The bin factors at `bin` (slot 20 answers for the current bin only).
  Ktr::Bin_Factors BinFactorsAt(int bin) const;
};

template <typename Base>
template <typename Apply>
void CCameraModelFrame<Base>::RestartingWhenResized(int frame_bytes, Apply&& apply) {
  const bool restart = this->IsCapturing() && frame_bytes != CalcFrameSize();
  if (restart) this->StopCapture();
  apply();
  if (restart) this->StartCapture(false);
}

template <typename Base>
template <typename Change>
void CCameraModelFrame<Base>::Reconfigure(Change&& change) {
  const bool was_capturing = this->IsCapturing();
  this->StopCapture();
  change();
  // The window keeps its place; SetResolution alone would centre it.
  const int x = this->iStartX, y = this->iStartY;
  SetResolution(this->iRoiWidth, this->iRoiHeight, this->iBin, this->iOutputMode);
  SetStartPos(x, y);
  if (was_capturing) this->StartCapture(false);
}

extern template class CCameraModelFrame<CCameraBase>;
extern template class CCameraModelFrame<CCameraCool>;
extern template class CCameraModelFrame<CCameraPython>;
