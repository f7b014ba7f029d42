#pragma once
// Models 15 to 18: USB 3 cameras on two Sony sensors programmed over I2C, 12-bit.
//   720 x 540, 6.9 um: models 15 (monochrome) and 16 (colour); temperature from the sensor.
//   1920 x 1080, 2.9 um: models 17 (monochrome) and 18 (colour); conversion gain, the
//     temperature request; the sensor of models 8 and 9, with their start-up lists A and B.
// Frames are the window's samples, one byte or one 16-bit word each, and 4 bytes behind them.
//
// Windows reach the sensor only through the grabber's SetRoi between two frames; each window
// write re-applies the line length and the exposure. The timing members are shared with the
// caller's threads and so atomic.

#include <atomic>
#include <cstdint>

#include "libperiluxprocam/models/Sony_Bus.h"

namespace zel {

template <int NN, typename Self>
class CSony1080_720 : public Sony_Sensor<NN, Self> {
  static_assert(NN >= 15 && NN <= 18);

 public:
  static constexpr bool k720 = NN <= 16;
  static constexpr uint32_t kWidth = k720 ? 720 : 1920;
  static constexpr uint32_t kHeight = k720 ? 540 : 1080;
  static constexpr Ready_Poll kReady{k720 ? uint16_t{0x287A} : uint16_t{0x290A}, 100, 0, 2000};

  CSony1080_720(const char* id, bool temp_tint, bool auto_exposure, const ModelInfo* model,
                uint32_t transfer_size, uint8_t bulk_endpoint)
      : Sony_Sensor<NN, Self>(id, temp_tint, auto_exposure, model, transfer_size, bulk_endpoint,
                              kWidth, kHeight, 2) {}

  // ---- The control layer's operations. ----
  HRESULT CheckInitUSB() override { return this->open_when_ready(kReady); }
  int GrabFrame(Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
                const std::atomic<uint8_t>* running) override;
  HRESULT SetBitDepth(bool wide) override;
  HRESULT WriteBlackLevel(uint16_t level) override;
  HRESULT SetCG(uint8_t setting) override;
  HRESULT SetExpoAGain(uint16_t percent) override;

  // ---- The transport's operations. ----
  HRESULT GetTemperature(int16_t* tenths) override;
  Roi AlignRoi(const Roi& roi) override;
  int GetResolutionRate(uint8_t /*index*/) override { return k720 ? 520 : 126; }
  HRESULT GetFpgaVersion(uint16_t* version) override { return this->read_fpga_version(version); }
  void WriteSensorWindow(const Roi& roi) override;

  // ---- The model's routines. ----
  // The sensor's start-up in the current sample width, with the whole window; it runs
  // unless in trigger mode.
  void InitSensor();
  void SetRoiRegisters(uint32_t width, uint32_t height, uint32_t x, uint32_t y);
  // The line length of `speed`, stored and written.
  void SetLineTime(uint16_t speed);
  HRESULT WriteExposure(uint32_t us);
  HRESULT setup_resolution(unsigned index);
  void reset_sensor();

  std::atomic<uint32_t> line_length{k720 ? 246u : 1008u};
  std::atomic<uint16_t> frame_lines{kHeight};
};

#define ZEL_SONY_1080_720_MODEL(NN)                               \
  class CZelModel##NN : public CSony1080_720<NN, CZelModel##NN> { \
   public:                                                        \
    using CSony1080_720::CSony1080_720;                           \
  };
ZEL_SONY_1080_720_MODEL(15)
ZEL_SONY_1080_720_MODEL(16)
ZEL_SONY_1080_720_MODEL(17)
ZEL_SONY_1080_720_MODEL(18)
#undef ZEL_SONY_1080_720_MODEL

}  // namespace zel
