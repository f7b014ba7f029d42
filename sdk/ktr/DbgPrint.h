#pragma once
// The KTR client's one diagnostic routine. DbgPrint("Method", format, ...) is silent until
// g_bDebugPrint is switched on; then each line goes to standard error and to the rolling
// file "$HOME/.KTR/ktccamerasdk/ktccamerasdk.log" (CSdkLog).
//
// With debug output off a call costs one test of the flag: DbgPrint is always inlined and
// forwards its arguments untouched, and only the line builder behind it is a real call.

#include <array>
#include <atomic>

// Switched on by the settings store when a camera's stored "DebugPrint" is set; never off
// again while the process runs. One byte, read without a lock.
extern std::atomic<bool> g_bDebugPrint;

// Builds and writes one line; DbgPrint's body once the flag is on.
void DbgPrintLine(const char* function, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

extern inline __attribute__((gnu_inline, always_inline, format(printf, 2, 3))) void DbgPrint(
    const char* function, const char* format, ...) {
  if (!g_bDebugPrint.load(std::memory_order_relaxed)) [[likely]]
    return;
  DbgPrintLine(function, format, __builtin_va_arg_pack());
}

// Fills `path` (256 bytes) with "$HOME/.KTR" (the password database's home folder when HOME
// is not set) and creates the folder with mode 0700 when it is missing; an existing folder
// keeps its mode. False, with a message on standard output, when no home folder is known,
// the path does not fit or the folder cannot be made.
bool GetSDKHomeDir(char* path);

// The system's text for an error number, for log lines.
std::array<char, 128> ErrorText(int error);
