/*
 * Holds back cancels and disconnects until the exposure counter has finished, then passes them to
 * the family base, so the base never acts while that thread still uses the camera. Only the
 * disconnect raises `flagquit` itself before it joins. The register helpers send the `vmax` and
 * `hmax` the object holds at that moment, so a derived sensor must update both before it calls
 * them.
 */
#include "sdk/hvxccd/src/hvxccd_ddr_sensor.h"

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

Ddr_Sensor::Ddr_Sensor(const char* unit) : unit_(unit) {}

Ddr_Sensor::~Ddr_Sensor() = default;

uint32_t Ddr_Sensor::CancelExposing(hvxccd_handle* handle) {
  waitForCounter(handle);
  return VED5AZODAZIZIVOVAR::CancelExposing(handle);
}

uint32_t Ddr_Sensor::CancelExposingAndReadout(hvxccd_handle* handle) {
  waitForCounter(handle);
  return VED5AZODAZIZIVOVAR::CancelExposingAndReadout(handle);
}

uint32_t Ddr_Sensor::DisConnectCamera(hvxccd_handle* handle) {
  flagquit = 1;
  // The counter polls the stop request: joining it is the wait for it.
  joinCountingThread();
  // A cancel clears `liverunning` and leaves the stream running: none outlives the link.
  if (liverunning != 1 && streaming(handle)) StopAsyncLive(handle);
  return VED5AZODAZIZIVOVAR::DisConnectCamera(handle);
}

uint32_t Ddr_Sensor::GetDDR(hvxccd_handle*) {
  hvxccd_log(4, "HVXCCD|%s|GetDDR|GetDDR %d", unit_, ddronoff);
  return ddronoff;
}

double Ddr_Sensor::GetDDRBufferValue(hvxccd_handle* handle) { return liveDdrLevel(handle, unit_); }

void Ddr_Sensor::WriteCMOS(hvxccd_handle* handle, uint16_t reg, uint8_t value, uint16_t form) {
  vendTXD_Ex(handle, 0xB8, form, reg, &value, 1);
}

void Ddr_Sensor::sendLiveTiming(hvxccd_handle* handle, bool wide_wait) {
  constexpr uint16_t kWait = 8000;
  clearFPGAReg35(handle);
  writeFPGARegister(handle, 1, 1);
  hvxccd_sleepMs(10);
  writeFPGARegister(handle, 1, 0);
  if (wide_wait) {
    writeFPGAReg41_44(handle, kWait);
  } else {
    // The wait word 8000 is 0x1F40, so register 43 takes 31 and register 44 takes 64.
    writeFPGARegister(handle, 43, highByte16(kWait));
    writeFPGARegister(handle, 44, lowByte16(kWait));
  }
  writeFPGAReg37_38(handle, vmax > 8000 ? 2 : 3);
  clearFPGAReg36(handle);
  writeFPGAReg40(handle, 2);
  writeFPGAReg22_25(handle, vmax);
  writeFPGAReg26_29(handle, hmax);
  setFPGAReg35(handle);
}

void Ddr_Sensor::sendAmplifierWindow(hvxccd_handle* handle, uint32_t start) {
  writeFPGAReg16_17_14_15(handle, start);
  writeFPGAReg12_13_9_10(handle, vmax - 10);
}

bool Ddr_Sensor::streaming(hvxccd_handle* handle) const {
  const HVXCCDCameraSlot* slot = hvxccd_slotOf(handle);
  // A handle without a slot counts as not streaming, so a disconnect then sends no stop.
  return slot && slot->Live == 1;
}
