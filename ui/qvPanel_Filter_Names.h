#pragma once
// The panel with which the user names the slots of a filter wheel and gives each slot an
// exposure ratio, one slot at a time. "Save" stores the slot in the wheel's engine (memory
// only); the engine's configuration file is written once, when the panel is destroyed with
// its dialog, unless the dialog was cancelled. Both filter-wheel dialogs embed one.
// GUI thread only. Toolkit header: GUI code only.

#include <wx/font.h>
#include <wx/panel.h>

#include <cstdint>

class wxButton;
class wxChoice;
class wxCommandEvent;
class wxTextCtrl;

namespace Orvix {
class FilterWheel_Engine;
}

class qvPanel_Filter_Names : public wxPanel {
 public:
  enum : int { id_save = 30000, id_slot_choice = 30001 };

  explicit qvPanel_Filter_Names(wxWindow* parent);
  ~qvPanel_Filter_Names() override;

  // Lists the engine's slots (not owned; it outlives the panel unless the owner cancels
  // first) and shows slot 1.
  void populate(Orvix::FilterWheel_Engine* engine);
  // Selects a slot (0-based) without a selection event and shows it.
  void on_slot_selected(int32_t slot);
  // Shows the name and ratio of the slot selected in the choice.
  void show_slot();
  // Set by the owner when it closes without saving: the file is then left alone.
  void set_closing(bool value) { closing = value; }

  bool is_populated() const { return populated; }
  wxButton* save_button() const { return button_save; }
  wxChoice* slot_choice() const { return choice_slot; }
  wxTextCtrl* name_box() const { return text_name; }
  wxTextCtrl* ratio_box() const { return text_ratio; }

 private:
  void on_save(wxCommandEvent& event);
  void on_choice(wxCommandEvent& event);
  void save_filter();

  Orvix::FilterWheel_Engine* engine = nullptr;
  bool populated = false;
  wxFont control_font;
  wxFont text_font;
  wxButton* button_save = nullptr;
  wxChoice* choice_slot = nullptr;
  wxTextCtrl* text_name = nullptr;
  wxTextCtrl* text_ratio = nullptr;
  int32_t wrap_width = 350;
  bool closing = false;

  wxDECLARE_EVENT_TABLE();
};
