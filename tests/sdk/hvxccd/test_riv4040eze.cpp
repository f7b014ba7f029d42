// The three-mode 4096 x 4118 camera over the simulated camera: its read modes and tables, the
// set-up that tells the camera the read mode, the gain mapping per read mode, the row window,
// the combination parameters, the GPIO trigger, the GPS checks of its re-alignment, and live
// frames dropped after a change, then delivered.

#include <cstring>

#include "Hvx_Ddr_Exposures.h"
#include "Hvx_Sensor_Test.h"
#include "Hvx_Window_Camera_Test.h"
#include "sdk/hvxccd/src/RIV4040EZE.h"

namespace {

using namespace hvx_window_test;
using hvx_sensor_test::Sized;

// The error answer, all bits set. A dropped live frame is reported differently, by its byte count,
// so the two can be told apart.
constexpr uint32_t F = 0xFFFFFFFF;
constexpr uint32_t kW = 4096;

// Fixture for the camera with three read modes. It opens the same device id as the RIV4040 tests,
// 0x4041, with its own camtype, and makes the image buffers before each test.
class Riv4040eze_Test : public Hvx_Family_Test<Sized<RIV4040EZE>> {
 protected:
  Riv4040eze_Test() : Hvx_Family_Test(0x4041) { short_idle_waits(); }
  void SetUp() override {
    Hvx_Family_Test::SetUp();
    cam->camtype = 4088;
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  }
};

TEST_F(Riv4040eze_Test, ReadModesAndTables) {
  EXPECT_EQ(std::pair(cam->ccdimagew, cam->ccdimageh), std::pair(kW, 4118u));
  uint32_t n = 0, w = 0, h = 0;
  EXPECT_EQ(cam->GetHVXCCDNumberOfReadModes(handle, &n), 0u);
  EXPECT_EQ(n, 3u);
  char name[32] = {};
  const char* names[] = {"High Gain Channel 12bit", "Low Gain Channel 12bit", "HDR Combination 16bit"};
  // Each mode reports the full sensor size, so a change of read mode does not ask for another
  // buffer.
  for (uint32_t m = 0; m < 3; ++m) {
    EXPECT_EQ(cam->GetHVXCCDReadModeName(handle, m, name), 0u);
    EXPECT_STREQ(name, names[m]);
    EXPECT_EQ(cam->GetHVXCCDReadModeResolution(handle, m, &w, &h), 0u);
    EXPECT_EQ(std::pair(w, h), std::pair(kW, 4118u));
  }
  // The refusal replaces the text left in the buffer by the loop above.
  EXPECT_EQ(cam->GetHVXCCDReadModeName(handle, 5, name), F);
  EXPECT_STREQ(name, "NON-EXIST");
  // Valid modes run from 0 to 2, which makes 3 the first one to be refused.
  EXPECT_EQ(cam->SetHVXCCDReadMode(handle, 3), F);
  EXPECT_EQ(cam->SetHVXCCDReadMode(handle, 2), 0u);
  for (int id : {23, 24, 59, 12})
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), F) << id;
  for (int id : {26, 63, 70, 71, 36, 48, 62})
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0u) << id;
  double lo = 0, hi = 0, st = 0;
  ASSERT_EQ(cam->GetControlMinMaxStepValue(CONTROL_SPEED, &lo, &hi, &st), 0u);
  EXPECT_EQ(hi, 3);
  EXPECT_EQ(cam->SetChipBinMode(handle, 3, 3), F) << "3x3 is not offered";
}

TEST_F(Riv4040eze_Test, TheSetUpTellsTheCameraTheReadMode) {
  struct Case {
    uint8_t stream;
    uint32_t mode;
    // The read mode as it is expected in the seventh byte of the 0xA0 command.
    uint8_t last;
    uint32_t a0_count, speed, bits;
  };
  for (const Case& c : {Case{0, 2, 2, 2, 0, 16}, Case{1, 1, 1, 1, 1, 8}, Case{0, 0, 0, 2, 0, 16}}) {
    SCOPED_TRACE(testing::Message() << "stream " << int{c.stream} << " mode " << c.mode);
    status_block(camera, 2, {0});
    status_block(camera, 7, {1});
    status_block(camera, 6, {1});
    cam->streammode = c.stream;
    // The fields are set directly and take effect in InitChipRegs, which sends both to the camera
    // in the same command.
    cam->readmode = c.mode;
    camera.clear_log();
    const uint64_t start = clock.now_ms();
    ASSERT_EQ(cam->InitChipRegs(handle), 0u);
    EXPECT_GE(clock.now_ms() - start, 200u * c.a0_count);
    // The live set-up has started the engine, whose reads the log records: it is stopped
    // before the log is read.
    if (c.stream == 1) {
      EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
    }
    const auto sent = commands(camera);
    const Bytes a0 = command({0xA0, static_cast<uint8_t>(c.stream == 0 ? 1 : 0), 0, 0, 0, 0, c.last});
    // At least this many commands, as others may lie between the speed and the final depth
    // command. The assertion also keeps the indexing below within the list.
    ASSERT_GE(sent.size(), c.a0_count + 1);
    for (uint32_t i = 0; i < c.a0_count; ++i) EXPECT_EQ(sent[i], a0) << i;
    // The order is part of the check: the 0xA0 commands come first, then the speed, and the depth
    // command is the last of the set-up.
    EXPECT_EQ(sent[c.a0_count], command({0xA1, static_cast<uint8_t>(c.speed)}));
    EXPECT_EQ(cam->version, 1);
    EXPECT_EQ(cam->hasPressureSensor_base, 1);
    EXPECT_EQ(cam->cambits, c.bits);
    // Live set-up turns frame skipping on and single-frame set-up turns it off, so the expected
    // value equals the stream mode.
    EXPECT_EQ(cam->updateskipframes, c.stream);
    EXPECT_EQ(sent.back(), command({0xA7, static_cast<uint8_t>(c.bits == 16 ? 1 : 0)}));
  }
  double pressure = 0;
  // 0x03E8 = 1000 in tenths gives 100.0. The reading is accepted because the set-up above found
  // block 7 equal to 1.
  status_block(camera, 8, {0x03, 0xE8});
  EXPECT_EQ(cam->GetPressure(handle, &pressure), 0u);
  EXPECT_DOUBLE_EQ(pressure, 100.0);
}

TEST_F(Riv4040eze_Test, GainsOffsetDepthsAndTheRowWindow) {
  struct Gain {
    uint32_t mode;
    double gain;
    uint8_t analog, digital;
  };
  // The same gain of 40 gives digital 16 in mode 0 and 48 in mode 2, with analog at its limit of
  // 32 in both. A gain of 20 stays fully analog. For mode 5, which does not exist, the digital
  // part stays at 8.
  for (const Gain& g : {Gain{0, 40, 32, 16}, Gain{1, 20, 20, 8}, Gain{2, 40, 32, 48}, Gain{5, 40, 32, 8}}) {
    cam->readmode = g.mode;
    camera.clear_log();
    EXPECT_EQ(cam->SetChipGain(handle, g.gain), 0u);
    EXPECT_EQ(commands(camera), std::vector<Bytes>({command({0xA4, 0, g.analog, 0, g.digital})})) << g.mode;
  }
  camera.clear_log();
  // The fraction is dropped, and the resulting 30 is sent twice, in two fields of two bytes.
  EXPECT_EQ(cam->SetChipOffset(handle, 30.5), 0u);
  EXPECT_EQ(commands(camera), std::vector<Bytes>({command({0xA8, 0, 30, 0, 30})}));
  EXPECT_EQ(cam->isoffsetupdate, 1);
  EXPECT_EQ(cam->SetChipBitsMode(handle, 12), 0u);
  EXPECT_EQ(cam->cambits, 12u);
  for (uint32_t bits : {0u, 10u, 14u, 32u}) {
    EXPECT_EQ(cam->SetChipBitsMode(handle, bits), F) << bits;
    EXPECT_EQ(cam->cambits, 12u) << "nothing changed";
  }
  cam->version = 1;
  camera.clear_log();
  // 1000 rows is 0x03E8 in the command and 100 the first row. The software crop starts at 0,
  // because the camera has already skipped the rows above.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 100, kW, 1000), 0u);
  EXPECT_EQ(cam->chipoutputsizey, 1000u);
  EXPECT_EQ(cam->roiystart, 0u);
  EXPECT_EQ(commands(camera), std::vector<Bytes>({command({0xA2, 0, 0, 0, 0, 0, 0x03, 0xE8, 0, 100})}));
}

TEST_F(Riv4040eze_Test, CombinationParametersGoThroughRegisters220To228) {
  camera.clear_log();
  ASSERT_EQ(cam->SetHVXCCDTwoChannelCombineParameter(handle, 0, 0, 0, 0, 0), 0u);
  const auto writes = fpga_writes(camera);
  // Five parameters with ten writes each: four for the index, four for the value and two on
  // register 228. The exact count must hold before the slices below are taken.
  ASSERT_EQ(writes.size(), 5u * 10);
  // All arguments are 0, yet the last two values sent are 7680000, so for these the argument is
  // not what reaches the registers.
  const uint32_t values[] = {0, 0, 0, 7680000, 7680000};
  for (uint32_t i = 0; i < 5; ++i) {
    std::vector<Fpga_Write> expected;
    // The shift binds tighter than the mask, so this takes one byte at a time from the highest
    // down. 7680000 = 0x00753000 goes out as 0x00, 0x75, 0x30, 0x00.
    for (uint8_t b = 0; b < 4; ++b) expected.push_back({0xB9, static_cast<uint16_t>(220 + b), static_cast<uint16_t>(i >> (24 - 8 * b) & 0xFF)});
    for (uint8_t b = 0; b < 4; ++b)
      expected.push_back({0xB9, static_cast<uint16_t>(224 + b), static_cast<uint16_t>(values[i] >> (24 - 8 * b) & 0xFF)});
    // Register 228 is raised and lowered again after each index and value pair, before the next
    // pair overwrites the same eight registers.
    expected.push_back({0xB9, 228, 1});
    expected.push_back({0xB9, 228, 0});
    EXPECT_EQ(std::vector<Fpga_Write>(writes.begin() + 10 * i, writes.begin() + 10 * (i + 1)), expected) << i;
  }
}

TEST_F(Riv4040eze_Test, TheGpioTriggerOnAndOffRestoresBurstMode) {
  uint32_t n = 0;
  EXPECT_EQ(cam->GetTrigerModeNumber(handle, &n), 0u);
  EXPECT_EQ(n, 1u);
  char name[32] = {};
  EXPECT_EQ(cam->GetTrigerModeName(handle, 0, name), 0u);
  EXPECT_STREQ(name, "GPIO Mode");
  EXPECT_EQ(cam->GetTrigerModeName(handle, 1, name), F);
  EXPECT_STREQ(name, "NON-EXIST");
  // There is one interface, number 0, so 1 is already out of range here.
  EXPECT_EQ(cam->SetTrigerInterface(handle, 1), F);
  EXPECT_EQ(cam->SetTrigerInterface(handle, 0), 0u);
  camera.clear_log();
  EXPECT_EQ(cam->SetTrigerMode(handle, 1), 0u);
  EXPECT_EQ(cam->ExternalTriggerMode, 1);
  EXPECT_EQ(fpga_writes(camera), std::vector<Fpga_Write>({{0xB9, 39, 2}, {0xB9, 58, 3}, {0xBD, 58, 3}, {0xB9, 142, 1},
                                                          {0xBD, 131, 0}, {0xBD, 132, 0}, {0xBD, 133, 2}, {0xBD, 130, 1}}));
  // Off: burst mode as the debug block's byte 39 tells.
  for (uint8_t burst : {1, 0}) {
    camera.debug_block[39] = burst;
    camera.clear_log();
    // Switched on through SetTrigerMode and off through SetTrigerFunction: both act on the same
    // state.
    EXPECT_EQ(cam->SetTrigerFunction(handle, 0), 0u);
    EXPECT_EQ(cam->ExternalTriggerMode, 0);
    EXPECT_EQ(fpga_writes(camera), std::vector<Fpga_Write>({{0xB9, 39, 0}, {0xB9, 58, 0}, {0xBD, 58, 0}, {0xBD, 131, 0},
                                                            {0xBD, 132, 0}, {0xBD, 133, 2}, {0xBD, 130, burst},
                                                            {0xB9, 142, 0}}));
    // Frame skipping is the opposite of burst mode: with burst restored every frame counts, so
    // nothing is skipped.
    EXPECT_EQ(cam->updateskipframes, burst ? 0 : 1);
  }
  camera.clear_log();
  EXPECT_EQ(cam->SetTrigerMode(handle, 2), F);
  EXPECT_TRUE(fpga_writes(camera).empty());
}

TEST_F(Riv4040eze_Test, TheGpsRecordIsCheckedWithSignedSeconds) {
  ASSERT_EQ(cam->SetGPSOn(handle, 1), 0u);
  cam->camtime = 1000000;
  Bytes sent(size_t{kW} * 2, 0);
  // The end before the start: a signed difference, -1 s, is far from the exposure.
  const Bytes header = gps_header(101, 0, 100, 0, 10000000);
  std::copy(header.begin(), header.end(), sent.begin());
  Bytes frame = sent;
  cam->PixelReAlignment(handle, frame.data(), kW, 1, 16, 0);
  EXPECT_TRUE(log.has("HVXCCD|RIV4040EZE|RIV4040EZEPixelReAlignment|GPS|exptime:-1000000.000000"));
  EXPECT_TRUE(log.has("HVXCCD|RIV4040EZE|RIV4040EZEPixelReAlignment|GPS|ERROR : Exposure error exceed 100ms"));
  EXPECT_TRUE(log.has("HVXCCD| RIV4040EZE |RIV4040EZEPixelReAlignment|Frame Number  10 11 12 13"));
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 512), Bytes(sent.begin() + 4, sent.begin() + 516));
  log.clear();
  // Exactly 1 s, equal to camtime, so the exposure check stays quiet, while the flag 0x30 and the
  // count 500 off bring up the other two messages.
  const Bytes good = gps_header(100, 0, 101, 0, 10000500, 0x30);
  std::copy(good.begin(), good.end(), frame.begin());
  cam->PixelReAlignment(handle, frame.data(), kW, 1, 16, 0);
  EXPECT_TRUE(log.has("HVXCCD|RIV4040EZE|RIV4040EZEPixelReAlignment|GPS|ERROR : NOT LOCKED"));
  EXPECT_TRUE(log.has("HVXCCD|RIV4040EZE|RIV4040EZEPixelReAlignment|GPS|ERROR : Missing PPS Signal"));
  EXPECT_FALSE(log.has("HVXCCD|RIV4040EZE|RIV4040EZEPixelReAlignment|GPS|ERROR : Exposure error exceed 100ms"));
}

TEST_F(Riv4040eze_Test, ALiveFrameAfterAChangeIsDroppedWithItsByteCountThenDelivered) {
  cam->streammode = 1;
  cam->version = 1;
  cam->cambits = cam->chipoutputbits = 8;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, kW, 2), 0u);
  ASSERT_EQ(cam->SetGPSOn(handle, 1), 0u);
  cam->updateskipframes = 1;
  hvx_sensor_test::stream_frames(camera, kW * 2);
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  ASSERT_TRUE(eventually([&] { return cydev[0].frameQueue.GetDataLen() >= 2 * kW * 2 ? 0u : 1u; }));
  // The gain flag is left out of the list, and the gain is set right afterwards, so the gain is
  // the one change pending when the frame is asked for.
  for (auto* flag : {&cam->isexposureupdate, &cam->isoffsetupdate, &cam->isresolutionupdate}) *flag = 0;
  ASSERT_EQ(cam->SetChipGain(handle, 10), 0u);
  Bytes frame(size_t{kW} * 2 + 64, 0x5A);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  // A dropped frame gives neither 0 nor F but its size, 4096 x 2 = 8192 bytes, and leaves the
  // caller's buffer untouched.
  EXPECT_EQ(cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()), kW * 2) << "dropped: its byte count";
  EXPECT_EQ(Bytes(frame.begin(), frame.end()), Bytes(frame.size(), 0x5A)) << "no image written";
  ASSERT_TRUE(eventually([&] { return cydev[0].frameQueue.GetDataLen() >= kW * 2 ? 0u : 1u; }));
  // The drop has used up the pending change, so the next whole frame is delivered without another
  // setter call.
  ASSERT_EQ(cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({kW, 2, 8, 1}));
  EXPECT_EQ(Bytes(frame.end() - 64, frame.end()), Bytes(64, 0x5A)) << "nothing past the image";
  EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
}

}  // namespace

namespace {

TEST_F(Riv4040eze_Test, OverPcieTheExposureStartTellsTheCardTheFrame) {
  cam->version = 1;
  cam->cambits = cam->chipoutputbits = 16;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, kW, 10), 0u);
  const int32_t usb_link = cydev[0].linkKind;
  // Zeroed so that a length written by the exposure start can be seen.
  cydev[0].frameLen = 0;
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(cydev[0].frameLen, 0u) << "over USB the card is not involved";
  {
    // The lock covers the change of link and is released at the end of the block, before the
    // exposure start is called.
    std::scoped_lock lock(cydevMutex);
    cydev[0].linkKind = 5;
  }
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  std::scoped_lock lock(cydevMutex);
  // 4096 x 10 x 2 = 81920 bytes, the size of the programmed window and not of the whole sensor.
  EXPECT_EQ(cydev[0].frameLen, kW * 10 * 2);
  EXPECT_EQ(cydev[0].liveDepth, 16u);
  // The device table is shared, so the USB link is put back before the fixture is torn down.
  cydev[0].linkKind = usb_link;
}

}  // namespace
