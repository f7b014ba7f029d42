// The program's HVXCCD processor over the client and a simulated camera on the simulated bus:
// an open that fails once the camera's handle is open closes the camera again, so that no USB
// handle stays open, however often the open is tried. The DOZ5ODA236R fails so every time, at
// its initialisation.

#include <functional>
#include <ostream>
#include <string>

#include "Hvx_Sdk_Test.h"
#include "app/Capture_State.h"
#include "camera/hvx/hvx_Processor.h"
#include "support/Thrown_Text.h"

namespace {

struct Failing_Open {
  const char* what;
  // The camera type the test model is built for; 0: the DOZ5ODA236R class itself.
  uint32_t model_type;
  std::function<void(Sim::SimHvxModel&)> breaks;  // how the test model fails
  const char* text;
};
std::ostream& operator<<(std::ostream& out, const Failing_Open& c) { return out << c.what; }

const Failing_Open kFailingOpens[] = {
    {"the DOZ5ODA236R", 0, {}, "Unable to initialise the Camera - code is 4294967295"},
    {"the stream mode",
     893,
     [](Sim::SimHvxModel& m) {
       m.functions[CAM_LIVEMODE] = 0;
       m.answer = 1;
     },
     "Unable to set stream mode - code is 1"},
    {"the start-up", 893, [](Sim::SimHvxModel& m) { m.chip_regs_answer = 7; },
     "Unable to initialise the Camera - code is 4294967295"},
    {"the frame buffers", 893, [](Sim::SimHvxModel& m) { m.image_buffers_fail = true; },
     "Unable to initialise the Camera - code is 4294967295"},
};

class Failed_Open : public Hvx_Sdk_Test, public ::testing::WithParamInterface<Failing_Open> {};

TEST_P(Failed_Open, LeavesNoHandleOpen) {
  const Failing_Open& c = GetParam();
  if (c.model_type != 0) model_types = {c.model_type};
  // The DOZ5ODA236R's product id, or one of a type the test model is built for.
  camera_at(0x1618, c.model_type == 0 ? 0x0237 : 0x1001, 1, {2}, 5);
  ASSERT_EQ(start(), 0u);
  if (c.breaks) {
    Sim::SimHvxModel* model = model_in(0);
    ASSERT_NE(model, nullptr);
    c.breaks(*model);
  }
  Capture_State state;
  Orvix::hvx_Processor processor;
  processor.set_capture_state(&state);
  processor.set_camera_kind(Orvix::kind_hvxccd);
  ASSERT_EQ(processor.count_cameras(), 1u);
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(thrown_text([&] { processor.open_camera(0); }), c.text);
    EXPECT_FALSE(processor.is_open());
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(GetCameraStatusFromID(id_at(0).c_str()), CAM_CONN_STATUS_TO_PC) << "closed, not open";
  }
}

INSTANTIATE_TEST_SUITE_P(Hvx, Failed_Open, ::testing::ValuesIn(kFailingOpens),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
