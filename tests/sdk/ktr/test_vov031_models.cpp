// The VOV031 model classes on the PYTHON sensor base as the simulated camera hears them: their
// rows of the model table, InitCamera's steps in order, exposure, frame time and frame length,
// gain and its modes, the window in the sensor and the FPGA, white balance, high speed on USB
// 3 and USB 2, frames through the capture worker, and the sensor powered down at closing.

#include <gtest/gtest.h>

#include <climits>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Checks.h"
#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/KTCCamera.h"
#include "sdk/ktr/KTC_Camera_Table.h"
#include "sdk/ktr/models/CCameraS031.h"

namespace {

using Kind = Journal_Entry::Kind;
using Sim::SimKtrCamera;

constexpr uint16_t kColour = 0x031A, kMono = 0x031B;

// Builds the journal entry of a 16-bit sensor write, for comparison with what the camera sent.
Journal_Entry S16(int reg, int value) { return {Kind::sensor16, reg, value}; }

// Returns the value last written to a register, or -1 if the journal has no write to it. The last
// one counts because a call may write a register more than once.
int last16(const Journal& j, int reg) {
  int value = -1;
  for (const Journal_Entry& e : j)
    if (e.kind == Kind::sensor16 && e.address == reg) value = e.value;
  return value;
}

class Ktr_Vov031_Test : public Ktr_Model_Family_Test {
 protected:
  // The class and the product id are chosen separately, so a colour camera needs both the template
  // argument and kColour. Passing false for init leaves the camera opened, for tests that change
  // its state before InitCamera or listen to it.
  template <typename Model = CCameraS031MM>
  Model& camera(uint16_t product = kMono, bool init = true) {
    return make<Model>(product, true, init);
  }
};

TEST_F(Ktr_Vov031_Test, TheRowsMakeBothClassesWithTheirConstants) {
  for (const bool colour : {true, false}) {
    SCOPED_TRACE(colour);
    const uint16_t product = colour ? kColour : kMono;
    std::unique_ptr<CCameraBase> made =
        made_by_row(product, colour ? "CCameraS031MC" : "CCameraS031MM", colour ? "KTR VOV031MC" : "KTR VOV031MM",
                    colour ? "VOV031MC" : "VOV031MM");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<CCameraPython*>(made.get()), nullptr);
    CCameraBase& c = *made;
    KTCCameraInfo info{};
    c.GetCameraProperty(&info);
    EXPECT_EQ(info.MaxWidth, 640);
    EXPECT_EQ(info.MaxHeight, 480);
    EXPECT_DOUBLE_EQ(info.PixelSizeUm, 4.8);
    EXPECT_EQ(info.BitDepth, 12);
    EXPECT_EQ(info.IsColour, colour ? 1 : 0);
    EXPECT_EQ(info.BayerPattern, KTC_BAYER_RG);
    EXPECT_EQ(info.HasST4Port, 1);
    EXPECT_EQ(info.IsUSB3Camera, 1);
    EXPECT_EQ(std::vector<int>(info.BinFactors, info.BinFactors + 2), (std::vector<int>{1, 0}));
    // The end mark is part of the comparison, so a list with an extra image type fails as well as
    // one with a missing type.
    const std::vector<int> types =
        colour ? std::vector<int>{RAW8, RGB24, Y8, RAW16, KTC_IMG_END} : std::vector<int>{RAW8, RAW16, KTC_IMG_END};
    EXPECT_EQ(std::vector<int>(info.ImageTypes, info.ImageTypes + types.size()), types);
    EXPECT_EQ(std::vector<int>(c.aiGainOffsetRef, c.aiGainOffsetRef + 4), (std::vector<int>{-1, -1, -1, -1}));
    // The order is checked too, since the names are compared as a sequence.
    std::vector<std::string> controls = {"Gain",           "Exposure",        "Offset",
                                         "BandWidth",      "Flip",            "AutoExpMaxGain",
                                         "AutoExpMaxExpMS", "AutoExpTargetBrightness", "HardwareBin",
                                         "HighSpeedMode"};
    if (colour) {
      // The colour model's white balance comes third and fourth, between Exposure and Offset,
      // while MonoBin goes to the end.
      controls.insert(controls.begin() + 2, {"WB_R", "WB_B"});
      controls.push_back("MonoBin");
    }
    EXPECT_EQ(control_names(c), controls);
    // The exposure goes to the sensor in microseconds in one 16-bit register, and 64000 fits in
    // it. The automatic exposure limit of 64 ms below is the same bound.
    expect_ranges(c, {{KTC_GAIN, 0, 100, 50}, {KTC_EXPOSURE, 16, 64000, 10000}, {KTC_OFFSET, 0, 240, 1}});
    if (colour) expect_ranges(c, {{KTC_WB_R, 1, 99, 52}, {KTC_WB_B, 1, 99, 95}});
    EXPECT_EQ(c.iGain, 50);
    EXPECT_EQ(c.lExpTimeUs.load(), 10000);
    EXPECT_EQ(c.iOffset, 1);
    EXPECT_EQ(c.iBandwidthPerc, 80);
    EXPECT_TRUE(c.bAutoBandwidth);
    EXPECT_EQ(c.iBandwidthUSB3, 100);
    EXPECT_EQ(c.iAutoMaxExpMs, 64);
    EXPECT_EQ(c.iFclk, 72);
    EXPECT_EQ(c.usHMAX, 4500);
    EXPECT_EQ(c.iTempSource, 0);
    EXPECT_EQ(c.iHeaterLevels, 1);
  }
}

TEST_F(Ktr_Vov031_Test, InitCameraRunsThePythonStepsInOrderAndLeavesTheSensorStopped) {
  // What the steps send, one after the other, on a camera fresh from the plug.
  Journal steps;
  {
    // Opened but not initialised, so the steps called one by one meet the sensor in the state that
    // InitCamera would find.
    CCameraS031MM& fresh = camera(kMono, false);
    const std::vector<std::function<void()>> calls = {
        [&] { fresh.SetClockRegs(); },     [&] { SleepMs(10); },           [&] { fresh.EnableClockMgmt1(); },
        [&] { fresh.EnableClockMgmt2(); }, [&] { fresh.RequiredRegUpload(); }, [&] { fresh.SoftPowerUp(); },
        [&] { fresh.UploadSequencer1(); }};
    // Each step is heard alone and its traffic appended, which builds the expected sequence from
    // the methods themselves. A changed register value within a step doesn't break this test; a
    // changed order of the steps does.
    for (const auto& call : calls) {
      const Journal j = heard(call);
      steps.insert(steps.end(), j.begin(), j.end());
    }
  }
  // A newly plugged device clears what the steps above wrote, so that InitCamera starts from the
  // same registers.
  plug(kMono);
  CCameraS031MM& c = camera(kMono, false);
  const Journal j = heard([&] { ASSERT_TRUE(c.InitCamera()); });
  const size_t at = find_run(j, steps);
  ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
  const size_t after = at + steps.size();
  const Journal fpga_start = {F(0, 0), Nap(20), F(0, 0x10), F(10, 1), F(1, 1), F(12, 128), F(13, 128),
                              F(14, 128), F(15, 128), F(1, 0)};
  // The search begins behind the sensor's steps, so the FPGA's start has to follow them. Finding
  // it earlier in the journal wouldn't count.
  const size_t fpga_at = find_run(j, fpga_start, after);
  ASSERT_NE(fpga_at, std::string::npos) << testing::PrintToString(j);
  // The first write after the sequencer upload carries the clock value 72, the same as iFclk.
  EXPECT_EQ(j[after], S16(199, 72));
  EXPECT_EQ(device->sensor16[194] & 0x4, 0x4);
  EXPECT_EQ(device->sensor16[96] & 0x1, 0x1);
  // The sequencer stays stopped and FPGA register 0 at 0x10 after it.
  for (size_t i = fpga_at + fpga_start.size(); i < j.size(); ++i)
    EXPECT_FALSE(j[i].kind == Kind::fpga && j[i].address == 0) << i;
  EXPECT_EQ(device->fpga[0], 0x10);
  // Bit 0 of register 192 runs the sequencer. It stays clear after InitCamera, and the exposure is
  // already in place at its default of 10000 microseconds.
  EXPECT_EQ(device->sensor16[192] & 1, 0);
  EXPECT_EQ(last16(j, 201), 10000);
  // Closing powers the sensor down before the device goes.
  const Journal close = heard([&] { c.CloseCamera(); });
  ASSERT_FALSE(close.empty());
  EXPECT_EQ(device->sensor16[112] & 0x7, 0);
  EXPECT_EQ(device->sensor16[32] & 0x1, 0);
  EXPECT_FALSE(c.IsOpened());
}

TEST_F(Ktr_Vov031_Test, ExposureFrameTimeAndFrameLength) {
  CCameraS031MM& c = camera();
  ASSERT_TRUE(c.SetResolution(640, 480, 1, 0));
  // Out-of-range exposures are clamped and still succeed, 10 becoming 16 and 100000 becoming
  // 64000, each with a single register write.
  Journal j = heard([&] { EXPECT_TRUE(c.SetExp(10, false)); });
  EXPECT_EQ(c.lExpTimeUs.load(), 16);
  EXPECT_EQ(j, (Journal{S16(201, 16)}));
  j = heard([&] { EXPECT_TRUE(c.SetExp(100000, false)); });
  EXPECT_EQ(c.lExpTimeUs.load(), 64000);
  EXPECT_EQ(j, (Journal{S16(201, 64000)}));
  EXPECT_FALSE(c.bLongExpMode);
  EXPECT_EQ(c.iFrameTimeUs, 1622);
  ASSERT_TRUE(c.SetHighSpeedMode(true));
  EXPECT_EQ(c.iFrameTimeUs, 1169);
  ASSERT_TRUE(c.SetHighSpeedMode(false));
  // The frame length for the share of the frame rate.
  for (const int p : {100, 50}) {
    j = heard([&] { EXPECT_TRUE(c.SetFPSPerc(p, false)); });
    const float fps = 1000000.0f / 1622.0f;
    // A full frame of 1622 microseconds is about 616.5 frames a second. At 100 percent the length
    // is about 1622 - 50 = 1572, and at 50 percent about 3244 - 50 = 3194. The test repeats the
    // float arithmetic, because rounding decides the last digit.
    EXPECT_EQ(last16(j, 200), static_cast<int>(100000000.0f / fps / static_cast<float>(p) - 50.0f)) << p;
    EXPECT_EQ(c.usHMAX, 0);
  }
  // A manual 30 is raised to the lowest share, 40. In automatic mode the argument is ignored and
  // the USB 3 default of 100 is taken.
  EXPECT_TRUE(c.SetFPSPerc(30, false));
  EXPECT_EQ(c.iBandwidthPerc, 40);
  EXPECT_TRUE(c.SetFPSPerc(30, true));
  EXPECT_EQ(c.iBandwidthPerc, 100);
  EXPECT_FALSE(c.SetOverCLK(10));
  EXPECT_FALSE(c.EnableDDRBuffer(true));
  // On a USB 2 link the frame rate is held to 43,000,000 pixels a second.
  plug(kMono).usb3_link = false;
  CCameraS031MM& usb2 = camera();
  ASSERT_TRUE(usb2.SetResolution(640, 480, 1, 0));
  j = heard([&] { EXPECT_TRUE(usb2.SetFPSPerc(100, false)); });
  // The integer divisions give 43000000 / 480 = 89583 and 89583 / 656 = 136, well below the
  // sensor's own 616 frames a second. The frame length then becomes about 7353 - 50, cut to 7302.
  const int V = std::min(43000000 / 480 / 656, 616);
  EXPECT_EQ(last16(j, 200), static_cast<int>(100000000.0f / static_cast<float>(V) / 100.0f - 50.0f));
  // The share already starts at 80, so 60 is set by hand first; the 80 found afterwards must then
  // come from the automatic call.
  ASSERT_TRUE(usb2.SetFPSPerc(60, false));
  ASSERT_TRUE(usb2.SetFPSPerc(60, true));
  EXPECT_EQ(usb2.iBandwidthPerc, 80);
}

TEST_F(Ktr_Vov031_Test, GainModesAndDigitalGain) {
  CCameraS031MM& c = camera();
  struct Case {
    int gain, stored, mode, digital;
  };
  // Gain 100, the control's maximum, is written like the gains below it.
  for (const Case& k : {Case{15, 15, 483, 248}, Case{16, 16, 481, 128}, Case{99, 99, 481, 792},
                        Case{100, 100, 481, 800}, Case{150, 100, 481, 800}, Case{-3, 0, 483, 128}}) {
    SCOPED_TRACE(k.gain);
    const Journal j = heard([&] { EXPECT_TRUE(c.SetGain(k.gain, false)); });
    EXPECT_EQ(c.iGain, k.stored);
    EXPECT_EQ(j, (Journal{S16(204, k.mode), S16(205, k.digital)}));
  }
  KTCControlCaps caps{};
  ASSERT_TRUE(c.GetControlCapsByID(KTC_GAIN, &caps));
  ASSERT_EQ(caps.Max, 100);
  // High speed on a USB 3 link: the other modes.
  ASSERT_TRUE(c.SetHighSpeedMode(true));
  // The mode register is written before the digital gain, so the first journal entry shows the
  // mode. High speed has its own pair, 484 for the higher gains and 481 for the lower.
  EXPECT_EQ(heard([&] { c.SetGain(20, false); }).front(), S16(204, 484));
  EXPECT_EQ(heard([&] { c.SetGain(3, false); }).front(), S16(204, 481));
  // SetOffset passes 300 on unchanged; the range of 0 to 240 belongs to the control.
  EXPECT_EQ(heard([&] { EXPECT_TRUE(c.SetOffset(300)); }), (Journal{S16(128, 300)}));
}

TEST_F(Ktr_Vov031_Test, HighSpeedNeedsAUsb3Link) {
  // USB 3: the high-speed sequencer, without starting the stopped sensor.
  CCameraS031MM& c = camera();
  Journal j = heard([&] { EXPECT_TRUE(c.SetHighSpeedMode(true)); });
  EXPECT_TRUE(c.bHighSpeed);
  // Bits 2 and 3 of register 192 select the sequencer, apart from the run bit 0, so the speed can
  // be switched while the sensor is stopped.
  EXPECT_NE((device->sensor16[192] >> 2) & 3, 0);  // the high-speed sequencer
  for (const Journal_Entry& e : only(j, Kind::fpga)) EXPECT_NE(e.address, 0);
  EXPECT_EQ(device->fpga[0], 0x10);
  ASSERT_TRUE(c.SetResolution(640, 480, 1, 0));
  EXPECT_EQ(device->fpga[10], 0x00);  // 8-bit output in high speed
  // USB 2: refused, the flag kept off, also one loaded from the settings.
  plug(kMono).usb3_link = false;
  // Left uninitialised so that the flag can be set first, as loaded settings would do; InitCamera
  // then has to clear it.
  CCameraS031MM& usb2 = camera(kMono, false);
  usb2.bHighSpeed = true;
  ASSERT_TRUE(usb2.InitCamera());
  EXPECT_FALSE(usb2.bHighSpeed);
  j = heard([&] { EXPECT_FALSE(usb2.SetHighSpeedMode(true)); });
  // The refusal comes before any register is touched, so the camera's state and its flag stay as
  // they were.
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
  EXPECT_FALSE(usb2.bHighSpeed);
  // Gain 20 shows which mode pair is in use: 481 is the normal one, where high speed would give
  // 484.
  EXPECT_EQ(heard([&] { usb2.SetGain(20, false); }).front(), S16(204, 481));
  EXPECT_EQ((device->sensor16[192] >> 2) & 3, 0);  // the normal sequencer
}

TEST_F(Ktr_Vov031_Test, WindowsInTheSensorAndTheFpga) {
  CCameraS031MM& c = camera();
  Journal j = heard([&] { ASSERT_TRUE(c.SetResolution(320, 240, 1, 0)); });
  // A new window is centred: (640 - 320) / 2 = 160 and (480 - 240) / 2 = 120.
  EXPECT_EQ(c.iStartX, 160);
  EXPECT_EQ(c.iStartY, 120);
  // Columns are counted in units of 8. The low byte is the start, 160 / 8 = 20 or 0x14, and the
  // high byte the end, 480 / 8 + 1 = 61 or 0x3D. Rows are written directly, with the last one
  // inclusive: 120 + 240 - 1 = 359.
  EXPECT_EQ(last16(j, 256), 0x3D14);
  EXPECT_EQ(last16(j, 257), 120);
  EXPECT_EQ(last16(j, 258), 359);
  EXPECT_EQ(fpga_value(j, 4), 320);
  EXPECT_EQ(device->fpga[4], 0x40);
  EXPECT_EQ(device->fpga[5], 0x01);
  EXPECT_EQ(device->fpga[8], 0xF0);
  EXPECT_EQ(device->fpga[9], 0x00);
  EXPECT_EQ(device->fpga[10], 0x01);
  // The output format goes to the FPGA before the window does.
  EXPECT_EQ(only(j, Kind::fpga).front(), F(10, 0x01));
  const size_t latch = find_run(j, {F(1, 1), F(2, 0), F(6, 0)});
  ASSERT_NE(latch, std::string::npos) << testing::PrintToString(j);
  // Three refusals: a bin factor the camera doesn't list, a width beyond 640 and a height beyond
  // 480. Each must leave both the device and the stored window untouched.
  for (const auto& [w, h, bin] : {std::array{160, 120, 2}, std::array{644, 480, 1}, std::array{640, 481, 1}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h << " bin " << bin);
    EXPECT_TRUE(heard([&] { EXPECT_FALSE(c.SetResolution(w, h, bin, 0)); }).empty());
    EXPECT_EQ(c.iRoiWidth, 320);
  }
  // The start is lowered to a multiple of 8 columns and an even row, 23 to 16 and 7 to 6. Moving a
  // window of the same size concerns the sensor alone, so the FPGA hears nothing.
  j = heard([&] { EXPECT_TRUE(c.SetStartPos(23, 7)); });
  EXPECT_EQ(c.iStartX, 16);
  EXPECT_EQ(c.iStartY, 6);
  EXPECT_EQ(j, (Journal{S16(256, 0x2B02), S16(257, 6), S16(258, 245)}));
  // Image type 4 takes two bytes a pixel, 153600 bytes for this window, and adds 0x10 to the
  // FPGA's format register.
  ASSERT_TRUE(c.SetResolution(320, 240, 1, 4));
  EXPECT_EQ(device->fpga[10], 0x11);
  EXPECT_EQ(c.CalcFrameSize(), 320 * 240 * 2);
  // The hardware-bin flag is stored and only changes the timing's row width.
  EXPECT_TRUE(c.SetHardwareBin(true));
  EXPECT_EQ(c.TimingRowWidth(), 320);
  EXPECT_EQ(c.CalcFrameSize(), 320 * 240 * 2);
}

// A start at the far end of the int range is pulled back into the sensor like any other.
TEST_F(Ktr_Vov031_Test, AStartNearTheIntLimitIsPulledIntoTheSensor) {
  CCameraS031MM& c = camera();
  ASSERT_TRUE(c.SetResolution(320, 240, 1, 0));
  // Adding the window's width to such a start would overflow int, so the limit has to be found by
  // subtracting the window from the sensor: 640 - 320 and 480 - 240.
  c.SetStartPos(INT_MAX, INT_MAX);
  EXPECT_EQ(c.iStartX, c.iMaxWidth - 320);
  EXPECT_EQ(c.iStartY, c.iMaxHeight - 240);
}

TEST_F(Ktr_Vov031_Test, WhiteBalanceInTheFpga) {
  auto& c = camera<CCameraS031MC>(kColour);
  // Both values are clamped to 1 and 99 and then scaled by 256 / 100 with the fraction cut: 1
  // gives 2 and 99 gives 253. The writes to register 1 enclose the pair.
  const Journal j = heard([&] { EXPECT_TRUE(c.SetWB(0, 100, false)); });
  EXPECT_EQ(c.iWB_R, 1);
  EXPECT_EQ(c.iWB_B, 99);
  EXPECT_EQ(j, (Journal{F(1, 1), F(12, 2), F(15, 253), F(1, 0)}));
  CCameraS031MM& mono = camera(kMono);
  // The monochrome model accepts the call but sends nothing.
  EXPECT_TRUE(heard([&] { EXPECT_TRUE(mono.SetWB(10, 90, false)); }).empty());
}

TEST_F(Ktr_Vov031_Test, FramesStreamUnderTheFpgasRunControl) {
  constexpr int w = 64, h = 8;
  for (const bool colour : {false, true}) {
    SCOPED_TRACE(colour);
    const uint16_t product = colour ? kColour : kMono;
    plug(product).frame_interval_ms = 1;
    // The two branches have different class types, so one is cast to the base for the conditional
    // to yield a single reference.
    CCameraBase& c = colour ? static_cast<CCameraBase&>(camera<CCameraS031MC>(product)) : camera(product);
    c.bRawOutput = true;
    ASSERT_TRUE(c.SetResolution(w, h, 1, 0));
    std::vector<uint8_t> image(w * h);
    bool got = false;
    const uint64_t mark = journal_mark();
    // The condition fetches the image itself, so the capture ends with the first frame that
    // GetImage delivers.
    capture_until(c, [&] { return got = c.GetImage(image.data(), static_cast<int>(image.size()), 100); });
    ASSERT_TRUE(got);
    const Journal j = since(mark);
    EXPECT_NE(find_run(j, {Cmd(0xA9)}), std::string::npos);
    EXPECT_NE(find_run(j, {F(0, 0x01)}), std::string::npos) << testing::PrintToString(j);
    // Bit 4 of FPGA register 0 marks the stopped state: 0x01 while streaming and 0x11 afterwards,
    // with the sequencer's run bit cleared as well.
    EXPECT_EQ(device->fpga[0], 0x11);  // stopped after
    EXPECT_EQ(device->sensor16[192] & 1, 0);
    // Which frame arrives first isn't fixed, so its counter is read from the image and the
    // expected frame is rebuilt from that.
    const int counter = SimKtrCamera::counter_of(image.data());
    EXPECT_EQ(image, SimKtrCamera::mended_frame(static_cast<uint16_t>(counter), w * h, w, colour ? 2 : 1));
  }
  // An exposure shorter than the frame waits one frame time and 50 ms.
  CCameraS031MM& c = camera(kMono);
  ASSERT_TRUE(c.SetResolution(w, h, 1, 0));
  ASSERT_TRUE(c.SetExp(16, false));
  ASSERT_EQ(c.iFrameTimeUs, 60);
  // The empty frame is queued before the capture starts. Waiting for three frames to begin gives
  // the worker time to reject the empty one and log it as a drop. The frame time of 60
  // microseconds adds no whole millisecond, so the logged wait is 50 ms.
  device->frame_script.push_back({SimKtrCamera::Frame_Injection::Kind::empty});
  const std::string log = capture_until(c, [&] { return device->frames_begun.load() >= 3; });
  EXPECT_NE(log.find("[WorkingFunc]: get len:0x0 drop:1  frametime:60us waittime:50ms\n"), std::string::npos) << log;
}

}  // namespace
