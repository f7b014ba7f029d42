#pragma once
// Texts that identify this build and the environment it runs in: program version and release
// status, processor level, platform, and the version of every library and camera SDK.

#include <optional>
#include <string>
#include <vector>

inline constexpr const char* ovx_product_name = "Orvix Capture";
inline constexpr const char* ovx_platform_name = "Linux";

class Build_Info {
 public:
  // Folders the optional closed camera libraries are looked for in; none given: the dynamic
  // loader's own search (LD_LIBRARY_PATH, the program's library folder, the system's folders).
  using Library_Folders = std::optional<std::vector<std::string>>;

  explicit Build_Info(Library_Folders closed_library_folders = std::nullopt);

  std::string version_text();  // also sets the release status and the branch
  std::string system_text() const;
  std::string build_date() const;
  std::string cpu_target_text(bool long_form) const;
  std::string display_build_text() const;
  std::string platform_text() const;
  std::string kernel_version() const;
  std::string architecture_text() const;
  std::string glibc_version() const;
  std::string cpu_core_count() const;
  std::string wx_version() const;
  std::string sdl_version() const;
  std::string sdl_video_driver() const;
  std::string opengl_text() const;
  std::string tiff_version() const;
  std::string jpeg_version() const;
  std::string fits_version() const;
  std::string libraw_version() const;
  std::string boost_version() const;
  std::string opencv_version() const;
  std::string gphoto_version() const;
  std::string ktr_sdk_version() const;
  std::string kfw_sdk_version() const;
  std::string hvx_sdk_version() const;
  std::string morane_cm_version() const;
  std::string morane_helion_version() const;
  std::string vnt_sdk_version() const;
  std::string brevant_version() const;
  std::string uvc_version() const;
  std::string cendra_version() const;
  std::string zelcam_version() const;
  std::string perilux_version() const;
  std::string imaging_source_text() const;
  std::string not_in_build_text() const;

  const std::string& release_status() const { return release_status_; }
  const std::string& branch() const { return branch_; }

  // Release status for a build number: "INTERNAL BUILD" from 50 on, else "RELEASE".
  static std::string release_status_for(int build_number);
  // "1, 20, 3" -> "1.20.3": every comma becomes a point, every blank goes.
  static std::string sdk_version_dots(const std::string& text);
  // The Helion line when the closed Helion library cannot be loaded.
  static constexpr const char* helion_not_present_text = "Not Present";

 private:
  // The version text of a closed library's version call; empty when the call is missing or
  // gives nothing, no value when the library cannot be loaded.
  std::optional<std::string> closed_library_version(const char* soname, const char* symbol) const;

  std::string release_status_;
  std::string branch_;
  Library_Folders closed_library_folders_;
};

// "Label" padded with blanks to 28 characters, then ": " and the value.
std::string report_line(const std::string& label, const std::string& value);

// The system report printed on standard error at every start.
std::vector<std::string> system_report_lines(Build_Info& info);
void PrintSystemReport(Build_Info& info);
// The header block of the debug log file.
std::vector<std::string> log_file_header_lines(Build_Info& info);
