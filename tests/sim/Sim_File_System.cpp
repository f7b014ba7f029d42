#include "sim/Sim_File_System.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Sim {
namespace {

class Sim_File final : public Orvix::Output_File {
 public:
  Sim_File(std::unique_ptr<Orvix::Output_File> real, Sim_File_System& disk)
      : real_(std::move(real)), disk_(disk) {}

  size_t write(const void* data, size_t bytes) override {
    size_t allowed = bytes;
    int error = 0;
    // Only bytes that lengthen the file take space (a write past the end also takes the gap
    // before it); rewriting a header takes none.
    const int64_t position = real_->seek(0, SEEK_CUR);
    const int64_t size = real_->size();
    if (disk_.space_left >= 0 && growth(position, size, allowed) > disk_.space_left) {
      allowed = size_t(std::max<int64_t>(0, size + disk_.space_left - position));
      error = ENOSPC;
    }
    if (disk_.bytes_before_write_error >= 0 && int64_t(allowed) > disk_.bytes_before_write_error) {
      allowed = size_t(disk_.bytes_before_write_error);
      error = disk_.write_errno;
    }
    size_t done = 0;
    if (disk_.holes_from_bytes >= 0 && int64_t(allowed) >= disk_.holes_from_bytes) {
      const int64_t end = real_->seek(int64_t(allowed), SEEK_CUR);
      if (end < 0) return 0;
      if (end > real_->size() && !real_->truncate(end)) return 0;
      done = allowed;
    } else {
      done = real_->write(data, allowed);
      if (done < allowed) return account(done, position, size);
    }
    account(done, position, size);
    if (error != 0) errno = error;
    return done;
  }

  int64_t read(void* data, size_t bytes) override { return real_->read(data, bytes); }

  int64_t seek(int64_t offset, int whence) override {
    if (disk_.seek_errno != 0) {
      errno = disk_.seek_errno;
      return -1;
    }
    return real_->seek(offset, whence);
  }

  int64_t size() override { return real_->size(); }
  bool truncate(int64_t length) override {
    const int64_t before = real_->size();
    if (!real_->truncate(length)) return false;
    if (disk_.space_left >= 0 && before > length) disk_.space_left += before - length;
    return true;
  }

  bool close() override {
    const bool closed = real_->close();
    ++disk_.files_closed;
    if (closed && disk_.close_errno != 0) {
      errno = disk_.close_errno;
      return false;
    }
    return closed;
  }

 private:
  std::unique_ptr<Orvix::Output_File> real_;
  Sim_File_System& disk_;

  static int64_t growth(int64_t position, int64_t size, size_t bytes) {
    return std::max<int64_t>(0, position + int64_t(bytes) - size);
  }

  size_t account(size_t bytes, int64_t position, int64_t size) {
    disk_.bytes_written += int64_t(bytes);
    if (disk_.space_left >= 0) disk_.space_left -= growth(position, size, bytes);
    if (disk_.bytes_before_write_error >= 0) disk_.bytes_before_write_error -= int64_t(bytes);
    return bytes;
  }
};

}  // namespace

std::unique_ptr<Orvix::Output_File> Sim_File_System::create_new(const std::string& path) {
  if (create_errno != 0) {
    errno = create_errno;
    return nullptr;
  }
  auto real = Orvix::system_file_seam().create_new(path);
  if (!real) return nullptr;
  created.push_back(path);
  return std::make_unique<Sim_File>(std::move(real), *this);
}

bool Sim_File_System::remove(const std::string& path) {
  return Orvix::system_file_seam().remove(path);
}

}  // namespace Sim
