/*
 * Starts the program with both output streams on pipes, then collects them in one loop that also
 * asks `ready`, sends the signal and watches the time-out. The loop ends when both pipes are
 * closed or the time is up; after that the output is searched for sanitizer reports and the child
 * is waited for. All of it runs on the calling thread, so nothing is read while `ready` works. A
 * program that cannot be spawned gives an exit status of -1 and the reason in `err`.
 */
#include "support/Child_Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

Child_Result run_child(const std::string& program, const Child_Options& options) {
  Child_Result result;

  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    // The split is at the first equals sign, so "A=b=c" gives the name "A" and the value "b=c".
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : options.env) {
    if (v) env[k] = *v;
    else env.erase(k);
  }
  std::vector<std::string> env_text;
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  // These pointers lead into the strings of env_text, which therefore must be complete before this
  // loop and stay unchanged until the spawn.
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> arg_text{program};
  arg_text.insert(arg_text.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& s : arg_text) argv.push_back(s.data());
  argv.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of this child and of others started meanwhile;
  // a stray write end would hold back the end of file the loop waits for. The copies made as 1 and
  // 2 do not carry the flag.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return result;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  // A child inherits the resource limits and the ignored signals at the moment it is made, so
  // the limit is in force here only for the spawn itself.
  rlimit previous{};
  const bool limited =
      options.file_size_limit.has_value() && ::getrlimit(RLIMIT_FSIZE, &previous) == 0;
  struct sigaction previous_action {};
  if (limited) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous_action);
    rlimit limit = previous;
    // Just the soft limit is lowered, since a process without privileges could not raise the hard
    // one again afterwards.
    limit.rlim_cur = static_cast<rlim_t>(*options.file_size_limit);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  if (limited) {
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::sigaction(SIGXFSZ, &previous_action, nullptr);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    // posix_spawn returns the error number itself, so the text is made from rc and not from errno.
    result.err = std::string("spawn failed: ") + std::strerror(rc);
    return result;
  }

  const auto start = std::chrono::steady_clock::now();
  // Without a signal to send this counts as done from the start, and `ready` is never asked.
  bool signal_sent = options.signal_to_send == 0;
  auto last_ready_check = start;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (!signal_sent && std::chrono::steady_clock::now() - last_ready_check >=
                            std::chrono::milliseconds(100)) {
      last_ready_check = std::chrono::steady_clock::now();
      if (!options.ready || options.ready(pid, result)) {
        ::kill(pid, options.signal_to_send);
        signal_sent = true;
      }
    }
    if (elapsed >= options.timeout) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      // A grandchild could still hold the pipes open after the kill, so the loop does not wait for
      // their end.
      break;
    }
    // The wait is 20 ms at most, so a silent child does not delay the readiness check or the
    // time-out for long.
    int n = ::poll(fds, 2, 20);
    if (n <= 0) continue;
    for (auto& f : fds) {
      // A hang-up counts as readable too: what is left is read first, and a later read returning 0
      // closes the pipe.
      if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t got = ::read(f.fd, buffer, sizeof buffer);
      if (got > 0) {
        (f.fd == out_pipe[0] ? result.out : result.err).append(buffer, static_cast<size_t>(got));
      } else {
        ::close(f.fd);
        // poll skips negative descriptors, so the closed pipe drops out while the other one is
        // still read.
        f.fd = -1;
        --open_fds;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);

  // A sanitizer report in a child fails the test that ran it, whatever the child's status.
  for (const char* report : {"WARNING: ThreadSanitizer:", "ERROR: AddressSanitizer:",
                             "ERROR: LeakSanitizer:", ": runtime error: "}) {
    if (result.err.find(report) != std::string::npos) {
      ADD_FAILURE() << program << " reported \"" << report << "\":\n" << result.err;
      break;
    }
  }

  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status, so exit_status keeps its -1 and the signal
  // number is stored instead.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    result.signalled = true;
    result.signal = WTERMSIG(status);
  }
  return result;
}
