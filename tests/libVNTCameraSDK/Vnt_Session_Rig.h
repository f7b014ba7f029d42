#pragma once
// A camera session over a simulated camera, for the session tests: a working folder of its
// own (parameter files land in "./"), a simulated sensor and camera on a bus of their own, a
// camera manager with a fast keep-alive pass, a fake session clock, and the session opened
// through the manager.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Vnt_Test_Support.h"
#include "libVNTCameraSDK/src/CameraControl.h"
#include "libVNTCameraSDK/src/QSCameraMgr.h"
#include "support/Working_Folder.h"

// Time that moves only when a test moves it, or by what the session sleeps.
class Fake_Clock : public vnt::Session_Clock {
 public:
  int64_t now_ms() override { return m_now.load(); }
  void sleep_ms(int ms) override {
    ++sleeps;
    m_now += ms;
    std::this_thread::yield();
  }
  void advance(int64_t ms) { m_now += ms; }

  std::atomic<int> sleeps{0};

 private:
  std::atomic<int64_t> m_now{1'000'000};
};

struct Rig_Options {
  Rig_Options();
  Sim::Vnt_Sensor_Setup sensor;
  Sim::Vnt_Identity identity;
  vnt::CameraProperty block = Sim::vnt_property_block();
  uint16_t firmware = 0x1301;
  int32_t naming_mode = -1, group = -1;
  bool open = true;  // initialise the session in the constructor
};

class Session_Rig {
 public:
  explicit Session_Rig(Rig_Options options = Rig_Options());
  ~Session_Rig();
  Session_Rig(const Session_Rig&) = delete;
  Session_Rig& operator=(const Session_Rig&) = delete;

  // Opens a session on the camera through the manager; keeps it in `session`.
  int open(int32_t naming_mode, int32_t group);
  // Destroys the session through the manager.
  void close();
  Sim::Sim_Vnt_Hardware& hw() { return *hardware; }
  // A raw frame within a generous wait; null when none came.
  vnt::CFrameBuffer* frame(int32_t wait_ms = 2000);

  Working_Folder folder;
  Fake_Clock clock;
  std::unique_ptr<Sim::Sim_Vnt_Sensor_Registration> sensor;
  std::shared_ptr<Sim::Sim_Vnt_Bus> bus = std::make_shared<Sim::Sim_Vnt_Bus>();
  std::shared_ptr<Sim::Sim_Vnt_Hardware> hardware;
  std::unique_ptr<vnt::QSCameraMgr> manager;
  vnt::CameraControl* session = nullptr;
  int open_status = 0;
};

// Waits until `done` holds; false only past `limit`, a guard against a hang.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::minutes(2));
