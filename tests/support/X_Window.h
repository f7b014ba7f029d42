#pragma once
// The X server's own view of a window, apart from the toolkit's: a toolkit sizes its windows
// when it gets round to it, and a renderer opened on a window takes the size the server has.
// And the one connection to the X server that a test program keeps for its whole life.

#include <string>

// The window's size as the X server has it; false when there is no such window or display.
bool x_window_size(unsigned long window, int& width, int& height);

// Opens a connection to the display that DISPLAY names, once per process, and keeps it open
// until the process ends; true while the process holds one.
//
// An X server that may reset (Xvfb does, unless started with -noreset) resets each time its
// last client leaves, and drops every connection it has accepted but not yet set up at that
// moment: such a client sees the server hang up and cannot open the display. Test programs
// come and go by the hundred on one display, so a start often meets a reset, and more often
// on a busy machine, where a connection waits longer to be set up. While a process holds a
// set-up connection the server cannot reset, so every connection the process opens after it
// (the toolkit's, SDL's, the X library's, those of the programs it starts) is safe. The held
// connection itself is retried a few times while a server listens on the display.
bool hold_x_display();

// A local display name ":N" on which no X server listens, for a test run that meets a
// refused display; empty when no number of those tried is free.
std::string absent_x_display();
