#pragma once
// The ZUR335 model classes over a simulated camera of their product ID on the simulated bus,
// on a virtual clock that the bus's waits run on too, with the journal of what the camera
// heard and the client slept. The cooler and gain/exposure threads run beside on real time
// and are left out of the journal; the gain/exposure thread waits in its sleeps until it is
// stopped, so that it never takes the camera lock from under the worker steps a test counts
// (its own steps are the core's tests'). Every test starts without a settings file.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "Ktr_Journal.h"
#include "Ktr_Test_Support.h"
#include "sdk/ktr/models/CCameraS335.h"
#include "support/Test_Home.h"

class Ktr_Zur335_Test : public ::testing::Test {
 protected:
  static constexpr uint16_t kMC = 0x335B;
  static constexpr uint16_t kPro = 0x335F;

  Ktr_Zur335_Test() : seam_(bus), tick_(clock) {
    std::filesystem::remove(test_home() + "/.KTR/KTCconfig.xml");
    clock.drive(bus);
    clock.recording = true;
  }

  ~Ktr_Zur335_Test() override {
    mc.reset();
    pro.reset();
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(bus.transfers_allocated(), 0);
    EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
    std::filesystem::remove(test_home() + "/.KTR/KTCconfig.xml");
  }

  // The camera of `product`, plugged in (in place of the one before, whose model goes).
  Sim::SimKtrCamera& plug(uint16_t product) {
    mc.reset();
    pro.reset();
    if (device) bus.remove(*device);
    device = std::make_unique<Sim::SimKtrCamera>(product);
    device->pass_time = [this](unsigned int ms) { clock.pass(ms); };
    bus.plug(*device);
    return *device;
  }

  // Threads beside the one a test watches: their sleeps pass no virtual time and their
  // requests stay out of the journal.
  void mark_background(CCameraBase* object, CCameraCool* cooled) {
    const auto background = [object, cooled] {
      return object->thrGainExp.IsCurrentThread() || (cooled && cooled->thrAutoTemp.IsCurrentThread());
    };
    clock.background = background;
    clock.parked = [object] { return object->thrGainExp.IsCurrentThread() && object->thrGainExp.RunFlag(); };
    device->is_background_thread = background;
  }

  // A ZUR335MC over its camera, opened and initialised as asked.
  CCameraS335MC& make_mc(bool open = true, bool init = true) {
    if (!device) plug(kMC);
    mc = std::make_unique<CCameraS335MC>();
    mark_background(mc.get(), nullptr);
    if (open) {
      EXPECT_TRUE(mc->OpenCamera(1));
    }
    if (open && init) {
      EXPECT_TRUE(mc->InitCamera());
    }
    return *mc;
  }
  CCameraS335MC_Pro& make_pro(bool open = true, bool init = true) {
    if (!device) plug(kPro);
    pro = std::make_unique<CCameraS335MC_Pro>();
    mark_background(pro.get(), pro.get());
    if (open) {
      EXPECT_TRUE(pro->OpenCamera(1));
    }
    if (open && init) {
      EXPECT_TRUE(pro->InitCamera());
    }
    return *pro;
  }

  Journal since(uint64_t mark) const { return journal(*device, clock, mark); }

  // Polls `condition` in real time for up to 20 s; true once it holds.
  template <typename F>
  static bool eventually(F&& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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
  std::unique_ptr<CCameraS335MC> mc;
  std::unique_ptr<CCameraS335MC_Pro> pro;
};
