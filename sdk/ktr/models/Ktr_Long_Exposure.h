#pragma once
// Long exposures held by the capture worker, as data: each model's sequence is the steps
// before its hold (the FPGA's exposure trigger opens among them), the hold itself (one sleep
// for a short exposure, else a stepped loop with actions after the k-th sleep) and the steps
// after it (the trigger closes among them). One engine runs every sequence: the hold ends
// early when the worker is stopped or the exposure changes, a tick that runs backwards
// restarts the measurement, and a single sleep that would come out negative is taken as 0.

#include <cstdint>
#include <span>

#include "sdk/ktr/CCameraBase.h"

namespace Ktr {

struct Long_Exposure_Pass;

// One step of a sequence.
struct Hold_Step {
  enum class Op : uint8_t {
    kSleep,        // value ms
    kSensor,       // the sensor register reg = value
    kSensorImpl,   // the same without the write wrapper
    kTrigger,      // the FPGA's exposure trigger on (1) or off (0)
    kR25,          // FPGA register 25 bit 0
    kR11,          // FPGA register 11 bit 4
    kHMAX,         // the FPGA's line length: value, or the camera's own with 0
    kSaveSensor,   // reads the sensor register reg and keeps the byte
    kSensorSaved,  // the sensor register reg = the kept byte with the bits of value set
    kLogWait,      // "wait:%ld" with the pass's long-exposure wait
  };
  // When the step is taken: always, with the DDR buffer or a USB 3 host, with the buffer, or
  // without it.
  enum class When : uint8_t { kAlways, kBufferedOrUsb3, kBuffered, kUnbuffered };
  Op op = Op::kSleep;
  uint16_t reg = 0;
  uint16_t value = 0;
  When when = When::kAlways;
};

// A step of the stepped loop, taken once after its k-th sleep.
struct Hold_Action {
  int step = 0;
  Hold_Step what;
};

struct Long_Exposure_Sequence {
  const char* pszName = "";
  std::span<const Hold_Step> Before;  // up to the trigger's opening and just after it
  // Exposures below this take one sleep of ms x 1000 - lead (ms = exposure / 1000), and
  // `lShortExtraUnbufferedUs` more without the DDR buffer.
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
  // The wait of the transfer that follows (and of a reload): 1000 ms, or by the frame time
  // (the frame time in ms when it passes 2,000,999 us, else 2000 ms).
  bool bWaitByFrame = false;
};

// The transfer wait of `sequence` at the worker's frame time.
unsigned int Long_Exposure_Wait_Ms(const Long_Exposure_Sequence& sequence, int64_t frame_us);
// Runs one long exposure of `sequence` on `camera` for the worker's pass (camera-lock steps
// taken as the worker takes them); leaves the transfer's wait in the pass.
void Run_Long_Exposure(CCameraBase& camera, const Long_Exposure_Sequence& sequence, Long_Exposure_Pass& pass);

// The sequences of the DAD2210AD (M), the ZIR4300IV (N), the DIZ094EZ Aze (P) and the
// ZIZ991UD Eze (J).
extern const Long_Exposure_Sequence kSequenceM, kSequenceN, kSequenceP, kSequenceJ;

}  // namespace Ktr
