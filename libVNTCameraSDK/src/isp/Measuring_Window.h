#pragma once
// The measuring window that the exposure and the white balance share in form: a requested
// window is taken over by the next frame, its switch always and its place only when it is on.

namespace vnt {

template <typename Settings>
void take_window(Settings& active, Settings& requested) {
  if (!requested.windowChanged) return;
  active.windowEnabled = requested.windowEnabled;
  if (active.windowEnabled == 1) {
    active.left = requested.left;
    active.top = requested.top;
    active.width = requested.width;
    active.height = requested.height;
  }
  requested.windowChanged = 0;
}

}  // namespace vnt
