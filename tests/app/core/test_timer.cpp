#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/init.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/OvxTimer.h"
#include "app/Ovx_Events.h"
#include "app/Timer_Clock.h"

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;
using std::chrono::microseconds;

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

// A clock whose time moves only as the test lets it: a sleep returns once the test has let
// the time run to its end, and the time is then the end of that sleep. A timer on it does on
// the test's schedule exactly what it would do on the system's clock, however slowly the
// machine runs its threads.
class Stepped_Clock final : public Timer_Clock {
 public:
  steady::time_point now() override {
    std::scoped_lock hold(lock_);
    return origin_ + time_;
  }
  void sleep_for(microseconds duration) override {
    std::unique_lock hold(lock_);
    const microseconds wake = time_ + duration;
    const auto waiting = wakes_.insert(wake);
    changed_.notify_all();
    changed_.wait(hold, [&] { return wake <= limit_; });
    wakes_.erase(waiting);
    time_ = std::max(time_, wake);
  }

  // Lets the time run to `until` after the start. Returns once `sleepers` threads sleep past
  // it, so that everything due by then has been done; false only past a guard against a hang.
  bool run_to(microseconds until, int sleepers = 1) {
    std::unique_lock hold(lock_);
    limit_ = until;
    changed_.notify_all();
    return changed_.wait_for(hold, 2min, [&] {
      return std::count_if(wakes_.begin(), wakes_.end(),
                           [&](microseconds w) { return w > limit_; }) == sleepers;
    });
  }
  // From now on every sleep returns at once (the time still moves by each sleep).
  void release() { run_to(microseconds::max(), 0); }
  // Time since the start.
  microseconds elapsed() {
    std::scoped_lock hold(lock_);
    return time_;
  }
  bool ever_slept() {
    std::scoped_lock hold(lock_);
    return time_ > microseconds(0) || !wakes_.empty();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  const steady::time_point origin_ = steady::now();
  microseconds time_{0};
  microseconds limit_{0};
  std::multiset<microseconds> wakes_;  // the wake times of the sleeps under way
};

// Records when, on the timer's clock, each event was posted.
class Post_Times : public wxEvtHandler {
 public:
  explicit Post_Times(Stepped_Clock& clock) : clock_(clock) {}
  void QueueEvent(wxEvent* event) override {
    std::scoped_lock hold(lock_);
    times_.push_back(std::chrono::duration_cast<microseconds>(clock_.elapsed()));
    ids_.push_back(event->GetId());
    delete event;  // queued events belong to the receiver
  }
  std::vector<microseconds> times() {
    std::scoped_lock hold(lock_);
    return times_;
  }
  std::vector<int> ids() {
    std::scoped_lock hold(lock_);
    return ids_;
  }

 private:
  Stepped_Clock& clock_;
  std::mutex lock_;
  std::vector<microseconds> times_;
  std::vector<int> ids_;
};

// A timer on a stepped clock, posting to a recorder of its events when it has a target. The
// clock lets every sleep through before the timer is destroyed, so that a test that ends early
// does not leave the worker waiting for it.
struct Stepped_Timer {
  explicit Stepped_Timer(bool with_target = false, int32_t id = 0)
      : timer(with_target ? &target : nullptr, id, clock) {}
  ~Stepped_Timer() { clock.release(); }
  Stepped_Clock clock;
  Post_Times target{clock};
  OvxTimer timer;
};

// Runs `f` on a thread of its own and tells whether it returned while the clock stood still;
// past a guard against a hang the clock lets everything through, so that `f` can end.
bool returns_with_the_clock_standing(Stepped_Clock& clock, const std::function<void()>& f) {
  std::atomic<bool> returned{false};
  std::thread caller([&] {
    f();
    returned = true;
  });
  const bool in_time = eventually([&] { return returned.load(); });
  if (!in_time) clock.release();
  caller.join();
  return in_time && clock.elapsed() == microseconds(0);
}
// A thread that sleeps on a stepped clock. A test that returns early (a failed assertion) lets
// the clock run out, so that the sleep ends, and joins it: a joinable thread left behind would
// end the whole test program.
class Sleeper {
 public:
  Sleeper(Stepped_Clock& clock, std::function<void()> body) : clock_(clock), thread_(std::move(body)) {}
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;
  ~Sleeper() {
    if (thread_.joinable()) {
      clock_.release();
      thread_.join();
    }
  }
  void join() { thread_.join(); }

 private:
  Stepped_Clock& clock_;
  std::thread thread_;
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

// "At once" on the timer's own clock: a stop that waited for any time to pass would wait on
// a clock that does not move.
TEST(OvxTimer, StopOnIdleTimerAndStartAfterShutdown) {
  Stepped_Timer s;
  OvxTimer& t = s.timer;
  EXPECT_TRUE(returns_with_the_clock_standing(s.clock, [&] { t.stop(); }));
  EXPECT_FALSE(s.clock.ever_slept()) << "a stop on an idle timer waits for nothing";
  t.shutdown();
  t.start(100);
  EXPECT_FALSE(t.running());
  EXPECT_EQ(t.interval_ms(), 0) << "a start after shutdown changes nothing";
}

// On the system's clock: a loaded machine may post the events late, never early: each one
// comes a whole interval after the one before it, the first one an interval after the start.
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

// On the timer's own clock the period is exact to one poll: the first event one interval
// after the start, each further one an interval after the one before, neither early nor late.
TEST(OvxTimer, EventsComeEveryIntervalToWithinOnePoll) {
  const struct {
    int32_t interval_ms;
    microseconds poll;
  } cases[] = {{300, 1000us}, {50, 100us}};
  wxInitializer init;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval_ms);
    const microseconds interval = std::chrono::milliseconds(c.interval_ms);
    Stepped_Timer s(true, 17002);
    OvxTimer& t = s.timer;
    t.start(c.interval_ms);
    ASSERT_TRUE(s.clock.run_to(interval - c.poll));
    EXPECT_TRUE(s.target.times().empty()) << "nothing before the first interval has passed";
    ASSERT_TRUE(s.clock.run_to(3 * interval + 3 * c.poll));
    const std::vector<microseconds> times = s.target.times();
    ASSERT_EQ(times.size(), 3u);
    microseconds previous{0};
    for (const microseconds at : times) {
      EXPECT_GE(at - previous, interval) << at.count() << " us";
      EXPECT_LE(at - previous, interval + c.poll) << at.count() << " us";
      previous = at;
    }
    EXPECT_EQ(s.target.ids(), std::vector<int>(3, 17002));
    s.clock.release();
    t.stop();
  }
}

// Without a target it counts down on its clock: about 2000 ms left one second into a
// three-second interval, and overdue once the interval has passed.
TEST(OvxTimer, WithoutTargetItCountsDown) {
  Stepped_Timer s;
  OvxTimer& t = s.timer;
  t.start(3000);
  ASSERT_TRUE(s.clock.run_to(1000ms));
  EXPECT_GE(t.remaining_ms(), 2000);
  EXPECT_LE(t.remaining_ms(), 2001) << "one poll of the count may be behind";
  ASSERT_TRUE(s.clock.run_to(3002ms));
  EXPECT_LT(t.remaining_ms(), 0);
  s.clock.release();
  t.stop();
}

// On the timer's clock: a sleep cut short ends within its 100 us poll of the interruption; one
// that is not ends when its time has run out, and not a poll later.
TEST(OvxTimer, InterruptibleSleepEndsPromptlyWhenInterrupted) {
  Stepped_Timer s;
  OvxTimer& t = s.timer;
  int32_t result = -1;
  microseconds ended{0};
  Sleeper sleeper(s.clock, [&] {
    result = t.interruptible_sleep(10000);
    ended = s.clock.elapsed();
  });
  ASSERT_TRUE(s.clock.run_to(100ms));
  EXPECT_TRUE(t.interrupt_sleep()) << "the sleep was in progress";
  s.clock.release();
  sleeper.join();
  EXPECT_EQ(result, 1);
  EXPECT_GE(ended, 100ms);
  EXPECT_LE(ended, 100ms + 100us);

  const microseconds start = s.clock.elapsed();
  EXPECT_EQ(t.interruptible_sleep(200), 0);
  EXPECT_GE(s.clock.elapsed() - start, 200ms);
  EXPECT_LE(s.clock.elapsed() - start, 200ms + 100us);
  EXPECT_FALSE(t.interrupt_sleep()) << "no sleep in progress any more";
}
