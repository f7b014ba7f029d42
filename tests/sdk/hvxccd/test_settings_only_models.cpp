// The models that keep settings but drive no camera (the five G-series classes and the two
// solar ones): one table of their geometry, capability lists, ranges, speed maxima, bin rows
// and focus skips; their initialisation and its one exposure unit; that nothing of it ever
// reaches the camera; and, through the API, that a frame request of a model without frames
// ends at once.

#include <array>
#include <future>
#include <set>
#include <string>

#include "Hvx_Sdk_Test.h"
#include "sdk/hvxccd/src/Settings_Only_Model.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

// The all-ones answer with which the calls refuse. In the table it also marks a control that is
// not offered and, as speed_max, a model that stores no speed.
constexpr uint32_t F = 0xFFFFFFFF;

// What one SetChipBinMode call must leave behind. One bins value serves both directions, as
// camxbin and camybin are each compared with it; an area written as {} must be all zeros.
struct Bin_Expect {
  uint32_t bins, camx, camy, psize;
  Ccd_Area effective, overscan, useless;
};

// One row for each model, filled by position: a field inserted in the middle shifts the values
// after it in every row of cases().
struct Model_Case {
  const char* name;
  std::unique_ptr<HVXBASE> (*make)();
  // The size as constructed, compared with camx, camy and the ccdimage pair. A bin row has its own
  // size: REZ08050U starts 3378 wide, but a (1, 1) request makes camx 3392.
  uint32_t width, height;
  double chip_width, chip_height, pixel;
  uint32_t bits;
  // The ids below 80 that must answer 0; each other id must answer F. Control 20 is kept out,
  // since its answer can be another number, such as 3 for REZ08050U.
  std::set<uint32_t> controls;
  uint32_t colour;          // control 20 as constructed
  double gain_max;
  bool cooler_ranges, control70;
  uint32_t speed_max;       // F: any speed answers 0 and nothing is stored
  // F here does not mean that nothing happened: the members of the bin row are still expected to
  // be set after a refused call.
  uint32_t bin_answer;
  // Indexed by request - 1. The bins reached need not be those asked for: a request of (3, 3)
  // gives 8 on VUZ16000O, 1 on RARAZ1600 and 4 on the others.
  std::array<Bin_Expect, 4> bins;  // requests (1, 1) to (4, 4) on a new object
  bool focus;
  // Every model is constructed with 1000. A 1 here means that the set-up divided it by 1000, a
  // 1000 that the value is kept as given, which only VEZ50UR does.
  double exposure_after_init;  // camtime once InitChipRegs has run
  uint32_t live;
  bool full_progress;
};

// Areas that several rows share, as x, y, width, height. Changing one of them changes the
// expectation of each model that names it.
constexpr Ccd_Area a1{30, 12, 1000, 1000}, o1{1000, 11, 30, 1000};
constexpr Ccd_Area a2{20, 20, 1000, 1000}, o2{1000, 15, 20, 1000};
constexpr Ccd_Area a4{16, 11, 600, 600}, o4{600, 7, 5, 600};
constexpr Ccd_Area s1{40, 40, 3336, 2496}, s2{24, 17, 1668, 1248}, so2{1750, 15, 20, 1200};
// Not to be computed from s1: s2 halves its size exactly (3336 x 2496 to 1668 x 1248), but a
// quarter of the width would be 834, not 832.
constexpr Ccd_Area s4{16, 11, 832, 624}, so4{876, 7, 5, 600};

// Built at the first call and then handed out by const reference, so a test can alter only the
// objects that make returns. A new model needs a row here, an entry in Settings_Only_Types and one
// in the parameter list at the end.
const std::vector<Model_Case>& cases() {
  static const std::vector<Model_Case> table = {
      {"VUZ16000O", new_VUZ16000O, 4960, 3328, 17.96, 13.52, 5.4, 16, {6, 8, 21, 22, 24, 26, 57, 70}, F, 510, true,
       true, 1, F,
       {{{1, 4960, 3328, 0, a1, o1, {2489, 0, 142, 3328}},
         {2, 4960, 3328, 0, a2, o2, {2489, 0, 144, 1664}},
         {8, 4960, 3328, 1024, a4, o4, {2489, 0, 144, 416}},
         {4, 4960, 3328, 1024, a4, o4, {2489, 0, 144, 832}}}},
       true, 1, 0, true},
      {"REZ08050U", new_REZ08050U, 3378, 2560, 17.96, 13.52, 5.4, 16,
       {6, 8, 14, 15, 16, 18, 21, 22, 24, 25, 26, 57, 59, 70}, 3, 100, true, true, 2, F,
       {{{1, 3392, 2560, 7168, a1, o1, {1688, 0, 16, 2560}},
         {2, 1696, 1280, 7168, a2, o2, {1688, 0, 16, 2560}},
         {4, 848, 640, 1024, a4, o4, {1688, 0, 16, 2560}},
         {4, 848, 640, 1024, a4, o4, {1688, 0, 16, 2560}}}},
       true, 1, 0, true},
      {"VOR814O", new_VOR814O, 3584, 2728, 17.96, 13.52, 5.4, 16, {6, 8, 21, 22, 24, 26, 57, 59, 70}, 0, 510, true,
       true, 2, F,
       {{{1, 3584, 2728, 0, a1, o1, {1732, 0, 120, 2728}},
         {2, 3584, 2728, 0, a2, o2, {1732, 0, 120, 1364}},
         {4, 3584, 2728, 1024, a4, o4, {1732, 0, 128, 682}},
         {4, 3584, 2728, 1024, a4, o4, {1732, 0, 128, 682}}}},
       true, 1, 0, true},
      {"ROV45ER", new_ROV45ER, 1280, 1024, 17.96, 13.52, 5.4, 16, {6, 8, 14, 15, 16, 18, 21, 22, 24, 57, 59}, 0, 510,
       true, false, 2, F,
       {{{1, 1280, 1024, 0, a1, o1, {0, 0, 0, 1024}},
         {2, 1280, 1024, 0, a2, o2, {0, 0, 0, 1024}},
         {4, 1280, 1024, 1024, a4, o4, {0, 0, 0, 1024}},
         {4, 1280, 1024, 1024, a4, o4, {0, 0, 0, 1024}}}},
       true, 1, 0, true},
      {"VEZ50UR", new_VEZ50UR, 8400, 6220, 49.1, 36.8, 6.0, 16, {6, 8, 14, 15, 16, 18, 21, 22, 24, 57}, F, 511, true,
       false, 1, F,
       {{{1, 8400, 6220, 0, s1, o1, {}},
         {2, 1792, 1287, 7168, s2, so2, {}},
         {4, 896, 644, 1024, s4, so4, {}},
         {4, 896, 644, 1024, s4, so4, {}}}},
       true, 1000, F, true},
      {"DEDUZ800I", new_DEDUZ800I, 3584, 2574, 17.96, 13.52, 5.4, 16, {6, 8, 17, 18, 21, 22, 24, 25, 26, 44, 57, 70},
       F, 511, true, true, 1, F,
       {{{1, 3584, 2574, 7168, s1, {3486, 30, 30, 2450}, {}},
         {2, 1792, 1287, 7168, s2, so2, {}},
         {4, 896, 644, 1024, s4, so4, {}},
         {4, 896, 644, 1024, s4, so4, {}}}},
       true, 1, F, true},
      {"RARAZ1600", new_RARAZ1600, 4928, 3264, 17.96, 13.52, 5.4, 8, {6, 8, 21, 57}, F, 19, false, false, F, 0,
       {{{1, 4928, 3264, 0, {}, {}, {}},
         {1, 4928, 3264, 0, {}, {}, {}},
         {1, 4928, 3264, 0, {}, {}, {}},
         {1, 4928, 3264, 0, {}, {}, {}}}},
       false, 1, F, false},
  };
  return table;
}

// Takes braced lists, so four separate members of a camera can be compared with one area. A
// failure shows only false; the SCOPED_TRACE around the call tells the model.
bool same(const Ccd_Area& a, const Ccd_Area& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Resets the client's global state before and after each test. There is no simulated camera here:
// the tests on this fixture call the models with a null handle.
class Hvx_Settings_Only : public ::testing::Test {
 protected:
  Hvx_Settings_Only() {
    hvxccd_internalReset();
    gl_msgEnable = 0;
  }
  ~Hvx_Settings_Only() override { hvxccd_internalReset(); }
  Log_Lines log;
};

// The order of the steps counts. The constructed values are read first, because SetChipSpeed then
// changes usbspeed on the same object, and the bin requests get objects of their own because they
// change camx and camy.
TEST_F(Hvx_Settings_Only, GeometryCapabilitiesRangesSpeedsAndBinRows) {
  for (const Model_Case& m : cases()) {
    SCOPED_TRACE(m.name);
    const auto c = m.make();
    EXPECT_EQ(c->camx, m.width);
    EXPECT_EQ(c->camy, m.height);
    EXPECT_EQ(c->ccdimagew, m.width);
    EXPECT_EQ(c->ccdimageh, m.height);
    EXPECT_DOUBLE_EQ(c->ccdchipw, m.chip_width);
    EXPECT_DOUBLE_EQ(c->ccdchiph, m.chip_height);
    EXPECT_DOUBLE_EQ(c->ccdpixelw, m.pixel);
    EXPECT_DOUBLE_EQ(c->ccdpixelh, m.pixel);
    EXPECT_EQ(c->cambits, m.bits);
    EXPECT_EQ(c->camchannels, 1u);
    EXPECT_EQ(c->usbspeed, 1u);
    EXPECT_EQ(c->camtime, 1000);
    EXPECT_EQ(c->camgain, 0);
    EXPECT_EQ(c->camoffset, 140);
    EXPECT_EQ(c->IsColor, 1);
    EXPECT_EQ(c->usbep, 0x82);
    EXPECT_EQ(c->GetReadingProgress(nullptr), m.full_progress ? 100.0 : 0.0);
    // Capabilities: exactly the listed ids, and control 20's own answer.
    for (uint32_t id = 0; id < 80; ++id) {
      // Left to the check after the loop, which compares the answer with the row's colour value
      // instead of a plain yes or no.
      if (id == CAM_COLOR) continue;
      EXPECT_EQ(c->IsChipHasFunction(static_cast<CONTROL_ID>(id)), m.controls.count(id) ? 0u : F) << id;
    }
    EXPECT_EQ(c->IsChipHasFunction(CAM_COLOR), m.colour);
    // Ranges.
    struct Range {
      CONTROL_ID id;
      double min, max, step;
      bool offered;
    };
    // The zeros in the rows that are not offered are only fillers: the loop below leaves such a
    // row before it compares them.
    const Range ranges[] = {{CONTROL_GAIN, 0, m.gain_max, 1, true},
                            {CONTROL_EXPOSETIME, 1000, 3.6e9, 1000, true},
                            {CONTROL_COOLTEMP, -50, 50, 0.5, m.cooler_ranges},
                            {CONTROL_COOLTARGETTEMP, -50, 50, 0.5, m.cooler_ranges},
                            {CONTROL_COOLPWM, 0, 255, 1, m.cooler_ranges},
                            {CONTROL_SETCOOLPWM, 0, 255, 1, m.cooler_ranges},
                            {CAM_FEATURE70, 0, 1, 1, m.control70},
                            {CONTROL_OFFSET, 0, 0, 0, false},
                            {CONTROL_SPEED, 0, 0, 0, false}};
    for (const Range& r : ranges) {
      // No expected value is -1, so a call that answers 0 without writing its results fails the
      // comparisons below.
      double min = -1, max = -1, step = -1;
      ASSERT_EQ(c->GetControlMinMaxStepValue(r.id, &min, &max, &step), r.offered ? 0u : F) << r.id;
      if (!r.offered) continue;
      EXPECT_EQ(min, r.min) << r.id;
      EXPECT_EQ(max, r.max) << r.id;
      EXPECT_EQ(step, r.step) << r.id;
    }
    // Speeds up to the maximum are stored in the member and the register field.
    if (m.speed_max == F) {
      // The speed is accepted but dropped: usbspeed keeps the 1 it was constructed with.
      EXPECT_EQ(c->SetChipSpeed(nullptr, 7), 0u);
      EXPECT_EQ(c->usbspeed, 1u) << "nothing stored";
    } else {
      // Zero comes first because the constructed speed is already 1. For a model whose maximum is
      // 1, storing the maximum alone would show no change.
      EXPECT_EQ(c->SetChipSpeed(nullptr, 0), 0u);
      EXPECT_EQ(c->usbspeed, 0u);
      EXPECT_EQ(c->SetChipSpeed(nullptr, m.speed_max), 0u);
      EXPECT_EQ(c->usbspeed, m.speed_max);
      EXPECT_EQ(c->ccdreg.speed, m.speed_max);
      // One past the maximum must be refused without a trace: REZ08050U refuses 3 and stays at 2.
      EXPECT_EQ(c->SetChipSpeed(nullptr, m.speed_max + 1), F);
      EXPECT_EQ(c->usbspeed, m.speed_max) << "unchanged";
    }
    // Bin rows, each on a new object.
    for (uint32_t request = 1; request <= 4; ++request) {
      SCOPED_TRACE(testing::Message() << "bins " << request);
      // A new object for each request, so areas and sizes left by the request before cannot make a
      // row pass.
      const auto b = m.make();
      EXPECT_EQ(b->SetChipBinMode(nullptr, request, request), m.bin_answer);
      // For VUZ16000O, request 3 reads bins[2] and expects bins of 8 with psize 1024; request 4
      // reads bins[3] and expects 4, with a useless area 832 high instead of 416.
      const Bin_Expect& e = m.bins[request - 1];
      EXPECT_EQ(b->camxbin, e.bins);
      EXPECT_EQ(b->camybin, e.bins);
      EXPECT_EQ(b->camx, e.camx);
      EXPECT_EQ(b->camy, e.camy);
      EXPECT_EQ(b->psize, e.psize);
      EXPECT_TRUE(same({b->onlyStartX, b->onlyStartY, b->onlySizeX, b->onlySizeY}, e.effective));
      EXPECT_TRUE(same({b->overScanStartX, b->overScanStartY, b->overScanSizeX, b->overScanSizeY}, e.overscan));
      EXPECT_TRUE(same({b->uselessstartx, b->uselessstarty, b->uselesssizex, b->uselesssizey}, e.useless));
    }
    // A pair that is no row of its own takes the last row.
    const auto odd = m.make();
    odd->SetChipBinMode(nullptr, 2, 1);
    // Index 2 is the row of the (3, 3) request, which has no row of its own either and so shows
    // the last one: 8 for VUZ16000O, 1 for RARAZ1600, 4 for the rest.
    EXPECT_EQ(odd->camxbin, m.bins[2].bins);
  }
}

// One list of skips serves every model with focus, because the stripe is 3584 x 200 whatever the
// size of the sensor.
TEST_F(Hvx_Settings_Only, FocusStripesAroundFourTimesTheRow) {
  struct Skip {
    uint32_t y, top, bottom;
  };
  // Between the edges the top is 4 * y - 100 and the bottom 2174 - top: row 100 gives 300 and
  // 1874. Row 24 would give -4, so it takes the fixed pair 0 and 2374; row 568 still gives 2172
  // and 2, while row 569 would pass 2174 and takes 2474 and 0.
  const Skip skips[] = {{10, 0, 2374},   {24, 0, 2374},    {25, 0, 2174},  {100, 300, 1874},
                        {300, 1100, 1074}, {568, 2172, 2},  {569, 2474, 0}, {600, 2474, 0}};
  for (const Model_Case& m : cases()) {
    SCOPED_TRACE(m.name);
    for (const Skip& s : skips) {
      SCOPED_TRACE(s.y);
      const auto c = m.make();
      // The column 123 has no part in the expectations: the stripe's area begins at x 0.
      EXPECT_EQ(c->SetFocusSetting(nullptr, 123, s.y), 0u);
      // A model without focus still answers 0, so only the untouched registers and width tell that
      // the call did nothing.
      if (!m.focus) {
        EXPECT_EQ(c->ccdreg.SKIP_TOP + c->ccdreg.SKIP_BOTTOM + c->ccdreg.LineSize, 0) << "nothing stored";
        EXPECT_EQ(c->camx, m.width);
        continue;
      }
      EXPECT_EQ(c->ccdreg.SKIP_TOP, s.top);
      EXPECT_EQ(c->ccdreg.SKIP_BOTTOM, s.bottom);
      EXPECT_EQ(c->camxbin + c->camybin, 2u);
      EXPECT_EQ(c->camx, 3584u);
      EXPECT_EQ(c->camy, 200u);
      EXPECT_EQ(c->ccdreg.HBIN + c->ccdreg.VBIN, 2);
      EXPECT_EQ(c->ccdreg.LineSize, 3584);
      EXPECT_EQ(c->ccdreg.VericalSize, 200);
      EXPECT_EQ(c->psize, 7168u);
      EXPECT_EQ(c->ccdreg.reg32, 0);
      EXPECT_EQ(c->ccdreg.speed, 1);
      EXPECT_EQ(c->ccdreg.reg46, 20);
      EXPECT_EQ(c->ccdreg.reg47, 1120);
      EXPECT_EQ(c->ccdreg.reg36, 0);
      EXPECT_TRUE(same({c->onlyStartX, c->onlyStartY, c->onlySizeX, c->onlySizeY}, {0, 0, 3584, 200}));
      EXPECT_TRUE(same({c->overScanStartX, c->overScanStartY, c->overScanSizeX, c->overScanSizeY}, {7, 480, 874, 4}));
    }
  }
}

TEST_F(Hvx_Settings_Only, InitialisationFailsAtTheExposureAndKeepsItsUnit) {
  for (const Model_Case& m : cases()) {
    SCOPED_TRACE(m.name);
    const auto c = m.make();
    // Marks for the steps that follow the exposure: were they run, they would replace the 7 and
    // the 5.
    c->camgain = 7;
    c->roixsize = 5;
    EXPECT_EQ(c->InitChipRegs(nullptr), F);
    EXPECT_EQ(c->camtime, m.exposure_after_init);
    EXPECT_EQ(c->camgain, 7) << "the steps after the exposure are not run";
    EXPECT_EQ(c->roixsize, 5u);
    EXPECT_EQ(c->camxbin, 1u);
    EXPECT_EQ(c->targetTEMP, -100);
    // Applied again, the exposure stays what it is.
    EXPECT_EQ(c->InitChipRegs(nullptr), F);
    EXPECT_EQ(c->camtime, m.exposure_after_init);
    EXPECT_EQ(c->ReSetParams2cam(nullptr), F);
    EXPECT_EQ(c->camtime, m.exposure_after_init);
    // A new exposure: 20000 us.
    EXPECT_EQ(c->SetChipExposeTime(nullptr, 20000), F);
    // 20000 / 1000 = 20 for the models that store the divided value; VEZ50UR keeps 20000.
    const double stored = m.exposure_after_init == 1 ? 20 : 20000;
    EXPECT_EQ(c->camtime, stored);
    EXPECT_EQ(c->ReSetParams2cam(nullptr), F);
    EXPECT_EQ(c->camtime, stored);
    // The answer is F, yet the new gain stays in the member: a refused setter does not put the old
    // value back.
    EXPECT_EQ(c->SetChipGain(nullptr, 12), F);
    EXPECT_EQ(c->camgain, 12);
  }
}

// The classes on a simulated camera in slot 0: what their operations do, and that none of
// them sends anything.
template <typename T>
class Hvx_Settings_Only_Slot : public Hvx_Slot_Test<T> {};
using Settings_Only_Types = ::testing::Types<VUZ16000O, REZ08050U, VOR814O, ROV45ER, VEZ50UR, DEDUZ800I, RARAZ1600>;
// Each class gets its own run of the typed test, with the simulated camera and handle of the slot
// fixture. The types must be listed by hand, as they cannot be taken from cases().
TYPED_TEST_SUITE(Hvx_Settings_Only_Slot, Settings_Only_Types);

// Runs the operations with a real handle and looks at the request log once, at the end. A new
// operation belongs between clear_log and that last check.
TYPED_TEST(Hvx_Settings_Only_Slot, NothingEverReachesTheCamera) {
  auto* c = this->cam;
  hvxccd_handle* h = this->handle;
  // Drops whatever the fixture's own set-up has sent, so the final check counts the calls below
  // alone.
  this->camera.clear_log();
  const bool raraz = std::is_same_v<TypeParam, RARAZ1600>;
  EXPECT_EQ(c->InitChipRegs(h), F);
  EXPECT_EQ(c->ReSetParams2cam(h), F);
  EXPECT_EQ(c->SetChipResolution(h, 10, 10, 100, 100), 0u);
  EXPECT_EQ(c->roixstart + c->roiystart, 0u) << "the request is ignored";
  EXPECT_EQ(c->roixsize, c->camx);
  EXPECT_EQ(c->roiysize, c->camy);
  // The bounds are checked although the region asked for is otherwise ignored: column 1 plus the
  // full width ends one column past the sensor.
  EXPECT_EQ(c->SetChipResolution(h, 1, 0, c->ccdimagew, 10), F) << "past the sensor";
  EXPECT_EQ(c->BeginSingleExposure(h), 0u);
  EXPECT_EQ(c->CancelExposing(h), 0u);
  EXPECT_EQ(c->flagquit.load(), 1);
  // Cleared by hand, because the first cancel left it at 1 and the check of the second one would
  // pass even if that did nothing.
  c->flagquit = 0;
  EXPECT_EQ(c->CancelExposingAndReadout(h), 0u);
  EXPECT_EQ(c->flagquit.load(), 1);
  EXPECT_EQ(c->SetStreamMode(h, 1), 0u);
  EXPECT_EQ(c->streammode, 1);
  // Any mode but 1 is expected to count as 0: after the 1 above, 7 is accepted and streammode
  // falls back to 0.
  EXPECT_EQ(c->SetStreamMode(h, 7), 0u);
  EXPECT_EQ(c->streammode, 0);
  EXPECT_EQ(c->SetTrigerFunction(h, 1), F);
  c->SetChipCoolPWM(h, 100);
  EXPECT_EQ(c->targetTEMP, -100);
  c->AutoTempControl(h, -10);
  c->GetChipCoolTemp(h);
  EXPECT_EQ(c->SetChipBinMode(h, 2, 2), raraz ? 0u : F);
  // Comes after the region checks on purpose: for the models with focus it sets camx to 3584 and
  // camy to 200.
  EXPECT_EQ(c->SetFocusSetting(h, 0, 300), 0u);
  c->SendOrder2CFW(h, const_cast<char*>("1"), 1);
  // A fill pattern that shows whether one of the readers below writes into the buffer.
  std::vector<uint8_t> frame(64, 0x3C);
  uint32_t w = 0, ht = 0, bpp = 0, ch = 0;
  c->GetSingleFrame(h, &w, &ht, &bpp, &ch, frame.data());
  c->GetLiveFrame(h, &w, &ht, &bpp, &ch, frame.data());
  c->BeginLiveExposure(h);
  c->StopLiveExposure(h);
  EXPECT_EQ(frame, std::vector<uint8_t>(64, 0x3C)) << "no frame written";
  EXPECT_TRUE(this->camera.requests.empty());
}

TEST_F(Hvx_Settings_Only, OperationsOfSomeClasses) {
  // The log line of the stream mode carries each class's file tag.
  for (const Model_Case& m : cases()) {
    const auto c = m.make();
    log.clear();
    c->SetStreamMode(nullptr, 1);
    const std::string name = m.name;
    // Compares presence with expectation, so for RARAZ1600 the line must be absent.
    EXPECT_EQ(log.has("HVXCCD|" + name + ".CPP|SetStreamMode|SetStreamMode 1"), name != "RARAZ1600") << name;
  }
  // The cooler of the classes that have one.
  for (auto make : {new_VOR814O, new_ROV45ER, new_DEDUZ800I}) {
    const auto c = make();
    EXPECT_EQ(c->AutoTempControl(nullptr, -12.5), 0u);
    EXPECT_EQ(c->targetTEMP, -12.5);
    EXPECT_EQ(c->flagtempauto, 1);
    // Manual power without a camera answers F, but still ends the regulation's target: -12.5
    // becomes -100.
    EXPECT_EQ(c->SetChipCoolPWM(nullptr, 80), F);
    EXPECT_EQ(c->targetTEMP, -100);
  }
  for (auto make : {new_REZ08050U, new_VEZ50UR, new_DEDUZ800I}) {
    const auto c = make();
    // Planted values: the call must clear the power and answer 0.0, not the 4 that is stored.
    c->currentPWM = 90;
    c->currentTEMP = 4;
    EXPECT_EQ(c->GetChipCoolTemp(nullptr), 0.0);
    EXPECT_EQ(c->currentPWM, 0);
    EXPECT_EQ(c->GetChipCoolPWM(), 0);
    uint32_t w = 0, h = 0;
    EXPECT_EQ(c->CorrectWH(&w, &h), 0u);
    // Emptied just before the getters, which must read their members without writing a log line.
    log.clear();
    EXPECT_EQ(c->GetChipExposeTime(), 1000);
    EXPECT_EQ(c->GetChipGain(), 0);
    EXPECT_EQ(c->GetChipSpeed(), 1);
    EXPECT_EQ(c->GetChipBitsMode(), 16);
    EXPECT_TRUE(log.lines().empty());
  }
  // Live mode answers 0 where the class has none of its own to refuse.
  for (auto make : {new_VUZ16000O, new_REZ08050U, new_VOR814O, new_ROV45ER}) {
    const auto c = make();
    EXPECT_EQ(c->BeginLiveExposure(nullptr), 0u);
    EXPECT_EQ(c->StopLiveExposure(nullptr), 0u);
  }
  // The frame readers: the nominal size and no frame, or the base's none.
  struct Reader {
    std::unique_ptr<HVXBASE> (*make)();
    uint32_t w, h, bpp;
  };
  for (const Reader& r : {Reader{new_VEZ50UR, 8400, 6220, 16}, Reader{new_RARAZ1600, 4928, 3264, 8},
                          Reader{new_DEDUZ800I, 0, 0, 0}}) {
    const auto c = r.make();
    // Zeros, so the DEDUZ800I row proves that its reader leaves the outputs alone, while the other
    // two report their size together with the F.
    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    uint8_t frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(c->GetSingleFrame(nullptr, &w, &h, &bpp, &ch, frame), F);
    EXPECT_EQ(c->flagquit.load(), 1) << "the API's wait ends";
    EXPECT_EQ(w, r.w);
    EXPECT_EQ(h, r.h);
    EXPECT_EQ(bpp, r.bpp);
    // 1 + 8: the first and the last byte are as they were.
    EXPECT_EQ(frame[0] + frame[7], 9);
    EXPECT_EQ(c->GetLiveFrame(nullptr, &w, &h, &bpp, &ch, frame), F);
  }
  // RARAZ1600's region carries its areas.
  const auto raraz = new_RARAZ1600();
  // The region asked for is 100 x 100, but the effective area becomes the whole sensor. The bin
  // rows of this model expect empty areas, since only this call sets them.
  ASSERT_EQ(raraz->SetChipResolution(nullptr, 0, 0, 100, 100), 0u);
  EXPECT_TRUE(same({raraz->onlyStartX, raraz->onlyStartY, raraz->onlySizeX, raraz->onlySizeY}, {0, 0, 4928, 3264}));
  EXPECT_TRUE(same({raraz->overScanStartX, raraz->overScanStartY, raraz->overScanSizeX, raraz->overScanSizeY},
                   {7, 480, 874, 4}));
  EXPECT_EQ(new_DEDUZ800I()->SendOrder2CFW(nullptr, const_cast<char*>("3"), 1), 0u);
}

// The whole road through the API, which allocates each camera's frame buffers (up to 430 MB
// at once).
struct Maker {
  const char* name;
  std::unique_ptr<HVXBASE> (*make)();
};
// GoogleTest finds this by argument lookup, so it must stay in the namespace of Maker. Without it
// a failure would print the bytes of the structure.
void PrintTo(const Maker& maker, std::ostream* out) { *out << maker.name; }
class Hvx_Settings_Only_Big_Buffers : public Hvx_Sdk_Test, public ::testing::WithParamInterface<Maker> {};

TEST_P(Hvx_Settings_Only_Big_Buffers, AFrameRequestEndsAtOnceAndNothingIsSent) {
  // In place before the start and the scan, so the simulated device becomes the model under test
  // whatever id the factory is asked for.
  Hvxccd::Model_Factory_Override models([](uint32_t) { return GetParam().make(); });
  Sim::SimHvxCamera& sim = camera_at(0x1618, 0x0237, 1, {1}, 7);
  ASSERT_EQ(start(), 0u);
  ASSERT_EQ(ScanHVXCCD(), 1u);
  const std::string id = id_at(0);
  hvxccd_handle* handle = OpenHVXCCD(id.c_str());
  ASSERT_NE(handle, nullptr);
  const uint32_t slot = slot_of(id);
  ASSERT_NE(slot, kNoSlot);
  HVXBASE* c = nullptr;
  {
    std::scoped_lock lock(cydevMutex);
    // Borrowed from the slot, which keeps ownership: the pointer is not used after CloseHVXCCD.
    c = cydev[slot].qcam.get();
  }
  ASSERT_NE(c, nullptr);
  // The opening may talk to the device; from here to the end, closing included, nothing may be
  // sent.
  sim.clear_log();
  EXPECT_EQ(InitHVXCCD(handle), F) << "the exposure cannot be told to the camera";
  EXPECT_EQ(SetHVXCCDResolution(handle, 0, 0, c->camx, c->camy), 0u);
  EXPECT_NE(ExpHVXCCDSingleFrame(handle), F);
  // The read would wait for ever on a model that never delivers: it runs under a watchdog.
  std::vector<uint8_t> frame(1024, 0x11);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  // The read works on the locals of this test by reference, so it must have ended before they go.
  // The get() below waits for that.
  auto read = std::async(std::launch::async, [&] { return GetHVXCCDSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()); });
  if (read.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    // Sets the flag that ends the API's wait, so the get() below returns and the test fails
    // instead of hanging.
    c->flagquit = 1;
    ADD_FAILURE() << "the frame request did not end";
  }
  EXPECT_EQ(read.get(), F);
  EXPECT_EQ(frame, std::vector<uint8_t>(1024, 0x11));
  EXPECT_EQ(CloseHVXCCD(handle), 0u);
  EXPECT_TRUE(sim.requests.empty());
  EXPECT_EQ(bus.handles_open(), 0) << "closing lets the device go";
}

// The last argument turns the model name into the test's suffix, so names must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Models, Hvx_Settings_Only_Big_Buffers,
                         ::testing::Values(Maker{"VUZ16000O", new_VUZ16000O}, Maker{"REZ08050U", new_REZ08050U},
                                           Maker{"VOR814O", new_VOR814O}, Maker{"ROV45ER", new_ROV45ER},
                                           Maker{"VEZ50UR", new_VEZ50UR}, Maker{"DEDUZ800I", new_DEDUZ800I},
                                           Maker{"RARAZ1600", new_RARAZ1600}),
                         [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.name); });

}  // namespace
