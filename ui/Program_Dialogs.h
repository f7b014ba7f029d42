#pragma once
// The dialog seam of the running program: its own message window (QV_MessageBox) for the
// notices, questions, text prompts and the sensor-type question; the toolkit's message box
// for plain messages and its folder chooser; modal dialogs run as they are.

#include "app/Dialog_Seam.h"

class Program_Dialogs final : public Dialog_Seam {
 public:
  Dialog_Answer message_box(const Dialog_Request& request) override;
  int show_modal(const std::string& name, const std::function<int()>& run) override;
  bool notice_box(const Dialog_Request& request, int type) override;
  int sensor_type_box(const Dialog_Request& request) override;
  std::string ask_text(const Dialog_Request& request) override;
  Question_Reply question_box(const Dialog_Request& request, int type) override;
  std::string choose_folder(const Dialog_Request& request, const std::string& start_folder) override;
};

// The program's one instance.
Program_Dialogs& program_dialogs();
// Makes it the seam that shows real windows; called once at start-up.
void use_program_dialogs();
