/*
 * Turns the cooler, filter wheel and chamber sensor calls of the cooled cameras into vendor
 * requests, and times exposures beside the caller. Two threads do the background work: the
 * exposure counter, which holds the low-dark-current state through long exposures, and a monitor
 * that polls the sensor's status. The counter is claimed through the slot's countThreadRunning and
 * stopped through flagquit, while the monitor has a stop flag of its own. Both cooler setters
 * store flagtempauto, which decides the drive that GetChipCoolPWM reports. VOR411's constructor
 * fills in that model's geometry and defaults.
 */
#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
// Waited as 5000 / 5 = 1000 short sleeps, so a disconnect is noticed after about one of them.
constexpr uint32_t kHealthPollMs = 5000;
constexpr uint32_t kStopPollMs = 5;
// Microseconds. The comparison is strict, so an exposure of exactly 10 s still counts as short.
constexpr double kLongExposureUs = 10000000;
constexpr int64_t kDarkStateTailMs = 5000;

}  // namespace

VIR5AZIRADEZOZU::VIR5AZIRADEZOZU() {
  hasCooler = 1;
  flagtempauto = 0;
}

// The monitor runs on members of this object, and destroying a std::thread that is still joinable
// terminates the program, so it is joined here even without a disconnect.
VIR5AZIRADEZOZU::~VIR5AZIRADEZOZU() { endSensorMonitor(); }

void VIR5AZIRADEZOZU::endSensorMonitor() {
  sensorMonitorStop_ = true;
  // A thread cannot join itself: a call arriving on the monitor's own thread only raises the flag,
  // and the loop ends at its next check.
  if (sensorMonitor_.joinable() && sensorMonitor_.get_id() != std::this_thread::get_id()) sensorMonitor_.join();
}

uint32_t VIR5AZIRADEZOZU::DisConnectCamera(hvxccd_handle* handle) {
  endSensorMonitor();
  return HVX5IIIBASE::DisConnectCamera(handle);
}

uint32_t VIR5AZIRADEZOZU::AutoTempControl(hvxccd_handle* handle, double target) {
  hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|AutoTempControl|targetTEMP ttemp %f %f", targetTEMP, target);
  if (target == targetTEMP) {
    hvxccd_log(4,
               "HVXCCD|VIR5AZIRADEZOZU|AutoTempContro|HVX ZIRODUR AutoTempControl Same Target temperature. Ignore "
               "set it via vendrequest");
    return 0;
  }
  targetTEMP = target;
  // The first byte of request 0xF4 picks the mode: 1 for automatic here, 0 in SetChipCoolPWM,
  // where the second byte carries the drive.
  const uint8_t automatic[2] = {1, 0};
  if (vendTXD(handle, 0xF4, automatic, 2) != 0)
    hvxccd_log(2, "HVXCCD|VIR5AZIRADEZOZU|AutoTempControl|AutoTempControl vendTXD(h,0xF4,data,2) failed");
  else
    hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|AutoTempControl|AutoTempControl vendTXD(h,0xF4,data,2) success");
  // Tenths of a degree from 0.7 degrees, with a sign byte; out-of-range targets saturate.
  const bool below = target < 0.7;
  // The sign goes into its own byte, so the magnitude is never negative. A target of -30 gives
  // (-30 - 0.7) * -10 = 307, sent as 1, 1, 51; a target of 20 gives 193, sent as 0, 0, 193.
  const double tenths = below ? (target - 0.7) * -10.0 : (target - 0.7) * 10.0;
  const auto magnitude = static_cast<uint16_t>(hvxccd_saturate(tenths, 0, 0xFFFF));
  const uint8_t data[3] = {static_cast<uint8_t>(below ? 1 : 0), static_cast<uint8_t>(magnitude >> 8),
                           static_cast<uint8_t>(magnitude)};
  const int r = vendTXD(handle, 0xF3, data, 3);
  hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|AutoTempControl|AutoTempControl LOOP");
  if (r != 0)
    hvxccd_log(2, "HVXCCD|VIR5AZIRADEZOZU|AutoTempControl|AutoTempControl vendTXD(h,0xF3,data,3) failed");
  else
    hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|AutoTempControl|AutoTempControl vendTXD(h,0xF3,data,3) success");
  flagtempauto = 1;
  return static_cast<uint32_t>(r);
}

uint32_t VIR5AZIRADEZOZU::SetChipCoolPWM(hvxccd_handle* handle, double drive) {
  targetTEMP = -100;  // the next automatic target is always sent
  hvxccd_log(2, "HVXCCD|VIR5AZIRADEZOZU|SetChipCoolPWM|set PWM = %f", drive);
  // std::clamp passes NaN through, and converting that to a byte is undefined, so NaN becomes
  // drive 0 first.
  const double clamped = std::isnan(drive) ? 0 : std::clamp(drive, 0.0, 255.0);
  // Halving drops the fraction: 255 is sent as 127, and a drive of 1 as 0.
  const uint8_t data[2] = {0, static_cast<uint8_t>(clamped / 2.0)};
  const int r = vendTXD(handle, 0xF4, data, 2);
  // Kept unhalved, so that GetChipCoolPWM answers in manual mode on the caller's scale of 0 to
  // 255.
  lastPWM = clamped;
  if (r != 0)
    hvxccd_log(2, "HVXCCD|VIR5AZIRADEZOZU|SetChipCoolPWM|SetChipCoolPWM failed");
  else
    hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|SetChipCoolPWM|SetChipCoolPWM success");
  flagtempauto = 0;
  return static_cast<uint32_t>(r);
}

double VIR5AZIRADEZOZU::GetChipCoolTemp(hvxccd_handle* handle) { return readCoolerStatus(handle, "VIR5AZIRADEZOZU"); }

double VIR5AZIRADEZOZU::GetChipCoolPWM() {
  // Nothing is asked of the camera here. In automatic mode the stored reading is tidied in place:
  // 0.8 becomes 0 and 300 becomes 255.
  if (flagtempauto == 1) {
    if (currentPWM <= 1.0) currentPWM = 0;
    if (currentPWM > 255) currentPWM = 255;
  } else {
    currentPWM = lastPWM;
  }
  hvxccd_log(2, "HVXCCD|VIR5AZIRADEZOZU|GetChipCoolPWM|currentPWM = %f", currentPWM);
  return currentPWM;
}

uint32_t VIR5AZIRADEZOZU::SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t length) {
  hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|SendOrder2CFW|SendOrder2CFW");
  // Keeps the order before this one for GetCFWStatus: after '2' and then '5', a wheel that does
  // not answer is reported at '2', so a caller waiting for '5' goes on waiting.
  prefilterWheelOrder = curfilterWheelOrder;
  if (order) curfilterWheelOrder = order[0];
  // Only single characters go out as orders; the three-letter words on the same request are the
  // queries used below.
  if (length != 1 || !order) return kFail;
  const int r = vendTXD(handle, 0xC1, reinterpret_cast<const uint8_t*>(order), 1);
  if (r != 0) return static_cast<uint32_t>(r);
  hvxccd_sleepMs(20);
  return 0;
}

uint32_t VIR5AZIRADEZOZU::GetCFWStatus(hvxccd_handle* handle, char* buffer) {
  hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|GetCFWStatus|GetCFWStatus");
  static constexpr uint8_t kNow[3] = {'N', 'O', 'W'};
  // Only a query that could not be sent fails the call, with the buffer untouched. A missing
  // answer still returns 0, with the fallback position in the buffer.
  if (vendTXD(handle, 0xC1, kNow, 3) != 0) {
    hvxccd_log(2, "HVXCCD|VIR5AZIRADEZOZU|GetCFWStatus|GetCFWStatus - vendTXD error");
    return kFail;
  }
  // The answer is fetched by a separate request, and the pause gives the wheel time to prepare it.
  hvxccd_sleepMs(100);
  uint8_t answer = 0;
  if (vendRXD(handle, 0xC3, &answer, 1) == 0) {
    if (buffer) buffer[0] = static_cast<char>(answer);
    hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|GetCFWStatus|GetCFWStatus - vendRXD success");
  } else {
    // No answer: the order before the last is reported.
    if (buffer) buffer[0] = prefilterWheelOrder;
    hvxccd_log(2, "HVXCCD|VIR5AZIRADEZOZU|GetCFWStatus|GetCFWStatus - vendRXD error");
  }
  return 0;
}

uint32_t VIR5AZIRADEZOZU::IsCFWPlugged(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|IsCFWPlugged|IsCFWPlugged");
  static constexpr uint8_t kVersion[3] = {'V', 'R', 'S'};
  if (vendTXD(handle, 0xC1, kVersion, 3) != 0) return kFail;
  hvxccd_sleepMs(100);
  uint8_t answer[8] = {};
  if (vendRXD(handle, 0xC3, answer, 8) != 0) return kFail;
  // 0 means plugged in, not false. A version that does not begin with the character '2' counts as
  // no wheel.
  return answer[0] == '2' ? 0 : kFail;
}

uint32_t VIR5AZIRADEZOZU::GetCFWSlotsNum(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|GetCFWSlotsNum|GetCFWSlotsNum");
  static constexpr uint8_t kSlots[3] = {'M', 'X', 'P'};
  uint32_t slots = kFail;
  if (vendTXD(handle, 0xC1, kSlots, 3) == 0) {
    hvxccd_sleepMs(100);
    uint8_t answer = 0;
    // The count comes as an ASCII digit: '7' is 55, less 48 gives 7. If either request fails,
    // kFail stays and is logged as -1.
    if (vendRXD(handle, 0xC3, &answer, 1) == 0) slots = static_cast<uint32_t>(answer - '0');
  }
  hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|GetCFWSlotsNum|GetCFWSlotsNum %d", static_cast<int>(slots));
  return slots;
}

void VIR5AZIRADEZOZU::InitPressureSensor(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|InitPressureSensor|");
  uint8_t b[64] = {};
  readStatusD5(handle, 7, b);
  // This flag gates GetPressure, which answers kFail without asking the camera until a nonzero
  // first byte has been seen here. The humidity flag below works the same way.
  hasPressureSensor_base = b[0] != 0 ? 1 : 0;
  if (hasPressureSensor_base)
    hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|InitPressureSensor|hasPressureSensor_base = %d true", hasPressureSensor_base);
  else
    hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|InitPressureSensor|hasPressureSensor_base = %d  false",
               hasPressureSensor_base);
}

void VIR5AZIRADEZOZU::InitHumiditySensor(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|InitHumiditySensor|");
  uint8_t b[64] = {};
  readStatusD5(handle, 2, b);
  hasHumiditySensor_base = b[0] != 0 ? 1 : 0;
  hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|InitHumiditySensor|hasHumiditySensor_base = %d", hasHumiditySensor_base);
}

uint32_t VIR5AZIRADEZOZU::readChamberSensor(hvxccd_handle* handle, bool present, uint16_t item, double divisor,
                                            const char* unit, const char* name, const char* absent, const char* word,
                                            double* out) {
  hvxccd_log(4, "HVXCCD|%s|GetChip%s", unit, name);
  if (!present) {
    hvxccd_log(4, "HVXCCD|%s|GetChip%s|no sensor", unit, absent);
    if (out) *out = 0;
    return kFail;
  }
  uint8_t b[64] = {};
  // A reading that did not come is no reading of 0.
  if (readStatusD5(handle, item, b) != 0) {
    if (out) *out = 0;
    hvxccd_log(4, "HVXCCD|%s|GetChip%s|read failed", unit, name);
    return kFail;
  }
  // Pressure bytes 0x27 0x8D make 10125, over 10 gives 1012.5; humidity bytes 0x10 0x68 make 4200,
  // over 100 gives 42.
  const double value = (b[0] * 256 + b[1]) / divisor;
  if (out) *out = value;
  hvxccd_log(4, "HVXCCD|%s|GetChip%s|has sensor|%s is %f", unit, name, word, value);
  return 0;
}

uint32_t VIR5AZIRADEZOZU::GetPressure(hvxccd_handle* handle, double* pressure) {
  return readChamberSensor(handle, hasPressureSensor_base != 0, 8, 10.0, "VIR5AZIRADEZOZU", "Pressure", "Pressure",
                           "pressure", pressure);
}

uint32_t VIR5AZIRADEZOZU::GetHumidity(hvxccd_handle* handle, double* humidity) {
  return readChamberSensor(handle, hasHumiditySensor_base != 0, 1, 100.0, "VIR5AZIRADEZOZU", "Humidity", "Humidity",
                           "humidity", humidity);
}

void VIR5AZIRADEZOZU::startCountingThread(hvxccd_handle* handle, const char* unit, std::function<void()> body) {
  HVXCCDCameraSlot* s = hvxccd_slotOf(handle);
  // The running flag lives in the slot, so without a slot no counter can be claimed and none is
  // started.
  if (!s) return;
  // Taken by compare-and-set: of two starts at once only one starts a counter.
  uint8_t idle = 0;
  if (!s->countThreadRunning.compare_exchange_strong(idle, 1)) return;
  // The previous counter has lowered the flag: it is ending.
  if (exposurethread.joinable()) exposurethread.join();
  try {
    exposurethread = std::thread(std::move(body));
    hvxccd_log(4, "HVXCCD|%s|ThreadCountExposureTimeStart|\n Thread created successfully...\n", unit);
  } catch (const std::system_error&) {
    // The claim is given back; otherwise the flag would stay up with no thread to lower it, and
    // later starts would be turned away.
    s->countThreadRunning = 0;
    hvxccd_log(4, "HVXCCD|%s|ThreadCountExposureTimeStart|\nCan't create thread", unit);
  }
}

void VIR5AZIRADEZOZU::countExposure(hvxccd_handle* handle, double exposure, const Dark_Current_Plan& plan) {
  using Restore = Dark_Current_Plan::Restore;
  HVXCCDCameraSlot* s = hvxccd_slotOf(handle);
  hvxccd_log(4, "HVXCCD|%s|ThreadCountExposureTime|ThreadCountExposureTime begin", plan.unit);
  const uint32_t t0 = hvxccd_getTimeMs();
  const bool long_exposure = exposure > kLongExposureUs;
  uint32_t t1 = t0;
  if (long_exposure) {
    hvxccd_log(4, "HVXCCD|%s|ThreadCountExposureTime|ThreadCountExposureTime : setup timer event", plan.unit);
    // The lead is waited in polls, so that a stop during it is not held up.
    while (flagquit != 1 && hvxccd_getTimeMs() - t0 < plan.lead_ms) hvxccd_sleepMs(kStopPollMs);
    if (flagquit != 1) {
      hvxccd_log(4, "HVXCCD|%s|ThreadCountExposureTime|ThreadCountExposureTime : execute the low dark current control",
                 plan.unit);
      if (plan.fpga_state) {
        // The sensor register is written before the FPGA enters the state; on the way out the
        // order is reversed.
        if (plan.enter_sensor) writeCmosRegister8(handle, plan.sensor_register, 4);
        WriteTitanFPGA(handle, 49, 0);
      }
      t1 = hvxccd_getTimeMs();
      // The hold counts from t1, after the lead. A 60 s exposure with a lead of 1000 ms gives
      // 60000 - 5000 = 55000 ms, so the state ends about 56 s after the counter began.
      const int64_t hold = static_cast<int64_t>(exposure / 1000) - kDarkStateTailMs;
      while (flagquit != 1 && static_cast<int64_t>(hvxccd_getTimeMs() - t1) < hold) hvxccd_sleepMs(kStopPollMs);
    }
  }
  // A stopped exposure passes here too, so a cancel does not leave the sensor in the
  // low-dark-current state unless the plan says never. With always, short exposures write the
  // normal values as well, and the sensor register is reset even when enter_sensor is off.
  if (plan.fpga_state && (plan.restore == Restore::always || (long_exposure && plan.restore == Restore::after_long))) {
    hvxccd_log(4, "HVXCCD|%s|ThreadCountExposureTime|ThreadCountExposureTime : finished the low dark current control",
               plan.unit);
    WriteTitanFPGA(handle, 49, 1);
    writeCmosRegister8(handle, plan.sensor_register, 0);
  }
  const uint32_t now = hvxccd_getTimeMs();
  hvxccd_log(4, "HVXCCD|%s|ThreadCountExposureTime|%d %d The exposure time is %d", plan.unit, now - t0, now - t1,
             static_cast<int>(exposure / 1000));
  // Comes after the last register write because a new start may claim the counter as soon as the
  // flag drops; it then joins this thread before it creates its own.
  if (s) s->countThreadRunning = 0;
}

void VIR5AZIRADEZOZU::waitForCounter(hvxccd_handle* handle) {
  // Raised before the join, or the call would block until a long exposure's hold ran out. It is
  // left at 1, and a counter started while it is still 1 skips its waits.
  flagquit = 1;
  if (!hvxccd_slotOf(handle)) return;
  // The counter belongs to this object and ends within one poll of the stop request: joining
  // it is the wait for its flag.
  joinCountingThread();
}

uint32_t VIR5AZIRADEZOZU::CancelExposing(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|CancelExposing| CancelExposing");
  waitForCounter(handle);
  return 0;
}

uint32_t VIR5AZIRADEZOZU::CancelExposingAndReadout(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|CancelExposingAndReadout|CancelExposuringAndReadout");
  waitForCounter(handle);
  hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|CancelExposingAndReadout| CancelExposingAndReadout");
  // This is the difference from CancelExposing: the live state is dropped too, once the counter
  // has ended.
  liverunning = 0;
  flagquit = 1;
  return 0;
}

void VIR5AZIRADEZOZU::GetSensorWorkingStatus(hvxccd_handle* handle) {
  // One monitor per camera: a running one is kept.
  if (sensorMonitor_.joinable()) {
    hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|GetSensorWorkingStatus started ");
    return;
  }
  // Lowered before the thread starts, or the new loop would end at its first check after an
  // earlier stop.
  sensorMonitorStop_ = false;
  try {
    sensorMonitor_ = std::thread(&VIR5AZIRADEZOZU::SensorWorkingStatusThread, this, handle);
    hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|GetSensorWorkingStatus started ");
  } catch (const std::system_error&) {
    hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|GetSensorWorkingStatus Error ");
  }
}

void VIR5AZIRADEZOZU::SensorWorkingStatusThread(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|GetSensorWorkingStatus|");
  while (!sensorMonitorStop_ && hvxccd_handle2index(handle) != kNoSlot) {
    // Zeroed anew in each round, so a read that brings nothing counts as status 0 and does not
    // repeat an earlier error code.
    uint8_t b[64] = {};
    readStatusD5(handle, 36, b);
    sensorWorkingStatus = b[0];
    hvxccd_log(4,
               "HVXCCD|VIR5AZIRADEZOZU|GetSensorWorkingStatus = %x   [0:init  1:good  2:checkErr  3:monitorErr  "
               "8:good 9:powerChipErr] ",
               b[0]);
    // Reported again in each round while the code lasts, not just when it first appears. The call
    // runs on the monitor's thread.
    if (b[0] == 2 || b[0] == 3 || b[0] == 9) dataEventError();
    // The pause ends early when the camera is disconnected.
    for (uint32_t waited = 0; waited < kHealthPollMs && !sensorMonitorStop_; waited += kStopPollMs)
      hvxccd_sleepMs(kStopPollMs);
  }
  if (!sensorMonitorStop_)
    hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|GetSensorWorkingStatus end,due to  handle index error|");
}

void VIR5AZIRADEZOZU::SensorPhaseReTrain(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|SensorPhaseReTrain started ");
  if (hvxccd_handle2index(handle) == kNoSlot) {
    hvxccd_log(4, "HVXCCD|VIR5AZIRADEZOZU|GetSensorWorkingStatus end,due to  handle index error|");
    return;
  }
  uint8_t b[64] = {};
  // Nothing of the answer is used: asking for item 11 is the whole effect.
  readStatusD5(handle, 11, b);
}

VOR411::VOR411() {
  usbep = 0x81;
  cambits = 16;
  camx = ccdimagew = 14304;
  camy = ccdimageh = 10748;
  camchannels = 1;
  usbtraffic = 50;
  usbspeed = 0;
  camtime = 20000;
  camgain = 30;
  camoffset = 255;
  ccdpixelw = ccdpixelh = 3.76;
  // Pixel size in micrometres over 1000 gives millimetres: 14304 * 3.76 / 1000 is about 53.78
  // wide, and the height comes to about 40.41.
  ccdchipw = 14304 * 3.76 / 1000;
  ccdchiph = 10748 * 3.76 / 1000;
  // The margins have their in-class values by now. At 0 the effective area is the whole chip; they
  // are unsigned, so opposite margins that add up to more than the chip would wrap the sizes
  // below.
  onlyStartX = marginleft;
  onlyStartY = margintop;
  onlySizeX = 14304 - marginleft - marginright;
  onlySizeY = 10748 - margintop - marginbottom;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  streammode = 0;
  updateskipframes = 1;
  flagquit = 1;
}

uint32_t VIR5AZIRADEZOZU::chooseSquareBins(uint32_t xbin, uint32_t ybin, const char* unit) {
  hvxccd_log(4, "HVXCCD|%s|SetChipBinMode|SetChipBinMode BIN%d%d", unit, xbin, ybin);
  static constexpr const char* kNames[] = {"CAM_BIN1X1MODE", "CAM_BIN2X2MODE", "CAM_BIN3X3MODE", "CAM_BIN4X4MODE"};
  if (xbin == ybin && xbin >= 1 && xbin <= 4) {
    // Relies on the four bin controls being numbered in a row: 3x3 asks for CAM_BIN1X1MODE + 2.
    // kNames must keep the same order.
    const uint32_t answer = IsChipHasFunction(static_cast<CONTROL_ID>(CAM_BIN1X1MODE + xbin - 1));
    if (answer == 0)
      camxbin = camybin = xbin;
    else
      hvxccd_log(4, "HVXCCD|%s|SetChipBinMode|IsChipHasFunction(%s) ?", unit, kNames[xbin - 1]);
    // A square bin the model refuses leaves the current bins as they were; it does not fall back
    // to 1x1.
    return answer;
  }
  // Unequal pairs and sizes outside 1 to 4, such as 2x1 or 5x5, end here and become 1x1 if the
  // model offers it.
  const uint32_t answer = IsChipHasFunction(CAM_BIN1X1MODE);
  if (answer == 0)
    camxbin = camybin = 1;
  else
    hvxccd_log(4, "HVXCCD|%s|SetChipBinMode|the settings not support,using the defaut binmode %d%d", unit, xbin, ybin);
  return answer;
}

uint32_t VIR5AZIRADEZOZU::readFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) {
  if (!buffer) return 0xFFFFFFFF;
  if (fpga != 0) {
    std::memset(buffer, 0, 4);
    return 0xFFFFFFFF;
  }
  // One byte from each register, 200 into buffer[0] up to 203 into buffer[3], so the caller must
  // provide at least four bytes.
  for (uint8_t i = 0; i < 4; ++i) buffer[i] = readTitanFPGA(handle, static_cast<uint8_t>(200 + i));
  return 0;
}
