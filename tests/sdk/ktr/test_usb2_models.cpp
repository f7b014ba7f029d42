// The seven USB2-generation model classes as the simulated camera hears them: their rows and
// constants, the RUR120 pair's start-up list, clock, exposure, gain and capture worker on
// endpoint 0x82, the KTC034MC's sensor controller, gain codes, bandwidth and slow clock, the
// KTC035/030 gain tables, window and white balance, and the KTC130MM's clock choice, gain and
// black-level calibration.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/CImgProc.h"
#include "sdk/ktr/KTCCamera.h"
#include "sdk/ktr/models/CCameraS120Usb2.h"
#include "sdk/ktr/models/CCameraUsb2Sync.h"

namespace {

using Kind = Journal_Entry::Kind;
using Sim::SimKtrCamera;

// The journal entry of one write to a 16-bit sensor register, for comparing with what the
// simulated camera heard.
Journal_Entry S16(int reg, int value) { return {Kind::sensor16, reg, value}; }

// The values written to one register, oldest first. The result is empty when the register was
// never written, so a test that takes back() relies on at least one write.
std::vector<int> writes16(const Journal& j, int reg) {
  std::vector<int> values;
  for (const Journal_Entry& e : j)
    if (e.kind == Kind::sensor16 && e.address == reg) values.push_back(e.value);
  return values;
}

// The first place of an entry at or after `from`, or j.size() when it is absent. Callers have to
// compare with the size before they use the result as an index.
size_t index_of(const Journal& j, const Journal_Entry& e, size_t from = 0) {
  for (size_t k = from; k < j.size(); ++k)
    if (j[k] == e) return k;
  return j.size();
}

size_t commands(const Journal& j, int code) {
  return static_cast<size_t>(std::count(j.begin(), j.end(), Cmd(code)));
}

// Puts simulated USB2 cameras behind the real model classes. Most tests plug a device, make its
// model, record the journal during one call and compare the register writes and commands in it.
class Ktr_Usb2_Models_Test : public Ktr_Model_Family_Test {
 protected:
  // The camera of `product`, the RUR120MM answering as that model (its product ID is the
  // other tests' plain camera).
  SimKtrCamera& plug_usb2(uint16_t product) {
    SimKtrCamera& camera = plug(product);
    if (product == 0x120A) camera.personality = Sim::ktr_rur120mm_personality();
    return camera;
  }

  // A capture's start as the camera of `product` hears it holds `start`, in one run.
  template <typename Model>
  void expect_worker_start(uint16_t product, const Journal& start) {
    plug(product).frame_interval_ms = 1;
    auto& camera = make<Model>(product);
    ASSERT_TRUE(camera.SetResolution(64, 16, 1, 0));
    // The mark is taken after the window is set, so the search covers only what the capture itself
    // sends.
    const uint64_t mark = journal_mark();
    capture_until(camera, [&] { return bus.while_quiet([&] { return device->frames_sent >= 1; }); });
    const Journal j = since(mark);
    // The entries must follow each other without a gap, so a command that slips in between them
    // fails the test as much as a wrong order does.
    EXPECT_NE(find_run(j, start), std::string::npos) << testing::PrintToString(j);
  }
};

// Each row is built through the model table and then asked for its properties, so a wrong class,
// name or constant in one row shows up under that row's class name.
TEST_F(Ktr_Usb2_Models_Test, TheSevenRowsMakeTheirClassesWithTheirConstants) {
  struct Row {
    uint16_t product;
    const char* class_name;
    const char* name;
    const char* key;
    int width, height;
    double pixel_um;
    bool colour;
    int bayer;
    int gain_min;
    int64_t exposure_min, exposure_max;
  };
  const Row rows[] = {
      {0x120B, "CCameraS120MC", "KTR RUR120MC", "RUR120MC", 1280, 960, 3.75, true, 2, 0, 64, 2000000000},
      {0x120A, "CCameraS120MM", "KTR RUR120MM", "RUR120MM", 1280, 960, 3.75, false, 0, 0, 64, 2000000000},
      {0x034B, "CCameraS034MC", "KTR KTC034MC", "KTC034MC", 728, 512, 5.6, true, 2, 0, 64, 60000000},
      {0x035A, "CCameraS035MM", "KTR KTC035MM", "KTC035MM", 752, 480, 6.0, false, 1, 1, 32, 1000000000},
      {0x035B, "CCameraS035MC", "KTR KTC035MC", "KTC035MC", 752, 480, 6.0, true, 1, 1, 32, 1000000000},
      {0x030A, "CCameraS030MC", "KTR KTC030MC", "KTC030MC", 640, 480, 6.0, true, 1, 1, 32, 4000000},
      {0x130A, "CCameraS130MM", "KTR KTC130MM", "KTC130MM", 1280, 1024, 5.2, false, 0, 0, 32, 2000000000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.class_name);
    std::unique_ptr<CCameraBase> made = made_by_row(r.product, r.class_name, r.name, r.key);
    ASSERT_NE(made, nullptr);
    KTCCameraInfo info{};
    made->GetCameraProperty(&info);
    EXPECT_EQ(info.MaxWidth, r.width);
    EXPECT_EQ(info.MaxHeight, r.height);
    EXPECT_DOUBLE_EQ(info.PixelSizeUm, r.pixel_um);
    EXPECT_EQ(info.BitDepth, 12);
    EXPECT_EQ(info.IsColour, r.colour ? 1 : 0);
    // The Bayer pattern is compared for colour models only. The value in a mono row is not
    // checked.
    if (r.colour) {
      EXPECT_EQ(info.BayerPattern, r.bayer);
    }
    EXPECT_EQ(info.HasST4Port, 1);
    EXPECT_EQ(info.HasCooler, 0);
    EXPECT_EQ(info.IsUSB3Camera, 0);
    expect_ranges(*made, {{KTC_GAIN, r.gain_min, 100, 50}, {KTC_EXPOSURE, r.exposure_min, r.exposure_max, 33000}});
    EXPECT_EQ(made->lExpTimeUs.load(), 33000);
    made.reset();
  }
}

TEST_F(Ktr_Usb2_Models_Test, TheRur120PairStartsAt33msWhateverWasSaved) {
  {
    CCameraS120MC saved;
    saved.lExpTimeUs = 500000;
    saved.iGain = 77;
    saved.SaveSetting();
  }
  // The constructor loads what the block above saved. The gain of 77 comes back, but the exposure
  // of half a second is replaced by 33 ms.
  CCameraS120MC again;
  EXPECT_EQ(again.lExpTimeUs.load(), 33000);
  EXPECT_EQ(again.iGain, 77);  // the other settings are taken
}

TEST_F(Ktr_Usb2_Models_Test, OpenReadsTheVersionWhereTheModelDoes) {
  // The RUR120 asks for its version in the open ('V', 3 reads 48: no refresh), the KTC035
  // only in InitCamera; a second open sends nothing.
  plug(0x120B).firmware_answer = {'V', 3};
  auto& rur = make<CCameraS120MC>(0x120B, true, false);
  EXPECT_EQ(device->requests_of(0xAD).size(), 1u);
  EXPECT_EQ(device->resets, 0);
  // The log is emptied first, so a request seen after the second open can only come from that
  // open.
  device->clear_log();
  EXPECT_TRUE(rur.OpenCamera(1));
  EXPECT_TRUE(device->requests.empty());

  // The test calls InitCamera itself for this model, which separates the requests of the open from
  // those of the initialisation.
  auto& ktc = make<CCameraS035MM>(0x035A, true, false);
  EXPECT_TRUE(device->requests_of(0xAD).empty());
  EXPECT_TRUE(ktc.InitCamera());
  EXPECT_EQ(device->requests_of(0xAD).size(), 1u);
}

// ---- RUR120.

TEST_F(Ktr_Usb2_Models_Test, Rur120StartUpSkipsTheUnknownSequencerAndAnalogRows) {
  const auto& list = Ktr::kRur120Usb2StartupList;
  EXPECT_EQ(list.size(), 118u);
  // Of the 118 rows 95 are marked as not known, which leaves 23 to be sent. The checks below make
  // sure that registers from the skipped rows are not written.
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const Ktr::Register_Entry& e) { return !e.bKnown; }), 95);
  plug_usb2(0x120A);
  const Journal j = heard([&] { make<CCameraS120MM>(0x120A); });
  EXPECT_TRUE(writes16(j, 0x3086).empty());
  EXPECT_TRUE(writes16(j, 0x3088).empty());
  for (int reg : {0x3EDA, 0x3ED6, 0x3044, 0x30E0, 0x30E8}) EXPECT_TRUE(writes16(j, reg).empty()) << reg;
  // The known rows in their order, after the 48 MHz input, 8-bit output and stream off.
  const size_t reset = index_of(j, S16(0x301A, 0x0001));
  ASSERT_LT(reset, j.size());
  // A missing 0xA4 command fails here too: index_of then gives j.size(), which is not below
  // `reset`.
  EXPECT_LT(index_of(j, Cmd(0xA4)), reset);
  EXPECT_EQ(j[reset + 1], Nap(100));
  EXPECT_EQ(j[reset + 2], S16(0x309E, 0));
  const size_t settle = index_of(j, S16(0x301A, 0x10DC), reset);
  // Guards the two entries read after this one, which would otherwise lie past the journal's end.
  ASSERT_LT(settle + 2, j.size());
  EXPECT_EQ(j[settle + 1], Nap(250));
  // The two values differ only in bit 2 (0x0004): it is set, held for 250 ms and cleared again,
  // with nothing sent in between.
  EXPECT_EQ(j[settle + 2], S16(0x301A, 0x10D8));
}

TEST_F(Ktr_Usb2_Models_Test, Rur120ClockFollowsTheRowAndDepth) {
  struct Case {
    int columns;
    bool wide;
    int clock;
  };
  // Narrower rows allow a faster clock, and 16-bit samples halve it: 1280 columns run at 50 or 25,
  // 640 at 80 or 40. The exception is a row of 320 columns or fewer, which runs at 80 in both
  // depths. 321 and 320 test that edge.
  for (const Case& c : {Case{1280, false, 50}, Case{1280, true, 25}, Case{1000, false, 62}, Case{900, false, 66},
                        Case{640, false, 80}, Case{640, true, 40}, Case{321, true, 50}, Case{320, true, 80},
                        Case{320, false, 80}})
    EXPECT_EQ(Ktr::Rur120_Usb2_Clock(c.columns, c.wide), c.clock) << c.columns << " " << c.wide;

  plug_usb2(0x120A);
  auto& camera = make<CCameraS120MM>(0x120A);
  camera.bHighSpeed = true;
  const Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(320, 240, 1, 4)); });
  EXPECT_EQ(camera.iFclk, 80);
  EXPECT_EQ(writes16(j, 0x3030).back(), 80);
  EXPECT_EQ(writes16(j, 0x302E).back(), 6);
  // The frame length register gets the window's height plus 26 lines, here 266.
  EXPECT_EQ(writes16(j, 0x300A).back(), 240 + 26);
  // Windows whose pixel count is not a multiple of 1024 are refused.
  EXPECT_FALSE(camera.SetResolution(100, 100, 1, 0));
  // The size is given after binning, so 1280 x 960 at bin 2 would need 2560 x 1920 sensor pixels.
  // 640 x 480 at bin 2 needs exactly the full sensor, which leaves 0 as the only start.
  EXPECT_FALSE(camera.SetResolution(1280, 960, 2, 0));
  EXPECT_TRUE(camera.SetResolution(640, 480, 2, 0));
  EXPECT_EQ(camera.iStartX, 0);
}

// A width or height so large that it times the bin past the int range is refused, not
// wrapped round to a window that seems to fit the sensor.
TEST_F(Ktr_Usb2_Models_Test, HugeWindowsAreRefusedAtEveryBin) {
  const auto expect_refused = [](CCameraBase& camera) {
    const int width = camera.iRoiWidth, height = camera.iRoiHeight;
    // Doubled in 32 bits, these become -2147483648 and -2048, which a plain comparison with the
    // sensor's size would let through. Both are multiples of 1024, so the rule on the pixel count
    // does not refuse them either.
    for (const int huge : {0x40000000, 0x7FFFFC00}) {
      EXPECT_FALSE(camera.SetResolution(huge, huge, 2, 0)) << camera.iPID << " " << huge;
      EXPECT_FALSE(camera.SetResolution(huge, 16, 2, 0)) << camera.iPID << " " << huge;
    }
    // A refused call must leave the window in use as it was.
    EXPECT_EQ(camera.iRoiWidth, width);
    EXPECT_EQ(camera.iRoiHeight, height);
  };
  plug_usb2(0x120A);
  expect_refused(make<CCameraS120MM>(0x120A));
  expect_refused(make<CCameraS034MC>(0x034B));
  expect_refused(make<CCameraS130MM>(0x130A));
}

// A start at the far end of the int range is pulled back into the sensor like any other.
TEST_F(Ktr_Usb2_Models_Test, StartsNearTheIntLimitArePulledIntoTheSensor) {
  const auto expect_clamped = [](CCameraBase& camera) {
    ASSERT_TRUE(camera.SetResolution(64, 16, 1, 0));
    // Adding the width to such a start would overflow an int, so the limit has to be found by
    // subtraction. For the RUR120MM the result is 1280 - 64 = 1216 and 960 - 16 = 944.
    camera.SetStartPos(INT_MAX, INT_MAX);
    EXPECT_EQ(camera.iStartX, camera.iMaxWidth - 64) << camera.iPID;
    EXPECT_EQ(camera.iStartY, camera.iMaxHeight - 16) << camera.iPID;
  };
  plug_usb2(0x120A);
  expect_clamped(make<CCameraS120MM>(0x120A));
  expect_clamped(make<CCameraS035MM>(0x035A));
  expect_clamped(make<CCameraS130MM>(0x130A));
}

TEST_F(Ktr_Usb2_Models_Test, Rur120RunsAt24MHzBeyond99999usAndBack) {
  auto& camera = make<CCameraS120MC>(0x120B);
  const int fast = camera.iFclk;
  // The test proves a change of clock only if the camera does not already run at 24.
  ASSERT_NE(fast, 24);
  Journal j = heard([&] { camera.SetExp(150000, false); });
  EXPECT_EQ(camera.iFclk, 24);
  // Command 0xA3 selects the slow clock and 0xA4 the fast one. Each must be sent exactly once per
  // crossing, and the sensor register 0x30B0 has to change along with it.
  EXPECT_EQ(commands(j, 0xA3), 1u);
  EXPECT_EQ(device->sensor16[0x30B0] & 0x5300, 0x5300);
  j = heard([&] { camera.SetExp(50000, false); });
  EXPECT_EQ(camera.iFclk, fast);
  EXPECT_EQ(commands(j, 0xA4), 1u);
  EXPECT_EQ(device->sensor16[0x30B0] & 0xF000, 0x1000);
  // Beyond 4 s the worker times the exposure.
  camera.SetExp(5000000, false);
  EXPECT_TRUE(camera.bLongExpMode);
  // 5 s is past the 4 s limit, so the sensor's own exposure register holds the fixed value 0x2FFF
  // and not a line count worked out from the 5 s.
  EXPECT_EQ(device->sensor16[0x3012], 0x2FFF);
}

TEST_F(Ktr_Usb2_Models_Test, Rur120GainStepsOfTheMonoAndColourModels) {
  plug_usb2(0x120A);
  auto& mono = make<CCameraS120MM>(0x120A);
  // The mono model's slope grows with the gain: 4 codes per step at 70, 6 at 90. Comparing with a
  // vector of one value also proves that the register is written only once.
  Journal j = heard([&] { mono.SetGain(70, false); });
  EXPECT_EQ(writes16(j, 0x305E), std::vector<int>{88});  // 4 x 70 - 192
  j = heard([&] { mono.SetGain(90, false); });
  EXPECT_EQ(writes16(j, 0x305E), std::vector<int>{188});  // 6 x 90 - 352
  auto& colour = make<CCameraS120MC>(0x120B);
  j = heard([&] { colour.SetGain(70, false); });
  EXPECT_EQ(writes16(j, 0x3056), std::vector<int>{76});  // 2 x 70 - 64
  // The second register follows the white balance: at 55 it would get the same 76 as 0x3056, and
  // other values scale it in proportion, with the fraction dropped.
  EXPECT_EQ(writes16(j, 0x305A), std::vector<int>{76 * colour.iWB_R / 55});
  // White balance values are pulled into 1 to 100, so 0 becomes 1 and 200 becomes 100, and the
  // call still succeeds.
  EXPECT_TRUE(colour.SetWB(0, 200, false));
  EXPECT_EQ(colour.iWB_R, 1);
  EXPECT_EQ(colour.iWB_B, 100);
}

TEST_F(Ktr_Usb2_Models_Test, Rur120TemperatureUsesItsCalibrationOrTheFallback) {
  struct Case {
    uint16_t c70, c55, raw;
    float degrees;
  };
  // The first case lies on the line through the two calibration points: 55 + (30 - 20) x 15 / (40
  // - 20) = 62.5. In the second the points are equal, so the slope would divide by zero. In the
  // third the line gives 126.25. Both of these report 20 instead.
  for (const Case& c : {Case{40, 20, 30, 62.5f}, Case{30, 30, 400, 20.0f}, Case{100, 20, 400, 20.0f}}) {
    plug(0x120B);
    device->sensor16[0x30C6] = c.c70;
    device->sensor16[0x30C8] = c.c55;
    device->sensor16[0x30B2] = c.raw;
    auto& camera = make<CCameraS120MC>(0x120B);
    EXPECT_FLOAT_EQ(camera.GetSensorTempInside(), c.degrees) << c.c70 << " " << c.c55;
  }
}

TEST_F(Ktr_Usb2_Models_Test, Rur120WorkerDropsTheFirstFrameAndRepairsTheHead) {
  for (const bool colour : {false, true}) {
    SCOPED_TRACE(colour);
    const uint16_t product = colour ? 0x120B : 0x120A;
    plug_usb2(product).frame_interval_ms = 1;
    CCameraBase& camera = colour ? static_cast<CCameraBase&>(make<CCameraS120MC>(product))
                                 : static_cast<CCameraBase&>(make<CCameraS120MM>(product));
    ASSERT_TRUE(camera.SetResolution(64, 16, 1, 4));
    // The mono camera's frames also go through its gamma table, once unpacked.
    const int gamma = colour ? 50 : 70;
    ASSERT_TRUE(camera.SetGamma(gamma));
    std::vector<uint8_t> image(64 * 16 * 2);
    int counter = 0;
    capture_until(camera, [&] {
      if (!camera.GetImage(image.data(), static_cast<int>(image.size()), 100)) return false;
      // The count of frames sent so far limits the search below for the frame that this image came
      // from.
      counter = bus.while_quiet([&] { return device->frames_sent; });
      return true;
    });
    // Nothing queued comes from the first frame: the first image is at least the second.
    const int row = 64 * 2, reach = (colour ? 2 : 1) * row;
    std::vector<uint8_t> sent(image.size());
    const Sim::SimKtrSensorStream* stream = device->personality->sensor_stream;
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->endpoint, 0x82);
    // Find the counter whose frame this is (the sim's pattern), then compare.
    bool matched = false;
    // The search starts at 2, so an image made from the first frame finds no match and fails the
    // test.
    for (int c = 2; c <= counter + 1 && !matched; ++c) {
      for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = SimKtrCamera::sensor_stream_byte(*stream, static_cast<uint16_t>(c), static_cast<int>(i),
                                                   static_cast<int>(sent.size()), true);
      // The first 8 bytes of a frame are overwritten with those one row further down, or two rows
      // down in colour, where the row below has other Bayer colours. The same repair is applied
      // here to the pattern before the comparison.
      std::copy_n(sent.begin() + reach, 8, sent.begin());
      std::vector<uint8_t> unpacked(sent.size());
      auto* words = reinterpret_cast<uint16_t*>(unpacked.data());
      CImgProc::Unpack12(reinterpret_cast<const uint16_t*>(sent.data()), words, sent.size() / 2);
      // Gamma 50 leaves the samples alone. Any other value goes through the table, which is
      // indexed by the unpacked sample, so unpacking has to come first.
      if (gamma != 50)
        for (size_t w = 0; w < unpacked.size() / 2; ++w) words[w] = camera.pGammaLUT16[words[w]];
      matched = unpacked == image;
    }
    EXPECT_TRUE(matched);
  }
}

TEST_F(Ktr_Usb2_Models_Test, Rur120ShortFramesLengthenTheLineThenResetTheLink) {
  plug_usb2(0x120A).frame_interval_ms = 1;
  auto& camera = make<CCameraS120MM>(0x120A);
  ASSERT_TRUE(camera.SetResolution(64, 16, 1, 0));
  camera.SetFPSPerc(80, false);
  // Kept before the capture, as the worker is expected to write this line length plus 30 once
  // frames arrive short.
  const int line = camera.usHMAX;
  for (int k = 0; k < 4; ++k) device->frame_script.push_back({.kind = SimKtrCamera::Frame_Injection::Kind::short_by,
                                                               .bytes = 100});
  // After the four short frames come 50 empty ones, enough to reach the worker's drop limit and
  // make it reset the link.
  for (int k = 0; k < 50; ++k) device->frame_script.push_back({.kind = SimKtrCamera::Frame_Injection::Kind::empty});
  // Resets are counted from here, so one made while the camera was opened does not end the wait
  // early.
  const int resets_before = device->resets;
  const std::string log =
      capture_until(camera, [&] { return bus.while_quiet([&] { return device->resets >= resets_before + 2; }); });
  const Journal j = since(0);
  EXPECT_NE(log.find("try lowing pkg!!"), std::string::npos);
  EXPECT_NE(index_of(j, S16(0x300C, line + 30)), j.size());
  EXPECT_NE(log.find("DropCount more than 50, reset!"), std::string::npos) << log;
}

// ---- KTC034MC.

TEST_F(Ktr_Usb2_Models_Test, Ktc034GainCodes) {
  struct Case {
    double factor;
    uint16_t code;
  };
  // In these codes the low byte is what remains of the factor times 32, less 1: 2.0 gives 63
  // (0x3F), and 3.0 in the doubled range 0x20 gives 1.5 x 32 - 1 = 47 (0x2F). Below 1 the code
  // stays at 0x1F, and from 128 on it stays at 0x80FF.
  for (const Case& c : {Case{0.5, 0x101F}, Case{2.0, 0x103F}, Case{3.0, 0x202F}, Case{64, 0x40FF}, Case{128, 0x80FF},
                        Case{300, 0x80FF}})
    EXPECT_EQ(Ktr::Ktc034_Gain_Code(c.factor), c.code) << c.factor;
  EXPECT_DOUBLE_EQ(Ktr::Ktc034_Gain_Factor(16), 2.0);
  EXPECT_DOUBLE_EQ(Ktr::Ktc034_Gain_Factor(24), 3.0);
  EXPECT_DOUBLE_EQ(Ktr::Ktc034_Gain_Factor(100), 64.0);
}

TEST_F(Ktr_Usb2_Models_Test, Ktc034HostCommandsWaitOutTheBusyBit) {
  auto& camera = make<CCameraS034MC>(0x034B);
  device->host_busy_reads = 3;
  EXPECT_EQ(camera.HostCommand(0x8101), 0);
  // The bit now stays busy longer than the command is willing to wait: it gives up after 100 polls
  // and returns 6.
  device->host_busy_reads = 1000;
  const Journal j = heard([&] { EXPECT_EQ(camera.HostCommand(0x8101), 6); });
  EXPECT_EQ(std::count(j.begin(), j.end(), Journal_Entry{Kind::request, 0xA7, 0x0040}), 100);
  // Most of the 1000 busy reads are still pending and would make the next command time out as
  // well.
  device->host_busy_reads = 0;
  EXPECT_EQ(camera.StartSysStreaming(), 0);
  EXPECT_EQ(device->sensor16[0xFC00] >> 8, 0x31);
}

TEST_F(Ktr_Usb2_Models_Test, Ktc034BandwidthAndTheSlowClock) {
  auto& camera = make<CCameraS034MC>(0x034B);
  // 45 is below the lowest share and is raised to 50. With the second argument true the share
  // becomes 80 whatever was asked for.
  EXPECT_TRUE(camera.SetFPSPerc(45, false));
  EXPECT_EQ(camera.iBandwidthPerc, 50);
  // The register takes half of usHMAX. The same halving applies below to the slow clock's 4095,
  // which is written as 2047.
  EXPECT_EQ(device->sensor16[0x300C], camera.usHMAX / 2);
  EXPECT_TRUE(camera.SetFPSPerc(45, true));
  EXPECT_EQ(camera.iBandwidthPerc, 80);
  EXPECT_FALSE(camera.bAutoBandwidth);
  // Remembered to show that the return from the slow clock restores this line length and not the
  // 4095 used meanwhile.
  const uint16_t line = camera.usHMAX;

  Journal j = heard([&] { camera.SetExp(700000, false); });
  EXPECT_EQ(commands(j, 0xA3), 1u);
  EXPECT_EQ(camera.iFclk, 24);
  EXPECT_EQ(camera.usHMAX, 4095);
  EXPECT_EQ(device->sensor16[0x300C], 4095 / 2);
  EXPECT_FALSE(camera.SetFPSPerc(60, false));  // from 600,000 us on, nothing changes
  EXPECT_EQ(camera.iBandwidthPerc, 80);
  j = heard([&] { camera.SetExp(400000, false); });
  EXPECT_EQ(commands(j, 0xA4), 1u);
  EXPECT_EQ(camera.iFclk, 48);
  EXPECT_EQ(camera.usHMAX, line);
  EXPECT_EQ(device->sensor16[0x300C], line / 2);
  // Exactly 600,000 us already counts as long, so the bandwidth is refused here as it was at
  // 700,000.
  camera.SetExp(600000, false);
  EXPECT_FALSE(camera.SetFPSPerc(60, false));
  EXPECT_EQ(camera.iBandwidthPerc, 80);
}

TEST_F(Ktr_Usb2_Models_Test, Ktc034CompanionThreadAppliesExposureAndGainDuringCapture) {
  plug(0x034B).frame_interval_ms = 1;
  auto& camera = make<CCameraS034MC>(0x034B);
  ASSERT_TRUE(camera.SetResolution(64, 16, 1, 0));
  ASSERT_TRUE(camera.StartCapture(false));
  // The exposure in lines: 48 clocks per microsecond for 20,000 us make 960,000 clocks, less 29,
  // divided by the line length and truncated.
  const int lines = static_cast<int>((48 * 20000 - 29) / camera.usHMAX);
  {
    // As the camera API calls them: under the camera lock.
    std::scoped_lock lock(camera.csCamera);
    camera.SetExp(20000, false);
    camera.SetGain(16, false);
  }
  // The setters return before the sensor has the values, because another thread writes them during
  // a capture. So the test waits until both registers agree; 0x103F is the code of factor 2.0,
  // which gain 16 stands for.
  EXPECT_TRUE(eventually([&] {
    return bus.while_quiet([&] { return device->sensor16[0x3012] == lines && device->sensor16[0x3056] == 0x103F; });
  }));
  camera.StopCapture();
}

// The worker's start as the KTC034MC hears it: the stream stopped, the controller started and
// left 100 ms to settle before the stream starts.
TEST_F(Ktr_Usb2_Models_Test, Ktc034LetsItsControllerSettleBeforeTheStreamStarts) {
  expect_worker_start<CCameraS034MC>(0x034B, {Cmd(0xAA), Cmd(0xAF), Nap(100), Cmd(0xA9)});
}

// ---- KTC035 and KTC030.

TEST_F(Ktr_Usb2_Models_Test, Ktc035GainCrossesBetweenItsTables) {
  struct Case {
    int gain, position;
  };
  // The positions fit gain x 59 / 100, truncated: 80 gives 47 and 82 gives 48. Gains outside the
  // range end at the first or last position.
  for (const Case& c : {Case{1, 0}, Case{80, 47}, Case{82, 48}, Case{100, 59}, Case{0, 0}, Case{150, 59}})
    EXPECT_EQ(Ktr::Ktc035_Gain_Position(c.gain), c.position) << c.gain;
  auto& camera = make<CCameraS035MC>(0x035B);
  // Starts in the upper table, so the next call has to cross down into the lower one.
  camera.SetGain(90, false);
  Journal j = heard([&] { camera.SetGain(10, false); });
  // Going down, register 0x80 first returns to its base value and then 0x35 takes the analog gain.
  // Going up, 0x35 is set to 111 before 0x80 takes the digital gain. The whole journal is
  // compared, so the order counts and no further write is allowed.
  EXPECT_EQ(j, (Journal{S16(0x80, 0x4F4), S16(0x35, Ktr::kKtc035AnalogGains[5])}));
  j = heard([&] { camera.SetGain(90, false); });
  EXPECT_EQ(j, (Journal{S16(0x35, 111), S16(0x80, Ktr::kKtc035DigitalGains[5])}));
}

TEST_F(Ktr_Usb2_Models_Test, Ktc035WindowBlankingAndClock) {
  auto& camera = make<CCameraS035MM>(0x035A);
  EXPECT_EQ(camera.iFclk, 30);  // its SetCMOSClk refuses 30: kept through InitCamera
  EXPECT_EQ(camera.Blanking(), 61);
  ASSERT_TRUE(camera.SetResolution(320, 240, 1, 0));
  // The narrower window gets more blanking, 340 in place of 61.
  EXPECT_EQ(camera.Blanking(), 340);
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  const Journal j = heard([&] { camera.SetStartPos(100, 0); });
  EXPECT_EQ(writes16(j, 1), std::vector<int>{13});
  auto& ktc030 = make<CCameraS030MC>(0x030A);
  EXPECT_EQ(ktc030.Blanking(), 94);
  EXPECT_EQ(ktc030.iFclk, 24);
}

TEST_F(Ktr_Usb2_Models_Test, Ktc035FramesTakeTheirHeadWordFromOneWordPerColumnOn) {
  plug(0x035A).frame_interval_ms = 1;
  auto& camera = make<CCameraS035MM>(0x035A);
  ASSERT_TRUE(camera.SetResolution(64, 16, 1, 0));
  std::vector<uint8_t> image(64 * 16);
  capture_until(camera, [&] { return camera.GetImage(image.data(), static_cast<int>(image.size()), 100); });
  // In an 8-bit image 64 columns wide, 64 words of 4 bytes are 256 bytes, so the head word is a
  // copy of the one four rows further down. The frame marker must not reach the caller.
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 4, image.begin() + 4 * 64));
  EXPECT_NE(CCameraUsb2Sync::Head_Word(image.data()), CCameraUsb2Sync::kFrameHead);
  // The rest is as sent: the pattern 7 i + 13 counter.
  EXPECT_EQ(static_cast<uint8_t>(image[9] - image[8]), 7);
}

// A 64 x 64 image whose every pixel holds the three values: each block's mean is v + 1 with a
// deviation of 1, so each weighted mean is (v + 1) x 256 / 257, truncated to v.
std::vector<uint8_t> uniform(uint8_t blue, uint8_t green, uint8_t red) {
  std::vector<uint8_t> image;
  for (int i = 0; i < 64 * 64; ++i) image.insert(image.end(), {blue, green, red});
  return image;
}

TEST_F(Ktr_Usb2_Models_Test, Ktc035AutoWhiteBalanceSteps) {
  auto& camera = make<CCameraS035MC>(0x035B);
  ASSERT_TRUE(camera.SetResolution(64, 64, 1, 1));
  camera.bAutoExp = camera.bAutoGain = false;
  camera.SetWB(45, 70, true);
  struct Case {
    uint8_t b, g, r;
    bool auto_exposure, changes;
  };
  // Equal channels change nothing, and neither does green only 3 above blue. A difference of 5
  // leads to a step, but not while automatic exposure is on, since the brightness may still be
  // moving then.
  for (const Case& c : {Case{77, 77, 77, false, false}, Case{100, 103, 101, false, false},
                        Case{100, 105, 101, true, false}, Case{100, 105, 101, false, true}}) {
    // Each case starts again from 45 and 70, so a step made in one cannot show in the next.
    camera.SetWB(45, 70, true);
    camera.bAutoExp = c.auto_exposure;
    const std::vector<uint8_t> image = uniform(c.b, c.g, c.r);
    camera.AutoWB(image.data());
    EXPECT_EQ(camera.iWB_R != 45 || camera.iWB_B != 70, c.changes) << int(c.g) << " " << c.auto_exposure;
  }
  // The new value is green times the old one, divided by the channel's mean plus 1: 105 x 45 / 102
  // = 46 for red and 105 x 70 / 101 = 72 for blue, both truncated.
  EXPECT_EQ(camera.iWB_R, 105 * 45 / 102);
  EXPECT_EQ(camera.iWB_B, 105 * 70 / 101);
}

// ---- KTC130MM.

TEST_F(Ktr_Usb2_Models_Test, Ktc130ClockChoiceAndGain) {
  auto& camera = make<CCameraS130MM>(0x130A);
  // Choice 1 is the 24 MHz clock and choice 2 the 48 MHz clock. There is no third, so 3 is
  // refused.
  Journal j = heard([&] { EXPECT_TRUE(camera.SetFPSPerc(1, false)); });
  EXPECT_EQ(commands(j, 0xA3), 1u);
  EXPECT_EQ(camera.iFclk, 24);
  j = heard([&] { EXPECT_TRUE(camera.SetFPSPerc(2, false)); });
  EXPECT_EQ(commands(j, 0xA4), 1u);
  EXPECT_EQ(camera.iFclk, 48);
  EXPECT_FALSE(camera.SetFPSPerc(3, false));

  camera.SetGain(100, false);
  EXPECT_EQ(device->sensor16[0x35], 615);
  camera.SetGain(50, false);
  EXPECT_EQ(device->sensor16[0x35], 88);
  // 16-bit output overrides the stored choice without changing it. The same gains also get lower
  // codes in this mode, 605 for 615 and 83 for 88.
  ASSERT_TRUE(camera.SetResolution(64, 16, 1, 4));
  EXPECT_EQ(camera.iFclk, 24);  // 16-bit output runs at 24 MHz
  camera.SetGain(100, false);
  EXPECT_EQ(device->sensor16[0x35], 605);
  camera.SetGain(50, false);
  EXPECT_EQ(device->sensor16[0x35], 83);
  ASSERT_TRUE(camera.SetResolution(64, 16, 1, 0));
  EXPECT_EQ(camera.iFclk, 48);  // the stored choice again
}

TEST_F(Ktr_Usb2_Models_Test, Ktc130BlackLevelFreezesEqualisedAndIsKept) {
  plug(0x130A).frame_interval_ms = 1;
  // The four offsets the sensor is to report. A single byte holds a signed number here, so 0xFD
  // reads as -3.
  device->sensor16[0x60] = 0xFD;  // -3
  device->sensor16[0x61] = 2;
  device->sensor16[0x63] = 5;
  device->sensor16[0x64] = 4;
  auto& camera = make<CCameraS130MM>(0x130A);
  ASSERT_TRUE(camera.SetResolution(64, 16, 1, 0));
  EXPECT_TRUE(camera.bAutoBL);
  EXPECT_TRUE(camera.bBLCalPending);
  EXPECT_EQ(device->sensor16[0x62], 0x1498);
  const std::string log = capture_until(camera, [&] { return !camera.bBLCalPending; });
  EXPECT_NE(log.find("Get BL EE:-3 OO:2 EO 5 OE:4"), std::string::npos) << log;
  EXPECT_EQ(device->sensor16[0x62], 0x0499);
  // Each pair is levelled to its larger value: -3 and 2 become 2 and 2, 5 and 4 become 5 and 5.
  // The result is stored and written back to the sensor.
  const Ktr::Ktc130_Offsets frozen{2, 2, 5, 5};
  EXPECT_EQ(camera.StoredOffsets(), frozen);
  EXPECT_EQ(device->sensor16[0x60], 2);
  EXPECT_EQ(device->sensor16[0x64], 5);
  EXPECT_TRUE(camera.bAutoBL);
  EXPECT_GT(camera.iBLCalElapsedMs, 800);

  // A negative offset goes out sign-extended, and the offsets survive a save and reload.
  camera.SetBLOffset(false, {-3, 2, 5, 5});
  EXPECT_EQ(device->sensor16[0x60], 0xFFFD);
  camera.SaveSetting();
  CCameraS130MM reloaded;
  // A new object reads the saved settings, so both the negative offset and the switched-off
  // automatic mode must have been stored.
  EXPECT_EQ(reloaded.StoredOffsets(), (Ktr::Ktc130_Offsets{-3, 2, 5, 5}));
  EXPECT_FALSE(reloaded.bAutoBL);
}

// The KTC130MM sets its read options with the ring buffer reset, just before the stream starts.
TEST_F(Ktr_Usb2_Models_Test, Ktc130SetsItsReadOptionsBeforeTheStreamStarts) {
  expect_worker_start<CCameraS130MM>(0x130A, {Cmd(0xAF), S16(30, 0x8000), Cmd(0xA9)});
}

TEST_F(Ktr_Usb2_Models_Test, Ktc130SixteenBitSamplesAreByteSwapped) {
  plug(0x130A).frame_interval_ms = 1;
  auto& camera = make<CCameraS130MM>(0x130A);
  ASSERT_TRUE(camera.SetResolution(64, 16, 1, 4));
  std::vector<uint8_t> image(64 * 16 * 2);
  capture_until(camera, [&] { return camera.GetImage(image.data(), static_cast<int>(image.size()), 100); });
  // Each delivered sample is a swapped pair of the pattern (7 i + 13 counter) past the head.
  bool swapped = true;
  // Stays within the first row and begins at byte 16, past the repaired head, whose bytes do not
  // follow the pattern.
  for (size_t p = 16; p + 1 < 64 * 2; p += 2) {
    const auto diff = static_cast<uint8_t>(image[p] - image[p + 1]);
    // The pattern rises by 7 per byte, so in a swapped pair the first byte is 7 above the second.
    // Without the swap the difference would be -7, which is 249 in a byte.
    swapped = swapped && diff == 7;  // byte p holds what came at p + 1
  }
  EXPECT_TRUE(swapped);
}

}  // namespace
