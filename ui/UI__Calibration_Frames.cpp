/*
 * Runs a dialog with two faces for one kind of calibration frame, flat, dark or bias: one captures
 * a series to be averaged, the other loads a TIFF master and applies it to the live picture.
 * Commands go out through atomics in the shared Capture_State and answers come back as events, so
 * a run leads from start_capture through progress events to finish_capture. A loaded master counts
 * only in the dialog's own copies until on_ok writes it to the calibration record. The constructor
 * saves the settings that a run borrows and the destructor puts them back.
 */
#include "ui/UI__Calibration_Frames.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <charconv>
#include <exception>
#include <type_traits>

#include "app/App_Font.h"
#include "app/Capture_State.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Ovx_Events.h"
#include "app/Ovx_SendEvent.h"
#include "app/Settings_File.h"
#include "app/Text_Routines_wx.h"
#include "app/User_Settings.h"
#include "camera/Cam_Processor.h"
#include "camera/Camera_Types.h"
#include "display/qvStaticText.h"
#include "engine/Calibration_Engine.h"
#include "engine/capture/Video_Engine.h"
#include "output/Output_Engine.h"
#include "output/TIFF_Processor.h"
#include "ui/Calibration_Masters.h"
#include "ui/Save_Options.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

// Height in pixels that build_layout pins on text boxes, choices and buttons, so that the controls
// of one row line up.
constexpr int row_height = 28;
constexpr const char* being_captured =
    "Calibration frames are currently being captured. Please wait for the operation to "
    "complete or click the 'Stop' button.";
constexpr const char* match_hint = "Please load a calibration frame to match your intended capture.";

// Any other number reads as bias, in step with the constructor, which turns a kind outside 0 to 2
// into 2.
const char* kind_word(int kind) {
  switch (kind) {
    case 0: return "Flat";
    case 1: return "Dark";
    default: return "Bias";
  }
}

// Control text becomes UTF-8 bytes here; the settings, paths and field checks of this dialog work
// on those bytes.
std::string text_of(const wxTextCtrl* control) { return std::string(control->GetValue().utf8_str()); }

void warn(const std::string& text, const std::string& caption, void* parent,
          Dialog_Icon icon = Dialog_Icon::exclamation) {
  show_message(text, caption, icon, parent);
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(UI__Calibration_Frames, wxDialog)
  EVT_CLOSE(UI__Calibration_Frames::on_close)
  EVT_BUTTON(UI__Calibration_Frames::id_cancel, UI__Calibration_Frames::on_cancel)
  EVT_BUTTON(UI__Calibration_Frames::id_ok, UI__Calibration_Frames::on_ok)
  EVT_BUTTON(UI__Calibration_Frames::id_capture, UI__Calibration_Frames::on_capture)
  EVT_BUTTON(UI__Calibration_Frames::id_pause, UI__Calibration_Frames::on_pause)
  EVT_BUTTON(UI__Calibration_Frames::id_stop, UI__Calibration_Frames::on_stop)
  EVT_BUTTON(UI__Calibration_Frames::id_change_path, UI__Calibration_Frames::on_change_path)
  EVT_BUTTON(UI__Calibration_Frames::id_locate, UI__Calibration_Frames::on_locate)
  EVT_BUTTON(UI__Calibration_Frames::id_deactivate, UI__Calibration_Frames::on_deactivate)
  EVT_CHOICE(UI__Calibration_Frames::id_calibration_mode, UI__Calibration_Frames::on_calibration_mode)
  EVT_CHECKBOX(UI__Calibration_Frames::id_activate, UI__Calibration_Frames::on_activate)
  EVT_RADIOBUTTON(UI__Calibration_Frames::id_source, UI__Calibration_Frames::on_source_choice)
  EVT_TIMER(UI__Calibration_Frames::id_timer, UI__Calibration_Frames::on_timer)
  EVT_COMMAND_SCROLL(UI__Calibration_Frames::id_exposure, UI__Calibration_Frames::on_exposure_slider)
  EVT_TEXT(ID_CAPTURE_FINISHED, UI__Calibration_Frames::on_run_finished)
  EVT_TEXT(ID_CAPTURE_FRAME_COUNT, UI__Calibration_Frames::on_frames_saved)
  EVT_TEXT(ID_CAPTURE_ERROR_TEXT, UI__Calibration_Frames::on_capture_error)
  EVT_TEXT(ID_WARNING_TEXT, UI__Calibration_Frames::on_warning_text)
wxEND_EVENT_TABLE()
// clang-format on

UI__Calibration_Frames::UI__Calibration_Frames(
    wxWindow* parent, const wxString& title, User_Settings* settings_record,
    Calibration_Flags* calibration_record, Orvix::Cam_Processor* camera,
    Orvix::Video_Engine* video_engine, Capture_State* capture_state, int exposure_min,
    int exposure_max, int exposure_now, int frame_kind, bool load_face, uint16_t kind_of_camera,
    bool loading_unsupported)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP),
      parent_window(parent),
      settings(settings_record),
      calibration(calibration_record),
      processor(camera),
      engine(video_engine),
      state(capture_state),
      exposure_min_ms(exposure_min),
      exposure_max_ms(exposure_max),
      exposure_start_ms(exposure_now),
      kind(frame_kind < 0 || frame_kind > 2 ? 2 : frame_kind),
      camera_kind(kind_of_camera),
      timer(this, id_timer) {
  // The camera's format and frame size are read once and kept. The info list, the choice between
  // 8-bit and 16-bit loading and the checks of a master all use these copies, and build_layout
  // needs them already, because it fills the info list.
  camera_name = processor->get_camera_name();
  colour_camera = processor->is_colour_format();
  saved_exposure = state->exposure.load();
  flat_loaded = calibration->flat_loaded;
  dark_loaded = calibration->dark_loaded;
  sixteen_bit = processor->is_16bit_format();
  processor->get_frame_size(width, height);
  units_per_ms = processor->exposure_units_per_ms();
  // The exposure is divided by this value below, so zero must not get through. With 1, camera
  // units and milliseconds are the same.
  if (units_per_ms <= 0) units_per_ms = 1;

  // Only a flat shows the average brightness, so only a flat has it measured and polls it twice a
  // second. The destructor ends both.
  if (kind == flat) {
    timer.Start(500);
    state->measure_mean.exchange(true);
  }
  if (kind == bias) {
    // The camera's own shortest exposure, in its own units: the slider's whole milliseconds
    // would round a microsecond minimum up.
    int64_t fastest = int64_t{exposure_min_ms} * units_per_ms;
    // If the camera gives no range, throws or reports a minimum of 0, the slider's minimum stays
    // in use. At 1000 units per millisecond a slider minimum of 1 is 1000 units, while a camera
    // minimum of 32 is taken as 32.
    int64_t default_value = 0, minimum = 0, maximum = 0;
    int32_t has_auto = 0;
    try {
      if (processor->get_exposure_range(default_value, minimum, maximum, has_auto) && minimum > 0)
        fastest = minimum;
    } catch (const std::exception&) {
    }
    state->exposure.exchange(fastest);
    // Exposure changes in this dialog are made in this order: first the value, then the pending
    // control, so that whoever acts on the request finds the new value in place.
    state->pending_control.exchange(3);
    exposure_changed = true;
    try {
      // Cuts short the exposure under way, so that the fast one need not wait for a long one. A
      // failure is only logged, since the new value is already stored.
      processor->cancel_exposure(false);
    } catch (const std::exception& e) {
      log_line(std::string("[CAL_UI]: Unable to cancel the exposure: ") + e.what(), 37);
    }
  }
  engine->create_calibration_engine();
  // From here on the events of a run reach this window. They arrive as text events carrying the
  // ID_ constants, which is why the event table lists them under EVT_TEXT although no text box has
  // those ids.
  engine->set_capture_event_target(this);

  // Creates the controls of both faces, also of the hidden one, before init_controls and the lines
  // below touch them. Later code can therefore use them without a null check, except
  // average_text_, which exists only for a flat.
  build_layout(load_face, loading_unsupported);
  init_controls();

  exposure_slider_->SetRange(exposure_min_ms, exposure_max_ms);
  exposure_slider_->SetValue(exposure_start_ms);
  if (camera_kind == Orvix::kind_dslr) {
    exposure_slider_->Disable();
    exposure_slider_->SetToolTip("This control is disabled because it is not supported for DSLR cameras.");
  } else if (state->exposure.load() / units_per_ms > 1000) {
    // The division drops the fraction: at 1000 units per millisecond an exposure of 1000900 gives
    // 1000 and leaves the slider usable, while 1001000 gives 1001 and disables it.
    exposure_slider_->Disable();
    exposure_slider_->SetToolTip(
        "This control is disabled because the exposure is greater than 1000 milliseconds.\n\n"
        "Close the window and adjust the exposure in the usual way.");
  }
  // Checked after the other two cases, so that with auto exposure on its tooltip replaces theirs.
  if (state->auto_exposure.load()) {
    exposure_slider_->Disable();
    exposure_slider_->SetToolTip("This control is disabled because the camera is configured for Auto exposure.");
  }
  capture_button_->Enable();
  pause_button_->Disable();
  stop_button_->Disable();

  // start_capture overwrites these four for its run. They are copied before a run can begin and
  // written back by the destructor, whichever way the dialog ends.
  saved_path = settings->path;
  saved_prefix = settings->prefix;
  saved_index = settings->index;
  saved_output_format = state->save_format.load();

  ok_button_->Enable(load_face);
  if (state->integrating.load()) {
    mode_choice_->Disable();
    mode_choice_->SetToolTip("This option is not available using frame integration.");
  } else {
    mode_choice_->Enable();
  }
  // The sizer is set on the window only now, when each control has its text and visibility,
  // because the fit measures what is shown.
  SetSizerAndFit(top_sizer);
  Layout();
  Centre(wxBOTH);
}

// Gives back what a run borrowed, so settings, state and engine must outlive the dialog; Destroy
// may delete it some time after ShowModal has returned. The event target is cleared so that the
// engine does not go on addressing a deleted window, and the mean is no longer measured once the
// dialog is gone.
UI__Calibration_Frames::~UI__Calibration_Frames() {
  settings->path = saved_path;
  settings->prefix = saved_prefix;
  settings->index = saved_index;
  state->save_format.exchange(saved_output_format);
  engine->match_calibration_order();
  engine->set_capture_event_target(nullptr);
  state->measure_mean.exchange(false);
  timer.Stop();
  // Not a restore: the user's choice of format is remembered for the next time. The control can
  // still be read, because child windows are destroyed by the base class after this body.
  settings->calibration_frame_format = save_format_->GetSelection() == 1 ? 1 : 0;
}

// Hands the real modal loop to the dialog seam as a callable. Destroy has to wait until the loop
// has returned, because end_and_destroy is called by handlers running inside it. The dialog
// deletes itself, so it must be created with new and not be used by the caller afterwards.
int UI__Calibration_Frames::ShowModal() {
  const int result = dialogs().show_modal("UI__Calibration_Frames", [this] { return wxDialog::ShowModal(); });
  if (destroy_requested) Destroy();
  return result;
}

void UI__Calibration_Frames::build_layout(bool load_face, bool loading_unsupported) {
  font8 = load_app_font(8, wxFONTFAMILY_DEFAULT, false);
  font9 = load_app_font(9, wxFONTFAMILY_DEFAULT, false);
  // Pixel width for the explanatory paragraphs: 400 without a font addition, 550 with an addition
  // of 3. It must be set before the first call of `paragraph` below, which wraps at it.
  switch (font_size_addition) {
    case 1: wrap_width = 500; break;
    case 2: wrap_width = 520; break;
    case 3: wrap_width = 550; break;
    default: wrap_width = 400; break;
  }
  const std::string word = kind_word(kind);
  auto label = [this](wxWindow* owner, const wxString& text) {
    auto* l = new qvStaticText(owner, wxID_ANY, text, true);
    l->set_font(font8);
    return l;
  };
  auto paragraph = [this](wxWindow* owner, wxSizer* sizer, const wxString& text) {
    auto* l = new qvStaticText(owner, wxID_ANY, text, false);
    l->set_font(font8);
    l->Wrap(wrap_width);
    sizer->Add(l, 0, wxALL, 4);
  };
  // Pins the height by equal minimum and maximum and leaves the width free. It returns the window
  // so that the call can stand inside an Add.
  auto fixed = [](wxWindow* w) {
    w->SetMinSize(wxSize(-1, row_height));
    w->SetMaxSize(wxSize(-1, row_height));
    return w;
  };

  top_sizer = new wxBoxSizer(wxVERTICAL);

  // Source.
  auto* source_panel = new wxPanel(this);
  auto* source_row = new wxBoxSizer(wxHORIZONTAL);
  // wxRB_GROUP starts the group that the two buttons form. Both carry id_source, so one handler
  // serves them and has to ask the buttons which one is set.
  load_radio_ = new wxRadioButton(source_panel, id_source, "Load " + word + " Frame", wxDefaultPosition,
                                  wxDefaultSize, wxRB_GROUP);
  capture_radio_ = new wxRadioButton(source_panel, id_source, "Capture " + word + " Frame");
  load_radio_->SetFont(font8);
  capture_radio_->SetFont(font8);
  source_row->Add(load_radio_, 1, wxALL, 4);
  source_row->Add(capture_radio_, 1, wxALL, 4);
  source_panel->SetSizer(source_row);
  top_sizer->Add(source_panel, 0, wxEXPAND);

  // Capture face.
  capture_panel_ = new wxPanel(this);
  auto* capture_sizer = new wxBoxSizer(wxVERTICAL);
  if (kind == flat) {
    paragraph(capture_panel_, capture_sizer, "This function will capture, average and save flat frames.");
    paragraph(capture_panel_, capture_sizer,
              "Adjust the exposure slider below until you are satisfied with the flatfield. Clicking "
              "'Start Capture' will capture the required number of flat frames and will save the "
              "average into the path specified below.");
  } else if (kind == dark) {
    paragraph(capture_panel_, capture_sizer, "This function will capture, average and save dark frames.");
    paragraph(capture_panel_, capture_sizer,
              "If you have not yet set your camera parameters correctly then cancel this dialog and "
              "make the required changes.");
    paragraph(capture_panel_, capture_sizer,
              "Clicking 'Start Capture' will capture the required number of dark frames and will save "
              "the average into the path specified below.");
  } else {
    paragraph(capture_panel_, capture_sizer, "This function will capture, average and save bias frames.");
    paragraph(capture_panel_, capture_sizer, "The camera exposure will be set to the fastest exposure possible.");
    paragraph(capture_panel_, capture_sizer,
              "Clicking 'Start Capture' will capture the required number of bias frames and will save "
              "the average into the path specified below.");
  }

  exposure_panel_ = new wxPanel(capture_panel_);
  auto* exposure_sizer = new wxBoxSizer(wxVERTICAL);
  if (kind == flat) {
    auto* average_row = new wxBoxSizer(wxHORIZONTAL);
    average_row->Add(label(exposure_panel_, "Average Pixel Value:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    // Created for a flat only; the pointer staying null is what update_average_pixel_value tests
    // for the other kinds.
    average_text_ = new wxTextCtrl(exposure_panel_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                   wxTE_READONLY, number_validator(false));
    average_text_->SetFont(font8);
    average_row->Add(fixed(average_text_), 1, wxALL | wxEXPAND, 4);
    exposure_sizer->Add(average_row, 0, wxEXPAND);
  }
  auto* slider_row = new wxBoxSizer(wxHORIZONTAL);
  slider_row->Add(label(exposure_panel_, "Exposure:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  // Made for each kind, even where its panel is hidden below, because the constructor and
  // set_capture_controls_enabled use it without asking for the kind. The range of 0 to 100 is
  // provisional until the constructor sets the real limits.
  exposure_slider_ = new wxSlider(exposure_panel_, id_exposure, 0, 0, 100);
  slider_row->Add(exposure_slider_, 1, wxALL, 4);
  exposure_sizer->Add(slider_row, 0, wxEXPAND);
  exposure_panel_->SetSizer(exposure_sizer);
  capture_sizer->Add(exposure_panel_, 0, wxEXPAND);
  if (kind != flat) exposure_panel_->Hide();

  auto* path_row = new wxBoxSizer(wxHORIZONTAL);
  qvStaticText* path_label = label(capture_panel_, "Path:");
  path_row->Add(path_label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  path_text_ = new wxTextCtrl(capture_panel_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  path_text_->SetFont(font8);
  path_row->Add(fixed(path_text_), 1, wxALL | wxEXPAND, 4);
  capture_sizer->Add(path_row, 0, wxEXPAND);

  auto* name_row = new wxBoxSizer(wxHORIZONTAL);
  qvStaticText* name_label = label(capture_panel_, "Filename:");
  name_row->Add(name_label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  filename_text_ = new wxTextCtrl(capture_panel_, wxID_ANY);
  filename_text_->SetFont(font8);
  name_row->Add(fixed(filename_text_), 1, wxALL | wxEXPAND, 4);
  change_path_ = new wxButton(capture_panel_, id_change_path, "Change Path");
  change_path_->SetFont(font8);
  name_row->Add(fixed(change_path_), 0, wxALL | wxEXPAND, 4);
  capture_sizer->Add(name_row, 0, wxEXPAND);
  wxStaticText* column[] = {path_label, name_label};
  equalize_label_sizes(column, 2);

  auto* frames_row = new wxBoxSizer(wxHORIZONTAL);
  frames_row->Add(label(capture_panel_, "Number of Frames:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  frames_text_ = new wxTextCtrl(capture_panel_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                                number_validator(false));
  frames_text_->SetFont(font8);
  frames_row->Add(fixed(frames_text_), 1, wxALL | wxEXPAND, 4);
  const wxString formats[] = {"FITS", "TIFF"};
  // The order of the entries is relied on elsewhere: entry 1 is TIFF in init_controls,
  // start_capture and the destructor.
  save_format_ = new wxChoice(capture_panel_, id_save_format, wxDefaultPosition, wxDefaultSize, 2, formats);
  save_format_->SetFont(font8);
  save_format_->SetToolTip("Specify a save format for the calibration frames.");
  frames_row->Add(fixed(save_format_), 0, wxALL | wxEXPAND, 4);
  capture_sizer->Add(frames_row, 0, wxEXPAND);

  auto* run_row = new wxBoxSizer(wxHORIZONTAL);
  capture_button_ = new wxButton(capture_panel_, id_capture, "Capture");
  pause_button_ = new wxButton(capture_panel_, id_pause, "Pause");
  stop_button_ = new wxButton(capture_panel_, id_stop, "Stop");
  for (wxButton* b : {capture_button_, pause_button_, stop_button_}) {
    b->SetFont(font8);
    run_row->Add(fixed(b), 1, wxALL | wxEXPAND, 4);
  }
  capture_sizer->Add(run_row, 0, wxEXPAND);
  capture_panel_->SetSizer(capture_sizer);
  top_sizer->Add(capture_panel_, 0, wxEXPAND);

  // Load face.
  load_panel_ = new wxPanel(this);
  auto* load_sizer = new wxBoxSizer(wxVERTICAL);
  paragraph(load_panel_, load_sizer,
            std::string("This function is used to load a ") + (kind == flat ? "Flat Frame" : "Dark Frame") +
                " frame into the application.");
  paragraph(load_panel_, load_sizer,
            "Once loaded, the the frame can be applied and used to correct your incoming data in realtime.");
  paragraph(load_panel_, load_sizer, "Please provide a calibration frame which is compatible with your current setup.");
  load_sizer->Add(label(load_panel_, "Load Master Calibration Frame:"), 0, wxALL, 4);
  auto* master_row = new wxBoxSizer(wxHORIZONTAL);
  master_text_ = new wxTextCtrl(load_panel_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  master_text_->SetFont(font8);
  master_row->Add(fixed(master_text_), 1, wxALL | wxEXPAND, 4);
  locate_ = new wxButton(load_panel_, id_locate, "Locate");
  locate_->SetFont(font8);
  master_row->Add(fixed(locate_), 0, wxALL | wxEXPAND, 4);
  load_sizer->Add(master_row, 0, wxEXPAND);
  deactivate_ = new wxButton(load_panel_, id_deactivate, "Deactivate Calibration");
  deactivate_->SetFont(font8);
  load_sizer->Add(fixed(deactivate_), 0, wxEXPAND | wxALL, 4);
  auto* mode_row = new wxBoxSizer(wxHORIZONTAL);
  mode_row->Add(label(load_panel_, "Calibration Mode"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  const wxString modes[] = {"Full Calibration", "Display and Histogram Calibration"};
  mode_choice_ = new wxChoice(load_panel_, id_calibration_mode, wxDefaultPosition, wxDefaultSize, 2, modes);
  mode_choice_->SetFont(font8);
  mode_choice_->SetToolTip(
      "Full Calibration will calibrate the display and the saved data.\n\nDisplay Calibration will will "
      "calibrate the display but not affect the saved data.");
  mode_row->Add(fixed(mode_choice_), 1, wxALL | wxEXPAND, 4);
  activate_ = new wxCheckBox(load_panel_, id_activate, "Activate");
  activate_->SetFont(font8);
  activate_->SetToolTip("Activate the calibration.");
  mode_row->Add(fixed(activate_), 0, wxALL | wxEXPAND, 4);
  load_sizer->Add(mode_row, 0, wxEXPAND);
  load_panel_->SetSizer(load_sizer);
  top_sizer->Add(load_panel_, 0, wxEXPAND);

  // Bottom.
  info_list_ = new wxListBox(this, wxID_ANY);
  info_list_->SetFont(font8);
  info_list_->SetMinSize(wxSize(-1, 100));
  top_sizer->Add(info_list_, 1, wxEXPAND | wxALL, 4);
  auto* button_row = new wxBoxSizer(wxHORIZONTAL);
  ok_button_ = new wxButton(this, id_ok, "OK");
  cancel_button_ = new wxButton(this, id_cancel, "Cancel");
  for (wxButton* b : {ok_button_, cancel_button_}) {
    b->SetFont(font8);
    button_row->Add(fixed(b), 1, wxALL | wxEXPAND, 4);
  }
  top_sizer->Add(button_row, 0, wxEXPAND);

  // A bias frame can only be captured, and the caller can rule out loading for its setup.
  // load_face is forced to false before show_face, so the face of the disabled button is not the
  // one that opens.
  if (kind == bias || loading_unsupported) {
    load_radio_->Disable();
    load_radio_->SetToolTip("Not supported in current configuration");
    load_face = false;
  }
  // Needs info_list_, created above, as showing a face also fills the list. The radio button is
  // set separately, because SetValue sends no event that would switch the face.
  show_face(load_face);
  if (load_face)
    load_radio_->SetValue(true);
  else
    capture_radio_->SetValue(true);

  // Indexed without a check: the constructor has already brought kind into the range 0 to 2.
  static const char* const suffixes[] = {" - Flat Fields", " - Dark Frames", " - Bias Frames"};
  SetTitle(GetTitle() + suffixes[kind]);
}

// Exactly one face is visible and the info list follows it. The window is not resized here; the
// constructor and on_source_choice lay it out afterwards.
void UI__Calibration_Frames::show_face(bool load) {
  capture_panel_->Show(!load);
  load_panel_->Show(load);
  if (load)
    show_load_requirements();
  else
    show_capture_summary();
}

void UI__Calibration_Frames::init_controls() {
  path_text_->SetValue(wxString::FromUTF8(settings->path));
  // Gives a prefix such as "flat_", which the user may change and which becomes settings->prefix
  // when a run starts.
  filename_text_->SetValue(wxString(kind == flat ? "flat" : kind == dark ? "dark" : "bias") + "_");
  frames_text_->SetValue("20");
  save_format_->SetSelection(settings->calibration_frame_format == 1 ? 1 : 0);
  mode_choice_->SetSelection(0);
  exposure_slider_->SetToolTip(
      "This control will temporarily adjust the exposure so that the flat fields can be saved "
      "correctly. The exposure will be returned to the previous value when the window is closed.\n\n"
      "If this control does not change the exposure sufficiently, then close the window and change "
      "the exposure scale control before returning.");
  // A master from an earlier visit is shown with the path and the active flag of the calibration
  // record. Locate and Deactivate are enabled by turns, so a loaded master has to be removed
  // before another one can be chosen.
  const bool loaded = loaded_copy();
  if (loaded) {
    const std::string& path = kind == flat ? calibration->flat_path : calibration->dark_path;
    master_text_->SetValue(wxString::FromUTF8(path));
    master_text_->SetToolTip(wxString::FromUTF8(path));
    activate_->SetValue(kind == flat ? calibration->flat_active : calibration->dark_active);
  }
  deactivate_->Enable(loaded);
  locate_->Enable(!loaded);
  activate_->Enable(loaded);
  const int target = calibration->target;
  mode_choice_->SetSelection(target == 1 ? 1 : 0);
}

// Returns the words for the info list and also sets expected_channels, which
// check_master_compatible compares with the file. The order of the tests decides: a camera without
// colour has one channel, raw Bayer data has one unless output_mode is 2, and a greyscale
// transform has one. Only what is left over counts as RGB with three.
std::string UI__Calibration_Frames::colour_description() {
  if (!colour_camera) {
    expected_channels = 1;
    return "Greyscale";
  }
  if (state->raw_bayer.load() && state->output_mode.load() != 2) {
    expected_channels = 1;
    return "RAW";
  }
  if (state->greyscale_transform.load()) {
    expected_channels = 1;
    return "Greyscale (transformed)";
  }
  expected_channels = 3;
  return "RGB";
}

// Replaces the whole list, so progress, summary and load messages push each other out and callers
// pass the complete text.
void UI__Calibration_Frames::fill_info(const std::vector<std::string>& lines) {
  info_list_->Clear();
  for (const std::string& line : lines) info_list_->Append(wxString::FromUTF8(line));
}

void UI__Calibration_Frames::show_capture_summary() {
  info_list_->SetFont(font8);
  const std::string depth = sixteen_bit ? "16-bit" : "8-bit";
  fill_info({"Camera:" + camera_name, "---> " + depth + " " + colour_description(),
             "---> Resolution:" + std::to_string(width) + " x " + std::to_string(height),
             "Ready to capture calibration frames"});
}

void UI__Calibration_Frames::show_load_requirements() {
  info_list_->SetFont(font8);
  const std::string depth = sixteen_bit ? "16-bit" : "8-bit";
  fill_info({"Calibration Frame Requirements", "---> " + depth + " " + colour_description(),
             "---> Resolution:" + std::to_string(width) + " x " + std::to_string(height),
             "Ready to apply calibration frame"});
}

std::vector<std::string> UI__Calibration_Frames::info_lines() const {
  std::vector<std::string> out;
  for (unsigned i = 0; i < info_list_->GetCount(); ++i) out.emplace_back(info_list_->GetString(i).utf8_str());
  return out;
}

// Looks a button up by its id and gives null for an id that belongs to none of them, so a caller
// must check the result.
wxButton* UI__Calibration_Frames::button(int id) const {
  switch (id) {
    case id_ok: return ok_button_;
    case id_cancel: return cancel_button_;
    case id_change_path: return change_path_;
    case id_capture: return capture_button_;
    case id_pause: return pause_button_;
    case id_stop: return stop_button_;
    case id_locate: return locate_;
    case id_deactivate: return deactivate_;
    default: return nullptr;
  }
}

void UI__Calibration_Frames::on_source_choice(wxCommandEvent&) {
  if (capture_radio_->GetValue()) {
    show_face(false);
    // A capture has nothing for OK to confirm, so the button is off on this face and comes back
    // with the load face.
    ok_button_->Disable();
  } else if (load_radio_->GetValue()) {
    show_face(true);
    ok_button_->Enable();
  }
  // The two faces differ in height, so the window is laid out and fitted again after the swap.
  top_sizer->Layout();
  Fit();
}

// The dialog sets the live correction only through this method, which combines the entry of the
// mode choice and the two switches into one number. A negative number leaves the current mode
// alone. The switches are arguments, so a run can turn the correction off without changing the
// calibration record.
void UI__Calibration_Frames::apply_calibration_mode(bool flat_on, bool dark_on) {
  const int32_t mode = Calibration_Masters::calibration_mode_for(mode_choice_->GetSelection(), flat_on, dark_on);
  if (mode >= 0) state->calibration_mode.exchange(mode);
}

// The controls that prepare a run and those that steer it are opposites: `on` is false while a run
// is in progress. Pause stays off for a DSLR in both states. The OK button is not in the list, so
// start_capture and finish_capture switch it themselves.
void UI__Calibration_Frames::set_capture_controls_enabled(bool on) {
  for (wxWindow* w : std::initializer_list<wxWindow*>{filename_text_, frames_text_, path_text_, capture_button_,
                                                       change_path_, save_format_, exposure_slider_})
    w->Enable(on);
  stop_button_->Enable(!on);
  pause_button_->Enable(!on && camera_kind != Orvix::kind_dslr);
}

// ---- Closing ----

void UI__Calibration_Frames::restore_exposure() {
  // Without a slider move or a bias exposure there is nothing to undo. Under auto exposure the
  // saved value is not written back either.
  if (!exposure_changed || state->auto_exposure.load()) return;
  state->exposure.exchange(saved_exposure);
  state->pending_control.exchange(3);
}

// Decides whether Cancel or the close box may end the dialog; false keeps it open. A run in
// progress refuses at once, unconfirmed changes need a yes, and a changed mode sends the user to
// OK. Only after these tests is anything undone, so a refused close leaves the dialog as it was.
bool UI__Calibration_Frames::query_close() {
  if (capturing) {
    warn(being_captured, "Warning", this);
    return false;
  }
  if (changes_pending &&
      !ask_yes_no("Change are pending, if you cancel this dialog all operations will be cancelled.\n\n"
                  "Do you want to cancel all operations?",
                  "Warning", Dialog_Icon::question, this))
    return false;
  if (mode_changed) {
    warn("You have changed the calibration mode, please press OK to confirm.", "Warning", this);
    return false;
  }
  // The committed state, not the dialog's copies: what was loaded here and not confirmed is
  // not applied.
  apply_calibration_mode(calibration->flat_active, calibration->dark_active);
  // The engine's calibration part is dropped only if neither kind has a committed master, because
  // the other kind's master may still be correcting frames.
  if (!calibration->flat_loaded && !calibration->dark_loaded) {
    engine->destroy_calibration_engine();
  }
  restore_exposure();
  return true;
}

// The flag lets only the first call act. Inside a modal loop this only ends the loop, and
// ShowModal then destroys the window; otherwise the window is destroyed here. The result is 0 for
// OK and Cancel alike, so the outcome has to be read from the calibration record.
void UI__Calibration_Frames::end_and_destroy() {
  if (destroy_requested) return;
  destroy_requested = true;
  if (IsModal())
    EndModal(0);
  else
    Destroy();
}

void UI__Calibration_Frames::on_close(wxCloseEvent& event) {
  // Once the end has been requested, the questions are skipped, so that a late close event does
  // not ask the user again.
  if (!destroy_requested && !query_close()) {
    if (event.CanVeto()) event.Veto();
    return;
  }
  end_and_destroy();
}

void UI__Calibration_Frames::on_cancel(wxCommandEvent&) {
  if (query_close()) end_and_destroy();
}

// Writes the dialog's copies to the calibration record, but only for its own kind: a flat dialog
// leaves the dark fields as they are, and the reverse. The live mode is not set here, because the
// handlers of the load face applied it as the user clicked.
void UI__Calibration_Frames::on_ok(wxCommandEvent&) {
  if (capturing) {
    warn(being_captured, "Warning", this);
    return;
  }
  const std::string master = text_of(master_text_);
  if (kind == flat) {
    calibration->flat_loaded = flat_loaded;
    // A tick alone is not enough: without a loaded master the active flag becomes false and the
    // path empty, whatever the controls show.
    calibration->flat_active = flat_loaded && activate_->GetValue();
    calibration->flat_path = flat_loaded ? master : std::string();
  } else if (kind == dark) {
    calibration->dark_loaded = dark_loaded;
    calibration->dark_active = dark_loaded && activate_->GetValue();
    calibration->dark_path = dark_loaded ? master : std::string();
  }
  restore_exposure();
  // Recorded so that init_controls can select the same mode when the dialog is opened again.
  calibration->target = mode_choice_->GetSelection() == 1 ? 1 : 0;
  if (!calibration->flat_loaded && !calibration->dark_loaded) {
    engine->destroy_calibration_engine();
  }
  end_and_destroy();
}

// ---- Capture face ----

void UI__Calibration_Frames::on_exposure_slider(wxScrollEvent&) {
  // Widened to 64 bits before the multiplication, so that a large product does not overflow an
  // int. A slider at 20 with 1000 units per millisecond stores 20000.
  const int64_t exposure = int64_t{exposure_slider_->GetValue()} * units_per_ms;
  state->exposure.exchange(exposure);
  state->pending_control.exchange(3);
  exposure_changed = true;
}

void UI__Calibration_Frames::on_timer(wxTimerEvent&) { update_average_pixel_value(); }

void UI__Calibration_Frames::update_average_pixel_value() {
  if (!average_text_) return;
  // The full scale is worked out on each tick, since the native_16bit flag in the shared state may
  // change while the dialog is open.
  const int32_t full = Calibration_Masters::full_scale_for(sixteen_bit, state->native_16bit.load(),
                                                           processor->get_adc_bit_depth());
  const std::string text = Calibration_Masters::average_pixel_text(engine->get_average_brightness(), full);
  // An empty text leaves the last value standing. ChangeValue is used because, unlike SetValue, it
  // sends no text event.
  if (!text.empty()) average_text_->ChangeValue(text);
}

void UI__Calibration_Frames::on_change_path(wxCommandEvent&) {
  // The request lives in this call. The callable writes its answer through a reference, and the
  // lines after show_modal_request read it from there.
  Calibration_Path_Request request{"Select you image save location", settings->path, {}, {}};
  dialogs().show_modal_request(
      "Calibration_Folder_Chooser",
      [this, &request] {
        wxDirDialog chooser(this, wxString::FromUTF8(request.title), wxString::FromUTF8(request.start));
        const int result = chooser.ShowModal();
        request.chosen = std::string(chooser.GetPath().utf8_str());
        return result;
      },
      &request);
  // size() counts UTF-8 bytes: 200 still pass, 201 are refused and the earlier path stays in the
  // box.
  if (request.chosen.size() > 200) {
    warn("Warning.\n\nThe file path cannot be longer than 200 characters.", "Warning", this,
         Dialog_Icon::information);
    return;
  }
  if (!request.chosen.empty()) {
    // Only the box changes; settings->path takes the new folder when a run starts.
    path_text_->SetValue(wxString::FromUTF8(request.chosen));
    path_text_->SetToolTip(wxString::FromUTF8(request.chosen));
  }
}

// Checks what a run needs and changes no setting of the run. Each refusal has already told the
// user why, apart from a cancelled notice, so start_capture can simply return.
bool UI__Calibration_Frames::validate_capture_fields() {
  if (!settings->save_directory_toggle && notice_flags[5]) {
    Dialog_Answer answer = Dialog_Answer::ok;
    const bool ticked = dialogs().program_box(
        {"Information",
         "Your files will be saved into the root of your data directory.\n\nIf this is not your "
         "intended mode, close the Calibration Frames dialog box and go into 'Options / Setup Output "
         "Format' and then check 'Save Image Sets into Separate directories'",
         Dialog_Icon::information, Dialog_Buttons::ok, this},
        3, answer);
    if (answer == Dialog_Answer::cancel) return false;
    // Ticking the box means the notice is not wanted again, so the flag becomes the opposite of
    // the tick.
    notice_flags[5] = !ticked;
  }
  if (text_of(filename_text_).empty() || text_of(frames_text_).empty() || text_of(path_text_).empty()) {
    warn("Please complete all fields before capturing calibration frames.", "Error", this);
    return false;
  }
  try {
    // A bad name is reported by an exception, and its text is what the user gets to read.
    Orvix::check_file_name_text(text_of(filename_text_), "The file name");
  } catch (const std::exception& e) {
    warn(e.what(), "Error", this);
    return false;
  }
  const std::string frames = text_of(frames_text_);
  int32_t count = 0;
  // The whole text must be one number. For "20x" from_chars stops at the x, short of the end, and
  // the text is refused; a leading blank fails at once, and a number too large for 32 bits comes
  // back with an error code.
  const auto parsed = std::from_chars(frames.data(), frames.data() + frames.size(), count);
  if (parsed.ec != std::errc() || parsed.ptr != frames.data() + frames.size() || count < 2) {
    // One frame would leave nothing to average and never end the run; none would never stop.
    warn("Please enter a number of frames of at least 2.\n\nThe master is the average of all frames "
         "but the last one.",
         "Error", this);
    return false;
  }
  return true;
}

void UI__Calibration_Frames::on_capture(wxCommandEvent&) {
  if (capturing) {
    warn(being_captured, "Warning", this);
    return;
  }
  start_capture();
}

// The order matters. The fields are checked while nothing has changed yet, then the controls are
// locked, the live correction is switched off and the settings and atomics for the run are filled
// in. The command is stored last, because the capture thread may start on it at once and must find
// the rest in place.
void UI__Calibration_Frames::start_capture() {
  if (!validate_capture_fields()) return;
  set_capture_controls_enabled(false);
  // The checkbox counts as well, because a master can be active here before it is confirmed. The
  // flags of the record stay set, so that finish_capture can use them to switch the correction on
  // again.
  if (calibration->flat_active || calibration->dark_active || activate_->GetValue()) {
    warn("Realtime calibration is currently active, calibration will be disabled for the duration of the "
         "capture.",
         "Warning", this);
    apply_calibration_mode(false, false);
  }
  capturing = true;
  cancelling = false;
  const std::string frames = text_of(frames_text_);
  frame_count = 0;
  // The result needs no check: validate_capture_fields has accepted the same text, and the box has
  // been locked since.
  std::from_chars(frames.data(), frames.data() + frames.size(), frame_count);
  const bool fits = save_format_->GetSelection() != 1;

  User_Settings copy;
  // apply_save_options gets a copy instead of the user's settings. It runs before the run's own
  // values are written, so the save_format stored below is the one that holds when the run starts.
  copy.assign(*settings);
  apply_save_options(copy, state, sixteen_bit);
  settings->path = text_of(path_text_);
  settings->prefix = text_of(filename_text_);
  settings->index = 0;
  // One less than the user typed: 20 in the box stores 19 here, in line with the message that the
  // last frame is left out of the average.
  state->calibration_frames.exchange(frame_count - 1);
  // The extension and the save format have to agree: ".fits" goes with 5 and ".tiff" with 4.
  settings->extension = fits ? ".fits" : ".tiff";
  state->save_format.exchange(fits ? 5 : 4);

  ok_button_->Disable();
  info_list_->SetFont(font9);
  show_progress(0);
  if (camera_kind == Orvix::kind_dslr) post_to_parent(ID_CAPTURE_DIALOG_EVENT);
  state->calibration_command.exchange(1);
}

// `count` frames are saved, so the one in progress is the next: with 4 of 20 saved the list reads
// 5 of 20. The count is kept for capture_thread_ended, which gets no number of its own.
void UI__Calibration_Frames::show_progress(int32_t count) {
  fill_info({"", "Capturing: " + std::to_string(count + 1) + " of " + std::to_string(frame_count) + " frames"});
  if (camera_kind == Orvix::kind_dslr) post_to_parent(ID_CAPTURE_DIALOG_EVENT);
  last_progress_count = count;
}

void UI__Calibration_Frames::on_frames_saved(wxCommandEvent& event) {
  const Slot_Values counts = take_values(event);  // the newest count is the one to show
  // Counts that arrive after the end of a run or after Stop are dropped, or they would overwrite
  // the summary or the cancelling text.
  if (!capturing || cancelling || counts.empty()) return;
  show_progress(counts.latest());
}

void UI__Calibration_Frames::on_pause(wxCommandEvent&) {
  if (!capturing || cancelling) return;
  // Only a run in progress is paused or resumed: once the capture thread has ended the run
  // (command 0, its end event still on the way) a resume would start a new one.
  int32_t running = 1, paused = 4;
  // A running command 1 fails this exchange and is turned into 4 by the next one; a paused 4 is
  // turned back into 1 here. Each expected value has its own variable, because a failed exchange
  // overwrites it with the value it found. Any other command fails both and nothing changes.
  if (state->calibration_command.compare_exchange_strong(paused, 1)) {
    pause_button_->SetLabel("Pause");
    stop_button_->Enable();
  } else if (state->calibration_command.compare_exchange_strong(running, 4)) {
    pause_button_->SetLabel("Unpause");
    // A paused run has to be resumed before it can be stopped.
    stop_button_->Disable();
  }
}

void UI__Calibration_Frames::on_stop(wxCommandEvent&) {
  if (!capturing || cancelling) return;
  // Set first, so that progress events no longer replace the text below. `capturing` stays true
  // until the end of the run is handled, which keeps the dialog from closing before that.
  cancelling = true;
  fill_info({"", "Cancelling, please wait"});
  pause_button_->Disable();
  capture_button_->Disable();
  stop_button_->Disable();
  try {
    processor->cancel_exposure(false);
  } catch (const std::exception&) {
    log_line("[CAL_UI]: Unable to cancel the exposure, waiting for it to complete", 37);
  }
  // The run ends with the capture thread's next frame, which reports what was saved.
  state->calibration_command.exchange(3);
}

void UI__Calibration_Frames::on_run_finished(wxCommandEvent& event) {
  // Only the first end of a run counts: one that comes after an error or after the thread
  // ended has already been reported.
  if (!capturing) return;
  // The event carries the number of saved frames, and finish_capture chooses its message by it.
  finish_capture(event.GetInt());
  if (camera_kind == Orvix::kind_dslr) post_to_parent(ID_UPDATE_EXPOSURE_CONTROLS);
}

// Ends a run for which no end event was handled. After Stop the last count shown stands in for the
// missing one. Otherwise -1 resets the dialog without a message, because finish_capture has no
// text for a negative count.
void UI__Calibration_Frames::capture_thread_ended() {
  if (!capturing) return;
  finish_capture(cancelling ? last_progress_count : -1);
}

void UI__Calibration_Frames::finish_capture(int32_t count) {
  // Copied before the flag is cleared below, because the messages at the end depend on it.
  const bool stopped = cancelling;
  set_capture_controls_enabled(true);
  show_capture_summary();
  pause_button_->SetLabel("Pause");
  changes_pending = false;
  // The flags are cleared before a message box opens. The box runs an event loop of its own, and a
  // second end event handled there must find no run in progress.
  capturing = false;
  // Brings back the correction that start_capture suspended. In a flat or dark dialog its own
  // switch comes from the checkbox, which may not be confirmed yet, and the other kind's comes
  // from the record.
  if (kind == flat)
    apply_calibration_mode(activate_->GetValue(), calibration->dark_active);
  else
    apply_calibration_mode(calibration->flat_active, activate_->GetValue());
  ok_button_->Enable();
  cancelling = false;
  const std::string frames = std::to_string(count) + " frames ";
  // With a count of 7, a stopped run reports 7 frames as cancelled and a finished one reports them
  // as complete; for a DSLR the text does not mention an average. A count of 0 says that nothing
  // was saved.
  if (count > 0 && stopped) {
    warn("Calibration Capture has been cancelled.\n\n" + frames + "have been saved.", "Cancelled", this);
  } else if (count > 0 && camera_kind == Orvix::kind_dslr) {
    warn("Calibration Capture complete.\n\n" + frames + "have been saved into the path specified.", "Complete",
         this);
  } else if (count > 0) {
    warn("Calibration Capture complete.\n\n" + frames +
             "have been saved together with the average into the path specified.",
         "Complete", this);
  } else if (count == 0) {
    warn("Calibration Capture Cancelled, no frames saved.", "Cancelled", this);
  }
}

void UI__Calibration_Frames::on_capture_error(wxCommandEvent& event) {
  show_message(std::string(event.GetString().utf8_str()), "Error", Dialog_Icon::error, this);
  // Tested after the box, because the end of the run may have been handled while it was open, and
  // then nothing is left to reset. Clearing `capturing` below makes on_run_finished ignore an end
  // event that follows the error.
  if (!capturing) return;
  set_capture_controls_enabled(true);
  show_capture_summary();
  pause_button_->SetLabel("Pause");
  changes_pending = false;
  capturing = false;
  cancelling = false;
}

void UI__Calibration_Frames::on_warning_text(wxCommandEvent& event) {
  warn(std::string(event.GetString().utf8_str()), "Warning", this);
}

void UI__Calibration_Frames::post_to_parent(int32_t id) {
  // The parent is used only as the receiver of these events and may be null; the dialog itself was
  // created without a parent.
  if (parent_window) Ovx_SendEvent(parent_window).post_id(id);
}

// ---- Load face ----

void UI__Calibration_Frames::on_locate(wxCommandEvent&) {
  Calibration_Path_Request request{
      "Load Calibration Frame", "~/",
      "All Supported Images|*.TIFF;*.TIF;*.tif;*.tiff;*.fit;*.fits;*.fts"
      "|TIFF Images (*.tif, *.tiff)|*.tif;*.TIF;*.TIFF;*.tiff"
      "|FITS Images (*.fits, *.fit)|*.fit;*.FIT;*.fits;*.FITS;*.FTS;*.fts"
      "|All Files (*.*)|*.*",
      {}};
  dialogs().show_modal_request(
      "Calibration_File_Chooser",
      [this, &request] {
        wxFileDialog chooser(this, wxString::FromUTF8(request.title), wxString::FromUTF8(request.start), "",
                             wxString::FromUTF8(request.wildcard), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        const int result = chooser.ShowModal();
        // Set only when the user confirms, so a cancelled chooser leaves the path empty and ends
        // in the warning below.
        if (result == wxID_OK) request.chosen = std::string(chooser.GetPath().utf8_str());
        return result;
      },
      &request);
  if (request.chosen.empty()) {
    warn("Warning\n\nPlease select a valid calibration frame before clicking OK", "Warning", this);
    return;
  }
  load_master_path(request.chosen);
}

// The box shows either the path or a failure text. on_ok takes the box's text as the path only
// while the loaded flag is set, so after a failed first load the failure text does not reach the
// record.
bool UI__Calibration_Frames::load_master_path(const std::string& path) {
  if (load_master_file(path, Calibration_Masters::file_class_of(path))) {
    master_text_->SetValue(wxString::FromUTF8(path));
    master_text_->SetToolTip(wxString::FromUTF8(path));
    return true;
  }
  master_text_->SetValue("Invalid Calibration Frame");
  return false;
}

bool UI__Calibration_Frames::load_master_file(const std::string& path, int file_class) {
  // Class 1 is FITS, which gets a refusal of its own with advice; class 0 is TIFF, the only one
  // that goes on.
  if (file_class == 1) {
    warn("Realtime calibration does not support FITS.\n\nThis functionality will be in a future version. "
         "Either save your calibration frames in TIFF or convert the master FITS file to the TIFF file format.",
         "Unsupported Option", this);
    return false;
  }
  if (file_class != 0) {
    warn("Invalid calibration frame", "Error", this, Dialog_Icon::error);
    return false;
  }
  // The depth of the camera, not that of the file, picks the pixel type. A file of the other depth
  // is dealt with inside load_tiff_master.
  return sixteen_bit ? load_tiff_master<uint16_t>(path) : load_tiff_master<uint8_t>(path);
}

namespace {

// Two overloads, so that load_tiff_master gets the 8-bit or the 16-bit read from the element type
// of its vector.
bool read_tiff(Orvix::TIFF_Processor& reader, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height,
               uint16_t& samples, uint16_t& bits, const std::string& path) {
  return reader.read_frame8(pixels, width, height, samples, bits, path);
}
bool read_tiff(Orvix::TIFF_Processor& reader, std::vector<uint16_t>& pixels, uint32_t& width, uint32_t& height,
               uint16_t& samples, uint16_t& bits, const std::string& path) {
  return reader.read_frame16(pixels, width, height, samples, bits, path);
}

}  // namespace

// Reads the file at the camera's depth, checks it and installs it. `Other` is the opposite depth,
// uint16_t for an 8-bit camera and uint8_t for a 16-bit one, and is used only to find out what a
// file is that the first read refused.
template <typename T>
bool UI__Calibration_Frames::load_tiff_master(const std::string& path) {
  using Other = std::conditional_t<sizeof(T) == 1, uint16_t, uint8_t>;
  std::string error;
  Orvix::TIFF_Processor reader(error);
  uint32_t file_width = 0, file_height = 0;
  uint16_t samples = 0, bits = 0;
  std::vector<T> pixels;
  if (!read_tiff(reader, pixels, file_width, file_height, samples, bits, path)) {
    // A master of the other depth is read as what it is, so that the checks can tell the user
    // what is wrong with it; it is never installed.
    std::string other_error;
    Orvix::TIFF_Processor other_reader(other_error);
    std::vector<Other> other;
    if (read_tiff(other_reader, other, file_width, file_height, samples, bits, path))
      return check_master_compatible(file_width, file_height, samples, bits);
    // The file could be read at neither depth, so the text from the reader of the wanted depth is
    // shown.
    warn(error, "Error", this, Dialog_Icon::error);
    return false;
  }
  if (!check_master_compatible(file_width, file_height, samples, bits)) return false;
  return install_master(pixels, samples);
}

// Compares size, channels and depth in that order and stops at the first mismatch, so the user
// gets one message. A 1280 x 720 file for a 1920 x 1080 camera is refused for its size, whatever
// its depth.
bool UI__Calibration_Frames::check_master_compatible(uint32_t file_width, uint32_t file_height, uint16_t samples,
                                                     uint16_t bits) {
  if (file_width != width || file_height != height) {
    warn("The resolution of your calibration frame does not match your current settings.\n\nSupplied: " +
             std::to_string(file_width) + " x " + std::to_string(file_height) +
             " but should be: " + std::to_string(width) + " x " + std::to_string(height) + "\n\n" + match_hint,
         "Notice", this);
    return false;
  }
  // Called for its side effect: it sets expected_channels anew from the output settings in force
  // now.
  colour_description();
  if (expected_channels == 3 && samples != 3) {
    warn(std::string("You are currently configured to capture RGB data but the supplied calibration frame is "
                     "not RGB.\n\n") +
             match_hint,
         "Warning", this);
    return false;
  }
  if (expected_channels == 1 && samples != 1) {
    warn(std::string("You are currently configured to capture greyscale data but the supplied calibration "
                     "frame is not greyscale.\n\n") +
             match_hint,
         "Warning", this);
    return false;
  }
  if (sixteen_bit && bits != 16) {
    std::string text = "You are currently configured to capture 16-bit data but the supplied calibration frame "
                       "is 8-bit.\n\n";
    // Integration is a likely reason for the unexpected 16-bit requirement, so the message
    // explains it only when it is on.
    if (state->integrating.load())
      text += "Frame integration operates in 16-Bit mode. If you would like to calibrate frame integrated data "
              "then capture the calibration frames with your required integration level already set.\n\n";
    warn(text + match_hint, "Warning", this);
    return false;
  }
  if (!sixteen_bit && bits != 8) {
    warn(std::string("You are currently configured to capture 8-bit data but the supplied calibration frame is "
                     "16-bit.\n\n") +
             match_hint,
         "Warning", this);
    return false;
  }
  return true;
}

// Turns the samples into the form the calibration engine wants, factors for a flat and integer
// values for a dark, and sets the loaded flag only after the engine has accepted them. On each
// failure the user is told and the dialog's copies stay as they were.
template <typename T>
bool UI__Calibration_Frames::install_master(const std::vector<T>& samples, uint16_t samples_per_pixel) {
  // Looked up anew: the engine may have replaced its calibration engine since the dialog opened.
  Orvix::Calibration_Engine* calibration_engine = engine->create_calibration_engine();
  if (!calibration_engine) {
    warn("The calibration system is not available.", "Error", this, Dialog_Icon::error);
    return false;
  }
  // Counts positions, not samples: an RGB frame of 1920 x 1080 has 2073600 pixels and 6220800
  // samples. flat_master needs this number and the samples per pixel to treat each colour channel
  // separately, while dark_master takes the full number of samples.
  const size_t pixels = size_t{width} * height;
  // The master goes in as the file holds it, red first; the engines keep it in the order of
  // the frames of the current output format.
  engine->match_calibration_order();
  bool installed = false;
  if (kind == flat) {
    std::vector<double> factors;
    if (!Calibration_Masters::flat_master(samples.data(), pixels, samples_per_pixel, factors)) {
      warn("This flat frame cannot be used.\n\nThe median of one of its colour channels is 0: the frame is "
           "black where it should be evenly lit.",
           "Error", this, Dialog_Icon::error);
      return false;
    }
    installed = calibration_engine->set_flat_frame(std::move(factors));
  } else {
    std::vector<uint32_t> values = Calibration_Masters::dark_master(samples.data(), samples.size());
    installed = calibration_engine->set_dark_frame(std::move(values));
  }
  // The engine refuses a master of another size. Returning before the loaded flag is set keeps
  // on_ok from recording it.
  if (!installed) {
    warn("The calibration frame does not have the size of the frames the calibration system corrects.\n\n" +
             std::string(match_hint),
         "Error", this, Dialog_Icon::error);
    return false;
  }
  if (kind == flat) {
    flat_loaded = true;
    master_installed("Flat Calibration Frame: Loaded");
  } else {
    dark_loaded = true;
    master_installed("Dark Calibration Frame: Loaded");
  }
  return true;
}

// Makes the new master available without switching it on: the correction starts when the user
// ticks Activate. The pending flag makes a cancel ask first.
void UI__Calibration_Frames::master_installed(const std::string& loaded_text) {
  changes_pending = true;
  deactivate_->Enable();
  locate_->Disable();
  activate_->Enable();
  fill_info({"", loaded_text});
}

// Has an effect only while the dialog holds a master of its kind. The switch of the other kind
// comes from the record, so work on a flat leaves the dark correction as it is.
void UI__Calibration_Frames::on_activate(wxCommandEvent&) {
  if (kind == flat) {
    if (flat_loaded) apply_calibration_mode(activate_->GetValue(), calibration->dark_active);
  } else if (dark_loaded) {
    apply_calibration_mode(calibration->flat_active, activate_->GetValue());
  }
}

void UI__Calibration_Frames::on_calibration_mode(wxCommandEvent&) {
  // From now on query_close refuses a cancel, and the new mode is kept by pressing OK.
  mode_changed = true;
  if (mode_choice_->GetSelection() == 1)
    warn("This mode will only calibrated the display.\n\nSaved data will not be affected.", "Warning", this);
  else if (mode_choice_->GetSelection() == 0)
    state->histogram_enabled.exchange(true);
  // Runs the checkbox handler again, so that the new entry takes effect at once. The handler
  // ignores its event, and without a loaded master it does nothing.
  wxCommandEvent none;
  on_activate(none);
}

void UI__Calibration_Frames::on_deactivate(wxCommandEvent&) { deactivate_master(); }

// Removes the master from the dialog's copies and switches its correction off. The calibration
// record is untouched until on_ok, so a confirmed cancel can bring the correction back through
// query_close.
void UI__Calibration_Frames::deactivate_master() {
  const std::string what = kind == flat ? "Flat Field" : "Dark Frame";
  if (!ask_yes_no("Do you want to remove your " + what + " and deactivate " + what + " correction?", "Warning",
                  Dialog_Icon::question, this))
    return;
  changes_pending = true;
  if (kind == flat) {
    flat_loaded = false;
    // Passed as false instead of being read from the checkbox, which is still ticked at this
    // point.
    apply_calibration_mode(false, calibration->dark_active);
  } else {
    dark_loaded = false;
    apply_calibration_mode(calibration->flat_active, false);
  }
  master_text_->SetValue("");
  // Locate and Deactivate change places again, so another master can be chosen now.
  locate_->Enable();
  deactivate_->Disable();
  // SetValue sends no event, so on_activate does not run here; the mode was already set above.
  activate_->SetValue(false);
  activate_->Disable();
}
