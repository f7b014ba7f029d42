// The capture dialog's window: construction, layout, the binding of its controls to the
// user settings, the idle summary and closing. Runs are in Capture_Dialog_Run.cpp, the
// filter and motion rows in Capture_Dialog_Rows.cpp.

#include "ui/capture/UI__Capture_Dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/App_Font.h"
#include "app/Build_Info.h"
#include "app/Capture_State.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Ovx_Events.h"
#include "app/Ovx_SendEvent.h"
#include "app/OvxTimer.h"
#include "app/Settings_File.h"
#include "app/Text_Routines.h"
#include "app/Text_Routines_wx.h"
#include "app/User_Settings.h"
#include "camera/Cam_Processor.h"
#include "display/qvStaticText.h"
#include "engine/FilterWheel_Engine.h"
#include "engine/Motion_Settings.h"
#include "engine/capture/Video_Engine.h"
#include "ui/Save_Options.h"
#include "ui/capture/Capture_Dialog_Texts.h"
#include "ui/capture/Capture_Option_Dialogs.h"

// Builds an event table entry for a timer event. The cast makes the compiler reject a handler
// whose signature differs from the typedef below, which may come second because the macro is
// expanded only in the table.
#define EVT_OVX_TIMER(id, func) \
  wx__DECLARE_EVT1(OVX_TIMER_EVENT, id, wxEVENT_HANDLER_CAST(Ovx_TimerEventFunction, func))
typedef void (wxEvtHandler::*Ovx_TimerEventFunction)(Ovx_TimerEvent&);

using D = UI__Capture_Dialog;

// Messages of the capture thread and the main window arrive as text-changed events whose id
// is the message code.
wxBEGIN_EVENT_TABLE(UI__Capture_Dialog, wxFrame)
  EVT_CLOSE(D::on_close)
  EVT_CHOICE(D::id_format, D::on_format_choice)
  EVT_CHOICE(D::id_mode, D::on_mode_choice)
  EVT_CHOICE(D::id_filter, D::move_filter)
  EVT_CHOICE(D::id_dslr, D::on_dslr_choice)
  EVT_CHOICE(D::id_motion, D::on_motion_choice)
  EVT_BUTTON(D::id_start, D::start_capture)
  EVT_BUTTON(D::id_stop, D::stop_capture)
  EVT_BUTTON(D::id_pause, D::toggle_pause)
  EVT_BUTTON(D::id_advanced, D::on_advanced)
  EVT_BUTTON(D::id_avi_options, D::on_avi_options)
  EVT_BUTTON(D::id_ser_options, D::on_ser_options)
  EVT_BUTTON(D::id_fits_options, D::on_fits_options)
  EVT_BUTTON(D::id_run_options, D::on_run_options)
  EVT_BUTTON(D::id_name_filters, D::on_name_filters)
  EVT_BUTTON(D::id_close, D::on_close_button)
  EVT_BUTTON(D::id_unused, D::on_unused_button)
  EVT_BUTTON(D::id_motion_setup, D::on_motion_setup)
  EVT_TEXT(D::id_prefix, D::on_prefix_text)
  EVT_TEXT(D::id_index, D::on_index_text)
  EVT_DIRPICKER_CHANGED(D::id_folder, D::on_folder_changed)
  EVT_CHECKBOX(D::id_timestamp, D::on_timestamp_check)
  EVT_OVX_TIMER(D::id_timer, D::on_timer)
  EVT_TEXT(ID_WARNING_TEXT, D::on_warning)
  EVT_TEXT(ID_CAPTURE_ERROR_TEXT, D::on_capture_error)
  EVT_TEXT(ID_LIVE_VIEW_FAILED, D::on_capture_reset)  // 1000007: the main window's reset
  EVT_TEXT(ID_CAPTURE_FINISHED, D::on_run_finished)
  EVT_TEXT(ID_CAPTURE_FRAME_COUNT, D::on_frames_saved)
  EVT_TEXT(ID_DROPPED_FRAMES, D::on_dropped_count)
  EVT_TEXT(ID_DROPPED_FRAMES_QUESTION, D::on_dropped_frames_question)
  EVT_TEXT(ID_DISPLAY_CONTROL, D::on_preview_key)  // 1000041: a key on the preview
  EVT_TEXT(ID_MAIN_TO_CAPTURE_DIALOG, D::on_summary_refresh)
wxEND_EVENT_TABLE()

namespace {

constexpr uint16_t kind_morane = 3;
// A camera of this kind gets the choice between raw and converted output, and is refused the
// timelapse mode.
constexpr uint16_t kind_dslr = 4;

// The std::string settings hold UTF-8 while the controls hold wxString, so text crosses between
// them through this pair. Bytes that are not valid UTF-8 come out as an empty string.
wxString utf8(const std::string& text) { return wxString::FromUTF8(text); }
std::string narrow(const wxString& text) { return std::string(text.utf8_str()); }

}  // namespace

// The static lives as long as the program, so every dialog opened in one session shares the flag.
// Callers change it through the returned reference, and it is true again at the next program
// start.
bool& UI__Capture_Dialog::completion_notice_flag() {
  static bool shown = true;
  return shown;
}

// Takes the engine's events, builds the controls and then asks the start-up questions. settings
// and capture_state are used unchecked, and capture_state again in the destructor, so both must be
// valid and outlive the window; engine, wheel and processor may be absent. The format list stays
// empty until setup_save_format is called.
UI__Capture_Dialog::UI__Capture_Dialog(wxWindow* parent, const wxString& title,
                                       User_Settings* settings_, Capture_State* state,
                                       Engine_Holder holder, Orvix::FilterWheel_Engine* wheel,
                                       Orvix::Cam_Processor* processor_, uint16_t width,
                                       uint16_t height, uint16_t channels, uint16_t kind,
                                       bool wheel_connected_, Answer_Queue* replies,
                                       int32_t units_per_ms, wxEvtHandler* events)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxRESIZE_BORDER |
                  wxSTAY_ON_TOP,
              "capture_dialog"),
      settings(settings_),
      capture_state(state),
      engine_holder(std::move(holder)),
      filter_wheel(wheel),
      processor(processor_),
      main_events(events),
      reply_queue(replies),
      camera_kind(kind),
      frame_width(width),
      frame_height(height),
      colour_channels(channels),
      exposure_units(units_per_ms > 0 ? units_per_ms : 1),
      wheel_connected(wheel_connected_ && wheel != nullptr) {
  log_line("[CAPTURE] Initialising capture system", 37);
  // Read before any format is applied. apply_output_format falls back to this value for 16-bit
  // formats other than SER, and the destructor writes it back.
  saved_16bit_map = capture_state->mapping_16bit.load();
  if (Orvix::Video_Engine* e = engine()) e->set_capture_event_target(this);
  timer = std::make_unique<OvxTimer>(this, id_timer);
  font = load_app_font(8, wxFONTFAMILY_DEFAULT, false);
  grid_font = load_app_font(8, wxFONTFAMILY_TELETYPE, false);

  build_layout();

  // The flag takes the opposite of what program_box returns, so a true result silences this
  // question from then on. The answer itself arrives separately through the last argument.
  if (capture_state->raw_bayer.load() && capture_state->output_mode.load() != 2 &&
      notice_flags[8]) {
    // Starts as no, so a box that leaves the answer untouched does not switch the main window's
    // mode.
    Dialog_Answer answer = Dialog_Answer::no;
    notice_flags[8] = !dialogs().program_box(
        {"Information", capture_text::undebayered, Dialog_Icon::question,
         Dialog_Buttons::yes_no, this},
        4, answer);
    if (answer == Dialog_Answer::yes) {
      // Handled at once, so that the main window has switched before any run starts.
      Ovx_SendEvent(main_window()).process_id_int(1, ID_CAPTURE_DIALOG_MODE);
    }
  }
  // Same flag scheme as above. With a single OK button the answer carries no information, so only
  // the returned value is used.
  if (capture_state->roi_supported.load() && notice_flags[4]) {
    Dialog_Answer answer = Dialog_Answer::ok;
    notice_flags[4] = !dialogs().program_box(
        {"Information", capture_text::roi_nudge, Dialog_Icon::information, Dialog_Buttons::ok,
         this},
        1, answer);
  }

  start_button->SetDefault();
  auto_minimise_box->SetValue(settings->auto_minimise);
  log_line("[CAPTURE] Capture system initialised", 37);
}

UI__Capture_Dialog::~UI__Capture_Dialog() {
  // The timer names this window as its receiver, so it is ended first, before the rest of the
  // window is torn down.
  timer->shutdown();
  timer->stop();
  // No event of the capture thread may reach a destroyed window.
  if (Orvix::Video_Engine* e = engine()) {
    e->set_capture_event_target(nullptr);
    e->set_motion_dialog_target(nullptr);
  }
  // The mapping goes back to what it was when the dialog opened, whatever was stored there in the
  // meantime.
  capture_state->mapping_16bit.exchange(saved_16bit_map);
}

// A receiver handed to the constructor takes precedence; without one the messages go to the parent
// window.
wxEvtHandler* UI__Capture_Dialog::main_window() const {
  return main_events ? main_events : static_cast<wxEvtHandler*>(GetParent());
}

void UI__Capture_Dialog::post(int32_t code) { Ovx_SendEvent(main_window()).post_id(code); }
void UI__Capture_Dialog::post_int(int32_t value, int32_t code) {
  Ovx_SendEvent(main_window()).post_id_int(value, code);
}

// The old timer is stopped before the move destroys it. The replacement must not be null, because
// the destructor uses the timer unchecked.
void UI__Capture_Dialog::replace_timer(std::unique_ptr<OvxTimer> replacement) {
  timer->stop();
  timer = std::move(replacement);
}

// ---- Layout ----

void UI__Capture_Dialog::build_layout() {
  // Every row is created for every camera, and the optional ones are shown or hidden near the end.
  // The panel deletes the controls made on it and, after SetSizer, the sizers too, which is why
  // plain new is enough here.
  auto* panel = new wxPanel(this);
  panel->SetFont(font);
  top_sizer = new wxBoxSizer(wxVERTICAL);
  // A width of -1 leaves that size to the toolkit, while the fixed height keeps buttons, lists and
  // entries in one row equally tall.
  const wxSize tall(-1, 28);
  auto label = [&](const char* text) {
    auto* l = new qvStaticText(panel, wxID_ANY, text, false);
    l->set_font(font);
    return l;
  };
  auto button = [&](int id, const char* text) {
    auto* b = new wxButton(panel, id, wxEmptyString, wxDefaultPosition, tall);
    b->SetFont(font);
    b->SetLabel(text);
    return b;
  };
  auto choice = [&](int id) {
    auto* c = new wxChoice(panel, id, wxDefaultPosition, tall);
    c->SetFont(font);
    return c;
  };

  // Naming.
  {
    auto* block = new wxBoxSizer(wxVERTICAL);
    qvStaticText* labels[3] = {label("Path:"), label("Object:"), label("Index:")};
    folder_picker = new wxDirPickerCtrl(panel, id_folder, wxEmptyString, "Select a directory",
                                        wxDefaultPosition, tall, wxDIRP_DIR_MUST_EXIST);
    auto* row1 = new wxBoxSizer(wxHORIZONTAL);
    row1->Add(labels[0], 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    row1->Add(folder_picker, 1, wxALL, 3);
    prefix_entry = new wxTextCtrl(panel, id_prefix, wxEmptyString, wxDefaultPosition, tall);
    index_entry = new wxTextCtrl(panel, id_index, wxEmptyString, wxDefaultPosition, tall, 0,
                                 number_validator(false));
    auto* row2 = new wxBoxSizer(wxHORIZONTAL);
    row2->Add(labels[1], 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    row2->Add(prefix_entry, 1, wxALL, 3);
    row2->Add(labels[2], 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    row2->Add(index_entry, 0, wxALL, 3);
    timestamp_box = new wxCheckBox(panel, id_timestamp, "Timestamp Output Files");
    advanced_button = button(id_advanced, "&Advanced");
    auto* row3 = new wxBoxSizer(wxHORIZONTAL);
    row3->Add(timestamp_box, 1, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    row3->Add(advanced_button, 0, wxALL, 3);
    // Only "Path:" and "Object:" start a row and have to line up. "Index:" stands in the middle of
    // its row and keeps its own width.
    equalize_label_sizes(reinterpret_cast<wxStaticText* const*>(labels), 2);
    block->Add(row1, 0, wxEXPAND);
    block->Add(row2, 0, wxEXPAND);
    block->Add(row3, 0, wxEXPAND);
    top_sizer->Add(block, 0, wxEXPAND | wxALL, 4);
  }

  // Output: format, mode, DSLR policy, filter rows.
  {
    auto* block = new wxBoxSizer(wxVERTICAL);
    qvStaticText* labels[5] = {label("Save:"), label("Mode:"), label("DSLR:"), label("Filter:"),
                               label("Program:")};
    format_choice = choice(id_format);
    // This id is just a first value. set_options_button replaces it as the format changes, and
    // with it the handler that a click reaches.
    format_options_button = button(id_ser_options, "&Options");
    auto* row1 = new wxBoxSizer(wxHORIZONTAL);
    row1->Add(labels[0], 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    row1->Add(format_choice, 1, wxALL, 3);
    row1->Add(format_options_button, 0, wxALL, 3);
    // The positions of these entries are the values of run_duration_opt, 0 to 3, and
    // show_idle_summary switches on them. A new or moved entry has to be matched there and in the
    // tests for timelapse, which is 2.
    mode_choice = choice(id_mode);
    for (const char* mode : {"Frame Limit", "Time Limit", "Timelapse", "Manual"})
      mode_choice->Append(mode);
    run_options_button = button(id_run_options, "O&ptions");
    auto* row2 = new wxBoxSizer(wxHORIZONTAL);
    row2->Add(labels[1], 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    row2->Add(mode_choice, 1, wxALL, 3);
    row2->Add(run_options_button, 0, wxALL, 3);
    dslr_choice = choice(id_dslr);
    // Three entries have to exist before a saved position can be selected. For a DSLR,
    // fill_dslr_save_choice replaces their texts once the output format is known.
    for (int i = 0; i < 3; ++i) dslr_choice->Append("Control Population Error");
    // A saved value outside 0 to 2 selects the first entry, so 7 ends up as 0.
    dslr_choice->SetSelection(settings->dslr_save >= 0 && settings->dslr_save <= 2
                                  ? settings->dslr_save
                                  : 0);
    dslr_row = new wxBoxSizer(wxHORIZONTAL);
    dslr_row->Add(labels[2], 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    dslr_row->Add(dslr_choice, 1, wxALL, 3);
    filter_choice = choice(id_filter);
    program_choice = choice(wxID_ANY);
    name_filters_button = button(id_name_filters, "Name Filters");
    filter_rows = new wxBoxSizer(wxVERTICAL);
    auto* filter_row = new wxBoxSizer(wxHORIZONTAL);
    filter_row->Add(labels[3], 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    filter_row->Add(filter_choice, 1, wxALL, 3);
    auto* program_row = new wxBoxSizer(wxHORIZONTAL);
    program_row->Add(labels[4], 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    program_row->Add(program_choice, 1, wxALL, 3);
    program_row->Add(name_filters_button, 0, wxALL, 3);
    filter_rows->Add(filter_row, 0, wxEXPAND);
    filter_rows->Add(program_row, 0, wxEXPAND);
    // The rows lie in separate sizers that know nothing of each other, so equal label widths are
    // what lines up the controls behind them.
    equalize_label_sizes(reinterpret_cast<wxStaticText* const*>(labels), 5);
    block->Add(row1, 0, wxEXPAND);
    block->Add(row2, 0, wxEXPAND);
    top_sizer->Add(block, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);
    // The optional rows sit in the top sizer itself, which shows and hides them.
    top_sizer->Add(dslr_row, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    top_sizer->Add(filter_rows, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  }

  // Motion.
  {
    qvStaticText* labels[1] = {label("Motion Detect:")};
    motion_choice = choice(id_motion);
    motion_choice->Append("Active");
    motion_choice->Append("Inactive");
    // Position 0 is "Active", which agrees with motion_on being set to true below when this row is
    // shown.
    motion_choice->SetSelection(0);
    motion_setup_button = button(id_motion_setup, "Setup");
    motion_row = new wxBoxSizer(wxHORIZONTAL);
    motion_row->Add(labels[0], 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    motion_row->Add(motion_choice, 1, wxALL, 3);
    motion_row->Add(motion_setup_button, 0, wxALL, 3);
    equalize_label_sizes(reinterpret_cast<wxStaticText* const*>(labels), 1);
    top_sizer->Add(motion_row, 0, wxEXPAND | wxALL, 4);
  }

  // Summary.
  grid = new wxGrid(panel, wxID_ANY);
  // show_idle_summary writes to fixed cells: rows 0 to 3 for the run mode, 4 for the format and 5
  // for the wheel's exposure offset. Fewer rows would put some of those writes outside the grid.
  grid->CreateGrid(6, 2);
  grid->HideRowLabels();
  grid->HideColLabels();
  grid->EnableGridLines(false);
  grid->EnableEditing(false);
  grid->SetDefaultCellFont(grid_font);
  grid->SetColSize(0, 75);
  grid->SetColSize(1, 205);
  top_sizer->Add(grid, 0, wxEXPAND | wxALL, 4);

  // Buttons.
  {
    auto_minimise_box = new wxCheckBox(panel, id_auto_minimise, "Auto Minimise and Maximise");
    auto_minimise_box->SetToolTip(capture_text::auto_minimise_tip);
    start_button = button(id_start, "&Capture");
    pause_button = button(id_pause, "&Pause");
    stop_button = button(id_stop, "&Stop");
    close_button = button(id_close, "C&lose");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(auto_minimise_box, 1, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    for (wxButton* b : {start_button, pause_button, stop_button, close_button})
      row->Add(b, 0, wxALL, 3);
    top_sizer->Add(row, 0, wxEXPAND | wxALL, 4);
  }

  // Hidden first and shown only after the list has been filled, so a wheel that throws leaves the
  // rows hidden.
  top_sizer->Show(filter_rows, false, true);
  if (wheel_connected) {
    try {
      fill_filter_choice();
      top_sizer->Show(filter_rows, true, true);
    } catch (const std::exception& e) {
      show_message("Filter wheel error: \n\n" + std::string(e.what()) +
                       "\n\nPlease check the connections to the filter wheel and restart the "
                       "software.",
                   "Error", Dialog_Icon::error, this);
      // Treats the wheel as absent from here on: setup_save_format then skips the program list and
      // show_idle_summary no longer queries the wheel.
      wheel_connected = false;
    }
  }
  // A missing processor counts as "no raw output", so the row stays hidden and get_current_format
  // is not called on null.
  const bool dslr_raw = camera_kind == kind_dslr && processor &&
                        processor->get_current_format() == 0;
  top_sizer->Show(dslr_row, dslr_raw, true);
  // With the row hidden the control's position means nothing to the user, so the saved setting is
  // passed on instead.
  store_dslr_mode(dslr_raw ? dslr_choice->GetSelection() : settings->dslr_save);
  Motion_Settings* motion = capture_state->motion_settings.load();
  const bool motion_shown = motion && motion->active.load();
  top_sizer->Show(motion_row, motion_shown, true);
  // Detection starts switched on whenever the row is offered, whatever the flag held before, so
  // that it matches the preselected entry.
  if (motion_shown) motion->motion_on.exchange(true);

  // Which rows are visible has been settled above, and hidden sizer items take no space, so the
  // fit below sizes the window to the rows in use.
  panel->SetSizer(top_sizer);
  auto* frame_sizer = new wxBoxSizer(wxVERTICAL);
  frame_sizer->Add(panel, 1, wxEXPAND);
  SetSizerAndFit(frame_sizer);
  Centre(wxBOTH);
}

// ---- Save format ----

void UI__Capture_Dialog::setup_save_format(bool sixteen_bit, const std::string& camera_name) {
  // Run this after construction, once the bit depth is known. is_16bit has to be set before
  // apply_output_format, which uses it to choose both the extension table and the settings field.
  log_line("[CAPTURE] Setting up save format", 37);
  settings->camera_name = camera_name;
  if (wheel_connected) fill_program_choice();
  format_choice->Clear();
  is_16bit = sixteen_bit;
  // The 16-bit list leaves out codes 0 to 2, so a position is the format code minus 3: position 0
  // is code 3 and position 3 is code 6.
  if (is_16bit) {
    for (uint32_t code = 3; code <= 6; ++code)
      format_choice->Append(utf8(output_format_name(code) + " (16-Bit)"));
    format_choice->SetSelection(settings->save_options_16bit >= 0 && settings->save_options_16bit < 4
                                    ? settings->save_options_16bit
                                    : wxNOT_FOUND);
  } else {
    // Here position and format code are the same number, from 0 to 6.
    for (uint32_t code = 0; code <= 6; ++code) format_choice->Append(utf8(output_format_name(code)));
    format_choice->SetSelection(settings->save_options_8bit >= 0 && settings->save_options_8bit < 7
                                    ? settings->save_options_8bit
                                    : wxNOT_FOUND);
  }
  apply_output_format();
  fill_dslr_save_choice();
  log_line("[CAPTURE] Save formats configured", 37);
}

// One button serves the AVI, SER and FITS dialogs. Changing its id makes the event table send the
// next click to another handler; wxID_ANY marks a format without options, which
// set_controls_enabled checks later.
void UI__Capture_Dialog::set_options_button(int id, bool enable) {
  format_options_button->SetId(id);
  format_options_button->Enable(enable);
}

// The same format sits at different positions in the two lists. FITS, for example, is code 5:
// position 5 at 8 bits, but position 2 at 16 bits.
void UI__Capture_Dialog::update_format_options_button() {
  const int position = format_choice->GetSelection();
  if (is_16bit) {
    if (position == 0)
      set_options_button(id_ser_options, true);
    else if (position == 2)
      set_options_button(id_fits_options, true);
    else
      set_options_button(wxID_ANY, false);
    return;
  }
  switch (position) {
    case 0:
    case 1: set_options_button(id_avi_options, true); break;
    case 3: set_options_button(id_ser_options, true); break;
    case 5: set_options_button(id_fits_options, true); break;
    default: set_options_button(wxID_ANY, false); break;
  }
}

// Carries the selected format into the settings, the file extension, the summary and the capture
// state. Everything is derived from the list's position, so code that moves the selection itself
// has to call this afterwards.
void UI__Capture_Dialog::apply_output_format() {
  const int position = format_choice->GetSelection();
  const int count = static_cast<int>(format_choice->GetCount());
  // An empty selection is -1, which would read in front of the extension tables below. Such a
  // position stores nothing and the saved choice is put back.
  if (position < 0 || position >= count) {
    format_choice->SetSelection(is_16bit ? settings->save_options_16bit : settings->save_options_8bit);
    show_message("Invalid output format (not implemented)", "Error", Dialog_Icon::information,
                 this);
    return;
  }
  update_format_options_button();
  const std::string fits_extension = settings->file_extension == 1   ? ".fit"
                                     : settings->file_extension == 2 ? ".fts"
                                                                     : ".fits";
  if (is_16bit) {
    // The null entry is FITS, whose extension comes from the user's setting. The condition below
    // has to skip it, because a std::string must not be built from a null pointer.
    static const char* const extensions[] = {".ser", ".tif", nullptr, ".png"};
    settings->save_options_16bit = position;
    settings->extension = position == 2 ? fits_extension : extensions[position];
    // 16-bit SER forces the value 1. Any other 16-bit format goes back to the value found when the
    // dialog opened, so switching to SER and away again leaves no trace.
    settings->save_16bit_map = position == 0 ? 1 : saved_16bit_map;
  } else {
    static const char* const extensions[] = {".avi", ".avi", ".bmp", ".ser",
                                             ".tif", nullptr, ".png"};
    settings->save_options_8bit = position;
    settings->extension = position == 5 ? fits_extension : extensions[position];
  }
  show_idle_summary();
  capture_state->colour_mode_changed.store(true);
  const User_Settings copy = *settings;
  apply_save_options(copy, capture_state, is_16bit);
  // AVI and BMP keep colour in the reverse order: the masters follow the saved frames.
  if (Orvix::Video_Engine* e = engine()) e->match_calibration_order();
}

void UI__Capture_Dialog::on_format_choice(wxCommandEvent&) {
  // Asked before the format is applied, so after a refusal only position 0 reaches the settings.
  if (!is_16bit && format_choice->GetSelection() == 1) {
    const std::string caption = std::string(ovx_product_name) + " Warning Message";
    if (ask_yes_no(capture_text::registax_question, caption, Dialog_Icon::question, this))
      show_message(capture_text::registax_notice, caption, Dialog_Icon::exclamation, this);
    else
      format_choice->SetSelection(0);
  }
  apply_output_format();
  fill_dslr_save_choice();
}

// ---- DSLR policy ----

void UI__Capture_Dialog::fill_dslr_save_choice() {
  // Two of the three entries contain the current format's name, so the list is rebuilt after each
  // format change. With other cameras the row is unused and the saved policy stays untouched.
  if (camera_kind != kind_dslr) return;
  // Read before Clear, which drops the selection; the same position is selected again once the new
  // entries are in.
  settings->dslr_save = dslr_choice->GetSelection();
  const wxString format = format_choice->GetStringSelection();
  log_line_value("[CAPTURE] Selection is : ", format_choice->GetSelection(), 37);
  dslr_choice->Clear();
  dslr_choice->Append("DSLR RAW Only");
  dslr_choice->Append("DSLR RAW + " + format);
  dslr_choice->Append(format + " Only");
  dslr_choice->SetSelection(settings->dslr_save >= 0 && settings->dslr_save <= 2 ? settings->dslr_save
                                                                                  : 0);
  apply_dslr_save_choice();
}

// With policy 0 no converted file is written, so the format list is locked and its tooltip says
// why. The other policies unlock it. The summary and capture_state then follow the new policy.
void UI__Capture_Dialog::apply_dslr_save_choice() {
  settings->dslr_save = dslr_choice->GetSelection();
  if (settings->dslr_save == 0) {
    format_choice->Enable(false);
    format_choice->SetToolTip("DSLR Output is configured to only save RAW files");
  } else {
    format_choice->Enable(true);
    format_choice->SetToolTip(wxEmptyString);
  }
  show_idle_summary();
  store_dslr_mode(settings->dslr_save);
}

// Only 0 and 1 pass unchanged. Everything else, including -1 for no selection, is stored as 2.
void UI__Capture_Dialog::store_dslr_mode(int32_t position) {
  capture_state->dslr_save_mode.store(position == 0 || position == 1 ? position : 2);
}

void UI__Capture_Dialog::on_dslr_choice(wxCommandEvent&) { apply_dslr_save_choice(); }

// set_controls_enabled(true) unlocks the format list for every camera. Calling this afterwards
// restores the lock that goes with raw-only output.
void UI__Capture_Dialog::disable_format_for_raw_only() {
  if (camera_kind == kind_dslr && dslr_choice->GetSelection() == 0) format_choice->Enable(false);
}

// ---- Run mode ----

void UI__Capture_Dialog::on_mode_choice(wxCommandEvent&) {
  // The refused entry is replaced by the saved mode before the selection is stored below, so
  // picking timelapse on a DSLR never puts 2 into the settings.
  if (camera_kind == kind_dslr && mode_choice->GetSelection() == 2) {
    show_message("The timelapse option is not currently supported for DSLR cameras.",
                 std::string(ovx_product_name) + " Warning Message", Dialog_Icon::exclamation,
                 this);
    mode_choice->SetSelection(settings->run_duration_opt);
  }
  settings->run_duration_opt = mode_choice->GetSelection();
  show_idle_summary();
}

// ---- Option dialogs ----

void UI__Capture_Dialog::open_option_dialog(const char* name, const char* title) {
  // The request lives on this stack frame and the lambda holds only a reference to it, so
  // show_modal_request has to finish with both before it returns. motion_target stays empty on
  // this path.
  Capture_Option_Request request;
  // Must match one of the names compared in run_capture_option_dialog; any other name is logged
  // and opens nothing.
  request.name = name;
  request.title = title;
  request.settings = settings;
  request.capture_state = capture_state;
  request.processor = processor;
  request.capturing = capturing;
  dialogs().show_modal_request(
      name, [&request] { return run_capture_option_dialog(request); }, &request);
}

void UI__Capture_Dialog::on_run_options(wxCommandEvent&) {
  // The mode on screen is stored first so that the dialog starts from it, and read back afterwards
  // because the dialog works on the same settings record.
  settings->run_duration_opt = mode_choice->GetSelection();
  open_option_dialog("UI__Options_2", "Options");
  mode_choice->SetSelection(settings->run_duration_opt);
  show_idle_summary();
}

void UI__Capture_Dialog::on_avi_options(wxCommandEvent&) {
  open_option_dialog("UI__Options_AVI", "AVI Options");
  // The dialog edits the settings in place, so the summary is redrawn whatever result it returned.
  show_idle_summary();
}

void UI__Capture_Dialog::on_ser_options(wxCommandEvent&) {
  open_option_dialog("UI_Options_SER", "Observer Information");
  show_idle_summary();
}

void UI__Capture_Dialog::on_fits_options(wxCommandEvent&) {
  open_option_dialog("UI_Options_FITS", "FITS Metadata");
  show_idle_summary();
}

void UI__Capture_Dialog::on_advanced(wxCommandEvent&) {
  open_option_dialog("UI__Options_1", "Options");
  timestamp_box->SetValue(settings->timestamp_toggle);
  folder_picker->SetPath(utf8(settings->path));
  // ChangeValue sends no text event. SetValue would run on_prefix_text, which resets the index to
  // 1 and would undo the index just edited in the dialog.
  prefix_entry->ChangeValue(utf8(settings->prefix));
  index_entry->ChangeValue(wxString::Format("%d", settings->index));
}

void UI__Capture_Dialog::on_unused_button(wxCommandEvent&) {}

// ---- Naming ----

void UI__Capture_Dialog::on_prefix_text(wxCommandEvent&) {
  const wxString text = prefix_entry->GetValue();
  // 30 characters are still accepted. From 31 on, neither the index nor the stored prefix changes.
  if (text.length() > 30) {
    show_message("Warning.\n\nThe file prefix cannot be longer than 30 characters", "Warning",
                 Dialog_Icon::information, this);
    return;
  }
  // A new prefix starts its numbering again. SetValue does send a text event, so on_index_text
  // stores the 1 as well, unless a run is active.
  index_entry->SetValue("1");
  // The writers work on their own copy of the naming; the record changes only between runs.
  if (!capturing) settings->prefix = narrow(text);
}

void UI__Capture_Dialog::on_index_text(wxCommandEvent&) {
  if (capturing) return;
  unsigned long value = 0;
  const wxString text = index_entry->GetValue();
  // An empty entry counts as 0. Text that is not a number, or one above 2147483647, keeps the
  // previous index, because the field is a signed 32-bit integer.
  settings->index = text.empty() || !text.ToULong(&value) || value > 0x7fffffffUL
                        ? (text.empty() ? 0 : settings->index)
                        : static_cast<int32_t>(value);
}

void UI__Capture_Dialog::on_folder_changed(wxFileDirPickerEvent&) {
  // The main window is told of the change even during a run, whereas the stored path follows only
  // between runs.
  post_int(frames_completed + 1, ID_PAUSE_CONNECTION_MONITOR);  // 1000058: save folder changed
  if (!capturing) settings->path = narrow(folder_picker->GetPath());
}

void UI__Capture_Dialog::on_timestamp_check(wxCommandEvent&) {
  settings->timestamp_toggle = timestamp_box->GetValue();
}

// ---- Summary ----

void UI__Capture_Dialog::refresh_summary() {
  mode_choice->SetSelection(settings->run_duration_opt >= 0 && settings->run_duration_opt <= 3
                                ? settings->run_duration_opt
                                : 0);
  // Settings saved with another camera may ask for timelapse. For a DSLR that falls back to the
  // frame limit, in the record as well as on screen.
  if (camera_kind == kind_dslr && mode_choice->GetSelection() == 2) {
    mode_choice->SetSelection(0);
    settings->run_duration_opt = 0;
  }
  folder_picker->SetPath(utf8(settings->path));
  // ChangeValue again, so that filling the entries does not pass through the text handlers and
  // reset the index.
  prefix_entry->ChangeValue(utf8(settings->prefix));
  index_entry->ChangeValue(wxString::Format("%d", settings->index));
  timestamp_box->SetValue(settings->timestamp_toggle);
  // This is the idle state of the buttons: a run can be started and configured, but there is
  // nothing to pause or stop.
  start_button->Enable(true);
  advanced_button->Enable(true);
  run_options_button->Enable(true);
  pause_button->Enable(false);
  stop_button->Enable(false);
  show_idle_summary();
}

void UI__Capture_Dialog::on_summary_refresh(wxCommandEvent&) {
  // During saving the request is dropped, so the idle text cannot overwrite what the grid shows
  // for the run.
  if (!capture_state->saving.load()) show_idle_summary();
}

// These three ask the sizer directly, so there is no second record of visibility that could get
// out of step.
bool UI__Capture_Dialog::dslr_row_shown() const { return top_sizer->IsShown(dslr_row); }
bool UI__Capture_Dialog::filter_rows_shown() const { return top_sizer->IsShown(filter_rows); }
bool UI__Capture_Dialog::motion_row_shown() const { return top_sizer->IsShown(motion_row); }

std::string UI__Capture_Dialog::cell(int row, int column) const {
  return narrow(grid->GetCellValue(row, column));
}

void UI__Capture_Dialog::set_cell(int row, int column, const std::string& text) {
  grid->SetCellValue(row, column, utf8(text));
}

void UI__Capture_Dialog::clear_grid() {
  count_display_pending = false;
  grid->ClearGrid();
}

void UI__Capture_Dialog::grid_columns(int first, int second) {
  grid->SetColSize(0, first);
  grid->SetColSize(1, second);
}

void UI__Capture_Dialog::repaint_now() {
  // ForceRefresh marks the grid as outdated and Update paints it at once, without waiting for the
  // event loop. New text therefore appears even if the caller keeps the loop busy afterwards.
  grid->ForceRefresh();
  Update();
}

int64_t UI__Capture_Dialog::exposure_ms() const {
  // Whole milliseconds, rounded down: at 1000 units per millisecond, 5500 units give 5. The
  // constructor keeps exposure_units at 1 or more, so this cannot divide by zero.
  return capture_state->exposure.load() / exposure_units;
}

// Adding 3 turns a 16-bit list position back into a format code. For a DSLR, policy 0 replaces the
// text, 1 adds the raw file to it and 2 leaves it alone. Without a selection the label reads
// "Output Error".
std::string UI__Capture_Dialog::format_label() const {
  const int position = format_choice->GetSelection();
  if (position < 0) return "Output Error";
  if (!is_16bit) return output_format_name(uint32_t(position)) + " 8-Bit";
  std::string text = output_format_name(uint32_t(position) + 3) + " 16-Bit";
  if (camera_kind == kind_dslr) {
    if (dslr_choice->GetSelection() == 0) text = "DSLR RAW 16-Bit";
    else if (dslr_choice->GetSelection() == 1) text += " + DSLR RAW";
  }
  return text;
}

// Rebuilds the whole grid from the settings and the format list, so any handler that changes
// either can simply call it again. Clearing first matters because the modes fill different rows,
// and old text would otherwise remain.
void UI__Capture_Dialog::show_idle_summary() {
  clear_grid();
  grid_columns(75, 205);
  set_cell(4, 0, "Save    :");
  set_cell(4, 1, format_label());
  const User_Settings& s = *settings;
  switch (s.run_duration_opt) {
    case 0:
      set_cell(1, 0, "Mode    :");
      set_cell(1, 1, "Frame Limit");
      set_cell(2, 0, "Capture :");
      set_cell(2, 1, std::to_string(s.run_duration_frames) + " Frames");
      // The estimate appears only for exposures of a second or more. For example, 2000 ms and 90
      // frames give 180000 ms, which duration_text turns into words.
      if (exposure_ms() >= 1000) {
        set_cell(3, 0, "Run Time:");
        set_cell(3, 1, duration_text(exposure_ms() * s.run_duration_frames, false));
      }
      break;
    case 1:
      set_cell(1, 0, "Mode    :");
      set_cell(1, 1, "Time Limit");
      set_cell(2, 0, "Duration:");
      set_cell(2, 1, std::to_string(s.run_duration_min) + minute_word(s.run_duration_min) + "and " +
                         std::to_string(s.run_duration_sec) + second_word(s.run_duration_sec));
      break;
    case 2:
      set_cell(0, 0, "Mode    :");
      set_cell(0, 1, "Timelapse");
      set_cell(2, 0, "Capture:");
      set_cell(2, 1, std::to_string(s.run_duration_tlaps_frames) + " Frames ");
      set_cell(3, 0, "Interval:");
      // The interval's seconds may have a fraction, unlike those of the time limit: 0 and 2.5 give
      // "0 Minutes and 2.5 Seconds ".
      set_cell(3, 1, std::to_string(s.run_duration_tlaps_min) + minute_word(s.run_duration_tlaps_min) +
                         "and " + one_decimal_text(s.run_duration_tlaps_sec) +
                         second_word(s.run_duration_tlaps_sec));
      break;
    case 3:
      set_cell(1, 0, "Mode    :");
      set_cell(1, 1, "Manual");
      set_cell(2, 0, "Capture:");
      set_cell(2, 1, "Press Start then Stop");
      break;
    default: break;
  }
  if (wheel_connected && filter_wheel) {
    // Any of these wheel calls may throw. The error is only logged, because a message box here
    // would come back with every redraw, and row 5 simply stays empty.
    try {
      // Positions count from 1 and the ratios from 0, so position 1 reads ratio 0.
      if (filter_wheel->get_use_exposure_ratios())
        set_cell(5, 0, "Exposure Offset: " +
                           g_text(filter_wheel->get_exposure_ratio(filter_wheel->get_position() - 1)));
    } catch (const std::exception& e) {
      log_line(std::string("[CAPTURE] FW Error: ") + e.what(), 37);
    }
  }
}

// ---- Enabling ----

void UI__Capture_Dialog::set_controls_enabled(bool enable) {
  // Switches the controls as one block, without regard to the run's state. Enabling therefore also
  // unlocks Pause, Stop and the format list, and the caller has to set those again where they
  // should differ.
  folder_picker->Enable(enable);
  // The options button has nothing to open for BMP, TIFF and PNG.
  const bool has_options = format_options_button->GetId() != wxID_ANY &&
                           format_options_button->GetId() >= id_avi_options &&
                           format_options_button->GetId() <= id_fits_options;
  // The range test above works only while the SER id lies between the AVI and FITS ids, so the
  // three must keep that order.
  format_options_button->Enable(enable && has_options);
  start_button->Enable(enable);
  pause_button->Enable(enable);
  stop_button->Enable(enable);
  advanced_button->Enable(enable);
  run_options_button->Enable(enable);
  format_choice->Enable(enable);
  mode_choice->Enable(enable);
  program_choice->Enable(enable);
  index_entry->Enable(enable);
  prefix_entry->Enable(enable);
  timestamp_box->Enable(enable);
  filter_choice->Enable(enable);
  name_filters_button->Enable(enable);
  motion_choice->Enable(enable);
}

// ---- Closing ----

int UI__Capture_Dialog::may_close() {
  // 1 refuses and 0 allows. A running capture refuses silently here, without the message or
  // question that confirm_close would show.
  if (capturing) return 1;
  // Not a mere query: when it returns 0, the main window has already been sent
  // ID_CAPTURE_DIALOG_CLOSE.
  return confirm_close();
}

// Returns 0 when the window may go and 1 when it must stay. An active run refuses with a message,
// a run being cancelled asks first, and an idle dialog agrees at once. Destroying the window is
// left to the caller.
int UI__Capture_Dialog::confirm_close() {
  if (capturing && !cancelling) {
    show_message("You are currently collecting data, please stop the capture before continuing.",
                 "Warning", Dialog_Icon::exclamation, this);
    return 1;
  }
  if (capturing && cancelling) {
    if (!ask_yes_no(capture_text::force_cancel_question, "Warning Message",
                    Dialog_Icon::question, this))
      return 1;
    // The engine is told to stop by force only if the exposure's cancellation has already been
    // sent. Otherwise just the dialog's own state is reset.
    if (exposure_cancel_sent) {
      if (Orvix::Video_Engine* e = engine()) e->request_force_stop();
    }
    // The window goes: the run's naming and counters go back to their idle state now. The
    // engine still owns the run and ends it (and clears the saving flag) at its next frame.
    end_of_run_reset(false);
  }
  // Reached both when idle and after a forced cancel, and sent while the window still exists,
  // since main_window may need its parent.
  post_int(0, ID_CAPTURE_DIALOG_CLOSE);
  return 0;
}

void UI__Capture_Dialog::on_close(wxCloseEvent& event) {
  if (confirm_close() != 0) {
    // wxWidgets does not allow Veto on a close event that cannot be refused, hence the check.
    if (event.CanVeto()) event.Veto();
    return;
  }
  // For a frame, Destroy delays the deletion until pending events have been handled, so this
  // handler can still return normally.
  Destroy();
}

void UI__Capture_Dialog::on_close_button(wxCommandEvent&) {
  // Destroys the window directly. Going through Close would run on_close, which would ask and post
  // the closing message a second time.
  if (confirm_close() == 0) Destroy();
}
