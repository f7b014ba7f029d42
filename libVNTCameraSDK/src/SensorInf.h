#pragma once
// The image-sensor driver interface, the driver base every sensor driver builds on, and the
// driver table that creates a driver by sensor type. The device base forwards its sensor
// operations here with unchanged arguments and results. The drivers reach the hardware only
// through the device's `imginf` operations.
//
// Slot names of the interface and the drivers' own names for them: `SetTriggerMode` sets the
// driver's sensor number, `SetTriggerSource` selects free running (0), software (1) or
// external (2) trigger, `GetLineTimeUs` is the exposure step, `SensorExtra1` and
// `SensorExtra2` are the long exposure by timer and its range, `SensorExtra3` is reserved,
// `GetImageFormat` describes the frames of the current mode, and `SetResolution` /
// `GetResolution` take and report the window of the next mode (`SetRoi` moves its start).

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>

#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {

class CQSDevice;
class imginf;

class SensorInf {
 public:
  virtual ~SensorInf() = default;

  // Configures the sensor for a stream-open record.
  virtual int SetMode(CameraInitParam* param) = 0;
  virtual int Standby(int on) = 0;
  virtual int SetTriggerMode(int mode) = 0;
  virtual int GetLineTime(int* ns) = 0;
  virtual int SetExposureLines(unsigned lines) = 0;
  virtual int SetExposure(double us) = 0;
  virtual int GetExposure(double* us) = 0;
  virtual int GetLineTimeUs(double* us) = 0;
  virtual int SensorExtra1(double value) = 0;
  virtual int GetFrameTime(double* us) = 0;
  virtual int SetFrameSpeed(int speed) = 0;
  virtual int GetFrameSpeed(int* speed) = 0;
  virtual int SensorExtra2(int* a, int* b) = 0;
  virtual int SensorExtra3() = 0;
  virtual int GetGainRange(int* min, int* max) = 0;
  virtual int SetAnalogGain(int gain) = 0;
  virtual int GetAnalogGain(int* gain) = 0;
  virtual int SetBlackLevel(int level) = 0;
  virtual int GetBlackLevel(int* level) = 0;
  virtual int StartCapture() = 0;
  virtual int StopCapture() = 0;
  virtual int SetTriggerSource(int source) = 0;  // 0 continuous, 1 software, 2 hardware
  virtual int SoftTrigger() = 0;
  virtual int GetSensorInfo(tSensorInfo* out) = 0;
  virtual int GetSensorConfig(SensorConfig* out) = 0;
  virtual int GetImageFormat(stImageInfo* out) = 0;
  virtual int SetResolution(ResolutionDesc* desc) = 0;
  virtual int GetResolution(ResolutionDesc* out) = 0;
  virtual int SetRoi(int x, int y) = 0;
  virtual int GetCapability(SensorCapability& out) = 0;
};

// Makes a driver for the device; `for_query` asks for a driver that only reports its
// information and programs nothing.
using Sensor_Driver_Maker =
    std::function<std::unique_ptr<SensorInf>(CQSDevice* device, bool for_query)>;

// The driver the device keeps for streaming; null for a type without driver.
std::unique_ptr<SensorInf> CreateSensor(SensorTypeE type, CQSDevice* device);
// A temporary driver for reading its information; null for a type without driver.
std::unique_ptr<SensorInf> CreateSensorForQuery(SensorTypeE type, CQSDevice* device);

// Whether the chip of the type answers on the device: the probe of the drivers that have one;
// the other built-in drivers' sensors are always present; false for a type without driver.
bool SensorDetect(SensorTypeE type, CQSDevice* device);

// Driver table entries; a later registration for a type replaces the earlier one, and
// unregistering gives the type back its built-in driver, if it has one.
void RegisterSensorDriver(SensorTypeE type, Sensor_Driver_Maker maker);
void UnregisterSensorDriver(SensorTypeE type);

// The name and the size class of a sensor type.
struct SensorInfo {
  int32_t type;
  char name[32];   // zero-terminated
  char label[32];  // zero-terminated, such as "CMOS_6M"
};

// Writes the record of the type and returns 0; for a type without name the record is zeroed
// and the result is -57 (-6 for a null record).
int GetSensorName(SensorTypeE type, SensorInfo* out);

// A driver's configuration in its own terms. `GetSensorConfig` translates it into the
// record the core reads.
struct tSensorResolutionRange {
  int32_t maxHeight, minHeight;
  int32_t maxWidth, minWidth;
  int32_t binModeMask;      // bit n - 1: binning by n on the sensor
  int32_t uBinSumModeMask;  // bin modes that sum instead of averaging
};
struct tSensorCfg {
  int32_t aeTargetMin, aeTargetMax;
  int32_t gainMin, gainMax;  // the driver's gain units
  int32_t expLinesMin, expLinesMax;
  tSensorResolutionRange sResolutionRange;
};

// Fills the core's record from a driver's configuration: the sub-sampling mask is the bin
// mask without its "bin by 1" bit (the core's bit s - 1 is the factor s + 1, which the driver
// receives as skipMode + 1), every driver offers the core's 2x2 to 4x4 software binning, and
// the words after the maxima (high halves of 64-bit limits) stay zero.
void TranslateSensorConfig(const tSensorCfg& cfg, const ResolutionDesc& window, SensorConfig* out);

// One row of a register list whose value is known, or a row the sensor's maker data leaves
// open: such rows are kept in the table so that it shows the whole sequence, and never sent.
struct Reg_Row {
  uint16_t reg;
  uint16_t value;
  bool known;
};
constexpr Reg_Row reg(uint16_t r, uint16_t v) { return {r, v, true}; }
inline constexpr Reg_Row kUnknownRow{0, 0, false};
// A row whose register is known and whose value is not.
constexpr Reg_Row open_value(uint16_t r) { return {r, 0, false}; }
constexpr Reg_Row wait_ms(uint16_t ms) { return {0xFFFF, ms, true}; }

// `N` rows the maker data leaves open.
template <size_t N>
constexpr std::array<Reg_Row, N> open_rows() {
  std::array<Reg_Row, N> rows{};
  for (Reg_Row& row : rows) row = kUnknownRow;
  return rows;
}
// The parts of a table, in order, as one table.
template <size_t... N>
constexpr std::array<Reg_Row, (N + ...)> join_rows(const std::array<Reg_Row, N>&... parts) {
  std::array<Reg_Row, (N + ...)> rows{};
  size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), rows.begin() + at), at += N), ...);
  return rows;
}

// The base of every sensor driver: the device it talks through, its sensor type, the output
// format and its data width, its description and configuration, and the routines they share.
class CSensorBase : public SensorInf {
 public:
  // The device must not be null.
  CSensorBase(SensorTypeE type, imginf* device);

  // Power-up and reset for the current device type; -4 where the driver does not run.
  virtual int Init() = 0;
  // Standby of the sensor; the argument of the interface's slot is not used.
  virtual int Standby() { return 0; }
  int Standby(int) override { return Standby(); }

  int GetSensorInfo(tSensorInfo* out) override;
  int GetSensorConfig(SensorConfig* out) override;
  int SensorExtra1(double) override { return 0; }
  int SensorExtra2(int*, int*) override { return 0; }
  int SensorExtra3() override { return 0; }
  int SetRoi(int, int) override { return 0; }

  // Chooses the output format: the format when the driver offers it on this device, else
  // the first it offers (logged); sets the data width of the FPGA control word.
  int SetOutPixelFormat(uint32_t format);
  // Programs the FPGA crop, output size and window and its frame memory (as many whole
  // frames as fit into `memory_bytes`) for the output format.
  int SetupFpgaFrame(uint16_t x, uint16_t y, int width, int height, int window_width,
                     int window_height, uint32_t memory_bytes, uint8_t bin_code);
  // The FPGA's code of a bin/sum mode: 1 and 2, anything else 0.
  static uint8_t BinModeCode(int mode);
  // The FPGA data-width code of a pixel format; 0 for a format outside the table.
  static uint16_t DataWidthOf(uint32_t format, bool* known = nullptr);

  uint32_t OutFormat() const { return m_outFormat; }
  uint16_t DataWidth() const { return m_dataWidth; }

 protected:
  // The window the core sees in the configuration record.
  virtual ResolutionDesc CurrentWindow() const { return {}; }

  // The device operations the drivers use, passed on unchanged.
  int GetDeviceType() const;
  int WriteSensorReg8(uint8_t address, uint8_t format);
  int WriteSensorReg(uint16_t reg, uint16_t value);
  // Register, value pairs; a register of 0xFFFF pauses value milliseconds.
  int WriteSensorRegs(std::initializer_list<uint16_t> pairs);
  // The known rows of a table, as one list.
  int WriteRegTable(std::span<const Reg_Row> rows);
  int ReadSensorReg(uint16_t reg, uint16_t* value);
  int WriteFpgaReg(uint16_t reg, uint32_t value);
  int ReadFpgaReg(uint16_t reg, uint32_t* value);
  int SetGpioDirection(int pin, int direction);
  int SetGpio(int pin, int level);
  int SetupClock(uint8_t m, uint8_t d, uint8_t o0, uint8_t o1, uint8_t o2, uint8_t o3,
                 uint8_t o4, uint8_t o5);
  int SetClockEnable(uint8_t enable);
  int SetFpgaControl(uint16_t word);
  int SetFpgaLineTiming(uint16_t frame_length, uint16_t line_length, uint8_t sync_width);
  int SetTriggerTiming(uint16_t first, uint16_t second);
  int SetTriggerConfig(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
  int GetTriggerConfig(uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d);
  int SoftTriggerPulse();
  void Sleep(uint32_t ms);

  imginf* const m_pDevice;
  const SensorTypeE m_sensorType;
  uint32_t m_outFormat = 0;
  uint16_t m_dataWidth = 0;
  SensorInfo m_sensorInfo{};
  tSensorCfg mSensorCfg{};
};

}  // namespace vnt
