// Control dispatch: a CONTROL_ID and a value from the caller become a call on the camera
// object of an open camera. The dispatch keeps no state and takes no camera lock.

#include <cmath>
#include <cstdint>
#include <limits>

#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

// The same number in both forms: the setters return it as an integer and the getter as a double,
// which holds 4294967295 exactly.
constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr double kGetFail = 4294967295.0;

// The caller's value truncated toward zero to a 32-bit integer; values beyond the range give
// its ends and NaN gives 0, so no value is undefined.
int32_t int_of(double value) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  // Only values strictly inside the range arrive here, so the cast is defined: -3.7 gives -3 and
  // 2147483646.9 gives 2147483646.
  return static_cast<int32_t>(value);
}

// The low 8 bits of int_of(value).
uint8_t byte_of(double value) { return static_cast<uint8_t>(static_cast<uint32_t>(int_of(value))); }

}  // namespace

// Returns the camera method's own result, or kFail when there is no open camera or the control
// takes no value. `call` is a local, so it lasts until the camera's method has returned. Ranges
// are not checked here; that is left to the camera class.
uint32_t SetHVXCCDParam(hvxccd_handle* handle, CONTROL_ID id, double value) {
  hvxccd_entry("SetHVXCCDParam");
  const Camera_Call call(handle, Camera_Call::Check::opened);
  HVXBASE* c = call.camera();
  // The ceiling is 65 here and 67 in GetHVXCCDParam. A new settable control with a higher number
  // needs this limit raised as well as a case below.
  if (!c || id > 65) return kFail;
  switch (static_cast<uint32_t>(id)) {
    case CONTROL_BRIGHTNESS:
      return c->SetBrightness(handle, value);
    case CONTROL_CONTRAST:
      return c->SetContrast(handle, value);
    case CONTROL_WBRED:
      return c->SetChipWBRed(handle, value);
    case CONTROL_WBBLUE:
      return c->SetChipWBBlue(handle, value);
    case CONTROL_WBGREEN:
      return c->SetChipWBGreen(handle, value);
    case CONTROL_GAMMA:
      return c->SetGamma(handle, value);
    case CONTROL_GAIN:
      return c->SetChipGain(handle, value);
    case CONTROL_OFFSET:
      return c->SetChipOffset(handle, value);
    case CONTROL_EXPOSETIME:
      // The remaining-time counter learns the exposure first; only the exposure's result
      // counts.
      c->SetRemainingExposeTime(handle, value);
      return c->SetChipExposeTime(handle, value);
    case CONTROL_SPEED:
      // A negative value wraps when it turns unsigned: -1 arrives as 4294967295, and the camera
      // has to refuse it. The same holds for the other cases that convert this way.
      return c->SetChipSpeed(handle, static_cast<uint32_t>(int_of(value)));
    case CONTROL_BITSMODE:
      return c->SetChipBitsMode(handle, static_cast<uint32_t>(int_of(value)));
    case CONTROL_USBTRAFFIC:
      return c->SetChipUSBTraffic(handle, static_cast<uint32_t>(int_of(value)));
    case CONTROL_ROWNOISE:
      return c->DeChipRowNoise(handle, static_cast<uint32_t>(int_of(value)));
    case CONTROL_SETCOOLPWM:
      return c->SetChipCoolPWM(handle, value);
    case CONTROL_CFWPORT: {
      // One character goes to the wheel, so the caller passes its code, not the slot number: 50
      // sends '2'. Only the low 8 bits count, so 306 sends '2' as well.
      char order = static_cast<char>(byte_of(value));
      return c->SendOrder2CFW(handle, &order, 1);
    }
    case CONTROL_COOLTARGETTEMP:
      return c->AutoTempControl(handle, value);
    case CONTROL_GPS:
      // The low byte decides, so 256 arrives as 0.
      return c->SetGPSOn(handle, byte_of(value));
    case CONTROL_IGNOREOVERSCAN:
      // Anything that does not truncate to 1 counts as off: 1.9 turns it on, 2 turns it off.
      return c->IgnoreOverscanArea(handle, int_of(value) == 1 ? 1 : 0);
    case CONTROL_AUTOWHITEBALANCE:
      return c->SetControl38(handle, value);
    case CONTROL_AUTOGAIN:
      return c->SetControl39(handle, value);
    case 40:
      return c->SetControl40(handle, value);
    case CONTROL_AMPV:
      return c->SetAMPV(handle, value);
    case CONTROL_VCAM:
      // GetHVXCCDParam answers this control, but it cannot be set here.
      return kFail;
    case CONTROL_VIEWMODE:
      return c->SetCamViewMode(handle, value);
    case CONTROL_DDR:
      return c->SetDDR(handle, value);
    case CONTROL_LPMODE:
      return c->SetLPMode(handle, value);
    case CONTROL_GUIDEMODE:
      return c->SetGuideModeOnOff(handle, value);
    case CONTROL_VACUUMPUMP:
      return c->SetVacuumPump(handle, byte_of(value));
    case CONTROL_CHAMBERCYCLEPUMP:
      // The comparison is exact, with no truncation: 0 becomes command 4, 1 becomes command 3, and
      // 0.5 or NaN fails.
      if (value == 0.0) return c->SetChamberCyclePump(handle, 4);
      if (value == 1.0) return c->SetChamberCyclePump(handle, 3);
      return kFail;
    default:
      // Readings, capabilities and unused numbers take no value.
      return kFail;
  }
}

// Failure shares the return value with the readings, so a caller must compare with 4294967295
// before using the number. Integer results are widened to double without loss up to 32 bits.
double GetHVXCCDParam(hvxccd_handle* handle, CONTROL_ID id) {
  hvxccd_entry("GetHVXCCDParam");
  // A slot reset since its last open answers the failure value too, not a reading of 0.
  const Camera_Call call(handle, Camera_Call::Check::opened);
  HVXBASE* c = call.camera();
  if (!c || id > 67) return kGetFail;
  switch (static_cast<uint32_t>(id)) {
    case CONTROL_BRIGHTNESS:
      return c->GetBrightness();
    case CONTROL_CONTRAST:
      return c->GetContrast();
    case CONTROL_WBRED:
      return c->GetChipWBRed();
    case CONTROL_WBBLUE:
      return c->GetChipWBBlue();
    case CONTROL_WBGREEN:
      return c->GetChipWBGreen();
    case CONTROL_GAMMA:
      return c->GetGamma();
    case CONTROL_GAIN:
      return c->GetChipGain();
    case CONTROL_OFFSET:
      return c->GetChipOffset();
    case CONTROL_EXPOSETIME:
      return c->GetChipExposeTime();
    case CONTROL_SPEED:
      return c->GetChipSpeed();
    case CONTROL_BITSMODE:
      return c->GetChipBitsMode();
    case CONTROL_USBTRAFFIC:
      return c->GetChipUSBTraffic();
    // Two ids answer with the same temperature reading.
    case CONTROL_COOLTEMP:
    case CAM_CHIPTEMPSENSOR:
      return c->GetChipCoolTemp(handle);
    case CONTROL_COOLPWM:
      return c->GetChipCoolPWM();
    case CONTROL_CFWPORT: {
      // Zeroed first, so a call that succeeds without writing gives 0, which differs from the code
      // of every digit.
      char status[64] = {};
      if (c->GetCFWStatus(handle, status) != 0) return kGetFail;
      // The wheel's position as a character code ('0' is 48).
      return static_cast<double>(static_cast<int8_t>(status[0]));
    }
    case CONTROL_COOLTARGETTEMP:
      return c->GetChipCoolTargetTemp();
    case CONTROL_GPS:
      // Read straight from the camera object's field, without a call on the camera.
      return static_cast<double>(c->isGPSOn);
    case CONTROL_AMPV:
      return c->GetAMPV();
    case CONTROL_VCAM:
      return c->GetVcamOnoff();
    case CONTROL_VIEWMODE:
      return c->GetCamViewModeStatus();
    case CAM_CFWSLOTSNUM:
      return static_cast<double>(c->GetCFWSlotsNum(handle));
    case CONTROL_DDR:
      return c->GetDDRBufferValue(handle);
    case CONTROL_LPMODE:
      return c->GetLPMode();
    case CONTROL_GUIDEMODE:
      return c->Gethvx5iiGuidePortOnoff();
    case CAM_DDRBUFFERCAP:
      return static_cast<double>(c->GeDDRBufferCap(handle));
    case CONTROL_EXTRAVALUE:
      return static_cast<double>(c->GetExtraControlValue());
    case CONTROL_ACTUALBITS:
      return c->GetControlValue55();
    case CONTROL_VALUE56:
      return c->GetControlValue56();
    case CONTROL_HUMIDITY: {
      // A sensor that writes nothing answers the failure value.
      double humidity = kGetFail;
      // The call's result is not looked at; the preset value alone tells the caller that nothing
      // was written.
      c->GetHumidity(handle, &humidity);
      return humidity;
    }
    case CONTROL_PRESSURE: {
      double pressure = kGetFail;
      c->GetPressure(handle, &pressure);
      return pressure;
    }
    case CONTROL_VACUUMPUMP:
      return c->GetVacuumPump();
    case CONTROL_CHAMBERCYCLEPUMP:
      return c->GetSensorChamberCyclePump();
    case CAM_Sensor_ULVO_Status:
      return static_cast<double>(c->sensorWorkingStatus);
    default:
      return kGetFail;
  }
}

// There is no ceiling on `id` here, unlike in the two functions above: the camera looks the number
// up itself and its result is passed on.
uint32_t GetHVXCCDParamMinMaxStep(hvxccd_handle* handle, CONTROL_ID id, double* min, double* max,
                                  double* step) {
  hvxccd_entry("GetHVXCCDParamMinMaxStep");
  const Camera_Call call(handle, Camera_Call::Check::opened);
  // The camera writes all three limits: each needs a place.
  if (!call.camera() || !min || !max || !step) return kFail;
  return call.camera()->GetControlMinMaxStepValue(id, min, max, step);
}
