// The camera base object: construction, buffers and destruction, the base behaviour of the
// virtual operations, gamma tables, opening, closing and reconnecting the device, the
// settings key and the serial number.

#include "sdk/ktr/CCameraBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Thermistor_Table.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/usb/Usb_Library.h"

namespace {

constexpr size_t kDevicePathBytes = 512;
constexpr size_t kRegKeyBytes = 256;
constexpr size_t kBinOffsetBytes = 80;

}  // namespace

CCameraBase::CCameraBase() {
  InitializeCriticalSection(&csCamera);
  InitializeCriticalSection(&csDeadList);
  InitializeCriticalSection(&csHPCList);
  InitializeCriticalSection(&csDarkRoi);
  InitializeCriticalSection(&csDarkBuf);
  pDevicePath = std::make_unique<char[]>(kDevicePathBytes);
  imgProc.InitColorTables();
  // Searches the whole table by temperature, so the limits do not depend on the order of its
  // entries.
  const auto [lowest, highest] = std::minmax_element(
      Ktr::kThermistorTable.begin(), Ktr::kThermistorTable.end(),
      [](const auto& a, const auto& b) { return a.temperature_c < b.temperature_c; });
  iTempTableMax = highest->temperature_c;
  iTempTableMin = lowest->temperature_c;
  pBinOffsets = std::make_unique<int8_t[]>(kBinOffsetBytes);
  std::fill_n(pBinOffsets.get(), kBinOffsetBytes, int8_t{127});
}

CCameraBase::~CCameraBase() {
  DbgPrint("~CCameraBase", "~CCameraBase\n");
  // A model that forgot CloseCamera still leaves no thread behind to touch freed buffers.
  StopOwnThreads();
  pGammaLUT16.reset();
  pGammaLUT16Packed.reset();
  pDarkBuf.reset();
  pDarkRoi.reset();
  pDeadList.reset();
  pHPCMap.reset();
  pHPCRoiMap.reset();
  pHPCBadRows.reset();
  pHPCBadCols.reset();
  pHPCList.reset();
  // The threads that could wait on the ring's condition and mutex have ended by now, so these can
  // be destroyed before the ring is freed.
  if (pCirBuff) pCirBuff->DestroyCondMutex();
  pCirBuff.reset();
  pImgBuf2.reset();
  pImgBuf3.reset();
  pImgBuf.reset();
  pBinOffsets.reset();
  pszRegKey.reset();
  pDevicePath.reset();
  // The locks go last, after the threads and the buffers they guard.
  DeleteCriticalSection(&csDeadList);
  DeleteCriticalSection(&csHPCList);
  DeleteCriticalSection(&csDarkRoi);
  DeleteCriticalSection(&csDarkBuf);
  DeleteCriticalSection(&csCamera);
}

void CCameraBase::StopOwnThreads() {
  thrWorking.Stop();
  thrTrigger.Stop();
  thrGainExp.Stop();
  // The ring exists only once InitBuffers has run, so closing or destroying a camera before that
  // has to work without it.
  if (pCirBuff) pCirBuff->StopInstBufThr();
}

void CCameraBase::ReleaseImageReaders() {
  // Remembered as well as passed on: a ring that InitBuffers creates later is then released at
  // once, and its readers do not wait.
  bReadersReleased = true;
  if (pCirBuff) pCirBuff->ReleaseReaders();
}

bool CCameraBase::WaitForFrame(int wait_ms) {
  CCirBuff* ring = nullptr;
  {
    std::scoped_lock lock(csCamera);  // InitBuffers may be making it
    ring = pCirBuff.get();
  }
  // The lock is dropped before waiting, or csCamera would stay held for up to wait_ms. The ring
  // must therefore outlive the wait. Without a ring the answer is false at once.
  return ring && ring->WaitForFrame(wait_ms);
}

namespace {

constexpr size_t kLargePage = size_t{2} << 20;

// A buffer of whole large pages, which the kernel is asked to back with large pages.
std::unique_ptr<uint8_t[], CCameraBase::Page_Buffer_Free> make_page_buffer(size_t bytes) {
  // Rounds up to whole pages of 2 MiB: 5000000 bytes become three pages, 6291456 bytes. A size of
  // 0 stays 0 here and gets one page below.
  const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* p = std::aligned_alloc(kLargePage, rounded ? rounded : kLargePage);
  if (!p) throw std::bad_alloc();
  madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without large pages the buffer works as well
  return std::unique_ptr<uint8_t[], CCameraBase::Page_Buffer_Free>(static_cast<uint8_t*>(p));
}

}  // namespace

// The memory comes from aligned_alloc, so it has to go back through free and not through delete[].
void CCameraBase::Page_Buffer_Free::operator()(uint8_t* p) const noexcept { std::free(p); }

void CCameraBase::InitBuffers() {
  imgProc.SetBayerMode(iBayerPattern);
  // Negative dimensions count as 0, and the factors are widened before the product. The maximum
  // sizes must be set before the first call, because existing buffers are kept and not resized.
  const size_t pixels = static_cast<size_t>(std::max(iMaxWidth, 0)) *
                        static_cast<size_t>(std::max(iMaxHeight, 0));
  // Two bytes per pixel, the room for 16-bit frames: 4096 x 3000 pixels need 24576000 bytes.
  const size_t frame_bytes = pixels * 2;
  if (!pGammaLUT16) pGammaLUT16 = std::make_unique_for_overwrite<uint16_t[]>(65536);
  if (!pGammaLUT16Packed) pGammaLUT16Packed = std::make_unique_for_overwrite<uint16_t[]>(65536);
  // The maps start clear, cleared in one call: a large sensor's value-initialised array is
  // otherwise written a byte at a time wherever the compiler keeps the loop (unoptimised and
  // -O1 builds), for seconds under the sanitizers.
  const auto cleared = [pixels] {
    auto map = std::make_unique_for_overwrite<uint8_t[]>(pixels);
    std::memset(map.get(), 0, pixels);
    return map;
  };
  if (!pHPCMap) pHPCMap = cleared();
  if (!pHPCRoiMap) pHPCRoiMap = cleared();
  if (!pCirBuff) {
    auto ring = std::make_unique<CCirBuff>();
    ring->InitCondMutex(static_cast<int64_t>(frame_bytes));
    if (bReadersReleased) ring->ReleaseReaders();
    // Stored only when the ring is set up and any earlier release has been applied, so pCirBuff
    // does not point to a half-made ring.
    pCirBuff = std::move(ring);
  }
  // Tested apart from the creation, because StopOwnThreads ends the filler but keeps the ring; a
  // later call starts it again.
  if (!pCirBuff->IsFillerRunning()) pCirBuff->StartInstBufThr();
  if (!pImgBuf2) pImgBuf2 = std::make_unique_for_overwrite<uint8_t[]>(frame_bytes);
  if (!pImgBuf3) pImgBuf3 = std::make_unique_for_overwrite<uint8_t[]>(frame_bytes);
  if (!pImgBuf) pImgBuf = make_page_buffer(frame_bytes);
}

int CCameraBase::GetGain(bool* auto_gain) {
  if (auto_gain) *auto_gain = bAutoGain;
  return iGain;
}

bool CCameraBase::SetGamma(int gamma) {
  // The tables are allocated by InitBuffers; before that nothing is changed, not even iGamma.
  if (!pGammaLUT16 || !pGammaLUT16Packed) return false;
  gamma = std::clamp(gamma, 1, 100);
  iGamma = gamma;
  // The exponent falls as gamma rises: 1 gives 1.98, 50 gives 1.0 (a straight line) and 100 gives
  // 0.5. Both formulas meet near 50, as 51 gives 0.99.
  const float exponent = gamma <= 50 ? static_cast<float>(200 - 2 * gamma) / 100.0f
                                     : static_cast<float>(150 - gamma) / 100.0f;
  for (int i = 0; i < 65536; ++i) {
    const float v = std::pow(static_cast<float>(i) / 65535.0f, exponent) * 65535.0f;
    pGammaLUT16[i] = static_cast<uint16_t>(std::min(65535.0f, std::trunc(v)));
  }
  // The packed table is derived from the finished 16-bit table, so it has to be rebuilt after each
  // change.
  CImgProc::PackedWordTable(pGammaLUT16.get(), pGammaLUT16Packed.get());
  for (int j = 0; j < 256; ++j) {
    // Computed on its own 0-255 scale and cut off, not rounded: at gamma 100, input 64 gives
    // 127.75 and is stored as 127.
    const float v = std::pow(static_cast<float>(j) / 255.0f, exponent) * 255.0f;
    abyGammaLUT8[j] = static_cast<uint8_t>(std::min(255.0f, std::trunc(v)));
  }
  return true;
}

int CCameraBase::GetGamma() { return iGamma; }
// The base answers for optional features: false, with nothing changed, unless a model overrides
// them.
bool CCameraBase::SetOffset(int) { return false; }
bool CCameraBase::SetHighSpeedMode(bool) { return false; }
bool CCameraBase::SetHardwareBin(bool) { return false; }
bool CCameraBase::EnableDDRBuffer(bool) { return false; }
bool CCameraBase::SetFPSPerc(int, bool) { return false; }
bool CCameraBase::SetOverCLK(int) { return false; }
void CCameraBase::SetPatternAdjust(int) {}
float CCameraBase::GetSensorTempInside() { return 0.0f; }
// At bin 1 there is nothing to combine, so the setting alone does not count as active.
bool CCameraBase::IsHardwareBinActive() { return bHardwareBin && iBin > 1; }
float CCameraBase::GetTemperature() { return ReadTemperature(); }

bool CCameraBase::OpenCamera(int device_index) {
  // An open camera is left alone and reported as success, even when another index is asked for.
  if (IsOpened()) return true;
  iDeviceIndex = device_index;
  if (iVID == 0 || iPID == 0) {
    DbgPrint("OpenCamera", "PID or PID is not assigned\n");
    return false;
  }
  if (pUsbContext) Orvix::usb_library().set_log_level(pUsbContext, byLibusbLogLevel);
  if (!OpenDevice(iVID & 0xFFFF, iPID & 0xFFFF, device_index)) {
    DbgPrint("OpenCamera", "open camera fail\n");
    return false;
  }
  DbgPrint("OpenCamera", "open camera success\n");
  // The device is already open here, so a failed version read has to close it before false is
  // returned.
  if (!GetFirmwareVer(&byFirmwareVer)) {
    CloseCamera();
    CloseDevice();
    DbgPrint("OpenCamera", "Failed to get firmware version, close camera\n");
    return false;
  }
  bUSB3Host = IsUSB3Host();
  if (bUSB3Host) {
    DbgPrint("OpenCamera", "***********USB3.0 Host*********** \n");
    iFPGAReg0Base = 0x21;
    // Only a USB 3 host replaces the bandwidth percentage; on USB 2 the current value stays.
    iBandwidthPerc = iBandwidthUSB3;
  } else {
    DbgPrint("OpenCamera", "***********USB2.0 Host***********\n");
    iFPGAReg0Base = 0x61;
  }
  DetectFPGACaps();
  // Asks again instead of returning true, so a device that closed during the steps above counts as
  // a failure.
  return IsOpened();
}

void CCameraBase::CloseCamera() {
  if (!IsOpened()) {
    StopOwnThreads();  // a capture that outlived its device ends here
    return;
  }
  // After a video capture StopCapture saves; after a single exposure the close does, once the
  // threads have ended.
  const bool single = bSnapMode;
  StopCapture();
  if (single) SaveSetting();
  CloseDevice();
  DbgPrint("CloseCamera", "camera closed\n");
}

bool CCameraBase::ReConnectCamera() {
  DbgPrint("ReConnectCamera", "reconnect camera\n");
  if (!IsOpened()) return false;
  // Closes only the device: the threads are not stopped and the settings are not saved, as
  // CloseCamera would do.
  CloseDevice();
  SleepMs(100);
  DbgPrint("ReConnectCamera", "camera closed\n");
  SleepMs(50);
  if (OpenCamera(iDeviceIndex)) return true;
  // The second and last attempt comes after a further second, for a device that is slow to return.
  SleepMs(1000);
  return OpenCamera(iDeviceIndex);
}

void CCameraBase::InitRegKeyPath() {
  // Built once; a later change of pszShortName does not alter the key.
  if (pszRegKey) return;
  pszRegKey = std::make_unique<char[]>(kRegKeyBytes);
  std::snprintf(pszRegKey.get(), kRegKeyBytes, "software\\%s", pszShortName ? pszShortName : "");
}

bool CCameraBase::GetSerialNumber(uint8_t serial[8]) {
  // Read into a local array, so the caller's buffer is written only on success.
  uint8_t bytes[8] = {};
  if (!VendorRequest(0xC8, 0, 0, true, bytes, sizeof bytes)) return false;
  // Eight zero bytes count as no serial number, although the request itself succeeded.
  if (std::all_of(std::begin(bytes), std::end(bytes), [](uint8_t b) { return b == 0; }))
    return false;
  std::memcpy(serial, bytes, sizeof bytes);
  return true;
}
