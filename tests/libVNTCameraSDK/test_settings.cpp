// The session's settings on tables: exposure and gain, automatic exposure, white balance,
// image-processor settings, measuring windows, the region of interest and the settings that
// reopen the stream, trigger and line settings, crosshairs and window outlines.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Vnt_Session_Rig.h"
#include "libVNTCameraSDK/src/CameraApi_Session.h"
#include "libVNTCameraSDK/src/isp/Display.h"

using namespace vnt;

namespace {

ResolutionDesc region(int x, int y, int width, int height, uint32_t skip = 0, uint32_t bin = 0) {
  ResolutionDesc d{};
  d.index = 255;
  d.binMode = bin;
  d.skipMode = skip;
  d.hOffset = x;
  d.vOffset = y;
  d.fovWidth = width * static_cast<int>(skip + 1);
  d.fovHeight = height * static_cast<int>(skip + 1);
  d.width = width;
  d.height = height;
  return d;
}

// Processes one frame of the running stream: the image processor takes over the settings
// requested since the last one.
void process_one_frame(CameraControl& s) {
  std::vector<uint8_t> out(1280 * 960 * 4);
  for (int tries = 0; tries < 20; ++tries) {
    CFrameBuffer* frame = nullptr;
    if (s.CameraGetRawImageBuffer(&frame, 1000) != 0) continue;
    stImageInfo info{};
    uint8_t* image = s.CameraConvertFrame(frame, &info);
    const int status = image ? s.CameraImageProcess(&info, image, out.data()) : -1;
    s.CameraReleaseImageBuffer(frame);
    ASSERT_EQ(status, 0);
    return;
  }
  FAIL() << "no frame";
}

// Fetches and processes the stream's frames on a thread of its own while it lives.
class Frame_Processing {
 public:
  explicit Frame_Processing(CameraControl& s)
      : m_thread([&s](std::stop_token stop) {
          std::vector<uint8_t> out(1280 * 960 * 4);
          while (!stop.stop_requested()) {
            CFrameBuffer* frame = nullptr;
            if (s.CameraGetRawImageBuffer(&frame, 100) != 0) continue;
            stImageInfo info{};
            if (uint8_t* image = s.CameraConvertFrame(frame, &info))
              s.CameraImageProcess(&info, image, out.data());
            s.CameraReleaseImageBuffer(frame);
          }
        }) {}

 private:
  std::jthread m_thread;
};

}  // namespace

TEST(Vnt_Settings, exposure_and_gain) {
  Rig_Options options;
  options.sensor.gain_step = 7;
  Session_Rig rig(options);
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  // The device sets exposures in whole lines of 20 us; the read-back is stored.
  ASSERT_EQ(s.CameraSetExposureTime(1030), 0);
  double us = 0;
  s.CameraGetExposureTime(&us);
  EXPECT_DOUBLE_EQ(us, 1020);
  // A gain beyond the range is clamped, and the device's own value wins.
  ASSERT_EQ(s.CameraSetAnalogGain(5000), 0);
  int32_t gain = 0;
  s.CameraGetAnalogGain(&gain);
  EXPECT_EQ(gain, 1596);  // 1600 in steps of 7
  ASSERT_EQ(s.CameraSetAnalogGain(1), 0);
  s.CameraGetAnalogGain(&gain);
  EXPECT_EQ(gain, 98);  // 100 in steps of 7

  // With automatic exposure on both are refused and nothing changes.
  s.CameraSetAeState(1);
  EXPECT_EQ(s.CameraSetExposureTime(5000), -6);
  EXPECT_EQ(s.CameraSetAnalogGain(800), -6);
  s.CameraGetExposureTime(&us);
  EXPECT_DOUBLE_EQ(us, 1020);
  int32_t aes = 0;
  EXPECT_EQ(CameraGetAeState(&s, &aes), 0);
  EXPECT_EQ(aes, 1);
  double line_time = 0;
  EXPECT_EQ(s.CameraGetLineTime(&line_time), 0);
  EXPECT_DOUBLE_EQ(line_time, 20);
  EXPECT_EQ(s.CameraGetLineTime(nullptr), -1);
}

TEST(Vnt_Settings, automatic_exposure_ranges_and_target) {
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  // Only with automatic exposure on.
  EXPECT_EQ(s.CameraSetAeExposureRange(100, 1000), -6);
  EXPECT_EQ(s.CameraSetAeAnalogGainRange(100, 200), -6);
  EXPECT_EQ(s.CameraSetAeExposureMode(1), -6);
  s.CameraSetAeState(1);

  // Sensor limits: 2 to 100000 lines of 20 us.
  struct Range {
    double min, max;
    int status;
    double want_min, want_max;
  };
  const Range ranges[] = {{100, 1000, 0, 100, 1000},
                          {10, 1000, 0, 40, 1000},        // min raised to the sensor's
                          {10, 9e9, 0, 10, 2'000'000},    // max cut, min left
                          {500, 100, -6, 10, 2'000'000},  // min above max
                          {1, 30, -6, 10, 2'000'000},     // below the sensor
                          {3e6, 4e6, -6, 10, 2'000'000}};
  for (const Range& r : ranges) {
    EXPECT_EQ(s.CameraSetAeExposureRange(r.min, r.max), r.status) << r.min << " " << r.max;
    double lo = 0, hi = 0;
    s.CameraGetAeExposureRange(&lo, &hi);
    EXPECT_DOUBLE_EQ(lo, r.want_min) << r.min << " " << r.max;
    EXPECT_DOUBLE_EQ(hi, r.want_max) << r.min << " " << r.max;
  }
  EXPECT_EQ(s.CameraSetAeExposureMode(1), 0);
  double lo = 0, hi = 0;
  s.CameraGetAeExposureRange(&lo, &hi);
  EXPECT_DOUBLE_EQ(lo, 20);     // one line
  EXPECT_DOUBLE_EQ(hi, 19200);  // the frame time

  // Gain range 100 to 1600.
  EXPECT_EQ(s.CameraSetAeAnalogGainRange(0, 500), 0);
  int32_t gmin = 0, gmax = 0;
  s.CameraGetAeAnalogGainRange(&gmin, &gmax);
  EXPECT_EQ(gmin, 100);
  EXPECT_EQ(gmax, 500);
  EXPECT_EQ(s.CameraSetAeAnalogGainRange(50, 99999), 0);
  s.CameraGetAeAnalogGainRange(&gmin, &gmax);
  EXPECT_EQ(gmin, 50);
  EXPECT_EQ(gmax, 1600);
  EXPECT_EQ(s.CameraSetAeAnalogGainRange(600, 500), -6);

  // Target: 16 bits, clamped to 20..235.
  s.CameraSetAeTarget(0x10080);
  uint16_t target = 0;
  s.CameraGetAeTarget(&target);
  EXPECT_EQ(target, 128);
  s.CameraSetAeTarget(300);
  s.CameraGetAeTarget(&target);
  EXPECT_EQ(target, 235);
}

TEST(Vnt_Settings, white_balance) {
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  ASSERT_EQ(s.CameraSetWbGain(700, 0x10064, 50), 0);
  uint16_t r = 0, g = 0, b = 0;
  s.CameraGetWbGain(&r, &g, &b);
  EXPECT_EQ(r, 512);  // clamped to the range
  EXPECT_EQ(g, 100);  // cut to 16 bits
  EXPECT_EQ(b, 50);
  s.CameraSetWbMode(1);
  EXPECT_EQ(s.CameraSetWbGain(1, 2, 3), -6);
  EXPECT_EQ(s.CameraSetOnceWb(), -6);
  int32_t mode = 0;
  CameraGetWbMode(&s, &mode);
  EXPECT_EQ(mode, 1);
  s.CameraSetWbMode(0);

  // One pass waits for a processed frame; without frames the wait runs out.
  EXPECT_EQ(s.CameraSetOnceWb(), -12);
  ASSERT_EQ(s.CameraSetIspOutFormat(0x01080009), 0);
  ASSERT_EQ(s.CameraPlay(), 0);
  Frame_Processing processing(s);
  EXPECT_EQ(s.CameraSetOnceWb(), 0);
}

TEST(Vnt_Settings, white_balance_runs_on_the_frames_of_the_stream) {
  // Green-red frames of a white object under a cast: red 64, green 128, blue 96.
  Rig_Options options;
  options.sensor.media_types = {0x01080008};
  options.block.set_i32(prop::isp_defaults + 8, 1);  // continuous white balance allowed
  Session_Rig rig(options);
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  rig.hw().set_pattern([](uint8_t* image, const stImageInfo& info, int) {
    for (int y = 0; y < info.height; ++y)
      for (int x = 0; x < info.width; ++x)
        image[y * info.width + x] = y % 2 == 0 ? (x % 2 == 0 ? 128 : 64) : (x % 2 == 0 ? 96 : 128);
  });
  ASSERT_EQ(s.CameraSetIspOutFormat(0x01080008), 0);
  ASSERT_EQ(s.CameraSetWbGain(200, 128, 100), 0);
  ASSERT_EQ(s.CameraPlay(), 0);
  Frame_Processing processing(s);
  const auto gains = [&] {
    uint16_t r = 0, g = 0, b = 0;
    s.CameraGetWbGain(&r, &g, &b);
    return std::vector<int>({r, g, b});
  };
  // One pass measures the next frame and applies its white point at once.
  EXPECT_EQ(s.CameraSetOnceWb(), 0);
  EXPECT_EQ(gains(), std::vector<int>({256, 128, 170}));
  // Continuous: gains set by hand are brought back to the white point.
  ASSERT_EQ(s.CameraSetWbGain(128, 128, 128), 0);
  s.CameraSetWbMode(1);
  EXPECT_TRUE(eventually([&] { return gains() == std::vector<int>({256, 128, 170}); }));
}

TEST(Vnt_Settings, one_pass_white_balance_needs_a_colour_camera) {
  Rig_Options options;
  options.sensor.is_color = 0;
  options.sensor.media_types = {0x01080000};
  Session_Rig rig(options);
  ASSERT_EQ(rig.open_status, 0);
  EXPECT_EQ(rig.session->CameraSetOnceWb(), -4);
}

TEST(Vnt_Settings, image_processor_settings) {
  Rig_Options options;
  options.sensor.media_types = {0x01080008};
  Session_Rig rig(options);
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  ASSERT_EQ(s.CameraSetIspOutFormat(0x01080008), 0);
  ASSERT_EQ(s.CameraPlay(), 0);
  int32_t v = 0;
  // Clamped to the camera's ranges (sharpness 0..100, saturation 0..200, contrast 0..100).
  s.CameraSetSharpness(150);
  s.CameraGetSharpness(&v);
  EXPECT_EQ(v, 100);
  s.CameraSetSaturation(-5);
  s.CameraGetSaturation(&v);
  EXPECT_EQ(v, 0);
  s.CameraSetContrast(42);
  s.CameraGetContrast(&v);
  EXPECT_EQ(v, 42);
  // Gamma and LUT contrast only in LUT mode 0; a preset only in mode 1. A new mode counts
  // once a frame has taken it over.
  EXPECT_EQ(s.CameraSetGamma(5000), 0);
  s.CameraGetGamma(&v);
  EXPECT_EQ(v, 1000);
  EXPECT_EQ(s.CameraSelectLutPreset(2), -6);
  ASSERT_EQ(s.CameraSetLutMode(1), 0);
  EXPECT_EQ(s.CameraSelectLutPreset(2), -6);
  process_one_frame(s);
  EXPECT_EQ(s.CameraSetGamma(50), -6);
  s.CameraGetGamma(&v);
  EXPECT_EQ(v, 1000);
  EXPECT_EQ(s.CameraSelectLutPreset(2), 0);
  s.CameraGetLutPreset(&v);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(s.CameraSetLutMode(7), -6);
  s.CameraGetLutMode(&v);
  EXPECT_EQ(v, 1);

  // Custom tables in mode 2: channel 0 writes all three.
  std::vector<uint16_t> table(4096), read(4096);
  for (int i = 0; i < 4096; ++i) table[static_cast<size_t>(i)] = static_cast<uint16_t>(4095 - i);
  EXPECT_EQ(s.CameraSetCustomLut(0, table.data()), -6);
  ASSERT_EQ(s.CameraSetLutMode(2), 0);
  process_one_frame(s);
  EXPECT_EQ(s.CameraSetCustomLut(0, nullptr), -1);
  ASSERT_EQ(s.CameraSetCustomLut(0, table.data()), 0);
  ASSERT_EQ(s.CameraGetCustomLut(3, read.data()), 0);
  EXPECT_EQ(read, table);
  EXPECT_EQ(s.CameraGetCurrentLut(4, read.data()), -6);
  EXPECT_EQ(s.CameraGetCustomLut(1, nullptr), -1);

  // Output format, mirrors, monochrome, demosaic refinement and black level.
  ASSERT_EQ(s.CameraSetIspOutFormat(0x01000000), 0);
  uint32_t format = 0;
  s.CameraGetIspOutFormat(&format);
  EXPECT_EQ(format, 0x01080000u);
  EXPECT_EQ(s.CameraSetMirror(2, 1), -6);
  ASSERT_EQ(s.CameraSetMirror(1, 5), 0);
  uint8_t on = 0;
  s.CameraGetMirror(1, &on);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(s.CameraGetMirror(3, &on), -6);
  s.CameraSetMonochrome(1);
  s.CameraGetMonochrome(&on);
  EXPECT_EQ(on, 1);
  s.CameraSetDemosaicRefine(0);
  s.CameraGetDemosaicRefine(&on);
  EXPECT_EQ(on, 0);
  ASSERT_EQ(s.CameraSetBlackLevel(17), 0);
  s.CameraGetBlackLevel(&v);
  EXPECT_EQ(v, 17);
  EXPECT_EQ(rig.hw().count("SetBlackLevel(17)"), 1);
}

TEST(Vnt_Settings, measuring_windows_map_through_binning_offsets_and_mirrors) {
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  // Sensor 1280 x 960.
  struct Case {
    ResolutionDesc from;
    int32_t mirror_h, mirror_v;
    ResolutionDesc to;
    int32_t window[4];  // left, top, width, height in output pixels of `from`
    int32_t raw[4];     // left, top, right, bottom in raw pixels of `to`
  };
  const Case cases[] = {
      // Same region: unchanged.
      {region(0, 0, 640, 480), 0, 0, region(0, 0, 640, 480), {10, 20, 100, 50}, {10, 20, 110, 70}},
      // Binned 2 x 2 where it was set: twice the size in sensor pixels.
      {region(0, 0, 640, 480, 0, 1),
       0,
       0,
       region(0, 0, 640, 480),
       {10, 20, 100, 50},
       {20, 40, 220, 140}},
      // Set in a region with an origin, used in one with another origin.
      {region(100, 60, 640, 480),
       0,
       0,
       region(40, 20, 640, 480),
       {10, 20, 100, 50},
       {70, 60, 170, 110}},
      // Starting left of the new region: cut there.
      {region(0, 0, 640, 480), 0, 0, region(50, 0, 640, 480), {10, 20, 100, 50}, {0, 20, 60, 70}},
      // Mirrored horizontally where it was set.
      {region(0, 0, 1280, 960),
       1,
       0,
       region(0, 0, 1280, 960),
       {10, 20, 100, 50},
       {1170, 20, 1270, 70}},
      // Binned where it is used: half the raw size.
      {region(0, 0, 640, 480),
       0,
       0,
       region(0, 0, 640, 480, 0, 1),
       {10, 20, 100, 50},
       {5, 10, 55, 35}},
      // Clipped to the raw frame.
      {region(0, 0, 640, 480),
       0,
       0,
       region(0, 0, 640, 480),
       {600, 450, 100, 100},
       {600, 450, 640, 480}},
      // Empty.
      {region(0, 0, 640, 480), 0, 0, region(0, 0, 640, 480), {10, 20, 0, 50}, {0, 0, 0, 0}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    int32_t out[4];
    s.MapWindowToRaw(tWindowResolution{c.from, c.mirror_h, c.mirror_v}, c.to, c.window[0],
                     c.window[1], c.window[2], c.window[3], out);
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), std::vector<int32_t>(c.raw, c.raw + 4)) << i;
  }

  // A window of odd width is stored and used one narrower.
  ASSERT_EQ(s.CameraSetAeWindow(10, 20, 101, 50), 0);
  int32_t l = 0, t = 0, w = 0, h = 0;
  s.CameraGetAeWindow(&l, &t, &w, &h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  // Preset 1 reads out 1280 x 960 in 2 x 2 sub-sampling: the window is used as set.
  EXPECT_TRUE(rig.session->CameraGetBrightness(nullptr) == -6);
  ASSERT_EQ(s.CameraSetWbWindow(-1, -1, -1, -1), 0);
  s.CameraGetWbWindow(&l, &t, &w, &h);
  EXPECT_EQ(std::vector<int32_t>({l, t, w, h}), std::vector<int32_t>({0, 0, 640, 480}));
  // Reported in the current image, which is mirrored now.
  s.CameraSetMirror(0, 1);
  s.CameraGetAeWindow(&l, &t, &w, &h);
  EXPECT_EQ(std::vector<int32_t>({l, t, w, h}), std::vector<int32_t>({530, 20, 100, 50}));
  // Display not initialised: the outlines cannot be shown yet.
  EXPECT_EQ(s.CameraSetAeWinVisible(1), -6);
}

TEST(Vnt_Settings, regions_of_interest) {
  Vnt_Log_Capture log;
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  ResolutionDesc current{};

  // Output width 642 is stored as 640; with sub-sampling the field of view must follow.
  ResolutionDesc d = region(0, 0, 640, 480);
  d.width = 642;
  ASSERT_EQ(s.CameraSetResolutionEx(&d), 0);
  s.CameraGetCurrentResolution(&current);
  EXPECT_EQ(current.width, 640);
  EXPECT_EQ(current.index, 255);
  d = region(0, 0, 642, 480, 1);
  d.fovWidth = 1282;
  EXPECT_EQ(s.CameraSetResolutionEx(&d), -6);
  d.fovWidth = 1280;
  EXPECT_EQ(s.CameraSetResolutionEx(&d), 0);
  s.CameraGetCurrentResolution(&current);
  EXPECT_EQ(current.fovWidth, 1280);
  EXPECT_EQ(current.width, 640);

  // Limits: inside the sensor, above the minimum, a supported sub-sampling.
  struct Refused {
    ResolutionDesc desc;
    const char* why;
  };
  const Refused refused[] = {{region(700, 0, 640, 480), "past the right edge"},
                             {region(0, 0, 8, 480), "below the minimum width"},
                             {region(-2, 0, 640, 480), "negative offset"},
                             {region(0, 0, 160, 120, 5), "unsupported sub-sampling"},
                             {region(0, 0, 640, 480, 0, 9), "unknown binning"}};
  for (const Refused& r : refused) EXPECT_EQ(s.CameraSetResolutionEx(&r.desc), -6) << r.why;

  // Only the origin moved: the window moves without reopening.
  const ResolutionDesc a = region(0, 0, 320, 240);
  ASSERT_EQ(s.CameraSetResolutionEx(&a), 0);
  rig.hw().clear_calls();
  log.clear();
  const ResolutionDesc b = region(64, 32, 320, 240);
  ASSERT_EQ(s.CameraSetResolutionEx(&b), 0);
  EXPECT_EQ(rig.hw().count("OpenStream()"), 0);
  EXPECT_EQ(rig.hw().count("SetRoi(64,32)"), 1);
  EXPECT_EQ(log.count("=============================== just startx and starty is different\\r\\n"),
            1u);
  s.CameraGetCurrentResolution(&current);
  EXPECT_EQ(current.hOffset, 64);

  // With the horizontal mirror a region at offset 0 spanning the sensor is valid.
  s.CameraSetMirror(0, 1);
  const ResolutionDesc whole = region(0, 0, 1280, 960);
  EXPECT_EQ(s.CameraSetResolutionEx(&whole), 0);
  s.CameraSetMirror(0, 0);

  // A preset index of matching size is taken as that preset, a mismatching one as custom.
  ResolutionDesc preset = region(0, 0, 640, 480, 1);
  preset.index = 1;
  ASSERT_EQ(s.CameraSetResolutionEx(&preset), 0);
  int32_t index = -1;
  s.CameraGetResolutionIndex(&index);
  EXPECT_EQ(index, 1);
  preset = region(0, 0, 320, 240);
  preset.index = 1;
  ASSERT_EQ(s.CameraSetResolutionEx(&preset), 0);
  s.CameraGetResolutionIndex(&index);
  EXPECT_EQ(index, 255);

  // Resolutions by index.
  EXPECT_EQ(s.CameraSetResolution(5), -6);
  EXPECT_EQ(s.CameraSetResolution(1), 0);
  s.CameraGetResolutionIndex(&index);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(s.CameraSetResolution(255), 0);  // the custom region set above
  s.CameraGetCurrentResolution(&current);
  EXPECT_EQ(current.width, 320);
}

TEST(Vnt_Settings, settings_that_reopen_the_stream_only_when_they_change) {
  Vnt_Log_Capture log;
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  ASSERT_EQ(s.CameraPlay(), 0);
  const auto reopens = [&] { return rig.hw().count("OpenStream()"); };
  int before = reopens();

  EXPECT_EQ(s.CameraSetTriggerMode(0), 0);
  EXPECT_EQ(s.CameraSetFrameSpeed(0), 0);
  EXPECT_EQ(s.CameraSetPacketSize(9000), 0);
  EXPECT_EQ(s.CameraSetMediaType(0x01080009), 0);
  EXPECT_EQ(s.CameraSetStreamMode(0), 0);
  EXPECT_EQ(reopens(), before);

  EXPECT_EQ(s.CameraSetTriggerMode(3), -6);  // not in the mask
  EXPECT_EQ(s.CameraSetFrameSpeed(4), -6);
  EXPECT_EQ(s.CameraSetTriggerMode(2), 0);
  EXPECT_EQ(reopens(), before + 1);
  EXPECT_EQ(log.count("CameraSetTriggerMode  2"), 1u);
  EXPECT_EQ(s.CameraSetFrameSpeed(2), 0);
  EXPECT_EQ(reopens(), before + 2);
  // Acquisition went on after each reopen.
  EXPECT_TRUE(s.IsPlaying());
  ASSERT_EQ(s.CameraSetTriggerMode(0), 0);
  CFrameBuffer* frame = rig.frame();
  ASSERT_NE(frame, nullptr);
  s.CameraReleaseImageBuffer(frame);

  before = reopens();
  const struct { uint32_t in, stored; } sizes[] = {{9003, 9000}, {1499, 1500}, {4097, 4096}};
  for (const auto& size : sizes) {
    s.CameraSetPacketSize(size.in);
    uint32_t stored = 0;
    s.CameraGetPacketSize(&stored);
    EXPECT_EQ(stored, size.stored) << size.in;
  }
  EXPECT_EQ(reopens(), before + 2);  // 9003 gave the size already set

  // Stream value: kind 0 must be nonzero and reopens, kind 1 goes to the device alone.
  before = reopens();
  EXPECT_EQ(s.CameraSetStreamValue(0, 0), -6);
  EXPECT_EQ(s.CameraSetStreamValue(0, 7), 0);
  EXPECT_EQ(reopens(), before + 1);
  EXPECT_EQ(s.CameraSetStreamValue(1, 3), -6);  // this camera has no such value
  EXPECT_EQ(s.CameraSetStreamValue(2, 3), -6);
  int32_t value = 0;
  s.CameraGetStreamValue(0, &value);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(s.CameraGetStreamValue(5, &value), -6);
}

TEST(Vnt_Settings, loading_the_defaults_keeps_the_group) {
  Session_Rig rig([] {
    Rig_Options options;
    options.naming_mode = 0;
    options.group = 2;
    return options;
  }());
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  s.CameraSetSharpness(90);
  s.CameraSetWbGain(300, 300, 300);
  ASSERT_EQ(s.CameraLoadParameter(255), 0);
  int32_t group = -1, sharpness = -1;
  s.CameraGetParameterGroup(&group);
  s.CameraGetSharpness(&sharpness);
  EXPECT_EQ(group, 2);
  EXPECT_EQ(sharpness, 0);
  uint16_t r = 0, g = 0, b = 0;
  s.CameraGetWbGain(&r, &g, &b);
  EXPECT_EQ(r, 110);
  // A group without a file changes nothing.
  EXPECT_EQ(s.CameraLoadParameter(3), -23);
  // A saved group loads back, keeping the current group number.
  s.CameraSetSharpness(33);
  ASSERT_EQ(s.CameraSaveParameter(1), 0);
  s.CameraSetSharpness(44);
  ASSERT_EQ(s.CameraSetParameterMode(0), 0);
  ASSERT_EQ(s.CameraLoadParameter(1), 0);
  s.CameraGetSharpness(&sharpness);
  EXPECT_EQ(sharpness, 33);
}

TEST(Vnt_Settings, trigger_and_line_settings) {
  Session_Rig rig;  // one input line, two output lines
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  Sim::Sim_Vnt_Hardware& hw = rig.hw();

  // Output line mode: the stored mode makes no device call; a change releases the line,
  // applies the new mode's values and sets it.
  hw.clear_calls();
  EXPECT_EQ(s.CameraSetOutputLineMode(0, 0), 0);
  EXPECT_TRUE(hw.calls().empty());
  EXPECT_EQ(s.CameraSetOutputLineMode(1, 0), 0);
  EXPECT_EQ(hw.calls(),
            (std::vector<std::string>{"SetOutputLineMode(1,255)", "SetOutputLineSelect(1,0)",
                                      "SetOutputLineLevel(1,1)", "SetOutputLineDelay(1,0)",
                                      "SetOutputLineWidth(1,1000)", "SetOutputLineMode(1,0)"}));
  EXPECT_EQ(s.CameraSetOutputLineMode(2, 0), -4);  // the camera has two

  // Line values go to the device only in their mode.
  hw.clear_calls();
  EXPECT_EQ(s.CameraSetOutputLineDelay(0, 25), 0);
  EXPECT_EQ(s.CameraSetOutputLineValue(0, 1), 0);
  EXPECT_EQ(hw.calls(), (std::vector<std::string>{"SetOutputLineDelay(0,25)"}));
  EXPECT_EQ(s.CameraSetOutputLineDelay(2, 25), -6);
  EXPECT_EQ(s.CameraSetOutputLineValue(4, 1), -4);
  int32_t value = 0;
  s.CameraGetOutputLineDelay(0, &value);
  EXPECT_EQ(value, 25);
  s.CameraGetOutputLineValue(0, &value);
  EXPECT_EQ(value, 1);

  // A pulse whose period is below its width is refused, nothing stored.
  EXPECT_EQ(s.CameraSetOutputLinePulse(0, 10, 20), -6);
  int32_t period = -1, width = -1;
  s.CameraGetOutputLinePulse(0, &period, &width);
  EXPECT_EQ(period, 0);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(s.CameraSetOutputLinePulse(0, 20, 10), 0);

  // Input lines: with trigger support.
  EXPECT_EQ(s.CameraSetInputLineTiming(0, 777), 0);
  EXPECT_EQ(s.CameraSetInputLineTiming(1, 777), -6);  // one input line
  EXPECT_EQ(s.CameraGetInputLineState(1, &value), -4);
  ASSERT_EQ(s.CameraSetTriggerMode(2), 0);
  hw.clear_calls();
  EXPECT_EQ(s.CameraSetInputLineType(0, 3), 0);
  EXPECT_EQ(hw.calls(), (std::vector<std::string>{"SetTriggerMode(0,3)"}));
  s.CameraGetInputLineType(0, &value);
  EXPECT_EQ(value, 3);
  // Values set while closed are applied when the stream opens.
  hw.clear_calls();
  ASSERT_EQ(s.CameraSetFrameSpeed(2), 0);
  const auto calls = hw.calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetTriggerSource(2)"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetInputLineTiming(0,777)"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetTriggerMode(0,3)"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetOutputLineDelay(0,25)"), calls.end());

  // Packet delay: limited to 1000; a camera that refuses keeps the stored value.
  hw.clear_calls();
  EXPECT_EQ(s.CameraSetPacketDelay(5000), -4);
  EXPECT_EQ(hw.calls(), (std::vector<std::string>{"SetPacketDelay(1000)"}));
  uint32_t delay = 99;
  s.CameraGetPacketDelay(&delay);
  EXPECT_EQ(delay, 0u);
  hw.packet_delay_result = 0;
  EXPECT_EQ(s.CameraSetPacketDelay(5000), 0);
  s.CameraGetPacketDelay(&delay);
  EXPECT_EQ(delay, 1000u);
  hw.clear_calls();
  EXPECT_EQ(s.CameraSetPacketDelay(1000), 0);
  EXPECT_TRUE(hw.calls().empty());
}

TEST(Vnt_Settings, input_line_settings_need_trigger_support) {
  Rig_Options options;
  options.block.set_i32(116, 0b011);
  Session_Rig rig(options);
  ASSERT_EQ(rig.open_status, 0);
  EXPECT_EQ(rig.session->CameraSetInputLineTiming(0, 5), -4);
  int32_t value = 0;
  EXPECT_EQ(rig.session->CameraGetInputLineTiming(0, &value), -4);
}

TEST(Vnt_Settings, crosshairs_and_window_outlines_in_both_byte_orders) {
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  EXPECT_EQ(s.CameraSetCrossLine(9, 1, 1, 0, 1), -6);
  EXPECT_EQ(s.CameraSetCrossLine(0, 5, 3, 0x00332211, 1), 0);
  EXPECT_EQ(s.CameraSetCrossLine(1, 0, 2, 0x00FFFFFF, 1), 0);  // x = 0: not drawn
  EXPECT_EQ(s.CameraSetCrossLine(2, 7, 7, 0x00123456, 0), 0);  // hidden keeps its place
  int32_t x = 0, y = 0, shown = 9;
  uint32_t colour = 0;
  EXPECT_EQ(CameraGetCrossLine(&s, 2, &x, &y, &colour, &shown), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(CameraGetCrossLine(&s, -1, &x, &y, &colour, &shown), -6);

  // Outlines need the display; the windows are in output pixels of 640 x 480.
  ASSERT_EQ(s.CameraDisplayInit(nullptr), 0);
  ASSERT_EQ(s.CameraSetAeWinVisible(1), 0);
  ASSERT_EQ(s.CameraSetWbWinVisible(1), 0);
  ASSERT_EQ(s.CameraSetAeWindow(2, 2, 4, 4), 0);
  ASSERT_EQ(s.CameraSetWbWindow(600, 470, 100, 100), 0);  // clipped at the last row and column

  for (const uint32_t format : {0x02180014u, 0x02180015u, 0x02200014u, 0x02200015u}) {
    const bool rgb = format == 0x02180014u || format == 0x02200014u;
    const int bpp = (format >> 16 & 0xFF) / 8;
    stImageInfo info{};
    info.width = 640;
    info.height = 480;
    info.pixelFormat = format;
    std::vector<uint8_t> image(640 * 480 * static_cast<size_t>(bpp), 0);
    ASSERT_EQ(s.CameraImageOverlay(image.data(), &info), 0);
    const auto px = [&](int px_x, int px_y) {
      const uint8_t* p = image.data() + (px_y * 640 + px_x) * bpp;
      const uint8_t red = rgb ? p[0] : p[2], blue = rgb ? p[2] : p[0];
      return std::vector<int>{red, p[1], blue};
    };
    EXPECT_EQ(px(100, 3), (std::vector<int>{0x11, 0x22, 0x33})) << format;  // row 3
    EXPECT_EQ(px(5, 400), (std::vector<int>{0x11, 0x22, 0x33})) << format;  // column 5
    EXPECT_EQ(px(100, 2), (std::vector<int>{0, 0, 0})) << format;           // the x = 0 crosshair
    EXPECT_EQ(px(2, 4), (std::vector<int>{255, 255, 0})) << format;         // yellow outline
    EXPECT_EQ(px(4, 4), (std::vector<int>{0, 0, 0})) << format;             // inside it
    EXPECT_EQ(px(639, 475), (std::vector<int>{0, 255, 255})) << format;     // cyan, clipped
    EXPECT_EQ(px(620, 479), (std::vector<int>{0, 255, 255})) << format;
    if (bpp == 4) {
      EXPECT_EQ(image[(3 * 640 + 100) * 4 + 3], 0) << "fourth byte kept";
    }
  }
  // Frames without colour are left alone.
  stImageInfo mono{};
  mono.width = 640;
  mono.height = 480;
  mono.pixelFormat = 0x01080000;
  std::vector<uint8_t> grey(640 * 480, 0);
  s.CameraImageOverlay(grey.data(), &mono);
  EXPECT_EQ(std::count(grey.begin(), grey.end(), 0), 640 * 480);

  // Display state queries follow the paused flag.
  EXPECT_EQ(s.CameraDisplayStateA(), 0);
  EXPECT_EQ(s.CameraSetDisplayMode(0), 0);
  EXPECT_EQ(s.CameraDisplayStateA(), -1);
  EXPECT_EQ(s.CameraSetDisplayMode(1), 0);
  EXPECT_EQ(s.CameraDisplayStateB(), 0);
}

TEST(Vnt_Settings, display_and_text_overlay_placeholders) {
  // The display answers every call with 0, has no drawing context and no extent.
  Display display;
  void* context = &display;
  EXPECT_EQ(display.Init(), 0);
  EXPECT_EQ(display.BindWindow(nullptr, 640), 0);
  EXPECT_EQ(display.Draw(nullptr, 640, 480), 0);
  EXPECT_EQ(display.AcquireSurface(&context), -1);
  EXPECT_EQ(context, &display);  // not written
  for (const Display_Rect& r : {display.SurfaceRect(), display.ClientRect()})
    EXPECT_EQ(std::vector<int64_t>({r.left, r.top, r.width, r.height}), std::vector<int64_t>(4, 0));
  EXPECT_EQ(display.ReleaseSurface(nullptr), 0);
  EXPECT_EQ(display.Present(), 0);
  CMakeFont font;
  EXPECT_EQ(font.Prepare("Sans 12"), 0);
  EXPECT_EQ(font.Render("12:00"), 0);
  EXPECT_EQ(font.Glyphs().width * font.Glyphs().height, 0);

  Vnt_Log_Capture log;
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  ASSERT_EQ(s.CameraDisplayInit(nullptr), 0);
  static std::atomic<int> drawn{0};
  drawn = 0;
  ASSERT_EQ(s.CameraSetDisplayCallback([](CameraControl*, void*, int32_t*, void*, int32_t) { ++drawn; },
                                       nullptr, nullptr),
            0);
  stImageInfo info{};
  info.width = 64;
  info.height = 32;
  info.pixelFormat = 0x02180015;
  info.size = 64 * 32 * 3;
  std::vector<uint8_t> image(64 * 32 * 4);  // room for the 4-byte layouts
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> before = image;
  // Every frame goes through the window, draw and present steps; there is no context to
  // draw an overlay into, so the overlay callback is never made.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.CameraDisplay(image.data(), &info), 0);
  EXPECT_EQ(drawn.load(), 0);
  EXPECT_EQ(log.count("DisplayFrame"), 0u);
  // The text overlay renders no glyphs: the frame stays as it was, in every colour layout.
  for (const uint32_t format : {0x02180014u, 0x02180015u, 0x02200014u, 0x02200015u}) {
    info.pixelFormat = format;
    EXPECT_EQ(s.CameraTextOverlay(image.data(), &info, 4, 4, "Sans 12", "12:00", 0x00FFFFFF), 0);
  }
  EXPECT_EQ(image, before);
}

TEST(Vnt_Settings, cooler_temperature_guiding_and_device_information) {
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  rig.hw().cooled = true;
  rig.hw().guide_port = true;
  ASSERT_EQ(s.CameraSetTargetTemperature(15.5f), 0);
  float t = 0;
  s.CameraGetTargetTemperature(&t);
  EXPECT_FLOAT_EQ(t, 15.5f);
  EXPECT_EQ(rig.hw().count("SetTargetTemperature(15.5)"), 1);
  ASSERT_EQ(s.CameraSetCooler(true), 0);
  uint8_t on = 0;
  s.CameraGetCooler(&on);
  EXPECT_EQ(on, 1);
  s.CameraGetTemperature(&t);
  EXPECT_FLOAT_EQ(t, -12.34f);
  EXPECT_EQ(s.CameraPulseGuide(2, 300), 0);
  EXPECT_EQ(rig.hw().count("PulseGuide(2,300)"), 1);

  char text[32];
  ASSERT_EQ(s.CameraGetParamVersionText(text), 0);
  EXPECT_STREQ(text, "V1.0.0.10");
  ASSERT_EQ(s.CameraGetFriendlyName(text), 0);
  EXPECT_STREQ(text, "Sim camera");
  int32_t code = 0;
  s.CameraGetProductCode(&code);
  EXPECT_EQ(code, 0x42);
  uint8_t sn[32];
  std::memset(sn, 0x55, sizeof sn);
  ASSERT_EQ(s.CameraReadSN(sn, 0), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(sn), "SIM0001");
  ASSERT_EQ(s.CameraReadSN(sn, 1), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(sn), "KIND1");
  // User data inside the area only.
  uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(s.CameraSaveUserData(0xB000 - 4, data, 8), -6);
  ASSERT_EQ(s.CameraSaveUserData(16, data, 8), 0);
  uint8_t back[8] = {};
  ASSERT_EQ(s.CameraLoadUserData(16, back, 8), 0);
  EXPECT_EQ(std::memcmp(back, data, 8), 0);
  tFrameStatistics statistics{};
  EXPECT_EQ(s.CameraGetFrameStatistics(&statistics), 0);
  tCameraExtendedInfo extended{};
  ASSERT_EQ(s.CameraGetExtendedInfo(&extended), 0);
  EXPECT_EQ(extended.one, 1);
  EXPECT_STREQ(extended.info.productName, "VNT-C29A");
}
