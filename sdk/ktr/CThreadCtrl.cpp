#include "sdk/ktr/CThreadCtrl.h"

#include <system_error>

#include "sdk/ktr/DbgPrint.h"

namespace {

// The thread object whose body the calling thread runs; null on every other thread.
thread_local const CThreadCtrl* t_running_body = nullptr;

}  // namespace

CThreadCtrl::~CThreadCtrl() { Stop(); }

bool CThreadCtrl::IsCurrentThread() const { return t_running_body == this; }

void CThreadCtrl::Init(ThreadBody body) {
  std::scoped_lock lock(csFlags);
  pFunc = body;
}

bool CThreadCtrl::SetFunc(ThreadBody body) {
  std::scoped_lock lock(csFlags);
  if (bRunning.load()) return false;
  pFunc = body;
  return true;
}

bool CThreadCtrl::Start(void* argument) {
  std::scoped_lock lock(csFlags);
  if (bRunning.load() || bAlive.load()) {
    DbgPrint("Start", "thread is already running\n");
    return false;
  }
  if (!pFunc) {
    DbgPrint("Start", "pointer is not assigned\n");
    return false;
  }
  // A thread that ended by itself detached; one that was joined left nothing behind.
  if (thread_.joinable()) thread_.join();
  pArgument = argument;
  bRunning.store(true);
  bJoinerWaiting = false;
  try {
    // The new thread's first act waits for this lock, so it sees the handle stored.
    bAlive.store(true);
    thread_ = std::thread(&CThreadCtrl::ThreadMain, this);
    idThread = thread_.get_id();
  } catch (const std::system_error& error) {
    DbgPrint("Start", "thread creation fail: %s\n", error.what());
    bAlive.store(false);
    bRunning.store(false);
    return false;
  }
  return true;
}

void CThreadCtrl::ThreadMain(CThreadCtrl* self) {
  ThreadBody body;
  void* argument;
  {
    std::scoped_lock lock(self->csFlags);
    body = self->pFunc;
    argument = self->pArgument;
  }
  t_running_body = self;
  body(&self->bRunning, argument);
  t_running_body = nullptr;
  std::scoped_lock lock(self->csFlags);
  self->bRunning.store(false);
  self->bAlive.store(false);
  // Nobody waits: the thread leaves nothing to join. Nothing of the object is touched once
  // the lock is given back.
  if (!self->bJoinerWaiting) self->thread_.detach();
  self->condEnded.notify_all();
}

void CThreadCtrl::Stop() {
  std::unique_lock lock(csFlags);
  if (!bRunning.load() && !bAlive.load()) {
    // Ended and detached, or never ran; a joined-but-unjoined handle cannot remain.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    return;
  }
  bRunning.store(false);
  if (idThread == std::this_thread::get_id()) return;  // its own body asks: it ends
  if (bJoinerWaiting) {
    // Another thread's Stop joins it; this one returns once the body has returned too.
    condEnded.wait(lock, [this] { return !bAlive.load(); });
    return;
  }
  bJoinerWaiting = true;
  DbgPrint("Stop", "WaitForSingleObject >\n");
  std::thread joined = std::move(thread_);
  lock.unlock();
  joined.join();
  DbgPrint("Stop", "WaitForSingleObject <\n");
}
