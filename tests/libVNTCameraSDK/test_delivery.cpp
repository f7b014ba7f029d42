// Frame delivery on a fake session clock: the lost-camera rules of the raw fetch, software
// trigger and its emulation, binning and resize for the region of interest, processing into
// the caller's buffer, and snapshots at another resolution.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Vnt_Session_Rig.h"

using namespace vnt;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kGrbg8 = 0x01080008, kMono16 = 0x01100007, kBgr8 = 0x02180015;

// A custom region at the sensor's origin.
ResolutionDesc region(int width, int height, uint32_t bin_mode = 0, int resize_w = 0,
                      int resize_h = 0) {
  ResolutionDesc d{};
  d.index = 255;
  d.binMode = bin_mode;
  d.fovWidth = d.width = width;
  d.fovHeight = d.height = height;
  d.resizeWidth = resize_w;
  d.resizeHeight = resize_h;
  return d;
}

Rig_Options options_with_media(std::vector<uint32_t> media) {
  Rig_Options options;
  options.sensor.media_types = std::move(media);
  return options;
}

// Fetches until a frame comes; the caller gives it back.
CFrameBuffer* next_frame(Session_Rig& rig) {
  for (int i = 0; i < 20; ++i)
    if (CFrameBuffer* f = rig.frame(500)) return f;
  return nullptr;
}

}  // namespace

TEST(Vnt_Delivery, a_stalled_continuous_stream_is_lost_after_the_stall_limit) {
  struct Case {
    double frame_time_us, exposure_us;
    int64_t limit_ms;
  };
  const Case cases[] = {{100'000, 0, 5000},
                        {3'000'000, 0, 6500},
                        {8'000'000, 0, 12000},
                        {100'000, 8'000'000, 12000},  // the longer of the two counts
                        {2'500'000, 0, 5500}};
  for (const Case& c : cases) {
    Rig_Options options;
    options.sensor.frame_time_us = c.frame_time_us;
    Session_Rig rig(options);
    ASSERT_EQ(rig.open_status, 0);
    CameraControl& s = *rig.session;
    rig.hw().producing = false;
    if (c.exposure_us > 0) {
      ASSERT_EQ(s.CameraSetExposureTime(c.exposure_us), 0);
    }
    ASSERT_EQ(s.CameraPlay(), 0);
    CFrameBuffer* frame = nullptr;
    rig.clock.advance(c.limit_ms - 1);
    EXPECT_EQ(s.CameraGetRawImageBuffer(&frame, 0), -12);
    EXPECT_FALSE(s.IsLost()) << c.limit_ms;
    rig.clock.advance(1);
    EXPECT_EQ(s.CameraGetRawImageBuffer(&frame, 0), -12);
    EXPECT_TRUE(s.IsLost()) << c.limit_ms;
    EXPECT_FALSE(s.HasDevice());
  }
}

TEST(Vnt_Delivery, triggered_streams_are_lost_only_when_the_camera_stops_answering) {
  for (const int mode : {1, 2}) {
    Session_Rig rig;
    ASSERT_EQ(rig.open_status, 0);
    CameraControl& s = *rig.session;
    ASSERT_EQ(s.CameraSetTriggerMode(mode), 0);
    ASSERT_EQ(s.CameraPlay(), 0);
    CFrameBuffer* frame = nullptr;
    rig.clock.advance(1'000'000);
    EXPECT_EQ(s.CameraGetRawImageBuffer(&frame, 0), -12);
    EXPECT_FALSE(s.IsLost()) << mode;
    EXPECT_TRUE(s.HasDevice());
    // A fired trigger brings a frame in hardware-trigger mode.
    if (mode == 2) {
      rig.hw().fire_trigger();
      frame = rig.frame();
      ASSERT_NE(frame, nullptr);
      s.CameraReleaseImageBuffer(frame);
    }
    rig.hw().alive = false;
    EXPECT_EQ(s.CameraGetRawImageBuffer(&frame, 0), -12);
    EXPECT_TRUE(s.IsLost()) << mode;
  }
}

TEST(Vnt_Delivery, a_lost_stream_status_declares_the_camera_lost) {
  Vnt_Log_Capture log;
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  ASSERT_EQ(rig.session->CameraPlay(), 0);
  rig.hw().stream_status = -38;
  ASSERT_TRUE(eventually([&] {
    CFrameBuffer* frame = nullptr;
    const int status = rig.session->CameraGetRawImageBuffer(&frame, 20);
    if (status == 0) rig.session->CameraReleaseImageBuffer(frame);
    return rig.session->IsLost();
  }));
  EXPECT_EQ(log.count("lost device register!!!!, ret -38"), 1u);
  // The camera never went away, so the next keep-alive pass reattaches it.
  ASSERT_TRUE(eventually([&] { return !rig.session->IsLost(); }));
  CFrameBuffer* frame = next_frame(rig);
  ASSERT_NE(frame, nullptr);
  rig.session->CameraReleaseImageBuffer(frame);
}

TEST(Vnt_Delivery, an_emulated_software_trigger_lets_one_frame_through) {
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  rig.hw().soft_trigger_supported = false;
  ASSERT_EQ(s.CameraSetTriggerMode(1), 0);
  ASSERT_EQ(s.CameraPlay(), 0);
  // The camera runs freely, and frames nobody triggered are refused.
  CFrameBuffer* frame = nullptr;
  int status = -12;
  for (int i = 0; i < 20 && status == -12; ++i) status = s.CameraGetRawImageBuffer(&frame, 500);
  EXPECT_EQ(status, -50);
  EXPECT_EQ(frame, nullptr);

  for (int trigger = 0; trigger < 3; ++trigger) {
    rig.hw().clear_calls();
    ASSERT_EQ(s.CameraSoftTrigger(), 0);
    EXPECT_EQ(rig.hw().count("StartStream()"), 1);
    frame = next_frame(rig);
    ASSERT_NE(frame, nullptr) << trigger;
    s.CameraReleaseImageBuffer(frame);
    EXPECT_EQ(rig.hw().count("StopStream()"), 1);
    // No second frame for the same trigger.
    for (int i = 0; i < 5; ++i) {
      frame = nullptr;
      EXPECT_NE(s.CameraGetRawImageBuffer(&frame, 20), 0);
      EXPECT_EQ(frame, nullptr);
    }
  }
  // Software trigger is refused outside trigger mode 1.
  ASSERT_EQ(s.CameraSetTriggerMode(0), 0);
  EXPECT_EQ(s.CameraSoftTrigger(), -1);
}

TEST(Vnt_Delivery, a_camera_with_software_trigger_sends_a_frame_per_trigger) {
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  ASSERT_EQ(s.CameraSetTriggerMode(1), 0);
  ASSERT_EQ(s.CameraPlay(), 0);
  CFrameBuffer* frame = nullptr;
  EXPECT_EQ(s.CameraGetRawImageBuffer(&frame, 50), -12);
  const int sent = rig.hw().frames_sent;
  ASSERT_EQ(s.CameraSoftTrigger(), 0);
  frame = next_frame(rig);
  ASSERT_NE(frame, nullptr);
  s.CameraReleaseImageBuffer(frame);
  EXPECT_EQ(rig.hw().frames_sent, sent + 1);
  EXPECT_EQ(rig.hw().count("SoftTrigger()"), 1);
}

TEST(Vnt_Delivery, grbg_binning_of_the_region_keeps_the_colour_pattern) {
  Session_Rig rig(options_with_media({kGrbg8}));
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  rig.hw().set_pattern([](uint8_t* image, const stImageInfo& info, int) {
    for (int y = 0; y < info.height; ++y)
      for (int x = 0; x < info.width; ++x)
        image[y * info.width + x] = static_cast<uint8_t>((x + 7 * y) % 60);
  });
  const ResolutionDesc binned = region(64, 32, 1);
  ASSERT_EQ(s.CameraSetResolutionEx(&binned), 0);
  ASSERT_EQ(s.CameraPlay(), 0);
  CFrameBuffer* frame = next_frame(rig);
  ASSERT_NE(frame, nullptr);
  const uint8_t* in = frame->GetImageData();
  stImageInfo info{};
  const uint8_t* out = s.CameraConvertFrame(frame, &info);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(info.width, 32);
  EXPECT_EQ(info.height, 16);
  EXPECT_EQ(info.size, 32 * 16);
  const auto at = [&](int y, int x) { return unsigned{in[y * 64 + x]}; };
  EXPECT_EQ(out[0], at(0, 0) + at(0, 2) + at(2, 0) + at(2, 2));
  EXPECT_EQ(out[32 + 1], at(1, 1) + at(1, 3) + at(3, 1) + at(3, 3));
  // The session's region keeps its size: binning changes only the frame's description.
  ResolutionDesc current{};
  s.CameraGetCurrentResolution(&current);
  EXPECT_EQ(current.width, 64);
  s.CameraReleaseImageBuffer(frame);
}

TEST(Vnt_Delivery, three_by_three_binning_of_sixteen_bit_mono_saturates) {
  Session_Rig rig(options_with_media({kMono16}));
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  rig.hw().set_pattern([](uint8_t* image, const stImageInfo& info, int) {
    auto* samples = reinterpret_cast<uint16_t*>(image);
    for (int i = 0; i < info.width * info.height; ++i) samples[i] = 10000;
  });
  const ResolutionDesc binned = region(48, 48, 2);
  ASSERT_EQ(s.CameraSetResolutionEx(&binned), 0);
  ASSERT_EQ(s.CameraPlay(), 0);
  CFrameBuffer* frame = next_frame(rig);
  ASSERT_NE(frame, nullptr);
  stImageInfo info{};
  const uint8_t* out = s.CameraConvertFrame(frame, &info);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(info.width, 16);
  EXPECT_EQ(info.size, 16 * 16 * 2);
  uint16_t first = 0;
  std::memcpy(&first, out, 2);
  EXPECT_EQ(first, 65535);
  s.CameraReleaseImageBuffer(frame);
}

TEST(Vnt_Delivery, conversions_a_format_cannot_take_give_no_image) {
  // RGGB frames have no binning, sixteen-bit frames no resize.
  {
    Session_Rig rig;  // RGGB 8
    ASSERT_EQ(rig.open_status, 0);
    const ResolutionDesc binned = region(64, 32, 1);
    ASSERT_EQ(rig.session->CameraSetResolutionEx(&binned), 0);
    ASSERT_EQ(rig.session->CameraPlay(), 0);
    CFrameBuffer* frame = next_frame(rig);
    ASSERT_NE(frame, nullptr);
    stImageInfo info{};
    EXPECT_EQ(rig.session->CameraConvertFrame(frame, &info), nullptr);
    rig.session->CameraReleaseImageBuffer(frame);
  }
  {
    Session_Rig rig(options_with_media({kMono16}));
    ASSERT_EQ(rig.open_status, 0);
    const ResolutionDesc resized = region(64, 32, 0, 32, 16);
    ASSERT_EQ(rig.session->CameraSetResolutionEx(&resized), 0);
    ASSERT_EQ(rig.session->CameraPlay(), 0);
    CFrameBuffer* frame = next_frame(rig);
    ASSERT_NE(frame, nullptr);
    stImageInfo info{};
    EXPECT_EQ(rig.session->CameraConvertFrame(frame, &info), nullptr);
    rig.session->CameraReleaseImageBuffer(frame);
  }
  {
    // A frame whose description claims more than it carries is refused.
    Rig_Options options;
    options.sensor.image.width = 64;
    options.sensor.image.height = 64;
    options.sensor.image.size = 100;
    options.sensor.image.pixelFormat = 0x01080000;
    Session_Rig rig(options);
    ASSERT_EQ(rig.open_status, 0);
    ASSERT_EQ(rig.session->CameraPlay(), 0);
    CFrameBuffer* frame = next_frame(rig);
    ASSERT_NE(frame, nullptr);
    stImageInfo info{};
    EXPECT_EQ(rig.session->CameraConvertFrame(frame, &info), nullptr);
    rig.session->CameraReleaseImageBuffer(frame);
  }
}

TEST(Vnt_Delivery, a_resize_to_the_frame_size_and_a_header_keep_the_image) {
  Session_Rig rig(options_with_media({kGrbg8}));
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  rig.hw().frame_header = true;
  rig.hw().set_pattern([](uint8_t* image, const stImageInfo& info, int) {
    for (int i = 0; i < info.width * info.height; ++i) image[i] = static_cast<uint8_t>(i * 13);
  });
  const ResolutionDesc same = region(64, 32, 0, 64, 32);
  ASSERT_EQ(s.CameraSetResolutionEx(&same), 0);
  ASSERT_EQ(s.CameraPlay(), 0);
  CFrameBuffer* frame = next_frame(rig);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetImageData(), frame->GetBuffer() + 16);
  stImageInfo info{};
  const uint8_t* out = s.CameraConvertFrame(frame, &info);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(info.width, 64);
  for (int i = 0; i < 64 * 32; ++i) ASSERT_EQ(out[i], static_cast<uint8_t>(i * 13)) << i;
  s.CameraReleaseImageBuffer(frame);
}

TEST(Vnt_Delivery, processing_into_the_callers_buffer) {
  Rig_Options options = options_with_media({kGrbg8});
  options.block = neutral_image_block();
  Session_Rig rig(options);
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  rig.hw().set_pattern([](uint8_t* image, const stImageInfo& info, int) {
    // Every GRBG cell: green 10, red 200, blue 30.
    for (int y = 0; y < info.height; ++y)
      for (int x = 0; x < info.width; ++x)
        image[y * info.width + x] = (x + y) % 2 == 0 ? 10 : (y % 2 == 0 ? 200 : 30);
  });
  const ResolutionDesc small = region(32, 16);
  ASSERT_EQ(s.CameraSetResolutionEx(&small), 0);
  ASSERT_EQ(s.CameraSetIspOutFormat(kBgr8), 0);
  ASSERT_EQ(s.CameraSetWbGain(128, 128, 128), 0);  // unit gains: no colour shift
  ASSERT_EQ(s.CameraPlay(), 0);

  stImageInfo info{};
  const uint8_t* rgb = s.CameraGetImageBuffer(&info, 2000);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(info.pixelFormat, kBgr8);
  EXPECT_EQ(info.size, 32 * 16 * 3);
  // The colour of every cell in every pixel, border rows and columns included.
  for (int i = 0; i < 32 * 16; ++i) {
    ASSERT_EQ(rgb[3 * i], 30) << i;  // blue
    ASSERT_EQ(rgb[3 * i + 1], 10) << i;
    ASSERT_EQ(rgb[3 * i + 2], 200) << i;
  }

  // Bounded processing refuses a buffer one byte short, and writes nothing into it.
  CFrameBuffer* frame = next_frame(rig);
  ASSERT_NE(frame, nullptr);
  stImageInfo converted{};
  uint8_t* image = s.CameraConvertFrame(frame, &converted);
  ASSERT_NE(image, nullptr);
  std::vector<uint8_t> buffer(32 * 16 * 3, 0x77);
  bool too_small = false;
  EXPECT_EQ(
      s.CameraImageProcessBounded(&converted, image, buffer.data(), buffer.size() - 1, &too_small),
      -6);
  EXPECT_TRUE(too_small);
  EXPECT_EQ(buffer[0], 0x77);
  EXPECT_EQ(
      s.CameraImageProcessBounded(&converted, image, buffer.data(), buffer.size(), &too_small), 0);
  EXPECT_FALSE(too_small);
  EXPECT_EQ(buffer[2], 200);
  s.CameraReleaseImageBuffer(frame);
  EXPECT_EQ(frame->hold_count(), 0);

  // An output the processing cannot make.
  ASSERT_EQ(s.CameraSetIspOutFormat(0x0110000C), 0);
  frame = next_frame(rig);
  ASSERT_NE(frame, nullptr);
  image = s.CameraConvertFrame(frame, &converted);
  EXPECT_EQ(s.CameraImageProcess(&converted, image, buffer.data()), -4);
  s.CameraReleaseImageBuffer(frame);

  // With automatic exposure on, a frame on target changes neither the exposure nor the gain:
  // the histogram of the cells (red 199, green 10, blue 28 by their populations) measures 68.
  ASSERT_EQ(s.CameraSetIspOutFormat(kGrbg8), 0);
  ASSERT_EQ(s.CameraSetExposureTime(2000), 0);  // 100 lines of 20 us
  ASSERT_EQ(s.CameraSetAnalogGain(0), 0);       // the sensor's minimum
  ASSERT_EQ(s.CameraSetAeTarget(70), 0);
  s.CameraSetAeState(1);
  ASSERT_EQ(s.CameraSetAeExposureRange(40, 10000), 0);  // the block's range is empty
  const auto process = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      CFrameBuffer* next = next_frame(rig);
      ASSERT_NE(next, nullptr);
      uint8_t* raw = s.CameraConvertFrame(next, &converted);
      EXPECT_EQ(s.CameraImageProcess(&converted, raw, buffer.data()), 0);
      s.CameraReleaseImageBuffer(next);
    }
  };
  const auto device = [&] {
    double us = 0;
    int32_t gain = 0;
    s.CameraGetExposureTime(&us);
    s.CameraGetAnalogGain(&gain);
    return std::pair<double, int32_t>(us, gain);
  };
  const auto before = device();
  process(4);
  uint8_t brightness = 0;
  s.CameraGetBrightness(&brightness);
  EXPECT_EQ(brightness, 68);
  EXPECT_EQ(device(), before);
  // A darker target: the gain is at its minimum, so the exposure falls on the next measurement.
  ASSERT_EQ(s.CameraSetAeTarget(30), 0);
  process(4);
  EXPECT_LT(device().first, before.first);
  EXPECT_EQ(device().second, before.second);
}

TEST(Vnt_Delivery, a_snapshot_reopens_only_for_another_resolution) {
  Vnt_Log_Capture log;
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  ResolutionDesc before{};
  s.CameraGetCurrentResolution(&before);

  // The current resolution: no reopen, and acquisition stops again afterwards.
  ResolutionDesc current{};
  ASSERT_EQ(s.CameraSetSnapResolution(&current), 0);  // zero size: the current one
  rig.hw().clear_calls();
  CFrameBuffer* frame = nullptr;
  stImageInfo info{};
  uint8_t* image = nullptr;
  ASSERT_EQ(s.CameraSnapToBuffer(&frame, &info, &image, 2000), 0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(image, frame->GetImageData());
  EXPECT_EQ(info.width, 640);
  s.CameraReleaseImageBuffer(frame);
  EXPECT_EQ(rig.hw().count("OpenStream()"), 0);
  EXPECT_FALSE(s.IsPlaying());

  // Another resolution: the stream is reopened for the snapshot and again to restore.
  const ResolutionDesc snap = region(320, 240);
  ASSERT_EQ(s.CameraSetSnapResolution(&snap), 0);
  ResolutionDesc stored{};
  s.CameraGetSnapResolution(&stored);
  EXPECT_EQ(stored.index, 255);
  EXPECT_EQ(stored.width, 320);
  rig.hw().clear_calls();
  ASSERT_EQ(s.CameraSnapToBuffer(&frame, &info, &image, 2000), 0);
  EXPECT_EQ(info.width, 320);
  EXPECT_EQ(info.height, 240);
  s.CameraReleaseImageBuffer(frame);
  EXPECT_EQ(rig.hw().count("OpenStream()"), 2);
  EXPECT_EQ(log.count("CameraSnapToBuffer 1!!!"), 2u);
  ResolutionDesc after{};
  s.CameraGetCurrentResolution(&after);
  EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
  int32_t index = -1;
  s.CameraGetResolutionIndex(&index);
  EXPECT_EQ(index, 1);

  // No frame within the wait: -12 and nothing handed out.
  rig.hw().producing = false;
  frame = reinterpret_cast<CFrameBuffer*>(&info);
  EXPECT_EQ(s.CameraSnapToBuffer(&frame, &info, &image, 30), -12);
  EXPECT_EQ(frame, nullptr);
  EXPECT_EQ(image, nullptr);

  // A snapshot size the sensor cannot give is refused.
  ResolutionDesc wrong = region(320, 240);
  wrong.skipMode = 1;
  EXPECT_EQ(s.CameraSetSnapResolution(&wrong), -6);
}
