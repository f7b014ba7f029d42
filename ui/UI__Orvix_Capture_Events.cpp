// The main window's event table and the handlers that are not filled yet: each reports its
// name and does nothing more, except where dispatch needs it (skips that pass an event on to
// the id-specific entries further down, the close routine, re-layout on size changes).

#include <wx/button.h>
#include <wx/event.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>

#include "app/Dialog_Seam.h"
#include "app/Ovx_Events.h"
#include "app/Ovx_SendEvent.h"
#include "camera/Cam_Processor.h"
#include "engine/capture/Video_Engine.h"
#include "ui/Calibration_Menu.h"
#include "ui/Main_Window_Ids.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/UI__AboutDialog.h"
#include "ui/UI__AboutSystem_Dialog.h"
#include "ui/UI__LogWindow.h"
#include "ui/UI__Orvix_Capture.h"
#include "ui/options/Option_Dialog_Openers.h"
#include "ui/capture/UI__Capture_Dialog.h"

namespace {

using Ovx_TimerEventFunction = void (wxEvtHandler::*)(Ovx_TimerEvent&);

}  // namespace

// Builds a table entry for the application's own timer event, for which wxWidgets has no ready
// macro. The five timer entries near the middle of the table share the event type OVX_TIMER_EVENT
// and differ by id, so each timer must carry an id of its own to reach its handler. The cast
// through Ovx_TimerEventFunction makes the compiler reject a handler that takes another kind of
// event. wx__DECLARE_EVT1 supplies the comma that ends an entry, so uses of this macro stand one
// under the other without separators, like the stock EVT_ macros.
#define EVT_OVX_TIMER(id, func) \
  wx__DECLARE_EVT1(OVX_TIMER_EVENT, id, wxEVENT_HANDLER_CAST(Ovx_TimerEventFunction, func))

// Order matters: for each event the entries are tried from the top, and a handler that skips
// the event lets the next matching entry have it.
wxBEGIN_EVENT_TABLE(UI__Orvix_Capture, Orvix_Primary_UI)
  EVT_BUTTON(Primary_Id::group_main, UI__Orvix_Capture::on_toggle_main_panel)  // 1
  EVT_BUTTON(Primary_Id::group_camera, UI__Orvix_Capture::on_toggle_camera_panel)  // 2
  EVT_BUTTON(Primary_Id::group_exposure, UI__Orvix_Capture::on_toggle_exposure_panel)  // 3
  EVT_BUTTON(Primary_Id::group_colour, UI__Orvix_Capture::on_toggle_colour_panel)  // 4
  EVT_BUTTON(Primary_Id::group_histogram, UI__Orvix_Capture::on_toggle_histogram_panel)  // 5
  EVT_BUTTON(Primary_Id::group_preview, UI__Orvix_Capture::on_toggle_preview_panel)  // 6
  EVT_BUTTON(Primary_Id::group_misc, UI__Orvix_Capture::on_toggle_misc_panel)  // 7
  EVT_BUTTON(Primary_Id::group_profiles, UI__Orvix_Capture::on_toggle_profiles_panel)  // 8
  EVT_BUTTON(Primary_Id::group_thermal, UI__Orvix_Capture::on_toggle_thermal_panel)  // 9
  EVT_BUTTON(Primary_Id::button_capture, UI__Orvix_Capture::on_capture)  // 10
  EVT_BUTTON(Primary_Id::button_hflop, UI__Orvix_Capture::on_flip)  // 11
  EVT_BUTTON(Primary_Id::button_vflip, UI__Orvix_Capture::on_flip)  // 12
  EVT_BUTTON(Primary_Id::button_dropped_frames_reset, UI__Orvix_Capture::on_reset_dropped_frames)  // 13
  EVT_BUTTON(Primary_Id::button_auto_wb, UI__Orvix_Capture::on_auto_white_balance)  // 14
  EVT_BUTTON(Primary_Id::button_auto_exposure, UI__Orvix_Capture::on_auto_exposure)  // 15
  EVT_BUTTON(Primary_Id::button_auto_gain, UI__Orvix_Capture::on_auto_gain)  // 16
  EVT_BUTTON(Primary_Id::button_ovx_auto_wb, UI__Orvix_Capture::on_ovx_auto_white_balance)  // 17
  EVT_BUTTON(Primary_Id::button_custom_resolution, UI__Orvix_Capture::on_custom_resolution)  // 18
  EVT_BUTTON(Primary_Id::button_apply_trim, UI__Orvix_Capture::on_apply_trim)  // 19
  EVT_BUTTON(Primary_Id::button_check_version, UI__Orvix_Capture::on_info_button)  // 20
  EVT_BUTTON(Primary_Id::button_donate, UI__Orvix_Capture::on_info_button)  // 21
  EVT_BUTTON(Primary_Id::button_contact, UI__Orvix_Capture::on_info_button)  // 22
  EVT_BUTTON(Primary_Id::button_fire_shutter, UI__Orvix_Capture::on_fire_shutter)  // 23
  EVT_BUTTON(Main_Id::button_cancel_bulb, UI__Orvix_Capture::on_cancel_bulb)  // 24
  EVT_BUTTON(Primary_Id::button_shutter_loop, UI__Orvix_Capture::on_shutter_loop)  // 25
  EVT_BUTTON(Primary_Id::button_usb_speed_auto, UI__Orvix_Capture::on_usb_speed_auto)  // 26
  EVT_BUTTON(Primary_Id::button_usb_bandwidth_auto, UI__Orvix_Capture::on_usb_bandwidth_auto)  // 27
  EVT_BUTTON(Primary_Id::button_hide_controls, UI__Orvix_Capture::on_toggle_main_controls)  // 28
  EVT_BUTTON(Main_Id::button_show_controls, UI__Orvix_Capture::on_toggle_main_controls)  // 29
  EVT_BUTTON(Primary_Id::button_one_touch, UI__Orvix_Capture::on_one_touch)  // 30
  EVT_BUTTON(Primary_Id::button_gain_one_touch, UI__Orvix_Capture::on_one_touch)  // 31
  EVT_BUTTON(Primary_Id::button_exposure_one_touch, UI__Orvix_Capture::on_one_touch)  // 32
  EVT_BUTTON(Primary_Id::button_live_view, UI__Orvix_Capture::on_live_view)  // 33
  EVT_BUTTON(Primary_Id::button_snapshot, UI__Orvix_Capture::on_snapshot)  // 34
  EVT_BUTTON(Primary_Id::button_snapshot_config, UI__Orvix_Capture::on_snapshot_config)  // 35
  EVT_BUTTON(Primary_Id::button_expose_now, UI__Orvix_Capture::on_expose_now)  // 36
  EVT_BUTTON(Main_Id::button_experimental, UI__Orvix_Capture::on_experimental_button)  // 37
  EVT_BUTTON(Primary_Id::button_profile_new, UI__Orvix_Capture::on_profile_button)  // 38
  EVT_BUTTON(Primary_Id::button_profile_manage, UI__Orvix_Capture::on_profile_button)  // 39
  EVT_BUTTON(Primary_Id::button_profile_save, UI__Orvix_Capture::on_profile_button)  // 40
  EVT_BUTTON(Primary_Id::button_profile_load, UI__Orvix_Capture::on_profile_button)  // 41
  EVT_BUTTON(Primary_Id::button_connect, UI__Orvix_Capture::on_connect_camera)  // 42
  EVT_MENU_OPEN(UI__Orvix_Capture::on_menu_open)  // 43
  EVT_MENU_CLOSE(UI__Orvix_Capture::on_menu_close)  // 44
  EVT_MENU(Primary_Id::menu_exit, UI__Orvix_Capture::on_menu_exit)  // 45
  EVT_MENU(Primary_Id::menu_about, UI__Orvix_Capture::on_about)  // 46
  EVT_MENU(Primary_Id::menu_system_information, UI__Orvix_Capture::on_system_information)  // 47
  EVT_MENU(Primary_Id::menu_setup_output_format, UI__Orvix_Capture::on_output_format)  // 48
  EVT_MENU(Primary_Id::menu_setup_run_duration, UI__Orvix_Capture::on_run_duration)  // 49
  EVT_MENU(Primary_Id::menu_connection_timeouts, UI__Orvix_Capture::on_timeout_options)  // 50
  EVT_MENU(Primary_Id::menu_snapshot_settings, UI__Orvix_Capture::on_menu_snapshot_settings)  // 51
  EVT_MENU(Primary_Id::menu_motion_detection, UI__Orvix_Capture::on_motion_detection)  // 52
  EVT_MENU(Primary_Id::menu_version_check_auto, UI__Orvix_Capture::on_auto_version_check)  // 53
  EVT_MENU(Primary_Id::menu_remember_control_area, UI__Orvix_Capture::on_remember_control_area)  // 54
  EVT_MENU(Primary_Id::menu_font_small, UI__Orvix_Capture::on_menu_font_size)  // 55
  EVT_MENU(Primary_Id::menu_font_medium, UI__Orvix_Capture::on_menu_font_size)  // 56
  EVT_MENU(Primary_Id::menu_font_large, UI__Orvix_Capture::on_menu_font_size)  // 57
  EVT_MENU(Primary_Id::menu_font_largest, UI__Orvix_Capture::on_menu_font_size)  // 58
  EVT_MENU(Primary_Id::menu_units_native, UI__Orvix_Capture::on_display_units)  // 59
  EVT_MENU(Primary_Id::menu_units_percentage, UI__Orvix_Capture::on_display_units)  // 60
  EVT_MENU(Main_Id::menu_system_log, UI__Orvix_Capture::on_system_log)  // 61
  EVT_MENU(Primary_Id::menu_capture_flats, UI__Orvix_Capture::on_flat_menu)  // 62
  EVT_MENU(Primary_Id::menu_load_master_flat, UI__Orvix_Capture::on_flat_menu)  // 63
  EVT_MENU(Primary_Id::menu_capture_dark, UI__Orvix_Capture::on_dark_menu)  // 64
  EVT_MENU(Primary_Id::menu_load_master_dark, UI__Orvix_Capture::on_dark_menu)  // 65
  EVT_MENU(Primary_Id::menu_capture_bias, UI__Orvix_Capture::on_capture_bias)  // 66
  EVT_MENU(Primary_Id::menu_apply_flat_live, UI__Orvix_Capture::on_realtime_calibration)  // 67
  EVT_MENU(Primary_Id::menu_apply_dark_live, UI__Orvix_Capture::on_realtime_calibration)  // 68
  EVT_MENU(Primary_Id::menu_saturation_red, UI__Orvix_Capture::on_saturation_colour)  // 69
  EVT_MENU(Primary_Id::menu_saturation_green, UI__Orvix_Capture::on_saturation_colour)  // 70
  EVT_MENU(Primary_Id::menu_saturation_blue, UI__Orvix_Capture::on_saturation_colour)  // 71
  EVT_MENU(Primary_Id::menu_saturation_custom, UI__Orvix_Capture::on_saturation_colour)  // 72
  EVT_MENU(Primary_Id::menu_saturation_sensitivity, UI__Orvix_Capture::on_saturation_sensitivity)  // 73
  EVT_MENU(Primary_Id::menu_reticle_red, UI__Orvix_Capture::on_reticle_colour)  // 74
  EVT_MENU(Primary_Id::menu_reticle_green, UI__Orvix_Capture::on_reticle_colour)  // 75
  EVT_MENU(Primary_Id::menu_reticle_blue, UI__Orvix_Capture::on_reticle_colour)  // 76
  EVT_MENU(Primary_Id::menu_reticle_custom, UI__Orvix_Capture::on_reticle_colour)  // 77
  EVT_MENU(Primary_Id::menu_show_saturation, UI__Orvix_Capture::on_show_saturation_indicator)  // 78
  EVT_MENU(Primary_Id::menu_show_reticle, UI__Orvix_Capture::on_show_reticle)  // 79
  EVT_MENU(Primary_Id::menu_reticle_concentric, UI__Orvix_Capture::on_reticle_type)  // 80
  EVT_MENU(Primary_Id::menu_reticle_edge_centre, UI__Orvix_Capture::on_reticle_type)  // 81
  EVT_MENU(Primary_Id::menu_reticle_perimeter, UI__Orvix_Capture::on_reticle_type)  // 82
  EVT_MENU(Primary_Id::menu_reticle_thirds, UI__Orvix_Capture::on_reticle_type)  // 83
  EVT_MENU(Primary_Id::menu_reticle_crosshair, UI__Orvix_Capture::on_reticle_type)  // 84
  EVT_MENU(Primary_Id::menu_filter_wheel_connect, UI__Orvix_Capture::on_filter_wheel_connect)  // 85
  EVT_MENU(Primary_Id::menu_filter_wheel_disconnect, UI__Orvix_Capture::on_filter_wheel_disconnect)  // 86
  EVT_MENU(Primary_Id::menu_filter_wheel_configuration, UI__Orvix_Capture::on_filter_wheel_configuration)  // 87
  EVT_MENU(Primary_Id::menu_filter_exposure_ratios, UI__Orvix_Capture::on_filter_exposure_ratios)  // 88
  EVT_MENU(Primary_Id::menu_hardware_acceleration, UI__Orvix_Capture::on_menu_hardware_acceleration)  // 89
  EVT_MENU(Primary_Id::menu_donate, UI__Orvix_Capture::on_donate_information)  // 90
  EVT_MENU(Primary_Id::menu_check_version, UI__Orvix_Capture::on_check_new_version)  // 91
  EVT_MENU(Primary_Id::menu_frame_lag_control, UI__Orvix_Capture::on_frame_lag_control)  // 92
  EVT_MENU(Primary_Id::menu_remember_startup_size, UI__Orvix_Capture::on_remember_startup_size)  // 93
  EVT_MENU(Primary_Id::menu_connection_monitor, UI__Orvix_Capture::on_connection_monitor_toggle)  // 94
  EVT_MENU(Primary_Id::menu_debugging_mode, UI__Orvix_Capture::on_debugging_mode)  // 95
  EVT_MENU(Primary_Id::menu_reset_messages, UI__Orvix_Capture::on_reset_do_not_show)  // 96
  EVT_MENU(Primary_Id::menu_pan_maximum, UI__Orvix_Capture::on_panning_menu)  // 97
  EVT_MENU(Primary_Id::menu_pan_fast, UI__Orvix_Capture::on_panning_menu)  // 98
  EVT_MENU(Primary_Id::menu_pan_intermediate, UI__Orvix_Capture::on_panning_menu)  // 99
  EVT_MENU(Primary_Id::menu_pan_slow, UI__Orvix_Capture::on_panning_menu)  // 100
  EVT_MENU(Primary_Id::menu_pan_scrollbar, UI__Orvix_Capture::on_panning_menu)  // 101
  EVT_MENU(Primary_Id::menu_pan_mouse, UI__Orvix_Capture::on_panning_menu)  // 102
  EVT_MENU(Primary_Id::menu_fits_metadata, UI__Orvix_Capture::on_metadata_menu)  // 103
  EVT_MENU(Primary_Id::menu_ser_metadata, UI__Orvix_Capture::on_metadata_menu)  // 104
  EVT_MENU(Primary_Id::menu_avi_frame_rate, UI__Orvix_Capture::on_metadata_menu)  // 105
  EVT_MENU(Primary_Id::menu_master_reset, UI__Orvix_Capture::on_menu_master_reset)  // 106
  EVT_MENU(Main_Id::menu_reset_10022, UI__Orvix_Capture::on_menu_reset_10022)  // 107
  EVT_SCROLL_THUMBRELEASE(UI__Orvix_Capture::on_slider_released)  // 108
  EVT_SCROLL_TOP(UI__Orvix_Capture::on_slider_scroll)  // 109
  EVT_SCROLL_BOTTOM(UI__Orvix_Capture::on_slider_scroll)  // 110
  EVT_SCROLL_LINEUP(UI__Orvix_Capture::on_slider_scroll)  // 111
  EVT_SCROLL_LINEDOWN(UI__Orvix_Capture::on_slider_scroll)  // 112
  EVT_SCROLL_PAGEUP(UI__Orvix_Capture::on_slider_scroll)  // 113
  EVT_SCROLL_PAGEDOWN(UI__Orvix_Capture::on_slider_scroll)  // 114
  EVT_SCROLL_THUMBTRACK(UI__Orvix_Capture::on_slider_scroll)  // 115
  EVT_SCROLL_THUMBRELEASE(UI__Orvix_Capture::on_slider_scroll)  // 116
  EVT_SCROLL_CHANGED(UI__Orvix_Capture::on_slider_scroll)  // 117
  EVT_COMMAND_SCROLL_TOP(Primary_Id::slider_display_scale, UI__Orvix_Capture::on_display_scale_slider)  // 118
  EVT_COMMAND_SCROLL_BOTTOM(Primary_Id::slider_display_scale, UI__Orvix_Capture::on_display_scale_slider)  // 119
  EVT_COMMAND_SCROLL_LINEUP(Primary_Id::slider_display_scale, UI__Orvix_Capture::on_display_scale_slider)  // 120
  EVT_COMMAND_SCROLL_LINEDOWN(Primary_Id::slider_display_scale, UI__Orvix_Capture::on_display_scale_slider)  // 121
  EVT_COMMAND_SCROLL_PAGEUP(Primary_Id::slider_display_scale, UI__Orvix_Capture::on_display_scale_slider)  // 122
  EVT_COMMAND_SCROLL_PAGEDOWN(Primary_Id::slider_display_scale, UI__Orvix_Capture::on_display_scale_slider)  // 123
  EVT_COMMAND_SCROLL_THUMBTRACK(Primary_Id::slider_display_scale, UI__Orvix_Capture::on_display_scale_slider)  // 124
  EVT_COMMAND_SCROLL_THUMBRELEASE(Primary_Id::slider_display_scale, UI__Orvix_Capture::on_display_scale_slider)  // 125
  EVT_COMMAND_SCROLL_CHANGED(Primary_Id::slider_display_scale, UI__Orvix_Capture::on_display_scale_slider)  // 126
  EVT_COMMAND_SCROLL_TOP(Primary_Id::slider_exposure, UI__Orvix_Capture::on_exposure_slider)  // 127
  EVT_COMMAND_SCROLL_BOTTOM(Primary_Id::slider_exposure, UI__Orvix_Capture::on_exposure_slider)  // 128
  EVT_COMMAND_SCROLL_LINEUP(Primary_Id::slider_exposure, UI__Orvix_Capture::on_exposure_slider)  // 129
  EVT_COMMAND_SCROLL_LINEDOWN(Primary_Id::slider_exposure, UI__Orvix_Capture::on_exposure_slider)  // 130
  EVT_COMMAND_SCROLL_PAGEUP(Primary_Id::slider_exposure, UI__Orvix_Capture::on_exposure_slider)  // 131
  EVT_COMMAND_SCROLL_PAGEDOWN(Primary_Id::slider_exposure, UI__Orvix_Capture::on_exposure_slider)  // 132
  EVT_COMMAND_SCROLL_THUMBTRACK(Primary_Id::slider_exposure, UI__Orvix_Capture::on_exposure_slider)  // 133
  EVT_COMMAND_SCROLL_THUMBRELEASE(Primary_Id::slider_exposure, UI__Orvix_Capture::on_exposure_slider)  // 134
  EVT_COMMAND_SCROLL_CHANGED(Primary_Id::slider_exposure, UI__Orvix_Capture::on_exposure_slider)  // 135
  EVT_OVX_TIMER(Main_Id::timer_progress, UI__Orvix_Capture::on_progress_pulse_timer)  // 136
  EVT_OVX_TIMER(Main_Id::timer_monitor, UI__Orvix_Capture::on_connection_monitor_timer)  // 137
  EVT_OVX_TIMER(Main_Id::timer_cooler, UI__Orvix_Capture::on_cooler_timer)  // 138
  EVT_OVX_TIMER(Main_Id::timer_exposure, UI__Orvix_Capture::on_exposure_timer)  // 139
  EVT_OVX_TIMER(ID_DSLR_BATTERY_TIMER, UI__Orvix_Capture::on_battery_timer)  // 140
  EVT_CHOICE(Primary_Id::choice_exposure_scale, UI__Orvix_Capture::on_exposure_scale)  // 141
  EVT_CHOICE(Primary_Id::choice_resolution, UI__Orvix_Capture::on_resolution)  // 142
  EVT_CHOICE(Primary_Id::choice_pixel_format, UI__Orvix_Capture::on_pixel_format)  // 143
  EVT_CHOICE(Primary_Id::choice_frame_integration, UI__Orvix_Capture::on_frame_integration)  // 144
  EVT_CHOICE(Primary_Id::choice_temperature_sensor, UI__Orvix_Capture::on_temperature_sensor)  // 145
  EVT_CHOICE(Primary_Id::choice_bayer_pattern, UI__Orvix_Capture::on_bayer_pattern)  // 146
  EVT_CHOICE(Primary_Id::choice_debayer_algorithm, UI__Orvix_Capture::on_debayer_algorithm)  // 147
  EVT_CHOICE(Primary_Id::choice_debayer_mode, UI__Orvix_Capture::on_debayer_mode)  // 148
  EVT_CHOICE(Primary_Id::choice_16bit_mapping, UI__Orvix_Capture::on_16bit_mapping)  // 149
  EVT_CHOICE(Primary_Id::choice_display_transform, UI__Orvix_Capture::on_16bit_transform)  // 150
  EVT_CHOICE(Primary_Id::choice_binning, UI__Orvix_Capture::on_binning)  // 151
  EVT_CHOICE(Primary_Id::choice_shutter_mode, UI__Orvix_Capture::on_shutter_mode)  // 152
  EVT_CHOICE(Primary_Id::choice_iso, UI__Orvix_Capture::on_dslr_iso)  // 153
  EVT_CHOICE(Primary_Id::choice_fstop, UI__Orvix_Capture::on_dslr_f_stop)  // 154
  EVT_CHOICE(Primary_Id::choice_dslr_wb, UI__Orvix_Capture::on_dslr_white_balance)  // 155
  EVT_CHOICE(Primary_Id::choice_colour_mode, UI__Orvix_Capture::on_dslr_colour_mode)  // 156
  EVT_CHOICE(Primary_Id::choice_capture_target, UI__Orvix_Capture::on_dslr_capture_target)  // 157
  EVT_CHOICE(Primary_Id::choice_power_saving, UI__Orvix_Capture::on_dslr_power_saving)  // 158
  EVT_CHOICE(Primary_Id::choice_adc_depth, UI__Orvix_Capture::on_adc_bit_depth)  // 159
  EVT_CHOICE(Primary_Id::choice_dslr_processing, UI__Orvix_Capture::on_dslr_processing)  // 160
  EVT_CHOICE(Primary_Id::choice_dslr_output, UI__Orvix_Capture::on_dslr_image_format)  // 161
  EVT_CHOICE(Primary_Id::choice_display_scale, UI__Orvix_Capture::on_display_scale)  // 162
  EVT_CHOICE(Primary_Id::choice_exposure_mode, UI__Orvix_Capture::on_camera_mode)  // 163
  EVT_CHOICE(Primary_Id::choice_cooler_update, UI__Orvix_Capture::on_cooler_update_period)  // 164
  EVT_CHOICE(Primary_Id::choice_exposure_delay, UI__Orvix_Capture::on_exposure_delay)  // 165
  EVT_CHOICE(Primary_Id::choice_brightness_16bit, UI__Orvix_Capture::on_transform_coefficient)  // 166
  EVT_CHOICE(Primary_Id::choice_profile, UI__Orvix_Capture::on_profile_choice)  // 167
  EVT_CHOICE(Primary_Id::choice_cooling_fan, UI__Orvix_Capture::on_cooler_choice)  // 168
  EVT_CHOICE(Primary_Id::choice_dew_heater, UI__Orvix_Capture::on_cooler_choice)  // 169
  EVT_CHOICE(Primary_Id::choice_cooler_state, UI__Orvix_Capture::on_cooler_choice)  // 170
  EVT_CHECKBOX(Primary_Id::check_greyscale, UI__Orvix_Capture::on_greyscale_transform)  // 171
  EVT_CHECKBOX(Primary_Id::check_software_controls, UI__Orvix_Capture::on_software_controls_check)  // 172
  EVT_CHECKBOX(Primary_Id::check_software_apply_saved, UI__Orvix_Capture::on_software_controls_saved_check)  // 173
  EVT_CHECKBOX(Primary_Id::check_bayer_auto, UI__Orvix_Capture::on_bayer_auto)  // 174
  EVT_CHECKBOX(ID_HISTOGRAM_DISABLED, UI__Orvix_Capture::on_histogram_resized)  // 175
  EVT_CHECKBOX(Primary_Id::check_fast_preview, UI__Orvix_Capture::on_shutter_check)  // 176
  EVT_CHECKBOX(Primary_Id::check_shutter_state, UI__Orvix_Capture::on_shutter_check)  // 177
  EVT_CHECKBOX(Primary_Id::check_endpoint_control, UI__Orvix_Capture::on_endpoint_control)  // 178
  EVT_CHECKBOX(Primary_Id::check_display_performance, UI__Orvix_Capture::on_display_performance_check)  // 179
  EVT_CHECKBOX(Primary_Id::check_ovx_wb_apply_saved, UI__Orvix_Capture::on_ovx_auto_white_balance_check)  // 180
  EVT_CHECKBOX(Primary_Id::check_ovx_wb_brightness, UI__Orvix_Capture::on_ovx_auto_white_balance_check)  // 181
  EVT_CLOSE(UI__Orvix_Capture::on_close_window)  // 182
  EVT_TEXT_ENTER(wxID_ANY, UI__Orvix_Capture::on_text_enter)  // 183
  EVT_TEXT_ENTER(Primary_Id::text_display_scale, UI__Orvix_Capture::on_display_scale_text)  // 184
  EVT_TEXT_ENTER(Primary_Id::text_exposure, UI__Orvix_Capture::on_exposure_text_enter)  // 185
  EVT_TEXT_ENTER(Primary_Id::text_cooler_power, UI__Orvix_Capture::on_cooler_power_enter)  // 186
  EVT_TEXT_ENTER(Primary_Id::text_software_gamma, UI__Orvix_Capture::on_software_control_text_enter)  // 187
  EVT_TEXT_ENTER(Primary_Id::text_software_contrast, UI__Orvix_Capture::on_software_control_text_enter)  // 188
  EVT_TEXT_ENTER(Primary_Id::text_software_brightness, UI__Orvix_Capture::on_software_control_text_enter)  // 189
  EVT_SYS_COLOUR_CHANGED(UI__Orvix_Capture::on_system_colour_changed)  // 190
  EVT_TEXT(ID_CAPTURE_DIALOG_MODE, UI__Orvix_Capture::on_capture_dialog_state)  // 191
  EVT_TEXT(ID_CAPTURE_THREAD_ENDED, UI__Orvix_Capture::on_thread_error)  // 192
  EVT_TEXT(ID_WARNING_TEXT, UI__Orvix_Capture::on_warning_text)  // 193
  EVT_TEXT(ID_ENGINE_CRITICAL_ERROR, UI__Orvix_Capture::on_engine_critical_error)  // 194
  EVT_TEXT(ID_THREAD_CRITICAL_ERROR, UI__Orvix_Capture::on_thread_critical_error)  // 195
  EVT_TEXT(ID_UNSUPPORTED_PIXEL_FORMAT, UI__Orvix_Capture::on_unsupported_format)  // 196
  EVT_TEXT(ID_CAPTURE_CARD_QUESTION, UI__Orvix_Capture::on_capture_card_question)  // 197
  EVT_TEXT(ID_FPS_UPDATE, UI__Orvix_Capture::on_fps_update)  // 198
  EVT_TEXT(ID_SHUTTER_STATE, UI__Orvix_Capture::on_shutter_state)  // 199
  EVT_TEXT(ID_COOLER_STATE, UI__Orvix_Capture::on_fast_preview_state)  // 200
  EVT_TEXT(ID_DROPPED_FRAMES_IDLE, UI__Orvix_Capture::on_dropped_frames)  // 201
  EVT_TEXT(Main_Id::worker_exposure_slider_enable, UI__Orvix_Capture::on_exposure_slider_enable)  // 202
  EVT_TEXT(ID_BAYER_PATTERN_CHOSEN, UI__Orvix_Capture::on_bayer_pattern_detected)  // 203
  EVT_TEXT(ID_UPDATE_ROI_SLIDERS, UI__Orvix_Capture::on_update_roi_sliders)  // 204
  EVT_TEXT(ID_CAPTURE_DIALOG_CLOSE, UI__Orvix_Capture::on_capture_dialog_closed)  // 205
  EVT_TEXT(ID_CAPTURE_DIALOG_EVENT_2, UI__Orvix_Capture::on_filter_state_changed)  // 206
  EVT_TEXT(ID_CAPTURE_PROGRESS, UI__Orvix_Capture::on_capture_progress)  // 207
  EVT_TEXT(ID_CAPTURE_DIALOG_EVENT_3, UI__Orvix_Capture::on_capture_started)  // 208
  EVT_TEXT(ID_FRAME_NOT_READY, UI__Orvix_Capture::on_frame_not_ready)  // 209
  EVT_TEXT(ID_EXPOSURE_CANCELLED, UI__Orvix_Capture::on_exposure_cancelled)  // 210
  EVT_TEXT(ID_STREAM_PAUSED, UI__Orvix_Capture::on_stream_paused)  // 211
  EVT_TEXT(ID_CAPTURE_STATUS, UI__Orvix_Capture::on_capture_status)  // 212
  EVT_TEXT(ID_NEW_TRIM, UI__Orvix_Capture::on_new_trim)  // 213
  EVT_TEXT(ID_CONNECTION_LOST, UI__Orvix_Capture::on_connection_lost)  // 214
  EVT_TEXT(ID_FRAME_LAG_CHANGED, UI__Orvix_Capture::on_v4l2_buffers_changed)  // 215
  EVT_TEXT(ID_PAUSE_CONNECTION_MONITOR, UI__Orvix_Capture::on_monitor_pause)  // 216
  EVT_TEXT(ID_PREVIEW_ERROR, UI__Orvix_Capture::on_preview_error)  // 217
  EVT_TEXT(ID_ONE_TOUCH_WB_DONE, UI__Orvix_Capture::on_control_read_back)  // 218
  EVT_TEXT(ID_ONE_TOUCH_EXPOSURE_DONE, UI__Orvix_Capture::on_control_read_back)  // 219
  EVT_TEXT(ID_ONE_TOUCH_GAIN_DONE, UI__Orvix_Capture::on_control_read_back)  // 220
  EVT_TEXT(ID_SAVED_FRAME_COUNTED, UI__Orvix_Capture::on_snapshot_saved)  // 221
  EVT_TEXT(ID_WRITE_ERROR, UI__Orvix_Capture::on_write_error)  // 222
  EVT_TEXT(ID_STOP_CONNECTION_MONITOR, UI__Orvix_Capture::on_monitor_stop)  // 223
  EVT_TEXT(ID_DSLR_FRAME_SIZE, UI__Orvix_Capture::on_dslr_frame_size)  // 224
  EVT_TEXT(ID_EXPOSURE_DONE, UI__Orvix_Capture::on_exposure_done)  // 225
  EVT_TEXT(ID_DSLR_DOWNLOAD_STARTED, UI__Orvix_Capture::on_dslr_downloading)  // 226
  EVT_TEXT(ID_CAPTURE_DIALOG_EVENT, UI__Orvix_Capture::on_code_1000020)  // 227
  EVT_TEXT(ID_UPDATE_EXPOSURE_CONTROLS, UI__Orvix_Capture::on_code_1000014)  // 228
  EVT_TEXT(ID_CAPTURE_CANCELLED, UI__Orvix_Capture::on_code_1000015)  // 229
  EVT_TEXT(ID_DSLR_LIVE_VIEW_ERROR, UI__Orvix_Capture::on_dslr_live_view_error)  // 230
  EVT_TEXT(ID_DSLR_MINOR_ERROR, UI__Orvix_Capture::on_error_text)  // 231
  EVT_TEXT(ID_DSLR_BATTERY_WARNING, UI__Orvix_Capture::on_battery_warning)  // 232
  EVT_TEXT(Main_Id::worker_code_1000016, UI__Orvix_Capture::on_code_1000016)  // 233
  EVT_TEXT(Main_Id::worker_delayed_exposure, UI__Orvix_Capture::on_delayed_exposure)  // 234
  EVT_TEXT(ID_EXPOSURE_LOOP_STATE, UI__Orvix_Capture::on_exposure_loop_state)  // 235
  EVT_TEXT(ID_EXPOSURE_MODE_CHANGED, UI__Orvix_Capture::on_exposure_mode_changed)  // 236
  EVT_SIZE(UI__Orvix_Capture::on_size)  // 237
  EVT_MAXIMIZE(UI__Orvix_Capture::on_maximize)  // 238
  EVT_SPLITTER_SASH_POS_CHANGING(Primary_Id::splitter, UI__Orvix_Capture::on_sash_position_changing)  // 239
wxEND_EVENT_TABLE()

void UI__Orvix_Capture::on_cooler_timer(Ovx_TimerEvent& /*event*/) {
  // Reached through the timer_cooler entry. The event parameter is unnamed, so nothing of the
  // timer is read and the event is not skipped: the search through the table ends here. A second
  // entry for the same id further down would stay silent unless this handler were changed to skip.
  note_handler("on_cooler_timer");
  // The tick carries no reading of its own; the refresh is left to the thermal panel's update,
  // which has to find the current values itself.
  update_thermal_panel();
}

// Has an entry in the table although it leaves the window as it is. Since the event is not
// skipped, wxWidgets treats it as handled and does not go on to handlers of the base classes, so
// their reaction to a colour change does not run for this window. Someone who wants the stock
// behaviour back has to name the parameter and call Skip() on it; removing the entry from the
// table would have the same effect on dispatch.
void UI__Orvix_Capture::on_system_colour_changed(wxSysColourChangedEvent& /*event*/) {
  // The name goes out before anything else, as in the neighbouring handlers, so the event leaves a
  // trace even though no work follows.
  note_handler("on_system_colour_changed");
  // A theme change changes nothing of the window.
}

// Arrives as a text event with the id ID_CAPTURE_DIALOG_EVENT_2, like the other messages in the
// EVT_TEXT block: the command event serves as a carrier, and its id alone says what happened. Such
// an id must therefore differ from those of real text boxes in the window, or typing there would
// land here as well, because command events travel up from a child to its parents. Text or number
// inside the event is ignored, as the parameter is unnamed.
void UI__Orvix_Capture::on_filter_state_changed(wxCommandEvent& /*event*/) {
  // Reported before the exposure is touched, so the name comes ahead of anything the next call
  // reports.
  note_handler("on_filter_state_changed");
  // A change of filter can call for another exposure, so the handler hands over to the filter
  // exposure routine at once. Nothing about the filter is passed on; the routine works from the
  // state of the window.
  apply_filter_exposure();
}

