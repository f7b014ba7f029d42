#include "libVNTCameraSDK/src/GVSPReceiverBySocket.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>

#include "libVNTCameraSDK/src/GigeCameraBySocket.h"
#include "libVNTCameraSDK/src/Gige_Bytes.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {

using gige_bytes::get16;
using gige_bytes::get32;
using QMComponent::Address;
using QMComponent::SocketException;

namespace {

constexpr int kStreamBufferBytes = 0xA00000;
constexpr uint8_t kLeader = 1, kTrailer = 2, kPayload = 3, kAllIn = 4, kH264 = 5, kMultiZone = 6;
// A resent packet carries this status; every other bit is an error.
constexpr uint16_t kResent = 0x0100;

uint64_t now_ns() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

bool is_error(uint16_t status) { return (status & ~kResent) != 0; }

// The counters have one writer, the receiving thread: a plain store, not a locked add, which
// would wait for the previous datagram's copy to leave the store buffer.
void bump(std::atomic<long>& counter, long by = 1) {
  counter.store(counter.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

// Steps forward from one block id to another in the cycle 1 to 0xFFFF (0 is not used).
uint32_t forward(uint16_t from, uint16_t to) {
  return (static_cast<uint32_t>(to) + 0xFFFF - from) % 0xFFFF;
}

const char* drop_text(CGVSPReceiverBySocket::Drop kind) {
  using R = CGVSPReceiverBySocket;
  switch (kind) {
    case R::foreign: return "GVSP datagram not from the camera dropped";
    case R::too_short: return "GVSP datagram too short dropped";
    case R::short_leader: return "GVSP leader too short dropped";
    case R::packet_id_zero: return "GVSP payload with packet id 0 dropped";
    case R::past_table: return "GVSP packet id past the block dropped";
    case R::past_capacity: return "GVSP payload past the frame dropped";
    case R::block_id_zero: return "GVSP block id 0 dropped";
    case R::closed_block: return "GVSP packet of a closed block dropped";
    case R::no_buffer: return "Can't get a frame.";
    case R::queue_full: return "GVSP packets before the leader dropped";
    case R::not_image: return "The payload type is not a image payload";
    case R::other_format: return "GVSP default";
    case R::error_status: return "GVSP error status, block dropped";
    case R::wrong_size: return "GVSP leader size is not the sensor's, block dropped";
    case R::kDropKinds: break;
  }
  return "";
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Base

CGVSPReceiver::CGVSPReceiver(CGigeCamera* camera, const Address* stream_address)
    : m_camera(camera), m_streamAddress(stream_address ? *stream_address : Address()) {}

CGVSPReceiver::~CGVSPReceiver() { m_socket.close(); }

int CGVSPReceiver::OpenGvspSocket() {
  try {
    m_socket.open();
    if (m_socket.bind(uint16_t{0}) != 0) throw SocketException("[bind] failed");
    const uint8_t dummy = 0;
    if (m_socket.send(m_streamAddress, &dummy, 1) != 1) {
      VNT_LOG_CRLF("Send a GVSP dummy packet to GigE Camera failed");
      m_socket.close();
      return CAMERA_STATUS_FAILED;
    }
    m_socket.set_buffer_sizes(0, kStreamBufferBytes);
    m_localPort = m_socket.get_address().port();
  } catch (const SocketException&) {
    VNT_LOG_CRLF("Send a GVSP dummy packet to GigE Camera failed");
    m_socket.close();
    return CAMERA_STATUS_FAILED;
  }
  VNT_LOG_CRLF("GVSP local port is %u", static_cast<unsigned>(m_localPort));
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Frames

void CGVSPFrame::Reset(uint16_t block, uint64_t now) {
  block_id = block;
  flags = 0;
  prepared = false;
  highest = 0;
  taken = 0;
  copied = 0;
  timestamp = 0;
  queue.clear();
  queued_bytes.clear();
  std::fill(table.begin(), table.end(), Entry{});
  last_ns = now;
  // The callers hand the buffer back first.
  buffer.reset();
}

CGVSPReceiverBySocket::CGVSPReceiverBySocket(CGigeCameraBySocket* camera,
                                             const Address* stream_address)
    : CGVSPReceiver(camera, stream_address) {}

CGVSPReceiverBySocket::~CGVSPReceiverBySocket() {
  StopCapture();
  if (m_producer) CloseStream();
}

int CGVSPReceiverBySocket::Init(uint32_t payload_bytes) {
  m_payloadBytes = payload_bytes;
  m_packet = std::make_unique<uint8_t[]>(kPacketBuffer);
  m_frames.clear();
  m_freeCount = 0;
  for (int i = 0; i < kFrames; ++i) {
    auto frame = std::make_unique<CGVSPFrame>();
    frame->payload_bytes = payload_bytes;
    frame->queue.reserve(16);
    m_free[static_cast<size_t>(m_freeCount++)] = frame.get();
    m_frames.push_back(std::move(frame));
  }
  return CAMERA_STATUS_SUCCESS;
}

void CGVSPReceiverBySocket::Release() {
  m_packet.reset();
  m_freeCount = 0;
  m_readingCount = 0;
  m_frames.clear();
}

int CGVSPReceiverBySocket::OpenStream(CFrameBucketProducer* producer) {
  if (!producer) return CAMERA_STATUS_PARAMETER_INVALID;
  if (OpenGvspSocket() != CAMERA_STATUS_SUCCESS) return CAMERA_STATUS_COMM_ERROR;
  m_producer = producer;
  m_producer->SetStreamStatus(0);
  m_logged.fill(false);
  m_pushOutLogged = false;
  return CAMERA_STATUS_SUCCESS;
}

int CGVSPReceiverBySocket::CloseStream() {
  assert(m_isRun == false && "m_isRun == false");
  if (m_isRun) StopCapture();
  m_socket.close();
  while (m_readingCount > 0) {
    CGVSPFrame* frame = m_reading[0];
    Remove(frame);
    if (m_producer) m_producer->PutEmptyFrame(frame->buffer);
    Free(frame);
  }
  m_producer = nullptr;
  return CAMERA_STATUS_SUCCESS;
}

int CGVSPReceiverBySocket::StartCapture() {
  if (m_isRun) return CAMERA_STATUS_SUCCESS;
  m_stop = false;
  m_threadEnded = false;
  m_lastBlock = 0;
  m_delivered = false;
  m_lostTotal = 0;
  m_closed.fill(0);
  m_closedNext = 0;
  m_thread = std::make_unique<std::thread>([this] { GVSPReceiverThreadFunc(); });
  m_isRun = true;
  return CAMERA_STATUS_SUCCESS;
}

int CGVSPReceiverBySocket::StopCapture() {
  if (!m_isRun) return CAMERA_STATUS_SUCCESS;
  m_isRun = false;
  m_stop = true;
  m_thread->join();
  m_thread.reset();
  return CAMERA_STATUS_SUCCESS;
}

long CGVSPReceiverBySocket::DroppedTotal() const {
  long total = 0;
  for (const auto& n : m_dropped) total += n.load();
  return total;
}

void CGVSPReceiverBySocket::drop(Drop kind) {
  bump(m_dropped[kind]);
  if (m_logged[kind]) return;
  m_logged[kind] = true;
  VNT_LOG_CRLF("%s", drop_text(kind));
}

// ---------------------------------------------------------------------------------------
// The thread

void CGVSPReceiverBySocket::GVSPReceiverThreadFunc() {
  const auto& timing = m_camera->Options().timing;
  uint64_t last_dummy = now_ns();
  while (!m_stop.load()) {
    size_t size = kPacketBuffer;
    Address from;
    size_t n = 0;
    try {
      n = m_socket.receive_timeout(timing.stream_poll_ms, &from, m_packet.get(), &size);
    } catch (const SocketException&) {
      VNT_LOG_CRLF("gvsp receive error");
      if (m_producer) m_producer->SetStreamStatus(CAMERA_STATUS_DEVICE_LOST);
      break;
    }
    // An empty datagram reads as a time-out; only its sender tells it apart.
    if (n == 0 && from.port() == 0) {
      const uint64_t now = m_now = now_ns();
      for (int i = 0; i < m_readingCount; ++i) CheckResend(*m_reading[static_cast<size_t>(i)]);
      if (now - last_dummy >= static_cast<uint64_t>(timing.keep_path_open_ms) * 1000000u) {
        const uint8_t dummy = 0;
        try {
          m_socket.send(m_streamAddress, &dummy, 1);
        } catch (const SocketException&) {
        }
        last_dummy = now;
      }
      continue;
    }
    DecodePacket(m_packet.get(), n, from);
  }
  m_threadEnded = true;
}

void CGVSPReceiverBySocket::DecodePacket(const uint8_t* data, size_t length, const Address& from) {
  m_now = now_ns();
  Decode(data, length, from);
  // Counted once handled, so that a reader who sees the count sees its outcome as well.
  m_datagrams.store(m_datagrams.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void CGVSPReceiverBySocket::Decode(const uint8_t* data, size_t length, const Address& from) {
  if (!(from == m_streamAddress)) return drop(foreign);
  if (length < 8) return drop(too_short);
  CGVSPPacket packet;
  packet.data = data;
  packet.length = length;
  packet.status = get16(data);
  packet.block_id = get16(data + 2);
  packet.format = data[4];
  packet.packet_id = static_cast<uint32_t>(data[5]) << 16 | static_cast<uint32_t>(data[6]) << 8 |
                     data[7];
  packet.body = data + 8;
  packet.body_length = length - 8;
  switch (packet.format) {
    case kLeader:
    case kTrailer:
    case kPayload:
    case kAllIn:
      break;
    case kH264:
      if (!m_logged[other_format]) VNT_LOG_CRLF("GVSP format 264");
      m_logged[other_format] = true;
      bump(m_dropped[other_format]);
      return;
    case kMultiZone:
      if (!m_logged[other_format]) VNT_LOG_CRLF("GVSP format MI");
      m_logged[other_format] = true;
      bump(m_dropped[other_format]);
      return;
    default:
      return drop(other_format);
  }
  if (packet.block_id == 0) return drop(block_id_zero);
  if ((packet.format == kTrailer || packet.format == kPayload) && packet.packet_id == 0)
    return drop(packet_id_zero);
  if (packet.format == kLeader && length < kLeaderBytes) return drop(short_leader);
  if (IsClosed(packet.block_id)) return drop(closed_block);

  CGVSPFrame* frame = GetFrame(packet);
  if (!frame) {
    if (!is_error(packet.status)) drop(no_buffer);
    return;
  }
  if (is_error(packet.status)) {
    // The block is dropped without counting it lost, at delivery neither.
    drop(error_status);
    DropFrame(frame, false);
    return;
  }
  switch (packet.format) {
    case kLeader:
      FillByLeaderPacket(*frame, packet);
      break;
    case kTrailer:
      FillByTrailerPacket(*frame, packet);
      break;
    case kPayload:
      FillByPayloadPacket(*frame, packet);
      break;
    case kAllIn:
      frame->flags |= CGVSPFrame::kLeader | CGVSPFrame::kPayload | CGVSPFrame::kTrailer;
      if (Complete(*frame)) PutFullFrame(frame);
      return;
  }
  // The leader may have dropped the frame.
  for (int i = 0; i < m_readingCount; ++i) {
    if (m_reading[static_cast<size_t>(i)] != frame) continue;
    if (Complete(*frame))
      PutFullFrame(frame);
    else
      CheckResend(*frame);
    return;
  }
}

bool CGVSPReceiverBySocket::Complete(const CGVSPFrame& frame) const {
  constexpr uint32_t kAll = CGVSPFrame::kLeader | CGVSPFrame::kPayload | CGVSPFrame::kTrailer;
  return frame.prepared && frame.flags == kAll && frame.buffer && frame.buffer->IsComplete();
}

// ---------------------------------------------------------------------------------------
// Frames of the reading list

void CGVSPReceiverBySocket::Remove(CGVSPFrame* frame) {
  for (int i = 0; i < m_readingCount; ++i) {
    if (m_reading[static_cast<size_t>(i)] != frame) continue;
    for (int j = i; j + 1 < m_readingCount; ++j)
      m_reading[static_cast<size_t>(j)] = m_reading[static_cast<size_t>(j + 1)];
    --m_readingCount;
    return;
  }
}

void CGVSPReceiverBySocket::Free(CGVSPFrame* frame) {
  frame->Reset(0, m_now);
  assert(m_freeCount < kFrames);
  if (m_freeCount < kFrames) m_free[static_cast<size_t>(m_freeCount++)] = frame;
}

void CGVSPReceiverBySocket::Closed(uint16_t block) {
  m_closed[m_closedNext] = block;
  m_closedNext = (m_closedNext + 1) % kClosed;
}

bool CGVSPReceiverBySocket::IsClosed(uint16_t block) const {
  return std::find(m_closed.begin(), m_closed.end(), block) != m_closed.end();
}

uint32_t CGVSPReceiverBySocket::ClosedBetween(uint16_t from, uint16_t to) const {
  const uint32_t span = forward(from, to);
  uint32_t n = 0;
  for (const uint16_t block : m_closed) {
    if (block == 0) continue;
    const uint32_t at = forward(from, block);
    if (at > 0 && at < span) ++n;
  }
  return n;
}

void CGVSPReceiverBySocket::DropFrame(CGVSPFrame* frame, bool lost) {
  Remove(frame);
  m_producer->PutEmptyFrame(frame->buffer);
  if (lost) {
    m_producer->AddLostFrames(1);
    bump(m_lostTotal);
  }
  Closed(frame->block_id);
  Free(frame);
}

CGVSPFrame* CGVSPReceiverBySocket::GetFrame(const CGVSPPacket& packet) {
  for (int i = m_readingCount - 1; i >= 0; --i)
    if (m_reading[static_cast<size_t>(i)]->block_id == packet.block_id)
      return m_reading[static_cast<size_t>(i)];
  if (is_error(packet.status)) return nullptr;

  if (m_readingCount >= kReading) {
    CGVSPFrame* oldest = m_reading[0];
    if (!m_pushOutLogged)
      VNT_LOG_CRLF("Get a frame from reading map11111, previous block id %u, block id %u",
                   static_cast<unsigned>(oldest->block_id),
                   static_cast<unsigned>(packet.block_id));
    m_pushOutLogged = true;
    DropFrame(oldest, true);
    for (int i = 0; i < m_readingCount; ++i) CheckResend(*m_reading[static_cast<size_t>(i)]);
  }
  CFrameBufferShared buffer = m_producer->GetEmptyFrame();
  if (!buffer) return nullptr;
  if (m_freeCount == 0) {
    VNT_LOG_CRLF("Can't get a gvsp frame buffer from queue.");
    assert(false && "free gvsp frame");
    m_producer->PutEmptyFrame(buffer);
    return nullptr;
  }
  buffer->SetFrameNo(packet.block_id);
  buffer->SetDataOffset(0);
  buffer->SetReceivedSize(0);
  CGVSPFrame* frame = m_free[static_cast<size_t>(--m_freeCount)];
  frame->Reset(packet.block_id, m_now);
  frame->buffer = std::move(buffer);
  m_reading[static_cast<size_t>(m_readingCount++)] = frame;
  return frame;
}

// ---------------------------------------------------------------------------------------
// Filling

void CGVSPReceiverBySocket::Queue(CGVSPFrame& frame, const CGVSPPacket& packet) {
  if (frame.queue.size() >= CGVSPFrame::kMaxQueued) return drop(queue_full);
  CGVSPFrame::Queued q{packet.status, packet.format, packet.packet_id, frame.queued_bytes.size(),
                       packet.body_length};
  frame.queued_bytes.insert(frame.queued_bytes.end(), packet.body,
                            packet.body + packet.body_length);
  frame.queue.push_back(q);
}

void CGVSPReceiverBySocket::FillByLeaderPacket(CGVSPFrame& frame, const CGVSPPacket& packet) {
  const uint8_t* d = packet.data;
  if ((get16(d + 10) & ~0x4000) != 1) return drop(not_image);
  if (frame.flags & CGVSPFrame::kLeader) return;
  frame.flags |= CGVSPFrame::kLeader;
  frame.timestamp = static_cast<uint64_t>(get32(d + 12)) << 32 | get32(d + 16);
  frame.pixel_format = get32(d + 20);
  frame.size_x = get32(d + 24);
  frame.size_y = get32(d + 28);
  frame.offset_x = get32(d + 32);
  frame.offset_y = get32(d + 36);
  frame.padding_x = get16(d + 40);
  frame.padding_y = get16(d + 42);

  stImageInfo info{};
  const bool known = m_camera->GetImageFormat(&info) == CAMERA_STATUS_SUCCESS && info.size > 0 &&
                     info.width > 0 && info.height > 0;
  if (!known || static_cast<uint32_t>(info.width) != frame.size_x ||
      static_cast<uint32_t>(info.height) != frame.size_y) {
    drop(wrong_size);
    DropFrame(&frame, true);
    return;
  }
  const auto bytes = static_cast<uint32_t>(info.size);
  frame.buffer->Prepare(bytes, bytes);
  frame.buffer->SetImageInfo(info, frame.timestamp);
  frame.prepared = true;
  const size_t entries = (static_cast<size_t>(frame.payload_bytes) + bytes - 1) /
                             std::max<uint32_t>(frame.payload_bytes, 1) +
                         2;
  if (frame.table.size() < entries) frame.table.assign(entries, CGVSPFrame::Entry{});
  const uint64_t now = m_now;
  frame.table[0] = {CGVSPFrame::kReceived, now / 1000000u};
  frame.last_ns = now;

  for (const CGVSPFrame::Queued& q : frame.queue) {
    CGVSPPacket replay;
    replay.status = q.status;
    replay.format = q.format;
    replay.packet_id = q.packet_id;
    replay.block_id = frame.block_id;
    replay.body = frame.queued_bytes.data() + q.offset;
    replay.body_length = q.length;
    if (q.format == kPayload)
      FillByPayloadPacket(frame, replay);
    else
      FillByTrailerPacket(frame, replay);
  }
  frame.queue.clear();
  frame.queued_bytes.clear();
  ++frame.taken;
}

void CGVSPReceiverBySocket::FillByPayloadPacket(CGVSPFrame& frame, const CGVSPPacket& packet) {
  if (!(frame.flags & CGVSPFrame::kLeader)) return Queue(frame, packet);
  if (packet.packet_id >= frame.table.size()) return drop(past_table);
  CGVSPFrame::Entry& entry = frame.table[packet.packet_id];
  if (entry.state == CGVSPFrame::kReceived) return;
  uint32_t capacity = 0;
  uint8_t* image = frame.buffer->GetBuffer(&capacity);
  const uint64_t offset = static_cast<uint64_t>(frame.payload_bytes) * (packet.packet_id - 1);
  if (offset >= capacity) return drop(past_capacity);
  // No packet writes into the next one's place: a block is complete only when every byte
  // of it has arrived.
  const size_t length = std::min<size_t>({packet.body_length, frame.payload_bytes,
                                          static_cast<size_t>(capacity - offset)});
  std::memcpy(image + offset, packet.body, length);
  frame.copied += static_cast<uint32_t>(length);
  frame.buffer->SetReceivedSize(frame.copied);
  frame.flags |= CGVSPFrame::kPayload;
  const uint64_t now = m_now;
  entry = {CGVSPFrame::kReceived, now / 1000000u};
  frame.highest = std::max(frame.highest, packet.packet_id);
  ++frame.taken;
  frame.last_ns = now;
}

void CGVSPReceiverBySocket::FillByTrailerPacket(CGVSPFrame& frame, const CGVSPPacket& packet) {
  if (!(frame.flags & CGVSPFrame::kLeader)) return Queue(frame, packet);
  if (frame.flags & CGVSPFrame::kTrailer) return;
  if (packet.packet_id >= frame.table.size()) return drop(past_table);
  frame.flags |= CGVSPFrame::kTrailer;
  const uint64_t now = m_now;
  frame.table[packet.packet_id] = {CGVSPFrame::kReceived, now / 1000000u};
  frame.highest = std::max(frame.highest, packet.packet_id);
  ++frame.taken;
  frame.last_ns = now;
}

// ---------------------------------------------------------------------------------------
// Resend requests

void CGVSPReceiverBySocket::UpdatePacketResendState(CGVSPFrame& frame, uint32_t first,
                                                    uint32_t last, uint64_t now_ms) {
  for (uint32_t id = first; id <= last && id < frame.table.size(); ++id) {
    CGVSPFrame::Entry& e = frame.table[id];
    assert(e.state != CGVSPFrame::kReceived && e.state != CGVSPFrame::kGivenUp);
    if (e.state == CGVSPFrame::kMissing)
      e.state = CGVSPFrame::kAsked1;
    else if (e.state == CGVSPFrame::kAsked1)
      e.state = CGVSPFrame::kAsked2;
    else if (e.state == CGVSPFrame::kAsked2)
      e.state = CGVSPFrame::kGivenUp;
    e.time_ms = now_ms;
  }
}

void CGVSPReceiverBySocket::CheckResend(CGVSPFrame& frame) {
  if (!m_camera->IsPacketResendSupported()) return;
  const auto& timing = m_camera->Options().timing;
  const uint64_t now = m_now;
  const uint64_t now_ms = now / 1000000u;
  const auto old = [&](const CGVSPFrame::Entry& e) {
    return now_ms - e.time_ms >= static_cast<uint64_t>(timing.resend_after_ms);
  };
  const auto send = [&](uint32_t first, uint32_t last) {
    bump(m_resendRequests);
    return m_camera->PacketResend(frame.block_id, first, last) == CAMERA_STATUS_SUCCESS;
  };

  if (!(frame.flags & CGVSPFrame::kLeader)) {
    if (frame.queue.size() <= 3) return;
    if (frame.table.empty()) frame.table.assign(CGVSPFrame::kTableBeforeLeader, {});
    CGVSPFrame::Entry& leader = frame.table[0];
    // The leader is asked for at most three times, as any other packet.
    if (leader.state == CGVSPFrame::kGivenUp || leader.state == CGVSPFrame::kReceived ||
        !old(leader))
      return;
    send(0, 0);
    UpdatePacketResendState(frame, 0, 0, now_ms);
    return;
  }

  const uint32_t h = frame.highest;
  if (frame.taken == 0) return;
  const auto size = static_cast<uint32_t>(frame.table.size());
  if (frame.taken != h + 1 && h > 0) {
    const auto open = [&](uint32_t id) {
      const CGVSPFrame::Entry& e = frame.table[id];
      return e.state != CGVSPFrame::kReceived && e.state != CGVSPFrame::kGivenUp && old(e);
    };
    for (uint32_t j = 0; j < h && j < size;) {
      if (!open(j)) {
        ++j;
        continue;
      }
      uint32_t k = j + 1;
      while (k < h && k < size && open(k)) ++k;
      if (send(j, k - 1)) UpdatePacketResendState(frame, j, k - 1, now_ms);
      j = k;
    }
  }
  if (now > frame.last_ns &&
      now - frame.last_ns > static_cast<uint64_t>(timing.resend_after_ms) * 1000000u) {
    uint32_t j = h + 1;
    while (j < size && (frame.table[j].state == CGVSPFrame::kReceived ||
                        frame.table[j].state == CGVSPFrame::kGivenUp))
      ++j;
    if (j < size && send(j, j)) UpdatePacketResendState(frame, j, j, now_ms);
    frame.last_ns = now;
  }
}

// ---------------------------------------------------------------------------------------
// Delivery

void CGVSPReceiverBySocket::PutFullFrame(CGVSPFrame* frame) {
  Remove(frame);
  m_producer->PutFullFrame(frame->buffer);
  const uint16_t b = frame->block_id;
  if (m_delivered && b != m_lastBlock) {
    const uint32_t ahead = forward(m_lastBlock, b);
    // A block further back than half the cycle arrived late: it moves nothing.
    if (ahead <= 0x7FFF) {
      const uint32_t lost = ahead - 1 - ClosedBetween(m_lastBlock, b);
      if (lost > 0) {
        bump(m_lostTotal, lost);
        m_producer->AddLostFrames(static_cast<int32_t>(lost));
        VNT_LOG_CRLF(">>>>>>>>>>>>>>>>>>>>>> last block id %u, cur block id %u, lost frame num %u",
                     static_cast<unsigned>(m_lastBlock), static_cast<unsigned>(b),
                     static_cast<unsigned>(m_lostTotal.load()));
      }
      m_lastBlock = b;
    }
  } else if (!m_delivered) {
    m_lastBlock = b;
  }
  m_delivered = true;
  Closed(b);
  Free(frame);
}

}  // namespace vnt
