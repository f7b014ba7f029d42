#pragma once
// Acting on a dialog from inside its own modal loop, as a user would: once a window of the
// given class runs modally, `act` gets it (pressing its buttons by id, ticking, typing).

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <functional>

template <class Dialog>
void when_modal(std::function<void(Dialog&)> act, int tries = 0) {
  wxTheApp->CallAfter([act, tries] {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<Dialog*>(w); d && d->IsModal()) {
        act(*d);
        return;
      }
    if (tries < 1000) {
      wxMilliSleep(2);
      when_modal<Dialog>(act, tries + 1);
    } else {
      ADD_FAILURE() << "the dialog never ran modally";
    }
  });
}

// A click on the button with `id`, delivered to the dialog as the button would deliver it.
inline void press_id(wxWindow& dialog, int id) {
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(dialog.FindWindow(id));
  dialog.GetEventHandler()->ProcessEvent(click);
}

// A close request from the window manager (the title-bar close box).
inline void close_box(wxWindow& dialog) { dialog.Close(false); }
