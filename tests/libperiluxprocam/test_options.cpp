// The option codes of the camera handle through Zelcam_put_Option and Zelcam_get_Option, on
// models with and without the flags each needs: ranges, "already set" answers, refusals while
// streaming and on the handle's own callback thread, and where each value ends up.

#include <gtest/gtest.h>

#include <pthread.h>

#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/PLHlperBase.h"

namespace {

constexpr uint16_t kColour12 = 0x117A;  // ZelModel19: colour, formats 0 and 2, triggers
constexpr uint16_t kMono12 = 0x1160;    // ZelModel17: monochrome
constexpr uint16_t kCooled = 0x11EA;    // ZelModel25: cooler, fan, frame memory
constexpr HRESULT kWrongThread = static_cast<HRESULT>(0x8001010Eu);

class Zelcam_Options : public Zelcam_Camera_Test {};

}  // namespace

TEST_F(Zelcam_Options, ranges_and_values_already_set) {
  Open_Camera cam = open_camera(kColour12);
  ZelcamT* h = cam.h;
  int v = -1;
  struct Row {
    unsigned code;
    int value;
    HRESULT result;
  };
  const Row rows[] = {
      {49, 1, E_INVALIDARG},   {49, 1025, E_INVALIDARG}, {49, 3, S_FALSE},  // the default
      {49, 10, S_OK},          {17, 64, E_INVALIDARG},   {17, -1, E_INVALIDARG},
      {23, 0x89, E_INVALIDARG}, {23, 0, E_INVALIDARG},   {23, 0x101, E_INVALIDARG},
      {23, 0x81, S_FALSE},     // 0x81 is 1, the binning in force
      {24, 45, E_INVALIDARG},  {26, 12, E_INVALIDARG},   {26, 5, E_NOTIMPL},  // unsupported
      {26, 0, S_FALSE},        {28, 2, E_INVALIDARG},    {28, -2, E_INVALIDARG},
      {41, 1, E_INVALIDARG},   {41, 16, E_INVALIDARG},   {12, 5, E_INVALIDARG},
      {12, 3, E_NOTIMPL},      // grey output needs a monochrome camera
      {16, 4, E_INVALIDARG},   {43, -1, E_INVALIDARG},   {53, 101, E_INVALIDARG},
      {0x01000000, 100000, E_INVALIDARG},                // sequencer index 0
      {0x010000FF, 100000, E_INVALIDARG},                // sequencer index 255
      {0x03000001, 0, E_INVALIDARG},                     // no such keyed option
      {0, 0, E_INVALIDARG},    {2, 0, E_INVALIDARG},     {57, 0, E_INVALIDARG},
      {44, 0, E_INVALIDARG},   {50, 0, E_INVALIDARG},    {54, 0, E_INVALIDARG},
      {31, 1, E_INVALIDARG},   {40, 0, E_NOTIMPL},       {32, 0, E_NOTIMPL},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Zelcam_put_Option(h, r.code, r.value), r.result) << r.code << " " << r.value;
  EXPECT_EQ(Zelcam_get_Option(h, 49, &v), S_OK);
  EXPECT_EQ(v, 10);

  // The frame-rate limit in whole steps of 10 ms.
  EXPECT_EQ(Zelcam_put_Option(h, 17, 30), S_OK);
  EXPECT_EQ(cam.handle->frame_interval, 3);
  EXPECT_EQ(Zelcam_get_Option(h, 17, &v), S_OK);
  EXPECT_EQ(v, 30);
  EXPECT_EQ(Zelcam_put_Option(h, 17, 0), S_OK);
  EXPECT_EQ(cam.handle->frame_interval, 0);

  // Binning: 1 to 8 and the averaging forms 0x82 to 0x88; 0x81 is 1.
  EXPECT_EQ(Zelcam_put_Option(h, 23, 0x84), S_OK);
  EXPECT_EQ(cam.usb->binning(), 0x84);
  EXPECT_EQ(Zelcam_put_Option(h, 23, 0x81), S_OK);
  EXPECT_EQ(Zelcam_get_Option(h, 23, &v), S_OK);
  EXPECT_EQ(v, 1);

  // The callback-thread switch and the no-packet time-out are separate values.
  EXPECT_EQ(Zelcam_put_Option(h, 48, 1), S_OK);
  EXPECT_EQ(Zelcam_put_Option(h, 43, 250), S_OK);
  EXPECT_EQ(Zelcam_get_Option(h, 48, &v), S_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(Zelcam_get_Option(h, 43, &v), S_OK);
  EXPECT_EQ(v, 250);
  EXPECT_EQ(cam.usb->no_packet_timeout_ms(), 250u);

  // Code 47 answers without its output; any other code wants one.
  EXPECT_EQ(Zelcam_get_Option(h, 47, nullptr), E_NOTIMPL);
  EXPECT_EQ(Zelcam_get_Option(h, 48, nullptr), E_POINTER);
  EXPECT_EQ(Zelcam_get_Option(h, 0x01000001, &v), E_INVALIDARG);
  EXPECT_EQ(Zelcam_get_Option(h, 34, &v), E_INVALIDARG);

  // The curve: 0 to 2, where the pipeline has curve tables.
  EXPECT_EQ(Zelcam_put_Option(h, 10, 3), E_INVALIDARG);
  if (cam.layer->pipe8->curveTableOn) {
    EXPECT_EQ(Zelcam_put_Option(h, 10, 1), S_OK);
    EXPECT_TRUE(cam.layer->pipe8->settings.optionFlags & zel::kOptionCurveLinear);
    EXPECT_EQ(Zelcam_get_Option(h, 10, &v), S_OK);
    EXPECT_EQ(v, 1);
  } else {
    EXPECT_EQ(Zelcam_put_Option(h, 10, 1), E_NOTIMPL);
    EXPECT_EQ(Zelcam_get_Option(h, 10, &v), E_NOTIMPL);
  }

  // The threshold and the policy of automatic exposure live in the pipeline.
  EXPECT_EQ(Zelcam_put_Option(h, 41, 7), S_OK);
  EXPECT_EQ(cam.layer->pipe8->settings.aeStableThreshold, 7);
  EXPECT_EQ(Zelcam_put_Option(h, 16, 2), S_OK);
  EXPECT_EQ(Zelcam_put_Option(h, 16, 2), S_FALSE);
  EXPECT_EQ(Zelcam_get_Option(h, 16, &v), S_OK);
  EXPECT_EQ(v, 2);
}

TEST_F(Zelcam_Options, options_that_need_model_flags) {
  Open_Camera mono = open_camera(kMono12, true, 6);
  Open_Camera colour = open_camera(kColour12);
  int v = -1;
  // Bit depth: only where a wide raw depth exists.
  const ModelInfo narrow = model_with(kColour12, 0, 0x20000f000);
  auto eight = make_camera_of<zel::CZelModel19>(&narrow, kColour12);
  EXPECT_EQ(eight->put_Option(6, 1), E_NOTIMPL);
  EXPECT_EQ(eight->get_Option(6, &v), E_NOTIMPL);
  EXPECT_EQ(Zelcam_put_Option(colour.h, 6, 1), S_OK);
  EXPECT_EQ(colour.layer->pixel_format, 2);  // the model's 12-bit format
  EXPECT_EQ(Zelcam_put_Option(colour.h, 6, 1), S_FALSE);
  EXPECT_EQ(Zelcam_get_Option(colour.h, 6, &v), S_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(Zelcam_put_Option(colour.h, 6, 0), S_OK);
  EXPECT_EQ(colour.layer->pixel_format, 0);
  EXPECT_EQ(Zelcam_put_Option(colour.h, 26, 2), S_OK);  // the same through the format code
  EXPECT_EQ(Zelcam_get_Option(colour.h, 26, &v), S_OK);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(Zelcam_put_Option(colour.h, 26, 0), S_OK);

  // Colour-only options on a monochrome camera.
  for (unsigned code : {18u, 19u, 20u, 42u}) {
    EXPECT_EQ(Zelcam_put_Option(mono.h, code, 1), E_NOTIMPL) << code;
    EXPECT_EQ(Zelcam_get_Option(mono.h, code, &v), E_NOTIMPL) << code;
  }
  // Option 28 needs one of the flags 0x04, 0x08, 0x10.
  const ModelInfo no_roi = model_with(kColour12, 0, 0x1C);
  auto plain = make_camera_of<zel::CZelModel19>(&no_roi, kColour12);
  EXPECT_EQ(plain->put_Option(28, 1), E_NOTIMPL);
  for (int value : {-1, 1, 0}) EXPECT_EQ(Zelcam_put_Option(mono.h, 28, value), S_OK) << value;
  EXPECT_EQ(Zelcam_put_Option(mono.h, 28, 0), S_FALSE);

  // Options of flags no shipped row of these has.
  struct Flagged {
    unsigned code;
    int value;
  };
  for (const Flagged& f : {Flagged{45, 100}, Flagged{46, 50}, Flagged{55, 1}, Flagged{56, 1},
                           Flagged{25, 1}, Flagged{36, 1}, Flagged{38, 1}}) {
    const ModelInfo none = model_with(kColour12, 0,
                                      0x4000000000 | 0x8000000000 | 0x10000000000 | 0x4000000 |
                                          0x2000000000 | 0x800000);
    auto camera = make_camera_of<zel::CZelModel19>(&none, kColour12);
    EXPECT_EQ(camera->put_Option(f.code, f.value), E_NOTIMPL) << f.code;
    EXPECT_EQ(camera->get_Option(f.code, &v), E_NOTIMPL) << f.code;
  }

  // With the flags: precise frame rate and bandwidth, heat, low noise.
  const ModelInfo rich = model_with(kColour12, kFeaturePrecise | kFeatureHeat | kFeatureLowNoise);
  Sim::Sim_Zelcam_Camera& sim = add_camera(kColour12, 1, 7);
  auto camera = make_camera_of<Featured_Sensor>(&rich, kColour12, true, false, 7);
  ASSERT_EQ(camera->control()->CheckInitUSB(), S_OK);
  EXPECT_EQ(camera->put_Option(46, 0), E_INVALIDARG);
  EXPECT_EQ(camera->put_Option(46, 101), E_INVALIDARG);
  EXPECT_EQ(camera->put_Option(46, 60), S_OK);
  EXPECT_EQ(camera->get_Option(46, &v), S_OK);
  EXPECT_EQ(v, 60);
  int max = 0, min = 0;
  EXPECT_EQ(camera->get_Option(44, &max), S_OK);
  EXPECT_EQ(camera->get_Option(50, &min), S_OK);
  EXPECT_EQ(camera->put_Option(45, max + 1), E_INVALIDARG);
  EXPECT_EQ(camera->put_Option(45, min - 1), E_INVALIDARG);
  EXPECT_EQ(camera->put_Option(45, min + 5), S_OK);
  EXPECT_EQ(camera->get_Option(45, &v), S_OK);
  EXPECT_EQ(v, min + 5);
  EXPECT_EQ(camera->put_Option(45, min + 5), S_FALSE);
  int heat_max = -1;
  EXPECT_EQ(camera->get_Option(54, &heat_max), S_OK);
  EXPECT_EQ(camera->put_Option(55, heat_max + 1), E_INVALIDARG);
  EXPECT_EQ(camera->put_Option(55, -1), E_INVALIDARG);
  if (heat_max > 0) {
    EXPECT_EQ(camera->put_Option(55, 1), S_OK);
    EXPECT_EQ(camera->get_Option(55, &v), S_OK);
    EXPECT_EQ(v, 1);
  }
  const int noise = camera->GetLowNoise();
  EXPECT_EQ(camera->put_Option(56, noise), S_FALSE);
  EXPECT_EQ(camera->put_Option(56, !noise), S_OK);
  EXPECT_EQ(camera->get_Option(56, &v), S_OK);
  EXPECT_EQ(v, !noise);
  (void)sim;
}

TEST_F(Zelcam_Options, refused_while_streaming_and_on_the_callback_thread) {
  Open_Camera cam = open_camera(kColour12);
  ZelcamT* h = cam.h;
  cam.handle->streaming = true;
  // These keep their meaning for a whole stream.
  for (unsigned code : {4u, 22u, 35u, 48u}) {
    int v = 0;
    ASSERT_EQ(Zelcam_get_Option(h, code, &v), S_OK) << code;
    EXPECT_EQ(Zelcam_put_Option(h, code, !v), E_UNEXPECTED) << code;
  }
  EXPECT_EQ(Zelcam_put_Option(h, 49, 8), E_UNEXPECTED);
  EXPECT_EQ(Zelcam_put_Option(h, 12, 1), E_UNEXPECTED);
  cam.handle->streaming = false;

  // The options that restart a stream refuse the thread that the restart would join.
  cam.handle->thread_ids[1] = pthread_self();
  EXPECT_EQ(Zelcam_put_Option(h, 6, 1), kWrongThread);
  EXPECT_EQ(Zelcam_put_Option(h, 26, 2), kWrongThread);
  EXPECT_EQ(Zelcam_put_Option(h, 23, 2), kWrongThread);
  EXPECT_EQ(Zelcam_put_Option(h, 42, 1), kWrongThread);
  EXPECT_EQ(Zelcam_put_Option(h, 11, 1), kWrongThread);
  EXPECT_EQ(Zelcam_put_Option(h, 31, 0), kWrongThread);
  cam.handle->thread_ids[1] = 0;
  EXPECT_EQ(cam.layer->pixel_format, 0);  // nothing changed
  EXPECT_EQ(cam.usb->binning(), 1);
}

TEST_F(Zelcam_Options, where_the_values_go) {
  Open_Camera cam = open_camera(kColour12);
  ZelcamT* h = cam.h;
  zel::PLHlperBase& c = *cam.layer;
  zel::ImagePipeline8& p = *c.pipe8;
  int v = -1;

  // Handle switches.
  cam.handle->frame_due = 1;
  EXPECT_EQ(Zelcam_put_Option(h, 1, 5), S_OK);
  EXPECT_EQ(cam.handle->frame_due, 0);
  EXPECT_EQ(Zelcam_get_Option(h, 1, &v), S_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(Zelcam_put_Option(h, 4, 1), S_OK);
  EXPECT_EQ(Zelcam_put_Option(h, 4, 2), S_FALSE);
  EXPECT_EQ(Zelcam_put_Option(h, 5, 1), S_OK);
  EXPECT_EQ(cam.handle->option5, 1);
  EXPECT_EQ(Zelcam_put_Option(h, 3, 1), S_FALSE);  // the reserved mode of the base form
  EXPECT_EQ(Zelcam_get_Option(h, 3, &v), S_OK);
  EXPECT_EQ(v, 0);

  // Control-layer switches.
  EXPECT_EQ(Zelcam_put_Option(h, 12, 1), S_OK);
  EXPECT_EQ(c.output_format, 1u);
  EXPECT_EQ(Zelcam_put_Option(h, 12, 1), S_FALSE);
  EXPECT_EQ(Zelcam_put_Option(h, 12, 0), S_OK);
  EXPECT_EQ(Zelcam_put_Option(h, 13, 0), S_OK);
  EXPECT_FALSE(c.matrix_on);
  EXPECT_EQ(Zelcam_put_Option(h, 13, 0), S_FALSE);
  EXPECT_EQ(Zelcam_put_Option(h, 14, 0), S_OK);
  EXPECT_FALSE(c.fixed_gains_on);
  EXPECT_EQ(Zelcam_put_Option(h, 22, 0), S_OK);
  EXPECT_FALSE(c.workers_allowed);
  EXPECT_EQ(Zelcam_put_Option(h, 35, 1), S_OK);
  EXPECT_TRUE(c.upside_down);
  EXPECT_EQ(Zelcam_put_Option(h, 42, 1), S_OK);
  EXPECT_TRUE(c.color_bgr);
  EXPECT_TRUE(p.ColorBGR);
  EXPECT_EQ(Zelcam_get_Option(h, 42, &v), S_OK);
  EXPECT_EQ(v, 1);

  // The linear-table bit of the process flags.
  EXPECT_EQ(Zelcam_put_Option(h, 9, 1), S_OK);
  EXPECT_TRUE(p.settings.processFlags & zel::kProcessLinear);
  EXPECT_EQ(Zelcam_get_Option(h, 9, &v), S_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(Zelcam_put_Option(h, 9, 0), S_OK);
  EXPECT_FALSE(p.settings.processFlags & zel::kProcessLinear);

  // Demosaic methods: 18 sets both, 19 and 20 one each.
  EXPECT_EQ(Zelcam_put_Option(h, 18, 2), S_OK);
  EXPECT_EQ(p.demosaicVideo, 2);
  EXPECT_EQ(p.demosaicStill, 2);
  EXPECT_EQ(Zelcam_put_Option(h, 18, 2), S_FALSE);
  EXPECT_EQ(Zelcam_put_Option(h, 18, 4), E_INVALIDARG);
  EXPECT_EQ(Zelcam_put_Option(h, 20, 3), S_OK);
  EXPECT_EQ(p.demosaicStill, 3);
  EXPECT_EQ(Zelcam_get_Option(h, 19, &v), S_OK);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(Zelcam_get_Option(h, 18, &v), S_OK);  // no still resolutions: the video method
  EXPECT_EQ(v, 2);

  // Rotation, byte by byte into the process flags.
  EXPECT_EQ(Zelcam_put_Option(h, 24, 270), S_OK);
  EXPECT_EQ(Zelcam_get_Option(h, 24, &v), S_OK);
  EXPECT_EQ(v, 270);
  EXPECT_TRUE(p.settings.optionFlags & zel::kOptionRotate270);
  EXPECT_EQ(Zelcam_put_Option(h, 24, 0), S_OK);

  // The black level in 8-bit units while the format is 8-bit, natively in the other code.
  EXPECT_EQ(Zelcam_put_Option(h, 21, 5), S_OK);
  EXPECT_EQ(c.black_level, 5 << 4);  // a 12-bit sensor
  EXPECT_EQ(Zelcam_get_Option(h, 21, &v), S_OK);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(Zelcam_put_Option(h, 21, 5), S_FALSE);
  EXPECT_EQ(Zelcam_get_Option(h, 0x80000015, &v), S_OK);
  EXPECT_EQ(v, 80);
  EXPECT_EQ(Zelcam_put_Option(h, 0x80000015, 80), S_FALSE);
  EXPECT_EQ(Zelcam_put_Option(h, 0x80000015, 100), S_OK);
  EXPECT_EQ(c.black_level, 100);
  EXPECT_EQ(Zelcam_put_Option(h, 21, 32), E_INVALIDARG);  // above 31 at 8 bits

  // Conversion gain.
  const int cg = c.GetCG();
  EXPECT_EQ(Zelcam_put_Option(h, 25, cg), S_FALSE);
  EXPECT_EQ(Zelcam_put_Option(h, 25, 2), E_INVALIDARG);  // two modes only on this model
  EXPECT_EQ(Zelcam_put_Option(h, 25, !cg), S_OK);
  EXPECT_EQ(Zelcam_get_Option(h, 25, &v), S_OK);
  EXPECT_EQ(v, !cg);

  // Flat-field and dark-field switches: without data nothing can be switched on.
  EXPECT_EQ(Zelcam_put_Option(h, 27, 1), E_UNEXPECTED);
  EXPECT_EQ(Zelcam_put_Option(h, 29, 0), S_OK);
  EXPECT_EQ(Zelcam_get_Option(h, 27, &v), S_OK);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(cam.handle->get_FfcState(nullptr), E_POINTER);

  // Sharpening in the pipeline: strength, radius and threshold packed as they were given.
  EXPECT_EQ(Zelcam_put_Option(h, 30, 120 | 3 << 16 | 9 << 24), S_OK);
  EXPECT_EQ(Zelcam_get_Option(h, 30, &v), S_OK);
  EXPECT_EQ(v, 120 | 3 << 16 | 9 << 24);

  // The device reset and the camera's own denoiser (which this model has not).
  cam.sim->clear_requests();
  EXPECT_EQ(Zelcam_put_Option(h, 34, 0), 0);
  EXPECT_EQ(cam.sim->requests_with(0x30).size(), 1u);
  EXPECT_EQ(Zelcam_put_Option(h, 53, 10), E_NOTIMPL);
  EXPECT_EQ(Zelcam_get_Option(h, 53, &v), E_NOTIMPL);
}

TEST_F(Zelcam_Options, trigger_modes_and_the_frame_counters) {
  Open_Camera cam = open_camera(kCooled);  // software and external trigger
  ZelcamT* h = cam.h;
  zel::BaseImpl& b = *cam.handle;
  int v = -1;
  EXPECT_EQ(Zelcam_put_Option(h, 11, 0), S_FALSE);
  EXPECT_EQ(Zelcam_put_Option(h, 11, 4), E_INVALIDARG);
  EXPECT_EQ(Zelcam_put_Option(h, 11, 3), E_NOTIMPL);  // no sequencer
  b.counters[1] = 40;
  b.counters_valid = 1;
  b.ring_used = 3;
  cam.sim->clear_requests();
  EXPECT_EQ(Zelcam_put_Option(h, 11, 1), S_OK);
  EXPECT_EQ(cam.usb->trigger_mode(), 1);
  EXPECT_EQ(b.counters[1], 0);
  EXPECT_EQ(b.counters_valid, 0);
  EXPECT_EQ(b.ring_used, 0u);
  EXPECT_EQ(cam.sim->writes_to(0x5100), (std::vector<uint16_t>{0}));  // no real time now
  EXPECT_EQ(Zelcam_put_Option(h, 11, 1), S_FALSE);
  EXPECT_EQ(Zelcam_get_Option(h, 11, &v), S_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(Zelcam_put_Option(h, 11, 2), E_NOTIMPL);  // no external trigger on this model
  EXPECT_EQ(Zelcam_put_Option(h, 11, 0), S_OK);
  EXPECT_EQ(cam.usb->trigger_mode(), 0);

  // A model with the external trigger only.
  const ModelInfo external = model_with(kCooled, 0x100000, 0x80000);
  auto camera = make_camera_of<zel::CZelModel25>(&external, kCooled);
  EXPECT_EQ(camera->put_Option(11, 1), E_NOTIMPL);
  EXPECT_EQ(camera->put_Option(11, 2), S_OK);
  EXPECT_EQ(camera->get_Option(11, &v), S_OK);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(camera->put_Option(11, 2), S_FALSE);
  EXPECT_EQ(camera->put_Option(11, 0), S_OK);

  // Cooling through the options.
  EXPECT_EQ(Zelcam_put_Option(h, 15, 120), S_FALSE);  // the device was open
  EXPECT_EQ(Zelcam_get_Option(h, 15, &v), S_OK);
  EXPECT_EQ(v, 120);
  EXPECT_EQ(Zelcam_put_Option(h, 7, 0), S_FALSE);
  EXPECT_EQ(Zelcam_get_Option(h, 7, &v), S_OK);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(Zelcam_get_Option(h, 8, &v), S_OK);
  EXPECT_EQ(v, 0);  // the stopped fan stopped the cooler
  EXPECT_EQ(Zelcam_get_Option(h, 33, &v), S_OK);
}
