#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Dialog_Seam.h"
#include "support/Test_Home.h"
#include "support/X_Window.h"

namespace {
std::string home_folder;

class Home_Cleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home_folder, ec);
  }
};
}  // namespace

const std::string& test_home() { return home_folder; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

int main(int argc, char** argv) {
  char pattern[] = "/tmp/orvix_test_home_XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  if (!dir) {
    std::perror("mkdtemp");
    return 2;
  }
  home_folder = dir;
  ::setenv("HOME", dir, 1);
  // No test may wait on a real box: a box that a test did not script is written to a file
  // and answered at once. The variable is gone again before any test starts a child process.
  if (!std::getenv("OVX_SCRIPTED_DIALOGS")) {
    const std::string record = home_folder + "/unscripted_dialogs.txt";
    ::setenv("OVX_SCRIPTED_DIALOGS", record.c_str(), 1);
    (void)dialogs();
    ::unsetenv("OVX_SCRIPTED_DIALOGS");
  }
  // No test reaches the network: the version check asks a loopback port where nothing
  // listens (its own tests start a server and name it), and so do the programs they start.
  ::setenv("OVX_VERSION_CHECK_HOST", "127.0.0.1:9", 0);
  ::testing::InitGoogleTest(&argc, argv);
  // Under a display, one connection of the program's own for its whole life keeps the server
  // from resetting under the toolkit, SDL and the programs the tests start.
  if (!GTEST_FLAG_GET(list_tests)) hold_x_display();
  ::testing::AddGlobalTestEnvironment(new Home_Cleanup);  // gtest takes ownership
  return RUN_ALL_TESTS();
}
