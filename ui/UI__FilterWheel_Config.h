#pragma once
// The modal dialog that shows only the filter-names panel for the connected wheel. OK lets
// the panel write the filter-wheel file when the dialog is destroyed; Cancel and the close
// box flag the panel so that it writes nothing (names already stored in the engine with the
// panel's Save stay in memory). Every way out ends the modal loop with 0 and destroys the
// dialog. GUI thread only.

#include <wx/font.h>

#include <cstdint>

#include "ui/Closing_Dialog.h"

class qvPanel_Filter_Names;
class wxButton;
class wxCloseEvent;
class wxCommandEvent;

namespace Orvix {
class FilterWheel_Engine;
}

class UI__FilterWheel_Config : public Closing_Dialog {
 public:
  enum : int { id_ok = 10000, id_cancel = 10001 };

  // The engine is the caller's and outlives the dialog.
  UI__FilterWheel_Config(const wxString& title, Orvix::FilterWheel_Engine* engine);

  // Selects a slot (0-based) in the names panel and shows it.
  void select_slot(int32_t slot);

  void on_close(wxCloseEvent& event);
  void on_ok(wxCommandEvent& event);
  void on_cancel(wxCommandEvent& event);

  qvPanel_Filter_Names* names_panel() const { return panel; }

 private:

  Orvix::FilterWheel_Engine* engine;
  wxButton* ok_button = nullptr;
  wxButton* cancel_button = nullptr;
  qvPanel_Filter_Names* panel = nullptr;
  wxFont font;

  wxDECLARE_EVENT_TABLE();
};
