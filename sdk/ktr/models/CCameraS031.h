#pragma once
// The VOV031 cameras (CCameraS031MC, CCameraS031MM) on the common model frame over the PYTHON
// sensor base. The sensor is programmed through 16-bit registers below 512 (exposure in us,
// frame length, gain, black level and the window), the FPGA through single registers with
// register 1 as the latch around a group, and streaming is the sensor's sequencer enable
// together with FPGA register 0. Exposures are 16 us to 64 ms: there is no long-exposure
// mode, no clock change and no over-clock. Only bin 1 is offered; the hardware-bin flag only
// changes the row width the timing counts.
//
// The two classes share one implementation, CCameraVov031, and differ only in their record:
// colour or mono constants, white balance, the rows the marker words are mended from and the
// output conversions.

#include <atomic>
#include <cstdint>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

Model_Record Vov031_Record(const char* class_name, int product_id, const char* name, const char* key, bool colour);
extern const Model_Record kVov031MCModel;
extern const Model_Record kVov031MMModel;

}  // namespace Ktr

class CCameraVov031 : public CCameraModelFrame<CCameraPython> {
 public:
  // Sensor registers.
  static constexpr uint16_t kBlackLevel = 128;
  static constexpr uint16_t kFrameLength = 200;
  static constexpr uint16_t kExposure = 201;
  static constexpr uint16_t kGainMode = 204;
  static constexpr uint16_t kDigitalGain = 205;
  static constexpr uint16_t kColumns = 256;
  static constexpr uint16_t kFirstRow = 257;
  static constexpr uint16_t kLastRow = 258;

  explicit CCameraVov031(const Ktr::Model_Record& record);
  // Powers the sensor down while the camera is open.
  ~CCameraVov031() override;

  bool InitCamera() override;
  // The sensor powered down first, while the device is open.
  void CloseCamera() override;
  bool SetResolution(int width, int height, int bin, int image_type) override;
  bool SetStartPos(int start_x, int start_y) override;
  bool SetGain(int gain, bool auto_gain) override;
  // Stores the offset as given (the control has clamped it).
  bool SetOffset(int offset) override;
  // The high-speed sequencer, on a USB 3 link only (false on USB 2, the flag kept off); the
  // stream is restarted around the upload while a capture runs.
  bool SetHighSpeedMode(bool on) override;
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  // Nothing on the mono model.
  bool SetWB(int red, int blue, bool auto_wb) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;

  void SetOutput16Bits(bool on) override;
  void CalcFrameTime() override;
  void CalcMaxFPS() override;
  // Rows and row width (pixels) the timing counts.
  int TimingRows() const;
  int TimingRowWidth() const;

 protected:
  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode /*mode*/, bool /*output_16bit*/) override {}
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override {}
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
};

class CCameraS031MC final : public CCameraVov031 {
 public:
  CCameraS031MC() : CCameraVov031(Ktr::kVov031MCModel) {}
};

class CCameraS031MM final : public CCameraVov031 {
 public:
  CCameraS031MM() : CCameraVov031(Ktr::kVov031MMModel) {}
};
