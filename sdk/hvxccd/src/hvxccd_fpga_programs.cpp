/*
 * Turns camera-level requests for triggers, GPS and bursts into ordered FPGA register writes,
 * keeping the matching camera fields in step. Triggers, GPS and bursts share registers such as 35,
 * 39, 51, 52, 56 and 57, so a later program overwrites what an earlier one set there. The trigger
 * functions block the calling thread while they sleep between pulses.
 */
#include "sdk/hvxccd/src/hvxccd_fpga_programs.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

using Register_Write = std::pair<uint8_t, uint8_t>;

void write_all(HVX5IIIBASE& cam, hvxccd_handle* handle, std::initializer_list<Register_Write> writes) {
  for (const auto& [reg, value] : writes) cam.writeFPGARegister(handle, reg, value);
}

// Four bytes from `first` on, most significant first.
void write_word(HVX5IIIBASE& cam, hvxccd_handle* handle, uint8_t first, uint32_t value) {
  // The shifts are 24, 16, 8 and 0, so 0x01020304 from register 145 puts 1, 2, 3 and 4 into 145 to
  // 148.
  for (int i = 0; i < 4; ++i)
    cam.writeFPGARegister(handle, static_cast<uint8_t>(first + i), static_cast<uint8_t>(value >> (24 - 8 * i)));
}

}  // namespace

void hvxccd_writeTriggerFilter(HVX5IIIBASE& cam, hvxccd_handle* handle) {
  // The clamp must precede the multiplication, which it keeps within 32 bits. A time of 1 gives
  // 25000 = 0x61A8, sent as 0, 0, 0x61, 0xA8.
  cam.trigerFilterTime = std::clamp<uint32_t>(cam.trigerFilterTime, 1, 100000);
  // At most 2 500 000 000: within 32 bits.
  const uint32_t count = cam.trigerFilterTime * 25000u;
  cam.writeFPGARegister(handle, 144, 0);
  write_word(cam, handle, 145, count);
}

void hvxccd_triggerOn(HVX5IIIBASE& cam, hvxccd_handle* handle) {
  cam.trigerMode = cam.trigerFilterOnOff ? 13 : 12;
  cam.writeFPGARegister(handle, 58, cam.trigerMode);
  cam.LowLevelAB(handle, 1);
  write_all(cam, handle, {{39, 2}, {142, 1}, {50, 1}, {51, 0}, {52, 3}, {57, 1}});
  hvxccd_writeTriggerFilter(cam, handle);
  // The filter count is already written when these pulses start; they take 1.4 s in all.
  cam.writeFPGARegister(handle, 35, 0);
  hvxccd_sleepMs(200);
  cam.writeFPGARegister(handle, 35, 1);
  hvxccd_sleepMs(1000);
  cam.writeFPGARegister(handle, 35, 0);
  hvxccd_sleepMs(200);
  cam.writeFPGARegister(handle, 35, 1);
  cam.trigermodeon = 1;
}

void hvxccd_triggerOff(HVX5IIIBASE& cam, hvxccd_handle* handle) {
  write_all(cam, handle, {{45, 0}, {46, 0}, {39, 5}, {50, 1}, {51, 0}, {52, 3}});
  if (cam.streammode == 1) cam.writeFPGARegister(handle, 57, 0);
  cam.writeFPGARegister(handle, 58, 0);
  cam.trigermodeon = 0;
}

void hvxccd_enableTriggerOut(HVX5IIIBASE& cam, hvxccd_handle* handle) {
  // The bit is added to the stored mode: 0 becomes 4, while 12 and 13 already contain it and stay
  // unchanged.
  cam.trigerMode = static_cast<uint8_t>(cam.trigerMode | 4);
  cam.writeFPGARegister(handle, 58, cam.trigerMode);
  write_all(cam, handle, {{39, 2}, {142, 1}});
  cam.LowLevelAB(handle, 1);
}

void hvxccd_softTrigger(HVX5IIIBASE& cam, hvxccd_handle* handle) {
  cam.writeFPGARegister(handle, 35, 0);
  hvxccd_sleepMs(200);
  cam.writeFPGARegister(handle, 35, 1);
}

void hvxccd_setGps(HVX5IIIBASE& cam, hvxccd_handle* handle, uint8_t on) {
  // Only exactly 1 switches on; 2, for example, switches off.
  const uint8_t v = on == 1 ? 1 : 0;
  write_all(cam, handle, {{142, v}, {39, 1}, {56, v}, {35, v}});
  cam.isGPSOn = v;
}

void hvxccd_burstEnd(HVX5IIIBASE& cam, hvxccd_handle* handle, uint16_t end) {
  // An end of 0x0102 puts 1 into 51 and 2 into 52.
  write_all(cam, handle, {{51, static_cast<uint8_t>(end >> 8)}, {52, static_cast<uint8_t>(end)}});
}

void hvxccd_burstCount(HVX5IIIBASE& cam, hvxccd_handle* handle, uint8_t on) {
  cam.writeFPGARegister(handle, 56, on != 0 ? 1 : 0);
}

void hvxccd_burstMode(HVX5IIIBASE& cam, hvxccd_handle* handle, uint8_t on) {
  cam.writeFPGARegister(handle, 57, on != 0 ? 1 : 0);
  cam.updateskipframes = on != 0 ? 0 : 1;
}

void hvxccd_burstPatchNumber(HVX5IIIBASE& cam, hvxccd_handle* handle, uint32_t number) {
  write_word(cam, handle, 41, number);
}
