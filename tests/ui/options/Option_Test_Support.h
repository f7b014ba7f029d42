#pragma once
// Working the option dialogs under the test's X display: command events sent the way the
// toolkit sends them when a user clicks or types, a fixed wall clock, and a check that a way
// out has destroyed the dialog.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <chrono>
#include <memory>
#include <ctime>
#include <string>

#include "ui/Ui_Test_Support.h"
#include "output/Output_Clock.h"
#include "support/Gui_Toolkit.h"
#include "support/Scripted_Dialogs.h"

namespace option_test {

// A wall clock standing at one local time.
class Fixed_Clock final : public Orvix::Output_Clock {
 public:
  Fixed_Clock(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    now = std::chrono::system_clock::from_time_t(std::mktime(&parts));
  }
  std::chrono::system_clock::time_point wall_now() override { return now; }
  std::chrono::steady_clock::time_point steady_now() override { return {}; }
  std::chrono::system_clock::time_point now;
};

inline void click(wxWindow* dialog, int id) {
  wxCommandEvent event(wxEVT_BUTTON, id);
  event.SetEventObject(dialog->FindWindow(id));
  dialog->GetEventHandler()->ProcessEvent(event);
}

inline void close_box(wxWindow* dialog) {
  wxCloseEvent event(wxEVT_CLOSE_WINDOW, dialog->GetId());
  event.SetEventObject(dialog);
  event.SetCanVeto(true);
  dialog->GetEventHandler()->ProcessEvent(event);
}

// Ticks or unticks a check box and sends its event.
inline void tick(wxCheckBox* box, bool on) {
  box->SetValue(on);
  wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
  event.SetEventObject(box);
  event.SetInt(on ? 1 : 0);
  box->GetEventHandler()->ProcessEvent(event);
}

inline void choose_radio(wxRadioButton* button) {
  button->SetValue(true);
  wxCommandEvent event(wxEVT_RADIOBUTTON, button->GetId());
  event.SetEventObject(button);
  event.SetInt(1);
  button->GetEventHandler()->ProcessEvent(event);
}

inline void select(wxChoice* choice, int position) {
  choice->SetSelection(position);
  wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
  event.SetEventObject(choice);
  event.SetInt(position);
  choice->GetEventHandler()->ProcessEvent(event);
}

// Typing replaces the field's text; the toolkit raises its text event.
inline void type_into(wxTextCtrl* field, const wxString& text) { field->SetValue(text); }

inline bool being_destroyed(wxWindow* dialog) {
  return wxTheApp->IsScheduledForDestruction(dialog) || dialog->IsBeingDeleted();
}

// Owns a dialog under test: destroys it at the end of the test unless a way out did.
template <class Dialog>
struct Held {
  Dialog* dialog;
  std::shared_ptr<bool> gone = std::make_shared<bool>(false);
  explicit Held(Dialog* d) : dialog(d) {
    dialog->Bind(wxEVT_DESTROY, [flag = gone, d](wxWindowDestroyEvent& event) {
      if (event.GetEventObject() == d) *flag = true;
      event.Skip();
    });
  }
  ~Held() {
    if (!*gone && !being_destroyed(dialog)) dialog->Destroy();
    pump_events();
  }
  Dialog* operator->() const { return dialog; }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// The texts of the message boxes shown so far.
inline std::vector<std::string> box_texts(const Scripted_Dialogs& seam) {
  std::vector<std::string> texts;
  for (const auto& r : seam.requests_of("message")) texts.push_back(r.request.text);
  return texts;
}

}  // namespace option_test
