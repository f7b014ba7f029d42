#pragma once
// The ZUR335 model classes over a simulated camera of their product ID on the model rig
// (Ktr_Model_Rig.h): virtual clock, journal, background threads left out, no settings file.

#include <gtest/gtest.h>

#include <memory>

#include "Ktr_Model_Rig.h"
#include "sdk/ktr/models/CCameraS335.h"

class Ktr_Zur335_Test : public Ktr_Model_Rig {
 protected:
  static constexpr uint16_t kMC = 0x335B;
  static constexpr uint16_t kPro = 0x335F;

  // The camera of `product`, plugged in (in place of the one before, whose model goes).
  Sim::SimKtrCamera& plug(uint16_t product) {
    mc.reset();
    pro.reset();
    return plug_camera(product);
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

  std::unique_ptr<CCameraS335MC> mc;
  std::unique_ptr<CCameraS335MC_Pro> pro;
};
