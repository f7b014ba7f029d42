#pragma once
// Family base of the USB 3 CMOS cameras: the per-sensor bases and most current models derive
// from it, directly or through VIR5AZIRADEZOZU. It adds one operation after the 138 of
// HVXBASE, PixelReAlignment, which sensor bases override for sensors that deliver their
// pixels out of order.
//
// Both frame roads run through the live engine: a start arms it, and each frame request
// takes one whole raw frame from the slot's queue, corrects its byte order and hands it to
// the frame step (region, tone table, demosaic, bins) into the caller's buffer. After a
// parameter change `updateskipframes` live frames are dropped.

#include <cstdint>
#include <vector>

#include "sdk/hvxccd/src/HVXBASE.h"

class HVX5IIIBASE : public HVXBASE {
 public:
  HVX5IIIBASE();
  ~HVX5IIIBASE() override;

  // Stops the request, waits for the exposure counter, stops the engine and closes the link.
  uint32_t DisConnectCamera(hvxccd_handle* handle) override;
  // The stored settings, in the order the sensor takes them; the code of the first setter
  // that fails.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  uint32_t ReSetParams2cam(hvxccd_handle* handle) override;
  // White balance: stored, and its low byte sent (0xF7 red, 0xF6 blue, 0xF5 then 0xF8 green).
  uint32_t SetChipWBRed(hvxccd_handle* handle, double red) override;
  uint32_t SetChipWBGreen(hvxccd_handle* handle, double green) override;
  uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue) override;
  // Arm the engine. A single start that finds it armed answers 0x2001 and sends nothing.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  // Stop the engine and forget the programmed geometry, so that the next start programs it.
  uint32_t CancelExposing(hvxccd_handle* handle) override;
  uint32_t CancelExposingAndReadout(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  // Stored for the sensor base; -1 without the control. A new traffic recomputes the exposure.
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  // Records 1x1 to 4x4 (binning is done in software); other pairs fall back to 1x1.
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  // A pulse of `duration` ms on direction 0 to 3; -1 without the port or for another direction.
  uint32_t Send2GuiderPort(hvxccd_handle* handle, uint32_t direction,
                           uint16_t duration) override;
  // One frame into `frame`: 0, or -1 when no whole frame is there (the caller asks again).
  uint32_t GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                        uint32_t* channels, uint8_t* frame) override;
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;

  // Reorders a raw frame in place where the sensor needs it; this one leaves it as it is.
  virtual void PixelReAlignment(hvxccd_handle* handle, uint8_t* frame, uint32_t width,
                                uint32_t height, uint32_t bits, uint32_t read_mode);

  // The sensor window: xsize x ysize pixels at x, y, read as (xsize x camxbin) by (ysize x
  // camybin) sensor pixels; 0, or -1 (nothing changed) when that window leaves the sensor.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;

  // The FPGA's registers. A write is vendor request 0xB9 (0xBD for writeFPGARegisterBD) with
  // the value in the value field and the register as the index; values of several bytes go
  // most significant byte first into the registers named. The family's writers do not look at
  // the results; the single-register writes answer theirs (0 when sent).
  int writeFPGARegister(hvxccd_handle* handle, uint8_t reg, uint8_t value);
  int writeFPGARegisterBD(hvxccd_handle* handle, uint8_t reg, uint8_t value);
  void pulseFPGAReg1(hvxccd_handle* handle);  // 1 <- 1, 1 ms, 1 <- 0
  void pulseFPGAReg0(hvxccd_handle* handle);  // 0 <- 0, 1 ms, 0 <- 1
  void setFPGAOutputBits(hvxccd_handle* handle, uint32_t bits);  // 2 <- 0 for 8 bits, else 1
  void writeFPGAReg8(hvxccd_handle* handle, uint32_t value);
  void writeFPGAReg12_13_9_10(hvxccd_handle* handle, uint32_t value);
  void writeFPGAReg16_17_14_15(hvxccd_handle* handle, uint32_t value);
  void WriteFPGADigitalGain(hvxccd_handle* handle, uint8_t gain);  // 18 <- gain, 19-21 <- 1
  void writeFPGAReg22_25(hvxccd_handle* handle, uint32_t value);
  void writeFPGAReg26_29(hvxccd_handle* handle, uint32_t value);
  void setFPGAReg30(hvxccd_handle* handle);
  void clearFPGAReg30(hvxccd_handle* handle);
  void writeFPGAReg31_33(hvxccd_handle* handle, uint16_t value);  // 31 <- 0, 32, 33
  void clearFPGAReg34(hvxccd_handle* handle);
  void setFPGAReg35(hvxccd_handle* handle);
  void clearFPGAReg35(hvxccd_handle* handle);
  void setFPGAReg36(hvxccd_handle* handle);
  void clearFPGAReg36(hvxccd_handle* handle);
  void writeFPGAReg37_38(hvxccd_handle* handle, uint16_t value);
  void writeFPGAReg40(hvxccd_handle* handle, uint32_t value);
  void writeFPGAReg41_44(hvxccd_handle* handle, uint32_t value);
  // 45, 46 <- b, 47, 48 <- a: the second value first.
  void writeFPGAReg45_48(hvxccd_handle* handle, uint16_t a, uint16_t b);
  void writeFPGAReg50_51(hvxccd_handle* handle, uint16_t value);
  void writeFPGAReg52_53(hvxccd_handle* handle, uint16_t value);
  void writeFPGAReg54(hvxccd_handle* handle, uint32_t value);
  void writeFPGAReg55(hvxccd_handle* handle, uint32_t value);
  void writeFPGAReg56(hvxccd_handle* handle, uint16_t value);  // 56, 57
  void resetSensorViaReg63(hvxccd_handle* handle);  // 63 <- 0, 1, 0 with 20 ms after each
  // The DDR fill level in register 4 (0xBC reads; 0 when the read fails): three bytes most
  // significant first, four bytes little-endian, or bits 6 to 26 of the four-byte word.
  uint32_t readFPGAReg4_24bit(hvxccd_handle* handle);
  uint32_t readFPGAReg4_32bit(hvxccd_handle* handle);
  uint32_t readDDRNumEris(hvxccd_handle* handle);

  // One frame out of the camera's frame memory (DDR) into `destination` (`rawarray_mem_len`
  // bytes): waits until about `frames` frames of width x height x bits are stored (in units of
  // `ddrunit` bytes, the level read with readDDRNumEris when `eris` is set) and the level holds
  // still, drains it in bulk packets (holding back `kp1` and `kp2` packets), restarts the frame
  // at the sync pattern EE 11 DD 22 as `frameendflag` says, and moves a frame found by a later
  // pattern to the start. PCIe cameras read through their card. 0, 0xFFFFFFFF without a camera
  // slot or when packets keep failing, 1 when a stop request ended the PCIe wait; a stop
  // request on USB ends the read early with 0 and fewer bytes. `ddrreadbytes` tells the bytes
  // of frame data the read left at the destination's start. A frame that would pass the
  // destination throws std::runtime_error("memory copy error").
  uint32_t ReadImageInDDR_Titan(hvxccd_handle* handle, uint32_t width, uint32_t height, uint32_t bits,
                                uint32_t frames, int32_t kp1, int32_t kp2, uint32_t ddrunit,
                                uint32_t frameendflag, uint8_t* destination, uint8_t eris);

  uint8_t updateskipframes = 1;  // live frames dropped after a parameter change
  uint64_t ddrreadbytes = 0;     // frame bytes the last DDR read delivered
  uint8_t skipframecount = 0;    // frames counted since the last delivered live frame

 protected:
  // The live road; `generic` is the generic camera's form (HVX5IIICOMMON): its log texts, no
  // widening, always the summing bin, a GPS header without checks, and a dropped frame
  // answered with the frame length.
  uint32_t liveRoad(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                    uint32_t* channels, uint8_t* frame, bool generic);
  // The first steps of a DDR camera's single-frame reader, logged under `unit`: false when the
  // region leaves the readout; else the outputs (the region at the bins, the delivered depth,
  // 3 channels when debayered).
  bool singleFrameOutputs(const char* unit, uint32_t* width, uint32_t* height, uint32_t* bpp,
                          uint32_t* channels);
  // The chip frame out of the camera's DDR memory into `rawarray` (zeroed first), about
  // `frames` frames' worth waited for, `reserved` packets of the first cycle and `reserved_last`
  // of the last held back, in host byte order: true when the whole frame came; false when it
  // does not fit the buffer or the read failed, came short or was stopped.
  bool readFrameFromDDR(hvxccd_handle* handle, uint32_t frames, int32_t reserved = 0, int32_t reserved_last = 1);
  // A single frame out of the camera's DDR memory into the caller's `frame`: the region
  // checked and the outputs set (singleFrameOutputs), the chip frame read whole into
  // `rawarray` (the level read as `level_counter` says, ReadImageInDDR_Titan's last argument),
  // with `clear_idle` FPGA 35 <- 0 after the read, `prepare` run over the chip frame as it
  // came (where set), re-aligned with `realign`, the leading
  // `chipoutputsizex` bytes kept in the camera's order while GPS is on (and put back over the
  // delivered image, never beyond it), the samples to host order, widened to 32 bits where
  // 32 are delivered, and the frame step. 0, or -1 with `frame` untouched when the region
  // leaves the chip output, the buffers cannot hold the frame, or the read failed, came short
  // or was stopped, or the camera sent more than the buffer holds. The stage reaches 5 with a
  // delivered frame.
  struct Ddr_Single_Frame {
    const char* unit = "HVX5IIIBASE";
    uint8_t level_counter = 1;
    bool realign = true;
    bool clear_idle = false;
    bool keeps_gps = true;
    void (*prepare)(HVX5IIIBASE& cam, uint8_t* raw) = nullptr;
    int32_t reserved_last = 0;   // packets held back in the read's last cycle
    bool beep_when_read = false; // the camera beeps once the frame is in
  };
  uint32_t ddrSingleFrame(hvxccd_handle* handle, const Ddr_Single_Frame& how, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame);
  // The chip frame's samples to host byte order, by the chip's depth.
  void swapChipBytes(uint8_t* raw) const;
  // The focus readout: 728 x 512 at bin 1, without overscan.
  void setFocusReadout();
  // The region (binned coordinates) taken as the camera's, read as `width` x `height` sensor
  // pixels: remembered with the depth and bins, as the region of interest and the effective
  // area, without overscan.
  void rememberRegion(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize, uint32_t width, uint32_t height);
  // The cooler's temperature and drive (request 0xF2), logged under `unit`; while a frame is
  // read the last values stand.
  double readCoolerStatus(hvxccd_handle* handle, const char* unit);
  // SetChipResolution, logging under `unit`.
  uint32_t setResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                         uint32_t ysize, const char* unit);
  void clearLastGeometry();
  // The engine's frame into `rawarray`: true when a whole frame came; otherwise the raw
  // buffer is left zeroed.
  bool takeRawFrame(hvxccd_handle* handle, uint64_t length);
  // The live start of the models without a stream command: the stop request lowered, the
  // frame queue emptied and the engine armed for the chip output at its depth rounded to 8.
  void armLiveEngine(hvxccd_handle* handle);
  // The engine armed again (queue and stop request left alone) when the chip output's size or
  // depth is not `shown` (width, height, bits of the last set-up, which then take the new
  // ones), or the engine does not run.
  void rearmLiveEngineOnChange(hvxccd_handle* handle, int32_t& shown_x, int32_t& shown_y, int32_t& shown_bits);
  // The engine stopped, the stop request raised and the programmed geometry forgotten.
  void stopEngine(hvxccd_handle* handle);
  // GetDDRBufferValue of the models whose DDR level is FPGA 4 (three bytes): the level in live
  // mode, otherwise 0 without asking the camera; logged under `unit`.
  double liveDdrLevel(hvxccd_handle* handle, const char* unit);

 private:
  // The engine armed for the chip output at its depth rounded to 8, marked running.
  void startLiveEngine(hvxccd_handle* handle);
  // Starts the camera's stream, sends the settings and arms the engine for the current
  // output size; returns the start request's result.
  int armStream(hvxccd_handle* handle);
  // The frame step over the chip frame in `rawarray` at the delivered depth, with the
  // family's log lines of its software bin.
  uint32_t deliver(uint8_t* frame, bool average_bin);
  // The GPS header of `gpsarray` into the log; `raw_data` adds the search for its raw data.
  void logGpsHeader(const char* unit, bool generic, bool raw_data);

  std::vector<uint8_t> ddrPacket_;  // one bulk packet of the DDR read, kept between frames
};
