// One-shot exposure, gain and white balance, the auto-focus run with scripted steps and the
// lens calibration with a scripted lens, clock and pause.

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Brevant_Rig.h"

namespace {

using namespace std::chrono_literals;

// A Bayer frame (red first) of 16-bit samples least significant byte first.
void bayer_fill(uint8_t* frame, size_t bytes, uint16_t red, uint16_t green, uint16_t blue) {
  const size_t width = 64;
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    const size_t pixel = i / 2, x = pixel % width, y = pixel / width;
    const uint16_t v = (y % 2 == 0) ? (x % 2 == 0 ? red : green) : (x % 2 == 0 ? green : blue);
    frame[i] = uint8_t(v);
    frame[i + 1] = uint8_t(v >> 8);
  }
}

class Auto_Test : public Brevant_Rig {
 protected:
  void SetUp() override {
    Brevant_Rig::SetUp();
    node = &camera(0);
    node->fill = [](uint8_t* frame, size_t bytes) { bayer_fill(frame, bytes, 2048, 1024, 512); };
    device = open();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
  }
  int32_t property(uint8_t number) {
    int32_t value = 0;
    driver.with_node(0, [&](auto& n) { value = n.properties[number].value; });
    return value;
  }
  Sim::Sim_Brevant_Node* node = nullptr;
  BrcamDevice* device = nullptr;
};

TEST_F(Auto_Test, OneShotExposureAndGainScaleTowardsTheTarget) {
  // Rows 2 on carry no stamp; the level is the mean of the samples' high bytes (8, 4, 4 and
  // 2 per cell: 4.5).
  ASSERT_EQ(BrcamAutoExposureOnce(device, 144, 0, 2, 64, 46), 1);
  EXPECT_EQ(property(0x98), 320000);
  ASSERT_EQ(BrcamAutoGainOnce(device, 36, 0, 2, 64, 46), 1);
  EXPECT_EQ(property(0x9E), 32768);
  // Limited by property 107 and by the range of the gain.
  driver.with_node(0, [](auto& n) { n.properties[0xEF].value = 30000; });
  ASSERT_EQ(BrcamAutoExposureOnce(device, 255, 0, 2, 64, 46), 1);
  EXPECT_EQ(property(0x98), 30000);
  ASSERT_EQ(BrcamAutoGainOnce(device, 255, 0, 2, 64, 46), 1);
  EXPECT_EQ(property(0x9E), 65535);
}

TEST_F(Auto_Test, OneShotFailuresLeaveTheirCode) {
  driver.with_node(0, [](auto& n) {
    n.frame_interval = 60s;
    n.next_frame = std::chrono::steady_clock::now() + 60s;
  });
  ASSERT_EQ(BrcamSetGrabTimeout(device, 0, 20), 1);
  EXPECT_EQ(BrcamAutoExposureOnce(device, 255, 0, 0, 64, 48), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamTimeout);
  driver.with_node(0, [](auto& n) {
    n.frame_interval = 3ms;
    n.next_frame = std::chrono::steady_clock::now();
    n.properties.erase(0x98);
  });
  ASSERT_EQ(BrcamSetGrabTimeout(device, 0, 5000), 1);
  EXPECT_EQ(BrcamAutoExposureOnce(device, 255, 0, 0, 64, 48), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
  EXPECT_EQ(BrcamAutoGainOnce(device, 255, 100, 100, 10, 10), 0);  // outside the frame
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamRegionOutsideFrame);
}

TEST_F(Auto_Test, WhiteBalanceTowardsNeutral) {
  // Means 8, 4, 4 and 2 (average 4.5); the greens count as (4 + 4 + 1) / 2.
  ASSERT_EQ(BrcamAutoWhiteBalanceOnce(device, 0, 2, 64, 46), 1);
  EXPECT_EQ(property(0x9F), 2304);  // red: 4096 x 4.5 / 8
  EXPECT_EQ(property(0xA0), 4096);
  EXPECT_EQ(property(0xA1), 4096);
  EXPECT_EQ(property(0xA2), 9216);  // blue: 4096 x 4.5 / 2
  ASSERT_EQ(BrcamDigitalWhiteBalanceOnce(device, 0, 2, 64, 46), 1);
  // The pipeline's white balance lowers red and raises blue against green.
  float red = 0, green = 0, blue = 0;
  int flags = 0;
  ASSERT_EQ(BrcamReadProperty(device, 72, &red, &flags), 1);
  ASSERT_EQ(BrcamReadProperty(device, 73, &green, &flags), 1);
  ASSERT_EQ(BrcamReadProperty(device, 74, &blue, &flags), 1);
  EXPECT_LT(red, green);
  EXPECT_GT(blue, green);
  EXPECT_EQ(BrcamDigitalWhiteBalanceOnce(device, 1, 2, 64, 46), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamRegionOutsideFrame);

  // From a caller's frame and gains: means 3, 7, 7 and 15 (average 8).
  std::vector<uint8_t> frame(64 * 48 * 2);
  bayer_fill(frame.data(), frame.size(), 1000, 2000, 4000);
  BrcamSnapshotSettings settings;
  settings.gain = 1;
  settings.colour_gain_1 = settings.colour_gain_2 = settings.colour_gain_3 = 1;
  settings.colour_gain_4 = 1;
  ASSERT_EQ(BrcamWhiteBalanceFromImage(device, &settings, frame.data(), 0, 0, 64, 48, 1, 1), 1);
  EXPECT_NEAR(settings.colour_gain_1, 8.0f / 3, 1e-4);
  EXPECT_NEAR(settings.colour_gain_2, 8.0f / 15, 1e-4);
  EXPECT_NEAR(settings.colour_gain_3, 8.0f / 7.5f, 1e-4);
  EXPECT_NEAR(settings.colour_gain_4, 8.0f / 7.5f, 1e-4);
  EXPECT_EQ(settings.gain, 1.0f);
  EXPECT_EQ(property(0x9F), BrcamPropertyValueToRaw(41, settings.colour_gain_1));
  EXPECT_EQ(property(0xA2), BrcamPropertyValueToRaw(42, settings.colour_gain_2));
}

struct Progress_Log {
  std::mutex mutex;
  std::vector<float> values;
  void add(float v) {
    std::scoped_lock lock(mutex);
    values.push_back(v);
  }
  std::vector<float> copy() {
    std::scoped_lock lock(mutex);
    return values;
  }
};

void on_progress(void* context, float percent) { static_cast<Progress_Log*>(context)->add(percent); }

class Focus_Test : public Auto_Test {
 protected:
  void SetUp() override {
    Auto_Test::SetUp();
    node->set_property(0xC9, 500, 0, 1000);
    session = BrcamSessionForDevice(device);
  }
  void script(std::function<int(int call, float* progress)> step) {
    session->focus.step = [this, step](BrcamDevice*, const void*, float* progress) {
      return step(++calls, progress);
    };
  }
  bool start() {
    return BrcamFocusRunStart(device, 0, 0, 64, 48, on_progress, 0, 0, 0, &progress) == 1;
  }
  BrcamSession* session = nullptr;
  std::atomic<int> calls{0};
  Progress_Log progress;
};

TEST_F(Focus_Test, FoundAfterSomeSteps) {
  script([](int call, float* p) {
    *p = float(call * 10);
    return call == 3 ? 1 : 0;
  });
  ASSERT_TRUE(start());
  ASSERT_EQ(BrcamFocusRunWait(device, 10000), 1);
  EXPECT_EQ(progress.copy(), (std::vector<float>{10, 20, 100}));
  float percent = 0;
  EXPECT_EQ(BrcamFocusRunProgress(device, &percent), 1);
  EXPECT_EQ(percent, 100);
  EXPECT_EQ(BrcamFocusRunWait(device, 10), 1);  // joined already
}

TEST_F(Focus_Test, StoppedByTheCaller) {
  script([](int, float* p) {
    *p = 5;
    std::this_thread::sleep_for(1ms);
    return 0;
  });
  ASSERT_TRUE(start());
  EXPECT_FALSE(start());  // one run at a time
  ASSERT_TRUE(eventually([&] { return calls >= 2; }));
  EXPECT_EQ(BrcamFocusRunStop(device), 1);
  EXPECT_EQ(BrcamFocusRunStop(device), 0);
  float percent = 0;
  EXPECT_EQ(BrcamFocusRunProgress(device, &percent), 0);
  EXPECT_EQ(percent, 100);
  ASSERT_EQ(BrcamFocusRunWait(device, 10000), 1);
  // A new run can start after the first has ended.
  script([](int, float*) { return 1; });
  ASSERT_TRUE(start());
  ASSERT_EQ(BrcamFocusRunWait(device, 10000), 1);
}

TEST_F(Focus_Test, GivesUpAfter200FramesAndWaitsCanTimeOut) {
  driver.with_node(0, [](auto& n) { n.frame_interval = 1ms; });
  script([](int, float* p) {
    *p = 1;
    return 0;
  });
  ASSERT_TRUE(start());
  EXPECT_EQ(BrcamFocusRunWait(device, 1), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamTimeout);
  ASSERT_EQ(BrcamFocusRunWait(device, 30000), 1);
  EXPECT_EQ(calls, 199);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamTimeout);
  EXPECT_EQ(progress.copy().back(), 100);
}

TEST_F(Focus_Test, FailedStepsAndRefusedStarts) {
  EXPECT_EQ(BrcamFocusRunWait(device, 10), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNoFocusThread);
  float percent = 7;
  EXPECT_EQ(BrcamFocusRunProgress(device, &percent), 1);
  EXPECT_EQ(percent, 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNoColourMatrixOrRun);
  EXPECT_EQ(BrcamFocusRunStop(device), 0);

  script([this](int, float*) {
    BrcamSetError(device, BrcamNoFocusThread);
    return -1;
  });
  ASSERT_TRUE(start());
  ASSERT_EQ(BrcamFocusRunWait(device, 10000), 1);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNoFocusThread);
  EXPECT_EQ(progress.copy().back(), 100);

  // An empty focus range.
  driver.with_node(0, [](auto& n) { n.set_property(0xC9, 5, 5, 5); });
  script([](int, float*) { return 1; });
  ASSERT_TRUE(start());
  ASSERT_EQ(BrcamFocusRunWait(device, 10000), 1);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);

  // Without focus, or without a stream, no run starts.
  ASSERT_EQ(BrcamControlVideoStream(device, 0), 1);
  EXPECT_FALSE(start());
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNotStreaming);
}

// A motorised lens: it moves towards the written target at a fixed speed per query, stops at
// its end stops and then reports them known.
struct Lens {
  int32_t position = 1000, target = 1000;
  int32_t low_stop = 100, high_stop = 2500;
  int32_t speed = 400;
  bool known_low = false, known_high = false;
  bool always_busy = false;
  void set(int32_t value) { target = value; }
  void query(Sim::Brevant_Property& p) {
    if (position < target) position = std::min({position + speed, target, high_stop});
    else if (position > target) position = std::max({position - speed, target, low_stop});
    if (position == high_stop) known_high = true;
    if (position == low_stop) known_low = true;
    p.value = position;
    p.flags = 0x80000000u | (known_low ? 0 : 1u) | (known_high ? 0 : 2u) |
              (always_busy ? 0x100000u : 0u);
  }
};

class Lens_Test : public Brevant_Rig {
 protected:
  void SetUp() override {
    Brevant_Rig::SetUp();
    node = &camera(0);
    node->set_property(0xC7, 900, 10, 800);  // iris outside its range
    node->set_property(0xC9, 1000, 0, 0x7FFF);
    node->on_property_query = [this](uint8_t number, Sim::Brevant_Property& p) {
      if (number == 0xC9) lens.query(p);
    };
    node->on_property_set = [this](uint8_t number, Sim::Brevant_Property& p, int32_t value) {
      if (number == 0xC9) lens.set(value);
      else p.value = value;
    };
    device = open();
    ASSERT_NE(device, nullptr);
    BrcamSession* session = BrcamSessionForDevice(device);
    session->clock = [this] { return now.load(); };
    session->sleep = [this](uint32_t ms) { now += ms; };
  }
  Sim::Sim_Brevant_Node* node = nullptr;
  BrcamDevice* device = nullptr;
  Lens lens;
  std::atomic<uint32_t> now{0};
};

TEST_F(Lens_Test, FindsBothEndStopsAndReturnsToTheStart) {
  ASSERT_EQ(BrcamCalibrateLens(device, 0), 1);
  EXPECT_TRUE(lens.known_high);
  EXPECT_TRUE(lens.known_low);
  EXPECT_EQ(lens.position, 1000);
  EXPECT_EQ(node->properties[0xC7].value, 10);  // iris moved into its range
  EXPECT_GT(now.load(), 0u);
}

TEST_F(Lens_Test, AnEndStopOutOfReachFails) {
  lens.high_stop = 0x7FFF0;  // never reached within the move budget
  lens.speed = 100000;
  ASSERT_EQ(BrcamCalibrateLens(device, 0), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamLensCalibrationFailed);
}

TEST_F(Lens_Test, ALensThatStaysBusyFails) {
  lens.always_busy = true;
  ASSERT_EQ(BrcamCalibrateLens(device, 0), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamLensCalibrationFailed);
  EXPECT_GE(now.load(), 3000u);
}

TEST_F(Lens_Test, ACameraWithoutFocusOnlyHandlesTheIris) {
  node->properties.erase(0xC9);
  ASSERT_EQ(BrcamCalibrateLens(device, 1), 1);
  EXPECT_EQ(node->properties[0xC7].value, 10);
  bool flagged = false;
  for (const auto& r : node->log)
    if (r.request == brcam_request::property_set(0xC8)) {
      uint32_t flags;
      std::memcpy(&flags, r.sent.data(), 4);
      flagged = flags & 0x800000;
    }
  EXPECT_TRUE(flagged);
}

}  // namespace
