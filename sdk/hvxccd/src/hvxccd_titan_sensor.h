#pragma once
// What the sensor bases of the large cooled cameras share (9600 x 6422, 11760 x 8842 and
// 14304 x 10748 sensors of 3.76 um pixels). Their FPGA ("Titan") keeps every frame in its DDR
// memory; the camera is driven by the 16-byte low-level commands (request 0xD1) and one-byte
// FPGA and sensor register writes. The chip output always spans the sensor's full width with
// its overscan columns, and rows are chosen on the sensor with the overscan rows at the top;
// the region of interest is cut from that output in software.
//
// A single exposure runs an exposure-time thread of the camera object: for exposures above
// 10 s it holds the sensor's low-dark-current state from a lead after the start until 5 s
// before the end. The thread's slot flag is up before it starts; disconnect and destruction
// raise the stop request and join it.

#include <array>
#include <cstdint>
#include <span>

#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"

class Titan_Sensor : public VIR5AZIRADEZOZU {
 public:
  // Ends the exposure-time thread first.
  ~Titan_Sensor() override;

  // The offset times 16 (LowLevelA8).
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  // Microseconds (LowLevelA3).
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // The region in binned pixels; -1 with nothing changed when its unbinned extent leaves the
  // sensor. A region overhanging the chip output moves back into it.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  // -1 without control 12.
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  // 8, 16, or 32 (16 from the camera, widened); any other depth: -1, nothing changed.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  // 2x2, 3x3 or 4x4 where the model offers it (else 1x1 for an unknown pair), then the
  // effective and overscan areas at the current bins; the answer of the model's offer.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // The frame out of the DDR memory: 0, or -1 when the region leaves the chip output, the
  // buffers cannot hold the frame, or the read failed, came short or was stopped.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                          uint32_t* channels, uint8_t* frame) override;
  uint32_t GetHVXCCDNumberOfReadModes(hvxccd_handle* handle, uint32_t* number) override;
  uint32_t GetHVXCCDReadModeResolution(hvxccd_handle* handle, uint32_t mode, uint32_t* width,
                                       uint32_t* height) override;
  uint32_t GetHVXCCDReadModeName(hvxccd_handle* handle, uint32_t mode, char* name) override;
  uint32_t SetHVXCCDReadMode(hvxccd_handle* handle, uint32_t mode) override;
  uint32_t GetHVXCCDReadMode(hvxccd_handle* handle, uint32_t* mode) override;

  // Burst mode and raw register access.
  uint32_t writeFPGA1(hvxccd_handle* handle, uint16_t value) override;
  uint32_t BurstModeEnd(hvxccd_handle* handle, uint16_t value) override;
  uint32_t EnableBurstCountFun(hvxccd_handle* handle, uint8_t on) override;
  uint32_t EnableBurstMode(hvxccd_handle* handle, uint8_t on) override;
  uint32_t ResetFrameCounter(hvxccd_handle* handle) override;
  uint32_t SetBurstIDLE(hvxccd_handle* handle) override;
  uint32_t ReleaseBurstIDLE(hvxccd_handle* handle) override;
  uint32_t SetBurstModePatchNumber(hvxccd_handle* handle, uint32_t number) override;
  uint32_t SetEnableLiveModeAntiRBI(hvxccd_handle* handle, uint32_t value) override;
  uint32_t SetWriteFPGA(hvxccd_handle* handle, uint8_t number, uint8_t reg, uint8_t value) override;
  uint32_t SetWriteCMOS(hvxccd_handle* handle, uint8_t number, uint16_t reg, uint16_t value) override;
  uint32_t SetHVXCCDAdvancedCommand(hvxccd_handle* handle, uint32_t command, uint32_t* p1, uint32_t* p2,
                                    uint32_t* p3) override;
  uint32_t EnableImageOSD(hvxccd_handle* handle, uint32_t on) override;
  // 255 for any value but 0 (LowLevelA9).
  uint32_t SetDDR(hvxccd_handle* handle, double value) override;
  uint32_t GetFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer) override;
  uint32_t SetGPSOn(hvxccd_handle* handle, uint8_t on) override;

  // The external trigger input, its filter and the trigger output.
  uint32_t GetTrigerModeNumber(hvxccd_handle* handle, uint32_t* number) override;
  uint32_t GetTrigerModeName(hvxccd_handle* handle, uint32_t index, char* name) override;
  uint32_t SetTrigerInterface(hvxccd_handle* handle, uint32_t interface) override;
  uint32_t SetTrigerMode(hvxccd_handle* handle, uint32_t mode) override;
  uint32_t SetTrigerFunction(hvxccd_handle* handle, uint8_t on) override;
  uint32_t EnableTrigerOut(hvxccd_handle* handle) override;
  uint32_t SendSoftTriger2Cam(hvxccd_handle* handle) override;
  uint32_t SetTrigerFilterOnOff(hvxccd_handle* handle, uint8_t on) override;
  // Held to 1..100000; its count of 40 ns ticks (time x 25000) to FPGA 145-148 after 144 <- 0.
  uint32_t SetTrigerFilterExposure(hvxccd_handle* handle, uint32_t time) override;

  // The chamber sensors found by InitChipRegs (DIR461 and VOR411 ERIS; the DEZ600 asks the
  // family's): -1 and 0 without one. The pump's mode goes out with LowLevelAE.
  uint32_t GetHumidity(hvxccd_handle* handle, double* humidity) override;
  uint32_t GetPressure(hvxccd_handle* handle, double* pressure) override;
  uint32_t SetChamberCyclePump(hvxccd_handle* handle, uint8_t mode) override;

  // Logs the frame's first 18 bytes; with GPS on, bytes 4-515 move to 0-511. A frame under
  // 516 bytes is left alone.
  void PixelReAlignment(hvxccd_handle* handle, uint8_t* frame, uint32_t width, uint32_t height,
                        uint32_t bits, uint32_t read_mode) override;

  // The controls again: gain, offset, traffic, and the DDR (on for single frames).
  void ReapplyControls(hvxccd_handle* handle);
  // The body of the exposure-time thread for an exposure of `exposure` us.
  void ThreadCountExposureTime(hvxccd_handle* handle, double exposure);

  int32_t imageOSD = 0;
  int32_t overscanLeft = 0, overscanRight = 0, overscanTop = 0, overscanBottom = 0;
  uint8_t hasHumiditySensor = 0, hasPressureSensor = 0;

 protected:
  // What sets the three sensor bases apart.
  struct Traits {
    const char* unit;
    uint32_t width, height;
    int32_t left, top;
    uint16_t startRowOffset;    // the sensor's start row is the region's plus this
    bool oddStartRow;           // with bit 0 set
    uint32_t leadMs;            // from the start to the low-dark-current state
    bool darkStateSensorWrite;  // CMOS 414 <- 4 with it
    bool restoreAfterShort;     // the closing writes after short exposures too
    bool triggerBranch;         // an external trigger replaces the start command
    bool twoTriggerInputs;      // "SMA Mode" (with bit 0x10 of FPGA 58) and "GPIO Mode"
    bool clearBurstAfterFrame;  // FPGA 35 <- 0 after each single frame
    bool ownChamberSensors;     // humidity, pressure and pump of the sensor base
    std::span<const char* const> readModes;
  };
  explicit Titan_Sensor(const Traits& traits);
  // The control ranges of the DEZ600 and DIR461 bases.
  static uint32_t sensorRanges(CONTROL_ID id, double* min, double* max, double* step);

  // The mode set-up of InitChipRegs: single frames 16 bits (LowLevelA0 mode byte 1), live 8
  // bits (mode byte 0), `last` the command's last byte; with `exposure_default` single frames
  // also write FPGA 98 <- 0 and a 5 s exposure between the pauses.
  void initMode(hvxccd_handle* handle, uint8_t last, bool exposure_default);
  // Status blocks 2 and 7: whether the humidity and pressure sensors are there.
  void detectChamberSensors(hvxccd_handle* handle);
  bool live() const { return streammode == 1; }
  // Status block 14, the exposure timing record: the six big-endian words of bytes 0-23 into
  // `words`, byte 32 into `flag` (null outputs are skipped); with `log_bytes` each word's
  // four bytes are logged. The status read's result.
  uint32_t readPreciseExposureInfo(hvxccd_handle* handle, const std::array<uint32_t*, 6>& words, uint8_t* flag,
                                   bool log_bytes);
  // The camera's slot carries it over a PCIe card.
  static bool onPcieCard(hvxccd_handle* handle);
  // The trigger-off and trigger-on sequences.
  void triggerOff(hvxccd_handle* handle);
  void triggerOn(hvxccd_handle* handle);
  void writeFilterCount(hvxccd_handle* handle);
  void markInterfaceZero(hvxccd_handle* handle);

 private:
  Traits traits_;
};
