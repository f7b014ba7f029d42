#pragma once
// The ZUR335 model classes over a simulated camera of their product ID (Ktr_Model_Class_Test).

#include <gtest/gtest.h>

#include <memory>

#include "Ktr_Model_Class_Test.h"
#include "sdk/ktr/models/CCameraS335.h"

class Ktr_Zur335_Test : public Ktr_Model_Class_Test {
 protected:
  static constexpr uint16_t kMC = 0x335B;
  static constexpr uint16_t kPro = 0x335F;

  void drop_models() override {
    mc.reset();
    pro.reset();
    Ktr_Model_Class_Test::drop_models();
  }

  // A ZUR335MC over its camera, opened and initialised as asked.
  CCameraS335MC& make_mc(bool open = true, bool init = true) { return made(mc, kMC, open, init); }
  CCameraS335MC_Pro& make_pro(bool open = true, bool init = true) { return made(pro, kPro, open, init); }

  std::unique_ptr<CCameraS335MC> mc;
  std::unique_ptr<CCameraS335MC_Pro> pro;

 private:
  template <typename Model>
  Model& made(std::unique_ptr<Model>& slot, uint16_t product, bool open, bool init) {
    if (!device) plug(product);
    slot = std::make_unique<Model>();
    start(*slot, open, init);
    return *slot;
  }
};
