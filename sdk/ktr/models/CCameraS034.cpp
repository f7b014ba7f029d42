// The KTC034MC: a sensor with its own controller (host commands, variables, a system state),
// packed gain codes, a line length the register takes at half its value, and a companion
// thread that applies exposure and gain while a capture runs.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/CCameraUsb2Sync.h"

namespace Ktr {

uint16_t Ktc034_Gain_Code(double f) {
  const auto code = [](int base, double value) { return static_cast<uint16_t>(base | static_cast<int>(value)); };
  if (f < 1) return 0x101F;
  if (f <= 2) return code(0x1000, f * 31.5);
  if (f <= 4) return code(0x2000, f * 15.75);
  if (f <= 8) return code(0x2040, f * 7.875);
  if (f <= 16) return code(0x2080, f * 3.9375);
  if (f <= 32) return code(0x20C0, f * 1.96875);
  if (f <= 64) return code(0x40C0, f - 1);
  return code(0x80C0, std::min(f, 128.0) * 0.5 - 1);
}

double Ktc034_Gain_Factor(int g) {
  if (g <= 16) return 1 + g / 16.0;
  if (g <= 32) return g / 8.0;
  if (g <= 48) return 4 + (g - 32) / 4.0;
  if (g <= 64) return 8 + (g - 48) / 2.0;
  if (g <= 80) return g - 48.0;
  return 32 + (g - 80) * 1.6;
}

namespace {

constexpr std::array<Register_Entry, kKtc034StartupRows> Ktc034_Startup_List() {
  std::array<Register_Entry, kKtc034StartupRows> t{};
  size_t i = 0;
  const auto add = [&](uint16_t reg, uint16_t value) { t[i++] = Register_Entry{reg, value, true}; };
  add(0x001A, 0x0026);
  add(kSleepRegister, 100);
  add(0x0040, 0x8101);
  // The window of the whole 728 x 512 array.
  add(0xC800, 0);
  add(0xC802, 0);
  add(0xC804, 0x01FF);
  add(0xC806, 0x02D7);
  // The controller's other variables are not known.
  while (i < t.size() - 1) t[i++] = Unknown_Entry(0);
  add(0x001E, 0x0302);
  return t;
}

}  // namespace

const std::array<Register_Entry, kKtc034StartupRows> kKtc034StartupList = Ktc034_Startup_List();

}  // namespace Ktr

namespace {

constexpr uint16_t kHostCommand = 0x0040;
constexpr uint16_t kExposureLines = 0x3012, kLineLength = 0x300C;
constexpr uint16_t kSlowLine = 4095;
constexpr int64_t kSlowFromUs = 600000;
// The controller registers that take 8-bit writes.
constexpr uint16_t kByteRegisters[] = {0xC86C, 0xC962, 0x9427, 0xC850, 0xC83D, 0xC83C, 0xC864, 0xC8FF};

uint16_t Variable_Address(int page, int offset) {
  return static_cast<uint16_t>(0x8000 | (page & 0x3F) << 10 | (offset & 0x3FF));
}

}  // namespace

CCameraS034MC::CCameraS034MC() : CCameraUsb2Sync(Ktr::kUsb2OpenKtc034Ktc130, Ktr::kKtc034MCModel) {}

int CCameraS034MC::HostCommand(uint16_t command) {
  WriteSensorReg16(kHostCommand, command);
  for (int k = 0; k < 100; ++k) {
    uint16_t v = 0x8000;
    if (ReadSensorReg16(kHostCommand, &v) && !(v & 0x8000)) return v;
  }
  return 6;
}

bool CCameraS034MC::WriteSensorVar16(int page, int offset, uint16_t value) {
  return WriteSensorReg16(Variable_Address(page, offset), value);
}

bool CCameraS034MC::ReadSensorVar16(int page, int offset, uint16_t* value) {
  return ReadSensorReg16(Variable_Address(page, offset), value);
}

int CCameraS034MC::SetSysState(int state) {
  WriteSensorVar16(31, 0, static_cast<uint16_t>(state << 8));
  return HostCommand(0x8100);
}

int CCameraS034MC::GetSysState(int* state) {
  const int result = HostCommand(0x8101);
  if (result == 0) {
    uint16_t v = 0;
    ReadSensorVar16(31, 0, &v);
    if (state) *state = v >> 8;
  }
  return result;
}

int CCameraS034MC::StartSysStreaming() {
  if (const int result = SetSysState(0x28); result != 0) return result;
  for (int k = 0; k < 100; ++k) {
    int state = 0;
    const int result = GetSysState(&state);
    if (result == 0) return state == 0x31 ? 0 : 12;
    if (result != 9) return result;  // 9: busy, asked again
  }
  return 6;
}

bool CCameraS034MC::InitCamera() {
  if (!IsOpened()) return false;
  thrWorking.SetFunc(WorkerBody());
  thrTrigger.SetFunc(&EmptyTriggerFunc);
  InitBuffers();
  iFclk = 48;
  SendVendorCmd(0xA4);
  SendVendorCmd(0xAB);
  for (const Ktr::Register_Entry& e : Ktr::kKtc034StartupList) {
    if (!e.bKnown) continue;
    if (e.usRegister == Ktr::kSleepRegister) {
      SleepMs(e.usValue);
    } else if (e.usRegister == kHostCommand) {
      HostCommand(e.usValue);
    } else if (std::find(std::begin(kByteRegisters), std::end(kByteRegisters), e.usRegister) !=
               std::end(kByteRegisters)) {
      WriteSensorReg8(e.usRegister, e.usValue & 0xFF);
    } else {
      WriteSensorReg16(e.usRegister, e.usValue);
    }
  }
  StartSysStreaming();
  SetFlip(bFlipRow, bFlipColumn);
  SetGain(iGain, bAutoGain);
  SetGamma(iGamma);
  SetWB(iWB_R, iWB_B, bAutoWB);
  SetOffset(iOffset);
  SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
  WriteSensorReg16(0x3040, 0x41);
  return true;
}

bool CCameraS034MC::SetCMOSClk(int clock) {
  if (clock == 48) SendVendorCmd(0xA4);
  if (clock == 24) SendVendorCmd(0xA3);
  iFclk = clock;
  return true;
}

int64_t CCameraS034MC::SyncFrameTimeUs() const {
  return ((int64_t{iBin} * iRoiHeight + 29) * usHMAX - 210) / std::max(iFclk, 1);
}

bool CCameraS034MC::SetFPSPerc(int percent, bool auto_bandwidth) {
  if (lExpTimeUs.load() >= kSlowFromUs) return false;
  int p = std::clamp(percent, 50, 100);
  if (auto_bandwidth && !bAutoBandwidth) p = 80;
  iBandwidthPerc = p;
  bAutoBandwidth = false;  // the model has no automatic bandwidth
  const double B = static_cast<double>(iRoiWidth) * iRoiHeight * iBin * iBin * (b16BitOutput ? 2 : 1);
  const int R = iRoiHeight * iBin;
  int L = static_cast<int>((B * iFclk * 100 / 35.5 / p + 210) / (R + 29));
  if (L <= iRoiWidth * iBin + 209) L = iRoiWidth * iBin + 210;
  usHMAX = static_cast<uint16_t>(std::min(L, 0xFFFF));
  WriteSensorReg16(kLineLength, static_cast<uint16_t>(usHMAX / 2));
  const double fps = static_cast<double>(iFclk) * 1e6 / (static_cast<double>(R + 29) * usHMAX - 210);
  DbgPrint("SetFPSPerc", "clk:%d fps:%2.2f size:%2.2f  value:%d pkg:%x \n", iFclk, fps, B * fps / 1e6, p,
           static_cast<unsigned>(usHMAX));
  const int64_t lines = std::clamp<int64_t>((int64_t{iFclk} * lExpTimeUs.load() - 29) / usHMAX, 1, 0xFFFF);
  iExpReg = static_cast<int>(lines);
  WriteSensorReg16(kExposureLines, static_cast<uint16_t>(lines));
  return true;
}

bool CCameraS034MC::SetExp(int64_t exposure_us, bool auto_exp) {
  bAutoExp = auto_exp;
  lExpTimeUs = std::clamp<int64_t>(exposure_us, 64, 60000000);
  if (IsCapturing()) return true;  // the companion thread applies it
  ApplyExposure();
  return true;
}

void CCameraS034MC::ApplyExposure() {
  const int64_t t = lExpTimeUs.load();
  if ((t == lAppliedExpUs && IsCapturing()) || bLongExpMode) return;
  if (t > kSlowFromUs - 1 && usHMAX != kSlowLine) {
    DbgPrint("SetExp", "exp > 600ms Set slowest speed\n");
    SetCMOSClk(24);
    usSavedHMAX = usHMAX;
    usHMAX = kSlowLine;
    WriteSensorReg16(kLineLength, static_cast<uint16_t>(usHMAX / 2));
  } else if (t <= kSlowFromUs - 1 && usHMAX == kSlowLine) {
    DbgPrint("SetExp", "exp < 500ms recover speed\n");
    SetCMOSClk(48);
    SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
    usHMAX = usSavedHMAX;
    WriteSensorReg16(kLineLength, static_cast<uint16_t>(usHMAX / 2));
  }
  int64_t lines = (t * iFclk - 29) / std::max<uint16_t>(usHMAX, 1);
  if (lines <= 0) lines = 1;
  iExpReg = static_cast<int>(std::min<int64_t>(lines, INT32_MAX));
  DbgPrint("SetExp", "set exp:0x%x mode:%d timeus:%d\n", static_cast<unsigned>(lines), bLongExpMode ? 1 : 0,
           static_cast<int>(t));
  if (lines <= 0xFFFF && t <= 60000000) {
    WriteSensorReg16(kExposureLines, static_cast<uint16_t>(lines));
  } else if (!bLongExpMode) {
    WriteSensorReg16(kExposureLines, 0x2FFF);
    bLongExpMode = true;
    SleepMs(100);
    DbgPrint("SetExp", "-----Enter long exp mode\n");
  }
  lAppliedExpUs = t;
}

bool CCameraS034MC::SetGain(int gain, bool auto_gain) {
  bAutoGain = auto_gain;
  iGain = std::clamp(gain, 0, 100);
  if (IsCapturing()) return true;  // the companion thread applies it
  ApplyGain();
  return true;
}

void CCameraS034MC::ApplyGain() {
  const int g = iGain;
  if (g == iAppliedGain && !bLongExpMode && IsCapturing()) return;
  const double f = Ktr::Ktc034_Gain_Factor(g);
  WriteSensorReg16(0x3056, Ktr::Ktc034_Gain_Code(f));
  WriteSensorReg16(0x305C, Ktr::Ktc034_Gain_Code(f));
  WriteSensorReg16(0x305A, Ktr::Ktc034_Gain_Code(iWB_R * 0.02 * f));
  WriteSensorReg16(0x3058, Ktr::Ktc034_Gain_Code(iWB_B * 0.02 * f));
  DbgPrint("SetGain", "Gain red:%f green:%f blue:%f\n", iWB_R * 0.02 * f, f, iWB_B * 0.02 * f);
  iAppliedGain = g;
}

bool CCameraS034MC::SetWB(int red, int blue, bool auto_wb) {
  bAutoWB = auto_wb;
  return SetRGBBalance(red, blue);
}

bool CCameraS034MC::SetRGBBalance(int red, int blue) {
  iWB_R = std::clamp(red, 1, 100);
  iWB_B = std::clamp(blue, 1, 100);
  const double f = Ktr::Ktc034_Gain_Factor(iGain);
  WriteSensorReg16(0x305A, Ktr::Ktc034_Gain_Code(iWB_R * 0.02 * f));
  const bool result = WriteSensorReg16(0x3058, Ktr::Ktc034_Gain_Code(iWB_B * 0.02 * f));
  DbgPrint("SetRGBBalance", "Gain red:%f blue:%f Gain blue:%f\n", iWB_R * 0.02 * f, f, iWB_B * 0.02 * f);
  return result;
}

bool CCameraS034MC::SetOffset(int offset) {
  iOffset = std::clamp(offset, 0, 20);
  return WriteSensorReg16(0x301E, static_cast<uint16_t>(iOffset << 4));
}

bool CCameraS034MC::SetFlip(bool rows, bool columns) {
  if (bLongExpMode) return false;
  bFlipRow = rows;
  bFlipColumn = columns;
  return true;
}

void CCameraS034MC::WriteWindow() {
  WriteSensorReg16(0x3002, static_cast<uint16_t>(iStartY));
  WriteSensorReg16(0x3004, static_cast<uint16_t>(iStartX));
  WriteSensorReg16(0x3006, static_cast<uint16_t>(iStartY + iRoiHeight * iBin - 1));
  WriteSensorReg16(0x3008, static_cast<uint16_t>(iStartX + iRoiWidth * iBin - 1));
}

bool CCameraS034MC::SetStartPos(int start_x, int start_y) {
  if (!StoreStart(start_x, start_y)) return true;
  const bool streaming = IsCapturing();
  if (streaming) SendVendorCmd(0xAA);
  WriteWindow();
  if (streaming) SendVendorCmd(0xA9);
  return true;
}

bool CCameraS034MC::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  if (!IsOpened()) return false;
  const bool streaming = IsCapturing();
  if (streaming) SendVendorCmd(0xAA);
  WriteSensorReg16(0x300A, static_cast<uint16_t>(iRoiHeight * iBin + 29));
  WriteWindow();
  if (streaming) SendVendorCmd(0xA9);
  SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
  SetExp(lExpTimeUs, bAutoExp);
  return true;
}


void CCameraS034MC::SetOutput16Bits(bool on) {
  b16BitOutput = on;
  if (on) {
    SleepMs(200);
    SendVendorCmd(0xAC);
  } else {
    SendVendorCmd(0xAB);
  }
}

// ---- The worker's steps.

void CCameraS034MC::WorkerBegin() { SendVendorCmd(0xAA); }

// The sensor controller settles before the stream starts.
void CCameraS034MC::BeforeStreamStart() { SleepMs(100); }

void CCameraS034MC::CompanionPass(const std::atomic<bool>& running) {
  SleepMs(200);
  while (running.load()) {
    {
      Ktr::Worker_Lock lock(csCamera, running);
      if (!bLongExpMode) {
        if ((bAutoExp || bAutoGain) && lExpTimeUs.load() < kSlowFromUs) AutoExpGain(pImgBuf2.get());
        if (bAutoWB) RunAutoWB(pImgBuf2.get());
        ApplyExposure();
        ApplyGain();
      }
    }
    for (int k = 0; k < 20 && running.load(); ++k) SleepMs(10);
  }
  DbgPrint("SetGainExpFunc", "Thread SetGainExpFunc Exit!\n");
}

unsigned int CCameraS034MC::NormalTimeoutMs(int64_t exposure_us, int64_t frame_us) const {
  if (exposure_us < frame_us) return static_cast<unsigned int>(frame_us / 1000 + 5);
  return static_cast<unsigned int>(exposure_us / 1000 + 1000);
}

unsigned int CCameraS034MC::LongExposureFrame(const std::atomic<bool>& running, uint8_t* buffer, int length,
                                              int* received) {
  const int64_t t = lExpTimeUs.load();
  DbgPrint("WorkingFunc", "Begin long exp %d\n", static_cast<int>(t / 1000));
  {
    Ktr::Worker_Lock lock(csCamera, running);
    WriteSensorReg16(kExposureLines, 0x2FFF);
  }
  SleepMs(200);
  unsigned int U = 0;
  {
    Ktr::Worker_Lock lock(csCamera, running);
    StartLongExpCmd();
    U = static_cast<unsigned int>((int64_t{usHMAX} * 0x2FFF + 29) / std::max(iFclk, 1) / 1000);
  }
  DbgPrint("WorkingFunc", "wait:%ld\n", static_cast<long>(U));
  SleepExposure(running, t, std::max<int64_t>(t / 500000 - U / 500, 0));
  {
    Ktr::Worker_Lock lock(csCamera, running);
    StopLongExpCmd();
  }
  if (!running.load()) return U + 1000;
  *received = ReadFrame(buffer, length, U + 1000);
  DbgPrint("WorkingFunc", "Long exp:Get one Frame %d\n", static_cast<int>(t / 1000));
  Ktr::Worker_Lock lock(csCamera, running);
  ApplyGain();
  const int64_t now = lExpTimeUs.load();
  const int64_t lines = (int64_t{iFclk} * now - 29) / std::max<uint16_t>(usHMAX, 1);
  if (lines <= 0xFFFE && now < 60000000) {
    DbgPrint("WorkingFunc", "-----Exit long exp mode\n");
    SendVendorCmd(0xAF);
    SleepMs(100);
    WriteSensorReg16(kExposureLines, static_cast<uint16_t>(std::max<int64_t>(lines, 1)));
    bLongExpMode = false;
    lAppliedExpUs = -1;
    ApplyExposure();
    SendVendorCmd(0xA9);
  }
  return U + 1000;
}

void CCameraS034MC::AfterGoodFrame(const std::atomic<bool>& running, const uint8_t* frame, unsigned int /*wait_ms*/,
                                   int64_t exposure_us, int64_t frame_us) {
  Ktr::Worker_Lock lock(csCamera, running);
  if (!(bAutoExp || bAutoGain || bAutoWB)) return;
  if (frame_us > 99999 || exposure_us > 99999) {
    if (bAutoExp || bAutoGain) AutoExpGain(frame);
    if (bAutoWB) RunAutoWB(frame);
    return;
  }
  // The companion thread measures a copy of the last frame taken.
  std::memcpy(pImgBuf2.get(), frame, static_cast<size_t>(CalcFrameSize()));
}

void CCameraS034MC::OnBadHead(int& drop) {
  if (++drop > 50) {
    DbgPrint("WorkingFunc", "bad frame more than 50, reset!\n");
    WriteSensorReg16(kLineLength, static_cast<uint16_t>((usHMAX + 30) / 2));
    ResetDevice();
    SendVendorCmd(0xA9);
    drop = 0;
  }
}

void CCameraS034MC::OnShortFrame(int& drop, int received) {
  if (drop > 50) {
    DbgPrint("WorkingFunc", "DropCount more than 50, reset!\n");
    ResetDevice();
    SendVendorCmd(0xAF);
    SendVendorCmd(0xA9);
    SleepMs(200);
    drop = 0;
  } else if (++drop == 3) {
    DbgPrint("WorkingFunc", "try lowing pkg!!\n");
    WriteSensorReg16(kLineLength, static_cast<uint16_t>((usHMAX + 30) / 2));
    ClearHalt(kEndpoint);
  }
  if (received > 0)
    DbgPrint("WorkingFunc", "get len:0x%x drop:%d reset! frametime:%d waittime:%d\n", static_cast<unsigned>(received),
             drop, static_cast<int>(SyncFrameTimeUs()), 0);
}
