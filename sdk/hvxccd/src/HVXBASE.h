#pragma once
// The HVXCCD camera object: every model class derives from HVXBASE, directly or through a
// family base. The flat API reaches a camera through the 138 virtual operations below, in
// their fixed order, and through the non-virtual members of the tone curve, the cooler
// regulation and the small setters.
//
// An operation a model does not override logs "HVXCCD|HVXBASE|<name>|Not implemented" and
// answers 0xFFFFFFFF (or does nothing); a few carry behaviour every model shares:
// connecting, the default register initialisation, live start and stop, bin selection, the
// remaining-exposure counter, the firmware version, read modes, the DDR switch and the
// member dump. Every model's frame reader ends with the one frame step, deliverFrame, and
// every region a model takes passes the one bounds check, regionWithin.
//
// The flags another thread polls (`flagquit`, `liverunning`, `isReadoutData`,
// `isReadingOut`, `tempcontrolbusy` and the exposure stage `singleframestate`) are atomic
// bytes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "sdk/hvxccd/src/HVXCAM.h"
#include "sdk/hvxccd/src/hvxccd.h"

// A rectangle of the image (effective, overscan or unusable area), in pixels of the mode.
struct Ccd_Area {
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

// One row of a model's range table (GetControlMinMaxStepValue).
struct Control_Range {
  CONTROL_ID id;
  double min, max, step;
};

class HVXBASE : public HVXCAM {
 public:
  HVXBASE();
  ~HVXBASE() override;

  // 2 - 8: construction, connection and register initialisation.
  virtual void InitCmos(hvxccd_handle* handle);
  virtual uint32_t ConnectCamera(libusb_device* device, hvxccd_handle** handle);
  virtual uint32_t DisConnectCamera(hvxccd_handle* handle);
  virtual uint32_t InitImageBuffers(uint32_t unused);
  virtual void InitCameraConstructParam();
  virtual uint32_t InitChipRegs(hvxccd_handle* handle);
  virtual uint32_t ReSetParams2cam(hvxccd_handle* handle);
  // 9 - 29: settings.
  virtual uint32_t SetChipOffset(hvxccd_handle* handle, double offset);
  virtual uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds);
  virtual uint32_t SetChipGain(hvxccd_handle* handle, double gain);
  virtual uint32_t SetChipWBRed(hvxccd_handle* handle, double red);
  virtual uint32_t SetChipWBGreen(hvxccd_handle* handle, double green);
  virtual uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue);
  virtual double GetChipWBRed();
  virtual double GetChipWBBlue();
  virtual double GetChipWBGreen();
  virtual double GetChipExposeTime();
  virtual double GetChipGain();
  virtual double GetChipOffset();
  virtual double GetChipSpeed();
  virtual double GetChipUSBTraffic();
  virtual double GetVacuumPump();
  virtual double GetSensorChamberCyclePump();
  virtual double GetChipBitsMode();
  virtual double GetChipCoolDefault();
  virtual double GetChipCoolTemp(hvxccd_handle* handle);
  virtual double GetChipCoolPWM();
  virtual double GetChipCoolTargetTemp();
  // 30 - 39: limits, geometry, exposure.
  virtual uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max,
                                             double* step);
  virtual uint32_t CorrectWH(uint32_t* width, uint32_t* height);
  virtual uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y,
                                     uint32_t xsize, uint32_t ysize);
  virtual uint32_t BeginSingleExposure(hvxccd_handle* handle);
  virtual uint32_t CancelExposing(hvxccd_handle* handle);
  virtual uint32_t CancelExposingAndReadout(hvxccd_handle* handle);
  virtual uint32_t BeginLiveExposure(hvxccd_handle* handle);
  virtual uint32_t StopLiveExposure(hvxccd_handle* handle);
  virtual uint32_t PcieRecv(hvxccd_handle* handle, uint8_t* buffer, uint32_t length,
                            uint32_t* received);
  virtual uint32_t PcieSend(hvxccd_handle* handle);
  // 40 - 58.
  virtual uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic);
  virtual uint32_t SetVacuumPump(hvxccd_handle* handle, uint8_t on);
  virtual uint32_t SetChamberCyclePump(hvxccd_handle* handle, uint8_t mode);
  virtual uint32_t DeChipRowNoise(hvxccd_handle* handle, uint32_t value);
  virtual uint32_t GetChipMemoryLength();
  virtual uint32_t IsSupportHighSpeed();
  virtual uint32_t IsChipHasFunction(CONTROL_ID id);
  virtual uint32_t SetChipCoolPWM(hvxccd_handle* handle, double drive);
  virtual uint32_t AutoTempControl(hvxccd_handle* handle, double target);
  virtual uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed);
  virtual uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits);
  virtual uint32_t SetChipChannels(hvxccd_handle* handle, uint32_t channels);
  virtual uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin);
  virtual void ConvertDataBIN11(uint8_t* buffer, uint32_t width, uint32_t height,
                                uint16_t top_skip);
  virtual void ConvertDataBIN22(uint8_t* buffer, uint32_t width, uint32_t height,
                                uint16_t top_skip);
  virtual void ConvertDataBIN33(uint8_t* buffer, uint32_t width, uint32_t height,
                                uint16_t top_skip);
  virtual void ConvertDataBIN44(uint8_t* buffer, uint32_t width, uint32_t height,
                                uint16_t top_skip);
  virtual uint32_t Send2GuiderPort(hvxccd_handle* handle, uint32_t direction,
                                   uint16_t duration);
  virtual uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y);
  // 59 - 63: remaining-exposure counter and stream mode.
  virtual uint32_t StopRemainingTimesCount(hvxccd_handle* handle);
  virtual uint32_t GetRemainingExposePercent(hvxccd_handle* handle);
  virtual uint32_t SetRemainingExposeTime(hvxccd_handle* handle, double microseconds);
  virtual uint32_t StartRemainingTimesCount(hvxccd_handle* handle);
  virtual uint32_t SetStreamMode(hvxccd_handle* handle, uint8_t mode);
  // 64 - 72: serial port and OLED.
  virtual uint32_t SetZorovUroSerialParam(hvxccd_handle* handle, uint32_t param);
  virtual uint32_t ZorovUroSerialTX(hvxccd_handle* handle, const char* text, uint32_t length);
  virtual uint32_t ZorovUroSerialRX(hvxccd_handle* handle, char* buffer);
  virtual uint32_t Send2OledFast(hvxccd_handle* handle, uint8_t* buffer);
  virtual uint32_t ZorovUroOledOnOff(hvxccd_handle* handle, uint8_t on);
  virtual uint32_t SetZorovUroOledBrightness(hvxccd_handle* handle, uint8_t brightness);
  virtual uint32_t SendFourLine2ZorovUroOled(hvxccd_handle* handle, char* line1, char* line2,
                                             char* line3, char* line4);
  virtual uint32_t SendTwoLine2ZorovUroOled(hvxccd_handle* handle, char* line1, char* line2);
  virtual uint32_t SendOneLine2ZorovUroOled(hvxccd_handle* handle, char* line);
  // 73 - 79: status, filter wheel, shutter.
  virtual uint32_t GetCameraStatus(hvxccd_handle* handle, uint8_t* buffer);
  virtual uint32_t SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t length);
  virtual uint32_t GetCFWStatus(hvxccd_handle* handle, char* buffer);
  virtual uint32_t GetCFWSlotsNum(hvxccd_handle* handle);
  virtual uint32_t IsCFWPlugged(hvxccd_handle* handle);
  virtual uint32_t ControlShutter(hvxccd_handle* handle, uint8_t state);
  virtual uint32_t GetShutterStatus(hvxccd_handle* handle);
  // 80 - 83: sensors.
  virtual void InitPressureSensor(hvxccd_handle* handle);
  virtual void InitHumiditySensor(hvxccd_handle* handle);
  virtual uint32_t GetHumidity(hvxccd_handle* handle, double* humidity);
  virtual uint32_t GetPressure(hvxccd_handle* handle, double* pressure);
  // 84 - 95: trigger, I2C, fine tone.
  virtual uint32_t GetTrigerModeNumber(hvxccd_handle* handle, uint32_t* number);
  virtual uint32_t GetTrigerModeName(hvxccd_handle* handle, uint32_t index, char* name);
  virtual uint32_t SetTrigerInterface(hvxccd_handle* handle, uint32_t interface);
  virtual uint32_t SetTrigerMode(hvxccd_handle* handle, uint32_t mode);
  virtual uint32_t SetTrigerFunction(hvxccd_handle* handle, uint8_t on);
  virtual uint32_t EnableTrigerOut(hvxccd_handle* handle);
  virtual uint32_t SendSoftTriger2Cam(hvxccd_handle* handle);
  virtual uint32_t SetTrigerFilterOnOff(hvxccd_handle* handle, uint8_t on);
  virtual uint32_t SetTrigerFilterExposure(hvxccd_handle* handle, uint32_t time);
  virtual uint32_t I2C_Write(hvxccd_handle* handle, uint8_t request, uint16_t value,
                             uint16_t index, uint8_t* data, uint16_t length);
  virtual uint32_t I2C_Read(hvxccd_handle* handle, uint8_t request, uint16_t value,
                            uint16_t index, uint8_t* data, uint16_t length);
  virtual uint32_t SetFineTone(hvxccd_handle* handle, uint8_t setshporg, uint8_t setshdorg,
                               uint8_t setshpsmp, uint8_t setshdsmp);
  // 96 - 105.
  virtual uint32_t IsBlankFrame(uint32_t width, uint32_t height, uint32_t a, uint32_t b,
                                uint8_t* frame);
  virtual uint32_t GetExtraStatus();
  // Sends the settings that changed since they were last sent; nothing here.
  virtual void UpdateParameters(hvxccd_handle* handle);
  virtual uint32_t GetFWVersion(hvxccd_handle* handle, uint8_t* buffer);
  virtual uint32_t CheckLinkAfterStop(hvxccd_handle* handle);
  virtual void StopAsyncLive(hvxccd_handle* handle);
  virtual uint32_t GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer);
  virtual uint32_t SetGuideModeOnOff(hvxccd_handle* handle, double on);
  virtual uint32_t GetExtraControlValue();
  virtual uint32_t SetDarkGenOn(hvxccd_handle* handle, double on);
  // 106 - 111: read modes and the member dump.
  virtual uint32_t GetHVXCCDNumberOfReadModes(hvxccd_handle* handle, uint32_t* number);
  virtual uint32_t GetHVXCCDReadModeResolution(hvxccd_handle* handle, uint32_t mode,
                                               uint32_t* width, uint32_t* height);
  virtual uint32_t GetHVXCCDReadModeName(hvxccd_handle* handle, uint32_t mode, char* name);
  virtual uint32_t SetHVXCCDReadMode(hvxccd_handle* handle, uint32_t mode);
  virtual uint32_t GetHVXCCDReadMode(hvxccd_handle* handle, uint32_t* mode);
  virtual void DumpMembers();
  // 112 - 117.
  virtual void GetSensorWorkingStatus(hvxccd_handle* handle);
  virtual void SensorPhaseReTrain(hvxccd_handle* handle);
  virtual double GetReadingProgress(hvxccd_handle* handle);
  virtual uint32_t SetGPSOn(hvxccd_handle* handle, uint8_t on);
  // The base has no frame to give: both answer -1, the single-frame reader also raising the
  // stop request so that the API's wait for the frame ends at once.
  virtual uint32_t GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                                uint32_t* bpp, uint32_t* channels, uint8_t* frame);
  virtual uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                                  uint32_t* bpp, uint32_t* channels, uint8_t* frame);
  // The size the frame readers report and deliver for the region, bins and mode set last,
  // after the model's own rounding of the region. The base answers -1: its models deliver
  // the region as it was set.
  virtual uint32_t GetFrameSize(uint32_t* width, uint32_t* height);
  // 118 - 137: burst mode, raw writes, advanced commands, DDR.
  virtual uint32_t writeFPGA1(hvxccd_handle* handle, uint16_t value);
  virtual uint32_t BurstModeEnd(hvxccd_handle* handle, uint16_t value);
  virtual uint32_t EnableBurstCountFun(hvxccd_handle* handle, uint8_t on);
  virtual uint32_t EnableBurstMode(hvxccd_handle* handle, uint8_t on);
  virtual uint32_t ResetFrameCounter(hvxccd_handle* handle);
  virtual uint32_t SetBurstIDLE(hvxccd_handle* handle);
  virtual uint32_t ReleaseBurstIDLE(hvxccd_handle* handle);
  virtual uint32_t SetBurstModePatchNumber(hvxccd_handle* handle, uint32_t number);
  virtual uint32_t SetEnableLiveModeAntiRBI(hvxccd_handle* handle, uint32_t on);
  virtual uint32_t SetWriteFPGA(hvxccd_handle* handle, uint8_t number, uint8_t reg,
                                uint8_t value);
  virtual uint32_t SetWriteCMOS(hvxccd_handle* handle, uint8_t number, uint16_t reg,
                                uint16_t value);
  virtual uint32_t SetHVXCCDTwoChannelCombineParameter(hvxccd_handle* handle, double x,
                                                       double gain1, double offset1,
                                                       double gain2, double offset2);
  virtual uint32_t SetHVXCCDAdvancedCommand(hvxccd_handle* handle, uint32_t command,
                                            uint32_t* p1, uint32_t* p2, uint32_t* p3);
  virtual uint32_t EnableImageOSD(hvxccd_handle* handle, uint32_t on);
  // The camera's exposure timing record: six 32-bit words and a flag byte.
  virtual uint32_t GetPreciseExposureInfo(hvxccd_handle* handle, uint32_t* a, uint32_t* b,
                                          uint32_t* c, uint32_t* d, uint32_t* e, uint32_t* f,
                                          uint8_t* flag);
  virtual uint32_t GetRollingShutterEndOffset(hvxccd_handle* handle, uint32_t row,
                                              double* offset);
  virtual uint32_t GetDDR(hvxccd_handle* handle);
  virtual double GetDDRBufferValue(hvxccd_handle* handle);
  virtual uint32_t SetAMPV(hvxccd_handle* handle, double value);
  virtual uint32_t SetDDR(hvxccd_handle* handle, double value);

  // Tone curve (brightness, contrast, gamma in the tone table).
  uint32_t SetBrightness(hvxccd_handle* handle, double value);
  uint32_t SetContrast(hvxccd_handle* handle, double value);
  uint32_t SetGamma(hvxccd_handle* handle, double value);
  double GetBrightness();
  double GetContrast();
  double GetGamma();
  // One tone curve and its table for one depth. A table is built aside and put in force
  // whole, and never changed after: a frame toned while a setter runs takes one whole table,
  // the old or the new.
  struct Tone_Table {
    double brightness = 0, contrast = 0, gamma = 1;
    uint32_t bits = 0;                // 8 or 16; 0: the curve alone, no table built for it
    std::vector<int32_t> entries;     // 256 or 65536
    std::vector<uint16_t> entries16;  // 16 bits: the low 16 bits of each entry, what frames take
    bool identity() const { return brightness == 0 && contrast == 0 && gamma == 1; }
  };
  // The table in force (never null: before any setter, the identity curve without a table).
  std::shared_ptr<const Tone_Table> toneTable() const;
  // Puts in force a table for 8 or 16 bits built from these settings; other bit counts
  // leave the one in force.
  void BuildToneLUT(uint32_t bits, double brightness, double contrast, double gamma);
  // Replaces each of width x height samples by its table entry; bits 8 or 16. A table built
  // for the other depth is first rebuilt for this one from its own curve, so that no frame
  // takes another depth's entries.
  void ApplyToneLUT(uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits);

  // Flags and stored values of the control dispatch. Leaving the overscan out may change the
  // largest region a model delivers whole: a model whose image size follows it overrides this.
  virtual uint32_t IgnoreOverscanArea(hvxccd_handle* handle, uint8_t ignore);
  double GetAMPV();
  double GetCamViewModeStatus();
  uint32_t SetCamViewMode(hvxccd_handle* handle, double value);
  double GetVcamOnoff();
  uint32_t SetVcamOnoff(double value);
  double Gethvx5iiGuidePortOnoff();
  double GetControlValue55();
  double GetControlValue56();
  uint32_t SetControl38(hvxccd_handle* handle, double value);
  uint32_t SetControl39(hvxccd_handle* handle, double value);
  uint32_t SetControl40(hvxccd_handle* handle, double value);
  uint32_t SetLPMode(hvxccd_handle* handle, double value);
  double GetLPMode();
  uint32_t GeDDRBufferCap(hvxccd_handle* handle);
  uint32_t SetLowLimit16(double value);
  uint32_t SetHighLimit16(double value);
  uint16_t GetLowLimit16();
  uint16_t GetHighLimit16();
  uint32_t SetDebayerOnOff(uint8_t on);
  uint32_t SetPIDParas(double proportion, double integral, double derivative);

  // Frame utilities. Frames are the caller's buffers, rows without gaps (BilinearDebayer's
  // source rows are padded to 4 bytes); 16-bit samples are little-endian. Results are 0 or
  // 0xFFFFFFFF. None of them allocates per frame once its scratch space has grown.
  //
  // Cuts the region of interest of a single-channel chip frame into `destination`.
  uint32_t HVXCCDImageROI(const uint8_t* source, uint32_t chip_width, uint32_t chip_height,
                          uint32_t bits, uint8_t* destination, uint32_t x, uint32_t y,
                          uint32_t width, uint32_t height);
  // Bins by summing (8 and 16 bits saturate, 32 bits wrap), resp. by averaging; the
  // remainder rows and columns are left out. `destination` holds (width / xbin) x (height /
  // ybin) samples.
  uint32_t SoftwareBinning(const uint8_t* source, uint8_t* destination, uint32_t width,
                           uint32_t height, uint32_t bits, uint32_t xbin, uint32_t ybin);
  uint32_t SoftwareBinningAverage(const uint8_t* source, uint8_t* destination, uint32_t width,
                                  uint32_t height, uint32_t bits, uint32_t xbin, uint32_t ybin);
  // Bilinear interpolation of a Bayer mosaic (pattern 1 GRBG, 2 GBRG, 3 RGGB, 4 BGGR) into
  // three samples a pixel with a zero border one pixel wide; any other pattern writes nothing.
  // Source rows are padded to 4 bytes, destination rows of 3 x width samples likewise.
  // `destination` may be `source` (whose buffer then holds the whole output).
  void BilinearDebayer(const uint8_t* source, uint32_t width, uint32_t height, uint32_t bits,
                       uint8_t* destination, uint32_t pattern);
  // The same interpolation over rows without padding: width x height samples in, three
  // samples a pixel out.
  void SoftwareDebayer(const uint8_t* source, uint32_t width, uint32_t height, uint32_t bits,
                       uint8_t* destination, uint32_t pattern);

  // The frame step every model's reader ends with, over the single-channel frame that the
  // reader has put at the start of `rawarray`: the region of interest (`roixstart`,
  // `roiystart`, `roixsize`, `roiysize`) cut out of it, the tone table when brightness,
  // contrast or gamma are set, the demosaic with `debayerformat` when `debayeronoff` is set,
  // and then each colour plane binned by the step's bins as single-channel frames are. It
  // writes (roixsize / xbin) x (roiysize / ybin) pixels of 1 or 3 samples into `frame`; 0, or
  // -1 with `frame` untouched when the region leaves the frame, a colour frame cannot be made
  // at this depth, or the work does not fit the object's buffers. `rawarray` and `roiarray`
  // are its scratch space.
  struct Frame_Step {
    uint32_t width = 0, height = 0;  // the frame in rawarray
    uint32_t bits = 16;              // its samples: 8, 16 or 32 bits
    uint32_t xbin = 1, ybin = 1;     // binning done here
    bool average = false;            // bins are truncated means, not saturated sums
    bool high_bytes = false;         // 16-bit samples go out as their high bytes
    // A model's own demosaic in place of the bilinear one (same arguments as SoftwareDebayer).
    void (*demosaic)(const uint8_t* source, uint32_t width, uint32_t height, uint32_t bits, uint8_t* destination,
                     uint32_t pattern) = nullptr;
  };
  uint32_t deliverFrame(const Frame_Step& step, uint8_t* frame);
  // Reverses the row order (direction must be 0).
  uint32_t HVXCCDFlip(const uint8_t* source, uint32_t width, uint32_t height, uint32_t bits,
                      uint32_t channels, uint8_t* destination, uint32_t direction);
  uint32_t HVXCCDFlip(uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                      uint32_t channels, uint32_t direction);
  // 16-bit samples to 8 bits: `low` and below give 0, the range up to `high` spreads over
  // 0 to 255.
  void Bit16To8_Stretch(const uint8_t* source, uint8_t* destination, uint32_t width,
                        uint32_t height, uint16_t low, uint16_t high);
  // Bilinear downscale; an enlargement is refused.
  uint32_t HVXImgResize(const uint8_t* source, uint32_t bits, uint32_t channels,
                        uint32_t source_width, uint32_t source_height, uint8_t* destination,
                        uint32_t destination_width, uint32_t destination_height);
  // Repairs one defective column (kind 1) or two adjacent ones (kind 2) from row `first_row`
  // up to, not including, `end_row`. Mode 1 the simple formula, 0 the weighted one, other
  // values both. Rows whose neighbours lie outside the frame are left.
  uint32_t HVXBadLineProc(uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                          uint32_t column, uint32_t first_row, uint32_t kind, uint32_t end_row,
                          uint32_t mode);
  // 8-bit Bayer mosaics binned by 2, 3 or 4 keeping the mosaic: each output site is the mean
  // of the same-colour sites of its block.
  uint32_t BayerBin2x2(const uint8_t* source, uint32_t width, uint32_t height,
                       uint8_t* destination);
  uint32_t BayerBin3x3(const uint8_t* source, uint32_t width, uint32_t height,
                       uint8_t* destination);
  uint32_t BayerBin4x4(const uint8_t* source, uint32_t width, uint32_t height,
                       uint8_t* destination);
  // Every pixel of an RGB frame becomes grey (in place).
  void RGB24ToGrey(uint8_t* frame, uint32_t width, uint32_t height);
  // Widens width x height 16-bit samples in place into 32-bit words (the sample's two bytes,
  // then two zero bytes); `frame` holds 4 bytes a pixel.
  static void Convert16To32(uint8_t* frame, uint32_t width, uint32_t height);
  // The high byte of each of width x height little-endian 16-bit samples, in place at the
  // start of `frame`.
  static void Convert16To8HighByte(uint8_t* frame, uint32_t width, uint32_t height);
  // Geometry queries: the members named by the outputs; null outputs are skipped.
  uint32_t GetChipInfo(double* chip_width_mm, double* chip_height_mm, uint32_t* image_width,
                       uint32_t* image_height, double* pixel_width_um, double* pixel_height_um,
                       uint32_t* bits);
  uint32_t GetOverScanArea(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height);
  uint32_t GetEffectiveArea(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height);
  uint32_t GetFocusArea(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height);
  // The areas a mode or a window sets.
  void setEffectiveArea(const Ccd_Area& area);
  void setOverscanArea(const Ccd_Area& area);
  void setUselessArea(const Ccd_Area& area);
  void HistInfo192x130(uint32_t a, uint32_t b, void* p1, void* p2);
  void OverScanHook(uint8_t* frame, uint8_t* frame2, uint32_t width, uint32_t height,
                    uint32_t x, uint32_t y, uint32_t size_x, uint32_t size_y);

  // Cooler regulation of the older cooled cameras: one call of a four-call cycle (read,
  // nothing, read, regulate).
  void ControlCamTemp(hvxccd_handle* handle, double highest_drive);
  int ReadTempAndPWM(hvxccd_handle* handle, double* temperature, double* drive);

  // Raw vendor requests of the API; each pauses 2 ms after the transfer.
  int VendRequestWrite(hvxccd_handle* handle, uint8_t request, uint16_t value, uint16_t index,
                       uint32_t length, uint8_t* data);
  int VendRequestRead(hvxccd_handle* handle, uint8_t request, uint16_t value, uint16_t index,
                      uint32_t length, uint8_t* data);

  // Members, in their order.
  uint8_t IsColor = 1;
  uint8_t hasPressureSensor_base = 0;
  uint8_t hasHumiditySensor_base = 0;
  std::atomic<uint8_t> sensorWorkingStatus{0};  // written by the health monitor
  uint32_t camtype = 0;
  uint32_t camx = 0, camy = 0;
  uint32_t camxbin = 1, camybin = 1;
  uint32_t cambits = 16;
  uint32_t camchannels = 1;
  uint32_t usbtraffic = 30;
  uint32_t usbspeed = 0;
  double EXPcamtime = -1;   // milliseconds, for the remaining-exposure counter
  double BeginEXPtime = 0;  // clock value at the counted exposure's start
  uint8_t IsStartExposure = 0;
  double camtime = 0;  // exposure, microseconds
  double camgain = 0;
  double camoffset = 130;
  double camred2green = 0, camblue2green = 0, camgreen = 0;
  std::unique_ptr<uint8_t[]> rawarray;
  uint32_t rawarray_mem_len = 0;
  std::unique_ptr<uint8_t[]> roiarray;
  uint32_t roixstart = 0, roiystart = 0, roixsize = 0, roiysize = 0;
  uint32_t unbinningx = 0, unbinningy = 0, unbinningxsize = 0, unbinningysize = 0;
  uint32_t overScanStartX = 0, overScanStartY = 0, overScanSizeX = 0, overScanSizeY = 0;
  uint32_t onlyStartX = 0, onlyStartY = 0, onlySizeX = 0, onlySizeY = 0;
  uint32_t focusStartX = 0, focusStartY = 0, focusSizeX = 0, focusSizeY = 0;
  double ccdchipw = 0, ccdchiph = 0;  // millimetres
  uint32_t ccdimagew = 0, ccdimageh = 0;
  double ccdpixelw = 0, ccdpixelh = 0;  // micrometres
  uint32_t lastx = 0, lasty = 0, lastxsize = 0, lastysize = 0;
  uint32_t lastcambits = 0, lastcamxbin = 0, lastcamybin = 0;
  uint32_t chipoutputx = 0, chipoutputy = 0;
  uint32_t chipoutputsizex = 0, chipoutputsizey = 0;
  uint32_t chipoutputbits = 8;
  double targetTEMP = -100;  // degrees Celsius
  double currentTEMP = 0;
  double currentPWM = 0;  // 0 to 255
  double nowVoltage = 0;  // millivolts
  uint8_t flag_timer = 1;
  uint8_t flag_timer_2 = 1;
  uint8_t flagtempauto = 0;
  double NowErr0r = 0, PrevErr0r = 0, LastErr0r = 0;
  double Proportion = 0, Integral = 0, Derivative = 0;
  std::atomic<uint8_t> flagquit{0};  // stop request; 1 also means no exposure runs
  double readprogress = 0;
  uint8_t isbadframe = 0;
  uint8_t badframenum = 0;
  uint8_t isexposureupdate = 0, isgainupdate = 0, iscolorgainupdate = 0, isoffsetupdate = 0;
  uint8_t isdepthupdate = 0, isspeedupdate = 0, isresolutionupdate = 0, isusbtrafficupdate = 0;
  uint8_t streammode = 0;  // 0 single frame, 1 live
  char curfilterWheelOrder = '0';
  char prefilterWheelOrder = '0';
  std::atomic<uint8_t> isReadoutData{0};
  uint32_t frameflag = 0;
  double humidityvalue = 0;
  uint8_t debayeronoff = 0;
  uint32_t debayerformat = 0;  // 0 none, 1 GRBG, 2 GBRG, 3 RGGB, 4 BGGR
  uint32_t initdone = 0;
  uint32_t connected = 0;
  uint32_t resolutionmode = 0;
  uint32_t darkgen_on = 0;
  uint32_t uselessstartx = 0, uselessstarty = 0, uselesssizex = 0, uselesssizey = 0;
  uint8_t is_superspeed = 0;
  uint8_t isGPSOn = 0;
  std::unique_ptr<uint8_t[]> gpsarray = std::make_unique<uint8_t[]>(440000);
  // The tone settings as last set; frames take the table in force, which carries its curve.
  double cambrightness = 0, camcontrast = 0, camgamma = 1;
  double camampv = 0;
  double actualbits = 0;
  double controlvalue56 = 0;
  uint16_t ddronoff = 0;
  uint8_t lpmode = 0;
  double camviewmode = 0;
  uint8_t vcamonoff = 0;
  uint8_t ignoreoverscan = 0;
  uint8_t forceBinUpdate = 0;  // 1: the bin-mode code reprograms even when nothing changed
  std::atomic<uint8_t> tempcontrolbusy{0};
  std::atomic<uint8_t> liverunning{0};
  // Single-frame progress: 1 started, 2 to 4 while a frame-memory frame is read, 5 delivered.
  std::atomic<uint8_t> singleframestate{0};
  uint16_t lowlimit16 = 0;
  uint16_t highlimit16 = 65535;
  uint8_t isFX3 = 0;
  uint8_t hvx5iiguideportonoff = 0;
  uint8_t rowNoiseMode = 0;  // row-noise readout of the HVX5II models (control 13)
  uint8_t resolutionflag5ii = 0;
  // The DDR fill level last read; an exposure-count thread may publish it meanwhile.
  std::atomic<uint32_t> ddrbuffercap{0};
  int64_t cfwordertime = -1;
  double lastTargetTEMP = 0;
  double lastPWM = 0;
  double lastTEMP = 0;
  std::thread exposurethread;
  uint32_t readmode = 0;
  uint32_t trigerInterface = 0;
  uint8_t trigerMode = 13;
  uint8_t trigerFilterOnOff = 1;
  uint32_t trigerFilterTime = 100;

 protected:
  // The "Not implemented" line of an operation a model does not override.
  static void notImplemented(const char* operation);
  // Any of the eight update flags set.
  bool updatePending() const;
  // The region of interest fits the chip output frame (added in 64 bits).
  bool regionFits() const;
  // A model's tables: the row of `id` of a range table into the outputs (null ones skipped)
  // and 0, or -1 without one; whether a capability list holds `id`.
  static uint32_t rangeFromTable(std::span<const Control_Range> table, CONTROL_ID id, double* min,
                                 double* max, double* step);
  static bool listed(std::span<const uint32_t> controls, CONTROL_ID id);
  // The bounds check of every requested region: x + xsize times `xbin` within `width` and
  // y + ysize times `ybin` within `height`, worked out in 64 bits so that no request wraps
  // into range. A region that fails it is refused with nothing changed.
  static bool regionWithin(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize, uint32_t xbin,
                           uint32_t ybin, uint32_t width, uint32_t height);
  // The same against the sensor (`ccdimagew` x `ccdimageh`) at the current bins.
  bool regionFitsSensor(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) const;
  // The region at the current bins that spans a window of `camx` x `camy` sensor pixels: what
  // a start-up programs again while the bins of the last run (2 x 2, say) are still set.
  uint32_t binnedWindowWidth() const { return camxbin > 1 ? camx / camxbin : camx; }
  uint32_t binnedWindowHeight() const { return camybin > 1 ? camy / camybin : camy; }
  // The end of a SetChipResolution: the readout and the region logged under `unit`, and a
  // region that leaves the readout clamped to it (from 0, the readout's size).
  void clampRegionToReadout(const char* unit);
  // The settings the CCD register block carries: the member and its register field (the
  // integer part, held to a byte); a speed above 1 is refused with nothing changed.
  uint32_t storeCcdGain(double gain);
  uint32_t storeCcdOffset(double offset);
  uint32_t storeCcdSpeed(uint32_t speed);
  // The frame step over the chip output frame, at the delivered depth (`cambits`) and the
  // current bins.
  Frame_Step chipFrameStep() const;
  // The answer of a reader that has no frame to give: the stop request is raised, so that the
  // API's wait ends at once, and -1.
  uint32_t noFrame();
  // The reported width and height of the region: each divided by its bin when both bins are
  // set.
  void reportSize(uint32_t* width, uint32_t* height) const;
  // Ends the exposure-counting thread: raises the stop request and joins it (not from the
  // thread itself).
  void joinCountingThread();

 private:
  void interpolateBayer(const uint8_t* source, uint32_t width, uint32_t height, uint32_t bits,
                        uint8_t* destination, uint32_t pattern, bool padded);

  // Room for the in-place forms of the frame utilities, kept between frames. Frames of the
  // live and the single road may be worked on at once: the lock keeps them apart.
  std::mutex frameScratchMutex_;
  std::vector<uint8_t> frameScratch_;

  // The tone setters store a setting and put its table in force under `toneSettingMutex_`,
  // so that the last setting to run is the curve in force. Frame readers only take the
  // table in force, under `toneTableMutex_`, once a frame.
  uint32_t setTone(double& setting, double value);
  // `table` in force; with `only_over`, only while that table is still the one in force (a
  // reader's rebuild for its depth never replaces a setter's newer curve).
  void publishToneTable(std::shared_ptr<const Tone_Table> table, const Tone_Table* only_over = nullptr);
  // `table`, or its curve built for `bits` (8 or 16) and put in force.
  std::shared_ptr<const Tone_Table> toneTableOfDepth(std::shared_ptr<const Tone_Table> table, uint32_t bits);
  // The table a `bits`-bit frame is toned with; null for the identity curve and for depths
  // other than 8 and 16.
  std::shared_ptr<const Tone_Table> frameToneTable(uint32_t bits);
  static void toneSamples(const Tone_Table& table, uint8_t* frame, uint32_t width, uint32_t height);
  std::mutex toneSettingMutex_;
  mutable std::mutex toneTableMutex_;
  std::shared_ptr<const Tone_Table> toneTable_ = std::make_shared<const Tone_Table>();
};
