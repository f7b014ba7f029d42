/*
 * Collects version and environment texts from header macros, run-time library calls, uname and
 * optional shared libraries opened on demand, and lays them out as two reports. Both reports pass
 * through report_block, which computes one map of labelled values and then picks from it in the
 * order of the caller's labels. version_text() has to run before system_text(), because it fills
 * the branch and release status that system_text() reads; report_values keeps that order.
 */
#include "app/Build_Info.h"

#include <dlfcn.h>
#include <fitsio.h>
#include <gnu/libc-version.h>
#include <gphoto2/gphoto2-version.h>
#include <gtk/gtk.h>
#include <sys/utsname.h>
#include <tiffio.h>
#include <unistd.h>

#include <SDL.h>
#include <jconfig.h>
#include <libraw/libraw.h>
#include <wx/version.h>

#include <boost/version.hpp>
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK.h"
#include "libperiluxprocam/periluxprocam.h"
#include "sdk/hvxccd/src/hvxccd_version.h"
#include "sdk/ktr/KTC_Version.h"

namespace {

constexpr const char* program_version = "1.3.15";
// version_text() parses this with std::stoi, which throws when the text does not start with a
// number.
constexpr const char* build_number = "1";
constexpr const char* build_branch = "Mainline";

#if defined(ORVIX_CPU_HASWELL)
// The processor level is fixed by a build macro and not detected from the machine the program runs
// on.
constexpr const char* cpu_short = "Haswell";
constexpr const char* cpu_long = " (Haswell Microarchitecture)";
#elif defined(ORVIX_CPU_CORE2)
constexpr const char* cpu_short = "Core2";
constexpr const char* cpu_long = " (Core2 Microarchitecture)";
#else
constexpr const char* cpu_short = "Basic x86-64";
constexpr const char* cpu_long = " (Basic x86-64 Microarchitecture)";
#endif

// The structure starts zeroed, so a failed uname call gives empty names instead of random bytes.
utsname system_names() {
  utsname u{};
  ::uname(&u);
  return u;
}

std::string dotted(int major, int minor, int micro) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
}

// unique_ptr calls its deleter only for a non-null pointer, so a library that failed to open never
// reaches dlclose.
struct Library_Closer {
  void operator()(void* handle) const { ::dlclose(handle); }
};
using Library_Handle = std::unique_ptr<void, Library_Closer>;

Library_Handle open_library(const std::string& name) {
  // RTLD_LOCAL keeps the library's symbols from being used to resolve those of libraries loaded
  // later; RTLD_LAZY puts off resolving its functions until they are called.
  return Library_Handle(::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL));
}

}  // namespace

Build_Info::Build_Info(Library_Folders closed_library_folders)
    : closed_library_folders_(std::move(closed_library_folders)) {
  SetHVXCCDLogLevel(0);
}

// The closed camera libraries are optional: when one is installed its version call answers.
std::optional<std::string> Build_Info::closed_library_version(const char* soname,
                                                              const char* symbol) const {
  Library_Handle handle;
  // No list and an empty list differ: without a list the loader searches by itself, while an empty
  // list leaves the handle null, so the library counts as absent.
  if (!closed_library_folders_) {
    handle = open_library(soname);
  } else {
    for (const std::string& folder : *closed_library_folders_) {
      // A name with a slash makes dlopen take exactly that path without searching. The first
      // folder whose library loads wins.
      handle = open_library(folder + "/" + soname);
      if (handle) break;
    }
  }
  if (!handle) return std::nullopt;
  // The version is copied into this string while the library is still open. The pointer from the
  // call may lie in the library's own memory, which can be unmapped when the handle closes on
  // return.
  std::string text;
  using version_fn = const char* (*)();
  if (auto fn = reinterpret_cast<version_fn>(::dlsym(handle.get(), symbol))) {
    if (const char* v = fn()) text = v;
  }
  return text;
}

std::string Build_Info::release_status_for(int number) {
  return number >= 50 ? "INTERNAL BUILD" : "RELEASE";
}

std::string Build_Info::sdk_version_dots(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ') continue;
    out.push_back(c == ',' ? '.' : c);
  }
  return out;
}

std::string Build_Info::version_text() {
  branch_ = build_branch;
  release_status_ = release_status_for(std::stoi(build_number));
  return std::string(program_version) + "." + build_number;
}

// Before version_text() has run, both members are empty and the text starts with " (Branch: )".
std::string Build_Info::system_text() const {
  return release_status_ + " " + "(Branch: " + branch_ + ") (libc6 Compatibility) glibc " +
         gnu_get_libc_version();
}

// The compiler's date of the build of this file.
std::string Build_Info::build_date() const { return __DATE__; }
std::string Build_Info::cpu_target_text(bool long_form) const {
  return long_form ? cpu_long : cpu_short;
}
std::string Build_Info::display_build_text() const { return "OpenGL and SDL Build"; }
std::string Build_Info::platform_text() const {
  return "Linux 64-bit ( " + system_text() + " )";
}
std::string Build_Info::kernel_version() const { return system_names().release; }
std::string Build_Info::architecture_text() const { return system_names().machine; }
std::string Build_Info::glibc_version() const { return gnu_get_libc_version(); }
std::string Build_Info::cpu_core_count() const {
  // hardware_concurrency() may return 0 when the count cannot be determined, so "0" is a possible
  // text here.
  return std::to_string(std::thread::hardware_concurrency());
}
// The wx numbers come from the headers, but the GTK numbers come from the library loaded at run
// time, so the two halves can change independently.
std::string Build_Info::wx_version() const {
  // The toolkit version the program is built against: its run-time version call asserts
  // without a toolkit application, and the build information is also used without one.
  return dotted(wxMAJOR_VERSION, wxMINOR_VERSION, wxRELEASE_NUMBER) + " | gtk3 (" +
         std::to_string(gtk_get_major_version()) + "." + std::to_string(gtk_get_minor_version()) +
         "." + std::to_string(gtk_get_micro_version()) + ")";
}
std::string Build_Info::sdl_version() const {
  SDL_version linked{};
  // Asks the SDL library in use, not the headers, and works before SDL is initialised.
  SDL_GetVersion(&linked);
  return dotted(linked.major, linked.minor, linked.patch);
}
std::string Build_Info::sdl_video_driver() const {
  const char* driver = SDL_GetCurrentVideoDriver();
  // SDL gives null while no video driver is initialised. Building a std::string from null is
  // undefined, hence the empty text, as in the similar checks below.
  return driver ? driver : "";
}
std::string Build_Info::opengl_text() const { return "SYSTEM"; }
std::string Build_Info::tiff_version() const {
  // libtiff's text spans several lines, so this one report entry does too.
  const char* v = TIFFGetVersion();
  return v ? v : "";
}
// libjpeg-turbo has no version call: the version of the headers the program is built against,
// as major * 1000000 + minor * 1000 + micro.
std::string Build_Info::jpeg_version() const {
  constexpr int number = LIBJPEG_TURBO_VERSION_NUMBER;
  // For example, 2001005 gives 2001005 / 1000000 = 2, 2001 % 1000 = 1 and 2001005 % 1000 = 5, so
  // "2.1.5".
  return dotted(number / 1000000, number / 1000 % 1000, number % 1000);
}
std::string Build_Info::fits_version() const {
  return dotted(CFITSIO_MAJOR, CFITSIO_MINOR, CFITSIO_MICRO);
}
std::string Build_Info::libraw_version() const {
  // The leading :: is needed: inside this method the plain name would find the method itself, not
  // the library's function.
  const char* v = ::libraw_version();
  return v ? v : "";
}
// Boost writes this macro with underscores, as in "1_74", and it is shown unchanged.
std::string Build_Info::boost_version() const { return BOOST_LIB_VERSION; }
std::string Build_Info::opencv_version() const { return cv::getVersionString(); }
std::string Build_Info::gphoto_version() const {
  // The result is a null-terminated list of strings whose first entry is the version itself.
  const char** list = gp_library_version(GP_VERSION_SHORT);
  return list && list[0] ? list[0] : "";
}
std::string Build_Info::ktr_sdk_version() const { return sdk_version_dots(KTCGetSDKVersion()); }
std::string Build_Info::kfw_sdk_version() const { return sdk_version_dots(KFWGetSDKVersion()); }
std::string Build_Info::hvx_sdk_version() const {
  uint32_t year = 0, month = 0, day = 0, subday = 0;
  GetHVXCCDSDKVersion(&year, &month, &day, &subday);
  // The call's year is taken as two digits: 24, 3 and 5 become "2024 / 3 / 5". Month and day are
  // not padded, and subday is fetched but not shown.
  return "20" + std::to_string(year) + " / " + std::to_string(month) + " / " +
         std::to_string(day);
}
std::string Build_Info::morane_cm_version() const { return "1.32 (Skyloom)"; }
std::string Build_Info::morane_helion_version() const {
  // Three outcomes are kept apart: no library gives "Not Present", a library without a version
  // text gives an empty value, and otherwise the text gets " (Helion)" added.
  const auto version = closed_library_version("libmoranecameras.so", "HelionVersion");
  if (!version) return helion_not_present_text;
  return version->empty() ? std::string() : *version + " (Helion)";
}
std::string Build_Info::vnt_sdk_version() const {
  const char* v = VNTGetSDKVersion();
  return v ? v : "";
}
std::string Build_Info::brevant_version() const { return "2.4"; }
std::string Build_Info::uvc_version() const { return "V4L2 and UVC 0.06"; }
std::string Build_Info::cendra_version() const {
  // Unlike the Helion line, a library that cannot be loaded and one that gives no version both end
  // as an empty value.
  return closed_library_version("libcendracam.so", "Cendracam_Version").value_or("");
}
std::string Build_Info::zelcam_version() const {
  return closed_library_version("libzelcam.so", "Zelcam_Version").value_or("");
}
std::string Build_Info::perilux_version() const {
  const char* v = Periluxprocam_Version();
  return v ? v : "";
}
std::string Build_Info::imaging_source_text() const { return "V4L2"; }
std::string Build_Info::not_in_build_text() const { return "Not Supported in this Build"; }

std::string report_line(const std::string& label, const std::string& value) {
  std::string line = label;
  // The size test also guards the unsigned subtraction, which would wrap to a huge count for a
  // label longer than 28. "Version" has 7 characters and gets 21 blanks.
  if (line.size() < 28) line.append(28 - line.size(), ' ');
  return line + ": " + value;
}

namespace {
const std::string rule(61, '-');
std::string platform_line() {
  return std::string(ovx_product_name) + " Platform   : " + ovx_platform_name;
}
}  // namespace

namespace {

// Every labelled value both reports can show, computed once per report.
std::map<std::string, std::string> report_values(Build_Info& b) {
  const std::string version = b.version_text();  // first, so the status line has its texts
  // The keys are the printed labels, so spelling matters: VANTOR and Vantor hold the same value
  // because the two reports write it differently. Every value is computed for either report, so
  // the libgphoto2 call also runs for the system report, which does not show it.
  return {
      {"Version", version},
      {"Release Status", b.system_text()},
      {"Build Date", b.build_date()},
      {"Kernel Version", b.kernel_version()},
      {"Architecture", b.architecture_text()},
      {"glibc version", b.glibc_version()},
      {"Processor Microarchitecture", b.cpu_target_text(false)},
      {"Number of CPU Cores", b.cpu_core_count()},
      {"Preview and Histogram mode", b.display_build_text()},
      {"WX-Widgets Version", b.wx_version()},
      {"SDL Version", b.sdl_version()},
      {"SDL Video Driver", b.sdl_video_driver()},
      {"OpenGL", b.opengl_text()},
      {"TIFF Processor", b.tiff_version()},
      {"JPEG Processor", b.jpeg_version()},
      {"FITS Processor", b.fits_version()},
      {"libraw Processor", b.libraw_version()},
      {"C++ BOOST", b.boost_version()},
      {"CV xPhoto", b.opencv_version()},
      {"KTR Camera SDK", b.ktr_sdk_version()},
      {"KTR Filer wheel SDK", b.kfw_sdk_version()},
      {"HVX SDK", b.hvx_sdk_version()},
      {"MORANE Skyloom SDK", b.morane_cm_version()},
      {"MORANE Helion", b.morane_helion_version()},
      {"DSLR SDK (libgphoto2)", b.gphoto_version()},
      {"VANTOR", b.vnt_sdk_version()},
      {"Vantor", b.vnt_sdk_version()},
      {"Brevant", b.brevant_version()},
      {"UVC System", b.uvc_version()},
      {"Cendra", b.cendra_version()},
      {"Zeltek", b.zelcam_version()},
      {"Perilux Pro", b.perilux_version()},
      {"Imaging Source", b.imaging_source_text()},
      {"OpenMax (PiCam)", b.not_in_build_text()},
      {"PiCam (OpenMax)", b.not_in_build_text()},
  };
}

std::vector<std::string> report_block(Build_Info& b, std::initializer_list<const char*> labels) {
  const auto values = report_values(b);
  std::vector<std::string> lines{rule, platform_line()};
  // The map sorts its keys, so the line order comes from the label list. at() throws for an
  // unknown label, so a new label needs an entry in report_values as well.
  for (const char* label : labels) lines.push_back(report_line(label, values.at(label)));
  lines.push_back(rule);
  return lines;
}

}  // namespace

// Leaves out the libgphoto2 line, which the log file header shows.
std::vector<std::string> system_report_lines(Build_Info& b) {
  return report_block(
      b, {"Version", "Release Status", "Build Date", "Kernel Version", "Architecture",
          "glibc version", "Processor Microarchitecture", "Number of CPU Cores",
          "Preview and Histogram mode", "WX-Widgets Version", "SDL Version", "SDL Video Driver",
          "OpenGL", "TIFF Processor", "JPEG Processor", "FITS Processor", "libraw Processor",
          "C++ BOOST", "CV xPhoto", "KTR Camera SDK", "KTR Filer wheel SDK", "HVX SDK",
          "MORANE Skyloom SDK", "MORANE Helion", "VANTOR", "Brevant", "UVC System", "Cendra",
          "Zeltek", "Perilux Pro", "Imaging Source", "OpenMax (PiCam)"});
}

void PrintSystemReport(Build_Info& info) {
  std::string text;
  for (const auto& line : system_report_lines(info)) text += line + "\n";
  // The lines are joined first so that the report goes out in one write instead of line by line.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Shares its values with the system report but has its own order and some labels of its own, so a
// new entry must be added to both lists to appear in both.
std::vector<std::string> log_file_header_lines(Build_Info& b) {
  return report_block(
      b, {"Version", "Release Status", "Build Date", "Kernel Version", "glibc version",
          "Architecture", "Processor Microarchitecture", "Number of CPU Cores",
          "Preview and Histogram mode", "WX-Widgets Version", "TIFF Processor",
          "JPEG Processor", "FITS Processor", "libraw Processor", "C++ BOOST", "CV xPhoto",
          "SDL Version", "SDL Video Driver", "OpenGL", "KTR Camera SDK", "KTR Filer wheel SDK",
          "HVX SDK", "MORANE Skyloom SDK", "MORANE Helion", "DSLR SDK (libgphoto2)", "Vantor",
          "Brevant", "UVC System", "Imaging Source", "Cendra", "Zeltek", "Perilux Pro",
          "PiCam (OpenMax)"});
}
