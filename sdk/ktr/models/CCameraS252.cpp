// The DIZ252 model: its record, the sensor's start-up list and readout tables, and its
// programming over the older FPGA interface with the whole window in the sensor.

#include "sdk/ktr/models/CCameraS252.h"

#include <algorithm>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

// Holds the DIZ252's limits, its two register tables and the code that turns a window, exposure,
// gain or offset into sensor and FPGA writes. InitCamera starts the sensor and then applies the
// stored settings. SetResolution stores the window, picks the output format, sends the readout
// table and ends with SetFPSPerc and SetExp, because the exposure is worked out from the line time
// and the row count. The frame length goes to the FPGA and the shutter to the sensor, so SetExp
// writes both in one pass. Groups of sensor writes are framed by register 0x3008, groups of FPGA
// writes by a latch.
const Model_Record kDiz252Model = [] {
  Model_Record s = Usb3_Model_Record("CCameraS252MC", 0x252B, "KTR DIZ252MC", "DIZ252MC", false, true);
  s.iMaxWidth = 2064;
  s.iMaxHeight = 1544;
  s.dPixelSizeUm = 3.45;
  s.iADCBitDepth = 12;
  s.fElecPerADU = 2.18f;
  s.Ranges.iGainMax = 480;
  s.Ranges.iOffsetMax = 240;
  s.Ranges.iOffsetDefault = 240;
  s.iOffset = 240;
  s.iBandwidthUSB3 = 80;
  s.iAutoMaxGain = 240;
  s.aiGainOffsetRef = {7, 15, 240, 62};
  s.iCMOSClk = 37125;
  s.usHMAX = 1440;
  s.iMinCMOSClk = 37125;
  s.iLinkRateUSB3 = 380000;
  // Cam_SetResolution copies one of these into iMinHMAX: index 0 for the normal readout, index 1
  // for high-speed 8-bit output.
  s.Modes[0].iMinHMAX = 225;
  s.Modes[1].iMinHMAX = 155;
  s.bLogsDestructor = true;
  s.eBinRule = Bin_Rule::kSoftwareOnly;
  s.eDDRSwitch = Ddr_Switch::kNone;
  s.Worker.bDDRReload = false;
  s.Worker.bEmptyExemptInLongSnap = false;
  return s;
}();

// The first entry puts 1 in 0x3000, the register that StartSensorStreaming clears and
// StopSensorStreaming sets again, so the rest of the list goes out before streaming starts. Keep
// that entry first.
const std::array<Register_Entry, 85> kDiz252StartupList = {{
    {0x3000, 0x01}, {kSleepRegister, 20}, {0x300D, 0x00}, {0x3019, 0x00}, {0x301B, 0x00}, {0x309E, 0x0A}, {0x30A0, 0x08}, {0x30AA, 0x00}, {0x30AF, 0x0E}, {0x3001, 0xC0}, {0x3D05, 0x00}, {0x4005, 0xFF}, {0x3E07, 0x00}, {0x400B, 0x00}, {0x400C, 0x54}, {0x400D, 0xB8}, {0x400E, 0x48}, {0x400F, 0xA2}, {0x3011, 0x06}, {0x3D11, 0x00}, {0x3D13, 0x00}, {0x4014, 0x0C}, {0x4015, 0x0A}, {0x371D, 0x00}, {0x371F, 0x00}, {0x3F20, 0x00}, {0x3F21, 0x00}, {0x3F22, 0xFF}, {0x3023, 0x00}, {0x3F23, 0x3F}, {0x3E25, 0x00}, {0x3226, 0x03}, {0x3E27, 0x01}, {0x3729, 0x00}, {0x3D29, 0x00}, {0x372B, 0x00}, {0x4033, 0x01}, {0x3D36, 0x10}, {0x373A, 0x36}, {0x3D3A, 0x11}, {0x3746, 0x36}, {0x3D46, 0xFF}, {0x3D47, 0x3F}, {0x3D4E, 0x4C}, {0x3D50, 0x50}, {0x3D59, 0x00}, {0x3D5B, 0x00}, {0x3169, 0xA0}, {0x3D6E, 0x0D}, {0x3D70, 0xFF}, {0x3D71, 0x0F}, {0x3D72, 0x00}, {0x3D73, 0x00}, {0x3D74, 0x11}, {0x3079, 0x08}, {0x317D, 0xA1}, {0x3191, 0xA0}, {0x4094, 0x0A}, {0x4096, 0x0A}, {0x3D9F, 0x01}, {0x31A5, 0xB1}, {0x3DA9, 0x01}, {0x3DAB, 0x01}, {0x30AF, 0x0E}, {0x3DB1, 0x01}, {0x3DB3, 0x01}, {0x3DB9, 0x01}, {0x3DBB, 0x01}, {0x3DC1, 0x01}, {0x3DC3, 0x01}, {0x39C4, 0xEB}, {0x39C5, 0x00}, {0x39C6, 0x0C}, {0x39C7, 0x01}, {0x3DCD, 0x01}, {0x3DCF, 0x01}, {0x3DD9, 0x01}, {0x3DDB, 0x01}, {0x38E0, 0xEB}, {0x38E1, 0x00}, {0x31E2, 0x00}, {0x38E2, 0x0D}, {0x38E3, 0x01}, {0x3DE5, 0x01}, {0x3DE7, 0x01}
}};

// Each row has a value for both readouts, so sending the whole table replaces whatever the other
// readout left behind. Rows 0x300C and 0x3016 must agree with SetOutput16Bits, which writes the
// same 1 or 2 to them.
const std::array<Diz252_Mode_Entry, 117> kDiz252ReadoutTable = {{
    {0x3D02, 0x6E, 0x70}, {0x3D04, 0xE3, 0xE5}, {0x3E04, 0x9D, 0x9F}, {0x3E06, 0xB0, 0xB2}, {0x3E08, 0x6B, 0x5B}, {0x3E0A, 0x7E, 0x6E}, {0x300C, 0x01, 0x02}, {0x3D0C, 0x73, 0x75}, {0x3D0E, 0x6E, 0x70}, {0x3D10, 0xE8, 0xEA}, {0x3D12, 0xE3, 0xE5}, {0x4012, 0x53, 0xD7}, {0x4013, 0x0A, 0x0F}, {0x3D14, 0x6B, 0x5B}, {0x3016, 0x01, 0x02}, {0x3D16, 0x1C, 0x1E}, {0x3D18, 0x1C, 0x1E}, {0x3D1A, 0x6B, 0x5B}, {0x371C, 0xB4, 0xB6}, {0x3D1C, 0x6E, 0x70}, {0x371E, 0xDE, 0xE0}, {0x3D1E, 0x9A, 0x9C}, {0x3D20, 0x12, 0x02}, {0x3D22, 0x3E, 0x2E}, {0x3E24, 0xE3, 0xE5}, {0x3E26, 0x9A, 0x8A}, {0x3728, 0xB4, 0xB6}, {0x3D28, 0xB4, 0xB6}, {0x372A, 0xDE, 0xE0}, {0x3D2A, 0x66, 0x56}, {0x402A, 0x7F, 0x81}, {0x402C, 0x29, 0x19}, {0x4030, 0x73, 0x75}, {0x4032, 0x8D, 0x7D}, {0x3D34, 0x69, 0x59}, {0x3D38, 0x6A, 0x5A}, {0x4041, 0x38, 0x28}, {0x4049, 0x02, 0x00}, {0x404A, 0x60, 0x5E}, {0x3D54, 0x73, 0x75}, {0x3D56, 0x6E, 0x70}, {0x3D58, 0xE8, 0xEA}, {0x3D5A, 0xCF, 0xD1}, {0x3D5E, 0x64, 0x66}, {0x3D66, 0x61, 0x63}, {0x3168, 0xD8, 0x9D}, {0x3D76, 0x6A, 0x5A}, {0x3D78, 0x7F, 0x81}, {0x3D7A, 0xB3, 0xB5}, {0x317C, 0xB7, 0x2F}, {0x3D7C, 0x29, 0x19}, {0x317E, 0x03, 0x00}, {0x3D7E, 0x64, 0x54}, {0x3D80, 0xB1, 0xB3}, {0x3D82, 0xB3, 0xB5}, {0x3D84, 0x62, 0x52}, {0x3D86, 0x64, 0x54}, {0x3D88, 0xB1, 0xB3}, {0x3D8A, 0xB3, 0xB5}, {0x3D8C, 0x62, 0x52}, {0x408C, 0x9A, 0x9C}, {0x3D8E, 0x64, 0x54}, {0x408E, 0xAA, 0xAC}, {0x3190, 0x9B, 0xD8}, {0x3D90, 0x6D, 0x6F}, {0x4090, 0x3E, 0x2E}, {0x3D92, 0x65, 0x67}, {0x4092, 0x5F, 0x4F}, {0x3D94, 0x65, 0x67}, {0x3D96, 0x6D, 0x6F}, {0x3D98, 0x20, 0x10}, {0x4098, 0x7F, 0x81}, {0x3D9A, 0x28, 0x18}, {0x409A, 0xB3, 0xB5}, {0x3D9C, 0x81, 0x71}, {0x409C, 0x29, 0x19}, {0x3D9E, 0x89, 0x79}, {0x409E, 0x64, 0x54}, {0x3DA0, 0x66, 0x68}, {0x3DA2, 0x7B, 0x7D}, {0x31A4, 0x3F, 0xB7}, {0x3DA4, 0x21, 0x11}, {0x3DA6, 0x27, 0x17}, {0x3DA8, 0x8B, 0x7B}, {0x35AA, 0xB3, 0xB5}, {0x3DAA, 0x95, 0x85}, {0x35AC, 0x68, 0x58}, {0x3DAC, 0x12, 0x02}, {0x3DAE, 0x1C, 0x0C}, {0x3DB0, 0x98, 0x88}, {0x3DB2, 0xA0, 0x90}, {0x3DB4, 0x13, 0x03}, {0x3DB6, 0x1D, 0x0D}, {0x3DB8, 0x99, 0x89}, {0x3DBA, 0xA1, 0x91}, {0x3DBC, 0x14, 0x04}, {0x3DBE, 0x1E, 0x0E}, {0x3DC0, 0x9A, 0x8A}, {0x3DC2, 0xA2, 0x92}, {0x3DC4, 0x64, 0x66}, {0x3DC6, 0x6E, 0x70}, {0x3DC8, 0x17, 0x07}, {0x3DCA, 0x26, 0x16}, {0x3DCC, 0x9D, 0x8D}, {0x3DCE, 0xAC, 0x9C}, {0x3DD0, 0x65, 0x67}, {0x3DD2, 0x6F, 0x71}, {0x3DD4, 0x18, 0x08}, {0x3DD6, 0x27, 0x17}, {0x3DD8, 0x9E, 0x8E}, {0x3DDA, 0xAD, 0x9D}, {0x3DDC, 0x66, 0x68}, {0x3DDE, 0x70, 0x72}, {0x3DE0, 0x19, 0x09}, {0x3DE2, 0x28, 0x18}, {0x3DE4, 0x9F, 0x8F}, {0x3DE6, 0xAE, 0x9E}
}};

float Diz252_Temperature(int raw) {
  if (raw == 0) return 0.0f;
  return 246.312f - 0.304f * static_cast<float>(raw);
}

Window_Sensor_Exposure Window_Sensor_Exposure_Of(int64_t exposure_us, float line_us, int64_t frame_us, int64_t rows,
                                                 int blank_lines, int min_shutter) {
  constexpr int64_t kMaxFrameLength = 0xFFFFF;
  // Whole lines left once the fixed offset is taken off. With 20 us lines, 10000 us gives 9986.27
  // / 20, cut to 499 lines.
  const int64_t lines = Trunc64((static_cast<float>(exposure_us) - kWindowSensorShutterOffsetUs) / line_us);
  Window_Sensor_Exposure e;
  // Beyond one frame the frame grows with the exposure: 100000 us at 20 us a line is 4999 lines,
  // so with min_shutter 10 the frame is 5009 rows and the shutter sits at row 10.
  if (exposure_us > frame_us) {
    e.lVMAX = lines + min_shutter;
    e.lSHS = min_shutter;
  } else {
    e.lVMAX = rows + blank_lines;
    // The shutter counts from the frame's start, so a longer exposure means a smaller value: 499
    // lines in a frame of 1038 rows give 539. Zero lines still leave one row of exposure.
    e.lSHS = lines == 0 ? e.lVMAX - 1 : e.lVMAX - lines;
  }
  // The frame length must fit 20 bits, which caps the stretched frame at 1048575 rows; with 20 us
  // lines that is about 21 seconds.
  e.lVMAX = std::min(e.lVMAX, kMaxFrameLength);
  return e;
}

void Write_Window_Sensor_Start(CCameraFX3& camera, int x, int y) {
  Register_Hold hold(camera, kWindowSensorHold);
  Write_Sensor_Bytes(camera, 0x3310, static_cast<uint32_t>(x), 2);
  Write_Sensor_Bytes(camera, 0x3312, static_cast<uint32_t>(y), 2);
}

// The result is taken before the hold object is destroyed, so it reports the gain write and not
// the release of the hold.
bool Write_Window_Sensor_Gain(CCameraFX3& camera, int gain) {
  Register_Hold hold(camera, kWindowSensorHold);
  return Write_Sensor_Bytes(camera, 0x3204, static_cast<uint32_t>(gain), 2);
}

// Takes no hold itself. The DIZ252's SetExp already has 0x3008 set around this call, together with
// the other exposure registers.
bool Write_Window_Sensor_Shutter(CCameraFX3& camera, uint32_t shutter) {
  return Write_Sensor_Bytes(camera, 0x308D, shutter, 3);
}

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = Ktr::kWindowSensorHold;
constexpr uint16_t kStandby = 0x3000;
// Rows the frame adds to the readout rows.
constexpr int kFrameBlankLines = 38;
// In rows; the shutter position used when the frame is stretched beyond its normal length.
constexpr int kMinShutter = 10;
// An exposure this much longer than a frame takes the sensor's long-exposure settings.
constexpr int64_t kLongSettingsBeyondUs = 100000;

}  // namespace

CCameraS252MC::CCameraS252MC() : CCameraLatchedFpga<CCameraBase>(Ktr::kDiz252Model) { iLinkRate = 43272; }

// Bit 0x10 marks the stopped state and bits 0xC0 long-exposure mode: 0x21 becomes 0x31 when
// stopped and 0xE1 in long mode. It reads bLongExpMode, so the flag must be updated before the
// value is written.
uint8_t CCameraS252MC::RunState(bool running) const {
  if (bLongExpMode) return running ? 0xE1 : 0xF1;
  return running ? 0x21 : 0x31;
}

// Fails only when the camera is not open; the results of the register writes are not checked. The
// worker bodies and buffers are set up before the hardware is touched. SetExp comes last because
// it works from usHMAX and iFclk, which need their final values by then.
bool CCameraS252MC::InitCamera() {
  if (!IsOpened()) return false;
  thrWorking.SetFunc(WorkerBody());
  thrTrigger.SetFunc(TriggerBody());
  InitBuffers();
  SetHPCStates(true);
  GetFPGAVersion(&usFPGAVersion, abyFPGADate);
  StartSensor();
  WriteFPGAReg(0, 0x30);
  WriteFPGAReg(10, 1);
  {
    // The inner block ends the latch before the vendor command below is sent.
    Ktr::Fpga_Latch latch(*this);
    Ktr::Write_FPGA_Bytes(*this, 2, 0, 2);
    Ktr::Write_FPGA_Bytes(*this, 6, 11, 2);
    Ktr::Write_FPGA_Bytes(*this, 12, 0x80808080u, 4);
  }
  SendVendorCmd(0xAF);
  SetGamma(iGamma);
  SetWB(iWB_R, iWB_B, bAutoWB);
  SetOffset(iOffset);
  if (bAutoBandwidth) iBandwidthPerc = 80;
  InitCMOSClk();
  SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
  SetGain(iGain, bAutoGain);
  SetExp(lExpTimeUs, bAutoExp);
  return true;
}

// Runs the long start-up list first, then the output settings, which start with 0x300C and 0x3016
// at their normal-readout value of 1. The FPGA's register 0 is cleared 20 ms before the last
// sensor write; InitCamera gives it 0x30 afterwards.
void CCameraS252MC::StartSensor() {
  Ktr::Write_Sensor_List(*this, Ktr::kDiz252StartupList);
  const Ktr::Register_Entry output[] = {{0x3005, 0x10}, {0x300C, 0x01}, {0x300D, 0x00}, {0x3016, 0x01},
                                        {0x301C, 0x10}, {0x3089, 0x10}, {0x308A, 0x02}, {0x308B, 0x10},
                                        {0x308C, 0x02}, {0x3300, 0x03}, {0x300B, 0x00}};
  Ktr::Write_Sensor_List(*this, output);
  WriteFPGAReg(0, 0);
  SleepMs(20);
  WriteSensorReg8(0x300A, 0x01);
}

bool CCameraS252MC::SetResolution(int width, int height, int bin, int image_type) {
  if (!ResolutionAllowed(width, height, bin, image_type)) return false;
  const bool wide = image_type == 3 || image_type == 4;
  // The order inside matters. The size and bin are stored first because the window rows and
  // columns come from them. SetOutput16Bits precedes Cam_SetResolution, which picks its table by
  // b16BitOutput. SetFPSPerc follows it, once iMinHMAX is known, and SetExp needs the final row
  // count.
  RestartingWhenResized(ReadoutBytes(width, height, bin, wide), [&] {
    iRoiHeight = height;
    iRoiWidth = width;
    iOutputMode = image_type;
    iBin = bin;
    // Each resize centres the window in sensor pixels: width 1000 at bin 2 covers 2000 of 2064
    // columns and starts at 32. A caller that wants to keep its old start must set it again, as
    // SetHighSpeedMode does.
    iStartX = (iMaxWidth - width * bin) / 2;
    iStartY = (iMaxHeight - height * bin) / 2;
    SetStartPos(iStartX, iStartY);
    SetOutput16Bits(wide);
    Cam_SetResolution();
    SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
    SetExp(lExpTimeUs, bAutoExp);
  });
  return true;
}

// Rounds down to a multiple of 4 columns and 2 rows, so (519, 301) becomes (516, 300). Even steps
// on both axes keep a 2 x 2 colour pattern in the same phase.
void CCameraS252MC::AlignStart(int& x, int& y) {
  x -= x % 4;
  y -= y % 2;
}

void CCameraS252MC::ProgramWindowStart() { Ktr::Write_Window_Sensor_Start(*this, iStartX, iStartY); }

bool CCameraS252MC::Cam_SetResolution() {
  const int rows = WindowRows(), columns = WindowColumns();
  DbgPrint("Cam_SetResolution", "SetResolution! start pos x:%d y:%d iHeight:%d iWidth:%d \n", iStartX, iStartY,
           rows, columns);
  // The latch spans the whole function, while the sensor's hold ends with the inner block, so the
  // sensor's new window is complete before the FPGA gets the matching size.
  Ktr::Fpga_Latch latch(*this);
  {
    Ktr::Register_Hold hold(*this, kHold);
    const bool high_speed = HighSpeed8Bit();
    iMinHMAX = Record.Modes[high_speed ? 1 : 0].iMinHMAX;
    for (const Ktr::Diz252_Mode_Entry& e : Ktr::kDiz252ReadoutTable)
      WriteSensorReg8(e.usRegister, high_speed ? e.byHighSpeed : e.byNormal);
    Ktr::Write_Sensor_Bytes(*this, 0x3316, static_cast<uint32_t>(rows), 2);
    Ktr::Write_Sensor_Bytes(*this, 0x3314, static_cast<uint32_t>(columns), 2);
  }
  Ktr::Write_FPGA_Bytes(*this, 8, static_cast<uint32_t>(rows), 2);
  Ktr::Write_FPGA_Bytes(*this, 4, static_cast<uint32_t>(columns), 2);
  return true;
}

void CCameraS252MC::SetOutput16Bits(bool on) {
  b16BitOutput = on;
  // The same test as HighSpeed8Bit, made after b16BitOutput is stored. Register 10 then has three
  // cases: 0x11 for 16-bit output, 0x00 for fast 8-bit and 0x01 for normal 8-bit.
  const bool eight_bit_fast = bHighSpeed && !on;
  WriteSensorReg8(0x3016, eight_bit_fast ? 2 : 1);
  WriteSensorReg8(0x300C, eight_bit_fast ? 2 : 1);
  WriteFPGAReg(10, on ? 0x11 : eight_bit_fast ? 0x00 : 0x01);
  iLinkRate = bUSB3Host ? 380000 : 43272;
}

bool CCameraS252MC::SetHighSpeedMode(bool on) {
  bHighSpeed = on;
  // With 16-bit output the fast table is not used whatever the flag says, so nothing needs
  // reprogramming; the stored flag counts at the next SetResolution with 8-bit output.
  if ((bHardwareBin && iBin == 3) || b16BitOutput) return true;
  const bool was_capturing = IsCapturing();
  StopCapture();
  // Saved because SetResolution centres the window; SetStartPos below puts the old start back
  // before the capture resumes.
  const int x = iStartX, y = iStartY;
  SetResolution(iRoiWidth, iRoiHeight, iBin, iOutputMode);
  SetOffset(iOffset);
  SetStartPos(x, y);
  return was_capturing ? StartCapture(false) : true;
}

// The sensor leaves standby and gets 10 ms before the FPGA runs. StopSensorStreaming goes the
// other way round, so the FPGA is stopped before its source goes quiet.
void CCameraS252MC::StartSensorStreaming() {
  WriteSensorReg8(kStandby, 0);
  SleepMs(10);
  WriteFPGAReg(0, RunState(true));
}

void CCameraS252MC::StopSensorStreaming() {
  WriteFPGAReg(0, RunState(false));
  WriteSensorReg8(kStandby, 1);
}

void CCameraS252MC::CalcMaxFPS() {
  // Avoids a division by zero and keeps the previous figures until SetExp has worked out a frame
  // time. A frame of 20000 us gives 50 frames a second.
  if (iFrameTimeUs <= 0) return;
  fMaxFPS = 1000000.0f / static_cast<float>(iFrameTimeUs);
  fMaxDataRate = static_cast<float>(CalcFrameSize()) * fMaxFPS / 1000000.0f;
  DbgPrint("CalcMaxFPS", "calc fps: clk:%d data:%2.1f fps:%2.1f framelen:%dms  pkg:%d \n", iFclk,
           static_cast<double>(fMaxDataRate), static_cast<double>(fMaxFPS), iFrameTimeUs / 1000,
           static_cast<int>(usHMAX));
}

bool CCameraS252MC::SetExp(int64_t exposure_us, bool auto_exp) {
  const int64_t N = WindowRows();
  bAutoExp = auto_exp;
  const int64_t t = std::clamp<int64_t>(exposure_us, Record.Ranges.iExpMin, Record.Ranges.iExpMax);
  lExpTimeUs = t;
  // Register 0 is written only when the mode changes, and after the flag is set, since RunState
  // reads it.
  if (t >= Record.lLongExpFromUs) {
    if (!bLongExpMode) {
      bLongExpMode = true;
      // A stopped FPGA stays stopped.
      WriteFPGAReg(0, RunState(IsCapturing()));
      DbgPrint("SetExp", "-----Enter long exp mode\n");
    }
  } else if (bLongExpMode) {
    DbgPrint("SetExp", "-----Exit long exp mode\n");
    bLongExpMode = false;
    WriteFPGAReg(0, RunState(IsCapturing()));
  }
  // Line time in microseconds: usHMAX 1440 at a clock of 37125 gives 38.79. A window of 1544 rows
  // then takes 1582 lines, or 61376 us with the shutter offset.
  const float L = static_cast<float>(usHMAX) * 1000.0f / static_cast<float>(iFclk);
  iFrameTimeUs = Ktr::Trunc32(static_cast<float>(N + kFrameBlankLines) * L + Ktr::kWindowSensorShutterOffsetUs);
  CalcMaxFPS();
  const Ktr::Window_Sensor_Exposure e =
      Ktr::Window_Sensor_Exposure_Of(t, L, iFrameTimeUs, N, kFrameBlankLines, kMinShutter);
  const int64_t vmax = e.lVMAX, shs = e.lSHS;
  // Exposed lines less one. With those figures 10000 us is 257 lines, so the shutter is 1582 - 257
  // = 1325 and this becomes 256.
  iExpReg = static_cast<int>(vmax - shs - 1);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(vmax),
           static_cast<unsigned>(shs), static_cast<double>(L), iFrameTimeUs, bLongExpMode ? 1 : 0,
           static_cast<int>(t));
  // The hold is set by hand here so that the result of its release can be returned. A return added
  // before the last line would leave the hold set.
  WriteSensorReg8(kHold, 1);
  {
    Ktr::Fpga_Latch latch(*this);
    Ktr::Write_FPGA_Bytes(*this, 16, static_cast<uint32_t>(vmax), 3);
  }
  // With the 61376 us frame above, these settings apply beyond 161376 us.
  if (t > int64_t{iFrameTimeUs} + kLongSettingsBeyondUs) {
    WriteSensorReg8(0x309C, 0x2C);
    WriteSensorReg8(0x40B3, 0xFF);
    const uint32_t M = static_cast<uint32_t>(N + 79);
    // Keeps the value within 12 bits and stops the subtraction going below zero: a frame of 4000
    // rows gives 3960, one of 25790 gives 4095.
    const uint32_t V = vmax >= 40 && vmax <= 4135 ? static_cast<uint32_t>(vmax - 40) : 4095u;
    Ktr::Write_Sensor_Bytes(*this, 0x40B5, M, 2);
    Ktr::Write_Sensor_Bytes(*this, 0x40B8, V, 2);
    Ktr::Write_Sensor_Bytes(*this, 0x40BA, M, 2);
    Ktr::Write_Sensor_Bytes(*this, 0x40BC, V, 2);
    // Switched on after the values it goes with. The other branch clears only this register and
    // leaves the rest at their last values.
    WriteSensorReg8(0x3024, 1);
  } else {
    WriteSensorReg8(0x3024, 0);
  }
  WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shs));
  return WriteSensorReg8(kHold, 0);
}

// The frame length is unused here because SetExp has already written it to the FPGA.
bool CCameraS252MC::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  return Ktr::Write_Window_Sensor_Shutter(*this, shutter);
}

bool CCameraS252MC::WriteGain(int gain) { return Ktr::Write_Window_Sensor_Gain(*this, gain); }

// The offset is split over two registers, high byte first, under one hold so that the halves
// belong together: 240 goes out as 0x00 and 0xF0.
bool CCameraS252MC::WriteOffset(int offset) {
  Ktr::Register_Hold hold(*this, kHold);
  WriteSensorReg8(0x3255, static_cast<uint16_t>((offset >> 8) & 0xFF));
  return WriteSensorReg8(0x3254, static_cast<uint16_t>(offset & 0xFF));
}

// 0x301D is raised around the two reads and lowered again within the same hold. Only the low two
// bits of the high byte count: 0x02 and 0xF8 make 760, about 15.3 degrees. Both bytes start at 0,
// which converts to 0.0.
float CCameraS252MC::GetSensorTempInside() {
  uint8_t low = 0, high = 0;
  {
    Ktr::Register_Hold hold(*this, kHold);
    WriteSensorReg8(0x301D, 1);
    ReadSensorReg8(0x301E, &low);
    ReadSensorReg8(0x301F, &high);
    WriteSensorReg8(0x301D, 0);
  }
  fTemperature = Ktr::Diz252_Temperature((high & 0x03) * 256 + low);
  return fTemperature;
}
