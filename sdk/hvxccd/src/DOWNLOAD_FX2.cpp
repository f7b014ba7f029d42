#include "sdk/hvxccd/src/DOWNLOAD_FX2.h"

#include <libusb.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/usb/Usb_Library.h"

namespace {

constexpr uint8_t kWrite = 0x40;  // vendor request to the device, host to device
constexpr unsigned kTimeoutMs = 5000;
constexpr uint16_t kCpucs = 0xE600;
constexpr uint16_t kLastInternal = 0x3FFF;

struct Record {
  uint16_t address = 0;
  bool end = false;  // the end-of-file record (a type whose second digit is 1)
  std::vector<uint8_t> data;
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const int lower = std::tolower(static_cast<unsigned char>(c));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// One record line: ":", count, address, type, data, sum. The leading character is not
// looked at; every digit after it must be hexadecimal and the bytes must sum to 0.
std::optional<Record> parse_line(const std::string& line) {
  const auto byte_at = [&](size_t at) -> int {
    if (at + 1 >= line.size()) return -1;
    const int hi = hex_digit(line[at]), lo = hex_digit(line[at + 1]);
    return hi < 0 || lo < 0 ? -1 : hi << 4 | lo;
  };
  if (line.size() < 11) return std::nullopt;
  const int count = byte_at(1);
  if (count < 0 || line.size() < 11 + 2 * static_cast<size_t>(count)) return std::nullopt;
  unsigned sum = 0;
  std::vector<int> bytes;
  for (size_t i = 0; i < 5 + static_cast<size_t>(count); ++i) {
    const int b = byte_at(1 + 2 * i);
    if (b < 0) return std::nullopt;
    bytes.push_back(b);
    sum += static_cast<unsigned>(b);
  }
  if ((sum & 0xFF) != 0) return std::nullopt;
  Record r;
  r.address = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
  r.end = line[8] == '1';
  for (int i = 0; i < count; ++i) r.data.push_back(static_cast<uint8_t>(bytes[4 + i]));
  return r;
}

// The records up to and without the end record; nullopt when any line is malformed. Empty
// lines are passed over.
template <typename Next>
std::optional<std::vector<Record>> parse_all(Next next, int* bad_line = nullptr) {
  std::vector<Record> records;
  bool ended = false;
  int number = 0;
  std::string line;
  while (next(line)) {
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) continue;
    std::optional<Record> r = parse_line(line);
    if (!r) {
      if (bad_line) *bad_line = number;
      return std::nullopt;
    }
    if (r->end) ended = true;
    if (!ended) records.push_back(std::move(*r));
  }
  return records;
}

bool write_record(hvxccd_handle* handle, uint8_t request, const Record& r) {
  const int n = Orvix::usb_library().control_transfer(
      handle, kWrite, request, r.address, 0, const_cast<uint8_t*>(r.data.data()),
      static_cast<uint16_t>(r.data.size()), kTimeoutMs);
  return n == static_cast<int>(r.data.size());
}

// One pass: external memory with 0xA3, or internal RAM with 0xA0.
bool write_pass(hvxccd_handle* handle, const std::vector<Record>& records, bool external) {
  for (const Record& r : records) {
    if ((r.address > kLastInternal) != external) continue;
    if (!write_record(handle, external ? 0xA3 : 0xA0, r)) return false;
  }
  return true;
}

// Reset, the loader firmware when two stages are asked, the passes and the release, with the
// codes of fx2_ram_download.
int load(hvxccd_handle* handle, const std::vector<Record>& records, bool two_stage, bool messages) {
  if (fx2_reset(handle, 0) != 0) {
    if (messages)
      hvxccd_log(4, "HVXCCD|DOWNLOAD_FX2|fx2_ram_download|Error: Failed to force FX2 into reset\n");
    return -1;
  }
  hvxccd_sleepMs(1000);
  if (two_stage) {
    if (fx2_load_vendax(handle) != 0) {
      if (messages)
        hvxccd_log(4,
                   "HVXCCD|DOWNLOAD_FX2|fx2_ram_download|Failed to download Vend_Ax firmware to "
                   "aid programming\n");
      return -2;
    }
    if (!write_pass(handle, records, true)) {
      if (messages)
        hvxccd_log(4, "HVXCCD|DOWNLOAD_FX2|fx2_ram_download|Vendor write to RAM failed\n");
      return -3;
    }
    if (messages)
      hvxccd_log(4, "HVXCCD|DOWNLOAD_FX2|fx2_ram_download|Info: Forcing FX2 CPU into reset");
    if (fx2_reset(handle, 0) != 0) {
      if (messages)
        hvxccd_log(4, "HVXCCD|DOWNLOAD_FX2|fx2_ram_download|Error: Failed to halt FX2 CPU");
      return -4;
    }
    hvxccd_sleepMs(1000);
  }
  if (!write_pass(handle, records, false)) {
    if (messages)
      hvxccd_log(4, "HVXCCD|DOWNLOAD_FX2|fx2_ram_download|Vendor write to RAM failed\n");
    return -3;
  }
  if (messages)
    hvxccd_log(4, "HVXCCD|DOWNLOAD_FX2|fx2_ram_download|Info: Releasing FX2 CPU from reset");
  if (fx2_reset(handle, 1) != 0) {
    if (messages)
      hvxccd_log(4, "HVXCCD|DOWNLOAD_FX2|fx2_ram_download|Error: Failed to release FX2 from reset");
    return -5;
  }
  return 0;
}

}  // namespace

int fx2_reset(hvxccd_handle* handle, int run) {
  uint8_t cpucs = run == 0 ? 1 : 0;
  const int n =
      Orvix::usb_library().control_transfer(handle, kWrite, 0xA0, kCpucs, 0, &cpucs, 1, kTimeoutMs);
  if (n != 1) {
    hvxccd_log(4, "HVXCCD|DOWNLOAD_FX2|fx2_reset|ERROR: FX2 reset command failed\n");
    return -1;
  }
  return 0;
}

int fx2_load_vendax(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|DOWNLOAD_FX2|fx2_load_vendax|Info: Downloading Vend_ax hex into FX2 RAM\n");
  size_t next = 0;
  const std::optional<std::vector<Record>> records = parse_all([&](std::string& line) {
    if (next >= std::size(vendAxRecords)) return false;
    line = vendAxRecords[next++];
    return true;
  });
  if (!records) {
    hvxccd_log(4, "HVXCCD|DOWNLOAD_FX2|fx2_load_vendax|Error in control_transfer\n");
    return -2;
  }
  for (const Record& r : *records) {
    if (!write_record(handle, 0xA0, r)) {
      hvxccd_log(4, "HVXCCD|DOWNLOAD_FX2|fx2_load_vendax|Error in control_transfer\n");
      return -2;
    }
  }
  hvxccd_log(4, "HVXCCD|DOWNLOAD_FX2|fx2_load_vendax|Info: Releasing FX2 CPU from reset\n");
  if (fx2_reset(handle, 1) != 0) {
    hvxccd_log(4, "HVXCCD|DOWNLOAD_FX2|fx2_load_vendax|Error: Failed to get FX2 out of reset\n");
    return -3;
  }
  return 0;
}

int fx2_ram_download(hvxccd_handle* handle, const char* path, int two_stage) {
  std::ifstream file;
  if (path) file.open(path);
  if (!file) {
    hvxccd_log(4, "HVXCCD|DOWNLOAD_FX2|fx2_ram_download|Error: File does not exist\n");
    return -1;
  }
  int bad_line = 0;
  const std::optional<std::vector<Record>> records = parse_all(
      [&](std::string& line) { return static_cast<bool>(std::getline(file, line)); }, &bad_line);
  if (!records) {
    hvxccd_log(4, "HVXCCD|DOWNLOAD_FX2|fx2_ram_download|Error: Bad record in line %d\n", bad_line);
    return -1;
  }
  return load(handle, *records, two_stage != 0, true);
}

int fx2_ram_download_Array(hvxccd_handle* handle, const char* const* lines, int two_stage) {
  size_t next = 0;
  const std::optional<std::vector<Record>> records = parse_all([&](std::string& line) {
    if (!lines || !lines[next]) return false;
    line = lines[next++];
    return true;
  });
  if (!records) return -1;
  return load(handle, *records, two_stage != 0, false);
}
