// The sections of the capture log that report settings as they stand at the end of the run:
// the camera controls, the DSLR parameters, the thermal readings, the software controls and
// the live calibration.

#include "app/Calibration_Selection.h"
#include "app/Capture_State.h"
#include "app/Text_Routines.h"
#include "camera/Cam_Processor.h"
#include "output/Capture_Log.h"

namespace Orvix {
namespace {

// The file name of a master: what follows the last "/", "ERROR" for a path without one.
std::string master_name(const std::string& path) {
  // Only "/" separates folders here. A path that ends in "/" gives an empty name.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("ERROR") : path.substr(slash + 1);
}

}  // namespace

void Capture_Log::write_camera_settings(std::string& out) {
  title(out, "Camera Settings\n");
  const Capture_State& s = *capture_state_;
  Cam_Processor& p = *processor_;

  // A DSLR's exposure is left to write_dslr_settings, which shows it as the shutter speed.
  if (p.get_camera_kind() != kind_dslr && supported(control_exposure)) {
    const int64_t exposure = s.exposure.load();
    std::string text;
    if (s.auto_exposure.load()) {
      text = "AUTO";
    } else if (p.has_absolute_exposure()) {
      // At 1000 units per millisecond, 1500000 gives 1500 ms and goes to duration_text, 250000
      // gives "250 Milliseconds", and 500 gives 0 ms and is printed unconverted as "500
      // Microseconds".
      const int64_t ms = exposure / units_per_ms();
      if (ms > 999)
        text = duration_text(ms, true);
      else if (ms >= 1)
        text = std::to_string(ms) + " Milliseconds";
      else
        text = std::to_string(exposure) + " Microseconds";
    } else {
      // Without an absolute exposure the value has no known time unit, so it is printed as the
      // camera's own number.
      text = std::to_string(exposure) + " Camera Native";
    }
    line(out, "Exposure", text);
  }

  // One row of the report; `automatic` replaces the value by "AUTO".
  struct Control {
    int32_t number;
    const char* label;
    int32_t value;
    bool automatic;
  };
  // Each flag is loaded once, so the four white balance rows agree even if the user switches the
  // mode while the log is written.
  const bool auto_gain = s.auto_gain.load();
  const bool auto_wb = s.auto_white_balance.load();
  // The order of the entries is the order of the rows in the log.
  const Control controls[] = {
      {control_gain, "Gain", s.gain.load(), auto_gain},
      {control_gamma, "Gamma", s.gamma.load(), false},
      {control_brightness, "Brightness", s.brightness.load(), false},
      {control_contrast, "Contrast", s.contrast.load(), false},
      {control_sharpness, "Sharpness", s.sharpness.load(), false},
      {control_hue, "Hue", s.hue.load(), false},
      {control_saturation, "Saturation", s.saturation.load(), false},
      {control_wb_red, "WB RED", s.wb_red.load(), auto_wb},
      {control_wb_green, "WB GREEN", s.wb_green.load(), auto_wb},
      {control_wb_blue, "WB BLUE", s.wb_blue.load(), auto_wb},
      {control_white_balance, "WB", s.white_balance.load(), auto_wb},
      {control_black_level, "Black Level", s.black_level.load(), false},
      {control_colour_temp, "Colour Temperature", s.colour_temp.load(), false},
      {control_colour_tint, "Colour Tint", s.colour_tint.load(), false},
  };
  for (const Control& c : controls) {
    // This test has to stay ahead of control_text, which uses the number as an index into the
    // range table without checking it.
    if (!supported(c.number)) continue;
    line(out, c.label, c.automatic ? std::string("AUTO") : control_text(c.number, c.value));
  }
  out += '\n';
}

void Capture_Log::write_dslr_settings(std::string& out) {
  Cam_Processor& p = *processor_;
  // Leaves before the title, so other cameras get no empty section.
  if (p.get_camera_kind() != kind_dslr) return;
  title(out, "DSLR Settings\n");
  std::string texts[9];
  // The index into `texts` is the parameter id minus 11500. The rows below are printed in another
  // order, for instance 4 before 3 and 7 before 6, so the indices must not be renumbered to match
  // the rows.
  for (int kind = 0; kind < 9; ++kind) texts[kind] = p.parameter_state_text(11500 + kind);
  const std::string& bulb = texts[5];
  std::string shutter = texts[0];
  // Bulb mode is recognised by the exact text "Active"; a change to that wording in the processor
  // would bring back the ordinary shutter text.
  if (bulb == "Active") {
    // The exposure of a bulb shot is kept in milliseconds.
    const int64_t exposure = capture_state_->exposure.load();
    // No units_per_ms() here, as the value is in milliseconds already: 95500 gives "( 95 seconds
    // )", with the remainder cut off.
    shutter = duration_text(exposure, true) + "( " + std::to_string(exposure / 1000) +
              " seconds )\n";
  }
  line(out, "Bulb", bulb);
  line(out, "Shutter Speed", shutter);
  line(out, "F-Stop", texts[1]);
  line(out, "ISO", texts[2]);
  line(out, "White Balance", texts[4]);
  line(out, "Quality", texts[3]);
  line(out, "Colour Mode", texts[7]);
  line(out, "Image Target", texts[6]);
  line(out, "Power Saving", texts[8]);
  out += '\n';
}

void Capture_Log::write_thermal_controls(std::string& out) {
  constexpr int32_t target_temperature = 25, sensor_temperature = 29, fan = 32, dew_heater = 33;
  // One supported control is enough for the section; the others then show placeholder values.
  if (!supported(sensor_temperature) && !supported(dew_heater) && !supported(fan) &&
      !supported(target_temperature))
    return;
  title(out, "Thermal Controls\n");
  Cam_Processor& p = *processor_;
  // Asks the processor for the present value instead of using Capture_State. The generic number
  // must first be mapped to the processor's own id, whereas supported() takes the generic number.
  const auto reading = [&](int32_t control) {
    return p.poll_control_value(p.map_control_id(control));
  };
  // The unit is a Latin-1 degree sign, one byte.
  const std::string celsius = " \xB0" "C";
  // The degree literal is split before "C" because C is a hexadecimal digit and would otherwise be
  // read as part of the \xB0 escape. -273.3, -1 and -273 in these rows mark controls the camera
  // does not have.
  line(out, "Sensor Temperature",
       supported(sensor_temperature) ? number(double(reading(sensor_temperature))) + celsius
                                     : "-273.3" + celsius);
  line(out, "Dew Heater", supported(dew_heater) ? std::to_string(reading(dew_heater)) : "-1");
  line(out, "Fan", supported(fan) ? std::to_string(reading(fan)) : "-1");
  line(out, "Target Temperature",
       supported(target_temperature) ? std::to_string(reading(target_temperature)) : "-273");
  out += '\n';
}

void Capture_Log::write_software_controls(std::string& out) {
  const Capture_State& s = *capture_state_;
  const bool controls = s.software_controls.load();
  const int32_t white_balance = s.ovx_white_balance.load();
  // White balance has its own setting, so it can bring up the section while the software controls
  // are off.
  if (!controls && white_balance <= 0) return;
  title(out, "Software Controls\n");
  if (controls) {
    line(out, "Save", s.sw_apply_to_saved.load() ? "ACTIVE (Applied to Saved Data)"
                                                 : "INACTIVE (Not Applied to Saved Data)");
    // The software gain is listed for 8-bit formats only.
    if (!processor_->is_16bit_format()) line(out, "Gain", number(double(s.sw_gain.load())));
    // Gamma is kept in tenths, so 15 prints as 1.5.
    line(out, "Gamma", number(double(s.sw_gamma.load()) / 10.0));
    // Contrast and brightness are stored with an offset of 255: 255 prints as 0, 300 as 45 and 0
    // as -255.
    line(out, "Contrast", std::to_string(s.sw_contrast.load() - 255));
    line(out, "Brightness", std::to_string(s.sw_brightness.load() - 255));
  }
  if (white_balance == 1) line(out, "Orvix White Balance", "ACTIVE (Not Applied to Saved Data)");
  if (white_balance == 2) line(out, "Orvix White Balance", "ACTIVE (Applied to Saved Data)");
  out += '\n';
}

void Capture_Log::write_calibration_settings(std::string& out) {
  title(out, "Frame Calibration Settings\n");
  // A missing selection and a path without "/" both read "ERROR", but the names are printed only
  // for the modes that use them.
  const std::string flat = calibration_paths_ ? master_name(calibration_paths_->flat_path) : "ERROR";
  const std::string dark = calibration_paths_ ? master_name(calibration_paths_->dark_path) : "ERROR";
  // Mode 7 uses the flat, 8 the dark and 9 both; another value is reported as not active, without
  // the two file rows.
  switch (capture_state_->calibration_mode.load()) {
    case 7:
      line(out, "Realtime Calibration", "Realtime FLATS");
      line(out, "Calibration FLAT", flat);
      line(out, "Calibration DARK", "NOT ACTIVE");
      break;
    case 8:
      line(out, "Realtime Calibration", "Realtime DARKS");
      line(out, "Calibration FLAT", "NOT ACTIVE");
      line(out, "Calibration DARK", dark);
      break;
    case 9:
      line(out, "Realtime Calibration", "Realtime FLATS, Realtime DARKS");
      line(out, "Calibration FLAT", flat);
      line(out, "Calibration DARK", dark);
      break;
    default: line(out, "Realtime Calibration", "NOT ACTIVE"); break;
  }
}

}  // namespace Orvix
