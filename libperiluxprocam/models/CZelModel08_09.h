#pragma once
// Models 8 (monochrome) and 9 (colour): USB 2 cameras on a 1920 x 1080 sensor with 16-bit
// register addresses and 8-bit values (chip id 0xB200 in register 0x301E), 2.9 um pixels,
// 8-bit or 12-bit output and a conversion-gain switch. Line time, frame length, output window
// and trigger live in the camera's FPGA (written with bWriteFPGAObscure); the sensor gets its
// window and the exposure as a shutter line.

#include <atomic>
#include <cstdint>
#include <span>

#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/PLHlper.h"
#include "libperiluxprocam/models/Sensor_Lists.h"

namespace zel {

template <int NN, typename Self>
class CCmos1080 : public Sensor_Class<NN, Self, CCmos> {
  static_assert(NN == 8 || NN == 9);

 public:
  CCmos1080(const char* id, bool temp_tint, bool auto_exposure, const ModelInfo* model,
            uint32_t transfer_size, uint8_t bulk_endpoint)
      : Sensor_Class<NN, Self, CCmos>(id, temp_tint, auto_exposure, model, transfer_size,
                                      bulk_endpoint, 1920, 1080, 2) {}

  // ---- The control layer's operations. ----
  int GrabFrame(Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
                const std::atomic<uint8_t>* running) override;
  HRESULT SetBitDepth(bool wide) override;
  // The line time follows at once, then the exposure.
  HRESULT SetSpeed(uint16_t level, bool force) override;
  HRESULT WriteBlackLevel(uint16_t level) override;
  HRESULT SetCG(uint8_t setting) override;
  HRESULT SetExpoTime(uint32_t us) override;
  HRESULT SetExpoAGain(uint16_t percent) override;

  // ---- The transport's operations. ----
  HRESULT Trigger(uint16_t count) override;
  void SetTriggerMode(bool on) override;
  Roi AlignRoi(const Roi& roi) override;
  int GetResolutionRate(uint8_t /*resolution*/) override { return 16; }
  // The camera halves the pulses it is given.
  HRESULT ST4PlusGuide(unsigned direction, unsigned duration_ms) override;
  void WriteSensorWindow(const Roi& roi) override;

  // ---- The model's routines. ----
  // FPGA line time in periods of the 66.5 MHz clock: 6800, 5100 or 3400 by speed, doubled
  // for 12-bit output.
  void SetLineTime(uint16_t speed);
  void SetRoiRegisters(uint32_t width, uint32_t height, uint32_t x, uint32_t y);
  // The exposure as a shutter line and an FPGA frame length; the last write's result.
  HRESULT WriteExposure(uint32_t us);
  HRESULT setup_resolution(unsigned index);
  void reset_sensor();

  std::atomic<uint16_t> window_height{1080};
  std::atomic<uint32_t> line_time{3400};
};

// The start-up lists, as far as they are known, in the order written: A, B, then C, the
// conversion gain, D. Model 9 sends A and B as one list. Models 17 and 18 carry the same
// sensor and send the same lists A and B.
enum class Start_List { A, B, A_and_B, C, D };
std::span<const Sensor_List_Row> Zel1080StartList(Start_List list);

class CZelModel08 : public CCmos1080<8, CZelModel08> {
 public:
  using CCmos1080::CCmos1080;
};

class CZelModel09 : public CCmos1080<9, CZelModel09> {
 public:
  using CCmos1080::CCmos1080;
};

}  // namespace zel
