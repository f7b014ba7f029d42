// The 14304 x 10748 camera over the simulated camera: its tables, the set-up by stream mode,
// the low-level commands of its setters, the software window, the exposure program, and
// single frames out of the DDR memory (the head restart, the head search, failed and stopped
// reads) through the frame step; the live set-up.

#include <cstring>
#include <functional>
#include <vector>

#include "Hvx_Ddr_Exposures.h"
#include "Hvx_Sensor_Test.h"
#include "Hvx_Window_Camera_Test.h"
#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"

namespace {

using namespace hvx_window_test;
using hvx_sensor_test::kSync;
using hvx_sensor_test::Sized;

// The value the camera calls return when they refuse or fail; 0 is success. The same value answers
// `IsChipHasFunction` for a control that is not there.
constexpr uint32_t F = 0xFFFFFFFF;

// The last four bytes of the first 16 KiB packet that begins at or after `x`.
uint64_t end_of_packet_from(uint64_t x) { return ((x + 16383) / 16384 + 1) * 16384 - 4; }

// Fixture for the tests below: each starts with a fresh set-up in single frame mode at 16 bits.
// The DDR tests then go through `window`, `ddr`, `BeginSingleExposure` and `GetSingleFrame`, in
// that order.
class Vor411_Test : public Hvx_Family_Test<Sized<VOR411>> {
 protected:
  Vor411_Test() : Hvx_Family_Test(0x4060) {}
  // `InitChipRegs` picks the depth from the stream mode, so `streammode` has to be set before it.
  // The commands it sends stay in the log, which is why tests call `clear_log` before they count
  // commands.
  void SetUp() override {
    Hvx_Family_Test::SetUp();
    cam->camtype = 4060;
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
    cam->streammode = 0;
    ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  }

  // The camera's DDR memory as a stream of frames of `body` bytes closed by the frame head
  // (`ending`), from which the reader is to take `packets` 16 KiB packets and then what is
  // left in 2 KiB packets, `total` bytes in all. The level counts 4-byte units; once the read
  // has begun it tells what is left, in whole 2 KiB packets.
  void ddr(uint32_t body, std::vector<uint8_t> ending, uint32_t packets, uint64_t total,
           std::vector<uint8_t> head = {}, uint64_t stop_frame = 2) {
    Sim::SimHvxCamera::Stream s;
    s.on = true;
    s.endpoint = Sim::SimHvxCamera::kCoolerIn;
    s.body_bytes = body;
    s.ending = std::move(ending);
    s.head = std::move(head);
    // The stream ends at this frame index. The default 2 leaves frames 0 and 1: an older frame
    // whose closing head starts the wanted one, and the wanted frame itself.
    s.changes[stop_frame].stop = true;
    camera.set_stream(std::move(s));
    // The reader takes (level x 4 / 16384 - 1) x 10748 / 10766 packets.
    const uint64_t blocks = (uint64_t{packets} * 10766 + 10747) / 10748;
    // The reader's formula is run backwards, rounding up, with one more packet of 4096 units for
    // the one it subtracts. For 7 packets: blocks = 86109 / 10748 = 8 and the level is 9 x 4096 =
    // 36864; the reader gets (9 - 1) x 10748 / 10766 = 7 again.
    const uint32_t first = static_cast<uint32_t>((blocks + 1) * 4096);
    // The hook runs long after this helper has returned, so `first` and `total` are captured by
    // value.
    camera.fill_level = [this, first, total]() -> uint32_t {
      const uint64_t sent = camera.stream_bytes_sent();
      if (sent == 0) return first;
      const uint64_t left = total > sent ? total - sent : 0;
      // Rounded up to whole 2 KiB packets of 512 units: 2052 bytes left give 2 x 512 = 1024, and
      // the level is 0 once `total` bytes have been sent.
      return static_cast<uint32_t>((left + 2047) / 2048 * 512);
    };
  }
  // Takes the size in sensor pixels and divides it by the bin, because `SetChipResolution` counts
  // in binned pixels. The bin has to be set first, as the resolution call multiplies by it. A
  // failed ASSERT in here ends only this helper, not the test that called it.
  void window(uint32_t w, uint32_t h, uint32_t bin = 1) {
    ASSERT_EQ(cam->SetChipBinMode(handle, bin, bin), 0u);
    ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, w / bin, h / bin), 0u);
  }
  // Turns bytes as the camera sent them into the 16-bit samples that a delivered image is compared
  // with.
  std::vector<uint16_t> host_samples(const Bytes& sent) {
    return hvx_sensor_test::samples_from_camera(sent);
  }
};

TEST_F(Vor411_Test, ItsControlsRangesAndSetUpByStreamMode) {
  for (int id : {0, 1, 5, 6, 7, 8, 10, 14, 15, 16, 18, 21, 22, 23, 24, 34, 35, 42, 48, 57, 58, 59, 60, 66})
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0u) << id;
  for (int id : {2, 3, 4, 9, 11, 12, 17, 19, 44, 62, 63, 64})
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), F) << id;
  // For the colour control the answer is the Bayer format itself, not the plain 0 of the other
  // controls.
  cam->debayerformat = 3;
  EXPECT_EQ(cam->IsChipHasFunction(CAM_COLOR), 3u);
  struct Range {
    int id;
    double min, max, step;
  };
  // A range does not imply that the control is there: ids 2, 4, 9 and 12 have one here although
  // `IsChipHasFunction` refuses them above.
  for (const Range& r : {Range{0, -1, 1, 0.1}, {1, -1, 1, 0.1}, {2, 1, 4000, 1}, {4, 1, 4000, 1}, {5, 0, 2, 0.1},
                         {6, 0, 339, 1}, {7, 0, 255, 1}, {8, 1, 3600000000.0, 1}, {9, 0, 1, 1}, {10, 8, 16, 8},
                         {12, 0, 60, 1}, {14, -50, 50, 0.5}, {15, 0, 255, 1}, {16, 0, 255, 1}, {18, -50, 50, 0.5}}) {
    // -7 is no expected minimum, maximum or step, so an output the call did not write shows up.
    double lo = -7, hi = -7, st = -7;
    ASSERT_EQ(cam->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &lo, &hi, &st), 0u) << r.id;
    EXPECT_EQ(std::vector<double>({lo, hi, st}), std::vector<double>({r.min, r.max, r.step})) << r.id;
  }
  // An id without a range must leave its outputs alone; one variable stands in for all three.
  double lo = -7;
  EXPECT_EQ(cam->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(11), &lo, &lo, &lo), F);
  EXPECT_EQ(lo, -7);

  // What the set-up is to leave behind for a stream mode; `wait_ms` is time on the simulated
  // clock, so the test itself need not wait.
  struct Case {
    const char* name;
    uint8_t stream;
    uint32_t bits, skip, a0_mode;
    uint64_t wait_ms;
  };
  for (const Case& c : {Case{"single frames", 0, 16, 0, 1, 400}, Case{"live", 1, 8, 1, 0, 200}}) {
    SCOPED_TRACE(c.name);
    cam->streammode = c.stream;
    // Starts at a value other than the expected 0, so the check below proves that the set-up
    // resets it.
    cam->usbspeed = 1;
    camera.clear_log();
    const uint64_t start = clock.now_ms();
    ASSERT_EQ(cam->InitChipRegs(handle), 0u);
    EXPECT_EQ(clock.now_ms() - start, c.wait_ms);
    EXPECT_EQ(cam->usbspeed, 0u);
    EXPECT_EQ(cam->cambits, c.bits);
    EXPECT_EQ(cam->chipoutputbits, c.bits);
    EXPECT_EQ(cam->updateskipframes, c.skip);
    // The whole list is compared: the set-up sends this one command and no gain, offset or
    // exposure.
    EXPECT_EQ(commands(camera), std::vector<Bytes>({command({0xA0, static_cast<uint8_t>(c.a0_mode)})}));
  }
}

TEST_F(Vor411_Test, SettersSendTheirLowLevelCommands) {
  // The gain asked for and the two 16-bit values it is split into.
  struct Gain {
    double gain;
    uint16_t analog, digital;
  };
  // The cases lie on both sides of the switch at 100. Up to there the analog value is 40 x gain
  // (50 gives 2000, 0.5 gives 20) and the digital one rests at 16. Above it the analog value stays
  // at 4000 and the digital one is gain - 84: 101 gives 17, and 339, the top of the control's
  // range, gives 255.
  for (const Gain& g : {Gain{50, 2000, 16}, Gain{100, 4000, 16}, Gain{101, 4000, 17}, Gain{339, 4000, 255},
                        Gain{0.5, 20, 16}}) {
    camera.clear_log();
    EXPECT_EQ(cam->SetChipGain(handle, g.gain), 0u);
    EXPECT_EQ(cam->camgain, g.gain);
    // Both values go out high byte first: 2000 is 0x07D0 and is sent as 0x07, 0xD0.
    EXPECT_EQ(commands(camera), std::vector<Bytes>({command({0xA4, static_cast<uint8_t>(g.analog >> 8),
                                                             static_cast<uint8_t>(g.analog),
                                                             static_cast<uint8_t>(g.digital >> 8),
                                                             static_cast<uint8_t>(g.digital)})}))
        << g.gain;
  }
  camera.clear_log();
  EXPECT_EQ(cam->SetChipOffset(handle, 10), 0u);
  // The offset is sent times 16, high byte first: 10 becomes 160, or 0x00A0.
  EXPECT_EQ(commands(camera), std::vector<Bytes>({command({0xA8, 0, 160})}));

  camera.clear_log();
  // The fraction is cut off, not rounded: 1000000.7 goes out as 1000000, which is 0x000F4240 in
  // four bytes, high byte first.
  EXPECT_EQ(cam->SetChipExposeTime(handle, 1000000.7), 0u);
  EXPECT_EQ(cam->isexposureupdate, 1);
  const Bytes exposure = command({0xA3, 0x00, 0x0F, 0x42, 0x40});
  EXPECT_EQ(commands(camera), std::vector<Bytes>({exposure}));

  // White balance is kept, and only the exposure goes out again.
  camera.clear_log();
  EXPECT_EQ(cam->SetChipWBRed(handle, 12), 0u);
  EXPECT_EQ(cam->SetChipWBGreen(handle, 13), 0u);
  EXPECT_EQ(cam->SetChipWBBlue(handle, 14), 0u);
  EXPECT_EQ(std::vector<double>({cam->camred2green, cam->camgreen, cam->camblue2green}),
            std::vector<double>({12, 13, 14}));
  // One exposure command for each of the three setters, still carrying the 1000000 set above; the
  // white balance values themselves appear in no command or register.
  EXPECT_EQ(commands(camera), std::vector<Bytes>(3, exposure));
  EXPECT_TRUE(fpga_writes(camera).empty());
}

TEST_F(Vor411_Test, TheWindowIsCutInSoftwareAndTheDepthTakesTheLastWindowAgain) {
  // With 2 x 2 bins the window is given in binned pixels, so the sensor sizes below come out
  // doubled.
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  camera.clear_log();
  ASSERT_EQ(cam->SetChipResolution(handle, 100, 50, 1000, 600), 0u);
  EXPECT_EQ(cam->roixstart, 0u) << "the start only takes part in the bounds check";
  EXPECT_EQ(cam->roiystart, 0u);
  // The chip output, the region and the camera size are in sensor pixels, 1000 x 2 by 600 x 2,
  // while `onlySizeX` and `onlySizeY` keep the binned size the caller asked for.
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizex, cam->chipoutputsizey, cam->roixsize, cam->roiysize,
                                   cam->camx, cam->camy, cam->onlySizeX, cam->onlySizeY}),
            std::vector<uint32_t>({2000, 1200, 2000, 1200, 2000, 1200, 1000, 600}));
  // Two bytes a pixel at 16 bits, 4800000 in all; the 8-bit case further down comes to half of
  // that.
  EXPECT_EQ(cam->psize, 2000u * 1200 * 2);
  // The window is remembered as the caller gave it, in binned pixels, so that a change of depth
  // can pass it through the same computation again.
  EXPECT_EQ(std::vector<uint32_t>({cam->lastx, cam->lasty, cam->lastxsize, cam->lastysize}),
            std::vector<uint32_t>({100, 50, 1000, 600}));
  EXPECT_TRUE(camera.control_requests().empty()) << "nothing is sent";
  // The bins count in the bounds check: 7200 x 2 columns leave the sensor.
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 7200, 100), F);
  // In 32 bits 0xFFFFFFF0 + 0x20 wraps round to 0x10, which would pass a plain comparison with the
  // sensor width.
  EXPECT_EQ(cam->SetChipResolution(handle, 0xFFFFFFF0u, 0, 0x20, 100), F) << "no wrap into range";
  // A refused window leaves the one before it in force.
  EXPECT_EQ(cam->chipoutputsizex, 2000u);

  // 12 bits: nothing sent, nothing changed, the last window computed again.
  cam->chipoutputsizex = 1;
  camera.clear_log();
  EXPECT_EQ(cam->SetChipBitsMode(handle, 12), 0u);
  EXPECT_TRUE(commands(camera).empty());
  EXPECT_EQ(cam->cambits, 16u);
  EXPECT_EQ(cam->chipoutputsizex, 2000u);
  EXPECT_EQ(cam->SetChipBitsMode(handle, 8), 0u);
  // The depth command carries 0 for 8 bits and 1 for 16.
  EXPECT_EQ(commands(camera), std::vector<Bytes>({command({0xA7, 0})}));
  EXPECT_EQ(cam->chipoutputbits, 8u);
  EXPECT_EQ(cam->psize, 2000u * 1200);
  camera.clear_log();
  EXPECT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  EXPECT_EQ(commands(camera), std::vector<Bytes>({command({0xA7, 1})}));

  // The bins are still 2 x 2 at this point, so the 1 x 1 below shows that the focus call resets
  // them before it sets its 728 x 512 window.
  ASSERT_EQ(cam->SetFocusSetting(handle, 5, 5), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->camxbin, cam->camybin, cam->camx, cam->camy}),
            std::vector<uint32_t>({1, 1, 728, 512}));
}

TEST_F(Vor411_Test, TheExposureStartsWithItsRegisterProgram) {
  camera.clear_log();
  // Filled by the hook below at the moment of each write, since the log compared further down
  // holds the order of the writes but not their times.
  std::vector<std::pair<uint16_t, uint64_t>> writes;  // register, clock when written
  camera.on_fpga_write = [&](uint16_t reg, uint8_t) { writes.push_back({reg, clock.now_ms()}); };
  const uint64_t start = clock.now_ms();
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  // The hook holds a reference to the local `writes`, while the camera belongs to the fixture and
  // outlives it, so the hook is taken off before the test ends.
  camera.on_fpga_write = {};
  // Register 63 is pulsed 0, 1, 0, then 98 is set, then 57 is pulsed 1, 0. Register 98 stays at 1
  // until `GetSingleFrame` clears it.
  EXPECT_EQ(fpga_writes(camera), std::vector<Fpga_Write>({{0xB9, 63, 0}, {0xB9, 63, 1}, {0xB9, 63, 0},
                                                          {0xB9, 98, 1}, {0xB9, 57, 1}, {0xB9, 57, 0}}));
  ASSERT_EQ(writes.size(), 6u);
  std::vector<uint64_t> pauses;
  for (size_t i = 1; i < writes.size(); ++i) pauses.push_back(writes[i].second - writes[i - 1].second);
  // Five gaps between six writes, 300 ms together. The call takes 400 ms in all, so the other 100
  // ms lie before the first write or after the last.
  EXPECT_EQ(pauses, std::vector<uint64_t>({50, 50, 50, 50, 100}));
  EXPECT_EQ(clock.now_ms() - start, 400u);
  // State 1 marks a started exposure; `GetSingleFrame` takes it to 5 when the frame has been
  // delivered.
  EXPECT_EQ(cam->singleframestate.load(), 1);
  // The start clears the stop flag, so a stop that should end a read has to come after this call.
  EXPECT_EQ(cam->flagquit.load(), 0);
  EXPECT_EQ(cam->updateskipframes, 0);
  EXPECT_TRUE(log.has("HVXCCD|VOR411|BeginSingleExposure|START"));
}

TEST_F(Vor411_Test, ASingleFrameIsTheDdrFrameAfterItsHeadThroughTheFrameStep) {
  constexpr uint32_t kW = 256, kH = 100;
  // 51200 bytes. With the 4-byte head that is 51204, and 51204 - 3 x 16384 = 2052.
  constexpr uint32_t kBytes = kW * kH * 2;  // 3 whole packets and 2052 bytes with the head
  struct Case {
    const char* name;
    uint32_t bin;
    bool demosaic;
  };
  // All four pairings of binning and demosaicing over the same window of 256 x 100 sensor pixels.
  for (const Case& c : {Case{"as read", 1, false}, Case{"binned 2 x 2", 2, false}, Case{"demosaiced", 1, true},
                        Case{"demosaiced, each plane binned 2 x 2", 2, true}}) {
    SCOPED_TRACE(c.name);
    cam->debayeronoff = c.demosaic;
    cam->debayerformat = 3;
    window(kW, kH, c.bin);
    // The previous frame (4 packets, its head ends the last) and the frame's 3 whole packets
    // in 16 KiB, its last 2052 bytes with the next head in 2 KiB packets.
    ddr(kBytes, kSync, 7, 2 * uint64_t{kBytes + 4});
    ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
    const uint32_t ow = kW / c.bin, oh = kH / c.bin, planes = c.demosaic ? 3 : 1;
    // Eight extra samples with a known value stand behind the image, so a write past its end is
    // noticed.
    std::vector<uint16_t> image(size_t{ow} * oh * planes + 8, 0x5A5A);
    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    // Drops the writes of the exposure start, so that only those of `GetSingleFrame` are compared
    // below.
    camera.clear_log();
    ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, hvx_reference::bytes(image)), 0u);
    EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({ow, oh, 16, planes}));
    EXPECT_EQ(cam->singleframestate.load(), 5);
    // The read clears register 98, which the start of the exposure had set to 1.
    EXPECT_EQ(fpga_writes(camera), std::vector<Fpga_Write>({{0xB9, 98, 0}}));
    // The expected image is built in the order of the frame step: host samples, then demosaicing,
    // then binning. Binning the raw mosaic first would mix pixels of different colours.
    std::vector<uint16_t> expected = host_samples(hvx_sensor_test::ddr_frame(camera, kBytes));
    if (c.demosaic) expected = hvx_reference::debayer(expected, kW, kH, 3);
    if (c.bin > 1) expected = hvx_reference::bin(expected, kW, kH, planes, c.bin, c.bin, false);
    EXPECT_EQ(std::vector<uint16_t>(image.begin(), image.end() - 8), expected);
    EXPECT_EQ(std::vector<uint16_t>(image.end() - 8, image.end()), std::vector<uint16_t>(8, 0x5A5A))
        << "nothing past the image";
    if (c.bin == 1 && !c.demosaic) {
      const Bytes frame(hvx_reference::bytes(image), hvx_reference::bytes(image) + size_t{kBytes});
      // Only the plain frame goes through the file and has to come back byte for byte.
      EXPECT_EQ(through_pgm_file(frame, w, h, "vor411_single_frame.pgm"), frame);
    }
    // The next case sets up its own stream, so nothing of this one may remain.
    hvx_sensor_test::ddr_forget(camera);
  }
}

TEST_F(Vor411_Test, WithoutAHeadEndingAPacketTheFrameIsFoundBehindTheHeadInTheData) {
  // The smallest frame the read waits for: 5120 units of 4 bytes.
  constexpr uint32_t kW = 128, kH = 80, kBytes = kW * kH * 2, kLead = 10;
  window(kW, kH);
  // One stream frame: 10 bytes, the head, the frame; no packet ends with the head. One
  // 16 KiB packet, the rest in 2 KiB packets.
  std::vector<uint8_t> lead(kLead, 0x33);
  lead.insert(lead.end(), kSync.begin(), kSync.end());
  // The empty ending means that no head closes a packet, and the stream stops after its single
  // frame. Of its 20494 bytes 16384 come in the large packet; the other 4110 take three small
  // ones.
  ddr(kLead + 4 + kBytes, {}, 1, kLead + 4 + kBytes, lead, 1);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  std::vector<uint16_t> image(size_t{kW} * kH);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, hvx_reference::bytes(image)), 0u);
  const Bytes sent = camera.stream_frame(0);
  // The image starts at byte 14, behind the 10 lead bytes and the 4 of the head.
  EXPECT_EQ(image, host_samples(Bytes(sent.begin() + kLead + 4, sent.end())));
  EXPECT_TRUE(log.has("HVXCCD|VOR411|GetSingleFrame|frame head found at 10"));
}

TEST_F(Vor411_Test, AFrameWhosePixelsHoldTheHeadPatternComesUnshifted) {
  constexpr uint32_t kW = 256, kH = 100, kBytes = kW * kH * 2, kLead = 10;
  window(kW, kH);
  // Two ways to find the start of a frame, each with the head's four bytes repeated among the
  // pixels. Taking the repeat for the head would shift the image.
  struct Case {
    const char* name;
    bool head_ends_a_packet;  // else the head is searched for in the data
    uint32_t at;              // where the frame's bytes hold the pattern
  };
  for (const Case& c : {Case{"the pattern ends the frame's first packet", true, 16380},
                        Case{"the pattern within the data searched", false, 5000}}) {
    SCOPED_TRACE(c.name);
    Bytes frame(kBytes);
    for (uint32_t i = 0; i < kBytes; ++i) frame[i] = Sim::SimHvxCamera::stream_byte(1, i);
    // These four bytes are pixels here and must come out in the image like any others.
    std::copy(kSync.begin(), kSync.end(), frame.begin() + c.at);
    Sim::SimHvxCamera::Stream s;
    s.on = true;
    s.endpoint = Sim::SimHvxCamera::kCoolerIn;
    uint64_t total = 0, packets = 0;
    if (c.head_ends_a_packet) {
      // The end of an older frame (1000 bytes) closed by the head, then the frame: one 16 KiB
      // packet for the older end, three for the frame, its last 2048 bytes in one small one.
      s.body_bytes = kBytes;
      s.head = frame;
      s.ending = kSync;
      // The change is relative to the body size: 1000 - 51200 = -50200 leaves 1000 bytes for the
      // older frame, 1004 with its head.
      s.changes[0].extra = 1000 - static_cast<int32_t>(kBytes);
      s.changes[1].no_ending = true;
      s.changes[2].stop = true;
      total = 1004 + kBytes;
      packets = 4;
    } else {
      // 10 bytes, the head and the frame in one body: the head ends no packet.
      Bytes all(kLead, 0x33);
      all.insert(all.end(), kSync.begin(), kSync.end());
      all.insert(all.end(), frame.begin(), frame.end());
      // Everything is one stream frame of 51214 bytes. The real head lies at 10 and the repeat at
      // 14 + 5000 = 5014, so a search has to stop at the first match.
      s.body_bytes = static_cast<uint32_t>(all.size());
      s.head = std::move(all);
      s.changes[1].stop = true;
      total = kLead + 4 + kBytes;
      packets = 3;
    }
    camera.set_stream(std::move(s));
    // The same level arithmetic as in `ddr`, written out because this stream needs changes to
    // single frames that `ddr` does not offer. 4 packets give a first level of 24576 units, 3
    // packets 20480.
    const uint64_t blocks = (packets * 10766 + 10747) / 10748;
    const auto first = static_cast<uint32_t>((blocks + 1) * 4096);
    camera.fill_level = [this, first, total]() -> uint32_t {
      const uint64_t sent = camera.stream_bytes_sent();
      if (sent == 0) return first;
      const uint64_t left = total > sent ? total - sent : 0;
      return static_cast<uint32_t>((left + 2047) / 2048 * 512);
    };
    ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
    std::vector<uint16_t> image(size_t{kW} * kH);
    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, hvx_reference::bytes(image)), 0u);
    EXPECT_EQ(image, host_samples(frame));
    hvx_sensor_test::ddr_forget(camera);
  }
}

TEST_F(Vor411_Test, TheFirstHeadStartsTheFrameAndNoLaterPatternRestartsIt) {
  // 409600 bytes, exactly 25 packets of 16 KiB, so there is room for a pattern many packets behind
  // the head.
  constexpr uint32_t kW = 1024, kH = 200, kBytes = kW * kH * 2;
  window(kW, kH);
  struct Case {
    const char* name;
    size_t lead;                         // bytes ahead of the head: with 16380, a packet ends with it
    // Takes the end of the frame because some positions depend on it; the fixed ones ignore the
    // argument.
    uint64_t (*at)(uint64_t frame_end);  // where in the memory the pattern lies
  };
  for (const Case& c : {
           // 327676 is 20 x 16384 - 4, so the pattern fills the last four bytes of the twentieth
           // packet, well inside the frame.
           Case{"the head searched for, the pattern ending a packet", 10, [](uint64_t) -> uint64_t { return 327676; }},
           Case{"the head searched for, the pattern ending the head's own packet", 10,
                [](uint64_t) -> uint64_t { return 16380; }},
           Case{"a packet ends with the head, one after the whole frame with the pattern", 16380, end_of_packet_from},
           Case{"the head searched for, a packet after the whole frame ending with the pattern", 10,
                end_of_packet_from},
           Case{"the head searched for, the pattern within the data after the whole frame", 10,
                [](uint64_t end) { return end + 100; }},
       }) {
    SCOPED_TRACE(c.name);
    Bytes data(c.lead, 0x33);
    data.insert(data.end(), kSync.begin(), kSync.end());
    for (uint32_t i = 0; i < kBytes; ++i) data.push_back(Sim::SimHvxCamera::stream_byte(1, i));
    const uint64_t frame_end = data.size();
    // Two more packets of filler, enough for the first whole packet after the frame, whose end is
    // to hold the pattern.
    data.resize(frame_end + 32768, 0x33);  // what the memory holds after the frame
    const uint64_t at = c.at(frame_end);
    ASSERT_LE(at + 4, data.size());
    std::copy(kSync.begin(), kSync.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
    // Copied after the pattern has been written, so a pattern inside the frame is expected in the
    // image, and before `data` is moved into the stream.
    const Bytes frame(data.begin() + static_cast<std::ptrdiff_t>(c.lead + 4),
                      data.begin() + static_cast<std::ptrdiff_t>(frame_end));
    // All of it in 16 KiB packets, the last one short.
    const auto total = static_cast<uint32_t>(data.size());
    ddr(total, {}, (total + 16383) / 16384, total, std::move(data), 1);
    ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
    std::vector<uint16_t> image(size_t{kW} * kH);
    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, hvx_reference::bytes(image)), 0u);
    // Compared as a plain truth value, so a failure does not print the 204800 samples.
    EXPECT_TRUE(image == host_samples(frame));
    hvx_sensor_test::ddr_forget(camera);
  }
}

TEST_F(Vor411_Test, AFailedShortOrStoppedReadGivesNoFrame) {
  constexpr uint32_t kW = 256, kH = 100, kBytes = kW * kH * 2;
  window(kW, kH);
  // One buffer serves every case. Each failure has to leave it as it was, or the cases after it
  // fail too.
  std::vector<uint16_t> image(size_t{kW} * kH, 0x5A5A);
  const std::vector<uint16_t> untouched = image;
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  for (const Case& c : {
           Case{"the frame comes short",
                [&] {
                  ddr(kBytes, kSync, 7, 2 * uint64_t{kBytes + 4});
                  // Replaces only the stream; the level set by `ddr` still promises the full
                  // frame. The wanted frame, index 1, is 4096 bytes short, so the read runs dry.
                  camera.set_stream([&] {
                    Sim::SimHvxCamera::Stream s;
                    s.on = true;
                    s.endpoint = Sim::SimHvxCamera::kCoolerIn;
                    s.body_bytes = kBytes;
                    s.ending = kSync;
                    s.changes[1].extra = -4096;
                    s.changes[2].stop = true;
                    return s;
                  }());
                }},
           Case{"every packet fails",
                [&] {
                  ddr(kBytes, kSync, 7, 2 * uint64_t{kBytes + 4});
                  Sim::SimHvxCamera::Stream s;
                  s.on = true;
                  s.endpoint = Sim::SimHvxCamera::kCoolerIn;
                  s.body_bytes = kBytes;
                  s.ending = kSync;
                  // -1 makes every read fail, not just a given number of them.
                  s.failing_reads = -1;
                  camera.set_stream(std::move(s));
                }},
           Case{"stopped while waiting for the DDR memory",
                [&] {
                  ddr(kBytes, kSync, 7, 2 * uint64_t{kBytes + 4});
                  // The level stays at 0, so the wait cannot end by itself. The stop is raised
                  // from inside the poll because `BeginSingleExposure` would clear a flag set
                  // earlier.
                  camera.fill_level = [this]() -> uint32_t {
                    cam->flagquit = 1;
                    return 0;
                  };
                }},
       }) {
    SCOPED_TRACE(c.name);
    c.arrange();
    ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
    EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, hvx_reference::bytes(image)), F);
    EXPECT_EQ(image, untouched) << "the caller's buffer stays as it was";
    hvx_sensor_test::ddr_forget(camera);
  }
  // A region past the chip output is refused before the camera is asked.
  cam->roiysize = kH + 1;
  camera.clear_log();
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, hvx_reference::bytes(image)), F);
  EXPECT_TRUE(camera.control_requests().empty());
}

TEST_F(Vor411_Test, TheDdrGettersAndTheLiveStartAndStop) {
  cam->ddronoff = 1;
  EXPECT_EQ(cam->GetDDR(handle), 1u);
  EXPECT_TRUE(log.has("HVXCCD|VOR411|GetDDR|GetDDR 1"));
  cam->streammode = 0;
  camera.fill_level = [] { return 1234u; };
  camera.clear_log();
  // Outside live mode the answer is 0 although the hook would report 1234, and the camera is not
  // even asked.
  EXPECT_EQ(cam->GetDDRBufferValue(handle), 0.0);
  EXPECT_TRUE(camera.control_requests().empty()) << "no transfer outside live mode";
  cam->streammode = 1;
  EXPECT_EQ(cam->GetDDRBufferValue(handle), 1234.0);
  camera.fill_level = {};

  // Runs in live mode, so the depth becomes 8 bits: the window of 512 x 64 then makes the 32768
  // bytes a frame that the log line reports.
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  window(512, 64);
  hvx_sensor_test::stream_frames(camera, 512 * 64);
  camera.clear_log();
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  EXPECT_EQ(cam->liverunning.load(), 1);
  EXPECT_TRUE(commands(camera).empty()) << "the settings are not sent again";
  EXPECT_TRUE(log.has("HVXCCD|CMOSDLL| InitAsyQCamLive|InitAsyQCamLive x = 512 y = 64 depth = 8 framesize = 32768"));
  ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
  EXPECT_EQ(cam->liverunning.load(), 0);
  EXPECT_EQ(cam->flagquit.load(), 1);
  // The stop forgets the last window and depth, so nothing of them carries over to the next start.
  EXPECT_EQ(std::vector<uint32_t>({cam->lastx, cam->lasty, cam->lastxsize, cam->lastysize, cam->lastcambits}),
            std::vector<uint32_t>(5, 0));
}

}  // namespace
