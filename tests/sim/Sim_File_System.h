#pragma once
// A simulated file system behind the writers' file seam: real files underneath, with faults
// switched on by the test. The disk can fill up (a write takes what fits, then fails with
// ENOSPC), a write can fail with an error after a number of bytes, creation, seeking and
// closing can fail, and large writes can leave holes instead of data, so that a file of many
// gigabytes exists without taking the disk space. The file system can also report a link
// count of 0 for every file, as some FUSE file systems do. Counts what was written.
//
// Single-threaded, like the writers.

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "output/File_Seam.h"

namespace Sim {

class Sim_File_System final : public Orvix::File_Seam {
 public:
  // Bytes the disk still takes; -1 is no limit. Only bytes that lengthen a file take space.
  int64_t space_left = -1;
  // After this many further bytes, writes fail with `write_errno`; -1 is never.
  int64_t bytes_before_write_error = -1;
  int write_errno = EIO;
  // Non-zero: every creation, seek or close fails with this errno.
  int create_errno = 0;
  int seek_errno = 0;
  int close_errno = 0;
  // Writes of at least this many bytes leave a hole of their size; -1 is never.
  int64_t holes_from_bytes = -1;
  // True: every file reports a link count of 0, whether it has a name or not.
  bool no_link_counts = false;

  std::vector<std::string> created;  // paths, in order
  int64_t bytes_written = 0;         // data and holes
  int files_closed = 0;

  int create_new(const std::string& path) override;
  ssize_t write(int fd, const void* data, size_t bytes) override;
  ssize_t read(int fd, void* data, size_t bytes) override;
  int64_t seek(int fd, int64_t offset, int whence) override;
  int status(int fd, struct stat& result) override;
  int path_status(const std::string& path, struct stat& result) override;
  int truncate(int fd, int64_t length) override;
  int close(int fd) override;
  int remove(const std::string& path) override;
  int open_folder(const std::string& path) override;

 private:
  Orvix::File_Seam& real_ = Orvix::system_file_seam();
  int64_t size_of(int fd);
};

}  // namespace Sim
