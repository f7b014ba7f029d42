// Dark-frame subtraction: the full-sensor dark frame read from an 8-bit grey BMP file, cut to
// the frame the camera delivers before software binning, its mean and dead (hot) pixels, the
// subtraction from each 8-bit frame, and the averaging of frames into a dark frame with its
// BMP writer.
//
// Locks: csDarkBuf guards pDarkBuf and, with csDarkRoi, the cut frame pDarkRoi; csDeadList the
// dead-pixel list. Held together they are taken csDarkBuf first; AdjustDarkBuff is called with
// none of them held.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/ktr/CCameraBase.h"
#include "sdk/ktr/DbgPrint.h"

namespace {

constexpr int kFileHeader = 14;
constexpr int kInfoHeader = 40;
// 256 palette entries of 4 bytes each.
constexpr int kPalette = 1024;
constexpr int kPixelOffset = kFileHeader + kInfoHeader + kPalette;  // 1078
// In grey levels, and strictly above: with a mean of 12, a pixel of 43 counts as dead and one of
// 42 does not.
constexpr int kDeadAboveMean = 30;

// unique_ptr does not call its deleter on a null pointer, so a failed fopen never reaches fclose.
struct File_Closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, File_Closer>;

// Assembled byte by byte, so the result depends on neither the host's byte order nor alignment.
// The casts come before the shifts so that a high byte is not shifted into the sign bit of an int.
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Rows of a BMP are padded to whole 4-byte words; every sensor width of the cameras is a
// multiple of 4, so their rows carry no padding.
int64_t stride_of(int width) { return (static_cast<int64_t>(width) + 3) / 4 * 4; }

}  // namespace

// Returns 1 on success, 6 if the file cannot be opened, 7 for a wrong size or incomplete pixels,
// and 0 for other header errors. Only a failed open drops the dark frame in use and switches
// subtraction off; later failures leave it in place.
int CCameraBase::LoadBMPFromFile(const char* path) {
  File file(path ? std::fopen(path, "rb") : nullptr);
  if (!file) {
    DisableDarkSubtract(false);
    DbgPrint("LoadBMPFromFile", "Open file %s failed!\n", path ? path : "");
    return 6;
  }
  uint8_t header[kFileHeader];
  std::printf("bmpheader size=%d\n", kFileHeader);
  if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) {
    DbgPrint("LoadBMPFromFile", "Read bmp header failed!\n");
    return 0;
  }
  if (le16(header) != 0x4D42) {
    DbgPrint("LoadBMPFromFile", "bmp header err\n");
    return 0;
  }
  uint8_t info[kInfoHeader];
  std::printf("bmpinfo size=%d\n", kInfoHeader);
  if (std::fread(info, 1, sizeof info, file.get()) != sizeof info) {
    DbgPrint("LoadBMPFromFile", "Read bmp information failed!\n");
    return 0;
  }
  const auto width = static_cast<int32_t>(le32(info + 4));
  // Read as signed: a top-down BMP stores a negative height, which does not match a positive
  // iMaxHeight and is refused.
  const auto height = static_cast<int32_t>(le32(info + 8));
  if (width != iMaxWidth) {
    DbgPrint("LoadBMPFromFile", "bmp width err: iMaxWidth=%d Wbmp=%d\n", iMaxWidth, width);
    return 7;
  }
  if (height != iMaxHeight) {
    DbgPrint("LoadBMPFromFile", "bmp height err\n");
    return 7;
  }
  if (le16(info + 14) != 8) {
    DbgPrint("LoadBMPFromFile", "bmp biBitCount err\n");
    return 0;
  }

  // The pixels go into a buffer of their own; the dark frame in use is replaced only by a
  // complete one.
  const size_t pixels = static_cast<size_t>(std::max(iMaxWidth, 0)) * static_cast<size_t>(std::max(iMaxHeight, 0));
  auto fresh = std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(pixels, 1));
  const int64_t stride = stride_of(iMaxWidth);
  // The pixel position is taken from the header, so files whose palette or headers have another
  // length load too. The palette is not read; pixel bytes are used directly as grey levels.
  bool complete = std::fseek(file.get(), static_cast<long>(le32(header + 10)), SEEK_SET) == 0;
  std::vector<uint8_t> padding(static_cast<size_t>(stride - iMaxWidth));
  for (int y = 0; y < iMaxHeight && complete; ++y) {
    uint8_t* row = fresh.get() + static_cast<size_t>(y) * static_cast<size_t>(iMaxWidth);
    complete = std::fread(row, 1, static_cast<size_t>(iMaxWidth), file.get()) == static_cast<size_t>(iMaxWidth);
    // The last row's padding may be missing without loss.
    if (complete && !padding.empty() && y + 1 < iMaxHeight)
      complete = std::fread(padding.data(), 1, padding.size(), file.get()) == padding.size();
  }
  if (!complete) {
    DbgPrint("LoadBMPFromFile", "Read bmp data failed!\n");
    return 7;
  }
  {
    std::scoped_lock buffer_lock(csDarkBuf);
    std::scoped_lock roi_lock(csDarkRoi);
    pDarkBuf = std::move(fresh);
    if (!pDarkRoi) pDarkRoi = std::make_unique<uint8_t[]>(std::max<size_t>(pixels, 1));
  }
  // Called after the block above has released its locks, because AdjustDarkBuff takes the same
  // ones. Subtraction is switched on only once the cut frame is filled.
  AdjustDarkBuff();
  DisableDarkSubtract(true);
  // The stored path may be the one being loaded.
  if (path != szDarkBMPPath) std::snprintf(szDarkBMPPath, sizeof szDarkBMPPath, "%s", path);
  file.reset();
  DbgPrint("LoadBMPFromFile", "Open file %s --> succeed!\n", path);
  return 1;
}

// The argument is the new state, despite the name: true enables subtraction, false ends it and
// frees both buffers. The flag is cleared first so that new frames return early, and taking
// csDarkBuf then waits for a subtraction still under way.
void CCameraBase::DisableDarkSubtract(bool on) {
  bCutDark = on;
  if (on) return;
  std::scoped_lock buffer_lock(csDarkBuf);
  std::scoped_lock roi_lock(csDarkRoi);
  pDarkBuf.reset();
  pDarkRoi.reset();
}

void CCameraBase::ApplyDarkSubtract() {
  if (!bCutDark) return;
  // Automatic short exposures are left alone.
  if (bAutoExp && lExpTimeUs.load() <= 499999) return;
  // csDarkBuf alone is enough to read pDarkRoi here, because the code that changes or frees the
  // cut frame holds this lock as well.
  std::scoped_lock lock(csDarkBuf);
  if (!pDarkRoi || !pImgBuf) return;
  imgProc.SubtractDark(pImgBuf.get(), iDarkRoiWidth, iDarkRoiHeight, iDarkAverage, pDarkRoi.get());
}

// The result depends on the region's position and size and on the binning, so it must be run again
// when one of them changes, as well as after a new dark frame.
void CCameraBase::AdjustDarkBuff() {
  std::unique_lock buffer_lock(csDarkBuf);
  if (!pDarkRoi || !pDarkBuf) return;
  // Hardware bin 4 is treated as a hardware bin of 2 with the remaining factor of 2 left to
  // software. A region 640 wide then needs a cut frame 1280 wide.
  const int hb = bHardwareBin && iBin == 4 ? 2 : iBin;
  const bool hardware = IsHardwareBinActive();
  int W, H;
  if (hardware) {
    W = iRoiWidth * (iBin == 4 ? 2 : 1);
    H = iRoiHeight * (iBin == 4 ? 2 : 1);
  } else {
    W = iBin * iRoiWidth;
    H = iBin * iRoiHeight;
  }
  const size_t sensor = static_cast<size_t>(std::max(iMaxWidth, 0)) * static_cast<size_t>(std::max(iMaxHeight, 0));
  // The cut frame lives in a buffer of the sensor's size.
  if (W < 0 || H < 0 || static_cast<size_t>(W) * static_cast<size_t>(H) > sensor) W = H = 0;
  iDarkRoiWidth = W;
  iDarkRoiHeight = H;
  // A size refused above gives a count of 0, and with it a mean of 0 and an empty dead-pixel list.
  const size_t count = static_cast<size_t>(W) * static_cast<size_t>(H);

  {
    std::scoped_lock roi_lock(csDarkRoi);
    uint8_t* roi = pDarkRoi.get();
    const uint8_t* full = pDarkBuf.get();
    // The hardware path adds several sensor pixels into each target, so it must start from zero;
    // the other path overwrites.
    if (hardware) std::fill_n(roi, count, uint8_t{0});
    // Each bin factor has its own 16 offsets. Without a valid factor there are none, and the
    // hardware path adds nothing.
    const int8_t* pairs = iBin >= 0 && iBin <= 4 ? pBinOffsets.get() + iBin * 16 : nullptr;
    const int rows = iBin * iRoiHeight, columns = iBin * iRoiWidth;
    for (int i = 0; i < rows && count; ++i) {
      for (int j = 0; j < columns; ++j) {
        // Index into the full sensor frame. With a sensor width of 1000 and a start at column 10,
        // row 5, the pixel at i = 2, j = 3 is 10 + 7 * 1000 + 3 = 7013.
        const int64_t s = static_cast<int64_t>(iStartX) + (static_cast<int64_t>(iStartY) + i) * iMaxWidth + j;
        if (s < 0 || static_cast<size_t>(s) >= sensor) continue;
        const uint8_t value = full[s];
        if (!hardware) {
          if (i < H && j < W) roi[static_cast<size_t>(i) * static_cast<size_t>(W) + static_cast<size_t>(j)] = value;
          continue;
        }
        if (!pairs) continue;
        // Column offsets sit at even places and row offsets at odd ones, chosen by the parity of
        // the position. The value 127 means no shift.
        int dx = pairs[2 * (j % 2)];
        int dy = pairs[2 * (i % 2) + 1];
        if (dx == 127) dx = 0;
        if (dy == 127) dy = 0;
        // Adding the parity back keeps the colour pattern. With hb = 2 and no shift, columns 0 and
        // 2 go to target 0, columns 1 and 3 to target 1, and column 4 starts target 2.
        const int tc = 2 * ((j + dx) / (2 * hb)) + j % 2;
        const int tr = 2 * ((i + dy) / (2 * hb)) + i % 2;
        if (tc < 0 || tr < 0 || tc >= W || tr >= H) continue;
        uint8_t& target = roi[static_cast<size_t>(tr) * static_cast<size_t>(W) + static_cast<size_t>(tc)];
        // Averaging divides each pixel before adding, rounding down twice: with hb = 2, a value of
        // 43 adds 10, so four of them give 40.
        const int add = bDarkBinSum ? value : value / hb / hb;
        target = static_cast<uint8_t>(std::min(255, target + add));
      }
    }
  }

  uint64_t sum = 0;
  for (size_t k = 0; k < count; ++k) sum += pDarkRoi[k];
  iDarkAverage = count ? static_cast<int>(sum / count) : 0;
  DbgPrint("AdjustDarkBuff", "avarage:%d\n", iDarkAverage);

  // The entries index the cut frame, not the sensor: with W = 640, entry 1290 is row 2, column 10.
  std::vector<int> dead;
  for (size_t k = 0; k < count; ++k)
    if (pDarkRoi[k] - iDarkAverage > kDeadAboveMean) dead.push_back(static_cast<int>(k));
  auto list = std::make_unique<int[]>(dead.size());
  std::copy(dead.begin(), dead.end(), list.get());
  {
    std::scoped_lock dead_lock(csDeadList);
    // Released only after csDeadList is held, so two overlapping calls publish their lists in the
    // order in which they cut their frames.
    buffer_lock.unlock();
    pDeadList = std::move(list);
    iDeadCount = static_cast<int>(dead.size());
  }
  DbgPrint("AdjustDarkBuff", "Dead pixel:%d\n", static_cast<int>(dead.size()));
}

// Adds one frame to the dark frame being collected; the first of a run clears the old one. pImgBuf
// must hold at least a full sensor of 8-bit pixels, because the loop covers them all.
void CCameraBase::AccumulateDarkFrame() {
  if (!bDarkCollect) return;
  bool done = false;
  {
    std::scoped_lock buffer_lock(csDarkBuf);
    std::scoped_lock roi_lock(csDarkRoi);
    const size_t pixels = static_cast<size_t>(std::max(iMaxWidth, 0)) * static_cast<size_t>(std::max(iMaxHeight, 0));
    if (iDarkFrameCount == 0) {
      if (!pDarkBuf) pDarkBuf = std::make_unique<uint8_t[]>(std::max<size_t>(pixels, 1));
      if (!pDarkRoi) pDarkRoi = std::make_unique<uint8_t[]>(std::max<size_t>(pixels, 1));
      std::fill_n(pDarkBuf.get(), pixels, uint8_t{0});
    }
    if (!pDarkBuf || !pImgBuf) return;
    ++iDarkFrameCount;
    const int frames = std::max(iDarkFrames, 1);
    // Each frame is divided before it is added, so fractions are lost: five frames of 13 add 2
    // each and give 10.
    for (size_t i = 0; i < pixels; ++i)
      pDarkBuf[i] = static_cast<uint8_t>(std::min(255, pDarkBuf[i] + pImgBuf[i] / frames));
    if (iDarkFrameCount >= iDarkFrames) {
      iDarkFrameCount = 0;
      done = true;
    }
  }
  if (done) {
    // Runs outside the block because it takes csDarkBuf itself.
    AdjustDarkBuff();
    bDarkCollect = false;
  }
}

// Longer exposures average fewer frames: 200 ms takes 4, and one second takes 1. The return value
// is the number of frames AccumulateDarkFrame will need.
int CCameraBase::StartDarkCollection(bool on) {
  bDarkCollect = on;
  const int64_t ms = lExpTimeUs.load() / 1000;
  if (ms <= 100) iDarkFrames = 5;
  else if (ms <= 325) iDarkFrames = 4;
  else if (ms <= 550) iDarkFrames = 3;
  else if (ms <= 775) iDarkFrames = 2;
  else iDarkFrames = 1;
  return iDarkFrames;
}

bool CCameraBase::SaveBMPToFile(const char* path) {
  bool written = false;
  {
    // This lock alone keeps pDarkBuf in place during the write, because the code that replaces or
    // frees it holds csDarkRoi too.
    std::scoped_lock lock(csDarkRoi);
    written = pDarkBuf && WriteGreyBMP(iMaxWidth, iMaxHeight, pDarkBuf.get(), path);
  }
  if (path && path != szDarkBMPPath) std::snprintf(szDarkBMPPath, sizeof szDarkBMPPath, "%s", path);
  if (written) DbgPrint("SaveBMPToFile", "Save file %s --> succeed!\n", path);
  return written;
}

bool CCameraBase::WriteGreyBMP(int width, int height, const uint8_t* pixels, const char* path) {
  if (!pixels || !path || width <= 0 || height <= 0) return false;
  // A width of 1001 gives rows of 1004 bytes, the last 3 of them zero.
  const int64_t stride = stride_of(width);
  const int64_t image = stride * height;
  // The file size field has 32 bits, so a larger image cannot be described and is refused before a
  // file is created.
  if (image + kPixelOffset > 0xFFFFFFFFll) return false;
  uint8_t head[kPixelOffset] = {};
  put16(head, 0x4D42);
  put32(head + 2, static_cast<uint32_t>(image + kPixelOffset));
  put32(head + 10, kPixelOffset);
  uint8_t* info = head + kFileHeader;
  put32(info, kInfoHeader);
  put32(info + 4, static_cast<uint32_t>(width));
  put32(info + 8, static_cast<uint32_t>(height));
  put16(info + 12, 1);
  put16(info + 14, 8);
  put32(info + 20, static_cast<uint32_t>(image));
  put32(info + 32, 256);
  uint8_t* palette = info + kInfoHeader;
  // Entry i is the grey level i in blue, green and red, so that viewers show each pixel byte as
  // its own brightness.
  for (int i = 0; i < 256; ++i) {
    palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
    palette[4 * i + 3] = 0;
  }
  File file(std::fopen(path, "wb+"));
  if (!file) return false;
  bool ok = std::fwrite(head, 1, sizeof head, file.get()) == sizeof head;
  const uint8_t zeros[4] = {};
  const size_t pad = static_cast<size_t>(stride - width);
  // Rows go out in memory order, the same order in which LoadBMPFromFile reads them, so a saved
  // frame loads back unchanged.
  for (int y = 0; y < height && ok; ++y) {
    ok = std::fwrite(pixels + static_cast<size_t>(y) * static_cast<size_t>(width), 1,
                     static_cast<size_t>(width), file.get()) == static_cast<size_t>(width);
    if (ok && pad) ok = std::fwrite(zeros, 1, pad, file.get()) == pad;
  }
  // A write that did not reach the disk is no success.
  return std::fclose(file.release()) == 0 && ok;
}
