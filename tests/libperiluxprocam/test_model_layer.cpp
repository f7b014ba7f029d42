// The layer every model stands on: the operations of the control-layer bridge that all 25
// models share, the device's first open and its
// reopening after a stop, the region of interest on its way to the sensor, the final size,
// both speed rules, the pixel size, the frame time-out, the transport's shape, the
// replaceable clock, and a stream that sends nothing per frame.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Model_Factories.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/models/CZelModel01_07.h"

namespace {

// The first product id of each model.
constexpr uint16_t kProductOf[26] = {0,      0xB124, 0xB134, 0xB122, 0xB123, 0xB133, 0x1004,
                                     0x1003, 0x10FF, 0x10FE, 0x115C, 0x11CC, 0x115A, 0x11CA,
                                     0x1162, 0x1178, 0x1176, 0x1160, 0x115E, 0x117A, 0x124D,
                                     0x1249, 0x106D, 0x11F6, 0x106B, 0x11EA};

class Zelcam_Layer : public Zelcam_Camera_Test {};

}  // namespace

TEST_F(Zelcam_Layer, operations_every_model_shares) {
  Test_Clock clock;  // the opens wait for the cameras' ready words
  for (int model = 1; model <= 25; ++model) {
    SCOPED_TRACE(model);
    Open_Camera cam = open_camera(kProductOf[model], false, static_cast<uint8_t>(model + 4));
    zel::PLHlperBase& c = *cam.layer;
    const uint64_t flags = c.model_flags;
    // Without the device.
    EXPECT_EQ(c.SetHwDenoise(50), S_FALSE);
    EXPECT_EQ(c.SetHwUsm(100, 2, 0), S_FALSE);
    EXPECT_EQ(c.SetCG(1), (flags & 0x4000000) ? S_FALSE : E_NOTIMPL);
    EXPECT_EQ(c.WriteBlackLevel(3), S_FALSE);
    // Answers that never touch the device.
    EXPECT_EQ(c.SetLowNoise(true), E_NOTIMPL);
    EXPECT_EQ(c.WriteHeat(1), E_NOTIMPL);
    EXPECT_EQ(c.GetHeatMax(), 0);
    EXPECT_EQ(c.SetLevelRangeHw(1, nullptr, nullptr, nullptr), E_NOTIMPL);
    EXPECT_FALSE(c.HasHwUsm());
    EXPECT_FALSE(c.HasHwDenoise());
    EXPECT_FALSE(c.HasIspABBRect());
    EXPECT_EQ(c.GetIspFlag(), 0);
    EXPECT_EQ(c.GetPreciseMax(), 2u);
    EXPECT_EQ(c.GetPreciseMin(), 1u);
    EXPECT_EQ(c.GetCoolerConstant(), model >= 20 ? 61 : 0);
    EXPECT_EQ(c.IsUsb3(), (flags & 0x40) != 0);
    EXPECT_EQ(c.IsDataSetSuppressed(), false);
    ZelcamAfParam af{};
    EXPECT_EQ(c.GetAfParam(&af), S_OK);
    EXPECT_EQ(af.imax, 850);
    EXPECT_EQ(af.imin, 0);
    EXPECT_EQ(af.idef, 0);
    EXPECT_EQ(af.imaxabs, 10600);
    EXPECT_EQ(af.iminabs, -5400);
    EXPECT_EQ(c.GetAfParam(nullptr), E_POINTER);
    int limits[3] = {};
    c.GetInternalLimits(&limits[0], &limits[1], &limits[2]);
    EXPECT_EQ(limits[0], 102);
    EXPECT_EQ(limits[1], model <= 7 ? 12000 : 4000);
    EXPECT_EQ(limits[2], model <= 7 ? 20000 : 8000);
    const bool fan = (flags & 0x10000) != 0, cooler = (flags & 0x20080) == 0x20080;
    if (!fan) {
      EXPECT_EQ(c.WriteFanSpeed(0), E_NOTIMPL);
    }
    if (!cooler) {
      EXPECT_EQ(c.WriteTecEnable(false), E_NOTIMPL);
      EXPECT_EQ(c.WriteTecTarget(0), E_NOTIMPL);
    }
    // The bandwidth is kept within 1 to 100; no camera takes it.
    EXPECT_EQ(c.SetBandwidth(0, false), E_NOTIMPL);
    EXPECT_EQ(c.bandwidth, 1);
    EXPECT_EQ(c.SetBandwidth(250, false), E_NOTIMPL);
    EXPECT_EQ(c.bandwidth, 100);
    // The frame wait follows the longest exposure, not the current one; a trigger waits on.
    ASSERT_EQ(c.PL_SetExpoTime(c.expo_min), S_OK);
    EXPECT_EQ(c.GetFrameTimeout(), static_cast<int32_t>(c.expo_max / 1000 + 3000));
    cam.usb->set_trigger_mode(1, 0);
    EXPECT_TRUE(c.IsTriggerMode());
    EXPECT_EQ(c.GetFrameTimeout(), -1);
    cam.usb->set_trigger_mode(0, 0);
    // The factory's preset.
    zel::PresetRecord preset{};
    preset.settings.optionFlags = 0xFu << zel::kOptionFormatShift;
    preset.black_level = 77;
    c.GetPresetDefaults(preset);
    EXPECT_EQ(preset.speed, model <= 7 ? 4 : model <= 21 ? 2 : 3);
    EXPECT_EQ(preset.fan_speed, model >= 20 ? 1 : 0);
    EXPECT_EQ(preset.trigger_exposure, 5000000u);
    EXPECT_EQ(preset.video_exposure, c.expo_default);
    EXPECT_EQ(preset.cooler_target, 0);
    EXPECT_EQ(preset.black_level, (flags & 0x400000) ? 3 : 77);
    EXPECT_EQ(preset.settings.optionFlags & (0xFu << zel::kOptionFormatShift), 0u);

    // With the device: still nothing of these reaches it.
    ASSERT_EQ(c.CheckInitUSB(), S_OK);
    cam.sim->clear_requests();
    EXPECT_EQ(c.SetHwDenoise(50), E_NOTIMPL);
    EXPECT_EQ(c.SetHwUsm(100, 2, 0), E_NOTIMPL);
    EXPECT_EQ(c.SetPixelFormatHook(9), S_OK);
    if (model != 14) {
      EXPECT_EQ(c.SetMode(1), S_OK);
    }
    EXPECT_TRUE(cam.sim->requests.empty());
    close_camera(cam);
  }
}

TEST_F(Zelcam_Layer, the_first_access_opens_the_device_and_the_first_after_a_stop_again) {
  uint8_t address = 5;
  for (const uint16_t product : {kProductOf[1], kProductOf[8], kProductOf[25]}) {
    SCOPED_TRACE(product);
    Test_Clock clock;
    Open_Camera cam = open_camera(product, false, address++);
    zel::PLHlperBase& c = *cam.layer;
    c.tec_target = -100;  // what a cooled camera gets back at each open
    EXPECT_EQ(c.CheckInitUSB(), S_OK);
    EXPECT_TRUE(cam.usb->opened());
    EXPECT_EQ(c.CheckInitUSB(), S_FALSE);
    // The stop's reset ends with the device closed.
    cam.handle->ResetSensor();
    EXPECT_FALSE(cam.usb->opened());
    EXPECT_EQ(cam.usb->device_handle(), nullptr);
    EXPECT_FALSE(cam.sim->requests_with(0x17).empty());  // the system's end
    cam.sim->clear_requests();
    EXPECT_EQ(c.CheckInitUSB(), S_OK);
    EXPECT_NE(cam.usb->device_handle(), nullptr);
    EXPECT_FALSE(cam.sim->requests_with(0x16).empty());  // the mask handed over again
    if (product == kProductOf[25]) {
      // The stored hardware settings went back to the camera.
      EXPECT_EQ(fpga_values(*cam.sim, 0x2600), (std::vector<uint16_t>{0xFF9C}));
    }
    close_camera(cam);
  }
}

TEST_F(Zelcam_Layer, the_region_goes_to_the_sensor_aligned_and_only_when_asked_for) {
  Open_Camera cam = open_camera(kProductOf[1]);
  zel::PLHlperBase& c = *cam.layer;
  cam.usb->ChangeRequestedRoi(zel::Roi{1, 1, 639, 479});
  EXPECT_EQ(c.GetRequestedRoi(), (zel::Roi{1, 1, 639, 479}));
  EXPECT_EQ(c.GetRoi(), (zel::Roi{0, 0, 640, 480}));  // even edges (model flag 0x08)
  cam.sim->clear_requests();
  zel::Frame_Record frame;
  EXPECT_EQ(c.SetRoi(frame), S_OK);
  EXPECT_EQ(frame.requested, (zel::Roi{1, 1, 639, 479}));
  EXPECT_EQ(frame.applied, (zel::Roi{0, 0, 640, 480}));
  EXPECT_EQ(cam.usb->current_roi(), (zel::Roi{1, 1, 639, 479}));
  EXPECT_EQ(cam.usb->applied_roi(), (zel::Roi{0, 0, 640, 480}));
  EXPECT_EQ(cam.sim->last_write(0x3008), 639);
  // Nothing pending: nothing is sent, and the record is filled all the same.
  cam.sim->clear_requests();
  zel::Frame_Record next;
  EXPECT_EQ(c.SetRoi(next), S_OK);
  EXPECT_TRUE(cam.sim->requests.empty());
  EXPECT_EQ(next.requested, frame.requested);
  EXPECT_EQ(next.applied, frame.applied);
  close_camera(cam);

  // Without flag 0x08 a model has no sensor window: every region aligns to nothing.
  const ModelInfo plain = model_with(kProductOf[1], 0, 0x08);
  add_camera(kProductOf[1], 1, 6);
  auto camera = make_camera_of<zel::CZelModel01>(&plain, kProductOf[1], true, false, 6);
  ASSERT_EQ(camera->control()->CheckInitUSB(), S_OK);
  camera->CUsb::ChangeRequestedRoi(zel::Roi{1, 1, 639, 479});
  EXPECT_EQ(camera->GetRoi(), zel::Roi{});
  zel::Frame_Record whole;
  camera->SetRoi(whole);
  EXPECT_EQ(whole.applied, zel::Roi{});
}

TEST_F(Zelcam_Layer, final_size_of_a_binned_frame) {
  Open_Camera cam = open_camera(kProductOf[1], false);
  zel::PLHlperBase& c = *cam.layer;
  const struct {
    uint8_t binning;
    zel::Roi roi;
    uint32_t w, h;
  } cases[] = {{3, {}, 426, 320},
               {0x83, {}, 426, 320},
               {0, {}, 1280, 960},
               {1, {}, 1280, 960},
               {2, {0, 0, 640, 480}, 320, 240},
               {5, {0, 0, 640, 482}, 128, 96},
               {8, {}, 160, 120}};
  for (const auto& k : cases) {
    cam.usb->set_binning(k.binning);
    cam.usb->SetRequestedRoi(k.roi);
    uint32_t w = 0, h = 0;
    c.GetFinalSize(&w, &h);
    EXPECT_EQ(w, k.w) << int{k.binning};
    EXPECT_EQ(h, k.h) << int{k.binning};
  }
  c.GetFinalSize(nullptr, nullptr);  // either output may be left out
}

namespace {

// Model 19's sensor in a camera that takes a new speed only with a restarted stream.
struct Deferring_Sensor : zel::CZelModel19 {
  using CZelModel19::CZelModel19;
  bool DefersSpeedChange() override { return true; }
};

}  // namespace

TEST_F(Zelcam_Layer, the_two_speed_rules) {
  // The common rule: a new (or forced) speed writes the exposure again, whose timing follows.
  Open_Camera cam = open_camera(kProductOf[19]);
  zel::PLHlperBase& c = *cam.layer;
  cam.sim->clear_requests();
  EXPECT_EQ(c.SetSpeed(1, false), S_OK);
  EXPECT_EQ(c.speed, 1);
  EXPECT_EQ(exposures_19(*cam.sim).size(), 1u);
  EXPECT_EQ(c.SetSpeed(1, false), S_OK);
  EXPECT_EQ(exposures_19(*cam.sim).size(), 1u);
  EXPECT_EQ(c.SetSpeed(1, true), S_OK);
  EXPECT_EQ(exposures_19(*cam.sim).size(), 2u);
  EXPECT_FALSE(cam.usb->roi_pending());
  close_camera(cam);

  // A camera that defers: the speed is only stored, and only before the device is open.
  const ModelInfo model = model_with(kProductOf[19], 0);
  add_camera(kProductOf[19], 1, 6);
  auto camera = make_camera_of<Deferring_Sensor>(&model, kProductOf[19], true, false, 6);
  zel::PLHlperBase& d = *camera;
  EXPECT_EQ(d.SetSpeed(0, false), S_OK);
  EXPECT_EQ(d.speed, 0);
  ASSERT_EQ(d.CheckInitUSB(), S_OK);
  cameras.back()->clear_requests();
  EXPECT_EQ(d.SetSpeed(2, true), S_OK);
  EXPECT_EQ(d.speed, 0);
  EXPECT_TRUE(cameras.back()->requests.empty());

  // Models 1 to 7: stored, and the window marked for the grabber; nothing sent.
  Open_Camera one = open_camera(kProductOf[1], true, 7);
  one.sim->clear_requests();
  one.usb->TakeRequestedRoi(true);
  EXPECT_EQ(one.layer->SetSpeed(2, false), S_OK);
  EXPECT_EQ(one.layer->speed, 2);
  EXPECT_TRUE(one.usb->roi_pending());
  EXPECT_TRUE(one.sim->requests.empty());
}

TEST_F(Zelcam_Layer, pixel_size_of_each_resolution) {
  Open_Camera cam = open_camera(kProductOf[1], false);
  float x = 0, y = 0;
  EXPECT_EQ(Zelcam_get_PixelSize(cam.h, 1, &x, &y), S_OK);
  EXPECT_FLOAT_EQ(x, 7.5f);
  EXPECT_FLOAT_EQ(y, 7.5f);
  EXPECT_EQ(Zelcam_get_PixelSize(cam.h, 2, &x, &y), E_INVALIDARG);
  EXPECT_EQ(Zelcam_get_PixelSize(cam.h, 0, nullptr, nullptr), E_POINTER);
  // One output alone is filled.
  y = 0;
  EXPECT_EQ(Zelcam_get_PixelSize(cam.h, 0, nullptr, &y), S_OK);
  EXPECT_FLOAT_EQ(y, 3.75f);
  x = 0;
  EXPECT_EQ(Zelcam_get_PixelSize(cam.h, 1, &x, nullptr), S_OK);
  EXPECT_FLOAT_EQ(x, 7.5f);
}

TEST_F(Zelcam_Layer, transport_shape_of_every_model) {
  for (int model = 1; model <= 25; ++model) {
    SCOPED_TRACE(model);
    const zel::Transport_Shape shape = zel::transport_shape(model);
    const uint32_t size = model <= 7 ? 81920 : model <= 9 || model == 14 ? 131072 : 262144;
    const uint8_t endpoint = model <= 9 ? 2 : 1;
    EXPECT_EQ(shape.transfer_size, size);
    EXPECT_EQ(shape.bulk_endpoint, endpoint);
    Open_Camera cam = open_camera(kProductOf[model], false, static_cast<uint8_t>(model + 4));
    EXPECT_EQ(cam.usb->transfer_size(), size);
    EXPECT_EQ(cam.usb->bulk_endpoint(), endpoint);
    EXPECT_EQ(cam.usb->transfers_in_flight(), 4u);
    close_camera(cam);
  }
}

TEST_F(Zelcam_Layer, waits_and_times_go_through_the_installed_clock) {
  Open_Camera cam = open_camera(kProductOf[1]);
  {
    Test_Clock clock;
    const uint64_t t0 = zel::MonotonicMs();
    EXPECT_EQ(t0, clock.now_ms());
    // Waits far longer than the hang guard: had they been slept, the guard would see it.
    const auto real_start = std::chrono::steady_clock::now();
    constexpr uint32_t kLong = std::chrono::duration_cast<std::chrono::milliseconds>(kHangGuard).count() + 60000;
    zel::SleepMs(250);
    zel::SleepMs(kLong);
    EXPECT_LT(std::chrono::steady_clock::now() - real_start, kHangGuard);
    EXPECT_EQ(zel::MonotonicMs(), t0 + 250 + kLong);
    EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{250, kLong}));
    // The camera's log carries the clock's time of each request.
    cam.sim->clear_requests();
    cam.usb->bWriteFPGAV2(0x1234, 1);
    zel::SleepMs(30);
    cam.usb->bWriteFPGAV2(0x1234, 2);
    ASSERT_EQ(cam.sim->requests.size(), 2u);
    EXPECT_EQ(cam.sim->requests[1].time_ms - cam.sim->requests[0].time_ms, 30u);
    {
      Test_Clock inner;  // a second one in its turn, then the first again
      zel::SleepMs(1);
      EXPECT_EQ(inner.sleeps(), (std::vector<uint32_t>{1}));
    }
    zel::SleepMs(2);
    EXPECT_EQ(clock.sleeps().back(), 2u);
  }
  // The system clock again: a wait takes its time.
  const auto start = std::chrono::steady_clock::now();
  const uint64_t before = zel::MonotonicMs();
  zel::SleepMs(20);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  EXPECT_GE(zel::MonotonicMs() - before, 20u);
}

namespace {

struct Frame_Count {
  std::mutex lock;
  std::condition_variable changed;
  int frames = 0;
  bool wait_for(int n) {
    std::unique_lock l(lock);
    return changed.wait_for(l, kHangGuard, [&] { return frames >= n; });
  }
};

void count_frame(const void* data, const ZelcamFrameInfoV2* info, int, void* context) {
  auto* count = static_cast<Frame_Count*>(context);
  {
    std::scoped_lock l(count->lock);
    if (data && info) ++count->frames;
  }
  count->changed.notify_all();
}

}  // namespace

TEST_F(Zelcam_Layer, a_stream_sends_nothing_per_frame) {
  uint8_t address = 5;
  // Models 10 to 19 send 4 bytes behind the samples, 20 and 21 their trailer.
  for (const int model : {1, 8, 19, 20}) {
    SCOPED_TRACE(model);
    Open_Camera cam = open_camera(kProductOf[model], false, address++);
    const ModelInfo* m = cam.handle->model_record();
    const uint32_t w = m->res[0].width, h = m->res[0].height;
    ASSERT_EQ(Zelcam_put_AutoExpoEnable(cam.h, 0), S_OK);  // no exposure steps between frames
    cam.sim->frame_bytes = w * h + (model == 19 ? 4 : model == 20 ? 68 : 0);
    cam.sim->streaming = true;
    Frame_Count count;
    ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, count_frame, &count), S_OK);
    ASSERT_TRUE(count.wait_for(2));
    cam.sim->clear_requests();
    int seen = 0;
    {
      std::scoped_lock l(count.lock);
      seen = count.frames;
    }
    ASSERT_TRUE(count.wait_for(seen + 4));
    EXPECT_TRUE(cam.sim->requests.empty()) << cam.sim->requests.size();
    EXPECT_EQ(Zelcam_Stop(cam.h), S_OK);
    cam.sim->streaming = false;
    close_camera(cam);
  }
}

TEST_F(Zelcam_Layer, exposure_and_speed_change_while_the_grabber_rewrites_the_window) {
  // Model 1 writes window and timing on the grabber's thread after each speed change, while
  // the exposure is written from here; a sanitizer run of this stays clean.
  Open_Camera cam = open_camera(kProductOf[1], false);
  ASSERT_EQ(Zelcam_put_AutoExpoEnable(cam.h, 0), S_OK);
  cam.sim->frame_bytes = 1280 * 960;
  cam.sim->streaming = true;
  Frame_Count count;
  ASSERT_EQ(Zelcam_StartPushModeV2(cam.h, count_frame, &count), S_OK);
  ASSERT_TRUE(count.wait_for(1));
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(Zelcam_put_ExpoTime(cam.h, 20000 + 1000 * static_cast<unsigned>(i)), S_OK);
    EXPECT_EQ(Zelcam_put_Speed(cam.h, static_cast<unsigned short>(i % 5)), S_OK);
    if (i % 8 == 0) {
      int seen = 0;
      {
        std::scoped_lock l(count.lock);
        seen = count.frames;
      }
      ASSERT_TRUE(count.wait_for(seen + 1));
    }
  }
  // The window and timing of the last speed reach the sensor before the grabber reads its
  // next frame. Up to three frames read before that may still be on their way to the
  // callback, one in each of the stream's frame nodes; the fourth delivered from here on was
  // read after it, and the fifth leaves a frame to spare.
  constexpr int kFramesReadBefore = 3;
  int seen = 0;
  {
    std::scoped_lock l(count.lock);
    seen = count.frames;
  }
  ASSERT_TRUE(count.wait_for(seen + kFramesReadBefore + 2));
  EXPECT_EQ(Zelcam_Stop(cam.h), S_OK);
  cam.sim->streaming = false;
  // The last exposure at the last speed: speed 4, whole width, 8 bits (line 2200, 40 MHz).
  EXPECT_EQ(cam.layer->speed, 4);
  EXPECT_EQ(cam.sim->last_write(0x3012), (59000u * 40) / 2200);
}
