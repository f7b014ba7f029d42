/*
 * Looks the sample folder up in the environment on each call and reports a failed copy by its
 * result, not by an exception.
 */
#include "support/Test_Artefacts.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string artefact_folder() {
  const char* folder = std::getenv("ORVIX_TEST_ARTEFACTS");
  if (!folder || !*folder) return {};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

bool keep_artefact(const std::string& path, const std::string& name) {
  const std::string folder = artefact_folder();
  // A slash is refused so that a name cannot lead into another folder.
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) return false;
  std::error_code ec;
  std::filesystem::copy_file(path, std::filesystem::path(folder) / name,
                             std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}
