#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/init.h>

#include <chrono>
#include <thread>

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

TEST(OvxTimer, PostsItsIdentifierOneIntervalAfterStart) {
  wxInitializer init;
  Tick_Counter target;
  OvxTimer t(&target, 17002);
  t.start(300);
  std::this_thread::sleep_for(100ms);
  target.drain();
  EXPECT_EQ(target.ticks, 0) << "the first event comes one interval after start";
  std::this_thread::sleep_for(1000ms);
  t.stop();
  target.drain();
  EXPECT_GE(target.ticks, 2);
  EXPECT_LE(target.ticks, 4);
  EXPECT_EQ(target.last_id, 17002);
}

TEST(OvxTimer, WithoutTargetItCountsDown) {
  OvxTimer t;
  t.start(3000);
  std::this_thread::sleep_for(500ms);
  const int remaining = t.remaining_ms();
  t.stop();
  EXPECT_LT(remaining, 2700);
  EXPECT_GT(remaining, 1000);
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
