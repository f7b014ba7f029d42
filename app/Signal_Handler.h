#pragma once
// The persistent debugging switch ("debug_state" in the configuration folder) and the one
// handler for fatal and termination signals, which logs the cause, tells the user and ends
// the process with status 1.

#include <string>

// Sets file logging from the debugging-state file; never fails.
void ReadDebugState();
// The file's verdict on its own, for a given path: true when the first line that starts with
// a 32-bit decimal number holds a number other than 0.
bool debug_state_from_file(const std::string& path);
std::string debug_state_path();

// Installs the handler for SIGFPE, SIGSEGV, SIGINT, SIGILL, SIGTERM and SIGABRT. The handler
// logs the signal, shows the dialog through a fresh copy of this program (started with the
// two variables below set) and ends the process with status 1 within seconds, whether or not
// the dialog could be shown or has been closed. It takes no lock that the interrupted thread
// may hold (the C library's heap check raises SIGABRT with the allocator's lock held).
void InstallSignalHandlers();
inline constexpr const char* signal_dialog_title_variable = "OVX_SIGNAL_DIALOG_TITLE";
inline constexpr const char* signal_dialog_text_variable = "OVX_SIGNAL_DIALOG_TEXT";

// Texts of the handler, exposed for tests and for the dialog process.
std::string signal_text(int signal_number, int code);
std::string signal_dialog_title(int signal_number);
std::string signal_dialog_message(int signal_number, const std::string& text);

// When the program was started by the signal handler to show its dialog (the handler itself
// cannot safely touch the toolkit), shows it and returns true; the caller then ends.
bool run_signal_dialog_if_requested(int& exit_code);
