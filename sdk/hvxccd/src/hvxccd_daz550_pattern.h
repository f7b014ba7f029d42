#pragma once
// Four cooled CMOS camera models of one pattern (DAZ550, VUV990, VID991, ZOZ1253) whose FPGA
// keeps each single frame in its DDR memory until the host reads it. The firmware does the
// sensor work: the client selects single-frame or live operation (low-level command 0xA0) and
// sends its settings as low-level commands of request 0xD1: speed (0xA1), row window (0xA2),
// exposure (0xA3), gains (0xA4), traffic (0xA5), depth (0xA7), offset (0xA8), the DDR memory
// (0xA9) and, on the DAZ550, the trigger input (0xAC). Binning and the region are cut in
// software from the full-width chip output.
//
// The models differ only in their numbers, one Daz550_Profile each.
//
// Every command word a setter sends must fit its field: a value whose word would be negative,
// not a number or wider than the field is refused with -1, nothing stored or sent.

#include <cstdint>

#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"

struct Daz550_Profile {
  const char* unit = "";           // the class name, in the log lines
  uint32_t width = 0, height = 0;  // the full read-out
  double pixel_um = 0;
  int32_t left = 0, right = 0, top = 0, bottom = 0;
  int32_t right2 = 0;  // columns right of the image that the effective area leaves out
  // The right overscan strip: its first column, whether it starts at the top margin's row
  // (else at row 0), and the rows it spans before the top margin is taken off. 50 columns.
  uint32_t overscan_x = 0;
  bool overscan_from_top = false;
  uint32_t overscan_rows = 0;

  bool reference = false;  // the DAZ550's own behaviour, see the member table of each operation
  bool colour = false;     // control 20 answers the Bayer pattern
  bool logs = false;       // construction, initialisation, region and exposure log lines
  bool own_ddr_value = true;  // GetDDR and GetDDRBufferValue of the pattern (else HVXBASE's)
  bool sets_resolution = false;    // InitChipRegs sets the whole image as the region
  bool anti_exposure_line = false;  // InitChipRegs ends with SensorAntiExposureLine
};

class Daz550_Pattern : public VIR5AZIRADEZOZU {
 public:
  explicit Daz550_Pattern(const Daz550_Profile& profile);
  ~Daz550_Pattern() override;

  // Single-frame (16 bits) or live (8 bits) operation by `streammode`: the image area from the
  // model's constants (so repeated calls give the same), the mode command, speed, region
  // (where the model sets it) and depth. 0, or the code of the first step that failed.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;

  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // Analog up to 511 at digital 64; above, the DAZ550 raises the digital gain, the others
  // send and keep 511.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  // Live operation: the speed; single frames: speed 0. Sent either way.
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  // 16 bits, or 8 for any other depth.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // The region in binned pixels of the image area; -1 with nothing changed when its unbinned
  // extent leaves the image area. The chip output spans the full read-out width; in live
  // operation the camera reads the region's rows after the top margin (0xA2). A region that
  // overhangs the chip output falls back to its whole width or height.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // 0xA9 on for exactly 1, else off; `ddronoff` is not changed.
  uint32_t SetDDR(hvxccd_handle* handle, double value) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  // Live: the DDR fill level (FPGA 4, three bytes); single frames: 0 without asking.
  double GetDDRBufferValue(hvxccd_handle* handle) override;

  // Starts the exposure (0xA6); GetSingleFrame's DDR read waits for its frame.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // The frame out of the DDR memory, in host byte order, through the frame step: 0, or -1
  // when the region leaves the chip output, the buffers cannot hold the frame, or the read
  // failed, came short or was stopped (the caller's buffer is then left alone).
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                          uint32_t* channels, uint8_t* frame) override;
  // Live mode only: sets the live engine up again when the chip output's size or depth is not
  // the one of the last set-up, or the engine does not run.
  void UpdateParameters(hvxccd_handle* handle) override;

  // One mode, "SMA Mode": switched in the camera on the DAZ550, a host flag on the others.
  uint32_t GetTrigerModeNumber(hvxccd_handle* handle, uint32_t* number) override;
  uint32_t GetTrigerModeName(hvxccd_handle* handle, uint32_t index, char* name) override;
  uint32_t SetTrigerMode(hvxccd_handle* handle, uint32_t mode) override;
  uint32_t SetTrigerFunction(hvxccd_handle* handle, uint8_t on) override;

  // Registers 200-203 of FPGA 0; -1 with four zero bytes for any other.
  uint32_t GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) override;
  // FPGA 0 (request 0xB9); -1 with nothing sent for another.
  uint32_t SetWriteFPGA(hvxccd_handle* handle, uint8_t number, uint8_t reg, uint8_t value) override;
  // One sensor register: request 0xB8, value the register's high byte, index the register,
  // the value's low byte as data; the transfer's result.
  uint32_t SetWriteCMOS(hvxccd_handle* handle, uint8_t number, uint16_t reg, uint16_t value) override;

  // The effective area from the margins at the bins, and the right overscan strip.
  void UpdateChipAreas();
  // Status block 33 read once: the request tells the sensor to suppress its exposure line.
  // Skipped while the setting `anti_exposure_line` is on.
  void SensorAntiExposureLine(hvxccd_handle* handle);

  int32_t leftmargin = 0, rightmargin = 0, topmargin = 0, bottommargin = 0, rightmargin2 = 0;
  int32_t livesizex = 0, livesizey = 0, livebits = 0;

  const Daz550_Profile& profile() const { return profile_; }

 private:
  bool live() const { return streammode == 1; }
  // The image area of the stream mode, from the constants.
  void setImageArea();
  // The DAZ550's areas at 1x1 or 2x2.
  void setReferenceAreas(uint32_t bin);
  // The DAZ550's read-out carries unusable pixels at columns 2472 to 2479 of each row: zeroed.
  static void clearStrip(HVX5IIIBASE& cam, uint8_t* raw);

  const Daz550_Profile& profile_;
};
