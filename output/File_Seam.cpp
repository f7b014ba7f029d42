#include "output/File_Seam.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Orvix {
namespace {

class System_File_Seam final : public File_Seam {
 public:
  int create_new(const std::string& path) override {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  ssize_t write(int fd, const void* data, size_t bytes) override {
    return ::write(fd, data, bytes);
  }
  ssize_t read(int fd, void* data, size_t bytes) override { return ::read(fd, data, bytes); }
  int64_t seek(int fd, int64_t offset, int whence) override {
    return ::lseek(fd, offset, whence);
  }
  int status(int fd, struct stat& result) override { return ::fstat(fd, &result); }
  int path_status(const std::string& path, struct stat& result) override {
    return ::stat(path.c_str(), &result);
  }
  int truncate(int fd, int64_t length) override { return ::ftruncate(fd, length); }
  int close(int fd) override { return ::close(fd); }
  int remove(const std::string& path) override { return ::unlink(path.c_str()); }
  int open_folder(const std::string& path) override {
    return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
};

}  // namespace

int File_Seam::open_folder(const std::string&) {
  errno = ENOTSUP;
  return -1;
}

File_Seam& system_file_seam() {
  static System_File_Seam seam;
  return seam;
}

Output_File::Output_File(File_Seam& seam, int fd) : seam_(&seam), fd_(fd) {
  if (fd_ < 0) return;
  const int error = errno;
  struct stat s {};
  if (seam_->status(fd_, s) == 0) {
    known_ = true;
    links_at_open_ = s.st_nlink;
    device_ = s.st_dev;
    inode_ = s.st_ino;
  }
  errno = error;
}

Output_File::~Output_File() { reset(); }

Output_File::Output_File(Output_File&& other) noexcept
    : seam_(other.seam_),
      fd_(std::exchange(other.fd_, -1)),
      known_(other.known_),
      links_at_open_(other.links_at_open_),
      device_(other.device_),
      inode_(other.inode_) {}

Output_File& Output_File::operator=(Output_File&& other) noexcept {
  if (this != &other) {
    reset();
    seam_ = other.seam_;
    fd_ = std::exchange(other.fd_, -1);
    known_ = other.known_;
    links_at_open_ = other.links_at_open_;
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

void Output_File::reset() {
  if (fd_ < 0) return;
  const int error = errno;
  seam_->close(fd_);
  fd_ = -1;
  errno = error;
}

size_t Output_File::write(const void* data, size_t bytes) {
  if (fd_ < 0) {
    errno = EBADF;
    return 0;
  }
  const auto* from = static_cast<const char*>(data);
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = seam_->write(fd_, from + done, bytes - done);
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

int64_t Output_File::read(void* data, size_t bytes) {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  for (;;) {
    const ssize_t n = seam_->read(fd_, data, bytes);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

int64_t Output_File::seek(int64_t offset, int whence) {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  return seam_->seek(fd_, offset, whence);
}

int64_t Output_File::size() {
  struct stat s {};
  if (fd_ < 0 || seam_->status(fd_, s) != 0) return -1;
  return static_cast<int64_t>(s.st_size);
}

bool Output_File::truncate(int64_t length) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  return seam_->truncate(fd_, length) == 0;
}

bool Output_File::links_dropped() {
  struct stat s {};
  const int error = errno;
  const bool dropped = fd_ >= 0 && known_ && links_at_open_ > 0 && seam_->status(fd_, s) == 0 &&
                       s.st_nlink == 0;
  errno = error;
  return dropped;
}

Output_File::Fate Output_File::fate(const std::string& path) {
  if (fd_ < 0) return Fate::in_place;
  if (links_dropped()) return Fate::unlinked;
  const int error = errno;
  struct stat named {};
  bool elsewhere = false;
  if (seam_->path_status(path, named) == 0) {
    elsewhere = known_ && (named.st_dev != device_ || named.st_ino != inode_);
  } else {
    // Only a name that is missing counts; a failure to look (an I/O error, say) does not
    // end the capture.
    elsewhere = errno == ENOENT || errno == ENOTDIR;
  }
  errno = error;
  if (!elsewhere) return Fate::in_place;
  // Only a file system that counts links tells a file that was moved from one that was
  // deleted: a file that was deleted would have no link left.
  return known_ && links_at_open_ > 0 ? Fate::moved : Fate::missing;
}

bool Output_File::close() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  return close_as(links_dropped());
}

bool Output_File::close(const std::string& path) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  const Fate now = fate(path);
  return close_as(now == Fate::unlinked || now == Fate::missing);
}

bool Output_File::close_as(bool removed) {
  const int result = seam_->close(std::exchange(fd_, -1));
  if (result != 0) return false;
  if (removed) {
    errno = ENOENT;
    return false;
  }
  return true;
}

}  // namespace Orvix
