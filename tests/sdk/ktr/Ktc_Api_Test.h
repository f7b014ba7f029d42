#pragma once
// The KTC camera API over simulated cameras plugged in at chosen USB positions. The tests'
// model factory makes the tests' model, cooled or not, for the product IDs a test names; the
// other product IDs fall through to the model dispatch table (which has no model classes yet).
//
// The camera table is process-wide: every test ends with every camera closed and an
// enumeration of an empty bus, so all IDs are free again.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Ktr_Test_Support.h"
#include "sdk/ktr/KTCCamera.h"
#include "sdk/ktr/KTC_Camera_Table.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sim/Sim_Ktr_Model.h"

// A device that only shows itself to an enumeration (no registers, no flash).
class Listed_Only_Device final : public Sim::Sim_Usb_Device {
 public:
  int control(const Sim::Usb_Setup&, unsigned char*) override { return LIBUSB_ERROR_PIPE; }
  Sim::Bulk_Answer bulk_in(uint8_t, unsigned char*, int) override {
    Sim::Bulk_Answer answer;
    answer.error = LIBUSB_ERROR_PIPE;
    return answer;
  }
};

class Ktc_Api_Test : public ::testing::Test {
 protected:
  Ktc_Api_Test()
      : seam_(bus), factory_([this](int product_id) { return make_model(product_id); }) {}

  ~Ktc_Api_Test() override {
    for (int id = 0; id < kKTCMaxCameras; ++id) KTCCloseCamera(id);
    for (Sim::SimKtrCamera& camera : cameras)
      if (!camera.unplugged) bus.unplug(camera);
    for (Listed_Only_Device& device : listed_only)
      if (!device.unplugged) bus.unplug(device);
    EXPECT_EQ(KTCGetNumOfConnectedCameras(), 0);
    for (int id = 0; id < kKTCMaxCameras; ++id) EXPECT_EQ(KTCOpenCamera(id), InvalidId) << id;
    EXPECT_EQ(bus.contexts_open(), 0);
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(bus.lists_out(), 0);
    EXPECT_EQ(bus.transfers_allocated(), 0);
    EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
  }

  // A camera of `product_id` at bus `bus_number` behind `ports`, plugged in.
  Sim::SimKtrCamera& plug(uint16_t product_id, uint8_t bus_number, std::vector<uint8_t> ports) {
    Sim::SimKtrCamera& camera = cameras.emplace_back(product_id);
    camera.bus_number = bus_number;
    camera.port_numbers = std::move(ports);
    camera.device_address = static_cast<uint8_t>(cameras.size() + 1);
    bus.plug(camera);
    return camera;
  }

  // The tests' model for the product IDs given a setup here (cooled ones made cooled).
  std::unique_ptr<CCameraBase> make_model(int product_id) {
    const auto it = setups.find(product_id);
    if (it == setups.end()) return nullptr;
    Sim::Sim_Ktr_Model_Setup setup = it->second;
    setup.product_id = product_id;
    if (cooled.count(product_id)) return std::make_unique<Sim::CCameraSimCoolModel>(setup);
    return std::make_unique<Sim::CCameraSimModel>(setup);
  }
  void use_model(int product_id, Sim::Sim_Ktr_Model_Setup setup = {}) {
    setups[product_id] = setup;
  }

  // The camera object of an open ID.
  static CCameraBase* object(int id) {
    return Ktr::g_CameraSlotTable[static_cast<size_t>(id)].camera.get();
  }
  static Sim::CCameraSimModel* model(int id) {
    return dynamic_cast<Sim::CCameraSimModel*>(object(id));
  }
  static int64_t frame_bytes(int id) {
    return Ktr::g_CameraSlotTable[static_cast<size_t>(id)].frame_bytes.load();
  }

  // Polls `condition`; true once it holds, false only past a two-minute guard against a hang.
  template <typename F>
  static bool eventually(F&& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // The camera ID given to enumeration index `index`; -1 for none.
  static int id_of(int index) {
    const char* path = Ktr::g_ConnectedCameraList.entries[static_cast<size_t>(index)].path.data();
    for (int id = 0; id < kKTCMaxCameras; ++id)
      if (std::strcmp(Ktr::g_CameraSlotTable[static_cast<size_t>(id)].path.data(), path) == 0)
        return id;
    return -1;
  }

  // One camera of the tests' model, enumerated, opened and initialised; its ID.
  int open_one(Sim::Sim_Ktr_Model_Setup setup = {}, bool cooled_model = false) {
    use_model(0x120A, setup);
    if (cooled_model) cooled.insert(0x120A);
    Sim::SimKtrCamera& camera = plug(0x120A, 1, {3});
    EXPECT_EQ(KTCGetNumOfConnectedCameras(), 1);
    EXPECT_EQ(KTCOpenCamera(0), Success);
    EXPECT_EQ(KTCInitCamera(0), Success);
    camera.frame_bytes = static_cast<int>(frame_bytes(0));
    return 0;
  }

  Own_Home home_;  // first made, last gone: closing a camera saves its settings there
  Sim::Sim_Usb_Bus bus;
  std::deque<Sim::SimKtrCamera> cameras;
  std::deque<Listed_Only_Device> listed_only;
  std::map<int, Sim::Sim_Ktr_Model_Setup> setups;
  std::set<int> cooled;

 private:
  Orvix::Usb_Library_Override seam_;
  KTC_Model_Factory_Override factory_;
};
