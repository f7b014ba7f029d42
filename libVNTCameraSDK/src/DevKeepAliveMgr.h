#pragma once
// The keep-alive side of the camera manager: while at least one client (a session whose
// camera was lost) is registered, a thread periodically collects the devices a lost session
// may reattach to and offers them to every client. The thread starts with the first
// registration and stops with the last; it is always joined, by the thread that stops it or,
// when a client ended it from inside its own check, by the next start or the destructor.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "libVNTCameraSDK/src/CameraFactory.h"

namespace vnt {

class CDevKeepAliveObj {
 public:
  virtual ~CDevKeepAliveObj() = default;
  // Offered the present devices on every keep-alive pass; may unregister itself.
  virtual int DevKeepAliveCheck(std::list<Device_Ref>& devices);
};

class CDevKeepAliveMgr {
 public:
  explicit CDevKeepAliveMgr(int32_t period_ms);
  virtual ~CDevKeepAliveMgr();
  CDevKeepAliveMgr(const CDevKeepAliveMgr&) = delete;
  CDevKeepAliveMgr& operator=(const CDevKeepAliveMgr&) = delete;

  // -1 for a null client; 0 also when the client was registered already.
  int KLive_RegisterDev(CDevKeepAliveObj* client);
  // -1 for a client that is not registered.
  int KLive_UnregisterDev(CDevKeepAliveObj* client);
  bool KLive_IsRegistered(CDevKeepAliveObj* client);

 protected:
  // Fills the list with the devices a lost session may reattach to.
  virtual int KLive_CheckDevices(std::list<Device_Ref>& devices);
  // Runs when the keep-alive thread starts.
  virtual int KLive_init();
  // Runs when the keep-alive thread ends.
  virtual int KLive_Reset();
  // Stops and joins the thread. Every class that overrides the hooks above calls it first in
  // its destructor, so that the thread never runs into a half-destroyed object.
  void KLive_StopThread();

 private:
  void run();
  void sleep_period();
  void request_stop();

  std::thread m_thread;
  std::recursive_mutex m_regLock;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_threadRunning{false};
  std::vector<CDevKeepAliveObj*> m_clients;
  const int32_t m_period;
  std::mutex m_sleepLock;  // only for the interruptible sleep
  std::condition_variable m_wake;
};

}  // namespace vnt
