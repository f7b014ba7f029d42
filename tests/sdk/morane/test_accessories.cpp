// Temperatures, cooling status and set-points per cooler kind and family, warm-up, shutter,
// filter wheel, guide relays, GPIO and the family-5 ADC gain; operations a camera lacks fail
// without traffic.

#include <functional>

#include "Morane_Test_Support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Sim::Sim_Morane_Camera;

// The two byte orders are the only difference between the payloads expected below: 620 is 0x026C,
// which is 6C 02 for families 1 and 2 and 02 6C for family 5.
Bytes le(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes be(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

using Accessories = Morane_Test;

// Each case sets the simulated sensor's type and raw count, then reads the temperature through the
// public call. The span is 330 degrees starting at -60, divided over 4095 counts for type 2 and
// over 1023 for the type 1 case at full scale.
TEST_F(Accessories, TemperaturesConvertBySensorKind) {
  struct Case {
    int family;
    uint8_t type;
    uint16_t raw;
    float degrees;
  };
  // Both ends of the scale are covered: raw 0 gives -60 and full scale gives 270. In between, 1241
  // * 330 / 4095 - 60 is about 40.01 and 2048 gives about 105.04. Raw 0 yields -60 with either
  // divisor, so the family 5, type 1 case checks the lower end but not the scale.
  const Case cases[] = {{2, 2, 4095, 270.0f}, {2, 2, 0, -60.0f},   {1, 1, 1023, 270.0f},
                        {5, 1, 0, -60.0f},    {5, 2, 2048, 2048 * 330.0f / 4095.0f - 60.0f},
                        {1, 2, 1241, 1241 * 330.0f / 4095.0f - 60.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << " type " << int(c.type) << " raw " << c.raw);
    auto& sim = plug(c.family, product_of_family(c.family));
    sim.sensor_type = c.type;
    sim.sensor_raw = c.raw;
    MoraneCamera& camera = opened(sim);
    // -1000 lies outside the range of -60 to 270, so a call that returns true without writing the
    // reading fails the comparison.
    float degrees = -1000;
    ASSERT_TRUE(camera.getTemperatureSensorStatus(1, &degrees)) << camera.getLastError();
    EXPECT_FLOAT_EQ(degrees, c.degrees);
    // The sensor number travels as a 16-bit word in the family's byte order, so sensor 1 is 01 00
    // for families 1 and 2 but 00 01 for family 5.
    EXPECT_EQ(sim.commands_of(55).at(0).payload, c.family == 5 ? be(1) : le(1));
    // The camera is destroyed before its simulated device is unplugged, and the next case plugs in
    // a new device with its own settings.
    destroy(&camera);
    bus.unplug(sim);
  }
  // A sensor without a type leaves the reading alone and succeeds.
  auto& sim = plug(2, k314L);
  sim.sensor_type = 0;
  MoraneCamera& camera = opened(sim);
  // 12.5 must survive a call that still returns true. A caller therefore can't tell from the
  // return value that no reading was made, and has to initialise the variable first.
  float degrees = 12.5f;
  EXPECT_TRUE(camera.getTemperatureSensorStatus(1, &degrees));
  EXPECT_FLOAT_EQ(degrees, 12.5f);
  EXPECT_TRUE(camera.getTemperatureSensorStatus(1, nullptr));
  // Only the sensors the camera has.
  EXPECT_FALSE(camera.getTemperatureSensorStatus(2, &degrees));
  EXPECT_STREQ(camera.getLastError(), "Invalid parameter");
  EXPECT_FALSE(camera.getTemperatureSensorStatus(-1, &degrees));
  EXPECT_STREQ(camera.getLastError(), "Invalid parameter");
}

TEST_F(Accessories, FamilyFourReadsItsTemperatureRegisterAndFamilyThreeHasNone) {
  auto& gp = plug(4, kGpm);
  // 2954 tenths are 295.4 K, or 22.25 degrees Celsius. The top four bits are set on purpose:
  // without masking them off, the result would be far too high.
  gp.registers[0x082C] = 0xF000 | 2954;  // the low 12 bits count tenths of a kelvin
  MoraneCamera& camera = opened(gp);
  float degrees = 0;
  ASSERT_TRUE(camera.getTemperatureSensorStatus(0, &degrees));
  // A tolerance is used here because subtracting 273.15 in float may round differently in the test
  // and in the library.
  EXPECT_NEAR(degrees, 295.4f - 273.15f, 1e-3f);
  // Family 4 takes its one sensor at index 0, while the other tests read families 1, 2 and 5 at
  // index 1. Index 1 is refused here as a bad parameter.
  EXPECT_FALSE(camera.getTemperatureSensorStatus(1, &degrees));
  EXPECT_STREQ(camera.getLastError(), "Invalid parameter");
  destroy(&camera);
  bus.unplug(gp);

  // Family 3 fails even at index 0, with a message of its own instead of "Invalid parameter". The
  // wire log must stay empty, which also relies on opened() handing over a camera whose opening
  // traffic is no longer in the log.
  auto& titan = plug(3, kTitan);
  MoraneCamera& three = opened(titan);
  EXPECT_FALSE(three.getTemperatureSensorStatus(0, &degrees));
  EXPECT_STREQ(three.getLastError(), "Failed to read temperature sensor status");
  EXPECT_TRUE(titan.wire.empty());
}

TEST_F(Accessories, CoolingStatusReadsStateTargetAndPower) {
  struct State_Case {
    uint8_t flags;
    int state;
  };
  // The flags are tested in order of priority: 0x80 wins over everything, then 0x20, then 0x40. So
  // 0xE0 is a set-point, 0x60 is warming up although 0x40 is set too, and 0x1F shows that the low
  // five bits don't affect the state.
  const State_Case states[] = {{0x80, MoraneCamera::COOLING_SETPOINT}, {0xE0, MoraneCamera::COOLING_SETPOINT},
                               {0x60, MoraneCamera::WARMING_UP},       {0x20, MoraneCamera::WARMING_UP},
                               {0x40, MoraneCamera::COOLING_ON},       {0x1F, MoraneCamera::COOLING_INACTIVE}};
  // The three families frame their commands differently but must decode the same status fields to
  // the same result, so one table serves them all.
  for (int family : {1, 2, 5}) {
    auto& sim = plug(family, product_of_family(family));
    sim.cooler_target = 1500;
    sim.cooler_power = 200;  // the maximum
    MoraneCamera& camera = opened(sim);
    for (const State_Case& c : states) {
      SCOPED_TRACE(testing::Message() << "family " << family << " flags " << int(c.flags));
      sim.cooler_state_flags = c.flags;
      int state = -1;
      float target = 0, power = 0;
      ASSERT_TRUE(camera.getCoolingStatus(&state, &target, &power)) << camera.getLastError();
      EXPECT_EQ(state, c.state);
      // The target uses the same 12-bit scale as the temperature sensor: 1500 * 330 / 4095 - 60 is
      // about 60.88 degrees.
      EXPECT_FLOAT_EQ(target, 1500 * 330.0f / 4095.0f - 60.0f);
      // Power is a percentage of the span from the cooler's minimum to its maximum, so a raw value
      // at the maximum reads 100.
      EXPECT_FLOAT_EQ(power, 100.0f);
    }
    // Without a state pointer nothing is written.
    float target = 7, power = 7;
    // A null state pointer turns the whole call into a successful no-op, even though the other two
    // pointers are valid. A caller who wants only the power must still pass a state pointer.
    EXPECT_TRUE(camera.getCoolingStatus(nullptr, &target, &power));
    EXPECT_EQ(target, 7);
    EXPECT_EQ(power, 7);
    destroy(&camera);
    bus.unplug(sim);
  }
}

TEST_F(Accessories, CoolingPowerOfAnEmptyRangeReadsZeroAndAnUntypedSensorGivesNoTarget) {
  auto& sim = plug(2, k314L);
  // Equal limits would make the divisor zero in (power - minimum) / (maximum - minimum), so this
  // case must give a defined 0 and not a NaN or infinity.
  sim.cooler_min = sim.cooler_max = 90;
  sim.sensor_type = 0;
  MoraneCamera& camera = opened(sim);
  int state = -1;
  float target = 3, power = 3;
  ASSERT_TRUE(camera.getCoolingStatus(&state, &target, &power));
  EXPECT_EQ(power, 0.0f);
  // The target keeps its initial 3 because a raw target has no meaning without a sensor type.
  // Power doesn't depend on the sensor and is still written.
  EXPECT_EQ(target, 3.0f);
  // A set-point cannot be converted either: refused without traffic.
  sim.clear_log();
  EXPECT_FALSE(camera.setCooling(-10.0f));
  EXPECT_STREQ(camera.getLastError(), "Failed to set temperature");
  EXPECT_TRUE(sim.wire.empty());
}

TEST_F(Accessories, SetCoolingSendsTheWordOfItsCoolerKind) {
  struct Case {
    const char* name;
    int family;
    uint16_t cooler_flags, cooler_min;
    uint8_t sensor_type;
    float value;
    uint16_t word;
  };
  // On/off coolers ignore the requested value and send 0xFF00 plus the minimum plus one: minimum 9
  // gives 0xFF0A. Selected power drops the fraction and caps at 255, so 37.9 becomes 0xFF25 and
  // 400 becomes 0xFFFF. A set-point inverts the sensor formula: (-10 + 60) * 4095 / 330 is 620.45,
  // sent as 620, and 60 * 1023 / 330 is 186. Out-of-range set-points are clamped to 0 or full
  // scale.
  const Case cases[] = {
      {"on/off, minimum 0", 2, 0x08, 0, 2, 25.0f, 0xFF01},
      {"on/off, minimum 9", 1, 0x08, 9, 2, -5.0f, 0xFF0A},
      {"selected power", 2, 0x04, 0, 2, 37.9f, 0xFF25},
      {"selected power beyond a byte", 2, 0x04, 0, 2, 400.0f, 0xFFFF},
      {"set-point, 12-bit", 2, 0x10, 0, 2, -10.0f, 620},
      {"set-point, 10-bit", 1, 0x10, 0, 1, 0.0f, 186},
      {"set-point below the range", 2, 0x10, 0, 2, -100.0f, 0},
      {"set-point above the range", 2, 0x10, 0, 1, 500.0f, 1023},
      {"family 5 always sends a set-point", 5, 0x08, 0, 2, -10.0f, 620},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& sim = plug(c.family, product_of_family(c.family));
    sim.cooler_flags = c.cooler_flags;
    sim.cooler_min = c.cooler_min;
    sim.sensor_type = c.sensor_type;
    MoraneCamera& camera = opened(sim);
    ASSERT_TRUE(camera.setCooling(c.value)) << camera.getLastError();
    // The size is asserted first, both to prove that one call sends one command 56 and to keep the
    // index on the next line valid.
    ASSERT_EQ(sim.commands_of(56).size(), 1u);
    EXPECT_EQ(sim.commands_of(56)[0].payload, c.family == 5 ? be(c.word) : le(c.word));
    // Any status but 1 is refused.
    sim.cooling_answer = 0;
    EXPECT_FALSE(camera.setCooling(c.value));
    EXPECT_STREQ(camera.getLastError(), "Failed to set temperature");
    destroy(&camera);
    bus.unplug(sim);
  }
}

TEST_F(Accessories, WarmUpShutterAndFilterWheel) {
  auto& sim = plug(2, k314L);
  sim.identity.flags = 0x1080;  // shutter and wheel
  sim.filter_count = 7;
  sim.filter_current = 3;
  sim.filter_target = 4;
  MoraneCamera& camera = opened(sim);
  EXPECT_TRUE(camera.initiateWarmUp());
  EXPECT_EQ(sim.warm_ups, 1);
  EXPECT_TRUE(camera.shutter(true));
  EXPECT_TRUE(camera.shutter(false));
  // The shutter argument goes out as the word 1 for true and 0 for false, in the order of the two
  // calls.
  EXPECT_EQ(sim.shutter_words, (std::vector<int>{1, 0}));
  int count = 0, current = 0, target = 0;
  bool moving = true;
  ASSERT_TRUE(camera.getFilterWheelStatus(&count, &moving, &current, &target));
  EXPECT_EQ(count, 7);
  // The wheel reports as not moving although the current position 3 and the target 4 differ, so
  // the moving flag must not be derived from comparing those two.
  EXPECT_FALSE(moving);
  EXPECT_EQ(current, 3);
  EXPECT_EQ(target, 4);
  // Each output is optional, and a call with four null pointers still succeeds.
  EXPECT_TRUE(camera.getFilterWheelStatus(nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(camera.setFilter(6));
  EXPECT_EQ(sim.commands_of(136).back().payload, le(6));
  sim.filter_answer = 0;
  EXPECT_FALSE(camera.setFilter(2));
  EXPECT_STREQ(camera.getLastError(), "Failed to set filter");
  // The two numbers in a fault are how many matching transfers pass first and how many are then
  // hit. Here 0 and 1 make the very next command 57 fail, and the earlier successful warm-up isn't
  // affected.
  sim.faults.push_back({"command 57", 0, 1, Sim_Morane_Camera::Fault_Kind::error});
  EXPECT_FALSE(camera.initiateWarmUp());
  EXPECT_STREQ(camera.getLastError(), "Failed to initiate warmup");
}

TEST_F(Accessories, FamilyFiveFilterWheelUsesWords) {
  auto& sim = plug(5, kT5);
  sim.identity.flags = 0x1A00;
  sim.filter_count = 0x0105;  // a count beyond one byte shows the whole word is read
  MoraneCamera& camera = opened(sim);
  int count = 0;
  ASSERT_TRUE(camera.getFilterWheelStatus(&count, nullptr, nullptr, nullptr));
  EXPECT_EQ(count, 0x0105);
  ASSERT_TRUE(camera.setFilter(3));
  // Filter 3 goes out high byte first, unlike the little-endian word family 2 sends for the same
  // command.
  EXPECT_EQ(sim.commands_of(136).back().payload, (Bytes{0x00, 0x03}));
  sim.filter_answer = 0;
  EXPECT_FALSE(camera.setFilter(3));
  EXPECT_STREQ(camera.getLastError(), "Failed to set filter");
}

TEST_F(Accessories, GuideRelaysSwitchOffThenDriveEachAxis) {
  struct Case {
    uint16_t bits;
    Bytes codes;
  };
  // Command 24 comes first, even for bits 0. Bits 0 and 1 then choose 20 or 21 for one axis, and
  // bits 2 and 3 choose 22 or 23 for the other. When bits 0 and 1 are both set, bit 0 wins: 0x3
  // sends 20 and not 21.
  const Case cases[] = {{0x0, {24}},          {0x3, {24, 20}},     {0x2, {24, 21}},
                        {0xA, {24, 21, 23}},  {0x8, {24, 23}},     {0x5, {24, 20, 22}}};
  for (int family : {2, 5}) {
    auto& sim = plug(family, product_of_family(family));
    MoraneCamera& camera = opened(sim);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "family " << family << " bits " << c.bits);
      sim.clear_log();
      const uint64_t before = clock.slept_us();
      ASSERT_TRUE(camera.setGuideRelays(c.bits));
      EXPECT_EQ(sim.command_codes(), c.codes);
      // There is one 5 ms pause per axis command and none for a lone command 24: bits 0xA send
      // three codes and sleep 10000 us. The clock is cumulative, hence the difference from the
      // value taken before the call.
      EXPECT_EQ(clock.slept_us() - before, 5000u * (c.codes.size() - 1));
    }
    // If the opening command 24 fails, the whole call must fail, even though bit 0 asks for an
    // axis as well.
    sim.faults.push_back({"command 24", 0, 1, Sim_Morane_Camera::Fault_Kind::error});
    EXPECT_FALSE(camera.setGuideRelays(1));
    EXPECT_STREQ(camera.getLastError(), "Failed to set guide relays");
    destroy(&camera);
    bus.unplug(sim);
  }
}

TEST_F(Accessories, FamilyThreeGuideBitsRideInRegisterTwo) {
  auto& sim = plug(3, kTitan);
  MoraneCamera& camera = opened(sim);
  ASSERT_TRUE(camera.setGuideRelays(0xF6));
  using Writes = std::vector<std::pair<int, unsigned>>;
  // Only the low four bits reach the register: 0xF6 is written as 0x6.
  EXPECT_EQ(sim.spi_writes, (Writes{{2, 0x6}}));
  sim.clear_log();
  ASSERT_TRUE(camera.readCCD(0, 0, 64, 48, 1, 1, 0.01));
  // The third SPI write of a readout sets register 2 again for its own purposes. Its low digit
  // must still be the 6 set above; a readout that forgot the guide bits would switch the relays
  // off.
  EXPECT_EQ(sim.spi_writes.at(2), (std::pair<int, unsigned>{2, 0x7A6}));
}

TEST_F(Accessories, GpioLinesOfFamilyFive) {
  auto& sim = plug(5, kT5);
  sim.gpio_state = 0x1234;
  MoraneCamera& camera = opened(sim);
  uint16_t state = 0;
  ASSERT_TRUE(camera.getGPIO(&state));
  EXPECT_EQ(state, 0x1234);
  ASSERT_TRUE(camera.setGPIODirection(0x00F0));
  ASSERT_TRUE(camera.setGPIO(0x0030));
  // Direction and state are separate commands, 131 and 132, each carrying one 16-bit mask with the
  // high byte first.
  EXPECT_EQ(sim.commands_of(131).at(0).payload, be(0x00F0));
  EXPECT_EQ(sim.commands_of(132).at(0).payload, be(0x0030));
  EXPECT_EQ(sim.gpio_direction, 0x00F0);
  sim.faults.push_back({"command 130"});
  state = 0x7777;
  EXPECT_FALSE(camera.getGPIO(&state));
  EXPECT_STREQ(camera.getLastError(), "Failed to get GPIO");
  // A failed read must leave the caller's variable alone, which is why it was set to a value
  // different from the 0x1234 read earlier.
  EXPECT_EQ(state, 0x7777);
  sim.faults.push_back({"command 131"});
  EXPECT_FALSE(camera.setGPIODirection(1));
  EXPECT_STREQ(camera.getLastError(), "Failed to set GPIO direction");
  sim.faults.push_back({"command 132"});
  EXPECT_FALSE(camera.setGPIO(1));
  EXPECT_STREQ(camera.getLastError(), "Failed to set GPIO");
}

TEST_F(Accessories, GainAndOffsetOfTheCurrentReadoutMode) {
  auto& sim = plug(5, kT5);
  MoraneCamera& camera = opened(sim);
  int gain = -1, offset = -1;
  ASSERT_TRUE(camera.getGain(&gain, &offset));
  // Gain and offset are kept per readout mode. Normal mode reads 10 with raw 412, which is offset
  // 100; preview mode reads 20 with raw 300, which is offset 212. Switching the mode is enough to
  // change which pair getGain reports.
  EXPECT_EQ(gain, 10);
  EXPECT_EQ(offset, 512 - 412);  // raw 412
  ASSERT_TRUE(camera.setPreviewMode(true));
  ASSERT_TRUE(camera.getGain(&gain, &offset));
  EXPECT_EQ(gain, 20);
  EXPECT_EQ(offset, 512 - 300);

  // Normal mode: gain 10 and offset 100 are raw 412 in words 2 and 3.
  ASSERT_TRUE(camera.setPreviewMode(false));
  // The stored normal-mode gain is changed to 33 first, so the 10 in the expected write has to
  // come from setGain and can't be left over from the record.
  sim.adc_record[4] = 0;
  sim.adc_record[5] = 33;
  sim.clear_log();
  ASSERT_TRUE(camera.setGain(10, 100));
  ASSERT_EQ(sim.adc_writes.size(), 1u);
  // The write is one leading word followed by the whole record, high bytes first. Normal mode's
  // gain and offset land at bytes 6 to 9, where 0x019C is 412. The preview half, 20 and 0x012C,
  // must go back unchanged.
  Bytes expected{0x00, 0x19, 0x00, 0x58, 0x00, 0x01, 0x00, 10, 0x01, 0x9C,
                 0x00, 0x58, 0x00, 0x02, 0x00, 20, 0x01, 0x2C};
  EXPECT_EQ(sim.adc_writes[0], expected);
  EXPECT_EQ(sim.commands_of(141).size(), 2u);  // two accepted records in a row
  // Offsets above 256 use the other half of the raw range; preview mode changes words 6 and 7.
  ASSERT_TRUE(camera.setPreviewMode(true));
  ASSERT_TRUE(camera.setGain(63, 300));
  // Words 6 and 7 start at byte 14, after the leading word and six others. Offset 300 is stored as
  // 43, which is 300 - 257, and the getGain call below must turn it back into 300.
  EXPECT_EQ(Bytes(sim.adc_writes[1].begin() + 14, sim.adc_writes[1].end()), (Bytes{0x00, 63, 0x00, 43}));
  ASSERT_TRUE(camera.getGain(&gain, &offset));
  EXPECT_EQ(gain, 63);
  EXPECT_EQ(offset, 300);

  // The gain limit is checked from both sides: 63 was accepted above, while 64 and -1 are refused,
  // and so is an offset of 513.
  EXPECT_FALSE(camera.setGain(64, 0));
  EXPECT_STREQ(camera.getLastError(), "Invalid parameter");
  EXPECT_FALSE(camera.setGain(0, 513));
  EXPECT_STREQ(camera.getLastError(), "Invalid parameter");
  EXPECT_FALSE(camera.setGain(-1, 0));
  EXPECT_STREQ(camera.getLastError(), "Invalid parameter");
}

TEST_F(Accessories, TheAdcRecordIsAskedForAgainUntilItIsReady) {
  auto& sim = plug(5, kT5);
  MoraneCamera& camera = opened(sim);
  int gain = -1, offset = -1;
  sim.adc_not_ready = 5;
  ASSERT_TRUE(camera.getGain(&gain, &offset));
  // Five not-ready replies and the good one make six requests.
  EXPECT_EQ(sim.commands_of(141).size(), 6u);
  EXPECT_EQ(gain, 10);

  // A hundred not-ready replies, one more request, and the call fails.
  sim.clear_log();
  sim.adc_not_ready = 1000;
  gain = offset = -1;
  EXPECT_FALSE(camera.getGain(&gain, &offset));
  EXPECT_STREQ(camera.getLastError(), "Failed to set gain");
  EXPECT_EQ(sim.commands_of(141).size(), 101u);
  EXPECT_EQ(gain, -1);

  // setGain skips broken and unready records, 10 ms apart, and gives up after 100 more.
  sim.clear_log();
  sim.adc_not_ready = 2;
  sim.adc_invalid = 3;
  const uint64_t before = clock.slept_us();
  ASSERT_TRUE(camera.setGain(5, 200));
  // Two unready and three broken records are skipped, then two good ones in a row are needed
  // before the write: 2 + 3 + 2 = 7 requests, with one 10 ms sleep for each.
  EXPECT_EQ(sim.commands_of(141).size(), 7u);
  EXPECT_EQ(clock.slept_us() - before, 7u * 10000u);
  sim.clear_log();
  sim.adc_invalid = 1000;
  EXPECT_FALSE(camera.setGain(5, 200));
  EXPECT_STREQ(camera.getLastError(), "Failed to set gain");
  EXPECT_EQ(sim.commands_of(141).size(), 101u);
  // Command 140 must not go out when no valid record was read, since setGain builds its write from
  // that record and would otherwise overwrite the other mode's values with bad data.
  EXPECT_TRUE(sim.commands_of(140).empty());
}

struct Unsupported_Case {
  const char* name;
  int family;
  std::function<bool(MoraneCamera&)> call;
};

TEST_F(Accessories, AnOperationTheCameraLacksFailsWithoutTraffic) {
  // The lambdas capture these three by reference, so they have to outlive the table.
  float f = 0;
  int i = 0;
  uint16_t u = 0;
  const Unsupported_Case cases[] = {
      {"cooling status without a cooler", 3, [&](MoraneCamera& c) { return c.getCoolingStatus(&i, &f, &f); }},
      {"cooling of an always-on cooler", 2, [&](MoraneCamera& c) { return c.setCooling(1.0f); }},
      {"warm-up without a cooler", 4, [](MoraneCamera& c) { return c.initiateWarmUp(); }},
      {"shutter of family 5", 5, [](MoraneCamera& c) { return c.shutter(true); }},
      {"shutter of family 1", 1, [](MoraneCamera& c) { return c.shutter(false); }},
      {"filter wheel without one", 2, [&](MoraneCamera& c) { return c.getFilterWheelStatus(&i, nullptr, &i, &i); }},
      {"filter without a wheel", 5, [](MoraneCamera& c) { return c.setFilter(1); }},
      {"guide relays of family 1", 1, [](MoraneCamera& c) { return c.setGuideRelays(1); }},
      {"guide relays of family 4", 4, [](MoraneCamera& c) { return c.setGuideRelays(1); }},
      {"GPIO of family 2", 2, [&](MoraneCamera& c) { return c.getGPIO(&u); }},
      {"GPIO direction of family 3", 3, [](MoraneCamera& c) { return c.setGPIODirection(1); }},
      {"GPIO state of family 1", 1, [](MoraneCamera& c) { return c.setGPIO(1); }},
      {"gain of family 2", 2, [&](MoraneCamera& c) { return c.getGain(&i, &i); }},
      {"gain setting of family 3", 3, [](MoraneCamera& c) { return c.setGain(1, 1); }},
  };
  for (const Unsupported_Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& sim = plug(c.family, product_of_family(c.family));
    // This applies to all family 2 cases, but the setCooling one is the one that depends on it: a
    // cooler that is always on has nothing to set.
    if (c.family == 2) sim.cooler_flags = 0x01;  // always on
    MoraneCamera& camera = opened(sim);
    // The marker is reset for each case and checked afterwards, so an unsupported call that writes
    // to its int output before failing is caught.
    i = 0x5555;
    EXPECT_FALSE(c.call(camera));
    EXPECT_STREQ(camera.getLastError(), "Unsupported operation");
    EXPECT_TRUE(sim.wire.empty());
    EXPECT_EQ(i, 0x5555);
    destroy(&camera);
    bus.unplug(sim);
  }
}

TEST_F(Accessories, DeviceOperationsOnAClosedCameraSendNothing) {
  // Family 5 has guide relays, GPIO and gain, so those calls can't fail as unsupported and the
  // closed state must be what stops them.
  auto& sim = plug(5, kT5);
  MoraneCamera& camera = opened(sim);
  camera.close();
  // Opening and closing may leave traffic in the log. Clearing it here ties the empty-wire check
  // at the end to the calls below.
  sim.clear_log();
  float f = 0;
  int i = 0;
  uint16_t u = 0;
  std::vector<uint16_t> image(64 * 48);
  const std::vector<std::function<bool()>> calls = {
      [&] { return camera.getTemperatureSensorStatus(1, &f); },
      [&] { return camera.getCoolingStatus(&i, &f, &f); },
      [&] { return camera.setCooling(-5.0f); },
      [&] { return camera.initiateWarmUp(); },
      [&] { return camera.setGuideRelays(1); },
      [&] { return camera.getGPIO(&u); },
      [&] { return camera.setGain(1, 1); },
      [&] { return camera.getGain(&i, &i); },
      [&] { return camera.startExposure(false); },
      [&] { return camera.readCCD(0, 0, 64, 48, 1, 1, 0.1); },
      [&] { return camera.abortExposure(); },
  };
  for (size_t k = 0; k < calls.size(); ++k) {
    // The index is printed because the lambdas carry no names; it gives the position in the list
    // above.
    EXPECT_FALSE(calls[k]()) << k;
    EXPECT_STREQ(camera.getLastError(), "Device is not opened") << k;
  }
  EXPECT_TRUE(sim.wire.empty());
}

}  // namespace
