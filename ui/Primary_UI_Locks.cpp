// Locking and enabling of the main window's controls. A locked control says why in its
// tooltip; unlocking puts its own explanation back from the texts the frame keeps. The locks
// keep no count: the last operation that touches a control decides its state.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <cmath>
#include <initializer_list>

#include "app/Capture_State.h"
#include "display/qvSlider.h"
#include "display/qvTextCtrl.h"
#include "ui/Orvix_Primary_UI.h"
#include "ui/Primary_UI_Ids.h"

namespace {

// Lock reasons and coefficient hints that belong to this file alone. The explanations put back
// after a lock are members of the frame instead, filled by set_tooltips, because a control does
// not remember the text that a lock replaced.
const wxString capture_dialog_lock = "This control is locked because the capture dialog box is open";
const wxString integration_lock = "This control is locked until integration is disabled";
const wxString exposing_lock = "This control is locked because the camera is exposing";
const wxString integrating_endpoint_lock = "Not available when integrating";
const wxString coefficient_usable = "Change the transform coefficient";
const wxString coefficient_unusable = "Not valid for the selected transform";

// Null entries are skipped, so a caller can list a control that has not been created. Only the
// state changes here; the reason shown to the user is set separately through tip.
void enable(std::initializer_list<wxWindow*> windows, bool state) {
  for (wxWindow* w : windows)
    if (w) w->Enable(state);
}

// Overwrites whatever text the control had. A caller that puts a lock reason on a control
// therefore needs another source for the normal text when the lock ends.
void tip(std::initializer_list<wxWindow*> windows, const wxString& text) {
  for (wxWindow* w : windows)
    if (w) w->SetToolTip(text);
}

// The FindItem test keeps Enable from being called with an id the menu does not hold, which
// wxWidgets treats as a programming error. FindItem also searches submenus, so passing the
// top-level menu is enough for nested items.
void enable_items(wxMenu* menu, std::initializer_list<int> ids, bool state) {
  if (!menu) return;
  for (int id : ids)
    if (menu->FindItem(id)) menu->Enable(id, state);
}

// The slider position of a coefficient: hundredths, cut toward zero (0.29 gives 28, as
// 0.29 x 100 falls just below 29), held to the slider's integer range.
int coefficient_position(double coefficient) {
  // Slider units are hundredths: a coefficient of 0.1 becomes position 10.
  const double hundredths = coefficient * 100.0;
  // NaN compares false with both limits below and would reach the cast, where the result is
  // undefined. Infinity also ends here, so it gives 0 and not a limit; a finite 1e307 does the
  // same, since multiplying it by 100 overflows.
  if (!std::isfinite(hundredths)) return 0;
  // The limits are checked while the value is still a double, because casting one that does not
  // fit an int is undefined. A coefficient of 30000000 would give 3000000000 and is held to
  // 2147483647.
  if (hundredths >= 2147483647.0) return 2147483647;
  // The lowest int is written as a subtraction because 2147483648 does not fit an int, so negating
  // it directly would yield a wider type.
  if (hundredths <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(hundredths);
}

}  // namespace

// Fills the m_tip_ members first, then shows them on the controls. The lock functions below
// restore text from these members, so this has to run before them. It also has to run after the
// controls are created, since tip passes over null pointers without retrying later.
void Orvix_Primary_UI::set_tooltips() {
  m_tip_16bit_mapping =
      "Cameras that produce output greater than 8-bit but less that 16-bit require mapping into "
      "a 16bit space.\n\nMapping to lower will produce a darker image which will need to be "
      "stretched during post processing. Mapping to upper will produce a initially brighter "
      "image.\n\nThis option will be remembered after a restart and has no effect on 16-Bit SER "
      "files or when integrating.";
  m_tip_pixel_format =
      "This control changes the camera's operational mode. The options available will depend "
      "upon the camera's capabilities.";
  m_tip_resolution =
      "This control changes the operating resolution of the connected camera. The values "
      "available here will depend upon the camera's capabilities.";
  m_tip_frame_integration =
      "This option will integrate (stack) frames based on the number selected into a 16bit "
      "image container.\n\nNOTE: Currently the software does not perform any image "
      "registration so your mount will need to be tracking well to use this option. Image "
      "registration will be implemented in a future version.";
  m_tip_endpoint =
      "In order to map 16-bit data to an 8-bit display, the software needs to calculate the "
      "brightest and dimmest pixels.\n\nIf the endpoint option is disabled, the software will "
      "calculate the absolute brightest and dimmest pixels.\n\nIf enabled, the software will "
      "trim a percentage from the brightest and dimmest and use these values to map the 16-bit "
      "data to the screen.This results in an overall brighter preview display.\n\nThis control "
      "does not alter the saved data.";
  m_tip_bayer_auto =
      "Checking is option will cause the system to attempt to calculate the correct bayer "
      "pattern for your selected output or the current flipping state.\n\nIf your colours are "
      "wrong then disable this option and manually selected a bayer pattern";
  m_tip_dslr_processing =
      "Controls the way that DSLR output is processed.\n\nActive means that the black point will "
      "be subtracted and the in-camera white balance will be used.\n\nThis function affects "
      "debayered saved data but does not affect the RAW output.";
  // Stored but not shown here: update_control_locks puts it on the debayer list while frames are
  // being integrated.
  m_tip_integration_lock = "Disable Frame Integration to change this value";
  m_tip_debayer_mode =
      "High quality realtime debayering takes a lot of processing. If you have a slower "
      "computer and your frame rates are lower then expected, then change the debayering "
      "mode.\n\nTo gain maximum performance use 'Debayer: None'. This option will produce a "
      "Greyscale preview image and will save your output as RAW.\n\nThe 'Colour Display' option "
      "will render the live preview screen in colour but will save your output as RAW.\n\nIf "
      "your output is saved as RAW then you will have to debayer during stacking.";
  m_tip_display_performance =
      "High resolution cameras require a lot of processing to display a live preview which can "
      "be slow on older or less powerful computers.\n\nThis function can be used to change the "
      "quality of the preview screen and so speed up the preview screen processing. This is "
      "especially useful when operating in 16-bit with display transforms higher than "
      "LINEAR.\n\nThis function does not affect the saved data.";

  // The check box, trim field and apply button share one text.
  // update_transform_coefficient_controls swaps it for a lock reason during integration and puts
  // it back afterwards.
  tip({m_check_endpoint_control, m_text_endpoint_trim, m_button_apply_trim}, m_tip_endpoint);
  tip({m_choice_pixel_format}, m_tip_pixel_format);
  tip({m_choice_16bit_mapping}, m_tip_16bit_mapping);
  tip({m_choice_resolution}, m_tip_resolution);
  tip({m_choice_dslr_processing}, m_tip_dslr_processing);
  tip({m_choice_frame_integration}, m_tip_frame_integration);
  tip({m_check_bayer_auto}, m_tip_bayer_auto);
  tip({m_choice_debayer_mode}, m_tip_debayer_mode);

  tip({m_button_auto_wb},
      "Turns automatic white balance on or off.\n\nIf the cameras exposure is set high then the "
      "auto white balance might take a while to calibrate. This is because a number of frames "
      "need to be analysed before the correct white balance is found.");
  tip({m_choice_display_transform},
      "Changes the algorithm used to map 16-bit information to the realtime display.\n\n"
      "Transforms below Linear in the drop down list are slower and should be only used for "
      "deep sky imaging.\n\nThis setting does not affect the saved data.");
  tip({m_check_software_controls},
      "These controls will change the realtime display so that the correct camera settings can "
      "be estimated; saved data will not be impacted.\n\nOlder computers might achieve a higher "
      "frame-rate by disabling this option once the correct settings are determined.");
  tip({m_choice_temperature_sensor}, "Selects the required temperature sensor");
  tip({m_choice_capture_target},
      "For the best part, this value should always be set to 'Internal' unless you are having "
      "problems with bulb on some Nikon cameras.");
  tip({m_check_display_performance},
      "High resolution cameras require a lot of processing to display a live preview which can "
      "be slow on older or less powerful computers.\n\nIf this function is enabled, it will "
      "increase your frame rates at the expense of using more memory. This function can be disabled for "
      "low memory systems but frame rates may be be compromised.");

  tip({m_slider_display_performance}, m_tip_display_performance);

  tip({m_choice_display_scale}, "Scale the preview display");
  tip({m_button_snapshot},
      "This button will save a single image.\n\nIf the connected camera is colour, then the "
      "image saved will be a fully debayered RGB image otherwise it will be greyscale.\n\nThe "
      "debayering used is AHD.");
  tip({m_button_ovx_auto_wb},
      "This button activates a software white balance control that is independent of any "
      "camera manufacturer control.\n\nUsing this function may impact the frame rates for the "
      "connected camera.");
}

// Switches state only and leaves tooltips alone. Passing true also enables controls that
// integration or an open capture dialog should hold, such as pixel format, resolution and binning,
// so update_control_locks has to run afterwards for those locks to stand. camera_kind matters only
// for the frame lag item at the end.
void Orvix_Primary_UI::set_capture_controls_enabled(bool enable_controls, uint16_t camera_kind) {
  enable({m_choice_display_scale, m_choice_pixel_format, m_choice_resolution,
          m_choice_exposure_scale, m_choice_frame_integration, m_choice_16bit_mapping,
          m_choice_binning, m_slider_display_scale, m_button_capture, m_button_snapshot,
          m_button_snapshot_config, m_text_display_scale},
         enable_controls);
  // The bias capture item is not in this list, so it keeps its state whichever way the controls
  // are switched.
  enable_items(m_menu_calibration,
               {Primary_Id::menu_capture_flats, Primary_Id::menu_capture_dark,
                Primary_Id::menu_load_master_flat, Primary_Id::menu_load_master_dark},
               enable_controls);
  enable_items(m_menu_markers, {Primary_Id::menu_saturation_sensitivity}, enable_controls);
  enable_items(m_menu_filter_wheel, {Primary_Id::menu_filter_wheel_connect}, enable_controls);
  if (m_sizer_control_column) m_sizer_control_column->Layout();
  // Frame lag control applies to the generic UVC and V4L2 cameras only.
  enable_items(m_menu_options, {Primary_Id::menu_frame_lag_control},
               enable_controls && camera_kind == 0);
}

// Works like set_capture_controls_enabled on a smaller set: the display scale list, both snapshot
// buttons and the frame lag item are left as they were. A control added to one of the two
// functions may need adding to the other. Passing true overrides the integration and dialog locks
// here as well.
void Orvix_Primary_UI::set_connection_controls_enabled(bool enable_controls) {
  enable({m_choice_frame_integration, m_choice_16bit_mapping, m_choice_binning,
          m_choice_pixel_format, m_choice_resolution, m_slider_display_scale,
          m_choice_exposure_scale},
         enable_controls);
  enable_items(m_menu_calibration,
               {Primary_Id::menu_capture_flats, Primary_Id::menu_capture_dark,
                Primary_Id::menu_load_master_flat, Primary_Id::menu_load_master_dark},
               enable_controls);
  enable_items(m_menu_markers, {Primary_Id::menu_saturation_sensitivity}, enable_controls);
  enable({m_button_capture, m_text_display_scale}, enable_controls);
  if (m_sizer_control_column) m_sizer_control_column->Layout();
  enable_items(m_menu_filter_wheel, {Primary_Id::menu_filter_wheel_connect}, enable_controls);
}

// Chooses one of three states for the same six controls, working from the current dialog flag and
// list selection and not from what was locked before. It can therefore be called again after any
// change. The open dialog is tested first and outranks integration: with both in force, all six
// are locked, including the 16-bit mapping and the integration list itself.
void Orvix_Primary_UI::update_control_locks() {
  if (m_capture_dialog_open) {
    enable({m_choice_16bit_mapping, m_choice_binning, m_choice_pixel_format, m_choice_resolution,
            m_check_greyscale, m_choice_frame_integration},
           false);
    tip({m_choice_16bit_mapping, m_choice_binning, m_choice_pixel_format, m_choice_resolution,
         m_check_greyscale, m_choice_frame_integration},
        capture_dialog_lock);
  } else if (m_choice_frame_integration && m_choice_frame_integration->GetSelection() > 0) {
    // Reached with a selection of 1 or more. Entry 0, no selection (-1) and a missing list all go
    // to the last branch. The mapping is enabled explicitly because an earlier pass with the
    // dialog open may have disabled it.
    enable({m_choice_16bit_mapping}, true);
    enable({m_choice_binning, m_choice_pixel_format, m_choice_resolution, m_check_greyscale},
           false);
    // The integration list has to stay usable, because setting it back to its first entry is what
    // releases the four controls locked here.
    enable({m_choice_frame_integration}, true);
    tip({m_choice_frame_integration}, m_tip_frame_integration);
    tip({m_choice_binning, m_choice_pixel_format, m_choice_resolution, m_check_greyscale},
        integration_lock);
  } else {
    // Enables all six together, which undoes either of the two locks above without having to know
    // which one was in force.
    enable({m_choice_binning, m_choice_pixel_format, m_choice_resolution, m_choice_16bit_mapping,
            m_check_greyscale, m_choice_frame_integration},
           true);
    tip({m_choice_16bit_mapping}, m_tip_16bit_mapping);
    // Binning and greyscale are given no explanation in set_tooltips, so their lock reason is
    // replaced with an empty text.
    tip({m_choice_binning}, wxEmptyString);
    tip({m_choice_pixel_format}, m_tip_pixel_format);
    tip({m_choice_resolution}, m_tip_resolution);
    tip({m_check_greyscale}, wxEmptyString);
    tip({m_choice_frame_integration}, m_tip_frame_integration);
  }
  // This tests the running state, not the list selection, so the two can differ: an entry may be
  // chosen while no integration is in progress. The block only locks. When the flag is clear, the
  // debayer list is left as it is.
  if (m_capture_state && m_capture_state->integrating.load()) {
    enable({m_choice_debayer_mode}, false);
    tip({m_choice_debayer_mode}, m_tip_integration_lock);
  }
}

// The argument reads the opposite way to the name: false locks the controls for an exposure and
// true releases them.
void Orvix_Primary_UI::lock_controls_while_exposing(bool enable_controls) {
  const wxString lock_text = enable_controls ? wxString() : exposing_lock;
  // The shared text is empty on release and would wipe this list's explanation, so the list gets
  // its own text back here and is left out of the tooltip call below.
  if (enable_controls) tip({m_choice_dslr_processing}, m_tip_dslr_processing);

  tip({m_choice_iso, m_choice_fstop, m_choice_dslr_wb, m_choice_colour_mode,
       m_choice_capture_target, m_choice_power_saving, m_choice_adc_depth, m_choice_dslr_output},
      lock_text);
  enable({m_choice_iso, m_choice_fstop, m_choice_dslr_wb, m_choice_colour_mode,
          m_choice_capture_target, m_choice_power_saving, m_choice_adc_depth,
          m_choice_dslr_processing, m_choice_dslr_output},
         enable_controls);
  enable({m_slider_exposure}, enable_controls);
  tip({m_slider_exposure}, lock_text);
  // The buttons are disabled without a lock reason, so the snapshot button keeps the explanation
  // from set_tooltips, which is not stored anywhere else.
  enable({m_button_snapshot, m_button_snapshot_config, m_button_capture, m_button_live_view},
         enable_controls);
  // With greyscale ticked the debayer list is skipped in both directions, so the end of an
  // exposure does not enable it. Otherwise true enables it even during integration, and
  // update_control_locks has to follow to lock it again.
  if (m_check_greyscale && !m_check_greyscale->GetValue())
    enable({m_choice_debayer_mode}, enable_controls);
  // An open capture dialog outranks the end of an exposure: these two stay disabled even when the
  // argument is true, and their tooltips are not touched, so the dialog's reason remains.
  if (m_capture_dialog_open) {
    enable({m_choice_pixel_format, m_choice_resolution}, false);
  } else {
    enable({m_choice_pixel_format, m_choice_resolution}, enable_controls);
    tip({m_choice_pixel_format, m_choice_resolution}, lock_text);
  }
}

void Orvix_Primary_UI::set_connection_monitor_label(bool enabled) {
  // One test guards both calls below, since SetLabel and Check also expect the id to exist. Before
  // the menu is built this function does nothing.
  if (!m_menu_options || !m_menu_options->FindItem(Primary_Id::menu_connection_monitor)) return;
  m_menu_options->SetLabel(Primary_Id::menu_connection_monitor,
                           enabled ? "Connection Monitor: Enabled" : "Connection Monitor: Disabled");
  m_menu_options->Check(Primary_Id::menu_connection_monitor, enabled);
}

// Updates two independent groups: the coefficient controls follow the selected transform, the
// endpoint controls follow the integration flag. A missing list and an empty selection both give
// -1, which counts as a transform without a coefficient.
void Orvix_Primary_UI::update_transform_coefficient_controls() {
  const int transform = m_choice_display_transform ? m_choice_display_transform->GetSelection() : -1;
  if (transform == 2 || transform == 3) {
    // The fallback of 0.1 agrees with the slider default of 10 set below.
    const double coefficient = m_capture_state ? m_capture_state->brightness_16bit.load() : 0.1;
    tip({m_slider_transform_coefficient, m_text_transform_coefficient}, coefficient_usable);
    enable({m_text_transform_coefficient, m_slider_transform_coefficient}, true);
    if (m_slider_transform_coefficient) {
      // Positions 1 to 100 stand for coefficients 0.01 to 1.00, so 0.25 is placed at 25. The range
      // is set before the position that depends on it.
      m_slider_transform_coefficient->SetRange(1, 100);
      m_slider_transform_coefficient->SetValue(coefficient_position(coefficient));
      m_slider_transform_coefficient->set_default_value(10);
    }
    // The field shows the coefficient itself, not the slider's cut value: 0.29 reads as 0.29
    // beside a slider at 28. The %g format drops trailing zeros.
    if (m_text_transform_coefficient)
      m_text_transform_coefficient->SetValue(wxString::Format("%g", coefficient));
  } else {
    // Only the field changes its content here. The slider keeps its range and position, which are
    // set again when transform 2 or 3 is selected.
    tip({m_slider_transform_coefficient, m_text_transform_coefficient}, coefficient_unusable);
    enable({m_text_transform_coefficient, m_slider_transform_coefficient}, false);
    if (m_text_transform_coefficient) m_text_transform_coefficient->SetValue("N/A");
  }

  // A missing capture state counts as not integrating. Each pass through this branch writes 2.5 %
  // over whatever trim the field held.
  if (!m_capture_state || !m_capture_state->integrating.load()) {
    if (m_text_endpoint_trim) m_text_endpoint_trim->SetValue("2.5 %");
    tip({m_check_endpoint_control, m_text_endpoint_trim, m_button_apply_trim}, m_tip_endpoint);
    enable({m_check_endpoint_control}, true);
    // Only the check box is usable after this; the field and button stay disabled whether or not
    // the box is ticked, because its value is not read here.
    enable({m_text_endpoint_trim, m_button_apply_trim}, false);
  } else {
    enable({m_check_endpoint_control, m_text_endpoint_trim, m_button_apply_trim}, false);
    tip({m_check_endpoint_control, m_text_endpoint_trim, m_button_apply_trim},
        integrating_endpoint_lock);
  }
}

// Hides each group placeholder that is currently showing and marks its group as minimised. Flags
// are only ever set here, so a group that is passed over keeps its earlier values.
void Orvix_Primary_UI::collapse_empty_groups() {
  const std::pair<int, wxBoxSizer*> groups[] = {
      {group_index_exposure, m_sizer_exposure_placeholder},
      {group_index_main, m_sizer_main_placeholder},
      {group_index_colour, m_sizer_colour_placeholder},
      {group_index_thermal, m_sizer_thermal_placeholder},
  };
  for (const auto& [index, placeholder] : groups) {
    // The count has to be checked before item 0 is fetched, because an empty sizer has no item to
    // ask.
    if (!placeholder || placeholder->GetItemCount() == 0) continue;
    // The first item speaks for the whole placeholder. The size_t type selects the lookup by
    // index; a plain 0 could also mean a null window or sizer pointer and would be ambiguous.
    if (!placeholder->GetItem(size_t{0})->IsShown()) continue;
    // Hiding does not lay the window out again, so the space closes up only at the next Layout,
    // which this function does not run.
    placeholder->ShowItems(false);
    // Records that the placeholder was showing when it was collapsed, not that it is showing now.
    m_group_placeholder_shown[index] = true;
    m_group_minimised[index] = true;
  }
}
