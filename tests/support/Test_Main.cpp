#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/Test_Home.h"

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
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new Home_Cleanup);  // gtest takes ownership
  return RUN_ALL_TESTS();
}
