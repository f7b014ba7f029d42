// Discovery and the camera object: the model table, the count and references of `list`, the
// defaults of a new object, the tuning parameters, the capability record of each family and
// the diagnostic trace.

#include <cstring>
#include <string>

#include "Morane_Test_Support.h"

namespace {

// The expected answers for one model, written out here so that a changed id, name or family in the
// library's own table shows up as a failure.
struct Model_Row {
  const char* name;
  uint16_t product;
  int family;
};

const Model_Row kTable[] = {
    {"Morane Titan", 0xDF2E, 3},    {"Tessaly HS", 0xDF2F, 3},      {"Morane QS50", 0xDFAB, 3},
    {"Morane QS14", 0xDFAD, 3},     {"Morane QS03", 0xDFAE, 3},     {"Morane 314L+", 0xDF29, 2},
    {"Morane 314E", 0xDF2B, 2},     {"Morane 314L", 0xDF2C, 2},     {"Morane 320E", 0xDF30, 2},
    {"Morane 383L+", 0xDF31, 2},    {"Morane 420", 0xDF33, 2},      {"Morane 450", 0xDF34, 2},
    {"Morane 428ex", 0xDF35, 2},    {"Morane 460ex", 0xDF36, 2},    {"Morane 490ex", 0xDF3A, 2},
    {"Morane T5", 0xDF3B, 5},       {"Morane One", 0xDF3C, 2},      {"Morane 414ex", 0xDF3D, 2},
    {"Morane 4120ex", 0xDF3E, 2},   {"Morane Infinity", 0xDF3F, 5}, {"Morane TS14", 0xDFAC, 2},
    {"Morane TS20", 0xDFB0, 2},     {"Morane FS50", 0xDFB4, 2},     {"Morane FS28", 0xDFB5, 2},
    {"Morane FS60", 0xDFB6, 2},     {"Morane FS90", 0xDFB8, 2},     {"Morane VS", 0xDFBB, 5},
    {"Morane GPC", 0x2004, 4},      {"Morane GPM", 0x2005, 4},      {"Morane LF", 0xDF28, 1},
    {"Morane KS11000", 0xDFB7, 1},  {"Helion LF", 0xDFA8, 1},       {"Morane 16200", 0xDF50, 2},
};

using Discovery = Morane_Test;

TEST_F(Discovery, EveryProductIdOfTheTableNamesItsModelAndOpensAsItsFamily) {
  // Catches a row lost from this table, which would otherwise just shrink the coverage; a new
  // model needs its row and a new count.
  ASSERT_EQ(std::size(kTable), 33u);
  for (const Model_Row& row : kTable) {
    SCOPED_TRACE(row.name);
    auto& sim = plug(row.family, row.product);
    // The QS models answer the probe with the Titan's EEPROM id.
    if (row.family == 3) sim.set_eeprom_word(3, 0xDF2E);
    const auto found = list();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0]->getName(), row.name);
    ASSERT_TRUE(found[0]->open()) << found[0]->getLastError();
    const char* name = nullptr;
    int family = 0;
    MoraneCapabilities caps;
    ASSERT_TRUE(found[0]->getCapabilitiesRecord(&name, &family, &caps));
    // The name has to follow the USB product id and not the EEPROM word: for the QS50 row 0xDFAB
    // decides, although the EEPROM says 0xDF2E.
    EXPECT_STREQ(name, row.name);
    EXPECT_EQ(family, row.family);
    // Opening uploads firmware exactly once, except on family 4, whose count must stay at 0.
    EXPECT_EQ(sim.firmware_uploads, row.family == 4 ? 0 : 1);
    found[0]->close();
    destroy(found[0]);
    bus.unplug(sim);
  }
}

TEST_F(Discovery, ListsOnlyTableProductsUpToMaxWithOneReferenceForEachObject) {
  auto& first = plug(2, k314L);
  Sim::Sim_Morane_Camera other(2, 0x1234);  // not in the table
  bus.plug(other);
  auto& second = plug(5, kT5);
  second.vendor_id = 0x0403;  // another maker's vendor id: the product id alone decides

  // With a maximum of 1 the search ends at the first match, and the T5 behind it must be left
  // without a reference.
  const auto one = list(1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_STREQ(one[0]->getName(), "Morane 314L");
  EXPECT_EQ(bus.references_of(first), 1);
  EXPECT_EQ(bus.references_of(second), 0);

  const auto both = list(10);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_STREQ(both[0]->getName(), "Morane 314L");
  EXPECT_STREQ(both[1]->getName(), "Morane T5");
  EXPECT_NE(both[0], one[0]);  // every call makes new objects
  // Two objects now stand for the first camera, one from each call, and each holds its own
  // reference, while the T5 was listed once. Destroying one of the two below takes the count from
  // 2 to 1.
  EXPECT_EQ(bus.references_of(first), 2);
  EXPECT_EQ(bus.references_of(second), 1);
  EXPECT_EQ(bus.references_of(other), 0);
  EXPECT_EQ(bus.lists_out(), 0);
  EXPECT_TRUE(first.wire.empty()) << "discovery talks to no camera";

  destroy(one[0]);
  EXPECT_EQ(bus.references_of(first), 1);
  // This camera is a local variable, unlike those made by plug, so it has to leave the bus before
  // the end of the test destroys it.
  bus.remove(other);
}

// The two devices are skipped for different reasons: one has a product id outside the table, the
// other has a table id that cannot be learned because its descriptor read fails.
TEST_F(Discovery, ABusWithoutATableProductOrWithAnUnreadableDeviceListsNothing) {
  auto& foreign = plug(2, 0x1234);
  auto& broken = plug(2, k314L);
  broken.descriptor_fails = true;
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(bus.references_of(foreign) + bus.references_of(broken), 0);
}

TEST_F(Discovery, AMaxBelowOneWritesTheAssertionLineAndReturnsZero) {
  plug(2, k314L);
  MoraneCamera* table[2] = {nullptr, nullptr};
  testing::internal::CaptureStderr();
  // A camera is plugged in, so the zero comes from the bad maximum and not from an empty bus. The
  // assertion just prints its line: had it ended the process, the second call with -3 would not
  // run.
  EXPECT_EQ(MoraneCamera::list(table, 0), 0);
  EXPECT_EQ(MoraneCamera::list(table, -3), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Assertion \"max>0\" failed (moraneccdusb, "), std::string::npos) << err;
  EXPECT_EQ(table[0], nullptr);
}

TEST_F(Discovery, ANewObjectHasItsDefaultsAndTouchesNoDevice) {
  auto& sim = plug(3, kTitan);
  MoraneCamera& camera = listed();
  EXPECT_STREQ(camera.getLastError(), "No error");
  EXPECT_EQ(camera.getSerialNumber(), 0u);
  EXPECT_EQ(camera.getVersionMajor(), 0u);
  EXPECT_EQ(camera.getVersionMinor(), 0u);
  // The packet size default is 24 * 1024 * 1024. The two delays are in microseconds, 0.2 s and 0.1
  // s, and are read on family 3 because family 2 answers a delay parameter with 0 and an error.
  EXPECT_EQ(camera.getParam(MoraneCamera::PARAM_MAX_PACKET_SIZE), 25165824);
  EXPECT_EQ(camera.getParam(MoraneCamera::PARAM_QUICKER_START_EXPOSURE_DELAY), 200000);
  EXPECT_EQ(camera.getParam(MoraneCamera::PARAM_QUICKER_READ_CCD_DELAY), 100000);
  EXPECT_STREQ(camera.getLastError(), "No error");
  EXPECT_FALSE(camera.getCapabilities(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr));
  EXPECT_STREQ(camera.getLastError(), "Device is not opened");
  EXPECT_TRUE(sim.wire.empty());
}

struct Param_Case {
  int family;
  int id;
  long value;
  bool accepted;
};

TEST_F(Discovery, TuningParametersAreAcceptedPerFamily) {
  // Ids 1 and 2 are taken on family 3 and refused on the other families tried, while id 3 is taken
  // on each family tried. 0 and 4 are no parameters. A packet size of 0 and negative values are
  // refused even where the family takes the id.
  const Param_Case cases[] = {
      {3, 1, 150000, true}, {3, 2, 50000, true}, {3, 3, 65536, true}, {2, 1, 150000, false},
      {5, 2, 50000, false}, {2, 3, 1 << 20, true}, {4, 3, 512, true},  {2, 0, 1, false},
      {2, 4, 1, false},     {3, 3, 0, false},      {3, 1, -1, false},  {2, 3, -512, false},
  };
  for (const Param_Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << " id " << c.id << " value " << c.value);
    auto& sim = plug(c.family, product_of_family(c.family));
    MoraneCamera& camera = listed();
    // For an id that the family lacks, this read gives 0 and already sets "Invalid parameter". On
    // a row such as family 3, id 3, value 0 the read succeeds, so there the error text below can
    // come only from setParam.
    const long before = camera.getParam(c.id);
    EXPECT_EQ(camera.setParam(c.id, c.value), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(camera.getParam(c.id), c.value);
      EXPECT_STREQ(camera.getLastError(), "No error");
    } else {
      EXPECT_STREQ(camera.getLastError(), "Invalid parameter");
      EXPECT_EQ(camera.getParam(c.id), before);
    }
    destroy(&camera);
    bus.unplug(sim);
  }
}

TEST_F(Discovery, ARefusedGetParamReadsZeroWithInvalidParameter) {
  plug(2, k314L);
  MoraneCamera& camera = listed();
  EXPECT_EQ(camera.getParam(MoraneCamera::PARAM_QUICKER_START_EXPOSURE_DELAY), 0);
  EXPECT_STREQ(camera.getLastError(), "Invalid parameter");
  // The refusal concerns the id and not the camera: id 3, the packet size, still reads on the same
  // object.
  EXPECT_EQ(camera.getParam(3), 25165824);
}

TEST_F(Discovery, CapabilitiesNeedAnOpenCameraAndAccessorsKeepTheirValuesAfterClose) {
  auto& sim = plug(2, k314L);
  sim.set_serial(0x00ABCDEF);
  MoraneCamera& camera = listed();
  ASSERT_TRUE(camera.open());
  MoraneCapabilities caps;
  const char* name = nullptr;
  int family = 0;
  ASSERT_TRUE(camera.getCapabilitiesRecord(&name, &family, &caps));
  EXPECT_STREQ(name, "Morane 314L");
  EXPECT_EQ(family, 2);
  camera.close();
  EXPECT_EQ(bus.references_of(sim), 1);  // the handle is gone, the object's reference stays
  EXPECT_FALSE(camera.getCapabilitiesRecord(&name, &family, &caps));
  EXPECT_STREQ(camera.getLastError(), "Device is not opened");
  // The record needs the open device, but the serial number and version were stored by open and
  // stay readable.
  EXPECT_EQ(camera.getSerialNumber(), 0x00ABCDEFu);
  EXPECT_EQ(camera.getVersionMajor(), 1u);
}

struct Record_Case {
  int family;
  uint16_t product;
  MoraneCapabilities expected;
};

TEST_F(Discovery, TheCapabilityRecordOfEachFamily) {
  // The values are given by position, in the order of the comparisons below, so a field added or
  // moved in MoraneCapabilities shifts whatever follows it.
  MoraneCapabilities f1{false, false, false, false, 0, 64, 48, 7.4, 7.4, 4, 4, 1,
                        MoraneCamera::COOLER_SETPOINT, 1, 0, 0, true, 0.001, 2.46};
  MoraneCapabilities f2{true, true, false, false, 0, 64, 48, 7.4, 7.4, 4, 4, 1,
                        MoraneCamera::COOLER_SETPOINT, 1, 0, 0, true, 0.001, 3.0};
  // Product 0xDF31 shares the family-2 record except for a sensor of 3326 x 2504 pixels and a
  // shortest exposure of 0.2 s, so these fields depend on the model and not on the family alone.
  MoraneCapabilities f2_383 = f2;
  f2_383.pixelCountX = 3326;
  f2_383.pixelCountY = 2504;
  f2_383.minShortExposure = 0.2;
  MoraneCapabilities f3{false, true, false, false, 0, 64, 48, 7.4, 7.4, 4, 4, 0,
                        MoraneCamera::COOLER_NONE, 1, 0, 0, true, 0.001, 1.398};
  // Family 4 is the one record here without long exposures, which agrees with its refusal of
  // startExposure.
  MoraneCapabilities f4{false, false, false, false, 0, 1280, 960, 3.75, 3.75, 2, 2, 0,
                        MoraneCamera::COOLER_NONE, 0, 0, 0, false, 0.001, 0.5};
  MoraneCapabilities f5{false, true, true, false, 8, 64, 48, 7.4, 7.4, 4, 4, 1,
                        MoraneCamera::COOLER_SETPOINT, 1, 0, 0, true, 0.001, 3.0};
  const Record_Case cases[] = {{1, kLf, f1},    {2, k314L, f2}, {2, 0xDF31, f2_383},
                               {3, kTitan, f3}, {4, kGpm, f4},  {5, kT5, f5}};
  for (const Record_Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << " product " << std::hex << c.product);
    auto& sim = plug(c.family, c.product);
    MoraneCamera& camera = listed();
    ASSERT_TRUE(camera.open()) << camera.getLastError();
    MoraneCapabilities r;
    ASSERT_TRUE(camera.getCapabilitiesRecord(nullptr, nullptr, &r));
    const MoraneCapabilities& e = c.expected;
    EXPECT_EQ(r.hasShutter, e.hasShutter);
    EXPECT_EQ(r.hasGuidePort, e.hasGuidePort);
    EXPECT_EQ(r.has8BitMode, e.has8BitMode);
    EXPECT_EQ(r.hasFilterWheel, e.hasFilterWheel);
    EXPECT_EQ(r.gpioLineCount, e.gpioLineCount);
    EXPECT_EQ(r.pixelCountX, e.pixelCountX);
    EXPECT_EQ(r.pixelCountY, e.pixelCountY);
    EXPECT_DOUBLE_EQ(r.pixelSizeX, e.pixelSizeX);
    EXPECT_DOUBLE_EQ(r.pixelSizeY, e.pixelSizeY);
    EXPECT_EQ(r.maxBinX, e.maxBinX);
    EXPECT_EQ(r.maxBinY, e.maxBinY);
    EXPECT_EQ(r.tempSensorCount, e.tempSensorCount);
    EXPECT_EQ(r.coolerType, e.coolerType);
    EXPECT_EQ(r.colourType, e.colourType);
    EXPECT_EQ(r.offsetX, e.offsetX);
    EXPECT_EQ(r.offsetY, e.offsetY);
    EXPECT_EQ(r.supportsLongExposure, e.supportsLongExposure);
    EXPECT_DOUBLE_EQ(r.minShortExposure, e.minShortExposure);
    EXPECT_DOUBLE_EQ(r.maxShortExposure, e.maxShortExposure);
    camera.close();
    destroy(&camera);
    bus.unplug(sim);
  }
}

TEST_F(Discovery, TheTraceIsOffByDefault) {
  auto& sim = plug(2, k314L);
  // Capture begins before the camera is opened, since open itself writes many lines when the trace
  // is on.
  testing::internal::CaptureStderr();
  MoraneCamera& camera = opened(sim);
  float degrees = 0;
  EXPECT_TRUE(camera.getTemperatureSensorStatus(1, &degrees));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Discovery, TheTraceShowsEntryStepAndExitLinesIndentedByNesting) {
  auto& sim = plug(2, k314L);
  MoraneCamera& camera = listed();
  std::string text;
  {
    Trace_Capture trace;
    ASSERT_TRUE(camera.open());
    float degrees = 0;
    ASSERT_TRUE(camera.getTemperatureSensorStatus(1, &degrees));
    text = trace.take();
  }
  EXPECT_TRUE(sim.protocol_errors.empty());
  // Matches whole lines, so the indentation counts: the line must follow a line break or start the
  // text, which the rfind at position 0 tests.
  const auto has = [&](const std::string& line) { return text.find("\n" + line + "\n") != std::string::npos || text.rfind(line + "\n", 0) == 0; };
  EXPECT_TRUE(has("-> MoraneCameraImpl::open()")) << text.substr(0, 400);
  // Each nested call moves one space to the right, and a step line stands four spaces to the right
  // of its method's arrow: writeFW is at 2 and its steps at 6, openDevice at 1 and its pid at 5.
  EXPECT_TRUE(has(" -> MoraneCameraImpl::openDevice()"));
  EXPECT_TRUE(has("  -> MoraneCameraImpl::writeFW()"));
  EXPECT_TRUE(has("      cpu stopped 1"));
  EXPECT_TRUE(has("      cpu started 1"));
  EXPECT_TRUE(has("  <- MoraneCameraImpl::writeFW 1"));
  EXPECT_TRUE(has("     pid = df2c"));
  EXPECT_TRUE(has(" <- MoraneCameraImpl::openDevice 1"));
  EXPECT_TRUE(has("<- MoraneCameraImpl::open 1"));
  // Buffers: four bytes at most, and three dots when there are more.
  EXPECT_TRUE(has("-> MoraneCameraImpl::getTemperatureSensorStatus(1)"));
  EXPECT_TRUE(has(" -> MoraneCameraImpl::sendCommand(55, [0x01 0x00 ], 2, 6)"));
  EXPECT_NE(text.find("[0x00 0x4f 0x72 0x76 ...], 152, 0)"), std::string::npos);  // block P9
  // The application-start polls are muted.
  const size_t polls_from = text.find("-> MoraneCameraImpl::appInit()");
  const size_t polls_to = text.find("APPINIT completed");
  // These two checks must stop the test, because substr throws when its start is npos.
  ASSERT_NE(polls_from, std::string::npos);
  ASSERT_NE(polls_to, std::string::npos);
  const std::string polls = text.substr(polls_from, polls_to - polls_from);
  // Muting covers the inner reads alone: command 44 still appears in the cut-out text, while
  // parRead does not.
  EXPECT_NE(polls.find("sendCommand(44"), std::string::npos);
  EXPECT_EQ(polls.find("parRead"), std::string::npos) << polls;
}

}  // namespace
