#include "support/X_Window.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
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

Display* open_held_display() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  // Before any other call into the X library: the toolkit, SDL and the renderers use it from
  // several threads.
  XInitThreads();
  constexpr int attempts = 10;
  auto pause = std::chrono::milliseconds(20);
  for (int attempt = 1;; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) return display;
    // A server that is not there does not come: only a hang-up during a reset is worth
    // another try, and a few tries outlast any reset.
    if (attempt == attempts || !x_server_listens(name)) return nullptr;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(1000));
  }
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
