/*
 * Turns mouse and key input on the OpenGL preview into shared state and events. A left press or a
 * plain move stores a base position; dragging an image larger than the canvas writes the scaled
 * distance from that base into the capture state and raises a change flag. Capture keys are posted
 * to the key target.
 */
#include "display/qvGLCanvas.h"

#include "app/Capture_State.h"
#include "app/Ovx_SendEvent.h"

// clang-format off
wxBEGIN_EVENT_TABLE(qvGLCanvas, wxGLCanvas)
  EVT_MOTION(qvGLCanvas::on_mouse_motion)
  EVT_LEFT_DOWN(qvGLCanvas::on_left_down)
  EVT_KEY_DOWN(qvGLCanvas::on_key_down)
wxEND_EVENT_TABLE()
    // clang-format on

    bool is_capture_key(int key_code) {
  return key_code == 67 || key_code == 80 || key_code == 83;
}

qvGLCanvas::qvGLCanvas(wxWindow* parent, const int* attributes, Capture_State* state,
                       const int32_t* pan_speed)
    : wxGLCanvas(parent, wxID_ANY, attributes, wxDefaultPosition, wxDefaultSize,
                 wxFULL_REPAINT_ON_RESIZE, "GLCanvas"),
      capture_state_(state),
      pan_speed_(pan_speed) {}

float qvGLCanvas::pan_divisor(int32_t index) {
  switch (index) {
    case 0:
      return 1.0f;
    case 1:
      return 5.0f;
    case 2:
      return 15.0f;
    case 3:
      return 25.0f;
    default:
      return 5.0f;
  }
}

void qvGLCanvas::on_left_down(wxMouseEvent& event) {
  last_x_ = event.GetX();
  last_y_ = event.GetY();
  event.Skip();
}

void qvGLCanvas::on_mouse_motion(wxMouseEvent& event) {
  if (event.Dragging() && capture_state_ && capture_state_->gl_image_larger.load()) {
    // The offset is measured from where the drag began; the renderer adds each one up.
    const float divisor = pan_divisor(pan_speed_ ? *pan_speed_ : 1);
    // With speed index 1, a drag from x 100 to 160 gives 60 / 5 = 12; a null pan_speed_ also means
    // index 1.
    capture_state_->gl_pan_x = float(event.GetX() - last_x_) / divisor;
    capture_state_->gl_pan_y = float(event.GetY() - last_y_) / divisor;
    capture_state_->gl_pan_changed = true;
  } else {
    // Also reached while dragging an image that fits, so panning starts without a jump if it
    // outgrows the canvas.
    last_x_ = event.GetX();
    last_y_ = event.GetY();
  }
  event.Skip();
}

void qvGLCanvas::on_key_down(wxKeyEvent& event) {
  if (!key_target_) return;  // consumed
  const int code = event.GetKeyCode();
  if (!is_capture_key(code)) {
    event.Skip();
    return;
  }
  Ovx_SendEvent(key_target_).post_id_int(code, ID_DISPLAY_CONTROL);
}
