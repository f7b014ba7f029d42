/*
 * Turns window, speed, depth and exposure settings into register writes for the 1920 x 1080 sensor
 * and its FPGA. setup_resolution resets the sensor, sends the start-up lists, then sets window,
 * line time and exposure in that order, because the exposure is computed from the other two.
 * window_height and line_time are the shared state: SetRoiRegisters and SetLineTime store them,
 * and WriteExposure converts microseconds to lines with them. A change to either makes the shutter
 * line stale, so the window, speed and depth paths end with ForceExpoProcTime.
 */
#include "libperiluxprocam/models/CZelModel08_09.h"

#include <array>
#include <cmath>

#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {
namespace {

constexpr uint16_t kChipIdRegister = 0x301E, kChipId = 0xB200;
constexpr uint16_t kWidth = 1920, kHeight = 1080;
// FPGA registers.
constexpr uint16_t kSampleWidth = 0x0200, kTriggerCount = 0x0A00, kFrameLengthHigh = 0x4000,
                   kFrameLengthLow = 0x5000, kLineTime = 0x8000;

constexpr Sensor_List_Row row(uint16_t reg, uint16_t value) { return known_row(reg, value); }

constexpr std::array<Sensor_List_Row, 8> kListA = {
    row(0x305C, 0x18), row(0x305D, 0x00), row(0x305E, 0x20), row(0x305F, 0x01),
    row(0x315E, 0x1A), row(0x3164, 0x1A), row(0x3480, 0x49), row(0xFFFF, 10)};

// Of the 41 pairs of list B only the first six and the last three are known. The others
// keep their places as unknown rows and are never sent: no guessed value may reach a sensor.
constexpr std::array<Sensor_List_Row, 41> kListB = [] {
  std::array<Sensor_List_Row, 41> b{};
  // Mark all places first: a default row is all zeros and would not be recognised as unknown.
  for (Sensor_List_Row& r : b) r = kUnknownRow;
  b[0] = row(0x300F, 0x00);
  b[1] = row(0x3010, 0x21);
  b[2] = row(0x3012, 0x64);
  b[3] = row(0x3016, 0x09);
  b[4] = row(0x3070, 0x02);
  b[5] = row(0x3071, 0x11);
  b[38] = row(0x33B0, 0x50);
  b[39] = row(0x33B2, 0x1A);
  b[40] = row(0x33B3, 0x04);
  return b;
}();

constexpr std::array<Sensor_List_Row, 49> kListAB = [] {
  std::array<Sensor_List_Row, 49> ab{};
  for (size_t i = 0; i < kListA.size(); ++i) ab[i] = kListA[i];
  // List A fills places 0 to 7 and list B places 8 to 48, so b[38] lands at ab[46]. The array size
  // has to stay the sum of both, 8 + 41.
  for (size_t i = 0; i < kListB.size(); ++i) ab[kListA.size() + i] = kListB[i];
  return ab;
}();

constexpr std::array<Sensor_List_Row, 3> kListC = {row(0x3005, 0x01), row(0x3046, 0x01),
                                                   row(0x3007, 0x40)};

constexpr std::array<Sensor_List_Row, 8> kListD = {
    row(0x3012, 0x64), row(0x3013, 0x00), row(0x300A, 0x00), row(0x300B, 0x00),
    row(0x300E, 0x00), row(0x3129, 0x00), row(0x317C, 0x00), row(0x31EC, 0x0E)};

}  // namespace

// The spans view constants with static storage, so callers may keep them.
std::span<const Sensor_List_Row> Zel1080StartList(Start_List list) {
  switch (list) {
    case Start_List::A:
      return kListA;
    case Start_List::B:
      return kListB;
    case Start_List::A_and_B:
      return kListAB;
    case Start_List::C:
      return kListC;
    case Start_List::D:
      return kListD;
  }
  return {};
}

// ---------------------------------------------------------------- start-up and window

template <int NN, typename Self>
HRESULT CCmos1080<NN, Self>::setup_resolution(unsigned /*index*/) {
  // The read must succeed and deliver the right id. With 30 ms after each miss, a silent sensor
  // holds the start-up for about 0.9 s.
  for (int attempt = 0; attempt < 30; ++attempt) {
    uint16_t id = 0;
    if (this->ReadSensor(kChipIdRegister, &id) >= 0 && id == kChipId) break;
    SleepMs(30);
  }
  // A sensor that never answered is started all the same; no result of these writes is
  // passed on.
  this->bWriteSensor(0x3003, 1);
  SleepMs(10);
  auto write_list = [this](Start_List list) {
    WriteKnownRows(Zel1080StartList(list), [this](const RegisterPair* pair, uint32_t words) {
      return this->WriteSensorList(pair, words);
    });
  };
  // Both branches send the same rows in the same order; they differ in the number of list writes.
  if constexpr (NN == 9) {
    write_list(Start_List::A_and_B);
  } else {
    write_list(Start_List::A);
    write_list(Start_List::B);
  }
  write_list(Start_List::C);
  this->bWriteSensor(0x3009, this->GetCG() != 0 ? 0x12 : 0x02);
  write_list(Start_List::D);
  // SetLineTime, reached through SetRoiRegisters below, doubles the line time by the same
  // IsWideFormatActive, which keeps sample width and line time in step.
  this->bWriteFPGAObscure(kSampleWidth, this->IsWideFormatActive() ? 1 : 0);
  // The whole frame is the sensor's window now.
  this->set_applied_roi(Roi{});
  SetRoiRegisters(kWidth, kHeight, 0, 0);
  this->bWriteSensor(0x3000, 0);
  SleepMs(30);
  WriteExposure(10000);
  // A short continuous run, then held; outside trigger mode it runs on.
  Trigger(0xFFFF);
  SleepMs(600);
  Trigger(0);
  if (this->trigger_mode() == 0) Trigger(0xFFFF);
  return S_OK;
}

template <int NN, typename Self>
void CCmos1080<NN, Self>::SetLineTime(uint16_t speed) {
  // Level 2 and anything above it share the shortest line. At 66.5 MHz, 6800 periods are about 102
  // us and 3400 about 51 us.
  uint32_t time = speed == 0 ? 6800 : speed == 1 ? 5100 : 3400;
  if (this->IsWideFormatActive()) time *= 2;
  // Stored for WriteExposure, which divides by it. An exposure written before the change keeps its
  // old line count: 97 lines last about 9.9 ms at 6800 but only about 5 ms at 3400, so callers
  // follow up with a new exposure.
  line_time = time;
  this->bWriteFPGAObscure(kLineTime, static_cast<uint16_t>(time));
}

template <int NN, typename Self>
void CCmos1080<NN, Self>::SetRoiRegisters(uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
  // Stored ahead of the exposure update at the end, which needs the new height.
  window_height = static_cast<uint16_t>(h);
  // Bits 7-0 to the first register of each pair, bits 10-8 to the second.
  auto pair = [this](uint16_t reg, uint32_t value) {
    this->bWriteSensor(reg, static_cast<uint16_t>(value & 0xFF));
    this->bWriteSensor(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>((value >> 8) & 0x7));
  };
  // The caller's origin (0, 0) is row 8, column 12 of the sensor's own coordinates.
  pair(0x303C, y + 8);
  pair(0x303E, h);
  pair(0x3040, x + 12);
  // For the full width of 1920 (0x780) this puts 0x80 into 0x3042 and 0x07 into 0x3043.
  pair(0x3042, w);
  this->bWriteFPGAObscure(0x8200, static_cast<uint16_t>(w));
  this->bWriteFPGAObscure(0x8400, static_cast<uint16_t>(h));
  // The FPGA's origin stays fixed wherever the window lies, because the sensor has already cropped
  // to x and y.
  this->bWriteFPGAObscure(0x8600, 0);
  this->bWriteFPGAObscure(0x8800, 13);
  // The shutter line counts from the window's end.
  SetLineTime(this->speed);
  this->ForceExpoProcTime();
}

template <int NN, typename Self>
void CCmos1080<NN, Self>::WriteSensorWindow(const Roi& roi) {
  if (roi.whole())
    SetRoiRegisters(kWidth, kHeight, 0, 0);
  else
    SetRoiRegisters(roi.x1 - roi.x0, roi.y1 - roi.y0, roi.x0, roi.y0);
}

template <int NN, typename Self>
Roi CCmos1080<NN, Self>::AlignRoi(const Roi& roi) {
  // Starts round down and ends round up to multiples of 4, so the window can only grow: columns 5
  // to 10 become 4 to 12.
  Roi r{roi.x0 & ~3u, roi.y0 & ~3u, (roi.x1 + 3) & ~3u, (roi.y1 + 3) & ~3u};
  if (r.whole()) return Roi{0, 0, kWidth, kHeight};
  // At least 368 x 304, grown towards the wider margin.
  if (r.x1 - r.x0 < 368) {
    // Columns 100 to 116 have more room on the right and become 100 to 468; 1900 to 1912 become
    // 1544 to 1912. Since 368 and 304 are multiples of 4, the alignment survives, and a window
    // inside the frame stays inside it.
    if (r.x0 < kWidth - r.x1)
      r.x1 = r.x0 + 368;
    else
      r.x0 = r.x1 - 368;
  }
  if (r.y1 - r.y0 < 304) {
    if (r.y0 < kHeight - r.y1)
      r.y1 = r.y0 + 304;
    else
      r.y0 = r.y1 - 304;
  }
  return r;
}

template <int NN, typename Self>
HRESULT CCmos1080<NN, Self>::SetSpeed(uint16_t level, bool force) {
  if (this->DefersSpeedChange()) return PLHlper<Self>::SetSpeed(level, force);
  if (!force && level == this->speed) return S_OK;
  // Stored as well as written, because later window and depth changes rebuild the line time from
  // this member.
  this->speed = level;
  SetLineTime(level);
  this->ForceExpoProcTime();
  return S_OK;
}

template <int NN, typename Self>
HRESULT CCmos1080<NN, Self>::SetBitDepth(bool wide) {
  if (!this->device_open()) return S_OK;
  // The argument sets only the sample width. SetLineTime asks for the active format instead, so
  // that has to be the new one by the time of this call.
  this->bWriteFPGAObscure(kSampleWidth, wide ? 1 : 0);
  // The doubled or halved line time takes effect at once.
  SetLineTime(this->speed);
  this->ForceExpoProcTime();
  return S_OK;
}

// ---------------------------------------------------------------- exposure, gain, levels

template <int NN, typename Self>
HRESULT CCmos1080<NN, Self>::WriteExposure(uint32_t t) {
  const uint32_t h = window_height;
  const uint32_t time = line_time;
  // Lines of the exposure at the 66.5 MHz line clock.
  const double n = time != 0 ? std::floor(t * 66.5 / time) : 0.0;
  // Converting a double beyond the 32-bit range would be undefined, hence the limit.
  const uint32_t lines = n >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
  uint32_t shutter, frame;
  // Zero lines are exposed as one, the shortest the shutter can do: h + 43 is also what the next
  // branch gives for lines == 1.
  if (lines == 0) {
    shutter = h + 43;
    frame = h + 45;
  } else if (lines < h + 38) {
    // In all branches frame - shutter - 1 is the number of exposed lines. 10000 us at a line time
    // of 6800 are 97 lines; with h = 1080 the shutter is 1027 and the frame 1125. At the branch's
    // last value, h + 37, the shutter reaches 7, where the long branch takes over without a jump.
    shutter = h + 44 - lines;
    frame = h + 45;
  } else {
    // Beyond the window the FPGA lengthens the frame.
    shutter = 7;
    // The sum is capped instead of wrapping round to a very short frame.
    frame = lines <= 0xFFFFFFF6u ? lines + 8 : 0xFFFFFFFFu;
  }
  // Holds the sensor's registers until the closing write of 0, so that no frame sees a shutter
  // line made of old and new bytes.
  this->bWriteSensor(0x3001, 1);
  this->bWriteSensor(0x3020, static_cast<uint16_t>(shutter & 0xFF));
  this->bWriteSensor(0x3021, static_cast<uint16_t>((shutter >> 8) & 0xFF));
  this->bWriteSensor(0x3022, static_cast<uint16_t>((shutter >> 16) & 1));
  // 10 s at a line time of 6800 give 97794 lines and a frame of 97802 (0x17E0A), written as 0x0001
  // and 0x7E0A.
  this->bWriteFPGAObscure(kFrameLengthHigh, static_cast<uint16_t>(frame >> 16));
  this->bWriteFPGAObscure(kFrameLengthLow, static_cast<uint16_t>(frame & 0xFFFF));
  return this->bWriteSensor(0x3001, 0);
}

template <int NN, typename Self>
HRESULT CCmos1080<NN, Self>::SetExpoTime(uint32_t t) {
  ZEL_LOG_TRACE("%s: %u", "PLHlperSetExpoTime", t);
  WriteExposure(t);
  return S_OK;
}

template <int NN, typename Self>
HRESULT CCmos1080<NN, Self>::SetExpoAGain(uint16_t g) {
  ZEL_LOG_TRACE("%s: %hu", "PLHlperSetExpoAGain", g);
  // Steps of 0.3 dB, truncated toward zero.
  const double steps = std::log10(g / 100.0) * 20.0 * 10.0 / 3.0;
  // A gain of 100 percent gives step 0, 200 gives 20 (from 20.07) and 1000 gives 66 (from 66.67).
  this->bWriteSensor(0x3014, static_cast<uint16_t>(static_cast<int>(std::trunc(steps))));
  return S_OK;
}

template <int NN, typename Self>
HRESULT CCmos1080<NN, Self>::WriteBlackLevel(uint16_t level) {
  if (!this->device_open()) return S_FALSE;
  // Nine bits of 12-bit units; the control layer keeps the level within them.
  const uint32_t b = this->IsWideFormatActive() ? level : level * 16u;
  this->bWriteSensor(0x3001, 1);
  // An 8-bit level of 31 becomes 496 (0x1F0): 0xF0 here and 1 in the next register. A product
  // above 511 would lose its upper bits.
  this->bWriteSensor(0x300A, static_cast<uint16_t>(b & 0xFF));
  this->bWriteSensor(0x300B, static_cast<uint16_t>((b >> 8) & 1));
  return this->bWriteSensor(0x3001, 0);
}

template <int NN, typename Self>
HRESULT CCmos1080<NN, Self>::SetCG(uint8_t setting) {
  if (!this->device_open()) return S_FALSE;
  return this->bWriteSensor(0x3009, setting != 0 ? 0x12 : 0x02);
}

// ---------------------------------------------------------------- frames, trigger, guiding

template <int NN, typename Self>
int CCmos1080<NN, Self>::GrabFrame(Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
                                   const std::atomic<uint8_t>* running) {
  // Wide samples arrive as plain 12-bit words.
  return this->GrabWith(Grab_Form{131072, 0, true, false, false}, frame, w, h, roi, running);
}

template <int NN, typename Self>
HRESULT CCmos1080<NN, Self>::Trigger(uint16_t count) {
  // Zero goes in first so that a new count starts from the held state. A count of 0xFFFF means
  // running freely, 0 means held.
  this->bWriteFPGAObscure(kTriggerCount, 0);
  return this->bWriteFPGAObscure(kTriggerCount, count);
}

template <int NN, typename Self>
void CCmos1080<NN, Self>::SetTriggerMode(bool on) {
  Trigger(on ? 0 : 0xFFFF);
  SleepMs(20);
  // Cleared after the switch and the pause, so that samples still arriving from the old mode are
  // covered too.
  this->bDMAClear();
  SleepMs(30);
}

template <int NN, typename Self>
HRESULT CCmos1080<NN, Self>::ST4PlusGuide(unsigned direction, unsigned duration_ms) {
  // A pulse of 500 ms is passed on as 1000. The qualified name reaches the base version; without
  // it the call would come back here.
  return this->CCmos::ST4PlusGuide(direction, 2 * duration_ms);
}

template <int NN, typename Self>
void CCmos1080<NN, Self>::reset_sensor() {
  Trigger(0);
  this->bWriteSensor(0x3003, 1);
  SleepMs(10);
  // Comes last because the register writes above need the USB connection.
  this->bFiniUSB();
}

// The member bodies exist only in this source file, so each model has to be instantiated here or
// its users will not link.
template class CCmos1080<8, CZelModel08>;
template class CCmos1080<9, CZelModel09>;

}  // namespace zel
