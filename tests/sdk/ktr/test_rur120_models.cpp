// The RUR120 Mini and S model classes as the simulated camera hears them: their rows of the
// model table, the start-up list with its incomplete sequencer program left out whole, the
// fast and slowest clock and long-exposure mode, over-clock, the window in the sensor, gain,
// white balance, bandwidth and temperature, packed 16-bit frames through GetImage, and the
// capture worker without an FPGA: empty transfers, bad frames, long exposures held by the
// camera.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Ktr_Model_Checks.h"
#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/KTCCamera.h"
#include "sdk/ktr/KTC_Camera_Table.h"
#include "sdk/ktr/models/CCameraS120.h"

namespace {

using Kind = Journal_Entry::Kind;
using Sim::SimKtrCamera;

// Each S id pairs with a USB 3 row of the model table and each Mini id with a USB 2 one. The
// colour pair runs S first, the mono pair Mini first, so an id cannot be worked out by adding a
// fixed offset to its mono twin.
constexpr uint16_t kMonoMini = 0x120C, kMonoS = 0x120D, kColourS = 0x120E, kColourMini = 0x120F;

// Builds the journal entry of one 16-bit sensor write, so an expected sequence can be written as a
// Journal and compared with what the simulated camera heard.
Journal_Entry S16(int reg, int value) { return {Kind::sensor16, reg, value}; }

// The last value `j` writes to the 16-bit register `reg`; -1 when none.
int last16(const Journal& j, int reg) {
  // A 16-bit register never holds -1, so a test that expects a real value also fails when the
  // register was not written at all.
  int value = -1;
  for (const Journal_Entry& e : j)
    if (e.kind == Kind::sensor16 && e.address == reg) value = e.value;
  return value;
}

// The values `j` writes to `reg`, in order.
std::vector<int> writes16(const Journal& j, int reg) {
  std::vector<int> values;
  for (const Journal_Entry& e : j)
    if (e.kind == Kind::sensor16 && e.address == reg) values.push_back(e.value);
  return values;
}

size_t count_of(const std::string& log, const std::string& line) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches count too. Tests use
  // the count where a message must appear an exact number of times, which a plain find would not
  // show.
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
  return n;
}

// The frame GetImage delivers of a frame the camera sent with `counter`, `w` x `h` pixels (2
// bytes each when `wide`): its marker words mended from `mend_rows` rows away, its samples
// unpacked; 1 byte per pixel otherwise.
std::vector<uint8_t> delivered(int counter, int w, int h, bool wide, int mend_rows) {
  const Sim::SimKtrSensorStream stream{};
  const int length = w * h * (wide ? 2 : 1);
  std::vector<uint8_t> sent(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i)
    sent[static_cast<size_t>(i)] =
        SimKtrCamera::sensor_stream_byte(stream, static_cast<uint16_t>(counter), i, length, wide);
  // The distance in bytes between a marker word and the samples that replace it. Two rows of a
  // 64-pixel 16-bit frame are 2 * 64 * 2 = 256 bytes. Colour cameras pass 2 rows, since a Bayer
  // pattern repeats its colours every second row; mono ones pass 1.
  const int reach = mend_rows * w * (wide ? 2 : 1);
  // The first four bytes come from `reach` bytes further on and the last four from `reach` bytes
  // earlier. The frame must have more than `mend_rows` rows, or the source would lie outside it.
  std::copy_n(sent.begin() + reach, 4, sent.begin());
  std::copy_n(sent.end() - 4 - reach, 4, sent.end() - 4);
  if (!wide) return sent;
  std::vector<uint8_t> unpacked;
  for (size_t p = 0; p < sent.size(); p += 2) {
    // Samples arrive low byte first. They are joined, run through the camera's own Unpack12 and
    // split low byte first again, so the result can be compared byte for byte with the caller's
    // buffer.
    uint16_t v = static_cast<uint16_t>(sent[p] | sent[p + 1] << 8);
    CImgProc::Unpack12(&v, 1);
    unpacked.push_back(static_cast<uint8_t>(v & 0xFF));
    unpacked.push_back(static_cast<uint8_t>(v >> 8));
  }
  return unpacked;
}

// The counter of a delivered frame from its pattern byte 8 (a 16-bit frame's word 4 carries
// it in its high byte).
int counter_of(const std::vector<uint8_t>& image, bool wide, int bytes_per_pixel) {
  // Undoes a pattern that multiplies the counter by 13: 13 * 197 = 2561, which is 1 modulo 256.
  // Byte 56 gives counter 0, and byte 69 gives 13 * 197 & 0xFF = 1. Bytes below 56 work too, as
  // the mask wraps the negative product. Only the low 8 bits of the counter come back. Pixel 8 is
  // used because it lies clear of the four marker bytes, and in RGB24 it starts at byte 24.
  return ((image[wide ? 9 : 8 * static_cast<size_t>(bytes_per_pixel)] - 56) * 197) & 0xFF;
}

// Adds two ways to get a camera to the shared family fixture: camera() makes one of a given class
// and product, and small() also sets a window and a short frame interval for tests that stream.
// Both return a reference, so the tests do not own the camera.
class Ktr_Rur120_Test : public Ktr_Model_Family_Test {
 protected:
  template <typename Model = CCameraS120MM_Mini>
  Model& camera(uint16_t product = kMonoMini, bool init = true) {
    return make<Model>(product, true, init);
  }
  // A camera of `product` with a small window, ready to capture.
  template <typename Model = CCameraS120MM_Mini>
  Model& small(uint16_t product = kMonoMini, int type = 0, int width = 64, int height = 8) {
    // The simulated device gets its 1 ms frame interval before the camera is made, so captures of
    // the small window finish quickly.
    plug(product).frame_interval_ms = 1;
    Model& c = camera<Model>(product);
    // An EXPECT, because the fatal ASSERT macros of GoogleTest cannot be used in a function that
    // returns a value. A refused window is reported and the test goes on.
    EXPECT_TRUE(c.SetResolution(width, height, 1, type));
    return c;
  }
};

TEST_F(Ktr_Rur120_Test, TheRowsMakeTheFourClassesWithTheirConstants) {
  struct Row {
    uint16_t product;
    const char* class_name;
    const char* name;
    const char* key;
    bool usb3, colour;
  };
  // The order matters, as the list is compared whole with the controls the camera offers. Colour
  // models get their extra names inserted further down.
  const std::vector<std::string> mono_controls = {"Gain",           "Exposure",        "Offset",
                                                  "BandWidth",      "Flip",            "OverCLK",
                                                  "AutoExpMaxGain", "AutoExpMaxExpMS", "AutoExpTargetBrightness",
                                                  "HighSpeedMode",  "Temperature"};
  for (const Row& r : {Row{kMonoMini, "CCameraS120MM_Mini", "KTR RUR120MM Mini", "RUR120MM-Mini", false, false},
                       Row{kMonoS, "CCameraS120MM_S", "KTR RUR120MM-S", "RUR120MM-S", true, false},
                       Row{kColourMini, "CCameraS120MC_Mini", "KTR RUR120MC Mini", "RUR120MC-Mini", false, true},
                       Row{kColourS, "CCameraS120MC_S", "KTR RUR120MC-S", "RUR120MC-S", true, true}}) {
    SCOPED_TRACE(r.class_name);
    std::unique_ptr<CCameraBase> made = made_by_row(r.product, r.class_name, r.name, r.key);
    ASSERT_NE(made, nullptr);
    // The made object must belong to the shared RUR120 base class, which gives the test its
    // fields, and must not be a cooled model, which agrees with HasCooler being 0 below.
    auto* c = dynamic_cast<CCameraRur120*>(made.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(dynamic_cast<CCameraCool*>(made.get()), nullptr);
    EXPECT_EQ(c->iPID, r.product);
    KTCCameraInfo info{};
    c->GetCameraProperty(&info);
    EXPECT_EQ(info.MaxWidth, 1280);
    EXPECT_EQ(info.MaxHeight, 960);
    EXPECT_DOUBLE_EQ(info.PixelSizeUm, 3.75);
    EXPECT_EQ(info.BitDepth, 12);
    EXPECT_EQ(info.IsColour, r.colour ? 1 : 0);
    EXPECT_EQ(info.BayerPattern, KTC_BAYER_GR);
    EXPECT_EQ(info.HasST4Port, 1);
    EXPECT_EQ(info.HasCooler, 0);
    EXPECT_EQ(info.IsUSB3Camera, r.usb3 ? 1 : 0);
    // The third entry is checked as well: the 0 after bins 1 and 2 ends the list, so an extra bin
    // factor would fail here.
    EXPECT_EQ(std::vector<int>(info.BinFactors, info.BinFactors + 3), (std::vector<int>{1, 2, 0}));
    const std::vector<int> types =
        r.colour ? std::vector<int>{RAW8, RGB24, Y8, RAW16, KTC_IMG_END} : std::vector<int>{RAW8, RAW16, KTC_IMG_END};
    // The end marker is part of the compared list, so a type too many fails as surely as one
    // missing.
    EXPECT_EQ(std::vector<int>(info.ImageTypes, info.ImageTypes + types.size()), types);
    EXPECT_FLOAT_EQ(c->fElecPerADU, 3.52f);
    EXPECT_EQ(std::vector<int>(c->aiGainOffsetRef, c->aiGainOffsetRef + 4), (std::vector<int>{2, 5, 48, 9}));
    std::vector<std::string> controls = mono_controls;
    // White balance goes in after Gain and Exposure, and MonoBin just before Temperature, the last
    // entry. Both positions are taken afresh from the vector, since the first insertion may move
    // its storage and leave older iterators invalid.
    if (r.colour) {
      controls.insert(controls.begin() + 2, {"WB_R", "WB_B"});
      controls.insert(controls.end() - 1, "MonoBin");
    }
    EXPECT_EQ(control_names(*c), controls);
    // Each entry gives a control's minimum, maximum and default. The defaults 50, 14000 and 0 must
    // agree with the fields checked next, as must 52 and 95 for white balance.
    expect_ranges(*c, {{KTC_GAIN, 0, 100, 50}, {KTC_EXPOSURE, 64, 2000000000, 14000}, {KTC_OFFSET, 0, 20, 0}});
    if (r.colour) expect_ranges(*c, {{KTC_WB_R, 1, 100, 52}, {KTC_WB_B, 1, 100, 95}});
    EXPECT_EQ(c->iGain, 50);
    EXPECT_EQ(c->lExpTimeUs.load(), 14000);
    EXPECT_EQ(c->iGamma, 50);
    EXPECT_EQ(c->iOffset, 0);
    EXPECT_EQ(c->iBandwidthPerc, 86);
    EXPECT_TRUE(c->bAutoBandwidth);
    EXPECT_EQ(c->iBandwidthUSB3, 100);
    EXPECT_EQ(c->iAutoMaxGain, 50);
    EXPECT_EQ(c->iAutoMaxExpMs, 30000);
    // The clock and line length of a camera fresh from its table row. They are not the running
    // values: the start-up test finds 41 in the clock register 0x3030.
    EXPECT_EQ(c->iFclk, 100);
    EXPECT_EQ(c->usHMAX, 1650);
    EXPECT_EQ(c->iOverCLKPerc, 0);
    EXPECT_EQ(c->iTempSource, 4);
    EXPECT_EQ(c->iHeaterLevels, 1);
    EXPECT_FALSE(c->bHasAntiDewHeater);
    EXPECT_FALSE(c->bHasGamma);
    EXPECT_FALSE(c->bHasHardwareBin);
    if (r.colour) {
      EXPECT_EQ(c->iWB_R, 52);
      EXPECT_EQ(c->iWB_B, 95);
    }
  }
}

TEST_F(Ktr_Rur120_Test, TheApiStartUpSendsTheKnownRowsAndSkipsTheIncompleteSequencerWhole) {
  // The condition the rest of this test rests on: with rows of the sequencer program still
  // unknown, the upload is left out. Once the list is completed this stops the test first, and the
  // expected journal below has to change with it.
  ASSERT_FALSE(Ktr::Is_Complete(std::span(Ktr::kRur120StartupList)
                                    .subspan(Ktr::kRur120SequencerFirst, Ktr::kRur120SequencerRows)));
  const auto& list = Ktr::kRur120StartupList;
  EXPECT_EQ(list[Ktr::kRur120SequencerFirst].usRegister, 0x3088);
  EXPECT_EQ(list[Ktr::kRur120SequencerFirst + 1].usValue, 0x0225);
  EXPECT_EQ(list[Ktr::kRur120SequencerFirst + Ktr::kRur120SequencerRows - 1].usValue, 0x2C2C);
  EXPECT_EQ(list[Ktr::kRur120SequencerFirst + Ktr::kRur120SequencerRows - 2].usValue, 0x2C2C);
  for (size_t i = 0; i < list.size(); ++i) {
    // The comparison with the first row is strict because that row writes 0x3088, while the rest
    // of the block writes 0x3086. The first row therefore falls into the other branch and must be
    // known, like the rows outside the block.
    const bool sequencer = i > Ktr::kRur120SequencerFirst && i < Ktr::kRur120SequencerFirst + Ktr::kRur120SequencerRows;
    if (sequencer) {
      EXPECT_EQ(list[i].usRegister, 0x3086) << i;
    } else {
      EXPECT_TRUE(list[i].bKnown) << i;
    }
  }
  // The rows sent: all but the sequencer upload, in order.
  Journal expected;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i >= Ktr::kRur120SequencerFirst && i < Ktr::kRur120SequencerFirst + Ktr::kRur120SequencerRows) continue;
    // A row whose register is the sleep marker is a pause and not a write, so it is expected as a
    // nap of its value.
    expected.push_back(list[i].usRegister == Ktr::kSleepRegister ? Nap(list[i].usValue)
                                                                 : S16(list[i].usRegister, list[i].usValue));
  }
  for (const uint16_t product : {kMonoMini, kColourS}) {
    SCOPED_TRACE(product);
    plug(product);
    ASSERT_EQ(KTCGetNumOfConnectedCameras(), 1);
    ASSERT_EQ(KTCOpenCamera(0), Success);
    // Marked after the camera is opened, so the journal below holds what KTCInitCamera sent and
    // not the traffic of opening.
    const uint64_t mark = journal_mark();
    Dbg_Capture capture;
    ASSERT_EQ(KTCInitCamera(0), Success);
    const std::string log = capture.take();
    const Journal j = since(mark);
    EXPECT_EQ(count_of(log, "upload skipped"), 1u) << log;
    const size_t at = find_run(j, expected);
    ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
    ASSERT_GT(at, 0u);
    EXPECT_EQ(j[at - 1], Cmd(0xAA));  // the stream stopped first
    // Neither sequencer register may be touched: a part of the program without the rest would be
    // worse to find here than none, and the skip is for the whole block.
    EXPECT_TRUE(writes16(j, 0x3086).empty());
    EXPECT_TRUE(writes16(j, 0x3088).empty());
    EXPECT_TRUE(only(j, Kind::fpga).empty());
    int width = 0, height = 0, bin = 0, type = -1;
    ASSERT_EQ(KTCGetROIFormat(0, &width, &height, &bin, &type), Success);
    EXPECT_EQ(std::vector<int>({width, height, bin, type}), std::vector<int>({1280, 960, 1, RAW8}));
    // Rows are counted from 2 in the sensor, so the full window runs from row 2 to 2 + 960 - 1 =
    // 961 and from column 0 to 1279. Register 0x300A gets the height plus 26, here 986.
    EXPECT_EQ(device->sensor16[0x3002], 2);
    EXPECT_EQ(device->sensor16[0x3006], 961);
    EXPECT_EQ(device->sensor16[0x3008], 1279);
    EXPECT_EQ(device->sensor16[0x300A], 986);
    // The fast clock of no over-clock, 41 MHz, with its dividers.
    EXPECT_EQ(device->sensor16[0x3030], 41);
    EXPECT_EQ(device->sensor16[0x302A], 4);
    EXPECT_EQ(device->sensor16[0x30B0] & 0x4000, 0);
    EXPECT_EQ(KTCCloseCamera(0), Success);
  }
}

TEST_F(Ktr_Rur120_Test, LongerExposuresMoveToTheSlowestClockAndIntoLongExposureMode) {
  CCameraS120MM_Mini& c = camera();
  // One microsecond under the 100 ms limit keeps the fast clock; exactly 100000 below already
  // moves to the slowest one.
  EXPECT_TRUE(c.SetExp(99999, false));
  EXPECT_EQ(c.iFclk, 41);
  EXPECT_TRUE(c.SetOverCLK(30));
  // 41 MHz raised by 30 percent is 53.3, cut to 53.
  EXPECT_EQ(c.iFclk, 53);
  std::string log;
  Journal j;
  {
    Dbg_Capture capture;
    j = heard([&] { EXPECT_TRUE(c.SetExp(100000, false)); });
    log = capture.take();
  }
  EXPECT_EQ(c.iFclk, 24);
  EXPECT_NE(log.find("[SetExp]: exp > 100ms Set slowest speed\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[SetCMOSClk]: set clk 24 M!\n"), std::string::npos) << log;
  EXPECT_EQ(device->sensor16[0x30B0] & 0x4000, 0x4000);  // set exactly at 24 MHz
  // The sensor stream is stopped and given twice the exposure of 100 ms to run out before the
  // clock changes.
  EXPECT_NE(find_run(j, {S16(0x301A, 0x10D8), Nap(200)}), std::string::npos) << testing::PrintToString(j);
  // At the slowest clock both over-clock and high speed are refused and the stored settings stay
  // as they were, so the 30 percent set earlier is still there afterwards.
  for (const int p : {0, 10, 40}) EXPECT_FALSE(c.SetOverCLK(p)) << p;
  EXPECT_FALSE(c.SetHighSpeedMode(true));
  EXPECT_FALSE(c.bHighSpeed);
  EXPECT_EQ(c.iOverCLKPerc, 30);
  // The next bandwidth change fixes the line at 2498 clocks.
  ASSERT_TRUE(c.SetFPSPerc(60, false));
  ASSERT_EQ(c.usHMAX, 2498);
  j = heard([&] { EXPECT_TRUE(c.SetExp(4000000, false)); });
  EXPECT_FALSE(c.bLongExpMode);
  // The exposure in clocks divided by the clocks of a line: (4000000 * 24 - 26) / 2498 = 38430
  // rows. Exactly 4 seconds is still timed by the sensor itself.
  EXPECT_EQ(last16(j, 0x3012), 38430);
  {
    Dbg_Capture capture;
    j = heard([&] { EXPECT_TRUE(c.SetExp(4000001, false)); });
    log = capture.take();
  }
  EXPECT_TRUE(c.bLongExpMode);
  // In long-exposure mode the sensor gets a fixed 8191 rows, whatever the exposure. At 2498 clocks
  // a line and 24 MHz that is about 852 ms.
  EXPECT_EQ(last16(j, 0x3012), 0x1FFF);
  EXPECT_NE(log.find("[SetExp]: -----Enter long exp mode\n"), std::string::npos) << log;
  // In long-exposure mode a new time is only stored, and the bandwidth keeps the register.
  j = heard([&] { EXPECT_TRUE(c.SetExp(200000, false)); });
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
  EXPECT_EQ(c.lExpTimeUs.load(), 200000);
  j = heard([&] { EXPECT_TRUE(c.SetFPSPerc(80, false)); });
  EXPECT_EQ(last16(j, 0x3012), 0x1FFF);
  EXPECT_EQ(last16(j, 0x300C), 2498);
  // Exposures of 0xFFFF rows or more enter it too.
  c.bLongExpMode = false;
  // The flag was cleared by hand because SetExp would otherwise just store the time. With it
  // clear, an exposure just under 4 seconds is timed in rows again and does not enter the mode.
  j = heard([&] { EXPECT_TRUE(c.SetExp(3999999, false)); });
  EXPECT_FALSE(c.bLongExpMode);
  ASSERT_TRUE(c.SetFPSPerc(40, false));
  EXPECT_EQ(c.usHMAX, 2498);
}

TEST_F(Ktr_Rur120_Test, OverClockAndHighSpeedSetTheFastClock) {
  CCameraS120MM_Mini& c = camera();
  // Any exposure under 100 ms would do. From 100 ms on the camera runs at its slowest clock, where
  // SetOverCLK is refused.
  ASSERT_TRUE(c.SetExp(10000, false));
  struct Case {
    bool high_speed;
    int percent, clock, stored;
  };
  // The percentage is held to 0 to 30 and the clock is cut to whole MHz. The base is 83 at high
  // speed and 41 without: 83 * 1.3 = 107.9 gives 107, 41 * 1.1 = 45.1 gives 45, and -3 counts as
  // 0.
  for (const Case& k : {Case{true, 40, 107, 30}, Case{false, 40, 53, 30}, Case{true, -3, 83, 0}, Case{false, -3, 41, 0},
                        Case{false, 10, 45, 10}}) {
    SCOPED_TRACE(testing::Message() << k.high_speed << " " << k.percent);
    // Both settings are put back before the journal is taken, so it holds the writes of a single
    // SetOverCLK call and the previous case cannot leak in.
    ASSERT_TRUE(c.SetOverCLK(0));
    ASSERT_TRUE(c.SetHighSpeedMode(k.high_speed));
    const Journal j = heard([&] { EXPECT_TRUE(c.SetOverCLK(k.percent)); });
    EXPECT_EQ(c.iFclk, k.clock);
    EXPECT_EQ(c.iOverCLKPerc, k.stored);
    EXPECT_EQ(last16(j, 0x3030), k.clock);
    EXPECT_EQ(writes16(j, 0x301A), (std::vector<int>{0x10DA, 0x10DC}));
    EXPECT_EQ(naps_of(j, 20), 1);  // twice the exposure of 10 ms
  }
  // High speed recovers the speed at once: clock and line length.
  ASSERT_TRUE(c.SetOverCLK(0));
  const Journal j = heard([&] { EXPECT_TRUE(c.SetHighSpeedMode(true)); });
  EXPECT_EQ(c.iFclk, 83);
  EXPECT_EQ(last16(j, 0x300C), c.usHMAX);
}

TEST_F(Ktr_Rur120_Test, WindowsAndStartsInTheSensor) {
  CCameraS120MM_Mini& c = camera();
  Journal j = heard([&] { ASSERT_TRUE(c.SetResolution(640, 480, 1, 0)); });
  // A new window is centred: (1280 - 640) / 2 = 320 and (960 - 480) / 2 = 240. The registers
  // follow from it, with rows offset by 2: first row 242, last row 242 + 480 - 1 = 721, last
  // column 320 + 640 - 1 = 959.
  EXPECT_EQ(c.iStartX, 320);
  EXPECT_EQ(c.iStartY, 240);
  EXPECT_EQ(last16(j, 0x300A), 506);
  EXPECT_EQ(last16(j, 0x3002), 242);
  EXPECT_EQ(last16(j, 0x3004), 320);
  EXPECT_EQ(last16(j, 0x3006), 721);
  EXPECT_EQ(last16(j, 0x3008), 959);
  EXPECT_EQ(c.CalcFrameSize(), 640 * 480);
  EXPECT_NE(find_run(j, {Cmd(0xAB)}), std::string::npos);
  // Each entry breaks one rule: a width that is no multiple of 8, an odd height, a bin factor not
  // offered, a binned window that would need 2560 x 1920 sensor pixels, an unknown image type and
  // a width of zero.
  for (const auto& [w, h, bin, type] : {std::array{644, 480, 1, 0}, std::array{640, 481, 1, 0},
                                        std::array{320, 240, 3, 0}, std::array{1280, 960, 2, 0},
                                        std::array{640, 480, 1, 5}, std::array{0, 480, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h << " bin " << bin << " type " << type);
    j = heard([&] { EXPECT_FALSE(c.SetResolution(w, h, bin, type)); });
    // A refusal must come before the first register write and leave the old window in the fields,
    // or camera and sensor would disagree about the frame size.
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(c.iRoiWidth, 640);
    EXPECT_EQ(c.iRoiHeight, 480);
    EXPECT_EQ(c.iBin, 1);
  }
  // A start too far out is pulled back to the last place where the window fits: 1280 - 640 = 640
  // and 960 - 480 = 480. Only the four window registers are written, since a move leaves the
  // height, and so 0x300A, as it was.
  j = heard([&] { EXPECT_TRUE(c.SetStartPos(1279, 959)); });
  EXPECT_EQ(c.iStartX, 640);
  EXPECT_EQ(c.iStartY, 480);
  EXPECT_EQ(j, (Journal{S16(0x3002, 482), S16(0x3004, 640), S16(0x3006, 961), S16(0x3008, 1279)}));
  // A negative column becomes 0, and row 3 is rounded down to the even row 2.
  EXPECT_TRUE(c.SetStartPos(-5, 3));
  EXPECT_EQ(c.iStartX, 0);
  EXPECT_EQ(c.iStartY, 2);
  // Bin 2 reads twice the rows and columns; 16-bit output doubles the bytes.
  ASSERT_TRUE(c.SetResolution(320, 240, 2, 4));
  // The size is that of the frame the sensor sends, 614400 bytes, and not of the binned image the
  // caller gets.
  EXPECT_EQ(c.CalcFrameSize(), 640 * 480 * 2);
  EXPECT_EQ(device->sensor16[0x300A], 506);
  EXPECT_TRUE(device->output_16bit);
  EXPECT_FALSE(c.SetHardwareBin(true));
  EXPECT_FALSE(c.EnableDDRBuffer(true));
}

TEST_F(Ktr_Rur120_Test, GainBandsCodesAndWhiteBalance) {
  CCameraS120MM_Mini& mono = camera();
  ASSERT_TRUE(mono.SetExp(10000, false));
  struct Case {
    int gain, stored, band, code;
  };
  // The band is the gain divided by 16, at most 3, and the code starts again with each new band:
  // gain 15 gives band 0 with code 62, gain 16 band 1 with code 32. From band 3 on the code alone
  // grows, through 62 and 124 to 248. Gains outside 0 to 100 are held to the nearer end.
  for (const Case& k : {Case{15, 15, 0, 62}, Case{16, 16, 1, 32}, Case{47, 47, 2, 62}, Case{63, 63, 3, 62},
                        Case{79, 79, 3, 124}, Case{100, 100, 3, 248}, Case{101, 100, 3, 248}, Case{-1, 0, 0, 32}}) {
    SCOPED_TRACE(k.gain);
    const Journal j = heard([&] { EXPECT_TRUE(mono.SetGain(k.gain, false)); });
    EXPECT_EQ(mono.iGain, k.stored);
    // The journal is compared whole, so the band must come first, the code second, and nothing
    // else may be written.
    EXPECT_EQ(j, (Journal{S16(0x30B0, 0x1300 + k.band * 0x10), S16(0x305E, k.code)}));
  }
  // At the slowest clock the band carries bit 14.
  ASSERT_TRUE(mono.SetExp(200000, false));
  // Gain 20 lies in band 1, so the value is 0x1310 with 0x4000 added. A gain change that dropped
  // this bit would undo what the slowest clock had set.
  EXPECT_EQ(heard([&] { mono.SetGain(20, false); }).front(), S16(0x30B0, 0x5310));
  // A mono camera accepts a white balance call but sends nothing to the sensor.
  EXPECT_TRUE(heard([&] { EXPECT_TRUE(mono.SetWB(10, 90, false)); }).empty());
  // Offset in 16ths.
  EXPECT_EQ(heard([&] { EXPECT_TRUE(mono.SetOffset(7)); }), (Journal{S16(0x301E, 112)}));

  auto& colour = camera<CCameraS120MC_S>(kColourS);
  ASSERT_TRUE(colour.SetExp(10000, false));
  Journal j = heard([&] { EXPECT_TRUE(colour.SetGain(100, false)); });
  // Colour cameras write four gains in place of one. Two get the plain code 136; the others are
  // scaled by white balance over 55, cut to whole numbers: 136 * 52 / 55 = 128 for WB_R and 136 *
  // 95 / 55 = 234 for WB_B.
  EXPECT_EQ(j, (Journal{S16(0x30B0, 0x1330), S16(0x3056, 136), S16(0x305C, 136), S16(0x305A, 128), S16(0x3058, 234)}));
  j = heard([&] { EXPECT_TRUE(colour.SetWB(0, 150, true)); });
  EXPECT_EQ(colour.iWB_R, 1);
  EXPECT_EQ(colour.iWB_B, 100);
  EXPECT_TRUE(colour.bAutoWB);
  // The values are held to 1 and 100 first, then scaled from the code 136 that the SetGain(100)
  // above left behind, giving 2 and 247. A different gain before this call would change both.
  EXPECT_EQ(j, (Journal{S16(0x305A, 136 * 1 / 55), S16(0x3058, 136 * 100 / 55)}));
}

TEST_F(Ktr_Rur120_Test, BandwidthAndTheLineLength) {
  CCameraS120MM_S& c = camera<CCameraS120MM_S>(kMonoS);
  ASSERT_TRUE(c.SetExp(10000, false));
  EXPECT_TRUE(c.SetFPSPerc(30, false));
  // A share below the minimum is raised to 40 and not refused.
  EXPECT_EQ(c.iBandwidthPerc, 40);
  EXPECT_FALSE(c.bAutoBandwidth);
  EXPECT_GE(c.usHMAX, 1390);
  EXPECT_LE(c.usHMAX, 0x2FFF);
  // A full frame at 41 MHz: the sensor's rate, the line for the bytes at the share of it.
  ASSERT_EQ(c.iFclk, 41);
  // Each division drops its remainder: 41000000 / 1370182 gives 29 frames a second, and 1280 * 960
  // * 29 bytes are 35 whole megabytes.
  EXPECT_EQ(c.iMaxDataRate, 1280 * 960 * (41 * 1000000 / (986 * 1390 - 358)) / 1000000);
  ASSERT_TRUE(c.SetFPSPerc(100, false));
  // The inverse step, from data rate back to clocks per line. With the rate of 35 it gives about
  // 1460, longer than the shortest line of 1390, because the rate was rounded down.
  const long double line = (1280.0L * 960 * 41 * 100 / c.iMaxDataRate / 100 + 358) / 986;
  EXPECT_EQ(c.usHMAX, std::max(1390, static_cast<int>(line)));
  const Journal j = heard([&] { EXPECT_TRUE(c.SetFPSPerc(100, true)); });
  EXPECT_EQ(c.iBandwidthPerc, 100);  // newly automatic on a USB 3 link
  // A new line length needs a new row count to keep the exposure: 10 ms at 41 MHz are 410000
  // clocks, so a line of 1460 gives 280 rows.
  EXPECT_EQ(last16(j, 0x3012), static_cast<int>((41 * 10000 - 26) / c.usHMAX));
  // On a USB 2 link automatic starts at 86, against 43 MB/s.
  plug(kMonoMini).usb3_link = false;
  CCameraS120MM_Mini& mini = camera();
  // Automatic bandwidth is on by default, so it is first switched off with 70. The second call
  // then turns it on anew, and the starting value replaces the 70 passed in.
  ASSERT_TRUE(mini.SetFPSPerc(70, false));
  ASSERT_TRUE(mini.SetFPSPerc(70, true));
  EXPECT_EQ(mini.iBandwidthPerc, 86);
  EXPECT_EQ(mini.iMaxDataRate, 43);
}

TEST_F(Ktr_Rur120_Test, TheSensorTemperatureKeepsTheLastAcceptedReading) {
  CCameraS120MM_Mini& c = camera();
  device->sensor16[0x30B2] = 400;
  // A count is 0.75 degrees: 400 reads as 20 and 360 as -10. This accepted reading has to come
  // first, as the rejected ones below must fall back to it.
  EXPECT_FLOAT_EQ(c.GetSensorTempInside(), 20.0f);
  for (const uint16_t raw : {500, 0, 5}) {  // 95, none, -276 degrees
    device->sensor16[0x30B2] = raw;
    EXPECT_FLOAT_EQ(c.GetSensorTempInside(), 20.0f) << raw;
  }
  device->sensor16[0x30B2] = 360;
  EXPECT_FLOAT_EQ(c.ReadTemperature(), -10.0f);
  EXPECT_FLOAT_EQ(c.fTemperature.load(), -10.0f);
}

TEST_F(Ktr_Rur120_Test, FramesAreMendedUnpackedAndConverted) {
  // 12-bit samples arrive packed: the word 0x0ABC becomes 0xBCA0.
  uint16_t word = 0x0ABC;
  CImgProc::Unpack12(&word, 1);
  EXPECT_EQ(word, 0xBCA0);

  constexpr int w = 64, h = 8;
  struct Case {
    uint16_t product;
    int type, bytes_per_pixel, mend_rows;
  };
  // Each case gives the product, the image type, the bytes per pixel the caller gets and the rows
  // to mend from. Type 0 is 8-bit, 1 is RGB24 and 4 is 16-bit.
  for (const Case k : {Case{kMonoMini, 0, 1, 1}, Case{kMonoMini, 1, 3, 1}, Case{kMonoMini, 4, 2, 1},
                       Case{kColourMini, 0, 1, 2}, Case{kColourMini, 4, 2, 2}}) {
    SCOPED_TRACE(testing::Message() << k.product << " type " << k.type);
    CCameraBase& c = k.product == kColourMini ? static_cast<CCameraBase&>(small<CCameraS120MC_Mini>(k.product, k.type))
                                              : small(k.product, k.type);
    c.bRawOutput = true;
    std::vector<uint8_t> image(static_cast<size_t>(w * h * k.bytes_per_pixel));
    bool got = false;
    // The predicate stores the result of GetImage and ends the capture at the first success, so a
    // call that times out is simply tried again while the worker runs.
    capture_until(c, [&] { return got = c.GetImage(image.data(), static_cast<int>(image.size()), 100); });
    ASSERT_TRUE(got);
    const bool wide = k.type == 4;
    // Which frame arrives first depends on timing, so its counter is read from the image itself
    // and the expected frame is rebuilt from it.
    const std::vector<uint8_t> frame =
        delivered(counter_of(image, wide, k.bytes_per_pixel), w, h, wide, k.mend_rows);
    std::vector<uint8_t> expected;
    // A mono sample is repeated for each of the three RGB24 channels. 16-bit frames already hold
    // two bytes per pixel and are copied as they are.
    for (const uint8_t v : frame) expected.insert(expected.end(), static_cast<size_t>(wide ? 1 : k.bytes_per_pixel), v);
    EXPECT_EQ(image, expected);
  }
}

// A raw frame of the window goes from the ring buffer straight to the caller, unpacked and
// flipped in one pass (pImgBuf keeps what it held), and comes out as the ordinary way gives
// it: here that of hot-pixel repair switched on with no hot pixel, which changes nothing.
TEST_F(Ktr_Rur120_Test, ARawFrameCopiedStraightToTheCallerIsTheOrdinaryFrame) {
  constexpr int w = 64, h = 8;
  struct Case {
    int type, bytes_per_pixel;
    bool time_stamp;
  };
  for (const Case k : {Case{4, 2, false}, Case{0, 1, false}, Case{0, 1, true}}) {
    CCameraS120MM_Mini& c = small(kMonoMini, k.type, w, h);
    c.bRawOutput = true;
    c.bTimeStamp = k.time_stamp;
    const int bytes = w * h * k.bytes_per_pixel;
    std::vector<uint8_t> received(static_cast<size_t>(bytes));
    // The i / 64 term changes from row to row. With i * 7 alone, 8-bit rows would repeat every
    // fourth row, as 4 * 64 * 7 is a multiple of 256, and a wrong row order could be missed.
    for (size_t i = 0; i < received.size(); ++i) received[i] = static_cast<uint8_t>(i * 7 + i / 64);
    const auto get = [&](bool hpc) {
      c.bHPC = hpc;
      // The buffer is filled with a known byte before each call, so any use of it as an
      // intermediate step shows afterwards.
      std::fill_n(c.pImgBuf.get(), static_cast<size_t>(bytes), uint8_t{0x5A});
      // The frame is put into the ring buffer by hand, with no capture worker running, so both
      // ways get exactly the same input.
      EXPECT_EQ(c.pCirBuff->InsertBuff(received.data(), bytes, 0, 0, 0, 0, 0, 0), 0);
      std::vector<uint8_t> image(static_cast<size_t>(bytes));
      EXPECT_TRUE(c.GetImage(image.data(), bytes, 1000));
      const bool kept = std::all_of(c.pImgBuf.get(), c.pImgBuf.get() + bytes, [](uint8_t b) { return b == 0x5A; });
      // Guards the comparison itself: if both calls took the same way, the images would agree and
      // prove nothing.
      EXPECT_EQ(kept, !hpc) << "the frame went straight to the caller";
      return image;
    };
    for (const bool column : {false, true}) {
      for (const bool row : {false, true}) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " stamp " << k.time_stamp << " flips " << column << row);
        c.bFlipColumn = column;
        c.bFlipRow = row;
        const std::vector<uint8_t> ordinary = get(true);
        EXPECT_EQ(get(false), ordinary);
      }
    }
  }
}

TEST_F(Ktr_Rur120_Test, HotPixelsAreRepairedFromUnpackedSamples) {
  constexpr int w = 64, h = 8, x = 10, y = 3;
  SimKtrCamera& sim = plug(kMonoMini);
  sim.frame_interval_ms = 1;
  // The hot pixel at (x, y) of the window centred in the sensor.
  std::vector<uint8_t> bitmap(1280 * 960 / 8);
  // The map covers the whole sensor, so the window's start is added: (960 - 8) / 2 = 476 rows and
  // (1280 - 64) / 2 = 608 columns. The pixel number is 479 * 1280 + 618 = 613738, which is bit 2
  // of byte 76717.
  const int hot = (476 + y) * 1280 + 608 + x;
  bitmap[static_cast<size_t>(hot / 8)] |= static_cast<uint8_t>(1 << (hot % 8));
  int n = 0;
  const auto record = CCameraBase::PackHPCRecord(bitmap.data(), static_cast<int>(bitmap.size()), &n, true);
  // The record must be in the simulated flash before the camera is made, since start-up reads it
  // and switches the repair on, as the check of bHPC shows.
  std::copy(record.get(), record.get() + n, sim.flash.begin() + 0x40000);
  CCameraS120MM_Mini& c = camera();
  ASSERT_TRUE(c.bHPC);
  ASSERT_TRUE(c.SetResolution(w, h, 1, 4));
  std::vector<uint8_t> image(w * h * 2);
  bool got = false;
  capture_until(c, [&] { return got = c.GetImage(image.data(), static_cast<int>(image.size()), 100); });
  ASSERT_TRUE(got);
  std::vector<uint8_t> expected = delivered(counter_of(image, true, 2), w, h, true, 1);
  const auto sample = [&](int px, int py) {
    const size_t at = 2 * static_cast<size_t>(py * w + px);
    return expected[at] | expected[at + 1] << 8;
  };
  // The four direct neighbours are averaged after unpacking, when the 12 sample bits sit at the
  // top of the word. The mask clears the low four bits, which the average may have filled.
  const int mean = ((sample(x, y - 1) + sample(x - 1, y) + sample(x + 1, y) + sample(x, y + 1)) >> 2) & 0xFFF0;
  const size_t at = 2 * static_cast<size_t>(y * w + x);
  expected[at] = static_cast<uint8_t>(mean & 0xFF);
  expected[at + 1] = static_cast<uint8_t>(mean >> 8);
  EXPECT_EQ(image, expected);
}

TEST_F(Ktr_Rur120_Test, TheWorkerStreamsWithoutAnFpgaAndStopsTheSensorAfter) {
  CCameraS120MM_Mini& c = small();
  const uint64_t mark = journal_mark();
  std::vector<uint8_t> image(64 * 8);
  const std::string log =
      capture_until(c, [&] { return c.GetImage(image.data(), static_cast<int>(image.size()), 100); });
  const Journal j = since(mark);
  EXPECT_TRUE(only(j, Kind::fpga).empty());
  EXPECT_TRUE(only(j, Kind::fpga_read).empty());
  // Start: USB reset, 50 ms, stream stopped, long exposure released, stream on.
  EXPECT_NE(find_run(j, {Nap(50), Cmd(0xAA), S16(0x301A, 0x10D8)}), std::string::npos) << testing::PrintToString(j);
  EXPECT_NE(find_run(j, {Cmd(0xAF), Cmd(0xA9), S16(0x301A, 0x10DC)}), std::string::npos) << testing::PrintToString(j);
  // Exit: sensor stream off, then the camera's.
  const size_t on = find_run(j, {Cmd(0xA9), S16(0x301A, 0x10DC)});
  // The search begins at the stream start found above, so a match from before streaming cannot
  // pass for the exit.
  EXPECT_NE(find_run(j, {S16(0x301A, 0x10D8), Cmd(0xAA)}, on), std::string::npos) << testing::PrintToString(j);
  EXPECT_NE(log.find("[WorkingFunc]: working thread begin!\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[WorkingFunc]: working thread exit!\n"), std::string::npos) << log;
  EXPECT_FALSE(device->streaming);
  EXPECT_EQ(c.iDroppedFrames.load(), 0);
  // One exposure: the stream control gets bit 1 for it, and the frame ends it.
  Dbg_Capture capture;
  ASSERT_TRUE(c.StartCapture(true));
  // A single exposure ends capturing by itself; StopCapture is not called. The frame is then
  // already waiting, so GetImage below gets by with a wait of 0.
  ASSERT_TRUE(eventually([&] { return !c.IsCapturing(); }));
  EXPECT_EQ(c.iExpStatus.load(), KTC_EXP_SUCCESS) << capture.take();
  EXPECT_TRUE(c.GetImage(image.data(), static_cast<int>(image.size()), 0));
}

TEST_F(Ktr_Rur120_Test, FourEmptyTransfersResetEvenWithGoodFramesBetween) {
  CCameraS120MM_Mini& c = small();
  using Injection = SimKtrCamera::Frame_Injection;
  // A good frame follows each empty transfer, so the test fails if good frames set the count of
  // empty ones back to zero.
  for (int i = 0; i < 4; ++i) {
    device->frame_script.push_back({Injection::Kind::empty});
    device->frame_script.push_back({Injection::Kind::plain});
  }
  const uint64_t mark = journal_mark();
  // The script holds eight frames. Waiting for the tenth makes sure the fourth empty transfer has
  // been handled and streaming went on after the reset.
  const std::string log = capture_until(c, [&] { return device->frames_begun.load() >= 10; });
  for (int n = 1; n <= 4; ++n)
    EXPECT_EQ(count_of(log, "[WorkingFunc]: nothing get count:" + std::to_string(n) + "\n"), 1u) << log;
  EXPECT_EQ(count_of(log, "[WorkingFunc]: no frame more than 5, reset!\n"), 1u) << log;
  // Empty transfers have a count of their own and must not show up as dropped frames.
  EXPECT_EQ(count_of(log, "drop frames:"), 0u) << log;
  const Journal j = since(mark);
  EXPECT_NE(find_run(j, {Nap(100), Cmd(0xAA), Nap(10), Cmd(0xA9)}), std::string::npos) << testing::PrintToString(j);
}

TEST_F(Ktr_Rur120_Test, BadFramesLowerTheBandwidthOrNudgeTheLine) {
  using Injection = SimKtrCamera::Frame_Injection;
  for (const bool automatic : {false, true}) {
    SCOPED_TRACE(automatic);
    CCameraS120MM_S& c = small<CCameraS120MM_S>(kMonoS);
    ASSERT_TRUE(c.SetExp(64, false));  // waits of a frame time and 100 ms
    ASSERT_TRUE(c.SetFPSPerc(100, automatic));
    // The line length before the bad frames, to tell the passing change of the register from a
    // lasting change of the setting.
    const int line = c.usHMAX;
    for (int i = 0; i < 5; ++i) device->frame_script.push_back({Injection::Kind::bad_head});
    const uint64_t mark = journal_mark();
    const std::string log = capture_until(c, [&] { return device->frames_begun.load() >= 7; });
    const Journal j = since(mark);
    EXPECT_NE(log.find("[WorkingFunc]: head:0x1111 tail:0x11aa\n"), std::string::npos) << log;
    EXPECT_EQ(count_of(log, "[WorkingFunc]: drop frames:"), 5u) << log;
    if (automatic) {
      // The third bad frame within the first 20 s steps the bandwidth down.
      EXPECT_EQ(count_of(log, "[WorkingFunc]: time from start:"), 1u) << log;
      EXPECT_EQ(count_of(log, "[WorkingFunc]: BAD delta time:"), 1u) << log;
      // One step of 4 down from 100. The five bad frames cause a single step, as the log counts
      // above show.
      EXPECT_EQ(c.iBandwidthPerc, 96);
      EXPECT_EQ(count_of(log, "try lowing pkg!!"), 0u) << log;
    } else {
      EXPECT_EQ(count_of(log, "[WorkingFunc]: try lowing pkg!!\n"), 1u) << log;
      EXPECT_EQ(last16(j, 0x300C), line + 100);
      EXPECT_EQ(c.usHMAX, line);
      EXPECT_EQ(c.iBandwidthPerc, 100);
    }
  }
}

TEST_F(Ktr_Rur120_Test, LongExposuresAreHeldByTheCameraForTheirTime) {
  struct Case {
    int64_t exposure;
    int naps_of_500, last_nap;  // the steps of max(0, exposure - wait - 200 ms)
  };
  // At 24 MHz and 2498 clocks a line the readout's wait is 1052 ms.
  for (const Case& k : {Case{5000000, 7, 248}, Case{4001000, 5, 249}, Case{1100000, 0, 0}}) {
    SCOPED_TRACE(k.exposure);
    CCameraS120MM_Mini& c = small();
    ASSERT_TRUE(c.SetExp(k.exposure, false));
    ASSERT_TRUE(c.SetFPSPerc(100, false));
    ASSERT_EQ(c.usHMAX, 2498);
    // Set by hand because 1.1 seconds is too short for SetExp to enter the mode, and the case
    // without a remaining hold has to be reached.
    c.bLongExpMode = true;
    const uint64_t mark = journal_mark();
    Dbg_Capture capture;
    ASSERT_TRUE(c.StartCapture(true));
    ASSERT_TRUE(eventually([&] { return !c.IsCapturing(); }));
    const std::string log = capture.take();
    const Journal j = since(mark);
    EXPECT_EQ(c.iExpStatus.load(), KTC_EXP_SUCCESS) << log;
    EXPECT_NE(log.find("[WorkingFunc]: wait:1052\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[WorkingFunc]: Begin long exp " + std::to_string(k.exposure / 1000) + "\n"), std::string::npos)
        << log;
    const size_t hold = find_run(j, {Nap(200), Cmd(0xAE)});
    ASSERT_NE(hold, std::string::npos) << testing::PrintToString(j);
    Journal timed;
    // Collects what happens between the start of the hold and its release, skipping the two
    // entries just matched, so any other command sent during the hold fails the comparison.
    for (size_t i = hold + 2; i < j.size() && j[i] != Cmd(0xAF); ++i) timed.push_back(j[i]);
    Journal expected(static_cast<size_t>(k.naps_of_500), Nap(500));
    if (k.last_nap > 0) expected.push_back(Nap(k.last_nap));
    EXPECT_EQ(timed, expected);
    EXPECT_EQ(device->long_exposures, 1);
    EXPECT_FALSE(device->long_exposure_held);
    EXPECT_NE(log.find("[WorkingFunc]: Long exp:Get one Frame"), std::string::npos) << log;
  }
}

TEST_F(Ktr_Rur120_Test, TheWorkerLeavesLongExposureModeOnceTheExposureFits) {
  struct Case {
    int64_t exposure;
    int clock;
    const char* line;
  };
  // Both exposures fit into normal mode again but end at different clocks: 2 seconds stays at 24
  // MHz, while 50 ms is under the 100 ms limit and goes back to 41.
  for (const Case& k : {Case{2000000, 24, "[WorkingFunc]: exp > 100ms Set slowest speed\n"},
                        Case{50000, 41, "[WorkingFunc]: exp < 100ms recover speed\n"}}) {
    SCOPED_TRACE(k.exposure);
    CCameraS120MM_Mini& c = small();
    ASSERT_TRUE(c.SetExp(5000000, false));
    ASSERT_TRUE(c.SetFPSPerc(100, false));
    ASSERT_TRUE(c.bLongExpMode);
    const uint64_t mark = journal_mark();
    Dbg_Capture capture;
    ASSERT_TRUE(c.StartCapture(false));
    // Waits until the worker has begun a long exposure. Changing the time earlier could let it
    // leave the mode before it ever worked in it.
    ASSERT_TRUE(eventually([&] { return bus.while_quiet([&] { return device->long_exposures; }) >= 1; }));
    {
      std::scoped_lock lock(c.csCamera);
      // Written under the same lock as the check of bLongExpMode below, since the worker is
      // running. The test changes nothing but the time; leaving the mode is the worker's task.
      c.lExpTimeUs = k.exposure;  // as SetExp stores it in long-exposure mode
    }
    ASSERT_TRUE(eventually([&] {
      std::scoped_lock lock(c.csCamera);
      return !c.bLongExpMode;
    }));
    c.StopCapture();
    const std::string log = capture.take();
    EXPECT_NE(log.find("[WorkingFunc]: -----Exit long exp mode\n"), std::string::npos) << log;
    EXPECT_NE(log.find(k.line), std::string::npos) << log;
    EXPECT_EQ(c.iFclk, k.clock);
    const Journal j = since(mark);
    if (k.clock == 24) {
      // Having left the mode, the worker must replace the fixed 8191 rows with the real count,
      // (48000000 - 26) / 2498 = 19215.
      EXPECT_EQ(last16(j, 0x3012), static_cast<int>((2000000 * 24 - 26) / 2498));
    }
    EXPECT_GE(device->long_exposures, 1);
  }
}

}  // namespace
