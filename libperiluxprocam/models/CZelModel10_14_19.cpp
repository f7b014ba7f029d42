/*
 * Programs three sensors, 3040, 1280 and 1920 columns wide, through one class template whose if
 * constexpr branches pick the registers per model. InitSensor writes the complete start-up for the
 * current resolution and sample width, and SetBitDepth simply runs it again. SetRoiRegisters
 * stores the window height and ends in reapply_speed, since the exposure depends on both height
 * and line length. SetLineTime stores line_length, and WriteExposure reads it back together with
 * the height. The same register address can mean different things on different sensors, so values
 * must not be carried from one branch to another.
 */
#include "libperiluxprocam/models/CZelModel10_14_19.h"

#include <array>
#include <cmath>

#include "libperiluxprocam/models/Sony_Timing.h"

namespace zel {
namespace {

constexpr Sensor_List_Row row(uint16_t reg, uint16_t value) { return known_row(reg, value); }

// Of the 3040 sensor's 88 rows only the first eight, the pause in row 39 and the last six
// are known; the others keep their places and are never sent.
constexpr std::array<Sensor_List_Row, 88> kListA3040 = [] {
  std::array<Sensor_List_Row, 88> a{};
  // Marks each place as unknown before the known rows are filled in; a place left at zero would
  // pass for a real row.
  for (Sensor_List_Row& r : a) r = kUnknownRow;
  const Sensor_List_Row head[8] = {row(0x3011, 0x00), row(0x301B, 0x00), row(0x3037, 0x08),
                                   row(0x3038, 0x00), row(0x3039, 0x00), row(0x30AD, 0x49),
                                   row(0x30AF, 0x54), row(0x30B0, 0x33)};
  for (size_t i = 0; i < 8; ++i) a[i] = head[i];
  // A row with 0xFFFF is a pause and not a register; its second number is the length.
  a[39] = row(0xFFFF, 5);
  const Sensor_List_Row tail[6] = {row(0x33D6, 0x10), row(0x33D7, 0x0F), row(0x33D8, 0x0E),
                                   row(0x33D9, 0x0C), row(0x33DA, 0x06), row(0xFFFF, 5)};
  // Places 82 to 87, the end of the 88 rows.
  for (size_t i = 0; i < 6; ++i) a[82 + i] = tail[i];
  return a;
}();

// Of the 1280 sensor's 41 rows the first eight (a pause among them) and the last four.
constexpr std::array<Sensor_List_Row, 41> kListA1280 = [] {
  std::array<Sensor_List_Row, 41> a{};
  for (Sensor_List_Row& r : a) r = kUnknownRow;
  const Sensor_List_Row head[8] = {row(0x305C, 0x2C), row(0x305D, 0x00), row(0x305E, 0x2C),
                                   row(0x305F, 0x00), row(0xFFFF, 10),   row(0x300F, 0x00),
                                   row(0x3012, 0x2C), row(0x3013, 0x01)};
  for (size_t i = 0; i < 8; ++i) a[i] = head[i];
  const Sensor_List_Row tail[4] = {row(0x3298, 0x00), row(0x329A, 0x12), row(0x329B, 0xF1),
                                   row(0x329C, 0x0C)};
  // Places 37 to 40, the end of the 41 rows.
  for (size_t i = 0; i < 4; ++i) a[37 + i] = tail[i];
  return a;
}();

// The first row sets the register hold and the list does not release it; InitSensor does that
// after the window. The rows for 0x3015 and 0x3016 zero the black level, so a level set earlier
// must be written again after a start-up.
constexpr RegisterPair kListB3040[8] = {{0x3007, 0x01}, {0x3004, 0x00}, {0x3059, 0x02},
                                        {0x3066, 0x06}, {0x301B, 0x1E}, {0x3015, 0x00},
                                        {0x3016, 0x00}, {0x3018, 0x00}};
constexpr RegisterPair kListC0_3040[4] = {
    {0x300E, 0x00}, {0x300F, 0x00}, {0x3010, 0x00}, {0x3101, 0x30}};
// The binned frame has fixed values for 0x300D and 0x3059. For the full frame InitSensor writes
// these two by sample width, ahead of the shorter list.
constexpr RegisterPair kListC1_3040[6] = {{0x300E, 0x23}, {0x300F, 0x00}, {0x3010, 0x01},
                                          {0x300D, 0x05}, {0x3059, 0x02}, {0x3101, 0x30}};
// Ends by leaving standby and pausing, so it belongs behind the window registers.
constexpr RegisterPair kListB1280[6] = {{0x3054, 0x67}, {0x300A, 0x00}, {0x300B, 0x00},
                                        {0x300E, 0x00}, {0x3000, 0x00}, {0xFFFF, 30}};
constexpr RegisterPair kListA1080[7] = {{0x305D, 0x00}, {0x305E, 0x20}, {0x305F, 0x00},
                                        {0xFFFF, 10},   {0x310B, 0x07}, {0x3110, 0x12},
                                        {0x31ED, 0x38}};
constexpr RegisterPair kListB1080[5] = {
    {0x300A, 0x00}, {0x300B, 0x00}, {0x300E, 0x00}, {0x3000, 0x00}, {0xFFFF, 30}};

// Sensor registers.
constexpr uint16_t kStandby = 0x3000;
// Register hold of the 3040 sensor, and of the other two.
constexpr uint16_t kHold3040 = 0x3007, kHold = 0x3001;
// FPGA registers.
constexpr uint16_t kSampleWidth = 0x0200, kFrameLengthHigh = 0x4000, kFrameLengthLow = 0x5000,
                   kLineLength = 0x8000;

}  // namespace

// Both lists are static constants, so the returned view stays valid.
std::span<const Sensor_List_Row> SonyI2cStartList(Sony_I2c_List list) {
  if (list == Sony_I2c_List::A3040) return kListA3040;
  return kListA1280;
}

// ---------------------------------------------------------------- start-up and window

template <int NN, typename Self>
HRESULT CSonyI2c<NN, Self>::setup_resolution(unsigned /*index*/) {
  // The start-up writes the whole frame of the resolution as the sensor's window.
  this->set_applied_roi(Roi{});
  InitSensor();
  return S_OK;
}

template <int NN, typename Self>
void CSonyI2c<NN, Self>::write_binned_readout_1280(bool cg) {
  // Any nonzero mode selects the variant.
  const bool variant = this->mode != 0;
  const uint32_t w = this->wide() ? 1 : 0;
  this->i2c(0x3005, 0x00);
  this->i2c(0x3006, variant ? 0x33 : 0x22);
  this->i2c(0x3007, 0x00);
  this->i2c(0x3009, cg ? 0x10 : 0);
  this->i2c(0x3044, variant ? 0xE0 : 0xE1);
  // Codes 2 to 5: 2 and 3 without the variant, 4 and 5 with it, the odd one for wide samples. Here
  // the sample width reaches only the FPGA; the sensor registers above do not depend on it.
  this->fpga(kSampleWidth, 2 + 2 * (variant ? 1 : 0) + w);
}

template <int NN, typename Self>
void CSonyI2c<NN, Self>::InitSensor() {
  // Read once, so that all writes of this start-up agree on width, gain and resolution.
  const uint32_t w = this->wide() ? 1 : 0;
  const bool cg = this->GetCG() != 0;
  const bool binned = this->resolution_mode() == 1;
  auto known_rows = [this](Sony_I2c_List list) {
    WriteKnownRows(SonyI2cStartList(list), [this](const RegisterPair* pair, uint32_t words) {
      return this->i2c_list(pair, words);
    });
  };
  if constexpr (k3040) {
    this->ResetHW();
    SleepMs(100);
    // On this sensor 0x3009 is the reset. On the other two the reset is 0x3003, and 0x3009 carries
    // the conversion gain and the wide bit.
    this->i2c(0x3009, 1);
    SleepMs(100);
    known_rows(Sony_I2c_List::A3040);
    this->i2c_list(kListB3040);
    if (!binned) {
      this->fpga(kSampleWidth, w);
      this->i2c(0x300D, w ? 2 : 0);
      this->i2c(0x3059, w ? 2 : 0);
      this->i2c_list(kListC0_3040);
      SetRoiRegisters(3040, 2048, 0, 0);
    } else {
      // The binned codes differ from the full frame's 0 and 1: wide samples are 1, 8-bit samples
      // 3.
      this->fpga(kSampleWidth, w ? 1 : 3);
      this->i2c_list(kListC1_3040);
      SetRoiRegisters(1520, 1024, 0, 0);
    }
    // The hold set by list B ends only now, after the window, and the sensor leaves standby after
    // that.
    this->i2c(kHold3040, 0);
    this->i2c(kStandby, 0);
    SleepMs(25);
    if (!this->triggered()) this->Trigger(0xFFFF);
  } else if constexpr (k1280) {
    SleepMs(50);
    this->i2c(0x3003, 1);
    SleepMs(10);
    known_rows(Sony_I2c_List::A1280);
    if (!binned) {
      this->i2c(0x3006, 0x00);
      this->i2c(0x3007, 0x40);
      this->fpga(kSampleWidth, w);
      this->i2c(0x3005, w);
      this->i2c(0x3044, 0xE0 + w);
      // Two settings share the register: wide samples with the high conversion gain give 0x11.
      // SetCG has to build the same value.
      this->i2c(0x3009, w + (cg ? 0x10 : 0));
      SetRoiRegisters(1280, 960, 0, 0);
    } else {
      // Shared with SetMode, which rewrites these registers without a full start-up.
      write_binned_readout_1280(cg);
      SetRoiRegisters(640, 480, 0, 0);
    }
    // The list takes the sensor out of standby and waits, so the exposure and the trial run below
    // meet a running sensor.
    this->i2c_list(kListB1280);
    WriteExposure(1000);
    // A short run, then held; outside trigger mode it runs on.
    this->Trigger(0xFFFF);
    SleepMs(100);
    this->Trigger(0);
    if (!this->triggered()) this->Trigger(0xFFFF);
  } else {
    SleepMs(100);
    this->i2c(0x3003, 1);
    SleepMs(10);
    // The one row of this group that depends on the sample width, which is why it stands outside
    // the list that continues at 0x305D.
    this->i2c(0x305C, w ? 0x18 : 0x28);
    this->i2c_list(kListA1080);
    this->i2c(0x3007, 0x40);
    this->i2c(0x3005, w);
    this->i2c(0x3044, 0xF0 + w);
    this->i2c(0x3009, w + (cg ? 0x10 : 0));
    this->fpga(kSampleWidth, w);
    // The window is complete before list B releases standby.
    SetRoiRegisters(1920, 1080, 0, 0);
    this->i2c_list(kListB1080);
    if (!this->triggered()) this->Trigger(0xFFFF);
  }
}

template <int NN, typename Self>
void CSonyI2c<NN, Self>::SetRoiRegisters(uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
  const bool binned = this->resolution_mode() == 1;
  // Low byte, then the rest of the value (masked to `bits` bits where the sensor has them).
  auto split = [this](uint16_t reg, uint32_t value, uint32_t mask) {
    // A value of 1952 (1920 + 32) is 0x7A0 and is written as 0xA0, then 0x07.
    this->i2c(reg, value & 0xFF);
    this->i2c(static_cast<uint16_t>(reg + 1), (value >> 8) & mask);
  };
  if constexpr (k3040) {
    if (!binned) {
      // The sensor crops the full frame.
      this->i2c(0x31A5, 1);
      this->i2c(0x31A4, 1);
      split(0x319C, x + 10, 0xFF);
      split(0x31A0, y, 0xFF);
      // The sensor reads 32 columns and 16 rows more than the caller asked for; the FPGA below is
      // given the exact size and a fixed origin.
      split(0x319E, w + 32, 0xFF);
      split(0x31A2, h + 16, 0xFF);
      // The FPGA counts width in units of 10 columns, 304 for the full frame. AlignRoi's step of
      // 80 keeps the division exact.
      this->fpga(0xA200, w / 10);
      this->fpga(0xA400, h);
      this->fpga(0xA600, 2);
      this->fpga(0xA800, 21);
      // Stored before reapply_speed at the end, because WriteExposure derives the frame length
      // from the height.
      window_width = static_cast<uint16_t>(w);
      window_height = static_cast<uint16_t>(h);
    } else {
      // The FPGA crops the binned frame.
      this->fpga(0xA200, w / 10);
      this->fpga(0xA400, h);
      // The sensor keeps reading the whole binned frame, so the position goes to the FPGA: x = 160
      // becomes 18.
      this->fpga(0xA600, x / 10 + 2);
      this->fpga(0xA800, y + 15);
      // Kept apart from the full-frame size. The exposure uses a fixed line count in binned mode
      // and does not read these.
      binned_width = static_cast<uint16_t>(w);
      binned_height = static_cast<uint16_t>(h);
    }
  } else if constexpr (k1280) {
    if (!binned) {
      this->i2c(0x3036, 0x10);
      split(0x3038, y + 8, 0x3);
      // Ten bits are enough here: the full height gives 968. The width needs eleven, 1280 + 32 =
      // 1312.
      split(0x303A, h + 8, 0x3);
      split(0x303C, x, 0x7);
      split(0x303E, w + 32, 0x7);
      this->fpga(0xA200, w / 4);
      this->fpga(0xA400, h);
      this->fpga(0xA600, 2);
      this->fpga(0xA800, 17);
      window_height = static_cast<uint16_t>(h);
    } else {
      // Only the FPGA window changes, in units of 4 columns. window_height is left alone because
      // the binned exposure uses a constant.
      this->fpga(0xA200, w / 4);
      this->fpga(0xA400, h);
      this->fpga(0xA600, x / 4 + 2);
      this->fpga(0xA800, y + 13);
    }
  } else {
    window_height = static_cast<uint16_t>(h);
    split(0x3038, y + 8, 0x7);
    split(0x303A, h + 8, 0x7);
    split(0x303C, x, 0x7);
    split(0x303E, w + 32, 0x7);
    // In units of 8 columns, 240 for the full frame; AlignRoi uses the same step.
    this->fpga(0xA200, w / 8);
    this->fpga(0xA400, h);
    this->fpga(0xA600, 2);
    this->fpga(0xA800, 17);
  }
  // The frame length, and with it the exposure, follow the window.
  this->reapply_speed();
}

template <int NN, typename Self>
void CSonyI2c<NN, Self>::WriteSensorWindow(const Roi& roi) {
  if (!roi.whole()) {
    // The end coordinates are exclusive, so the differences are the size. They count pixels of the
    // current resolution, binned or not.
    SetRoiRegisters(roi.x1 - roi.x0, roi.y1 - roi.y0, roi.x0, roi.y0);
    return;
  }
  const bool binned = !k1080 && this->resolution_mode() == 1;
  // The whole binned frame is half the sensor each way, for example 640 x 480 out of 1280 x 960.
  SetRoiRegisters(binned ? kWidth / 2 : kWidth, binned ? kHeight / 2 : kHeight, 0, 0);
}

template <int NN, typename Self>
Roi CSonyI2c<NN, Self>::AlignRoi(const Roi& roi) {
  const bool binned = !k1080 && this->resolution_mode() == 1;
  // The binned frames are cropped by the FPGA alone: no least size, and no frame for an
  // empty window (the whole binned frame is written for it).
  if constexpr (k3040) {
    if (binned) return AlignWindow(roi, Window_Rule{80, 2, 1520, 1024, 0, 0, false});
    // At full frame the sensor does the cropping and a least size of 400 x 320 applies.
    return AlignWindow(roi, Window_Rule{80, 2, 3040, 2048, 400, 320, true});
  } else if constexpr (k1280) {
    if (binned) return AlignWindow(roi, Window_Rule{4, 2, 640, 480, 0, 0, false});
    return AlignWindow(roi, Window_Rule{4, 2, 1280, 960, 320, 120, true});
  } else {
    return AlignWindow(roi, Window_Rule{8, 2, 1920, 1080, 400, 304, true});
  }
}

// ---------------------------------------------------------------- speed, depth, mode

template <int NN, typename Self>
void CSonyI2c<NN, Self>::SetLineTime(uint16_t level) {
  const bool w = this->wide(), u2 = this->usb2();
  const uint8_t m = this->resolution_mode();
  uint32_t line;
  if constexpr (k3040)
    line = LineLength3040(level, m, w, u2);
  else if constexpr (k1280)
    line = LineLength1280(level, m, this->mode != 0, w, u2);
  else
    line = LineLength1080(level, w, u2);
  // Kept for WriteExposure, which counts lines of this length. Whoever calls this has to have the
  // exposure written afterwards, as SetMode does.
  line_length = line;
  this->fpga(kLineLength, line);
}

template <int NN, typename Self>
HRESULT CSonyI2c<NN, Self>::SetBitDepth(bool /*wide*/) {
  // Nothing is lost on a closed camera: InitSensor reads the sample width when it runs.
  if (!this->device_open()) return S_OK;
  // The new width is already the current format's.
  this->bSystemInit(0);
  // The sample width is spread over sensor and FPGA registers that only the start-up writes
  // together, so all of it is repeated. The reset in it discards exposure and gain, which are
  // therefore forced out again below.
  InitSensor();
  if constexpr (k1280) {
    this->ForceExpoProcTime();
    this->ForceExpoProcAGain();
  } else {
    this->ForceExpoProcAGain();
    this->ForceExpoProcTime();
  }
  // Drops samples of the old width before bSystemInit(3); a frame must not mix both widths.
  this->bDMAClear();
  this->bSystemInit(3);
  // The caller's window goes to the sensor again before the next frame, in the new width.
  this->MarkRoiPending();
  return S_OK;
}

template <int NN, typename Self>
HRESULT CSonyI2c<NN, Self>::SetMode(uint32_t flag) {
  if constexpr (!k1280) {
    return PLHlper<Self>::SetMode(flag);
  } else {
    // Reduced to 0 or 1 first, so going from flag 1 to flag 5 counts as no change and writes
    // nothing.
    const uint32_t variant = flag != 0 ? 1 : 0;
    if (variant == (this->mode != 0 ? 1u : 0u)) return S_OK;
    // Stored before the writes below, because write_binned_readout_1280 and SetLineTime both read
    // the member.
    this->mode = variant;
    // In the full frame the variant waits for the next binned start-up.
    if (this->PLHlperBase::resolution_index == 0 || !this->device_open()) return S_OK;
    this->bSystemInit(0);
    this->UpdateResolution();
    // The readout registers are changed in standby, and the sensor gets 50 ms after waking.
    this->i2c(kStandby, 1);
    if (this->resolution_mode() == 1) write_binned_readout_1280(this->GetCG() != 0);
    this->i2c(kStandby, 0);
    SleepMs(50);
    // The line length depends on the variant, and the exposure on the line length, hence this
    // order.
    SetLineTime(this->speed);
    this->ForceExpoProcTime();
    this->bSystemInit(3);
    return S_OK;
  }
}

// ---------------------------------------------------------------- exposure, gain, levels

template <int NN, typename Self>
HRESULT CSonyI2c<NN, Self>::WriteExposure(uint32_t us) {
  // One copy for the whole calculation, since another thread may store a new length meanwhile.
  const uint32_t line = line_length;
  // The binned frame has a fixed line count, 2200 or 550, because its crop does not shorten the
  // sensor's readout. At full frame the count follows the window: 2048 + 100 = 2148, or 960 + 40 =
  // 1000. The 1080-line sensor hands over the bare height.
  const bool binned = this->resolution_mode() == 1;
  Shutter_Frame e;
  if constexpr (k3040)
    e = Exposure27(us, line, binned ? 2200 : window_height + 100u);
  else if constexpr (k1280)
    e = Exposure27(us, line, binned ? 550 : window_height + 40u);
  else
    e = Exposure1080(us, line, window_height);
  if constexpr (k3040) {
    // The three parts of the 17-bit shutter take effect together. The FPGA's frame length follows
    // outside the hold, which covers sensor registers only.
    this->i2c(kHold3040, 1);
    this->i2c(0x3034, e.shutter & 0xFF);
    this->i2c(0x3035, (e.shutter >> 8) & 0xFF);
    this->i2c(0x3036, (e.shutter >> 16) & 1);
    this->i2c(kHold3040, 0);
    this->fpga(kFrameLengthHigh, e.frame >> 16);
    return this->fpga(kFrameLengthLow, e.frame & 0xFFFF);
  } else {
    return this->write_held_shutter(e, k1080 ? 3 : 1);
  }
}

template <int NN, typename Self>
HRESULT CSonyI2c<NN, Self>::SetExpoAGain(uint16_t g) {
  ZEL_LOG_TRACE("%s: %hu", "PLHlperSetExpoAGain", g);
  if constexpr (k3040) {
    const uint16_t code = GainCode3040(g);
    // Nine bits in 0x301F and 0x3020. The address 0x3015 used in the other branch is the black
    // level on this sensor.
    this->i2c(kHold3040, 1);
    this->i2c(0x301F, code & 0xFF);
    this->i2c(0x3020, (code >> 8) & 1);
    this->i2c(kHold3040, 0);
  } else {
    const uint16_t code = GainCodeTenthDb(g);
    this->i2c(kHold, 1);
    // Ten bits, the upper two in 0x3015; the hold keeps a frame from using half a code.
    this->i2c(0x3014, code & 0xFF);
    this->i2c(0x3015, (code >> 8) & 3);
    this->i2c(kHold, 0);
  }
  return S_OK;
}

template <int NN, typename Self>
HRESULT CSonyI2c<NN, Self>::WriteBlackLevel(uint16_t level) {
  if (!this->device_open()) return S_FALSE;
  if constexpr (k3040) {
    // Registers in 14-bit units at full frame, in the binned frame's own otherwise.
    const bool w = this->wide();
    uint32_t b;
    if (this->resolution_mode() == 1)
      b = w ? level / 4u : level * 16u;
    else
      b = w ? level : level * 4u;
    this->i2c(kHold3040, 1);
    // Twelve bits in all: an 8-bit level of 20 in the binned frame becomes 320 (0x140), so 0x40
    // goes here and 0x01 into 0x3016.
    this->i2c(0x3015, b & 0xFF);
    this->i2c(0x3016, (b >> 8) & 0x0F);
    return this->i2c(kHold3040, 0);
  } else {
    return this->write_held_black_level(level);
  }
}

template <int NN, typename Self>
HRESULT CSonyI2c<NN, Self>::SetCG(uint8_t setting) {
  if constexpr (k3040) {
    return PLHlper<Self>::SetCG(setting);
  } else {
    if (!this->device_open()) return S_FALSE;
    // The wide bit of the same register: model 14 has it in its full frame only.
    const bool w = this->wide() && (k1080 || this->resolution_mode() == 0);
    // The register is written whole, so the wide bit must be included or a gain change would also
    // alter the sample depth. With the gain on and wide samples, model 14 gets 0x11 at full frame
    // and 0x10 when binned, as in the start-up.
    return this->i2c(0x3009, (setting != 0 ? 0x10 : 0) + (w ? 1 : 0));
  }
}

// ---------------------------------------------------------------- frames, trigger, queries

template <int NN, typename Self>
int CSonyI2c<NN, Self>::GrabFrame(Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
                                  const std::atomic<uint8_t>* running) {
  // Plain samples and 4 bytes behind them; model 14 takes smaller blocks.
  uint32_t block = 0x40000;
  // 64 KiB for frames 640 wide, otherwise 128 KiB, against 256 KiB on the other models.
  if constexpr (k1280) block = w == 640 ? 0x10000 : 0x20000;
  return this->GrabWith(Grab_Form{block, 4, true, false, false}, frame, w, h, roi, running);
}

template <int NN, typename Self>
HRESULT CSonyI2c<NN, Self>::GetTemperature(int16_t* tenths) {
  if constexpr (!kTemperature) {
    // Models without the sensor reading get the transport's own answer.
    return CUsb::GetTemperature(tenths);
  } else {
    return this->requested_temperature(tenths);
  }
}

template <int NN, typename Self>
int CSonyI2c<NN, Self>::GetResolutionRate(uint8_t index) {
  if constexpr (k3040) return 59;
  // The index matters on this sensor alone; the others have one rate for all resolutions.
  if constexpr (k1280) return index == 1 ? 240 : 150;
  return 126;
}

template <int NN, typename Self>
void CSonyI2c<NN, Self>::reset_sensor() {
  // Frames are held first, then the sensor is reset through the register its start-up uses, and
  // the USB side is closed last because the writes depend on it.
  this->Trigger(0);
  if constexpr (k3040) {
    this->i2c(0x3009, 1);
    SleepMs(100);
  } else {
    this->i2c(0x3003, 1);
    SleepMs(10);
  }
  this->bFiniUSB();
}

// The template's bodies are visible only here, so a further model needs its own line.
template class CSonyI2c<10, CZelModel10>;
template class CSonyI2c<11, CZelModel11>;
template class CSonyI2c<12, CZelModel12>;
template class CSonyI2c<13, CZelModel13>;
template class CSonyI2c<14, CZelModel14>;
template class CSonyI2c<19, CZelModel19>;

}  // namespace zel
