// The capture loop's per-pass message to a window that falls behind: a camera delivering as
// fast as it can leaves one frame-rate message waiting, and that one brings the window every
// pass time since it last looked, the newest last.

#include <gtest/gtest.h>

#include "Engine_Rig.h"
#include "app/Event_Slot.h"
#include "app/Ovx_SendEvent.h"
#include "engine/capture/ktr_Engine.h"

namespace {

using namespace Engine_Test;
using namespace Orvix;

constexpr uint16_t W = 16, H = 8;
constexpr size_t pixels = size_t{W} * H;

TEST(Pass_Messages, AWindowThatFallsBehindHasOneFrameRateMessageWaitingWithEveryPassSince) {
  ensure_toolkit();
  Sim::Camera_Setup s;
  s.width = W;
  s.height = H;
  s.format = ktr_Engine::raw8;
  Engine_Rig rig(s);
  rig.make<ktr_Engine>();
  rig.main_window.holding = true;
  rig.camera->generator = [](int k) { return Sim::Grab_Step::frame8(pattern8(pixels, k)); };
  rig.start();
  constexpr int passes = 300;
  ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > passes; }));
  EXPECT_EQ(rig.main_window.count(ID_FPS_UPDATE), 1) << "after " << passes << " passes";

  const std::vector<Slot_Values> taken = rig.main_window.handle_held(ID_FPS_UPDATE);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_GE(taken[0].offered, uint64_t{passes});
  EXPECT_EQ(taken[0].size, Slot_Values::kept) << "the newest pass times come with it";
  // Once the window has taken them, the next pass posts again.
  EXPECT_TRUE(rig.main_window.wait_for(ID_FPS_UPDATE, 2));
  rig.stop();
}

}  // namespace
