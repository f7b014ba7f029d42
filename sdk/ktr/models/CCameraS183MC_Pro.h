#pragma once
// The VAV183UZ Oze camera, CCameraS183MC_Pro: cooled, colour, with the FPGA's DDR buffer and
// trigger capture, over a 12-bit sensor on the large-sensor frame (CCameraLargeSensor.h).
// CalcParaVal derives the FPGA window, the delivered frame and the frame length from the
// region of interest in one place; the class keeps that readout size itself. Four readout
// modes of five registers each, with the FPGA's LVDS channel mode: normal, high speed (8-bit
// output only), the sensor's 2 x 2 bin (also the first half of bin 4) and its 3 x 3 bin. SetExp
// programs sensor and FPGA by the camera mode and refuses changes while a trigger-mode capture
// runs.

#include <array>

#include "sdk/ktr/models/CCameraLargeSensor.h"

namespace Ktr {

extern const Model_Record kVav183Model;
extern const Large_Sensor_Variant kVav183Variant;
// Registers 0x03-0x07 by Large_Mode.
extern const std::array<std::array<Register_Entry, 5>, 4> kVav183ModeTables;

}  // namespace Ktr

class CCameraS183MC_Pro final : public CCameraLargeSensor<CCameraCool> {
 public:
  CCameraS183MC_Pro();

  bool InitCamera() override;
  // The readout changes for 8-bit output outside a hardware bin only; otherwise the flag is
  // stored for the next readout change.
  bool SetHighSpeedMode(bool on) override;
  void SetOutput16Bits(bool on) override;
  // Refused (false, nothing changed) while a worker runs in a trigger mode; long-exposure
  // mode is kept while a worker runs.
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  void CalcFrameTime() override;
  void CalcMaxFPS() override;
  // The FPGA window, the frame's rows and columns and its length for the current window;
  // "Wrong bin mode!" keeps them.
  void CalcParaVal();

  int iParaHStart = 0, iParaVStart = 0, iParaHeight = 0, iParaWidth = 0, iParaVMAX = 0;

 protected:
  void ProgramModeRegisters(Ktr::Large_Mode mode, bool output_16bit) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
  void StartCooler() override;
  void ReadoutSize(int width, int height, int bin, int* columns, int* rows) const override;
};
