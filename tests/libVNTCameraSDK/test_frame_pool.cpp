// The frame pool between a stream receiver and its session, driven by hand and by a real
// producer thread.

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "Vnt_Test_Support.h"
#include "libVNTCameraSDK/src/FrameBucket.h"

using namespace vnt;
using namespace std::chrono_literals;

namespace {

// A wait far longer than a test may hang, and the guard against a hang: a call that waits its
// whole time runs past the guard, any other stays far below it.
constexpr auto kHangGuard = 2min;
constexpr int32_t kLongWaitMs = 4 * 60 * 1000;

// One frame through the producer protocol; returns its buffer.
CFrameBufferShared put_frame(CFrameBucket& pool, int number, uint32_t size = 64) {
  CFrameBufferShared frame = pool.GetProducer()->GetEmptyFrame();
  if (!frame) return nullptr;
  frame->Prepare(size, size);
  frame->SetFrameNo(number);
  stImageInfo info{};
  info.width = 8;
  info.height = static_cast<int32_t>(size / 8);
  info.size = static_cast<int32_t>(size);
  frame->SetImageInfo(info, static_cast<uint64_t>(number));
  pool.PutFullFrame(frame);
  return frame;
}

// A pool that must be made.
std::shared_ptr<CFrameBucket> pool_of(int frames) {
  auto pool = CFrameBucket::Create(frames);
  if (!pool) throw std::runtime_error(std::to_string(frames) + " buffers refused");
  return pool;
}

}  // namespace

TEST(Vnt_Frame_Pool, sizes_outside_one_to_31_buffers_are_refused) {
  for (const int frames : {1, 6, 31}) {
    const auto pool = CFrameBucket::Create(frames);
    ASSERT_TRUE(pool) << frames;
    EXPECT_EQ(pool->FrameCount(), static_cast<size_t>(frames));
  }
  for (const int frames : {32, 33, 1000, INT_MAX, 0, -1, INT_MIN}) {
    Vnt_Log_Capture log;
    EXPECT_EQ(CFrameBucket::Create(frames), nullptr) << frames;
    EXPECT_EQ(log.count("\"frame pool of " + std::to_string(frames) +
                        " buffers refused: 1 to 31\\n\""),
              1u)
        << frames;
  }
}

TEST(Vnt_Frame_Pool, a_producer_without_consumer_always_finds_a_buffer) {
  const auto pool = pool_of(6);
  std::set<CFrameBuffer*> used;
  CFrameBuffer* previous = nullptr;
  for (int i = 0; i < 600; ++i) {
    const CFrameBufferShared frame = put_frame(*pool, i);
    ASSERT_TRUE(frame) << i;
    // Never the buffer it had last, which is also the newest full one.
    EXPECT_NE(frame.get(), previous) << i;
    previous = frame.get();
    used.insert(frame.get());
  }
  EXPECT_EQ(used.size(), 6u);
}

TEST(Vnt_Frame_Pool, a_client_gets_the_newest_frame_once) {
  const auto pool = pool_of(6);
  CFrameBucketClient* client = pool->CreateBucketClient();
  put_frame(*pool, 1);
  put_frame(*pool, 2);
  CFrameBufferShared got;
  ASSERT_EQ(client->GetFrame(got, 0), 0);
  EXPECT_EQ(got->GetFrameNo(), 2);
  EXPECT_EQ(got->GetTimestamp(), 2u);
  client->ReleaseFrame(got);

  // Nothing new: -12 after the wait, never the same frame again.
  CFrameBufferShared again;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client->GetFrame(again, 20), -12);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
  EXPECT_FALSE(again);
  EXPECT_EQ(client->GetFrame(again, 0), -12);

  put_frame(*pool, 3);
  ASSERT_EQ(client->GetFrame(again, 0), 0);
  EXPECT_EQ(again->GetFrameNo(), 3);
  client->ReleaseFrame(again);
  pool->DestroyBucketClient(client);
}

TEST(Vnt_Frame_Pool, a_held_frame_is_never_recycled) {
  const auto pool = pool_of(6);
  CFrameBucketClient* client = pool->CreateBucketClient();
  put_frame(*pool, 1);
  CFrameBufferShared held;
  ASSERT_EQ(client->GetFrame(held, 0), 0);
  EXPECT_EQ(held->hold_count(), 1);
  for (int i = 2; i < 200; ++i) {
    const CFrameBufferShared frame = put_frame(*pool, i);
    ASSERT_TRUE(frame);
    EXPECT_NE(frame.get(), held.get()) << i;
  }
  EXPECT_EQ(held->GetFrameNo(), 1);
  EXPECT_EQ(held->state(), CFrameBuffer::kFull);
  client->ReleaseFrame(held);
  EXPECT_EQ(held->hold_count(), 0);
  EXPECT_EQ(held->state(), CFrameBuffer::kEmpty);
  // Given back once more, it keeps a count of zero.
  client->ReleaseFrame(held);
  EXPECT_EQ(held->hold_count(), 0);
}

TEST(Vnt_Frame_Pool, every_buffer_held_leaves_the_producer_without_one) {
  const auto pool = pool_of(3);
  std::vector<CFrameBucketClient*> clients = {
      pool->CreateBucketClient(), pool->CreateBucketClient(), pool->CreateBucketClient()};
  std::vector<CFrameBufferShared> held;
  for (int i = 0; i < 3; ++i) {
    put_frame(*pool, i);
    CFrameBufferShared frame;
    ASSERT_EQ(clients[static_cast<size_t>(i)]->GetFrame(frame, 0), 0);
    held.push_back(frame);
  }
  EXPECT_FALSE(pool->GetProducer()->GetEmptyFrame());
  clients[0]->ReleaseFrame(held[0]);
  EXPECT_EQ(pool->GetProducer()->GetEmptyFrame().get(), held[0].get());
  for (auto* client : clients) pool->DestroyBucketClient(client);
}

TEST(Vnt_Frame_Pool, reset_and_rewind_drop_older_frames) {
  const auto pool = pool_of(6);
  CFrameBucketClient* client = pool->CreateBucketClient();
  put_frame(*pool, 1);
  CFrameBufferShared frame;
  ASSERT_EQ(client->GetFrame(frame, 0), 0);
  client->ReleaseFrame(frame);
  put_frame(*pool, 2);
  pool->ResetPositions();
  client->Rewind();
  EXPECT_EQ(client->GetFrame(frame, 0), -12);
  put_frame(*pool, 3);
  ASSERT_EQ(client->GetFrame(frame, 0), 0);
  EXPECT_EQ(frame->GetFrameNo(), 3);
  client->ReleaseFrame(frame);
}

TEST(Vnt_Frame_Pool, a_lost_stream_answers_at_once) {
  const auto pool = pool_of(6);
  CFrameBucketClient* client = pool->CreateBucketClient();
  put_frame(*pool, 1);
  pool->GetProducer()->SetStreamStatus(-38);
  CFrameBufferShared frame;
  // A call that waited would take far longer than the guard; one that answers at once never
  // comes near it, however slow the machine.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client->GetFrame(frame, kLongWaitMs), -38);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kHangGuard);
  EXPECT_FALSE(frame);

  // A waiting client is woken by the status, and a new stream clears it.
  pool->GetProducer()->SetStreamStatus(0);
  ASSERT_EQ(client->GetFrame(frame, 0), 0);
  client->ReleaseFrame(frame);
  // A status that comes before the call is answered at once instead; then the status is
  // cleared and sent again later, until the client was waiting when it came.
  for (auto delay = 20ms;; delay *= 2) {
    std::thread lose([&] {
      std::this_thread::sleep_for(delay);
      pool->GetProducer()->SetStreamStatus(-38);
    });
    const auto waiting = std::chrono::steady_clock::now();
    const int result = client->GetFrame(frame, kLongWaitMs);
    const auto took = std::chrono::steady_clock::now() - waiting;
    lose.join();
    if (result == -38 && delay < kHangGuard) {
      pool->GetProducer()->SetStreamStatus(0);
      continue;
    }
    EXPECT_EQ(result, -12);
    EXPECT_LT(took, kHangGuard);
    break;
  }
}

TEST(Vnt_Frame_Pool, statistics_count_full_and_lost_frames) {
  const auto pool = pool_of(6);
  for (int i = 0; i < 10; ++i) put_frame(*pool, i);
  for (int i = 0; i < 2; ++i) {
    const CFrameBufferShared frame = pool->GetProducer()->GetEmptyFrame();
    ASSERT_TRUE(frame);
    pool->GetProducer()->PutEmptyFrame(frame);
    pool->GetProducer()->AddLostFrames(1);
  }
  tFrameStatistics statistics{};
  ASSERT_EQ(pool->GetStatistics(&statistics), 0);
  EXPECT_EQ(statistics.total, 12);
  EXPECT_EQ(statistics.full, 10);
  EXPECT_EQ(statistics.lost, 2);
}

TEST(Vnt_Frame_Pool, buffers_grow_once_and_keep_their_blocks) {
  const auto pool = pool_of(6);
  CFrameBucketClient* client = pool->CreateBucketClient();
  std::set<uint8_t*> blocks;
  for (int i = 0; i < 12; ++i) {
    const CFrameBufferShared frame = put_frame(*pool, i, 4096);
    blocks.insert(frame->GetBuffer());
  }
  EXPECT_EQ(blocks.size(), 6u);
  // Warmed up: smaller and equal frames reuse the blocks, and a held frame's data offset
  // shows the image after the header.
  for (int i = 0; i < 60; ++i) {
    const CFrameBufferShared frame = put_frame(*pool, i, i % 2 ? 4096 : 100);
    EXPECT_EQ(blocks.count(frame->GetBuffer()), 1u) << i;
    uint32_t capacity = 0;
    frame->GetBuffer(&capacity);
    EXPECT_EQ(capacity, 4096u);
  }
  CFrameBufferShared frame;
  ASSERT_EQ(client->GetFrame(frame, 0), 0);
  frame->SetDataOffset(16);
  uint32_t size = 0;
  EXPECT_EQ(frame->GetImageData(&size), frame->GetBuffer() + 16);
  EXPECT_EQ(size, 4096u - 16);
  client->ReleaseFrame(frame);
}

TEST(Vnt_Frame_Pool, a_producer_thread_and_a_slow_consumer) {
  const auto pool = pool_of(6);
  CFrameBucketClient* client = pool->CreateBucketClient();
  std::atomic<bool> stop{false};
  std::atomic<int> made{0};
  std::thread producer([&] {
    int number = 0;
    while (!stop) {
      if (put_frame(*pool, ++number)) ++made;
      std::this_thread::sleep_for(100us);
    }
  });
  int last = 0, taken = 0;
  while (taken < 50) {
    CFrameBufferShared frame;
    if (client->GetFrame(frame, 1000) != 0) continue;
    // Frames come newest first and never twice.
    EXPECT_GT(frame->GetFrameNo(), last);
    last = frame->GetFrameNo();
    std::this_thread::sleep_for(500us);
    client->ReleaseFrame(frame);
    ++taken;
  }
  stop = true;
  producer.join();
  EXPECT_GT(made.load(), taken);
}
