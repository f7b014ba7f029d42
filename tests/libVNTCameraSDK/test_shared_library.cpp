// The shared library as the program links it: its soname, exactly the thirty VNT functions
// at the version node "libVNTCameraSDK" and nothing else global, read with readelf; and a
// few calls bound at that version node.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK.h"
#include "support/Child_Process.h"

namespace {

// Held as a set so that the comparison below is independent of symbol table order and fails for a
// missing name as well as an extra one. The names carry no version suffix; the test strips it
// before comparing.
const std::set<std::string> kExported = {
    "VNTGetNumOfConnectedCameras",
    "VNTGetCameraInfo",
    "VNTGetSDKVersion",
    "VNTOpenCamera",
    "VNTCloseCamera",
    "VNTGetCameraProperty",
    "VNTGetCameraSupportMode",
    "VNTGetNumOfControls",
    "VNTGetControlCaps",
    "VNTGetControlValue",
    "VNTSetControlValue",
    "VNTWhiteBalanceOnce",
    "VNTGetOutputImageType",
    "VNTSetOutputImageType",
    "VNTSetROIFormat",
    "VNTGetROIFormat",
    "VNTStartVideoCapture",
    "VNTStopVideoCapture",
    "VNTGetVideoData",
    "VNTGetDroppedFrames",
    "VNTSetCameraMode",
    "VNTGetCameraMode",
    "VNTSendSoftTrigger",
    "VNTSetTriggerOutputIOConf",
    "VNTGetTriggerOutputIOConf",
    "VNTPulseGuide",
    "VNTCanPulseGuide",
    "VNTGetSensorPixelSize",
    "VNTGetSerialNumber",
    "VNTSetAutoSaveParam",
};

// Appends the library path after the caller's flags. The status check is an EXPECT because a
// function that returns a value cannot use ASSERT, so after a failure the caller still gets
// whatever was printed.
std::string readelf(const std::vector<std::string>& args) {
  Child_Options options;
  options.args = args;
  options.args.push_back(VNT_SHARED_LIBRARY);
  const Child_Result result = run_child("/usr/bin/readelf", options);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  return result.out;
}

// Splits on runs of white space, so column padding does not matter and a blank line gives an empty
// vector.
std::vector<std::string> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

}  // namespace

TEST(Vnt_Shared_Library, soname) {
  const std::string dynamic = readelf({"-d", "-W"});
  EXPECT_NE(dynamic.find("Library soname: [libVNTCameraSDK.so]"), std::string::npos) << dynamic;
}

TEST(Vnt_Shared_Library, exports_exactly_the_thirty_functions_at_their_version_node) {
  const std::string table = readelf({"--dyn-syms", "-W"});
  std::set<std::string> functions;
  std::vector<std::string> others;
  std::istringstream in(table);
  for (std::string line; std::getline(in, line);) {
    // Num: Value Size Type Bind Vis Ndx Name
    const auto f = fields(line);
    // The size test comes first so that f[0] and f[7] exist. The column heading also passes here,
    // since "Num:" ends in a colon, but its bind field reads "Bind" and the next filter drops it.
    if (f.size() < 8 || f[0].back() != ':') continue;
    const std::string& type = f[3];
    const std::string& bind = f[4];
    const std::string& ndx = f[6];
    const std::string& name = f[7];
    // UND rows are imports, and local symbols cannot be linked against, so neither counts as an
    // export.
    if (ndx == "UND" || (bind != "GLOBAL" && bind != "WEAK" && bind != "UNIQUE")) continue;
    // The version node's own definition symbol.
    if (type == "OBJECT" && ndx == "ABS" && name == "libVNTCameraSDK") continue;
    // "@@" marks a default version: "VNTOpenCamera@@libVNTCameraSDK" is stored as "VNTOpenCamera".
    // A function without a version, or with a single "@", lands in others and fails the test.
    const auto at = name.find("@@");
    if (type == "FUNC" && at != std::string::npos && name.substr(at + 2) == "libVNTCameraSDK")
      functions.insert(name.substr(0, at));
    else
      others.push_back(name);
  }
  EXPECT_EQ(functions, kExported);
  // front() is evaluated only when the check fails, so it is not called on an empty vector.
  EXPECT_TRUE(others.empty()) << others.front();

  const std::string versions = readelf({"-V", "-W"});
  EXPECT_NE(versions.find("Name: libVNTCameraSDK"), std::string::npos) << versions;
}

TEST(Vnt_Shared_Library, calls_bound_at_the_version_node) {
  // RTLD_NOW resolves undefined functions at load, so a missing dependency fails here and not in a
  // later call.
  void* library = ::dlopen(VNT_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  using Version = const char* (*)();
  using Open = VNT_ERROR_CODE (*)(int);
  using Controls = VNT_ERROR_CODE (*)(int, int*);
  // dlvsym finds a name only at the given version, so a symbol exported under another node gives
  // null.
  auto version =
      reinterpret_cast<Version>(::dlvsym(library, "VNTGetSDKVersion", "libVNTCameraSDK"));
  auto open = reinterpret_cast<Open>(::dlvsym(library, "VNTOpenCamera", "libVNTCameraSDK"));
  auto controls =
      reinterpret_cast<Controls>(::dlvsym(library, "VNTGetNumOfControls", "libVNTCameraSDK"));
  ASSERT_NE(version, nullptr);
  ASSERT_NE(open, nullptr);
  ASSERT_NE(controls, nullptr);
  EXPECT_STREQ(version(), "v1.6.3");
  EXPECT_EQ(open(99), VNT_ERROR_INVALID_ID);
  int count = -1;
  // Camera 1 was not opened in this test, so the call has to report an invalid id.
  EXPECT_EQ(controls(1, &count), VNT_ERROR_INVALID_ID);
  EXPECT_EQ(::dlsym(library, "_ZN3vnt9CQSDeviceD2Ev"), nullptr);  // inner classes stay inside
  ::dlclose(library);
}
