/*
 * Builds, inspects and photographs the program's windows for the tests. Primary_Window holds the
 * state, settings and mode that its frame is given pointers to, so these must outlast the frame.
 * The lookup helpers walk the widget tree and accept a null window, which lets their calls be
 * chained. save_screenshot draws a realized widget off screen again and again until the picture
 * settles. The rest prepare the settings for a full start and close the windows it opens.
 */
#include "Ui_Test_Support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/sizer.h>
#include <wx/splash.h>
#include <wx/tooltip.h>
#include <wx/valtext.h>
#include <wx/window.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "app/App_Font.h"
#include "app/Settings_File.h"
#include "support/Test_Home.h"

// With `show_frame` false the frame is made but not laid out, so a test can change the settings
// first and then call build() and show() itself, in that order.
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
  // wxWidgets deletes a top-level window later, from its event loop. Pumping here lets that happen
  // while the members the frame points to still exist.
  pump_events(std::chrono::milliseconds(30));
}

void Primary_Window::build() {
  frame->build_layout(&mode);
  frame->set_tooltips();
}

void Primary_Window::show() {
  frame->Show();
  pump_until([&] { return frame->IsShownOnScreen(); });
  // Laid out again once the frame is on the screen, then given time to draw.
  frame->Layout();
  pump_events(std::chrono::milliseconds(100));
}

// Searches a child's whole subtree before its next sibling, so of two controls with the same
// identifier the first in that order wins. `root` itself is never matched.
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
  // The two bracketed answers keep a missing validator, and one of another kind, apart from a
  // character list that is empty.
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

// The panel is two levels up: the button's parent lies between them.
wxWindow* group_panel_of(wxWindow* toggle_button) {
  return toggle_button && toggle_button->GetParent() ? toggle_button->GetParent()->GetParent()
                                                     : nullptr;
}

bool first_item_shown(wxSizer* sizer) {
  // The typed zero picks the overload that takes an index; a bare 0 could also be a null window or
  // sizer pointer.
  return sizer && sizer->GetItemCount() > 0 && sizer->GetItem(size_t{0})->IsShown();
}

namespace {

struct Pixbuf_Deleter {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Pixbuf_Deleter>;

// Draws the window's widget tree into an image of its own, so that other windows on the
// shared test display (test programs run side by side) cannot cover it.
Pixbuf grab(GtkWidget* widget) {
  // A widget without a size yet gives null, which the caller takes as a reason to try again.
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  if (width <= 0 || height <= 0) return nullptr;
  // This format has no alpha, so the pixbuf and the PNG made from it have three channels.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  // Pending drawing has to reach the surface before its pixels are read. The pixbuf is a copy, so
  // the surface can go afterwards.
  cairo_surface_flush(surface);
  Pixbuf pixbuf(gdk_pixbuf_get_from_surface(surface, 0, 0, width, height));
  cairo_surface_destroy(surface);
  return pixbuf;
}

std::string pixels_of(GdkPixbuf* pixbuf) {
  const auto* bytes = gdk_pixbuf_read_pixels(pixbuf);
  return std::string(reinterpret_cast<const char*>(bytes), gdk_pixbuf_get_byte_length(pixbuf));
}

bool one_colour(const std::string& pixels, int channels) {
  for (size_t i = size_t(channels); i + size_t(channels) <= pixels.size(); i += size_t(channels))
    if (pixels.compare(i, size_t(channels), pixels, 0, size_t(channels)) != 0) return false;
  return true;
}

}  // namespace

bool save_screenshot(wxWindow* window, const std::string& path) {
  if (!window || !window->GetHandle()) return false;
  window->Refresh();
  window->Update();
  GtkWidget* widget = window->GetHandle();
  if (!gtk_widget_get_realized(widget)) return false;
  // The toolkit draws when it gets round to it, later still on a loaded machine: the picture
  // is taken once two grabs in a row agree and show more than one colour.
  Pixbuf shot;
  // Starts empty, so the first grab never matches and at least two are taken.
  std::string previous;
  // Running out of time is no failure in itself: the last grab is saved, settled or not.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    pump_events(std::chrono::milliseconds(30));
    Pixbuf now = grab(widget);
    if (!now) continue;
    std::string pixels = pixels_of(now.get());
    // A window not drawn yet gives equal blank grabs, so equality alone would settle too early.
    const bool settled = pixels == previous && !one_colour(pixels, gdk_pixbuf_get_n_channels(now.get()));
    previous = std::move(pixels);
    shot = std::move(now);
    if (settled) break;
  }
  if (!shot) return false;
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(shot.get(), path.c_str(), "png", &error, nullptr);
  if (error) {
    ADD_FAILURE() << "screenshot " << path << ": " << error->message;
    g_error_free(error);
  }
  return saved;
}

void save_first_start_settings(const std::string& data_folder, bool version_check) {
  std::error_code ec;
  // The error code keeps a failed removal from throwing.
  std::filesystem::remove_all(test_home() + "/.Orvix", ec);
  User_Settings s;
  s.reset_defaults();
  // Set after the defaults, which could otherwise overwrite them.
  s.path = data_folder;
  s.version_check = version_check;
  Monitor_Settings m;
  Window_Settings w;
  save_main_settings(s, m, w);
}

void close_splash_screens() {
  // Destroy only queues a top-level window for deletion, so the list stays intact during the walk.
  for (wxWindow* tlw : wxTopLevelWindows)
    if (dynamic_cast<wxSplashScreen*>(tlw)) tlw->Destroy();
}

void close_main_window(wxWindow* window) {
  if (window && !wxTheApp->IsScheduledForDestruction(window)) window->Destroy();
}
