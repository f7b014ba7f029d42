#pragma once
// The rolling log file of the KTR client, over log4cpp: category "KTCCamera", file
// "$HOME/.KTR/ktccamerasdk/ktccamerasdk.log", rolled over at 5,242,880 bytes with one backup.
// One instance per process, inside DbgPrintLine. Its own messages go to standard output.

namespace log4cpp {
class Category;
}

class CSdkLog {
 public:
  static constexpr int kError = 300;
  static constexpr int kWarn = 400;
  static constexpr int kInfo = 600;
  static constexpr int kDebug = 700;

  CSdkLog();
  ~CSdkLog();
  CSdkLog(const CSdkLog&) = delete;
  CSdkLog& operator=(const CSdkLog&) = delete;

  void SetPriority(int priority);
  // The text is finished: a "%" in it is written as it stands.
  void Info(const char* text);
  void Warn(const char* text);
  void Error(const char* text);

 private:
  log4cpp::Category* category_;
};
