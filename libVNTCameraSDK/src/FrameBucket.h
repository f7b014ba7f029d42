#pragma once
// The frame pool between the thread that receives a camera's image data and the session
// that hands frames to the caller. The receiver sees it only through the producer handle,
// the session through its client handle. A client always gets the newest complete frame and
// never the same frame twice; complete frames nobody holds are recycled by the producer, so a
// slow consumer loses frames instead of slowing the stream. Frames are handed out by shared
// handle and hold count, never copied; buffers only grow, so a running stream allocates
// nothing once every buffer has reached the frame size.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {

class CFrameBucket;

class CFrameBuffer {
 public:
  enum State : int32_t { kEmpty = 0, kFilling = 1, kFull = 2 };

  // Makes sure the block holds `capacity` bytes (it is never shrunk) and expects a frame of
  // `expected` bytes, none received yet.
  void Prepare(uint32_t expected, uint32_t capacity);
  void SetFrameNo(int32_t number) { m_frameNo = number; }
  int32_t GetFrameNo() const { return m_frameNo; }
  void SetReceivedSize(uint32_t size) { m_received = size; }
  bool IsComplete() const { return m_received == m_expected; }
  void SetDataOffset(uint32_t offset) { m_dataOffset = offset; }
  uint8_t* GetBuffer(uint32_t* capacity = nullptr, uint32_t* expected = nullptr);
  void SetImageInfo(const stImageInfo& info, uint64_t timestamp);
  // The image after the transport header; `size` is what the block holds past it.
  uint8_t* GetImageData(uint32_t* size = nullptr);
  void GetImageInfo(stImageInfo* out) const;
  uint64_t GetTimestamp() const { return m_timestamp; }

  int32_t state() const { return m_state; }
  int32_t hold_count() const { return m_holds.load(); }

 private:
  friend class CFrameBucket;
  friend class CFrameBucketClient;

  int32_t m_state = kEmpty;  // guarded by the pool's mutex
  int32_t m_frameNo = 0;
  std::unique_ptr<uint8_t[]> m_data;
  uint32_t m_capacity = 0;
  uint32_t m_expected = 0;
  uint32_t m_received = 0;
  uint32_t m_dataOffset = 0;
  stImageInfo m_info{};
  std::atomic<int32_t> m_holds{0};
  uint64_t m_timestamp = 0;
};

using CFrameBufferShared = std::shared_ptr<CFrameBuffer>;

// The receiving side of the pool.
class CFrameBucketProducer {
 public:
  explicit CFrameBucketProducer(CFrameBucket* bucket) : m_bucket(bucket) {}

  // A buffer now filling, or an empty handle when none is free.
  CFrameBufferShared GetEmptyFrame();
  void PutFullFrame(const CFrameBufferShared& frame);
  // A frame that failed or is dropped.
  void PutEmptyFrame(const CFrameBufferShared& frame);
  void SetStreamStatus(int32_t status);
  void AddLostFrames(int32_t count);

 private:
  CFrameBucket* m_bucket;
};

struct tFrameStatistics {
  int32_t total;  // full plus lost
  int32_t full;
  int32_t lost;
};

// The consuming side; the session creates one for itself.
class CFrameBucketClient {
 public:
  // Made by CFrameBucket::CreateBucketClient.
  explicit CFrameBucketClient(CFrameBucket* bucket) : m_bucket(bucket) {}

  // 0 with the newest frame not yet seen, held until ReleaseFrame; -12 when none arrived
  // within the wait; the stream status at once when it is not 0.
  int GetFrame(CFrameBufferShared& out, int32_t wait_ms);
  void ReleaseFrame(CFrameBuffer* frame);
  void ReleaseFrame(const CFrameBufferShared& frame) { ReleaseFrame(frame.get()); }
  // Forgets the frame last seen, together with CFrameBucket::ResetPositions.
  void Rewind();

 private:
  friend class CFrameBucket;

  CFrameBucket* m_bucket;
  int m_lastSeen = -1;  // position in the pool's ring, -1: none
  CFrameBufferShared m_current;
};

class CFrameBucket {
  struct Key {
    explicit Key() = default;
  };

 public:
  static constexpr int kMaxFrames = 31;

  // A pool of `frameNum` buffers, 1 to kMaxFrames; any other count is refused with a log
  // line and gives null.
  static std::shared_ptr<CFrameBucket> Create(int frameNum);
  // Made by Create only.
  CFrameBucket(Key, int frameNum);
  ~CFrameBucket();
  CFrameBucket(const CFrameBucket&) = delete;
  CFrameBucket& operator=(const CFrameBucket&) = delete;

  CFrameBucketProducer* GetProducer() { return &m_producer; }
  // The pool owns its clients.
  CFrameBucketClient* CreateBucketClient();
  void DestroyBucketClient(CFrameBucketClient* client);
  void PutFullFrame(const CFrameBufferShared& frame);
  int GetStatistics(tFrameStatistics* out) const;
  // No frame completed before this is handed out afterwards.
  void ResetPositions();

  int32_t StreamStatus() const { return m_status.load(); }
  size_t FrameCount() const { return m_frameList.size(); }

 private:
  friend class CFrameBucketProducer;
  friend class CFrameBucketClient;

  CFrameBufferShared get_empty_frame();
  void put_empty_frame(const CFrameBufferShared& frame);
  void release(CFrameBuffer* frame);
  // Under the mutex: the newest full frame the client has not seen, with its hold taken.
  CFrameBufferShared take_latest(CFrameBucketClient& client);
  int index_of(const CFrameBuffer* frame) const;

  std::atomic<int32_t> m_status{0};
  std::vector<CFrameBufferShared> m_frameList;  // fixed after construction, walked as a ring
  std::mutex m_lock;
  std::list<std::unique_ptr<CFrameBucketClient>> m_clients;
  CFrameBucketProducer m_producer;
  std::condition_variable m_frameReady;
  int m_writePos = -1;   // the buffer last handed to the producer
  int m_latestPos = -1;  // the buffer last put full
  std::atomic<int32_t> m_fullFrames{0};
  std::atomic<int32_t> m_lostFrames{0};
};

}  // namespace vnt
