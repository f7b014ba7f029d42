/*
 * Lets the user choose a camera, then a pixel format, then a resolution, and hands the chosen
 * camera's processor to the caller. The constructor builds the controls, makes the processors for
 * the families in the table, then counts and lists their cameras; each selection handler works on
 * the chosen processor and fills the next control. A position in the camera box is an index into
 * entries, so the two are always cleared and filled together. Results go out through the pointers
 * given to the constructor. Connecting releases one processor to the caller and destroys the rest;
 * cancelling destroys them all and hands back null.
 */
#include "ui/UI__Camera_Connection.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/gbsizer.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/strconv.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "app/App_Font.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Settings_File.h"
#include "app/Text_Routines.h"
#include "app/Text_Routines_wx.h"
#include "camera/Cam_Processor.h"
#include "camera/Camera_Types.h"
#include "ui/UI__DSLR_Output_Formats.h"
#include "ui/options/UI__CustomResolution.h"

namespace {

using Orvix::Cam_Processor;

// The event table finds its handlers by these values, so each must stay unique within the dialog.
enum Control_Id {
  id_camera_choice = 10000,
  id_format_choice = 10001,
  id_resolution_choice = 10002,
  id_libuvc_check = 10003,
  id_monitor_check = 10004,
  id_cancel_button = 10005,
  id_connect_button = 10006,
};

// Once-only notice flags used here.
enum Notice : size_t {
  // The values are indexes into notice_flags, not plain labels: changing one ties its notice to a
  // different flag.
  notice_ktr_usb2 = 1,
  notice_hvx = 2,
  notice_dfk = 3,
  notice_rgb24 = 7,
  notice_dslr_manual = 10,
  notice_uvc_monitor = 11,
  notice_picam = 12,
};

// The count failure box is shown once per program run, whatever dialog meets the failure.
bool count_failure_shown = false;

// Stands in the SDK field and in the format and resolution boxes while a camera is being opened.
const char* const connecting_text = "Connecting, please wait...";
// Goes into the camera box as an ordinary item but has no partner in entries, which is why
// on_camera_selected checks no_cameras before doing anything.
const char* const no_cameras_text = "No Cameras Found";

// Shared by the KTR USB2 and HVX notices in on_connect, each of which puts its own first sentence
// in front.
const char* const usb_settings_text =
    "Please take care with the USB settings as these can cause significant dropped frames or "
    "even cause the camera to go offline.\n\nIf you are using the Orvix's connection monitor "
    "and the camera goes offline it will reinitialise and continue from the point of failure";

// A narrow text from a camera or its driver, in the locale's multibyte encoding. A name the
// locale cannot convert (a UTF-8 name under the C locale, say) is taken as UTF-8, and failing
// that byte for byte, so that no camera is ever listed without its name.
wxString locale_text(const std::string& narrow) {
  // Leaving here for empty input lets the steps below read an empty result as a failed conversion.
  if (narrow.empty()) return wxString();
  wxString text(narrow.c_str(), wxConvLibc);
  if (text.empty()) text = wxString::FromUTF8(narrow);
  // Each byte becomes one character, so this step cannot fail: the byte 0xE9 becomes U+00E9.
  if (text.empty()) text = wxString::From8BitData(narrow.c_str(), narrow.size());
  return text;
}

std::string narrow_text(const wxString& text) {
  // The buffer's data may be null, and a std::string must not be built from a null pointer, so
  // that case gives an empty string.
  const wxScopedCharBuffer buffer = text.mb_str(wxConvLibc);
  return buffer.data() ? std::string(buffer.data(), buffer.length()) : std::string();
}

void error_box(wxWindow* parent, const std::string& text, Dialog_Icon icon = Dialog_Icon::error,
               const std::string& caption = "Error") {
  dialogs().message_box({caption, text, icon, Dialog_Buttons::ok, parent});
}

void notice(size_t flag, const std::string& text, const std::string& caption, wxWindow* parent) {
  show_notice_once(notice_flags[flag], text, caption, 1, parent);
}

// The rate text of the status list: rates are read as unsigned 16-bit values.
std::string rate_text(uint16_t rate, uint16_t kind) {
  // Tested before the rate itself, so a DSLR shows "N/A fps" even if its processor reports an
  // ordinary number.
  if (kind == Orvix::kind_dslr) return "N/A fps";
  if (rate == 65535) return kind == Orvix::kind_morane ? "N/A fps" : "Undefined";
  // 9999 is a marker and not a speed: 9998 would still print as "9998 fps".
  if (rate == 9999) return "Unknown fps";
  return std::to_string(rate) + " fps";
}

}  // namespace

// The window's close box and the Cancel button both end in cancel(), through two overloads of
// on_cancel. Opening the camera list is an event of its own, separate from picking an item in it.
wxBEGIN_EVENT_TABLE(UI__Camera_Connection, wxDialog)
  EVT_CLOSE(UI__Camera_Connection::on_cancel)
  EVT_BUTTON(id_cancel_button, UI__Camera_Connection::on_cancel)
  EVT_BUTTON(id_connect_button, UI__Camera_Connection::on_connect)
  EVT_CHECKBOX(id_monitor_check, UI__Camera_Connection::on_monitor_toggled)
  EVT_COMBOBOX_DROPDOWN(id_camera_choice, UI__Camera_Connection::on_camera_dropdown)
  EVT_COMBOBOX(id_camera_choice, UI__Camera_Connection::on_camera_selected)
  EVT_CHOICE(id_format_choice, UI__Camera_Connection::on_format_selected)
  EVT_CHOICE(id_resolution_choice, UI__Camera_Connection::on_resolution_selected)
  EVT_CHECKBOX(id_libuvc_check, UI__Camera_Connection::on_libuvc_toggled)
wxEND_EVENT_TABLE()

UI__Camera_Connection::UI__Camera_Connection(const wxString& title,
                                             Cam_Processor** processor_out_in,
                                             int32_t* startup_delay_out_in,
                                             int32_t* monitor_class_out_in,
                                             bool* monitor_enabled_out_in, bool* cancelled_out_in,
                                             Camera_Family_Table families_in)
    : Closing_Dialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      processor_out(processor_out_in),
      cancelled_out(cancelled_out_in),
      monitor_enabled_out(monitor_enabled_out_in),
      monitor_class_out(monitor_class_out_in),
      startup_delay_out(startup_delay_out_in),
      families(std::move(families_in)) {
  // The toolkit keeps one handler per image type; a second dialog adds none.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);

  // Loaded ahead of build_layout, because the build methods hand these fonts to the controls as
  // they create them.
  font_small = load_app_font(8, wxFONTFAMILY_DEFAULT, false);
  font_normal = load_app_font(9, wxFONTFAMILY_DEFAULT, false);
  font_fixed = load_app_font(8, wxFONTFAMILY_MODERN, false);

  // The order matters: discover_cameras clears and fills controls that build_layout creates, and
  // it counts cameras through the processors that create_processors makes.
  build_layout();
  create_processors();
  discover_cameras();
  log_line("[CONENCT] Connect UI Constructed", 33);
}

UI__Camera_Connection::~UI__Camera_Connection() {
  log_line("[CONENCT] Connect UI Destroyed", 34);
}

// ---- Layout ----

void UI__Camera_Connection::build_layout() {
  // The panels come first because the three build methods below use them as parents for their
  // controls.
  camera_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  options_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  status_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  build_camera_row();
  build_options_grid();
  build_status_list();

  monitor_check->Enable();
  monitor_check->SetValue(monitor_enabled_out && *monitor_enabled_out);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(camera_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
  sizer->Add(options_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
  sizer->Add(status_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
  // Tab order follows creation order, so making the buttons after the panels puts them last when
  // moving through the dialog by keyboard.
  build_buttons();
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(connect_button, 1, wxEXPAND | wxRIGHT, 5);
  buttons->Add(cancel_button, 1, wxEXPAND);
  sizer->Add(buttons, 0, wxEXPAND | wxALL, 5);

  // Nothing has been chosen yet. Connect becomes available at the end of a successful
  // select_resolution.
  connect_button->Disable();
  // ChangeValue sets the text without sending a text event, unlike SetValue.
  startup_delay_text->ChangeValue("0");
  SetSizer(sizer);
  // Fitted to its contents, so that the status list is never squeezed to nothing.
  sizer->SetSizeHints(this);
  Layout();
  Centre();
}

void UI__Camera_Connection::build_camera_row() {
  // The labels are children of the panel, which deletes them with itself, so no member needs to
  // keep them.
  auto label = [this](const char* text) {
    auto* l = new wxStaticText(camera_panel, wxID_ANY, text);
    l->SetFont(font_small);
    return l;
  };
  // A combo box reports when its list drops down, which wxChoice does not, and on_camera_dropdown
  // needs that event to refresh the list. The read-only style keeps the user from typing a name
  // that has no entry.
  camera_choice = new wxComboBox(camera_panel, id_camera_choice, wxEmptyString,
                                 wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                 wxCB_READONLY | wxCB_DROPDOWN);
  camera_choice->SetFont(font_normal);
  camera_choice->SetMinSize(wxSize(325, 28));
  camera_choice->SetMaxSize(wxSize(-1, 28));
  sdk_text = new wxTextCtrl(camera_panel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                            wxDefaultSize, wxTE_READONLY);
  sdk_text->SetFont(font_small);
  sdk_text->SetMinSize(wxSize(28, 28));
  sdk_text->SetMaxSize(wxSize(-1, 28));
  libuvc_check = new wxCheckBox(camera_panel, id_libuvc_check,
                                "Don't show libuvc devices (see tooltip)");
  libuvc_check->SetFont(font_small);
  // Ticked before the first discovery runs, so family 1 stays out of the list until the user
  // clears the box. Setting the value in code sends no event, so this does not start a discovery.
  libuvc_check->SetValue(true);
  libuvc_check->SetToolTip(
      "Libuvc is an alternative driver for Video4Linux UVC cameras.\n\nHowever, for Libuvc to "
      "function correctly, you must have a udev rule in place for the camera. If the udev rule "
      "is not in place, the camera will show as 'Access Denied' in the drop down box.\n\nThe "
      "camera maker's web site explains how to install the udev rule for your camera.");

  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* row1 = new wxBoxSizer(wxHORIZONTAL);
  row1->Add(label("Camera:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  row1->Add(camera_choice, 1, wxEXPAND);
  column->Add(row1, 0, wxEXPAND | wxBOTTOM, 3);
  auto* row2 = new wxBoxSizer(wxHORIZONTAL);
  row2->Add(label("Active SDK:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  row2->Add(sdk_text, 1, wxEXPAND);
  column->Add(row2, 0, wxEXPAND | wxBOTTOM, 3);
  column->Add(libuvc_check, 0, wxEXPAND | wxTOP | wxBOTTOM, 3);
  // This outer sizer exists to put a margin of 5 pixels around the column.
  auto* border = new wxBoxSizer(wxVERTICAL);
  border->Add(column, 1, wxEXPAND | wxALL, 5);
  camera_panel->SetSizer(border);
}

void UI__Camera_Connection::build_options_grid() {
  auto label = [this](const char* text) {
    auto* l = new wxStaticText(options_panel, wxID_ANY, text);
    l->SetFont(font_small);
    return l;
  };
  format_choice = new wxChoice(options_panel, id_format_choice);
  format_choice->SetFont(font_small);
  format_choice->SetMinSize(wxSize(-1, 28));
  format_choice->SetMaxSize(wxSize(-1, 28));
  resolution_choice = new wxChoice(options_panel, id_resolution_choice);
  resolution_choice->SetFont(font_small);
  resolution_choice->SetMinSize(wxSize(-1, 28));
  resolution_choice->SetMaxSize(wxSize(-1, 28));
  // Read as text by on_connect, which turns it into a number there; nothing reacts to typing in
  // between.
  startup_delay_text = new wxTextCtrl(options_panel, wxID_ANY, "0", wxDefaultPosition,
                                      wxDefaultSize, 0, number_validator(false));
  startup_delay_text->SetFont(font_small);
  startup_delay_text->SetMinSize(wxSize(-1, 28));
  startup_delay_text->SetMaxSize(wxSize(-1, 28));
  startup_delay_text->SetToolTip(
      "Some cameras take longer to initialise. If your camera is not working correctly then "
      "try increasing the startup delay.\n\nThe value is in seconds and zero means no delay.");
  monitor_check = new wxCheckBox(options_panel, id_monitor_check, "Camera Connection Monitor");
  monitor_check->SetFont(font_small);
  monitor_check->SetToolTip(
      "The connection monitor function constantly monitors the health of the camera "
      "connection and if it goes offline the software will attempt to reinitialise the camera "
      "without losing the current settings.");

  auto* grid = new wxGridBagSizer(0, 0);
  // A spacer of no size occupies row 0, so the visible rows start at 1.
  grid->Add(0, 0, wxGBPosition(0, 0));
  grid->Add(label("Format:"), wxGBPosition(1, 0), wxDefaultSpan,
            wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  grid->Add(format_choice, wxGBPosition(1, 1), wxGBSpan(1, 2), wxEXPAND | wxBOTTOM, 3);
  grid->Add(label("Resolution:"), wxGBPosition(2, 0), wxDefaultSpan,
            wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  grid->Add(resolution_choice, wxGBPosition(2, 1), wxGBSpan(1, 2), wxEXPAND | wxBOTTOM, 3);
  grid->Add(label("Startup Delay:"), wxGBPosition(3, 0), wxDefaultSpan,
            wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP, 3);
  auto* delay = new wxBoxSizer(wxHORIZONTAL);
  delay->Add(startup_delay_text, 1, wxEXPAND);
  delay->Add(label("Seconds"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
  grid->Add(delay, wxGBPosition(3, 1), wxGBSpan(1, 2), wxEXPAND);
  grid->Add(monitor_check, wxGBPosition(4, 0), wxGBSpan(1, 2), wxTOP, 5);
  // Column 1 takes the extra width when the dialog is widened, and the controls that span columns
  // 1 and 2 grow with it.
  grid->AddGrowableCol(1);
  auto* border = new wxBoxSizer(wxVERTICAL);
  border->Add(grid, 1, wxEXPAND | wxALL, 5);
  options_panel->SetSizer(border);
}

void UI__Camera_Connection::build_status_list() {
  status_list = new wxListBox(status_panel, wxID_ANY);
  // A fixed-width font keeps the colons of "Camera :", "Stream :" and "FPS    :" in one column.
  status_list->SetFont(font_fixed);
  status_list->SetMinSize(wxSize(-1, 150));
  auto* border = new wxBoxSizer(wxVERTICAL);
  border->Add(status_list, 1, wxEXPAND | wxALL, 5);
  status_panel->SetSizer(border);
}

// Creates the buttons without placing them; build_layout puts them in a sizer afterwards. Their
// parent is the dialog itself, not one of the panels.
void UI__Camera_Connection::build_buttons() {
  connect_button = new wxButton(this, id_connect_button, "&Connect");
  connect_button->SetFont(font_normal);
  connect_button->SetMinSize(wxSize(-1, 28));
  connect_button->SetMaxSize(wxSize(-1, 28));
  // The default button answers the Enter key, so Enter connects once the button is enabled.
  connect_button->SetDefault();
  cancel_button = new wxButton(this, id_cancel_button, "C&ancel");
  cancel_button->SetFont(font_normal);
  cancel_button->SetMinSize(wxSize(-1, 28));
  cancel_button->SetMaxSize(wxSize(-1, 28));
}

// One attempt is made per family, and a failure is logged without stopping the loop. The slot of a
// family that fails, or that has no make function, stays null, so code that takes a processor from
// the array has to test it.
void UI__Camera_Connection::create_processors() {
  for (int code = 0; code < camera_family_count; ++code) {
    const Camera_Family_Row& row = families[static_cast<size_t>(code)];
    if (!row.make) continue;
    try {
      processors[static_cast<size_t>(code)] = row.make();
    } catch (const std::exception& e) {
      log_line("[CONNECT] Error instantiating camera class " + std::to_string(code) + " " +
                   e.what(),
               31);
    }
  }
}

// An out-of-range family gives null, just like a family whose processor could not be made, so a
// caller needs one test for both cases.
Cam_Processor* UI__Camera_Connection::processor_slot(Camera_Family family) const {
  return family < camera_family_count ? processors[family].get() : nullptr;
}

// select_camera sets selected_family before it opens the camera, so a processor returned here may
// be one whose opening failed.
Cam_Processor* UI__Camera_Connection::chosen_processor() const {
  if (selected_family < 0 || selected_family >= camera_family_count) return nullptr;
  return processors[static_cast<size_t>(selected_family)].get();
}

// ---- Handlers ----

void UI__Camera_Connection::on_uncaught(const char* text) {
  error_box(this, text, Dialog_Icon::exclamation);
}

void UI__Camera_Connection::on_cancel(wxCommandEvent&) { cancel(); }
void UI__Camera_Connection::on_cancel(wxCloseEvent&) { cancel(); }

void UI__Camera_Connection::cancel() {
  destroy_all_processors();
  *cancelled_out = true;
  // Every processor is gone: the caller must not be left holding one of them.
  *processor_out = nullptr;
  log_line("[CONNECT] UI Cancelled, all objects destroyed", 34);
  // Comes last, after the processors are destroyed and the results are written, so nothing in the
  // dialog is used once it has been told to end.
  end_and_destroy();
}

void UI__Camera_Connection::on_monitor_toggled(wxCommandEvent&) {
  // Clearing the tick needs no confirmation, and class 0 has no notice to show, so both leave at
  // once.
  if (!monitor_check->GetValue() || *monitor_class_out == 0) return;
  // If the notice is not accepted the tick is taken back. SetValue sends no event, so this handler
  // is not entered again.
  if (!connection_monitor_notice(*monitor_class_out)) monitor_check->SetValue(false);
}

// Opening the list counts and lists the cameras afresh, which also empties the format and
// resolution boxes. The catch keeps an exception from leaving the event handler.
void UI__Camera_Connection::on_camera_dropdown(wxCommandEvent&) {
  try {
    discover_cameras();
  } catch (...) {
    on_uncaught("Uncaught Exception while discovering cameras.\n\nPlease contact the software developer");
  }
}

void UI__Camera_Connection::on_camera_selected(wxCommandEvent&) {
  // The "No Cameras Found" item can be picked like any other but leads to no camera.
  if (no_cameras) return;
  try {
    select_camera();
  } catch (...) {
    on_uncaught("Uncaught Exception while running camera select.\n\nPlease contact the software developer");
  }
}

void UI__Camera_Connection::on_format_selected(wxCommandEvent&) {
  try {
    select_format();
  } catch (...) {
    on_uncaught("Uncaught Exception while running camera format select.\n\nPlease contact the software developer");
  }
}

void UI__Camera_Connection::on_resolution_selected(wxCommandEvent&) {
  try {
    select_resolution();
  } catch (...) {
    on_uncaught("Uncaught Exception while running resolution select.\n\nPlease contact the software developer");
  }
}

// count_all_cameras reads the tick, so listing everything again is enough to hide or show family
// 1. Any format and resolution already chosen are cleared too.
void UI__Camera_Connection::on_libuvc_toggled(wxCommandEvent&) { discover_cameras(); }

// ---- Discovery ----

void UI__Camera_Connection::discover_cameras() {
  // select_camera sets selected_entry once a camera has been opened and its formats listed. Until
  // then there are no mode lists to free.
  if (selected_entry != -1 && *processor_out) {
    try {
      (*processor_out)->free_mode_lists();
    } catch (const std::exception&) {
      error_box(this, "Error\n\nUnable to deactivate previously selected camera. The system may now be unstable");
    }
  }
  camera_choice->Clear();
  resolution_choice->Clear();
  format_choice->Clear();
  // The lists are gone: a connection needs a camera, format and resolution chosen again.
  connect_button->Disable();
  // Must finish before the listing loop, because list_family takes the number of cameras from
  // family_counts and does not ask the processor for it.
  count_all_cameras();
  log_line("[CONNECT] Populating camera drop-down box", 37);
  // Cleared along with the camera box: select_camera uses the box position as an index into this
  // list, so an old entry left here would make it open the wrong camera.
  entries.clear();
  for (Camera_Family family : camera_listing_order) list_family(family);

  // IsListEmpty asks about the items. On a combo box a plain IsEmpty is ambiguous, as it could
  // also mean the text field.
  if (camera_choice->IsListEmpty()) {
    camera_choice->Append(no_cameras_text);
    no_cameras = true;
  } else {
    no_cameras = false;
  }
  // The rows go in from the top, because set_status_line ignores a row that lies beyond the end of
  // the list.
  set_status_line("System Ready", 0, true);
  set_status_line("-----> Active Devices Found: " + std::to_string(listed_total), 1, false);
  set_status_line("Click the drop down box to refresh.", 2, false);
}

// Fills family_counts for every family and resets listed_total, which list_family then adds to. A
// family that fails counts as zero and does not stop the others.
void UI__Camera_Connection::count_all_cameras() {
  listed_total = 0;
  bool failed = false;
  std::string error;
  // UVC first, then the codes in order.
  std::array<Camera_Family, camera_family_count> order{};
  // Swaps the first two codes and leaves the rest alone, giving 1, 0, 2, 3 and so on.
  order[0] = 1;
  order[1] = 0;
  for (int code = 2; code < camera_family_count; ++code)
    order[static_cast<size_t>(code)] = static_cast<Camera_Family>(code);
  for (Camera_Family family : order) {
    const Camera_Family_Row& row = families[family];
    uint16_t count = 0;
    if (family == 1 && libuvc_check->GetValue()) {
      count = 0;  // hidden: the library is not asked
    } else if (row.placeholder) {
      // A placeholder family is never asked for a count, so it keeps the zero set above.
      if (!processors[family])
        log_line("[CONNECT] Object is null, returning zero during camera count operation", 31);
    } else {
      count = count_family(family, failed, error);
    }
    // Written for zero as well, so that a count from an earlier discovery cannot survive a
    // refresh.
    family_counts[family] = count;
  }
  // Each failure overwrites the text of the one before, so when several families fail the box
  // shows the last message; the log has them all.
  if (failed && !count_failure_shown) {
    count_failure_shown = true;
    error_box(this, error);
  }
}

// Returns 0 both for a family that cannot be asked and for one whose count throws. The failed flag
// is set here but never cleared, so after the loop it tells the caller whether any family threw.
uint16_t UI__Camera_Connection::count_family(Camera_Family family, bool& failed,
                                             std::string& error) {
  Cam_Processor* processor = processor_slot(family);
  const Camera_Family_Row& row = families.at(family);
  if (!processor || !row.count || !row.name) {
    log_line("[CONNECT] Object is null, returning zero during camera count operation", 31);
    return 0;
  }
  try {
    return static_cast<uint16_t>(row.count(*processor));
  } catch (const std::exception& e) {
    error = e.what();
    failed = true;
    log_line("[CONNECT] The application was unable to count all cameras for this class: " +
                 replace_all(e.what(), "\n\n", false),
             31);
    return 0;
  }
}

void UI__Camera_Connection::list_family(Camera_Family family) {
  if (family >= camera_family_count) return;
  const Camera_Family_Row& row = families[family];
  const uint16_t count = family_counts[family];
  const wxString label = wxString::FromUTF8(row.label);
  Cam_Processor* processor = processors[family].get();
  // Counts the items that really reached the box. If a family reports 3 cameras and reading the
  // third name throws, the total grows by 2, matching what the user sees.
  int32_t appended = 0;
  try {
    for (uint16_t i = 0; i < count; ++i) {
      std::string name;
      if (row.placeholder) {
        name = "Not Implemented";
      } else {
        // Caught by the handler below, so a missing processor is reported in the same way as a
        // driver error.
        if (!processor || !row.name) throw std::runtime_error("Internal error, no camera processor");
        name = row.name(*processor, i);
      }
      // Converted to wide characters before cleaning, so that stripping works on whole characters
      // and cannot cut a multibyte one in half.
      std::wstring cleaned = locale_text(name).ToStdWstring();
      strip_unprintable(cleaned);
      // A camera named "Cam A" in a family labelled "X" appears as "Cam A ( X )".
      camera_choice->Append(wxString(cleaned) + " ( " + label + " )");
      // Added right after its item, which keeps both at the same position. This holds because the
      // box is created without sorting.
      entries.push_back({family, i});
      ++appended;
    }
    log_line_value("[CONNECT] " + row.label + " Count is = ", count, 37);
    listed_total += count;
  } catch (const std::exception& e) {
    error_box(this, row.label + ": Initialisation problem\n\n" + e.what());
    log_line("[CONNECT] " + row.label + ": Initialisation problem: " + e.what(), 37);
    listed_total += appended;
  }
}

// Inserts a line and does not replace one: text already at that row moves down. That is why a
// caller writing a new set of lines passes clear_first with row 0.
void UI__Camera_Connection::set_status_line(const wxString& text, int row, bool clear_first) {
  status_list->SetFont(font_fixed);
  if (clear_first) status_list->Clear();
  // A row equal to the line count appends. After a clear and one insert, row 1 is accepted and row
  // 2 is dropped.
  if (row >= 0 && static_cast<unsigned>(row) <= status_list->GetCount())
    status_list->Insert(text, static_cast<unsigned>(row));
}

// ---- Selection ----

void UI__Camera_Connection::select_camera() {
  log_line("[CONNECT] Camera selection routine started", 37);
  // Starts again from the caller's setting, because an earlier camera with monitor class 3 to 5
  // may have cleared the tick.
  monitor_check->SetValue(*monitor_enabled_out);
  monitor_check->Enable();
  format_choice->Enable();
  resolution_choice->Enable();
  connect_button->Disable();

  // Still points to the camera chosen before this one, which is closed before another is opened.
  // Picking the same camera twice also goes through this close.
  if (*processor_out) (*processor_out)->close_camera();

  const int position = camera_choice->GetSelection();
  // With nothing selected the position is -1. The upper bound covers an item that has no entry.
  if (position < 0 || static_cast<size_t>(position) >= entries.size()) return;
  const Camera_List_Entry entry = entries[static_cast<size_t>(position)];
  Cam_Processor* processor = processor_slot(entry.family);
  // The range test also protects the lookup in families below, which does no checking of its own.
  if (entry.family >= camera_family_count || !processor) {
    error_box(this, "An error occurred while initialising your camera, no processor defined");
    return;
  }
  const Camera_Family_Row& row = families[entry.family];

  *processor_out = processor;
  // Set before the camera is opened, because show_connection_error finds the processor through it
  // if the opening fails.
  selected_family = entry.family;
  selected_index = entry.index;
  processor->set_camera_kind(row.camera_kind);
  // Each choice starts from "supported", so no class sticks from an earlier camera.
  *monitor_class_out = 2;
  // A fixed rule can be applied at once. The ktr_usb rule depends on the camera itself, so it
  // waits until the camera is open.
  if (row.monitor_rule == Monitor_Rule::fixed) *monitor_class_out = row.monitor_class;
  switch (entry.family) {
    case 5:
      // Counted on selection, before the opening, so an attempt that then fails counts too.
      ++hvx_selections;
      break;
    case 6:
    case 7: {
      const int code = ask_morane_sensor_type();
      if (row.set_colour_mode) row.set_colour_mode(*processor, code);
      break;
    }
    case 8:
      notice(notice_dslr_manual,
             "In order to have maximum control of DSLR cameras, the camera must be set in Manual "
             "mode. Other settings may work but some controls might not be available to Orvix "
             "Capture.\n\nAperture priority and Auto modes are not recommended for long exposure "
             "because the long exposure countdown indicator has no way of knowing the exposure "
             "length.\n\nYou must set the DSLR camera mode before connection.",
             "Information", this);
      break;
    case 12:
      // select_format reads this to leave out its RGB24 warning, as the notice below says RGB is
      // the one format implemented for this camera.
      picam_selected = true;
      notice(notice_picam,
             "Support for the PiCamera is experimental and not yet complete.\n\nCurrently, only "
             "an RGB pixel format has been implemented and there are limited resolutions with "
             "limited frame rates.\n\nAdditional functionality and optimisations are pending "
             "implementation.",
             "Information", this);
      break;
    default:
      break;
  }
  log_line("[CONENCT] Instantiating " + row.label + " subsystem", 37);

  try {
    sdk_text->SetValue(connecting_text);
    format_choice->Append(connecting_text);
    format_choice->SetSelection(0);
    resolution_choice->Append(connecting_text);
    resolution_choice->SetSelection(0);
    // Repaints now. The calls below run on the same thread, and no paint event is handled until
    // they return.
    Update();

    // The camera is opened before anything is asked of it, and build_format_list runs last because
    // the loop below reads the list it makes. A throw from any of these skips straight to the
    // catch.
    processor->open_camera(entry.index);
    processor->query_capabilities();
    processor->set_camera_index(entry.index);
    processor->build_format_list();

    format_choice->Clear();
    resolution_choice->Clear();
    for (uint16_t i = 0; i < processor->get_format_count(); ++i)
      format_choice->Append(locale_text(processor->get_format_name(i)));
    // Nothing is preselected, so the user must pick a format, and that event is what fills the
    // resolution box.
    format_choice->SetSelection(wxNOT_FOUND);
    // Recorded after the steps that can fail in opening the camera and listing its formats, since
    // discover_cameras takes it as the sign that there are mode lists to free.
    selected_entry = position;
    sdk_text->SetValue(locale_text(processor->get_sdk_version_text()));
    set_status_line("Camera: " + locale_text(processor->get_camera_name()), 0, true);

    // Asked of the camera just opened, not of the one the family listed last.
    if (row.monitor_rule == Monitor_Rule::ktr_usb && !processor->is_usb3_camera())
      *monitor_class_out = 4;
    if (hvx_selections > 1)
      error_box(this,
                "You have selected a HVX camera twice.\n\nThere is currently a bug in the HVX SDK "
                "which could causes the stream not to start.\n\nIf after connection Orvix Capture "
                "say 'Initialising, please wait', then restart the software and make sure that "
                "you do no select the camera twice.",
                Dialog_Icon::exclamation, "Warning");
    // Classes 3 to 5 start with the monitor off. A KTR camera that is not USB3 has just been given
    // class 4, so its tick is cleared; the user can set it again, which brings up the notice in
    // on_monitor_toggled.
    if (*monitor_class_out >= 3 && *monitor_class_out <= 5) monitor_check->SetValue(false);
  } catch (const std::exception& e) {
    show_connection_error(e.what(), "Camera Initialisation Error");
    // Frees whatever lists were built before the failure. The processor stays in place as the
    // chosen one, and the next selection closes it.
    processor->free_mode_lists();
  }
}

// The answer is returned unchanged, and select_camera passes it to the family's set_colour_mode
// before opening the camera.
int UI__Camera_Connection::ask_morane_sensor_type() {
  const int code = dialogs().sensor_type_box(
      {"Information",
       "It is not always possible to accurately determine if some Morane cameras have a colour "
       "sensor.\n\nPlease specify sensor type by clicking the appropriate button below. 'AUTO' "
       "will attempt to interrogate the camera for the correct mode and should work in most "
       "cases.\n\nNOTE: An incorrect answer could cause Orvix to malfunction.",
       Dialog_Icon::question, Dialog_Buttons::ok, this});
  log_line("[CONNECT] Morane colour mode is ", 37);
  return code;
}

void UI__Camera_Connection::select_format() {
  // Done first, so that every way out of this method leaves Connect disabled until a resolution is
  // picked for the new format.
  connect_button->Disable();
  const int position = format_choice->GetSelection();
  Cam_Processor* processor = chosen_processor();
  if (position == wxNOT_FOUND || !processor) return;
  try {
    resolution_choice->Clear();
    // The box was filled in the processor's own order from 0, so the position serves directly as
    // the format index. The format has to be set before the resolution list is built and read.
    processor->select_pixel_format(position);
    processor->build_resolution_list();
    const uint16_t kind = processor->get_camera_kind();
    for (uint16_t i = 0; i < processor->get_resolution_count(); ++i) {
      uint16_t width = 0, height = 0;
      processor->get_resolution(i, width, height);
      // For a DSLR the size 640 x 480 is shown by name and not as numbers. The item keeps its
      // place, so positions still match the processor's list.
      if (kind == Orvix::kind_dslr && width == 640 && height == 480)
        resolution_choice->Append("Camera Native");
      else
        resolution_choice->Append(std::to_string(width) + " x " + std::to_string(height));
    }
    if (format_choice->GetString(static_cast<unsigned>(position)).StartsWith("RGB24") &&
        !picam_selected && kind != Orvix::kind_zeltek)
      notice(notice_rgb24,
             "RGB24 should never be used for deep sky imaging.\n\nRGB24 is an 8-bit format which "
             "is debayered internally by the camera manufacturer's debayering algorithms.\n\nIt "
             "is recommended that you use RAW8 for 8-bit captures (specifically for solar system "
             "imaging) or RAW16 for deep sky imaging.\n\nIf you use RAW8 or RAW16, you can still "
             "produce RGB data by selecting 'Debayer FULL' from the 'Debayer Mode' option after "
             "connection.",
             "Information", this);
    // Added after the listed sizes, so its position equals the resolution count: with 5 sizes, at
    // positions 0 to 4, it sits at 5. select_resolution recognises it by that, so no other item
    // may be added before or after it.
    if (kind == Orvix::kind_ktr || kind == Orvix::kind_hvxccd || kind == Orvix::kind_zeltek)
      resolution_choice->Append("Custom Resolution");
    resolution_choice->SetSelection(wxNOT_FOUND);
    set_status_line("Camera: " + locale_text(processor->get_camera_name()), 0, true);
    set_status_line("Stream: " + locale_text(processor->get_format_compression(position)), 1,
                    false);
    // Kept for select_resolution and on_connect, which use this number and do not read the format
    // box again.
    format_index = static_cast<uint16_t>(position);
  } catch (const std::exception& e) {
    show_connection_error(e.what(), "Unable to initialise selected camera.");
    return;
  }
  processor->set_pixel_format_name(processor->get_format_name(position));
}

void UI__Camera_Connection::select_resolution() {
  const int position = resolution_choice->GetSelection();
  Cam_Processor* processor = chosen_processor();
  if (position == wxNOT_FOUND || !processor) {
    connect_button->Disable();
    return;
  }
  try {
    uint16_t width = 0, height = 0;
    // Positions below the count are sizes from the processor's list; the one after them is "Custom
    // Resolution", whose size is asked for in a dialog.
    if (position < processor->get_resolution_count()) {
      processor->get_resolution(position, width, height);
    } else {
      // Starts as true, so a dialog that ends without changing it counts as cancelled.
      bool cancelled = true;
      // Carries pointers to the locals above, which is valid because the modal call returns before
      // they go out of scope.
      Custom_Resolution_Request request{"Custom Resolution", processor, &width, &height,
                                        &cancelled};
      dialogs().show_modal_request(
          "UI__CustomResolution",
          [&request] {
            return (new UI__CustomResolution(wxString::FromUTF8(request.title),
                                             request.processor, request.width, request.height,
                                             request.cancelled))
                ->ShowModal();
          },
          &request);
      // Giving up leaves the processor's frame size untouched, and Connect stays off until a
      // resolution is selected.
      if (cancelled) {
        connect_button->Disable();
        return;
      }
    }
    // Comes before the rate is read, so that max_frame_rate is asked with the new size already
    // set.
    processor->set_frame_size(width, height, 1);
    const uint16_t kind = processor->get_camera_kind();
    // The cast turns a value of -1 into 65535, which rate_text shows as "Undefined", or as "N/A
    // fps" for a Morane camera. A value of 30 gives "30 fps".
    const std::string rate = rate_text(static_cast<uint16_t>(processor->max_frame_rate()), kind);
    set_status_line("Camera : " + locale_text(processor->get_camera_name()), 0, true);
    set_status_line("Stream : " + locale_text(processor->get_format_compression(format_index)),
                    1, false);
    set_status_line("FPS    : " + rate, 2, false);
  } catch (const std::exception& e) {
    show_connection_error(e.what(), "Unable to initialise selected camera.");
    // A size the camera did not take cannot be connected.
    resolution_choice->SetSelection(wxNOT_FOUND);
    connect_button->Disable();
    return;
  }
  // The one place that enables Connect, reached after the processor has accepted the size.
  connect_button->Enable();
  // For a custom size this is the resolution count itself, one past the last listed size.
  // on_connect passes it on as it stands.
  resolution_index = static_cast<uint16_t>(position);
}

// Joins title and text into one message. For a DSLR a blank line separates them; for other
// cameras, or when no processor is chosen, advice to check the connection goes in between.
void UI__Camera_Connection::show_connection_error(const std::string& text,
                                                  const std::string& title) {
  Cam_Processor* processor = chosen_processor();
  const bool dslr = processor && processor->get_camera_kind() == Orvix::kind_dslr;
  const std::string separator =
      dslr ? "\n\n"
           : "\n\nPlease check the camera connection and then restart the software. The "
             "specific error message is detailed below.\n\n";
  error_box(this, title + separator + text, Dialog_Icon::error, "Connection Error");
}

// ---- Connect ----

void UI__Camera_Connection::on_connect(wxCommandEvent&) {
  // Without a processor there is nothing to connect, and the dialog simply stays open.
  Cam_Processor* processor = chosen_processor();
  if (!processor) return;
  try {
    processor->set_resolution_selection(resolution_index);
    processor->set_format_selection(format_index);
    *cancelled_out = false;

    // Empty or non-numeric text gives 0, meaning no delay. The clamp matters where long is 64 bits
    // wide: 3000000000 would not fit the caller's field and becomes 2147483647.
    const long delay = std::strtol(narrow_text(startup_delay_text->GetValue()).c_str(), nullptr, 10);
    *startup_delay_out = static_cast<int32_t>(
        std::clamp<long>(delay, std::numeric_limits<int32_t>::min(),
                         std::numeric_limits<int32_t>::max()));

    // Runs before the notices and the output format dialog, so the chosen processor is the only
    // one alive while they are shown.
    destroy_other_processors();

    switch (selected_family) {
      case 0:
      case 1:
      case 2:
        // Compares the first three characters. A shorter or empty name simply differs and gets the
        // general UVC notice, so one of the two notices is requested, never both.
        if (processor->get_camera_name().compare(0, 3, "DFx") == 0)
          notice(notice_dfk,
                 "You are connecting to a Imaging Source DFK camera.\n\nIf this camera is "
                 "connected to a USB3 port then YUYV will not work correctly.\n\nSome modern "
                 "laptop computers only have a xHCI USB controller. These computers present a "
                 "problem for this camera even if it is plugged into a USB2 port.\n\nIt is "
                 "recommended that you only use to the camera's bayer mode.\n\nThe camera "
                 "maker's web site has more information about this camera on Linux.",
                 "Notice", this);
        else
          notice(notice_uvc_monitor,
                 "Due to problems with some UVC drivers, the connection monitor does not always "
                 "work correctly.\n\nIf the camera becomes disconnected and the connection "
                 "monitor attempts to reinitialise the camera, Orvix could lockup or fail to "
                 "reinitialise the camera.\n\nThis problem only exists on entry level webcams. "
                 "You can disable the connection monitor from the 'Options' drop-down menus",
                 "Notice", this);
        break;
      case 4:
        if (!processor->is_usb3_camera())
          notice(notice_ktr_usb2,
                 std::string("You are connecting to a KTR USB2 camera.\n\n") + usb_settings_text +
                     "\n\nThe camera maker's web site explains how to use USB2 KTR cameras with "
                     "Linux.",
                 "Notice", this);
        break;
      case 5:
        notice(notice_hvx, std::string("You are connecting to a HVX camera.\n\n") + usb_settings_text,
               "Notice", this);
        break;
      case 8: {
        // Format index 1 is passed as "JPEG" and every other index as "RAW". The dialog receives
        // the caller's pointer, which select_camera pointed at the chosen processor.
        Dslr_Output_Request request{processor_out, format_index == 1 ? "JPEG" : "RAW"};
        int result = 1;
        try {
          result = dialogs().show_modal_request(
              "UI__DSLR_Output_Formats",
              [&request] {
                // The dialog deletes itself once it has ended.
                return (new UI__DSLR_Output_Formats(request.processor,
                                                    wxString::FromUTF8(request.format)))
                    ->ShowModal();
              },
              &request);
        } catch (const std::exception& e) {
          error_box(this, std::string("Camera Connection Error.\n\n") + e.what(),
                    Dialog_Icon::exclamation);
          return;
        }
        // A result of 1 stops the connection and leaves this dialog open. The processor has not
        // been released yet, so the array still owns it.
        if (result == 1) return;
        break;
      }
      default:
        break;
    }

    // The last call on the camera before it is handed over. If it throws, the caller's monitor
    // setting is not written and the dialog stays open with the error shown.
    processor->update_binning_levels();
    *monitor_enabled_out = monitor_check->GetValue();
  } catch (const std::exception& e) {
    show_connection_error(e.what(), "Camera Connection Error");
    return;
  } catch (...) {
    show_connection_error("Unknown error", "Camera Connection Error");
    return;
  }

  // The caller owns the chosen processor from here on.
  *processor_out = processors[static_cast<size_t>(selected_family)].release();
  // By now every slot is empty, since the others were reset and the chosen one was released, so
  // ending the dialog cannot free the processor the caller has received.
  end_and_destroy();
}

void UI__Camera_Connection::destroy_other_processors() {
  log_line("[CONENCT] Connect complete, destroying unneeded objects", 34);
  // Without a valid selection nothing is destroyed, because the loop would otherwise find no code
  // to spare and empty every slot.
  if (selected_family >= 0 && selected_family < camera_family_count) {
    for (int code = 0; code < camera_family_count; ++code)
      if (code != selected_family) processors[static_cast<size_t>(code)].reset();
  }
  log_line("[CONENCT] Unneeded objects destroyed", 34);
}

void UI__Camera_Connection::destroy_all_processors() {
  // Fixes the order of destruction: codes ascend, except that 7 comes after 10. Each code must
  // appear exactly once. If a family is added and this list is not extended, the missing place is
  // filled with 0, and the new processor is not destroyed here.
  static constexpr std::array<int, camera_family_count> order = {0, 1, 2,  3,  4,  5,  6,  8,
                                                                 9, 10, 7, 11, 12, 13, 14, 15};
  // Resetting an empty slot does nothing, so families that were never made, or were already
  // destroyed by on_connect, need no test.
  for (int code : order) processors[static_cast<size_t>(code)].reset();
}
