#pragma once
// A KTR model class over a simulated camera of its product ID on the simulated bus, on a
// virtual clock that the bus's waits run on too, with the journal of what the camera heard
// and the client slept, on a HOME of the test's own (no settings file). The cooler and
// gain/exposure threads run beside on real time and are left out of the journal; the
// gain/exposure thread waits in its sleeps until it is stopped, so that it never takes the
// camera lock from under the worker steps a test counts (its own steps are the core's tests').

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#include "Ktr_Journal.h"
#include "Ktr_Test_Support.h"
#include "sdk/ktr/CCameraCool.h"

class Ktr_Model_Class_Test : public ::testing::Test {
 protected:
  Ktr_Model_Class_Test() : seam_(bus), tick_(clock) {
    clock.drive(bus);
    clock.recording = true;
  }

  ~Ktr_Model_Class_Test() override {
    model.reset();
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(bus.transfers_allocated(), 0);
    EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
  }

  // The models a test made on the camera before; they go before it is unplugged.
  virtual void drop_models() { model.reset(); }

  // The camera of `product`, plugged in (in place of the one before, whose model goes).
  Sim::SimKtrCamera& plug(uint16_t product) {
    drop_models();
    if (device) bus.remove(*device);
    device = std::make_unique<Sim::SimKtrCamera>(product);
    device->pass_time = [this](unsigned int ms) { clock.pass(ms); };
    bus.plug(*device);
    return *device;
  }

  // Threads beside the one a test watches: their sleeps pass no virtual time and their
  // requests stay out of the journal.
  void mark_background(CCameraBase* object) {
    CCameraCool* cooled = dynamic_cast<CCameraCool*>(object);
    const auto background = [object, cooled] {
      return object->thrGainExp.IsCurrentThread() || (cooled && cooled->thrAutoTemp.IsCurrentThread());
    };
    clock.background = background;
    clock.parked = [object] { return object->thrGainExp.IsCurrentThread() && object->thrGainExp.RunFlag(); };
    device->is_background_thread = background;
  }

  // A `Model` on the camera of `product` (plugged unless it is), opened and initialised as
  // asked; the test's model until the next.
  template <typename Model>
  Model& make(uint16_t product, bool open = true, bool init = true) {
    if (!device || device->product_id != product) plug(product);
    model.reset();
    auto made = std::make_unique<Model>();
    Model& m = *made;
    model = std::move(made);
    start(m, open, init);
    return m;
  }

  // A model just made on the camera: its threads marked, opened and initialised as asked.
  void start(CCameraBase& m, bool open, bool init) {
    mark_background(&m);
    if (open) {
      EXPECT_TRUE(m.OpenCamera(1));
    }
    if (open && init) {
      EXPECT_TRUE(m.InitCamera());
    }
  }

  Journal since(uint64_t mark) const { return journal(*device, clock, mark); }

  // `step` on the camera; what the camera heard meanwhile.
  template <typename Step>
  Journal heard(Step&& step) {
    const uint64_t mark = journal_mark();
    step();
    return since(mark);
  }

  // InitCamera of `camera` as the camera hears it: `sensor` in one run, right after it the
  // FPGA reset and its 20 ms, then (`vendor_command`) the vendor command 0xAF; the sensor left
  // in standby. With `hold` set, no sensor write before the run opens that hold.
  void expect_start(CCameraBase& camera, const Journal& sensor, bool vendor_command, int hold = 0) {
    const Journal j = heard([&] { ASSERT_TRUE(camera.InitCamera()); });
    const size_t at = find_run(j, sensor);
    ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
    for (size_t i = 0; hold != 0 && i < at; ++i) EXPECT_NE(j[i], S8(hold, 1)) << i;
    const size_t next = at + sensor.size();
    ASSERT_LT(next + 2, j.size());
    EXPECT_EQ(j[next].kind, Journal_Entry::Kind::fpga);
    EXPECT_EQ(j[next].address, 0);
    EXPECT_EQ(j[next + 1], Nap(20));
    if (vendor_command) {
      EXPECT_EQ(j[next + 2], Cmd(0xAF));
    }
    EXPECT_EQ(j.back(), S8(0x3000, 0x01));
  }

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

  Own_Home home_;  // first made, last gone: the models save their settings there
  Sim::Sim_Usb_Bus bus;
  Virtual_Clock clock;

 private:
  Orvix::Usb_Library_Override seam_;
  Ktr::Tick_Source_Override tick_;

 protected:
  std::unique_ptr<Sim::SimKtrCamera> device;
  std::unique_ptr<CCameraBase> model;
};
