#pragma once
// The sensor side of the camera objects of models 10 to 25 until their own sensor classes
// exist: one class per factory, Stand_In_Sensor<NN>, on the CSonyCmos transport and PLHlper.
// It carries the model's values (ranges, defaults, buffer size, colour code) and programs the
// model-specific operations into a plain FPGA register map (stand_in_reg, written with
// CUsb::bWriteFPGAV2); everything the models share comes from PLHlper.

#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/PLHlper.h"

namespace zel {

// The register map of the stand-in sensors:
//   0x1100, 0x1102: exposure in microseconds, high and low word; 0x1104: gain in percent;
//   0x1106: black level in the format's units; 0x110A, 0x110C: mode, conversion gain;
//   0x1110 to 0x1114: fan, cooler on, cooler target; 0x1118: sample width (1 wide);
//   0x1130: resolution; 0x1132: sensor reset.
namespace stand_in_reg {
inline constexpr uint16_t kExposureHigh = 0x1100, kExposureLow = 0x1102, kGain = 0x1104,
                          kBlackLevel = 0x1106, kMode = 0x110A, kCg = 0x110C, kFan = 0x1110,
                          kTecEnable = 0x1112, kTecTarget = 0x1114, kBitDepth = 0x1118,
                          kResolution = 0x1130, kReset = 0x1132;
}  // namespace stand_in_reg

template <int NN>
class Stand_In_Sensor : public Sensor_Class<NN, Stand_In_Sensor<NN>, CSonyCmos> {
  static_assert(NN >= 10 && NN <= 25, "models 1 to 9 have their own sensor classes");

 public:
  // The frame size and speed levels of the model's record.
  Stand_In_Sensor(const char* id, bool temp_tint, bool auto_exposure, const ModelInfo* model,
                  uint32_t transfer_size, uint8_t bulk_endpoint)
      : Sensor_Class<NN, Stand_In_Sensor<NN>, CSonyCmos>(
            id, temp_tint, auto_exposure, model, transfer_size, bulk_endpoint,
            model ? model->res[0].width : 0, model ? model->res[0].height : 0,
            static_cast<int16_t>(model ? model->maxspeed : 0)) {}

  // The operations of the model.
  int GrabFrame(Frame_Record& frame, uint32_t w, uint32_t h, const Roi* roi,
                const std::atomic<uint8_t>* running) override;
  HRESULT SetBitDepth(bool wide) override;
  HRESULT SetMode(uint32_t value) override;
  HRESULT WriteBlackLevel(uint16_t value) override;
  HRESULT SetCG(uint8_t value) override;
  HRESULT SetExpoTime(uint32_t microseconds) override;
  HRESULT SetExpoAGain(uint16_t percent) override;
  HRESULT WriteFanSpeed(uint16_t level) override;
  HRESULT WriteTecEnable(bool on) override;
  HRESULT WriteTecTarget(int32_t tenths) override;

  // The handle's model operations.
  HRESULT setup_resolution(unsigned index);
  void reset_sensor();

 private:
  HRESULT write(uint16_t reg, uint16_t value);
};

}  // namespace zel
