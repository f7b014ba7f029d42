#pragma once
// Models 22 to 25: cooled USB 3 cameras on one 4640 x 3506 sensor with 3.8 um pixels and
// 12-bit samples, a cooler and a fan: 22 (monochrome) and 24 (colour), and the revised pair
// 23 (monochrome) and 25 (colour) with a partly different FPGA register map. The sensor is
// written through the FPGA's SPI bridge (never read back); the FPGA crops the columns, the
// sensor is told only the rows. Resolutions: the full frame and readouts binned 2:1 and 3:1;
// a window exists only at full resolution with 8-bit samples.
//
// Exposures above 5 s are taken as one triggered frame after a preparation of the sensor
// (the long-exposure set-up); such a frame carries leading lines, which the frame read drops
// by moving the pixel pointer. Frames carry 20 lines beyond the image and a trailer: 4 bytes
// on the first pair, 20 or (from FPGA version 3.0) 68 on the revised pair, whose long form
// holds the frame's sequence number and timestamp.
//
// The trigger runs on the caller's thread, the frame read on the grabber's; the long-exposure
// flag, the line length, the window and the FPGA version they share are atomic.

#include <atomic>
#include <cstdint>

#include "libperiluxprocam/models/Sony_Bus.h"

namespace zel {

template <int NN, typename Self>
class CSony4640 : public Cooled_Sony_Sensor<NN, Self> {
  static_assert(NN >= 22 && NN <= 25);

 public:
  static constexpr bool kRevised = NN == 23 || NN == 25;
  static constexpr Ready_Poll kReady{0x1200, 0, 30, 3000};
  // Exposures beyond this take the long-exposure trigger.
  static constexpr uint32_t kLongExposureUs = 5000000;

  CSony4640(const char* id, bool temp_tint, bool auto_exposure, const ModelInfo* model,
            uint32_t transfer_size, uint8_t bulk_endpoint)
      : Cooled_Sony_Sensor<NN, Self>(id, temp_tint, auto_exposure, model, transfer_size,
                                     bulk_endpoint, 4640, 3506, 3) {}

  // ---- The control layer's operations. ----
  // Ready word; the revised pair's FPGA version then.
  HRESULT CheckInitUSB() override {
    return this->open_when_ready(kReady, kRevised ? &fpga_version : nullptr);
  }
  // The frame, the lines of a long exposure dropped, the revised pair's trailer read.
  int GrabFrame(Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
                const std::atomic<uint8_t>* running) override;
  HRESULT SetBitDepth(bool wide) override;
  HRESULT WriteBlackLevel(uint16_t level) override;
  HRESULT SetExpoAGain(uint16_t percent) override;

  // ---- The transport's operations. ----
  // 0 stops, 0xFFFF runs continuously; a single (first pair: any) count serves triggers,
  // and a long exposure takes the long-exposure trigger for a count of 1.
  HRESULT Trigger(uint16_t count) override;
  Roi AlignRoi(const Roi& roi) override;
  int GetResolutionRate(uint8_t index) override { return index == 1 ? 30 : index == 2 ? 40 : 19; }
  HRESULT GetFpgaVersion(uint16_t* version) override;
  bool HasReload() override { return kRevised && fpga_version >= 0x300; }
  HRESULT FpgaTrigger() override;
  HRESULT ResetDma() override;
  HRESULT WriteFpgaB000(uint32_t value) override;
  void WriteSensorWindow(const Roi& roi) override;

  // ---- The model's routines. ----
  void SetLineTime(uint16_t speed);
  HRESULT WriteExposure(uint32_t us);
  // Stores and writes the window; leaves the long-exposure set-up.
  void SetRoiRegisters(uint32_t width, uint32_t height, uint32_t x, uint32_t y);
  HRESULT setup_resolution(unsigned index);
  void reset_sensor();

  std::atomic<uint32_t> line_length{6440};
  std::atomic<bool> long_exposure{false};
  std::atomic<uint16_t> window_width{4640}, window_height{3506}, window_left{0}, window_top{0};
  std::atomic<uint16_t> fpga_version{0};

 private:
  struct Output_Window {
    uint32_t width, lines, x, y;  // FPGA 0xA200 to 0xA800; lines 0: none written
  };
  HRESULT spi(uint16_t reg, uint32_t value) {
    return this->bWritePanasSPI(reg, static_cast<uint16_t>(value));
  }
  template <size_t N>
  HRESULT spi_list(const RegisterPair (&pairs)[N]) {
    return this->WritePanasSPIList(pairs, 2 * N);
  }
  uint16_t line_register() const { return kRevised ? 0x4200 : 0x8000; }
  // The output window of the current mode, for a normal or a long-exposure frame.
  Output_Window output_window(bool long_form) const;
  // The sensor's rows of the window (full resolution, 8-bit).
  void write_sensor_rows(bool long_form);
  void write_output_window(const Output_Window& out);
  void write_packet_layout(uint32_t lines);
  // Gain and black level again.
  void reapply_levels();
  void long_trigger(uint32_t exposure_us);
  // The window kept in the model fields, written again.
  void rewrite_window() { SetRoiRegisters(window_width, window_height, window_left, window_top); }
};

#define ZEL_SONY_4640_MODEL(NN)                               \
  class CZelModel##NN : public CSony4640<NN, CZelModel##NN> { \
   public:                                                    \
    using CSony4640::CSony4640;                               \
  };
ZEL_SONY_4640_MODEL(22)
ZEL_SONY_4640_MODEL(23)
ZEL_SONY_4640_MODEL(24)
ZEL_SONY_4640_MODEL(25)
#undef ZEL_SONY_4640_MODEL

}  // namespace zel
