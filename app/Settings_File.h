#pragma once
// The configuration folder ($HOME/.Orvix), its path rule, and the main settings file
// "orvix_settings.conf" (INI, 73 keys in 10 sections). All of it runs on the GUI thread.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include <boost/property_tree/ptree_fwd.hpp>

struct User_Settings;
struct Monitor_Settings;
struct Window_Settings;

// One flag per once-only informational notice, true while the notice is still to be shown.
// Process-wide; read and written on the GUI thread only. Entries 1 to 14 except 6 are stored
// in the main settings file; entry 0 lasts until the program ends.
extern std::array<bool, 15> notice_flags;

// The user's home folder: $HOME, or the password database's entry when it is unset or empty.
std::string user_home_directory();
// Home folder + "/.Orvix/" (with the trailing slash). Does not create the folder.
std::string config_directory();
// Home folder + "/.Orvix/" + name, followed by ".conf" when `with_extension` is true.
std::string config_file_path(const std::string& name, bool with_extension);
// Home folder + "/Orvix_DATA"; logs the choice. Does not create the folder.
std::string default_data_directory();

// Creates the configuration folder with mode 0700 when it does not exist; an existing folder
// is left as it is. Throws std::runtime_error when it cannot be created.
void ensure_config_directory();

// Writes the main settings file (through a temporary file in the same folder, then a rename;
// a settings file that is a symbolic link is kept, its target written as `write_settings_tree` says).
// Clears the two FirstRun flags of `settings` first. Logs and rethrows on failure.
void save_main_settings(User_Settings& settings, const Monitor_Settings& monitor,
                        const Window_Settings& window);
// Thrown by `load_main_settings` when the settings file is there but cannot be read or parsed
// (rather than missing, as on a first start). The file has been moved aside, to `kept_as`, so
// that the defaults written later do not replace what the user had; `kept_as` is empty when it
// could not be moved.
class Settings_File_Unreadable : public std::runtime_error {
 public:
  Settings_File_Unreadable(const std::string& what, std::string kept_as)
      : std::runtime_error(what), kept_as_(std::move(kept_as)) {}
  const std::string& kept_as() const { return kept_as_; }

 private:
  std::string kept_as_;
};

// Reads the main settings file key by key; a missing or unconvertible key leaves its field as
// it was and is reported, and a value the option dialogs would refuse is replaced by the
// field's default and reported. When the file cannot be opened or parsed, sets
// `settings.path` to the default data folder, logs and rethrows: the reader's error when there
// is no file, Settings_File_Unreadable when there is one.
void load_main_settings(User_Settings& settings, Monitor_Settings& monitor, Window_Settings& window);

// Reads an INI settings file into `tree` whatever its line ends (LF, CRLF or a lone CR) and
// with a UTF-8 byte-order mark skipped, so that a file saved by another editor keeps its
// values. A section named twice is read as one, and a key given twice takes its last value;
// each repetition is logged. Throws the INI reader's error (naming the file and line) when the
// file cannot be opened or read, or holds a line that is no section, key or comment; errno
// then holds the failing call's value (a parse error leaves it as it was).
void read_settings_tree(const std::string& path, boost::property_tree::ptree& tree);
// Moves a settings file that cannot be read out of the way, to `path` + ".bak" or, when that
// is taken, ".bak.1", ".bak.2" and so on, and logs where it went. Returns the new path, or the
// empty text (logged) when it cannot be moved. errno is left as it was.
std::string keep_unreadable_file(const std::string& path);
// The same clean-up of a text already read: the mark removed, every line end made LF.
std::string normalised_settings_text(std::string text);

// Key readers: look the dotted key up and convert it into `field`. On a missing key or a text
// that does not convert, `field` keeps its value, the reason is reported through
// `report_key_error` and the result is false. They never throw.
bool read_string_key(const boost::property_tree::ptree& tree, std::string& field, const std::string& key);
bool read_int_key(const boost::property_tree::ptree& tree, int32_t& field, const std::string& key);
bool read_double_key(const boost::property_tree::ptree& tree, double& field, const std::string& key);
bool read_bool_key(const boost::property_tree::ptree& tree, bool& field, const std::string& key);
void report_key_error(const std::string& text);

// Stores a text under `key` with every CR and LF removed: a line break inside a value would
// make the whole INI file unreadable at the next start.
void put_text_key(boost::property_tree::ptree& tree, const std::string& key, const std::string& text);
// Writes `tree` as INI to `path` through a temporary file in the same folder and a rename, so
// that a crash mid-write leaves the old file whole. When `path` is a symbolic link, the file it
// leads to is written so, beside that file, and the link is kept. The file replaced keeps its
// owner, group and mode as far as the process and the file system allow (what they do not is
// logged, and the file is written all the same); a new one is owner-only. Throws
// std::runtime_error on failure with errno left at the failing call's value; a temporary file
// that cannot be made is reported with its folder.
void write_settings_tree(const boost::property_tree::ptree& tree, const std::string& path);
// The text for the parentheses of the settings error lines: `errno_text` when errno is set,
// empty otherwise.
std::string settings_errno_text();
