// The Perilux adapter over the program's own camera library, built with its USB seam reachable,
// and a simulated camera of the family on the simulated bus: listing into the adapter's table,
// the name and model flags of the opened entry, calls forwarded with the handle, frames
// announced on the library's own thread and pulled through the adapter, and exposure and gain
// reaching the sensors of a model of each family in their own registers while they stream.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "camera/zel/Zel_Ctrl.h"
#include "libperiluxprocam/Low_Latency.h"
#include "libperiluxprocam/Model_Registry.h"
#include "sdk/usb/Usb_Library.h"
#include "sim/Sim_Usb_Bus.h"
#include "sim/Sim_Zelcam_Camera.h"
#include "support/Test_Home.h"

namespace {

constexpr uint16_t colour_1280 = 0x1162;  // 1280 x 960 and 640 x 480, colour
constexpr HRESULT invalid_argument = static_cast<HRESULT>(0x80070057);

// The library build linked here has no loader steps: its tables are built once by hand.
class Perilux_Library_Environment : public ::testing::Environment {
 public:
  void SetUp() override { zel::LibraryInit(); }
  void TearDown() override { zel::LibraryUnload(); }
};
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new Perilux_Library_Environment);  // gtest owns it

struct Events {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<unsigned> seen;
  ZEL::perilux_ctrl* adapter = nullptr;
  std::vector<uint8_t> frame;
  std::vector<HRESULT> pulls;

  // Waits for the library's thread (bounded only so a broken library fails instead of
  // hanging the test program).
  bool wait_for_pulls(size_t n) {
    std::unique_lock l(lock);
    return changed.wait_for(l, std::chrono::minutes(2), [&] { return pulls.size() >= n; });
  }
};

void on_event(unsigned event, void* context) {
  auto* e = static_cast<Events*>(context);
  std::lock_guard l(e->lock);
  e->seen.push_back(event);
  // As the processor does: the frame is copied out on the thread that announced it.
  if (event == 4) e->pulls.push_back(e->adapter->PullImageV2(e->frame.data(), 24));
  e->changed.notify_all();
}

class Perilux_Adapter : public ::testing::Test {
 protected:
  Perilux_Adapter() { zel::SetLowLatencyPath((test_home() + "/cpu_dma_latency").c_str()); }
  ~Perilux_Adapter() override {
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(bus.transfers_allocated(), 0);
  }
  Sim::Sim_Usb_Bus bus;
  Orvix::Usb_Library_Override seam{bus};
};

TEST_F(Perilux_Adapter, ListsOpensForwardsAndPullsFramesOfASimulatedCamera) {
  ZEL::perilux_ctrl adapter;
  EXPECT_EQ(adapter.EnumV2(), 0u);  // an empty bus
  EXPECT_EQ(adapter.Open(0), nullptr);

  Sim::Sim_Zelcam_Camera camera(colour_1280, 1, 5);
  bus.plug(camera);
  ASSERT_EQ(adapter.EnumV2(), 1u);
  EXPECT_EQ(adapter.camera_name(0), "Zelcam Z12C");
  EXPECT_EQ(std::string(adapter.table()[0].id), "zt-1-5-1351-4450");
  EXPECT_EQ(adapter.camera_name(1), "");
  EXPECT_FALSE(adapter.has_model_flag(0x10));
  EXPECT_EQ(adapter.get_MaxBitDepth(), 0x80070057u);  // no handle yet: the null answer

  ZelcamT* handle = adapter.Open(0);
  ASSERT_NE(handle, nullptr);
  EXPECT_FALSE(adapter.has_model_flag(0x10));  // colour
  EXPECT_TRUE(adapter.has_model_flag(0x400 | 0x10));  // temperature reading
  EXPECT_FALSE(adapter.has_model_flag(0x20000));
  int width = 0, height = 0;
  EXPECT_EQ(adapter.get_Resolution(0, &width, &height), 0);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 960);
  EXPECT_EQ(adapter.get_Resolution(1, &width, &height), 0);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(adapter.get_Resolution(7, &width, &height), invalid_argument);
  unsigned low = 0, high = 0, standard = 0;
  EXPECT_EQ(adapter.get_ExpTimeRange(&low, &high, &standard), 0);
  EXPECT_LT(low, high);
  EXPECT_EQ(adapter.put_ExpoTime(20000), 0);
  EXPECT_EQ(adapter.put_Roi(1, 0, 640, 480), invalid_argument);  // odd
  EXPECT_EQ(adapter.Trigger(1), static_cast<HRESULT>(0x8000FFFF));  // not streaming

  // Full-sensor frames, announced on the library's thread and pulled as RGB 24.
  camera.frame_bytes = 1280 * 960 + 4;  // the samples and the trailer of this sensor
  camera.streaming = true;
  Events events;
  events.adapter = &adapter;
  events.frame.assign(1280 * 960 * 3, 0);
  ASSERT_EQ(adapter.StartPullModeWithCallback(&on_event, &events), 0);
  ASSERT_TRUE(events.wait_for_pulls(1));
  {
    std::lock_guard l(events.lock);
    EXPECT_EQ(events.pulls.front(), 0);
    EXPECT_EQ(events.seen.front(), 4u);
  }
  adapter.Close();
  camera.streaming = false;
  // Closed, the handle is kept; a second open replaces it.
  EXPECT_EQ(adapter.handle(), handle);
  ZelcamT* again = adapter.Open(0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(adapter.handle(), again);
  adapter.Close();
  bus.unplug(camera);
}

TEST_F(Perilux_Adapter, StreamsAndSetsExposureAndGainOnTheSensorsOfEachFamily) {
  struct Case {
    uint16_t product;
    const char* name;
    int width, height;
    uint32_t tail;  // bytes a frame carries beyond the image's samples
    unsigned exposure;
    unsigned gain;
    // What the sensor was written: (register, value) pairs that must appear, in order.
    std::vector<std::pair<uint16_t, uint16_t>> exposure_writes, gain_writes;
  };
  const Case cases[] = {
      // Model 1: lines at the 40 MHz clock of speed 4 and the line of 2200 clocks; the gain
      // as the x2 stage, the x1.25 stage and 1.2 in 1/32 steps.
      {0xB124, "Zelcam G12M Basic", 1280, 960, 0, 20000, 300, {{0x3012, 363}},
       {{0x30B0, 0x10}, {0x3EE4, 0x100}, {0x305E, 38}}},
      // Model 8: 20 ms are 391 lines of 51.1 us, the shutter line 1080 + 44 - 391 = 733 in a
      // window of 1080 rows; the gain in 0.3 dB steps.
      {0x10FF, "Zelcam G21M", 1920, 1080, 0, 20000, 150,
       {{0x3001, 1}, {0x3020, 733 & 0xFF}, {0x3021, 733 >> 8}, {0x3022, 0}, {0x3001, 0}},
       {{0x3014, 11}}},
      // Model 10 (Sony I2C and FPGA): 5 ms are 631 lines of 214 clocks at 27 MHz, the shutter
      // at line 2148 - 631 = 1517 of the frame; the gain in 0.1 dB past the sensor's offsets.
      {0x115C, "Zelcam Z62M", 3040, 2048, 4, 5000, 300,
       {{0x3007, 1}, {0x3034, 1517 & 0xFF}, {0x3035, 1517 >> 8}, {0x3036, 0}, {0x3007, 0},
        {0x4000, 0}, {0x5000, 2148}},
       {{0x3007, 1}, {0x301F, 95}, {0x3020, 0}, {0x3007, 0}}},
      // Model 15: 1.5 ms are 462 lines of 234 clocks at 72 MHz; the shutter 586 - 462 = 124.
      {0x1178, "Zelcam Z04M", 720, 540, 4, 1500, 300,
       {{0x3008, 1}, {0x308D, 124}, {0x308E, 0}, {0x308F, 0}, {0x4000, 0}, {0x5000, 586},
        {0x3008, 0}},
       {{0x3008, 1}, {0x3204, 95}, {0x3205, 0}, {0x3008, 0}}},
      // Model 20 (bank ports): 5 ms are 555 lines of 180 ticks; the shutter 1176 - 555 = 621
      // in bank 4, the camera's own counter 5000 x 20 - 100; the gain in bank 7.
      {0x124D, "Zelcam Z17M Cool Pro", 1600, 1100, 68, 5000, 300,
       {{0x1002, 0x3401}, {0x1004, 0x4000 | (621 & 0xFF)}, {0x1004, 0x4100 | (621 >> 8)},
        {0x1004, 0x4200}, {0x1002, 0x3400}, {0x4000, 0}, {0x5000, 1176}, {0xEC05, 1},
        {0xEC06, 99900 - 65536}},
       {{0x1002, 0x3401}, {0x1007, 0x145F}, {0x1007, 0x1500}, {0x1002, 0x3400}}},
      // Model 22 (SPI bridge, each sensor write two requests): 20 ms are 1622 lines of 660
      // clocks, the shutter 3607 - 1622 = 1985; the gain code about 256.
      {0x106D, "Zelcam Z16M Cool", 4640, 3506, 20 * 4640 + 4, 20000, 300,
       {{0x1056, 0}, {0x1100, 0}, {0x1057, 1985}, {0x1100, 1985}, {0x4000, 0}, {0x5000, 3607}},
       {{0x1052, 261}, {0x1100, 261}, {0x1054, 256}, {0x1100, 256}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZEL::perilux_ctrl adapter;
    Sim::Sim_Zelcam_Camera camera(c.product, 1, 5);
    bus.plug(camera);
    ASSERT_EQ(adapter.EnumV2(), 1u);
    EXPECT_EQ(adapter.camera_name(0), c.name);
    ASSERT_NE(adapter.Open(0), nullptr);
    int width = 0, height = 0;
    EXPECT_EQ(adapter.get_Resolution(0, &width, &height), 0);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(adapter.put_AutoExpoEnable(0), 0);  // the exposure stays as set

    camera.frame_bytes = static_cast<uint32_t>(c.width * c.height) + c.tail;
    camera.streaming = true;
    Events events;
    events.adapter = &adapter;
    events.frame.assign(static_cast<size_t>(c.width) * c.height * 3, 0);
    ASSERT_EQ(adapter.StartPullModeWithCallback(&on_event, &events), 0);
    ASSERT_TRUE(events.wait_for_pulls(1));

    camera.clear_requests();
    EXPECT_EQ(adapter.put_ExpoTime(c.exposure), 0);
    EXPECT_EQ(adapter.put_ExpoAGain(c.gain), 0);
    const auto writes = camera.register_writes();  // the sensor's, in order
    auto contains_in_order = [&](const std::vector<std::pair<uint16_t, uint16_t>>& wanted) {
      return std::search(writes.begin(), writes.end(), wanted.begin(), wanted.end()) !=
             writes.end();
    };
    EXPECT_TRUE(contains_in_order(c.exposure_writes));
    EXPECT_TRUE(contains_in_order(c.gain_writes));
    // Frames go on after the changes.
    size_t pulled = 0;
    {
      std::lock_guard l(events.lock);
      pulled = events.pulls.size();
    }
    ASSERT_TRUE(events.wait_for_pulls(pulled + 1));
    {
      std::lock_guard l(events.lock);
      EXPECT_EQ(events.pulls.back(), 0);
    }
    adapter.Close();
    camera.streaming = false;
    bus.unplug(camera);
    bus.remove(camera);
  }
}

}  // namespace
