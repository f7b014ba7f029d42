// The GVSP stream receiver over real sockets: blocks from the simulated camera in order, out
// of order, with duplicates, losses, resends, error status and other payload types,
// reassembled into the frame pool, and the lost blocks counted.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Vnt_Gige_Rig.h"
#include "Vnt_Test_Support.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

using namespace vnt;
using namespace gige_test;
using Drop = CGVSPReceiverBySocket::Drop;

namespace {

// Sends packets of a block by id, in the order given.
void send(Gige_Stream_Rig& s, const Sim::Gvsp_Block& block, const std::vector<uint32_t>& ids) {
  for (const uint32_t id : ids) ASSERT_TRUE(s.rig.camera->send_stream_datagram(block.datagram(id)));
}

std::vector<uint32_t> all_ids(const Sim::Gvsp_Block& block) {
  std::vector<uint32_t> ids;
  for (uint32_t id = 0; id <= block.trailer_id(); ++id) ids.push_back(id);
  return ids;
}

std::vector<uint32_t> without(std::vector<uint32_t> ids, uint32_t id) {
  std::erase(ids, id);
  return ids;
}

// Waits until the receiver has taken `n` datagrams in all.
bool taken(Gige_Stream_Rig& s, long n) {
  return eventually([&] { return s.receiver().Datagrams() >= n; });
}

int full_frames(Gige_Stream_Rig& s) {
  tFrameStatistics stats{};
  s.pool->GetStatistics(&stats);
  return stats.full;
}

int requests_for(Gige_Stream_Rig& s, uint16_t block, uint32_t id) {
  int n = 0;
  for (const auto& r : s.rig.camera->resend_requests())
    n += r[0] == block && r[1] <= id && id <= r[2];
  return n;
}

}  // namespace

TEST(Vnt_Gige_Stream, a_block_is_reassembled_into_a_pool_buffer) {
  Gige_Stream_Rig s;
  // Only the packets sent here arrive, whatever the receiver asks for meanwhile.
  s.rig.camera->set_resends_served(false);
  const Sim::Gvsp_Block block = s.block(1, 3);
  ASSERT_EQ(block.payload_count(), 5u);
  ASSERT_TRUE(s.rig.camera->send_block(block));
  const auto frame = s.next_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->bytes, block.image);
  EXPECT_EQ(frame->number, 1);
  EXPECT_EQ(frame->info.width, 64);
  EXPECT_EQ(frame->info.height, 64);
  EXPECT_EQ(frame->timestamp, block.timestamp);
  EXPECT_EQ(s.lost(), 0);
  EXPECT_EQ(s.receiver().DroppedTotal(), 0);
  // The path from the camera is kept open: the receiver's port sends the camera's stream
  // port one zero byte, at once and then every so often.
  const auto keeps_open = [&] {
    int n = 0;
    for (const auto& d : s.rig.camera->datagrams())
      n += d.to_camera && d.channel == Sim::Gige_Channel::stream && d.length == 1 &&
           d.bytes[0] == 0 && d.peer.port() == s.receiver().GetLocalPort();
    return n;
  };
  EXPECT_TRUE(eventually([&] { return keeps_open() >= 2; }));
}

TEST(Vnt_Gige_Stream, packets_before_the_leader_are_applied_in_their_order) {
  Gige_Stream_Rig s;
  const Sim::Gvsp_Block block = s.block(1, 9);
  // Payload 1 twice before the leader, the first copy different: the first one counts.
  std::vector<uint8_t> first = block.datagram(1);
  for (size_t i = 8; i < first.size(); ++i) first[i] = 0xAA;
  ASSERT_TRUE(s.rig.camera->send_stream_datagram(first));
  send(s, block, {1, 4, 3, 0, 2, 5, 6});
  const auto frame = s.next_frame();
  ASSERT_TRUE(frame);
  std::vector<uint8_t> expected = block.image;
  std::fill(expected.begin(), expected.begin() + 1000, 0xAA);
  EXPECT_EQ(frame->bytes, expected);
  EXPECT_EQ(s.lost(), 0);
}

TEST(Vnt_Gige_Stream, duplicates_are_ignored) {
  Gige_Stream_Rig s;
  const Sim::Gvsp_Block block = s.block(1, 1);
  send(s, block, {0, 1, 2, 2, 0, 3, 2, 4});
  std::vector<uint8_t> changed = block.datagram(3);
  for (size_t i = 8; i < changed.size(); ++i) changed[i] = 0x55;
  ASSERT_TRUE(s.rig.camera->send_stream_datagram(changed));  // a second packet 3
  send(s, block, {5, 6});
  const auto frame = s.next_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->bytes, block.image);
  // A packet of the block after it was delivered opens no new block.
  send(s, block, {6, 2});
  ASSERT_TRUE(taken(s, 13));
  EXPECT_EQ(s.receiver().Dropped(Drop::closed_block), 2);
  ASSERT_TRUE(s.rig.camera->send_block(s.block(2, 2)));
  const auto next = s.next_frame();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->number, 2);
  EXPECT_EQ(s.lost(), 0);
}

TEST(Vnt_Gige_Stream, a_gap_is_asked_for_again_at_most_three_times) {
  Gige_Stream_Rig s;
  Sim::Gvsp_Block block = s.block(1);
  block.never_served = {2};
  block.order = without(all_ids(block), 2);
  ASSERT_TRUE(s.rig.camera->send_block(block));
  ASSERT_TRUE(eventually([&] { return requests_for(s, 1, 2) >= 3; }));
  // Three more open blocks push the first out: it is then asked for no more.
  for (uint16_t id = 2; id <= 4; ++id) {
    Sim::Gvsp_Block open = s.block(id);
    open.never_served = {3};
    open.order = without(all_ids(open), 3);
    ASSERT_TRUE(s.rig.camera->send_block(open));
  }
  ASSERT_TRUE(eventually([&] { return s.lost() == 1; }));
  EXPECT_EQ(requests_for(s, 1, 2), 3);
  // Each asked for the gap alone (a pause of the sender may have had another packet of the
  // block asked for besides).
  for (const auto& r : s.rig.camera->resend_requests()) {
    if (r[0] == 1 && r[1] <= 2 && 2 <= r[2]) {
      EXPECT_EQ((std::array<uint32_t, 2>{r[1], r[2]}), (std::array<uint32_t, 2>{2, 2}));
    }
  }
}

TEST(Vnt_Gige_Stream, a_lost_packet_the_camera_sends_again_completes_its_block) {
  Gige_Stream_Rig s;
  Sim::Gvsp_Block block = s.block(1, 4);
  ASSERT_EQ(block.payload_count(), 5u);
  // A run of two lost. The payload packets on either side of it come before the leader, and
  // wait for it: when the leader comes, the receiver sees the run whole at once, so that no
  // pause of the sender can have it ask for a part of the run first. (Had the trailer come
  // first, before any payload, all five would be missing then.) The camera knows the block
  // before the leader goes, so it serves the first request.
  block.order = {1, 4, 5};
  ASSERT_TRUE(s.rig.camera->send_block(block));
  send(s, block, {0, block.trailer_id()});
  const auto frame = s.next_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->bytes, block.image);
  // The run went as one request, of its two packets.
  const std::vector<std::array<uint32_t, 3>> requests = s.rig.camera->resend_requests();
  const auto first = std::find_if(requests.begin(), requests.end(), [](const auto& r) {
    return r[0] == 1 && r[1] <= 3 && 2 <= r[2];
  });
  ASSERT_NE(first, requests.end());
  EXPECT_EQ(*first, (std::array<uint32_t, 3>{1, 2, 3}));
  EXPECT_EQ(s.lost(), 0);

  // A lost trailer: the block stopped, so its next packet is asked for.
  Sim::Gvsp_Block tail = s.block(2, 5);
  tail.order = without(all_ids(tail), tail.trailer_id());
  ASSERT_TRUE(s.rig.camera->send_block(tail));
  const auto second = s.next_frame();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->number, 2);
  EXPECT_GE(requests_for(s, 2, tail.trailer_id()), 1);
}

TEST(Vnt_Gige_Stream, a_missing_leader_is_asked_for) {
  Gige_Stream_Rig s;
  Sim::Gvsp_Block block = s.block(1, 6);
  block.order = without(all_ids(block), 0);
  ASSERT_TRUE(s.rig.camera->send_block(block));
  const auto frame = s.next_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->bytes, block.image);
  EXPECT_GE(requests_for(s, 1, 0), 1);
}

TEST(Vnt_Gige_Stream, a_fourth_open_block_pushes_out_the_oldest) {
  Vnt_Log_Capture log;
  Gige_Stream_Rig s;
  // Only the packets sent here arrive, whatever the receiver asks for meanwhile.
  s.rig.camera->set_resends_served(false);
  std::vector<Sim::Gvsp_Block> blocks;
  for (uint16_t id = 1; id <= 4; ++id) {
    Sim::Gvsp_Block b = s.block(id, static_cast<uint8_t>(id));
    b.never_served = {4};
    b.order = without(all_ids(b), 4);
    blocks.push_back(b);
    ASSERT_TRUE(s.rig.camera->send_block(b));
  }
  ASSERT_TRUE(eventually([&] { return s.lost() == 1; }));
  EXPECT_EQ(log.count("Get a frame from reading map11111, previous block id 1, block id 4"), 1u);
  // The others complete; the pushed-out one is not counted again in the ids skipped.
  for (int n = 2; n <= 4; ++n) {
    send(s, blocks[static_cast<size_t>(n - 1)], {4});
    const auto frame = s.next_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->number, n);
    EXPECT_EQ(frame->bytes, blocks[static_cast<size_t>(n - 1)].image);
  }
  EXPECT_EQ(s.lost(), 1);
  // Late packets of the pushed-out block open nothing.
  send(s, blocks[0], {4, 0});
  ASSERT_TRUE(s.rig.camera->send_block(s.block(5)));
  ASSERT_TRUE(s.next_frame());
  EXPECT_EQ(s.lost(), 1);
  EXPECT_EQ(s.receiver().Dropped(Drop::closed_block), 2);
}

TEST(Vnt_Gige_Stream, lost_blocks_are_the_ids_skipped_in_the_cycle_1_to_ffff) {
  struct Case {
    const char* what;
    std::vector<uint16_t> blocks;  // delivered in this order
    int lost;
  };
  const std::vector<Case> cases = {
      {"in sequence across the wrap", {0xFFFE, 0xFFFF, 1, 2}, 0},
      {"0xFFFF then 2", {0xFFFF, 2}, 1},
      {"0xFFFE then 2", {0xFFFE, 2}, 2},
      {"a gap", {3, 7}, 3},
      {"nothing before the first delivery", {50}, 0},
      {"a late block moves nothing", {10, 12, 11, 13}, 1},
      {"a repeated id", {5, 5, 6}, 0},
  };
  for (const Case& c : cases) {
    Gige_Stream_Rig s;
    // Only the packets sent here arrive, whatever the receiver asks for meanwhile: they are
    // the datagrams waited for.
    s.rig.camera->set_resends_served(false);
    long sent = 0;
    std::vector<uint16_t> seen;
    for (const uint16_t id : c.blocks) {
      const Sim::Gvsp_Block b = s.block(id);
      ASSERT_TRUE(s.rig.camera->send_block(b));
      sent += static_cast<long>(b.trailer_id()) + 1;
      // Each block is handled before the next is sent.
      ASSERT_TRUE(taken(s, sent)) << c.what;
      if (std::find(seen.begin(), seen.end(), id) == seen.end()) seen.push_back(id);
    }
    EXPECT_EQ(full_frames(s), static_cast<int>(seen.size())) << c.what;
    EXPECT_EQ(s.lost(), c.lost) << c.what;
    EXPECT_EQ(s.receiver().LostTotal(), c.lost) << c.what;
  }
}

TEST(Vnt_Gige_Stream, only_image_payloads_are_taken) {
  struct Case {
    uint16_t payload_type;
    bool delivered;
  };
  for (const Case c : {Case{0x0001, true}, Case{0x4001, true}, Case{0x0003, false}}) {
    Vnt_Log_Capture log;
    Gige_Stream_Rig s;
    Sim::Gvsp_Block b = s.block(1, 2);
    b.payload_type = c.payload_type;
    s.rig.camera->set_resends_served(false);
    ASSERT_TRUE(s.rig.camera->send_block(b));
    // A datagram counts as taken once handled: the block is in the pool by then, or never.
    ASSERT_TRUE(taken(s, static_cast<long>(b.trailer_id()) + 1));
    EXPECT_EQ(full_frames(s), c.delivered ? 1 : 0) << std::hex << c.payload_type;
    EXPECT_EQ(log.count("\"The payload type is not a image payload\\r\\n\""), c.delivered ? 0u : 1u);
  }
}

TEST(Vnt_Gige_Stream, a_block_with_an_error_status_is_dropped_uncounted) {
  Gige_Stream_Rig s;
  // Only the packets sent here arrive, whatever the receiver asks for meanwhile.
  s.rig.camera->set_resends_served(false);
  ASSERT_TRUE(s.rig.camera->send_block(s.block(5)));
  ASSERT_TRUE(s.next_frame());
  Sim::Gvsp_Block bad = s.block(6);
  bad.status[3] = 0x8001;
  ASSERT_TRUE(s.rig.camera->send_block(bad));  // its later packets come to nothing too
  ASSERT_TRUE(s.rig.camera->send_block(s.block(7)));
  const auto frame = s.next_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->number, 7);
  EXPECT_EQ(s.lost(), 0);
  EXPECT_EQ(s.receiver().Dropped(Drop::error_status), 1);
  EXPECT_EQ(s.receiver().Dropped(Drop::closed_block), 3);  // packets 4, 5 and the trailer
  // A resent packet's status counts as success.
  Sim::Gvsp_Block resent = s.block(8);
  for (uint32_t id = 0; id <= resent.trailer_id(); ++id) resent.status[id] = 0x0100;
  ASSERT_TRUE(s.rig.camera->send_block(resent));
  const auto eighth = s.next_frame();
  ASSERT_TRUE(eighth);
  EXPECT_EQ(eighth->number, 8);
}

TEST(Vnt_Gige_Stream, every_field_is_checked_before_use) {
  Vnt_Log_Capture log;
  Gige_Stream_Rig s;  // 4096 bytes in payloads of 1000: ids 0 to 6, a table of 7
  const Sim::Gvsp_Block block = s.block(1);
  std::vector<uint8_t> leader = block.datagram(0);
  std::vector<uint8_t> payload_id0 = block.datagram(1);
  payload_id0[7] = 0;
  std::vector<uint8_t> trailer_id0 = block.datagram(6);
  trailer_id0[7] = 0;
  std::vector<uint8_t> past_capacity = block.datagram(1);
  past_capacity[7] = 6;  // offset 5000 of 4096, yet inside the table
  std::vector<uint8_t> past_table = block.datagram(1);
  past_table[7] = 7;
  std::vector<uint8_t> block_zero = block.datagram(1);
  block_zero[2] = block_zero[3] = 0;
  std::vector<uint8_t> h264 = block.datagram(1);
  h264[4] = 5;
  std::vector<uint8_t> unknown = block.datagram(1);
  unknown[4] = 9;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    Drop kind;
  };
  const std::vector<Case> cases = {
      {"under 8 bytes", {0, 0, 0, 1, 3, 0, 0}, Drop::too_short},
      {"a leader under 44 bytes", std::vector<uint8_t>(leader.begin(), leader.begin() + 43),
       Drop::short_leader},
      {"a payload with packet id 0", payload_id0, Drop::packet_id_zero},
      {"a trailer with packet id 0", trailer_id0, Drop::packet_id_zero},
      {"block id 0", block_zero, Drop::block_id_zero},
      {"H.264", h264, Drop::other_format},
      {"an unknown format", unknown, Drop::other_format},
  };
  long sent = 0;
  for (const Case& c : cases) {
    const long before = s.receiver().Dropped(c.kind);
    for (int twice = 0; twice < 2; ++twice) ASSERT_TRUE(s.rig.camera->send_stream_datagram(c.bytes));
    sent += 2;
    ASSERT_TRUE(taken(s, sent)) << c.what;
    EXPECT_EQ(s.receiver().Dropped(c.kind), before + 2) << c.what;
  }
  // After the leader, ids past the block's table and payloads past its end.
  ASSERT_TRUE(s.rig.camera->send_stream_datagram(leader));
  ASSERT_TRUE(s.rig.camera->send_stream_datagram(past_capacity));
  ASSERT_TRUE(s.rig.camera->send_stream_datagram(past_table));
  sent += 3;
  ASSERT_TRUE(taken(s, sent));
  EXPECT_EQ(s.receiver().Dropped(Drop::past_capacity), 1);
  EXPECT_EQ(s.receiver().Dropped(Drop::past_table), 1);
  // Datagrams from anywhere but the camera's stream port.
  s.rig.camera->send_from_control(s.rig.camera->stream_destination(), block.datagram(2));
  ++sent;
  ASSERT_TRUE(taken(s, sent));
  EXPECT_EQ(s.receiver().Dropped(Drop::foreign), 1);
  // None of it spoilt the block.
  send(s, block, {1, 2, 3, 4, 5, 6});
  const auto frame = s.next_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->bytes, block.image);
  EXPECT_EQ(s.lost(), 0);
  // Each kind is logged once.
  EXPECT_EQ(log.count("GVSP datagram too short dropped"), 1u);
  EXPECT_EQ(log.count("GVSP payload with packet id 0 dropped"), 1u);
  EXPECT_EQ(log.count("GVSP format 264"), 1u);
}

TEST(Vnt_Gige_Stream, a_leader_of_another_size_drops_its_block_as_lost) {
  Vnt_Log_Capture log;
  Gige_Stream_Rig s;
  ASSERT_TRUE(s.rig.camera->send_block(s.block(1)));
  ASSERT_TRUE(s.next_frame());
  for (int size : {32, 128}) {
    Sim::Gvsp_Block other = s.block(static_cast<uint16_t>(size == 32 ? 2 : 3));
    other.leader_width = static_cast<uint32_t>(size);
    ASSERT_TRUE(s.rig.camera->send_block(other));
  }
  ASSERT_TRUE(s.rig.camera->send_block(s.block(4)));
  const auto frame = s.next_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->number, 4);
  EXPECT_EQ(s.lost(), 2);
  EXPECT_EQ(s.receiver().Dropped(Drop::wrong_size), 2);
  EXPECT_EQ(log.count("GVSP leader size is not the sensor's, block dropped"), 1u);
}

TEST(Vnt_Gige_Stream, formats_without_image_data_open_no_block) {
  Gige_Stream_Rig s;
  // Only the packets sent here arrive, whatever the receiver asks for meanwhile: they are
  // the datagrams waited for.
  s.rig.camera->set_resends_served(false);
  // Three open blocks, then datagrams of other formats under new ids: nothing is pushed out.
  std::vector<Sim::Gvsp_Block> open;
  for (uint16_t id = 1; id <= 3; ++id) {
    Sim::Gvsp_Block b = s.block(id);
    b.never_served = {2};
    b.order = without(all_ids(b), 2);
    open.push_back(b);
    ASSERT_TRUE(s.rig.camera->send_block(b));
  }
  long sent = 3 * 6;
  for (uint16_t id = 10; id < 20; ++id) {
    std::vector<uint8_t> d = s.block(id).datagram(1);
    d[4] = static_cast<uint8_t>(id % 2 ? 5 : 6);
    ASSERT_TRUE(s.rig.camera->send_stream_datagram(d));
    ++sent;
  }
  ASSERT_TRUE(taken(s, sent));
  EXPECT_EQ(s.lost(), 0);
  for (const auto& b : open) {
    send(s, b, {2});
    ++sent;
    const auto frame = s.next_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->number, b.block_id);
  }
  EXPECT_EQ(s.lost(), 0);
  // An all-in packet marks a block but brings no image: it is not delivered.
  std::vector<uint8_t> all_in = s.block(30).datagram(1);
  all_in[4] = 4;
  ASSERT_TRUE(s.rig.camera->send_stream_datagram(all_in));
  ASSERT_TRUE(taken(s, sent + 1));
  EXPECT_EQ(full_frames(s), 3);
}

TEST(Vnt_Gige_Stream, a_full_pool_drops_datagrams_until_a_buffer_is_free) {
  Gige_Stream_Rig s(64, 64, 1036, {}, Sim::short_gige_timing(), 2);
  s.rig.camera->set_resends_served(false);
  ASSERT_TRUE(s.rig.camera->send_block(s.block(1)));
  // The client holds one buffer; the other holds the newest frame, which the pool keeps for
  // the clients.
  CFrameBufferShared held;
  ASSERT_EQ(s.client->GetFrame(held, 30000), 0);
  ASSERT_TRUE(s.rig.camera->send_block(s.block(2)));
  ASSERT_TRUE(taken(s, 14));
  ASSERT_TRUE(s.rig.camera->send_block(s.block(3)));
  ASSERT_TRUE(taken(s, 21));
  EXPECT_EQ(s.receiver().Dropped(Drop::no_buffer), 7);
  s.client->ReleaseFrame(held);
  const auto second = s.next_frame();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->number, 2);
  ASSERT_TRUE(s.rig.camera->send_block(s.block(4)));
  const auto fourth = s.next_frame();
  ASSERT_TRUE(fourth);
  EXPECT_EQ(fourth->number, 4);
}

TEST(Vnt_Gige_Stream, a_receive_error_ends_the_stream_as_lost) {
  Vnt_Log_Capture log;
  Gige_Stream_Rig s;
  ASSERT_TRUE(s.rig.camera->send_block(s.block(1)));
  ASSERT_TRUE(s.next_frame());
  // The receiver's socket becomes something it cannot receive from.
  const uint16_t port = s.receiver().GetLocalPort();
  int fd = -1;
  for (int candidate = 3; candidate < 4096 && fd < 0; ++candidate) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(candidate, reinterpret_cast<sockaddr*>(&local), &length) != 0) continue;
    int type = 0;
    socklen_t type_length = sizeof type;
    ::getsockopt(candidate, SOL_SOCKET, SO_TYPE, &type, &type_length);
    if (local.sin_family == AF_INET && ntohs(local.sin_port) == port && type == SOCK_DGRAM)
      fd = candidate;
  }
  ASSERT_GE(fd, 0);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::dup2(null, fd), fd);
  ::close(null);
  EXPECT_TRUE(eventually([&] { return s.receiver().ThreadEnded(); }));
  EXPECT_EQ(s.pool->StreamStatus(), CAMERA_STATUS_DEVICE_LOST);
  EXPECT_EQ(log.count("\"gvsp receive error\\r\\n\""), 1u);
}
