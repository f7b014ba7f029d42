#pragma once
// What the Sony sensor drivers share: their state (window, line and frame timing, exposure,
// gain, black level, frame speed), the operations that only read or convert it, and the
// patterns their boards program alike: the reset and bus selection, the FPGA control words,
// the trigger configuration, the frame-length and shutter registers with a frame that grows
// for a long exposure, and the gain codes.

#include <array>
#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/SensorInf.h"

namespace vnt {

// Pixel formats the Sony sensors deliver.
constexpr uint32_t kBayerGR8 = 0x01080008, kBayerGR12 = 0x01100010, kBayerGR16 = 0x0110002E;
constexpr uint32_t kMono8 = 0x01080000, kMono12 = 0x01100005, kMono16 = 0x01100007;

namespace sony {
// Bytes of register values.
constexpr uint16_t u16(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
constexpr uint16_t lo(uint32_t v) { return static_cast<uint16_t>(v & 0xFF); }
constexpr uint16_t mid(uint32_t v) { return static_cast<uint16_t>((v >> 8) & 0xFF); }
}  // namespace sony

// A board's reset: a low pulse on one or two GPIO lines, or on the reset bit (16) of FPGA
// register 15 for `kFpgaReset`.
struct Board_Reset {
  static constexpr uint8_t kFpgaReset = 0;
  int board;
  uint8_t pin = kFpgaReset;
  uint8_t second_pin = 0;  // 0: none
};

// Where a sensor keeps its frame length (VMAX, three registers: bits 7:0, 15:8 and the top
// bits under their mask), its line length (HMAX, low byte and the high bits under their mask)
// and its shutter start (SHS, three registers like VMAX).
struct Timing_Regs {
  uint16_t vmax, vmax_top;
  uint16_t hmax, hmax_high;
  uint16_t shs, shs_top;
};

// How a sensor whose exposure is VMAX - SHS (- offset) lines takes an exposure: a request
// above `cap_above` programs `capped_lines`; an exposure that does not fit the frame
// (lines > VMAX - margin) lengthens it to lines + margin with SHS `shs_extended`.
struct Shutter_Rule {
  Timing_Regs regs;
  uint32_t cap_above, capped_lines;
  int margin;
  uint16_t shs_extended;
  int shs_offset;
  enum class Log { none, hex_with_bytes, decimal } log;
};

// The output formats of a sensor, colour and monochrome; `both` says whether the board has
// the wide path for the second one.
struct Sony_Formats {
  uint32_t colour[2];
  uint32_t mono[2];
};
constexpr Sony_Formats k8And12Bit{{kBayerGR8, kBayerGR12}, {kMono8, kMono12}};
constexpr Sony_Formats k8And16Bit{{kBayerGR8, kBayerGR16}, {kMono8, kMono16}};

// The sensor clock of a board: the clock set-up words and the clock they give.
struct Board_Clock {
  int board;
  uint8_t words[8];
  int hz;
};

// A linear gain code: code = full_scale x (1 - 1 / gain factor), written after a zero into
// `reset_reg`, high part first.
struct Linear_Gain {
  uint16_t reset_reg, high_reg, high_mask, low_reg;
  int full_scale;
};

// The analogue gain of the sensors run as timing slaves (IMX183, IMX226, IMX206): digital
// gain 0x0011 at unity, the code in 0x000A and 0x0009.
constexpr Linear_Gain kSlaveGain{0x0011, 0x000A, 0xFF, 0x0009, 2048};

// What the trigger configuration is followed by in software (1) and external (2) mode.
struct Trigger_Timing {
  bool soft, external;
  uint16_t first, second;
};
constexpr Trigger_Timing kTriggerTiming{true, true, 10, 50000};
constexpr Trigger_Timing kNoTriggerTiming{false, false, 0, 0};

class CSonySensor : public CSensorBase {
 public:
  CSonySensor(SensorTypeE type, imginf* device) : CSensorBase(type, device) {}
  using CSensorBase::SetExposureLines;

  // Stores the driver's sensor number.
  int SetTriggerMode(int number) override;
  int GetLineTime(int* ns) override;
  // Microseconds to whole lines (at least 2) for SetExposureLines; -6 before a mode has set
  // the line time. The request is first brought into 0 .. MaxExposureLines() lines.
  int SetExposure(double us) override;
  int GetExposure(double* us) override;
  int GetLineTimeUs(double* us) override;
  int GetFrameTime(double* us) override;
  int GetFrameSpeed(int* level) override;
  int GetGainRange(int* min, int* max) override;
  int GetAnalogGain(int* gain) override;
  int GetBlackLevel(int* level) override;
  int GetImageFormat(stImageInfo* out) override;
  // Takes the window of the next mode: the sensor-side bin factor is skipMode + 1, the
  // window on the sensor the field of view, the output the descriptor's size.
  int SetResolution(ResolutionDesc* desc) override;
  // Writes the window in force back into the descriptor.
  int GetResolution(ResolutionDesc* out) override;
  // 0 free running, 1 software, 2 external trigger: the FPGA's trigger configuration on the
  // driver's boards, with the trigger timing after modes 1 and 2; other modes and boards
  // nothing.
  int SetTriggerSource(int mode) override;
  // One software trigger on the driver's boards, and its result; -4 elsewhere.
  int SoftTrigger() override;
  // Stores the low 8 bits; the drivers whose sensor takes the level write it.
  int SetBlackLevel(int level) override;

  // The FPGA control word's fixed parts: set-up, capture start and capture stop.
  static constexpr uint16_t kSetupWord = 0x40, kStartWord = 0xC0, kStopWord = 0x140;

 protected:
  struct Window {
    uint16_t bin = 0;
    uint16_t x = 0, y = 0;
    int winWidth = 0, winHeight = 0;
    int width = 0, height = 0;
  };

  // The longest exposure the driver programs, in lines.
  virtual uint32_t MaxExposureLines() const = 0;
  // The boards the driver runs on.
  virtual bool OnBoard() const = 0;
  // What follows the trigger configuration of modes 1 and 2.
  virtual Trigger_Timing ModeTriggerTiming() const { return kTriggerTiming; }
  // A software trigger on the driver's boards whose result the driver does not report.
  int SoftTriggerUnreported();
  // Capture start and stop of a sensor that streams from its mode set-up on: the FPGA path on
  // the driver's boards (and then its clock, whose result only `report_clock` returns).
  int StartFpgaCapture();
  int StopFpgaCapture(bool report_clock);
  // An exposure of whole frames less a shutter start of at least `min_shutter` lines, on the
  // register map of the sensors run as timing slaves: the frame count in 0x000D and 0x000E
  // (written when it differs from `frames_written`), the shutter start in 0x000C and 0x000B,
  // high byte first. At least 4 lines; -6 before a mode has set VMAX.
  int SetExposureInFrames(unsigned lines, uint32_t min_shutter, uint32_t& frames_written);
  // The longest exposure of that map: 0xFFFF whole frames more.
  uint32_t LongestInFrames(uint32_t min_shutter) const;
  ResolutionDesc CurrentWindow() const override;
  // Makes the pending window the one in force, with an even start.
  void ApplyPendingWindow();
  // A new start of the pending window.
  void SetPendingStart(int x, int y);
  // Clock period, line time, frame time and line time in microseconds from the clock, HMAX
  // and VMAX.
  void UpdateTimes();

  // The sensor's name and size class; the type is the driver's.
  void SetSensorInfo(const char* name, const char* label);
  // The capability record of a variant: sensor number, feature mask, white-balance defaults
  // (monochrome: 128 for all three) and the formats, the second only where `both`.
  void FillCapability(SensorCapability& out, bool mono, int number, uint64_t mask,
                      std::array<int, 3> colour_gains, const Sony_Formats& formats, bool both);

  // The reset of the current board from the table, then the sensor bus (address, register
  // format) between pauses of 10 and 20 ms; -4 for a board without an entry.
  int PowerUp(std::span<const Board_Reset> boards, uint8_t bus_address, uint8_t bus_format);
  // The clock set-up words of a clock (its frequency is the caller's to keep).
  int SetupClockOf(const Board_Clock& clock);
  // The clock of the current board from the table (set up, and kept as the driver's clock);
  // -4 for a board without an entry.
  int SetupBoardClock(std::span<const Board_Clock> clocks);
  // The FPGA control word: conversion bits, data width, the board's interface bits and the
  // fixed part.
  uint16_t ControlWord(uint16_t fixed) const {
    return static_cast<uint16_t>(m_adcMode | m_dataWidth | m_fpgaCtrlBits | fixed);
  }
  // Free running (0), software (1) or external trigger (2) in the FPGA's trigger
  // configuration, keeping its high field (and, externally, its source); other modes do
  // nothing.
  int WriteTriggerConfig(int mode, const Trigger_Timing& timing);

  // VMAX and HMAX as one list.
  int WriteFrameTiming(const Timing_Regs& regs, uint32_t vmax, uint32_t hmax);
  // Stores the lines (after the rule's cap) and their time, then writes SHS, lengthening the
  // frame when the exposure does not fit it and giving it back its VMAX when it fits again.
  int SetExposureLines(unsigned lines, const Shutter_Rule& rule);
  // Writes the linear gain code of the gain (brought into min .. max first) and stores the
  // gain that the code gives.
  int WriteLinearGain(int gain, int min, int max, const Linear_Gain& code);
  // Tenths of a decibel of a gain in thousandths of the linear factor.
  static uint16_t DecibelTenths(int gain);

  // Whole lines in `us` microseconds at the current line time, for exposure-line maxima; 0
  // before a line time is known.
  int LinesIn(double us) const;
  // Lines for `us` microseconds at the current line time (at least `min_lines`, at most
  // MaxExposureLines()).
  uint32_t LinesFor(double us, uint32_t min_lines) const;
  // A count from a computed value: NaN and negative values give 0, large ones `max`.
  static uint32_t ToCount(double value, uint32_t max);

  int m_sensorNumber = 0;
  uint16_t m_fpgaCropTop = 0, m_fpgaCropLeft = 0;
  uint16_t m_roiX = 0, m_roiY = 0;
  uint16_t m_bin = 0;
  int m_width = 0, m_height = 0;
  int m_winWidth = 0, m_winHeight = 0;
  int m_hMax = 0;
  int m_vMax = 0;
  // The HMAX and VMAX the mode set, which the frame-speed levels scale.
  int m_modeHMax = 0, m_modeVMax = 0;
  int m_clockHz = 0;
  double m_clockPeriodNs = 0;
  double m_lineTimeNs = 0;
  double m_frameTimeNs = 200000000.0;
  double m_lineTimeUs = 0;
  int m_expLines = 0;
  double m_exposureUs = 0;
  int m_gain = 0;
  uint16_t m_gainCode = 0;
  int m_blackLevel = 0;
  int m_frameSpeed = 2;
  bool m_frameExtended = false;
  uint16_t m_adcMode = 0;
  uint16_t m_fpgaCtrlBits = 0;
  Window m_pending;
  ResolutionDesc m_request{};  // the descriptor the pending window came from
};

}  // namespace vnt
