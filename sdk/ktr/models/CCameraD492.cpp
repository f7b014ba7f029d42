// The D492 models (sold as DOD294MM): their records, the start-up and readout lists of the
// whole and the 2 x 2 readout, and their own programming on the DOD294 sensor family's.

#include "sdk/ktr/models/CCameraD492.h"

#include <algorithm>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Ktr {

namespace {

// The general USB3 record comes first and the D492 figures are laid over it, so a field not set
// here keeps the general value.
constexpr Model_Record d492(const char* class_name, int product_id, const char* name, const char* key, bool pro) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, pro, false);
  s.iMaxWidth = 8288;
  s.iMaxHeight = 5644;
  s.dPixelSizeUm = 2.315;
  s.iADCBitDepth = 12;
  s.fElecPerADU = 3.99f;
  s.Ranges.iGainMax = 570;
  s.Ranges.iOffsetMax = 80;
  s.Ranges.iOffsetDefault = 8;
  s.iOffset = 8;
  s.iBandwidthUSB3 = 80;
  s.iAutoMaxGain = 285;
  s.aiGainOffsetRef = {2, 6, 390, 30};
  // The same 752 stands in the first mode below and in ProgramReadoutMode as the normal whole
  // readout's iMinHMAX; change them together.
  s.usHMAX = 752;
  s.iTempSource = 1;
  s.iLinkRateUSB3 = 396000;
  // The whole readout's normal and high-speed variants (172 blank rows) and the 2 x 2 readout
  // (18 blank rows).
  s.Modes = {{{752, 172, 4, 48}, {600, 172, 4, 48}, {852, 18, 2, 48}}};
  s.bStoresHardwareBin = true;
  // The sensor bins 2 x 2 itself with a hardware bin at bin 2 or 4; the frames are grey.
  s.eBinRule = Bin_Rule::kHardware2;
  s.bMonoAsGrey = true;
  // Every transfer not whole logs both lengths, a short one its lengths again; the long
  // exposure's lines give the exposure in ms.
  s.Worker.bFailedXferLine = true;
  s.Worker.bLengthLine = true;
  s.Worker.bLongExpLogMs = true;
  return s;
}

// A list of N rows of which the maker's data gives the first, the last and some whose place
// it does not say: those follow the first in the order given, and every row between them and
// the last is marked unknown.
template <size_t N, size_t Head, size_t Placeless, size_t Tail>
constexpr std::array<Register_Entry, N> partly_known(const std::array<Register_Entry, Head>& head,
                                                     const std::array<Register_Entry, Placeless>& placeless,
                                                     const std::array<Register_Entry, Tail>& tail) {
  // Without this check, N - Tail could lie below the rows already filled and the tail would run
  // past the end of the list.
  static_assert(Head + Placeless + Tail <= N);
  std::array<Register_Entry, N> list{};
  size_t i = 0;
  for (const Register_Entry& e : head) list[i++] = e;
  for (const Register_Entry& e : placeless) list[i++] = e;
  while (i < N - Tail) list[i++] = Unknown_Entry(0);
  // The filling stopped at N - Tail, so the tail ends exactly on the last row. For the 192-row
  // list that means 18 + 13 given rows, 157 unknown ones in rows 31 to 187, and the tail in rows
  // 188 to 191.
  for (const Register_Entry& e : tail) list[i++] = e;
  return list;
}

// Both start-up lists begin so; their only sleep is the third entry.
constexpr std::array<Register_Entry, 18> kStartupHead = {{
    {0x3033, 0x10}, {0x303C, 0x02}, {kSleepRegister, 20}, {0x3111, 0x00}, {0x31E8, 0xF0}, {0x31E9, 0x00},
    {0x3122, 0x02}, {0x3129, 0x90}, {0x312A, 0x02}, {0x311F, 0x00}, {0x3123, 0x01}, {0x3124, 0x00},
    {0x3125, 0x01}, {0x3127, 0x02}, {0x312D, 0x02}, {0x3AC4, 0x01}, {0x3000, 0x12}, {0x310B, 0x00},
}};

}  // namespace

// The order counts: the constructors at the end of the file take entry 0 for the plain model and
// entry 1 for the Pro.
const std::array<Model_Record, 2> kD492Models = {
    d492("CCameraD492MM", 0x294A, "KTR DOD294MM", "DOD294MM", false),
    d492("CCameraD492MM_Pro", 0x294E, "KTR DOD294MM Pro", "DOD294MM-Pro", true),
};

// Goes out in StartSensor and again whenever ProgramReadoutMode selects a whole readout.
const std::array<Register_Entry, 192> kD492FullStartupList = partly_known<192>(
    kStartupHead,
    std::array<Register_Entry, 13>{{{0x3004, 0x1C}, {0x3007, 0xA7}, {0x357F, 0x0C}, {0x3580, 0x0A}, {0x35E5, 0x9A},
                                    {0x3084, 0x00}, {0x3085, 0x00}, {0x3086, 0x00}, {0x3087, 0x00}, {0x3A54, 0x00},
                                    {0x3A55, 0x1E}, {0x3A43, 0x00}, {0x303C, 0x01}}},
    std::array<Register_Entry, 4>{{{0x3DF8, 0x10}, {0x3EF8, 0x10}, {0x3EFA, 0x00}, {0x3EFC, 0x10}}});

// Registers 0x3130 and 0x3132 hold only starting values here: in SetResolution, Cam_SetResolution
// follows and writes them from the height read out.
const std::array<Register_Entry, 267> kD492BinnedStartupList = partly_known<267>(
    kStartupHead,
    std::array<Register_Entry, 16>{{{0x302C, 0x05}, {0x302D, 0x00}, {0x30E2, 0x00}, {0x3017, 0xA3}, {0x3084, 0x60},
                                    {0x3085, 0x09}, {0x3086, 0x60}, {0x3087, 0x09}, {0x312F, 0x10}, {0x3130, 0x18},
                                    {0x3131, 0x0B}, {0x3132, 0x08}, {0x3133, 0x0B}, {0x3A54, 0x60}, {0x3A55, 0x10},
                                    {0x3A43, 0x01}}},
    std::array<Register_Entry, 4>{{{0x3EF6, 0x24}, {0x3EF8, 0x0C}, {0x3EFA, 0x24}, {0x3EFC, 0x0C}}});

// Index 0 is the normal speed, index 1 the high speed. Both lists name the same 23 registers, so
// either one fully replaces the other's values; a register added to one belongs in both.
const std::array<std::array<Register_Entry, 23>, 2> kD492FullModeLists = {{
    {{
        {0x3005, 0x06}, {0x3C08, 0x3F}, {0x3C0C, 0x1B}, {0x3734, 0x4A}, {0x3736, 0x57}, {0x3738, 0x4D},
        {0x3047, 0x02}, {0x304F, 0x2A}, {0x3052, 0xEE}, {0x3352, 0x50}, {0x3356, 0x4F}, {0x3066, 0x64},
        {0x3068, 0x1A}, {0x366A, 0x04}, {0x366B, 0x04}, {0x366C, 0x00}, {0x366D, 0x00}, {0x3671, 0x05},
        {0x367E, 0xFF}, {0x367F, 0x06}, {0x3581, 0x08}, {0x3583, 0x72}, {0x3688, 0x05}
    }},
    {{
        {0x3005, 0x01}, {0x3C08, 0x49}, {0x3C0C, 0x0D}, {0x3734, 0x36}, {0x3736, 0x43}, {0x3738, 0x39},
        {0x3047, 0x01}, {0x304F, 0x24}, {0x3052, 0xE8}, {0x3352, 0x4B}, {0x3356, 0x4A}, {0x3066, 0x00},
        {0x3068, 0x44}, {0x366A, 0x1A}, {0x366B, 0x16}, {0x366C, 0x10}, {0x366D, 0x09}, {0x3671, 0x00},
        {0x367E, 0x00}, {0x367F, 0x07}, {0x3581, 0x0A}, {0x3583, 0x75}, {0x3688, 0x00}
    }},
}};

// Index 0 is the normal speed, index 1 the high speed with 8-bit output. The 31 registers are the
// same in both, and only 0x3005, 0x3068, 0x357F, 0x3580, 0x3581 and 0x3583 differ in value.
const std::array<std::array<Register_Entry, 31>, 2> kD492BinnedModeLists = {{
    {{
        {0x3004, 0x00}, {0x3005, 0x0B}, {0x3006, 0x00}, {0x3007, 0xA0}, {0x3030, 0x77}, {0x3068, 0x44},
        {0x3069, 0x00}, {0x3080, 0x00}, {0x3081, 0x01}, {0x30A8, 0x02}, {0x357F, 0x0A}, {0x3580, 0x09},
        {0x3581, 0x07}, {0x3583, 0x51}, {0x3846, 0x00}, {0x3847, 0x00}, {0x384A, 0x00}, {0x384B, 0x00},
        {0x3E7E, 0x00}, {0x3E7F, 0x08}, {0x3ED0, 0x80}, {0x3ED1, 0x10}, {0x3052, 0xE8}, {0x3066, 0x00},
        {0x3352, 0x4B}, {0x3356, 0x4A}, {0x3688, 0x00}, {0x3736, 0x43}, {0x3738, 0x39}, {0x3C08, 0x49},
        {0x3C0C, 0x0D}
    }},
    {{
        {0x3004, 0x00}, {0x3005, 0x06}, {0x3006, 0x00}, {0x3007, 0xA0}, {0x3030, 0x77}, {0x3068, 0x1A},
        {0x3069, 0x00}, {0x3080, 0x00}, {0x3081, 0x01}, {0x30A8, 0x02}, {0x357F, 0x0C}, {0x3580, 0x0A},
        {0x3581, 0x08}, {0x3583, 0x72}, {0x3846, 0x00}, {0x3847, 0x00}, {0x384A, 0x00}, {0x384B, 0x00},
        {0x3E7E, 0x00}, {0x3E7F, 0x08}, {0x3ED0, 0x80}, {0x3ED1, 0x10}, {0x3052, 0xE8}, {0x3066, 0x00},
        {0x3352, 0x4B}, {0x3356, 0x4A}, {0x3688, 0x00}, {0x3736, 0x43}, {0x3738, 0x39}, {0x3C08, 0x49},
        {0x3C0C, 0x0D}
    }},
}};

}  // namespace Ktr

namespace {

constexpr uint16_t kStandby = 0x3000;
constexpr uint16_t kHold = 0x302B;

constexpr Ktr::Dod294_Long_Exposure kMonoLongExposure = {{100, 0}, 10, 350, 80};

}  // namespace

template <typename Base>
CCameraD492<Base>::CCameraD492(const Ktr::Model_Record& record) : CCameraDod294Sensor<Base>(record) {
  // A hot pixel of the 2 x 2 readout lands three rows below half its place, at even and odd
  // rows alike: (column, row) offsets for even and odd positions. Bin 3 has none.
  constexpr int8_t kOffsets[3][4] = {{0, 3, 0, 2}, {0, 0, 0, 0}, {0, 3, 0, 2}};
  // The table has a stride of 16 per bin, so the fours land at 32, 48 and 64; the other entries of
  // each bin stay as they were.
  for (int bin = 2; bin <= 4; ++bin) std::copy_n(kOffsets[bin - 2], 4, this->pBinOffsets.get() + bin * 16);
}

template <typename Base>
void CCameraD492<Base>::StartSensor() {
  this->WriteSensorReg8(0x3033, 0x10);
  this->WriteSensorReg8(0x303C, 0x02);
  // For an odd bin this only sets the flag; for an even one whose size passes the checks it also
  // programs the readout. The full list is written after it so that its values are the ones that
  // stand.
  SetHardwareBin(true);
  this->WriteRegisterList(Ktr::kD492FullStartupList);
}

template <typename Base>
void CCameraD492<Base>::ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) {
  // The hold lasts until the method returns, so both lists of the chosen readout are written
  // within it.
  Ktr::Register_Hold hold(*this, kHold);
  if (mode == Ktr::Readout_Mode::kHardwareBin) {
    // 16-bit output rules out the fast 2 x 2 variant, even while bHighSpeed is set.
    const bool fast = this->bHighSpeed && !output_16bit;
    this->iMinHMAX = fast ? 729 : 852;
    // The start-up list has to go first: it puts 0xA3 into 0x3007, and the mode list then replaces
    // that with 0xA0.
    this->WriteRegisterList(Ktr::kD492BinnedStartupList);
    this->WriteRegisterList(Ktr::kD492BinnedModeLists[fast ? 1 : 0]);
  } else {
    const bool fast = mode == Ktr::Readout_Mode::kHighSpeed;
    this->iMinHMAX = fast ? 600 : 752;
    // The start-up list is needed on a mere change of readout too, because the 2 x 2 lists alter
    // registers the full mode lists leave alone, such as 0x3004: 0x00 there, 0x1C here.
    this->WriteRegisterList(Ktr::kD492FullStartupList);
    this->WriteRegisterList(Ktr::kD492FullModeLists[fast ? 1 : 0]);
  }
}

template <typename Base>
bool CCameraD492<Base>::InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) {
  // Image types 3 and 4 are the 16-bit ones; SetResolution counts two bytes a pixel for the same
  // two.
  ProgramReadoutMode(this->ModeOf(hardware_bin, bin, high_speed), image_type == 3 || image_type == 4);
  // The start-up lists put 0x12 into this register, so the 1 has to be written after them.
  this->WriteSensorReg8(kStandby, 1);
  return true;
}

// In the 2 x 2 readout, pixel mode 0 is used only for high speed with 8-bit output. In the whole
// readout it is the other way round: mode 1 is used only for normal speed with 8-bit output. The
// link rate is worked out last, after the new depth is stored.
template <typename Base>
void CCameraD492<Base>::SetOutput16Bits(bool on) {
  this->b16BitOutput = on;
  if (this->BinnedReadout()) {
    if (this->bHighSpeed && !on)
      this->SetFPGAPixelMode(0, false);
    else
      this->SetFPGAPixelMode(1, on);
  } else if (this->bHighSpeed || on) {
    this->SetFPGAPixelMode(0, on);
  } else {
    this->SetFPGAPixelMode(1, false);
  }
  this->iLinkRate = this->LinkRate();
}

template <typename Base>
bool CCameraD492<Base>::SetResolution(int width, int height, int bin, int image_type) {
  if (!this->ResolutionAllowed(width, height, bin, image_type)) return false;
  // A new bin or image type picks the readout by the bin: the 2 x 2 one for even bins.
  const bool change = bin != this->iBin || image_type != this->iOutputMode;
  const bool hardware_bin = change ? bin % 2 == 0 : this->bHardwareBin;
  // The factor comes from the requested bin, not the stored one, since iBin is updated only inside
  // the restart below.
  const int f = Ktr::Bin_Factors_Of(this->Record.eBinRule, bin, hardware_bin, false).iRead;
  // Starting from a 64-bit width keeps the product from overflowing an int on the way. At a factor
  // of 1, 8288 x 5644 pixels of 16 bits make 93554944 bytes.
  const int64_t frame = int64_t{width} * f * height * f * (image_type == 3 || image_type == 4 ? 2 : 1);
  this->RestartingWhenResized(static_cast<int>(frame), [&] {
    this->iRoiHeight = height;
    this->iRoiWidth = width;
    if (change) {
      this->bHardwareBin = hardware_bin;
      InitSensorMode(hardware_bin, bin, this->bHighSpeed, image_type);
    }
    // Bin and image type must be stored before the calls below, which take the readout from the
    // object's state and not from arguments.
    this->iBin = bin;
    this->iOutputMode = image_type;
    // Centres the window in sensor pixels: 4000 x 3000 at bin 1 starts at column 2144 and row
    // 1322.
    this->iStartX = (this->iMaxWidth - width * bin) / 2;
    this->iStartY = (this->iMaxHeight - height * bin) / 2;
    this->SetStartPos(this->iStartX, this->iStartY);
    SetOutput16Bits(image_type == 3 || image_type == 4);
    Cam_SetResolution();
    // Bandwidth, exposure and gain are sent again with their stored values, because the line time,
    // the shutter limits and the gain setting depend on the readout just chosen.
    this->SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
    this->SetExp(this->lExpTimeUs, this->bAutoExp);
    this->SetGain(this->iGain, this->bAutoGain);
  });
  return true;
}

template <typename Base>
bool CCameraD492<Base>::SetHardwareBin(bool on) {
  // Switching off is accepted but changes nothing; the flag is cleared only when SetResolution
  // picks an odd bin.
  if (!on) return true;
  if (this->iBin % 2 == 1) {
    this->bHardwareBin = true;
    return true;
  }
  // The binned area needs an even height and a width divisible by 8: at bin 2 a width of 1002
  // gives 2004 and is refused, with the flag left as it was.
  if ((this->iRoiHeight * this->iBin) % 2 != 0 || (this->iBin * this->iRoiWidth) % 8 != 0) return false;
  this->bHardwareBin = true;
  this->Reconfigure([this] { InitSensorMode(true, this->iBin, this->bHighSpeed, this->iOutputMode); });
  return true;
}

template <typename Base>
bool CCameraD492<Base>::SetHighSpeedMode(bool on) {
  this->bHighSpeed = on;
  // The 2 x 2 readout and 16-bit output take the flag at their next readout change.
  if (this->BinnedReadout() || this->b16BitOutput) return true;
  this->Reconfigure([this] { InitSensorMode(this->bHardwareBin, this->iBin, this->bHighSpeed, this->iOutputMode); });
  return true;
}

template <typename Base>
bool CCameraD492<Base>::SetWB(int, int, bool) {
  // Frames of these models are grey, so a white balance is accepted and ignored.
  return true;
}

template <typename Base>
void CCameraD492<Base>::ProgramWindowStart() {
  const int f = this->ReadoutFactor();
  const int R = f * this->iRoiHeight, W = f * this->iRoiWidth;
  const bool whole = !this->BinnedReadout();
  int S = 0, E = 0, P = 0, V = 0, shortest = 0;
  if (whole) {
    // The start snaps down to a step of 12 columns and the end rounds up to a multiple of 4. With
    // iStartX 100 and W 1000, S is 96 + 96 = 192 and E is 8432 - 7240 = 1192.
    S = 12 * (this->iStartX / 12) + 96;
    E = 8432 - 4 * ((8432 - W - S) / 4);
    P = this->iStartY / 4;
  } else {
    // iStartX and iStartY count unbinned sensor pixels, so the divisors are twice those of the
    // whole readout.
    S = 12 * (this->iStartX / 24) + 48;
    E = 3880 - 4 * ((3880 - S - W) / 4);
    P = this->iStartY / 8;
    // The cut grows as the window shrinks: 0 at 2822 rows, 205 at 2000. From 1410 rows down it
    // stays at 352.
    V = R > 1410 ? (2822 - R) / 4 : 352;
  }
  if (E - S <= 35) E = S + 36;
  const int span = E - S;
  // This figure serves only the log line below. A span of 8288 at normal speed gives 8288 / 4 + 86
  // = 2158, logged as 2158 * 5 / 18 = 599.
  if (whole)
    shortest = this->bHighSpeed ? (5 * span > 18239 ? 5 * span / 24 + 83 : 842) : (span > 4091 ? span / 4 + 86 : 1108);
  else
    shortest = this->bHighSpeed ? (span > 2579 ? span / 4 + 62 : 706) : 1730;
  DbgPrint("SetStartPos", "Crop V-Win Cut:%d, Pos:%d.\n", V, P);
  DbgPrint("SetStartPos", "Crop H-Trimming Start:%d, End:%d, HMAXmin:%d.\n", S, E, shortest * 5 / 18);
  if (whole) {
    this->SetFPGAHStart(48);
    this->SetFPGAVStart(4);
  }
  // V is worked out only for the 2 x 2 readout; the whole one passes -1 in its place.
  this->WriteWindow(S, E, P, whole ? 0x0B : 0x00, whole ? -1 : V);
  // The window may have changed the timing, so the frame time is refreshed before the exposure is
  // set again.
  this->CalcFrameTime();
  this->SetExp(this->lExpTimeUs, this->bAutoExp);
}

template <typename Base>
bool CCameraD492<Base>::Cam_SetResolution() {
  const int f = this->ReadoutFactor();
  const int R = f * this->iRoiHeight, W = f * this->iRoiWidth;
  const bool whole = !this->BinnedReadout();
  DbgPrint("Cam_SetResolution", "SetResolution! start pos x:%d y:%d iHeight:%d iWidth:%d\n", this->iStartX,
           this->iStartY, R, W);
  DbgPrint("Cam_SetResolution", "Crop Write_Vsize:%d, Y_Out_Size:%d.\n", R + 62, R + 46);
  {
    // The inner block ends the hold before the FPGA's sizes are written.
    Ktr::Register_Hold hold(*this, kHold);
    if (whole) {
      this->WriteSensorReg8(0x3035, 1);
      this->WriteSensorReg8(0x30DD, 1);
      this->WriteSensorReg8(0x30E2, 0x0B);
      // R must not exceed 5644, or the cast would turn a negative difference into a huge value.
      // The full height gives 0, 4000 rows give 411.
      Ktr::Write_Sensor_Bytes(*this, 0x30DE, static_cast<uint32_t>((5644 - R) / 4), 2);
    }
    // At the full 5644 rows this and the next write send 5706 and 5690.
    Ktr::Write_Sensor_Bytes(*this, 0x3130, static_cast<uint32_t>(R + 62), 2);
    Ktr::Write_Sensor_Bytes(*this, 0x3132, static_cast<uint32_t>(R + 46), 2);
  }
  if (!whole) {
    // The 2 x 2 readout sets its FPGA start here, while the whole one does so in
    // ProgramWindowStart.
    this->SetFPGAHStart(48);
    this->SetFPGAVStart(2);
  }
  this->SetFPGAHeight(R);
  this->SetFPGAWidth(W);
  return true;
}

// Worked out afresh from the current state on each call, so it must be asked again after a change
// of bin, size or line length. Its blank rows, 172 and 18, repeat those of the record's modes.
template <typename Base>
Ktr::Dod294_Readout CCameraD492<Base>::Readout() const {
  const bool binned = this->BinnedReadout();
  Ktr::Dod294_Readout r;
  r.iRows = this->ReadoutFactor() * this->iRoiHeight;
  // The 2 x 2 readout counts rows in pairs.
  r.fLineUs = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk) * (binned ? 0.5f : 1.0f);
  r.iFrameRows = r.iRows + (binned ? 18 : 172);
  r.fShutterScale = binned ? 0.5f : 1.0f;
  r.iMinShutter = binned ? 5 : 15;
  // A full frame gives 5644 + 196 = 5840 in the whole readout and (2822 + 66) / 2 = 1444 in the 2
  // x 2 one.
  r.iShortFrame = binned ? (r.iRows + 66) / 2 : r.iRows + 196;
  r.fLineShare = 1.0f;
  r.iMinLine = binned ? 852 : this->iMinHMAX;
  const int frame_rows = binned ? (r.iRows + 66) / 2 : r.iRows + 220;
  // Dividing as floats keeps the fraction. A line length of 752 with 5644 + 220 = 5864 rows gives
  // about 16.3 frames per second.
  r.fSensorFPS = 72000000.0f / (static_cast<float>(this->SensorLineLength()) * static_cast<float>(frame_rows));
  r.bFPSOfFrameTime = !binned;
  return r;
}

template <typename Base>
bool CCameraD492<Base>::WriteGain(int gain) {
  // The whole readout keeps the switch on.
  const bool binned = this->BinnedReadout();
  // The same gain can give another setting after a change of readout, as 390 or 270 is passed with
  // it; that is why SetResolution sends the gain again.
  this->WriteGainSetting(Ktr::Dod294_Gain_Of(gain, binned ? 390 : 270, binned));
  return true;
}

template <typename Base>
uint32_t CCameraD492<Base>::LongExposureValue(uint32_t vmax) const {
  if (!this->bLongExpMode) return 0x00FF;
  // Subtracting in 64 bits lets a small vmax go negative instead of wrapping. In the whole readout
  // 6000 gives 294, while 5000 gives -706 and so ends as 0xFFFE, the same value that caps large
  // results.
  const int64_t g = int64_t{vmax} - (this->BinnedReadout() ? 1466 : 5706);
  return g < 0 || g > 0xFFFE ? 0xFFFE : static_cast<uint32_t>(g);
}

template <typename Base>
const Ktr::Dod294_Long_Exposure& CCameraD492<Base>::LongExposureSteps() const {
  // Both readouts share these steps; the constant lives as long as the program, so the reference
  // stays valid.
  return kMonoLongExposure;
}

template <typename Base>
void CCameraD492<Base>::LongExposurePass() {
  this->SetFPGAReg0Bit6(true);
  this->SetFPGAReg0Bit7(true);
}

// The template's members are defined in this source, so other sources can link only against the
// bases named here; a further base needs its own line.
template class CCameraD492<CCameraBase>;
template class CCameraD492<CCameraCool>;

CCameraD492MM::CCameraD492MM() : CCameraD492<CCameraBase>(Ktr::kD492Models[0]) {}

CCameraD492MM_Pro::CCameraD492MM_Pro() : CCameraD492<CCameraCool>(Ktr::kD492Models[1]) {}

int64_t CCameraD492MM_Pro::TimedExposureUs(int64_t exposure_us) {
  if (!bLongExpMode) return exposure_us;
  // In long exposure mode the frame time replaces the requested exposure, with 10 ms added for the
  // whole readout: a frame time of 60000 gives 70000.
  return this->BinnedReadout() ? int64_t{iFrameTimeUs} : int64_t{iFrameTimeUs} + 10000;
}
