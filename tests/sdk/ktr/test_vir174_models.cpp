// The VIR174 model classes on both firmware generations as the simulated camera hears them:
// their rows and constants, the start-up, the window with the old FPGA's raw registers, gain,
// the long-exposure threshold and the old firmware's line table and exposure limit, the
// frame time of groups A and B, the Mini's line floor, the long-frame registers, and the
// worker's long exposures with their settle times, interruption and endpoint reset.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/ktr/models/CCameraS174.h"
#include "support/Log_Capture.h"

namespace {

// Two of these product ids run against the order of the names: 0x174F is the monochrome Pro and
// 0x174E the colour one.
constexpr uint16_t kMM = 0x174B, kMini = 0x1749, kMMCool = 0x174D, kMMPro = 0x174F, kMCPro = 0x174E;

class Ktr_Vir174_Test : public Ktr_Model_Family_Test {
 protected:
  // A `Model` on a camera of `product` answering firmware `firmware`, initialised.
  template <typename Model>
  Model& on_firmware(uint16_t product, int firmware) {
    // The answer is set on the plugged device before make runs, because the class picks its
    // firmware branch from it while it is opened and initialised. Firmware 17 is answered as the
    // letter V followed by the byte 17.
    plug(product).firmware_answer = {'V', static_cast<uint8_t>(firmware)};
    return make<Model>(product);
  }
};

TEST_F(Ktr_Vir174_Test, EachRowMakesItsClassWithTheModelsConstants) {
  struct Row {
    uint16_t product_id;
    const char* class_name;
    const char* model_name;
    const char* settings_name;
    bool colour, cooled, usb3, ddr;
    // Microseconds, like every exposure in these tests: 300000000 is 300 s and 2000000000 is 2000
    // s.
    int64_t exposure_max;
    // The line length expected in usHMAX straight after construction, before any window or
    // bandwidth setting has changed it.
    int line;
  };
  const Row rows[] = {
      {kMM, "CCameraS174MM", "KTR VIR174MM", "VIR174MM", false, false, true, false, 300000000, 1440},
      {kMini, "CCameraS174MM_Mini", "KTR VIR174MM Mini", "VIR174MM Mini", false, false, false, false, 2000000000, 780},
      {kMMCool, "CCameraS174MM_C", "KTR VIR174MM-Cool", "VIR174MM-C", false, true, true, false, 2000000000, 1440},
      {kMMPro, "CCameraS174MM_Pro", "KTR VIR174MM-Pro", "VIR174MM-Pro", false, true, true, true, 2000000000, 780},
      {kMCPro, "CCameraS174MC_Pro", "KTR VIR174MC-Pro", "VIR174MC-Pro", true, true, true, true, 2000000000, 780},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.class_name);
    // Each row's object is owned by its loop pass and is examined without being opened, so the
    // values below are the constructor's and not the result of a start-up.
    const std::unique_ptr<CCameraBase> camera =
        made_by_row(row.product_id, row.class_name, row.model_name, row.settings_name);
    ASSERT_NE(camera, nullptr);
    // Cooling is judged by the class hierarchy: the cast must succeed for the cooled rows and fail
    // for the other two.
    EXPECT_EQ(dynamic_cast<CCameraCool*>(camera.get()) != nullptr, row.cooled);
    KTCCameraInfo info{};
    camera->GetCameraProperty(&info);
    EXPECT_EQ(info.MaxWidth, 1936);
    EXPECT_EQ(info.MaxHeight, 1216);
    EXPECT_DOUBLE_EQ(info.PixelSizeUm, 5.86);
    EXPECT_EQ(info.BitDepth, 12);
    EXPECT_EQ(info.IsColour, row.colour ? 1 : 0);
    EXPECT_EQ(info.BayerPattern, row.colour ? KTC_BAYER_RG : KTC_BAYER_GR);
    EXPECT_EQ(info.HasST4Port, row.colour ? 0 : 1);
    EXPECT_EQ(info.IsUSB3Camera, row.usb3 ? 1 : 0);
    // The list of bin factors ends at its first zero, so comparing three entries also proves that
    // nothing follows bin 2.
    EXPECT_EQ(std::vector<int>(info.BinFactors, info.BinFactors + 3), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(std::vector<int>(camera->aiGainOffsetRef, camera->aiGainOffsetRef + 4), (std::vector<int>{10, 27, 240, 90}));
    expect_ranges(*camera, {{KTC_GAIN, 0, 400, 200}, {KTC_EXPOSURE, 32, row.exposure_max, 10000}, {KTC_OFFSET, 0, 240, 1}});
    EXPECT_FLOAT_EQ(camera->fElecPerADU, 7.92f);
    EXPECT_EQ(camera->iAutoMaxGain, 200);
    EXPECT_EQ(camera->iBandwidthUSB3, 80);
    EXPECT_EQ(camera->iFclk, 74250) << "the old firmware's until the camera is opened";
    EXPECT_EQ(camera->usHMAX, row.line);
    EXPECT_EQ(camera->bDDRBuffer, row.ddr);
    EXPECT_EQ(camera->bHasHighSpeed, row.product_id != kMini);
    EXPECT_FALSE(camera->bHasHardwareBin);
    EXPECT_FALSE(camera->SetHardwareBin(true));
    if (row.colour) {
      EXPECT_EQ(camera->iWB_R, 60);
      EXPECT_EQ(camera->iWB_B, 99);
    }
  }
}

TEST_F(Ktr_Vir174_Test, TheStartUpAndTheWindowOnBothFirmwares) {
  // The expected start-up is the shared register list followed by four more sensor writes. It is
  // searched for as one unbroken run, so a write slipped in between them fails the test.
  Journal startup = as_heard(Ktr::kVir174StartupList);
  startup.insert(startup.end(), {S8(0x21C, 0), S8(0x214, 0), S8(0x300, 3), S8(0x213, 0)});
  for (const int firmware : {17, 18}) {
    SCOPED_TRACE(firmware);
    plug(kMM).firmware_answer = {'V', static_cast<uint8_t>(firmware)};
    // The last argument leaves the camera opened but not initialised, so that InitCamera runs
    // inside heard and its whole traffic lands in the journal.
    CCameraS174MM& camera = make<CCameraS174MM>(kMM, true, false);
    Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
    ASSERT_NE(find_run(j, startup), std::string::npos) << testing::PrintToString(j);
    // The two generations finish the start-up differently: firmware 17 is set up through raw FPGA
    // registers and then command 0xAE, firmware 18 through two more sensor registers.
    if (firmware == 17)
      EXPECT_NE(find_run(j, {F(1, 1), F(10, 1), F(12, 128), F(13, 128), F(14, 128), F(15, 128), Cmd(0xAE)}),
                std::string::npos);
    else
      EXPECT_NE(find_run(j, {S8(0x212, 1), S8(0x22E, 0)}), std::string::npos);
    // The clock is in kHz, so the new firmware counts a line at 37.125 MHz, half the old rate.
    // Line lengths in clocks therefore can't be compared between the generations without it.
    EXPECT_EQ(camera.iFclk, firmware == 17 ? 74250 : 37125);
    const Journal commands = only(j, Journal_Entry::Kind::command);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), Cmd(0xAE));
    EXPECT_EQ(std::count(commands.begin(), commands.end(), Cmd(0xAF)), 0) << "no end-of-start-up command here";

    j = heard([&] { ASSERT_TRUE(camera.SetResolution(1936, 1216, 1, 0)); });
    EXPECT_EQ(camera.iStartX, 0);
    EXPECT_EQ(camera.iStartY, 0);
    // Values are split into bytes, low byte first. The frame is 1254 lines, 38 more than the 1216
    // rows shown; 0x04C0 is the height 1216 and 0x0790 the width 1936.
    EXPECT_NE(find_run(j, {S8(0x217, 1254 & 0xFF), S8(0x218, 1254 >> 8), S8(0x307, 0xC0), S8(0x308, 0x04),
                           S8(0x305, 0x90), S8(0x306, 0x07)}),
              std::string::npos)
        << testing::PrintToString(j);
    // The old firmware takes the same height and width as single bytes in registers 8, 9 and 4, 5.
    // The value 11 in register 6 is common to both generations.
    if (firmware == 17)
      EXPECT_NE(find_run(j, {F(2, 0), F(3, 0), F(6, 11), F(7, 0), F(8, 0xC0), F(9, 0x04), F(4, 0x90), F(5, 0x07)}),
                std::string::npos);
    else
      EXPECT_EQ(fpga_value(j, 6), 11);
    // Bin 3 is refused because the factors are 1 and 2. The 100 x 64 window is refused at bin 1
    // but accepted at bin 2, so a window can't be judged without its bin factor.
    EXPECT_FALSE(camera.SetResolution(100, 64, 1, 0));
    EXPECT_FALSE(camera.SetResolution(320, 240, 3, 0));
    EXPECT_TRUE(camera.SetResolution(100, 64, 2, 0));
    // A negative start is raised to 0 and an odd row is lowered to the even one below it, 3
    // becoming 2.
    j = heard([&] { EXPECT_TRUE(camera.SetStartPos(-5, 3)); });
    EXPECT_EQ(camera.iStartX, 0);
    EXPECT_EQ(camera.iStartY, 2);
    EXPECT_TRUE(sensor_writes_held(j, 0x20C));
    // 500 is clamped to the maximum of 400, which is 0x190 and goes out as 0x90 and 0x01. The
    // writes to 0x20C on either side hold the two bytes together, so the sensor doesn't act on
    // half a gain.
    j = heard([&] { EXPECT_TRUE(camera.SetGain(500, false)); });
    EXPECT_EQ(camera.iGain, 400);
    EXPECT_EQ(j, (Journal{S8(0x20C, 1), S8(0x404, 0x90), S8(0x405, 0x01), S8(0x20C, 0)}));
  }
}

TEST_F(Ktr_Vir174_Test, TheLongExposureThresholdAndTheOldFirmwaresLineTable) {
  CCameraS174MM_C& old = on_firmware<CCameraS174MM_C>(kMMCool, 17);
  ASSERT_TRUE(old.SetResolution(640, 480, 1, 0));
  // One microsecond below the old firmware's threshold of 400000. The line in use here is kept in
  // normal_line, to prove later that leaving the long mode brings it back.
  ASSERT_TRUE(old.SetExp(399999, false));
  EXPECT_FALSE(old.bLongExpMode);
  const uint16_t normal_line = old.usHMAX;
  struct Case {
    int64_t exposure;
    int line;
  };
  // The exposures sit on both sides of the table's steps. A longer line keeps the line count
  // within 16 bits: 0x0800 clocks at 13920 kHz last about 147 microseconds, so 8999999 needs some
  // 61170 lines, and the next step doubles the line before 65535 is passed.
  for (const Case& c : {Case{400000, 0x0800}, Case{8999999, 0x0800}, Case{9000000, 0x1000}, Case{143999999, 0x8000},
                        Case{144000000, 0xFFFF}}) {
    SCOPED_TRACE(c.exposure);
    const Journal j = heard([&] { EXPECT_TRUE(old.SetExp(c.exposure, false)); });
    EXPECT_TRUE(old.bLongExpMode);
    EXPECT_EQ(old.iFclk, 13920);
    EXPECT_EQ(sensor_value(j, 0x21A), c.line);
    EXPECT_FALSE(old.SetFPSPerc(90, false)) << "the line is the exposure's";
  }
  // The longest exposure the old firmware's frame holds: asked for more, it is clamped.
  const int64_t longest = Ktr::Vir174_Old_Firmware_Exposure_Max();
  // The limit follows from the largest line and the largest frame: 65535 lines of 65535 clocks at
  // 13920 kHz last about 308.5 s.
  EXPECT_GT(longest, 308000000);
  EXPECT_LT(longest, 309000000);
  KTCControlCaps caps{};
  ASSERT_TRUE(old.GetControlCapsByID(KTC_EXPOSURE, &caps));
  // On this firmware the reported maximum is the computed limit and not the 2000 s of the model's
  // row, so a caller sees the value that SetExp clamps to.
  EXPECT_EQ(caps.Max, longest);
  Journal j = heard([&] { EXPECT_TRUE(old.SetExp(2000000000, false)); });
  EXPECT_EQ(old.lExpTimeUs.load(), longest);
  // The clamped exposure must fill the 16-bit frame length without wrapping past it; one line of
  // rounding is allowed.
  EXPECT_LE(sensor_value(j, 0x217), 0xFFFF);
  EXPECT_GE(sensor_value(j, 0x217), 0xFFFF - 1);
  // Going back to a short exposure has to undo all of the long mode: the flag, the line, the
  // clock, and the line register in the sensor itself.
  j = heard([&] { EXPECT_TRUE(old.SetExp(10000, false)); });
  EXPECT_FALSE(old.bLongExpMode);
  EXPECT_EQ(old.usHMAX, normal_line);
  EXPECT_EQ(old.iFclk, 74250);
  EXPECT_EQ(sensor_value(j, 0x21A), normal_line);

  CCameraS174MM_C& fresh = on_firmware<CCameraS174MM_C>(kMMCool, 18);
  // The new firmware switches ten times later, at 4000000, and keeps the full 2000 s of its row.
  ASSERT_TRUE(fresh.SetExp(3999999, false));
  EXPECT_FALSE(fresh.bLongExpMode);
  ASSERT_TRUE(fresh.GetControlCapsByID(KTC_EXPOSURE, &caps));
  EXPECT_EQ(caps.Max, 2000000000);
}

TEST_F(Ktr_Vir174_Test, FrameTimeLineLengthAndTheLongFrameRegistersByGroup) {
  // Group A on new firmware: lines of 230 clocks at 37.125 MHz, the frame time with the
  // shutter's lead; in long-exposure mode the FPGA's line is 5376 clocks.
  CCameraS174MM& a = on_firmware<CCameraS174MM>(kMM, 18);
  ASSERT_TRUE(a.SetResolution(1936, 1216, 1, 0));
  ASSERT_TRUE(a.SetFPSPerc(100, false));
  ASSERT_EQ(a.usHMAX, 230);
  // 1254 lines of 230 clocks at 37.125 MHz take about 7769 microseconds; the remaining 13 are the
  // shutter's lead.
  EXPECT_EQ(a.iFrameTimeUs, 7782);
  EXPECT_EQ(a.iXferTimeUs, 0);
  Journal j = heard([&] { EXPECT_TRUE(a.SetExp(5000, false)); });
  EXPECT_EQ(fpga_value(j, 16, 3), 1254);
  // The exposure fits in the frame, so the frame stays at 1254 lines. The 5000 microseconds count
  // as 804 lines, and the shutter register receives what is left of the frame, 450.
  EXPECT_EQ(sensor_value(j, 0x29A), 1254 - 804);
  EXPECT_EQ(sensor_value(j, 0x22A, 1), 0);
  EXPECT_EQ(a.iExpReg, 804);
  // Beyond the frame by more than 100 ms: the sensor's long-frame registers.
  j = heard([&] { EXPECT_TRUE(a.SetExp(200000, false)); });
  // The stretched frame length is read back from the FPGA's three bytes, since the sensor's own
  // frame stays at 1254 lines and two of its long-frame registers are derived from the longer one.
  const int64_t vmax = fpga_value(j, 16, 3);
  EXPECT_EQ(sensor_value(j, 0x29A), 10);
  EXPECT_EQ(sensor_value(j, 0x244, 3), 1254);
  EXPECT_EQ(sensor_value(j, 0x24A, 3), 1254);
  EXPECT_EQ(sensor_value(j, 0x247, 3), vmax - 18);
  EXPECT_EQ(sensor_value(j, 0x24D, 3), vmax - 18);
  EXPECT_EQ(sensor_value(j, 0x25C, 1), 0xFF);
  EXPECT_EQ(sensor_value(j, 0x22A, 1), 1);
  EXPECT_TRUE(sensor_writes_held(j, 0x20C));
  // Exactly the new firmware's threshold, so this is the first exposure to change the FPGA's line.
  // The short exposure after it must put 230 back.
  j = heard([&] { EXPECT_TRUE(a.SetExp(4000000, false)); });
  EXPECT_EQ(fpga_value(j, 19), 5376);
  EXPECT_EQ(device->fpga[0] & 0xC0, 0xC0);
  j = heard([&] { EXPECT_TRUE(a.SetExp(10000, false)); });
  EXPECT_EQ(fpga_value(j, 19), 230);

  // Group B: the buffer takes the sensor at its shortest line; the frame time is the readout's.
  CCameraS174MM_Pro& b = on_firmware<CCameraS174MM_Pro>(kMMPro, 18);
  ASSERT_TRUE(b.SetResolution(1936, 1216, 1, 0));
  EXPECT_EQ(b.usHMAX, 125);
  // 1254 lines of 125 clocks at group A's 37.125 MHz would take only about 4222 microseconds, so
  // the 7831 can't come from the sensor's lines.
  EXPECT_EQ(b.iFrameTimeUs, 7831);
  EXPECT_GT(b.iXferTimeUs, 0);
  j = heard([&] { EXPECT_TRUE(b.SetExp(4000000, false)); });
  EXPECT_EQ(fpga_value(j, 19), -1) << "group B keeps its line";

  // The Mini's line never drops below 780.
  plug(kMini).usb3_link = false;
  CCameraS174MM_Mini& mini = on_firmware<CCameraS174MM_Mini>(kMini, 18);
  ASSERT_TRUE(mini.SetResolution(64, 48, 1, 0));
  // A tiny window at full bandwidth asks for the shortest line there is, which makes the floor the
  // deciding limit.
  ASSERT_TRUE(mini.SetFPSPerc(100, false));
  EXPECT_EQ(mini.usHMAX, 780);
  // The call succeeds although the model has no high-speed mode, but neither the line nor the
  // sensor's register 0x2BC changes. A value of -1 means that the journal holds no write to it.
  j = heard([&] { EXPECT_TRUE(mini.SetHighSpeedMode(true)); });
  EXPECT_EQ(mini.usHMAX, 780);
  EXPECT_EQ(sensor_value(j, 0x2BC, 1), -1) << "no readout mode of its own";
}

TEST_F(Ktr_Vir174_Test, TheWorkersLongExposuresOnBothFirmwares) {
  // New firmware: the trigger held through 5 s of polls, 200 ms to settle, then a wait of 2 s.
  CCameraS174MM& fresh = on_firmware<CCameraS174MM>(kMM, 18);
  ASSERT_TRUE(fresh.SetResolution(320, 240, 1, 0));
  ASSERT_TRUE(fresh.SetExp(5000000, false));
  uint64_t mark = journal_mark();
  std::string log = capture_until(fresh, [&] { return device->frames_begun.load() >= 1; });
  Journal j = since(mark);
  EXPECT_NE(log.find("[WorkingFunc]: Begin long exp 5000\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[WorkingFunc]: wait:2000\n"), std::string::npos);
  EXPECT_EQ(log.find("Long exp:Get one Frame"), std::string::npos);
  // Finds the write to FPGA register 11 that raises the trigger in bit 0; an index at the
  // journal's end would mean that there was none.
  const size_t on = register_11_write(j, 0, true);
  ASSERT_LT(on, j.size()) << testing::PrintToString(j);
  int polls = 0;
  size_t k = on + 1;
  // Counts the 100 ms naps up to the next write to register 11, which must be the one that drops
  // the trigger. Fifty naps cover the 5 s, and the loop is expected to make one more.
  for (; k < j.size() && !(j[k].kind == Journal_Entry::Kind::fpga && j[k].address == 11); ++k)
    if (j[k] == Nap(100)) ++polls;
  EXPECT_EQ(polls, 51);
  ASSERT_LT(k, j.size());
  EXPECT_EQ(j[k].value & 1, 0);
  EXPECT_EQ(j[k - 2], Nap(200)) << "the settle time before the trigger drops";

  // Old firmware: no trigger; a new exposure restarts the stream.
  CCameraS174MM_C& old = on_firmware<CCameraS174MM_C>(kMMCool, 17);
  ASSERT_TRUE(old.SetResolution(320, 240, 1, 0));
  ASSERT_TRUE(old.SetExp(5000000, false));
  const uint64_t start = clock.now();
  // The change is scheduled on the simulated clock before the capture starts, 1 s into the 5 s
  // exposure. It stores the value directly instead of calling SetExp, so the restart is the
  // worker's own reaction to the new value.
  clock.at(start + 1000, [&] { old.lExpTimeUs = 6000000; });
  mark = journal_mark();
  log = capture_until(old, [&] { return device->frames_begun.load() >= 1; });
  j = since(mark);
  EXPECT_NE(log.find("[WorkingFunc]: stop and restarted\n"), std::string::npos) << log;
  for (const Journal_Entry& e : j) EXPECT_FALSE(e.kind == Journal_Entry::Kind::fpga && e.address == 11) << "no trigger";

  // Old firmware, beyond 30 s: the endpoint is cleared 20 s in. The worker is held 30 s into
  // the exposure, past the reset and before the frame, until the capture is stopped, so that
  // the log holds this exposure's hold and no other.
  ASSERT_TRUE(old.SetExp(40000000, false));
  // Atomic because it is set from the clock's callback and polled by the condition that ends the
  // capture.
  std::atomic<bool> past_the_reset{false};
  clock.at(clock.now() + 30000, [&] {
    // The flag must be raised before the wait: the capture is stopped only once the flag is seen,
    // and the wait ends only once the capture is stopped. The other order would hang.
    past_the_reset = true;
    while (old.thrWorking.RunFlag()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  log = capture_until(old, [&] { return past_the_reset.load(); });
  EXPECT_EQ(count_of(log, "[WorkingFunc]: reset 3\n"), 1u) << log;
}

}  // namespace
