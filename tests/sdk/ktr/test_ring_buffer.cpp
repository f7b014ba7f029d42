// The frame ring buffer in pure thread tests: offers without a reader, marker checks, the
// copy made before an offer returns, reads with and without a limit, resets, the whole-second
// wait of the head test, and stopping the filler; the last two also on a clock of the test's.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Ktr_Test_Support.h"
#include "sdk/ktr/CCirBuff.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kHead = 0x5A7E;
constexpr uint16_t kTail = 0x3CF0;

void put_word(std::vector<uint8_t>& frame, int word, uint16_t value) {
  frame[static_cast<size_t>(word) * 2] = static_cast<uint8_t>(value & 0xFF);
  frame[static_cast<size_t>(word) * 2 + 1] = static_cast<uint8_t>(value >> 8);
}

// A frame as the cameras send it: head, counter, body, counter, tail.
std::vector<uint8_t> camera_frame(uint16_t counter, int bytes) {
  std::vector<uint8_t> frame(static_cast<size_t>(bytes));
  for (int i = 0; i < bytes; ++i) frame[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 3 + counter);
  const int words = bytes / 2;
  put_word(frame, 0, kHead);
  put_word(frame, 1, counter);
  put_word(frame, words - 2, counter);
  put_word(frame, words - 1, kTail);
  return frame;
}

int offer(CCirBuff& ring, const std::vector<uint8_t>& frame) {
  const int words = static_cast<int>(frame.size() / 2);
  return ring.InsertBuff(frame.data(), static_cast<int>(frame.size()), kHead, 0, kTail, words - 1,
                         1, words - 2);
}

template <typename F>
bool eventually(F&& condition) {
  const auto end = Clock::now() + 2min;  // only a guard against a hang
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A buffer's clock on which time passes only by waiting. While `time_of` measures a call, its
// time stands still but for the waits begun on it: whenever one is in progress, the time
// moves straight to the earliest deadline. A call then takes on this clock what it (or a
// thread it waits for) waited there, and nothing more, however slowly the machine runs it.
// Outside a measurement every wait runs out at once, the time moving on to its deadline.
class Test_Clock final : public CCirBuff::Wait_Clock {
 public:
  explicit Test_Clock(Clock::time_point start) : now_(start) {}

  Clock::time_point now() override {
    std::scoped_lock hold(mutex_);
    return now_;
  }
  std::cv_status wait_until(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                            Clock::time_point deadline) override {
    std::unique_lock hold(mutex_);
    if (!measuring_) {
      now_ = std::max(now_, deadline);
      hold.unlock();
      // The buffer's lock is let go for a moment, as a wait does.
      lock.unlock();
      lock.lock();
      return std::cv_status::timeout;
    }
    if (now_ >= deadline) return std::cv_status::timeout;
    const Waiter self{&condition, lock.mutex(), deadline};
    waiters_.push_back(&self);
    hold.unlock();
    // The buffer's lock is held until the wait has begun: a move of the time that finds this
    // waiter notifies it under that lock, so not before.
    condition.wait(lock);
    hold.lock();
    std::erase(waiters_, &self);
    if (!measuring_) now_ = std::max(now_, deadline);
    return now_ >= deadline ? std::cv_status::timeout : std::cv_status::no_timeout;
  }

  // How long `call`, run on the calling thread, took on this clock.
  template <typename F>
  std::chrono::milliseconds time_of(F&& call) {
    const Clock::time_point start = now();
    set_measuring(true);
    std::atomic<bool> returned{false};
    std::thread mover([&] {
      while (!returned) {
        move_to_next_deadline();
        std::this_thread::sleep_for(1ms);
      }
    });
    call();
    returned = true;
    mover.join();
    set_measuring(false);
    return std::chrono::duration_cast<std::chrono::milliseconds>(now() - start);
  }

 private:
  struct Waiter {
    std::condition_variable* condition;
    std::mutex* mutex;
    Clock::time_point deadline;
  };

  // Wakes the waits whose deadline has come, or all of them.
  void wake(bool all) {
    std::vector<Waiter> due;
    {
      std::scoped_lock hold(mutex_);
      for (const Waiter* w : waiters_)
        if (all || w->deadline <= now_) due.push_back(*w);
    }
    for (const Waiter& w : due) {
      std::scoped_lock hold(*w.mutex);
      w.condition->notify_all();
    }
  }
  void move_to_next_deadline() {
    {
      std::scoped_lock hold(mutex_);
      if (waiters_.empty()) return;
      Clock::time_point next = waiters_.front()->deadline;
      for (const Waiter* w : waiters_) next = std::min(next, w->deadline);
      now_ = std::max(now_, next);
    }
    wake(false);
  }
  void set_measuring(bool on) {
    {
      std::scoped_lock hold(mutex_);
      measuring_ = on;
    }
    if (!on) wake(true);  // what still waits runs out
  }

  std::mutex mutex_;
  Clock::time_point now_;
  bool measuring_ = false;
  std::vector<const Waiter*> waiters_;
};

class Ktr_Ring_Buffer : public ::testing::Test {
 protected:
  static constexpr int kFrame = 4000;
  void SetUp() override {
    ring.InitCondMutex(kFrame);
    ASSERT_TRUE(ring.StartInstBufThr());
  }
  CCirBuff ring;
};

TEST_F(Ktr_Ring_Buffer, WithoutAReaderTwoFramesAreTakenAndTheThirdRefusedUntilOneIsRead) {
  EXPECT_EQ(offer(ring, camera_frame(1, kFrame)), 0);
  EXPECT_EQ(offer(ring, camera_frame(2, kFrame)), 0);
  EXPECT_EQ(offer(ring, camera_frame(3, kFrame)), 1);
  EXPECT_EQ(ring.ReadyCount(), 2);

  std::vector<uint8_t> out(kFrame);
  ASSERT_TRUE(ring.ReadBuff(out.data(), kFrame, 0));
  EXPECT_EQ(out, camera_frame(1, kFrame));  // the oldest first
  EXPECT_EQ(offer(ring, camera_frame(4, kFrame)), 0);
  ASSERT_TRUE(ring.ReadBuff(out.data(), kFrame, 0));
  EXPECT_EQ(out, camera_frame(2, kFrame));
  ASSERT_TRUE(ring.ReadBuff(out.data(), kFrame, 0));
  EXPECT_EQ(out, camera_frame(4, kFrame));
  EXPECT_EQ(ring.ReadyCount(), 0);
}

TEST_F(Ktr_Ring_Buffer, TheFrameIsCopiedBeforeTheOfferReturns) {
  // The capture thread clears and refills its buffer as soon as the offer returns.
  std::vector<uint8_t> transfer = camera_frame(9, kFrame);
  const std::vector<uint8_t> sent = transfer;
  ASSERT_EQ(offer(ring, transfer), 0);
  std::fill(transfer.begin(), transfer.end(), 0xEE);
  std::vector<uint8_t> out(kFrame);
  ASSERT_TRUE(ring.ReadBuff(out.data(), kFrame, 0));
  EXPECT_EQ(out, sent);
}

TEST_F(Ktr_Ring_Buffer, FramesFailingAMarkerCheckAreRejectedAndNothingIsCopied) {
  struct Case {
    const char* what;
    int head_word, tail_word, count0, count1;
    uint16_t head_marker, tail_marker;
    int expected;
  };
  const int words = kFrame / 2;
  std::vector<uint8_t> wrong_head = camera_frame(5, kFrame);
  put_word(wrong_head, 0, 0x1234);
  for (const Case c : {
           Case{"wrong head", 0, words - 1, 1, words - 2, kHead, kTail, 2},
           Case{"head not tested", 0, words - 1, 1, words - 2, 0, kTail, 0},
           Case{"tail not tested either", 0, words - 1, 1, words - 2, 0, 0, 0},
           Case{"head position past the frame", words, words - 1, 1, words - 2, kHead, kTail, 2},
           Case{"negative tail position", 0, -1, 1, words - 2, 0, kTail, 2},
           Case{"count position past the frame", 0, words - 1, 1, words + 5, 0, kTail, 2},
           Case{"count test off with one position 0", 0, words - 1, 0, 7, 0, kTail, 0},
       }) {
    CCirBuff fresh;
    fresh.InitCondMutex(kFrame);
    ASSERT_TRUE(fresh.StartInstBufThr());
    EXPECT_EQ(fresh.InsertBuff(wrong_head.data(), kFrame, c.head_marker, c.head_word,
                               c.tail_marker, c.tail_word, c.count0, c.count1),
              c.expected)
        << c.what;
    EXPECT_EQ(fresh.ReadyCount(), c.expected == 0 ? 1 : 0) << c.what;
  }
}

TEST_F(Ktr_Ring_Buffer, CountWordsThatDifferRejectTheFrameWithTheirValuesInTheLog) {
  std::vector<uint8_t> frame = camera_frame(1, kFrame);
  put_word(frame, 1, 7);
  put_word(frame, 1000, 8);
  Dbg_Capture log;
  EXPECT_EQ(ring.InsertBuff(frame.data(), kFrame, kHead, 0, kTail, kFrame / 2 - 1, 1, 1000), 2);
  EXPECT_NE(log.take().find("[InsertBuff]: Count Addrcount0= 07, Addrcount1=08"), std::string::npos);
  EXPECT_EQ(ring.ReadyCount(), 0);
}

TEST_F(Ktr_Ring_Buffer, NoFrameOrAnEmptyOneIsNotTaken) {
  EXPECT_EQ(ring.InsertBuff(nullptr, kFrame, 0, 0, 0, 0, 0, 0), 1);
  const std::vector<uint8_t> frame = camera_frame(1, kFrame);
  EXPECT_EQ(ring.InsertBuff(frame.data(), 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(ring.InsertBuff(frame.data(), -4, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_FALSE(ring.ReadBuff(nullptr, kFrame, 0));
}

TEST_F(Ktr_Ring_Buffer, AReadCopiesAtMostTheSlotSize) {
  const std::vector<uint8_t> frame = camera_frame(3, kFrame);
  ASSERT_EQ(offer(ring, frame), 0);
  std::vector<uint8_t> out(kFrame + 64, 0xAB);
  ASSERT_TRUE(ring.ReadBuff(out.data(), kFrame + 64, 0));
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), out.begin()));
  for (size_t i = kFrame; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB) << i;
  // An offer longer than a slot fills the slot and no more.
  const std::vector<uint8_t> longer = camera_frame(4, kFrame + 100);
  ASSERT_EQ(ring.InsertBuff(longer.data(), kFrame + 100, kHead, 0, 0, 0, 0, 0), 0);
  std::fill(out.begin(), out.end(), 0xAB);
  ASSERT_TRUE(ring.ReadBuff(out.data(), kFrame + 64, 0));
  EXPECT_TRUE(std::equal(longer.begin(), longer.begin() + kFrame, out.begin()));
  EXPECT_EQ(out[kFrame], 0xAB);
}

TEST_F(Ktr_Ring_Buffer, AReadTimesOutOnAnEmptyBufferAndWithoutALimitWaitsForTheFrame) {
  std::vector<uint8_t> out(kFrame);
  const auto start = Clock::now();
  EXPECT_FALSE(ring.ReadBuff(out.data(), kFrame, 100));
  EXPECT_GE(seconds_since(start), 0.099);

  std::atomic<bool> offered{false};
  std::thread producer([&] {
    std::this_thread::sleep_for(150ms);
    offered = true;
    EXPECT_EQ(offer(ring, camera_frame(6, kFrame)), 0);
  });
  ASSERT_TRUE(ring.ReadBuff(out.data(), kFrame, -1));
  EXPECT_TRUE(offered);
  EXPECT_EQ(out, camera_frame(6, kFrame));
  producer.join();
}

TEST_F(Ktr_Ring_Buffer, AResetDiscardsTheReadyFramesSoTheNextReadWaits) {
  ASSERT_EQ(offer(ring, camera_frame(1, kFrame)), 0);
  ASSERT_EQ(offer(ring, camera_frame(2, kFrame)), 0);
  {
    Dbg_Capture log;
    ring.ResetCirBuff();
    EXPECT_NE(log.take().find("[ResetCirBuff]: Rst"), std::string::npos);
  }
  EXPECT_EQ(ring.ReadyCount(), 0);
  std::vector<uint8_t> out(kFrame);
  EXPECT_FALSE(ring.ReadBuff(out.data(), kFrame, 50));
  ASSERT_EQ(offer(ring, camera_frame(3, kFrame)), 0);
  ASSERT_TRUE(ring.ReadBuff(out.data(), kFrame, 0));
  EXPECT_EQ(out, camera_frame(3, kFrame));
}

TEST_F(Ktr_Ring_Buffer, TheHeadTestWaitsInWholeSecondsAndLeavesTheFrameInPlace) {
  // The deadline is the current second plus the whole seconds of the wait plus 1 on the
  // monotonic clock, without fraction.
  const auto at = [](int64_t ms) { return Clock::time_point(std::chrono::milliseconds(ms)); };
  const auto ms_of = [](Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  };
  const struct {
    int64_t now_ms;
    int wait_ms;
    int64_t deadline_ms;
  } deadlines[] = {{10200, 2500, 13000}, {10000, 2500, 13000}, {10999, 2500, 13000}, {10999, 2999, 13000},
                   {10200, 3000, 14000}, {10200, 0, 11000},    {10200, 999, 11000},   {10200, 1000, 12000},
                   {10200, -5, 11000},   {0, 0, 1000}};
  for (const auto& d : deadlines)
    EXPECT_EQ(ms_of(CCirBuff::HeadTestDeadline(at(d.now_ms), d.wait_ms)), d.deadline_ms)
        << d.now_ms << " " << d.wait_ms;

  const auto start = Clock::now();
  {
    Dbg_Capture log;
    EXPECT_FALSE(ring.IsBuffHeadCorrect(0xBB00AA11u, 2500));
    EXPECT_NE(log.take().find("[IsBuffHeadCorrect]: [IsBuffHeadCorrect] Read time out wait 2500ms"), std::string::npos);
  }
  // On the monotonic clock it waited until that deadline at least (a loaded machine only
  // makes the wait longer).
  EXPECT_GE(ms_of(Clock::now()), ms_of(CCirBuff::HeadTestDeadline(start, 2500)));

  // On a clock of its own it waits until that deadline and no longer: from 10.2 s to 13 s
  // (or 11 s without a wait).
  for (const int wait_ms : {2500, 0}) {
    Test_Clock clock(at(10200));
    CCirBuff timed(clock);
    timed.InitCondMutex(kFrame);
    ASSERT_TRUE(timed.StartInstBufThr());
    bool answer = true;
    Dbg_Capture log;
    const auto took = clock.time_of([&] { answer = timed.IsBuffHeadCorrect(0xBB00AA11u, wait_ms); });
    const std::string text = log.take();
    EXPECT_FALSE(answer) << wait_ms;
    EXPECT_EQ(took.count(), ms_of(CCirBuff::HeadTestDeadline(at(10200), wait_ms)) - 10200) << wait_ms;
    EXPECT_NE(text.find("Read time out wait " + std::to_string(wait_ms) + "ms"), std::string::npos) << text;
  }

  std::vector<uint8_t> frame(kFrame, 0);
  const uint8_t marker[4] = {0x11, 0xAA, 0x00, 0xBB};  // 0xBB00AA11, little-endian
  std::memcpy(frame.data(), marker, 4);
  ASSERT_EQ(ring.InsertBuff(frame.data(), kFrame, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_TRUE(ring.IsBuffHeadCorrect(0xBB00AA11u, 0));
  EXPECT_FALSE(ring.IsBuffHeadCorrect(0x12345678u, 0));
  EXPECT_EQ(ring.ReadyCount(), 1);
}

// The buffers wait on a clock of the test's, on which a stop that waits for any time to pass
// (or for a filler that does) takes that time, however fast or slow the machine, and a prompt
// one takes none. The filler waits for an offer without a time limit, and the producer's
// offer waits for the filler, so a stop that woke neither would not return.
TEST(Ktr_Ring_Buffer_Filler, StopReturnsPromptlyWhetherTheFillerWaitsOrCopies) {
  constexpr int kBig = 8 << 20;
  const std::vector<uint8_t> frame(kBig, 0x42);
  Test_Clock clock(Clock::time_point(100s));
  {
    CCirBuff ring(clock);
    ring.InitCondMutex(kBig);
    ASSERT_TRUE(ring.StartInstBufThr());
    // An offer returns once the filler has let go of the offer lock after the copy, which it
    // does only by waiting for the next one: the filler waits now.
    ASSERT_EQ(ring.InsertBuff(frame.data(), kBig, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(clock.time_of([&] { ring.StopInstBufThr(); }).count(), 0) << "ms for a waiting filler";
    EXPECT_FALSE(ring.IsFillerRunning());
    EXPECT_EQ(ring.InsertBuff(frame.data(), kBig, 0, 0, 0, 0, 0, 0), 1);
  }
  {
    CCirBuff ring(clock);
    ring.InitCondMutex(kBig);
    ASSERT_TRUE(ring.StartInstBufThr());
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::thread producer([&] {
      while (!stop) {
        if (ring.InsertBuff(frame.data(), kBig, 0, 0, 0, 0, 0, 0) == 0) ++taken;
      }
    });
    // The reader waits without a limit, so that no wait but the stop's moves the clock.
    std::thread reader([&] {
      std::vector<uint8_t> out(kBig);
      while (!stop) ring.ReadBuff(out.data(), kBig, -1);
    });
    ASSERT_TRUE(eventually([&] { return taken.load() > 2; }));
    // In the middle of the copies.
    EXPECT_EQ(clock.time_of([&] { ring.StopInstBufThr(); }).count(), 0) << "ms for a copying filler";
    EXPECT_FALSE(ring.IsFillerRunning());
    // Without the filler nothing more is taken.
    EXPECT_EQ(ring.InsertBuff(frame.data(), kBig, 0, 0, 0, 0, 0, 0), 1);
    stop = true;
    ring.ReleaseReaders();
    producer.join();
    reader.join();
  }
}

TEST(Ktr_Ring_Buffer_Filler, FramesCrossIntactAndInOrderWhileResetsComeAndGo) {
  constexpr int kBytes = 64 * 1024;
  constexpr int kFrames = 400;
  CCirBuff ring;
  ring.InitCondMutex(kBytes);
  ASSERT_TRUE(ring.StartInstBufThr());
  std::atomic<bool> done{false};
  std::atomic<int> offered{0}, refused{0};
  std::thread producer([&] {
    for (int n = 1; n <= kFrames; ++n) {
      const std::vector<uint8_t> frame = camera_frame(static_cast<uint16_t>(n), kBytes);
      const int r = offer(ring, frame);
      ASSERT_NE(r, 2);
      (r == 0 ? offered : refused)++;
      if (n % 7 == 0) std::this_thread::yield();
    }
    done = true;
  });
  std::thread resetter([&] {
    while (!done) {
      std::this_thread::sleep_for(3ms);
      ring.ResetCirBuff();
    }
  });
  std::vector<uint8_t> out(kBytes);
  int last = 0, read = 0;
  while (!done || ring.ReadyCount() > 0) {
    if (!ring.ReadBuff(out.data(), kBytes, 20)) continue;
    const int n = out[2] | (out[3] << 8);
    ASSERT_GT(n, last) << "frames arrive in order";
    ASSERT_EQ(out, camera_frame(static_cast<uint16_t>(n), kBytes)) << "frame " << n << " is whole";
    last = n;
    ++read;
  }
  producer.join();
  resetter.join();
  EXPECT_EQ(offered + refused, kFrames);
  EXPECT_GT(read, 0);
  EXPECT_LE(read, offered.load());
}

}  // namespace
