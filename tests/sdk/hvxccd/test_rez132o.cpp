// The 1280 x 1024 colour video camera over the simulated camera: sensor register writes of
// its setters, the two read-out windows with their packets, the white-balance packet, the bin
// bookkeeping, the refused single exposure and the video start.

#include <utility>
#include <vector>

#include "Hvx_Test_Support.h"
#include "sdk/hvxccd/src/REZ132O.h"

namespace {

// The result with which the camera's calls refuse a request, while 0 is success.
constexpr uint32_t F = 0xFFFFFFFF;
using Bytes = std::vector<uint8_t>;
using Writes = std::vector<std::pair<uint8_t, uint8_t>>;

// Both helpers read the simulated camera's request log, in the order sent. Tests call clear_log
// first, or earlier requests would be counted as well.
class Rez132o : public Hvx_Slot_Test<REZ132O> {
 protected:
  // The sensor registers written (request 0xB8: 19 bytes, 0, register, value).
  Writes registers() const {
    Writes out;
    for (const auto& r : camera.requests_of(0xB8)) {
      // EXPECT is used because ASSERT can't appear in a function that returns a value. The size
      // test below then guards the indexing of a short request.
      EXPECT_EQ(r.data.size(), 19u);
      if (r.data.size() >= 3) out.emplace_back(r.data[1], r.data[2]);
    }
    return out;
  }
  // The packets sent on the interrupt OUT endpoint.
  std::vector<Bytes> packets() const {
    std::vector<Bytes> out;
    for (const auto& r : camera.requests)
      if (r.kind == Sim::SimHvxCamera::Kind::bulk_out && r.endpoint == 0x01) out.push_back(r.data);
    return out;
  }
};

TEST_F(Rez132o, GainStagesOffsetAndExposureAsRegisterWrites) {
  struct Gain {
    double gain;
    Writes writes;
  };
  // Registers 28 and 29 take the low and high byte of v: 4025 is 0x0FB9, so 0xB9 and then 0x0F.
  // Register 30 changes from 0 to 63 between gains 49.99 and 50. Gain 150 writes nothing, yet the
  // call succeeds and camgain keeps 150.
  for (const Gain& g : {Gain{50, {{28, 0x00}, {29, 0x10}, {30, 63}}},      // v 4096
                        Gain{49.99, {{28, 0x00}, {29, 0x02}, {30, 0}}},    // v 512
                        Gain{100, {{28, 0x00}, {29, 0x02}, {30, 63}}},     // a 7169: v 512
                        Gain{1, {{28, 0xB9}, {29, 0x0F}, {30, 0}}},        // a 71: v 4025
                        Gain{150, {}}}) {
    SCOPED_TRACE(g.gain);
    camera.clear_log();
    EXPECT_EQ(cam->SetChipGain(handle, g.gain), 0u);
    EXPECT_EQ(cam->camgain, g.gain);
    EXPECT_EQ(registers(), g.writes);
  }
  camera.clear_log();
  // The fraction is dropped: 300 is 0x012C, sent low byte first.
  EXPECT_EQ(cam->SetChipOffset(handle, 300.7), 0u);
  EXPECT_EQ(registers(), Writes({{31, 0x2C}, {32, 0x01}}));

  struct Exposure {
    uint32_t mode;
    double us;
    Writes writes;
  };
  // Registers 6 and 7 take w and 8 and 9 take r, low byte first: 531 is 0x0213. Register 5 is
  // pulsed to 1 and back to 0 only in the cases where w is 0. The last case holds w at 0xFFFF
  // instead of letting it wrap.
  for (const Exposure& e : {
           Exposure{0, 20000, {{6, 0}, {7, 0}, {5, 1}, {5, 0}, {8, 0x13}, {9, 0x02}}},  // w 0, r 531
           Exposure{0, 100000, {{6, 2}, {7, 0}, {8, 0x13}, {9, 0x02}}},                 // w 2, r 531
           Exposure{1, 5500, {{6, 0}, {7, 0}, {5, 1}, {5, 0}, {8, 0xFF}, {9, 0x00}}},   // 11 ms, 511 lines: r 255
           Exposure{0, 3.0e9, {{6, 0xFF}, {7, 0xFF}, {8, 0x27}, {9, 0x04}}},           // whole periods held
       }) {
    SCOPED_TRACE(e.us);
    // Set directly, so that the mode changes the exposure without the window writes that
    // SetChipResolution would add to the log.
    cam->resolutionmode = e.mode;
    camera.clear_log();
    EXPECT_EQ(cam->SetChipExposeTime(handle, e.us), 0u);
    EXPECT_EQ(registers(), e.writes);
  }
}

TEST_F(Rez132o, TheRegionPicksOneOfTwoWindows) {
  struct Case {
    uint32_t x, y, w, h;
    uint32_t out_w, out_h, rx, ry, rw, rh, mode, psize;
    Writes writes;
    Bytes window_packet;
  };
  const Writes small = {{1, 2}, {22, 124}, {23, 193}, {24, 18}, {127, 0x38}, {126, 0x40}, {125, 0x02}, {124, 0x00}};
  const Writes whole = {{1, 0}, {127, 0x5D}, {126, 0xC0}, {125, 0x04}, {124, 0x28}};
  // A width of 641 is one too many for the small window and selects the whole sensor. Starts and
  // sizes are rounded up to multiples of 4: 3 becomes 4, 5 becomes 8, 50 becomes 52 and 641
  // becomes 644. psize follows the window, not the region: 640 x 480 is 307200.
  for (const Case& c : {
           Case{0, 0, 640, 480, 640, 480, 0, 0, 640, 480, 1, 307200, small, {4, 10, 0xC9, 0x03, 0x49}},
           Case{0, 0, 641, 480, 1280, 1024, 0, 0, 644, 480, 0, 1310720, whole, {4, 10, 0xC9, 0x05, 0xC9}},
           Case{3, 5, 100, 50, 640, 480, 4, 8, 100, 52, 1, 307200, small, {4, 10, 0xC9, 0x03, 0x49}},
       }) {
    SCOPED_TRACE(c.w);
    camera.clear_log();
    ASSERT_EQ(cam->SetChipResolution(handle, c.x, c.y, c.w, c.h), 0u);
    EXPECT_EQ(registers(), c.writes);
    const auto blocks = camera.requests_of(0xB5);
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].data.size(), 64u);
    const Bytes edges(blocks[0].data.begin(), blocks[0].data.begin() + 9);
    // The edges are sent high byte first, and each pair differs by the window's size: 0x0349 is
    // 841 = 201 + 640, and 0x01FA is 506 = 26 + 480. For the whole sensor they are 1481 = 201 +
    // 1280 and 1050 = 26 + 1024.
    EXPECT_EQ(edges, c.mode == 1 ? Bytes({0, 0, 201, 0x03, 0x49, 0, 26, 0x01, 0xFA})
                                 : Bytes({0, 0, 201, 0x05, 0xC9, 0, 26, 0x04, 0x1A}));
    EXPECT_EQ(packets(), std::vector<Bytes>({{0}, c.window_packet, {3, 64, 64, 64, 64}}));
    EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizex, cam->chipoutputsizey, cam->roixstart, cam->roiystart,
                                     cam->roixsize, cam->roiysize, cam->resolutionmode, cam->psize, cam->totalp,
                                     cam->camx, cam->camy, cam->onlySizeX}),
              std::vector<uint32_t>({c.out_w, c.out_h, c.rx, c.ry, c.rw, c.rh, c.mode, c.psize, 1, c.rw, c.rh, c.rw}));
    EXPECT_EQ(std::vector<uint32_t>({cam->lastx, cam->lasty, cam->lastxsize, cam->lastysize}),
              std::vector<uint32_t>({c.rx, c.ry, c.rw, c.rh}));
  }
  camera.clear_log();
  EXPECT_EQ(cam->SetChipResolution(handle, 1, 1, 1279, 1023), F) << "4, 4, 1280, 1024 leaves the sensor";
  // In 32 bits 0xFFFFFFFC + 8 is 4, which would pass a plain comparison with the width.
  EXPECT_EQ(cam->SetChipResolution(handle, 0xFFFFFFFCu, 0, 8, 8), F) << "no sum wraps into range";
  EXPECT_TRUE(camera.requests.empty());
  // Still the width of the last accepted region, so a refusal changes no bookkeeping.
  EXPECT_EQ(cam->roixsize, 100u);
  EXPECT_TRUE(log.has("HVXCCD|REZ132O|SetChipResolution|x + xsize > REZ132O_MAX_WIDTH || y + ysize > REZ132O_MAX_HEIGHT"));
}

TEST_F(Rez132o, WhiteBalanceBinsDepthAndTheStreamCommands) {
  camera.clear_log();
  EXPECT_EQ(cam->SetChipWBRed(handle, 100), 0u);
  EXPECT_EQ(cam->SetChipWBGreen(handle, 1), 0u);
  EXPECT_EQ(cam->SetChipWBBlue(handle, 50), 0u);
  // 191 x value / 100 + 64: 255 for 100, 65 for 1, 159 for 50.
  EXPECT_EQ(packets(), std::vector<Bytes>({{3, 255, 121, 121, 121}, {3, 255, 65, 65, 121}, {3, 255, 65, 65, 159}}));

  // A supported function may answer something other than 0, so callers should compare with the
  // refusal value.
  EXPECT_EQ(cam->IsChipHasFunction(CAM_COLOR), 3u);
  for (int id : {2, 3, 4, 6, 7, 8, 10, 21, 22, 34, 42, 57, 58, 59})
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0u) << id;
  for (int id : {0, 1, 5, 9, 12, 23, 24, 48})
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), F) << id;
  double lo = 0, hi = 0, st = 0;
  ASSERT_EQ(cam->GetControlMinMaxStepValue(CONTROL_BITSMODE, &lo, &hi, &st), 0u);
  EXPECT_EQ(std::vector<double>({lo, hi, st}), std::vector<double>({8, 8, 8}));
  // A marker value, to show that a refused control leaves the outputs as they were.
  lo = -7;
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_GAMMA, &lo, &hi, &st), F);
  EXPECT_EQ(lo, -7);

  EXPECT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  EXPECT_EQ(cam->camxbin, 2u);
  EXPECT_EQ(cam->SetChipBinMode(handle, 3, 3), 0u);
  EXPECT_EQ(cam->camxbin, 1u) << "an unknown pair falls back to 1 x 1";
  // The call succeeds although the depth stays at 8, so its result doesn't tell the depth in use.
  EXPECT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  EXPECT_EQ(cam->cambits, 8u);

  camera.clear_log();
  EXPECT_EQ(cam->BeginSingleExposure(handle), F);
  EXPECT_EQ(cam->CancelExposing(handle), F);
  // The fill pattern shows that the refused frame call writes nothing into the caller's buffer.
  std::vector<uint8_t> image(16, 0x5A);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, image.data()), F);
  EXPECT_EQ(image, std::vector<uint8_t>(16, 0x5A));
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_EQ(cam->BeginLiveExposure(handle), 0u);
  // The start clears the quit flag and the stop sets it again.
  EXPECT_EQ(cam->flagquit.load(), 0);
  const auto starts = camera.requests_of(0xB3);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].data, Bytes({100}));
  EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
  EXPECT_EQ(cam->flagquit.load(), 1);

  std::vector<uint8_t> frame(64, 0);
  EXPECT_EQ(cam->IsBlankFrame(8, 8, 0, 0, frame.data()), 1u);
  // The first and last bytes are tried, since a scan that is one byte short would miss one of
  // them.
  for (size_t at : {size_t{0}, size_t{63}}) {
    frame.assign(64, 0);
    frame[at] = 1;
    EXPECT_EQ(cam->IsBlankFrame(8, 8, 0, 0, frame.data()), 0u) << at;
  }
  // Clears the mark left by the last round, so that only the byte appended after the 8 x 8 area
  // differs from 0.
  frame[63] = 0;
  frame.push_back(9);
  EXPECT_EQ(cam->IsBlankFrame(8, 8, 0, 0, frame.data()), 1u) << "only the first 8 x 8 bytes count";
  EXPECT_EQ(cam->IsBlankFrame(0, 8, 0, 0, frame.data()), 1u);
}

TEST_F(Rez132o, InitialisationProgramsTheWholeSensor) {
  camera.clear_log();
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(cam->resolutionmode, 0u);
  EXPECT_EQ(cam->chipoutputsizex, 1280u);
  EXPECT_EQ(cam->psize, 1310720u);
  // Exposure 20 ms (w 0, the pulse, r 531), gain 30 (a 2151: v 1945), then the window.
  const Writes got = registers();
  // Guards the iterator range below, which needs nine writes.
  ASSERT_GE(got.size(), 9u);
  // Only the start is compared, as the window's writes follow. The gain's 1945 is 0x0799, sent as
  // 0x99 and 0x07.
  EXPECT_EQ(Writes(got.begin(), got.begin() + 9),
            Writes({{6, 0}, {7, 0}, {5, 1}, {5, 0}, {8, 0x13}, {9, 0x02}, {28, 0x99}, {29, 0x07}, {30, 0}}));
  EXPECT_EQ(cam->usbep, 0x86);
  EXPECT_EQ(cam->debayerformat, 3u);
  EXPECT_DOUBLE_EQ(cam->ccdpixelw, 3.63);
}

}  // namespace
