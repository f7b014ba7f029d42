// The shape the old CCD models share, on the test model of tests/sim over the simulated
// camera's old-CCD mode: the register block's packet, the two upload forms, the register
// initialisation, bin modes and regions, and the frame road (read, conversion, region, copy,
// 8-bit reduction, demosaic), with failed and silent reads.

#include <chrono>
#include <cstring>
#include <future>
#include <vector>

#include "Hvx_Frame_Reference.h"
#include "Hvx_Sdk_Test.h"
#include "sim/SimHvxOldCcd.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Sim::SimHvxOldCcd;

// Starts from the simulator's base model and changes four settings. With or_results set,
// BeginSingleExposure returns the upload's result or-ed with the start's, so a refusal in either
// one shows in the answer.
constexpr Old_Ccd_Model new_form() {
  Old_Ccd_Model m = Sim::kSimOldCcdModel;
  m.protocol = Old_Ccd_Model::Protocol::new_form;
  m.resolution_in_init = false;
  m.cooler_read_in_init = false;
  m.or_results = true;
  return m;
}
constexpr Old_Ccd_Model kNewForm = new_form();

// Only colour_code differs from the base model. It is the value IsChipHasFunction(CAM_COLOR) is
// expected to return in the colour test.
constexpr Old_Ccd_Model colour() {
  Old_Ccd_Model m = Sim::kSimOldCcdModel;
  m.colour_code = 3;
  return m;
}
constexpr Old_Ccd_Model kColour = colour();

// Ties the model choice to a type, so that Old_Ccd_Test can be instantiated with it just as with
// SimHvxOldCcd itself.
class New_Form_Ccd : public SimHvxOldCcd {
 public:
  New_Form_Ccd() : SimHvxOldCcd(kNewForm) {}
};

class Colour_Ccd : public SimHvxOldCcd {
 public:
  // Matches the 3 passed to hvx_reference::debayer in the colour test. If the two drift apart, the
  // driver and the reference interpolate different colour layouts.
  Colour_Ccd() : SimHvxOldCcd(kColour) { debayerformat = 3; }
};

// The fixture depends on the camera type T, so inherited members need this-> here: the base class
// is a template over T and unqualified names are not looked up in it. The tests themselves use a
// concrete type and can write cam and camera directly.
template <typename T>
class Old_Ccd_Test : public Hvx_Slot_Test<T> {
 protected:
  // The base set-up has to run first, since the lines after it use the camera and cam. Clearing
  // the log at the end lets a test assert that no request was sent without counting those of the
  // set-up.
  void SetUp() override {
    Hvx_Slot_Test<T>::SetUp();
    this->camera.old_ccd.on = true;
    // The simulated camera accepts a start only after the number of register blocks it expects:
    // three for the old form, two for the new one. Tests change this number to provoke a refusal.
    this->camera.old_ccd.blocks = this->cam->model().protocol == Old_Ccd_Model::Protocol::old_form ? 3 : 2;
    ASSERT_EQ(this->cam->InitImageBuffers(0), 0u);
    this->camera.clear_log();
  }

  // The transfer of the current mode as the camera sends it: `lead` samples, then the image's
  // samples (soft_bin x soft_bin of them a pixel), most significant byte first.
  std::vector<uint16_t> write_transfer(uint32_t seed) {
    const Old_Ccd_Mode& m = this->cam->mode();
    // Width and height are those after software binning, so they are multiplied back to the size
    // the camera sends. In the 4 x 4 mode, 12 x 5 with a soft_bin of 2 gives 24 x 10 samples.
    const uint32_t w = m.width * m.soft_bin, h = m.height * m.soft_bin;
    const std::vector<uint16_t> image = hvx_reference::pattern16(size_t{w} * h, seed);
    Bytes raw(size_t{m.lead} * 2, 0x77);
    for (uint16_t v : image) raw.insert(raw.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    this->camera.old_ccd.frame = raw;
    return image;
  }
  // The converted image of a transfer.
  std::vector<uint16_t> converted(const std::vector<uint16_t>& image) const {
    const Old_Ccd_Mode& m = this->cam->mode();
    return hvx_reference::bin(image, m.width * m.soft_bin, m.height * m.soft_bin, 1, m.soft_bin, m.soft_bin, m.mean);
  }
  // The packet of the last upload.
  Bytes packet() const {
    const auto blocks = this->camera.requests_of(0xB5);
    return blocks.empty() ? Bytes{} : blocks.back().data;
  }
  struct Got {
    uint32_t result = 0, width = 0, height = 0, bpp = 0, channels = 0;
    Bytes frame;
  };
  // The default room holds the largest frame used here, 48 x 20 pixels of three 16-bit channels,
  // or 5760 bytes, plus 16 bytes of margin. Filling it with 0xA5 makes both an overrun and a write
  // after a failed read visible.
  Got read(size_t room = 48 * 20 * 6 + 16) {
    Got g;
    g.frame.assign(room, 0xA5);
    g.result = this->cam->GetSingleFrame(this->handle, &g.width, &g.height, &g.bpp, &g.channels, g.frame.data());
    return g;
  }
};

using Old_Ccd = Old_Ccd_Test<SimHvxOldCcd>;
using Old_Ccd_New_Form = Old_Ccd_Test<New_Form_Ccd>;
using Old_Ccd_Colour = Old_Ccd_Test<Colour_Ccd>;

TEST_F(Old_Ccd, ConstructionSetsTheShapesDefaults) {
  EXPECT_EQ(cam->cambits, 16u);
  EXPECT_EQ(cam->chipoutputbits, 16u);
  EXPECT_EQ(cam->camx, 48u);
  EXPECT_EQ(cam->camy, 20u);
  EXPECT_EQ(cam->ccdimagew, 48u);
  EXPECT_EQ(cam->usbspeed, 1u);
  EXPECT_EQ(cam->camtime, 1000);
  // The wanted offset is already 140 here while the register block still holds 0. InitChipRegs
  // carries it over, as its own test checks.
  EXPECT_EQ(cam->camoffset, 140);
  EXPECT_EQ(cam->ccdreg.reg19, 1);
  EXPECT_EQ(cam->ccdreg.reg32, 1);
  EXPECT_EQ(cam->ccdreg.reg46, 30);
  EXPECT_EQ(cam->ccdreg.reg58, 100);
  EXPECT_EQ(cam->ccdreg.offset, 0) << "set by the first InitChipRegs";
  EXPECT_DOUBLE_EQ(cam->Proportion, 0.4);
  EXPECT_DOUBLE_EQ(cam->Integral, 25);
  EXPECT_DOUBLE_EQ(cam->lastPWM, -100);
  EXPECT_DOUBLE_EQ(cam->ccdchipw, 48 * 6.8 / 1000);
  EXPECT_DOUBLE_EQ(cam->ccdchiph, 20 * 6.8 / 1000);
  // This is the character '0', not the number zero.
  EXPECT_EQ(cam->curfilterWheelOrder, '0');
}

// Gives the fields distinct values where it can, with different high and low bytes in the 16-bit
// ones, so that a swapped or misplaced byte shows up in the comparison.
TEST_F(Old_Ccd, TheUploadCarriesEveryFieldAtItsByte) {
  ASSERT_EQ(cam->SetChipSpeed(handle, 1), 0u);
  // The fractions are dropped, not rounded: 33.7 goes out as 33 and the offset 140.9 as 140. The
  // 999 microseconds added to the exposure below vanish in the same way, leaving 0x0A0B0C
  // milliseconds.
  ASSERT_EQ(cam->SetChipGain(handle, 33.7), 0u);
  ASSERT_EQ(cam->SetChipOffset(handle, 140.9), 0u);
  ASSERT_EQ(cam->SetChipExposeTime(handle, 0x0A0B0C * 1000.0 + 999), 0u);
  // Has to come before the direct writes below. Choosing a bin mode zeroes SKIP_TOP and
  // SKIP_BOTTOM and rewrites reg32, reg46 and reg47, so skips set earlier would be lost.
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  // The fields the models set themselves.
  CcdRegisterBlock& r = cam->ccdreg;
  r.SKIP_TOP = 0x0A0B;
  r.SKIP_BOTTOM = 0x0C0D;
  r.reg15 = 0x0E0F;
  r.reg19 = 0x1314;
  r.reg22 = 22;
  r.reg29 = 0x1D1E;
  r.reg35 = 35;
  r.reg36 = 36;
  r.reg37 = 37;
  r.reg38 = 38;
  r.reg42 = 42;
  r.shuttermode = 1;
  r.reg52 = 52;
  // The two halves share byte 53, with reg53hi in the upper four bits: 5 and 3 make 0x53.
  r.reg53lo = 3;
  r.reg53hi = 5;
  r.reg57 = 57;
  r.reg63 = 63;
  EXPECT_TRUE(camera.requests.empty()) << "setters send nothing";
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  // (24 x 10 + 3) x 2 = 486 bytes in patches of 256: two patches, 26 bytes of fill.
  EXPECT_EQ(cam->totalp, 2u);
  EXPECT_EQ(cam->patchnumber, 26u);
  // Starts from zeros, so bytes missing from the table below, such as 21 or 23, are required to be
  // zero as well.
  Bytes want(64, 0);
  const int fields[][2] = {{0, 33},   {1, 140},  {2, 0x0A},  {3, 0x0B}, {4, 0x0C}, {5, 2},    {6, 2},   {7, 0},
                           {8, 24},   {9, 0},    {10, 10},   {11, 0x0A}, {12, 0x0B}, {13, 0x0C}, {14, 0x0D},
                           {15, 0x0E}, {16, 0x0F}, {17, 0},   {18, 26},  {19, 0x13}, {20, 0x14}, {22, 22},
                           {29, 0x1D}, {30, 0x1E}, {32, 1},   {33, 1},   {35, 35},  {36, 36},  {37, 37},
                           {38, 38},  {42, 42},  {46, 30},   {47, 0},   {48, 3},   {51, 1},   {52, 52},
                           {53, 0x53}, {57, 57},  {58, 100},  {59, 0},   {60, 0},   {63, 63}};
  for (const auto& f : fields) want[f[0]] = static_cast<uint8_t>(f[1]);
  const auto blocks = camera.requests_of(0xB5);
  ASSERT_EQ(blocks.size(), 3u);
  for (const auto& b : blocks) {
    EXPECT_EQ(b.data, want);
    EXPECT_EQ(b.setup.request_type, 0x40);
    EXPECT_EQ(b.setup.value, 0);
    EXPECT_EQ(b.setup.index, 0);
  }
  const auto start = camera.requests_of(0xB3);
  ASSERT_EQ(start.size(), 1u) << "the start follows the blocks";
  // The braces make a vector of one byte with the value 100, not one of 100 bytes.
  EXPECT_EQ(start[0].data, Bytes{100});
  EXPECT_EQ(camera.old_ccd_refused, 0);
  // The camera is armed for the padded length, 2 x 256 = 512 bytes, and not for the 486 that carry
  // data.
  EXPECT_EQ(camera.old_ccd_armed, 512u) << "two whole patches";
}

TEST_F(Old_Ccd, ExposuresGoOutAsWholeMillisecondsInTwentyFourBits) {
  struct Case {
    double microseconds;
    uint32_t held, sent;
  };
  // Held is the register's 32-bit count of milliseconds, sent is what reaches the packet. A held 0
  // goes out as 1, but that minimum applies before the cut to 24 bits: 0x1000000 is not zero, and
  // its low 24 bits go out as 0. Negative times are held as 0, and times too large for 32 bits as
  // 0xFFFFFFFF.
  const Case cases[] = {
      {0, 0, 1},      {999, 0, 1},   {1000, 1, 1}, {1999, 1, 1}, {2500, 2, 2},
      {16777215000.0, 0xFFFFFF, 0xFFFFFF}, {16777216000.0, 0x1000000, 0}, {16777217000.0, 0x1000001, 1},
      {0x12345678 * 1000.0, 0x12345678, 0x345678}, {-5, 0, 1}, {1e300, 0xFFFFFFFF, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.microseconds);
    ASSERT_EQ(cam->SetChipExposeTime(handle, c.microseconds), 0u);
    EXPECT_EQ(cam->camtime, c.microseconds);
    EXPECT_EQ(cam->ccdreg.exposure, c.held);
    ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
    const Bytes p = packet();
    ASSERT_EQ(p.size(), 64u);
    // Bytes 2 to 4 hold the exposure with the most significant byte first. The braces widen each
    // byte to 32 bits before the shift.
    EXPECT_EQ(uint32_t{p[2]} << 16 | uint32_t{p[3]} << 8 | p[4], c.sent);
  }
}

// Checks the complete order of the steps, then makes the steps fail one by one to show that a
// failure ends the sequence and its code comes back to the caller.
TEST_F(Old_Ccd, InitChipRegsRunsTheSettersInOrderAndReadsTheCooler) {
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(cam->calls, (std::vector<std::string>{"Speed", "Exposure", "Gain", "Offset", "Resolution", "BinMode", "After"}));
  EXPECT_EQ(cam->ccdreg.offset, 140);
  EXPECT_EQ(cam->ccdreg.speed, 1);
  EXPECT_EQ(cam->ccdreg.exposure, 1u);
  EXPECT_EQ(cam->ccdreg.LineSize, 48) << "the 1 x 1 mode";
  EXPECT_EQ(cam->roixsize, 48u);
  EXPECT_EQ(camera.bulk_of(Sim::SimHvxCamera::kCoolerIn).size(), 1u);
  // The reply's bytes 1 and 2, 0x0320 = 800, are millivolts over 1.024.
  EXPECT_DOUBLE_EQ(cam->currentTEMP, HVXCAM::millivoltToCelsius(800 * 1.024));
  EXPECT_TRUE(camera.control_requests().empty()) << "nothing uploaded before an exposure";

  for (const char* failing : {"Speed", "Exposure", "Gain", "Offset", "Resolution", "BinMode", "After"}) {
    SCOPED_TRACE(failing);
    cam->calls.clear();
    cam->failing = failing;
    // The successful run above has already read the cooler. Without clearing the log, the check
    // for no cooler read would fail on that earlier entry.
    camera.clear_log();
    EXPECT_EQ(cam->InitChipRegs(handle), 7u);
    EXPECT_EQ(cam->calls.back(), failing) << "nothing after the failing step";
    // The cooler is read after the last step, so even a failure in "After" prevents it.
    EXPECT_TRUE(camera.bulk_of(Sim::SimHvxCamera::kCoolerIn).empty());
  }
}

TEST_F(Old_Ccd_New_Form, TheNewFormGoesTwiceAndTheModelChoosesItsInitialisation) {
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(cam->calls, (std::vector<std::string>{"Speed", "Exposure", "Gain", "Offset", "BinMode", "After"}));
  EXPECT_TRUE(camera.requests.empty()) << "no cooler read";
  // This model's initialisation leaves out the "Resolution" step, so the test sets the full region
  // itself before it asks for a frame.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 48, 20), 0u);
  const auto image = write_transfer(4);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(camera.requests_of(0xB5).size(), 2u);
  // 1930 bytes in patches of 512: 118 bytes of fill, named as 118 / 2 + 16.
  EXPECT_EQ(cam->patchnumber, 75u);
  // Four patches of 512 bytes cover the 1930 bytes of the transfer.
  EXPECT_EQ(camera.old_ccd_armed, 2048u);
  const Got g = read();
  ASSERT_EQ(g.result, 0u);
  const auto want = converted(image);
  // The camera sends the high byte first, while the delivered frame is compared as 16-bit values
  // in the host's own order, so the conversion must have swapped the bytes.
  EXPECT_TRUE(std::equal(want.begin(), want.end(), reinterpret_cast<const uint16_t*>(g.frame.data())));
  // A camera expecting the other form refuses the start: the upload | start answer says so.
  camera.old_ccd.blocks = 3;
  EXPECT_EQ(cam->BeginSingleExposure(handle), 0xFFFFFFFFu);
  EXPECT_EQ(camera.old_ccd_refused, 1);
}

// The mirror of the refusal above: a camera that expects two blocks gets three and refuses the
// start. With three expected, the same call succeeds and the refusal count stays at 1.
TEST_F(Old_Ccd, TheOldFormGoesThreeTimes) {
  camera.old_ccd.blocks = 2;
  EXPECT_EQ(cam->BeginSingleExposure(handle), 0xFFFFFFFFu) << "the start's result";
  EXPECT_EQ(camera.old_ccd_refused, 1);
  camera.old_ccd.blocks = 3;
  EXPECT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(camera.old_ccd_refused, 1);
}

TEST_F(Old_Ccd, BinModesRestoreTheNormalModeAndFallBackToTheCoarsest) {
  struct Case {
    uint32_t xbin, ybin, bin, line, rows, lead, psize, width, height;
  };
  // Only 1 x 1 and 2 x 2 have modes of their own; other requests, including the uneven 2 x 1 and
  // the invalid 0 x 0, end in bin 4. That mode reads the same 24 x 10 lines as bin 2, and software
  // halves them to 12 x 5.
  const Case cases[] = {{1, 1, 1, 48, 20, 5, 512, 48, 20}, {2, 2, 2, 24, 10, 3, 256, 24, 10},
                        {3, 3, 4, 24, 10, 3, 256, 12, 5},  {4, 4, 4, 24, 10, 3, 256, 12, 5},
                        {2, 1, 4, 24, 10, 3, 256, 12, 5},  {0, 0, 4, 24, 10, 3, 256, 12, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.xbin << "x" << c.ybin);
    // What a focus stripe leaves.
    CcdRegisterBlock& r = cam->ccdreg;
    // These values differ from the normal mode's, so the checks after SetChipBinMode prove that it
    // rewrites them and does not merely leave them alone.
    r.reg32 = 0;
    r.reg46 = 25;
    r.reg47 = 999;
    r.SKIP_TOP = 5;
    r.SKIP_BOTTOM = 6;
    ASSERT_EQ(cam->SetChipBinMode(handle, c.xbin, c.ybin), 0u);
    EXPECT_EQ(r.reg32, 1);
    EXPECT_EQ(r.reg46, 30);
    EXPECT_EQ(r.SKIP_TOP + r.SKIP_BOTTOM, 0);
    EXPECT_EQ(cam->camxbin, c.bin);
    EXPECT_EQ(cam->camybin, c.bin);
    EXPECT_EQ(r.LineSize, c.line);
    EXPECT_EQ(r.VericalSize, c.rows);
    EXPECT_EQ(r.reg47, c.lead);
    EXPECT_EQ(cam->psize, c.psize);
    EXPECT_EQ(cam->camx, c.width);
    EXPECT_EQ(cam->camy, c.height);
    EXPECT_EQ(cam->onlyStartX, cam->mode().effective.x);
    EXPECT_EQ(cam->overScanSizeY, cam->mode().overscan.height);
  }
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Old_Ccd, RegionsFitTheSensorAtTheBinsAndShiftPastTheOverscan) {
  struct Case {
    uint32_t bin, x, y, w, h;
    bool fits;
  };
  // The limits are camx and camy of the chosen bin, so 24 x 10 fits at bin 2 and 25 x 10 does not.
  // The last two cases guard against wrap-around: 4294967295 + 2 is 1 in 32 bits and would pass a
  // plain sum check.
  const Case cases[] = {
      {1, 0, 0, 48, 20, true},  {1, 1, 0, 48, 20, false}, {1, 0, 1, 48, 20, false}, {1, 47, 19, 1, 1, true},
      {2, 0, 0, 24, 10, true},  {2, 0, 0, 25, 10, false}, {2, 4, 4, 20, 6, true},    {4, 0, 0, 12, 5, true},
      {4, 0, 0, 13, 5, false},  {1, 4294967295u, 0, 2, 1, false}, {1, 0, 4294967295u, 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bin " << c.bin << " " << c.x << "," << c.y << " " << c.w << "x" << c.h);
    ASSERT_EQ(cam->SetChipBinMode(handle, c.bin, c.bin), 0u);
    // Sets a known small region first, so a refused call can be recognised: the four values must
    // still add up to 0 + 0 + 2 + 2 = 4.
    ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 2, 2), 0u);
    // Drops messages of earlier cases, which would otherwise satisfy the log check of a later
    // refusal.
    log.clear();
    EXPECT_EQ(cam->SetChipResolution(handle, c.x, c.y, c.w, c.h), c.fits ? 0u : 0xFFFFFFFFu);
    if (c.fits) {
      EXPECT_EQ(cam->roixstart, c.x);
      EXPECT_EQ(cam->roiystart, c.y);
      EXPECT_EQ(cam->roixsize, c.w);
      EXPECT_EQ(cam->roiysize, c.h);
      // The unbinned values are in sensor pixels: a width of 12 at bin 4 becomes 48.
      EXPECT_EQ(cam->unbinningxsize, c.w * c.bin);
      EXPECT_EQ(cam->unbinningy, c.y * c.bin);
    } else {
      EXPECT_EQ(cam->roixsize + cam->roiysize + cam->roixstart + cam->roiystart, 4u) << "nothing changed";
      EXPECT_TRUE(log.has("HVXCCD|SIMOLDCCD.CPP|SetChipResolution|x + xsize > camx || y + ysize > camy"));
    }
  }
  // Ignoring the overscan shifts the region by the effective area's start.
  ASSERT_EQ(cam->SetChipBinMode(handle, 1, 1), 0u);
  ASSERT_EQ(cam->IgnoreOverscanArea(handle, 1), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 40, 16), 0u);
  // The caller asked for 0, 0. The stored start is 4, 2, so the 40 x 16 region ends at column 44
  // and row 18, still inside 48 x 20.
  EXPECT_EQ(cam->roixstart, 4u);
  EXPECT_EQ(cam->roiystart, 2u);
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Old_Ccd, FramesAreReadConvertedCutCopiedAndReduced) {
  struct Case {
    uint32_t bin, bits;
    uint32_t x, y, w, h;
    bool ignore_overscan;
  };
  const Case cases[] = {
      {1, 16, 0, 0, 48, 20, false}, {1, 8, 0, 0, 48, 20, false}, {1, 16, 3, 2, 30, 11, false},
      {1, 8, 0, 0, 40, 16, true},   {2, 16, 1, 1, 20, 8, false}, {2, 8, 0, 0, 24, 10, false},
      {4, 16, 0, 0, 12, 5, false},  {4, 8, 2, 1, 9, 3, false},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bin " << c.bin << ", " << c.bits << " bits, " << c.x << "," << c.y << " "
                                    << c.w << "x" << c.h << (c.ignore_overscan ? " past the overscan" : ""));
    // The overscan setting and the bin mode come before the region, because SetChipResolution
    // checks the region against the mode's size and applies the shift while storing it.
    ASSERT_EQ(cam->IgnoreOverscanArea(handle, c.ignore_overscan), 0u);
    ASSERT_EQ(cam->SetChipBinMode(handle, c.bin, c.bin), 0u);
    ASSERT_EQ(cam->SetChipBitsMode(handle, c.bits), 0u);
    ASSERT_EQ(cam->SetChipResolution(handle, c.x, c.y, c.w, c.h), 0u);
    // A new seed for each case gives the pattern generator a different input, so that a frame left
    // over from the case before does not pass unnoticed.
    const auto image = write_transfer(++seed);
    camera.clear_log();
    ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
    const Got g = read();
    ASSERT_EQ(g.result, 0u);
    EXPECT_EQ(g.width, c.w);
    EXPECT_EQ(g.height, c.h);
    EXPECT_EQ(g.bpp, c.bits);
    EXPECT_EQ(g.channels, 1u);
    // Every patch read, each a whole patch.
    const auto patches = camera.bulk_of(Sim::SimHvxCamera::kDataIn);
    // At bin 1 this means four reads of 512 bytes: the fill at the end is read too, though it
    // holds no image data.
    ASSERT_EQ(patches.size(), cam->totalp);
    for (const auto& p : patches) EXPECT_EQ(p.data.size(), cam->psize);
    EXPECT_EQ(cam->readp.load(), cam->totalp);
    // Both flags must be back at zero once the frame is delivered; the failure test below expects
    // the same after a lost frame.
    EXPECT_EQ(cam->isReadingOut.load() + cam->isReadoutData.load(), 0);
    // The reference: the converted image, the region (shifted), then the high bytes.
    const uint32_t x = c.x + (c.ignore_overscan ? cam->onlyStartX : 0);
    const uint32_t y = c.y + (c.ignore_overscan ? cam->onlyStartY : 0);
    const auto cut = hvx_reference::cut(converted(image), cam->camx, x, y, c.w, c.h);
    Bytes want;
    for (uint16_t v : cut) {
      // A 16-bit pixel is delivered low byte first, an 8-bit one as its high byte without
      // rounding: 0x12FF gives FF 12 or just 12.
      if (c.bits == 16) want.push_back(static_cast<uint8_t>(v));
      want.push_back(static_cast<uint8_t>(v >> 8));
    }
    EXPECT_EQ(Bytes(g.frame.begin(), g.frame.begin() + static_cast<long>(want.size())), want);
    EXPECT_EQ(g.frame[want.size()], 0xA5) << "nothing past the region";
  }
}

TEST_F(Old_Ccd, AFailedOrSilentReadLeavesTheCallersBufferAsItWas) {
  ASSERT_EQ(cam->SetChipBinMode(handle, 1, 1), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 48, 20), 0u);
  ASSERT_EQ(cam->SetChipExposeTime(handle, 2000000), 0u);
  write_transfer(9);
  struct Case {
    const char* name;
    Sim::SimHvxCamera::Fault fault;
  };
  // The first fault lets two patches through and fails the third, so good data has already arrived
  // when the read breaks off. None of it may reach the caller.
  const Case cases[] = {
      {"an error on the third patch", {.endpoint = Sim::SimHvxCamera::kDataIn, .skip = 2, .error = LIBUSB_ERROR_IO}},
      {"a silent camera", {.endpoint = Sim::SimHvxCamera::kDataIn, .silent = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera.faults = {c.fault};
    ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
    const uint64_t before = clock.now_ms();
    const Got g = read();
    EXPECT_EQ(g.result, 0xFFFFFFFFu);
    EXPECT_EQ(g.frame, Bytes(g.frame.size(), 0xA5)) << "byte for byte";
    EXPECT_EQ(cam->isReadingOut.load() + cam->isReadoutData.load(), 0);
    EXPECT_EQ(cam->flagquit.load(), 1) << "the frame is lost";
    if (c.fault.silent) {
      // The exposure of 2000000 microseconds gives 2000 ms, plus 5000 ms of margin. The read gives
      // up after the first silent patch; waiting for all four would take 28000 ms.
      EXPECT_EQ(clock.now_ms() - before, 2000u + 5000u) << "one patch's wait: the exposure and the margin";
    }
  }
  // The next exposure reads again.
  camera.faults.clear();
  // The flagquit left at 1 by the lost frame must not block a new exposure.
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(read().result, 0u);
}

TEST_F(Old_Ccd, NoReadBeforeAnUploadOrPastTheRawBuffer) {
  EXPECT_EQ(read().result, 0xFFFFFFFFu) << "nothing uploaded, nothing to read";
  EXPECT_EQ(cam->flagquit.load(), 1);
  cam->psize = 4096;
  // One patch more than fits, whatever the buffer's size: with 10000 bytes, 10000 / 4096 + 1 = 3
  // patches would need 12288. The read must be refused before any transfer starts, as the empty
  // request log shows.
  cam->totalp = cam->rawarray_mem_len / 4096 + 1;
  const Got g = read();
  EXPECT_EQ(g.result, 0xFFFFFFFFu);
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Old_Ccd, ControlsRangesDepthsAndNoLiveMode) {
  for (uint32_t id = 0; id < 80; ++id) {
    const bool listed = std::find(std::begin(Sim::kSimOldCcdControls), std::end(Sim::kSimOldCcdControls), id) !=
                        std::end(Sim::kSimOldCcdControls);
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), listed ? 0u : 0xFFFFFFFFu) << id;
  }
  struct Range {
    CONTROL_ID id;
    double min, max, step;
  };
  const Range ranges[] = {{CONTROL_GAIN, 0, 63, 1},          {CONTROL_OFFSET, 0, 255, 1},
                          {CONTROL_EXPOSETIME, 1000, 3.6e9, 1000}, {CONTROL_SPEED, 0, 1, 1},
                          {CONTROL_COOLTEMP, -50, 50, 0.5},  {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
                          {CONTROL_COOLPWM, 0, 255, 1},      {CONTROL_SETCOOLPWM, 0, 255, 1}};
  for (const Range& r : ranges) {
    // The 9s match none of the expected limits, so a value the call fails to write is noticed.
    double min = 9, max = 9, step = 9;
    ASSERT_EQ(cam->GetControlMinMaxStepValue(r.id, &min, &max, &step), 0u) << r.id;
    EXPECT_EQ(min, r.min);
    EXPECT_EQ(max, r.max);
    EXPECT_EQ(step, r.step);
  }
  double v = 0;
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_USBTRAFFIC, &v, &v, &v), 0xFFFFFFFFu);
  EXPECT_EQ(cam->SetChipSpeed(handle, 2), 0xFFFFFFFFu);
  EXPECT_EQ(cam->usbspeed, 1u) << "unchanged";
  log.clear();
  EXPECT_EQ(cam->SetChipBitsMode(handle, 8), 0u);
  EXPECT_EQ(cam->cambits, 8u);
  // A depth other than 8 or 16 is accepted but becomes 16, and the log reports the depth in force,
  // not the one requested.
  EXPECT_EQ(cam->SetChipBitsMode(handle, 12), 0u);
  EXPECT_EQ(cam->cambits, 16u);
  EXPECT_TRUE(log.has("HVXCCD|SIMOLDCCD.CPP|SetChipBitsMode|bits 16"));
  uint32_t w = 0, h = 0;
  EXPECT_EQ(cam->CorrectWH(&w, &h), 0u);
  Bytes frame(64);
  uint32_t bpp = 0, ch = 0;
  EXPECT_EQ(cam->BeginLiveExposure(handle), 0xFFFFFFFFu);
  EXPECT_EQ(cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  EXPECT_EQ(cam->StopLiveExposure(handle), 0xFFFFFFFFu);
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Old_Ccd_Colour, AColourModelDeliversTheDemosaicOfItsRegion) {
  EXPECT_EQ(cam->IsChipHasFunction(CAM_COLOR), 3u);
  ASSERT_EQ(cam->SetDebayerOnOff(1), 0u);
  ASSERT_EQ(cam->SetChipBinMode(handle, 1, 1), 0u);
  // The region starts at an even column and row, which keeps the two-by-two colour pattern in
  // phase with the full image.
  ASSERT_EQ(cam->SetChipResolution(handle, 2, 2, 30, 12), 0u);
  for (uint32_t bits : {16u, 8u}) {
    SCOPED_TRACE(bits);
    ASSERT_EQ(cam->SetChipBitsMode(handle, bits), 0u);
    const auto image = write_transfer(bits);
    ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
    const Got g = read();
    ASSERT_EQ(g.result, 0u);
    EXPECT_EQ(g.channels, 3u);
    EXPECT_EQ(g.bpp, bits);
    // The region is cut first and demosaiced afterwards, so pixels along its edge are interpolated
    // without neighbours from outside it.
    const auto cut = hvx_reference::cut(converted(image), 48, 2, 2, 30, 12);
    Bytes want;
    if (bits == 16) {
      for (uint16_t v : hvx_reference::debayer(cut, 30, 12, 3)) want.insert(want.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    } else {
      // In 8 bits the reduction comes before the demosaic, and the order matters. The mean of
      // 0x01FF and 0x0201 is 0x0200, with high byte 2, while their high bytes 1 and 2 average to 1
      // in whole numbers.
      std::vector<uint8_t> high;
      for (uint16_t v : cut) high.push_back(static_cast<uint8_t>(v >> 8));
      want = hvx_reference::debayer(high, 30, 12, 3);
    }
    EXPECT_EQ(Bytes(g.frame.begin(), g.frame.begin() + static_cast<long>(want.size())), want);
    EXPECT_EQ(g.frame[want.size()], 0xA5);
  }
}

// Through the API: a camera that falls silent after the start ends the frame request with -1.
using Old_Ccd_Api = Hvx_Sdk_Test;

TEST_F(Old_Ccd_Api, ASilentCameraEndsTheFrameRequest) {
  // Makes the library build the simulated model when it opens a camera. The override is held in a
  // local variable so that it stays in place for the whole test.
  Hvxccd::Model_Factory_Override models([](uint32_t) { return std::make_unique<SimHvxOldCcd>(); });
  Sim::SimHvxCamera& sim = camera_at(0x1618, 0x0237, 1, {1}, 7);
  sim.old_ccd.on = true;
  ASSERT_EQ(start(), 0u);
  ASSERT_EQ(ScanHVXCCD(), 1u);
  hvxccd_handle* handle = OpenHVXCCD(id_at(0).c_str());
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(InitHVXCCD(handle), 0u);
  sim.faults.push_back({.endpoint = Sim::SimHvxCamera::kDataIn, .times = -1, .silent = true});
  ASSERT_EQ(ExpHVXCCDSingleFrame(handle), 0u);
  std::vector<uint8_t> frame(48 * 20 * 2, 0x11);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  // Runs on another thread so that a request that hangs can be noticed by the timed wait below and
  // not stall the test here.
  auto read = std::async(std::launch::async, [&] { return GetHVXCCDSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()); });
  const bool ended = read.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
  // Needed before read.get(), which would otherwise block for good on a hung request; the future's
  // destructor would wait for the thread as well.
  if (!ended) CancelHVXCCDExposingAndReadout(handle);
  EXPECT_TRUE(ended) << "the frame request did not end";
  EXPECT_EQ(read.get(), 0xFFFFFFFFu);
  // Looked at after read.get() has returned, because until then the other thread may still write
  // to the frame.
  EXPECT_EQ(frame, std::vector<uint8_t>(48 * 20 * 2, 0x11));
  // The camera speaks again: the next exposure delivers.
  sim.faults.clear();
  ASSERT_EQ(ExpHVXCCDSingleFrame(handle), 0u);
  EXPECT_EQ(GetHVXCCDSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(w, 48u);
  EXPECT_EQ(h, 20u);
  EXPECT_EQ(CloseHVXCCD(handle), 0u);
}

}  // namespace
