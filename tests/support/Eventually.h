#pragma once
// Polls `reached` until it holds: true then, false once `guard` passed without it. The guard
// only stops a hang; it is long enough for the sanitizer builds on a busy machine.

#include <chrono>
#include <thread>

template <typename Reached>
bool eventually(Reached&& reached, std::chrono::steady_clock::duration guard = std::chrono::minutes(3)) {
  const auto end = std::chrono::steady_clock::now() + guard;
  while (!reached()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
