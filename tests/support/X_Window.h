#pragma once
// The X server's own view of a window, apart from the toolkit's: a toolkit sizes its windows
// when it gets round to it, and a renderer opened on a window takes the size the server has.

// The window's size as the X server has it; false when there is no such window or display.
bool x_window_size(unsigned long window, int& width, int& height);
