#pragma once
// The System Information window: the running system and the build, the libraries the program
// is built with, and the version of every camera SDK or camera library it can drive, in
// three bordered panels of label and value rows, with an OK button under them. Everything is
// computed when it is constructed. Toolkit header: GUI code only.
//
// Create it on the heap; it deletes itself once its modal loop has returned.

#include <wx/font.h>

#include "ui/Closing_Dialog.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Build_Info;
class wxButton;
class wxSizer;

class UI__AboutSystem_Dialog : public One_Shot_Dialog {
 public:
  static constexpr int id_ok = 1000;

  explicit UI__AboutSystem_Dialog(const wxString& title);
  ~UI__AboutSystem_Dialog() override;

  // ---- Handlers (event table) ----
  void on_close(wxCloseEvent& event);
  void on_ok(wxCommandEvent& event);

  // The least width of every row's label for the font-size addition.
  static int label_width_for(int32_t addition);

 private:
  using Rows = std::vector<std::pair<std::string, std::string>>;
  void build_layout();
  void build_system_panel(wxSizer* column, Build_Info& info, int label_width);
  void build_library_panel(wxSizer* column, Build_Info& info, int label_width);
  void build_camera_sdk_panel(wxSizer* column, Build_Info& info, int label_width);
  void build_panel(wxSizer* column, const Rows& rows, int label_width, int top_gap,
                   bool trailing_line);
  void build_ok_button(wxSizer* main_sizer);

  wxButton* ok_button = nullptr;
  wxFont text_font;

  wxDECLARE_EVENT_TABLE();
};
