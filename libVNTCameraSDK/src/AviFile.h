#pragma once
// Uncompressed AVI recordings, written only (the library reads none): one video stream, a fixed 2048-byte header area, frame chunks
// "00db" and a legacy "idx1" index. The header is written provisionally with the first frame
// and in its final form at Close, so a recording that is cut short still opens in players
// with the frames written so far. The module keeps one error number for the process: the
// last failure of any AviFile operation.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vnt {

// Where a recording's bytes go. The file of a path by default; tests put a counting sink
// in its place to reach the size limit without writing gigabytes.
class Avi_Output {
 public:
  virtual ~Avi_Output() = default;
  // As write(2): the bytes written, or -1.
  virtual ssize_t Write(const void* data, size_t length) = 0;
  // Moves to an absolute offset; -1 on failure.
  virtual off_t Seek(off_t offset) = 0;
  // Cuts the file to `length` bytes; 0 or -1.
  virtual int Truncate(off_t length) = 0;
  // 0 or -1.
  virtual int Close() = 0;
};

// The file at `path`, created with mode 0644 less the umask and truncated; null (errno set)
// when it cannot be opened.
std::unique_ptr<Avi_Output> OpenAviOutputFile(const char* path);

class AviFile {
 public:
  // The module's error numbers.
  enum Error {
    AVI_ERR_NONE = 0,
    AVI_ERR_SIZELIM = 1,
    AVI_ERR_OPEN = 2,
    AVI_ERR_READ = 3,
    AVI_ERR_WRITE = 4,
    AVI_ERR_WRITE_INDEX = 5,
    AVI_ERR_CLOSE = 6,
    AVI_ERR_NOT_PERM = 7,
    AVI_ERR_NO_MEM = 8,
    AVI_ERR_NO_AVI = 9,
    AVI_ERR_NO_HDRL = 10,
    AVI_ERR_NO_MOVI = 11,
    AVI_ERR_NO_VIDS = 12,
    AVI_ERR_NO_IDX = 13,
  };
  // A frame is refused when the finished file would pass this size.
  static constexpr uint64_t kSizeLimit = 0xFEFFF7FF;
  static constexpr uint32_t kHeaderBytes = 2048;

  // Null, with the error number set, when the file cannot be opened or its header area
  // cannot be reserved.
  static std::unique_ptr<AviFile> OpenForWriting(const char* path);
  static std::unique_ptr<AviFile> OpenForWriting(std::unique_ptr<Avi_Output> output);

  ~AviFile();
  AviFile(const AviFile&) = delete;
  AviFile& operator=(const AviFile&) = delete;

  // Stores the video parameters ("RGB" is the zero FOURCC, another text gives its first
  // four bytes) and writes the provisional header.
  void SetVideo(int64_t width, int64_t height, double frame_rate, const char* compressor);
  // Appends one frame chunk and its index entry. 0 or -1.
  int WriteVideoFrame(const void* data, int64_t length, bool key_frame);
  // Indexes the last frame chunk once more; 0, or -1 when no frame was written yet or the
  // index cannot grow.
  int DuplicateVideoFrame();
  // Writes the index and the final header, cuts the file and releases everything. 0, or -1
  // when the index, the header or the cut failed.
  static int Close(std::unique_ptr<AviFile> file);

  int64_t VideoWidth() const { return m_width; }
  int64_t VideoHeight() const { return m_height; }
  int64_t VideoFrames() const { return m_videoFrames; }

  // The process's last error number, its text ("%s - %s" with the system's text of errno
  // for numbers 2 to 6; numbers above 14 read as 14), and the text on standard error after
  // a prefix.
  static int LastError();
  static std::string ErrorText();
  // The module's text of an error number, without the system's text.
  static const char* ErrorTextOf(int error);
  static void PrintError(const char* prefix);

 private:
  explicit AviFile(std::unique_ptr<Avi_Output> output);

  struct Index_Entry {
    uint8_t bytes[16];
  };

  bool write_all(const void* data, size_t length);
  // The 2048-byte header; `final` gives the form written at Close.
  void build_header(uint8_t* out, bool final, bool indexed, uint64_t movie_end,
                    uint64_t file_end) const;
  int write_provisional_header();

  std::unique_ptr<Avi_Output> m_output;
  int64_t m_width = 0, m_height = 0;
  double m_frameRate = 0;
  char m_compressor[4] = {};
  int64_t m_videoFrames = 0;
  uint64_t m_position = kHeaderBytes;
  std::vector<Index_Entry> m_index;
  uint64_t m_lastChunkPosition = 0, m_lastChunkLength = 0;
  bool m_mustUseIndex = false;
};

}  // namespace vnt
