/*
 * Starts, stops and closes the frame stream of a camera whose FPGA paces the sensor. A start sends
 * the frame size, arms the stream engine where needed, holds register 35 at 0 while the line and
 * frame lengths go out, and sets it to 1 last. Two flags carry the state between calls: flagquit
 * makes the next single start arm the engine, and liverunning tells DisConnectCamera that an
 * engine still has to be stopped. hmax and vmax must be computed before a start sends them. Failed
 * register writes are gathered, so a start runs through its whole sequence before it answers -1.
 */
#include "sdk/hvxccd/src/VED5AZODAZIZIVOVAR.h"

#include <initializer_list>
#include <utility>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

uint8_t byte_of(uint32_t value, int index) { return static_cast<uint8_t>(value >> (8 * index)); }

}  // namespace

VED5AZODAZIZIVOVAR::VED5AZODAZIZIVOVAR() {
  hvxccd_log(4, "HVXCCD|VED5AZODAZIZIVOVAR|VED5AZODAZIZIVOVAR|VED5AZODAZIZIVOVAR");
  usbep = 0x81;
  intinlen = 64;
  updateskipframes = 1;
  reg43_44Value = 8000;
}

VED5AZODAZIZIVOVAR::~VED5AZODAZIZIVOVAR() = default;

// A 3056 x 2048 sensor gives 12224 KiB, 0x2FC0, so register 32 takes 0x2F and register 33 takes
// 0xC0. Higher bits are dropped.
bool VED5AZODAZIZIVOVAR::writeFrameSize(hvxccd_handle* handle) {
  // The full frame in KiB at two bytes a pixel, kept in 16 bits.
  const uint32_t kib = (ccdimagew * ccdimageh * 4) >> 11;
  bool sent = writeFPGARegister(handle, 31, 0) == 0;
  sent &= writeFPGARegister(handle, 32, byte_of(kib, 1)) == 0;
  sent &= writeFPGARegister(handle, 33, byte_of(kib, 0)) == 0;
  return sent;
}

// The lengths go out high byte first: a vmax of 2145 (0x861) reaches registers 22 to 25 as 0, 0,
// 8, 97. The call stands to the right of &=, so a failed write does not keep the later ones from
// being sent.
bool VED5AZODAZIZIVOVAR::writeTiming(hvxccd_handle* handle) {
  bool sent = true;
  const std::pair<uint8_t, uint8_t> fixed[] = {{43, byte_of(reg43_44Value, 1)}, {44, byte_of(reg43_44Value, 0)},
                                               {37, 0}, {38, 2}, {36, 0}, {40, 2}};
  for (const auto& [reg, value] : fixed) sent &= writeFPGARegister(handle, reg, value) == 0;
  for (int i = 0; i < 4; ++i) sent &= writeFPGARegister(handle, static_cast<uint8_t>(22 + i), byte_of(vmax, 3 - i)) == 0;
  for (int i = 0; i < 4; ++i) sent &= writeFPGARegister(handle, static_cast<uint8_t>(26 + i), byte_of(hmax, 3 - i)) == 0;
  return sent;
}

bool VED5AZODAZIZIVOVAR::armEngine(hvxccd_handle* handle) {
  // The depth is rounded up to whole bytes, so 12 or 14 bits count as 16. The size is multiplied
  // as double, which keeps the bit count from overflowing 32 bits before the division by 8.
  const uint32_t depth = (chipoutputbits + 7) / 8 * 8;
  const auto bytes = static_cast<uint32_t>(static_cast<double>(chipoutputsizex) * chipoutputsizey * depth / 8);
  if (InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, depth, bytes) != 0) return false;
  return BeginAsyQCamLive(handle) == 1;
}

uint32_t VED5AZODAZIZIVOVAR::BeginLiveExposure(hvxccd_handle* handle) {
  HVXCCDCameraSlot* slot = hvxccd_slotOf(handle);
  flagquit = 0;
  bool sent = writeFrameSize(handle);
  updateskipframes = 0;
  hvxccd_log(4, "HVXCCD|VED5AZODAZIZIVOVAR|BeginLiveExposure| BeginLiveExposure");
  ReSetParams2cam(handle);
  const bool armed = armEngine(handle);
  liverunning = 1;
  // An engine that could not be armed is armed again by the next start.
  if (!armed) {
    flagquit = 1;
    liverunning = 0;
  }
  // Register 35 is 0 while the timing changes, and the queue is emptied just before it returns to
  // 1, so frames queued under the old settings are not handed out as new ones.
  sent &= writeFPGARegister(handle, 35, 0) == 0;
  sent &= writeFPGARegister(handle, 1, 1) == 0;
  sent &= writeFPGARegister(handle, 1, 0) == 0;
  sent &= writeTiming(handle);
  if (slot) slot->frameQueue.Clear();
  sent &= writeFPGARegister(handle, 35, 1) == 0;
  if (!armed || !sent) {
    hvxccd_log(4, "HVXCCD|VED5AZODAZIZIVOVAR|BeginLiveExposure|the stream could not be started");
    return kFail;
  }
  return 0;
}

uint32_t VED5AZODAZIZIVOVAR::BeginSingleExposure(hvxccd_handle* handle) {
  HVXCCDCameraSlot* slot = hvxccd_slotOf(handle);
  hvxccd_log(4, "HVXCCD|VED5AZODAZIZIVOVAR|BeginSingleExposure|BeginSingleExposure");
  isexposureupdate = 1;
  uint32_t result = 0;
  bool ok = true;
  // With flagquit at 0 the engine from an earlier start is reused and the result stays 0. If
  // arming fails, flagquit stays 1 and the next start tries again.
  if (flagquit) {
    hvxccd_log(4, "HVXCCD|VED5AZODAZIZIVOVAR|BeginSingleExposure|HVXCCD_READ_INIT");
    ok &= writeFrameSize(handle);
    const bool armed = armEngine(handle);
    ok &= armed;
    flagquit = armed ? 0 : 1;
    liverunning = armed ? 1 : 0;
    hvxccd_log(4, "HVXCCD|VED5AZODAZIZIVOVAR|BeginSingleExposure|BeginSingleExposure and start thread");
    result = HVXCCD_READ_DIRECTLY;
  } else {
    hvxccd_log(4, "HVXCCD|VED5AZODAZIZIVOVAR|BeginSingleExposure|HVXCCD_READ_DIRECTLY");
  }
  ok &= writeFPGARegister(handle, 35, 0) == 0;
  ok &= writeFPGARegister(handle, 1, 1) == 0;
  hvxccd_sleepMs(10);
  ok &= writeFPGARegister(handle, 1, 0) == 0;
  if (slot) {
    slot->RawDataLen = 0;
    slot->frameQueue.Clear();
  }
  updateskipframes = 1;
  ok &= writeTiming(handle);
  ok &= writeFPGARegister(handle, 35, 1) == 0;
  if (!ok) {
    hvxccd_log(4, "HVXCCD|VED5AZODAZIZIVOVAR|BeginSingleExposure|the exposure could not be started");
    return kFail;
  }
  return result;
}

// liverunning is left as it is, so a later DisConnectCamera still stops the engine that keeps
// running here.
uint32_t VED5AZODAZIZIVOVAR::StopLiveExposure(hvxccd_handle*) {
  hvxccd_log(4, "HVXCCD|VED5AZODAZIZIVOVAR|StopLiveExposure|StopLiveExposure");
  flagquit = 1;
  clearLastGeometry();
  return 0;
}

uint32_t VED5AZODAZIZIVOVAR::CancelExposing(hvxccd_handle*) {
  hvxccd_log(4, "HVXCCD|VED5AZODAZIZIVOVAR|CancelExposing|CancelExposingAndReadout");
  flagquit = 1;
  clearLastGeometry();
  return 0;
}

uint32_t VED5AZODAZIZIVOVAR::CancelExposingAndReadout(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|VED5AZODAZIZIVOVAR|CancelExposingAndReadout|CancelExposingAndReadout");
  StopAsyncLive(handle);
  // Cleared so that DisConnectCamera does not stop the engine a second time.
  liverunning = 0;
  flagquit = 1;
  clearLastGeometry();
  return 0;
}

uint32_t VED5AZODAZIZIVOVAR::DisConnectCamera(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|VED5AZODAZIZIVOVAR|DisConnectCamera|VED5AZODAZIZIVOVAR DisConnectCamera");
  endSensorMonitor();
  flagquit = 1;
  // The engine is stopped before closeCamera, while the handle is still open.
  if (liverunning == 1) StopAsyncLive(handle);
  liverunning = 0;
  closeCamera(handle);
  clearLastGeometry();
  hvxccd_log(4, "HVXCCD|VED5AZODAZIZIVOVAR|DisConnectCamera|DisConnectCamera");
  return 0;
}
