// The values grid of the profiles dialog: what one stored profile holds, one row per control.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <cstdio>
#include <vector>

#include "app/Dialog_Seam.h"
#include "app/Text_Routines.h"
#include "ui/profiles/UI_Profiles.h"

namespace {

// Both the size passed to CreateGrid and the bound that set_row checks, so a section that gains
// rows may need this raised or its last rows are dropped.
constexpr int grid_rows = 40;

// %g drops trailing zeros and keeps six significant digits, so 2.50 becomes "2.5" and 3.0 becomes
// "3".
std::string g_text(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Only the value 1 counts as active; 0 and every other number give INACTIVE.
std::string active_text(int64_t value) { return value == 1 ? "ACTIVE" : "INACTIVE"; }

}  // namespace

// Must run before fill_values_grid, which writes through grid_. The panel, the grid and the button
// are children of the dialog, so wxWidgets destroys them with it and the raw pointers own nothing.
void UI_Profiles::build_values_grid(wxSizer* sizer) {
  auto* panel = new wxPanel(this);
  auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
  grid_ = new wxGrid(panel, id_grid);
  grid_->CreateGrid(grid_rows, 2, wxGrid::wxGridSelectCells);
  grid_->EnableEditing(false);
  grid_->SetColLabelValue(0, "Control Name");
  grid_->SetColLabelValue(1, "Value");
  grid_->SetRowLabelSize(30);
  grid_->SetColLabelSize(20);
  grid_->SetFont(font_);
  grid_->SetLabelFont(font_);
  // Sizes each column to its label, so it comes after the label texts and the label font are set.
  grid_->AutoSizeColLabelSize(0);
  grid_->AutoSizeColLabelSize(1);
  grid_->SetMinSize(wxSize(-1, 500));
  panel_sizer->Add(grid_, 1, wxEXPAND | wxALL, 8);
  panel->SetSizer(panel_sizer);
  sizer->Add(panel, 1, wxEXPAND);

  auto* ok = new wxButton(this, id_dismiss, "OK", wxDefaultPosition, wxSize(-1, 28));
  ok->SetFont(font_);
  buttons_[0] = ok;
  sizer->Add(ok, 0, wxEXPAND | wxALL, 3);
}

void UI_Profiles::set_row(int row, const std::string& label, const std::string& value) {
  // The sections never write more than 38 rows; anything else is not shown.
  if (row < 0 || row >= grid_rows) return;
  // FromUTF8 gives an empty string for bytes that are not valid UTF-8, so such a cell stays blank.
  grid_->SetCellValue(row, 0, wxString::FromUTF8(label));
  grid_->SetCellValue(row, 1, wxString::FromUTF8(value));
}

// Each section takes the first free row and returns the next one, so skipped controls leave no
// gaps. The clearing comes first because a profile with fewer rows would otherwise keep the tail
// of the one shown before.
void UI_Profiles::fill_values_grid(bool use_current) {
  grid_->ClearGrid();
  std::string name;
  if (use_current) {
    try {
      name = store_->read_current_profile();
    } catch (const std::exception& e) {
      load_error(e);
    }
  } else {
    name = selected_text();
  }
  int row = fill_identity_rows(name);
  row = fill_camera_rows(name, row);
  row = fill_function_rows(name, row);
  row = fill_preview_rows(name, row);
  fill_software_control_rows(name, row);
}

// Fills rows 0 to 3 whether or not the read succeeds, so the next section starts at row 4 in both
// cases.
int UI_Profiles::fill_identity_rows(const std::string& name) {
  std::string camera, format;
  uint16_t width = 0, height = 0;
  try {
    store_->read_primary_values(camera, format, width, height, name);
  } catch (const std::exception& e) {
    load_error(e);
    // The read may have filled some of the values before it threw; resetting them shows blanks and
    // "0 x 0" rather than a mixture.
    camera.clear();
    format.clear();
    width = height = 0;
  }
  set_row(0, "PROFILE NAME", name);
  set_row(1, "Camera Name", camera);
  set_row(2, "Pixel Format", format);
  set_row(3, "Resolution", std::to_string(width) + " x " + std::to_string(height));
  return 4;
}

// Turns a stored exposure into milliseconds by whole-number division. With 1000 units per ms,
// 32500 gives "32 ms", while 5000000 gives 5000 ms and goes to duration_text. A unit count of zero
// or less leaves the value undivided.
std::string UI_Profiles::exposure_text(int64_t value) const {
  const int64_t ms = units_per_ms_ > 0 ? value / units_per_ms_ : value;
  if (ms <= 1000) return std::to_string(ms) + " ms";
  return duration_text(ms, true);
}

std::string UI_Profiles::control_value_text(int32_t value, int32_t minimum, int32_t maximum) const {
  // A range that was never set, or holds one value, has no meaningful percentage.
  if (!percent_display_ || minimum == maximum || minimum == -9999 || maximum == -9999)
    return std::to_string(value);
  // The range goes in first and the value last; the stored number follows in brackets, so the
  // percentage never hides it.
  return std::to_string(nearly_equal_f(static_cast<float>(minimum), static_cast<float>(maximum),
                                       static_cast<float>(value))) +
         "% (native: " + std::to_string(value) + ")";
}

// Reads all three lists before writing a row, so a failure adds nothing and the next section
// reuses first_row. A camera group is value, identifier, supported flag, minimum, maximum; an auto
// group is value, identifier, supported flag.
int UI_Profiles::fill_camera_rows(const std::string& name, int first_row) {
  std::vector<int32_t> camera, autos;
  std::vector<int64_t> exposure;
  try {
    store_->read_camera_values(camera, name);
    store_->read_auto_values(autos, name);
    store_->read_exposure_values(exposure, name);
  } catch (const std::exception& e) {
    database_error(e);
    return first_row;
  }
  int row = first_row;
  // The lists hold whole groups only.
  if (exposure.size() >= 5 && exposure[2] != 0) set_row(row++, "Exposure", exposure_text(exposure[0]));
  static const std::pair<int32_t, const char*> labels[] = {
      {4, "Gain"},         {5, "Gamma"},        {6, "Brightness"},
      {7, "Contrast"},     {8, "Sharpness"},    {9, "Hue"},
      {10, "Saturation"},  {11, "White Balance: RED"}, {12, "White Balance: GREEN"},
      {13, "White Balance: BLUE"}, {14, "White Balance"}, {15, "Black Level"}};
  // Adding to the index, not subtracting from the unsigned size, keeps an empty list from wrapping
  // round to a huge bound.
  for (size_t at = 0; at + 5 <= camera.size(); at += 5) {
    const int32_t* g = &camera[at];
    if (g[2] == 0) continue;
    // Identifier 3 is missing from the label table because it is shown as a time and not as a
    // plain number or percentage.
    if (g[1] == 3) {
      set_row(row++, "Exposure", exposure_text(g[0]));
      continue;
    }
    // An identifier without a label adds no row here, whereas an unknown auto control below adds
    // an "Error" row.
    for (const auto& [id, label] : labels)
      if (id == g[1]) set_row(row++, label, control_value_text(g[0], g[3], g[4]));
  }
  for (size_t at = 0; at + 3 <= autos.size(); at += 3) {
    const int32_t* g = &autos[at];
    if (g[2] == 0) continue;
    const char* label = g[1] == 46 ? "Auto Exposure" : g[1] == 45 ? "Auto Gain"
                        : g[1] == 47 ? "Auto White Balance" : nullptr;
    if (label)
      set_row(row++, label, active_text(g[0]));
    else
      set_row(row++, "Error", "Error");
  }
  return row;
}

// Each group is value, identifier, supported flag. Unsupported entries are skipped, and an unknown
// identifier that is flagged as supported shows as an "Error" row.
int UI_Profiles::fill_function_rows(const std::string& name, int first_row) {
  std::vector<int32_t> list;
  try {
    store_->read_function_values(list, name);
  } catch (const std::exception& e) {
    database_error(e);
    return first_row;
  }
  int row = first_row;
  for (size_t at = 0; at + 3 <= list.size(); at += 3) {
    const int32_t v = list[at], id = list[at + 1];
    if (list[at + 2] == 0) continue;
    switch (id) {
      case 1: set_row(row++, "USB Bandwidth", std::to_string(v)); break;
      case 2: set_row(row++, "USB Speed", std::to_string(v)); break;
      case 37: set_row(row++, "Greyscale Transform", active_text(v)); break;
      case 40: set_row(row++, "16-bit Mapping", v != 0 ? "Map to Upper" : "Map to Lower"); break;
      // The last branch takes every value other than 0, 1 and 2, not just 3.
      case 41:
        set_row(row++, "FLIP State",
                v == 0 ? "NONE" : v == 1 ? "HORIZONTAL" : v == 2 ? "VERTICAL" : "HORIZONTAL & VERTICAL");
        break;
      case 999006:
        set_row(row++, "16-BIT Display Transform",
                v == 0 ? "CLIPPING" : v == 1 ? "LINEAR" : v == 2 ? "ArcSinH"
                : v == 3 ? "ArcSinH of the ArcSinH" : "ERROR");
        break;
      case 999007: set_row(row++, "16-BIT Brightness", std::to_string(v)); break;
      // Stored as hundredths in a whole number: 250 is shown as "2.5".
      case 999008: set_row(row++, "16-BIT Coefficient", g_text(static_cast<double>(v) / 100.0)); break;
      case 999009:
        set_row(row++, "Debayer Algorithm",
                v == 1024 ? "Nearest Neighbour" : v == 1025 ? "Bilinear Interpolation"
                : v == 1026 ? "HQ Linear Interpolation" : "AHD");
        break;
      case 999010:
        set_row(row++, "Debayer Mode", v == 0 ? "NONE" : v == 1 ? "Display / RAW Out" : "FULL");
        break;
      case 999011:
        set_row(row++, "Debayer Pattern", v == 0 ? "RGGB" : v == 1 ? "BGGR" : v == 2 ? "GBRG" : "GRBG");
        break;
      default: set_row(row++, "Error", "Error"); break;
    }
  }
  return row;
}

// Uses only the first stored value. Values 1 to 5 index the texts from zero, so 3 gives "Favour
// Speed"; an empty list counts as 0 and gives "Error". A successful read takes exactly one row.
int UI_Profiles::fill_preview_rows(const std::string& name, int first_row) {
  std::vector<int32_t> list;
  try {
    store_->read_preview_values(list, name);
  } catch (const std::exception& e) {
    database_error(e);
    return first_row;
  }
  static const char* const texts[] = {"Max Quality", "Favour Quality", "Favour Speed",
                                      "Favour More Speed", "Max Speed"};
  const int32_t v = list.empty() ? 0 : list[0];
  set_row(first_row, "Display Performance", v >= 1 && v <= 5 ? texts[v - 1] : "Error");
  return first_row + 1;
}

// Each group is a value and its identifier, with no supported flag. Unknown identifiers are
// skipped.
int UI_Profiles::fill_software_control_rows(const std::string& name, int first_row) {
  std::vector<int32_t> list;
  try {
    store_->read_software_control_values(list, name);
  } catch (const std::exception& e) {
    database_error(e);
    return first_row;
  }
  int row = first_row;
  for (size_t at = 0; at + 2 <= list.size(); at += 2) {
    const int32_t v = list[at];
    switch (list[at + 1]) {
      case 999000:
        set_row(row++, "SOFTWARE CONTROLS", active_text(v));
        // With the controls switched off, the entries after this one are not shown. This relies on
        // 999000 standing ahead of them in the list.
        if (v == 0) return row;
        break;
      case 999001: set_row(row++, "SOFTWARE CONTROLS: SAVE", active_text(v)); break;
      case 999002:
        // Divided as a float, the way the gain is applied; %g hides the rounding, so 110 reads
        // "1.1".
        set_row(row++, "SOFTWARE CONTROLS: GAIN",
                g_text(static_cast<double>(static_cast<float>(v) / 100.0f)));
        break;
      case 999003: set_row(row++, "SOFTWARE CONTROLS: GAMMA", std::to_string(v)); break;
      case 999004: set_row(row++, "SOFTWARE CONTROLS: BRIGHTNESS", std::to_string(v)); break;
      case 999005: set_row(row++, "SOFTWARE CONTROLS: CONTRAST", std::to_string(v)); break;
      default: break;
    }
  }
  return row;
}
