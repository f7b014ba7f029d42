// Opening each family: the fields filled from the simulated EEPROM, information stream or
// block, the product-id overrides, the colour record, failures that close the handle, the
// family-1 retries, the filter-wheel wait, and the device data files.

#include <algorithm>
#include <fstream>
#include <iterator>

#include "Morane_Test_Support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Sim::Sim_Morane_Camera;

// Reads the whole file in binary mode, so no byte is translated. A file that cannot be opened
// gives an empty vector instead of an error, so the tests that index into the result first assert
// that it is not empty.
Bytes read_file(const std::string& name) {
  std::ifstream in(std::string(MORANE_DATA_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Asks for the record alone by passing null for the other two outputs. GoogleTest's ASSERT macros
// need a void function, so a refusal is recorded with EXPECT and the caller carries on with a
// record that was not filled in.
MoraneCapabilities capabilities(MoraneCamera& camera) {
  MoraneCapabilities caps;
  EXPECT_TRUE(camera.getCapabilitiesRecord(nullptr, nullptr, &caps));
  return caps;
}

using Open = Morane_Test;

// Each field gets a value of its own, with X and Y different, so a swapped or misplaced field
// shows up as a wrong number. The identity has to be set before open(), which is what reads it.
TEST_F(Open, FamilyOneTakesItsFieldsFromTheStreamTheCoolerReplyAndTheEeprom) {
  auto& sim = plug(1, kLf);
  sim.identity.version_major = 3;
  sim.identity.version_minor = 7;
  sim.identity.pixels_x = 4008;  // the stream carries 4009
  sim.identity.pixels_y = 2672;
  // Sizes are carried here as hundredths of the unit reported: 900 becomes 9.0 and 905 becomes
  // 9.05. The family 3 descriptor further down uses tenths.
  sim.identity.pixel_size_x = 900;
  sim.identity.pixel_size_y = 905;
  sim.identity.max_bin_x = 8;
  sim.identity.max_bin_y = 6;
  // 0x1000 is the bit that gives families 2 and 5 a filter wheel. Here it must have no effect, so
  // hasFilterWheel is expected to stay false.
  sim.identity.flags = 0x1080;  // no capability flag applies to family 1
  sim.sensor_count = 2;
  sim.cooler_flags = 0x04;
  sim.cooler_max = 250;
  sim.cooler_min = 3;
  sim.set_serial(0x00C01234);
  MoraneCamera& camera = listed();
  ASSERT_TRUE(camera.open()) << camera.getLastError();
  const auto c = capabilities(camera);
  EXPECT_EQ(camera.getVersionMajor(), 3u);
  EXPECT_EQ(camera.getVersionMinor(), 7u);
  EXPECT_EQ(c.pixelCountX, 4008);
  EXPECT_EQ(c.pixelCountY, 2672);
  EXPECT_DOUBLE_EQ(c.pixelSizeX, 9.0);
  EXPECT_DOUBLE_EQ(c.pixelSizeY, 9.05);
  EXPECT_EQ(c.maxBinX, 8);
  EXPECT_EQ(c.maxBinY, 6);
  EXPECT_FALSE(c.hasShutter);
  EXPECT_FALSE(c.hasFilterWheel);
  EXPECT_FALSE(c.hasGuidePort);
  EXPECT_EQ(c.tempSensorCount, 2);
  EXPECT_EQ(c.coolerType, MoraneCamera::COOLER_SELECTPOWER);
  EXPECT_EQ(camera.getSerialNumber(), 0x00C01234u);
  // Commands of the identification, in order: start, application start, sensors, sensor 1,
  // cooler.
  const Bytes codes = sim.command_codes();
  // Only the last five codes are compared, since probes and other requests come before them. Two
  // sensors are reported, yet 55 appears once between 54 and 52: the open asks for the status of
  // sensor 1 only.
  const Bytes tail(codes.end() - 5, codes.end());
  EXPECT_EQ(tail, (Bytes{10, 44, 54, 55, 52}));
  EXPECT_EQ(sim.blocks.size(), 2u);
  EXPECT_EQ(sim.blocks.at(1), read_test_image("parallel_block_pl.bin"));
  EXPECT_EQ(sim.i2c_speed, 0);
  EXPECT_EQ(sim.parallel_timeout_ms, 1000);  // family 1 keeps its identification time-outs
  EXPECT_EQ(sim.i2c_timeout_ms, 100);
}

// The counterpart of the family 1 test: here the capability flags do count, one configuration
// block is sent instead of two, and the time-outs are raised when the sequence ends, to 200 ms for
// I2C and 2000 ms for the parallel interface. Family 1 stays at 100 and 1000.
TEST_F(Open, FamilyTwoTakesItsFlagsAndEndsWithItsTimeOuts) {
  auto& sim = plug(2, k314L);
  sim.identity.flags = 0x0180;  // shutter, no guide port
  sim.sensor_count = 0;
  sim.cooler_flags = 0x08;
  MoraneCamera& camera = listed();
  ASSERT_TRUE(camera.open()) << camera.getLastError();
  const auto c = capabilities(camera);
  EXPECT_TRUE(c.hasShutter);
  EXPECT_FALSE(c.hasGuidePort);
  EXPECT_FALSE(c.hasFilterWheel);
  EXPECT_EQ(c.tempSensorCount, 0);
  EXPECT_EQ(c.coolerType, MoraneCamera::COOLER_ONOFF);
  EXPECT_TRUE(sim.commands_of(55).empty());  // no sensor, no sensor status
  EXPECT_EQ(sim.blocks, std::vector<Bytes>{read_test_image("parallel_block_p9.bin")});
  EXPECT_EQ(sim.i2c_timeout_ms, 200);
  EXPECT_EQ(sim.parallel_timeout_ms, 2000);
}

struct Cooler_Case {
  uint16_t flags;
  int type;
};

// The cooler bits are ranked, and the strongest one present decides: 0x10, then 0x04, then 0x08,
// then 0x01. So 0x1F is a set-point cooler although the lower bits are set too, 0x0C selects
// power, and 0x09 is on/off. A value with none of these bits, such as 0x20, means no cooler.
TEST_F(Open, TheCoolingCapabilitiesDecideTheCoolerKind) {
  const Cooler_Case cases[] = {{0x10, MoraneCamera::COOLER_SETPOINT}, {0x1F, MoraneCamera::COOLER_SETPOINT},
                               {0x0C, MoraneCamera::COOLER_SELECTPOWER}, {0x08, MoraneCamera::COOLER_ONOFF},
                               {0x09, MoraneCamera::COOLER_ONOFF}, {0x01, MoraneCamera::COOLER_ALWAYSON},
                               {0x00, MoraneCamera::COOLER_NONE}, {0x20, MoraneCamera::COOLER_NONE}};
  for (int family : {2, 5}) {
    for (const Cooler_Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "family " << family << " flags " << c.flags);
      auto& sim = plug(family, product_of_family(family));
      sim.cooler_flags = c.flags;
      MoraneCamera& camera = listed();
      ASSERT_TRUE(camera.open());
      EXPECT_EQ(capabilities(camera).coolerType, c.type);
      // The camera object goes first, then its device, so that the next pass does not find this
      // one still on the bus. The other table-driven tests clean up in the same order.
      destroy(&camera);
      bus.unplug(sim);
    }
  }
}

TEST_F(Open, FamilyThreeReadsItsDescriptorSerialAndAdcWords) {
  auto& sim = plug(3, kTitan);
  sim.descriptor.version_major = 4;
  sim.descriptor.version_minor = 9;
  sim.descriptor.model = "QS";
  sim.descriptor.flags = 0x06;  // no fast USB, host-side subtraction, no guide port
  sim.descriptor.pixels_x = 3326;
  sim.descriptor.pixels_y = 2504;
  // Tenths of the reported unit: 54 becomes 5.4 and 55 becomes 5.5.
  sim.descriptor.pixel_size_x = 54;
  sim.descriptor.pixel_size_y = 55;
  sim.descriptor.max_bin_x = 3;
  sim.descriptor.max_bin_y = 2;
  sim.descriptor.precharge = -3;
  // The fields set above are only a structure in the simulator until this call lays them out in
  // the EEPROM, where open() reads them. A field changed after it would not reach the driver.
  sim.write_descriptor();
  sim.set_serial(0x11223344);
  MoraneCamera& camera = listed();
  ASSERT_TRUE(camera.open()) << camera.getLastError();
  const auto c = capabilities(camera);
  EXPECT_EQ(camera.getVersionMajor(), 4u);
  EXPECT_EQ(camera.getVersionMinor(), 9u);
  EXPECT_EQ(c.pixelCountX, 3326);
  EXPECT_EQ(c.pixelCountY, 2504);
  EXPECT_DOUBLE_EQ(c.pixelSizeX, 5.4);
  EXPECT_DOUBLE_EQ(c.pixelSizeY, 5.5);
  EXPECT_EQ(c.maxBinX, 3);
  EXPECT_EQ(c.maxBinY, 2);
  EXPECT_FALSE(c.hasGuidePort);
  EXPECT_EQ(c.tempSensorCount, 0);
  EXPECT_EQ(c.coolerType, MoraneCamera::COOLER_NONE);
  EXPECT_DOUBLE_EQ(c.minShortExposure, 0.2);
  EXPECT_EQ(camera.getSerialNumber(), 0x11223344u);
  EXPECT_EQ(sim.blocks, (std::vector<Bytes>{read_test_image("parallel_block_p1.bin"), read_test_image("parallel_block_p3.bin")}));
  EXPECT_EQ(sim.adc_words_clocked.size(), 8u);
  EXPECT_TRUE(sim.commands.empty());  // family 3 has no camera commands
}

// This family answers from registers and not through the bridge, so the bridge log must stay
// empty. The version sits in the upper half of its register: 0x02070123 gives major 0x02 and minor
// 0x07, and the low 16 bits do not show in either. The sensor size is not configured here at all;
// 1280 is built into the driver.
TEST_F(Open, FamilyFourHasFixedCapabilitiesAndItsVersionAndSerialRegisters) {
  auto& sim = plug(4, 0x2004);
  sim.registers[0x1F60] = 0x02070123;
  sim.registers[0x1F20] = 987654;
  MoraneCamera& camera = listed();
  ASSERT_TRUE(camera.open()) << camera.getLastError();
  EXPECT_EQ(camera.getVersionMajor(), 2u);
  EXPECT_EQ(camera.getVersionMinor(), 7u);
  EXPECT_EQ(camera.getSerialNumber(), 987654u);
  EXPECT_EQ(capabilities(camera).pixelCountX, 1280);
  EXPECT_TRUE(sim.bridge_log.empty());
}

TEST_F(Open, FamilyFiveReadsItsInformationBlockGpioVregAndSerial) {
  auto& sim = plug(5, 0xDF3F);
  sim.identity.version_major = 3;
  sim.identity.version_minor = 4;
  sim.identity.flags = 0x1A00;  // filter wheel, 8-bit mode, GPIO, a guide port
  sim.identity.pixels_x = 1600;
  sim.identity.pixels_y = 1200;
  sim.identity.pixel_size_x = 450;
  sim.identity.pixel_size_y = 450;
  sim.identity.max_bin_x = 2;
  sim.identity.max_bin_y = 3;
  sim.gpio_lines = 4;
  sim.serial_word = 0x4321;
  // The regulator time is taken off the exposure when the read delay is worked out: 1.0 s is
  // 1000000 us, less 120 ms, which leaves 880000 us.
  sim.vreg_ms = 120;
  sim.sensor_count = 3;
  MoraneCamera& camera = listed();
  ASSERT_TRUE(camera.open()) << camera.getLastError();
  const auto c = capabilities(camera);
  EXPECT_EQ(camera.getVersionMajor(), 3u);
  EXPECT_EQ(camera.getVersionMinor(), 4u);
  EXPECT_EQ(c.pixelCountX, 1600);
  EXPECT_EQ(c.pixelCountY, 1200);
  EXPECT_DOUBLE_EQ(c.pixelSizeX, 4.5);
  EXPECT_EQ(c.maxBinX, 2);
  EXPECT_EQ(c.maxBinY, 3);
  EXPECT_TRUE(c.hasGuidePort);
  EXPECT_TRUE(c.has8BitMode);
  EXPECT_TRUE(c.hasFilterWheel);
  EXPECT_EQ(c.gpioLineCount, 4);
  EXPECT_EQ(c.tempSensorCount, 3);
  EXPECT_EQ(camera.getSerialNumber(), 0x4321u);
  EXPECT_EQ(camera.readDelayMicros(1.0), 1000000u - 120000u);
  EXPECT_EQ(sim.blocks, (std::vector<Bytes>{read_test_image("parallel_block_p1.bin"), read_test_image("parallel_block_p3.bin")}));
}

// With major version 1 the driver must not ask for the regulator time, so command 145 is never
// sent and a constant 300 ms is used: 1000000 us less 300000 us is the expected 700000.
TEST_F(Open, AFamilyFiveCameraWithFirmwareOneWaitsAFixedVregTime) {
  auto& sim = plug(5, kT5);
  sim.identity.version_major = 1;
  MoraneCamera& camera = listed();
  ASSERT_TRUE(camera.open());
  EXPECT_TRUE(sim.commands_of(145).empty());
  EXPECT_EQ(camera.readDelayMicros(1.0), 700000u);
}

// An empty bayer means that no colour record is written to the EEPROM, which is a different case
// from a record holding a code that is not a Bayer phase.
struct Colour_Case {
  std::optional<int> bayer;
  int type, offset_x, offset_y;
};

// Codes 0 to 3 give a Bayer camera whose offsets are the two bits of the code, the high bit for X
// and the low bit for Y: code 2 is binary 10, so X is 1 and Y is 0. Code 7 lies outside that range
// and gives the same result as having no record, type 1 with zero offsets.
TEST_F(Open, TheColourRecordGivesTheBayerPhase) {
  const Colour_Case cases[] = {{0, 2, 0, 0}, {1, 2, 0, 1}, {2, 2, 1, 0}, {3, 2, 1, 1},
                               {7, 1, 0, 0}, {std::nullopt, 1, 0, 0}};
  for (int family : {1, 2, 3, 5}) {
    for (const Colour_Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "family " << family << " code " << c.bayer.value_or(-1));
      auto& sim = plug(family, product_of_family(family));
      if (c.bayer) sim.set_colour_record(*c.bayer);
      MoraneCamera& camera = listed();
      ASSERT_TRUE(camera.open());
      const auto caps = capabilities(camera);
      EXPECT_EQ(caps.colourType, c.type);
      EXPECT_EQ(caps.offsetX, c.offset_x);
      EXPECT_EQ(caps.offsetY, c.offset_y);
      destroy(&camera);
      bus.unplug(sim);
    }
  }
  // A colour record that cannot be read leaves a monochrome camera that still opens.
  auto& sim = plug(2, k314L);
  sim.set_colour_record(2);
  // Silences the read of the colour record once. Unlike the product id and serial reads in the
  // failure table below, this one is optional: the open goes on without colour.
  sim.faults.push_back({"eeprom 232", 0, 1, Sim_Morane_Camera::Fault_Kind::silence});
  MoraneCamera& camera = listed();
  ASSERT_TRUE(camera.open());
  EXPECT_EQ(capabilities(camera).colourType, MoraneCamera::COLOUR_MONO);
}

// For these product ids the driver replaces the size that the camera reports with a fixed one;
// 0xDF31 also gets a minimum short exposure of 0.2. Each camera is destroyed and unplugged before
// the next is plugged in, so listed() has one candidate.
TEST_F(Open, TwoProductIdsOverrideTheSensorSizeOfTheStream) {
  auto& a = plug(2, 0xDF31);
  MoraneCamera& first = listed();
  ASSERT_TRUE(first.open());
  EXPECT_EQ(capabilities(first).pixelCountX, 3326);
  EXPECT_EQ(capabilities(first).pixelCountY, 2504);
  EXPECT_DOUBLE_EQ(capabilities(first).minShortExposure, 0.2);
  destroy(&first);
  bus.unplug(a);
  auto& b = plug(2, 0xDF50);
  MoraneCamera& second = listed();
  ASSERT_TRUE(second.open());
  EXPECT_EQ(capabilities(second).pixelCountX, 4499);
  EXPECT_EQ(capabilities(second).pixelCountY, 3599);
  destroy(&second);
  bus.unplug(b);
  // It is the EEPROM's product id that counts, not the USB one.
  auto& c = plug(2, k314L);
  // Word 3 holds the product id. Changing it while the USB id stays that of an ordinary camera
  // separates the two sources, and the override must follow the EEPROM.
  c.set_eeprom_word(3, 0xDF31);
  MoraneCamera& third = listed();
  ASSERT_TRUE(third.open());
  EXPECT_EQ(capabilities(third).pixelCountX, 3326);
}

// setup runs after the device is plugged in and before it is listed and opened, so it can break
// one step of a camera that is otherwise sound. The name appears in the trace of a failing case.
struct Failure_Case {
  const char* name;
  int family;
  std::function<void(Sim_Morane_Camera&)> setup;
};

// Breaks one step of the open at a time and expects the same outcome wherever it stops. Family 1
// is absent from the table because a failure there starts the five-second retries, which have
// tests of their own.
TEST_F(Open, AFailedStepClosesTheHandleAndSaysFailedToInitializeDevice) {
  using K = Sim_Morane_Camera::Fault_Kind;
  const Failure_Case cases[] = {
      {"alternate setting refused", 2, [](Sim_Morane_Camera& s) { s.alt_setting_error = LIBUSB_ERROR_IO; }},
      {"interface busy", 2, [](Sim_Morane_Camera& s) { s.claim_error = LIBUSB_ERROR_BUSY; }},
      {"interface busy, family 4", 4, [](Sim_Morane_Camera& s) { s.claim_error = LIBUSB_ERROR_BUSY; }},
      {"processor does not halt", 5, [](Sim_Morane_Camera& s) { s.faults.push_back({"cpu halt"}); }},
      {"processor does not run", 3, [](Sim_Morane_Camera& s) { s.faults.push_back({"cpu run"}); }},
      {"product id unreadable", 2, [](Sim_Morane_Camera& s) { s.faults.push_back({"eeprom 3"}); }},
      {"no identification", 2, [](Sim_Morane_Camera& s) { s.faults.push_back({"command 1"}); }},
      {"no cooler reply", 2, [](Sim_Morane_Camera& s) { s.faults.push_back({"command 52"}); }},
      {"no sensor status", 5, [](Sim_Morane_Camera& s) { s.faults.push_back({"command 55"}); }},
      {"no serial", 2, [](Sim_Morane_Camera& s) { s.faults.push_back({"eeprom 8"}); }},
      {"no descriptor", 3, [](Sim_Morane_Camera& s) { s.faults.push_back({"eeprom 42"}); }},
      {"ADC words unreadable", 3, [](Sim_Morane_Camera& s) { s.faults.push_back({"eeprom 10"}); }},
      {"IO line request fails", 3, [](Sim_Morane_Camera& s) { s.faults.push_back({"bridge 2", 3, 1, K::error, LIBUSB_ERROR_PIPE}); }},
      {"no information block", 5, [](Sim_Morane_Camera& s) { s.faults.push_back({"command 1"}); }},
      {"no vreg time", 5, [](Sim_Morane_Camera& s) { s.faults.push_back({"command 145"}); }},
      {"no GPIO count", 5, [](Sim_Morane_Camera& s) { s.faults.push_back({"command 130"}); }},
      {"no family-5 serial", 5, [](Sim_Morane_Camera& s) { s.faults.push_back({"command 62"}); }},
      {"kernel probe wrong", 5, [](Sim_Morane_Camera& s) { s.faults.push_back({"command 253", 0, -1}); }},
      {"final time-out refused", 2, [](Sim_Morane_Camera& s) { s.faults.push_back({"bridge 12", 5, 1, K::error}); }},
      {"unplugged while opening", 2, [](Sim_Morane_Camera& s) { s.faults.push_back({"bridge 4", 5, 1, K::unplug}); }},
  };
  for (const Failure_Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& sim = plug(c.family, product_of_family(c.family));
    c.setup(sim);
    MoraneCamera& camera = listed();
    EXPECT_FALSE(camera.open());
    EXPECT_STREQ(camera.getLastError(), "Failed to initialize device");
    // The remaining reference is the camera object's own. An open handle holds a second one, so a
    // count of 2 here would mean that a failing path left the handle open.
    EXPECT_EQ(bus.references_of(sim), 1) << "the handle stays open";
    // A camera that failed to open must refuse the request outright, whichever outputs are asked
    // for; here there are none.
    EXPECT_FALSE(camera.getCapabilitiesRecord(nullptr, nullptr, nullptr));
    destroy(&camera);
    bus.unplug(sim);
  }
}

// The message differs from the one in the failure table: this text means that libusb gave no
// handle, the other that a handle was obtained but a later step failed. Nothing may have been sent
// to the device.
TEST_F(Open, ADeviceTheLibraryCannotOpenSaysFailedToOpenDevice) {
  auto& sim = plug(2, k314L);
  sim.open_error = LIBUSB_ERROR_ACCESS;
  MoraneCamera& camera = listed();
  EXPECT_FALSE(camera.open());
  EXPECT_STREQ(camera.getLastError(), "Failed to open device");
  EXPECT_TRUE(sim.wire.empty());
}

// libusb refuses to claim an interface that a kernel driver holds, so the driver has to be
// detached first, exactly once for this open.
TEST_F(Open, AnAttachedKernelDriverIsDetachedBeforeTheClaim) {
  auto& sim = plug(2, k314L);
  sim.kernel_driver_attached = true;
  MoraneCamera& camera = listed();
  ASSERT_TRUE(camera.open()) << camera.getLastError();
  EXPECT_EQ(sim.kernel_detaches, 1);
}

TEST_F(Open, ASecondOpenTouchesNothingAndAReopenRunsTheWholeSequence) {
  auto& sim = plug(2, k314L);
  MoraneCamera& camera = opened(sim);
  EXPECT_TRUE(camera.open());
  // The traffic of the open inside opened() no longer counts here, so an empty log shows that the
  // second open() returned success without talking to the device.
  EXPECT_TRUE(sim.wire.empty());
  camera.close();
  EXPECT_TRUE(camera.open());
  // One upload from opened(), none from the repeated open(), and one from the open after close().
  // Closing therefore discards the initialised state, and the firmware is loaded again.
  EXPECT_EQ(sim.firmware_uploads, 2);
}

// Each attempt starts over with a firmware upload, so the upload counter is also the attempt
// counter. Time is measured on the test clock as the sleep that was requested.
TEST_F(Open, FamilyOneRetriesFiveTimesFiveSecondsApartThenFails) {
  auto& sim = plug(1, kLf);
  sim.faults.push_back({"command 17", 0, -1});  // the camera never answers the probe
  MoraneCamera& camera = listed();
  const uint64_t before = clock.slept_us();
  EXPECT_FALSE(camera.open());
  EXPECT_STREQ(camera.getLastError(), "Failed to initialize device");
  EXPECT_EQ(sim.firmware_uploads, 6);  // the first attempt and five retries
  EXPECT_GE(clock.slept_us() - before, 5u * 5000000u);
  // Five pauses lie between six attempts, 25 s in all. Staying under 30 s shows that no pause
  // follows the last failure, with some room for the shorter waits inside an attempt.
  EXPECT_LT(clock.slept_us() - before, 6u * 5000000u);
  EXPECT_EQ(bus.references_of(sim), 1);
  // The retries count over the life of the object.
  EXPECT_FALSE(camera.open());
  // The earlier call used up the five retries and the count is not reset, so this open() makes a
  // single attempt: 6 + 1 = 7 uploads.
  EXPECT_EQ(sim.firmware_uploads, 7);
}

TEST_F(Open, AFamilyOneCameraThatAnswersOnTheThirdAttemptOpens) {
  auto& sim = plug(1, kLf);
  // The last number is how many probes go unanswered. At ten per attempt, 20 use up the first two
  // attempts, and the third gets its answer, hence three uploads.
  sim.faults.push_back({"command 17", 0, 20});  // ten probes per attempt
  MoraneCamera& camera = listed();
  std::string text;
  {
    // The capture lives in its own block, so it has ended before the expectations run and their
    // output cannot mix with the driver's trace.
    Trace_Capture trace;
    ASSERT_TRUE(camera.open()) << camera.getLastError();
    text = trace.take();
  }
  EXPECT_EQ(sim.firmware_uploads, 3);
  EXPECT_NE(text.find("\n    failed to connect device!!!\n<- MoraneCameraImpl::open 00 - retry\n"),
            std::string::npos);
  EXPECT_EQ(bus.references_of(sim), 2);  // the object's and the one open handle's
}

// With a wheel present, open() waits five seconds and then polls its status with command 135, 100
// ms apart, until it stands still. A wheel that is still moving after the last poll is tolerated,
// whereas a status request that fails is not.
TEST_F(Open, AFilterWheelMakesTheOpenWaitForItToStop) {
  for (int family : {2, 5}) {
    SCOPED_TRACE(family);
    auto& sim = plug(family, product_of_family(family));
    // The bit is added to the flags the family already has, so its other capabilities stay as they
    // were. The cast is needed because the OR of two 16-bit values yields an int.
    sim.identity.flags = static_cast<uint16_t>(sim.identity.flags | 0x1000);
    sim.filter_moving_polls = 3;
    MoraneCamera& camera = listed();
    const uint64_t before = clock.slept_us();
    ASSERT_TRUE(camera.open()) << camera.getLastError();
    EXPECT_GE(clock.slept_us() - before, 5000000u + 3u * 100000u);
    // Three polls report movement and the fourth reports the stop. The sleep must then be at least
    // 5 s plus three 100 ms pauses, 5.3 s.
    EXPECT_EQ(sim.commands_of(135).size(), 4u);
    destroy(&camera);
    bus.unplug(sim);
  }
  // A wheel that never stops is waited for 20 more polls, and the open goes on.
  auto& sim = plug(2, k314L);
  sim.identity.flags = 0x1000;
  sim.filter_moving_polls = 1000;
  MoraneCamera& camera = listed();
  ASSERT_TRUE(camera.open());
  // The first poll plus the 20 further ones, after which the driver stops waiting.
  EXPECT_EQ(sim.commands_of(135).size(), 21u);
  destroy(&camera);
  bus.unplug(sim);
  // A failed status request fails the open.
  auto& silent = plug(2, k314L);
  silent.identity.flags = 0x1000;
  silent.faults.push_back({"command 135"});
  MoraneCamera& failing = listed();
  EXPECT_FALSE(failing.open());
  EXPECT_STREQ(failing.getLastError(), "Failed to initialize device");
}

// The geometry follows two texts of variable length, so its position depends on them, and
// everything has to fit in 64 bytes. Texts of 30 and 20 characters leave enough room; two
// characters more in the second no longer do.
TEST_F(Open, DescriptorTextsThatDoNotEndInsideTheDescriptorFailTheOpen) {
  struct Case {
    const char* name;
    std::string model, manufacturer;
    bool opens;
  };
  const Case cases[] = {
      {"texts end with room for the geometry", std::string(30, 'M'), std::string(20, 'F'), true},
      {"geometry would run past", std::string(30, 'M'), std::string(22, 'F'), false},
      {"manufacturer text never ends", std::string(10, 'M'), std::string(60, 'F'), false},
      {"model text fills everything", std::string(62, 'M'), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& sim = plug(3, kTitan);
    sim.descriptor.model = c.model;
    sim.descriptor.manufacturer = c.manufacturer;
    sim.write_descriptor();  // cut at 64 bytes
    // Clears the 64 bytes behind the descriptor, which starts at offset 42. A text that overran
    // would meet a zero there and seem to end properly, so it is the 64-byte limit itself that has
    // to reject it.
    std::fill(sim.eeprom.begin() + 42 + 64, sim.eeprom.begin() + 42 + 128, 0x00);
    MoraneCamera& camera = listed();
    EXPECT_EQ(camera.open(), c.opens);
    if (!c.opens) {
      EXPECT_STREQ(camera.getLastError(), "Failed to initialize device");
    } else {
      // 64 is the simulator's default width. Reading it back shows that the geometry was found at
      // the right place behind the longest texts that are accepted.
      EXPECT_EQ(capabilities(camera).pixelCountX, 64);
    }
    destroy(&camera);
    bus.unplug(sim);
  }
}

// The same rule for the family 5 information block, tested at its exact limit: 26 and 26
// characters leave just enough room for the words behind the texts, and one more character makes
// the open fail.
TEST_F(Open, InformationBlockTextsThatRunPastTheBlockFailTheOpen) {
  struct Case {
    const char* name;
    size_t model, manufacturer;
    bool opens;
  };
  const Case cases[] = {{"fits exactly", 26, 26, true},
                        {"words would run past", 27, 26, false},
                        {"second text never ends", 10, 60, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& sim = plug(5, kT5);
    sim.identity.model = std::string(c.model, 'M');
    sim.identity.manufacturer = std::string(c.manufacturer, 'F');
    sim.identity.flags = 0;  // no GPIO
    MoraneCamera& camera = listed();
    EXPECT_EQ(camera.open(), c.opens);
    if (!c.opens) {
      EXPECT_STREQ(camera.getLastError(), "Failed to initialize device");
    } else {
      EXPECT_EQ(capabilities(camera).pixelCountX, 64);
    }
    destroy(&camera);
    bus.unplug(sim);
  }
}

// Both cameras have the same product id, so only the list entry tells them apart. Entry 1 is the
// device plugged in second; the first must see no traffic at all, neither firmware nor any other
// request.
TEST_F(Open, FirmwareGoesOnlyToTheCameraThatIsOpened) {
  auto& one = plug(2, k314L);
  auto& other = plug(2, k314L);
  const auto cameras = list();
  ASSERT_EQ(cameras.size(), 2u);
  ASSERT_TRUE(cameras[1]->open());
  EXPECT_EQ(other.firmware_uploads, 1);
  EXPECT_EQ(one.firmware_uploads, 0);
  EXPECT_TRUE(one.wire.empty());
}

// What a user of the program built with the placeholders meets: every camera with a bridge
// is refused before the driver touches it, and the reason says what is missing.
TEST_F(Open, TheBuiltInPlaceholdersAreNeverSentAndTheOpenSaysWhy) {
  // The other tests run on test images that count as genuine. This call puts the program's own
  // data in their place.
  use_built_in_device_data();
  for (const int family : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(family);
    auto& sim = plug(family, product_of_family(family));
    // Gives the driver something to detach, so that the zero detach count below proves that the
    // refusal comes before the device is touched.
    sim.kernel_driver_attached = true;
    MoraneCamera& camera = listed();
    const uint64_t slept = clock.slept_us();
    std::string text;
    {
      Trace_Capture trace;
      // Family 4 does not use the bridge and needs none of this data, so it is the one family that
      // still opens.
      EXPECT_EQ(camera.open(), family == 4) << camera.getLastError();
      text = trace.take();
    }
    EXPECT_EQ(sim.firmware_uploads, 0);
    if (family != 4) {
      EXPECT_STREQ(camera.getLastError(),
                   "The camera maker's bridge firmware is not shipped with this program");
      EXPECT_TRUE(sim.wire.empty());
      EXPECT_TRUE(sim.blocks.empty());
      EXPECT_EQ(sim.kernel_detaches, 0);
      EXPECT_EQ(bus.references_of(sim), 1);  // the object's own: no handle was opened
      EXPECT_EQ(clock.slept_us(), slept);    // and family 1 does not retry
      EXPECT_NE(text.find("device data is a placeholder, nothing sent: The camera maker's bridge "
                          "firmware is not shipped with this program\n"),
                std::string::npos)
          << text;
    }
    destroy(&camera);
    bus.unplug(sim);
  }
}

// With the maker's firmware but a placeholder among the blocks a family needs, nothing is
// sent either; a placeholder block that the family does not use is no obstacle.
TEST_F(Open, APlaceholderConfigurationBlockIsNeverSent) {
  using Image = Morane::Device_Image Morane::Device_Data::*;
  // The placeholder is named by a pointer to a member of Device_Data, so one loop body can mark
  // any of the blocks. The refused rows also show which blocks a family needs: 1 takes p1 and pl,
  // 2 takes p9, 3 and 5 take p1 and p3.
  struct Case {
    int family;
    Image placeholder;
    bool opens;
  };
  const Case cases[] = {
      {1, &Morane::Device_Data::parallel_block_p1, false},
      {1, &Morane::Device_Data::parallel_block_pl, false},
      {2, &Morane::Device_Data::parallel_block_p9, false},
      {3, &Morane::Device_Data::parallel_block_p3, false},
      {5, &Morane::Device_Data::parallel_block_p1, false},
      {5, &Morane::Device_Data::parallel_block_p3, false},
      {3, &Morane::Device_Data::parallel_block_p9, true},
      {2, &Morane::Device_Data::parallel_block_pl, true},
  };
  for (const Case& c : cases) {
    // Several rows share a family, so the trace adds the index of the row. Subtracting the array
    // from the address of c works because c is a reference into the array.
    SCOPED_TRACE(testing::Message() << "family " << c.family << ", case " << (&c - cases));
    // A fresh copy for each pass. Only the genuine flag of one block is changed and its bytes
    // stay, so the loop over sim.blocks can tell whether that block was sent.
    Morane::Device_Data data = test_device_images().data();
    (data.*c.placeholder).genuine = false;
    // The override lasts as long as this object, to the end of the pass. It has to exist before
    // open(), and because it is declared after data it is destroyed before data is.
    const Morane::Device_Data_Override seam(data);
    auto& sim = plug(c.family, product_of_family(c.family));
    MoraneCamera& camera = listed();
    EXPECT_EQ(camera.open(), c.opens) << camera.getLastError();
    if (c.opens) {
      EXPECT_EQ(sim.firmware_uploads, 1);
      for (const Bytes& block : sim.blocks)
        EXPECT_NE(block, Bytes((data.*c.placeholder).bytes.begin(), (data.*c.placeholder).bytes.end()));
    } else {
      EXPECT_STREQ(camera.getLastError(),
                   "The camera maker's parallel-interface configuration is not shipped with this "
                   "program");
      EXPECT_TRUE(sim.wire.empty());
      EXPECT_EQ(sim.firmware_uploads, 0);
    }
    destroy(&camera);
    bus.unplug(sim);
  }
}

// Compares the images compiled into the program with the data files byte by byte, so a change to
// one without the other fails here.
TEST_F(Open, TheBuiltInImagesAreTheDataFilesAndKnownAsPlaceholders) {
  use_built_in_device_data();
  const std::pair<const char*, Morane::Device_Image> images[] = {
      {"bridge_firmware.bin", Morane::bridge_firmware()},
      {"parallel_block_p1.bin", Morane::parallel_block_p1()},
      {"parallel_block_p9.bin", Morane::parallel_block_p9()},
      {"parallel_block_p3.bin", Morane::parallel_block_p3()},
      {"parallel_block_pl.bin", Morane::parallel_block_pl()},
  };
  const std::string mark = "Orvix";
  for (const auto& [name, image] : images) {
    SCOPED_TRACE(name);
    Bytes file = read_file(name);
    EXPECT_EQ(Bytes(image.bytes.begin(), image.bytes.end()), file);
    EXPECT_FALSE(image.genuine);
    // A file of the same format without the placeholders' mark, as the maker's is, counts
    // as the maker's.
    for (auto at = file.begin(); (at = std::search(at, file.end(), mark.begin(), mark.end())) != file.end();)
      *at = 'o';
    // The loop above overwrites the first character of each mark it finds, which breaks the mark
    // without moving a byte. The search resumes at the same place, where the mark no longer
    // matches, so the loop comes to an end.
    EXPECT_FALSE(Morane::is_placeholder(file));
  }
}

TEST_F(Open, TheDeviceDataFilesAreInTheirFormats) {
  const Bytes image = read_file("bridge_firmware.bin");
  ASSERT_FALSE(image.empty());
  size_t at = 0, records = 0;
  uint32_t highest = 0;
  // A record is a length byte, a 16-bit address with the low byte first, and then that many data
  // bytes; a length of zero ends the image. The bytes 10 00 01 in hex, for example, start 16 data
  // bytes at 0x0100: the highest address becomes 0x010F and the position moves on by 19.
  while (at < image.size() && image[at] != 0) {
    const size_t length = image[at];
    // Has to come before the address is read, since the loop condition only guarantees that the
    // length byte exists.
    ASSERT_LE(at + 3 + length, image.size()) << "record " << records << " runs past the image";
    highest = std::max<uint32_t>(highest, static_cast<uint32_t>((image[at + 1] | (image[at + 2] << 8)) + length - 1));
    at += 3 + length;
    ++records;
  }
  // The loop also stops when the image simply runs out. Only a position still inside the image
  // means that it stopped at a zero length.
  ASSERT_LT(at, image.size()) << "no end record";
  EXPECT_EQ(records, 766u);
  EXPECT_EQ(image.size(), 6773u);
  EXPECT_EQ(highest, 0x1A97u);
  for (const char* name : {"parallel_block_p1.bin", "parallel_block_p9.bin", "parallel_block_p3.bin",
                           "parallel_block_pl.bin"}) {
    const Bytes block = read_file(name);
    ASSERT_FALSE(block.empty()) << name;
    // The top bit of the first byte tells the two block sizes apart, 172 bytes when it is set and
    // 152 when it is clear. The check for an empty file above protects this access.
    EXPECT_EQ(block.size(), (block[0] & 0x80) ? 172u : 152u) << name;
  }
  // Pins one block to the longer form, so the test cannot pass with the short size alone.
  EXPECT_EQ(read_file("parallel_block_p1.bin").size(), 172u);
}

}  // namespace
