#pragma once
// A simulated file system behind the writers' file seam: real files underneath, with faults
// switched on by the test. The disk can fill up (a write takes what fits, then fails with
// ENOSPC), a write can fail with an error after a number of bytes, creation, seeking and
// closing can fail, and large writes can leave holes instead of data, so that a file of many
// gigabytes exists without taking the disk space. The file system can also report a link
// count of 0 for every file, as some FUSE file systems do, answer the status of a file or
// folder that was deleted with an error, as FUSE and NFS do, answer the status by the path
// a file was opened as, as a FUSE file system that works by paths does, report another file
// system type, and keep a file removed while it is open under a name of the file system's
// own until its last close, as an NFS client and FUSE do, and give a file the inode number of
// one deleted before, as ext4 does. A test can act on the disk just before a file is created,
// after each write, after a close and after a look at a path. Counts what was written.
//
// Single-threaded, like the writers.

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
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
  // Non-zero: the status of an open file or held folder that has no link left fails with
  // this errno, as FUSE answers for one that was deleted (ENOENT), and NFS (ESTALE).
  int removed_status_errno = 0;
  // True: the status of an open file or held folder, and of its file system, is looked up
  // by the path it was created or opened as, as a FUSE file system that works by paths does:
  // once that path names no file or another file, both fail with ENOENT, also for a file or
  // folder that still has a name elsewhere (renamed behind the mount).
  bool status_by_path = false;
  // Non-zero: the file system type (statfs f_type) reported for every file, FUSE_SUPER_MAGIC
  // say; 0 reports the real one.
  uint32_t file_system_type = 0;
  // True: remove() of a file that is open renames it to ".nfs" and 24 hex digits in its
  // folder, where it keeps one link until its last descriptor is closed, as an NFS client
  // does; the file is removed then.
  bool keep_removed_open_files = false;
  // True: remove() of a file that is open renames it to ".fuse_hidden" and 16 hex digits in
  // its folder, as FUSE does without hard_remove: the folder cannot be removed while it is
  // there, and the open file reports a link count of 0. It goes at its last close.
  bool hide_removed_open_files = false;
  // Called with the path before each file is created (create_new, create_new_in: the folder's
  // path now and the name), so that a test can act on the disk at that point.
  std::function<void(const std::string& path)> before_create;
  // Called with the path a file was created as and the bytes written after each write to it,
  // which leaves it open.
  std::function<void(const std::string& path, size_t bytes)> after_write;
  // Called with the path a file was created as once it is closed.
  std::function<void(const std::string& path)> after_close;
  // Called with the path after each path_status, before it returns.
  std::function<void(const std::string& path)> after_path_status;
  // The inode number reported for a file, by its real one: a test gives a new file the number
  // of a file closed without a name, as ext4 gives it to the next file created.
  std::map<ino_t, ino_t> inode_numbers;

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
  int file_system_status(int fd, struct statfs& result) override;
  int current_path(int fd, std::string& path) override;
  int create_new_in(int folder, const std::string& name) override;
  int status_in(int folder, const std::string& name, struct stat& result) override;
  int remove_in(int folder, const std::string& name) override;

 private:
  Orvix::File_Seam& real_ = Orvix::system_file_seam();
  // Files created and open: the path each was created as, and the stand-in name of one
  // removed while open (empty while it has its own).
  struct Open_File {
    std::string path;
    std::string stand_in;
    bool hidden = false;  // the stand-in is FUSE's, without a link
  };
  std::map<int, Open_File> open_;
  // Folders held open, by the path each was opened as.
  std::map<int, std::string> folders_;
  int stand_ins_ = 0;
  int64_t size_of(int fd);
  int created_file(int fd, const std::string& path);
  // For status_by_path: false, errno ENOENT, when the path `fd` was opened as names no file
  // or another file.
  bool found_by_path(int fd);
  void renumber(struct stat& result) const;
};

}  // namespace Sim
