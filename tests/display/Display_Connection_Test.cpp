// How a test program meets its X display: a window of the toolkit, SDL video and the X
// library's own connection on a real display; and, in a child run of this program, a display
// that hangs up on its first clients (as an X server does while it resets) and one that
// refuses every client.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wx/frame.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Display_Test_Support.h"
#include "display/qvPanel_Preview.h"
#include "support/Child_Process.h"
#include "support/Test_Home.h"
#include "support/X_Window.h"

namespace {

const std::string window_test =
    "Display_Connection.AToolkitWindowSdlVideoAndTheServersOwnViewAgree";
const std::string refused_text = "Unable to initialize GTK+, is DISPLAY set properly?";

std::string socket_file(const std::string& number) { return "/tmp/.X11-unix/X" + number; }

// The number of a local display name ":N", ":N.S" or "unix:N"; empty for any other name.
std::string display_number(std::string name) {
  if (name.rfind("unix:", 0) == 0) name.erase(0, 4);
  if (name.size() < 2 || name[0] != ':') return {};
  const std::string number = name.substr(1, name.find('.') - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return {};
  return number;
}

sockaddr_un abstract_address(const std::string& path, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, path.data(), path.size());
  length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
  return address;
}

// A connection to the real local display, as the X library makes it.
int connect_display(const std::string& number) {
  const std::string path = socket_file(number);
  for (const bool abstract : {true, false}) {
    socklen_t length = sizeof(sockaddr_un);
    sockaddr_un address{};
    if (abstract) {
      address = abstract_address(path, length);
    } else {
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
      return fd;
    if (fd >= 0) ::close(fd);
  }
  return -1;
}

// A display of its own on the abstract socket of a free display number, which the X library
// tries first (no file is made for it). It hangs up on each of the first `hang_ups` clients
// once the client has asked; each later one is relayed to the real display `relay_to` or,
// without one, hung up on too.
class Fake_Display {
 public:
  Fake_Display(int hang_ups, std::string relay_to) : hang_ups_(hang_ups), relay_to_(relay_to) {
    for (int number = 6100; number < 6400 && listener_ < 0; ++number) {
      if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
      socklen_t length = 0;
      const sockaddr_un address = abstract_address(socket_file(std::to_string(number)), length);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
          ::listen(fd, 64) == 0) {
        listener_ = fd;
        number_ = number;
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
    if (listener_ >= 0) accepter_ = std::thread([this] { accept_clients(); });
  }

  ~Fake_Display() {
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);  // ends the blocked accept
    if (accepter_.joinable()) accepter_.join();
    std::scoped_lock lock(mutex_);
    for (const int fd : relayed_fds_) ::shutdown(fd, SHUT_RDWR);
    for (auto& t : relays_) t.join();
    for (const int fd : relayed_fds_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
  }

  bool ready() const { return listener_ >= 0; }
  std::string name() const { return ":" + std::to_string(number_); }
  int hung_up() const { return hung_up_; }
  int relayed() const { return relayed_; }

 private:
  void accept_clients() {
    for (;;) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      const int server =
          hung_up_ < hang_ups_ || relay_to_.empty() ? -1 : connect_display(relay_to_);
      if (server < 0) {
        // As a server that resets drops a new client: after its request has come (a client
        // dropped before it writes can meet SIGPIPE, which the toolkit's own start here, with
        // no held connection before it, does not guard against).
        char request[256];
        (void)::recv(client, request, sizeof request, 0);
        ::close(client);
        ++hung_up_;
        continue;
      }
      ++relayed_;
      std::scoped_lock lock(mutex_);
      relayed_fds_.push_back(client);
      relayed_fds_.push_back(server);
      relays_.emplace_back([client, server] { copy(client, server); });
      relays_.emplace_back([client, server] { copy(server, client); });
    }
  }

  // One direction of a relayed connection, until its sender closes.
  static void copy(int from, int to) {
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(from, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      for (ssize_t sent = 0; sent < got;) {
        const ssize_t n = ::send(to, buffer + sent, size_t(got - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          ::shutdown(from, SHUT_RD);
          return;
        }
        sent += n;
      }
    }
    ::shutdown(to, SHUT_WR);
  }

  const int hang_ups_;
  const std::string relay_to_;
  int listener_ = -1;
  int number_ = 0;
  std::atomic<int> hung_up_{0};
  std::atomic<int> relayed_{0};
  std::thread accepter_;
  std::mutex mutex_;
  std::vector<int> relayed_fds_;
  std::vector<std::thread> relays_;
};

// An authority file that gives the real display's cookie for any display: the child reaches
// the real display through the fake one, under another number. Empty when the display has no
// cookie there.
std::string authority_for_any_display(const std::string& number, const std::string& folder) {
  const char* from = std::getenv("XAUTHORITY");
  const std::string source =
      from && *from ? from : std::string(std::getenv("HOME")) + "/.Xauthority";
  std::ifstream in(source, std::ios::binary);
  const auto field = [&in](std::string& value) {
    unsigned char size[2];
    if (!in.read(reinterpret_cast<char*>(size), 2)) return false;
    value.resize(size_t(size[0]) << 8 | size[1]);
    return bool(in.read(value.data(), std::streamsize(value.size())));
  };
  for (;;) {
    unsigned char family[2];
    std::string address, entry_number, protocol, cookie;
    if (!in.read(reinterpret_cast<char*>(family), 2) || !field(address) || !field(entry_number) ||
        !field(protocol) || !field(cookie))
      return {};
    if (entry_number != number) continue;
    // Family "wild" (0xffff) with no address and no display number matches every display.
    std::string wild = {char(0xff), char(0xff), 0, 0, 0, 0};
    for (const std::string* f : {&protocol, &cookie}) {
      wild += char(f->size() >> 8);
      wild += char(f->size() & 0xff);
      wild += *f;
    }
    const std::string path = folder + "/Xauthority";
    write_file(path, wild);
    return path;
  }
}

Child_Result run_in_child(const std::string& test, const std::string& display,
                          const std::string& authority) {
  Child_Options o;
  o.args = {"--gtest_filter=" + test};
  o.env["DISPLAY"] = display;
  if (!authority.empty()) o.env["XAUTHORITY"] = authority;
  o.timeout = std::chrono::minutes(4);  // only a guard against a hang
  return run_child(std::filesystem::canonical("/proc/self/exe").string(), o);
}

}  // namespace

// The window test the child runs, and a test of its own on a real display.
TEST(Display_Connection, AToolkitWindowSdlVideoAndTheServersOwnViewAgree) {
  if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
  ASSERT_TRUE(ensure_sdl_video());
  EXPECT_TRUE(hold_x_display());
  auto* frame = new wxFrame(nullptr, wxID_ANY, "connection", wxPoint(0, 0), wxSize(320, 200));
  frame->Show();
  int width = 0, height = 0;
  EXPECT_TRUE(pump_until(
      [&] {
        const wxSize want = frame->GetClientSize();
        return x_window_size(native_window_id(frame), width, height) &&
               wxSize(width, height) == want;
      },
      std::chrono::minutes(2)))
      << "the server has the window at " << width << " x " << height;
  frame->Destroy();
  pump_events();
}

TEST(Display_Connection, ADisplayThatHangsUpOnTheFirstClientsOfAProgramStillServesItsTests) {
  const char* real = std::getenv("DISPLAY");
  if (!real || !*real) GTEST_SKIP() << "needs an X display";
  const std::string number = display_number(real);
  if (number.empty()) GTEST_SKIP() << "needs a local X display";
  const std::string folder = test_home() + "/hang_ups";
  std::filesystem::create_directories(folder);
  Fake_Display display(3, number);
  ASSERT_TRUE(display.ready()) << "no free display number";

  const Child_Result r =
      run_in_child(window_test, display.name(), authority_for_any_display(number, folder));
  ASSERT_FALSE(r.timed_out) << r.out << r.err;
  ASSERT_FALSE(r.signalled) << "signal " << r.signal << "\n" << r.out << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.out.find("[  SKIPPED ]"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(display.hung_up(), 3);
  EXPECT_GE(display.relayed(), 1);
  std::filesystem::remove_all(folder);
}

// Where DISPLAY is set, a test that needs the display and cannot have it fails with the
// toolkit's own reason: it neither skips (which would hide it) nor crashes on the message box
// the reason would otherwise be shown in. So does the preview test that starts the toolkit
// for its events, and a fixture that asks for the toolkit in its SetUp: its body, which
// would make windows with no toolkit, never runs.
TEST(Display_Connection, ARefusedDisplayFailsTheTestsWithTheToolkitsReason) {
  Fake_Display refusing(0, "");
  ASSERT_TRUE(refusing.ready()) << "no free display number";
  const std::string absent = absent_x_display();
  ASSERT_FALSE(absent.empty()) << "no free display number";
  for (const std::string& test :
       {window_test,
        std::string("Preview_Screen_Test.ConstructionWaitsForTheDisplayThreadAndShowsFramesOpaque"),
        std::string("Controls_Test.ARightClickPutsBackTheDefaultAndQueuesItsScrollEvent")}) {
    for (const std::string& display : {refusing.name(), absent}) {
      SCOPED_TRACE(test + " on " + display);
      const int hung_up_before = refusing.hung_up();
      const Child_Result r = run_in_child(test, display, "");
      ASSERT_FALSE(r.timed_out) << r.out << r.err;
      ASSERT_FALSE(r.signalled) << "signal " << r.signal << "\n" << r.out << r.err;
      EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
      EXPECT_NE(r.out.find(refused_text), std::string::npos) << r.out << r.err;
      EXPECT_NE(r.out.find("[  FAILED  ] 1 test"), std::string::npos) << r.out << r.err;
      EXPECT_EQ(r.out.find("[  SKIPPED ]"), std::string::npos) << r.out << r.err;
      EXPECT_EQ(r.out.find("toolkit assertion"), std::string::npos) << r.out << r.err;
      if (display == refusing.name()) {
        EXPECT_GE(refusing.hung_up() - hung_up_before, 3)
            << "a display that is there is tried again";
      }
    }
  }
}
