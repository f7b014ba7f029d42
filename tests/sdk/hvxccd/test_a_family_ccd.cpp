// The eight A-family CCD models over a simulated camera: one table of their construction,
// bin modes and filter-wheel slots; the bin-mode rules (3 x 3 read as 2 x 2, unchanged
// requests, the forced update); the filter-wheel order of the models that send it as a
// number; a 4 x 4 frame read through the family base; the RID28 region and focus frame and
// the DER695U region with its leading lines.

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "Hvx_Family_Test.h"
#include "sdk/hvxccd/src/A_Family_Ccd.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

// Checks camera models of one family against literal expected values, with the simulated camera's
// request log, the virtual clock and the captured log lines as witnesses. A table drives the first
// test: each row's factory builds a model, its constructed fields are compared, and the bin modes
// 1, 2 and 4 are then set on the same object. The following tests build single models and talk
// through slot 0's device handle; an object's state carries over from step to step, so the order
// of calls inside a test is part of what it checks. The last test uses a family fixture and
// follows streamed bytes through exposure and read to the delivered picture.
struct Mode_Row {
  uint32_t camx, camy;
  // Expected LineSize register, in samples the chip sends per line. It is twice camx in the 4 x 4
  // rows, where the chip bins by 2 across and the other halving is left to the computer: 1792 for
  // DU8300's 896.
  uint16_t line;
  Ccd_Area effective, overscan;
  uint32_t chip_w = 0;  // the chip output's width where it is not camx
};

// Expected values of one model. The areas given here are those the constructor leaves, which can
// differ from the ones of the 1 x 1 mode: DU8300's effective area starts at column 40 after
// construction and at 52 once 1 x 1 is set.
struct Model_Row {
  std::function<std::unique_ptr<HVXBASE>()> make;
  const char* name;
  uint32_t width, height;
  // One pixel figure serves both directions. The chip sizes are written out because the models do
  // not all derive them: ROZ27's 28.16 is 5120 x 5.5 / 1000, but DU8300's 17.96 is not 3584 x 5.4
  // / 1000.
  double pixel, chip_w, chip_h;
  uint32_t usbspeed;
  Ccd_Area effective, overscan;
  double last_temp;  // lastTEMP after construction
  uint32_t slots;
  // In the order of the test's bins array: 1 x 1, 2 x 2, 4 x 4.
  Mode_Row modes[3];
  const char* built = nullptr;  // the constructor's line where it has its own
};

// Every figure is literal on purpose, as the rows follow no common division: ROZ27's effective
// area starts at column 53, 31 and 15, and DOR814A is built with 2720 lines but has 2750 in its 1
// x 1 mode.
const Model_Row kModels[] = {
    {new_DU8300, "DU8300", 3584, 2576, 5.4, 17.96, 13.52, 0, {40, 40, 3336, 2496}, {3486, 30, 30, 2450}, 0, 9,
     {{3584, 2576, 3584, {52, 40, 3336, 2496}, {3486, 30, 30, 2450}},
      {1792, 1288, 1792, {26, 20, 1668, 1248}, {1750, 15, 20, 1200}},
      {896, 644, 1792, {13, 10, 834, 624}, {876, 7, 5, 600}}}},
    {new_ROZ27, "ROZ27", 5120, 3332, 5.5, 28.16, 18.326, 1, {53, 35, 4896, 3264}, {5020, 25, 60, 3200}, 25, 9,
     {{5120, 3332, 5120, {53, 35, 4896, 3264}, {5020, 25, 60, 3200}},
      {2560, 1666, 2560, {31, 18, 2448, 1632}, {2500, 25, 20, 1600}},
      {1280, 833, 2560, {15, 9, 1224, 816}, {1250, 22, 20, 780}}}},
    {new_RIR90O, "RIR90O", 3584, 2576, 5.4, 19.3536, 13.9104, 1, {37, 32, 3336, 2496}, {3486, 32, 40, 2528}, 25, 7,
     {{3584, 2576, 3584, {40, 2, 3352, 2528}, {3486, 32, 40, 2528}},
      {1792, 1288, 1792, {24, 0, 1676, 1264}, {1750, 16, 20, 1264}},
      {896, 644, 1792, {10, 0, 838, 632}, {876, 8, 10, 632}}}},
    {new_ZAD16200O, "ZAD16200O", 5120, 3696, 6.0, 27, 21.6, 1, {72, 40, 4520, 3616}, {4656, 40, 30, 3616}, 0, 7,
     {{5120, 3696, 5120, {72, 16, 4520, 3616}, {4656, 40, 30, 3616}},
      {2560, 1848, 2560, {40, 8, 2260, 1808}, {2336, 20, 15, 1808}},
      {1280, 924, 2560, {20, 4, 1130, 904}, {1166, 10, 8, 904}}}},
    {new_RID28, "RID28", 5120, 3332, 7.4, 37.888, 24.6568, 1, {53, 35, 4896, 3264}, {5020, 25, 60, 3200}, 25, 9,
     {{5120, 3332, 5120, {53, 35, 4876, 3240}, {4931, 25, 20, 3000}},
      {2560, 1666, 2560, {31, 18, 2438, 1624}, {2470, 20, 10, 1600}},
      {1280, 833, 2560, {15, 10, 1219, 812}, {1235, 22, 5, 800}}}},
    {new_DUZ29, "DUZ29", 6656, 4452, 5.5, 36.608, 24.486, 1, {50, 30, 6576, 4380}, {22, 16, 46, 4370}, 25, 9,
     {{6656, 4452, 6656, {50, 30, 6576, 4380}, {22, 16, 20, 4370}},
      {3328, 2226, 3328, {30, 16, 3288, 2190}, {18, 25, 6, 2180}},
      {1664, 1113, 3328, {20, 10, 1644, 1095}, {10, 10, 2, 1100}}}},
    {new_DER695U, "DER695U", 3072, 2240, 4.54, 13.94688, 10.1696, 1, {50, 1, 2752, 2136}, {2960, 4, 40, 2136}, 25, 8,
     {{3072, 2240, 3072, {50, 16, 2752, 2160}, {2960, 16, 40, 2160}},
      {1536, 1120, 1536, {30, 8, 1376, 1080}, {1480, 8, 20, 1080}},
      {768, 560, 1536, {15, 4, 688, 540}, {740, 4, 10, 540}}}},
    {new_DAZ09000I, "DAZ09000I", 3140, 3096, 12.0, 37.68, 37.152, 1, {60, 25, 3056, 3056}, {26, 20, 10, 3072}, 25, 7,
     {{3140, 3096, 3140, {48, 0, 3056, 3056}, {26, 100, 10, 2900}},
      {1570, 1548, 1570, {27, 10, 1528, 1528}, {16, 10, 6, 1400}},
      {785, 774, 1570, {14, 16, 764, 764}, {9, 20, 2, 740}}}},
    {new_DOR814A, "DOR814A", 3584, 2720, 5.4, 19.3536, 14.688, 0, {40, 26, 3336, 2496}, {3486, 30, 30, 2450}, 25, 8,
     {{3584, 2750, 3584, {50, 2, 3384, 2712}, {3486, 30, 30, 2450}},
      {1792, 1375, 1792, {29, 0, 1692, 1356}, {1750, 15, 20, 1200}},
      {896, 687, 1792, {15, 0, 846, 678}, {876, 7, 5, 600}}},
     "HVXCCD|DOR814A|DOR814A|DOR814A"},
    {new_ZAZ16803U, "ZAZ16803U", 4192, 4096, 9.0, 37.728, 36.864, 1, {50, 25, 4120, 4110}, {26, 30, 10, 4000}, 25, 7,
     {{4192, 4096, 4192, {44, 0, 4096, 4096}, {26, 0, 10, 4096}},
      {2096, 2048, 2096, {26, 0, 2048, 2048}, {18, 0, 6, 2048}},
      {1048, 1024, 2096, {13, 0, 1024, 1024}, {9, 0, 3, 1024}, 2096}},
     "HVXCCD|ZAZ16803U|ZAZ16803U()"},
};

// The order x, y, width, height is the one tuple_of uses, so a single comparison covers the area;
// a change of order here has to be made in all three helpers.
auto area_of_effective(const HVXBASE& c) {
  return std::make_tuple(c.onlyStartX, c.onlyStartY, c.onlySizeX, c.onlySizeY);
}
auto area_of_overscan(const HVXBASE& c) {
  return std::make_tuple(c.overScanStartX, c.overScanStartY, c.overScanSizeX, c.overScanSizeY);
}
auto tuple_of(const Ccd_Area& a) { return std::make_tuple(a.x, a.y, a.width, a.height); }

// Model objects of their own beside slot 0's, talking through its device handle.
class A_Family : public Hvx_Slot_Test<HVXBASE> {
 protected:
  // The object is owned by the caller and is not entered in the camera table. It gets the same
  // usbtype as slot 0's camera because it sends its requests through that camera's handle.
  template <typename T>
  std::unique_ptr<T> make() {
    auto object = std::make_unique<T>();
    object->usbtype = 3;
    return object;
  }
};

TEST_F(A_Family, EveryModelsConstructionBinRowsAndSlots) {
  for (const Model_Row& row : kModels) {
    SCOPED_TRACE(row.name);
    // Cleared before the factory runs, so that the constructor's line found below belongs to this
    // row.
    log.clear();
    std::unique_ptr<HVXBASE> object = row.make();
    // The factories return the common base, while the register block and the bin state belong to
    // the family class. A failed cast ends the whole test, since the later checks need the
    // pointer.
    auto* m = dynamic_cast<A_Family_Ccd*>(object.get());
    ASSERT_NE(m, nullptr);
    m->usbtype = 3;
    // Without a line of its own the model is expected to log its name three times: DU8300 gives
    // HVXCCD|DU8300.CPP|DU8300|DU8300().
    EXPECT_TRUE(log.has(row.built ? std::string(row.built)
                                  : std::string("HVXCCD|") + row.name + ".CPP|" + row.name + "|" + row.name + "()"));
    EXPECT_EQ(std::tie(m->camx, m->camy, m->ccdimagew, m->ccdimageh),
              std::make_tuple(row.width, row.height, row.width, row.height));
    EXPECT_DOUBLE_EQ(m->ccdpixelw, row.pixel);
    EXPECT_DOUBLE_EQ(m->ccdpixelh, row.pixel);
    EXPECT_DOUBLE_EQ(m->ccdchipw, row.chip_w);
    EXPECT_DOUBLE_EQ(m->ccdchiph, row.chip_h);
    EXPECT_EQ(m->usbspeed, row.usbspeed);
    EXPECT_EQ(area_of_effective(*m), tuple_of(row.effective));
    EXPECT_EQ(area_of_overscan(*m), tuple_of(row.overscan));
    EXPECT_DOUBLE_EQ(m->lastTEMP, row.last_temp);
    EXPECT_DOUBLE_EQ(m->lastTargetTEMP, -100);
    EXPECT_DOUBLE_EQ(m->lastPWM, -100);
    // The values every model sets.
    EXPECT_EQ(m->usbep, 0x82);
    EXPECT_EQ(m->intinlen, 64u);
    EXPECT_EQ(std::tie(m->cambits, m->chipoutputbits, m->camchannels), std::make_tuple(16u, 16u, 1u));
    EXPECT_DOUBLE_EQ(m->camtime, 1000);
    EXPECT_DOUBLE_EQ(m->camoffset, 140);
    EXPECT_DOUBLE_EQ(m->currentPWM, 25.5);
    EXPECT_EQ(std::tie(m->Proportion, m->Integral, m->Derivative), std::make_tuple(0.4, 90.0, 0.0));
    EXPECT_EQ(m->flagquit.load(), 1);
    EXPECT_EQ(std::tie(m->ccdreg.reg32, m->ccdreg.reg46, m->ccdreg.reg58, m->ccdreg.speed),
              std::make_tuple(uint8_t{1}, uint8_t{30}, uint8_t{100}, uint8_t{0}));
    EXPECT_EQ(m->GetCFWSlotsNum(handle), row.slots);
    // These two models upload a register block at once when a focus position is set, which would
    // break the check that nothing was sent. Their focus frames have tests of their own below.
    if (!dynamic_cast<RID28*>(m) && !dynamic_cast<DOR814A*>(m)) {
      EXPECT_EQ(m->SetFocusSetting(handle, 10, 10), 0u);
    }
    EXPECT_TRUE(camera.control_requests().empty()) << "nothing is sent by the construction";

    // 3 x 3 is left out because the models treat it differently: some serve it from the 2 x 2 row,
    // RID28 refuses it.
    const uint32_t bins[] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(bins[i]);
      const Mode_Row& mode = row.modes[i];
      // Construction leaves the flag at 1, so it has to be cleared for the check below to prove
      // that the call raised it.
      m->flagquit = 0;
      ASSERT_EQ(m->SetChipBinMode(handle, bins[i], bins[i]), 0u);
      EXPECT_EQ(m->flagquit.load(), 1) << "the reader restarts with the new transfer";
      EXPECT_EQ(std::tie(m->camxbin, m->camybin, m->lastcamxbin, m->lastcamybin),
                std::make_tuple(bins[i], bins[i], bins[i], bins[i]));
      EXPECT_EQ(std::tie(m->camx, m->camy), std::tie(mode.camx, mode.camy));
      // A chip_w of 0 stands for camx. ZAZ16803U's 4 x 4 row sets it: the chip output stays 2096
      // wide while the picture is 1048.
      EXPECT_EQ(std::make_tuple(m->chipoutputsizex, m->chipoutputsizey),
                std::make_tuple(mode.chip_w ? mode.chip_w : mode.camx, mode.camy));
      EXPECT_EQ(m->ccdreg.LineSize, mode.line);
      EXPECT_EQ(m->ccdreg.VericalSize, mode.camy);
      // Binning across stops at 2 while binning down goes to 4, which is why the 4 x 4 lines are
      // longer than the delivered picture.
      EXPECT_EQ(m->ccdreg.HBIN, bins[i] == 1 ? 1 : 2);
      EXPECT_EQ(m->ccdreg.VBIN, bins[i]);
      EXPECT_EQ(m->psize, 524288u);
      EXPECT_EQ(area_of_effective(*m), tuple_of(mode.effective));
      EXPECT_EQ(area_of_overscan(*m), tuple_of(mode.overscan));
      // Setting a bin mode drops any earlier region: the region becomes the mode's whole frame
      // from 0, 0.
      EXPECT_EQ(std::tie(m->roixstart, m->roiystart, m->roixsize, m->roiysize),
                std::make_tuple(0u, 0u, mode.camx, mode.camy));
    }
    EXPECT_TRUE(camera.control_requests().empty()) << "bin modes are sent with the next exposure";
  }
}

// The comparison is made with the bins last programmed, so each step below depends on the one
// before it. Values such as 7 are planted in fields that programming overwrites, to tell a skipped
// request from a repeated one.
TEST_F(A_Family, ThreeByThreeIsTheTwoByTwoRowAndUnchangedRequestsDoNothing) {
  auto roz = make<ROZ27>();
  ASSERT_EQ(roz->SetChipBinMode(handle, 1, 1), 0u);
  ASSERT_EQ(roz->SetChipBinMode(handle, 3, 3), 0u);
  EXPECT_EQ(roz->bin22to33, 1);
  // 3 x 3 is remembered as 2, so the 2 x 2 request that follows counts as unchanged.
  EXPECT_EQ(std::tie(roz->camx, roz->camy, roz->lastcamxbin), std::make_tuple(2560u, 1666u, 2u));
  roz->flagquit = 0;
  roz->roixsize = 7;
  log.clear();
  EXPECT_EQ(roz->SetChipBinMode(handle, 2, 2), 0u);
  EXPECT_EQ(roz->bin22to33, 0) << "cleared before the comparison";
  EXPECT_EQ(roz->flagquit.load(), 0);
  EXPECT_EQ(roz->roixsize, 7u) << "nothing programmed";
  EXPECT_TRUE(log.has("HVXCCD|ROZ27.CPP|SetChipBinMode|Binning mode seems not change.  lastcamxbin:2 wbin:2"));
  // The forced update reprograms unchanged bins once.
  roz->forceBinUpdate = 1;
  EXPECT_EQ(roz->SetChipBinMode(handle, 2, 2), 0u);
  EXPECT_EQ(roz->roixsize, 2560u);
  EXPECT_EQ(roz->forceBinUpdate, 0);
  // Counted since the log was cleared: one line from the unchanged request, then two from the
  // forced one, which logs on entry and again when it programs.
  EXPECT_EQ(log.count("HVXCCD|ROZ27.CPP|SetChipBinMode|SetChipBinMode"), 3u) << "on entry and when programming";
  // Any other pair is the 4 x 4 row, programmed again each time.
  EXPECT_EQ(roz->SetChipBinMode(handle, 1, 2), 0u);
  EXPECT_EQ(std::tie(roz->camx, roz->lastcamxbin), std::make_tuple(1280u, 4u));

  // DU8300 tells 3 x 3 from 2 x 2 and ignores the forced update.
  auto du = make<DU8300>();
  ASSERT_EQ(du->SetChipBinMode(handle, 2, 2), 0u);
  du->roixsize = 7;
  du->ccdreg.reg32 = 0;
  // The remembered bin is 2 and the request is compared as 3, so this model programs the 2 x 2 row
  // a second time, where ROZ27 would have skipped it.
  EXPECT_EQ(du->SetChipBinMode(handle, 3, 3), 0u);
  EXPECT_EQ(du->bin22to33, 1);
  EXPECT_EQ(du->roixsize, 1792u) << "3 is not 2: programmed again";
  EXPECT_EQ(du->ccdreg.reg32, 0) << "register 32 is left";
  du->roixsize = 7;
  du->forceBinUpdate = 1;
  EXPECT_EQ(du->SetChipBinMode(handle, 2, 2), 0u);
  // The 3 x 3 request also left 2 as the remembered bin, so this 2 x 2 is unchanged, and the
  // forced update stays pending because this model does not consume it.
  EXPECT_EQ(du->roixsize, 7u);
  EXPECT_EQ(du->forceBinUpdate, 1);
  du->ccdreg.reg42 = 9;
  EXPECT_EQ(du->SetChipBinMode(handle, 4, 4), 0u);
  EXPECT_EQ(du->ccdreg.reg42, 0);

  // DAZ09000I's 2 x 2 overscan depends on how it was reached.
  auto daz = make<DAZ09000I>();
  ASSERT_EQ(daz->SetChipBinMode(handle, 1, 1), 0u);
  ASSERT_EQ(daz->SetChipBinMode(handle, 2, 2), 0u);
  EXPECT_EQ(area_of_overscan(*daz), std::make_tuple(16u, 10u, 6u, 1400u));
  ASSERT_EQ(daz->SetChipBinMode(handle, 3, 3), 0u);
  EXPECT_EQ(area_of_overscan(*daz), std::make_tuple(16u, 10u, 6u, 1400u)) << "nothing programmed";
  // Back to 1 x 1 first: coming from 2 x 2, a 3 x 3 request is unchanged and would keep the old
  // overscan area instead of setting its own.
  ASSERT_EQ(daz->SetChipBinMode(handle, 1, 1), 0u);
  ASSERT_EQ(daz->SetChipBinMode(handle, 3, 3), 0u);
  EXPECT_EQ(area_of_overscan(*daz), std::make_tuple(11u, 10u, 5u, 900u));
  log.clear();
  ASSERT_EQ(daz->SetChipBinMode(handle, 5, 5), 0u);
  EXPECT_TRUE(log.has("HVXCCD|DAZ09000I.CPP|SetChipBinMode|BIN=other"));

  // ZAD16200O stays quiet about unchanged requests.
  auto zad = make<ZAD16200O>();
  log.clear();
  ASSERT_EQ(zad->SetChipBinMode(handle, 1, 1), 0u);
  ASSERT_EQ(zad->SetChipBinMode(handle, 1, 1), 0u);
  // Two calls give one line; ROZ27 logs its entry line even for an unchanged request.
  EXPECT_EQ(log.count("HVXCCD|ZAD16200O.CPP|SetChipBinMode|SetChipBinMode"), 1u);
  EXPECT_EQ(log.count("HVXCCD|ZAD16200O.CPP|SetChipBinMode|Binning mode seems not change.  lastcamxbin:1 wbin:1"), 0u);
}

TEST_F(A_Family, Dor814aAndZaz16803uBinRowsAndTheFocusStrip) {
  auto dor = make<DOR814A>();
  auto zaz = make<ZAZ16803U>();
  // Both models go through the same steps by way of the family class; they part where registers 42
  // and 46 are checked.
  for (A_Family_Ccd* m : {static_cast<A_Family_Ccd*>(dor.get()), static_cast<A_Family_Ccd*>(zaz.get())}) {
    SCOPED_TRACE(m->model().name);
    // A different mode first, so that the 3 x 3 request is a change and gets programmed.
    ASSERT_EQ(m->SetChipBinMode(handle, 1, 1), 0u);
    // 3 x 3 is the 2 x 2 row, scaled by the base.
    ASSERT_EQ(m->SetChipBinMode(handle, 3, 3), 0u);
    EXPECT_EQ(m->bin22to33, 1);
    EXPECT_EQ(std::tie(m->camxbin, m->ccdreg.HBIN, m->ccdreg.VBIN), std::make_tuple(2u, uint8_t{2}, uint8_t{2}));
    // 2 x 2 again: unchanged, but no longer served as 3 x 3.
    m->ccdreg.LineSize = 1;
    log.clear();
    ASSERT_EQ(m->SetChipBinMode(handle, 2, 2), 0u);
    EXPECT_EQ(m->bin22to33, 0);
    EXPECT_EQ(m->ccdreg.LineSize, 1) << "nothing programmed";
    EXPECT_TRUE(log.has(std::string("HVXCCD|") + m->model().name +
                        "|SetChipBinMode|Binning mode seems not change.  lastcamxbin:2 wbin:2"));
    // Neither pair is one of the listed modes, and both end in the 4 x 4 row. Each round starts
    // from 1 x 1, so both pairs meet the same remembered bin.
    for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{2, 1}, {5, 5}}) {
      ASSERT_EQ(m->SetChipBinMode(handle, 1, 1), 0u);
      // Planted values: DOR814A rewrites both registers with the 4 x 4 row, to 0 and 30, while
      // ZAZ16803U leaves them as they are.
      m->ccdreg.reg42 = 7;
      m->ccdreg.reg46 = 25;
      ASSERT_EQ(m->SetChipBinMode(handle, x, y), 0u);
      EXPECT_EQ(std::tie(m->camxbin, m->camybin, m->ccdreg.HBIN, m->ccdreg.VBIN),
                std::make_tuple(4u, 4u, uint8_t{2}, uint8_t{4}))
          << x << " x " << y;
      const bool dor814a = m == dor.get();
      EXPECT_EQ(m->ccdreg.reg42, dor814a ? 0 : 7);
      EXPECT_EQ(m->ccdreg.reg46, dor814a ? 30 : 25);
    }
    EXPECT_TRUE(camera.control_requests().empty()) << "bin modes are sent with the next exposure";
  }
  struct Focus {
    uint32_t centre;
    uint16_t top, bottom;
  };
  // The strip is 200 lines high around four times the given centre: 4 x 400 - 100 = 1500 lines are
  // skipped above and 2932 - 1500 = 1432 below. Centre 20 would start at -20 and 800 at 3100, so
  // these are held to the ends, with 0 or 3132 = 3332 - 200 lines skipped.
  for (const Focus& f : {Focus{20, 0, 3132}, Focus{400, 1500, 1432}, Focus{800, 3132, 0}}) {
    SCOPED_TRACE(f.centre);
    camera.clear_log();
    // The first coordinate has no effect on the expected values, as the strip takes whole lines of
    // 5120 samples.
    EXPECT_EQ(dor->SetFocusSetting(handle, 999, f.centre), 0u);
    EXPECT_EQ(std::make_tuple(dor->ccdreg.SKIP_TOP, dor->ccdreg.SKIP_BOTTOM), std::make_tuple(f.top, f.bottom));
    // The transfer size drops from the 524288 of the bin modes to 51200, which divides the strip
    // evenly: 5120 x 200 x 2 bytes are 40 such packets.
    EXPECT_EQ(std::make_tuple(dor->camx, dor->camy, dor->ccdreg.LineSize, dor->ccdreg.VericalSize, dor->psize),
              std::make_tuple(5120u, 200u, uint16_t{5120}, uint16_t{200}, 51200u));
    EXPECT_FALSE(camera.requests_of(0xB5).empty()) << "the strip goes out at once";
  }
  // The 4 comes from the 5 x 5 round above, the last bin mode set on this object.
  EXPECT_EQ(dor->lastcamxbin, 4u) << "the strip leaves the bin mode's memory";
  const auto before = zaz->ccdreg.SKIP_TOP;
  camera.clear_log();
  // This model accepts the call and does nothing: it answers success, but no register changes and
  // no request goes out.
  EXPECT_EQ(zaz->SetFocusSetting(handle, 10, 400), 0u);
  EXPECT_EQ(zaz->ccdreg.SKIP_TOP, before);
  EXPECT_TRUE(camera.control_requests().empty());
}

TEST_F(A_Family, WheelOrdersAsNumbersWithinTheSlots) {
  auto duz = make<DUZ29>();
  char order[3] = {'5', 0, 0};
  const uint64_t before = clock.slept();
  EXPECT_EQ(duz->SendOrder2CFW(handle, order, 1), 0u);
  ASSERT_EQ(camera.requests_of(0xC1).size(), 1u);
  // The character is turned into its number, so '5' goes out as the byte 5.
  EXPECT_EQ(camera.requests_of(0xC1)[0].data, std::vector<uint8_t>{5});
  // The wait passes on the virtual clock, so the 20 ms are exact and cost no real time.
  EXPECT_EQ(clock.slept() - before, 20u);
  EXPECT_GE(duz->cfwordertime, 0);
  char other[3] = {'3', 0, 0};
  EXPECT_EQ(duz->SendOrder2CFW(handle, other, 1), 0u);
  // An order of two characters is refused, yet it still moves the order memory: '5' becomes the
  // current order and '3' the previous one.
  EXPECT_EQ(duz->SendOrder2CFW(handle, order, 2), 0xFFFFFFFFu);
  EXPECT_EQ(duz->curfilterWheelOrder, '5') << "recorded though not sent";
  EXPECT_EQ(duz->prefilterWheelOrder, '3');
  EXPECT_EQ(camera.requests_of(0xC1).size(), 2u);
  // Nothing outside the wheel's positions goes out, nor is it recorded.
  for (char refused : {'9', 'A', '/', ':'}) {
    SCOPED_TRACE(refused);
    char bad[2] = {refused, 0};
    // The wheel has nine positions, 0 to 8, so '9' is the first one beyond it. '/' and ':' are the
    // characters just before '0' and just after '9', where a wrong range check would show.
    EXPECT_EQ(duz->SendOrder2CFW(handle, bad, 1), 0xFFFFFFFFu);
  }
  EXPECT_EQ(duz->curfilterWheelOrder, '5');
  char last[2] = {'8', 0};
  EXPECT_EQ(duz->SendOrder2CFW(handle, last, 1), 0u);
  EXPECT_EQ(camera.requests_of(0xC1).back().data, std::vector<uint8_t>{8});
  // A failed request answers its code without the wait.
  camera.faults.push_back({.request = 0xC1, .times = 1, .error = LIBUSB_ERROR_PIPE});
  const uint64_t at = clock.slept();
  EXPECT_EQ(duz->SendOrder2CFW(handle, other, 1), 0xFFFFFFFFu);
  EXPECT_EQ(clock.slept(), at);

  // The models with the family's command send the character on 0xD0.
  auto der = make<DER695U>();
  EXPECT_EQ(der->SendOrder2CFW(handle, other, 1), 0u);
  ASSERT_EQ(camera.requests_of(0xD0).size(), 1u);
  EXPECT_EQ(camera.requests_of(0xD0)[0].data, std::vector<uint8_t>{'3'});
  // Still the four of the other model: 5, 3, 8 and the failed order, which the camera records as
  // well.
  EXPECT_EQ(camera.requests_of(0xC1).size(), 4u);
}

TEST_F(A_Family, Rid28ReadsWholeLinesAndHasAFocusFrame) {
  auto rid = make<RID28>();
  EXPECT_EQ(rid->SetChipBinMode(handle, 3, 3), 0xFFFFFFFFu) << "3 x 3 is not offered";
  ASSERT_EQ(rid->SetChipBinMode(handle, 1, 1), 0u);
  EXPECT_EQ(rid->SetChipBinMode(handle, 3, 3), 0xFFFFFFFFu);
  // The refusal comes before any state changes: the 1 x 1 mode stays and the 3 x 3 mark is not
  // set.
  EXPECT_EQ(std::tie(rid->camxbin, rid->bin22to33), std::make_tuple(1u, uint8_t{0}));
  rid->flagquit = 0;
  ASSERT_EQ(rid->SetChipResolution(handle, 100, 50, 1000, 500), 0u);
  // The effective area's first line is added to the requested one: 50 + 35 = 85.
  EXPECT_EQ(rid->ccdreg.SKIP_TOP, 85);
  // 3332 - 50 - 500, from the requested position without the 35.
  EXPECT_EQ(rid->ccdreg.SKIP_BOTTOM, 2782);
  EXPECT_EQ(rid->ccdreg.VericalSize, 500);
  EXPECT_EQ(rid->ccdreg.LineSize, 5120) << "whole lines";
  EXPECT_EQ(std::tie(rid->camx, rid->camy, rid->chipoutputsizey), std::make_tuple(5120u, 500u, 500u));
  // The chip has already skipped the lines above, so the region starts at row 0 of the transfer.
  // Columns cannot be skipped on the chip, so 100 and 1000 remain to be cut from the whole lines.
  EXPECT_EQ(std::tie(rid->roixstart, rid->roiystart, rid->roixsize, rid->roiysize),
            std::make_tuple(100u, 0u, 1000u, 500u));
  EXPECT_EQ(rid->flagquit.load(), 1);
  EXPECT_EQ(rid->forceBinUpdate, 0);
  // One line above the limit: 201 lines are an ordinary region, 200 lines make the focus frame.
  ASSERT_EQ(rid->SetChipResolution(handle, 0, 0, 5120, 201), 0u);
  EXPECT_EQ(rid->forceBinUpdate, 0);
  ASSERT_EQ(rid->SetChipResolution(handle, 0, 0, 5120, 200), 0u);
  EXPECT_EQ(rid->forceBinUpdate, 1) << "the focus frame";
  // The bins are the same as before, so without the mark left by the focus frame this request
  // would be skipped and the camera would stay at 200 lines.
  EXPECT_EQ(rid->SetChipBinMode(handle, 1, 1), 0u);
  EXPECT_EQ(std::tie(rid->camy, rid->forceBinUpdate), std::make_tuple(3332u, uint8_t{0})) << "left by a bin request";
  rid->ignoreoverscan = 1;
  ASSERT_EQ(rid->SetChipResolution(handle, 100, 0, 10, 10), 0u);
  // With the overscan ignored, the region is counted from the effective area: 100 + 53.
  EXPECT_EQ(rid->roixstart, 153u);
  rid->ignoreoverscan = 0;
  ASSERT_EQ(rid->SetChipBinMode(handle, 4, 4), 0u);
  EXPECT_EQ(std::tie(rid->binsizex, rid->binsizey), std::make_tuple(1280u, 833u));
  const CcdRegisterBlock kept = rid->ccdreg;
  EXPECT_EQ(rid->SetChipResolution(handle, 281, 0, 1000, 10), 0xFFFFFFFFu) << "1281 > 1280";
  // In 32 bits the sum 4294967295 + 2 would wrap to 1 and pass the check against 833 lines.
  EXPECT_EQ(rid->SetChipResolution(handle, 0, 4294967295u, 10, 2), 0xFFFFFFFFu) << "added in 64 bits";
  EXPECT_EQ(rid->ccdreg.VericalSize, kept.VericalSize);
  ASSERT_EQ(rid->SetChipResolution(handle, 0, 100, 1280, 100), 0u);
  EXPECT_EQ(rid->ccdreg.SKIP_TOP, (100 + 10) * 4);
  EXPECT_EQ(rid->ccdreg.SKIP_BOTTOM, 833 - 200);
  EXPECT_TRUE(camera.control_requests().empty());

  // The focus frame: 200 lines of the 1 x 1 frame, uploaded at once (three alike blocks).
  struct Focus {
    uint32_t y;
    uint16_t top, bottom;
  };
  for (const Focus& f : {Focus{20, 0, 3132}, Focus{500, 1900, 1032}, Focus{760, 3132, 0}, Focus{25, 0, 2932}}) {
    SCOPED_TRACE(f.y);
    camera.clear_log();
    // Cleared so that the check below can show that, unlike a bin mode or a region, a focus frame
    // does not raise it.
    rid->flagquit = 0;
    const uint32_t last = rid->lastcamxbin;
    EXPECT_EQ(rid->SetFocusSetting(handle, 0, f.y), 0u);
    EXPECT_EQ(std::tie(rid->ccdreg.SKIP_TOP, rid->ccdreg.SKIP_BOTTOM), std::tie(f.top, f.bottom));
    EXPECT_EQ(std::tie(rid->camx, rid->camy, rid->psize), std::make_tuple(5120u, 200u, 51200u));
    EXPECT_EQ(std::tie(rid->ccdreg.HBIN, rid->ccdreg.VBIN, rid->ccdreg.reg32, rid->ccdreg.speed, rid->ccdreg.reg46),
              std::make_tuple(uint8_t{1}, uint8_t{1}, uint8_t{0}, uint8_t{1}, uint8_t{25}));
    EXPECT_EQ(area_of_overscan(*rid), std::make_tuple(4984u, 8u, 80u, 80u));
    EXPECT_EQ(rid->flagquit.load(), 0) << "nor the region nor the bins";
    EXPECT_EQ(rid->lastcamxbin, last);
    const auto blocks = camera.requests_of(0xB5);
    ASSERT_EQ(blocks.size(), 3u);
    // The block carries its 16-bit values high byte first: 1900 lines to skip travel as 0x07 0x6C.
    EXPECT_EQ(blocks[0].data[11] << 8 | blocks[0].data[12], f.top);
    EXPECT_EQ(blocks[0].data[9] << 8 | blocks[0].data[10], 200);
  }
  camera.faults.push_back({.request = 0xB5, .times = -1, .error = LIBUSB_ERROR_PIPE});
  EXPECT_EQ(rid->SetFocusSetting(handle, 0, 500), 0xFFFFFFFFu) << "the upload's result";
}

TEST_F(A_Family, Der695uReadsLeadingLinesInBinnedUnits) {
  auto der = make<DER695U>();
  ASSERT_EQ(der->SetChipBinMode(handle, 2, 2), 0u);
  ASSERT_EQ(der->SetChipResolution(handle, 0, 0, 1536, 1120), 0u);
  // 24 leading lines are read on top of the 1120 requested, and the region starts 12 lines into
  // the transfer to leave the first of them out.
  EXPECT_EQ(std::tie(der->chipoutputsizex, der->chipoutputsizey), std::make_tuple(1536u, 1144u));
  EXPECT_EQ(der->roiystart, 12u);
  EXPECT_EQ(std::tie(der->ccdreg.SKIP_TOP, der->ccdreg.SKIP_BOTTOM, der->ccdreg.VericalSize),
            std::make_tuple(uint16_t{0}, uint16_t{0}, uint16_t{1144}));
  ASSERT_EQ(der->SetChipResolution(handle, 10, 100, 500, 200), 0u);
  // 1120 - 100 - 200 = 820 lines remain below the region.
  EXPECT_EQ(std::tie(der->ccdreg.SKIP_TOP, der->ccdreg.SKIP_BOTTOM), std::make_tuple(uint16_t{100}, uint16_t{820}))
      << "lines of the binned frame";
  EXPECT_EQ(std::tie(der->camx, der->camy, der->roixstart), std::make_tuple(500u, 200u, 10u));
  // Beyond the binned frame: refused, nothing changed (the bottom skip would wrap).
  EXPECT_EQ(der->SetChipResolution(handle, 0, 1000, 100, 200), 0xFFFFFFFFu);
  EXPECT_EQ(der->ccdreg.SKIP_TOP, 100);
  // The limits are those of the 1536 x 1120 binned frame, while the camx and camy in the message
  // are the size of the region set before.
  EXPECT_TRUE(log.has("HVXCCD|DER695U.CPP|SetChipResolution|x + xsize > widthmax || y + ysize > heightmax.  "
                      "x=0 xsize=100 y=1000 ysize=200 camx=500 camy=200"));
  der->ignoreoverscan = 1;
  ASSERT_EQ(der->SetChipResolution(handle, 0, 0, 1536, 100), 0u);
  EXPECT_EQ(std::tie(der->roixstart, der->roixsize), std::make_tuple(0u, 1536u)) << "30 + 1536 overruns";
  // The column offset is dropped because it would overrun the line, but the line offset still
  // applies: 8 for the effective area plus the 12 leading lines.
  EXPECT_EQ(der->roiystart, 8u + 12u);
  // The transfer grows by the same offset, so that the region still fits behind it: 132 lines.
  EXPECT_EQ(der->chipoutputsizey, 100u + 8 + 24);
  der->ignoreoverscan = 0;
  // 3 x 3: the 2 x 2 readout covers the region, resized back on delivery.
  ASSERT_EQ(der->SetChipBinMode(handle, 3, 3), 0u);
  ASSERT_EQ(der->SetChipResolution(handle, 10, 10, 100, 100), 0u);
  EXPECT_EQ(std::tie(der->wantedWidth, der->wantedHeight), std::make_tuple(100u, 100u));
  // Positions and sizes are scaled by 3/2 from 3 x 3 pixels to 2 x 2 pixels: 10 becomes 15 and 100
  // becomes 150. The requested 100 x 100 is kept as the wanted size for the resize.
  EXPECT_EQ(std::tie(der->roixstart, der->ccdreg.SKIP_TOP, der->roixsize, der->roiysize),
            std::make_tuple(15u, uint16_t{15}, 150u, 150u));
  // 1536 x 2 / 3 = 1024 is the widest region the 2 x 2 line can supply.
  EXPECT_EQ(der->SetChipResolution(handle, 0, 0, 1025, 10), 0xFFFFFFFFu) << "the 3 x 3 frame is 1024 wide";
}

// A 4 x 4 frame of the ROZ27 through the family base: lines of 2560 samples averaged in pairs.
class Roz27_Frame : public Hvx_Family_Test<ROZ27> {
 protected:
  Roz27_Frame() : Hvx_Family_Test(0x1651) {}
};

TEST_F(Roz27_Frame, FourByFourIsHalfTheTransferredLines) {
  // Buffers for the 4 x 4 frame only, not the whole sensor.
  cam->ccdimagew = 1400;
  cam->ccdimageh = 1000;
  // The smaller chip size has to be in place before this call for the buffers to come out small;
  // 1400 x 1000 leaves room for the 1280 x 833 picture.
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  ASSERT_EQ(cam->SetChipBinMode(handle, 4, 4), 0u);
  ASSERT_EQ(cam->ccdreg.LineSize, 2560);
  // Rounded up to whole packets: 2560 x 833 x 2 = 4264960 bytes need 9 packets of 524288, the last
  // one mostly beyond the picture.
  const uint32_t packets = (2560u * 833 * 2 + 524287) / 524288;
  stream(524288 * packets, kUsb2Ending);
  ASSERT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  EXPECT_EQ(cam->totalp, packets);
  // Filled with a fixed byte and sized as the client's own frame memory; it is cut to the 1280 x
  // 833 picture before the comparison.
  std::vector<uint8_t> frame(cam->rawarray_mem_len, 0xEE);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_TRUE(eventually([&] { return cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_EQ(std::tie(w, h, bpp), std::make_tuple(1280u, 833u, 16u));
  frame.resize(1280 * 833 * 2);
  // The reference picture from the bytes sent. The chip has already binned the lines, so just
  // neighbours in a line are averaged, rounding down. Samples arrive high byte first and are
  // delivered low byte first: 12 34 and 12 36 give 0x1235, stored as 35 12. The sum is taken in 32
  // bits, so two full samples do not overflow.
  const auto expect = [](const std::vector<uint8_t>& sent) {
    std::vector<uint8_t> out(1280 * 833 * 2);
    for (size_t i = 0; i < 1280 * 833; ++i) {
      const uint32_t a = sent[4 * i] << 8 | sent[4 * i + 1], b = sent[4 * i + 2] << 8 | sent[4 * i + 3];
      out[2 * i] = static_cast<uint8_t>((a + b) / 2);
      out[2 * i + 1] = static_cast<uint8_t>((a + b) / 2 >> 8);
    }
    return out;
  };
  EXPECT_GE(frame_of(frame, expect, 524288 * packets), 0);
}

}  // namespace
