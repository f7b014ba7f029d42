// The profile store on a real SQLite file in the test HOME, checked through the engine itself
// and the sqlite3 command-line tool.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Profile_Test_Support.h"
#include "support/Log_Capture.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "support/Thrown_Text.h"
#include "ui/profiles/profiles_db.h"

using namespace profile_test;

namespace {

// The refusal text is the same for an insert, a rename and a leftover row in a secondary table,
// and tests compare the whole string, so changing its wording in the store breaks them.
const std::string duplicate =
    "The record already exists in the database, please choose a different name.";

// Builds the names in table order: the key, 13 groups of five, then 3 groups of three, so 1 + 65 +
// 9 = 75. The order matters because the new-file test compares the list unsorted. A column added
// to the store must be added here at the same place.
std::vector<std::string> expected_camera_columns() {
  std::vector<std::string> c{"PROFILE_NAME"};
  for (const char* p : {"EXPOSURE", "GAIN", "GAMMA", "BRIGHTNESS", "CONTRAST", "SHARPNESS",
                        "SATURATION", "HUE", "BLACK_LEVEL", "WB_GENERAL", "WB_RED", "WB_GREEN",
                        "WB_BLUE"})
    for (const char* s : {"_VALUE", "_ID", "_SUPT", "_MIN", "_MAX"}) c.push_back(std::string(p) + s);
  for (const char* p : {"AUTO_EXPOSURE", "AUTO_GAIN", "AUTO_WB"})
    for (const char* s : {"_VALUE", "_ID", "_SUPT"}) c.push_back(std::string(p) + s);
  return c;
}

// Group widths differ here: 7 groups of three, 6 software groups of two (no _SUPT column), 4 more
// groups of three and the preview pair, so 1 + 21 + 12 + 12 + 2 = 48.
std::vector<std::string> expected_function_columns() {
  std::vector<std::string> c{"PROFILE_NAME"};
  for (const char* p : {"GREYSCALE_TRANSFORM", "BIT_MAPPING", "USB_BANDWIDTH", "USB_SPEED",
                        "DEBAYER_ALGORITHM", "DEBAYER_MODE", "BAYER_PATTERN"})
    for (const char* s : {"_VALUE", "_ID", "_SUPT"}) c.push_back(std::string(p) + s);
  for (const char* p : {"SOFTWARE_CTRL_ACTIVE", "SOFTWARE_CTRL_SAVE", "SOFTWARE_CTRL_GAIN",
                        "SOFTWARE_CTRL_GAMMA", "SOFTWARE_CTRL_BRIGHTNESS", "SOFTWARE_CTRL_CONTRAST"})
    for (const char* s : {"_VALUE", "_ID"}) c.push_back(std::string(p) + s);
  for (const char* p : {"FLIP", "BIN16_TRAMSFORM", "BIN16_BRIGHT", "BIN16_COEF"})
    for (const char* s : {"_VALUE", "_ID", "_SUPT"}) c.push_back(std::string(p) + s);
  c.push_back("PREVIEW_PERFORMANCE_VALUE");
  c.push_back("PREVIEW_PERFORMANCE_ID");
  return c;
}

// Takes its argument by value, so the caller's list keeps its order. It serves checks where only
// membership counts, such as an upgraded table whose new columns stand at the end.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Starts from an empty vector on each call, so the result holds just what the store lists at that
// moment.
std::vector<std::string> names_in(profiles_db& db) {
  std::vector<std::string> names;
  db.list_profile_names(names);
  return names;
}

}  // namespace

TEST(Profiles_Db, NewFileHasTheFourTablesWithTheirColumnsInOrderAndReopeningAddsNothing) {
  const std::string path = fresh_store_path("schema");
  { profiles_db db(path); }
  {
    // The reader opens the file read-only and cannot create it, so this line also proves that the
    // constructor above made the file. The enclosing block closes the reader before the bytes are
    // compared.
    Raw_Db raw(path);
    EXPECT_EQ(raw.column_names("OVX_PROFILES_PRIMARY"),
              (std::vector<std::string>{"PROFILE_NAME", "CAMERA_NAME", "PIXEL_FORMAT", "WIDTH", "HEIGHT"}));
    EXPECT_EQ(raw.column_names("OVX_PROFILES_CAMERA"), expected_camera_columns());
    EXPECT_EQ(raw.column_names("OVX_PROFILES_CAMERA").size(), 75u);
    EXPECT_EQ(raw.column_names("OVX_PROFILES_FUNCTIONS"), expected_function_columns());
    EXPECT_EQ(raw.column_names("OVX_PROFILES_FUNCTIONS").size(), 48u);
    EXPECT_EQ(raw.column_names("OVX_PROFILES_CURRENT"), (std::vector<std::string>{"PROFILE_CURRENT"}));
    // Declared types: TEXT key, INT and TEXT value columns.
    const auto info = raw.rows("PRAGMA table_info(OVX_PROFILES_PRIMARY)");
    // A table_info row is cid, name, type, notnull, default, pk, so index 2 is the declared type,
    // 3 the NOT NULL flag and 5 the primary key flag. Row 0 is PROFILE_NAME and row 3 is WIDTH.
    EXPECT_EQ(info[0][2], "TEXT");
    EXPECT_EQ(info[0][3], "1") << "NOT NULL key";
    EXPECT_EQ(info[0][5], "1") << "primary key";
    EXPECT_EQ(info[1][2], "TEXT");
    EXPECT_EQ(info[3][2], "INT");
  }
  // Both snapshots are taken after the first store object is gone, so the second opening is the
  // one thing that could change them. The schema text shows an altered table; the bytes also show
  // a write that leaves the schema alone.
  const std::string before = read_file(path);
  const auto schema = Raw_Db(path).rows("SELECT sql FROM sqlite_master ORDER BY name");
  { profiles_db db(path); }
  EXPECT_EQ(Raw_Db(path).rows("SELECT sql FROM sqlite_master ORDER BY name"), schema);
  EXPECT_EQ(read_file(path), before) << "a complete store is not written on opening";
  keep_artefact(path, "ovx_profiles.db");
}

TEST(Profiles_Db, DefaultStoreLivesInTheSettingsFolder) {
  EXPECT_EQ(profiles_db::default_path(), test_home() + "/.Orvix/ovx_profiles.db");
  // Removing the whole folder makes the default constructor create the directory as well as the
  // file. SQLite by itself does not create missing directories.
  std::filesystem::remove_all(test_home() + "/.Orvix");
  { profiles_db db; }
  EXPECT_TRUE(std::filesystem::exists(test_home() + "/.Orvix/ovx_profiles.db"));
}

TEST(Profiles_Db, OlderFileGainsTheMissingColumnsAndItsProfilesReadBack) {
  const std::string path = fresh_store_path("older");
  // A store of an earlier version: no black level, no auto white balance, none of the 16-bit
  // and preview groups; one profile stored from a camera.
  std::string camera_columns, camera_values;
  // Eight groups of five and two of three plus the key give 47 camera columns, so opening has to
  // add 28 to reach 75: five missing groups of five and one of three.
  for (const char* p : {"EXPOSURE", "GAIN", "GAMMA", "BRIGHTNESS", "CONTRAST", "SHARPNESS",
                        "SATURATION", "HUE"})
    for (const char* s : {"_VALUE", "_ID", "_SUPT", "_MIN", "_MAX"})
      camera_columns += std::string(", ") + p + s + " INT";
  for (const char* p : {"AUTO_EXPOSURE", "AUTO_GAIN"})
    for (const char* s : {"_VALUE", "_ID", "_SUPT"}) camera_columns += std::string(", ") + p + s + " INT";
  // The camera INSERT names its columns, so groups it leaves out, such as GAMMA, exist in the
  // table but hold NULL. The reads below thus meet both NULLs in old columns and NULLs in columns
  // added on opening.
  const std::string sql =
      "CREATE TABLE OVX_PROFILES_PRIMARY (PROFILE_NAME TEXT PRIMARY KEY NOT NULL UNIQUE COLLATE NOCASE,"
      " CAMERA_NAME TEXT, PIXEL_FORMAT TEXT, WIDTH INT, HEIGHT INT);\n"
      "CREATE TABLE OVX_PROFILES_CAMERA (PROFILE_NAME TEXT PRIMARY KEY NOT NULL UNIQUE COLLATE NOCASE" +
      camera_columns + ");\n"
      "CREATE TABLE OVX_PROFILES_FUNCTIONS (PROFILE_NAME TEXT PRIMARY KEY NOT NULL UNIQUE COLLATE NOCASE,"
      " GREYSCALE_TRANSFORM_VALUE INT, GREYSCALE_TRANSFORM_ID INT, GREYSCALE_TRANSFORM_SUPT INT);\n"
      "CREATE TABLE OVX_PROFILES_CURRENT (PROFILE_CURRENT TEXT PRIMARY KEY NOT NULL UNIQUE COLLATE NOCASE);\n"
      "INSERT INTO OVX_PROFILES_PRIMARY VALUES ('Jupiter', 'Test Cam 1', 'RAW8', 640, 480);\n"
      "INSERT INTO OVX_PROFILES_CAMERA (PROFILE_NAME, EXPOSURE_VALUE, EXPOSURE_ID, EXPOSURE_SUPT,"
      " EXPOSURE_MIN, EXPOSURE_MAX, GAIN_VALUE, GAIN_ID, GAIN_SUPT, GAIN_MIN, GAIN_MAX,"
      " AUTO_EXPOSURE_VALUE, AUTO_EXPOSURE_ID, AUTO_EXPOSURE_SUPT)"
      " VALUES ('Jupiter', 5000, 3, 1, 32, 2000000, 150, 4, 1, 0, 300, 0, 46, 1);\n"
      "INSERT INTO OVX_PROFILES_FUNCTIONS VALUES ('Jupiter', 1, 37, 1);\n"
      "INSERT INTO OVX_PROFILES_CURRENT VALUES ('Jupiter');\n";
  // An assertion that ends the test, because without the prepared file the constructor would make
  // a new store and the checks below would fail for a misleading reason.
  ASSERT_EQ(sqlite3_tool(path, sql), 0) << "the sqlite3 tool is needed (scripts/install-deps.sh)";

  profiles_db db(path);
  // The old columns keep their places; the new ones follow them.
  EXPECT_EQ(sorted(Raw_Db(path).column_names("OVX_PROFILES_CAMERA")), sorted(expected_camera_columns()));
  EXPECT_EQ(sorted(Raw_Db(path).column_names("OVX_PROFILES_FUNCTIONS")), sorted(expected_function_columns()));
  // SQLite appends added columns at the end of a table. AUTO_GAIN_SUPT was last in the old file,
  // so the last of the added ones must now be AUTO_WB_SUPT.
  EXPECT_EQ(Raw_Db(path).column_names("OVX_PROFILES_CAMERA").back(), "AUTO_WB_SUPT");
  EXPECT_EQ(names_in(db), std::vector<std::string>{"Jupiter"});
  EXPECT_EQ(db.read_current_profile(), "Jupiter");
  std::string camera, format;
  uint16_t w = 0, h = 0;
  // The row is stored as 'Jupiter'. The lower-case lookup finds it because the key column is
  // declared COLLATE NOCASE.
  db.read_primary_values(camera, format, w, h, "jupiter");
  EXPECT_EQ(camera, "Test Cam 1");
  EXPECT_EQ(format, "RAW8");
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  // Exposure has its own reader with 64-bit values. It is a complete group in this row, yet the
  // camera list below begins with the gain, so read_camera_values must not return it too.
  std::vector<int64_t> exposure;
  db.read_exposure_values(exposure, "Jupiter");
  EXPECT_EQ(exposure, (std::vector<int64_t>{5000, 3, 1, 32, 2000000}));
  std::vector<int32_t> cam, autos, functions, preview;
  db.read_camera_values(cam, "Jupiter");
  db.read_auto_values(autos, "Jupiter");
  db.read_function_values(functions, "Jupiter");
  db.read_preview_values(preview, "Jupiter");
  // Only complete groups: the gain, then nothing of the groups with NULLs.
  EXPECT_EQ(cam, (std::vector<int32_t>{150, 4, 1, 0, 300}));
  EXPECT_EQ(autos, (std::vector<int32_t>{0, 46, 1}));
  EXPECT_EQ(functions, (std::vector<int32_t>{1, 37, 1}));
  EXPECT_TRUE(preview.empty());
}

TEST(Profiles_Db, NamesWithQuotesAndSqlTextPassUnchangedThroughEveryOperation) {
  const std::string path = fresh_store_path("quotes");
  profiles_db db(path);
  // Each name would end a quoted SQL literal early if it were pasted into a statement. The second
  // would also turn a WHERE clause into one that matches every row.
  const std::vector<std::string> names{"O'Neil's \"moon\"; DROP TABLE OVX_PROFILES_PRIMARY; --",
                                       "a' OR '1'='1", "Mars -- red; \"night\""};
  for (const auto& name : names) {
    const std::string renamed = name + " 'two'";
    db.insert_profile(name);
    // Taking the last name is enough because each round ends by deleting its profile, so the store
    // holds one profile at a time.
    EXPECT_EQ(names_in(db).back(), name);
    db.update_primary_values("cam'; --", "RAW\"16", 10, 20, name);
    std::string camera, format;
    uint16_t w = 0, h = 0;
    db.read_primary_values(camera, format, w, h, name);
    EXPECT_EQ(camera, "cam'; --");
    EXPECT_EQ(format, "RAW\"16");
    db.write_current_profile(name);
    EXPECT_EQ(db.read_current_profile(), name);
    db.rename_profile(name, renamed);
    EXPECT_EQ(names_in(db).back(), renamed);
    // Reads leave their outputs untouched when there is nothing to return, so without this clear
    // the old text would still be there and the check would pass even if the renamed row had lost
    // its values.
    camera.clear();
    db.read_primary_values(camera, format, w, h, renamed);
    EXPECT_EQ(camera, "cam'; --") << "the row moved with its values";
    // The current name is written again because rename_profile does not carry it along.
    db.write_current_profile(renamed);
    EXPECT_EQ(db.read_current_profile(), renamed);
    db.delete_profile(renamed);
    EXPECT_TRUE(names_in(db).empty());
    // The list of names alone would not show rows left in the secondary tables. Such a leftover
    // would make a later insert of the same name fail.
    EXPECT_EQ(Raw_Db(path).rows("SELECT COUNT(*) FROM OVX_PROFILES_CAMERA")[0][0], "0");
    EXPECT_EQ(Raw_Db(path).rows("SELECT COUNT(*) FROM OVX_PROFILES_FUNCTIONS")[0][0], "0");
  }
  EXPECT_EQ(Raw_Db(path).column_names("OVX_PROFILES_PRIMARY").size(), 5u) << "no table was dropped";
}

TEST(Profiles_Db, NamesDifferingInCaseCollideOnInsertAndRenameAndNothingChanges) {
  const std::string path = fresh_store_path("case");
  profiles_db db(path);
  db.insert_profile("Saturn");
  db.insert_profile("Moon");
  const std::string file_before = read_file(path);
  {
    Log_Capture log;
    // The expected text includes the bold red and reset escape codes around the message, so colour
    // has to be on before the insert fails and logs.
    colour_log = true;
    EXPECT_EQ(thrown_text([&] { db.insert_profile("SATURN"); }), duplicate);
    const std::string text = log.take();
    EXPECT_NE(text.find("\33[1;31m[PROFILE_DATABASE] Database error: " + duplicate + "\33[0m"),
              std::string::npos)
        << text;
  }
  EXPECT_EQ(thrown_text([&] { db.rename_profile("Moon", "saturn"); }), duplicate);
  EXPECT_EQ(sorted(names_in(db)), (std::vector<std::string>{"Moon", "Saturn"}));
  EXPECT_EQ(read_file(path), file_before) << "a refused operation leaves nothing behind";
  // A case-only rename of the profile itself is allowed; lookups ignore letter case.
  db.rename_profile("moon", "MOON");
  EXPECT_EQ(sorted(names_in(db)), (std::vector<std::string>{"MOON", "Saturn"}));
  // The row is stored as 'Saturn', written here as 'saturn' and read below as 'SaTuRn'. An update
  // that compared case exactly would match no row and leave the camera name unset.
  db.update_primary_values("cam", "RAW8", 1, 2, "saturn");
  std::string camera, format;
  uint16_t w = 0, h = 0;
  db.read_primary_values(camera, format, w, h, "SaTuRn");
  EXPECT_EQ(camera, "cam");
}

TEST(Profiles_Db, InsertIsAllOrNothingAcrossTheThreeTables) {
  const std::string path = fresh_store_path("atomic");
  {
    // The inner block closes the store before the command-line tool writes to the same file.
    profiles_db db(path);
    db.insert_profile("Venus");
  }
  // An older row left behind in the functions table alone makes the third insert fail.
  ASSERT_EQ(sqlite3_tool(path, "INSERT INTO OVX_PROFILES_FUNCTIONS (PROFILE_NAME) VALUES ('Orphan');"), 0);
  profiles_db db(path);
  // 'orphan' is free in the first two tables and collides with 'Orphan' only in the third, so the
  // primary and camera rows are already inserted when the failure comes. The counts of 1 below are
  // Venus alone, which shows both rows were rolled back.
  EXPECT_EQ(thrown_text([&] { db.insert_profile("orphan"); }), duplicate);
  Raw_Db raw(path);
  EXPECT_EQ(raw.rows("SELECT COUNT(*) FROM OVX_PROFILES_PRIMARY")[0][0], "1");
  EXPECT_EQ(raw.rows("SELECT COUNT(*) FROM OVX_PROFILES_CAMERA")[0][0], "1");
  // The same for a batch: the second statement fails, the first is undone.
  EXPECT_THROW(db.run_in_transaction([&] {
    db.write_current_profile("Venus");
    // insert_profile runs here inside a transaction that is already open, so it has to work
    // nested. Its exception must pass out through run_in_transaction, which undoes the
    // current-profile write made before it.
    db.insert_profile("VENUS");
  }),
               std::runtime_error);
  // An empty string means that no current profile is stored, so the write of "Venus" is gone.
  EXPECT_EQ(db.read_current_profile(), "");
}

TEST(Profiles_Db, CurrentProfileKeepsOneRowAndOutlivesItsProfile) {
  const std::string path = fresh_store_path("current");
  profiles_db db(path);
  EXPECT_EQ(db.read_current_profile(), "");
  db.insert_profile("Orion");
  db.write_current_profile("Orion");
  // Writing the same name twice must replace the row, not add one or fail on the UNIQUE key.
  db.write_current_profile("Orion");
  EXPECT_EQ(Raw_Db(path).rows("SELECT COUNT(*) FROM OVX_PROFILES_CURRENT")[0][0], "1");
  db.rename_profile("Orion", "M42");
  // The current name is plain text with no tie to the profile rows. A caller that wants it to
  // follow a rename has to write the new name itself, best within the same run_in_transaction.
  EXPECT_EQ(db.read_current_profile(), "Orion");
  db.delete_profile("M42");
  EXPECT_EQ(db.read_current_profile(), "Orion");
  // A fresh profile holds no values: every read is empty and the outputs keep their values.
  db.insert_profile("Empty");
  std::vector<int32_t> list;
  std::vector<int64_t> exposure;
  // One list goes through all the 32-bit readers without being cleared between them, and still has
  // to be empty at the end.
  db.read_camera_values(list, "Empty");
  db.read_auto_values(list, "Empty");
  db.read_function_values(list, "Empty");
  db.read_software_control_values(list, "Empty");
  db.read_preview_values(list, "Empty");
  db.read_exposure_values(exposure, "Empty");
  // An unknown name is treated like a profile without values: the read returns nothing and does
  // not throw.
  db.read_camera_values(list, "not stored");
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(exposure.empty());
  // Marker values that the store does not hold, so an output overwritten with an empty text or a
  // zero would show.
  std::string camera = "keep", format = "keep";
  uint16_t w = 7, h = 9;
  db.read_primary_values(camera, format, w, h, "Empty");
  EXPECT_EQ(camera, "keep");
  EXPECT_EQ(w, 7);
}

TEST(Profiles_Db, ReadsAreNullAwareAndConvertStoredNumbers) {
  const std::string path = fresh_store_path("nulls");
  { profiles_db(path).insert_profile("P"); }
  // A group with one NULL is left out whole; fractions are dropped; 64-bit exposure values
  // and decimal texts read back.
  ASSERT_EQ(sqlite3_tool(path,
                         "UPDATE OVX_PROFILES_CAMERA SET GAIN_VALUE=10, GAIN_ID=4, GAIN_SUPT=1, GAIN_MIN=0,"
                         " GAIN_MAX=NULL, GAMMA_VALUE=150.7, GAMMA_ID=5, GAMMA_SUPT=1, GAMMA_MIN=0,"
                         " GAMMA_MAX='300', EXPOSURE_VALUE=4294967296000, EXPOSURE_ID=3, EXPOSURE_SUPT=1,"
                         " EXPOSURE_MIN=1, EXPOSURE_MAX=8589934592000;"
                         "UPDATE OVX_PROFILES_FUNCTIONS SET FLIP_VALUE=2, FLIP_ID=41, FLIP_SUPT=1,"
                         " PREVIEW_PERFORMANCE_VALUE=3000000000, PREVIEW_PERFORMANCE_ID=999012,"
                         " USB_SPEED_VALUE='abc', USB_SPEED_ID=2, USB_SPEED_SUPT=1;"),
            0);
  profiles_db db(path);
  std::vector<int32_t> camera;
  db.read_camera_values(camera, "P");
  // GAIN is missing because its maximum is NULL, although its other four values are set. GAMMA
  // follows with 150.7 cut to 150, not rounded to 151.
  EXPECT_EQ(camera, (std::vector<int32_t>{150, 5, 1, 0, 300}));
  std::vector<int64_t> exposure;
  db.read_exposure_values(exposure, "P");
  // 4294967296000 is 1000 times 2^32, far beyond 32 bits, so a narrowing anywhere on the way would
  // change it.
  EXPECT_EQ(exposure, (std::vector<int64_t>{4294967296000, 3, 1, 1, 8589934592000}));
  std::vector<int32_t> list;
  // 3000000000 exceeds the 32-bit maximum of 2147483647. The read has to throw rather than wrap to
  // a negative number.
  EXPECT_THROW(db.read_preview_values(list, "P"), std::runtime_error) << "beyond 32 bits";
  // SQLite keeps 'abc' as text even in an INT column. The group has no NULL, so it is not left
  // out, and the bad value surfaces as an error instead of a silent 0.
  EXPECT_THROW(db.read_function_values(list, "P"), std::runtime_error) << "not a number";
}

// Closing has to be repeatable, since the destructor still runs after the two explicit calls.
// Using a closed store must end in an exception, not in a call on a dead handle.
TEST(Profiles_Db, CloseMayComeFirstAndTwice) {
  const std::string path = fresh_store_path("close");
  profiles_db db(path);
  db.close();
  db.close();
  std::vector<std::string> names;
  EXPECT_THROW(db.list_profile_names(names), std::runtime_error);
}

TEST(Profiles_Db, AnotherProgramsDatabaseIsRefusedAndLeftByteForByte) {
  const std::string refused =
      "The file is not a profile database: it holds data of another program and was left unchanged";
  // Lacks tables and columns as an earlier store may, which by itself is no ground for refusal.
  // The cases built on it add something foreign, and that addition is what must be noticed.
  const std::string store_tables =
      "CREATE TABLE OVX_PROFILES_PRIMARY (PROFILE_NAME TEXT PRIMARY KEY NOT NULL UNIQUE COLLATE NOCASE,"
      " CAMERA_NAME TEXT);\n"
      "CREATE TABLE OVX_PROFILES_CURRENT (PROFILE_CURRENT TEXT PRIMARY KEY NOT NULL UNIQUE COLLATE NOCASE);\n"
      "INSERT INTO OVX_PROFILES_PRIMARY VALUES ('Moon', 'Cam');\n";
  // Between them the cases set the rule for ownership: no table, view or trigger beside the
  // store's own, the key column present, and each column known for that very table. GAIN_VALUE
  // belongs to the camera table, so finding it in the primary table is foreign, and a check
  // against one pooled list of names would miss that.
  const struct {
    const char* what;
    std::string sql;
  } cases[] = {
      {"another program's tables",
       "CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT);\n"
       "INSERT INTO notes (body) VALUES ('keep me');\n"},
      {"a write-ahead-log database of another program",
       "PRAGMA journal_mode=WAL;\nCREATE TABLE notes (id INTEGER, body TEXT);\n"
       "INSERT INTO notes VALUES (1, 'keep me');\n"},
      {"a foreign table that has one of the store's names",
       "CREATE TABLE OVX_PROFILES_CAMERA (id INTEGER PRIMARY KEY, payload BLOB);\n"
       "INSERT INTO OVX_PROFILES_CAMERA VALUES (1, x'00ff');\n"},
      {"a store's name without its key column",
       "CREATE TABLE OVX_PROFILES_PRIMARY (CAMERA_NAME TEXT, WIDTH INT);\n"},
      {"the store's tables beside another table", store_tables + "CREATE TABLE extra (x);\n"},
      {"a store table with a column no version made",
       store_tables + "ALTER TABLE OVX_PROFILES_PRIMARY ADD COLUMN OWNER_ID INT;\n"},
      {"a value column of another store table", store_tables +
                                                  "ALTER TABLE OVX_PROFILES_PRIMARY ADD COLUMN GAIN_VALUE INT;\n"},
      {"the store's tables with a view", store_tables + "CREATE VIEW names AS SELECT PROFILE_NAME FROM OVX_PROFILES_PRIMARY;\n"},
      {"the store's tables with a trigger",
       store_tables + "CREATE TABLE OVX_PROFILES_CAMERA (PROFILE_NAME TEXT PRIMARY KEY);\n"
                      "CREATE TRIGGER t AFTER INSERT ON OVX_PROFILES_PRIMARY BEGIN"
                      " DELETE FROM OVX_PROFILES_CAMERA; END;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The helper numbers its paths, so each case gets its own file although the tag is the same.
    const std::string path = fresh_store_path("foreign");
    ASSERT_EQ(sqlite3_tool(path, c.sql), 0);
    const std::string before = read_file(path);
    // With an empty file the comparison below would prove nothing, so the tool must really have
    // written a database.
    ASSERT_FALSE(before.empty());
    Log_Capture log;
    EXPECT_EQ(thrown_text([&] { profiles_db db(path); }), refused);
    EXPECT_NE(log.take().find("[PROFILE_DATABASE] Database error: " + refused), std::string::npos);
    // A plain boolean instead of EXPECT_EQ keeps a failure from printing two binary files into the
    // test output.
    EXPECT_TRUE(read_file(path) == before) << "the file changed";
    // Reading a write-ahead-log database normally creates -wal and -shm files beside it, so the
    // main file could stay identical while the folder changed. That case makes this check
    // necessary.
    for (const char* beside : {"-journal", "-wal", "-shm"})
      EXPECT_FALSE(std::filesystem::exists(path + beside)) << beside;
  }
}

// ANALYZE in the first script adds SQLite's own statistics table, so the ownership check must not
// count the engine's internal tables as foreign.
TEST(Profiles_Db, StoresOfEarlierShapesAndOtherLetterCasesAreTheStoresOwn) {
  // Key columns only and no current table (the oldest shape), and names the engine matches
  // without regard to case: each opens and gains what it lacks.
  for (const std::string sql :
       {"CREATE TABLE OVX_PROFILES_PRIMARY (PROFILE_NAME TEXT PRIMARY KEY NOT NULL UNIQUE COLLATE NOCASE);\n"
        "CREATE TABLE OVX_PROFILES_CAMERA (PROFILE_NAME TEXT PRIMARY KEY NOT NULL UNIQUE COLLATE NOCASE);\n"
        "ANALYZE;\n",
        "CREATE TABLE ovx_profiles_primary (profile_name TEXT PRIMARY KEY NOT NULL UNIQUE COLLATE NOCASE,"
        " camera_name TEXT, Width INT);\n"}) {
    SCOPED_TRACE(sql);
    const std::string path = fresh_store_path("shapes");
    ASSERT_EQ(sqlite3_tool(path, sql), 0);
    profiles_db db(path);
    db.insert_profile("Venus");
    // Neither script has all the columns this update fills: the first lacks all four and the
    // second has no PIXEL_FORMAT or HEIGHT. It succeeds only if opening has added them.
    db.update_primary_values("Cam", "RAW8", 640, 480, "Venus");
    db.write_current_profile("Venus");
    EXPECT_EQ(db.read_current_profile(), "Venus");
    // The first script's camera table had the key alone and gains 74 columns; the second script
    // has no such table, so it is created whole.
    EXPECT_EQ(Raw_Db(path).column_names("OVX_PROFILES_CAMERA").size(), 75u);
  }
}

TEST(Profiles_Db, RenamingAProfileThatDoesNotExistFailsAndChangesNothing) {
  const std::string path = fresh_store_path("rename_missing");
  profiles_db db(path);
  db.insert_profile("Saturn");
  db.write_current_profile("Saturn");
  const std::string before = read_file(path);
  // Also when the new name is taken: nothing matched, so nothing collided.
  for (const char* new_name : {"Titan", "Saturn"}) {
    // The missing source has to be reported for both targets. With "Saturn" a store that looked at
    // the new name first would give the duplicate message instead.
    EXPECT_EQ(thrown_text([&] { db.rename_profile("Ghost", new_name); }),
              "The profile \"Ghost\" does not exist");
    // A rename that matched no row and returned quietly would let the batch go on and make "Titan"
    // current, a name without a profile. The exception stops it before that write.
    EXPECT_THROW(db.run_in_transaction([&] {
      db.rename_profile("Ghost", new_name);
      db.write_current_profile(new_name);
    }),
                 std::runtime_error);
  }
  EXPECT_EQ(names_in(db), std::vector<std::string>{"Saturn"});
  EXPECT_EQ(db.read_current_profile(), "Saturn");
  // The byte comparison covers the failed single renames and the rolled-back batches together.
  EXPECT_EQ(read_file(path), before);
}
