/*
 * Passes capture keys from the preview panel to a target window and looks up the X11 id of a
 * window for native drawing.
 */
#include "display/qvPanel_Preview.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "app/Ovx_SendEvent.h"
#include "display/qvGLCanvas.h"

// clang-format off
wxBEGIN_EVENT_TABLE(qvPanel_Preview, wxPanel)
  EVT_KEY_DOWN(qvPanel_Preview::on_key_down)
wxEND_EVENT_TABLE()
    // clang-format on

    qvPanel_Preview::qvPanel_Preview(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel") {}

void qvPanel_Preview::on_key_down(wxKeyEvent& event) {
  // Every key is consumed here; only the capture keys go on to the target.
  if (!key_target_) return;
  const int code = event.GetKeyCode();
  if (is_capture_key(code)) Ovx_SendEvent(key_target_).post_id_int(code, ID_DISPLAY_CONTROL);
}

unsigned long native_window_id(wxWindow* window) {
#ifdef GDK_WINDOWING_X11
  if (!window) return 0;
  GtkWidget* widget = window->GetHandle();
  if (!widget) return 0;
  // GTK gives a widget its GdkWindow only once it is realised, so a call made too early returns 0.
  // The X11 test is needed because a GTK built with X11 can still run on Wayland.
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return 0;
  return gdk_x11_window_get_xid(gdk_window);
#else
  (void)window;
  return 0;
#endif
}
