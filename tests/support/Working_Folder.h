#pragma once
// For code that writes into the working folder ("./"): while it lives, the process's working
// folder is a fresh folder inside the test's HOME, removed with everything in it afterwards.

#include <string>
#include <vector>

class Working_Folder {
 public:
  Working_Folder();
  ~Working_Folder();
  Working_Folder(const Working_Folder&) = delete;
  Working_Folder& operator=(const Working_Folder&) = delete;
  const std::string& path() const { return m_path; }
  // Names of the files in it, sorted.
  std::vector<std::string> files() const;

 private:
  std::string m_previous;
  std::string m_path;
};
