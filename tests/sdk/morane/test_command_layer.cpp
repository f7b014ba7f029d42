// The USB command layer byte for byte, as the simulated camera saw it: bridge headers and
// their sequence byte, replies, parallel reads, the command framings of families 1, 2 and 5,
// port pairs, SPI words, EEPROM addressing, the firmware upload, flush, ping, application
// start, the ADC set-up and the family-4 registers.

#include "Morane_Test_Support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Sim::Sim_Morane_Camera;

// Builds the 16-byte bridge header with its multi-byte fields low byte first. header(6, s, false,
// 1, 0, 1, 2, 2) gives 06 s 00 01, 00 00 01 00, 02 00 00 00, 02 00 00 00. The last two numbers are
// the reply length and the payload length.
Bytes header(uint8_t code, uint8_t sequence, bool reply, uint8_t value, uint16_t a, uint16_t b,
             uint32_t n, uint32_t payload) {
  return {code, sequence, static_cast<uint8_t>(reply ? 0xFF : 0), value,
          static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(b),
          static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
          static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24),
          static_cast<uint8_t>(payload), static_cast<uint8_t>(payload >> 8),
          static_cast<uint8_t>(payload >> 16), static_cast<uint8_t>(payload >> 24)};
}

// The first argument is taken by value and extended, so the caller's buffer doesn't change.
Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The wire entries from the first bulk OUT on 0x04 whose request code is `code`.
size_t first_request(const Sim_Morane_Camera& sim, uint8_t code, size_t from = 0) {
  for (size_t i = from; i < sim.wire.size(); ++i)
    if (sim.wire[i].kind == 'o' && sim.wire[i].endpoint == 0x04 && !sim.wire[i].bytes.empty() &&
        sim.wire[i].bytes[0] == code)
      return i;
  // Returning the size of the log means "not found", so callers check the index against it before
  // they use it.
  return sim.wire.size();
}

// Sums the lengths of the reads on one endpoint over entries from `from` up to but not including
// `to`. A sum is used so that the check doesn't depend on how many transfers a read is split into.
int bytes_in(const Sim_Morane_Camera& sim, size_t from, size_t to, uint8_t endpoint) {
  int n = 0;
  for (size_t i = from; i < to && i < sim.wire.size(); ++i)
    if (sim.wire[i].kind == 'i' && sim.wire[i].endpoint == endpoint) n += sim.wire[i].length;
  return n;
}

using Command_Layer = Morane_Test;

TEST_F(Command_Layer, ABridgeRequestIsAHeaderWithTheNextSequenceByteAndThePayloadInOneTransfer) {
  auto& sim = plug(3, kTitan);
  MoraneCamera& camera = opened(sim);
  ASSERT_TRUE(camera.setGuideRelays(0x0105));
  // Exactly one request is logged because opened() doesn't leave its own traffic behind. The first
  // sequence byte is then taken from the log, since it depends on how many requests the opening
  // needed.
  ASSERT_EQ(sim.bridge_log.size(), 1u);
  const uint8_t sequence = sim.bridge_log[0].sequence;
  // SPI register 2 with the guide bits 0x5: request 6, value 1, B 1, two reply bytes.
  EXPECT_EQ(sim.wire.at(0).bytes, cat(header(6, sequence, false, 1, 0, 1, 2, 2), {0x20, 0x05}));
  EXPECT_EQ(sim.wire.at(1).kind, 'i');
  EXPECT_EQ(sim.wire.at(1).endpoint, 0x86);
  // The reply is the two requested bytes followed by a four-byte status, read in one transfer.
  EXPECT_EQ(sim.wire.at(1).length, 2 + 4);

  ASSERT_TRUE(camera.setGuideRelays(0));
  ASSERT_TRUE(camera.setGuideRelays(0x000F));
  ASSERT_EQ(sim.bridge_log.size(), 3u);
  // The cast back to one byte matters: after 0xFF the next expected value is 0x00, not 0x100.
  EXPECT_EQ(sim.bridge_log[1].sequence, static_cast<uint8_t>(sequence + 1));
  EXPECT_EQ(sim.bridge_log[2].sequence, static_cast<uint8_t>(sequence + 2));
  EXPECT_EQ(sim.bridge_log[2].payload, (Bytes{0x20, 0x0F}));
}

TEST_F(Command_Layer, TheSequenceByteGrowsByOneOverAWholeOpenAndWrapsInItsLowByte) {
  auto& sim = plug(3, kTitan);
  // This test uses listed().open() and not opened(), because it needs the traffic of the opening
  // itself in the log.
  ASSERT_TRUE(listed().open());
  // A byte wraps after 256 steps, so over 300 requests are certain to cross the wrap once wherever
  // the count starts.
  ASSERT_GT(sim.bridge_log.size(), 300u);  // more than one wrap
  for (size_t i = 1; i < sim.bridge_log.size(); ++i)
    ASSERT_EQ(sim.bridge_log[i].sequence, static_cast<uint8_t>(sim.bridge_log[i - 1].sequence + 1)) << i;
}

TEST_F(Command_Layer, ARequestWithTheReplyFlagAndNoLengthStillReadsItsFourByteStatus) {
  auto& sim = plug(2, k314L);
  ASSERT_TRUE(listed().open());
  const size_t at = first_request(sim, 8);  // parInit
  ASSERT_LT(at + 1, sim.wire.size());
  const auto block = read_test_image("parallel_block_p9.bin");
  // The sequence byte is copied from the wire because its value isn't the point here. The reply
  // flag is set with a reply length of 0, and the 152-byte block follows the header in the same
  // transfer.
  EXPECT_EQ(sim.wire[at].bytes, cat(header(8, sim.wire[at].bytes[1], true, 0, 0, 0, 0, 152), block));
  EXPECT_EQ(sim.wire[at + 1].endpoint, 0x86);
  // With no data bytes requested, what is left to read is the four-byte status. Skipping this read
  // would leave the status queued for the next request.
  EXPECT_EQ(sim.wire[at + 1].length, 4);
}

TEST_F(Command_Layer, AParallelReadAsksTheBridgeForNBytesAndReadsNPlusOne) {
  auto& sim = plug(2, k314L);
  MoraneCamera& camera = opened(sim);
  float degrees = 0;
  ASSERT_TRUE(camera.getTemperatureSensorStatus(1, &degrees));
  // The family-2 frame of command 55 with the sensor word, its completion, then the read.
  ASSERT_GE(sim.wire.size(), 5u);
  // The order on the wire is the rule being checked: the frame on endpoint 0x02, the completion
  // request 10 with its status, and only then request 9 for the answer.
  EXPECT_EQ(sim.wire[0].endpoint, 0x02);
  EXPECT_EQ(sim.wire[0].bytes, (Bytes{0x43, 0x00, 0x4D, 0x00, 0x44, 0x00, 55, 0x00, 0x01, 0x00}));
  EXPECT_EQ(sim.wire[1].bytes, header(10, sim.wire[1].bytes[1], true, 0, 0, 0, 0, 0));
  EXPECT_EQ(sim.wire[2].length, 4);
  // The bridge is asked for 6 bytes, but the host has to read 7, as the sum below shows.
  EXPECT_EQ(sim.wire[3].bytes, header(9, sim.wire[3].bytes[1], false, 0, 0, 6, 0, 0));
  EXPECT_EQ(bytes_in(sim, 4, sim.wire.size(), 0x88), 7);

  // A bridge that sends only the n bytes leaves the read to time out.
  sim.extra_parallel_byte = false;
  EXPECT_FALSE(camera.getTemperatureSensorStatus(1, &degrees));
  EXPECT_STREQ(camera.getLastError(), "Failed to read temperature sensor status");
}

TEST_F(Command_Layer, FamilyTwoFramesSpellCmdWithZeroBytesAndStayEven) {
  auto& sim = plug(2, k314L);
  ASSERT_TRUE(listed().open());
  const auto pings = sim.commands_of(80);
  ASSERT_FALSE(pings.empty());
  // One payload byte: ten bytes, the last a zero.
  EXPECT_EQ(pings[0].frame, (Bytes{0x43, 0x00, 0x4D, 0x00, 0x44, 0x00, 80, 0x00, 'd', 0x00}));
  const auto starts = sim.commands_of(1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].frame, (Bytes{0x43, 0x00, 0x4D, 0x00, 0x44, 0x00, 1, 0x00}));
}

TEST_F(Command_Layer, FamilyOneCommandsGoOverI2cAndItsRepliesKeepEveryOtherByte) {
  auto& sim = plug(1, kLf);
  sim.cooler_power = 77;
  sim.cooler_state_flags = 0x40;
  sim.cooler_target = 0x0312;
  MoraneCamera& camera = opened(sim);
  int state = -1;
  float target = 0, power = 0;
  ASSERT_TRUE(camera.getCoolingStatus(&state, &target, &power)) << camera.getLastError();
  const auto& request = sim.bridge_log.at(0);
  EXPECT_EQ(request.code, 4);
  // Family 1 sends an address byte, the letters H, S, C and the command code through bridge
  // request 4. The payload length is 5 and the status is asked for.
  EXPECT_EQ(request.raw, cat(header(4, request.sequence, true, 0, 0, 1, 0, 5), {0x80, 'H', 'S', 'C', 53}));
  EXPECT_EQ(sim.bridge_log.at(1).code, 9);
  EXPECT_EQ(sim.bridge_log.at(1).b, 8);  // eight bytes read, four meaningful
  EXPECT_EQ(state, MoraneCamera::COOLING_ON);
  // Power is scaled between the cooler's limits of 10 and 200: (77 - 10) * 100 / 190 is about 35.3
  // percent.
  EXPECT_FLOAT_EQ(power, (77.0f - 10.0f) * 100.0f / (200.0f - 10.0f));
  // 0x0312 is 786, which gives about 3.34 degrees. Its two bytes differ, so swapped bytes or a
  // wrongly skipped byte would show up here.
  EXPECT_FLOAT_EQ(target, 0x0312 * 330.0f / 4095.0f - 60.0f);
}

TEST_F(Command_Layer, FamilyFiveExchangesTheCommandAndTakesTheAnswerFromAfterThePayload) {
  auto& sim = plug(5, kT5);
  sim.sensor_raw = 0x0ABC;
  MoraneCamera& camera = opened(sim);
  float degrees = 0;
  ASSERT_TRUE(camera.getTemperatureSensorStatus(1, &degrees));
  ASSERT_EQ(sim.bridge_log.size(), 1u);
  const auto& r = sim.bridge_log[0];
  // Two payload bytes and a six-byte reply: a twelve-byte exchange, the answer at offset 6.
  EXPECT_EQ(r.raw, cat(header(6, r.sequence, false, 2, 3, 1, 12, 12),
                       {'C', 'M', 'D', 55, 0x00, 0x01, 0, 0, 0, 0, 0, 0}));
  EXPECT_FLOAT_EQ(degrees, 0x0ABC * 330.0f / 4095.0f - 60.0f);
  // The read covers the full 12 exchanged bytes plus the four-byte status, and the answer is then
  // taken from offset 6.
  EXPECT_EQ(sim.wire.at(1).length, 12 + 4);
}

TEST_F(Command_Layer, PortPairsAddressAWholePortOrOneLine) {
  auto& sim = plug(3, kTitan);
  ASSERT_TRUE(listed().open());
  std::vector<Bytes> directions, states;
  for (const auto& r : sim.bridge_log) {
    if (r.code == 2) directions.push_back(r.payload);
    // Direction requests are all kept, but collecting states stops at three because only the first
    // three are compared.
    if (r.code == 1 && states.size() < 3) states.push_back(r.payload);
  }
  // One whole-port write, eight single-line writes and the spiInit pair make ten, which keeps the
  // indexes below valid.
  ASSERT_GE(directions.size(), 10u);
  // setPortDirection(0, 0x9F), then setIODir of lines 0, 1, 2 out, 3, 4 in, 5, 6, 7 out.
  EXPECT_EQ(directions[0], (Bytes{0x00, 0x9F, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}));
  EXPECT_EQ(directions[1], (Bytes{0xFE, 0x01, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}));
  EXPECT_EQ(directions[4], (Bytes{0xF7, 0x00, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}));
  EXPECT_EQ(directions[8], (Bytes{0x7F, 0x80, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}));
  // spiInit's direction pair.
  EXPECT_EQ(directions[9], (Bytes{0x0F, 0xE0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}));
  // setPortState(0, 0x80): five pairs and six zero bytes; spiInit's state pair; line 1 high.
  EXPECT_EQ(states[0], (Bytes{0x00, 0x80, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(states[1], (Bytes{0x1F, 0xC0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(states[2], (Bytes{0xFD, 0x02, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Command_Layer, EepromReadsSendTheHighAddressByteAsZero) {
  auto& sim = plug(2, k314L);
  sim.set_colour_record(1);
  MoraneCamera& camera = listed();
  ASSERT_TRUE(camera.open());
  // The colour record at 1000 is asked for at 0x00E8.
  bool found = false;
  // The loop stops one short of the end because each match is checked together with the request
  // after it.
  for (size_t i = 0; i + 1 < sim.bridge_log.size(); ++i) {
    const auto& w = sim.bridge_log[i];
    // 1000 is 0x03E8, but the high byte goes out as 0x00. The address is written with device byte
    // A2, and the five bytes are then read back with A3.
    if (w.code == 4 && w.payload == Bytes{0xA2, 0x00, 0xE8}) {
      EXPECT_EQ(sim.bridge_log[i + 1].payload, Bytes{0xA3});
      EXPECT_EQ(sim.bridge_log[i + 1].n, 5u);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  MoraneCapabilities caps;
  ASSERT_TRUE(camera.getCapabilitiesRecord(nullptr, nullptr, &caps));
  EXPECT_EQ(caps.colourType, MoraneCamera::COLOUR_BAYER);
  EXPECT_EQ(caps.offsetY, 1);
}

TEST_F(Command_Layer, TheFirmwareUploadHaltsWritesEveryRecordOfTheImageAndRuns) {
  auto& sim = plug(2, k314L);
  ASSERT_TRUE(listed().open());
  const Bytes image = read_test_image("bridge_firmware.bin");
  std::vector<std::pair<uint16_t, Bytes>> records;
  // Walks the image the way the upload must: a length byte, a 16-bit address with the low byte
  // first, then the data. Each record takes 3 plus its length, and a length of 0 ends the list.
  for (size_t at = 0; image.at(at) != 0; at += 3u + image[at])
    records.emplace_back(static_cast<uint16_t>(image[at + 1] | (image[at + 2] << 8)),
                         Bytes(image.begin() + static_cast<long>(at) + 3,
                               image.begin() + static_cast<long>(at) + 3 + image[at]));
  EXPECT_EQ(records.size(), 766u);
  // Comparing the full list checks the order, the addresses and the data at once.
  EXPECT_EQ(sim.firmware_records, records);
  // First halt, last run, all as vendor requests 0xA0 of type 0x40.
  const auto& first = sim.wire.front();
  EXPECT_EQ(first.kind, 'c');
  EXPECT_EQ(first.setup.request_type, 0x40);
  EXPECT_EQ(first.setup.request, 0xA0);
  EXPECT_EQ(first.setup.value, 0xE600);
  EXPECT_EQ(first.bytes, Bytes{0x01});
  // The halt is entry 0 and the records are entries 1 to 766, so the run request has to be entry
  // 767. This also proves that one record is one transfer and that nothing else slips in between.
  const auto& run = sim.wire.at(records.size() + 1);
  EXPECT_EQ(run.setup.value, 0xE600);
  EXPECT_EQ(run.bytes, Bytes{0x00});
  EXPECT_TRUE(sim.bridge_running);
  EXPECT_EQ(sim.alt_setting, 1);
}

TEST_F(Command_Layer, ARecordThatMovesNothingStopsTheUploadWithTheBridgeHalted) {
  auto& sim = plug(2, k314L);
  // Ten records go through, and the eleventh transfer moves no bytes. The upload must treat that
  // as a failure and not go on to the next record.
  sim.faults.push_back({"firmware", 10, 1, Sim_Morane_Camera::Fault_Kind::silence});
  MoraneCamera& camera = listed();
  EXPECT_FALSE(camera.open());
  EXPECT_STREQ(camera.getLastError(), "Failed to initialize device");
  EXPECT_TRUE(sim.cpu_halted);
  EXPECT_FALSE(sim.bridge_running);
  EXPECT_EQ(sim.firmware_records.size(), 10u);
  // The run request must not appear anywhere in the log: releasing the processor would start it on
  // a partly loaded program.
  for (const auto& w : sim.wire)
    EXPECT_FALSE(w.kind == 'c' && w.setup.value == 0xE600 && w.bytes == Bytes{0x00});
  EXPECT_EQ(bus.references_of(sim), 1);  // the handle was closed
}

TEST_F(Command_Layer, FlushDrainsWhatTheCameraStillHoldsBeforeIdentification) {
  auto& sim = plug(2, k314L);
  sim.stale_after_boot = 5;
  MoraneCamera& camera = listed();
  ASSERT_TRUE(camera.open()) << camera.getLastError();
  int single = 0;
  // Counts the one-byte read requests. The high half of the length is checked too, because lengths
  // are split over two fields.
  for (const auto& r : sim.bridge_log)
    if (r.code == 9 && r.b == 1 && r.a == 0) ++single;
  EXPECT_EQ(single, 6);  // five stale bytes, then the read that finds nothing

  auto& titan = plug(3, kTitan);
  // The first camera and its device are removed before listed() is called again, so that it finds
  // the family 3 camera.
  destroy(&camera);
  bus.unplug(sim);
  ASSERT_TRUE(listed().open());
  // Family 3 drains in 200000-byte blocks first.
  const size_t at = first_request(titan, 9);
  ASSERT_LT(at, titan.wire.size());
  // The length 200000 is 0x30D40 and doesn't fit in 16 bits, so the header carries 3 in the first
  // field and 0x0D40 in the second.
  EXPECT_EQ(titan.wire[at].bytes, header(9, titan.wire[at].bytes[1], false, 0, 3, 200000 & 0xFFFF, 0, 0));
}

TEST_F(Command_Layer, PingProbesUntilTheCameraAnswers) {
  {
    auto& sim = plug(1, kLf);
    // The probe byte starts at 'd' and goes up by one per attempt. Three silent attempts use up
    // 'd', 'e' and 'f', and commands swallowed by the fault don't appear in the command log.
    sim.faults.push_back({"command 17", 0, 3, Sim_Morane_Camera::Fault_Kind::silence});
    MoraneCamera& camera = listed();
    ASSERT_TRUE(camera.open()) << camera.getLastError();
    std::vector<uint8_t> probes;
    for (const auto& c : sim.commands_of(17)) probes.push_back(c.payload.at(0));
    EXPECT_EQ(probes, (Bytes{'g'}));  // 'd', 'e' and 'f' went unanswered
    destroy(&camera);
    bus.unplug(sim);
  }
  {
    auto& sim = plug(2, k314L);
    sim.faults.push_back({"command 80", 0, 2, Sim_Morane_Camera::Fault_Kind::silence});
    MoraneCamera& camera = listed();
    ASSERT_TRUE(camera.open()) << camera.getLastError();
    const auto pings = sim.commands_of(80);
    ASSERT_EQ(pings.size(), 1u);
    // Two silent attempts leave 'f' as the first probe that the camera receives.
    EXPECT_EQ(pings[0].payload.at(0), 'f');
    destroy(&camera);
    bus.unplug(sim);
  }
  {
    // Family 3 pings by reading the EEPROM product id.
    auto& sim = plug(3, 0xDFAB);
    MoraneCamera& camera = listed();
    // The camera is still listed with this product id; it is the opening that fails, since the
    // ping accepts only an id it knows.
    EXPECT_FALSE(camera.open());
    EXPECT_STREQ(camera.getLastError(), "Failed to initialize device");
    destroy(&camera);
    bus.unplug(sim);
  }
  {
    // Family 5: the kernel probe must come back unchanged, the application probe as 0x7C.
    auto& sim = plug(5, kT5);
    MoraneCamera& camera = listed();
    ASSERT_TRUE(camera.open());
    const auto kernel = sim.commands_of(253);
    ASSERT_FALSE(kernel.empty());
    // The frame is the letters, the code, the probe word and two zero bytes that make room for the
    // two-byte answer.
    EXPECT_EQ(kernel[0].frame, (Bytes{'C', 'M', 'D', 253, 0x00, 0x7B, 0, 0}));
    EXPECT_EQ(sim.commands_of(80).at(0).frame, (Bytes{'C', 'M', 'D', 80, 0x00, 0x7B, 0, 0}));
  }
}

TEST_F(Command_Layer, ApplicationStartPollsUntilTheCameraSaysI) {
  for (int family : {1, 2, 5}) {
    SCOPED_TRACE(family);
    auto& sim = plug(family, product_of_family(family));
    sim.appinit_polls = 5;
    MoraneCamera& camera = listed();
    ASSERT_TRUE(camera.open()) << camera.getLastError();
    destroy(&camera);
    bus.unplug(sim);

    auto& silent = plug(family, product_of_family(family));
    // -1 makes the camera never report that it has started, so the loop has to end by itself.
    silent.appinit_polls = -1;
    MoraneCamera& never = listed();
    const uint64_t before = clock.slept_us();
    EXPECT_FALSE(never.open());
    EXPECT_STREQ(never.getLastError(), "Failed to initialize device");
    // A lower bound of 64 polls at 10 ms, or 640 ms, is used because other steps of the opening
    // may sleep as well.
    EXPECT_GE(clock.slept_us() - before, 64u * 10000u);
    destroy(&never);
    bus.unplug(silent);
  }
}

TEST_F(Command_Layer, TheAdcSetUpClocksTheEightEepromWordsInMostSignificantBitFirst) {
  auto& sim = plug(3, kTitan);
  // The first two words are mirror images: clocked in the wrong bit order, 0x0001 and 0x8000 would
  // appear swapped, and 0x1234 would read 0x2C48.
  sim.set_adc_words({0x0001, 0x8000, 0x1234, 0xFFFF, 0x0000, 0x5555, 0xAAAA, 0x0F0F});
  ASSERT_TRUE(listed().open());
  const auto words = sim.adc_words();
  EXPECT_EQ(sim.adc_words_clocked, std::vector<uint16_t>(words.begin(), words.end()));
  // Matching words aren't enough; the simulator must also have seen no breach of the protocol
  // while they were clocked in.
  EXPECT_TRUE(sim.protocol_errors.empty()) << testing::PrintToString(sim.protocol_errors);
}

TEST_F(Command_Layer, FamilyFourRegistersAreVendorRequestsWithLittleEndianValues) {
  auto& sim = plug(4, kGpm);
  ASSERT_TRUE(listed().open());
  // Ten register writes and two reads are indexed below, so at least twelve entries have to exist.
  ASSERT_GE(sim.wire.size(), 12u);
  const auto& init = sim.wire[0];
  EXPECT_EQ(init.kind, 'c');
  EXPECT_EQ(init.setup.request_type, 0x40);
  EXPECT_EQ(init.setup.request, 0x7F);
  EXPECT_EQ(init.setup.value, 0x0000);
  EXPECT_EQ(init.setup.index, 0xF0F0);
  // The register number goes in the setup value field, and the 32-bit value follows as four data
  // bytes with the low byte first: 0x80000000 is 00 00 00 80.
  EXPECT_EQ(init.bytes, (Bytes{0x00, 0x00, 0x00, 0x80}));
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0x0000, 0x80000000}, {0x081C, 0xC2000000}, {0x083C, 0xC2000000}, {0x0804, 0xC0000000},
      {0x0800, 0xC2000000}, {0x0938, 0x40000000}, {0x0818, 0xC2000000}, {0x0948, 0x3F800000},
      {0x0820, 0xC2000000}, {0x0928, 0x3F800000}};
  // The whole list is compared, so an added, missing or reordered write fails the test. Its ten
  // entries are also why the first read is at wire index 10.
  EXPECT_EQ(sim.register_writes, expected);
  // Then the version and serial reads, type 0xC0.
  EXPECT_EQ(sim.wire[10].setup.request_type, 0xC0);
  EXPECT_EQ(sim.wire[10].setup.value, 0x1F60);
  EXPECT_EQ(sim.wire[11].setup.value, 0x1F20);
  // Unlike family 2, this family opens without a firmware upload, and its alternate setting stays
  // at 0.
  EXPECT_EQ(sim.firmware_uploads, 0);
  EXPECT_EQ(sim.alt_setting, 0);
}

}  // namespace
