/*
 * Stores gain, offset and speed without using the handle, and sends the cancel, cooler and
 * filter-wheel commands to the camera. The cooler methods are tied together by flagtempauto:
 * SetChipCoolPWM clears it and AutoTempControl sets it, and while it is set the getters return the
 * stored temperature and drive without refreshing them. The wheel methods share the last order
 * character, which GetCFWStatus hands back without asking the camera.
 */
#include "sdk/hvxccd/src/HVXOLDBASE.h"

#include <algorithm>

#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

// The bit pattern of -1, so a caller that reads the result as signed sees a negative error.
constexpr uint32_t kFail = 0xFFFFFFFF;

}  // namespace

HVXOLDBASE::HVXOLDBASE() {
  hvxccd_log(4, "HVXCCD|HVXOLDBASE|HVXOLDBASE|HVXOLDBASE");
  curfilterWheelOrder = '0';
  // Nothing sent yet: the first drive always goes out.
  lastPWM = -100;
}

HVXOLDBASE::~HVXOLDBASE() = default;

uint32_t HVXOLDBASE::SetChipGain(hvxccd_handle*, double gain) { return storeCcdGain(gain); }

uint32_t HVXOLDBASE::SetChipOffset(hvxccd_handle*, double offset) { return storeCcdOffset(offset); }

uint32_t HVXOLDBASE::SetChipSpeed(hvxccd_handle*, uint32_t speed) { return storeCcdSpeed(speed); }

uint32_t HVXOLDBASE::CancelExposing(hvxccd_handle* handle) {
  const uint8_t command[2] = {0x00, 0x00};
  return static_cast<uint32_t>(iTXD_Ex(handle, command, 2, intoutep));
}

uint32_t HVXOLDBASE::CancelExposingAndReadout(hvxccd_handle* handle) {
  // Besides sending a different first byte than CancelExposing, this raises flagquit, and does so
  // before the command goes out.
  flagquit = 1;
  const uint8_t command[2] = {0xFF, 0x00};
  return static_cast<uint32_t>(iTXD_Ex(handle, command, 2, intoutep));
}

double HVXOLDBASE::GetChipCoolTemp(hvxccd_handle* handle) {
  // During readout no request is made, and the last temperature is returned.
  if (!flagtempauto && !isReadoutData) {
    nowVoltage = static_cast<int16_t>(readCoolerAdc(handle)) * 1.024;
    currentTEMP = millivoltToCelsius(nowVoltage);
  }
  hvxccd_log(4, "HVXCCD|HVXOLDBASE|GetChipCoolTemp|currentTemp = %f\n", currentTEMP);
  return currentTEMP;
}

double HVXOLDBASE::GetChipCoolPWM() {
  // Nothing sent yet reads as no drive.
  if (!flagtempauto) currentPWM = std::max(lastPWM, 0.0);
  hvxccd_log(4, "HVXCCD|HVXOLDBASE|GetChipCoolPWM|currentPWM = %d\n", static_cast<int>(currentPWM));
  hvxccd_log(4, "HVXCCD|HVXOLDBASE|GetChipCoolPWM|lastPWM = %d\n", static_cast<int>(lastPWM));
  return currentPWM;
}

uint32_t HVXOLDBASE::SetChipCoolPWM(hvxccd_handle* handle, double drive) {
  targetTEMP = -100;
  // Kept within a byte, and so also different from the -100 that the constructor puts in lastPWM.
  const double pwm = std::clamp(drive, 0.0, 255.0);
  int result = 0;
  // A drive equal to the last one is not sent again. During readout lastPWM stays unchanged, so
  // repeating the call afterwards still sends the drive.
  if (!isReadoutData && pwm != lastPWM) {
    result = sendCoolerCommand(handle, static_cast<uint8_t>(pwm), 255);
    lastPWM = pwm;
  }
  flagtempauto = 0;
  return static_cast<uint32_t>(result);
}

uint32_t HVXOLDBASE::AutoTempControl(hvxccd_handle* handle, double target) {
  targetTEMP = target;
  ControlCamTemp(handle, 255.0);
  // A later SetChipCoolPWM compares with the drive in currentPWM after this step, not with an
  // older manual one.
  lastPWM = currentPWM;
  flagtempauto = 1;
  return 0;
}

uint32_t HVXOLDBASE::SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t length) {
  if (!order) return kFail;
  hvxccd_log(4, "HVXCCD|HVXOLDBASE|SendOrder2CFW|SendOrder2CFW %.*s", static_cast<int>(length), order);
  prefilterWheelOrder = curfilterWheelOrder;
  curfilterWheelOrder = order[0];
  cfwordertime = static_cast<int64_t>(hvxccd_getTimeMs());
  if (length != 1) return kFail;
  // The wheel takes the position as a number, so the character '3' goes out as 3.
  const uint8_t byte = static_cast<uint8_t>(order[0] - '0');
  hvxccd_log(4, "HVXCCD|HVXOLDBASE|SendOrder2CFW|Send VendRequest 0XC1|curfilterWheelOrder %d",
             curfilterWheelOrder);
  hvxccd_log(4, "HVXCCD|HVXOLDBASE|SendOrder2CFW|Send VendRequest 0XC1|buf[0] %d", byte);
  const int r = vendTXD(handle, 0xC1, &byte, 1);
  if (r != 0) return static_cast<uint32_t>(r);
  hvxccd_sleepMs(20);
  return 0;
}

uint32_t HVXOLDBASE::GetCFWStatus(hvxccd_handle*, char* buffer) {
  hvxccd_log(4, "HVXCCD|HVXOLDBASE|GetCFWStatus");
  // Writes a single character and no terminating zero.
  if (buffer) buffer[0] = curfilterWheelOrder;
  hvxccd_log(4, "HVXCCD|HVXOLDBASE|GetCFWStatus|ret= %d *status %c", 0, curfilterWheelOrder);
  hvxccd_sleepMs(100);
  return 0;
}

uint32_t HVXOLDBASE::GetCFWSlotsNum(hvxccd_handle*) { return 9; }

uint32_t HVXOLDBASE::IsCFWPlugged(hvxccd_handle*) { return kFail; }
