// The KTC035MM, KTC035MC and KTC030MC: 8-bit register addresses with 16-bit values, gain in
// an analog table then a digital one, software white balance with its block-statistics
// automatic step, and a short-lived auxiliary thread for the automatic steps.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/CCameraUsb2Sync.h"
#include "sdk/ktr/models/Ktr_Block_White_Balance.h"

namespace Ktr {

namespace {

constexpr std::array<uint16_t, 48> Analog_Table() {
  std::array<uint16_t, 48> t{};
  size_t i = 0;
  for (uint16_t v = 16; v <= 32; ++v) t[i++] = v;
  for (uint16_t v = 34; v <= 78; v = static_cast<uint16_t>(v + 2)) t[i++] = v;
  for (uint16_t v = 104; v <= 111; ++v) t[i++] = v;
  return t;
}

constexpr std::array<uint16_t, 12> Digital_Table() {
  std::array<uint16_t, 12> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint16_t>(0x4F4 + i);
  return t;
}

}  // namespace

const std::array<uint16_t, 48> kKtc035AnalogGains = Analog_Table();
const std::array<uint16_t, 12> kKtc035DigitalGains = Digital_Table();

int Ktc035_Gain_Position(int gain) {
  if (gain > 100) return 59;
  if (gain <= 0) return 0;
  const int p = static_cast<int>(std::trunc(gain * 60 / 100.0 + 0.5));
  return p <= 48 ? std::max(p - 1, 0) : 48 + (p - 49);
}

}  // namespace Ktr

namespace {

constexpr uint16_t kColumnStart = 1, kRowStart = 2, kHeight = 3, kWidth = 4, kBlanking = 5, kChipControl = 7;
constexpr uint16_t kExposureLines = 11, kRestart = 12, kAnalogGain = 0x35, kDigitalGain = 0x80;

}  // namespace

CCameraS035::CCameraS035(const Ktr::Model_Record& record)
    : CCameraUsb2Sync(Ktr::kUsb2OpenVersionLater, record), bIs030(record.iProductId == 0x030A) {
  iAutoMaxExpMs = bIs030 ? 4000 : 30000;
}

CCameraS035MC::CCameraS035MC() : CCameraS035(Ktr::kKtc035MCModel) { SetWB(iWB_R, iWB_B, bAutoWB); }

int CCameraS035::Blanking() const { return std::max(bIs030 ? 94 : 61, 660 - iBin * iRoiWidth); }

int64_t CCameraS035::SyncFrameTimeUs() const {
  return (int64_t{LineLength()} * (int64_t{iBin} * iRoiHeight + 45) + 4) / std::max(iFclk, 1);
}

bool CCameraS035::InitCamera() {
  if (!IsOpened()) return false;
  thrWorking.SetFunc(WorkerBody());
  thrTrigger.SetFunc(&EmptyTriggerFunc);
  InitBuffers();
  WriteSensorReg16(0xAF, 0);
  WriteSensorReg16(0x9A, 752);
  WriteSensorReg16(0xA0, 480);
  WriteSensorReg16(0x2C, 0);
  WriteSensorReg16(0x0D, 800);
  if (bIs030) WriteSensorReg16(0x70, 0);
  SetFlip(bFlipRow, bFlipColumn);
  GetFirmwareVer(&byFirmwareVer);
  SetGain(iGain, bAutoGain);
  SetExp(lExpTimeUs, bAutoExp);
  SetGamma(iGamma);
  if (bIs030) SetWB(iWB_R, iWB_B, bAutoWB);
  SetCMOSClk(iFclk);
  return true;
}

bool CCameraS035::SetExp(int64_t exposure_us, bool auto_exp) {
  bAutoExp = auto_exp;
  const int64_t t = std::clamp<int64_t>(exposure_us, 32, bIs030 ? 4000000 : 1000000000);
  lExpTimeUs = t;
  int64_t lines = (t * iFclk - 4) / LineLength();
  if (lines <= 0) lines = 1;
  iExpReg = static_cast<int>(std::min<int64_t>(lines, INT32_MAX));
  DbgPrint("SetExp", "set exp:0x%x mode:%d\n", static_cast<unsigned>(lines), bLongExpMode ? 1 : 0);
  if (lines <= 0x7FFF && t <= 10000000) {
    if (!bLongExpMode) return WriteSensorReg16(kExposureLines, static_cast<uint16_t>(lines));
    return true;
  }
  if (!bLongExpMode) {
    // The worker programs the long exposure.
    bLongExpMode = true;
    DbgPrint("SetExp", "-----Enter long exp mode\n");
  }
  return true;
}

bool CCameraS035::SetGain(int gain, bool auto_gain) {
  bAutoGain = auto_gain;
  const int position = Ktr::Ktc035_Gain_Position(gain);
  bool written = false;
  if (position < 48) {
    // Back to the analog table: the digital gain returns to unity first.
    if (iGainPosition >= 48) WriteSensorReg16(kDigitalGain, Ktr::kKtc035DigitalGains[0]);
    written = WriteSensorReg16(kAnalogGain, Ktr::kKtc035AnalogGains[static_cast<size_t>(position)]);
  } else {
    // Into the digital table: the analog gain goes to its top first.
    if (iGainPosition < 48) WriteSensorReg16(kAnalogGain, Ktr::kKtc035AnalogGains.back());
    written = WriteSensorReg16(kDigitalGain, Ktr::kKtc035DigitalGains[static_cast<size_t>(position - 48)]);
  }
  iGain = gain <= 0 ? 1 : std::min(gain, 100);
  iGainPosition = position;
  return written;
}

bool CCameraS035::SetWB(int red, int blue, bool auto_wb) {
  bAutoWB = auto_wb;
  if (!bIsColor) return true;
  const int top = bIs030 ? 99 : 100;
  iWB_R = std::clamp(red, 1, top);
  iWB_B = std::clamp(blue, 1, top);
  imgProc.BuildWBGainLUT(iWB_R, iWB_B);
  return true;
}

bool CCameraS035::SetFlip(bool rows, bool columns) {
  if (bLongExpMode) return false;
  bFlipRow = rows;
  bFlipColumn = columns;
  return true;
}

bool CCameraS035::SetStartPos(int start_x, int start_y) {
  if (!StoreStart(start_x, start_y)) return true;
  WriteSensorReg16(kRowStart, static_cast<uint16_t>(iStartY + 4));
  // The sensor counts columns from the other side.
  return WriteSensorReg16(kColumnStart, static_cast<uint16_t>(iMaxWidth - iStartX - iRoiWidth + 1));
}

bool CCameraS035::Cam_SetResolution() {
  if (!IsOpened()) return false;
  WriteSensorReg16(kRowStart, static_cast<uint16_t>(iStartY + 4));
  WriteSensorReg16(kColumnStart, static_cast<uint16_t>(iStartX + 1));
  WriteSensorReg16(kHeight, static_cast<uint16_t>(iRoiHeight * iBin));
  WriteSensorReg16(kWidth, static_cast<uint16_t>(iRoiWidth * iBin));
  WriteSensorReg16(kBlanking, static_cast<uint16_t>(std::max(bIs030 ? 94 : 61, 660 - iRoiWidth)));
  return WriteSensorReg16(kRestart, 1);
}

void CCameraS035::LongExposureWindowSteps() {
  WriteSensorReg16(kRestart, 1);
  WriteSensorReg16(kChipControl, 392);
}

void CCameraS035::SetOutput16Bits(bool on) {
  b16BitOutput = on;
  SendVendorCmd(on ? 0xAC : 0xAB);
}

void CCameraS035::AutoWB(const uint8_t* rgb) {
  const std::optional<Ktr::Block_WB_Settings> next =
      Ktr::Block_Auto_WB(rgb, iRoiWidth, iRoiHeight, iWB_R, iWB_B, bAutoExp || bAutoGain);
  if (next) SetWB(next->red, next->blue, bAutoWB);
}

void CCameraS035::AutoWBFromRaw(const uint8_t* raw) {
  if (b16BitOutput || !bIsColor) return;
  const int w = iBin * iRoiWidth, h = iBin * iRoiHeight;
  auto rgb = std::make_unique<uint8_t[]>(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  imgProc.ConvertFrame(raw, rgb.get(), w, h, CImgProc::kColour, false, false);
  if (bAutoWB) AutoWB(rgb.get());
}

// ---- The worker's steps.

void CCameraS035::CompanionPass(const std::atomic<bool>& running) {
  // One pass on the copy the worker made before starting it.
  std::unique_lock lock(csCamera, std::try_to_lock);
  if (!lock || !running.load()) return;
  AutoExpGain(pImgBuf2.get());
  if (bIsColor && bAutoWB) AutoWBFromRaw(pImgBuf2.get());
}

unsigned int CCameraS035::NormalTimeoutMs(int64_t exposure_us, int64_t frame_us) const {
  return static_cast<unsigned int>(exposure_us < frame_us ? frame_us / 1000 : exposure_us / 1000);
}

unsigned int CCameraS035::LongExposureFrame(const std::atomic<bool>& running, uint8_t* buffer, int length,
                                            int* received) {
  const int64_t t = lExpTimeUs.load();
  DbgPrint("WorkingFunc", "Begin long exp %d\n", static_cast<int>(t / 1000));
  const int gain_before = iGain;
  {
    Ktr::Worker_Lock lock(csCamera, running);
    WriteSensorReg16(kExposureLines, 0x6000);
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
  SleepMs(100);
  *received = ReadFrame(buffer, length, 3000);
  DbgPrint("WorkingFunc", "Long exp:Get one Frame %d\n", static_cast<int>(t / 1000));
  Ktr::Worker_Lock lock(csCamera, running);
  if (iGain != gain_before) SetGain(iGain, bAutoGain);
  const int64_t now = lExpTimeUs.load();
  const int64_t lines = (int64_t{iFclk} * now - 4) / LineLength();
  if (lines <= 32766 && now <= 9999999) {
    DbgPrint("WorkingFunc", "-----Exit long exp mode\n");
    WriteSensorReg16(kRestart, 1);
    WriteSensorReg16(kExposureLines, static_cast<uint16_t>(std::max<int64_t>(lines, 1)));
    bLongExpMode = false;
  }
  return 2000;
}

void CCameraS035::AfterGoodFrame(const std::atomic<bool>& running, const uint8_t* frame, unsigned int wait_ms,
                                 int64_t exposure_us, int64_t /*frame_us*/) {
  {
    Ktr::Worker_Lock lock(csCamera, running);
    if (!(bAutoExp || bAutoGain || (bIsColor && bAutoWB))) return;
    if (exposure_us > 500000) {
      AutoExpGain(frame);
      return;
    }
    if (++iFrameCount * static_cast<int64_t>(wait_ms) <= 200) return;
    iFrameCount = 0;
    // A pass still running keeps its frame; the next one measures a copy of this one.
    if (thrCompanion.IsRunning()) return;
    std::memcpy(pImgBuf2.get(), frame, static_cast<size_t>(CalcFrameSize()));
  }
  thrCompanion.Stop();  // the last pass has ended; its thread is joined
  thrCompanion.Start(static_cast<CCameraUsb2Sync*>(this));
}

void CCameraS035::OnBadHead(int& drop) {
  CountBadHead(drop, kRestart);
}

void CCameraS035::OnShortFrame(int& drop, int received) {
  if (drop > 20) {
    DbgPrint("WorkingFunc", "drop more than 20, reset!\n");
    SendVendorCmd(0xAF);
    WriteSensorReg16(kRestart, 1);
    WriteSensorReg16(kChipControl, 392);
    drop = 0;
  } else {
    ++drop;
  }
  if (received > 0) DbgPrint("WorkingFunc", "get len:0x%x drop:%d\n", static_cast<unsigned>(received), drop);
}
