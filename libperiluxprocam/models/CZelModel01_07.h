#pragma once
// Models 1 to 7: USB 2 cameras on one 1280 x 960 sensor with 16-bit registers (chip id 0x2402
// in register 0x3000), 3.75 um pixels, a 2 x 2 binned 640 x 480 resolution and 8-bit or
// 12-bit output (model 3: 8-bit only). They differ in colour, trigger support (2, 5, 6, 7),
// pixel clocks and line lengths (6 and 7 run at 42 or 21 MHz), the long-exposure threshold
// (89 s, or 100 s on 6 and 7), their waits, and model 7's window, one column further.
//
// Windows, and speed and depth changes, reach the sensor only through the grabber's SetRoi
// between two frames (WriteSensorWindow reprograms window and timing together); exposure and
// gain arrive on the caller's threads. The line-length members and the long-exposure flag are
// shared by the two and so atomic.

#include <atomic>
#include <cstdint>

#include "libperiluxprocam/CCmos_Timing.h"
#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/PLHlper.h"

namespace zel {

template <int NN, typename Self>
class CCmos960 : public Sensor_Class<NN, Self, CCmos> {
  static_assert(NN >= 1 && NN <= 7);

 public:
  // Models with the trigger (which also wait 20 ms where the others wait 30 and 100 ms).
  static constexpr bool kTrigger = NN == 2 || NN == 5 || NN == 6 || NN == 7;
  static constexpr bool kWide = NN != 3;
  static constexpr uint32_t kLongExposureUs = NN >= 6 ? 100000000 : 89000000;
  static constexpr Timing_Variant kVariant = NN == 3   ? Timing_Variant::Model_03
                                             : NN >= 6 ? Timing_Variant::Models_06_07
                                                       : Timing_Variant::Models_01_02_04_05;

  CCmos960(const char* id, bool temp_tint, bool auto_exposure, const ModelInfo* model,
           uint32_t transfer_size, uint8_t bulk_endpoint)
      : Sensor_Class<NN, Self, CCmos>(id, temp_tint, auto_exposure, model, transfer_size,
                                      bulk_endpoint, 1280, 960, 4) {}

  // ---- The control layer's operations. ----
  int GrabFrame(Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
                const std::atomic<uint8_t>* running) override;
  HRESULT SetBitDepth(bool wide) override;
  // Only stores the speed and marks the window: the next SetRoi reprograms the timing.
  HRESULT SetSpeed(uint16_t level, bool force) override;
  HRESULT WriteBlackLevel(uint16_t level) override;
  HRESULT SetExpoTime(uint32_t us) override;
  HRESULT SetExpoAGain(uint16_t percent) override;

  // ---- The transport's operations. ----
  HRESULT Trigger(uint16_t count) override;
  void SetTriggerMode(bool on) override;
  HRESULT StartStream() override;
  int GetResolutionRate(uint8_t resolution) override;
  void WriteSensorWindow(const Roi& roi) override;

  // ---- The model's routines. ----
  // Clock dividers and line length for the speed, or the slow clock of long exposures.
  void ApplyTiming(uint16_t speed, bool long_mode);
  // Waits for the chip id (5 reads), resets the sensor and writes the start-up list.
  void InitSensor();
  // Window and timing are written again by the next SetRoi; the exposure at once.
  void RequestRoiUpdate();
  HRESULT setup_resolution(unsigned index);
  void reset_sensor();

  std::atomic<uint32_t> line_length{2700};       // chosen by the timing routine
  std::atomic<uint32_t> last_line_length{2700};  // last written to 0x300C
  std::atomic<uint32_t> long_exposure{0};
  std::atomic<uint32_t> window_width{0};

 private:
  // Request 0x22: the sample depth of the transfers, and whether the sensor runs.
  HRESULT send_transfer_mode(bool run);
  bool long_for(uint32_t us) const { return us > kLongExposureUs; }
  // The long-exposure mode the auto exposure's current time asks for.
  uint32_t long_mode_of_ae_time();
  // Streaming on again after reprogramming.
  void stream_on() { this->bWriteSensor(0x301A, 0x10DE); }
};

#define ZEL_CCMOS960_MODEL(NN)                                        \
  class CZelModel##NN : public CCmos960<1##NN - 100, CZelModel##NN> { \
   public:                                                            \
    using CCmos960::CCmos960;                                         \
  };
ZEL_CCMOS960_MODEL(01)
ZEL_CCMOS960_MODEL(02)
ZEL_CCMOS960_MODEL(03)
ZEL_CCMOS960_MODEL(04)
ZEL_CCMOS960_MODEL(05)
ZEL_CCMOS960_MODEL(06)
ZEL_CCMOS960_MODEL(07)
#undef ZEL_CCMOS960_MODEL

}  // namespace zel
