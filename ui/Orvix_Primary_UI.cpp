/*
 * Builds the fixed parts of a wxWidgets main window: a frame holding a top bar above a splitter,
 * with the live preview on the left and a scrolling column of controls on the right. The
 * constructor only prepares fonts and sizes; `build_layout` then creates the windows and passes
 * the preview mode to the steps that depend on it. Sizers kept in members connect the steps, so
 * each must be set before the step that fills it. The small makers at the end apply the shared
 * fonts and height limits, and the equalisers align the minimum sizes of related labels or
 * controls.
 */
#include "ui/Orvix_Primary_UI.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/glcanvas.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "app/App_Font.h"
#include "app/Log_Line.h"
#include "app/Text_Routines_wx.h"
#include "app/User_Settings.h"
#include "display/qvGLCanvas.h"
#include "display/qvPanel_Preview.h"
#include "display/qvSlider.h"
#include "display/qvStaticText.h"
#include "display/qvTextCtrl.h"
#include "ui/Primary_UI_Ids.h"

namespace {

// Gives the full geometry of display 0, or 0 by 0 when no display is reported, since index 0 would
// then be invalid. The unsigned literal matches the index constructor exactly; a plain 0 could
// equally convert to a null window pointer.
wxSize display_size() {
  if (wxDisplay::GetCount() == 0) return wxSize(0, 0);
  return wxDisplay(0u).GetGeometry().GetSize();
}

// Distance of the sash from the right edge and the narrowest control column, by the
// font-size addition: larger fonts need a wider column.
struct Column_Widths {
  int sash_distance;
  int min_width;
};

// An addition outside 1 to 3, including 0 and negative values, gets the narrowest column. In each
// row the minimum width is 4 pixels more than the sash distance.
Column_Widths column_widths(int32_t font_addition) {
  switch (font_addition) {
    case 1: return {386, 390};
    case 2: return {396, 400};
    case 3: return {421, 425};
    default: return {356, 360};
  }
}

}  // namespace

// Creates no child window, so the screen size can still be replaced before `build_layout` reads
// it. In the size members -1 leaves a dimension unrestricted. Using 28 as both minimum and maximum
// is what fixes the height of a control.
Orvix_Primary_UI::Orvix_Primary_UI(const wxString& title, Capture_State* capture_state,
                                   User_Settings* main_settings)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE,
              "frame"),
      m_capture_state(capture_state),
      m_main_settings(main_settings),
      m_screen_size(display_size()),
      m_size_control_min(-1, 28),
      m_size_control_max(-1, 28),
      m_size_narrow_max(40, 28),
      m_size_value_min(-1, 28),
      m_size_value_max(60, 28) {
  m_font_7pt = load_app_font(7, wxFONTFAMILY_DEFAULT, false);
  m_font_8pt = load_app_font(8, wxFONTFAMILY_DEFAULT, false);
  m_font_9pt = load_app_font(9, wxFONTFAMILY_DEFAULT, false);
  m_font_10pt = load_app_font(10, wxFONTFAMILY_DEFAULT, false);
}

// Deletes nothing by hand: child windows go with the frame, each window deletes the sizer set on
// it, and the two records belong to others.
Orvix_Primary_UI::~Orvix_Primary_UI() = default;

void Orvix_Primary_UI::build_layout(const std::atomic<int32_t>* preview_screen_mode) {
  log_line("[UI_INIT] Initialising the UI", 37);
  // The check keeps a second PNG handler from being registered when one is already present.
  // wxImage takes ownership of the new handler.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);

  const Column_Widths widths = column_widths(font_size_addition);

  // Held here until their windows take them, so that a refused preview mode leaks none.
  auto frame_sizer = std::make_unique<wxBoxSizer>(wxVERTICAL);
  auto* root_sizer = new wxBoxSizer(wxVERTICAL);
  auto preview_pane_sizer = std::make_unique<wxBoxSizer>(wxVERTICAL);
  auto control_column_sizer = std::make_unique<wxBoxSizer>(wxVERTICAL);
  // `build_preview_area` adds to the preview pane's sizer through this member, so it has to be set
  // before that call. The pointer stays valid after the release below because ownership then
  // passes to the pane.
  m_sizer_preview_pane = preview_pane_sizer.get();
  m_sizer_control_column = control_column_sizer.get();

  auto* root = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  root->SetSizer(root_sizer);

  m_splitter = new wxSplitterWindow(root, Primary_Id::splitter, wxDefaultPosition, wxDefaultSize,
                                    0, "splitter");
  m_panel_preview_pane = new wxPanel(m_splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxTAB_TRAVERSAL | wxCLIP_CHILDREN, "panel");
  m_panel_controls = new wxScrolledWindow(m_splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxVSCROLL | wxHSCROLL | wxCLIP_CHILDREN, "panel");
  m_panel_controls->SetVirtualSize(0, 0);
  // A scrolled window does not scroll until it has a non-zero rate; 1 makes each scroll step one
  // pixel.
  m_panel_controls->SetScrollRate(1, 1);
  m_panel_controls->SetMinSize(wxSize(widths.min_width, -1));

  // A negative sash position is measured from the right edge: the control column keeps its
  // width when the window is resized.
  const bool remember = m_main_settings && m_main_settings->auto_ctrl_group;
  // A remembered width is used as stored, without a range check. With no settings record or with
  // the option off, the font-dependent default applies: 356 for no addition gives a sash position
  // of -356. A stored 0 makes wxWidgets split in the middle.
  const int distance = remember ? m_main_settings->control_area_size_x : widths.sash_distance;
  m_splitter->SplitVertically(m_panel_preview_pane, m_panel_controls, -distance);
  // With a minimum above zero, dragging the sash to an edge cannot close a pane.
  m_splitter->SetMinimumPaneSize(10);

  // The bar gets the frame's sizer before the root panel is added to it, which places the bar
  // above the splitter.
  build_button_bar(frame_sizer.get());
  build_preview_area(m_panel_preview_pane, preview_screen_mode);

  build_profiles_group(m_panel_controls);
  build_camera_group(m_panel_controls);
  build_thermal_group(m_panel_controls);
  build_exposure_group(m_panel_controls);
  build_histogram_group(m_panel_controls, preview_screen_mode);
  build_preview_group(m_panel_controls);
  build_main_group(m_panel_controls);
  build_colour_group(m_panel_controls);
  build_misc_group(m_panel_controls);

  build_menu_bar(preview_screen_mode);
  build_status_bar();

  m_panel_preview_pane->SetSizer(preview_pane_sizer.release());
  m_panel_controls->SetSizer(control_column_sizer.release());

  root_sizer->Add(m_splitter, 1, wxEXPAND, 0);
  frame_sizer->Add(root, 1, wxEXPAND, 0);

  // Both saved dimensions must be more than 50 pixels below the screen's. On a 1920 by 1080
  // screen, 1869 by 1029 is restored, while a width of 1870 opens maximised. If the recorded
  // screen is 0 by 0, no saved size of zero or more fits.
  if (!m_main_settings || !m_main_settings->start_size_auto) {
    SetSize(1150, 690);
  } else if (m_main_settings->start_maximised) {
    Maximize(true);
  } else if (m_main_settings->start_size_x < m_screen_size.GetWidth() - 50 &&
             m_main_settings->start_size_y < m_screen_size.GetHeight() - 50) {
    SetSize(m_main_settings->start_size_x, m_main_settings->start_size_y);
  } else {
    // A saved size that does not fit this screen opens maximised, and stays so.
    m_main_settings->start_maximised = true;
    Maximize(true);
  }

  m_sizer_preview->Layout();
  // The frame already has its starting size here, so the explicit layout fits the finished tree to
  // it.
  SetSizer(frame_sizer.release());
  Layout();
  Centre(wxBOTH);
}

void Orvix_Primary_UI::build_preview_area(wxPanel* preview_pane,
                                          const std::atomic<int32_t>* preview_screen_mode) {
  m_sizer_preview = new wxBoxSizer(wxVERTICAL);
  m_window_preview_scroll =
      new wxScrolledWindow(preview_pane, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxVSCROLL | wxHSCROLL | wxCLIP_CHILDREN, "panel");
  m_window_preview_scroll->SetSizer(m_sizer_preview);
  m_window_preview_scroll->SetScrollRate(1, 1);

  // A null pointer becomes -1 and so ends in the same exception as an unknown mode.
  const int32_t mode = preview_screen_mode ? preview_screen_mode->load() : -1;
  if (mode == 1) {
    build_gl_canvas();
  } else if (mode == 0) {
    m_preview_panel = new qvPanel_Preview(m_window_preview_scroll);
    m_sizer_preview->Add(m_preview_panel, 1, wxEXPAND, 0);
    log_line("[UI_INIT] Setting up for SDL", 37);
  } else {
    throw std::runtime_error("Unable to determine the correct preview screen mode");
  }
  // Reached only for an accepted mode. The scrolled window takes all spare space in the pane, with
  // a 5-pixel margin on every side.
  m_sizer_preview_pane->Add(m_window_preview_scroll, 1, wxEXPAND | wxALL, 5);
}

void Orvix_Primary_UI::build_gl_canvas() {
  // The list mixes bare flags with name and value pairs: the depth size is followed by its 16
  // bits, and the final 0 ends the list.
  const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};
  m_gl_canvas = new qvGLCanvas(m_window_preview_scroll, attributes, m_capture_state,
                               m_main_settings ? &m_main_settings->control_gl_pan_speed : nullptr);
  m_sizer_preview->Add(m_gl_canvas, 1, wxEXPAND, 0);
  // Shown by the behaviour when the live preview starts.
  m_gl_canvas->Hide();
  log_line("[UI_INIT] Setting up for OpenGL", 37);
}

void Orvix_Primary_UI::build_status_bar() {
  // The bar starts with four fields and is widened to six below; both arrays must have as many
  // entries as the field count. The first five widths add up to 560, so a 1920-pixel screen leaves
  // 1360 for the last. Below 560 the result is negative, which wxWidgets treats as a
  // variable-width field.
  m_status_bar = CreateStatusBar(4, wxBORDER_THEME | wxSTB_DEFAULT_STYLE, wxID_ANY, "status_line");
  // The last field takes what the screen, not the frame, leaves after the others.
  const int widths[6] = {200, 60, 80, 90, 130, m_screen_size.GetWidth() - 560};
  const int styles[6] = {wxSB_NORMAL, wxSB_NORMAL, wxSB_NORMAL,
                         wxSB_NORMAL, wxSB_NORMAL, wxSB_NORMAL};
  m_status_bar->SetFieldsCount(6, widths);
  m_status_bar->SetStatusStyles(6, styles);
  m_status_bar->SetFont(m_font_7pt);
  m_status_bar->SetStatusText("CAMERA: Not Connected", 0);
  m_status_bar->SetStatusText("CORES:", 1);
  m_status_bar->SetStatusText("FPS: N/A", 2);
  m_status_bar->SetStatusText("DEPTH: N/A", 3);
  m_status_bar->SetStatusText("CALIBRATION: NONE", 4);
  m_status_bar->SetStatusText("STATUS: Not Connected", 5);
}

// Works in two passes, because the common size is known only after every label is measured. Labels
// of 40 by 12 and 65 by 10 both get a minimum of 65 by 12. Null entries are skipped. Setting a
// minimum does not lay out the parent again.
void Orvix_Primary_UI::equalise_label_sizes(qvStaticText* const* labels, int count) {
  if (!labels || count <= 0) return;
  int width = 0;
  int height = 0;
  for (int i = 0; i < count; ++i) {
    if (!labels[i]) continue;
    int w = 0;
    int h = 0;
    labels[i]->get_size(w, h);
    width = std::max(width, w);
    height = std::max(height, h);
  }
  for (int i = 0; i < count; ++i)
    if (labels[i]) labels[i]->SetMinSize(wxSize(width, height));
}

// Measures the text alone, without a control's border or padding. The result replaces any minimum
// set earlier, including the 28-pixel height from `make_button`.
void Orvix_Primary_UI::equalise_control_sizes(wxWindow* measuring_window,
                                              wxWindow* const* controls, int count,
                                              const wxFont& font) {
  if (!measuring_window || !controls || count <= 0) return;
  int width = 0;
  int height = 0;
  for (int i = 0; i < count; ++i) {
    if (!controls[i]) continue;
    int w = 0;
    int h = 0;
    measuring_window->GetTextExtent(controls[i]->GetLabel(), &w, &h, nullptr, nullptr, &font);
    width = std::max(width, w);
    height = std::max(height, h);
  }
  for (int i = 0; i < count; ++i)
    if (controls[i]) controls[i]->SetMinSize(wxSize(width, height));
}

// The sizer set here is the one `finish_sub_panel` fetches again through the panel, so the two are
// used as a pair.
wxPanel* Orvix_Primary_UI::make_sub_panel(wxWindow* parent) {
  auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_THEME, "panel");
  panel->SetSizer(new wxBoxSizer(wxVERTICAL));
  return panel;
}

// The 5-pixel side margins apply twice, once inside the panel and once around it. Proportion 0
// keeps the panel at its natural height while it expands to the full width.
wxBoxSizer* Orvix_Primary_UI::finish_sub_panel(wxPanel* panel, wxBoxSizer* content,
                                               wxBoxSizer* returned) {
  panel->GetSizer()->Add(content, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  returned->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  return returned;
}

qvStaticText* Orvix_Primary_UI::make_label(wxWindow* parent, const wxString& text) {
  auto* label = new qvStaticText(parent, wxID_ANY, text, true);
  label->set_font(m_font_8pt);
  return label;
}

qvStaticText* Orvix_Primary_UI::make_placeholder_label(wxWindow* parent) {
  auto* label = new qvStaticText(parent, wxID_ANY, "No Controls Available", true);
  label->set_font(m_font_9pt);
  return label;
}

// The list starts empty. The caller's limit caps the size, while the shared minimum keeps the
// height at 28 or more.
wxChoice* Orvix_Primary_UI::make_choice(wxWindow* parent, int id, const wxSize& max_size) {
  auto* choice = new wxChoice(parent, id, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                              wxDefaultValidator, "choice");
  choice->SetFont(m_font_8pt);
  choice->SetMaxSize(max_size);
  choice->SetMinSize(m_size_control_min);
  return choice;
}

wxButton* Orvix_Primary_UI::make_button(wxWindow* parent, int id, long style,
                                        const wxString& label, const wxString& tooltip) {
  auto* button = new wxButton(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style,
                              wxDefaultValidator, "button");
  button->SetFont(m_font_8pt);
  button->SetMaxSize(m_size_control_max);
  button->SetMinSize(m_size_control_min);
  button->SetLabel(label);
  if (!tooltip.empty()) button->SetToolTip(tooltip);
  return button;
}

// Unlike the choices and buttons, a slider gets no minimum size here, only the height limit; its
// width is free to stretch.
qvSlider* Orvix_Primary_UI::make_slider(wxWindow* parent, int id, int minimum, int maximum,
                                        bool forward_as_track) {
  auto* slider = new qvSlider(parent, id, 0, minimum, maximum, forward_as_track);
  slider->SetToolTip("Right click to reset to default");
  slider->SetMaxSize(m_size_control_max);
  return slider;
}

namespace {

// `Chars::none` also lands in the default case and gets the decimal validator, so a caller wanting
// unrestricted text must not come here. Returning a temporary is fine, as wxWidgets controls keep
// their own clone of a validator.
wxTextValidator validator_for(Orvix_Primary_UI::Chars chars) {
  switch (chars) {
    case Orvix_Primary_UI::Chars::digits: return number_validator(false);
    case Orvix_Primary_UI::Chars::exposure: return exposure_text_validator();
    default: return number_validator(true);
  }
}

}  // namespace

qvTextCtrl* Orvix_Primary_UI::make_value_box(wxWindow* parent, int id, Chars chars,
                                             const wxSize& max_size) {
  auto* box = new qvTextCtrl(parent, id, validator_for(chars));
  box->SetMaxSize(max_size);
  box->SetMinSize(m_size_value_min);
  box->SetFont(m_font_8pt);
  return box;
}

// Tests for `Chars::none` before asking for a validator, which leaves such a box unrestricted.
// Only the font is set, so size limits are up to the caller.
wxTextCtrl* Orvix_Primary_UI::make_text_box(wxWindow* parent, int id, long style, Chars chars) {
  auto* box = chars == Chars::none
                  ? new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   style, wxDefaultValidator, "text")
                  : new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   style, validator_for(chars), "text");
  box->SetFont(m_font_8pt);
  return box;
}
