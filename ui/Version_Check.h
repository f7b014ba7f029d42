#pragma once
// The version check: run while it is constructed, at start-up (mode 0) or on the user's
// request (mode 1). This build has no network check: it reports the check's state and leaves
// both flags as they are.

#include <string>

class Version_Check {
 public:
  // `version_check` is the "Auto check at startup" setting, `exit_request` is set when the
  // program is to end. Neither is owned; both outlive the object.
  Version_Check(const std::string& title, bool* version_check, bool* exit_request, int mode);
  virtual ~Version_Check() = default;
  Version_Check(const Version_Check&) = delete;
  Version_Check& operator=(const Version_Check&) = delete;

 protected:
  std::string title_;
  bool* version_check_;
  bool* exit_request_;
  int mode_;
};
