// The frame passes of the control layer on small frames worked out by hand: the order of the
// video pass's steps shown by what each leaves for the next (and by the stage log), the bands
// of the colour steps, the one-shot rectangles, the histogram requests, the still pass at the
// still's own size, and the pass of frames that arrive as RGB, up to a camera of a luma/chroma
// format streaming through the handle.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "Zelcam_Stage_Log.h"
#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Frame_Helpers.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/PLHlperBase.h"

namespace {

using Stage = zel::Pipeline_Stage;

constexpr uint16_t kColour12 = 0x117A;  // ZelModel19: colour, RGGB, formats 0 and 2
constexpr uint16_t kMono12 = 0x1160;    // ZelModel17: monochrome
constexpr uint64_t kLevelRange = 0x20000000000;
constexpr uint64_t kYuv422 = 0x400000000;  // pixel format 11
constexpr uint32_t kTrailer = 4096;

template <typename Pipeline>
bool logged(const Pipeline& p, Stage s, int band = -1) {
  return find_stage(p, s, band) != nullptr;
}

// A raw frame (with room for a trailer) whose sample at (x, y) is value(x, y).
template <typename Sample>
std::vector<Sample> frame_of(uint32_t w, uint32_t h, const std::function<int(uint32_t, uint32_t)>& value) {
  std::vector<Sample> raw(size_t{w} * h + kTrailer, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) raw[y * w + x] = static_cast<Sample>(value(x, y));
  return raw;
}

// Pattern 1 (R G / G B): the colour of (x, y), red 0, green 1, blue 2.
int rggb(uint32_t x, uint32_t y) { return (x & 1) + (y & 1); }

size_t image_bytes(uint32_t w, uint32_t h, unsigned spp = 3) {
  return ((size_t{w} * spp + 3) & ~size_t{3}) * h;
}

// What the demosaic hook was handed.
struct Hook_Seen {
  int calls = 0;
  uint32_t fourcc = 0;
  std::vector<int> raw;
};
Hook_Seen* hook_seen = nullptr;
template <typename Sample>
void seen_mosaic(unsigned fourcc, int w, int h, const void* raw, void*, unsigned char, void*) {
  ++hook_seen->calls;
  hook_seen->fourcc = fourcc;
  const auto* s = static_cast<const Sample*>(raw);
  hook_seen->raw.assign(s, s + static_cast<size_t>(w) * h);
}

int histograms_seen = 0;
void seen_histogram(const float*, const float*, const float*, const float*, void*) {
  ++histograms_seen;
}

int awb_answers = 0;
void seen_temp_tint(int, int, void*) { ++awb_answers; }

// Runs run(pipeline, sample tag) on the 8-bit twin of a camera, then on the 16-bit twin of
// another one from make().
template <typename Make, typename Run>
void in_both_twins(Make&& make, Run&& run) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "16-bit" : "8-bit");
    auto camera = make();
    if (wide) {
      camera->SwitchPipeline(2, false, true);
      run(*camera, *camera->pipe16, static_cast<uint16_t*>(nullptr));
    } else {
      run(*camera, *camera->pipe8, static_cast<uint8_t*>(nullptr));
    }
  }
}

class Zelcam_Passes : public Zelcam_Camera_Test {
 protected:
  std::unique_ptr<zel::Camera_Object<zel::CZelModel19>> colour(uint32_t w, uint32_t h,
                                                                       bool temp_tint = true,
                                                                       uint64_t extra = 0) {
    model_ = model_with(kColour12, extra);
    auto camera = make_camera_of<zel::CZelModel19>(&model_, kColour12, temp_tint, false);
    camera->InitPipeLineStep1(0, w, h);
    return camera;
  }
  std::unique_ptr<zel::Camera_Object<zel::CZelModel17>> mono(uint32_t w, uint32_t h,
                                                                     uint64_t extra = 0) {
    model_ = model_with(kMono12, extra);
    auto camera = make_camera_of<zel::CZelModel17>(&model_, kMono12);
    camera->InitPipeLineStep1(0, w, h);
    return camera;
  }
  ModelInfo model_{};
};

}  // namespace

TEST(Zelcam_Frame_Kernels, black_levels_on_the_mosaic_by_pattern) {
  // Levels (10, 20, 30) on pattern 1: red 5 to 0, green 25 to 5, blue 31 to 1.
  const uint16_t levels[3] = {10, 20, 30};
  std::vector<uint8_t> cell = {5, 25, 25, 31};  // R G / G B
  zel::SubtractBlackRaw8(1, levels, 2, 2, cell.data());
  EXPECT_EQ(cell, (std::vector<uint8_t>{0, 5, 5, 1}));
  std::vector<uint16_t> wide = {5, 25, 25, 31};
  zel::SubtractBlackRaw16(1, levels, 2, 2, wide.data());
  EXPECT_EQ(wide, (std::vector<uint16_t>{0, 5, 5, 1}));
  // The sites of each pattern, the codes read column by column: levels red 1, green 2, blue 3
  // on a frame of 100s (rows of 2: row 0, then row 1).
  const uint16_t small[3] = {1, 2, 3};
  const std::vector<uint8_t> expected[4] = {{98, 99, 97, 98},   // GBRG: G R / B G
                                            {99, 98, 98, 97},   // RGGB: R G / G B
                                            {97, 98, 98, 99},   // BGGR: B G / G R
                                            {98, 97, 99, 98}};  // GRBG: G B / R G
  for (unsigned p = 0; p < 4; ++p) {
    std::vector<uint8_t> f(4, 100);
    zel::SubtractBlackRaw8(p, small, 2, 2, f.data());
    EXPECT_EQ(f, expected[p]) << p;
  }
  // The 8-bit form takes each level's low byte, the 16-bit one the whole level.
  const uint16_t deep[3] = {0x106, 0x106, 0x106};
  std::vector<uint8_t> narrow(4, 100);
  zel::SubtractBlackRaw8(1, deep, 2, 2, narrow.data());
  EXPECT_EQ(narrow, std::vector<uint8_t>(4, 94));
  std::vector<uint16_t> deep_frame(4, 300);
  zel::SubtractBlackRaw16(1, deep, 2, 2, deep_frame.data());
  EXPECT_EQ(deep_frame, std::vector<uint16_t>(4, 38));
}

TEST_F(Zelcam_Passes, the_colour_pass_order_shown_by_its_effects) {
  // Black levels, then the white-balance measurement on the black-corrected mosaic, then the
  // tables of the balance just measured, then the user's linear table: the demosaic hook
  // sees the mosaic after all of them. The same in both twins.
  in_both_twins([&] { return colour(12, 8, false); }, [&](zel::PLHlperBase& c, auto& p, auto* tag) {
    using Sample = std::remove_pointer_t<decltype(tag)>;
    const int scale = sizeof(Sample) == 2 ? 16 : 1;  // 12-bit samples in the wide twin
    const int values[3] = {100 * scale, 80 * scale, 60 * scale};
    auto raw = frame_of<Sample>(12, 8, [&](uint32_t x, uint32_t y) { return values[rggb(x, y)]; });
    const std::vector<Sample> original(raw.begin(), raw.begin() + 96);
    p.settings.blackLevel[0] = static_cast<int16_t>(10 * scale);
    p.settings.blackLevel[1] = static_cast<int16_t>(20 * scale);
    p.settings.blackLevel[2] = static_cast<int16_t>(30 * scale);
    std::vector<Sample> linear(zel::kSampleValues<Sample>);
    for (size_t v = 0; v < linear.size(); ++v) linear[v] = static_cast<Sample>(v / 2);
    p.userTable = linear.data();
    p.settings.processFlags |= zel::kProcessLinear;
    p.awbRect = zel::Pixel_Rect{0, 0, 12, 8};
    p.awbRequest = true;
    Hook_Seen seen;
    hook_seen = &seen;
    p.demosaicCallback = &seen_mosaic<Sample>;
    std::vector<uint8_t> out(image_bytes(12, 8) * 2);
    if constexpr (sizeof(Sample) == 1)
      c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
    else
      c.ProcessFrame16(raw.data(), out.data(), nullptr, nullptr, 1, false);
    // The measurement saw the black-corrected mosaic: 90, 60 and 30.
    EXPECT_DOUBLE_EQ(p.lastWbSums[0], 24.0 * 90 * scale);
    EXPECT_DOUBLE_EQ(p.lastWbSums[1], 48.0 * 60 * scale);
    EXPECT_DOUBLE_EQ(p.lastWbSums[2], 24.0 * 30 * scale);
    // The hook: the tables of that balance, then the linear table, on every sample.
    const auto tables = p.tables();
    ASSERT_TRUE(tables.wb && tables.wb->wbTablesOn);
    const int corrected[3] = {90 * scale, 60 * scale, 30 * scale};
    ASSERT_EQ(seen.calls, 1);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 12; ++x) {
        const int k = rggb(x, y);
        ASSERT_EQ(seen.raw[y * 12 + x], tables.wb->wbTable[k][corrected[k]] / 2) << x << ", " << y;
      }
    EXPECT_EQ(seen.fourcc, zel::MakeFourCC('R', 'G', 'G', 'B'));
    EXPECT_NE(std::vector<Sample>(raw.begin(), raw.begin() + 96), original);
    std::vector<Stage> order = {Stage::BlackOffset, Stage::WhiteBalanceOnce, Stage::RawWbGain,
                                Stage::UserLut,     Stage::Demosaic,         Stage::ColorStage,
                                Stage::Usm,         Stage::TransformOutput};
    if (sizeof(Sample) == 2) order.insert(order.end() - 1, Stage::Narrow);
    EXPECT_EQ(calling_stages(p), order);
    p.demosaicCallback = nullptr;
    p.userTable = nullptr;
  });
}

TEST_F(Zelcam_Passes, the_monochrome_pass_order_shown_by_its_effects) {
  // The black balance of the frame's rectangle, its level subtracted, the linear table, then
  // the hook with "YYYY"; both twins.
  in_both_twins([&] { return mono(10, 6); }, [&](zel::PLHlperBase& c, auto& p, auto* tag) {
    using Sample = std::remove_pointer_t<decltype(tag)>;
    auto raw = frame_of<Sample>(10, 6, [](uint32_t x, uint32_t y) { return 40 + x + 10 * y; });
    p.abbRect = zel::Pixel_Rect{0, 0, 2, 1};  // mean of 40 and 41: 40
    p.abbRequest = true;
    std::vector<Sample> linear(zel::kSampleValues<Sample>);
    for (size_t v = 0; v < linear.size(); ++v) linear[v] = static_cast<Sample>(v * 2);
    p.userTable = linear.data();
    p.settings.processFlags |= zel::kProcessLinear;
    Hook_Seen seen;
    hook_seen = &seen;
    p.demosaicCallback = &seen_mosaic<Sample>;
    std::vector<uint8_t> out(image_bytes(10, 6) * 2);
    if constexpr (sizeof(Sample) == 1)
      c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
    else
      c.ProcessFrame16(raw.data(), out.data(), nullptr, nullptr, 1, false);
    EXPECT_EQ(p.settings.blackLevel[0], 40);
    EXPECT_EQ(seen.fourcc, zel::MakeFourCC('Y', 'Y', 'Y', 'Y'));
    for (uint32_t y = 0; y < 6; ++y)
      for (uint32_t x = 0; x < 10; ++x)
        ASSERT_EQ(seen.raw[y * 10 + x], 2 * static_cast<int>(x + 10 * y)) << x << ", " << y;
    p.demosaicCallback = nullptr;
    p.userTable = nullptr;
  });
}

TEST_F(Zelcam_Passes, bands_of_the_colour_steps_and_the_level_range) {
  // Four processors: one worker. 1001 rows: the worker takes rows 0 to 499, the pass 500 to
  // 1000.
  auto camera = colour(8, 1001);
  zel::PLHlperBase& c = *camera;
  c.set_processor_count(4);
  c.InitPipeLineStep2();
  zel::ImagePipeline8& p = *c.pipe8;
  ASSERT_EQ(p.workerCount, 1u);
  auto raw = frame_of<uint8_t>(8, 1001, [](uint32_t x, uint32_t y) { return (x * 7 + y) & 0xFF; });
  std::vector<uint8_t> out(image_bytes(8, 1001));
  auto pass = [&] {
    auto frame = raw;
    c.ProcessFrame8(frame.data(), out.data(), nullptr, 1, false);
  };
  pass();
  EXPECT_EQ(p.workers[0].first, 0u);
  EXPECT_EQ(p.workers[0].rows, 500u);
  int rows[2] = {0, 0};
  for (uint32_t i = 0; i < p.stage_log_size(); ++i)
    if (p.stage_log[i].stage == Stage::ColorStage) rows[p.stage_log[i].band] += p.stage_log[i].rows;
  EXPECT_EQ(rows[0], 501);
  EXPECT_EQ(rows[1], 500);
  // The level range at its identity runs in no band.
  EXPECT_FALSE(logged(p, Stage::LevelRange));
  // Another range runs in every band, and leaves no sample below its low level's image.
  const uint8_t low[4] = {50, 50, 50, 0}, high[4] = {200, 200, 200, 255};
  c.SetLevelRange(low, high);
  pass();
  EXPECT_TRUE(logged(p, Stage::LevelRange, 0));
  EXPECT_TRUE(logged(p, Stage::LevelRange, 1));
  // A camera that applies the range itself: no band applies it in software.
  p.cameraLevelRange = true;
  pass();
  EXPECT_FALSE(logged(p, Stage::LevelRange));
}

TEST_F(Zelcam_Passes, a_region_at_odd_offsets_keeps_each_samples_colour) {
  // A region moves the mosaic's pattern; black levels, the white-balance measurement and the
  // white-balance tables go by the colours the region's samples really have.
  const int values[3] = {100, 80, 60}, corrected[3] = {90, 60, 30};
  for (const auto& [left, top, fourcc] :
       {std::tuple<int32_t, int32_t, uint32_t>{1, 0, zel::MakeFourCC('G', 'B', 'R', 'G')},
        {0, 1, zel::MakeFourCC('G', 'R', 'B', 'G')},
        {1, 1, zel::MakeFourCC('B', 'G', 'G', 'R')},
        {2, 2, zel::MakeFourCC('R', 'G', 'G', 'B')}}) {
    SCOPED_TRACE(testing::Message() << "region at " << left << ", " << top);
    auto camera = colour(16, 12, false);
    zel::PLHlperBase& c = *camera;
    zel::ImagePipeline8& p = *c.pipe8;
    const zel::Pixel_Rect roi{left, top, left + 12, top + 8};
    // The colour of the region's sample (x, y): that of the frame's (left + x, top + y).
    auto colour_of = [&](uint32_t x, uint32_t y) {
      return rggb(x + static_cast<uint32_t>(left), y + static_cast<uint32_t>(top));
    };
    auto raw =
        frame_of<uint8_t>(12, 8, [&](uint32_t x, uint32_t y) { return values[colour_of(x, y)]; });
    p.settings.blackLevel[0] = 10;
    p.settings.blackLevel[1] = 20;
    p.settings.blackLevel[2] = 30;
    p.awbRect = roi;
    p.awbRequest = true;
    Hook_Seen seen;
    hook_seen = &seen;
    p.demosaicCallback = &seen_mosaic<uint8_t>;
    std::vector<uint8_t> out(image_bytes(12, 8));
    c.ProcessFrame8(raw.data(), out.data(), &roi, 1, false);
    EXPECT_EQ(seen.fourcc, fourcc);
    EXPECT_EQ((std::array<double, 3>{p.lastWbSums[0], p.lastWbSums[1], p.lastWbSums[2]}),
              (std::array<double, 3>{24.0 * 90, 48.0 * 60, 24.0 * 30}));
    const auto tables = p.tables();
    ASSERT_TRUE(tables.wb && tables.wb->wbTablesOn);
    ASSERT_EQ(seen.calls, 1);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 12; ++x) {
        const int k = colour_of(x, y);
        ASSERT_EQ(seen.raw[y * 12 + x], tables.wb->wbTable[k][corrected[k]]) << x << ", " << y;
      }
    p.demosaicCallback = nullptr;
  }
}

TEST_F(Zelcam_Passes, one_shot_rectangles_count_rows_from_the_top) {
  auto camera = colour(32, 24);
  zel::PLHlperBase& c = *camera;
  zel::ImagePipeline8& p = *c.pipe8;
  // Samples that tell their row: value = 10 + row, on every colour.
  auto value = [](uint32_t, uint32_t y) { return 10 + static_cast<int>(y); };
  std::vector<uint8_t> out(image_bytes(32, 24));
  auto sums_of = [&](const zel::Pixel_Rect& r) {
    std::array<double, 3> s{0, 0, 0};
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x)
        s[static_cast<size_t>(rggb(static_cast<uint32_t>(x), static_cast<uint32_t>(y)))] +=
            value(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    return s;
  };
  // An off-centre rectangle near the top: raw rows 3 to 8.
  p.awbRect = zel::Pixel_Rect{6, 3, 14, 9};
  p.awbRequest = true;
  auto raw = frame_of<uint8_t>(32, 24, value);
  c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  const auto expected = sums_of(p.awbRect);
  EXPECT_EQ((std::array<double, 3>{p.lastWbSums[0], p.lastWbSums[1], p.lastWbSums[2]}), expected);
  EXPECT_DOUBLE_EQ(p.lastWbCounts[0] + p.lastWbCounts[1] + p.lastWbCounts[2], 48);

  // Binning 2: clipped to the unbinned frame, then each coordinate halved to even: the binned
  // frame's rows 0 to 3, columns 2 to 5.
  auto binned = frame_of<uint8_t>(16, 12, value);
  p.awbRequest = true;
  c.ProcessFrame8(binned.data(), out.data(), nullptr, 2, false);
  const auto in_binned = sums_of(zel::Pixel_Rect{2, 0, 6, 4});
  EXPECT_EQ((std::array<double, 3>{p.lastWbSums[0], p.lastWbSums[1], p.lastWbSums[2]}), in_binned);

  // A rectangle that only the binning empties is measured as empty: zero counts.
  p.awbRect = zel::Pixel_Rect{5, 5, 7, 7};
  p.lastWbCounts[0] = -1;
  p.awbRequest = true;
  auto by_four = frame_of<uint8_t>(8, 6, value);
  c.ProcessFrame8(by_four.data(), out.data(), nullptr, 4, false);
  EXPECT_DOUBLE_EQ(p.lastWbCounts[0], 0);
  // One that the clipping empties is not measured at all.
  p.awbRect = zel::Pixel_Rect{40, 30, 50, 40};
  p.lastWbCounts[0] = -1;
  p.awbRequest = true;
  raw = frame_of<uint8_t>(32, 24, value);
  c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  EXPECT_DOUBLE_EQ(p.lastWbCounts[0], -1);

  // Outside the region: the trace line, no measurement, and the caller still gets its answer.
  awb_answers = 0;
  ASSERT_EQ(c.PL_AwbOnce(&seen_temp_tint, nullptr), S_OK);
  p.awbRect = zel::Pixel_Rect{2, 2, 10, 10};
  const zel::Pixel_Rect roi{8, 0, 24, 24};
  auto part = frame_of<uint8_t>(16, 24, value);
  {
    Log_To_File log(zel::kLogTrace);
    c.ProcessFrame8(part.data(), out.data(), &roi, 1, false);
    EXPECT_EQ(occurrences(log.text(),
                          "WhiteBalanceInit, bad rc, ae = [2, 2, 10, 10], roi = [8, 0, 24, 24]"),
              1u);
  }
  EXPECT_DOUBLE_EQ(p.lastWbCounts[0], -1);
  EXPECT_FALSE(p.awbRequest);
  EXPECT_EQ(awb_answers, 1);
}

TEST_F(Zelcam_Passes, histogram_requests) {
  auto camera = colour(16, 12);
  zel::PLHlperBase& c = *camera;
  zel::ImagePipeline8& p = *c.pipe8;
  p.histogramCallback = &seen_histogram;
  auto raw = frame_of<uint8_t>(16, 12, [](uint32_t x, uint32_t y) { return x * 3 + y; });
  std::vector<uint8_t> out(image_bytes(16, 12));
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      auto frame = raw;
      c.ProcessFrame8(frame.data(), out.data(), nullptr, 1, false);
    }
  };
  // Bit 0 alone: one histogram.
  histograms_seen = 0;
  p.histogramRequest = 1;
  frames(3);
  EXPECT_EQ(histograms_seen, 1);
  // With other bits: one every frame, for as long as the word is not 0.
  histograms_seen = 0;
  p.histogramRequest = 3;
  frames(3);
  EXPECT_EQ(histograms_seen, 3);
  EXPECT_EQ(p.histogramRequest, 2u);
}

TEST_F(Zelcam_Passes, the_monochrome_histogram_from_the_trailer_or_the_image) {
  auto camera = mono(16, 8, kLevelRange);
  zel::PLHlperBase& c = *camera;
  zel::ImagePipeline8& p = *c.pipe8;
  std::vector<uint8_t> out(image_bytes(16, 8));
  auto run = [&](bool valid, int binning) {
    const uint32_t w = 16 / binning, h = 8 / binning;
    std::vector<uint8_t> raw(w * h + kTrailer, 9);
    uint8_t* trailer = raw.data() + w * h;
    const uint64_t all = w * h;
    std::memcpy(trailer + 64 + 8 * 200, &all, 8);  // the camera's histogram: everything at 200
    trailer[2128] = valid ? 1 : 0;
    p.histogramRequest = 1;
    c.ProcessFrame8(raw.data(), out.data(), nullptr, binning, false);
  };
  run(true, 1);
  EXPECT_FLOAT_EQ(p.histogram[0][200], 1.0f);
  EXPECT_FLOAT_EQ(p.histogram[1][200], 1.0f);
  // Without the camera's flag, and with binning, from the image: every sample 9.
  run(false, 1);
  EXPECT_FLOAT_EQ(p.histogram[0][9], 1.0f);
  EXPECT_FLOAT_EQ(p.histogram[0][200], 0.0f);
  run(true, 2);
  EXPECT_FLOAT_EQ(p.histogram[3][9], 1.0f);
}

TEST_F(Zelcam_Passes, a_still_at_its_own_size) {
  // A 1280 x 960 still on a pipeline built for 1920 x 1080: the grey tone on exactly its
  // pixels, nothing written beyond them.
  auto camera = mono(1920, 1080);
  zel::PLHlperBase& c = *camera;
  zel::ImagePipeline8& p = *c.pipe8;
  zel::PL_SetContrastGamma(&p, 40, 100);
  const uint8_t toned = p.tables().tone->toneLut[100];
  ASSERT_NE(toned, 100);
  std::vector<uint8_t> raw(size_t{1280} * 960, 100);
  std::vector<uint8_t> out(image_bytes(1920, 1080), 0xAB);
  c.ProcessStill(raw.data(), 1280, 960, out.data(), 1280, 960, false);
  const size_t image = image_bytes(1280, 960);
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + image, [&](uint8_t v) { return v == toned; }));
  EXPECT_TRUE(std::all_of(out.begin() + image, out.end(), [](uint8_t v) { return v == 0xAB; }));
  EXPECT_TRUE(logged(p, Stage::ToneMono));

  // No calibration, statistics or histogram in a still.
  auto colour_camera = colour(16, 12);
  zel::ImagePipeline8& q = *colour_camera->pipe8;
  q.flatField.enabled = q.flatField.ready = true;
  q.flatField.factors.assign(16 * 12, 2 * 65536);
  q.awbRequest = true;
  q.histogramRequest = 1;
  std::vector<uint8_t> still(16 * 12, 50), image16(image_bytes(16, 12));
  colour_camera->ProcessStill(still.data(), 16, 12, image16.data(), 16, 12, false);
  EXPECT_EQ(image16[0], 50);
  EXPECT_TRUE(q.awbRequest);
  EXPECT_EQ(q.histogramRequest, 1u);
  EXPECT_EQ(calling_stages(q), (std::vector<Stage>{Stage::Demosaic, Stage::ColorStage, Stage::Usm,
                                                   Stage::TransformOutput}));
}

TEST_F(Zelcam_Passes, a_still_larger_than_the_pipeline_through_every_step_and_method) {
  for (const bool wide : {false, true}) {
    for (int method = 0; method <= 3; ++method) {
      SCOPED_TRACE(testing::Message() << (wide ? "16-bit" : "8-bit") << ", method " << method);
      auto camera = colour(64, 48);
      zel::PLHlperBase& c = *camera;
      if (wide) c.SwitchPipeline(2, false, true);
      auto set_up = [&](auto& p) {
        p.demosaicStill = method;
        p.settings.blackLevel[0] = p.settings.blackLevel[2] = 3;
        p.settings.temperature = 4500;
        p.settings.tint = 1200;
        p.UpdateWhiteBalance();
        p.settings.vignetEnable = 1;
        p.settings.vignetAmount = 40;
        p.BuildVignetTable(64, 48);
        zel::PL_SetContrastGamma(&p, 20, 80);
        zel::PL_SetHSB(&p, 30, 150, 5);
        const uint8_t low[4] = {10, 10, 10, 0}, high[4] = {240, 240, 240, 255};
        p.SetLevelRange(low, high);
        p.curveTableOn = true;
        p.settings.optionFlags |= zel::kOptionCurveLinear | (60u << zel::kOptionUsmShift) |
                                  zel::kOptionRotate90 | zel::kOptionNegative;
        p.settings.flipBits = 3;
      };
      if (wide)
        set_up(*c.pipe16);
      else
        set_up(*c.pipe8);
      constexpr uint32_t kW = 302, kH = 206;
      // Delivered at its own size and at a larger one.
      for (const auto& [W, H] : {std::pair<uint32_t, uint32_t>{kW, kH}, {320, 240}}) {
        const size_t bytes = std::max(image_bytes(W, H, 6), image_bytes(H, W, 6));
        std::vector<uint8_t> out(bytes, 0);
        if (wide) {
          std::vector<uint16_t> raw(size_t{kW} * kH);
          for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint16_t>(i * 37 % 4096);
          c.ProcessStill(raw.data(), kW, kH, out.data(), W, H, true);
        } else {
          std::vector<uint8_t> raw(size_t{kW} * kH);
          for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 37 % 251);
          c.ProcessStill(raw.data(), kW, kH, out.data(), W, H, false);
        }
        EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](uint8_t v) { return v != 0; }));
      }
    }
  }
}

TEST_F(Zelcam_Passes, the_rgb_pass) {
  auto camera = colour(4, 2, false);
  zel::PLHlperBase& c = *camera;
  zel::ImagePipeline8& p = *c.pipe8;
  const size_t stride = 12;
  // An image in the pipeline's layout, every pixel (r, g, b) in its byte order.
  auto image_of = [&](int r, int g, int b) {
    std::vector<uint8_t> img(stride * 2, 0);
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 4; ++x) {
        uint8_t* px = img.data() + y * stride + 3 * x;
        px[p.ColorBGR ? 2 : 0] = static_cast<uint8_t>(r);
        px[1] = static_cast<uint8_t>(g);
        px[p.ColorBGR ? 0 : 2] = static_cast<uint8_t>(b);
      }
    return img;
  };
  std::vector<uint8_t> received(4 * 2 * 2 + kTrailer, 0);
  auto pass = [&](std::vector<uint8_t>& img) {
    p.clear_stage_log();
    p.ProcessRgbFrame(img.data(), p.FrameSizes(nullptr, 1), nullptr, 1, received.data(),
                      img.data());
  };
  auto pixel = [&](const std::vector<uint8_t>& img, uint32_t x, uint32_t y) {
    const uint8_t* px = img.data() + (1 - y) * stride + 3 * x;  // rows bottom-up
    return std::array<int, 3>{px[p.ColorBGR ? 2 : 0], px[1], px[p.ColorBGR ? 0 : 2]};
  };

  // Black levels (16, 0, 0): (10, 20, 30) becomes (0, 20, 30), in both byte orders.
  for (const bool bgr : {false, true}) {
    p.PL_SetByteOrder(bgr);
    p.settings.blackLevel[0] = 16;
    auto img = image_of(10, 20, 30);
    pass(img);
    EXPECT_EQ(pixel(img, 3, 1), (std::array<int, 3>{0, 20, 30})) << bgr;
    p.settings.blackLevel[0] = 0;
  }
  p.PL_SetByteOrder(false);

  // A white-balance request: that frame stays as it was, the next is balanced.
  p.awbRect = zel::Pixel_Rect{0, 0, 4, 2};
  p.awbRequest = true;
  auto first = image_of(40, 80, 160);
  pass(first);
  EXPECT_FALSE(p.awbRequest);
  EXPECT_EQ(pixel(first, 0, 0), (std::array<int, 3>{40, 80, 160}));
  auto next = image_of(40, 80, 160);
  pass(next);
  EXPECT_EQ(pixel(next, 0, 0), (std::array<int, 3>{160, 160, 160}));
  EXPECT_TRUE(logged(p, Stage::RawWbGain));
  p.wbGain[0] = p.wbGain[1] = p.wbGain[2] = 128;
  p.ReportWhiteBalanceGain();

  // The user's linear table on every sample.
  std::vector<uint8_t> linear(256);
  for (int v = 0; v < 256; ++v) linear[v] = static_cast<uint8_t>(255 - v);
  p.userTable = linear.data();
  p.settings.processFlags |= zel::kProcessLinear;
  auto inverted = image_of(1, 2, 3);
  pass(inverted);
  EXPECT_EQ(pixel(inverted, 2, 1), (std::array<int, 3>{254, 253, 252}));
  p.settings.processFlags &= static_cast<uint8_t>(~zel::kProcessLinear);
  p.userTable = nullptr;

  // Flat field: one frame in which pixel (0, 0) has half the light; gains per channel, red,
  // green, blue planes in image order; the product limited to 255.
  p.flatField.capture = true;
  p.flatField.frames_to_average = 1;
  auto flat = image_of(100, 100, 100);
  uint8_t* top_left = flat.data() + stride;  // image row 0 is the last buffer row
  top_left[0] = top_left[1] = top_left[2] = 50;
  pass(flat);
  EXPECT_FALSE(p.flatField.capture);
  ASSERT_TRUE(p.flatField.ready);
  ASSERT_EQ(p.flatField.factors.size(), 3u * 8);
  EXPECT_EQ(p.flatField.factors[0], zel::FlatFieldGain(50, 750, 8));
  EXPECT_EQ(p.flatField.factors[8 + 1], zel::FlatFieldGain(100, 750, 8));
  p.flatField.enabled = true;
  auto lit = image_of(100, 100, 200);
  pass(lit);
  const uint32_t half = zel::FlatFieldGain(50, 750, 8), full = zel::FlatFieldGain(100, 750, 8);
  EXPECT_EQ(pixel(lit, 0, 0)[0], static_cast<int>((100u * half) >> 16));
  EXPECT_EQ(pixel(lit, 0, 0)[2], 255);  // 200 x 1.875 passes 255
  EXPECT_EQ(pixel(lit, 1, 0)[2], static_cast<int>((200u * full) >> 16));
  p.flatField.drop();

  // Dark field: a frame captured, then subtracted per channel; hot pixels from the four around
  // them, positions off the frame left alone.
  p.darkField.capture = true;
  p.darkField.frames_to_average = 1;
  auto dark = image_of(5, 6, 7);
  pass(dark);
  ASSERT_TRUE(p.darkField.ready);
  EXPECT_EQ(p.darkField.dark[0], 5);
  EXPECT_EQ(p.darkField.dark[8], 6);
  EXPECT_EQ(p.darkField.dark[16], 7);
  p.darkField.enabled = true;
  p.hotPixels = {{1, 0}, {9, 9}, {0, 0}};  // none inside the 4 x 2 frame's interior
  auto light = image_of(50, 60, 70);
  pass(light);
  EXPECT_EQ(pixel(light, 1, 0), (std::array<int, 3>{45, 54, 63}));
  p.darkField.drop();
}

TEST_F(Zelcam_Passes, the_rgb_pass_hot_pixels_and_output_stage) {
  // A larger frame: a hot pixel inside, then the flips of the output stage.
  auto camera = colour(6, 4, false);
  zel::PLHlperBase& c = *camera;
  zel::ImagePipeline8& p = *c.pipe8;
  const size_t stride = 20;  // 6 x 3 rounded up to 4
  std::vector<uint8_t> img(stride * 4);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 6; ++x)
      for (int k = 0; k < 3; ++k)
        img[(3 - y) * stride + 3 * x + k] = static_cast<uint8_t>(10 * x + y + k);
  p.darkField.ready = p.darkField.enabled = true;
  p.darkField.dark.assign(3 * 24, 0);
  p.hotPixels = {{2, 1}};
  std::vector<uint8_t> received(6 * 4 * 2 + kTrailer, 0);
  p.ProcessRgbFrame(img.data(), p.FrameSizes(nullptr, 1), nullptr, 1, received.data(), img.data());
  auto at = [&](uint32_t x, uint32_t y, int k) { return img[(3 - y) * stride + 3 * x + k]; };
  // (2, 1): the mean of (2, 0), (2, 2), (1, 1) and (3, 1).
  EXPECT_EQ(at(2, 1, 0), (20 + 0 + 20 + 2 + 10 + 1 + 30 + 1) / 4);
  EXPECT_EQ(at(2, 1, 2), (22 + 24 + 13 + 33) / 4);
  // A vertical flip leaves the image rows top-down.
  p.darkField.drop();
  p.hotPixels.clear();
  p.settings.flipBits = 2;
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 6; ++x)
      for (int k = 0; k < 3; ++k)
        img[(3 - y) * stride + 3 * x + k] = static_cast<uint8_t>(10 * x + y + k);
  p.ProcessRgbFrame(img.data(), p.FrameSizes(nullptr, 1), nullptr, 1, received.data(), img.data());
  EXPECT_EQ(img[0], 0);               // image row 0 first
  EXPECT_EQ(img[3 * stride + 3], 13);  // (1, 3)
  EXPECT_TRUE(logged(p, Stage::TransformOutput));
}

TEST_F(Zelcam_Passes, rgb_statistics_follow_the_images_rows) {
  // Rows bottom-up in memory; the rectangle of the top rows measures the top of the image.
  auto camera = colour(8, 6, false);
  zel::ImagePipeline8& p = *camera->pipe8;
  const size_t stride = 24;
  std::vector<uint8_t> img(stride * 6);
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      uint8_t* px = img.data() + (5 - y) * stride + 3 * x;
      px[0] = y < 2 ? 200 : 20;
      px[1] = 100;
      px[2] = 50;
    }
  std::vector<uint8_t> received(8 * 6 * 2 + kTrailer, 0);
  p.awbRect = zel::Pixel_Rect{2, 0, 6, 2};
  p.awbRequest = true;
  p.ProcessRgbFrame(img.data(), p.FrameSizes(nullptr, 1), nullptr, 1, received.data(), img.data());
  EXPECT_DOUBLE_EQ(p.lastWbSums[0], 8 * 200.0);
  EXPECT_DOUBLE_EQ(p.lastWbSums[2], 8 * 50.0);
}

namespace {

// The common frame read takes one byte a pixel; a luma/chroma frame holds two.
struct Luma_Chroma_Sensor : zel::CZelModel19 {
  using CZelModel19::CZelModel19;
  int GrabFrame(zel::Frame_Record& frame, uint32_t w, uint32_t h, const zel::Roi* roi,
                const std::atomic<uint8_t>* running) override {
    if (frame.pixel_format != 11) return CZelModel19::GrabFrame(frame, w, h, roi, running);
    return GrabWith(zel::Grab_Form{262144, 4 + w * h, true, false, false}, frame, w, h, roi,
                    running);
  }
};

// The newest image a streaming camera delivered, with its header.
struct Image_Seen {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint8_t> bytes;
  BITMAPINFOHEADER header{};
  int frames = 0;
};
void seen_image(const void* data, const BITMAPINFOHEADER* header, int, void* ctx) {
  auto* s = static_cast<Image_Seen*>(ctx);
  {
    std::scoped_lock l(s->lock);
    if (!data || !header) return;
    s->header = *header;
    const auto* b = static_cast<const uint8_t*>(data);
    s->bytes.assign(b, b + header->biSizeImage);
    ++s->frames;
  }
  s->changed.notify_all();
}

}  // namespace

TEST_F(Zelcam_Passes, a_luma_chroma_camera_delivers_as_a_raw_camera_does) {
  // Two cameras of width 1001 (rows of 3003 bytes padded to 3004): one sending 4:2:2 luma and
  // chroma (code 11), one a raw mosaic; both frames bright in their top three rows and dark
  // below. Each image comes in the same layout and orientation, with and without a vertical
  // flip.
  constexpr uint32_t kW = 1001, kH = 6;
  const zel::ResolutionSource resolution[1] = {{kW, kH, 1, 1}};
  struct Camera_Case {
    const char* what;
    uint8_t code;
    uint8_t address;
  };
  const Camera_Case cases[] = {{"luma/chroma", 11, 5}, {"raw", 0, 6}};
  std::vector<uint8_t> images[2][2];
  for (int k = 0; k < 2; ++k) {
    const Camera_Case& cc = cases[k];
    SCOPED_TRACE(cc.what);
    ModelInfo model = model_with(kColour12, kYuv422, 0x2000);
    model.res[0] = ZelcamResolution{kW, kH};
    model.preview = 1;
    Sim::Sim_Zelcam_Camera& sim = add_camera(kColour12, 1, cc.address);
    zel::Camera_Object<Luma_Chroma_Sensor> camera(camera_id(kColour12, cc.address).c_str(), true,
                                                  false, &model, 262144, 1, resolution);
    zel::PLHlperBase& layer = camera;
    ASSERT_TRUE(layer.supported_format[11]);
    if (cc.code == 11) {
      ASSERT_EQ(camera.put_PixelFormat(11), S_OK);
    }
    ASSERT_EQ(layer.pixel_format, cc.code);
    // Luma 235 (white) above, 16 below, chroma neutral; the raw mosaic 250 above, 10 below.
    const uint32_t bytes = cc.code == 11 ? kW * kH * 2 : kW * kH;
    sim.payload.assign(bytes + 4, 0);
    for (uint32_t i = 0; i < kW * kH; ++i) {
      const bool top = i / kW < 3;
      if (cc.code == 11) {
        sim.payload[2 * i] = 128;
        sim.payload[2 * i + 1] = top ? 235 : 16;
      } else {
        sim.payload[i] = top ? 250 : 10;
      }
    }
    sim.frame_bytes = bytes + 4;
    sim.streaming = true;
    for (int flip = 0; flip < 2; ++flip) {
      Image_Seen seen;
      ASSERT_GE(camera.put_VFlip(flip), 0);
      ASSERT_EQ(camera.start(&seen_image, nullptr, nullptr, nullptr, &seen, nullptr, nullptr, 0),
                S_OK);
      bool arrived = false;
      {
        std::unique_lock l(seen.lock);
        arrived = seen.changed.wait_for(l, kHangGuard, [&] { return seen.frames >= 1; });
      }
      camera.stop();
      ASSERT_TRUE(arrived);
      std::scoped_lock l(seen.lock);
      EXPECT_EQ(seen.header.biWidth, static_cast<int>(kW));
      EXPECT_EQ(seen.header.biHeight, static_cast<int>(kH));
      EXPECT_EQ(seen.header.biSizeImage, 3004u * kH);
      images[k][flip] = seen.bytes;
    }
  }
  for (int flip = 0; flip < 2; ++flip) {
    SCOPED_TRACE(flip ? "flipped" : "as it comes");
    for (int k = 0; k < 2; ++k) {
      const std::vector<uint8_t>& img = images[k][flip];
      ASSERT_EQ(img.size(), 3004u * kH);
      // Bottom-up unless flipped: the bright image rows at the end of the buffer.
      for (uint32_t row = 0; row < kH; ++row) {
        const bool bright = flip ? row < 3 : row >= 3;
        const uint8_t* line = img.data() + row * 3004;
        // Away from the border of the mosaic, where the bright and the dark rows meet.
        if (row == 2 || row == 3) continue;
        EXPECT_EQ(line[3 * 500 + 1] > 128, bright) << k << ", row " << row;
        EXPECT_EQ(line[3 * 1000 + 1] > 128, bright) << k << ", row " << row;
      }
    }
  }
  // The luma/chroma image is the conversion of its frames, in the pipeline's layout.
  std::vector<uint8_t> frame(kW * kH * 2);
  for (uint32_t i = 0; i < kW * kH; ++i) {
    frame[2 * i] = 128;
    frame[2 * i + 1] = i / kW < 3 ? 235 : 16;
  }
  std::vector<uint8_t> top_down(kW * kH * 3);
  zel::Yuv422ToRgb24(frame.data(), top_down.data(), kW, kH);
  for (uint32_t y = 0; y < kH; ++y)
    EXPECT_TRUE(std::equal(top_down.begin() + y * kW * 3, top_down.begin() + (y + 1) * kW * 3,
                           images[0][0].begin() + (kH - 1 - y) * 3004))
        << y;
}

TEST_F(Zelcam_Passes, video_and_still_passes_from_two_threads_never_overlap) {
  // The two passes share the pipeline's work images and band job: run side by side on one
  // pipeline with workers, under the thread sanitizer they must not race.
  auto camera = colour(64, 48);
  zel::PLHlperBase& c = *camera;
  c.set_processor_count(8);
  c.InitPipeLineStep2();
  c.pipe8->demosaicStill = 3;
  c.pipe8->settings.optionFlags |= 50u << zel::kOptionUsmShift;
  std::atomic<bool> done{false};
  std::thread stills([&] {
    std::vector<uint8_t> raw(80 * 60, 77), out(image_bytes(80, 60));
    while (!done.load()) c.ProcessStill(raw.data(), 80, 60, out.data(), 80, 60, false);
  });
  std::vector<uint8_t> raw(64 * 48 + kTrailer, 90), out(image_bytes(64, 48));
  for (int i = 0; i < 200; ++i) c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  done = true;
  stills.join();
  EXPECT_EQ(c.pipe8->workerCount, 3u);
}
