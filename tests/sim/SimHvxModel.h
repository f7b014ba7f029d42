/*
 * Each override turns its call into text, appends it to one log through note(), and then answers
 * from a public field, a fixed number or the base class. Setters mostly share a shorter path,
 * noted(), which logs and returns the common answer. The mutex guards the log alone, so a test
 * sets the answer fields before other threads start calling. Tests read the log back through
 * calls(), called() and calls_of(), and empty it between steps with clear_calls().
 */
#pragma once
// A test model of an HVXCCD camera: an HVXBASE object that records every operation the flat
// API reaches, as "Name(arguments)", and answers from values a test sets. Connecting and
// disconnecting go through the real transport (so the camera opens its simulated device);
// every other recorded operation only records and answers.
//
// Header only: it lives beside the simulated devices and derives from the client's classes,
// which only the client's tests link.

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/hvxccd/src/HVXBASE.h"

namespace Sim {

class SimHvxModel : public HVXBASE {
 public:
  // Answers.
  std::map<uint32_t, uint32_t> functions;  // IsChipHasFunction per id; others 0xFFFFFFFF
  struct Range {
    double min = 0, max = 0, step = 0;
  };
  std::map<uint32_t, Range> ranges;  // GetControlMinMaxStepValue per id; others fail
  // One value serves noted(), SetStreamMode and GetHumidity, so a non-zero value makes all those
  // operations answer it at once, not a single chosen one.
  uint32_t answer = 0;               // what setters and the other operations answer
  uint32_t connect_answer = 0;       // non-zero: ConnectCamera fails without opening
  uint32_t chip_regs_answer = 0;
  bool image_buffers_fail = false;
  // Independent of cfw_status: GetCFWStatus writes the character even when this answer is
  // non-zero.
  uint32_t cfw_status_answer = 0;
  char cfw_status = '0';
  double cool_temp = -12.5;
  // When false, GetHumidity leaves the caller's variable as it was but still returns `answer`.
  bool humidity_writes = true;
  double humidity = 41.5;

  // Returns a copy, so a test can walk the list while other threads go on recording.
  std::vector<std::string> calls() const {
    std::scoped_lock lock(mutex_);
    return calls_;
  }
  // Compares the whole text, arguments included: after SetChipGain with 5, "SetChipGain(5)" is
  // found and "SetChipGain" is not.
  bool called(const std::string& call) const {
    std::scoped_lock lock(mutex_);
    for (const auto& c : calls_)
      if (c == call) return true;
    return false;
  }
  // The calls whose text starts with `name`.
  std::vector<std::string> calls_of(const std::string& name) const {
    std::scoped_lock lock(mutex_);
    std::vector<std::string> found;
    // A plain prefix test: "SetChipWB" gathers the red, blue and green calls together, and an
    // empty name gathers everything. End the name with "(" to keep longer names out.
    for (const auto& c : calls_)
      if (c.compare(0, name.size(), name) == 0) found.push_back(c);
    return found;
  }
  // Empties the log only; answers and fields stored by earlier setters keep their values.
  void clear_calls() {
    std::scoped_lock lock(mutex_);
    calls_.clear();
  }

  uint32_t ConnectCamera(libusb_device* device, hvxccd_handle** handle) override {
    note("ConnectCamera");
    // The attempt is already logged here, so a refused connection still shows in calls(), and
    // `handle` is left unwritten.
    if (connect_answer != 0) return connect_answer;
    return HVXBASE::ConnectCamera(device, handle);
  }
  uint32_t DisConnectCamera(hvxccd_handle* handle) override {
    note("DisConnectCamera");
    // The result is the base class's own; `answer` has no influence on it.
    return HVXBASE::DisConnectCamera(handle);
  }
  void InitCameraConstructParam() override { note("InitCameraConstructParam"); }
  uint32_t InitImageBuffers(uint32_t) override {
    note("InitImageBuffers");
    return image_buffers_fail ? 0xFFFFFFFF : 0;
  }
  uint32_t InitChipRegs(hvxccd_handle*) override {
    note("InitChipRegs");
    return chip_regs_answer;
  }
  void GetSensorWorkingStatus(hvxccd_handle*) override { note("GetSensorWorkingStatus"); }
  uint32_t IsChipHasFunction(CONTROL_ID id) override {
    note("IsChipHasFunction(" + std::to_string(id) + ")");
    const auto it = functions.find(id);
    return it == functions.end() ? 0xFFFFFFFF : it->second;
  }
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max,
                                     double* step) override {
    note("GetControlMinMaxStepValue(" + std::to_string(id) + ")");
    const auto it = ranges.find(id);
    // An unknown id returns before the three outputs are written, so the caller's values survive.
    // For a known id all three pointers must be valid, as none is checked.
    if (it == ranges.end()) return 0xFFFFFFFF;
    *min = it->second.min;
    *max = it->second.max;
    *step = it->second.step;
    return 0;
  }
  uint32_t SetStreamMode(hvxccd_handle*, uint8_t mode) override {
    note("SetStreamMode(" + std::to_string(mode) + ")");
    // Besides recording, the mode is stored, and this happens even when `answer` reports a
    // failure. SetGPSOn and SetAMPV store their values in the same way.
    streammode = mode;
    return answer;
  }
  // From SetStreamMode on, the handle parameter is ignored and left out of the text, so these
  // operations can be called without an open camera.
  uint32_t StopLiveExposure(hvxccd_handle*) override { return noted("StopLiveExposure"); }
  uint32_t CancelExposingAndReadout(hvxccd_handle*) override {
    return noted("CancelExposingAndReadout");
  }
  uint32_t StopRemainingTimesCount(hvxccd_handle*) override {
    return noted("StopRemainingTimesCount");
  }
  uint32_t SetRemainingExposeTime(hvxccd_handle*, double us) override {
    return noted("SetRemainingExposeTime(" + number(us) + ")");
  }
  uint32_t SetChipWBRed(hvxccd_handle*, double v) override {
    return noted("SetChipWBRed(" + number(v) + ")");
  }
  uint32_t SetChipWBBlue(hvxccd_handle*, double v) override {
    return noted("SetChipWBBlue(" + number(v) + ")");
  }
  uint32_t SetChipWBGreen(hvxccd_handle*, double v) override {
    return noted("SetChipWBGreen(" + number(v) + ")");
  }
  uint32_t SetChipGain(hvxccd_handle*, double v) override {
    return noted("SetChipGain(" + number(v) + ")");
  }
  uint32_t SetChipOffset(hvxccd_handle*, double v) override {
    return noted("SetChipOffset(" + number(v) + ")");
  }
  uint32_t SetChipExposeTime(hvxccd_handle*, double v) override {
    return noted("SetChipExposeTime(" + number(v) + ")");
  }
  // Integer arguments go through std::to_string and appear in full, without the rounding that
  // number() applies to doubles.
  uint32_t SetChipSpeed(hvxccd_handle*, uint32_t v) override {
    return noted("SetChipSpeed(" + std::to_string(v) + ")");
  }
  uint32_t SetChipBitsMode(hvxccd_handle*, uint32_t v) override {
    return noted("SetChipBitsMode(" + std::to_string(v) + ")");
  }
  uint32_t SetChipUSBTraffic(hvxccd_handle*, uint32_t v) override {
    return noted("SetChipUSBTraffic(" + std::to_string(v) + ")");
  }
  uint32_t DeChipRowNoise(hvxccd_handle*, uint32_t v) override {
    return noted("DeChipRowNoise(" + std::to_string(v) + ")");
  }
  uint32_t SetChipCoolPWM(hvxccd_handle*, double v) override {
    return noted("SetChipCoolPWM(" + number(v) + ")");
  }
  uint32_t SendOrder2CFW(hvxccd_handle*, char* order, uint32_t length) override {
    std::string bytes;
    // The order is taken as `length` raw bytes, not as a terminated string: "A1" with length 2 is
    // logged as "SendOrder2CFW(65,49)", and length 0 as "SendOrder2CFW()". The cast keeps bytes
    // from 128 up positive where char is signed.
    for (uint32_t i = 0; i < length; ++i)
      bytes += (i ? "," : "") + std::to_string(static_cast<uint8_t>(order[i]));
    return noted("SendOrder2CFW(" + bytes + ")");
  }
  uint32_t AutoTempControl(hvxccd_handle*, double v) override {
    return noted("AutoTempControl(" + number(v) + ")");
  }
  uint32_t SetGPSOn(hvxccd_handle*, uint8_t on) override {
    isGPSOn = on;
    return noted("SetGPSOn(" + std::to_string(on) + ")");
  }
  uint32_t SetAMPV(hvxccd_handle*, double v) override {
    camampv = v;
    return noted("SetAMPV(" + number(v) + ")");
  }
  uint32_t SetDDR(hvxccd_handle*, double v) override { return noted("SetDDR(" + number(v) + ")"); }
  uint32_t SetGuideModeOnOff(hvxccd_handle*, double v) override {
    return noted("SetGuideModeOnOff(" + number(v) + ")");
  }
  uint32_t SetVacuumPump(hvxccd_handle*, uint8_t v) override {
    // std::to_string promotes the uint8_t to int, so 1 is logged as the digit "1" and not as a
    // control character.
    return noted("SetVacuumPump(" + std::to_string(v) + ")");
  }
  uint32_t SetChamberCyclePump(hvxccd_handle*, uint8_t v) override {
    return noted("SetChamberCyclePump(" + std::to_string(v) + ")");
  }
  double GetChipCoolTemp(hvxccd_handle*) override {
    note("GetChipCoolTemp");
    return cool_temp;
  }
  uint32_t GetCFWStatus(hvxccd_handle*, char* buffer) override {
    note("GetCFWStatus");
    // Writes a single character and no terminator, so a caller that reads the buffer as a string
    // must have zeroed it first.
    buffer[0] = cfw_status;
    return cfw_status_answer;
  }
  uint32_t GetCFWSlotsNum(hvxccd_handle*) override {
    note("GetCFWSlotsNum");
    // Unsigned this is 4294967280, while a caller that narrows it to a signed 32-bit number gets
    // -16.
    return 0xFFFFFFF0;
  }
  uint32_t GetHumidity(hvxccd_handle*, double* value) override {
    note("GetHumidity");
    if (humidity_writes) *value = humidity;
    return answer;
  }
  // The output is never written, so the caller keeps its own value whatever the answer.
  uint32_t GetPressure(hvxccd_handle*, double*) override { return noted("GetPressure"); }
  double GetDDRBufferValue(hvxccd_handle*) override {
    note("GetDDRBufferValue");
    return 3.0;
  }
  uint32_t GetExtraControlValue() override {
    note("GetExtraControlValue");
    return 4000000000u;
  }
  double GetVacuumPump() override {
    note("GetVacuumPump");
    return 1.0;
  }
  double GetSensorChamberCyclePump() override {
    note("GetSensorChamberCyclePump");
    return 3.0;
  }
  void DumpMembers() override { note("DumpMembers"); }

 private:
  // %g keeps six significant digits and drops trailing zeros: -12.5 gives "-12.5", but 1500000
  // gives "1.5e+06". Expected texts must use this form, and values that differ only beyond the
  // sixth digit look alike in the log.
  static std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }
  // Takes the mutex itself, and std::mutex is not recursive, so it must not be called with the
  // lock already held.
  void note(const std::string& call) {
    std::scoped_lock lock(mutex_);
    calls_.push_back(call);
  }
  uint32_t noted(const std::string& call) {
    note(call);
    return answer;
  }

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace Sim
