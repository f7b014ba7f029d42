// The long-exposure engine of the capture worker and the sequences it runs.

#include "sdk/ktr/models/Ktr_Long_Exposure.h"

#include <algorithm>
#include <array>
#include <vector>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

namespace {

using Op = Hold_Step::Op;
using When = Hold_Step::When;

constexpr uint16_t On(bool on) { return on ? uint16_t{1} : uint16_t{0}; }
constexpr Hold_Step Sleep(uint16_t ms, When when = When::kAlways) { return {Op::kSleep, 0, ms, when}; }
constexpr Hold_Step Sensor(uint16_t reg, uint16_t value) { return {Op::kSensor, reg, value}; }
constexpr Hold_Step SensorImpl(uint16_t reg, uint16_t value) { return {Op::kSensorImpl, reg, value}; }
constexpr Hold_Step Trigger(bool on, When when = When::kAlways) { return {Op::kTrigger, 0, On(on), when}; }
constexpr Hold_Step R25(bool on) { return {Op::kR25, 0, On(on)}; }
constexpr Hold_Step R11(bool on, When when = When::kAlways) { return {Op::kR11, 0, On(on), when}; }
constexpr Hold_Step LogWait() { return {Op::kLogWait}; }
constexpr Hold_Step Sync() { return {Op::kSync, 0, 0}; }
// The value is a logging flag, not register data; it also makes Synchronise read the status before
// its first check.
constexpr Hold_Step SyncLogged() { return {Op::kSync, 0, 1}; }
constexpr Hold_Step Fpga34(uint16_t value) { return {Op::kFpga34, 0, value}; }
constexpr Hold_Step SensorMode(bool on) { return {Op::kSensorMode, 0, On(on)}; }
constexpr Hold_Step SensorBit1(bool on) { return {Op::kSensorBit1, 0, On(on)}; }
constexpr Hold_Step SensorSleep(bool on) { return {Op::kSensorSleep, 0, On(on)}; }
// Steps count from 1 and the action follows that step's sleep, so At(6, ...) in 100 ms steps comes
// after about 600 ms.
constexpr Hold_Action At(int step, Hold_Step what) { return {step, what}; }
// Step 0 matches no step of the loop; a positive iPastMs selects the elapsed-time test instead.
constexpr Hold_Action Past(int ms, Hold_Step what) { return {0, what, ms}; }
constexpr When kHeld = When::kBufferedOrUsb3;

// A: the trigger alone.
constexpr std::array<Hold_Step, 2> kBeforeA = {{Trigger(true), LogWait()}};
constexpr std::array<Hold_Step, 1> kClose = {{Trigger(false)}};

// B.
constexpr std::array<Hold_Step, 3> kBeforeB = {{Sleep(25), Trigger(true), LogWait()}};
// The short path takes no timed actions, so these belong to stepped exposures alone, while the
// closing steps clear both bits either way.
constexpr std::array<Hold_Action, 2> kActionsB = {{At(6, R25(true)), At(8, R11(true))}};
// The trigger closes last, so the two sleeps still count as exposure; their 200 ms is the lead
// that B takes off its single sleep.
constexpr std::array<Hold_Step, 5> kAfterB = {{R25(false), Sleep(100), Sleep(100), R11(false), Trigger(false)}};

// C.
constexpr std::array<Hold_Step, 2> kBeforeC = {{Sleep(25), Trigger(true)}};
// C steps by 10 ms, so step 60 falls near 600 ms, as step 6 does in B.
constexpr std::array<Hold_Action, 1> kActionsC = {{At(60, R25(true))}};

// D.
constexpr std::array<Hold_Step, 5> kBeforeD = {{Trigger(true), Sensor(0x0000, 0x10), Sleep(50), R25(true), LogWait()}};
constexpr std::array<Hold_Action, 1> kActionsD = {{At(80, R11(true, kHeld))}};
// These 350 ms of sleeps and the 50 ms slept in kBeforeD after the trigger make up D's lead of 400
// ms. Sensor register 0x0000 goes back to 0x00 between them, before the trigger closes.
constexpr std::array<Hold_Step, 6> kAfterD = {
    {R25(false), Sleep(150), Sensor(0x0000, 0x00), Sleep(200), R11(false, kHeld), Trigger(false)}};

// E and F.
constexpr std::array<Hold_Step, 3> kBeforeE = {{Sleep(15), Sync(), Trigger(true)}};
constexpr std::array<Hold_Action, 3> kActionsE = {{At(6, Sensor(0x019E, 0x05)), At(8, R25(true)), At(10, R11(true))}};
// Undoes the timed actions of both E and F, which differ in when they act but not in what they
// write. The two sleeps match their lead of 200 ms.
constexpr std::array<Hold_Step, 6> kAfterE = {
    {R25(false), Sleep(100), Sensor(0x019E, 0x01), Sleep(100), R11(false), Trigger(false)}};
constexpr std::array<Hold_Step, 4> kBeforeF = {{Sleep(15), SyncLogged(), Trigger(true), LogWait()}};
constexpr std::array<Hold_Action, 3> kActionsF = {{At(2, Sensor(0x019E, 0x05)), At(4, R25(true)), At(6, R11(true))}};

// G, in its two timings.
constexpr std::array<Hold_Step, 3> kBeforeG = {{Sleep(15), Sync(), Trigger(true)}};
constexpr std::array<Hold_Step, 4> kBeforeG411 = {{Sleep(15), Sync(), Sleep(50), Trigger(true)}};
// Timed by the tick count rather than by step number, because a 1 ms sleep can last longer than
// asked and a count of steps would drift. An exposure that ends before 800 ms takes none of them.
constexpr std::array<Hold_Action, 3> kActionsG = {
    {Past(800, SensorSleep(true)), Past(810, R11(true)), Past(820, R25(true))}};
constexpr std::array<Hold_Action, 3> kActionsG411 = {
    {Past(970, SensorSleep(true)), Past(980, R11(true)), Past(990, R25(true))}};
constexpr std::array<Hold_Step, 6> kAfterG = {
    {R25(false), Sleep(10), SensorSleep(false), Sleep(20), R11(false), Trigger(false)}};

// H.
constexpr std::array<Hold_Step, 10> kBeforeH = {{Sleep(15), Sync(), Sensor(0x05D6, 0x05), Sensor(0x05A2, 0x41),
                                                 Sensor(0x04F0, 0x22), Sensor(0x04D2, 0x00), Sensor(0x04D1, 0x01),
                                                 Sensor(0x04DD, 0xC0), Trigger(true), Sensor(0x00CA, 0x00)}};
// Actions sharing a step run in array order, so the three sensor writes of step 2 keep this
// sequence.
constexpr std::array<Hold_Action, 5> kActionsH = {{At(2, Sensor(0x00C5, 0x03)), At(2, Sensor(0x00C6, 0x01)),
                                                   At(2, Sensor(0x0000, 0x06)), At(4, R25(true)), At(6, R11(true))}};
// The six registers written before the trigger are put back in reverse order, from 0x04DD to
// 0x05D6. The sleeps add up to 100 + 10 + 10 + 80 = 200 ms, the lead of H, so changing one means
// changing lShortLeadUs too.
constexpr std::array<Hold_Step, 17> kAfterH = {
    {R25(false), Sleep(100), Sensor(0x0000, 0x04), Sleep(10), Sensor(0x00C5, 0x00), Sensor(0x00C6, 0x00),
     Sensor(0x00CA, 0x01), Sleep(10), Sensor(0x04DD, 0x00), Sensor(0x04D1, 0x00), Sensor(0x04D2, 0xFF),
     Sensor(0x04F0, 0x20), Sensor(0x05A2, 0xC3), Sensor(0x05D6, 0x04), Sleep(80), R11(false), Trigger(false)}};

// I, J and K.
constexpr std::array<Hold_Step, 5> kBeforeI = {{Trigger(true), Sleep(100), Sensor(0x3598, 0x3F), Sleep(50), R25(true)}};
constexpr std::array<Hold_Action, 1> kActionsI = {{At(80, R11(true, kHeld))}};
constexpr std::array<Hold_Step, 6> kAfterI = {
    {R25(false), Sleep(150), Sensor(0x3598, 0x20), Sleep(100), R11(false, kHeld), Trigger(false)}};
constexpr std::array<Hold_Step, 6> kBeforeJ = {
    {Trigger(true), Sleep(100), Sensor(0x3598, 0x3F), Sleep(50), R25(true), LogWait()}};
// J steps by 200 ms, so step 4 falls at about 800 ms, where step 80 of 10 ms falls in I.
constexpr std::array<Hold_Action, 1> kActionsJ = {{At(4, R11(true, kHeld))}};
constexpr std::array<Hold_Step, 4> kBeforeK = {{Trigger(true), Sleep(50), R25(true), LogWait()}};
// K opens with only 50 ms of sleep, so it closes with 350 ms to reach the same 400 ms as J.
constexpr std::array<Hold_Step, 5> kAfterK = {{R25(false), Sleep(150), Sleep(200), R11(false, kHeld), Trigger(false)}};

// L.
constexpr std::array<Hold_Step, 10> kBeforeL = {{Trigger(true), Sleep(50), SensorMode(true), Sleep(50),
                                                 Sensor(0x00B3, 0x80), Sleep(100), SensorBit1(true),
                                                 Sensor(0x094F, 0x01), Sensor(0x0936, 0x03), LogWait()}};
constexpr std::array<Hold_Action, 2> kActionsL = {{At(1, Fpga34(0xF0)), At(2, R11(true))}};
// Sleeps of 200 ms here and 200 ms in kBeforeL, both with the trigger open, make up the 400 ms
// that L takes off its hold.
constexpr std::array<Hold_Step, 13> kAfterL = {
    {R11(false), Sleep(50), Fpga34(0xFF), Sleep(50), SensorBit1(false), Sleep(50), Sensor(0x094F, 0x00),
     Sensor(0x0936, 0x00), Sensor(0x00B3, 0x90), Sleep(25), SensorMode(false), Sleep(25), Trigger(false)}};

// M: the DAD2210AD.
constexpr std::array<Hold_Step, 7> kBeforeM = {{SensorImpl(0x3800, 0x00), SensorImpl(0x0100, 0x00),
                                                SensorImpl(0x3800, 0x10), SensorImpl(0x3800, 0x40), Trigger(true),
                                                Sleep(100), LogWait()}};
// This sleep and the one after the trigger in kBeforeM are the 200 ms that M takes off.
constexpr std::array<Hold_Step, 4> kAfterM = {{Sleep(100), Sensor(0x3223, 0xC8), Sensor(0x0100, 0x01), Trigger(false)}};

// N: the ZIR4300IV.
constexpr std::array<Hold_Step, 4> kBeforeN = {
    {Trigger(true), Sleep(150, When::kBuffered), Sleep(10, When::kUnbuffered), LogWait()}};
// With a buffer, 150 ms at the opening and 50 ms here equal the lead of 200 ms. Without one the
// fixed sleeps are only 10 + 10 ms, which is why N gives 180 ms back through
// lShortExtraUnbufferedUs.
constexpr std::array<Hold_Step, 2> kAfterShortN = {{Sleep(50, When::kBuffered), Sleep(10, When::kUnbuffered)}};
constexpr std::array<Hold_Step, 3> kAfterStepsN = {
    {Sleep(50, When::kBuffered), Sleep(200, When::kUnbuffered), Sleep(10, When::kUnbuffered)}};

// P: the DIZ094EZ Aze.
constexpr std::array<Hold_Step, 8> kBeforeP = {{{Op::kHMAX, 0, 429, When::kUnbuffered},
                                                Trigger(true),
                                                Sleep(250),
                                                {Op::kSaveSensor, 0x8200},
                                                {Op::kSensorSaved, 0x0200, 0x02},
                                                Sleep(50),
                                                R25(true),
                                                LogWait()}};
// An HMAX value of 0 stands for the camera's own usHMAX, which undoes the 429 of the opening.
// Likewise the 0x00 is ORed into the byte saved at the opening, so that byte is written back as it
// was read.
constexpr std::array<Hold_Step, 6> kAfterP = {{{Op::kHMAX, 0, 0, When::kUnbuffered},
                                               R25(false),
                                               Sleep(100),
                                               {Op::kSensorSaved, 0x0200, 0x00},
                                               Sleep(10),
                                               Trigger(false)}};

// Q: the VIR174MC, whose older firmware holds the exposure without the trigger.
constexpr When kNew = When::kNewFirmware, kOld = When::kOldFirmware;
constexpr std::array<Hold_Step, 2> kBeforeQ = {{Trigger(true, kNew), LogWait()}};
constexpr std::array<Hold_Step, 1> kAfterShortQ = {{Trigger(false, kNew)}};
// Step 200 of 100 ms is about 20 s into the hold, and the last field limits the action to
// exposures of 30 s and more.
constexpr std::array<Hold_Action, 1> kActionsQ = {{{200, {Op::kClearHalt, 0, 0, kOld}, 0, 29999999}}};
constexpr std::array<Hold_Step, 2> kAfterStepsQ = {{{Op::kClosingDelay, 0, 0, kNew}, Trigger(false, kNew)}};
// Older firmware has no trigger to close here, so the sensor stream is stopped and started
// instead.
constexpr std::array<Hold_Step, 3> kAfterChangeQ = {
    {{Op::kClosingDelay, 0, 0, kNew}, Trigger(false, kNew), {Op::kRestart, 0, 0, kOld}}};

// The FPGA firmware from which the trigger holds a VIR174MC's exposure.
constexpr int kTriggerFirmware = 18;

// The sleep before the trigger closes at the end of a long exposure of `exposure_us`: the
// sensor's long frame takes a while to end.
unsigned int Closing_Delay_Ms(int64_t exposure_us) {
  // The limits sit one microsecond below round values: 30 s is the first exposure to get 400 ms,
  // 100 s the first to get 800 and 200 s the first to get 1000.
  if (exposure_us <= 29999999) return 200;
  if (exposure_us <= 99999999) return 400;
  if (exposure_us < 200000000) return 800;
  return 1000;
}

// The engine's state over one pass.
class Hold_Run {
 public:
  // Keeps references only, so all four arguments must outlive the run.
  Hold_Run(CCameraBase& camera, const Long_Exposure_Sequence& sequence, Long_Exposure_Pass& pass,
           Long_Exposure_Model& model)
      : camera_(camera), sequence_(sequence), pass_(pass), model_(model) {}

  // Runs the opening steps, the hold and the closing steps. The hold is a single sleep for a short
  // exposure and the stepped loop otherwise. Results reach the caller through the pass: the wait,
  // the buffer status and the request to end the worker.
  void Run() {
    const int64_t exposure = pass_.lExposureUs;
    // Set before the opening steps because their LogWait prints it.
    pass_.uWaitMs = Long_Exposure_Wait_Ms(sequence_, pass_.lFrameUs);
    // Only a failed Synchronise stops a list. Each sequence that has one places it ahead of its
    // trigger, so leaving without the closing steps leaves no trigger opened by this pass.
    if (!Steps(sequence_.Before)) return;
    const int64_t ms = exposure / 1000;
    if (exposure < sequence_.lShortBelowUs) {
      // An exposure lowered since the pass began shortens the sleep, down to none; a raised
      // one waits for the next pass.
      const int64_t now_ms = std::min(camera_.lExpTimeUs.load(), exposure) / 1000;
      // The lead is the time the fixed steps already hold the exposure. For 900,500 us and a lead
      // of 200,000 this is 900,000 - 200,000, a sleep of 700 ms.
      int64_t us = now_ms * 1000 - sequence_.lShortLeadUs;
      if (!camera_.bDDRBuffer) us += sequence_.lShortExtraUnbufferedUs;
      // The clamp comes before the cast: an exposure lowered to 100 ms under a lead of 200 ms is
      // -100,000 us, which would otherwise turn into a huge unsigned sleep.
      SleepMs(static_cast<unsigned int>(std::clamp<int64_t>(us, 0, UINT32_MAX) / 1000));
      Steps(sequence_.AfterShort);
    } else {
      // A changed exposure ends the pass early only where bChangeEnds is set. Elsewhere it just
      // cuts the loop short, and the usual closing steps follow. A worker told to stop also counts
      // as a full hold, so the trigger is still closed.
      if (!Stepped(ms, exposure) && sequence_.bChangeEnds) {
        Steps(sequence_.AfterChange);
        return;
      }
      Steps(sequence_.AfterSteps);
    }
    Steps(sequence_.After);
  }

 private:
  // Asked anew for each step as it is taken, so the answer follows the camera's state at that
  // moment and not at the start of the pass.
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
      case When::kNewFirmware:
        return model_.FirmwareVer() >= kTriggerFirmware;
      case When::kOldFirmware:
        return model_.FirmwareVer() < kTriggerFirmware;
    }
    return false;
  }

  // False when the worker is to end.
  bool Steps(std::span<const Hold_Step> steps) {
    for (const Hold_Step& s : steps)
      if (!Step(s)) return false;
    return true;
  }

  // A step whose condition does not hold counts as done, so the list goes on; only Synchronise can
  // return false.
  bool Step(const Hold_Step& s) {
    if (!Applies(s.when)) return true;
    // Sleeps and the synchronisation are handled before the lock is taken. A sleep under the lock
    // would keep other threads off the camera for its whole length, and Synchronise takes the lock
    // itself for each access.
    switch (s.op) {
      case Op::kSleep:
        SleepMs(s.value);
        return true;
      case Op::kClosingDelay:
        SleepMs(Closing_Delay_Ms(pass_.lExposureUs));
        return true;
      case Op::kLogWait:
        DbgPrint("WorkingFunc", "wait:%ld\n", static_cast<long>(pass_.uWaitMs));
        return true;
      case Op::kSync:
        return Synchronise(s.value != 0);
      default:
        break;
    }
    // Held for one step only, so other users of the camera can come in between two steps of a
    // list.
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
        // ORs into the byte from kSaveSensor, so a list must save before its first kSensorSaved.
        camera_.WriteSensorReg8(s.reg, static_cast<uint16_t>(saved_ | s.value));
        break;
      case Op::kFpga34:
        camera_.WriteFPGAReg34(static_cast<uint8_t>(s.value));
        break;
      case Op::kSensorMode:
        model_.SetLongExpSensorMode(s.value != 0);
        break;
      case Op::kSensorBit1:
        model_.SetSensorReg0Bit1(s.value != 0);
        break;
      case Op::kSensorSleep:
        model_.SetLongExpSensorSleep(s.value != 0);
        break;
      case Op::kClearHalt:
        camera_.ClearHalt(CCameraFX3::kBulkInEndpoint);
        DbgPrint("WorkingFunc", "reset 3\n");
        break;
      case Op::kRestart:
        model_.StopSensorStreaming();
        model_.StartSensorStreaming();
        DbgPrint("WorkingFunc", "stop and restarted\n");
        break;
      // Already dealt with above the lock; they are listed so that the switch names each
      // operation.
      case Op::kSleep:
      case Op::kClosingDelay:
      case Op::kLogWait:
      case Op::kSync:
        break;
    }
    return true;
  }

  // Restarts the FPGA until its buffer status (register 35) has bit 4, at most five times;
  // false, with the worker's end in the pass, when it never does.
  bool Synchronise(bool logged) {
    constexpr uint8_t kInStep = 0x10;
    // Refers to the pass itself, so each status read here is also what the caller finds
    // afterwards.
    uint8_t& status = pass_.byBufferStatus;
    const auto read = [&] {
      Worker_Lock lock(camera_.csCamera, pass_.running);
      camera_.ReadFPGAReg(35, &status);
      if (logged) DbgPrint("WorkingFunc", "Sync status:%x\n", static_cast<unsigned>(status));
    };
    if (logged) read();
    // Without logging nothing has been read yet, and the first check judges the status already in
    // the pass. If that has bit 4, as 0x30 has, the FPGA is left running untouched.
    for (int tries = 0; !(status & kInStep); ++tries) {
      // Reached after five restarts, each with 5 + 20 ms of sleep, so giving up takes at least 125
      // ms.
      if (tries == 5) {
        DbgPrint("WorkingFunc", "Long exposure EC sync failed.\n");
        pass_.bEndWorker = true;
        return false;
      }
      {
        // Stop and run lock separately, leaving the camera free during the sleeps between them.
        Worker_Lock lock(camera_.csCamera, pass_.running);
        camera_.StopFPGA();
      }
      SleepMs(5);
      {
        Worker_Lock lock(camera_.csCamera, pass_.running);
        camera_.RunFPGA();
      }
      SleepMs(20);
      read();
      // The logged variant has already printed this status in read().
      if (!logged && !(status & kInStep))
        DbgPrint("WorkingFunc", "EC sync status:0x%x\n", static_cast<unsigned>(status));
    }
    return true;
  }

  // The stepped loop; false when the exposure changed during it.
  bool Stepped(int64_t ms, int64_t exposure) {
    const Long_Exposure_Sequence& q = sequence_;
    int64_t count = 0;
    // Whole steps to sleep, with the fixed sleeps taken off. In M, 2500 ms gives (2500 + 100) /
    // 200 - 1 = 12 steps: the added 100 rounds to the nearest step and the 1 stands for 200 ms of
    // fixed sleeps. The lower bound keeps a short exposure from a count below iCountMin.
    if (q.bCounted) count = std::max<int64_t>((ms + q.iCountAdd) / std::max(q.iCountDiv, 1) - q.iCountSub, q.iCountMin);
    const int64_t span_ms = ms - q.iUntilLessMs;
    std::vector<bool> done(q.Actions.size());  // the timed actions taken (each once)
    unsigned int start = GetTickCount();
    for (int k = 0;;) {
      // The stop and the exposure are checked once a step, so uStepMs sets how quickly the loop
      // reacts to either.
      if (!pass_.running.load()) return true;
      if (camera_.lExpTimeUs.load() != exposure) return false;
      if (q.bCounted && k >= count) return true;
      unsigned int now = GetTickCount();
      // A tick that ran backwards starts the measurement again.
      if (now < start) start = now;
      // Taken before the step's sleep, so the timed actions and the span test below both see the
      // time at which the step began.
      const int64_t elapsed = int64_t{now - start};
      SleepMs(q.uStepMs);
      ++k;
      for (size_t i = 0; i < q.Actions.size(); ++i) {
        const Hold_Action& a = q.Actions[i];
        // An action with a limit is left out for exposures up to and including it.
        if (exposure <= a.lAboveUs) continue;
        if (a.iPastMs > 0) {
          if (!done[i] && elapsed > a.iPastMs) {
            // Elapsed time stays past the mark on all later steps, so without this flag the action
            // would repeat each time. Step numbers match once by themselves.
            done[i] = true;
            Step(a.what);
          }
        } else if (a.step == k) {
          Step(a.what);
        }
      }
      if (!q.bCounted && elapsed >= span_ms) return true;
    }
  }

  CCameraBase& camera_;
  const Long_Exposure_Sequence& sequence_;
  Long_Exposure_Pass& pass_;
  Long_Exposure_Model& model_;
  // Lasts for the whole pass, since the closing steps need the byte read during the opening ones.
  uint8_t saved_ = 0;
};

// The defaults the sequences share: one sleep up to 1,000,999 us, else 100 ms steps until
// the exposure has passed, taking `actions`; a one-second transfer wait.
constexpr Long_Exposure_Sequence Sequence(const char* name, std::span<const Hold_Step> before,
                                          std::span<const Hold_Step> after, int64_t lead_us,
                                          std::span<const Hold_Action> actions = {}) {
  Long_Exposure_Sequence s;
  s.pszName = name;
  // The lists are spans, not copies, so they must point to arrays that live as long as the
  // sequence, as the constants above do.
  s.Before = before;
  s.After = after;
  s.lShortLeadUs = lead_us;
  s.Actions = actions;
  return s;
}

}  // namespace

unsigned int Long_Exposure_Wait_Ms(const Long_Exposure_Sequence& sequence, int64_t frame_us) {
  if (!sequence.bWaitByFrame) return 1000;
  // A frame of 5,000,000 us waits 5000 ms, while one of 2,000,999 us or less waits 2000. The
  // minimum keeps a huge frame time within the return type.
  return frame_us > 2000999 ? static_cast<unsigned int>(std::min<int64_t>(frame_us / 1000, UINT32_MAX)) : 2000;
}

unsigned int Long_Exposure_Reload_Wait_Ms(const Long_Exposure_Sequence& sequence, int64_t frame_us) {
  // Matters where both flags are set, as in Q: a frame of 5 s waits 5000 ms during the pass but
  // 1000 ms on a reload.
  return sequence.bReloadWaitsOneSecond ? 1000 : Long_Exposure_Wait_Ms(sequence, frame_us);
}

void Run_Long_Exposure(CCameraBase& camera, const Long_Exposure_Sequence& sequence, Long_Exposure_Pass& pass,
                       Long_Exposure_Model& model) {
  Hold_Run(camera, sequence, pass, model).Run();
}

void Begin_Long_Exposure_Pass(CCameraBase& camera, const Long_Exposure_Sequence& sequence) {
  if (!sequence.bPassSetsReg0Bits) return;
  camera.SetFPGAReg0Bit6(true);
  camera.SetFPGAReg0Bit7(true);
}

void End_Long_Exposure_Transfer(CCameraBase& camera, const Long_Exposure_Sequence& sequence) {
  // Long mode is left only once the exposure is below one second. Clearing bLongExpMode at the end
  // makes a second call return here without touching the FPGA.
  if (!sequence.bLeavesLongMode || !camera.bLongExpMode || camera.lExpTimeUs.load() > 999999) return;
  DbgPrint("WorkingFunc", "-----Exit long exp mode\n");
  camera.SetFPGAReg0Bit7(false);
  camera.SetFPGAReg0Bit6(false);
  camera.bLongExpMode = false;
}

// No fixed sleeps with the trigger open, hence a lead of 0: a short exposure sleeps its full
// length.
constexpr Long_Exposure_Sequence kSequenceA = Sequence("A", kBeforeA, kClose, 0);

constexpr Long_Exposure_Sequence kSequenceB = Sequence("B", kBeforeB, kAfterB, 200000, kActionsB);

// The 225 ms taken off both kinds of hold is the 25 ms slept in kBeforeC plus the 200 ms of
// kAfterB.
constexpr Long_Exposure_Sequence kSequenceC = [] {
  Long_Exposure_Sequence s = Sequence("C", kBeforeC, kAfterB, 225000, kActionsC);
  s.uStepMs = 10;
  s.iUntilLessMs = 225;
  return s;
}();

constexpr Long_Exposure_Sequence kSequenceD = [] {
  Long_Exposure_Sequence s = Sequence("D", kBeforeD, kAfterD, 400000, kActionsD);
  s.uStepMs = 10;
  s.bLeavesLongMode = true;
  return s;
}();

constexpr Long_Exposure_Sequence kSequenceE = Sequence("E", kBeforeE, kAfterE, 200000, kActionsE);

constexpr Long_Exposure_Sequence kSequenceF = Sequence("F", kBeforeF, kAfterE, 200000, kActionsF);

// A limit of 0 sends each exposure to the stepped loop, since the timed actions exist only there.
constexpr Long_Exposure_Sequence kSequenceG = [] {
  Long_Exposure_Sequence s = Sequence("G", kBeforeG, kAfterG, 0, kActionsG);
  s.lShortBelowUs = 0;
  s.uStepMs = 1;
  return s;
}();

// Copies G whole, so pszName stays "G" and the name does not tell the two timings apart.
constexpr Long_Exposure_Sequence kSequenceG411 = [] {
  Long_Exposure_Sequence s = kSequenceG;
  s.Before = kBeforeG411;
  s.Actions = kActionsG411;
  return s;
}();

constexpr Long_Exposure_Sequence kSequenceH = Sequence("H", kBeforeH, kAfterH, 200000, kActionsH);

constexpr Long_Exposure_Sequence kSequenceI = [] {
  Long_Exposure_Sequence s = Sequence("I", kBeforeI, kAfterI, 400000, kActionsI);
  s.uStepMs = 10;
  s.iUntilLessMs = 400;
  s.bPassSetsReg0Bits = true;
  return s;
}();

// iCountAdd takes the 400 ms of fixed sleeps off before the division into 200 ms steps, and the
// remainder is dropped.
constexpr Long_Exposure_Sequence kSequenceJ = [] {
  Long_Exposure_Sequence s = Sequence("J", kBeforeJ, kAfterI, 400000, kActionsJ);
  s.uStepMs = 200;
  s.bCounted = true;
  s.iCountAdd = -400;
  s.iCountDiv = 200;
  return s;
}();

constexpr Long_Exposure_Sequence kSequenceK = [] {
  Long_Exposure_Sequence s = kSequenceJ;
  s.pszName = "K";
  s.Before = kBeforeK;
  s.After = kAfterK;
  return s;
}();

// iCountSub removes two steps of 200 ms, the same 400 ms as the lead of the short path.
constexpr Long_Exposure_Sequence kSequenceL = [] {
  Long_Exposure_Sequence s = Sequence("L", kBeforeL, kAfterL, 400000, kActionsL);
  s.uStepMs = 200;
  s.bCounted = true;
  s.iCountDiv = 200;
  s.iCountSub = 2;
  return s;
}();

// The single sleep reaches up to 2 s here: 1.5 s sleeps 1300 ms, while 2 s gives 2100 / 200 - 1 =
// 9 steps, or 1800 ms beside the 200 ms of fixed sleeps.
constexpr Long_Exposure_Sequence kSequenceM = [] {
  Long_Exposure_Sequence s = Sequence("M", kBeforeM, kAfterM, 200000);
  s.lShortBelowUs = 2000000;
  s.uStepMs = 200;
  s.bCounted = true;
  s.iCountAdd = 100;
  s.iCountDiv = 200;
  s.iCountSub = 1;
  s.iCountMin = 1;
  s.bWaitByFrame = true;
  return s;
}();

// Takes the limits and the counting from M, so a change there reaches N as well. The sleeps that
// depend on the buffer stand in AfterShort and AfterSteps, leaving only the trigger for After.
constexpr Long_Exposure_Sequence kSequenceN = [] {
  Long_Exposure_Sequence s = kSequenceM;
  s.pszName = "N";
  s.Before = kBeforeN;
  s.lShortExtraUnbufferedUs = 180000;
  s.AfterShort = kAfterShortN;
  s.AfterSteps = kAfterStepsN;
  s.After = kClose;
  return s;
}();

constexpr Long_Exposure_Sequence kSequenceP = [] {
  Long_Exposure_Sequence s = Sequence("P", kBeforeP, kAfterP, 400000);
  s.bWaitByFrame = true;
  return s;
}();

// After is empty because each of the three endings closes in its own way. The early return in Run
// after a changed exposure therefore skips nothing.
constexpr Long_Exposure_Sequence kSequenceQ = [] {
  Long_Exposure_Sequence s = Sequence("Q", kBeforeQ, {}, 200000, kActionsQ);
  s.AfterShort = kAfterShortQ;
  s.AfterSteps = kAfterStepsQ;
  s.bChangeEnds = true;
  s.AfterChange = kAfterChangeQ;
  s.bWaitByFrame = true;
  s.bReloadWaitsOneSecond = true;
  return s;
}();

}  // namespace Ktr
