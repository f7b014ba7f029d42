#pragma once
// The text of a std::exception thrown by `call`, or "" when nothing was thrown.

#include <exception>
#include <string>

template <typename Call>
std::string thrown_text(Call&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}
