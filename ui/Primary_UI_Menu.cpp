// The main window's menu bar. Groups of mutually exclusive choices are check items whose
// exclusivity the behaviour keeps; no item carries a mnemonic, an accelerator or help text.

#include <wx/menu.h>

#include "app/Log_Line.h"
#include "app/User_Settings.h"
#include "ui/Orvix_Primary_UI.h"
#include "ui/Primary_UI_Ids.h"

namespace {

// One row of a menu table. The label is held as a bare pointer, so it has to outlive the menu_of
// call; string literals do.
struct Item {
  int id;  // 0: a separator
  const char* label;
  wxItemKind kind;
};

constexpr wxItemKind normal = wxITEM_NORMAL;
constexpr wxItemKind check = wxITEM_CHECK;
// menu_of recognises a separator by its kind, so the id and label here are never read.
constexpr Item separator{0, "", wxITEM_SEPARATOR};

// Appends the rows in list order, with check items starting unticked. A row cannot describe a
// submenu, so callers add those afterwards. The returned menu has no owner until it is appended to
// a menu bar or to another menu, which then deletes it.
wxMenu* menu_of(std::initializer_list<Item> items) {
  auto* menu = new wxMenu(0L);
  for (const Item& item : items) {
    if (item.kind == wxITEM_SEPARATOR)
      menu->AppendSeparator();
    else
      menu->Append(item.id, wxString::FromUTF8(item.label), wxEmptyString, item.kind);
  }
  return menu;
}

}  // namespace

// Builds the menus from left to right, since Append adds at the end, and attaches the finished bar
// last. Menus whose items are changed later are kept in members and their items are reached by id:
// the functions that lock controls, for example, look up the calibration, marker, filter wheel and
// option items this way. An item moved to another top-level menu would no longer be found there.
void Orvix_Primary_UI::build_menu_bar(const std::atomic<int32_t>* preview_screen_mode) {
  namespace id = Primary_Id;
  // Created before anything else because build_panning_menu appends to this member and not to a
  // bar passed to it.
  m_menubar = new wxMenuBar(0L);
  m_menubar->SetFont(m_font_8pt);

  m_menubar->Append(menu_of({{id::menu_exit, "Exit", normal}}), "File");

  // The table covers only the run of plain items at the top. From the first submenu on, entries
  // are appended one at a time so that they keep their place in the order.
  m_menu_options = menu_of({
      {id::menu_setup_output_format, "Setup Output Format", normal},
      {id::menu_setup_run_duration, "Setup Run Duration", normal},
      {id::menu_connection_timeouts, "Connection Monitor / Timeouts", normal},
      {id::menu_snapshot_settings, "Snapshot Settings", normal},
      {id::menu_frame_lag_control, "Frame Lag Control", normal},
      {id::menu_motion_detection, "Motion Detection", normal},
      separator,
  });
  m_menu_options->AppendSubMenu(menu_of({{id::menu_font_small, "Small (Default Size)", check},
                                         {id::menu_font_medium, "Medium", check},
                                         {id::menu_font_large, "Large", check},
                                         {id::menu_font_largest, "Largest", check}}),
                                "Font Size");
  m_menu_options->AppendSubMenu(menu_of({{id::menu_units_native, "Native Units", check},
                                         {id::menu_units_percentage, "Percentage Units", check}}),
                                "Display Camera Units");
  m_menu_options->AppendSeparator();
  m_menu_options->Append(id::menu_remember_startup_size, "Remember Startup Size", wxEmptyString,
                         check);
  m_menu_options->Append(id::menu_remember_control_area, "Remember Control Area Size",
                         wxEmptyString, check);
  m_menu_options->AppendSeparator();
  // The label is only a starting text, and the item begins unticked. set_connection_monitor_label
  // later sets the wording and the tick together.
  m_menu_options->Append(id::menu_connection_monitor, "Connection Monitor: Enabled", wxEmptyString,
                         check);
  m_menu_options->AppendSeparator();
  m_menu_options->Append(id::menu_hardware_acceleration,
                         "Use Hardware Acceleration (Requires Restart)", wxEmptyString, check);
  m_menu_options->Append(id::menu_version_check_auto, "Automatically check for new versions",
                         wxEmptyString, check);
  m_menu_options->AppendSeparator();
  m_menu_options->Append(id::menu_debugging_mode, "Activate Debugging Mode", wxEmptyString, check);
  m_menubar->Append(m_menu_options, "Options");

  m_menu_reset = menu_of({separator,
                          {id::menu_master_reset, "Master Reset", normal},
                          separator,
                          {id::menu_reset_messages, "Reset 'Do not show again' messages", normal}});
  m_menubar->Append(m_menu_reset, "Reset Options");

  // "Load Master Dark" is 10031 and "Capture Bias Frames" 10030.
  m_menu_calibration = new wxMenu(0L);
  // The submenus are not kept in members. Their items are still reached through
  // m_menu_calibration, because wxWidgets searches nested menus when given an id.
  m_menu_calibration->AppendSubMenu(
      menu_of({{id::menu_capture_flats, "Capture Flats", normal},
               {id::menu_load_master_flat, "Load Master Flat", normal}}),
      "Flats");
  m_menu_calibration->AppendSubMenu(
      menu_of({{id::menu_capture_dark, "Capture Dark", normal},
               {id::menu_load_master_dark, "Load Master Dark", normal}}),
      "Darks");
  m_menu_calibration->AppendSubMenu(menu_of({{id::menu_capture_bias, "Capture Bias Frames", normal}}),
                                    "Bias");
  m_menu_calibration->AppendSeparator();
  m_menu_calibration->Append(id::menu_apply_flat_live, "Apply Flatfield in Realtime",
                             wxEmptyString, check);
  m_menu_calibration->Append(id::menu_apply_dark_live, "Apply Dark Frame in Realtime",
                             wxEmptyString, check);
  m_menubar->Append(m_menu_calibration, "Calibration Frames");

  m_menu_markers = menu_of({{id::menu_saturation_sensitivity, "Saturation Sensitivity", normal}});
  // This submenu and the reticle colour submenu below use the same labels, so only the ids tell a
  // saturation colour from a reticle colour.
  m_menu_markers->AppendSubMenu(menu_of({{id::menu_saturation_red, "Red", check},
                                         {id::menu_saturation_green, "Green", check},
                                         {id::menu_saturation_blue, "Blue", check},
                                         separator,
                                         {id::menu_saturation_custom, "Custom Colour", normal}}),
                                "Saturation Indicator Colour");
  m_menu_markers->AppendSeparator();
  m_menu_markers->AppendSubMenu(
      menu_of({{id::menu_reticle_concentric, "Concentric", check},
               {id::menu_reticle_crosshair, "Crosshair", check},
               {id::menu_reticle_thirds, "Thirds", check},
               {id::menu_reticle_perimeter, "Perimeter Marker", check},
               {id::menu_reticle_edge_centre, "Edge and Centre Marker", check}}),
      "Reticle Type");
  m_menu_markers->AppendSubMenu(menu_of({{id::menu_reticle_red, "Red", check},
                                         {id::menu_reticle_green, "Green", check},
                                         {id::menu_reticle_blue, "Blue", check},
                                         separator,
                                         {id::menu_reticle_custom, "Custom Colour", normal}}),
                                "Reticle Colour");
  m_menu_markers->AppendSeparator();
  m_menu_markers->Append(id::menu_show_saturation, "Show Saturation Indicator", wxEmptyString,
                         check);
  m_menu_markers->Append(id::menu_show_reticle, "Show Reticle", wxEmptyString, check);
  m_menubar->Append(m_menu_markers, "Markers and Guides");

  // The ratios entry is a check item because its tick is set by id just below; the other entries
  // are plain commands.
  m_menu_filter_wheel =
      menu_of({{id::menu_filter_wheel_connect, "Connect", normal},
               {id::menu_filter_wheel_disconnect, "Disconnect", normal},
               separator,
               {id::menu_filter_wheel_configuration, "Configuration", normal},
               {id::menu_filter_exposure_ratios, "Use Filter Exposure Ratios", check}});
  // Never carried over from an earlier run.
  m_menu_filter_wheel->Check(id::menu_filter_exposure_ratios, false);
  m_menubar->Append(m_menu_filter_wheel, "Filter Wheel");

  m_menu_metadata = menu_of({{id::menu_fits_metadata, "FITS Metadata", normal},
                             {id::menu_ser_metadata, "SER Metadata", normal},
                             {id::menu_avi_frame_rate, "AVI Frame Rate", normal}});
  m_menubar->Append(m_menu_metadata, "Metadata");

  // The mode is read once, while the bar is being built, so a later change does not add or remove
  // the panning menu. A null pointer or any mode other than 1 leaves it out, and m_menu_panning is
  // then not assigned here. The call comes before the Help menu is appended, which keeps Help
  // last.
  if (preview_screen_mode && preview_screen_mode->load() == 1) build_panning_menu();

  m_menubar->Append(menu_of({{id::menu_about, "About", normal},
                             {id::menu_system_information, "System Information", normal},
                             separator,
                             {id::menu_check_version, "Check for New Version", normal},
                             {id::menu_donate, "Donate Information", normal}}),
                    "Help");

  // Hands the bar to the frame, which owns it from here on and deletes it together with its menus.
  SetMenuBar(m_menubar);
}

// Needs m_menubar to exist already. The menu is built and appended first, then its ticks and
// enabled states are taken from the saved settings. Without settings it falls back to scrollbar
// panning, with no speed ticked and all four speeds disabled.
void Orvix_Primary_UI::build_panning_menu() {
  namespace id = Primary_Id;
  m_menu_panning = new wxMenu(0L);
  m_menu_panning->AppendSubMenu(menu_of({{id::menu_pan_scrollbar, "Scrollbar Panning", check},
                                         {id::menu_pan_mouse, "Mouse Panning", check}}),
                                "Panning Mode");
  m_menu_panning->AppendSubMenu(menu_of({{id::menu_pan_maximum, "Maximum Speed", check},
                                         {id::menu_pan_fast, "Fast Pan", check},
                                         {id::menu_pan_intermediate, "Intermediate Pan", check},
                                         {id::menu_pan_slow, "Slow Pan", check}}),
                                "Mouse Panning Speed");
  m_menubar->Append(m_menu_panning, "Panning Options");

  // The -1 used without settings fails the range test below, so no speed is ticked.
  const int32_t speed = m_main_settings ? m_main_settings->control_gl_pan_speed : -1;
  // The position in this array is the meaning of the saved number: 0 is maximum, 1 fast, 2
  // intermediate and 3 slow. Reordering the entries would change what existing settings select.
  const int speed_items[] = {id::menu_pan_maximum, id::menu_pan_fast, id::menu_pan_intermediate,
                             id::menu_pan_slow};
  // Keeps a saved value outside 0 to 3 from indexing past the four entries; a speed of 7 ticks
  // nothing, while 2 ticks Intermediate Pan.
  if (speed >= 0 && speed <= 3) m_menu_panning->Check(speed_items[speed], true);

  // The pointer is tested first, so the mode is read only when settings exist.
  const bool mouse_panning = m_main_settings && m_main_settings->control_gl_pan_mode;
  // Check items do not untick one another as radio items would. Setting both from the same flag,
  // once inverted, leaves exactly one of them ticked.
  m_menu_panning->Check(id::menu_pan_scrollbar, !mouse_panning);
  m_menu_panning->Check(id::menu_pan_mouse, mouse_panning);
  // The speeds mean something only while the mouse pans.
  for (int item : {id::menu_pan_fast, id::menu_pan_intermediate, id::menu_pan_slow,
                   id::menu_pan_maximum})
    m_menu_panning->Enable(item, mouse_panning);
  // Reports the mode in effect, which includes the scrollbar fallback used when there are no
  // settings.
  log_line(mouse_panning ? "[MAIN] GL is using mouse panning"
                         : "[MAIN] GL is using scrollbar panning",
           37);
}
