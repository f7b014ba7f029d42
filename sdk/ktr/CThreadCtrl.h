#pragma once
// The KTR client's thread wrapper: one worker thread running a body until its run flag turns
// false. The body is called as body(&run_flag, argument) and must return soon after the flag
// it was given reads false.
//
// A thread whose body returns while nobody waits for it detaches itself; Stop, arriving while
// the body runs, marks itself as the joiner under the lock, so the thread stays joinable and
// Stop joins it. A second Stop arriving meanwhile (another thread) waits until the body has
// returned. Stop called from the thread's own body only clears the run flag: the body then
// returns and the thread detaches.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using ThreadBody = void (*)(std::atomic<bool>* running, void* argument);

class CThreadCtrl {
 public:
  CThreadCtrl() = default;
  explicit CThreadCtrl(ThreadBody body) { Init(body); }
  // Stops the thread.
  ~CThreadCtrl();
  CThreadCtrl(const CThreadCtrl&) = delete;
  CThreadCtrl& operator=(const CThreadCtrl&) = delete;

  void Init(ThreadBody body);
  // False while the run flag is set; else stores the body.
  bool SetFunc(ThreadBody body);
  // False when the thread runs already, has no body, or cannot be created.
  bool Start(void* argument);
  // Clears the run flag and waits for the body to return (without a time limit).
  void Stop();

  // The run flag or the alive flag is set: the thread was started and has not ended.
  bool IsRunning() const {
    return bRunning.load(std::memory_order_acquire) || bAlive.load(std::memory_order_acquire);
  }
  // The run flag alone: cleared by Stop at once, before the body has returned.
  bool RunFlag() const { return bRunning.load(std::memory_order_acquire); }
  // The calling thread is the one running this object's body.
  bool IsCurrentThread() const;

 private:
  static void ThreadMain(CThreadCtrl* self);

  std::thread thread_;
  std::thread::id idThread;  // of the thread last started
  ThreadBody pFunc = nullptr;
  std::mutex csFlags;  // the three flags at start-up and shutdown, and the thread handle
  std::condition_variable condEnded;  // the body returned (for Stops that do not join)
  bool bJoinerWaiting = false;
  std::atomic<bool> bRunning{false};
  std::atomic<bool> bAlive{false};
  void* pArgument = nullptr;
};
