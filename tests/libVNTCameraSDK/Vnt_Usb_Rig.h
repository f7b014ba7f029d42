#pragma once
// VNT USB cameras on the simulated USB bus, reached through the library's real USB
// transport: the bus is installed behind the USB seam for the rig's lifetime, the cameras
// are plugged into it, and the USB camera factory finds and opens them. When the rig ends,
// everything the transport took from the bus must have been given back.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Vnt_Test_Support.h"
#include "libVNTCameraSDK/src/LibUsbCamera.h"
#include "libVNTCameraSDK/src/LibUsbCameraFactory.h"
#include "sim/Sim_Usb_Bus.h"
#include "sim/Sim_Vnt_Usb_Camera.h"

// Notes every pause a device makes and makes none.
class Counting_Waits : public vnt::Device_Waits {
 public:
  void sleep_ms(uint32_t ms) override {
    std::scoped_lock hold(m_lock);
    m_pauses.push_back(ms);
  }
  std::vector<uint32_t> pauses() {
    std::scoped_lock hold(m_lock);
    return m_pauses;
  }
  void clear() {
    std::scoped_lock hold(m_lock);
    m_pauses.clear();
  }

 private:
  std::mutex m_lock;
  std::vector<uint32_t> m_pauses;
};

// The product magic of a board kind.
uint32_t vnt_magic(int kind);

struct Usb_Rig {
  Usb_Rig();
  ~Usb_Rig();
  Usb_Rig(const Usb_Rig&) = delete;
  Usb_Rig& operator=(const Usb_Rig&) = delete;

  // Plugs a camera of the board kind at the next free address.
  Sim::Sim_Vnt_Usb_Camera& plug(int kind = 104, Sim::Vnt_Usb_Setup setup = {});
  // The factory's opened device object for the camera, with the rig's waits; null when the
  // factory does not find it.
  std::shared_ptr<vnt::CLibUsbCamera> open(Sim::Sim_Vnt_Usb_Camera& camera);
  // A device object for the camera that is not opened yet.
  std::shared_ptr<vnt::CLibUsbCamera> unopened(Sim::Sim_Vnt_Usb_Camera& camera);

  Sim::Sim_Usb_Bus bus;
  Orvix::Usb_Library_Override installed{bus};
  Counting_Waits waits;
  std::vector<std::unique_ptr<Sim::Sim_Vnt_Usb_Camera>> cameras;
  std::unique_ptr<vnt::CLibUsbCameraFactory> factory;
};
