/*
 * Switches the working folder of the whole process and switches it back on destruction, so two
 * objects alive together must be nested.
 */
#include "support/Working_Folder.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "support/Test_Home.h"

Working_Folder::Working_Folder() {
  m_previous = std::filesystem::current_path().string();
  std::string pattern = test_home() + "/wd_XXXXXX";
  // Replaces the X characters in the string's own buffer, which then holds the real name.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("no working folder");
  m_path = pattern;
  std::filesystem::current_path(m_path);
}

Working_Folder::~Working_Folder() {
  std::error_code ignored;
  // Leaves the folder before deleting it.
  std::filesystem::current_path(m_previous, ignored);
  std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> Working_Folder::files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(m_path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
