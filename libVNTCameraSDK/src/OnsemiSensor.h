#pragma once
// What the onsemi sensor drivers share: their state (window, blanking, line and frame timing,
// exposure, gain, frame speed), the operations that only read or convert it, and the patterns
// their boards program alike: the board groups and power-up sequences, the trigger
// configuration with its 0x108 bits, the capture start and stop words, the exposure register
// and the window registers.

#include <array>
#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/SensorInf.h"

namespace vnt {

// The FPGA boards of the first onsemi cameras: clock, control word and trigger through the
// FPGA. Every other board type is a plain board (trigger line on GPIO 67).
bool IsOnsemiFpgaBoard(int type);

// The power-up sequences of the onsemi cameras' boards.
enum class Power_Up {
  none,
  pins_66_65,     // GPIO 66 and 65 low, 66 high after 100 ms, then 10 ms (board 0)
  pins_66_65_short,  // the same without the last pause
  pin_23,         // GPIO 23 pulsed low (boards 1 to 3)
  pin_28,         // GPIO 28 pulsed low (board 100)
  fpga_reset,     // bit 16 of FPGA register 15 pulsed low (GigE boards)
  pins_23_71_65,  // GPIO 23 and 71 pulsed low, then 65 low (boards 300 to 305)
  pins_65_23_71,  // GPIO 65 low, then 23 and 71 pulsed low
  pins_23_71_65_high,  // GPIO 23 and 71 pulsed low, then 65 high
  pin_23_65_high,      // GPIO 23 pulsed low, then 65 high
  pins_66_65_high,     // GPIO 66 low and 65 high, 66 high after 100 ms
  pins_23_71_65_late,  // GPIO 23 and 71 pulsed low, 65 low, then 10 ms
  pins_66_65_long,     // as pins_66_65 with 20 ms at the end
};
// The sequence of the board type on the first onsemi cameras.
Power_Up OnsemiPowerUpOf(int type);

// How a driver places its window on the sensor: the column and row offsets of the first
// output pixel, the shortest line, and the rows a frame needs beyond the output and its
// blanking.
struct Window_Rule {
  uint16_t col_offset, row_offset;
  uint32_t min_line_length;
  uint32_t extra_rows;
  uint32_t extra_clocks = 0;  // added to every line
};

// The quantised gain of the AR0134 family: from `from` thousandths on, a column gain of 1x,
// 2x, 4x or 8x (bits 5:4 of register 0x30B0) times a digital 1.0 or 1.25 (`times_1_25`).
struct Column_Gain_Step {
  int from;
  uint16_t column_bits;
  bool times_1_25;
};
// The step of a gain in thousandths; below 1250 unity.
const Column_Gain_Step& ColumnGainStep(int gain);

// What follows the trigger configuration in software and external trigger mode, and the
// third configuration field of those modes.
struct Onsemi_Trigger_Timing {
  uint16_t soft_first, external_first, second;
  uint16_t armed_flag = 1;
};

// The gain code of the MT9P031 family's register 0x35 for a gain in thousandths: analog
// (8 = x1) up to 4249, analog with the x2 stage (bit 6) up to 8000, then the digital gain in
// the high byte, kept within the 16-bit register.
uint16_t AnalogX2DigitalCode(int gain);
// The gain in thousandths a code of that register gives.
uint32_t GainOfAnalogX2Digital(uint32_t code);

class COnsemiSensor : public CSensorBase {
 public:
  COnsemiSensor(SensorTypeE type, imginf* device) : CSensorBase(type, device) {}
  using CSensorBase::SetExposureLines;

  // Stores the driver's sensor number.
  int SetTriggerMode(int number) override;
  int GetLineTime(int* ns) override;
  // Microseconds to whole lines (at least 1, at most what the exposure register holds) for
  // SetExposureLines; -6 and nothing written before a mode has set the line time.
  int SetExposure(double us) override;
  int GetExposure(double* us) override;
  int GetLineTimeUs(double* us) override;
  int GetFrameTime(double* us) override;
  int GetFrameSpeed(int* level) override;
  int GetGainRange(int* min, int* max) override;
  int GetAnalogGain(int* gain) override;
  // The level is accepted and not used by the sensors without a black-level register.
  int SetBlackLevel(int) override { return 0; }
  // The level stored; 0 on the sensors without a black-level register.
  int GetBlackLevel(int* level) override;
  // The frame the FPGA delivers: the sensor heads side by side.
  int GetImageFormat(stImageInfo* out) override;
  // Takes the window of the next mode (no hardware access).
  int SetResolution(ResolutionDesc* desc) override;
  // Writes the window in force back, with bin 0.
  int GetResolution(ResolutionDesc* out) override;

  // The longest value of a 16-bit exposure register.
  static constexpr uint32_t kMaxExposureLines = 0xFFFF;

 protected:
  struct Pending_Window {
    uint32_t bin = 0, x = 0, y = 0;
    uint32_t winWidth = 0, winHeight = 0;
    uint32_t width = 0, height = 0;
  };

  // The driver's window placement.
  virtual Window_Rule WindowRule() const = 0;
  // The longest exposure the register holds, in lines.
  virtual uint32_t MaxExposureLines() const { return kMaxExposureLines; }
  // Stores the low 8 bits of the level and writes them to the sensor's register; the write's
  // result is not reported.
  int StoreBlackLevel(int level, uint16_t reg);
  // The number of sensor heads side by side in a frame.
  virtual int Heads() const { return 1; }

  // A power-up sequence, then the sensor bus (address, register format) and a pause of
  // `bus_pause_ms` (none for 0).
  int PowerUp(Power_Up sequence, uint8_t bus_address, uint8_t bus_format, uint32_t bus_pause_ms);

  // The pending window made current: even start, column and row start by the driver's rule,
  // line and frame length from the output size and blanking.
  void ComputeWindow();
  // The row and column registers of the window (0x3002 to 0x3008) after the line and frame
  // length (0x300C, 0x300A), as rows of a list.
  struct Window_Regs {
    uint16_t pairs[12];
  };
  Window_Regs WindowRegs() const;

  // Moving the window start while the mode stays (`SetRoi`; the sensors without a way to move
  // it keep the base's default, which writes nothing). The start is recomputed by the
  // driver's rule and the mode's bin codes stay; the registers are written one by one, their
  // results not reported, and the timing is not recomputed. `MoveWindow` writes the window
  // registers 0x3002 to 0x300C of the AR0134 family, `MoveWindowStart` only the sensor's own
  // row and column start registers.
  int MoveWindow(int x, int y);
  int MoveWindowStart(int x, int y, uint16_t row_reg, uint16_t col_reg);

  // Pixel period, line time, frame time and line time in microseconds from the clock and the
  // line and frame length.
  void UpdateTimes();
  // Writes the exposure register with the lines (at most what it holds) and stores them and
  // their time.
  int WriteExposureLines(uint16_t reg, unsigned lines);

  // The FPGA's trigger configuration for modes 0 (free run), 1 (software) and 2 (external):
  // the first field keeps its value with 0x108 set; software mode sets the mode field 6,
  // external mode keeps the read-back one; both are followed by the trigger timing.
  int WriteFpgaTrigger(int mode, const Onsemi_Trigger_Timing& timing);
  // A software trigger: the FPGA pulse on FPGA boards; on plain boards GPIO 67 high for
  // `gpio_ms` milliseconds (no pause for 0).
  int PulseTrigger(bool fpga_board, uint32_t gpio_ms);

  // The sensor's name and size class; the type is the driver's.
  void SetSensorInfo(const char* name, const char* label);
  // The capability record of a variant: sensor number, feature mask, white-balance defaults
  // (monochrome: 128 for all three), the 8-bit format and, where `wide`, the 12-bit one.
  static void FillCapability(SensorCapability& out, bool mono, int number, uint64_t mask,
                             std::array<int, 3> colour_gains, bool wide);

  // The chip probe of a driver: a temporary driver on the device powers the sensor up and
  // reads its identifier register; 0 when it reads `id`, -56 for another value, the device's
  // error when the power-up or the read fails.
  template <typename Driver>
  static int ProbeChip(SensorTypeE type, imginf* device, uint16_t id_reg, uint16_t id) {
    Driver probe(type, device);
    uint16_t value = 0;
    int status = probe.Init();
    if (status == 0) status = probe.ReadSensorReg(id_reg, &value);
    if (status != 0) return status;
    return value == id ? 0 : -56;
  }

  // The known rows of a sequence that is only meaningful whole (a sequencer program): sent
  // when every row is known, otherwise nothing is sent.
  int WriteCompleteTable(std::span<const Reg_Row> rows);

  int m_sensorNumber = 0;
  uint16_t m_rowStart = 0, m_colStart = 0;
  uint16_t m_roiX = 0, m_roiY = 0;
  uint16_t m_bin = 0, m_bin2 = 0;
  uint32_t m_width = 0, m_height = 0;
  uint32_t m_hMax = 0;  // line length in pixel clocks
  uint32_t m_vMax = 0;  // frame length in lines
  double m_frameTimeNs = 200000000.0;
  double m_lineTimeNs = 0;
  double m_clockPeriodNs = 0;
  uint32_t m_gainCode = 0;
  uint32_t m_expLines = 0;
  uint32_t m_clockHz = 0;
  uint64_t m_img_pad_v = 0;  // vertical blanking in lines
  uint64_t m_img_pad_h = 0;  // horizontal blanking in pixel clocks
  uint32_t m_winWidth = 0, m_winHeight = 0;
  double m_exposureUs = 0;
  double m_lineTimeUs = 0;
  uint32_t m_gain = 0;
  uint32_t m_frameSpeed = 2;
  uint32_t m_blackLevel = 0;
  Pending_Window m_pending;
  ResolutionDesc m_request{};  // the descriptor the pending window came from

  ResolutionDesc CurrentWindow() const override;

 private:
  // The pending start set and the window recomputed, keeping the bin codes in force.
  void MovePendingStart(int x, int y);
};

}  // namespace vnt
