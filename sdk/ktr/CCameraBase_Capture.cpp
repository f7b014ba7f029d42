// Capture threads, the exposure-status protocol, camera modes, trigger output pins, ST4
// guiding and the small vendor commands of the capture path.

#include <algorithm>

#include "sdk/ktr/CCameraBase.h"
#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

// Starts the one thread that fits the camera mode. While a capture runs, a further call succeeds
// without changing anything, bSnapMode included. Both status fields are set before the thread
// starts; set afterwards, they could overwrite the result of a thread that finishes at once.
bool CCameraBase::StartCapture(bool single) {
  if (!IsOpened()) return false;
  if (IsCapturing()) return true;
  bSnapMode = single;
  iExpStatus = KTC_EXP_WORKING;
  iThreadExpStatus = KTC_EXP_WORKING;
  DbgPrint("StartCapture", "start capture create thread\n");
  // A stop ends the filler too; frames need it again.
  if (pCirBuff && !pCirBuff->IsFillerRunning()) pCirBuff->StartInstBufThr();
  // A nonzero camera mode runs on thrTrigger, mode 0 on thrWorking.
  const bool started = iCameraMode != 0 ? thrTrigger.Start(this) : thrWorking.Start(this);
  // Without this, a caller polling the status would wait for an exposure that no thread carries
  // out.
  if (!started) iExpStatus = KTC_EXP_FAILED;
  return started;
}

bool CCameraBase::StartExposure() { return StartCapture(true); }

bool CCameraBase::StopCapture() {
  if (!IsCapturing()) {
    StopOwnThreads();
    return true;
  }
  if (!IsOpened()) {
    // The device went away under a running capture: its threads end all the same, so that
    // nothing runs on once the object is closed and freed.
    StopOwnThreads();
    return false;
  }
  DbgPrint("StopCapture", "stop capture\n");
  DbgPrint("StopCapture", ">> wait Working thread exit\n");
  StopOwnThreads();
  DbgPrint("StopCapture", "<< wait Working thread exit\n");
  // Saved once the threads have ended, so that no thread changes a value while it is written.
  if (!bSnapMode) SaveSetting();
  return true;
}

// Hands out a finished exposure once. The status goes back to idle even when GetImage fails, so a
// second call returns false until another exposure has succeeded.
bool CCameraBase::GetDataAfterExp(uint8_t* buffer, int length, int wait_ms) {
  if (iExpStatus != KTC_EXP_SUCCESS) return false;
  const bool ok = GetImage(buffer, length, wait_ms);
  iExpStatus = KTC_EXP_IDLE;
  return ok;
}

// A failed read counts as 0 and leaves the camera without trigger modes. For example, 0xB0 gives
// modes 1 to 3, and 0xC0 adds modes 4 to 6.
void CCameraBase::DetectFPGACaps() {
  uint8_t caps = 0;
  if (!ReadFPGAReg(28, &caps)) caps = 0;
  bTriggerCam = caps >= 0xA0;
  bTrigModes1to3 = caps >= 0xA0;
  bTrigModes4to6 = caps >= 0xC0;
}

// The longest list is the normal mode, six trigger modes and the end mark, which fills the eight
// entries exactly.
bool CCameraBase::GetCameraSupportMode(int modes[8]) {
  int n = 0;
  modes[n++] = KTC_MODE_NORMAL;
  if (bTriggerCam) {
    if (bTrigModes1to3)
      for (int m = 1; m <= 3; ++m) modes[n++] = m;
    if (bTrigModes4to6)
      for (int m = 4; m <= 6; ++m) modes[n++] = m;
  }
  modes[n] = KTC_MODE_END;
  return true;
}

int CCameraBase::SetCameraMode(int mode) {
  DbgPrint("SetCameraMode", "set camera mode %d\n", mode);
  if (IsCapturing()) return InvalidSequence;
  if (mode < 0 || mode > 6) return InvalidMode;
  if (!bTriggerCam && mode > 0) return InvalidMode;
  if (bTrigModes1to3 && !bTrigModes4to6 && mode > 3) return InvalidMode;
  if (!bTrigModes1to3 && bTrigModes4to6 && mode >= 1 && mode <= 3) return InvalidMode;
  if (mode != iCameraMode) {
    // ApplyCameraMode compares the new mode with iCameraMode to decide whether to write the
    // registers, so iCameraMode must still hold the old mode here.
    ApplyCameraMode(mode);
    iCameraMode = mode;
  }
  return Success;
}

bool CCameraBase::ApplyCameraMode(int mode) {
  if (IsCapturing()) StopCapture();
  StopFPGA();
  if (mode != iCameraMode && mode >= 0 && mode <= 6) {
    // Register 0 bit 7, register 40 bits 0, 2, 4, 5 by mode (-1: unchanged).
    struct Bits {
      int reg0_bit7, bit0, bit2, bit4, bit5;
    };
    // Indexed by mode. Mode 4, for example, sets bit 7 of register 0 and bits 2 and 4 of register
    // 40, and clears bits 0 and 5.
    static constexpr Bits kModeBits[7] = {
        {-1, 0, 0, -1, -1}, {1, 0, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 1},
        {1, 0, 1, 1, 0},    {1, 1, 1, 1, 0}, {1, 1, 1, 1, 1},
    };
    const Bits& b = kModeBits[mode];
    // Mode 0 has no fixed value for this bit, so it follows bLongExpMode again after a trigger
    // mode has forced it to 1.
    SetFPGAReg0Bit7(b.reg0_bit7 < 0 ? bLongExpMode : b.reg0_bit7 == 1);
    SetFPGAReg40Bit0(b.bit0 == 1);
    // These three setters take the inverse of their bit.
    SetFPGAReg40Bit2(b.bit2 == 0);
    if (b.bit4 >= 0) SetFPGAReg40Bit4(b.bit4 == 0);
    if (b.bit5 >= 0) SetFPGAReg40Bit5(b.bit5 == 0);
  }
  iCameraMode = mode;
  SetExp(lExpTimeUs, bAutoExp);
  lLastExpSet = -1;  // the exposure went to the camera by another path than the control
  return true;
}

int CCameraBase::SetTriggerOutputIOConf(int pin, bool active_high, int64_t delay_us,
                                        int64_t duration_us) {
  if (pin < 0 || pin > 1) return GeneralError;
  // Delay and duration must lie between 0 and 2147483647 to come back unchanged from
  // GetTriggerOutputIOConf, because they are cut to 32 bits here and kept as int below.
  const auto delay = static_cast<uint32_t>(delay_us & 0xFFFFFFFF);
  const auto duration = static_cast<uint32_t>(duration_us & 0xFFFFFFFF);
  if (pin == 0) {
    // The duration doubles as the switch: zero or less disables the pin.
    SetFPGAOutPin0Enable(duration_us > 0);
    SetFPGAOutPin0Level(active_high);
    SetFPGAOutPin0Delay(delay);
    SetFPGAOutPin0Duration(duration);
  } else {
    SetFPGAOutPin1Enable(duration_us > 0);
    SetFPGAOutPin1Level(active_high);
    SetFPGAOutPin1Delay(delay);
    SetFPGAOutPin1Duration(duration);
  }
  abTrigOutHigh[pin] = active_high;
  aiTrigOutDelay[pin] = static_cast<int>(delay);
  aiTrigOutDuration[pin] = static_cast<int>(duration);
  return Success;
}

// Answers from the values kept by SetTriggerOutputIOConf without asking the camera. Each output
// pointer may be null.
int CCameraBase::GetTriggerOutputIOConf(int pin, int* active_high, int64_t* delay_us,
                                        int64_t* duration_us) {
  if (pin < 0 || pin > 1) return GeneralError;
  if (active_high) *active_high = abTrigOutHigh[pin] ? 1 : 0;
  if (delay_us) *delay_us = aiTrigOutDelay[pin];
  if (duration_us) *duration_us = aiTrigOutDuration[pin];
  return Success;
}

namespace {

// Values outside 1 to 3 become 0, so -1 and 7 send the same code as direction 0.
uint16_t guide_code(int direction) {
  return direction >= 1 && direction <= 3 ? static_cast<uint16_t>(direction) : 0;
}

}  // namespace

bool CCameraBase::PulseGuideOn(int direction) {
  DbgPrint("PulseGuideOn", "PulseGuide Direction On:%d", direction);
  VendorRequest(0xB0, guide_code(direction), 0, false, nullptr, 0);
  return true;
}

bool CCameraBase::PulseGuideOff(int direction) {
  DbgPrint("PulseGuideOff", "PulseGuide Direction Off:%d", direction);
  VendorRequest(0xB1, guide_code(direction), 0, false, nullptr, 0);
  return true;
}

bool CCameraBase::pulseGuide(int direction, int duration_ms) {
  DbgPrint("pulseGuide", "PulseGuide Direction:%d time:%d\n", direction, duration_ms);
  VendorRequest(0xB0, guide_code(direction), 0, false, nullptr, 0);
  // Blocks the calling thread for the whole pulse. A negative time counts as 0; cast to unsigned,
  // -1 would otherwise become a wait of about 49 days.
  SleepMs(static_cast<unsigned int>(std::max(duration_ms, 0)));
  VendorRequest(0xB1, guide_code(direction), 0, false, nullptr, 0);
  return true;
}

// bLongExpCmd changes only when the command was sent successfully, here and in StopLongExpCmd, so
// it reflects the last one that went through.
bool CCameraBase::StartLongExpCmd() {
  if (!SendVendorCmd(0xAE)) return false;
  bLongExpCmd = true;
  return true;
}

bool CCameraBase::StopLongExpCmd() {
  if (!SendVendorCmd(0xAF)) return false;
  bLongExpCmd = false;
  return true;
}

void CCameraBase::SetFX3TransferSize(int frame_bytes) {
  constexpr int64_t kUnit = 49152;  // 48 KiB
  // Rounds up to whole units: 100000 bytes need 3. The 64-bit unit keeps the addition from
  // overflowing for frame sizes near the int limit.
  const int64_t n = frame_bytes > 0 ? (frame_bytes + kUnit - 1) / kUnit : 0;
  VendorRequest(0xB5, static_cast<uint16_t>(n >> 16), static_cast<uint16_t>(n & 0xFFFF), false,
                nullptr, 0);
}
