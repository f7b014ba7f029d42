#pragma once
// The boundary between the frame writers and the file system: exclusive creation of a new
// file, and the few operations a writer performs on it. Offsets are 64-bit throughout, so a
// video of many gigabytes is addressed correctly. The system implementation is a thin layer
// over open(2), write(2), lseek(2) and close(2); tests put a simulated file system behind the
// same calls to make a disk fill up, a write fail or a file vanish on demand.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Orvix {

// One file being written. Failures leave errno set.
class Output_File {
 public:
  virtual ~Output_File() = default;  // closes a file still open, without report

  // Writes all `bytes`, continuing after partial writes and interruptions; returns how many
  // bytes were written, fewer only on failure.
  virtual size_t write(const void* data, size_t bytes) = 0;
  // Reads up to `bytes` from the current position; returns the count, or -1 on failure.
  virtual int64_t read(void* data, size_t bytes) = 0;
  // lseek semantics (SEEK_SET, SEEK_CUR, SEEK_END): the new position, or -1.
  virtual int64_t seek(int64_t offset, int whence) = 0;
  // The file's current size, or -1.
  virtual int64_t size() = 0;
  virtual bool truncate(int64_t length) = 0;
  // Closes the file. False when the system reports a failure, and also when the file has been
  // removed from its folder while it was written (its data would be lost), with errno ENOENT.
  virtual bool close() = 0;
};

class File_Seam {
 public:
  virtual ~File_Seam() = default;

  // Creates a new empty file for writing. An existing file is never opened or truncated: the
  // call fails with errno EEXIST. Null on failure, errno set.
  virtual std::unique_ptr<Output_File> create_new(const std::string& path) = 0;
  // Removes a file; false with errno on failure.
  virtual bool remove(const std::string& path) = 0;
};

// The system's files. Stateless; one object serves every writer and thread.
File_Seam& system_file_seam();

}  // namespace Orvix
