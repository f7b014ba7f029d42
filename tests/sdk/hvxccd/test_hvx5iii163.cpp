// The 4656 x 3522 DDR camera's sensor base over the simulated camera: construction with every
// shadow not sent, the 16-bit register write, its controls, the line length of each link,
// depth and mode, gain stages, exposure timing and the amplifier window, the readout window,
// the update that sends only what changed (and the start-up table on a window, depth or DDR
// change), white balance and GPS as the camera takes them, single frames out of the DDR memory
// (none from a failed, short or cancelled read) and live frames through the engine.

#include <string>

#include "Hvx_Sensor_Test.h"
#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/HVX5III163BASE.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"

namespace {

using namespace hvx_sensor_test;
using Sim::SimHvxCamera;
using Bytes = std::vector<uint8_t>;
using To = Write::To;

// All ones serves two ends here: it is the result of a refused or failed call, and the start value
// of the 32-bit shadows, which no first setting in these tests equals.
constexpr uint32_t F = 0xFFFFFFFF;

// The known rows of a start-up table, as writes.
template <size_t N>
Writes known_rows(const std::array<Maker_Row<Sensor_Register16>, N>& table) {
  // Rows whose `known` flag is unset are left out because the class does not send them, so the
  // result is shorter than the table: 13 writes for the 8-bit table and 11 for the 12-bit one.
  Writes out;
  for (const auto& row : table)
    if (row.known) out.push_back(sensor(0, row.value.reg, row.value.value));
  return out;
}

// The start-up table sent in `log`: the sensor writes right after the FPGA reset (0 <- 0, 1).
Writes table_sent(const Writes& log) {
  // Only the first reset pair counts, and its two writes must be adjacent. The bound is written as
  // i + 1 < size so that an empty log does not wrap around.
  for (size_t i = 0; i + 1 < log.size(); ++i) {
    if (log[i] != fpga(0, 0) || log[i + 1] != fpga(0, 1)) continue;
    Writes rows;
    // The run ends at the first write that is not a sensor write. An update sends fpga(2, ...)
    // straight after the table, so the window registers that follow it never get into the result.
    for (size_t k = i + 2; k < log.size() && log[k].to == To::sensor; ++k) rows.push_back(log[k]);
    return rows;
  }
  // An empty result means that no reset was found, or that no sensor write followed it directly.
  return {};
}

using Cam163 = Sized<HVX5III163BASE>;

class Hvx163 : public Hvx_Family_Test<Cam163> {
 protected:
  // The camera type and link are set again for each test in SetUp: 4039 is the type with the
  // colour controls, and is_superspeed selects the USB 3 line lengths.
  Hvx163() : Hvx_Family_Test(0xC164) { short_idle_waits(); }
  void SetUp() override {
    Hvx_Family_Test::SetUp();
    cam->camtype = 4039;
    cam->is_superspeed = 1;
  }
  // A window of `ysize` rows over the whole width read at `bits`, in `live` mode, programmed.
  void window(uint32_t bits, bool live, uint32_t xsize = 64, uint32_t ysize = 16) {
    // The mode has to be set before the window, because SetChipResolution derives the region's
    // place and the frame length from it: the region starts at column 60 for single frames and at
    // 56 in live mode. A failed ASSERT leaves only this helper, not the test that called it.
    cam->streammode = live ? 1 : 0;
    ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, xsize, ysize), 0u);
    ASSERT_EQ(cam->SetChipBitsMode(handle, bits), 0u);
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  }
  // The depth is rounded up to whole bytes, so 12 bits would count as two. A readout of 4720 x 50
  // at 8 bits gives 236000 bytes, and at 16 bits twice that.
  uint32_t chip_bytes() const { return cam->chipoutputsizex * cam->chipoutputsizey * ((cam->chipoutputbits + 7) / 8); }
  struct Got {
    uint32_t result = 0, width = 0, height = 0, bpp = 0, channels = 0;
    Bytes frame;
  };
  // The buffer holds the largest frame of a 64 x 16 region, three channels of 16 bits: 64 x 16 x 6
  // = 6144 bytes. It is filled with 0x5A so that a test can see which bytes the read left alone.
  Got single() {
    Got g;
    g.frame.assign(64 * 16 * 6, 0x5A);
    g.result = cam->GetSingleFrame(handle, &g.width, &g.height, &g.bpp, &g.channels, g.frame.data());
    return g;
  }
};

TEST(Hvx163_Construction, EveryShadowReadsNotSent) {
  Log_Lines log;
  {
    // The object lives in an inner scope so that its destructor has run, and logged, before the
    // log is checked at the end.
    HVX5III163BASE c;
    EXPECT_EQ(c.camoffset, 0) << "the reset's, not the constructor's 64";
    EXPECT_EQ(c.camgain, 10);
    EXPECT_EQ(c.chipoutputsizex, 5640u);
    EXPECT_EQ(c.chipoutputsizey, 3710u);
    EXPECT_EQ(c.chipoutputbits, 8u);
    EXPECT_EQ(c.vmax, 0u) << "not computed before the first exposure setting";
    // A long exposure sets the end of this window to vmax - 2000. With vmax still 0 that would
    // wrap to 4294965296 in 32 bits, so the end has to stay 0 until a frame length exists.
    EXPECT_EQ(c.ampoffend, 0u) << "no wrapped count from a frame length not yet known";
    // The last... members hold what was sent last. Their start values differ from the settings
    // beside them, such as all ones against 10000 for fpga41word, so the first update finds each
    // of them changed and sends it.
    EXPECT_EQ(c.lastvmax, F);
    EXPECT_EQ(c.lasthmax, F);
    EXPECT_EQ(c.lasteleshutter, -1);
    EXPECT_EQ(c.lastfpga31trigger, F);
    EXPECT_EQ(c.lastfpga41word, F);
    EXPECT_EQ(c.fpga41word, 10000u);
    EXPECT_EQ(c.lastsingleframemode, 255);
    EXPECT_EQ(c.lastampoffon, 255);
    EXPECT_EQ(c.lastddrmode, 255);
    EXPECT_EQ(c.lastgain, 4294967295.0);
    EXPECT_EQ(c.lastoffset, -1);
    EXPECT_EQ(c.lastpllratio, 0);
    EXPECT_EQ(c.pllratio, 0.02);
    EXPECT_EQ(c.gainanalogreg, 256);
    EXPECT_EQ(c.gaindigitalreg, 256);
    EXPECT_EQ(c.ampoffstart, 7000u);
    EXPECT_EQ(c.ddronoff, 1);
    EXPECT_EQ(c.usbtraffic, 60u);
    EXPECT_EQ(c.camred2green, 64);
    EXPECT_EQ(c.camblue2green, 64);
    EXPECT_EQ(c.camgreen, 64);
    EXPECT_EQ(c.liverunning.load(), 0);
    EXPECT_EQ(c.updateskipframes, 1);
    EXPECT_EQ(c.flagquit.load(), 1);
    EXPECT_EQ(c.camx, 4656u);
    EXPECT_EQ(c.camy, 3522u);
    EXPECT_EQ(c.cambits, 16u);
    EXPECT_EQ(c.camtime, 20000);
    EXPECT_EQ(c.usbep, 0x81);
    EXPECT_EQ(c.debayerformat, 2u);
    EXPECT_DOUBLE_EQ(c.ccdchipw, 17.6472);
    EXPECT_DOUBLE_EQ(c.ccdpixelw, 3.8);
    EXPECT_EQ(c.GetExtraControlValue(), 0u);
  }
  // The constructor logs its own line before ResetParameters logs its first, so the reset runs
  // last and its values are the ones that stay.
  EXPECT_LT(log.find("HVXCCD|HVX5III163BASE|HVX5III163BASE|HVX5III163BASE"),
            log.find("HVXCCD|HVX5III163BASE|ResetParameters|OFFSET"));
  EXPECT_TRUE(log.has("HVXCCD|HVX5III163BASE|~HVX5III163BASE|~HVX5III163BASE"));
}

TEST(Hvx163_Construction, ControlsByCameraType) {
  Log_Lines log;
  HVX5III163BASE c;
  for (uint32_t type : {4038u, 4039u}) {
    c.camtype = type;
    for (int id : {0, 1, 5, 6, 7, 8, 10, 12, 14, 15, 16, 17, 18, 19, 21, 22, 34, 35, 36, 42, 44, 48, 51, 52, 57, 58})
      EXPECT_EQ(c.IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0u) << type << " " << id;
    // These four controls exist on type 4039 alone; the two types answer alike for the whole list
    // above.
    for (int id : {2, 3, 4, 59}) EXPECT_EQ(c.IsChipHasFunction(static_cast<CONTROL_ID>(id)), type == 4039 ? 0u : F);
  }
  c.camtype = 4038;
  // The log is emptied first because the queries above have already written to it; only the one
  // colour query on type 4038 may be judged here.
  log.clear();
  EXPECT_EQ(c.IsChipHasFunction(CAM_COLOR), F);
  EXPECT_TRUE(log.lines().empty()) << "a colour control of the mono model is not logged";
  c.camtype = 4039;
  // CAM_COLOR answers with a number rather than the usual 0 for a supported control. It is the
  // same 2 that debayerformat starts with.
  EXPECT_EQ(c.IsChipHasFunction(CAM_COLOR), 2u);
  for (int id : {9, 11, 13, 23, 41, 49, 60}) EXPECT_EQ(c.IsChipHasFunction(static_cast<CONTROL_ID>(id)), F) << id;
  // The tag in this line is DUD163C and not the class name. Anything that searches the log for it
  // depends on that exact text.
  EXPECT_TRUE(log.has("HVXCCD|DUD163C|IsChipHasFunction|IsChipHasFunction"));

  struct Range {
    int id;
    double min, max, step;
  };
  // Having a range does not make a control available: 41 is refused by IsChipHasFunction above and
  // still reports 0 to 2 here.
  for (const Range& r : {Range{0, -1, 1, 0.1}, Range{1, -1, 1, 0.1}, Range{2, 1, 255, 1}, Range{4, 1, 255, 1},
                         Range{5, 0, 2, 0.1}, Range{6, 0, 580, 1}, Range{7, 0, 511, 1}, Range{8, 1, 3600000000.0, 1},
                         Range{10, 8, 16, 8}, Range{12, 0, 60, 1}, Range{14, -50, 50, 0.5}, Range{15, 0, 255, 1},
                         Range{16, 0, 255, 1}, Range{18, -50, 50, 0.5}, Range{41, 0, 2, 1}}) {
    double min = 0, max = 0, step = 0;
    ASSERT_EQ(c.GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &min, &max, &step), 0u) << r.id;
    EXPECT_EQ(std::vector<double>({min, max, step}), std::vector<double>({r.min, r.max, r.step})) << r.id;
  }
  // The reverse holds too: 17, 19 and 42 are available on both types but have no range. One
  // variable serves for all three outputs since only the result is checked.
  for (int id : {9, 11, 13, 17, 19, 40, 42}) {
    double v = 0;
    EXPECT_EQ(c.GetControlMinMaxStepValue(static_cast<CONTROL_ID>(id), &v, &v, &v), F) << id;
  }
  EXPECT_TRUE(log.has("HVXCCD|HVX5III163BASE|GetControlMinMaxStepValue|GetControlMinMaxStepValue"));
}

TEST_F(Hvx163, ASixteenBitRegisterGoesOutLowByteFirstAtItsIndex) {
  camera.clear_log();
  // The register number travels in the request's index and the value in its two data bytes, so
  // 0x1234 becomes 34 12. The simulated camera's decoded log, checked last, puts the bytes
  // together again; its first argument is the request's value field, 0 here.
  cam->writeCmosRegister16(handle, 0x1234, 0x1234);
  const auto b8 = camera.requests_of(0xB8);
  ASSERT_EQ(b8.size(), 1u);
  EXPECT_EQ(b8[0].setup.value, 0);
  EXPECT_EQ(b8[0].setup.index, 0x1234);
  EXPECT_EQ(b8[0].data, (Bytes{0x34, 0x12}));
  EXPECT_EQ(camera.writes(), (Writes{sensor(0, 0x1234, 0x1234)}));
}

TEST_F(Hvx163, TheLineLengthFollowsLinkDepthModeAndDdr) {
  struct Case {
    uint8_t usb3;
    uint32_t bits;
    bool live;
    uint16_t ddr;
    uint32_t hmax_ref;
  };
  // Traffic is 10 in every row. It adds 10 x 128 on USB 3 with DDR: 1280 + 780 = 2060 at 8 bits,
  // and 1280 + 1302 = 2582 at 16 bits live. On USB 2 at 16 bits live it adds 10 x 256: 2560 + 8502
  // = 11062. The 16-bit single-frame rows and the USB 2 single-frame rows give a plain 1302, with
  // no traffic in it.
  for (const Case& c : {Case{1, 8, true, 0, 1901}, Case{1, 8, true, 1, 2060}, Case{1, 8, false, 0, 1901},
                        Case{1, 16, true, 1, 2582}, Case{1, 16, false, 1, 1302}, Case{0, 8, true, 1, 9262},
                        Case{0, 8, false, 1, 1302}, Case{0, 16, true, 0, 11062}, Case{0, 16, false, 0, 1302}}) {
    SCOPED_TRACE(std::to_string(c.usb3) + " " + std::to_string(c.bits) + " " + std::to_string(c.live));
    cam->is_superspeed = c.usb3;
    cam->cambits = c.bits;
    cam->streammode = c.live ? 1 : 0;
    cam->ddronoff = c.ddr;
    cam->usbtraffic = 10;
    camera.clear_log();
    ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
    EXPECT_EQ(cam->hmax_ref, c.hmax_ref);
    EXPECT_EQ(cam->hmax, c.hmax_ref);
    // USB 3 at 8 bits also sets sensor register 2; every call ends with register 0x2D.
    Writes expected;
    if (c.usb3 && c.bits == 8) expected.push_back(sensor(0, 0x02, 3));
    expected.push_back(sensor(0, 0x2D, 0));
    EXPECT_EQ(camera.writes(), expected);
  }
  // A request below the minimum is raised, not refused. The flag makes the next update send the
  // exposure even if the numbers worked out from it are the same as before.
  ASSERT_EQ(cam->SetChipExposeTime(handle, 10), 0u);
  EXPECT_EQ(cam->camtime, 80) << "80 us at least";
  EXPECT_EQ(cam->isexposureupdate, 1);
}

TEST_F(Hvx163, LongExposuresStretchTheFrameAndSwitchTheAmplifierOff) {
  cam->streammode = 0;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 4656, 3522), 0u);
  cam->cambits = 16;
  // The depth is written straight into the member, which leaves the clock ratio at its start value
  // of 0.02. SetChipBitsMode would have set 0.04 for 16 bits, so the test does it by hand.
  cam->pllratio = 0.04;
  // A frame of 3592 lines of 1302 clocks of 0.04 us: 187 ms.
  ASSERT_EQ(cam->SetChipExposeTime(handle, 100000), 0u);
  EXPECT_EQ(cam->vmax, 3592u);
  // A line lasts 1302 x 0.04 = 52.08 us, so 100 ms are 1920.12 lines. The shutter opens that many
  // lines before the end of the frame: 3592 - 1920.12 = 1671.88, cut to 1671.
  EXPECT_EQ(cam->eleshutter, static_cast<int32_t>(3592 - 100000 / 1302.0 / 0.04));
  EXPECT_EQ(cam->ampoffon, 0);
  EXPECT_EQ(cam->ampoffstart, 7000u) << "the window stays";
  // Longer than the frame: the shutter opens at line 4 and the frame takes the exposure.
  ASSERT_EQ(cam->SetChipExposeTime(handle, 1000000), 0u);
  EXPECT_EQ(cam->eleshutter, 4);
  EXPECT_EQ(cam->vmax, static_cast<uint32_t>(1000000 / 1302.0 / 0.04));
  EXPECT_EQ(cam->ampoffstart, 8000u);
  EXPECT_EQ(cam->ampoffend, cam->vmax - 2000);
  EXPECT_EQ(cam->ampoffon, 1);
  // The exposure is repeated unchanged, so the amplifier mode alone accounts for the different
  // switch.
  cam->camampv = 2;
  ASSERT_EQ(cam->SetChipExposeTime(handle, 1000000), 0u);
  EXPECT_EQ(cam->ampoffon, 0) << "amplifier mode 2 keeps it on";
  // Shorter than two lines: the frame's own length.
  cam->camampv = 0;
  ASSERT_EQ(cam->SetChipExposeTime(handle, 80), 0u);
  EXPECT_EQ(cam->eleshutter, 3590) << "1.5 lines: the shutter two lines before the end";
  EXPECT_EQ(cam->vmax, 3592u);
  // Less than a line (USB 2, live, 23862 clocks): the shutter at line 4 of the frame.
  cam->is_superspeed = 0;
  cam->streammode = 1;
  // The window is set again because SetChipResolution computes the reference frame length for the
  // current mode: the height plus 70 lines for single frames, 3592, but plus 36 in live mode,
  // 3558.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 4656, 3522), 0u);
  ASSERT_EQ(cam->SetChipExposeTime(handle, 80), 0u);
  EXPECT_EQ(cam->hmax, 60u * 256 + 8502);
  // A line is now 23862 x 0.04 = 954 us, far longer than the 80 us asked for. This case is kept
  // apart from the one above, where the exposure covers at least one line but less than two.
  EXPECT_EQ(cam->eleshutter, 4);
  EXPECT_EQ(cam->vmax, 3522u + 36);
}

TEST_F(Hvx163, GainGoesToTheAnalogStageThenTheDigitalOne) {
  struct Case {
    double gain;
    uint16_t analog, digital;
  };
  // The rows fit 256 + gain x 320 / 300 with the fraction cut off: 10 gives 266, 305 gives 581 and
  // -50 gives 202. From the 310 row on, the analog stage is held at 576, its value for 300, and
  // the digital stage takes the rest by the same scale: 580 leaves 280, which is 298.67, so 554.
  for (const Case& c : {Case{0, 256, 256}, Case{10, 266, 256}, Case{300, 576, 256}, Case{305, 581, 256},
                        Case{310, 576, 266}, Case{580, 576, 554}, Case{-50, 202, 256}}) {
    SCOPED_TRACE(c.gain);
    ASSERT_EQ(cam->SetChipGain(handle, c.gain), 0u);
    EXPECT_EQ(cam->gainanalogreg, c.analog);
    EXPECT_EQ(cam->gaindigitalreg, c.digital);
    // The value is read back from the simulated camera with no UpdateParameters in between:
    // SetChipGain sends both stages itself.
    EXPECT_EQ(camera.sensor_at(0, 0x52), c.analog);
    EXPECT_EQ(camera.sensor_at(0, 0x54), c.digital);
  }
  EXPECT_TRUE(log.has("HVXCCD|HVX5III163BASE|SetChipGain|SetChipGain 580.000000"));
}

TEST_F(Hvx163, TheReadoutWindowFramesTheRegion) {
  // The whole sensor for single frames.
  cam->streammode = 0;
  camera.clear_log();
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 4656, 3522), 0u);
  EXPECT_EQ(cam->chipoutputsizex, 4720u);
  EXPECT_EQ(cam->chipoutputsizey, 3556u);
  EXPECT_EQ(cam->windowlines, 3556u);
  EXPECT_EQ(cam->roixstart, 60u);
  EXPECT_EQ(cam->roiystart, 12u);
  EXPECT_EQ(cam->roixsize, 4656u);
  EXPECT_EQ(cam->roiysize, 3522u);
  EXPECT_EQ(cam->vmax_ref, 3592u);
  EXPECT_EQ(cam->psize, 4720u * 3556 * 2) << "from the window just set";
  // The window is 34 lines taller than the region, 3522 + 34 = 3556, and registers 0x1DC and 0x1DD
  // hold its first line and its end, 34 and 34 + 3556 = 3590. Each setting goes to a pair of
  // registers 0x100 apart, except 0x109, which is written twice.
  EXPECT_EQ(camera.writes(),
            (Writes{sensor(0, 0x1CB, 0x414A), sensor(0, 0x2CB, 0x414A), sensor(0, 0x109, 0x0B2B),
                    sensor(0, 0x109, 0x0B2B), sensor(0, 0x118, 3556), sensor(0, 0x218, 3556), sensor(0, 0x1DC, 34),
                    sensor(0, 0x2DC, 34), sensor(0, 0x1DD, 3590), sensor(0, 0x2DD, 3590)}));
  // A small region in live mode, binned: the window is at least 50 lines.
  cam->streammode = 1;
  cam->camxbin = cam->camybin = 2;
  // The arguments are in binned pixels and the roi members in sensor pixels. At bin 2 the region
  // becomes 20, 40, 200 x 10, while camx and camy keep the 100 x 5 of the caller. The window would
  // be 10 + 34 = 44 lines, so the minimum of 50 applies.
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 20, 100, 5), 0u);
  EXPECT_EQ(cam->windowlines, 50u);
  EXPECT_EQ(cam->chipoutputsizey, 50u);
  EXPECT_EQ(cam->roixstart, 20u + 56);
  EXPECT_EQ(cam->roixsize, 200u);
  EXPECT_EQ(cam->roiysize, 10u);
  EXPECT_EQ(cam->vmax_ref, 10u + 36);
  EXPECT_EQ(cam->camx, 100u);
  EXPECT_EQ(cam->camy, 5u);
  EXPECT_EQ(camera.sensor_at(0, 0x1DC), 40 + 34);
  // The end follows the raised window and not the region: 74 + 50 = 124.
  EXPECT_EQ(camera.sensor_at(0, 0x1DD), 40 + 34 + 50);
  EXPECT_EQ(cam->psize, 4720u * 50 * cam->cambits / 8);
  // Past the sensor at the bins (also where 32 bits would wrap): refused, nothing changed.
  const uint32_t x = cam->lastx, w = cam->roixsize, cy = cam->chipoutputsizey;
  camera.clear_log();
  // Unbinned, 2329 columns are 4658, over 4656, and rows 1700 + 62 end at 3524, over 3522. In the
  // last case 32-bit arithmetic would turn 2 x 0xFFFFFFFF + 4 into 2, which seems to fit, so the
  // sum has to be made in a wider type.
  for (auto [rx, ry, rw, rh] : {std::array<uint32_t, 4>{0, 0, 2329, 10}, std::array<uint32_t, 4>{0, 1700, 10, 62},
                                std::array<uint32_t, 4>{0xFFFFFFFF, 0, 2, 10}}) {
    EXPECT_EQ(cam->SetChipResolution(handle, rx, ry, rw, rh), F);
  }
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_EQ(cam->lastx, x);
  EXPECT_EQ(cam->roixsize, w);
  EXPECT_EQ(cam->chipoutputsizey, cy);
  EXPECT_EQ(cam->windowlines, 50u);
  EXPECT_TRUE(log.has("HVXCCD|HVX5III163BASE|SetChipResolution|unbinningx 0 + unbinningxsize 4658 > ccdimagew 4656 || "
                      "unbinningy 0 + unbinningysize 20 > ccdimageh 3522"));
}

TEST_F(Hvx163, AnUpdateRunsItsStepsInOrderAndThenSendsOnlyWhatChanged) {
  cam->streammode = 0;
  cam->cambits = 8;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 4656, 16), 0u);
  ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
  // 60 x 128 + 780 clocks a line; 20 ms are 118 lines, more than the 86 of the window.
  ASSERT_EQ(cam->hmax, 8460u);
  ASSERT_EQ(cam->vmax, 118u);
  ASSERT_EQ(cam->eleshutter, 4);
  camera.clear_log();
  log.clear();
  cam->UpdateParameters(handle);
  // The whole sequence is compared and not just its members: a write added, dropped or moved in
  // UpdateParameters fails here.
  Writes expected{
      fpga(11, 0),                                                        // the pixel clock
      fpga(37, 38, 2), fpga(36, 0), fpga(40, 2),                          // single-frame mode
      fpga(35, 0), fpga(22, 25, 118), fpga(35, 1),                        // frame length
      fpga(35, 0), fpga(26, 29, 8460), fpga(35, 1),                       // line length
      fpga(31, 0), fpga(32, 33, 60000),                                   // the trigger, once
      fpga(41, 44, 10000),                                                // the trigger limit
      fpga(16, 15, 7000), fpga(12, 10, 0),                                // amplifier window
      fpga(8, 0),                                                         // amplifier switch
      fpga(0, 0), fpga(0, 1)};                                            // re-programming
  const Writes table = known_rows(kHvx5iii163Table8);
  expected.insert(expected.end(), table.begin(), table.end());
  // SetChipResolution has already sent the window once, yet the update sends it again because the
  // table goes out after a reset. Depth, window, DDR mode, gain, offset and shutter therefore all
  // have to follow the table. The gain of 266 comes from the start value of 10.
  const Writes rest{fpga(2, 0), sensor(0, 0x02, 7),  // 8-bit output
                    sensor(0, 0x1CB, 0x414A), sensor(0, 0x2CB, 0x414A), sensor(0, 0x109, 0x0B2B),
                    sensor(0, 0x109, 0x0B2B), sensor(0, 0x118, 50), sensor(0, 0x218, 50), sensor(0, 0x1DC, 34),
                    sensor(0, 0x2DC, 34), sensor(0, 0x1DD, 84), sensor(0, 0x2DD, 84),  // the window again
                    fpga(30, 1),                                                      // DDR mode
                    sensor(0, 0x52, 266), sensor(0, 0x54, 256),                       // gain
                    sensor(0, 0x1CC, 0), sensor(0, 0x2CC, 0),                         // offset
                    sensor(0, 0x57, 4)};                                              // shutter line
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(camera.writes(), expected);
  EXPECT_EQ(table.size(), 13u) << "only the known rows are sent";
  EXPECT_TRUE(log.has("HVXCCD|HVX5III163BASE|UpdateParameters|8bits mode"));
  EXPECT_TRUE(log.has("HVXCCD|HVX5III163BASE|UpdateParameters|SetOFFSET 0"));
  EXPECT_EQ(cam->liverunning.load(), 1) << "counted as set up";

  // Nothing changed and no flag set: only the first log line.
  cam->isgainupdate = cam->isoffsetupdate = cam->isexposureupdate = 0;
  camera.clear_log();
  log.clear();
  cam->UpdateParameters(handle);
  EXPECT_TRUE(camera.requests.empty());
  // The list is compared as a whole, so the odd spaces in the line count and no second line may
  // appear.
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "HVXCCD|HVX5III163BASE|UpdateParameters| SetChipExposeTime    vmax = 118 hmax = 8460"});
  // A set flag sends its value again.
  cam->isoffsetupdate = 1;
  camera.clear_log();
  cam->UpdateParameters(handle);
  EXPECT_EQ(camera.writes(), (Writes{sensor(0, 0x1CC, 0), sensor(0, 0x2CC, 0)}));
}

TEST_F(Hvx163, AWindowDepthOrDdrChangeSendsTheStartUpTableAgain) {
  cam->streammode = 0;
  ASSERT_EQ(cam->SetChipBitsMode(handle, 8), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 4656, 16), 0u);
  cam->UpdateParameters(handle);
  const Writes rows8 = known_rows(kHvx5iii163Table8), rows12 = known_rows(kHvx5iii163Table12);
  ASSERT_EQ(rows12.size(), 11u);
  // The window: the table of the depth, then the window itself.
  camera.clear_log();
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 4656, 100), 0u);
  cam->UpdateParameters(handle);
  // The depth has not changed, only the height, from 16 to 100 rows, and the 8-bit table still
  // goes out in full.
  EXPECT_EQ(table_sent(camera.writes()), rows8);
  // The depth: the 12-bit table, then the 12-bit output registers (value field 1).
  camera.clear_log();
  ASSERT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  // No UpdateParameters call is needed here: SetChipBitsMode runs the update itself, as SetDDR
  // does below. A depth of 16 bits is read as 12, hence the 12-bit table and actualbits.
  Writes log12 = camera.writes();
  EXPECT_EQ(table_sent(log12), rows12);
  EXPECT_TRUE(in_order(log12, {fpga(2, 1), sensor(1, 0x01, 0x32), sensor(1, 0x02, 3)}));
  EXPECT_EQ(cam->pllratio, 0.04);
  EXPECT_EQ(cam->actualbits, 12.0);
  // The DDR mode.
  camera.clear_log();
  ASSERT_EQ(cam->SetDDR(handle, 0), 0u);
  EXPECT_EQ(table_sent(camera.writes()), rows12);
  // Nothing changed: no table.
  camera.clear_log();
  cam->UpdateParameters(handle);
  // Only the table is ruled out, not every request, because update flags that are still set may
  // send single values again.
  EXPECT_TRUE(table_sent(camera.writes()).empty());
}

TEST_F(Hvx163, TheDdrSwitchSendsTheTimingOnceWithAShortLine) {
  cam->streammode = 0;
  cam->cambits = 8;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 4656, 16), 0u);
  // The update with DDR off makes 0 the last sent mode, so that the switch below is a real change.
  // The offset of 30 differs from both the start value 0 and the temporary 10, which makes its
  // return visible.
  cam->ddronoff = 0;
  cam->camoffset = 30;
  cam->UpdateParameters(handle);
  camera.clear_log();
  const uint64_t slept = clock.slept();
  ASSERT_EQ(cam->SetDDR(handle, 1), 0u);
  const Writes w = camera.writes();
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.front(), fpga(30, 1));
  // Traffic 10 (1280 + 780 clocks) and offset 10, then the caller's 60 and 30 again.
  EXPECT_TRUE(in_order(w, {fpga(26, 29, 2060), sensor(0, 0x1CC, 10), fpga(26, 29, 8460), sensor(0, 0x1CC, 30)}));
  EXPECT_GE(clock.slept() - slept, 300u);
  EXPECT_EQ(cam->usbtraffic, 60u);
  EXPECT_EQ(cam->camoffset, 30);
  EXPECT_EQ(cam->GetDDR(handle), 1u);
  EXPECT_TRUE(log.has("HVXCCD|HVX5III163BASE|GetDDR|GetDDR 1"));
}

TEST_F(Hvx163, WhiteBalanceGpsFocusAndTheDdrLevelAsTheCameraTakesThem) {
  camera.clear_log();
  EXPECT_EQ(cam->SetChipWBRed(handle, 100.9), 0u);
  EXPECT_EQ(cam->SetChipWBBlue(handle, 300), 0u);
  EXPECT_EQ(cam->SetChipWBBlue(handle, 1e12), 0u);
  // 300 is 0x12C, so its low byte is 0x2C, or 44. 1e12 does not fit in 32 bits, and converting it
  // directly would be undefined in C++, so it is limited to the largest value first, whose low
  // byte is 0xFF.
  EXPECT_EQ(camera.writes(), (Writes{vendor(0xF6, {100}), vendor(0xF7, {300 & 0xFF}), vendor(0xF7, {0xFF})}))
      << "red on 0xF6, blue on 0xF7; the integer part's low byte, saturated";
  // The member keeps the fraction; only the byte sent to the camera is cut.
  EXPECT_EQ(cam->camred2green, 100.9);
  camera.faults.push_back({.request = 0xF6, .error = LIBUSB_ERROR_PIPE});
  EXPECT_EQ(cam->SetChipWBRed(handle, 1), F) << "the request's result";
  EXPECT_TRUE(log.has("HVXCCD|HVX5III163BASE|SetChipWBRed|SetChipWBRed 100.900000"));

  camera.clear_log();
  EXPECT_EQ(cam->SetGPSOn(handle, 1), 0u);
  EXPECT_EQ(cam->isGPSOn, 1);
  EXPECT_EQ(cam->SetGPSOn(handle, 0), 0u);
  EXPECT_EQ(cam->isGPSOn, 0);
  // Register 39 gets 1 both times, so only isGPSOn tells the two states apart.
  EXPECT_EQ(camera.writes(), (Writes{fpga(39, 1), fpga(39, 1)})) << "on and off alike";
  EXPECT_TRUE(log.has("HVXCCD | HVX5III163BASE | SetGPSON"));

  camera.clear_log();
  cam->camxbin = cam->camybin = 2;
  cam->overScanSizeX = 9;
  EXPECT_EQ(cam->SetFocusSetting(handle, 100, 200), 0u);
  // The call only changes members: binning 1, a 728 x 512 size and no overscan. Nothing reaches
  // the camera from it.
  EXPECT_EQ(std::vector<uint32_t>({cam->camxbin, cam->camybin, cam->camx, cam->camy, cam->overScanSizeX}),
            std::vector<uint32_t>({1, 1, 728, 512, 0}));
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_TRUE(log.has("HVXCCD|HVX5III163BASE|SetFocusSetting| SetFocusSetting focusCenterX=100 focusCenterY=200"));

  camera.fill_level = [] { return 0x012345u; };
  cam->streammode = 1;
  EXPECT_EQ(cam->GetDDRBufferValue(handle), 0x012345);
  cam->streammode = 0;
  camera.clear_log();
  // The simulated level is still 0x012345, so the 0 comes from the mode check and not from the
  // camera.
  EXPECT_EQ(cam->GetDDRBufferValue(handle), 0);
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_TRUE(log.has("HVXCCD|HVX5III163BASE|GetDDRBufferValue|GetDDRBufferValue 0"));
}

TEST_F(Hvx163, ASingleFrameIsReadOutOfTheDdrMemory) {
  struct Case {
    uint32_t bits, bin;
    bool debayer;
  };
  const Case cases[] = {{8, 1, false}, {16, 1, false}, {16, 2, false}, {8, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, bin " + std::to_string(c.bin) + (c.debayer ? " debayered" : ""));
    cam->camxbin = cam->camybin = c.bin;
    cam->debayeronoff = c.debayer ? 1 : 0;
    // The size is divided by the bin so that every case covers the same 64 x 16 sensor pixels, and
    // the reference can cut the same region each time.
    window(c.bits, false, 64 / c.bin, 16 / c.bin);
    camera.clear_log();
    const uint64_t slept = clock.slept();
    ASSERT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
    EXPECT_GE(clock.slept() - slept, 100u) << "two 50 ms pauses";
    const Writes begun = camera.writes();
    ASSERT_FALSE(begun.empty());
    EXPECT_EQ(begun.front(), fpga(142, 0));
    // The first start switches to single frames and lifts the trigger limit; every start
    // ends with the offset, the trigger and register 35.
    if (&c == &cases[0]) {
      // Later starts find these values already sent and leave them out, which is why the check is
      // for the first case alone. Comparing addresses works because c is a reference into the
      // array.
      EXPECT_TRUE(in_order(begun, {fpga(37, 38, 2), fpga(36, 1), fpga(41, 44, 0xFFFFFFFF)}));
    }
    EXPECT_EQ(Writes(begun.end() - 4, begun.end()),
              (Writes{sensor(0, 0x1CC, 0), sensor(0, 0x2CC, 0), fpga(142, 1), fpga(35, 1)}));
    EXPECT_EQ(cam->singleframestate.load(), 1);
    EXPECT_EQ(cam->updateskipframes, 0);
    EXPECT_EQ(cam->flagquit.load(), 0);

    // The memory is filled after the start, and with exactly one frame of the size the current
    // window and depth give.
    ddr_holds(camera, chip_bytes());
    const Got g = single();
    ASSERT_EQ(g.result, 0u);
    EXPECT_EQ(g.width, 64 / c.bin);
    EXPECT_EQ(g.height, 16 / c.bin);
    EXPECT_EQ(g.bpp, c.bits);
    EXPECT_EQ(g.channels, c.debayer ? 3u : 1u);
    const Bytes sent = ddr_frame(camera, chip_bytes());
    Bytes want;
    if (c.bits == 8) {
      // The region is cut from rows 4720 pixels wide, so its first pixel lies at 12 x 4720 + 60 =
      // 56700.
      const Bytes region = hvx_reference::cut(sent, 4720, 60, 12, 64, 16);
      want = c.debayer ? hvx_reference::debayer(region, 64, 16, 2) : region;
    } else {
      // At 16 bits the bytes are joined into samples before the cut, because positions and binning
      // count in pixels, not bytes.
      const auto region = hvx_reference::cut(samples_from_camera(sent), 4720, 60, 12, 64, 16);
      const auto binned = hvx_reference::bin(region, 64, 16, 1, c.bin, c.bin, false);
      want.assign(hvx_reference::bytes(binned), hvx_reference::bytes(binned) + binned.size() * 2);
    }
    EXPECT_EQ(Bytes(g.frame.begin(), g.frame.begin() + static_cast<long>(want.size())), want);
    // The byte right after the frame still holds the fill, so nothing was written past the size
    // reported to the caller.
    EXPECT_EQ(g.frame[want.size()], 0x5A);
    EXPECT_EQ(cam->vrreadstatus.load(), 0);
    // The stream and the fill level are reset so that the next case cannot read what this one left
    // behind.
    camera.stop_stream();
    camera.fill_level = {};
  }
}

TEST_F(Hvx163, AFailedShortOrCancelledReadGivesNoFrame) {
  window(8, false);
  const uint32_t bytes = chip_bytes();
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"a camera that falls silent", [&] { ddr_holds(camera, bytes, {.stop = true}); }},
      {"a short frame", [&] { ddr_holds(camera, bytes, {.extra = -20000}); }},
      {"a cancel during the read",
       [&] {
         ddr_holds(camera, bytes);
         // The flag is raised from inside a request, while the read is under way. The next start
         // sets it back to 0, so it does not carry over to a later case.
         camera.during_request = [this] { cam->flagquit = 1; };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
    // The fault is arranged after the start, so that the start's own requests neither set off the
    // hook nor run into the fault.
    c.arrange();
    const Got g = single();
    EXPECT_EQ(g.result, F);
    EXPECT_EQ(g.frame, Bytes(g.frame.size(), 0x5A)) << "the caller's buffer stays as it was";
    EXPECT_TRUE(log.has("HVXCCD|HVX5III163BASE|GetSingleFrame|GetSingleFrame no whole frame in the DDR read"));
    camera.during_request = {};
    camera.faults.clear();
    camera.stop_stream();
    camera.fill_level = {};
  }
  // A region outside the readout is refused before anything is read.
  cam->roixsize = 5000;
  camera.clear_log();
  EXPECT_EQ(single().result, F);
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Hvx163, LiveFramesComeThroughTheEngineWhichAStopLeavesRunning) {
  cam->streammode = 1;
  // The frames are made ready before the engine is set up, in the size it will expect: 16 rows
  // fall under the minimum window of 50 lines.
  stream_frames(camera, 4720 * 50);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 64, 16), 0u);
  ASSERT_EQ(cam->SetChipBitsMode(handle, 8), 0u);  // the first update sets up the engine
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  ASSERT_EQ(cam->roixstart, 56u);
  EXPECT_EQ(cydev[0].Live.load(), 1) << "the live transfer runs";
  EXPECT_EQ(cydev[0].frameLen, 4720u * 50);
  camera.clear_log();
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  EXPECT_TRUE(in_order(camera.writes(),
                       {fpga(41, 44, 0xFFFFFFFF), fpga(35, 0), fpga(1, 1), fpga(1, 0), fpga(142, 1), fpga(35, 1)}));
  EXPECT_TRUE(table_sent(camera.writes()).empty()) << "the engine runs: no re-programming";
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  Bytes frame(64 * 16, 0);
  // GetLiveFrame may fail until the engine has a whole frame, so the call is repeated until it
  // succeeds.
  ASSERT_TRUE(eventually([&] { return cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({64, 16, 8, 1}));
  const auto region = [](const Bytes& body) { return hvx_reference::cut(queued_frame(body, false), 4720, 56, 12, 64, 16); };
  // Which of the streamed frames arrives first is not fixed, so the picture is looked for among
  // all of them and only a match is required.
  EXPECT_GE(frame_of(frame, region, 4720 * 50), 0);

  // A stop only raises the request; the next start resumes the running transfer.
  ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
  EXPECT_EQ(cam->flagquit.load(), 1);
  EXPECT_EQ(cydev[0].Live.load(), 1);
  camera.clear_log();
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  // The stop left the engine running, so this start must not send the table again; a reset here
  // would disturb the transfer it resumes.
  EXPECT_TRUE(table_sent(camera.writes()).empty());
  ASSERT_TRUE(eventually([&] { return cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  // Cancels wait for no counter here and send nothing.
  camera.clear_log();
  EXPECT_EQ(cam->CancelExposing(handle), 0u);
  EXPECT_EQ(cam->CancelExposingAndReadout(handle), 0u);
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_EQ(cam->flagquit.load(), 1);
  // The disconnect stops the engine.
  EXPECT_EQ(cam->DisConnectCamera(handle), 0u);
  EXPECT_EQ(cydev[0].Live.load(), 0);
  EXPECT_EQ(cam->liverunning.load(), 0);
  EXPECT_TRUE(log.has("HVXCCD|HVX5III163BASE|DisConnectCamera|DisConnectCamera"));
  // The handle must not be used after DisConnectCamera, so the fixture's copy is cleared.
  handle = nullptr;
}

}  // namespace
