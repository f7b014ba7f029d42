#include "Profile_Test_Support.h"

#include <wx/app.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/Gui_Toolkit.h"
#include "support/Test_Home.h"

namespace profile_test {

// The program's one toolkit: the other window tests of this program start it as well.
bool ensure_gui() { return ensure_toolkit(); }

void pump() {
  // Without the GUI toolkit (no display, or one that refused it) the application object is
  // the base library's, and there are no windows to pump for.
  wxAppBase* app = wxAppBase::GetGUIInstance();
  if (!app) return;
  for (int i = 0; i < 5; ++i) {
    app->ProcessPendingEvents();
    app->Yield(true);
    app->ProcessIdle();
  }
}

std::string fresh_store_path(const std::string& tag) {
  static std::atomic<int> n{0};
  const std::string path = test_home() + "/profiles_" + tag + "_" + std::to_string(n++) + ".db";
  std::remove(path.c_str());
  return path;
}

Raw_Db::Raw_Db(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open " + path);
}
Raw_Db::~Raw_Db() { sqlite3_close_v2(db_); }

std::vector<std::vector<std::string>> Raw_Db::rows(const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db_));
  std::vector<std::vector<std::string>> out;
  while (sqlite3_step(s) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(s); ++c) {
      const unsigned char* t = sqlite3_column_text(s, c);
      row.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
    }
    out.push_back(std::move(row));
  }
  sqlite3_finalize(s);
  return out;
}

std::vector<std::string> Raw_Db::column_names(const std::string& table) {
  std::vector<std::string> names;
  for (const auto& row : rows("PRAGMA table_info(" + table + ")")) names.push_back(row.at(1));
  return names;
}

int sqlite3_tool(const std::string& path, const std::string& sql) {
  const std::string script = path + ".sql";
  std::ofstream(script) << sql;
  const std::string command = "sqlite3 '" + path + "' < '" + script + "'";
  return std::system(command.c_str());
}

}  // namespace profile_test
