/*
 * Builds the text report of a capture run in one string and stores it in the run's folder.
 * set_start_time has to run when saving begins, because write takes the start text and the elapsed
 * time from it. write settles folder and name, removes an older log, creates the file, has the
 * section methods append to the string in a fixed order and stores the result with one write call.
 * Camera facts come from the processor, settings from Capture_State and User_Settings. A file that
 * cannot be created, written or closed ends in std::runtime_error.
 */
#include "output/Capture_Log.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "app/Build_Info.h"
#include "app/Calibration_Selection.h"
#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Text_Routines.h"
#include "app/User_Settings.h"
#include "camera/Cam_Processor.h"
#include "output/Control_Ranges.h"

namespace Orvix {
namespace {

constexpr size_t label_field = 26;  // the label and " = " together

std::string bayer_pattern_name(int32_t code) {
  switch (code) {
    case 0: return "RGGB";
    case 1: return "BGGR";
    case 3: return "GRBG";
    default: return "GBRG";  // code 2, and the name shown for a code the log does not know
  }
}

}  // namespace

// A seam left null in `seams` falls back to the system's own. Only references to the file seam and
// the clock are kept, so both must outlive the log.
Capture_Log::Capture_Log(Capture_State* capture_state, User_Settings* settings,
                         Cam_Processor* processor, const Calibration_Selection* calibration_paths,
                         const Output_Seams& seams)
    : capture_state_(capture_state),
      settings_(settings),
      calibration_paths_(calibration_paths),
      processor_(processor),
      separator_(std::string(67, '-') + "\n"),
      files_(seams.files ? *seams.files : system_file_seam()),
      clock_(seams.clock ? *seams.clock : system_output_clock()) {
  log_line("[LOG] Constructed Log Object", 33);
}

Capture_Log::~Capture_Log() { log_line("[LOG] Destroyed Log Object", 34); }

void Capture_Log::line(std::string& out, const std::string& label, const std::string& value) {
  out += label;
  // "Gain" has 4 characters and gets 26 - 3 - 4 = 19 spaces. The test comes first because the
  // subtraction is unsigned and would wrap for a label longer than 23 characters.
  if (label.size() + 3 < label_field) out.append(label_field - 3 - label.size(), ' ');
  out += " = ";
  out += value;
  out += '\n';
}

// std::to_string would print 2.5 as 2.500000; the stream prints 2.5. Large values turn to exponent
// form: 1234567 becomes 1.23457e+06.
std::string Capture_Log::number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// `text` must bring its own newline, or the dashes would follow it on the same line.
void Capture_Log::title(std::string& out, const char* text) const {
  out += text;
  out += separator_;
}

// The range test stands before the table access, so a number outside 0 to 55 is unsupported rather
// than read past the table.
bool Capture_Log::supported(int32_t control) const {
  return supported_flags_ && control >= 0 && control < generic_control_entries &&
         supported_flags_[control] != 0;
}

// The result is at least 1, so callers can divide by it without a check of their own. The fallback
// is logged at each call, which can be more than once per report.
int64_t Capture_Log::units_per_ms() {
  const int32_t units = processor_->exposure_units_per_ms();
  if (units >= 1) return units;
  log_line("[LOG] The camera reports " + std::to_string(units) +
               " exposure units per millisecond, 1 is used instead",
           35);
  return 1;
}

std::string Capture_Log::date_time_text(int64_t offset_seconds) {
  // The offset is added before the split into date and time, so it carries over minutes, midnight
  // and month ends.
  const std::tm t = local_time_parts(clock_.wall_now() + std::chrono::seconds(offset_seconds));
  char text[96];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d at %02d:%02d:%02d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string Capture_Log::control_text(int32_t control, int32_t value) const {
  // Without display_units or a range table the plain number is shown.
  if (!settings_->display_units || !control_ranges_) return std::to_string(value);
  // Each control owns three consecutive entries, so control 4 starts at index 12. The index is not
  // checked here: the caller has to pass a control that supported() accepted.
  const int32_t percent = percent_of_control_range(control_ranges_ + 3 * control, value);
  return std::to_string(percent) + " % (native: " + std::to_string(value) + ")";
}

// Two clocks are read on purpose: the steady one measures the duration and is not disturbed when
// the system time is set, while the wall clock supplies the readable start time.
void Capture_Log::set_start_time() {
  start_time_ = clock_.steady_now();
  start_text_ = date_time_text(0);
}

// The clock is read at each call, so two calls a second apart give different names.
std::string Capture_Log::make_file_name() {
  if (!settings_->timestamp_toggle) return {};
  const std::tm t = local_time_parts(clock_.wall_now());
  char text[96];
  if (settings_->timestamp_std)
    std::snprintf(text, sizeof text, "__%02d-%02d-%02d", t.tm_hour, t.tm_min, t.tm_sec);
  else
    std::snprintf(text, sizeof text, "__%02d-%02d-%02d__%02d-%02d-%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

// write compares this text with the writer's folder_path() character by character; a change to its
// form here would stop the match and the log would no longer go through the held folder.
std::string Capture_Log::log_folder() const {
  return normalised_save_folder(settings_->path) + settings_->run_folder + "/";
}

// With the prefix "Moon", a previous index of 41 and time stamps off, the name is
// "Moon-000041__log.txt".
std::string Capture_Log::log_name() {
  check_file_name_text(settings_->prefix, "The file name prefix");
  char index[16];
  // The index has moved past the run's last file already.
  std::snprintf(index, sizeof index, "%06d", Output_Engine::previous_index(settings_->index));
  return settings_->prefix + "-" + index + make_file_name() + "__log.txt";
}

std::string Capture_Log::log_path() { return log_folder() + log_name(); }

std::string Capture_Log::rgb_order_text() {
  // Loaded once, so that the three comparisons judge the same value even if the format changes
  // meanwhile.
  const int32_t format = capture_state_->save_format.load();
  if (format == 0 || format == 1 || format == 2) return "BGR";
  return processor_->get_colour_mode() == 1 ? "BGR" : "RGB";
}

void Capture_Log::write(int frames, int integrated_frames, bool hardware_acceleration,
                        double average_frame_rate, Output_Engine* writer) {
  log_line("[LOG] Writing camera settings file", 37);
  // The calibration selection is not tested here because its section copes with a null pointer.
  if (!capture_state_ || !settings_ || !processor_)
    throw std::runtime_error("The capture log has no camera to report on.");
  const std::string folder = log_folder();
  // The name is made once and reused for removal, creation and messages. Calling log_path() again
  // could yield a later time stamp and so another file.
  const std::string name = log_name();
  const std::string path = folder + name;
  // The folder the run's writer holds goes with the run's files wherever they were moved.
  Output_File* held = writer && writer->run_folder() && writer->folder_path() == folder
                          ? &writer->run_folder()
                          : nullptr;

  // An older log of the same name is replaced.
  const bool removed = held ? held->remove_inside(name) : files_.remove(path) == 0;
  // A missing older log is the normal case and stays silent. Other removal failures are only
  // logged; whether the run gets its log is decided by the creation that follows.
  if (!removed && errno != ENOENT)
    log_line("[LOG] Unable to remove the earlier log file: " + errno_text(), 35);
  Output_File file =
      held ? held->create_inside(name) : Output_File(files_, files_.create_new(path));
  if (!file) {
    // The reason is copied before log_line runs, since errno may be changed by later calls.
    const std::string reason = errno_text();
    log_line("[LOG] Unable to open output file for the camera log settings: " + reason, 31);
    throw std::runtime_error(reason);
  }

  // The report is assembled in memory, so a single write and one byte count tell whether it was
  // stored whole.
  std::string text;
  text.reserve(8192);
  text += "Orvix Capture Log\n";
  text += "NB: This file should be viewed using a fixed width font or the formatting will be lost\n";
  text += "\nConnection Monitor resets: " + std::to_string(capture_state_->monitor_resets.load()) +
          " events\n\n";
  write_application_info(text, hardware_acceleration);
  write_camera_info(text, integrated_frames);
  write_capture_settings(text, frames, average_frame_rate);
  write_camera_settings(text);
  write_dslr_settings(text);
  write_thermal_controls(text);
  write_software_controls(text);
  write_calibration_settings(text);

  const bool written = file.write(text.data(), text.size()) == text.size();
  // Taken before close(), which may set errno itself. A short write therefore reports its own
  // reason, and the reason of close() is used only when the write was complete.
  const std::string write_failure = written ? std::string() : errno_text();
  const bool closed = file.close();
  if (!written || !closed) {
    const std::string reason = written ? errno_text() : write_failure;
    file.reset();
    log_line("[LOG] The log file was not written: " + path + ": " + reason, 31);
    throw std::runtime_error(reason);
  }
  // A file was just made in the held folder: when its path no longer names it, it was moved.
  if (held && held->fate(folder) != Output_File::Fate::in_place) {
    // The new path may be unknown, in which case the message names only the old folder. substr
    // drops the "/" that log_folder() puts at the end.
    const std::string now = held->current_path();
    log_line("[LOG] Written log file " + name + " into the run's folder, which was renamed or "
                 "moved from " + folder.substr(0, folder.size() - 1) +
                 (now.empty() ? std::string() : " to " + now),
             31);
    return;
  }
  log_line("[LOG] Written log file " + path, 31);
}

void Capture_Log::write_application_info(std::string& out, bool hardware_acceleration) {
  title(out, "\nApplication Information\n");
  line(out, "Application", ovx_product_name);
  line(out, "Version", Build_Info().version_text());
  line(out, "Platform", ovx_platform_name);
  line(out, "Mode", hardware_acceleration ? "Hardware Acceleration" : "Software Acceleration");
  out += '\n';
}

void Capture_Log::write_camera_info(std::string& out, int integrated_frames) {
  title(out, "Camera Information\n");
  Cam_Processor& p = *processor_;
  line(out, "Camera Name", p.get_camera_name());
  line(out, "Pixel Format", p.get_pixel_format_name());
  uint16_t width = 0, height = 0;
  p.get_frame_size(width, height);
  line(out, "Resolution", std::to_string(width) + " x " + std::to_string(height));
  line(out, "Camera Type", p.is_colour_format() ? "Colour Camera" : "Mono Camera");
  write_colour_info(out);

  std::string depth = "8-Bit";
  // An 8-bit format keeps the text set above. For 16-bit formats integration is tested first,
  // since the samples are then sums of 8-bit frames whatever the ADC offers. An ADC depth of 12
  // with mapping 0 gives "12-Bit ADC (Mapped to LOWER)"; a depth other than 12 or 14 gives plain
  // "16-Bit".
  if (p.is_16bit_format()) {
    const bool upper = capture_state_->mapping_16bit.load() != 0;
    const int32_t adc = p.get_adc_bit_depth();
    if (integrated_frames > 0)
      depth = "16-Bit (Integrating 8-bit Streams)";
    else if (adc == 12 || adc == 14)
      depth = std::to_string(adc) + "-Bit ADC (Mapped to " + (upper ? "UPPER)" : "LOWER)");
    else
      depth = "16-Bit";
  }
  line(out, "Bit Depth", depth);

  if (supported(control_usb_bandwidth))
    line(out, "USB Bandwidth", std::to_string(capture_state_->usb_bandwidth.load()));
  if (supported(control_high_speed)) {
    // An exposure of 2500000 at 1000 units per millisecond is 2500 ms and shows as long exposure;
    // exactly 1000 ms still shows the speed value.
    const int64_t ms = capture_state_->exposure.load() / units_per_ms();
    line(out, "USB Speed",
         ms > 1000 ? "Long Exposure Mode" : std::to_string(capture_state_->usb_speed.load()));
  }
  if (supported(42)) {
    const uint16_t bin = p.get_bin_level();
    // Level 2 gives "2x2"; a level outside 1 to 3 is shown as "4x4".
    line(out, "Binning", bin >= 1 && bin <= 3 ? std::to_string(bin) + "x" + std::to_string(bin)
                                             : std::string("4x4"));
  }
  if (supported(44)) {
    uint16_t max_width = 0, max_height = 0;
    p.get_max_frame_size(max_width, max_height);
    std::string roi = "Not Used";
    // The start position is asked for only when the frame is smaller than the sensor's maximum in
    // at least one direction; a full frame stays "Not Used".
    if (width < max_width || height < max_height) {
      int32_t x = 0, y = 0;
      roi = p.get_roi_start(x, y) ? "X = " + std::to_string(x) + " Y = " + std::to_string(y)
                                  : "Not Available";
    }
    line(out, "ROI Position", roi);
  }
  out += '\n';
}

// The raw flag is tested before the camera's format, so Bayer data is reported as such whatever
// is_colour_format() says. The pattern is printed only in the two raw cases.
void Capture_Log::write_colour_info(std::string& out) {
  const bool raw = capture_state_->raw_bayer.load();
  const bool debayered = capture_state_->debayer_full.load();
  const std::string pattern = bayer_pattern_name(capture_state_->bayer_pattern.load());
  if (raw && debayered) {
    line(out, "Colour Mode", rgb_order_text() + " (Debayered in Application)");
    std::string algorithm;
    // For a DSLR the chosen debayer algorithm is not consulted.
    if (processor_->get_camera_kind() == kind_dslr) {
      algorithm = "LibRaw Internal";
    } else {
      switch (capture_state_->debayer_algorithm.load()) {
        case 1024: algorithm = "Nearest Neighbour"; break;
        case 1025: algorithm = "Bilinear"; break;
        case 1026: algorithm = "HQ Linear Interpolation"; break;
        case 1027: algorithm = "Adaptive Homogeneity Directed (AHD)"; break;
        default: algorithm = "Error"; break;
      }
    }
    line(out, "Debayer Algorithm", algorithm);
    line(out, "Bayer Pattern", pattern);
  } else if (raw) {
    line(out, "Colour Mode", "RAW (Undebayered Output)");
    line(out, "Bayer Pattern", pattern);
  } else if (processor_->is_colour_format()) {
    line(out, "Colour Mode", capture_state_->greyscale_transform.load()
                                 ? std::string("Greyscale (RGB Transform)")
                                 : rgb_order_text());
  } else {
    line(out, "Colour Mode", "Greyscale");
  }
}

void Capture_Log::write_capture_settings(std::string& out, int frames, double average_frame_rate) {
  title(out, "Capture Settings\n");
  const Capture_State& s = *capture_state_;
  const User_Settings& u = *settings_;
  line(out, "Object Name", u.prefix);

  std::string format;
  // In save mode 0 of a DSLR the save_format setting is left out of the report.
  if (processor_->get_camera_kind() == kind_dslr && s.dslr_save_mode.load() == 0)
    format = "Camera RAW";
  else
    format = output_format_name(uint32_t(s.save_format.load())) +
             (processor_->is_16bit_format() ? " (16-Bit)" : " (8-Bit)");
  line(out, "Output Format", format);

  std::string mode = capture_mode_name(s.capture_mode.load());
  // The bracketed request follows run_duration_opt, not the capture mode; an option other than 0,
  // 1 or 2 adds nothing.
  switch (u.run_duration_opt) {
    case 0: mode += " (Frames Requested " + std::to_string(u.run_duration_frames) + ")"; break;
    case 1:
      mode += " (Requested Duration: " + std::to_string(u.run_duration_min) + "m " +
              std::to_string(u.run_duration_sec) + "s)";
      break;
    case 2:
      mode += " (Frames Requested: " + std::to_string(u.run_duration_tlaps_frames) +
              " 1 every " + std::to_string(u.run_duration_tlaps_min) + "m " +
              number(u.run_duration_tlaps_sec) + "s)";
      break;
    default: break;
  }
  line(out, "Capture Mode", mode);

  // The initial text serves flip mode 3 and also values the switch does not list.
  const char* flip = "HORIZONTAL and VERTICAL";
  switch (s.flip_mode.load()) {
    case 0: flip = "NOT ACTIVE"; break;
    case 1: flip = "HORIZONTAL"; break;
    case 2: flip = "VERTICAL"; break;
    default: break;
  }
  line(out, "Flip Position", flip);
  // A run that stored nothing has no rate; the engine's division would give none either.
  line(out, "Average Frame Rate",
       frames > 0 && std::isfinite(average_frame_rate) ? number(average_frame_rate) : "0");
  line(out, "Capture Started", start_text_);
  // Both divisions cut off the remainder: 5400000 at 1000 units per millisecond is 5400 ms, hence
  // 5 s, which is then added to the present time.
  const int64_t exposure_s = s.exposure.load() / units_per_ms() / 1000;
  line(out, "Capture Ended", date_time_text(exposure_s));
  // Relies on set_start_time having been called for this run; otherwise the time counts from an
  // earlier run's start or from the clock's epoch.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           clock_.steady_now() - start_time_)
                           .count();
  line(out, "Capture Duration", duration_text(elapsed, true));
  line(out, "Frames Captured", std::to_string(frames));
  out += '\n';
}

}  // namespace Orvix
