#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "app/OvxTimer.h"
#include "app/Ovx_Events.h"

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {
class Tick_Counter : public wxEvtHandler {
 public:
  Tick_Counter() {
    Bind(OVX_TIMER_EVENT, [this](Ovx_TimerEvent& e) {
      ++ticks;
      last_id = e.GetId();
    });
  }
  int ticks = 0;
  int last_id = 0;
  void drain() {
    for (int before = -1; before != ticks;) {
      before = ticks;
      wxAppConsole::GetInstance()->ProcessPendingEvents();
    }
  }
};

// Looks at `done` every millisecond until it holds; false only past a bound far beyond what a
// slow run needs, a guard against a hang.
bool eventually(const std::function<bool()>& done) {
  const auto give_up = steady::now() + 2min;
  while (!done()) {
    if (steady::now() > give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}
}  // namespace

TEST(OvxTimer, PollPeriodFollowsTheInterval) {
  OvxTimer t;
  t.start(50);
  EXPECT_EQ(t.period_us(), 100);
  t.start(60);
  EXPECT_EQ(t.period_us(), 1000);
  t.pause();
  EXPECT_EQ(t.period_us(), 10000);
  t.resume();
  EXPECT_EQ(t.period_us(), 1000);
  t.stop();
  EXPECT_FALSE(t.running());
}

TEST(OvxTimer, StopOnIdleTimerAndStartAfterShutdown) {
  OvxTimer t;
  const auto before = steady::now();
  t.stop();
  EXPECT_LT(steady::now() - before, 100ms);
  t.shutdown();
  t.start(100);
  EXPECT_FALSE(t.running());
  EXPECT_EQ(t.interval_ms(), 0) << "a start after shutdown changes nothing";
}

// A loaded machine may post the events late, never early: each one comes a whole interval
// after the one before it, the first one an interval after the start.
TEST(OvxTimer, PostsItsIdentifierOneIntervalAfterStart) {
  wxInitializer init;
  Tick_Counter target;
  OvxTimer t(&target, 17002);
  const auto started = steady::now();
  t.start(300);
  std::vector<steady::duration> seen_after;  // when the first and the second event were seen
  ASSERT_TRUE(eventually([&] {
    target.drain();
    while (static_cast<int>(seen_after.size()) < std::min(target.ticks, 2))
      seen_after.push_back(steady::now() - started);
    return seen_after.size() == 2;
  })) << target.ticks << " events";
  t.stop();
  EXPECT_GE(seen_after[0], 300ms) << "the first event comes one interval after start";
  EXPECT_GE(seen_after[1], 600ms);
  EXPECT_EQ(target.last_id, 17002);
}

// It counts down, and never by more than the time that passed.
TEST(OvxTimer, WithoutTargetItCountsDown) {
  OvxTimer t;
  const auto started = steady::now();
  t.start(3000);
  EXPECT_TRUE(eventually([&] { return t.remaining_ms() < 2700; }));
  const int remaining = t.remaining_ms();
  const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - started);
  t.stop();
  EXPECT_LT(remaining, 2700);
  EXPECT_GE(remaining, 3000 - passed.count());
}

TEST(OvxTimer, InterruptibleSleepEndsPromptlyWhenInterrupted) {
  OvxTimer t;
  std::thread canceller([&t] {
    std::this_thread::sleep_for(100ms);
    while (!t.interrupt_sleep()) std::this_thread::sleep_for(1ms);
  });
  const auto before = steady::now();
  EXPECT_EQ(t.interruptible_sleep(10000), 1);
  EXPECT_LT(steady::now() - before, 2s);
  canceller.join();

  const auto start = steady::now();
  EXPECT_EQ(t.interruptible_sleep(200), 0);
  EXPECT_GE(steady::now() - start, 200ms);
  EXPECT_FALSE(t.interrupt_sleep()) << "no sleep in progress any more";
}
