// The PCIe road over a simulated frame-grabber card: the driver calls and records, every
// command packet byte for byte, vendor commands and their time-outs, the frame-memory
// registers, the frame ring, the single-frame read, and a PCIe camera found at the start,
// opened and streaming live through the receive thread, the ring and the parser.

#include <chrono>
#include <cstring>
#include <thread>

#include "Hvx_Pcie_Test.h"
#include "Hvx_Sdk_Test.h"
#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/PCIE.h"
#include "sdk/hvxccd/src/PCIEIO.h"
#include "sim/SimRiffaCard.h"

namespace {

using Sim::SimRiffaCard;
using namespace std::chrono_literals;

// Waits in real time, because the receive threads run on their own. The condition is tested before
// the limit, so one that already holds returns at once. It may be called many times, so a
// condition that consumes data must do so only in the call that succeeds.
template <typename F>
bool eventually(F done, std::chrono::milliseconds limit = 2min) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Gives the serial as a reference to an array of exactly 16 bytes. It points into the camera's own
// storage, so that camera must outlive the result.
const uint8_t (&serial_of(const SimRiffaCard::Camera& c))[16] {
  return *reinterpret_cast<const uint8_t(*)[16]>(c.serial.data());
}

// Low byte first; the caller must make sure that at + 3 lies inside the packet.
uint32_t le32(const std::vector<uint8_t>& p, size_t at) {
  return uint32_t{p[at]} | uint32_t{p[at + 1]} << 8 | uint32_t{p[at + 2]} << 16 | uint32_t{p[at + 3]} << 24;
}
// The checksum is a plain sum of bytes: the first 32 of a 48-byte packet or the first 96 of a
// 112-byte one, stored in the last four bytes of each. count must not exceed the packet's size.
uint32_t byte_sum(const std::vector<uint8_t>& p, size_t count) {
  uint32_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum += p[i];
  return sum;
}

// A card opened by hand and one camera link on channels 1 and 2.
class Hvx_Pcie_Link : public ::testing::Test {
 protected:
  // The overrides for the device and the clock are members built before this body runs, so the
  // channel opens on the simulated card.
  Hvx_Pcie_Link() : seam_(card), clock_seam_(clock_) {
    hvxccd_internalReset();
    gl_msgEnable = 0;
    channel.init();
    EXPECT_NE(channel.open(0), nullptr);
    link.init();
    link.dataChannel = 1;
    link.commandChannel = 2;
    link.card = &channel;
  }
  ~Hvx_Pcie_Link() override {
    channel.close();
    // Checked after the close, so a descriptor that was opened and not given back fails the test
    // in which it happened.
    EXPECT_EQ(card.open_descriptors(), 0);
    hvxccd_internalReset();
  }
  // The packets sent on `channel` since the log was cleared.
  std::vector<std::vector<uint8_t>> packets_on(int32_t ch) {
    std::vector<std::vector<uint8_t>> found;
    for (const auto& p : card.sent_on(ch)) found.push_back(p.bytes);
    return found;
  }

  // Must stay ahead of seam_, which is built from it; members are destroyed in reverse order, so
  // the override also goes before the card does.
  SimRiffaCard card;

 private:
  Virtual_Clock clock_;
  Hvxccd::Riffa_Device_Override seam_;
  Hvxccd::Clock_Source_Override clock_seam_;

 protected:
  Log_Lines log;
  PcieChannel channel;
  PcieCameraLink link;
};

TEST_F(Hvx_Pcie_Link, RegisterAndControlPacketsByteForByte) {
  card.clear_log();
  // The result is the number of 32-bit words sent: 12 words are the 48 bytes of the packet.
  ASSERT_EQ(PcieWriteRegister(&link, 13, 0xFF), 12u);
  ASSERT_EQ(PcieWriteRegister(&link, 9, 0x55), 12u);
  ASSERT_EQ(PcieWriteControl(&link, 0, 0), 12u);
  ASSERT_EQ(PcieWriteControl(&link, 5, 0x7E), 12u);
  const auto sent = card.sent();
  ASSERT_EQ(sent.size(), 4u);
  for (const auto& p : sent) {
    EXPECT_EQ(p.channel, 2);
    EXPECT_EQ(p.words, 12u);
    EXPECT_EQ(p.timeout_ms, 25000u);
  }
  std::vector<uint8_t> reg13(48, 0);
  const uint8_t head[] = {4, 0, 0, 0, 3, 0, 0, 0, 0x65, 0x66, 0x66, 0x66, 0x22, 0x33, 0xEE, 0xAA};
  std::copy(std::begin(head), std::end(head), reg13.begin());
  // The registers sit in pairs of number and value from byte 16, starting with register 10, so
  // register 13 is at 16 + 2 x 3 = 22.
  reg13[22] = 13;
  reg13[23] = 0xFF;
  reg13[44] = 0x97;
  reg13[45] = 0x04;
  EXPECT_EQ(sent[0].bytes, reg13) << "checksum 0x497";
  // Register 9 is no register of the packet: no pair is filled.
  std::vector<uint8_t> reg9 = reg13;
  reg9[22] = reg9[23] = 0;
  // Without the pair the sum falls by 13 + 255, from 1175 to 907.
  const uint32_t sum9 = byte_sum(reg9, 32);
  reg9[44] = static_cast<uint8_t>(sum9);
  reg9[45] = static_cast<uint8_t>(sum9 >> 8);
  EXPECT_EQ(sent[1].bytes, reg9);
  // The control bank, all zero, then with byte 5 set.
  EXPECT_EQ(le32(sent[2].bytes, 0), 0x40404040u);
  EXPECT_EQ(le32(sent[2].bytes, 4), 3u);
  EXPECT_EQ(le32(sent[2].bytes, 8), PCIE_CTRL_WRITE_C);
  EXPECT_EQ(le32(sent[2].bytes, 12), PCIE_MAGIC_WRITE);
  EXPECT_EQ(le32(sent[2].bytes, 44), 0x3F9u);
  EXPECT_EQ(sent[3].bytes[16 + 5], 0x7E);
  EXPECT_EQ(le32(sent[3].bytes, 44), 0x3F9u + 0x7E);
  // The link remembers its control bytes and each write sends the whole bank, so a value set
  // earlier goes out again with the next one.
  EXPECT_EQ(link.controlBank[5], 0x7E);
  EXPECT_EQ(PcieWriteControl(&link, 16, 1), 0xFFFFFFFFu) << "beyond the bank";
  // The chunk request is the register-13 packet with its fixed words.
  std::vector<uint8_t> request(DDRReadRequest, DDRReadRequest + 48);
  std::vector<uint8_t> want = reg13;
  want[0] = 0x44, want[1] = 0x33, want[2] = 0x22, want[3] = 0x11;
  // This last word is a fixed value and not the sum of the bytes, so the checksum rule must not be
  // applied to this packet.
  want[44] = 0xD1, want[45] = 0x9C, want[46] = 0xFA, want[47] = 0x35;
  EXPECT_EQ(request, want);
}

TEST_F(Hvx_Pcie_Link, FrameMemoryRegistersInUnitsOfEightBytes) {
  // The first register is the lowest byte: {0x10, 0, 0, 1} is 0x01000010, and times 8 that is
  // 0x08000080. From 0x20000000 units on, the byte count no longer fits 32 bits and the second
  // case answers 0x20000000; 0x1FFFFFFF is the largest that still fits.
  struct Case { std::array<int, 4> r; uint32_t bytes; };
  for (const Case c : {Case{{0x10, 0, 0, 1}, 0x08000080u}, Case{{0x12, 0x34, 0x56, 0x20}, 0x20000000u},
                       Case{{0xFF, 0xFF, 0xFF, 0x1F}, 0xFFFFFFF8u}, Case{{0, 0, 0, 0}, 0u}}) {
    card.set_ddr_registers(c.r);
    card.clear_log();
    EXPECT_EQ(PcieGetDDRBytes(&link), c.bytes);
    // Four register reads, each a 32-byte packet on channel 0 and a 16-word reply.
    const auto sent = card.sent_on(0);
    ASSERT_EQ(sent.size(), 4u);
    std::vector<uint8_t> read(32, 0);
    read[4] = 2;
    read[8] = 0x55, read[9] = 0x55;
    read[12] = 0xCC, read[13] = 0xAA, read[14] = 0xEE, read[15] = 0x55;
    EXPECT_EQ(sent[0].bytes, read);
    for (const auto& r : card.receives()) EXPECT_EQ(r.words, 16u);
  }
}

TEST_F(Hvx_Pcie_Link, VendorCommandsCarryTheUsbRequest) {
  // The answer echoes parts of the request, so the reply shows what reached the card and that its
  // last byte is copied too.
  card.vendor_answer = [](uint8_t request, uint16_t value, uint16_t index, const std::vector<uint8_t>& payload) {
    std::array<uint8_t, 80> a{};
    a[0] = request;
    a[1] = static_cast<uint8_t>(value);
    a[2] = static_cast<uint8_t>(index);
    a[3] = payload.empty() ? 0 : payload[0];
    a[79] = 0x5A;
    return a;
  };
  card.clear_log();
  uint8_t payload[64] = {0x11, 0x22, 0x33};
  uint8_t reply[80];
  // The index comes before the value in this call: 0x0102 is the index and 0x0304 the value, as
  // the echoed low bytes 0x04 and 0x02 confirm.
  ASSERT_EQ(VendCommand(&link, 0xB9, 0x0102, 0x0304, 3, payload, reply, 77), 0u);
  EXPECT_EQ(reply[0], 0xB9);
  EXPECT_EQ(reply[1], 0x04);
  EXPECT_EQ(reply[2], 0x02);
  EXPECT_EQ(reply[3], 0x11);
  EXPECT_EQ(reply[79], 0x5A);
  const auto on2 = card.sent_on(2);
  // Register 14 = 2, 0, 1, the packet, register 14 = 0.
  ASSERT_EQ(on2.size(), 5u);
  // Register 14 has its pair at bytes 24 and 25. Four writes to it frame every command, three
  // before the packet and one after.
  for (int i : {0, 1, 2, 4}) EXPECT_EQ(on2[i].bytes[24], 14);
  EXPECT_EQ(on2[0].bytes[25], 2);
  EXPECT_EQ(on2[1].bytes[25], 0);
  EXPECT_EQ(on2[2].bytes[25], 1);
  EXPECT_EQ(on2[4].bytes[25], 0);
  const auto& p = on2[3].bytes;
  ASSERT_EQ(p.size(), 112u);
  EXPECT_EQ(on2[3].timeout_ms, 10000u);
  std::vector<uint8_t> want(112, 0);
  want[0] = 1;  // the link's first command
  want[4] = 7;
  want[8] = 0x71, want[9] = 0x77;
  want[12] = 0x22, want[13] = 0x33, want[14] = 0xEE, want[15] = 0xAA;
  want[17] = 0xB9;
  want[18] = 0x04, want[19] = 0x03;  // value
  want[20] = 0x02, want[21] = 0x01;  // index
  want[22] = 3;
  want[24] = 0x11, want[25] = 0x22, want[26] = 0x33;
  // The sum is taken while the checksum bytes of want are still zero; it covers the first 96 bytes
  // and is stored low byte first at 108.
  const uint32_t sum = byte_sum(want, 96);
  for (int i = 0; i < 4; ++i) want[108 + i] = static_cast<uint8_t>(sum >> (8 * i));
  EXPECT_EQ(p, want);
  auto receives = card.receives();
  ASSERT_EQ(receives.size(), 1u);
  EXPECT_EQ(receives[0].channel, 2);
  // 28 words are 112 bytes, the same length as the command packet.
  EXPECT_EQ(receives[0].words, 28u);
  EXPECT_EQ(receives[0].timeout_ms, 1000u);

  // A read of one byte, and a command starting with 0xA0 that waits ten seconds; the counter
  // goes on.
  card.clear_log();
  uint8_t zero[64] = {};
  ASSERT_EQ(VendCommand(&link, 0xBC, 0, 7, 1, zero, reply, 0), 0u);
  uint8_t a0[64] = {0xA0, 1};
  ASSERT_EQ(VendCommand(&link, 0xD1, 0, 0, 2, a0, reply, 0), 0u);
  const auto later = card.sent_on(2);
  // Two commands of five packets each, so the command packets themselves are at positions 3 and 8.
  ASSERT_EQ(later.size(), 10u);
  EXPECT_EQ(le32(later[3].bytes, 0), 2u);
  EXPECT_EQ(later[3].bytes[22], 1);
  EXPECT_EQ(later[3].bytes[24], 0);
  EXPECT_EQ(le32(later[8].bytes, 0), 3u);
  receives = card.receives();
  ASSERT_EQ(receives.size(), 2u);
  EXPECT_EQ(receives[0].timeout_ms, 1000u);
  EXPECT_EQ(receives[1].timeout_ms, 10000u);
  EXPECT_TRUE(log.has("HVXCCD|PCIE|VendCommand|Recv| warning----timeout a0"));
}

TEST_F(Hvx_Pcie_Link, NoWholeReplyAnswersFailureWithNoData) {
  uint8_t payload[64] = {1};
  uint8_t reply[80];
  // Filled with 0xEE, so the zeros found afterwards prove that the failed call cleared the buffer
  // instead of leaving old data in it.
  std::memset(reply, 0xEE, sizeof reply);
  card.set_silent(true);
  EXPECT_EQ(VendCommand(&link, 0xBC, 0, 0, 1, payload, reply, 0), 0xFFFFFFFFu);
  EXPECT_EQ(std::count(reply, reply + 80, 0), 80);
  card.set_silent(false);
  // Ten words instead of the 28 of a whole reply; a part of a reply counts as none.
  card.set_vendor_reply_words(10);
  std::memset(reply, 0xEE, sizeof reply);
  EXPECT_EQ(VendCommand(&link, 0xBC, 0, 0, 1, payload, reply, 0), 0xFFFFFFFFu) << "a short reply";
  EXPECT_EQ(std::count(reply, reply + 80, 0), 80);
  // A write of more than 64 bytes is refused before anything is sent.
  card.set_vendor_reply_words(28);
  card.clear_log();
  uint8_t big[80] = {};
  EXPECT_EQ(VendCommand(&link, 0xE5, 0, 0, 65, big, reply, 0), 0xFFFFFFFFu);
  // Not even the register-14 writes that precede a command were sent.
  EXPECT_TRUE(card.sent().empty());
}

TEST_F(Hvx_Pcie_Link, IdentityAndCardInformation) {
  card.cameras[0].pid = 0xC462;
  card.cameras[0].colour = true;
  uint16_t vid = 0, pid = 0;
  EXPECT_EQ(PcieReadCameraVidPid(&link, &vid, &pid), 0u);
  EXPECT_EQ(vid, 0x6618);
  EXPECT_EQ(pid, 0xC462);
  EXPECT_EQ(link.linkFlag, 1);
  uint8_t serial[16] = {};
  EXPECT_EQ(PcieReadCameraId(&link, serial), 0u);
  EXPECT_TRUE(std::equal(serial, serial + 16, card.cameras[0].serial.begin()));

  card.clear_log();
  card.temperature_raw = 3000;
  EXPECT_EQ(PcieGetCardInfo(&channel), 0);
  EXPECT_EQ(PcieGetCardInfo(&channel), 0);
  const auto sent = card.sent_on(0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(le32(sent[0].bytes, 0), 1u);
  // The requests to the card count from 1, although the link has already sent commands for the
  // identity.
  EXPECT_EQ(le32(sent[1].bytes, 0), 2u) << "the card's own counter";
  EXPECT_EQ(sent[0].bytes[22], 64);
  EXPECT_EQ(le32(sent[0].bytes, 108), byte_sum(sent[0].bytes, 96));
  char line[128];
  // The raw value 3000 comes to about 95.97 degrees. The expected text is built with the same
  // formula and %f, so the log must agree to six decimals.
  std::snprintf(line, sizeof line, "HVXCCD|PCIE|--Card Version [1.2.3.4]   Card Temperature [%f]",
                3000 * 503.975 / 4096 - 273.15);
  EXPECT_TRUE(log.has(line));
  card.set_silent(true);
  EXPECT_EQ(PcieGetCardInfo(&channel), -1);
  EXPECT_TRUE(log.has("HVXCCD|PCIE|  Get Card Info Error "));
}

TEST_F(Hvx_Pcie_Link, ResetAndInitialisationSequences) {
  card.clear_log();
  EXPECT_EQ(PcieInitRegisters(&link), 12u);
  EXPECT_EQ(PcieResetLink(&link), 0u);
  PcieResetPulse(&link);
  const auto sent = card.sent_on(2);
  // Nine register writes, three control writes for the link reset and two for the pulse. The
  // checks below use these positions, so an added or moved write shifts those after it.
  ASSERT_EQ(sent.size(), 9u + 3u + 2u);
  const uint8_t writes[][2] = {{10, 1}, {10, 0}, {11, 0}, {11, 1}, {12, 1}, {12, 0}, {13, 0}, {14, 2}, {14, 0}};
  for (int i = 0; i < 9; ++i) {
    // Registers start at 10 and take two bytes each from byte 16, so register 14 is found at byte
    // 24.
    const size_t at = 16 + 2 * (writes[i][0] - 10);
    EXPECT_EQ(sent[i].bytes[at], writes[i][0]) << i;
    EXPECT_EQ(sent[i].bytes[at + 1], writes[i][1]) << i;
  }
  EXPECT_EQ(card.resets(), 1);
  // In a control packet the bytes from 16 on are the control bank itself, so control 3 is byte 19.
  EXPECT_EQ(sent[9].bytes[16], 1);   // control 0 = 1
  EXPECT_EQ(sent[10].bytes[19], 1);  // control 3 = 1
  EXPECT_EQ(sent[11].bytes[19], 0);  // control 3 = 0
  EXPECT_EQ(sent[12].bytes[17], 1);
  EXPECT_EQ(sent[13].bytes[17], 0);
}

TEST(Hvx_Pcie_Ring, WholeChunksInOrderAndAFullRingDrops) {
  PcieFrameRing ring;
  ring.init();
  ASSERT_TRUE(ring.allocate(2 * kPcieChunkBytes));
  EXPECT_TRUE(ring.allocate(5)) << "storage kept";
  EXPECT_EQ(ring.capacity(), 2 * kPcieChunkBytes);
  std::vector<uint8_t> a(kPcieChunkBytes, 0xA1), b(kPcieChunkBytes, 0xB2), c(kPcieChunkBytes, 0xC3);
  std::vector<uint8_t> out(kPcieChunkBytes);
  EXPECT_EQ(ring.pop(out.data()), 0u);
  EXPECT_TRUE(ring.push(a.data(), kPcieChunkBytes));
  EXPECT_TRUE(ring.push(b.data(), kPcieChunkBytes));
  // The refused chunk leaves the ring as it was: the two pops that follow still return a and b in
  // order.
  EXPECT_FALSE(ring.push(c.data(), kPcieChunkBytes)) << "full: the chunk is dropped";
  EXPECT_EQ(ring.count(), static_cast<int32_t>(2 * kPcieChunkBytes));
  EXPECT_EQ(ring.pop(out.data()), kPcieChunkBytes);
  EXPECT_EQ(out, a);
  EXPECT_TRUE(ring.push(c.data(), kPcieChunkBytes)) << "wraps to the start";
  EXPECT_EQ(ring.pop(out.data()), kPcieChunkBytes);
  EXPECT_EQ(out, b);
  EXPECT_EQ(ring.pop(out.data()), kPcieChunkBytes);
  EXPECT_EQ(out, c);
  // A part of a chunk is kept but not handed out until a whole one is there.
  EXPECT_TRUE(ring.push(a.data(), kPcieChunkBytes - 1));
  EXPECT_EQ(ring.pop(out.data()), 0u);
  ring.reset();
  EXPECT_EQ(ring.capacity(), 0u);
  EXPECT_EQ(ring.count(), 0);
  // The reset gives up the storage as well as the content, so even 16 bytes find no room until
  // allocate is called again.
  EXPECT_FALSE(ring.push(a.data(), 16));
}

TEST(Hvx_Pcie_Time, GpsSecondsToJulianDates) {
  double jd = 0;
  // Preset to 9, so the zeros checked below must have been written by the call.
  uint8_t h = 9, m = 9, s = 9;
  GpsSecondsToJulianDate(0, 8.0, &jd, &h, &m, &s);
  // The 8 hours move the Julian date but not the time of day, which stays 0:00:00. The tolerance
  // is about two steps of a double of this size, so it cannot be made much tighter.
  EXPECT_NEAR(jd, 2450000.0 + 0.5 + 8.0 / 24, 1e-9);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(s, 0);
  // 90061 is one day of 86400 seconds and 3661 more, which is 1:01:01 on the next day.
  GpsSecondsToJulianDate(90061, 0.0, &jd, &h, &m, &s);
  EXPECT_NEAR(jd, 2450001.5 + 3661.0 / 86400, 1e-9);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(s, 1);
}

// The client started with the simulated card in the machine.
class Hvx_Pcie : public Hvx_Pcie_Test {
 protected:
  Hvx_Pcie() { model_types.insert(0); }
};

TEST_F(Hvx_Pcie, WithoutTheDeviceNodeOnlyUsbCamerasAreServed) {
  card.present = false;
  camera_at(0x1618, 0xC184, 1, {1}, 3);
  EXPECT_EQ(start(), 0u);
  EXPECT_EQ(ScanHVXCCD(), 1u);
  // The slot table is shared with the library's threads, so its mutex is held while the slots are
  // read.
  std::scoped_lock lock(cydevMutex);
  EXPECT_EQ(cydev[0].linkKind, 3);
  EXPECT_EQ(cydev[1].pcieLink, nullptr);
}

TEST_F(Hvx_Pcie, APcieCameraIsFoundIdentifiedAndOpened) {
  // Set before the camera is opened, because the identity is read on the way and becomes the low
  // half of camtype.
  card.cameras[0].pid = 0xC414;
  const uint32_t index = open_pcie_camera();
  ASSERT_NE(index, kNoSlot);
  std::scoped_lock lock(cydevMutex);
  const HVXCCDCameraSlot& s = cydev[index];
  EXPECT_EQ(s.linkKind, 5);
  ASSERT_NE(s.pcieLink, nullptr);
  EXPECT_EQ(s.pcieLink->dataChannel, 1);
  EXPECT_EQ(s.pcieLink->commandChannel, 2);
  EXPECT_EQ(s.qcam->camtype, 0x6618C414u);
  // A PCIe camera has no USB handle: the slot's handle is derived from its link, and pcie_link_of
  // turns it back.
  EXPECT_EQ(s.handle, pcie_handle_of(s.pcieLink.get()));
  EXPECT_NE(std::string(s.id).find(hvxccd_serialText(serial_of(card.cameras[0]))), std::string::npos) << s.id;
  // The second channel pair had no camera: the card answered nothing there.
  EXPECT_EQ(numdev, 1u);
}

TEST_F(Hvx_Pcie, LiveFramesComeThroughTheReceiveThreadTheRingAndTheParser) {
  card.cameras[0].pid = 0xC414;
  const uint32_t index = open_pcie_camera();
  ASSERT_NE(index, kNoSlot);
  const uint32_t w = 256, h = 128, depth = 16, frame_len = w * h * depth / 8;
  ASSERT_EQ(InitAsyQCamLive(handle, w, h, depth, frame_len), 0);
  ASSERT_EQ(BeginAsyQCamLive(handle), 1u);
  // The receive thread starts on its own time, so the test waits for its flag before it gives the
  // card any data.
  ASSERT_TRUE(eventually([&] { return cydev[index].pcieThreadRunning.load() == 1; }));
  // The thread asks only while the card holds more than 16 MiB: two frames of one chunk each
  // let it fetch the first.
  for (uint32_t n = 0; n < 3; ++n) {
    card.add_frame(1, SimRiffaCard::frame_image(n, frame_len));
    // The first round only puts a frame on the card. From then on frame n releases frame n - 1, so
    // three frames are added, two are read and the last stays behind, which is why two chunks are
    // counted.
    if (n == 0) continue;
    std::vector<uint8_t> frame(frame_len);
    ASSERT_TRUE(eventually([&] { return ReadAsyQCamLiveFrame(handle, frame.data(), nullptr) == int32_t(frame_len); }))
        << "frame " << n - 1;
    EXPECT_EQ(frame, SimRiffaCard::frame_image(n - 1, frame_len)) << "frame " << n - 1;
  }
  EXPECT_EQ(card.chunks_sent(1), 2u);
  StopAsyQCamLive(handle);
  // Read at once and without waiting: both threads must have ended by the time the stop returns.
  EXPECT_EQ(cydev[index].pcieThreadRunning.load(), 0);
  EXPECT_EQ(cydev[index].ioThreadRunning.load(), 0);
  EXPECT_TRUE(log.has("HVXCCD|PCIEIO|PCIEThread|exit"));
  EXPECT_EQ(cydev[index].pcieLink->ring->capacity(), 0u) << "the stop resets the ring";
  // Byte 23 is the value of register 13, so this picks the chunk requests out of the other 12-word
  // packets. The receive thread uses shorter time-outs than the 25 000 ms of the other register
  // writes.
  for (const auto& p : card.sent_on(2))
    if (p.words == 12 && p.bytes[23] == 0xFF) {
      EXPECT_TRUE(p.timeout_ms == 500 || p.timeout_ms == 2000) << p.timeout_ms;
    }
}

TEST_F(Hvx_Pcie, AStopWhileTheCardHoldsLittleEndsTheReceiveThread) {
  card.cameras[0].pid = 0xC414;
  const uint32_t index = open_pcie_camera();
  ASSERT_EQ(InitAsyQCamLive(handle, 64, 64, 8, 4096), 0);
  ASSERT_EQ(BeginAsyQCamLive(handle), 1u);
  ASSERT_TRUE(eventually([&] { return cydev[index].pcieThreadRunning.load() == 1; }));
  // 4096 bytes are far below the 16 MiB the thread waits for, so it is still waiting when the stop
  // comes and must leave without having fetched a chunk.
  card.add_frame(1, SimRiffaCard::frame_image(0, 4096));
  StopAsyQCamLive(handle);
  EXPECT_EQ(cydev[index].pcieThreadRunning.load(), 0);
  EXPECT_EQ(card.chunks_sent(1), 0u);
}

TEST_F(Hvx_Pcie, ASingleFrameIsReadChunkByChunk) {
  card.cameras[0].pid = 0xC414;
  const uint32_t index = open_pcie_camera();
  PcieCameraLink* link = pcie_link_of(handle);
  // A frame over two chunks, after a chunk without the head.
  const uint32_t w = 2048, h = 2048, depth = 16, frame_len = w * h * depth / 8;  // 8 MiB
  const uint32_t big_w = 4096, big_h = 2048, big_len = big_w * big_h * 16 / 8;  // 16 MiB
  // Sets the frame length that the parser works with, so it is called again below whenever the
  // size changes.
  ASSERT_EQ(InitSyncQCamSingle(link, w, h, depth, frame_len), 0u);
  EXPECT_TRUE(log.has("HVXCCD|PCIEIO|InitSyncQCamSingle|InitSyncQCamSingle 16"));
  EXPECT_EQ(cydev[index].frameLen, frame_len);
  std::atomic<uint8_t> cancel{0};
  card.add_frame(1, SimRiffaCard::frame_image(7, frame_len));
  std::vector<uint8_t> frame(frame_len);  // exactly the frame: nothing may pass it
  ASSERT_EQ(QPCIEReadForDatasingle(link, frame.data(), frame_len, &cancel), 1u);
  EXPECT_EQ(frame, SimRiffaCard::frame_image(7, frame_len));
  EXPECT_EQ(cydev[index].parserFlags[0], 1);
  EXPECT_EQ(cydev[index].parserFlags[1], 1);

  ASSERT_EQ(InitSyncQCamSingle(link, big_w, big_h, 16, big_len), 0u);
  // These bytes hold no frame head, so the reader has to throw them away and go on to the real
  // frame.
  card.add_bytes(1, std::vector<uint8_t>(100, 0x42));
  card.add_frame(1, SimRiffaCard::frame_image(8, big_len));
  const uint64_t requests = card.chunk_requests(1);
  std::vector<uint8_t> big(big_len);
  ASSERT_EQ(QPCIEReadForDatasingle(link, big.data(), big_len, &cancel), 1u);
  EXPECT_EQ(big, SimRiffaCard::frame_image(8, big_len));
  EXPECT_EQ(card.chunk_requests(1) - requests, 2u) << "the headless chunk was dropped without a request";

  // A frame whose tail is not where its length puts it.
  ASSERT_EQ(InitSyncQCamSingle(link, w, h, depth, frame_len), 0u);
  // The image is 8 bytes shorter than the length that was set, so its tail comes too early: the
  // read answers 0 and the second parser flag stays 0.
  card.add_frame(1, SimRiffaCard::frame_image(9, frame_len - 8));
  EXPECT_EQ(QPCIEReadForDatasingle(link, frame.data(), frame_len, &cancel), 0u);
  EXPECT_EQ(cydev[index].parserFlags[1], 0);
  // A silent card, and a cancel.
  EXPECT_EQ(QPCIEReadForDatasingle(link, frame.data(), frame_len, &cancel), 0u);
  card.add_frame(1, SimRiffaCard::frame_image(10, frame_len));
  // A whole frame is waiting on the card, so the 0 that follows comes from the cancel flag and not
  // from missing data.
  cancel = 1;
  EXPECT_EQ(QPCIEReadForDatasingle(link, frame.data(), frame_len, &cancel), 0u);
  const auto receives = card.receives();
  ASSERT_FALSE(receives.empty());
  // The log was not cleared in this test, so this covers the failed reads as well as the
  // successful ones.
  for (const auto& r : receives)
    if (r.channel == 1) {
      EXPECT_EQ(r.timeout_ms, 25000u);
    }
}

}  // namespace
