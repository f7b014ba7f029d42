#pragma once
// The OpenGL surface of the live preview. Besides being drawn on by the preview's display
// thread it forwards the capture keys C, P and S to a target window (the capture dialog)
// and turns mouse drags into pan offsets while the scaled image is larger than the canvas.
// Toolkit header: GUI code only.

#include <wx/glcanvas.h>

#include <cstdint>

struct Capture_State;

class qvGLCanvas : public wxGLCanvas {
 public:
  // `pan_speed` is the main window's pan-speed index (General.control_gl_pan_speed).
  qvGLCanvas(wxWindow* parent, const int* attributes, Capture_State* state,
             const int32_t* pan_speed);

  // Sets, or with null clears, the window that receives the capture keys.
  void set_key_target(wxWindow* target) { key_target_ = target; }

  // Pan divisor of a speed index: 0 "Maximum Speed" 1, 1 "Fast Pan" 5, 2 "Intermediate Pan"
  // 15, 3 "Slow Pan" 25, anything else 5.
  static float pan_divisor(int32_t index);

 private:
  void on_mouse_motion(wxMouseEvent& event);
  void on_left_down(wxMouseEvent& event);
  void on_key_down(wxKeyEvent& event);

  Capture_State* capture_state_;
  wxWindow* key_target_ = nullptr;
  int32_t last_x_ = 0, last_y_ = 0;
  const int32_t* pan_speed_;

  wxDECLARE_EVENT_TABLE();
};

// Key codes of the capture keys: C starts, P pauses or resumes, S stops a capture.
bool is_capture_key(int key_code);
