#include "Ui_Test_Support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/sizer.h>
#include <wx/tooltip.h>
#include <wx/valtext.h>
#include <wx/window.h>

#include <chrono>

#include "app/App_Font.h"

Primary_Window::Primary_Window(int32_t preview_mode, bool show_frame, wxSize screen)
    : mode(preview_mode) {
  settings.reset_defaults();
  // A fixed start size unless a test asks for another.
  settings.start_size_auto = false;
  frame = new Orvix_Primary_UI("Orvix Capture (test)", &state, &settings);
  frame->set_screen_size(screen);
  if (show_frame) {
    build();
    show();
  }
}

Primary_Window::~Primary_Window() {
  if (frame) frame->Destroy();
  pump_events(std::chrono::milliseconds(30));
}

void Primary_Window::build() {
  frame->build_layout(&mode);
  frame->set_tooltips();
}

void Primary_Window::show() {
  frame->Show();
  pump_until([&] { return frame->IsShownOnScreen(); });
  frame->Layout();
  pump_events(std::chrono::milliseconds(100));
}

wxWindow* find_control(wxWindow* root, int id) {
  if (!root) return nullptr;
  for (wxWindow* child : root->GetChildren()) {
    if (child->GetId() == id) return child;
    if (wxWindow* found = find_control(child, id)) return found;
  }
  return nullptr;
}

std::string tooltip_of(wxWindow* window) {
  if (!window || !window->GetToolTip()) return "";
  return narrow(window->GetToolTip()->GetTip());
}

std::string validator_chars(wxWindow* window) {
  auto* validator = window ? dynamic_cast<wxTextValidator*>(window->GetValidator()) : nullptr;
  if (!validator) return "(none)";
  if (!validator->HasFlag(wxFILTER_INCLUDE_CHAR_LIST)) return "(not a character list)";
  std::string chars = narrow(validator->GetCharIncludes());
  for (const wxString& s : validator->GetIncludes()) chars += narrow(s);
  return chars;
}

std::vector<wxWindow*> descendants(wxWindow* root) {
  std::vector<wxWindow*> out;
  if (!root) return out;
  for (wxWindow* child : root->GetChildren()) {
    out.push_back(child);
    for (wxWindow* w : descendants(child)) out.push_back(w);
  }
  return out;
}

wxWindow* group_panel_of(wxWindow* toggle_button) {
  return toggle_button && toggle_button->GetParent() ? toggle_button->GetParent()->GetParent()
                                                     : nullptr;
}

bool first_item_shown(wxSizer* sizer) {
  return sizer && sizer->GetItemCount() > 0 && sizer->GetItem(size_t{0})->IsShown();
}

bool save_screenshot(wxWindow* window, const std::string& path) {
  if (!window || !window->GetHandle()) return false;
  window->Refresh();
  window->Update();
  pump_events(std::chrono::milliseconds(150));
  GdkWindow* gdk_window = gtk_widget_get_window(window->GetHandle());
  if (!gdk_window) return false;
  const int width = gdk_window_get_width(gdk_window);
  const int height = gdk_window_get_height(gdk_window);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_window, 0, 0, width, height);
  if (!pixbuf) return false;
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
  if (error) {
    ADD_FAILURE() << "screenshot " << path << ": " << error->message;
    g_error_free(error);
  }
  g_object_unref(pixbuf);
  return saved;
}
