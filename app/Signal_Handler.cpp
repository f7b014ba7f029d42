#include "app/Signal_Handler.h"

// The debugging state and the dialog side of the fatal-signal report; the handler itself is in
// Signal_Report.cpp.

#include <gtk/gtk.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Settings_File.h"

std::string debug_state_path() { return user_home_directory() + "/.Orvix/debug_state"; }

bool debug_state_from_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  // Any line ends and a byte-order mark, as in the other settings files.
  std::istringstream in(normalised_settings_text(std::move(content).str()));
  std::string line;
  while (std::getline(in, line)) {
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(line.c_str(), &end, 10);
    if (end == line.c_str() || errno == ERANGE || value > INT32_MAX || value < INT32_MIN)
      continue;  // no usable number on this line
    return value != 0;
  }
  return false;
}

void ReadDebugState() { file_log = debug_state_from_file(debug_state_path()); }

bool run_signal_dialog_if_requested(int& exit_code) {
  const char* title = std::getenv(signal_dialog_title_variable);
  const char* message = std::getenv(signal_dialog_text_variable);
  if (!title || !message) return false;
  exit_code = 0;
  if (std::getenv("OVX_SCRIPTED_DIALOGS")) {
    // Unattended: the dialog seam records it.
    show_message(message, title, Dialog_Icon::information);
    return true;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    exit_code = 1;
    return true;
  }
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_OK, "%s", title);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return true;
}
