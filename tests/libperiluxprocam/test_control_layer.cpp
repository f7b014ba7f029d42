// The camera-control layer: what it takes from the model flags, the pipeline it builds, the
// two set-up steps, the switch between the 8-bit and the wide pipeline, defect lists, the
// rectangles it sends to the camera and the hand-overs to the pipeline.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/models/Sony_Timing.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/PLHlperBase.h"

namespace {

constexpr uint16_t kColour12 = 0x117A;  // ZelModel19: colour, formats 0 and 2
constexpr uint16_t kMono12 = 0x1160;    // ZelModel17: monochrome
constexpr uint16_t kCooled = 0x11EA;    // ZelModel25: cooler and fan
constexpr uint16_t kModes = 0x1162;     // ZelModel14: has the mode setting (flag 0x20)

class Zelcam_Control : public Zelcam_Camera_Test {};

std::vector<int> supported(const zel::PLHlperBase& layer) {
  std::vector<int> out;
  for (int code = 0; code < 12; ++code)
    if (layer.supported_format[code]) out.push_back(code);
  return out;
}

}  // namespace

TEST_F(Zelcam_Control, what_construction_takes_from_the_model_flags) {
  Open_Camera colour = open_camera(kColour12, false);
  zel::PLHlperBase& c = *colour.layer;
  EXPECT_EQ(supported(c), (std::vector<int>{0, 2}));
  EXPECT_EQ(c.supported_format_count, 2);
  EXPECT_EQ(c.mode, 0u);
  EXPECT_EQ(c.tec_on, 0u);
  EXPECT_EQ(c.bandwidth, 90);
  EXPECT_EQ(c.usm_radius, 2);
  EXPECT_EQ(c.default_cg_mode, 1);
  EXPECT_DOUBLE_EQ(c.curve_parameters[0], 0.5);
  EXPECT_DOUBLE_EQ(c.curve_parameters[2], 1.0);
  EXPECT_FALSE(c.color_bgr);
  EXPECT_TRUE(c.fixed_gains_on);
  EXPECT_TRUE(c.matrix_on);
  EXPECT_TRUE(c.workers_allowed);
  EXPECT_FALSE(c.upside_down);
  EXPECT_EQ(c.mosaic_code, 1u);
  EXPECT_EQ(c.full_width, 1920u);
  EXPECT_EQ(c.height, 1080u);
  ASSERT_EQ(c.defect_lists.size(), 1u);
  EXPECT_EQ(c.defect_lists[0].count, -1);
  // The factory's limits and defaults.
  EXPECT_EQ(c.expo_min, 244u);
  EXPECT_EQ(c.gain_max, 5000);
  EXPECT_EQ(c.ae_max_time, 350000u);
  EXPECT_EQ(c.ae_min_gain, 100);
  EXPECT_EQ(c.black_level, 48);  // 3 at 8 bits, held at 12 bits
  EXPECT_EQ(c.trigger_exposure, 5000000u);
  EXPECT_EQ(c.video_exposure, 10000u);
  EXPECT_EQ(c.speed, 2);

  Open_Camera cooled = open_camera(kCooled, false);
  EXPECT_EQ(cooled.layer->tec_on, 1u);
  Open_Camera modes = open_camera(kModes, false);
  EXPECT_EQ(modes.layer->mode, 1u);
  EXPECT_EQ(modes.layer->defect_lists.size(), 3u);  // two lists for the binned resolution

  // Every format flag counts.
  const ModelInfo many = model_with(kColour12, 0x1000 | 0x100000000 | 0x200000000 | 0x400000000);
  auto camera = make_camera_of<zel::CZelModel19>(&many, kColour12);
  EXPECT_EQ(supported(*camera), (std::vector<int>{0, 1, 2, 9, 10, 11}));
  EXPECT_EQ(camera->supported_format_count, 6);
}

TEST_F(Zelcam_Control, the_first_pipeline_and_its_creation_values) {
  Open_Camera cam = open_camera(kColour12, false);
  zel::PLHlperBase& c = *cam.layer;
  ASSERT_NE(c.pipe8, nullptr);
  EXPECT_EQ(c.pipe16, nullptr);
  zel::ImagePipeline8& p = *c.pipe8;
  EXPECT_EQ(p.sampleDepth, 8);
  EXPECT_EQ(p.cameraDepth, 12);
  EXPECT_EQ(p.bayerPattern, 1);
  EXPECT_TRUE(p.colourSensor);
  EXPECT_TRUE(p.cgCapable);
  EXPECT_TRUE(p.lightFrequencyOn);  // model flag bit 0
  EXPECT_TRUE(p.usb3Camera);
  EXPECT_EQ(p.bytesPerPixel, 3);
  // The three rectangles on the central fifth.
  const zel::Pixel_Rect centre{768, 432, 1152, 648};
  EXPECT_EQ(p.aeRect, centre);
  EXPECT_EQ(p.awbRect, centre);
  EXPECT_EQ(p.abbRect, centre);
  // Conversion tables over the 256 sample values.
  ASSERT_EQ(p.greyWeight[0].size(), 256u);
  EXPECT_DOUBLE_EQ(p.greyWeight[1][100], 58.7);
  EXPECT_EQ(p.lumaExpand[16], 0);
  EXPECT_EQ(p.lumaExpand[255], static_cast<int>((255 - 16) * 1.164));
  EXPECT_FALSE(p.conversion);  // delivered and processed sizes agree
  // Defaults of a new pipeline: temperature and tint mode and auto exposure on, as an id
  // without an option character opens.
  EXPECT_EQ(p.settings.aeTarget, 120);
  EXPECT_EQ(p.settings.aeEnabled, 1u);
  EXPECT_EQ(p.settings.aeTime, 10000u);
  EXPECT_EQ(p.settings.aeGain, 100);
  EXPECT_EQ(p.settings.saturation, 128);
  EXPECT_EQ(p.settings.gamma, 100);
  EXPECT_EQ(p.settings.temperature, 6503);
  EXPECT_EQ(p.settings.tint, 1000);
  EXPECT_EQ(p.settings.aeRectNorm[0], 4000000u);
  EXPECT_EQ(p.settings.abbRectNorm[3], 6000000u);
  EXPECT_EQ(p.settings.optionFlags, zel::kOptionCurvePoly | zel::kOptionCgBit0);
  EXPECT_EQ(p.aeMaxTime, 350000u);
  EXPECT_EQ(p.aeMaxGain, 500);
  EXPECT_EQ(p.ffcChangedCallback, &zel::PLHlperBase::ForwardFfcDone);
  EXPECT_EQ(p.calibrationContext, &c);

  // RGB-gain mode without auto exposure at open.
  const ModelInfo model = model_with(kColour12, 0);
  auto rgb = make_camera_of<zel::CZelModel19>(&model, kColour12, false, false);
  ASSERT_NE(rgb->pipe8, nullptr);
  EXPECT_EQ(rgb->pipe8->settings.temperature, 128 | 128 << 16);
  EXPECT_EQ(rgb->pipe8->settings.tint, 128);
  EXPECT_EQ(rgb->pipe8->settings.aeEnabled, 0u);

  Open_Camera mono = open_camera(kMono12, false);
  ASSERT_NE(mono.layer->pipe8, nullptr);
  EXPECT_EQ(mono.layer->pipe8->settings.chrome, 1);
  EXPECT_FALSE(mono.layer->pipe8->colourSensor);
  EXPECT_EQ(mono.layer->pipe8->bayerPattern, 4);
}

TEST_F(Zelcam_Control, no_frame_size_no_pipeline_and_every_reader_says_so) {
  ModelInfo model = model_with(kColour12, 0);
  auto camera = camera_without_pipeline(model);
  zel::PLHlperBase& c = *camera;
  EXPECT_EQ(c.pipe8, nullptr);
  EXPECT_EQ(c.pipe16, nullptr);
  int value = 7;
  EXPECT_EQ(c.GetFlip(&value), E_UNEXPECTED);
  EXPECT_EQ(value, 0);  // the flip reader also clears its output
  EXPECT_EQ(c.GetFlip(nullptr), E_POINTER);
  EXPECT_EQ(c.PutFlip(1), E_UNEXPECTED);
  EXPECT_EQ(c.GetRotate(&value), E_UNEXPECTED);
  EXPECT_EQ(c.GetRotate(nullptr), E_POINTER);
  EXPECT_FALSE(c.IsQuarterTurn());
  EXPECT_EQ(c.GetCG(), 1);  // the default mode
  EXPECT_EQ(c.GetCurve(), 0);
  EXPECT_EQ(c.GetProcessFlags(), 0);
  EXPECT_EQ(c.GetLowNoise(), 1);
  EXPECT_EQ(c.GetDemosaicMethod(1, &value), E_UNEXPECTED);
  uint32_t time = 0;
  EXPECT_EQ(c.GetAeExpoTime(&time), E_UNEXPECTED);
  EXPECT_EQ(c.PL_SetRotate(90), E_UNEXPECTED);
}

TEST_F(Zelcam_Control, small_readers_of_the_active_pipeline) {
  Open_Camera cam = open_camera(kColour12, false);
  zel::PLHlperBase& c = *cam.layer;
  zel::ImagePipeline8& p = *c.pipe8;
  int value = 0;
  EXPECT_EQ(c.PutFlip(3), S_OK);
  EXPECT_EQ(c.GetFlip(&value), S_OK);
  EXPECT_EQ(value, 3);
  const struct {
    uint32_t bits;
    int degrees;
  } rotations[] = {{0, 0}, {0x08, 90}, {0x10, 180}, {0x20, 270}, {0x18, 90}, {0x30, 180}};
  for (const auto& r : rotations) {
    p.settings.optionFlags = (p.settings.optionFlags & ~0x38u) | r.bits;
    EXPECT_EQ(c.GetRotate(&value), S_OK);
    EXPECT_EQ(value, r.degrees) << r.bits;
    EXPECT_EQ(c.IsQuarterTurn(), r.degrees == 90 || r.degrees == 270);
  }
  p.settings.optionFlags = zel::kOptionCgBit1;
  EXPECT_EQ(c.GetCG(), 2);
  p.settings.optionFlags = zel::kOptionCgBit0 | zel::kOptionCgBit1;
  EXPECT_EQ(c.GetCG(), 3);
  // The curve only when the pipeline's curve is on.
  p.settings.optionFlags = zel::kOptionCurveLinear;
  EXPECT_EQ(c.GetCurve(), 0);
  p.curveTableOn = true;
  EXPECT_EQ(c.GetCurve(), 1);
  p.settings.optionFlags = zel::kOptionCurvePoly;
  EXPECT_EQ(c.GetCurve(), 2);
  p.settings.processFlags = 0x45;
  EXPECT_EQ(c.GetProcessFlags(), 0x45);
  p.settings.optionFlags = zel::kOptionLowNoise;
  EXPECT_EQ(c.GetLowNoise(), 1);
  p.settings.optionFlags = 0;
  EXPECT_EQ(c.GetLowNoise(), 0);
  p.demosaicVideo = 2;
  p.demosaicStill = 3;
  EXPECT_EQ(c.GetDemosaicMethod(1, &value), S_OK);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(c.GetDemosaicMethod(2, &value), S_OK);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(c.GetDemosaicMethod(0, &value), E_INVALIDARG);  // the two differ
  p.demosaicStill = 2;
  EXPECT_EQ(c.GetDemosaicMethod(0, &value), S_OK);
  EXPECT_EQ(c.GetDemosaicMethod(5, &value), E_INVALIDARG);
  EXPECT_EQ(c.GetDemosaicMethod(1, nullptr), E_UNEXPECTED);

  // A model without the conversion-gain flag has mode 0 whatever the bits say.
  Open_Camera mono = open_camera(kCooled, false);
  mono.layer->pipe8->settings.optionFlags = zel::kOptionCgBit0;
  EXPECT_EQ(mono.layer->GetCG(), 0);
}

TEST(Zelcam_Control_Queries, maximum_depth_and_frame_time_out) {
  const struct {
    uint64_t flags;
    int depth;
  } cases[] = {{0x80000000, 8},          {0x1000, 10},          {0x2000, 12},
               {0x200000000, 12},        {0x4000, 14},          {0x8000, 16},
               {0x40000000, 24},         {0x1000 | 0x2000, 12}, {0x2000 | 0x4000, 14},
               {0x8000 | 0x40000000, 24}};
  for (const auto& c : cases) {
    ModelInfo model = model_with(kColour12, 0);
    model.flag = c.flags;
    auto camera = make_camera_of<zel::CZelModel19>(&model, kColour12);
    // The control layer's own order: the widest depth wins (unlike the exported query,
    // which takes 10 bits first).
    EXPECT_EQ(camera->GetMaxBitDepth(), c.depth) << std::hex << c.flags;
  }
  ModelInfo model = model_with(kColour12, 0);
  auto camera = make_camera_of<zel::CZelModel19>(&model, kColour12);
  EXPECT_EQ(camera->GetFrameTimeout(), 1000000000 / 1000 + 3000);
  camera->CUsb::set_trigger_mode(1, 1);
  EXPECT_EQ(camera->GetFrameTimeout(), -1);  // a trigger waits for ever
}

TEST_F(Zelcam_Control, a_resolution_change_rebuilds_the_pipeline_keeping_its_settings) {
  Open_Camera cam = open_camera(kModes, true);  // ZelModel14: 1280 x 960 and 640 x 480
  zel::PLHlperBase& c = *cam.layer;
  c.pipe8->settings.hue = 33;
  c.pipe8->demosaicVideo = 2;
  c.pipe8->settings.blackLevel[0] = 9;
  c.InitPipeLineStep1(1, 640, 480);
  ASSERT_NE(c.pipe8, nullptr);
  EXPECT_EQ(c.resolution_index, 1);
  EXPECT_EQ(c.full_width, 640u);
  EXPECT_EQ(c.height, 480u);
  EXPECT_EQ(c.pipe8->width, 640u);
  EXPECT_EQ(c.pipe8->settings.hue, 33);  // exported and imported again
  EXPECT_EQ(c.pipe8->demosaicVideo, 2);
  EXPECT_EQ(c.pipe8->settings.blackLevel[0], 9);
  EXPECT_EQ(c.pipe8->aeRect, (zel::Pixel_Rect{256, 192, 384, 288}));
  EXPECT_FALSE(c.work_buffer);  // no pre-pass format

  // With a settings key only the level range survives, and the black balance starts at 0.
  c.settings_key = "Software\\Zel";
  const uint8_t low[4] = {10, 11, 12, 13}, high[4] = {200, 201, 202, 203};
  c.SetLevelRange(low, high);
  c.InitPipeLineStep1(0, 1280, 960);
  EXPECT_EQ(c.pipe8->settings.hue, 0);
  EXPECT_EQ(c.pipe8->settings.blackLevel[0], 0);
  EXPECT_EQ(c.pipe8->demosaicVideo, 2);
  EXPECT_EQ(std::memcmp(c.pipe8->settings.levelLow, low, 4), 0);
  EXPECT_EQ(std::memcmp(c.pipe8->settings.levelHigh, high, 4), 0);
  c.settings_key = nullptr;

  // The Bayer pre-pass buffer follows the pre-pass format flags.
  ModelInfo packed = model_with(kColour12, 0x200000000);
  auto wide = make_camera_of<zel::CZelModel19>(&packed, kColour12);
  wide->InitPipeLineStep1(0, 1920, 1080);
  EXPECT_EQ(wide->work_buffer.size(), 1920u * 1080 * 2);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide->work_buffer.get()) % 1024, 0u);
  ModelInfo narrow = model_with(kColour12, 0x100000000);
  auto eight = make_camera_of<zel::CZelModel19>(&narrow, kColour12);
  eight->InitPipeLineStep1(0, 1920, 1080);
  EXPECT_EQ(eight->work_buffer.size(), 1920u * 1080);
}

TEST_F(Zelcam_Control, the_image_processor_switches_after_each_geometry_set_up) {
  const ModelInfo isp = model_with(kColour12, 0x40000);
  add_camera(kColour12, 1, 5);
  auto camera = make_camera_of<zel::CZelModel19>(&isp, kColour12);
  ASSERT_EQ(camera->control()->CheckInitUSB(), S_OK);
  Sim::Sim_Zelcam_Camera& sim = *cameras.back();
  sim.clear_requests();
  camera->InitPipeLineStep1(0, 1920, 1080);
  // The camera's white balance and colour matrix are switched on.
  EXPECT_EQ(sim.writes_to(0xFC00), (std::vector<uint16_t>{1}));
  EXPECT_EQ(sim.writes_to(0xF800), (std::vector<uint16_t>{1}));
  EXPECT_TRUE(camera->pipe8->cameraColour);
}

TEST_F(Zelcam_Control, stream_start_step_with_bandwidth_and_precise_rate) {
  // Every model has the precise range 1 to 2 (none sets the transport's own): the start
  // brings bandwidth and precise value into range, and no camera takes either.
  Open_Camera cam = open_camera(kColour12, true);
  zel::PLHlperBase& c = *cam.layer;
  const struct {
    uint8_t bandwidth;
    uint32_t precise;
    uint8_t started_bandwidth;
    uint32_t started_precise;
  } cases[] = {{0, 0, 90, 1}, {150, 5, 90, 2}, {40, 2000, 40, 2}, {100, 1, 100, 1}};
  for (const auto& k : cases) {
    c.bandwidth = k.bandwidth;
    c.precise = k.precise;
    c.InitPipeLineStep2();
    EXPECT_EQ(c.bandwidth, k.started_bandwidth);
    EXPECT_EQ(c.precise, k.started_precise);
  }
}

TEST_F(Zelcam_Control, worker_threads_by_the_number_of_processors) {
  const struct {
    uint16_t product;
    int processors;
    unsigned workers;
  } cases[] = {{kColour12, 1, 0}, {kColour12, 2, 0}, {kColour12, 3, 0},  {kColour12, 4, 1},
               {kColour12, 7, 1}, {kColour12, 8, 3}, {kColour12, 12, 3}, {kMono12, 12, 0}};
  uint8_t address = 5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.processors);
    Open_Camera cam = open_camera(c.product, true, address++);
    cam.layer->set_processor_count(c.processors);
    cam.layer->InitPipeLineStep2();
    ASSERT_NE(cam.layer->pipe8, nullptr);
    EXPECT_EQ(cam.layer->pipe8->workerCount, c.workers);
    EXPECT_EQ(cam.layer->pipe8->multiThreaded, c.workers > 0);
    EXPECT_EQ((cam.layer->pipe8->settings.processFlags & 0xC0) == 0xC0, c.workers > 0);
    close_camera(cam);  // stops and joins the workers
  }
  // Worker threads may be refused; a camera with its own image processor needs none.
  const ModelInfo isp = model_with(kColour12, 0x40000);
  auto camera = make_camera_of<zel::CZelModel19>(&isp, kColour12);
  camera->set_processor_count(12);
  camera->InitPipeLineStep2();
  EXPECT_EQ(camera->pipe8->workerCount, 0u);
  Open_Camera refused = open_camera(kColour12, false, address);
  refused.layer->workers_allowed = false;
  refused.layer->set_processor_count(12);
  refused.layer->InitPipeLineStep2();
  EXPECT_EQ(refused.layer->pipe8->workerCount, 0u);
}

namespace {
int exposure_calls = 0;
void count_exposure(void*) { ++exposure_calls; }
}  // namespace

TEST_F(Zelcam_Control, stream_start_applies_exposure_auto_exposure_and_hardware_settings) {
  Open_Camera cam = open_camera(kCooled, true);
  zel::PLHlperBase& c = *cam.layer;
  c.pipe8->settings.aeEnabled = 1;
  c.exposure_callback = &count_exposure;
  exposure_calls = 0;
  c.tec_target = -150;
  c.fan_speed = 1;
  cam.sim->clear_requests();
  c.InitPipeLineStep2();
  EXPECT_EQ(c.pipe8->aeResultCallback, &zel::PLHlperBase::ExpoProcBoth);
  EXPECT_EQ(c.pipe8->aeResultContext, &c);
  EXPECT_EQ(c.pipe8->aeFrameCount, 2u);
  // Forced time and forced gain, and the time once more as auto exposure starts on a model
  // that rounds for mains flicker.
  EXPECT_EQ(exposure_calls, 3);
  // ZelModel25 at the line length of its construction: the exposure's shutter line, gain
  // 100 % as code 160, black level 48 at 12 bits as 3 at 8 bits in the register's units (x 4),
  // the cooler target, the fan on and the cooler powered.
  const Sim::Sim_Zelcam_Camera& sim = *cam.sim;
  EXPECT_EQ(spi_values(sim, 0x0057).back(), zel::Exposure4640(10000, 6440, 3809, true).shutter);
  EXPECT_EQ(spi_values(sim, 0x0052).back(), 160);
  EXPECT_EQ(spi_values(sim, 0x01CC).back(), 12);
  EXPECT_EQ(fpga_values(sim, 0x2600).back(), 0xFF6A);  // -15.0 degrees
  EXPECT_EQ(fpga_values(sim, 0xB000).back(), 0);       // the fan's start
  EXPECT_EQ(fpga_values(sim, 0x2700).back(), 1);
  c.exposure_callback = nullptr;
}

TEST_F(Zelcam_Control, switching_pipelines_moves_the_black_balance_with_the_depth) {
  // A model with formats 0 and 1 only (10 bits).
  const ModelInfo ten = model_with(kColour12, 0x1000, 0x2000);
  auto camera = make_camera_of<zel::CZelModel19>(&ten, kColour12);
  zel::PLHlperBase& c = *camera;
  EXPECT_EQ(c.supported_format_count, 2);
  // Not started: only the code is stored; the next start builds the pipeline.
  c.SwitchPipeline(1, false, false);
  EXPECT_EQ(c.pixel_format, 1);
  EXPECT_NE(c.pipe8, nullptr);
  c.pixel_format = 0;

  c.pipe8->settings.hue = -20;
  c.pipe8->highlightAeRect = 1;
  c.PL_SetBlackBalance(5, 6, 7);
  c.SwitchPipeline(1, false, true);
  ASSERT_NE(c.pipe16, nullptr);
  EXPECT_EQ(c.pipe8, nullptr);
  EXPECT_EQ(c.pixel_format, 1);
  EXPECT_TRUE(c.IsWideFormatActive());
  EXPECT_EQ(c.pipe16->sampleDepth, 10);
  EXPECT_EQ(c.pipe16->settings.blackLevel[0], 20);
  EXPECT_EQ(c.pipe16->settings.blackLevel[2], 28);
  EXPECT_EQ(c.pipe16->settings.hue, -20);
  EXPECT_EQ(c.pipe16->highlightAeRect, 1);
  ASSERT_EQ(c.pipe16->greyWeight[0].size(), 65536u);
  EXPECT_TRUE(c.pipe16->conversion);  // an 8-bit output needs a wide work image
  c.SwitchPipeline(1, false, true);   // already wide: nothing
  EXPECT_EQ(c.pipe16->settings.blackLevel[0], 20);

  c.SwitchPipeline(0, false, true);
  ASSERT_NE(c.pipe8, nullptr);
  EXPECT_EQ(c.pipe16, nullptr);
  EXPECT_EQ(c.pipe8->settings.blackLevel[0], 5);
  EXPECT_EQ(c.pipe8->settings.blackLevel[1], 6);

  // Loading a preset starts the black balance from 0.
  c.SwitchPipeline(1, true, true);
  ASSERT_NE(c.pipe16, nullptr);
  EXPECT_EQ(c.pipe16->settings.blackLevel[0], 0);

  // A wide target with neither pipeline changes nothing.
  ModelInfo empty = ten;
  auto sizeless = camera_without_pipeline(empty);
  sizeless->SwitchPipeline(1, false, true);
  EXPECT_EQ(sizeless->pixel_format, 0);
}

TEST_F(Zelcam_Control, defect_lists_choice_and_validation) {
  Open_Camera modes = open_camera(kModes, false);
  zel::PLHlperBase& m = *modes.layer;
  EXPECT_EQ(m.DefectListIndex(0), 0u);
  m.mode = 0;
  EXPECT_EQ(m.DefectListIndex(1), 1u);
  m.mode = 1;
  EXPECT_EQ(m.DefectListIndex(1), 2u);
  Open_Camera plain = open_camera(kColour12, false);
  EXPECT_EQ(plain.layer->DefectListIndex(1), 1u);

  zel::PLHlperBase& c = *plain.layer;
  const uint32_t w = 1920, h = 1080;
  // Entries outside the frame are dropped; the others stay where they are, usable in the
  // interior (two pixels from every edge).
  const struct {
    int32_t x, y;
    bool kept;
    int32_t usable;
  } entries[] = {{-3, 500, false, 0},   {0, 500, true, 0},    {1, 500, true, 0},
                 {2, 500, true, 1},     {1917, 500, true, 1}, {1918, 500, true, 0},
                 {1919, 500, true, 0},  {1920, 500, false, 0}, {5000, 500, false, 0},
                 {500, 1, true, 0},     {500, 1078, true, 0}, {500, 1077, true, 1},
                 {500, -1, false, 0},   {500, 1080, false, 0}};
  zel::Defect_List& list = c.defect_lists[0];
  std::vector<zel::Defect_Pixel> kept;
  for (const auto& e : entries) {
    list.entries.push_back(zel::Defect_Pixel{e.x, e.y, 0});
    if (e.kept) kept.push_back(zel::Defect_Pixel{e.x, e.y, e.usable});
  }
  list.count = static_cast<int32_t>(list.entries.size());
  c.UpdateResolution();
  ASSERT_EQ(list.entries.size(), kept.size());
  EXPECT_EQ(list.count, static_cast<int32_t>(kept.size()));
  ASSERT_EQ(c.current_defect_count, kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(list.entries[i].x, kept[i].x) << i;
    EXPECT_EQ(list.entries[i].y, kept[i].y) << i;
    EXPECT_EQ(list.entries[i].usable, kept[i].usable) << i;
  }
  // Once per list: a second validation with other sizes changes nothing.
  c.ValidateDefectList(0, 100, 100);
  EXPECT_EQ(list.entries[3].usable, 1);
  (void)w;
  (void)h;
  c.ResetDefectLists();
  EXPECT_EQ(list.count, -1);
  EXPECT_FALSE(list.validated);
  EXPECT_EQ(c.current_defect_count, 0u);
  c.UpdateResolution();  // an empty list stays empty
  EXPECT_EQ(c.current_defects, nullptr);
}

TEST_F(Zelcam_Control, rectangles_go_to_the_camera_only_inside_the_region) {
  const ModelInfo isp = model_with(kColour12, 0x40000);
  add_camera(kColour12, 1, 5);
  auto camera = make_camera_of<zel::CZelModel19>(&isp, kColour12);
  ASSERT_EQ(camera->control()->CheckInitUSB(), S_OK);
  Sim::Sim_Zelcam_Camera& sim = *cameras.back();
  sim.clear_requests();
  camera->SendAuxRects();
  // The central fifth of 1920 x 1080, x and width in units of 4, rows from the top.
  EXPECT_EQ(sim.writes_to(0x3200), (std::vector<uint16_t>{192}));
  EXPECT_EQ(sim.writes_to(0x3400), (std::vector<uint16_t>{432}));
  EXPECT_EQ(sim.writes_to(0x3600), (std::vector<uint16_t>{96}));
  EXPECT_EQ(sim.writes_to(0x3800), (std::vector<uint16_t>{216}));
  EXPECT_EQ(sim.writes_to(0x7200), (std::vector<uint16_t>{192}));
  // A region that cuts the rectangle: nothing is written.
  camera->CUsb::SetRequestedRoi(zel::Roi{0, 0, 800, 600});
  camera->CUsb::TakeRequestedRoi(true);
  sim.clear_requests();
  camera->SendAuxRects();
  EXPECT_TRUE(sim.writes_to(0x3200).empty());
  // One that holds it: coordinates relative to the region, rows counted from its top.
  camera->CUsb::SetRequestedRoi(zel::Roi{400, 100, 1600, 1000});
  camera->CUsb::TakeRequestedRoi(true);
  sim.clear_requests();
  camera->RefreshAuxRects();
  EXPECT_EQ(sim.writes_to(0x3200), (std::vector<uint16_t>{(768 - 400) / 4}));
  EXPECT_EQ(sim.writes_to(0x3400), (std::vector<uint16_t>{432 - 100}));
  // A region below the rectangle's rows does not hold it.
  camera->CUsb::SetRequestedRoi(zel::Roi{400, 500, 1600, 1000});
  camera->CUsb::TakeRequestedRoi(true);
  sim.clear_requests();
  camera->RefreshAuxRects();
  EXPECT_TRUE(sim.writes_to(0x3400).empty());
  // Models that do not process in the camera refresh nothing.
  Open_Camera plain = open_camera(kMono12, true, 6);
  plain.sim->clear_requests();
  plain.layer->RefreshAuxRects();
  EXPECT_TRUE(plain.sim->writes_to(0x3200).empty());
}

TEST_F(Zelcam_Control, colour_matrix_hand_over) {
  Open_Camera cam = open_camera(kColour12, false);
  zel::PLHlperBase& c = *cam.layer;
  zel::ImagePipeline8& p = *c.pipe8;
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  auto matrix_is = [&](const double(&m)[9]) {
    for (int i = 0; i < 9; ++i)
      if (std::abs(p.colourMatrix[i] - m[i]) > 1e-12) return false;
    return true;
  };
  // A first coefficient of 0 or below is never handed over.
  const double zero_first[9] = {0, 0.5, 0.5, 0.5, 0.3, 0.2, 1, 1, 0};
  std::copy(std::begin(zero_first), std::end(zero_first), c.colour_matrix);
  c.ApplyColorMatrix();
  EXPECT_TRUE(matrix_is(identity));
  EXPECT_FALSE(p.colourMatrixOn);
  c.colour_matrix[0] = -1;
  c.ApplyColorMatrix();
  EXPECT_TRUE(matrix_is(identity));

  const double given[9] = {0.5, 0.3, 0.2, 1, 1, 0, 1, -1, 0};
  std::copy(std::begin(given), std::end(given), c.colour_matrix);
  c.ApplyColorMatrix();
  // (0.5, 0.3, 0.2) sums to 1 and stays; (1, 1, 0) is brought to a sum of 1; (1, -1, 0) sums
  // to nothing and stays as it is.
  const double expected[9] = {0.5, 0.3, 0.2, 0.5, 0.5, 0, 1, -1, 0};
  EXPECT_TRUE(matrix_is(expected));
  EXPECT_TRUE(p.colourMatrixOn);
  EXPECT_EQ(p.tables().matrix->combinedMatrixQ14[3], 8192);
  c.matrix_on = false;
  c.ApplyColorMatrix();
  EXPECT_TRUE(matrix_is(identity));
}

TEST_F(Zelcam_Control, white_balance_and_linear_table_hand_overs) {
  Open_Camera cam = open_camera(kColour12, false);
  zel::PLHlperBase& c = *cam.layer;
  zel::ImagePipeline8& p = *c.pipe8;
  c.fixed_wb_gains[0] = 300;
  c.fixed_wb_gains[1] = 256;
  c.fixed_wb_gains[2] = 200;
  c.fixed_gains_on = false;
  c.ApplyInitWBGain();
  EXPECT_EQ(std::vector<int>(p.wbInitGain, p.wbInitGain + 3), (std::vector<int>{256, 256, 256}));
  c.fixed_gains_on = true;
  c.ApplyInitWBGain();
  EXPECT_EQ(std::vector<int>(p.wbInitGain, p.wbInitGain + 3), (std::vector<int>{300, 256, 200}));
  EXPECT_TRUE(p.tables().wb->wbTablesOn);

  // The caller's table is copied: changing it afterwards reaches no pipeline.
  std::vector<uint8_t> lut8(256);
  std::vector<uint16_t> lut16(4096);
  for (int i = 0; i < 256; ++i) lut8[i] = static_cast<uint8_t>(255 - i);
  for (int i = 0; i < 4096; ++i) lut16[i] = static_cast<uint16_t>(4095 - i);
  c.SetUserLinear(lut8.data(), lut16.data());
  ASSERT_NE(p.userTable, nullptr);
  EXPECT_NE(p.userTable, lut8.data());
  lut8.assign(256, 7);
  EXPECT_EQ(p.userTable[0], 255);
  EXPECT_EQ(p.userTable[255], 0);
  ASSERT_EQ(c.user_lut16.size(), 65536u);
  EXPECT_EQ(c.user_lut16[4095], 0);
  EXPECT_EQ(c.user_lut16[65535], 0);  // samples beyond 12 bits take the last entry
  // A null table leaves the current one in place.
  const uint8_t* before = p.userTable;
  c.SetUserLinear(nullptr, nullptr);
  EXPECT_EQ(p.userTable, before);
  // A rebuilt pipeline gets the copy again.
  c.InitPipeLineStep1(0, 1920, 1080);
  EXPECT_EQ(c.pipe8->userTable, c.user_lut8.data());
}

TEST_F(Zelcam_Control, pixel_format_changes_by_the_number_of_formats) {
  Open_Camera cam = open_camera(kColour12);  // formats 0 and 2
  zel::PLHlperBase& c = *cam.layer;
  cam.sim->clear_requests();
  c.SetPixelFormat(5, false, true);  // not supported: ignored
  EXPECT_EQ(c.pixel_format, 0);
  EXPECT_TRUE(fpga_values(*cam.sim, 0x0200).empty());
  // ZelModel19 starts its sensor again in the new sample width (FPGA 0x0200).
  c.SetPixelFormat(2, false, true);
  EXPECT_EQ(c.pixel_format, 2);
  ASSERT_NE(c.pipe16, nullptr);
  EXPECT_EQ(fpga_values(*cam.sim, 0x0200), (std::vector<uint16_t>{1}));
  EXPECT_EQ(black_levels_19(*cam.sim).back(), 48);  // the wide units as they are
  c.SetPixelFormat(0, false, true);
  EXPECT_NE(c.pipe8, nullptr);
  EXPECT_EQ(fpga_values(*cam.sim, 0x0200).back(), 0);
  EXPECT_EQ(black_levels_19(*cam.sim).back(), 3 * 4);
  close_camera(cam);

  // Three or more formats: the sensor's own hook follows the pipeline switch.
  const ModelInfo many = model_with(kColour12, 0x1000 | 0x100000000);
  add_camera(kColour12, 1, 6);
  auto camera = make_camera_of<zel::CZelModel19>(&many, kColour12, true, false, 6);
  ASSERT_EQ(camera->control()->CheckInitUSB(), S_OK);
  Sim::Sim_Zelcam_Camera& sim = *cameras.back();
  sim.clear_requests();
  camera->SetPixelFormat(9, false, true);
  EXPECT_EQ(camera->pixel_format, 9);
  EXPECT_TRUE(fpga_values(sim, 0x0200).empty());  // not the two-format rule
  camera->SetPixelFormat(2, false, true);
  EXPECT_EQ(camera->pixel_format, 2);
  ASSERT_NE(camera->pipe16, nullptr);
  EXPECT_TRUE(fpga_values(sim, 0x0200).empty());
}

TEST_F(Zelcam_Control, grabbed_frames_have_their_defect_pixels_corrected_by_the_pipeline_of_their_depth) {
  struct Row {
    const char* what;
    uint8_t code;     // of the grabbed frame
    bool wide_pipe;   // the 12-bit pipeline active
    bool window;      // a read-out window of 640 x 480 at (64, 32)
    bool corrected;
  };
  const Row rows[] = {
      {"8-bit frame, 8-bit pipeline", 0, false, false, true},
      {"12-bit frame, 12-bit pipeline", 2, true, false, true},
      {"8-bit frame in a read-out window", 0, false, true, true},
      {"12-bit frame, 8-bit pipeline: none of its depth", 2, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Open_Camera cam = open_camera(kColour12, false);
    zel::PLHlperBase& c = *cam.layer;
    if (row.wide_pipe) {
      c.SetPixelFormat(2, false, true);
      ASSERT_NE(c.pipe16, nullptr);
    }
    for (zel::Defect_List& list : c.defect_lists) {
      list.entries = {{100, 100, 0}};
      list.count = 1;
      list.validated = false;
    }
    c.UpdateResolution();
    ASSERT_EQ(c.current_defect_count, 1u);
    const zel::Roi window{64, 32, 64 + 640, 32 + 480};
    const uint32_t w = row.window ? 640 : c.width, h = row.window ? 480 : c.height;
    const bool wide = row.code == 2;
    std::vector<uint16_t> samples(size_t{w} * h);
    std::mt19937 rng(40);
    for (uint16_t& v : samples) v = static_cast<uint16_t>(rng() & (wide ? 0xFFF : 0xFF));
    std::vector<uint8_t> bytes(wide ? samples.size() * 2 : samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
      if (wide)
        std::memcpy(&bytes[2 * i], &samples[i], 2);
      else
        bytes[i] = static_cast<uint8_t>(samples[i]);
    }
    zel::Frame_Record frame;
    frame.pixels = frame.receive = bytes.data();
    frame.pixel_format = row.code;
    c.CorrectGrabbedFrame(frame, c.width, c.height, row.window ? &window : nullptr);

    const uint32_t dx = row.window ? 100 - 64 : 100, dy = row.window ? 100 - 32 : 100;
    const auto at = [&](uint32_t x, uint32_t y) {
      const size_t i = size_t{y} * w + x;
      if (!wide) return static_cast<unsigned>(bytes[i]);
      uint16_t v;
      std::memcpy(&v, &bytes[2 * i], 2);
      return static_cast<unsigned>(v);
    };
    const auto before = [&](uint32_t x, uint32_t y) { return unsigned{samples[size_t{y} * w + x]}; };
    const unsigned mean =
        (before(dx - 2, dy) + before(dx + 2, dy) + before(dx, dy - 2) + before(dx, dy + 2)) / 4;
    ASSERT_NE(mean, before(dx, dy));
    EXPECT_EQ(at(dx, dy), row.corrected ? mean : before(dx, dy));
    size_t changed = 0;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) changed += at(x, y) != before(x, y);
    EXPECT_EQ(changed, row.corrected ? 1u : 0u);
    close_camera(cam);
  }
}
