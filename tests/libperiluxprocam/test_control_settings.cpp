// Exposure, gain, black level, mains frequency and the other settings of the control layer,
// checked in the pipeline's fields and in the register writes the simulated camera saw: model
// 19's shutter line and frame length, gain code and black level, model 25's cooler and fan.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/models/Sony_Timing.h"

namespace {

constexpr uint16_t kColour12 = 0x117A;  // ZelModel19: colour, 12 bits, flicker rounding
constexpr uint16_t kCooled = 0x11EA;    // ZelModel25: cooler, fan, no conversion gain

constexpr uint64_t kLowNoise = kFeatureLowNoise;
constexpr uint64_t kHeat = kFeatureHeat;
constexpr uint64_t kLevelRange = kFeatureLevelRange;
constexpr uint64_t kPrecise = kFeaturePrecise;

int exposure_calls = 0;
void count_exposure(void*) { ++exposure_calls; }

class Zelcam_Settings : public Zelcam_Camera_Test {
 protected:
  // A camera of the test's own flags, opened over the simulated camera at address 5.
  template <typename Camera>
  Sim::Sim_Zelcam_Camera& open(Camera& camera) {
    EXPECT_EQ(camera.control()->CheckInitUSB(), S_OK);
    Sim::Sim_Zelcam_Camera& sim = *cameras.back();
    sim.clear_requests();
    return sim;
  }
};

}  // namespace

TEST_F(Zelcam_Settings, exposure_time_writes_only_changes_but_always_tells_the_caller) {
  Open_Camera cam = open_camera(kColour12);
  zel::PLHlperBase& c = *cam.layer;
  c.pipe8->settings.lightFrequency = 2;  // no rounding here
  c.exposure_callback = &count_exposure;
  exposure_calls = 0;
  cam.sim->clear_requests();
  EXPECT_EQ(c.PL_SetExpoTime(20000), S_OK);
  EXPECT_EQ(c.pipe8->currentExposure, 20000u);
  EXPECT_EQ(c.pipe8->settings.aeTime, 20000u);
  EXPECT_EQ(c.video_exposure, 20000u);
  EXPECT_EQ(exposures_19(*cam.sim), (std::vector<Shutter_Frame_Pair>{exposure_19(20000)}));
  c.ExpoProcTime(false);  // unchanged: no write
  EXPECT_EQ(exposures_19(*cam.sim).size(), 1u);
  EXPECT_EQ(exposure_calls, 2);
  c.ExpoProcTime(true);
  EXPECT_EQ(exposures_19(*cam.sim).size(), 2u);
  EXPECT_EQ(exposure_calls, 3);

  EXPECT_EQ(c.PL_SetExpoTime(243), E_INVALIDARG);
  EXPECT_EQ(c.PL_SetExpoTime(1000000001), E_INVALIDARG);
  // In trigger mode the time is kept as the trigger exposure.
  cam.usb->set_trigger_mode(1, 1);
  c.pipe8->aeStatus = 3;
  EXPECT_EQ(c.PL_SetExpoTime(70000), S_OK);
  EXPECT_EQ(c.trigger_exposure, 70000u);
  EXPECT_EQ(c.video_exposure, 20000u);
  EXPECT_EQ(c.pipe8->aeStatus, 0);
  EXPECT_EQ(exposures_19(*cam.sim).back(), exposure_19(70000));
  // Out of the model's range the pipeline's wish is clamped before it is written.
  c.pipe8->currentExposure = 5;
  c.ExpoProcTime(false);
  EXPECT_EQ(c.last_exposure, 244u);
  c.exposure_callback = nullptr;

  // Only a layer with a settings key applies the exposure of the mode again.
  cam.sim->clear_requests();
  c.ReapplyExpoTimeForMode();
  EXPECT_TRUE(exposures_19(*cam.sim).empty());
  c.settings_key = "Software\\Zel";
  c.ReapplyExpoTimeForMode();
  EXPECT_EQ(c.pipe8->currentExposure, 70000u);
  c.settings_key = nullptr;
}

TEST_F(Zelcam_Settings, gain_and_the_automatic_exposure_result) {
  Open_Camera cam = open_camera(kColour12);
  zel::PLHlperBase& c = *cam.layer;
  c.pipe8->settings.lightFrequency = 2;
  cam.sim->clear_requests();
  c.ExpoProcAGain(50, false);  // below the minimum
  c.ExpoProcAGain(9000, false);
  c.ExpoProcAGain(5000, false);  // the same as the last clamp: nothing
  c.ExpoProcAGain(5000, true);
  // Codes of 0.1 dB: 100 % and 5000 % (the clamp of 9000 %) twice.
  EXPECT_EQ(gains_19(*cam.sim), (std::vector<uint16_t>{0, 339, 339}));
  EXPECT_EQ(c.last_gain, 5000);

  // What auto exposure reports is applied without force.
  c.pipe8->currentExposure = 33000;
  cam.sim->clear_requests();
  zel::PLHlperBase::ExpoProcBoth(300, &c);
  zel::PLHlperBase::ExpoProcBoth(300, &c);
  EXPECT_EQ(exposures_19(*cam.sim), (std::vector<Shutter_Frame_Pair>{exposure_19(33000)}));
  EXPECT_EQ(gains_19(*cam.sim), (std::vector<uint16_t>{95}));  // 300 %

  EXPECT_EQ(c.PL_SetAutoExpoEnable(true), S_OK);
  EXPECT_EQ(c.pipe8->settings.aeEnabled, 1u);
  EXPECT_EQ(c.pipe8->aeFrameCount, 2u);
  EXPECT_EQ(c.pipe8->aeResultCallback, &zel::PLHlperBase::ExpoProcBoth);
  EXPECT_EQ(c.PL_SetAutoExpoEnable(false), S_OK);
  EXPECT_EQ(c.pipe8->settings.aeEnabled, 0u);
  EXPECT_EQ(c.pipe8->aeResultCallback, &zel::PLHlperBase::ExpoProcBoth);
}

TEST_F(Zelcam_Settings, automatic_exposure_limits) {
  Open_Camera cam = open_camera(kColour12, false);
  zel::PLHlperBase& c = *cam.layer;
  const struct {
    uint32_t time;
    uint16_t gain;
    uint32_t stored_time;
    uint16_t stored_gain;
  } upper[] = {{0, 0, 350000, 500},
               {100, 0, 350000, 500},  // below the model's minimum exposure
               {2000000000, 9999, 1000000000, 5000},
               {50000, 50, 50000, 500},
               {40000, 800, 40000, 800}};
  for (const auto& u : upper) {
    c.SetMaxAutoExpoTimeAGain(u.time, u.gain);
    EXPECT_EQ(c.ae_max_time, u.stored_time) << u.time;
    EXPECT_EQ(c.ae_max_gain, u.stored_gain) << u.gain;
    EXPECT_EQ(c.pipe8->aeMaxTime, u.stored_time);
    EXPECT_EQ(c.pipe8->aeMaxGain, u.stored_gain);
  }
  c.SetMinAutoExpoTimeAGain(0, 0);
  EXPECT_EQ(c.ae_min_time, 10000u);
  EXPECT_EQ(c.ae_min_gain, 100);
  EXPECT_EQ(c.pipe8->aeMinTime, 10000u);
  c.SetMinAutoExpoTimeAGain(5, 20);
  EXPECT_EQ(c.ae_min_time, 244u);
  EXPECT_EQ(c.ae_min_gain, 100);
  EXPECT_EQ(c.pipe8->aeMinTime, 10000u);  // not above the model's minimum: left as it was
  c.SetMinAutoExpoTimeAGain(30000, 200);
  EXPECT_EQ(c.pipe8->aeMinTime, 30000u);
  EXPECT_EQ(c.pipe8->aeMinGain, 200);
}

TEST_F(Zelcam_Settings, mains_frequency_rounds_the_exposure_on_models_that_ask_for_it) {
  Open_Camera cam = open_camera(kColour12);
  zel::PLHlperBase& c = *cam.layer;
  zel::ImagePipeline8& p = *c.pipe8;
  p.settings.aeEnabled = 0;
  p.maxExpoTime = 395000;  // a whole number of periods beyond it is one period less
  const struct {
    int frequency;
    uint32_t time, rounded;
  } cases[] = {{0, 20000, 16666},  {0, 3000, 8333},     {0, 395000, 391666}, {0, 400000, 391666},
               {1, 20000, 20000},  {1, 25000, 30000},   {1, 14999, 10000},   {1, 15000, 20000},
               {1, 3000, 10000},   {1, 400000, 390000}, {2, 12345, 12345}};
  for (const auto& k : cases) {
    p.settings.lightFrequency = k.frequency;
    p.currentExposure = k.time;
    uint32_t t = 0;
    EXPECT_EQ(c.GetAeExpoTime(&t), S_OK);
    EXPECT_EQ(t, k.rounded) << k.frequency << " " << k.time;
  }
  p.settings.lightFrequency = 2;
  p.currentExposure = 20000;
  EXPECT_EQ(c.PL_SetLightFrquency(3), E_INVALIDARG);
  cam.sim->clear_requests();
  EXPECT_EQ(c.PL_SetLightFrquency(0), S_OK);
  EXPECT_EQ(p.settings.lightFrequency, 0);
  EXPECT_EQ(exposures_19(*cam.sim), (std::vector<Shutter_Frame_Pair>{exposure_19(16666)}));
  EXPECT_EQ(c.SetHz(1), S_OK);  // the sensor operation goes the same way
  EXPECT_EQ(p.settings.lightFrequency, 1);

  // Without the flicker-rounding flag the value is not taken.
  const ModelInfo plain = model_with(kColour12, 0, 1);
  auto camera = make_camera_of<zel::CZelModel19>(&plain, kColour12);
  camera->pipe8->settings.lightFrequency = 2;
  EXPECT_EQ(camera->PL_SetLightFrquency(0), S_OK);
  EXPECT_EQ(camera->pipe8->settings.lightFrequency, 2);
  camera->pipe8->currentExposure = 20000;
  uint32_t t = 0;
  camera->GetAeExpoTime(&t);
  EXPECT_EQ(t, 20000u);
}

TEST_F(Zelcam_Settings, black_level_at_every_reference_depth) {
  const struct {
    uint64_t depth_flag;
    uint16_t limit;
    int shift;
  } depths[] = {{0, 31, 0},        {0x1000, 124, 2}, {0x2000, 496, 4}, {0x200000000, 496, 4},
                {0x4000, 1984, 6}, {0x8000, 7936, 8}};
  for (const auto& d : depths) {
    SCOPED_TRACE(d.limit);
    ModelInfo model = model_with(kColour12, 0);
    model.flag =
        (model.flag & ~uint64_t{0x200000000 | 0x8000 | 0x4000 | 0x2000 | 0x1000}) | d.depth_flag;
    auto camera = make_camera_of<zel::CZelModel19>(&model, kColour12);
    zel::PLHlperBase& c = *camera;
    EXPECT_EQ(c.BlackLevelLimit(), d.limit);
    EXPECT_EQ(c.SetBlackLevel(d.limit + 1), E_INVALIDARG);
    EXPECT_EQ(c.SetBlackLevel(d.limit), S_OK);
    uint16_t level = 0;
    // Read in the units of the 8-bit format when the model's depth is wider.
    EXPECT_EQ(c.GetBlackLevel(&level), S_OK);
    EXPECT_EQ(level, d.limit >> d.shift);
    EXPECT_EQ(c.GetBlackLevel(nullptr), E_POINTER);
  }
  const ModelInfo no_black = model_with(kColour12, 0, 0x400000);
  auto camera = make_camera_of<zel::CZelModel19>(&no_black, kColour12);
  uint16_t level = 0;
  EXPECT_EQ(camera->SetBlackLevel(3), E_NOTIMPL);
  EXPECT_EQ(camera->GetBlackLevel(&level), E_NOTIMPL);
}

TEST_F(Zelcam_Settings, black_level_written_in_sensor_units) {
  // ZelModel01: its register (0x301E) counts 12-bit units, so an 8-bit level is sixteenths;
  // a wide format takes the level as it is.
  Open_Camera one = open_camera(0xB124);
  zel::PLHlperBase& c = *one.layer;
  one.sim->clear_requests();
  EXPECT_EQ(c.SetBlackLevel(48), S_OK);
  EXPECT_EQ(one.sim->last_write(0x301E), 3 * 16);
  c.SwitchPipeline(2, false, true);
  ASSERT_TRUE(c.IsWideFormatActive());
  EXPECT_EQ(c.SetBlackLevel(100), S_OK);
  EXPECT_EQ(one.sim->last_write(0x301E), 100);
  uint16_t level = 0;
  EXPECT_EQ(c.GetBlackLevel(&level), S_OK);
  EXPECT_EQ(level, 100);
  close_camera(one);
  // ZelModel19 counts 10-bit units: the 8-bit level times 4.
  Open_Camera z19 = open_camera(kColour12, true, 6);
  z19.sim->clear_requests();
  EXPECT_EQ(z19.layer->SetBlackLevel(48), S_OK);
  EXPECT_EQ(black_levels_19(*z19.sim), (std::vector<uint16_t>{3 * 4}));
}

TEST_F(Zelcam_Settings, low_noise_conversion_gain_and_rotation) {
  const ModelInfo model = model_with(kColour12, kLowNoise);
  add_camera(kColour12, 1, 5);
  auto camera = make_camera_of<Featured_Sensor>(&model, kColour12);
  Sim::Sim_Zelcam_Camera& sim = open(*camera);
  zel::PLHlperBase& c = *camera;
  zel::ImagePipeline8& p = *c.pipe8;
  EXPECT_EQ(c.PL_SetLowNoise(true), S_OK);
  EXPECT_TRUE(p.settings.optionFlags & zel::kOptionLowNoise);
  EXPECT_EQ(c.PL_SetLowNoise(false), S_OK);
  EXPECT_FALSE(p.settings.optionFlags & zel::kOptionLowNoise);
  EXPECT_EQ(sim.writes_to(feature_reg::kLowNoise), (std::vector<uint16_t>{1, 0}));

  for (uint8_t mode = 0; mode < 4; ++mode) {
    EXPECT_EQ(c.PL_SetCG(mode), S_OK);
    EXPECT_EQ(c.GetCG(), mode);
    EXPECT_EQ((p.settings.optionFlags & zel::kOptionCgBit0) != 0, (mode & 1) != 0);
    EXPECT_EQ((p.settings.optionFlags & zel::kOptionCgBit1) != 0, (mode & 2) != 0);
  }
  // The sensor has one conversion-gain bit: high for any setting but 0.
  EXPECT_EQ(sim.writes_to(0x3009), (std::vector<uint16_t>{0x00, 0x10, 0x10, 0x10}));

  EXPECT_EQ(c.PL_SetRotate(90), S_OK);
  EXPECT_EQ(c.PL_SetRotate(90), S_FALSE);
  EXPECT_EQ(p.settings.optionFlags & 0x38, zel::kOptionRotate90);
  EXPECT_EQ(c.PL_SetRotate(270), S_OK);
  EXPECT_EQ(p.settings.optionFlags & 0x38, zel::kOptionRotate270);
  EXPECT_EQ(c.PL_SetRotate(45), S_OK);  // any other angle clears the rotation
  EXPECT_EQ(p.settings.optionFlags & 0x38, 0u);

  Open_Camera cooled = open_camera(kCooled, false, 6);
  EXPECT_EQ(cooled.layer->PL_SetLowNoise(true), E_NOTIMPL);
  EXPECT_EQ(cooled.layer->PL_SetCG(1), E_NOTIMPL);
}

TEST_F(Zelcam_Settings, unsharp_mask_in_the_pipeline_and_in_the_camera) {
  Open_Camera cam = open_camera(kColour12);
  zel::PLHlperBase& c = *cam.layer;
  auto packed = [](uint32_t amount, uint32_t radius, uint32_t threshold) {
    return amount | radius << 16 | threshold << 24;
  };
  EXPECT_EQ(c.PL_SetUSM(packed(501, 2, 0)), E_INVALIDARG);
  EXPECT_EQ(c.PL_SetUSM(packed(100, 11, 0)), E_INVALIDARG);
  EXPECT_EQ(c.PL_SetUSM(packed(300, 0, 7)), S_OK);
  EXPECT_EQ(c.pipe8->usmRadius, 2);  // radius 0 means 2
  EXPECT_EQ(c.pipe8->usmThreshold, 7);
  EXPECT_EQ((c.pipe8->settings.optionFlags >> zel::kOptionUsmShift) & 0x1FF, 300u);
  EXPECT_EQ(c.PL_SetUSM(packed(500, 10, 1)), S_OK);
  EXPECT_EQ((c.pipe8->settings.optionFlags >> zel::kOptionUsmShift) & 0x1FF, 500u);
  close_camera(cam);

  // A camera that sharpens itself keeps the values and writes them there.
  const ModelInfo model = model_with(kColour12, 0);
  add_camera(kColour12, 1, 6);
  zel::Camera_Object<Featured_Sensor> own("zt-1-6-1351-4474", true, false, &model, 262144, 1,
                                          zel::sensor_resolutions(19, nullptr));
  ASSERT_EQ(own.control()->CheckInitUSB(), S_OK);
  Sim::Sim_Zelcam_Camera& sim = *cameras.back();
  sim.clear_requests();
  EXPECT_EQ(own.PL_SetUSM(packed(600, 2, 0)), E_INVALIDARG);
  EXPECT_EQ(own.PL_SetUSM(packed(200, 0, 3)), S_OK);
  EXPECT_EQ(own.usm_amount, 200);
  EXPECT_EQ(own.usm_radius, 2);
  EXPECT_EQ(own.PL_SetUSM(packed(200, 2, 3)), S_FALSE);  // unchanged
  EXPECT_EQ(sim.writes_to(feature_reg::kUsmAmount), (std::vector<uint16_t>{200}));
  EXPECT_EQ(sim.writes_to(feature_reg::kUsmRadius), (std::vector<uint16_t>{2}));
  EXPECT_EQ(sim.writes_to(feature_reg::kUsmThreshold), (std::vector<uint16_t>{3}));
  EXPECT_EQ((own.pipe8->settings.optionFlags >> zel::kOptionUsmShift) & 0x1FF, 0u);
}

TEST_F(Zelcam_Settings, black_balance_and_level_range) {
  Open_Camera cam = open_camera(kColour12, false);
  zel::PLHlperBase& c = *cam.layer;
  EXPECT_EQ(c.PL_SetBlackBalance(4, 5, 6), S_OK);
  EXPECT_EQ(c.pipe8->settings.blackLevel[1], 5);
  int zeros[3] = {1, 1, 1};
  c.LoadBlackBalancePreset(zeros, 0);
  EXPECT_EQ(zeros[0] + zeros[1] + zeros[2], 0);

  // Automatic level range from the histograms: an empty one gives the full range.
  EXPECT_EQ(c.LevelRangeAuto(), S_OK);
  EXPECT_EQ(c.pipe8->settings.levelLow[0], 0);
  EXPECT_EQ(c.pipe8->settings.levelHigh[3], 255);
  // Low: the index after the bins whose sum comes nearest 0.006; high likewise from the top.
  float(&h)[4][256] = c.pipe8->histogram;
  auto spread = [](float(&bins)[256], int first, int last) {
    std::fill(std::begin(bins), std::end(bins), 0.0f);
    for (int i = first; i <= last; ++i) bins[i] = 1.0f / static_cast<float>(last - first + 1);
  };
  for (auto& bins : h) spread(bins, 20, 200);  // 1/181 each: gives 21 and 199
  EXPECT_EQ(c.LevelRangeAuto(), S_OK);
  EXPECT_EQ(c.pipe8->settings.levelLow[0], 21);
  EXPECT_EQ(c.pipe8->settings.levelHigh[0], 199);
  // The four ranges combine into the widest: the smallest low and the largest high.
  spread(h[2], 0, 255);  // 1/256 each: gives 2 and 253
  EXPECT_EQ(c.LevelRangeAuto(), S_OK);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c.pipe8->settings.levelLow[i], 2);
    EXPECT_EQ(c.pipe8->settings.levelHigh[i], 253);
  }

  // Without the camera's level range: mode 0 takes the low bytes, mode 1 is automatic.
  unsigned short low[4] = {0x1210, 0x11, 0x12, 0x13}, high[4] = {0x2F0, 0xF1, 0xF2, 0xF3};
  EXPECT_EQ(c.SetLevelRangeV2(0, nullptr, nullptr, high), E_POINTER);
  EXPECT_EQ(c.SetLevelRangeV2(0, nullptr, low, high), S_OK);
  EXPECT_EQ(c.pipe8->settings.levelLow[0], 0x10);
  EXPECT_EQ(c.pipe8->settings.levelHigh[0], 0xF0);
  EXPECT_EQ(c.SetLevelRangeV2(1, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(c.pipe8->settings.levelLow[0], 2);
  EXPECT_EQ(c.SetLevelRangeV2(2, nullptr, low, high), E_INVALIDARG);
  // A pair that is no range is kept as the full one.
  const uint8_t l[4] = {50, 0, 0, 0}, hh[4] = {40, 255, 255, 255};
  EXPECT_EQ(c.SetLevelRange(l, hh), S_OK);
  EXPECT_EQ(c.pipe8->settings.levelLow[0], 0);
  EXPECT_EQ(c.pipe8->settings.levelHigh[0], 255);
}

TEST_F(Zelcam_Settings, level_range_computed_in_the_camera) {
  const ModelInfo model = model_with(kColour12, kLevelRange);
  add_camera(kColour12, 1, 5);
  auto camera = make_camera_of<Featured_Sensor>(&model, kColour12);
  Sim::Sim_Zelcam_Camera& sim = open(*camera);
  zel::PLHlperBase& c = *camera;
  unsigned short low[4] = {10, 11, 12, 13}, high[4] = {240, 241, 242, 243};
  const RECT outside{0, 0, 1921, 1080}, inside{100, 50, 1900, 1000};
  EXPECT_EQ(c.SetLevelRangeV2(0, &outside, low, high), E_INVALIDARG);
  const RECT negative{-1, 0, 10, 10};
  EXPECT_EQ(c.SetLevelRangeV2(1, &negative, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(c.SetLevelRangeV2(0, &inside, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(c.SetLevelRangeV2(0, &inside, low, high), S_OK);
  EXPECT_EQ(c.level_range_mode, 0);
  EXPECT_EQ(c.level_range_rect[2], 1900);
  EXPECT_EQ(c.pipe8->settings.levelLow[2], 12);
  EXPECT_EQ(c.SetLevelRangeV2(-2, nullptr, low, high), S_OK);
  EXPECT_EQ(c.level_range_mode, -2);
  EXPECT_EQ(c.SetLevelRangeV2(2, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(c.level_range_mode, 2);
  EXPECT_EQ(c.SetLevelRangeV2(-1, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(c.level_range_mode, 2);  // -1 only tells the camera
  EXPECT_EQ(c.SetLevelRangeV2(3, nullptr, low, high), E_INVALIDARG);
  EXPECT_EQ(sim.writes_to(feature_reg::kLevelRange), (std::vector<uint16_t>{0, 0, 2, 0xFFFF}));
}

namespace {
int ffc_notes = 0;
void note_ffc(void*) { ++ffc_notes; }
}  // namespace

TEST_F(Zelcam_Settings, flat_field_and_dark_field_status_values) {
  Open_Camera cam = open_camera(kColour12, false);
  zel::PLHlperBase& c = *cam.layer;
  zel::ImagePipeline8& p = *c.pipe8;
  c.ffc_notify = &note_ffc;
  ffc_notes = 0;
  EXPECT_EQ(c.PL_SetFfcStatus(-1), S_FALSE);  // nothing to drop
  EXPECT_EQ(c.PL_SetFfcStatus(1), E_UNEXPECTED);
  EXPECT_EQ(c.PL_SetFfcStatus(0), S_OK);
  EXPECT_EQ(c.PL_SetFfcStatus(static_cast<int32_t>(0xFF000000u)), E_INVALIDARG);  // 0 frames
  EXPECT_EQ(c.PL_SetFfcStatus(static_cast<int32_t>(0xFF000100u)), E_INVALIDARG);  // 256 frames
  EXPECT_EQ(c.PL_SetFfcStatus(static_cast<int32_t>(0xFF000005u)), S_OK);
  EXPECT_EQ(p.flatField.frames_to_average, 5);
  EXPECT_EQ(c.PL_SetFfcStatus(7), E_INVALIDARG);
  p.flatField.ready = true;
  p.flatField.factors.assign(4, 65536);
  EXPECT_EQ(c.PL_SetFfcStatus(1), S_OK);
  EXPECT_TRUE(p.flatField.enabled);
  EXPECT_EQ(c.PL_SetFfcStatus(0), S_OK);
  EXPECT_FALSE(p.flatField.enabled);
  p.flatField.enabled = true;
  p.flatField.frames_captured = 3;
  EXPECT_EQ(c.PL_SetFfcStatus(-1), S_OK);
  EXPECT_FALSE(p.flatField.ready);
  EXPECT_FALSE(p.flatField.enabled);
  EXPECT_TRUE(p.flatField.factors.empty());
  EXPECT_EQ(p.flatField.frames_captured, 0);
  EXPECT_EQ(ffc_notes, 1);  // the change reached the handle's side
  // The dark field keeps its own state.
  EXPECT_EQ(c.PL_SetDfcStatus(static_cast<int32_t>(0xFF0000FFu)), S_OK);
  EXPECT_EQ(p.darkField.frames_to_average, 255);
  EXPECT_EQ(p.flatField.frames_to_average, 5);
  EXPECT_EQ(c.PL_SetDfcStatus(1), E_UNEXPECTED);
  c.ffc_notify = nullptr;

  ModelInfo sizeless = model_with(kColour12, 0);
  auto none = camera_without_pipeline(sizeless);
  EXPECT_EQ(none->PL_SetFfcStatus(0), E_UNEXPECTED);
  EXPECT_EQ(none->PL_SetDfcStatus(0), E_UNEXPECTED);
  EXPECT_EQ(none->PL_SetBlackBalance(0, 0, 0), E_FAIL);
  EXPECT_EQ(none->PL_SetAutoExpoEnable(true), E_UNEXPECTED);
  EXPECT_EQ(none->PL_SetExpoTime(20000), E_FAIL);
  EXPECT_EQ(static_cast<zel::PLHlperBase&>(*none).ApplyPreset(-1), -1);
}

TEST_F(Zelcam_Settings, heat_cooler_and_fan) {
  Test_Clock clock;
  Open_Camera cam = open_camera(kCooled);
  zel::PLHlperBase& c = *cam.layer;
  Sim::Sim_Zelcam_Camera& sim = *cam.sim;
  EXPECT_EQ(c.SetHeat(1), E_NOTIMPL);
  EXPECT_EQ(c.SetTecTarget(301), E_INVALIDARG);
  EXPECT_EQ(c.SetTecTarget(-301), E_INVALIDARG);
  sim.clear_requests();
  EXPECT_EQ(c.SetTecTarget(-300), S_OK);
  EXPECT_EQ(fpga_values(sim, 0x2600), (std::vector<uint16_t>{0xFED4}));  // -30.0 degrees
  EXPECT_EQ(c.SetFanSpeed(2), E_INVALIDARG);  // the maximum is 1
  // The fan off takes the cooler with it.
  sim.clear_requests();
  EXPECT_EQ(c.SetFanSpeed(0), S_OK);
  EXPECT_EQ(c.tec_on, 0u);
  using Pairs = std::vector<std::pair<uint16_t, uint16_t>>;
  const Pairs cooler_off = {{0x2700, 0}, {0xF000, 0}};
  const Pairs fan_off = {{0x2700, 0}, {0xE000, 0}, {0xF000, 0}};
  const Pairs fan_on = {{0xB000, 0}};
  const Pairs cooler_on = {{0x2700, 0}, {0xB000, 0}, {0xD000, 0}, {0xA000, 0x30}, {0x2700, 1}};
  auto then = [](Pairs a, const Pairs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  EXPECT_EQ(sim.fpga_writes(), then(cooler_off, fan_off));
  // The cooler on with the fan off starts the fan first, at its maximum.
  sim.clear_requests();
  EXPECT_EQ(c.SetTecEnable(true), S_OK);
  EXPECT_EQ(c.fan_speed, 1);
  EXPECT_EQ(sim.fpga_writes(), then(fan_on, cooler_on));
  // After an open the stored values go back to the camera.
  sim.clear_requests();
  c.ReapplyHardwareSettings();
  EXPECT_EQ(sim.fpga_writes(), then(then({{0x2600, 0xFED4}}, fan_on), cooler_on));
  close_camera(cam);

  Open_Camera plain = open_camera(kColour12, false, 6);
  EXPECT_EQ(plain.layer->SetTecTarget(0), E_NOTIMPL);
  EXPECT_EQ(plain.layer->SetTecEnable(true), E_NOTIMPL);
  EXPECT_EQ(plain.layer->SetFanSpeed(0), E_NOTIMPL);

  const ModelInfo heated = model_with(kColour12, kHeat);
  auto camera = make_camera_of<Featured_Sensor>(&heated, kColour12);
  EXPECT_EQ(camera->SetHeat(-1), E_INVALIDARG);
  EXPECT_EQ(camera->SetHeat(11), E_INVALIDARG);
  EXPECT_EQ(camera->SetHeat(10), S_OK);  // written while closed: nothing reaches a device
  EXPECT_EQ(camera->heat, 10);
}

TEST_F(Zelcam_Settings, factory_defaults_as_a_preset) {
  Open_Camera cam = open_camera(kCooled);
  zel::PLHlperBase& c = *cam.layer;
  c.pipe8->settings.hue = 50;
  c.black_level = 0;
  cam.usb->set_binning(4);
  c.ae_max_time = 1000;
  c.pixel_format = 2;
  cam.sim->clear_requests();
  uint8_t format = 9;
  EXPECT_EQ(c.ApplyPreset(-1, &format), S_OK);
  EXPECT_EQ(c.pipe8->settings.hue, 0);
  EXPECT_EQ(c.pipe8->settings.aeStableThreshold, 5);
  EXPECT_EQ(c.black_level, 48);  // 3 at 8 bits, at the 12-bit reference depth
  EXPECT_EQ(cam.usb->binning(), 1);
  EXPECT_EQ(c.ae_max_time, 350000u);
  EXPECT_EQ(c.ae_max_gain, 500);
  EXPECT_EQ(c.speed, 3);
  EXPECT_EQ(c.tec_on, 1u);
  EXPECT_EQ(c.fan_speed, 1);  // the cooler on brings the fan with it
  EXPECT_EQ(c.tec_target, 0);
  EXPECT_EQ(c.trigger_exposure, 5000000u);
  EXPECT_EQ(c.video_exposure, 10000u);
  EXPECT_EQ(format, 0);  // the format the caller is to switch to
  // The exposure in the revised pair's lines at the line length of the construction (6440),
  // in the frame of the wide format set above.
  EXPECT_EQ(spi_values(*cam.sim, 0x0057).back(),
            zel::Exposure4640(10000, 6440, zel::Frame4640(0, true, 3506, true), true).shutter);
  // Beyond the list there is no record: nothing happens.
  EXPECT_EQ(c.ApplyPreset(0), -1);
}

TEST_F(Zelcam_Settings, a_preset_record_is_brought_into_range) {
  const ModelInfo model = model_with(kCooled, kHeat | kLevelRange | kPrecise);
  add_camera(kCooled, 1, 5).ready_word = 0x385A;  // the featured sensor is model 19's
  zel::Camera_Object<Featured_Sensor> camera("zt-1-5-1351-4586", true, false, &model, 262144, 1,
                                             zel::sensor_resolutions(25, nullptr));
  ASSERT_EQ(camera.control()->CheckInitUSB(), S_OK);
  Sim::Sim_Zelcam_Camera& sim = *cameras.back();
  zel::PLHlperBase& c = camera;
  zel::PresetRecord r{};
  std::strcpy(r.name, "night");
  zel::PipelineSettings& s = r.settings;
  zel::GetDefaultSettings(c.pipe8.get(), &s);
  s.aeTarget = 5;
  s.temperature = 1000;
  s.tint = 9000;
  s.hue = 200;
  s.saturation = 300;
  s.brightness = -100;
  s.contrast = 150;
  s.gamma = 10;
  s.aeMode = 7;
  s.aeStableThreshold = 1;
  s.optionFlags = (s.optionFlags & ~(0xFu << 16)) | 14u << 16;  // no such format
  s.levelLow[0] = 3;
  s.levelHigh[0] = 200;
  r.fan_speed = 5;
  r.cooler_on = 1;
  r.cooler_target = 500;
  r.ae_max_time = 0;
  r.ae_max_gain = 0;
  r.black_level = 9999;
  r.binning = 0x80;
  r.bandwidth = 0;
  r.heat = 200;
  r.level_range_mode = 5;
  r.denoise = 150;
  r.usm_amount = 100;
  r.usm_radius = 3;
  r.speed = 1;
  c.presets.push_back(r);

  std::strcpy(r.name, "day");
  r.binning = 0x8F;
  s.aeTarget = 250;
  c.presets.push_back(r);
  r.binning = 12;
  c.presets.push_back(r);

  sim.clear_requests();
  uint8_t format = 9;
  EXPECT_EQ(c.ApplyPreset(0, &format), S_OK);
  const zel::PipelineSettings& now = c.pipe8->settings;
  EXPECT_EQ(now.aeTarget, 16);
  EXPECT_EQ(now.temperature, 2000);
  EXPECT_EQ(now.tint, 2500);
  EXPECT_EQ(now.hue, 180);
  EXPECT_EQ(now.saturation, 255);
  EXPECT_EQ(now.brightness, -64);
  EXPECT_EQ(now.contrast, 100);
  EXPECT_EQ(now.gamma, 20);
  EXPECT_EQ(now.aeMode, 1);
  EXPECT_EQ(now.aeStableThreshold, 5);
  EXPECT_EQ(format, 0);  // the first supported format
  EXPECT_EQ(c.fan_speed, 1);
  EXPECT_EQ(c.tec_target, 300);
  EXPECT_EQ(c.ae_max_time, 350000u);
  EXPECT_EQ(c.ae_max_gain, 500);
  EXPECT_EQ(c.black_level, 496);  // the limit at the 12-bit reference depth
  EXPECT_EQ(camera.CUsb::binning(), 0x81);
  EXPECT_EQ(c.heat, 10);
  EXPECT_EQ(c.level_range_mode, 2);
  EXPECT_EQ(c.denoise, 100);
  EXPECT_EQ(c.usm_amount, 100);
  EXPECT_EQ(c.usm_radius, 3);
  EXPECT_EQ(c.bandwidth, 90);
  EXPECT_EQ(c.speed, 1);
  EXPECT_EQ(sim.writes_to(feature_reg::kDenoise), (std::vector<uint16_t>{100}));
  EXPECT_EQ(sim.last_write(feature_reg::kBandwidth), 90);
  EXPECT_EQ(sim.last_write(feature_reg::kPreciseLow), 900);  // a precise value of 0: 90 %
  EXPECT_EQ(sim.last_write(feature_reg::kLevelRange), 2);
  EXPECT_EQ(sim.last_write(feature_reg::kHeat), 10);

  EXPECT_EQ(c.ApplyPreset(1), S_OK);
  EXPECT_EQ(c.pipe8->settings.aeTarget, 220);
  EXPECT_EQ(camera.CUsb::binning(), 0x88);
  EXPECT_EQ(c.ApplyPreset(2), S_OK);
  EXPECT_EQ(camera.CUsb::binning(), 8);
  c.presets[2].name[0] = '\0';
  EXPECT_EQ(c.ApplyPreset(2), -1);
  EXPECT_EQ(c.ApplyPreset(3), -1);
}
