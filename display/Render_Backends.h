#pragma once
// The two real drawing surfaces behind Render_Backend. Both are made on the GUI thread and
// then used by one drawing thread at a time.

#include <memory>

#include "display/Render_Backend.h"

struct SDL_Window;
class wxGLCanvas;

namespace Orvix {

// SDL's software renderer on the window made from the native X11 window `native_window`.
// The window is made on first open() and stored in `window_slot`, whose owner keeps it;
// a window already in the slot is reused. SDL video must be initialised.
std::unique_ptr<Render_Backend> make_sdl_backend(SDL_Window** window_slot,
                                                 unsigned long native_window);

// Fixed-function OpenGL on `canvas`, whose context is made here, on the GUI thread, and
// made current by open() on the drawing thread. The canvas must be shown. Throws
// std::runtime_error when there is no canvas.
std::unique_ptr<Render_Backend> make_gl_backend(wxGLCanvas* canvas);

}  // namespace Orvix
