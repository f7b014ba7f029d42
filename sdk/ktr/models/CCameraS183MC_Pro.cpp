// The VAV183UZ Oze model: its record and tables, CalcParaVal, and its sensor programming.

#include "sdk/ktr/models/CCameraS183MC_Pro.h"

#include "sdk/ktr/models/CCameraS183.h"

#include <algorithm>
#include <cmath>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Ktr {

namespace {

// Drives a colour camera with a DDR buffer on the KTC183 sensor, adding this model's window,
// timing and register writes to CCameraLargeSensor. CalcParaVal turns the start, size and bin into
// the FPGA's window and the shortest frame, iParaVMAX. The window and size writers, the frame
// time, the frame rate and SetExp all work from those members, so they must be current before any
// of these run. The work is split between two chips: the FPGA gets the window, the frame length
// and the exposure timer, the sensor gets the shutter, the first row and the rows to cut.
constexpr Model_Record vav183() {
  Model_Record s = Ktc183_Sensor_Record("CCameraS183MC_Pro", 0x183F, "KTR VAV183UZ Oze", "VAV183UZ-Oze", true, true);
  s.eBinRule = Bin_Rule::kClassReadout;
  return s;
}

constexpr Large_Sensor_Variant vav183_variant() {
  Large_Sensor_Variant v;
  // The KTC183 cameras' sensor: their start-up list.
  v.StartUp = {kKtc183StartupList, {}, {}};
  v.ModeTables = {kVav183ModeTables[0], kVav183ModeTables[1], kVav183ModeTables[2], kVav183ModeTables[3]};
  // Line lengths and the lines a frame has beyond the readout's.
  v.Timings = {{{250, 55, 28, 120}, {220, 55, 28, 120}, {115, 36, 8, 60}, {80, 72, 8, 40}}};
  v.eHighSpeed = High_Speed::k8BitOnly;
  v.iColumnGrid = 4;
  v.bRowStepByBin = false;
  return v;
}

// Builds one readout mode's list for sensor registers 0x03 to 0x07. The last value, 0x50, is
// common to all modes, so just four are passed.
constexpr std::array<Register_Entry, 5> mode(uint8_t r3, uint8_t r4, uint8_t r5, uint8_t r6) {
  return {{{0x03, r3}, {0x04, r4}, {0x05, r5}, {0x06, r6}, {0x07, 0x50}}};
}

}  // namespace

const Model_Record kVav183Model = vav183();

const std::array<std::array<Register_Entry, 5>, 4> kVav183ModeTables = {
    mode(0x00, 0x00, 0x03, 0x30), mode(0x00, 0x00, 0x01, 0x20), mode(0x22, 0x19, 0x11, 0x70),
    mode(0x33, 0x2E, 0x18, 0x30)};
// constinit makes the build fail unless this is a compile-time constant, so the variant is
// complete before any run-time initialisation of statics can use it.
constinit const Large_Sensor_Variant kVav183Variant = vav183_variant();


}  // namespace Ktr

CCameraS183MC_Pro::CCameraS183MC_Pro() : CCameraLargeSensor<CCameraCool>(Ktr::kVav183Model, Ktr::kVav183Variant) {
  // Hot pixels of the binned readouts: (column, row) offsets for even and odd positions.
  constexpr int8_t kOffsets[3][4] = {{0, -2, -1, -3}, {0, 8, -3, 5}, {0, -2, -1, -3}};
  // Each bin factor has a slot of 16 entries, of which the first four are filled: bin 2 starts at
  // 32, bin 3 at 48 and bin 4 at 64. The buffer must therefore hold at least 68 entries.
  for (int bin = 2; bin <= 4; ++bin) std::copy_n(kOffsets[bin - 2], 4, this->pBinOffsets.get() + bin * 16);
  // The window of the full frame from the start, so that InitCamera's bandwidth and exposure
  // never work from an empty one.
  CalcParaVal();
}

bool CCameraS183MC_Pro::InitCamera() {
  if (!CCameraLargeSensor<CCameraCool>::InitCamera()) return false;
  // StartSensorStreaming clears this register again when a capture begins.
  this->WriteSensorReg8(0x00, 0x01);  // standby
  return true;
}

void CCameraS183MC_Pro::StartCooler() {
  this->SendVendorCmd(0xAF);
  CCameraLargeSensor<CCameraCool>::StartCooler();
}

// Refreshes the window members from the current start, size and bin. The start row is not passed
// in, because the sensor skips those rows itself through the register ProgramWindowStart writes.
// For a bin without a sensor mode the previous values stay in force.
void CCameraS183MC_Pro::CalcParaVal() {
  const Ktr::Ktc183_Window w =
      Ktr::Ktc183_Window_Of(this->iStartX, this->iRoiWidth, this->iRoiHeight, this->iBin, this->bHardwareBin);
  if (!w.bValid) {
    DbgPrint("CalcParaVal", "Wrong bin mode!\n");
    return;
  }
  iParaHStart = w.usFPGAHStart;
  iParaVStart = w.usFPGAVStart;
  iParaHeight = w.iFPGAHeight;
  iParaWidth = w.iFPGAWidth;
  iParaVMAX = w.iFrameLines;
}

// Answers for a size that need not be the current one, without touching the members. The start
// column is taken as 0, and an invalid bin gets the current window's size.
void CCameraS183MC_Pro::ReadoutSize(int width, int height, int bin, int* columns, int* rows) const {
  const Ktr::Ktc183_Window w = Ktr::Ktc183_Window_Of(0, width, height, bin, this->bHardwareBin);
  *columns = w.bValid ? w.iFPGAWidth : iParaWidth;
  *rows = w.bValid ? w.iFPGAHeight : iParaHeight;
}

void CCameraS183MC_Pro::ProgramModeRegisters(Ktr::Large_Mode mode, bool /*output_16bit*/) {
  static constexpr int kChannels[4] = {0, 4, 2, 1};  // by Large_Mode
  this->SetFPGALVDSChannel(kChannels[static_cast<size_t>(mode)]);
}

void CCameraS183MC_Pro::SetOutput16Bits(bool on) {
  this->b16BitOutput = on;
  // Only the fast 8-bit readout runs the FPGA's other pixel mode.
  if (!SensorBinning() && this->bHighSpeed && !on)
    this->SetFPGAPixelMode(0, false);
  else
    this->SetFPGAPixelMode(1, on);
  // Taken after b16BitOutput and the pixel mode have changed, so that the stored rate belongs to
  // the new output depth.
  this->iLinkRate = this->LinkRate();
}

bool CCameraS183MC_Pro::SetHighSpeedMode(bool on) {
  this->bHighSpeed = on;
  // A binned readout or 16-bit output doesn't use the fast mode, so the stored flag waits for a
  // later mode set-up.
  if (SensorBinning() || this->b16BitOutput) return true;
  this->Reconfigure([this, on] { InitSensorMode(this->bHardwareBin, this->iBin, on, this->iOutputMode); });
  return true;
}

void CCameraS183MC_Pro::ProgramWindowStart() {
  CalcParaVal();
  DbgPrint("SetStartPos", "startX:%d, Y:%d, settingStartX:%d, Y%d.\n", this->iStartX, this->iStartY, this->iStartX,
           this->iStartY);
  // The shutter value is counted back from iParaVMAX, which CalcParaVal may just have changed, so
  // the exposure has to be worked out again.
  SetExp(this->lExpTimeUs.load(), this->bAutoExp);
  this->SetFPGAHStart(iParaHStart);
  this->SetFPGAVStart(iParaVStart);
  // A running stream pauses around the sensor's vertical start.
  const bool streaming = this->IsCapturing();
  if (streaming) this->StopFPGA();
  Ktr::Write_Sensor_Bytes(*this, 0x6F, static_cast<uint32_t>(this->iStartY), 2);
  if (streaming) this->RunFPGA();
}

bool CCameraS183MC_Pro::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  const int full = this->iMaxHeight;
  // Rows to drop at each end, so the readout stays centred: an iParaHeight of 1836 out of 3672
  // gives 918. This relies on CalcParaVal having run for the new size.
  int cut = (full - iParaHeight) / 2;
  if (SensorBinning()) cut = this->iBin == 4 ? full / 2 : (full - this->iBin * iParaHeight) / 2;
  cut = std::clamp(cut, 0, full / 2);
  Ktr::Write_Sensor_Bytes(*this, 0x71, static_cast<uint32_t>(cut), 2);
  this->SetFPGAHeight(iParaHeight);
  this->SetFPGAWidth(iParaWidth);
  return true;
}

void CCameraS183MC_Pro::CalcFrameTime() {
  const float line_us = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
  this->iFrameTimeUs = Ktr::Trunc32(static_cast<float>(iParaVMAX - 1) * line_us);
  if (this->bDDRBuffer) {
    // The rate comes out in bytes per microsecond. At 100 percent and a LinkRate() of 383445 it is
    // 383.445, so a full 8-bit frame of 20181312 bytes takes about 52.6 ms.
    const float rate =
        static_cast<float>(this->iBandwidthPerc) * static_cast<float>(this->LinkRate()) * 10.0f / 1000000.0f;
    this->iXferTimeUs = Ktr::Trunc32(static_cast<float>(this->CalcFrameSize()) / rate);
  } else {
    this->iXferTimeUs = 0;
  }
}

void CCameraS183MC_Pro::CalcMaxFPS() {
  // Above this exposure the previous frame rate and data rate are kept.
  if (this->lExpTimeUs.load() > this->Record.lMaxFPSUpToUs) return;
  const float bytes = static_cast<float>(this->CalcFrameSize());
  if (!this->bDDRBuffer) {
    if (this->iFrameTimeUs <= 0) return;
    this->fMaxFPS = 1000000.0f / static_cast<float>(this->iFrameTimeUs);
    this->fMaxDataRate = bytes * this->fMaxFPS / 1000000.0f;
  } else {
    const float link =
        static_cast<float>(this->iBandwidthPerc) * static_cast<float>(this->LinkRate()) * 10.0f / 1000000.0f;
    const float sensor =
        static_cast<float>(this->iFclk) * 1000.0f / (static_cast<float>(iParaVMAX) * static_cast<float>(this->usHMAX));
    // With the buffer, the slower of link and sensor sets the pace. The link's 383.445 bytes per
    // microsecond carry about 19 full 8-bit frames a second.
    this->fMaxFPS = std::min(link * 1000000.0f / bytes, sensor);
    this->fMaxDataRate = std::min(link, bytes * sensor / 1000000.0f);
  }
  DbgPrint("CalcMaxFPS", this->Record.pszMaxFPSLog, this->iFclk, static_cast<double>(this->fMaxDataRate),
           static_cast<double>(this->fMaxFPS), static_cast<int>(this->usHMAX));
}

bool CCameraS183MC_Pro::SetExp(int64_t exposure_us, bool auto_exp) {
  const bool capturing = this->IsCapturing();
  if (capturing && this->iCameraMode != 0) return false;
  this->bAutoExp = auto_exp;
  const Ktr::Model_Record& record = this->Record;
  const int64_t e = std::clamp<int64_t>(exposure_us, record.Ranges.iExpMin, record.Ranges.iExpMax);
  this->lExpTimeUs = e;
  // Leaving long-exposure mode waits until no worker runs.
  if (e >= record.lLongExpFromUs || !capturing)
    Ktr::Switch_Long_Exposure(*this, e, record.lLongExpFromUs, Variant.pszEnterLong, Variant.pszExitLong);

  const bool binning = SensorBinning();
  int margin = 209;  // the readout's margin in sensor clocks
  if (binning)
    margin = this->iBin == 3 ? 135 : 157;
  else if (this->bHighSpeed && !this->b16BitOutput)
    margin = this->iBin == 3 ? 135 : 157;
  const float line_us = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
  const int frame_us = this->iFrameTimeUs;
  // Must follow the store to lExpTimeUs, which CalcMaxFPS reads to decide whether to update.
  CalcMaxFPS();
  this->SetFPGAExpTime(
      static_cast<uint32_t>(std::clamp<int64_t>(Ktr::Trunc64(10.0f * line_us + static_cast<float>(e)), 0, UINT32_MAX)));
  // From here e is the requested exposure and t the time the sensor's own frame must cover. In
  // long-exposure mode, and in modes 1 to 3 when e exceeds a frame, t is cut to one frame and the
  // sensor keeps its shortest frame.
  int64_t t = e;
  switch (this->iCameraMode) {
    case 0:
      this->SetFPGAReg40Bit1(!this->bLongExpMode);
      if (this->bLongExpMode) t = frame_us;
      break;
    case 1:
    case 2:
    case 3:
      this->SetFPGAReg0Bit7(true);
      this->SetFPGAReg40Bit1(e <= frame_us);
      if (e > frame_us) t = frame_us;
      break;
    default:
      DbgPrint("SetExp", "Do not have this mode!");
      break;
  }
  constexpr int64_t kMaxLength = 0xFFFFFF;
  int64_t vmax = 0, shr = 0;
  if (t > frame_us) {
    // Stretches the frame to hold the exposure. With 2.5 us lines, 100000 us gives 40000 + 8 =
    // 40008 lines and a shutter of 8; the cap keeps the length within 24 bits.
    vmax = std::min<int64_t>(Ktr::Trunc64(static_cast<float>(t) / line_us) + 8, kMaxLength);
    shr = 8;
  } else {
    vmax = iParaVMAX;
    const float ticks = static_cast<float>(t) * static_cast<float>(this->iFclk) / 1000.0f - static_cast<float>(margin);
    // Within one frame the shutter line moves instead. For 5000 us at an iFclk of 100000, usHMAX
    // 250, margin 209 and iParaVMAX 4000, 499791 clocks make 1999 whole lines, so shr is 2001.
    // Exposures shorter than the margin end at the upper limit, iParaVMAX - 4.
    shr = iParaVMAX - Ktr::Trunc64(ticks / static_cast<float>(this->usHMAX));
    shr = std::min<int64_t>(std::max<int64_t>(shr, 8), iParaVMAX - 4);
    shr = std::min<int64_t>(shr, 0xFFFF);
  }
  vmax = std::min(vmax, kMaxLength);
  this->iExpReg = static_cast<int>(vmax - shr - 2);
  DbgPrint("SetExp", "VMAX:0x%x SHR:0X%x SVR:0X%x SPL:0X%x\n", static_cast<unsigned>(vmax), static_cast<unsigned>(shr),
           0u, 0u);
  DbgPrint("SetExp", "1h:%2.2fus 1f:%d mode:%d time:%lld(us) \n", static_cast<double>(line_us), frame_us,
           this->bLongExpMode ? 1 : 0, static_cast<long long>(e));
  this->SetFPGAVMAX(static_cast<unsigned>(vmax));
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shr));
}

// The frame length is unused here because SetExp has already given it to the FPGA through
// SetFPGAVMAX.
bool CCameraS183MC_Pro::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  Ktr::Write_Sensor_Bytes(*this, 0x0B, shutter, 2);
  Ktr::Write_Sensor_Bytes(*this, 0x0D, 0, 2);         // SVR
  return Ktr::Write_Sensor_Bytes(*this, 0x0F, 0, 2);  // SPL
}

bool CCameraS183MC_Pro::WriteGain(int gain) {
  // Analog to 27 dB, then 6 dB digital steps; the analog code counts from 2048.
  const int steps = gain > 270 ? (gain - 270 + 59) / 60 : 0;
  // Rounding the steps up keeps the analog part at 270 or below. A gain of 300 gives one step and
  // analog 240, code 1918; 450 gives three steps and analog 270, code 1956.
  const int analog = gain - 60 * steps;
  const int code = static_cast<int>(2048.0 - 2048.0 * std::pow(10.0, -analog / 200.0));
  Ktr::Write_Sensor_Bytes(*this, 0x09, static_cast<uint32_t>(code), 2);
  this->WriteSensorReg8(0x11, static_cast<uint16_t>(steps));
  return true;
}

bool CCameraS183MC_Pro::WriteOffset(int offset) {
  // One register takes the high byte and then the low one.
  this->WriteSensorReg8(0x45, static_cast<uint16_t>((offset >> 8) & 0xFF));
  return this->WriteSensorReg8(0x45, static_cast<uint16_t>(offset & 0xFF));
}

void CCameraS183MC_Pro::StartSensorStreaming() {
  this->WriteSensorReg8(0x00, 0x00);
  // The sensor has just left standby and gets time to settle before the next write; the FPGA
  // starts last, once the sensor is set up.
  SleepMs(20);
  this->WriteSensorReg8(0x01, 0x11);
  this->RunFPGA();
}

void CCameraS183MC_Pro::StopSensorStreaming() {
  // The reverse of the start: the FPGA stops taking data before the sensor goes into standby.
  this->StopFPGA();
  this->WriteSensorReg8(0x00, 0x01);
}
