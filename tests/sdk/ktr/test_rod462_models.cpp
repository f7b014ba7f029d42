// The ROD462OV and VER290 model classes as the simulated camera hears them: the start-up lists
// and steps, the clock table with its readout bits and shortest lines, the gain switch, the
// line length and frame time of both schemes, the DDR scheme's exposure timer and throttle,
// the frame length and shutter, the window start with and without standby, the Mini's FPGA
// bit, the refusal of an exposure during a trigger capture, frames through GetImage and one
// frame per trigger.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/models/CCameraS290.h"
#include "sdk/ktr/models/CCameraS462.h"

namespace {

using Sim::SimKtrCamera;
using Kind = Journal_Entry::Kind;

// Drives the camera objects through their setters and compares the register traffic this causes
// with expected journals. A test makes a camera, brings it into a state with calls such as
// SetHighSpeedMode, SetGain and SetResolution, runs the call in question inside heard, and picks
// values out of the returned journal by register. The camera's own fields and the registers left
// in device are checked beside it. The order of the setters matters: line length, frame time and
// shutter follow from the clock, window and bandwidth chosen before, so the expected numbers hold
// only for that sequence.
constexpr uint16_t kRod = 0x462B, kRodPro = 0x462F, kVer = 0x290A, kVerPro = 0x291B, kVerMono = 0x290B, kMini = 0x290F,
                   kVerMonoCool = 0x290D;

class Ktr_Rod462_Test : public Ktr_Model_Family_Test {};

// The field sits in a template instantiated on two bases, plain and cooled, which share no type
// that exposes it. The pointer cast probes for the plain base and gives null on a mismatch; the
// reference cast then takes the cooled one and throws std::bad_cast if the camera is neither.
int readout_min_line(CCameraBase& camera) {
  if (auto* f = dynamic_cast<CCameraModelFrame<CCameraBase>*>(&camera)) return f->iMinHMAX;
  return dynamic_cast<CCameraModelFrame<CCameraCool>&>(camera).iMinHMAX;
}

// The sensor steps of InitCamera up to the FPGA reset: the model's list, then the clock
// setting, output width, ADC mode and the two fixed writes.
Journal sensor_start(const Journal& list, int reg_305f) {
  Journal j = list;
  // These eight writes must follow the list without a gap, since the caller looks for the whole as
  // one run. Only 0x305F differs between the sensors: 1 for the ROD462OV classes, 0 for the VER290
  // ones.
  j.insert(j.end(), {S8(0x305C, 0x20), S8(0x305D, 0x00), S8(0x305E, 0x20), S8(0x305F, reg_305f), S8(0x3046, 0xF1),
                     S8(0x3005, 0x01), S8(0x303A, 0x08), S8(0x3007, 0x40)});
  return j;
}

TEST_F(Ktr_Rod462_Test, TheStartUpListsTheirOrderAndTheStepsAfter) {
  // ROD462OV: 0x3003, 20 ms, 70 writes by register, standby.
  const auto& rod = Ktr::kRod462StartupList;
  EXPECT_TRUE(Ktr::Is_Complete(rod));
  EXPECT_EQ(as_heard(std::span(rod).first(2)), (Journal{S8(0x3003, 1), Nap(20)}));
  // Compares neighbours from entry 2 to the last but one, strictly, so a register written twice
  // would fail too. The final entry is left out because it writes 0x3000 again, the lowest
  // register of the sorted part, and would break the order.
  for (size_t i = 3; i + 1 < rod.size(); ++i) EXPECT_LT(rod[i - 1].usRegister, rod[i].usRegister) << i;
  EXPECT_EQ(rod[2].usRegister, 0x3000);
  EXPECT_EQ(as_heard(std::span(rod).last(1)), (Journal{S8(0x3000, 1)}));
  // Every shared write is among them.
  for (const Ktr::Register_Entry& e : Ktr::kRod462SharedWrites)
    EXPECT_NE(std::find_if(
                  rod.begin(), rod.end(),
                  [&](const Ktr::Register_Entry& r) { return r.usRegister == e.usRegister && r.usValue == e.usValue; }),
              rod.end())
        << std::hex << e.usRegister;
  // VER290: 0x3003, 20 ms, the shared writes with 0x315E and 0x3164 after 0x305E.
  const auto& ver = Ktr::kVer290StartupList;
  EXPECT_TRUE(Ktr::Is_Complete(ver));
  const Journal v = as_heard(ver);
  // The first eleven entries are compared exactly, pause included, because this is where the two
  // extra writes are slotted in. The checks after it pin the next entry and the last one, so an
  // insertion at the wrong place shows up.
  EXPECT_EQ(Journal(v.begin(), v.begin() + 11),
            (Journal{S8(0x3003, 1), Nap(20), S8(0x300E, 0), S8(0x300F, 0), S8(0x3010, 0x21), S8(0x3012, 0x64),
                     S8(0x3016, 0x09), S8(0x305C, 0x18), S8(0x305E, 0x20), S8(0x315E, 0x1A), S8(0x3164, 0x1A)}));
  EXPECT_EQ(v[11], S8(0x3070, 0x02));
  EXPECT_EQ(v.back(), S8(0x33B3, 0x04));
  // Unlike the ROD462OV list, this one must not contain the standby write at all.
  EXPECT_EQ(std::count(v.begin(), v.end(), S8(0x3000, 1)), 0);

  // The expected run is built from the lists just checked, so a wrong list fails above and a wrong
  // order of steps fails below.
  struct Case {
    uint16_t product;
    Journal start;
    bool ddr_test;
  };
  for (const Case& c :
       {Case{kRod, sensor_start(as_heard(rod), 1), false}, Case{kRodPro, sensor_start(as_heard(rod), 1), true},
        Case{kVer, sensor_start(v, 0), false}, Case{kVerMonoCool, sensor_start(v, 0), false}}) {
    SCOPED_TRACE(c.product);
    // The class is a template argument and cannot be picked at run time, hence the chain. The
    // casts to the base give the branches a common type; two different camera classes would not
    // convert to each other.
    CCameraBase& camera = c.product == kRod ? static_cast<CCameraBase&>(make<CCameraS462MC>(c.product, true, false))
                          : c.product == kRodPro ? make<CCameraS462MC_Pro>(c.product, true, false)
                          : c.product == kVer ? static_cast<CCameraBase&>(make<CCameraS290MC>(c.product, true, false))
                                              : make<CCameraS290MM_C>(c.product, true, false);
    const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
    const size_t at = find_run(j, c.start);
    // This has to stop the test: the index is used for the fixed offsets below, and npos would
    // send them outside the journal.
    ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
    const size_t next = at + c.start.size();
    EXPECT_EQ(j[next].kind, Kind::fpga);  // the FPGA reset
    EXPECT_EQ(j[next + 1], Nap(20));
    EXPECT_EQ(j[next + 2], Cmd(0xAF));
    EXPECT_EQ(j[next + 3], S8(0x3002, 1));
    EXPECT_EQ(j[next + 4], S8(0x304B, 0));
    // Searched for from the reset onwards rather than at a fixed offset, so other steps may come
    // between.
    EXPECT_NE(find_run(j, {F(26, 4)}, next), std::string::npos);
    // The DDR buffer is switched on by the Pro only; a cooled base starts its cooler.
    EXPECT_EQ(camera.bDDRBuffer, c.ddr_test);
    EXPECT_EQ(camera.iBandwidthPerc, 100);
    // The sensor is not put into standby at the end: the bandwidth is the last step.
    EXPECT_NE(j.back(), S8(0x3000, 1));
    // The line length the FPGA was given must be the one the camera remembers, whatever its value
    // for this model.
    EXPECT_EQ(fpga_value(j, 19), camera.usHMAX);
  }
}

TEST_F(Ktr_Rod462_Test, TheClockTableKeepsTheConversionGainBit) {
  // In reg_3009 two things are combined: 0x10 is set when the gain is above the switch point (80
  // for the ROD462OV, 60 for the VER290), and the low bit goes with the readout rate. So gain 80
  // in 16-bit high speed gives 0x01, while gain 81 in 2 x 2 gives 0x10. A clock change that wrote
  // only its own bit would lose the first.
  struct Case {
    const char* name;
    uint16_t product;
    int gain;
    bool high_speed, wide, two_by_two;
    int clock, reg_3009, min_line;
  };
  const Case cases[] = {
      {"ROD462OV normal", kRod, 200, false, false, false, 18562, 0x11, 261},
      {"ROD462OV high speed 8-bit", kRod, 0, true, false, false, 37124, 0x00, 245},
      {"ROD462OV high speed 16-bit", kRod, 80, true, true, false, 18562, 0x01, 261},
      {"ROD462OV 2 x 2", kRod, 81, false, false, true, 9281, 0x10, 145},
      {"ROD462OV Pro", kRodPro, 200, false, false, false, 20000, 0x11, 218},
      {"ROD462OV Pro high speed", kRodPro, 0, true, false, false, 20000, 0x00, 105},
      {"VER290 normal", kVer, 100, false, false, false, 18562, 0x11, 203},
      {"VER290 high speed", kVer, 0, true, false, false, 37124, 0x00, 196},
      {"VER290 high speed, gain 60", kVer, 60, true, false, false, 37124, 0x00, 196},
      {"VER290 2 x 2", kVer, 61, false, false, true, 9281, 0x10, 145},
      {"VER290 Pro", kVerPro, 100, false, false, false, 20000, 0x11, 218},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A pointer, because a reference could not be bound in one of several switch branches.
    CCameraBase* made = nullptr;
    switch (c.product) {
      case kRod:
        made = &make<CCameraS462MC>(c.product);
        break;
      case kRodPro:
        made = &make<CCameraS462MC_Pro>(c.product);
        break;
      case kVer:
        made = &make<CCameraS290MC>(c.product);
        break;
      default:
        made = &make<CCameraS290MC_Pro>(c.product);
        break;
    }
    auto& camera = *made;
    camera.bHardwareBin = c.two_by_two;  // as a loaded setting leaves it
    // Speed and gain are set before the recorded call: SetResolution then has to choose the clock
    // from the mode and keep the gain bit already in force.
    ASSERT_TRUE(camera.SetHighSpeedMode(c.high_speed));
    ASSERT_TRUE(camera.SetGain(c.gain, false));
    const Journal j = heard([&] {
      // Type 4 is the 16-bit output. The 2 x 2 case asks for 968 x 548, which covers the same 1936
      // x 1096 sensor pixels as the others.
      ASSERT_TRUE(c.two_by_two ? camera.SetResolution(968, 548, 2, 0)
                               : camera.SetResolution(1936, 1096, 1, c.wide ? 4 : 0));
    });
    EXPECT_EQ(camera.iFclk, c.clock);
    EXPECT_EQ(readout_min_line(camera), c.min_line);
    // The last write of 0x3009 is the clock's (SetGain rewrites it with the same bits).
    EXPECT_EQ(device->sensor8[0x3009], c.reg_3009);
    EXPECT_EQ(sensor_value(j, 0x3006, 1), c.two_by_two ? 0x22 : 0);
    // High speed alone is not enough for 0xF0: with 16-bit output or the 2 x 2 readout the
    // register stays at 0xF1, as in normal speed.
    EXPECT_EQ(sensor_value(j, 0x3046, 1), c.high_speed && !c.wide && !c.two_by_two ? 0xF0 : 0xF1);
  }
  // The clock is refused on a closed camera.
  CCameraS462MC& closed = make<CCameraS462MC>(kRod, false, false);
  EXPECT_FALSE(closed.SetCMOSClk(18562));
  // The refused call must leave the field as it was, not store the 18562 asked for.
  EXPECT_EQ(closed.iFclk, 9281);
}

TEST_F(Ktr_Rod462_Test, TheGainSwitchAndItsCodes) {
  // Gains are limited to 0 to 600 first. Up to the switch point the code is the gain divided by 3,
  // rounded down: 80 gives 26. Above it the switch point is subtracted before dividing: 81 gives 1
  // / 3 = 0, and 600 gives 520 / 3 = 173, or 540 / 3 = 180 on the VER290.
  struct Case {
    uint16_t product;
    int gain, stored, code;
    bool high;
  };
  const Case cases[] = {
      {kRod, 80, 80, 26, false}, {kRod, 81, 81, 0, true}, {kRod, 700, 600, 173, true}, {kRod, -5, 0, 0, false},
      {kVer, 60, 60, 20, false}, {kVer, 61, 61, 0, true}, {kVer, 700, 600, 180, true}, {kVerMono, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.product << " gain " << c.gain);
    CCameraBase& camera = c.product == kRod   ? static_cast<CCameraBase&>(make<CCameraS462MC>(c.product))
                          : c.product == kVer ? static_cast<CCameraBase&>(make<CCameraS290MC>(c.product))
                                              : make<CCameraS290MM>(c.product);
    // Starting with both bits set shows that the register is changed, not overwritten: a low gain
    // must clear 0x10 and still keep the readout bit, giving 0x01.
    device->sensor8[0x3009] = 0x11;  // high conversion gain, readout rate 1
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetGain(c.gain, false)); });
    EXPECT_EQ(camera.iGain, c.stored);
    // The whole sensor traffic is compared, so both gain registers must lie between the 0x3001
    // writes of 1 and 0, and nothing else may be written.
    EXPECT_EQ(only(j, Kind::sensor8),
              (Journal{S8(0x3001, 1), S8(0x3009, c.high ? 0x11 : 0x01), S8(0x3014, c.code), S8(0x3001, 0)}));
  }
}

TEST_F(Ktr_Rod462_Test, LineLengthAndFrameTimeOfBothSchemes) {
  // Without DDR the shortest line is stretched by the bandwidth: 261 * 100 / 80 = 326. The Pro
  // keeps its shortest line, 218. The frame time is 1113 lines: 326 / 18.562 MHz is 17.56 us,
  // times 1113 gives 19547. The Pro's transfer time depends on the bandwidth instead: 1936 * 1096
  // bytes at 80 % of 360.715 bytes per us take 7352 us, the same in both speeds.
  struct Case {
    const char* name;
    uint16_t product;
    bool high_speed;
    int line_length, frame_us, transfer_us;
  };
  const Case cases[] = {
      {"ROD462OV", kRod, false, 326, 19547, 0},
      {"ROD462OV high speed", kRod, true, 306, 9174, 0},
      {"VER290", kVer, false, 253, 15170, 0},
      {"VER290 high speed", kVer, true, 245, 7345, 0},
      {"ROD462OV Pro", kRodPro, false, 218, 12131, 7352},
      {"ROD462OV Pro high speed", kRodPro, true, 105, 5843, 7352},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCameraBase& camera = c.product == kRod   ? static_cast<CCameraBase&>(make<CCameraS462MC>(c.product))
                          : c.product == kVer ? static_cast<CCameraBase&>(make<CCameraS290MC>(c.product))
                                              : make<CCameraS462MC_Pro>(c.product);
    ASSERT_TRUE(camera.SetHighSpeedMode(c.high_speed));
    ASSERT_TRUE(camera.SetResolution(1936, 1096, 1, 0));
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetFPSPerc(80, false)); });
    EXPECT_EQ(camera.iBandwidthPerc, 80);
    EXPECT_EQ(camera.usHMAX, c.line_length);
    EXPECT_EQ(fpga_value(j, 19), c.line_length);
    EXPECT_EQ(camera.iFrameTimeUs, c.frame_us);
    EXPECT_EQ(camera.iXferTimeUs, c.transfer_us);
    if (c.product == kRodPro) {
      // The FPGA throttles its output to 72.143 %.
      EXPECT_EQ(fpga_value(j, 36), static_cast<int>(25600.0f / (80.0f * 360715.0f / 400000.0f) - 256.0f));
    } else {
      // The lookup gives -1 when the journal holds no write of that register, so the throttle must
      // not be touched here.
      EXPECT_EQ(fpga_value(j, 36), -1);
    }
  }
  CCameraS462MC& camera = make<CCameraS462MC>(kRod);
  // Requests are limited to 40 to 100, and in automatic mode the asked value gives way to 100.
  for (const auto& [asked, automatic, stored] :
       {std::tuple{20, false, 40}, std::tuple{150, false, 100}, std::tuple{50, true, 100}}) {
    ASSERT_TRUE(camera.SetFPSPerc(asked, automatic));
    EXPECT_EQ(camera.iBandwidthPerc, stored);
  }
}

TEST_F(Ktr_Rod462_Test, FrameLengthShutterAndTheDdrExposureTimer) {
  CCameraS462MC& camera = make<CCameraS462MC>(kRod);
  ASSERT_TRUE(camera.SetResolution(1936, 1096, 1, 0));
  ASSERT_TRUE(camera.SetFPSPerc(80, false));
  // The duration of one line in microseconds, 17.56, with the line length 326 that 80 % bandwidth
  // gives and the clock in kHz.
  const float t = 326 * 1000.0f / 18562;
  struct Case {
    int64_t asked, stored, vmax, shs;
  };
  // Up to the frame time the frame stays at 1114 lines and the shutter moves: 10000 us are 569
  // lines, so it is 1113 - 569 = 544. Beyond that the shutter stays at 1 and the frame grows:
  // 50000 us are 2846 lines, so 2847. An exposure of 10 is raised to 32, the shortest allowed.
  for (const Case& c : {Case{10, 32, 1114, 1113 - static_cast<int>(32 / t)},
                        Case{10000, 10000, 1114, 1113 - static_cast<int>(10000 / t)}, Case{19547, 19547, 1114, 1},
                        Case{50000, 50000, static_cast<int>(50000 / t) + 1, 1},
                        Case{999999, 999999, static_cast<int>(999999 / t) + 1, 1}}) {
    SCOPED_TRACE(c.asked);
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(c.asked, false)); });
    EXPECT_EQ(camera.lExpTimeUs.load(), c.stored);
    EXPECT_FALSE(camera.bLongExpMode);
    EXPECT_EQ(fpga_value(j, 16, 3), c.vmax);
    EXPECT_EQ(sensor_value(j, 0x3020, 3), c.shs);
    EXPECT_EQ(camera.iExpReg, c.vmax - c.shs - 2);
    EXPECT_TRUE(sensor_writes_held(j));
    EXPECT_EQ(fpga_value(j, 44, 4), -1) << "no FPGA exposure timer";
  }
  std::string log;
  {
    Dbg_Capture capture;
    const Journal j = heard([&] { EXPECT_TRUE(camera.SetExp(3000000000LL, false)); });
    log = capture.take();
    // Two limits act here: the exposure is cut to 2000 s, and the more than 100 million lines this
    // still needs are cut to what the three-byte register holds.
    EXPECT_EQ(fpga_value(j, 16, 3), 0xFFFFFF);
    EXPECT_EQ(sensor_value(j, 0x3020, 3), 1);
  }
  EXPECT_EQ(camera.lExpTimeUs.load(), 2000000000);
  EXPECT_TRUE(camera.bLongExpMode);
  EXPECT_NE(log.find("-----Enter long exp mode\n"), std::string::npos) << log;
  EXPECT_EQ(device->fpga[0] & 0xC0, 0xC0);
  {
    Dbg_Capture capture;
    // A short exposure on the same camera is what makes it leave the mode, so this must follow the
    // long one.
    ASSERT_TRUE(camera.SetExp(10000, false));
    log = capture.take();
  }
  EXPECT_NE(log.find("-----Exit long exp mode\n"), std::string::npos) << log;
  EXPECT_NE(log.find("set clk 18562 M!\n"), std::string::npos) << "the clock is set again on leaving";
  EXPECT_EQ(device->fpga[0] & 0xC0, 0);

  // The Pro: the FPGA times the exposure, and in long-exposure mode the sensor frame is the
  // frame time.
  CCameraS462MC_Pro& pro = make<CCameraS462MC_Pro>(kRodPro);
  ASSERT_TRUE(pro.SetResolution(1936, 1096, 1, 0));
  ASSERT_EQ(pro.iFrameTimeUs, 12131);
  Journal j = heard([&] { EXPECT_TRUE(pro.SetExp(5000, false)); });
  EXPECT_EQ(fpga_value(j, 44, 4), 5000 + 109);
  EXPECT_EQ(fpga_value(j, 16, 3), 1114);
  j = heard([&] { EXPECT_TRUE(pro.SetExp(2000000, false)); });
  EXPECT_EQ(fpga_value(j, 44, 4), 2000000 + 109);
  EXPECT_EQ(fpga_value(j, 16, 3), 1114);
  // Two seconds do not lengthen the Pro's sensor frame. The shutter is worked out from the frame
  // time: 12131 / 10.9 is 1112 lines, so 1114 - 2 - 1112 + 1 = 1.
  EXPECT_EQ(sensor_value(j, 0x3020, 3), 1114 - 2 - static_cast<int>(12131 / 10.9f) + 1);
}

TEST_F(Ktr_Rod462_Test, TheWindowStartWithAndWithoutStandby) {
  CCameraS462MC& rod = make<CCameraS462MC>(kRod);
  ASSERT_TRUE(rod.SetResolution(640, 480, 1, 0));
  Journal j = heard([&] { EXPECT_TRUE(rod.SetStartPos(103, 51)); });
  EXPECT_EQ(rod.iStartX, 100);
  EXPECT_EQ(rod.iStartY, 50);
  // The full journal shows the order: standby, then the register hold, then the position low byte
  // first, and both released in reverse. The written values are the rounded ones, 100 and 50.
  EXPECT_EQ(j, (Journal{S8(0x3000, 1), S8(0x3001, 1), S8(0x3040, 100), S8(0x3041, 0), S8(0x303C, 50), S8(0x303D, 0),
                        S8(0x3001, 0), S8(0x3000, 0)}));
  j = heard([&] { EXPECT_TRUE(rod.SetStartPos(-5, 5000)); });
  EXPECT_EQ(rod.iStartX, 0);
  // A start beyond the sensor is moved back until the window just fits, here to 616; a negative
  // one becomes 0.
  EXPECT_EQ(rod.iStartY, 1096 - 480);

  CCameraS290MM& ver = make<CCameraS290MM>(kVerMono);
  ASSERT_TRUE(ver.SetResolution(640, 480, 1, 0));
  j = heard([&] { EXPECT_TRUE(ver.SetStartPos(103, 51)); });
  EXPECT_EQ(j, (Journal{S8(0x3001, 1), S8(0x3040, 100), S8(0x3041, 0), S8(0x303C, 50), S8(0x303D, 0), S8(0x3001, 0)}));
  // Nor does a new window write the standby register.
  j = heard([&] { EXPECT_TRUE(ver.SetResolution(968, 548, 2, 0)); });
  EXPECT_EQ(sensor_value(j, 0x3000, 1), -1);
  EXPECT_EQ(ver.iStartX, 0);
  EXPECT_EQ(ver.iStartY, 0);
  // The sensor window is given in unbinned pixels, twice the 968 x 548 asked for.
  EXPECT_EQ(sensor_value(j, 0x3042), 1936);
  EXPECT_EQ(sensor_value(j, 0x303E), 1096);
  EXPECT_EQ(fpga_value(j, 4), 1936);  // binned in software
  EXPECT_EQ(fpga_value(j, 6), 9);
  // The mono white balance changes nothing.
  j = heard([&] { EXPECT_TRUE(ver.SetWB(70, 30, false)); });
  EXPECT_TRUE(j.empty());
  EXPECT_EQ(ver.iWB_R, 0);
  // The offset goes high byte first, unclamped.
  j = heard([&] { EXPECT_TRUE(ver.SetOffset(0x1F3)); });
  EXPECT_EQ(j, (Journal{S8(0x300B, 0x01), S8(0x300A, 0xF3)}));
  EXPECT_EQ(ver.iOffset, 0x1F3);
}

TEST_F(Ktr_Rod462_Test, TheMiniSetsFpgaBitSixInEveryExposure) {
  CCameraS290MM_Mini& mini = make<CCameraS290MM_Mini>(kMini);
  // Cleared by hand, so that only SetExp can have set it when it is checked.
  device->fpga[0] &= ~0x40;
  ASSERT_TRUE(mini.SetExp(500, false));
  EXPECT_EQ(device->fpga[0] & 0x40, 0x40);
  EXPECT_FALSE(mini.bLongExpMode);
  ASSERT_TRUE(mini.SetExp(1000000, false));
  // A one-second exposure enters long-exposure mode, which adds bit 7 to the bit 6 already there.
  EXPECT_EQ(device->fpga[0] & 0xC0, 0xC0);
  ASSERT_TRUE(mini.SetExp(500, false));
  EXPECT_EQ(device->fpga[0] & 0xC0, 0x40) << "bit 7 follows the mode";

  // The counterpart: an ordinary mono camera given the same short exposure must leave bit 6 clear.
  CCameraS290MM& mono = make<CCameraS290MM>(kVerMono);
  device->fpga[0] &= ~0x40;
  ASSERT_TRUE(mono.SetExp(500, false));
  EXPECT_EQ(device->fpga[0] & 0x40, 0);
}

TEST_F(Ktr_Rod462_Test, FramesArriveThroughGetImage) {
  struct Case {
    uint16_t product;
    int bin;
    bool colour;
  };
  for (const Case& c : {Case{kRod, 2, true}, Case{kVerMono, 1, false}, Case{kVerPro, 1, true}}) {
    SCOPED_TRACE(c.product);
    CCameraBase& camera = c.product == kRod       ? static_cast<CCameraBase&>(make<CCameraS462MC>(c.product))
                          : c.product == kVerMono ? static_cast<CCameraBase&>(make<CCameraS290MM>(c.product))
                                                  : make<CCameraS290MC_Pro>(c.product);
    camera.bRawOutput = true;
    ASSERT_TRUE(camera.SetResolution(64, 48, c.bin, 0));
    ASSERT_TRUE(camera.SetExp(1000, false));
    std::vector<uint8_t> image(64 * 48);
    capture_two_images(camera, image);
    // The device sends unbinned pixels even for a binned image: 64 x 48 at bin 2 means 128 * 96 =
    // 12288 bytes.
    EXPECT_EQ(device->frame_bytes, 64 * c.bin * 48 * c.bin);
    // Only an unbinned image can be compared byte for byte. The expected frame is rebuilt from the
    // counter found in the image itself, as it is not known which of the device's frames arrived.
    if (c.bin == 1) {
      const int counter = SimKtrCamera::counter_of(image.data());
      EXPECT_EQ(image, SimKtrCamera::mended_frame(static_cast<uint16_t>(counter), 64 * 48, 64, c.colour ? 2 : 1));
    }
    EXPECT_EQ(device->sensor8[0x3000], 1);  // standby again
  }
}

class Ktr_Rod462_Trigger_Test : public Ktr_Rod462_Test {};

TEST_F(Ktr_Rod462_Trigger_Test, OneFramePerTriggerAndNoExposureChangeMeanwhile) {
  for (const uint16_t product : {kRod, kVerMono}) {
    SCOPED_TRACE(product);
    CCameraBase& camera =
        product == kRod ? static_cast<CCameraBase&>(make<CCameraS462MC>(product)) : make<CCameraS290MM>(product);
    device->frame_per_trigger = true;
    camera.bRawOutput = true;
    ASSERT_TRUE(camera.SetResolution(64, 48, 1, 0));
    ASSERT_EQ(camera.SetCameraMode(1), Success);
    std::string log;
    {
      Dbg_Capture capture;
      ASSERT_TRUE(camera.StartCapture(false));
      ASSERT_TRUE(camera.thrTrigger.IsRunning());
      // With the trigger thread running, the call must fail and also leave the stored exposure at
      // 10000, not half apply the new one.
      EXPECT_FALSE(camera.SetExp(20000, false));
      EXPECT_EQ(camera.lExpTimeUs.load(), 10000);
      std::vector<uint8_t> frame(64 * 48);
      device->external_trigger();
      ASSERT_TRUE(camera.GetImage(frame.data(), static_cast<int>(frame.size()), 5000));
      EXPECT_EQ(device->frames_begun.load(), 1);
      // The capture is stopped before the log is taken, so the exact count of one message below
      // covers the whole capture.
      camera.StopCapture();
      log = capture.take();
    }
    EXPECT_EQ(count_of(log, "[TriggerFunc]: Ext Trig:Get one Frame.\n"), 1u) << log;
    // The same call that was refused now succeeds, so the refusal ends with the capture and leaves
    // nothing behind that blocks it.
    EXPECT_TRUE(camera.SetExp(20000, false)) << "after the capture";
    EXPECT_EQ(camera.lExpTimeUs.load(), 20000);
  }
}

}  // namespace
