// The "Filter Wheel" menu of the main window: connecting, configuring and disconnecting one
// wheel, one menu item per wheel position that moves the wheel there, and the exposure scaled
// by the current filter's exposure ratio. Wheel calls block the GUI thread until the wheel
// answers, so the connection monitor is stopped before them. GUI thread only.

#include <wx/gauge.h>
#include <wx/menu.h>

#include <cstdio>
#include <string>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/OvxTimer.h"
#include "camera/Cam_Processor.h"
#include "display/qvSlider.h"
#include "ui/Filter_Ratio.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/UI__FilterWheel_Config.h"
#include "ui/UI__FilterWheel_Connect.h"
#include "ui/UI__Orvix_Capture.h"
#include "ui/capture/UI__Capture_Dialog.h"

namespace {

// Menu item ids are this number plus the zero-based slot, so slot 2 gets id 10056 and the label
// "Position: 3". move_filter_to_position subtracts the same number to get the slot back.
constexpr int first_position_id = 10054;

// %g drops trailing zeros, so a ratio of 1.0 shows as "1" and 2.5 as "2.5" in the menu labels.
std::string g_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

void UI__Orvix_Capture::on_filter_wheel_connect(wxCommandEvent& /*event*/) {
  note_handler("on_filter_wheel_connect");
  // The request carries addresses of the local pointer and of the window's own flag, so both must
  // stay alive until the modal dialog has returned.
  Filter_Wheel_Connect_Request request;
  Orvix::FilterWheel_Engine* made = nullptr;
  request.engine = &made;
  request.connected = &filter_wheel_connected;
  dialogs().show_modal_request(
      "UI__FilterWheel_Connect",
      [&request] {
        // The dialog destroys itself when it closes.
        return (new UI__FilterWheel_Connect("Filter Wheel Connect", request.engine, request.connected))
            ->ShowModal();
      },
      &request);
  // From here the window owns what the dialog made.
  if (made) filter_wheel.reset(made);
  // The flag and the engine must agree. If either is missing, for instance after a cancelled
  // dialog, the flag is cleared and the menu is left as it was.
  if (!filter_wheel_connected || !filter_wheel) {
    filter_wheel_connected = false;
    return;
  }
  namespace id = Primary_Id;
  enable_menu(id::menu_filter_wheel_configuration, true);
  enable_menu(id::menu_filter_wheel_connect, false);
  enable_menu(id::menu_filter_wheel_disconnect, true);
  enable_menu(id::menu_filter_exposure_ratios, true);
  // The check mark goes before the next two calls because both read use_filter_ratios from it. A
  // new connection therefore starts with plain labels and the unscaled exposure.
  check_menu(id::menu_filter_exposure_ratios, false);
  build_filter_position_menu(false);
  apply_filter_exposure();
  log_line("[EVENTS]  FW Connected", 37);
  // dynamic_cast of a null window gives null, so nothing happens when no capture dialog is open.
  if (auto* dialog = dynamic_cast<UI__Capture_Dialog*>(FindWindowByName("capture_dialog", this)))
    dialog->fill_filter_program_list(true, filter_wheel.get());
}

void UI__Orvix_Capture::on_filter_wheel_disconnect(wxCommandEvent& /*event*/) {
  note_handler("on_filter_wheel_disconnect");
  close_filter_wheel();
}

void UI__Orvix_Capture::on_filter_wheel_configuration(wxCommandEvent& /*event*/) {
  note_handler("on_filter_wheel_configuration");
  if (!filter_wheel) return;
  Orvix::FilterWheel_Engine* wheel = filter_wheel.get();
  dialogs().show_modal_request(
      "UI__FilterWheel_Config",
      [wheel] { return (new UI__FilterWheel_Config("Filter Wheel Configuration", wheel))->ShowModal(); }, wheel);
  // The dialog worked on the live engine, so labels and exposure are derived again from whatever
  // names and ratios it holds now.
  build_filter_position_menu(true);
  apply_filter_exposure();
}

void UI__Orvix_Capture::on_filter_exposure_ratios(wxCommandEvent& /*event*/) {
  note_handler("on_filter_exposure_ratios");
  if (!filter_wheel) return;
  build_filter_position_menu(true);
  apply_filter_exposure();
  // Both calls above have already refreshed use_filter_ratios from the check mark; this passes the
  // same choice on to the engine.
  if (wxMenuItem* item = menu_item(Primary_Id::menu_filter_exposure_ratios))
    filter_wheel->set_use_exposure_ratios(item->IsChecked());
}

void UI__Orvix_Capture::on_filter_position_menu(wxCommandEvent& event) {
  note_handler("on_filter_position_menu");
  move_filter_to_position(event.GetId());
}

void UI__Orvix_Capture::remove_filter_position_items() {
  // Exactly the items bound now are unbound and removed, whatever the wheel says its slot
  // count is, so that no id is ever bound twice.
  for (int item_id : filter_position_ids) {
    // Unbind takes effect only with the same event, method, object and id that Bind was given in
    // build_filter_position_menu.
    Unbind(wxEVT_MENU, &UI__Orvix_Capture::on_filter_position_menu, this, item_id);
    // Destroy deletes the item as well as detaching it, where Remove would leave it to the caller.
    // FindItem guards against an id that is not in the menu.
    if (m_menu_filter_wheel && m_menu_filter_wheel->FindItem(item_id)) m_menu_filter_wheel->Destroy(item_id);
  }
  // The list is also the range check in move_filter_to_position, so an empty list means that no
  // position id is accepted.
  filter_position_ids.clear();
}

void UI__Orvix_Capture::build_filter_position_menu(bool /*rebuild*/) {
  if (wxMenuItem* item = menu_item(Primary_Id::menu_filter_exposure_ratios)) use_filter_ratios = item->IsChecked();
  // Items left from an earlier build go first in either case: a second build must not add a
  // second binding of the same id.
  remove_filter_position_items();
  // This test comes after the removal, so a rebuild without a wheel still clears the old position
  // items.
  if (!filter_wheel || !m_menu_filter_wheel) return;
  // An engine error part way keeps the items appended so far. Their ids are already in
  // filter_position_ids, so the next build removes them properly.
  try {
    const int slots = filter_wheel->get_slot_count();
    for (int slot = 0; slot < slots; ++slot) {
      // Engine lookups take the zero-based slot while the user sees positions from 1. With ratios
      // on, slot 1 named "Red" with ratio 2.5 reads "Position: 2 : Red ( Ratio: 2.5 )".
      std::string label = "Position: " + std::to_string(slot + 1) + " : " + filter_wheel->get_filter_name(slot);
      if (use_filter_ratios) label += " ( Ratio: " + g_text(filter_wheel->get_exposure_ratio(slot)) + " )";
      // get_position counts from 1, unlike the slot passed to the lookups above, hence the + 1.
      if (filter_wheel->get_position() == slot + 1) label += " - Current";
      const int item_id = first_position_id + slot;
      m_menu_filter_wheel->Append(item_id, wxString::FromUTF8(label));
      Bind(wxEVT_MENU, &UI__Orvix_Capture::on_filter_position_menu, this, item_id);
      filter_position_ids.push_back(item_id);
      enable_menu(Primary_Id::menu_filter_wheel_connect, false);
      enable_menu(Primary_Id::menu_filter_wheel_disconnect, true);
    }
  } catch (const std::exception& e) {
    show_message(e.what(), "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
  }
}

// Turns a menu id back into a slot, moves the wheel, then rebuilds the labels and the exposure for
// the filter now in place. A failed move returns before either is touched.
void UI__Orvix_Capture::move_filter_to_position(int item_id) {
  if (monitor_timer) monitor_timer->stop();
  if (!filter_wheel) return;
  const int slot = item_id - first_position_id;
  // Accepts only ids that belong to the menu as last built: with five items these are 10054 to
  // 10058, slots 0 to 4.
  if (slot < 0 || slot >= static_cast<int>(filter_position_ids.size())) return;
  log_line("[MAIN] FW Moving filter to position: " + std::to_string(slot + 1), 37);
  try {
    filter_wheel->move_to_position(slot);
  } catch (const std::exception& e) {
    show_message(std::string("The system was unable to change the position of your filter wheel. The exact "
                             "error is detailed below.\n\n") +
                     e.what() +
                     "\n\nPlease check your connection and if necessary restart the software or reboot your "
                     "computer.",
                 "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
    log_line("[MAIN] FW Unable to move the filter wheel", 31);
    return;
  }
  // A separate try, because the move itself has succeeded by now; a failure here concerns reading
  // the position and gets its own log line.
  try {
    // The rebuild moves the "- Current" mark to the new position.
    build_filter_position_menu(true);
    apply_filter_exposure();
    log_line("[MAIN] FW Current position: " + std::to_string(filter_wheel->get_position()), 37);
  } catch (const std::exception& e) {
    show_message(e.what(), "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
    log_line("[MAIN] FW Unable to get current position", 31);
  }
}

int64_t UI__Orvix_Capture::filter_ratio_exposure(double ratio) {
  // The base is the slider's value, not the exposure in use, because apply_filter_exposure stores
  // the scaled result in capture_state. Starting from that, a ratio of 2 applied twice would turn
  // 100 into 200 and then 400.
  const int64_t base = m_slider_exposure ? m_slider_exposure->get_value() : capture_state.exposure.load();
  // The leading :: selects the free function; without it the name would find this member, which
  // hides it.
  const Filter_Ratio_Exposure result =
      ::filter_ratio_exposure(base, ratio, exposure_min, exposure_max, exposure_units(), long_exposure_mode);
  for (const std::string& line : result.log) log_line(line, 37);
  return result.exposure;
}

void UI__Orvix_Capture::reset_exposure_countdown(int64_t ms) {
  if (m_gauge_exposure) {
    // The range is set before the value, since a gauge value must lie within its range. The bar
    // starts full.
    m_gauge_exposure->SetRange(static_cast<int>(ms));
    m_gauge_exposure->SetValue(static_cast<int>(ms));
  }
  long_exposure_ms = ms;
}

// A running long exposure makes way for the new one: cancelled now, or the new exposure waits
// until it has ended. True when it was cancelled.
bool UI__Orvix_Capture::restart_long_exposure_for_filter() {
  bool cancelled = false;
  try {
    // No processor, a refusal and an exception all count as not cancelled, so each of them leaves
    // the running exposure to finish.
    cancelled = processor && processor->cancel_exposure(false);
  } catch (const std::exception&) {
    cancelled = false;
  }
  // The countdown is computed from capture_state.exposure, so callers must store the new exposure
  // before calling. Dividing by exposure_units() gives milliseconds: 5000000 at 1000 units is 5000
  // ms.
  if (cancelled)
    reset_exposure_countdown(capture_state.exposure.load() / exposure_units());
  else
    exposure_still_running = true;
  return cancelled;
}

// Chooses between the scaled and the plain slider exposure, stores it, updates a long exposure or
// the status text, and finally requests control 3. It reads the check mark itself, so callers need
// not set use_filter_ratios first.
void UI__Orvix_Capture::apply_filter_exposure() {
  if (wxMenuItem* item = menu_item(Primary_Id::menu_filter_exposure_ratios)) use_filter_ratios = item->IsChecked();
  // Index 3 is the exposure control, the same number that is passed to request_control at the end.
  if (!control_supported[3]) {
    log_line("[MAIN] Filter wheel offsets are not available for cameras which don't have an exposure control", 37);
    return;
  }
  if (monitor_timer) monitor_timer->stop();
  if (use_filter_ratios) {
    log_line("[MAIN] Filter Wheel, using exposure offsets", 37);
    try {
      // Thrown so that a missing wheel is reported through the same message as an engine error.
      if (!filter_wheel) throw std::runtime_error("No filter wheel connected");
      // get_position counts from 1 and the ratio lookup from 0: position 3 reads the ratio of slot
      // 2.
      const double ratio = filter_wheel->get_exposure_ratio(filter_wheel->get_position() - 1);
      // Stored before the branches below, because both the long exposure countdown and the ratio
      // text read it from capture_state.
      capture_state.exposure = filter_ratio_exposure(ratio);
      if (long_exposure_mode)
        restart_long_exposure_for_filter();
      else
        show_filter_ratio_text();
      set_connection_monitor_timer();
    } catch (const std::exception& e) {
      show_message(std::string("Filter wheel error.\n\n") + e.what(), "Error", Dialog_Icon::error,
                   static_cast<wxWindow*>(this));
      return;
    }
  } else {
    log_line("[MAIN] Filter Wheel, not using exposure offsets", 37);
    // Going back to the slider's value undoes a ratio applied earlier, as the slider itself is
    // never scaled here.
    if (m_slider_exposure) capture_state.exposure = m_slider_exposure->get_value();
    if (long_exposure_mode) {
      restart_long_exposure_for_filter();
      set_exposure_status("Long Exposure Mode");
    } else {
      set_exposure_status("Short Exposure Mode");
    }
    set_connection_monitor_timer();
  }
  // Sent last, when the new exposure is already in capture_state.
  request_control(3);
}

void UI__Orvix_Capture::show_filter_ratio_text() {
  if (!filter_wheel) return;
  const double ratio = filter_wheel->get_exposure_ratio(filter_wheel->get_position() - 1);
  char text[48];
  // One decimal here, while the menu shows up to six significant digits: a ratio of 2.46 reads
  // "2.46" there and "2.5" in the status.
  std::snprintf(text, sizeof text, "%.1f", ratio);
  set_exposure_status("Filter Ratio: " + std::string(text) + " = " +
                      std::to_string(capture_state.exposure.load() / exposure_units()) + " ms");
}

void UI__Orvix_Capture::close_filter_wheel() {
  // Makes a repeated disconnect do nothing, since a successful close leaves filter_wheel empty.
  if (!filter_wheel) return;
  if (monitor_timer) monitor_timer->stop();
  namespace id = Primary_Id;
  try {
    // The items go first, so that no position can be picked from the menu once the engine is
    // closed.
    remove_filter_position_items();
    filter_wheel->close();
    enable_menu(id::menu_filter_wheel_connect, true);
    enable_menu(id::menu_filter_wheel_disconnect, false);
    enable_menu(id::menu_filter_wheel_configuration, false);
    enable_menu(id::menu_filter_exposure_ratios, false);
    // Drops the filter's ratio by returning to the slider's own value.
    if (m_slider_exposure) capture_state.exposure = m_slider_exposure->get_value();
    request_control(3);
    // The engine is destroyed only after close() has returned. If close() throws, control goes to
    // the catch and the window still owns the engine.
    filter_wheel.reset();
    filter_wheel_connected = false;
  } catch (const std::exception& e) {
    show_message(std::string("Unable to close the filter wheel. The exact error is detailed below.\n\n") + e.what(),
                 "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
  }
  if (long_exposure_mode) {
    if (m_slider_exposure) capture_state.exposure = m_slider_exposure->get_value();
    // The status is cleared only if the running exposure was cancelled; otherwise it is still
    // running and its text stays.
    if (restart_long_exposure_for_filter()) set_exposure_status("");
  } else {
    set_exposure_status("Short Exposure Mode");
  }
  set_connection_monitor_timer();
  use_filter_ratios = false;
  if (auto* dialog = dynamic_cast<UI__Capture_Dialog*>(FindWindowByName("capture_dialog", this)))
    dialog->fill_filter_program_list(false, filter_wheel.get());
  log_line("EVENTS: FW Disconnected", 37);
}
