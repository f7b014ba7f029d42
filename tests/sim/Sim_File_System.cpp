/*
 * Forwards file operations to a real file system and bends the results by settings and hooks, so a
 * caller meets full disks, short writes, odd inode numbers or removed files on demand. Creating a
 * file records its descriptor and path, and opening a folder does the same; status, write, remove
 * and close consult these records until close drops them. Internal measurements go straight to the
 * real layer, so injected faults do not disturb them.
 */
#include "sim/Sim_File_System.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace Sim {

int64_t Sim_File_System::size_of(int fd) {
  struct stat s {};
  return real_.status(fd, s) == 0 ? int64_t(s.st_size) : 0;
}

// A failed creation passes through unrecorded.
int Sim_File_System::created_file(int fd, const std::string& path) {
  if (fd < 0) return fd;
  created.push_back(path);
  open_[fd] = Open_File{path, {}};
  return fd;
}

int Sim_File_System::create_new(const std::string& path) {
  // The hook runs before the injected error is checked, so it is called even for a creation that
  // is then refused.
  if (before_create) before_create(path);
  if (create_errno != 0) {
    errno = create_errno;
    return -1;
  }
  return created_file(real_.create_new(path), path);
}

int Sim_File_System::create_new_in(int folder, const std::string& name) {
  // The folder's path as the system names it now, for the record of files created.
  std::string path;
  if (real_.current_path(folder, path) == 0) path += '/';
  path += name;
  if (before_create) before_create(path);
  if (create_errno != 0) {
    errno = create_errno;
    return -1;
  }
  return created_file(real_.create_new_in(folder, name), path);
}

ssize_t Sim_File_System::write(int fd, const void* data, size_t bytes) {
  size_t allowed = bytes;
  int error = 0;
  // A write lengthens the file by what lies past its end, the gap before it included.
  const int64_t position = real_.seek(fd, 0, SEEK_CUR);
  const int64_t size = size_of(fd);
  const auto growth = [&](size_t n) { return std::max<int64_t>(0, position + int64_t(n) - size); };
  // With size 100, position 95 and 10 bytes of space left, a 30-byte write would grow the file by
  // 25, so it is cut to 100 + 10 - 95 = 15 bytes, of which 5 overwrite.
  if (space_left >= 0 && growth(allowed) > space_left) {
    allowed = size_t(std::max<int64_t>(0, size + space_left - position));
    error = ENOSPC;
  }
  // Applied to the length already cut for space, so its errno replaces ENOSPC only when this limit
  // is the tighter one.
  if (bytes_before_write_error >= 0 && int64_t(allowed) > bytes_before_write_error) {
    allowed = size_t(bytes_before_write_error);
    error = write_errno;
  }
  // A partly allowed write returns a short count; the error appears only once nothing fits. A
  // zero-byte write is not an error.
  if (allowed == 0 && bytes > 0) {
    errno = error;
    return -1;
  }
  ssize_t done = 0;
  // The data is dropped: the position moves on and the file is lengthened if needed, so new bytes
  // read as zeros and existing ones keep their content.
  if (holes_from_bytes >= 0 && int64_t(allowed) >= holes_from_bytes) {
    const int64_t end = real_.seek(fd, int64_t(allowed), SEEK_CUR);
    if (end < 0) return -1;
    if (end > size && real_.truncate(fd, end) != 0) return -1;
    done = ssize_t(allowed);
  } else {
    done = real_.write(fd, data, allowed);
    if (done < 0) return -1;
  }
  bytes_written += done;
  // Position and size are still those from before the write, so only real growth is charged, not
  // overwritten bytes.
  if (space_left >= 0) space_left -= growth(size_t(done));
  if (bytes_before_write_error >= 0) bytes_before_write_error -= done;
  if (after_write) {
    if (const auto file = open_.find(fd); file != open_.end()) {
      const std::string path = file->second.path;  // a copy: the hook may act on this disk
      const int error = errno;
      after_write(path, size_t(done));
      errno = error;
    }
  }
  return done;
}

ssize_t Sim_File_System::read(int fd, void* data, size_t bytes) {
  return real_.read(fd, data, bytes);
}

int64_t Sim_File_System::seek(int fd, int64_t offset, int whence) {
  if (seek_errno != 0) {
    errno = seek_errno;
    return -1;
  }
  return real_.seek(fd, offset, whence);
}

bool Sim_File_System::found_by_path(int fd) {
  std::string path;
  if (const auto file = open_.find(fd); file != open_.end())
    path = file->second.stand_in.empty() ? file->second.path : file->second.stand_in;
  else if (const auto folder = folders_.find(fd); folder != folders_.end())
    path = folder->second;
  else
    return true;
  struct stat here {}, named {};
  if (real_.status(fd, here) != 0) return true;
  // Both sides carry the real inode numbers, since renumbering happens only in the public calls.
  if (real_.path_status(path, named) == 0 && named.st_dev == here.st_dev &&
      named.st_ino == here.st_ino)
    return true;
  errno = ENOENT;
  return false;
}

void Sim_File_System::renumber(struct stat& result) const {
  if (const auto number = inode_numbers.find(result.st_ino); number != inode_numbers.end())
    result.st_ino = number->second;
}

int Sim_File_System::status(int fd, struct stat& result) {
  const int code = real_.status(fd, result);
  if (code != 0) return code;
  renumber(result);
  if (status_by_path && !found_by_path(fd)) return -1;
  if (const auto file = open_.find(fd); file != open_.end() && file->second.hidden)
    result.st_nlink = 0;
  if (removed_status_errno != 0 && result.st_nlink == 0) {
    errno = removed_status_errno;
    return -1;
  }
  // Must follow the removed-file check, or every file would look removed to it.
  if (no_link_counts) result.st_nlink = 0;
  return code;
}

int Sim_File_System::file_system_status(int fd, struct statfs& result) {
  if (status_by_path && !found_by_path(fd)) return -1;
  const int code = real_.file_system_status(fd, result);
  if (code == 0 && file_system_type != 0) result.f_type = decltype(result.f_type)(file_system_type);
  return code;
}

int Sim_File_System::current_path(int fd, std::string& path) {
  return real_.current_path(fd, path);
}

int Sim_File_System::path_status(const std::string& path, struct stat& result) {
  const int code = real_.path_status(path, result);
  const int error = errno;
  if (code == 0) renumber(result);
  if (code == 0 && no_link_counts) result.st_nlink = 0;
  // The result is already taken, so whatever the hook changes on disk shows only in later calls.
  if (after_path_status) after_path_status(path);
  errno = error;
  return code;
}

int Sim_File_System::truncate(int fd, int64_t length) {
  const int64_t before = size_of(fd);
  if (real_.truncate(fd, length) != 0) return -1;
  // Shrinking from 100 to 40 bytes gives 60 back; lengthening charges nothing.
  if (space_left >= 0 && before > length) space_left += before - length;
  return 0;
}

int Sim_File_System::close(int fd) {
  const int result = real_.close(fd);
  ++files_closed;
  folders_.erase(fd);
  const auto open = open_.find(fd);
  std::string closed;
  if (open != open_.end()) {
    // The last descriptor of a file removed while it was open: the stand-in goes.
    if (!open->second.stand_in.empty()) ::unlink(open->second.stand_in.c_str());
    closed = open->second.path;
    // Erased before the hook runs, so the hook finds no record of the closed descriptor.
    open_.erase(open);
  }
  if (!closed.empty() && after_close) {
    const int error = errno;
    after_close(closed);
    errno = error;
  }
  // The descriptor is really closed by now, even though the caller is told of a failure.
  if (result == 0 && close_errno != 0) {
    errno = close_errno;
    return -1;
  }
  return result;
}

int Sim_File_System::remove(const std::string& path) {
  if (keep_removed_open_files || hide_removed_open_files) {
    for (auto& [fd, file] : open_) {
      if (file.path != path || !file.stand_in.empty()) continue;
      char name[40];
      if (hide_removed_open_files)
        std::snprintf(name, sizeof name, ".fuse_hidden%08x%08x", unsigned(fd),
                      unsigned(++stand_ins_));
      else
        std::snprintf(name, sizeof name, ".nfs%016llx%08x",
                      static_cast<unsigned long long>(fd) << 32 | 0x5eedu, unsigned(++stand_ins_));
      const size_t slash = path.rfind('/');
      const std::string stand_in =
          (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
      if (::rename(path.c_str(), stand_in.c_str()) != 0) return -1;
      file.stand_in = stand_in;
      file.hidden = hide_removed_open_files;
      return 0;
    }
  }
  return real_.remove(path);
}

int Sim_File_System::status_in(int folder, const std::string& name, struct stat& result) {
  const int code = real_.status_in(folder, name, result);
  if (code == 0) renumber(result);
  if (code == 0 && no_link_counts) result.st_nlink = 0;
  return code;
}

int Sim_File_System::remove_in(int folder, const std::string& name) {
  return real_.remove_in(folder, name);
}

int Sim_File_System::open_folder(const std::string& path) {
  const int fd = real_.open_folder(path);
  if (fd >= 0) folders_[fd] = path;
  return fd;
}

}  // namespace Sim
