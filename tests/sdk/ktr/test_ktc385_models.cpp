// The KTC385 and KTC433MM Pro model classes as the simulated camera hears them: each row's
// class and constants, the start-up lists (the KTC433's unknown rows left out), the ADC modes,
// gain and offset codes, windows and their grids, the frame length and shutter of an exposure
// and the long-exposure switch, the line length of the bandwidth, the capture worker's
// transfers, held long exposures, drops and resets, and GetImage.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Checks.h"
#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/CImgProc.h"
#include "sdk/ktr/models/CCameraS385.h"
#include "sdk/ktr/models/CCameraS433.h"
#include "support/Log_Capture.h"

namespace {

using Sim::SimKtrCamera;
using Bytes = std::vector<uint8_t>;
using Kind = SimKtrCamera::Frame_Injection::Kind;

// The first three are the KTC385 variants and share most expectations. k433 is the one that with()
// reaches through its default branch, so a further product id needs its own case there or it would
// be made as a KTC433MM Pro.
constexpr uint16_t kMC = 0x385B, kPro = 0x385F, kCool = 0x385D, k433 = 0x433E;

class Ktr_Ktc385_Test : public Ktr_Model_Family_Test {
 protected:
  // The camera of `product` as its class, made, opened and initialised; `f` gets it.
  template <typename F>
  void with(uint16_t product, F&& f) {
    // f receives a reference of the concrete class, so a generic lambda is compiled once for all
    // four classes and may use just the members they have in common.
    switch (product) {
      case kMC: f(make<CCameraS385MC>(product)); break;
      case kPro: f(make<CCameraS385MC_Pro>(product)); break;
      case kCool: f(make<CCameraS385MC_C>(product)); break;
      default: f(make<CCameraS433MM_Pro>(product)); break;
    }
  }

  // A small raw 8-bit window of `product`'s camera, streamed every `interval_ms`.
  CCameraBase& small(uint16_t product, unsigned int interval_ms = 10) {
    // The interval belongs to the simulated device, so it is set on the plugged camera before the
    // class is made and the stream can start.
    plug(product).frame_interval_ms = interval_ms;
    // The pointer is used after with() has returned, so the camera must outlive the lambda. Going
    // through the base class lets one test body run the same capture on different models.
    CCameraBase* camera = nullptr;
    with(product, [&](auto& made) { camera = &made; });
    camera->bRawOutput = true;
    EXPECT_TRUE(camera->SetResolution(kW, kH, 1, 0));
    return *camera;
  }
};

// The rows below are filled by position, so a new field must go into the same place in all four
// rows. references holds the four aiGainOffsetRef values in their array order, and line_length is
// the usHMAX expected of a new object.
struct Row {
  uint16_t product_id;
  const char* class_name;
  const char* model_name;
  const char* settings_name;
  bool colour, cooled, ddr, st4;
  int width, height;
  double pixel_um;
  float elec_per_adu;
  std::array<int, 4> references;
  int gain_max, offset_max, bandwidth_usb3, auto_max_gain, line_length;
};

// The three KTC385 rows differ in names, cooler, memory buffer and guide port alone: the plain MC
// has neither cooler nor buffer, the Pro has both but no ST4 port, and the Cool has a cooler and
// ST4 but no buffer.
const Row kRows[] = {
    {kMC, "CCameraS385MC", "KTR KTC385MC", "KTC385MC", true, false, false, true, 1936, 1096, 3.75, 4.56f,
     {10, 20, 300, 140}, 600, 240, 100, 300, 274},
    {kPro, "CCameraS385MC_Pro", "KTR KTC385MC-Pro", "KTC385MC-Pro", true, true, true, false, 1936, 1096, 3.75, 4.56f,
     {10, 20, 300, 140}, 600, 240, 100, 300, 274},
    {kCool, "CCameraS385MC_C", "KTR KTC385MC-Cool", "KTC385MC-C", true, true, false, true, 1936, 1096, 3.75, 4.56f,
     {10, 20, 300, 140}, 600, 240, 100, 300, 274},
    {k433, "CCameraS433MM_Pro", "KTR KTC433MM Pro", "KTC433MM Pro", false, true, true, false, 816, 624, 9.0, 23.15f,
     {1, 4, 385, 10}, 620, 120, 80, 310, 175},
};

TEST_F(Ktr_Ktc385_Test, EachRowMakesItsClassWithTheModelsConstants) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.class_name);
    std::string gone_log;
    // The test owns this object itself, so that it can destroy it at a chosen moment below and
    // read what the destructor logs.
    std::unique_ptr<CCameraBase> camera =
        made_by_row(row.product_id, row.class_name, row.model_name, row.settings_name);
    // A failed ASSERT leaves the whole test, so the rows after a class that cannot be made are not
    // checked.
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(dynamic_cast<CCameraCool*>(camera.get()) != nullptr, row.cooled);
    EXPECT_EQ(camera->iPID, row.product_id);
    EXPECT_EQ(camera->iVID, 0x03C3);
    KTCCameraInfo info{};
    camera->GetCameraProperty(&info);
    EXPECT_EQ(info.MaxWidth, row.width);
    EXPECT_EQ(info.MaxHeight, row.height);
    EXPECT_DOUBLE_EQ(info.PixelSizeUm, row.pixel_um);
    EXPECT_EQ(info.BitDepth, 12);
    EXPECT_EQ(info.IsColour, row.colour ? 1 : 0);
    EXPECT_EQ(camera->iBayerPattern, row.colour ? KTC_BAYER_RG : 2);
    EXPECT_EQ(info.HasST4Port, row.st4 ? 1 : 0);
    EXPECT_EQ(info.HasCooler, row.cooled ? 1 : 0);
    EXPECT_EQ(info.IsUSB3Camera, 1);
    // The third entry is compared as well, because the zero after 1 and 2 ends the list of offered
    // factors.
    EXPECT_EQ(std::vector<int>(info.BinFactors, info.BinFactors + 3), (std::vector<int>{1, 2, 0}));
    expect_image_types(info, row.colour);
    EXPECT_FLOAT_EQ(camera->fElecPerADU, row.elec_per_adu);
    EXPECT_EQ(std::vector<int>(camera->aiGainOffsetRef, camera->aiGainOffsetRef + 4),
              std::vector<int>(row.references.begin(), row.references.end()));
    // The numbers after the control are minimum, maximum and default. The defaults 200, 10000 and
    // 1 have to agree with iGain, lExpTimeUs and iOffset checked further down.
    expect_ranges(*camera, {{KTC_GAIN, 0, row.gain_max, 200},
                            {KTC_EXPOSURE, 32, 2000000000, 10000},
                            {KTC_OFFSET, 0, row.offset_max, 1}});
    expect_bandwidth_40_to_100(*camera);
    if (row.colour) expect_ranges(*camera, {{KTC_WB_R, 1, 99, 52}, {KTC_WB_B, 1, 99, 95}});
    EXPECT_EQ(camera->bHasWB_R, row.colour);
    EXPECT_EQ(camera->bHasHighSpeed, row.colour) << "the KTC433MM Pro offers no high speed";
    EXPECT_TRUE(camera->bHasTemperature);
    EXPECT_TRUE(camera->bBandwidthAuto);
    EXPECT_EQ(camera->iGain, 200);
    EXPECT_EQ(camera->lExpTimeUs.load(), 10000);
    EXPECT_EQ(camera->iGamma, 50);
    EXPECT_EQ(camera->iOffset, 1);
    // This is the value before InitCamera has run. Automatic bandwidth is already on, yet a KTC385
    // on USB 3 goes to 100 only during initialisation, as the start-up test shows.
    EXPECT_EQ(camera->iBandwidthPerc, 80);
    EXPECT_TRUE(camera->bAutoBandwidth);
    // Automatic bandwidth settles on this share on a USB 3 link: 100 for the KTC385 models and 80
    // for the KTC433MM Pro.
    EXPECT_EQ(camera->iBandwidthUSB3, row.bandwidth_usb3);
    EXPECT_EQ(camera->iAutoMaxGain, row.auto_max_gain);
    EXPECT_EQ(camera->iAutoMaxExpMs, 30000);
    EXPECT_EQ(camera->iFclk, 20000);
    EXPECT_EQ(camera->usHMAX, row.line_length);
    EXPECT_EQ(camera->bDDRBuffer, row.ddr);
    EXPECT_EQ(camera->iHeaterLevels, 1);
    EXPECT_FALSE(camera->bFPGAMonoBin);
    EXPECT_EQ(camera->iTempSource, 0);
    {
      // The capture spans just the destruction, so the text searched below comes from the
      // destructors and not from the checks above.
      Dbg_Capture capture;
      camera.reset();
      gone_log = capture.take();
    }
    EXPECT_NE(gone_log.find(std::string("[~") + row.class_name + "]: CCAMERA::~CCAMERA()\n"), std::string::npos);
  }
}

TEST_F(Ktr_Ktc385_Test, TheKtc385StartsWithItsListTheStreamSettingsAndTheDdrTestOfThePro) {
  EXPECT_TRUE(Ktr::Is_Complete(Ktr::kKtc385StartupList));
  EXPECT_TRUE(Ktr::Is_Complete(Ktr::kKtc385AfterStartup));
  Journal sensor = as_heard(Ktr::kKtc385StartupList);
  EXPECT_EQ(only(sensor, Journal_Entry::Kind::sleep), (Journal{Nap(32), Nap(32)}));
  EXPECT_EQ(sensor.back(), S8(0x3000, 0x00));
  const Journal after = as_heard(Ktr::kKtc385AfterStartup);
  // The two lists are joined so that one search proves they are sent back to back, with no other
  // traffic between them.
  sensor.insert(sensor.end(), after.begin(), after.end());
  for (const uint16_t product : {kMC, kPro, kCool}) {
    SCOPED_TRACE(product);
    with(product, [&](auto& camera) {
      // with() has initialised the camera already, so this is a second InitCamera on the same
      // object. heard() limits the journal to this call, and the complete start-up has to appear
      // in it again.
      const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
      const size_t at = find_run(j, sensor);
      ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
      const size_t next = at + sensor.size();
      // The checks below index up to next + 5, so the journal must reach that far before they are
      // made.
      ASSERT_LT(next + 5, j.size());
      EXPECT_EQ(j[next].kind, Journal_Entry::Kind::fpga);  // the FPGA reset
      EXPECT_EQ(j[next + 1], Nap(20));
      // The search starts at next but has to hit exactly next + 2, right after the FPGA reset and
      // its 20 ms sleep. The run takes three entries, which puts the read of register 35 at next +
      // 5 on the Pro.
      EXPECT_EQ(find_run(j, {Cmd(0xAF), S8(0x3002, 0x01), S8(0x3049, 0x00)}, next), next + 2);
      EXPECT_EQ(j[next + 5] == FRead(35), product == kPro) << "only the Pro tests its memory";
      // Writing 0 to 0x3001 closes the register hold that the exposure opened, so an
      // initialisation that ends here leaves no group of sensor writes pending.
      EXPECT_EQ(j.back(), S8(0x3001, 0x00)) << "the exposure last, the sensor streaming";
      EXPECT_EQ(camera.iBandwidthPerc, 100);  // automatic on a USB 3 link
    });
  }
  // With -1 the simulated memory does not become ready, so the test of register 35 has to give up
  // and make InitCamera fail.
  plug(kPro).ddr_ready_after = -1;
  CCameraS385MC_Pro& pro = make<CCameraS385MC_Pro>(kPro, true, false);
  EXPECT_FALSE(pro.InitCamera()) << "the Pro does not start without its memory";
  // On a link that is not USB 3 the automatic value stays at 80, where the same model reached 100
  // in the loop above.
  plug(kMC).usb3_link = false;
  CCameraS385MC& slow = make<CCameraS385MC>(kMC);
  EXPECT_EQ(slow.iBandwidthPerc, 80);
  ASSERT_TRUE(slow.SetResolution(640, 480, 1, 0));
  EXPECT_EQ(slow.iLinkRate, 43272) << "the link's figure once the output width is set";
}

TEST_F(Ktr_Ktc385_Test, TheKtc385AdcModes) {
  struct Case {
    const char* name;
    bool high_speed;
    int type;
    bool ten_bit;
  };
  CCameraS385MC& camera = make<CCameraS385MC>(kMC);
  EXPECT_EQ(camera.iMinHMAX, 274);
  EXPECT_EQ(camera.iLinkRate, 371250);
  // Ten bits need both high speed and 8-bit output. Either condition missing gives 12 bits, which
  // is why RAW16 with high speed shares its expected registers with the normal mode.
  for (const Case& c : {Case{"high speed, 8 bits", true, 0, true}, Case{"high speed, RAW16", true, 4, false},
                        Case{"normal", false, 0, false}}) {
    SCOPED_TRACE(c.name);
    // The register is preset so that a partial update shows. Ten bits clear the two low bits and
    // leave 0x10, twelve bits leave 0x13. Bit 4 is the high gain bit and must survive a mode
    // change.
    device->sensor8[0x3009] = 0x13;
    const Journal j = heard([&] { EXPECT_TRUE(camera.InitSensorMode(false, 1, c.high_speed, c.type)); });
    EXPECT_EQ(only(j, Journal_Entry::Kind::sensor8),
              (Journal{S8(0x3005, c.ten_bit ? 0 : 1), S8(0x3009, c.ten_bit ? 0x10 : 0x13),
                       S8(0x3044, c.ten_bit ? 0xF0 : 0xF1), S8(0x305C, c.ten_bit ? 0x28 : 0x18)}));
    // The shortest line follows the ADC mode, 148 clocks in ten bits and 274 in twelve, and the
    // line length and frame time are built on it.
    EXPECT_EQ(camera.iMinHMAX, c.ten_bit ? 148 : 274);
  }
  // High speed on with 8-bit output restarts in 10 bits; with RAW16 it stays in 12 bits.
  ASSERT_TRUE(camera.SetHighSpeedMode(true));
  EXPECT_EQ(camera.iMinHMAX, 148);
  EXPECT_EQ(device->sensor8[0x3005], 0);
  ASSERT_TRUE(camera.SetResolution(968, 548, 2, 4));
  EXPECT_EQ(camera.iMinHMAX, 274);
  EXPECT_EQ(device->sensor8[0x3005], 1);
  EXPECT_TRUE(camera.b16BitOutput);
  // 968 x 548 at bin 2 reads 1936 x 1096 sensor pixels, the whole area, so the centred start can
  // only be 0, 0.
  EXPECT_EQ(camera.iStartX, 0);
  EXPECT_EQ(camera.iStartY, 0);
  // With 16-bit output the switch is only stored.
  const Journal j = heard([&] { EXPECT_TRUE(camera.SetHighSpeedMode(false)); });
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
  EXPECT_FALSE(camera.bHighSpeed);
}

TEST_F(Ktr_Ktc385_Test, TheKtc385GainOffsetWhiteBalanceAndSwitches) {
  CCameraS385MC& camera = make<CCameraS385MC>(kMC);
  struct Gain {
    int asked, stored, code;
    bool high;
  };
  // Up to 60 the code is the gain itself. Above that the high gain bit is set and the code starts
  // again at gain minus 60, so 61 gives 1. A request of 1000 is clamped to 600 and gives 540, or
  // 0x21C: 0x1C goes to 0x3014 and 0x02 to 0x3015.
  for (const Gain& g : {Gain{60, 60, 60, false}, Gain{61, 61, 1, true}, Gain{1000, 600, 540, true},
                        Gain{-4, 0, 0, false}}) {
    SCOPED_TRACE(g.asked);
    device->sensor8[0x3009] = 0x01;  // 12-bit mode, kept under the gain bit
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(g.asked, false)); });
    EXPECT_EQ(camera.iGain, g.stored);
    // Writing 1 and then 0 to 0x3001 brackets the group. The gain bit and the code belong
    // together: one without the other near 60 would give a very different gain, so they must stay
    // inside one hold.
    EXPECT_EQ(only(j, Journal_Entry::Kind::sensor8),
              (Journal{S8(0x3001, 1), S8(0x3009, g.high ? 0x11 : 0x01), S8(0x3014, g.code & 0xFF),
                       S8(0x3015, g.code >> 8), S8(0x3001, 0)}));
  }
  // Values outside 0 to 240 are clamped and not refused, so the call still returns true. The
  // offset goes out high byte first and without the hold that the gain uses.
  for (const auto& [asked, stored] : {std::array{200, 200}, std::array{300, 240}, std::array{-3, 0}}) {
    SCOPED_TRACE(asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(asked)); });
    EXPECT_EQ(camera.iOffset, stored);
    EXPECT_EQ(j, (Journal{S8(0x300B, stored >> 8), S8(0x300A, stored & 0xFF)}));
  }
  // Both values lie outside the range 1 to 99 and are clamped before the FPGA gains are worked
  // out.
  Journal j = heard([&] { camera.SetWB(0, 150, false); });
  EXPECT_EQ(camera.iWB_R, 1);
  EXPECT_EQ(camera.iWB_B, 99);
  // Red is in register 12 and blue in 15, with the two between them at 128. The numbers fit value
  // x 128 / 50 cut to a whole: 1 gives 2.56, so 2, and 99 gives 253.44, so 253. The cast is needed
  // because 253 << 24 does not fit a 32-bit int.
  EXPECT_EQ(fpga_value(j, 12, 4), 2 | 128 << 8 | 128 << 16 | int64_t{253} << 24);
  j = heard([&] {
    // The call returns true although nothing is sent and bHardwareBin stays false, so the flag and
    // not the result tells whether binning is on. The KTC433MM Pro answers false to the same call.
    EXPECT_TRUE(camera.SetHardwareBin(true));
    EXPECT_FALSE(camera.EnableDDRBuffer(true)) << "no buffer to switch";
  });
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
  EXPECT_FALSE(camera.bHardwareBin);
  EXPECT_FALSE(camera.bDDRBuffer);
  CCameraS385MC_C& cool = make<CCameraS385MC_C>(kCool);
  EXPECT_FALSE(cool.EnableDDRBuffer(true));
  EXPECT_FALSE(cool.bDDRBuffer);

  CCameraS385MC_Pro& pro = make<CCameraS385MC_Pro>(kPro);
  ASSERT_TRUE(pro.SetResolution(640, 480, 1, 0));
  // A centred 640 x 480 window would start at 648, 308. The different start chosen here shows that
  // switching the buffer keeps the caller's position and does not centre the window again.
  ASSERT_TRUE(pro.SetStartPos(100, 200));
  EXPECT_TRUE(pro.EnableDDRBuffer(false));
  EXPECT_FALSE(pro.bDDRBuffer);
  EXPECT_EQ(pro.iStartX, 100);
  EXPECT_EQ(pro.iStartY, 200);
  EXPECT_TRUE(pro.EnableDDRBuffer(true));
  EXPECT_TRUE(pro.bDDRBuffer);
}

TEST_F(Ktr_Ktc385_Test, TheKtc385WindowIsCheckedCentredAndKeptInTheSensor) {
  CCameraS385MC& camera = make<CCameraS385MC>(kMC);
  // This sets a known window first, so that the refusals below can be seen to leave the old width
  // of 640 in place.
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  struct Refused {
    int width, height, bin, type;
  };
  // One rule is broken at a time: 1930 is even but no multiple of 4 or 8, bin 3 is not offered,
  // 1095 is odd, type 5 is not an accepted format, 1944 is wider than the sensor, and the last
  // width is zero.
  for (const Refused& r : {Refused{1930, 1096, 1, 0}, Refused{968, 548, 3, 0}, Refused{1936, 1095, 1, 0},
                           Refused{1936, 1096, 1, 5}, Refused{1944, 1096, 1, 0}, Refused{0, 1096, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << r.width << " x " << r.height << " bin " << r.bin << " type " << r.type);
    const Journal j = heard([&] { EXPECT_FALSE(camera.SetResolution(r.width, r.height, r.bin, r.type)); });
    // A refusal has to come before the first register write, or the sensor and the stored window
    // would disagree.
    EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
    EXPECT_EQ(camera.iRoiWidth, 640);
  }
  Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(1936, 1096, 1, 0)); });
  EXPECT_EQ(sensor_value(j, 0x303E), 1936);
  EXPECT_EQ(sensor_value(j, 0x303A), 1096);
  EXPECT_EQ(fpga_value(j, 4), 1936);
  EXPECT_EQ(fpga_value(j, 8), 1096);
  EXPECT_EQ(fpga_value(j, 2), 4);  // the FPGA's start column and row
  EXPECT_EQ(fpga_value(j, 6), 9);
  // One byte a pixel: 1936 x 1096 = 2,121,856.
  EXPECT_EQ(camera.CalcFrameSize(), 2121856);
  // Software bin 2: the sensor reads the whole area.
  j = heard([&] { ASSERT_TRUE(camera.SetResolution(400, 300, 2, 0)); });
  EXPECT_EQ(sensor_value(j, 0x303E), 800);
  EXPECT_EQ(sensor_value(j, 0x303A), 600);
  // The start counts sensor pixels, not binned ones: (1936 - 800) / 2 = 568 and (1096 - 600) / 2 =
  // 248.
  EXPECT_EQ(camera.iStartX, 568);
  EXPECT_EQ(camera.iStartY, 248);

  ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
  struct Start {
    int x, y, kept_x, kept_y;
  };
  // A negative start becomes 0 and an odd one is rounded down to an even one, which keeps the
  // colour pattern in phase. A start too far out is pulled back until the window fits: 1936 - 64 =
  // 1872 and 1096 - 48 = 1048.
  for (const Start& s : {Start{-5, 7, 0, 6}, Start{13, 31, 12, 30}, Start{1935, 1095, 1872, 1048}}) {
    SCOPED_TRACE(testing::Message() << s.x << ", " << s.y);
    j = heard([&] { EXPECT_TRUE(camera.SetStartPos(s.x, s.y)); });
    EXPECT_EQ(camera.iStartX, s.kept_x);
    EXPECT_EQ(camera.iStartY, s.kept_y);
    EXPECT_TRUE(sensor_writes_held(j));
    EXPECT_EQ(sensor_value(j, 0x303C), s.kept_x);
    EXPECT_EQ(sensor_value(j, 0x3038), s.kept_y);
  }
}

TEST_F(Ktr_Ktc385_Test, TheKtc385ExposureSetsFrameLengthShutterAndTheLongMode) {
  // The Pro at full frame keeps the shortest line: 274 clocks, 13.7 us, frames of 1114 lines.
  CCameraS385MC_Pro& camera = make<CCameraS385MC_Pro>(kPro);
  ASSERT_TRUE(camera.SetResolution(1936, 1096, 1, 0));
  ASSERT_EQ(camera.usHMAX, 274);
  // The line time is 274 clocks at 20,000 kHz, or 13.7 us, and the frame adds 18 lines to the 1096
  // of the window. The product is taken in float and then cut, so that it rounds as the stored
  // value does: 15261.
  EXPECT_EQ(camera.iFrameTimeUs, static_cast<int>(1114.0f * 13.7f));
  struct Case {
    int64_t asked, stored;
    int64_t vmax, shs;
    bool long_mode;
  };
  const int frame = camera.iFrameTimeUs;
  // Up to a frame's time the length stays 1114 and the shutter moves: 32 / 13.7 gives 2 whole
  // lines, and 1114 - 2 - 1 = 1111. Longer exposures stretch the frame and put the shutter at 0.
  // The length is held to 24 bits, which 2,000,000,000 us would exceed.
  const Case cases[] = {
      {32, 32, 1114, 1111, false},
      {10, 32, 1114, 1111, false},
      {20, 32, 1114, 1111, false},
      {frame, frame, 1114, 2, false},                                       // the shortest shutter at most
      {500000, 500000, static_cast<int64_t>(500000.0f / 13.7f) + 1, 0, false},  // the frame stretched
      {3000000000LL, 2000000000, 0xFFFFFF, 0, true},
      {999999, 999999, static_cast<int64_t>(999999.0f / 13.7f) + 1, 0, false},
      {1000000, 1000000, static_cast<int64_t>(1000000.0f / 13.7f) + 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(c.asked, false)); });
    EXPECT_EQ(camera.lExpTimeUs.load(), c.stored);
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x3020, 3), c.shs);
    // For 32 us this is 1114 - 1111 - 2 = 1. The KTC433MM Pro subtracts 1 here instead of 2, so
    // the two formulas are not interchangeable.
    EXPECT_EQ(camera.iExpReg, c.vmax - c.shs - 2);
    EXPECT_TRUE(sensor_writes_held(j));
    EXPECT_EQ(camera.bLongExpMode, c.long_mode);
    EXPECT_EQ(device->fpga[25] & 1, c.long_mode ? 1 : 0);
    // SetExp itself sets and clears these bits on the KTC385, along with bit 0 of register 25. On
    // the KTC433MM Pro they are left to the capture worker.
    EXPECT_EQ(device->fpga[0] & 0xC0, c.long_mode ? 0xC0 : 0);
  }
}

TEST_F(Ktr_Ktc385_Test, TheKtc385BandwidthSetsTheLineLength) {
  CCameraS385MC& camera = make<CCameraS385MC>(kMC);
  ASSERT_TRUE(camera.SetResolution(1936, 1096, 1, 0));
  // Automatic is turned off first, so that the next call really turns it on. On that change the
  // asked 60 is replaced by the automatic value.
  ASSERT_TRUE(camera.SetFPSPerc(60, false));
  ASSERT_TRUE(camera.SetFPSPerc(60, true));
  EXPECT_EQ(camera.iBandwidthPerc, 100) << "automatic newly on a USB 3 link";
  struct Case {
    int asked, stored;
  };
  // The link's line at full frame: 371,250 x 1000 / 2,121,856 = 174.97 frames a second, one
  // of 1114 lines: 5.13 us, 102 clocks, so the ADC's 274 at full bandwidth.
  for (const Case& c : {Case{100, 100}, Case{80, 80}, Case{30, 40}, Case{150, 100}}) {
    SCOPED_TRACE(c.asked);
    const Journal j = heard([&] { ASSERT_TRUE(camera.SetFPSPerc(c.asked, false)); });
    EXPECT_EQ(camera.iBandwidthPerc, c.stored);
    // A lower share makes the line longer, in whole clocks: 80 gives 342 and 40 gives 685. The
    // asked 30 and 150 are first clamped to 40 and 100.
    EXPECT_EQ(camera.usHMAX, 274 * 100 / c.stored);
    EXPECT_EQ(fpga_value(j, 19), 274 * 100 / c.stored);
    // fpga_value gives -1 for a register that was not written.
    EXPECT_EQ(fpga_value(j, 36), -1) << "no output share without the buffer";
  }
  // The Pro's FPGA shares its output instead.
  CCameraS385MC_Pro& pro = make<CCameraS385MC_Pro>(kPro);
  const Journal j = heard([&] { ASSERT_TRUE(pro.SetFPSPerc(50, false)); });
  // With the memory buffer the sensor keeps its shortest line even at 50 percent, and register 36
  // limits what leaves the camera. The sensor's speed and the link's load are therefore set apart.
  EXPECT_EQ(pro.usHMAX, 274);
  EXPECT_NE(fpga_value(j, 36), -1);
  EXPECT_GT(pro.iXferTimeUs, 0);
}

TEST_F(Ktr_Ktc385_Test, AKtc385FullFrameArrivesInThreeTransfers) {
  plug(kMC).frame_interval_ms = 10;
  CCameraS385MC& camera = make<CCameraS385MC>(kMC);
  camera.bRawOutput = true;
  ASSERT_TRUE(camera.SetResolution(1936, 1096, 1, 0));
  ASSERT_TRUE(camera.StartCapture(false));
  Bytes out(1936 * 1096);
  ASSERT_TRUE(camera.GetImage(out.data(), static_cast<int>(out.size()), 5000));
  camera.StopCapture();
  EXPECT_EQ(device->frame_bytes, 2121856);
  const std::vector<int> lengths = bus.submitted_lengths();
  ASSERT_GE(lengths.size(), 3u);
  // The frame is split into pieces of 1 MiB: 2 x 1,048,576 + 24,704 = 2,121,856. Just the first
  // three are compared, because the worker may have queued further frames before it was stopped.
  EXPECT_EQ(std::vector<int>(lengths.begin(), lengths.begin() + 3), (std::vector<int>{1048576, 1048576, 24704}));
}

TEST_F(Ktr_Ktc385_Test, AKtc385LongExposureHoldsTheTrigger) {
  struct Case {
    const char* name;
    uint16_t product;
    int64_t exposure;
    int polls;  // 100 ms sleeps of the wait
    int sleep_ms;
  };
  // Just above a second there is no polling but one sleep of 800 ms. With the closing 200 ms it
  // makes the 1000 ms that the log prints, since 1,000,500 us is cut to whole milliseconds.
  const Case cases[] = {
      {"2 s", kMC, 2000000, 21, 0},
      {"2 s on the Pro", kPro, 2000000, 21, 0},
      {"just above a second", kCool, 1000500, 0, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCameraBase& camera = small(c.product);
    const Journal j = snap(camera, c.exposure);
    EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS) << log;
    EXPECT_NE(log.find("[WorkingFunc]: Begin long exp " + std::to_string(c.exposure / 1000) + "\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[WorkingFunc]: Long exp:Get one Frame " + std::to_string(c.exposure / 1000) + "\n"),
              std::string::npos)
        << log;
    const size_t on = find_run(j, {FRead(11), F(11, 0x01)});
    ASSERT_NE(on, std::string::npos) << testing::PrintToString(j);
    // The search starts at the trigger's rise, so an earlier clearing of register 11 is not taken
    // for the end of this exposure.
    const size_t off = find_run(j, {FRead(11), F(11, 0x00)}, on);
    ASSERT_NE(off, std::string::npos) << testing::PrintToString(j);
    // Both the rise and the fall are a read and a write of register 11. Skipping two entries
    // leaves what happens while the trigger is held.
    const Journal held(j.begin() + static_cast<std::ptrdiff_t>(on + 2), j.begin() + static_cast<std::ptrdiff_t>(off));
    EXPECT_EQ(naps_of(held, 100), c.polls);
    EXPECT_EQ(held.back(), Nap(200));
    if (c.sleep_ms > 0) {
      EXPECT_EQ(held, (Journal{Nap(c.sleep_ms), Nap(200)}));
    }
    // The Pro's sensor switch after the sixth poll that went on, and back after the wait.
    const Journal switched = only(held, Journal_Entry::Kind::sensor8);
    // Register 0x305D has to return to 0x00 before the trigger falls, since both writes must lie
    // within the held part. The other two KTC385 models leave it alone.
    if (c.product == kPro) {
      ASSERT_EQ(switched, (Journal{S8(0x305D, 0x33), S8(0x305D, 0x00)}));
      const size_t at = find_run(held, {S8(0x305D, 0x33)});
      EXPECT_EQ(naps_of(Journal(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(at)), 100), 6);
    } else {
      EXPECT_TRUE(switched.empty()) << testing::PrintToString(switched);
    }
  }
}

TEST_F(Ktr_Ktc385_Test, ALostKtc385ProLongExposureIsSentAgainFromItsBuffer) {
  CCameraBase& camera = small(kPro);
  // The frame arrives 100 bytes short. On a camera without the buffer a long exposure lost this
  // way could not be fetched again.
  device->frame_script.push_back({Kind::short_by, 100, 0});
  snap(camera, 2000000);
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS) << log;
  EXPECT_EQ(device->ddr_resends, 1);
  EXPECT_EQ(count_of(log, "[WorkingFunc]: Buffer status:"), 1u) << log;
  EXPECT_EQ(count_of(log, "[WorkingFunc]: Reload long exp data.\n"), 1u) << log;
  EXPECT_EQ(count_of(log, "[WorkingFunc]: Begin long exp 2000\n"), 1u) << "the exposure is not taken again";

  // Without a frame kept in the buffer the snap fails.
  device->ddr_frame_valid = false;
  device->frame_script.push_back({Kind::short_by, 100, 0});
  snap(camera, 2000000);
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_FAILED) << log;
  EXPECT_NE(log.find("[WorkingFunc]: Data in cache is invalid, could not reload!\n"), std::string::npos) << log;
}

TEST_F(Ktr_Ktc385_Test, Ktc385DropsAreCountedAndTheFourthEmptyWaitResets) {
  CCameraBase& camera = small(kMC);
  // The good frame comes first to give the worker a counter to follow. The second has a head and
  // tail that disagree, which costs one drop, and the four empty transfers then bring the count to
  // the reset.
  device->frame_script.push_back({Kind::plain, 0, 0});
  device->frame_script.push_back({Kind::counter_mismatch, 0, 0});
  for (int k = 0; k < 4; ++k) device->frame_script.push_back({Kind::empty, 0, 0});
  const uint64_t mark = journal_mark();
  video(camera, 8);
  EXPECT_NE(log.find("[WorkingFunc]: head:0x5a7e COUNT:2 tail:0x3cf0 count:3\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[WorkingFunc]: drop frames:1\n"), std::string::npos) << log;
  EXPECT_EQ(count_of(log, "[WorkingFunc]: nothing get count:4\n"), 1u) << log;
  // The text is matched as the driver prints it. The reset comes with the empty count of 4 checked
  // above, and just once, so the count must begin again after it.
  EXPECT_EQ(count_of(log, "[WorkingFunc]: no frame more than 5, reset!\n"), 1u) << log;
  const Journal j = since(mark);
  // The order matters: register 0x3000 goes to 1 before the first command and back to 0 after the
  // second, with 10 ms between the commands and again at the end.
  EXPECT_NE(find_run(j, {S8(0x3000, 0x01), Cmd(0xAA), Nap(10), Cmd(0xA9), S8(0x3000, 0x00), Nap(10)}),
            std::string::npos)
      << testing::PrintToString(j);
  // The drop was logged during the capture, but the counter reads 0 once it is over, so the log is
  // where the drop can be seen here.
  EXPECT_EQ(camera.iDroppedFrames.load(), 0);

  // A snap that gets nothing fails after a second.
  device->silent = true;
  snap(camera, 5000);
  EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_FAILED);
  EXPECT_NE(log.find("[WorkingFunc]: snap Exp: EXP_FAILED:"), std::string::npos) << log;
}

TEST_F(Ktr_Ktc385_Test, Ktc385GetImageMendsTheMarkersAndBinsTheColourFrame) {
  for (const int bin : {1, 2}) {
    SCOPED_TRACE(bin);
    plug(kCool).frame_interval_ms = 10;
    CCameraS385MC_C& camera = make<CCameraS385MC_C>(kCool);
    camera.bRawOutput = true;
    const int w = 64, h = 48, W = w * bin, H = h * bin;
    ASSERT_TRUE(camera.SetResolution(w, h, bin, 0));
    // The expected frame is built in the driver's order: the markers are mended at sensor size and
    // the binning follows. Binning first would spread the marker bytes into their neighbours. The
    // binned picture lies at the front of the buffer, so the rest is cut off.
    const auto expected = [&](uint16_t counter) {
      Bytes f = SimKtrCamera::mended_frame(counter, W * H, W);
      CImgProc steps;
      if (bin > 1) steps.SoftBinColor(f.data(), nullptr, w, h, bin, false);
      f.resize(static_cast<size_t>(w * h));
      return f;
    };
    // The counter is noted before the stream starts, because GetImage may deliver any frame sent
    // since then.
    const uint16_t first = device->frame_counter;
    ASSERT_TRUE(camera.StartCapture(false));
    Bytes out(static_cast<size_t>(w * h));
    EXPECT_FALSE(camera.GetImage(out.data(), static_cast<int>(out.size()) - 1, 0)) << "a short destination";
    ASSERT_TRUE(camera.GetImage(out.data(), static_cast<int>(out.size()), 5000));
    camera.StopCapture();
    EXPECT_EQ(device->frame_bytes, W * H);
    bool found = false;
    // Each counter value sent so far is tried until one matches. The loop compares with != and
    // uses a 16-bit counter, so it also works when the counter wraps from 65535 to 0.
    for (uint16_t k = first; k != device->frame_counter && !found; ++k) found = out == expected(k);
    EXPECT_TRUE(found);
  }
}

// ---- The KTC433MM Pro.

TEST_F(Ktr_Ktc385_Test, TheKtc433StartUpSendsOnlyTheKnownRows) {
  EXPECT_FALSE(Ktr::Is_Complete(Ktr::kKtc433StartupList));
  // known_heard leaves out the rows whose content is not known, so the 23 entries are what the
  // camera may receive from this list.
  const Journal known = known_heard(Ktr::kKtc433StartupList);
  ASSERT_EQ(known.size(), 23u);
  EXPECT_EQ(Journal(known.begin(), known.begin() + 3), (Journal{S8(0x3000, 1), S8(0x300C, 1), S8(0x3034, 0)}));
  EXPECT_EQ(Journal(known.end() - 2, known.end()), (Journal{S8(0x3000, 0), S8(0x300C, 0)}));
  EXPECT_EQ(only(as_heard(Ktr::kKtc433StartupList), Journal_Entry::Kind::sleep), Journal{});

  CCameraS433MM_Pro& camera = make<CCameraS433MM_Pro>(k433, true, false);
  const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
  const size_t at = find_run(j, known);
  // The known rows must form one unbroken run, which also proves that nothing is sent in place of
  // the rows left out.
  ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
  const size_t next = at + known.size();
  EXPECT_EQ(j[next].kind, Journal_Entry::Kind::fpga);  // the FPGA reset
  EXPECT_EQ(j[next + 1], Nap(20));
  EXPECT_EQ(j[next + 2], FRead(35)) << "the memory test";
  // The end-of-start-up command after the FPGA's gains.
  EXPECT_NE(find_run(j, {F(12, 128), F(13, 128), F(14, 128), F(15, 128), F(1, 0), Cmd(0xAF)}, next), std::string::npos)
      << testing::PrintToString(j);
  // The KTC385 ends its start-up with the sensor running, while this model goes back to standby,
  // so starting the stream has to wake it.
  EXPECT_EQ(j.back(), S8(0x3000, 0x01)) << "standby until the stream starts";
  EXPECT_EQ(camera.iBandwidthPerc, 80) << "automatic: 80 on either link";
  EXPECT_EQ(camera.iLinkRate, 390000);
  EXPECT_EQ(camera.iMinHMAX, 175);
  EXPECT_EQ(device->sensor8[0x3200], 0x22);
}

TEST_F(Ktr_Ktc385_Test, TheKtc433WindowOnItsGridsAndTheHeightRule) {
  CCameraS433MM_Pro& camera = make<CCameraS433MM_Pro>(k433);
  ASSERT_TRUE(camera.SetResolution(816, 624, 1, 0));
  std::string text;
  {
    Dbg_Capture capture;
    // The rule applies to the output height and not to the sensor rows: 300 x 2 = 600 is a
    // multiple of 8, but 300 is not, and the call is refused before anything is sent.
    const Journal j = heard([&] { EXPECT_FALSE(camera.SetResolution(408, 300, 2, 0)); });
    EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
    text = capture.take();
  }
  EXPECT_NE(text.find("[SetResolution]: Failed to set height: 300, the height must be multiple of 8\n"),
            std::string::npos)
      << text;
  Journal j = heard([&] { ASSERT_TRUE(camera.SetResolution(408, 312, 2, 4)); });
  EXPECT_EQ(camera.iStartX, 0);
  EXPECT_EQ(camera.iStartY, 0);
  EXPECT_TRUE(camera.b16BitOutput);
  EXPECT_EQ(sensor_value(j, 0x3124), 816);
  EXPECT_EQ(sensor_value(j, 0x3126), 624);
  // Width and height go out low byte first within one hold on 0x3034: 816 is 0x0330 and 624 is
  // 0x0270.
  EXPECT_NE(find_run(j, {S8(0x3034, 1), S8(0x3124, 0x30), S8(0x3125, 0x03), S8(0x3126, 0x70), S8(0x3127, 0x02),
                         S8(0x3034, 0)}),
            std::string::npos)
      << testing::PrintToString(j);
  EXPECT_EQ(fpga_value(j, 6), 21);
  // A centred start rounded down to 8: (816 - 200) / 2 = 308 -> 304, (624 - 104) / 2 = 260 -> 256.
  ASSERT_TRUE(camera.SetResolution(200, 104, 1, 0));
  EXPECT_EQ(camera.iStartX, 304);
  EXPECT_EQ(camera.iStartY, 256);
  // The two axes have different steps: 13 becomes 8, but 30 becomes 16, where a step of 8 would
  // have given 24.
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(13, 30)); });
  EXPECT_EQ(camera.iStartX, 8);
  EXPECT_EQ(camera.iStartY, 16);
  EXPECT_EQ(j, (Journal{S8(0x3034, 1), S8(0x3120, 8), S8(0x3121, 0), S8(0x3122, 16), S8(0x3123, 0), S8(0x3034, 0)}));
  // The grey sensor has no white balance, yet SetWB reports success and sends nothing.
  // SetHardwareBin refuses outright.
  j = heard([&] {
    EXPECT_FALSE(camera.SetHardwareBin(true));
    EXPECT_TRUE(camera.SetWB(10, 10, false));
  });
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
}

TEST_F(Ktr_Ktc385_Test, TheKtc433GainOffsetAndAdcMode) {
  CCameraS433MM_Pro& camera = make<CCameraS433MM_Pro>(k433);
  struct Gain {
    int asked, stored, code;
    bool high;
  };
  // The change to high gain comes after 145 on this model, and the code starts again from there:
  // 146 gives 1. A request of 700 is clamped to 620 and gives 475, or 0x1DB, split into 0xDB and
  // 0x01.
  for (const Gain& g : {Gain{145, 145, 145, false}, Gain{146, 146, 1, true}, Gain{700, 620, 475, true},
                        Gain{-1, 0, 0, false}}) {
    SCOPED_TRACE(g.asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(g.asked, false)); });
    EXPECT_EQ(camera.iGain, g.stored);
    EXPECT_EQ(j, (Journal{S8(0x3034, 1), S8(0x3510, g.high ? 1 : 0), S8(0x3514, g.code & 0xFF),
                          S8(0x3515, g.code >> 8), S8(0x3034, 0)}));
  }
  for (const auto& [asked, stored] : {std::array{120, 120}, std::array{500, 120}, std::array{7, 7}}) {
    SCOPED_TRACE(asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(asked)); });
    EXPECT_EQ(camera.iOffset, stored);
    // The sensor takes ten times the offset, low byte first: 120 gives 1200, or 0x04B0, so 0xB0
    // and then 0x04.
    EXPECT_EQ(j, (Journal{S8(0x35C0, (stored * 10) & 0xFF), S8(0x35C1, (stored * 10) >> 8)}));
  }
  EXPECT_EQ(0x04B0, 1200);
  // The ADC mode of high speed with 8-bit output.
  ASSERT_TRUE(camera.SetHighSpeedMode(true));
  // In this mode the shortest line grows from 175 to 340 clocks, the reverse of the KTC385, so a
  // shorter line must not be assumed for high speed.
  EXPECT_EQ(camera.iMinHMAX, 340);
  EXPECT_EQ(device->sensor8[0x3200], 0x20);
  // High speed is still on here. The change to 16-bit output alone brings back the normal ADC mode
  // and its line length.
  ASSERT_TRUE(camera.SetResolution(816, 624, 1, 4));
  EXPECT_EQ(camera.iMinHMAX, 175);
  EXPECT_EQ(device->sensor8[0x3200], 0x22);
  // The black level follows the output width.
  const Journal k = heard([&] { camera.SetOutput16Bits(false); });
  // The 70 is the offset of 7 left by the last case of the loop above, times ten, so reordering
  // those cases changes this value.
  EXPECT_NE(find_run(k, {S8(0x35C0, 70), S8(0x35C1, 0)}), std::string::npos) << testing::PrintToString(k);
}

TEST_F(Ktr_Ktc385_Test, TheKtc433ExposureSetsFrameLengthAndShutter) {
  CCameraS433MM_Pro& camera = make<CCameraS433MM_Pro>(k433);
  ASSERT_TRUE(camera.SetResolution(816, 624, 1, 0));
  ASSERT_EQ(camera.usHMAX, 175);  // the shortest line with the buffer: 8.75 us
  const float t = 8.75f;
  EXPECT_EQ(camera.iFrameTimeUs, static_cast<int>(1352.0f * t));
  const int frame = camera.iFrameTimeUs;
  struct Case {
    int64_t asked;
    int64_t vmax, shs;
    bool long_mode;
  };
  // For 32 us, (32 - 4.997) / 8.75 gives 3 lines, so the shutter is 3 below the 1368 lines of the
  // frame. For 500,000 us the frame becomes 57142 + 16 lines. At 2 s the length comes from the
  // frame time plus 10 ms, 2494 + 16 lines, because the worker's trigger times the exposure.
  const Case cases[] = {
      {32, 624 + 744, 624 + 744 - 3, false},
      {500000, static_cast<int64_t>((500000.0f - 4.997f) / t) + 16, 16, false},
      {2000000, static_cast<int64_t>((static_cast<float>(frame) + 10000.0f - 4.997f) / t) + 16, 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    std::string text;
    Journal j;
    {
      Dbg_Capture capture;
      j = heard([&] { EXPECT_TRUE(camera.SetExp(c.asked, false)); });
      text = capture.take();
    }
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x3240, 3), c.shs);
    EXPECT_EQ(camera.iExpReg, c.vmax - c.shs - 1);
    EXPECT_TRUE(sensor_writes_held(j, 0x3034));
    EXPECT_EQ(camera.bLongExpMode, c.long_mode);
    EXPECT_EQ(device->fpga[0] & 0xC0, 0) << "the worker sets the long-exposure bits";
    EXPECT_NE(text.find("[SetExp]: 1h:8.75us 1f:"), std::string::npos) << text;
  }
  // Fewer whole lines than one: the shutter one line short of the frame.
  camera.usHMAX = 1000;  // 50 us a line
  Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(40, false)); });
  EXPECT_EQ(sensor_value(j, 0x3240, 3), 624 + 743);
  // The frame length is capped at 20 bits.
  camera.usHMAX = 1;
  camera.iFrameTimeUs = 100;
  j = heard([&] { EXPECT_TRUE(camera.SetExp(900000, false)); });
  EXPECT_EQ(fpga_value(j, 16, 3), 0xFFFFF);
}

TEST_F(Ktr_Ktc385_Test, AKtc433LongExposureSwitchesTheSensorAroundTheTrigger) {
  struct Case {
    const char* name;
    bool usb3, ddr;
    int64_t exposure;
    int polls;  // 10 ms sleeps
    int hold_after;
  };
  // The fixed sleeps around the wait, 100 + 50 before and 150 + 100 after, make 400 ms. The wait
  // covers the rest: 460 polls of 10 ms for 5 s, and one sleep of 600 ms for 1000 ms.
  const Case cases[] = {
      {"5 s", true, true, 5000000, 460, 80},
      {"5 s, no buffer, USB 2", false, false, 5000000, 460, -1},
      {"just above a second", true, true, 1000500, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plug(k433).usb3_link = c.usb3;
    device->frame_interval_ms = 10;
    CCameraS433MM_Pro& camera = make<CCameraS433MM_Pro>(k433);
    camera.bRawOutput = true;
    ASSERT_TRUE(camera.SetResolution(kW, kH, 1, 0));
    ASSERT_TRUE(camera.EnableDDRBuffer(c.ddr));
    // The other bits of register 25 are noted beforehand, since the worker may change bit 0 and
    // nothing else in it.
    const int reg25 = device->fpga[25] & 0xFE;
    const Journal j = snap(camera, c.exposure);
    EXPECT_EQ(camera.iExpStatus.load(), KTC_EXP_SUCCESS) << log;
    EXPECT_NE(log.find("[WorkingFunc]: Begin long exp " + std::to_string(c.exposure / 1000) + "ms\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[WorkingFunc]: Long exp:Get one Frame " + std::to_string(c.exposure / 1000) + "ms\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(device->fpga[0] & 0xC0, 0xC0) << "the worker's long-exposure bits";
    // The trigger rises first, then the sensor is switched through 0x3598, and bit 0 of register
    // 25 comes last. The closing run below clears that bit before it switches the sensor back.
    const Journal arm = {FRead(11), F(11, 0x01), Nap(100), S8(0x3598, 0x3F), Nap(50), FRead(25), F(25, reg25 | 1)};
    const size_t begin = find_run(j, arm);
    ASSERT_NE(begin, std::string::npos) << testing::PrintToString(j);
    const Journal close = {FRead(25), F(25, reg25), Nap(150), S8(0x3598, 0x20), Nap(100)};
    const size_t end = find_run(j, close, begin + arm.size());
    ASSERT_NE(end, std::string::npos) << testing::PrintToString(j);
    const Journal wait(j.begin() + static_cast<std::ptrdiff_t>(begin + arm.size()),
                       j.begin() + static_cast<std::ptrdiff_t>(end));
    EXPECT_EQ(naps_of(wait, 10), c.polls);
    if (c.polls == 0) {
      EXPECT_EQ(wait, (Journal{Nap(600)}));
    }
    // The helper gives the index of the write that sets bit 4, or the length of the journal when
    // there is none. In the 5 s case it has to come after 80 polls, about 800 ms into the wait.
    const size_t hold = register_11_write(wait, 4, true);
    if (c.hold_after < 0) {
      EXPECT_EQ(hold, wait.size());
    } else {
      ASSERT_LT(hold, wait.size());
      EXPECT_EQ(naps_of(Journal(wait.begin(), wait.begin() + static_cast<std::ptrdiff_t>(hold)), 10), c.hold_after);
    }
    const Journal after(j.begin() + static_cast<std::ptrdiff_t>(end + close.size()), j.end());
    // With USB 3 or the buffer, bit 4 is released first while the trigger bit stays set, and the
    // trigger falls in a second write. Without both there is no bit 4 to release, so one write is
    // enough.
    const Journal trigger_off = c.usb3 || c.ddr ? Journal{FRead(11), F(11, 0x01), FRead(11), F(11, 0x00)}
                                                : Journal{FRead(11), F(11, 0x00)};
    EXPECT_EQ(find_run(after, trigger_off), 0u) << testing::PrintToString(after);
    if (!c.usb3 && !c.ddr) {
      EXPECT_EQ(register_11_write(j, 4, true), j.size()) << "register 11 bit 4 never touched";
    }
  }
}

TEST_F(Ktr_Ktc385_Test, AKtc433StalledStreamIsResetAtTheFourthEmptyWait) {
  CCameraBase& camera = small(k433);
  // A short frame is logged and counted as a drop, whereas the four empty transfers that follow
  // lead to the reset, so the drop count stays at 1.
  device->frame_script.push_back({Kind::short_by, 100, 0});
  for (int k = 0; k < 4; ++k) device->frame_script.push_back({Kind::empty, 0, 0});
  video(camera, 7);
  const int bytes = kW * kH;
  EXPECT_NE(log.find("[WorkingFunc]: data length wanted: " + std::to_string(bytes) +
                     ", data length got: " + std::to_string(bytes - 100) + "\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[WorkingFunc]: failed to xfer, the length wanted is :" + std::to_string(bytes) +
                     ", the length got is :0\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[WorkingFunc]: drop frames:1\n"), std::string::npos) << log;
  EXPECT_EQ(count_of(log, "[WorkingFunc]: no frame more than 5, reset!\n"), 1u) << log;
}

TEST_F(Ktr_Ktc385_Test, Ktc433GetImageDeliversGreyFrames) {
  plug(k433).frame_interval_ms = 10;
  CCameraS433MM_Pro& camera = make<CCameraS433MM_Pro>(k433);
  ASSERT_TRUE(camera.SetResolution(816, 624, 1, 1));
  ASSERT_TRUE(camera.StartCapture(false));
  // Three bytes a pixel: 816 x 624 x 3 = 1,527,552.
  Bytes rgb(1527552);
  EXPECT_FALSE(camera.GetImage(rgb.data(), static_cast<int>(rgb.size()) - 1, 0)) << "a short destination";
  ASSERT_TRUE(camera.GetImage(rgb.data(), static_cast<int>(rgb.size()), 5000));
  camera.StopCapture();
  Bytes grey(816 * 624);
  for (size_t p = 0; p < grey.size(); ++p) {
    ASSERT_EQ(rgb[3 * p], rgb[3 * p + 1]) << p;
    ASSERT_EQ(rgb[3 * p], rgb[3 * p + 2]) << p;
    grey[p] = rgb[3 * p];
  }
  // The markers mended from the next row.
  EXPECT_EQ(grey, SimKtrCamera::mended_frame(static_cast<uint16_t>(SimKtrCamera::counter_of(grey.data())),
                                             816 * 624, 816, 1));

  // Software bin 2 of a grey frame.
  device->frame_level = 100;
  ASSERT_TRUE(camera.SetResolution(64, 48, 2, 4));
  ASSERT_TRUE(camera.StartCapture(false));
  Bytes wide(64 * 48 * 2);
  ASSERT_TRUE(camera.GetImage(wide.data(), static_cast<int>(wide.size()), 5000));
  camera.StopCapture();
  EXPECT_EQ(device->frame_bytes, 128 * 96 * 2);
  // Each byte sent is 100, or 0x64, so a 16-bit pixel is 0x6464. Binning four equal pixels must
  // give the same value back, which shows an average, as a sum would run past 16 bits.
  for (size_t p = 0; p < wide.size() / 2; ++p) ASSERT_EQ(wide[2 * p] | wide[2 * p + 1] << 8, 0x6464) << p;
}

TEST_F(Ktr_Ktc385_Test, LoadedSettingsAreClampedToTheModelsRanges) {
  struct Case {
    uint16_t product;
    int gain_max, offset_max;
  };
  for (const Case& c : {Case{kMC, 600, 240}, Case{k433, 620, 120}}) {
    SCOPED_TRACE(c.product);
    with(c.product, [&](auto& camera) {
      // The members are written directly, because SetGain and SetOffset would clamp the values
      // before they could be saved.
      camera.iGain = 5000;
      camera.iOffset = 900;
      camera.SaveSetting();
    });
    // The first camera is destroyed before the next is made, so the second object has to take its
    // values from the saved settings. References from the first with() are no longer valid after
    // this line.
    model.reset();
    with(c.product, [&](auto& again) {
      EXPECT_EQ(again.iGain, c.gain_max);
      EXPECT_EQ(again.iOffset, c.offset_max);
    });
  }
}

}  // namespace
