#include "sdk/ktr/DbgPrint.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sdk/ktr/CSdkLog.h"

std::atomic<bool> g_bDebugPrint{false};

void DbgPrintLine(const char* function, const char* format, ...) {
  char line[256] = {};
  int used = std::snprintf(line, sizeof line, "[%s]: ", function ? function : "");
  if (used < 0) return;
  if (used > static_cast<int>(sizeof line) - 1) used = static_cast<int>(sizeof line) - 1;

  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line + used, sizeof line - static_cast<size_t>(used), format, arguments);
  va_end(arguments);

  std::fputs(line, stderr);

  const size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';

  static CSdkLog log;  // built by the first line logged, shut down at process exit
  log.SetPriority(CSdkLog::kDebug);
  log.Info(line);
}

bool GetSDKHomeDir(char* path) {
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* user = getpwuid(getuid());
    home = user ? user->pw_dir : nullptr;
  }
  if (!home || !*home) {
    std::printf("get home path err\n");
    return false;
  }
  const int length = std::snprintf(path, 256, "%s/.KTR", home);
  if (length < 0 || length >= 256) {
    path[0] = '\0';
    std::printf("get home path err\n");
    return false;
  }
  if (access(path, F_OK) == 0) return true;
  // Private to the user: the folder holds the log and the stored camera settings.
  if (mkdir(path, 0700) != 0) {
    std::printf("mkdir err\n");
    return false;
  }
  return true;
}

std::array<char, 128> ErrorText(int error) {
  std::array<char, 128> text{};
  const char* message = strerror_r(error, text.data(), text.size());
  if (message != text.data()) std::snprintf(text.data(), text.size(), "%s", message);
  return text;
}
