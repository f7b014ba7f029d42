// The frame queue: capacities, partial puts and takes, the wrap of the storage and of the
// 32-bit counters, and one producer and one consumer moving patterned frames.

#include <numeric>
#include <thread>

#include "Hvx_Test_Support.h"
#include "sdk/hvxccd/src/unlockimagequeue.h"

// Sets the counters as if 2^32 bytes had nearly gone through.
struct UnlockImageQueue_Test_Access {
  // Call this while no other thread uses the queue. Stored length is in minus out, so equal values
  // mean an empty queue.
  static void set_counters(UnlockImageQueue& q, uint32_t in, uint32_t out) {
    q.m_nIn = in;
    q.m_nOut = out;
  }
};

namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> v;
  for (int x : values) v.push_back(static_cast<uint8_t>(x));
  return v;
}

TEST(Hvx_Queue, CapacityIsTheSizeRoundedUpToAPowerOfTwo) {
  Log_Lines log;
  // Covers exact powers of two, one past a power, 0, which stays 0, and 200000000, which lies
  // between 2^27 (134217728) and 2^28.
  const struct {
    int32_t size;
    uint32_t capacity;
  } cases[] = {{1000, 1024}, {1024, 1024}, {1025, 2048}, {1, 1}, {3, 4}, {0, 0},
               {200000000, 268435456}};
  for (const auto& c : cases) {
    UnlockImageQueue q;
    log.clear();
    EXPECT_TRUE(q.Initialize(c.size)) << c.size;
    EXPECT_EQ(q.capacity(), c.capacity) << c.size;
    EXPECT_EQ(q.GetDataLen(), 0u);
    // The whole log is compared, so the clear at the top of each round is needed. The logged size
    // is the rounded one, and size 0 logs its buffer too.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "HVXCCD|unlockimagequeue|initialize m_nsize:" + std::to_string(c.capacity),
                  "HVXCCD|unlockimagequeue|creat m_pBuffer",
                  "HVXCCD|unlockimagequeue|m_pBuffer created success "}))
        << c.size;
  }
}

TEST(Hvx_Queue, ANegativeSizeIsRefusedAndLeavesNoStorage) {
  Log_Lines log;
  UnlockImageQueue q;
  // Starting from a sized queue shows that the refused call also drops storage that was already
  // there, not merely that it creates none.
  ASSERT_TRUE(q.Initialize(64));
  EXPECT_FALSE(q.Initialize(-1));
  EXPECT_EQ(q.capacity(), 0u);
  EXPECT_EQ(q.storage(), nullptr);
  const uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_EQ(q.Put(b, 4), 0u);
}

TEST(Hvx_Queue, WithoutCapacityNothingIsStored) {
  Log_Lines log;
  // Two ways to have no capacity: Initialize never called, and Initialize(0), which succeeds. Both
  // must take 0 bytes rather than fail in another way.
  UnlockImageQueue never_sized;
  const uint8_t b[4] = {1, 2, 3, 4};
  uint8_t out[4] = {};
  EXPECT_EQ(never_sized.Put(b, 4), 0u);
  EXPECT_EQ(never_sized.Get(out, 4), 0u);
  UnlockImageQueue zero;
  ASSERT_TRUE(zero.Initialize(0));
  EXPECT_EQ(zero.Put(b, 4), 0u);
  EXPECT_EQ(zero.GetDataLen(), 0u);
}

TEST(Hvx_Queue, BytesWrapAroundTheEndOfTheStorageInOrder) {
  Log_Lines log;
  UnlockImageQueue q;
  ASSERT_TRUE(q.Initialize(8));
  const auto first = bytes({1, 2, 3, 4, 5, 6});
  const auto second = bytes({11, 12, 13, 14, 15, 16});
  EXPECT_EQ(q.Put(first.data(), 6), 6u);
  uint8_t taken[8] = {};
  EXPECT_EQ(q.Get(taken, 4), 4u);
  EXPECT_EQ(bytes({taken[0], taken[1], taken[2], taken[3]}), bytes({1, 2, 3, 4}));
  // Two bytes (5 and 6) remain, so these six fill the queue exactly. The in count goes from 6 to
  // 12, and 12 mod 8 is 4, the position of the next take. Full and empty therefore look alike by
  // position, and only the difference of the counts tells them apart.
  EXPECT_EQ(q.Put(second.data(), 6), 6u);
  EXPECT_EQ(q.GetDataLen(), 8u);
  // Positions 6-7 and then 0-3 of the storage.
  const uint8_t* s = q.storage();
  EXPECT_EQ(bytes({s[6], s[7], s[0], s[1], s[2], s[3]}), second);
  EXPECT_EQ(q.Get(taken, 8), 8u);
  EXPECT_EQ(std::vector<uint8_t>(taken, taken + 8), bytes({5, 6, 11, 12, 13, 14, 15, 16}));
  EXPECT_EQ(q.GetDataLen(), 0u);
}

TEST(Hvx_Queue, PutsAndTakesMoveOnlyWhatFitsOrIsThere) {
  Log_Lines log;
  UnlockImageQueue q;
  ASSERT_TRUE(q.Initialize(8));
  std::vector<uint8_t> ten(10);
  std::iota(ten.begin(), ten.end(), 1);
  EXPECT_EQ(q.Put(ten.data(), 5), 5u);
  EXPECT_EQ(q.Put(ten.data(), 10), 3u) << "3 bytes were free";
  EXPECT_EQ(q.Put(ten.data(), 1), 0u) << "full";
  uint8_t out[10] = {};
  // Leaves 4 of the 8 bytes stored, so that Clear has something to discard.
  EXPECT_EQ(q.Get(out, 4), 4u);
  q.Clear();
  EXPECT_EQ(q.GetDataLen(), 0u);
  EXPECT_NE(q.storage(), nullptr) << "clearing keeps the storage";
  EXPECT_EQ(q.Put(ten.data(), 4), 4u);
  EXPECT_EQ(q.Get(out, 10), 4u);
  EXPECT_EQ(q.GetDataLen(), 0u);
  EXPECT_EQ(q.Get(out, 10), 0u);
}

TEST(Hvx_Queue, CountersThatWrapPast32BitsKeepCountAndPositions) {
  Log_Lines log;
  UnlockImageQueue q;
  ASSERT_TRUE(q.Initialize(16));
  // 0xFFFFFFFC is 2^32 - 4. Putting 12 bytes takes m_nIn to 8, and the unsigned difference 8 -
  // 0xFFFFFFFC is still 12. Positions stay continuous because the capacity divides 2^32: byte
  // 0xFFFFFFFF lies at position 15 and the next one, number 0, at position 0.
  UnlockImageQueue_Test_Access::set_counters(q, 0xFFFFFFFCu, 0xFFFFFFFCu);
  std::vector<uint8_t> frame(12);
  std::iota(frame.begin(), frame.end(), 100);
  EXPECT_EQ(q.Put(frame.data(), 12), 12u);
  EXPECT_EQ(q.GetDataLen(), 12u) << "m_nIn has wrapped to 8";
  const uint8_t* s = q.storage();
  EXPECT_EQ(s[12], 100) << "byte number 0xFFFFFFFC lies at position 12";
  EXPECT_EQ(s[0], 104);
  EXPECT_EQ(q.Put(frame.data(), 12), 4u) << "4 bytes were free";
  std::vector<uint8_t> out(16);
  EXPECT_EQ(q.Get(out.data(), 16), 16u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 12), frame);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 12, out.end()), bytes({100, 101, 102, 103}));
  EXPECT_EQ(q.GetDataLen(), 0u);
}

TEST(Hvx_Queue, ReleasingTheStorageLeavesAnEmptyQueueWithoutCapacity) {
  Log_Lines log;
  UnlockImageQueue q;
  // Capacity becomes 128. The three bytes put next make sure the release also resets a count that
  // isn't zero.
  ASSERT_TRUE(q.Initialize(100));
  const uint8_t b[3] = {1, 2, 3};
  q.Put(b, 3);
  q.ReleaseStorage();
  EXPECT_EQ(q.capacity(), 0u);
  EXPECT_EQ(q.storage(), nullptr);
  EXPECT_EQ(q.GetDataLen(), 0u);
  q.ReleaseStorage();  // again: nothing happens
  EXPECT_EQ(q.Put(b, 3), 0u);
}

// One thread puts 10,000 frames whose bytes encode the frame number and position while
// fewer than two frames are stored; another takes whole frames and checks every byte.
TEST(Hvx_Queue, OneProducerAndOneConsumerMoveEveryFrameIntact) {
  Log_Lines log;
  constexpr uint32_t kFrame = 1000;  // not a divisor of the capacity: frames straddle the end
  constexpr int kFrames = 10000;
  UnlockImageQueue q;
  // 3000 is rounded up to 4096. The producer puts only below 2000 stored bytes, so at most 2999
  // are stored afterwards and a short put is an error.
  ASSERT_TRUE(q.Initialize(3 * kFrame));
  // The i >> 8 term is needed because i * 7 repeats every 256 bytes: in frame 1, byte 0 is 31 and
  // byte 256 is 32. Data shifted by 256 is thus noticed.
  const auto byte_of = [](int frame, uint32_t i) {
    return static_cast<uint8_t>(frame * 31 + i * 7 + (i >> 8));
  };
  // Atomic because both threads count errors. It is read after both joins.
  std::atomic<int> bad_frames{0};
  std::thread producer([&] {
    std::vector<uint8_t> frame(kFrame);
    // n advances only after a put, so a yield retries the same frame.
    for (int n = 0; n < kFrames;) {
      if (q.GetDataLen() >= 2 * kFrame) {
        std::this_thread::yield();
        continue;
      }
      for (uint32_t i = 0; i < kFrame; ++i) frame[i] = byte_of(n, i);
      if (q.Put(frame.data(), kFrame) != kFrame) ++bad_frames;
      ++n;
    }
  });
  std::thread consumer([&] {
    std::vector<uint8_t> frame(kFrame);
    for (int n = 0; n < kFrames;) {
      // Only the producer raises the length, so a frame seen here is still there for the take
      // below.
      if (q.GetDataLen() < kFrame) {
        std::this_thread::yield();
        continue;
      }
      if (q.Get(frame.data(), kFrame) != kFrame) ++bad_frames;
      for (uint32_t i = 0; i < kFrame; ++i) {
        if (frame[i] != byte_of(n, i)) {
          ++bad_frames;
          break;
        }
      }
      ++n;
    }
  });
  producer.join();
  consumer.join();
  EXPECT_EQ(bad_frames.load(), 0);
  EXPECT_EQ(q.GetDataLen(), 0u);
}

}  // namespace
