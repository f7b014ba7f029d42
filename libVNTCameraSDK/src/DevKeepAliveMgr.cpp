#include "libVNTCameraSDK/src/DevKeepAliveMgr.h"

#include <algorithm>
#include <chrono>

#include "libVNTCameraSDK/src/Vnt_Log.h"

namespace vnt {

int CDevKeepAliveObj::DevKeepAliveCheck(std::list<Device_Ref>&) { return 0; }

CDevKeepAliveMgr::CDevKeepAliveMgr(int32_t period_ms) : m_period(period_ms) {}

CDevKeepAliveMgr::~CDevKeepAliveMgr() {
  KLive_StopThread();
  std::scoped_lock hold(m_regLock);
  m_clients.clear();
}

int CDevKeepAliveMgr::KLive_CheckDevices(std::list<Device_Ref>&) { return 0; }
int CDevKeepAliveMgr::KLive_init() { return 0; }
int CDevKeepAliveMgr::KLive_Reset() { return 0; }

int CDevKeepAliveMgr::KLive_RegisterDev(CDevKeepAliveObj* client) {
  if (!client) return -1;
  std::scoped_lock hold(m_regLock);
  if (std::find(m_clients.begin(), m_clients.end(), client) != m_clients.end()) return 0;
  m_clients.push_back(client);
  log_line("KLive_RegisterDev", 28, Log_Form::wrapped, Line_End::lf, "KLive_RegisterDev:%p,add:%zu",
           static_cast<void*>(client), m_clients.size());
  if (m_threadRunning) {
    // Still serving: a stop the thread asked of itself in this pass no longer holds.
    m_stop = false;
    return 0;
  }
  if (m_thread.joinable()) m_thread.join();  // a thread that ended by itself
  m_stop = false;
  m_threadRunning = true;
  m_thread = std::thread(&CDevKeepAliveMgr::run, this);
  return 0;
}

int CDevKeepAliveMgr::KLive_UnregisterDev(CDevKeepAliveObj* client) {
  std::scoped_lock hold(m_regLock);
  const auto it = std::find(m_clients.begin(), m_clients.end(), client);
  if (it == m_clients.end()) return -1;
  m_clients.erase(it);
  log_line("KLive_UnregisterDev", 44, Log_Form::wrapped, Line_End::lf,
           "NO KLive_UnregisterDev:%p,del:%zu", static_cast<void*>(client), m_clients.size());
  if (m_clients.empty()) {
    request_stop();
    // A client that unregisters from inside its check runs on the thread itself, which then
    // just ends; the next start or the destructor joins it.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
      m_thread.join();
      m_threadRunning = false;
    }
  }
  return 0;
}

bool CDevKeepAliveMgr::KLive_IsRegistered(CDevKeepAliveObj* client) {
  std::scoped_lock hold(m_regLock);
  return std::find(m_clients.begin(), m_clients.end(), client) != m_clients.end();
}

void CDevKeepAliveMgr::KLive_StopThread() {
  // The thread never waits for the registration lock, so joining under it is safe.
  std::scoped_lock hold(m_regLock);
  request_stop();
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
  m_threadRunning = false;
}

void CDevKeepAliveMgr::request_stop() {
  m_stop.store(true, std::memory_order_seq_cst);
  { std::scoped_lock wake(m_sleepLock); }
  m_wake.notify_all();
}

void CDevKeepAliveMgr::sleep_period() {
  std::unique_lock hold(m_sleepLock);
  m_wake.wait_for(hold, std::chrono::milliseconds(m_period), [this] { return m_stop.load(); });
}

void CDevKeepAliveMgr::run() {
  KLive_init();
  while (!m_stop.load()) {
    std::unique_lock reg(m_regLock, std::try_to_lock);
    if (!reg) {
      sleep_period();
      continue;
    }
    if (m_clients.empty()) {
      KLive_Reset();
      m_threadRunning = false;
      return;
    }
    reg.unlock();

    std::list<Device_Ref> present;
    if (KLive_CheckDevices(present) != 0) {
      sleep_period();
      continue;
    }
    if (!reg.try_lock()) {
      sleep_period();
      continue;
    }
    // A client may unregister itself, or another client, during its call: each is called
    // only while it is still registered.
    const std::vector<CDevKeepAliveObj*> clients = m_clients;
    for (CDevKeepAliveObj* client : clients) {
      if (std::find(m_clients.begin(), m_clients.end(), client) != m_clients.end())
        client->DevKeepAliveCheck(present);
    }
    if (m_stop.load()) {
      present.clear();
      KLive_Reset();
      m_threadRunning = false;
      return;
    }
    reg.unlock();
    sleep_period();
  }
  KLive_Reset();
  m_threadRunning = false;
}

}  // namespace vnt
