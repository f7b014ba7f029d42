// Whatever arrives off the network: 10^5 random, truncated and oversized datagrams each to
// the stream receiver, the command channel and the discovery, from the camera's own ports
// (so that they reach the parsers) and from elsewhere. Nothing may crash, assert or trip a
// sanitizer, what is dropped is counted, and the camera works as before afterwards.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Vnt_Gige_Rig.h"
#include "libVNTCameraSDK/src/GigeCameraFactory.h"
#include "libVNTCameraSDK/src/Gige_Bytes.h"

using namespace vnt;
using namespace gige_test;
using Drop = CGVSPReceiverBySocket::Drop;
using vnt::gige_bytes::put16;

namespace {

constexpr int kDatagrams = 100000;
// Bursts small enough for a socket's default receive buffer.
constexpr int kBurst = 32;

// A datagram built to get past some of the checks: a GVCP-like or GVSP-like header with
// fields drawn near the values that matter, random bytes after it, cut anywhere; now and
// then one larger than any receive buffer.
class Garbage {
 public:
  explicit Garbage(uint32_t seed) : m_rng(seed) {}

  std::vector<uint8_t> stream(const Sim::Gvsp_Block& valid) {
    const uint32_t kind = pick(10);
    if (kind == 0) return bytes(pick(8));  // too short
    if (kind == 1) {                        // a real packet, truncated
      std::vector<uint8_t> d = valid.datagram(pick(valid.trailer_id() + 1));
      d.resize(pick(static_cast<uint32_t>(d.size()) + 1));
      return d;
    }
    if (kind == 2) return bytes(9200 + pick(6000));  // oversized
    std::vector<uint8_t> d = bytes(8 + pick(kind < 6 ? 64 : 1100));
    put16(d.data(), pick(4) == 0 ? static_cast<uint16_t>(m_rng()) : 0);
    put16(d.data() + 2, static_cast<uint16_t>(pick(4) == 0 ? m_rng() : pick(6)));
    d[4] = static_cast<uint8_t>(pick(9));
    const uint32_t id = pick(3) == 0 ? m_rng() : pick(12);
    d[5] = static_cast<uint8_t>(id >> 16);
    d[6] = static_cast<uint8_t>(id >> 8);
    d[7] = static_cast<uint8_t>(id);
    if (d[4] == 1 && d.size() >= 44 && pick(2) == 0) {  // a leader of the right image now and then
      put16(d.data() + 10, pick(3) == 0 ? 0x4001 : 1);
      vnt::gige_bytes::put32(d.data() + 24, pick(2) == 0 ? valid.width : m_rng());
      vnt::gige_bytes::put32(d.data() + 28, valid.height);
    }
    return d;
  }

  // Acknowledge-like datagrams: any status, codes and ids near the ones awaited, lengths
  // that lie.
  std::vector<uint8_t> acknowledge(uint16_t id, uint16_t code) {
    const uint32_t kind = pick(8);
    if (kind == 0) return bytes(pick(8));
    if (kind == 1) return bytes(1025 + pick(3000));
    std::vector<uint8_t> d = bytes(8 + pick(kind < 5 ? 16 : 600));
    put16(d.data(), pick(3) == 0 ? static_cast<uint16_t>(m_rng()) : 0);
    put16(d.data() + 2, pick(2) == 0 ? code : static_cast<uint16_t>(m_rng()));
    put16(d.data() + 4, pick(2) == 0 ? static_cast<uint16_t>(d.size() - 8 + pick(3)) : m_rng());
    // Never an id that is or soon will be awaited: that would be an answer.
    put16(d.data() + 6, static_cast<uint16_t>(pick(2) ? id + 8 + pick(100) : id - 1 - pick(100)));
    return d;
  }

 private:
  uint32_t pick(uint32_t n) { return n ? static_cast<uint32_t>(m_rng() % n) : 0; }
  std::vector<uint8_t> bytes(size_t n) {
    std::vector<uint8_t> d(n);
    for (auto& b : d) b = static_cast<uint8_t>(m_rng());
    return d;
  }
  std::mt19937 m_rng;
};

}  // namespace

TEST(Vnt_Gige_Bad_Input, the_stream_receiver_takes_any_datagram) {
  Gige_Stream_Rig s(64, 64, 1036);
  s.rig.camera->set_resends_served(false);
  Garbage garbage(91);
  const Sim::Gvsp_Block valid = s.block(3);
  long too_short = 0, foreign = 0;
  for (int sent = 0; sent < kDatagrams;) {
    for (int i = 0; i < kBurst; ++i, ++sent) {
      std::vector<uint8_t> d = garbage.stream(valid);
      if (sent % 50 == 0) {
        // From another port of the camera: dropped before anything else is read.
        s.rig.camera->send_from_control(s.rig.camera->stream_destination(), d);
        ++foreign;
        continue;
      }
      if (d.size() < 8) ++too_short;
      ASSERT_TRUE(s.rig.camera->send_stream_datagram(d));
    }
    // Paced, so that the socket's buffer keeps every datagram.
    ASSERT_TRUE(eventually([&] { return s.receiver().Datagrams() >= sent; }, kPatience));
  }
  EXPECT_EQ(s.receiver().Datagrams(), kDatagrams);
  EXPECT_EQ(s.receiver().Dropped(Drop::foreign), foreign);
  EXPECT_EQ(s.receiver().Dropped(Drop::too_short), too_short);
  EXPECT_GT(s.receiver().Dropped(Drop::short_leader), 0);
  EXPECT_GT(s.receiver().Dropped(Drop::other_format), 0);
  EXPECT_GT(s.receiver().DroppedTotal(), foreign + too_short);
  EXPECT_FALSE(s.receiver().ThreadEnded());

  // The stream still delivers whole frames.
  const Sim::Gvsp_Block after = s.block(0x4000, 17);
  ASSERT_TRUE(s.rig.camera->send_block(after));
  std::optional<Frame> frame;
  ASSERT_TRUE(eventually(
      [&] {
        frame = s.next_frame(std::chrono::milliseconds(100));
        return frame && frame->number == 0x4000;
      },
      kPatience));
  EXPECT_EQ(frame->bytes, after.image);
}

TEST(Vnt_Gige_Bad_Input, the_command_channel_takes_any_datagram) {
  Gige_Timing t = Sim::short_gige_timing();
  t.heartbeat_ms = 600000;
  Gige_Rig rig({}, t);
  ASSERT_EQ(rig.device->Open(0), 0);
  ASSERT_TRUE(eventually([&] { return heartbeats_sent(*rig.camera) >= 1; }));
  const std::optional<QMComponent::Address> host = rig.camera->controller();
  ASSERT_TRUE(host.has_value());
  Garbage garbage(92);
  int exchanges = 0;
  for (int sent = 0; sent < kDatagrams;) {
    for (int i = 0; i < kBurst; ++i, ++sent) {
      const auto d = garbage.acknowledge(rig.device->RequestId(), gvcp::read_reg + 1);
      rig.camera->send_from_control(*host, d);
    }
    // Every exchange still gets its own answer, past whatever waits in the socket.
    uint32_t value = 0;
    ASSERT_EQ(rig.device->ReadReg(gvcp::stream_capability, &value), 0);
    ASSERT_EQ(value, 0x300000u);
    ++exchanges;
  }
  EXPECT_GT(rig.device->DroppedAcknowledges(), 0);
  uint16_t sensor = 0;
  rig.camera->set_sensor_reg(0x3004, 0x77);
  EXPECT_EQ(rig.device->ReadSensorReg(0x3004, &sensor), 0);
  EXPECT_EQ(sensor, 0x77);
  EXPECT_TRUE(rig.device->CheckAlive());
  EXPECT_EQ(exchanges, kDatagrams / kBurst);
  rig.device->Close();
}

TEST(Vnt_Gige_Bad_Input, the_discovery_takes_any_datagram) {
  VNT_NEEDS_GIGE_NETWORK();
  Sim::Vnt_Gige_Setup setup;
  setup.serial = "NOISE001";
  Sim::Sim_Vnt_Gige_Camera camera(net().place(setup, 0));
  Gige_Timing t = Sim::short_gige_timing();
  t.discovery_cycle_ms = 1000;
  CGigeCameraFactory factory(net().options(nullptr, t));
  Garbage garbage(93);
  int sent = 0;
  size_t seen = 0;
  while (sent < kDatagrams) {
    // The sockets of the cycle under way: the sender of its discovery command.
    std::vector<std::vector<uint8_t>> commands;
    ASSERT_TRUE(eventually(
        [&] {
          commands = camera.commands(gvcp::discovery);
          return commands.size() > seen;
        },
        kPatience));
    seen = commands.size();
    QMComponent::Address host;
    for (const auto& d : camera.datagrams())
      if (d.to_camera && d.bytes.size() >= 8 && vnt::gige_bytes::get16(d.bytes.data() + 2) == gvcp::discovery)
        host = d.peer;
    const uint16_t id = vnt::gige_bytes::get16(commands.back().data() + 6);
    const QMComponent::Address everyone("255.255.255.255", host.port());
    for (int i = 0; i < 10000 && sent < kDatagrams; ++i, ++sent)
      camera.send_from_control(i % 4 ? host : everyone, garbage.acknowledge(id, gvcp::discovery + 1));
  }
  EXPECT_GT(factory.DroppedAnswers(), 0);
  // The camera is still found, and discovery goes on.
  std::vector<Device_Ref> found;
  ASSERT_TRUE(eventually(
      [&] {
        found.clear();
        factory.Scan(found);
        return found.size() == 1;
      },
      kPatience));
  const long cycles = factory.Cycles();
  EXPECT_TRUE(eventually([&] { return factory.Cycles() > cycles; }, kPatience));
}
