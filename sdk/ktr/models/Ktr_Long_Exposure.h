#pragma once
// Long exposures held by the capture worker, as data: each model's sequence is the steps
// before its hold (the FPGA's exposure trigger opens among them), the hold itself (one sleep
// for a short exposure, else a stepped loop with actions after the k-th sleep or once a time
// has passed) and the steps after it (the trigger closes among them). One engine runs every
// sequence: the hold ends early when the worker is stopped or the exposure changes, a tick
// that runs backwards restarts the measurement, and a single sleep that would come out
// negative is taken as 0.

#include <cstdint>
#include <span>

#include "sdk/ktr/CCameraBase.h"

namespace Ktr {

struct Long_Exposure_Pass;

// One step of a sequence.
struct Hold_Step {
  enum class Op : uint8_t {
    kSleep,         // value ms
    kSensor,        // the sensor register reg = value
    kSensorImpl,    // the same without the write wrapper
    kTrigger,       // the FPGA's exposure trigger on (1) or off (0)
    kR25,           // FPGA register 25 bit 0
    kR11,           // FPGA register 11 bit 4
    kHMAX,          // the FPGA's line length: value, or the camera's own with 0
    kSaveSensor,    // reads the sensor register reg and keeps the byte
    kSensorSaved,   // the sensor register reg = the kept byte with the bits of value set
    kLogWait,       // "wait:%ld" with the pass's long-exposure wait
    kSync,          // the FPGA brought in step with the sensor (value 1: the form that reads
                    // and logs the status first); five failures end the worker
    kFpga34,        // FPGA register 34 = value
    kSensorMode,    // the model's long-exposure sensor mode on (1) or off (0)
    kSensorBit1,    // bit 1 of the sensor's register 0 on (1) or off (0)
    kSensorSleep,   // the model's sensor readout asleep (1) or awake (0)
    kClearHalt,     // the bulk endpoint's halt cleared, "reset 3" logged
    kClosingDelay,  // the sleep before closing, by the exposure (200 ms to 1 s)
    kRestart,       // the sensor stream stopped and started again, logged
  };
  // When the step is taken: always, with the DDR buffer or a USB 3 host, with the buffer,
  // without it, with the newer FPGA firmware (version above 17), or with the older.
  enum class When : uint8_t { kAlways, kBufferedOrUsb3, kBuffered, kUnbuffered, kNewFirmware, kOldFirmware };
  Op op = Op::kSleep;
  uint16_t reg = 0;
  uint16_t value = 0;
  When when = When::kAlways;
};

// A step of the stepped loop, taken once: after its k-th sleep or, with `iPastMs`, after the
// first sleep of a step begun with more than that time passed; only for exposures above
// `lAboveUs`.
struct Hold_Action {
  int step = 0;
  Hold_Step what;
  int iPastMs = 0;
  int64_t lAboveUs = 0;
};

struct Long_Exposure_Sequence {
  const char* pszName = "";
  std::span<const Hold_Step> Before;  // up to the trigger's opening and just after it
  // Exposures below this take one sleep of ms x 1000 - lead (ms = exposure / 1000), and
  // `lShortExtraUnbufferedUs` more without the DDR buffer. 0: always the stepped loop.
  int64_t lShortBelowUs = 1001000;
  int64_t lShortLeadUs = 200000;
  int64_t lShortExtraUnbufferedUs = 0;
  // The stepped loop: sleeps of `uStepMs`, until ms - `iUntilLessMs` have passed since its
  // start, or (with `bCounted`) for (ms + iCountAdd) / iCountDiv - iCountSub steps, at least
  // iCountMin.
  unsigned int uStepMs = 100;
  int iUntilLessMs = 0;
  bool bCounted = false;
  int iCountAdd = 0, iCountDiv = 1, iCountSub = 0, iCountMin = 0;
  std::span<const Hold_Action> Actions;
  std::span<const Hold_Step> AfterShort;  // after the single sleep only
  std::span<const Hold_Step> AfterSteps;  // after the stepped loop only
  std::span<const Hold_Step> After;       // then always, the trigger's closing among them
  // With `bChangeEnds`, a hold ended by a changed exposure takes these steps instead and the
  // sequence ends there.
  bool bChangeEnds = false;
  std::span<const Hold_Step> AfterChange;
  // The wait of the transfer that follows: 1000 ms, or by the frame time (the frame time in
  // ms when it passes 2,000,999 us, else 2000 ms); a reload's wait the same unless
  // `bReloadWaitsOneSecond`.
  bool bWaitByFrame = false;
  bool bReloadWaitsOneSecond = false;
  // Every pass in long-exposure mode, a reload's too, first sets FPGA register 0 bits 6 and 7.
  bool bPassSetsReg0Bits = false;
  // After each transfer, an exposure below a second leaves long-exposure mode.
  bool bLeavesLongMode = false;
};

// The model the engine runs a sequence on: its own steps some sequences call, and its FPGA
// firmware version.
class Long_Exposure_Model {
 public:
  virtual ~Long_Exposure_Model() = default;
  virtual void StartSensorStreaming() = 0;
  virtual void StopSensorStreaming() = 0;
  virtual void SetLongExpSensorMode(bool on) = 0;
  virtual void SetSensorReg0Bit1(bool on) = 0;
  virtual void SetLongExpSensorSleep(bool on) = 0;
  virtual int FirmwareVer() const = 0;
};

// The transfer wait of `sequence` at the worker's frame time, and that of a reload.
unsigned int Long_Exposure_Wait_Ms(const Long_Exposure_Sequence& sequence, int64_t frame_us);
unsigned int Long_Exposure_Reload_Wait_Ms(const Long_Exposure_Sequence& sequence, int64_t frame_us);
// Runs one long exposure of `sequence` on `camera` for the worker's pass (camera-lock steps
// taken as the worker takes them), calling `model`'s methods where the sequence names them;
// leaves the transfer's wait in the pass, and the worker's end in it when the FPGA could not
// be synchronised.
void Run_Long_Exposure(CCameraBase& camera, const Long_Exposure_Sequence& sequence, Long_Exposure_Pass& pass,
                       Long_Exposure_Model& model);
// What `sequence` does at the start of every pass in long-exposure mode (under the camera
// lock).
void Begin_Long_Exposure_Pass(CCameraBase& camera, const Long_Exposure_Sequence& sequence);
// What `sequence` does right after each long-exposure transfer (under the camera lock).
void End_Long_Exposure_Transfer(CCameraBase& camera, const Long_Exposure_Sequence& sequence);

// The sixteen sequences, A to Q; G in its two timings (800/810/820 ms, and 970/980/990 ms
// after a 50 ms wait).
extern const Long_Exposure_Sequence kSequenceA, kSequenceB, kSequenceC, kSequenceD, kSequenceE, kSequenceF,
    kSequenceG, kSequenceG411, kSequenceH, kSequenceI, kSequenceJ, kSequenceK, kSequenceL, kSequenceM, kSequenceN,
    kSequenceP, kSequenceQ;

}  // namespace Ktr
