// The FPGA setters over the simulated camera: bit setters change their bit alone, multi-byte
// values are latched least significant byte first, clamps, the DDR test.

#include <functional>

#include "Ktr_Test_Support.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// One row of the table below: a setter, the register and bit it drives, and which way round its
// argument works.
struct Bit_Case {
  const char* name;
  std::function<void(CCameraFX3&, bool)> set;
  int reg, bit;
  // True where passing true clears the bit and passing false sets it.
  bool inverted;
};

// Runs every setter on three starting bytes with both arguments, then compares the whole register,
// so a neighbouring bit that changes fails the test just as a wrong target bit does.
TEST_F(Ktr_Camera_Test, EachBitSetterChangesOnlyItsBit) {
  open_camera();
  const std::vector<Bit_Case> cases = {
      {"SetFPGAReg0Bit5", [](CCameraFX3& c, bool on) { c.SetFPGAReg0Bit5(on); }, 0, 5, false},
      {"SetFPGAReg0Bit6", [](CCameraFX3& c, bool on) { c.SetFPGAReg0Bit6(on); }, 0, 6, false},
      {"SetFPGAReg0Bit7", [](CCameraFX3& c, bool on) { c.SetFPGAReg0Bit7(on); }, 0, 7, false},
      {"StopFPGA/RunFPGA", [](CCameraFX3& c, bool on) { on ? c.StopFPGA() : c.RunFPGA(); }, 0, 4, false},
      {"SetFPGAReg10Bit1", [](CCameraFX3& c, bool on) { c.SetFPGAReg10Bit1(on); }, 10, 1, true},
      {"SetFPGAReg10Bit5", [](CCameraFX3& c, bool on) { c.SetFPGAReg10Bit5(on); }, 10, 5, false},
      {"EnableFPGADDR", [](CCameraFX3& c, bool on) { c.EnableFPGADDR(on); }, 10, 6, true},
      {"SetFPGATrigger", [](CCameraFX3& c, bool on) { EXPECT_TRUE(c.SetFPGATrigger(on)); }, 11, 0, false},
      {"SetFPGAReg11Bit4", [](CCameraFX3& c, bool on) { c.SetFPGAReg11Bit4(on); }, 11, 4, false},
      {"SetFPGAReg11Bit7", [](CCameraFX3& c, bool on) { c.SetFPGAReg11Bit7(on); }, 11, 7, false},
      {"SetFPGAReg25Bit0", [](CCameraFX3& c, bool on) { c.SetFPGAReg25Bit0(on); }, 25, 0, false},
      {"SetFPGAHeater", [](CCameraFX3& c, bool on) { c.SetFPGAHeater(on); }, 25, 6, false},
      {"SetFPGAFan", [](CCameraFX3& c, bool on) { EXPECT_TRUE(c.SetFPGAFan(on)); }, 25, 7, true},
      {"SetFPGAReg40Bit0", [](CCameraFX3& c, bool on) { c.SetFPGAReg40Bit0(on); }, 40, 0, false},
      {"SetFPGAReg40Bit1", [](CCameraFX3& c, bool on) { c.SetFPGAReg40Bit1(on); }, 40, 1, true},
      {"SetFPGAReg40Bit2", [](CCameraFX3& c, bool on) { c.SetFPGAReg40Bit2(on); }, 40, 2, true},
      {"SetFPGAReg40Bit4", [](CCameraFX3& c, bool on) { c.SetFPGAReg40Bit4(on); }, 40, 4, true},
      {"SetFPGAReg40Bit5", [](CCameraFX3& c, bool on) { c.SetFPGAReg40Bit5(on); }, 40, 5, true},
      {"SetFPGAOutPin0Enable", [](CCameraFX3& c, bool on) { c.SetFPGAOutPin0Enable(on); }, 41, 0, false},
      {"SetFPGAOutPin1Enable", [](CCameraFX3& c, bool on) { c.SetFPGAOutPin1Enable(on); }, 41, 1, false},
      {"SetFPGAOutPin0Level", [](CCameraFX3& c, bool on) { c.SetFPGAOutPin0Level(on); }, 41, 4, true},
      {"SetFPGAOutPin1Level", [](CCameraFX3& c, bool on) { c.SetFPGAOutPin1Level(on); }, 41, 5, true},
      {"SetFPGAMonoBin", [](CCameraFX3& c, bool on) { c.SetFPGAMonoBin(on); }, 39, 7, true},
  };
  for (const auto& c : cases) {
    // 0x00 exposes a bit set by mistake, 0xFF a bit cleared by mistake, and 0x5A mixes both.
    for (const uint8_t before : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x5A}}) {
      for (const bool on : {true, false}) {
        // The byte is put straight into the simulated FPGA, behind the setter's back. The expected
        // result can only come out if the setter reads the register afresh instead of relying on
        // what it wrote last.
        camera.fpga[static_cast<size_t>(c.reg)] = before;
        camera.clear_log();
        c.set(*fx3, on);
        // The inequality flips the argument for inverted bits. EnableFPGADDR(true) on 0x5A gives
        // set = false and mask 0x40, so 0x5A becomes 0x1A.
        const bool set = on != c.inverted;
        const auto mask = static_cast<uint8_t>(1u << c.bit);
        const auto expected = static_cast<uint8_t>(set ? before | mask : before & ~mask);
        EXPECT_EQ(camera.fpga[static_cast<size_t>(c.reg)], expected)
            << c.name << " " << on << " on " << int(before);
        // One read of the register, one write of it.
        ASSERT_EQ(camera.requests.size(), 2u) << c.name;
        // 0xBC reads a register and 0xBD writes one, with the register number in the setup value.
        // The read has to come first, as the byte written is built from it.
        EXPECT_EQ(camera.requests[0].setup.request, 0xBC);
        EXPECT_EQ(camera.requests[0].setup.value, c.reg);
        EXPECT_EQ(camera.requests[1].setup.request, 0xBD);
        EXPECT_EQ(camera.requests[1].setup.value, c.reg);
      }
    }
  }
}

TEST_F(Ktr_Camera_Test, ResendingTheDdrFrameSetsBitZeroOfRegister24) {
  open_camera();
  // Bits 4 and 5 are set beforehand to show that they survive: 0x30 with bit 0 added is 0x31, sent
  // in a single write.
  camera.fpga[24] = 0x30;
  fx3->ReloadDDRFrame();
  EXPECT_EQ(camera.fpga_writes(), (Pairs{{24, 0x31}}));
}

TEST_F(Ktr_Camera_Test, FieldSettersOfSeveralBits) {
  open_camera();
  // Here before and after are whole register bytes, so each row also shows which bits outside the
  // field are kept.
  struct Case {
    const char* name;
    std::function<void(CCameraFX3&)> set;
    int reg;
    uint8_t before, after;
  };
  // The LVDS field is bits 1 and 2: 0 and 4 clear both, 1 sets both, 2 clears bit 1 alone and 3
  // clears bit 2 alone. In the pixel mode the flag drives bit 4, and bit 0 is set for mode 1 but
  // cleared for 0 and 2. The bin mode is stored in the low two bits, so 3 turns 0x80 into 0x83.
  // Values outside the range, such as LVDS 5 or bin -1, leave the byte as it was.
  const std::vector<Case> cases = {
      {"LVDS 0", [](CCameraFX3& c) { c.SetFPGALVDSChannel(0); }, 0, 0xFF, 0xF9},
      {"LVDS 4", [](CCameraFX3& c) { c.SetFPGALVDSChannel(4); }, 0, 0xFF, 0xF9},
      {"LVDS 1", [](CCameraFX3& c) { c.SetFPGALVDSChannel(1); }, 0, 0x00, 0x06},
      {"LVDS 2", [](CCameraFX3& c) { c.SetFPGALVDSChannel(2); }, 0, 0xFF, 0xFD},
      {"LVDS 3", [](CCameraFX3& c) { c.SetFPGALVDSChannel(3); }, 0, 0xFF, 0xFB},
      {"LVDS 5", [](CCameraFX3& c) { c.SetFPGALVDSChannel(5); }, 0, 0x5A, 0x5A},
      {"pixel 1 16", [](CCameraFX3& c) { c.SetFPGAPixelMode(1, true); }, 10, 0x00, 0x11},
      {"pixel 0 8", [](CCameraFX3& c) { c.SetFPGAPixelMode(0, false); }, 10, 0xFF, 0xEE},
      {"pixel 2 16", [](CCameraFX3& c) { c.SetFPGAPixelMode(2, true); }, 10, 0x01, 0x10},
      {"bin 3", [](CCameraFX3& c) { c.SetFPGABinMode(3); }, 39, 0x80, 0x83},
      {"bin 2", [](CCameraFX3& c) { c.SetFPGABinMode(2); }, 39, 0xFF, 0xFE},
      {"bin 0", [](CCameraFX3& c) { c.SetFPGABinMode(0); }, 39, 0xFF, 0xFC},
      {"bin 4", [](CCameraFX3& c) { c.SetFPGABinMode(4); }, 39, 0x5A, 0x5A},
      {"bin -1", [](CCameraFX3& c) { c.SetFPGABinMode(-1); }, 39, 0x5A, 0x5A},
  };
  for (const auto& c : cases) {
    camera.fpga[static_cast<size_t>(c.reg)] = c.before;
    camera.clear_log();
    c.set(*fx3);
    EXPECT_EQ(camera.fpga[static_cast<size_t>(c.reg)], c.after) << c.name;
    EXPECT_EQ(camera.fpga_writes().size(), 1u) << c.name;  // written back, changed or not
  }
  // The text is compared whole, so the capture starts only after the table has run. It must hold
  // one line for each of the two out-of-range calls, in call order.
  Dbg_Capture log;
  fx3->SetFPGALVDSChannel(7);
  fx3->SetFPGABinMode(9);
  EXPECT_EQ(log.take(),
            "[SetFPGALVDSChannel]: How did you get here?\n[SetFPGABinMode]: How did you get here?\n");
}

TEST_F(Ktr_Camera_Test, ResetPulsesBitZeroFromTheCopyWithoutReading) {
  open_camera();
  // Bit 0 is set here so that the reset is visible in the byte written, 0x30 instead of 0x31. Bit
  // 5 is already set, so the setter below changes nothing and serves only to fill the copy.
  camera.fpga[0] = 0x31;
  fx3->SetFPGAReg0Bit5(true);  // the copy now holds 0x31
  // The setter above read the register; left in the log, that request would break the check that
  // the reset makes no 0xBC request.
  camera.clear_log();
  EXPECT_TRUE(fx3->ResetFPGA());
  // The second call writes 0x30 again, without a read in between.
  EXPECT_TRUE(fx3->ResetFPGA());
  EXPECT_EQ(camera.fpga_writes(), (Pairs{{0, 0x30}, {0, 0x30}}));
  EXPECT_TRUE(camera.requests_of(0xBC).empty());
}

TEST_F(Ktr_Camera_Test, AFailedReadKeepsTheLastValueSeenInTheCopy) {
  open_camera();
  camera.fpga[25] = 0x81;
  fx3->SetFPGAHeater(true);  // copy 0xC1
  camera.fpga[25] = 0x00;    // the FPGA changed, and the next read fails
  // Fails the read of register 25 only; the write that follows still goes through.
  camera.faults.push_back({.request = 0xBC, .value = 25});
  fx3->SetFPGAReg25Bit0(false);
  // 0xC1 from the copy with bit 0 cleared is 0xC0. Starting from the register's present 0x00 would
  // have written 0x00 and lost bits 6 and 7.
  EXPECT_EQ(camera.fpga[25], 0xC0);
}

// The expected bytes go to consecutive registers from first upwards, lowest byte first: HStart
// 0x1234 puts 0x34 in register 2 and 0x12 in register 3.
struct Latch_Case {
  const char* name;
  std::function<bool(CCameraFX3&)> set;
  int first;
  std::vector<int> bytes;
};

// Compares the full list of writes, so an extra, missing or reordered one fails. Limits show in
// the bytes: VMAX 20000000 becomes 0xFFFFFF, an exposure of 10 is raised to 32, and exposures,
// delays and durations above 2000000000 are stored as that value, 0x77359400. Width has no such
// limit and keeps its low 16 bits, 0x10F00 giving 0x0F00.
TEST_F(Ktr_Camera_Test, MultiByteValuesAreLatchedLeastSignificantByteFirstWithTheirClamps) {
  open_camera();
  // The bandwidth rows follow 256 * (100 / percent - 1), held between 1 and 0xFFFE: 40 gives 256 *
  // 1.5 = 384 = 0x0180, and 1 gives 256 * 99 = 0x6300. At 100 the formula yields 0, which is
  // raised to 1, and 150 ends there too. Zero, negative and tiny percentages end at 0xFFFE.
  const std::vector<Latch_Case> cases = {
      {"HStart", [](CCameraFX3& c) { return c.SetFPGAHStart(0x1234); }, 2, {0x34, 0x12}},
      {"Width", [](CCameraFX3& c) { return c.SetFPGAWidth(0x10F00); }, 4, {0x00, 0x0F}},
      {"VStart", [](CCameraFX3& c) { return c.SetFPGAVStart(7); }, 6, {7, 0}},
      {"Height", [](CCameraFX3& c) { return c.SetFPGAHeight(2822); }, 8, {0x06, 0x0B}},
      {"HMAX", [](CCameraFX3& c) { return c.SetFPGAHMAX(0x0455); }, 19, {0x55, 0x04}},
      {"VMAX", [](CCameraFX3& c) { return c.SetFPGAVMAX(0x123456); }, 16, {0x56, 0x34, 0x12}},
      {"VMAX 20000000", [](CCameraFX3& c) { return c.SetFPGAVMAX(20000000); }, 16, {0xFF, 0xFF, 0xFF}},
      {"WB", [](CCameraFX3& c) { return c.SetFPGAWBGain(0x180, 2, 3, 0x84); }, 12, {0x80, 2, 3, 0x84}},
      {"bandwidth 100", [](CCameraFX3& c) { return c.SetFPGABandwidth(100); }, 36, {1, 0}},
      {"bandwidth 50", [](CCameraFX3& c) { return c.SetFPGABandwidth(50); }, 36, {0x00, 0x01}},
      {"bandwidth 40", [](CCameraFX3& c) { return c.SetFPGABandwidth(40); }, 36, {0x80, 0x01}},
      {"bandwidth 1", [](CCameraFX3& c) { return c.SetFPGABandwidth(1); }, 36, {0x00, 0x63}},
      {"bandwidth 0", [](CCameraFX3& c) { return c.SetFPGABandwidth(0); }, 36, {0xFE, 0xFF}},
      {"bandwidth -20", [](CCameraFX3& c) { return c.SetFPGABandwidth(-20); }, 36, {0xFE, 0xFF}},
      {"bandwidth 0.001", [](CCameraFX3& c) { return c.SetFPGABandwidth(0.001f); }, 36, {0xFE, 0xFF}},
      {"bandwidth 150", [](CCameraFX3& c) { return c.SetFPGABandwidth(150); }, 36, {1, 0}},
      {"exposure 10", [](CCameraFX3& c) { return c.SetFPGAExpTime(10); }, 44, {32, 0, 0, 0}},
      {"exposure 1000", [](CCameraFX3& c) { return c.SetFPGAExpTime(1000); }, 44, {0xE8, 0x03, 0, 0}},
      {"exposure 3e9", [](CCameraFX3& c) { return c.SetFPGAExpTime(3000000000u); }, 44,
       {0x00, 0x94, 0x35, 0x77}},
      {"pin 0 delay", [](CCameraFX3& c) { return c.SetFPGAOutPin0Delay(3000000000u); }, 48,
       {0x00, 0x94, 0x35, 0x77}},
      {"pin 0 duration", [](CCameraFX3& c) { return c.SetFPGAOutPin0Duration(5); }, 52, {5, 0, 0, 0}},
      {"pin 1 delay", [](CCameraFX3& c) { return c.SetFPGAOutPin1Delay(0x01020304); }, 56, {4, 3, 2, 1}},
      {"pin 1 duration", [](CCameraFX3& c) { return c.SetFPGAOutPin1Duration(4000000000u); }, 60,
       {0x00, 0x94, 0x35, 0x77}},
      {"frame size -1", [](CCameraFX3& c) { return c.SetFPGAFrameSize(-1); }, 64, {254, 255, 255, 255}},
      {"frame size", [](CCameraFX3& c) { return c.SetFPGAFrameSize(0x002CA3C0); }, 64,
       {0xC0, 0xA3, 0x2C, 0x00}},
  };
  for (const auto& c : cases) {
    camera.clear_log();
    EXPECT_TRUE(c.set(*fx3)) << c.name;
    // Register 1 is set to 1 before the value's bytes and back to 0 after them, so HStart makes
    // four writes: 1, 2, 3 and 1 again.
    Pairs expected{{1, 1}};
    for (size_t i = 0; i < c.bytes.size(); ++i)
      expected.emplace_back(c.first + static_cast<int>(i), c.bytes[i]);
    expected.emplace_back(1, 0);
    EXPECT_EQ(camera.fpga_writes(), expected) << c.name;
  }
}

TEST_F(Ktr_Camera_Test, TheLatchIsReleasedAlsoWhenAValueWriteFails) {
  open_camera();
  // Register 45 takes the second of the four exposure bytes, so the failure falls in the middle of
  // the sequence.
  camera.faults.push_back({.request = 0xBD, .value = 45});
  EXPECT_TRUE(fx3->SetFPGAExpTime(1000));  // the result is the highest byte's write
  std::vector<int> sequence;
  for (const auto& r : camera.requests_of(0xBD)) sequence.push_back(r.setup.value);
  // The failed write is logged as well, and the bytes after it are still sent.
  EXPECT_EQ(sequence, (std::vector<int>{1, 44, 45, 46, 47, 1}));
  EXPECT_EQ(camera.fpga[1], 0);

  camera.clear_log();
  // Register 18 takes the highest of the three VMAX bytes, the write whose result is returned, so
  // this time the setter reports failure.
  camera.faults.push_back({.request = 0xBD, .value = 18});
  EXPECT_FALSE(fx3->SetFPGAVMAX(100));
  EXPECT_EQ(camera.fpga_writes().back(), std::make_pair(1, 0));
  // Register 1, then 16, 17 and 18, then register 1 again: the failed write is not repeated.
  EXPECT_EQ(camera.requests_of(0xBD).size(), 5u);
}

TEST_F(Ktr_Camera_Test, WholeRegisterWritesAndTheCoolerClamp) {
  open_camera();
  struct Case {
    int code, written;
  };
  // Codes below 1 become 15, not the nearest permitted code 1; codes above 255 become 255.
  for (const Case c : {Case{0, 15}, Case{-3, 15}, Case{1, 1}, Case{128, 128}, Case{255, 255},
                       Case{256, 255}, Case{300, 255}}) {
    camera.clear_log();
    EXPECT_TRUE(fx3->SetFPGACoolerDAC(c.code));
    // A single-byte value goes out as one write, without register 1 around it.
    EXPECT_EQ(camera.fpga_writes(), (Pairs{{38, c.written}})) << c.code;
  }
  camera.clear_log();
  EXPECT_TRUE(fx3->WriteFPGAReg34(0x9C));
  EXPECT_TRUE(fx3->SetFPGAHeaterLevel(0x40));
  EXPECT_EQ(camera.fpga_writes(), (Pairs{{34, 0x9C}, {42, 0x40}}));
}

TEST_F(Ktr_Camera_Test, DdrTestTriesFiveTimesBeforeGivingUp) {
  open_camera();
  Virtual_Clock clock;
  // Makes the waits run on the virtual clock, which lets the test measure them exactly. Being
  // declared after the clock, the override is destroyed before it.
  Ktr::Tick_Source_Override source(clock);
  // The memory is ready at the first look, so nothing is written.
  camera.ddr_ready_after = 0;
  EXPECT_TRUE(fx3->FPGADDRTest());
  EXPECT_TRUE(camera.fpga_writes().empty());

  camera.clear_log();
  // Two attempts find it not ready and each writes 0x80 to register 24; the third look succeeds
  // without another write.
  camera.ddr_ready_after = 2;
  EXPECT_TRUE(fx3->FPGADDRTest());
  EXPECT_EQ(camera.fpga_writes(), (Pairs{{24, 0x80}, {24, 0x80}}));

  camera.clear_log();
  // With -1 the memory does not become ready in any of the five attempts.
  camera.ddr_ready_after = -1;
  const uint64_t before = clock.now();
  Dbg_Capture log;
  EXPECT_FALSE(fx3->FPGADDRTest());
  EXPECT_EQ(log.take(), "[FPGADDRTest]: DDR ERROR!\n");
  // The parentheses matter: this builds five copies of the same pair.
  EXPECT_EQ(camera.fpga_writes(), Pairs(5, {24, 0x80}));
  EXPECT_EQ(camera.requests_of(0xBC).size(), 5u);
  // Five waits of 20 ms make 100, so the last failed attempt is followed by a wait too.
  EXPECT_EQ(clock.now() - before, 100u);  // 20 ms after each attempt
}

}  // namespace
