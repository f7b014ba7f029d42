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

// Installs the handler for SIGFPE, SIGSEGV, SIGINT, SIGILL, SIGTERM and SIGABRT.
void InstallSignalHandlers();

// Texts of the handler, exposed for tests and for the dialog process.
std::string signal_text(int signal_number, int code);
std::string signal_dialog_title(int signal_number);
std::string signal_dialog_message(int signal_number, const std::string& text);

// When the program was started by the signal handler to show its dialog (the handler itself
// cannot safely touch the toolkit), shows it and returns true; the caller then ends.
bool run_signal_dialog_if_requested(int& exit_code);
