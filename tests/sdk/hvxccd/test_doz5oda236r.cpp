// The DOZ5ODA236R partial model on a simulated camera: its construction, controls and ranges,
// the chip output window each resolution selects, the depth switch and the focus window.

#include <set>
#include <string>

#include "Hvx_Test_Support.h"
#include "sdk/hvxccd/src/DOZ5ODA236R.h"

namespace {

// Runs the camera class inside a fixture that supplies `cam`, `handle`, a log and a simulated
// camera that records requests. Tests call the setters, then read the public fields, the log lines
// and the recorded requests. Gain, offset, exposure and resolution calls must leave the request
// list empty, while a depth change must send one 0xD1 request. Order matters inside a test, since
// a kept or refused call is compared with what the call before it left behind. F is the result
// expected when a call is refused or does not complete.
constexpr uint32_t F = 0xFFFFFFFF;

class Doz5oda236r : public Hvx_Slot_Test<DOZ5ODA236R> {
 protected:
  Doz5oda236r() : Hvx_Slot_Test(0x0237) {}
  // The two offsets are checked as one sum, which is 0 when both are 0.
  void window_is(uint32_t width, uint32_t height) {
    EXPECT_EQ(cam->chipoutputsizex, width);
    EXPECT_EQ(cam->chipoutputsizey, height);
    EXPECT_EQ(cam->chipoutputx + cam->chipoutputy, 0u);
  }
};

TEST_F(Doz5oda236r, ConstructionControlsAndRanges) {
  EXPECT_EQ(cam->usbep, 0x81);
  EXPECT_EQ(cam->intinlen, 64u);
  EXPECT_EQ(cam->cambits, 8u);
  EXPECT_EQ(cam->camx, 1952u);
  EXPECT_EQ(cam->camy, 1237u);
  EXPECT_EQ(cam->ccdimagew, 1952u);
  EXPECT_EQ(cam->ccdimageh, 1237u);
  EXPECT_EQ(cam->camtime, 20000);
  EXPECT_EQ(cam->camgain, 30);
  // The total is what is checked: 64 + 64 + 64 = 192 passes.
  EXPECT_EQ(cam->camred2green + cam->camblue2green + cam->camgreen, 192);
  EXPECT_DOUBLE_EQ(cam->ccdchipw, 9.993);
  EXPECT_DOUBLE_EQ(cam->ccdchiph, 8.431);
  EXPECT_DOUBLE_EQ(cam->ccdpixelw, 2.4);
  EXPECT_EQ(cam->streammode, 1);
  EXPECT_EQ(cam->flagquit.load(), 1);
  // Room for the 3096 x 2095 window at 16 bits.
  EXPECT_GE(cam->GetChipMemoryLength(), 3096u * 2095u * 2u);

  const std::set<uint32_t> offered = {0, 1, 5, 6, 8, 10, 12, 19, 21, 22, 41, 42, 57, 58, 59};
  // An offered id answers 0 and the rest answer F. CAM_COLOR is skipped because its answer is a
  // pattern number, checked on its own below.
  for (uint32_t id = 0; id < 80; ++id) {
    if (id == CAM_COLOR) continue;
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), offered.count(id) ? 0u : F) << id;
  }
  EXPECT_EQ(cam->IsChipHasFunction(CAM_COLOR), 4u) << "the Bayer pattern";
  // The loop above already made refused queries, so the log is emptied to tie the line to the
  // cooling query.
  log.clear();
  EXPECT_EQ(cam->IsChipHasFunction(CONTROL_COOLTEMP), F);
  EXPECT_TRUE(log.has("HVXCCD|DOZ5ODA236R.CPP|IsChipHasFunction|IsChipHasFunction"));
  struct Range {
    CONTROL_ID id;
    double min, max, step;
  };
  for (const Range& r : {Range{CONTROL_GAIN, 0, 100, 1}, Range{CONTROL_OFFSET, 0, 511, 1},
                         Range{CONTROL_EXPOSETIME, 1, 3600000000.0, 1}, Range{CONTROL_SPEED, 0, 2, 1},
                         Range{CONTROL_BITSMODE, 8, 12, 2}, Range{CONTROL_USBTRAFFIC, 0, 255, 1}}) {
    // No range below contains -1, so a getter that reports success without filling its outputs
    // fails here.
    double min = -1, max = -1, step = -1;
    ASSERT_EQ(cam->GetControlMinMaxStepValue(r.id, &min, &max, &step), 0u) << r.id;
    EXPECT_EQ(min, r.min);
    EXPECT_EQ(max, r.max);
    EXPECT_EQ(step, r.step);
  }
  double v = 0;
  log.clear();
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_COOLTEMP, &v, &v, &v), F);
  EXPECT_TRUE(log.has("HVXCCD|DOZ5ODA236R.CPP|GetControlMinMaxStepValue|GetControlMinMaxStepValue"));
  // Gain and offset are kept; the exposure setter does nothing; nothing is sent.
  EXPECT_EQ(cam->SetChipGain(handle, 55), 0u);
  EXPECT_EQ(cam->SetChipOffset(handle, 300), 0u);
  EXPECT_EQ(cam->SetChipExposeTime(handle, 123456), 0u);
  EXPECT_EQ(cam->camgain, 55);
  EXPECT_EQ(cam->camoffset, 300);
  EXPECT_EQ(cam->camtime, 20000);
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Doz5oda236r, EachResolutionSelectsItsWindow) {
  // Live mode.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1952, 1237), 0u);
  window_is(1952, 1237);
  // Relies on the call above having selected 1952 x 1237: the window stays while the region fields
  // still take the new 100 x 100.
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 20, 100, 100), 0u);
  window_is(1952, 1237);  // below every live resolution: kept
  EXPECT_EQ(cam->roixstart, 10u);
  EXPECT_EQ(cam->roiystart, 20u);
  EXPECT_EQ(cam->roixsize, 100u);
  EXPECT_EQ(cam->camx, 100u);
  EXPECT_EQ(cam->camy, 100u);
  EXPECT_EQ(cam->psize, 100u * 100u);
  EXPECT_EQ(cam->totalp, 1u);
  EXPECT_EQ(cam->onlyStartX, 10u);
  EXPECT_EQ(cam->onlySizeY, 100u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 320, 240), 0u);
  window_is(3096, 2095);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1300, 200), 0u);
  window_is(3096, 2095);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1952, 1237), 0u);
  window_is(1952, 1237);
  // The same request again changes nothing.
  cam->chipoutputsizex = 7;
  log.clear();
  // The 7 planted in chipoutputsizex is no window's width, so finding it afterwards shows that the
  // window was not selected again.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1952, 1237), 0u);
  EXPECT_EQ(cam->chipoutputsizex, 7u);
  EXPECT_TRUE(log.has("HVXCCD|DOZ5ODA236R.CPP|SetChipResolution|the resolution seems like the last time"));
  // Single frames always read the wide window.
  cam->streammode = 0;
  // The same 100 x 100 kept the current window in live mode; with streammode 0 it moves from 1952
  // x 1237 to the wide one.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 100, 100), 0u);
  window_is(3096, 2095);
  // Past the sensor: refused, nothing changed.
  log.clear();
  // 1 + 1952 = 1953 is one column too many. In the next call 4294967295 + 2 wraps to 1 in 32 bits,
  // so a plain 32-bit sum would look valid; the refusal must still come.
  EXPECT_EQ(cam->SetChipResolution(handle, 1, 0, 1952, 10), F);
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 4294967295u, 1, 2), F);
  EXPECT_EQ(cam->roixsize, 100u);
  EXPECT_TRUE(log.has("HVXCCD|DOZ5ODA236R.CPP|SetChipResolution|x + xsize > DOZ5ODA236R_MAX_WIDTH || y + ysize > "
                      "DOZ5ODA236R_MAX_HEIGHT"));
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Doz5oda236r, SixteenBitsCountAsEightAndTwelveAsSixteen) {
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1952, 1237), 0u);
  struct Case {
    // `cambits` is the depth stored afterwards, and `sent` is the single data byte of the 0xD1
    // request.
    uint32_t bits, cambits;
    uint8_t sent;
    const char* line;  // nullptr: none
  };
  const Case cases[] = {{16, 8, 0, nullptr},
                        {12, 16, 1, "HVXCCD|DOZ5ODA236R.CPP|SetChipBitsMode|16bits mode"},
                        {8, 8, 0, "HVXCCD|DOZ5ODA236R.CPP|SetChipBitsMode|8bits mode"},
                        {10, 8, 0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    // Cleared for each case, so that the one request and the log line found belong to this depth.
    camera.clear_log();
    log.clear();
    // The settings re-applied after it stop at the traffic, which this class cannot send.
    EXPECT_EQ(cam->SetChipBitsMode(handle, c.bits), F);
    EXPECT_EQ(cam->cambits, c.cambits);
    const auto sent = camera.requests_of(0xD1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, std::vector<uint8_t>{c.sent});
    EXPECT_EQ(sent[0].setup.value + sent[0].setup.index, 0);
    if (c.line) {
      EXPECT_TRUE(log.has(c.line));
    }
    // Depths 16 and 10 also send byte 0 and store 8, yet the 8-bit line is logged for a request of
    // 8 alone.
    EXPECT_EQ(log.has("HVXCCD|DOZ5ODA236R.CPP|SetChipBitsMode|8bits mode"), c.bits == 8);
  }
}

TEST_F(Doz5oda236r, TheFocusWindowKeepsToTheFocusReadout) {
  struct Case {
    uint32_t y, start;
  };
  // The 200 rows are centred on y and held inside the 512-row readout, so the start is y - 100
  // kept within 0 to 312. For 411 it is 311; for 450 it would be 350 and becomes 312, as 312 + 200
  // = 512; for 99 it would fall below zero and becomes 0.
  for (const Case c : {Case{450, 312}, Case{412, 312}, Case{411, 311}, Case{200, 100}, Case{100, 0}, Case{99, 0},
                       Case{50, 0}, Case{0, 0}}) {
    SCOPED_TRACE(c.y);
    // Binning and overscan start at values the call must reset, so the later checks for 1 x 1 and
    // 0 mean something.
    cam->camxbin = cam->camybin = 2;
    cam->overScanSizeX = 5;
    log.clear();
    // The x centre of 999 lies past the 728 columns and is still accepted: it reaches the log line
    // but not the window, which spans the full width.
    ASSERT_EQ(cam->SetFocusSetting(handle, 999, c.y), 0u);
    EXPECT_EQ(cam->roiystart, c.start);
    EXPECT_EQ(cam->roixstart, 0u);
    EXPECT_EQ(cam->roixsize, 728u);
    EXPECT_EQ(cam->roiysize, 200u);
    EXPECT_EQ(cam->camx, 728u);
    EXPECT_EQ(cam->camy, 512u);
    EXPECT_EQ(cam->camxbin + cam->camybin, 2u);
    EXPECT_EQ(cam->overScanSizeX, 0u);
    EXPECT_TRUE(log.has("HVXCCD|DOZ5ODA236R.CPP|SetFocusSetting|SetFocusSetting focusCenterX=999 focusCenterY=" +
                        std::to_string(c.y)));
  }
}

}  // namespace
