/*
 * Fills a window of label and value rows from one Build_Info object and then waits to be closed.
 * Each of the three panel methods only collects its rows as pairs of strings and hands them to
 * build_panel, which makes the controls, so a new row needs no layout code. The system and library
 * panels share the left column and the camera panel stands in the right one. The system panel has
 * to be built first, because its version call prepares the shared object for its status row.
 */
#include "ui/UI__AboutSystem_Dialog.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "app/App_Font.h"
#include "app/Build_Info.h"
#include "display/qvStaticText.h"

wxBEGIN_EVENT_TABLE(UI__AboutSystem_Dialog, wxDialog)
  EVT_CLOSE(UI__AboutSystem_Dialog::on_close)
  EVT_BUTTON(UI__AboutSystem_Dialog::id_ok, UI__AboutSystem_Dialog::on_ok)
wxEND_EVENT_TABLE()

UI__AboutSystem_Dialog::UI__AboutSystem_Dialog(const wxString& title)
    : One_Shot_Dialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                      wxDEFAULT_DIALOG_STYLE | wxDIALOG_NO_PARENT, "dialog") {
  build_layout();
}

UI__AboutSystem_Dialog::~UI__AboutSystem_Dialog() = default;

// Grows in steps of 5 with the font: additions 1, 2 and 3 give 140, 145 and 150, and any other
// value gives 110.
int UI__AboutSystem_Dialog::label_width_for(int32_t addition) {
  return addition >= 1 && addition <= 3 ? 135 + 5 * addition : 110;
}

void UI__AboutSystem_Dialog::build_layout() {
  // Loaded before any panel is built, since build_panel and build_ok_button set this font on what
  // they create.
  text_font = load_app_font(8, wxFONTFAMILY_DEFAULT, false);
  const int label_width = label_width_for(font_size_addition);
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);
  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  auto* right = new wxBoxSizer(wxVERTICAL);
  {
    // One object serves all three panels and lives only for this block. The rows hold strings of
    // their own and the controls take their text from these, so nothing refers to it later.
    Build_Info info;
    build_system_panel(left, info, label_width);
    build_library_panel(left, info, label_width);
    build_camera_sdk_panel(right, info, label_width);
  }
  columns->Add(left, 0, wxEXPAND | wxALL, 0);
  columns->Add(right, 0, wxEXPAND | wxALL, 0);
  main_sizer->Add(columns, 0, wxEXPAND | wxALL, 0);
  build_ok_button(main_sizer);
  // The sizer must be complete here: the fit takes its size from the panels and the button, and
  // the centring below uses that size.
  SetSizerAndFit(main_sizer);
  Layout();
  Centre(wxBOTH);
}

void UI__AboutSystem_Dialog::build_system_panel(wxSizer* column, Build_Info& info, int label_width) {
  // The version first: it gives the object the build kind and channel the status reads.
  const std::string version = info.version_text() + " | " + info.build_date();
  const Rows rows = {
      {"Software Version:", version},
      {"Kernel Version:", info.kernel_version()},
      {"Architecture:", info.architecture_text() + info.cpu_target_text(true) + " | " +
                            ovx_platform_name},
      {"Status:", info.system_text()},
      {"Cores:", info.cpu_core_count()},
  };
  build_panel(column, rows, label_width, 7, false);
}

void UI__AboutSystem_Dialog::build_library_panel(wxSizer* column, Build_Info& info, int label_width) {
  const Rows rows = {
      {"wxWidgets", info.wx_version()},      {"libtiff", info.tiff_version()},
      {"libjpeg-turbo", info.jpeg_version()}, {"SDL:", info.sdl_version()},
      {"OpenGL:", info.opengl_text()},       {"CFitsIO", info.fits_version()},
      {"LibRaw", info.libraw_version()},     {"libboost", info.boost_version()},
      {"CV xPhoto", info.opencv_version()},
  };
  build_panel(column, rows, label_width, 0, false);
}

void UI__AboutSystem_Dialog::build_camera_sdk_panel(wxSizer* column, Build_Info& info,
                                                    int label_width) {
  const Rows rows = {
      {"KTR SDK (cam)", info.ktr_sdk_version()},
      {"KTR SDK (fw)", info.kfw_sdk_version()},
      {"HVX SDK", info.hvx_sdk_version()},
      {"libgphoto", info.gphoto_version()},
      {"MORANE Skyloom", info.morane_cm_version()},
      {"MORANE Helion", info.morane_helion_version()},
      {"Vantor", info.vnt_sdk_version()},
      {"Brevant", info.brevant_version()},
      {"Imaging Source", info.imaging_source_text()},
      {"PiCam (OpenMax)", info.not_in_build_text()},
      {"UVC System", info.uvc_version()},
      {"CendraCam", info.cendra_version()},
      {"ZeltekCam", info.zelcam_version()},
      {"PeriluxCam", info.perilux_version()},
  };
  build_panel(column, rows, label_width, 0, true);
}

// Makes one bordered panel with a line for each pair and appends it to the column. The panel owns
// its controls and its sizer, and wxEXPAND gives panels in one column the same width.
void UI__AboutSystem_Dialog::build_panel(wxSizer* column, const Rows& rows, int label_width,
                                         int top_gap, bool trailing_line) {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_THEME, "panel");
  auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
  panel->SetSizer(panel_sizer);
  auto* row_list = new wxBoxSizer(wxVERTICAL);
  if (top_gap > 0) row_list->Add(new wxBoxSizer(wxVERTICAL), 0, wxBOTTOM, top_gap);
  for (size_t i = 0; i < rows.size(); ++i) {
    auto* label = new qvStaticText(panel, wxID_ANY, wxString::FromUTF8(rows[i].first), true);
    auto* value = new qvStaticText(panel, wxID_ANY, ": " + wxString::FromUTF8(rows[i].second), true);
    label->set_font(text_font);
    value->set_font(text_font);
    // label_width is a lower limit, not a fixed width. With a limit of 110, a label that needs 80
    // becomes 110 wide and the values line up, while one that needs 130 keeps 130 rather than
    // being cut.
    label->SetMinSize(wxSize(std::max(label_width, label->GetMinSize().GetWidth()),
                             label->GetMinSize().GetHeight()));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxEXPAND | wxRIGHT, 5);
    row->Add(value, 0, wxEXPAND | wxALL, 0);
    // The last row gets no gap below it unless an empty line follows. Of five rows without a
    // trailing line, the first four get 5 pixels and the fifth gets 0.
    const bool last = i + 1 == rows.size() && !trailing_line;
    row_list->Add(row, 0, wxBOTTOM, last ? 0 : 5);
  }
  if (trailing_line) {
    // The empty label takes the same font as the rows, so the blank line is sized by that font.
    auto* empty = new qvStaticText(panel, wxID_ANY, wxString(), true);
    empty->set_font(text_font);
    row_list->Add(empty, 0, wxBOTTOM, 5);
  }
  panel_sizer->Add(row_list, 0, wxALL, 8);
  column->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
}

void UI__AboutSystem_Dialog::build_ok_button(wxSizer* main_sizer) {
  ok_button = new wxButton(this, id_ok, "OK", wxDefaultPosition, wxSize(-1, 30), 0,
                           wxDefaultValidator, "button");
  // Equal minimum and maximum heights pin the button at 28 pixels, while the width of -1 leaves it
  // free to expand.
  ok_button->SetMinSize(wxSize(-1, 28));
  ok_button->SetMaxSize(wxSize(-1, 28));
  ok_button->SetFont(text_font);
  main_sizer->Add(ok_button, 0, wxEXPAND | wxALL, 5);
}

void UI__AboutSystem_Dialog::on_close(wxCloseEvent& /*event*/) {
  finish(0);
}

void UI__AboutSystem_Dialog::on_ok(wxCommandEvent& /*event*/) {
  finish(0);
}
