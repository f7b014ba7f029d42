#pragma once
// The step after a DSLR has connected: the user sets the camera's image quality or format
// ("DSLR Mode"), where it stores its pictures ("Capture Target") and the ADC bit depth the
// program assumes for 16-bit data. The first two are the camera's own configuration entries,
// read and written through the processor; the third is kept by the processor. Ends with 0
// after OK has applied everything, 1 after Cancel or the close box. Toolkit header: GUI
// code only.
//
// Create it on the heap; it deletes itself once it has ended.

#include <wx/font.h>

#include "ui/Closing_Dialog.h"

#include <cstdint>

class wxButton;
class wxChoice;
class wxSizer;
class wxStaticText;

namespace Orvix {
class Cam_Processor;
}

class UI__DSLR_Output_Formats : public One_Shot_Dialog {
 public:
  static constexpr int id_ok = 1000;
  static constexpr int id_cancel = 1001;
  // The processor's parameter numbers.
  static constexpr int32_t image_format_parameter = 11503;
  static constexpr int32_t capture_target_parameter = 11506;

  // `processor` is where the caller keeps the connected camera's processor (read at every
  // use, not owned); `format` is the output type picked for the connection, "JPEG" or "RAW".
  UI__DSLR_Output_Formats(Orvix::Cam_Processor** processor, const wxString& format);
  ~UI__DSLR_Output_Formats() override;

  // ---- Handlers (event table) ----
  void on_close(wxCloseEvent& event);
  void on_ok(wxCommandEvent& event);
  void on_cancel(wxCommandEvent& event);

  wxChoice* mode_control() const { return mode_choice; }
  wxChoice* capture_control() const { return capture_choice; }
  wxChoice* adc_control() const { return adc_choice; }
  bool is_mode_supported() const { return mode_supported; }
  bool is_capture_supported() const { return capture_supported; }
  int32_t label_wrap_width() const { return wrap_width; }

 private:
  void build_layout(const wxString& format);
  wxSizer* choice_row(const char* label, wxChoice* choice, wxStaticText*& label_out);
  void load_choices();
  // Fills `choice` from the parameter; false when the camera cannot offer it.
  bool load_parameter(wxChoice* choice, int32_t parameter);
  // Writes the chosen entry; false (after the error box) when the camera refused it.
  bool write_parameter(wxChoice* choice, int32_t parameter);
  Orvix::Cam_Processor* processor() const;

  wxChoice* mode_choice = nullptr;
  wxChoice* adc_choice = nullptr;
  wxChoice* capture_choice = nullptr;
  wxButton* cancel_button = nullptr;
  wxButton* ok_button = nullptr;
  wxFont control_font;
  wxFont text_font;
  Orvix::Cam_Processor** processor_holder = nullptr;
  wxString format_text;
  int32_t wrap_width = 350;
  bool capture_supported = true;
  bool mode_supported = true;

  wxDECLARE_EVENT_TABLE();
};
