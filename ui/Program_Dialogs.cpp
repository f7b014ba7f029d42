#include "ui/Program_Dialogs.h"

#include <wx/window.h>

#include "ui/QV_MessageBox.h"

namespace {

wxWindow* parent_of(const Dialog_Request& r) { return static_cast<wxWindow*>(r.parent); }
wxString wide(const std::string& text) { return wxString::FromUTF8(text); }

// The box deletes itself when a button ends it.
QV_MessageBox* new_box(const Dialog_Request& r) { return new QV_MessageBox(parent_of(r)); }

}  // namespace

Dialog_Answer Program_Dialogs::message_box(const Dialog_Request& r) {
  return toolkit_dialogs().message_box(r);
}

std::string Program_Dialogs::choose_folder(const Dialog_Request& r, const std::string& start_folder) {
  return toolkit_dialogs().choose_folder(r, start_folder);
}

int Program_Dialogs::show_modal(const std::string&, const std::function<int()>& run) {
  return run();
}

bool Program_Dialogs::notice_box(const Dialog_Request& r, int type) {
  // A notice has OK only: the question types name their check box here, and a notice of the
  // prompt or sensor types is a plain one. Questions go through question_box.
  if (type == 4) type = 1;
  if (type == 5 || type == 6 || type == 7) type = 0;
  return new_box(r)->show_message(wide(r.caption), wide(r.text), type, nullptr);
}

int Program_Dialogs::sensor_type_box(const Dialog_Request& r) {
  int32_t choice = 0;
  new_box(r)->ask_sensor_type(wide(r.caption), wide(r.text), &choice);
  return choice;
}

std::string Program_Dialogs::ask_text(const Dialog_Request& r) {
  wxString text;
  new_box(r)->ask_text(wide(r.caption), wide(r.text), text);
  return text.utf8_string();
}

Dialog_Seam::Question_Reply Program_Dialogs::question_box(const Dialog_Request& r, int type) {
  Question_Reply reply;
  if (type == 4 || type == 5) {
    reply.ticked = new_box(r)->show_question(wide(r.caption), wide(r.text), type, &reply.answer);
  } else {
    reply.ticked = new_box(r)->show_message(wide(r.caption), wide(r.text), type, &reply.cancelled);
  }
  return reply;
}

Program_Dialogs& program_dialogs() {
  static Program_Dialogs seam;
  return seam;
}

void use_program_dialogs() { set_window_dialog_seam(&program_dialogs()); }
