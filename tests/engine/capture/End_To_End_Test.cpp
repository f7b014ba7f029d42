// Whole runs through a real engine, the real frame units and the real writers: a raw colour
// camera streams frames of known content with flip, dark and flat, debayering (and in the
// second run integration) on, and the files hold exactly the processed frames, as the
// independent readers see them. The expected frames are worked out here from the published
// rules: the mirror, libdc1394's bilinear demosaic, the dark subtraction and flat factor.

#include <dc1394/conversions.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Engine_Rig.h"
#include "File_Readers.h"
#include "app/Ovx_SendEvent.h"
#include "engine/Calibration_Engine.h"
#include "engine/capture/ktr_Engine.h"
#include "engine/capture/uvc_Engine.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

namespace {

using namespace Engine_Test;
using namespace Orvix;

constexpr uint16_t W = 32, H = 24;
constexpr size_t pixels = size_t{W} * H;

std::vector<uint8_t> mirrored(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out(raw.size());
  for (size_t y = 0; y < H; ++y)
    for (size_t x = 0; x < W; ++x) out[y * W + x] = raw[y * W + (W - 1 - x)];
  return out;
}

std::vector<uint8_t> upside_down(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out(raw.size());
  for (size_t y = 0; y < H; ++y)
    for (size_t x = 0; x < W; ++x) out[y * W + x] = raw[(H - 1 - y) * W + x];
  return out;
}

std::vector<uint8_t> demosaic(const std::vector<uint8_t>& raw, dc1394color_filter_t filter) {
  std::vector<uint8_t> rgb(pixels * 3);
  EXPECT_EQ(dc1394_bayer_decoding_8bit(raw.data(), rgb.data(), W, H, filter,
                                       DC1394_BAYER_METHOD_BILINEAR),
            DC1394_SUCCESS);
  return rgb;
}

// Masters of three samples a pixel.
std::vector<uint32_t> dark_master() {
  std::vector<uint32_t> dark(pixels * 3);
  for (size_t i = 0; i < dark.size(); ++i) dark[i] = uint32_t(i % 5);
  return dark;
}
std::vector<double> flat_master() {
  std::vector<double> flat(pixels * 3);
  for (size_t i = 0; i < flat.size(); ++i) flat[i] = 1.0 + double(i % 3) * 0.25;
  return flat;
}

// Masters are handed over red first; a frame that is blue first meets them turned.
template <typename T>
std::vector<T> blue_first(std::vector<T> master) {
  for (size_t i = 0; i + 2 < master.size(); i += 3) std::swap(master[i], master[i + 2]);
  return master;
}

std::vector<uint8_t> dark_then_flat(std::vector<uint8_t> frame, bool frame_blue_first = false) {
  const auto dark = frame_blue_first ? blue_first(dark_master()) : dark_master();
  const auto flat = frame_blue_first ? blue_first(flat_master()) : flat_master();
  for (size_t i = 0; i < frame.size(); ++i) {
    const uint32_t d = frame[i] > dark[i] ? frame[i] - dark[i] : 0;
    frame[i] = uint8_t(std::min(std::trunc(double(d) * flat[i]), 255.0));
  }
  return frame;
}

void load_masters(Video_Engine& engine) {
  Calibration_Engine* calibration = engine.create_calibration_engine();
  ASSERT_NE(calibration, nullptr);
  ASSERT_EQ(calibration->sample_count(), pixels * 3);
  ASSERT_TRUE(calibration->set_dark_frame(dark_master()));
  ASSERT_TRUE(calibration->set_flat_frame(flat_master()));
}

// A raw RGGB colour camera, mirrored, debayered in full with the bilinear method, corrected
// with a dark and a flat, saved as RGB: SER and FITS red first, AVI blue first (the Bayer
// pattern is taken with red and blue exchanged for it, and the masters are turned to match).
TEST(End_To_End, RawColourStreamWithFlipCalibrationAndDebayerIntoEachContainer) {
  struct Case {
    int32_t format;
    const char* leaf;
    dc1394color_filter_t filter;  // the pattern of the mirrored frame as the engine takes it
  };
  const Case cases[] = {{3, "Ser", DC1394_COLOR_FILTER_GRBG},
                        {0, "Avi", DC1394_COLOR_FILTER_GBRG},
                        {5, "Fits", DC1394_COLOR_FILTER_GRBG}};
  constexpr int first = 2, last = 6;  // frames saved
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leaf);
    Sim::Camera_Setup s;
    s.width = W;
    s.height = H;
    s.format = ktr_Engine::raw8;
    s.colour = true;
    s.bayer = 0;
    Engine_Rig rig(s);
    rig.save_into(fresh_folder(c.leaf), c.format);
    rig.state.raw_bayer = true;
    rig.state.bayer_auto = true;
    rig.state.flip_mode = 1;
    rig.state.output_mode = 2;
    rig.state.debayer_full = true;
    rig.state.debayer_algorithm = Bayer_Engine::bilinear;
    rig.state.calibration_mode = 9;
    Video_Engine& engine = rig.make<ktr_Engine>();
    rig.create_preview();
    load_masters(engine);
    rig.camera->generator = [](int k) { return Sim::Grab_Step::frame8(pattern8(pixels, k)); };
    Capture_State* state = &rig.state;
    rig.camera->on_grab = [state](int k) {
      if (k == first) state->saving = true;
      if (k == last) state->finish_capture = true;
    };
    rig.start();
    ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
    rig.stop();

    std::vector<std::vector<uint8_t>> expected;
    for (int k = first; k <= last; ++k)
      expected.push_back(
          dark_then_flat(demosaic(mirrored(pattern8(pixels, k)), c.filter), c.format == 0));
    const int frames = last - first + 1;

    // The counts and the end of the run, in order, and the capture log beside the data.
    std::vector<int> ids = rig.capture_target.ids_without_fps();
    std::vector<int> want(size_t(frames - 1), ID_CAPTURE_FRAME_COUNT);
    want.push_back(ID_CAPTURE_FINISHED);
    EXPECT_EQ(ids, want);
    EXPECT_EQ(rig.capture_target.with_id(ID_CAPTURE_FINISHED)[0].value, frames);
    EXPECT_EQ(rig.main_window.with_id(ID_BAYER_PATTERN_CHOSEN).at(0).value,
              c.filter == DC1394_COLOR_FILTER_GRBG ? 3 : 2);
    EXPECT_EQ(rig.saved_files("__log.txt").size(), 1u);
    EXPECT_TRUE(rig.state.log_written.load());

    if (c.format == 3) {
      const auto files = rig.saved_files(".ser");
      ASSERT_EQ(files.size(), 1u);
      const Ser_Content ser = read_ser(files[0]);
      ASSERT_TRUE(ser.ok);
      EXPECT_EQ(ser.colour_id, 100u);
      ASSERT_EQ(int(ser.frame_count), frames);
      std::string all;
      for (int f = 0; f < frames; ++f) {
        const auto& e = expected[size_t(f)];
        EXPECT_EQ(ser.frames[size_t(f)], std::string(e.begin(), e.end())) << f;
        all += std::string(e.begin(), e.end());
      }
      EXPECT_EQ(ffmpeg_frames(files[0], "rgb24"), all);
      keep_artefact(files[0], "engine_colour_run.ser");
    } else if (c.format == 0) {
      const auto files = rig.saved_files(".avi");
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(ffprobe_frame_count(files[0]), frames);
      std::string all;
      for (const auto& e : expected) all += std::string(e.begin(), e.end());
      EXPECT_EQ(ffmpeg_frames(files[0], "bgr24"), all) << "blue first in every pixel";
      keep_artefact(files[0], "engine_colour_run.avi");
    } else {
      const auto files = rig.saved_files(".fits");
      ASSERT_EQ(int(files.size()), frames) << "one file a frame";
      for (int f = 0; f < frames; ++f) {
        const Fits_Image fits = read_fits(files[size_t(f)]);
        ASSERT_TRUE(fits.ok) << fits.error;
        ASSERT_EQ(fits.axes, (std::vector<long>{W, H, 3}));
        const auto& e = expected[size_t(f)];
        for (size_t p = 0; p < 3; ++p)
          for (size_t i = 0; i < pixels; ++i)
            ASSERT_EQ(fits.samples[p * pixels + i], e[i * 3 + p]) << f << " plane " << p;
      }
      std::string report;
      EXPECT_TRUE(fitsverify_clean(files[0], &report)) << report;
      keep_artefact(files[0], "engine_colour_frame.fits");
    }
  }
}

// A webcam's Bayer stream with everything on: upside-down, debayered, dark and flat, and
// integrated three frames at a time. Every saved frame is the 16-bit sum of three processed
// frames; a sum still growing saves nothing.
TEST(End_To_End, IntegratedColourRunSavesSumsOfProcessedFrames) {
  constexpr int K = 3, sums = 2;
  for (const int32_t format : {3, 5}) {
    SCOPED_TRACE(format);
    Sim::Camera_Setup s;
    s.width = W;
    s.height = H;
    s.kind = kind_generic;
    s.format = uvc_Engine::bayer_first;
    s.colour = true;
    s.bayer = 0;
    Engine_Rig rig(s);
    rig.save_into(fresh_folder(format == 3 ? "Ser" : "Fits"), format);
    rig.state.raw_bayer = true;
    rig.state.bayer_auto = true;
    rig.state.flip_mode = 2;
    rig.state.output_mode = 2;
    rig.state.debayer_full = true;
    rig.state.debayer_algorithm = Bayer_Engine::bilinear;
    rig.state.calibration_mode = 9;
    Video_Engine& engine = rig.make<uvc_Engine>();
    rig.create_preview();
    load_masters(engine);
    engine.start_integration(K);
    rig.camera->generator = [](int k) { return Sim::Grab_Step::frame8(pattern8(pixels, k)); };
    Capture_State* state = &rig.state;
    rig.camera->on_grab = [state](int k) {
      if (k == 0) state->saving = true;
      if (k == K * sums - 1) state->finish_capture = true;
    };
    rig.start();
    ASSERT_TRUE(rig.capture_target.wait_for(ID_CAPTURE_FINISHED));
    rig.stop();
    engine.stop_integration();

    std::vector<std::vector<uint16_t>> expected(sums, std::vector<uint16_t>(pixels * 3, 0));
    for (int k = 0; k < K * sums; ++k) {
      const auto frame =
          dark_then_flat(demosaic(upside_down(pattern8(pixels, k)), DC1394_COLOR_FILTER_GBRG));
      for (size_t i = 0; i < frame.size(); ++i) expected[size_t(k / K)][i] += frame[i];
    }
    EXPECT_EQ(rig.capture_target.with_id(ID_CAPTURE_FINISHED).at(0).value, sums);
    EXPECT_EQ(rig.capture_target.count(ID_CAPTURE_FRAME_COUNT), sums - 1)
        << "passes that saved nothing are not counted";
    EXPECT_EQ(rig.saved_files("__log.txt").size(), 1u);
    if (format == 3) {
      const Ser_Content ser = read_ser(rig.saved_files(".ser").at(0));
      ASSERT_TRUE(ser.ok);
      EXPECT_EQ(ser.colour_id, 100u);
      EXPECT_EQ(ser.depth, 16u);
      ASSERT_EQ(int(ser.frame_count), sums);
      for (int f = 0; f < sums; ++f) {
        const auto& e = expected[size_t(f)];
        const std::string bytes(reinterpret_cast<const char*>(e.data()), e.size() * 2);
        EXPECT_EQ(ser.frames[size_t(f)], bytes) << f;
      }
      keep_artefact(rig.saved_files(".ser").at(0), "engine_integrated_run.ser");
    } else {
      const auto files = rig.saved_files(".fits");
      ASSERT_EQ(int(files.size()), sums);
      for (int f = 0; f < sums; ++f) {
        const Fits_Image fits = read_fits(files[size_t(f)]);
        ASSERT_TRUE(fits.ok) << fits.error;
        EXPECT_EQ(fits.bitpix, 16);
        const auto& e = expected[size_t(f)];
        for (size_t p = 0; p < 3; ++p)
          for (size_t i = 0; i < pixels; ++i)
            ASSERT_EQ(fits.samples[p * pixels + i], e[i * 3 + p]) << f << " plane " << p;
      }
      keep_artefact(files[0], "engine_integrated_frame.fits");
    }
  }
}

}  // namespace
