// The ZUD136OR model: its record and its programming of the sensor's clock, window, frame
// length and shutter and of the FPGA's registers.

#include "sdk/ktr/models/CCameraS136.h"

#include <algorithm>
#include <climits>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/CCameraGridWindow.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

// Sets up a camera whose timing settings form a chain. Output depth and bin decide the clock and
// the link rate, the clock decides the shortest line, SetFPSPerc turns the bandwidth share into
// the line length usHMAX, and SetExp expresses the exposure as frame length and shutter in units
// of that line. Code that changes an early link has to run the later ones, in that order, as
// SetResolution does. SetExp can reach back and change the clock when the exposure crosses half a
// second. usHMAX counts ticks of 148.5 MHz at whatever clock is set, so the timing formulas bring
// in Divider().
constexpr Model_Record zud136() {
  Model_Record s = Usb3_Model_Record("CCameraS136MC", 0x136A, "DOZ IZI136RO", "ZUD136OR", false, true);
  s.iMaxWidth = 1944;
  s.iMaxHeight = 1224;
  s.dPixelSizeUm = 2.8;
  s.iADCBitDepth = 12;
  s.iBayerPattern = KTC_BAYER_GB;
  s.abyFurtherBins = {2};
  s.fElecPerADU = 4.0f;
  s.aiGainOffsetRef = {9, 25, 240, 75};
  s.Ranges.iGainMax = 480;
  s.Ranges.iExpMax = 4000000;
  s.Ranges.iOffsetMax = 240;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 80;
  s.iAutoMaxGain = 240;
  s.iCMOSClk = 37125;
  s.iMinCMOSClk = 37125;
  s.usHMAX = 4400;
  s.iLinkRateUSB3 = 256981;
  s.iLinkRateUSB2 = 42830;
  // Each row starts with the shortest line and the lines beyond the rows. The methods below use
  // their own figures: kFrameLines repeats the 21, and Cam_SetResolution writes the 13 and the 7
  // to FPGA register 6, so a change belongs in both places.
  s.Modes = {{{4400, 21, 13, 4}, {4400, 21, 13, 4}, {2200, 21, 7, 4}}};
  s.bStoresHardwareBin = true;  // a loaded 2 x 2 readout is kept
  s.eBinRule = Bin_Rule::kHardwareEvery;
  s.bLogsDestructor = true;
  s.eDDRSwitch = Ddr_Switch::kNone;
  s.Worker.bModelFrameSize = false;
  s.Worker.bShortPollSlice = true;
  s.Worker.bDDRReload = false;
  s.Worker.bSecondGetLenLine = true;
  s.Worker.bEmptyExemptInLongSnap = false;
  return s;
}

}  // namespace

const Model_Record kZud136Model = zud136();

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = 0x3001;
// In kHz. Divider() gives 4, 2, 1 and 64 for them, the last rounded down from 64.008.
constexpr int kSlowClock = 37125, kNormalClock = 74250, kFastClock = 148500, kStillClock = 2320;
constexpr int64_t kSlowFromUs = 500000;
constexpr int64_t kMaxFrameLength = 0xFFFFF;
constexpr int kFrameLines = 21;  // beyond the rows

}  // namespace

CCameraS136MC::CCameraS136MC() : CCameraModelFrame<CCameraBase>(Ktr::kZud136Model) {}

void CCameraS136MC::StartSensor() {
  WriteSensorReg8(0x3003, 1);
  SleepMs(20);
  WriteSensorReg8(0x3044, 0x61);
  WriteSensorReg8(0x3005, 1);
}

bool CCameraS136MC::InitCamera() {
  if (!IsOpened()) return false;
  thrWorking.SetFunc(WorkerBody());
  thrTrigger.SetFunc(TriggerBody());
  InitBuffers();
  SetHPCStates(true);
  GetFPGAVersion(&usFPGAVersion, abyFPGADate);
  StartSensor();
  WriteFPGAReg(0, 0);
  SleepMs(20);
  WriteFPGAReg(1, 1);
  WriteFPGAReg(10, 1);
  // SetWB below overwrites 13 and 14; 128 is what a balance of 50 gives there.
  for (const int reg : {12, 13, 14, 15}) WriteFPGAReg(reg, 128);
  WriteSensorReg8(0x3007, 0x40);
  SetGamma(iGamma);
  SetWB(iWB_R, iWB_B, bAutoWB);
  SetOffset(iOffset);
  if (bAutoBandwidth) iBandwidthPerc = 80;
  // The bandwidth follows with the full-frame window.
  InitCMOSClk();
  SetGain(iGain, bAutoGain);
  // Needs the clock that InitCMOSClk has just stored in iFclk, since the line time is worked out
  // from it.
  SetExp(lExpTimeUs, bAutoExp);
  return true;
}

// Nothing to write here: SetResolution programs the readout itself through SetOutput16Bits and
// Cam_SetResolution.
bool CCameraS136MC::InitSensorMode(bool, int, bool, int) { return true; }

// Stores the clock and the shortest line allowed with it, but leaves usHMAX alone. Until
// SetFPSPerc runs again the line length still belongs to the old clock, which is why callers in
// this class follow a clock change with it.
bool CCameraS136MC::SetCMOSClk(int clock) {
  if (!IsOpened()) return false;
  DbgPrint("SetCMOSClk", "set clk %d M!\n", clock);
  const bool binned = Binned();
  if (clock == kStillClock) {
    WriteSensorReg8(0x305D, 13);
    iMinHMAX = 4400;
  } else if (clock == kSlowClock && binned) {
    WriteSensorReg8(0x3009, 0);
    iMinHMAX = 4400;
  } else if (clock == kNormalClock) {
    WriteSensorReg8(0x3009, 1);
    iMinHMAX = 2200;
  } else if (clock == kFastClock) {
    WriteSensorReg8(0x3009, 0);
    iMinHMAX = 1100;
  } else {
    WriteSensorReg8(0x3009, 2);
    iMinHMAX = 4400;
  }
  // Compares with the clock being left, so it has to stand before iFclk is overwritten. Only the
  // still clock changes 0x305D, and leaving it puts the 6 back.
  if (iFclk == kStillClock && clock != kStillClock) WriteSensorReg8(0x305D, 6);
  iFclk = clock;
  // Overrides the figure chosen above for whichever clock was set.
  if (binned) iMinHMAX = 2200;
  return true;
}

// The fast clock is kept for the unbinned 8-bit high-speed readout, the same condition under which
// SetOutput16Bits picks its second branch. The two tests have to stay in step.
bool CCameraS136MC::InitCMOSClk() {
  if (Binned()) return SetCMOSClk(kSlowClock);
  return SetCMOSClk(!bHighSpeed || b16BitOutput ? kNormalClock : kFastClock);
}

void CCameraS136MC::SetOutput16Bits(bool on) {
  b16BitOutput = on;
  if (!bHighSpeed || on || Binned()) {
    WriteSensorReg8(0x3044, 0x61);
    WriteSensorReg8(0x3005, Binned() ? 0 : 1);
    WriteFPGAReg(1, on ? 5 : 1);
    WriteFPGAReg(10, on ? 1 : 0);
  } else {
    // The high-speed 8-bit readout.
    WriteSensorReg8(0x3044, 0x60);
    WriteSensorReg8(0x3005, 0);
    WriteFPGAReg(1, 0);
    WriteFPGAReg(10, 0);
  }
  // SetFPSPerc computes the line length from this rate, so it has to be refreshed before that
  // call.
  iLinkRate = LinkRate();
}

bool CCameraS136MC::SetHighSpeedMode(bool on) {
  bHighSpeed = on;
  // A binned readout has the same registers and clock with either flag, so storing it is enough.
  if (Binned()) return true;
  SetOutput16Bits(b16BitOutput);
  InitCMOSClk();
  SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
  SetExp(lExpTimeUs, bAutoExp);
  SetOffset(iOffset);
  return true;
}

bool CCameraS136MC::SetResolution(int width, int height, int bin, int image_type) {
  if (!ResolutionAllowed(width, height, bin, image_type)) return false;
  const bool wide = image_type == 3 || image_type == 4;
  // The fields come first because Binned(), Rows() and Columns() read them in the steps below.
  // Link rate, clock, line length and exposure then follow in the order in which each needs the
  // one before.
  RestartingWhenResized(ReadoutBytes(width, height, bin, wide), [&] {
    iRoiHeight = height;
    iRoiWidth = width;
    iOutputMode = image_type;
    iBin = bin;
    // Centres the window in sensor pixels: 800 x 600 at bin 2 starts at (1944 - 1600) / 2 = 172
    // and (1224 - 1200) / 2 = 12.
    SetStartPos((iMaxWidth - bin * width) / 2, (iMaxHeight - bin * height) / 2);
    SetOutput16Bits(wide);
    Cam_SetResolution();
    InitCMOSClk();
    SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
    SetExp(lExpTimeUs, bAutoExp);
  });
  return true;
}

// Negative starts become 0, and the rest are rounded down to a multiple of 4 across and 2 down, so
// (7, 5) becomes (4, 4). Both steps are even, which keeps the Bayer pattern in phase with the
// window's corner.
bool CCameraS136MC::SetStartPos(int start_x, int start_y) {
  int x = std::max(start_x, 0), y = std::max(start_y, 0);
  x -= x % 4;
  y -= y % 2;
  Ktr::Store_Window_Start(*this, x, y);
  if (bCutDark) AdjustDarkBuff();
  if (bHPC) AdjustHPCTable();
  ProgramWindowStart();
  return true;
}

void CCameraS136MC::ProgramWindowStart() {
  Ktr::Write_Held_Words(*this, kHold, 0x303C, iStartX, 0x3038, iStartY);
}

bool CCameraS136MC::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  const bool binned = Binned();
  WriteSensorReg8(0x3006, binned ? 0x22 : 0x00);
  WriteFPGAReg(2, 4);
  WriteFPGAReg(6, binned ? 7 : 13);
  // The sensor is given the window in its own pixels, bin times the picture, plus 4 columns when
  // it bins: 972 x 612 at bin 2 is written as 1948 x 1224. The FPGA gets the size of the readout
  // instead, low byte and high byte apart.
  Ktr::Write_Sensor_Bytes(*this, 0x303E, static_cast<uint32_t>(iBin * iRoiWidth + (binned ? 4 : 0)), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x303A, static_cast<uint32_t>(iBin * iRoiHeight), 2);
  const int rows = Rows(), cols = Columns();
  WriteFPGAReg(8, rows & 0xFF);
  WriteFPGAReg(9, (rows >> 8) & 0xFF);
  WriteFPGAReg(4, cols & 0xFF);
  WriteFPGAReg(5, (cols >> 8) & 0xFF);
  return true;
}

bool CCameraS136MC::WriteGain(int gain) {
  // Keeps the sensor from using a gain of which only one byte has arrived.
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_Bytes(*this, 0x3014, static_cast<uint32_t>(gain), 2);
  return true;
}

bool CCameraS136MC::SetOffset(int offset) {
  iOffset = offset;
  return WriteOffset(offset);
}

bool CCameraS136MC::WriteOffset(int offset) {
  WriteSensorReg8(0x300B, static_cast<uint16_t>((static_cast<uint32_t>(offset) >> 8) & 0xFF));
  return WriteSensorReg8(0x300A, static_cast<uint16_t>(static_cast<uint32_t>(offset) & 0xFF));
}

bool CCameraS136MC::SetWB(int red, int blue, bool auto_wb) {
  bAutoWB = auto_wb;
  iWB_R = std::clamp(red, Record.Ranges.iWBMin, Record.Ranges.iWBMax);
  iWB_B = std::clamp(blue, Record.Ranges.iWBMin, Record.Ranges.iWBMax);
  // Pattern GB has blue as the second pixel of a cell and red as the third, so red goes to 14 and
  // blue to 13. A setting of 52 is written as 52 * 256 / 100 = 133.
  WriteFPGAReg(14, iWB_R * 256 / 100);
  return WriteFPGAReg(13, iWB_B * 256 / 100);
}

void CCameraS136MC::StartSensorStreaming() {
  WriteSensorReg8(0x3000, 0);
  SleepMs(10);
  WriteSensorReg8(0x3002, 0);
  SleepMs(50);
  WriteSensorReg8(0x3049, 10);
}

void CCameraS136MC::StopSensorStreaming() {
  WriteSensorReg8(0x3000, 1);
  WriteSensorReg8(0x3002, 1);
}

void CCameraS136MC::WriteLineLength() {
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_Bytes(*this, 0x301B, usHMAX, 2);
}

bool CCameraS136MC::SetFPSPerc(int percent, bool auto_bandwidth) {
  // Refused at the still clock, before anything is stored. SetExp therefore restores the clock
  // first.
  if (iFclk < kSlowClock) return false;
  const int clamped = std::clamp(percent, Record.Ranges.iBandwidthMin, Record.Ranges.iBandwidthMax);
  // Switching automatic bandwidth on starts it from 80; while it is already on, the given value
  // counts. The test needs the old flag, so bAutoBandwidth is stored after it.
  iBandwidthPerc = auto_bandwidth && !bAutoBandwidth ? 80 : clamped;
  bAutoBandwidth = auto_bandwidth;
  const int rows = Rows(), cols = Columns(), b = b16BitOutput ? 2 : 1;
  const float bytes = static_cast<float>(int64_t{rows} * cols * b);
  const float lines = static_cast<float>(rows + kFrameLines);
  const float link_fps = static_cast<float>(iLinkRate) * static_cast<float>(iBandwidthPerc) * 10.0f / bytes;
  // The line length at the link's rate in half ticks of the current clock.
  const int64_t half_ticks = Ktr::Trunc64(static_cast<float>(iFclk) * (1000000.0f / link_fps / lines) * 2.0f / 1000.0f);
  // Multiplying by the divider brings the line back to 148.5 MHz ticks. With a link rate of 256981
  // at 80 percent, 1944 x 1224 in 8 bits allows 86.4 frames/s, or 9.296 us for each of 1245 lines.
  // At the fast clock that is 2761 half ticks and a line of 1380, above the shortest 1100.
  const int64_t line = std::max<int64_t>(int64_t{Divider()} * half_ticks / 2, iMinHMAX);
  usHMAX = static_cast<uint16_t>(std::min<int64_t>(line, 65535));
  WriteLineLength();
  const float fps =
      static_cast<float>(iFclk) * 1000.0f * static_cast<float>(Divider()) / (lines * static_cast<float>(usHMAX));
  DbgPrint("SetFPSPerc", "clk:%d fps:%2.2f size:%2.2f 1H:%dp value:%d pkg:%d \n", iFclk, static_cast<double>(fps),
           static_cast<double>(bytes * fps / 1000000.0f), static_cast<int>(std::min<int64_t>(half_ticks, INT_MAX)),
           clamped, static_cast<int>(usHMAX));
  CalcMaxFPS();
  return true;
}

void CCameraS136MC::CalcMaxFPS() {
  // From half a second on the sensor runs at the slow clock, so the figure of the faster clock is
  // kept. SetExp stores the exposure before it changes the clock, which makes this test see the
  // new one.
  if (lExpTimeUs.load() > 499999) return;
  const int rows = Rows(), cols = Columns();
  fMaxFPS = static_cast<float>(iFclk) * 1000.0f * static_cast<float>(Divider()) /
            (static_cast<float>(rows + kFrameLines) * static_cast<float>(usHMAX));
  fMaxDataRate = static_cast<float>(int64_t{rows} * cols) * fMaxFPS / 1000000.0f;
  DbgPrint("CalcMaxFPS", "calc fps: clk:%d data:%2.1f fps:%2.1f pkg:%d \n", iFclk, static_cast<double>(fMaxDataRate),
           static_cast<double>(fMaxFPS), static_cast<int>(usHMAX));
}

bool CCameraS136MC::SetExp(int64_t exposure_us, bool auto_exp) {
  bAutoExp = auto_exp;
  const int64_t exposure = std::clamp<int64_t>(exposure_us, Record.Ranges.iExpMin, Record.Ranges.iExpMax);
  lExpTimeUs = exposure;
  // Going slow lengthens the line, so a long exposure needs fewer of them. The line length is
  // renewed at once because the arithmetic below depends on it.
  if (exposure >= kSlowFromUs && iFclk != kSlowClock) {
    DbgPrint("SetExp", "exp > 500ms Set slowest speed\n");
    SetCMOSClk(kSlowClock);
    SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
  } else if (exposure < kSlowFromUs && (iFclk == kStillClock || iFclk == kSlowClock)) {
    DbgPrint("SetExp", "exp < 500ms recover speed\n");
    InitCMOSClk();
    SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
  }
  // Half ticks of the current clock. A usHMAX of 2200 at 74250 gives 2200 / 2 * 2 = 2200, and a
  // line of 2200 * 1000 / 148500 = 14.81 us.
  const int h = usHMAX / Divider() * 2;
  const float line_us = static_cast<float>(h) * 1000.0f / (2.0f * static_cast<float>(iFclk));
  const float lead_us = bHighSpeed ? 2.64f : 3.85f;  // the readout's offset
  const int64_t rows = Rows();
  const int64_t one_frame = Ktr::Trunc64(static_cast<float>(rows + 20) * line_us + lead_us);
  const int64_t lines = std::max<int64_t>(Ktr::Trunc64((static_cast<float>(exposure) - lead_us) / line_us), 0);
  int64_t vmax = 0, shs = 0;
  // Longer than a frame, the exposure stretches the frame; shorter, the shutter opens late in a
  // frame of fixed length. With 1224 rows, 14.81 us lines and the 3.85 us lead, 10000 us is 674
  // lines: vmax 1245, shs 571. 50000 us is 3374 lines: vmax 3375, shs 0.
  if (one_frame < exposure) {
    vmax = lines + 1;
  } else {
    vmax = rows + kFrameLines;
    // Below one line the shutter stays one line short of the frame's end instead of reaching it.
    shs = lines == 0 ? vmax - 1 : vmax - lines;
  }
  vmax = std::min(vmax, kMaxFrameLength);
  iExpReg = static_cast<int>(vmax - shs - 1);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x 1h:%dp %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(vmax),
           static_cast<unsigned>(shs), h, static_cast<double>(line_us), static_cast<int>(one_frame),
           bLongExpMode ? 1 : 0, static_cast<int>(exposure));
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shs));
}

// Frame length and shutter change under one hold, so no frame pairs a new length with an old
// shutter. The result is that of the releasing write alone.
bool CCameraS136MC::WriteExposure(uint32_t vmax, uint32_t shutter) {
  WriteSensorReg8(kHold, 1);
  Ktr::Write_Sensor_Bytes(*this, 0x3018, vmax, 3);
  Ktr::Write_Sensor_Bytes(*this, 0x3020, shutter, 3);
  return WriteSensorReg8(kHold, 0);
}

int64_t CCameraS136MC::WorkerFrameTimeUs() const {
  // 64 bits are needed: 1245 lines of 4400 ticks times 1000 is 5478000000. Divided by 4 and 37125
  // that gives 36888 us.
  const int64_t lines = int64_t{iBin} * iRoiHeight + kFrameLines;
  return lines * usHMAX * 1000 / Divider() / std::max(iFclk, 1);
}
