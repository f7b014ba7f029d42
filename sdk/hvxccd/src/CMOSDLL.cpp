#include "sdk/hvxccd/src/CMOSDLL.h"

#include <libusb.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "sdk/hvxccd/src/LIBUSBIO.h"
#include "sdk/hvxccd/src/PCIEIO.h"
#include "sdk/hvxccd/src/hvxccd_config.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"
#include "sdk/usb/Usb_Library.h"

std::atomic<uint32_t> liveTransferNumber{512};
std::atomic<uint32_t> rawFrameCount{0};
std::atomic<uint32_t> outFrameCount{0};
std::atomic<uint64_t> rawByteCount{0};
std::atomic<uint32_t> pcieNoHeadLosses{0};
std::atomic<uint32_t> pcieParseErrorLosses{0};
std::atomic<uint32_t> pcieNoTailLosses{0};

namespace {

constexpr uint8_t kUsbSignature[4] = {0xAA, 0x11, 0xCC, 0xEE};
constexpr uint8_t kUsbSignature9xx[4] = {0xEE, 0x11, 0xDD, 0x22};
constexpr uint8_t kPcieHead[8] = {0x44, 0x44, 0x55, 0x55, 0x22, 0xDD, 0x11, 0xEE};
constexpr uint8_t kPcieTail[8] = {0x22, 0xDD, 0x11, 0xEE, 0x77, 0x77, 0x66, 0x66};
constexpr uint32_t kStatisticsIntervalMs = 5000;

std::atomic<uint32_t> statisticsStartMs{0};

bool in(int32_t mode, int32_t low, int32_t high) { return mode >= low && mode <= high; }

template <size_t N>
bool one_of(uint16_t pid, const uint16_t (&list)[N]) {
  return std::find(std::begin(list), std::end(list), pid) != std::end(list);
}

// Cameras of the 900-999 formats whose image starts right after the frame's first bytes
// (the other ones carry the signature in front of it).
constexpr uint16_t kImageAtHeader[] = {
    0x5301, 0x0205, 0xC551, 0xC166, 0x2021, 0x4041, 0x4203, 0x6061, 0xC601, 0xC412, 0xC414,
    0x0411, 0x0433, 0x0343, 0xC36A, 0xC368, 0x4043, 0xC12B, 0x0463, 0xC534, 0xC462, 0xC493,
    0xC495, 0xC991, 0x0486, 0x0483, 0x0465, 0xD184, 0x0335, 0xD992, 0xC254, 0x0416};

// Width x height x depth / 8, rounded up to 512 KiB for the 200-299 formats.
uint32_t frame_bytes_of(uint32_t width, uint32_t height, uint32_t depth, int32_t mode) {
  uint32_t bytes = static_cast<uint32_t>((uint64_t{width} * height * depth) >> 3);
  if (in(mode, 200, 299)) bytes = (bytes + 0x7FFFF) & ~uint32_t{0x7FFFF};
  return bytes;
}

// A whole frame into the queue, when fewer than two frames are queued and it fits whole.
bool put_frame(HVXCCDCameraSlot& s, const uint8_t* frame, uint32_t size) {
  const uint64_t queued = s.frameQueue.GetDataLen();
  if (queued >= 2 * uint64_t{size} || s.frameQueue.capacity() - queued < size) return false;
  s.frameQueue.Put(frame, size);
  outFrameCount.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void stop_engine(uint32_t index) {
  HVXCCDCameraSlot& s = cydev[index];
  const bool self = s.ioThread.joinable() && s.ioThread.get_id() == std::this_thread::get_id();
  if (s.Live != 1) {
    if (s.ioThread.joinable() && !self) s.ioThread.join();
    return;
  }
  {
    // No completion submits its transfer again after this: every transfer comes back.
    std::scoped_lock ring(s.ringMutex);
    s.Live = 0;
    if (s.linkKind == 3) hvxccd_cancelRing(index);
  }
  // Called from the engine's own thread (a callback of the host): the thread ends itself.
  if (self) return;
  // The I/O thread handles the bus events until every transfer is back, and joins the PCIe
  // receive thread, before it ends.
  if (s.ioThread.joinable()) s.ioThread.join();
  if (s.linkKind == 5 && s.pcieLink && s.pcieLink->ring) s.pcieLink->ring->reset();
  hvxccd_log(4, "HVXCCD|CMOSDLL|StopAsyQCamLive|StopAsyQCamLive");
  {
    std::scoped_lock ring(s.ringMutex);
    s.liveWidth = s.liveHeight = s.liveDepth = 0;
    s.frameLen = 0;
    s.liveFrameBytes = 0;
    s.RawDataLen = -1;
  }
  s.frameQueue.Clear();
}

void io_thread_usb(uint32_t index) {
  HVXCCDCameraSlot& s = cydev[index];
  Orvix::Usb_Library& usb = Orvix::usb_library();
  libusb_context* context = libhvxccd_context.load();
  s.timeStampsMs[1] = hvxccd_getTimeMs();
  while (s.Live == 1) {
    timeval tv{1, 0};
    const int r = context ? usb.handle_events_timeout(context, &tv) : LIBUSB_ERROR_INVALID_PARAM;
    if (r < 0) {
      hvxccd_log(4, "HVXCCD|CMOSDLL|IoThread|evtnumflag=%d r = %d", s.transfersInFlight.load(), r);
      hvxccd_sleepMs(10);
    }
    tickLiveStatistics();
  }
  hvxccd_log(4, "HVXCCDRD|CMOSDLL|IoThread|#2  quit");
  // After the stop the events go on until every transfer is back: only then may their
  // storage go. Transfers the bus does not give back keep it, set aside, until a later
  // reaping finds them back.
  if (hvxccd_drainRing(index, kRingDrainBudgetMs)) {
    hvxccd_freeRing(index);
  } else {
    hvxccd_log(4, "HVXCCDRD|CMOSDLL|IoThread|%d transfers left with the bus",
               static_cast<int>(s.transfersOutstanding.load()));
    hvxccd_strandRing(index);
  }
}

void io_thread_pcie(uint32_t index, hvxccd_handle* handle) {
  HVXCCDCameraSlot& s = cydev[index];
  PcieCameraLink* link = pcie_link_of(handle);
  StartPCIEThread(link);
  std::vector<uint8_t> chunk(kPcieChunkBytes);
  while (s.Live == 1) {
    uint32_t length = 0;
    if (PcieReadChunk(link, chunk.data(), &length) && length > 0) {
      rawByteCount.fetch_add(length, std::memory_order_relaxed);
      const bool raw = use_raw_data != 0;
      if (!raw) hvxccd_log(4, "HVXCCDRD|CMOSDLL|IoThread|l = %d", static_cast<int>(length));
      std::scoped_lock ring(s.ringMutex);
      if (raw)
        QPCIECamImageParsingRaw(index, chunk.data(), length);
      else
        QPCIECamImageParsing(index, chunk.data(), length);
    }
    tickLiveStatistics();
  }
  // The receive thread sees the cleared flag within one of its waits.
  if (link->receiveThread.joinable()) link->receiveThread.join();
  hvxccd_log(4, "HVXCCDRD|CMOSDLL|IoThread|#2 quit");
}

}  // namespace

int32_t hvxccd_liveFrameMode(uint16_t vid, uint16_t pid) {
  static constexpr uint16_t k933[] = {0x0205, 0xC401, 0x4201, 0x4041, 0x2021, 0xC551, 0x4203, 0x6061,
                                      0xC601, 0xC412, 0xC414, 0xC269, 0xC462, 0x0411, 0x0433, 0x0343,
                                      0x4043, 0xC534, 0xC493, 0xC495, 0xC991, 0x0486, 0x0483, 0x0465,
                                      0xD184, 0x0335, 0xD992, 0xC254, 0x0416};
  static constexpr uint16_t k934[] = {0x0291, 0xC291, 0xC164, 0x0463};
  static constexpr uint16_t k937[] = {0xC368, 0x5301, 0xC295, 0xC297, 0xC248,
                                      0xC168, 0xC129, 0xC36A, 0xC12B};
  static constexpr uint16_t kPcie933[] = {0x4043, 0xC414, 0xC269, 0xC462, 0xC603};
  const bool ours = vid == 0x1618;
  if (ours && (pid == 0x0921 || pid == 0x0951)) return 355;
  if (pid == 0x0011 || pid == 0x29A1 || pid == 0x29A3) return 355;
  if (ours && (pid == 0x0941 || pid == 0x0931)) return 359;
  if (ours && (pid == 0x0175 || pid == 0xC175)) return 900;
  if (ours && (pid == 0x0179 || pid == 0xC179)) return 910;
  if (ours && pid == 0x0186) return 931;
  if (ours && one_of(pid, k933)) return 933;
  if (ours && pid == 0x1623) return 200;
  if (ours && pid == 0x8323) return 202;
  if (ours && pid == 0x6953) return 299;
  if (ours && pid == 0x1651) return 207;
  if (ours && pid == 0x1671) return 204;
  if (ours && pid == 0x2951) return 203;
  if (ours && (pid == 0x0225 || pid == 0xC225)) return 920;
  if (ours && one_of(pid, k934)) return 934;
  if (ours && pid == 0xC166) return 936;
  if (ours && one_of(pid, k937)) return 937;
  if (ours && pid == 0xC184) return 938;
  if (ours && pid == 0x8311) return 201;
  if (ours && pid == 0xA815) return 205;
  if (ours && pid == 0x1633) return 206;
  if (ours && pid == 0x9001) return 208;
  if (vid == 0x6618 && one_of(pid, kPcie933)) return 933;
  return -1;
}

void EnumCam(hvxccd_handle* handle) {
  const uint32_t index = hvxccd_handle2index(handle);
  if (index == kNoSlot) return;
  HVXCCDCameraSlot& s = cydev[index];
  uint16_t vid = 0, pid = 0;
  {
    std::scoped_lock lock(cydevMutex);
    vid = s.vid;
    pid = s.pid;
  }
  const int32_t mode = hvxccd_liveFrameMode(vid, pid);
  {
    // The parser reads the format under the ring's lock.
    std::scoped_lock ring(s.ringMutex);
    s.LiveFrameMode = mode;
  }
  if (mode == -1) hvxccd_log(4, "HVXCCDRD|CMOSDLL|EnumCam|Error LiveFrameMode need EnumCam here!");
}

int32_t InitAsyQCamLive(hvxccd_handle* handle, uint32_t width, uint32_t height, uint32_t depth,
                        uint32_t frame_bytes) {
  const uint32_t index = hvxccd_handle2index(handle);
  if (index == kNoSlot) return -1;
  HVXCCDCameraSlot& s = cydev[index];
  if (!s.frameBuffer) {
    HVXBASE* camera = nullptr;
    {
      std::scoped_lock lock(cydevMutex);
      camera = s.qcam.get();
    }
    // The caller is this camera's own operation: the object lives meanwhile.
    const uint32_t length = camera ? camera->GetChipMemoryLength() : 0;
    std::unique_ptr<uint8_t[]> buffer(length ? new (std::nothrow) uint8_t[length] : nullptr);
    if (!buffer) {
      hvxccd_log(4, "HVXCCD|CMOSDLL|InitAsyQCamLive|no frame buffer of %d bytes", static_cast<int>(length));
      return -1;
    }
    std::scoped_lock ring(s.ringMutex);
    s.frameBuffer = std::move(buffer);
    s.frameBufferLen = length;
  }
  if (s.linkKind == 5) {
    PcieCameraLink* link = pcie_link_of(handle);
    if (!link->ring) link->ring = std::make_unique<PcieFrameRing>();
    if (!link->ring->allocate(kPcieRingBytes)) return -1;
  }
  hvxccd_log(4, "HVXCCD|CMOSDLL| InitAsyQCamLive|InitAsyQCamLive x = %d y = %d depth = %d framesize = %d",
             width, height, depth, frame_bytes);
  EnumCam(handle);
  std::scoped_lock ring(s.ringMutex);
  if (s.LiveFrameMode == -1) return -1;
  if (width != s.liveWidth || height != s.liveHeight || depth != s.liveDepth) {
    hvxccd_log(4, "HVXCCD|CMOSDLL|InitAsyQCamLive|InitAsyQCamLive %d", depth);
    s.liveWidth = width;
    s.liveHeight = height;
    s.liveDepth = depth;
  }
  hvxccd_log(4,
             "HVXCCD|CMOSDLL|InitAsyQCamLive|InitAsyQCamLive before.frameLen=%d cydev[index].frameLen=%d "
             "* %d * %d /8",
             s.frameLen, width, height, depth);
  s.frameLen = frame_bytes_of(width, height, depth, 0);
  hvxccd_log(4, "HVXCCD|CMOSDLL|InitAsyQCamLive|InitAsyQCamLive after.frameLen=%d  ", s.frameLen);
  const int32_t mode = s.LiveFrameMode;
  if (in(mode, 200, 299)) s.frameLen = frame_bytes_of(width, height, depth, mode);
  if (in(mode, 200, 299) || in(mode, 350, 400)) {
    std::memcpy(s.headPattern, kUsbSignature, sizeof kUsbSignature);
    s.signatureLen = 4;
    s.endinglen = 5;
    s.headerLen = 0;
  } else if (in(mode, 900, 999) && (s.linkKind == 3 || s.linkKind == 1)) {
    std::memcpy(s.headPattern, kUsbSignature9xx, sizeof kUsbSignature9xx);
    s.signatureLen = 4;
    s.endinglen = 4;
    s.headerLen = 0;
  } else if (in(mode, 900, 999) && s.linkKind == 5) {
    std::memcpy(s.headPattern, kPcieHead, sizeof kPcieHead);
    std::memcpy(s.tailPattern, kPcieTail, sizeof kPcieTail);
    s.signatureLen = 8;
    s.endinglen = 16;
    s.headerLen = 0;
  }
  s.liveFrameBytes = frame_bytes_of(s.liveWidth, s.liveHeight, s.liveDepth, mode);
  hvxccd_log(4, "HVXCCD|CMOSDLL|InitAsyQCamLive|InitAsyQCamLive return 0");
  return 0;
}

uint32_t BeginAsyQCamLive(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|CMOSDLL|BeginAsyQCamLive| START");
  const uint32_t index = hvxccd_handle2index(handle);
  if (index == kNoSlot) return 0;
  HVXCCDCameraSlot& s = cydev[index];
  if (s.Live == 1) return 1;
  // A stream of no known format and without an assembly buffer has nowhere to go.
  if (!s.frameBuffer || s.LiveFrameMode <= 0 || s.signatureLen <= 0) {
    hvxccd_log(4, "HVXCCD|CMOSDLL|BeginAsyQCamLive| Error the stream is not set up");
    return 0;
  }
  if (s.ioThread.joinable()) s.ioThread.join();
  // A new ring over one whose transfers are still with the bus would lose count of them: their
  // late completions would be taken for the new ring's, which would then be freed in flight.
  if (s.linkKind == 3 && !hvxccd_reapRing(index, kRingDrainBudgetMs)) {
    hvxccd_log(4, "HVXCCD|CMOSDLL|BeginAsyQCamLive| Error the last ring is still with the bus");
    // The camera classes go on as if streaming; the camera call that started them learns
    // from the count that no stream runs.
    s.startsRefusedForRing.fetch_add(1);
    return 0;
  }
  {
    std::scoped_lock ring(s.ringMutex);
    // In the 200-299 formats the stream is taken as starting at a frame boundary; in the
    // others the first frame end only synchronises.
    s.RawDataLen = in(s.LiveFrameMode, 200, 299) ? 0 : -1;
    s.frameByteCount = 0;
    s.parserFlags[0] = s.parserFlags[1] = 0;
  }
  s.frameQueue.Clear();
  s.Live = 1;
  if (s.linkKind == 3 && alloc_transfers(handle) < 0) return 0;
  try {
    s.ioThread = std::thread(IoThread, handle);
  } catch (const std::system_error&) {
    hvxccd_log(4, "HVXCCD|CMOSDLL|BeginAsyQCamLive| Error no I/O thread");
    {
      std::scoped_lock ring(s.ringMutex);
      s.Live = 0;
      if (s.linkKind == 3) hvxccd_cancelRing(index);
    }
    if (s.linkKind == 3 && !hvxccd_reapRing(index, kRingDrainBudgetMs)) hvxccd_strandRing(index);
    return 0;
  }
  hvxccd_log(4, "HVXCCD|CMOSDLL|BeginAsyQCamLive| END");
  return 1;
}

int32_t ReadAsyQCamLiveFrame(hvxccd_handle* handle, uint8_t* destination, uint32_t*) {
  const uint32_t index = hvxccd_handle2index(handle);
  if (index == kNoSlot || !destination) return -1;
  HVXCCDCameraSlot& s = cydev[index];
  if (s.Live != 1) {
    hvxccd_log(4, "HVXCCD|CMOSDLL|ReadAsyQCamLiveFrame| cydev[index].Live=false");
    return -1;
  }
  const uint32_t length = s.liveFrameBytes.load();
  if (length == 0 || s.frameQueue.GetDataLen() < length) return -1;
  return static_cast<int32_t>(s.frameQueue.Get(destination, length));
}

void StopAsyQCamLive(hvxccd_handle* handle) {
  const uint32_t index = hvxccd_handle2index(handle);
  if (index == kNoSlot) return;
  stop_engine(index);
}

void hvxccd_stopEngineOfSlot(uint32_t index) {
  if (index < kSlotCount) stop_engine(index);
}

void checkFrameBytes(uint32_t index, uint32_t length, bool end_found, uint32_t frame_length,
                     int32_t ending_length) {
  HVXCCDCameraSlot& s = cydev[index];
  s.frameByteCount += length;
  if (end_found) {
    const int64_t diff = int64_t{frame_length} + ending_length - s.frameByteCount;
    if (diff != 0 && diff != frame_length) hvxccd_log(4, "HVXCCDRD|CMOSDLL|IoThread|frame data error");
    if (is_test_sdk)
      hvxccd_log(4,
                 "HVXCCDRD|CMOSDLL|IoThread|head_debug : Data ++  = %d require FrameLen= %d diff =%d  "
                 "headerLen=%d  Head In Data Ending H++ ",
                 s.frameByteCount, frame_length, static_cast<int>(diff), ending_length);
    s.frameByteCount = 0;
  } else if (is_test_sdk) {
    hvxccd_log(4, "HVXCCDRD|CMOSDLL|IoThread|head_debug : Data ++  = %d ", s.frameByteCount);
  }
}

int32_t QCamImageParsing(uint32_t index, const uint8_t* bytes, uint32_t length) {
  HVXCCDCameraSlot& s = cydev[index];
  if (!s.frameBuffer || s.signatureLen <= 0 || s.endinglen < s.signatureLen) return 0;
  const int64_t expected = int64_t{s.headerLen} + s.frameLen + s.endinglen;
  const int64_t limit = std::min<int64_t>(expected, s.frameBufferLen);
  const uint32_t ending = static_cast<uint32_t>(s.endinglen);
  const bool found = length >= ending &&
                     std::memcmp(bytes + length - ending, s.headPattern,
                                 static_cast<size_t>(s.signatureLen)) == 0;
  checkFrameBytes(index, length, found, s.frameLen, s.endinglen);
  if (found) {
    if (ending > 4) s.chipTempC = static_cast<int8_t>(bytes[length - ending + 4]);
    if (s.RawDataLen == -1) s.RawDataLen = 0;
  }
  int64_t raw = s.RawDataLen;
  if (raw >= 0) {
    if (raw + length > limit) {
      // Bytes beyond one frame are never stored: without an ending the parser waits for the
      // next one; with an ending the over-long frame is dropped and the next starts clean.
      if (!found) {
        hvxccd_log(4, "HVXCCDRD|CMOSDLL|QCamImageParsing|RawDataLen =================================>2.1.E.2 ");
        s.RawDataLen = -1;
        hvxccd_log(4, "HVXCCDRD|CMOSDLL|QCamImageParsing|no sigDetected loser\n");
      } else {
        s.RawDataLen = 0;
      }
      return 0;
    }
    std::memcpy(s.frameBuffer.get() + raw, bytes, length);
    raw += length;
    s.RawDataLen = raw;
  }
  if (!found) {
    if (raw >= expected) {
      hvxccd_log(4, "HVXCCDRD|CMOSDLL|QCamImageParsing|RawDataLen =================================>2.1.E.2 ");
      s.RawDataLen = -1;
      hvxccd_log(4, "HVXCCDRD|CMOSDLL|QCamImageParsing|no sigDetected loser\n");
    }
    return 0;
  }
  if (raw == expected) {
    rawFrameCount.fetch_add(1, std::memory_order_relaxed);
    const uint32_t size = in(s.LiveFrameMode, 200, 299)
                              ? frame_bytes_of(s.liveWidth, s.liveHeight, s.liveDepth, s.LiveFrameMode)
                              : s.frameLen;
    if (s.frameQueue.GetDataLen() >= 2 * uint64_t{size} && is_test_sdk) {
      s.frameQueue.Clear();
      hvxccd_log(4, "HVXCCD|HVXCAM| is_test_sdk warning  Clean queue");
    }
    const bool at_header = in(s.LiveFrameMode, 200, 400) || one_of(s.pid, kImageAtHeader);
    const int64_t offset = s.headerLen + (at_header ? 0 : s.signatureLen);
    if (offset + size > raw || !put_frame(s, s.frameBuffer.get() + offset, size)) {
      hvxccd_log(4, "HVXCCDRD|CMOSDLL|QCamImageParsing|RawDataLen =================================>2.1.7 ");
      hvxccd_log(4, "HVXCCDRD|CMOSDLL|QCamImageParsing|no imagequeue loser\n");
    }
  }
  s.RawDataLen = 0;
  return 0;
}

namespace {

// Both PCIe parsers: `raw` leaves out the logs and the byte counts, and keeps a first chunk
// without the head (dropped again once it reaches the frame length).
int32_t parse_pcie(uint32_t index, const uint8_t* chunk, uint32_t length, bool raw) {
  HVXCCDCameraSlot& s = cydev[index];
  if (!s.frameBuffer) return 0;
  uint8_t& head = s.parserFlags[0];
  uint8_t& tail = s.parserFlags[1];
  const uint8_t* from = chunk;
  uint32_t count = length;
  bool head_chunk = false;
  if (!head) {
    if (!raw) {
      hvxccd_log(4, "HVXCCDRD|CMOSDLL|QPCIECamImageParsing|PCIEPicHead%x %x %x %x %x %x %x %x",
                 chunk[0], chunk[1], chunk[2], chunk[3], chunk[4], chunk[5], chunk[6], chunk[7]);
      const uint8_t* h = s.headPattern;
      hvxccd_log(4, "HVXCCDRD|CMOSDLL|QPCIECamImageParsing|PCIEPicHead%x %x %x %x %x %x %x %x", h[0],
                 h[1], h[2], h[3], h[4], h[5], h[6], h[7]);
    }
    if (length >= 16 && std::memcmp(chunk, s.headPattern, 8) == 0) {
      head = 1;
      head_chunk = true;
      if (!raw) {
        checkFrameBytes(index, length, true, s.frameLen, s.endinglen);
        hvxccd_log(4, "HVXCCDRD|CMOSDLL|IoThread|head_debug :head");
        hvxccd_log(4, "HVXCCDRD|CMOSDLL|QPCIECamImageParsing|ffffffffffffffffffffffffffffffffffffffffffffffffff");
        for (uint32_t line = 0; line < 17 && 16 * (line + 1) <= length; ++line) {
          const uint8_t* b = chunk + 16 * line;
          hvxccd_log(4, "HVXCCDRD|CMOSDLL|QPCIECamImageParsing|%x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x",
                     b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                     b[13], b[14], b[15]);
        }
        hvxccd_log(4, "HVXCCDRD|CMOSDLL|QPCIECamImageParsing|eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee");
      }
      s.RawDataLen = 0;
      from = chunk + 16;
      count = length - 16;
      if (!raw) hvxccd_log(4, "HVXCCDRD|CMOSDLL|QPCIECamImageParsing|PCIEPicHead = %d", static_cast<int>(index));
    } else if (!raw) {
      head = tail = 0;
      const uint32_t previous = pcieNoHeadLosses.fetch_add(1, std::memory_order_relaxed);
      hvxccd_log(4, "HVXCCDRD|CMOSDLL|QPCIECamImageParsing|no PCIEPicHead loser %d\n", previous);
      s.RawDataLen = 0;
      return -1;
    } else {
      head = tail = 0;
      s.RawDataLen = 0;
    }
  }
  if (head && !tail) {
    const uint32_t i = s.frameLen % kPcieChunkBytes + 16;
    if (!raw) {
      hvxccd_log(4, "HVXCCDRD|CMOSDLL|QPCIECamImageParsing|i = %d frameLen = %d\n", static_cast<int>(i),
                 s.frameLen);
      if (uint64_t{i} + 14 <= length) {
        const uint8_t* t = chunk + i;
        hvxccd_log(4, "HVXCCDRD|CMOSDLL|QPCIECamImageParsing|PCIEPicTail%x %x %x %x %x %x %x", t[0], t[1],
                   t[2], t[3], t[4], t[5], t[6]);
        hvxccd_log(4, "HVXCCDRD|CMOSDLL|QPCIECamImageParsing|PCIEPicTail%x %x %x %x %x %x %x", t[7], t[8],
                   t[9], t[10], t[11], t[12], t[13]);
      }
    }
    // The tail is looked for within the chunk only; in the head chunk only when the frame
    // can end there.
    const bool possible = head_chunk ? uint64_t{s.frameLen} + 16 + 8 <= length : true;
    if (possible && uint64_t{i} + 8 <= length && std::memcmp(chunk + i, s.tailPattern, 8) == 0) {
      tail = 1;
      if (raw) {
        rawFrameCount.fetch_add(1, std::memory_order_relaxed);
      } else {
        checkFrameBytes(index, i, true, s.frameLen, s.endinglen);
        hvxccd_log(4, "HVXCCDRD|CMOSDLL|IoThread|head_debug :tail");
      }
      count = i - static_cast<uint32_t>(from - chunk);
    }
  }
  if (!raw) {
    checkFrameBytes(index, length, false, s.frameLen, s.endinglen);
    hvxccd_log(4, "HVXCCDRD|CMOSDLL|QPCIECamImageParsing|l = %d", static_cast<int>(length));
  }
  const int64_t at = s.RawDataLen;
  if (at < 0 || at + count > s.frameBufferLen) {
    // More than the assembly buffer holds: the frame is lost, the next head starts anew.
    head = tail = 0;
    s.RawDataLen = 0;
    const uint32_t previous = pcieParseErrorLosses.fetch_add(1, std::memory_order_relaxed);
    if (!raw) hvxccd_log(4, "HVXCCDRD|CMOSDLL|QPCIECamImageParsing|parse error loser %d\n", previous);
    return 0;
  }
  std::memcpy(s.frameBuffer.get() + at, from, count);
  s.RawDataLen = at + count;
  if (tail) {
    if (s.RawDataLen == s.frameLen) {
      if (!raw) hvxccd_log(4, "HVXCCDRD|CMOSDLL|pcie.2.A.1");
      const uint32_t out = outFrameCount.load(std::memory_order_relaxed);
      if (put_frame(s, s.frameBuffer.get(), s.frameLen)) {
        if (!raw) hvxccd_log(4, "HVXCCDRD|CMOSDLL|pcie.2.A.2  %d", out);
      } else if (!raw) {
        hvxccd_log(4, "HVXCCDRD|CMOSDLL|pcie.2.A.3");
      }
    } else {
      const uint32_t previous = pcieParseErrorLosses.fetch_add(1, std::memory_order_relaxed);
      if (!raw) hvxccd_log(4, "HVXCCDRD|CMOSDLL|QPCIECamImageParsing|parse error loser %d\n", previous);
    }
    head = tail = 0;
    s.RawDataLen = 0;
  } else if (s.RawDataLen >= s.frameLen) {
    head = tail = 0;
    s.RawDataLen = 0;
    const uint32_t previous = pcieNoTailLosses.fetch_add(1, std::memory_order_relaxed);
    if (!raw) hvxccd_log(4, "HVXCCDRD|CMOSDLL|QPCIECamImageParsing|no PCIEPicTail loser %d\n", previous);
  }
  return 0;
}

}  // namespace

int32_t QPCIECamImageParsing(uint32_t index, const uint8_t* chunk, uint32_t length) {
  return parse_pcie(index, chunk, length, false);
}

void QPCIECamImageParsingRaw(uint32_t index, const uint8_t* chunk, uint32_t length) {
  parse_pcie(index, chunk, length, true);
}

void IoThread(hvxccd_handle* handle) {
  const uint32_t index = hvxccd_handle2index(handle);
  if (index == kNoSlot) return;
  HVXCCDCameraSlot& s = cydev[index];
  s.ioThreadRunning = 1;
  resetLiveStatistics();
  if (s.linkKind == 3) io_thread_usb(index);
  if (s.linkKind == 5) io_thread_pcie(index, handle);
  hvxccd_log(4, "HVXCCDRD|CMOSDLL|IoThread|#3");
  s.ioThreadRunning = 0;
  hvxccd_log(4, "HVXCCDRD|CMOSDLL|IoThread|IoThread exit");
}

void resetLiveStatistics() {
  statisticsStartMs = hvxccd_getTimeMs();
  rawFrameCount = 0;
  outFrameCount = 0;
  rawByteCount = 0;
  hvxccd_log(4, "HVXCCDRD|CMOSDLL|IoThread|  ---reset---   raw_fps  out_fps   raw_data_speed");
}

void tickLiveStatistics() {
  const uint32_t now = hvxccd_getTimeMs();
  if (now - statisticsStartMs.load(std::memory_order_relaxed) < kStatisticsIntervalMs) return;
  const uint32_t raw = rawFrameCount.exchange(0, std::memory_order_relaxed);
  const uint32_t out = outFrameCount.exchange(0, std::memory_order_relaxed);
  const uint64_t bytes = rawByteCount.exchange(0, std::memory_order_relaxed);
  statisticsStartMs = now;
  hvxccd_log(4, "HVXCCDRD|CMOSDLL|IoThread|raw_fps = %f out_fps = %f  raw_data_speed=%f [%d/%d] ",
             static_cast<double>(raw / 5.0f), static_cast<double>(out / 5.0f),
             static_cast<double>(static_cast<float>(bytes) / 5.0f), out, 5);
}
