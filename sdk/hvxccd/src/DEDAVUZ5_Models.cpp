/*
 * Sets the flags that separate three cooled models from their common base and creates the objects.
 * The colour model also has its own start-up, which sets the window, traffic, exposure, depth and
 * white balance before the gain. Its gain method makes no transfer: it fills register shadows, and
 * combines the gain with the current red and blue balance.
 */
#include "sdk/hvxccd/src/DEDAVUZ5_Models.h"

#include <algorithm>
#include <memory>

#include "sdk/hvxccd/src/DAV5IZO.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

DEDAVUZ5S_M::DEDAVUZ5S_M() {
  debayerformat = 0;
  hvx5iiguideportonoff = 1;
  emulate16bit = 1;
  forceBinUpdate = 0;
}

DEDAVUZ5S_C::DEDAVUZ5S_C() {
  debayerformat = 2;
  hvx5iiguideportonoff = 1;
  emulate16bit = 1;
  forceBinUpdate = 0;
}

DEDAVUZ5F_M::DEDAVUZ5F_M() {
  debayerformat = 0;
  hvx5iiguideportonoff = 0;
  forceBinUpdate = 0;
}

uint32_t DEDAVUZ5S_C::InitChipRegs(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|DEDAVUZ5S_C|InitChipRegs|InitChipRegs");
  uint32_t r = SetChipSpeed(handle, usbspeed);
  if (r != 0) return r;
  // Live mode starts at gain 30 and single-frame mode at 1, which replaces whatever gain was set
  // before. The value is applied by the SetChipGain call at the end of the sequence.
  camgain = streammode == 1 ? 30 : 1;
  InitCmos(handle);
  // Logs a failing step by name and passes its result through, so the caller can test it and stop
  // with `initdone` still unset.
  const auto step = [](uint32_t result, const char* text) {
    if (result != 0) hvxccd_log(4, "HVXCCD|DEDAVUZ5S_C|InitChipRegs|InitChipRegs %s error", text);
    return result;
  };
  r = step(SetChipResolution(handle, 0, 0, binnedWindowWidth(), binnedWindowHeight()), "SetChipResolution");
  if (r != 0) return r;
  if ((r = step(SetChipUSBTraffic(handle, usbtraffic), "SetChipUSBTraffic")) != 0) return r;
  if ((r = step(SetChipExposeTime(handle, camtime), "SetChipExposeTime")) != 0) return r;
  if ((r = step(SetChipBitsMode(handle, cambits), "SetChipBitsMode")) != 0) return r;
  if ((r = step(SetChipWBRed(handle, camred2green), "SetChipWBRed")) != 0) return r;
  if ((r = step(SetChipWBGreen(handle, camgreen), "SetChipWBGreen")) != 0) return r;
  if ((r = step(SetChipWBBlue(handle, camblue2green), "SetChipWBBlue")) != 0) return r;
  if ((r = step(SetChipGain(handle, camgain), "SetChipGain")) != 0) return r;
  nowVoltage = static_cast<int16_t>(readCoolerAdc(handle)) * 1.024;
  currentTEMP = millivoltToCelsius(nowVoltage);
  initdone = 1;
  return 0;
}

uint32_t DEDAVUZ5S_C::SetChipGain(hvxccd_handle*, double gain) {
  const double g = std::clamp(gain, 1.0, 100.0);
  hvxccd_log(4, "HVXCCD|DEDAVUZ5S_C|SetChipGain|SetChipGain %f", g);
  camgain = g;
  const Dad5oze_Gain_Stage s = dad5oze_best_gain_stage(g);
  // Clears bits 4 and 5 before inserting the stage, so the other bits of this shadow keep their
  // values.
  reg30b0.value = (reg30b0.value & ~0x30) | s.analog_bits();
  reg3ee4.value = s.step_register();
  const double d = s.code();
  // Red and blue scale the common code by (50 + balance) / 100. With a code of 64, a balance of 50
  // leaves 64 and a balance of 200 gives 160. Since the balance is folded in here, a changed
  // balance needs these products computed again.
  reg3058.value = HVXRegisterShadow::of(d * (50 + camblue2green) / 100);
  reg305a.value = HVXRegisterShadow::of(d * (50 + camred2green) / 100);
  reg305c.value = reg3056.value = reg305e.value = HVXRegisterShadow::of(d);
  return 0;
}

std::unique_ptr<HVXBASE> new_DEDAVUZ5S_M() { return std::make_unique<DEDAVUZ5S_M>(); }
std::unique_ptr<HVXBASE> new_DEDAVUZ5S_C() { return std::make_unique<DEDAVUZ5S_C>(); }
std::unique_ptr<HVXBASE> new_DEDAVUZ5F_M() { return std::make_unique<DEDAVUZ5F_M>(); }
