#pragma once
// The in-program driver of Morane USB cameras. `MoraneCamera::list` finds the cameras on the
// bus and hands out one object per camera; the caller owns the objects, opens the one it
// wants, exposes and downloads through it, closes it and destroys it.
//
// Every device operation returns true on success; on false, `getLastError` names the reason
// with one of the driver's constant texts (it keeps that text until the next failure).
// Device operations of one camera are serialised by the camera's lock. A successful
// `readCCD` keeps that lock until `getImage` (or `abortExposure`) ends the readout, so other
// threads wait their turn while the camera sends its pixels.

#include <cstdint>

// What an open camera offers, filled by `getCapabilitiesRecord`.
struct MoraneCapabilities {
  bool hasShutter = false;
  bool hasGuidePort = false;
  bool has8BitMode = false;
  bool hasFilterWheel = false;
  int gpioLineCount = 0;
  int pixelCountX = 0;
  int pixelCountY = 0;
  double pixelSizeX = 0;  // micrometres
  double pixelSizeY = 0;
  int maxBinX = 0;
  int maxBinY = 0;
  int tempSensorCount = 0;
  int coolerType = 0;
  int colourType = 0;
  int offsetX = 0;
  int offsetY = 0;
  bool supportsLongExposure = false;
  double minShortExposure = 0;  // seconds, camera-timed exposure
  double maxShortExposure = 0;
};

class MoraneCamera {
 public:
  // Cooler kinds (`coolerType`).
  enum { COOLER_NONE = 0, COOLER_ALWAYSON = 1, COOLER_ONOFF = 2, COOLER_SELECTPOWER = 3, COOLER_SETPOINT = 4 };
  // Cooling states given by `getCoolingStatus`.
  enum { COOLING_INACTIVE = 0, COOLING_ON = 1, COOLING_SETPOINT = 2, WARMING_UP = 3 };
  // Colour types.
  enum { COLOUR_MONO = 1, COLOUR_BAYER = 2 };
  // Tuning parameters of `setParam` and `getParam`.
  enum {
    PARAM_QUICKER_START_EXPOSURE_DELAY = 1,  // microseconds, family 3
    PARAM_QUICKER_READ_CCD_DELAY = 2,        // microseconds, family 3
    PARAM_MAX_PACKET_SIZE = 3,               // bytes asked of one bulk read
  };

  // Writes one new object per camera found into the first entries of `cameras` (at most
  // `max`) and returns how many. Every call makes new objects.
  static int list(MoraneCamera** cameras, int max);

  // The diagnostic trace on standard error (off by default).
  static void setDebug(bool on);
  static bool getDebug();

  virtual const char* getName() = 0;
  virtual bool open() = 0;
  virtual void close() = 0;
  virtual bool setParam(int id, long value) = 0;
  virtual long getParam(int id) = 0;
  virtual bool getCapabilities(const char** name, int* family, bool* hasShutter,
                               bool* hasGuidePort, bool* has8BitMode, bool* hasFilterWheel,
                               int* gpioLineCount, int* pixelCountX, int* pixelCountY,
                               double* pixelSizeX, double* pixelSizeY, int* maxBinX,
                               int* maxBinY, int* tempSensorCount, int* coolerType,
                               int* colourType, int* offsetX, int* offsetY,
                               bool* supportsLongExposure, double* minShortExposure,
                               double* maxShortExposure) = 0;
  virtual bool getCapabilitiesRecord(const char** name, int* family,
                                     MoraneCapabilities* capabilities) = 0;
  virtual bool getTemperatureSensorStatus(int sensor, float* degrees) = 0;
  virtual bool getCoolingStatus(int* state, float* target, float* powerPercent) = 0;
  virtual bool setCooling(float value) = 0;
  virtual bool initiateWarmUp() = 0;
  virtual bool getFilterWheelStatus(int* count, bool* moving, int* current, int* target) = 0;
  virtual bool setFilter(int filter) = 0;
  virtual bool setPreviewMode(bool on) = 0;
  virtual bool set8BitMode(bool on) = 0;
  virtual bool setDarkFrameMode(bool on) = 0;
  // Host-timed exposure: startExposure, wait readDelayMicros, readCCD (six arguments),
  // getImage.
  virtual bool startExposure(bool exposureFlag) = 0;
  virtual bool abortExposure() = 0;
  virtual bool readCCD(unsigned x, unsigned y, unsigned width, unsigned height, unsigned xbin,
                       unsigned ybin) = 0;
  // Camera-timed exposure of `seconds`; blocks for the exposure, then getImage.
  virtual bool readCCD(unsigned x, unsigned y, unsigned width, unsigned height, unsigned xbin,
                       unsigned ybin, double seconds) = 0;
  // `pixels` must hold the binned window: imageWidth(width, xbin) x imageHeight(height, ybin).
  virtual bool getImage(uint16_t* buffer, int pixels) = 0;
  virtual bool shutter(bool open) = 0;
  virtual bool setGuideRelays(uint16_t bits) = 0;
  virtual bool setGPIODirection(uint16_t mask) = 0;
  virtual bool getGPIO(uint16_t* state) = 0;
  virtual bool setGPIO(uint16_t state) = 0;
  virtual bool getGain(int* gain, int* offset) = 0;
  virtual bool setGain(int gain, int offset) = 0;
  virtual uint64_t readDelayMicros(double seconds) = 0;
  virtual unsigned imageWidth(unsigned width, unsigned bin) = 0;
  virtual unsigned imageHeight(unsigned height, unsigned bin) = 0;
  virtual unsigned getSerialNumber() = 0;
  virtual unsigned getVersionMajor() = 0;
  virtual unsigned getVersionMinor() = 0;
  virtual const char* getLastError() = 0;
  virtual ~MoraneCamera() = default;
};
