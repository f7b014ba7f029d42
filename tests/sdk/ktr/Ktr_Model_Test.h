#pragma once
// The tests' model camera over one simulated camera on the simulated bus, on a HOME of the
// test's own, with the bus's accounting checked when the model is gone.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "Ktr_Test_Support.h"
#include "sim/Sim_Ktr_Model.h"

class Ktr_Model_Test : public ::testing::Test {
 protected:
  Ktr_Model_Test() : seam_(bus) { bus.plug(camera); }

  ~Ktr_Model_Test() override {
    model.reset();
    EXPECT_EQ(bus.contexts_open(), 0);
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(bus.lists_out(), 0);
    EXPECT_EQ(bus.transfers_allocated(), 0);
    EXPECT_EQ(bus.total_references(), 0);
    EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
  }

  void make_model(const Sim::Sim_Ktr_Model_Setup& setup = {}) {
    model = std::make_unique<Sim::CCameraSimModel>(setup);
  }

  // Made, opened and initialised; the camera sends frames of the model's size.
  void open_model(const Sim::Sim_Ktr_Model_Setup& setup = {}) {
    make_model(setup);
    ASSERT_TRUE(model->OpenCamera(1));
    ASSERT_TRUE(model->InitCamera());
    camera.frame_bytes = model->FrameBytes();
    camera.clear_log();
  }

  // Polls `condition` for up to `limit`; true once it holds.
  template <typename F>
  static bool eventually(F&& condition, std::chrono::milliseconds limit = std::chrono::minutes(2)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  Own_Home home_;  // first made, last gone: the model saves its settings there
  Sim::Sim_Usb_Bus bus;
  Sim::SimKtrCamera camera;

 private:
  Orvix::Usb_Library_Override seam_;

 protected:
  std::unique_ptr<Sim::CCameraSimModel> model;
};
