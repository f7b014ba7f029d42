// The handler of the fatal and termination signals. It runs on whichever thread the signal
// hit, possibly inside the C library's heap check or a sanitizer's runtime, while other
// threads go on. It therefore takes no lock of any kind and allocates nothing: everything it
// writes is prepared when it is installed, and it uses system calls only (no fork(), whose
// preparation takes the allocator's locks, and no wrappers that a sanitizer intercepts).

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/Log_Line.h"
#include "app/Signal_Handler.h"

extern char** environ;

namespace {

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

// How long the crashed process waits for its dialog before it ends anyway (the dialog stays
// on screen: it is a process of its own), and how long a second thread that was hit waits
// for the first one to end the process. Both are times on the monotonic clock, not counts of
// polls: on a busy machine each poll may sleep far longer than asked, and the process must
// still end within seconds.
constexpr long dialog_wait_ms = 5000;
constexpr long second_signal_wait_ms = 15000;
constexpr long poll_ms = 20;

struct Prepared_Texts {
  std::string log_line;
  std::string title_entry;    // "OVX_SIGNAL_DIALOG_TITLE=..."
  std::string message_entry;  // "OVX_SIGNAL_DIALOG_TEXT=..."
};

struct Prepared_Signal {
  int number = 0;
  std::vector<Prepared_Texts> by_code;  // index 0..8 for SIGILL/SIGFPE; one entry otherwise
};

// Written by InstallSignalHandlers before any handler can run, only read afterwards.
std::vector<Prepared_Signal> prepared;
std::vector<std::string> child_environment;  // the environment at installation
std::vector<char*> child_env;                // its entries, then two free places, then null
std::string self_exe = "/proc/self/exe";
char* child_argv[2];

// The thread that is reporting (0: none yet).
std::atomic<long> reporting_thread{0};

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
          std::string(signal_dialog_title_variable) + "=" + signal_dialog_title(number),
          std::string(signal_dialog_text_variable) + "=" + signal_dialog_message(number, text)};
}

[[noreturn]] void end_process() {
  // The kernel's exit of every thread: no exit handlers, no sanitizer finalisation (which
  // would take its own locks), status 1.
  for (;;) ::syscall(SYS_exit_group, 1);
}

void sleep_ms(long ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  ::syscall(SYS_nanosleep, &pause, nullptr);
}

// Milliseconds of the monotonic clock, from the system call itself (the sanitizers intercept
// the C library's clock_gettime).
long monotonic_ms() {
  timespec now{};
  ::syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Starts the dialog process and waits a while for it to be closed. The dialog runs in a fresh
// copy of this program, made by _Fork (no fork handlers, no allocator locks) and replaced at
// once through execve, in a session of its own so that it outlives this process. The copy
// would inherit the signals blocked while this handler runs (the one being handled, or all of
// them under a sanitizer) and could then not be ended by a termination request: it starts
// with none blocked.
void show_dialog(const Prepared_Texts& t) {
  const size_t n = child_environment.size();
  child_env[n] = const_cast<char*>(t.title_entry.c_str());
  child_env[n + 1] = const_cast<char*>(t.message_entry.c_str());
  child_env[n + 2] = nullptr;
  const pid_t child = ::_Fork();
  if (child == 0) {
    ::syscall(SYS_setsid);
    const uint64_t none_blocked = 0;  // the kernel's signal set: 64 bits
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none_blocked, nullptr, sizeof none_blocked);
    ::syscall(SYS_execve, self_exe.c_str(), child_argv, child_env.data());
    ::syscall(SYS_exit_group, 127);
  }
  if (child < 0) return;
  const long give_up = monotonic_ms() + dialog_wait_ms;
  do {
    int status = 0;
    const long done = ::syscall(SYS_wait4, child, &status, WNOHANG, nullptr);
    if (done == child || (done < 0 && errno != EINTR)) return;
    sleep_ms(poll_ms);
  } while (monotonic_ms() < give_up);
}

[[noreturn]] void OnSignal(int number, siginfo_t* info, void*) {
  const long self = ::syscall(SYS_gettid);
  long expected = 0;
  if (!reporting_thread.compare_exchange_strong(expected, self)) {
    // A fault inside the report itself: end at once. Another thread that was hit as well
    // waits for the first report to end the process, but not for ever.
    if (expected == self) end_process();
    const long give_up = monotonic_ms() + second_signal_wait_ms;
    while (monotonic_ms() < give_up) sleep_ms(poll_ms);
    end_process();
  }
  if (const Prepared_Texts* t = texts_for(number, info ? info->si_code : 0)) {
    log_line_signal_safe(t->log_line.c_str(), 37);
    show_dialog(*t);
  }
  end_process();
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
  // The dialog process gets this environment, without dialog entries of an earlier report.
  child_environment.clear();
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "OVX_SIGNAL_DIALOG_", 18) != 0) child_environment.emplace_back(*e);
  child_env.clear();
  for (std::string& entry : child_environment) child_env.push_back(entry.data());
  child_env.resize(child_env.size() + 3, nullptr);

  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) self_exe.assign(buffer, static_cast<size_t>(n));
  child_argv[0] = self_exe.data();
  child_argv[1] = nullptr;

  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  for (int number : handled_signals) ::sigaction(number, &action, nullptr);
}
