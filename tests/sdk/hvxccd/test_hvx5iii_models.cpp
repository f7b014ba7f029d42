// The generic HVX5III camera and the DDR-paced family base over a simulated camera and the
// real live engine: the generic camera's control list and ranges, setters that only store,
// its initialisation, a dropped live frame answering the frame length and a debayered 16-bit
// frame read into a buffer of the length the API reports; the paced base's
// frame-size and timing registers in order, an engine armed once for repeated single starts,
// stops that only flag it, and starts that fail when the engine or a register write does.

#include <algorithm>
#include <string>

#include "Hvx_Family_Test.h"
#include "sdk/hvxccd/src/HVX5IIICOMMON.h"
#include "sdk/hvxccd/src/VED5AZODAZIZIVOVAR.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"

namespace {

using Sim::SimHvxCamera;
using Bytes = std::vector<uint8_t>;
using Writes = std::vector<std::pair<int, int>>;

const Bytes kEnding{0xEE, 0x11, 0xDD, 0x22};
constexpr uint32_t kW = 64, kH = 8;

// The 0xB9 register writes recorded, as (register, value).
Writes fpga_writes(const SimHvxCamera& camera) {
  Writes w;
  // Keeps the order of sending, which the paced tests compare entry by entry.
  for (const auto& r : camera.requests_of(0xB9)) w.emplace_back(r.setup.index, r.setup.value);
  return w;
}

// The base class depends on T, so its members are not found by plain name inside this template;
// that is why they are reached through this->.
template <typename T>
class Hvx5III_Model : public Hvx_Family_Test<T> {
 protected:
  Hvx5III_Model() : Hvx_Family_Test<T>(0xC412) { this->short_idle_waits(); }
  void SetUp() override {
    Hvx_Family_Test<T>::SetUp();
    this->cam->camtype = 4046;  // the family streams on 0x81
  }
  // A kW x kH chip frame of 16 bits and its buffers.
  void small_chip() {
    T* c = this->cam;
    c->ccdimagew = c->camx = kW;
    c->ccdimageh = c->camy = kH;
    c->chipoutputbits = c->cambits = 16;
    // The qualified name bypasses the model's own SetChipResolution, which works with the limits
    // of its 4144x3064 sensor, and sets the small window through the family's code.
    ASSERT_EQ(c->HVX5IIIBASE::SetChipResolution(this->handle, 0, 0, kW, kH), 0u);
    ASSERT_EQ(c->InitImageBuffers(0), 0u);
  }
  // Frames 0 and 1 of the chip frame, then silence.
  void stream2() {
    SimHvxCamera::Stream s;
    s.on = true;
    s.endpoint = SimHvxCamera::kCoolerIn;
    s.body_bytes = kW * kH * 2;
    s.ending = kEnding;
    s.changes[2].stop = true;
    this->camera.set_stream(std::move(s));
  }
  // The predicate answers 0 once the queue holds that many frames of 1024 bytes. Tests wait for it
  // before they read, so a result does not depend on the engine's speed.
  bool queued(uint32_t frames) {
    return this->eventually([&] { return cydev[0].frameQueue.GetDataLen() >= frames * kW * kH * 2 ? 0u : 1u; });
  }
};

using Hvx5III_Common = Hvx5III_Model<HVX5IIICOMMON>;

// Present controls answer 0, except CAM_COLOR, which answers the debayer format. A non-zero answer
// to that id therefore does not mean that it is missing.
TEST_F(Hvx5III_Common, ControlListAndRanges) {
  cam->debayerformat = 4;
  for (int id : {0, 1, 5, 6, 7, 8, 9, 10, 12, 21, 22, 34, 35, 57, 58})
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0u) << id;
  EXPECT_EQ(cam->IsChipHasFunction(CAM_COLOR), 4u);
  for (int id : {2, 3, 4, 11, 14, 19, 23, 24, 72})
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0xFFFFFFFFu) << id;
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIICOMMON|IsChipHasFunction|IsChipHasFunction"));

  struct Range {
    int id;
    double min, max, step;
  };
  // Ids 2, 4 and 14 have a range although IsChipHasFunction reports them absent, so the range
  // lookup does not consult the control list.
  const Range ranges[] = {{0, -1, 1, 0.1},  {1, -1, 1, 0.1},    {2, 1, 4000, 1},         {4, 1, 4000, 1},
                          {5, 0, 2, 0.1},   {6, 0, 100, 1},     {7, 0, 2047, 1},         {8, 1, 3600000000.0, 1},
                          {9, 0, 1, 1},     {10, 8, 16, 8},     {12, 0, 60, 1},          {14, -50, 50, 0.5},
                          {18, -50, 50, 0.5}, {15, 0, 255, 1},  {16, 0, 255, 1}};
  for (const Range& r : ranges) {
    // -7 is in no expected range, so a value that was not written shows up as a mismatch.
    double lo = -7, hi = -7, st = -7;
    ASSERT_EQ(cam->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &lo, &hi, &st), 0u) << r.id;
    EXPECT_EQ(lo, r.min) << r.id;
    EXPECT_EQ(hi, r.max) << r.id;
    EXPECT_EQ(st, r.step) << r.id;
  }
  double lo = -7, hi = -7, st = -7;
  // An unknown id is refused without touching the three outputs, as the -7 checks below confirm.
  EXPECT_EQ(cam->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(11), &lo, &hi, &st), 0xFFFFFFFFu);
  EXPECT_EQ(lo, -7);
  EXPECT_EQ(hi, -7);
  EXPECT_EQ(st, -7);
}

TEST_F(Hvx5III_Common, SettersOnlyStore) {
  camera.clear_log();
  EXPECT_EQ(cam->SetChipGain(handle, 50), 0u);
  EXPECT_EQ(cam->camgain, 50);
  // Setting the gain also overwrites the three white balance values with 2000. The white balance
  // setters therefore have to come after it, as they do below, or their values would be lost.
  for (double v : {cam->camred2green, cam->camgreen, cam->camblue2green}) EXPECT_EQ(v, 2000.0);
  EXPECT_EQ(cam->SetChipOffset(handle, 77), 0u);
  EXPECT_EQ(cam->SetChipWBRed(handle, 11), 0u);
  EXPECT_EQ(cam->SetChipWBGreen(handle, 12), 0u);
  EXPECT_EQ(cam->SetChipWBBlue(handle, 13), 0u);
  EXPECT_EQ(cam->SetChipExposeTime(handle, 5000), 0u);
  EXPECT_EQ(cam->camoffset, 77);
  EXPECT_EQ(cam->camred2green, 11);
  EXPECT_EQ(cam->camgreen, 12);
  EXPECT_EQ(cam->camblue2green, 13);
  EXPECT_EQ(cam->camtime, 5000);
  EXPECT_TRUE(camera.control_requests().empty()) << "no vendor request carries them";
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIICOMMON|SetChipGain|camgain 50.000000"));

  // Bits: 8 and 16 only, then the last window again.
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(cam->chipoutputsizex, 4144u);
  // 4144 x 3064 pixels at two bytes each.
  EXPECT_EQ(cam->psize, 25394432u) << "the 16-bit frame a dropped live frame answers";
  // 12 is answered with 0 like a supported depth, but both depths stay at 16. A caller cannot
  // learn from the result that nothing changed.
  EXPECT_EQ(cam->SetChipBitsMode(handle, 12), 0u);
  EXPECT_EQ(cam->cambits, 16u);
  EXPECT_EQ(cam->chipoutputbits, 16u);
  EXPECT_EQ(cam->SetChipBitsMode(handle, 8), 0u);
  EXPECT_EQ(cam->cambits, 8u);
  EXPECT_EQ(cam->chipoutputbits, 8u);
  EXPECT_EQ(cam->lastxsize, 4144u);
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIICOMMON|SetChipResolution|the real resolution is 4144x3064"));
  // The same window was accepted at bin 1. At bin 2 it is refused, so the check takes the binning
  // into account.
  cam->camxbin = 2;
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 4144, 3064), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIICOMMON|SetChipResolution|x + xsize > 4144 || y + ysize > 3064"));

  // Besides the 728 x 512 window, this puts the bin of 2 set above back to 1.
  EXPECT_EQ(cam->SetFocusSetting(handle, 100, 200), 0u);
  EXPECT_EQ(cam->camx, 728u);
  EXPECT_EQ(cam->camy, 512u);
  EXPECT_EQ(cam->camxbin, 1u);
}

TEST_F(Hvx5III_Common, LiveStartSendsNothingAndADroppedFrameAnswersItsLength) {
  small_chip();
  stream2();
  camera.clear_log();
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  EXPECT_TRUE(camera.control_requests().empty()) << "the camera streams once initialised";
  ASSERT_TRUE(queued(2));
  // Set once both frames are queued, so the drop falls on frame 0 when it is read.
  cam->isgainupdate = 1;
  Bytes frame(kW * kH * 4, 0xA5);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  // A dropped frame answers its length, 1024, and not the 0xFFFFFFFF of the family base. A caller
  // has to take any non-zero answer as no frame delivered.
  EXPECT_EQ(GetHVXCCDLiveFrameInternal(handle, &w, &h, &bpp, &ch, frame.data()), kW * kH * 2);
  EXPECT_TRUE(log.has("HVXCCD|3A HVX5IIICOMMON|GetLiveFrame|SKIP one frame"));
  EXPECT_EQ(frame[0], 0xA5) << "nothing delivered";
  EXPECT_EQ(cam->isgainupdate, 1) << "not a delivered frame: the flag stays";
  cam->isgainupdate = 0;
  ASSERT_EQ(GetHVXCCDLiveFrameInternal(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  // Frame 0 went with the drop, so the delivered bytes are those of frame 1. The swap and the
  // comparison stop at 1024 bytes, before the ending that this copy still carries.
  Bytes sent = camera.stream_frame(1);
  for (size_t i = 0; i + 1 < kW * kH * 2; i += 2) std::swap(sent[i], sent[i + 1]);
  EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + kW * kH * 2, sent.begin()));
  EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
  EXPECT_EQ(cydev[0].Live.load(), 0);
  EXPECT_EQ(cam->flagquit.load(), 1);
  EXPECT_EQ(cam->lastxsize, 0u);
}

TEST_F(Hvx5III_Common, ADebayered16BitFrameFitsTheLengthTheApiReports) {
  // On the model's own sensor: three 16-bit samples a pixel.
  ASSERT_EQ(SetHVXCCDDebayerOnOff(handle, 1), 0u);
  EXPECT_GE(GetHVXCCDMemLength(handle), 4144u * 3064u * 6u);

  // A smaller sensor, on which the margin of four bytes a pixel still falls short, read
  // through the API into a buffer of exactly the length it reports.
  constexpr uint32_t w = 1024, h = 512;
  // 1024 x 512 pixels need 3145728 bytes at six bytes a pixel; four bytes a pixel would give
  // 2097152.
  cam->ccdimagew = cam->camx = w;
  cam->ccdimageh = cam->camy = h;
  cam->chipoutputbits = cam->cambits = 16;
  ASSERT_EQ(cam->HVX5IIIBASE::SetChipResolution(handle, 0, 0, w, h), 0u);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  // Every frame carries the same body, whichever of them the engine keeps.
  Bytes body(size_t{w} * h * 2);
  for (uint32_t i = 0; i < body.size(); ++i) body[i] = SimHvxCamera::stream_byte(5, i);
  SimHvxCamera::Stream s;
  s.on = true;
  s.endpoint = SimHvxCamera::kCoolerIn;
  s.body_bytes = static_cast<uint32_t>(body.size());
  // A head as long as the body replaces it entirely. It is a copy, because body is still needed
  // for the expected image.
  s.head = body;
  s.ending = kEnding;
  s.changes[2].stop = true;
  camera.set_stream(std::move(s));
  ASSERT_EQ(BeginHVXCCDLive(handle), 0u);
  // One whole frame is enough here, since the frames do not differ.
  ASSERT_TRUE(eventually([&] { return cydev[0].frameQueue.GetDataLen() >= body.size() ? 0u : 1u; }));

  const uint32_t length = GetHVXCCDMemLength(handle);
  // Stops before the failure code would be used as the size of a buffer of nearly 4 GB.
  ASSERT_NE(length, 0xFFFFFFFFu);
  Bytes frame(length);
  uint32_t fw = 0, fh = 0, bpp = 0, channels = 0;
  ASSERT_EQ(GetHVXCCDLiveFrame(handle, &fw, &fh, &bpp, &channels, frame.data()), 0u);
  EXPECT_EQ(fw, w);
  EXPECT_EQ(fh, h);
  EXPECT_EQ(bpp, 16u);
  EXPECT_EQ(channels, 3u);
  // The camera sends its samples most significant byte first.
  for (size_t i = 0; i + 1 < body.size(); i += 2) std::swap(body[i], body[i + 1]);
  Bytes rgb(size_t{w} * h * 6);
  // Uses the format the camera holds, so the comparison covers the byte swap, the three channels
  // and the length, not the demosaic itself.
  cam->BilinearDebayer(body.data(), w, h, 16, rgb.data(), cam->debayerformat);
  EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), frame.begin()));
  EXPECT_EQ(StopHVXCCDLive(handle), 0u);
}

using Hvx5III_Paced = Hvx5III_Model<VED5AZODAZIZIVOVAR>;

TEST_F(Hvx5III_Paced, LiveStartSendsFrameSizeTriggerAndTimingInOrder) {
  small_chip();
  // The register values follow from this size: 1920 x 1080 x 2 bytes are 4050 units of 1024, or
  // 0x0FD2, sent as 0, 0x0F and 0xD2 in registers 31 to 33. The stream keeps its small frames, and
  // none is read in this test.
  cam->ccdimagew = 1920;
  cam->ccdimageh = 1080;
  cam->vmax = 0x1234;
  cam->hmax = 0x3C0;
  stream2();
  camera.clear_log();
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  // vmax fills registers 22 to 25 and hmax 26 to 29, most significant byte first: 0x1234 goes out
  // as 0, 0, 0x12, 0x34 and 0x3C0 as 0, 0, 3, 0xC0.
  const Writes timing{{43, 0x1F}, {44, 0x40}, {37, 0}, {38, 2}, {36, 0}, {40, 2}, {22, 0}, {23, 0},
                      {24, 0x12}, {25, 0x34}, {26, 0},  {27, 0}, {28, 3}, {29, 0xC0}};
  // Register 35 is set to 0 before the pulse on register 1 and to 1 after the last timing value,
  // so it encloses the whole timing block.
  Writes expected{{31, 0}, {32, 0x0F}, {33, 0xD2}, {35, 0}, {1, 1}, {1, 0}};
  expected.insert(expected.end(), timing.begin(), timing.end());
  expected.emplace_back(35, 1);
  EXPECT_EQ(fpga_writes(camera), expected);
  for (const auto& r : camera.requests_of(0xB9)) EXPECT_EQ(r.data, Bytes{0});
  EXPECT_EQ(cam->updateskipframes, 0);
  EXPECT_EQ(cam->liverunning.load(), 1);
  EXPECT_EQ(cydev[0].Live.load(), 1);
  EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
  EXPECT_EQ(cydev[0].Live.load(), 1) << "a stop only flags the engine for arming";
  EXPECT_EQ(cam->flagquit.load(), 1);
  // Unlike the stop, the cancel really ends the engine and clears liverunning.
  EXPECT_EQ(cam->CancelExposingAndReadout(handle), 0u);
  EXPECT_EQ(cydev[0].Live.load(), 0);
  EXPECT_EQ(cam->liverunning.load(), 0);
}

TEST_F(Hvx5III_Paced, SingleStartsArmOnceUntilAStop) {
  small_chip();
  cam->flagquit = 1;  // as the sensor bases leave a new camera
  stream2();
  struct Step {
    const char* what;
    uint32_t result;
    bool frame_size;
  };
  // Both HVXCCD_READ_DIRECTLY and 0 mean success here; the first tells that this start armed the
  // engine, the second that it was armed already.
  for (const Step s : {Step{"first", HVXCCD_READ_DIRECTLY, true}, Step{"second", 0, false},
                       Step{"after a stop", HVXCCD_READ_DIRECTLY, true}}) {
    SCOPED_TRACE(s.what);
    if (std::string(s.what) == "after a stop") {
      ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
    }
    camera.clear_log();
    // Cleared so that the 1 checked below must come from this very start.
    cam->updateskipframes = 0;
    const uint64_t before = clock.slept();
    EXPECT_EQ(cam->BeginSingleExposure(handle), s.result);
    const Writes w = fpga_writes(camera);
    // Arming adds the three frame-size writes. The other 18 are register 35 twice, the two-write
    // pulse on register 1 and 14 timing values, and they go out at any single start.
    ASSERT_EQ(w.size(), s.frame_size ? 21u : 18u);
    EXPECT_EQ(w.front(), s.frame_size ? std::make_pair(31, 0) : std::make_pair(35, 0));
    EXPECT_EQ(w.back(), std::make_pair(35, 1));
    EXPECT_GE(clock.slept() - before, 10u) << "the trigger pulse lasts 10 ms";
    EXPECT_EQ(cam->updateskipframes, 1);
    EXPECT_EQ(cam->isexposureupdate, 1);
    EXPECT_EQ(cam->flagquit.load(), 0);
  }
}

TEST_F(Hvx5III_Paced, StartsFailWhenTheEngineOrARegisterWriteFails) {
  small_chip();
  stream2();
  // Skipping four writes lets the fifth fail, the first half of the pulse on register 1. The skip
  // of 10 further down falls among the timing registers.
  camera.faults.push_back({.request = 0xB9, .skip = 4, .times = 1, .error = LIBUSB_ERROR_PIPE});
  EXPECT_EQ(cam->BeginLiveExposure(handle), 0xFFFFFFFFu);
  // The cancel clears what the failed start may have left running, so the next start is tested
  // from a stopped engine.
  ASSERT_EQ(cam->CancelExposingAndReadout(handle), 0u);
  camera.faults.push_back({.request = 0xB9, .skip = 10, .times = 1, .error = LIBUSB_ERROR_PIPE});
  EXPECT_EQ(cam->BeginSingleExposure(handle), 0xFFFFFFFFu);
  ASSERT_EQ(cam->CancelExposingAndReadout(handle), 0u);

  // The first USB submission already fails, so the engine cannot come up and Live stays 0.
  bus.submit_error = LIBUSB_ERROR_IO;
  bus.submits_before_error = 0;
  EXPECT_EQ(cam->BeginLiveExposure(handle), 0xFFFFFFFFu);
  EXPECT_EQ(cydev[0].Live.load(), 0);
  EXPECT_EQ(cam->BeginSingleExposure(handle), 0xFFFFFFFFu) << "flagged for arming: the engine is tried again";
  bus.submit_error = 0;
}

}  // namespace
