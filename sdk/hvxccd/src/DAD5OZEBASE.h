#pragma once
// Family base of the small USB 2 cameras on the 1280 x 960 sensor programmed through 16-bit
// registers with 16-bit register numbers. The settings become register values in a shadow
// table (the value to send and the one sent last); an upload sends only the registers that
// changed, and restarts the live engine only when the frame geometry or depth changed. A
// "single exposure" is one frame taken from the same running stream.

#include <array>
#include <cstddef>
#include <cstdint>

#include "sdk/hvxccd/src/HVX5IIBASE.h"
#include "sdk/hvxccd/src/hvxccd_maker_data.h"

// One sensor register: the value to send and the one sent last (-1: send it). Only the low
// 16 bits of a value go to the sensor.
struct HVXRegisterShadow {
  int32_t value = 0;
  int32_t last = -1;
  bool changed() const { return value != last; }
  // A computed value to send, truncated and held to the register's 16 bits.
  static int32_t of(double v) { return !(v > 0) ? 0 : v >= 0xFFFF ? 0xFFFF : static_cast<int32_t>(v); }
};

// The sensor's start-up sequencer program, written word by word to 0x3086 behind the
// address 0x3088; it goes out only when every word is known.
inline constexpr size_t kDad5ozeSequencerWords = 276;
extern const std::array<Maker_Row<uint16_t>, kDad5ozeSequencerWords> kDad5ozeSequencer;

class DAD5OZEBASE : public HVX5IIBASE {
 public:
  DAD5OZEBASE();
  ~DAD5OZEBASE() override;

  void InitCmos(hvxccd_handle* handle) override;
  void InitCameraConstructParam() override;
  // The user's offset; the black level register gets it plus 50.
  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  uint32_t SetChipWBRed(hvxccd_handle* handle, double red) override;
  uint32_t SetChipWBGreen(hvxccd_handle* handle, double green) override;
  uint32_t SetChipWBBlue(hvxccd_handle* handle, double blue) override;
  double GetChipCoolTemp(hvxccd_handle* handle) override;
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t BeginSingleExposure(hvxccd_handle* handle) override;
  uint32_t BeginLiveExposure(hvxccd_handle* handle) override;
  uint32_t StopLiveExposure(hvxccd_handle* handle) override;
  uint32_t SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) override;
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;
  uint32_t SetChipBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) override;
  uint32_t SetFocusSetting(hvxccd_handle* handle, uint32_t x, uint32_t y) override;
  // Sends what changed since the last upload and (re)starts the live engine when the frame
  // geometry or depth changed or it does not run yet.
  void UpdateParameters(hvxccd_handle* handle) override;
  uint32_t GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                        uint32_t* channels, uint8_t* frame) override;
  uint32_t GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                          uint32_t* bpp, uint32_t* channels, uint8_t* frame) override;

  void InitCameraBeforeChipRegs();
  // PLL mode 0, 1 or 2: its register values and its clock ratio; other modes change nothing
  // and give 0.
  double SetPll(uint32_t mode);
  void InitRegisterShadows();

  double pllratio = 1.0;          // ratio of the PLL setting last chosen
  uint32_t longexposure = 0;      // the exposure is longer than the sensor can time itself
  uint32_t longexposuretime = 0;  // microseconds beyond the sensor's longest exposure
  uint32_t lastlongexposuretime = 0xFFFFFFFF;
  uint32_t prevlongexposure = 1;
  int32_t lastusbspeed = -1;
  uint32_t oldchipoutputsizex = 0, oldchipoutputsizey = 0, oldchipoutputbits = 0;
  HVXRegisterShadow reg3002, reg3004, reg3006, reg3008, reg300a, reg300c, reg3012, reg301a, reg301e,
      reg302a, reg302c, reg302e, reg3030, reg3056, reg3058, reg305a, reg305c, reg305e, reg3064,
      reg3082, reg30b0, reg3ee4;

 protected:
  // Microseconds of one sensor row and the longest exposure the sensor times itself.
  double rowTime() const;
  void writeRegister(hvxccd_handle* handle, uint16_t reg, const HVXRegisterShadow& shadow);
  // Both readers: the region check, the report, the upload and the read. True with a whole
  // frame in `rawarray`; `read` is the reader's result (-1 also for a region that does not
  // fit).
  bool readFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                 uint32_t* channels, bool single, int32_t* read);
};

// The colour model of camera types 3003 and 4095: its gain goes to the four colour gains,
// each with its white-balance offset.
class DAD5OZE_C : public DAD5OZEBASE {
 public:
  DAD5OZE_C();
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
};
