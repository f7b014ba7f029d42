#pragma once
// The store of the user's capture profiles: the SQLite file "ovx_profiles.db" in the settings
// folder. A profile is a named row in each of three tables (camera identity, camera controls,
// program functions); a fourth table remembers the current profile's name. Names compare
// without regard to the case of ASCII letters.
//
// Every operation runs on the GUI thread, goes to the file (nothing is cached) and throws a
// std::runtime_error carrying a text when it fails. Each operation is one transaction: it
// happens whole or not at all. A file that is not a readable database is never changed.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;
struct Capture_State;

// One control's range as the main window keeps it: -9999 in a field means never set.
struct Profile_Control_Range {
  int32_t minimum = -9999;
  int32_t maximum = -9999;
  int32_t initial = -9999;
};

// Entries of the range table, indexed by generic control number 0 to 17.
constexpr int profile_range_count = 18;
// The supported-flag array is indexed by generic control number; the store reads up to 47.
constexpr int profile_supported_count = 48;

class profiles_db {
 public:
  // Opens (or creates) config_directory() + "ovx_profiles.db" and makes sure every table and
  // column exists. Another program's database is refused and left as it is.
  profiles_db();
  // Opens the store at another path (tests, tools).
  explicit profiles_db(const std::string& path);
  ~profiles_db();
  profiles_db(const profiles_db&) = delete;
  profiles_db& operator=(const profiles_db&) = delete;

  // Ends the connection; harmless when already closed.
  void close();

  static std::string default_path();

  void insert_profile(const std::string& name);
  // Throws when no profile has the old name.
  void rename_profile(const std::string& old_name, const std::string& new_name);
  void delete_profile(const std::string& name);
  void write_current_profile(const std::string& name);
  // Empty when no current profile is stored.
  std::string read_current_profile();
  void list_profile_names(std::vector<std::string>& names);

  void update_primary_values(const std::string& camera_name, const std::string& pixel_format,
                             uint16_t width, uint16_t height, const std::string& name);
  // supported: profile_supported_count flags; ranges: profile_range_count entries;
  // exposure_range: minimum and maximum in the camera's units.
  void update_camera_values(const Capture_State& state, const uint8_t* supported,
                            const Profile_Control_Range* ranges, const int64_t* exposure_range,
                            const std::string& name);
  void update_function_values(const Capture_State& state, const uint8_t* supported,
                              bool format_16bit, const std::string& name);

  // Outputs keep what the caller passed when the profile or a column holds nothing.
  void read_primary_values(std::string& camera_name, std::string& pixel_format, uint16_t& width,
                           uint16_t& height, const std::string& name);
  // Each appends the profile's numbers group by group; a group with a missing value (stored
  // by an older version, or never stored) is left out whole.
  void read_auto_values(std::vector<int32_t>& values, const std::string& name);
  void read_exposure_values(std::vector<int64_t>& values, const std::string& name);
  void read_camera_values(std::vector<int32_t>& values, const std::string& name);
  void read_function_values(std::vector<int32_t>& values, const std::string& name);
  void read_software_control_values(std::vector<int32_t>& values, const std::string& name);
  void read_preview_values(std::vector<int32_t>& values, const std::string& name);

  // Runs `work` (calls of this store) as one transaction: all of it is kept, or on an
  // exception none of it, and the exception passes on.
  void run_in_transaction(const std::function<void()>& work);

  // Logs "[PROFILE_DATABASE] Database error: " + text in the error colour and throws it.
  [[noreturn]] static void raise_error(const std::string& text);

 private:
  class Statement;
  class Transaction;

  void open(const std::string& path);
  // Refuses (before anything is written) a file holding tables, views, triggers or indexes
  // that are not the store's, or a store table with columns no version of the store made.
  void refuse_foreign_file(const std::string& path);
  void create_schema();
  std::vector<std::string> column_names(const char* table);
  sqlite3* connection();
  // Reads `groups` (column prefixes, each with `suffixes`) of the profile's row into `out`.
  void read_groups(const char* table, const std::vector<const char*>& groups,
                   const std::vector<const char*>& suffixes, std::vector<int64_t>& out,
                   const std::string& name);
  void read_groups_32(const char* table, const std::vector<const char*>& groups,
                      const std::vector<const char*>& suffixes, std::vector<int32_t>& out,
                      const std::string& name);

  sqlite3* db_ = nullptr;
  int transaction_depth_ = 0;
};
