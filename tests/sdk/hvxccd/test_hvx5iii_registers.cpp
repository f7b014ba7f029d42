// The FPGA register writers and readers of the USB 3 camera family base, and its sensor
// window, over the simulated camera: each writer's registers in order, the fill-level reads
// in their three forms, the window's bounds with the bin and the fields it sets.

#include <array>
#include <functional>
#include <iterator>
#include <utility>

#include "Hvx_Test_Support.h"
#include "sdk/hvxccd/src/HVX5IIIBASE.h"

namespace {

using Hvx5iii = Hvx_Slot_Test<HVX5IIIBASE>;

// The 0xB9 writes since the log was cleared, as (register, value).
std::vector<std::pair<int, int>> writes(const Sim::SimHvxCamera& camera, uint8_t request = 0xB9) {
  // A request carries the register in its index field and the value in its value field, so both
  // come from the setup packet and the payload is checked separately to be a single 0. The pairs
  // keep the order of sending, which lets a test compare whole sequences.
  std::vector<std::pair<int, int>> found;
  for (const auto& r : camera.requests_of(request)) {
    EXPECT_EQ(r.data, std::vector<uint8_t>{0}) << "the one data byte is 0";
    found.emplace_back(r.setup.index, r.setup.value);
  }
  return found;
}

TEST_F(Hvx5iii, EachWriterSetsItsRegistersMostSignificantByteFirst) {
  using W = std::vector<std::pair<int, int>>;
  struct Case {
    const char* name;
    std::function<void(HVX5IIIBASE&, hvxccd_handle*)> write;
    W registers;
  };
  // The order inside a row matters. 0x01020304 puts its high half in 12 and 13 and its low half in
  // 9 and 10, and in the 45_48 row the second argument goes out first: 0xABCD to 45 and 46, then
  // 0x1234 to 47 and 48.
  const std::vector<Case> cases = {
      {"45_48", [](HVX5IIIBASE& c, hvxccd_handle* h) { c.writeFPGAReg45_48(h, 0x1234, 0xABCD); },
       {{45, 0xAB}, {46, 0xCD}, {47, 0x12}, {48, 0x34}}},
      {"12_13_9_10", [](HVX5IIIBASE& c, hvxccd_handle* h) { c.writeFPGAReg12_13_9_10(h, 0x01020304); },
       {{12, 1}, {13, 2}, {9, 3}, {10, 4}}},
      {"16_17_14_15", [](HVX5IIIBASE& c, hvxccd_handle* h) { c.writeFPGAReg16_17_14_15(h, 0xA1B2C3D4); },
       {{16, 0xA1}, {17, 0xB2}, {14, 0xC3}, {15, 0xD4}}},
      {"22_25", [](HVX5IIIBASE& c, hvxccd_handle* h) { c.writeFPGAReg22_25(h, 0x00000BB8); },
       {{22, 0}, {23, 0}, {24, 0x0B}, {25, 0xB8}}},
      {"26_29", [](HVX5IIIBASE& c, hvxccd_handle* h) { c.writeFPGAReg26_29(h, 0x11223344); },
       {{26, 0x11}, {27, 0x22}, {28, 0x33}, {29, 0x44}}},
      {"41_44", [](HVX5IIIBASE& c, hvxccd_handle* h) { c.writeFPGAReg41_44(h, 0x55667788); },
       {{41, 0x55}, {42, 0x66}, {43, 0x77}, {44, 0x88}}},
      {"31_33", [](HVX5IIIBASE& c, hvxccd_handle* h) { c.writeFPGAReg31_33(h, 0x9ABC); },
       {{31, 0}, {32, 0x9A}, {33, 0xBC}}},
      {"37_38", [](HVX5IIIBASE& c, hvxccd_handle* h) { c.writeFPGAReg37_38(h, 0x0102); }, {{37, 1}, {38, 2}}},
      {"50_51", [](HVX5IIIBASE& c, hvxccd_handle* h) { c.writeFPGAReg50_51(h, 0x0304); }, {{50, 3}, {51, 4}}},
      {"52_53", [](HVX5IIIBASE& c, hvxccd_handle* h) { c.writeFPGAReg52_53(h, 0x0506); }, {{52, 5}, {53, 6}}},
      {"56", [](HVX5IIIBASE& c, hvxccd_handle* h) { c.writeFPGAReg56(h, 0x0708); }, {{56, 7}, {57, 8}}},
      {"8 40 54 55", [](HVX5IIIBASE& c, hvxccd_handle* h) {
         // Values wider than a byte lose their upper bits: 0x1FF arrives as 0xFF and 0x240 as
         // 0x40.
         c.writeFPGAReg8(h, 0x1FF);
         c.writeFPGAReg40(h, 0x240);
         c.writeFPGAReg54(h, 0x354);
         c.writeFPGAReg55(h, 0x455);
       }, {{8, 0xFF}, {40, 0x40}, {54, 0x54}, {55, 0x55}}},
      {"gain", [](HVX5IIIBASE& c, hvxccd_handle* h) { c.WriteFPGADigitalGain(h, 0x40); },
       {{18, 0x40}, {19, 1}, {20, 1}, {21, 1}}},
      {"bits", [](HVX5IIIBASE& c, hvxccd_handle* h) {
         // 8 bits clears register 2, while 16 and 12 both set it to 1.
         c.setFPGAOutputBits(h, 8);
         c.setFPGAOutputBits(h, 16);
         c.setFPGAOutputBits(h, 12);
       }, {{2, 0}, {2, 1}, {2, 1}}},
      {"flags", [](HVX5IIIBASE& c, hvxccd_handle* h) {
         c.setFPGAReg30(h);
         c.clearFPGAReg30(h);
         c.clearFPGAReg34(h);
         c.setFPGAReg35(h);
         c.clearFPGAReg35(h);
         c.setFPGAReg36(h);
         c.clearFPGAReg36(h);
       }, {{30, 1}, {30, 0}, {34, 0}, {35, 1}, {35, 0}, {36, 1}, {36, 0}}},
      {"pulses", [](HVX5IIIBASE& c, hvxccd_handle* h) {
         // The pulses differ in polarity: register 1 goes up and back to 0, register 0 goes down
         // and back to 1, and register 63 goes down, up and down again.
         c.pulseFPGAReg1(h);
         c.pulseFPGAReg0(h);
         c.resetSensorViaReg63(h);
       }, {{1, 1}, {1, 0}, {0, 0}, {0, 1}, {63, 0}, {63, 1}, {63, 0}}},
  };
  // The cases share one camera, so the log is cleared before each. The comparison then covers that
  // writer's own requests, in order and with none left over.
  for (const Case& c : cases) {
    camera.clear_log();
    c.write(*cam, handle);
    EXPECT_EQ(writes(camera), c.registers) << c.name;
  }
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|WriteFPGADigitalGain| WriteCMOSDigitalGain   64"));
  // The pauses of the pulses and the sensor reset.
  const uint64_t before = clock.slept();
  cam->resetSensorViaReg63(handle);
  EXPECT_EQ(clock.slept() - before, 60u);
  camera.clear_log();
  // This writer uses request 0xBD instead of 0xB9, hence the second argument of writes().
  cam->writeFPGARegisterBD(handle, 7, 0x77);
  EXPECT_EQ(writes(camera, 0xBD), (std::vector<std::pair<int, int>>{{7, 0x77}}));
  EXPECT_EQ(camera.fpga_bd[7], 0x77);
}

TEST_F(Hvx5iii, TheFillLevelInItsThreeForms) {
  camera.register4 = {0x12, 0x34, 0x56, 0x78};
  // The two forms disagree on byte order: the 24-bit one takes the first three bytes with the most
  // significant first, the 32-bit one takes four bytes with the least significant first.
  EXPECT_EQ(cam->readFPGAReg4_24bit(handle), 0x123456u);
  EXPECT_EQ(cam->readFPGAReg4_32bit(handle), 0x78563412u);
  struct Case { std::array<uint8_t, 4> bytes; uint32_t units; };
  // The count is the little-endian word shifted right by 6 and cut to 21 bits. 0x40 gives 1 and
  // 0x3F gives 0; 0x07FFFFC0 gives 0x1FFFFF, the largest answer; 0x08000000 lies just above the
  // kept bits and gives 0.
  for (const Case c : {Case{{0x40, 0, 0, 0}, 1}, Case{{0, 0, 0, 0x08}, 0}, Case{{0xC0, 0xFF, 0xFF, 0x07}, 0x1FFFFF},
                       Case{{0x3F, 0, 0, 0}, 0}}) {
    camera.register4 = c.bytes;
    EXPECT_EQ(cam->readDDRNumEris(handle), c.units);
  }
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|readDDRNumEris| ddrnumber 2097151"));
  // The log still starts with the two reads at the top of the test, so entries 0 and 1 show that
  // the 24-bit form asks for 3 bytes and the 32-bit form for 4.
  const auto reads = camera.requests_of(0xBC);
  ASSERT_GE(reads.size(), 2u);
  EXPECT_EQ(reads[0].setup.index, 4);
  EXPECT_EQ(reads[0].setup.length, 3);
  EXPECT_EQ(reads[1].setup.length, 4);
  // A failed read answers 0.
  camera.faults.push_back({.request = 0xBC, .times = -1, .error = LIBUSB_ERROR_PIPE});
  // Register 4 still holds 0x3F, 0, 0, 0 from the loop, so the first two forms would answer
  // 0x3F0000 and 0x3F if the fault did not reach them.
  EXPECT_EQ(cam->readFPGAReg4_24bit(handle), 0u);
  EXPECT_EQ(cam->readFPGAReg4_32bit(handle), 0u);
  EXPECT_EQ(cam->readDDRNumEris(handle), 0u);
}

TEST_F(Hvx5iii, SensorBurstsSetConsecutiveRegistersAndBlocksAnswerTheirBytes) {
  // The first byte must be 2, the second is the start register, and the values follow: 0x10 gets
  // 0x00, 0x11 gets 0x1E, 0x12 gets 0x90 and 0x13 gets 0x01. The last two read back as 0x0190, low
  // byte first.
  const uint8_t burst[] = {2, 0x10, 0x00, 0x1E, 0x90, 0x01};
  EXPECT_EQ(cam->vendTXD_Ex(handle, 0xBA, 2, 0, burst, sizeof burst), 0);
  EXPECT_EQ(camera.sensor_at(2, 0x10), 0x00);
  EXPECT_EQ(camera.sensor_at(2, 0x11), 0x1E);
  EXPECT_EQ(camera.sensor_bytes(2, 0x12, 2), 0x0190u);
  EXPECT_EQ(camera.cmos8.at(0x13), 0x01);
  // A later single write of the same form replaces a burst's value.
  const uint8_t single = 0x30;
  EXPECT_EQ(cam->vendTXD_Ex(handle, 0xB8, 2, 0x11, &single, 1), 0);
  EXPECT_EQ(camera.sensor_at(2, 0x11), 0x30);
  // Without the leading 2 or without a value nothing lands.
  const uint8_t unmarked[] = {0, 0x20, 0x55};
  const uint8_t empty[] = {2, 0x20};
  EXPECT_NE(cam->vendTXD_Ex(handle, 0xBA, 2, 0, unmarked, sizeof unmarked), 0);
  EXPECT_NE(cam->vendTXD_Ex(handle, 0xBA, 2, 0, empty, sizeof empty), 0);
  EXPECT_EQ(camera.sensor_at(2, 0x20), 0);
  // Refused bursts are logged as well, which makes three entries for one that landed.
  const auto logged = camera.requests_of(0xBA);
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0].data, std::vector<uint8_t>(std::begin(burst), std::end(burst)));

  // A block that is set answers its 64 bytes; one that is not stalls and leaves the buffer.
  std::array<uint8_t, 64> humidity{};
  humidity[0] = 0x12;
  humidity[1] = 0x34;
  camera.sensor_blocks[1] = humidity;
  std::array<uint8_t, 64> got{};
  EXPECT_EQ(cam->vendRXD_Ex(handle, 0xD5, 0, 1, got.data(), 64), 0);
  EXPECT_EQ(got, humidity);
  got.fill(0);
  EXPECT_NE(cam->vendRXD_Ex(handle, 0xD5, 0, 7, got.data(), 64), 0);
  EXPECT_EQ(got[0], 0);
}

TEST_F(Hvx5iii, TheSensorWindowFitsWithItsBinAndSetsTheFrameFields) {
  cam->ccdimagew = 4144;
  cam->ccdimageh = 2822;
  cam->cambits = 16;
  cam->camxbin = cam->camybin = 2;
  // The window is given in binned pixels: 2000 x 1400 at bin 2 covers 4000 x 2800 sensor pixels.
  // The chip and roi sizes hold the sensor figures, while the only and last fields keep the
  // numbers as passed. At 16 bits the frame takes 4000 x 2800 x 2 bytes.
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 5, 2000, 1400), 0u);
  EXPECT_EQ(cam->chipoutputsizex, 4000u);
  EXPECT_EQ(cam->chipoutputsizey, 2800u);
  EXPECT_EQ(cam->roixsize, 4000u);
  EXPECT_EQ(cam->roiysize, 2800u);
  EXPECT_EQ(cam->onlySizeX, 2000u);
  EXPECT_EQ(cam->onlySizeY, 1400u);
  EXPECT_EQ(cam->camx, 4000u);
  EXPECT_EQ(cam->psize, 4000u * 2800u * 2u);
  EXPECT_EQ(cam->totalp, 1u);
  EXPECT_EQ(cam->lastx, 10u);
  EXPECT_EQ(cam->lastysize, 1400u);
  EXPECT_EQ(cam->lastcambits, 16u);
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|SetChipResolution|the real resolution is 2000x1400"));
  // With the bin the window leaves the sensor; a start near 2^32 does not wrap into it.
  struct Case { uint32_t x, y, w, h; };
  // Width 2073 needs 4146 columns of 4144, and y 12 with height 1400 needs 24 + 2800 = 2824 rows
  // of 2822. The last two starts would wrap in 32 bits: 0xFFFFFFF0 + 32 is 16, which would look
  // like a valid edge.
  for (const Case c : {Case{0, 0, 2073, 100}, Case{0, 12, 100, 1400}, Case{0xFFFFFFF0u, 0, 32, 1},
                       Case{0, 0xFFFFFFFFu, 1, 2}}) {
    EXPECT_EQ(cam->SetChipResolution(handle, c.x, c.y, c.w, c.h), 0xFFFFFFFFu) << c.x << "," << c.y;
    EXPECT_EQ(cam->onlySizeX, 2000u) << "nothing changed";
  }
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|SetChipResolution|x + xsize > 4144 || y + ysize > 2822"));
  cam->camxbin = cam->camybin = 1;
  // A window that ends exactly on the sensor's edge is accepted, so the bound is inclusive.
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 4144, 2822), 0u);
  EXPECT_EQ(cam->chipoutputsizex, 4144u);
}

}  // namespace
