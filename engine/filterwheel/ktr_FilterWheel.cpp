#include "engine/filterwheel/ktr_FilterWheel.h"

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/Log_Line.h"
#include "sdk/ktr/KFWWheelAPI.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Orvix {

namespace {

std::string info_name(const KFWInfo& info) {
  return std::string(info.WheelName, strnlen(info.WheelName, sizeof info.WheelName));
}

}  // namespace

ktr_FilterWheel::~ktr_FilterWheel() { close_quietly(); }

std::string ktr_FilterWheel::code_text(int code) {
  switch (code) {
    case 0: return "Success";
    case 1: return "Invalid Index";
    case 2: return "Invalid ID";
    case 3: return "Invalid Value";
    case 4: return "Filter Wheel Removed";
    case 5: return "Filter Wheel is Moving";
    case 7: return "General Error";
    case 9: return "Filter Wheel Closed";
    default: return "Filter wheel Jammed / Undefined Error";
  }
}

void ktr_FilterWheel::report_failure(const std::string& context, int code) {
  driver_error = context + ": " + code_text(code);
  log_line("FW: Error: " + driver_error, 31);
  throw std::runtime_error(driver_error);
}

void ktr_FilterWheel::close_quietly() noexcept {
  if (open_id) KFWClose(*open_id);
  open_id.reset();
}

void ktr_FilterWheel::discover() {
  const int n = KFWGetNum();
  const int count = n > 0 ? n : 0;
  set_wheel_names(std::vector<std::string>(size_t(count)));
  if (count == 0) throw std::runtime_error("No Filter Wheels Found");
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    int id = -1;
    const int r = KFWGetID(i, &id);
    if (r != KFW_Success) report_failure("Filter wheel initialisation error #1", r);
    KFWInfo info{};
    KFWGetProperty(id, &info);  // the name is filled whatever the wheel's state
    names.push_back(info_name(info));
  }
  set_wheel_names(std::move(names));
}

void ktr_FilterWheel::connect(int32_t wheel) {
  int id = -1;
  int r = KFWGetID(wheel, &id);
  if (r != KFW_Success) report_failure("Filter wheel connect error #1", r);
  if (open_id && *open_id != id) close_quietly();
  const bool was_open = open_id.has_value();
  r = KFWOpen(id);
  if (r != KFW_Success) report_failure("Filter wheel connect error #1", r);
  open_id = id;

  KFWInfo info{};
  const unsigned start = GetTickCount();
  r = KFWGetProperty(id, &info);
  while (r == KFW_Moving) {
    if (GetTickCount() - start >= wait_limit_ms) {
      r = KFW_ErrorState;
      break;
    }
    SleepMs(poll_interval_ms);
    r = KFWGetProperty(id, &info);
  }
  if (r != KFW_Success) {
    // What this call opened is not left open.
    if (!was_open) close_quietly();
    report_failure("Filter wheel connect error #2", r);
  }
  set_slots(static_cast<uint16_t>(info.SlotCount > 0 ? info.SlotCount : 0));
  wheel_id = id;
}

void ktr_FilterWheel::close() {
  if (!open_id) return;  // nothing open: a second close is harmless
  const int r = KFWClose(wheel_id);
  open_id.reset();
  if (r != KFW_Success) report_failure("Unable to close the filter wheel", r);
}

int32_t ktr_FilterWheel::move_to_position(int32_t slot) {
  if (slot < 0 || slot >= get_slot_count())
    throw std::runtime_error("Attempt to move the filter wheel to an invalid position.");
  const int r = KFWSetPosition(wheel_id, slot);
  if (r != KFW_Success) report_failure("Unable to move the filter wheel", r);
  return get_position();
}

int32_t ktr_FilterWheel::get_position() {
  const unsigned start = GetTickCount();
  for (;;) {
    int p = -1;
    const int r = KFWGetPosition(wheel_id, &p);
    if (r != KFW_Success) report_failure("Cannot get filter wheel position", r);
    if (p != -1) return p + 1;
    if (GetTickCount() - start >= wait_limit_ms)
      report_failure("Cannot get filter wheel position", KFW_ErrorState);
    SleepMs(poll_interval_ms);
  }
}

}  // namespace Orvix
