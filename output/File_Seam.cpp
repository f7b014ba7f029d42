#include "output/File_Seam.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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
  int file_system_status(int fd, struct statfs& result) override {
    return ::fstatfs(fd, &result);
  }
  int current_path(int fd, std::string& path) override {
    char text[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), text, sizeof text);
    if (n < 0) return -1;
    if (size_t(n) == sizeof text) {
      errno = ENAMETOOLONG;
      return -1;
    }
    path.assign(text, size_t(n));
    return 0;
  }
  int create_new_in(int folder, const std::string& name) override {
    return ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  int remove_in(int folder, const std::string& name) override {
    return ::unlinkat(folder, name.c_str(), 0);
  }
  int status_in(int folder, const std::string& name, struct stat& result) override {
    return ::fstatat(folder, name.c_str(), &result, AT_SYMLINK_NOFOLLOW);
  }
};

// False for the file systems on which a file deleted while it is open may keep a link, under a
// name of the file system's own (an NFS client's ".nfs…", FUSE's hidden name) or on a server,
// so that a link count above 0 does not tell that the file was moved; true for the others.
bool link_count_tells_moves(uint32_t file_system) {
  switch (file_system) {
    case FUSE_SUPER_MAGIC:
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case CEPH_SUPER_MAGIC:
    case V9FS_MAGIC:
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC:
    case CODA_SUPER_MAGIC:
    case NCP_SUPER_MAGIC:
      return false;
    default:
      return true;
  }
}

}  // namespace

int File_Seam::open_folder(const std::string&) {
  errno = ENOTSUP;
  return -1;
}

int File_Seam::file_system_status(int, struct statfs&) {
  errno = ENOTSUP;
  return -1;
}

int File_Seam::current_path(int, std::string&) {
  errno = ENOTSUP;
  return -1;
}

int File_Seam::create_new_in(int, const std::string&) {
  errno = ENOTSUP;
  return -1;
}

int File_Seam::remove_in(int, const std::string&) {
  errno = ENOTSUP;
  return -1;
}

int File_Seam::status_in(int, const std::string&, struct stat&) {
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
    identity_ = {s.st_dev, s.st_ino};
  }
  errno = error;
}

Output_File::~Output_File() { reset(); }

Output_File::Output_File(Output_File&& other) noexcept
    : seam_(other.seam_),
      fd_(std::exchange(other.fd_, -1)),
      known_(other.known_),
      links_at_open_(other.links_at_open_),
      identity_(other.identity_) {}

Output_File& Output_File::operator=(Output_File&& other) noexcept {
  if (this != &other) {
    reset();
    seam_ = other.seam_;
    fd_ = std::exchange(other.fd_, -1);
    known_ = other.known_;
    links_at_open_ = other.links_at_open_;
    identity_ = other.identity_;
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

Output_File::Own_Status Output_File::own_status() {
  const int error = errno;
  Own_Status now = Own_Status::kept;
  struct stat s {};
  if (fd_ < 0 || !known_) {
    now = Own_Status::unreadable;
  } else if (seam_->status(fd_, s) != 0) {
    // NFS answers a file or folder deleted on the server with a stale handle. FUSE answers
    // one that was deleted with ENOENT, but a FUSE file system that works by paths answers
    // so also for one that was renamed behind it (on its server, in the folder it mirrors),
    // whose link count nothing tells anyway.
    const bool deleted = errno == ESTALE || (errno == ENOENT && links_tell_moves());
    now = deleted ? Own_Status::gone : Own_Status::unreadable;
  } else if (links_at_open_ > 0 && s.st_nlink == 0) {
    now = Own_Status::gone;
  }
  errno = error;
  return now;
}

bool Output_File::links_tell_moves() {
  if (!known_ || links_at_open_ == 0) return false;
  const int error = errno;
  struct statfs where {};
  const bool tells = seam_->file_system_status(fd_, where) == 0 &&
                     link_count_tells_moves(static_cast<uint32_t>(where.f_type));
  errno = error;
  return tells;
}

Output_File::Fate Output_File::fate(const std::string& path) {
  if (fd_ < 0) return Fate::in_place;
  const Own_Status own = own_status();
  if (own == Own_Status::gone) return Fate::unlinked;
  const int error = errno;
  struct stat named {};
  bool elsewhere = false;
  if (seam_->path_status(path, named) == 0) {
    elsewhere = known_ && !identity_.names(named);
  } else {
    // Only a name that is missing counts; a failure to look (an I/O error, say) does not
    // end the capture.
    elsewhere = errno == ENOENT || errno == ENOTDIR;
  }
  errno = error;
  if (!elsewhere) return Fate::in_place;
  // A link left tells a file that was moved from one that was deleted only where a deleted
  // file keeps none.
  return own == Own_Status::kept && links_tell_moves() ? Fate::moved : Fate::missing;
}

bool Output_File::close() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  return close_as(own_status() == Own_Status::gone);
}

bool Output_File::close(const std::string& path, Fate& fate) {
  if (fd_ < 0) {
    errno = EBADF;
    fate = Fate::in_place;
    return false;
  }
  fate = this->fate(path);
  if (fate == Fate::unlinked || fate == Fate::missing) {
    errno = ENOENT;
    return false;
  }
  // Removed between that look and the close: where its own status tells, it tells so now.
  const Own_Status own = own_status();
  if (own == Own_Status::gone) {
    fate = Fate::unlinked;
    return close_as(true);
  }
  const bool told_by_own_status = own == Own_Status::kept && links_tell_moves();
  if (!close_as(false)) {
    if (errno == ENOENT) fate = Fate::missing;
    return false;
  }
  if (told_by_own_status) return true;
  // Nothing but its path tells whether it still has its name: look once more, now that no
  // write or close can come between.
  const int error = errno;
  struct stat named {};
  bool elsewhere = false;
  if (seam_->path_status(path, named) == 0)
    elsewhere = known_ && !identity_.names(named);
  else
    elsewhere = errno == ENOENT || errno == ENOTDIR;
  errno = error;
  if (!elsewhere) return true;
  fate = Fate::missing;
  errno = ENOENT;
  return false;
}

Output_File Output_File::create_inside(const std::string& name) {
  if (fd_ < 0) {
    errno = EBADF;
    return {};
  }
  return Output_File(*seam_, seam_->create_new_in(fd_, name));
}

bool Output_File::remove_inside(const std::string& name) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  return seam_->remove_in(fd_, name) == 0;
}

bool Output_File::remove_inside(const std::string& name, const File_Identity& file) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (!holds(name, file)) return false;
  return seam_->remove_in(fd_, name) == 0;
}

bool Output_File::holds(const std::string& name, const File_Identity& file) {
  struct stat named {};
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (seam_->status_in(fd_, name, named) != 0) return false;
  if (file.names(named)) return true;
  errno = ENOENT;  // not this file: another has the name
  return false;
}

bool Output_File::holds_name(const std::string& name) {
  struct stat named {};
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  return seam_->status_in(fd_, name, named) == 0;
}

bool Output_File::identity(File_Identity& result) const {
  if (!known_) return false;
  result = identity_;
  return true;
}

std::string Output_File::current_path() {
  std::string path;
  const int error = errno;
  if (fd_ < 0 || seam_->current_path(fd_, path) != 0) path.clear();
  errno = error;
  return path;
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
