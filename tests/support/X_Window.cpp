#include "support/X_Window.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Whether anything accepts connections where the X library looks for the local display
// ":N" or "unix:N" (the abstract socket first, then the socket file). Any other display
// name counts as listening: only its open can tell.
bool x_server_listens(const std::string& display) {
  std::string name = display;
  if (name.rfind("unix:", 0) == 0) name.erase(0, 4);
  if (name.size() < 2 || name[0] != ':') return true;
  const std::string number = name.substr(1, name.find('.') - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return true;
  const std::string path = "/tmp/.X11-unix/X" + number;
  for (const bool abstract : {true, false}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    // A connection closed before its set-up is no client to the server: it cannot cause a
    // reset.
    const bool accepted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    if (accepted) return true;
  }
  return false;
}

Display* open_with_tries(const char* name) {
  // Each try fails only when it meets a reset of its own, and one that waits while the server
  // resets is set up afterwards, so a few tries are enough; a display that refuses for any
  // other reason (a wrong cookie, say) costs a process less than a second.
  constexpr int attempts = 6;
  auto pause = std::chrono::milliseconds(20);
  for (int attempt = 1;; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) return display;
    // A server that is not there does not come: no other try then.
    if (attempt == attempts || !x_server_listens(name)) return nullptr;
    std::this_thread::sleep_for(pause);
    pause *= 2;
  }
}

Display* open_held_display() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  // Before any other call into the X library: the toolkit, SDL and the renderers use it from
  // several threads.
  XInitThreads();
  // A server that drops the connection before the X library has written its request ends the
  // writer with SIGPIPE: the signal is held back while the display opens, and one it raised
  // is taken off again.
  sigset_t pipe_signal, mask_before, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &mask_before);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  Display* display = open_with_tries(name);
  if (!was_pending) {
    const timespec at_once{};
    while (sigtimedwait(&pipe_signal, nullptr, &at_once) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
  return display;
}

}  // namespace

bool hold_x_display() {
  // Never closed: the connection ends with the process.
  static Display* const held = open_held_display();
  return held != nullptr;
}

bool x_window_size(unsigned long window, int& width, int& height) {
  if (window == 0) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window root;
  int x, y;
  unsigned int w = 0, h = 0, border, depth;
  const bool ok = XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth) != 0;
  XCloseDisplay(display);
  if (!ok) return false;
  width = int(w);
  height = int(h);
  return true;
}

std::string absent_x_display() {
  for (int number = 6400; number < 6700; ++number) {
    const std::string name = ":" + std::to_string(number);
    if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
    if (!x_server_listens(name)) return name;
  }
  return {};
}
