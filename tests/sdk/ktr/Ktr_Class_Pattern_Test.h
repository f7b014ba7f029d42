#pragma once
// The tests' model on the common model frame (Sim::CCameraSimFrameModelOn) over a simulated
// camera of its product ID on the model rig (Ktr_Model_Rig.h): virtual clock, journal,
// background threads left out, no settings file.

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "Ktr_Model_Rig.h"
#include "sim/Sim_Ktr_Model.h"

class Ktr_Class_Pattern_Test : public Ktr_Model_Rig {
 protected:
  ~Ktr_Class_Pattern_Test() override { object.reset(); }

  // The camera of `product`, plugged in (in place of the one before, whose model goes).
  Sim::SimKtrCamera& plug(uint16_t product = Sim::kSimFrameModelId) {
    object.reset();
    return plug_camera(product);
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
    mark_background(&model, cooled);
    if (open) {
      EXPECT_TRUE(model.OpenCamera(1));
    }
    if (open && init) {
      EXPECT_TRUE(model.InitCamera());
    }
    return model;
  }

  std::unique_ptr<CCameraBase> object;
};
