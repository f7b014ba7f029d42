#pragma once
// The tests' model on the common model frame (Sim::CCameraSimFrameModelOn) over a simulated
// camera of its product ID on the simulated bus, on a virtual clock that the bus's waits run
// on too, with the journal of what the camera heard and the client slept. The cooler and
// gain/exposure threads run beside on real time and are left out of the journal; the
// gain/exposure thread waits in its sleeps until it is stopped. Every test starts without a
// settings file.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include "Ktr_Journal.h"
#include "Ktr_Test_Support.h"
#include "sim/Sim_Ktr_Model.h"
#include "support/Test_Home.h"

class Ktr_Class_Pattern_Test : public ::testing::Test {
 protected:
  Ktr_Class_Pattern_Test() : seam_(bus), tick_(clock) {
    std::filesystem::remove(test_home() + "/.KTR/KTCconfig.xml");
    clock.drive(bus);
    clock.recording = true;
  }

  ~Ktr_Class_Pattern_Test() override {
    object.reset();
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(bus.transfers_allocated(), 0);
    EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
    std::filesystem::remove(test_home() + "/.KTR/KTCconfig.xml");
  }

  // The camera of `product`, plugged in (in place of the one before, whose model goes).
  Sim::SimKtrCamera& plug(uint16_t product = Sim::kSimFrameModelId) {
    object.reset();
    if (device) bus.remove(*device);
    device = std::make_unique<Sim::SimKtrCamera>(product);
    device->pass_time = [this](unsigned int ms) { clock.pass(ms); };
    bus.plug(*device);
    return *device;
  }

  // A frame model of `record` over its camera (plugged for the record's product ID when none
  // is), opened and initialised as asked.
  template <typename Model = Sim::CCameraSimFrameModel>
  Model& make(const Ktr::Model_Record& record = Sim::sim_frame_record(), bool open = true, bool init = true) {
    if (!device) plug(static_cast<uint16_t>(record.iProductId));
    object.reset();
    auto made = std::make_unique<Model>(record);
    Model& model = *made;
    object = std::move(made);
    CCameraCool* cooled = nullptr;
    if constexpr (std::is_base_of_v<CCameraCool, Model>) cooled = &model;
    const auto background = [base = object.get(), cooled] {
      return base->thrGainExp.IsCurrentThread() || (cooled && cooled->thrAutoTemp.IsCurrentThread());
    };
    clock.background = background;
    clock.parked = [base = object.get()] { return base->thrGainExp.IsCurrentThread() && base->thrGainExp.RunFlag(); };
    device->is_background_thread = background;
    if (open) {
      EXPECT_TRUE(model.OpenCamera(1));
    }
    if (open && init) {
      EXPECT_TRUE(model.InitCamera());
    }
    return model;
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
  std::unique_ptr<CCameraBase> object;
};
