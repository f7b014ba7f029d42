// The USB2-generation RUR120 pair: record, start-up list, clock and PLL, bandwidth, window,
// temperature and the capture worker on endpoint 0x82.

#include "sdk/ktr/models/CCameraS120Usb2.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Ktr {

// Builds the records of the two USB2 RUR120 cameras and drives the sensor behind them. InitCamera
// starts the sensor from its register list and applies the stored settings; SetResolution later
// repeats the timing part. That part has a fixed order: ChooseCMOSClk sets iFclk, SetFPSPerc
// derives the line length usHMAX from it, and the exposure in rows follows from both.
// RunUsb2Worker reads frames into pImgBuf3, checks their head word and puts whole ones into
// pCirBuff, with csCamera guarding what it shares with callers.
Model_Record Rur120_Usb2_Record(const char* class_name, int product_id, const char* name, const char* key,
                                bool colour) {
  Model_Record s = Rur120_Record(class_name, product_id, name, key, false, colour);
  s.iBayerPattern = colour ? KTC_BAYER_GR : KTC_BAYER_RG;
  s.fElecPerADU = 3.712f;
  s.Ranges.iExpDefault = 33000;
  s.lExposureUs = 33000;
  s.iBandwidthPerc = 80;
  s.iBandwidthUSB3 = 80;
  s.iCMOSClk = 50;
  s.bHasOverCLK = false;
  s.bLogsDestructor = true;
  s.iHeadMarkerBytes = 8;
  s.bTailMarker = false;
  s.bGamma16Packed = true;
  return s;
}

const Model_Record kRur120MCUsb2Model = Rur120_Usb2_Record("CCameraS120MC", 0x120B, "KTR RUR120MC", "RUR120MC", true);
const Model_Record kRur120MMUsb2Model = Rur120_Usb2_Record("CCameraS120MM", 0x120A, "KTR RUR120MM", "RUR120MM", false);

namespace {

constexpr std::array<Register_Entry, 118> Rur120_Usb2_Startup_List() {
  std::array<Register_Entry, 118> t{};
  size_t i = 0;
  const auto add = [&](uint16_t reg, uint16_t value) { t[i++] = Register_Entry{reg, value, true}; };
  add(0x301A, 0x0001);  // reset
  add(kSleepRegister, 100);
  // The sequencer program: none of its 80 words is known.
  add(0x3088, 0x8000);
  // These 80 rows and the 0x3088 row before them are the 81 that StartSensor cuts out by position,
  // so a row added or removed up to here must be matched in kRur120Usb2SequencerFirst or
  // kRur120Usb2SequencerRows.
  for (size_t k = 0; k < 80; ++k) t[i++] = Unknown_Entry(0x3086);
  add(0x309E, 0x0000);
  add(0x301A, 0x10D8);
  add(0x3082, 0x0029);
  add(0x301E, 0x0000);
  // The analog settings: their values are not known.
  for (const uint16_t reg : {0x3EDA, 0x3EDE, 0x3ED8, 0x3EE2, 0x3EE0, 0x3EDC, 0x3044, 0x3EE6, 0x3EE4, 0x3ED6,
                             0x30E4, 0x30E2, 0x30E0, 0x30E6, 0x30E8})
    t[i++] = Unknown_Entry(reg);
  add(0x30B0, 0x5300);
  add(0x30D4, 0xE007);
  add(0x30BA, 0x0008);
  // A short stream settles the sensor.
  add(0x301A, 0x10DC);
  add(kSleepRegister, 250);
  add(0x301A, 0x10D8);
  add(0x3012, 10);
  // The four PLL rows equal the 50 MHz row of kRur120PllTable.
  add(0x302C, 1);
  add(0x302A, 8);
  add(0x302E, 3);
  add(0x3030, 25);
  add(0x30B0, 0x1300);
  add(0x3064, 0x1802);
  add(0x31E0, 0x0003);
  add(0x30B4, 0x0011);
  add(0x3100, 0x0000);
  // The rows add up as 2 + 81 + 4 + 15 + 3 + 3 + 10 = 118; a shorter list would leave zeroed
  // entries at its end.
  if (i != t.size()) throw "the start-up list has the wrong length";
  return t;
}

}  // namespace

const std::array<Register_Entry, 118> kRur120Usb2StartupList = Rur120_Usb2_Startup_List();

// Each row gives clock = 48 * multiplier / (pre * system * pixel) on the 48 MHz input: for 50, 48
// * 25 / (3 * 1 * 8) = 50. The clock column is a rounded key, since row 62 really yields 63 and
// row 55 yields 55.2.
const std::array<Rur120_Pll, 11> kRur120PllTable = {{
    {6, 16, 4, 2, 16},
    {25, 2, 8, 3, 25},
    {27, 2, 10, 2, 23},
    {31, 2, 8, 6, 63},
    {33, 2, 8, 6, 66},
    {40, 2, 8, 3, 40},
    {50, 1, 8, 3, 25},
    {55, 1, 10, 2, 23},
    {62, 1, 8, 6, 63},
    {66, 1, 8, 6, 66},
    {80, 1, 8, 6, 80},
}};

// Wider rows get a slower clock, and 16-bit output halves it because each pixel takes two bytes:
// 1280 columns give 50, or 25 at 16 bits. The tests must stay in descending order, and each result
// needs its row in kRur120PllTable.
int Rur120_Usb2_Clock(int columns, bool output_16bit) {
  const int D = output_16bit ? 2 : 1;
  if (columns > 1024) return 50 / D;
  if (columns > 960) return 62 / D;
  if (columns > 800) return 66 / D;
  if (columns > 480) return 80 / D;
  // At 16 bits, 321 to 480 columns get 50 rather than half of 80; 320 or fewer get 80 at either
  // depth.
  if (columns > 320 && output_16bit) return 50;
  return 80;
}

}  // namespace Ktr

namespace {

constexpr uint16_t kUsb2LongRows = 0x2FFF;
// Blanking rows added to the window's rows. SetFPSPerc's timing and the frame length written by
// SetResolution must use the same count, or the computed rate no longer matches the sensor.
constexpr int kBlankRows = 26;

uint16_t Low16(int64_t value) { return static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFF); }

}  // namespace

CCameraS120Usb2::CCameraS120Usb2(const Ktr::Model_Record& record)
    : CCameraUsb2<CCameraRur120>(Ktr::kUsb2OpenRur120, record) {
  // SetCMOSClk computes its wait in long exposure mode from the same constant, so the two must
  // stay equal.
  usLongExposureRows = kUsb2LongRows;
  // A saved exposure is not taken: the camera starts at its default.
  lExpTimeUs = 33000;
}

// Sends the list in three parts: rows 0 and 1, the 81 sequencer rows through the port upload, then
// rows 83 to 117. The reset has to come first and the PLL and exposure rows last.
void CCameraS120Usb2::StartSensor() {
  const auto write = [this](uint16_t reg, uint16_t value) { return WriteSensorReg16(reg, value); };
  const std::span<const Ktr::Register_Entry> list(Ktr::kRur120Usb2StartupList);
  Ktr::Write_Register_List(list.first(Ktr::kRur120Usb2SequencerFirst), write);
  Ktr::Upload_Through_Port(list.subspan(Ktr::kRur120Usb2SequencerFirst, Ktr::kRur120Usb2SequencerRows), "InitCamera",
                           write);
  Ktr::Write_Register_List(list.subspan(Ktr::kRur120Usb2SequencerFirst + Ktr::kRur120Usb2SequencerRows), write);
}

bool CCameraS120Usb2::InitCamera() {
  if (!IsOpened()) return false;
  thrWorking.SetFunc(WorkerBody());
  thrTrigger.SetFunc(&EmptyTriggerFunc);
  InitBuffers();
  SendVendorCmd(0xA4);  // 48 MHz sensor input
  // This is the input clock, a placeholder until ChooseCMOSClk stores the PLL's clock. It must
  // differ from kSlowClock, or SetCMOSClk would first run its steps for leaving the slow input.
  iFclk = 48;
  // Starts in 8-bit output whatever b16BitOutput says; the worker sends 0xAC when it begins if the
  // flag is set.
  SendVendorCmd(0xAB);
  SendVendorCmd(0xAA);
  StartSensor();
  GetSensorTempInside();
  SetGamma(iGamma);
  SetWB(iWB_R, iWB_B, bAutoWB);
  SetOffset(iOffset);
  if (bAutoBandwidth) iBandwidthPerc = 80;
  // Clock, line length and exposure go in this order because each is computed from the one before.
  // ChooseCMOSClk does all three itself but returns early above kFastExposureUs, so the later
  // calls still have to follow.
  ChooseCMOSClk();
  SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
  SetGain(iGain, bAutoGain);
  SetExp(lExpTimeUs, bAutoExp);
  return true;
}

// Has two paths. kSlowClock switches the sensor to the 24 MHz input and leaves the PLL registers
// alone; another clock goes through the PLL table, with the stream halted while the dividers
// change.
bool CCameraS120Usb2::SetCMOSClk(int clock) {
  if (!IsOpened()) return false;
  DbgPrint("SetCMOSClk", "set clk %d M!\n", clock);
  if (clock == kSlowClock) {
    uint16_t mode = 0;
    ReadSensorReg16(kClockMode, &mode);
    WriteSensorReg16(kStreamControl, kStreamOff);
    SleepMs(200);
    // Setting these bits is undone on the way back to a fast clock: a mode of 0x1300 becomes
    // 0x5300 here, and (0x5300 & 0x0FFF) | 0x1000 gives 0x1300 again.
    WriteSensorReg16(kClockMode, static_cast<uint16_t>(mode | 0x5300));
    WriteSensorReg16(kStreamControl, kStreamOn);
    SendVendorCmd(0xA3);  // 24 MHz sensor input
    iFclk = kSlowClock;
    return true;
  }
  if (iFclk == kSlowClock) {
    SendVendorCmd(0xA4);
    uint16_t mode = 0;
    ReadSensorReg16(kClockMode, &mode);
    WriteSensorReg16(kClockMode, static_cast<uint16_t>((mode & 0x0FFF) | 0x1000));
  }
  const int64_t clocks = int64_t{clock} * lExpTimeUs.load() - 26;
  // Exposure rows for the coming clock. The first max keeps a very short exposure from going
  // negative after the 26 clocks are taken off, the second avoids dividing by a line length of
  // zero.
  WriteSensorReg16(kExposureRows, Low16(std::max<int64_t>(clocks, 0) / std::max<uint16_t>(usHMAX, 1)));
  WriteSensorReg16(kStreamControl, kClockChange);
  if (bLongExpMode) {
    // Waits out a frame of 0x2FFF rows at 24,000 clocks per millisecond: a line of 1390 clocks
    // gives 17,078,956 / 24,000 = 711 ms.
    const unsigned int ms = (static_cast<unsigned int>(usHMAX) * kUsb2LongRows + 26u) / 24000u;
    DbgPrint("SetCMOSClk", "set clk from long exp, sleep %dms!\n", static_cast<int>(ms));
    SleepMs(ms);
  } else {
    // Microseconds over 500 is twice the exposure in milliseconds, so 33,000 us waits 66 ms before
    // the dividers change.
    SleepMs(static_cast<unsigned int>(lExpTimeUs.load() / 500));
  }
  const auto pll = std::find_if(Ktr::kRur120PllTable.begin(), Ktr::kRur120PllTable.end(),
                                [clock](const Ktr::Rur120_Pll& p) { return p.clock == clock; });
  if (pll == Ktr::kRur120PllTable.end()) {
    DbgPrint("SetCMOSClk", "set clk %d error!\n", clock);
  } else {
    WriteSensorReg16(0x302C, pll->system_divider);
    WriteSensorReg16(0x302A, pll->pixel_divider);
    // Doubling the pre-divider halves the clock outside high speed, which is why iFclk is halved
    // below. The two must change together, since line length and exposure are computed from iFclk.
    WriteSensorReg16(0x302E, static_cast<uint16_t>(pll->pre_divider * (bHighSpeed ? 1 : 2)));
    WriteSensorReg16(0x3030, pll->multiplier);
  }
  SleepMs(10);
  WriteSensorReg16(kStreamControl, kStreamOn);
  iFclk = bHighSpeed ? clock : clock / 2;
  return true;
}

void CCameraS120Usb2::ChooseCMOSClk() {
  if (lExpTimeUs.load() > kFastExposureUs) return;
  // Binning does not shorten the sensor's row: a width of 640 at bin 2 counts as 1280 columns.
  SetCMOSClk(Ktr::Rur120_Usb2_Clock(iBin * iRoiWidth, b16BitOutput));
  SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
  SetExp(lExpTimeUs, bAutoExp);
}

// Turns a share of the link into a line length: the lower the percentage, the longer the line and
// the slower the data. The exposure rows are then recomputed, because their duration changes with
// the line.
bool CCameraS120Usb2::SetFPSPerc(int percent, bool auto_bandwidth) {
  int p = std::clamp(percent, 40, 100);
  // Only switching from manual to automatic goes back to 80. While automatic is already on, the
  // given percentage stands, which lets the worker step it down.
  if (auto_bandwidth && !bAutoBandwidth) p = 80;
  iBandwidthPerc = p;
  bAutoBandwidth = auto_bandwidth;
  const uint64_t R = static_cast<uint64_t>(iBin) * static_cast<uint64_t>(iRoiHeight);
  const uint64_t B = static_cast<uint64_t>(iRoiWidth) * static_cast<uint64_t>(iRoiHeight) *
                     static_cast<uint64_t>(iBin * iBin) * (b16BitOutput ? 2u : 1u);
  const uint64_t clock = static_cast<uint64_t>(std::max(iFclk, 1));
  // The line length at which a frame moves 42 MB/s.
  const uint64_t base = (B * clock / 42 + 358) / (R + kBlankRows);
  // By now the percentage and the automatic flag are stored, but the line length stays as it was
  // for such exposures.
  if (lExpTimeUs.load() > 100000) return false;
  // The line never falls below 1390 clocks, reached at 100 percent, so the division by usHMAX
  // below cannot be by zero. 0x2FFF caps it from above.
  usHMAX = static_cast<uint16_t>(std::min<uint64_t>(0x2FFF, (base < 1390 ? 139000 : base * 100) / static_cast<uint64_t>(p)));
  WriteLineLength();
  const int64_t lines = std::clamp<int64_t>((int64_t{iFclk} * lExpTimeUs.load() - 26) / usHMAX, 1, 0xFFFF);
  iExpReg = static_cast<int>(lines);
  WriteSensorReg16(kExposureRows, static_cast<uint16_t>(lines));
  const double fps = static_cast<double>(iFclk) * 1e6 / static_cast<double>((R + kBlankRows) * usHMAX - 358);
  DbgPrint("SetFPSPerc", "clk:%d fps:%2.2f size:%2.2f  value:%d pkg:%x, regExp:%x \n", iFclk, fps,
           static_cast<double>(B) * fps / 1e6, p, static_cast<unsigned>(usHMAX), static_cast<unsigned>(lines));
  return true;
}

bool CCameraS120Usb2::SetResolution(int width, int height, int bin, int image_type) {
  if (!WindowAllowed(width, height, bin, image_type, true)) return false;
  const bool wide = image_type == 3 || image_type == 4;
  // The new window and bin are stored first because the calls after them read those members.
  // SetOutput16Bits must precede ChooseCMOSClk, whose choice depends on the depth.
  RestartingWhenResized(ReadoutBytes(width, height, bin, wide), [&] {
    iRoiHeight = height;
    iRoiWidth = width;
    iOutputMode = image_type;
    iBin = bin;
    // Centres the window in sensor pixels: with an iMaxWidth of 1280, 640 columns at bin 1 start
    // at 320.
    SetStartPos((iMaxWidth - width * bin) / 2, (iMaxHeight - height * bin) / 2);
    SetOutput16Bits(wide);
    ChooseCMOSClk();
    SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
    WriteSensorReg16(kFrameLength, static_cast<uint16_t>(height * bin + kBlankRows));
  });
  return true;
}

void CCameraS120Usb2::SetOutput16Bits(bool on) {
  b16BitOutput = on;
  SendVendorCmd(on ? 0xAC : 0xAB);
}

// Draws a line through the two calibration points. Readings of 470 at 70 degrees and 450 at 55
// give a slope of 0.75, so a raw 430 is 55 - 20 * 0.75 = 40. A failed or zero reading returns the
// last temperature, which is 0 before the first good one.
float CCameraS120Usb2::GetSensorTempInside() {
  if (usTempCal70 == 0) ReadSensorReg16(0x30C6, &usTempCal70);
  if (usTempCal55 == 0) ReadSensorReg16(0x30C8, &usTempCal55);
  uint16_t raw = 0;
  if (!ReadSensorReg16(kTemperature, &raw) || raw == 0) {
    fTemperature = fLastTemp;
    return fTemperature;
  }
  float t = static_cast<float>(raw) * 0.75f - 280.0f;
  // Equal readings give no slope: the fallback formula stands.
  if (usTempCal70 != usTempCal55) {
    const float slope = 15.0f / (static_cast<float>(usTempCal70) - static_cast<float>(usTempCal55));
    // A slope from 0.5 to 1 means calibration readings 15 to 30 counts apart; outside that the
    // fallback formula is used.
    if (slope >= 0.5f && slope <= 1.0f) t = 55.0f + (static_cast<float>(raw) - static_cast<float>(usTempCal55)) * slope;
  }
  fLastTemp = t;
  fTemperature = t;
  return t;
}

// ---- The capture worker.

void CCameraS120Usb2::Usb2WorkingFunc(std::atomic<bool>* running, void* camera) {
  // The pointer is turned back into CCameraBase first and only then into the derived class, so
  // that the compiler can adjust the address if the base does not sit at its start.
  static_cast<CCameraS120Usb2*>(static_cast<CCameraBase*>(camera))->RunUsb2Worker(running);
}

// Runs one capture from start to end: it restarts the link and the stream, loops over frames until
// a stop or a finished snap, then shuts both down and publishes the status. The snap flag is read
// once, so a later change does not affect a running capture.
void CCameraS120Usb2::RunUsb2Worker(std::atomic<bool>* running) {
  CriticalSection& camera_lock = csCamera;
  const bool snap = bSnapMode;
  uint8_t* received = pImgBuf3.get();
  int S = 0;
  {
    Ktr::Worker_Lock lock(camera_lock, *running);
    if (!bBandwidthTrackedSet) {
      bBandwidthTracked = bAutoBandwidth;
      bBandwidthTrackedSet = true;
    }
    ResetDevice();
    SleepMs(20);
    SendVendorCmd(0xAA);
    WriteSensorReg16(kStreamControl, kStreamOff);
    DbgPrint("WorkingFunc", "working thread begin!\n");
    S = CalcFrameSize();
    iDroppedFrames = 0;
    pCirBuff->ResetCirBuff();
    if (!snap) {
      iAutoMinFrameUs = 100000;
      iFrameTimeUs = static_cast<int>(FrameTimeUs());
      StartSetGainExpThr();
    }
    StopLongExpCmd();
    SendVendorCmd(0xA9);
    if (b16BitOutput) SendVendorCmd(0xAC);
    WriteSensorReg16(kStreamControl, kStreamOn);
    ClearHalt(kEndpoint);
  }
  // Transfers per frame, rounded up: 1,228,800 bytes take 4, one byte more takes 5.
  const int X = (S + kTransferBytes - 1) / kTransferBytes;
  initAsyncXfer(S, X, kTransferBytes, kEndpoint, received);
  const unsigned int snap_start = GetTickCount();
  unsigned int phase_start = snap_start, last_step = snap_start;
  int drop = 0;
  bool seen = false;
  // The settings the worker goes by, looked at again each pass while the camera lock is free.
  struct Settings {
    bool long_exposure = false, auto_bandwidth = false, auto_exposure = false, auto_gain = false, auto_wb = false;
  } now_set;
  const auto look = [&] {
    now_set.long_exposure = bLongExpMode;
    now_set.auto_bandwidth = bAutoBandwidth;
    now_set.auto_exposure = bAutoExp;
    now_set.auto_gain = bAutoGain;
    now_set.auto_wb = bAutoWB && bIsColor;
  };
  {
    Ktr::Worker_Lock lock(camera_lock, *running);
    look();
  }

  for (;;) {
    // The limit is checked between reads only, so a long read is not cut short. The unsigned
    // difference stays right when the tick counter wraps.
    if (snap && GetTickCount() - snap_start > 1000) {
      DbgPrint("WorkingFunc", "snap Exp: EXP_FAILED:%d\n", drop);
      iThreadExpStatus = KTC_EXP_FAILED;
      break;
    }
    if (!running->load()) break;
    int64_t T = 0;
    int gain_before = 0;
    {
      // Only tries the lock, so a caller holding it does not stall the frame loop; the previous
      // now_set then serves for another pass.
      std::unique_lock lock(camera_lock, std::try_to_lock);
      if (lock) look();
      T = FrameTimeUs();
      gain_before = iGain;
    }
    const int64_t t = lExpTimeUs.load();
    unsigned int W = 0;
    int n = 0;
    if (now_set.long_exposure) {
      W = HoldLongExposure(*running);
      startAsyncXfer(W, 500, &n, nullptr, S);
      DbgPrint("WorkingFunc", "Long exp:Get one Frame %d\n", static_cast<int>(lExpTimeUs.load() / 1000));
      AfterLongExposure(*running, gain_before);
    } else {
      unsigned int E = 200;
      // The longer of frame time and exposure sets the wait W in milliseconds. A frame time of
      // 36,534 us in several transfers gives 46, an exposure of 500,000 us gives 1500 and one of
      // 2,000,000 us gives 4000.
      if (t < T) {
        W = static_cast<unsigned int>(T / 1000 + (X == 1 ? 2 : 10));
        E = std::min(W, 200u);
      } else if (t <= 999999) {
        W = static_cast<unsigned int>(t / 1000 + 1000);
      } else {
        W = static_cast<unsigned int>(t / 1000 + 2000);
      }
      startAsyncXfer(W, E, &n, nullptr, S);
    }
    // Forgetting the tracking here makes a later return to automatic start a new 20 s phase below.
    if (!now_set.auto_bandwidth) bBandwidthTracked = false;

    if (n < S) {
      if (drop > 50) {
        DbgPrint("WorkingFunc", "DropCount more than 50, reset!\n");
        drop = 0;
        Ktr::Worker_Lock lock(camera_lock, *running);
        ResetDevice();
        SendVendorCmd(0xAF);
        SendVendorCmd(0xA9);
        SleepMs(200);
      } else if (++drop == 4) {
        DbgPrint("WorkingFunc", "try lowing pkg!!\n");
        Ktr::Worker_Lock lock(camera_lock, *running);
        // A longer line lowers the data rate; the line length itself stays.
        WriteSensorReg16(kLineLength, static_cast<uint16_t>(usHMAX + 30));
        ClearHalt(kEndpoint);
      }
      // A read without a single byte goes straight to the next one; just partial frames and bad
      // heads reach the bandwidth steps below.
      if (n == 0) continue;
      DbgPrint("WorkingFunc", "get len:0x%x drop:%d reset! frametime:%d waittime:%d\n", static_cast<unsigned>(n), drop,
               static_cast<int>(T), static_cast<int>(W));
    } else if (Head_Word(received) == kFrameHead) {
      if (!seen && !snap) {
        // The first frame of a video start is not an image yet.
        ClearHalt(kEndpoint);
        seen = true;
        continue;
      }
      seen = true;
      if (pCirBuff->InsertBuff(received, S, 0, 0, 0, 0, 0, 0) == 1) ++iDroppedFrames;
      if (snap) {
        DbgPrint("WorkingFunc", "snap: EXP_SUCCESS\n");
        iThreadExpStatus = KTC_EXP_SUCCESS;
        break;
      }
      // Slow frames are measured here under the lock. Fast ones are only copied for the other
      // thread, and the copy is skipped if the lock is taken, so that reading keeps pace.
      if (T > kFastExposureUs || t > kFastExposureUs) {
        Ktr::Worker_Lock lock(camera_lock, *running);
        if (now_set.auto_exposure || now_set.auto_gain) AutoExpGain(received);
        if (now_set.auto_wb) RunAutoWB(received);
      } else if (now_set.auto_exposure || now_set.auto_gain || now_set.auto_wb) {
        // The gain/exposure thread measures a copy of the last frame taken.
        std::unique_lock lock(camera_lock, std::try_to_lock);
        if (lock) std::memcpy(pImgBuf2.get(), received, static_cast<size_t>(S));
      }
      drop = 0;
      continue;
    } else {
      // A frame out of step is dropped: the ring buffer does not re-align frames.
      DbgPrint("WorkingFunc", "bad frame head:0x%x\n", Head_Word(received));
      ++iDroppedFrames;
      ++drop;
    }

    // Drops lower the automatic bandwidth while they come close together in its first 20 s;
    // else more than 20 in a row lengthen the line and restart the link.
    DbgPrint("WorkingFunc", "drop frames:%d\n", drop);
    Ktr::Worker_Lock lock(camera_lock, *running);
    const unsigned int now = GetTickCount();
    const bool automatic = bAutoBandwidth;
    if (automatic && !bBandwidthTracked) {
      phase_start = last_step = now;
      drop = 0;
    }
    bBandwidthTracked = automatic;
    // W stays under 500 only when the frame time rather than the exposure sets the wait, so slow
    // exposures do not lower the bandwidth.
    if (automatic && W <= 499 && now - phase_start < 20000) {
      if (drop > 2) {
        const unsigned int delta = now - last_step;
        last_step = now;
        // Three drops within 5 s of the last step take off 4 points, 80 to 76, down to the 40 that
        // SetFPSPerc allows. After a longer gap only the time of the step moves.
        if (delta < 5000) SetFPSPerc(iBandwidthPerc - 4, automatic);
        DbgPrint("WorkingFunc", "time from start:%d   time_delta:%d pkg:%x\n", static_cast<int>(now - phase_start),
                 static_cast<int>(delta), static_cast<unsigned>(usHMAX));
        drop = 0;
      }
      ClearHalt(kEndpoint);
    } else {
      ClearHalt(kEndpoint);
      if (drop > 20) {
        DbgPrint("WorkingFunc", "bad frame than 20, reset!\n");
        drop = 0;
        WriteSensorReg16(kLineLength, static_cast<uint16_t>(usHMAX + 30));
        ResetDevice();
        SendVendorCmd(0xA9);
      }
    }
  }

  {
    Ktr::Worker_Lock lock(camera_lock, *running);
    iDroppedFrames = 0;
    WriteSensorReg16(kStreamControl, kStreamOff);
    SendVendorCmd(0xAA);
  }
  // A snap leaves its frame in the ring buffer to be fetched after the worker has ended.
  if (!snap) pCirBuff->ResetCirBuff();
  releaseAsyncXfer();
  if (!snap) StopSetGainExpThr();
  DbgPrint("WorkingFunc", "working thread exit!\n");
  const int result = iThreadExpStatus;
  // A status still at working means that the loop was stopped before an outcome, which counts as a
  // failure.
  iExpStatus = result == KTC_EXP_WORKING ? KTC_EXP_FAILED : result;
}
