#pragma once
// Family base of the cooled HVX5III cameras: a cooler regulated in the camera's firmware (the
// client sends the target or a fixed drive and reads back temperature and drive), a filter
// wheel addressed through the camera (ASCII orders on request 0xC1, answers on 0xC3), chamber
// sensors and a sensor health monitor.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "sdk/hvxccd/src/HVX5IIIBASE.h"

class VIR5AZIRADEZOZU : public HVX5IIIBASE {
 public:
  VIR5AZIRADEZOZU();
  ~VIR5AZIRADEZOZU() override;

  // Ends the health monitor before the link closes.
  uint32_t DisConnectCamera(hvxccd_handle* handle) override;
  // The last reading of request 0xF2 (kept while a frame read runs).
  double GetChipCoolTemp(hvxccd_handle* handle) override;
  // Automatic mode: the drive read last (at most 1 reads as 0, above 255 as 255); manual mode:
  // the drive set by hand.
  double GetChipCoolPWM() override;
  // Raise the stop request and wait for the exposure counter; the engine keeps running.
  uint32_t CancelExposing(hvxccd_handle* handle) override;
  uint32_t CancelExposingAndReadout(hvxccd_handle* handle) override;
  // A fixed drive of 0 to 255 (sent halved), manual mode.
  uint32_t SetChipCoolPWM(hvxccd_handle* handle, double drive) override;
  // Automatic mode toward `target` degrees Celsius; the same target again sends nothing.
  uint32_t AutoTempControl(hvxccd_handle* handle, double target) override;
  uint32_t SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t length) override;
  uint32_t GetCFWStatus(hvxccd_handle* handle, char* buffer) override;
  uint32_t GetCFWSlotsNum(hvxccd_handle* handle) override;
  uint32_t IsCFWPlugged(hvxccd_handle* handle) override;
  void InitPressureSensor(hvxccd_handle* handle) override;
  void InitHumiditySensor(hvxccd_handle* handle) override;
  uint32_t GetHumidity(hvxccd_handle* handle, double* humidity) override;
  uint32_t GetPressure(hvxccd_handle* handle, double* pressure) override;
  // Starts the health monitor (one per camera): every 5 s it reads the sensor status and
  // reports codes 2, 3 and 9 through the data-error callback, until the camera leaves its
  // slot or is disconnected.
  void GetSensorWorkingStatus(hvxccd_handle* handle) override;
  void SensorPhaseReTrain(hvxccd_handle* handle) override;

  uint8_t hasCooler = 1;  // the sensor bases offer the cooler controls on it

 protected:
  // The region last applied, with the depth, bins and stream mode it was applied at: the same
  // region at other bins or in the other mode is another readout.
  bool isLastRegion(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) const {
    return x == lastx && y == lasty && xsize == lastxsize && ysize == lastysize && cambits == lastcambits &&
           camxbin == lastcamxbin && camybin == lastcamybin && streammode == laststreammode;
  }
  // Keeps the region as the last applied and asks the readers to take it up.
  void keepLastRegion(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
    lastx = x;
    lasty = y;
    lastxsize = xsize;
    lastysize = ysize;
    lastcambits = cambits;
    lastcamxbin = camxbin;
    lastcamybin = camybin;
    laststreammode = streammode;
    totalp = 1;
    readp = 1;
    isresolutionupdate = 1;
  }
  uint8_t laststreammode = 0xFF;  // the stream mode of the last region applied
  // Stops the health monitor and joins it (not from the monitor itself).
  void endSensorMonitor();
  // Raises the stop request and waits for the camera's exposure counter.
  void waitForCounter(hvxccd_handle* handle);
  // Starts `body` as the camera's exposure counter (`exposurethread`) unless the camera's
  // counter runs; the slot's flag is up before it starts, and `body` lowers it when it ends.
  // The previous counter, ended, is joined first. Logged under `unit`.
  void startCountingThread(hvxccd_handle* handle, const char* unit, std::function<void()> body);
  // How an exposure counter treats long exposures (above 10 s): after `lead_ms` it holds the
  // sensor's low-dark-current state until 5 s before the exposure ends; stop requests end
  // both waits. The state is FPGA 49 <- 0 (with `enter_sensor`, sensor register
  // `sensor_register` <- 4 first); it is left with FPGA 49 <- 1 and the sensor register <- 0
  // as `restore` says. Without `fpga_state` the waits run and nothing is written.
  struct Dark_Current_Plan {
    enum class Restore : uint8_t { never, after_long, always };
    const char* unit = "";
    uint32_t lead_ms = 1000;
    bool fpga_state = true;
    bool enter_sensor = true;
    uint16_t sensor_register = 414;
    Restore restore = Restore::always;
  };
  // The body of an exposure counter for an exposure of `exposure` us; lowers the slot's flag
  // last.
  void countExposure(hvxccd_handle* handle, double exposure, const Dark_Current_Plan& plan);
  // A chamber sensor's reading: request 0xD5 item `item`, its first two bytes most significant
  // first over `divisor`; 0, or -1 and 0 when `present` is 0. Logged under `unit` as
  // "GetChip<name>" with "<word> is %f", the no-sensor line under "GetChip<absent>".
  uint32_t readChamberSensor(hvxccd_handle* handle, bool present, uint16_t item, double divisor, const char* unit,
                             const char* name, const char* absent, const char* word, double* out);
  // The square bins 1x1 to 4x4 where the model offers them, any other pair 1x1 where offered;
  // the model's answer (0: taken), what it does not offer logged under `unit`.
  uint32_t chooseSquareBins(uint32_t xbin, uint32_t ybin, const char* unit);
  // The FPGA version of the sensor bases that answer it: registers 200-203 for FPGA 0, -1 with
  // the four bytes zeroed for another.
  uint32_t readFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buffer);

 private:
  void SensorWorkingStatusThread(hvxccd_handle* handle);

  std::thread sensorMonitor_;
  std::atomic<bool> sensorMonitorStop_{false};
};

// The model of camera type 4060 (14304 x 10748 sensor). It has no hardware window: the camera
// always sends the whole chip output, and the region of interest is cut in software. Single
// frames are read out of the camera's DDR memory by the class itself; live frames come through
// the live engine.
class VOR411 : public VIR5AZIRADEZOZU {
 public:
  VOR411();

  // Single frames at 16 bits (LowLevelA0 mode 1, twice), live at 8 bits (mode 0).
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  // 16 x the offset as LowLevelA8's first value.
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  // Up to 100 analog gain / 100 x 4000 at digital 16; above, analog 4000 and digital
  // gain - 84 (LowLevelA4).
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  // Stored only; the camera takes no colour gains, so each resends the exposure.
  uint32_t SetChipWBRed(hvxccd_handle* handle, double red) override;
  uint32_t SetChipWBGreen(hvxccd_handle* handle, double green) override;
  uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // The chip output is the region's size at the bins, read from the frame's first pixel; the
  // start only takes part in the bounds check. Nothing is sent.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  // The exposure program in FPGA registers 63, 98 and 57.
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  // Arms the live engine for the chip output; the settings are not sent again.
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  // 0 for an offered control, the Bayer code for control 20, else -1.
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  // 8 or 16 bits (LowLevelA7 0 or 1); any other depth changes nothing. Either way the last
  // region is taken again.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  // The frame out of the DDR memory, in host byte order, through the frame step: 0, or -1
  // (the caller's buffer untouched) when the region leaves the chip output or the read
  // failed, came short or was stopped.
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                          uint32_t* channels, uint8_t* frame) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  // Live mode: the DDR fill level (three bytes); single frames: 0 without asking.
  double GetDDRBufferValue(hvxccd_handle* handle) override;
  // Live frames pass as the camera sent them.
  void PixelReAlignment(hvxccd_handle* handle, uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                        uint32_t read_mode) override;

  // Columns and rows outside the effective area, on each side.
  uint32_t marginleft = 0, marginright = 0, margintop = 0, marginbottom = 0;
  int32_t approxddr = 0;        // one frame in the DDR memory, 4-byte units
  int32_t approxddrtarget = 0;  // the level the single-frame read waits for, 4-byte units

 private:
  // The chip frame out of the DDR memory into `rawarray`: true when a whole frame came. The
  // first head, ending a packet or within the data, starts the frame, and no later one
  // restarts it or moves it.
  bool readDdrFrame(hvxccd_handle* handle);
};
