// The capture worker's long exposures, A to Q, replayed on real model classes over the
// simulated camera and the virtual clock: each replay's operations in their order with the
// virtual time each happens at, the single sleep against the stepped loop at the 1,000,999 us
// border, the actions after the k-th sleep or past a time, the FPGA synchronisation and its
// failure, the older VIR174MC firmware without the trigger, an exposure changed mid-hold, a
// lowered exposure that leaves nothing to sleep, the transfer waits, the pass and transfer
// steps of I and D, and a 2,000 s hold on the virtual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/models/CCameraS174.h"
#include "sdk/ktr/models/CCameraS2210.h"
#include "sdk/ktr/models/CCameraS271.h"
#include "sdk/ktr/models/CCameraS461.h"
#include "sdk/ktr/models/CCameraS6200.h"
#include "sdk/ktr/models/Ktr_Long_Exposure.h"

namespace {

using Kind = Journal_Entry::Kind;
using Ops = std::vector<std::string>;

constexpr uint16_t kDad2210 = 0x2210, kVir174MC = 0x174A, kVer271 = 0x271B, kVed461 = 0x461E, kVor411 = 0x411E;

// A journal as operations: sensor writes "S0100=01", the FPGA's register 11 as its trigger
// (bit 0) and hold (bit 4) bits "F11:T1R0", register 25 bit 0 "R25=1", register 0 as its
// stop, 6 and 7 bits "F0:s1b0b0" (an idle camera's FPGA stopped), other FPGA writes "F34=F0", reads of the buffer
// status "R35"; each with "@" and the virtual ms since the start. Sleeps in a row of one length are one "Nap100x12"
// ("Nap100" alone).
Ops rendered(const Journal& j, bool timed = true) {
  Ops ops;
  uint64_t t = 0;
  unsigned int nap = 0, naps = 0;
  char text[48];
  const auto flush = [&] {
    if (naps == 0) return;
    if (naps == 1)
      std::snprintf(text, sizeof text, "Nap%u", nap);
    else
      std::snprintf(text, sizeof text, "Nap%ux%u", nap, naps);
    ops.emplace_back(text);
    naps = 0;
  };
  for (const Journal_Entry& e : j) {
    if (e.kind == Kind::sleep) {
      if (naps > 0 && static_cast<unsigned int>(e.value) != nap) flush();
      nap = static_cast<unsigned int>(e.value);
      ++naps;
      t += nap;
      continue;
    }
    if (e.kind == Kind::sensor8) {
      std::snprintf(text, sizeof text, "S%04X=%02X", e.address, e.value);
    } else if (e.kind == Kind::fpga && e.address == 11) {
      std::snprintf(text, sizeof text, "F11:T%dR%d", e.value & 1, (e.value >> 4) & 1);
    } else if (e.kind == Kind::fpga && e.address == 25) {
      std::snprintf(text, sizeof text, "R25=%d", e.value & 1);
    } else if (e.kind == Kind::fpga && e.address == 0) {
      std::snprintf(text, sizeof text, "F0:s%db%db%d", (e.value >> 4) & 1, (e.value >> 6) & 1, (e.value >> 7) & 1);
    } else if (e.kind == Kind::fpga) {
      std::snprintf(text, sizeof text, "F%d=%02X", e.address, e.value);
    } else if (e.kind == Kind::fpga_read && e.address == 35) {
      std::snprintf(text, sizeof text, "R35");
    } else {
      continue;
    }
    std::string op = text;
    flush();
    if (timed) op += "@" + std::to_string(t);
    ops.push_back(op);
  }
  flush();
  return ops;
}

// `ops` each at `t`.
Ops at(uint64_t t, const Ops& ops) {
  Ops out;
  for (const std::string& op : ops) out.push_back(op + "@" + std::to_string(t));
  return out;
}

Ops joined(std::initializer_list<Ops> parts) {
  Ops all;
  for (const Ops& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// How often `text` is in `log`.
int lines(const std::string& log, const std::string& text) {
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

const std::string kOpen = "F11:T1R0", kHeld = "F11:T1R1", kClosed = "F11:T0R0";
const std::string kStop = "F0:s1b0b0", kRun = "F0:s0b0b0";

class Ktr_Long_Exposure_Sequence_Test : public Ktr_Model_Family_Test {
 protected:
  struct Replay {
    Ops ops;
    std::string log;
    bool ended = false;
    unsigned int wait_ms = 0;
  };

  // One pass of `sequence` on `camera` for `exposure_us` (the camera's exposure `now_us`,
  // or the same), the FPGA's buffer status last read `status`, at a frame time of
  // `frame_us`; `meanwhile` runs before it starts (to schedule changes on the clock).
  template <typename Model>
  Replay replay(Model& camera, const Ktr::Long_Exposure_Sequence& sequence, int64_t exposure_us, uint8_t status = 0x10,
                int64_t now_us = 0, int64_t frame_us = 0, const std::function<void()>& meanwhile = {}) {
    camera.lExpTimeUs = now_us != 0 ? now_us : exposure_us;
    std::atomic<bool> running{true};
    Ktr::Long_Exposure_Pass pass{running, exposure_us, frame_us, status};
    if (meanwhile) meanwhile();
    Replay r;
    Dbg_Capture capture;
    const uint64_t mark = journal_mark();
    Ktr::Begin_Long_Exposure_Pass(camera, sequence);
    camera.RunLongExposure(sequence, pass);
    r.log = capture.take();
    r.ops = rendered(since(mark));
    r.ended = pass.bEndWorker;
    r.wait_ms = pass.uWaitMs;
    return r;
  }

  // What `step` on the camera sounds like, untimed; it must take no sleep.
  template <typename Step>
  Ops own_step(Step&& step) {
    const Journal j = heard(step);
    for (const Journal_Entry& e : j) EXPECT_NE(e.kind, Kind::sleep);
    return rendered(j, false);
  }
};

// The before, hold and after steps of every sequence at the single sleep and the stepped
// loop, with their virtual times.
TEST_F(Ktr_Long_Exposure_Sequence_Test, EachSequenceReplaysItsOperationsAtTheirTimes) {
  struct Case {
    const char* name;
    const Ktr::Long_Exposure_Sequence* sequence;
    int64_t exposure;
    bool ddr;
    Ops ops;
    const char* log = "";
  };
  const Case cases[] = {
      {"A, 1 s: one sleep of the whole exposure",
       &Ktr::kSequenceA,
       1000000,
       false,
       {kOpen + "@0", "Nap1000", kClosed + "@1000"},
       "wait:1000\n"},
      {"A, 1.001 s: 100 ms steps", &Ktr::kSequenceA, 1001000, false, {kOpen + "@0", "Nap100x12", kClosed + "@1200"}},
      {"B, 1 s",
       &Ktr::kSequenceB,
       1000000,
       false,
       {"Nap25", kOpen + "@25", "Nap800", "R25=0@825", "Nap100x2", kOpen + "@1025", kClosed + "@1025"},
       "wait:1000\n"},
      {"B, 1.001 s: R25 after the 6th step, R11 after the 8th",
       &Ktr::kSequenceB,
       1001000,
       false,
       {"Nap25", kOpen + "@25", "Nap100x6", "R25=1@625", "Nap100x2", kHeld + "@825", "Nap100x4", "R25=0@1225",
        "Nap100x2", kOpen + "@1425", kClosed + "@1425"}},
      {"C, 1 s",
       &Ktr::kSequenceC,
       1000000,
       false,
       {"Nap25", kOpen + "@25", "Nap775", "R25=0@800", "Nap100x2", kOpen + "@1000", kClosed + "@1000"}},
      {"C, 1.001 s: 10 ms steps to 776 ms, R25 after the 60th",
       &Ktr::kSequenceC,
       1001000,
       false,
       {"Nap25", kOpen + "@25", "Nap10x60", "R25=1@625", "Nap10x19", "R25=0@815", "Nap100x2", kOpen + "@1015",
        kClosed + "@1015"}},
      {"D, 1 s on USB 2 without the buffer: no R11",
       &Ktr::kSequenceD,
       1000000,
       false,
       {kOpen + "@0", "S0000=10@0", "Nap50", "R25=1@50", "Nap600", "R25=0@650", "Nap150", "S0000=00@800", "Nap200",
        kClosed + "@1000"},
       "wait:1000\n"},
      {"D, 1.001 s with the buffer: R11 after the 80th of 102 steps",
       &Ktr::kSequenceD,
       1001000,
       true,
       {kOpen + "@0", "S0000=10@0", "Nap50", "R25=1@50", "Nap10x80", kHeld + "@850", "Nap10x22", "R25=0@1070", "Nap150",
        "S0000=00@1220", "Nap200", kOpen + "@1420", kClosed + "@1420"}},
      {"E, 1 s: one sleep of 800 ms",
       &Ktr::kSequenceE,
       1000000,
       false,
       {"Nap15", kOpen + "@15", "Nap800", "R25=0@815", "Nap100", "S019E=01@915", "Nap100", kOpen + "@1015",
        kClosed + "@1015"}},
      {"E, 1.001 s: 0x019E after the 6th step, R25 after the 8th, R11 after the 10th",
       &Ktr::kSequenceE,
       1001000,
       false,
       {"Nap15", kOpen + "@15", "Nap100x6", "S019E=05@615", "Nap100x2", "R25=1@815", "Nap100x2", kHeld + "@1015",
        "Nap100x2", "R25=0@1215", "Nap100", "S019E=01@1315", "Nap100", kOpen + "@1415", kClosed + "@1415"}},
      {"F, 1.001 s: the status read first, actions after steps 2, 4 and 6",
       &Ktr::kSequenceF,
       1001000,
       false,
       {"Nap15", "R35@15", kOpen + "@15", "Nap100x2", "S019E=05@215", "Nap100x2", "R25=1@415", "Nap100x2",
        kHeld + "@615", "Nap100x6", "R25=0@1215", "Nap100", "S019E=01@1315", "Nap100", kOpen + "@1415",
        kClosed + "@1415"},
       "Sync status:1"},
      {"H, 1 s", &Ktr::kSequenceH, 1000000, false,
       joined({{"Nap15"},
               at(15, {"S05D6=05", "S05A2=41", "S04F0=22", "S04D2=00", "S04D1=01", "S04DD=C0", kOpen, "S00CA=00"}),
               {"Nap800", "R25=0@815", "Nap100", "S0000=04@915", "Nap10"},
               at(925, {"S00C5=00", "S00C6=00", "S00CA=01"}),
               {"Nap10"},
               at(935, {"S04DD=00", "S04D1=00", "S04D2=FF", "S04F0=20", "S05A2=C3", "S05D6=04"}),
               {"Nap80", kOpen + "@1015", kClosed + "@1015"}})},
      {"H, 1.001 s: three writes after the 2nd step", &Ktr::kSequenceH, 1001000, false,
       joined({{"Nap15"},
               at(15, {"S05D6=05", "S05A2=41", "S04F0=22", "S04D2=00", "S04D1=01", "S04DD=C0", kOpen, "S00CA=00"}),
               {"Nap100x2"},
               at(215, {"S00C5=03", "S00C6=01", "S0000=06"}),
               {"Nap100x2", "R25=1@415", "Nap100x2", kHeld + "@615", "Nap100x6", "R25=0@1215", "Nap100",
                "S0000=04@1315", "Nap10"},
               at(1325, {"S00C5=00", "S00C6=00", "S00CA=01"}),
               {"Nap10"},
               at(1335, {"S04DD=00", "S04D1=00", "S04D2=FF", "S04F0=20", "S05A2=C3", "S05D6=04"}),
               {"Nap80", kOpen + "@1415", kClosed + "@1415"}})},
      {"I, 1 s with the buffer: the pass sets register 0 bits 6 and 7 first",
       &Ktr::kSequenceI,
       1000000,
       true,
       {"F0:s1b1b0@0", "F0:s1b1b1@0", kOpen + "@0", "Nap100", "S3598=3F@100", "Nap50", "R25=1@150", "Nap600",
        "R25=0@750", "Nap150", "S3598=20@900", "Nap100", "F11:T1R0@1000", kClosed + "@1000"}},
      {"I, 2 s with the buffer: 10 ms steps to 1,600 ms, R11 after the 80th",
       &Ktr::kSequenceI,
       2000000,
       true,
       {"F0:s1b1b0@0", "F0:s1b1b1@0", kOpen + "@0", "Nap100", "S3598=3F@100", "Nap50", "R25=1@150", "Nap10x80",
        kHeld + "@950", "Nap10x81", "R25=0@1760", "Nap150", "S3598=20@1910", "Nap100", kOpen + "@2010",
        kClosed + "@2010"}},
      {"J, 3 s with the buffer: 13 steps of 200 ms, R11 after the 4th",
       &Ktr::kSequenceJ,
       3000000,
       true,
       {kOpen + "@0", "Nap100", "S3598=3F@100", "Nap50", "R25=1@150", "Nap200x4", kHeld + "@950", "Nap200x9",
        "R25=0@2750", "Nap150", "S3598=20@2900", "Nap100", kOpen + "@3000", kClosed + "@3000"},
       "wait:1000\n"},
      {"K, 3 s with the buffer",
       &Ktr::kSequenceK,
       3000000,
       true,
       {kOpen + "@0", "Nap50", "R25=1@50", "Nap200x4", kHeld + "@850", "Nap200x9", "R25=0@2650", "Nap150", "Nap200",
        kOpen + "@3000", kClosed + "@3000"}},
      {"K, 1 s without the buffer on USB 2: no R11",
       &Ktr::kSequenceK,
       1000000,
       false,
       {kOpen + "@0", "Nap50", "R25=1@50", "Nap600", "R25=0@650", "Nap150", "Nap200", kClosed + "@1000"}},
      {"M, 1.99 s: one sleep",
       &Ktr::kSequenceM,
       1999000,
       false,
       {"S3800=00@0", "S0100=00@0", "S3800=10@0", "S3800=40@0", kOpen + "@0", "Nap100", "Nap1799", "Nap100",
        "S3223=C8@1999", "S0100=01@1999", kClosed + "@1999"},
       "wait:2000\n"},
      {"M, 3 s: 14 steps of 200 ms",
       &Ktr::kSequenceM,
       3000000,
       false,
       {"S3800=00@0", "S0100=00@0", "S3800=10@0", "S3800=40@0", kOpen + "@0", "Nap100", "Nap200x14", "Nap100",
        "S3223=C8@3000", "S0100=01@3000", kClosed + "@3000"}},
      {"N, 1.5 s without the buffer: 180 ms more and 10 ms",
       &Ktr::kSequenceN,
       1500000,
       false,
       {kOpen + "@0", "Nap10", "Nap1480", "Nap10", kClosed + "@1500"}},
      {"N, 3 s with the buffer",
       &Ktr::kSequenceN,
       3000000,
       true,
       {kOpen + "@0", "Nap150", "Nap200x14", "Nap50", kClosed + "@3000"}},
      {"N, 3 s without it",
       &Ktr::kSequenceN,
       3000000,
       false,
       {kOpen + "@0", "Nap10", "Nap200x15", "Nap10", kClosed + "@3020"}},
  };
  CCameraS2210MC& camera = make<CCameraS2210MC>(kDad2210);
  device->fpga[35] = 0x10;  // in step with the sensor
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera.bDDRBuffer = c.ddr;
    camera.bUSB3Host = false;
    camera.SetFPGAReg0Bit6(false);
    camera.SetFPGAReg0Bit7(false);
    camera.SetFPGATrigger(false);
    camera.SetFPGAReg11Bit4(false);
    const Replay r = replay(camera, *c.sequence, c.exposure);
    EXPECT_EQ(r.ops, c.ops);
    EXPECT_NE(r.log.find(c.log), std::string::npos) << r.log;
    EXPECT_FALSE(r.ended);
  }
}

// P reads the sensor's 0x8200 and writes 0x0200 with bit 1 set, the line length around the
// hold without the buffer.
TEST_F(Ktr_Long_Exposure_Sequence_Test, PSetsBitOneOfTheReadRegisterAndTheLineLength) {
  CCameraS2210MC& camera = make<CCameraS2210MC>(kDad2210);
  device->sensor8[0x8200] = 0x04;
  camera.bDDRBuffer = false;
  const Ops hmax_429 = own_step([&] { camera.SetFPGAHMAX(429); });
  const Ops hmax_own = own_step([&] { camera.SetFPGAHMAX(camera.usHMAX); });
  const Replay r = replay(camera, Ktr::kSequenceP, 1001000);
  EXPECT_EQ(r.ops, joined({at(0, hmax_429),
                           {kOpen + "@0", "Nap250", "S0200=06@250", "Nap50", "R25=1@300", "Nap100x12"},
                           at(1500, hmax_own),
                           {"R25=0@1500", "Nap100", "S0200=04@1600", "Nap10", kClosed + "@1610"}}));
  camera.bDDRBuffer = true;
  const Replay buffered = replay(camera, Ktr::kSequenceP, 1000000);
  EXPECT_EQ(buffered.ops, Ops({kOpen + "@0", "Nap250", "S0200=06@250", "Nap50", "R25=1@300", "Nap600", "R25=0@900",
                               "Nap100", "S0200=04@1000", "Nap10", kClosed + "@1010"}));
}

// G steps by the millisecond and acts once past its times, the model's sensor put to sleep
// for the hold; its two timings.
TEST_F(Ktr_Long_Exposure_Sequence_Test, GActsPastItsTimesWithTheSensorAsleep) {
  {
    CCameraS461MM_Pro& camera = make<CCameraS461MM_Pro>(kVed461);
    camera.bDDRBuffer = true;
    const Ops asleep = own_step([&] { camera.SetLongExpSensorSleep(true); });
    const Ops awake = own_step([&] { camera.SetLongExpSensorSleep(false); });
    camera.SetFPGATrigger(false);
    camera.SetFPGAReg11Bit4(false);
    const Replay r = replay(camera, Ktr::kSequenceG, 1000000);
    EXPECT_EQ(r.ops, joined({{"Nap15", kOpen + "@15", "Nap1x802"},
                             at(817, asleep),
                             {"Nap1x10", kHeld + "@827", "Nap1x10", "R25=1@837", "Nap1x179", "R25=0@1016", "Nap10"},
                             at(1026, awake),
                             {"Nap20", kOpen + "@1046", kClosed + "@1046"}}));
  }
  CCameraS411MM_Pro& camera = make<CCameraS411MM_Pro>(kVor411);
  const Ops asleep = own_step([&] { camera.SetLongExpSensorSleep(true); });
  camera.SetFPGATrigger(false);
  camera.SetFPGAReg11Bit4(false);
  const Replay r = replay(camera, Ktr::kSequenceG411, 1000000);
  const Ops head = joined({{"Nap15", "Nap50", kOpen + "@65", "Nap1x972"},
                           at(1037, asleep),
                           {"Nap1x10", kHeld + "@1047", "Nap1x10", "R25=1@1057", "Nap1x9", "R25=0@1066"}});
  ASSERT_GE(r.ops.size(), head.size()) << testing::PrintToString(r.ops);
  EXPECT_EQ(Ops(r.ops.begin(), r.ops.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
  EXPECT_EQ(r.ops.back(), kClosed + "@1096");
}

// L: the model's long-exposure sensor set and bit 1 of its register 0 around the hold,
// FPGA register 34 after the first step and R11 after the second.
TEST_F(Ktr_Long_Exposure_Sequence_Test, LTakesTheModelsSensorModeAroundTheHold) {
  CCameraS271MC& camera = make<CCameraS271MC>(kVer271);
  const Ops mode_on = own_step([&] { camera.SetLongExpSensorMode(true); });
  const Ops bit_on = own_step([&] { camera.SetSensorReg0Bit1(true); });
  const Ops bit_off = own_step([&] { camera.SetSensorReg0Bit1(false); });
  const Ops mode_off = own_step([&] { camera.SetLongExpSensorMode(false); });
  camera.SetFPGATrigger(false);
  camera.SetFPGAReg11Bit4(false);
  const Replay r = replay(camera, Ktr::kSequenceL, 2000000);
  EXPECT_EQ(r.ops, joined({{kOpen + "@0", "Nap50"},
                           at(50, mode_on),
                           {"Nap50", "S00B3=80@100", "Nap100"},
                           at(200, bit_on),
                           {"S094F=01@200", "S0936=03@200", "Nap200", "F34=F0@400", "Nap200", kHeld + "@600",
                            "Nap200x6", kOpen + "@1800", "Nap50", "F34=FF@1850", "Nap50"},
                           at(1900, bit_off),
                           {"Nap50", "S094F=00@1950", "S0936=00@1950", "S00B3=90@1950", "Nap25"},
                           at(1975, mode_off),
                           {"Nap25", kClosed + "@2000"}}));
  EXPECT_NE(r.log.find("wait:1000\n"), std::string::npos) << r.log;
}

// Q: the trigger only from firmware 18, the closing delay after the stepped loop, the older
// firmware's endpoint reset on long holds, and a changed exposure ending it by firmware.
TEST_F(Ktr_Long_Exposure_Sequence_Test, QByFirmware) {
  const auto vir174 = [&](int firmware) -> CCameraS174MC& {
    plug(kVir174MC).firmware_answer = {'V', static_cast<uint8_t>(firmware)};
    CCameraS174MC& camera = make<CCameraS174MC>(kVir174MC);
    camera.SetFPGATrigger(false);
    camera.SetFPGAReg11Bit4(false);
    return camera;
  };
  {
    CCameraS174MC& camera = vir174(18);
    EXPECT_EQ(replay(camera, Ktr::kSequenceQ, 1000000).ops, Ops({kOpen + "@0", "Nap800", kClosed + "@800"}));
    const Replay r = replay(camera, Ktr::kSequenceQ, 1001000, 0x10, 0, 3000000);
    EXPECT_EQ(r.ops, Ops({kOpen + "@0", "Nap100x12", "Nap200", kClosed + "@1400"}));
    EXPECT_EQ(r.wait_ms, 3000u);
    EXPECT_NE(r.log.find("wait:3000\n"), std::string::npos) << r.log;
    EXPECT_EQ(replay(camera, Ktr::kSequenceQ, 40000000).ops,
              Ops({kOpen + "@0", "Nap100x401", "Nap400", kClosed + "@40500"}));
    // A changed exposure: the closing delay and the trigger closed at once.
    const Replay changed = replay(camera, Ktr::kSequenceQ, 5000000, 0x10, 0, 0,
                                  [&] { clock.at(clock.now() + 1050, [&] { camera.lExpTimeUs = 6000000; }); });
    EXPECT_EQ(changed.ops, Ops({kOpen + "@0", "Nap100x11", "Nap200", kClosed + "@1300"}));
  }
  CCameraS174MC& camera = vir174(17);
  EXPECT_EQ(replay(camera, Ktr::kSequenceQ, 1001000).ops, Ops({"Nap100x12"}));
  const int halts = device->clear_halts;
  const Replay long_hold = replay(camera, Ktr::kSequenceQ, 40000000);
  EXPECT_EQ(long_hold.ops, Ops({"Nap100x401"}));
  EXPECT_EQ(device->clear_halts, halts + 1);
  EXPECT_NE(long_hold.log.find("reset 3\n"), std::string::npos) << long_hold.log;
  // Up to 29,999,999 us no reset.
  EXPECT_EQ(replay(camera, Ktr::kSequenceQ, 29999999).log.find("reset 3"), std::string::npos);
  // A changed exposure restarts the sensor's stream, never the trigger.
  const Replay changed = replay(camera, Ktr::kSequenceQ, 5000000, 0x10, 0, 0,
                                [&] { clock.at(clock.now() + 1050, [&] { camera.lExpTimeUs = 6000000; }); });
  EXPECT_EQ(changed.ops, Ops({"Nap100x11", "S0212=01@1100", "S0200=01@1100", "S0200=00@1100", "Nap10", "S0212=00@1110",
                              "Nap50", "S022E=0A@1160"}));
  EXPECT_NE(changed.log.find("stop and restarted\n"), std::string::npos) << changed.log;
  EXPECT_EQ(Ktr::Long_Exposure_Reload_Wait_Ms(Ktr::kSequenceQ, 3000000), 1000u);
}

// Five failed synchronisations end the worker before the trigger opens; one that succeeds
// goes on.
TEST_F(Ktr_Long_Exposure_Sequence_Test, FailedSynchronisationEndsTheWorkerBeforeTheTrigger) {
  CCameraS2210MC& camera = make<CCameraS2210MC>(kDad2210);
  camera.SetFPGATrigger(false);
  device->fpga[35] = 0x00;
  Ops tries;
  for (int k = 0; k < 5; ++k) {
    const uint64_t t = 15 + 25 * static_cast<uint64_t>(k);
    tries = joined({tries,
                    {kStop + "@" + std::to_string(t), "Nap5", kRun + "@" + std::to_string(t + 5), "Nap20",
                     "R35@" + std::to_string(t + 25)}});
  }
  for (const Ktr::Long_Exposure_Sequence* s : {&Ktr::kSequenceE, &Ktr::kSequenceG, &Ktr::kSequenceH}) {
    SCOPED_TRACE(s->pszName);
    const Replay r = replay(camera, *s, 1000000, 0x00);
    EXPECT_EQ(r.ops, joined({{"Nap15"}, tries}));
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(lines(r.log, "EC sync status:0x"), 5) << r.log;
    EXPECT_EQ(lines(r.log, "Long exposure EC sync failed.\n"), 1) << r.log;
  }
  const Replay f = replay(camera, Ktr::kSequenceF, 1000000, 0x00);
  EXPECT_TRUE(f.ended);
  EXPECT_EQ(f.ops.front(), "Nap15");
  EXPECT_EQ(f.ops.back(), "R35@140");
  EXPECT_EQ(lines(f.log, "[WorkingFunc]: Sync status:"), 6) << f.log;
  EXPECT_EQ(lines(f.log, "Long exposure EC sync failed.\n"), 1) << f.log;
  // In step after the second try.
  device->fpga[35] = 0x00;
  clock.at(clock.now() + 50, [&] { device->fpga[35] = 0x10; });
  const Replay e = replay(camera, Ktr::kSequenceE, 1000000, 0x00);
  EXPECT_FALSE(e.ended);
  EXPECT_EQ(std::count(e.ops.begin(), e.ops.end(), "R35@40") + std::count(e.ops.begin(), e.ops.end(), "R35@65"), 2);
  EXPECT_NE(std::find(e.ops.begin(), e.ops.end(), kOpen + "@65"), e.ops.end()) << testing::PrintToString(e.ops);
}

// A changed exposure ends the hold, the steps after it still run; a lowered exposure leaves
// the single sleep at 0; a stopped worker ends the hold too.
TEST_F(Ktr_Long_Exposure_Sequence_Test, TheHoldEndsEarlyAndNeverSleepsNegative) {
  CCameraS2210MC& camera = make<CCameraS2210MC>(kDad2210);
  camera.SetFPGATrigger(false);
  camera.SetFPGAReg11Bit4(false);
  const Replay changed = replay(camera, Ktr::kSequenceE, 5000000, 0x10, 0, 0,
                                [&] { clock.at(clock.now() + 715, [&] { camera.lExpTimeUs = 7000000; }); });
  EXPECT_EQ(changed.ops, Ops({"Nap15", kOpen + "@15", "Nap100x6", "S019E=05@615", "Nap100", "R25=0@715", "Nap100",
                              "S019E=01@815", "Nap100", kOpen + "@915", kClosed + "@915"}));
  // Lowered to 100 ms since the pass began: 100 - 200 ms is no sleep at all.
  const Replay lowered = replay(camera, Ktr::kSequenceE, 1000000, 0x10, 100000);
  EXPECT_EQ(lowered.ops, Ops({"Nap15", kOpen + "@15", "Nap0", "R25=0@15", "Nap100", "S019E=01@115", "Nap100",
                              kOpen + "@215", kClosed + "@215"}));
  // Raised meanwhile: the single sleep keeps to the pass's exposure.
  const Replay raised = replay(camera, Ktr::kSequenceE, 1000000, 0x10, 3000000000);
  EXPECT_EQ(raised.ops.at(2), "Nap800");
}

// The transfer waits: by the frame time for M, N, P and Q, one second for the others; the
// reload waits the same except Q's one second.
TEST_F(Ktr_Long_Exposure_Sequence_Test, TheTransferAndReloadWaits) {
  for (const Ktr::Long_Exposure_Sequence* s :
       {&Ktr::kSequenceM, &Ktr::kSequenceN, &Ktr::kSequenceP, &Ktr::kSequenceQ}) {
    SCOPED_TRACE(s->pszName);
    EXPECT_EQ(Ktr::Long_Exposure_Wait_Ms(*s, 2000999), 2000u);
    EXPECT_EQ(Ktr::Long_Exposure_Wait_Ms(*s, 2001000), 2001u);
  }
  for (const Ktr::Long_Exposure_Sequence* s : {&Ktr::kSequenceM, &Ktr::kSequenceN, &Ktr::kSequenceP})
    EXPECT_EQ(Ktr::Long_Exposure_Reload_Wait_Ms(*s, 5000000), 5000u);
  EXPECT_EQ(Ktr::Long_Exposure_Reload_Wait_Ms(Ktr::kSequenceQ, 5000000), 1000u);
  for (const Ktr::Long_Exposure_Sequence* s :
       {&Ktr::kSequenceA, &Ktr::kSequenceB, &Ktr::kSequenceC, &Ktr::kSequenceD, &Ktr::kSequenceE, &Ktr::kSequenceF,
        &Ktr::kSequenceG, &Ktr::kSequenceH, &Ktr::kSequenceI, &Ktr::kSequenceJ, &Ktr::kSequenceK, &Ktr::kSequenceL}) {
    SCOPED_TRACE(s->pszName);
    EXPECT_EQ(Ktr::Long_Exposure_Wait_Ms(*s, 5000000), 1000u);
    EXPECT_EQ(Ktr::Long_Exposure_Reload_Wait_Ms(*s, 5000000), 1000u);
  }
}

// D leaves long-exposure mode after its transfer once the exposure is below a second: the
// log line, register 0 bits 7 and 6 cleared; no other sequence does.
TEST_F(Ktr_Long_Exposure_Sequence_Test, DLeavesLongExposureModeAfterItsTransfer) {
  CCameraS2210MC& camera = make<CCameraS2210MC>(kDad2210);
  camera.SetFPGAReg0Bit6(true);
  camera.SetFPGAReg0Bit7(true);
  struct Case {
    const Ktr::Long_Exposure_Sequence* sequence;
    int64_t exposure;
    bool leaves;
  };
  for (const Case& c : {Case{&Ktr::kSequenceD, 1000000, false}, Case{&Ktr::kSequenceE, 999999, false},
                        Case{&Ktr::kSequenceD, 999999, true}}) {
    SCOPED_TRACE(testing::Message() << c.sequence->pszName << " " << c.exposure);
    camera.bLongExpMode = true;
    camera.lExpTimeUs = c.exposure;
    Dbg_Capture capture;
    const Ops ops = rendered(heard([&] { Ktr::End_Long_Exposure_Transfer(camera, *c.sequence); }), false);
    const std::string log = capture.take();
    EXPECT_EQ(camera.bLongExpMode, !c.leaves);
    EXPECT_EQ(ops, c.leaves ? Ops({"F0:s1b1b0", "F0:s1b0b0"}) : Ops{});
    EXPECT_EQ(log.find("-----Exit long exp mode\n") != std::string::npos, c.leaves) << log;
  }
}

// A hold of 2,000 s runs on the virtual clock alone: every millisecond of it passes there,
// and a hold slept in real time would outlast the test's time limit many times over.
TEST_F(Ktr_Long_Exposure_Sequence_Test, AHoldOf2000SecondsTakesNoRealSleep) {
  CCameraS2210MC& camera = make<CCameraS2210MC>(kDad2210);
  const uint64_t start = clock.now();
  const Replay r = replay(camera, Ktr::kSequenceA, 2000000000);
  EXPECT_EQ(clock.now() - start, 2000100u);
  EXPECT_EQ(r.ops, Ops({kOpen + "@0", "Nap100x20001", kClosed + "@2000100"}));
}

}  // namespace

namespace {

// On the worker: a KTC6200 whose FPGA never comes in step ends its single exposure failed
// before the trigger ever opens.
TEST_F(Ktr_Long_Exposure_Sequence_Test, FailedSynchronisationEndsTheSingleExposureFailed) {
  CCameraS6200MM_Pro& camera = make<CCameraS6200MM_Pro>(0x620B);
  ASSERT_TRUE(camera.SetResolution(640, 480, 1, 0));
  ASSERT_TRUE(camera.SetExp(2000000, false));
  ASSERT_TRUE(camera.bLongExpMode);
  device->fpga[35] = 0x00;
  const uint64_t mark = journal_mark();
  Dbg_Capture capture;
  ASSERT_TRUE(camera.StartCapture(true));
  EXPECT_TRUE(eventually([&] { return camera.iExpStatus == KTC_EXP_FAILED; }));
  camera.StopCapture();
  const std::string log = capture.take();
  EXPECT_EQ(lines(log, "[WorkingFunc]: EC sync status:0x"), 5) << log;
  EXPECT_EQ(lines(log, "[WorkingFunc]: Long exposure EC sync failed.\n"), 1) << log;
  EXPECT_EQ(lines(log, "Begin long exp 2000\n"), 1) << log;
  for (const Journal_Entry& e : since(mark)) {
    if (e.kind == Kind::fpga && e.address == 11) {
      EXPECT_EQ(e.value & 1, 0);
    }
  }
}

}  // namespace
