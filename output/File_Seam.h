#pragma once
// The boundary between the frame writers and the file system: exclusive creation of a new
// file, and the few calls a writer makes on it, each with the meaning of its system call
// (-1 and errno on failure). Offsets are 64-bit throughout, so a video of many gigabytes is
// addressed correctly. The system implementation forwards each call; tests put a simulated
// file system behind the same calls to make a disk fill up, a write fail or a file vanish on
// demand.
//
// Output_File holds one descriptor of a seam: a file, or a folder held open. It allocates
// nothing, so a writer that makes a file per frame can open one for every frame.

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Orvix {

// What a file is, as its status tells: the device and the inode number. Two names with the same
// identity name one file, so long as that file is open: once it is closed and has no name left,
// the system may give its number to the next file created.
struct File_Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool names(const struct stat& s) const { return s.st_dev == device && s.st_ino == inode; }
};

class File_Seam {
 public:
  virtual ~File_Seam() = default;

  // Creates a new empty file for reading and writing. An existing file is never opened or
  // truncated: the call fails with errno EEXIST. A descriptor, or -1.
  virtual int create_new(const std::string& path) = 0;
  virtual ssize_t write(int fd, const void* data, size_t bytes) = 0;
  virtual ssize_t read(int fd, void* data, size_t bytes) = 0;
  virtual int64_t seek(int fd, int64_t offset, int whence) = 0;
  virtual int status(int fd, struct stat& result) = 0;
  // stat of the file `path` names.
  virtual int path_status(const std::string& path, struct stat& result) = 0;
  virtual int truncate(int fd, int64_t length) = 0;
  virtual int close(int fd) = 0;
  virtual int remove(const std::string& path) = 0;
  // Holds the folder `path` open without reading it, so that its status still tells its link
  // count and identity after it was renamed, moved or deleted. A descriptor, or -1. This one
  // fails with ENOTSUP: a seam without it cannot tell a folder moved from one deleted.
  virtual int open_folder(const std::string& path);
  // The five below fail with ENOTSUP here, as open_folder does.
  // fstatfs of the file system that holds the open `fd` (a file or a held folder). A seam
  // without it cannot tell whether link counts there tell a move from a deletion.
  virtual int file_system_status(int fd, struct statfs& result);
  // The path by which the system names the open `fd` now, which follows renames; 0, or -1.
  virtual int current_path(int fd, std::string& path);
  // create_new, remove and lstat for the file `name` in the folder held open as `folder`
  // (open_folder), wherever that folder is now.
  virtual int create_new_in(int folder, const std::string& name);
  virtual int remove_in(int folder, const std::string& name);
  virtual int status_in(int folder, const std::string& name, struct stat& result);
};

// The system's files. Stateless; one object serves every writer and thread.
File_Seam& system_file_seam();

// One file being written, or a folder held open (File_Seam::open_folder), whose fate is asked
// like a file's. Failures leave errno set. Closes a file still open when it goes, without
// report.
class Output_File {
 public:
  Output_File() = default;
  // Takes `fd` (which may be -1, for no file) and notes what the file is when it is opened,
  // for the removal check.
  Output_File(File_Seam& seam, int fd);
  ~Output_File();
  Output_File(Output_File&& other) noexcept;
  Output_File& operator=(Output_File&& other) noexcept;
  Output_File(const Output_File&) = delete;
  Output_File& operator=(const Output_File&) = delete;

  bool is_open() const { return fd_ >= 0; }
  explicit operator bool() const { return is_open(); }

  // Writes all `bytes`, continuing after partial writes and interruptions; returns how many
  // bytes were written, fewer only on failure.
  size_t write(const void* data, size_t bytes);
  // Up to `bytes` from the current position: the count, or -1.
  int64_t read(void* data, size_t bytes);
  // lseek semantics (SEEK_SET, SEEK_CUR, SEEK_END): the new position, or -1.
  int64_t seek(int64_t offset, int whence);
  // The file's size, or -1.
  int64_t size();
  bool truncate(int64_t length);
  // What has become of the file, created as `path`, while it is open:
  //   in_place: `path` still names it (also when the path cannot be looked up);
  //   moved:    it still has a name, but `path` names no file or another file: it, or its
  //             folder, was renamed or moved. What is written to it is kept. Told only
  //             where link counts tell a move from a deletion: on a local file system;
  //   unlinked: its link count fell to 0 from above 0, or its own status can no longer be
  //             read because it is gone (ESTALE: NFS answers so for a file deleted on the
  //             server; ENOENT where link counts tell a move): its folder or the file itself
  //             was deleted, and what is written to it goes when it is closed;
  //   missing:  `path` names no file or another file, and nothing tells whether the file
  //             was moved or deleted: the file system reports no link counts (0 for every
  //             file from the start), or its link counts do not tell (FUSE and network file
  //             systems keep a deleted file that is open under a name of their own, with a
  //             link, an NFS client as ".nfs…"), or the file's own status cannot be read
  //             (a FUSE file system that works by paths answers ENOENT for a file renamed
  //             behind it as for one deleted). Counted as a removal, although the file may
  //             only have moved.
  enum class Fate { in_place, moved, unlinked, missing };
  Fate fate(const std::string& path);
  // Closes the file. False when the system reports a failure, and also when the file was
  // removed while it was written (its link count fell to 0, or it is gone: its data would be
  // lost), with errno ENOENT.
  bool close();
  // Closes the file created as `path`, and tells what became of it up to the close: `fate`
  // is fate(path) just before the close, unlinked when the close found it without a link
  // left (removed since), and missing when the system's close answered ENOENT or, where the
  // file's own status cannot tell that it lost its name (no link counts, or counts that do
  // not tell), `path` named no file or another once it was closed. False with errno ENOENT
  // unless the fate is in_place or moved, and false with errno set on a failure. A file
  // found unlinked or missing before the close is left open, so that the caller can still
  // tell whether a name is this file: once it is closed without a name, the system may give
  // its inode number to the next file created.
  bool close(const std::string& path, Fate& fate);
  // Closes without report.
  void reset();

  // For a folder held open: creates the new file `name` in it (not open, errno set, when it
  // cannot be created), or removes the file `name` from it, wherever the folder now is.
  Output_File create_inside(const std::string& name);
  bool remove_inside(const std::string& name);
  // The same removal, only when `name` in it is the file of identity `file`; false with
  // errno ENOENT when it names no file or another. The identity proves the name to be the
  // file only while that file is open, or while it still has a name.
  bool remove_inside(const std::string& name, const File_Identity& file);
  // True when `name` in the held folder names a file.
  bool holds_name(const std::string& name);
  // True when `name` in the held folder is the file of identity `file`; false with errno
  // ENOENT when it names no file or another, or with the error of the look.
  bool holds(const std::string& name, const File_Identity& file);
  // The file's identity as it was opened; false when its status could not be read then.
  bool identity(File_Identity& result) const;
  // The path the system names the file or folder by now (it follows renames), or empty.
  std::string current_path();

 private:
  // The file's own status now: gone when its link count has fallen to 0 from a count above 0
  // at opening, or when the status cannot be read for a file that is gone; unreadable when it
  // cannot be read for another reason, or where its failure does not tell a deletion.
  enum class Own_Status { kept, gone, unreadable };
  Own_Status own_status();
  // True when the link count the file still has tells that it was moved, not deleted.
  bool links_tell_moves();
  // Closes the descriptor; a file that was `removed` reports ENOENT.
  bool close_as(bool removed);

  File_Seam* seam_ = nullptr;
  int fd_ = -1;
  // The file as it was opened: its link count and identity (valid when `known_`).
  bool known_ = false;
  nlink_t links_at_open_ = 0;
  File_Identity identity_;
};

}  // namespace Orvix
