#pragma once
// The toolkit for tests that make windows: the GUI toolkit when there is an X display, the
// base library otherwise, started once per test program and cleaned up at its end. A failed
// toolkit assertion fails the running test instead of opening a box.

#include <chrono>
#include <functional>

// Starts the toolkit once per test program: the GUI toolkit when DISPLAY is set (true),
// otherwise the base library only (false).
bool ensure_toolkit();
bool have_display();

// Lets the toolkit process its pending events and idle work for a moment.
void pump_events(std::chrono::milliseconds for_how_long = std::chrono::milliseconds(20));
// Pumps events until `done` holds; false after `timeout`.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
