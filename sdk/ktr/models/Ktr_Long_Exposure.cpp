// The long-exposure engine of the capture worker and the sequences it runs.

#include "sdk/ktr/models/Ktr_Long_Exposure.h"

#include <algorithm>
#include <array>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

namespace {

using Op = Hold_Step::Op;
using When = Hold_Step::When;

constexpr Hold_Step Sleep(uint16_t ms, When when = When::kAlways) { return {Op::kSleep, 0, ms, when}; }
constexpr Hold_Step Sensor(uint16_t reg, uint16_t value) { return {Op::kSensor, reg, value}; }
constexpr Hold_Step SensorImpl(uint16_t reg, uint16_t value) { return {Op::kSensorImpl, reg, value}; }
constexpr Hold_Step Trigger(bool on) { return {Op::kTrigger, 0, on ? uint16_t{1} : uint16_t{0}}; }
constexpr Hold_Step R25(bool on) { return {Op::kR25, 0, on ? uint16_t{1} : uint16_t{0}}; }
constexpr Hold_Step R11(bool on, When when = When::kAlways) {
  return {Op::kR11, 0, on ? uint16_t{1} : uint16_t{0}, when};
}
constexpr Hold_Step LogWait() { return {Op::kLogWait}; }

// M: the DAD2210AD.
constexpr std::array<Hold_Step, 7> kBeforeM = {{SensorImpl(0x3800, 0x00), SensorImpl(0x0100, 0x00),
                                                SensorImpl(0x3800, 0x10), SensorImpl(0x3800, 0x40), Trigger(true),
                                                Sleep(100), LogWait()}};
constexpr std::array<Hold_Step, 4> kAfterM = {{Sleep(100), Sensor(0x3223, 0xC8), Sensor(0x0100, 0x01), Trigger(false)}};

// N: the ZIR4300IV.
constexpr std::array<Hold_Step, 4> kBeforeN = {
    {Trigger(true), Sleep(150, When::kBuffered), Sleep(10, When::kUnbuffered), LogWait()}};
constexpr std::array<Hold_Step, 2> kAfterShortN = {{Sleep(50, When::kBuffered), Sleep(10, When::kUnbuffered)}};
constexpr std::array<Hold_Step, 3> kAfterStepsN = {
    {Sleep(50, When::kBuffered), Sleep(200, When::kUnbuffered), Sleep(10, When::kUnbuffered)}};
constexpr std::array<Hold_Step, 1> kAfterN = {{Trigger(false)}};

// P: the DIZ094EZ Aze.
constexpr std::array<Hold_Step, 8> kBeforeP = {{{Op::kHMAX, 0, 429, When::kUnbuffered},
                                                Trigger(true),
                                                Sleep(250),
                                                {Op::kSaveSensor, 0x8200},
                                                {Op::kSensorSaved, 0x0200, 0x02},
                                                Sleep(50),
                                                R25(true),
                                                LogWait()}};
constexpr std::array<Hold_Step, 6> kAfterP = {{{Op::kHMAX, 0, 0, When::kUnbuffered},
                                               R25(false),
                                               Sleep(100),
                                               {Op::kSensorSaved, 0x0200, 0x00},
                                               Sleep(10),
                                               Trigger(false)}};

// J: the ZIZ991UD Eze.
constexpr std::array<Hold_Step, 6> kBeforeJ = {
    {Trigger(true), Sleep(100), Sensor(0x3598, 0x3F), Sleep(50), R25(true), LogWait()}};
constexpr std::array<Hold_Action, 1> kActionsJ = {{{4, R11(true, When::kBufferedOrUsb3)}}};
constexpr std::array<Hold_Step, 6> kAfterJ = {
    {R25(false), Sleep(150), Sensor(0x3598, 0x20), Sleep(100), R11(false, When::kBufferedOrUsb3), Trigger(false)}};

// The engine's state over one pass.
class Hold_Run {
 public:
  Hold_Run(CCameraBase& camera, const Long_Exposure_Sequence& sequence, Long_Exposure_Pass& pass)
      : camera_(camera), sequence_(sequence), pass_(pass) {}

  void Run() {
    const int64_t exposure = pass_.lExposureUs;
    pass_.uWaitMs = Long_Exposure_Wait_Ms(sequence_, pass_.lFrameUs);
    Steps(sequence_.Before);
    const int64_t ms = exposure / 1000;
    if (exposure < sequence_.lShortBelowUs) {
      int64_t us = ms * 1000 - sequence_.lShortLeadUs;
      if (!camera_.bDDRBuffer) us += sequence_.lShortExtraUnbufferedUs;
      SleepMs(static_cast<unsigned int>(std::clamp<int64_t>(us, 0, UINT32_MAX) / 1000));
      Steps(sequence_.AfterShort);
    } else {
      Stepped(ms, exposure);
      Steps(sequence_.AfterSteps);
    }
    Steps(sequence_.After);
  }

 private:
  bool Applies(When when) const {
    switch (when) {
      case When::kAlways:
        return true;
      case When::kBufferedOrUsb3:
        return camera_.bDDRBuffer || camera_.bUSB3Host;
      case When::kBuffered:
        return camera_.bDDRBuffer;
      case When::kUnbuffered:
        return !camera_.bDDRBuffer;
    }
    return false;
  }

  void Steps(std::span<const Hold_Step> steps) {
    for (const Hold_Step& s : steps) Step(s);
  }

  void Step(const Hold_Step& s) {
    if (!Applies(s.when)) return;
    if (s.op == Op::kSleep) {
      SleepMs(s.value);
      return;
    }
    if (s.op == Op::kLogWait) {
      DbgPrint("WorkingFunc", "wait:%ld\n", static_cast<long>(pass_.uWaitMs));
      return;
    }
    Worker_Lock lock(camera_.csCamera, pass_.running);
    switch (s.op) {
      case Op::kSensor:
        camera_.WriteSensorReg8(s.reg, s.value);
        break;
      case Op::kSensorImpl:
        camera_.WriteSensorReg8Impl(s.reg, s.value);
        break;
      case Op::kTrigger:
        camera_.SetFPGATrigger(s.value != 0);
        break;
      case Op::kR25:
        camera_.SetFPGAReg25Bit0(s.value != 0);
        break;
      case Op::kR11:
        camera_.SetFPGAReg11Bit4(s.value != 0);
        break;
      case Op::kHMAX:
        camera_.SetFPGAHMAX(s.value != 0 ? s.value : camera_.usHMAX);
        break;
      case Op::kSaveSensor:
        camera_.ReadSensorReg8(s.reg, &saved_);
        break;
      case Op::kSensorSaved:
        camera_.WriteSensorReg8(s.reg, static_cast<uint16_t>(saved_ | s.value));
        break;
      case Op::kSleep:
      case Op::kLogWait:
        break;
    }
  }

  void Stepped(int64_t ms, int64_t exposure) {
    const Long_Exposure_Sequence& q = sequence_;
    int64_t count = 0;
    if (q.bCounted) count = std::max<int64_t>((ms + q.iCountAdd) / std::max(q.iCountDiv, 1) - q.iCountSub, q.iCountMin);
    const int64_t span_ms = ms - q.iUntilLessMs;
    unsigned int start = GetTickCount();
    for (int k = 0;;) {
      if (!pass_.running.load() || camera_.lExpTimeUs.load() != exposure) break;
      if (q.bCounted && k >= count) break;
      unsigned int now = GetTickCount();
      // A tick that ran backwards starts the measurement again.
      if (now < start) start = now;
      SleepMs(q.uStepMs);
      ++k;
      for (const Hold_Action& a : q.Actions)
        if (a.step == k) Step(a.what);
      if (!q.bCounted && int64_t{now - start} >= span_ms) break;
    }
  }

  CCameraBase& camera_;
  const Long_Exposure_Sequence& sequence_;
  Long_Exposure_Pass& pass_;
  uint8_t saved_ = 0;
};

}  // namespace

unsigned int Long_Exposure_Wait_Ms(const Long_Exposure_Sequence& sequence, int64_t frame_us) {
  if (!sequence.bWaitByFrame) return 1000;
  return frame_us > 2000999 ? static_cast<unsigned int>(std::min<int64_t>(frame_us / 1000, UINT32_MAX)) : 2000;
}

void Run_Long_Exposure(CCameraBase& camera, const Long_Exposure_Sequence& sequence, Long_Exposure_Pass& pass) {
  Hold_Run(camera, sequence, pass).Run();
}

const Long_Exposure_Sequence kSequenceM = [] {
  Long_Exposure_Sequence s;
  s.pszName = "M";
  s.Before = kBeforeM;
  s.lShortBelowUs = 2000000;
  s.uStepMs = 200;
  s.bCounted = true;
  s.iCountAdd = 100;
  s.iCountDiv = 200;
  s.iCountSub = 1;
  s.iCountMin = 1;
  s.After = kAfterM;
  s.bWaitByFrame = true;
  return s;
}();

const Long_Exposure_Sequence kSequenceN = [] {
  Long_Exposure_Sequence s = kSequenceM;
  s.pszName = "N";
  s.Before = kBeforeN;
  s.lShortExtraUnbufferedUs = 180000;
  s.AfterShort = kAfterShortN;
  s.AfterSteps = kAfterStepsN;
  s.After = kAfterN;
  return s;
}();

const Long_Exposure_Sequence kSequenceP = [] {
  Long_Exposure_Sequence s;
  s.pszName = "P";
  s.Before = kBeforeP;
  s.lShortLeadUs = 400000;
  s.After = kAfterP;
  s.bWaitByFrame = true;
  return s;
}();

const Long_Exposure_Sequence kSequenceJ = [] {
  Long_Exposure_Sequence s;
  s.pszName = "J";
  s.Before = kBeforeJ;
  s.lShortLeadUs = 400000;
  s.uStepMs = 200;
  s.bCounted = true;
  s.iCountAdd = -400;
  s.iCountDiv = 200;
  s.Actions = kActionsJ;
  s.After = kAfterJ;
  return s;
}();

}  // namespace Ktr
