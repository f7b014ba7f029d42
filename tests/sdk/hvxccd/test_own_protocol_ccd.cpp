// The HVXCCD cameras with a protocol of their own, each over the simulated camera: the
// register-request VUD16000 and ZED160002UR, the HVX5 guide camera (window, gain table,
// exposure in the frame read, guide pulses, focus stripe), the interlaced RIR6 with its guide
// port, and the RAR0I's Bio-CCD block, gain and exposure commands and live window.

#include <cstring>
#include <numeric>
#include <vector>

#include "Hvx_Test_Support.h"
#include "sdk/hvxccd/src/HVX5.h"
#include "sdk/hvxccd/src/RAR0I.h"
#include "sdk/hvxccd/src/RIR6.h"
#include "sdk/hvxccd/src/Register_Request_Ccd.h"
#include "sim/Sim_Old_Ccd_Transfers.h"

namespace {

using Sim::SimHvxCamera;
using Bytes = std::vector<uint8_t>;
using Commands = std::vector<Bytes>;

// Keeps the order in which the camera recorded the transfers, so a comparison with a Commands list
// checks order and count as well as the bytes.
Commands sent_on(const SimHvxCamera& camera, uint8_t endpoint) {
  Commands sent;
  for (const auto& r : camera.bulk_of(endpoint)) sent.push_back(r.data);
  return sent;
}

// Control writes as (request, value, index, data).
struct Sent {
  uint8_t request;
  uint16_t value, index;
  Bytes data;
  // Lets whole lists of writes be compared with EXPECT_EQ; a difference in any of the four fields
  // fails the test.
  bool operator==(const Sent&) const = default;
};
// Requests that read from the camera are filtered out by their direction, so size(), back() and
// the index positions used in the tests count writes alone.
std::vector<Sent> control_writes(const SimHvxCamera& camera) {
  std::vector<Sent> sent;
  for (const auto& r : camera.control_requests())
    if (!r.setup.in()) sent.push_back({r.setup.request, r.setup.value, r.setup.index, r.data});
  return sent;
}

// The first term repeats after 256 bytes, so the second adds 7 for each further 512 bytes: byte 0
// is 0 and byte 512 is 7 with seed 0. Data displaced by a whole 512-byte packet therefore still
// shows as a mismatch.
Bytes pattern(size_t n, uint32_t seed = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + (i >> 9) * 7 + seed);
  return b;
}

// Checks both directions for ids 0 to 79: a listed id must answer 0 and an unlisted one
// 0xFFFFFFFF, so an extra control fails as well as a missing one. An id of 80 or more in the list
// would go unchecked.
bool listed_exactly(HVXBASE& cam, const std::vector<uint32_t>& ids) {
  for (uint32_t id = 0; id < 80; ++id) {
    const bool in = std::find(ids.begin(), ids.end(), id) != ids.end();
    if (cam.IsChipHasFunction(static_cast<CONTROL_ID>(id)) != (in ? 0u : 0xFFFFFFFFu)) return false;
  }
  return true;
}

// VUD16000 and ZED160002UR.

class Vud16000 : public Hvx_Slot_Test<VUD16000> {};

TEST_F(Vud16000, RegistersForExposureGainAndBinModes) {
  EXPECT_EQ(std::tie(cam->camx, cam->camy, cam->ccdimagew, cam->usbep),
            std::make_tuple(4960u, 3328u, 4960u, uint8_t{0x86}));
  EXPECT_DOUBLE_EQ(cam->ccdchipw, 36.1);
  EXPECT_TRUE(listed_exactly(*cam, {6, 8, 21, 24, 57}));
  double min, max, step;
  ASSERT_EQ(cam->GetControlMinMaxStepValue(CONTROL_EXPOSETIME, &min, &max, &step), 0u);
  EXPECT_EQ(std::tie(min, max, step), std::make_tuple(1000.0, 65535000.0, 1000.0)) << "16-bit milliseconds";
  ASSERT_EQ(cam->GetControlMinMaxStepValue(CONTROL_GAIN, &min, &max, &step), 0u);
  EXPECT_EQ(max, 511);
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_OFFSET, &min, &max, &step), 0xFFFFFFFFu);

  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  const std::vector<Sent> init = {
      {0xB5, 2, 120, {25, 0}}, {0xB5, 2, 120, {24, 0}},  // 1 us: 0 ms
      {0xB4, 0, 0, {4, 0}},    {0xB4, 0, 0, {5, 0}},     {0xB4, 0, 0, {6, 0}}, {0xB4, 0, 0, {7, 0}},
      {0xB5, 2, 120, {19, 0}}, {0xB6, 3, 120, {28, 0, 0}}, {0xB6, 3, 120, {30, 4, 0}},
      {0xB5, 2, 120, {0, 1}},
  };
  EXPECT_EQ(control_writes(camera), init);
  // 27648 x 597 is 16 505 856 bytes, 1024 short of the 4960 x 3328 pixels; the last pixels of the
  // image are not part of the transfer.
  EXPECT_EQ(std::tie(cam->psize, cam->totalp, cam->camy), std::make_tuple(27648u, 597u, 3328u));

  // 1 500 000 us is 1500 ms, or 0x05DC: the low byte goes to register 25 and the high byte to
  // register 24.
  cam->SetChipExposeTime(handle, 1500000);
  EXPECT_EQ(std::tie(camera.registers[25], camera.registers[24]), std::make_tuple(uint16_t{0xDC}, uint16_t{0x05}));
  EXPECT_DOUBLE_EQ(cam->camtime, 1500000);
  cam->SetChipExposeTime(handle, 70e6);
  EXPECT_EQ(std::tie(camera.registers[25], camera.registers[24]), std::make_tuple(uint16_t{0xFF}, uint16_t{0xFF}))
      << "held at 65535 ms, not wrapped";
  // 300 is 0x012C, so register 6 takes 1 and register 7 takes 0x2C, which is 44. Registers 4 and 5
  // stay 0 for this gain.
  cam->SetChipGain(handle, 300);
  EXPECT_EQ(camera.gain_registers, (std::map<uint8_t, uint8_t>{{4, 0}, {5, 0}, {6, 1}, {7, 44}}));

  // A request for 2 x 2 is stored as 4 x 4. The transfer is again 1024 bytes short of the image:
  // 4960 x 560 is 2 777 600, against 2 776 576.
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  EXPECT_EQ(std::tie(cam->camxbin, cam->camx, cam->camy, cam->psize, cam->totalp),
            std::make_tuple(4u, 4960u, 560u, 2776576u, 1u));
  EXPECT_EQ(std::tie(cam->onlySizeX, cam->onlySizeY), std::make_tuple(4960u, 560u));
  camera.clear_log();
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(control_writes(camera), (std::vector<Sent>{{0xB3, 0, 0, {100}}, {0xB5, 2, 120, {0, 1}}}));
  camera.clear_log();
  // Set in the fields directly, because SetChipBinMode turns 2 x 2 into 4 and could not bring the
  // camera into this state.
  cam->camxbin = cam->camybin = 2;
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(control_writes(camera), (std::vector<Sent>{{0xB3, 0, 0, {100}}})) << "no bin mode at 2 x 2";

  // The call reports failure, yet the geometry has changed when it returns: the size and the
  // packet length below are the focus values.
  EXPECT_EQ(cam->SetFocusSetting(handle, 5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(std::tie(cam->camx, cam->camy, cam->psize), std::make_tuple(3584u, 200u, 7168u));
  EXPECT_EQ(cam->BeginLiveExposure(handle), 0xFFFFFFFFu);
}

// Follows one 4 x 4 frame from the 8-bit transfer to the 16-bit buffer, then a failed read, then
// the close. The steps share one camera, so their order matters.
TEST_F(Vud16000, EachByteIsTheHighByteOfItsSample) {
  // Buffers for the 4 x 4 frame only.
  cam->ccdimagew = 1600;
  cam->ccdimageh = 600;
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  ASSERT_EQ(cam->SetChipBinMode(handle, 4, 4), 0u);
  Bytes raw = pattern(2776576);
  // Two known values at the start show the byte order by themselves; the loop further down covers
  // the rest of the transfer.
  raw[0] = 0x12;
  raw[1] = 0x34;
  camera.frames = {.on = true, .trigger = 0xB3, .endpoint = 0x86, .bytes = 2776576, .frame = raw};
  // Filled with 0xEE, so a pixel that was never written differs from the 0 expected in the low
  // bytes and in the unsent tail.
  std::vector<uint8_t> frame(4960 * 560 * 2, 0xEE);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  uint32_t w, h, bpp, ch;
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(std::tie(w, h, bpp, ch), std::make_tuple(4960u, 560u, 16u, 1u));
  // 0x12 becomes the sample 0x1200, stored low byte first as 0x00, 0x12.
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0x00, 0x12, 0x00, 0x34}));
  bool all = true;
  // The result is gathered in one flag, so a wrong frame gives one failure and not millions of
  // them.
  for (size_t j = 0; j < raw.size(); ++j) all &= frame[2 * j] == 0 && frame[2 * j + 1] == raw[j];
  EXPECT_TRUE(all);
  // The 1024 pixels the camera does not send are dark.
  EXPECT_TRUE(std::all_of(frame.begin() + 2 * raw.size(), frame.end(), [](uint8_t b) { return b == 0; }));

  // A failed read leaves the caller's buffer and ends the API's wait.
  std::fill(frame.begin(), frame.end(), 0xEE);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  // Queued after the exposure has started, so the fault meets the frame read on endpoint 0x86.
  camera.faults.push_back({.endpoint = 0x86, .times = 1, .error = LIBUSB_ERROR_IO});
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t b) { return b == 0xEE; }));
  EXPECT_EQ(cam->flagquit.load(), 1);
  EXPECT_TRUE(log.has("HVXCCD|VUD16000.CPP|GetSingleFrame|read usb failed\n"));

  camera.clear_log();
  EXPECT_EQ(cam->DisConnectCamera(handle), 0u);
  EXPECT_EQ(camera.registers[25], 2) << "a 2 ms exposure before the close";
  // The handle has been given to DisConnectCamera, so it is cleared here to keep later code from
  // using it again.
  handle = nullptr;
}

class Zed160002ur : public Hvx_Slot_Test<ZED160002UR> {};

// Covers the differences from the VUD16000: other gain and exposure registers, a bin factor that
// is sent with the exposure, and a single-frame read that reports failure.
TEST_F(Zed160002ur, RegistersFineToneAndNoFrame) {
  EXPECT_EQ(std::tie(cam->camx, cam->ccdimagew, cam->cambits), std::make_tuple(5120u, 4980u, 8u));
  EXPECT_TRUE(listed_exactly(*cam, {6, 8, 17, 21, 24, 29, 57}));
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  // Register 1 carries the bin factor: it is 1 after the start-up sequence and 4 in the exposure
  // commands below, once 4 x 4 is set.
  EXPECT_EQ(control_writes(camera).back(), (Sent{0xB5, 2, 120, {1, 1}}));
  EXPECT_EQ(std::tie(cam->chipoutputsizex, cam->chipoutputsizey, cam->chipoutputbits, cam->psize),
            std::make_tuple(5120u, 3328u, 8u, 17034240u));
  EXPECT_EQ(std::tie(cam->uselessstartx, cam->uselesssizex, cam->uselesssizey), std::make_tuple(2489u, 141u, 3328u));
  cam->SetChipGain(handle, 300);
  // The gain 300 splits into 1 and 44 as on the VUD16000, but the bytes go to registers 7 to 10
  // instead of 4 to 7.
  EXPECT_EQ(camera.gain_registers, (std::map<uint8_t, uint8_t>{{7, 0}, {8, 0}, {9, 1}, {10, 44}}));
  cam->SetChipExposeTime(handle, 1500000);
  // 1500 ms is 0x05DC again, here with the low byte in register 21 and the high byte in register
  // 20.
  EXPECT_EQ(std::tie(camera.registers[21], camera.registers[20]), std::make_tuple(uint16_t{0xDC}, uint16_t{0x05}));
  camera.clear_log();
  ASSERT_EQ(cam->SetChipBinMode(handle, 4, 4), 0u);
  // Changing the bin mode updates the fields without any request. The camera learns the new factor
  // from the {1, 4} write that opens the next exposure, ahead of the 0xB3 request.
  EXPECT_TRUE(camera.control_requests().empty());
  EXPECT_EQ(std::tie(cam->chipoutputsizey, cam->psize, cam->uselesssizex), std::make_tuple(832u, 4258816u, 144u));
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(control_writes(camera),
            (std::vector<Sent>{{0xB5, 2, 120, {1, 4}}, {0xB3, 0, 0, {100}}, {0xB5, 2, 120, {0, 1}}}));

  camera.clear_log();
  EXPECT_EQ(cam->SetFineTone(handle, 9, 1, 2, 3), 0u);
  // 1 + 2 x 64 + 3 x 4096 = 12417.
  EXPECT_EQ(control_writes(camera), (std::vector<Sent>{{0x14, 0, 0, {15, 0, 0, 0x30, 0x81}}}));
  camera.faults.push_back({.request = 0x14, .times = 1, .error = LIBUSB_ERROR_PIPE});
  EXPECT_EQ(cam->SetFineTone(handle, 0, 1, 2, 3), 0xFFFFFFFFu);

  uint32_t w, h, bpp, ch;
  // Four bytes are enough because the call is expected to fail without writing a frame; the first
  // byte is checked afterwards.
  uint8_t frame[4] = {7, 7, 7, 7};
  // Cleared first, so the 1 found after the call must have been set by it.
  cam->flagquit = 0;
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame), 0xFFFFFFFFu);
  EXPECT_EQ(cam->flagquit.load(), 1) << "the API's wait ends at once";
  EXPECT_EQ(frame[0], 7);

  camera.clear_log();
  // In stream mode CancelExposing fails and sends nothing on endpoint 0x01. The mode is put back
  // to 0 before the other cancel call, which sends 0x00 and then 0xFF.
  cam->streammode = 1;
  EXPECT_EQ(cam->CancelExposing(handle), 0xFFFFFFFFu);
  EXPECT_TRUE(sent_on(camera, 0x01).empty());
  cam->streammode = 0;
  cam->flagquit = 0;
  EXPECT_EQ(cam->CancelExposingAndReadout(handle), 0u);
  EXPECT_EQ(cam->flagquit.load(), 1);
  EXPECT_EQ(sent_on(camera, 0x01), (Commands{{0x00}, {0xFF}}));
  EXPECT_TRUE(log.has("HVXCCD|ZED160002UR.CPP|CancelExposingAndReadout|CancelExposingAndReadout"));
}

// HVX5.

class Hvx5 : public Hvx_Slot_Test<HVX5> {
 protected:
  // The tests read frames, which needs the image buffers. A failed ASSERT in SetUp keeps the test
  // body from running at all.
  void SetUp() override {
    Hvx_Slot_Test::SetUp();
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  }
  // Reads the i-th 16-bit word, high byte first. The bounds are not checked, so b must hold at
  // least 2 * i + 2 bytes.
  static uint16_t word(const Bytes& b, size_t i) { return static_cast<uint16_t>(b[2 * i] << 8 | b[2 * i + 1]); }
};

// The codes are not a straight line: gain 38 gives 31 and gain 39 gives 81. The pairs next to such
// jumps are listed on purpose, together with gains below 0, which give 0, and gains from 99 up,
// which stay at 1791.
TEST_F(Hvx5, GainCodesRoundAndStopAtTheTableEnd) {
  struct Case {
    int32_t gain;
    uint16_t code;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 4}, Case{37, 30}, Case{38, 31}, Case{39, 81}, Case{50, 89}, Case{60, 1742},
                        Case{95, 1788}, Case{99, 1791}, Case{100, 1791}, Case{500, 1791}, Case{-20, 0}}) {
    SCOPED_TRACE(c.gain);
    EXPECT_EQ(HVX5::gainCode(c.gain), c.code);
  }
}

TEST_F(Hvx5, WindowAndGainGoOutBeforeAndTheExposureWithTheRead) {
  EXPECT_TRUE(log.has("HVXCCD| HVX5.CPP | HVX5() Class"));
  EXPECT_TRUE(listed_exactly(*cam, {0, 1, 5, 6, 8, 19, 21, 34, 57}));
  double min, max, step;
  ASSERT_EQ(cam->GetControlMinMaxStepValue(CONTROL_EXPOSETIME, &min, &max, &step), 0u);
  EXPECT_EQ(max, 65535000.0);
  cam->SetChipGain(handle, 50);
  EXPECT_TRUE(camera.control_requests().empty()) << "the gain waits for the window";
  const uint64_t before = clock.slept();
  // A successful start answers 8193 here and not 0, so callers must not treat every non-zero
  // result as a failure.
  EXPECT_EQ(cam->BeginSingleExposure(handle), 8193u);
  EXPECT_EQ(clock.slept() - before, 30u);
  const auto sent = control_writes(camera);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].request, 0x13);
  // The frame length needs more than 16 bits, so it is split over the two setup fields: 1600200 is
  // 24 x 65536 + 27336, with 24 in the index and 27336 in the value.
  EXPECT_EQ(uint32_t{sent[0].index} << 16 | sent[0].value, 1600200u);
  const Bytes& p = sent[0].data;
  ASSERT_EQ(p.size(), 18u);
  // The first four words are the code 89 for gain 50. The last three follow from the 1280 x 1024
  // window: 1024 - 1, 1280 - 1 and 1024 + 25. The length agrees with them: (1280 + 244) x (1049 +
  // 1) is 1600200.
  EXPECT_EQ(std::vector<uint16_t>({word(p, 0), word(p, 1), word(p, 2), word(p, 3), word(p, 4), word(p, 5), word(p, 6),
                                   word(p, 7), word(p, 8)}),
            (std::vector<uint16_t>{89, 89, 89, 89, 12, 20, 1023, 1279, 1049}));
  EXPECT_EQ(sent[1], (Sent{0x14, 0x3098, 0, {}}));
  EXPECT_EQ(sent[2], (Sent{0x16, 0, 0, {}}));
  EXPECT_EQ(cam->frameLength, 1600200);

  // A window of 1023 rows uses 1020.
  camera.clear_log();
  cam->setParameters(handle, 0, 0, 600, 1023, 0);
  const Bytes q = control_writes(camera)[0].data;
  // The same rules with 1020 rows and 600 columns: 1020 - 1, 600 - 1 and 1020 + 25.
  EXPECT_EQ(std::make_tuple(word(q, 6), word(q, 7), word(q, 8)), std::make_tuple(1019, 599, 1045));
  EXPECT_EQ(cam->frameLength, (600 + 244) * 1046);
  // A failed window request skips the two after it.
  camera.clear_log();
  camera.faults.push_back({.request = 0x13, .times = 1, .error = LIBUSB_ERROR_PIPE});
  EXPECT_NE(cam->setParameters(handle, 0, 0, 1280, 1024, 0), 0);
  // The failed request is itself in the log, so one entry means that neither 0x14 nor 0x16
  // followed it.
  EXPECT_EQ(control_writes(camera).size(), 1u);
}

TEST_F(Hvx5, TheFrameIsReadAfterTheExposureAndTheRegionCutFromItsLongRows) {
  ASSERT_EQ(cam->SetChipResolution(handle, 100, 50, 200, 100), 0u);
  // Column 1 plus a width of 1280 ends one column past the 1280-column image, so the request is
  // refused.
  EXPECT_EQ(cam->SetChipResolution(handle, 1, 0, 1280, 1024), 0xFFFFFFFFu);
  EXPECT_EQ(cam->roixstart, 100u) << "unchanged";
  // The mode is accepted, but the frame below still arrives unbinned, at the full 200 x 100 of the
  // region.
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  const Bytes raw = pattern(1600200);
  // The frame is tied to request 0x12, which GetSingleFrame sends; BeginSingleExposure sends the
  // window and no exposure.
  camera.frames = {.on = true, .trigger = 0x12, .endpoint = 0x82, .bytes = 0, .frame = raw};
  cam->SetChipExposeTime(handle, 20999);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 8193u);
  // Cleared after the start, so the first write in the log is the one made by GetSingleFrame.
  camera.clear_log();
  Bytes frame(200 * 100, 0xEE);
  uint32_t w, h, bpp, ch;
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(std::tie(w, h, bpp, ch), std::make_tuple(200u, 100u, 8u, 1u));
  const auto sent = control_writes(camera);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], (Sent{0x12, 20, 0, {0, 0}})) << "whole milliseconds, two zero bytes";
  bool same = true;
  for (uint32_t r = 0; r < 100; ++r)
    for (uint32_t c = 0; c < 200; ++c) same &= frame[r * 200 + c] == raw[(50 + r) * 1524 + 100 + c];
  EXPECT_TRUE(same);

  // The exposure's milliseconds stop at 65535.
  cam->SetChipExposeTime(handle, 70e6);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 8193u);
  camera.clear_log();
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(camera.requests_of(0x12)[0].setup.value, 65535);

  // A refused exposure or a failed read: -1 and the buffer as it was.
  cam->SetChipExposeTime(handle, 999);
  std::fill(frame.begin(), frame.end(), 0xEE);
  camera.faults.push_back({.request = 0x12, .times = 1, .error = LIBUSB_ERROR_PIPE});
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  camera.faults.push_back({.endpoint = 0x82, .times = 1, .error = LIBUSB_ERROR_IO});
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  EXPECT_EQ(camera.requests_of(0x12).back().setup.value, 0) << "999 us is 0 ms";
  // A camera that sends nothing is given up: the exposure, 20 s and the single-frame time-out.
  cam->singleframetimeout = 1000;
  // The three failures run one after another without refilling the buffer, so the last check
  // covers them together.
  camera.faults.push_back({.endpoint = 0x82, .times = 1, .silent = true});
  const uint64_t start = clock.now_ms();
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  EXPECT_GE(clock.now_ms() - start, 21000u);
  // The upper bound shows that the wait ends soon after 20 s plus the 1000 ms time-out, with 1 s
  // left for the steps of the wait.
  EXPECT_LE(clock.now_ms() - start, 22000u);
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t b) { return b == 0xEE; }));
}

TEST_F(Hvx5, GuidePulsesAndTheFocusStripe) {
  uint64_t before = clock.slept();
  EXPECT_EQ(cam->Send2GuiderPort(handle, 1, 300), 0u);
  EXPECT_EQ(clock.slept() - before, 300u);
  // 300 is 0x012C. The duration is sent twice, each time as four bytes with the low byte first,
  // and the direction is in the index.
  EXPECT_EQ(control_writes(camera).back(), (Sent{0x10, 0, 0x20, {0x2C, 1, 0, 0, 0x2C, 1, 0, 0}}));
  // Direction 5 does not exist: the index is then 0, but the call still succeeds and waits the
  // full duration.
  for (uint32_t direction : {0u, 2u, 3u, 5u}) {
    before = clock.slept();
    EXPECT_EQ(cam->Send2GuiderPort(handle, direction, 100), 0u);
    EXPECT_EQ(clock.slept() - before, 100u);
    const uint16_t expected = direction == 0 ? 0x10 : direction == 2 ? 0x40 : direction == 3 ? 0x80 : 0;
    EXPECT_EQ(camera.requests_of(0x10).back().setup.index, expected) << direction;
  }

  // This region must survive the focus mode: the stripe replaces it in the region fields, and the
  // bin request at the end brings it back.
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 20, 300, 400), 0u);
  struct Case {
    uint32_t y, start;
  };
  // The stripe is 200 rows centred on y and kept inside 1024 rows: 500 starts at 400, 50 would
  // start at -50 and is held at 0, and 1000 would start at 900 and is held at 1024 - 200 = 824.
  // The x argument has no effect, since the stripe is 1280 wide.
  for (const Case& c : {Case{50, 0}, Case{500, 400}, Case{1000, 824}}) {
    camera.clear_log();
    EXPECT_EQ(cam->SetFocusSetting(handle, 7, c.y), 0u);
    EXPECT_EQ(std::tie(cam->roixstart, cam->roiystart, cam->roixsize, cam->roiysize),
              std::make_tuple(0u, c.start, 1280u, 200u));
    EXPECT_EQ(camera.requests_of(0x13).size(), 1u) << "the whole frame is still transferred";
  }
  ASSERT_EQ(cam->SetChipBinMode(handle, 1, 1), 0u);
  EXPECT_EQ(std::tie(cam->roixstart, cam->roiystart, cam->roixsize, cam->roiysize),
            std::make_tuple(10u, 20u, 300u, 400u));
}

// RIR6.

class Rir6 : public Hvx_Slot_Test<RIR6> {
 protected:
  void SetUp() override {
    Hvx_Slot_Test::SetUp();
    camera.old_ccd.on = true;
    camera.old_ccd.blocks = 3;
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  }
};

TEST_F(Rir6, TheTwoFieldsBecomeOneImageAndTheRegionIsCut) {
  EXPECT_TRUE(listed_exactly(*cam, {6, 7, 8, 9, 10, 19, 21, 22, 34, 35, 57}));
  EXPECT_DOUBLE_EQ(cam->ccdchiph, 3.725);
  // 1 x 1 from construction on: a frame before any bin request.
  EXPECT_EQ(std::tie(cam->psize, cam->ccdreg.LineSize, cam->ccdreg.VericalSize),
            std::make_tuple(954368u, uint16_t{800}, uint16_t{596}));
  std::vector<uint16_t> image(800 * 596);
  // The odd multiplier gives different values to any 65536 samples in a row, so a swapped field or
  // a shifted row cannot match by chance.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint16_t>(i * 40503u + 17);
  camera.old_ccd.frame = Sim::old_ccd_fields(image, 800, 596, 0);
  ASSERT_EQ(cam->SetChipResolution(handle, 100, 100, 200, 150), 0u);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(camera.old_ccd_refused, 0);
  EXPECT_EQ(camera.old_ccd_armed, 954368u);
  // Eight samples more than the region needs serve as a guard against writing past its end.
  std::vector<uint16_t> frame(200 * 150 + 8, 0xA5A5);
  uint32_t w, h, bpp, ch;
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, reinterpret_cast<uint8_t*>(frame.data())), 0u);
  EXPECT_EQ(std::tie(w, h, bpp, ch), std::make_tuple(200u, 150u, 16u, 1u));
  bool same = true;
  for (uint32_t r = 0; r < 150; ++r)
    for (uint32_t c = 0; c < 200; ++c) same &= frame[r * 200 + c] == image[(100 + r) * 800 + 100 + c];
  EXPECT_TRUE(same);
  EXPECT_EQ(frame[200 * 150], 0xA5A5) << "60 000 bytes delivered, no more";

  // 2 x 2 is not interlaced; another pair leaves the mode.
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  EXPECT_EQ(std::tie(cam->camx, cam->camy, cam->psize, cam->ccdreg.HBIN),
            std::make_tuple(400u, 298u, 238592u, uint8_t{2}));
  // 4 x 4 is accepted, but the size stays that of 2 x 2. The image for the next frame is therefore
  // built as 400 x 298.
  ASSERT_EQ(cam->SetChipBinMode(handle, 4, 4), 0u);
  EXPECT_EQ(cam->camx, 400u);
  std::vector<uint16_t> small(400 * 298);
  std::iota(small.begin(), small.end(), uint16_t{300});
  camera.old_ccd.frame = Sim::old_ccd_transfer(small, 0);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 400, 298), 0u);
  ASSERT_EQ(cam->SetChipBitsMode(handle, 8), 0u);
  // The text is compared as it stands, with the DAV8PRO.CPP name, although the class is RIR6;
  // changing the message breaks this check.
  EXPECT_TRUE(log.has("HVXCCD|DAV8PRO.CPP|SetChipBitMode|cambit=8"));
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  std::vector<uint8_t> eight(400 * 298, 0);
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, eight.data()), 0u);
  EXPECT_EQ(bpp, 8u);
  // The 8-bit mode keeps the high byte: sample 1000 is 300 + 1000 = 1300, or 0x0514, and gives 5.
  EXPECT_EQ(eight[1000], static_cast<uint8_t>(small[1000] >> 8));

  // A failed read: -1, the caller's buffer untouched.
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  camera.faults.push_back({.endpoint = 0x82, .times = 1, .error = LIBUSB_ERROR_IO});
  std::fill(eight.begin(), eight.end(), 0x5A);
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, eight.data()), 0xFFFFFFFFu);
  EXPECT_TRUE(std::all_of(eight.begin(), eight.end(), [](uint8_t b) { return b == 0x5A; }));
}

// Calls the conversion directly on a 2 x 4 image, small enough to read the row order from the
// values. The result replaces the transfer in the same buffer, and its first 16 bytes hold the
// eight samples.
TEST_F(Rir6, FullResolutionRowsInterleaveTheFields) {
  // Rows t0 t1 t2 t3 of a transfer become t0 t2 t1 t3, each sample little-endian.
  const std::vector<uint16_t> rows = {0x1000, 0x1001, 0x2000, 0x2001, 0x3000, 0x3001, 0x4000, 0x4001};
  const Bytes transfer = Sim::old_ccd_transfer(rows, 0);
  std::memcpy(cam->rawarray.get(), transfer.data(), transfer.size());
  cam->ConvertDataBIN11(cam->rawarray.get(), 2, 4, 0);
  std::vector<uint16_t> image(8);
  std::memcpy(image.data(), cam->rawarray.get(), 16);
  EXPECT_EQ(image, (std::vector<uint16_t>{0x1000, 0x1001, 0x3000, 0x3001, 0x2000, 0x2001, 0x4000, 0x4001}));
}

// The duration is sent in units of 10 ms in a single byte: 500 gives 50, 9 is cut to 0, and 3000
// would give 300 and is held at 255. Directions 0 and 1 map to 0x20 and 0x10, the reverse of the
// HVX5, so the two tables cannot be shared.
TEST_F(Rir6, GuidePortTenthsHeldToAByte) {
  struct Case {
    uint32_t direction;
    uint16_t duration;
    Bytes sent;
  };
  for (const Case& c : {Case{0, 500, {0x20, 50}}, Case{1, 20, {0x10, 2}}, Case{2, 9, {0x40, 0}},
                        Case{3, 3000, {0x80, 255}}, Case{7, 100, {0, 10}}}) {
    SCOPED_TRACE(c.duration);
    const uint64_t before = clock.slept();
    EXPECT_EQ(cam->Send2GuiderPort(handle, c.direction, c.duration), 0u);
    EXPECT_EQ(control_writes(camera).back(), (Sent{0xC9, 0, 0, c.sent}));
    EXPECT_EQ(clock.slept(), before) << "the camera times the pulse";
  }
  camera.faults.push_back({.request = 0xC9, .times = 1, .error = LIBUSB_ERROR_PIPE});
  EXPECT_EQ(cam->Send2GuiderPort(handle, 0, 10), 0xFFFFFFFFu);
  EXPECT_EQ(cam->SetChipSpeed(handle, 2), 0xFFFFFFFFu);
  cam->SetChipExposeTime(handle, 1500000);
  EXPECT_EQ(cam->ccdreg.exposure, 1500u);
  EXPECT_EQ(cam->BeginLiveExposure(handle), 0xFFFFFFFFu);
}

// RAR0I.

class Rar0i : public Hvx_Slot_Test<RAR0I> {
 protected:
  void SetUp() override {
    Hvx_Slot_Test::SetUp();
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  }
};

TEST_F(Rar0i, GainAndExposureCommands) {
  EXPECT_TRUE(listed_exactly(*cam, {6, 8, 9, 19, 21, 35, 57, 58}));
  struct Gain {
    double gain;
    Commands sent;
  };
  // Up to about 64 the gain is sent in sixteenths, high byte first: 10 gives 160, and 63.9 gives
  // 1022 or 0x03FE. Higher gains hold this value at 1023 and change the {6, n} command instead.
  // 64.5 falls between the two ranges and sends nothing.
  for (const Gain& g : {Gain{10, {{6, 0}, {2, 0, 160}}}, Gain{63.9, {{6, 0}, {2, 0x03, 0xFE}}},
                        Gain{66, {{6, 2}, {2, 0x03, 0xFF}}}, Gain{64.5, {}}, Gain{-3, {{6, 0}, {2, 0, 0}}},
                        Gain{90, {{6, 3}, {2, 0x03, 0xFF}}}}) {
    SCOPED_TRACE(g.gain);
    camera.clear_log();
    EXPECT_EQ(cam->SetChipGain(handle, g.gain), 0u);
    EXPECT_EQ(sent_on(camera, 0x01), g.sent);
    // The field keeps the gain as requested, even when the command was held to a limit or nothing
    // was sent.
    EXPECT_DOUBLE_EQ(cam->camgain, g.gain);
  }
  struct Exposure {
    double us;
    Bytes coarse, fine;
  };
  // The fine value runs backwards: with the coarse value at 0, 100 us gives 0x01F7 or 503, while
  // the longer 20 000 us gives 203. At 100 000 us the coarse value 64 takes over most of the time.
  for (const Exposure& e : {Exposure{20000, {4, 0, 0, 0}, {5, 0, 203}}, Exposure{100000, {4, 0, 0, 64}, {5, 0, 6}},
                            Exposure{100, {4, 0, 0, 0}, {5, 0x01, 0xF7}}}) {
    SCOPED_TRACE(e.us);
    camera.clear_log();
    const uint64_t before = clock.slept();
    EXPECT_EQ(cam->SetChipExposeTime(handle, e.us), 0u);
    EXPECT_EQ(sent_on(camera, 0x01), (Commands{e.coarse, e.fine}));
    EXPECT_EQ(clock.slept() - before, 10u);
  }
  EXPECT_EQ(cam->SetChipSpeed(handle, 1), 0u);
  EXPECT_EQ(cam->usbspeed, 0u);
}

TEST_F(Rar0i, TheBlockAndTheFixedLiveWindow) {
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  ASSERT_EQ(camera.last_block.size(), 64u);
  Bytes block(64, 0);
  // 692 is the length of a transferred row in samples, stored high byte first as 2 and 180. The
  // live window below is cut with the same row length.
  block[7] = 692 >> 8;
  block[8] = 692 & 0xFF;
  block[18] = 160;
  block[58] = 32;
  EXPECT_EQ(camera.last_block, block);
  // 697 856 bytes are a lead of 320 bytes and 504 rows of 692 two-byte samples.
  EXPECT_EQ(std::tie(cam->psize, cam->totalp), std::make_tuple(697856u, 1u));

  const Bytes raw = pattern(697856, 5);
  camera.frames = {.on = true, .trigger = 0xB3, .endpoint = 0x86, .bytes = 697856, .repeat = true, .frame = raw};
  camera.clear_log();
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  EXPECT_EQ(sent_on(camera, 0x01), (Commands{{0xFF}}));
  std::vector<uint8_t> frame(640 * 480 * 2, 0xEE);
  uint32_t w, h, bpp, ch;
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
    EXPECT_EQ(std::tie(w, h, bpp, ch), std::make_tuple(640u, 480u, 16u, 1u));
    // That is 320 + (12 x 692 + 32) x 2: the lead, twelve whole rows and 32 samples of the
    // thirteenth.
    EXPECT_EQ(frame[0], raw[16992]) << "the window starts at transfer byte 16 992";
    bool same = true;
    for (uint32_t r = 0; r < 480; ++r)
      same &= std::memcmp(frame.data() + r * 1280, raw.data() + 320 + ((12 + r) * 692 + 32) * 2, 1280) == 0;
    EXPECT_TRUE(same);
  }
  EXPECT_EQ(camera.frames_armed, 2u);
  // Any other region would come back as the fixed window: it is refused, nothing changed.
  EXPECT_EQ(cam->SetChipResolution(handle, 10, 10, 100, 100), 0xFFFFFFFFu);
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 320, 240), 0xFFFFFFFFu);
  EXPECT_EQ(std::tie(cam->roixstart, cam->roixsize, cam->roiysize), std::make_tuple(0u, 640u, 480u));
  uint32_t fw = 0, fh = 0;
  EXPECT_EQ(cam->GetFrameSize(&fw, &fh), 0u);
  EXPECT_EQ(std::tie(fw, fh), std::make_tuple(640u, 480u));
  camera.faults.push_back({.endpoint = 0x86, .times = 1, .error = LIBUSB_ERROR_IO});
  std::fill(frame.begin(), frame.end(), 0xEE);
  EXPECT_EQ(cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t b) { return b == 0xEE; }));
  camera.clear_log();
  EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
  // The stop sends the same single byte as the start of live mode, so the log had to be cleared to
  // tell them apart.
  EXPECT_EQ(sent_on(camera, 0x01), (Commands{{0xFF}}));

  cam->flagquit = 0;
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0xFFFFFFFFu);
  EXPECT_EQ(cam->flagquit.load(), 1);
  ASSERT_EQ(cam->SetFocusSetting(handle, 0, 50), 0u);
  EXPECT_EQ(std::tie(cam->roiystart, cam->roiysize, cam->roixsize), std::make_tuple(0u, 200u, 640u));
  // Centred on row 450 the stripe would start at 350 and run past row 480, so it is held at 480 -
  // 200 = 280.
  ASSERT_EQ(cam->SetFocusSetting(handle, 0, 450), 0u);
  EXPECT_EQ(cam->roiystart, 280u);
}

TEST_F(Rar0i, GuidePulseWaitsThenReadsTheAcknowledgement) {
  uint64_t before = clock.slept();
  EXPECT_EQ(cam->Send2GuiderPort(handle, 2, 40), 0u);
  EXPECT_EQ(clock.slept() - before, 40u);
  auto pulses = camera.requests_of(0x10);
  // The first request is the pulse, and the second reads from the camera after the wait. Its index
  // depends on the direction: 24 for direction 2 and 34 for the unknown direction 9, whose pulse
  // index is 0.
  ASSERT_EQ(pulses.size(), 2u);
  EXPECT_EQ(pulses[0].setup.index, 0x40);
  EXPECT_EQ(pulses[0].data, (Bytes{40, 0, 0, 0, 40, 0, 0, 0}));
  EXPECT_TRUE(pulses[1].setup.in());
  EXPECT_EQ(pulses[1].setup.index, 24);
  camera.clear_log();
  EXPECT_EQ(cam->Send2GuiderPort(handle, 9, 10), 0u);
  pulses = camera.requests_of(0x10);
  ASSERT_EQ(pulses.size(), 2u);
  EXPECT_EQ(pulses[0].setup.index, 0);
  EXPECT_EQ(pulses[1].setup.index, 34);

  camera.clear_log();
  EXPECT_EQ(cam->DisConnectCamera(handle), 0u);
  // Closing the camera sends a coarse exposure of zero, the same command as for the short
  // exposures above.
  EXPECT_EQ(sent_on(camera, 0x01), (Commands{{4, 0, 0, 0}}));
  handle = nullptr;
}

}  // namespace
