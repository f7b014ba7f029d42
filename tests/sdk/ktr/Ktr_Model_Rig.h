#pragma once
// What the tests of KTR model classes stand on: one simulated camera of a product ID on the
// simulated bus, on a virtual clock that the bus's waits run on too, with the journal of what
// the camera heard and the client slept. The cooler and gain/exposure threads of the model
// under test run beside on real time and are left out of the journal; the gain/exposure
// thread waits in its sleeps until it is stopped, so that it never takes the camera lock from
// under the worker steps a test counts. Every test starts without a settings file. A fixture
// destroys its models before this one checks that the bus got everything back.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "Ktr_Journal.h"
#include "Ktr_Test_Support.h"
#include "sdk/ktr/CCameraBase.h"
#include "sdk/ktr/CCameraCool.h"
#include "support/Test_Home.h"

class Ktr_Model_Rig : public ::testing::Test {
 protected:
  Ktr_Model_Rig() : seam_(bus), tick_(clock) {
    std::filesystem::remove(test_home() + "/.KTR/KTCconfig.xml");
    clock.drive(bus);
    clock.recording = true;
  }

  ~Ktr_Model_Rig() override {
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(bus.transfers_allocated(), 0);
    EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
    std::filesystem::remove(test_home() + "/.KTR/KTCconfig.xml");
  }

  // The camera of `product`, plugged in place of the one before (whose models must be gone).
  Sim::SimKtrCamera& plug_camera(uint16_t product) {
    if (device) bus.remove(*device);
    device = std::make_unique<Sim::SimKtrCamera>(product);
    device->pass_time = [this](unsigned int ms) { clock.pass(ms); };
    bus.plug(*device);
    return *device;
  }

  // Threads of `object` beside the one a test watches: their sleeps pass no virtual time and
  // their requests stay out of the journal.
  void mark_background(CCameraBase* object, CCameraCool* cooled) {
    const auto background = [object, cooled] {
      return object->thrGainExp.IsCurrentThread() || (cooled && cooled->thrAutoTemp.IsCurrentThread());
    };
    clock.background = background;
    clock.parked = [object] { return object->thrGainExp.IsCurrentThread() && object->thrGainExp.RunFlag(); };
    device->is_background_thread = background;
  }

  // The camera's background threads (the cooler's) may still be asking things meanwhile.
  Journal since(uint64_t mark) const {
    const auto requests = bus.while_quiet([&] { return device->requests; });
    return journal(requests, clock, mark);
  }

  // Polls `condition` in real time; true once it holds, false only past a guard against a
  // hang that a sanitizer build on a loaded machine never comes near.
  template <typename F>
  static bool eventually(F&& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  Sim::Sim_Usb_Bus bus;
  Virtual_Clock clock;

 private:
  Orvix::Usb_Library_Override seam_;
  Ktr::Tick_Source_Override tick_;

 protected:
  std::unique_ptr<Sim::SimKtrCamera> device;
};
