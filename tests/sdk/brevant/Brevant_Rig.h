#pragma once
// A simulated Brevant driver installed behind the device layer for the life of a test, with
// a camera on node 0 unless the test sets up its own nodes.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "sdk/brevant/Brcam_Api.h"
#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Driver.h"
#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/Brcam_Requests.h"
#include "sdk/brevant/Brcam_Session.h"
#include "sim/Sim_Brevant_Driver.h"

class Brevant_Rig : public ::testing::Test {
 protected:
  void SetUp() override {
    BrcamInstallDriver(driver.seam());
    BrcamScanCameras(nullptr, 0, 1);  // forget cameras of earlier tests
  }
  void TearDown() override {
    for (BrcamDevice* device : opened) BrcamCloseCamera(device);
    opened.clear();
    EXPECT_EQ(driver.open_descriptors(), 0);
    EXPECT_EQ(driver.live_mappings(), 0);
    BrcamInstallDriver(nullptr);
  }

  // A camera with properties for exposure, gain, colour gains, focus and lens.
  Sim::Sim_Brevant_Node& camera(int number = 0) {
    Sim::Sim_Brevant_Node& node = driver.add_node(number);
    node.set_property(0x98, 10000, 10, 1000000);  // exposure
    node.set_property(0xEF, 500000, 0, 1000000);  // exposure limit (107)
    node.set_property(0x9E, 4096, 0, 65535);      // gain
    for (uint8_t n : {0x9F, 0xA2, 0xA0, 0xA1}) node.set_property(n, 4096, 0, 65535);
    for (uint8_t n = 0xA3; n <= 0xA7; ++n) node.set_property(n, 4096, 0, 65535);
    node.set_property(0x99, 1000, 0, 100000);  // still exposure
    node.set_property(0x94, 0, 0, 1000);       // strobe
    node.set_property(0xAF, 0, 0, 10);
    node.set_property(0xA9, 0, 0, 10);
    node.set_property(0xF9, 50000, 10000, 1000000);  // frame period (178)
    node.set_property(0xDE, 0, 0, 0);                // processing flags (109)
    node.set_property(0xF8, 0, 0, 15, 0);            // no per-channel tables (117)
    return node;
  }

  // Opens camera n (1-based) through the interface; closed at the end of the test.
  BrcamDevice* open(int index = 1) {
    BrcamDevice* device = BrcamOpenCamera(index);
    if (device) opened.push_back(device);
    return device;
  }
  void close(BrcamDevice* device) {
    std::erase(opened, device);
    BrcamCloseCamera(device);
  }

  // Waits until `done` holds; false only past `limit`, a guard against a hang.
  static bool eventually(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::minutes(2)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  Sim::Sim_Brevant_Driver driver;
  std::vector<BrcamDevice*> opened;
};
