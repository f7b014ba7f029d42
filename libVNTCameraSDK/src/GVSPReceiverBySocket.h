#pragma once
// The stream of a GigE camera: GVSP datagrams (one leader, payload packets, one trailer per
// block) on a UDP socket and thread of the receiver's own, reassembled straight into buffers
// of the frame pool. Missing packets are asked for again through the camera's command
// channel, complete blocks go to the pool full and lost blocks are counted there.
//
// Every field of a datagram is checked before use. Dropped, each kind logged once per
// stream and counted: datagrams not from the camera's stream address, under 8 bytes, leaders
// under 44 bytes, payloads and trailers with packet id 0, ids past the block's packet table,
// payloads at or past the buffer's end, block id 0, packets of a block already closed, and
// formats the receiver does not take. A leader whose image size is not the sensor's drops
// its block as one lost frame.
//
// Up to three blocks are assembled at once; a fourth pushes out the oldest, which counts as
// lost. At delivery the block ids skipped since the previous delivery count as lost, except
// those already counted or dropped uncounted; a repeated or late id counts nothing, and
// nothing counts before the first delivery after StartCapture.
//
// Per datagram nothing is allocated: one receive buffer, payload copied once to its place in
// the pool buffer. Only packets that come before their block's leader are copied twice, into
// storage each block keeps for the next.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "libVNTCameraSDK/src/FrameBucket.h"
#include "libVNTCameraSDK/src/QMComponent.h"

namespace vnt {

class CGigeCamera;
class CGigeCameraBySocket;

class CGVSPReceiver {
 public:
  CGVSPReceiver(CGigeCamera* camera, const QMComponent::Address* stream_address);
  virtual ~CGVSPReceiver();
  CGVSPReceiver(const CGVSPReceiver&) = delete;
  CGVSPReceiver& operator=(const CGVSPReceiver&) = delete;

  virtual int Init(uint32_t payload_bytes) = 0;
  virtual void Release() = 0;
  virtual int OpenStream(CFrameBucketProducer* producer) = 0;
  virtual int CloseStream() = 0;
  virtual int StartCapture() = 0;
  virtual int StopCapture() = 0;

  // The port the camera sends the stream to; 0 until the stream is open.
  uint16_t GetLocalPort() const { return m_localPort; }

 protected:
  // Opens the socket on an ephemeral port and sends the camera's stream port one byte, so
  // that the camera's datagrams pass host firewalls.
  int OpenGvspSocket();

  CGigeCamera* const m_camera;
  const QMComponent::Address m_streamAddress;
  QMComponent::UDP m_socket;
  uint16_t m_localPort = 0;
};

// One decoded datagram: a view of its bytes and its header fields.
struct CGVSPPacket {
  const uint8_t* data = nullptr;  // the whole datagram
  size_t length = 0;
  const uint8_t* body = nullptr;  // after the 8-byte header
  size_t body_length = 0;
  uint16_t status = 0;
  uint8_t format = 0;
  uint32_t packet_id = 0;  // 24 bits
  uint16_t block_id = 0;
};

// One block being assembled.
struct CGVSPFrame {
  enum Flag : uint32_t { kLeader = 1, kPayload = 2, kTrailer = 4 };
  enum State : int32_t { kMissing = 0, kReceived = 1, kAsked1 = 2, kAsked2 = 3, kGivenUp = 4 };
  struct Entry {
    int32_t state = kMissing;
    uint64_t time_ms = 0;
  };
  // A packet that came before the leader: its header and where its bytes lie in `queued`.
  struct Queued {
    uint16_t status;
    uint8_t format;
    uint32_t packet_id;
    size_t offset, length;
  };
  static constexpr size_t kMaxQueued = 1024;
  static constexpr size_t kTableBeforeLeader = 1024;

  void Reset(uint16_t block, uint64_t now_ns);

  uint32_t payload_bytes = 0;
  uint16_t block_id = 0;
  uint32_t flags = 0;
  bool prepared = false;  // the leader's image set the buffer up
  uint32_t highest = 0;
  uint32_t taken = 0;
  uint64_t last_ns = 0;
  uint64_t timestamp = 0;
  uint32_t pixel_format = 0, size_x = 0, size_y = 0, offset_x = 0, offset_y = 0;
  uint16_t padding_x = 0, padding_y = 0;
  CFrameBufferShared buffer;
  uint32_t copied = 0;
  std::vector<Queued> queue;          // keeps its room from block to block
  std::vector<uint8_t> queued_bytes;  // likewise
  std::vector<Entry> table;
};

class CGVSPReceiverBySocket : public CGVSPReceiver {
 public:
  static constexpr int kFrames = 6;
  static constexpr int kReading = 3;
  static constexpr size_t kPacketBuffer = 9200;
  static constexpr size_t kLeaderBytes = 44;

  // Why a datagram was dropped.
  enum Drop : int {
    foreign,         // not from the camera's stream address
    too_short,       // under 8 bytes
    short_leader,    // leader under 44 bytes
    packet_id_zero,  // payload or trailer with id 0
    past_table,      // id past the block's packet table
    past_capacity,   // payload at or past the buffer's end
    block_id_zero,
    closed_block,  // a block already delivered, dropped or pushed out
    no_buffer,     // the pool had no empty buffer
    queue_full,    // too many packets before the leader
    not_image,     // leader of a payload type other than image
    other_format,  // H.264, multi-zone and unknown formats
    error_status,
    wrong_size,  // leader whose image size is not the sensor's
    kDropKinds
  };

  CGVSPReceiverBySocket(CGigeCameraBySocket* camera, const QMComponent::Address* stream_address);
  ~CGVSPReceiverBySocket() override;

  int Init(uint32_t payload_bytes) override;
  void Release() override;
  int OpenStream(CFrameBucketProducer* producer) override;
  int CloseStream() override;
  int StartCapture() override;
  int StopCapture() override;

  // Decodes one datagram from `from` as the receiver thread does; for callers that hold
  // datagrams themselves while the thread is not running.
  void DecodePacket(const uint8_t* data, size_t length, const QMComponent::Address& from);

  long Dropped(Drop kind) const { return m_dropped[kind].load(); }
  long DroppedTotal() const;
  long Datagrams() const { return m_datagrams.load(); }
  long LostTotal() const { return m_lostTotal.load(); }
  long ResendRequests() const { return m_resendRequests.load(); }
  bool ThreadEnded() const { return m_threadEnded.load(); }
  uint32_t PayloadBytes() const { return m_payloadBytes; }

 private:
  void GVSPReceiverThreadFunc();
  void Decode(const uint8_t* data, size_t length, const QMComponent::Address& from);
  CGVSPFrame* GetFrame(const CGVSPPacket& packet);
  void FillByLeaderPacket(CGVSPFrame& frame, const CGVSPPacket& packet);
  void FillByPayloadPacket(CGVSPFrame& frame, const CGVSPPacket& packet);
  void FillByTrailerPacket(CGVSPFrame& frame, const CGVSPPacket& packet);
  void Queue(CGVSPFrame& frame, const CGVSPPacket& packet);
  void CheckResend(CGVSPFrame& frame);
  void UpdatePacketResendState(CGVSPFrame& frame, uint32_t first, uint32_t last, uint64_t now_ms);
  bool Complete(const CGVSPFrame& frame) const;
  void PutFullFrame(CGVSPFrame* frame);
  // The frame leaves the reading list; its buffer goes back empty. `lost`: it counts as one
  // lost frame.
  void DropFrame(CGVSPFrame* frame, bool lost);
  void Free(CGVSPFrame* frame);
  void Remove(CGVSPFrame* frame);
  void Closed(uint16_t block);
  bool IsClosed(uint16_t block) const;
  // Blocks closed strictly between two ids of the cycle 1 to 0xFFFF.
  uint32_t ClosedBetween(uint16_t from, uint16_t to) const;
  void drop(Drop kind);

  std::vector<std::unique_ptr<CGVSPFrame>> m_frames;
  std::array<CGVSPFrame*, kFrames> m_free{};
  int m_freeCount = 0;
  std::array<CGVSPFrame*, kReading + 1> m_reading{};  // arrival order of the first packet
  int m_readingCount = 0;
  std::unique_ptr<uint8_t[]> m_packet;
  uint32_t m_payloadBytes = 0;

  std::unique_ptr<std::thread> m_thread;
  std::atomic<bool> m_stop{false};
  bool m_isRun = false;

  CFrameBucketProducer* m_producer = nullptr;
  uint64_t m_now = 0;  // steady clock, ns: read once per datagram or time-out
  uint16_t m_lastBlock = 0;
  bool m_delivered = false;
  // The blocks closed last (delivered, dropped, pushed out), to tell their late packets.
  static constexpr size_t kClosed = 8;
  std::array<uint16_t, kClosed> m_closed{};
  size_t m_closedNext = 0;

  std::atomic<long> m_lostTotal{0};
  std::atomic<long> m_datagrams{0};
  std::atomic<long> m_resendRequests{0};
  std::atomic<bool> m_threadEnded{false};
  std::array<std::atomic<long>, kDropKinds> m_dropped{};
  std::array<bool, kDropKinds> m_logged{};
  bool m_pushOutLogged = false;
};

}  // namespace vnt
