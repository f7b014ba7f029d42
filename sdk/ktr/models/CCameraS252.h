#pragma once
// The DIZ252 colour camera CCameraS252MC on the older FPGA interface of the ROZ226
// (CCameraS226.h): the sensor takes the whole window, start and size on both axes, through
// its 8-bit registers framed by the hold 0x3008, and the FPGA only the output size. Its
// readout has a normal and a high-speed 8-bit table of the same registers, its exposure a
// 20-bit frame length with extra sensor settings for exposures well beyond one frame, and
// its sensor a temperature reading of its own. It has no hardware bin and no DDR buffer.

#include <array>
#include <cstdint>

#include "sdk/ktr/models/CCameraS226.h"

namespace Ktr {

// One register of the DIZ252's readout tables with its normal and high-speed values.
struct Diz252_Mode_Entry {
  uint16_t usRegister = 0;
  uint8_t byNormal = 0, byHighSpeed = 0;
};

extern const Model_Record kDiz252Model;
extern const std::array<Register_Entry, 85> kDiz252StartupList;
extern const std::array<Diz252_Mode_Entry, 117> kDiz252ReadoutTable;

// The sensor temperature (degrees Celsius) of its 10-bit raw reading; 0 reads as 0.
float Diz252_Temperature(int raw);

// The sensor programming the DIZ252 shares with the RED297 (CCameraS297.h): 8-bit registers
// whose groups are framed by the hold 0x3008, the window start in 0x3310-0x3313, the gain in
// 0x3204-0x3205, a 24-bit shutter in 0x308D-0x308F, a 20-bit frame length and a fixed shutter
// offset of 13.73 us.
inline constexpr uint16_t kWindowSensorHold = 0x3008;
inline constexpr float kWindowSensorShutterOffsetUs = 13.73f;
struct Window_Sensor_Exposure {
  int64_t lVMAX = 0;  // frame length, rows
  int64_t lSHS = 0;   // shutter, rows before the frame's end
};
// For an exposure of `exposure_us` with lines of `line_us`, a frame of `frame_us` and `rows`
// readout rows: within the frame, its `blank_lines` more rows and the shutter from the end
// (one row before it for an exposure shorter than a line); beyond it, the frame stretched to
// the exposure and the shutter at `min_shutter`.
Window_Sensor_Exposure Window_Sensor_Exposure_Of(int64_t exposure_us, float line_us, int64_t frame_us, int64_t rows,
                                                 int blank_lines, int min_shutter);
// The window start under the hold.
void Write_Window_Sensor_Start(CCameraFX3& camera, int x, int y);
// The gain under the hold; the result of the last value write.
bool Write_Window_Sensor_Gain(CCameraFX3& camera, int gain);
// The shutter; the result of the last write.
bool Write_Window_Sensor_Shutter(CCameraFX3& camera, uint32_t shutter);

}  // namespace Ktr

class CCameraS252MC final : public CCameraLatchedFpga<CCameraBase> {
 public:
  CCameraS252MC();

  bool InitCamera() override;
  bool SetResolution(int width, int height, int bin, int image_type) override;
  // Stores the flag; with 8-bit output it reprograms the readout and restarts a running
  // capture.
  bool SetHighSpeedMode(bool on) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  float GetSensorTempInside() override;
  void SetOutput16Bits(bool on) override;
  void CalcMaxFPS() override;

  // The FPGA's run state in register 0 for the stream running or stopped, in or out of
  // long-exposure mode.
  uint8_t RunState(bool running) const;

 protected:
  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode /*mode*/, bool /*output_16bit*/) override {}
  void AlignStart(int& x, int& y) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
  int WindowRows() const override { return iRoiHeight * ReadoutFactor(); }
  int WindowColumns() const override { return iRoiWidth * ReadoutFactor(); }
  int EstimateBlankLines() const override { return 38; }
  int AutoBandwidthPercent() const override { return 80; }
  int64_t MaxFPSExposureLimitUs() const override { return INT64_MAX; }

 private:
  bool HighSpeed8Bit() const { return bHighSpeed && !b16BitOutput; }
};
