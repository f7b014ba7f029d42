// The FPGA register map as the camera client programs it: bit setters over the kept
// register copies, whole-register writes, latched multi-byte values, the DDR test.

#include <algorithm>
#include <mutex>

#include "sdk/ktr/CCameraFX3.h"
#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace {

constexpr int kCopyRegister[8] = {0, 10, 11, 25, 24, 40, 41, 39};
constexpr uint32_t kMaxMicroseconds = 2000000000u;

}  // namespace

void CCameraFX3::UpdateFPGABits(Fpga_Copy copy, uint8_t clear_mask, uint8_t set_mask) {
  std::scoped_lock lock(csDevice);  // one read-modify-write, never torn by another thread
  const int reg = kCopyRegister[copy];
  ReadFPGAReg(reg, &abyFPGARegs[copy]);  // a failed read keeps the last value seen
  abyFPGARegs[copy] = static_cast<uint8_t>((abyFPGARegs[copy] & ~clear_mask) | set_mask);
  WriteFPGAReg(reg, abyFPGARegs[copy]);
}

void CCameraFX3::SetFPGABit(Fpga_Copy copy, int bit, bool on) {
  const auto mask = static_cast<uint8_t>(1u << bit);
  UpdateFPGABits(copy, mask, on ? mask : 0);
}

bool CCameraFX3::WriteFPGALatched(int first_reg, uint32_t value, int bytes) {
  std::scoped_lock lock(csDevice);
  WriteFPGAReg(1, 1);  // hold: the FPGA takes all bytes of the value at once
  bool result = false;
  for (int i = 0; i < bytes; ++i) result = WriteFPGAReg(first_reg + i, (value >> (8 * i)) & 0xFF);
  WriteFPGAReg(1, 0);  // take over
  return result;
}

void CCameraFX3::RunFPGA() { SetFPGABit(kCopy0, 4, false); }
void CCameraFX3::StopFPGA() { SetFPGABit(kCopy0, 4, true); }
void CCameraFX3::SetFPGAReg0Bit5(bool on) { SetFPGABit(kCopy0, 5, on); }
void CCameraFX3::SetFPGAReg0Bit6(bool on) { SetFPGABit(kCopy0, 6, on); }
void CCameraFX3::SetFPGAReg0Bit7(bool on) { SetFPGABit(kCopy0, 7, on); }

void CCameraFX3::SetFPGALVDSChannel(int mode) {
  constexpr uint8_t kBits = 0x06;
  switch (mode) {
    case 0:
    case 4:
      UpdateFPGABits(kCopy0, kBits, 0);
      return;
    case 1:
      UpdateFPGABits(kCopy0, kBits, 0x06);
      return;
    case 2:
      UpdateFPGABits(kCopy0, kBits, 0x04);
      return;
    case 3:
      UpdateFPGABits(kCopy0, kBits, 0x02);
      return;
    default:
      DbgPrint("SetFPGALVDSChannel", "How did you get here?\n");
      UpdateFPGABits(kCopy0, 0, 0);
  }
}

void CCameraFX3::SetFPGAPixelMode(int mode, bool output_16bit) {
  UpdateFPGABits(kCopy10, 0x11,
                 static_cast<uint8_t>((mode == 1 ? 0x01 : 0) | (output_16bit ? 0x10 : 0)));
}

void CCameraFX3::SetFPGAReg10Bit1(bool on) { SetFPGABit(kCopy10, 1, !on); }
void CCameraFX3::SetFPGAReg10Bit5(bool on) { SetFPGABit(kCopy10, 5, on); }
void CCameraFX3::EnableFPGADDR(bool use_ddr) { SetFPGABit(kCopy10, 6, !use_ddr); }

bool CCameraFX3::SetFPGATrigger(bool on) {
  std::scoped_lock lock(csDevice);
  ReadFPGAReg(11, &abyFPGARegs[kCopy11]);
  abyFPGARegs[kCopy11] = static_cast<uint8_t>(on ? abyFPGARegs[kCopy11] | 0x01
                                                 : abyFPGARegs[kCopy11] & ~0x01);
  return WriteFPGAReg(11, abyFPGARegs[kCopy11]);
}

void CCameraFX3::SetFPGAReg11Bit4(bool on) { SetFPGABit(kCopy11, 4, on); }
void CCameraFX3::SetFPGAReg11Bit7(bool on) { SetFPGABit(kCopy11, 7, on); }
void CCameraFX3::ReloadDDRFrame() { SetFPGABit(kCopy24, 0, true); }
void CCameraFX3::SetFPGAReg25Bit0(bool on) { SetFPGABit(kCopy25, 0, on); }
void CCameraFX3::SetFPGAHeater(bool on) { SetFPGABit(kCopy25, 6, on); }

bool CCameraFX3::SetFPGAFan(bool on) {
  std::scoped_lock lock(csDevice);
  ReadFPGAReg(25, &abyFPGARegs[kCopy25]);
  // Inverted: 0 runs the fan.
  abyFPGARegs[kCopy25] = static_cast<uint8_t>(on ? abyFPGARegs[kCopy25] & ~0x80
                                                 : abyFPGARegs[kCopy25] | 0x80);
  return WriteFPGAReg(25, abyFPGARegs[kCopy25]);
}

void CCameraFX3::SetFPGAReg40Bit0(bool on) { SetFPGABit(kCopy40, 0, on); }
void CCameraFX3::SetFPGAReg40Bit1(bool on) { SetFPGABit(kCopy40, 1, !on); }
void CCameraFX3::SetFPGAReg40Bit2(bool on) { SetFPGABit(kCopy40, 2, !on); }
void CCameraFX3::SetFPGAReg40Bit4(bool on) { SetFPGABit(kCopy40, 4, !on); }
void CCameraFX3::SetFPGAReg40Bit5(bool on) { SetFPGABit(kCopy40, 5, !on); }
void CCameraFX3::SetFPGAOutPin0Enable(bool on) { SetFPGABit(kCopy41, 0, on); }
void CCameraFX3::SetFPGAOutPin1Enable(bool on) { SetFPGABit(kCopy41, 1, on); }
void CCameraFX3::SetFPGAOutPin0Level(bool active_high) { SetFPGABit(kCopy41, 4, !active_high); }
void CCameraFX3::SetFPGAOutPin1Level(bool active_high) { SetFPGABit(kCopy41, 5, !active_high); }

void CCameraFX3::SetFPGABinMode(int mode) {
  if (mode < 0 || mode > 3) {
    DbgPrint("SetFPGABinMode", "How did you get here?\n");
    UpdateFPGABits(kCopy39, 0, 0);
    return;
  }
  UpdateFPGABits(kCopy39, 0x03, static_cast<uint8_t>(mode));
}

void CCameraFX3::SetFPGAMonoBin(bool on) { SetFPGABit(kCopy39, 7, !on); }

bool CCameraFX3::ResetFPGA() {
  std::scoped_lock lock(csDevice);
  abyFPGARegs[kCopy0] &= static_cast<uint8_t>(~0x01);  // the reset pulse, from the copy
  WriteFPGAReg(0, abyFPGARegs[kCopy0]);
  abyFPGARegs[kCopy0] |= 0x01;
  return true;
}

bool CCameraFX3::WriteFPGAReg34(uint8_t value) { return WriteFPGAReg(34, value); }
bool CCameraFX3::SetFPGAHeaterLevel(uint8_t value) { return WriteFPGAReg(42, value); }

bool CCameraFX3::SetFPGACoolerDAC(int code) {
  const int value = code >= 256 ? 255 : (code <= 0 ? 15 : code);
  return WriteFPGAReg(38, value);
}

bool CCameraFX3::SetFPGAHStart(int value) {
  return WriteFPGALatched(2, static_cast<uint32_t>(value) & 0xFFFF, 2);
}
bool CCameraFX3::SetFPGAWidth(int value) {
  return WriteFPGALatched(4, static_cast<uint32_t>(value) & 0xFFFF, 2);
}
bool CCameraFX3::SetFPGAVStart(int value) {
  return WriteFPGALatched(6, static_cast<uint32_t>(value) & 0xFFFF, 2);
}
bool CCameraFX3::SetFPGAHeight(int value) {
  return WriteFPGALatched(8, static_cast<uint32_t>(value) & 0xFFFF, 2);
}
bool CCameraFX3::SetFPGAHMAX(int value) {
  return WriteFPGALatched(19, static_cast<uint32_t>(value) & 0xFFFF, 2);
}

bool CCameraFX3::SetFPGAVMAX(unsigned int value) {
  return WriteFPGALatched(16, std::min(value, 0xFFFFFFu), 3);
}

bool CCameraFX3::SetFPGAWBGain(int red, int green1, int green2, int blue) {
  const uint32_t value = (static_cast<uint32_t>(red) & 0xFF) |
                         ((static_cast<uint32_t>(green1) & 0xFF) << 8) |
                         ((static_cast<uint32_t>(green2) & 0xFF) << 16) |
                         ((static_cast<uint32_t>(blue) & 0xFF) << 24);
  return WriteFPGALatched(12, value, 4);
}

bool CCameraFX3::SetFPGABandwidth(float percentage) {
  // A lower percentage is a larger divider. The range is settled in floating point, before
  // any conversion: 0, a negative or a not-a-number percentage is the largest divider.
  uint32_t divider = 0xFFFE;
  if (percentage > 0.0f) {
    const float v = 25600.0f / percentage - 256.0f;
    if (v > 65534.0f)
      divider = 0xFFFE;
    else if (v < 1.0f)
      divider = 1;  // 0 or below (a truncation to 0 included) is raised to 1
    else
      divider = static_cast<uint32_t>(v);
  }
  return WriteFPGALatched(36, divider, 2);
}

bool CCameraFX3::SetFPGAExpTime(uint32_t microseconds) {
  return WriteFPGALatched(44, std::clamp(microseconds, 32u, kMaxMicroseconds), 4);
}

bool CCameraFX3::SetFPGAOutPin0Delay(uint32_t microseconds) {
  return WriteFPGALatched(48, std::min(microseconds, kMaxMicroseconds), 4);
}
bool CCameraFX3::SetFPGAOutPin0Duration(uint32_t microseconds) {
  return WriteFPGALatched(52, std::min(microseconds, kMaxMicroseconds), 4);
}
bool CCameraFX3::SetFPGAOutPin1Delay(uint32_t microseconds) {
  return WriteFPGALatched(56, std::min(microseconds, kMaxMicroseconds), 4);
}
bool CCameraFX3::SetFPGAOutPin1Duration(uint32_t microseconds) {
  return WriteFPGALatched(60, std::min(microseconds, kMaxMicroseconds), 4);
}

bool CCameraFX3::SetFPGAFrameSize(int words) {
  const uint32_t value = words == -1 ? 0xFFFFFFFEu : static_cast<uint32_t>(words);
  return WriteFPGALatched(64, value, 4);
}

bool CCameraFX3::FPGADDRTest() {
  for (int attempt = 0; attempt < 5; ++attempt) {
    uint8_t status = 0;
    ReadFPGAReg(35, &status);
    if (status & 0x01) return true;
    WriteFPGAReg(24, 0x80);
    SleepMs(20);
  }
  DbgPrint("FPGADDRTest", "DDR ERROR!\n");
  return false;
}
