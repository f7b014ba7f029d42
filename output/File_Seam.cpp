#include "output/File_Seam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Orvix {
namespace {

class System_File final : public Output_File {
 public:
  explicit System_File(int fd) : fd_(fd) {}
  ~System_File() override {
    if (fd_ >= 0) ::close(fd_);
  }
  System_File(const System_File&) = delete;
  System_File& operator=(const System_File&) = delete;

  size_t write(const void* data, size_t bytes) override {
    const auto* from = static_cast<const char*>(data);
    size_t done = 0;
    while (done < bytes) {
      const ssize_t n = ::write(fd_, from + done, bytes - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (n == 0) {  // no progress and no error: report it as a full device
        errno = ENOSPC;
        break;
      }
      done += static_cast<size_t>(n);
    }
    return done;
  }

  int64_t read(void* data, size_t bytes) override {
    for (;;) {
      const ssize_t n = ::read(fd_, data, bytes);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  int64_t seek(int64_t offset, int whence) override { return ::lseek(fd_, offset, whence); }

  int64_t size() override {
    struct stat s {};
    return ::fstat(fd_, &s) == 0 ? static_cast<int64_t>(s.st_size) : -1;
  }

  bool truncate(int64_t length) override { return ::ftruncate(fd_, length) == 0; }

  bool close() override {
    if (fd_ < 0) {
      errno = EBADF;
      return false;
    }
    struct stat s {};
    const bool removed = ::fstat(fd_, &s) == 0 && s.st_nlink == 0;
    const int result = ::close(fd_);
    fd_ = -1;
    if (result != 0) return false;
    if (removed) {
      errno = ENOENT;
      return false;
    }
    return true;
  }

 private:
  int fd_;
};

class System_File_Seam final : public File_Seam {
 public:
  std::unique_ptr<Output_File> create_new(const std::string& path) override {
    // Read access as well: libtiff may read back what it wrote.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<System_File>(fd);
  }
  bool remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }
};

}  // namespace

File_Seam& system_file_seam() {
  static System_File_Seam seam;
  return seam;
}

}  // namespace Orvix
