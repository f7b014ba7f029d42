// The three-mode 2048-row camera over the simulated camera: read modes, the set-up by stream
// mode, the low-level commands of its gains and other setters, the row window, the channel
// re-alignment of each mode (the frame number kept), and single frames out of the DDR memory
// written as an image and checked.

#include <cstring>

#include "Hvx_Ddr_Exposures.h"
#include "Hvx_Sensor_Test.h"
#include "Hvx_Window_Camera_Test.h"
#include "sdk/hvxccd/src/ZIZ2020.h"

namespace {

using namespace hvx_window_test;
using hvx_sensor_test::ddr_forget;
using hvx_sensor_test::ddr_holds;
using hvx_sensor_test::Sized;

// Failure return the calls below are compared with; success is 0.
constexpr uint32_t F = 0xFFFFFFFF;

class Ziz2020_Test : public Hvx_Family_Test<Sized<ZIZ2020>> {
 protected:
  Ziz2020_Test() : Hvx_Family_Test(0x2021) { short_idle_waits(); }
  void SetUp() override {
    Hvx_Family_Test::SetUp();
    cam->camtype = 4055;
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without image
    // buffers.
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  }
};

TEST_F(Ziz2020_Test, ReadModesControlsAndRanges) {
  uint32_t n = 0, w = 0, h = 0;
  char name[32] = {};
  EXPECT_EQ(cam->GetHVXCCDNumberOfReadModes(handle, &n), 0u);
  EXPECT_EQ(n, 3u);
  const std::pair<const char*, uint32_t> modes[] = {{"HDR MODE", 4096}, {"STD MODE LGC", 2048}, {"STD MODE HGC", 2048}};
  for (uint32_t m = 0; m < 3; ++m) {
    EXPECT_EQ(cam->GetHVXCCDReadModeName(handle, m, name), 0u);
    EXPECT_STREQ(name, modes[m].first);
    EXPECT_EQ(cam->GetHVXCCDReadModeResolution(handle, m, &w, &h), 0u);
    EXPECT_EQ(std::pair(w, h), std::pair(modes[m].second, 2048u));
  }
  // Index 3 is one past the last mode. The outputs are overwritten even though the call fails, so
  // the name and size left by mode 2 do not linger in the caller's variables.
  EXPECT_EQ(cam->GetHVXCCDReadModeName(handle, 3, name), F);
  EXPECT_STREQ(name, "NON-EXIST");
  EXPECT_EQ(cam->GetHVXCCDReadModeResolution(handle, 3, &w, &h), F);
  EXPECT_EQ(std::pair(w, h), std::pair(0u, 0u));
  EXPECT_EQ(cam->SetHVXCCDReadMode(handle, 2), 0u);
  EXPECT_EQ(cam->SetHVXCCDReadMode(handle, 3), F);
  // Starts at 9, which is no mode, so the 2 checked below can only have been written by the call.
  uint32_t mode = 9;
  EXPECT_EQ(cam->GetHVXCCDReadMode(handle, &mode), 0u);
  EXPECT_EQ(mode, 2u) << "an unknown mode keeps the previous one";

  for (int id : {0, 1, 5, 6, 7, 8, 9, 10, 14, 15, 16, 18, 21, 22, 34, 35, 42, 48, 57, 58, 60, 62, 68, 72})
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0u) << id;
  for (int id : {2, 12, 20, 23, 36, 41, 63, 70})
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), F) << id;
  double lo = -7, hi = -7, st = -7;
  ASSERT_EQ(cam->GetControlMinMaxStepValue(CONTROL_GAIN, &lo, &hi, &st), 0u);
  // The top of 263 is 63 analog steps followed by 200 digital ones; the gain test below walks
  // through the split.
  EXPECT_EQ(std::vector<double>({lo, hi, st}), std::vector<double>({0, 263, 1}));
  ASSERT_EQ(cam->GetControlMinMaxStepValue(CONTROL_OFFSET, &lo, &hi, &st), 0u);
  EXPECT_EQ(hi, 31);
  ASSERT_EQ(cam->GetControlMinMaxStepValue(CONTROL_USBTRAFFIC, &lo, &hi, &st), 0u);
  EXPECT_EQ(hi, 255);
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_WBRED, &lo, &hi, &st), F);
  EXPECT_TRUE(log.has("HVXCCD|ZIZ2020.CPP|GetControlMinMaxStepValue|GetControlMinMaxStepValue"));
  double pressure = 0;
  EXPECT_EQ(cam->GetPressure(handle, &pressure), 0u);
  EXPECT_EQ(pressure, 1000.5);
  EXPECT_EQ(cam->SetWriteCMOS(handle, 0, 1, 2), F);
  // That is 4096 x 2048 pixels, three colours, two bytes each: 50331648 bytes. A smaller answer
  // would let a caller allocate too little for the largest frame.
  EXPECT_GE(cam->ZIZ2020::GetChipMemoryLength(), 4096u * 2048 * 3 * 2) << "the HDR frame demosaiced at 16 bits";
}

TEST_F(Ziz2020_Test, InitialisationFollowsTheStreamMode) {
  struct Case {
    const char* name;
    uint8_t stream;
    uint32_t mode, speed, bits, skip, a0_count;
  };
  // The stream mode decides speed, bit depth and skipped frames, while the read mode decides the
  // width, so the two cases change both together.
  for (const Case& c : {Case{"single frames, mode 1", 0, 1, 1, 16, 0, 2}, Case{"live, HDR", 1, 0, 2, 8, 2, 1}}) {
    SCOPED_TRACE(c.name);
    cam->streammode = c.stream;
    cam->readmode = c.mode;
    status_block(camera, 6, {1});
    status_block(camera, 2, {0});
    // Cleared in each round, so the counts below cover this InitChipRegs call and not the traffic
    // of the round before.
    camera.clear_log();
    ASSERT_EQ(cam->InitChipRegs(handle), 0u);
    EXPECT_EQ(cam->ccdimagew, c.mode == 0 ? 4096u : 2048u);
    EXPECT_EQ(cam->usbspeed, c.speed);
    EXPECT_EQ(cam->cambits, c.bits);
    EXPECT_EQ(cam->updateskipframes, c.skip);
    EXPECT_EQ(cam->version, 1);
    // Single frames expect the command A0 1 twice, live expects A0 0 once; the vector is that many
    // copies of one command.
    EXPECT_EQ(commands(camera),
              std::vector<Bytes>(c.a0_count, command({0xA0, static_cast<uint8_t>(c.stream == 0 ? 1 : 0)})));
    EXPECT_EQ(fpga_writes(camera), std::vector<Fpga_Write>({{0xB9, 96, static_cast<uint16_t>(c.mode)}}));
    // Starts at -1 to show that the failing call still writes 0.
    double humidity = -1;
    EXPECT_EQ(cam->GetHumidity(handle, &humidity), F) << "no humidity sensor";
    EXPECT_EQ(humidity, 0);
  }
}

TEST_F(Ziz2020_Test, GainsAndTheOtherSetters) {
  struct Gain {
    double gain;
    uint8_t analog, digital;
  };
  // Gain up to 63 goes to the analog part with digital at its base of 8. Above that analog stays
  // at 63 and digital grows by one a step: 64 gives 8 + 1 = 9, and 263 gives 8 + 200 = 208.
  for (const Gain& g : {Gain{0, 0, 8}, Gain{63, 63, 8}, Gain{64, 63, 9}, Gain{263, 63, 208}}) {
    camera.clear_log();
    EXPECT_EQ(cam->SetChipGain(handle, g.gain), 0u);
    // One command carries the analog and digital pair three times over, each value behind a zero
    // byte.
    EXPECT_EQ(commands(camera), std::vector<Bytes>({command(
                                    {0xA4, 0, g.analog, 0, g.digital, 0, g.analog, 0, g.digital, 0, g.analog, 0, g.digital})}))
        << g.gain;
    EXPECT_EQ(cam->isgainupdate, 1);
  }
  camera.clear_log();
  cam->streammode = 0;
  // In single frame mode a request for speed 3 still reports success, but the speed stays 1.
  EXPECT_EQ(cam->SetChipSpeed(handle, 3), 0u);
  EXPECT_EQ(cam->usbspeed, 1u);
  EXPECT_TRUE(commands(camera).empty()) << "single frames: no speed command";
  cam->streammode = 1;
  EXPECT_EQ(cam->SetChipSpeed(handle, 3), 0u);
  // The fraction is dropped, not rounded: 20.9 is sent as 20, in both places of the command.
  EXPECT_EQ(cam->SetChipOffset(handle, 20.9), 0u);
  EXPECT_EQ(cam->SetChipExposeTime(handle, 123456), 0u);
  EXPECT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  EXPECT_EQ(cam->SetChipBitsMode(handle, 12), 0u);
  // A depth of 12 is accepted but ends up as 8 bits, which is why the second A7 command carries 0.
  EXPECT_EQ(cam->cambits, 8u);
  EXPECT_EQ(cam->SetChipUSBTraffic(handle, 40), 0u);
  // The log has not been cleared since before the speed calls, so this list also proves that the
  // traffic setting sends no command. The exposure goes out high byte first: 123456 is 0x0001E240.
  EXPECT_EQ(commands(camera), std::vector<Bytes>({command({0xA1, 3}), command({0xA8, 0, 20, 0, 20}),
                                                  command({0xA3, 0x00, 0x01, 0xE2, 0x40}), command({0xA7, 1}),
                                                  command({0xA7, 0})}));
  EXPECT_EQ(cam->isexposureupdate, 1);
}

TEST_F(Ziz2020_Test, TheRowWindowAndTheReadModesWidth) {
  cam->version = 1;
  cam->cambits = 16;
  // Binning has to be set before the resolution, because the row window is worked out in unbinned
  // rows.
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  camera.clear_log();
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 10, 500, 100), 0u);
  EXPECT_EQ(cam->chipoutputsizex, 4096u);
  EXPECT_EQ(cam->chipoutputsizey, 200u);
  EXPECT_EQ(cam->roiystart, 0u);
  // With 2x2 binning the 100 rows from row 10 become 200 sensor rows from row 20. Since the sensor
  // window already begins at the region, roiystart is 0; the width is not windowed and stays 4096.
  EXPECT_EQ(commands(camera), std::vector<Bytes>({command({0xA2, 0, 0, 0, 0, 0, 0, 200, 0, 20})}));
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 10, 500, 100), 0u);
  EXPECT_EQ(commands(camera).size(), 1u) << "the same request again sends nothing";
  EXPECT_TRUE(log.has("HVXCCD|ZIZ2020.CPP|SetChipResolution|the resolution seems like the last time"));
  // Version 0 reads all rows; the standard modes have rows of 2048 pixels.
  cam->version = 0;
  ASSERT_EQ(cam->SetHVXCCDReadMode(handle, 1), 0u);
  ASSERT_EQ(cam->SetChipBinMode(handle, 1, 1), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 8, 16, 1000, 100), 0u);
  EXPECT_EQ(std::pair(cam->chipoutputsizex, cam->chipoutputsizey), std::pair(2048u, 2048u));
  // With the full height read out, the region's start is kept as an offset into the frame, unlike
  // the windowed case above where roiystart was 0.
  EXPECT_EQ(std::pair(cam->roixstart, cam->roiystart), std::pair(8u, 16u));
  // A region past the mode's rows falls back to the whole width.
  ASSERT_EQ(cam->SetChipResolution(handle, 2000, 0, 1000, 100), 0u);
  // 2000 + 1000 = 3000 columns do not fit in 2048, so the start goes back to 0 and the call still
  // succeeds.
  EXPECT_EQ(std::pair(cam->roixstart, cam->roixsize), std::pair(0u, 2048u));
  // Rows are stricter than columns: 2000 + 49 = 2049 is one row too many, and the call fails
  // instead of falling back.
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 2000, 10, 49), F);
}

TEST_F(Ziz2020_Test, ReAlignmentKeepsTheFrameNumberInEveryMode) {
  struct Case {
    uint32_t mode, width, bits, channels;
  };
  // Zero channels in the last case marks a mode the re-alignment does not know; its frame has to
  // come back unchanged.
  for (const Case& c : {Case{0, 4096, 8, 8}, Case{0, 4096, 16, 8}, Case{1, 2048, 16, 4}, Case{2, 2048, 8, 4},
                        Case{5, 2048, 16, 0}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.bits << " bits");
    const uint32_t pixel = c.bits / 8;
    Bytes sent(size_t{c.width} * pixel * 3);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = Sim::SimHvxCamera::stream_byte(3, static_cast<uint32_t>(i));
    // The re-alignment works in place, so the bytes as sent are kept apart for building the
    // expected frame.
    Bytes frame = sent;
    cam->PixelReAlignment(handle, frame.data(), c.width, 3, c.bits, c.mode);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), Bytes(sent.begin(), sent.begin() + 4));
    // The first four bytes hold the frame number and are not moved. They are copied back over the
    // reordered result, replacing whatever pixels the reordering put there.
    Bytes expected = c.channels ? in_column_order(sent, c.width, pixel, c.channels) : sent;
    std::copy(sent.begin(), sent.begin() + 4, expected.begin());
    EXPECT_EQ(frame, expected);
  }
  // Mode 1 at 16 bits: the pair sent at offset 2 of a row is column 512.
  Bytes row(2048 * 2);
  // Both bytes of pixel k hold k (modulo 256), so a moved pixel can be recognised by its value.
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i / 2);
  cam->PixelReAlignment(handle, row.data(), 2048, 1, 16, 1);
  // Four channels share 2048 columns, 512 each. Pixel 1 is the first of the second channel, so it
  // lands in column 512, which is byte 1024 at two bytes a pixel.
  EXPECT_EQ(row[1024], 1);
  EXPECT_EQ(row[1025], 1);
  // The logged number is the row's first four bytes, which the fill above made 0 0 1 1.
  EXPECT_TRUE(log.has("HVXCCD|ZIZ2020.CPP|GetLiveFrame|Frame Number  0 0 1 1"));
}

TEST_F(Ziz2020_Test, ASingleFrameIsTheReAlignedDdrFrame) {
  struct Case {
    const char* name;
    uint32_t mode, width, channels, bits;
  };
  for (const Case& c : {Case{"STD MODE LGC, 16 bits", 1, 2048, 4, 16}, Case{"HDR MODE, 8 bits", 0, 4096, 8, 8}}) {
    SCOPED_TRACE(c.name);
    cam->streammode = 0;
    cam->version = 1;
    ASSERT_EQ(cam->SetHVXCCDReadMode(handle, c.mode), 0u);
    ASSERT_EQ(cam->SetChipBitsMode(handle, c.bits), 0u);
    ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, c.width, 16), 0u);
    // Both cases come to 65536 bytes: 2048 x 16 x 2 and 4096 x 16 x 1.
    const uint32_t pixel = c.bits / 8, bytes = c.width * 16 * pixel;
    // The simulated DDR memory is given its frame before the exposure starts, so GetSingleFrame
    // finds a whole frame to read.
    ddr_holds(camera, bytes);
    ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
    EXPECT_EQ(commands(camera).back(), command({0xA6, 0}));
    // The 16 extra bytes are a guard: they must still be 0x5A afterwards, or the call wrote past
    // the end of the image.
    Bytes frame(bytes + 16, 0x5A);
    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
    EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({c.width, 16, c.bits, 1}));
    const Bytes sent = hvx_sensor_test::ddr_frame(camera, bytes);
    Bytes expected = in_column_order(sent, c.width, pixel, c.channels);
    std::copy(sent.begin(), sent.begin() + 4, expected.begin());
    // The swap comes after the frame number is put back, so at 16 bits the number's bytes are
    // swapped along with the pixels.
    if (pixel == 2) expected = swapped(expected);
    const Bytes image(frame.begin(), frame.end() - 16);
    EXPECT_EQ(image, expected);
    EXPECT_EQ(Bytes(frame.end() - 16, frame.end()), Bytes(16, 0x5A));
    if (pixel == 2) {
      EXPECT_EQ(through_pgm_file(image, w, h, "ziz2020_single_frame.pgm"), expected);
    }
    // Drops this case's DDR frame so that the next case starts from its own.
    ddr_forget(camera);
  }
}

TEST_F(Ziz2020_Test, StatusRecordsVersionsAndTheDdrLevel) {
  // Six values of four bytes, high byte first: 12 34 56 78 reads as 0x12345678. The last one has
  // its top bit set to show that it stays unsigned.
  status_block(camera, 14, {0, 0, 0, 1, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0xFF, 0, 0, 6});
  // The flag comes from byte 32, apart from the 24 bytes of values.
  camera.sensor_blocks[14][32] = 9;
  uint32_t v[6] = {};
  uint8_t flag = 0;
  EXPECT_EQ(cam->GetPreciseExposureInfo(handle, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &flag), 0u);
  EXPECT_EQ(std::vector<uint32_t>(v, v + 6), std::vector<uint32_t>({1, 0x12345678, 3, 4, 5, 0xFF000006}));
  EXPECT_EQ(flag, 9);

  for (uint8_t i = 0; i < 4; ++i) camera.fpga[200 + i] = static_cast<uint8_t>(0x20 + i);
  for (uint8_t which : {uint8_t{0}, uint8_t{1}}) {
    uint8_t version[4] = {};
    camera.clear_log();
    EXPECT_EQ(cam->GetFPGAVersion(handle, which, version), 0u);
    EXPECT_EQ(std::vector<uint8_t>(version, version + 4), std::vector<uint8_t>({0x20, 0x21, 0x22, 0x23}));
    const auto reads = camera.requests_of(0xBC);
    ASSERT_EQ(reads.size(), 4u);
    // Both rounds read the same four register values, so only the request value shows which FPGA
    // was asked.
    for (const auto& r : reads) EXPECT_EQ(r.setup.value, which) << "the FPGA read";
  }
  cam->streammode = 1;
  camera.register4 = {0x01, 0x02, 0x03, 0};
  // The level is made of the first three bytes, high byte first: 01 02 03 is 66051. The fourth
  // byte is not part of it.
  EXPECT_EQ(cam->GetDDRBufferValue(handle), double{0x010203});
  cam->ddronoff = 1;
  EXPECT_EQ(cam->GetDDR(handle), 1u);
  EXPECT_EQ(cam->EnableImageOSD(handle, 7), 0u);
  EXPECT_EQ(cam->imageOSD, 7);
}

}  // namespace
