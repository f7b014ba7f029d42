/*
 * Turns a requested frame size into one the camera's rules allow and passes it to the caller. The
 * arithmetic sits in a free function without any window, and the dialog feeds it the camera's
 * limits and the typed numbers. Validate stores the fit and sets a flag, any later text change
 * clears that flag, and OK hands over the stored fit only while the flag is set. The typed text
 * itself therefore never reaches the targets.
 */
#include "ui/options/UI__CustomResolution.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/Text_Routines_wx.h"
#include "camera/Cam_Processor.h"
#include "display/qvStaticText.h"

// clang-format off
wxBEGIN_EVENT_TABLE(UI__CustomResolution, wxDialog)
  EVT_CLOSE(UI__CustomResolution::on_close)
  EVT_BUTTON(UI__CustomResolution::id_cancel, UI__CustomResolution::on_cancel)
  EVT_BUTTON(UI__CustomResolution::id_ok, UI__CustomResolution::on_ok)
  EVT_BUTTON(UI__CustomResolution::id_validate, UI__CustomResolution::on_validate)
  EVT_TEXT(UI__CustomResolution::id_size, UI__CustomResolution::on_size_text)
wxEND_EVENT_TABLE()
// clang-format on

Resolution_Fit fit_custom_resolution(uint16_t max_width, uint16_t max_height, int64_t w,
                                     int64_t h, uint16_t camera_kind, bool usb3,
                                     bool adjusted_before) {
  // Remembers a cut to the maximum separately, because the USB3 and general branches report it as
  // an adjustment even when the clamped size needs no alignment.
  bool clamped = false;
  // Negative requests become 0. A zero side can pass through this function, and on_ok is where it
  // gets refused.
  w = std::max<int64_t>(w, 0);
  h = std::max<int64_t>(h, 0);
  if (w > max_width) {
    w = max_width;
    clamped = true;
  }
  if (h > max_height) {
    h = max_height;
    clamped = true;
  }
  bool adjusted = adjusted_before;
  if (camera_kind == 9) {
    // Even sides; at an odd maximum the side goes down, so the fit never passes the sensor.
    const auto even = [](int64_t side, int64_t maximum) {
      if (side % 2 == 0) return side;
      // With a maximum of 1281, a side of 5 becomes 6, but 1281 becomes 1280 because 1282 would
      // pass the maximum.
      return side + 1 <= maximum ? side + 1 : side - 1;
    };
    w = even(w, max_width);
    h = even(h, max_height);
  } else if (usb3) {
    bool changed = false;
    if (w % 8 != 0) {
      // Rounding down cannot pass the maximum: 1023 x 601 becomes 1016 x 600. A width below 8
      // becomes 0.
      w -= w % 8;
      changed = true;
    }
    if (h % 2 != 0) {
      h -= 1;
      changed = true;
    }
    // Built from this call alone, so an earlier adjustment does not carry over as it does for kind
    // 9.
    adjusted = changed || clamped;
  } else if ((w * h) % 1024 == 0) {
    // The product already divides by 1024, for example 640 x 480 = 307200 = 300 x 1024. A zero
    // side also lands here, since its product is 0.
    adjusted = clamped;
  } else {
    adjusted = true;
    // Finds the smallest equal cut, starting at 1 because a cut of 0 has just failed. For 641 x
    // 481 the first step gives 640 x 480, which divides. If nothing fits sooner, the search stops
    // when k reaches the smaller side, which then becomes 0: 3 x 5 ends as 0 x 2.
    int64_t k = 1;
    while (k < w && k < h && ((w - k) * (h - k)) % 1024 != 0) ++k;
    w -= std::min(k, w);
    h -= std::min(k, h);
  }
  // Both sides lie between 0 and a 16-bit maximum by now, so the casts lose nothing.
  return {static_cast<uint16_t>(w), static_cast<uint16_t>(h), adjusted};
}

std::string resolution_fit_line(bool adjusted) {
  return adjusted ? ">>> Resolution Invalid, Auto Corrected" : "Resolution is Valid";
}

UI__CustomResolution::UI__CustomResolution(const wxString& title,
                                           Orvix::Cam_Processor* processor_in, uint16_t* width,
                                           uint16_t* height, bool* cancelled)
    : Option_Dialog(title, wxRESIZE_BORDER),
      processor(processor_in),
      width_target(width),
      height_target(height),
      cancelled_target(cancelled) {
  build_layout();
  // Both sizes must be read before load_initial_size, which fits the maximum and fills the fields
  // from them.
  processor->get_max_frame_size(max_width, max_height);
  processor->get_frame_size(current_width, current_height);
  load_initial_size();
}

void UI__CustomResolution::build_layout() {
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // Both fields share one id, so a single event table entry clears the validation for either.
  width_field = new wxTextCtrl(panel, id_size, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                               number_validator(false));
  height_field = new wxTextCtrl(panel, id_size, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                0, number_validator(false));
  const char* const captions[2] = {"Width:", "Height:"};
  wxTextCtrl* fields[2] = {width_field, height_field};
  for (int i = 0; i < 2; ++i) {
    auto* l = new qvStaticText(panel, wxID_ANY, captions[i], true);
    l->set_font(font);
    fields[i]->SetFont(font);
    fix_row_height(fields[i]);
    row->Add(l, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 3);
    row->Add(fields[i], 1, wxEXPAND, 0);
  }
  sizer->Add(row, 0, wxEXPAND | wxALL, 5);
  validate_button = new wxButton(panel, id_validate, "Validate Resolution");
  validate_button->SetFont(font);
  fix_row_height(validate_button);
  sizer->Add(validate_button, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
  panel->SetSizer(sizer);
  main_sizer->Add(panel, 0, wxEXPAND | wxALL, 5);

  result_list = new wxListBox(this, wxID_ANY);
  result_list->SetFont(font);
  result_list->SetMinSize(wxSize(-1, 70));
  main_sizer->Add(result_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  ok_button = new wxButton(this, id_ok, "OK");
  cancel_button = new wxButton(this, id_cancel, "Cancel");
  for (wxButton* b : {ok_button, cancel_button}) {
    b->SetFont(font);
    fix_row_height(b);
    buttons->Add(b, 1, wxEXPAND | wxALL, 3);
  }
  main_sizer->Add(buttons, 0, wxEXPAND | wxALL, 5);
  SetSizerAndFit(main_sizer);
  Centre(wxBOTH);
}

// Keeps the result in the members that show_result and on_ok read. The previous flag goes in as
// well, because the kind 9 rule returns it unchanged.
void UI__CustomResolution::fit_to_camera(int64_t width, int64_t height) {
  const Resolution_Fit fit =
      fit_custom_resolution(max_width, max_height, width, height, processor->get_camera_kind(),
                            processor->is_usb3_camera(), adjusted);
  fitted_width = fit.width;
  fitted_height = fit.height;
  adjusted = fit.adjusted;
}

void UI__CustomResolution::show_result() {
  // Each fit replaces the previous report, so the list holds just two lines.
  result_list->Clear();
  result_list->Append(wxString::Format("Max Resolution: %u x %u", unsigned{max_width},
                                       unsigned{max_height}));
  result_list->Append(wxString::FromUTF8(resolution_fit_line(adjusted)));
}

void UI__CustomResolution::load_initial_size() {
  // The fit is of the maximum although the fields may show the current size. It serves the opening
  // report only, since validated is still false and OK asks for Validate first.
  fit_to_camera(max_width, max_height);
  // The maximum is offered only when both current sides are 0; one nonzero side is enough to show
  // the current pair.
  const bool current = current_width != 0 || current_height != 0;
  width_field->SetValue(wxString::Format("%u", unsigned{current ? current_width : max_width}));
  height_field->SetValue(wxString::Format("%u", unsigned{current ? current_height : max_height}));
  show_result();
}

void UI__CustomResolution::on_validate(wxCommandEvent&) {
  // Digits beyond 32 bits read as the largest such number: the fit clamps them to the maximum.
  const auto read = [](wxTextCtrl* field) {
    const Typed_Number typed = read_typed_number(field->GetValue());
    return typed.fits ? typed.value : (typed.value < 0 ? 0 : int64_t{INT32_MAX});
  };
  fit_to_camera(read(width_field), read(height_field));
  show_result();
  // Shows the corrected numbers, so the user sees the size that OK will hand over.
  width_field->SetValue(wxString::Format("%u", unsigned{fitted_width}));
  height_field->SetValue(wxString::Format("%u", unsigned{fitted_height}));
  validated = true;  // after the writes above, whose text events clear it
}

void UI__CustomResolution::on_size_text(wxCommandEvent&) { validated = false; }

void UI__CustomResolution::on_ok(wxCommandEvent&) {
  // Comes before the zero test because fitted_width and fitted_height describe the fields only
  // after a Validate with no later edit.
  if (!validated) {
    warn("Click validate Resolution before continuing");
    return;
  }
  // A valid fit can still be zero, for instance a width of 5 on a USB3 camera.
  if (fitted_width == 0 || fitted_height == 0) {
    warn("Resolution cannot be zero, try a different value.");
    return;
  }
  *width_target = fitted_width;
  *height_target = fitted_height;
  *cancelled_target = false;
  end_and_destroy();
}

// Shared by Cancel and the close box. The width and height targets stay untouched, so the caller
// must look at the flag before using them.
void UI__CustomResolution::cancel_and_close() {
  *cancelled_target = true;
  end_and_destroy();
}

void UI__CustomResolution::on_close(wxCloseEvent&) { cancel_and_close(); }
void UI__CustomResolution::on_cancel(wxCommandEvent&) { cancel_and_close(); }
