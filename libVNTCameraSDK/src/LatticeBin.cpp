#include "libVNTCameraSDK/src/LatticeBin.h"

#include <cstring>
#include <string_view>

namespace vnt {
namespace {

constexpr char kStx = 0x02, kEtx = 0x03;

struct Device_Row {
  int config_pages;
  int user_flash_pages;
};
// MachXO2-256, -640, -640U, -1200, -1200U, -2000, -2000U, -4000, -7000.
constexpr Device_Row kDevices[] = {
    {575, 0},    {1152, 191}, {2175, 512}, {2175, 512}, {3200, 639},
    {3200, 639}, {5760, 767}, {5760, 767}, {9216, 2046},
};

// Device names by substring, in the order they are tried; any other name is row 3.
struct Device_Name {
  const char* name;
  int row;
};
constexpr Device_Name kNames[] = {
    {"LCMXO2-256", 0},  {"LCMXO2-640", 1},  {"LCMXO2-1200", 3},
    {"LCMXO2-2000", 5}, {"LCMXO2-4000", 7}, {"LCMXO2-7000", 8},
};

int device_row(std::string_view name) {
  for (const Device_Name& entry : kNames)
    if (name.find(entry.name) != std::string_view::npos) return entry.row;
  return 3;
}

// Eight characters '0' and '1' as one byte; `step` 1 reads them first to last with the
// first as the top bit, -1 last to first.
uint8_t bits_to_byte(const char* from, int step) {
  uint8_t value = 0;
  for (int i = 0; i < 8; ++i) value = static_cast<uint8_t>(value << 1 | (from[i * step] == '1'));
  return value;
}

bool starts_with(const char* line, int length, std::string_view prefix) {
  return static_cast<size_t>(length) >= prefix.size() &&
         std::memcmp(line, prefix.data(), prefix.size()) == 0;
}

}  // namespace

int CLatticeBin::ConfigPages(int row) {
  return row >= 0 && row < static_cast<int>(std::size(kDevices)) ? kDevices[row].config_pages : 0;
}

CLatticeBin::CLatticeBin(const char* text, int length)
    : m_cursor(text), m_left(text && length > 0 ? length : 0) {
  m_parsed = parse();
}

CLatticeBin::~CLatticeBin() = default;

int CLatticeBin::next_line(char* out, int max) {
  while (m_left > 0) {
    int n = 0;
    while (m_left > 0 && *m_cursor != '\n' && *m_cursor != '\r') {
      if (n < max) out[n++] = *m_cursor;
      ++m_cursor;
      --m_left;
    }
    if (m_left > 0) {  // the terminator
      ++m_cursor;
      --m_left;
    }
    out[n] = '\0';
    if (n > 0) return n;
  }
  return -1;
}

bool CLatticeBin::add_fuse_row(const char* line, int length) {
  if (length != kFuseRowChars) return false;
  ++m_configLines;
  uint8_t page[kPageBytes];
  for (int i = 0; i < kPageBytes; ++i) page[i] = bits_to_byte(line + 8 * i, 1);
  if (m_configLines <= ConfigPages(m_deviceRow)) {
    if (m_configBytes / kPageBytes >= kMaxConfigRows) return false;
    if (!m_configData) m_configData = std::make_unique<uint8_t[]>(kMaxConfigRows * kPageBytes);
    std::memcpy(m_configData.get() + m_configBytes, page, kPageBytes);
    m_configBytes += kPageBytes;
  } else {
    if (m_userFlashBytes / kPageBytes >= kMaxUserFlashRows) return false;
    if (!m_userFlashData)
      m_userFlashData = std::make_unique<uint8_t[]>(kMaxUserFlashRows * kPageBytes);
    std::memcpy(m_userFlashData.get() + m_userFlashBytes, page, kPageBytes);
    m_userFlashBytes += kPageBytes;
  }
  return true;
}

bool CLatticeBin::parse() {
  char line[kLineMax];
  int length = next_line(line, kLineMax - 1);
  if (length < 0 || line[0] != kStx) return false;

  while ((length = next_line(line, kLineMax - 1)) >= 0) {
    const char first = line[0];
    if (first == '0' || first == '1') {
      if (!add_fuse_row(line, length)) return false;
    } else if (starts_with(line, length, "NOTE")) {
      constexpr std::string_view prefix = "NOTE DEVICE NAME:";
      if (starts_with(line, length, prefix))
        m_deviceRow = device_row(std::string_view(line + prefix.size(),
                                                  static_cast<size_t>(length) - prefix.size()));
    } else if (first == 'E') {
      // The feature row: 64 characters after the 'E', its bytes built from the end.
      if (length < 1 + 64) return false;
      const char* bits = line + 1;
      for (int i = 0; i < 8; ++i) m_featureRow[i] = bits_to_byte(bits + 63 - 8 * i, -1);
      // The feature bits on the next line: 16 characters, also from the end.
      const int bits_length = next_line(line, kLineMax - 1);
      if (bits_length < 16) return false;
      for (int i = 0; i < 2; ++i) m_featureBits[i] = bits_to_byte(line + 15 - 8 * i, -1);
    } else if (first == kEtx) {
      break;
    }
    // Everything else ('*', C, D, G, L, U, QF and unknown lines) carries nothing needed.
  }
  return true;
}

}  // namespace vnt
