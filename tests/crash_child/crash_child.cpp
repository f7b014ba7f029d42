// A small program that installs the fatal-signal handler, keeps a second thread busy, and then
// fails in the way its argument names:
//   double-free  the C library's heap check finds a block freed twice and raises SIGABRT
//                while it holds the allocator's lock (only where the C library's allocator
//                is in use, that is without the address and thread sanitizers)
//   abort        abort()
//   chk          the C library's buffer-overflow check (__chk_fail)
// Started again by the handler with the dialog variables set, it stands in for the dialog
// process, as CRASH_DIALOG says: "record" (default) appends the dialog to the file named by
// OVX_SCRIPTED_DIALOGS and ends, "stay" stays open as a dialog nobody closes (it writes its
// pid to CRASH_DIALOG_PID first), "fail" ends at once as without a display.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/Log_Line.h"
#include "app/Signal_Handler.h"

extern "C" [[noreturn]] void __chk_fail(void);

namespace {

int be_the_dialog(const char* title, const char* text) {
  const char* mode = std::getenv("CRASH_DIALOG");
  const std::string how = mode ? mode : "record";
  if (how == "fail") return 1;
  if (how == "stay") {
    if (const char* pid_file = std::getenv("CRASH_DIALOG_PID")) {
      if (FILE* f = std::fopen(pid_file, "w")) {
        std::fprintf(f, "%d\n", static_cast<int>(::getpid()));
        std::fclose(f);
      }
    }
    // A dialog on screen holds no pipe of the crashed process's.
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    std::this_thread::sleep_for(std::chrono::minutes(10));
    return 0;
  }
  if (const char* file = std::getenv("OVX_SCRIPTED_DIALOGS")) {
    if (FILE* f = std::fopen(file, "a")) {
      std::fprintf(f, "[message] %s\n%s\n[end]\n", title, text ? text : "");
      std::fclose(f);
    }
  }
  return 0;
}

// Keeps the allocator busy on another thread, as the program's worker threads would.
std::atomic<bool> worker_started{false};
void busy_worker() {
  worker_started = true;
  for (;;) {
    void* volatile block = std::malloc(256);
    std::memset(block, 1, 256);
    std::free(block);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* title = std::getenv(signal_dialog_title_variable))
    return be_the_dialog(title, std::getenv(signal_dialog_text_variable));
  if (argc < 2) return 2;
  verbose_log = true;
  InstallSignalHandlers();
  std::thread(busy_worker).detach();
  while (!worker_started) std::this_thread::yield();

  const std::string how = argv[1];
  if (how == "double-free") {
    // Larger than the per-thread caches and the small-block bins, with a neighbour so that it
    // is not merged into the top of the heap: the check runs under the allocator's lock.
    char* volatile first = static_cast<char*>(std::malloc(2000));
    char* volatile neighbour = static_cast<char*>(std::malloc(2000));
    std::memset(first, 0, 2000);
    std::memset(neighbour, 0, 2000);
    std::free(first);
    std::free(first);
  } else if (how == "abort") {
    std::abort();
  } else if (how == "chk") {
    __chk_fail();
  }
  return 3;
}
