/*
 * Drives two Sony sensors, 720 x 540 and 1920 x 1080, through one class template in which k720
 * picks registers and formulas at compile time. Start-up sends the register lists and then the
 * whole window. A window write stores its height in frame_lines and re-applies the speed, which
 * brings the line length and the exposure after it. WriteExposure turns microseconds into a
 * shutter line and a frame length using line_length and frame_lines, so both have to be current
 * before it runs. A change of sample width pauses the device, reprogrammes the sensor and has the
 * caller's window written again.
 */
#include "libperiluxprocam/models/CZelModel15_18.h"

#include <cmath>

#include "libperiluxprocam/models/CZelModel08_09.h"
#include "libperiluxprocam/models/Sensor_Lists.h"
#include "libperiluxprocam/models/Sony_Timing.h"

namespace zel {
namespace {

constexpr RegisterPair kListA720[4] = {
    {0x3089, 0x80}, {0x308A, 0x0F}, {0x308B, 0x80}, {0x308C, 0x0C}};
// 0x3254 and 0x3255 are the registers WriteBlackLevel fills, so this list also sets the black
// level to 0.
constexpr RegisterPair kListB720[8] = {{0x301B, 0x00}, {0x301C, 0x30}, {0x3254, 0x00},
                                       {0x3255, 0x00}, {0x3022, 0xF0}, {0x3212, 0x09},
                                       {0x3036, 0xF0}, {0x3300, 0x03}};
// Names the same five registers as kNarrow1080. A register added to one list belongs in the other
// too, or a change of width would leave the old width's value standing.
constexpr RegisterPair kWide1080[5] = {
    {0x3005, 0x01}, {0x3129, 0x00}, {0x317C, 0x00}, {0x31EC, 0x0E}, {0x3046, 0xF1}};
constexpr RegisterPair kNarrow1080[5] = {
    {0x3005, 0x00}, {0x3129, 0x1D}, {0x317C, 0x12}, {0x31EC, 0x37}, {0x3046, 0xF0}};
constexpr RegisterPair kClosing1080[5] = {
    {0x300A, 0x00}, {0x300B, 0x00}, {0x300E, 0x00}, {0x3000, 0x00}, {0xFFFF, 30}};

// Register hold of the 720 sensor (the 1080 sensor's is the shared 0x3001).
constexpr uint16_t kHold720 = 0x3008;
// FPGA registers.
constexpr uint16_t kSampleWidth = 0x0200, kFrameLengthHigh = 0x4000, kFrameLengthLow = 0x5000,
                   kLineLength = 0x8000;

}  // namespace

// ---------------------------------------------------------------- start-up and window

template <int NN, typename Self>
void CSony1080_720<NN, Self>::InitSensor() {
  const uint32_t w = this->wide() ? 1 : 0;
  if constexpr (k720) {
    SleepMs(100);
    this->fpga(kSampleWidth, w);
    this->i2c_list(kListA720);
    this->i2c(0x300C, w ? 1 : 2);
    this->i2c(0x300D, 0x28);
    this->i2c(0x3010, 0x4A);
    this->i2c(0x3011, 0x02);
    this->i2c(0x3016, w ? 1 : 2);
    this->i2c(0x30AF, 0x0D);
    this->i2c(0x3182, w ? 4 : 1);
    this->i2c(0x321A, 0x00);
    this->i2c(0x3005, 0x21);
    this->i2c(0x300C, w ? 1 : 2);
    this->i2c(0x3016, w ? 1 : 2);
    this->i2c_list(kListB720);
    SetRoiRegisters(720, 540, 0, 0);
    this->i2c(0x3000, 0);
    SleepMs(25);
  } else {
    SleepMs(100);
    this->i2c(0x3003, 1);
    SleepMs(10);
    // Sends only the rows whose values are known; the lists also hold places for rows that are
    // not.
    auto known_rows = [this](Start_List list) {
      WriteKnownRows(Zel1080StartList(list), [this](const RegisterPair* pair, uint32_t words) {
        return this->i2c_list(pair, words);
      });
    };
    known_rows(Start_List::A);
    known_rows(Start_List::B);
    this->i2c(0x3007, 0x40);
    if (w)
      this->i2c_list(kWide1080);
    else
      this->i2c_list(kNarrow1080);
    // Conversion gain (0x10) and sample width (bit 0) share this register, so both are written
    // together: high gain with 16-bit samples gives 0x11, low gain with bytes gives 0x00.
    this->i2c(0x3009, (this->GetCG() != 0 ? 0x10 : 0) | w);
    this->fpga(kSampleWidth, w);
    SetRoiRegisters(1920, 1080, 0, 0);
    this->i2c_list(kClosing1080);
  }
  if (!this->triggered()) this->Trigger(0xFFFF);
}

template <int NN, typename Self>
HRESULT CSony1080_720<NN, Self>::setup_resolution(unsigned /*index*/) {
  // The start-up writes the whole frame as the sensor's window.
  this->set_applied_roi(Roi{});
  InitSensor();
  return S_OK;
}

template <int NN, typename Self>
void CSony1080_720<NN, Self>::SetRoiRegisters(uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
  // Stored before anything else because reapply_speed at the end leads to WriteExposure, which
  // derives the frame length from it.
  frame_lines = static_cast<uint16_t>(h);
  if constexpr (k720) {
    this->i2c(0x3310, x & 0xFF);
    this->i2c(0x3311, (x >> 8) & 0x1F);
    this->i2c(0x3312, y & 0xFF);
    this->i2c(0x3313, (y >> 8) & 0x0F);
    // Sizes go out with a margin of 16 columns and 8 lines, split into low and high bytes. The
    // full width gives 720 + 16 = 736 = 0x2E0, so 0xE0 and 0x02; the FPGA below gets the size
    // without the margin.
    this->i2c(0x3314, (w + 16) & 0xFF);
    this->i2c(0x3315, ((w + 16) >> 8) & 0x1F);
    this->i2c(0x3316, (h + 8) & 0xFF);
    this->i2c(0x3317, ((h + 8) >> 8) & 0x0F);
    this->fpga(0xA200, w >> 2);
    this->fpga(0xA400, h);
    this->fpga(0xA600, 2);
    // The one value in this file that differs between models 15 and 16.
    this->fpga(0xA800, NN == 15 ? 12 : 11);
  } else {
    this->i2c(0x303C, (y + 8) & 0xFF);
    this->i2c(0x303D, ((y + 8) >> 8) & 7);
    this->i2c(0x303E, (h + 8) & 0xFF);
    this->i2c(0x303F, ((h + 8) >> 8) & 7);
    this->i2c(0x3040, x & 0xFF);
    this->i2c(0x3041, (x >> 8) & 7);
    // The margin is 32 columns here: 1920 + 32 = 1952 = 0x7A0, sent as 0xA0 and 0x07. The mask of
    // 7 keeps 11 bits, so the sum has to stay below 2048.
    this->i2c(0x3042, (w + 32) & 0xFF);
    this->i2c(0x3043, ((w + 32) >> 8) & 7);
    this->fpga(0xA200, w >> 3);
    this->fpga(0xA400, h);
    this->fpga(0xA600, 2);
    this->fpga(0xA800, 13);
  }
  // The frame length, and with it the exposure, follow the height.
  this->reapply_speed();
}

template <int NN, typename Self>
void CSony1080_720<NN, Self>::WriteSensorWindow(const Roi& roi) {
  if (roi.whole())
    SetRoiRegisters(kWidth, kHeight, 0, 0);
  else
    SetRoiRegisters(roi.x1 - roi.x0, roi.y1 - roi.y0, roi.x0, roi.y0);
}

template <int NN, typename Self>
Roi CSony1080_720<NN, Self>::AlignRoi(const Roi& roi) {
  // The FPGA receives the width shifted right by 2 or 3 bits, so a width off that grid would lose
  // its remainder: 326 >> 3 gives 40, which stands for 320. The first figure of each rule matches
  // that shift.
  if constexpr (k720)
    return AlignWindow(roi, Window_Rule{4, 4, 720, 540, 260, 32, true});
  else
    return AlignWindow(roi, Window_Rule{8, 2, 1920, 1080, 320, 120, true});
}

// ---------------------------------------------------------------- speed and depth

template <int NN, typename Self>
void CSony1080_720<NN, Self>::SetLineTime(uint16_t level) {
  // Writes the line length alone. The shutter line was worked out from the old length, so the
  // exposure has to be written again after this call to keep its duration.
  const uint32_t line = k720 ? LineLength720(level, this->wide(), this->usb2())
                             : LineLength1080(level, this->wide(), this->usb2());
  line_length = line;
  this->fpga(kLineLength, line);
}

template <int NN, typename Self>
HRESULT CSony1080_720<NN, Self>::SetBitDepth(bool /*wide*/) {
  // Without a device there is nothing to write; start-up reads wide() itself and sends the new
  // width then.
  if (!this->device_open()) return S_OK;
  // The new width is already the current format's.
  this->bSystemInit(0);
  if constexpr (k720) {
    const uint32_t w = this->wide() ? 1 : 0;
    // The sensor stays in hold until its width registers agree with one another. The values repeat
    // those in InitSensor and have to change together with them.
    this->i2c(kHold720, 1);
    this->fpga(kSampleWidth, w);
    this->i2c(0x3182, w ? 4 : 1);
    this->i2c(0x300C, w ? 1 : 2);
    this->i2c(0x3016, w ? 1 : 2);
    this->i2c(kHold720, 0);
    this->reapply_speed();
  } else {
    // The larger sensor runs its whole start-up again, which rewrites the registers from the
    // lists, so gain and exposure are sent anew afterwards. It also leaves the full frame as the
    // window, which is why the caller's window is marked pending below.
    InitSensor();
    this->ForceExpoProcAGain();
    this->ForceExpoProcTime();
  }
  this->bDMAClear();
  this->bSystemInit(3);
  // The caller's window goes to the sensor again before the next frame, in the new width.
  this->MarkRoiPending();
  return S_OK;
}

// ---------------------------------------------------------------- exposure, gain, levels

template <int NN, typename Self>
HRESULT CSony1080_720<NN, Self>::WriteExposure(uint32_t us) {
  // The shutter line has 20 bits over three registers: 0x12345 goes out as 0x45, 0x23 and 0x01.
  // The hold keeps the sensor from using a half-written value, and the FPGA's frame length is sent
  // before the release so that both change close together. The result is that of the release.
  const uint32_t line = line_length;
  const uint32_t height = frame_lines;
  if constexpr (k720) {
    const Shutter_Frame e = Exposure720(us, line, height);
    this->i2c(kHold720, 1);
    this->i2c(0x308D, e.shutter & 0xFF);
    this->i2c(0x308E, (e.shutter >> 8) & 0xFF);
    this->i2c(0x308F, (e.shutter >> 16) & 0x0F);
    this->fpga(kFrameLengthHigh, e.frame >> 16);
    this->fpga(kFrameLengthLow, e.frame & 0xFFFF);
    return this->i2c(kHold720, 0);
  } else {
    return this->write_held_shutter(Exposure1080(us, line, height), 0x03);
  }
}

template <int NN, typename Self>
HRESULT CSony1080_720<NN, Self>::SetExpoAGain(uint16_t g) {
  ZEL_LOG_TRACE("%s: %hu", "PLHlperSetExpoAGain", g);
  if constexpr (k720) {
    // The code has 9 bits in two registers, hence the hold: 300 = 0x12C is sent as 0x2C and 1. The
    // other sensor's code is one register write and needs none.
    const uint16_t code = GainCodeTenthDb(g);
    this->i2c(kHold720, 1);
    this->i2c(0x3204, code & 0xFF);
    this->i2c(0x3205, (code >> 8) & 1);
    this->i2c(kHold720, 0);
  } else {
    this->i2c(0x3014, GainCodeThreeTenthDb(g));
  }
  return S_OK;
}

template <int NN, typename Self>
HRESULT CSony1080_720<NN, Self>::WriteBlackLevel(uint16_t level) {
  if (!this->device_open()) return S_FALSE;
  if constexpr (k720) {
    this->i2c(kHold720, 1);
    // Twelve bits are kept, so a level above 4095 would wrap.
    this->i2c(0x3254, level & 0xFF);
    this->i2c(0x3255, (level >> 8) & 0x0F);
    return this->i2c(kHold720, 0);
  } else {
    return this->write_held_black_level(level);
  }
}

template <int NN, typename Self>
HRESULT CSony1080_720<NN, Self>::SetCG(uint8_t setting) {
  if constexpr (k720) {
    return PLHlper<Self>::SetCG(setting);
  } else {
    if (!this->device_open()) return S_FALSE;
    // Rewrites the width bit along with the gain, since a write of the gain bit alone would switch
    // the sensor to byte samples.
    return this->i2c(0x3009, (setting != 0 ? 0x10 : 0) | (this->wide() ? 1 : 0));
  }
}

// ---------------------------------------------------------------- frames and queries

template <int NN, typename Self>
int CSony1080_720<NN, Self>::GrabFrame(Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
                                       const std::atomic<uint8_t>* running) {
  // Plain samples and 4 bytes behind them.
  return this->GrabWith(Grab_Form{0x40000, 4, true, false, false}, frame, w, h, roi, running);
}

// Gives E_POINTER for a null pointer. If either byte can't be read, its error is returned and
// *tenths keeps its old value.
template <int NN, typename Self>
HRESULT CSony1080_720<NN, Self>::GetTemperature(int16_t* tenths) {
  if (!tenths) return E_POINTER;
  if constexpr (k720) {
    // The sensor measures on request; low byte, then high byte.
    this->i2c(0x301D, 1);
    this->i2c(0x301D, 0);
    uint8_t low = 0, high = 0;
    HRESULT hr = this->bReadSonyI2C(0x301E, &low);
    if (hr < 0) return hr;
    hr = this->bReadSonyI2C(0x301F, &high);
    if (hr < 0) return hr;
    *tenths = Temperature720(high, low);
    return S_OK;
  } else {
    return this->requested_temperature(tenths);
  }
}

template <int NN, typename Self>
void CSony1080_720<NN, Self>::reset_sensor() {
  // Frames are stopped first, then the sensor; bFiniUSB comes last because the register writes
  // before it still need the connection.
  this->Trigger(0);
  if constexpr (k720) {
    this->i2c(0x3000, 1);
  } else {
    this->i2c(0x3003, 1);
    SleepMs(10);
  }
  this->bFiniUSB();
}

// The member functions are defined in this source file, so each model needs its instantiation
// here; a new one without it would fail to link.
template class CSony1080_720<15, CZelModel15>;
template class CSony1080_720<16, CZelModel16>;
template class CSony1080_720<17, CZelModel17>;
template class CSony1080_720<18, CZelModel18>;

}  // namespace zel
