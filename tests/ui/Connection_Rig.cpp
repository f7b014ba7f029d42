/*
 * Drives the connection dialog without a user or a device. table() puts Scripted_Processor
 * factories into the family table, run() shows the dialog modally and plays the test's script
 * inside that loop, and the helpers change a control and then send the event a user's action would
 * have caused. Camera scripts are held by reference, so a test may change one while the dialog is
 * open and the next call sees it. Processor calls go into the journal in order; the dialog's
 * results go into outcome.
 */
#include "Connection_Rig.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/log.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "app/Settings_File.h"
#include "support/Gui_Toolkit.h"
#include "camera/Cam_Processor.h"

namespace connection_test {
namespace {

// ProcessEvent runs the handlers before it returns, so a test can check the result on its next
// line.
void send(wxWindow* control, wxEventType type, int id) {
  wxCommandEvent event(type, id);
  event.SetEventObject(control);
  control->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

bool gui_toolkit() { return ensure_toolkit(); }

void pump(int milliseconds) { pump_events(std::chrono::milliseconds(milliseconds)); }

// ---- Scripted processor ----

Scripted_Processor::Scripted_Processor(int family_in, Camera_Script& script_in,
                                       std::vector<std::string>& journal_in)
    : family(family_in), script(script_in), journal(journal_in) {
  // A throw here leaves no finished object, so the destructor does not run and the journal gets no
  // destroy entry.
  if (!script.make_error.empty()) throw std::runtime_error(script.make_error);
}

Scripted_Processor::~Scripted_Processor() { journal.push_back("destroy " + std::to_string(family)); }

void Scripted_Processor::open_camera(int32_t index) {
  journal.push_back("open " + std::to_string(family) + " " + std::to_string(index));
  // An int is no std::exception, so a handler for that type does not catch it; a catch-all does.
  if (script.open_throws_other) throw 7;
  if (!script.open_error.empty()) throw std::runtime_error(script.open_error);
  camera_name = script.names.at(static_cast<size_t>(index));
}

void Scripted_Processor::close_camera() {
  journal.push_back("close " + std::to_string(family));
  if (script.close_throws_other) throw 7;
}

void Scripted_Processor::free_mode_lists() {
  journal.push_back("free " + std::to_string(family));
  format_list.clear();
  resolution_list.clear();
}

void Scripted_Processor::build_format_list() {
  format_list.clear();
  for (const auto& [compression, name] : script.formats)
    format_list.push_back({compression, name, static_cast<int32_t>(format_list.size())});
}

void Scripted_Processor::build_resolution_list() {
  if (script.resolutions_throw_other) throw 7;
  if (!script.resolutions_error.empty()) throw std::runtime_error(script.resolutions_error);
  resolution_list.clear();
  for (const auto& [w, h] : script.sizes) resolution_list.push_back({w, h});
}

int32_t Scripted_Processor::max_frame_rate() {
  // Noted before the throw, so the size the dialog asked about is on record even when the rate
  // query fails.
  script.frame_sizes.emplace_back(requested_width, requested_height);
  if (script.rate_throws_other) throw 7;
  return script.rate;
}

void Scripted_Processor::update_binning_levels() {
  journal.push_back("binning " + std::to_string(family));
  if (!script.binning_error.empty()) throw std::runtime_error(script.binning_error);
}

// ---- Fixture ----

void Connection_Test::SetUp() {
  if (!gui_toolkit()) GTEST_SKIP() << "needs an X display";
  // The flags outlive the test. A notice that an earlier test ticked away would otherwise stay
  // hidden in this one.
  notice_flags.fill(true);
  seam = std::make_unique<Scripted_Dialogs>();
  seam->fallback = Dialog_Answer::yes;
}

void Connection_Test::TearDown() {
  seam.reset();
  notice_flags.fill(true);
}

// Returns the entry inside the fixture's array. A second call for the same code replaces the names
// and keeps the other settings.
Camera_Script& Connection_Test::family(int code, std::vector<std::string> names) {
  Camera_Script& s = scripts.at(static_cast<size_t>(code));
  s.active = true;
  s.names = std::move(names);
  return s;
}

Camera_Family_Table Connection_Test::table() {
  Camera_Family_Table t = standard_camera_families();
  for (int code = 0; code < camera_family_count; ++code) {
    Camera_Family_Row& row = t[static_cast<size_t>(code)];
    Camera_Script& s = scripts[static_cast<size_t>(code)];
    if (!s.active) {
      if (!row.placeholder) row.make = nullptr;
      continue;
    }
    row.placeholder = false;
    // The callbacks capture the script, and this one the fixture too, by reference, so the table
    // must not outlive the fixture.
    row.make = [this, code, &s]() -> std::unique_ptr<Orvix::Cam_Processor> {
      return std::make_unique<Scripted_Processor>(code, s, journal);
    };
    row.count = [&s](Orvix::Cam_Processor&) -> int32_t {
      ++s.count_calls;
      if (!s.count_error.empty()) throw std::runtime_error(s.count_error);
      return static_cast<int32_t>(s.names.size());
    };
    row.name = [&s](Orvix::Cam_Processor&, int32_t index) {
      if (index == s.name_error_at) {
        if (s.name_throws_other) throw 7;
        throw std::runtime_error(s.name_error);
      }
      return s.names.at(static_cast<size_t>(index));
    };
    if (code == 6 || code == 7)
      row.set_colour_mode = [this, code, &s](Orvix::Cam_Processor&, int32_t mode) {
        s.colour_mode = mode;
        journal.push_back("colour " + std::to_string(code) + " " + std::to_string(mode));
      };
  }
  return t;
}

void Connection_Test::run(const std::function<void(UI__Camera_Connection&)>& script) {
  run(table(), script);
}

void Connection_Test::run(Camera_Family_Table families,
                          const std::function<void(UI__Camera_Connection&)>& script) {
  dialog_destroyed = false;
  auto* dialog = new UI__Camera_Connection("Connect Camera", &outcome.processor,
                                           &outcome.startup_delay, &outcome.monitor_class,
                                           &outcome.monitor_enabled, &outcome.cancelled,
                                           std::move(families));
  dialog->Bind(wxEVT_DESTROY, [this, dialog](wxWindowDestroyEvent& e) {
    // Destroy events of child windows climb to the dialog as well; without the comparison, the
    // first control to go would count as the dialog.
    if (e.GetEventObject() == dialog) dialog_destroyed = true;
    e.Skip();
  });
  // Queued now and run once ShowModal has started its loop. Capturing script by reference holds
  // because run() does not return before that loop ends.
  dialog->CallAfter([dialog, &script] {
    script(*dialog);
    // A script that pressed Connect or Cancel may have ended the modal loop already; then there is
    // nothing left to close.
    if (dialog->IsModal()) dialog->Close(true);
  });
  dialog->ShowModal();
  // The dialog destroys itself once the modal loop has returned.
  for (int i = 0; i < 100 && !dialog_destroyed; ++i) {
    pump(2);
    // Idle processing is where wxWidgets deletes windows scheduled for destruction. The loop
    // allows up to 100 rounds of about 2 ms each.
    wxTheApp->ProcessIdle();
  }
  EXPECT_TRUE(dialog_destroyed);
}

void Connection_Test::choose_camera(UI__Camera_Connection& d, int position) {
  // SetSelection sends no event itself, so one follows by hand. It carries no position, so a
  // handler has to read the control.
  d.camera_control()->SetSelection(position);
  send(d.camera_control(), wxEVT_COMBOBOX, 10000);
}

void Connection_Test::choose_format(UI__Camera_Connection& d, int position) {
  d.format_control()->SetSelection(position);
  send(d.format_control(), wxEVT_CHOICE, 10001);
}

void Connection_Test::choose_resolution(UI__Camera_Connection& d, int position) {
  d.resolution_control()->SetSelection(position);
  send(d.resolution_control(), wxEVT_CHOICE, 10002);
}

void Connection_Test::press_connect(UI__Camera_Connection& d) {
  // ProcessEvent would reach the handler of a disabled button too, so the state is checked first.
  // On failure only this helper returns; the calling script goes on.
  ASSERT_TRUE(d.connect_control()->IsEnabled());
  send(d.connect_control(), wxEVT_BUTTON, 10006);
}

void Connection_Test::press_cancel(UI__Camera_Connection& d) {
  send(d.cancel_control(), wxEVT_BUTTON, 10005);
}

void Connection_Test::open_dropdown(UI__Camera_Connection& d) {
  send(d.camera_control(), wxEVT_COMBOBOX_DROPDOWN, 10000);
}

void Connection_Test::toggle_libuvc(UI__Camera_Connection& d, bool ticked) {
  d.libuvc_control()->SetValue(ticked);
  send(d.libuvc_control(), wxEVT_CHECKBOX, 10003);
}

void Connection_Test::toggle_monitor(UI__Camera_Connection& d, bool ticked) {
  d.monitor_control()->SetValue(ticked);
  send(d.monitor_control(), wxEVT_CHECKBOX, 10004);
}

void Connection_Test::choose_all(UI__Camera_Connection& d, int camera) {
  choose_camera(d, camera);
  choose_format(d, 0);
  choose_resolution(d, 0);
}

std::vector<std::string> Connection_Test::items(wxControlWithItems* control) {
  std::vector<std::string> lines;
  for (unsigned i = 0; i < control->GetCount(); ++i)
    lines.emplace_back(control->GetString(i).utf8_str());
  return lines;
}

std::vector<std::string> Connection_Test::camera_lines(UI__Camera_Connection& d) {
  return items(d.camera_control());
}

std::vector<std::string> Connection_Test::status_lines(UI__Camera_Connection& d) {
  return items(d.status_control());
}

std::vector<Dialog_Request> Connection_Test::boxes(const std::string& caption) {
  std::vector<Dialog_Request> found;
  for (const Dialog_Request& r : seam->requests())
    if (r.caption == caption) found.push_back(r);
  return found;
}

std::vector<Scripted_Request> Connection_Test::notices() { return seam->requests_of("notice"); }

std::unique_ptr<Orvix::Cam_Processor> Connection_Test::handed_over() {
  // Clearing the raw pointer leaves a single owner; a second call returns null.
  std::unique_ptr<Orvix::Cam_Processor> p(outcome.processor);
  outcome.processor = nullptr;
  return p;
}

}  // namespace connection_test
