#pragma once
// The check for a newer release, run while the object is constructed: at start-up (mode 0,
// only when the user left the automatic check on; only a newer release is shown, the other
// outcomes are logged) or on the user's request (mode 1: every outcome is reported). It
// fetches the release's version file over plain HTTP, compares its dotted number with the
// running version and, when the release is newer, shows both versions, the download link
// and the "Auto check at startup" box. Toolkit header: GUI code only.
//
// The request has time-outs (5 s to connect, 10 s in all), so a stalled server cannot hold
// the start-up, and a body past 20 bytes is refused whether or not its length is announced.

#include <wx/dialog.h>
#include <wx/font.h>

#include <string>

class wxButton;
class wxCheckBox;
class wxHyperlinkEvent;
class wxSizer;

class Version_Check : public wxDialog {
 public:
  static constexpr int id_ok = 10000;
  static constexpr int id_download_link = 10001;

  // `version_check` is the "Auto check at startup" setting (read at the start, written by
  // OK); `link_used` is set when the download link ends an automatic check (the caller then
  // ends the program) and cleared when the link is used in a manual check. Neither is
  // owned; both outlive the object. The version file comes from version_check_host().
  Version_Check(const std::string& title, bool* version_check, bool* link_used, int mode);
  // The same against `host` ("name" or "name:port").
  Version_Check(const std::string& title, bool* version_check, bool* link_used, int mode,
                const std::string& host);
  ~Version_Check() override;
  Version_Check(const Version_Check&) = delete;
  Version_Check& operator=(const Version_Check&) = delete;

  // The version-check host: the environment's OVX_VERSION_CHECK_HOST when set (tests point
  // it at loopback), else the maker's.
  static std::string version_check_host();
  static std::string version_file_url(const std::string& host);
  static const char* download_page_url();

  // Whether the release was newer (and the dialog shown).
  bool found_newer() const { return newer_; }

  // ---- Handlers (event table) ----
  void on_close(wxCloseEvent& event);
  void on_ok(wxCommandEvent& event);
  void on_download_link(wxHyperlinkEvent& event);

  wxCheckBox* auto_check_control() const { return auto_check_box; }

 protected:
  bool check_for_update(bool manual);
  bool compare_versions(const std::string& response, bool manual);

 private:
  void run();
  void report(const std::string& text, bool manual) const;  // shown in manual mode only
  void build_layout();
  void build_version_panel(wxSizer* column);
  void build_buttons(wxSizer* main_sizer);
  void end(int code);

  wxFont small_font;
  wxFont button_font;
  wxFont title_font;
  wxFont version_font;
  wxButton* ok_button = nullptr;
  wxCheckBox* auto_check_box = nullptr;
  wxString new_version;
  wxString current_version;
  bool* auto_check_setting = nullptr;
  bool* link_used = nullptr;
  bool manual_check = false;
  std::string host_;
  bool newer_ = false;

  wxDECLARE_EVENT_TABLE();
};
