/*
 * Runs the cooler, filter wheel and control queries of a cooled camera family whose members are
 * told apart by `camtype`. The cooler has two modes: SetChipCoolPWM sends a fixed drive, and
 * AutoTempControl sends a target that the camera regulates toward. `flagtempauto` records the
 * mode, while `lastPWM` and `lastTargetTEMP` hold what was sent last, so that a repeated request
 * costs no transfer. Each mode sets the other's remembered value to -100, which makes the command
 * go out again after a switch. Filter-wheel orders are remembered too, because the status query
 * falls back on them when its read fails.
 */
#include "sdk/hvxccd/src/DEDAVUZ5BASE.h"

#include <algorithm>
#include <cstring>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

}  // namespace

DEDAVUZ5BASE::DEDAVUZ5BASE() {
  usbep = 0x82;
  intinlen = 64;
  cambits = 16;
  chipoutputbits = 12;
  camx = 1280;
  camy = 960;
  camchannels = 1;
  usbtraffic = 30;
  usbspeed = 0;
  camtime = 20000;
  camgain = 1;
  camxbin = camybin = 1;
  LastErr0r = 0;
  PrevErr0r = 0;
  Proportion = 0.1;
  Integral = 12.0;
  Derivative = 3.0;
  // The chip size is in millimetres and the pixel pitch in micrometres: 1280 x 3.75 um = 4.8 mm
  // and 960 x 3.75 um = 3.6 mm. A change to the image size or the pitch must be carried through to
  // these two.
  ccdchipw = 4.8;
  ccdchiph = 3.6;
  ccdimagew = 1280;
  ccdimageh = 960;
  ccdpixelw = ccdpixelh = 3.75;
  flagtempauto = 0;
  longexposure = 0;
  streammode = 0;
  forceBinUpdate = 0;
  updateskipframes = 0;
  // Nothing sent yet: the first drive and the first target always go out.
  lastTargetTEMP = -100;
  lastPWM = -100;
}

DEDAVUZ5BASE::~DEDAVUZ5BASE() = default;

// Speed goes first, then the stored settings. The first failing step returns its own code and
// leaves `initdone` untouched, so the flag is raised here after both have succeeded.
uint32_t DEDAVUZ5BASE::InitChipRegs(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|DEDAVUZ5BASE|InitChipRegs|InitChipRegs");
  uint32_t r = SetChipSpeed(handle, usbspeed);
  if (r != 0) return r;
  if ((r = SendChipSettings(handle, "DEDAVUZ5BASE")) != 0) return r;
  // The reading is taken as a signed 16-bit number before scaling, so 0xFFFF counts as -1 and
  // gives -1.024, not 67107.84.
  nowVoltage = static_cast<int16_t>(readCoolerAdc(handle)) * 1.024;
  currentTEMP = millivoltToCelsius(nowVoltage);
  initdone = 1;
  return 0;
}

double DEDAVUZ5BASE::GetChipCoolTemp(hvxccd_handle* handle) {
  // The same call is handed the address of `currentPWM`. GetChipCoolPWM makes no transfer of its
  // own, so in automatic mode its answer is as fresh as the last update of that field.
  ReadTempAndPWM(handle, &currentTEMP, &currentPWM);
  hvxccd_log(4, "HVXCCD|DEDAVUZ5BASE|GetChipCoolTemp|222222222222currentPWM %f", currentPWM);
  return currentTEMP;
}

double DEDAVUZ5BASE::GetChipCoolPWM() {
  hvxccd_log(4, "HVXCCD|DEDAVUZ5BASE|GetChipCoolTemp|333333333333333currentPWM %f", currentPWM);
  double r;
  // In automatic mode a raw 127 gives 1, 100 gives (127 - 100) * 2 + 1 = 55 and 0 gives 255; raw
  // values above 127 are held at 1. In manual mode the answer is the drive last sent, with the
  // -100 marker raised to 0.
  if (flagtempauto) {
    // The camera's own regulation reports its drive inverted around 127.
    r = std::clamp((127 - currentPWM) * 2 + 1, 1.0, 255.0);
  } else {
    // Nothing sent yet reads as no drive.
    currentPWM = std::max(lastPWM, 0.0);
    r = currentPWM;
  }
  hvxccd_log(4, "HVXCCD|DEDAVUZ5BASE|GetChipCoolPWM|1111111111111111currentPWM %f", currentPWM);
  return r;
}

// 0 means the control is present and 0xFFFFFFFF that it is absent. The colour query is different,
// since its success value is the Bayer format, so callers have to compare against 0xFFFFFFFF and
// not against 0.
uint32_t DEDAVUZ5BASE::IsChipHasFunction(CONTROL_ID id) {
  const uint32_t t = camtype;
  switch (id) {
    case CONTROL_WBRED:
    case CONTROL_WBBLUE:
    case CONTROL_WBGREEN:
    case CAM_FEATURE59:
      return t == 3010 ? 0 : kFail;
    case CONTROL_OFFSET:
    case CONTROL_CFWPORT:
    case CAM_CFWSLOTSNUM:
      return t == 3013 ? 0 : kFail;
    case CAM_GUIDERPORT:
    case CONTROL_GUIDEMODE:
      return (t == 3009 || t == 3010) ? 0 : kFail;
    case CONTROL_GAIN:
    case CONTROL_EXPOSETIME:
    case CONTROL_SPEED:
    case CONTROL_BITSMODE:
    case CONTROL_USBTRAFFIC:
    case CONTROL_COOLTEMP:
    case CONTROL_COOLPWM:
    case CONTROL_SETCOOLPWM:
    case CONTROL_COOLTARGETTEMP:
    case CAM_BIN1X1MODE:
    case CAM_BIN2X2MODE:
    case CAM_FEATURE31:
    case CAM_FEATURE34:
    case CAM_FEATURE35:
    case CONTROL_VCAM:
    case CAM_FEATURE57:
    case CAM_LIVEMODE:
      return 0;
    case CAM_COLOR:
      return t == 3010 ? debayerformat : kFail;
    default:
      hvxccd_log(4, "HVXCCD|DEDAVUZ5S_C|IsChipHasFunction|IsChipHasFunction");
      return kFail;
  }
}

uint32_t DEDAVUZ5BASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max,
                                                 double* step) {
  const uint32_t t = camtype;
  // Sets the three outputs and yields the success code in one expression. Where a case answers
  // kFail instead, the caller's variables keep their old contents.
  const auto fill = [&](double lo, double hi, double st) {
    *min = lo;
    *max = hi;
    *step = st;
    return 0u;
  };
  switch (id) {
    case CONTROL_WBRED:
    case CONTROL_WBBLUE:
      return t == 3010 ? fill(50, 200, 1) : kFail;
    case CONTROL_WBGREEN:
      // Equal minimum and maximum pin green at 50, so white balance is adjusted through red and
      // blue.
      return t == 3010 ? fill(50, 50, 1) : kFail;
    case CONTROL_GAIN:
      return fill(1, t == 3013 ? 29 : 100, 1);
    case CONTROL_OFFSET:
      return t == 3013 ? fill(1, 512, 1) : kFail;
    case CONTROL_EXPOSETIME:
      return fill(1, 3600000000.0, 1);
    case CONTROL_SPEED:
      return fill(0, 2, 1);
    case CONTROL_USBTRAFFIC:
    case CONTROL_COOLPWM:
    case CONTROL_SETCOOLPWM:
      return fill(0, 255, 1);
    case CONTROL_COOLTEMP:
    case CONTROL_COOLTARGETTEMP:
      return fill(-50, 50, 0.5);
    case CONTROL_BITSMODE:
      // The depths the base takes: 8 and 16 bits.
      return fill(8, 16, 8);
    default:
      hvxccd_log(4, "HVXCCD|DEDAVUZ5S_C|GetControlMinMaxStepValue|GetControlMinMaxStepValue");
      return kFail;
  }
}

// Switches to manual drive. The value is limited to 0-255 and its fraction is cut off for the
// transfer, so 127.6 goes out as 127 while `lastPWM` keeps 127.6 for the next comparison. An
// unchanged drive returns 0 without a transfer.
uint32_t DEDAVUZ5BASE::SetChipCoolPWM(hvxccd_handle* handle, double drive) {
  // Forgetting the target makes a later AutoTempControl send it again, even if it is the same
  // temperature as before.
  lastTargetTEMP = -100;
  targetTEMP = -100;
  const double pwm = std::clamp(drive, 0.0, 255.0);
  int result = 0;
  if (pwm != lastPWM) {
    result = sendCoolerCommand(handle, static_cast<uint8_t>(pwm), 255);
    lastPWM = pwm;
  }
  flagtempauto = 0;
  return static_cast<uint32_t>(result);
}

uint32_t DEDAVUZ5BASE::AutoTempControl(hvxccd_handle* handle, double target) {
  // Forgetting the drive makes the next SetChipCoolPWM send its command even for the value used
  // before regulation began.
  lastPWM = -100;
  int result = 0;
  if (target != lastTargetTEMP) {
    // Undoes the 1.024 scaling applied to readings in InitChipRegs. A negative code wraps to two's
    // complement and is sent low byte first, so -2 leaves as 0xFE, 0xFF after the command byte
    // 0x02.
    const auto code = static_cast<uint16_t>(
        hvxccd_saturate(celsiusToMillivolt(target) / 1.024, -32768, 65535));
    const uint8_t packet[3] = {0x02, static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
    result = sendInterrupt(handle, 3, packet);
    lastTargetTEMP = target;
  }
  flagtempauto = 1;
  return static_cast<uint32_t>(result);
}

// Takes exactly one character, '0' to '8', one for each of the nine slots; anything else returns
// 0xFFFFFFFF with nothing sent. The wait at the end runs in every case, so a refused order also
// takes at least 100 ms.
uint32_t DEDAVUZ5BASE::SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t length) {
  hvxccd_log(4, "HVXCCD|DEDAVUZ5BASE|SendOrder2CFW|SendOrder2CFW order=%c", order ? order[0] : ' ');
  uint32_t result = kFail;
  if (order && length == 1) {
    // The order being replaced is kept because GetCFWStatus reports it when the wheel cannot be
    // read.
    prefilterWheelOrder = curfilterWheelOrder;
    curfilterWheelOrder = order[0];
    if (order[0] >= '0' && order[0] <= '8') {
      const uint8_t byte = static_cast<uint8_t>(order[0]);
      result = static_cast<uint32_t>(vendTXD(handle, 0xD0, &byte, 1));
    }
    if (result != 0) hvxccd_log(4, "HVXCCD|DEDAVUZ5BASE|SendOrder2CFW|vendTXD");
  }
  hvxccd_sleepMs(100);
  return result;
}

uint32_t DEDAVUZ5BASE::GetCFWStatus(hvxccd_handle* handle, char* buffer) {
  hvxccd_log(4, "HVXCCD|HVXABASE|GetCFWStatus|GetCFWStatus");
  uint8_t reply[64] = {};
  const int r = iRXD_Ex(handle, reply, sizeof reply, 0x81);
  char status;
  if (r == 0) {
    // The wheel counts slots from 1 while orders count from '0': 1 + 47 = 48 is '0', and 9 + 47 =
    // 56 is '8'.
    status = static_cast<char>(reply[9] + 47);
    hvxccd_log(4, "HVXCCD|HVXABASE|GetCFWStatus|cfw status(range 0-n) %c number:%d", status, reply[9]);
  } else {
    // A failed read still fills the buffer, with the order before the current one, so callers must
    // look at the return value to tell it from a real position.
    status = prefilterWheelOrder;
    hvxccd_log(4, "HVXCCD|HVXABASE|GetCFWStatus|Error cfw status(range 0-n) %c", status);
  }
  if (buffer) buffer[0] = status;
  hvxccd_sleepMs(100);
  return static_cast<uint32_t>(r);
}

uint32_t DEDAVUZ5BASE::GetCFWSlotsNum(hvxccd_handle*) { return 9; }

uint32_t DEDAVUZ5BASE::IsCFWPlugged(hvxccd_handle*) { return 0; }
