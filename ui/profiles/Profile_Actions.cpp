#include "ui/profiles/Profile_Actions.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/weakref.h>

#include <utility>

#include "app/Capture_State.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "camera/Cam_Processor.h"
#include "ui/profiles/UI_Profiles.h"

namespace {

void enable_buttons(const Profile_Widgets& w, bool enable) {
  for (wxButton* b : {w.manage, w.save, w.load})
    if (b) b->Enable(enable);
}

void fill_choice(profile_ctrl& ctrl, const Profile_Widgets& w) {
  if (!w.choice) return;
  const int32_t count = ctrl.populate_profile_choice(w.choice);
  if (count == 0) {
    enable_buttons(w, false);
    w.choice->Append("No Profiles Defined");
    w.choice->SetSelection(0);
    return;
  }
  enable_buttons(w, w.choice->GetSelection() != wxNOT_FOUND);
}

std::string selected_name(const Profile_Widgets& w) {
  if (!w.choice || w.choice->GetSelection() == wxNOT_FOUND) return {};
  return w.choice->GetString(w.choice->GetSelection()).utf8_string();
}

// Shows the profiles dialog; returns false when it was dismissed without a result.
bool run_dialog(const std::string& title, int mode, std::string& name, const Profile_Context& c,
                const std::string& path, UI_Profiles::New_Profile_Filler fill = {}) {
  bool cancelled = false;
  const int32_t units = c.camera ? c.camera->exposure_units_per_ms() : 1;
  // The dialog destroys itself when it closes, possibly before the modal show returns.
  wxWeakRef<UI_Profiles> dialog(
      new UI_Profiles(title, &name, mode, units, &cancelled, c.percent_display, path));
  dialog->set_new_profile_filler(std::move(fill));
  dialogs().show_modal(title, [&dialog] { return dialog ? dialog->ShowModal() : 0; });
  // A dialog that no handler closed (a seam that shows nothing) has given no answer.
  if (dialog && !dialog->closed()) {
    cancelled = true;
    dialog->Destroy();
  }
  return !cancelled;
}

}  // namespace

void on_profile_action(Profile_Host& host, int32_t id) {
  const Profile_Context c = host.profile_context();
  const Profile_Widgets w = host.profile_widgets();
  void* parent = host.profile_dialog_parent();
  if (id >= id_profile_new && id <= id_profile_load) {
    if (c.camera && c.camera->get_camera_kind() == Orvix::kind_dslr && id != id_profile_manage) {
      show_message("Profiles are not currently implemented for DSLR cameras.", "Not Supported",
                   Dialog_Icon::error, parent);
      return;
    }
    if (c.state && c.state->calibration_mode.load() != 6) {
      show_message("You must disable calibration before using this function..", "Not Supported",
                   Dialog_Icon::error, parent);
      return;
    }
    // New, Save and Load store or compare the connected camera's values; managing the stored
    // profiles needs no camera.
    if (!c.camera && id != id_profile_manage) {
      show_message(profile_no_camera_text, "No Camera Connected", Dialog_Icon::error, parent);
      return;
    }
  }
  try {
    const std::string path = host.profile_store_path();
    profile_ctrl ctrl(&host, path);
    ctrl.set_camera_context(c.state, c.camera, c.supported, c.ranges, c.exposure_range,
                            c.percent_display);
    switch (id) {
      case id_profile_new: {
        std::string name;
        // The values go in with the name, in the dialog's transaction. The context is taken
        // again at "Add": it is what the camera is set to then (or that it is gone).
        auto fill = [&host, &ctrl](profiles_db& store, const std::string& added) {
          const Profile_Context now = host.profile_context();
          ctrl.set_camera_context(now.state, now.camera, now.supported, now.ranges,
                                  now.exposure_range, now.percent_display);
          ctrl.update_profile_from_camera(store, added, true);
        };
        if (!run_dialog("Create New Profile", 1, name, c, path, fill)) break;
        fill_choice(ctrl, w);
        break;
      }
      case id_profile_manage: {
        std::string name;
        run_dialog("Manage Profiles", 2, name, c, path);
        fill_choice(ctrl, w);
        break;
      }
      case id_profile_save: {
        const std::string name = selected_name(w);
        if (!name.empty()) ctrl.update_profile_from_camera(name, false);
        break;
      }
      case id_profile_load: {
        const std::string name = selected_name(w);
        if (name.empty()) break;
        log_line("[MAIN --->>> Applying profile values for profile: " + name, 37);
        if (!ctrl.validate_profile(name)) {
          log_line("[MAIN --->>> Apply profile failed, profile not valid for the connected camera", 37);
          break;
        }
        ctrl.apply_auto_values(&host, name);
        ctrl.apply_camera_values(w.camera_sliders, w.camera_boxes, name);
        ctrl.apply_function_values(&host, w.function_sliders, w.function_boxes, name);
        ctrl.apply_software_control_values(&host, w.software_sliders, w.software_boxes, name);
        ctrl.apply_preview_values(&host, name);
        ctrl.apply_exposure_values(&host, name);
        log_line("[MAIN --->>> Successfully applied profile values for profile: " + name, 37);
        break;
      }
      case id_profile_choice: {
        const std::string name = selected_name(w);
        if (name.empty()) break;
        ctrl.set_current_profile(name);
        enable_buttons(w, true);
        break;
      }
      default: break;
    }
  } catch (const std::exception& e) {
    show_message(std::string("Unable to process the requested operation.\n\n") + e.what(),
                 "Critical Error", Dialog_Icon::error, parent);
  }
}

void refresh_profile_choice(Profile_Host& host) {
  try {
    profile_ctrl ctrl(&host, host.profile_store_path());
    fill_choice(ctrl, host.profile_widgets());
  } catch (const std::exception& e) {
    show_message(std::string("Unable to process the requested operation.\n\n") + e.what(),
                 "Critical Error", Dialog_Icon::error, host.profile_dialog_parent());
  }
}

void fill_profile_choice_at_setup(Profile_Host& host) {
  const Profile_Widgets w = host.profile_widgets();
  try {
    profile_ctrl ctrl(&host, host.profile_store_path());
    fill_choice(ctrl, w);
  } catch (const std::exception&) {
    if (!w.choice) return;
    w.choice->Clear();
    w.choice->Append("No Profiles Defined");
    w.choice->Append("Database Error");
    w.choice->SetSelection(0);
    w.choice->Disable();
    enable_buttons(w, false);
  }
}
