#pragma once
// The live calibration the user chose in the main window: whether the loaded master flat and
// master dark are applied to the stream, and the files they were loaded from. The main window
// owns the record; the capture engine and the capture log read it.

#include <string>

struct Calibration_Selection {
  bool apply_flat = false;
  bool apply_dark = false;
  std::string flat_path;
  std::string dark_path;
};
