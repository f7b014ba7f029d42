// The camera's flash records and the hot-pixel repair: the user camera ID on the ID page, the
// factory hot-pixel bitmap in its sparse or raw record, its mapping onto the frame of the
// current ROI, bin and hardware binning, and the repair of listed pixels, bad rows and
// columns and the dark frame's dead pixels in every delivered frame.
//
// Flash layout: the hot-pixel record at 0x40000 (sectors 4-6, at most 0x30000 bytes), the ID
// page at 0x70000 (sector 7). Every flash sequence is opened and closed with SPIFlashCmd 0
// and 1. Records: tag, big-endian length n (header included), then the payload. A sparse
// payload lists each non-zero bitmap byte as (nibble-swapped offset in its 256-byte block,
// value), with (0, 0) closing each block.

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "sdk/ktr/CCameraBase.h"
#include "sdk/ktr/DbgPrint.h"

namespace {

constexpr uint32_t kHPCAddress = 0x40000;
constexpr int kHPCFirstSector = 4;
constexpr int kHPCMaxRecord = 0x30000;
constexpr uint32_t kIDPageAddress = 0x70000;
constexpr int kIDSector = 7;
constexpr int kPage = 256;
constexpr int kBlock = 2048;
constexpr int kHeader = 8;
constexpr int kMaxHPCList = 100000;
constexpr uint8_t kTagSparse[4] = {0x41, 0x53, 0x49, 0x44};
constexpr uint8_t kTagRaw[4] = {0x41, 0x53, 0x49, 0x47};

int round_up(int value, int unit) { return (value + unit - 1) / unit * unit; }

uint8_t nibble_swap(int offset) {
  return static_cast<uint8_t>(((offset % 16) * 16) + (offset / 16));
}

// Closes the flash access sequence on every path.
class Flash_Session {
 public:
  explicit Flash_Session(CCameraFX3& camera) : camera_(camera) { camera_.SPIFlashCmd(0); }
  ~Flash_Session() { camera_.SPIFlashCmd(1); }
  Flash_Session(const Flash_Session&) = delete;
  Flash_Session& operator=(const Flash_Session&) = delete;

 private:
  CCameraFX3& camera_;
};

// The repair plan of one listed pixel.
enum Plan_Bits : uint8_t {
  kUp = 1,
  kLeft = 2,
  kRight = 4,
  kDown = 8,
  kCopyRight = 16,  // takes the pixel at the repair distance to its right
  kCopyLeft = 32,   // takes the pixel at the repair distance to its left
};

// The pixel at `p` from its counted neighbours at distance c (its plan bits).
template <typename Pixel>
void fix_from_plan(Pixel* frame, size_t p, uint8_t plan, size_t c, size_t row) {
  unsigned int sum = 0, n = 0;
  const auto take = [&](bool counted, size_t q) {
    if (!counted) return;
    sum += frame[q];
    ++n;
  };
  take(plan & kUp, p - c * row);
  take(plan & kLeft, p - c);
  take(plan & kRight, p + c);
  take(plan & kDown, p + c * row);
  frame[p] = n ? static_cast<Pixel>(sum / n) : frame[p - 1];
}

// The listed pixels first to last by their plans, in memory order: a repair counts the
// pixels above and to its left as already repaired. Where the pixels lie scattered over a
// frame of several MiB, each needing the lines of three rows, the rows around the pixel some
// entries ahead are fetched while this one is repaired; the fetches cost far more than the
// arithmetic.
template <typename Pixel>
void repair_listed(Pixel* frame, const int* list, const uint8_t* plans, int first, int last,
                   size_t c, size_t row, Pixel keep) {
  // Far enough ahead to keep the fetches of several pixels in flight, near enough that the
  // lines are still there when their pixel comes.
  constexpr int kAhead = 32;
  constexpr uint8_t kAll = kUp | kLeft | kRight | kDown;
  const size_t above = c * row;
  for (int n = first; n < last; ++n) {
    if (n + kAhead < last) {
      const auto q = static_cast<size_t>(list[n + kAhead]);
      __builtin_prefetch(frame + q, 1);
      if (q >= above) __builtin_prefetch(frame + q - above);
      __builtin_prefetch(frame + q + above);
    }
    const auto p = static_cast<size_t>(list[n]);
    const uint8_t plan = plans[n];
    if (plan == kAll) [[likely]] {
      const unsigned int sum = static_cast<unsigned int>(frame[p - above]) + frame[p - c] +
                               frame[p + c] + frame[p + above];
      frame[p] = static_cast<Pixel>((sum >> 2) & keep);
    } else if (plan & kCopyRight) {
      frame[p] = frame[p + c];
    } else if (plan & kCopyLeft) {
      frame[p] = frame[p - c];
    } else {
      fix_from_plan(frame, p, plan, c, row);
      frame[p] &= keep;
    }
  }
}

template <typename Pixel>
void replace_lines(Pixel* frame, int W, int H, int c, const int* flags, bool rows) {
  const int lines = rows ? H : W;
  const int length = rows ? W : H;
  const auto at = [&](int line, int k) -> Pixel& {
    return rows ? frame[static_cast<size_t>(line) * W + k] : frame[static_cast<size_t>(k) * W + line];
  };
  for (int line = 0; line < lines; ++line) {
    if (!flags[line]) continue;
    int above = -1, below = -1;
    for (int l = line - c; l >= 0; l -= c)
      if (!flags[l]) {
        above = l;
        break;
      }
    for (int l = line + c; l < lines; l += c)
      if (!flags[l]) {
        below = l;
        break;
      }
    if (above < 0 && below < 0) continue;
    for (int k = 0; k < length; ++k) {
      if (above >= 0 && below >= 0)
        at(line, k) = static_cast<Pixel>((static_cast<unsigned int>(at(above, k)) + at(below, k)) >> 1);
      else
        at(line, k) = at(above >= 0 ? above : below, k);
    }
  }
}

template <typename Pixel>
void repair_dead(Pixel* frame, const int* list, int count, int W, int H, int c) {
  const size_t limit = static_cast<size_t>(W) * static_cast<size_t>(H);
  for (int n = 0; n < count; ++n) {
    const int p = list[n];
    if (p < 0 || static_cast<size_t>(p) >= limit) continue;
    const int y = p / W, x = p % W;
    if (y < c || x < c) {
      if (static_cast<size_t>(p + c) < limit) frame[p] = frame[p + c];
    } else if (x < W - c && y < H - c) {
      frame[p] = static_cast<Pixel>((static_cast<unsigned int>(frame[p - c]) + frame[p + c]) / 2);
    } else {
      frame[p] = frame[p - c];
    }
  }
}

}  // namespace

// ---- ID page.

bool CCameraBase::ReadFlashBlock(uint8_t* destination, int offset, int length) {
  if (!destination || offset < 0 || length < 0 || offset + length > kPage) return false;
  uint8_t page[kPage];
  Flash_Session session(*this);
  const bool ok = SPIRead(page, kPage, kIDPageAddress);
  if (ok) std::memcpy(destination, page + offset, static_cast<size_t>(length));
  return ok;
}

bool CCameraBase::WriteSPI(const uint8_t* source, int offset, int length) {
  if (!source || offset < 0 || length < 0 || offset + length > kPage) return false;
  uint8_t page[kPage];
  uint8_t check[kPage];
  Flash_Session session(*this);
  // The rest of the page is written back as it was; unread, it would be lost with the erase.
  if (!SPIRead(page, kPage, kIDPageAddress)) {
    DbgPrint("WriteSPI", "Read SPI FLASH page failed\n");
    return false;
  }
  if (SPIEraseSector(kIDSector) != 0) {
    DbgPrint("WriteSPI", "Erase SPI FLASH sector %d failed :\n", kIDSector);
    return false;
  }
  std::memcpy(page + offset, source, static_cast<size_t>(length));
  for (int attempt = 1; attempt <= 3; ++attempt) {
    const bool written = SPIWrite(page, kPage, kIDPageAddress);
    const bool read = written && SPIRead(check, kPage, kIDPageAddress);
    if (read && std::memcmp(page, check, kPage) == 0) return true;
    DbgPrint("WriteSPI", "fail %d try again\n", attempt);
  }
  return false;
}

bool CCameraBase::GetCameraID(uint8_t id[8]) {
  uint8_t record[10] = {};
  if (!ReadFlashBlock(record, 0, 10) || record[0] != 'I' || record[1] != 'D') return false;
  std::memcpy(id, record + 2, 8);
  return true;
}

bool CCameraBase::SetCameraID(uint64_t id) {
  uint8_t record[10] = {'I', 'D'};
  std::memcpy(record + 2, &id, 8);  // the value's bytes in memory order
  return WriteSPI(record, 0, 10);
}

// ---- Hot-pixel records.

std::unique_ptr<uint8_t[]> CCameraBase::PackHPCRecord(const uint8_t* bitmap, int length,
                                                      int* record_length, bool sparse,
                                                      bool* complete) {
  if (record_length) *record_length = 0;
  if (complete) *complete = false;
  if (!bitmap || length < 0) return nullptr;
  std::unique_ptr<uint8_t[]> record;
  int n = kHeader;
  if (sparse) {
    // Never longer than the bitmap itself (a raw record would then serve better).
    record = std::make_unique<uint8_t[]>(static_cast<size_t>(std::max(length, kHeader)));
    std::memcpy(record.get(), kTagSparse, 4);
    int i = 0;
    for (; i < length && n + 4 < length; ++i) {
      if (bitmap[i] != 0) {
        record[n] = nibble_swap(i % 256);
        record[n + 1] = bitmap[i];
        n += 2;
      }
      if (i % 256 == 255 && i != length - 1) {
        record[n] = 0;
        record[n + 1] = 0;
        n += 2;
      }
    }
    if (complete)
      *complete = std::all_of(bitmap + i, bitmap + length, [](uint8_t b) { return b == 0; });
  } else {
    record = std::make_unique<uint8_t[]>(static_cast<size_t>(length) + kHeader);
    std::memcpy(record.get(), kTagRaw, 4);
    std::memcpy(record.get() + kHeader, bitmap, static_cast<size_t>(length));
    n = length + kHeader;
    if (complete) *complete = true;
  }
  record[4] = static_cast<uint8_t>(static_cast<uint32_t>(n) >> 24);
  record[5] = static_cast<uint8_t>(static_cast<uint32_t>(n) >> 16);
  record[6] = static_cast<uint8_t>(static_cast<uint32_t>(n) >> 8);
  record[7] = static_cast<uint8_t>(n);
  if (record_length) *record_length = n;
  return record;
}

std::unique_ptr<uint8_t[]> CCameraBase::Uncompress(const uint8_t* record, int length,
                                                   bool sparse, int* bitmap_length) {
  if (bitmap_length) *bitmap_length = 0;
  if (!record || length < kHeader) return nullptr;
  if (!sparse) {
    const int size = length - kHeader;
    auto bitmap = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
    std::memcpy(bitmap.get(), record + kHeader, static_cast<size_t>(size));
    if (bitmap_length) *bitmap_length = size;
    return bitmap;
  }
  const int rows = iHPCRecordHeight > 0 ? iHPCRecordHeight : iMaxHeight;
  const int64_t size = static_cast<int64_t>(std::max(iMaxWidth, 0)) * std::max(rows, 0) / 8;
  auto bitmap = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
  int64_t block = 0;
  for (int k = kHeader; k + 1 < length; k += 2) {
    const int b = record[k];
    const uint8_t v = record[k + 1];
    if (b == 0 && v == 0) {
      block += 256;
      continue;
    }
    const int64_t p = (b % 16) * 16 + b / 16 + block;
    if (p >= size) {
      DbgPrint("Uncompress", "Uncompress over flow,block%d,x%d,y%d\n", static_cast<int>(block), b / 16,
               b % 16);
      return nullptr;
    }
    bitmap[static_cast<size_t>(p)] = v;
  }
  if (bitmap_length) *bitmap_length = static_cast<int>(size);
  return bitmap;
}

bool CCameraBase::ReadFromFLAHAndUnCompress(uint8_t* destination, int length, bool sparse) {
  if (!destination || length < 0) return false;
  Flash_Session session(*this);
  uint8_t first[kBlock] = {};
  const uint8_t* tag = sparse ? kTagSparse : kTagRaw;
  if (!SPIRead(first, kBlock, kHPCAddress) || std::memcmp(first, tag, 4) != 0) {
    DbgPrint("ReadFromFLAHAndUnCompress", sparse ? "Read SPI Flash get a HPC fail \n"
                                                 : "Read SPI Flash get a image fail \n");
    return false;
  }
  const uint32_t n = (static_cast<uint32_t>(first[4]) << 24) | (static_cast<uint32_t>(first[5]) << 16) |
                     (static_cast<uint32_t>(first[6]) << 8) | first[7];
  if (n > kHPCMaxRecord) {
    DbgPrint("ReadFromFLAHAndUnCompress", "LoadHPCTable: HPC data length too big\n");
    return false;
  }
  if (n < kHeader) {
    DbgPrint("ReadFromFLAHAndUnCompress", "LoadHPCTable: HPC data length too small\n");
    return false;
  }
  const int length_n = static_cast<int>(n);
  DbgPrint("ReadFromFLAHAndUnCompress", "LoadHPC: Compressed length: %d :\n", length_n);

  std::vector<uint8_t> buffer(static_cast<size_t>(round_up(length_n, kBlock)));
  std::memcpy(buffer.data(), first, kBlock);
  const auto read_block = [&](int at, int bytes, int k) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
      if (SPIRead(buffer.data() + at, bytes, kHPCAddress + static_cast<uint32_t>(at))) return true;
      DbgPrint("ReadFromFLAHAndUnCompress", "fail %d\n", k);
    }
    return false;
  };
  const int whole = length_n / kBlock;
  for (int k = 1; k < whole; ++k)
    if (!read_block(k * kBlock, kBlock, k)) return false;
  if (length_n % kBlock != 0) {
    // The record's last part: the end of the map comes from the flash, not from whatever the
    // buffer held.
    if (!read_block(whole * kBlock, round_up(length_n % kBlock, kPage), whole)) return false;
  }

  int bitmap_length = 0;
  const auto bitmap = Uncompress(buffer.data(), length_n, sparse, &bitmap_length);
  if (!bitmap) return false;
  const int copied = std::min(length, bitmap_length);
  std::memcpy(destination, bitmap.get(), static_cast<size_t>(copied));
  std::memset(destination + copied, 0, static_cast<size_t>(length - copied));
  return true;
}

bool CCameraBase::CompressAndWriteIntoFLASH(const uint8_t* bitmap, int length, bool sparse) {
  int n = 0;
  bool complete = false;
  const auto record = PackHPCRecord(bitmap, length, &n, sparse, &complete);
  DbgPrint("CompressAndWriteIntoFLASH", "SaveHPC: Compressed length: %d :\n", n);
  if (!record) return false;
  Flash_Session session(*this);
  // A record cut short would lose hot pixels without a word; it is not written.
  if (n > kHPCMaxRecord || !complete) {
    DbgPrint("CompressAndWriteIntoFLASH", "SaveHPC: Compressed length too big\n");
    return false;
  }
  const int last_sector = kHPCFirstSector - 1 + (n + 65535) / 65536;
  for (int sector = kHPCFirstSector; sector <= last_sector; ++sector) {
    if (SPIEraseSector(sector) != 0) {
      DbgPrint("CompressAndWriteIntoFLASH", "Erase SPI FLASH sector %d failed :\n", sector);
      return false;
    }
  }
  std::vector<uint8_t> check(kBlock);
  const auto write_verified = [&](const uint8_t* data, int at, int bytes) {
    const uint32_t address = kHPCAddress + static_cast<uint32_t>(at);
    return SPIWrite(data, bytes, address) && SPIRead(check.data(), bytes, address) &&
           std::memcmp(check.data(), data, static_cast<size_t>(bytes)) == 0;
  };
  const int whole = n / kBlock;
  for (int k = 0; k < whole; ++k) {
    bool ok = false;
    for (int attempt = 1; attempt <= 3 && !ok; ++attempt) {
      ok = write_verified(record.get() + k * kBlock, k * kBlock, kBlock);
      if (!ok) DbgPrint("CompressAndWriteIntoFLASH", "fail %d try again :%d\n", k, attempt);
    }
    if (!ok) return false;
  }
  if (n % kBlock != 0) {
    // The rest, in whole pages; past the record the flash keeps its erased value.
    uint8_t tail[kBlock];
    std::memset(tail, 0xFF, sizeof tail);
    std::memcpy(tail, record.get() + whole * kBlock, static_cast<size_t>(n % kBlock));
    const int bytes = round_up(n % kBlock, kPage);
    bool ok = false;
    for (int attempt = 1; attempt <= 3 && !ok; ++attempt) {
      ok = write_verified(tail, whole * kBlock, bytes);
      if (!ok) DbgPrint("CompressAndWriteIntoFLASH", "last fail %d try again :%d\n", whole, attempt);
    }
    if (!ok) return false;
  }
  return true;
}

bool CCameraBase::LoadHPC() {
  if (!pHPCMap) return false;
  const size_t pixels = static_cast<size_t>(std::max(iMaxWidth, 0)) * static_cast<size_t>(std::max(iMaxHeight, 0));
  std::vector<uint8_t> bitmap(pixels / 8);
  if (!ReadFromFLAHAndUnCompress(bitmap.data(), static_cast<int>(bitmap.size()), true)) return false;
  {
    std::scoped_lock lock(csHPCList);
    std::fill_n(pHPCMap.get(), pixels, uint8_t{0});
    for (size_t k = 0; k < bitmap.size(); ++k)
      for (int b = 0; b < 8; ++b) pHPCMap[8 * k + static_cast<size_t>(b)] = (bitmap[k] >> b) & 1;
    bHPCChanged = true;
  }
  AdjustHPCTable();
  return true;
}

bool CCameraBase::SetHPCStates(bool on) {
  bHPC = on;
  if (!on) return true;
  if (LoadHPC()) {
    DbgPrint("SetHPCStates", "Load HPC table success\n");
    return true;
  }
  DbgPrint("SetHPCStates", "Load HPC table error\n");
  bHPC = false;
  return false;
}

// ---- Mapping onto the frame.

void CCameraBase::AdjustHPCTable() {
  if (!pHPCMap || !pHPCRoiMap) return;
  // The maps, flags and list change together, never while a frame is being repaired.
  std::scoped_lock lock(csHPCList);
  if (!bHPCChanged && iBin == iHPCLastBin && bHardwareBin == bHPCLastHwBin &&
      iRoiWidth == iHPCLastWidth && iRoiHeight == iHPCLastHeight && iStartX == iHPCLastStartX &&
      iStartY == iHPCLastStartY) {
    DbgPrint("AdjustHPCTable", "not changed, return\n");
    return;
  }
  DbgPrint("AdjustHPCTable", "AdjustHPCTable >\n");
  const int sw = iBin * iRoiWidth;
  const int sh = iBin * iRoiHeight;
  const int hb = bHardwareBin && iBin == 4 ? 2 : iBin;
  const size_t sensor = static_cast<size_t>(std::max(iMaxWidth, 0)) * static_cast<size_t>(std::max(iMaxHeight, 0));
  const auto flagged = [&](int i, int j) {
    const int sx = iStartX + j, sy = iStartY + i;
    if (sx < 0 || sy < 0 || sx >= iMaxWidth || sy >= iMaxHeight) return false;
    return pHPCMap[static_cast<size_t>(sy) * static_cast<size_t>(iMaxWidth) + static_cast<size_t>(sx)] != 0;
  };

  int W = 0, H = 0;
  if (IsHardwareBinActive()) {
    W = iRoiWidth * (iBin == 4 ? 2 : 1);
    H = iRoiHeight * (iBin == 4 ? 2 : 1);
    if (static_cast<size_t>(std::max(W, 0)) * static_cast<size_t>(std::max(H, 0)) > sensor) W = H = 0;
    std::fill_n(pHPCRoiMap.get(), static_cast<size_t>(W) * static_cast<size_t>(H), uint8_t{0});
    const int8_t* pairs = iBin >= 0 && iBin <= 4 ? pBinOffsets.get() + iBin * 16 : nullptr;
    // The D492 cameras, the Pro under both its product IDs.
    const bool half_step = iPID == 0x294A || iPID == 0x294E || iPID == 0x492E;
    for (int i = 0; i < sh && pairs; ++i) {
      for (int j = 0; j < sw; ++j) {
        if (!flagged(i, j)) continue;
        const int rp = i % 2, cp = j % 2;
        for (int k = cp; k < 8; k += 2) {
          int dx = pairs[2 * k];
          if (dx == 127) {
            if (k != cp) break;
            dx = 0;
          }
          for (int l = rp; l < 8; l += 2) {
            int dy = pairs[2 * l + 1];
            if (dy == 127) {
              if (l != rp) break;
              dy = 0;
            }
            int tx, ty;
            if (half_step) {
              tx = dx + static_cast<int>(static_cast<float>(2 * j) / static_cast<float>(2 * hb));
              ty = dy + static_cast<int>(static_cast<float>(2 * i) / static_cast<float>(2 * hb) + 0.5f);
            } else {
              tx = 2 * ((j + dx) / (2 * hb)) + cp;
              ty = 2 * ((i + dy) / (2 * hb)) + rp;
            }
            if (tx >= 0 && ty >= 0 && tx < W && ty < H)
              pHPCRoiMap[static_cast<size_t>(ty) * static_cast<size_t>(W) + static_cast<size_t>(tx)] = 1;
          }
        }
      }
    }
  } else {
    // The repair runs before software binning: the frame is the sensor window.
    W = sw;
    H = sh;
    if (static_cast<size_t>(std::max(W, 0)) * static_cast<size_t>(std::max(H, 0)) > sensor) W = H = 0;
    for (int i = 0; i < H; ++i)
      for (int j = 0; j < W; ++j)
        pHPCRoiMap[static_cast<size_t>(i) * static_cast<size_t>(W) + static_cast<size_t>(j)] = flagged(i, j) ? 1 : 0;
  }
  iHPCRoiWidth = W;
  iHPCRoiHeight = H;
  uint8_t* map = pHPCRoiMap.get();
  const auto cell = [&](int y, int x) -> uint8_t& {
    return map[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)];
  };

  // Rows, then columns, at least half flagged are replaced whole.
  pHPCBadRows.reset();
  pHPCBadCols.reset();
  for (int y = 0; y < H; ++y) {
    int n = 0;
    for (int x = 0; x < W; ++x) n += cell(y, x);
    if (2 * n < W || n == 0) continue;
    if (!pHPCBadRows) pHPCBadRows = std::make_unique<int[]>(static_cast<size_t>(H));
    pHPCBadRows[static_cast<size_t>(y)] = 1;
    for (int x = 0; x < W; ++x) cell(y, x) = 0;
  }
  for (int x = 0; x < W; ++x) {
    int n = 0;
    for (int y = 0; y < H; ++y) n += cell(y, x);
    if (2 * n < H || n == 0) continue;
    if (!pHPCBadCols) pHPCBadCols = std::make_unique<int[]>(static_cast<size_t>(W));
    pHPCBadCols[static_cast<size_t>(x)] = 1;
    for (int y = 0; y < H; ++y) cell(y, x) = 0;
  }

  // The list and each entry's repair plan.
  const int c = bIsColor ? 2 : 1;
  std::vector<int> list;
  std::vector<uint8_t> plans;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      if (!cell(y, x)) continue;
      if (static_cast<int>(list.size()) >= kMaxHPCList) {
        DbgPrint("AdjustHPCTable", "HPC number over %d, quit!\n", kMaxHPCList);
        y = H;
        break;
      }
      const int64_t p = static_cast<int64_t>(y) * W + x;
      uint8_t plan = 0;
      if (y < c || x < c) {
        plan = kCopyRight;
        // A frame of one or two rows has no pixel to the right of its last ones.
        if (p + c >= static_cast<int64_t>(W) * H) {
          if (p < c) continue;
          plan = kCopyLeft;
        }
      } else if (x >= W - c || y >= H - c) {
        plan = kCopyLeft;
      } else {
        // Neighbours before the pixel are repaired already; those after it count unless hot.
        plan = kUp | kLeft;
        if (!cell(y, x + c)) plan |= kRight;
        if (!cell(y + c, x)) plan |= kDown;
      }
      list.push_back(static_cast<int>(p));
      plans.push_back(plan);
    }
  }
  iHPCCount = static_cast<int>(list.size());
  pHPCList = std::make_unique<int[]>(list.size());
  pHPCPlan = std::make_unique<uint8_t[]>(plans.size());
  std::copy(list.begin(), list.end(), pHPCList.get());
  std::copy(plans.begin(), plans.end(), pHPCPlan.get());
  DbgPrint("AdjustHPCTable", "HPC Dead pixel:%d\n", iHPCCount);

  bHPCLastHwBin = bHardwareBin;
  iHPCLastBin = iBin;
  iHPCLastWidth = iRoiWidth;
  iHPCLastHeight = iRoiHeight;
  iHPCLastStartX = iStartX;
  iHPCLastStartY = iStartY;
  bHPCChanged = false;
}

// ---- Repair of each frame.

bool CCameraBase::FixBadPixels(int x, int y, int index) {
  if (!pHPCRoiMap || !pImgBuf) return false;
  const int W = iHPCRoiWidth, H = iHPCRoiHeight;
  if (x < 0 || y < 0 || x >= W || y >= H || index < 0) return false;
  const int c = bIsColor ? 2 : 1;
  const uint8_t* map = pHPCRoiMap.get();
  // A neighbour counts when it is inside the frame and either not hot or already repaired.
  const auto counts = [&](int nx, int ny) {
    if (nx < 0 || ny < 0 || nx >= W || ny >= H) return false;
    const int q = ny * W + nx;
    return map[q] == 0 || q <= index;
  };
  uint8_t plan = 0;
  if (counts(x, y - c)) plan |= kUp;
  if (counts(x - c, y)) plan |= kLeft;
  if (counts(x + c, y)) plan |= kRight;
  if (counts(x, y + c)) plan |= kDown;
  if (!plan && index == 0) return false;  // nothing before the first pixel to copy
  if (b16BitOutput)
    fix_from_plan(reinterpret_cast<uint16_t*>(pImgBuf.get()), static_cast<size_t>(index), plan,
                  static_cast<size_t>(c), static_cast<size_t>(W));
  else
    fix_from_plan(pImgBuf.get(), static_cast<size_t>(index), plan, static_cast<size_t>(c),
                  static_cast<size_t>(W));
  return true;
}

namespace {

// The listed pixels first to last of the camera's list, under csHPCList.
void repair_listed_pixels(CCameraBase& camera, int first, int last) {
  if (!camera.pHPCList || !camera.pHPCPlan || first >= last) return;
  const size_t cs = camera.bIsColor ? 2 : 1;
  const size_t row = static_cast<size_t>(camera.iHPCRoiWidth);
  const int* list = camera.pHPCList.get();
  const uint8_t* plans = camera.pHPCPlan.get();
  if (camera.b16BitOutput) {
    const uint16_t keep = camera.iADCBitDepth == 16 ? 0xFFFF : camera.iADCBitDepth == 14 ? 0xFFFC : 0xFFF0;
    repair_listed(reinterpret_cast<uint16_t*>(camera.pImgBuf.get()), list, plans, first, last, cs,
                  row, keep);
  } else {
    repair_listed(camera.pImgBuf.get(), list, plans, first, last, cs, row, uint8_t{0xFF});
  }
}

// The bad rows, then the bad columns, under csHPCList.
void repair_bad_lines(CCameraBase& camera) {
  const int c = camera.bIsColor ? 2 : 1;
  const int W = camera.iHPCRoiWidth, H = camera.iHPCRoiHeight;
  uint8_t* frame8 = camera.pImgBuf.get();
  auto* frame16 = reinterpret_cast<uint16_t*>(frame8);
  const bool wide = camera.b16BitOutput;
  if (camera.pHPCBadRows) {
    if (wide) replace_lines(frame16, W, H, c, camera.pHPCBadRows.get(), true);
    else replace_lines(frame8, W, H, c, camera.pHPCBadRows.get(), true);
  }
  if (camera.pHPCBadCols) {
    if (wide) replace_lines(frame16, W, H, c, camera.pHPCBadCols.get(), false);
    else replace_lines(frame8, W, H, c, camera.pHPCBadCols.get(), false);
  }
}

// The dark frame's dead pixels while dark subtraction is on.
void repair_dead_pixels(CCameraBase& camera) {
  if (!camera.bCutDark) return;
  std::scoped_lock lock(camera.csDeadList);
  if (!camera.pDeadList) return;
  const int c = camera.bIsColor ? 2 : 1;
  if (camera.b16BitOutput)
    repair_dead(reinterpret_cast<uint16_t*>(camera.pImgBuf.get()), camera.pDeadList.get(),
                camera.iDeadCount, camera.iDarkRoiWidth, camera.iDarkRoiHeight, c);
  else
    repair_dead(camera.pImgBuf.get(), camera.pDeadList.get(), camera.iDeadCount,
                camera.iDarkRoiWidth, camera.iDarkRoiHeight, c);
}

}  // namespace

void CCameraBase::ApplyHPC() {
  if (!pImgBuf) return;
  if (bHPC) {
    std::scoped_lock lock(csHPCList);
    repair_listed_pixels(*this, 0, iHPCCount);
    repair_bad_lines(*this);
  }
  repair_dead_pixels(*this);
}

// ---- The frame taken from the ring with its corrections.

namespace {

// How far into a frame of `n` bytes the pixels for its marker words lie (`reach`: the rows
// the mending reads); 0 when the frame is too short for them.
size_t marker_source_offset(size_t n, size_t reach, size_t head_bytes) {
  return reach > 0 && n >= reach + head_bytes ? reach : 0;
}

void mend_head_markers(uint8_t* frame, size_t marker_reach, size_t head_bytes) {
  std::memmove(frame, frame + marker_reach, head_bytes);
}

void mend_tail_markers(uint8_t* frame, size_t n, size_t marker_reach) {
  std::memmove(frame + n - 4, frame + n - 4 - marker_reach, 4);
}

}  // namespace

bool CCameraBase::ReceiveFrame(int length, int wait_ms, const Frame_Receipt& receipt) {
  return ReceiveFrame(length, wait_ms, receipt, nullptr);
}

bool CCameraBase::ReceiveFrame(int length, int wait_ms, const Frame_Receipt& receipt, Direct_Output* direct) {
  if (direct) direct->bTaken = false;
  if (!pCirBuff || !pImgBuf) return false;
  const size_t frame_bytes = static_cast<size_t>(std::clamp<int64_t>(length, 0, pCirBuff->SlotBytes()));
  const size_t marker_rows = static_cast<size_t>(std::max(receipt.iMarkerRows, 0));
  const size_t head_bytes = static_cast<size_t>(std::clamp(receipt.iHeadMarkerBytes, 0, 8));
  const size_t marker_reach = marker_source_offset(
      frame_bytes, static_cast<size_t>(std::max(receipt.iMarkerRowBytes, 0)) * marker_rows, std::max<size_t>(head_bytes, 4));
  // The gamma table covers the frame received, and at least the ROI.
  const size_t roi_pixels = static_cast<size_t>(std::max(iRoiWidth, 0)) * static_cast<size_t>(std::max(iRoiHeight, 0));
  const size_t pixel_bytes = b16BitOutput ? 2 : 1;
  const size_t lut_pixels = std::max(frame_bytes / pixel_bytes, roi_pixels);
  const size_t row_bytes = static_cast<size_t>(std::max(receipt.iMarkerRowBytes, 0));
  const size_t first_row_bytes =
      receipt.bFirstRowFromMarkerRow && marker_reach && frame_bytes >= marker_reach + row_bytes ? row_bytes : 0;
  if (!b16BitOutput && bDarkCollect) {
    // A dark frame being collected takes each frame whole before anything changes it.
    if (!pCirBuff->ReadBuff(pImgBuf.get(), length, wait_ms)) return false;
    if (first_row_bytes) std::memcpy(pImgBuf.get(), pImgBuf.get() + marker_reach, first_row_bytes);
    if (marker_reach) {
      mend_head_markers(pImgBuf.get(), marker_reach, head_bytes);
      if (receipt.bTailMarker) mend_tail_markers(pImgBuf.get(), frame_bytes, marker_reach);
    }
    AccumulateDarkFrame();
    ApplyDarkSubtract();
    if (iGamma != 50) imgProc.ApplyLUT8(pImgBuf.get(), abyGammaLUT8, static_cast<int>(lut_pixels), 1);
    ApplyHPC();
    return true;
  }

  // The same steps as each band arrives, on lines still in cache: the marker words mended
  // once the rows they come from are in, the pixel-wise dark subtraction and gamma table on
  // the band (held back from the rows a mending still has to read), then every listed pixel
  // whose neighbours have all been through them. Listed pixels come in memory order, so they
  // are repaired in the order and with the results of ApplyHPC.
  class Corrections final : public CCirBuff::Band_Reader {
   public:
    Corrections(CCameraBase& camera, const Frame_Receipt& receipt, size_t frame_bytes, size_t marker_reach,
                size_t lut_pixels, size_t first_row_bytes, size_t head_bytes, Direct_Output* direct)
        : camera_(camera), receipt_(receipt), direct_(direct), frame_bytes_(frame_bytes), marker_reach_(marker_reach),
          lut_pixels_(lut_pixels), first_row_bytes_(first_row_bytes), first_row_pending_(first_row_bytes > 0),
          head_bytes_(head_bytes),
          head_pending_(marker_reach > 0), tail_pending_(marker_reach > 0 && receipt.bTailMarker) {}

    void Begin() override {
      CCameraBase& k = camera_;
      frame_ = k.pImgBuf.get();
      if (!k.b16BitOutput) {
        dark_lock_ = std::unique_lock(k.csDarkBuf);
        // Automatic short exposures are left alone.
        if (k.bCutDark && !(k.bAutoExp && k.lExpTimeUs.load() <= 499999) && k.pDarkRoi) {
          dark_ = k.pDarkRoi.get();
          dark_end_ = static_cast<size_t>(std::max(k.iDarkRoiWidth, 0)) *
                      static_cast<size_t>(std::max(k.iDarkRoiHeight, 0));
        }
        if (k.iGamma != 50) lut_end_ = lut_pixels_;
      } else {
        unpack_ = receipt_.bUnpack12;
        swap_ = receipt_.bSwap16;
      }
      if (k.b16BitOutput && receipt_.bGamma16 && k.iGamma != 50 && k.pGammaLUT16) {
        lut16_ = true;
        lut_end_ = lut_pixels_ * 2;
        // Packed samples are unpacked and mapped in one pass, through the table by packed
        // word (of a 12-bit sample's words only 8 KB are ever read: it stays in cache).
        lut_in_copy_ = unpack_ && k.pGammaLUT16Packed;
      }
      if (k.bHPC) {
        hpc_lock_ = std::unique_lock(k.csHPCList);
        if (k.pHPCList && k.pHPCPlan) {
          list_ = k.pHPCList.get();
          count_ = k.iHPCCount;
          reach_ = static_cast<size_t>(k.bIsColor ? 2 : 1) * static_cast<size_t>(std::max(k.iHPCRoiWidth, 1));
          pixel_bytes_ = k.b16BitOutput ? 2 : 1;
        }
      }
      // Straight to the caller when nothing but the marker words changes the frame after
      // the copy, a gamma table mapped in it aside (nothing reads pImgBuf then).
      if (direct_ && direct_->pBuffer) {
        const size_t pb = k.b16BitOutput ? 2 : 1;
        const size_t pixels = static_cast<size_t>(std::max(direct_->iWidth, 0)) *
                              static_cast<size_t>(std::max(direct_->iHeight, 0));
        const bool lut_after_copy = lut_end_ > 0 && !lut_in_copy_;
        direct_taken_ = pixels > 0 && frame_bytes_ == pixels * pb && !swap_ && !dark_ && !lut_after_copy &&
                        !k.bHPC && !k.bCutDark && first_row_bytes_ == 0 && marker_reach_ % pb == 0 &&
                        head_bytes_ % pb == 0;
        direct_->bTaken = direct_taken_;
        out_pixel_ = pb;
      }
    }

    void Band(size_t /*begin*/, size_t end) override {
      if (direct_taken_) return;  // the marker words are mended at the end
      // The first row is replaced before its marker words are mended from the same row.
      if (first_row_pending_ && end >= marker_reach_ + first_row_bytes_) {
        std::memcpy(frame_, frame_ + marker_reach_, first_row_bytes_);
        first_row_pending_ = false;
      }
      if (head_pending_ && !first_row_pending_ && end >= marker_reach_ + head_bytes_) {
        mend_head_markers(frame_, marker_reach_, head_bytes_);
        head_pending_ = false;
      }
      if (tail_pending_ && end >= frame_bytes_) {
        mend_tail_markers(frame_, frame_bytes_, marker_reach_);
        tail_pending_ = false;
      }
      // The rows a mending copies from stay as received until it is done.
      size_t ready = end;
      if (head_pending_) ready = 0;
      else if (tail_pending_) ready = std::min(ready, frame_bytes_ - 4 - marker_reach_);
      if (ready > corrected_) {
        correct(corrected_, ready);
        corrected_ = ready;
      }
      if (!list_) return;
      // The farthest pixel a repair reads lies one repair distance of rows below it.
      const size_t ready_pixels = corrected_ / pixel_bytes_;
      int last = next_;
      while (last < count_ && static_cast<size_t>(list_[last]) + reach_ < ready_pixels) ++last;
      repair_listed_pixels(camera_, next_, last);
      next_ = last;
    }

    // Packed samples are unpacked on their way out of the slot, in the same pass as the copy
    // (bands start on whole words); the marker words mended after move whole words, so they
    // come out as if mended first.
    void Copy(uint8_t* destination, const uint8_t* source, size_t bytes) override {
      if (direct_taken_) {
        copy_direct(static_cast<size_t>(destination - frame_), source, bytes);
        return;
      }
      if (swap_) {
        const int shift = std::clamp(receipt_.iSwapShift, 0, 15);
        for (size_t i = 0; i + 1 < bytes; i += 2) {
          const auto v = static_cast<uint16_t>((source[i] << 8 | source[i + 1]) >> shift);
          destination[i] = static_cast<uint8_t>(v & 0xFF);
          destination[i + 1] = static_cast<uint8_t>(v >> 8);
        }
        if (bytes % 2) destination[bytes - 1] = source[bytes - 1];
        return;
      }
      if (!unpack_) {
        std::memcpy(destination, source, bytes);
        return;
      }
      if (lut_in_copy_) {
        CImgProc::Unpack12Mapped(reinterpret_cast<const uint16_t*>(source), reinterpret_cast<uint16_t*>(destination),
                                 bytes / 2, camera_.pGammaLUT16Packed.get());
        if (bytes % 2) destination[bytes - 1] = source[bytes - 1];
        return;
      }
      CImgProc::Unpack12(reinterpret_cast<const uint16_t*>(source), reinterpret_cast<uint16_t*>(destination),
                         bytes / 2);
      if (bytes % 2) destination[bytes - 1] = source[bytes - 1];
    }

    void End(size_t bytes) override {
      if (direct_taken_) {
        // The same words as in pImgBuf, where the flip has taken them.
        if (head_pending_) mend_direct(0, marker_reach_ / out_pixel_, head_bytes_ / out_pixel_);
        if (tail_pending_)
          mend_direct((frame_bytes_ - 4) / out_pixel_, (frame_bytes_ - 4 - marker_reach_) / out_pixel_, 4 / out_pixel_);
        dark_lock_ = {};
        return;
      }
      // What lies beyond the copied bytes gets what the whole-frame steps give it.
      correct(corrected_, std::max({bytes, corrected_, dark_ ? dark_end_ : 0, lut_end_}));
      dark_lock_ = {};
      if (hpc_lock_) {
        if (list_) repair_listed_pixels(camera_, next_, count_);
        repair_bad_lines(camera_);
        hpc_lock_ = {};
      }
    }

   private:
    // The pixels of bytes [at, at + bytes) of the frame into the caller's buffer, row piece by
    // row piece: each lands whole on one row of the output, forwards or (a row flip) reversed.
    void copy_direct(size_t at, const uint8_t* source, size_t bytes) {
      const size_t pb = out_pixel_, W = static_cast<size_t>(direct_->iWidth), H = static_cast<size_t>(direct_->iHeight);
      for (size_t p = at / pb, past = (at + bytes) / pb; p < past;) {
        const size_t r = p / W, c0 = p % W, n = std::min(W - c0, past - p);
        const size_t row = direct_->bColumnFlip ? H - 1 - r : r;
        uint8_t* d = direct_->pBuffer + (row * W + (direct_->bRowFlip ? W - c0 - n : c0)) * pb;
        const auto* words = reinterpret_cast<const uint16_t*>(source);
        auto* out = reinterpret_cast<uint16_t*>(d);
        const uint16_t* mapped = lut_in_copy_ ? camera_.pGammaLUT16Packed.get() : nullptr;
        if (mapped && direct_->bRowFlip)
          CImgProc::Unpack12MappedReversed(words, out, n, mapped);
        else if (mapped)
          CImgProc::Unpack12Mapped(words, out, n, mapped);
        else if (unpack_ && direct_->bRowFlip)
          CImgProc::Unpack12Reversed(words, out, n);
        else if (unpack_)
          CImgProc::Unpack12(words, out, n);
        else if (direct_->bRowFlip)
          camera_.imgProc.FlipCopy(source, d, static_cast<int>(n), 1, pb == 2, false, true);
        else
          std::memcpy(d, source, n * pb);
        source += n * pb;
        p += n;
      }
    }
    // Where the frame's pixel i went in the caller's buffer.
    size_t direct_index(size_t i) const {
      const size_t W = static_cast<size_t>(direct_->iWidth), H = static_cast<size_t>(direct_->iHeight);
      const size_t r = i / W, c = i % W;
      return ((direct_->bColumnFlip ? H - 1 - r : r) * W + (direct_->bRowFlip ? W - 1 - c : c)) * out_pixel_;
    }
    // mend_head_markers / mend_tail_markers on the flipped frame: `count` pixels from `from`
    // on to `to` on (read all first, as memmove).
    void mend_direct(size_t to, size_t from, size_t count) {
      std::array<uint8_t, 8> held{};
      count = std::min(count, held.size() / out_pixel_);
      for (size_t k = 0; k < count; ++k)
        std::memcpy(held.data() + k * out_pixel_, direct_->pBuffer + direct_index(from + k), out_pixel_);
      for (size_t k = 0; k < count; ++k)
        std::memcpy(direct_->pBuffer + direct_index(to + k), held.data() + k * out_pixel_, out_pixel_);
    }

    void correct(size_t begin, size_t end) {
      if (end <= begin) return;
      CCameraBase& k = camera_;
      if (dark_ && begin < dark_end_) {
        const size_t to = std::min(end, dark_end_);
        k.imgProc.SubtractDark(frame_ + begin, static_cast<int>(to - begin), 1, k.iDarkAverage,
                               dark_ + begin);
      }
      if (begin < lut_end_ && !lut_in_copy_) {
        const size_t to = std::min(end, lut_end_);
        if (lut16_) {
          const size_t first = begin / 2, past = to / 2;  // whole words
          k.imgProc.ApplyLUT16(reinterpret_cast<uint16_t*>(frame_) + first, k.pGammaLUT16.get(),
                               static_cast<int>(past - first), 1);
        } else {
          k.imgProc.ApplyLUT8(frame_ + begin, k.abyGammaLUT8, static_cast<int>(to - begin), 1);
        }
      }
    }

    CCameraBase& camera_;
    const Frame_Receipt& receipt_;
    Direct_Output* direct_;
    bool direct_taken_ = false;
    size_t out_pixel_ = 1;
    const size_t frame_bytes_, marker_reach_, lut_pixels_, first_row_bytes_;
    bool first_row_pending_;
    size_t head_bytes_;
    bool head_pending_, tail_pending_;
    size_t corrected_ = 0;
    uint8_t* frame_ = nullptr;
    std::unique_lock<CriticalSection> dark_lock_, hpc_lock_;
    const uint8_t* dark_ = nullptr;
    size_t dark_end_ = 0, lut_end_ = 0;
    bool lut16_ = false, unpack_ = false, swap_ = false, lut_in_copy_ = false;
    const int* list_ = nullptr;
    int count_ = 0, next_ = 0;
    size_t reach_ = 0, pixel_bytes_ = 1;
  };

  // A band that stays in the core's own cache with the rows above it, and large enough that
  // the copy runs as fast in bands as in one piece.
  constexpr size_t kBand = 128 * 1024;
  static_assert(kBand % 2 == 0, "bands of 16-bit frames start on whole words");
  Corrections corrections(*this, receipt, frame_bytes, marker_reach, lut_pixels, first_row_bytes, head_bytes, direct);
  if (!pCirBuff->ReadBuff(pImgBuf.get(), length, wait_ms, corrections, kBand)) return false;
  if (direct && direct->bTaken) return true;
  repair_dead_pixels(*this);
  return true;
}
