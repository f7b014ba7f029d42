#pragma once
// The JEDEC fuse text of a MachXO2 configuration, turned into what its programming needs:
// configuration-flash pages, user-flash pages (16 bytes each), the feature row and the
// feature bits. The text is parsed at construction; IsParsed tells whether it was usable.
// A text that does not begin with STX, a fuse row that is not 128 characters, a feature row
// or feature-bit line that is too short, or more rows than the data blocks hold leaves the
// text unparsed.

#include <cstdint>
#include <memory>

namespace vnt {

class CLatticeBin {
 public:
  static constexpr int kPageBytes = 16;
  static constexpr int kMaxConfigRows = 32768;    // 0x80000 bytes
  static constexpr int kMaxUserFlashRows = 2048;  // 0x8000 bytes
  static constexpr int kFuseRowChars = 128;
  static constexpr int kLineMax = 1024;

  // The text must outlive the object.
  CLatticeBin(const char* text, int length);
  virtual ~CLatticeBin();
  CLatticeBin(const CLatticeBin&) = delete;
  CLatticeBin& operator=(const CLatticeBin&) = delete;

  bool IsParsed() const { return m_parsed; }
  int DeviceRow() const { return m_deviceRow; }
  int ConfigByteCount() const { return m_configBytes; }
  const uint8_t* ConfigData() const { return m_configData.get(); }
  int UserFlashByteCount() const { return m_userFlashBytes; }
  const uint8_t* UserFlashData() const { return m_userFlashData.get(); }
  const uint8_t* FeatureRow() const { return m_featureRow; }
  const uint8_t* FeatureBits() const { return m_featureBits; }

  // Configuration pages of each MachXO2 device row.
  static int ConfigPages(int device_row);

 private:
  // The next non-empty line into `out` (at most `max` characters, the rest of a longer line
  // is passed over); its length, or -1 at the end of the text.
  int next_line(char* out, int max);
  bool parse();
  bool add_fuse_row(const char* line, int length);

  int m_deviceRow = 3;
  int m_configLines = 0;
  int m_configBytes = 0;
  int m_userFlashBytes = 0;
  std::unique_ptr<uint8_t[]> m_configData;
  std::unique_ptr<uint8_t[]> m_userFlashData;
  uint8_t m_featureRow[8] = {};
  uint8_t m_featureBits[2] = {};
  const char* m_cursor;
  int m_left;
  bool m_parsed = false;
};

}  // namespace vnt
