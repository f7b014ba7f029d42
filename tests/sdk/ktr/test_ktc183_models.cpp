// The KTC183 model classes as the simulated camera hears them: each row's class and its
// constants, the start-up with its list and the place of the end-of-start-up command, the
// four readout modes, gain, offset and white balance, the FPGA window and frame lines of each
// bin, the start, the bandwidth's line length, the shutter with its long-exposure mode, the
// capture worker's drops, resets, bandwidth step and held long exposure, and GetImage at each
// bin.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Checks.h"
#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/CImgProc.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/ktr/models/CCameraS183.h"
#include "support/Log_Capture.h"

namespace {

using Sim::SimKtrCamera;
using Bytes = std::vector<uint8_t>;
using Kind = SimKtrCamera::Frame_Injection::Kind;

// The first two ids are the direct members, which run without a frame buffer. The last two have
// the DDR buffer and the cooler. Many expectations below split along this line and not along
// colour.
constexpr uint16_t kMM = 0x183A, kMC = 0x183B, kGT = 0x183C, kPro = 0x183E;

// Cameras come from the base fixture's make, which hands back a reference. Two tests keep a
// pointer to the camera after with has returned, so the object has to outlive the call.
class Ktr_Ktc183_Test : public Ktr_Model_Family_Test {
 protected:
  // The camera of `product` as its class, made, opened and initialised; `f` gets it.
  template <typename F>
  void with(uint16_t product, F&& f) {
    // The callable is instantiated for all four classes, so a test's generic lambda must compile
    // against each of them. The default branch takes kPro, and would also take an id that is none
    // of the four, so a new product needs its own case here.
    switch (product) {
      case kMM: f(make<CCameraS183MM>(product)); break;
      case kMC: f(make<CCameraS183MC>(product)); break;
      case kGT: f(make<CCameraS183GT>(product)); break;
      default: f(make<CCameraS183MM_Pro>(product)); break;
    }
  }
};

// One line of expectations per product. The names are compared with what the model table yields,
// and the two flags decide which of the shared constants differ.
struct Row {
  uint16_t product_id;
  const char* class_name;
  const char* model_name;
  const char* settings_name;
  bool colour, ddr;  // the DDR members are the cooled ones
  // Expected iCoolerDACKind. It does not follow from having a cooler: kGT and kPro are both
  // cooled, yet 1 is expected for kGT and 0 for kPro.
  int cooler_kind;
};

const Row kRows[] = {
    {kMM, "CCameraS183MM", "KTR KTC183MM", "KTC183MM", false, false, 0},
    {kMC, "CCameraS183MC", "KTR KTC183MC", "KTC183MC", true, false, 0},
    {kGT, "CCameraS183GT", "KTR KTC183GT", "KTC183GT", false, true, 1},
    {kPro, "CCameraS183MM_Pro", "KTR KTC183MM Pro", "KTC183MM-Pro", false, true, 0},
};

TEST_F(Ktr_Ktc183_Test, EachRowMakesItsClassWithTheModelsConstants) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.class_name);
    // The camera is made through the model table and not by naming its class, so a row that points
    // to the wrong class shows up here. It is neither opened nor initialised, and the values below
    // are therefore the constructor's own.
    std::unique_ptr<CCameraBase> camera =
        made_by_row(row.product_id, row.class_name, row.model_name, row.settings_name);
    ASSERT_NE(camera, nullptr);
    // The cast succeeds exactly for the DDR rows, which ties the buffer to the cooled base class.
    // A direct member derived from CCameraCool by mistake would fail here.
    EXPECT_EQ(dynamic_cast<CCameraCool*>(camera.get()) != nullptr, row.ddr);
    EXPECT_EQ(camera->iPID, row.product_id);
    EXPECT_EQ(camera->iVID, 0x03C3);
    KTCCameraInfo info{};
    camera->GetCameraProperty(&info);
    EXPECT_EQ(info.MaxWidth, 5496);
    EXPECT_EQ(info.MaxHeight, 3672);
    EXPECT_DOUBLE_EQ(info.PixelSizeUm, 2.4);
    EXPECT_EQ(info.BitDepth, 12);
    EXPECT_EQ(info.IsColour, row.colour ? 1 : 0);
    EXPECT_EQ(info.BayerPattern, KTC_BAYER_RG);
    // Guide port and cooler exclude each other in this family: the direct members have the port,
    // the cooled ones have the cooler instead.
    EXPECT_EQ(info.HasST4Port, row.ddr ? 0 : 1);
    EXPECT_EQ(info.HasCooler, row.ddr ? 1 : 0);
    EXPECT_EQ(info.IsUSB3Camera, 1);
    EXPECT_EQ(std::vector<int>(info.BinFactors, info.BinFactors + 5), (std::vector<int>{1, 2, 3, 4, 0}));
    expect_image_types(info, row.colour);
    EXPECT_FLOAT_EQ(camera->fElecPerADU, 3.62f);
    EXPECT_EQ(std::vector<int>(camera->aiGainOffsetRef, camera->aiGainOffsetRef + 4), (std::vector<int>{2, 5, 270, 10}));
    // Each entry is the control, its minimum, its maximum and its default. The defaults 200, 10000
    // and 8 have to agree with iGain, lExpTimeUs and iOffset, which are read further down.
    expect_ranges(*camera, {{KTC_GAIN, 0, 450, 200}, {KTC_EXPOSURE, 32, 2000000000, 10000}, {KTC_OFFSET, 0, 80, 8}});
    KTCControlCaps caps{};
    ASSERT_TRUE(camera->GetControlCapsByID(KTC_BANDWIDTH, &caps));
    EXPECT_EQ(caps.Min, 40);
    EXPECT_EQ(caps.Max, 100);
    EXPECT_EQ(caps.CanAuto, 1);
    EXPECT_EQ(camera->bHasGamma, false) << "gamma is no control";
    EXPECT_TRUE(camera->bHasHardwareBin);
    EXPECT_TRUE(camera->bHasHighSpeed);
    EXPECT_TRUE(camera->bHasTemperature);
    EXPECT_EQ(camera->iGain, 200);
    EXPECT_EQ(camera->lExpTimeUs.load(), 10000);
    EXPECT_EQ(camera->iGamma, 50);
    EXPECT_EQ(camera->iOffset, 8);
    if (row.colour) {
      EXPECT_EQ(camera->iWB_R, 52);
      EXPECT_EQ(camera->iWB_B, 95);
      expect_ranges(*camera, {{KTC_WB_R, 1, 99, 52}, {KTC_WB_B, 1, 99, 95}});
    }
    // This is the value before the start-up. InitCamera raises it to 100 on a USB 3 link because
    // automatic bandwidth is on, as the start-up test checks.
    EXPECT_EQ(camera->iBandwidthPerc, 80);
    EXPECT_TRUE(camera->bAutoBandwidth);
    EXPECT_EQ(camera->iBandwidthUSB3, 100);
    EXPECT_EQ(camera->iAutoMaxGain, 225);
    EXPECT_EQ(camera->iAutoMaxExpMs, 30000);
    EXPECT_EQ(camera->iFclk, 20000);
    // At iFclk 20000 a line of 250 clocks lasts 250 x 1000 / 20000 = 12.5 us, the line time behind
    // the exposure and frame time numbers in the later tests.
    EXPECT_EQ(camera->usHMAX, 250);
    EXPECT_EQ(camera->bDDRBuffer, row.ddr);
    EXPECT_EQ(camera->iHeaterLevels, 1);
    EXPECT_FALSE(camera->bFPGAMonoBin);
    EXPECT_EQ(camera->iCoolerDACKind, row.cooler_kind);
    // Hot pixels of the binned readouts: (column, row) for even and odd positions.
    const int8_t* offsets = camera->pBinOffsets.get();
    // The groups start at 32, 48 and 64, which is 16 times bins 2, 3 and 4. Bin 4 repeats the
    // numbers of bin 2, in keeping with the hardware bin 4 using the sensor's 2 x 2 readout.
    EXPECT_EQ(std::vector<int>(offsets + 32, offsets + 36), (std::vector<int>{0, -2, -1, -3}));
    EXPECT_EQ(std::vector<int>(offsets + 48, offsets + 52), (std::vector<int>{0, 8, -3, 5}));
    EXPECT_EQ(std::vector<int>(offsets + 64, offsets + 68), (std::vector<int>{0, -2, -1, -3}));
    // 127 is expected directly after the four entries of bin 2, and at 16, where the group of bin
    // 1 would start.
    EXPECT_EQ(offsets[36], 127);
    EXPECT_EQ(offsets[16], 127);
  }
}

TEST_F(Ktr_Ktc183_Test, TheLongExposureThresholdByMemberAndLink) {
  struct Case {
    uint16_t product;
    bool usb3;
    int64_t threshold;
  };
  // Only a direct member on USB 2 gets 2.5 s. The kGT case on USB 2 shows that the buffer
  // outweighs the slow link, so link speed alone must not decide.
  for (const Case& c : {Case{kMM, true, 1000000}, Case{kMM, false, 2500000}, Case{kMC, false, 2500000},
                        Case{kGT, false, 1000000}, Case{kPro, true, 1000000}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.product << (c.usb3 ? " USB 3" : " USB 2"));
    // The link speed is set before the camera is opened, because the threshold depends on the link
    // the camera finds.
    plug(c.product).usb3_link = c.usb3;
    with(c.product, [&](auto& camera) {
      EXPECT_EQ(camera.LongExposureThresholdUs(), c.threshold);
      // The threshold itself already counts as long: one microsecond less stays normal, the exact
      // value switches the mode on.
      ASSERT_TRUE(camera.SetExp(c.threshold - 1, false));
      EXPECT_FALSE(camera.bLongExpMode);
      ASSERT_TRUE(camera.SetExp(c.threshold, false));
      EXPECT_TRUE(camera.bLongExpMode);
      // 2 s: normal on a direct member on USB 2, long on every other.
      ASSERT_TRUE(camera.SetExp(2000000, false));
      EXPECT_EQ(camera.bLongExpMode, c.threshold <= 2000000);
    });
  }
  // Each camera its own: a USB 3 camera of the model keeps 1 s beside one on USB 2.
  plug(kMM).usb3_link = false;
  auto slow = std::make_unique<CCameraS183MM>();
  start(*slow, true, true);
  EXPECT_EQ(slow->LongExposureThresholdUs(), 2500000);
  // Made while the USB 2 camera is still alive. A threshold held in a static member would read 2.5
  // s here and not 1 s.
  CCameraS183MM fast;  // not opened: its own default
  EXPECT_EQ(fast.LongExposureThresholdUs(), 1000000);
  slow.reset();
}

TEST_F(Ktr_Ktc183_Test, TheStartUpListThenTheFpgaAndTheCommandAfterItsGains) {
  EXPECT_TRUE(Ktr::Is_Complete(Ktr::kKtc183StartupList));
  const Journal list = as_heard(Ktr::kKtc183StartupList);
  // The list sleeps four times, 24 ms in all. Comparing just the sleeps makes a dropped or
  // reordered delay visible apart from the register writes.
  EXPECT_EQ(only(list, Journal_Entry::Kind::sleep), (Journal{Nap(2), Nap(10), Nap(2), Nap(10)}));
  for (const uint16_t product : {kMM, kGT}) {
    SCOPED_TRACE(product);
    with(product, [&](auto& camera) {
      const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
      // The list has to appear as one unbroken run, so an extra access in the middle of it fails
      // the test. What follows is then checked relative to the end of that run.
      const size_t at = find_run(j, list);
      ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
      const size_t next = at + list.size();
      // Guards the three entries read below, next to next + 2, against running past the journal.
      ASSERT_LT(next + 2, j.size());
      EXPECT_EQ(j[next].kind, Journal_Entry::Kind::fpga);  // the FPGA reset
      EXPECT_EQ(j[next].address, 0);
      EXPECT_EQ(j[next + 1], Nap(20));
      // The DDR members test their memory first.
      EXPECT_EQ(j[next + 2] == FRead(35), product == kGT);
      // The end-of-start-up command right after the white-balance gains.
      const size_t gains = find_run(j, {F(12, 128), F(13, 128), F(14, 128), F(15, 128), F(1, 0), Cmd(0xAF)}, next);
      EXPECT_NE(gains, std::string::npos) << testing::PrintToString(j);
      // The run above proves the place of the command, this count proves that it is not sent a
      // second time elsewhere in the start-up.
      EXPECT_EQ(std::count(j.begin(), j.end(), Cmd(0xAF)), 1);
      EXPECT_EQ(j.back(), S8(0x000, 0x01)) << "the sensor alone goes to standby";
      EXPECT_EQ(camera.iBandwidthPerc, 100);  // automatic on a USB 3 link
      // The bit is inverted: set means the buffer is bypassed, clear means frames pass through it.
      EXPECT_EQ(device->fpga[10] & 0x40, product == kGT ? 0 : 0x40) << "the DDR buffer in use";
    });
  }
  // The DDR members do not start without their memory.
  plug(kPro).ddr_ready_after = -1;
  CCameraS183MM_Pro& pro = make<CCameraS183MM_Pro>(kPro, true, false);
  EXPECT_FALSE(pro.InitCamera());
}

// Each case calls InitSensorMode directly and looks at three results: the five sensor registers,
// the shortest line and two FPGA bits. A hardware bin of 2, 3 or 4 wins over high speed, and high
// speed holds for 8 bits but not for type 4, which falls back to the normal readout.
TEST_F(Ktr_Ktc183_Test, TheFourReadoutModes) {
  struct Case {
    const char* name;
    bool hardware_bin, high_speed;
    int bin, type;
    std::array<int, 5> regs;  // 0x03-0x07; empty: nothing written
    int min_hmax, channel_bits;  // FPGA register 0 bits 1 and 2
  };
  const std::array<int, 5> bin2 = {0x22, 0x19, 0x11, 0x70, 0x50}, bin3 = {0x33, 0x2E, 0x18, 0x30, 0x50},
                           fast = {0x00, 0x00, 0x01, 0x20, 0x50}, normal = {0x00, 0x00, 0x03, 0x30, 0x50};
  const Case cases[] = {
      {"hardware bin 2", true, false, 2, 0, bin2, 115, 0x04},
      {"hardware bin 4 over high speed", true, true, 4, 0, bin2, 115, 0x04},
      {"hardware bin 3 over high speed", true, true, 3, 0, bin3, 80, 0x06},
      {"high speed, 8 bits", false, true, 1, 0, fast, 220, 0x00},
      {"high speed, 16 bits: normal", false, true, 1, 4, normal, 250, 0x00},
      {"hardware bin flag at bin 1 with high speed", true, true, 1, 0, fast, 220, 0x00},
      {"normal", false, false, 2, 0, normal, 250, 0x00},
      {"hardware bin of no mode", true, false, 5, 0, {}, 0, -1},
  };
  CCameraS183MM& camera = make<CCameraS183MM>(kMM);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera.bHighSpeed = c.high_speed;
    // Both bits are set beforehand, otherwise a mode that forgot to clear them would pass on the
    // leftovers of the case before it.
    device->fpga[0] = static_cast<uint8_t>(device->fpga[0] | 0x06);  // cleared where the mode says so
    const int before = camera.iMinHMAX;
    const Journal j = heard([&] { EXPECT_TRUE(camera.InitSensorMode(c.hardware_bin, c.bin, c.high_speed, c.type)); });
    EXPECT_EQ(camera.iBin, c.bin);
    if (c.channel_bits < 0) {
      EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
      EXPECT_EQ(camera.iMinHMAX, before);
      continue;
    }
    Journal regs;
    for (int i = 0; i < 5; ++i) regs.push_back(S8(0x03 + i, c.regs[static_cast<size_t>(i)]));
    // The run has to start at index 0: the sensor's mode registers are the first thing written,
    // ahead of the FPGA bits.
    EXPECT_EQ(find_run(j, regs), 0u) << testing::PrintToString(j);
    EXPECT_EQ(camera.iMinHMAX, c.min_hmax);
    EXPECT_EQ(device->fpga[0] & 0x06, c.channel_bits);
  }
}

TEST_F(Ktr_Ktc183_Test, GainOffsetWhiteBalanceAndTheDdrSwitch) {
  CCameraS183MC& camera = make<CCameraS183MC>(kMC);
  struct Gain {
    int asked, stored, analog, steps;
  };
  // Analog 2048 - 2048 x 10^(-dB / 20) of the gain less the 6 dB steps above 27 dB.
  for (const Gain& g : {Gain{500, 450, 1956, 3}, Gain{450, 450, 1956, 3}, Gain{330, 330, 1956, 1},
                        Gain{271, 271, 1867, 1}, Gain{270, 270, 1956, 0}, Gain{-5, 0, 0, 0}}) {
    SCOPED_TRACE(g.asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(g.asked, false)); });
    EXPECT_EQ(camera.iGain, g.stored);
    // The analog part is split over two registers, low byte first: 1956 is 0x7A4, so 0xA4 goes to
    // 0x009 and 0x07 to 0x00A. The step count follows in 0x011.
    EXPECT_EQ(j, (Journal{S8(0x009, g.analog & 0xFF), S8(0x00A, g.analog >> 8), S8(0x011, g.steps)}));
  }
  // Offsets are limited to 0 to 80 before they are stored. Register 0x045 is heard twice per call,
  // first with 0 and then with the stored value, and the order matters because the last write
  // stays.
  for (const auto& [asked, stored] : {std::array{40, 40}, std::array{200, 80}, std::array{-3, 0}}) {
    SCOPED_TRACE(asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(asked)); });
    EXPECT_EQ(camera.iOffset, stored);
    EXPECT_EQ(j, (Journal{S8(0x045, 0), S8(0x045, stored)}));
  }
  // 0 and 150 are outside the range 1 to 99 and are limited, not refused.
  Journal j = heard([&] { camera.SetWB(0, 150, false); });
  EXPECT_EQ(camera.iWB_R, 1);
  EXPECT_EQ(camera.iWB_B, 99);
  // Registers 12 to 15 are read as one number with register 12 lowest, so red sits in 12 and blue
  // in 15. 1 x 128 / 50 is 2 and 99 x 128 / 50 is 253, both cut to whole numbers. The last term is
  // 64 bits wide because 253 shifted by 24 does not fit a signed 32-bit int.
  EXPECT_EQ(fpga_value(j, 12, 4), 2 | 128 << 8 | 128 << 16 | int64_t{253} << 24);
  // No buffer on the direct members: the switch changes nothing.
  j = heard([&] { EXPECT_FALSE(camera.EnableDDRBuffer(true)); });
  EXPECT_FALSE(camera.bDDRBuffer);
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);

  CCameraS183MM& mono = make<CCameraS183MM>(kMM);
  // A mono member accepts the call but has no colour gains to send, so nothing may reach the
  // device.
  j = heard([&] { mono.SetWB(30, 30, false); });
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);

  CCameraS183GT& gt = make<CCameraS183GT>(kGT);
  ASSERT_TRUE(gt.SetResolution(640, 480, 1, 0));
  // The start is moved off centre on purpose. SetResolution centres the window, so a switch of the
  // buffer that lost the chosen start would show up as something other than 100, 200.
  ASSERT_TRUE(gt.SetStartPos(100, 200));
  EXPECT_TRUE(gt.EnableDDRBuffer(false));
  EXPECT_FALSE(gt.bDDRBuffer);
  EXPECT_EQ(device->fpga[10] & 0x40, 0x40);
  EXPECT_EQ(gt.iStartX, 100);
  EXPECT_EQ(gt.iStartY, 200);
  EXPECT_TRUE(gt.EnableDDRBuffer(true));
  EXPECT_EQ(device->fpga[10] & 0x40, 0);
}

// Without the hardware bin the FPGA takes width and height times the bin, starts at 120 plus the
// start column and adds 55 lines: 500 x 2 + 55 = 1055. The hardware bin at bin 1 changes nothing
// about this.
TEST_F(Ktr_Ktc183_Test, TheFpgaWindowAndFrameLinesOfEachBin) {
  struct Case {
    int start_x, width, height, bin;
    bool hardware_bin;
    bool valid;
    int h_start, v_start, fpga_width, fpga_height, frame_lines;
  };
  const Case cases[] = {
      {0, 5496, 3672, 1, false, true, 120, 28, 5496, 3672, 3727},
      {100, 1000, 500, 2, false, true, 220, 28, 2000, 1000, 1055},
      {100, 1000, 500, 1, true, true, 220, 28, 1000, 500, 555},
      {1748, 1000, 500, 2, true, true, 934, 8, 1000, 500, 1036},
      {1848, 600, 400, 3, true, true, 656, 8, 600, 400, 1272},
      {1748, 500, 400, 4, true, true, 934, 8, 1000, 800, 1636},
      {0, 100, 100, 5, true, false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " bin " << c.bin << (c.hardware_bin ? " hw" : ""));
    const Ktr::Ktc183_Window w = Ktr::Ktc183_Window_Of(c.start_x, c.width, c.height, c.bin, c.hardware_bin);
    EXPECT_EQ(w.bValid, c.valid);
    // For an invalid bin just the flag counts, the other members are not compared.
    if (!c.valid) continue;
    EXPECT_EQ(w.usFPGAHStart, c.h_start);
    EXPECT_EQ(w.usFPGAVStart, c.v_start);
    EXPECT_EQ(w.iFPGAWidth, c.fpga_width);
    EXPECT_EQ(w.iFPGAHeight, c.fpga_height);
    EXPECT_EQ(w.iFrameLines, c.frame_lines);
  }
  // A hardware bin of no mode leaves the window as it was.
  CCameraS183MM& camera = make<CCameraS183MM>(kMM);
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  // The fields are set directly and CalcParaVal is called on its own, to see what it does with a
  // bin it has no mode for. Width 640 and 480 + 55 = 535 lines must survive from the SetResolution
  // above.
  camera.bHardwareBin = true;
  camera.iBin = 5;
  Dbg_Capture capture;
  camera.CalcParaVal();
  EXPECT_NE(capture.take().find("[CalcParaVal]: Wrong bin mode!\n"), std::string::npos);
  EXPECT_EQ(camera.iFPGAWidth, 640);
  EXPECT_EQ(camera.iFrameLines, 535);
}

TEST_F(Ktr_Ktc183_Test, SetResolutionCentresTheWindowAndRefusesWhatTheReadoutCannotTake) {
  CCameraS183MM& camera = make<CCameraS183MM>(kMM);
  Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(5496, 3672, 1, 0)); });
  EXPECT_EQ(camera.iStartX, 0);
  EXPECT_EQ(camera.iStartY, 0);
  EXPECT_EQ(camera.iFrameLines, 3727);
  EXPECT_EQ(fpga_value(j, 2), 120);
  EXPECT_EQ(fpga_value(j, 6), 28);
  EXPECT_EQ(fpga_value(j, 4), 5496);
  EXPECT_EQ(fpga_value(j, 8), 3672);
  EXPECT_EQ(sensor_value(j, 0x071), 0);

  ASSERT_TRUE(camera.SetHardwareBin(true));
  j = heard([&] { ASSERT_TRUE(camera.SetResolution(1000, 500, 2, 0)); });
  // The window is centred in sensor pixels, not output pixels: (5496 - 2 x 1000) / 2 = 1748 and
  // (3672 - 2 x 500) / 2 = 1336.
  EXPECT_EQ(camera.iStartX, 1748);
  EXPECT_EQ(camera.iStartY, 1336);
  EXPECT_EQ(camera.iFPGAWidth, 1000);
  EXPECT_EQ(camera.iFPGAHeight, 500);
  EXPECT_EQ(camera.iFrameLines, 1036);
  EXPECT_EQ(fpga_value(j, 2), 934);
  EXPECT_EQ(fpga_value(j, 6), 8);
  EXPECT_EQ(sensor_value(j, 0x06F), 1336);
  // Equal to the start row here because the window is centred. The value follows from height and
  // bin, whereas 0x06F carries the start row itself.
  EXPECT_EQ(sensor_value(j, 0x071), (3672 - 2 * 500) / 2);
  // The sensor has already binned, so one byte per output pixel arrives, not four.
  EXPECT_EQ(camera.CalcFrameSize(), 1000 * 500);
  // The multiple of 8 is asked of the output width as well: the FPGA width would be 1000 and would
  // pass, but 500 / 8 is 62.5. 504 is 63 x 8 and is taken.
  EXPECT_FALSE(camera.SetResolution(500, 400, 4, 4)) << "500 columns are no multiple of 8";
  j = heard([&] { ASSERT_TRUE(camera.SetResolution(504, 400, 4, 4)); });
  EXPECT_EQ(sensor_value(j, 0x071), 1836 - 800);
  EXPECT_EQ(camera.CalcFrameSize(), 1008 * 800 * 2) << "the sensor's 2 x 2 readout in 16 bits";

  // Refused before anything changes: width 1004 (bin 1), height 501, and under the hardware
  // bin a width of 1004 at bin 2 (2008 would pass on its own).
  const auto kept = [&] {
    return std::vector<int>{camera.iRoiWidth, camera.iRoiHeight, camera.iBin, camera.iOutputMode,
                            camera.iStartX, camera.iStartY, camera.iFPGAWidth, camera.iFrameLines};
  };
  const std::vector<int> before = kept();
  for (const auto& [w, h, bin] : {std::array{1004, 500, 1}, std::array{1000, 501, 1}, std::array{1004, 500, 2}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h << " bin " << bin);
    j = heard([&] { EXPECT_FALSE(camera.SetResolution(w, h, bin, 0)); });
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(kept(), before);
  }
  ASSERT_TRUE(camera.SetHardwareBin(false));
  EXPECT_TRUE(camera.SetResolution(1004, 500, 2, 0)) << "without the hardware bin 2008 columns do";
}

TEST_F(Ktr_Ktc183_Test, TheStartIsRoundedAndKeptInTheSensor) {
  CCameraS183MM& camera = make<CCameraS183MM>(kMM);
  ASSERT_TRUE(camera.SetResolution(1000, 500, 1, 0));
  struct Start {
    int x, y, stored_x, stored_y;
  };
  // Negative starts become 0, 103 comes down to 100, and odd rows go down to an even one. Starts
  // beyond the edge stop where the window still fits: 5496 - 1000 = 4496 and 3672 - 500 = 3172.
  for (const Start& s : {Start{-5, 7, 0, 6}, Start{103, 201, 100, 200}, Start{5000, 3500, 4496, 3172}}) {
    SCOPED_TRACE(testing::Message() << s.x << ", " << s.y);
    Dbg_Capture capture;
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetStartPos(s.x, s.y)); });
    const std::string text = capture.take();
    EXPECT_EQ(camera.iStartX, s.stored_x);
    EXPECT_EQ(camera.iStartY, s.stored_y);
    // The column goes to the FPGA with its margin of 120, the row goes to the sensor without one.
    // A change to one path does not reach the other.
    EXPECT_EQ(fpga_value(j, 2), s.stored_x + 120);
    EXPECT_EQ(sensor_value(j, 0x06F), s.stored_y);
    EXPECT_NE(text.find("settingStartX:" + std::to_string(s.stored_x) + ", Y" + std::to_string(s.stored_y) + ".\n"),
              std::string::npos)
        << text;
  }
}

TEST_F(Ktr_Ktc183_Test, TheBandwidthSetsTheLineLength) {
  for (const bool usb3 : {true, false}) {
    SCOPED_TRACE(usb3 ? "USB 3" : "USB 2");
    plug(kMM).usb3_link = usb3;
    CCameraS183MM& camera = make<CCameraS183MM>(kMM);
    ASSERT_TRUE(camera.SetResolution(5496, 3672, 1, 0));
    // The three calls must keep this order. Turning automatic on replaces the asked 60 by the
    // link's own value, 100 or 80. Once it is on, a passed value is taken as it is, which lets it
    // be adjusted while automatic stays active.
    ASSERT_TRUE(camera.SetFPSPerc(60, false));
    EXPECT_FALSE(camera.bAutoBandwidth);
    ASSERT_TRUE(camera.SetFPSPerc(60, true));
    EXPECT_EQ(camera.iBandwidthPerc, usb3 ? 100 : 80) << "automatic newly on";
    ASSERT_TRUE(camera.SetFPSPerc(60, true));
    EXPECT_EQ(camera.iBandwidthPerc, 60) << "automatic already on";
  }
  plug(kMM);
  CCameraS183MM& camera = make<CCameraS183MM>(kMM);
  ASSERT_TRUE(camera.SetResolution(5496, 3672, 1, 0));
  struct Case {
    int asked, stored, hmax;
  };
  // The link's line at full frame is 282 clocks, above the readout's 250.
  for (const Case& c : {Case{100, 100, 282}, Case{80, 80, 352}, Case{20, 40, 705}, Case{150, 100, 282}}) {
    SCOPED_TRACE(c.asked);
    const Journal j = heard([&] { ASSERT_TRUE(camera.SetFPSPerc(c.asked, false)); });
    EXPECT_EQ(camera.iBandwidthPerc, c.stored);
    EXPECT_EQ(camera.usHMAX, c.hmax);
    EXPECT_EQ(fpga_value(j, 19), c.hmax);
    // The helper's -1 stands for a register that was not written during the call.
    EXPECT_EQ(fpga_value(j, 36), -1) << "no output share without the buffer";
    // Frame time: 3726 lines of the line time.
    EXPECT_EQ(camera.iFrameTimeUs, static_cast<int>(3726.0f * (static_cast<float>(c.hmax) * 1000.0f / 20000.0f)));
  }
  // The DDR members keep the readout's line and share the FPGA's output instead.
  CCameraS183GT& gt = make<CCameraS183GT>(kGT);
  ASSERT_TRUE(gt.SetResolution(5496, 3672, 1, 0));
  const Journal j = heard([&] { ASSERT_TRUE(gt.SetFPSPerc(100, false)); });
  EXPECT_EQ(gt.usHMAX, 250);
  EXPECT_EQ(fpga_value(j, 36), 11);  // 25600 / 95.86 - 256
  // 3726 lines of 12.5 us. The frame time does not follow the transfer limit on a buffered member,
  // which is why iXferTimeUs is held separately.
  EXPECT_EQ(gt.iFrameTimeUs, 46575);
  EXPECT_GT(gt.iXferTimeUs, 0);
}

TEST_F(Ktr_Ktc183_Test, TheShutterAndTheFrameLengthOfAnExposure) {
  // A DDR member at full frame: 250 clocks a line (12.5 us), 3727 lines, frames of 46,575 us.
  CCameraS183MM_Pro& camera = make<CCameraS183MM_Pro>(kPro);
  ASSERT_TRUE(camera.SetResolution(5496, 3672, 1, 0));
  ASSERT_EQ(camera.usHMAX, 250);
  struct Case {
    int64_t asked, stored, vmax, shr;
    bool long_mode;
  };
  // 10,000 us are 200,000 clocks. Less 209 that is 799 whole lines of 250, so the shutter is 3727
  // - 799 = 2928. The shortest exposure is held at 4 lines, 3727 - 4 = 3723. Above a frame the
  // frame grows instead: 500,000 / 12.5 + 8 = 40,008 with the shutter at 8.
  for (const Case& c : {Case{10000, 10000, 3727, 2928, false}, Case{32, 32, 3727, 3723, false},
                        Case{0, 32, 3727, 3723, false}, Case{500000, 500000, 40008, 8, false},
                        Case{999999, 999999, 80007, 8, false}, Case{2000000, 2000000, 3727, 8, true},
                        Case{3000000000, 2000000000, 3727, 8, true}}) {
    SCOPED_TRACE(c.asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(c.asked, false)); });
    EXPECT_EQ(camera.lExpTimeUs.load(), c.stored);
    EXPECT_EQ(camera.bLongExpMode, c.long_mode);
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    // The FPGA's timer: the exposure and ten lines (at most its 2,000 s).
    EXPECT_EQ(fpga_value(j, 44, 4), std::min<int64_t>(c.stored + 125, 2000000000));
    // Long mode shows in two FPGA registers, bit 1 of 40 and the top two bits of 0. Both are
    // checked in the short cases too, so a bit left on would be noticed.
    EXPECT_EQ(device->fpga[40] & 0x02, c.long_mode ? 0x02 : 0);
    EXPECT_EQ(device->fpga[0] & 0xC0, c.long_mode ? 0xC0 : 0);
    // In long-exposure mode the sensor keeps a frame's exposure: 3725 lines, so the shortest
    // shutter.
    EXPECT_EQ(sensor_value(j, 0x00B), c.shr);
    // The stored register value is two lines less than frame length minus shutter: 3727 - 2928 - 2
    // = 797 for 10,000 us.
    EXPECT_EQ(camera.iExpReg, c.vmax - c.shr - 2);
    EXPECT_EQ(sensor_value(j, 0x00D, 4), 0) << "SVR and SPL";
  }
  // The high-speed readout loses 157 clocks to the shutter, not 209: at 220 clocks a line an
  // exposure of 10,009 us is 909 lines, not 908.
  ASSERT_TRUE(camera.SetExp(10000, false));
  ASSERT_TRUE(camera.SetHighSpeedMode(true));
  ASSERT_EQ(camera.usHMAX, 220);
  Journal fast = heard([&] { EXPECT_TRUE(camera.SetExp(10009, false)); });
  EXPECT_EQ(sensor_value(fast, 0x00B), 3727 - 909);
  ASSERT_TRUE(camera.SetHighSpeedMode(false));
  fast = heard([&] { EXPECT_TRUE(camera.SetExp(10009, false)); });
  EXPECT_EQ(sensor_value(fast, 0x00B), 3727 - 799) << "250 clocks a line";

  // A direct member stretches the sensor's frame to the long exposure; its timer is not used.
  CCameraS183MM& direct = make<CCameraS183MM>(kMM);
  ASSERT_TRUE(direct.SetResolution(5496, 3672, 1, 0));
  const Journal j = heard([&] { EXPECT_TRUE(direct.SetExp(2000000, false)); });
  EXPECT_TRUE(direct.bLongExpMode);
  const float line_us = static_cast<float>(direct.usHMAX) * 1000.0f / 20000.0f;
  // The line time is taken from the camera because a direct member's line depends on the link. The
  // frame is the exposure in whole lines plus the 8 of the shutter.
  EXPECT_EQ(fpga_value(j, 16, 3), static_cast<int64_t>(2000000.0f / line_us) + 8);
  EXPECT_EQ(sensor_value(j, 0x00B), 8);
  EXPECT_EQ(fpga_value(j, 44, 4), -1);
  // Back below the threshold with no capture running: the mode is left at once.
  EXPECT_TRUE(direct.SetExp(10000, false));
  EXPECT_FALSE(direct.bLongExpMode);
  EXPECT_EQ(device->fpga[0] & 0xC0, 0);
}

TEST_F(Ktr_Ktc183_Test, ADroppedFrameIsCountedAndTheCountIsZeroAfterTheWorker) {
  CCameraS183MM& camera = small<CCameraS183MM>(kMM);
  device->frame_script.push_back({Kind::plain, 0, 0});
  // The second frame's head and tail carry different counters, 2 and 3 in the log below, and it is
  // counted as dropped.
  device->frame_script.push_back({Kind::counter_mismatch, 0, 0});
  Dbg_Capture capture;
  ASSERT_TRUE(camera.StartCapture(false));
  // The count has to be seen while the capture runs, since it is back at 0 once StopCapture
  // returns.
  EXPECT_TRUE(eventually([&] { return camera.iDroppedFrames.load() >= 1; }));
  camera.StopCapture();
  log = capture.take();
  EXPECT_NE(log.find("[WorkingFunc]: head:0x5a7e COUNT:2 tail:0x3cf0 count:3\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[WorkingFunc]: drop frames:1\n"), std::string::npos) << log;
  EXPECT_EQ(camera.iDroppedFrames.load(), 0);
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_FAILED) << "video ends as no successful snap";
}

TEST_F(Ktr_Ktc183_Test, TheFourthEmptyReadRestartsTheStream) {
  CCameraS183MM& camera = small<CCameraS183MM>(kMM);
  for (int k = 0; k < 4; ++k) device->frame_script.push_back({Kind::empty, 0, 0});
  const uint64_t mark = journal_mark();
  video(camera, 6);
  // Each count from 1 to 4 is logged exactly once, so the four empty reads run on without a
  // restart in between, and the restart follows the fourth.
  for (int n = 1; n <= 4; ++n)
    EXPECT_EQ(count_of(log, "[WorkingFunc]: nothing get count:" + std::to_string(n) + "\n"), 1u) << n << "\n" << log;
  EXPECT_EQ(count_of(log, "[WorkingFunc]: no frame more than 5, reset!\n"), 1u) << log;
  const Journal j = since(mark);
  // The sensor's own stop and start around the link's.
  EXPECT_NE(find_run(j, {S8(0x000, 0x01), Cmd(0xAA), Nap(10), Cmd(0xA9), S8(0x000, 0x00), Nap(20), S8(0x001, 0x11)}),
            std::string::npos)
      << testing::PrintToString(j);
}

TEST_F(Ktr_Ktc183_Test, CloseDropsLowerTheAutomaticBandwidth) {
  CCameraS183MM& camera = small<CCameraS183MM>(kMM, 0, 400);
  ASSERT_TRUE(camera.bAutoBandwidth);
  ASSERT_EQ(camera.iBandwidthPerc, 100);
  // Three short frames close together give one message of each kind and a single step of the
  // bandwidth, from 100 to 96, and not one step per drop.
  for (int k = 0; k < 3; ++k) device->frame_script.push_back({Kind::short_by, 100, 0});
  video(camera, 5);
  EXPECT_EQ(count_of(log, "[WorkingFunc]: time from start:"), 1u) << log;
  EXPECT_EQ(count_of(log, "[WorkingFunc]: BAD delta time:"), 1u) << log;
  EXPECT_EQ(camera.iBandwidthPerc, 96);
}

TEST_F(Ktr_Ktc183_Test, ASnapWithoutAFrameFailsAfterASecond) {
  CCameraS183MM& camera = small<CCameraS183MM>(kMM);
  device->silent = true;
  snap(camera, 10000);
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_FAILED);
  EXPECT_NE(log.find("[WorkingFunc]: snap Exp: EXP_FAILED:"), std::string::npos) << log;
  // The same camera is used again without being reopened: a snap that failed must not block the
  // next one.
  device->silent = false;
  snap(camera, 10000);
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS) << log;
  Bytes frame(kW * kH);
  // A wait of 0 suffices, because the snap has finished and the frame is already there.
  EXPECT_TRUE(camera.GetImage(frame.data(), static_cast<int>(frame.size()), 0)) << "the frame waits in the ring";
}

// The journal of a snap is cut into arming, wait, closing and release of the trigger, and each
// part is compared with its case. The simulated clock lets 5 s pass through counted sleeps.
TEST_F(Ktr_Ktc183_Test, ALongExposureIsArmedHeldAndClosed) {
  struct Case {
    const char* name;
    uint16_t product;
    bool usb3;
    int64_t exposure;
    int polls;       // 10 ms sleeps of the wait
    int hold_after;  // polls before register 11 bit 4 goes on; -1 never
    int sleep_ms;    // the one sleep of a short one
    bool hold_bit;   // register 11 bit 4 is written at all (DDR buffer or USB 3)
  };
  // Polled until 5,000 ms have passed at a poll's start.
  const Case cases[] = {
      {"DDR member, 5 s", kGT, false, 5000000, 501, 80, 0, true},
      {"direct member on USB 3, 5 s", kMM, true, 5000000, 501, 80, 0, true},
      {"direct member on USB 2, 5 s", kMM, false, 5000000, 501, -1, 0, false},
      {"DDR member, just above a second", kPro, true, 1000500, 0, -1, 600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plug(c.product).usb3_link = c.usb3;
    device->frame_interval_ms = 10;
    CCameraBase* camera = nullptr;
    with(c.product, [&](auto& made) { camera = &made; });
    camera->bRawOutput = true;
    ASSERT_TRUE(camera->SetResolution(kW, kH, 1, 0));
    // Read before the snap, so that arming and closing can be checked to change bit 0 alone and to
    // keep the other bits of register 25.
    const int reg25 = device->fpga[25] & 0xFE;  // the fan's bit as the cooler left it
    const Journal j = snap(*camera, c.exposure);
    EXPECT_EQ(camera->iExpStatus.load(), KTC_EXP_SUCCESS) << log;
    EXPECT_NE(log.find("[WorkingFunc]: Begin long exp " + std::to_string(c.exposure / 1000) + "\n"), std::string::npos)
        << log;
    const Journal arm = {FRead(11), F(11, 0x01), S8(0x000, 0x10), Nap(50), FRead(25), F(25, reg25 | 0x01)};
    const size_t begin = find_run(j, arm);
    ASSERT_NE(begin, std::string::npos) << testing::PrintToString(j);
    const Journal close = {FRead(25), F(25, reg25), Nap(150), S8(0x000, 0x00), Nap(200)};
    // The search starts at the arming run, so the closing run found is the one that belongs to it.
    const size_t end = find_run(j, close, begin);
    ASSERT_NE(end, std::string::npos) << testing::PrintToString(j);
    const Journal wait(j.begin() + static_cast<std::ptrdiff_t>(begin + arm.size()),
                       j.begin() + static_cast<std::ptrdiff_t>(end));
    EXPECT_EQ(naps_of(wait, 10), c.polls);
    if (c.sleep_ms > 0) {
      EXPECT_EQ(wait, (Journal{Nap(c.sleep_ms)}));
    }
    // Yields the index of the write that raises bit 4, or the size of the wait if there is none.
    const size_t hold = register_11_write(wait, 4, true);
    if (c.hold_after < 0) {
      EXPECT_EQ(hold, wait.size());
    } else {
      ASSERT_LT(hold, wait.size());
      EXPECT_EQ(naps_of(Journal(wait.begin(), wait.begin() + static_cast<std::ptrdiff_t>(hold)), 10), c.hold_after);
    }
    // The hold goes down before the trigger.
    const Journal after(j.begin() + static_cast<std::ptrdiff_t>(end + close.size()), j.end());
    // The hold bit is cleared in its own write while the trigger in bit 0 stays on, and then the
    // trigger follows. Without a hold just the trigger is written.
    const Journal trigger_off = c.hold_bit ? Journal{FRead(11), F(11, 0x01), FRead(11), F(11, 0x00)}
                                           : Journal{FRead(11), F(11, 0x00)};
    EXPECT_EQ(find_run(after, trigger_off), 0u) << testing::PrintToString(after);
  }
}

TEST_F(Ktr_Ktc183_Test, AChangedExposureEndsTheWaitAndALoweredOneLeavesTheModeAfterTheFrame) {
  CCameraS183MM& camera = small<CCameraS183MM>(kMM);
  ASSERT_TRUE(camera.SetExp(5000000, false));
  ASSERT_TRUE(camera.bLongExpMode);
  // Lowered below the threshold 2 s into the wait, from the worker's own thread as an API
  // call would while it sleeps.
  clock.at(clock.now() + 2000, [&] { EXPECT_TRUE(camera.SetExp(10000, false)); });
  const uint64_t mark = journal_mark();
  Dbg_Capture capture;
  ASSERT_TRUE(camera.StartCapture(false));
  // Waiting for a third frame shows that the stream goes on in normal mode after the aborted wait,
  // and gives the worker time to log its exit.
  ASSERT_TRUE(eventually([&] { return device->frames_begun.load() >= 3; }));
  camera.StopCapture();
  log = capture.take();
  EXPECT_FALSE(camera.bLongExpMode);
  EXPECT_EQ(count_of(log, "[WorkingFunc]: Begin long exp 5000\n"), 1u) << log;
  EXPECT_EQ(count_of(log, "[WorkingFunc]: -----Exit long exp mode\n"), 1u) << log;
  EXPECT_EQ(log.find("[SetExp]: -----Exit long exp mode\n"), std::string::npos) << "not while the worker runs";
  const size_t exit = log.find("[WorkingFunc]: -----Exit long exp mode\n");
  // The exit comes before the frame is reported, and the frame still carries 5000, the exposure it
  // was begun with.
  EXPECT_LT(exit, log.find("[WorkingFunc]: Long exp:Get one Frame 5000\n"));
  const Journal j = since(mark);
  const int polls = naps_of(j, 10);
  // The lower bound shows that the wait really ran up to the change. The upper one is polls at 0
  // to 2,000 ms in steps of 10, which makes 201.
  EXPECT_GT(polls, 150);
  EXPECT_LE(polls, 201) << "the wait ends at the change, not after 5 s";
}

// The expected image is built from the simulator's mended raw frame and then binned by CImgProc,
// so the test covers the mending, the choice of binning and their order.
TEST_F(Ktr_Ktc183_Test, GetImageMendsTheMarkersAndBinsWhatTheReadoutLeft) {
  struct Case {
    const char* name;
    uint16_t product;
    bool hardware_bin;
    int bin, width, height;
    int delivered;  // rows and columns received per output row and column
  };
  const Case cases[] = {
      {"mono, bin 1", kMM, false, 1, 64, 48, 1},
      {"colour, bin 1", kMC, false, 1, 64, 48, 1},
      {"mono, hardware bin 3", kMM, true, 3, 64, 48, 1},
      {"mono, hardware bin 4", kMM, true, 4, 32, 24, 2},
      {"colour, software bin 2", kMC, false, 2, 32, 24, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plug(c.product).frame_interval_ms = 10;
    CCameraBase* camera = nullptr;
    with(c.product, [&](auto& made) { camera = &made; });
    camera->bRawOutput = true;
    ASSERT_TRUE(camera->SetHardwareBin(c.hardware_bin));
    ASSERT_TRUE(camera->SetResolution(c.width, c.height, c.bin, 0));
    // Size of the frame as it arrives. Hardware bin 4 for 32 x 24 still delivers 64 x 48, and
    // software bin 2 needs the same.
    const int W = c.width * c.delivered, H = c.height * c.delivered;
    // On colour the mending reaches two rows and not one. With a width of 64 the argument below
    // becomes 64 x 2 / 2 = 64, against 32 on mono.
    const int marker_rows = c.product == kMC ? 2 : 1;
    const auto expected = [&](uint16_t counter) {
      Bytes f = SimKtrCamera::mended_frame(counter, W * H, W * marker_rows / 2);
      CImgProc steps;
      if (c.delivered > 1 && c.product == kMC) steps.SoftBinColor(f.data(), nullptr, c.width, c.height, 2, false);
      if (c.delivered > 1 && c.product != kMC) steps.SoftBin(f.data(), nullptr, c.width, c.height, 2, false);
      // The binning works in place, so the image is the first width x height bytes and the rest is
      // dropped before comparing.
      f.resize(static_cast<size_t>(c.width * c.height));
      return f;
    };
    const uint16_t first = device->frame_counter;
    ASSERT_TRUE(camera->StartCapture(false));
    Bytes out(static_cast<size_t>(c.width * c.height));
    ASSERT_TRUE(camera->GetImage(out.data(), static_cast<int>(out.size()), 5000));
    camera->StopCapture();
    EXPECT_EQ(device->frame_bytes, W * H);
    bool found = false;
    // The worker runs freely, so it is not known which frame GetImage returned. Every counter
    // since the start is tried, and the inequality with a 16-bit index also holds when the counter
    // wraps.
    for (uint16_t k = first; k != device->frame_counter && !found; ++k) found = out == expected(k);
    EXPECT_TRUE(found);
  }
}

TEST_F(Ktr_Ktc183_Test, SoftwareBinsSumEightBitsAverageSixteenAndGreyRgbRepeats) {
  struct Case {
    int type, bytes_per_pixel;
    int value;  // of every output sample
  };
  // All bytes are 100. In 8 bits four of them sum to 400 and are held at 255. In 16 bits each
  // sample is 0x6464, and the average of four equal samples is the same value.
  for (const Case& c : {Case{0, 1, 255}, Case{4, 2, 0x6464}}) {
    SCOPED_TRACE(c.type);
    plug(kMM).frame_interval_ms = 10;
    device->frame_level = 100;
    CCameraS183MM& camera = make<CCameraS183MM>(kMM);
    ASSERT_TRUE(camera.SetResolution(32, 24, 2, c.type));
    ASSERT_TRUE(camera.StartCapture(false));
    Bytes out(static_cast<size_t>(32 * 24 * c.bytes_per_pixel));
    ASSERT_TRUE(camera.GetImage(out.data(), static_cast<int>(out.size()), 5000));
    camera.StopCapture();
    for (size_t p = 0; p < out.size() / c.bytes_per_pixel; ++p) {
      int v = out[p * c.bytes_per_pixel];
      // 16-bit samples lie low byte first, so the second byte is the high one.
      if (c.bytes_per_pixel == 2) v |= out[p * 2 + 1] << 8;
      ASSERT_EQ(v, c.value) << p;
    }
  }
  CCameraS183MM& mono = small<CCameraS183MM>(kMM, 1);
  ASSERT_TRUE(mono.StartCapture(false));
  Bytes rgb(kW * kH * 3);
  // One byte too few must be refused without ending the capture: the next call uses the same
  // running stream and succeeds.
  EXPECT_FALSE(mono.GetImage(rgb.data(), static_cast<int>(rgb.size()) - 1, 5000)) << "a short destination";
  ASSERT_TRUE(mono.GetImage(rgb.data(), static_cast<int>(rgb.size()), 5000));
  mono.StopCapture();
  Bytes grey(kW * kH);
  for (size_t p = 0; p < grey.size(); ++p) {
    ASSERT_EQ(rgb[3 * p], rgb[3 * p + 1]) << p;
    ASSERT_EQ(rgb[3 * p], rgb[3 * p + 2]) << p;
    grey[p] = rgb[3 * p];
  }
  // The counter is read back from the picture itself, which identifies the frame without asking
  // the simulator which one was delivered.
  EXPECT_EQ(grey, SimKtrCamera::mended_frame(static_cast<uint16_t>(SimKtrCamera::counter_of(grey.data())), kW * kH,
                                             kW / 2));
}

}  // namespace
