#pragma once
// Models 10 to 14 and 19: USB 3 cameras on three Sony sensors programmed over I2C, with an
// FPGA that crops, times and packs the frames.
//   3040 x 2048, 2.4 um, 14-bit: models 10 (monochrome), 11 (monochrome, temperature),
//     12 (colour), 13 (colour, temperature); a binned 1520 x 1024 resolution.
//   1280 x 960, 3.75 um, 12-bit: model 14 (colour, temperature, conversion gain); a binned
//     640 x 480 resolution in two variants (the mode setting).
//   1920 x 1080, 3.75 um, 12-bit: model 19 (colour, temperature, conversion gain).
// Frames are the window's samples, one byte or one 16-bit word each, and 4 bytes behind them.
//
// Windows reach the sensor only through the grabber's SetRoi between two frames, and each
// window write re-applies the line length and the exposure; exposure and gain arrive on the
// caller's threads. The line-length and window members are shared by the two and so atomic.

#include <atomic>
#include <cstdint>
#include <span>

#include "libperiluxprocam/models/Sensor_Lists.h"
#include "libperiluxprocam/models/Sony_Bus.h"

namespace zel {

template <int NN, typename Self>
class CSonyI2c : public Sony_Sensor<NN, Self> {
  static_assert((NN >= 10 && NN <= 14) || NN == 19);

 public:
  static constexpr bool k3040 = NN <= 13;
  static constexpr bool k1280 = NN == 14;
  static constexpr bool k1080 = NN == 19;
  static constexpr bool kTemperature = NN == 11 || NN == 13 || NN == 14 || NN == 19;
  static constexpr uint32_t kWidth = k3040 ? 3040 : k1280 ? 1280 : 1920;
  static constexpr uint32_t kHeight = k3040 ? 2048 : k1280 ? 960 : 1080;
  static constexpr Ready_Poll kReady{k3040   ? uint16_t{0x230B}
                                     : k1280 ? uint16_t{0x224A}
                                             : uint16_t{0x385A},
                                     100, 0, 2000};

  CSonyI2c(const char* id, bool temp_tint, bool auto_exposure, const ModelInfo* model,
           uint32_t transfer_size, uint8_t bulk_endpoint)
      : Sony_Sensor<NN, Self>(id, temp_tint, auto_exposure, model, transfer_size, bulk_endpoint,
                              kWidth, kHeight, 2) {}

  // ---- The control layer's operations. ----
  HRESULT CheckInitUSB() override { return this->open_when_ready(kReady); }
  int GrabFrame(Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
                const std::atomic<uint8_t>* running) override;
  // Restarts the sensor in the new sample width.
  HRESULT SetBitDepth(bool wide) override;
  // Model 14's binning variant.
  HRESULT SetMode(uint32_t flag) override;
  HRESULT WriteBlackLevel(uint16_t level) override;
  HRESULT SetCG(uint8_t setting) override;
  HRESULT SetExpoAGain(uint16_t percent) override;

  // ---- The transport's operations. ----
  HRESULT GetTemperature(int16_t* tenths) override;
  Roi AlignRoi(const Roi& roi) override;
  int GetResolutionRate(uint8_t index) override;
  HRESULT GetFpgaVersion(uint16_t* version) override { return this->read_fpga_version(version); }
  void WriteSensorWindow(const Roi& roi) override;

  // ---- The model's routines. ----
  // Sensor reset, start-up lists, the mode's readout and window, the run.
  void InitSensor();
  void SetRoiRegisters(uint32_t width, uint32_t height, uint32_t x, uint32_t y);
  // The line length of `speed` in the current mode and width, stored and written.
  void SetLineTime(uint16_t speed);
  // Shutter line and frame length; the last write's result.
  HRESULT WriteExposure(uint32_t us);
  HRESULT setup_resolution(unsigned index);
  void reset_sensor();

  std::atomic<uint32_t> line_length{1008};
  // The windows last written: full frame, and (3040 sensor) binned.
  std::atomic<uint16_t> window_width{kWidth}, window_height{kHeight};
  std::atomic<uint16_t> binned_width{kWidth / 2}, binned_height{kHeight / 2};

 private:
  // Model 14's binned readout of the current variant.
  void write_binned_readout_1280(bool cg);
};

// The first start-up lists of the 3040 sensor (88 rows) and of the 1280 sensor (41 rows), as
// far as they are known, in their full lengths.
enum class Sony_I2c_List { A3040, A1280 };
std::span<const Sensor_List_Row> SonyI2cStartList(Sony_I2c_List list);

#define ZEL_SONY_I2C_MODEL(NN)                               \
  class CZelModel##NN : public CSonyI2c<NN, CZelModel##NN> { \
   public:                                                   \
    using CSonyI2c::CSonyI2c;                                \
  };
ZEL_SONY_I2C_MODEL(10)
ZEL_SONY_I2C_MODEL(11)
ZEL_SONY_I2C_MODEL(12)
ZEL_SONY_I2C_MODEL(13)
ZEL_SONY_I2C_MODEL(14)
ZEL_SONY_I2C_MODEL(19)
#undef ZEL_SONY_I2C_MODEL

}  // namespace zel
