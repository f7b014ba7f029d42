/*
 * Keeps camera profiles in an SQLite file. A profile is one row under the same name in each of
 * three tables, and a fourth table holds the name of the current profile. Opening checks that the
 * file is intact and belongs to this store, then adds the tables and columns it lacks, all driven
 * by one table plan. The methods build their SQL from that plan's names and run it through
 * Statement, and the ones that change several tables wrap it in a Transaction, which can nest.
 * Values are written with UPDATE, so insert_profile must come first; the group readers return flat
 * lists of numbers in groups. Failures found here go through raise_error, which logs and throws.
 */
#include "ui/profiles/profiles_db.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <utility>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Settings_File.h"

namespace {

// The plan, the profile loop and the queries share these pointers. rename_profile compares a table
// by address with primary_table, so profile_tables must hold this very pointer and not a second
// literal with the same text.
constexpr const char* primary_table = "OVX_PROFILES_PRIMARY";
constexpr const char* camera_table = "OVX_PROFILES_CAMERA";
constexpr const char* functions_table = "OVX_PROFILES_FUNCTIONS";
constexpr const char* current_table = "OVX_PROFILES_CURRENT";
constexpr const char* key_column = "PROFILE_NAME";
constexpr const char* current_column = "PROFILE_CURRENT";

constexpr const char* duplicate_text =
    "The record already exists in the database, please choose a different name.";
constexpr const char* foreign_file_text =
    "The file is not a profile database: it holds data of another program and was left unchanged";

// The tables that hold one row per profile. The primary table comes first, so rename_profile
// notices an unknown name before it touches the other two. The current-profile table is left out
// because its row is no profile.
const char* const profile_tables[] = {primary_table, camera_table, functions_table};

// The name is an owned string because most names are put together from a prefix and a suffix; the
// type is a literal and needs no owner.
struct Column {
  std::string name;
  const char* type;
};

// The value columns of each table, in the order they are added.
std::vector<Column> primary_columns() {
  return {{"CAMERA_NAME", "TEXT"}, {"PIXEL_FORMAT", "TEXT"}, {"WIDTH", "INT"}, {"HEIGHT", "INT"}};
}

// Adds one column per suffix, so "GAIN" with "_VALUE" and "_ID" gives GAIN_VALUE and GAIN_ID. INT
// is only an affinity in SQLite: a number with a fraction put into such a column keeps its
// fraction.
void add_group(std::vector<Column>& columns, const char* prefix,
               std::initializer_list<const char*> suffixes) {
  for (const char* suffix : suffixes) columns.push_back({std::string(prefix) + suffix, "INT"});
}

// 13 groups of five columns and 3 automatic modes of three make 74 columns, the same 74 that
// update_camera_values sets. A control added here needs its entry there and in the matching reader
// too.
std::vector<Column> camera_columns() {
  std::vector<Column> c;
  for (const char* p : {"EXPOSURE", "GAIN", "GAMMA", "BRIGHTNESS", "CONTRAST", "SHARPNESS",
                        "SATURATION", "HUE", "BLACK_LEVEL", "WB_GENERAL", "WB_RED", "WB_GREEN",
                        "WB_BLUE"})
    add_group(c, p, {"_VALUE", "_ID", "_SUPT", "_MIN", "_MAX"});
  for (const char* p : {"AUTO_EXPOSURE", "AUTO_GAIN", "AUTO_WB"})
    add_group(c, p, {"_VALUE", "_ID", "_SUPT"});
  return c;
}

// 47 columns in all: 11 groups of three and 7 of two. The groups without _SUPT are those for which
// update_function_values passes a null support pointer, and they are read with two suffixes only.
std::vector<Column> function_columns() {
  std::vector<Column> c;
  for (const char* p : {"GREYSCALE_TRANSFORM", "BIT_MAPPING", "USB_BANDWIDTH", "USB_SPEED",
                        "DEBAYER_ALGORITHM", "DEBAYER_MODE", "BAYER_PATTERN"})
    add_group(c, p, {"_VALUE", "_ID", "_SUPT"});
  for (const char* p : {"SOFTWARE_CTRL_ACTIVE", "SOFTWARE_CTRL_SAVE", "SOFTWARE_CTRL_GAIN",
                        "SOFTWARE_CTRL_GAMMA", "SOFTWARE_CTRL_BRIGHTNESS",
                        "SOFTWARE_CTRL_CONTRAST"})
    add_group(c, p, {"_VALUE", "_ID"});
  // The spelling BIN16_TRAMSFORM is part of the file format. Correcting it would make the column
  // in existing files an unknown one, and refuse_foreign_file would then reject those files.
  for (const char* p : {"FLIP", "BIN16_TRAMSFORM", "BIN16_BRIGHT", "BIN16_COEF"})
    add_group(c, p, {"_VALUE", "_ID", "_SUPT"});
  add_group(c, "PREVIEW_PERFORMANCE", {"_VALUE", "_ID"});
  return c;
}

// A table's key column is kept apart from its value columns because CREATE TABLE makes the key,
// while the value columns are added one at a time afterwards.
struct Table_Plan {
  const char* table;
  const char* key;
  std::vector<Column> columns;
};

// The store's tables with their key and value columns, in the order they are made.
const std::vector<Table_Plan>& table_plan() {
  // Built once on first use. Both the ownership check and the schema creation read it, so columns
  // may be added to a list, but taking one out or renaming it makes files that already have it
  // count as foreign.
  static const std::vector<Table_Plan> plan{{primary_table, key_column, primary_columns()},
                                            {camera_table, key_column, camera_columns()},
                                            {functions_table, key_column, function_columns()},
                                            {current_table, current_column, {}}};
  // The current-profile table has no value columns; its key column alone holds the name.
  return plan;
}

// SQLite ignores ASCII case in table and column names, so the comparison does too. The sizes are
// compared first because strncasecmp looks at no more than the given length and would accept a
// longer name with the same beginning.
bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// A value stored as a number (or as the decimal text of one) to a whole number; a fraction is
// dropped. False for anything else.
bool stored_number(sqlite3_stmt* s, int column, int64_t& out) {
  // The type is asked before the value is read, since reading a column as another type can convert
  // it. Integers are taken directly, without a detour through a double.
  switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER: out = sqlite3_column_int64(s, column); return true;
    case SQLITE_FLOAT: {
      const double d = std::trunc(sqlite3_column_double(s, column));
      // The bounds lie just inside the int64_t range of about 9.223e18, because casting a double
      // outside that range is undefined behaviour.
      if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return false;
      out = static_cast<int64_t>(d);
      return true;
    }
    case SQLITE_TEXT: {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
      if (!text || !*text) return false;
      char* end = nullptr;
      // strtod sets errno on overflow but does not clear it, so a leftover value from an earlier
      // call would be taken for a failure.
      errno = 0;
      const double d = std::strtod(text, &end);
      // The whole text must be a number: "12.7" gives 12, while "12px" stops at the p and is
      // refused.
      if (*end != '\0' || errno != 0 || !std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return false;
      out = static_cast<int64_t>(std::trunc(d));
      return true;
    }
    // NULL and blobs. Callers that allow NULL test for it before they call.
    default: return false;
  }
}

}  // namespace

// ---- Statement: one prepared statement, finalised on scope exit ----

class profiles_db::Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s_, nullptr) != SQLITE_OK) {
      // The message is copied before the finalise call, which may replace it. The finalise is
      // needed here because the destructor does not run for an object whose constructor throws.
      const std::string text = sqlite3_errmsg(db);
      sqlite3_finalize(s_);
      raise_error(text);
    }
  }
  ~Statement() { sqlite3_finalize(s_); }
  // Two copies would finalise the same statement twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& text(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes the engine take its own copy, so a temporary string may be passed.
    // Parameter indexes start at 1, and the returned reference lets the binds be chained.
    check(sqlite3_bind_text(s_, index, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& integer(int index, int64_t value) {
    check(sqlite3_bind_int64(s_, index, value));
    return *this;
  }
  Statement& real(int index, double value) {
    check(sqlite3_bind_double(s_, index, value));
    return *this;
  }
  // True while a row is there; throws the engine's text (or the duplicate-name text when
  // `duplicate_check` and the key is taken) on failure.
  bool step(bool duplicate_check = false) {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The extended code tells a taken key from other constraint failures such as NOT NULL, which
    // keep the engine's own text.
    const int extended = sqlite3_extended_errcode(db_);
    if (duplicate_check &&
        (extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE))
      raise_error(duplicate_text);
    raise_error(sqlite3_errmsg(db_));
  }
  // For statements whose rows are of no interest; stepping goes on until the engine reports the
  // end, since a single step need not finish the statement.
  void run(bool duplicate_check = false) {
    while (step(duplicate_check)) {
    }
  }
  sqlite3_stmt* get() const { return s_; }

 private:
  void check(int rc) {
    // Bind errors, such as an index the SQL does not have, are thrown as well, so that no
    // statement runs with a parameter silently left NULL.
    if (rc != SQLITE_OK) raise_error(sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

// ---- Transaction: a write transaction, rolled back unless committed ----

class profiles_db::Transaction {
 public:
  explicit Transaction(profiles_db& store) : store_(store) {
    // Inside an enclosing transaction the outer one decides.
    if (store_.transaction_depth_++ == 0) {
      try {
        // IMMEDIATE takes the write lock at once. A wait for the other connection therefore
        // happens here, before any work is done, and not at the first write in the middle of it.
        Statement(store_.connection(), "BEGIN IMMEDIATE").run();
      } catch (...) {
        // The destructor will not run after this throw, so the depth is put back by hand;
        // otherwise later transactions would take themselves for nested ones and never begin.
        --store_.transaction_depth_;
        throw;
      }
      owner_ = true;
    }
  }
  ~Transaction() {
    // Only the outermost object rolls back, and only on a connection that is still open. The
    // result is ignored because a destructor has no good way to report it.
    if (owner_ && !committed_ && store_.db_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    --store_.transaction_depth_;
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit() {
    // A nested commit writes nothing by itself: its changes last only if the outermost one
    // commits. The flag is set after COMMIT has succeeded, so a COMMIT that throws is followed by
    // the rollback in the destructor.
    if (owner_) Statement(store_.connection(), "COMMIT").run();
    committed_ = true;
  }

 private:
  profiles_db& store_;
  bool owner_ = false;
  bool committed_ = false;
};

// ---- Opening and closing ----

std::string profiles_db::default_path() { return config_directory() + "ovx_profiles.db"; }

profiles_db::profiles_db() : profiles_db(default_path()) {}

profiles_db::profiles_db(const std::string& path) {
  // When the constructor throws, the destructor does not run, so a connection that open() has
  // already made must be closed here.
  try {
    open(path);
  } catch (...) {
    close();
    throw;
  }
}

profiles_db::~profiles_db() { close(); }

void profiles_db::close() {
  // The pointer is cleared afterwards, which makes a second call harmless and lets connection()
  // and Transaction see that the store is closed.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void profiles_db::raise_error(const std::string& text) {
  // Logged before it is thrown, so the error leaves a trace even when a caller swallows the
  // exception.
  log_line("[PROFILE_DATABASE] Database error: " + text, 31);
  throw std::runtime_error(text);
}

sqlite3* profiles_db::connection() {
  // Methods fetch the handle here so that use after close() ends in an error and not in a null
  // handle passed to the engine.
  if (!db_) raise_error("The database is closed");
  return db_;
}

void profiles_db::open(const std::string& path) {
  // The order of the steps in this method matters: header, integrity and ownership are checked
  // before create_schema makes the first change to the file.
  if (sqlite3_initialize() != SQLITE_OK) raise_error("Unable to initialise the database engine");
  // The settings folder may not exist yet on a first run; a folder that cannot be made shows
  // up as a file that cannot be opened.
  if (path == default_path()) {
    try {
      ensure_config_directory();
    } catch (const std::exception&) {
    }
  }

  // The engine takes a file shorter than its header for an empty database and would write a
  // new one over it; such a file is somebody's data, not ours to replace.
  struct stat info {};
  // A path that does not exist or an empty file passes, since the engine makes a new database of
  // either.
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    char header[16] = {};
    std::ifstream in(path, std::ios::binary);
    // The 16 bytes compared are the 15 characters of the text and its terminating zero. A file
    // that cannot be opened for reading skips this test and is left to the engine's own open call
    // below.
    if (in && (info.st_size < 100 || !in.read(header, sizeof header) ||
               std::memcmp(header, "SQLite format 3", 16) != 0))
      raise_error(sqlite3_errstr(SQLITE_NOTADB));
  }

  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // The engine usually hands out a handle even when opening fails, and its message is read from
    // there. That handle stays in db_ and is released by close() in the constructor. The log gets
    // the path and the detail, the caller the general text.
    const std::string detail = db_ ? sqlite3_errmsg(db_) : "out of memory";
    log_line("[PROFILE_DATABASE] " + path + ": " + detail, 31);
    raise_error("Unable to open the database");
  }
  // From here on step calls return extended codes; SQLITE_ROW, SQLITE_DONE and SQLITE_OK keep
  // their values, so the comparisons in Statement still hold.
  sqlite3_extended_result_codes(db_, 1);
  // The profiles dialog and the main window's controller each hold a connection to the file.
  sqlite3_busy_timeout(db_, 5000);

  // Nothing is added to a file the engine cannot read whole.
  {
    // An intact file gives the single row "ok"; otherwise the rows describe the damage, and the
    // first of them ends the opening. The block finalises the statement before the schema is
    // touched.
    Statement check(db_, "PRAGMA quick_check");
    while (check.step()) {
      const unsigned char* result = sqlite3_column_text(check.get(), 0);
      if (!result || std::strcmp(reinterpret_cast<const char*>(result), "ok") != 0)
        raise_error(sqlite3_errstr(SQLITE_CORRUPT));
    }
  }
  // Must come before create_schema, which would otherwise add its tables to another program's
  // database.
  refuse_foreign_file(path);
  create_schema();
}

std::vector<std::string> profiles_db::column_names(const char* table) {
  std::vector<std::string> names;
  // The table name is joined into the text because a bound parameter cannot stand for an
  // identifier; it comes from the constants above. A table that does not exist gives no rows, so
  // an empty result means "no such table" to both callers.
  Statement info(connection(), std::string("PRAGMA table_info(") + table + ")");
  while (info.step())
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)));
  return names;
}

void profiles_db::refuse_foreign_file(const std::string& path) {
  // What another program keeps in the file, or in a table that only shares a name with one of
  // ours; the engine's own entries ("sqlite_" names) say nothing about the owner.
  std::string foreign;
  {
    // Two passes follow: first the entries of the file, then the columns of the tables that carry
    // our names. The first pass stops at the first foreign entry, the second at the first table
    // with one.
    Statement entries(connection(), "SELECT type, name FROM sqlite_master");
    while (foreign.empty() && entries.step()) {
      const char* type = reinterpret_cast<const char*>(sqlite3_column_text(entries.get(), 0));
      const char* name = reinterpret_cast<const char*>(sqlite3_column_text(entries.get(), 1));
      const std::string entry = name ? name : "";
      // The index the engine makes for each text primary key is listed under such a name, so
      // without this line the store would refuse its own files.
      if (entry.size() >= 7 && ::strncasecmp(entry.c_str(), "sqlite_", 7) == 0) continue;
      // Only tables can be ours. An index, view or trigger counts as foreign even if it bears one
      // of our table names.
      bool own = type && std::strcmp(type, "table") == 0;
      if (own) {
        own = false;
        for (const auto& t : table_plan()) own = own || same_name(entry, t.table);
      }
      if (!own) foreign = std::string(type ? type : "entry") + " " + entry;
    }
  }
  // Every version of the store made the key column first and added value columns from the
  // same list, so an older table holds a part of today's columns and nothing else.
  for (const auto& t : table_plan()) {
    if (!foreign.empty()) break;
    const std::vector<std::string> present = column_names(t.table);
    // An absent table is no objection; create_schema makes it.
    if (present.empty()) continue;
    bool keyed = false;
    for (const auto& p : present) {
      if (same_name(p, t.key)) {
        keyed = true;
        continue;
      }
      bool known = false;
      for (const auto& c : t.columns) known = known || same_name(p, c.name);
      if (!known) foreign = std::string("column ") + t.table + "." + p;
    }
    // A table can hold known columns only and still lack the key, and then no profile could be
    // looked up in it.
    if (foreign.empty() && !keyed) foreign = std::string("table ") + t.table + " without " + t.key;
  }
  if (foreign.empty()) return;
  // The log names the entry that caused the refusal, while the user gets the general text.
  log_line("[PROFILE_DATABASE] " + path + ": " + foreign + " does not belong to the profile store",
           31);
  raise_error(foreign_file_text);
}

void profiles_db::create_schema() {
  // What is there already; an opening that finds everything writes nothing.
  std::vector<std::string> statements;
  // A new table is created with its key alone and gets its value columns through ALTER TABLE, so
  // new and older files take the same path. An empty file needs 4 CREATE and 125 ALTER statements
  // (4 primary, 74 camera, 47 function columns). COLLATE NOCASE on the key makes "Day" and "day"
  // the same profile, both for the uniqueness test and in the WHERE clauses.
  for (const auto& t : table_plan()) {
    const std::vector<std::string> present = column_names(t.table);
    if (present.empty())
      statements.push_back(std::string("CREATE TABLE IF NOT EXISTS ") + t.table + " (" + t.key +
                           " TEXT PRIMARY KEY NOT NULL UNIQUE COLLATE NOCASE)");
    for (const auto& c : t.columns) {
      bool found = false;
      for (const auto& p : present) found = found || same_name(p, c.name);
      if (!found)
        statements.push_back(std::string("ALTER TABLE ") + t.table + " ADD COLUMN " + c.name +
                             " " + c.type);
    }
  }
  if (statements.empty()) return;
  // One transaction for the whole list, so a failure halfway leaves the file as it was.
  Transaction transaction(*this);
  for (const auto& sql : statements) Statement(db_, sql).run();
  transaction.commit();
}

void profiles_db::run_in_transaction(const std::function<void()>& work) {
  // If work() throws, commit is not reached and the changes are rolled back as the exception
  // passes. Methods called inside that open their own transaction join this one.
  Transaction transaction(*this);
  work();
  transaction.commit();
}

// ---- Profiles ----

void profiles_db::insert_profile(const std::string& name) {
  // The row is added to all three tables or to none, because the value writers are UPDATEs and
  // need it to be there. The value columns stay NULL until then. A name taken in any of the tables
  // gives the duplicate-name text and undoes the inserts before it.
  Transaction transaction(*this);
  for (const char* table : profile_tables)
    Statement(connection(), std::string("INSERT INTO ") + table + " (" + key_column + ") VALUES (?1)")
        .text(1, name)
        .run(true);
  transaction.commit();
}

void profiles_db::rename_profile(const std::string& old_name, const std::string& new_name) {
  // A new name that another profile holds fails with the duplicate-name text and changes nothing.
  // Changing only the case of a name works, since a row does not collide with itself.
  Transaction transaction(*this);
  for (const char* table : profile_tables) {
    Statement(connection(), std::string("UPDATE ") + table + " SET " + key_column + " = ?1 WHERE " +
                                key_column + " = ?2")
        .text(1, new_name)
        .text(2, old_name)
        .run(true);
    // The profile list is the primary table: a name it does not hold is no profile.
    if (table == primary_table && sqlite3_changes(db_) == 0)
      raise_error("The profile \"" + old_name + "\" does not exist");
  }
  transaction.commit();
}

void profiles_db::delete_profile(const std::string& name) {
  // A name that is not there is no error; the statements then just match nothing. The record of
  // the current profile is separate and stays as it is.
  Transaction transaction(*this);
  for (const char* table : profile_tables)
    Statement(connection(), std::string("DELETE FROM ") + table + " WHERE " + key_column + " = ?1")
        .text(1, name)
        .run();
  transaction.commit();
}

void profiles_db::write_current_profile(const std::string& name) {
  // Emptying the table first keeps it at one row. With both statements in one transaction, the
  // other connection does not see the moment without a current profile. The name is not checked
  // against the profile list.
  Transaction transaction(*this);
  Statement(connection(), std::string("DELETE FROM ") + current_table).run();
  Statement(connection(), std::string("INSERT INTO ") + current_table + " (" + current_column +
                              ") VALUES (?1)")
      .text(1, name)
      .run();
  transaction.commit();
}

std::string profiles_db::read_current_profile() {
  Statement s(connection(), std::string("SELECT ") + current_column + " FROM " + current_table);
  // Stays empty when no current profile has been recorded.
  std::string current;
  while (s.step()) {
    const unsigned char* text = sqlite3_column_text(s.get(), 0);
    current = text ? reinterpret_cast<const char*>(text) : "";
  }
  return current;
}

void profiles_db::list_profile_names(std::vector<std::string>& names) {
  // Names are appended to what the vector already holds, and with no ORDER BY their order is up to
  // the engine.
  Statement s(connection(), std::string("SELECT ") + key_column + " FROM " + primary_table);
  while (s.step()) {
    const unsigned char* text = sqlite3_column_text(s.get(), 0);
    if (text) names.emplace_back(reinterpret_cast<const char*>(text));
  }
}

// ---- Writing values ----

void profiles_db::update_primary_values(const std::string& camera_name,
                                        const std::string& pixel_format, uint16_t width,
                                        uint16_t height, const std::string& name) {
  // Matches nothing, and raises no error, when the profile does not exist. The value writers below
  // behave the same way.
  Statement(connection(), std::string("UPDATE ") + primary_table +
                              " SET CAMERA_NAME = ?1, PIXEL_FORMAT = ?2, WIDTH = ?3, HEIGHT = ?4"
                              " WHERE " + key_column + " = ?5")
      .text(1, camera_name)
      .text(2, pixel_format)
      .integer(3, width)
      .integer(4, height)
      .text(5, name)
      .run();
}

namespace {

// Collects "COLUMN = ?n" items and their values for one UPDATE statement.
struct Update_Builder {
  // `kind` says which of the two numbers counts; the other one is zero.
  struct Value {
    enum { integer, real } kind;
    int64_t i;
    double d;
  };
  std::string items;
  std::vector<Value> values;

  void add(const std::string& column, int64_t value) { push(column, {Value::integer, value, 0.0}); }
  void add_real(const std::string& column, double value) { push(column, {Value::real, 0, value}); }
  void push(const std::string& column, Value v) {
    if (!items.empty()) items += ", ";
    // The value is stored before its number is taken, so the first one becomes ?1 as SQLite
    // expects. Adding A and then B gives "A = ?1, B = ?2", with their values at indexes 0 and 1.
    values.push_back(v);
    items += column + " = ?" + std::to_string(values.size());
  }
};

}  // namespace

void profiles_db::update_camera_values(const Capture_State& state, const uint8_t* supported,
                                       const Profile_Control_Range* ranges,
                                       const int64_t* exposure_range, const std::string& name) {
  Update_Builder u;
  // Any non-zero flag is stored as 1. The control numbers used here reach 47, so `supported` needs
  // at least 48 entries; `ranges` is indexed up to 15.
  auto flag = [&](int id) -> int64_t { return supported[id] ? 1 : 0; };
  u.add("EXPOSURE_VALUE", state.exposure.load());
  u.add("EXPOSURE_ID", 3);
  u.add("EXPOSURE_SUPT", flag(3));
  u.add("EXPOSURE_MIN", exposure_range[0]);
  u.add("EXPOSURE_MAX", exposure_range[1]);
  // The number in each entry is stored as the _ID and also picks the support flag and the range,
  // so it must fit all three. The order of the entries is free, since the columns are set by name.
  const std::pair<const char*, std::pair<int, const std::atomic<int32_t>*>> ranged[] = {
      {"GAIN", {4, &state.gain}},           {"GAMMA", {5, &state.gamma}},
      {"BRIGHTNESS", {6, &state.brightness}}, {"CONTRAST", {7, &state.contrast}},
      {"SHARPNESS", {8, &state.sharpness}}, {"HUE", {9, &state.hue}},
      {"SATURATION", {10, &state.saturation}}, {"WB_RED", {11, &state.wb_red}},
      {"WB_GREEN", {12, &state.wb_green}},  {"WB_BLUE", {13, &state.wb_blue}},
      {"WB_GENERAL", {14, &state.white_balance}}, {"BLACK_LEVEL", {15, &state.black_level}}};
  for (const auto& [prefix, entry] : ranged) {
    const auto [id, field] = entry;
    const std::string p = prefix;
    u.add(p + "_VALUE", field->load());
    u.add(p + "_ID", id);
    u.add(p + "_SUPT", flag(id));
    u.add(p + "_MIN", ranges[id].minimum);
    u.add(p + "_MAX", ranges[id].maximum);
  }
  const std::pair<const char*, std::pair<int, const std::atomic<bool>*>> autos[] = {
      {"AUTO_GAIN", {45, &state.auto_gain}},
      {"AUTO_EXPOSURE", {46, &state.auto_exposure}},
      {"AUTO_WB", {47, &state.auto_white_balance}}};
  for (const auto& [prefix, entry] : autos) {
    const std::string p = prefix;
    u.add(p + "_VALUE", entry.second->load() ? 1 : 0);
    u.add(p + "_ID", entry.first);
    u.add(p + "_SUPT", flag(entry.first));
  }

  // The profile name takes the parameter after the last value: 74 values make it ?75.
  Statement s(connection(), std::string("UPDATE ") + camera_table + " SET " + u.items + " WHERE " +
                                key_column + " = ?" + std::to_string(u.values.size() + 1));
  // Binds the integer member without looking at the kind, which is right as long as this method
  // uses add() only; a value from add_real() would be stored as 0.
  for (size_t i = 0; i < u.values.size(); ++i) s.integer(static_cast<int>(i + 1), u.values[i].i);
  s.text(static_cast<int>(u.values.size() + 1), name);
  s.run();
}

void profiles_db::update_function_values(const Capture_State& state, const uint8_t* supported,
                                         bool format_16bit, const std::string& name) {
  Update_Builder u;
  auto flag = [&](int id) -> int64_t { return supported[id] ? 1 : 0; };
  // A null `supt` is for groups whose table has no _SUPT column; naming one would make the whole
  // UPDATE fail.
  auto group = [&](const char* prefix, int64_t value, int64_t id, const int64_t* supt) {
    const std::string p = prefix;
    u.add(p + "_VALUE", value);
    u.add(p + "_ID", id);
    if (supt) u.add(p + "_SUPT", *supt);
  };
  // One flag decides for the three debayer groups, and `deep` does the same for the three BIN16
  // groups. `always` marks the flip as supported on any camera. They are named variables because
  // group() takes their address.
  const int64_t raw = flag(43);
  const int64_t deep = format_16bit ? 1 : 0;
  const int64_t always = 1;
  const int64_t s1 = flag(1), s2 = flag(2), s37 = flag(37), s40 = flag(40);
  group("USB_BANDWIDTH", state.usb_bandwidth.load(), 1, &s1);
  group("USB_SPEED", state.usb_speed.load(), 2, &s2);
  group("GREYSCALE_TRANSFORM", state.greyscale_transform.load() ? 1 : 0, 37, &s37);
  group("BIT_MAPPING", state.mapping_16bit.load(), 40, &s40);
  group("FLIP", state.flip_mode.load(), 41, &always);
  group("SOFTWARE_CTRL_ACTIVE", state.software_controls.load() ? 1 : 0, 999000, nullptr);
  group("SOFTWARE_CTRL_SAVE", state.sw_apply_to_saved.load() ? 1 : 0, 999001, nullptr);
  // The gain factor is kept as a hundredth-precise number; the fraction stays in the file.
  u.add_real("SOFTWARE_CTRL_GAIN_VALUE", static_cast<double>(state.sw_gain.load() * 100.0f));
  // The gain and its _ID are added separately because group() handles whole numbers only. A gain
  // of 1.25 is stored as 125; 1.625 is stored as 162.5 and read back as 162, since stored_number
  // drops the fraction.
  u.add("SOFTWARE_CTRL_GAIN_ID", 999002);
  group("SOFTWARE_CTRL_GAMMA", state.sw_gamma.load(), 999003, nullptr);
  group("SOFTWARE_CTRL_BRIGHTNESS", state.sw_brightness.load(), 999004, nullptr);
  group("SOFTWARE_CTRL_CONTRAST", state.sw_contrast.load(), 999005, nullptr);
  group("BIN16_TRAMSFORM", state.transform_16bit.load(), 999006, &deep);
  group("BIN16_BRIGHT", state.transform_coefficient.load(), 999007, &deep);
  // Scaled by 100 in the same way, so 0.5 is stored as 50.
  u.add_real("BIN16_COEF_VALUE", state.brightness_16bit.load() * 100.0);
  u.add("BIN16_COEF_ID", 999008);
  u.add("BIN16_COEF_SUPT", deep);
  group("DEBAYER_ALGORITHM", state.debayer_algorithm.load(), 999009, &raw);
  group("DEBAYER_MODE", state.output_mode.load(), 999010, &raw);
  group("BAYER_PATTERN", state.bayer_pattern.load(), 999011, &raw);
  group("PREVIEW_PERFORMANCE", state.display_performance.load(), 999012, nullptr);

  Statement s(connection(), std::string("UPDATE ") + functions_table + " SET " + u.items +
                                " WHERE " + key_column + " = ?" + std::to_string(u.values.size() + 1));
  for (size_t i = 0; i < u.values.size(); ++i) {
    const auto& v = u.values[i];
    // This statement mixes whole numbers and reals, so the bind call follows the kind of each
    // value.
    if (v.kind == Update_Builder::Value::real)
      s.real(static_cast<int>(i + 1), v.d);
    else
      s.integer(static_cast<int>(i + 1), v.i);
  }
  s.text(static_cast<int>(u.values.size() + 1), name);
  s.run();
}

// ---- Reading values ----

void profiles_db::read_primary_values(std::string& camera_name, std::string& pixel_format,
                                      uint16_t& width, uint16_t& height, const std::string& name) {
  // The results are changed only where something is stored. With an unknown profile, or a column
  // still NULL, the caller's variables keep their former content, so they should be set before the
  // call.
  Statement s(connection(), std::string("SELECT CAMERA_NAME, PIXEL_FORMAT, WIDTH, HEIGHT FROM ") +
                                primary_table + " WHERE " + key_column + " = ?1");
  s.text(1, name);
  while (s.step()) {
    sqlite3_stmt* row = s.get();
    if (const unsigned char* t = sqlite3_column_text(row, 0)) camera_name = reinterpret_cast<const char*>(t);
    if (const unsigned char* t = sqlite3_column_text(row, 1)) pixel_format = reinterpret_cast<const char*>(t);
    for (int column : {2, 3}) {
      if (sqlite3_column_type(row, column) == SQLITE_NULL) continue;
      int64_t v = 0;
      // The range is tested before the cast, which would otherwise wrap: 65537 would turn into 1.
      // Numbers kept as text, such as "1920", are accepted.
      if (!stored_number(row, column, v) || v < 0 || v > 65535)
        raise_error("Invalid frame size stored in profile " + name);
      (column == 2 ? width : height) = static_cast<uint16_t>(v);
    }
  }
}

void profiles_db::read_groups(const char* table, const std::vector<const char*>& groups,
                              const std::vector<const char*>& suffixes, std::vector<int64_t>& out,
                              const std::string& name) {
  // Lists the columns group by group, as in "GAIN_VALUE, GAIN_ID, GAMMA_VALUE, GAMMA_ID"; the
  // column arithmetic below depends on this order.
  std::string items;
  for (const char* g : groups)
    for (const char* s : suffixes) items += (items.empty() ? "" : ", ") + std::string(g) + s;
  Statement s(connection(), "SELECT " + items + " FROM " + table + " WHERE " + key_column + " = ?1");
  s.text(1, name);
  const int width = static_cast<int>(suffixes.size());
  std::vector<int64_t> group(suffixes.size());
  while (s.step()) {
    for (size_t g = 0; g < groups.size(); ++g) {
      bool complete = true;
      for (int k = 0; k < width; ++k) {
        // With five suffixes, group 2 and suffix 3 meet in column 2 * 5 + 3 = 13.
        const int column = static_cast<int>(g) * width + k;
        if (sqlite3_column_type(s.get(), column) == SQLITE_NULL) {
          // One NULL drops the whole group, so the output is made of complete groups only. A
          // reader cannot rely on a group's position and has to go by its _ID. The loop goes on,
          // so an invalid number in the rest of the group is still reported.
          complete = false;
          continue;
        }
        if (!stored_number(s.get(), column, group[k]))
          raise_error(std::string("Invalid number stored in ") + groups[g] + suffixes[k]);
      }
      // Appended, not assigned. An unknown profile has no row and adds nothing, without an error.
      if (complete) out.insert(out.end(), group.begin(), group.end());
    }
  }
}

void profiles_db::read_groups_32(const char* table, const std::vector<const char*>& groups,
                                 const std::vector<const char*>& suffixes,
                                 std::vector<int32_t>& out, const std::string& name) {
  // Read into a local list first and checked there, so `out` is untouched when a value does not
  // fit. The insert narrows each number, which the check has made lossless.
  std::vector<int64_t> wide;
  read_groups(table, groups, suffixes, wide, name);
  for (int64_t v : wide)
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
      raise_error("A stored value is out of range: " + std::to_string(v));
  out.insert(out.end(), wide.begin(), wide.end());
}

// Up to nine numbers, three for each automatic mode that was stored completely.
void profiles_db::read_auto_values(std::vector<int32_t>& values, const std::string& name) {
  read_groups_32(camera_table, {"AUTO_EXPOSURE", "AUTO_GAIN", "AUTO_WB"},
                 {"_VALUE", "_ID", "_SUPT"}, values, name);
}

// Exposure stays 64 bits wide: its limits are int64_t, and a value such as 5000000000 would be
// refused by the 32-bit reader.
void profiles_db::read_exposure_values(std::vector<int64_t>& values, const std::string& name) {
  read_groups(camera_table, {"EXPOSURE"}, {"_VALUE", "_ID", "_SUPT", "_MIN", "_MAX"}, values, name);
}

// Up to 12 groups of five, that is 60 numbers. Exposure is not among them because it has its own
// reader.
void profiles_db::read_camera_values(std::vector<int32_t>& values, const std::string& name) {
  read_groups_32(camera_table,
                 {"GAIN", "GAMMA", "BRIGHTNESS", "CONTRAST", "SHARPNESS", "SATURATION", "HUE",
                  "WB_GENERAL", "WB_RED", "WB_GREEN", "WB_BLUE", "BLACK_LEVEL"},
                 {"_VALUE", "_ID", "_SUPT", "_MIN", "_MAX"}, values, name);
}

// Up to 11 groups of three numbers. The groups stored without _SUPT are left to the next two
// readers, since all groups of one call share the same suffixes.
void profiles_db::read_function_values(std::vector<int32_t>& values, const std::string& name) {
  read_groups_32(functions_table,
                 {"GREYSCALE_TRANSFORM", "BIT_MAPPING", "USB_BANDWIDTH", "USB_SPEED",
                  "DEBAYER_ALGORITHM", "DEBAYER_MODE", "BAYER_PATTERN", "FLIP", "BIN16_TRAMSFORM",
                  "BIN16_BRIGHT", "BIN16_COEF"},
                 {"_VALUE", "_ID", "_SUPT"}, values, name);
}

// Pairs of value and _ID. The gain arrives as whole hundredths, so 125 stands for a factor of
// 1.25.
void profiles_db::read_software_control_values(std::vector<int32_t>& values,
                                               const std::string& name) {
  read_groups_32(functions_table,
                 {"SOFTWARE_CTRL_ACTIVE", "SOFTWARE_CTRL_SAVE", "SOFTWARE_CTRL_GAIN",
                  "SOFTWARE_CTRL_GAMMA", "SOFTWARE_CTRL_BRIGHTNESS", "SOFTWARE_CTRL_CONTRAST"},
                 {"_VALUE", "_ID"}, values, name);
}

// One pair, or nothing if the profile has no preview setting stored yet.
void profiles_db::read_preview_values(std::vector<int32_t>& values, const std::string& name) {
  read_groups_32(functions_table, {"PREVIEW_PERFORMANCE"}, {"_VALUE", "_ID"}, values, name);
}
