#pragma once
// A KTR model class over a simulated camera of its product ID on the model rig
// (Ktr_Model_Rig.h), on a HOME of the test's own (no settings file), with the model the test
// made and the start-up and journal steps its tests share.

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "Ktr_Model_Rig.h"
#include "sdk/ktr/CCameraCool.h"

class Ktr_Model_Class_Test : public Ktr_Model_Rig {
 protected:
  ~Ktr_Model_Class_Test() override { model.reset(); }

  // The models a test made on the camera before; they go before it is unplugged.
  virtual void drop_models() { model.reset(); }

  // The camera of `product`, plugged in (in place of the one before, whose model goes).
  Sim::SimKtrCamera& plug(uint16_t product) {
    drop_models();
    return plug_camera(product);
  }

  // The threads of `object` beside the one a test watches, its cooler's too where it has one.
  using Ktr_Model_Rig::mark_background;
  void mark_background(CCameraBase* object) { mark_background(object, dynamic_cast<CCameraCool*>(object)); }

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

  Own_Home home_;  // the models save their settings there; gone after them
  std::unique_ptr<CCameraBase> model;
};
