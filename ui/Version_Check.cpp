#include "ui/Version_Check.h"

#include <curl/curl.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <stdexcept>
#include <vector>

#include "app/App_Font.h"
#include "app/Build_Info.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "display/qvStaticText.h"
#include "ui/Dialog_Images.h"

wxBEGIN_EVENT_TABLE(Version_Check, wxDialog)
  EVT_CLOSE(Version_Check::on_close)
  EVT_BUTTON(Version_Check::id_ok, Version_Check::on_ok)
  EVT_HYPERLINK(Version_Check::id_download_link, Version_Check::on_download_link)
wxEND_EVENT_TABLE()

namespace {

constexpr const char* default_host = "version.orvix-capture.org";
constexpr const char* version_file_path = "/version_check_linux.htm";
constexpr size_t max_body_bytes = 20;
constexpr long connect_timeout_ms = 5000;
constexpr long transfer_timeout_ms = 10000;

constexpr const char* parse_error = "Version Parse Error";

struct Response {
  std::string body;
  bool oversize = false;  // grew past the limit without announcing its length
};

// Keeps at most the limit: a body that grows past it ends the transfer here, as an announced
// oversize body ends it in libcurl.
size_t append_response(char* data, size_t size, size_t count, void* user) {
  auto* response = static_cast<Response*>(user);
  const size_t bytes = size * count;
  if (response->body.size() + bytes > max_body_bytes) {
    response->oversize = true;
    return 0;
  }
  response->body.append(data, bytes);
  return bytes;
}

struct Parse_Failure : std::runtime_error {
  Parse_Failure() : std::runtime_error(parse_error) {}
};

std::vector<std::string> split_at_points(const std::string& text) {
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == '.')
      fields.emplace_back();
    else
      fields.back().push_back(c);
  }
  return fields;
}

// Leading white space, an optional sign, decimal digits up to the first other character;
// fails without a digit or outside the 32-bit range.
int32_t field_number(const std::string& field) {
  size_t at = 0;
  while (at < field.size() && std::isspace(static_cast<unsigned char>(field[at]))) ++at;
  bool negative = false;
  if (at < field.size() && (field[at] == '+' || field[at] == '-')) negative = field[at++] == '-';
  int64_t value = 0;
  size_t digits = 0;
  for (; at < field.size() && std::isdigit(static_cast<unsigned char>(field[at])); ++at, ++digits) {
    value = value * 10 + (field[at] - '0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) throw Parse_Failure();
  }
  if (digits == 0) throw Parse_Failure();
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
    throw Parse_Failure();
  return static_cast<int32_t>(value);
}

std::string parse_error_text(const std::string& description) {
  return "ERROR: " + description +
         "\n\nAn error occurred while checking for a new version of Orvix. Run in debugging "
         "mode for further information.";
}

}  // namespace

Version_Check::Version_Check(const std::string& title, bool* version_check, bool* link_flag,
                             int mode)
    : Version_Check(title, version_check, link_flag, mode, version_check_host()) {}

Version_Check::Version_Check(const std::string& title, bool* version_check, bool* link_flag,
                             int mode, const std::string& host)
    : wxDialog(nullptr, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "dialog"),
      auto_check_setting(version_check),
      link_used(link_flag),
      manual_check(mode != 0),
      host_(host) {
  run();
}

Version_Check::~Version_Check() = default;

std::string Version_Check::version_check_host() {
  const char* host = std::getenv("OVX_VERSION_CHECK_HOST");
  return host && *host ? host : default_host;
}

std::string Version_Check::version_file_url(const std::string& host) {
  return "http://" + host + version_file_path;
}

const char* Version_Check::download_page_url() {
  return "https://www.orvix-capture.org/astronomy/linux-macos-windows/downloads"
         "#downloads-current-version";
}

void Version_Check::run() {
  const bool enabled = auto_check_setting && *auto_check_setting;
  if (!enabled && !manual_check) {
    log_line("[VERSION_CHECK] Disabled", 37);
    return;
  }
  if (!check_for_update(manual_check)) return;
  newer_ = true;
  small_font = load_app_font(8, wxFONTFAMILY_DEFAULT, false);
  button_font = load_app_font(9, wxFONTFAMILY_DEFAULT, false);
  title_font = load_app_font(12, wxFONTFAMILY_DEFAULT, false);
  version_font = load_app_font(8, wxFONTFAMILY_MODERN, false);
  build_layout();
  auto_check_box->SetValue(enabled);
  dialogs().show_modal("Version_Check", [this] { return ShowModal(); });
}

void Version_Check::report(const std::string& text, bool manual) const {
  if (manual)
    dialogs().notice_box({"Version Check", text, Dialog_Icon::information, Dialog_Buttons::ok,
                          const_cast<Version_Check*>(this)},
                         0);
}

bool Version_Check::check_for_update(bool manual) {
  const std::string url = version_file_url(host_);
  CURL* curl = curl_easy_init();
  if (!curl) {
    report("Unknown Error", manual);
    return false;
  }
  Response response;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE, static_cast<long>(max_body_bytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_response);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, transfer_timeout_ms);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // time-outs without signals: other threads run
  CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK && response.oversize) code = CURLE_FILESIZE_EXCEEDED;
  if (code != CURLE_OK) {
    const std::string text = curl_easy_strerror(code);
    log_line("[VERSION_CHECK] Error " + text, 31);
    report("ERROR: " + text +
               "\n\nMake sure that you are connected to the Internet before running this function.",
           manual);
    return false;
  }
  return compare_versions(response.body, manual);
}

bool Version_Check::compare_versions(const std::string& response, bool manual) {
  enum class Outcome { newer, older, same };
  Build_Info info;
  const std::string running = info.version_text();
  Outcome outcome = Outcome::same;
  try {
    const std::vector<std::string> release = split_at_points(response);
    const std::vector<std::string> local = split_at_points(running);
    const size_t common = std::min(release.size(), local.size());
    bool decided = false;
    for (size_t i = 0; i < common && !decided; ++i) {
      const int32_t r = field_number(release[i]);
      const int32_t l = field_number(local[i]);
      if (r != l) {
        outcome = l < r ? Outcome::newer : Outcome::older;
        decided = true;
      }
    }
    if (!decided)
      outcome = local.size() < release.size()   ? Outcome::newer
                : local.size() > release.size() ? Outcome::older
                                                : Outcome::same;
  } catch (const Parse_Failure&) {
    report(parse_error_text(parse_error), manual);
    return false;
  } catch (const std::exception& e) {
    const std::string what = e.what();
    report(parse_error_text(what.empty() ? parse_error : what), manual);
    return false;
  }

  switch (outcome) {
    case Outcome::newer: {
      std::string shown;
      for (char c : response)
        if (c != '\n') shown.push_back(c);
      new_version = wxString::FromUTF8(shown);
      current_version = wxString::FromUTF8(running);
      log_line("[VERSION_CONTROL] New Version available, new version is " + shown, 37);
      return true;
    }
    case Outcome::older:
      log_line("[VERSION_CONTROL] Current version is higher then the release, release version is " +
                   response,
               37);
      report(
          "This version of Orvix Capture has a higher version number than the current "
          "release.\n\nThis usually means that you have been sent a debugging, test or a "
          "pre-release version of Orvix.",
          manual);
      return false;
    case Outcome::same:
      log_line("[VERSION_CONTROL] No new version available", 37);
      report("You are using the latest version of Orvix Capture.", manual);
      return false;
  }
  return false;
}

void Version_Check::build_layout() {
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* picture_column = new wxBoxSizer(wxVERTICAL);
  {
    wxLogNull quiet;  // a picture that cannot be decoded stays empty, unreported
    const wxBitmap picture =
        dialog_image(version_check_picture_png, version_check_picture_png_size);
    picture_column->Add(new wxStaticBitmap(this, wxID_ANY, picture, wxDefaultPosition,
                                           wxDefaultSize, 0, "staticBitmap"),
                        0, wxALL, 0);
  }
  row->Add(picture_column, 0, wxRIGHT, 10);
  auto* text_column = new wxBoxSizer(wxVERTICAL);
  build_version_panel(text_column);
  row->Add(text_column, 0, wxEXPAND | wxALL, 0);
  main_sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  build_buttons(main_sizer);
  SetSizerAndFit(main_sizer);
  Layout();
  Centre(wxBOTH);
}

void Version_Check::build_version_panel(wxSizer* column) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                              "staticLine"),
             0, wxEXPAND | wxLEFT | wxRIGHT, 0);
  auto* heading = new qvStaticText(this, wxID_ANY, "New Version Available", true);
  heading->set_font(title_font);
  sizer->Add(heading, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
  sizer->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                              "staticLine"),
             0, wxEXPAND | wxBOTTOM, 15);

  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_THEME, "panel");
  auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
  auto* lines = new wxBoxSizer(wxVERTICAL);
  auto* current = new qvStaticText(panel, wxID_ANY, "Current Version : " + current_version, true);
  current->set_font(version_font);
  auto* release = new qvStaticText(panel, wxID_ANY, "New Version     : " + new_version, true);
  release->set_font(version_font);
  lines->Add(current, 0, wxBOTTOM, 3);
  lines->Add(release, 0, 0, 0);
  panel_sizer->Add(lines, 0, wxALL, 10);
  panel->SetSizer(panel_sizer);
  sizer->Add(panel, 0, wxEXPAND | wxALL, 0);

  auto* link = new wxHyperlinkCtrl(this, id_download_link, "Download Link", wxString(),
                                   wxDefaultPosition, wxDefaultSize,
                                   wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT | wxNO_BORDER, "hyperlink");
  link->SetURL(download_page_url());
  link->SetFont(title_font);
  sizer->Add(link, 0, wxEXPAND | wxTOP, 15);

  auto_check_box = new wxCheckBox(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                  0, wxDefaultValidator, "check");
  auto_check_box->SetLabel("Auto check at startup");
  auto_check_box->SetFont(small_font);
  sizer->Add(auto_check_box, 0, wxTOP, 10);
  column->Add(sizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 0);
}

void Version_Check::build_buttons(wxSizer* main_sizer) {
  ok_button = new wxButton(this, id_ok, "OK", wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "button");
  ok_button->SetFont(button_font);
  ok_button->SetMinSize(wxSize(-1, 28));
  ok_button->SetMaxSize(wxSize(-1, 28));
  ok_button->SetDefault();
  main_sizer->Add(ok_button, 1, wxEXPAND | wxALL, 5);
}

void Version_Check::end(int code) {
  if (IsModal()) EndModal(code);
}

void Version_Check::on_close(wxCloseEvent& /*event*/) { end(0); }

void Version_Check::on_ok(wxCommandEvent& /*event*/) {
  if (auto_check_setting && auto_check_box) *auto_check_setting = auto_check_box->GetValue();
  end(0);
}

void Version_Check::on_download_link(wxHyperlinkEvent& event) {
  event.Skip();  // the link's own handling opens the page in the user's browser
  if (manual_check) {
    if (link_used) *link_used = false;
    return;
  }
  if (link_used) *link_used = true;
  end(0);
}
