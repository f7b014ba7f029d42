#pragma once
// Every test program runs with HOME pointing at a fresh temporary folder, so nothing touches
// the real user's files. `test_home()` gives that folder.

#include <string>

const std::string& test_home();
// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
