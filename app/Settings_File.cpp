#include "app/Settings_File.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string_view>

// GCC 12 reports a false "may be used uninitialized" inside the tree's number translator
// (an empty boost::optional being returned); the warning is about the library's code only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#pragma GCC diagnostic pop

#include "app/Log_Line.h"
#include "app/Text_Routines.h"
#include "app/User_Settings.h"
#include "app/User_Settings_Rules.h"

using boost::property_tree::ptree;

std::array<bool, 15> notice_flags = {true, true, true, true, true, true, true, true,
                                     true, true, true, true, true, true, true};

namespace {

// The toolkit's user configuration folder in its classic layout is the home folder: $HOME,
// or the password database's entry when the variable is unset.
std::string home_directory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

// The value of `key` as the file holds it, shortened for a log line; a null character is shown
// as "\0", so that the line stays one text.
std::string shown_value(const ptree& tree, const std::string& key) {
  std::string text = tree.get<std::string>(key, "");
  const std::size_t bytes = text.size();
  if (bytes > 40) text.resize(40);
  std::string shown = with_nulls_shown(text);
  if (bytes > 40) shown += "... (" + std::to_string(bytes) + " bytes)";
  return shown;
}

template <class T>
bool read_key(const ptree& tree, T& field, const std::string& key) {
  try {
    field = tree.get<T>(key);
    return true;
  } catch (const boost::property_tree::ptree_bad_data& e) {
    // The reader's text names only the type: the line says which key, and what it held.
    report_key_error(std::string(e.what()) + " (" + key + "=" + shown_value(tree, key) + ")");
    return false;
  } catch (const std::exception& e) {
    report_key_error(e.what());
    return false;
  }
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The INI reader's own grammar (comment lines starting with ";" or "#", "[section]" lines,
// "key=value" lines, blanks around names and values dropped), with one difference: a file
// edited by hand often names a section twice or gives a key again, and the INI reader refuses
// such a file whole, which would cost the user every other value in it. Here a repeated
// section continues the first one and a repeated key takes its last value; both are logged.
void parse_ini_text(std::string_view text, const std::string& path, ptree& tree) {
  using boost::property_tree::ini_parser::ini_parser_error;
  ptree parsed;
  ptree* section = nullptr;
  std::string section_name;
  unsigned long line_number = 0;
  const auto again = [&path](unsigned long line) {
    return " appears again in " + path + " at line " + std::to_string(line);
  };
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimmed(text.substr(start, end - start));
    start = end + 1;
    ++line_number;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) throw ini_parser_error("unmatched '['", path, line_number);
      section_name = std::string(trimmed(line.substr(1, close - 1)));
      const auto found = parsed.find(section_name);
      if (found != parsed.not_found()) {
        log_line("[HELPER] The section [" + section_name + "]" + again(line_number) +
                     "; its keys are read with those of the first one",
                 33);
        section = &found->second;
      } else {
        section = &parsed.push_back({section_name, ptree()})->second;
      }
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      throw ini_parser_error("'=' character not found in line", path, line_number);
    if (equals == 0) throw ini_parser_error("key expected", path, line_number);
    const std::string key(trimmed(line.substr(0, equals)));
    std::string value(trimmed(line.substr(equals + 1)));
    ptree& container = section ? *section : parsed;
    const auto found = container.find(key);
    if (found != container.not_found()) {
      log_line("[HELPER] The key " + (section ? section_name + "." : std::string()) + key + again(line_number) +
                   "; the last value is used",
               33);
      found->second.data() = std::move(value);
    } else {
      container.push_back({key, ptree(std::move(value))});
    }
  }
  tree.swap(parsed);
}

// Reads `key` into `field`; a value that `allowed` refuses is replaced by `fallback` and
// reported, as are a missing key and a text that does not convert (those keep `field`).
template <class T, class Allowed>
void read_checked_key(const ptree& tree, T& field, const std::string& key, const T& fallback,
                      Allowed allowed) {
  T value = field;
  if (!read_key(tree, value, key)) return;
  if (allowed(value)) {
    field = std::move(value);
    return;
  }
  log_line("[HELPER] A value in the configuration file is out of range, the default will be "
           "used: " + key + "=" + shown_value(tree, key),
           35);
  field = fallback;
}

// A rule for a choice stored by its index.
auto choice_in(std::size_t count) {
  return [count](int32_t index) { return choice_allowed(index, count); };
}

// The file `path` names once a symbolic link in its place, and every link that one leads to,
// is followed (a link's relative target is taken from the link's folder); `path` itself when
// it is no link. A link that
// points nowhere names the file it points at. Throws std::runtime_error, errno ELOOP, on a
// chain of links that does not end.
std::string link_target(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path file = path;
  for (int links = 0; links < 40; ++links) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(file, error))) return file.string();
    const fs::path target = fs::read_symlink(file, error);
    if (error) return file.string();  // gone meanwhile: written as a file of its own
    file = target.is_absolute() ? target : file.parent_path() / target;
  }
  errno = ELOOP;
  throw std::runtime_error("Too many symbolic links lead to " + path);
}

// Writes all of `data` to `fd`, retrying short writes.
bool write_all(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Gives the temporary file `fd` the owner, group and mode of `replaced`, the file `file` that
// it is to replace, as far as the process may: one that is not root may keep the group (one of
// its own) but not give the file to another owner, and some file systems keep no owners or
// modes at all. What is not kept is logged and the settings are saved all the same; a call
// that would change nothing is not made, so that such a file system costs no line at every
// save. errno is left as it was.
void take_attributes(int fd, const struct stat& replaced, const std::string& file) {
  const int saved = errno;
  struct stat made {};
  const bool known = ::fstat(fd, &made) == 0;
  const bool owner_differs = !known || made.st_uid != replaced.st_uid;
  const bool group_differs = !known || made.st_gid != replaced.st_gid;
  const auto not_kept = [&](const std::string& what, int error) {
    log_line("[HELPER] The new " + file + " does not keep the " + what + " of the file it replaces: " +
                 std::strerror(error),
             33);
  };
  // The owner before the mode: a change of owner may clear the set-user and set-group bits.
  if ((owner_differs || group_differs) && ::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
    const int error = errno;
    const bool group_kept =
        !group_differs || (owner_differs && ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) == 0);
    not_kept(!owner_differs ? "group" : group_kept ? "owner" : "owner and group", error);
  }
  const mode_t mode = replaced.st_mode & 07777;
  if ((!known || (made.st_mode & 07777) != mode) && ::fchmod(fd, mode) != 0) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", unsigned(mode));
    not_kept(std::string("mode ") + octal, errno);
  }
  errno = saved;
}

}  // namespace

std::string user_home_directory() { return home_directory(); }

std::string config_directory() { return home_directory() + "/.Orvix/"; }

std::string config_file_path(const std::string& name, bool with_extension) {
  return home_directory() + "/.Orvix/" + name + (with_extension ? ".conf" : "");
}

std::string default_data_directory() {
  const std::string path = home_directory() + "/Orvix_DATA";
  log_line("[HELPER] By default, data will be saved to: " + path, 37);
  return path;
}

void ensure_config_directory() {
  const std::string folder = home_directory() + "/.Orvix";
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return;
    errno = ENOTDIR;
    throw std::runtime_error("The configuration folder is not a folder: " + folder);
  }
  if (::mkdir(folder.c_str(), 0700) != 0) {
    if (errno == EEXIST) return;  // made by someone else meanwhile: not ours to change
    throw std::runtime_error("Unable to create the configuration folder " + folder);
  }
  // mkdir's mode is narrowed by the umask; the folder is to be exactly owner-only.
  if (::chmod(folder.c_str(), 0700) != 0)
    throw std::runtime_error("Unable to set the permissions of the configuration folder " + folder);
}

void put_text_key(ptree& tree, const std::string& key, const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') clean += c;
  tree.put(key, clean);
}

void write_settings_tree(const ptree& tree, const std::string& path) {
  std::ostringstream out;
  boost::property_tree::ini_parser::write_ini(out, tree);
  const std::string content = out.str();

  // A settings file that is a symbolic link (into a folder of dotfiles, say) stays one: the
  // new file replaces the link's target, written beside it.
  const std::string file = link_target(path);
  // The new file takes the owner, group and mode of the one it replaces (a shared 0644, a
  // group's 0640, say); a file written for the first time keeps the temporary file's
  // owner-only mode.
  struct stat replaced {};
  const bool replaces = ::stat(file.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
  std::string temporary = file + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    throw std::runtime_error("Unable to create a temporary file in the folder " +
                             std::filesystem::path(file).parent_path().string());
  }
  if (replaces) take_attributes(fd, replaced, file);
  bool ok = write_all(fd, content) && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temporary.c_str(), file.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    errno = error;
    throw std::runtime_error("Unable to write the file " + path);
  }
}

std::string normalised_settings_text(std::string text) {
  static constexpr char byte_order_mark[] = "\xEF\xBB\xBF";
  const size_t skip = text.rfind(byte_order_mark, 0) == 0 ? 3 : 0;
  std::string out;
  out.reserve(text.size() - skip);
  for (size_t i = skip; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;  // CR LF is one line end
    }
  }
  return out;
}

void read_settings_tree(const std::string& path, ptree& tree) {
  using boost::property_tree::ini_parser::ini_parser_error;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ini_parser_error("cannot open file", path, 0);
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;  // a folder in place of the file, an I/O error
      ::close(fd);
      errno = error;
      throw ini_parser_error("read error", path, 0);
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  parse_ini_text(normalised_settings_text(std::move(content)), path, tree);
}

std::string keep_unreadable_file(const std::string& path) {
  const int saved = errno;
  std::string kept;
  for (unsigned n = 0; kept.empty(); ++n) {
    const std::string candidate = path + ".bak" + (n ? "." + std::to_string(n) : std::string());
    // Never over an older copy: each damaged file the user had is kept.
    int result = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL) {
      // A file system without the no-replace rename: look first.
      struct stat info {};
      if (::lstat(candidate.c_str(), &info) == 0) continue;
      result = ::rename(path.c_str(), candidate.c_str());
    }
    if (result == 0) {
      kept = candidate;
    } else if (errno != EEXIST) {
      log_line("[HELPER] Unable to keep the unreadable file " + path + " aside: " + std::strerror(errno), 31);
      break;
    }
  }
  if (!kept.empty()) log_line("[HELPER] The unreadable file " + path + " has been kept as " + kept, 33);
  errno = saved;
  return kept;
}

std::string settings_errno_text() { return errno != 0 ? errno_text() : std::string(); }

bool read_string_key(const ptree& tree, std::string& field, const std::string& key) {
  return read_key(tree, field, key);
}
bool read_int_key(const ptree& tree, int32_t& field, const std::string& key) {
  return read_key(tree, field, key);
}
bool read_double_key(const ptree& tree, double& field, const std::string& key) {
  return read_key(tree, field, key);
}
bool read_bool_key(const ptree& tree, bool& field, const std::string& key) {
  return read_key(tree, field, key);
}

void report_key_error(const std::string& text) {
  log_line("[HELPER] Error processing a specific key in the configuration file, a default value "
           "will be used: " + text,
           37);
}

void save_main_settings(User_Settings& s, const Monitor_Settings& m, const Window_Settings& w) {
  try {
    errno = 0;
    ensure_config_directory();
    s.fix_timeouts = false;
    s.startup_size = false;

    // The order of the stores is the order of the file: sections appear where their first
    // key is stored, so General.preview_screen_mode ends the General section.
    ptree tree;
    auto text = [&](const char* key, const std::string& v) { put_text_key(tree, key, v); };
    auto integer = [&](const char* key, int32_t v) { tree.put(key, v); };
    auto real = [&](const char* key, double v) { tree.put(key, v); };
    auto flag = [&](const char* key, bool v) { tree.put(key, v); };

    text("Filename_Parameters.path", s.path);
    text("Filename_Parameters.prefix", s.prefix);
    text("Filename_Parameters.extension", s.extension);
    integer("Filename_Parameters.index", s.index);
    integer("Filename_Parameters.snapshot_index", s.snapshot_index);
    flag("Capture_Parameters.timestamp_toggle", s.timestamp_toggle);
    flag("Capture_Parameters.timestamp_std", s.timestamp_std);
    flag("Capture_Parameters.timestamp_adv", s.timestamp_adv);
    integer("Capture_Parameters.save_options_16bit", s.save_options_16bit);
    integer("Capture_Parameters.save_options_8bit", s.save_options_8bit);
    integer("Capture_Parameters.save_16bit_map", s.save_16bit_map);
    flag("Capture_Parameters.save_directory_toggle", s.save_directory_toggle);
    integer("Capture_Parameters.save_directory_option", s.save_directory_option);
    integer("Capture_Parameters.dslr_save", s.dslr_save);
    integer("Capture_Parameters.run_duration_opt", s.run_duration_opt);
    integer("Capture_Parameters.run_duration_frames", s.run_duration_frames);
    integer("Capture_Parameters.run_duration_min", s.run_duration_min);
    integer("Capture_Parameters.run_duration_sec", s.run_duration_sec);
    integer("Capture_Parameters.run_duration_tlaps_frames", s.run_duration_tlaps_frames);
    integer("Capture_Parameters.run_duration_tlaps_min", s.run_duration_tlaps_min);
    real("Capture_Parameters.run_duration_tlaps_sec", s.run_duration_tlaps_sec);
    integer("Capture_Parameters.bulb_time", s.bulb_time);
    integer("Capture_Parameters.calibration_frame_format", s.calibration_frame_format);
    integer("Capture_Parameters.snapshot_format", s.snapshot_format);
    text("Metadata_SER.camera_name", s.camera_name);
    text("Metadata_SER.observer_name", s.observer_name);
    text("Metadata_SER.telescope_name", s.telescope_name);
    flag("Metadata_SER.ser_time_stamps", s.ser_time_stamps);
    integer("Metadata_FITS.file_extension", s.file_extension);
    integer("Metadata_FITS.fits_colour_type", s.fits_colour_type);
    flag("Connection_Monitor.primary_state", m.primary_state);
    flag("Connection_Monitor.timeout_adaptive", m.timeout_adaptive);
    integer("Connection_Monitor.timeout_long", m.timeout_long);
    integer("Connection_Monitor.timeout_short", m.timeout_short);
    integer("Connection_Monitor.timeout_connection", m.timeout_connection);
    integer("Connection_Monitor.timeout_frame_count", m.timeout_frame_count);
    integer("v4l2_buffers.buffer_count", w.v4l2_buffer_count);
    flag("v4l2_buffers.buffer_save", w.v4l2_buffer_save);
    integer("General.avi_frame_rate", s.avi_frame_rate);
    integer("General.start_size_x", s.start_size_x);
    integer("General.start_size_y", s.start_size_y);
    flag("General.start_maximised", s.start_maximised);
    flag("General.start_size_auto", s.start_size_auto);
    flag("General.auto_ctrl_group", s.auto_ctrl_group);
    flag("General.hvx_mgs", notice_flags[2]);
    flag("General.ktr_msg", notice_flags[1]);
    flag("General.dfk_msg", notice_flags[3]);
    flag("General.roi_msg", notice_flags[4]);
    flag("General.rgb24_msg", notice_flags[7]);
    flag("General.save_msg", notice_flags[5]);
    flag("General.dslr_auto_warning", notice_flags[10]);
    flag("General.uvc_con_warning", notice_flags[11]);
    flag("General.debayer_msg", notice_flags[8]);
    flag("General.picam_msg", notice_flags[12]);
    flag("General.short_exp_save_warning", notice_flags[9]);
    flag("General.deprecated_warning", notice_flags[13]);
    flag("General.panning_change_msg", notice_flags[14]);
    integer("General.control_area_size_x", s.control_area_size_x);
    integer("General.control_gl_pan_speed", s.control_gl_pan_speed);
    flag("General.control_gl_pan_mode", s.control_gl_pan_mode);
    flag("General.version_check", s.version_check);
    integer("General.font_size", s.font_size);
    flag("General.display_units", s.display_units);
    integer("Saturation_Markers.colour_red", s.saturation_colour_red);
    integer("Saturation_Markers.colour_green", s.saturation_colour_green);
    integer("Saturation_Markers.colour_blue", s.saturation_colour_blue);
    integer("Reticle.colour_red", s.reticle_colour_red);
    integer("Reticle.colour_green", s.reticle_colour_green);
    integer("Reticle.colour_blue", s.reticle_colour_blue);
    integer("Reticle.type", s.type);
    flag("FirstRun.fix_timeouts", s.fix_timeouts);
    flag("FirstRun.startup_size", s.startup_size);
    integer("General.preview_screen_mode", w.preview_mode.load());

    write_settings_tree(tree, config_file_path("orvix_settings", true));
    log_line("[HELPER] Successfully written the main configuration", 37);
  } catch (const std::exception& e) {
    const std::string reason = settings_errno_text();
    log_line("[HELPER] Error writing main configuration: " + std::string(e.what()) + " (" + reason + ")", 31);
    throw;
  }
}

void load_main_settings(User_Settings& s, Monitor_Settings& m, Window_Settings& w) {
  const std::string file = config_file_path("orvix_settings", true);
  ptree tree;
  try {
    errno = 0;
    read_settings_tree(file, tree);
  } catch (const std::exception& e) {
    const int error = errno;
    const std::string reason = settings_errno_text();
    s.path = default_data_directory();
    log_line("[HELPER] Error reading main configuration: " + std::string(e.what()) + " (" + reason + ")", 31);
    errno = error;
    if (error == ENOENT) throw;  // no file (or no folder) yet: a first start
    // The file is there: the defaults that the caller goes on with must not be written over it.
    std::string kept = keep_unreadable_file(file);
    throw Settings_File_Unreadable(e.what(), std::move(kept));
  }

  try {
    s.path = tree.get<std::string>("Filename_Parameters.path");
  } catch (const std::exception& e) {
    s.path = default_data_directory();
    report_key_error(e.what());
  }
  if (s.path.empty()) s.path = default_data_directory();

  const User_Settings d;
  const Monitor_Settings dm;
  const Window_Settings dw;
  read_checked_key(tree, s.prefix, "Filename_Parameters.prefix", d.prefix,
                   [](const std::string& v) { return object_name_allowed(v); });
  read_string_key(tree, s.extension, "Filename_Parameters.extension");
  read_checked_key(tree, s.index, "Filename_Parameters.index", d.index, file_index_allowed);
  read_checked_key(tree, s.snapshot_index, "Filename_Parameters.snapshot_index", d.snapshot_index,
                   [](int32_t v) { return v >= 0; });
  read_bool_key(tree, s.timestamp_toggle, "Capture_Parameters.timestamp_toggle");
  read_bool_key(tree, s.timestamp_std, "Capture_Parameters.timestamp_std");
  read_bool_key(tree, s.timestamp_adv, "Capture_Parameters.timestamp_adv");
  read_int_key(tree, s.save_options_16bit, "Capture_Parameters.save_options_16bit");
  read_int_key(tree, s.save_options_8bit, "Capture_Parameters.save_options_8bit");
  read_int_key(tree, s.save_16bit_map, "Capture_Parameters.save_16bit_map");
  read_bool_key(tree, s.save_directory_toggle, "Capture_Parameters.save_directory_toggle");
  read_checked_key(tree, s.save_directory_option, "Capture_Parameters.save_directory_option",
                   d.save_directory_option, choice_in(folder_naming_choices.size()));
  read_int_key(tree, s.dslr_save, "Capture_Parameters.dslr_save");
  read_checked_key(tree, s.run_duration_opt, "Capture_Parameters.run_duration_opt", d.run_duration_opt,
                   choice_in(capture_mode_count));
  read_checked_key(tree, s.run_duration_frames, "Capture_Parameters.run_duration_frames",
                   d.run_duration_frames, frame_count_allowed);
  read_checked_key(tree, s.run_duration_min, "Capture_Parameters.run_duration_min", d.run_duration_min,
                   run_duration_part_allowed);
  read_checked_key(tree, s.run_duration_sec, "Capture_Parameters.run_duration_sec", d.run_duration_sec,
                   run_duration_part_allowed);
  read_checked_key(tree, s.run_duration_tlaps_frames, "Capture_Parameters.run_duration_tlaps_frames",
                   d.run_duration_tlaps_frames, frame_count_allowed);
  read_checked_key(tree, s.run_duration_tlaps_min, "Capture_Parameters.run_duration_tlaps_min",
                   d.run_duration_tlaps_min, run_duration_part_allowed);
  read_checked_key(tree, s.run_duration_tlaps_sec, "Capture_Parameters.run_duration_tlaps_sec",
                   d.run_duration_tlaps_sec, run_duration_part_allowed);
  read_int_key(tree, s.bulb_time, "Capture_Parameters.bulb_time");
  read_int_key(tree, s.calibration_frame_format, "Capture_Parameters.calibration_frame_format");
  read_checked_key(tree, s.snapshot_format, "Capture_Parameters.snapshot_format", d.snapshot_format,
                   snapshot_format_allowed);
  const auto ser_text = [](const std::string& v) { return ser_header_text_allowed(v); };
  read_checked_key(tree, s.camera_name, "Metadata_SER.camera_name", d.camera_name, ser_text);
  read_checked_key(tree, s.observer_name, "Metadata_SER.observer_name", d.observer_name, ser_text);
  read_checked_key(tree, s.telescope_name, "Metadata_SER.telescope_name", d.telescope_name, ser_text);
  read_bool_key(tree, s.ser_time_stamps, "Metadata_SER.ser_time_stamps");
  read_checked_key(tree, s.file_extension, "Metadata_FITS.file_extension", d.file_extension,
                   choice_in(fits_extension_choices.size()));
  read_checked_key(tree, s.fits_colour_type, "Metadata_FITS.fits_colour_type", d.fits_colour_type,
                   choice_in(fits_colour_choices.size()));
  read_bool_key(tree, m.primary_state, "Connection_Monitor.primary_state");
  read_bool_key(tree, m.timeout_adaptive, "Connection_Monitor.timeout_adaptive");
  const auto monitor_timeout = [](int32_t v) { return timeout_allowed(v, false); };
  read_checked_key(tree, m.timeout_long, "Connection_Monitor.timeout_long", dm.timeout_long, monitor_timeout);
  read_checked_key(tree, m.timeout_short, "Connection_Monitor.timeout_short", dm.timeout_short, monitor_timeout);
  read_checked_key(tree, m.timeout_connection, "Connection_Monitor.timeout_connection",
                   dm.timeout_connection, [](int32_t v) { return timeout_allowed(v, true); });
  read_checked_key(tree, m.timeout_frame_count, "Connection_Monitor.timeout_frame_count",
                   dm.timeout_frame_count, monitor_timeout);
  read_checked_key(tree, w.v4l2_buffer_count, "v4l2_buffers.buffer_count", dw.v4l2_buffer_count,
                   v4l2_buffer_count_allowed);
  read_bool_key(tree, w.v4l2_buffer_save, "v4l2_buffers.buffer_save");
  read_checked_key(tree, s.avi_frame_rate, "General.avi_frame_rate", d.avi_frame_rate,
                   avi_frame_rate_allowed);
  read_int_key(tree, s.start_size_x, "General.start_size_x");
  read_int_key(tree, s.start_size_y, "General.start_size_y");
  read_bool_key(tree, s.start_maximised, "General.start_maximised");
  read_bool_key(tree, s.start_size_auto, "General.start_size_auto");
  read_bool_key(tree, s.auto_ctrl_group, "General.auto_ctrl_group");
  read_bool_key(tree, notice_flags[2], "General.hvx_mgs");
  read_bool_key(tree, notice_flags[1], "General.ktr_msg");
  read_bool_key(tree, notice_flags[3], "General.dfk_msg");
  read_bool_key(tree, notice_flags[4], "General.roi_msg");
  read_bool_key(tree, notice_flags[7], "General.rgb24_msg");
  read_bool_key(tree, notice_flags[5], "General.save_msg");
  read_bool_key(tree, notice_flags[10], "General.dslr_auto_warning");
  read_bool_key(tree, notice_flags[11], "General.uvc_con_warning");
  read_bool_key(tree, notice_flags[8], "General.debayer_msg");
  read_bool_key(tree, notice_flags[12], "General.picam_msg");
  read_bool_key(tree, notice_flags[9], "General.short_exp_save_warning");
  read_bool_key(tree, notice_flags[13], "General.deprecated_warning");
  read_bool_key(tree, notice_flags[14], "General.panning_change_msg");
  read_bool_key(tree, s.version_check, "General.version_check");
  read_bool_key(tree, s.display_units, "General.display_units");
  read_bool_key(tree, s.control_gl_pan_mode, "General.control_gl_pan_mode");
  read_int_key(tree, s.font_size, "General.font_size");
  read_int_key(tree, s.control_area_size_x, "General.control_area_size_x");
  read_int_key(tree, s.control_gl_pan_speed, "General.control_gl_pan_speed");
  read_int_key(tree, s.saturation_colour_red, "Saturation_Markers.colour_red");
  read_int_key(tree, s.saturation_colour_green, "Saturation_Markers.colour_green");
  read_int_key(tree, s.saturation_colour_blue, "Saturation_Markers.colour_blue");
  read_int_key(tree, s.reticle_colour_red, "Reticle.colour_red");
  read_int_key(tree, s.reticle_colour_green, "Reticle.colour_green");
  read_int_key(tree, s.reticle_colour_blue, "Reticle.colour_blue");
  read_int_key(tree, s.type, "Reticle.type");

  // Taken as unsigned, so that negative values become 1 as well.
  if (static_cast<uint32_t>(s.save_16bit_map) > 1) s.save_16bit_map = 1;

  // Older versions stored connection-monitor time-outs too short for slow cameras; the first
  // load of such a file raises them once (every write stores the flag false).
  read_bool_key(tree, s.fix_timeouts, "FirstRun.fix_timeouts");
  if (s.fix_timeouts) {
    if (m.timeout_long <= 10) m.timeout_long = 20;
    if (m.timeout_short < 6) m.timeout_short = 8;
    log_line("[HELPER] Increased connection monitor default timeouts, long is now 20, short is now 8", 37);
  }
  read_bool_key(tree, s.startup_size, "FirstRun.startup_size");
  if (s.startup_size) {
    s.start_maximised = true;
    s.start_size_auto = true;
  }

  int32_t preview_mode = w.preview_mode.load();
  read_int_key(tree, preview_mode, "General.preview_screen_mode");
  w.preview_mode.exchange(preview_mode);

  log_line("[HELPER] Successfully read the main configuration", 37);
}
