#include <gtest/gtest.h>
#include <gnu/libc-version.h>

#include "app/Build_Info.h"

TEST(BuildInfo, VersionTextsAndTheirTreatment) {
  Build_Info b;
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
  EXPECT_EQ(b.wx_version().rfind("3.1.5 | gtk3 (3.", 0), 0u) << b.wx_version();
  EXPECT_FALSE(b.gphoto_version().empty());
}

TEST(BuildInfo, SystemReportLayout) {
  Build_Info b;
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
  Build_Info b;
  const auto lines = log_file_header_lines(b);
  ASSERT_EQ(lines.size(), 36u);
  EXPECT_EQ(lines[26].rfind("DSLR SDK (libgphoto2)       : ", 0), 0u) << lines[26];
  EXPECT_EQ(lines[34], "PiCam (OpenMax)             : Not Supported in this Build");
}
