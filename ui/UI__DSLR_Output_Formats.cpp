#include "ui/UI__DSLR_Output_Formats.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <exception>
#include <stdexcept>

#include "app/App_Font.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Text_Routines_wx.h"
#include "camera/Cam_Processor.h"
#include "display/qvStaticText.h"

wxBEGIN_EVENT_TABLE(UI__DSLR_Output_Formats, wxDialog)
  EVT_CLOSE(UI__DSLR_Output_Formats::on_close)
  EVT_BUTTON(UI__DSLR_Output_Formats::id_ok, UI__DSLR_Output_Formats::on_ok)
  EVT_BUTTON(UI__DSLR_Output_Formats::id_cancel, UI__DSLR_Output_Formats::on_cancel)
wxEND_EVENT_TABLE()

namespace {

constexpr const char* unsupported_entry = "Unsupported by Camera";

int32_t wrap_width_for(int32_t addition) {
  switch (addition) {
    case 1: return 420;
    case 2: return 440;
    case 3: return 460;
    default: return 350;
  }
}

}  // namespace

UI__DSLR_Output_Formats::UI__DSLR_Output_Formats(Orvix::Cam_Processor** processor,
                                                 const wxString& format)
    : One_Shot_Dialog(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                      wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog") {
  wrap_width = 350;
  mode_supported = true;
  capture_supported = true;
  control_font = load_app_font(8, wxFONTFAMILY_DEFAULT, false);
  text_font = load_app_font(8, wxFONTFAMILY_DEFAULT, true);
  processor_holder = processor;
  build_layout(format);
  load_choices();
  format_text = format;
}

UI__DSLR_Output_Formats::~UI__DSLR_Output_Formats() = default;

Orvix::Cam_Processor* UI__DSLR_Output_Formats::processor() const {
  return processor_holder ? *processor_holder : nullptr;
}

wxSizer* UI__DSLR_Output_Formats::choice_row(const char* label, wxChoice* choice,
                                             wxStaticText*& label_out) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* text = new qvStaticText(choice->GetParent(), wxID_ANY, label, true);
  text->set_font(control_font);
  label_out = text;
  row->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  row->Add(choice, 1, wxEXPAND, 0);
  return row;
}

void UI__DSLR_Output_Formats::build_layout(const wxString& format) {
  wrap_width = wrap_width_for(font_size_addition);
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);

  // Instructions.
  auto* intro = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_THEME, "panel");
  auto* intro_column = new wxBoxSizer(wxVERTICAL);
  const wxString lines[] = {
      "Set 'DSLR Mode' to operate in " + format + ".",
      "Set 'Capture Target' to 'Internal RAM'. 'Memory Card' can be used but there MUST be a "
      "memory card installed or the exposure will not complete.",
      "If you experience any anomalies then set 'Internal RAM'."};
  for (int i = 0; i < 3; ++i) {
    auto* text = new qvStaticText(intro, wxID_ANY, lines[i], false);
    text->set_font(text_font);
    text->Wrap(wrap_width);
    intro_column->Add(text, 0, i < 2 ? wxBOTTOM : 0, 10);
  }
  auto* intro_sizer = new wxBoxSizer(wxVERTICAL);
  intro_sizer->Add(intro_column, 0, wxALL, 8);
  intro->SetSizer(intro_sizer);
  main_sizer->Add(intro, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);

  // Choices.
  auto* choices = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxBORDER_THEME, "panel");
  auto make_choice = [&] {
    auto* choice = new wxChoice(choices, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                0, wxDefaultValidator, "choice");
    choice->SetFont(control_font);
    choice->SetMinSize(wxSize(-1, 28));
    choice->SetMaxSize(wxSize(-1, 28));
    return choice;
  };
  capture_choice = make_choice();
  mode_choice = make_choice();
  adc_choice = make_choice();
  wxStaticText* labels[3] = {};
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(choice_row("DSLR Mode:", mode_choice, labels[0]), 0, wxEXPAND | wxTOP, 3);
  column->Add(choice_row("Capture Target:", capture_choice, labels[1]), 0, wxEXPAND | wxTOP, 3);
  column->Add(choice_row("ADC Bit-Depth:", adc_choice, labels[2]), 0, wxEXPAND | wxTOP, 3);
  equalize_label_sizes(labels, 3);
  auto* choices_sizer = new wxBoxSizer(wxVERTICAL);
  choices_sizer->Add(column, 0, wxEXPAND | wxALL, 8);
  choices->SetSizer(choices_sizer);
  main_sizer->Add(choices, 0, wxEXPAND | wxALL, 5);

  // Buttons; neither is the default one.
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto make_button = [&](int id, const char* label) {
    auto* button = new wxButton(this, id, label, wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    button->SetFont(control_font);
    button->SetMinSize(wxSize(-1, 28));
    button->SetMaxSize(wxSize(-1, 28));
    return button;
  };
  ok_button = make_button(id_ok, "OK");
  cancel_button = make_button(id_cancel, "Cancel");
  buttons->Add(ok_button, 1, wxRIGHT, 5);
  buttons->Add(cancel_button, 1, 0, 0);
  main_sizer->Add(buttons, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

  SetSizerAndFit(main_sizer);
  Layout();
  Centre(wxBOTH);
}

bool UI__DSLR_Output_Formats::load_parameter(wxChoice* choice, int32_t parameter) {
  try {
    Orvix::Cam_Processor* p = processor();
    if (!p) throw std::runtime_error("no camera");
    p->discover_parameter(parameter);
    int32_t current = 0;
    const int32_t count = p->get_parameter(parameter, current);
    // A parameter with no choices cannot be set: the same as one that cannot be read.
    if (count <= 0) throw std::runtime_error("no choices");
    wxArrayString entries;
    for (int32_t i = 0; i < count; ++i)
      entries.Add(wxString(p->parameter_choice_text(parameter, i).c_str(), wxConvLibc));
    choice->Append(entries);
    // A current index the list does not hold selects nothing, so nothing is written for it.
    if (current >= 0 && current < count) choice->SetSelection(current);
    return true;
  } catch (const std::exception&) {
    choice->Clear();
    choice->Append(unsupported_entry);
    choice->SetSelection(0);
    return false;
  }
}

void UI__DSLR_Output_Formats::load_choices() {
  mode_supported = load_parameter(mode_choice, image_format_parameter);
  capture_supported = load_parameter(capture_choice, capture_target_parameter);
  adc_choice->Append("12 Bit");
  adc_choice->Append("14 Bit");
  adc_choice->Append("16 Bit");
  adc_choice->SetSelection(1);
}

bool UI__DSLR_Output_Formats::write_parameter(wxChoice* choice, int32_t parameter) {
  const int selection = choice->GetSelection();
  if (selection == wxNOT_FOUND) return true;
  try {
    if (Orvix::Cam_Processor* p = processor()) p->set_control(parameter, selection);
    return true;
  } catch (const std::exception& e) {
    show_message(e.what(), " Error", Dialog_Icon::error, this);
    return false;
  }
}

void UI__DSLR_Output_Formats::on_ok(wxCommandEvent& /*event*/) {
  if (mode_supported) {
    if (!write_parameter(mode_choice, image_format_parameter)) return;
  } else {
    const std::string format = format_text.utf8_string();
    show_message(
        "The function required to set the connected camera to the correct output format does "
        "not appear to be supported by this camera.\n\nMake sure that you have set the camera "
        "to " + format + " on the camera itself. If the camera is not set to " + format +
            " then you will have to restart Orvix Capture after you have made the change.\n\n"
            "Do not use RAW + JPEG settings on the camera.",
        " Information", Dialog_Icon::information, this);
    log_line("[DSLR_OUTPUT_FMT] Output Format not supported", 35);
  }
  if (capture_supported) {
    if (!write_parameter(capture_choice, capture_target_parameter)) return;
  } else {
    show_message(
        "The function required to set the capture target does not appear to be supported by "
        "this camera.\n\nYou may have a memory card inserted into the camera to use it with "
        "Orvix Capture.",
        " Information", Dialog_Icon::information, this);
    log_line("[DSLR_OUTPUT_FMT] Capture target not supported", 35);
  }
  const int adc = adc_choice->GetSelection();
  const int32_t depth = adc == 0 ? 12 : adc == 1 ? 14 : 16;
  if (Orvix::Cam_Processor* p = processor()) p->set_adc_bit_depth(depth);
  finish(0);
}

void UI__DSLR_Output_Formats::on_cancel(wxCommandEvent& /*event*/) { finish(1); }

void UI__DSLR_Output_Formats::on_close(wxCloseEvent& /*event*/) { finish(1); }

