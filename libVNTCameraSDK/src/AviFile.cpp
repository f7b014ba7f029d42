#include "libVNTCameraSDK/src/AviFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace vnt {
namespace {

std::atomic<int> avi_errno{AviFile::AVI_ERR_NONE};

const char* const kErrorTexts[] = {
    "avilib - No Error",
    "avilib - AVI file size limit reached",
    "avilib - Error opening AVI file",
    "avilib - Error reading from AVI file",
    "avilib - Error writing to AVI file",
    "avilib - Error writing index (file may still be useable)",
    "avilib - Error closing AVI file",
    "avilib - Operation (read/write) not permitted",
    "avilib - Out of memory (malloc failed)",
    "avilib - Not an AVI file",
    "avilib - AVI file has no header list (corrupted?)",
    "avilib - AVI file has no MOVI list (corrupted?)",
    "avilib - AVI file has no video data",
    "avilib - operation needs an index",
    "avilib - Unkown Error",
};
constexpr int kLastErrorText = 14;

// While a recording runs, the RIFF and movie-list sizes claim the largest file the size
// limit allows, so readers take every chunk that follows.
constexpr uint32_t kProvisionalSize = 0xFEFFF003;
constexpr uint32_t kIndexGrowth = 4096;

void fail(int error) { avi_errno.store(error); }

class File_Output final : public Avi_Output {
 public:
  explicit File_Output(int fd) : m_fd(fd) {}
  ~File_Output() override {
    if (m_fd >= 0) ::close(m_fd);
  }
  ssize_t Write(const void* data, size_t length) override { return ::write(m_fd, data, length); }
  off_t Seek(off_t offset) override { return ::lseek(m_fd, offset, SEEK_SET); }
  int Truncate(off_t length) override { return ::ftruncate(m_fd, length); }
  int Close() override {
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd);
  }

 private:
  int m_fd;
};

void put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void fourcc(uint8_t* at, const char* text) { std::memcpy(at, text, 4); }

// A non-negative double rounded into 32 bits, saturating.
uint32_t rounded32(double value) {
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(value + 0.5);
}

}  // namespace

std::unique_ptr<Avi_Output> OpenAviOutputFile(const char* path) {
  if (!path) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return std::make_unique<File_Output>(fd);
}

AviFile::AviFile(std::unique_ptr<Avi_Output> output) : m_output(std::move(output)) {}

AviFile::~AviFile() = default;

std::unique_ptr<AviFile> AviFile::OpenForWriting(const char* path) {
  std::unique_ptr<Avi_Output> output = OpenAviOutputFile(path);
  if (!output) {
    fail(AVI_ERR_OPEN);
    return nullptr;
  }
  return OpenForWriting(std::move(output));
}

std::unique_ptr<AviFile> AviFile::OpenForWriting(std::unique_ptr<Avi_Output> output) {
  if (!output) {
    fail(AVI_ERR_OPEN);
    return nullptr;
  }
  std::unique_ptr<AviFile> file(new (std::nothrow) AviFile(std::move(output)));
  if (!file) {
    fail(AVI_ERR_NO_MEM);
    return nullptr;
  }
  const uint8_t zeros[kHeaderBytes] = {};
  if (!file->write_all(zeros, sizeof zeros)) {
    fail(AVI_ERR_WRITE);
    file->m_output->Close();
    return nullptr;
  }
  file->m_position = kHeaderBytes;
  return file;
}

bool AviFile::write_all(const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const ssize_t n = m_output->Write(bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

void AviFile::SetVideo(int64_t width, int64_t height, double frame_rate, const char* compressor) {
  m_width = width;
  m_height = height;
  m_frameRate = frame_rate;
  std::memset(m_compressor, 0, sizeof m_compressor);
  if (compressor && std::strcmp(compressor, "RGB") != 0)
    std::memcpy(m_compressor, compressor, ::strnlen(compressor, 4));
  write_provisional_header();
}

void AviFile::build_header(uint8_t* out, bool final, bool indexed, uint64_t movie_end,
                           uint64_t file_end) const {
  std::memset(out, 0, kHeaderBytes);
  const bool rate = m_frameRate >= 0.001;
  const auto width = static_cast<uint32_t>(m_width);
  const auto height = static_cast<uint32_t>(m_height);
  const auto frames = final ? static_cast<uint32_t>(m_videoFrames) : 0u;
  uint32_t flags = 0x100;
  if (!final || indexed) flags |= 0x10 | (m_mustUseIndex ? 0x20 : 0);

  fourcc(out + 0, "RIFF");
  put32(out + 4, final ? static_cast<uint32_t>(file_end - 8) : kProvisionalSize);
  fourcc(out + 8, "AVI ");
  fourcc(out + 12, "LIST");
  put32(out + 16, 192);
  fourcc(out + 20, "hdrl");
  fourcc(out + 24, "avih");
  put32(out + 28, 56);
  put32(out + 32, rate ? rounded32(1000000.0 / m_frameRate) : 0);
  put32(out + 44, flags);
  put32(out + 48, frames);
  put32(out + 56, 1);
  put32(out + 64, width);
  put32(out + 68, height);

  fourcc(out + 88, "LIST");
  put32(out + 92, 116);
  fourcc(out + 96, "strl");
  fourcc(out + 100, "strh");
  put32(out + 104, 56);
  fourcc(out + 108, "vids");
  std::memcpy(out + 112, m_compressor, 4);
  put32(out + 128, 1000000);
  put32(out + 132, rate ? rounded32(m_frameRate * 1000000.0) : 0);
  put32(out + 140, frames);
  put32(out + 148, 0xFFFFFFFFu);
  fourcc(out + 164, "strf");
  put32(out + 168, 40);
  put32(out + 172, 40);
  put32(out + 176, width);
  put32(out + 180, height);
  put16(out + 184, 1);
  put16(out + 186, 24);
  std::memcpy(out + 188, m_compressor, 4);
  put32(out + 192, static_cast<uint32_t>(static_cast<uint64_t>(width) * height * 3));

  if (final) {
    fourcc(out + 212, "LIST");
    put32(out + 216, 76);
    fourcc(out + 220, "INFO");
    fourcc(out + 224, "ISFT");
    put32(out + 228, 64);
    fourcc(out + 296, "JUNK");
    put32(out + 300, 1732);
  } else {
    fourcc(out + 212, "JUNK");
    put32(out + 216, 1816);
  }
  fourcc(out + 2036, "LIST");
  put32(out + 2040, final ? static_cast<uint32_t>(movie_end - 2044) : kProvisionalSize);
  fourcc(out + 2044, "movi");
}

int AviFile::write_provisional_header() {
  uint8_t header[kHeaderBytes];
  build_header(header, false, false, 0, 0);
  const bool ok = m_output->Seek(0) == 0 && write_all(header, sizeof header) &&
                  m_output->Seek(static_cast<off_t>(m_position)) ==
                      static_cast<off_t>(m_position);
  if (!ok) {
    fail(AVI_ERR_CLOSE);
    return -1;
  }
  return 0;
}

int AviFile::WriteVideoFrame(const void* data, int64_t length, bool key_frame) {
  if (length < 0 || (length > 0 && !data)) {
    fail(AVI_ERR_WRITE);
    return -1;
  }
  const auto n = static_cast<uint64_t>(length);
  if (m_position + 16 * (m_index.size() + 1) + 16 + n > kSizeLimit) {
    fail(AVI_ERR_SIZELIM);
    return -1;
  }
  if (m_index.size() == m_index.capacity()) {
    try {
      m_index.reserve(m_index.size() + kIndexGrowth);
    } catch (const std::bad_alloc&) {
      fail(AVI_ERR_NO_MEM);
      return -1;
    }
  }

  uint8_t head[8];
  fourcc(head, "00db");
  put32(head + 4, static_cast<uint32_t>(n));
  const uint8_t pad = 0;
  const bool ok = write_all(head, sizeof head) && write_all(data, static_cast<size_t>(n)) &&
                  ((n & 1) == 0 || write_all(&pad, 1));
  if (!ok) {
    // The chunk is taken back: the next one starts where it did, and no index entry names it.
    m_output->Seek(static_cast<off_t>(m_position));
    fail(AVI_ERR_WRITE);
    return -1;
  }
  Index_Entry entry;
  fourcc(entry.bytes, "00db");
  put32(entry.bytes + 4, key_frame ? 0x10 : 0);
  put32(entry.bytes + 8, static_cast<uint32_t>(m_position));
  put32(entry.bytes + 12, static_cast<uint32_t>(n));
  m_index.push_back(entry);
  m_lastChunkPosition = m_position;
  m_lastChunkLength = n;
  m_position += 8 + ((n + 1) & ~uint64_t{1});
  ++m_videoFrames;
  return 0;
}

int AviFile::DuplicateVideoFrame() {
  if (m_index.empty()) return -1;
  if (m_index.size() == m_index.capacity()) {
    try {
      m_index.reserve(m_index.size() + kIndexGrowth);
    } catch (const std::bad_alloc&) {
      fail(AVI_ERR_NO_MEM);
      return -1;
    }
  }
  Index_Entry entry;
  fourcc(entry.bytes, "00db");
  put32(entry.bytes + 4, 0x10);
  put32(entry.bytes + 8, static_cast<uint32_t>(m_lastChunkPosition));
  put32(entry.bytes + 12, static_cast<uint32_t>(m_lastChunkLength));
  m_index.push_back(entry);
  ++m_videoFrames;
  m_mustUseIndex = true;
  return 0;
}

int AviFile::Close(std::unique_ptr<AviFile> file) {
  if (!file) return -1;
  int result = 0;
  {  // the index, then the final header over the provisional one
    const uint64_t movie_end = file->m_position;
    uint8_t head[8];
    fourcc(head, "idx1");
    put32(head + 4, static_cast<uint32_t>(16 * file->m_index.size()));
    const bool indexed =
        file->write_all(head, sizeof head) &&
        (file->m_index.empty() ||
         file->write_all(file->m_index.data(), 16 * file->m_index.size()));
    uint64_t file_end = movie_end;
    if (indexed) {
      file_end = movie_end + 8 + 16 * file->m_index.size();
    } else {
      fail(AVI_ERR_WRITE_INDEX);
      result = -1;
    }
    uint8_t header[kHeaderBytes];
    file->build_header(header, true, indexed, movie_end, file_end);
    const bool closed = file->m_output->Seek(0) == 0 &&
                        file->write_all(header, sizeof header) &&
                        file->m_output->Truncate(static_cast<off_t>(file_end)) == 0;
    if (!closed) {
      fail(AVI_ERR_CLOSE);
      result = -1;
    }
  }
  if (file->m_output->Close() != 0) {
    fail(AVI_ERR_CLOSE);
    result = -1;
  }
  return result;
}

int AviFile::LastError() { return avi_errno.load(); }

const char* AviFile::ErrorTextOf(int error) {
  return kErrorTexts[error < 0 || error > kLastErrorText ? kLastErrorText : error];
}

std::string AviFile::ErrorText() {
  const int error = avi_errno.load();
  if (error >= AVI_ERR_OPEN && error <= AVI_ERR_CLOSE) {
    char system[256];
    const char* reason = ::strerror_r(errno, system, sizeof system);
    return std::string(ErrorTextOf(error)) + " - " + reason;
  }
  return ErrorTextOf(error);
}

void AviFile::PrintError(const char* prefix) {
  const int error = avi_errno.load();
  const int saved = errno;
  std::fprintf(stderr, "%s: %s\n", prefix ? prefix : "", ErrorTextOf(error));
  if (error >= AVI_ERR_OPEN && error <= AVI_ERR_CLOSE) {
    errno = saved;
    std::perror("REASON");
  }
}

}  // namespace vnt
