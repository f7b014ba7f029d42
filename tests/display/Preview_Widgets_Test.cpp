// The two preview widgets under a real X display: the capture keys they forward and the pan
// offsets the canvas makes of mouse drags.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>

#include "Display_Test_Support.h"
#include "app/Capture_State.h"
#include "app/Ovx_SendEvent.h"
#include "display/qvGLCanvas.h"
#include "display/qvPanel_Preview.h"

namespace {

// Records the integer carried by each text event whose id is ID_DISPLAY_CONTROL, in order of
// arrival. Text events with another id leave the list unchanged, so a test sees exactly which key
// codes were forwarded.
class Key_Target : public wxFrame {
 public:
  Key_Target() : wxFrame(nullptr, wxID_ANY, "capture dialog") {
    Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
      if (e.GetId() == ID_DISPLAY_CONTROL) codes.push_back(e.GetInt());
    });
  }
  std::vector<int> codes;
};

class Preview_Widgets_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip returns from here with the window pointers still null, and gtest runs TearDown even
    // so, which is why it checks them.
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    frame = new wxFrame(nullptr, wxID_ANY, "preview widgets", wxDefaultPosition, wxSize(400, 300));
    const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0};
    // The canvas gets the addresses of the fixture's members, so a test steers it by writing
    // `state` and `pan_speed`. The frame is its parent and destroys it.
    canvas = new qvGLCanvas(frame, attributes, &state, &pan_speed);
    target = new Key_Target;
  }
  void TearDown() override {
    if (frame) frame->Destroy();
    if (target) target->Destroy();
    // wxWidgets defers deleting a destroyed top-level window until events are processed. Pumping
    // here lets the canvas go while the members it points to still exist.
    pump_events();
  }

  // Sends a key-down event to `window`; returns whether it was let go on (skipped).
  static bool press(wxWindow* window, int code, bool shift = false) {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = code;
    key.m_shiftDown = shift;
    key.SetEventObject(window);
    // ProcessEvent runs the handlers before it returns, so the skipped flag can be read from the
    // same event straight afterwards.
    window->GetEventHandler()->ProcessEvent(key);
    return key.GetSkipped();
  }

  // The button state is passed apart from the event type, so a motion event can be sent either as
  // a drag or as plain movement.
  void mouse(wxEventType type, int x, int y, bool left_down) {
    wxMouseEvent event(type);
    event.m_x = x;
    event.m_y = y;
    event.m_leftDown = left_down;
    event.SetEventObject(canvas);
    canvas->GetEventHandler()->ProcessEvent(event);
  }

  std::vector<int> posted() {
    // Queued events must be handled before the list is read. The list is not cleared, so a later
    // call also returns the earlier codes.
    pump_events();
    return target->codes;
  }

  Capture_State state;
  // This is an index into the speeds and not the divisor itself: index 1 divides by 5.
  int32_t pan_speed = 1;  // "Fast Pan"
  wxFrame* frame = nullptr;
  qvGLCanvas* canvas = nullptr;
  Key_Target* target = nullptr;
};

}  // namespace

TEST_F(Preview_Widgets_Test, ADragOfTheLargerImagePostsOffsetsScaledByThePanSpeed) {
  state.gl_image_larger = true;
  mouse(wxEVT_LEFT_DOWN, 50, 60, true);
  mouse(wxEVT_MOTION, 150, 60, true);
  EXPECT_FLOAT_EQ(state.gl_pan_x.load(), 20.0f) << "100 pixels at divisor 5";
  EXPECT_FLOAT_EQ(state.gl_pan_y.load(), 0.0f);
  EXPECT_TRUE(state.gl_pan_changed.load());

  // The offset is measured from where the drag began.
  state.gl_pan_changed = false;
  // From the press at (50, 60), x is (175 - 50) / 5 = 25 and y is (10 - 60) / 5 = -10. Measured
  // from the previous motion, x would be only 5.
  mouse(wxEVT_MOTION, 175, 10, true);
  EXPECT_FLOAT_EQ(state.gl_pan_x.load(), 25.0f);
  EXPECT_FLOAT_EQ(state.gl_pan_y.load(), -10.0f);

  struct Speed {
    int32_t index;
    float divisor;
  };
  // The distance of 75 gives a different result for each divisor from 1 to 25. Index 9 lies
  // outside the four speeds and gets the same divisor as index 1.
  for (const Speed s : {Speed{0, 1}, Speed{1, 5}, Speed{2, 15}, Speed{3, 25}, Speed{9, 5}}) {
    pan_speed = s.index;
    // A fresh press puts the start of the drag back to (0, 0) for each speed.
    mouse(wxEVT_LEFT_DOWN, 0, 0, true);
    mouse(wxEVT_MOTION, 75, 0, true);
    EXPECT_FLOAT_EQ(state.gl_pan_x.load(), 75.0f / s.divisor) << "speed index " << s.index;
  }
}

TEST_F(Preview_Widgets_Test, ADragWhileTheImageFitsOnlyFollowsThePointer) {
  state.gl_image_larger = false;
  mouse(wxEVT_LEFT_DOWN, 10, 10, true);
  mouse(wxEVT_MOTION, 90, 10, true);
  EXPECT_FALSE(state.gl_pan_changed.load());
  EXPECT_FLOAT_EQ(state.gl_pan_x.load(), 0.0f);
  // The last pointer position moved along: a drag once the image is larger starts there.
  state.gl_image_larger = true;
  // The drag now counts from x = 90, so 10 pixels / 5 = 2. Counted from the press at x = 10 it
  // would be 18.
  mouse(wxEVT_MOTION, 100, 10, true);
  EXPECT_FLOAT_EQ(state.gl_pan_x.load(), 2.0f);
  // Motion without a button held is no drag either.
  state.gl_pan_changed = false;
  mouse(wxEVT_MOTION, 300, 10, false);
  EXPECT_FALSE(state.gl_pan_changed.load());
}

TEST_F(Preview_Widgets_Test, TheCanvasForwardsOnlyTheCaptureKeysAndOnlyToATarget) {
  EXPECT_FALSE(press(canvas, 'C')) << "without a target the key is consumed";
  EXPECT_TRUE(posted().empty());

  canvas->set_key_target(target);
  EXPECT_FALSE(press(canvas, 'C', true)) << "C with Shift";
  EXPECT_FALSE(press(canvas, 'P'));
  EXPECT_FALSE(press(canvas, 'S'));
  EXPECT_TRUE(press(canvas, 'X')) << "other keys go on";
  EXPECT_TRUE(press(canvas, WXK_LEFT));
  // These are the codes of C, P and S. The single 67 shows that Shift does not change the code and
  // that the C pressed before the target was set is not delivered later.
  EXPECT_EQ(posted(), (std::vector<int>{67, 80, 83}));

  canvas->set_key_target(nullptr);
  press(canvas, 'S');
  EXPECT_EQ(posted().size(), 3u);
}

TEST_F(Preview_Widgets_Test, ThePanelConsumesEveryKeyAndForwardsTheCaptureKeys) {
  auto* panel = new qvPanel_Preview(frame);
  EXPECT_EQ(panel->GetName(), "panel");
  EXPECT_EQ(canvas->GetName(), "GLCanvas");
  EXPECT_FALSE(press(panel, 'C'));
  EXPECT_TRUE(posted().empty());
  panel->set_key_target(target);
  EXPECT_FALSE(press(panel, 'C'));
  // Unlike the canvas, which lets other keys go on, the panel consumes Q as well, yet Q is missing
  // from the codes expected below.
  EXPECT_FALSE(press(panel, 'Q'));
  EXPECT_FALSE(press(panel, 'S'));
  EXPECT_EQ(posted(), (std::vector<int>{67, 83}));
}

TEST_F(Preview_Widgets_Test, ThePanelHasANativeX11Window) {
  auto* panel = new qvPanel_Preview(frame);
  frame->Show();
  // The native id is polled while events run, because it need not exist as soon as Show returns.
  EXPECT_TRUE(pump_until([&] { return native_window_id(panel) != 0; }));
  EXPECT_EQ(native_window_id(nullptr), 0u);
}
