#pragma once
// What the two large cooled DDR cameras (6056 x 4084 and 7400 x 4956 sensors) share: one
// sensor, one register map and one control flow, told apart by a table of their constants.
// Sensor registers are 8-bit (request 0xB8, value 2). Every write of the offset, a colour gain,
// the shutter line or the readout window also goes, as a pair of register number and value,
// into the FPGA's replay table (FPGA registers 160-199), which the FPGA sends to the sensor
// itself. Exposures longer than a frame keep the shutter at line 1 and let the FPGA count
// whole frame periods (`sleepframes`). Frames come out of the camera's DDR memory as the full
// sensor width in 16-bit words of 14 significant bits; the region, bins and 8-bit depth are
// made in software.

#include <array>
#include <cstdint>
#include <vector>

#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"
#include "sdk/hvxccd/src/hvxccd_maker_data.h"

// The constants that tell the twins apart.
struct Twin_Table {
  const char* unit;                    // the log's unit
  uint32_t array_width, array_height;  // the sensor array
  double pixel_um;
  bool fixed_chip_size;                // the chip reports 36.15 x 24.38 mm in both modes
  Ccd_Area overscan;                   // at bin 1
  uint32_t hmax_ref, vmax_ref;         // line length, first frame length
  uint16_t init_width8, init_lines;    // line geometry of the set-up
  uint16_t live_width8;                // line width / 8 of a live window
  uint32_t single_rows;                // rows of the single-frame readout
  uint32_t single_vmax_ref;            // its frame length
  uint32_t usb2_extra8, usb2_extra16;  // live line length added on a USB 2 link, by depth
  bool scaled_offset;                  // offset 0-255 spread over the code 0-2047 (else 0-200)
  bool logs_gains;                     // the gain writers and SetChipGain log their value
  bool gain_pause;                     // SetChipGain pauses 50 ms after each colour
  bool init_divides_areas;             // the set-up stores the areas divided by the bins
  bool stops_after_read;               // the sequencer stops after a single frame's read
  int32_t ddr_hold_back;               // packets of the DDR read's last cycle held back
  double live_gain_max;
  double offset_max;
  double actualbits8;                  // significant bits reported for 8-bit delivery
  uint32_t extra_control;
  const char* single_start_log;        // the single start's first log text ("END" follows when set)
  bool single_end_log;
  const char* live_start_log;
};

// One row of the sensor's start-up table: the register and its value, where known.
struct Twin_Sensor_Row {
  uint8_t reg;
  Maker_Row<uint8_t> value;
};
extern const std::array<Twin_Sensor_Row, 68> kTwinSensorTable;

class Twin_Ddr_Sensor : public VIR5AZIRADEZOZU {
 public:
  ~Twin_Ddr_Sensor() override;

  // Reset, the geometry of the mode, the timing and sensor sequences, then the settings the
  // model offers; the first failing setter ends it with its result.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  // Live mode: the FPGA gain. Single frames: the three colour gains, the FPGA gain at 1.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipWBRed(hvxccd_handle* handle, double red) override;
  uint32_t SetChipWBGreen(hvxccd_handle* handle, double green) override;
  uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // Traffic applies in live mode only (0 for single frames).
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  // 8 bits (made in software from the 14-bit words) or 16.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) override;
  uint32_t GetExtraControlValue() override;
  // The region (binned coordinates); -1 with nothing changed when it leaves the sensor.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // 1x1 to 4x4 where the model offers them, else 1x1; the answer of the model's list.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  // Computes the timing; in live mode also sends it (single frames send it at their start).
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // Sends the shutter and frame count when they changed, then the line and frame lengths.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // The frame out of the DDR memory: 0, or -1 with `frame` untouched when the region leaves
  // the readout or the read failed, came short or was cancelled.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  // Live mode: (re)starts the live transfer when the readout changed or it does not run.
  void UpdateParameters(hvxccd_handle* handle) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  // Live mode: the DDR fill level; single frames: 0, without asking the camera.
  double GetDDRBufferValue(hvxccd_handle* handle) override;
  // Room for the whole single-frame readout, debayered at 16 bits.
  uint32_t GetChipMemoryLength() override;

  void ResetParameters();
  void InitReadoutTiming(hvxccd_handle* handle);
  void InitSensor(hvxccd_handle* handle);
  // The known rows of the start-up table after its FPGA preamble.
  void WriteSensorTable(hvxccd_handle* handle);
  // FPGA register 11 <- s and the clock period it selects.
  void SetReadoutSpeed(hvxccd_handle* handle, uint8_t s);
  void writeCmosRegister(hvxccd_handle* handle, uint8_t reg, uint8_t value);
  void WriteCMOSAnalogGainRed(hvxccd_handle* handle, uint32_t value);
  void WriteCMOSAnalogGainGreen(hvxccd_handle* handle, uint32_t value);
  void WriteCMOSAnalogGainBlue(hvxccd_handle* handle, uint32_t value);
  void WriteOffsetRegs(hvxccd_handle* handle);
  void WriteSHR(hvxccd_handle* handle, uint32_t value);
  void InitReplayPairs(hvxccd_handle* handle);
  // The sensor's readout window: `rows` rows from `startrow`.
  void SetCMOSCrop(hvxccd_handle* handle, uint32_t startrow, uint32_t rows);
  // FPGA 45/46 <- lines, 47/48 <- width / 8.
  void WriteLineGeometry(hvxccd_handle* handle, uint16_t width8, uint16_t lines);

  // Columns and rows of the array outside the effective image.
  uint32_t marginleft = 4, marginright = 16, margintop = 48, marginbottom = 0;
  double pllratio = 0.02666666666666667;  // us per line clock
  uint32_t hmax_ref = 0, vmax_ref = 0;
  uint32_t hmax = 0, vmax = 0;
  uint32_t shr = 1;
  int32_t lastshr = -1;
  uint32_t sleepframes = 0;
  uint32_t lastsleepframes = 0xFFFFFFFF;
  uint32_t oldchipoutputsizex = 0, oldchipoutputsizey = 0, oldchipoutputbits = 0;

 protected:
  explicit Twin_Ddr_Sensor(const Twin_Table& table);
  const Twin_Table& table() const { return twin_; }
  bool live() const { return streammode == 1; }
  // Runs at the end of a single exposure's start (the 7400 x 4956 camera's exposure counter).
  virtual void exposureStarted(hvxccd_handle*) {}
  // The frame step over the chip frame in `rawarray` (host byte order) into `frame` at the
  // delivered depth.
  uint32_t deliverWords(uint8_t* frame);

 private:
  // Sensor register `reg` and its replay pair `pair`.
  void writeReplayed(hvxccd_handle* handle, uint8_t reg, uint8_t value, uint8_t pair);
  // A 16-bit code into two sensor registers, low byte first, with the replay pairs from `pair`.
  void writeReplayed16(hvxccd_handle* handle, uint8_t reg, uint32_t value, uint8_t pair);
  // The effective area and overscan of the table divided by the bins.
  void storeAreasAtBins();
  uint32_t lineLength() const;

  const Twin_Table& twin_;
  std::vector<uint16_t> words_;  // an 8-bit frame's samples before their reduction, kept between frames
};
