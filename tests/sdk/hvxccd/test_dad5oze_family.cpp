// The register-shadow family base over a simulated camera: gain, exposure and offset become
// register values; the live windows with their PLL modes; bit modes with the guide flag; the
// focus band; the sensor start on the first upload, later uploads of what changed only, and
// the engine restarted for a new window or depth.

#include <algorithm>

#include "Hvx_Family_Test.h"
#include "sdk/hvxccd/src/DAD5OZEBASE.h"

namespace {

using Sim::SimHvxCamera;

class Dad5oze : public Hvx_Family_Test<DAD5OZEBASE> {
 protected:
  Dad5oze() : Hvx_Family_Test(0x0921) {}
  // The camera type is set before the construct parameters are initialised, and the buffers come
  // last. The fatal assertion keeps a test body from running without its image buffers.
  void SetUp() override {
    Hvx_Family_Test::SetUp();
    cam->camtype = 3002;
    cam->InitCameraConstructParam();
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  }
  // The writes of a sequence of (register, value) pairs that follow the first write of `reg`.
  static long index_of(const std::vector<std::pair<uint16_t, uint16_t>>& writes, uint16_t reg, long from = 0) {
    // Returns the first position at or after from, or -1 when the register was not written. The
    // start must not be negative: converted to size_t it would lie past the end and find nothing.
    for (size_t i = static_cast<size_t>(from); i < writes.size(); ++i)
      if (writes[i].first == reg) return static_cast<long>(i);
    return -1;
  }
};

// Gains of exactly 1, 3, 6 and 7 pick the column gain bits 0x00, 0x10, 0x20 and 0x30 and leave the
// global gain at 32. From 8 upwards the bits stay at 0x30 and the global gain carries the rest, 35
// at 8 and 38 at 8.5, until it stops at 255.
TEST_F(Dad5oze, GainsBecomeGlobalGainAndColumnGainBits) {
  struct Case {
    double gain;
    int32_t reg305e, bits30b0, reg3ee4;
  };
  for (const Case c : {Case{7, 32, 0x30, 0xD208}, Case{8, 35, 0x30, 0xD308}, Case{8.5, 38, 0x30, 0xD308},
                       Case{100, 255, 0x30, 0xD308}, Case{1e300, 255, 0x30, 0xD308}, Case{6, 32, 0x20, 0xD308},
                       Case{3, 32, 0x10, 0xD208}, Case{1, 32, 0x00, 0xD208}}) {
    // Both registers are put back for each case. The 0x53 in the upper byte must survive, so a
    // gain of 7 has to give 0x5330 and not a bare 0x30.
    cam->reg30b0.value = 0x5300;
    cam->reg3ee4.value = 0;
    EXPECT_EQ(cam->SetChipGain(handle, c.gain), 0u);
    EXPECT_EQ(cam->reg305e.value, c.reg305e) << c.gain;
    EXPECT_EQ(cam->reg30b0.value, 0x5300 | c.bits30b0) << c.gain;
    EXPECT_EQ(cam->reg3ee4.value, c.reg3ee4) << c.gain;
    EXPECT_EQ(cam->camgain, c.gain);
  }
  // Other values leave the column gain and send the truncated gain.
  for (const double g : {0.0, 2.5, -4.0}) {
    // The seeds differ from what the gains 1 to 3 would store in at least one register, so a
    // column gain picked by mistake shows up. 2.5 lies between two steps and is sent as 2, and -4
    // is held at 0.
    cam->reg30b0.value = 0x5310;
    cam->reg3ee4.value = 0xD308;
    cam->SetChipGain(handle, g);
    EXPECT_EQ(cam->reg30b0.value, 0x5310);
    EXPECT_EQ(cam->reg3ee4.value, 0xD308);
    EXPECT_EQ(cam->reg305e.value, std::max(0, static_cast<int>(g))) << g;
  }
}

TEST_F(Dad5oze, ExposuresAtTheLongestShortExposureAndBelowOneRow) {
  // 3150 clocks a row at 12 MHz: 262.5 us a row, 17062500 us for 65000 rows.
  ASSERT_EQ(cam->reg300c.value, 3150);
  // The limit belongs to the short exposures: exactly 65000 rows still fit and nothing is left
  // over.
  cam->SetChipExposeTime(handle, 17062500);
  EXPECT_EQ(cam->longexposure, 0u);
  EXPECT_EQ(cam->reg3012.value, 65000);
  // One microsecond more switches to a long exposure. The row count stays at 65000 and the excess
  // of 1 us is kept apart in longexposuretime.
  cam->SetChipExposeTime(handle, 17062501);
  EXPECT_EQ(cam->longexposure, 1u);
  EXPECT_EQ(cam->reg3012.value, 65000);
  EXPECT_EQ(cam->longexposuretime, 1u);
  // 100 us is less than one row of 262.5 us and would round down to no rows, so the count is held
  // at 1. The call also has to clear the long exposure left by the one before.
  cam->SetChipExposeTime(handle, 100);
  EXPECT_EQ(cam->reg3012.value, 1) << "under one row";
  EXPECT_EQ(cam->longexposure, 0u);
  // The time is capped at 4294967295 us before the short part is taken off, leaving 4277904795 us;
  // camtime still keeps the value as the caller gave it.
  cam->SetChipExposeTime(handle, 1e30);
  EXPECT_EQ(cam->longexposuretime, static_cast<uint32_t>(0xFFFFFFFFu - 17062500u)) << "saturated";
  EXPECT_EQ(cam->camtime, 1e30);
}

TEST_F(Dad5oze, TheOffsetIsKeptAsSetAndTheBlackLevelSitsFiftyAbove) {
  cam->SetChipOffset(handle, 20);
  EXPECT_EQ(cam->GetChipOffset(), 20);
  EXPECT_EQ(cam->reg301e.value, 70);
  // If the getter returned the register value with its 50 included, three rounds would take the
  // register from 70 to 220.
  for (int i = 0; i < 3; ++i) cam->SetChipOffset(handle, cam->GetChipOffset());
  EXPECT_EQ(cam->reg301e.value, 70) << "re-applying the settings never drifts";
  cam->SetChipOffset(handle, 1e12);
  EXPECT_EQ(cam->reg301e.value, 0xFFFF);
}

TEST_F(Dad5oze, LiveWindowsWithTheirPllModes) {
  struct Case {
    uint32_t x, y, xsize, ysize, bin;
    uint32_t window_x, window_y, chip_x, chip_y, roi_x, roi_y;
    int32_t reg3030, reg300a;
  };
  cam->streammode = 1;
  // In live mode the request, multiplied by its bin, gets the first window large enough in both
  // directions. A window that would pass the sensor's edge is pushed back and the region makes up
  // the difference: x 1000 with a 320 window would end at 1320, so the window starts at 960 and
  // the region 40 columns into it. Likewise y 700 with 600 rows becomes 360 plus 340.
  const Case cases[] = {
      {1000, 0, 200, 100, 1, 320, 240, 960, 0, 40, 0, 65, 266},
      {0, 0, 640, 480, 1, 640, 480, 0, 0, 0, 0, 65, 506},
      {100, 700, 700, 200, 1, 800, 600, 100, 360, 0, 340, 57, 626},
      {200, 300, 1000, 600, 1, 1024, 768, 200, 192, 0, 108, 42, 795},
      {0, 0, 1280, 960, 1, 1280, 960, 0, 0, 0, 0, 42, 990},
      {0, 0, 640, 480, 2, 1280, 960, 0, 0, 0, 0, 42, 990},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xsize);
    // The bins are set first because SetChipResolution reads them: 640 x 480 at bin 2 needs the
    // 1280 x 960 window.
    cam->camxbin = cam->camybin = c.bin;
    ASSERT_EQ(cam->SetChipResolution(handle, c.x, c.y, c.xsize, c.ysize), 0u);
    EXPECT_EQ(cam->chipoutputsizex, c.window_x);
    EXPECT_EQ(cam->chipoutputsizey, c.window_y);
    EXPECT_EQ(cam->chipoutputx, c.chip_x);
    EXPECT_EQ(cam->chipoutputy, c.chip_y);
    EXPECT_EQ(cam->roixstart, c.roi_x);
    EXPECT_EQ(cam->roiystart, c.roi_y);
    EXPECT_EQ(cam->roixsize, c.xsize * c.bin);
    EXPECT_EQ(cam->reg3030.value, c.reg3030);
    EXPECT_EQ(cam->reg300a.value, c.reg300a);
    EXPECT_EQ(cam->reg3004.value, static_cast<int32_t>(c.chip_x + 4));
    // The end register names the last column, not the one after it: a window at 960 that is 320
    // wide runs from 964 to 1283.
    EXPECT_EQ(cam->reg3008.value, static_cast<int32_t>(c.chip_x + c.window_x + 3));
    EXPECT_EQ(cam->psize, c.window_x * c.window_y * cam->cambits / 8);
  }
  // The last case ran with a multiplier of 42, the reference for the ratio. The small window's 65
  // then gives about 1.55.
  EXPECT_EQ(cam->pllratio, 1.0);
  cam->camxbin = cam->camybin = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 1000, 0, 200, 100), 0u);
  EXPECT_DOUBLE_EQ(cam->pllratio, 65.0 / 42);

  // 1280 x 960 at bin 2 is twice the sensor: refused, nothing changed.
  cam->camxbin = cam->camybin = 2;
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 1280, 960), 0xFFFFFFFFu);
  EXPECT_EQ(cam->chipoutputsizex, 320u);
  EXPECT_TRUE(log.has("HVXCCD|DAD5OZEBASE|SetChipResolution|(x 0 + xsize 1280) * camxbin 2 > 1280 || (y 0 + ysize 960) * camybin 2 > 960"));
  // In 32 bits 4294967295 + 2 would wrap to 1 and pass the width check.
  EXPECT_EQ(cam->SetChipResolution(handle, 4294967295u, 0, 2, 1), 0xFFFFFFFFu) << "added in 64 bits";

  // Single frames always read the whole sensor, the request being the region.
  cam->streammode = 0;
  cam->camxbin = cam->camybin = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 1000, 0, 200, 100), 0u);
  EXPECT_EQ(cam->chipoutputsizex, 1280u);
  EXPECT_EQ(cam->roixstart, 1000u);
  EXPECT_EQ(cam->resolutionmode, 1u);
}

TEST_F(Dad5oze, BitModesWithTheGuideFlagAndTheFocusBand) {
  struct Case {
    uint8_t stream, guide;
    uint32_t bits, cambits, chip_bits;
    uint8_t emulate;
  };
  // Only single frames with the guide flag turn a request for 16 bits into an 8-bit read-out,
  // marked by emulate16bit. In live mode the flag has no effect and 16 bits come from a 12-bit
  // chip output. A request for 10 bits falls to 8 with no widening.
  for (const Case c : {Case{0, 1, 16, 8, 8, 1}, Case{0, 0, 16, 16, 12, 0}, Case{1, 1, 16, 16, 12, 0},
                       Case{1, 1, 8, 8, 8, 0}, Case{0, 1, 10, 8, 8, 0}}) {
    cam->streammode = c.stream;
    cam->hvx5iiguideportonoff = c.guide;
    cam->lastxsize = 1280;
    cam->lastysize = 960;
    EXPECT_EQ(cam->SetChipBitsMode(handle, c.bits), 0u);
    EXPECT_EQ(cam->cambits, c.cambits) << c.bits << " stream " << int(c.stream);
    EXPECT_EQ(cam->chipoutputbits, c.chip_bits);
    EXPECT_EQ(cam->emulate16bit, c.emulate);
  }
  cam->streammode = 0;
  struct Focus {
    uint32_t y, start;
  };
  // The band is 200 rows high and the results fit a start of 2 * y - 100: 300 gives 500 and 50
  // gives 0. It is held between 0 and 760, the last start that keeps 200 rows inside 960, so 20
  // gives 0 and 500 gives 760.
  for (const Focus f : {Focus{500, 760}, Focus{300, 500}, Focus{20, 0}, Focus{50, 0}, Focus{4000000000u, 760}}) {
    cam->SetFocusSetting(handle, 0, f.y);
    EXPECT_EQ(cam->roiystart, f.start) << f.y;
    EXPECT_EQ(cam->roiysize, 200u);
    EXPECT_EQ(cam->roixsize, 1280u);
  }
  // The band was left at 760 by the last row. In single-frame mode y 300 would move it to 500, so
  // 760 shows that the call did nothing.
  cam->streammode = 1;
  cam->SetFocusSetting(handle, 0, 300);
  EXPECT_EQ(cam->roiystart, 760u) << "live mode changes nothing";
}

TEST_F(Dad5oze, TheFirstStartRestartsTheSensorAndLaterUploadsSendWhatChanged) {
  cam->streammode = 1;
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  cam->SetChipResolution(handle, 0, 0, 320, 240);
  stream(320 * 240, kUsb2Ending);
  // Clearing the log here leaves only the requests of the live start for the checks on order
  // below.
  camera.clear_log();
  const uint64_t slept = clock.slept();
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  EXPECT_EQ(cam->islive, 1);
  EXPECT_GE(clock.slept() - slept, 600u) << "300, 100 and 200 ms";
  const auto numbers = request_numbers();
  ASSERT_GE(numbers.size(), 3u);
  EXPECT_EQ(numbers[0], 0xC8) << "the speed first";
  EXPECT_EQ(numbers[1], 0xC1);
  EXPECT_EQ(camera.requests_of(0xC1)[0].data, std::vector<uint8_t>(4, 0));
  const auto writes = register_writes();
  ASSERT_GE(writes.size(), 30u);
  EXPECT_EQ(writes[0], std::make_pair(uint16_t{0x30D4}, uint16_t{0xE00F}));
  // The sequencer program is known only in part: none of it goes out, neither its address.
  EXPECT_EQ(kDad5ozeSequencer[0].value, 0x0025);
  EXPECT_EQ(kDad5ozeSequencer[275].value, 0x2C2C);
  EXPECT_EQ(unknown_rows<uint16_t>(kDad5ozeSequencer), 260u);
  EXPECT_EQ(index_of(writes, 0x3086), -1);
  EXPECT_EQ(index_of(writes, 0x3088), -1);
  EXPECT_TRUE(log.has("HVXCCD|DAD5OZEBASE|InitCmos|sequencer not sent: 260 of 276 words unknown"));
  // Three writes come before this one. The index is that small because the sequencer words are
  // held back; sending them would shift everything after.
  const long tail = 3;
  EXPECT_EQ(writes[tail], std::make_pair(uint16_t{0x309E}, uint16_t{0x018A}));
  const long last_start = index_of(writes, 0x30BA);
  ASSERT_GT(last_start, tail);
  // Then the column gain and every register in its order, the gain last but the exposure.
  const uint16_t order[] = {0x30B0, 0x3002, 0x3004, 0x3006, 0x3008, 0x300A, 0x301A, 0x300C, 0x302A,
                            0x302C, 0x302E, 0x3030, 0x3082, 0x30B0, 0x3EE4, 0x3064, 0x301E, 0x305E, 0x3012};
  // The exact size rules out extra writes at the end and, being fatal, keeps the indexes of the
  // loop below in range. 0x30B0 is expected twice, first by itself and then in its place among the
  // others.
  ASSERT_EQ(writes.size(), static_cast<size_t>(last_start + 1 + std::size(order)));
  for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(writes[last_start + 1 + i].first, order[i]) << i;
  EXPECT_EQ(camera.requests_of(0xCD).size(), 1u);
  EXPECT_EQ(camera.requests_of(0xCD)[0].data, std::vector<uint8_t>{0});
  EXPECT_EQ(cydev[0].liveWidth, 320u);

  // Frames with nothing changed send nothing.
  std::vector<uint8_t> frame(cam->GetChipMemoryLength());
  uint32_t w, h, bpp, ch;
  ASSERT_TRUE(eventually([&] { return cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  // The first frame may still carry pending uploads, so the log is cleared after it and the next
  // frame is the one that must send nothing.
  camera.clear_log();
  ASSERT_TRUE(eventually([&] { return cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_TRUE(camera.control_requests().empty());
  EXPECT_EQ(w, 320u);
  EXPECT_EQ(bpp, 8u);

  // A new gain: only its registers (and the exposure request) at the next frame.
  cam->SetChipGain(handle, 8);
  ASSERT_TRUE(eventually([&] { return cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  std::vector<uint16_t> sent;
  for (const auto& [reg, value] : register_writes()) sent.push_back(reg);
  EXPECT_EQ(sent, (std::vector<uint16_t>{0x30B0, 0x3EE4, 0x305E}));
  EXPECT_EQ(camera.requests_of(0xC1).size(), 1u);
  EXPECT_TRUE(camera.requests_of(0xCD).empty()) << "same geometry: the engine runs on";

  // A new window restarts the engine with its geometry.
  camera.clear_log();
  cam->SetChipResolution(handle, 0, 0, 640, 480);
  // The simulated stream has to switch to the new frame size before the poll, or no complete 640 x
  // 480 frame would arrive.
  stream(640 * 480, kUsb2Ending);
  ASSERT_TRUE(eventually([&] { return cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(camera.requests_of(0xCD).size(), 1u);
  EXPECT_EQ(cydev[0].liveWidth, 640u);
  EXPECT_TRUE(camera.requests_of(0xC1).size() == 1u) << "no restart of the sensor in live mode";

  EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
  EXPECT_EQ(cam->islive, 0);
}

TEST_F(Dad5oze, UploadsAfterALongExposureRestartTheSensor) {
  cam->streammode = 1;
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  cam->SetChipResolution(handle, 0, 0, 320, 240);
  cam->SetChipExposeTime(handle, 20000000);  // beyond 65000 rows
  ASSERT_EQ(cam->longexposure, 1u);
  stream(320 * 240, kUsb2Ending);
  cam->BeginLiveExposure(handle);
  const auto c1 = camera.requests_of(0xC1);
  ASSERT_GE(c1.size(), 2u);
  // 320 x 240 runs the faster PLL: rows are shorter by its ratio.
  const double longest = 65000 * 3150 / (65.0 / 42 * 12);
  // The longest short exposure is now about 11025000 us instead of 17062500, which leaves about
  // 8975000 us of the 20 seconds for the long part.
  EXPECT_EQ(cam->longexposuretime, static_cast<uint32_t>(20000000 - longest));
  const uint32_t ms = cam->longexposuretime / 1000;
  // The long part goes out in milliseconds as three bytes, highest first, after a zero byte: 8975
  // would be sent as 0, 0, 35, 15.
  EXPECT_EQ(c1.back().data, (std::vector<uint8_t>{0, static_cast<uint8_t>(ms >> 16), static_cast<uint8_t>(ms >> 8),
                                                  static_cast<uint8_t>(ms)}));
  camera.clear_log();
  cam->SetChipGain(handle, 3);
  // In the live test a new gain sent just its own registers. With a long exposure set, the same
  // change begins with the whole sensor start again.
  cam->UpdateParameters(handle);
  EXPECT_EQ(camera.requests_of(0xC1).front().data, std::vector<uint8_t>(4, 0)) << "the restart";
  EXPECT_EQ(register_writes().front().first, 0x30D4);
}

TEST_F(Dad5oze, SingleFramesAreWidenedEightBitReadouts) {
  cam->streammode = 0;
  cam->hvx5iiguideportonoff = 1;
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  cam->SetChipBitsMode(handle, 16);
  ASSERT_EQ(cam->cambits, 8u);
  cam->SetChipResolution(handle, 600, 400, 64, 32);
  stream(1280 * 960, kUsb2Ending);
  ASSERT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  std::vector<uint8_t> frame(cam->GetChipMemoryLength());
  uint32_t w, h, bpp, ch;
  ASSERT_TRUE(eventually([&] { return cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 32u);
  EXPECT_EQ(bpp, 16u);
  // The buffer was sized for the largest frame; only the first 4096 bytes, 64 x 32 pixels of two
  // bytes, belong to this image.
  frame.resize(64 * 32 * 2);
  // Each 8-bit sample becomes the high byte of a little-endian 16-bit pixel: 0x12 is stored as 00
  // 12, which reads as 0x1200. Rows are cut from the full 1280-pixel read-out, since single frames
  // ignore the region until after the transfer.
  const auto expect = [](const std::vector<uint8_t>& sent) {
    std::vector<uint8_t> out;
    for (uint32_t y = 400; y < 432; ++y)
      for (uint32_t x = 600; x < 664; ++x) {
        out.push_back(0);
        out.push_back(sent[y * 1280 + x]);
      }
    return out;
  };
  // Which of the streamed frames was caught is not fixed, so the result is compared with the
  // frames sent and a match with one of them is enough.
  EXPECT_GE(frame_of(frame, expect, 1280 * 960), 0);
  EXPECT_GE(cam->GetChipMemoryLength(), 1280u * 960 * 6) << "room for a widened debayered frame";
}

}  // namespace
