#pragma once
// The USB2-generation RUR120 cameras (CCameraS120MC, CCameraS120MM). The sensor is the RUR120
// Mini and S cameras' one, driven the same way in most respects (window, gain, white balance,
// black level, long exposures timed by the worker and held by 0xAE and 0xAF), but through
// the USB controller of the older generation: the sensor clock comes from the sensor's own
// PLL (its table in SetCMOSClk) on a 48 MHz input, or a 24 MHz input for exposures beyond
// 99,999 us; the line length follows a 42 MB/s link; frames come on endpoint 0x82 in
// 307,200-byte transfers, headed by the 32-bit word 0xBB00AA11 and a second word, without a
// tail marker.
//
// The sensor's start-up list has 118 rows; its 80 sequencer words and its analog settings are
// not known: the sequencer upload is skipped whole and the analog rows are not sent.

#include <algorithm>
#include <array>
#include <cstdint>

#include "sdk/ktr/models/CCameraS120.h"
#include "sdk/ktr/models/CCameraUsb2.h"

namespace Ktr {

Model_Record Rur120_Usb2_Record(const char* class_name, int product_id, const char* name, const char* key,
                                bool colour);
extern const Model_Record kRur120MCUsb2Model;
extern const Model_Record kRur120MMUsb2Model;

// The start-up list: reset, the sequencer program (0x3088 and 80 words through the port
// 0x3086), the analog block, a short stream, then the first clock and exposure.
inline constexpr size_t kRur120Usb2SequencerFirst = 2;
inline constexpr size_t kRur120Usb2SequencerRows = 81;
extern const std::array<Register_Entry, 118> kRur120Usb2StartupList;

// One row of the sensor PLL's table (pre-divider for high speed; doubled at half speed).
struct Rur120_Pll {
  int clock;
  uint16_t system_divider, pixel_divider, pre_divider, multiplier;
};
extern const std::array<Rur120_Pll, 11> kRur120PllTable;

// The clock ChooseCMOSClk picks for a row of `columns` (bin x width) at the output depth.
int Rur120_Usb2_Clock(int columns, bool output_16bit);

}  // namespace Ktr

class CCameraS120Usb2 : public CCameraUsb2<CCameraRur120> {
 public:
  static constexpr int kTransferBytes = 307200;

  explicit CCameraS120Usb2(const Ktr::Model_Record& record);

  bool InitCamera() override;
  bool SetResolution(int width, int height, int bin, int image_type) override;
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  bool SetOverCLK(int /*percent*/) override { return false; }
  // Clamped to 0..20.
  bool SetOffset(int offset) override { return CCameraRur120::SetOffset(std::clamp(offset, 0, 20)); }
  // The sensor's temperature from its two calibration readings (taken once per camera).
  float GetSensorTempInside() override;
  bool SetCMOSClk(int clock) override;
  void SetOutput16Bits(bool on) override;
  void CalcMaxFPS() override {}
  // The clock of the window and depth, then the bandwidth and exposure for it; nothing while
  // the exposure needs the slowest clock.
  void ChooseCMOSClk();
  void RecoverSpeed() override { ChooseCMOSClk(); }

  // The calibration readings at 70 and 55 degrees (0 until read) and the last temperature.
  uint16_t usTempCal70 = 0, usTempCal55 = 0;
  float fLastTemp = 0;

 protected:
  void StartSensor() override;
  ThreadBody WorkerBody() const override { return &Usb2WorkingFunc; }

 private:
  static void Usb2WorkingFunc(std::atomic<bool>* running, void* camera);
  void RunUsb2Worker(std::atomic<bool>* running);
};

class CCameraS120MC final : public CCameraS120Usb2 {
 public:
  CCameraS120MC() : CCameraS120Usb2(Ktr::kRur120MCUsb2Model) {}
};

class CCameraS120MM final : public CCameraS120Usb2 {
 public:
  CCameraS120MM() : CCameraS120Usb2(Ktr::kRur120MMUsb2Model) {}
};
