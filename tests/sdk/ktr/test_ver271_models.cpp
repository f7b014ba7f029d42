// The VER271IV model classes as the simulated camera hears them: the start-up list and the two
// readout tables with their open rows, gain in 0.1 dB, the offset, frames of rows + 74 with the
// 2 x 2 bin's doubled FPGA frame, the Pro's long-exposure frame, the sensor's long-exposure
// set, the register 0x000 bits, and frames of the 2 x 2 bin.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/models/CCameraS271.h"
#include "support/Log_Capture.h"

namespace {

// Drives the two VER271IV classes against a simulated camera and checks what they send it. A test
// builds a camera with make, wraps a setter in heard, and compares the returned journal of
// register writes and sleeps, and the class's own fields, with expected values. Bin flag and
// resolution come first, because the line length, frame length and exposure registers are derived
// from them. State carries over between steps of one test, so moving a step changes what later
// ones expect.
constexpr uint16_t kMC = 0x271B, kPro = 0x271F;

class Ktr_Ver271_Test : public Ktr_Model_Family_Test {};

TEST_F(Ktr_Ver271_Test, TheStartUpListAndTheTwoReadoutTables) {
  const auto& init = Ktr::kVer271InitTable;
  EXPECT_EQ(init.front().usRegister, Ktr::kSleepRegister);
  EXPECT_EQ(init.front().usValue, 20);
  EXPECT_EQ(init.back().usRegister, 0xA96);
  EXPECT_EQ(init.back().usValue, 0x01);
  const auto known = std::count_if(init.begin(), init.end(), [](const auto& e) { return e.bKnown; });
  // The leading sleep entry counts as known, so ten known entries mean nine register writes. The
  // sleep is filtered out below before the order is checked.
  EXPECT_EQ(known, 1 + 9);
  // The known writes in ascending register order.
  const Journal writes = only(known_heard(init), Journal_Entry::Kind::sensor8);
  EXPECT_TRUE(std::is_sorted(writes.begin(), writes.end(),
                             [](const Journal_Entry& a, const Journal_Entry& b) { return a.address < b.address; }));
  EXPECT_EQ(writes[0], S8(0x000, 0x00));
  EXPECT_EQ(writes[7], S8(0x0D4, 0x7A));

  struct Row {
    int reg, normal, binned;
  };
  for (size_t m = 0; m < 2; ++m) {
    const auto& table = Ktr::kVer271ModeTables[m];
    EXPECT_EQ(table.front().usRegister, 0x000);
    EXPECT_EQ(table.back().usRegister, 0x994);
    // Both tables name the same registers in the same order, so loading one overwrites whatever
    // register the other had set. A row added to one table must go into the other at the same
    // place.
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].usRegister, Ktr::kVer271ModeTables[0][i].usRegister);
    for (const Row& r : {Row{0x000, 0x00, 0x38}, Row{0x017, 0x1A, 0x0C}, Row{0x024, 0xF0, 0xC0}, Row{0x070, 0x11, 0x10},
                         Row{0x924, 0x00, 0x01}}) {
      const auto it = std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.usRegister == r.reg; });
      ASSERT_NE(it, table.end());
      EXPECT_TRUE(it->bKnown);
      EXPECT_EQ(it->usValue, m == 0 ? r.normal : r.binned);
    }
    EXPECT_EQ(std::count_if(table.begin(), table.end(), [](const auto& e) { return !e.bKnown; }), 55 - 5);
  }

  CCameraS271MC& camera = make<CCameraS271MC>(kMC, true, false);
  // The order matters: 0x0D8 and 0x954 are raised and then cleared, and 0x0D4 gets 0xFA with a 5
  // ms wait before the list runs. The list later writes 0x7A to 0x0D4, which differs from 0xFA in
  // bit 7 alone.
  Journal start = {F(0xD4, 0xCA), S8(0x0D8, 0x30), S8(0x954, 1), S8(0x0D8, 0), S8(0x954, 0), S8(0x0D4, 0xFA), Nap(5)};
  const Journal list = known_heard(init);
  start.insert(start.end(), list.begin(), list.end());
  for (const Journal_Entry& e : {S8(0x002, 4), S8(0x0D3, 0), Nap(10)}) start.push_back(e);
  Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
  const size_t at = find_run(j, start);
  ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
  EXPECT_EQ(j[at - 1], Nap(5));
  EXPECT_EQ(j[at + start.size()].address, 0);  // the FPGA reset
  EXPECT_EQ(j[at + start.size() + 1], Nap(20));
  EXPECT_EQ(j[at + start.size() + 2], Cmd(0xAF));

  // The 2 x 2 bin's table and line length; the normal table's at 8 and 16 bits.
  ASSERT_TRUE(camera.SetHardwareBin(true));
  j = heard([&] { ASSERT_TRUE(camera.SetResolution(640, 480, 2, 0)); });
  EXPECT_NE(find_run(j, known_heard(Ktr::kVer271ModeTables[1])), std::string::npos);
  EXPECT_EQ(camera.iMinHMAX, 130);
  EXPECT_EQ(camera.CalcFrameSize(), 640 * 480);
  // Dropping the flag while bin 2 is in force changes the readout at once: the minimum line length
  // goes from 130 to 255 without another SetResolution.
  ASSERT_TRUE(camera.SetHardwareBin(false));
  EXPECT_EQ(camera.iMinHMAX, 255);
  ASSERT_TRUE(camera.SetResolution(640, 480, 2, 4));
  EXPECT_EQ(camera.iMinHMAX, 350);
}

TEST_F(Ktr_Ver271_Test, GainOffsetAndFramesOfRowsAnd74) {
  CCameraS271MC& camera = make<CCameraS271MC>(kMC);
  struct Case {
    int asked, stored, code, digital;
  };
  // Up to 300 the analog code is trunc(4095 x (1 - 10^(-gain/200))), so 100 gives 2800. Above
  // that, 0x056 takes 6 dB steps in its high nibble and the code covers the rest: 301 is one step
  // plus 241, code 3839; 480, the upper limit, is three steps plus 300, code 3965.
  for (const Case& c : {Case{100, 100, 2800, 0}, Case{300, 300, 3965, 0}, Case{301, 301, 3839, 0x10},
                        Case{600, 480, 3965, 0x30}, Case{-1, 0, 0, 0}}) {
    SCOPED_TRACE(c.asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(c.asked, false)); });
    EXPECT_EQ(camera.iGain, c.stored);
    // The same code goes low byte first into two register pairs; 2800 is 0x0AF0, sent as 0xF0 and
    // 0x0A.
    EXPECT_EQ(j, (Journal{S8(0x01D, c.code & 0xFF), S8(0x01E, c.code >> 8), S8(0x01F, c.code & 0xFF),
                          S8(0x020, c.code >> 8), S8(0x03F, 0), S8(0x056, c.digital)}));
  }
  Journal j = heard([&] { EXPECT_TRUE(camera.SetOffset(24)); });
  EXPECT_EQ(j, (Journal{S8(0x05C, 240), S8(0x05D, 0)}));

  j = heard([&] { ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0)); });
  EXPECT_EQ(sensor_value(j, 0x00C), 480);
  const int64_t total = 480 + 74;
  j = heard([&] { ASSERT_TRUE(camera.SetExp(32, false)); });
  EXPECT_EQ(fpga_value(j, 16, 3), total);
  // With 554 lines the shortest exposure puts 275 in 0x007, leaving iExpReg at 554 - 2 - 275 =
  // 277.
  EXPECT_EQ(sensor_value(j, 0x007), total / 2 - 2);
  EXPECT_EQ(camera.iExpReg, total - 2 - (total / 2 - 2));
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(103, 103)); });
  EXPECT_EQ(camera.iStartX, 100);
  EXPECT_EQ(camera.iStartY, 100);
  EXPECT_EQ(fpga_value(j, 2), 152);
  EXPECT_EQ(fpga_value(j, 6), 63);
  EXPECT_EQ(sensor_value(j, 0x00A), 126);
  // The uncooled class's long exposure programs the exposure itself.
  const float line = static_cast<float>(camera.usHMAX) * 1000.0f / 20000.0f;
  j = heard([&] { ASSERT_TRUE(camera.SetExp(1000000, false)); });
  EXPECT_TRUE(camera.bLongExpMode);
  EXPECT_EQ(fpga_value(j, 16, 3), static_cast<int>(1000000 / line) + 2);
  ASSERT_TRUE(camera.SetExp(999999, false));
  EXPECT_FALSE(camera.bLongExpMode);

  // The 2 x 2 bin: the FPGA frame twice the computed one, the exposure's lines not.
  ASSERT_TRUE(camera.SetHardwareBin(true));
  EXPECT_FALSE(camera.SetResolution(320, 241, 2, 0)) << "odd height under the 2 x 2 bin";
  ASSERT_TRUE(camera.SetResolution(320, 240, 2, 0));
  j = heard([&] { ASSERT_TRUE(camera.SetExp(32, false)); });
  // The FPGA is given 628 lines, while iExpReg is still worked out from the 314 computed ones.
  EXPECT_EQ(fpga_value(j, 16, 3), 2 * (240 + 74));
  EXPECT_EQ(camera.iExpReg, (240 + 74) - 2 - sensor_value(j, 0x007));
  j = heard([&] { EXPECT_TRUE(camera.SetStartPos(100, 100)); });
  EXPECT_EQ(fpga_value(j, 2), 100 / 2 + 26);
  EXPECT_EQ(fpga_value(j, 6), 54);
  EXPECT_EQ(sensor_value(j, 0x00A), 124);
}

TEST_F(Ktr_Ver271_Test, TheProsLongFrameTheLongExposureSetAndTheControlBits) {
  CCameraS271MC_Pro& camera = make<CCameraS271MC_Pro>(kPro);
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  const int frame = camera.iFrameTimeUs;
  const float line = static_cast<float>(camera.usHMAX) * 1000.0f / 20000.0f;
  Dbg_Capture capture;
  Journal j = heard([&] { ASSERT_TRUE(camera.SetExp(5000000, false)); });
  EXPECT_NE(capture.take().find("[SetExp]: -----Enter long exp mode\n"), std::string::npos);
  // The programmed frame is the normal frame time plus 10 ms, converted to lines, and does not
  // grow with the 5 s asked. The full request survives in lExpTimeUs.
  EXPECT_EQ(fpga_value(j, 16, 3), static_cast<int>((frame + 10000) / line) + 2);
  EXPECT_EQ(camera.lExpTimeUs.load(), 5000000);

  j = heard([&] { EXPECT_TRUE(camera.SetLongExpSensorMode(true)); });
  EXPECT_EQ(j, known_heard(Ktr::kVer271LongExpOn));
  EXPECT_EQ(j.front(), S8(0x992, 1));
  EXPECT_EQ(j.back(), S8(0x875, 1));
  j = heard([&] { EXPECT_TRUE(camera.SetLongExpSensorMode(false)); });
  EXPECT_EQ(j.front(), S8(0x8E6, 0xAA));
  EXPECT_EQ(j.back(), S8(0x992, 0));
  EXPECT_EQ(j.size(), 13u);

  // The bit setters keep the register's other bits.
  device->sensor8[0x000] = 0x38;
  camera.SetSensorReg0Bit1(true);
  EXPECT_EQ(device->sensor8[0x000], 0x3A);
  camera.SetSensorStandby(true);
  EXPECT_EQ(device->sensor8[0x000], 0x3B);
  camera.SetSensorReg0Bit1(false);
  EXPECT_EQ(device->sensor8[0x000], 0x39);
  camera.SetSensorReg0Bit2(false);
  EXPECT_EQ(device->sensor8[0x000], 0x39);

  // Hardware bin at bin 1 only stores the flag.
  j = heard([&] { EXPECT_TRUE(camera.SetHardwareBin(true)); });
  EXPECT_TRUE(j.empty());
  ASSERT_TRUE(camera.SetHardwareBin(false));
}

TEST_F(Ktr_Ver271_Test, TheTwoByTwoBinDeliversFramesOfTheOutputSize) {
  plug(kMC).frame_interval_ms = 10;
  CCameraS271MC& camera = make<CCameraS271MC>(kMC);
  ASSERT_TRUE(camera.SetHardwareBin(true));
  ASSERT_TRUE(camera.SetResolution(64, 48, 2, 0));
  ASSERT_TRUE(camera.StartCapture(false));
  std::vector<uint8_t> image(64 * 48);
  EXPECT_TRUE(camera.GetImage(image.data(), static_cast<int>(image.size()), 2000));
  camera.StopCapture();
  // The sensor has already binned the frame, so the transfer is as large as the image and not four
  // times that.
  EXPECT_EQ(device->frame_bytes, 64 * 48);
}

}  // namespace
