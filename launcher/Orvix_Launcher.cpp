// Starts the program from the launcher's own folder with the handshake value set. It replaces
// itself with the program (no shell), passing its arguments on unchanged.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Launcher_Handshake.h"

namespace {

std::string own_folder(const char* argv0) {
  std::string path;
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    path.assign(buffer, static_cast<size_t>(n));
  } else if (argv0) {
    path = argv0;
  }
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  if (::setenv(ovx_launcher_variable, ovx_launcher_value, 1) != 0) {
    std::fprintf(stderr, "Orvix-Capture: unable to set %s: %s\n", ovx_launcher_variable,
                 std::strerror(errno));
    return 1;
  }
  const std::string program = own_folder(argc > 0 ? argv[0] : nullptr) + "/" + ovx_program_name;
  std::vector<char*> args;
  args.push_back(const_cast<char*>(program.c_str()));
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(program.c_str(), args.data());
  std::fprintf(stderr, "Orvix-Capture: unable to start %s: %s\n", program.c_str(),
               std::strerror(errno));
  return 127;
}
