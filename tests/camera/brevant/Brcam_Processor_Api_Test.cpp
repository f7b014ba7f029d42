// The Brevant processor over the real Brevant API and the simulated driver: a camera is
// counted, named, opened, given a 16-bit format, streamed, grabbed from and closed.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "app/Capture_State.h"
#include "camera/brevant/brcam_Processor.h"
#include "sdk/brevant/Brevant_Rig.h"

namespace {

using Brcam_Processor_Api = Brevant_Rig;

// Sets the open camera to 16-bit frames of the given size.
void use_16bit_frames(Orvix::brcam_Processor& processor, uint16_t width, uint16_t height) {
  processor.build_format_list();
  processor.build_resolution_list();
  processor.select_pixel_format(1);
  processor.set_frame_size(width, height, 1);
  processor.set_stream_buffers(nullptr, nullptr, true);
  bool card = false;
  processor.apply_capture_format(card);
}

TEST_F(Brcam_Processor_Api, AFrameFromTheSimulatedCamera) {
  camera(0).info[0] = 423;
  camera(1);
  Capture_State state;
  Orvix::brcam_Processor processor;
  processor.set_capture_state(&state);
  ASSERT_EQ(processor.count_cameras(), 2);
  EXPECT_EQ(processor.camera_name(0), "BrCam: Infinity 2-2C");
  EXPECT_EQ(processor.camera_name(1), "BrCam: 1200");
  processor.open_camera(0);
  ASSERT_TRUE(processor.is_open());
  uint16_t width = 0, height = 0;
  processor.get_max_frame_size(width, height);
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  use_16bit_frames(processor, width, height);
  EXPECT_GT(processor.frame_rate(), 0.0f);
  processor.start_streaming();
  ASSERT_TRUE(processor.is_streaming());
  std::vector<uint16_t> frame(size_t{width} * height);
  processor.grab_frame_16bit(frame.data());
  processor.end_camera_loop(true);
  EXPECT_FALSE(processor.is_streaming());
  processor.close_camera();
  EXPECT_FALSE(processor.is_open());
}

// A defect the camera lists in its calibration store is repaired in the frames the
// processor grabs.
TEST_F(Brcam_Processor_Api, ListedDefectsArriveRepaired) {
  Sim::Sim_Brevant_Node& node = camera(0);
  // A pixel-defect record (tag 1) for sensor column 20, row 20, then the store's end.
  const uint8_t store[] = {4, 0, 1, 0, 20, 0, 20, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  std::copy(std::begin(store), std::end(store), node.eeprom.begin() + 0x3000);
  node.fill = [](uint8_t* frame, size_t bytes) {
    for (size_t i = 0; i + 1 < bytes; i += 2) {
      frame[i] = 0x00;
      frame[i + 1] = 0x40;
    }
    frame[(20 * 64 + 20) * 2] = frame[(20 * 64 + 20) * 2 + 1] = 0xFF;
  };
  Capture_State state;
  Orvix::brcam_Processor processor;
  processor.set_capture_state(&state);
  ASSERT_EQ(processor.count_cameras(), 1);
  processor.open_camera(0);
  ASSERT_TRUE(processor.is_open());
  uint16_t width = 0, height = 0;
  processor.get_max_frame_size(width, height);
  ASSERT_EQ(width, 64);
  use_16bit_frames(processor, width, height);
  processor.start_streaming();
  ASSERT_TRUE(processor.is_streaming());
  std::vector<uint16_t> frame(size_t{width} * height);
  processor.grab_frame_16bit(frame.data());
  EXPECT_EQ(frame[20 * 64 + 20], frame[20 * 64 + 22]);
  EXPECT_EQ(frame[20 * 64 + 20], frame[30 * 64 + 30]);
  processor.end_camera_loop(true);
  processor.close_camera();
}

}  // namespace
