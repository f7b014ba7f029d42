#include "display/qvSlider.h"

#include <algorithm>
#include <limits>

#include "app/Log_Line.h"

namespace {

int clamp_to_int(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(qvSlider, wxSlider)
  EVT_RIGHT_DOWN(qvSlider::on_right_down)
wxEND_EVENT_TABLE()
// clang-format on

qvSlider::qvSlider(wxWindow* parent, wxWindowID id, int value, int minimum, int maximum,
                   bool forward_as_track)
    : wxSlider(parent, id, value, minimum, maximum, wxDefaultPosition, wxDefaultSize,
               wxSL_HORIZONTAL, wxDefaultValidator, "slider"),
      forward_as_track(forward_as_track) {}

void qvSlider::on_right_down(wxMouseEvent&) {
  SetValue(default_value);
  // Queued, so that the handlers (which read the value from the slider itself, not from the
  // event) run after the toolkit has finished with the click. The click is not passed on.
  auto* scroll = new wxScrollEvent(
      forward_as_track ? wxEVT_SCROLL_THUMBTRACK : wxEVT_SCROLL_THUMBRELEASE, GetId(), 0, 0);
  scroll->SetEventObject(this);
  GetEventHandler()->QueueEvent(scroll);  // the handler takes ownership
}

qvSlider64::qvSlider64(wxWindow* parent, wxWindowID id, int value, int minimum, int maximum)
    : wxSlider(parent, id, value, minimum, maximum, wxDefaultPosition, wxDefaultSize,
               wxSL_HORIZONTAL, wxDefaultValidator, "slider") {}

void qvSlider64::set_divisor(int32_t value) {
  if (value < 1) {
    log_line_value("[UI] Exposure slider: refused the divisor", value, 31);
    return;
  }
  divisor = value;
}

int qvSlider64::to_slider(int64_t value) const {
  return clamp_to_int(direct ? value : value / divisor);
}

void qvSlider64::set_range(int64_t minimum, int64_t maximum) {
  direct = !(divisor < maximum);
  SetRange(to_slider(minimum), to_slider(maximum));
}

void qvSlider64::set_min(int64_t minimum) { SetMin(to_slider(minimum)); }

void qvSlider64::set_max(int64_t maximum) { SetMax(to_slider(maximum)); }

void qvSlider64::set_value(int64_t value) { SetValue(to_slider(value)); }

int64_t qvSlider64::get_value() const {
  const int64_t value = GetValue();
  return direct ? value : value * divisor;
}
