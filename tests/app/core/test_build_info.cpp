#include <gtest/gtest.h>
#include <gnu/libc-version.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/Build_Info.h"
#include "support/Library_Versions.h"
#include "support/Test_Home.h"

namespace {

// A folder that holds no library: the closed libraries are looked for there only.
Build_Info::Library_Folders nowhere() {
  const std::string folder = test_home() + "/no_libraries";
  std::filesystem::create_directories(folder);
  return std::vector<std::string>{folder};
}

using Day = std::tuple<int, int, int>;  // year, month, day

// A date in the compiler's "Mmm dd yyyy" form; no value when the text is not one.
std::optional<Day> compiler_date(const std::string& text) {
  static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (text.size() != 11 || text[3] != ' ' || text[6] != ' ') return std::nullopt;
  for (size_t m = 0; m < months.size(); ++m) {
    if (text.compare(0, 3, months[m]) != 0) continue;
    const int day = std::atoi(text.substr(4, 2).c_str());
    const int year = std::atoi(text.substr(7).c_str());
    if (day < 1 || day > 31 || year < 2000) return std::nullopt;
    return Day{year, static_cast<int>(m) + 1, day};
  }
  return std::nullopt;
}

// The local date of a file's last change.
Day modified_day(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  std::tm t{};
  ::localtime_r(&info.st_mtime, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

}  // namespace

TEST(BuildInfo, VersionTextsAndTheirTreatment) {
  Build_Info b(nowhere());
  EXPECT_EQ(b.system_text(), std::string(" (Branch: ) (libc6 Compatibility) glibc ") + gnu_get_libc_version())
      << "empty status and branch before version_text";
  EXPECT_EQ(b.version_text(), "1.3.15.1");
  EXPECT_EQ(b.release_status(), "RELEASE");
  EXPECT_EQ(b.system_text().rfind("RELEASE (Branch: Mainline) (libc6 Compatibility) glibc ", 0), 0u);
  EXPECT_EQ(Build_Info::release_status_for(49), "RELEASE");
  EXPECT_EQ(Build_Info::release_status_for(50), "INTERNAL BUILD");
  EXPECT_EQ(Build_Info::sdk_version_dots("1, 20, 3"), "1.20.3");
  EXPECT_EQ(Build_Info::sdk_version_dots("1,7"), "1.7");
  EXPECT_EQ(b.ktr_sdk_version(), "1.20.3");
  EXPECT_EQ(b.kfw_sdk_version(), "1.7");
  EXPECT_EQ(b.hvx_sdk_version(), "2021 / 9 / 10");
  EXPECT_EQ(b.vnt_sdk_version(), "v1.6.3");
  EXPECT_EQ(b.perilux_version(), "48.17739.20200924");
  EXPECT_EQ(b.cendra_version(), "") << "closed library absent";
  EXPECT_EQ(b.cpu_target_text(false), "Basic x86-64");
  EXPECT_EQ(b.cpu_target_text(true), " (Basic x86-64 Microarchitecture)");
  EXPECT_EQ(b.wx_version().rfind(Library_Versions::wx() + " | gtk3 (3.", 0), 0u) << b.wx_version();
  EXPECT_FALSE(b.gphoto_version().empty());
}

// Each library's version is the one the library itself tells, not a text fixed in the program.
TEST(BuildInfo, LibraryVersionsAreTheLibrariesOwn) {
  Build_Info b;
  EXPECT_EQ(b.sdl_version(), Library_Versions::sdl());
  EXPECT_EQ(b.jpeg_version(), Library_Versions::jpeg());
  EXPECT_EQ(b.fits_version(), Library_Versions::cfitsio());
  EXPECT_EQ(b.boost_version(), Library_Versions::boost());
  EXPECT_EQ(b.opencv_version(), Library_Versions::opencv());
  EXPECT_EQ(b.libraw_version(), Library_Versions::libraw());
  const std::string wx = b.wx_version();
  EXPECT_EQ(wx.substr(0, wx.find(" | ")), Library_Versions::wx());
}

// The build date is the day the program was compiled: not before its source was last written
// and not after the test program that holds it was linked.
TEST(BuildInfo, BuildDateIsTheDayOfTheBuild) {
  const std::string date = Build_Info().build_date();
  const auto day = compiler_date(date);
  ASSERT_TRUE(day) << date;
  EXPECT_LE(modified_day(ORVIX_BUILD_INFO_SOURCE), *day) << date;
  EXPECT_LE(*day, modified_day("/proc/self/exe")) << date;
}

// The closed libraries are looked for only where the build information is told to look, so
// the report does not depend on what happens to lie in the build's library folder.
TEST(BuildInfo, ClosedLibrariesAreLookedForWhereTold) {
  struct Case {
    Build_Info::Library_Folders folders;
    std::string cendra, zelcam, helion;
  };
  const Case cases[] = {
      {nowhere(), "", "", "Not Present"},
      {std::vector<std::string>{nowhere()->front(), ORVIX_STAND_IN_LIBRARY_DIR}, "sim 1.0", "sim 1.0",
       "sim 1.0 (Helion)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folders->back());
    Build_Info b(c.folders);
    EXPECT_EQ(b.cendra_version(), c.cendra);
    EXPECT_EQ(b.zelcam_version(), c.zelcam);
    EXPECT_EQ(b.morane_helion_version(), c.helion);
    const auto report = system_report_lines(b);
    EXPECT_EQ(report[25], "MORANE Helion               : " + c.helion);
    EXPECT_EQ(report[29], "Cendra                      : " + c.cendra);
    EXPECT_EQ(report[30], "Zeltek                      : " + c.zelcam);
  }
}

TEST(BuildInfo, SystemReportLayout) {
  Build_Info b(nowhere());
  const auto lines = system_report_lines(b);
  ASSERT_EQ(lines.size(), 35u);
  EXPECT_EQ(lines.front(), std::string(61, '-'));
  EXPECT_EQ(lines.back(), std::string(61, '-'));
  EXPECT_EQ(lines[1], "Orvix Capture Platform   : Linux");
  EXPECT_EQ(lines[2], "Version                     : 1.3.15.1");
  EXPECT_EQ(lines[3].rfind("Release Status              : RELEASE (Branch: Mainline)", 0), 0u);
  for (size_t i = 2; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(28, 2), ": ") << lines[i];
  }
  EXPECT_EQ(lines[22], "KTR Filer wheel SDK         : 1.7");
  EXPECT_EQ(lines[33], "OpenMax (PiCam)             : Not Supported in this Build");
}

TEST(BuildInfo, LogFileHeaderNamesTheDslrLibrary) {
  Build_Info b(nowhere());
  const auto lines = log_file_header_lines(b);
  ASSERT_EQ(lines.size(), 36u);
  EXPECT_EQ(lines[26].rfind("DSLR SDK (libgphoto2)       : ", 0), 0u) << lines[26];
  EXPECT_EQ(lines[34], "PiCam (OpenMax)             : Not Supported in this Build");
}
