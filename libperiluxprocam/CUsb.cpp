/*
 * Turns camera operations into USB control requests and checks their answers. Register, sensor,
 * memory and image-processor requests all end in VenReq, which runs a control transfer on the open
 * handle and maps libusb errors to result codes; StatusRequest adds a one-byte acknowledgement on
 * top. The constructor draws a 16-bit mask, SendRequestMask hands it to the camera, and masked
 * requests XOR value and index with it, so the handshake comes before them. Register lists share
 * one loop, and waits go through a replaceable clock. The sensor classes at the end add their own
 * request codes and reply layouts.
 */
#include "libperiluxprocam/CUsb.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>

#include "libperiluxprocam/Zelcam_Log.h"
#include "sdk/usb/Usb_Library.h"

namespace zel {
namespace {

constexpr uint8_t kStatusOk = 8;
constexpr unsigned kControlTimeoutMs = 1000;
constexpr uint32_t kBusyRetryMs = 1000;
constexpr uint32_t kMaskHandshakeMs = 2000;

// A mask of 0 leaves words unchanged under the XOR in Masked, which is how tracing gets plain
// values without a second code path.
uint16_t draw_request_mask() {
  // Traced requests carry plain values, so that a trace can be read.
  if (log_trace_on()) return 0;
  std::mt19937 generator(static_cast<std::mt19937::result_type>(std::time(nullptr)));
  return static_cast<uint16_t>(generator());
}

// Scales by 1023 and drops the fraction: 1.0 gives 1023, 0.5 gives 511, and -1.0 gives 0xFC01, the
// 16-bit two's complement of -1023. NaN and infinity give 0.
uint16_t fixed_point_1023(double m) {
  const double scaled = 1023.0 * m;
  if (!std::isfinite(scaled)) return 0;
  // The clamp and the step through int32_t are both needed: converting a double that does not fit
  // the target integer type, such as a negative one to uint16_t, is undefined.
  return static_cast<uint16_t>(static_cast<int32_t>(std::clamp(scaled, -32768.0, 65535.0)));
}

// The installed clock; null for the system clock.
std::atomic<Clock*> installed_clock{nullptr};

}  // namespace

Clock* SetClock(Clock* clock) { return installed_clock.exchange(clock); }

void SleepMs(uint32_t ms) {
  // The pointer is loaded once into a local, so a SetClock call between the test and the use
  // cannot turn it into null.
  if (Clock* clock = installed_clock.load()) return clock->sleep_ms(ms);
  // sleep_for resumes after signals with the time that is left.
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t MonotonicMs() {
  if (Clock* clock = installed_clock.load()) return clock->now_ms();
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

bool ParseDeviceId(const char* id, uint16_t out[4]) {
  if (!id || !std::strchr(id, '-')) return false;
  unsigned short n[4] = {};
  // The numbers go to a local array first, so `out` stays untouched unless all four are read.
  // "zt-1-5-100-200" gives 1, 5, 100, 200.
  if (std::sscanf(id, "zt-%hu-%hu-%hu-%hu", &n[0], &n[1], &n[2], &n[3]) != 4) return false;
  for (int i = 0; i < 4; ++i) out[i] = n[i];
  return true;
}

// Sends nothing to the camera; it only records the settings and draws the mask. The model pointer
// is kept, not copied, so the ModelInfo must outlive this object.
CUsb::CUsb(uint32_t transfer_size, uint8_t bulk_endpoint, const ModelInfo* model, const char* id)
    : model_(model),
      transfer_size_(transfer_size),
      bulk_endpoint_(bulk_endpoint),
      device_id_(id ? id : ""),
      request_mask_(draw_request_mask()) {
  if (device_id_.size() > 4095) device_id_.resize(4095);
}

// The derived parts are already destroyed here, so a virtual hook called during this cleanup
// resolves to the CUsb version, not to a model's override.
CUsb::~CUsb() { bFiniUSB(); }

// ---------------------------------------------------------------- requests

HRESULT CUsb::VenReq(const VenReqHeader& header, void* data, int length, int* transferred) {
  if (!handle_) return E_UNEXPECTED;
  // The transfer takes a 16-bit length, so a larger one is refused here instead of being cut by
  // the cast below.
  if (length < 0 || length > 0xFFFF || (length > 0 && !data)) return E_INVALIDARG;
  const bool in = header.direction != 0;
  ZEL_LOG_TRACE("%s(%s): 0x%02hhx, 0x%04hx, 0x%04hx", "VenReq", in ? "IN" : "OUT", header.request,
                header.index, header.value);
  // Both are vendor requests addressed to the device; the top bit marks the direction towards the
  // host.
  const uint8_t request_type = in ? 0xC0 : 0x40;
  Orvix::Usb_Library& usb = Orvix::usb_library();
  uint64_t first_busy = 0;
  int code = 0;
  for (;;) {
    code = usb.control_transfer(handle_, request_type, header.request, header.value, header.index,
                                static_cast<unsigned char*>(data), static_cast<uint16_t>(length),
                                kControlTimeoutMs);
    if (code != LIBUSB_ERROR_BUSY) break;
    // Busy is also the answer to a request made from inside the library's event handling.
    const uint64_t now = MonotonicMs();
    // Zero in first_busy means no busy answer yet, so a clock reading of 0 is stored as 1. The
    // limit runs from the first busy answer: if that came at 5000 ms, a busy answer at 6000 ms or
    // later ends the loop.
    if (first_busy == 0)
      first_busy = now ? now : 1;
    else if (now - first_busy >= kBusyRetryMs)
      break;
    ZEL_LOG_ERROR("%s: retry busy", "UsbVenReq");
    SleepMs(10);
  }
  // The caller gets the raw libusb code here, negative on failure, while the return value carries
  // the mapped one.
  if (transferred) *transferred = code;
  if (code >= 0) {
    ZEL_LOG_TRACE("%s: 0x%02hhx, ok, ret = %d", "VenReq", header.request, code);
    return code;
  }
  ZEL_LOG_TRACE("%s: 0x%02hhx, err, ret = %d", "VenReq", header.request, code);
  return UsbErrorMap(code);
}

// `status_ok` is written only when the transfer itself succeeds, so callers must test the result
// first. An empty reply counts as a bad status.
HRESULT CUsb::StatusRequest(uint8_t request, uint16_t value, uint16_t index, bool* status_ok) {
  uint8_t status = 0;
  int got = 0;
  const HRESULT hr = VenReq(VenReqHeader{1, request, value, index}, &status, 1, &got);
  if (hr < 0) return hr;
  *status_ok = got >= 1 && status == kStatusOk;
  return S_OK;
}

HRESULT CUsb::bSystemInit(uint8_t mode) {
  return VenReq(VenReqHeader{0, 0x01, mode, 15}, nullptr, 0, nullptr);
}

HRESULT CUsb::ReadFPGAV2(uint16_t reg, uint16_t* value) {
  uint8_t reply[2] = {};
  // The register is requested twice, 1 ms apart, and only the second reply is used; a failure in
  // either pass ends the read.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) SleepMs(1);
    const HRESULT hr = VenReq(VenReqHeader{1, 0x0A, Masked(0), Masked(reg)}, reply, 2, nullptr);
    if (hr < 0) return hr;
    if (hr < 2) return E_FAIL;  // a short reply carries no value
  }
  // The high byte comes first: 0x12, 0x34 gives 0x1234.
  if (value) *value = static_cast<uint16_t>(reply[0] << 8 | reply[1]);
  return S_OK;
}

// Success means that the transfer went through, not that the camera accepted the value: a refused
// write is only logged.
HRESULT CUsb::bWriteFPGAV2(uint16_t reg, uint16_t data) {
  bool ok = false;
  const HRESULT hr = StatusRequest(0x0B, Masked(data), Masked(reg), &ok);
  if (hr < 0) return hr;
  // The sensor classes' register lists rely on this write going on past a bad status.
  if (!ok) ZEL_LOG_ERROR("%s: error", "bWriteFPGAV2");
  return S_OK;
}

// Sends register and data unmasked, and unlike bWriteFPGAV2 reports a bad status as a failure.
HRESULT CUsb::bWriteFPGA(uint16_t reg, uint16_t data) {
  bool ok = false;
  const HRESULT hr = StatusRequest(0x0D, data, reg, &ok);
  if (hr < 0) return hr;
  if (!ok) {
    ZEL_LOG_ERROR("%s: error", "bWriteFPGA");
    return E_FAIL;
  }
  return S_OK;
}

// The same request code as bWriteFPGA, but with both words masked.
HRESULT CUsb::bWriteFPGAObscure(uint16_t reg, uint16_t data) {
  bool ok = false;
  const HRESULT hr = StatusRequest(0x0D, Masked(data), Masked(reg), &ok);
  if (hr < 0) return hr;
  if (!ok) {
    ZEL_LOG_ERROR("%s: error", "bWriteFPGAObscure");
    return E_FAIL;
  }
  return S_OK;
}

namespace {

template <typename Write>
HRESULT write_pair_list(const RegisterPair* pairs, uint32_t words, Write write) {
  // `words` counts 16-bit words, two to a pair, so 7 words give 3 pairs and the odd one is
  // ignored. A null list counts as empty and succeeds.
  const uint32_t count = pairs ? words / 2 : 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (pairs[i].reg == 0xFFFF) {
      SleepMs(pairs[i].value);
      continue;
    }
    const HRESULT hr = write(pairs[i].reg, pairs[i].value);
    // Stops at the first failure; the pairs written before it stay in effect.
    if (hr < 0) return hr;
  }
  return S_OK;
}

}  // namespace

HRESULT CUsb::WriteFPGAV2List(const RegisterPair* pairs, uint32_t words) {
  return write_pair_list(pairs, words,
                         [this](uint16_t r, uint16_t v) { return bWriteFPGAV2(r, v); });
}

// Unlike the pair-by-pair lists, an entry with register 0xFFFF is sent as it stands and makes no
// pause. Nothing is masked, and success returns the byte count.
HRESULT CUsb::WriteRegisterBlock(const RegisterPair* pairs, uint32_t count) {
  // Allows up to 16383 pairs, 65532 bytes, which still fits the 16-bit transfer length.
  if (count > 0xFFFF / sizeof(RegisterPair)) return E_INVALIDARG;
  // Little-endian pairs, as the structure lies in memory here.
  return VenReq(VenReqHeader{0, 0xDA, 0, 0}, const_cast<RegisterPair*>(pairs),
                static_cast<int>(count * sizeof(RegisterPair)), nullptr);
}

int CUsb::bEEPROMRead(uint8_t* buffer, uint32_t size, uint32_t address) {
  if (!buffer || size > 0xFFFF) return 0;
  int got = 0;
  // The 32-bit address is split over the request: 0x00012345 travels as value 0x2345 and index
  // 0x0001.
  const HRESULT hr = VenReq(VenReqHeader{1, 0x20, static_cast<uint16_t>(address & 0xFFFF),
                                         static_cast<uint16_t>(address >> 16)},
                            buffer, static_cast<int>(size), &got);
  if (hr < 0 || got < 0 || static_cast<uint32_t>(got) > size) return 0;
  return got;
}

void CUsb::ResetHW() { VenReq(VenReqHeader{0, 0x25, 0, 0}, nullptr, 0, nullptr); }

void CUsb::bDMAClear() {
  bool ok = false;
  const HRESULT hr = StatusRequest(0x2A, 0, 0, &ok);
  if (hr < 0 || !ok) ZEL_LOG_ERROR("%s: error", "bDMAClear");
}

// The request code comes from a virtual hook, so a model can replace it without overriding this
// method. The cast drops const only for VenReq's shared signature; an outgoing transfer just reads
// the buffer.
HRESULT CUsb::WriteUserArea(uint16_t address, const uint8_t* data, uint16_t length) {
  return VenReq(VenReqHeader{0, UserAreaWriteCode(), address, 0}, const_cast<uint8_t*>(data),
                length, nullptr);
}

HRESULT CUsb::ReadUserArea(uint16_t address, uint8_t* data, uint16_t length) {
  return VenReq(VenReqHeader{1, UserAreaReadCode(), address, 0}, data, length, nullptr);
}

HRESULT CUsb::bSysFini() {
  // Revisions up to 4 get this request as a read whose reply is thrown away, later ones as a write
  // without data. Success can therefore be a positive byte count, so test for a negative result.
  if (revision_ <= 4) {
    uint8_t reply[2] = {};
    return VenReq(VenReqHeader{1, 0x17, 0, 0}, reply, 2, nullptr);
  }
  return VenReq(VenReqHeader{0, 0x17, 0, 0}, nullptr, 0, nullptr);
}

HRESULT CUsb::SendRequestMask() {
  const uint64_t start = MonotonicMs();
  for (;;) {
    uint8_t reply[2] = {};
    int got = 0;
    // The mask itself travels unmasked, since the camera needs it to undo the XOR of later
    // requests.
    const HRESULT hr = VenReq(VenReqHeader{1, 0x16, request_mask_, 0}, reply, 2, &got);
    if (hr < 0) return hr;
    if (got >= 1 && reply[0] == kStatusOk) break;
    SleepMs(200);
    // Checked after the pause, so a slow camera gets repeated tries: if the requests took no time
    // they would go out at 0, 200, up to 2000 ms, and the call would give up at 2200. A failed
    // transfer ends it at once.
    if (MonotonicMs() - start > kMaskHandshakeMs) return E_ACCESSDENIED;
  }
  SleepMs(10);
  return S_OK;
}

HRESULT CUsb::ST4PlusGuide(unsigned direction, unsigned duration_ms) {
  // Five guide requests, 0x82 to 0x86; nothing else may be sent from here.
  if (direction > 4) return E_INVALIDARG;
  // The duration is sent as a quotient and a remainder of 30: 1000 ms becomes value 33 and index
  // 10. The direction is checked above because it is added to the request code.
  return VenReq(VenReqHeader{0, static_cast<uint8_t>(0x82 + direction),
                             static_cast<uint16_t>(duration_ms / 30),
                             static_cast<uint16_t>(duration_ms % 30)},
                nullptr, 0, nullptr);
}

// ---------------------------------------------------------------- image processor

HRESULT CUsb::IspEnWB(bool enable) { return bWriteFPGAV2(0xFC00, enable ? 1 : 0); }

// Only traces the call; no request goes to the camera.
void CUsb::IspEnBB(bool enable) { ZEL_LOG_TRACE("%s = %s", "IspEnBB", enable ? "true" : "false"); }

HRESULT CUsb::IspSetWB(int gain0, int gain1, int gain2) {
  const uint16_t regs[3] = {0xD400, 0xD600, 0xD800};
  const int gains[3] = {gain0, gain1, gain2};
  for (int i = 0; i < 3; ++i) {
    // Only the low 16 bits of each gain are sent. A failed transfer leaves the gains before it
    // written.
    const HRESULT hr = bWriteFPGAV2(regs[i], static_cast<uint16_t>(gains[i] & 0xFFFF));
    if (hr < 0) return hr;
  }
  return S_OK;
}

void CUsb::IspSetBB(uint16_t level0, uint16_t level1, uint16_t level2) {
  ZEL_LOG_TRACE("%s = %hu, %hu, %hu", "IspSetBB", level0, level1, level2);
}

HRESULT CUsb::IspEnMatrix(bool enable) { return bWriteFPGAV2(0xF800, enable ? 1 : 0); }

HRESULT CUsb::IspSetMatrix(const double m[9]) {
  if (!m) return E_POINTER;
  for (int i = 0; i < 8; ++i) {
    const HRESULT hr =
        bWriteFPGAV2(static_cast<uint16_t>(0x6000 + 0x200 * i), fixed_point_1023(m[i]));
    if (hr < 0) return hr;
  }
  // The ninth coefficient keeps the spacing of the loop, whose last register is 0x6E00.
  return bWriteFPGAV2(0x7000, fixed_point_1023(m[8]));
}

namespace {

HRESULT write_rect(CUsb& usb, const uint16_t regs[4], uint16_t x, uint16_t width, uint16_t y,
                   uint16_t height) {
  // The registers are ordered x, y, width, height, while the arguments come as x, width, y,
  // height. Horizontal figures go out in units of four pixels, rounded down: x = 103 is sent as
  // 25, which is pixel 100.
  const RegisterPair pairs[4] = {{regs[0], static_cast<uint16_t>(x / 4)},
                                 {regs[1], y},
                                 {regs[2], static_cast<uint16_t>(width / 4)},
                                 {regs[3], height}};
  // Up to level 50 the four registers are written one by one, masked; above it they go in a single
  // unmasked block.
  if (usb.fpga_level() <= 50) {
    for (const RegisterPair& p : pairs) {
      const HRESULT hr = usb.bWriteFPGAV2(p.reg, p.value);
      if (hr < 0) return hr;
    }
    return S_OK;
  }
  const HRESULT hr = usb.WriteRegisterBlock(pairs, 4);
  // The block write returns its byte count, 16 here, which is reduced to S_OK so that both paths
  // report success alike.
  return hr < 0 ? hr : S_OK;
}

}  // namespace

HRESULT CUsb::IspSetAWBRect(uint16_t x, uint16_t width, uint16_t y, uint16_t height) {
  ZEL_LOG_TRACE("%s = %hu, %hu, %hu, %hu", "IspSetAWBRect", x, width, y, height);
  static constexpr uint16_t regs[4] = {0x3200, 0x3400, 0x3600, 0x3800};
  return write_rect(*this, regs, x, width, y, height);
}

HRESULT CUsb::IspSetAERect(uint16_t x, uint16_t width, uint16_t y, uint16_t height) {
  ZEL_LOG_TRACE("%s = %hu, %hu, %hu, %hu", "IspSetAERect", x, width, y, height);
  static constexpr uint16_t regs[4] = {0x7200, 0x7400, 0x7600, 0x7800};
  return write_rect(*this, regs, x, width, y, height);
}

void CUsb::IspSetABBRect(uint16_t x, uint16_t width, uint16_t y, uint16_t height) {
  ZEL_LOG_TRACE("%s = %hu, %hu, %hu, %hu", "IspSetABBRect", x, width, y, height);
}

HRESULT CUsb::IspSetGamma(const uint16_t* table, unsigned bits) {
  if (!table) return E_POINTER;
  if (bits > 16) return E_INVALIDARG;  // a table of more than 65536 entries does not exist
  const uint32_t entries = 1u << bits;
  uint32_t block = 0;
  // Sends blocks of 1024 entries, 2048 bytes each, with the index rising by 0x200: 12 bits means
  // 4096 entries in four blocks at 0x2200, 0x2400, 0x2600 and 0x2800. At least one full block is
  // sent, so even for fewer than 10 bits the table must hold 1024 entries.
  do {
    const uint32_t first = 1024 * block;
    const HRESULT hr = VenReq(VenReqHeader{0, 0xD9, 0, static_cast<uint16_t>(0x2200 + first / 2)},
                              const_cast<uint16_t*>(table + first), 2048, nullptr);
    if (hr < 0) return hr;
    ++block;
  } while (1024 * block < entries);
  return S_OK;
}

// The clear request goes out while register 0xB200 is 1, and the register returns to 0 only after
// a 30 ms wait. The results of the steps are not passed on, so S_OK does not prove that the memory
// was emptied.
HRESULT CUsb::ResetDma() {
  bWriteFPGAV2(0xB200, 1);
  SleepMs(1);
  bDMAClear();
  SleepMs(30);
  bWriteFPGAV2(0xB200, 0);
  SleepMs(1);
  return S_OK;
}

HRESULT CUsb::WriteFpgaB000(uint32_t value) {
  return bWriteFPGAV2(0xB000, static_cast<uint16_t>(value & 0xFF));
}

HRESULT CUsb::FpgaTrigger() {
  HRESULT hr = bWriteFPGAV2(0xB400, 0);
  // Outside trigger mode the register stays at 0; a failed first write skips the second.
  if (hr >= 0 && trigger_mode_ != 0) hr = bWriteFPGAV2(0xB400, 1);
  return hr;
}

HRESULT CUsb::WriteBlockEC(const uint8_t* data, uint16_t length) {
  return VenReq(VenReqHeader{0, 0xEC, 0, 0}, const_cast<uint8_t*>(data), length, nullptr);
}

HRESULT CUsb::ReadBlockEB(uint8_t* data, uint16_t length) {
  return VenReq(VenReqHeader{1, 0xEB, 0, 0}, data, length, nullptr);
}

// The register takes the value less one, so 1 is sent as 0. ReadFpgaEA51 applies the opposite step
// to its own register.
HRESULT CUsb::WriteFpgaEC51(uint32_t value) {
  return bWriteFPGAV2(0xEC51, static_cast<uint16_t>(value - 1));
}

int CUsb::ReadFpgaEA51() {
  uint16_t value = 0;
  const HRESULT hr = ReadFPGAV2(0xEA51, &value);
  // The sum is formed as an int, so a register of 0xFFFF gives 65536 and does not wrap to 0.
  // Failures stay negative.
  return hr < 0 ? hr : value + 1;
}

int CUsb::ReadFpgaEA50Bit0() {
  uint16_t value = 0;
  const HRESULT hr = ReadFPGAV2(0xEA50, &value);
  return hr < 0 ? hr : (value & 1);
}

// ---------------------------------------------------------------- sensor families

HRESULT CCmos::ReadSensor(uint16_t reg, uint16_t* value) {
  uint8_t reply[3] = {};
  const HRESULT hr = VenReq(VenReqHeader{1, ReadSensorCode(), 0, reg}, reply, 3, nullptr);
  if (hr < 0) return hr;
  // Three bytes are asked for, but the value needs only the first two, high byte first, so a
  // two-byte reply is accepted.
  if (hr < 2) return E_FAIL;
  if (value) *value = static_cast<uint16_t>(reply[0] * 256 + reply[1]);
  return S_OK;
}

// A bad status is a failure here, so WriteSensorList stops at a refused register, where
// WriteFPGAV2List would go on.
HRESULT CCmos::bWriteSensor(uint16_t reg, uint16_t data) {
  bool ok = false;
  const HRESULT hr = StatusRequest(WriteSensorCode(), Masked(data), Masked(reg), &ok);
  if (hr < 0) return hr;
  if (!ok) {
    ZEL_LOG_ERROR("%s: error", "bWriteSensor");
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CCmos::WriteSensorList(const RegisterPair* pairs, uint32_t words) {
  return write_pair_list(pairs, words,
                         [this](uint16_t r, uint16_t v) { return bWriteSensor(r, v); });
}

HRESULT CSonyCmos::bWriteSonyI2C(uint16_t reg, uint16_t data) {
  bool ok = false;
  const HRESULT hr = StatusRequest(0x26, Masked(data), Masked(reg), &ok);
  if (hr < 0) return hr;
  if (!ok) {
    ZEL_LOG_ERROR("%s: error", "bWriteSonyI2C");
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CSonyCmos::bReadSonyI2C(uint16_t reg, uint8_t* value) {
  uint8_t reply[2] = {};
  const HRESULT hr = VenReq(VenReqHeader{1, 0x27, 0, reg}, reply, 2, nullptr);
  if (hr < 0) return hr;
  if (hr < 2) return E_FAIL;
  // The value is stored before the status byte behind it is checked, so the output may change even
  // when the call fails.
  if (value) *value = reply[0];
  if (reply[1] != kStatusOk) {
    ZEL_LOG_ERROR("%s: error", "bReadSonyI2C");
    return E_FAIL;
  }
  return S_OK;
}

// One write takes two requests with the same data, each carrying half of the register address:
// 0x0234 goes to 0x1034 for the low byte, then to 0x1102 for the high one. A bad status on the
// first half stops before the second is sent.
HRESULT CSonyCmos::bWritePanasSPI(uint16_t reg, uint16_t data) {
  bool ok = false;
  HRESULT hr =
      StatusRequest(0x0B, Masked(data), Masked(static_cast<uint16_t>((reg & 0xFF) | 0x1000)), &ok);
  if (hr < 0) return hr;
  if (!ok) {
    ZEL_LOG_ERROR("%s: error", "bWritePanasSPI");
    return E_FAIL;
  }
  hr = StatusRequest(0x0B, Masked(data), Masked(static_cast<uint16_t>((reg >> 8) | 0x1100)), &ok);
  if (hr < 0) return hr;
  // A bad status on the second half is only noted: the register lists go on past it.
  if (!ok) ZEL_LOG_ERROR("%s: error", "bWritePanasSPI");
  return S_OK;
}

HRESULT CSonyCmos::WriteSonyI2CList(const RegisterPair* pairs, uint32_t words) {
  return write_pair_list(pairs, words,
                         [this](uint16_t r, uint16_t v) { return bWriteSonyI2C(r, v); });
}

HRESULT CSonyCmos::WritePanasSPIList(const RegisterPair* pairs, uint32_t words) {
  return write_pair_list(pairs, words,
                         [this](uint16_t r, uint16_t v) { return bWritePanasSPI(r, v); });
}

float CSonyCmos::bReadTemperature() {
  uint8_t reply[2] = {};
  const HRESULT hr = VenReq(VenReqHeader{1, 0x28, 0, 0}, reply, 2, nullptr);
  // VenReq returns a byte count, so this one test catches both failed transfers and replies too
  // short to decode.
  if (hr < 2) return 2147483648.0f;
  // An 11-bit two's-complement reading in eighths of a degree, in the top bits.
  int raw = (reply[0] * 256 + reply[1]) >> 5;
  // Readings above 1023 have the sign bit set. Bytes 0x19, 0x00 give 200 and so 25.0 degrees;
  // 0xE7, 0x00 give 1848, which becomes -200 and so -25.0.
  if (raw > 1023) raw -= 2048;
  return static_cast<float>(raw) * 0.125f;
}

int CSonyCmos::ReadFpga7200() {
  // The flag is not set here, so the two zero writes and their pauses are repeated on each call
  // until set_fpga7200_primed(true).
  if (!fpga7200_primed_) {
    for (int i = 0; i < 2; ++i) {
      if (bWriteFPGAV2(0x7200, 0) < 0) return -1;
      SleepMs(1);
    }
  }
  uint16_t value = 0;
  // A register value is 0 to 65535, so -1 cannot be mistaken for a reading.
  return ReadFPGAV2(0x7200, &value) < 0 ? -1 : value;
}

}  // namespace zel
