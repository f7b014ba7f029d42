#include "app/Signal_Handler.h"

#include <gtk/gtk.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Settings_File.h"

extern char** environ;

namespace {

constexpr const char* title_variable = "OVX_SIGNAL_DIALOG_TITLE";
constexpr const char* message_variable = "OVX_SIGNAL_DIALOG_TEXT";

constexpr std::array<const char*, 9> sigill_texts = {
    "SIGILL: illegal opcode",        "SIGILL: illegal operand",
    "SIGILL: illegal addressing mode", "SIGILL: illegal trap",
    "SIGILL: privileged opcode",     "SIGILL: privileged register",
    "SIGILL: Illegal Instruction",   "SIGILL: internal stack error",
    "SIGILL: Illegal Instruction"};
constexpr std::array<const char*, 9> sigfpe_texts = {
    "SIGFPE: integer divide by zero",         "SIGFPE: integer overflow",
    "SIGFPE: floating-point divide by zero",  "SIGFPE: floating-point overflow",
    "SIGFPE: floating-point underflow",       "SIGFPE: floating-point inexact result",
    "SIGFPE: floating-point invalid operation", "SIGFPE: subscript out of range",
    "SIGFPE: Unknown floating point error"};

constexpr std::array<int, 6> handled_signals = {SIGFPE, SIGSEGV, SIGINT, SIGILL, SIGTERM, SIGABRT};

// Everything the handler writes is prepared here before any signal can arrive: in signal
// context it may not allocate, lock, or call into the toolkit.
struct Prepared_Texts {
  std::string log_line;
  std::string title_entry;    // "OVX_SIGNAL_DIALOG_TITLE=..."
  std::string message_entry;  // "OVX_SIGNAL_DIALOG_TEXT=..."
};

struct Prepared_Signal {
  int number = 0;
  std::vector<Prepared_Texts> by_code;  // index 0..8 for SIGILL/SIGFPE; one entry otherwise
};

std::vector<Prepared_Signal> prepared;
std::string self_exe = "/proc/self/exe";
std::atomic<bool> handling{false};

constexpr size_t max_env = 1024;
char* child_env[max_env + 3];
char* child_argv[2];

int code_index(int code) { return code >= 1 && code <= 8 ? code - 1 : 8; }

const Prepared_Texts* texts_for(int number, int code) {
  for (const auto& p : prepared) {
    if (p.number != number) continue;
    if (p.by_code.size() == 1) return &p.by_code[0];
    return &p.by_code[static_cast<size_t>(code_index(code))];
  }
  return nullptr;
}

Prepared_Texts prepare(int number, const std::string& text) {
  return {"[INIT] Application terminated: " + text,
          std::string(title_variable) + "=" + signal_dialog_title(number),
          std::string(message_variable) + "=" + signal_dialog_message(number, text)};
}

[[noreturn]] void OnSignal(int number, siginfo_t* info, void*) {
  if (handling.exchange(true)) {
    // Another thread is already reporting a signal; it ends the process.
    for (;;) ::pause();
  }
  const Prepared_Texts* t = texts_for(number, info ? info->si_code : 0);
  if (t) {
    log_line_signal_safe(t->log_line.c_str(), 37);
    // The dialog runs in a fresh process of this program, so nothing this process may hold
    // locked can block it.
    size_t n = 0;
    for (char** e = environ; e && *e && n < max_env; ++e) {
      if (std::strncmp(*e, "OVX_SIGNAL_DIALOG_", 18) == 0) continue;
      child_env[n++] = *e;
    }
    child_env[n++] = const_cast<char*>(t->title_entry.c_str());
    child_env[n++] = const_cast<char*>(t->message_entry.c_str());
    child_env[n] = nullptr;
    pid_t child = ::fork();
    if (child == 0) {
      ::execve(self_exe.c_str(), child_argv, child_env);
      ::_exit(127);
    }
    if (child > 0) {
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  ::_exit(1);
}

std::string home_directory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

}  // namespace

std::string signal_text(int number, int code) {
  switch (number) {
    case SIGILL: return sigill_texts[static_cast<size_t>(code_index(code))];
    case SIGFPE: return sigfpe_texts[static_cast<size_t>(code_index(code))];
    case SIGINT: return "SIGINT: Interrupt from keyboard";
    case SIGABRT: return "SIGABRT: Abort signal";
    case SIGSEGV: return "SIGSEGV: Segmentation Fault";
    case SIGTERM: return "SIGTERM: Termination signal";
    default: return "Unknown signal";
  }
}

std::string signal_dialog_title(int number) {
  return number == SIGINT || number == SIGTERM ? "Terminated" : "Application Terminated";
}

std::string signal_dialog_message(int number, const std::string& text) {
  if (number == SIGINT || number == SIGTERM)
    return "Orvix has received a termination singal\n\n" + text +
           "\n\nThis is usually due to user termination.";
  if (number == SIGILL)
    return "Orvix Capture has terminated with the following error.\n\n>>> " + text +
           " <<<\n\nThis is could be due to Orvix Capture attempting to use a CPU instruction "
           "set that does not exist on your CPU. Please contact the software developer for "
           "further help.";
  return "Orvix Capture has terminated with the following error:\n\n" + text +
         "\n\nIf this continues to happen, then please note as much detail as possible and "
         "then contact the software developer.\n\nRun the the software in debugging mode to "
         "produce more information.";
}

std::string debug_state_path() { return home_directory() + "/.Orvix/debug_state"; }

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

void InstallSignalHandlers() {
  prepared.clear();
  for (int number : handled_signals) {
    Prepared_Signal p{number, {}};
    if (number == SIGILL || number == SIGFPE) {
      for (int code = 1; code <= 9; ++code) p.by_code.push_back(prepare(number, signal_text(number, code)));
    } else {
      p.by_code.push_back(prepare(number, signal_text(number, 0)));
    }
    prepared.push_back(std::move(p));
  }
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) self_exe.assign(buffer, static_cast<size_t>(n));
  child_argv[0] = const_cast<char*>(self_exe.c_str());
  child_argv[1] = nullptr;

  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  for (int number : handled_signals) ::sigaction(number, &action, nullptr);
}

bool run_signal_dialog_if_requested(int& exit_code) {
  const char* title = std::getenv(title_variable);
  const char* message = std::getenv(message_variable);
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
