/*
 * Drives the image sensor of models 1 to 7 through register writes and a USB request that holds or
 * runs the transfer. Start-up resets the sensor and writes its list; the window write stops
 * streaming, sets clocks and line length through ApplyTiming, then the window, and streams again.
 * Exposure is written as a count of lines, so it depends on the line_length that ApplyTiming sets.
 * long_exposure, line_length and last_line_length carry that state from call to call, and the
 * template's model number selects the differences between models.
 */
#include "libperiluxprocam/models/CZelModel01_07.h"

#include <cmath>

#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {
namespace {

constexpr uint16_t kChipIdRegister = 0x3000, kChipId = 0x2402;
constexpr uint16_t kControl = 0x301A;  // 1 reset, 0x10D8 streaming off, 0x10DE on
constexpr uint16_t kStreamOff = 0x10D8;
constexpr uint16_t kLongLine = 0xFFFE;

// The sensor's start-up list: models 1, 2, 4 to 7 write the first ten pairs, model 3 all.
constexpr RegisterPair kStartList[12] = {{0x3082, 0x0029}, {0x301E, 0x0000}, {0x3044, 0x0000},
                                         {0x3064, 0x1802}, {0x301A, 0x10D8}, {0x30D4, 0xC007},
                                         {0x30BA, 0x0008}, {0x301A, 0x10DE}, {0xFFFF, 300},
                                         {0x301A, 0x10D8}, {0xFFFF, 20},     {0x301A, 0x10DE}};

// Coarse gain step (0x30B0 bits 4-5), the x1.25 stage (0x3EE4 bit 8) and their product.
struct Gain_Stage {
  // Lowest gain, in hundredths (100 is x1), at which this stage is used.
  uint16_t from;
  uint16_t coarse;
  uint16_t extra;
};
// Ordered from high to low, because the search takes the first row not above the gain. The last
// row starts at 0 and so ends the search for any value. A stage's product does not exceed its own
// threshold, which leaves a remainder of at least 1 for gains from 100 up.
constexpr Gain_Stage kGainStages[] = {{1000, 3, 1}, {800, 3, 0}, {500, 2, 1}, {400, 2, 0},
                                      {250, 1, 1},  {200, 1, 0}, {125, 0, 1}, {0, 0, 0}};

}  // namespace

template <int NN, typename Self>
HRESULT CCmos960<NN, Self>::send_transfer_mode(bool run) {
  // The request carries the sample depth along with the run state, so it has to be sent again when
  // the format changes.
  const uint16_t depth = this->IsWideFormatActive() ? 1 : 0;
  return this->VenReq(VenReqHeader{0, 0x22, static_cast<uint16_t>(run ? 1 : 0), depth}, nullptr, 0,
                      nullptr);
}

template <int NN, typename Self>
uint32_t CCmos960<NN, Self>::long_mode_of_ae_time() {
  uint32_t t = 0;
  this->GetAeExpoTime(&t);
  return long_for(t) ? 1 : 0;
}

// ---------------------------------------------------------------- start-up and window

template <int NN, typename Self>
void CCmos960<NN, Self>::InitSensor() {
  // Five failed reads cost five waits, 100 or 150 ms in all, before start-up goes on.
  const uint32_t read_wait = kTrigger ? 20 : 30;
  for (int attempt = 0; attempt < 5; ++attempt) {
    uint16_t id = 0;
    if (this->ReadSensor(kChipIdRegister, &id) >= 0 && id == kChipId) break;
    SleepMs(read_wait);
  }
  // A sensor that never answered is started all the same.
  this->bWriteSensor(kControl, 1);
  SleepMs(kTrigger ? 20 : 100);
  // The length counts single values, two to a pair. Ten pairs end with streaming off; model 3's
  // twelve end with it on.
  this->WriteSensorList(kStartList, 2 * (NN == 3 ? 12 : 10));
}

template <int NN, typename Self>
HRESULT CCmos960<NN, Self>::setup_resolution(unsigned /*index*/) {
  // Set before the window is applied, because WriteSensorWindow passes long_exposure on to
  // ApplyTiming.
  long_exposure = long_mode_of_ae_time();
  InitSensor();
  this->ApplyRoi();
  return S_OK;
}

template <int NN, typename Self>
void CCmos960<NN, Self>::ApplyTiming(uint16_t speed, bool long_mode) {
  const bool wide = kWide && this->IsWideFormatActive();
  const Cmos_Timing t = ChooseTiming(kVariant, speed, wide, this->CUsb::resolution_index() == 0,
                                     window_width, long_mode);
  this->bWriteSensor(0x3030, static_cast<uint16_t>(t.multiplier));
  this->bWriteSensor(0x302E, 2);
  this->bWriteSensor(0x302C, static_cast<uint16_t>(t.system_divider));
  this->bWriteSensor(0x302A, static_cast<uint16_t>(t.pixel_divider));
  // An automatic exposure beyond 65535 lines takes the longest line. The chosen length stays
  // the exposure's reference, so that a shorter exposure gets its lines, and its line, back.
  uint32_t ae = 0;
  uint32_t line = t.line;
  if (this->GetAeExpoTime(&ae) >= 0 && ae > LongestExposureUs(t)) line = kLongLine;
  // line_length keeps the chosen length and last_line_length the one really written. SetExpoTime
  // divides by the first and compares with the second to see whether 0x300C must change.
  line_length = t.line;
  this->bWriteSensor(0x300C, static_cast<uint16_t>(line));
  last_line_length = line;
}

template <int NN, typename Self>
void CCmos960<NN, Self>::WriteSensorWindow(const Roi& roi) {
  const uint8_t r = this->CUsb::resolution_index();
  uint32_t left = roi.x0, top = roi.y0, right = roi.x1, bottom = roi.y1;
  // A whole region gets its size from the resolution, not from its own right and bottom edges.
  if (roi.whole()) {
    right = r == 0 ? 1280 : 640;
    bottom = r == 0 ? 960 : 480;
  }
  // Must be set before ApplyTiming, which chooses the timing by this width.
  window_width = right - left;
  this->bWriteSensor(kControl, kStreamOff);
  ApplyTiming(this->speed, long_exposure != 0);
  // Model 7's window starts one column further; the binned resolution addresses the sensor
  // in its own pixels.
  const uint32_t shift = NN == 7 ? 1 : 0;
  if (r == 0) {
    this->bWriteSensor(0x3004, static_cast<uint16_t>(left + shift));
    // The right and bottom edges are exclusive, hence the - 1: a full width of 1280 ends at column
    // 1279, or 1280 on model 7.
    this->bWriteSensor(0x3008, static_cast<uint16_t>(right - 1 + shift));
    this->bWriteSensor(0x3002, static_cast<uint16_t>(top));
    this->bWriteSensor(0x3006, static_cast<uint16_t>(bottom - 1));
  } else {
    this->bWriteSensor(0x3004, static_cast<uint16_t>(2 * left + shift));
    this->bWriteSensor(0x3008, static_cast<uint16_t>(2 * right + 1 + shift));
    this->bWriteSensor(0x3002, static_cast<uint16_t>(2 * top));
    this->bWriteSensor(0x3006, static_cast<uint16_t>(2 * bottom + 1));
  }
  // Height in output rows plus 40, also when binned: 960 gives 1000 and 480 gives 520.
  this->bWriteSensor(0x300A, static_cast<uint16_t>(bottom - top + 40));
  this->bWriteSensor(0x3032, r == 1 ? 2 : 0);
  if (NN == 1 || NN == 3) {
    SleepMs(10);
    stream_on();
    SleepMs(20);
  } else {
    SleepMs(20);
    stream_on();
  }
  // ApplyTiming may have changed the line length, and the line count in 0x3012 was worked out from
  // the earlier one.
  this->ForceExpoProcTime();
}

template <int NN, typename Self>
void CCmos960<NN, Self>::RequestRoiUpdate() {
  this->MarkRoiPending();
  this->ForceExpoProcTime();
}

template <int NN, typename Self>
HRESULT CCmos960<NN, Self>::SetSpeed(uint16_t level, bool force) {
  // The level is only stored here; the clock registers follow when ApplyTiming next runs. force
  // marks the update pending even for an unchanged level.
  if (!force && level == this->speed) return S_OK;
  this->speed = level;
  this->MarkRoiPending();
  return S_OK;
}

template <int NN, typename Self>
HRESULT CCmos960<NN, Self>::SetBitDepth(bool /*wide*/) {
  if constexpr (!kWide) {
    return S_OK;
  } else {
    if (!this->device_open()) return S_OK;
    // The new depth is already the current format's.
    send_transfer_mode(kTrigger && this->trigger_mode() == 0);
    RequestRoiUpdate();
    return S_OK;
  }
}

// ---------------------------------------------------------------- exposure, gain, black level

template <int NN, typename Self>
HRESULT CCmos960<NN, Self>::SetExpoTime(uint32_t t) {
  ZEL_LOG_TRACE("%s: %u", "PLHlperSetExpoTime", t);
  const uint32_t long_mode = long_for(t) ? 1 : 0;
  // Crossing the threshold changes the clocks, so streaming stops around the change. ApplyTiming
  // has to run before line_length is read below.
  if (long_mode != long_exposure) {
    this->bWriteSensor(kControl, kStreamOff);
    SleepMs(15);
    ApplyTiming(this->speed, long_mode != 0);
    SleepMs(20);
    // A held sensor in trigger mode stays held.
    if (!kTrigger || this->trigger_mode() == 0) stream_on();
  }
  const uint32_t line = line_length;
  uint32_t lines = 0;
  if (long_mode) {
    // 16/3 MHz: lines = t x 16 / (3 x line), rounded.
    if (line != 0) {
      // The 64-bit product cannot overflow, and half the divisor is added for rounding. With t =
      // 1000000 and a line of 1600 this is 16002400 / 4800, so 3333 lines.
      const uint64_t n = (16ull * t + 3ull * line / 2) / (3ull * line);
      lines = static_cast<uint32_t>(std::min<uint64_t>(n, 0xFFFF));
    }
  } else {
    uint32_t mhz;
    if constexpr (NN >= 6) {
      mhz = this->IsWideFormatActive() ? 21 : 42;
    } else {
      static constexpr uint32_t kClock[5] = {30, 30, 30, 40, 40};
      const uint16_t s = std::min<uint16_t>(this->speed, 4);
      mhz = kClock[s];
      if (this->CUsb::resolution_index() == 1 && s >= 3) mhz = 48;
      // The wide format is tested last and overrides both the speed table and the binned 48.
      if (kWide && this->IsWideFormatActive()) mhz = 15;
    }
    // At most 100 s below the long-exposure threshold: the clocks fit 32 bits.
    const uint32_t clocks = t * mhz;
    uint32_t written = line;
    lines = line != 0 ? clocks / line : 0;
    // Too many lines for 16 bits: the line is stretched instead. At 30 MHz, 10 s is 300000000
    // clocks; a line of 1500 would need 200000 lines, while 65534 needs 4577. A later short
    // exposure finds written different from last_line_length and restores the normal line.
    if (lines > 0xFFFF) {
      written = kLongLine;
      lines = std::min<uint32_t>(clocks / kLongLine, 0xFFFF);
    }
    if (written != last_line_length) {
      this->bWriteSensor(0x300C, static_cast<uint16_t>(written));
      last_line_length = written;
    }
  }
  this->bWriteSensor(0x3012, static_cast<uint16_t>(lines));
  long_exposure = long_mode;
  return S_OK;
}

template <int NN, typename Self>
HRESULT CCmos960<NN, Self>::SetExpoAGain(uint16_t g) {
  ZEL_LOG_TRACE("%s: %hu", "PLHlperSetExpoAGain", g);
  const Gain_Stage* stage = &kGainStages[0];
  while (g < stage->from) ++stage;
  // Both registers are read first so that their other bits survive the change.
  uint16_t coarse = 0, extra = 0;
  this->ReadSensor(0x30B0, &coarse);
  this->ReadSensor(0x3EE4, &extra);
  this->bWriteSensor(0x30B0, static_cast<uint16_t>((coarse & ~0x30u) + 16u * stage->coarse));
  this->bWriteSensor(0x3EE4, static_cast<uint16_t>((extra & ~0x100u) + 256u * stage->extra));
  // What the two stages leave over goes to 0x305E in steps of 1/32, rounded down. Gain 300 takes
  // the 250 row: 3 / 2 / 1.25 = 1.2, written as 32 + 6 = 38.
  const double x = g / 100.0 / std::pow(2.0, stage->coarse) / std::pow(1.25, stage->extra);
  const double whole = std::floor(x);
  this->bWriteSensor(0x305E, static_cast<uint16_t>(32 * whole + std::floor(32 * (x - whole))));
  return S_OK;
}

template <int NN, typename Self>
HRESULT CCmos960<NN, Self>::WriteBlackLevel(uint16_t level) {
  // S_FALSE is not negative, so a closed device does not count as a failure.
  if (!this->device_open()) return S_FALSE;
  // The register counts 12-bit units; an 8-bit format's level is given in its own.
  const uint32_t value = this->IsWideFormatActive() ? level : level * 16u;
  // The start-up list sets this same register to 0. An 8-bit level of 10 is written as 160.
  return this->bWriteSensor(0x301E, static_cast<uint16_t>(value));
}

// ---------------------------------------------------------------- stream, frames, trigger

template <int NN, typename Self>
HRESULT CCmos960<NN, Self>::StartStream() {
  // Model 3 needs nothing here: its start-up list already ends with streaming on.
  if constexpr (NN != 3) {
    if constexpr (NN == 4) stream_on();
    SleepMs(300);
    send_transfer_mode(kTrigger && this->trigger_mode() == 0);
  }
  return S_OK;
}

template <int NN, typename Self>
int CCmos960<NN, Self>::GrabFrame(Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
                                  const std::atomic<uint8_t>* running) {
  // Wide samples come rotated right by 4 bits; a triggered frame holds the sensor again.
  return this->GrabWith(Grab_Form{0, 0, kWide, true, kTrigger}, frame, w, h, roi, running);
}

template <int NN, typename Self>
HRESULT CCmos960<NN, Self>::Trigger(uint16_t count) {
  if constexpr (!kTrigger) {
    return this->CCmos::Trigger(count);
  } else {
    send_transfer_mode(false);  // hold
    // A count of 0 stops at the hold; any other count restarts the sensor.
    if (count == 0) return S_OK;
    long_exposure = long_mode_of_ae_time();
    // The reset inside InitSensor is why the window and gain are applied again before streaming
    // and the release of the transfer.
    InitSensor();
    this->ApplyRoi();
    this->ForceExpoProcAGain();
    stream_on();
    SleepMs(count == 0xFFFF ? 10 : 300);
    send_transfer_mode(true);
    return S_OK;
  }
}

template <int NN, typename Self>
void CCmos960<NN, Self>::SetTriggerMode(bool on) {
  if constexpr (kTrigger) {
    // Switching on only holds the transfer; switching off uses 0xFFFF, which restarts the sensor
    // with the shorter 10 ms wait and lets it run.
    Trigger(on ? 0 : 0xFFFF);
    SleepMs(20);
    this->bDMAClear();
  }
}

template <int NN, typename Self>
int CCmos960<NN, Self>::GetResolutionRate(uint8_t resolution) {
  if constexpr (NN >= 6)
    return 30;
  else
    return resolution == 1 ? 30 : 18;
}

template <int NN, typename Self>
void CCmos960<NN, Self>::reset_sensor() {
  this->bWriteSensor(kControl, 1);
  SleepMs(kTrigger ? 20 : 100);
  // Comes last, since the reset is itself a register write to the device.
  this->bFiniUSB();
}

// The member bodies are in this source file, so each model needs its instantiation here for other
// sources to link against it.
template class CCmos960<1, CZelModel01>;
template class CCmos960<2, CZelModel02>;
template class CCmos960<3, CZelModel03>;
template class CCmos960<4, CZelModel04>;
template class CCmos960<5, CZelModel05>;
template class CCmos960<6, CZelModel06>;
template class CCmos960<7, CZelModel07>;

}  // namespace zel
