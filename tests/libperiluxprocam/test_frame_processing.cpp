// The processing of each raw frame by the control layer: the order of its steps (the plain
// pipeline's stages note their calls), sizes with a region and with binning, the frame
// trailer, once-only balances, flat-field and dark-field capture and correction, histograms
// over worker threads, narrowing of wide frames, the two YUV codes, and the Bayer pre-pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Zelcam_Stage_Log.h"
#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Frame_Helpers.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/PLHlperBase.h"

namespace {

using Stage = zel::Pipeline_Stage;

constexpr uint16_t kColour12 = 0x117A;  // ZelModel19, RGGB
constexpr uint16_t kMono12 = 0x1160;    // ZelModel17
constexpr uint64_t kLevelRange = 0x20000000000;
constexpr uint32_t kTrailer = 4096;  // room behind the samples for the statistics trailer

// Sensors whose cameras report balance sums with each frame.
struct Stats_Sensor : zel::CZelModel19 {
  using CZelModel19::CZelModel19;
  bool HasIspABBRect() override { return true; }
};
struct Mono_Stats_Sensor : zel::CZelModel17 {
  using CZelModel17::CZelModel17;
  bool HasIspABBRect() override { return true; }
};

// A mosaic whose samples depend on their colour code (the pipeline's table, RGB order).
template <typename Sample>
std::vector<Sample> mosaic(uint32_t w, uint32_t h, unsigned phase, const int values[3],
                           const uint8_t* table) {
  std::vector<Sample> raw(static_cast<size_t>(w) * h + kTrailer, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      raw[y * w + x] = static_cast<Sample>(values[table[4 * phase + 2 * (x & 1) + (y & 1)]]);
  return raw;
}

void put64(uint8_t* trailer, uint32_t offset, uint64_t v) { std::memcpy(trailer + offset, &v, 8); }

struct Frame_Seen {
  int calls = 0;
  int width = 0, height = 0, mono = -1;
};
void seen_frame(void*, int w, int h, int mono, void* ctx) {
  auto* s = static_cast<Frame_Seen*>(ctx);
  ++s->calls;
  s->width = w;
  s->height = h;
  s->mono = mono;
}

struct Histogram_Seen {
  int calls = 0;
  std::vector<float> grey, red;
};
void seen_histogram(const float* y, const float* r, const float*, const float*, void* ctx) {
  auto* s = static_cast<Histogram_Seen*>(ctx);
  ++s->calls;
  s->grey.assign(y, y + 256);
  s->red.assign(r, r + 256);
}

std::vector<unsigned> events;
void seen_event(unsigned e, void*) { events.push_back(e); }

uint32_t fourcc_seen = 0;
void seen_demosaic(unsigned fourcc, int, int, const void*, void*, unsigned char, void*) {
  fourcc_seen = fourcc;
}

class Zelcam_Frames : public Zelcam_Camera_Test {
 protected:
  // A colour camera working on small frames.
  std::unique_ptr<zel::Camera_Object<zel::CZelModel19>> colour(uint32_t w, uint32_t h,
                                                                       uint64_t extra = 0) {
    model_ = model_with(kColour12, extra);
    auto camera = make_camera_of<zel::CZelModel19>(&model_, kColour12, true, false);
    camera->InitPipeLineStep1(0, w, h);
    return camera;
  }

  ModelInfo model_{};
};

size_t rgb_bytes(uint32_t w, uint32_t h, unsigned spp = 3) {
  return ((static_cast<size_t>(w) * spp + 3) & ~size_t{3}) * h;
}

}  // namespace

TEST_F(Zelcam_Frames, a_colour_frame_goes_through_its_steps_in_order) {
  auto camera = colour(16, 12);
  zel::PLHlperBase& c = *camera;
  zel::ImagePipeline8& p = *c.pipe8;
  const int values[3] = {120, 60, 30};
  auto raw = mosaic<uint8_t>(16, 12, 1, values, p.bayerColourTable);
  std::vector<uint8_t> out(rgb_bytes(16, 12));
  std::vector<uint8_t> identity(256);
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
  Frame_Seen frame;
  Histogram_Seen histogram;
  // Captures that go on over more frames, and correction data already there (identity), so
  // that the frame keeps its values for the later steps.
  p.flatField.capture = true;
  p.flatField.frames_to_average = 5;
  p.flatField.enabled = p.flatField.ready = true;
  p.flatField.factors.assign(16 * 12, 65536);
  p.darkField.capture = true;
  p.darkField.frames_to_average = 5;
  p.darkField.enabled = p.darkField.ready = true;
  p.darkField.dark.assign(16 * 12, 0);
  // A black level in force, which the one-shot black balance keeps (its rectangle lies
  // outside the frame), so that the one-shot white balance finds colours to balance.
  p.abbRequest = true;
  p.abbRect = zel::Pixel_Rect{100, 100, 120, 120};
  p.settings.blackLevel[0] = p.settings.blackLevel[1] = p.settings.blackLevel[2] = 10;
  p.awbRequest = true;
  p.settings.processFlags |= zel::kProcessLinear;
  p.userTable = identity.data();
  const uint8_t low[4] = {5, 0, 0, 0}, high[4] = {255, 255, 255, 255};
  p.SetLevelRange(low, high);
  p.curveTableOn = true;
  p.settings.optionFlags |= zel::kOptionCurveLinear;  // the built-in curve
  p.frameCallback = &seen_frame;
  p.frameContext = &frame;
  p.highlightAeRect = 1;
  p.settings.vignetEnable = 1;
  p.BuildVignetTable(16, 12);
  p.histogramCallback = &seen_histogram;
  p.histogramContext = &histogram;
  p.histogramRequest = 1;
  c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  EXPECT_EQ(
      calling_stages(p),
      (std::vector<Stage>{Stage::FlatFieldCapture, Stage::FlatFieldCorrect, Stage::DarkFieldCapture,
                          Stage::DarkFieldCorrect, Stage::BlackBalanceOnce, Stage::BlackOffset,
                          Stage::WhiteBalanceOnce, Stage::RawWbGain, Stage::UserLut,
                          Stage::Demosaic, Stage::Vignetting, Stage::ColorStage, Stage::Histogram,
                          Stage::LevelRange, Stage::Curve, Stage::FrameCallback, Stage::Usm,
                          Stage::HighlightAeRect, Stage::TransformOutput}));
  // Each request is served once and cleared.
  EXPECT_FALSE(p.abbRequest);
  EXPECT_FALSE(p.awbRequest);
  EXPECT_EQ(p.histogramRequest & 1, 0u);
  EXPECT_EQ(histogram.calls, 1);
  EXPECT_EQ(frame.calls, 1);
  EXPECT_EQ(frame.width, 16);
  EXPECT_EQ(frame.mono, 0);
  // A second frame: only what is switched on stays.
  p.curveTableOn = false;
  p.highlightAeRect = 0;
  const uint8_t none[4] = {0, 0, 0, 0};
  p.SetLevelRange(none, high);
  c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  const std::vector<Stage> second = calling_stages(p);
  EXPECT_EQ(std::count(second.begin(), second.end(), Stage::BlackBalanceOnce), 0);
  EXPECT_EQ(std::count(second.begin(), second.end(), Stage::Histogram), 0);
  EXPECT_EQ(std::count(second.begin(), second.end(), Stage::Curve), 0);
  EXPECT_EQ(p.flatField.frames_captured, 2);  // the capture goes on over frames
  EXPECT_EQ(histogram.calls, 1);
}

TEST_F(Zelcam_Frames, a_monochrome_frame_goes_through_its_steps_in_order) {
  const ModelInfo model = model_with(kMono12, 0);
  auto camera = make_camera_of<zel::CZelModel17>(&model, kMono12);
  zel::PLHlperBase& c = *camera;
  c.InitPipeLineStep1(0, 16, 12);
  zel::ImagePipeline8& p = *c.pipe8;
  std::vector<uint8_t> raw(16 * 12 + kTrailer, 40), out(rgb_bytes(16, 12));
  Frame_Seen frame;
  p.abbRequest = true;
  zel::PL_SetContrastGamma(&p, 10, 100);
  const uint8_t low[4] = {0, 0, 0, 0}, high[4] = {255, 255, 255, 200};  // the grey level
  p.SetLevelRange(low, high);
  p.frameCallback = &seen_frame;
  p.frameContext = &frame;
  p.histogramRequest = 1;
  c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  EXPECT_EQ(calling_stages(p),
            (std::vector<Stage>{Stage::BlackBalanceOnce, Stage::BlackOffset, Stage::Demosaic,
                                Stage::ToneMono, Stage::Histogram, Stage::FrameCallback,
                                Stage::LevelRange, Stage::Usm, Stage::TransformOutput}));
  EXPECT_EQ(frame.mono, 1);
  // The black balance of the whole rectangle is the mean, subtracted from every sample.
  EXPECT_EQ(p.settings.blackLevel[0], 40);
  EXPECT_EQ(raw[0], 0);
  // The grey histogram: every sample in one bin, all four histograms alike.
  EXPECT_FLOAT_EQ(p.histogram[0][0], 1.0f);
  EXPECT_FLOAT_EQ(p.histogram[3][0], 1.0f);
  // Grey output: each pixel three equal bytes, rows bottom-up.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], out[2]);
}

TEST_F(Zelcam_Frames, sizes_with_binning_and_with_a_region) {
  auto camera = colour(1000, 600);
  zel::PLHlperBase& c = *camera;
  zel::ImagePipeline8& p = *c.pipe8;
  Frame_Seen frame;
  p.frameCallback = &seen_frame;
  p.frameContext = &frame;
  const int values[3] = {10, 20, 30};
  // Binning 3: 1000 x 600 are processed as 332 x 200 (333 rounded down to even).
  auto raw = mosaic<uint8_t>(332, 200, 1, values, p.bayerColourTable);
  std::vector<uint8_t> out(rgb_bytes(1000, 600));
  c.ProcessFrame8(raw.data(), out.data(), nullptr, 3, false);
  EXPECT_EQ(frame.width, 332);
  EXPECT_EQ(frame.height, 200);
  EXPECT_EQ(p.binFactor, 3);
  EXPECT_EQ(find_stage(p, Stage::Demosaic)->rows, 200);

  // A region: its size for both sizes, the mosaic's phase moved by its origin.
  p.demosaicCallback = &seen_demosaic;
  const zel::Pixel_Rect roi{11, 20, 111, 80};
  c.ProcessFrame8(raw.data(), out.data(), &roi, 1, false);
  EXPECT_EQ(frame.width, 100);
  EXPECT_EQ(frame.height, 60);
  EXPECT_EQ(p.roiRect, &roi);
  EXPECT_EQ(fourcc_seen, zel::MakeFourCC('G', 'B', 'R', 'G'));  // RGGB moved by one column
  const zel::Pixel_Rect even{10, 21, 110, 81};
  c.ProcessFrame8(raw.data(), out.data(), &even, 1, false);
  EXPECT_EQ(fourcc_seen, zel::MakeFourCC('G', 'R', 'B', 'G'));  // moved by one row
  c.ProcessFrame8(raw.data(), out.data(), &even, 2, false);
  EXPECT_EQ(frame.width, 50);
  EXPECT_EQ(frame.height, 30);
}

TEST_F(Zelcam_Frames, the_delivered_image_is_the_demosaiced_frame) {
  auto camera = colour(8, 6);
  zel::PLHlperBase& c = *camera;
  zel::ImagePipeline8& p = *c.pipe8;
  const int values[3] = {200, 100, 50};  // red, green, blue codes in RGB order
  auto raw = mosaic<uint8_t>(8, 6, 1, values, p.bayerColourTable);
  std::vector<uint8_t> out(rgb_bytes(8, 6), 0xEE);
  c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  // A uniform mosaic gives uniform pixels in red, green, blue order.
  for (size_t i = 0; i < 8 * 6; ++i) {
    ASSERT_EQ(out[3 * i], 200) << i;
    ASSERT_EQ(out[3 * i + 1], 100) << i;
    ASSERT_EQ(out[3 * i + 2], 50) << i;
  }
  // Blue first with the BGR byte order.
  c.color_bgr = true;
  c.InitPipeLineStep1(0, 8, 6);
  c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  EXPECT_EQ(out[0], 50);
  EXPECT_EQ(out[2], 200);
}

TEST_F(Zelcam_Frames, once_only_balances_inside_and_outside_the_region) {
  auto camera = colour(64, 48);
  zel::PLHlperBase& c = *camera;
  zel::ImagePipeline8& p = *c.pipe8;
  const int values[3] = {120, 60, 30};
  auto raw = mosaic<uint8_t>(64, 48, 1, values, p.bayerColourTable);
  std::vector<uint8_t> out(rgb_bytes(64, 48));
  p.awbRect = zel::Pixel_Rect{8, 0, 24, 2};  // the two top rows
  // Rows count from the top, as the raw rows do: make the red of the first row brighter.
  for (uint32_t x = 0; x < 64; x += 2) raw[x] = 220;
  p.awbRequest = true;
  c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  EXPECT_FALSE(p.awbRequest);
  // Red, green, blue: 8 red samples (row 0), 16 green, 8 blue (row 1).
  EXPECT_DOUBLE_EQ(p.lastWbCounts[0], 8);
  EXPECT_DOUBLE_EQ(p.lastWbCounts[1], 16);
  EXPECT_DOUBLE_EQ(p.lastWbSums[0], 8 * 220);
  EXPECT_DOUBLE_EQ(p.lastWbSums[1], 16 * 60);
  EXPECT_DOUBLE_EQ(p.lastWbSums[2], 8 * 30);

  // Outside the region: the request ends without a measurement, and says so in the trace.
  Log_To_File log(zel::kLogTrace);
  p.lastWbCounts[0] = -1;
  p.awbRequest = true;
  const zel::Pixel_Rect roi{32, 0, 64, 48};
  auto part = mosaic<uint8_t>(32, 48, 1, values, p.bayerColourTable);
  c.ProcessFrame8(part.data(), out.data(), &roi, 1, false);
  EXPECT_FALSE(p.awbRequest);
  EXPECT_DOUBLE_EQ(p.lastWbCounts[0], -1);
  EXPECT_EQ(occurrences(log.text(),
                        "WhiteBalanceInit, bad rc, ae = [8, 0, 24, 2], roi = [32, 0, "
                        "64, 48]"),
            1u);
  // Inside it: measured in the region's own coordinates, with the moved phase (on a fresh
  // frame: the one before went through the white balance just measured).
  part = mosaic<uint8_t>(32, 48, 1, values, p.bayerColourTable);
  p.abbRect = zel::Pixel_Rect{40, 10, 48, 20};
  p.abbRequest = true;
  c.ProcessFrame8(part.data(), out.data(), &roi, 1, false);
  EXPECT_FALSE(p.abbRequest);
  EXPECT_DOUBLE_EQ(p.lastBbCounts[0] + p.lastBbCounts[1] + p.lastBbCounts[2], 80);
  EXPECT_EQ(p.settings.blackLevel[0], 120);
  EXPECT_EQ(p.settings.blackLevel[2], 30);
  // An empty rectangle after clipping ends the request without a result.
  p.awbRect = zel::Pixel_Rect{100, 100, 120, 120};
  p.awbRequest = true;
  p.lastWbCounts[0] = -2;
  c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  EXPECT_FALSE(p.awbRequest);
  EXPECT_DOUBLE_EQ(p.lastWbCounts[0], -2);
}

TEST_F(Zelcam_Frames, balance_sums_from_the_frame_trailer) {
  // A camera with its own image processor sends white-balance sums; with statistics also
  // black-balance sums.
  const ModelInfo model = model_with(kColour12, 0x40000);
  zel::Camera_Object<Stats_Sensor> camera("zt-1-5-1351-4474", true, false, &model, 262144, 1,
                                          zel::sensor_resolutions(19, nullptr));
  zel::PLHlperBase& c = camera;
  c.InitPipeLineStep1(0, 32, 16);
  zel::ImagePipeline8& p = *c.pipe8;
  ASSERT_TRUE(p.cameraColour);
  ASSERT_TRUE(p.cameraBlack);
  std::vector<uint8_t> raw(32 * 16 + kTrailer, 1), out(rgb_bytes(32, 16));
  uint8_t* trailer = raw.data() + 32 * 16;
  for (uint32_t k = 0; k < 3; ++k) {
    put64(trailer, 24 + 8 * k, 1000 + k);
    put64(trailer, 48 + 8 * k, 500 + k);
  }
  p.awbRect = zel::Pixel_Rect{4, 2, 8, 6};
  p.abbRect = zel::Pixel_Rect{0, 0, 10, 10};
  p.awbRequest = p.abbRequest = true;
  c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  EXPECT_DOUBLE_EQ(p.lastWbSums[0], 1000);
  EXPECT_DOUBLE_EQ(p.lastWbSums[2], 1002);
  EXPECT_DOUBLE_EQ(p.lastWbCounts[1], 16);  // the rectangle's area for every count
  EXPECT_DOUBLE_EQ(p.lastBbSums[1], 501);
  EXPECT_DOUBLE_EQ(p.lastBbCounts[0], 100);
  // With the camera's own black level nothing is subtracted here.
  EXPECT_EQ(raw[0], 1);
}

namespace {
struct Black_Seen {
  int calls = 0;
  double average = 0;
  uint32_t area = 0;
  int16_t levels[3] = {};
};
void seen_black(const int16_t levels[3], void* ctx, double average, uint32_t area) {
  auto* s = static_cast<Black_Seen*>(ctx);
  ++s->calls;
  s->average = average;
  s->area = area;
  std::copy(levels, levels + 3, s->levels);
}
}  // namespace

TEST_F(Zelcam_Frames, monochrome_trailer_level_range_histogram_and_black_sum) {
  const ModelInfo model = model_with(kMono12, kLevelRange | 0x40000);
  zel::Camera_Object<Mono_Stats_Sensor> camera("zt-1-5-1351-4448", true, false, &model, 262144, 1,
                                               zel::sensor_resolutions(17, nullptr));
  zel::PLHlperBase& c = camera;
  c.InitPipeLineStep1(0, 16, 8);
  zel::ImagePipeline8& p = *c.pipe8;
  std::vector<uint8_t> raw(16 * 8 + kTrailer, 9), out(rgb_bytes(16, 8));
  uint8_t* trailer = raw.data() + 16 * 8;
  put64(trailer, 2112, 0x1234);  // the low byte counts
  put64(trailer, 2120, 0x45F0);
  trailer[2129] = 1;
  for (uint32_t k = 0; k < 256; ++k) put64(trailer, 64 + 8 * k, k == 9 ? 128 : 0);
  trailer[2128] = 1;
  put64(trailer, 24, 64 * 7);
  c.event_callback = &seen_event;
  events.clear();
  Black_Seen black;
  p.blackBalanceCallback = &seen_black;
  p.blackBalanceContext = &black;
  p.abbRect = zel::Pixel_Rect{0, 0, 8, 8};
  p.abbRequest = true;
  p.histogramRequest = 1;
  c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  EXPECT_EQ(events, (std::vector<unsigned>{12}));
  EXPECT_EQ(p.settings.levelLow[0], 0x34);
  EXPECT_EQ(p.settings.levelHigh[3], 0xF0);
  EXPECT_FLOAT_EQ(p.histogram[0][9], 1.0f);  // 128 of 128 samples
  EXPECT_FLOAT_EQ(p.histogram[2][9], 1.0f);
  EXPECT_EQ(black.calls, 1);
  EXPECT_DOUBLE_EQ(black.average, 7);
  EXPECT_EQ(black.area, 64u);
  EXPECT_EQ(black.levels[2], 7);
  EXPECT_EQ(raw[0], 9);  // the camera's black level: nothing subtracted here
  EXPECT_EQ(find_stage(p, Stage::LevelRange), nullptr);  // the camera applies it

  // The level range comes first, even without a pipeline.
  c.ReleasePipeline();
  events.clear();
  trailer[2120] = 0x80;
  c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  EXPECT_EQ(events, (std::vector<unsigned>{12}));
  c.event_callback = nullptr;
}

namespace {
int ffc_calls = 0, dfc_calls = 0;
void on_ffc(void*) { ++ffc_calls; }
void on_dfc(void*) { ++dfc_calls; }
}  // namespace

TEST_F(Zelcam_Frames, flat_field_and_dark_field_capture_and_correction) {
  const ModelInfo model = model_with(kMono12, 0);
  auto camera = make_camera_of<zel::CZelModel17>(&model, kMono12);
  zel::PLHlperBase& c = *camera;
  c.InitPipeLineStep1(0, 8, 6);  // an interior of 4 x 2 for hot pixels
  zel::ImagePipeline8& p = *c.pipe8;
  c.ffc_notify = &on_ffc;
  c.dfc_notify = &on_dfc;
  ffc_calls = dfc_calls = 0;
  std::vector<uint8_t> out(rgb_bytes(8, 6));
  // Flat field: two frames in which pixel 0 gets half the light of the others.
  ASSERT_EQ(c.PL_SetFfcStatus(static_cast<int32_t>(0xFF000002u)), S_OK);
  p.flatField.capture = true;
  for (int frame = 0; frame < 2; ++frame) {
    std::vector<uint8_t> flat(8 * 6 + kTrailer, 100);
    flat[0] = 50;
    c.ProcessFrame8(flat.data(), out.data(), nullptr, 1, false);
    EXPECT_EQ(ffc_calls, frame + 1);
  }
  EXPECT_FALSE(p.flatField.capture);
  EXPECT_TRUE(p.flatField.ready);
  ASSERT_EQ(c.PL_SetFfcStatus(1), S_OK);
  std::vector<uint8_t> lit(8 * 6 + kTrailer, 80);
  lit[0] = 40;
  lit[1] = 200;
  c.ProcessFrame8(lit.data(), out.data(), nullptr, 1, false);
  // Each sample times its 16.16 factor, at most the sample maximum.
  const double mean = (47 * 100 + 50) / 48.0;
  const auto half = static_cast<uint32_t>(mean * 65536 / 50);
  const auto full = static_cast<uint32_t>(mean * 65536 / 100);
  EXPECT_EQ(lit[0], (40u * half) >> 16);
  EXPECT_EQ(lit[1], (200u * full) >> 16);
  EXPECT_EQ(lit[2], (80u * full) >> 16);
  lit[0] = 200;
  c.ProcessFrame8(lit.data(), out.data(), nullptr, 1, false);
  EXPECT_EQ(lit[0], 255);
  EXPECT_EQ(c.PL_SetFfcStatus(0), S_OK);

  // Dark field: one frame with a hot pixel (200 against a mean of 4.5: above the mean and 16);
  // then subtraction and repair.
  ASSERT_EQ(c.PL_SetDfcStatus(static_cast<int32_t>(0xFF000001u)), S_OK);
  p.darkField.capture = true;
  std::vector<uint8_t> dark(8 * 6 + kTrailer, 2);
  dark[8 * 2 + 4] = 200;
  c.ProcessFrame8(dark.data(), out.data(), nullptr, 1, false);
  EXPECT_EQ(dfc_calls, 1);
  EXPECT_TRUE(p.darkField.ready);
  ASSERT_EQ(c.PL_SetDfcStatus(1), S_OK);
  std::vector<uint8_t> light(8 * 6 + kTrailer, 60);
  light[8 * 2 + 4] = 255;
  c.ProcessFrame8(light.data(), out.data(), nullptr, 1, false);
  EXPECT_EQ(light[0], 58);
  EXPECT_EQ(light[8 * 2 + 4], 58);  // repaired from its neighbours
  c.ffc_notify = c.dfc_notify = nullptr;
}

TEST_F(Zelcam_Frames, histograms_merged_over_worker_threads) {
  auto threaded = colour(64, 50);
  threaded->set_processor_count(8);
  threaded->InitPipeLineStep2();
  ASSERT_EQ(threaded->pipe8->workerCount, 3u);
  auto single = colour(64, 50);
  ASSERT_EQ(single->pipe8->workerCount, 0u);
  std::vector<uint8_t> raw(64 * 50 + kTrailer);
  for (size_t i = 0; i < 64 * 50; ++i) raw[i] = static_cast<uint8_t>(i * 7 % 251);
  std::vector<float> merged[2][4];
  int k = 0;
  for (auto* camera : {threaded.get(), single.get()}) {
    zel::ImagePipeline8& p = *camera->pipe8;
    Histogram_Seen seen;
    p.histogramCallback = &seen_histogram;
    p.histogramContext = &seen;
    p.histogramRequest = 1;
    std::vector<uint8_t> copy = raw, out(rgb_bytes(64, 50));
    camera->ProcessFrame8(copy.data(), out.data(), nullptr, 1, false);
    EXPECT_EQ(seen.calls, 1);
    for (int i = 0; i < 4; ++i) merged[k][i].assign(p.histogram[i], p.histogram[i] + 256);
    float total = 0;
    for (float v : merged[k][1]) total += v;
    EXPECT_NEAR(total, 1.0f, 1e-5);  // normalised by the frame's pixels
    ++k;
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(merged[0][i], merged[1][i]) << i;
  // Bands: 50 / 4 = 12 rows for each worker, the calling thread the other 14.
  zel::ImagePipeline8& p = *threaded->pipe8;
  int worker_rows[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < p.stage_log_size(); ++i)
    if (p.stage_log[i].stage == Stage::ColorStage)
      worker_rows[p.stage_log[i].band] += p.stage_log[i].rows;
  EXPECT_EQ(worker_rows[0], 14);
  EXPECT_EQ(worker_rows[1], 12);
  EXPECT_EQ(worker_rows[2], 12);
  EXPECT_EQ(worker_rows[3], 12);
}

TEST_F(Zelcam_Frames, wide_frames_narrowed_to_eight_bits) {
  auto camera = colour(8, 6);
  zel::PLHlperBase& c = *camera;
  c.SwitchPipeline(2, false, true);
  ASSERT_NE(c.pipe16, nullptr);
  zel::ImagePipeline16& p = *c.pipe16;
  const int values[3] = {4000, 2048, 16};
  auto raw = mosaic<uint16_t>(8, 6, 1, values, p.bayerColourTable);
  std::vector<uint8_t> out(rgb_bytes(8, 6));
  std::vector<uint16_t> wide(((8 * 3 + 1) & ~1) * 6);
  c.ProcessFrame16(raw.data(), out.data(), wide.data(), nullptr, 1, false);
  EXPECT_EQ(out[0], 4000 >> 4);
  EXPECT_EQ(out[1], 2048 >> 4);
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(wide[0], 4000);  // the wide output keeps the samples
  EXPECT_EQ(wide[2], 16);
  const std::vector<Stage> stages = calling_stages(p);
  EXPECT_EQ(std::count(stages.begin(), stages.end(), Stage::Narrow), 1);
  // The RGB48 output code keeps 16-bit samples in the output itself.
  c.output_format = 1;
  c.InitPipeLineStep1(0, 8, 6);
  c.SwitchPipeline(2, false, true);
  std::vector<uint16_t> out48(((8 * 3 + 1) & ~1) * 6);
  c.ProcessFrame16(raw.data(), reinterpret_cast<uint8_t*>(out48.data()), nullptr, nullptr, 1,
                   false);
  EXPECT_EQ(out48[0], 4000);
  EXPECT_EQ(out48[1], 2048);

  // Monochrome frames stay wide for the grey-16 code.
  const ModelInfo model = model_with(kMono12, 0);
  auto mono = make_camera_of<zel::CZelModel17>(&model, kMono12);
  mono->output_format = 4;
  mono->InitPipeLineStep1(0, 8, 6);
  mono->SwitchPipeline(2, false, true);
  std::vector<uint16_t> grey(8 * 6 + kTrailer, 3000), grey_out(8 * 6);
  mono->ProcessFrame16(grey.data(), reinterpret_cast<uint8_t*>(grey_out.data()), nullptr, nullptr,
                       1, false);
  EXPECT_EQ(grey_out[0], 3000);
  mono->output_format = 0;
  mono->InitPipeLineStep1(0, 8, 6);
  mono->SwitchPipeline(2, false, true);
  std::vector<uint8_t> grey8(rgb_bytes(8, 6));
  mono->ProcessFrame16(grey.data(), grey8.data(), nullptr, nullptr, 1, false);
  EXPECT_EQ(grey8[0], 3000 >> 4);

  // A model without a wide raw depth ignores wide frames.
  const ModelInfo eight = model_with(kColour12, 0, 0x2000);
  auto narrow_only = make_camera_of<zel::CZelModel19>(&eight, kColour12);
  std::vector<uint8_t> untouched(rgb_bytes(8, 6), 0x55);
  narrow_only->ProcessFrame16(raw.data(), untouched.data(), nullptr, nullptr, 1, false);
  EXPECT_EQ(untouched[0], 0x55);
}

TEST_F(Zelcam_Frames, frames_that_arrive_as_yuv) {
  auto camera = colour(4, 2);
  zel::PLHlperBase& c = *camera;
  c.pixel_format = 6;
  // Groups of (U, V, Y1, Y0): grey where U = V = 128.
  std::vector<uint8_t> raw = {128, 128, 116, 16, 128, 128, 255, 200,
                              128, 128, 40,  30, 128, 128, 10,  235};
  std::vector<uint8_t> out(rgb_bytes(4, 2));
  c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  // In the pipeline's layout: rows bottom-up.
  const int ys[8] = {16, 116, 200, 255, 30, 40, 235, 10};
  for (int i = 0; i < 8; ++i) {
    const uint8_t* px = out.data() + (1 - i / 4) * 12 + 3 * (i % 4);
    const int grey = std::clamp(static_cast<int>(1.164 * (ys[i] - 16)), 0, 255);
    EXPECT_NEAR(px[0], grey, 1) << i;
    EXPECT_EQ(px[0], px[1]);
    EXPECT_EQ(px[0], px[2]);
  }
  EXPECT_EQ(calling_stages(*c.pipe8),
            (std::vector<Stage>{Stage::ColorStage, Stage::Usm, Stage::TransformOutput}));
  // Code 11 goes through the library's 4:2:2 conversion.
  c.pixel_format = 11;
  std::vector<uint8_t> expected(4 * 2 * 3);
  zel::Yuv422ToRgb24(raw.data(), expected.data(), 4, 2);
  c.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 12, out.begin() + 12));
  EXPECT_TRUE(std::equal(expected.begin() + 12, expected.end(), out.begin()));
}

namespace {

// The pre-pass written plainly, sample by sample.
template <typename Sample>
std::vector<Sample> prepass_reference(const std::vector<Sample>& in, uint32_t w, uint32_t h,
                                      int depth) {
  std::vector<Sample> out(in.size(), 0);
  auto s = [&](uint32_t i, uint32_t x) { return static_cast<int>(in[i * w + x]); };
  for (uint32_t i = 0; i + 2 < h; ++i) {
    for (uint32_t x = 1; x + 1 < w; ++x) {
      const int a = s(i, x), b = s(i, x + 1), c = s(i + 2, x), d = s(i + 2, x + 1);
      const int mean = (a + b + c + d) / 4;
      int e = (d + s(i + 2, x - 1)) / 2 - c;
      int f = (b + s(i, x - 1)) / 2 - a;
      if (((i & 1) != 0) != ((i & 2) != 0)) std::swap(e, f);
      if (x & 1) {
        e = -e;
        f = -f;
      }
      int first, second, third;
      zel::ChannelsFromMeanAndDiffs(mean, e, f, &first, &second, &third, depth);
      const bool even_row = i % 2 == 0, even_col = x % 2 == 0;
      out[i * w + x] = static_cast<Sample>(even_row && even_col     ? first
                                           : !even_row && !even_col ? third
                                                                    : second);
    }
  }
  for (uint32_t i = 0; i < h; ++i) {
    out[i * w] = out[i * w + 2];
    out[i * w + w - 1] = out[i * w + w - 3];
  }
  auto row = [&](uint32_t to, uint32_t from) {
    std::copy_n(out.begin() + from * w, w, out.begin() + to * w);
  };
  row(0, 2);
  row(1, 3);
  row(h - 2, h - 4);
  row(h - 1, h - 3);
  return out;
}

}  // namespace

TEST_F(Zelcam_Frames, bayer_prepass_against_a_plain_reference) {
  for (const uint64_t flag : {uint64_t{0x100000000}, uint64_t{0x200000000}}) {
    const bool wide = flag == 0x200000000;
    auto camera = colour(37, 23, flag);
    zel::PLHlperBase& c = *camera;
    ASSERT_TRUE(c.work_buffer);
    if (wide) {
      std::vector<uint16_t> frame(37 * 23);
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i * 977 % 4096);
      const auto expected = prepass_reference(frame, 37, 23, 12);
      c.BayerPrepass16(frame.data(), 37, 23, 10);
      EXPECT_EQ(frame, expected);
      for (uint32_t i = 0; i < 23; ++i) {
        EXPECT_EQ(frame[i * 37], frame[i * 37 + 2]);
        EXPECT_EQ(frame[i * 37 + 36], frame[i * 37 + 34]);
      }
    } else {
      std::vector<uint8_t> frame(37 * 23);
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 31 % 256);
      const auto expected = prepass_reference(frame, 37, 23, 8);
      // Through the model's hook, as the frame thread calls it.
      camera->ModelHook214(reinterpret_cast<uint16_t*>(frame.data()), 37, 23, 9);
      EXPECT_EQ(frame, expected);
      EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 37, frame.begin() + 2 * 37));
    }
  }
  // Frames too small for the border copies, and models without the formats, stay as they are.
  auto camera = colour(37, 23, 0x200000000);
  for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{2, 10}, {10, 3}, {0, 0}}) {
    std::vector<uint16_t> frame(40, 77);
    camera->BayerPrepass16(frame.data(), w, h, 10);
    EXPECT_EQ(frame, std::vector<uint16_t>(40, 77)) << w << " x " << h;
  }
  std::vector<uint16_t> frame(37 * 23, 1000);
  camera->BayerPrepass16(frame.data(), 38, 23, 10);  // larger than the buffer: refused
  EXPECT_EQ(frame[0], 1000);
  auto plain = colour(37, 23);
  plain->BayerPrepass16(frame.data(), 37, 23, 10);
  EXPECT_EQ(frame[0], 1000);
}

TEST_F(Zelcam_Frames, the_model_hook_chooses_the_pass_by_the_pixel_code) {
  auto camera = colour(8, 6);
  zel::PLHlperBase& c = *camera;
  const int values[3] = {90, 90, 90};
  auto raw8 = mosaic<uint8_t>(8, 6, 1, values, c.pipe8->bayerColourTable);
  std::vector<uint8_t> out(rgb_bytes(8, 6), 0);
  camera->ProcessFrame(raw8.data(), 0, out.data(), nullptr, nullptr, 1, false);
  EXPECT_EQ(out[0], 90);
  c.SwitchPipeline(2, false, true);
  std::vector<uint16_t> raw16(8 * 6 + kTrailer, 1600);
  camera->ProcessFrame(raw16.data(), 2, out.data(), nullptr, nullptr, 1, false);
  EXPECT_EQ(out[0], 100);
}
