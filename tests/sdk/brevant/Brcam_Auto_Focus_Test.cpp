// The auto-focus search over the simulated camera: a motorised focus scripted with the
// property hooks that reaches each commanded position some frames late, and frames whose
// sharpness peaks at a chosen focus position.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "Brevant_Rig.h"

namespace {

constexpr uint8_t focus_number = 0xC9;  // property 22, set as 0xCA
constexpr uint32_t frame_width = 64, frame_height = 48;

// Closed ends stop the lens; a commanded position is reached `lag` queries later, half the
// way at each query before.
struct Focus_Lens {
  int32_t position = 0, target = 0;
  int32_t minimum = 0, maximum = 0;
  uint32_t open = 0;  // bit 0 no lower end, bit 1 no upper end
  int lag = 2;
  int pending = 0;
  int writes = 0;
  void set(int32_t value) {
    if (!(open & 1)) value = std::max(value, minimum);
    if (!(open & 2)) value = std::min(value, maximum);
    target = value;
    pending = lag;
    ++writes;
  }
  void query(Sim::Brevant_Property& p) {
    if (position != target) {
      if (pending-- <= 0) position = target;
      else position += (target - position) / 2;
    }
    p.value = position;
    p.minimum = minimum;
    p.maximum = maximum;
    p.flags = 0x80000000u | open;
  }
};

// A 16-bit frame (least significant byte first) of a pattern two samples across, so that
// every sample differs from its same-colour neighbours; its contrast falls off with the
// distance of the focus from `peak`. Only the high bytes count for the measure.
void paint(uint8_t* frame, int32_t focus, int32_t peak, double width) {
  const double distance = double(focus - peak) / width;
  const int amplitude = int(10 + 90 * std::exp(-distance * distance));
  for (uint32_t y = 0; y < frame_height; ++y)
    for (uint32_t x = 0; x < frame_width; ++x) {
      const bool high = ((x / 2 + y / 2) & 1) == 0;
      uint8_t* at = frame + (size_t(y) * frame_width + x) * 2;
      at[0] = 0;
      at[1] = uint8_t(128 + (high ? amplitude : -amplitude));
    }
}

class Auto_Focus_Test : public Brevant_Rig {
 protected:
  void SetUp() override {
    Brevant_Rig::SetUp();
    node = &camera(0);
    node->set_property(focus_number, 0, 0, 0);
    node->on_property_query = [this](uint8_t number, Sim::Brevant_Property& p) {
      if (number == focus_number) lens.query(p);
    };
    node->on_property_set = [this](uint8_t number, Sim::Brevant_Property& p, int32_t value) {
      if (number == focus_number) lens.set(value);
      else p.value = value;
    };
    device = open();
    ASSERT_NE(device, nullptr);
  }
  void place(int32_t minimum, int32_t maximum, int32_t start, uint32_t open = 0) {
    lens.minimum = minimum;
    lens.maximum = maximum;
    lens.position = lens.target = start;
    lens.open = open;
  }

  struct Outcome {
    int result = 0;          // the first result other than 0
    int steps = 0;           // calls up to it
    std::vector<float> progress;  // figures the calls reported
    int32_t last_write = 0;  // the lens's target when the search ended
  };
  // Runs the search to its end, each call handed a frame taken at the lens's position.
  Outcome search(int32_t peak, double width, bool flat = false) {
    Outcome outcome;
    std::vector<uint8_t> frame(frame_width * frame_height * 2);
    EXPECT_EQ(BrcamAutoFocusBegin(device, 0, 4, 64, 40), 0);
    for (outcome.steps = 1; outcome.steps <= 400; ++outcome.steps) {
      paint(frame.data(), flat ? peak : lens.position, peak, width);
      float figure = -1;
      outcome.result = BrcamAutoFocusStep(device, frame.data(), &figure);
      if (figure != -1) outcome.progress.push_back(figure);
      if (outcome.result != 0) break;
    }
    outcome.last_write = lens.target;
    return outcome;
  }

  // An ended search moves the lens no more and reports no progress; its steps answer 1 on
  // every frame the settle check lets through.
  void expect_ended() {
    const int writes = lens.writes;
    std::vector<uint8_t> frame(frame_width * frame_height * 2);
    int ends = 0;
    for (int i = 0; i < 6; ++i) {
      float figure = -1;
      const int result = BrcamAutoFocusStep(device, frame.data(), &figure);
      ASSERT_TRUE(result == 0 || result == 1) << result;
      ends += result;
      EXPECT_EQ(figure, -1);
    }
    EXPECT_GE(ends, 2);
    EXPECT_EQ(lens.writes, writes);
  }

  Sim::Sim_Brevant_Node* node = nullptr;
  BrcamDevice* device = nullptr;
  Focus_Lens lens;
};

TEST_F(Auto_Focus_Test, EndsNearThePeakFromEveryStart) {
  struct Case {
    const char* name;
    int32_t minimum, maximum, start, peak;
    uint32_t open;
    double width;
  };
  // Closed ranges step by a 32nd of the range (100 here), open ones by a 64th of the start
  // position (50 here).
  const Case cases[] = {
      {"closed, at the peak", 0, 3200, 1600, 1600, 0, 600},
      {"closed, between", 0, 3200, 700, 1900, 0, 600},
      {"closed, at the minimum", 0, 3200, 0, 1200, 0, 600},
      {"closed, at the maximum", 0, 3200, 3200, 2000, 0, 600},
      {"closed, peak at the far end", 0, 3200, 2400, 200, 0, 600},
      {"closed, peak at an end", 0, 3200, 900, 3200, 0, 600},
      {"open, at the peak", 0, 0, 3200, 3200, 3, 300},
      {"open, above the peak", 0, 0, 3200, 2700, 3, 300},
      {"open, below the peak", 0, 0, 3200, 3700, 3, 300},
      {"open above only", 0, 0, 3200, 3600, 2, 300},
      {"open below only", 0, 6400, 3200, 2800, 1, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    place(c.minimum, c.maximum, c.start, c.open);
    const Outcome outcome = search(c.peak, c.width);
    ASSERT_EQ(outcome.result, 1);
    const int32_t step = device->focus.af_step;
    EXPECT_EQ(step, c.open ? 50 : 100);
    EXPECT_LE(std::abs(lens.position - c.peak), 2 * step) << lens.position;
    // The lens rests on the last position commanded, or at a closed end when the command
    // went one step past it (a lens that reached its target may stop beyond its bounds).
    const int32_t target = device->focus.af_target;
    if (target > c.maximum && !(c.open & 2))
      EXPECT_EQ(target, c.maximum + step);
    else if (target < c.minimum && !(c.open & 1))
      EXPECT_EQ(target, c.minimum - step);
    else
      EXPECT_EQ(lens.position, target);
    // Progress rises with the measurements and stays below 100.
    ASSERT_FALSE(outcome.progress.empty());
    EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
    EXPECT_LE(outcome.progress.back(), 99);
    EXPECT_NO_FATAL_FAILURE(expect_ended());
  }
}

TEST_F(Auto_Focus_Test, AMovingLensIsNotMeasured) {
  place(0, 3200, 1600);
  lens.lag = 4;
  std::vector<uint8_t> frame(frame_width * frame_height * 2);
  paint(frame.data(), 0, 0, 600);
  ASSERT_EQ(BrcamAutoFocusBegin(device, 0, 4, 64, 40), 0);
  EXPECT_EQ(device->focus.af_expected_steps, 5u + 16u);
  float figure = -1;
  ASSERT_EQ(BrcamAutoFocusStep(device, frame.data(), &figure), 0);
  EXPECT_FLOAT_EQ(figure, 100.0f / 21);
  ASSERT_EQ(lens.writes, 1);
  const int32_t target = lens.target;
  EXPECT_EQ(target, 1800);  // two steps towards the farther end (up on a tie)
  // While the lens travels, and for the frames it takes to settle, nothing is measured or
  // moved and no progress is reported.
  int waited = 0;
  for (; waited < 20; ++waited) {
    figure = -1;
    ASSERT_EQ(BrcamAutoFocusStep(device, frame.data(), &figure), 0);
    if (figure != -1) break;
    EXPECT_EQ(lens.writes, 1);
  }
  EXPECT_EQ(lens.position, target);
  // The lens arrives at the fifth query; the third frame at rest is the one measured.
  EXPECT_EQ(waited, 6);
  EXPECT_EQ(device->focus.af_steps, 2u);
}

TEST_F(Auto_Focus_Test, ASearchThatFindsNoSharperSideGivesUp) {
  // Frames that never change: the probe keeps going back and forth until the 37th
  // measurement, which ends the search with 82; the progress holds at 99 once the expected
  // count (21) has been reached.
  place(0, 3200, 1600);
  const Outcome outcome = search(1600, 600, true);
  ASSERT_EQ(outcome.result, 82);
  EXPECT_EQ(device->focus.af_steps, 37u);
  ASSERT_EQ(outcome.progress.size(), 36u);
  EXPECT_LT(outcome.progress[19], 99);
  for (size_t i = 20; i < outcome.progress.size(); ++i) EXPECT_EQ(outcome.progress[i], 99) << i;
  EXPECT_NO_FATAL_FAILURE(expect_ended());
}

TEST_F(Auto_Focus_Test, RefusedRangesAndFailedAccess) {
  // A closed range without room.
  place(500, 500, 500);
  EXPECT_EQ(BrcamAutoFocusBegin(device, 0, 4, 64, 40), -1);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  // A region outside the frame.
  place(0, 3200, 1600);
  EXPECT_EQ(BrcamAutoFocusBegin(device, 0, 4, 64, 60), -22);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamRegionOutsideFrame);
  // The range closing during the search, and the focus failing to answer or to move.
  std::vector<uint8_t> frame(frame_width * frame_height * 2);
  ASSERT_EQ(BrcamAutoFocusBegin(device, 0, 4, 64, 40), 0);
  lens.maximum = 0;
  EXPECT_EQ(BrcamAutoFocusStep(device, frame.data(), nullptr), -1);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNoFocusThread);
  lens.maximum = 3200;
  node->errors[brcam_request::property_set(0xCA)] = EIO;
  EXPECT_EQ(BrcamAutoFocusStep(device, frame.data(), nullptr), -1);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
  node->errors[brcam_request::property_query(focus_number)] = EIO;
  EXPECT_EQ(BrcamAutoFocusStep(device, frame.data(), nullptr), -5);
  EXPECT_EQ(BrcamAutoFocusBegin(device, 0, 4, 64, 40), -5);
}

TEST(Brcam_Focus_Measure, SquaresEachSampleAgainstItsSameColourNeighbours) {
  // 8-bit samples: an all-255 region measures 16 per sample squared (4 x 259 - 4 x 255), a
  // flat one 0, and one raised sample counts 4 times its step squared for itself and its own
  // step squared for each of the four neighbours that see it.
  std::vector<uint8_t> frame(16 * 12, 255);
  BrcamRegion region{16, 12, 0, 0, 2, 2, 12, 8};
  EXPECT_DOUBLE_EQ(BrcamRegionFocusMeasure(region, frame.data()), 256);
  std::fill(frame.begin(), frame.end(), 40);
  EXPECT_DOUBLE_EQ(BrcamRegionFocusMeasure(region, frame.data()), 0);
  frame[6 * 16 + 7] = 50;
  EXPECT_DOUBLE_EQ(BrcamRegionFocusMeasure(region, frame.data()), (1600.0 + 4 * 100) / 96);
  // 16-bit samples are measured on their high byte, wherever it is stored.
  std::vector<uint8_t> wide(16 * 12 * 2, 0);
  for (size_t i = 0; i < 16 * 12; ++i) wide[2 * i + 1] = frame[i];
  region.wide_samples = 1;
  region.msb_second = 1;
  EXPECT_DOUBLE_EQ(BrcamRegionFocusMeasure(region, wide.data()), (1600.0 + 4 * 100) / 96);
  region.msb_second = 0;
  EXPECT_DOUBLE_EQ(BrcamRegionFocusMeasure(region, wide.data()), 0);
}

// Runs through the API's auto-focus thread over streamed frames painted at the lens's
// position.
class Auto_Focus_Run_Test : public Auto_Focus_Test {
 protected:
  void SetUp() override {
    Auto_Focus_Test::SetUp();
    ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
  }
  void stream(int32_t peak, bool flat) {
    driver.with_node(0, [&](auto& n) {
      n.frame_interval = std::chrono::milliseconds(1);
      // Run under the driver's lock, as the lens hooks are.
      n.fill = [this, peak, flat](uint8_t* frame, size_t) {
        paint(frame, flat ? peak : lens.position, peak, 600);
      };
    });
  }
  static void record(void* context, float percent) {
    auto* self = static_cast<Auto_Focus_Run_Test*>(context);
    std::scoped_lock lock(self->mutex);
    self->reported.push_back(percent);
  }
  bool run() {
    if (BrcamFocusRunStart(device, 0, 4, 64, 40, record, 0, 0, 0, this) != 1) return false;
    return BrcamFocusRunWait(device, 60000) == 1;
  }
  int32_t lens_position() {
    int32_t position = 0;
    driver.with_node(0, [&](auto&) { position = lens.position; });
    return position;
  }
  std::mutex mutex;
  std::vector<float> reported;
};

TEST_F(Auto_Focus_Run_Test, AWholeRunFocusesTheLens) {
  driver.with_node(0, [&](auto&) { place(0, 3200, 400); });
  stream(2000, false);
  BrcamSetError(device, 0);
  ASSERT_TRUE(run());
  EXPECT_EQ(BrcamDeviceLastError(device), 0u);
  EXPECT_LE(std::abs(lens_position() - 2000), 200);
  std::scoped_lock lock(mutex);
  ASSERT_GT(reported.size(), 2u);
  EXPECT_LT(reported[reported.size() - 2], 100);
  EXPECT_EQ(reported.back(), 100);
}

TEST_F(Auto_Focus_Run_Test, ASearchGivingUpEndsTheRunAsAFailure) {
  driver.with_node(0, [&](auto&) { place(0, 3200, 1600); });
  stream(1600, true);
  BrcamSetError(device, 0);
  ASSERT_TRUE(run());
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamTimeout);
  EXPECT_EQ(device->focus.af_steps, 37u);  // ended by the search, not by the frame count
  std::scoped_lock lock(mutex);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), 100);
}

}  // namespace
