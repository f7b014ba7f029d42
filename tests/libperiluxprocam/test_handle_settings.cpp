// The image settings of the camera handle through the exported functions: resolution and
// region, exposure and gain, balances and colour, tone, flips, level range, vignetting and the
// auxiliary rectangles, each with its checks in order, checked in the pipeline's fields, the
// control layer and the simulated camera's register writes.

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/PLHlperBase.h"

namespace {


constexpr uint16_t kColour12 = 0x117A;  // ZelModel19: colour, 1920 x 1080, 12-bit raw
constexpr uint16_t kMono12 = 0x1160;    // ZelModel17: monochrome
constexpr uint16_t kModes = 0x1162;     // ZelModel14: two resolutions

// The last test passes this pair to model_with in two different argument positions: one camera
// then refuses mode exposure times with E_NOTIMPL, the other takes them.
constexpr uint64_t kTriggerFlags = 0x80000 | 0x100000;

// Adds no state of its own to the base fixture; it only gives these tests their suite name.
class Zelcam_Handle_Settings : public Zelcam_Camera_Test {};

// Kept at namespace scope because the callback is a plain function that gets a null context in
// this file. The count outlives a test, so whoever uses it sets it to zero first.
int chrome_calls = 0;
void count_chrome(void*) { ++chrome_calls; }

}  // namespace

// Walks one camera through its resolution entries, and each step builds on the index left by the
// one before. The streaming flag, the thread ids and the binning are set by hand to reach states
// that would otherwise need a running stream.
TEST_F(Zelcam_Handle_Settings, resolutions_sizes_and_the_final_size) {
  Open_Camera cam = open_camera(kModes);
  ZelcamT* h = cam.h;
  const ModelInfo& model = *cam.handle->model_record();
  // Entry 1 is used below as the size to change to and entry 0 as the one to come back to, so a
  // model with fewer than two entries would make the rest meaningless.
  ASSERT_GE(model.preview, 2u);
  EXPECT_EQ(Zelcam_get_ResolutionNumber(h), static_cast<HRESULT>(model.preview));

  int w = 0, hh = 0;
  // The count is one past the last valid index, so this is the smallest index that must be
  // refused.
  EXPECT_EQ(Zelcam_get_Resolution(h, model.preview, &w, &hh), E_INVALIDARG);
  EXPECT_EQ(Zelcam_get_Resolution(h, 1, nullptr, &hh), S_OK);  // each output optional
  EXPECT_EQ(hh, model.res[1].height);
  int num = 0, den = 0;
  EXPECT_EQ(Zelcam_get_ResolutionRatio(h, 1, &num, &den), S_OK);
  EXPECT_EQ(Zelcam_get_ResolutionRatio(h, model.preview, &num, &den), E_INVALIDARG);

  // A size by width alone, by height alone, and a size that no entry has.
  const int w1 = static_cast<int>(model.res[1].width), h1 = static_cast<int>(model.res[1].height);
  EXPECT_EQ(Zelcam_put_Size(h, w1, 0), S_OK);
  // Starts from a value that is no result expected here, so a getter that returned S_OK without
  // writing would be caught.
  unsigned index = 9;
  EXPECT_EQ(Zelcam_get_eSize(h, &index), S_OK);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(Zelcam_get_Size(h, &w, &hh), S_OK);
  EXPECT_EQ(w, w1);
  EXPECT_EQ(hh, h1);
  EXPECT_EQ(Zelcam_put_Size(h, 0, static_cast<int>(model.res[0].height)), S_OK);
  EXPECT_EQ(Zelcam_get_eSize(h, &index), S_OK);
  EXPECT_EQ(index, 0u);
  // Zero means "match by the other dimension alone"; with both zero nothing is left to match, and
  // the call is refused instead of picking an entry.
  EXPECT_EQ(Zelcam_put_Size(h, 0, 0), E_INVALIDARG);
  EXPECT_EQ(Zelcam_put_Size(h, w1 + 2, h1), E_INVALIDARG);
  EXPECT_EQ(Zelcam_get_eSize(h, nullptr), E_POINTER);
  EXPECT_EQ(Zelcam_put_eSize(h, model.preview), E_INVALIDARG);

  // The same index keeps the region; another clears it.
  ASSERT_EQ(Zelcam_put_Roi(h, 16, 16, 64, 64), S_OK);
  // Index 0 is current because the last successful put_Size matched entry 0 by its height. That
  // makes this the "same index" case, and the region set just before must survive it.
  EXPECT_EQ(Zelcam_put_eSize(h, 0), S_OK);
  EXPECT_FALSE(cam.usb->GetRequestedRoi().whole());
  EXPECT_EQ(Zelcam_put_eSize(h, 1), S_OK);
  EXPECT_TRUE(cam.usb->GetRequestedRoi().whole());
  // The size change drops the region itself, so no separate region change may be left waiting to
  // be applied.
  EXPECT_FALSE(cam.usb->roi_pending());

  // Not while streaming or while a camera thread is still there.
  cam.handle->streaming = true;
  EXPECT_EQ(Zelcam_put_eSize(h, 0), E_UNEXPECTED);
  cam.handle->streaming = false;
  cam.handle->thread_ids[3] = 1;
  EXPECT_EQ(Zelcam_put_eSize(h, 0), E_UNEXPECTED);
  // The id was made up and no thread stands behind it. It is put back to zero so that the calls
  // below no longer find a camera thread.
  cam.handle->thread_ids[3] = 0;

  // The final size: the region, binned and rounded down to even, turned by a quarter turn.
  EXPECT_EQ(Zelcam_get_FinalSize(h, &w, nullptr), E_POINTER);
  ASSERT_EQ(Zelcam_put_Roi(h, 0, 0, 100, 60), S_OK);
  cam.usb->set_binning(3);
  EXPECT_EQ(Zelcam_get_FinalSize(h, &w, &hh), S_OK);
  EXPECT_EQ(w, 32);  // 100 / 3 = 33, even: 32
  // 60 / 3 is 20, already even, so the rounding leaves it alone.
  EXPECT_EQ(hh, 20);
  // The high bit marks the averaging form and the low bits hold the factor, here 2. The region of
  // 100 x 60 becomes 50 x 30, and the quarter turn set next swaps the two, giving 30 x 50.
  cam.usb->set_binning(0x80 | 2);  // the averaging form bins alike
  ASSERT_EQ(cam.layer->PL_SetRotate(90), S_OK);
  EXPECT_EQ(Zelcam_get_FinalSize(h, &w, &hh), S_OK);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(hh, 50);

  EXPECT_EQ(Zelcam_put_RoiMode(h, 1, 0, 0), E_NOTIMPL);
}

// The first half asks a camera from the model table, whose still count is zero, so even index 0 is
// out of range. The second half builds a camera around a changed record with one still entry and
// runs the same calls again.
TEST_F(Zelcam_Handle_Settings, still_resolutions_follow_the_still_count) {
  Open_Camera cam = open_camera(kColour12);
  ZelcamT* h = cam.h;
  unsigned index = 0;
  int w = 0, hh = 0;
  // No model of the table has still resolutions.
  EXPECT_EQ(Zelcam_get_StillResolutionNumber(h), 0);
  EXPECT_EQ(cam.handle->get_eStillSize(&index), E_INVALIDARG);
  EXPECT_EQ(cam.handle->put_eStillSize(0), E_INVALIDARG);
  EXPECT_EQ(Zelcam_get_StillResolution(h, 0, &w, &hh), E_INVALIDARG);

  // A local copy, so raising the still count leaves the model table as it is. The camera is given
  // its address; being declared first, the record is destroyed after the camera.
  ModelInfo model = model_with(kColour12, 0);
  model.still = 1;
  auto camera = make_camera_of<zel::CZelModel19>(&model, kColour12);
  EXPECT_EQ(camera->get_StillResolutionNumber(), 1);
  EXPECT_EQ(camera->get_eStillSize(nullptr), E_POINTER);
  EXPECT_EQ(camera->get_StillResolution(0, &w, &hh), S_OK);
  // Still entry 0 has the size of the first preview entry: the still count only limits how many
  // entries of the same table may be used.
  EXPECT_EQ(w, model.res[0].width);
  EXPECT_EQ(camera->put_StillSize(w, hh), S_OK);
  // The width matches and the height does not; when both are given, both have to fit.
  EXPECT_EQ(camera->put_StillSize(w, hh + 2), E_INVALIDARG);
  EXPECT_EQ(camera->get_StillSize(&w, &hh), S_OK);
  EXPECT_EQ(hh, model.res[0].height);
  EXPECT_EQ(camera->put_eStillSize(1), E_INVALIDARG);
}

// Runs a table of regions through put_Roi against a known starting region, then checks reading
// back, repeated regions, upside-down rows, the calling thread and a differing second resolution
// table. A refused region must leave both the stored region and the pending mark untouched.
TEST_F(Zelcam_Handle_Settings, regions_of_interest_checked_and_stored) {
  Open_Camera cam = open_camera(kColour12);
  ZelcamT* h = cam.h;
  constexpr unsigned W = 1920, H = 1080;
  // The call takes an offset and a size, while the stored region holds edges: left, top, right,
  // bottom. An offset of 16, 8 with a size of 64 x 32 is therefore stored as 16, 8, 80, 40.
  struct Row {
    unsigned x, y, w, h;
    HRESULT result;
    zel::Roi stored;
  };
  // In the row that starts at 0xFFFFFFF0, adding the width of 32 gives 16 in 32-bit arithmetic, so
  // a check of the sum alone would let it pass. The rows at W - 16 and H - 16 do not wrap and end
  // 16 pixels past the edge.
  const Row rows[] = {
      {1, 0, 64, 64, E_INVALIDARG, {}},          // odd
      {0, 0, 14, 64, E_INVALIDARG, {}},          // below 16
      {0, 0, 64, 14, E_INVALIDARG, {}},
      {W, 0, 16, 16, E_INVALIDARG, {}},          // offset outside
      {W - 16, 0, 32, 16, E_INVALIDARG, {}},     // passes the edge
      {0, H - 16, 16, 32, E_INVALIDARG, {}},
      {0, 0, W + 2, 16, E_INVALIDARG, {}},
      {0xFFFFFFF0u, 0, 32, 16, E_INVALIDARG, {}},  // no wrap-around past the edge
      {16, 8, 64, 32, S_OK, {16, 8, 80, 40}},
      {0, 0, 64, 32, S_OK, {0, 0, 64, 32}},
      {0, 8, 64, 32, S_OK, {0, 8, 64, 40}},
      {0, 0, W, H, S_OK, {}},                    // the whole frame is no region
      {0, 0, 0, 0, S_OK, {}},
  };
  for (const Row& r : rows) {
    // Every row starts from the same region, which equals none of the expected results, so an
    // unchanged region can be told from a newly stored one.
    cam.usb->SetRequestedRoi(zel::Roi{2, 2, 40, 40});
    // Takes the change just requested, which clears the pending mark; without this the check of
    // roi_pending below would see the seed's own request.
    cam.usb->TakeRequestedRoi(true);
    EXPECT_EQ(Zelcam_put_Roi(h, r.x, r.y, r.w, r.h), r.result) << r.x << " " << r.y;
    // For a refused row the seed has to be still there.
    const zel::Roi want = r.result == S_OK ? r.stored : zel::Roi{2, 2, 40, 40};
    EXPECT_EQ(cam.usb->GetRequestedRoi(), want) << r.x << " " << r.y << " " << r.w;
    EXPECT_EQ(cam.usb->roi_pending(), r.result == S_OK) << r.x << " " << r.y;
  }

  // Read back: the whole frame for no region, else offsets and sizes.
  unsigned x = 1, y = 1, w = 1, hh = 1;
  ASSERT_EQ(Zelcam_put_Roi(h, 0, 0, 0, 0), S_OK);
  EXPECT_EQ(Zelcam_get_Roi(h, &x, &y, &w, &hh), S_OK);
  EXPECT_EQ(std::vector<unsigned>({x, y, w, hh}), std::vector<unsigned>({0, 0, W, H}));
  ASSERT_EQ(Zelcam_put_Roi(h, 32, 16, 128, 64), S_OK);
  EXPECT_EQ(Zelcam_get_Roi(h, nullptr, &y, nullptr, &hh), S_OK);  // each output optional
  EXPECT_EQ(y, 16u);
  EXPECT_EQ(hh, 64u);

  // The same region again changes nothing.
  cam.usb->TakeRequestedRoi(true);
  EXPECT_EQ(Zelcam_put_Roi(h, 32, 16, 128, 64), S_OK);
  EXPECT_FALSE(cam.usb->roi_pending());

  // Upside down, rows count from the bottom, and the region reads back counted so.
  cam.layer->upside_down = true;
  ASSERT_EQ(Zelcam_put_Roi(h, 0, 8, 64, 64), S_OK);
  // With 1080 rows, offset 8 and height 64 counted from the bottom give the edges 1080 - 8 - 64 =
  // 1008 and 1080 - 8 = 1072.
  EXPECT_EQ(cam.usb->GetRequestedRoi(), (zel::Roi{0, H - 72, 64, H - 8}));
  EXPECT_EQ(Zelcam_get_Roi(h, &x, &y, &w, &hh), S_OK);
  EXPECT_EQ(y, H - 72);
  EXPECT_EQ(hh, 64u);
  cam.layer->upside_down = false;

  // Not from the handle's own callback thread, which a restart would have to join.
  cam.handle->thread_ids[1] = pthread_self();
  // The test thread has just entered its own id, so it passes for the callback thread. The region
  // itself is valid, which leaves the calling thread as the only reason to refuse.
  EXPECT_EQ(Zelcam_put_Roi(h, 0, 0, 32, 32), static_cast<HRESULT>(0x8001010Eu));
  // Cleared because the calls below come from this same thread and would otherwise still look like
  // calls from the callback.
  cam.handle->thread_ids[1] = 0;

  // A second resolution table that differs at the current index refuses both.
  zel::ResolutionSource other[1] = {{1280, 720, 1, 1}};
  // One entry is enough, as the current index is 0; its 1280 x 720 differs from the 1920 x 1080 in
  // use.
  cam.handle->still_resolutions = other;
  EXPECT_EQ(Zelcam_put_Roi(h, 0, 0, 32, 32), E_NOTIMPL);
  EXPECT_EQ(Zelcam_get_Roi(h, &x, &y, &w, &hh), E_NOTIMPL);
  // The handle only holds a pointer to the local array, which goes out of scope before the camera
  // does, so it must be taken back here.
  cam.handle->still_resolutions = nullptr;
}

// Follows exposure and gain into three places that can differ: the value held by the pipeline, the
// restart state of the automatic exposure, and the value written to the sensor.
TEST_F(Zelcam_Handle_Settings, exposure_gain_and_their_automatic_limits) {
  Open_Camera cam = open_camera(kColour12);
  ZelcamT* h = cam.h;
  zel::PLHlperBase& c = *cam.layer;
  zel::ImagePipeline8& p = *c.pipe8;
  p.settings.lightFrequency = 2;

  unsigned t = 0;
  EXPECT_EQ(Zelcam_get_ExpoTime(h, nullptr), E_POINTER);
  EXPECT_EQ(Zelcam_put_ExpoTime(h, 30000), S_OK);
  EXPECT_EQ(Zelcam_get_ExpoTime(h, &t), S_OK);
  EXPECT_EQ(t, 30000u);
  EXPECT_EQ(Zelcam_get_RealExpoTime(h, &t), S_OK);
  EXPECT_EQ(t, 30000u);
  EXPECT_EQ(Zelcam_get_RealExpoTime(h, nullptr), E_POINTER);

  // The gain: within the model's range, kept within the automatic limits in the pipeline,
  // written to the sensor as given.
  EXPECT_EQ(Zelcam_put_ExpoAGain(h, static_cast<unsigned short>(c.gain_min - 1)), E_INVALIDARG);
  EXPECT_EQ(Zelcam_put_ExpoAGain(h, static_cast<unsigned short>(c.gain_max + 1)), E_INVALIDARG);
  // 600 has to be within the model's own range, so that the call succeeds and only the automatic
  // limit cuts the value kept in the pipeline.
  ASSERT_GE(c.gain_max, 600);
  // Neither this count nor the status on the next line is the value a restart leaves, so the 2 and
  // the 0 checked below can only come from the call.
  p.aeFrameCount = 7;
  p.aeStatus = 3;
  cam.sim->clear_requests();
  EXPECT_EQ(Zelcam_put_ExpoAGain(h, 600), S_OK);
  EXPECT_EQ(p.settings.aeGain, p.aeMaxGain);
  EXPECT_EQ(p.aeFrameCount, 2u);
  EXPECT_EQ(p.aeStatus, 0);
  // 20 * log10(6) is 15.56 dB, cut to 155 tenths. The cut gain of 500 % would give 139, so this
  // value shows that the sensor got the full 600.
  EXPECT_EQ(gains_19(*cam.sim), (std::vector<uint16_t>{155}));  // 600 % in 0.1 dB
  unsigned short g = 0;
  EXPECT_EQ(Zelcam_get_ExpoAGain(h, &g), S_OK);
  // The getter reports the pipeline's limited gain, not the 600 that went to the sensor.
  EXPECT_EQ(g, p.aeMaxGain);

  // The target: the low byte counts, 16 to 220.
  struct Target {
    unsigned short given;
    HRESULT result;
    uint8_t stored;
  };
  // 272 is 0x110 and its low byte is 16, the lowest target allowed, so it is accepted and stored
  // as 16. The limits are tested after the cut to a byte; 15 and 221 fall just outside them.
  for (const Target& r : {Target{15, E_INVALIDARG, 120}, Target{221, E_INVALIDARG, 120},
                          Target{272, S_OK, 16}, Target{220, S_OK, 220}}) {
    // Reset for each row, so that a refused target shows as 120 left in place and as a frame count
    // that stays at 9.
    p.settings.aeTarget = 120;
    p.aeFrameCount = 9;
    EXPECT_EQ(Zelcam_put_AutoExpoTarget(h, r.given), r.result) << r.given;
    EXPECT_EQ(p.settings.aeTarget, r.stored) << r.given;
    EXPECT_EQ(p.aeFrameCount, r.result == S_OK ? 2u : 9u) << r.given;
  }
  p.settings.aeTarget = 120;
  p.aeFrameCount = 9;
  EXPECT_EQ(Zelcam_put_AutoExpoTarget(h, 120), S_OK);  // the same: nothing restarts
  EXPECT_EQ(p.aeFrameCount, 9u);
  unsigned short target = 0;
  EXPECT_EQ(Zelcam_get_AutoExpoTarget(h, &target), S_OK);
  EXPECT_EQ(target, 120);

  int on = -1;
  EXPECT_EQ(Zelcam_put_AutoExpoEnable(h, 1), S_OK);
  EXPECT_EQ(Zelcam_get_AutoExpoEnable(h, &on), S_OK);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(Zelcam_get_AutoExpoEnable(h, nullptr), E_POINTER);

  // Limits pass through the control layer's corrections.
  EXPECT_EQ(Zelcam_put_MaxAutoExpoTimeAGain(h, 0, 0), S_OK);
  unsigned limit_time = 0;
  unsigned short limit_gain = 0;
  EXPECT_EQ(Zelcam_get_MaxAutoExpoTimeAGain(h, &limit_time, &limit_gain), S_OK);
  EXPECT_EQ(limit_time, 350000u);
  EXPECT_EQ(limit_gain, 500);
  EXPECT_EQ(Zelcam_put_MinAutoExpoTimeAGain(h, 20000, 150), S_OK);
  EXPECT_EQ(Zelcam_get_MinAutoExpoTimeAGain(h, &limit_time, nullptr), S_OK);
  EXPECT_EQ(limit_time, 20000u);
  // Either output may be null, so time and gain can be asked for one at a time.
  EXPECT_EQ(Zelcam_get_MinAutoExpoTimeAGain(h, nullptr, &limit_gain), S_OK);
  EXPECT_EQ(limit_gain, 150);

  EXPECT_EQ(Zelcam_get_Field(h), 1);
}

// Builds a camera with neither the 8-bit nor the 16-bit pipeline and pins what each call returns
// then. The codes differ from method to method, so giving them one common value would change what
// callers see.
TEST_F(Zelcam_Handle_Settings, without_a_pipeline_each_setting_says_so) {
  ModelInfo model = model_with(kColour12, 0);
  auto camera = camera_without_pipeline(model);
  ASSERT_EQ(camera->pipe8, nullptr);
  ASSERT_EQ(camera->pipe16, nullptr);
  zel::BaseImpl& b = *camera;

  // Getters that write a default on the way out.
  unsigned t = 0;
  unsigned short g = 0;
  // This value and the -1 below are no default of any getter here, so the first default written on
  // the failure path is visible.
  int v = -7;
  double d = -1;
  EXPECT_EQ(b.get_ExpoTime(&t), E_UNEXPECTED);
  // The call fails and still fills in the output: a caller that ignores the result gets the
  // default exposure instead of an unset variable.
  EXPECT_EQ(t, camera->expo_default);
  EXPECT_EQ(b.get_ExpoAGain(&g), E_UNEXPECTED);
  EXPECT_EQ(g, camera->gain_default);
  EXPECT_EQ(b.get_Contrast(&v), E_FAIL);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(b.get_Gamma(&v), E_FAIL);
  EXPECT_EQ(v, 100);
  EXPECT_EQ(b.get_Saturation(&v), E_FAIL);
  EXPECT_EQ(v, 128);
  EXPECT_EQ(b.get_Hue(&v), E_FAIL);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(b.get_VignetAmount(&d), E_UNEXPECTED);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(b.get_VignetMidPoint(&d), E_UNEXPECTED);
  EXPECT_EQ(d, 0.125);

  // Each setter's own code.
  unsigned short levels[4] = {0, 0, 0, 0};
  int gains[3] = {0, 0, 0};
  const RECT rect{0, 0, 16, 16};
  RECT out{};
  // The calls are made while the array is being initialised, in the order of the rows; the loop
  // after it only compares the collected results. Naming each row keeps a failure readable.
  const struct {
    const char* what;
    HRESULT got, want;
  } rows[] = {
      {"put_ExpoTime", b.put_ExpoTime(20000), E_FAIL},
      {"put_ExpoAGain", b.put_ExpoAGain(200), E_FAIL},
      {"put_AutoExpoEnable", b.put_AutoExpoEnable(1), E_UNEXPECTED},
      {"get_AutoExpoTarget", b.get_AutoExpoTarget(&g), E_FAIL},
      {"put_AutoExpoTarget", b.put_AutoExpoTarget(100), E_FAIL},
      {"put_TempTint", b.put_TempTint(6500, 1000), E_FAIL},
      {"get_TempTint", b.get_TempTint(&v, nullptr), E_UNEXPECTED},
      {"put_Hue", b.put_Hue(10), E_FAIL},
      {"put_Contrast", b.put_Contrast(10), E_FAIL},
      {"put_Gamma", b.put_Gamma(90), E_FAIL},
      {"put_Chrome", b.put_Chrome(1), E_UNEXPECTED},
      {"get_Chrome", b.get_Chrome(&v), E_UNEXPECTED},
      {"put_Negative", b.put_Negative(1), E_UNEXPECTED},
      {"put_VFlip", b.put_VFlip(1), E_UNEXPECTED},
      {"put_LevelRange", b.put_LevelRange(levels, levels), E_UNEXPECTED},
      {"get_LevelRange", b.get_LevelRange(levels, levels), E_UNEXPECTED},
      {"get_LevelRangeV2", b.get_LevelRangeV2(nullptr, nullptr, levels, levels), S_OK},
      {"get_BlackBalance", b.get_BlackBalance(levels), E_UNEXPECTED},
      {"put_BlackBalance", b.put_BlackBalance(levels), E_FAIL},
      {"put_VignetEnable", b.put_VignetEnable(1), E_UNEXPECTED},
      {"put_VignetAmount", b.put_VignetAmount(5), E_UNEXPECTED},
      {"put_AEAuxRect", b.put_AEAuxRect(&rect), E_INVALIDARG},
      {"get_AEAuxRect", b.get_AEAuxRect(&out), E_UNEXPECTED},
      {"put_AeRectHighlight", b.put_AeRectHighlight(1), E_UNEXPECTED},
  };
  for (const auto& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
  EXPECT_EQ(levels[0], 0);  // zeros without a pipeline
  (void)gains;
}

// Covers a camera in temperature and tint mode, one in RGB-gain mode and a monochrome one. Each
// mode refuses the setters of the other with E_NOTIMPL, and the order of the checks for null, mode
// and range is part of what is tested.
TEST_F(Zelcam_Handle_Settings, white_balance_in_each_mode_and_on_monochrome_cameras) {
  Open_Camera cam = open_camera(kColour12);  // temperature and tint mode
  ZelcamT* h = cam.h;
  zel::ImagePipeline8& p = *cam.layer->pipe8;
  int temp = 0, tint = 0;
  EXPECT_EQ(Zelcam_put_TempTint(h, 1999, 1000), E_INVALIDARG);
  EXPECT_EQ(Zelcam_put_TempTint(h, 6500, 2501), E_INVALIDARG);
  EXPECT_EQ(Zelcam_put_TempTint(h, 3000, 1200), S_OK);
  EXPECT_EQ(Zelcam_get_TempTint(h, &temp, &tint), S_OK);
  EXPECT_EQ(temp, 3000);
  EXPECT_EQ(tint, 1200);
  int expected[3];
  // The expected gains come from the conversion function itself, so this proves that the pair
  // reached the pipeline through that conversion, not that its formula is right.
  zel::TempTintToGains(3000, 1200, expected);
  EXPECT_EQ(std::vector<int>(p.wbGain, p.wbGain + 3), std::vector<int>(expected, expected + 3));
  EXPECT_EQ(Zelcam_get_TempTint(h, nullptr, nullptr), E_POINTER);
  int gains[3] = {1, 2, 3};
  EXPECT_EQ(Zelcam_put_WhiteBalanceGain(h, gains), E_NOTIMPL);
  EXPECT_EQ(Zelcam_get_WhiteBalanceGain(h, gains), E_NOTIMPL);
  EXPECT_EQ(Zelcam_put_WhiteBalanceGain(h, nullptr), E_POINTER);  // null before the mode

  // The one-shot balances need a stream; the pair is kept before the mode is looked at.
  EXPECT_EQ(Zelcam_AwbOnce(h, nullptr, nullptr), E_UNEXPECTED);
  cam.handle->streaming = true;
  // The address of temp serves only as a recognisable context, as that of tint does below; the
  // checks compare the stored pointers.
  EXPECT_EQ(Zelcam_AwbOnce(h, nullptr, &temp), S_OK);
  EXPECT_TRUE(p.awbRequest);
  EXPECT_EQ(cam.handle->awb_once_context, &temp);
  EXPECT_EQ(Zelcam_AwbInit(h, nullptr, &tint), E_NOTIMPL);
  EXPECT_EQ(cam.handle->awb_init_context, &tint);
  EXPECT_EQ(Zelcam_AbbOnce(h, nullptr, nullptr), S_OK);
  EXPECT_TRUE(p.abbRequest);
  cam.handle->streaming = false;

  // RGB-gain mode: gains clamped to -127..127 and stored + 128.
  const ModelInfo model = model_with(kColour12, 0);
  auto rgb = make_camera_of<zel::CZelModel19>(&model, kColour12, false, false);
  int wide[3] = {200, -200, 0};
  EXPECT_EQ(rgb->put_TempTint(6500, 1000), E_NOTIMPL);
  EXPECT_EQ(rgb->get_TempTint(&temp, &tint), E_NOTIMPL);
  EXPECT_EQ(rgb->put_WhiteBalanceGain(wide), S_OK);
  // The three gains share two settings: the first sits in the low half of temperature, the second
  // 16 bits higher, the third in tint. 200 is clamped to 127 and stored as 255, -200 to -127 and
  // stored as 1, and 0 is stored as 128.
  EXPECT_EQ(rgb->pipe8->settings.temperature, 255 | 1 << 16);
  EXPECT_EQ(rgb->pipe8->settings.tint, 128);
  int back[3] = {9, 9, 9};
  EXPECT_EQ(rgb->get_WhiteBalanceGain(back), S_OK);
  // Reading back takes the 128 off again, so the caller gets the clamped gains and not the 200 and
  // -200 passed in.
  EXPECT_EQ(std::vector<int>(back, back + 3), (std::vector<int>{127, -127, 0}));
  EXPECT_EQ(rgb->AwbOnce(nullptr, nullptr), E_UNEXPECTED);

  // Monochrome: the colour settings are not there.
  Open_Camera mono = open_camera(kMono12, true, 6);
  ZelcamT* m = mono.h;
  int v = 0;
  EXPECT_EQ(Zelcam_put_TempTint(m, 1999, 1000), E_NOTIMPL);  // before the range
  // Null outputs would be refused with E_POINTER on a colour camera; here the monochrome check
  // comes first, as it does for the null gains and the hue of 500 below.
  EXPECT_EQ(Zelcam_get_TempTint(m, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(Zelcam_put_WhiteBalanceGain(m, nullptr), E_NOTIMPL);
  EXPECT_EQ(Zelcam_put_Hue(m, 500), E_NOTIMPL);
  EXPECT_EQ(Zelcam_get_Saturation(m, nullptr), E_NOTIMPL);
  EXPECT_EQ(Zelcam_put_Chrome(m, 0), E_NOTIMPL);
  // Reading is allowed although setting is not: the value is 1, and S_FALSE tells it apart from a
  // setting that was really read.
  EXPECT_EQ(Zelcam_get_Chrome(m, &v), S_FALSE);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(Zelcam_AwbOnce(m, nullptr, nullptr), E_NOTIMPL);
  const unsigned short init[3] = {300, 256, 200};
  EXPECT_EQ(Zelcam_put_InitWBGain(m, init), E_NOTIMPL);
  // The answer is the result code itself: 0, which is S_OK, from the monochrome camera and 1,
  // which is S_FALSE, from the colour one.
  EXPECT_EQ(Zelcam_get_MonoMode(m), 0);
  EXPECT_EQ(Zelcam_get_MonoMode(h), 1);
  // A monochrome camera takes three offsets only if they are all the same; one differing value is
  // enough to refuse the set.
  unsigned short unequal[3] = {4, 4, 5}, equal[3] = {4, 4, 4};
  EXPECT_EQ(Zelcam_put_BlackBalance(m, unequal), E_INVALIDARG);
  EXPECT_EQ(Zelcam_put_BlackBalance(m, equal), S_OK);

  // The fixed gains of the camera reach the pipeline.
  EXPECT_EQ(Zelcam_put_InitWBGain(h, nullptr), E_POINTER);
  EXPECT_EQ(Zelcam_put_InitWBGain(h, init), S_OK);
  EXPECT_EQ(std::vector<int>(p.wbInitGain, p.wbInitGain + 3), (std::vector<int>{300, 256, 200}));
}

// Tries the highest allowed offset and the one above it, first in the narrow format and then in
// the wide one. Each limit is inclusive, and a refused triple must leave the stored one alone.
TEST_F(Zelcam_Handle_Settings, black_balance_limits_follow_the_sample_depth) {
  Open_Camera cam = open_camera(kColour12);
  ZelcamT* h = cam.h;
  // Only the middle value of the second triple is too high, so a check of the first channel alone
  // would not find it.
  unsigned short at[3] = {256, 256, 256}, above[3] = {10, 257, 10};
  EXPECT_EQ(Zelcam_put_BlackBalance(h, nullptr), E_POINTER);
  EXPECT_EQ(Zelcam_put_BlackBalance(h, at), S_OK);
  EXPECT_EQ(Zelcam_put_BlackBalance(h, above), E_INVALIDARG);
  unsigned short back[3] = {};
  EXPECT_EQ(Zelcam_get_BlackBalance(h, back), S_OK);
  // Still 256 from the accepted call: the refused triple came later and would have left 257 here.
  EXPECT_EQ(back[1], 256);

  // In the wide format of a 12-bit sensor the limit is 4096.
  cam.layer->SetPixelFormat(2, false, true);
  // The limit depends on this state, so the values below make no sense unless the wide format is
  // really on.
  ASSERT_TRUE(cam.layer->IsWideFormatActive());
  // The limit grows with the sample depth: 256 * 2^(12 - 8) = 4096.
  unsigned short wide_at[3] = {4096, 0, 4096}, wide_above[3] = {0, 4097, 0};
  EXPECT_EQ(Zelcam_put_BlackBalance(h, wide_at), S_OK);
  EXPECT_EQ(Zelcam_put_BlackBalance(h, wide_above), E_INVALIDARG);
  EXPECT_EQ(Zelcam_get_BlackBalance(h, back), S_OK);
  EXPECT_EQ(back[0], 4096);
}

// Checks the ranges of the tone and colour setters first, then how settings that share storage
// leave each other alone, and last what the pipeline derives from them. The hue and saturation set
// midway are used again for the colour matrix.
TEST_F(Zelcam_Handle_Settings, colour_tone_flips_and_the_chrome_notice) {
  Open_Camera cam = open_camera(kColour12);
  ZelcamT* h = cam.h;
  zel::ImagePipeline8& p = *cam.layer->pipe8;
  // The setters share one signature, so a function pointer lets the same four calls test them all.
  struct Range {
    const char* what;
    HRESULT (*put)(ZelcamT*, int);
    int low, high;
  };
  const Range ranges[] = {{"hue", Zelcam_put_Hue, -180, 180},
                          {"saturation", Zelcam_put_Saturation, 0, 255},
                          {"brightness", Zelcam_put_Brightness, -64, 64},
                          {"contrast", Zelcam_put_Contrast, -100, 100},
                          {"gamma", Zelcam_put_Gamma, 20, 180}};
  for (const Range& r : ranges) {
    EXPECT_EQ(r.put(h, r.low - 1), E_INVALIDARG) << r.what;
    EXPECT_EQ(r.put(h, r.high + 1), E_INVALIDARG) << r.what;
    EXPECT_EQ(r.put(h, r.low), S_OK) << r.what;
    EXPECT_EQ(r.put(h, r.high), S_OK) << r.what;
  }
  // One member changes, the others stay.
  ASSERT_EQ(Zelcam_put_Hue(h, -30), S_OK);
  // The -30 and this 140 come back in the HsbMatrix call below; changing one of them here means
  // changing it there too.
  ASSERT_EQ(Zelcam_put_Saturation(h, 140), S_OK);
  ASSERT_EQ(Zelcam_put_Brightness(h, 5), S_OK);
  int hue = 0, sat = 0, bright = 0;
  EXPECT_EQ(Zelcam_get_Hue(h, &hue), S_OK);
  EXPECT_EQ(Zelcam_get_Saturation(h, &sat), S_OK);
  EXPECT_EQ(Zelcam_get_Brightness(h, &bright), S_OK);
  // Read only after all three are set, so a setter that rewrote the group with old or default
  // values would show up.
  EXPECT_EQ(std::vector<int>({hue, sat, bright}), std::vector<int>({-30, 140, 5}));
  EXPECT_EQ(Zelcam_get_Hue(h, nullptr), E_POINTER);
  ASSERT_EQ(Zelcam_put_Contrast(h, 40), S_OK);
  ASSERT_EQ(Zelcam_put_Gamma(h, 70), S_OK);
  int contrast = 0, gamma = 0;
  EXPECT_EQ(Zelcam_get_Contrast(h, &contrast), S_OK);
  EXPECT_EQ(Zelcam_get_Gamma(h, &gamma), S_OK);
  EXPECT_EQ(contrast, 40);
  EXPECT_EQ(gamma, 70);

  // Flips: bit 0 horizontal, bit 1 vertical, each on its own.
  int v = 0;
  EXPECT_EQ(Zelcam_put_VFlip(h, 1), S_OK);
  EXPECT_EQ(p.settings.flipBits, 2);
  EXPECT_EQ(Zelcam_put_HFlip(h, 1), S_OK);
  EXPECT_EQ(p.settings.flipBits, 3);
  EXPECT_EQ(Zelcam_put_VFlip(h, 0), S_OK);
  // Turning the vertical flip off clears only its own bit: 3 without 2 leaves 1.
  EXPECT_EQ(p.settings.flipBits, 1);
  EXPECT_EQ(Zelcam_get_HFlip(h, &v), S_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(Zelcam_get_VFlip(h, &v), S_OK);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(Zelcam_get_VFlip(h, nullptr), E_POINTER);

  // Negative is bit 0 of the process word.
  EXPECT_EQ(Zelcam_put_Negative(h, 1), S_OK);
  EXPECT_TRUE(p.settings.optionFlags & zel::kOptionNegative);
  EXPECT_EQ(Zelcam_get_Negative(h, &v), S_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(Zelcam_put_Negative(h, 0), S_OK);
  EXPECT_FALSE(p.settings.optionFlags & zel::kOptionNegative);

  // Chrome: stored and told to the caller's pair.
  chrome_calls = 0;
  EXPECT_EQ(Zelcam_put_ChromeCallback(h, count_chrome, nullptr), S_OK);
  EXPECT_EQ(Zelcam_put_Chrome(h, 1), S_OK);
  EXPECT_EQ(Zelcam_get_Chrome(h, &v), S_OK);
  EXPECT_EQ(v, 1);
  // One call for one change: neither registering the callback nor reading the value triggers it.
  EXPECT_EQ(chrome_calls, 1);

  // The colour matrix: a null matrix is refused; nine values are copied and applied.
  EXPECT_EQ(Zelcam_put_ColorMatrix(h, nullptr), E_POINTER);
  // Each row adds up to 1, so equal channel values stay equal. Element 4, checked below, is the
  // middle of the matrix.
  const double m[9] = {1.5, -0.25, -0.25, -0.2, 1.4, -0.2, 0, -0.5, 1.5};
  EXPECT_EQ(Zelcam_put_ColorMatrix(h, m), S_OK);
  EXPECT_DOUBLE_EQ(cam.layer->colour_matrix[4], 1.4);
  // Combined with the hue and saturation set above: the first coefficient of the product.
  double hsb[9];
  zel::HsbMatrix(-30, 140, hsb);
  // Q14 fixed point: 16384 stands for 1.0, and the cast cuts towards zero. The first row of the
  // hue and saturation matrix is multiplied by the first column of the caller's matrix, elements
  // 0, 3 and 6, so the order of the two factors matters.
  EXPECT_EQ(p.tables().matrix->combinedMatrixQ14[0],
            static_cast<int32_t>(16384 * (hsb[0] * 1.5 + hsb[1] * -0.2 + hsb[2] * 0)));

  // The caller's tables are copied: changing them afterwards reaches no pipeline.
  std::vector<uint8_t> lut(256);
  // An inverted ramp, easily told from an identity table: entry 0 is 255 and entry 10 is 245.
  for (int i = 0; i < 256; ++i) lut[i] = static_cast<uint8_t>(255 - i);
  EXPECT_EQ(Zelcam_put_Linear(h, lut.data(), nullptr), S_OK);
  EXPECT_EQ(Zelcam_put_Curve(h, lut.data(), nullptr), S_OK);
  // Overwrites the caller's buffer after both calls; a pipeline that had kept the pointer would
  // now read 7 everywhere.
  lut.assign(256, 7);
  ASSERT_NE(p.userTable, nullptr);
  const auto curve = p.tables().userCurve8;
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(p.userTable[0], 255);
  EXPECT_EQ((*curve)[10], 245);
}

// Goes through level ranges, histogram requests and vignetting on one camera. The streaming flag
// is set by hand only for the calls that need a stream, so requests are recorded in the pipeline
// but no frame ever answers them.
TEST_F(Zelcam_Handle_Settings, level_ranges_histograms_and_vignetting) {
  Open_Camera cam = open_camera(kColour12);
  ZelcamT* h = cam.h;
  zel::ImagePipeline8& p = *cam.layer->pipe8;

  // 300 is 0x12C and its low byte 0x2C is 44. The lower limit thus starts above the upper one of
  // 250 and is below it once cut.
  unsigned short low[4] = {300, 10, 20, 30}, high[4] = {250, 240, 230, 220};
  EXPECT_EQ(Zelcam_put_LevelRange(h, nullptr, high), E_POINTER);
  EXPECT_EQ(Zelcam_put_LevelRange(h, low, high), S_OK);
  unsigned short got_low[4] = {}, got_high[4] = {};
  EXPECT_EQ(Zelcam_get_LevelRange(h, got_low, got_high), S_OK);
  EXPECT_EQ(got_low[0], 44);  // 300 cut to its low byte
  EXPECT_EQ(got_high[3], 220);
  EXPECT_EQ(Zelcam_get_LevelRange(h, got_low, nullptr), E_POINTER);

  // The window of the second form is aligned to the transport's granularity.
  const RECT misaligned{2, 0, 66, 64}, narrow{0, 0, 62, 64}, aligned{4, 0, 68, 64};
  // Left 2 with a width of 64 is refused and so is left 0 with a width of 62, which shows that
  // offset and width are both checked; left 4 with a width of 64 passes.
  EXPECT_EQ(Zelcam_put_LevelRangeV2(h, 0, &misaligned, low, high), E_INVALIDARG);
  EXPECT_EQ(Zelcam_put_LevelRangeV2(h, 0, &narrow, low, high), E_INVALIDARG);
  EXPECT_EQ(Zelcam_put_LevelRangeV2(h, 0, &aligned, low, high), S_OK);
  EXPECT_EQ(Zelcam_put_LevelRangeV2(h, 0, nullptr, low, high), S_OK);
  unsigned short mode = 9;
  // Null outputs are skipped here, whereas the first form of the getter answers E_POINTER.
  EXPECT_EQ(Zelcam_get_LevelRangeV2(h, &mode, nullptr, got_low, nullptr), S_OK);
  EXPECT_EQ(mode, 9);  // no hardware level range: the mode is not written
  EXPECT_EQ(got_low[1], 10);

  // Histograms and the automatic level range want a stream.
  EXPECT_EQ(Zelcam_LevelRangeAuto(h), E_UNEXPECTED);
  EXPECT_EQ(Zelcam_GetHistogram(h, nullptr, nullptr), E_UNEXPECTED);
  cam.handle->streaming = true;
  int context = 0;
  EXPECT_EQ(Zelcam_GetHistogram(h, nullptr, &context), S_OK);
  EXPECT_EQ(p.histogramRequest, 1u);
  EXPECT_EQ(p.histogramContext, &context);
  cam.handle->option5 = 1;
  EXPECT_EQ(Zelcam_GetHistogram(h, nullptr, &context), S_OK);
  // With option5 set, the same call asks for one more bit: the request goes from 1 to 3.
  EXPECT_EQ(p.histogramRequest, 3u);
  EXPECT_EQ(Zelcam_LevelRangeAuto(h), S_OK);
  cam.handle->streaming = false;

  // Vignetting: the table is built when it is switched on; amount and midpoint clamped.
  EXPECT_EQ(p.tables().vignet, nullptr);
  EXPECT_EQ(Zelcam_put_VignetEnable(h, 1), S_OK);
  ASSERT_NE(p.tables().vignet, nullptr);
  EXPECT_FALSE(p.tables().vignet->vignetFactor.empty());
  int on = 0;
  EXPECT_EQ(Zelcam_get_VignetEnable(h, &on), S_OK);
  EXPECT_EQ(on, 1);
  // Out-of-range values are not refused as hue or gamma are: the call succeeds and 500 is stored
  // as 100, just as the midpoint of -1 below becomes 0.
  EXPECT_EQ(cam.handle->put_VignetAmount(500.0), S_OK);
  double d = 0;
  EXPECT_EQ(cam.handle->get_VignetAmount(&d), S_OK);
  EXPECT_EQ(d, 100.0);
  EXPECT_EQ(cam.handle->put_VignetMidPoint(-1.0), S_OK);
  EXPECT_EQ(cam.handle->get_VignetMidPoint(&d), S_OK);
  EXPECT_EQ(d, 0.0);
  // The integer forms: degrees times 0.6 for the amount, hundredths of 0.25 for the midpoint.
  EXPECT_EQ(Zelcam_put_VignetAmountInt(h, 50), S_OK);
  // 50 degrees are 0.8727 radians; times 0.6 this is about 0.5236.
  EXPECT_NEAR(p.settings.vignetAmount, 50 * M_PI / 180 * 0.6, 1e-12);
  int n = 0;
  EXPECT_EQ(Zelcam_get_VignetAmountInt(h, &n), S_OK);
  // The way back to whole degrees goes through floating point, so a difference of one is allowed.
  EXPECT_NEAR(n, 50, 1);
  EXPECT_EQ(Zelcam_put_VignetMidPointInt(h, 40), S_OK);
  // 40 hundredths of 0.25 are 0.1.
  EXPECT_DOUBLE_EQ(p.settings.vignetMidPoint, 0.1);
  EXPECT_EQ(Zelcam_get_VignetMidPointInt(h, &n), S_OK);
  EXPECT_EQ(n, 40);
  // A null output counts as success here, unlike in most getters tested above.
  EXPECT_EQ(Zelcam_get_VignetMidPointInt(h, nullptr), S_OK);
}

// Windows are given in the coordinates of the image the caller receives and stored in those of the
// pipeline's image. Without binning the two are the same; with binning every edge is multiplied on
// the way in and divided on the way out.
TEST_F(Zelcam_Handle_Settings, auxiliary_rectangles_in_output_coordinates) {
  Open_Camera cam = open_camera(kColour12);
  ZelcamT* h = cam.h;
  zel::ImagePipeline8& p = *cam.layer->pipe8;
  // The rectangles below are chosen for exactly this size; with another one they would test
  // different limits.
  ASSERT_EQ(p.width, 1920u);
  ASSERT_EQ(p.height, 1080u);

  // In order: a negative edge, a right edge equal to the width, a bottom edge equal to the height,
  // no width at all, and a bottom above the top. Right and bottom must stay below the image size,
  // so 1920 itself is refused.
  const RECT bad[] = {{-2, 0, 64, 64},   {0, 0, 1920, 64}, {0, 0, 64, 1080},
                      {64, 0, 64, 64},   {0, 64, 64, 32}};
  for (const RECT& r : bad) EXPECT_EQ(Zelcam_put_AEAuxRect(h, &r), E_INVALIDARG) << r.left;
  EXPECT_EQ(Zelcam_put_AEAuxRect(h, nullptr), E_INVALIDARG);

  const RECT r{100, 50, 400, 300};
  EXPECT_EQ(Zelcam_put_AEAuxRect(h, &r), S_OK);
  EXPECT_EQ(p.aeRect, (zel::Pixel_Rect{100, 50, 400, 300}));
  EXPECT_EQ(Zelcam_put_AWBAuxRect(h, &r), S_OK);
  EXPECT_EQ(p.awbRect, p.aeRect);
  RECT back{};
  EXPECT_EQ(cam.handle->get_AuxRect(&back), S_OK);  // the white-balance window
  EXPECT_EQ(back.right, 400);
  EXPECT_EQ(Zelcam_get_ABBAuxRect(h, nullptr), E_POINTER);

  // With binning the caller's image is smaller: windows scale to the pipeline's image.
  cam.usb->set_binning(2);
  const RECT small{10, 20, 100, 200};
  EXPECT_EQ(cam.handle->put_AuxRect(&small), S_OK);
  EXPECT_EQ(p.aeRect, (zel::Pixel_Rect{20, 40, 200, 400}));
  // This one call sets several windows together, the black-balance one among them.
  EXPECT_EQ(p.abbRect, p.aeRect);
  EXPECT_EQ(Zelcam_get_ABBAuxRect(h, &back), S_OK);
  // The stored 20 and 400 are divided by 2 again, so the caller reads back the numbers it passed.
  EXPECT_EQ(back.left, 10);
  EXPECT_EQ(back.bottom, 200);
  // 1920 / 2 is 960. The limit is checked against the binned size; without binning this window
  // would be accepted.
  const RECT past{0, 0, 960, 64};  // the binned width itself
  EXPECT_EQ(Zelcam_put_AWBAuxRect(h, &past), E_INVALIDARG);
  cam.usb->set_binning(1);

  // Only cameras that process in hardware are sent the windows.
  cam.sim->clear_requests();
  EXPECT_EQ(Zelcam_put_AEAuxRect(h, &r), S_OK);
  EXPECT_TRUE(cam.sim->writes_to(0x7200).empty());
  // Same model, with one flag added; that flag is what makes the camera send its windows on.
  const ModelInfo isp = model_with(kColour12, 0x40000);
  Sim::Sim_Zelcam_Camera& sim = add_camera(kColour12, 1, 7);
  // The 7 matches the one given to add_camera, so this camera talks to the second simulated device
  // and its writes do not mix with those of the first.
  auto camera = make_camera_of<zel::CZelModel19>(&isp, kColour12, true, false, 7);
  ASSERT_EQ(camera->control()->CheckInitUSB(), S_OK);
  // Forgets the writes of the initialisation, so that what is found at 0x7200 comes from the
  // window call.
  sim.clear_requests();
  EXPECT_EQ(camera->put_AEAuxRect(&r), S_OK);
  EXPECT_FALSE(sim.writes_to(0x7200).empty());

  int on = 0;
  EXPECT_EQ(cam.handle->put_AeRectHighlight(1), S_OK);
  EXPECT_EQ(p.highlightAeRect, 1);
  EXPECT_EQ(cam.handle->get_AeRectHighlight(&on), S_OK);
  EXPECT_EQ(on, 1);
}

// Mode 0 is video and mode 1 is trigger. Each has its own kept time, and only the time of the
// active mode is written to the sensor, which the test shows by setting both times in both states.
TEST_F(Zelcam_Handle_Settings, exposure_times_of_each_mode) {
  const ModelInfo untriggered = model_with(kColour12, 0, kTriggerFlags);
  auto plain = make_camera_of<zel::CZelModel19>(&untriggered, kColour12);
  int t = 0;
  EXPECT_EQ(plain->put_ModeExpoTime(1, 40000), E_NOTIMPL);
  EXPECT_EQ(plain->get_ModeExpoTime(1, &t), E_NOTIMPL);
  // The null check comes before the question whether the camera has mode times at all, hence
  // E_POINTER and not E_NOTIMPL.
  EXPECT_EQ(plain->get_ModeExpoTime(1, nullptr), E_POINTER);

  const ModelInfo model = model_with(kColour12, kTriggerFlags);
  Sim::Sim_Zelcam_Camera& sim = add_camera(kColour12, 1, 6);
  auto camera = make_camera_of<zel::CZelModel19>(&model, kColour12, true, false, 6);
  ASSERT_EQ(camera->control()->CheckInitUSB(), S_OK);
  camera->pipe8->settings.lightFrequency = 2;
  sim.clear_requests();
  // In video mode the trigger time is only kept; the video time is applied.
  EXPECT_EQ(camera->put_ModeExpoTime(1, 40000), S_OK);
  EXPECT_TRUE(exposures_19(sim).empty());
  EXPECT_EQ(camera->put_ModeExpoTime(0, 30000), S_OK);
  EXPECT_EQ(exposures_19(sim).back(), exposure_19(30000));
  EXPECT_EQ(camera->get_ModeExpoTime(1, &t), S_OK);
  // The trigger time was never written to the sensor, yet it reads back, and setting the video
  // time after it did not overwrite it.
  EXPECT_EQ(t, 40000);
  EXPECT_EQ(camera->get_ModeExpoTime(0, &t), S_OK);
  EXPECT_EQ(t, 30000);
  // In trigger mode the other way round.
  static_cast<zel::BaseImpl&>(*camera).transport()->set_trigger_mode(1, 1);
  // Drops whatever the change of mode may have written, so the empty list below speaks only of
  // put_ModeExpoTime.
  sim.clear_requests();
  EXPECT_EQ(camera->put_ModeExpoTime(0, 25000), S_OK);
  EXPECT_TRUE(exposures_19(sim).empty());
  EXPECT_EQ(camera->put_ModeExpoTime(1, 45000), S_OK);
  EXPECT_EQ(exposures_19(sim).back(), exposure_19(45000));
}
