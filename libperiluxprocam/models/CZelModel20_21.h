#pragma once
// Models 20 (monochrome) and 21 (colour): cooled USB 3 cameras on one 1600 x 1100 sensor with
// 9.0 um pixels and 12-bit samples, a cooler and a fan. Every sensor register is reached
// through an FPGA bank port: register 0x1000 + bank takes (address << 8 | data); bank 2's
// address 0x34 holds and releases a group of writes. Frames carry a 68-byte trailer with the
// frame's sequence number and its hardware timestamp (49.553 ticks to the microsecond).
//
// Windows reach the sensor only through the grabber's SetRoi between two frames; each window
// write re-applies the line length, the exposure and the USB packet layout. The timing
// members are shared with the caller's threads and so atomic.

#include <atomic>
#include <cstdint>
#include <span>

#include "libperiluxprocam/models/Sensor_Lists.h"
#include "libperiluxprocam/models/Sony_Bus.h"

namespace zel {

template <int NN, typename Self>
class CSony1600 : public Cooled_Sony_Sensor<NN, Self> {
  static_assert(NN == 20 || NN == 21);

 public:
  static constexpr Ready_Poll kReady{0x432A, 100, 30, 2000};
  static constexpr uint32_t kTrailer = 68;

  CSony1600(const char* id, bool temp_tint, bool auto_exposure, const ModelInfo* model,
            uint32_t transfer_size, uint8_t bulk_endpoint)
      : Cooled_Sony_Sensor<NN, Self>(id, temp_tint, auto_exposure, model, transfer_size,
                                     bulk_endpoint, 1600, 1100, 2) {}

  // ---- The control layer's operations. ----
  // Ready word, then the FPGA version.
  HRESULT CheckInitUSB() override { return this->open_when_ready(kReady, &fpga_version); }
  // The samples and the trailer; its sequence number and timestamp go to the record.
  int GrabFrame(Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
                const std::atomic<uint8_t>* running) override;
  // Only the output pauses: new sample width, the window again.
  HRESULT SetBitDepth(bool wide) override;
  HRESULT WriteBlackLevel(uint16_t level) override;
  HRESULT SetCG(uint8_t setting) override;
  HRESULT SetExpoAGain(uint16_t percent) override;

  // ---- The transport's operations. ----
  Roi AlignRoi(const Roi& roi) override;
  int GetResolutionRate(uint8_t /*index*/) override { return 94; }
  // The version read at the start, without a request.
  HRESULT GetFpgaVersion(uint16_t* version) override {
    if (!version) return E_POINTER;
    *version = fpga_version;
    return S_OK;
  }
  bool HasReload() override { return fpga_version > 0x101; }
  HRESULT WriteFpgaB000(uint32_t value) override {
    return this->fpga(0xB600, static_cast<uint16_t>(value));
  }
  void WriteSensorWindow(const Roi& roi) override;

  // ---- The model's routines. ----
  void SetRoiRegisters(uint32_t width, uint32_t height, uint32_t x, uint32_t y);
  // The line length of `speed`, stored and written, and the auto exposure's time in it.
  void SetLineTime(uint16_t speed);
  // Shutter line, frame length and the camera's own exposure counter.
  HRESULT WriteExposure(uint32_t us);
  HRESULT setup_resolution(unsigned index);
  void reset_sensor();

  std::atomic<uint32_t> line_length{2000};
  std::atomic<uint16_t> window_width{1600}, window_height{1100}, window_left{0}, window_top{0};
  std::atomic<uint16_t> frame_lines{1100};
  std::atomic<uint16_t> fpga_version{0};

 private:
  // Sensor register `address` of `bank` through its bank port.
  HRESULT bank(uint8_t number, uint8_t address, uint32_t data) {
    return this->fpga(static_cast<uint16_t>(0x1000 + number),
                      static_cast<uint16_t>(address << 8 | (data & 0xFF)));
  }
  void write_packet_layout(uint32_t width, uint32_t height);
};

// The main start-up list (166 rows) as far as it is known, in its full length.
std::span<const Sensor_List_Row> Sony1600MainList();

class CZelModel20 : public CSony1600<20, CZelModel20> {
 public:
  using CSony1600::CSony1600;
};

class CZelModel21 : public CSony1600<21, CZelModel21> {
 public:
  using CSony1600::CSony1600;
};

}  // namespace zel
