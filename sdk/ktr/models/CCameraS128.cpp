// The DED128 model: its record, the sensor's start-up list, its readout tables and what its
// scheme writes where.

#include "sdk/ktr/models/CCameraS128.h"

#include "sdk/ktr/DbgPrint.h"

namespace Ktr {

// Describes the DED128 as a variation of the RUR071 scheme: a record, a start-up list and a scheme
// of register addresses and timing constants, all handed to the base class by the constructor. The
// class adds what depends on the readout. Mode() picks one of three readouts from bin, depth and
// the high speed flag, and its value indexes the register table, the shortest line and the
// operating mode byte. A change of any of those three inputs therefore needs the window programmed
// again.
const Model_Record kDed128Model = [] {
  // Fields not set below keep the values of this RUR071 record, so a change there reaches this
  // model too.
  Model_Record s = kRur071Models[1];
  s.pszClassName = "CCameraS128MC_Pro";
  s.iProductId = 0x128F;
  s.pszModelName = "KTR DED128MC Pro";
  s.pszShortName = "DED128MC-Pro";
  s.iMaxWidth = 6032;
  s.iMaxHeight = 4032;
  s.dPixelSizeUm = 5.97;
  s.fElecPerADU = 4.62f;
  s.aiGainOffsetRef = {10, 21, 240, 50};
  s.Ranges.iOffsetMax = 100;
  s.Ranges.iOffsetDefault = 10;
  s.iOffset = 10;
  // The same 706 stands in kMinLineLength for the normal readout; the values have to agree.
  s.usHMAX = 706;
  s.Modes[0].iMinHMAX = 706;
  s.bHasHighSpeed = true;
  s.iLinkRateUSB3 = 340495;
  s.pszOutputShareLog = "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f \n";
  s.bLogsDestructor = true;
  s.StartUp.iCoolerSupply = 0;  // no cooler DAC model of its own
  s.Worker.eStart = Worker_Rules::Start::kResetThenStop;
  s.Worker.uStartSettleMs = 50;
  s.Worker.bBackOff = true;
  return s;
}();

const std::array<Register_Entry, 41> kDed128StartupList = {{
    {0x201, 0xA2}, {0x20C, 0x00}, {0x211, 0x00}, {0x213, 0x42}, {0x214, 0x80}, {0x21A, 0x07}, {0x245, 0x07},
    {0x248, 0x6E}, {0x249, 0x52}, {0x24A, 0x51}, {0x24C, 0x44}, {0x24D, 0x01}, {0x24E, 0x13}, {0x24F, 0x05},
    {0x250, 0x4F}, {0x251, 0x07}, {0x254, 0x1C}, {0x255, 0x26}, {0x264, 0x00}, {0x26B, 0x04}, {0x26E, 0xE0},
    {0x26F, 0xCB}, {0x270, 0xB0}, {0x271, 0x31}, {0x274, 0xF6}, {0x275, 0x7E}, {0x281, 0x39}, {0x289, 0x00},
    {0x29B, 0xFF}, {0x29E, 0x33}, {0x2A0, 0x45}, {0x2A6, 0xA6}, {0x2A7, 0x58}, {0x2A8, 0xC2}, {0x2AB, 0x80},
    {0x2AC, 0xCA}, {0x2AE, 0x26}, {0x2AF, 0x59}, {0x2B0, 0x80}, {0x2B1, 0xCA}, {0x2F8, 0x10},
}};

const Rur071_Scheme kDed128Scheme = [] {
  Rur071_Scheme s;
  s.Startup = kDed128StartupList;
  s.usBlue = 0x226;
  s.usRed = 0x222;
  s.usGreen1 = 0x228;
  s.usGreen2 = 0x224;
  s.usOffsetHigh = 0x217;
  s.usOffsetLow = 0x216;
  s.iAnalogLimitBin3 = 240;
  s.iBlankLines = 23;
  s.iHStartBin3 = 2;
  s.iHStart = 4;
  s.iVStartBin3 = 26;
  s.iVStart = 24;
  s.iHoldLineLength = 353;
  s.iHoldLeadMs = 0;
  s.bBit6First = true;
  // Odd columns three columns left; every row two rows down.
  s.aiBin3Offsets = {0, 2, -3, 2};
  return s;
}();

}  // namespace Ktr

namespace {

// The readout tables by Ktr::Readout_Mode (normal, high speed, hardware bin 3); high speed
// leaves 0x27C out.
constexpr uint16_t kTableRegisters[30] = {0x201, 0x211, 0x21A, 0x21E, 0x22B, 0x22C, 0x22D, 0x230, 0x232, 0x233,
                                          0x234, 0x25B, 0x25C, 0x25E, 0x25F, 0x261, 0x262, 0x264, 0x269, 0x272,
                                          0x273, 0x276, 0x277, 0x27B, 0x27C, 0x27F, 0x283, 0x289, 0x29F, 0x2A5};
// A value no register byte can have, which is why the table holds int: 0x00 is a real setting and
// must be written.
constexpr int kNotWritten = -1;
constexpr int kTableValues[3][30] = {
    {0xA2, 0x00, 0x07, 0x48, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x40,
     0x20, 0x09, 0x00, 0x02, 0x26, 0x0A, 0x4C, 0x28, 0xC0, 0x01, 0x00, 0x1E, 0x00, 0x40, 0x99},
    {0xA2, 0x00, 0x07, 0x08, 0x02, 0x22, 0x18, 0x18, 0xDB, 0x0F, 0x01, 0x42, 0xBD, 0x50, 0x44,
     0x00, 0x00, 0x00, 0x00, 0x0E, 0x06, 0x1C, 0x18, 0x80, kNotWritten, 0x0C, 0x5F, 0x50, 0x60, 0x79},
    {0xA2, 0x00, 0x07, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x40,
     0x00, 0x00, 0x00, 0x00, 0x0E, 0x06, 0x1C, 0x18, 0x80, 0x01, 0x0C, 0x1F, 0x00, 0x60, 0x79},
};
constexpr int kMinLineLength[3] = {706, 514, 368};
constexpr uint8_t kOperatingMode[3] = {0x04, 0x14, 0x24};

}  // namespace

CCameraS128MC_Pro::CCameraS128MC_Pro() : CCameraS071Scheme(Ktr::kDed128Model, Ktr::kDed128Scheme) {}

// Hardware bin 3 comes before the high speed flag, and 16-bit output rules high speed out, so the
// flag may be set while the normal readout runs.
Ktr::Readout_Mode CCameraS128MC_Pro::Mode() const {
  if (IsBin3Readout()) return Ktr::Readout_Mode::kHardwareBin;
  return bHighSpeed && !b16BitOutput ? Ktr::Readout_Mode::kHighSpeed : Ktr::Readout_Mode::kNormal;
}

uint8_t CCameraS128MC_Pro::OperatingMode() const { return kOperatingMode[static_cast<int>(Mode())]; }

bool CCameraS128MC_Pro::Cam_SetResolution() {
  const int R = ReadoutRows(), W = ReadoutColumns();
  DbgPrint("Cam_SetResolution", "SetResolution %d * %d!\n", W, R);
  const int mode = static_cast<int>(Mode());
  // The shortest line differs by readout, so the limit has to follow each change of mode.
  iMinHMAX = kMinLineLength[mode];
  SetFPGAVStart(IsBin3Readout() ? 0 : 4);
  for (size_t i = 0; i < std::size(kTableRegisters); ++i)
    if (kTableValues[mode][i] != kNotWritten)
      WriteSensorReg8(kTableRegisters[i], static_cast<uint16_t>(kTableValues[mode][i]));
  // The sensor is given four rows more than the FPGA's height: 4032 rows are sent as 4036.
  Ktr::Write_Sensor_Bytes(*this, 0x20A, static_cast<uint32_t>(R + 4), 2);
  SetFPGAHeight(R);
  SetFPGAWidth(W);
  return true;
}

// In 8-bit output the pixel mode follows the high speed flag, in bin 3 it is 0 at either depth.
// The link rate is worked out last, after the new depth is stored.
void CCameraS128MC_Pro::SetOutput16Bits(bool on) {
  b16BitOutput = on;
  if (IsBin3Readout())
    SetFPGAPixelMode(0, on);
  else if (on)
    SetFPGAPixelMode(1, true);
  else
    SetFPGAPixelMode(bHighSpeed ? 0 : 1, false);
  iLinkRate = LinkRate();
}

bool CCameraS128MC_Pro::SetHighSpeedMode(bool on) {
  bHighSpeed = on;
  // In these two cases Mode() ignores the flag, so storing it is enough and a running capture goes
  // on.
  if (IsBin3Readout() || b16BitOutput) return true;
  const bool was_capturing = IsCapturing();
  StopCapture();
  // The start is kept aside before the window is programmed again and is put back last.
  const int x = iStartX, y = iStartY;
  SetResolution(iRoiWidth, iRoiHeight, iBin, iOutputMode);
  SetOffset(iOffset);
  SetStartPos(x, y);
  return was_capturing ? StartCapture(false) : true;
}
