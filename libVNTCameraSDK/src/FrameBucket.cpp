#include "libVNTCameraSDK/src/FrameBucket.h"

#include <cassert>
#include <chrono>
#include <cstring>

#include "libVNTCameraSDK/src/Vnt_Log.h"

namespace vnt {

// ---------------------------------------------------------------------------------------
// Buffer

void CFrameBuffer::Prepare(uint32_t expected, uint32_t capacity) {
  if (m_capacity < capacity || !m_data) {
    m_data = std::make_unique_for_overwrite<uint8_t[]>(capacity ? capacity : 1);
    m_capacity = capacity;
  }
  m_received = 0;
  m_expected = expected;
}

uint8_t* CFrameBuffer::GetBuffer(uint32_t* capacity, uint32_t* expected) {
  if (capacity) *capacity = m_capacity;
  if (expected) *expected = m_expected;
  return m_data.get();
}

void CFrameBuffer::SetImageInfo(const stImageInfo& info, uint64_t timestamp) {
  m_info = info;
  m_timestamp = timestamp;
}

uint8_t* CFrameBuffer::GetImageData(uint32_t* size) {
  const uint32_t offset = m_dataOffset <= m_capacity ? m_dataOffset : m_capacity;
  if (size) *size = m_capacity - offset;
  return m_data ? m_data.get() + offset : nullptr;
}

void CFrameBuffer::GetImageInfo(stImageInfo* out) const {
  if (out) *out = m_info;
}

// ---------------------------------------------------------------------------------------
// Producer

CFrameBufferShared CFrameBucketProducer::GetEmptyFrame() { return m_bucket->get_empty_frame(); }

void CFrameBucketProducer::PutFullFrame(const CFrameBufferShared& frame) {
  m_bucket->PutFullFrame(frame);
}

void CFrameBucketProducer::PutEmptyFrame(const CFrameBufferShared& frame) {
  m_bucket->put_empty_frame(frame);
}

void CFrameBucketProducer::SetStreamStatus(int32_t status) {
  m_bucket->m_status.store(status);
  // A waiting client sees a lost stream at once.
  { std::scoped_lock hold(m_bucket->m_lock); }
  m_bucket->m_frameReady.notify_all();
}

void CFrameBucketProducer::AddLostFrames(int32_t count) { m_bucket->m_lostFrames += count; }

// ---------------------------------------------------------------------------------------
// Client

int CFrameBucketClient::GetFrame(CFrameBufferShared& out, int32_t wait_ms) {
  const int32_t status = m_bucket->m_status.load();
  if (status != 0) return status;

  std::unique_lock hold(m_bucket->m_lock);
  CFrameBufferShared frame = m_bucket->take_latest(*this);
  if (!frame && wait_ms > 0) {
    // The wait runs on the steady clock, so a change of the wall clock cannot shorten or
    // stretch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    m_bucket->m_frameReady.wait_until(hold, deadline, [this] {
      const int latest = m_bucket->m_latestPos;
      return (latest >= 0 && latest != m_lastSeen) || m_bucket->m_status.load() != 0;
    });
    frame = m_bucket->take_latest(*this);
  }
  if (!frame) return -12;
  m_current = frame;  // under the pool's mutex, like everything else of the client
  hold.unlock();
  out = std::move(frame);
  return 0;
}

void CFrameBucketClient::ReleaseFrame(CFrameBuffer* frame) {
  if (frame) m_bucket->release(frame);
}

void CFrameBucketClient::Rewind() {
  std::scoped_lock hold(m_bucket->m_lock);
  m_lastSeen = -1;
}

// ---------------------------------------------------------------------------------------
// Pool

std::shared_ptr<CFrameBucket> CFrameBucket::Create(int frameNum) {
  if (frameNum < 1 || frameNum > kMaxFrames) {
    VNT_LOG("frame pool of %d buffers refused: 1 to %d", frameNum, kMaxFrames);
    return nullptr;
  }
  return std::make_shared<CFrameBucket>(Key{}, frameNum);
}

CFrameBucket::CFrameBucket(Key, int frameNum) : m_producer(this) {
  m_frameList.reserve(static_cast<size_t>(frameNum));
  for (int i = 0; i < frameNum; ++i) m_frameList.push_back(std::make_shared<CFrameBuffer>());
}

CFrameBucket::~CFrameBucket() = default;

CFrameBucketClient* CFrameBucket::CreateBucketClient() {
  std::scoped_lock hold(m_lock);
  m_clients.push_back(std::make_unique<CFrameBucketClient>(this));
  return m_clients.back().get();
}

void CFrameBucket::DestroyBucketClient(CFrameBucketClient* client) {
  assert(client != nullptr && "client != NULL");
  if (!client) return;
  std::unique_ptr<CFrameBucketClient> gone;
  std::scoped_lock hold(m_lock);
  for (auto it = m_clients.begin(); it != m_clients.end();) {
    if (it->get() == client) {
      gone = std::move(*it);
      it = m_clients.erase(it);
    } else {
      ++it;
    }
  }
  if (gone) gone->m_current.reset();
}

int CFrameBucket::index_of(const CFrameBuffer* frame) const {
  for (size_t i = 0; i < m_frameList.size(); ++i)
    if (m_frameList[i].get() == frame) return static_cast<int>(i);
  return -1;
}

CFrameBufferShared CFrameBucket::get_empty_frame() {
  std::scoped_lock hold(m_lock);
  const int n = static_cast<int>(m_frameList.size());
  int start = 0;
  if (m_writePos >= 0 && m_writePos + 1 < n) start = m_writePos + 1;
  for (int step = 0; step < n; ++step) {
    const int at = (start + step) % n;
    // The frame last handed out is never handed out twice in a row, and the newest full
    // frame stays available to clients.
    if (at == m_writePos) break;
    if (at == m_latestPos) continue;
    CFrameBuffer& buffer = *m_frameList[static_cast<size_t>(at)];
    if (buffer.m_state == CFrameBuffer::kFilling || buffer.m_holds.load() != 0) continue;
    m_writePos = at;
    buffer.m_state = CFrameBuffer::kFilling;
    return m_frameList[static_cast<size_t>(at)];
  }
  return nullptr;
}

void CFrameBucket::PutFullFrame(const CFrameBufferShared& frame) {
  ++m_fullFrames;
  {
    std::scoped_lock hold(m_lock);
    const int at = index_of(frame.get());
    assert(at >= 0 && "it != m_frameList.end()");
    if (at < 0) return;
    frame->m_state = CFrameBuffer::kFull;
    m_latestPos = at;
  }
  m_frameReady.notify_all();
}

void CFrameBucket::put_empty_frame(const CFrameBufferShared& frame) {
  if (!frame) return;
  std::scoped_lock hold(m_lock);
  frame->m_state = CFrameBuffer::kEmpty;
}

CFrameBufferShared CFrameBucket::take_latest(CFrameBucketClient& client) {
  if (m_latestPos < 0 || m_latestPos == client.m_lastSeen) return nullptr;
  client.m_lastSeen = m_latestPos;
  const CFrameBufferShared& frame = m_frameList[static_cast<size_t>(m_latestPos)];
  ++frame->m_holds;
  return frame;
}

void CFrameBucket::release(CFrameBuffer* frame) {
  std::scoped_lock hold(m_lock);
  // A frame given back more often than it was taken keeps a count of zero.
  if (frame->m_holds.load() <= 0) return;
  if (frame->m_holds.fetch_sub(1) == 1) frame->m_state = CFrameBuffer::kEmpty;
}

int CFrameBucket::GetStatistics(tFrameStatistics* out) const {
  if (!out) return -6;
  out->full = m_fullFrames.load();
  out->lost = m_lostFrames.load();
  out->total = out->full + out->lost;
  return 0;
}

void CFrameBucket::ResetPositions() {
  std::scoped_lock hold(m_lock);
  m_writePos = -1;
  m_latestPos = -1;
}

}  // namespace vnt
