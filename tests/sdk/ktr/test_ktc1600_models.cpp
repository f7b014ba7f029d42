// The KTC1600 model classes as the simulated camera hears them, and the KTC183 ones beside them
// in one table of the eleven rows: each row's class and axes (buffer, colour, cooler), the
// start-up list's structure and what of it is sent, the four sensor sequences, the DDR test,
// FPGA register 0 by state, the readout modes, the window and its start, gain, pattern and
// white balance, the line length and the link's pacing, the long-exposure thresholds, the
// worker's transfers, held long exposure and DDR re-sends, the setters a stream start
// re-applies, and GetImage.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Checks.h"
#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/CImgProc.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/ktr/models/CCameraS1600.h"
#include "sdk/ktr/models/CCameraS183.h"
#include "support/Log_Capture.h"

namespace {

using Sim::SimKtrCamera;
using Bytes = std::vector<uint8_t>;
using Kind = SimKtrCamera::Frame_Injection::Kind;

// These ids double as the keys of with(), whose default branch takes kGT. An id with no case of
// its own would therefore be built as CCameraS1600GT without complaint.
constexpr uint16_t kMC = 0x1600, kMC_C = 0x1601, kMM = 0x1602, kMM_C = 0x1603, kMMPro = 0x1604, kMCPro = 0x1605,
                   kGT = 0x1606;

// A plain comparison value: tests put S16 beside the fixture's F, FRead and Nap entries to spell
// out a whole expected journal, order included.
Journal_Entry S16(int reg, int value) { return {Journal_Entry::Kind::sensor16, reg, value}; }

// The rows of `table` the camera hears: the known ones, as 16-bit writes and sleeps.
Journal heard_of(std::span<const Ktr::Register_Entry> table) {
  // Rows marked unknown are left out, so an expected run built here can be shorter than its table.
  // Sleep rows become naps that carry the row's value, because a delay between two writes is part
  // of what is compared.
  Journal j;
  for (const Ktr::Register_Entry& e : table) {
    if (!e.bKnown) continue;
    j.push_back(e.usRegister == Ktr::kSleepRegister ? Nap(e.usValue) : S16(e.usRegister, e.usValue));
  }
  return j;
}

// The value last written to 16-bit sensor register `reg` in `j`; -1 if none.
int s16_value(const Journal& j, int reg) {
  // Later writes overwrite earlier ones, so the result is what the register holds when the journal
  // ends. Register values are unsigned, so -1 cannot be mistaken for a written one.
  int value = -1;
  for (const Journal_Entry& e : j)
    if (e.kind == Journal_Entry::Kind::sensor16 && e.address == reg) value = e.value;
  return value;
}

// The values written to FPGA register 0 in `j`.
std::vector<int> register0_writes(const Journal& j) {
  // Order and duplicates are kept. A test can thus demand exactly one write, as with {0xA1}, or
  // look at the last one through back().
  std::vector<int> values;
  for (const Journal_Entry& e : j)
    if (e.kind == Journal_Entry::Kind::fpga && e.address == 0) values.push_back(e.value);
  return values;
}

class Ktr_Ktc1600_Test : public Ktr_Model_Family_Test {
 protected:
  // The camera of `product` as its class, made, opened and initialised; `f` gets it.
  template <typename F>
  void with(uint16_t product, F&& f) {
    // The choice is made at run time but f is compiled for each class listed, so a generic lambda
    // passed here may use only members that all seven classes have.
    switch (product) {
      case kMC: f(make<CCameraS1600MC>(product)); break;
      case kMC_C: f(make<CCameraS1600MC_C>(product)); break;
      case kMM: f(make<CCameraS1600MM>(product)); break;
      case kMM_C: f(make<CCameraS1600MM_C>(product)); break;
      case kMMPro: f(make<CCameraS1600MM_Pro>(product)); break;
      case kMCPro: f(make<CCameraS1600MC_Pro>(product)); break;
      default: f(make<CCameraS1600GT>(product)); break;
    }
  }
  // The KTC183 and KTC1600 cameras as their classes.
  template <typename F>
  void with_any(uint16_t product, F&& f) {
    // Ids outside the four KTC183 cases fall through to with(), so one lambda can serve all eleven
    // rows. It must then compile for the KTC183 classes as well.
    switch (product) {
      case 0x183A: f(make<CCameraS183MM>(product)); break;
      case 0x183B: f(make<CCameraS183MC>(product)); break;
      case 0x183C: f(make<CCameraS183GT>(product)); break;
      case 0x183E: f(make<CCameraS183MM_Pro>(product)); break;
      default: with(product, f); break;
    }
  }
  // Gives a test the camera through its base class when the exact type does not matter. The
  // pointer is used after with() has returned, which relies on the fixture owning the camera and
  // not the lambda.
  CCameraBase& made(uint16_t product) {
    CCameraBase* camera = nullptr;
    with(product, [&](auto& m) { camera = &m; });
    return *camera;
  }

  // A small window in `type`, streamed every `interval_ms`.
  CCameraBase& small(uint16_t product, int type = 0, unsigned int interval_ms = 10) {
    // The frame interval is set on the simulated device before the camera is made, so it is in
    // force before a stream can start. Tests that change other device properties, such as
    // usb3_link, follow the same order.
    plug(product).frame_interval_ms = interval_ms;
    CCameraBase& camera = made(product);
    camera.bRawOutput = true;
    EXPECT_TRUE(camera.SetResolution(kW, kH, 1, type));
    return camera;
  }
};

// One expected row of the model table. The thresholds are in microseconds, the unit SetExp takes,
// and cooler_kind is compared with iCoolerDACKind even on rows without a cooler.
struct Row {
  uint16_t product_id;
  const char* class_name;
  const char* model_name;
  const char* settings_name;
  bool ddr, colour, cooled;
  int cooler_kind;
  int64_t threshold_usb3, threshold_usb2;
};

// The buffered rows have the same threshold on both links. The unbuffered ones wait 2.5 times
// longer on USB 2: 2,500,000 against 1,000,000 for the KTC183, and 5,000,000 against 2,000,000 for
// the KTC1600.
const Row kRows[] = {
    {0x183A, "CCameraS183MM", "KTR KTC183MM", "KTC183MM", false, false, false, 0, 1000000, 2500000},
    {0x183B, "CCameraS183MC", "KTR KTC183MC", "KTC183MC", false, true, false, 0, 1000000, 2500000},
    {0x183C, "CCameraS183GT", "KTR KTC183GT", "KTC183GT", true, false, true, 1, 1000000, 1000000},
    {0x183E, "CCameraS183MM_Pro", "KTR KTC183MM Pro", "KTC183MM-Pro", true, false, true, 0, 1000000, 1000000},
    {kMC, "CCameraS1600MC", "KTR KTC1600MC", "KTC1600MC", false, true, false, 0, 2000000, 5000000},
    {kMC_C, "CCameraS1600MC_C", "KTR KTC1600MC-Cool", "KTC1600MC-C", false, true, true, 0, 2000000, 5000000},
    {kMM, "CCameraS1600MM", "KTR KTC1600MM", "KTC1600MM", false, false, false, 0, 2000000, 5000000},
    {kMM_C, "CCameraS1600MM_C", "KTR KTC1600MM-Cool", "KTC1600MM-C", false, false, true, 0, 2000000, 5000000},
    {kMMPro, "CCameraS1600MM_Pro", "KTR KTC1600MM Pro", "KTC1600MM-Pro", true, false, true, 0, 2000000, 2000000},
    {kMCPro, "CCameraS1600MC_Pro", "KTR KTC1600MC Pro", "KTC1600MC-Pro", true, true, true, 0, 2000000, 2000000},
    {kGT, "CCameraS1600GT", "KTR KTC1600GT", "KTC1600GT", true, false, true, 1, 2000000, 2000000},
};

// Runs in two passes. The first builds each row's class through the table and checks its
// constructed properties without a stream; the second opens each model on both links, since the
// threshold is known only after InitCamera.
TEST_F(Ktr_Ktc1600_Test, TheElevenRowsMakeTheirClassesOnTheirAxes) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.class_name);
    // Dropping the last hex digit leaves the family: 0x183A becomes 0x183, while 0x1600 to 0x1606
    // become 0x160.
    const bool ktc183 = row.product_id >> 4 == 0x183;
    std::unique_ptr<CCameraBase> camera = made_by_row(row.product_id, row.class_name, row.model_name, row.settings_name);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->iPID, row.product_id);
    EXPECT_EQ(camera->iVID, 0x03C3);
    // Cooling is a matter of class, not of a flag: a cooled model must derive from CCameraCool.
    // The HasCooler property below has to agree with that.
    EXPECT_EQ(dynamic_cast<CCameraCool*>(camera.get()) != nullptr, row.cooled);
    EXPECT_EQ(camera->bDDRBuffer, row.ddr);
    EXPECT_EQ(camera->bIsColor, row.colour);
    EXPECT_EQ(camera->iCoolerDACKind, row.cooler_kind);
    KTCCameraInfo info{};
    camera->GetCameraProperty(&info);
    EXPECT_EQ(info.MaxWidth, ktc183 ? 5496 : 4656);
    EXPECT_EQ(info.MaxHeight, ktc183 ? 3672 : 3520);
    EXPECT_DOUBLE_EQ(info.PixelSizeUm, ktc183 ? 2.4 : 3.8);
    EXPECT_EQ(info.BitDepth, 12);
    // The pattern depends on the family alone, so the mono rows report one too. Whether it means
    // anything is told by bIsColor.
    EXPECT_EQ(info.BayerPattern, ktc183 ? KTC_BAYER_RG : KTC_BAYER_GR);
    // The condition groups as (ktc183 && ddr) ? 0 : 1, so just the KTC183GT and KTC183MM Pro lack
    // the port. The buffered KTC1600 models keep theirs.
    EXPECT_EQ(info.HasST4Port, ktc183 && row.ddr ? 0 : 1);
    EXPECT_EQ(info.HasCooler, row.cooled ? 1 : 0);
    EXPECT_EQ(std::vector<int>(info.BinFactors, info.BinFactors + 5), (std::vector<int>{1, 2, 3, 4, 0}));
    expect_image_types(info, row.colour);
    // The table has 16 bytes per bin factor, indexed by the factor itself: bin 2 starts at byte
    // 32, bin 3 at 48 and bin 4 at 64. The first four of each are compared.
    const int8_t* offsets = camera->pBinOffsets.get();
    const std::vector<std::vector<int>> pixel_offsets =
        ktc183 ? std::vector<std::vector<int>>{{0, -2, -1, -3}, {0, 8, -3, 5}, {0, -2, -1, -3}}
               : std::vector<std::vector<int>>{{0, -2, 0, -2}, {0, -4, -2, -6}, {0, 2, 0, 2}};
    for (int bin = 2; bin <= 4; ++bin)
      EXPECT_EQ(std::vector<int>(offsets + 16 * bin, offsets + 16 * bin + 4), pixel_offsets[static_cast<size_t>(bin - 2)])
          << bin;
    // What follows holds for the KTC1600 rows only; the KTC183 rows are here for the axes they
    // share with them.
    if (ktc183) continue;
    EXPECT_FLOAT_EQ(camera->fElecPerADU, 4.96f);
    EXPECT_EQ(std::vector<int>(camera->aiGainOffsetRef, camera->aiGainOffsetRef + 4), (std::vector<int>{10, 21, 300, 50}));
    expect_ranges(*camera, {{KTC_GAIN, 0, 600, 0}, {KTC_EXPOSURE, 32, 2000000000, 10000}, {KTC_OFFSET, 0, 100, 10}});
    // Pattern adjustment and white balance exclude each other: mono models have the first, colour
    // models the second, because both are written to FPGA registers 13 and 14.
    EXPECT_EQ(camera->bHasPatternAdjust, !row.colour);
    EXPECT_FALSE(camera->bHasGamma);
    EXPECT_FALSE(camera->bHasOverCLK);
    EXPECT_FALSE(camera->bHasAntiDewHeater);
    EXPECT_TRUE(camera->bHasHardwareBin);
    EXPECT_TRUE(camera->bHasHighSpeed);
    EXPECT_TRUE(camera->bDarkBinSum);
    EXPECT_EQ(camera->iGain, 0);
    EXPECT_EQ(camera->iOffset, 10);
    if (row.colour) {
      EXPECT_EQ(camera->iWB_R, 52);
      EXPECT_EQ(camera->iWB_B, 95);
    }
    EXPECT_EQ(camera->iBandwidthPerc, 80);
    EXPECT_TRUE(camera->bAutoBandwidth);
    EXPECT_EQ(camera->iBandwidthUSB3, 100);
    EXPECT_EQ(camera->iAutoMaxGain, 300);
    EXPECT_EQ(camera->iAutoMaxExpMs, 30000);
    // Clock and line length belong together: a line lasts usHMAX * 1000 / iFclk microseconds. That
    // is 680000 / 37125 = 18.32 without the buffer and 367000 / 20000 = 18.35 with it, so the two
    // kinds read at nearly the same pace.
    EXPECT_EQ(camera->iFclk, row.ddr ? 20000 : 37125);
    EXPECT_EQ(camera->usHMAX, row.ddr ? 367 : 680);
    EXPECT_EQ(camera->iHeaterLevels, 1);
  }
  // The long-exposure thresholds, by link, as InitCamera leaves them.
  for (const Row& row : kRows) {
    for (const bool usb3 : {true, false}) {
      SCOPED_TRACE(testing::Message() << row.class_name << (usb3 ? " USB 3" : " USB 2"));
      plug(row.product_id).usb3_link = usb3;
      const int64_t threshold = usb3 ? row.threshold_usb3 : row.threshold_usb2;
      with_any(row.product_id, [&](auto& camera) {
        // One microsecond below the threshold comes first, to show the mode is still off; the
        // threshold itself must already switch it on, so the comparison in the driver is
        // inclusive.
        ASSERT_TRUE(camera.SetExp(threshold - 1, false));
        EXPECT_FALSE(camera.bLongExpMode);
        ASSERT_TRUE(camera.SetExp(threshold, false));
        EXPECT_TRUE(camera.bLongExpMode);
      });
    }
  }
}

// First pins the table's layout by index, then checks that InitCamera sends what the table says. A
// row inserted or removed shifts the indices below, so both halves need care when the list
// changes.
TEST_F(Ktr_Ktc1600_Test, TheStartUpListIsSentInPartInItsOrder) {
  const auto& t = Ktr::kS1600InitRegs;
  ASSERT_EQ(t.size(), 478u);
  EXPECT_FALSE(Ktr::Is_Complete(t));
  const std::vector<std::pair<int, int>> opening = {{10, 1}, {1, 44}, {2, 3}, {3, 2025}, {0, 3}};
  for (size_t i = 0; i < opening.size(); ++i) {
    EXPECT_TRUE(t[i].bKnown);
    EXPECT_EQ((std::pair<int, int>(t[i].usRegister, t[i].usValue)), opening[i]) << i;
  }
  // Registers 4 to 28, of which only 28 is known.
  for (size_t i = 5; i < 30; ++i) {
    // Index 5 holds register 4 and index 29 holds register 28, one register per row with no gaps.
    EXPECT_EQ(t[i].usRegister, 4 + i - 5) << i;
    EXPECT_EQ(t[i].bKnown, i == 29) << i;
  }
  EXPECT_EQ(t[29].usValue, 8);
  EXPECT_EQ((std::pair<int, int>(t[30].usRegister, t[30].usValue)), (std::pair(0, 0x53)));
  EXPECT_EQ((std::pair<int, int>(t[31].usRegister, t[31].usValue)), (std::pair(10, 0)));
  EXPECT_EQ((std::pair<int, int>(t[475].usRegister, t[475].usValue)), (std::pair(255, 0)));
  EXPECT_EQ((std::pair<int, int>(t[476].usRegister, t[476].usValue)), (std::pair(int{Ktr::kSleepRegister}, 10)));
  EXPECT_EQ((std::pair<int, int>(t[477].usRegister, t[477].usValue)), (std::pair(0, 0x173)));
  // The telling rows among registers 31 to 499, known and in ascending order.
  std::vector<std::pair<int, int>> middle;
  // Comparing the collected rows as one vector checks their values and order, and also that no
  // further row in this stretch is marked known.
  for (size_t i = 32; i < 475; ++i)
    if (t[i].bKnown) middle.emplace_back(t[i].usRegister, t[i].usValue);
  EXPECT_EQ(middle, (std::vector<std::pair<int, int>>{{48, 4094}, {82, 256}, {83, 256}, {84, 256}, {85, 256}, {87, 2},
                                                      {95, 7}, {96, 16}, {97, 2167}, {194, 0x4003}, {476, 34},
                                                      {477, 3555}}));
  // Each mode table is framed alike: register 0 is set to 0x73 at the start and to 0x173 at the
  // end, with register 255 cleared at index 73.
  for (const auto& table : Ktr::kS1600ModeTables) {
    EXPECT_FALSE(Ktr::Is_Complete(table));
    EXPECT_EQ((std::pair<int, int>(table.front().usRegister, table.front().usValue)), (std::pair(0, 0x73)));
    EXPECT_EQ((std::pair<int, int>(table[73].usRegister, table[73].usValue)), (std::pair(255, 0)));
    EXPECT_EQ((std::pair<int, int>(table.back().usRegister, table.back().usValue)), (std::pair(0, 0x173)));
  }

  // The known rows go out in order between the FPGA's pulse and its reset; the unknown never.
  const auto opened = [&](auto& camera, uint16_t product) {
      SCOPED_TRACE(product);
      // The camera arrives without InitCamera having run, so that its whole traffic falls inside
      // heard().
      const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
      Journal expected = {F(11, 0x80), Nap(20), F(11, 0)};
      const Journal list = heard_of(t);
      expected.insert(expected.end(), list.begin(), list.end());
      expected.insert(expected.end(), {F(0, 0), Nap(20)});
      const size_t at = find_run(j, expected);
      ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
      // Cutting the journal right behind the matched run lets the next check demand position 0, so
      // nothing may slip in between the reset and what follows it.
      const Journal rest(j.begin() + static_cast<std::ptrdiff_t>(at + expected.size()), j.end());
      // The DDR test: ready at the third read, after two pulses of register 24.
      const Journal ddr_test = {FRead(35), F(24, 0x80), Nap(20), FRead(35), F(24, 0x80), Nap(20), FRead(35)};
      // A model without the buffer must go straight to F(0, 0x31), with no read of register 35 in
      // between.
      const Journal stopped = product == kMMPro ? ddr_test : Journal{};
      Journal next = stopped;
      next.insert(next.end(), {F(0, 0x31), F(10, 0x01)});
      EXPECT_EQ(find_run(rest, next), 0u) << testing::PrintToString(rest);
      // The table's row count serves as the journal length, which works as long as each standby
      // row is known. An unknown row would be skipped by heard_of and the lengths would no longer
      // match.
      EXPECT_EQ(Journal(j.end() - static_cast<std::ptrdiff_t>(Ktr::kS1600Standby.size()), j.end()),
                heard_of(Ktr::kS1600Standby));
      EXPECT_EQ(camera.lLongExpThresholdUs, 2000000);
  };
  plug(kMC);
  opened(make<CCameraS1600MC>(kMC, true, false), kMC);
  plug(kMMPro).ddr_ready_after = 2;
  opened(make<CCameraS1600MM_Pro>(kMMPro, true, false), kMMPro);
  // No buffer ready after five reads: no start.
  plug(kGT).ddr_ready_after = -1;
  CCameraS1600GT& gt = make<CCameraS1600GT>(kGT, true, false);
  const Journal j = heard([&] { EXPECT_FALSE(gt.InitCamera()); });
  // Each failed read is followed by one more pulse, so the pulses count the attempts. The write of
  // 0x31 to register 0, which follows a passed test, must then be absent.
  EXPECT_EQ(std::count(j.begin(), j.end(), F(24, 0x80)), 5);
  EXPECT_EQ(std::count(j.begin(), j.end(), F(0, 0x31)), 0);
}

// Compares complete journals, so an added, missing or reordered write fails. One unbuffered and
// one buffered model run through it, as the start of a long exposure is where they differ.
TEST_F(Ktr_Ktc1600_Test, TheFourSensorSequences) {
  for (const uint16_t product : {kMM, kMMPro}) {
    SCOPED_TRACE(product);
    with(product, [&](auto& camera) {
      EXPECT_EQ(heard([&] { camera.SensorWakeUp(); }),
                (Journal{S16(28, 0), S16(0, 0x53), S16(5, 0x1000), S16(17, 0x3C43), Nap(10), S16(28, 8),
                         S16(6, 0x7C00), S16(0, 0x173)}));
      // Close to the wake-up, but with a nap of 1 instead of 10 and with registers 95 and 97 set
      // to 13 and 0. Standby puts those two back to 7 and 2167, the values the start-up list gives
      // them.
      EXPECT_EQ(heard([&] { camera.SensorLongExpEnd(); }),
                (Journal{S16(28, 0), S16(0, 0x53), S16(5, 0x1000), S16(17, 0x3C43), Nap(1), S16(95, 13), S16(97, 0),
                         S16(28, 8), S16(6, 0x7C00), S16(0, 0x173)}));
      EXPECT_EQ(heard([&] { camera.SensorStandby(); }),
                (Journal{S16(95, 7), S16(97, 2167), S16(5, 0), S16(0, 0), S16(6, 0x73FF), S16(17, 0x3C42), S16(28, 1)}));
      // The buffered model gets 0x73 in register 0 where the unbuffered one gets 0. All other
      // writes in the four sequences are the same for both.
      EXPECT_EQ(heard([&] { camera.SensorLongExpBegin(); }),
                (Journal{S16(17, 0x3C40), S16(0, product == kMMPro ? 0x73 : 0)}));
    });
  }
}

// Checks how hardware bin, high speed, bin and output depth together select a sensor mode, and
// that the FPGA is set to match. The buffer changes only the minimum line length among the values
// checked.
TEST_F(Ktr_Ktc1600_Test, TheReadoutModes) {
  struct Case {
    const char* name;
    bool hardware_bin, high_speed;
    int bin, type;
    int reg80, reg48;  // the mode's telling rows
    // Bit 4 goes with 16-bit output and bit 0 with the 12-bit readout. They are independent: 8-bit
    // output from a 12-bit readout gives 0x01, and 16 bits from a hardware bin give 0x10.
    int v_start, reg10_bits;  // FPGA register 6; register 10 bits 0 and 4
    int min_hmax_ddr, min_hmax;
    const char* line;
  };
  // Hardware bin 4 uses the sensor's bin 2 mode, and high speed has no effect under hardware bin
  // 3. High speed shortens the readout to 10 bits only for 8-bit output; with 16 bits it stays at
  // 12 and even needs a longer line, 871 against 680.
  const Case cases[] = {
      {"hardware bin 2", true, false, 2, 0, 0x805A, 1022, 8, 0x00, 214, 397, "-----Binning 2-------\n"},
      {"hardware bin 4, 16 bits", true, false, 4, 4, 0x805A, 1022, 8, 0x10, 214, 397, "-----Binning 2-------\n"},
      {"hardware bin 3", true, true, 3, 0, 0x806C, 1022, 6, 0x00, 214, 397, "-----Binning 3-------\n"},
      {"high speed, 8 bits", false, true, 1, 0, 0x8000, 1022, 13, 0x00, 240, 435, "-----Binning 1 10bit-------\n"},
      {"high speed, 16 bits", false, true, 1, 4, 0x8000, 4094, 13, 0x11, 469, 871, "-----Binning 1 12bit-------\n"},
      {"12 bits, 8-bit output", false, false, 2, 0, 0x8000, 4094, 13, 0x01, 367, 680, "-----Binning 1 12bit-------\n"},
  };
  for (const uint16_t product : {kMM, kGT}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (product == kGT ? " (DDR)" : ""));
      with(product, [&](auto& camera) {
        // InitSensorBinning decides from these three fields and its argument, so they are set
        // directly and no setter's traffic is needed.
        camera.bHardwareBin = c.hardware_bin;
        camera.bHighSpeed = c.high_speed;
        camera.b16BitOutput = c.type == 4;
        std::string text;
        Dbg_Capture capture;
        const Journal j = heard([&] { camera.InitSensorBinning(c.bin); });
        text = capture.take();
        // Writes to the FPGA are bracketed by register 1, set to 1 first and back to 0 last. The
        // same bracket surrounds the white balance and pattern writes.
        EXPECT_EQ(j.front(), F(1, 1));
        EXPECT_EQ(j.back(), F(1, 0));
        EXPECT_EQ(s16_value(j, 80), c.reg80);
        EXPECT_EQ(s16_value(j, 48), c.reg48);
        EXPECT_EQ(fpga_value(j, 2, 1), 60);
        EXPECT_EQ(fpga_value(j, 6, 1), c.v_start);
        // Read from the device's register, not the journal, because the other bits of register 10
        // are not part of the mode and must be masked off.
        EXPECT_EQ(device->fpga[10] & 0x11, c.reg10_bits);
        EXPECT_EQ(camera.iMinHMAX, product == kGT ? c.min_hmax_ddr : c.min_hmax);
        EXPECT_EQ(camera.iBin, c.bin);
        EXPECT_NE(text.find(std::string("[InitSensorBinning]: ") + c.line), std::string::npos) << text;
      });
    }
  }
}

// Walks one camera through a series of windows, each step starting from the state the last one
// left. A refused call must leave that state alone, so the order of the calls matters.
TEST_F(Ktr_Ktc1600_Test, TheWindowItsRefusalsAndItsStart) {
  CCameraS1600MM& camera = make<CCameraS1600MM>(kMM);
  Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(4656, 3520, 1, 0)); });
  EXPECT_EQ(camera.iStartX, 0);
  EXPECT_EQ(camera.iStartY, 0);
  EXPECT_EQ(find_run(j, heard_of(Ktr::kS1600WakeUp)), 0u) << "woken first";
  EXPECT_EQ(Journal(j.end() - 7, j.end()), heard_of(Ktr::kS1600Standby)) << "left in standby";
  EXPECT_EQ(fpga_value(j, 4), 4656);
  EXPECT_EQ(fpga_value(j, 8), 3520);
  // The row count plus 199 gives 3719 at full height, the same count of lines the frame time is
  // computed from in the tests below.
  EXPECT_EQ(s16_value(j, 265), 3520 + 199);
  EXPECT_EQ(s16_value(j, 477), 3520 + 36);

  // A new window is centred on the sensor, measured in sensor pixels: 1000 at bin 3 covers 3000,
  // so the start is (4656 - 3000) / 2 = 828 and (3520 - 3000) / 2 = 260.
  j = heard([&] { ASSERT_TRUE(camera.SetResolution(1000, 1000, 3, 0)); });
  EXPECT_EQ(camera.iStartX, 828);
  EXPECT_EQ(camera.iStartY, 260);
  EXPECT_EQ(fpga_value(j, 4), 3000) << "bin 3 in software reads the whole window";
  // 1002 is no multiple of 8, so it is refused at bin 1 and the earlier 1000 stays. The same width
  // passes at software bin 4 below, where the sensor delivers 4008 columns, which is 8 * 501.
  EXPECT_FALSE(camera.SetResolution(1002, 1000, 1, 0));
  EXPECT_EQ(camera.iRoiWidth, 1000);
  EXPECT_TRUE(camera.SetResolution(1002, 800, 4, 0));
  ASSERT_TRUE(camera.SetResolution(1000, 1000, 2, 0));
  ASSERT_TRUE(camera.SetHardwareBin(true));
  // The same width and bin passed with 1000 rows just before, so it is the 999 rows that are
  // refused here.
  EXPECT_FALSE(camera.SetResolution(1000, 999, 2, 0));
  j = heard([&] { ASSERT_TRUE(camera.SetResolution(1000, 800, 2, 0)); });
  EXPECT_EQ(fpga_value(j, 4), 1000) << "the sensor's 2 x 2 readout";
  // Under the sensor's own binning, register 2 counts binned columns. The start is halved before
  // the fixed 60 is added: a start of 1328 would be sent as 724.
  EXPECT_EQ(fpga_value(j, 2), camera.iStartX / 2 + 60);
  EXPECT_FALSE(camera.SetResolution(500, 400, 4, 0)) << "500 columns are no multiple of 8";
  // Bin 4 is split into 2 x 2 on the sensor and 2 x 2 in software. The camera therefore sends 1008
  // x 800 for an image of 504 x 400, and the frame size counts what is sent.
  j = heard([&] { ASSERT_TRUE(camera.SetResolution(504, 400, 4, 0)); });
  EXPECT_EQ(fpga_value(j, 4), 1008);
  EXPECT_EQ(fpga_value(j, 8), 800);
  EXPECT_EQ(camera.CalcFrameSize(), 1008 * 800);
  EXPECT_EQ(fpga_value(j, 2), camera.iStartX / 2 + 60);
  ASSERT_TRUE(camera.SetResolution(600, 400, 3, 0));
  EXPECT_EQ(camera.CalcFrameSize(), 600 * 400) << "the sensor's 3 x 3 readout";

  ASSERT_TRUE(camera.SetHardwareBin(false));
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  // A start beyond the sensor is moved back, not refused: 4656 - 640 = 4016 and 3520 - 480 = 3040,
  // so the window ends exactly at the sensor's edge.
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(4656, 3520)); });
  EXPECT_EQ(camera.iStartX, 4016);
  EXPECT_EQ(camera.iStartY, 3040);
  EXPECT_EQ(fpga_value(j, 2), 4016 + 60);
  // Registers 476 and 477 mark the first and last rows with fixed offsets of 32 and 36. Here they
  // become 3072 and 3556, the latter the same end as for the full frame.
  EXPECT_EQ(s16_value(j, 476), 3040 + 32);
  EXPECT_EQ(s16_value(j, 477), 480 + 3040 + 36);
  ASSERT_TRUE(camera.SetResolution(600, 400, 3, 0));
  EXPECT_TRUE(camera.SetStartPos(101, 51));
  EXPECT_EQ(camera.iStartX, 96) << "multiples of 6 at bin 3";
  EXPECT_EQ(camera.iStartY, 50);
}

TEST_F(Ktr_Ktc1600_Test, GainPatternWhiteBalanceAndOffset) {
  CCameraS1600MM& mono = make<CCameraS1600MM>(kMM);
  struct Gain {
    int asked, stored, stage1, stage2;
  };
  // Stage 1 climbs from 256 to 576 over the first 300 steps, 416 being halfway at 150. Above that
  // it stays put and stage 2 takes over, ending at 575. Requests outside 0 to 600 are moved to the
  // nearest end and still succeed.
  for (const Gain& g : {Gain{0, 0, 256, 256}, Gain{150, 150, 416, 256}, Gain{300, 300, 576, 256},
                        Gain{301, 301, 576, 257}, Gain{599, 599, 576, 574}, Gain{600, 600, 576, 575},
                        Gain{900, 600, 576, 575}, Gain{-5, 0, 256, 256}}) {
    SCOPED_TRACE(g.asked);
    const Journal j = heard([&] { EXPECT_TRUE(mono.SetGain(g.asked, false)); });
    EXPECT_EQ(mono.iGain, g.stored);
    EXPECT_EQ(j, (Journal{S16(82, g.stage1), S16(84, g.stage2)}));
  }
  // The value is kept within -2 and 4 and centred on 128, the same in both registers: -5 is stored
  // as -2 and sent as 126, 9 is stored as 4 and sent as 132.
  for (const auto& [asked, stored] : {std::array{-5, -2}, std::array{9, 4}, std::array{1, 1}}) {
    SCOPED_TRACE(asked);
    const Journal j = heard([&] { mono.SetPatternAdjust(asked); });
    EXPECT_EQ(mono.iPatternAdjust, stored);
    EXPECT_EQ(j, (Journal{F(1, 1), F(13, 128 + stored), F(14, 128 + stored), F(1, 0)}));
  }
  // On a mono model registers 13 and 14 belong to the pattern adjustment, so a white balance
  // request must send nothing.
  EXPECT_TRUE(heard([&] { mono.SetWB(30, 30, false); }).empty());
  for (const auto& [asked, stored] : {std::array{50, 50}, std::array{150, 100}, std::array{-1, 0}}) {
    const Journal j = heard([&] { EXPECT_TRUE(mono.SetOffset(asked)); });
    EXPECT_EQ(mono.iOffset, stored);
    EXPECT_EQ(j, (Journal{S16(460, stored)}));
  }

  CCameraS1600MC& colour = make<CCameraS1600MC>(kMC);
  // Out-of-range values end at 1 and 99. What is sent fits the value times 2.56 with the fraction
  // dropped: 1 gives 2, and 99 gives 253.
  const Journal j = heard([&] { colour.SetWB(0, 150, false); });
  EXPECT_EQ(colour.iWB_R, 1);
  EXPECT_EQ(colour.iWB_B, 99);
  EXPECT_EQ(j, (Journal{F(1, 1), F(13, 2), F(14, 253), F(1, 0)}));
  EXPECT_TRUE(heard([&] { colour.SetPatternAdjust(3); }).empty());
  // No buffer: the switch changes nothing.
  EXPECT_TRUE(heard([&] { EXPECT_FALSE(colour.EnableDDRBuffer(true)); }).empty());
  EXPECT_FALSE(colour.bDDRBuffer);
  // A colour model with a stored white balance of 0 starts at 1.
  colour.iWB_R = 0;
  // The zero has to reach the stored settings first. The old camera is then destroyed, and the new
  // one shows the corrected value straight from its constructor, without being opened. The
  // reference colour must not be used after the reset.
  colour.SaveSetting();
  model.reset();
  CCameraS1600MC again;
  EXPECT_EQ(again.iWB_R, 1);
}

// Covers how the bandwidth percentage turns into time on the link: through a longer sensor line on
// a model without the buffer, and through FPGA register 36 on one with it.
TEST_F(Ktr_Ktc1600_Test, TheLineLengthAndTheLinksPacing) {
  CCameraS1600MC& camera = make<CCameraS1600MC>(kMC);
  ASSERT_TRUE(camera.SetResolution(4656, 3520, 1, 0));
  struct Case {
    int asked, stored, hmax;
  };
  // The link's line at full frame in 8 bits is 418 clocks, below the mode's 680.
  for (const Case& c : {Case{100, 100, 680}, Case{40, 40, 1700}, Case{30, 40, 1700}, Case{120, 100, 680}}) {
    SCOPED_TRACE(c.asked);
    const Journal j = heard([&] { ASSERT_TRUE(camera.SetFPSPerc(c.asked, false)); });
    EXPECT_EQ(camera.iBandwidthPerc, c.stored);
    EXPECT_EQ(camera.usHMAX, c.hmax);
    EXPECT_EQ(fpga_value(j, 19), c.hmax);
    EXPECT_EQ(fpga_value(j, 36), -1) << "no pacing without the buffer";
    // The expected time repeats the calculation in single precision, because the result is cut to
    // an integer and a different precision could land one microsecond off. For 680 clocks it is
    // about 68.1 ms, for 1700 about 170.3 ms.
    const float line_us = static_cast<float>(c.hmax) * 1000.0f / 37125.0f;
    EXPECT_EQ(camera.iFrameTimeUs, static_cast<int>(line_us * 3719.0f));
  }
  // The call that switches automatic on starts from 100 whatever was asked for. Only a call made
  // while it is already on takes the given value, hence the same call twice.
  ASSERT_TRUE(camera.SetFPSPerc(60, true));
  EXPECT_EQ(camera.iBandwidthPerc, 100) << "automatic newly on";
  ASSERT_TRUE(camera.SetFPSPerc(60, true));
  EXPECT_EQ(camera.iBandwidthPerc, 60);
  // A clock loaded below the model's refuses.
  camera.iFclk = 20000;
  EXPECT_FALSE(camera.SetFPSPerc(80, false));
  EXPECT_EQ(camera.iBandwidthPerc, 60);

  for (const bool usb3 : {true, false}) {
    SCOPED_TRACE(usb3 ? "USB 3" : "USB 2");
    plug(kMMPro).usb3_link = usb3;
    CCameraS1600MM_Pro& pro = make<CCameraS1600MM_Pro>(kMMPro);
    ASSERT_TRUE(pro.SetResolution(4656, 3520, 1, 0));
    const Journal j = heard([&] { ASSERT_TRUE(pro.SetFPSPerc(100, false)); });
    // The sensor keeps its shortest line on either link, since the buffer takes in the frame. The
    // slower link shows up in register 36 alone, 2110 against 5.
    EXPECT_EQ(pro.usHMAX, 367);
    EXPECT_EQ(fpga_value(j, 36), usb3 ? 5 : 2110);
    EXPECT_GT(pro.iXferTimeUs, 0);
  }
}

// Recomputes frame length, shutter row and register 0 from the line time, on both sides of the
// frame time and of the long-exposure threshold.
TEST_F(Ktr_Ktc1600_Test, TheFrameLengthAndShutterAndRegisterZeroByState) {
  CCameraS1600MM& camera = make<CCameraS1600MM>(kMM);
  ASSERT_TRUE(camera.SetResolution(4656, 3520, 1, 0));
  ASSERT_TRUE(camera.SetFPSPerc(100, false));
  const float line_us = 680.0f * 1000.0f / 37125.0f;  // 18.32 us
  ASSERT_EQ(camera.iFrameTimeUs, static_cast<int>(line_us * 3719.0f));
  struct Case {
    int64_t asked, stored;
  };
  for (const Case& c : {Case{10, 32}, Case{10000, 10000}, Case{100000, 100000}, Case{3000000000, 2000000000}}) {
    SCOPED_TRACE(c.asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(c.asked, false)); });
    EXPECT_EQ(camera.lExpTimeUs.load(), c.stored);
    // For 10,000 us this is 545 lines: the frame stays at 3720 and the shutter row is 3720 - 545 =
    // 3175. For 100,000 us it is 5459 lines, more than the frame has, so the frame grows to 5460
    // and the shutter row drops to 1.
    const auto lines = static_cast<int64_t>(static_cast<float>(c.stored) / line_us);
    const bool beyond = c.stored > camera.iFrameTimeUs;
    // The frame length is a 24-bit value. At 2,000 s more than 100 million lines would be needed,
    // so it stops at 0xFFFFFF.
    const int64_t vmax = std::min<int64_t>(beyond ? lines + 1 : 3720, 0xFFFFFF);
    const int64_t ssh = beyond ? 1 : 3720 - lines;
    EXPECT_EQ(fpga_value(j, 16, 3), vmax);
    EXPECT_EQ(s16_value(j, 87), ssh);
    EXPECT_EQ(camera.iExpReg, vmax - ssh - 2);
  }
  // Register 0: long-exposure mode entered at the threshold, left below it (the clock again).
  ASSERT_TRUE(camera.SetExp(10000, false));
  Journal j = heard([&] { camera.SetExp(2000000, false); });
  // Entering the mode adds 0x80 to the 0x21 of a normal exposure. Comparing the whole vector also
  // demands that register 0 is written exactly once.
  EXPECT_EQ(register0_writes(j), (std::vector<int>{0xA1}));
  j = heard([&] { camera.SetExp(1999999, false); });
  EXPECT_EQ(register0_writes(j), (std::vector<int>{0x21}));
  EXPECT_FALSE(camera.bLongExpMode);
  ASSERT_TRUE(camera.SetResolution(1000, 800, 2, 0));
  ASSERT_TRUE(camera.SetHardwareBin(true));
  j = heard([&] { camera.SetExp(5000000, false); });
  // The sensor's binning adds 0x02 on top of the long-exposure value.
  EXPECT_EQ(register0_writes(j), (std::vector<int>{0xA3}));
  // Under the sensor's bin the FPGA's first row follows the frame length.
  EXPECT_EQ(fpga_value(j, 6, 1), 7) << "bin 2, a frame longer than the window";

  // The buffered models keep the sensor's frame in long-exposure mode.
  CCameraS1600MM_Pro& pro = make<CCameraS1600MM_Pro>(kMMPro);
  ASSERT_TRUE(pro.SetResolution(4656, 3520, 1, 0));
  j = heard([&] { pro.SetExp(60000000, false); });
  // Stretching the frame to 60 s would take over three million lines. Here the length stays at
  // 3720 and the shutter row is worked out from the frame time, so the long wait has to come from
  // the worker's hold.
  EXPECT_EQ(fpga_value(j, 16, 3), 3720);
  const float pro_line = 367.0f * 1000.0f / 20000.0f;
  EXPECT_EQ(s16_value(j, 87), 3720 - static_cast<int>(static_cast<float>(pro.iFrameTimeUs) / pro_line));
}

// Sets everything before the journal mark, so any of these values found afterwards must have been
// sent again by the stream start.
TEST_F(Ktr_Ktc1600_Test, StreamingReappliesTheSettingsAndSetsRegisterZero) {
  struct Case {
    const char* name;
    bool hardware_bin;
    int64_t exposure;
    int run, stop;
  };
  // Stopping adds 0x10 to the running value, and under hardware binning it also drops the 0x02. A
  // long exposure runs with 0x40 on top of the 0xA1 that SetExp alone writes.
  for (const Case& c : {Case{"plain", false, 10000, 0x21, 0x31}, Case{"hardware bin 2", true, 10000, 0x23, 0x31},
                        Case{"long exposure", false, 3000000, 0xE1, 0xF1}}) {
    SCOPED_TRACE(c.name);
    CCameraBase& camera = small(kMM);
    if (c.hardware_bin) {
      ASSERT_TRUE(camera.SetResolution(kW, kH, 2, 0));
      ASSERT_TRUE(camera.SetHardwareBin(true));
    }
    ASSERT_TRUE(camera.SetExp(c.exposure, false));
    ASSERT_TRUE(camera.SetGain(123, false));
    ASSERT_TRUE(camera.SetOffset(17));
    const uint64_t mark = journal_mark();
    capture_until(camera, [&] { return device->frames_begun.load() >= 1; });
    const Journal j = since(mark);
    const size_t woken = find_run(j, heard_of(Ktr::kS1600WakeUp));
    ASSERT_NE(woken, std::string::npos) << testing::PrintToString(j);
    // The search begins at the wake-up, so a value written before the sensor was woken does not
    // count as re-applied.
    const Journal start(j.begin() + static_cast<std::ptrdiff_t>(woken), j.end());
    EXPECT_EQ(s16_value(start, 82), Ktr::Ktc1600_Gain_Of(123).iStage1);
    EXPECT_EQ(s16_value(start, 460), 17);
    EXPECT_NE(s16_value(start, 87), -1);
    EXPECT_EQ(s16_value(start, 476), camera.iStartY + 32);
    const std::vector<int> reg0 = register0_writes(start);
    ASSERT_FALSE(reg0.empty());
    // The running value may come anywhere among the writes, but the stop value must be the last,
    // as the journal is taken after the capture has ended.
    EXPECT_NE(std::find(reg0.begin(), reg0.end(), c.run), reg0.end()) << testing::PrintToString(reg0);
    EXPECT_EQ(reg0.back(), c.stop);
  }
}

TEST_F(Ktr_Ktc1600_Test, AFullFrameRaw16StreamTakes32Transfers) {
  plug(kMM).frame_interval_ms = 10;
  CCameraS1600MM& camera = make<CCameraS1600MM>(kMM);
  ASSERT_TRUE(camera.SetResolution(4656, 3520, 1, 4));
  // 4656 * 3520 pixels of 2 bytes each, a little over 31 MiB.
  EXPECT_EQ(camera.CalcFrameSize(), 32778240);
  capture_until(camera, [&] { return device->frames_begun.load() >= 1; });
  EXPECT_EQ(bus.max_transfers_in_flight(), 32);
}

// Follows one 3 s snap in the journal from arming to the end sequence, first on a buffered model
// and then on one without the buffer, whose arming and ending differ.
TEST_F(Ktr_Ktc1600_Test, ABufferedLongExposureHoldsInTenthsOfASecond) {
  CCameraBase& camera = small(kMMPro);
  const Journal j = snap(camera, 3000000);
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS) << log;
  EXPECT_NE(log.find("[WorkingFunc]: Begin long exp 3000\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[WorkingFunc]: wait:2000\n"), std::string::npos) << log;
  // Register 11 is read before bit 0 is set in it. The settling nap is 150 here and 10 without the
  // buffer, and the last two entries are the sensor's long-exposure start.
  const Journal arm = {FRead(11), F(11, 0x01), Nap(150), S16(17, 0x3C40), S16(0, 0x73)};
  const size_t begin = find_run(j, arm);
  ASSERT_NE(begin, std::string::npos) << testing::PrintToString(j);
  // Searching from the arming onwards makes sure the end sequence found belongs to this exposure.
  const size_t end = find_run(j, heard_of(Ktr::kS1600LongExpEnd), begin);
  ASSERT_NE(end, std::string::npos);
  const Journal wait(j.begin() + static_cast<std::ptrdiff_t>(begin + arm.size()),
                     j.begin() + static_cast<std::ptrdiff_t>(end));
  // The stretch is compared as a whole, so the hold may consist of naps only, with no register
  // touched while the sensor is exposing.
  EXPECT_EQ(wait, Journal(31, Nap(100))) << "until 3,000 ms have passed at a step's start";
  const Journal after(j.begin() + static_cast<std::ptrdiff_t>(end + Ktr::kS1600LongExpEnd.size()), j.end());
  EXPECT_EQ(find_run(after, {Nap(50), FRead(11), F(11, 0x00), S16(460, 10)}), 0u) << testing::PrintToString(after);

  // Without the buffer: the sensor's extra row, 10 ms, and 200 ms more after the wait.
  CCameraBase& plain = small(kMM_C);
  const Journal k = snap(plain, 3000000);
  EXPECT_EQ(plain.iExpStatus.load(), KTC_EXP_SUCCESS) << log;
  // Register 96 gets 17, one more than the 16 of the start-up list, before the exposure is armed.
  EXPECT_NE(find_run(k, {S16(96, 17), FRead(11), F(11, 0x01), Nap(10), S16(17, 0x3C40), S16(0, 0)}),
            std::string::npos)
      << testing::PrintToString(k);
  Journal tail(Journal(1, Nap(100)));
  tail.push_back(Nap(200));
  const Journal end_plain = heard_of(Ktr::kS1600LongExpEnd);
  tail.insert(tail.end(), end_plain.begin(), end_plain.end());
  EXPECT_NE(find_run(k, tail), std::string::npos);
}

TEST_F(Ktr_Ktc1600_Test, AChangedExposureEndsTheHoldAndTheDdrResendsThreeTimes) {
  CCameraBase& camera = small(kGT);
  ASSERT_TRUE(camera.SetExp(60000000, false));
  // The change has to be scheduled before snap, which does not return until the exposure is over.
  // It fires 5 s into simulated time and writes the field directly, as the worker watches that
  // value during its hold.
  clock.at(clock.now() + 5000, [&] { camera.lExpTimeUs = 50000000; });
  Journal j = snap(camera, 60000000);
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS) << log;
  // The full hold would take about 600 naps of 100 ms. Fewer than 60 means it ended within 6 s.
  EXPECT_LT(naps_of(j, 100), 60) << "the hold ends at the change, not after 60 s";

  // Three re-sends from the buffer of a frame that comes short, then a drop.
  CCameraBase& again = small(kGT);
  // Four short frames are needed: the first delivery and its three re-sends. The fifth, not
  // scripted, shows that the stream carries on after the drop.
  for (int k = 0; k < 4; ++k) device->frame_script.push_back({Kind::short_by, 100, 0});
  Dbg_Capture capture;
  ASSERT_TRUE(again.SetExp(3000000, false));
  ASSERT_TRUE(again.StartCapture(false));
  ASSERT_TRUE(eventually([&] { return device->frames_begun.load() >= 5; }));
  again.StopCapture();
  log = capture.take();
  EXPECT_EQ(count_of(log, "[WorkingFunc]: Reload long exp data.\n"), 3u) << log;
  EXPECT_EQ(device->ddr_resends, 3);
  EXPECT_EQ(count_of(log, "[WorkingFunc]: USB cable has an exception, reload failed!\n"), 1u) << log;
}

TEST_F(Ktr_Ktc1600_Test, AnUnbufferedCoolModelOnUsb2StaysOutOfLongModeAtFourSecondsWhereTheGtEnters) {
  for (const uint16_t product : {kMM_C, kGT}) {
    SCOPED_TRACE(product);
    plug(product).usb3_link = false;
    CCameraBase& camera = made(product);
    // 4 s lies between the two USB 2 thresholds, 5 s for the unbuffered model and 2 s for the
    // buffered one.
    ASSERT_TRUE(camera.SetExp(4000000, false));
    EXPECT_EQ(camera.bLongExpMode, product == kGT);
  }
}

// Takes one image per case and compares it byte for byte with the simulated frame after the same
// software binning. The last part covers the colour output types on a mono model.
TEST_F(Ktr_Ktc1600_Test, GetImageMonoAndColour) {
  struct Case {
    const char* name;
    uint16_t product;
    bool hardware_bin;
    int bin, width, height, type;
    int delivered;  // rows and columns received per output row and column
  };
  // The last column is what software still has to bin. It is 2 for hardware bin 4, where the
  // sensor has done half the work, and 2 for software bin 2, where it has done none.
  const Case cases[] = {
      {"mono, bin 1", kMM, false, 1, 64, 48, 0, 1},
      {"colour raw, bin 1", kMC, false, 1, 64, 48, 0, 1},
      {"mono, hardware bin 2", kMM, true, 2, 64, 48, 0, 1},
      {"mono, hardware bin 4", kMM, true, 4, 32, 24, 0, 2},
      {"colour, software bin 2", kMCPro, false, 2, 32, 24, 0, 2},
      {"mono, 16 bits", kMM_C, false, 1, 64, 48, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plug(c.product).frame_interval_ms = 10;
    CCameraBase& camera = made(c.product);
    camera.bRawOutput = true;
    ASSERT_TRUE(camera.SetResolution(c.width, c.height, c.bin, c.type));
    ASSERT_TRUE(camera.SetHardwareBin(c.hardware_bin));
    const int bytes = c.type == 4 ? 2 : 1;
    const int W = c.width * c.delivered, H = c.height * c.delivered;
    const bool colour = c.product == kMC || c.product == kMCPro;
    const auto expected = [&](uint16_t counter) {
      // Rebuilds the frame the device sent under this counter as it should look after the driver's
      // repair. The last argument is doubled for colour, whose Bayer pattern repeats every second
      // row.
      Bytes f = SimKtrCamera::mended_frame(counter, W * H * bytes, W * bytes * (colour ? 2 : 1) / 2);
      CImgProc steps;
      // Binning works in place, from W x H down to the output size, so the rest of the buffer is
      // cut off afterwards.
      if (c.delivered > 1 && colour) steps.SoftBinColor(f.data(), nullptr, c.width, c.height, 2, false);
      if (c.delivered > 1 && !colour) steps.SoftBin(f.data(), nullptr, c.width, c.height, 2, false);
      f.resize(static_cast<size_t>(c.width * c.height * bytes));
      return f;
    };
    // Read before the stream starts, as the lower end of the frames the image can come from.
    const uint16_t first = device->frame_counter;
    ASSERT_TRUE(camera.StartCapture(false));
    Bytes out(static_cast<size_t>(c.width * c.height * bytes));
    ASSERT_TRUE(camera.GetImage(out.data(), static_cast<int>(out.size()), 5000));
    camera.StopCapture();
    EXPECT_EQ(device->frame_bytes, W * H * bytes);
    bool found = false;
    // Which frame GetImage returns depends on timing, so each one since the start is tried.
    // Testing for inequality keeps the loop right when the 16-bit counter wraps past 65535.
    for (uint16_t k = first; k != device->frame_counter && !found; ++k) found = out == expected(k);
    EXPECT_TRUE(found);
  }
  // A mono model: RGB24 as three equal bytes, type 2 untouched.
  CCameraBase& mono = small(kMM, 1);
  ASSERT_TRUE(mono.StartCapture(false));
  Bytes rgb(kW * kH * 3);
  ASSERT_TRUE(mono.GetImage(rgb.data(), static_cast<int>(rgb.size()), 5000));
  mono.StopCapture();
  for (size_t p = 0; p < rgb.size(); p += 3) {
    ASSERT_EQ(rgb[p], rgb[p + 1]) << p;
    ASSERT_EQ(rgb[p], rgb[p + 2]) << p;
  }
  ASSERT_TRUE(mono.SetResolution(kW, kH, 1, 2));
  ASSERT_TRUE(mono.StartCapture(false));
  // Filled with 0xA5 so that any byte GetImage writes would show. The call still reports success
  // for type 2, so its return value does not tell whether the buffer was filled.
  Bytes untouched(kW * kH * 4, 0xA5);
  EXPECT_TRUE(mono.GetImage(untouched.data(), static_cast<int>(untouched.size()), 5000));
  mono.StopCapture();
  EXPECT_EQ(untouched, Bytes(kW * kH * 4, 0xA5));
}

}  // namespace
