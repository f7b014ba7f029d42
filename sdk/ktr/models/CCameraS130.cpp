// The KTC130MM: 8-bit register addresses with 16-bit values, a clock choice of 24 or 48 MHz,
// big-endian 16-bit samples, and the black-level calibration that lets the sensor's own
// loop run for about 800 ms of frames, then freezes its four offsets equalised.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/CCameraUsb2Sync.h"

namespace Ktr {

namespace {

// Runs the KTC130MM on a plain register interface: setters turn gain, exposure and window into
// sensor values, and the worker's steps handle long exposures, dropped frames and automatic
// control. Exposure counts lines of the current clock, so iFclk enters each conversion. SetExp
// only enters long exposure mode; LongExposureFrame leaves it after a frame has been read. A gain
// change under automatic black level restarts the calibration, which AfterGoodFrame counts down
// over good frames and then freezes.
constexpr std::array<uint16_t, 60> Ktc130_Gain_Table() {
  std::array<uint16_t, 60> t{};
  size_t i = 0;
  for (uint16_t v = 10; v <= 32; ++v) t[i++] = v;
  for (uint16_t v = 81; v <= 103; ++v) t[i++] = v;
  for (uint16_t v = 602; v <= 615; ++v) t[i++] = v;
  return t;
}

}  // namespace

// Three runs of codes, 23 + 23 + 14 = 60 entries. 16-bit output uses the first 50, ending at 605.
const std::array<uint16_t, 60> kKtc130Gains = Ktc130_Gain_Table();

// Scales 0..100 to a table index, rounding to the nearest. Gain 50 at 8 bits gives index 30, which
// is code 88; at 16 bits it gives index 25, code 83.
uint16_t Ktc130_Gain_Value(int gain, bool output_16bit) {
  const int g = std::clamp(gain, 0, 100);
  const int N = output_16bit ? 50 : 60;
  const int index = g == 100 ? N - 1 : static_cast<int>(std::trunc(g * N / 100.0 + 0.5));
  // The clamp is needed at 16 bits, where gain 99 rounds to index 50, one past the last usable
  // entry.
  return kKtc130Gains[static_cast<size_t>(std::clamp(index, 0, N - 1))];
}

// Each pair takes its larger offset: ee 3 and oo 5 both become 5, eo -2 and oe 1 both become 1.
// The result keeps the field order ee, oo, eo, oe.
Ktc130_Offsets Ktc130_Frozen_Offsets(const Ktc130_Offsets& read) {
  const int8_t even = std::max(read.ee, read.oo), odd = std::max(read.eo, read.oe);
  return {even, even, odd, odd};
}

}  // namespace Ktr

namespace {

constexpr uint16_t kRowStart = 1, kColumnStart = 2, kRows = 3, kColumns = 4, kExposureLines = 9;
constexpr uint16_t kRestart = 11, kReadOptions = 30, kGain = 0x35, kBlackControl = 0x62;
constexpr uint16_t kReadNormal = 0x8000, kReadLong = 0x8100;

// Widens through int16_t so the sign fills the upper byte: -3 is written as 0xFFFD, not 0x00FD.
uint16_t Sign_Extended(int8_t value) { return static_cast<uint16_t>(static_cast<int16_t>(value)); }

}  // namespace

CCameraS130MM::CCameraS130MM() : CCameraUsb2Sync(Ktr::kUsb2OpenKtc034Ktc130, Ktr::kKtc130MMModel) {
  // The model's own start values, under what the settings saved.
  bAutoBL = true;
  byBL_EE = byBL_OO = byBL_EO = byBL_OE = 0;
  LoadSetting();
}

Ktr::Ktc130_Offsets CCameraS130MM::StoredOffsets() const {
  return {static_cast<int8_t>(byBL_EE), static_cast<int8_t>(byBL_OO), static_cast<int8_t>(byBL_EO),
          static_cast<int8_t>(byBL_OE)};
}

bool CCameraS130MM::InitCamera() {
  if (!IsOpened()) return false;
  thrWorking.SetFunc(WorkerBody());
  thrTrigger.SetFunc(&EmptyTriggerFunc);
  InitBuffers();
  SetFlip(bFlipRow, bFlipColumn);
  GetFirmwareVer(&byFirmwareVer);
  // Firmware below 2 is held to 8-bit output. This must precede SetGain, whose table range depends
  // on the depth.
  if (byFirmwareVer < 2) b16BitOutput = false;
  WriteSensorReg16(0x29, 0);
  WriteSensorReg16(0x3F, 3);
  WriteSensorReg16(0x40, 6);
  WriteSensorReg16(0x4A, 96);
  WriteSensorReg16(0x4E, 12);
  SetBLOffset(bAutoBL, StoredOffsets());
  SetGain(iGain, bAutoGain);
  SetExp(lExpTimeUs, bAutoExp);
  SetGamma(iGamma);
  SetCMOSClk(iFclk);
  return true;
}

// Here the percentage is a clock choice, 1 for 24 MHz and 2 for 48 MHz; other values are refused.
// SetOutput16Bits reads the stored choice when it returns to 8 bits.
bool CCameraS130MM::SetFPSPerc(int kind, bool /*auto_bandwidth*/) {
  if (kind != 1 && kind != 2) return false;
  iBandwidthPerc = kind;
  return SetCMOSClk(kind == 1 ? 24 : 48);
}

bool CCameraS130MM::SetHighSpeedMode(bool on) {
  bHighSpeed = on;
  return SetCMOSClk(on ? 48 : 24);
}

bool CCameraS130MM::SetWB(int /*red*/, int /*blue*/, bool auto_wb) {
  bAutoWB = auto_wb;
  return true;
}

bool CCameraS130MM::SetFlip(bool rows, bool columns) {
  bFlipRow = rows;
  bFlipColumn = columns;
  return true;
}

// Clocks per line times rows, over clocks per microsecond. With a line of 1500 clocks, 1024 rows
// and 24 MHz: 1500 * 1056 / 24 = 66,000 us.
int64_t CCameraS130MM::SyncFrameTimeUs() const {
  return int64_t{LineLength()} * (int64_t{iBin} * iRoiHeight + 32) / std::max(iFclk, 1);
}

// Converts the time to lines: 33,000 us at 24 MHz with a line of 1500 clocks gives 792,180 / 1500
// = 528. Up to 0x3FFF lines and 10 s the sensor times the exposure itself; beyond either limit the
// worker does.
bool CCameraS130MM::SetExp(int64_t exposure_us, bool auto_exp) {
  bAutoExp = auto_exp;
  const int64_t t = std::clamp<int64_t>(exposure_us, 32, 2000000000);
  lExpTimeUs = t;
  uint32_t lines = static_cast<uint32_t>((static_cast<uint64_t>(t) * static_cast<uint64_t>(iFclk) + 180) /
                                         static_cast<uint64_t>(LineLength()));
  if (lines == 0) lines = 1;
  iExpReg = static_cast<int>(std::min<uint32_t>(lines, INT32_MAX));
  DbgPrint("SetExp", "set exp:0x%x mode:%d timeus:%d\n", lines, bLongExpMode ? 1 : 0, static_cast<int>(t));
  if (lines <= 0x3FFF && t <= 10000000) {
    if (!bLongExpMode) return WriteSensorReg16(kExposureLines, static_cast<uint16_t>(lines));
    // While a long exposure is under way the new time is only stored; LongExposureFrame writes the
    // lines when it leaves the mode.
    return true;
  }
  if (!bLongExpMode) {
    SendVendorCmd(0xA3);  // the 24 MHz input; the clock choice is kept
    bLongExpMode = true;
    DbgPrint("SetExp", "-----Enter long exp mode\n");
  }
  return true;
}

bool CCameraS130MM::SetGain(int gain, bool auto_gain) {
  bAutoGain = auto_gain;
  const int g = std::clamp(gain, 0, 100);
  const bool written = WriteSensorReg16(kGain, Ktr::Ktc130_Gain_Value(g, b16BitOutput));
  if (bAutoBL) {
    // A new gain shifts the black level: the calibration starts again.
    iBLCalElapsedMs = 0;
    bBLCalPending = true;
    SetBLOffset(true, StoredOffsets());
  }
  iGain = written ? g : 1;
  return written;
}

// Automatic hands the offsets to the sensor's own loop and leaves the stored ones alone. Manual
// writes and stores all four. The result reports the control register's write only.
bool CCameraS130MM::SetBLOffset(bool automatic, const Ktr::Ktc130_Offsets& offsets) {
  bAutoBL = automatic;
  bBLCalPending = automatic;
  if (automatic) return WriteSensorReg16(kBlackControl, 0x1498);
  const bool result = WriteSensorReg16(kBlackControl, 0x0499);
  WriteSensorReg16(0x60, Sign_Extended(offsets.ee));
  WriteSensorReg16(0x61, Sign_Extended(offsets.oo));
  WriteSensorReg16(0x63, Sign_Extended(offsets.eo));
  WriteSensorReg16(0x64, Sign_Extended(offsets.oe));
  byBL_EE = static_cast<uint8_t>(offsets.ee);
  byBL_OO = static_cast<uint8_t>(offsets.oo);
  byBL_EO = static_cast<uint8_t>(offsets.eo);
  byBL_OE = static_cast<uint8_t>(offsets.oe);
  return result;
}

bool CCameraS130MM::GetBLOffset(bool* automatic, Ktr::Ktc130_Offsets* offsets) {
  if (automatic) *automatic = bAutoBL;
  // Starting from the stored offsets means that a failed read keeps the old value for that offset
  // while the others are still read.
  Ktr::Ktc130_Offsets o = StoredOffsets();
  bool ok = true;
  const auto read = [&](uint16_t reg, int8_t* value, const char* error) {
    uint16_t v = 0;
    if (ReadSensorReg16(reg, &v)) {
      *value = static_cast<int8_t>(v & 0xFF);
    } else {
      DbgPrint("GetBLOffset", "%s", error);
      ok = false;
    }
  };
  read(0x60, &o.ee, "read ee error!\n");
  read(0x61, &o.oo, "read oo error!\n");
  read(0x63, &o.eo, "read eo error!\n");
  read(0x64, &o.oe, "read oe error!\n");
  if (offsets) *offsets = o;
  return ok;
}

bool CCameraS130MM::SetStartPos(int start_x, int start_y) {
  if (!StoreStart(start_x, start_y)) return true;
  // The window's origin lies at row 12 and column 20 of the sensor's addresses; Cam_SetResolution
  // must add the same margins.
  WriteSensorReg16(kRowStart, static_cast<uint16_t>(iStartY + 12));
  return WriteSensorReg16(kColumnStart, static_cast<uint16_t>(iStartX + 20));
}

bool CCameraS130MM::Cam_SetResolution() {
  if (!IsOpened()) return false;
  WriteSensorReg16(kRowStart, static_cast<uint16_t>(iStartY + 12));
  WriteSensorReg16(kColumnStart, static_cast<uint16_t>(iStartX + 20));
  // The size registers hold the count less one, in unbinned pixels: 512 rows at bin 2 are written
  // as 1023.
  WriteSensorReg16(kRows, static_cast<uint16_t>(iRoiHeight * iBin - 1));
  WriteSensorReg16(kColumns, static_cast<uint16_t>(iRoiWidth * iBin - 1));
  return WriteSensorReg16(kRestart, 1);
}

void CCameraS130MM::LongExposureWindowSteps() {
  WriteSensorReg16(kRestart, 1);
  WriteSensorReg16(kReadOptions, kReadNormal);
}

void CCameraS130MM::SetOutput16Bits(bool on) {
  b16BitOutput = on;
  if (on) {
    // 16-bit output runs at 24 MHz; the stored choice comes back with 8-bit output.
    SetCMOSClk(24);
    SleepMs(200);
    SendVendorCmd(0xAC);
  } else {
    SendVendorCmd(0xAB);
    SetCMOSClk(iBandwidthPerc == 1 ? 24 : 48);
    SleepMs(200);
  }
}

// ---- The worker's steps.

void CCameraS130MM::BeforeStreamStart() {
  WriteSensorReg16(kReadOptions, bLongExpMode ? kReadLong : kReadNormal);
}

void CCameraS130MM::CompanionPass(const std::atomic<bool>& running) {
  SleepMs(200);
  while (running.load()) {
    // Exposures of 100,000 us and more are left to AfterGoodFrame, which measures the frame
    // itself.
    if (!bLongExpMode && (bAutoExp || bAutoGain) && lExpTimeUs.load() < 100000) {
      std::unique_lock lock(csCamera, std::try_to_lock);
      if (lock) AutoExpGain(pImgBuf2.get());
    }
    // The 200 ms pause is cut into 10 ms steps so that a stop is noticed quickly.
    for (int k = 0; k < 20 && running.load(); ++k) SleepMs(10);
  }
  DbgPrint("SetGainExpFunc", "Thread SetGainExpFunc Exit!\n");
}

unsigned int CCameraS130MM::NormalTimeoutMs(int64_t exposure_us, int64_t frame_us) const {
  // The bulk time-out is one second longer (TimeoutMarginMs).
  if (exposure_us < frame_us) return static_cast<unsigned int>(frame_us / 1000 + 2);
  return static_cast<unsigned int>(exposure_us / 1000);
}

// Arms the sensor in its long read mode, holds the exposure between the start and stop commands
// for the time t, then reads the frame. The lock is released during the sleeps and the read, so
// callers can change settings meanwhile.
unsigned int CCameraS130MM::LongExposureFrame(const std::atomic<bool>& running, uint8_t* buffer, int length,
                                              int* received) {
  const int64_t t = lExpTimeUs.load();
  DbgPrint("WorkingFunc", "Begin long exp %d\n", static_cast<int>(t / 1000));
  {
    Ktr::Worker_Lock lock(csCamera, running);
    WriteSensorReg16(kExposureLines, 0x3000);
    WriteSensorReg16(kReadOptions, kReadLong);
    WriteSensorReg16(kRestart, 1);
  }
  SleepMs(100);
  {
    Ktr::Worker_Lock lock(csCamera, running);
    StartLongExpCmd();
  }
  SleepExposure(running, t, t / 500000);
  {
    Ktr::Worker_Lock lock(csCamera, running);
    StopLongExpCmd();
  }
  *received = ReadFrame(buffer, length, 3000);
  DbgPrint("WorkingFunc", "Long exp:Get one Frame %d\n", static_cast<int>(t / 1000));
  Ktr::Worker_Lock lock(csCamera, running);
  SetGain(iGain, bAutoGain);
  // The exposure is read again because it may have changed during the hold. Leaving needs at most
  // 16,382 lines and less than 10 s, slightly tighter than SetExp's limits for entering, so a
  // value right on the border stays in the mode.
  const int64_t now = lExpTimeUs.load();
  const int64_t lines = (int64_t{iFclk} * now + 180) / LineLength();
  if (lines <= 16382 && now < 10000000) {
    DbgPrint("WorkingFunc", "-----Exit long exp mode\n");
    // Undoes the 24 MHz input chosen by SetExp; the lines written below are counted at iFclk.
    SetCMOSClk(iFclk);
    WriteSensorReg16(kReadOptions, kReadNormal);
    WriteSensorReg16(kExposureLines, static_cast<uint16_t>(lines));
    bLongExpMode = false;
  }
  return 2000;
}

void CCameraS130MM::AfterGoodFrame(const std::atomic<bool>& running, const uint8_t* frame, unsigned int wait_ms,
                                   int64_t exposure_us, int64_t frame_us) {
  Ktr::Worker_Lock lock(csCamera, running);
  if (bAutoExp || bAutoGain) {
    if (frame_us > 99999 || exposure_us > 99999)
      AutoExpGain(frame);
    else  // the companion thread measures a copy of the last frame taken
      std::memcpy(pImgBuf2.get(), frame, static_cast<size_t>(CalcFrameSize()));
  }
  if (!bBLCalPending) return;
  // Adds up waiting time until it passes 800 ms: with waits of 100 ms, nine frames bring it to 900
  // and the tenth freezes the offsets.
  if (iBLCalElapsedMs <= 800) {
    iBLCalElapsedMs += static_cast<int>(wait_ms);
    return;
  }
  Ktr::Ktc130_Offsets read;
  GetBLOffset(nullptr, &read);
  DbgPrint("WorkingFunc", "Get BL EE:%d OO:%d EO %d OE:%d\n", read.ee, read.oo, read.eo, read.oe);
  const Ktr::Ktc130_Offsets frozen = Ktr::Ktc130_Frozen_Offsets(read);
  SetBLOffset(false, frozen);
  // Manual mode was needed only to write the frozen offsets. Setting the flag again lets the next
  // gain change recalibrate, while bBLCalPending stays false until then.
  bAutoBL = true;
  DbgPrint("WorkingFunc", "Set BL OO:%d OE %d d1 %d d2 %d\n", frozen.oo, frozen.oe, std::abs(read.oo - read.oe),
           std::abs(read.ee - read.eo));
}

void CCameraS130MM::OnBadHead(int& drop) {
  CountBadHead(drop, kRestart);
}

// Counts short frames through the caller's counter. Once it is past 30 the link is reset, a held
// exposure released by 0xAF and the sensor restarted in normal read mode, and counting begins
// anew.
void CCameraS130MM::OnShortFrame(int& drop, int received) {
  if (drop > 30) {
    DbgPrint("WorkingFunc", "drop more than 30, reset!\n");
    ResetDevice();
    SendVendorCmd(0xAF);
    SleepMs(200);
    WriteSensorReg16(kRestart, 1);
    WriteSensorReg16(kReadOptions, kReadNormal);
    drop = 0;
  } else {
    ++drop;
  }
  if (received > 0) {
    DbgPrint("WorkingFunc", "get len:0x%x drop:%d\n", static_cast<unsigned>(received), drop);
    ClearHalt(kEndpoint);
  }
}
