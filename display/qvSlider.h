#pragma once
// The program's sliders. `qvSlider` puts back a default value on a right click and announces
// it as a scroll event; `qvSlider64` carries 64-bit values (exposure times in camera units)
// on the toolkit's 32-bit slider by dividing them by a divisor. Toolkit header: GUI code only.

#include <wx/slider.h>

#include <cstdint>

class qvSlider : public wxSlider {
 public:
  // `forward_as_track` chooses the scroll event a right click posts: a thumb-track event
  // when set, a thumb-release event otherwise.
  qvSlider(wxWindow* parent, wxWindowID id, int value, int minimum, int maximum,
           bool forward_as_track);

  void set_default_value(int value) { default_value = value; }
  int get_default_value() const { return default_value; }
  bool forwards_as_track() const { return forward_as_track; }

 private:
  void on_right_down(wxMouseEvent& event);

  int32_t default_value = 0;
  bool forward_as_track;

  wxDECLARE_EVENT_TABLE();
};

class qvSlider64 : public wxSlider {
 public:
  qvSlider64(wxWindow* parent, wxWindowID id, int value, int minimum, int maximum);

  // A divisor below 1 is refused (logged; the divisor in force stays): nothing is ever
  // divided by zero and the direction of the range never flips.
  void set_divisor(int32_t value);
  int32_t get_divisor() const { return divisor; }
  // A range whose maximum exceeds the divisor is divided by it; any other is taken as it
  // is. Results beyond 32 bits are held to the 32-bit bounds.
  void set_range(int64_t minimum, int64_t maximum);
  void set_min(int64_t minimum);
  void set_max(int64_t maximum);
  void set_value(int64_t value);
  int64_t get_value() const;
  // 1 while values pass undivided, otherwise the divisor.
  int32_t get_scale() const { return direct ? 1 : divisor; }
  bool is_direct() const { return direct; }

 private:
  // The toolkit slider's value for a 64-bit one.
  int to_slider(int64_t value) const;

  int32_t divisor = 1;
  bool direct = false;
};
