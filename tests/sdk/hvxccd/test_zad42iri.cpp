// The two-gain 4096 x 2048 camera over the simulated camera: its tables and read modes, the
// set-up by read mode and stream mode, the gain mapping of both read modes, bins and regions,
// the sixteen-stripe re-alignment (both depths, with and without GPS), single frames out of
// the DDR memory, and the GPS and burst register programs.

#include <array>
#include <cstring>

#include "Hvx_Ddr_Exposures.h"
#include "Hvx_Sensor_Test.h"
#include "Hvx_Window_Camera_Test.h"
#include "sdk/hvxccd/src/ZAD42IRI.h"

namespace {

using namespace hvx_window_test;
using hvx_sensor_test::ddr_forget;
using hvx_sensor_test::ddr_holds;
using hvx_sensor_test::Sized;

// The value the camera calls return when they refuse or fail; 0 is success.
constexpr uint32_t F = 0xFFFFFFFF;

// Line units of 4096 pixels of `pixel` bytes as sent: pixel j of group k at column
// 256 x ((j + 8) mod 16) + k, written out independently of the camera class.
Bytes placed(const Bytes& sent, uint32_t pixel) {
  Bytes out(sent.size());
  const size_t unit = size_t{4096} * pixel;
  // Works on whole units of 4096 pixels: one row of the 4096 wide mode, or two rows of 2048. Bytes
  // behind the last whole unit would stay zero in the output.
  for (size_t u = 0; u + unit <= sent.size(); u += unit)
    for (uint32_t k = 0; k < 256; ++k)
      for (uint32_t j = 0; j < 16; ++j) {
        // Pixels 8 to 15 of a group go to the first half of the unit and 0 to 7 to the second. In
        // group 0 pixel 8 lands at column 0, 15 at 1792, 0 at 2048 and 7 at 3840.
        const uint32_t p = j >= 8 ? 256 * (j - 8) + k : 2048 + 256 * j + k;
        // A pixel moves as a whole with its bytes in the order they were sent; changing to host
        // order is a separate step.
        for (uint32_t b = 0; b < pixel; ++b) out[u + size_t{p} * pixel + b] = sent[u + (size_t{k} * 16 + j) * pixel + b];
      }
  return out;
}

// Repeatable test bytes: the same seed gives the same bytes, and the cases use different seeds.
Bytes pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = Sim::SimHvxCamera::stream_byte(seed, static_cast<uint32_t>(i));
  return b;
}

// Fixture for the tests below. Its set-up only allocates the buffers and leaves out
// `InitChipRegs`, so a test that needs the chip set up chooses read mode and stream mode first and
// then calls it.
class Zad42iri_Test : public Hvx_Family_Test<Sized<ZAD42IRI>> {
 protected:
  Zad42iri_Test() : Hvx_Family_Test(0x4201) { short_idle_waits(); }
  void SetUp() override {
    Hvx_Family_Test::SetUp();
    cam->camtype = 4058;
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  }
};

TEST_F(Zad42iri_Test, ItsGeometryReadModesControlsAndRanges) {
  EXPECT_EQ(std::pair(cam->ccdimagew, cam->ccdimageh), std::pair(4096u, 2048u));
  // The width of 4096 pixels times 11 / 1000; the height of 2048 gives 22.528 in the same way.
  EXPECT_DOUBLE_EQ(cam->ccdchipw, 45.056);
  EXPECT_DOUBLE_EQ(cam->ccdchiph, 22.528);
  EXPECT_EQ(cam->camoffset, 22);
  EXPECT_EQ(cam->debayerformat, 4u);
  EXPECT_EQ(std::pair(cam->onlySizeX, cam->onlySizeY), std::pair(4096u, 2048u));
  // An object of the class itself, without the test wrapper, as the memory length needs no camera.
  // Colour takes one and a half times the mono length: 18026016 x 1.5 = 27039024.
  ZAD42IRI plain;
  plain.IsColor = 1;
  EXPECT_EQ(plain.GetChipMemoryLength(), 27039024u);
  plain.IsColor = 0;
  EXPECT_EQ(plain.GetChipMemoryLength(), 18026016u);

  uint32_t n = 0, w = 7, h = 7;
  EXPECT_EQ(cam->GetHVXCCDNumberOfReadModes(handle, &n), 0u);
  EXPECT_EQ(n, 2u);
  char name[32] = {};
  EXPECT_EQ(cam->GetHVXCCDReadModeName(handle, 0, name), 0u);
  EXPECT_STREQ(name, "HDR MODE");
  EXPECT_EQ(cam->GetHVXCCDReadModeName(handle, 1, name), 0u);
  EXPECT_STREQ(name, "STD MODE");
  // An unknown mode fails but still writes a name, so the buffer never keeps the one from the call
  // before.
  EXPECT_EQ(cam->GetHVXCCDReadModeName(handle, 5, name), F);
  EXPECT_STREQ(name, "NON-EXIST");
  EXPECT_EQ(cam->GetHVXCCDReadModeResolution(handle, 1, &w, &h), 0u);
  EXPECT_EQ(std::pair(w, h), std::pair(2048u, 2048u));
  EXPECT_EQ(cam->GetHVXCCDReadModeResolution(handle, 2, &w, &h), F);
  // A refused mode sets both sizes to zero and does not leave the 2048 of the call before in them.
  EXPECT_EQ(std::pair(w, h), std::pair(0u, 0u));
  EXPECT_EQ(cam->SetHVXCCDReadMode(handle, 1), 0u);
  EXPECT_EQ(cam->SetHVXCCDReadMode(handle, 2), F);
  uint32_t mode = 9;
  EXPECT_EQ(cam->GetHVXCCDReadMode(handle, &mode), 0u);
  EXPECT_EQ(mode, 1u) << "an unknown mode keeps the current one";

  for (int id : {0, 1, 5, 6, 7, 8, 9, 10, 14, 15, 16, 18, 21, 22, 34, 35, 36, 42, 48, 57, 58, 59, 60, 62, 68, 72})
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0u) << id;
  for (int id : {2, 3, 4, 12, 23, 24, 26, 63, 70, 71})
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), F) << id;
  struct Range {
    int id;
    double min, max, step;
  };
  // Ids 3 and 12 have a range although `IsChipHasFunction` refuses them above.
  for (const Range& r : {Range{0, -1, 1, 0.1}, {3, 8, 255, 1}, {6, 0, 255, 1}, {7, 0, 870, 1},
                         {8, 50, 300000000.0, 100}, {9, 0, 1, 1}, {10, 8, 16, 8}, {12, 0, 60, 1}, {14, -50, 50, 0.5}}) {
    double lo = -7, hi = -7, st = -7;
    ASSERT_EQ(cam->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &lo, &hi, &st), 0u) << r.id;
    EXPECT_EQ(std::vector<double>({lo, hi, st}), std::vector<double>({r.min, r.max, r.step})) << r.id;
  }
  double lo = -7;
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CAM_FEATURE70, &lo, &lo, &lo), F);
  EXPECT_EQ(cam->SetChipUSBTraffic(handle, 10), F);
  EXPECT_EQ(cam->SetWriteCMOS(handle, 0, 1, 2), F);
}

TEST_F(Zad42iri_Test, InitialisationFollowsTheReadModeAndTheStreamMode) {
  struct Case {
    uint32_t mode;
    uint8_t stream, a0;
    uint32_t bits, width;
  };
  // The 0xA0 value joins both modes: 2 for read mode 0, plus 1 for single frames, so the four
  // cases give 3, 2, 1 and 0. The depth depends on the stream mode alone, the width on the read
  // mode alone.
  for (const Case& c : {Case{0, 0, 3, 16, 4096}, Case{0, 1, 2, 8, 4096}, Case{1, 0, 1, 16, 2048}, Case{1, 1, 0, 8, 2048}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " stream " << int{c.stream});
    // The first byte of status block 2 tells the set-up whether there is a humidity sensor. The
    // stream value serves as that flag too, so both answers are covered.
    status_block(camera, 2, {c.stream});
    cam->readmode = c.mode;
    cam->streammode = c.stream;
    // Known values for the gain and offset commands, which the set-up sends out of these fields.
    cam->camgain = 1;
    cam->camoffset = 30;
    cam->ddronoff = 0;
    camera.clear_log();
    ASSERT_EQ(cam->InitChipRegs(handle), 0u);
    EXPECT_EQ(cam->cambits, c.bits);
    EXPECT_EQ(cam->chipoutputbits, c.bits);
    EXPECT_EQ(cam->usbspeed, 0u) << "single frames send speed 0";
    EXPECT_EQ(std::pair(cam->ccdimagew, cam->ccdimageh), std::pair(c.width, 2048u));
    EXPECT_DOUBLE_EQ(cam->ccdchipw, c.width * 11.0 / 1000);
    EXPECT_EQ(cam->onlySizeX, c.width);
    EXPECT_EQ(cam->hasHumiditySensor, c.stream);
    ASSERT_FALSE(fpga_writes(camera).empty());
    EXPECT_EQ(fpga_writes(camera).front(), (Fpga_Write{0xB9, 39, 2}));
    // The two read modes send gain commands of different length for the same gain of 1: three
    // 16-bit values in mode 0; in mode 1 a longer form that repeats the second setting.
    const Bytes gain = c.mode == 0 ? command({0xA4, 0, 2, 0, 16, 0, 2}) : command({0xA4, 0, 1, 0, 8, 0, 0, 0, 8, 0, 0, 0, 8});
    // The order counts as well as the content: stream mode, speed, depth, gain, offset, and last
    // 0xA9 with 1 for single frames and 0 for live.
    EXPECT_EQ(commands(camera),
              std::vector<Bytes>({command({0xA0, c.a0}), command({0xA1, 0}), command({0xA7, static_cast<uint8_t>(c.bits == 16 ? 1 : 0)}), gain,
                                  command({0xA8, 0, 30}), command({0xA9, static_cast<uint8_t>(c.stream == 0 ? 1 : 0)})}));
  }
}

TEST_F(Zad42iri_Test, GainsFollowTheReadMode) {
  struct Case {
    uint32_t mode;
    double gain;
    Bytes sent;
  };
  // In mode 0 the last value is the whole part of the gain plus 1, from 2 up to 7 (6.5 gives 7);
  // from 7 on the middle value takes over, with 17 for 7 and 255 for 250. In mode 1 the first
  // value follows the gain up to 8, and the three equal ones never fall below 8: gain 5 sends 5
  // and 8, gain 20 sends 8 and 20.
  const std::vector<Case> cases = {
      {0, 0, command({0xA4, 0, 1, 0, 16, 0, 2})},   {0, 1.0, command({0xA4, 0, 2, 0, 16, 0, 2})},
      {0, 6.5, command({0xA4, 0, 2, 0, 16, 0, 7})}, {0, 7, command({0xA4, 0, 2, 0, 17, 0, 7})},
      {0, 250, command({0xA4, 0, 2, 0, 255, 0, 7})},
      {1, 5, command({0xA4, 0, 5, 0, 8, 0, 0, 0, 8, 0, 0, 0, 8})},
      {1, 20, command({0xA4, 0, 8, 0, 20, 0, 0, 0, 20, 0, 0, 0, 20})},
  };
  for (const Case& c : cases) {
    cam->readmode = c.mode;
    camera.clear_log();
    EXPECT_EQ(cam->SetChipGain(handle, c.gain), 0u);
    EXPECT_EQ(commands(camera), std::vector<Bytes>({c.sent})) << c.mode << " " << c.gain;
  }
  // Written straight into the field, because `SetHVXCCDReadMode` refuses mode 2. The gain call
  // still succeeds, but it sends nothing.
  cam->readmode = 2;
  camera.clear_log();
  EXPECT_EQ(cam->SetChipGain(handle, 5), 0u);
  EXPECT_TRUE(commands(camera).empty()) << "no gain mapping in another read mode";
  // Offset and exposure drop no live frame on this camera.
  cam->isgainupdate = cam->isoffsetupdate = cam->isexposureupdate = 0;
  EXPECT_EQ(cam->SetChipOffset(handle, 300.7), 0u);
  EXPECT_EQ(cam->SetChipExposeTime(handle, 70000.9), 0u);
  // Fractions are cut off and the high byte goes first: 300.7 is sent as 300 = 0x012C, 70000.9 as
  // 70000 = 0x00011170.
  EXPECT_EQ(commands(camera), std::vector<Bytes>({command({0xA8, 0x01, 0x2C}), command({0xA3, 0, 1, 0x11, 0x70})}));
  EXPECT_EQ(cam->isoffsetupdate + cam->isexposureupdate + cam->isgainupdate, 0);
  EXPECT_EQ(cam->SetChipBitsMode(handle, 12), 0u);
  EXPECT_EQ(cam->cambits, 8u) << "a depth other than 16 is 8";
}

TEST_F(Zad42iri_Test, BinsAndRegionsFollowTheReadMode) {
  cam->readmode = 1;
  EXPECT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  // Half of 2048 in both directions, as mode 1 is 2048 wide; in mode 0 the width would be halved
  // from 4096.
  EXPECT_EQ(std::pair(cam->onlySizeX, cam->onlySizeY), std::pair(1024u, 1024u));
  // The call succeeds for an unsupported pair and falls back to 1 x 1 without an error.
  EXPECT_EQ(cam->SetChipBinMode(handle, 3, 3), 0u);
  EXPECT_EQ(cam->camxbin, 1u) << "another pair is 1x1";
  cam->readmode = 0;
  cam->cambits = 16;
  ASSERT_EQ(cam->SetChipResolution(handle, 100, 10, 1000, 500), 0u);
  // The chip always puts out the whole frame; the region asked for is only remembered in the roi
  // fields and does not make `psize` smaller.
  EXPECT_EQ(std::pair(cam->chipoutputsizex, cam->chipoutputsizey), std::pair(4096u, 2048u));
  EXPECT_EQ(std::pair(cam->roixstart, cam->roiystart), std::pair(100u, 10u));
  EXPECT_EQ(cam->psize, 4096u * 2048 * 2);
  // Cleared by hand so that the next call shows whether it takes the region for a new one.
  cam->isresolutionupdate = 0;
  ASSERT_EQ(cam->SetChipResolution(handle, 100, 10, 1000, 500), 0u);
  EXPECT_EQ(cam->isresolutionupdate, 0) << "the same region again";
  cam->streammode = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 100, 10, 1000, 500), 0u);
  EXPECT_EQ(cam->isresolutionupdate, 1) << "the same region in the other stream mode is new";
  cam->readmode = 1;
  // The region is compared together with the read mode and the stream mode. Without the read mode
  // the output width would stay at 4096 here.
  ASSERT_EQ(cam->SetChipResolution(handle, 100, 10, 1000, 500), 0u);
  EXPECT_EQ(cam->chipoutputsizex, 2048u) << "the same region in the other read mode is read 2048 wide";
  // 4000 + 97 = 4097 is one column too many even for the 4096 wide mode.
  EXPECT_EQ(cam->SetChipResolution(handle, 4000, 0, 97, 10), F);
  // In 32 bits 1 + 0xFFFFFFFF wraps round to 0, which would pass a plain check against the width.
  EXPECT_EQ(cam->SetChipResolution(handle, 1, 0, 0xFFFFFFFF, 10), F);
}

TEST_F(Zad42iri_Test, ReAlignmentSpreadsEachGroupOverSixteenStripes) {
  // HDR, 8 bits: the first group 0..15.
  Bytes row(4096);
  // Each pixel holds its own position in its group, so the value found at a column names the
  // position that was moved there.
  for (uint32_t i = 0; i < 4096; ++i) row[i] = static_cast<uint8_t>(i % 16);
  Bytes frame = row;
  cam->PixelReAlignment(handle, frame.data(), 4096, 1, 8, 0);
  EXPECT_EQ(frame[0], 8);
  EXPECT_EQ(frame[256], 9);
  EXPECT_EQ(frame[1792], 15);
  EXPECT_EQ(frame[2048], 0);
  EXPECT_EQ(frame[3840], 7);
  struct Case {
    uint32_t mode, width, height, bits;
  };
  // Each frame holds whole units of 4096 pixels: three rows in mode 0, two pairs of rows in mode
  // 1.
  for (const Case& c : {Case{0, 4096, 3, 8}, Case{0, 4096, 3, 16}, Case{1, 2048, 4, 8}, Case{1, 2048, 4, 16}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " bits " << c.bits);
    const uint32_t pixel = c.bits / 8;
    const Bytes sent = pattern(size_t{c.width} * c.height * pixel, c.mode + c.bits);
    frame = sent;
    cam->PixelReAlignment(handle, frame.data(), c.width, c.height, c.bits, c.mode);
    EXPECT_EQ(frame, placed(sent, pixel));
    if (c.mode == 1) {
      // A row pair: bytes 8..15 of the first group start the first row's stripes, 0..7 the second's.
      EXPECT_EQ(frame[256 * pixel], sent[9 * pixel]);
      // Column 256 of the second row is pixel 2048 + 256 of the unit, where position 1 of the
      // first group belongs.
      EXPECT_EQ(frame[size_t{2048 + 256} * pixel], sent[1 * pixel]);
    }
  }
  const Bytes sent = pattern(4096, 3);
  frame = sent;
  cam->PixelReAlignment(handle, frame.data(), 4096, 1, 8, 2);
  EXPECT_EQ(frame, sent) << "another read mode is left as sent";
  frame = sent;
  // Mode 0 with a width of 2048 does not fit, so the frame is left alone although its two rows
  // would fill a unit.
  cam->PixelReAlignment(handle, frame.data(), 2048, 2, 8, 0);
  EXPECT_EQ(frame, sent) << "an HDR mode frame is 4096 wide";

  // GPS on: the record (bytes 4..515 as sent) starts the frame.
  ASSERT_EQ(cam->SetGPSOn(handle, 1), 0u);
  for (uint32_t bits : {8u, 16u}) {
    const Bytes raw = pattern(size_t{4096} * 2 * bits / 8, bits);
    frame = raw;
    cam->PixelReAlignment(handle, frame.data(), 4096, 2, bits, 0);
    // The record has to be taken from the bytes as sent, since the re-alignment scatters them. It
    // is 512 bytes long at both depths and so covers 512 pixels at 8 bits but 256 at 16.
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 512), Bytes(raw.begin() + 4, raw.begin() + 516)) << bits;
    const Bytes ordered = placed(raw, bits / 8);
    // Behind the record the frame is the usual re-aligned one; the pixels under the record are
    // lost.
    EXPECT_EQ(Bytes(frame.begin() + 512, frame.end()), Bytes(ordered.begin() + 512, ordered.end())) << bits;
  }
}

TEST_F(Zad42iri_Test, ASingleFrameIsTheReAlignedDdrFrameInHostOrder) {
  cam->readmode = 1;
  cam->streammode = 0;
  status_block(camera, 2, {0});
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 2048, 8), 0u);
  // A frame of the whole chip output would not fit the test's buffers: the first rows.
  cam->chipoutputsizey = 8;
  const uint32_t bytes = 2048 * 8 * 2;
  // The reader takes 30 packets past the level it reads last: the camera has begun the next
  // frames by then.
  hvx_sensor_test::ddr_holds_started_units(camera, bytes);
  {
    Sim::SimHvxCamera::Stream s;
    s.on = true;
    s.endpoint = Sim::SimHvxCamera::kCoolerIn;
    s.body_bytes = bytes;
    s.ending = hvx_sensor_test::kSync;
    // Frames 0 to 11 are sent before the stream ends, so the reader still finds data when it reads
    // on past the level.
    s.changes[12].stop = true;
    camera.set_stream(std::move(s));
  }
  camera.clear_log();
  EXPECT_EQ(cam->BeginSingleExposure(handle), 0u);
  // Register 142 opens the stream and the command 0xA6 starts the exposure.
  EXPECT_EQ(fpga_writes(camera), std::vector<Fpga_Write>({{0xB9, 142, 1}}));
  EXPECT_EQ(commands(camera), std::vector<Bytes>({command({0xA6})}));
  // Sixteen extra bytes with a known value show any write past the image.
  Bytes frame(size_t{bytes} + 16, 0x5A);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({2048, 8, 16, 1}));
  const Bytes sent = hvx_sensor_test::ddr_frame(camera, bytes);
  // The pixels are placed first and then their two bytes are swapped into host order. The 8 rows
  // of 2048 make four units.
  const Bytes expected = swapped(placed(sent, 2));
  EXPECT_EQ(Bytes(frame.begin(), frame.end() - 16), expected);
  EXPECT_EQ(Bytes(frame.end() - 16, frame.end()), Bytes(16, 0x5A)) << "nothing past the image";
  EXPECT_EQ(cam->singleframestate.load(), 5);
  ddr_forget(camera);
  // A stopped read delivers nothing.
  ddr_holds(camera, bytes, {.stop = true});
  EXPECT_EQ(cam->BeginSingleExposure(handle), 0u);
  Bytes untouched(frame.size(), 0x5A);
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, untouched.data()), F);
  // Not even the guard value at the front has changed: a stopped read writes nothing to the
  // caller's buffer.
  EXPECT_EQ(untouched, Bytes(frame.size(), 0x5A));
  ddr_forget(camera);
}

TEST_F(Zad42iri_Test, GpsBurstAndLiveRegisterPrograms) {
  camera.clear_log();
  EXPECT_EQ(cam->SetGPSOn(handle, 1), 0u);
  // Any value but 1 switches GPS off: registers 142, 56 and 35 go back to 0, while 39 is written
  // as 1 both times.
  EXPECT_EQ(cam->SetGPSOn(handle, 2), 0u);
  EXPECT_EQ(cam->isGPSOn, 0) << "only 1 is on";
  EXPECT_EQ(cam->writeFPGA1(handle, 5), 0u);
  EXPECT_EQ(cam->BurstModeEnd(handle, 0x1234), 0u);
  EXPECT_EQ(cam->EnableBurstCountFun(handle, 3), 0u);
  EXPECT_EQ(cam->EnableBurstMode(handle, 1), 0u);
  EXPECT_EQ(cam->updateskipframes, 0);
  // The number is spread over registers 41 to 44, high byte first: 0x01020304 gives 1, 2, 3, 4.
  EXPECT_EQ(cam->SetBurstModePatchNumber(handle, 0x01020304), 0u);
  EXPECT_EQ(fpga_writes(camera),
            std::vector<Fpga_Write>({{0xB9, 142, 1}, {0xB9, 39, 1}, {0xB9, 56, 1}, {0xB9, 35, 1},
                                     {0xB9, 142, 0}, {0xB9, 39, 1}, {0xB9, 56, 0}, {0xB9, 35, 0},
                                     {0xBD, 131, 5}, {0xBD, 132, 0x12}, {0xBD, 133, 0x34}, {0xB9, 141, 1},
                                     {0xBD, 130, 1}, {0xB9, 41, 1}, {0xB9, 42, 2}, {0xB9, 43, 3}, {0xB9, 44, 4}}));
  // Exposure information and humidity from the status blocks.
  status_block(camera, 14, {0, 0, 1, 0});
  // Byte 32 of block 14 is the flag. The first output comes from bytes 0 to 3, high byte first: 0,
  // 0, 1, 0 is 256.
  camera.sensor_blocks[14][32] = 9;
  uint32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  uint8_t flag = 0;
  EXPECT_EQ(cam->GetPreciseExposureInfo(handle, &a, &b, &c, &d, &e, &f, &flag), 0u);
  EXPECT_EQ(std::pair(a, flag), std::pair(256u, uint8_t{9}));
  double humidity = -1, pressure = -1;
  // Needs `InitChipRegs` not to have run yet in this test, since that call is what sets the sensor
  // flag.
  EXPECT_EQ(cam->GetHumidity(handle, &humidity), F) << "no sensor before the set-up found one";
  status_block(camera, 2, {1});
  status_block(camera, 1, {0x12, 0x34});
  // Reads the sensor flag from block 2, so the block has to be filled before this call.
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(cam->GetHumidity(handle, &humidity), 0u);
  // Two bytes, high byte first, in hundredths: 0x1234 is 4660 and gives 46.6.
  EXPECT_DOUBLE_EQ(humidity, 0x1234 / 100.0);
  EXPECT_EQ(cam->GetPressure(handle, &pressure), F);
  // The refused call still overwrites the -1 with 0.
  EXPECT_EQ(pressure, 0);

  // Live: register 142 opens and closes the stream; a stop clears the remembered region.
  cam->streammode = 1;
  // Sets 8 bits for live mode, so a frame of 4096 x 8 pixels takes 4096 x 8 bytes, the size
  // streamed below.
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  // Cut down to 8 rows after the set-up to keep the streamed frames small.
  cam->chipoutputsizey = 8;
  hvx_sensor_test::stream_frames(camera, 4096 * 8);
  camera.clear_log();
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  EXPECT_EQ(fpga_writes(camera).back(), (Fpga_Write{0xB9, 142, 1}));
  EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
  EXPECT_EQ(fpga_writes(camera).back(), (Fpga_Write{0xB9, 142, 0}));
  EXPECT_EQ(cam->liverunning.load(), 0);
  // With the region forgotten, the next `SetChipResolution` counts as new even for the same
  // numbers.
  EXPECT_EQ(cam->lastxsize, 0u);
}

}  // namespace
