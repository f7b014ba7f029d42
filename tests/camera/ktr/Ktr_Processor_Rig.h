#pragma once
// A KTR processor over the real KTC API: simulated cameras on the simulated USB bus, the
// tests' camera model made for their product IDs, and the events the processor posts. A
// camera plugged with plug_model gets no tests' model: the KTC API makes the model class of
// its product ID, as for a real camera. The KTC camera table is process-wide: the rig closes
// every camera and enumerates an empty bus when it ends, so every ID is free again.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/Capture_State.h"
#include "camera/ktr/ktr_Processor.h"
#include "camera/vendor/Processor_Events.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "sdk/ktr/KTC_Camera_Table.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/usb/Usb_Library.h"
#include "sim/SimKtrCamera.h"
#include "sim/Sim_Ktr_Model.h"
#include "sim/Sim_Usb_Bus.h"

namespace ktr_test {

inline constexpr int product_id = 0x120A;

class Rig {
 public:
  Rig();
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // A camera of the tests' model (cooled when asked), plugged in at its own port.
  Sim::SimKtrCamera& plug(Sim::Sim_Ktr_Model_Setup setup = default_setup(), bool cooled = false);
  // A camera of `product_id` plugged in at its own port with no tests' model: the KTC API
  // makes the model class of its row, and a camera of a built class answers as that model.
  Sim::SimKtrCamera& plug_model(uint16_t product_id);
  static Sim::Sim_Ktr_Model_Setup default_setup();
  Orvix::ktr_Processor& make();
  // Counts, opens camera `index`, builds the lists, selects the format `code` and a
  // width x height frame at bin 1, applies it and sizes the buffers as the family engine does;
  // the simulated camera then sends frames of that size.
  Orvix::ktr_Processor& open_with(int32_t code, uint16_t width = 64, uint16_t height = 48,
                                  int32_t index = 0);
  // The KTC model object of the open camera.
  Sim::CCameraSimModel* model() const;
  // The KTC object of the open camera, whatever its class.
  CCameraBase* camera_object() const;

  Sim::Sim_Usb_Bus bus;
  Capture_State state;
  vendor_test::Event_Recorder events;
  Pixel_Lookup_Tables tables = Pixel_Lookup_Tables::build();
  uint16_t display_max = 0, display_min = 0;
  std::deque<Sim::SimKtrCamera> cameras;
  std::unique_ptr<Orvix::ktr_Processor> processor;

 private:
  std::map<int, Sim::Sim_Ktr_Model_Setup> setups_;
  std::set<int> cooled_;
  Orvix::Usb_Library_Override seam_;
  KTC_Model_Factory_Override factory_;
};

}  // namespace ktr_test
