#pragma once
// The toolkit for tests that make windows: the GUI toolkit when there is an X display, the
// base library otherwise, started once per test program and cleaned up at its end. A failed
// toolkit assertion fails the running test instead of opening a box.

#include <chrono>
#include <functional>

// Starts the toolkit once per test program: the GUI toolkit when DISPLAY is set (true),
// otherwise the base library only (false).
// When DISPLAY is set but the toolkit could not start on it, the running test also gets a
// fatal failure with the toolkit's reason. Asked from a fixture's SetUp (or its constructor),
// that ends the test before its body; asked from a helper of a test body, the caller has to
// stop on it itself (ASSERT_NO_FATAL_FAILURE, or a check of HasFatalFailure()).
bool ensure_toolkit();
bool have_display();

// True in the ThreadSanitizer build. GTK's folder-chooser button starts GLib worker threads
// whose locks and hand-offs the sanitizer cannot see (GLib is not built with it), so every
// window that holds one reports races and lock misuse inside GTK there; such tests skip.
constexpr bool folder_chooser_unseen_by_sanitizer() {
#if defined(__SANITIZE_THREAD__)
  return true;
#else
  return false;
#endif
}

// Lets the toolkit process its pending events and idle work for a moment.
void pump_events(std::chrono::milliseconds for_how_long = std::chrono::milliseconds(20));
// Pumps events until `done` holds; false after `timeout`, a guard against a hang only: long
// enough for a sanitizer build on a busy machine, and within the time ctest gives a test.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::minutes(2));
