#pragma once
// The cooled camera read as 11 megapixels of 4.63 um pixels (read mode 0, "11M MODE", a 14-bit
// FPGA image) or, on the PRO cameras, as 47 megapixels of 2.315 um pixels (read mode 1, "47M
// MODE", a 12-bit FPGA image). The FPGA says which image it runs (the mode byte of its
// version); the set-up switches it when it does not fit the read mode asked for. Single frames
// are pulled out of the camera's DDR memory in 16 KiB blocks behind the frame head EE 11 DD
// 22 and carry known defects that are repaired in the frame: 32 leading bytes, 26 blank rows
// at the end and 4 at the end of each row, exchanged row pairs (11M) and defective columns.
// 47M live frames of 8 bits are demosaiced by the camera's own 4 x 4 tile interpolation.

#include <cstdint>
#include <optional>

#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"

class REZ294IVO : public VIR5AZIRADEZOZU {
 public:
  // `color`: a colour sensor; `pro`: the PRO camera with the 47M read mode.
  REZ294IVO(uint8_t color, uint8_t pro);
  ~REZ294IVO() override;

  // The FPGA image fitted to the read mode, the work-mode packet, the stream mode's geometry
  // and depth, the DDR switched on; single frames also prepare the DDR read and, in the 11M
  // mode, take one 30 ms frame of the largest region that is thrown away (the exposure is
  // then set back); -1 when that frame's wait for the DDR memory ran out. The image (`ccdimagew` x `ccdimageh`) is the largest region the frames
  // deliver whole: the image part of the chip output behind the margins for live frames and
  // single frames without the overscan, the whole chip for single frames with it.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // Offset, white balance and gain sent again, as far as the camera has them.
  uint32_t ReSetParams2cam(hvxccd_handle* handle) override;
  // The same in both read modes, so switching never reallocates.
  uint32_t GetChipMemoryLength() override;
  uint32_t SetStreamMode(hvxccd_handle* handle, uint8_t mode) override;
  // The flag, and the image fitted to the frames it gives (see InitChipRegs).
  uint32_t IgnoreOverscanArea(hvxccd_handle* handle, uint8_t ignore) override;

  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  // At least 50 us.
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // The analog value and conversion-gain flag by read mode, with the three colour gains and
  // the test code of 3622-3624, in one command.
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipWBRed(hvxccd_handle* handle, double red) override;
  uint32_t SetChipWBGreen(hvxccd_handle* handle, double green) override;
  uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  // 8 or 16 bits: the command's result; another depth -1 with nothing changed.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  // 1x1 and 2x2 (software bins); the effective area follows in every case.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // The 728 x 512 focus framing; nothing is sent.
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  // The region in binned pixels. Live frames are full-width bands of rows the camera is told
  // (LowLevelA2); single frames the whole chip. -1 with nothing changed (nothing sent) for a
  // region that leaves the image at the bins, or that the margins (live) or the overscan
  // (single frames without it) push past the chip output: a region is delivered where it was
  // asked or not at all.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;

  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // The repaired DDR frame through the frame step: 0, or -1 when the region leaves the chip
  // output, the read failed, came short or was stopped, or no colour frame can be made; -1
  // with the stop request raised, before anything is read, for an image larger than the
  // memory length or when the DDR level has not reached the frame once the exposure and the
  // transport's margin (5 s) have passed since the exposure began.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                          uint32_t* channels, uint8_t* frame) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  // 0 with a frame, -1 without a whole one or for an image larger than the memory length, the
  // byte count of a frame dropped after a change.
  uint32_t GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                        uint32_t* channels, uint8_t* frame) override;

  // Registers 200-203 of FPGA 0; the mode byte (14 or 12) sets `fpgamode` on a PRO camera.
  uint32_t GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) override;
  uint32_t GetHVXCCDNumberOfReadModes(hvxccd_handle* handle, uint32_t* number) override;
  // The image of a read mode, whatever mode is in use (a plain camera answers mode 0's).
  uint32_t GetHVXCCDReadModeResolution(hvxccd_handle* handle, uint32_t mode, uint32_t* width,
                                       uint32_t* height) override;
  uint32_t GetHVXCCDReadModeName(hvxccd_handle* handle, uint32_t mode, char* name) override;
  // Kept for the next InitChipRegs; a plain camera stays in mode 0.
  uint32_t SetHVXCCDReadMode(hvxccd_handle* handle, uint32_t mode) override;
  uint32_t GetHVXCCDReadMode(hvxccd_handle* handle, uint32_t* mode) override;

  uint32_t SetDDR(hvxccd_handle* handle, double value) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  // Live: the DDR level in bytes; single frames: 0 without asking.
  double GetDDRBufferValue(hvxccd_handle* handle) override;

  void initHardWareOutPutFixedPixels(uint32_t mode);
  // Registers (255, 1), (133, 0x22), (133, 0x33), (255, 0), (57, 3), then one second.
  void SwitchFPGAMode(hvxccd_handle* handle);
  // The 0xA0 packet of the stream mode and the FPGA image; -1 unsent for an unknown one.
  uint32_t SendWorkModeCommand(hvxccd_handle* handle);
  void UpdateEffectiveArea();
  void SetPixelSize(uint32_t bits);
  // FPGA 4's three bytes, least significant first, in units of 512 bytes; 0 when the read
  // fails (and `ok` false).
  uint32_t ReadDDRLevel(hvxccd_handle* handle, bool* ok = nullptr);
  // The 4 x 4 tile interpolation of an 8-bit mosaic of `width` x `height` pixels (rows w bytes
  // long) into three bytes a pixel (rows 3 x w long); the first four rows and the last row are
  // zeroed, the border outside the tiles is left. Other depths write nothing; `pattern` is not
  // used. `destination` may be `source`.
  static void Debayer47M(const uint8_t* source, uint32_t width, uint32_t height, uint32_t bits,
                         uint8_t* destination, uint32_t pattern);
  // The raw frame's repairs in place, `pixel_bytes` a pixel, none of them past the frame: the
  // last 26 rows and the last 4 pixels of each row zeroed; rows 1 and 2, 3 and 4 ... exchanged
  // (the 11M image; an even height's last row stays).
  static void blankEdges(uint8_t* frame, uint32_t width, uint32_t height, uint32_t pixel_bytes);
  static void exchangeRowPairs(uint8_t* frame, uint32_t width, uint32_t height, uint32_t pixel_bytes);
  // The defective columns repeated from their neighbours: 11M pixels 28-31 from 14-17, 47M
  // pixels 64-76 from 32-44, in every row.
  static void repairColumns(uint8_t* frame, uint32_t width, uint32_t height, uint32_t pixel_bytes,
                            bool eleven_m);

  uint8_t Is_Pro_Cam = 0;
  int32_t fpgamode = 14;
  int32_t leftmargin = 0, rightmargin = 0, topmargin = 0, bottommargin = 0;
  int32_t sensorroix = 0, sensorroiy = 0, sensorroixsize = 0, sensorroiysize = 0;
  int64_t approxddr = 0, approxddrtarget = 0;

 private:
  bool elevenM() const { return fpgamode == 14; }
  // `ccdimagew` x `ccdimageh` for the FPGA image, the stream mode, the overscan choice and the
  // margins in use.
  void fitImageToReadout();
  // The DDR frame into `rawarray`: the head found or searched, the 32 leading bytes dropped.
  // The first head, ending a read or within the data, starts the frame, and no later one
  // restarts it or moves it. True with `length` bytes of frame; false when a read failed ten
  // times running, the camera was lost, a stop came, fewer bytes arrived or the wait for the
  // level ran out (see GetSingleFrame).
  bool readDdrFrame(hvxccd_handle* handle, uint64_t length);
  // The frame in `rawarray` through the frame step into `frame`, the 47M demosaic for 8-bit
  // live frames; -1 (nothing written) for an unknown FPGA image with demosaic on.
  uint32_t deliverRaw(uint8_t* frame, bool live_frame, bool high_bytes);
  // The image delivered for the region, at the bins, the depth and the channels, fits the
  // memory length (the caller's buffer); it does not for a colour image of 16-bit samples of
  // most of the 47M chip.
  bool imageFitsMemory() const;
  uint64_t chipBytes() const;

  std::optional<uint32_t> exposure_started_ms_;  // the clock when the last exposure began
  bool frame_memory_timed_out_ = false;          // the last single frame's wait for the level ran out
};
