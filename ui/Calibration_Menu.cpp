/*
 * Decides whether the calibration frames dialog may open, warns about what will not work in it,
 * and keeps the two realtime menu items in step with the loaded masters. calibration_menu_request
 * collects the window's state into a request, and open_calibration_frames works from that alone.
 * It checks for blockers first, then for conditions that only rule out realtime use, and then
 * shows the dialog through the dialog seam. The menu is refreshed after the modal dialog returns.
 */
#include "ui/Calibration_Menu.h"

#include <wx/menu.h>

#include <algorithm>
#include <any>
#include <limits>

#include "app/Capture_State.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "camera/Cam_Processor.h"
#include "camera/Camera_Types.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/UI__Calibration_Frames.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

constexpr int32_t flip_control = 41;  // the generic control number of the flip

// Does nothing without a bar or when the item is not in it, so callers need not check. The tick is
// set on checkable items only, as wxWidgets does not allow it on others.
void set_item(wxMenuBar* bar, int id, bool enable, bool check) {
  if (!bar) return;
  wxMenuItem* item = bar->FindItem(id);
  if (!item) return;
  item->Enable(enable);
  if (item->IsCheckable()) item->Check(check);
}

}  // namespace

void refresh_realtime_menu(wxMenuBar* menu_bar, const Calibration_Flags& flags) {
  // An active flag without a loaded master shows as disabled and unticked.
  set_item(menu_bar, Primary_Id::menu_apply_flat_live, flags.flat_loaded, flags.flat_loaded && flags.flat_active);
  set_item(menu_bar, Primary_Id::menu_apply_dark_live, flags.dark_loaded, flags.dark_loaded && flags.dark_active);
}

// Returns true when the flip does not stand in the way: there was none, or the user agreed to
// remove it. False means the user kept the flip and realtime use is ruled out.
bool check_flip_for_calibration(Capture_State& state, wxMenuBar* menu_bar, wxWindow* window,
                                const std::function<void()>& clear_flip) {
  if (state.flip_mode.load() == 0) return true;
  if (!ask_yes_no("Warning\n\nYour video stream is currently flipped. Realtime calibration does not currently "
                  "support flipping and so the display must be returned to the camera's default before using "
                  "realtime calibration.\n\nClicking 'YES' will return the camera to its default orientation."
                  "\n\nClicking 'NO' will allow you to collect calibration frames but the realtime options will "
                  "not be available.",
                  "WARNING", Dialog_Icon::question, window)) {
    // Only the ticks go: the masters and the calibration mode stay as they are.
    for (int id : {Primary_Id::menu_apply_flat_live, Primary_Id::menu_apply_dark_live})
      if (wxMenuItem* item = menu_bar ? menu_bar->FindItem(id) : nullptr; item && item->IsCheckable())
        item->Check(false);
    return false;
  }
  if (clear_flip) {
    clear_flip();
  } else {
    // The zero is stored before the control number is posted, so a reader that picks up the number
    // finds the new flip value already there.
    state.flip_mode.exchange(0);
    state.pending_control.exchange(flip_control);
  }
  return true;
}

// False means the dialog was not opened; true means it was shown and has ended, whatever the user
// did in it.
bool open_calibration_frames(const Calibration_Menu_Request& r, int kind, bool load_face) {
  if (r.capture_dialog_open) {
    show_message("Please close the capture dialog before using this option", "Warning", Dialog_Icon::exclamation,
                 r.window);
    return false;
  }
  if (r.dslr_exposure_in_progress) {
    show_message("Cannot invoke this option with a DSLR exposure currently in progress.", "Warning",
                 Dialog_Icon::exclamation, nullptr);
    return false;
  }
  // Everything below dereferences these pointers without a further check. The two refusals above
  // need none of them and so come first.
  if (!r.processor || !r.engine || !r.state || !r.settings || !r.flags) {
    log_line("[CAL_UI]: No running camera: the calibration frames dialog is not opened", 37);
    return false;
  }
  const uint16_t camera_kind = r.processor->get_camera_kind();
  // Set by conditions that rule out realtime use but still allow frames to be collected, so the
  // dialog opens anyway and is told through realtime_refused.
  bool unsupported = false;
  // Raw data is tested first, so a DSLR saving raw gets one warning and not two. Output mode 2 is
  // exempt from the raw check.
  if (r.state->raw_bayer.load() && r.state->output_mode.load() != 2) {
    show_message("Realtime Calibration is not supported when saving RAW data.\n\nYou will only be able to save "
                 "calibration frames which can be used during post-processing.",
                 "Warning", Dialog_Icon::exclamation, r.window);
    unsupported = true;
  } else if (camera_kind == Orvix::kind_dslr) {
    show_message("Realtime calibration is not currently supported for DSLR cameras.\n\nYou will only be able to "
                 "save calibration frames which can be used during post-processing.",
                 "Warning", Dialog_Icon::exclamation, r.window);
    unsupported = true;
  }
  // Asked even when realtime use is already ruled out. Agreeing to clear the flip does not lift an
  // earlier refusal.
  if (!check_flip_for_calibration(*r.state, r.menu_bar, r.window, r.clear_flip)) unsupported = true;
  // Only a notice: exactly 1000 ms passes silently, and the realtime options are not affected.
  if (kind == 0 && !load_face && camera_kind != Orvix::kind_dslr && r.exposure_ms > 1000)
    show_message("The exposure slider within the calibration frames UI does not currently support exposures "
                 "greater than 1000 milliseconds.\n\nIf you want to change the exposure, you must close the "
                 "calibration frame window and alter the exposure in the usual way.",
                 "Warning", Dialog_Icon::information, r.window);

  Calibration_Dialog_Request d;
  d.parent = r.window;
  d.title = "Calibration Frames";
  d.settings_folder = r.settings->path;
  d.flags = r.flags;
  d.processor = r.processor;
  d.engine = r.engine;
  d.state = r.state;
  d.exposure_min_ms = r.exposure_min_ms;
  d.exposure_max_ms = r.exposure_max_ms;
  d.exposure_ms = r.exposure_ms;
  d.kind = kind;
  d.load = load_face ? 1 : 0;
  d.camera_kind = camera_kind;
  d.realtime_refused = unsupported;
  User_Settings* settings = r.settings;
  // The function is stored in d and also refers to d, so it may only run while this call is
  // active.
  d.show = [&d, settings] {
    // The dialog's slider is the toolkit's 32-bit one: values beyond it are held to it.
    auto held = [](int64_t ms) {
      // 3000000000 ms is held to 2147483647, and a negative value becomes 0.
      return static_cast<int>(std::clamp<int64_t>(ms, 0, std::numeric_limits<int>::max()));
    };
    auto* dialog = new UI__Calibration_Frames(d.parent, wxString::FromUTF8(d.title.c_str()), settings, d.flags,
                                              d.processor, d.engine, d.state, held(d.exposure_min_ms),
                                              held(d.exposure_max_ms), held(d.exposure_ms), d.kind, d.load != 0,
                                              d.camera_kind, d.realtime_refused);
    return dialog->ShowModal();  // the dialog destroys itself on every way out
  };
  // The std::any holds a pointer, so the receiver sees d itself and must cast to
  // Calibration_Dialog_Request*. It must not keep that pointer after returning, because d is a
  // local.
  dialogs().show_modal_request("UI__Calibration_Frames", d.show, std::any(&d));
  // The dialog was given the flags by pointer and may have changed them while it was open.
  refresh_realtime_menu(r.menu_bar, *r.flags);
  return true;
}

// The pointers are borrowed from the window, so the request must not outlive it. Without a
// processor or an engine they are null, which open_calibration_frames turns into a log line.
Calibration_Menu_Request calibration_menu_request(UI__Orvix_Capture& window) {
  Calibration_Menu_Request r;
  r.window = &window;
  r.menu_bar = window.GetMenuBar();
  r.state = &window.capture_state;
  r.settings = &window.user_settings;
  r.flags = &window.calibration_flags;
  r.processor = window.processor.get();
  r.engine = window.engine.get();
  r.capture_dialog_open = window.m_capture_dialog_open;
  r.dslr_exposure_in_progress = window.dslr_exposure_busy;
  window.read_calibration_exposure(r.exposure_min_ms, r.exposure_max_ms, r.exposure_ms);
  // Holds the window by reference; with this set, check_flip_for_calibration leaves the clearing
  // to the window instead of writing to the state directly.
  r.clear_flip = [&window] { window.clear_flip(); };
  return r;
}
