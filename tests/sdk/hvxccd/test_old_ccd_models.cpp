// The old CCD models on the shared old-CCD shape, each over the simulated camera's old-CCD
// mode (its frames on the model's data endpoint): their construction, bin modes, capability lists, focus stripes and the conversion of
// the raw transfer each camera sends, checked against the image the test wrote.

#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Hvx_Frame_Reference.h"
#include "Hvx_Sdk_Test.h"
#include "sdk/hvxccd/src/DAV8L.h"
#include "sdk/hvxccd/src/Old_Basic_Ccd.h"
#include "sdk/hvxccd/src/DED15.h"
#include "sdk/hvxccd/src/Dav8_Line_Pairs.h"
#include "sdk/hvxccd/src/Four_Quadrant_Ccd.h"
#include "sdk/hvxccd/src/Old_Mono_Ccd.h"
#include "sdk/hvxccd/src/Old_Window_Ccd.h"
#include "sim/Sim_Old_Ccd_Transfers.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Bin_Row {
  uint32_t xbin, ybin;
  uint8_t hbin, vbin;
  uint16_t line, rows, lead;
  uint32_t psize, camx, camy, bin;
  Ccd_Area effective, overscan;
};

struct Got {
  uint32_t result = 0, width = 0, height = 0, bpp = 0, channels = 0;
  std::vector<uint16_t> frame;
};

template <typename T>
class Old_Ccd_Model_Test : public Hvx_Slot_Test<T> {
 protected:
  void SetUp() override {
    Hvx_Slot_Test<T>::SetUp();
    this->camera.old_ccd.on = true;
    this->camera.old_ccd.blocks = 3;
    ASSERT_EQ(this->cam->InitImageBuffers(0), 0u);
    this->camera.clear_log();
  }

  void expect_mode(const Bin_Row& row) {
    SCOPED_TRACE(testing::Message() << row.xbin << " x " << row.ybin);
    const CcdRegisterBlock& r = this->cam->ccdreg;
    EXPECT_EQ(r.HBIN, row.hbin);
    EXPECT_EQ(r.VBIN, row.vbin);
    EXPECT_EQ(r.LineSize, row.line);
    EXPECT_EQ(r.VericalSize, row.rows);
    EXPECT_EQ(r.reg47, row.lead);
    EXPECT_EQ(this->cam->psize, row.psize);
    EXPECT_EQ(this->cam->camx, row.camx);
    EXPECT_EQ(this->cam->camy, row.camy);
    EXPECT_EQ(this->cam->camxbin, row.bin);
    EXPECT_EQ(this->cam->camybin, row.ybin == 99 ? 99 : row.bin);
    const Ccd_Area effective{this->cam->onlyStartX, this->cam->onlyStartY, this->cam->onlySizeX, this->cam->onlySizeY};
    const Ccd_Area overscan{this->cam->overScanStartX, this->cam->overScanStartY, this->cam->overScanSizeX,
                            this->cam->overScanSizeY};
    EXPECT_EQ(std::tie(effective.x, effective.y, effective.width, effective.height),
              std::tie(row.effective.x, row.effective.y, row.effective.width, row.effective.height));
    EXPECT_EQ(std::tie(overscan.x, overscan.y, overscan.width, overscan.height),
              std::tie(row.overscan.x, row.overscan.y, row.overscan.width, row.overscan.height));
  }

  // An exposure of the whole current mode and its frame, with `transfer` served.
  Got expose(Bytes transfer) {
    Got g;
    this->camera.old_ccd.frame = std::move(transfer);
    EXPECT_EQ(this->cam->SetChipResolution(this->handle, 0, 0, this->cam->camx, this->cam->camy), 0u);
    EXPECT_EQ(this->cam->BeginSingleExposure(this->handle), 0u);
    EXPECT_EQ(this->camera.old_ccd_refused, 0);
    g.frame.assign(size_t{this->cam->camx} * this->cam->camy, 0xA5A5);
    g.result = this->cam->GetSingleFrame(this->handle, &g.width, &g.height, &g.bpp, &g.channels,
                                         reinterpret_cast<uint8_t*>(g.frame.data()));
    return g;
  }

  void expect_capabilities(const std::vector<uint32_t>& listed, uint32_t colour) {
    for (uint32_t id = 0; id < 80; ++id) {
      SCOPED_TRACE(id);
      const bool in = std::find(listed.begin(), listed.end(), id) != listed.end();
      if (id == 20)
        EXPECT_EQ(this->cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), colour);
      else
        EXPECT_EQ(this->cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), in ? 0u : 0xFFFFFFFFu);
    }
  }
};

// DAV8L.

using Dav8l = Old_Ccd_Model_Test<DAV8L>;

constexpr Bin_Row kDav8lRows[] = {
    {1, 1, 1, 1, 3328, 2030, 1200, 26624, 3328, 2030, 1, {60, 4, 3040, 2024}, {3160, 30, 100, 1950}},
    {2, 2, 2, 2, 1664, 1015, 1120, 26624, 1664, 1015, 2, {34, 2, 1520, 1012}, {1590, 15, 50, 925}},
    {4, 4, 2, 4, 1664, 508, 0, 26624, 832, 508, 4, {17, 1, 760, 506}, {790, 7, 25, 480}},
    {3, 3, 2, 4, 1664, 508, 0, 26624, 832, 508, 4, {17, 1, 760, 506}, {790, 7, 25, 480}},
    {1, 2, 2, 4, 1664, 508, 0, 26624, 832, 508, 4, {17, 1, 760, 506}, {790, 7, 25, 480}},
};

TEST_F(Dav8l, ConstructionCapabilitiesAndRanges) {
  EXPECT_EQ(cam->usbep, 0x82);
  EXPECT_EQ(cam->camx, 3328u);
  EXPECT_EQ(cam->camy, 2030u);
  EXPECT_EQ(cam->ccdimagew, 3328u);
  EXPECT_EQ(cam->ccdimageh, 2030u);
  EXPECT_DOUBLE_EQ(cam->ccdpixelw, 7.8);
  EXPECT_DOUBLE_EQ(cam->ccdchipw, 3328 * 7.8 / 1000);
  EXPECT_DOUBLE_EQ(cam->ccdchiph, 2030 * 7.8 / 1000);
  EXPECT_EQ(cam->usbspeed, 0u);
  EXPECT_EQ(cam->debayerformat, 3u);
  EXPECT_DOUBLE_EQ(cam->Integral, 25);
  EXPECT_EQ(cam->ccdreg.reg46, 30);
  EXPECT_EQ(cam->ccdreg.reg58, 100);
  EXPECT_DOUBLE_EQ(cam->lastPWM, -100);
  expect_capabilities({6, 7, 8, 9, 10, 14, 15, 16, 18, 21, 22, 24, 34, 35, 37, 57, 59}, 1);
  double min = 0, max = 0, step = 0;
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_EXPOSETIME, &min, &max, &step), 0u);
  EXPECT_EQ(std::tie(min, max, step), std::make_tuple(1000.0, 3.6e9, 1000.0));
  EXPECT_EQ(cam->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(10), &min, &max, &step), 0xFFFFFFFFu);
}

TEST_F(Dav8l, InitChipRegsSetsTheWholeFrameAndTheBinModesKeepItsRows) {
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(cam->ccdreg.VericalSize, 2030);
  EXPECT_EQ(cam->roixsize, 3328u);
  EXPECT_EQ(cam->roiysize, 2030u);
  EXPECT_EQ(cam->chipoutputsizex, 3328u);
  EXPECT_EQ(camera.bulk_of(Sim::SimHvxCamera::kCoolerIn).size(), 1u) << "one cooler read";
  EXPECT_TRUE(camera.requests_of(0xB5).empty()) << "nothing uploaded";
  // The mode's routine leaves the transferred lines as they were set ...
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  EXPECT_EQ(cam->ccdreg.VericalSize, 2030);
  // ... until the region sets them for the mode.
  for (const Bin_Row& row : kDav8lRows) {
    ASSERT_EQ(cam->SetChipBinMode(handle, row.xbin, row.ybin), 0u);
    ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, row.camx, row.camy), 0u);
    expect_mode(row);
    EXPECT_EQ(cam->chipoutputsizex, row.bin == 1 ? 3328u : 1664u);
    EXPECT_EQ(cam->chipoutputsizey, row.rows);
  }
}

TEST_F(Dav8l, RegionsMustFitTheMode) {
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 64, 15, 1600, 1000), 0u);
  EXPECT_EQ(cam->unbinningx, 128u);
  EXPECT_EQ(cam->unbinningysize, 2000u);
  EXPECT_EQ(cam->SetChipResolution(handle, 65, 15, 1600, 1000), 0xFFFFFFFFu);
  EXPECT_EQ(cam->SetChipResolution(handle, 64, 16, 1600, 1000), 0xFFFFFFFFu);
  EXPECT_EQ(cam->SetChipResolution(handle, 1, 0, 0xFFFFFFFFu, 10), 0xFFFFFFFFu) << "no wrap-around";
  EXPECT_EQ(cam->roixstart, 64u);
  EXPECT_EQ(cam->unbinningx, 128u) << "nothing changed";
  cam->ignoreoverscan = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 100, 100), 0u);
  EXPECT_EQ(cam->roixstart, 34u);
  EXPECT_EQ(cam->roiystart, 2u);
}

TEST_F(Dav8l, TheTwoFieldsAreWovenIntoTheFrame) {
  ASSERT_EQ(cam->SetChipBinMode(handle, 1, 1), 0u);
  const std::vector<uint16_t> image = hvx_reference::pattern16(size_t{3328} * 2030, 3);
  const Bytes transfer = Sim::old_ccd_fields(image, 3328, 2030, 1200);
  const Got g = expose(transfer);
  ASSERT_EQ(g.result, 0u);
  EXPECT_EQ(std::tie(g.width, g.height, g.bpp, g.channels), std::make_tuple(3328u, 2030u, 16u, 1u));
  EXPECT_EQ(camera.old_ccd_armed, 508u * 26624u);
  EXPECT_EQ(cam->patchnumber, 10912u);
  // Output row 1 is transferred row 1015.
  for (uint32_t c : {0u, 1u, 3327u}) {
    const size_t at = (1200 + size_t{1015} * 3328 + c) * 2;
    EXPECT_EQ(g.frame[3328 + c], transfer[at] << 8 | transfer[at + 1]);
  }
  EXPECT_TRUE(g.frame == image);
}

TEST_F(Dav8l, TwoByTwoIsCopiedAndFourByFourAddsPairs) {
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1664, 1015), 0u);
  const std::vector<uint16_t> image = hvx_reference::pattern16(size_t{1664} * 1015, 5);
  const Got two = expose(Sim::old_ccd_transfer(image, 1120));
  ASSERT_EQ(two.result, 0u);
  EXPECT_TRUE(two.frame == image);

  ASSERT_EQ(cam->SetChipBinMode(handle, 4, 4), 0u);
  std::vector<uint16_t> samples = hvx_reference::pattern16(size_t{1664} * 508, 7);
  samples[0] = 100;
  samples[1] = 101;
  samples[2] = 65535;
  samples[3] = 1;
  std::vector<uint16_t> want(size_t{832} * 508);
  for (size_t n = 0; n < want.size(); ++n)
    want[n] = static_cast<uint16_t>(std::min(samples[2 * n] + samples[2 * n + 1], 65535));
  const Got four = expose(Sim::old_ccd_transfer(samples, 0));
  ASSERT_EQ(four.result, 0u);
  EXPECT_EQ(std::tie(four.width, four.height), std::make_tuple(832u, 508u));
  EXPECT_EQ(four.frame[0], 201);
  EXPECT_EQ(four.frame[1], 65535) << "clamped";
  EXPECT_TRUE(four.frame == want);
}

TEST_F(Dav8l, FocusStripesAreUploadedAtOnceAndReadAsTwoByTwo) {
  struct Case {
    uint32_t c;
    uint16_t top, bottom;
  };
  const Case cases[] = {{0, 0, 915}, {49, 0, 915}, {50, 0, 815}, {425, 750, 65}, {426, 815, 0}, {0x80000001u, 815, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.c);
    camera.clear_log();
    ASSERT_EQ(cam->SetFocusSetting(handle, 0, k.c), 0u);
    EXPECT_EQ(cam->ccdreg.SKIP_TOP, k.top);
    EXPECT_EQ(cam->ccdreg.SKIP_BOTTOM, k.bottom);
    EXPECT_EQ(camera.requests_of(0xB5).size(), 3u) << "uploaded at once";
    EXPECT_TRUE(camera.requests_of(0xB3).empty()) << "not started";
    expect_mode({2, 2, 2, 2, 1664, 200, 1120, 26624, 1664, 200, 2, {0, 0, 1664, 200}, {1590, 7, 50, 180}});
    EXPECT_EQ(cam->ccdreg.reg32, 0);
    EXPECT_EQ(cam->ccdreg.speed, 1);
    EXPECT_EQ(cam->ccdreg.reg46, 0);
    EXPECT_EQ(std::tie(cam->roixstart, cam->roiystart, cam->roixsize, cam->roiysize),
              std::make_tuple(0u, 0u, 1664u, 200u));
    EXPECT_EQ(cam->usbspeed, 0u);
  }
  // The stripe's frame, then the normal mode again.
  const std::vector<uint16_t> stripe = hvx_reference::pattern16(size_t{1664} * 200, 9);
  camera.old_ccd.frame = Sim::old_ccd_transfer(stripe, 1120);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  Got g;
  g.frame.assign(stripe.size(), 0);
  ASSERT_EQ(cam->GetSingleFrame(handle, &g.width, &g.height, &g.bpp, &g.channels,
                                reinterpret_cast<uint8_t*>(g.frame.data())),
            0u);
  EXPECT_EQ(std::tie(g.width, g.height), std::make_tuple(1664u, 200u));
  EXPECT_TRUE(g.frame == stripe);
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  EXPECT_EQ(cam->ccdreg.reg32, 1);
  EXPECT_EQ(cam->ccdreg.reg46, 30);
  EXPECT_EQ(cam->ccdreg.SKIP_TOP, 0);
}

TEST_F(Dav8l, ASilentCameraGivesNoFrame) {
  ASSERT_EQ(cam->SetChipBinMode(handle, 4, 4), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 832, 508), 0u);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  camera.faults.push_back({.endpoint = 0x82, .times = -1, .silent = true});
  std::vector<uint16_t> frame(size_t{832} * 508, 0xA5A5);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, reinterpret_cast<uint8_t*>(frame.data())), 0xFFFFFFFFu);
  EXPECT_EQ(cam->flagquit, 1);
  EXPECT_EQ(frame[0], 0xA5A5) << "untouched";
}

// DAV8PRO and DAV8.

template <typename T>
using Dav8 = Old_Ccd_Model_Test<T>;
using Dav8_Types = testing::Types<DAV8PRO, DAV8>;
TYPED_TEST_SUITE(Dav8, Dav8_Types);

constexpr Bin_Row kDav8Rows[] = {
    {1, 1, 1, 1, 6656, 1015, 1500, 26624, 3328, 2030, 1, {28, 12, 3040, 2016}, {3160, 30, 100, 1950}},
    {2, 2, 2, 1, 3328, 1015, 1250, 26624, 1664, 1015, 2, {17, 6, 1520, 1008}, {1590, 15, 50, 925}},
    {4, 4, 2, 2, 3328, 507, 0, 3375104, 832, 507, 4, {17, 2, 760, 504}, {790, 7, 25, 480}},
    {3, 3, 2, 2, 3328, 507, 0, 3375104, 832, 507, 4, {17, 2, 760, 504}, {790, 7, 25, 480}},
    {2, 1, 2, 2, 3328, 507, 0, 3375104, 832, 507, 4, {17, 2, 760, 504}, {790, 7, 25, 480}},
};

TYPED_TEST(Dav8, ConstructionAndCapabilities) {
  constexpr bool pro = std::is_same_v<TypeParam, DAV8PRO>;
  auto* cam = this->cam;
  EXPECT_EQ(cam->usbep, 0x82);
  EXPECT_EQ(std::tie(cam->camx, cam->camy, cam->camxbin, cam->camybin), std::make_tuple(3328u, 2030u, 1u, 1u));
  EXPECT_DOUBLE_EQ(cam->ccdchipw, 24.0);
  EXPECT_DOUBLE_EQ(cam->ccdchiph, 16.4);
  EXPECT_DOUBLE_EQ(cam->ccdpixelh, 7.8);
  EXPECT_EQ(cam->usbspeed, 1u);
  EXPECT_DOUBLE_EQ(cam->Integral, pro ? 25 : 50);
  EXPECT_EQ(cam->debayerformat, 0u);
  if (pro)
    this->expect_capabilities({6, 7, 8, 9, 10, 14, 15, 16, 18, 21, 22, 24, 34, 35, 57}, 0xFFFFFFFFu);
  else
    this->expect_capabilities({}, 0xFFFFFFFFu);
  EXPECT_EQ(cam->BeginLiveExposure(this->handle), 0xFFFFFFFFu);
  EXPECT_EQ(cam->StopLiveExposure(this->handle), 0xFFFFFFFFu);
  ASSERT_EQ(cam->InitChipRegs(this->handle), 0u);
  EXPECT_EQ(this->camera.bulk_of(Sim::SimHvxCamera::kCoolerIn).size(), pro ? 1u : 0u) << "the DAV8 reads no cooler";
  EXPECT_TRUE(this->camera.requests_of(0xB5).empty());
}

TYPED_TEST(Dav8, EachModeTakesItsWholeImageAsRegion) {
  auto* cam = this->cam;
  for (const Bin_Row& row : kDav8Rows) {
    cam->ccdreg.reg19 = 7;
    cam->ccdreg.reg46 = 25;
    ASSERT_EQ(cam->SetChipBinMode(this->handle, row.xbin, row.ybin), 0u);
    this->expect_mode(row);
    EXPECT_EQ(std::tie(cam->roixstart, cam->roiystart, cam->roixsize, cam->roiysize),
              std::make_tuple(0u, 0u, row.camx, row.camy));
    EXPECT_EQ(std::tie(cam->ccdreg.reg19, cam->ccdreg.reg46, cam->ccdreg.reg32), std::make_tuple(1, 30, 1));
  }
  // A region fits the mode's image; the overscan does not shift it.
  ASSERT_EQ(cam->SetChipBinMode(this->handle, 1, 1), 0u);
  cam->ignoreoverscan = 1;
  EXPECT_EQ(cam->SetChipResolution(this->handle, 0, 0, 3328, 2030), 0u);
  EXPECT_EQ(std::tie(cam->roixstart, cam->roiystart), std::make_tuple(0u, 0u));
  EXPECT_EQ(cam->SetChipResolution(this->handle, 1, 0, 3328, 2030), 0xFFFFFFFFu);
  EXPECT_EQ(cam->SetChipResolution(this->handle, 0, 1, 3328, 0xFFFFFFFFu), 0xFFFFFFFFu);
  ASSERT_EQ(cam->SetChipResolution(this->handle, 8, 10, 100, 50), 0u);
  EXPECT_EQ(std::tie(cam->roixstart, cam->roiystart, cam->roixsize, cam->roiysize),
            std::make_tuple(8u, 10u, 100u, 50u));
  // With the overscan ignored, the DAV8PRO's 1 x 1 region is the effective area's size held.
  cam->onlySizeX = 3040;
  cam->onlySizeY = 2016;
  ASSERT_EQ(cam->SetChipBinMode(this->handle, 1, 1), 0u);
  if constexpr (std::is_same_v<TypeParam, DAV8PRO>)
    EXPECT_EQ(std::tie(cam->roixsize, cam->roiysize), std::make_tuple(3040u, 2016u));
  else
    EXPECT_EQ(std::tie(cam->roixsize, cam->roiysize), std::make_tuple(3328u, 2030u));
}

// The DAV8 design's weave of a frame whose odd rows' last column is not sent: it holds the
// pixel two columns left, of the same colour.
std::vector<uint16_t> dav8_woven(std::vector<uint16_t> image, uint32_t w, uint32_t h) {
  for (uint32_t r = 1; r < h; r += 2) image[size_t{r} * w + w - 1] = image[size_t{r} * w + w - 3];
  return image;
}

TYPED_TEST(Dav8, LinePairsAreWovenAndBinsAddPairsAndFours) {
  auto* cam = this->cam;
  ASSERT_EQ(cam->SetChipBinMode(this->handle, 1, 1), 0u);
  const std::vector<uint16_t> image = hvx_reference::pattern16(size_t{3328} * 2030, 11);
  const Got one = this->expose(Sim::old_ccd_line_pairs(image, 3328, 2030, 1500));
  ASSERT_EQ(one.result, 0u);
  EXPECT_EQ(std::tie(one.width, one.height), std::make_tuple(3328u, 2030u));
  EXPECT_TRUE(one.frame == dav8_woven(image, 3328, 2030));

  // 2 x 2: HBIN 2, VBIN 1; the client adds neighbouring samples.
  ASSERT_EQ(cam->SetChipBinMode(this->handle, 2, 2), 0u);
  std::vector<uint16_t> samples = hvx_reference::pattern16(size_t{3328} * 1015, 13);
  samples[0] = 100;
  samples[1] = 101;
  samples[2] = 65000;
  samples[3] = 600;
  std::vector<uint16_t> want(size_t{1664} * 1015);
  for (size_t n = 0; n < want.size(); ++n)
    want[n] = static_cast<uint16_t>(std::min(samples[2 * n] + samples[2 * n + 1], 65535));
  const Got two = this->expose(Sim::old_ccd_transfer(samples, 1250));
  ASSERT_EQ(two.result, 0u);
  EXPECT_EQ(std::tie(two.frame[0], two.frame[1]), std::make_tuple(uint16_t{201}, uint16_t{65535}));
  EXPECT_TRUE(two.frame == want);

  ASSERT_EQ(cam->SetChipBinMode(this->handle, 4, 4), 0u);
  samples = hvx_reference::pattern16(size_t{3328} * 507, 17);
  want.assign(size_t{832} * 507, 0);
  for (size_t n = 0; n < want.size(); ++n)
    want[n] = static_cast<uint16_t>(
        std::min(samples[4 * n] + samples[4 * n + 1] + samples[4 * n + 2] + samples[4 * n + 3], 65535));
  const Got four = this->expose(Sim::old_ccd_transfer(samples, 0));
  ASSERT_EQ(four.result, 0u);
  EXPECT_EQ(std::tie(four.width, four.height), std::make_tuple(832u, 507u));
  EXPECT_TRUE(four.frame == want);
}

TYPED_TEST(Dav8, FocusStripesAreSetButNotSent) {
  auto* cam = this->cam;
  struct Case {
    uint32_t c;
    uint16_t top, bottom;
  };
  const Case cases[] = {{0, 0, 965}, {49, 0, 965}, {50, 50, 865}, {457, 864, 51}, {458, 965, 0}, {0x80000000u, 965, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.c);
    ASSERT_EQ(cam->SetChipBinMode(this->handle, 1, 1), 0u);
    EXPECT_EQ(cam->SetFocusSetting(this->handle, 0, k.c), 0xFFFFFFFFu);
    EXPECT_EQ(std::tie(cam->ccdreg.SKIP_TOP, cam->ccdreg.SKIP_BOTTOM), std::make_tuple(k.top, k.bottom));
    this->expect_mode({1, 1, 1, 1, 6656, 100, 1500, 4096, 3328, 200, 1, {0, 0, 3328, 200}, {3160, 7, 100, 180}});
    EXPECT_EQ(std::tie(cam->ccdreg.reg32, cam->ccdreg.speed, cam->ccdreg.reg19, cam->ccdreg.reg46),
              std::make_tuple(0, 1, 1, 25));
    EXPECT_EQ(std::tie(cam->roixsize, cam->roiysize), std::make_tuple(3328u, 200u));
    EXPECT_TRUE(this->camera.requests.empty()) << "nothing sent";
  }
  // The next exposure uploads the stripe; its frame is woven like a full one.
  const std::vector<uint16_t> stripe = hvx_reference::pattern16(size_t{3328} * 200, 19);
  this->camera.old_ccd.frame = Sim::old_ccd_line_pairs(stripe, 3328, 200, 1500);
  ASSERT_EQ(cam->BeginSingleExposure(this->handle), 0u);
  Got g;
  g.frame.assign(stripe.size(), 0);
  ASSERT_EQ(cam->GetSingleFrame(this->handle, &g.width, &g.height, &g.bpp, &g.channels,
                                reinterpret_cast<uint8_t*>(g.frame.data())),
            0u);
  EXPECT_TRUE(g.frame == dav8_woven(stripe, 3328, 200));
  // A region ends the stripe.
  ASSERT_EQ(cam->SetChipResolution(this->handle, 0, 0, 3328, 200), 0u);
  this->expect_mode(kDav8Rows[0]);
  EXPECT_EQ(cam->ccdreg.SKIP_TOP, 0);
}

using Dav8_Cooler = Old_Ccd_Model_Test<DAV8>;

TEST_F(Dav8_Cooler, TheCoolerIsBookkeepingOnly) {
  EXPECT_DOUBLE_EQ(cam->GetChipCoolTemp(handle), -20);
  EXPECT_DOUBLE_EQ(cam->currentTEMP, -20);
  ASSERT_EQ(cam->AutoTempControl(handle, -10), 0u);
  EXPECT_DOUBLE_EQ(cam->targetTEMP, -10);
  EXPECT_EQ(cam->flagtempauto, 1);
  ASSERT_EQ(cam->SetChipCoolPWM(handle, 40), 0u);
  EXPECT_DOUBLE_EQ(cam->targetTEMP, -100);
  EXPECT_DOUBLE_EQ(cam->lastPWM, 255) << "the drive asked for is not used";
  EXPECT_EQ(cam->flagtempauto, 0);
  EXPECT_DOUBLE_EQ(cam->GetChipCoolPWM(), 255);
  EXPECT_DOUBLE_EQ(cam->GetChipCoolTemp(handle), -20);
  EXPECT_TRUE(camera.requests.empty());
}

}  // namespace

// RIR10 and ZAZ12.

namespace {

struct Quadrant_Case {
  uint32_t w;  // line width
  bool shifted;
  // Quarters of the split image for even/even, even/odd, odd/even, odd/odd output sites.
  uint32_t row[4], column[4];
  bool turned[4];
  uint32_t left2, right2, left4, right4;
  std::vector<Bin_Row> rows;
  uint32_t colour, reg46;
  bool live;
};

template <typename T>
Quadrant_Case quadrant_case();

template <>
Quadrant_Case quadrant_case<RIR10>() {
  return {2816, true, {4, 1994, 12, 1986}, {1408, 1, 0, 1408}, {false, true, true, false}, 12, 4, 6, 4,
          {{1, 1, 1, 1, 2816, 3964, 1050, 28160, 2816, 3940, 1, {36, 28, 2616, 3900}, {2700, 100, 30, 3800}},
           {2, 2, 1, 2, 2816, 1982, 1050, 28160, 1408, 1970, 2, {18, 7, 1308, 1950}, {1350, 50, 15, 1880}},
           {4, 4, 1, 4, 2816, 992, 1050, 225280, 704, 985, 4, {9, 4, 654, 975}, {670, 25, 7, 960}},
           {3, 3, 1, 4, 2816, 992, 1050, 225280, 704, 985, 4, {9, 4, 654, 975}, {670, 25, 7, 960}}},
          4, 100, false};
}

template <>
Quadrant_Case quadrant_case<ZAZ12>() {
  return {3328, false, {14, 2348, 8, 2354}, {1664, 1, 0, 1664}, {false, true, true, false}, 14, 8, 9, 4,
          {{1, 1, 1, 1, 3328, 4680, 1190, 33280, 3328, 4640, 1, {54, 8, 3072, 4608}, {3220, 30, 100, 4560}},
           {2, 2, 1, 2, 3328, 2340, 1190, 33280, 1664, 2320, 2, {27, 10, 1536, 2304}, {1610, 15, 50, 2250}},
           {4, 4, 1, 4, 3328, 1170, 1190, 133120, 832, 1160, 4, {13, 6, 768, 1152}, {804, 7, 20, 1120}},
           {3, 3, 1, 4, 3328, 1170, 1190, 133120, 832, 1160, 4, {13, 6, 768, 1152}, {804, 7, 20, 1120}}},
          3, 30, true};
}

template <typename T>
class Four_Quadrant_Big_Buffers : public Old_Ccd_Model_Test<T> {
 protected:
  const Quadrant_Case k = quadrant_case<T>();

  // The bin mode with its whole image as region.
  void mode(uint32_t bin) {
    ASSERT_EQ(this->cam->SetChipBinMode(this->handle, bin, bin), 0u);
    ASSERT_EQ(this->cam->SetChipResolution(this->handle, 0, 0, this->cam->camx, this->cam->camy), 0u);
  }
  // Pixel (row, column) of the split image as the camera delivers it: the shifted layout's
  // even rows send no column 0, which takes column 1.
  uint16_t seen(const std::vector<uint16_t>& split, uint64_t row, uint32_t column) const {
    if (k.shifted && row % 2 == 0 && column == 0) column = 1;
    return split[row * k.w + column];
  }
  // The 2 x 2 or 4 x 4 frame: the turned left half plus the right half, `pairs` columns a pixel.
  std::vector<uint16_t> halves(const std::vector<uint16_t>& split, uint32_t width, uint32_t height, uint32_t left,
                               uint32_t right, uint32_t pairs) const {
    std::vector<uint16_t> out(size_t{width} * height);
    for (uint32_t r = 0; r < height; ++r)
      for (uint32_t m = 0; m < width; ++m) {
        uint32_t sum = 0;
        for (uint32_t p = 0; p < pairs; ++p)
          sum += seen(split, left + height - 1 - r, m * pairs + p) + seen(split, right + r, k.w / 2 + m * pairs + p);
        out[size_t{r} * width + m] = static_cast<uint16_t>(std::min<uint32_t>(sum, 65535));
      }
    return out;
  }
};

using Quadrant_Types = testing::Types<RIR10, ZAZ12>;
TYPED_TEST_SUITE(Four_Quadrant_Big_Buffers, Quadrant_Types);

TYPED_TEST(Four_Quadrant_Big_Buffers, ConstructionCapabilitiesAndBinModes) {
  constexpr bool rir = std::is_same_v<TypeParam, RIR10>;
  auto* cam = this->cam;
  const Quadrant_Case& k = this->k;
  EXPECT_EQ(cam->usbep, 0x82);
  EXPECT_EQ(std::tie(cam->camx, cam->camy), std::make_tuple(k.rows[0].camx, k.rows[0].camy));
  EXPECT_DOUBLE_EQ(cam->ccdpixelw, rir ? 6.05 : 5.12);
  EXPECT_DOUBLE_EQ(cam->ccdchiph, k.rows[0].camy * (rir ? 6.05 : 5.12) / 1000);
  EXPECT_EQ(cam->ccdreg.reg46, k.reg46);
  EXPECT_EQ(cam->debayerformat, 3u);
  EXPECT_EQ(cam->usbspeed, 0u);
  this->expect_capabilities({6, 7, 8, 9, 10, 14, 15, 16, 18, 21, 22, 24, 34, 35, 37, 57, 59}, k.colour);
  if (!k.live) {
    EXPECT_EQ(cam->BeginLiveExposure(this->handle), 0xFFFFFFFFu);
  }

  ASSERT_EQ(cam->InitChipRegs(this->handle), 0u);
  EXPECT_EQ(this->camera.bulk_of(Sim::SimHvxCamera::kCoolerIn).size(), 1u);
  // The bin mode runs after the region: the ZAZ12's lead is cleared until the next region.
  EXPECT_EQ(cam->ccdreg.reg47, rir ? k.rows[0].lead : 0);
  ASSERT_EQ(cam->SetChipResolution(this->handle, 0, 0, cam->camx, cam->camy), 0u);
  this->expect_mode(k.rows[0]);
  const uint16_t rows_before = cam->ccdreg.VericalSize;
  ASSERT_EQ(cam->SetChipBinMode(this->handle, 2, 2), 0u);
  EXPECT_EQ(std::tie(cam->camx, cam->camy), std::make_tuple(k.rows[1].camx, k.rows[1].camy));
  // The ZAZ12's register block keeps the previous mode until a region is set.
  EXPECT_EQ(cam->ccdreg.VericalSize, rir ? k.rows[1].rows : rows_before);
  for (const Bin_Row& row : k.rows) {
    ASSERT_EQ(cam->SetChipBinMode(this->handle, row.xbin, row.ybin), 0u);
    ASSERT_EQ(cam->SetChipResolution(this->handle, 0, 0, row.camx, row.camy), 0u);
    this->expect_mode(row);
    EXPECT_EQ(cam->ccdreg.reg46, 30);
  }
  EXPECT_EQ(cam->SetChipResolution(this->handle, 1, 0, k.rows.back().camx, 1), 0xFFFFFFFFu);
}

TYPED_TEST(Four_Quadrant_Big_Buffers, TheQuartersAreWovenIntoTheBayerImage) {
  const Quadrant_Case& k = this->k;
  this->mode(1);
  const Bin_Row& m = k.rows[0];
  const uint32_t h = m.camy / 2;
  // Pixel ids of the Bayer image, placed in the quarters of the split image; what no quarter
  // holds is noise.
  const std::vector<uint16_t> image = hvx_reference::pattern16(size_t{m.camx} * m.camy, 21);
  std::vector<uint16_t> split = hvx_reference::pattern16(size_t{k.w} * m.rows, 22);
  const auto place = [&](auto&& at) {
    for (uint32_t part = 0; part < 4; ++part)
      for (uint32_t i = 0; i < h; ++i) {
        const uint32_t row = k.turned[part] ? k.row[part] + h - 1 - i : k.row[part] + i;
        for (uint32_t j = 0; j < m.camx / 2; ++j) at(size_t{2 * i + part / 2} * m.camx + 2 * j + part % 2, row, k.column[part] + j);
      }
  };
  place([&](size_t pixel, uint32_t row, uint32_t column) { split[size_t{row} * k.w + column] = image[pixel]; });
  // The odd/odd quarter's first column is also the even/odd quarter's last: the pixels of both
  // hold what the camera sent there, as do the even rows' unsent column 0 (column 1's).
  std::vector<uint16_t> want(image.size());
  size_t as_written = 0;
  place([&](size_t pixel, uint32_t row, uint32_t column) {
    want[pixel] = this->seen(split, row, column);
    as_written += want[pixel] == image[pixel];
  });
  EXPECT_GT(as_written, image.size() - image.size() / 1000);
  const Got g = this->expose(Sim::old_ccd_row_pairs(split, k.w, k.shifted, m.lead));
  ASSERT_EQ(g.result, 0u);
  EXPECT_EQ(std::tie(g.width, g.height, g.bpp), std::make_tuple(m.camx, m.camy, 16u));
  EXPECT_TRUE(g.frame == want);
}

TYPED_TEST(Four_Quadrant_Big_Buffers, BinnedModesAddTheTurnedLeftHalfToTheRightHalf) {
  const Quadrant_Case& k = this->k;
  for (uint32_t bin : {2u, 4u}) {
    SCOPED_TRACE(bin);
    this->mode(bin);
    const Bin_Row& m = k.rows[bin == 2 ? 1 : 2];
    std::vector<uint16_t> split = hvx_reference::pattern16(size_t{k.w} * m.rows, 30 + bin);
    // A saturating pair where the halves meet at the first output pixel.
    const uint32_t left = bin == 2 ? k.left2 : k.left4, right = bin == 2 ? k.right2 : k.right4;
    split[size_t{left + m.camy - 1} * k.w + 1] = 65000;
    split[size_t{right} * k.w + k.w / 2 + 1] = 1000;
    const auto want = this->halves(split, m.camx, m.camy, left, right, bin == 2 ? 1 : 2);
    const Got g = this->expose(Sim::old_ccd_row_pairs(split, k.w, k.shifted, m.lead));
    ASSERT_EQ(g.result, 0u);
    EXPECT_EQ(std::tie(g.width, g.height), std::make_tuple(m.camx, m.camy));
    EXPECT_EQ(g.frame[bin == 2 ? 1 : 0], 65535) << "16-bit sums, clamped";
    EXPECT_TRUE(g.frame == want);
  }
}

TYPED_TEST(Four_Quadrant_Big_Buffers, FocusStripesAreSentWithTheNextExposure) {
  constexpr bool rir = std::is_same_v<TypeParam, RIR10>;
  auto* cam = this->cam;
  const Quadrant_Case& k = this->k;
  struct Case {
    uint32_t c;
    uint16_t top, bottom;
  };
  const std::vector<Case> cases = rir ? std::vector<Case>{{0, 0, 941}, {49, 0, 941}, {50, 0, 941}, {841, 791, 150}, {842, 941, 0}}
                                      : std::vector<Case>{{49, 0, 1120}, {50, 0, 1120}, {1020, 970, 150}, {1021, 1120, 0}};
  this->mode(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    this->camera.clear_log();
    ASSERT_EQ(cam->SetFocusSetting(this->handle, 0, c.c), 0u);
    EXPECT_EQ(std::tie(cam->ccdreg.SKIP_TOP, cam->ccdreg.SKIP_BOTTOM), std::make_tuple(c.top, c.bottom));
    this->expect_mode({1, 99, 1, 99, static_cast<uint16_t>(k.w), 100, 0, rir ? 28160u : 332800u, k.w / 2, 200, 1,
                       {0, 0, k.w / 2, 200}, rir ? Ccd_Area{1350, 7, 15, 180} : Ccd_Area{1610, 7, 50, 180}});
    EXPECT_EQ(cam->camybin, 99u);
    EXPECT_EQ(std::tie(cam->ccdreg.reg32, cam->ccdreg.speed, cam->ccdreg.reg46), std::make_tuple(0, 1, 25));
    EXPECT_EQ(std::tie(cam->roixsize, cam->roiysize), std::make_tuple(k.w / 2, 200u));
    EXPECT_TRUE(this->camera.requests.empty()) << "nothing sent";
  }
  // Each line of W samples holds two stripe rows.
  const std::vector<uint16_t> stripe = hvx_reference::pattern16(size_t{k.w / 2} * 200, 41);
  this->camera.old_ccd.frame = Sim::old_ccd_row_pairs(stripe, k.w / 2, k.shifted, 0);
  ASSERT_EQ(cam->BeginSingleExposure(this->handle), 0u);
  Got g;
  g.frame.assign(stripe.size(), 0);
  ASSERT_EQ(cam->GetSingleFrame(this->handle, &g.width, &g.height, &g.bpp, &g.channels,
                                reinterpret_cast<uint8_t*>(g.frame.data())),
            0u);
  std::vector<uint16_t> want = stripe;
  if (k.shifted)
    for (uint32_t r = 0; r < 200; r += 2) want[size_t{r} * (k.w / 2)] = stripe[size_t{r} * (k.w / 2) + 1];
  EXPECT_TRUE(g.frame == want);
  // A region after the stripe switches to the 4 x 4 transfer, and has to fit its image.
  EXPECT_EQ(cam->SetChipResolution(this->handle, 0, 0, k.w / 2, 200), 0xFFFFFFFFu);
  ASSERT_EQ(cam->SetChipResolution(this->handle, 0, 0, k.rows[2].camx, 200), 0u);
  EXPECT_EQ(cam->ccdreg.VericalSize, k.rows[2].rows);
  EXPECT_EQ(std::tie(cam->camx, cam->camy), std::make_tuple(k.rows[2].camx, k.rows[2].camy));
}

}  // namespace

// DED15.

namespace {

using Ded15 = Old_Ccd_Model_Test<DED15>;

constexpr Bin_Row kDed15Rows[] = {
    {1, 1, 1, 1, 3108, 3086, 0, 40960, 3108, 3086, 1, {44, 22, 3056, 3056}, {14, 30, 5, 3050}},
    {2, 2, 2, 2, 1556, 1543, 0, 40960, 1556, 1543, 2, {27, 11, 1528, 1528}, {5, 15, 2, 1500}},
    {3, 3, 3, 3, 1040, 1029, 0, 4096, 1040, 1029, 3, {20, 3, 1018, 1018}, {15, 7, 3, 950}},
    {4, 4, 4, 4, 784, 778, 0, 4096, 784, 778, 4, {19, 4, 764, 764}, {13, 5, 2, 750}},
    {1, 3, 4, 4, 784, 778, 0, 4096, 784, 778, 4, {19, 4, 764, 764}, {13, 5, 2, 750}},
};

TEST_F(Ded15, ConstructionInitialisationAndCapabilities) {
  EXPECT_EQ(cam->usbep, 0x86);
  EXPECT_EQ(std::tie(cam->camx, cam->camy), std::make_tuple(3108u, 3086u));
  EXPECT_DOUBLE_EQ(cam->ccdchipw, 36.8);
  EXPECT_DOUBLE_EQ(cam->ccdpixelw, 12);
  EXPECT_DOUBLE_EQ(cam->Integral, 30);
  EXPECT_EQ(cam->usbspeed, 1u);
  expect_capabilities({6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 21, 22, 23, 24, 34, 35, 44, 57}, 0xFFFFFFFFu);
  EXPECT_EQ(cam->IsCFWPlugged(handle), 0u);
  cam->roixsize = 77;  // no region is set by the initialisation
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(cam->roixsize, 3108u) << "the bin mode's whole image";
  EXPECT_EQ(camera.bulk_of(Sim::SimHvxCamera::kCoolerIn).size(), 1u);
  const auto orders = camera.requests_of(0xC1);
  ASSERT_EQ(orders.size(), 1u) << "the filter wheel to its first position";
  EXPECT_EQ(orders[0].data, Bytes{0});
  EXPECT_EQ(cam->curfilterWheelOrder, '0');
  // A failing wheel order is not the initialisation's result.
  camera.faults.push_back({.request = 0xC1, .times = -1});
  EXPECT_EQ(cam->InitChipRegs(handle), 0u);
}

TEST_F(Ded15, HardwareBinsAndTheTransferEndsAtTheRegionsBottom) {
  for (const Bin_Row& row : kDed15Rows) {
    ASSERT_EQ(cam->SetChipBinMode(handle, row.xbin, row.ybin), 0u);
    expect_mode(row);
  }
  ASSERT_EQ(cam->SetChipBinMode(handle, 1, 1), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 100, 3108, 500), 0u);
  EXPECT_EQ(cam->ccdreg.VericalSize, 600);
  EXPECT_EQ(cam->camy, 600u);
  EXPECT_EQ(std::tie(cam->roixstart, cam->roiystart, cam->roixsize, cam->roiysize),
            std::make_tuple(0u, 100u, 3108u, 500u));
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 100, 3108, 501), 0xFFFFFFFFu) << "below the last region's bottom";
  cam->ignoreoverscan = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 20, 100, 100), 0u);
  EXPECT_EQ(std::tie(cam->roixstart, cam->roiystart), std::make_tuple(10u, 20u)) << "not shifted";
}

TEST_F(Ded15, TheNewUploadGoesTwiceAndNoFrameIsDelivered) {
  camera.old_ccd.blocks = 2;
  ASSERT_EQ(cam->SetChipBinMode(handle, 1, 1), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 100, 3108, 500), 0u);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(camera.requests_of(0xB5).size(), 2u);
  EXPECT_EQ(camera.old_ccd_armed, uint64_t{cam->totalp} * 40960) << "600 rows in whole patches";
  std::vector<uint8_t> frame(3108 * 500 * 2, 0xA5);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  EXPECT_EQ(cam->flagquit, 1);
  EXPECT_EQ(std::tie(w, h), std::make_tuple(3108u, 500u));
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t b) { return b == 0xA5; }));
  // A camera that refuses the start: the upload | start answer says so.
  camera.old_ccd.blocks = 3;
  EXPECT_EQ(cam->BeginSingleExposure(handle), 0xFFFFFFFFu);
}

TEST_F(Ded15, FocusStripesTakeTheirShortExposureFromTheExposureSet) {
  struct Case {
    uint32_t c;
    uint16_t top, bottom;
  };
  const Case cases[] = {{0, 0, 2886}, {24, 0, 2886}, {25, 0, 2886}, {746, 2884, 2}, {747, 2886, 0}, {0x40000000u, 2886, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.c);
    ASSERT_EQ(cam->SetFocusSetting(handle, 0, k.c), 0u);
    EXPECT_EQ(std::tie(cam->ccdreg.SKIP_TOP, cam->ccdreg.SKIP_BOTTOM), std::make_tuple(k.top, k.bottom));
    expect_mode({1, 1, 1, 1, 3108, 200, 0, 4096, 3108, 200, 1, {0, 0, 3108, 200}, {14, 7, 5, 180}});
    EXPECT_EQ(std::tie(cam->ccdreg.reg32, cam->ccdreg.speed, cam->ccdreg.reg46), std::make_tuple(0, 1, 0));
    EXPECT_EQ(std::tie(cam->roixsize, cam->roiysize), std::make_tuple(3108u, 200u));
  }
  EXPECT_TRUE(camera.requests.empty()) << "sent with the next exposure";
  struct Exposure {
    double microseconds;
    uint32_t sent;
    uint8_t short_flag;
  };
  for (const Exposure& e : {Exposure{30000, 30, 1}, Exposure{100000, 70, 0}, Exposure{30999, 30, 1}, Exposure{31000, 1, 0}}) {
    SCOPED_TRACE(e.microseconds);
    ASSERT_EQ(cam->SetChipExposeTime(handle, e.microseconds), 0u);
    for (int again = 0; again < 3; ++again) {
      ASSERT_EQ(cam->SetFocusSetting(handle, 0, 300), 0u);
      EXPECT_EQ(cam->ccdreg.exposure, e.sent) << "never shortened further";
      EXPECT_EQ(cam->ccdreg.reg36, e.short_flag);
    }
  }
}

}  // namespace

// RIV21 and DUR23.

namespace {

struct Mono_Case {
  uint32_t usbspeed;
  double pixel, integral;
  std::vector<Bin_Row> rows;
  std::vector<uint32_t> totalp;
  Bin_Row focus;
  uint16_t skips;
  bool focus_uploads, shifts;
};

template <typename T>
Mono_Case mono_case();

template <>
Mono_Case mono_case<RIV21>() {
  return {0, 4.54, 20,
          {{1, 1, 1, 1, 2048, 1500, 0, 3072000, 2048, 1500, 1, {50, 18, 1940, 1460}, {2000, 30, 20, 1400}},
           {2, 2, 2, 2, 1024, 750, 0, 768000, 1024, 750, 2, {30, 10, 970, 730}, {1010, 15, 10, 700}},
           {4, 4, 2, 4, 1024, 375, 0, 384000, 512, 375, 4, {14, 6, 480, 360}, {500, 7, 8, 350}}},
          {2, 2, 2},
          {1, 1, 1, 1, 2048, 200, 234, 20480, 2048, 200, 1, {0, 0, 2048, 200}, {2000, 7, 20, 180}},
          1300, true, false};
}

template <>
Mono_Case mono_case<DUR23>() {
  return {1, 3.69, 30,
          {{1, 1, 1, 1, 3584, 2728, 1045, 71680, 3584, 2728, 1, {50, 25, 3388, 2702}, {17, 25, 20, 2677}},
           {2, 2, 2, 2, 1792, 1364, 1040, 35840, 1792, 1364, 2, {29, 13, 1696, 1350}, {10, 20, 10, 1300}},
           {4, 4, 2, 4, 1792, 682, 1043, 35840, 896, 682, 4, {14, 7, 848, 675}, {4, 22, 8, 650}}},
          {273, 137, 69},
          {1, 1, 1, 1, 3468, 200, 750, 102400, 3468, 200, 1, {0, 0, 3468, 200}, {17, 7, 20, 180}},
          2528, false, true};
}

template <>
Mono_Case mono_case<ZUD22>() {
  return {0, 4.54, 30,
          {{1, 1, 1, 1, 2856, 2240, 0, 12794880, 2856, 2240, 1, {50, 19, 2758, 2208}, {17, 19, 20, 2208}},
           {2, 2, 2, 2, 1428, 1120, 0, 3198720, 1428, 1120, 2, {30, 10, 1378, 1104}, {10, 10, 10, 1104}},
           {4, 4, 2, 4, 1536, 560, 0, 1720320, 768, 560, 4, {16, 5, 688, 552}, {1, 5, 10, 552}}},
          {1, 1, 1},
          {1, 1, 1, 1, 2856, 200, 750, 28560, 2856, 200, 1, {0, 0, 2856, 200}, {2960, 7, 40, 180}},
          2040, false, true};
}

template <typename T>
class Old_Mono : public Old_Ccd_Model_Test<T> {
 protected:
  const Mono_Case k = mono_case<T>();
};

using Mono_Types = testing::Types<RIV21, DUR23, ZUD22>;
TYPED_TEST_SUITE(Old_Mono, Mono_Types);

TYPED_TEST(Old_Mono, ConstructionInitialisationAndCapabilities) {
  auto* cam = this->cam;
  const Mono_Case& k = this->k;
  const Bin_Row& full = k.rows[0];
  EXPECT_EQ(cam->usbep, 0x82);
  EXPECT_EQ(std::tie(cam->camx, cam->camy, cam->camxbin), std::make_tuple(full.camx, full.camy, 1u));
  EXPECT_DOUBLE_EQ(cam->ccdchipw, full.camx * k.pixel / 1000);
  EXPECT_DOUBLE_EQ(cam->ccdchiph, full.camy * k.pixel / 1000);
  EXPECT_EQ(cam->usbspeed, k.usbspeed);
  EXPECT_DOUBLE_EQ(cam->Integral, k.integral);
  EXPECT_EQ(cam->ccdreg.LineSize, 0) << "no transfer values before a region";
  this->expect_capabilities({6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 21, 22, 24, 26, 34, 35, 44, 57, 70, 71}, 0xFFFFFFFFu);
  double min = 5, max = 5, step = 5;
  EXPECT_EQ(cam->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(70), &min, &max, &step), 0u);
  EXPECT_EQ(std::tie(min, max, step), std::make_tuple(0.0, 1.0, 1.0));
  EXPECT_EQ(cam->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(71), &min, &max, &step), 0xFFFFFFFFu);

  this->camera.faults.push_back({.request = 0xC1, .times = -1});
  EXPECT_EQ(cam->InitChipRegs(this->handle), 0u) << "a failing wheel order is not the initialisation's result";
  EXPECT_EQ(this->camera.bulk_of(Sim::SimHvxCamera::kCoolerIn).size(), 1u);
  const auto orders = this->camera.requests_of(0xC1);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].data, Bytes{0});
  EXPECT_EQ(cam->ccdreg.LineSize, 0) << "no region set";
  // The ZUD22 asks its wheel (Zud22 below); the others take one as present.
  if constexpr (!std::is_same_v<TypeParam, ZUD22>) {
    EXPECT_EQ(cam->IsCFWPlugged(this->handle), 0u);
  }
}

TYPED_TEST(Old_Mono, BinModesSetTheGeometryAndTheRegionTheTransfer) {
  auto* cam = this->cam;
  const Mono_Case& k = this->k;
  ASSERT_EQ(cam->SetChipBinMode(this->handle, 3, 3), 0u);
  EXPECT_EQ(std::tie(cam->camxbin, cam->camybin), std::make_tuple(3u, 3u));
  EXPECT_EQ(std::tie(cam->camx, cam->camy), std::make_tuple(k.rows[2].camx, k.rows[2].camy));
  EXPECT_EQ(cam->ccdreg.LineSize, 0) << "the transfer values wait for the region";
  ASSERT_EQ(cam->SetChipResolution(this->handle, 0, 0, k.rows[2].camx, k.rows[2].camy), 0u);
  this->expect_mode(k.rows[2]);
  for (size_t i = 0; i < k.rows.size(); ++i) {
    const Bin_Row& row = k.rows[i];
    ASSERT_EQ(cam->SetChipBinMode(this->handle, row.xbin, row.ybin), 0u);
    ASSERT_EQ(cam->SetChipResolution(this->handle, 0, 0, row.camx, row.camy), 0u);
    this->expect_mode(row);
    this->camera.old_ccd.frame.clear();
    ASSERT_EQ(cam->BeginSingleExposure(this->handle), 0u);
    EXPECT_EQ(cam->totalp, k.totalp[i]);
  }
  ASSERT_EQ(cam->SetChipBinMode(this->handle, 1, 1), 0u);
  EXPECT_EQ(cam->SetChipResolution(this->handle, 1, 0, k.rows[0].camx, 1), 0xFFFFFFFFu);
  cam->ignoreoverscan = 1;
  ASSERT_EQ(cam->SetChipResolution(this->handle, 0, 0, 100, 100), 0u);
  if (k.shifts)
    EXPECT_EQ(std::tie(cam->roixstart, cam->roiystart), std::make_tuple(k.rows[0].effective.x, k.rows[0].effective.y));
  else
    EXPECT_EQ(std::tie(cam->roixstart, cam->roiystart), std::make_tuple(0u, 0u));
}

TYPED_TEST(Old_Mono, FramesAreSwappedBehindTheLeadAndFourByFourTakesMeans) {
  auto* cam = this->cam;
  const Mono_Case& k = this->k;
  for (uint32_t bin : {1u, 2u}) {
    SCOPED_TRACE(bin);
    const Bin_Row& m = k.rows[bin - 1];
    ASSERT_EQ(cam->SetChipBinMode(this->handle, bin, bin), 0u);
    const std::vector<uint16_t> image = hvx_reference::pattern16(size_t{m.camx} * m.camy, 50 + bin);
    const Got g = this->expose(Sim::old_ccd_transfer(image, m.lead));
    ASSERT_EQ(g.result, 0u);
    EXPECT_EQ(this->camera.old_ccd_armed, uint64_t{k.totalp[bin - 1]} * m.psize);
    EXPECT_TRUE(g.frame == image) << "the last row included";
  }
  const Bin_Row& m = k.rows[2];
  ASSERT_EQ(cam->SetChipBinMode(this->handle, 4, 4), 0u);
  std::vector<uint16_t> samples = hvx_reference::pattern16(size_t{m.line} * m.rows, 57);
  samples[0] = 100;
  samples[1] = 101;
  samples[2] = 65535;
  samples[3] = 65535;
  std::vector<uint16_t> want(size_t{m.camx} * m.camy);
  for (size_t n = 0; n < want.size(); ++n) want[n] = static_cast<uint16_t>((samples[2 * n] + samples[2 * n + 1]) / 2);
  const Got g = this->expose(Sim::old_ccd_transfer(samples, m.lead));
  ASSERT_EQ(g.result, 0u);
  EXPECT_EQ(std::tie(g.frame[0], g.frame[1]), std::make_tuple(uint16_t{100}, uint16_t{65535}));
  EXPECT_TRUE(g.frame == want);
}

TYPED_TEST(Old_Mono, FocusStripesAndTheTriggerCommand) {
  auto* cam = this->cam;
  const Mono_Case& k = this->k;
  const uint32_t last = (k.skips + 100) / 4;
  struct Case {
    uint32_t r;
    uint16_t top;
  };
  for (const Case& c : {Case{0, 0}, Case{24, 0}, Case{26, 4}, Case{last, k.skips}, Case{last + 1, k.skips},
                        Case{0xFFFFFFFFu, k.skips}}) {
    SCOPED_TRACE(c.r);
    this->camera.clear_log();
    ASSERT_EQ(cam->SetFocusSetting(this->handle, 0, c.r), 0u);
    EXPECT_EQ(std::tie(cam->ccdreg.SKIP_TOP, cam->ccdreg.SKIP_BOTTOM), std::make_tuple(c.top, uint16_t(k.skips - c.top)));
    this->expect_mode(k.focus);
    EXPECT_EQ(std::tie(cam->ccdreg.reg32, cam->ccdreg.speed, cam->ccdreg.reg46), std::make_tuple(0, 1, 0));
    EXPECT_EQ(std::tie(cam->roixsize, cam->roiysize), std::make_tuple(k.focus.camx, 200u));
    EXPECT_EQ(this->camera.requests_of(0xB5).size(), k.focus_uploads ? 3u : 0u);
  }
  const std::vector<uint16_t> stripe = hvx_reference::pattern16(size_t{k.focus.camx} * 200, 61);
  this->camera.old_ccd.frame = Sim::old_ccd_transfer(stripe, k.focus.lead);
  ASSERT_EQ(cam->BeginSingleExposure(this->handle), 0u);
  Got g;
  g.frame.assign(stripe.size(), 0);
  ASSERT_EQ(cam->GetSingleFrame(this->handle, &g.width, &g.height, &g.bpp, &g.channels,
                                reinterpret_cast<uint8_t*>(g.frame.data())),
            0u);
  EXPECT_TRUE(g.frame == stripe) << "the stripe's lead dropped";
  EXPECT_DOUBLE_EQ(cam->GetReadingProgress(this->handle), 100);

  uint32_t count = 0;
  EXPECT_EQ(cam->GetTrigerModeNumber(this->handle, &count), 0u);
  EXPECT_EQ(count, 1u);
  char name[16] = {};
  EXPECT_EQ(cam->GetTrigerModeName(this->handle, 0, name), 0u);
  EXPECT_STREQ(name, "SMA Mode");
  EXPECT_EQ(cam->GetTrigerModeName(this->handle, 1, name), 0xFFFFFFFFu);
  EXPECT_STREQ(name, "NON-EXIST");
  this->camera.clear_log();
  for (uint8_t value : {uint8_t{2}, uint8_t{0}}) {
    EXPECT_EQ(cam->SetTrigerFunction(this->handle, value), 0u);
    EXPECT_EQ(cam->trigermodeon, value != 0 ? 1 : 0);
  }
  const auto commands = this->camera.bulk_of(Sim::SimHvxCamera::kCommandOut);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].data, (Bytes{0xFE, 1}));
  EXPECT_EQ(commands[1].data, (Bytes{0xFE, 0}));
}

}  // namespace

// ZUD22's filter wheel and dark-frame utilities.

namespace {

class Zud22 : public Old_Ccd_Model_Test<ZUD22> {
 protected:
  Zud22() {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here)) previous_ = here;
    char pattern[PATH_MAX];
    std::snprintf(pattern, sizeof pattern, "%s/zud22_XXXXXX", test_home().c_str());
    if (const char* dir = ::mkdtemp(pattern)) dir_ = dir;
    if (::chdir(dir_.c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir_;
  }
  ~Zud22() override {
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) ADD_FAILURE();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // The reply of the interrupt IN endpoint with `answer` in byte 4.
  void reply(uint8_t answer) {
    camera.interrupt_reply.assign(64, 0);
    camera.interrupt_reply[4] = answer;
  }
  static std::string text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_, previous_;
};

TEST_F(Zud22, FilterWheelOrdersAndQueries) {
  char three[] = "3";
  ASSERT_EQ(cam->SendOrder2CFW(handle, three, 1), 0u);
  EXPECT_EQ(std::tie(cam->curfilterWheelOrder, cam->prefilterWheelOrder), std::make_tuple('3', '0'));
  char two[] = "52", letter[] = "A", colon[] = ":";
  EXPECT_EQ(cam->SendOrder2CFW(handle, two, 2), 0xFFFFFFFFu);
  EXPECT_EQ(std::tie(cam->curfilterWheelOrder, cam->prefilterWheelOrder), std::make_tuple('5', '3'));
  EXPECT_EQ(cam->SendOrder2CFW(handle, letter, 1), 0xFFFFFFFFu);
  EXPECT_EQ(cam->SendOrder2CFW(handle, colon, 1), 0xFFFFFFFFu);
  auto orders = camera.requests_of(0xC1);
  ASSERT_EQ(orders.size(), 1u) << "only the digit is sent";
  EXPECT_EQ(orders[0].data, Bytes{3});

  struct Query {
    const char* name;
    uint8_t answer;
    uint32_t result;
    Bytes command;
    char status;
  };
  const Query queries[] = {{"slots", '7', 7, {'M', 'X', 'P'}, 0},   {"plugged", 1, 0, {'V', 0, 0}, 0},
                           {"unplugged", 0, 0xFFFFFFFFu, {'V', 0, 0}, 0}, {"status", '4', 0, {'N', 0, 0}, '4'}};
  for (const Query& q : queries) {
    SCOPED_TRACE(q.name);
    camera.clear_log();
    reply(q.answer);
    char status = 0;
    const std::string name = q.name;
    const uint32_t r = name == "slots"    ? cam->GetCFWSlotsNum(handle)
                       : name == "status" ? cam->GetCFWStatus(handle, &status)
                                          : cam->IsCFWPlugged(handle);
    EXPECT_EQ(r, q.result);
    EXPECT_EQ(status, q.status);
    orders = camera.requests_of(0xC1);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].data, q.command);
    const auto reads = camera.bulk_of(Sim::SimHvxCamera::kCoolerIn);
    ASSERT_EQ(reads.size(), 1u) << "answered on 0x81";
    EXPECT_EQ(reads[0].data.size(), 64u);
  }
  // A query that cannot be sent, or whose answer does not come.
  for (const bool on_send : {true, false}) {
    SCOPED_TRACE(on_send);
    camera.clear_log();
    reply('7');
    // A stall: a plain failure, without the transport's recovery.
    const Sim::SimHvxCamera::Fault fault =
        on_send ? Sim::SimHvxCamera::Fault{.request = 0xC1, .error = LIBUSB_ERROR_PIPE}
                : Sim::SimHvxCamera::Fault{.endpoint = Sim::SimHvxCamera::kCoolerIn, .error = LIBUSB_ERROR_PIPE};
    camera.faults.push_back(fault);
    EXPECT_EQ(cam->GetCFWSlotsNum(handle), 0xFFFFFFFFu);
    camera.faults.push_back(fault);
    char status = 'x';
    EXPECT_EQ(cam->GetCFWStatus(handle, &status), 0xFFFFFFFFu);
    EXPECT_EQ(status, 'x');
    EXPECT_EQ(camera.bulk_of(Sim::SimHvxCamera::kCoolerIn).empty(), on_send);
  }
}

TEST_F(Zud22, DarkFramesAreListedAndRepaired) {
  constexpr uint32_t w = 700, h = 600;
  std::vector<uint16_t> frame(size_t{w} * h, 1000);
  const struct {
    uint32_t x, y;
    uint16_t v;
    bool listed;
  } pixels[] = {{10, 580, 2001, true}, {11, 580, 2000, false}, {30, 590, 199, true}, {31, 590, 200, false}, {0, 599, 0, true}};
  for (const auto& p : pixels) frame[size_t{p.y} * w + p.x] = p.v;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(frame.data());
  ASSERT_EQ(cam->HVXCCDDarkGenerate(bytes, w, h), 0u);
  // The pixels lie past the 400 000 samples of the mean, which is 1000.
  EXPECT_EQ(text("output.txt"), "10 580 2.00\n30 590 0.20\n0 599 0.00\n");
  keep_artefact("output.txt", "hvx_zud22_output.txt");

  // Too small a frame for the mean: nothing written.
  std::filesystem::remove("output.txt");
  EXPECT_EQ(cam->HVXCCDDarkGenerate(bytes, 403299, 1), 0xFFFFFFFFu);
  EXPECT_FALSE(std::filesystem::exists("output.txt"));
  // A mean of 0 writes the ratio as 0.00.
  std::vector<uint16_t> dark(size_t{w} * h, 0);
  dark[5] = 9;
  ASSERT_EQ(cam->HVXCCDDarkGenerate(reinterpret_cast<uint8_t*>(dark.data()), w, h), 0u);
  EXPECT_EQ(text("output.txt"), "5 0 0.00\n");

  // Without "input.txt" nothing changes.
  const std::vector<uint16_t> before = frame;
  EXPECT_EQ(cam->HVXCCDDarkProcess(w, h, bytes), 0u);
  EXPECT_TRUE(frame == before);
  frame[size_t{580} * w + 9] = 1200;   // left of (10, 580)
  frame[size_t{579} * w + 10] = 1404;  // above
  {
    std::ofstream in("input.txt");
    in << "10 580 3.00\n"  // repaired
       << "12 20\n"        // two fields
       << "garbage\n"
       << "0 5 1.0\n"      // on the border
       << "699 5 1.0\n"
       << "5 599 1.0\n"
       << "-1 5 1.0\n"
       << "30 590 0.20\n";  // repaired
  }
  EXPECT_EQ(cam->HVXCCDDarkProcess(w, h, bytes), 0u);
  std::vector<uint16_t> want = before;
  want[size_t{580} * w + 9] = 1200;
  want[size_t{579} * w + 10] = 1404;
  want[size_t{580} * w + 10] = static_cast<uint16_t>((2000 + 1200 + 1404 + 1000) / 4);
  want[size_t{590} * w + 30] = static_cast<uint16_t>((200 + 1000 + 1000 + 1000) / 4);
  EXPECT_TRUE(frame == want);
  EXPECT_EQ(cam->AverageFour(0, 5, w, h, bytes), 0xFFFFFFFFu) << "off the interior";
}

}  // namespace

// VOR9A, DAZ9U, RUZ11 and DOR16: the newer upload, little-endian frames on 0x86, the rows of
// the region transferred.

namespace {

// A region at 1 x 1 and the transfer it asks for: `rows` rows of which the region starts at
// `first`; `later` is a region below it that the shrunk image refuses (or not).
struct Window {
  uint32_t x, y, xsize, ysize;
  uint16_t rows, skip_top, skip_bottom;
  uint32_t first, camy;
  bool refuses_lower;
};

struct Focus_Probe {
  uint32_t y;
  uint16_t top;
};

struct Window_Case {
  double pixel, chip_w, chip_h, integral;
  uint32_t usbspeed;
  Ccd_Area effective, overscan;  // after construction
  std::vector<uint32_t> controls;
  Bytes wheel;  // the start-up wheel order's data; none when empty
  std::vector<Bin_Row> rows;
  std::vector<uint32_t> totalp;
  Window window;
  Bin_Row focus;
  uint16_t skips;
  uint8_t reg46, reg19;
  std::vector<Focus_Probe> probes;
  bool short_exposure, or_results;
};

template <typename T>
Window_Case window_case();

template <>
Window_Case window_case<VOR9A>() {
  return {5.4, 17.96, 13.52, 90, 0, {34, 28, 3364, 2542}, {3486, 30, 30, 2450},
          {6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 21, 22, 23, 24, 25, 34, 35, 44, 57}, Bytes{'Z', 0},
          {{1, 1, 1, 1, 3584, 2574, 0, 16384, 3584, 2574, 1, {34, 28, 3364, 2542}, {3486, 30, 30, 2450}},
           {2, 2, 2, 2, 1792, 1287, 0, 16384, 1792, 1287, 2, {22, 14, 1682, 1274}, {1750, 15, 20, 1200}},
           {3, 3, 3, 3, 1196, 858, 0, 1024, 1196, 858, 3, {18, 10, 1120, 846}, {1170, 15, 10, 800}},
           {4, 4, 4, 4, 896, 644, 0, 1024, 896, 644, 4, {16, 7, 842, 636}, {876, 7, 5, 600}},
           {5, 2, 4, 4, 896, 644, 0, 1024, 896, 644, 4, {16, 7, 842, 636}, {876, 7, 5, 600}}},
          {1127, 282, 2005, 1127, 1127},
          {100, 200, 500, 300, 300, 200, 2074, 0, 2574, false},
          {1, 1, 1, 1, 3584, 200, 0, 7168, 3584, 200, 1, {40, 0, 3336, 200}, {3486, 0, 30, 200}},
          2374, 25, 0, {{10, 0}, {300, 1100}},
          false, false};
}

template <>
Window_Case window_case<DAZ9U>() {
  return {5.4, 17.96, 13.52, 30, 0, {40, 40, 3336, 2496}, {3486, 30, 30, 2450},
          {6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 21, 22, 23, 24, 34, 35, 44, 57}, Bytes{},
          {{1, 1, 1, 1, 3584, 2574, 0, 28672, 3584, 2574, 1, {40, 40, 3336, 2496}, {3486, 30, 30, 2450}},
           {2, 2, 2, 2, 1792, 1287, 0, 7168, 1792, 1287, 2, {24, 17, 1668, 1248}, {1750, 15, 20, 1200}},
           {3, 3, 3, 3, 1196, 858, 0, 1024, 1196, 858, 3, {20, 9, 1112, 832}, {1170, 15, 10, 800}},
           {4, 4, 4, 4, 896, 644, 0, 1024, 896, 644, 4, {16, 11, 832, 624}, {876, 7, 5, 600}},
           {1, 3, 4, 4, 896, 644, 0, 1024, 896, 644, 4, {16, 11, 832, 624}, {876, 7, 5, 600}}},
          {644, 644, 2005, 1127, 1127},
          {0, 1000, 100, 100, 1100, 0, 0, 1000, 1100, true},
          {1, 1, 1, 1, 3584, 200, 0, 7168, 3584, 200, 1, {40, 0, 3336, 200}, {3486, 0, 30, 200}},
          2374, 25, 0, {{10, 0}, {300, 1100}},
          false, false};
}

template <>
Window_Case window_case<RUZ11>() {
  return {9, 36, 24, 30, 1, {0, 0, 0, 0}, {0, 0, 0, 0},
          {6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 21, 22, 23, 24, 34, 35, 37, 44, 57}, Bytes{0},
          {{1, 1, 1, 1, 4096, 2720, 0, 40960, 4096, 2720, 1, {34, 17, 4032, 2688}, {4072, 17, 14, 2688}},
           {2, 2, 2, 2, 2048, 1360, 0, 20480, 2048, 1360, 2, {22, 9, 2016, 1344}, {2041, 5, 15, 1340}},
           {3, 3, 3, 3, 1368, 906, 0, 10240, 1368, 906, 3, {18, 6, 1344, 896}, {1364, 2, 15, 850}},
           {4, 4, 4, 4, 1024, 680, 0, 10240, 1024, 680, 4, {15, 5, 1008, 672}, {2, 3, 7, 650}}},
          {544, 272, 243, 136},
          {0, 1000, 100, 100, 1100, 0, 0, 1000, 1100, true},
          {1, 1, 1, 1, 4096, 200, 0, 40960, 4096, 200, 1, {0, 0, 4096, 200}, {4072, 7, 20, 180}},
          2520, 0, 1, {{10, 0}, {300, 1100}, {655, 2520}},
          true, true};
}

template <>
Window_Case window_case<DOR16>() {
  return {12, 36.8, 36.8, 30, 1, {44, 22, 3056, 3056}, {14, 30, 5, 3050},
          {6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 21, 22, 24, 25, 26, 34, 35, 44, 57, 70}, Bytes{0},
          {{1, 1, 1, 1, 4144, 4128, 0, 7168, 4144, 4128, 1, {44, 8, 4100, 4120}, {26, 30, 10, 4000}},
           {2, 2, 2, 2, 2072, 2064, 0, 7168, 2072, 2064, 2, {28, 4, 2044, 2060}, {16, 15, 7, 2000}},
           {3, 3, 3, 3, 1380, 1376, 0, 4096, 1380, 1376, 3, {20, 3, 1018, 1018}, {15, 15, 2, 1300}},
           {4, 4, 4, 4, 1036, 1032, 0, 4096, 1036, 1032, 4, {20, 8, 1016, 1024}, {13, 7, 2, 1000}},
           {5, 5, 4, 4, 1036, 1032, 0, 4096, 1036, 1032, 4, {20, 8, 1016, 1024}, {13, 7, 2, 1000}}},
          {4773, 1194, 928, 523, 523},
          {0, 100, 4144, 500, 600, 0, 0, 100, 600, true},
          {1, 1, 1, 1, 4144, 200, 0, 7168, 4144, 200, 1, {0, 0, 4144, 200}, {26, 10, 30, 180}},
          3928, 0, 1, {{300, 1100}, {10, 0}, {1010, 3928}},
          true, true};
}

// Their buffers hold four bytes a pixel of sensors up to 17 megapixels.
template <typename T>
class Old_Window_Big_Buffers : public Old_Ccd_Model_Test<T> {
 protected:
  void SetUp() override {
    Old_Ccd_Model_Test<T>::SetUp();
    this->camera.old_ccd.blocks = 2;
    this->camera.old_ccd.endpoint = 0x86;
  }
  // An exposure with `transfer` served and the frame read into a buffer of `pixels`.
  Got read(const std::vector<uint16_t>& transfer, size_t pixels) {
    Got g;
    this->camera.old_ccd.frame = Sim::old_ccd_little_endian(transfer);
    EXPECT_EQ(this->cam->BeginSingleExposure(this->handle), 0u);
    EXPECT_EQ(this->camera.old_ccd_refused, 0);
    g.frame.assign(pixels, 0xA5A5);
    g.result = this->cam->GetSingleFrame(this->handle, &g.width, &g.height, &g.bpp, &g.channels,
                                         reinterpret_cast<uint8_t*>(g.frame.data()));
    return g;
  }
  const Window_Case k = window_case<T>();
};

using Window_Types = testing::Types<VOR9A, DAZ9U, RUZ11, DOR16>;
TYPED_TEST_SUITE(Old_Window_Big_Buffers, Window_Types);

TYPED_TEST(Old_Window_Big_Buffers, ConstructionInitialisationAndCapabilities) {
  auto* cam = this->cam;
  const Window_Case& k = this->k;
  const Bin_Row& full = k.rows[0];
  EXPECT_EQ(cam->usbep, 0x86);
  EXPECT_EQ(std::tie(cam->camx, cam->camy, cam->ccdimagew, cam->ccdimageh, cam->camxbin, cam->camybin),
            std::make_tuple(full.camx, full.camy, full.camx, full.camy, 1u, 1u));
  EXPECT_DOUBLE_EQ(cam->ccdpixelw, k.pixel);
  EXPECT_DOUBLE_EQ(cam->ccdchipw, k.chip_w);
  EXPECT_DOUBLE_EQ(cam->ccdchiph, k.chip_h);
  EXPECT_DOUBLE_EQ(cam->Integral, k.integral);
  EXPECT_EQ(cam->usbspeed, k.usbspeed);
  EXPECT_EQ(std::tie(cam->onlyStartX, cam->onlyStartY, cam->onlySizeX, cam->onlySizeY),
            std::tie(k.effective.x, k.effective.y, k.effective.width, k.effective.height));
  EXPECT_EQ(std::tie(cam->overScanStartX, cam->overScanStartY, cam->overScanSizeX, cam->overScanSizeY),
            std::tie(k.overscan.x, k.overscan.y, k.overscan.width, k.overscan.height));
  EXPECT_EQ(cam->ccdreg.VericalSize, 0);
  EXPECT_EQ(std::tie(cam->ccdreg.reg19, cam->ccdreg.reg32, cam->ccdreg.reg46, cam->ccdreg.reg58),
            std::make_tuple(uint16_t{1}, uint8_t{1}, uint8_t{30}, uint8_t{100}));
  this->expect_capabilities(k.controls, 0xFFFFFFFFu);
  double min = 5, max = 5, step = 5;
  const bool trigger = std::find(k.controls.begin(), k.controls.end(), 70u) != k.controls.end();
  EXPECT_EQ(cam->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(70), &min, &max, &step), trigger ? 0u : 0xFFFFFFFFu);
  if (trigger) {
    EXPECT_EQ(std::tie(min, max, step), std::make_tuple(0.0, 1.0, 1.0));
  }
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_GAIN, &min, &max, &step), 0u);
  EXPECT_EQ(std::tie(min, max, step), std::make_tuple(0.0, 63.0, 1.0));
  EXPECT_EQ(cam->IsCFWPlugged(this->handle), 0u);

  ASSERT_EQ(cam->SetChipExposeTime(this->handle, 2000000), 0u);
  this->camera.faults.push_back({.request = 0xC1, .times = -1});
  EXPECT_EQ(cam->InitChipRegs(this->handle), 0u) << "a failing wheel order is not the initialisation's result";
  EXPECT_EQ(cam->camtime, 2000000);
  EXPECT_EQ(cam->ccdreg.exposure, 2000u);
  EXPECT_EQ(this->camera.bulk_of(Sim::SimHvxCamera::kCoolerIn).size(), 1u);
  EXPECT_TRUE(this->camera.requests_of(0xB5).empty()) << "nothing uploaded";
  const auto orders = this->camera.requests_of(0xC1);
  if (k.wheel.empty()) {
    EXPECT_TRUE(orders.empty());
  } else {
    ASSERT_EQ(orders.size(), 1u) << "the filter wheel to its first position";
    EXPECT_EQ(orders[0].data, k.wheel);
  }
  EXPECT_EQ(cam->SetChipSpeed(this->handle, 2), 0xFFFFFFFFu);
}

TYPED_TEST(Old_Window_Big_Buffers, BinModesTheirTransfersAndTheWholeModeFrame) {
  auto* cam = this->cam;
  const Window_Case& k = this->k;
  for (size_t i = 0; i < k.rows.size(); ++i) {
    const Bin_Row& row = k.rows[i];
    ASSERT_EQ(cam->SetChipBinMode(this->handle, row.xbin, row.ybin), 0u);
    ASSERT_EQ(cam->SetChipResolution(this->handle, 0, 0, row.camx, row.camy), 0u);
    this->expect_mode(row);
    EXPECT_EQ(std::tie(cam->ccdreg.SKIP_TOP, cam->ccdreg.SKIP_BOTTOM), std::make_tuple(uint16_t{0}, uint16_t{0}));
    this->camera.old_ccd.frame.clear();
    this->camera.clear_log();
    ASSERT_EQ(cam->BeginSingleExposure(this->handle), 0u);
    EXPECT_EQ(this->camera.requests_of(0xB5).size(), 2u) << "the newer upload goes twice";
    EXPECT_EQ(cam->totalp, k.totalp[i]);
    EXPECT_EQ(this->camera.old_ccd_armed, uint64_t{row.line} * row.rows * 2 + (cam->patchnumber - 16) * 2);
  }
  // The transfer is the frame as it comes, the last row included.
  const Bin_Row& two = k.rows[1];
  ASSERT_EQ(cam->SetChipBinMode(this->handle, 2, 2), 0u);
  ASSERT_EQ(cam->SetChipResolution(this->handle, 0, 0, two.camx, two.camy), 0u);
  const std::vector<uint16_t> image = hvx_reference::pattern16(size_t{two.camx} * two.camy, 71);
  const Got g = this->read(image, image.size());
  ASSERT_EQ(g.result, 0u);
  EXPECT_EQ(std::tie(g.width, g.height, g.bpp, g.channels), std::make_tuple(two.camx, two.camy, 16u, 1u));
  EXPECT_TRUE(g.frame == image);
  // At 8 bits the high bytes.
  ASSERT_EQ(cam->SetChipBitsMode(this->handle, 8), 0u);
  const Got eight = this->read(image, image.size());
  ASSERT_EQ(eight.result, 0u);
  EXPECT_EQ(eight.bpp, 8u);
  const auto* bytes = reinterpret_cast<const uint8_t*>(eight.frame.data());
  EXPECT_EQ(bytes[0], image[0] >> 8);
  EXPECT_EQ(bytes[image.size() - 1], image.back() >> 8);
}

TYPED_TEST(Old_Window_Big_Buffers, RegionsTransferOnlyTheRowsTheyNeed) {
  auto* cam = this->cam;
  const Window& w = this->k.window;
  const uint32_t line = this->k.rows[0].line;
  ASSERT_EQ(cam->SetChipBinMode(this->handle, 1, 1), 0u);
  ASSERT_EQ(cam->SetChipResolution(this->handle, w.x, w.y, w.xsize, w.ysize), 0u);
  EXPECT_EQ(std::tie(cam->ccdreg.VericalSize, cam->ccdreg.SKIP_TOP, cam->ccdreg.SKIP_BOTTOM),
            std::make_tuple(w.rows, w.skip_top, w.skip_bottom));
  EXPECT_EQ(cam->camy, w.camy);
  const std::vector<uint16_t> transfer = hvx_reference::pattern16(size_t{line} * w.rows, 73);
  const Got g = this->read(transfer, size_t{w.xsize} * w.ysize);
  ASSERT_EQ(g.result, 0u);
  EXPECT_EQ(this->camera.old_ccd_armed, uint64_t{line} * w.rows * 2 + (cam->patchnumber - 16) * 2);
  EXPECT_EQ(std::tie(g.width, g.height), std::make_tuple(w.xsize, w.ysize));
  std::vector<uint16_t> want;
  for (uint32_t r = 0; r < w.ysize; ++r) {
    const auto from = transfer.begin() + (size_t{w.first} + r) * line + w.x;
    want.insert(want.end(), from, from + w.xsize);
  }
  EXPECT_TRUE(g.frame == want);

  // A later region reaching lower.
  const uint32_t lower = w.y + w.ysize;
  EXPECT_EQ(cam->SetChipResolution(this->handle, 0, lower, 100, 100), w.refuses_lower ? 0xFFFFFFFFu : 0u);
  if (w.refuses_lower) {
    EXPECT_EQ(cam->camy, w.camy) << "nothing changed";
    ASSERT_EQ(cam->SetChipBinMode(this->handle, 1, 1), 0u);
    EXPECT_EQ(cam->SetChipResolution(this->handle, 0, lower, 100, 100), 0u) << "the whole mode again";
  }
  EXPECT_EQ(cam->SetChipResolution(this->handle, 1, 0, cam->camx, 1), 0xFFFFFFFFu);
}

TYPED_TEST(Old_Window_Big_Buffers, FocusStripesArePlacedByTheSkipsAndSentWithTheExposure) {
  auto* cam = this->cam;
  const Window_Case& k = this->k;
  const uint32_t last = (k.skips + 100 + 3) / 4;
  std::vector<Focus_Probe> probes = {{0, 0}, {24, 0}, {26, 4}, {last, k.skips}, {last + 1, k.skips}, {0xFFFFFFFFu, k.skips}};
  probes.insert(probes.end(), k.probes.begin(), k.probes.end());
  ASSERT_EQ(cam->SetChipBinMode(this->handle, 2, 2), 0u);
  for (const Focus_Probe& p : probes) {
    SCOPED_TRACE(p.y);
    ASSERT_EQ(cam->SetFocusSetting(this->handle, 0, p.y), 0u);
    EXPECT_EQ(std::tie(cam->ccdreg.SKIP_TOP, cam->ccdreg.SKIP_BOTTOM), std::make_tuple(p.top, uint16_t(k.skips - p.top)));
    this->expect_mode(k.focus);
    EXPECT_EQ(std::tie(cam->ccdreg.reg32, cam->ccdreg.speed, cam->ccdreg.reg46, cam->ccdreg.reg19),
              std::make_tuple(uint8_t{0}, uint8_t{1}, k.reg46, uint16_t{k.reg19}));
    EXPECT_EQ(std::tie(cam->roixstart, cam->roiystart, cam->roixsize, cam->roiysize),
              std::make_tuple(0u, 0u, k.focus.camx, 200u));
  }
  EXPECT_TRUE(this->camera.requests.empty()) << "sent with the next exposure";
  const std::vector<uint16_t> stripe = hvx_reference::pattern16(size_t{k.focus.camx} * 200, 79);
  const Got g = this->read(stripe, stripe.size());
  ASSERT_EQ(g.result, 0u);
  EXPECT_EQ(cam->totalp, (stripe.size() * 2 + k.focus.psize - 1) / k.focus.psize);
  EXPECT_TRUE(g.frame == stripe);

  struct Exposure {
    double microseconds;
    uint32_t sent;
    uint8_t short_flag;
  };
  for (const Exposure& e : {Exposure{20000, 20, 1}, Exposure{30999, 30, 1}, Exposure{100000, 70, 0}}) {
    SCOPED_TRACE(e.microseconds);
    ASSERT_EQ(cam->SetChipExposeTime(this->handle, e.microseconds), 0u);
    for (int again = 0; again < 3; ++again) {
      ASSERT_EQ(cam->SetFocusSetting(this->handle, 0, 300), 0u);
      if (k.short_exposure) {
        EXPECT_EQ(cam->ccdreg.exposure, e.sent) << "never shortened further";
        EXPECT_EQ(cam->ccdreg.reg36, e.short_flag);
      } else {
        EXPECT_EQ(cam->ccdreg.exposure, static_cast<uint32_t>(e.microseconds / 1000));
        EXPECT_EQ(cam->ccdreg.reg36, 0);
      }
    }
  }
  // A bin mode ends the stripe.
  ASSERT_EQ(cam->SetChipBinMode(this->handle, 1, 1), 0u);
  ASSERT_EQ(cam->SetChipResolution(this->handle, 0, 0, k.rows[0].camx, k.rows[0].camy), 0u);
  EXPECT_EQ(std::tie(cam->ccdreg.reg32, cam->ccdreg.reg46, cam->ccdreg.SKIP_TOP, cam->ccdreg.SKIP_BOTTOM),
            std::make_tuple(uint8_t{1}, uint8_t{30}, uint16_t{0}, uint16_t{0}));
  this->expect_mode(k.rows[0]);
}

TYPED_TEST(Old_Window_Big_Buffers, ASilentCameraGivesNoFrameAndAFailedStartIsReported) {
  auto* cam = this->cam;
  const Bin_Row& four = this->k.rows[3];
  ASSERT_EQ(cam->SetChipBinMode(this->handle, 4, 4), 0u);
  ASSERT_EQ(cam->SetChipResolution(this->handle, 0, 0, four.camx, four.camy), 0u);
  this->camera.faults.push_back({.endpoint = 0x86, .times = -1, .silent = true});
  const std::vector<uint16_t> image = hvx_reference::pattern16(size_t{four.camx} * four.camy, 83);
  const Got g = this->read(image, image.size());
  EXPECT_EQ(g.result, 0xFFFFFFFFu);
  EXPECT_EQ(cam->flagquit, 1);
  EXPECT_TRUE(std::all_of(g.frame.begin(), g.frame.end(), [](uint16_t v) { return v == 0xA5A5; }));
  // A camera that refuses the start: the result is the start's.
  this->camera.old_ccd.blocks = 3;
  EXPECT_EQ(cam->BeginSingleExposure(this->handle), 0xFFFFFFFFu);
  EXPECT_EQ(cam->flagquit, 0);
}

// The VOR9A's and DAZ9U's own filter-wheel code.
template <typename T>
class Wheel_Code_Big_Buffers : public Old_Window_Big_Buffers<T> {};
using Wheel_Code_Types = testing::Types<VOR9A, DAZ9U>;
TYPED_TEST_SUITE(Wheel_Code_Big_Buffers, Wheel_Code_Types);

TYPED_TEST(Wheel_Code_Big_Buffers, OrdersAreTheSlotBehindAZ) {
  auto* cam = this->cam;
  char three[] = "3";
  EXPECT_EQ(cam->SendOrder2CFW(this->handle, three, 1), 0u);
  EXPECT_EQ(std::tie(cam->prefilterWheelOrder, cam->curfilterWheelOrder), std::make_tuple('0', '3'));
  EXPECT_GE(cam->cfwordertime, 0);
  char refused[][3] = {"A", "/", ":", "12"};
  for (char* order : refused) {
    SCOPED_TRACE(order);
    EXPECT_EQ(cam->SendOrder2CFW(this->handle, order, static_cast<uint32_t>(std::strlen(order))), 0xFFFFFFFFu);
  }
  char seven[] = "7";
  EXPECT_EQ(cam->SendOrder2CFW(this->handle, seven, 2), 0xFFFFFFFFu) << "one character only";
  const auto orders = this->camera.requests_of(0xC1);
  ASSERT_EQ(orders.size(), 1u) << "refused orders send nothing";
  EXPECT_EQ(orders[0].data, (Bytes{'Z', 3}));
  // A failed transfer leaves the positions as they were.
  this->camera.faults.push_back({.request = 0xC1, .error = LIBUSB_ERROR_PIPE});
  char five[] = "5";
  EXPECT_EQ(cam->SendOrder2CFW(this->handle, five, 1), 0xFFFFFFFFu);
  EXPECT_EQ(std::tie(cam->prefilterWheelOrder, cam->curfilterWheelOrder), std::make_tuple('0', '3'));
  EXPECT_EQ(cam->GetCFWSlotsNum(this->handle), 9u);
}

using Vor9a = Old_Window_Big_Buffers<VOR9A>;

TEST_F(Vor9a, TheSkipsTheCameraIsSentKeepTheModesBottom) {
  ASSERT_EQ(cam->SetChipBinMode(handle, 1, 1), 0u);
  cam->ignoreoverscan = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 100, 200, 500, 300), 0u);
  EXPECT_EQ(std::tie(cam->ccdreg.SKIP_TOP, cam->ccdreg.VericalSize, cam->ccdreg.SKIP_BOTTOM),
            std::make_tuple(uint16_t{228}, uint16_t{300}, uint16_t{2046}));
  EXPECT_EQ(std::tie(cam->roixstart, cam->roiystart), std::make_tuple(134u, 0u));
  EXPECT_EQ(std::tie(cam->chipoutputsizex, cam->chipoutputsizey), std::make_tuple(3584u, 300u));
  // 4 x 4 is 644 rows high; a window whose skips would pass it is refused.
  ASSERT_EQ(cam->SetChipBinMode(handle, 4, 4), 0u);
  EXPECT_EQ(cam->ccdreg.VericalSize, 300) << "the window stays until the region";
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 896, 644), 0xFFFFFFFFu);
  EXPECT_EQ(cam->ccdreg.SKIP_TOP, 228) << "nothing changed";
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 896, 637), 0u);
  EXPECT_EQ(std::tie(cam->ccdreg.SKIP_TOP, cam->ccdreg.SKIP_BOTTOM), std::make_tuple(uint16_t{7}, uint16_t{0}));
  cam->ignoreoverscan = 0;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 896, 644), 0u);
  EXPECT_EQ(std::tie(cam->ccdreg.SKIP_TOP, cam->ccdreg.SKIP_BOTTOM), std::make_tuple(uint16_t{0}, uint16_t{0}));
}

TEST_F(Vor9a, TheShutterCommand) {
  struct Case {
    uint8_t state, command, shutter;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{0, 0, 0}, Case{5, 2, 0}}) {
    SCOPED_TRACE(int{c.state});
    camera.clear_log();
    EXPECT_EQ(cam->ControlShutter(handle, c.state), 0u);
    const auto sent = camera.requests_of(0xC7);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, Bytes{c.command});
    EXPECT_EQ(cam->ccdreg.shuttermode, c.shutter);
  }
}

using Ruz11 = Old_Window_Big_Buffers<RUZ11>;

TEST_F(Ruz11, OtherBinsAreBinnedByTheCameraOverTheWholeSensor) {
  ASSERT_EQ(cam->SetChipBinMode(handle, 1, 2), 0u);
  EXPECT_EQ(std::tie(cam->ccdreg.HBIN, cam->ccdreg.VBIN, cam->ccdreg.LineSize, cam->ccdreg.VericalSize),
            std::make_tuple(uint8_t{1}, uint8_t{2}, uint16_t{4096}, uint16_t{1360}));
  EXPECT_EQ(std::tie(cam->camx, cam->camy, cam->camxbin, cam->camybin, cam->psize),
            std::make_tuple(4096u, 1360u, 1u, 2u, 40960u));
  EXPECT_EQ(std::tie(cam->overScanStartX, cam->overScanStartY, cam->overScanSizeX, cam->overScanSizeY),
            std::make_tuple(2u, 3u, 7u, 1360u));
  // The region keeps the whole image.
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 10, 100, 100), 0u);
  EXPECT_EQ(std::tie(cam->roixstart, cam->roiystart, cam->roixsize, cam->roiysize),
            std::make_tuple(0u, 0u, 4096u, 1360u));
  const std::vector<uint16_t> image = hvx_reference::pattern16(size_t{4096} * 1360, 89);
  const Got g = read(image, image.size());
  ASSERT_EQ(g.result, 0u);
  EXPECT_TRUE(g.frame == image);
  ASSERT_EQ(cam->SetChipBinMode(handle, 3, 5), 0u);
  EXPECT_EQ(std::tie(cam->camx, cam->camy, cam->psize), std::make_tuple(1365u, 544u, 13650u));
  for (auto [x, y] : {std::pair{0u, 1u}, std::pair{2u, 0u}, std::pair{0u, 0u}}) {
    EXPECT_EQ(cam->SetChipBinMode(handle, x, y), 0xFFFFFFFFu);
    EXPECT_EQ(std::tie(cam->camxbin, cam->camybin), std::make_tuple(3u, 5u)) << "nothing changed";
  }
}

using Dor16 = Old_Window_Big_Buffers<DOR16>;

TEST_F(Dor16, TheTriggerCommand) {
  for (uint8_t value : {uint8_t{2}, uint8_t{0}}) {
    EXPECT_EQ(cam->SetTrigerFunction(handle, value), 0u);
    EXPECT_EQ(cam->trigermodeon, value != 0 ? 1 : 0);
  }
  const auto commands = camera.bulk_of(Sim::SimHvxCamera::kCommandOut);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].data, (Bytes{0xFE, 1}));
  EXPECT_EQ(commands[1].data, (Bytes{0xFE, 0}));
}

}  // namespace

// ZAD2E, RID7 and VUV2UVO: three modes, the whole mode transferred big-endian, 4 x 4 as pair
// means.

namespace {

struct Basic_Case {
  double chip_w, chip_h, integral, derivative;
  uint16_t reg19;
  Ccd_Area effective, overscan;  // after construction
  std::vector<uint32_t> controls, ranges;
  std::vector<Bin_Row> rows;  // 1 x 1, 2 x 2, 4 x 4
  std::vector<uint32_t> totalp;
  size_t init_blocks;  // register blocks InitChipRegs uploads
  bool cooler_read, bits, speed_checked, shifts;
};

template <typename T>
Basic_Case basic_case();

template <>
Basic_Case basic_case<ZAD2E>() {
  return {1436 * 6.45 / 1000, 1050 * 6.45 / 1000, 90, 0, 1, {0, 0, 0, 0}, {0, 0, 0, 0},
          {6, 7, 8, 9, 10, 18, 21, 22, 24, 34, 35, 57}, {6, 7, 8, 9, 16},
          {{1, 1, 1, 1, 1436, 1050, 0, 3015680, 1436, 1050, 1, {10, 10, 1280, 1024}, {10, 19, 10, 2208}},
           {2, 2, 2, 2, 718, 525, 0, 754176, 718, 525, 2, {10, 10, 640, 480}, {10, 19, 10, 440}},
           {4, 4, 2, 4, 718, 262, 0, 376320, 359, 262, 4, {10, 10, 320, 240}, {10, 19, 10, 200}}},
          {1, 1, 1}, 12, true, true, true, true};
}

template <>
Basic_Case basic_case<RID7>() {
  return {15.15, 15.15, 5, 0.4, 0, {50, 12, 2048, 2048}, {8, 30, 20, 1950},
          {6, 7, 8, 9, 17, 18, 21, 22, 24, 35, 44, 57}, {6, 7, 8, 9, 14, 15, 16, 18},
          {{1, 1, 1, 1, 2112, 2072, 0, 40960, 2112, 2072, 1, {50, 12, 2048, 2048}, {8, 30, 20, 1950}},
           {2, 2, 2, 2, 1056, 1036, 0, 40960, 1056, 1036, 2, {30, 6, 1024, 1024}, {8, 15, 10, 925}},
           {4, 4, 2, 4, 1056, 518, 0, 40960, 528, 518, 4, {15, 4, 512, 512}, {4, 8, 8, 480}}},
          {214, 54, 27}, 3, true, false, false, false};
}

template <>
Basic_Case basic_case<VUV2UVO>() {
  return {10.2, 8.3, 0, 0, 1, {0, 0, 0, 0}, {1424, 30, 10, 1000},
          {6, 7, 8, 9, 21, 22, 24, 35, 57}, {6, 7, 8, 9},
          {{1, 1, 1, 1, 1440, 1050, 0, 1513472, 1440, 1050, 1, {0, 0, 0, 0}, {1424, 30, 10, 1000}},
           {2, 2, 2, 2, 720, 525, 0, 756736, 720, 525, 2, {0, 0, 0, 0}, {716, 15, 2, 500}},
           {4, 4, 2, 4, 720, 263, 0, 102400, 360, 263, 4, {0, 0, 0, 0}, {0, 7, 8, 240}}},
          {2, 1, 4}, 0, false, false, true, false};
}

template <typename T>
class Old_Basic : public Old_Ccd_Model_Test<T> {
 protected:
  const Basic_Case k = basic_case<T>();
};

using Basic_Types = testing::Types<ZAD2E, RID7, VUV2UVO>;
TYPED_TEST_SUITE(Old_Basic, Basic_Types);

TYPED_TEST(Old_Basic, ConstructionInitialisationAndCapabilities) {
  auto* cam = this->cam;
  const Basic_Case& k = this->k;
  const Bin_Row& full = k.rows[0];
  EXPECT_EQ(cam->usbep, 0x82);
  EXPECT_EQ(std::tie(cam->camx, cam->camy, cam->ccdimagew, cam->ccdimageh, cam->camxbin, cam->camybin),
            std::make_tuple(full.camx, full.camy, full.camx, full.camy, 1u, 1u));
  EXPECT_DOUBLE_EQ(cam->ccdchipw, k.chip_w);
  EXPECT_DOUBLE_EQ(cam->ccdchiph, k.chip_h);
  EXPECT_DOUBLE_EQ(cam->Integral, k.integral);
  EXPECT_DOUBLE_EQ(cam->Derivative, k.derivative);
  EXPECT_EQ(cam->usbspeed, 1u);
  EXPECT_EQ(cam->ccdreg.reg19, k.reg19);
  EXPECT_EQ(std::tie(cam->onlyStartX, cam->onlyStartY, cam->onlySizeX, cam->onlySizeY),
            std::tie(k.effective.x, k.effective.y, k.effective.width, k.effective.height));
  EXPECT_EQ(std::tie(cam->overScanStartX, cam->overScanStartY, cam->overScanSizeX, cam->overScanSizeY),
            std::tie(k.overscan.x, k.overscan.y, k.overscan.width, k.overscan.height));
  this->expect_capabilities(k.controls, 0xFFFFFFFFu);
  for (uint32_t id = 0; id < 80; ++id) {
    SCOPED_TRACE(id);
    double min = 5, max = 5, step = 5;
    const bool in = std::find(k.ranges.begin(), k.ranges.end(), id) != k.ranges.end();
    EXPECT_EQ(cam->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(id), &min, &max, &step), in ? 0u : 0xFFFFFFFFu);
  }
  EXPECT_EQ(cam->IsCFWPlugged(this->handle), 0xFFFFFFFFu);
  EXPECT_EQ(cam->SetChipBitsMode(this->handle, 8), k.bits ? 0u : 0xFFFFFFFFu);
  EXPECT_EQ(cam->cambits, k.bits ? 8u : 16u);
  ASSERT_EQ(cam->SetChipBitsMode(this->handle, 16), k.bits ? 0u : 0xFFFFFFFFu);

  ASSERT_EQ(cam->SetChipExposeTime(this->handle, 2000000), 0u);
  this->camera.clear_log();
  ASSERT_EQ(cam->InitChipRegs(this->handle), 0u);
  EXPECT_EQ(cam->camtime, 2000000);
  EXPECT_EQ(cam->ccdreg.exposure, 2000u);
  EXPECT_EQ(this->camera.requests_of(0xB5).size(), k.init_blocks);
  EXPECT_EQ(this->camera.bulk_of(Sim::SimHvxCamera::kCoolerIn).size(), k.cooler_read ? 1u : 0u);
  EXPECT_EQ(std::tie(cam->roixsize, cam->roiysize), std::make_tuple(full.camx, full.camy));
  // Speed 2 is refused where the model checks it; the RID7 passes it on.
  EXPECT_EQ(cam->SetChipSpeed(this->handle, 2), k.speed_checked ? 0xFFFFFFFFu : 0u);
  EXPECT_EQ(cam->ccdreg.speed, k.speed_checked ? 1 : 2);
}

TYPED_TEST(Old_Basic, BinModesAndTheirTransfers) {
  auto* cam = this->cam;
  const Basic_Case& k = this->k;
  for (size_t i = 0; i < k.rows.size(); ++i) {
    const Bin_Row& row = k.rows[i];
    ASSERT_EQ(cam->SetChipBinMode(this->handle, row.xbin, row.ybin), 0u);
    EXPECT_EQ(std::tie(cam->camx, cam->camy, cam->camxbin), std::make_tuple(row.camx, row.camy, row.bin));
    ASSERT_EQ(cam->SetChipResolution(this->handle, 0, 0, row.camx, row.camy), 0u);
    this->expect_mode(row);
    this->camera.old_ccd.frame.clear();
    ASSERT_EQ(cam->BeginSingleExposure(this->handle), 0u);
    EXPECT_EQ(cam->totalp, k.totalp[i]);
    EXPECT_EQ(this->camera.old_ccd_armed, uint64_t{k.totalp[i]} * row.psize) << "whole patches";
  }
  ASSERT_EQ(cam->SetChipBinMode(this->handle, 3, 3), 0u);
  EXPECT_EQ(cam->camxbin, 4u) << "3 x 3 is the 4 x 4 mode";
  ASSERT_EQ(cam->SetChipBinMode(this->handle, 1, 1), 0u);
  EXPECT_EQ(cam->SetChipResolution(this->handle, 1, 0, k.rows[0].camx, 1), 0xFFFFFFFFu);
  EXPECT_EQ(cam->SetChipResolution(this->handle, 0, 0xFFFFFFFFu, 1, 2), 0xFFFFFFFFu) << "no wrap-around";
  cam->ignoreoverscan = 1;
  ASSERT_EQ(cam->SetChipResolution(this->handle, 0, 0, 100, 100), 0u);
  EXPECT_EQ(std::tie(cam->roixstart, cam->roiystart), k.shifts ? std::make_tuple(10u, 10u) : std::make_tuple(0u, 0u));
}

TYPED_TEST(Old_Basic, FramesAreSwappedAndFourByFourTakesPairMeans) {
  auto* cam = this->cam;
  const Basic_Case& k = this->k;
  for (uint32_t bin : {1u, 2u}) {
    SCOPED_TRACE(bin);
    const Bin_Row& m = k.rows[bin - 1];
    ASSERT_EQ(cam->SetChipBinMode(this->handle, bin, bin), 0u);
    const std::vector<uint16_t> image = hvx_reference::pattern16(size_t{m.camx} * m.camy, 90 + bin);
    const Got g = this->expose(Sim::old_ccd_transfer(image, 0));
    ASSERT_EQ(g.result, 0u);
    EXPECT_EQ(std::tie(g.width, g.height, g.bpp, g.channels), std::make_tuple(m.camx, m.camy, 16u, 1u));
    EXPECT_TRUE(g.frame == image) << "the last row included";
  }
  const Bin_Row& m = k.rows[2];
  ASSERT_EQ(cam->SetChipBinMode(this->handle, 4, 4), 0u);
  std::vector<uint16_t> samples = hvx_reference::pattern16(size_t{m.line} * m.rows, 97);
  samples[0] = 1000;
  samples[1] = 1003;
  samples[2] = 65535;
  samples[3] = 65535;
  std::vector<uint16_t> want(size_t{m.camx} * m.camy);
  for (size_t n = 0; n < want.size(); ++n) want[n] = static_cast<uint16_t>((samples[2 * n] + samples[2 * n + 1]) / 2);
  const Got g = this->expose(Sim::old_ccd_transfer(samples, 0));
  ASSERT_EQ(g.result, 0u);
  EXPECT_EQ(std::tie(g.width, g.height), std::make_tuple(m.camx, m.camy));
  EXPECT_EQ(std::tie(g.frame[0], g.frame[1]), std::make_tuple(uint16_t{1001}, uint16_t{65535}));
  EXPECT_TRUE(g.frame == want);
  // A silent camera: no frame, the caller's buffer as it was.
  this->camera.faults.push_back({.endpoint = Sim::SimHvxCamera::kDataIn, .times = -1, .silent = true});
  const Got none = this->expose(Sim::old_ccd_transfer(samples, 0));
  EXPECT_EQ(none.result, 0xFFFFFFFFu);
  EXPECT_EQ(cam->isReadoutData, 0);
  EXPECT_TRUE(std::all_of(none.frame.begin(), none.frame.end(), [](uint16_t v) { return v == 0xA5A5; }));
}

using Zad2e = Old_Ccd_Model_Test<ZAD2E>;

TEST_F(Zad2e, SettingsAreUploadedAtOnceAndEightBitsAreTheHighBytes) {
  struct Setting {
    const char* name;
    std::function<uint32_t()> set;
  };
  const Setting settings[] = {{"gain", [&] { return cam->SetChipGain(handle, 12.7); }},
                              {"offset", [&] { return cam->SetChipOffset(handle, 30); }},
                              {"exposure", [&] { return cam->SetChipExposeTime(handle, 250000); }},
                              {"speed", [&] { return cam->SetChipSpeed(handle, 0); }}};
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.name);
    camera.clear_log();
    EXPECT_EQ(s.set(), 0u);
    EXPECT_EQ(camera.requests_of(0xB5).size(), 3u);
    camera.faults.push_back({.request = 0xB5, .times = 3, .error = LIBUSB_ERROR_PIPE});
    EXPECT_EQ(s.set(), 0xFFFFFFFFu) << "the upload's answer";
    camera.faults.clear();
  }
  EXPECT_EQ(std::tie(cam->ccdreg.gain, cam->ccdreg.offset, cam->ccdreg.exposure, cam->ccdreg.speed),
            std::make_tuple(uint8_t{12}, uint8_t{30}, 250u, uint8_t{0}));
  camera.clear_log();
  EXPECT_EQ(cam->SetChipSpeed(handle, 2), 0xFFFFFFFFu);
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_EQ(cam->SetFocusSetting(handle, 0, 100), 0xFFFFFFFFu) << "no focus stripe";
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  EXPECT_EQ(cam->BeginLiveExposure(handle), 0xFFFFFFFFu);
  EXPECT_EQ(cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, nullptr), 0xFFFFFFFFu);

  // 2 x 2 in one patch with its fill; a region of it at 8 bits.
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 718, 525), 0u);
  EXPECT_EQ(std::tie(cam->ccdreg.HBIN, cam->ccdreg.VBIN, cam->ccdreg.LineSize, cam->ccdreg.VericalSize, cam->psize),
            std::make_tuple(uint8_t{2}, uint8_t{2}, uint16_t{718}, uint16_t{525}, 754176u));
  ASSERT_EQ(cam->SetChipBitsMode(handle, 8), 0u);
  const std::vector<uint16_t> image = hvx_reference::pattern16(size_t{718} * 525, 101);
  camera.old_ccd.frame = Sim::old_ccd_transfer(image, 0);
  ASSERT_EQ(cam->SetChipResolution(handle, 100, 50, 300, 200), 0u);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(cam->totalp, 1u);
  EXPECT_EQ(cam->patchnumber, 276u) << "fill bytes";
  std::vector<uint8_t> frame(300 * 200, 0);
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(std::tie(w, h, bpp), std::make_tuple(300u, 200u, 8u));
  for (uint32_t r : {0u, 199u})
    for (uint32_t c : {0u, 299u}) EXPECT_EQ(frame[r * 300 + c], image[(50 + r) * 718 + 100 + c] >> 8);
}

using Rid7 = Old_Ccd_Model_Test<RID7>;

TEST_F(Rid7, BinModesAndFocusStripesAreUploadedAtOnceAndTheStripeIsCutFromTheFrame) {
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  EXPECT_EQ(camera.requests_of(0xB5).size(), 3u);
  camera.faults.push_back({.request = 0xB5, .times = 3, .error = LIBUSB_ERROR_PIPE});
  EXPECT_EQ(cam->SetChipBinMode(handle, 1, 1), 0xFFFFFFFFu) << "the upload's answer";
  struct Case {
    uint32_t y, row;
    Ccd_Area overscan;
  };
  const Case cases[] = {{10, 0, {8, 30, 20, 170}},    {29, 16, {8, 14, 20, 186}},   {100, 300, {8, 0, 20, 200}},
                        {470, 1780, {8, 0, 20, 200}}, {471, 1784, {8, 0, 20, 196}}, {600, 1872, {8, 0, 20, 108}},
                        {0x40000001u, 1872, {8, 0, 20, 108}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    camera.clear_log();
    ASSERT_EQ(cam->SetFocusSetting(handle, 0, c.y), 0u);
    EXPECT_EQ(camera.requests_of(0xB5).size(), 3u);
    expect_mode({1, 1, 1, 1, 2112, 2072, 0, 40960, 2112, 2072, 1, {0, 0, 2112, 200}, c.overscan});
    EXPECT_EQ(std::tie(cam->roixstart, cam->roiystart, cam->roixsize, cam->roiysize),
              std::make_tuple(0u, c.row, 2112u, 200u));
    EXPECT_EQ(std::tie(cam->ccdreg.SKIP_TOP, cam->ccdreg.SKIP_BOTTOM, cam->ccdreg.reg32, cam->ccdreg.reg46),
              std::make_tuple(uint16_t{0}, uint16_t{0}, uint8_t{1}, uint8_t{30}));
  }
  const std::vector<uint16_t> image = hvx_reference::pattern16(size_t{2112} * 2072, 103);
  camera.old_ccd.frame = Sim::old_ccd_transfer(image, 0);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  std::vector<uint16_t> stripe(size_t{2112} * 200, 0);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, reinterpret_cast<uint8_t*>(stripe.data())), 0u);
  EXPECT_TRUE(std::equal(stripe.begin(), stripe.end(), image.begin() + size_t{1872} * 2112));
  uint32_t lw = 0;
  EXPECT_EQ(cam->BeginLiveExposure(handle), 0xFFFFFFFFu);
  EXPECT_EQ(cam->StopLiveExposure(handle), 0xFFFFFFFFu);
  EXPECT_EQ(cam->GetLiveFrame(handle, &lw, &h, &bpp, &ch, nullptr), 0xFFFFFFFFu);
}

using Vuv2uvo = Old_Ccd_Model_Test<VUV2UVO>;

TEST_F(Vuv2uvo, TheCameraReadsTheFocusStripeItself) {
  struct Case {
    uint32_t y;
    uint16_t top;
  };
  ASSERT_EQ(cam->SetChipBinMode(handle, 4, 4), 0u);
  for (const Case& c : {Case{100, 300}, Case{20, 0}, Case{24, 0}, Case{26, 4}, Case{237, 848}, Case{240, 850},
                        Case{0xFFFFFFFFu, 850}}) {
    SCOPED_TRACE(c.y);
    ASSERT_EQ(cam->SetFocusSetting(handle, 0, c.y), 0u);
    EXPECT_EQ(std::tie(cam->ccdreg.SKIP_TOP, cam->ccdreg.SKIP_BOTTOM), std::make_tuple(c.top, uint16_t(850 - c.top)));
    expect_mode({1, 1, 1, 1, 1440, 200, 0, 4096, 1440, 200, 1, {0, 0, 1440, 200}, {1424, 7, 10, 180}});
    EXPECT_EQ(std::tie(cam->roixstart, cam->roiystart, cam->roixsize, cam->roiysize),
              std::make_tuple(0u, 0u, 1440u, 200u));
  }
  EXPECT_TRUE(camera.requests.empty()) << "sent with the next exposure";
  const std::vector<uint16_t> stripe = hvx_reference::pattern16(size_t{1440} * 200, 107);
  camera.old_ccd.frame = Sim::old_ccd_transfer(stripe, 0);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(cam->totalp, 141u);
  std::vector<uint16_t> frame(stripe.size(), 0);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, reinterpret_cast<uint8_t*>(frame.data())), 0u);
  EXPECT_TRUE(frame == stripe);
  // A bin mode ends the stripe and keeps the effective area.
  ASSERT_EQ(cam->SetChipBinMode(handle, 1, 1), 0u);
  EXPECT_EQ(std::tie(cam->ccdreg.SKIP_TOP, cam->ccdreg.SKIP_BOTTOM, cam->ccdreg.VericalSize),
            std::make_tuple(uint16_t{0}, uint16_t{0}, uint16_t{1050}));
  EXPECT_EQ(std::tie(cam->onlySizeX, cam->onlySizeY), std::make_tuple(1440u, 200u));
}

TEST_F(Vuv2uvo, TheCoolerSendsOnlyChangedDrives) {
  Log_Lines log;
  EXPECT_EQ(cam->SetChipCoolPWM(handle, 300), 0u);
  EXPECT_EQ(cam->SetChipCoolPWM(handle, 255), 0u);
  const auto sent = camera.bulk_of(Sim::SimHvxCamera::kCommandOut);
  ASSERT_EQ(sent.size(), 1u) << "the same drive again sends nothing";
  EXPECT_EQ(sent[0].data, (Bytes{1, 255, 0x81}));
  EXPECT_DOUBLE_EQ(cam->lastPWM, 255);
  EXPECT_DOUBLE_EQ(cam->targetTEMP, -100);
  EXPECT_DOUBLE_EQ(cam->GetChipCoolPWM(), 255);
  cam->currentTEMP = -12.5;
  camera.clear_log();
  for (int call = 1; call <= 5; ++call) ASSERT_EQ(cam->AutoTempControl(handle, -10), 0u);
  EXPECT_TRUE(camera.requests.empty()) << "nothing is sent in automatic mode";
  EXPECT_EQ(std::tie(cam->flagtempauto, cam->targetTEMP, cam->lastPWM), std::make_tuple(uint8_t{1}, -10.0, -100.0));
  EXPECT_EQ(log.count("HVXCCD|VUV2UVO.CPP|AutoTempControl|Current Cam Temperatue:-12.500000"), 2u);
  EXPECT_EQ(log.count("HVXCCD|VUV2UVO.CPP|AutoTempControl|Current Cam PWM:255.000000"), 2u) << "calls 1 and 5";
  EXPECT_DOUBLE_EQ(cam->GetChipCoolTemp(handle), -12.5);
  EXPECT_TRUE(camera.requests.empty()) << "the sensor is not read";
}

}  // namespace
