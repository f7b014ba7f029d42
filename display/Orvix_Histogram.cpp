/*
 * Builds the histogram panel and manages the engine and thread behind it. start needs the frame
 * source from set_camera. It creates an engine, fills the lists, hands over channel, scale, plot
 * mode and frame layout, and only then launches the thread and waits for it to come up.
 * stop_engine requests the stop, joins and drops both. A new channel or scale goes through a full
 * stop and start, while plot mode and width are passed to the running engine. running_ ties these
 * paths together: stop_engine does nothing unless it is set. Engine failures arrive as events and
 * end in a message box.
 */
#include "display/Orvix_Histogram.h"

#include <SDL.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/glcanvas.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <stdexcept>

#include "app/App_Font.h"
#include "app/Capture_State.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Ovx_SendEvent.h"
#include "camera/Cam_Processor.h"
#include "display/Histogram_Engine.h"
#include "display/Histogram_Frame_Source.h"
#include "display/Render_Backend.h"
#include "display/qvPanel_Preview.h"

namespace {

constexpr int max_plot_width = 500;

const char* const not_debayered_tip =
    "Single channel showed because the output stream is not being debayered.\n\nChange the "
    "debayering options if you want to see multiple channels.";
const char* const greyscale_tip =
    "Single channel showed because the output stream is being mapped to greyscale.";
const char* const calibration_off_tip =
    "Calibration corrected histogram.\n\nNOTE: This option is disabled because calibration is "
    "not active. In order to use this option you need to apply either a dark or a flat "
    "calibration frame and use the 'Display Calibration' function.";

// Channel code of a position of the colour channel list.
uint16_t channel_code(int position) {
  // The positions follow the order in which fill_choices appends the colour entries, so both must
  // change together. Position 5 reaches the default, as does a list with no selection.
  switch (position) {
    case 0:
      return Orvix::channel_rgb;
    case 1:
      return Orvix::channel_luminance;
    case 2:
      return Orvix::channel_rgb_average;
    case 3:
      return Orvix::channel_red;
    case 4:
      return Orvix::channel_green;
    default:
      return Orvix::channel_blue;
  }
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(Orvix_Histogram, wxPanel)
  EVT_CHOICE(Orvix_Histogram::id_mode_choice, Orvix_Histogram::on_mode_choice)
  EVT_CHOICE(Orvix_Histogram::id_channel_choice, Orvix_Histogram::on_channel_choice)
  EVT_BUTTON(Orvix_Histogram::id_plot_mode_button, Orvix_Histogram::on_plot_mode_button)
  EVT_CHECKBOX(Orvix_Histogram::id_active_check, Orvix_Histogram::on_active)
  EVT_CHECKBOX(Orvix_Histogram::id_corrected_check, Orvix_Histogram::on_calibration_corrected)
  EVT_TIMER(Orvix_Histogram::id_resize_timer, Orvix_Histogram::on_resize_timer)
  EVT_SIZE(Orvix_Histogram::on_size)
  EVT_COMMAND(ID_HISTOGRAM_FATAL, wxEVT_TEXT, Orvix_Histogram::on_engine_error)
  EVT_COMMAND(ID_HISTOGRAM_SAVE_ERROR, wxEVT_TEXT, Orvix_Histogram::on_save_error)
wxEND_EVENT_TABLE()
// clang-format on

Orvix_Histogram::Orvix_Histogram(wxWindow* parent, Capture_State* capture_state,
                                 User_Settings* save_params,
                                 const std::atomic<int32_t>* preview_screen_mode,
                                 bool* restart_pending)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "panel"),
      resize_timer_(this, id_resize_timer),
      capture_state_(capture_state),
      save_params_(save_params),
      preview_screen_mode_(preview_screen_mode),
      restart_pending_(restart_pending) {
  small_font_ = load_app_font(8, wxFONTFAMILY_DEFAULT, true);
  status_font_ = load_app_font(9, wxFONTFAMILY_DEFAULT, true);

  auto* outer = new wxBoxSizer(wxVERTICAL);
  content_sizer_ = new wxBoxSizer(wxVERTICAL);

  auto* control_row = new wxBoxSizer(wxHORIZONTAL);
  active_check_ = new wxCheckBox(this, id_active_check, "Active", wxDefaultPosition, wxDefaultSize,
                                 0, wxDefaultValidator, "check");
  active_check_->SetFont(small_font_);
  control_row->Add(active_check_, 0, wxRIGHT | wxTOP, 2);
  corrected_check_ =
      new wxCheckBox(this, id_corrected_check, "Calibration Corrected", wxDefaultPosition,
                     wxDefaultSize, 0, wxDefaultValidator, "check");
  corrected_check_->SetFont(small_font_);
  control_row->Add(corrected_check_, 0, wxLEFT | wxTOP, 2);
  control_row->AddStretchSpacer(1);
  plot_mode_button_ = new wxButton(this, id_plot_mode_button, "Blend", wxDefaultPosition,
                                   wxDefaultSize, 0, wxDefaultValidator, "button");
  plot_mode_button_->SetFont(small_font_);
  plot_mode_button_->SetMaxSize(wxSize(-1, 25));
  control_row->Add(plot_mode_button_, 0, 0, 0);
  content_sizer_->Add(control_row, 0, wxEXPAND | wxBOTTOM, 3);

  auto* status_sizer = new wxBoxSizer(wxVERTICAL);
  status_sizer->AddStretchSpacer(1);
  // Only one of the two sets of plot widgets is created. start and on_active ask hardware() again
  // to choose between them, so the mode must not switch between zero and nonzero while the panel
  // exists.
  if (!hardware()) {
    plot_panel_ =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    status_text_ = new wxStaticText(plot_panel_, wxID_ANY, ">>> Not Connected <<<",
                                    wxDefaultPosition, wxDefaultSize, 0, "staticText");
    status_text_->SetFont(status_font_);
    status_sizer->Add(status_text_, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    status_sizer->AddStretchSpacer(1);
    plot_panel_->SetSizer(status_sizer);
    plot_panel_->SetMinSize(wxSize(-1, 130));
    content_sizer_->Add(plot_panel_, 1, wxEXPAND, 0);
  } else {
    const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};
    gl_canvas_ = new wxGLCanvas(this, wxID_ANY, attributes, wxDefaultPosition, wxDefaultSize,
                                wxFULL_REPAINT_ON_RESIZE, "GLCanvas");
    status_text_ = new wxStaticText(gl_canvas_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                                    "staticText");
    status_text_->SetFont(status_font_);
    status_sizer->Add(status_text_, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    status_sizer->AddStretchSpacer(1);
    gl_canvas_->SetSizer(status_sizer);
    gl_canvas_->SetMinSize(wxSize(-1, 130));
    // The canvas and its placeholder share the same place in the sizer. Until start swaps them,
    // the canvas stays hidden and the placeholder carries the text.
    gl_canvas_->Hide();

    canvas_placeholder_ =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    auto* placeholder_sizer = new wxBoxSizer(wxVERTICAL);
    placeholder_sizer->AddStretchSpacer(1);
    auto* placeholder_text =
        new wxStaticText(canvas_placeholder_, wxID_ANY, ">>> Not Connected <<<", wxDefaultPosition,
                         wxDefaultSize, 0, "staticText");
    placeholder_text->SetFont(status_font_);
    placeholder_sizer->Add(placeholder_text, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    placeholder_sizer->AddStretchSpacer(1);
    canvas_placeholder_->SetSizer(placeholder_sizer);
    canvas_placeholder_->SetMinSize(wxSize(-1, 130));
    content_sizer_->Add(gl_canvas_, 1, wxEXPAND, 0);
    content_sizer_->Add(canvas_placeholder_, 1, wxEXPAND, 0);
  }

  auto* choice_row = new wxBoxSizer(wxHORIZONTAL);
  auto* channel_label = new wxStaticText(this, wxID_ANY, "Channel:");
  channel_label->SetFont(small_font_);
  choice_row->Add(channel_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  channel_choice_ = new wxChoice(this, id_channel_choice, wxDefaultPosition, wxDefaultSize, 0,
                                 nullptr, 0, wxDefaultValidator, "choice");
  channel_choice_->SetFont(small_font_);
  channel_choice_->SetMinSize(wxSize(-1, 28));
  channel_choice_->SetMaxSize(wxSize(-1, 28));
  choice_row->Add(channel_choice_, 1, wxRIGHT, 5);
  auto* mode_label = new wxStaticText(this, wxID_ANY, "Mode:");
  mode_label->SetFont(small_font_);
  choice_row->Add(mode_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  mode_choice_ = new wxChoice(this, id_mode_choice, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                              wxDefaultValidator, "choice");
  mode_choice_->SetFont(small_font_);
  mode_choice_->SetMinSize(wxSize(-1, 28));
  mode_choice_->SetMaxSize(wxSize(-1, 28));
  choice_row->Add(mode_choice_, 1, 0, 0);
  content_sizer_->Add(choice_row, 0, wxEXPAND | wxTOP, 3);

  outer->Add(content_sizer_, 0, wxEXPAND | wxALL, 3);
  SetSizer(outer);

  fill_choices(65535);
  // Index 2 is Blend in the label table of update_plot_mode and matches the button's first label.
  // The 65535 above matches no special colour mode, so that list depends on channels_ alone.
  plot_mode_index_ = 2;
}

Orvix_Histogram::~Orvix_Histogram() {
  // The thread has to be joined before the SDL window is destroyed below, because the engine draws
  // into that window until its loop ends.
  if (engine_) stop_engine();
  resize_timer_.Stop();
  // The window made from the plot panel outlives the engines, not the panel; destroying it
  // leaves the native window alone. A thread left behind may still use it.
  if (sdl_window_ && !left_behind_) SDL_DestroyWindow(sdl_window_);
}

bool Orvix_Histogram::hardware() const {
  // Same rule as the engine's gl(): a null pointer means software rendering.
  return preview_screen_mode_ && preview_screen_mode_->load() != 0;
}

// ---- The main window's calls -------------------------------------------------------------

void Orvix_Histogram::set_camera(Orvix::Histogram_Frame_Source* video_engine,
                                 Orvix::Cam_Processor* processor) {
  video_engine_ = video_engine;
  processor_ = processor;
  uint16_t width = 0, height = 0;
  // Without a processor the size stays 0 x 0, and the engine adopts the size of the first frame it
  // takes. A running engine keeps its layout; these values reach it through configure in start.
  if (processor_) processor_->get_frame_size(width, height);
  frame_width_ = width;
  frame_height_ = height;
}

void Orvix_Histogram::set_colour_mode(uint16_t mode) {
  // Mode 2 means three channels, and modes 3 and 4 mean one. Any other value is logged and leaves
  // both channels_ and colour_mode_ as they were.
  if (mode == 2) {
    channels_ = 3;
  } else if (mode == 3 || mode == 4) {
    channels_ = 1;
  } else {
    log_line("[HISTOGRAM_UI] Set histogram error", 31);
    return;
  }
  colour_mode_ = mode;
}

void Orvix_Histogram::restart() {
  if (running_) stop_engine();
  start();
}

void Orvix_Histogram::stop() { stop_engine(); }

void Orvix_Histogram::deactivate() {
  // SetValue sends no checkbox event, so on_active does not run and a running engine is not
  // stopped by this call.
  active_check_->Disable();
  active_check_->SetValue(false);
}

void Orvix_Histogram::update_calibration_option() {
  if (!running_) return;
  const int32_t mode = capture_state_->calibration_mode.load();
  if (mode == 6) {
    corrected_check_->Disable();
    corrected_check_->SetValue(false);
    corrected_check_->SetToolTip(corrected_tooltip_);
  } else if (mode >= 7 && mode <= 9) {
    corrected_check_->Disable();
    corrected_check_->SetValue(true);
    corrected_check_->SetToolTip(
        "Calibration Corrected Histogram.\n\nThis option is automatically activated when using "
        "full calibration.");
  } else if (mode >= 10 && mode <= 12) {
    corrected_check_->Enable();
    // Despite its name, histogram_enabled holds the choice made in this checkbox;
    // on_calibration_corrected writes it. It does not tell whether the histogram runs.
    corrected_check_->SetValue(capture_state_->histogram_enabled.load());
    corrected_check_->SetToolTip(
        "Calibration Corrected Histogram.\n\nUse this option to enable or disable the "
        "calibration corrected histogram.");
  }
}

// ---- Starting and stopping ---------------------------------------------------------------

void Orvix_Histogram::start() {
  if (!video_engine_) return;
  if (!engine_) {
    const int width = GetSize().x;
    std::unique_ptr<Orvix::Render_Backend> backend;
    if (backend_factory_) backend = backend_factory_();
    if (!hardware()) {
      plot_panel_->Show();
      plot_widget_ = plot_panel_->GetHandle();
      if (backend)
        engine_ = std::make_shared<Orvix::Histogram_Engine>(
            this, std::move(backend), capture_state_, save_params_, preview_screen_mode_, width);
      else
        engine_ = std::make_shared<Orvix::Histogram_Engine>(
            this, native_window_id(plot_panel_), capture_state_, save_params_, preview_screen_mode_,
            &sdl_window_, width);
    } else {
      canvas_placeholder_->Hide();
      gl_canvas_->Show();
      Layout();
      // The canvas needs its native window before the thread makes the context current.
      if (!gl_canvas_->GetXWindow()) gtk_widget_realize(gl_canvas_->GetHandle());
      if (backend)
        engine_ = std::make_shared<Orvix::Histogram_Engine>(
            this, std::move(backend), capture_state_, save_params_, preview_screen_mode_, width);
      else
        engine_ = std::make_shared<Orvix::Histogram_Engine>(
            this, gl_canvas_, capture_state_, save_params_, preview_screen_mode_, width);
    }
  }

  // The source's answer replaces what set_colour_mode stored. It has to come before fill_choices,
  // which uses channels_ to choose between the single entry and the colour list.
  channels_ = video_engine_->get_display_channels();
  running_ = true;
  fill_choices(colour_mode_);
  // A one-entry list also selects position 0, which channel_code would read as RGB, so the single
  // channel is set directly.
  if (channels_ == 1)
    engine_->set_channel(Orvix::channel_single);
  else
    engine_->set_channel(channel_code(channel_choice_->GetSelection()));
  engine_->set_scale(mode_choice_->GetSelection() == 1 ? Orvix::scale_linear_code
                                                       : Orvix::scale_logarithmic_code);
  update_plot_mode();
  engine_->configure(video_engine_, frame_width_, frame_height_, channels_,
                     processor_ ? processor_->get_adc_bit_depth() : 8,
                     processor_ && processor_->is_16bit_format());

  // The lambda holds its own shared pointer, so the engine outlives engine_.reset() if the thread
  // is left behind. Everything it reads at set-up must be stored before this line.
  thread_ = std::make_unique<std::thread>([engine = engine_] { engine->thread_main(); });

  // Bounded: a thread that fails before it is up ends the wait too, and its failure event
  // follows; one that does not answer at all is left behind.
  const auto deadline = std::chrono::steady_clock::now() + start_timeout_;
  // This blocks the GUI thread, polling every millisecond. If the thread has already failed,
  // running_ stays true and the rest of start still runs, so on_engine_error can later join the
  // thread through stop_engine.
  while (!engine_->started() && !engine_->ended()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // abandon comes before the detach and engine_.reset(), while the engine can still be
      // reached. left_behind_ stays set for good and keeps the destructor from destroying a window
      // the thread may be using.
      engine_->abandon();
      left_behind_ = true;
      thread_->detach();
      thread_.reset();
      engine_.reset();
      running_ = false;
      enable_controls(false, true);
      const std::string text =
          "The histogram did not start within " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(start_timeout_).count()) +
          " seconds: the display did not respond.";
      log_line("[HISTOGRAM_UI] " + text, 31);
      // The timeout is reported as an event, not an exception, so on_engine_error shows it.
      // running_ is already false, and its stop_engine call returns at once.
      Ovx_SendEvent(this).post_id_text(text, ID_HISTOGRAM_FATAL);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  status_text_->SetLabelText(">>> Waiting for Image Data <<<");
  status_text_->Hide();
  // The timeout path has returned before this point, so *restart_pending_ is cleared only after
  // the wait ended with an answer from the thread.
  enable_controls(true, true);
  *restart_pending_ = false;
  Layout();
}

void Orvix_Histogram::stop_engine() {
  if (!running_) return;
  resize_timer_.Stop();
  // The order matters: without the request the join would not return, and destroying a thread
  // object that is still joinable terminates the program. The engine goes last, after its thread
  // has ended. The GUI waits for the current pass and its sleep.
  if (engine_) engine_->request_stop();
  if (thread_ && thread_->joinable()) thread_->join();
  thread_.reset();
  engine_.reset();
  enable_controls(false, true);
  running_ = false;
  log_line("[HISTOGRAM_UI] Ended", 34);
}

void Orvix_Histogram::start_from_handler() {
  try {
    // Catches what start throws, such as the engine constructor's error for a null window id,
    // before it can leave an event handler. Dropping the engine lets the next attempt build a new
    // one.
    start();
  } catch (const std::exception& e) {
    engine_.reset();
    running_ = false;
    active_check_->SetValue(false);
    enable_controls(false, true);
    show_message(std::string("Unable to start the histogram, this functionality will be "
                             "disabled.\n\n") +
                     e.what(),
                 "Histogram Error", Dialog_Icon::exclamation, this);
  }
}

// ---- Controls -------------------------------------------------------------------------------

void Orvix_Histogram::fill_choices(uint16_t colour_mode) {
  channel_choice_->Clear();
  mode_choice_->Clear();
  if (colour_mode == 3) {
    channel_choice_->Append("UDB");
    channel_choice_->SetToolTip(not_debayered_tip);
  } else if (colour_mode == 4) {
    channel_choice_->Append("Grey");
    channel_choice_->SetToolTip(greyscale_tip);
  } else if (channels_ == 1) {
    channel_choice_->Append("GREY");
    channel_choice_->SetToolTip("");
  } else {
    for (const char* entry : {"RGB", "Luminance", "RGB AVG", "R", "G", "B"})
      channel_choice_->Append(entry);
    channel_choice_->SetToolTip("");
  }
  mode_choice_->Append("Logarithmic");
  mode_choice_->Append("Linear");
  active_check_->SetValue(true);
  enable_controls(false, false);
  corrected_tooltip_ = calibration_off_tip;
  corrected_check_->Disable();
  corrected_check_->SetToolTip(corrected_tooltip_);
  // The remembered index is clamped, not overwritten. With channel_index_ 4, a one-entry list
  // selects 0, and the six-entry list later selects G again.
  const int count = int(channel_choice_->GetCount());
  channel_choice_->SetSelection(count > 1 ? std::clamp(channel_index_, 0, count - 1) : 0);
  mode_choice_->SetSelection(std::clamp(scale_index_, 0, 1));
}

void Orvix_Histogram::enable_controls(bool choices, bool active) {
  channel_choice_->Enable(choices);
  mode_choice_->Enable(choices);
  plot_mode_button_->Enable(choices);
  active_check_->Enable(active);
  // Depends on the calibration mode alone, whatever the arguments say: mode 10 enables the box,
  // mode 9 disables it.
  corrected_check_->Enable(capture_state_->calibration_mode.load() > 9);
}

bool Orvix_Histogram::three_channel_plot() const {
  // Position 0 means RGB only in the long list; in a one-entry list it is the grey or undebayered
  // channel, hence the count test.
  return channel_choice_->GetCount() >= 3 && channel_choice_->GetSelection() == 0 && channels_ != 1;
}

void Orvix_Histogram::update_plot_mode() {
  const char* label;
  int32_t code;
  if (three_channel_plot()) {
    static constexpr const char* labels[] = {"Outline", "Mix", "Blend", "Fill"};
    static constexpr int32_t codes[] = {Orvix::plot_mode_outline, Orvix::plot_mode_mix,
                                        Orvix::plot_mode_blend, Orvix::plot_mode_fill};
    const int index = std::clamp(plot_mode_index_, 0, 3);
    label = labels[index];
    code = codes[index];
  } else if (plot_mode_index_ == 0) {
    // For a single curve index 0 is Outline and 1 to 3 all show as Fill. The index itself is kept,
    // so a choice of Mix comes back when RGB is selected again.
    label = "Outline";
    code = Orvix::plot_mode_outline;
  } else {
    label = "Fill";
    code = Orvix::plot_mode_fill;
  }
  plot_mode_button_->SetLabel(label);
  if (engine_) engine_->set_plot_mode(code);
}

void Orvix_Histogram::post_layout_event() {
  // Sent when the histogram is switched on as well as off, and after an engine failure, so the
  // receiver cannot take the id alone as a sign of disabling.
  Ovx_SendEvent(this).post_typed_id(wxEVT_CHECKBOX, ID_HISTOGRAM_DISABLED);
}

// ---- Handlers -------------------------------------------------------------------------------

void Orvix_Histogram::on_mode_choice(wxCommandEvent&) {
  // Must be stored before the restart, because start rebuilds both lists and restores their
  // selections from the remembered indices.
  scale_index_ = mode_choice_->GetSelection();
  capture_state_->histogram_new_data = true;
  stop_engine();
  start_from_handler();
}

void Orvix_Histogram::on_channel_choice(wxCommandEvent&) {
  channel_index_ = channel_choice_->GetSelection();
  capture_state_->histogram_new_data = true;
  stop_engine();
  start_from_handler();
}

void Orvix_Histogram::on_plot_mode_button(wxCommandEvent&) {
  const int length =
      channel_choice_->GetCount() >= 3 && channel_choice_->GetSelection() == 0 ? 4 : 2;
  // With a single curve the cycle has two steps. From the initial index 2, shown as Fill, a press
  // gives 3, which is past the end and wraps to 0, Outline; the next gives 1, Fill.
  if (++plot_mode_index_ >= length) plot_mode_index_ = 0;
  update_plot_mode();
}

void Orvix_Histogram::on_active(wxCommandEvent&) {
  if (active_check_->GetValue()) {
    if (hardware())
      gl_canvas_->Show();
    else
      plot_panel_->Show();
    start_from_handler();
    // start_from_handler reports its own errors, so running_ is what tells whether the start
    // worked.
    if (running_) enable_controls(true, true);
    capture_state_->histogram_new_data = true;
  } else {
    if (hardware()) {
      gl_canvas_->Hide();
    } else {
      plot_panel_->Hide();
    }
    stop_engine();
    enable_controls(false, true);
    // Needed after enable_controls, which would leave this box enabled in calibration modes above
    // 9 even though the histogram is off.
    corrected_check_->Disable();
  }
  post_layout_event();
}

void Orvix_Histogram::on_calibration_corrected(wxCommandEvent&) {
  capture_state_->histogram_enabled = corrected_check_->GetValue();
  // Raising the flag makes a running thread fetch and count again on its next pass instead of
  // waiting for another captured frame.
  capture_state_->histogram_new_data = true;
}

void Orvix_Histogram::on_size(wxSizeEvent&) {
  // Each size event restarts the 100 ms timer, so the engine gets one new width after the dragging
  // pauses. Without a running engine only the controls need arranging.
  if (running_)
    resize_timer_.Start(100);
  else
    Layout();
}

void Orvix_Histogram::on_resize_timer(wxTimerEvent&) {
  if (engine_) {
    resize_timer_.Stop();
    // A panel 800 pixels wide passes 500, which makes a plot of 485. The timer repeats by default,
    // hence the stop.
    engine_->set_width(std::min(GetSize().x, max_plot_width));
    Layout();
  }
  resize_timer_.Stop();
}

void Orvix_Histogram::on_engine_error(wxCommandEvent& event) {
  log_line("[HISTOGRAM_UI] Thread Error, killing histogram engine", 31);
  // Joins the thread and drops the engine before the message box opens, so no failed engine
  // remains while the dialog waits for the user.
  stop_engine();
  show_message("The histogram engine has encountered a critical error and has been disabled.\n\n" +
                   std::string(event.GetString().utf8_str()) +
                   "\n\nPlease try restarting the software or operate without a histogram.",
               "Histogram Error", Dialog_Icon::error, this);
  // SetValue does not trigger on_active, so the layout event it would have sent is sent here.
  active_check_->SetValue(false);
  running_ = false;
  post_layout_event();
}

void Orvix_Histogram::on_save_error(wxCommandEvent& event) {
  // Only reports: the engine has caught the error itself and keeps drawing, so nothing is stopped.
  show_message("Unable to save the histogram data, the exact error is detailed below.\n\n" +
                   std::string(event.GetString().utf8_str()),
               "Histogram Error", Dialog_Icon::error, this);
}
