// The 4096 x 4118 camera over the simulated camera: its tables, the set-up by stream mode and
// hardware version, the low-level commands of its setters, the row window, the trigger and
// burst register programs, the channel re-alignment with and without a GPS header, single
// frames out of the DDR memory (written as an image and checked), and the live set-up that
// follows a change of depth.

#include <array>
#include <cstring>

#include "Hvx_Ddr_Exposures.h"
#include "Hvx_Sensor_Test.h"
#include "Hvx_Window_Camera_Test.h"
#include "sdk/hvxccd/src/RIV4040.h"

namespace {

using namespace hvx_window_test;
using hvx_sensor_test::ddr_forget;
using hvx_sensor_test::ddr_holds;
using hvx_sensor_test::Sized;

// The error answer: all 32 bits set, the unsigned form of -1. Success is 0, so a test that expects
// F tells a refusal from every other value, including the byte counts some calls return.
constexpr uint32_t F = 0xFFFFFFFF;
// Pixels in one full sensor row. The frame sizes below are built from it whatever width the image
// has, since the camera sends whole rows and the columns are cropped afterwards.
constexpr uint32_t kW = 4096;

// Fixture for one camera object joined to the simulated camera. The idle waits are shortened in
// the constructor, before any set-up. Tests read back what the camera was sent through commands(),
// fpga_writes() and control_requests(), and mostly clear its log first so that only the calls
// under test are counted.
class Riv4040_Test : public Hvx_Family_Test<Sized<RIV4040>> {
 protected:
  Riv4040_Test() : Hvx_Family_Test(0x4041) { short_idle_waits(); }
  void SetUp() override {
    Hvx_Family_Test::SetUp();
    cam->camtype = 4056;
    // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on
    // without its image buffers.
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  }
  // Version 1 (the camera reads the rows asked for) and a window of `rows` rows at `bits`.
  void window(uint32_t rows, uint32_t bits, uint32_t y = 0) {
    // The version has to be set before SetChipResolution, because the row command is expected at
    // version 1 and not at version 0. The depth comes first too, as the packet size of the new
    // window is worked out from it.
    cam->version = 1;
    cam->cambits = cam->chipoutputbits = bits;
    ASSERT_EQ(cam->SetChipResolution(handle, 0, y, kW, rows), 0u);
  }
  // The inherited InitAsyQCamLive log line: one per set-up of the live engine.
  size_t live_setups() const {
    size_t n = 0;
    // rfind with position 0 can match at the start of the line and nowhere else, so this is a
    // prefix test; the comparison adds 1 or 0 to the count.
    for (const auto& line : log.lines()) n += line.rfind("HVXCCD|CMOSDLL| InitAsyQCamLive|InitAsyQCamLive x = ", 0) == 0;
    return n;
  }
};

TEST_F(Riv4040_Test, ItsGeometryControlsAndRanges) {
  EXPECT_EQ(cam->ccdimagew, 4096u);
  EXPECT_EQ(cam->ccdimageh, 4118u);
  // Both sides come to 0.009 per pixel: 36.864 / 4096 and 37.062 / 4118. Width, height and pixel
  // counts therefore have to change together.
  EXPECT_DOUBLE_EQ(cam->ccdchipw, 36.864);
  EXPECT_DOUBLE_EQ(cam->ccdchiph, 37.062);
  EXPECT_EQ(cam->camoffset, 22);
  EXPECT_EQ(cam->debayerformat, 4u);
  EXPECT_EQ(cam->usbep, 0x81);
  // For IsChipHasFunction 0 means the control is there and F that it is not, the reverse of a
  // boolean. The id is printed on failure because the loop hides which one was asked.
  for (int id : {0, 1, 5, 6, 7, 8, 9, 10, 14, 15, 16, 18, 21, 22, 23, 24, 26, 34, 35, 36, 42, 48, 57, 58, 60, 62, 63,
                 68, 70, 71, 72})
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0u) << id;
  for (int id : {2, 3, 4, 11, 12, 13, 17, 19, 20, 25, 37, 41, 59, 61, 64, 69, 73})
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), F) << id;
  struct Range {
    int id;
    double min, max, step;
  };
  // Ids 3 and 12 have a range here although IsChipHasFunction refuses them above: the two tables
  // are answered separately, and a range is no sign that the control is offered.
  for (const Range& r : {Range{0, -1, 1, 0.1}, {3, 1, 4000, 1}, {5, 0, 2, 0.1}, {6, 0, 279, 1}, {7, 0, 67, 1},
                         {8, 1, 3600000000.0, 1}, {9, 0, 4, 1}, {10, 8, 16, 8}, {12, 0, 60, 1}, {18, -50, 50, 0.5},
                         {16, 0, 255, 1}, {70, 0, 1, 1}}) {
    // -7 is none of the values in the table, so an output left unwritten cannot pass for a right
    // answer.
    double lo = -7, hi = -7, st = -7;
    ASSERT_EQ(cam->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &lo, &hi, &st), 0u) << r.id;
    EXPECT_EQ(std::vector<double>({lo, hi, st}), std::vector<double>({r.min, r.max, r.step})) << r.id;
  }
  double lo = -7;
  // One variable serves as all three outputs. That it still holds -7 afterwards shows that a
  // refused id writes to none of them.
  EXPECT_EQ(cam->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(11), &lo, &lo, &lo), F);
  EXPECT_EQ(lo, -7);
}

TEST_F(Riv4040_Test, InitialisationFollowsTheStreamModeAndTheVersion) {
  struct Case {
    const char* name;
    // version_byte is what the camera reports in status block 6, version what the object makes of
    // it: 2 becomes 0, and 1 stays 1.
    uint8_t stream, version_byte;
    // commands_a0 is the number of 0xA0 commands expected, two for single frames and one for live.
    // It also sets the least time the set-up may take, at 200 ms each.
    uint32_t speed, bits, skip, commands_a0, version;
  };
  for (const Case& c : {Case{"single frames", 0, 2, 1, 16, 0, 2, 0}, Case{"live", 1, 1, 2, 8, 1, 1, 1}}) {
    SCOPED_TRACE(c.name);
    // The three answers must be in place before InitChipRegs, which reads them: block 2 for the
    // humidity sensor, block 7 for the pressure sensor and block 6 for the version.
    status_block(camera, 2, {1});
    status_block(camera, 7, {0});
    status_block(camera, 6, {c.version_byte});
    cam->streammode = c.stream;
    cam->lastx = cam->lastxsize = 1;  // not the whole sensor: the region is programmed
    camera.clear_log();
    const uint64_t start = clock.now_ms();
    ASSERT_EQ(cam->InitChipRegs(handle), 0u);
    EXPECT_GE(clock.now_ms() - start, 200u * c.commands_a0);
    EXPECT_EQ(cam->usbspeed, c.speed);
    EXPECT_EQ(cam->cambits, c.bits);
    EXPECT_EQ(cam->chipoutputbits, c.bits);
    EXPECT_EQ(cam->updateskipframes, c.skip);
    EXPECT_EQ(cam->version, static_cast<int32_t>(c.version)) << "only an answer of exactly 1 counts";
    EXPECT_EQ(cam->hasHumiditySensor, 1);
    EXPECT_EQ(cam->hasPressureSensor_base, 0);
    // The byte after 0xA0 is 1 for single frames and 0 for live, the reverse of streammode. In the
    // live case the row command follows, with 0x10 0x16 = 0x1016 = 4118 rows, high byte first,
    // from row 0.
    std::vector<Bytes> expected(c.commands_a0, command({0xA0, static_cast<uint8_t>(c.stream == 0 ? 1 : 0)}));
    // Version 1: the camera is told the rows of the whole sensor.
    if (c.version == 1) expected.push_back(command({0xA2, 0, 0, 0, 0, 0, 0x10, 0x16, 0, 0}));
    EXPECT_EQ(commands(camera), expected);
    // The chip output is the whole sensor in both cases, even at version 0, where no row command
    // is sent.
    EXPECT_EQ(cam->chipoutputsizex, 4096u);
    EXPECT_EQ(cam->chipoutputsizey, 4118u);
    double humidity = -1, pressure = -1;
    // The two bytes form one big-endian number in hundredths: 0x1234 = 4660, so the humidity reads
    // 46.60.
    status_block(camera, 1, {0x12, 0x34});
    EXPECT_EQ(cam->GetHumidity(handle, &humidity), 0u);
    EXPECT_DOUBLE_EQ(humidity, 0x1234 / 100.0);
    EXPECT_EQ(cam->GetPressure(handle, &pressure), F) << "no pressure sensor";
    // The refusal overwrites the -1 with 0, so a caller that ignores the return value sees zero
    // and not its own old value.
    EXPECT_EQ(pressure, 0);
  }
}

TEST_F(Riv4040_Test, SettersSendTheirLowLevelCommands) {
  struct Gain {
    double gain;
    uint8_t analog, digital;
  };
  // Up to 32 the gain is all analog and the digital part rests at 8. Above that analog stays at 32
  // and each further step adds one to digital: 33 gives 9, and 279 gives 8 + 247 = 255, the most
  // one byte holds. A request of 500 is sent as 279 would be.
  for (const Gain& g : {Gain{0, 0, 8}, Gain{32, 32, 8}, Gain{33, 32, 9}, Gain{279, 32, 255}, Gain{500, 32, 255}}) {
    camera.clear_log();
    EXPECT_EQ(cam->SetChipGain(handle, g.gain), 0u);
    EXPECT_EQ(commands(camera), std::vector<Bytes>({command({0xA4, 0, g.analog, 0, g.digital})})) << g.gain;
  }
  EXPECT_TRUE(log.has("HVXCCD| RIV4040.CPP |SetChipGain|SetChipGain SetGain=279.000000 Analog Gain=32  Digital Gain=255"));
  // From here the log is left to fill up until the comparison below, which checks six commands
  // from six calls in the order they were made.
  camera.clear_log();
  cam->streammode = 0;
  // In single-frame mode the speed asked for is replaced by 0, and that 0 is still sent. In live
  // mode the same request goes through as 3.
  EXPECT_EQ(cam->SetChipSpeed(handle, 3), 0u);
  EXPECT_EQ(cam->usbspeed, 0u);
  cam->streammode = 1;
  EXPECT_EQ(cam->SetChipSpeed(handle, 3), 0u);
  EXPECT_EQ(cam->usbspeed, 3u);
  // The fraction is cut off, not rounded: 300.7 is sent as 300 = 0x012C, high byte first.
  EXPECT_EQ(cam->SetChipOffset(handle, 300.7), 0u);
  // 4000000000 is 0xEE6B2800, above the signed limit of 2147483647. A conversion through a signed
  // 32-bit integer on the way to the four bytes would spoil it.
  EXPECT_EQ(cam->SetChipExposeTime(handle, 4000000000.0), 0u);
  // The argument works as a switch and not as a number: 1.0 sends 1, while 2.0 sends 0.
  EXPECT_EQ(cam->SetDDR(handle, 1.0), 0u);
  EXPECT_EQ(cam->SetDDR(handle, 2.0), 0u);
  EXPECT_EQ(commands(camera), std::vector<Bytes>({command({0xA1, 0}), command({0xA1, 3}), command({0xA8, 0x01, 0x2C}),
                                                  command({0xA3, 0xEE, 0x6B, 0x28, 0x00}), command({0xA9, 1}),
                                                  command({0xA9, 0})}));
  EXPECT_EQ(cam->camtime, 4000000000.0) << "beyond a signed 32-bit count, sent whole";
}

TEST_F(Riv4040_Test, TheRowWindowIsProgrammedOnceAndAgainAfterAStop) {
  cam->version = 1;
  cam->cambits = 16;
  camera.clear_log();
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 100, 4096, 200), 0u);
  EXPECT_EQ(cam->chipoutputsizex, 4096u);
  EXPECT_EQ(cam->chipoutputsizey, 200u);
  // The camera itself begins at row 100, so the rows received are already the wanted ones and the
  // crop in software must start at 0. Keeping 100 here would skip the rows twice.
  EXPECT_EQ(cam->roiystart, 0u);
  EXPECT_EQ(cam->psize, 4096u * 200 * 2) << "the packet of the new window";
  // Bytes 6 and 7 hold the row count and bytes 8 and 9 the first row, each high byte first. The
  // columns are not part of the command.
  const Bytes rows_200_from_100 = command({0xA2, 0, 0, 0, 0, 0, 0, 200, 0, 100});
  EXPECT_EQ(commands(camera), std::vector<Bytes>({rows_200_from_100}));
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 100, 4096, 200), 0u);
  EXPECT_EQ(commands(camera).size(), 1u) << "the same window again sends nothing";
  // Stopping live makes the object forget the window it last programmed; without that, the request
  // below would count as a repeat and send nothing.
  EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 100, 4096, 200), 0u);
  EXPECT_EQ(commands(camera), std::vector<Bytes>({rows_200_from_100, rows_200_from_100}));

  // At 2 x 2 the same request is another readout: the rows at the bin, the start at the bin.
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  // The region is given in binned pixels and scaled to sensor rows: 200 x 2 = 400 = 0x0190 rows
  // from 100 x 2 = 200. Columns scale alike, 2048 to 4096.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 100, 2048, 200), 0u);
  EXPECT_EQ(commands(camera).back(), command({0xA2, 0, 0, 0, 0, 0, 0x01, 0x90, 0, 200}));
  EXPECT_EQ(std::pair(cam->roixsize, cam->roiysize), std::pair(4096u, 400u));
  // Rows go to the camera as 200 from 20, while the column start 10 x 2 = 20 is kept in roixstart
  // for the crop, as the camera still sends full rows.
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 10, 1000, 100), 0u);
  EXPECT_EQ(cam->roixstart, 20u);
  EXPECT_EQ(commands(camera).back(), command({0xA2, 0, 0, 0, 0, 0, 0, 200, 0, 20}));
  // Regions whose binned extent leaves the sensor, however large, change nothing.
  camera.clear_log();
  // The first region misses by one binned pixel: (1000 + 1049) x 2 = 4098 > 4096. The other two
  // would pass a check done in 32 bits, since 1 + 0xFFFFFFFF and 0x80000000 + 0x80000000 both wrap
  // to 0.
  for (const auto& [x, xsize] : {std::pair{1000u, 1049u}, std::pair{1u, 0xFFFFFFFFu}, std::pair{0x80000000u, 0x80000000u}})
    EXPECT_EQ(cam->SetChipResolution(handle, x, 0, xsize, 10), F) << x << " " << xsize;
  EXPECT_TRUE(commands(camera).empty());
  EXPECT_EQ(cam->roixstart, 20u);
}

TEST_F(Riv4040_Test, TriggerProgramsAndBurstRegisters) {
  using W = Fpga_Write;
  // The writes that put burst mode back, in the order the camera must get them. Register 130 comes
  // last and carries the on or off state; the three before it are the same either way.
  const std::vector<W> restore_on{{0xBD, 131, 0}, {0xBD, 132, 0}, {0xBD, 133, 2}, {0xBD, 130, 1}};
  struct Case {
    const char* name;
    uint32_t interface;
    std::vector<W> program;
  };
  // The two inputs differ in what goes to registers 39 and 58 through 0xB9; the 0xBD write to 58
  // and the switch at 142 are shared.
  const Case inputs[] = {{"SMA", 0, {{0xB9, 39, 18}, {0xB9, 58, 4}, {0xBD, 58, 3}, {0xB9, 142, 1}}},
                         {"GPIO", 1, {{0xB9, 39, 2}, {0xB9, 58, 3}, {0xBD, 58, 3}, {0xB9, 142, 1}}}};
  for (const Case& c : inputs) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(cam->SetTrigerInterface(handle, c.interface), 0u);
    // Set to 1 beforehand so that the 0 expected below can come from SetTrigerMode alone and not
    // from an earlier round.
    cam->updateskipframes = 1;
    camera.clear_log();
    EXPECT_EQ(cam->SetTrigerMode(handle, 1), 0u);
    std::vector<W> expected = c.program;
    expected.insert(expected.end(), restore_on.begin(), restore_on.end());
    EXPECT_EQ(fpga_writes(camera), expected);
    EXPECT_EQ(cam->updateskipframes, 0) << "burst mode on: every frame delivered";
  }
  // Off: burst mode as the debug block tells, then the GPS switch off.
  for (uint8_t byte39 : {uint8_t{1}, uint8_t{0}}) {
    // Byte 39 of the debug block is the state to go back to. It is fetched with a single 0xD3
    // request and ends up as the value written to register 130, after the trigger registers have
    // been zeroed.
    camera.debug_block[39] = byte39;
    camera.clear_log();
    EXPECT_EQ(cam->SetTrigerMode(handle, 0), 0u);
    EXPECT_EQ(camera.requests_of(0xD3).size(), 1u);
    EXPECT_EQ(fpga_writes(camera), std::vector<W>({{0xB9, 39, 0}, {0xB9, 58, 0}, {0xBD, 58, 0}, {0xBD, 131, 0},
                                                   {0xBD, 132, 0}, {0xBD, 133, 2}, {0xBD, 130, byte39}, {0xB9, 142, 0}}));
  }
  // Out.
  camera.clear_log();
  // The interface is still the GPIO one from the last round of the loop above. Compared with its
  // input program, register 58 gets 2 instead of 3 in both writes.
  EXPECT_EQ(cam->EnableTrigerOut(handle), 0u);
  EXPECT_EQ(fpga_writes(camera), std::vector<W>({{0xB9, 39, 2}, {0xB9, 58, 2}, {0xBD, 58, 2}, {0xB9, 142, 1}, {0xBD, 131, 0},
                                                 {0xBD, 132, 0}, {0xBD, 133, 2}, {0xBD, 130, 1}}));
  // An unknown interface or mode: -1 and nothing sent.
  EXPECT_EQ(cam->SetTrigerInterface(handle, 2), F);
  // The setter has just refused this value, so the field is written directly to see that the other
  // calls check the interface themselves before they send anything.
  cam->trigerInterface = 2;
  camera.clear_log();
  EXPECT_EQ(cam->SetTrigerMode(handle, 1), F);
  EXPECT_EQ(cam->SetTrigerFunction(handle, 1), F);
  EXPECT_EQ(cam->EnableTrigerOut(handle), F);
  EXPECT_EQ(cam->SetTrigerMode(handle, 2), F);
  EXPECT_TRUE(camera.control_requests().empty());
  uint32_t count = 0;
  char name[16] = {};
  EXPECT_EQ(cam->GetTrigerModeNumber(handle, &count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(cam->GetTrigerModeName(handle, 1, name), 0u);
  EXPECT_STREQ(name, "GPIO Mode");
  // A refused index still fills the buffer, here with a placeholder text, so the caller's string
  // is replaced even though the call fails.
  EXPECT_EQ(cam->GetTrigerModeName(handle, 2, name), F);
  EXPECT_STREQ(name, "NON-EXIST");

  camera.clear_log();
  // The number is spread over registers 41 to 44, highest byte first: 0x01020304 gives 1, 2, 3, 4.
  EXPECT_EQ(cam->SetBurstModePatchNumber(handle, 0x01020304), 0u);
  EXPECT_EQ(cam->SetBurstIDLE(handle), 0u);
  // A first argument of 1 leads to a 0xBD write. With 2 the call is refused, and register 78 is
  // missing from the list below.
  EXPECT_EQ(cam->SetWriteFPGA(handle, 1, 77, 5), 0u);
  EXPECT_EQ(cam->SetWriteFPGA(handle, 2, 78, 6), F);
  EXPECT_EQ(cam->SetGPSOn(handle, 1), 0u);
  EXPECT_EQ(fpga_writes(camera), std::vector<W>({{0xB9, 41, 1}, {0xB9, 42, 2}, {0xB9, 43, 3}, {0xB9, 44, 4},
                                                 {0xBD, 8, 0}, {0xB9, 35, 0}, {0xB9, 35, 1}, {0xBD, 77, 5},
                                                 {0xB9, 142, 1}, {0xB9, 39, 1}, {0xB9, 56, 1}, {0xB9, 35, 1}}));
  EXPECT_EQ(cam->isGPSOn, 1);
  camera.clear_log();
  cam->streammode = 0;
  EXPECT_EQ(cam->GetDDRBufferValue(handle), 0.0);
  EXPECT_TRUE(camera.control_requests().empty()) << "single frames: the level is not asked";
  // Filled with 9 so that the zeros below are seen to be written by the refused call.
  uint8_t version[4] = {9, 9, 9, 9};
  EXPECT_EQ(cam->GetFPGAVersion(handle, 2, version), F);
  EXPECT_EQ(std::vector<uint8_t>(version, version + 4), std::vector<uint8_t>(4, 0));
}

TEST_F(Riv4040_Test, ReAlignmentPutsTheChannelsInColumnOrder) {
  // 8 bits: column k x 512 + j holds the byte sent at 8 x j + k.
  Bytes row(kW);
  // The value is the position modulo 256, which makes single places easy to check by hand. As it
  // repeats every 256 bytes, the whole row is compared as well.
  for (uint32_t i = 0; i < kW; ++i) row[i] = static_cast<uint8_t>(i);
  Bytes frame = row;
  cam->PixelReAlignment(handle, frame.data(), kW, 1, 8, 0);
  EXPECT_EQ(frame[0], 0);
  // Traced by hand: column 1 is k = 0, j = 1, sent at 8 x 1 + 0 = 8; column 512 is k = 1, j = 0,
  // sent at position 1.
  EXPECT_EQ(frame[1], 8);
  EXPECT_EQ(frame[512], 1);
  EXPECT_EQ(frame, in_column_order(row, kW, 1, 8));
  // 16 bits, several rows: each two-byte pixel moves whole.
  Bytes sent(size_t{kW} * 2 * 3);
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = Sim::SimHvxCamera::stream_byte(5, static_cast<uint32_t>(i));
  frame = sent;
  cam->PixelReAlignment(handle, frame.data(), kW, 3, 16, 0);
  EXPECT_EQ(frame, in_column_order(sent, kW, 2, 8));
  // Pixel 512 of the row is pixel 1 as sent, so its two bytes are bytes 2 and 3 of the stream,
  // still in the order they came: re-alignment does not swap them.
  EXPECT_EQ(frame[2 * 512], sent[2]);
  EXPECT_EQ(frame[2 * 512 + 1], sent[3]);
  EXPECT_FALSE(log.has("HVXCCD|RIV4040.CPP|RIV4040PixelReAlignment|GPS|seqNumber:77")) << "GPS off: no header";
}

TEST_F(Riv4040_Test, WithGpsTheHeaderIsDecodedAndKeptAtTheFrameStart) {
  ASSERT_EQ(cam->SetGPSOn(handle, 1), 0u);
  // The exposure asked for, in microseconds. It equals the time between the header's start and
  // end, so no exposure error may be logged.
  cam->camtime = 1500000;
  Bytes sent(size_t{kW} * 2 * 2);
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = Sim::SimHvxCamera::stream_byte(2, static_cast<uint32_t>(i));
  // Start at 100 s, end at 101 s plus 5000000 tenths of a microsecond, which makes 1.5 s. The last
  // value is 500 away from 10000000, and that is what brings up the missing PPS message.
  const Bytes header = gps_header(100, 0, 101, 5000000, 10000500);
  std::copy(header.begin(), header.end(), sent.begin());
  Bytes frame = sent;
  cam->PixelReAlignment(handle, frame.data(), kW, 2, 16, 0);
  // With GPS on, the first 512 bytes are not re-aligned pixels but the bytes sent from the fifth
  // on. From byte 512 the frame is in column order as usual.
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 512), Bytes(sent.begin() + 4, sent.begin() + 516));
  const Bytes ordered = in_column_order(sent, kW, 2, 8);
  EXPECT_EQ(Bytes(frame.begin() + 512, frame.end()), Bytes(ordered.begin() + 512, ordered.end()));
  EXPECT_TRUE(log.has("HVXCCD|RIV4040.CPP|RIV4040PixelReAlignment|GPS|seqNumber:77"));
  EXPECT_TRUE(log.has("HVXCCD|RIV4040.CPP|RIV4040PixelReAlignment|GPS|width:4096"));
  EXPECT_TRUE(log.has("HVXCCD|RIV4040.CPP|RIV4040PixelReAlignment|GPS|start flag sec us:51 100 0"));
  EXPECT_TRUE(log.has("HVXCCD|RIV4040.CPP|RIV4040PixelReAlignment|GPS|exptime:1500000.000000"));
  EXPECT_TRUE(log.has("HVXCCD|RIV4040.CPP|RIV4040PixelReAlignment|GPS|ERROR : Missing PPS Signal"));
  EXPECT_FALSE(log.has("HVXCCD|RIV4040.CPP|RIV4040PixelReAlignment|GPS|ERROR : NOT LOCKED"));
  EXPECT_FALSE(log.has("HVXCCD|RIV4040.CPP|RIV4040PixelReAlignment|GPS|ERROR : Exposure error exceed 100ms"));
  EXPECT_TRUE(log.has("HVXCCD| RIV4040.CPP |RIV4040PixelReAlignment|Frame Number  10 11 12 13"));

  // An unlocked receiver and an exposure 0.2 s off are logged; the frame is taken all the same.
  log.clear();
  // 101.7 s - 100 s = 1.7 s against the 1.5 s asked for, beyond the 100 ms allowed. The count of
  // exactly 10000000 keeps the PPS message away, so the two errors are seen without the third.
  const Bytes off = gps_header(100, 0, 101, 7000000, 10000000, 0x11);
  // Re-alignment works in place, so the second round starts again from the untouched stream.
  frame = sent;
  std::copy(off.begin(), off.end(), frame.begin());
  cam->PixelReAlignment(handle, frame.data(), kW, 2, 16, 0);
  EXPECT_TRUE(log.has("HVXCCD|RIV4040.CPP|RIV4040PixelReAlignment|GPS|ERROR : NOT LOCKED"));
  EXPECT_TRUE(log.has("HVXCCD|RIV4040.CPP|RIV4040PixelReAlignment|GPS|ERROR : Exposure error exceed 100ms"));
  EXPECT_FALSE(log.has("HVXCCD|RIV4040.CPP|RIV4040PixelReAlignment|GPS|ERROR : Missing PPS Signal"));
}

TEST_F(Riv4040_Test, ASingleFrameIsTheReAlignedDdrFrameInHostOrder) {
  struct Case {
    const char* name;
    bool gps;
    uint32_t x, xsize, bin;
  };
  for (const Case& c : {Case{"whole rows", false, 0, kW, 1}, Case{"GPS header", true, 0, kW, 1},
                        Case{"a region binned 2 x 2", false, 300, 1000, 2}}) {
    SCOPED_TRACE(c.name);
    // The switch stays as the last case left it, hence the explicit 0 for the cases without GPS.
    ASSERT_EQ(cam->SetGPSOn(handle, c.gps ? 1 : 0), 0u);
    cam->streammode = 0;
    // Binning goes before the region, which is scaled by it: 300 and 1000 become columns 600 to
    // 2599 of the sensor.
    ASSERT_EQ(cam->SetChipBinMode(handle, c.bin, c.bin), 0u);
    cam->version = 1;
    cam->cambits = cam->chipoutputbits = 16;
    // The image has 8 or 4 rows, but the chip reads 8 in each case, so the DDR frame has the same
    // 65536 bytes throughout.
    const uint32_t rows = 8 / c.bin;
    ASSERT_EQ(cam->SetChipResolution(handle, c.x, 0, c.xsize, rows), 0u);
    const uint32_t bytes = kW * 8 * 2;
    ddr_holds(camera, bytes, {}, 2048, c.gps ? gps_header(100, 0, 100, 200000, 10000000) : Bytes{});
    EXPECT_EQ(cam->BeginSingleExposure(handle), 0u);
    // Sixteen marker bytes follow the image, so a write past its end shows up.
    std::vector<uint8_t> frame(size_t{c.xsize} * rows * 2 + 16, 0x5A);
    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
    EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({c.xsize, rows, 16, 1}));
    EXPECT_EQ(cam->singleframestate.load(), 5);
    const Bytes sent = hvx_sensor_test::ddr_frame(camera, bytes);
    Bytes chip = in_column_order(sent, kW, 2, 8);
    // The header part is laid over before the byte swap because the camera class swaps it along
    // with the pixels; done afterwards, the first 256 pixels would differ.
    if (c.gps) std::copy(sent.begin() + 4, sent.begin() + 516, chip.begin());
    chip = swapped(chip);
    // The expected image is cut from whole chip rows, so the start column is given in sensor
    // pixels: 300 x 2 = 600.
    const Bytes expected = bin_sums(chip, kW, c.bin, 0, c.x * c.bin, rows, c.xsize);
    const Bytes image(frame.begin(), frame.end() - 16);
    EXPECT_EQ(image, expected);
    EXPECT_EQ(Bytes(frame.end() - 16, frame.end()), Bytes(16, 0x5A)) << "nothing past the image";
    if (!c.gps && c.bin == 1) {
      EXPECT_EQ(through_pgm_file(image, w, h, "riv4040_single_frame.pgm"), expected);
    }
    // Clears the simulated DDR memory so that the next case does not read this frame.
    ddr_forget(camera);
  }
}

TEST_F(Riv4040_Test, AFailedDdrReadGivesNoFrame) {
  cam->streammode = 0;
  window(8, 16);
  // The simulated memory stops instead of handing over the frame. The exposure itself still starts
  // with success, so the failure first shows in GetSingleFrame.
  ddr_holds(camera, kW * 8 * 2, {.stop = true});
  EXPECT_EQ(cam->BeginSingleExposure(handle), 0u);
  std::vector<uint8_t> frame(size_t{kW} * 8 * 2, 0x5A);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), F);
  EXPECT_EQ(frame, Bytes(frame.size(), 0x5A)) << "the caller's buffer stays as it was";
  ddr_forget(camera);
  // A region past the chip output is refused before the camera is asked.
  cam->roiysize = 9;
  camera.clear_log();
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), F);
  EXPECT_TRUE(camera.control_requests().empty());
}

TEST_F(Riv4040_Test, ASwitchTo16BitsSetsTheLiveEngineUpTwiceThenNoMore) {
  cam->streammode = 1;
  window(8, 8);
  // The engine reads a stream: its transfers are not in the request log read below.
  hvx_sensor_test::stream_frames(camera, kW * 8);
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  EXPECT_EQ(cam->liverunning.load(), 1);
  EXPECT_EQ(live_setups(), 1u);
  camera.clear_log();
  // The live engine must follow the new depth because its frames change size. The command carries
  // 1 for 16 bits, while the object goes on with 12 bits per pixel for the live stream.
  EXPECT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  EXPECT_EQ(commands(camera), std::vector<Bytes>({command({0xA7, 1})}));
  EXPECT_EQ(cam->chipoutputbits, 12u) << "16-bit live frames carry 12 bits";
  EXPECT_EQ(live_setups(), 2u);
  cam->UpdateParameters(handle);
  EXPECT_EQ(live_setups(), 3u) << "the depth remembered was the one found: once more";
  cam->UpdateParameters(handle);
  cam->UpdateParameters(handle);
  EXPECT_EQ(live_setups(), 3u);
  // Once the remembered depth equals the 12 bits in use, further UpdateParameters calls find no
  // difference and leave the running engine alone.
  EXPECT_EQ(cam->lastLiveBits, 12u);
  EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
  EXPECT_EQ(cam->liverunning.load(), 0);
  // Single frames: no live set-up.
  cam->streammode = 0;
  cam->UpdateParameters(handle);
  EXPECT_EQ(live_setups(), 3u);
}

TEST_F(Riv4040_Test, ALiveFrameWithItsGpsHeaderStaysWithinTheImage) {
  cam->streammode = 1;
  window(2, 8);
  // Narrowing the image to 100 columns leaves the chip output at full rows, so a frame from the
  // stream is still 4096 x 2 bytes.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 100, 2), 0u);
  ASSERT_EQ(cam->chipoutputsizey, 2u);
  ASSERT_EQ(cam->SetGPSOn(handle, 1), 0u);
  Sim::SimHvxCamera::Stream s;
  s.on = true;
  s.endpoint = Sim::SimHvxCamera::kCoolerIn;
  s.body_bytes = kW * 2;
  s.ending = hvx_sensor_test::kSync;
  const Bytes head = gps_header(100, 0, 100, 200000, 10000500);
  s.head = head;
  s.changes[3].stop = true;
  camera.set_stream(std::move(s));
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  // Waits until two whole frames, 16384 bytes, are queued, so that GetLiveFrame has one to take.
  // The callback answers 0 when the condition holds.
  ASSERT_TRUE(eventually([&] { return cydev[0].frameQueue.GetDataLen() >= 2 * kW * 2 ? 0u : 1u; }));
  // The setters above leave marks of pending changes. They are cleared so that the frame taken
  // next counts as an ordinary one.
  for (auto* flag : {&cam->isexposureupdate, &cam->isgainupdate, &cam->isoffsetupdate, &cam->isresolutionupdate})
    *flag = 0;
  Bytes frame(100 * 2 + 64, 0x5A);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_EQ(cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({100, 2, 8, 1}));
  EXPECT_EQ(Bytes(frame.end() - 64, frame.end()), Bytes(64, 0x5A)) << "nothing past the image";
  // The frame begins with the header, which re-alignment keeps from its fifth byte on at the
  // start.
  const auto expected = [&head](Bytes body) {
    std::copy(head.begin(), head.end(), body.begin());
    return Bytes(body.begin() + 4, body.begin() + 204);
  };
  // Which frame of the stream is at the head of the queue is not fixed, so any frame that matches
  // is accepted; a negative answer means none did.
  EXPECT_GE(frame_of(Bytes(frame.begin(), frame.end() - 64), expected, kW * 2), 0);
  EXPECT_TRUE(log.has("HVXCCD|RIV4040.CPP|RIV4040PixelReAlignment|GPS|ERROR : Missing PPS Signal"));
  EXPECT_TRUE(log.has("HVXCCD|RIV4040.CPP|RIV4040PixelReAlignment|GPS|seqNumber:77"));
}

}  // namespace
