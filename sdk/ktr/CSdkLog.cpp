#include "sdk/ktr/CSdkLog.h"

#include <log4cpp/Category.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/Priority.hh>
#include <log4cpp/RollingFileAppender.hh>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "sdk/ktr/DbgPrint.h"

namespace {

constexpr size_t kMaxFileBytes = 5242880;
constexpr unsigned int kMaxBackupIndex = 1;

bool append(char* path, const char* tail) {
  const size_t used = std::strlen(path);
  const size_t extra = std::strlen(tail);
  if (used + extra >= 256) return false;
  std::memcpy(path + used, tail, extra + 1);
  return true;
}

}  // namespace

CSdkLog::CSdkLog() : category_(&log4cpp::Category::getInstance("KTCCamera")) {
  std::printf("constructor called!\n");
  auto layout = std::make_unique<log4cpp::PatternLayout>();
  layout->setConversionPattern("%d: %p %c %x: %m%n");

  // Without a home folder, or with one too long for the path, lines go to standard error
  // only: the file is never put at a path other than the user's own.
  char path[256] = {};
  bool have_path = GetSDKHomeDir(path);
  std::printf("the filepath is : %s\n", path);
  if (have_path) {
    have_path = append(path, "/ktccamerasdk");
    std::printf("the log file path is : %s\n", path);
  }
  if (have_path && mkdir(path, 0700) != 0) std::printf("failed to create directory\n");
  if (have_path) {
    have_path = append(path, "/ktccamerasdk.log");
    std::printf("the log is : %s\n", path);
  }

  if (have_path) {
    auto appender = std::make_unique<log4cpp::RollingFileAppender>(
        "rollfileAppender", path, kMaxFileBytes, kMaxBackupIndex, true, 0644);
    appender->setLayout(layout.release());    // the appender owns its layout
    category_->addAppender(appender.release());  // the category owns its appenders
  }
  category_->setPriority(log4cpp::Priority::DEBUG);
}

CSdkLog::~CSdkLog() {
  std::printf("destructor called!\n");
  log4cpp::Category::shutdown();
}

void CSdkLog::SetPriority(int priority) {
  // Every line sets the threshold; only a change is written, so that lines logged from
  // several threads do not all write the category.
  if (category_->getPriority() != priority) category_->setPriority(priority);
}

void CSdkLog::Info(const char* text) { category_->info(std::string(text)); }
void CSdkLog::Warn(const char* text) { category_->warn(std::string(text)); }
void CSdkLog::Error(const char* text) { category_->error(std::string(text)); }
