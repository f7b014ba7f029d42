#pragma once
// What the sensor classes of the Sony-bus models (10 to 25) share: the device start with the
// FPGA's ready word, the window rule of their FPGAs, the speed and exposure calls, the trigger
// count in FPGA 0x0A00, the shutter and black-level writes of the sensors held by 0x3001, and,
// for the cooled models (20 to 25), the cooler, fan and temperature in the FPGA.
//
// The operations named by their register: i2c (Sony I2C, 16-bit address, 8-bit value), fpga
// (FPGA register, 16-bit value). Write results inside a sequence are not looked at unless an
// operation says so: a failing write does not stop the sequence.

#include <atomic>
#include <cmath>
#include <cstdint>

#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/PLHlper.h"
#include "libperiluxprocam/Zelcam_Log.h"
#include "libperiluxprocam/models/Sony_Timing.h"

namespace zel {

struct Window_Rule {
  uint32_t x_step, y_step;                 // left and top round down, right and bottom up to these
  uint32_t width, height;                  // the frame the window stays inside
  uint32_t min_width = 0, min_height = 0;  // narrower windows grow towards the wider margin
  bool whole_is_frame = true;              // an all-zero window becomes the whole frame
};

// A window as the FPGA takes it under `rule`; it never reaches past the frame.
Roi AlignWindow(const Roi& roi, const Window_Rule& rule);

// Reads FPGA 0xFFFF until it holds `word`. Each round pauses `before_ms`, reads (a failed read
// is no match), and without a match gives up once more than `limit_ms` have passed since the
// first round, else pauses `after_ms`.
bool AwaitReadyWord(CUsb& usb, uint16_t word, uint32_t before_ms, uint32_t after_ms,
                    uint32_t limit_ms);

// The little-endian fields of a frame trailer.
inline uint32_t TrailerWord32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}
inline uint64_t TrailerWord64(const uint8_t* at) {
  return uint64_t{TrailerWord32(at)} | uint64_t{TrailerWord32(at + 4)} << 32;
}

// The ready-word wait of a model: pauses around each read and the limit, in ms.
struct Ready_Poll {
  uint16_t word;
  uint32_t before_ms, after_ms, limit_ms;
};

template <int NN, typename Self>
class Sony_Sensor : public Sensor_Class<NN, Self, CSonyCmos> {
  using Base = Sensor_Class<NN, Self, CSonyCmos>;

 public:
  using Base::Base;

  // The line length of the speed at once (the model's SetLineTime), then the exposure in its
  // lines.
  HRESULT SetSpeed(uint16_t level, bool force) override {
    // A camera that takes speeds only with a restarted stream keeps the common rule.
    if (this->DefersSpeedChange()) return PLHlper<Self>::SetSpeed(level, force);
    if (!force && level == this->speed) return S_OK;
    this->speed = level;
    static_cast<Self&>(*this).SetLineTime(level);
    this->ForceExpoProcTime();
    return S_OK;
  }

  // The exposure in the model's lines (its WriteExposure); the writes' results are not
  // looked at.
  HRESULT SetExpoTime(uint32_t us) override {
    ZEL_LOG_TRACE("%s: %u", "PLHlperSetExpoTime", us);
    static_cast<Self&>(*this).WriteExposure(us);
    return S_OK;
  }

  // The trigger count: 0 stops, 0xFFFF runs continuously, n delivers n frames. The second
  // write's result.
  HRESULT Trigger(uint16_t count) override {
    fpga(0x0A00, 0);
    return fpga(0x0A00, count);
  }
  // Follows the trigger-mode byte, which is already stored.
  void SetTriggerMode(bool /*on*/) override {
    this->Trigger(this->trigger_mode() != 0 ? 0 : 0xFFFF);
    SleepMs(20);
    this->bDMAClear();
    SleepMs(30);
  }

 protected:
  HRESULT i2c(uint16_t reg, uint32_t value) {
    return this->bWriteSonyI2C(reg, static_cast<uint16_t>(value));
  }
  HRESULT fpga(uint16_t reg, uint32_t value) {
    return this->bWriteFPGAV2(reg, static_cast<uint16_t>(value));
  }
  HRESULT i2c_list(const RegisterPair* pairs, uint32_t words) {
    return this->WriteSonyI2CList(pairs, words);
  }
  template <size_t N>
  HRESULT i2c_list(const RegisterPair (&pairs)[N]) {
    return this->WriteSonyI2CList(pairs, 2 * N);
  }
  template <size_t N>
  HRESULT fpga_list(const RegisterPair (&pairs)[N]) {
    return this->WriteFPGAV2List(pairs, 2 * N);
  }
  bool wide() const { return this->IsWideFormatActive(); }
  bool usb2() const { return this->IsUsb2Model(); }
  uint8_t resolution_mode() const { return this->CUsb::resolution_index(); }
  bool triggered() const { return this->trigger_mode() != 0; }
  // The stored speed again, with force: the line length and with it the exposure.
  void reapply_speed() { this->SetSpeed(this->speed, true); }

  // The sensors held by 0x3001 (models 14 and 17 to 19) keep the shutter line in 0x3020 to
  // 0x3022 and the black level in 0x300A/0x300B; each is written under the hold, whose
  // release is the result.
  // The shutter line (its top byte's bits masked by `top_mask`), with the frame length in the
  // FPGA.
  HRESULT write_held_shutter(const Shutter_Frame& e, uint32_t top_mask) {
    i2c(0x3001, 1);
    i2c(0x3020, e.shutter & 0xFF);
    i2c(0x3021, (e.shutter >> 8) & 0xFF);
    i2c(0x3022, (e.shutter >> 16) & top_mask);
    fpga(0x4000, e.frame >> 16);
    fpga(0x5000, e.frame & 0xFFFF);
    return i2c(0x3001, 0);
  }
  // The level as it stands for wide samples, four times it for 8-bit ones.
  HRESULT write_held_black_level(uint16_t level) {
    const uint32_t b = wide() ? level : level * 4u;
    i2c(0x3001, 1);
    i2c(0x300A, b & 0xFF);
    i2c(0x300B, (b >> 8) & 1);
    return i2c(0x3001, 0);
  }

  // The start of every Sony-bus camera: the device opened with the system pulse, the ready
  // word, then, with `version`, the FPGA version word (a failed read is returned); only then
  // is the camera initialised and given its hardware settings. Until it is, the next call
  // tries again.
  HRESULT open_when_ready(const Ready_Poll& poll, std::atomic<uint16_t>* version = nullptr) {
    if (this->opened()) return S_FALSE;
    const HRESULT hr = this->bOpenDevice(true);
    if (hr < 0) return hr;
    if (!AwaitReadyWord(*this, poll.word, poll.before_ms, poll.after_ms, poll.limit_ms))
      return ZELCAM_E_DEVICE;
    if (version) {
      uint16_t v = 0;
      const HRESULT read = this->ReadFPGAV2(0xFEFF, &v);
      if (read < 0) return read;
      *version = v;
    }
    this->set_opened(true);
    this->ReapplyHardwareSettings();
    return S_OK;
  }

  // The temperature request's reading in tenths of a degree, truncated.
  HRESULT requested_temperature(int16_t* tenths) {
    if (!tenths) return E_POINTER;
    const float celsius = this->bReadTemperature();
    if (celsius >= 2147483648.0f) return E_FAIL;  // the request failed
    *tenths = static_cast<int16_t>(static_cast<int32_t>(std::trunc(celsius * 10.0f)));
    return S_OK;
  }

  // The FPGA's version, read each time.
  HRESULT read_fpga_version(uint16_t* version) {
    if (!version) return E_POINTER;
    return this->ReadFPGAV2(0xFEFF, version);
  }

  // The window a grab reads: the rectangle given, else the frame.
  static void window_size(uint32_t w, uint32_t h, const Roi* roi, uint32_t* ww, uint32_t* wh) {
    *ww = w;
    *wh = h;
    if (roi && !roi->whole()) {
      *ww = roi->x1 - roi->x0;
      *wh = roi->y1 - roi->y0;
    }
  }
};

// The cooled models (20 to 25): cooler target, cooler power, fan and temperature in the FPGA.
template <int NN, typename Self>
class Cooled_Sony_Sensor : public Sony_Sensor<NN, Self> {
 public:
  using Sony_Sensor<NN, Self>::Sony_Sensor;

  // Tenths of a degree, two's complement.
  HRESULT WriteTecTarget(int32_t tenths) override {
    if (!this->device_open()) return S_FALSE;
    SleepMs(20);
    this->fpga(0x2600, static_cast<uint16_t>(static_cast<int16_t>(tenths)));
    return S_OK;
  }
  // The fan starts before the cooler is powered.
  HRESULT WriteTecEnable(bool on) override {
    if (!this->device_open()) return S_FALSE;
    SetTecPower(false);
    if (on) {
      static constexpr RegisterPair kCoolerOn[7] = {{0xFFFF, 20}, {0xB000, 0},  {0xFFFF, 20},
                                                    {0xD000, 0},  {0xFFFF, 20}, {0xA000, 0x30},
                                                    {0xFFFF, 20}};
      this->fpga_list(kCoolerOn);
      SetTecPower(true);
    } else {
      SleepMs(20);
      this->fpga(0xF000, 0);
    }
    return S_OK;
  }
  HRESULT WriteFanSpeed(uint16_t level) override {
    if (!this->device_open()) return S_FALSE;
    SetFan(level);
    return S_OK;
  }
  int GetCoolerConstant() override { return 61; }

  // The FPGA's reading in tenths of a degree; 0xFFFF is none. With the cooler unpowered the
  // reading is started first.
  HRESULT GetTemperature(int16_t* tenths) override {
    if (!tenths) return E_POINTER;
    if (!cooler_power) {
      this->fpga(0x6000, 0);
      SleepMs(1);
      this->fpga(0x6000, 0);
      SleepMs(1);
    }
    uint16_t reading = 0xFFFF;
    this->ReadFPGAV2(0x6000, &reading);
    if (reading == 0xFFFF) return E_FAIL;
    *tenths = static_cast<int16_t>(reading);
    return S_OK;
  }

  void SetTecPower(bool on) {
    SleepMs(20);
    this->fpga(0x2700, on ? 1 : 0);
    cooler_power = on ? 1 : 0;
    SleepMs(100);
  }
  // A stopped fan takes the cooler's power first.
  void SetFan(uint16_t level) {
    SleepMs(20);
    if (level != 0) {
      this->fpga(0xB000, 0);
      return;
    }
    SetTecPower(false);
    SleepMs(20);
    this->fpga(0xE000, 0);
    SleepMs(20);
    this->fpga(0xF000, 0);
  }

  // Read by the temperature query, written by the cooler operations.
  std::atomic<uint8_t> cooler_power{0};
};

}  // namespace zel
