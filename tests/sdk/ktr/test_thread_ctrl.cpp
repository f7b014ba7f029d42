// The client's thread wrapper: start, stop, a body that ends by itself and detaches, a stop
// from the body itself, a second start, and the refusals.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Ktr_Test_Support.h"
#include "sdk/ktr/CThreadCtrl.h"

namespace {

using namespace std::chrono_literals;

struct Probe {
  std::atomic<int> runs{0};
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  CThreadCtrl* owner = nullptr;
};

// Loops until its run flag turns false.
void until_stopped(std::atomic<bool>* running, void* argument) {
  auto* probe = static_cast<Probe*>(argument);
  ++probe->runs;
  probe->inside = true;
  while (running->load()) std::this_thread::sleep_for(1ms);
  probe->inside = false;
}

// Ends by itself once released.
void until_released(std::atomic<bool>* /*running*/, void* argument) {
  auto* probe = static_cast<Probe*>(argument);
  ++probe->runs;
  while (!probe->release.load()) std::this_thread::sleep_for(1ms);
}

// Stops its own thread, then keeps to the rule: return once the flag is down.
void stops_itself(std::atomic<bool>* running, void* argument) {
  auto* probe = static_cast<Probe*>(argument);
  ++probe->runs;
  probe->owner->Stop();
  while (running->load()) std::this_thread::sleep_for(1ms);
}

template <typename F>
bool eventually(F&& condition) {
  const auto end = std::chrono::steady_clock::now() + 2min;  // only a guard against a hang
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(Ktr_Thread_Ctrl, StartRunsTheBodyAndStopWaitsForItsReturn) {
  Probe probe;
  CThreadCtrl thread(&until_stopped);
  EXPECT_FALSE(thread.IsRunning());
  ASSERT_TRUE(thread.Start(&probe));
  EXPECT_TRUE(thread.IsRunning());
  ASSERT_TRUE(eventually([&] { return probe.inside.load(); }));
  Dbg_Capture log;
  thread.Stop();
  EXPECT_EQ(log.take(), "[Stop]: WaitForSingleObject >\n[Stop]: WaitForSingleObject <\n");
  EXPECT_FALSE(probe.inside);
  EXPECT_FALSE(thread.IsRunning());
  // Stopped twice, or a thread that never ran: nothing to wait for.
  thread.Stop();
  CThreadCtrl idle;
  idle.Stop();
}

TEST(Ktr_Thread_Ctrl, ASecondStartWhileRunningIsRefusedAndAStartAfterTheStopRunsAgain) {
  Probe probe;
  CThreadCtrl thread(&until_stopped);
  ASSERT_TRUE(thread.Start(&probe));
  {
    Dbg_Capture log;
    EXPECT_FALSE(thread.Start(&probe));
    EXPECT_EQ(log.take(), "[Start]: thread is already running\n");
  }
  EXPECT_FALSE(thread.SetFunc(&until_released));  // not while it runs
  thread.Stop();
  ASSERT_TRUE(thread.Start(&probe));
  thread.Stop();
  EXPECT_EQ(probe.runs, 2);
}

TEST(Ktr_Thread_Ctrl, WithoutABodyNothingStarts) {
  CThreadCtrl thread;
  Dbg_Capture log;
  EXPECT_FALSE(thread.Start(nullptr));
  EXPECT_EQ(log.take(), "[Start]: pointer is not assigned\n");
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_TRUE(thread.SetFunc(&until_stopped));
}

TEST(Ktr_Thread_Ctrl, ABodyThatEndsByItselfDetachesAndTheWrapperCanStartAgain) {
  Probe probe;
  CThreadCtrl thread(&until_released);
  ASSERT_TRUE(thread.Start(&probe));
  probe.release = true;
  ASSERT_TRUE(eventually([&] { return !thread.IsRunning(); }));
  // Nothing is left to join: the stop returns at once and logs nothing.
  Dbg_Capture log;
  thread.Stop();
  EXPECT_EQ(log.take(), "");
  probe.release = false;
  ASSERT_TRUE(thread.Start(&probe));
  probe.release = true;
  thread.Stop();
  EXPECT_EQ(probe.runs, 2);
}

TEST(Ktr_Thread_Ctrl, AStopFromTheBodyItselfEndsTheThreadWithoutWaitingForItself) {
  Probe probe;
  CThreadCtrl thread(&stops_itself);
  probe.owner = &thread;
  ASSERT_TRUE(thread.Start(&probe));
  ASSERT_TRUE(eventually([&] { return !thread.IsRunning(); }));
  EXPECT_EQ(probe.runs, 1);
  ASSERT_TRUE(thread.Start(&probe));  // and it can run again
  ASSERT_TRUE(eventually([&] { return !thread.IsRunning(); }));
}

TEST(Ktr_Thread_Ctrl, StopsRacingTheBodysOwnEndNeverLoseTheThread) {
  // A body that ends at about the moment the stop arrives: either it detached first and the
  // stop finds nothing, or the stop joins it. Neither may hang or leave a thread behind.
  for (int round = 0; round < 200; ++round) {
    Probe probe;
    probe.release = round % 2 == 0;
    CThreadCtrl thread(&until_released);
    ASSERT_TRUE(thread.Start(&probe));
    probe.release = true;
    if (round % 3 == 0) std::this_thread::yield();
    thread.Stop();
    EXPECT_TRUE(eventually([&] { return !thread.IsRunning(); }));
  }
}

TEST(Ktr_Thread_Ctrl, DestroyingARunningWrapperStopsItsThread) {
  Probe probe;
  {
    CThreadCtrl thread(&until_stopped);
    ASSERT_TRUE(thread.Start(&probe));
    ASSERT_TRUE(eventually([&] { return probe.inside.load(); }));
  }
  EXPECT_FALSE(probe.inside);
}

}  // namespace
