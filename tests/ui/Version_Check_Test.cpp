// The version check against a real HTTP server on loopback that the test starts, with the
// running version 1.3.15.1.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Build_Info.h"
#include "support/Gui_Toolkit.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "ui/Modal_Press.h"
#include "ui/Ui_Test_Support.h"
#include "ui/Version_Check.h"

namespace {

// Answers every request on a loopback port with one fixed reply and counts the requests.
class Loopback_Http {
 public:
  // The port is left at 0, so the system picks a free one and getsockname reads it back; servers
  // in programs that run side by side do not clash. The thread starts last, when the listener and
  // the reply are ready for it.
  explicit Loopback_Http(std::string reply) : reply_(std::move(reply)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 8), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // An idle serve() looks at the flag about every 20 ms, so the join is short. The listener is
  // closed only after the join, so the thread never polls a closed descriptor.
  ~Loopback_Http() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  int requests() const { return requests_; }
  // Returns a copy made under the lock, as the server thread may be writing the text.
  std::string last_request() const {
    std::scoped_lock lock(mutex_);
    return last_request_;
  }

  // The length counts the bytes of the body alone: "1.4" announces 3.
  static std::string with_length(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }

 private:
  // Serves one client at a time and never looks at what was asked: whatever the request, the reply
  // is the same. Tests that care about the request read it from last_request().
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The short timeout is what lets the loop notice `stop_` when no client comes.
      if (::poll(&p, 1, 20) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string request;
      char buffer[1024];
      // A request can arrive in pieces, so it is gathered up to the blank line that ends its
      // headers. A client that stays silent for 2 seconds, closes or fails ends the reading, but
      // is still counted and answered.
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd c{client, POLLIN, 0};
        if (::poll(&c, 1, 2000) <= 0) break;
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      {
        // The request is stored and counted before the reply goes out, so a check that has its
        // answer finds both up to date.
        std::scoped_lock lock(mutex_);
        last_request_ = request;
      }
      ++requests_;
      size_t sent = 0;
      while (sent < reply_.size()) {
        // send may take only part of the reply, hence the loop. A client that hangs up early, as
        // one refusing an oversized body does, would raise SIGPIPE and end the test program
        // without MSG_NOSIGNAL.
        const ssize_t n = ::send(client, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::shutdown(client, SHUT_RDWR);
      ::close(client);
    }
  }

  std::string reply_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  // Mutable so that the const last_request() can lock it.
  mutable std::mutex mutex_;
  std::string last_request_;
  std::thread thread_;
};

// A loopback port where nothing listens.
std::string refused_host() {
  // The system picks a free port and the socket is closed without ever listening, so a connection
  // to that port is refused.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(s);
  return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

// Runs the modal dialogs it is asked for, as the program's seam does.
class Running_Dialogs : public Scripted_Dialogs {
 public:
  // The base class sees the call first, but its answer is dropped for that of the real dialog.
  // run() returns only when the dialog ends, so a test must set a when_modal handler that ends it
  // before starting the check.
  int show_modal(const std::string& name, const std::function<int()>& run) override {
    Scripted_Dialogs::show_modal(name, run);
    return run();
  }
};

// The notices are compared whole, so any change to the program's wording, blank lines included,
// has to be made here too.
const std::string same_text = "You are using the latest version of Orvix Capture.";
const std::string older_text =
    "This version of Orvix Capture has a higher version number than the current release.\n\n"
    "This usually means that you have been sent a debugging, test or a pre-release version of "
    "Orvix.";
const std::string parse_text =
    "ERROR: Version Parse Error\n\nAn error occurred while checking for a new version of Orvix. "
    "Run in debugging mode for further information.";
// Outcomes of a comparison are logged under this tag; failed transfers and a disabled check use
// [VERSION_CHECK]. The tests rely on the difference.
const std::string same_log = "[VERSION_CONTROL] No new version available";
const std::string older_log =
    "[VERSION_CONTROL] Current version is higher then the release, release version is ";

class Version_Check_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
  }
  // The dialogs that check() destroys are deleted from the event loop, so it gets a turn before
  // the next test.
  void TearDown() override { pump_events(); }

  // Runs one check; the object is destroyed as the callers do.
  bool check(const std::string& host, int mode, bool* setting, bool* link) {
    auto* c = new Version_Check(mode ? "New Version" : "Auto Version Check", setting, link, mode, host);
    const bool newer = c->found_newer();
    c->Destroy();
    return newer;
  }
};

// The tables below are written around this version. When it is raised this test fails too, a sign
// that their expected outcomes need new numbers.
TEST_F(Version_Check_Test, TheRunningVersionIsTheBuildsOwn) {
  Build_Info info;
  EXPECT_EQ(info.version_text(), "1.3.15.1");
  EXPECT_EQ(Version_Check::version_file_url("127.0.0.1:80"),
            "http://127.0.0.1:80/version_check_linux.htm");
}

TEST_F(Version_Check_Test, ComparisonOutcomesInBothModes) {
  struct Case {
    std::string body;
    bool newer;
    std::string message;  // manual mode; empty for newer
    std::string log;      // expected log text (empty: none)
  };
  const std::vector<Case> cases = {
      {"1.3.15.1", false, same_text, same_log},
      {"1.3.15.1\r\n", false, same_text, same_log},
      {"1.3.15", false, older_text, older_log + "1.3.15"},
      {"1.3.14.9", false, older_text, older_log + "1.3.14.9"},
      {"1.3.16.0\n", true, "", "[VERSION_CONTROL] New Version available, new version is 1.3.16.0"},
      {"1.4", true, "", "[VERSION_CONTROL] New Version available, new version is 1.4"},
      {"1.3.15.1.2", true, "", "[VERSION_CONTROL] New Version available, new version is 1.3.15.1.2"},
      {"1.3.x.1", false, parse_text, ""},
      {"", false, parse_text, ""},
      {"99999999999.1", false, parse_text, ""},
  };
  for (const Case& c : cases) {
    for (int mode : {0, 1}) {
      SCOPED_TRACE("body '" + c.body + "', mode " + std::to_string(mode));
      // A new server for each round, so the request count below belongs to this check alone.
      Loopback_Http server(Loopback_Http::with_length("200 OK", c.body));
      Scripted_Dialogs seam;  // stands in for the dialog of a newer release
      bool setting = true;
      bool link = false;
      Log_Capture log;
      EXPECT_EQ(check(server.host(), mode, &setting, &link), c.newer);
      const std::string text = log.take();
      EXPECT_EQ(server.requests(), 1);
      // rfind from position 0 can match only at the start, so this asks whether the request begins
      // with the text.
      EXPECT_EQ(server.last_request().rfind("GET /version_check_linux.htm HTTP/1.1\r\n", 0), 0u);
      if (!c.log.empty()) {
        EXPECT_NE(text.find(c.log), std::string::npos) << text;
      } else {
        // A parse error must not be logged as the outcome of a comparison.
        EXPECT_EQ(text.find("[VERSION_CONTROL]"), std::string::npos) << text;
      }
      const auto notices = seam.requests_of("notice");
      if (mode == 1 && !c.newer) {
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].type, 0);
        EXPECT_EQ(notices[0].request.caption, "Version Check");
        EXPECT_EQ(notices[0].request.text, c.message);
      } else {
        EXPECT_TRUE(notices.empty()) << "automatic mode is silent but for its log lines";
      }
      // A newer release asks for one dialog in both modes; every other outcome asks for none. The
      // seam answers without running it, so neither flag below may change.
      EXPECT_EQ(seam.modal_names().size(), c.newer ? 1u : 0u);
      EXPECT_TRUE(setting);
      EXPECT_FALSE(link);
    }
  }
}

TEST_F(Version_Check_Test, TransferFailuresReportLibcurlsText) {
  // Long enough to pass the size limit of the download, with or without the markup around it.
  const std::string big(64, '9');
  struct Case {
    const char* what;
    std::string reply;  // empty: a refused connection
    std::string curl_text;
    std::string message;  // manual mode, empty: the parse error
  };
  // The 404 page shows that the status does not count as a failed transfer: its text goes to the
  // parser and fails there. The first oversized reply announces its 90 bytes in the header; the
  // second has no length, so the excess shows only as the bytes arrive.
  const std::vector<Case> cases = {
      {"refused", "", "Couldn't connect to server", ""},
      {"404 page", Loopback_Http::with_length("404 Not Found", "Not Found"), "", parse_text},
      {"announced oversize",
       Loopback_Http::with_length("200 OK", "<html><body>" + big + "</body></html>"),
       "Maximum file size exceeded", ""},
      {"unannounced oversize", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big,
       "Maximum file size exceeded", ""},
  };
  for (const Case& c : cases) {
    for (int mode : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode));
      // Stays null for the refused case; otherwise it must live until the check is done.
      std::unique_ptr<Loopback_Http> server;
      if (!c.reply.empty()) server = std::make_unique<Loopback_Http>(c.reply);
      const std::string host = server ? server->host() : refused_host();
      Scripted_Dialogs seam;
      bool setting = true;
      bool link = false;
      Log_Capture log;
      EXPECT_FALSE(check(host, mode, &setting, &link));
      const std::string text = log.take();
      const auto notices = seam.requests_of("notice");
      // A failed transfer is logged in both modes, but only the manual check tells the user.
      if (!c.curl_text.empty()) {
        EXPECT_NE(text.find("[VERSION_CHECK] Error " + c.curl_text), std::string::npos) << text;
        if (mode == 1) {
          ASSERT_EQ(notices.size(), 1u);
          EXPECT_EQ(notices[0].request.caption, "Version Check");
          EXPECT_EQ(notices[0].request.text,
                    "ERROR: " + c.curl_text +
                        "\n\nMake sure that you are connected to the Internet before running "
                        "this function.");
        }
      } else if (mode == 1) {
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].request.text, c.message);
      }
      if (mode == 0) {
        EXPECT_TRUE(notices.empty());
      }
      EXPECT_TRUE(seam.modal_names().empty());
    }
  }
}

TEST_F(Version_Check_Test, WithTheSettingOffTheAutomaticCheckOnlyLogsDisabled) {
  // This version would count as newer, so the false below shows that the comparison was never
  // reached.
  Loopback_Http server(Loopback_Http::with_length("200 OK", "9.9.9.9"));
  Scripted_Dialogs seam;
  bool setting = false;
  bool link = false;
  Log_Capture log;
  EXPECT_FALSE(check(server.host(), 0, &setting, &link));
  const std::string text = log.take();
  // Compared whole, not searched, so this line must be the only one logged.
  EXPECT_EQ(text, "[VERSION_CHECK] Disabled\n");
  EXPECT_EQ(server.requests(), 0) << "no request at all";
  EXPECT_TRUE(seam.all_requests().empty());

  // The manual check runs whatever the setting says.
  EXPECT_TRUE(check(server.host(), 1, &setting, &link));
  // The total for both checks: the automatic one sent nothing, the manual one a single request.
  EXPECT_EQ(server.requests(), 1);
  EXPECT_FALSE(setting);
}

TEST_F(Version_Check_Test, TheNewerReleaseDialogShowsBothVersionsAndOkStoresTheBox) {
  Loopback_Http server(Loopback_Http::with_length("200 OK", "1.3.16.0\n"));
  Running_Dialogs seam;
  bool setting = true;
  bool link = false;
  std::vector<std::string> labels;
  bool ticked = false;
  std::string url;
  std::string shot_path;
  // Set before the check, because the handler runs while check() is held up inside the dialog. It
  // copies what it sees into the locals above, which are examined once the dialog is gone.
  when_modal<Version_Check>([&](Version_Check& d) {
    for (wxWindow* w : descendants(&d)) {
      if (auto* t = dynamic_cast<wxStaticText*>(w)) labels.push_back(narrow(t->GetLabel()));
      if (auto* h = dynamic_cast<wxHyperlinkCtrl*>(w)) url = narrow(h->GetURL());
    }
    // Read before the box is cleared further down, so it shows what the dialog started with; the
    // picture is taken in that state too.
    ticked = d.auto_check_control()->GetValue();
    EXPECT_EQ(narrow(d.auto_check_control()->GetLabel()), "Auto check at startup");
    const std::string shot = test_home() + "/version_check.png";
    if (save_screenshot(&d, shot)) shot_path = shot;
    d.auto_check_control()->SetValue(false);
    // Ends the dialog; without it check() would not return.
    press_id(d, Version_Check::id_ok);
  });
  EXPECT_TRUE(check(server.host(), 0, &setting, &link));
  EXPECT_TRUE(ticked) << "the box shows the setting";
  EXPECT_FALSE(setting) << "OK stored the cleared box";
  EXPECT_FALSE(link);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "New Version Available"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Current Version : 1.3.15.1"), labels.end());
  // The spaces before the colon are part of the label and line it up with the one above.
  EXPECT_NE(std::find(labels.begin(), labels.end(), "New Version     : 1.3.16.0"), labels.end());
  EXPECT_EQ(url, Version_Check::download_page_url());
  EXPECT_FALSE(shot_path.empty());
  if (!shot_path.empty()) keep_artefact(shot_path, "version_check.png");
}

TEST_F(Version_Check_Test, TheCloseBoxAndTheDownloadLinkEndOrKeepTheDialogByMode) {
  Loopback_Http server(Loopback_Http::with_length("200 OK", "2.0"));
  Running_Dialogs seam;
  // The close box leaves the setting as it was.
  {
    bool setting = true;
    bool link = false;
    when_modal<Version_Check>([](Version_Check& d) {
      // Cleared first, so a setting that is still true proves that closing drops the change.
      d.auto_check_control()->SetValue(false);
      close_box(d);
    });
    EXPECT_TRUE(check(server.host(), 1, &setting, &link));
    EXPECT_TRUE(setting);
  }
  // The link sent straight to the dialog (no browser): the automatic check ends and flags it.
  auto follow_link = [](Version_Check& d) {
    // The event is built by hand and given to the dialog, so the link control never sees a click
    // and opens nothing.
    wxHyperlinkEvent click(d.FindWindow(Version_Check::id_download_link),
                           Version_Check::id_download_link, Version_Check::download_page_url());
    d.GetEventHandler()->ProcessEvent(click);
  };
  {
    bool setting = true;
    bool link = false;
    // The handler presses no button, so the return of check() itself shows that the link ended the
    // dialog.
    when_modal<Version_Check>([&](Version_Check& d) { follow_link(d); });
    EXPECT_TRUE(check(server.host(), 0, &setting, &link));
    EXPECT_TRUE(link);
    EXPECT_TRUE(setting);
  }
  // Manual: the link clears the flag and the dialog stays open until OK.
  {
    bool setting = true;
    // Starts true, so the false at the end shows that the link cleared it.
    bool link = true;
    bool open_after_link = false;
    when_modal<Version_Check>([&](Version_Check& d) {
      follow_link(d);
      // Read straight after the link, while the dialog must still be running; the press of OK then
      // ends it.
      open_after_link = d.IsModal();
      press_id(d, Version_Check::id_ok);
    });
    EXPECT_TRUE(check(server.host(), 1, &setting, &link));
    EXPECT_TRUE(open_after_link);
    EXPECT_FALSE(link);
  }
}

TEST_F(Version_Check_Test, TestsAskOnlyLoopback) {
  // Only the start of the host is compared, as the port is not fixed here.
  EXPECT_EQ(Version_Check::version_check_host().rfind("127.0.0.1:", 0), 0u);
}

}  // namespace
