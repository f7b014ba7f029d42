// Streaming and frame delivery of the UVC processor over the simulated camera.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Uvc_Rig.h"
#include "engine/Pixel_Lookup_Tables.h"

using Orvix::libuvc_Processor;
using testing::HasSubstr;

namespace {

// Checks how the UVC processor negotiates a stream, fills the caller's buffer and reacts when the
// camera misbehaves. Frames are expected to hold pattern_byte(sequence, index), so each byte can
// be calculated, and fields of the simulated device cause short or long frames, timeouts and
// failing calls. The order is select_pixel_format(), set_frame_size(), apply_capture_format(),
// start_streaming(), then grabs; rig.stream() runs the steps before the grabs, and tests of a
// failing step spell them out. Buffers belong to the test and must hold width x height x bytes per
// pixel.
constexpr uint16_t W = 320, H = 240;

// The tests choose formats by position in this list: 0 is Y800, 1 YUY2, 2 BY8, 3 Y16 and 4 MJPG.
// Changing the order changes what they stream. The returned device is the handle for altering its
// behaviour later.
Sim::Sim_Uvc_Device& add_all_formats(Sim::Sim_Uvc_Camera& bus) {
  return bus.add_device({{"Y800", UVC_VS_FORMAT_UNCOMPRESSED, {{W, H}}},
                         {"YUY2", UVC_VS_FORMAT_UNCOMPRESSED, {{W, H}}},
                         {"BY8 ", UVC_VS_FORMAT_UNCOMPRESSED, {{W, H}}},
                         {"Y16 ", UVC_VS_FORMAT_UNCOMPRESSED, {{W, H}}},
                         {"MJPG", UVC_VS_FORMAT_MJPEG, {{W, H}}}});
}

std::string frame_error(uvc_error_t e) {
  return std::string("Unable to get frame from the connected camera, ") + uvc_strerror(e);
}

TEST(Uvc_Stream, FramesArriveWithTheCameraBytes) {
  struct Case {
    int entry;
    uvc_frame_format negotiated;
    size_t bytes_per_pixel;
    bool sixteen;
  };
  const Case cases[] = {{0, UVC_FRAME_FORMAT_GRAY8, 1, false},
                        {1, UVC_FRAME_FORMAT_YUYV, 2, false},
                        {2, UVC_FRAME_FORMAT_BY8, 1, false},
                        {3, UVC_FRAME_FORMAT_GRAY16, 2, true}};
  for (const auto& c : cases) {
    Uvc_Rig rig;
    auto& d = add_all_formats(rig.bus);
    auto& p = rig.stream(c.entry, W, H);
    EXPECT_EQ(d.negotiated_format, c.negotiated);
    EXPECT_EQ(d.negotiated_width, W);
    EXPECT_EQ(d.streams_running, 1);
    const size_t bytes = size_t{W} * H * c.bytes_per_pixel;
    std::vector<uint8_t> frame(bytes);
    // The expected pattern takes the frame number, so the second round checks that the next frame
    // arrives and not the first one again.
    for (uint32_t sequence = 1; sequence <= 2; ++sequence) {
      if (c.sixteen) {
        std::vector<uint16_t> samples(size_t{W} * H);
        p.grab_frame_16bit(samples.data());
        // The samples are compared as raw bytes, which shows that the 16-bit path neither swaps
        // nor scales them.
        std::memcpy(frame.data(), samples.data(), bytes);
      } else {
        p.grab_frame_8bit(frame.data());
      }
      // Mismatches are counted and checked once. An expectation per byte could print up to 320 x
      // 240 x 2 = 153,600 failures for one bad frame.
      size_t wrong = 0;
      for (size_t i = 0; i < bytes; ++i) {
        wrong += frame[i] != Sim::Sim_Uvc_Camera::pattern_byte(sequence, i);
      }
      EXPECT_EQ(wrong, 0u) << "format entry " << c.entry << " frame " << sequence;
    }
    EXPECT_EQ(d.last_timeout_us, 5000000);
    rig.expect_all_released();
  }
}

TEST(Uvc_Stream, MjpegFramesAreDecodedInTheOrderOfTheOutputFormat) {
  Uvc_Rig rig;
  auto& d = add_all_formats(rig.bus);
  // A smooth picture survives JPEG nearly unchanged; red rises across, blue down.
  std::vector<uint8_t> rgb(size_t{W} * H * 3);
  for (size_t y = 0; y < H; ++y) {
    for (size_t x = 0; x < W; ++x) {
      uint8_t* px = &rgb[(y * W + x) * 3];
      // Maps column 0 to 0 and column 319 to 255; the rows do the same for blue. Red and blue
      // differ strongly in two corners, so swapped channels cannot go unnoticed.
      px[0] = static_cast<uint8_t>(x * 255 / (W - 1));
      px[1] = 128;
      px[2] = static_cast<uint8_t>(y * 255 / (H - 1));
    }
  }
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long jpeg_size = 0;
  // Starting with a null pointer and size 0 lets TurboJPEG allocate the output, which is why
  // tjFree() has to release it. Quality 100 and 4:4:4 sampling keep the loss small enough for the
  // tolerance below.
  ASSERT_EQ(tjCompress2(encoder, rgb.data(), W, 0, H, TJPF_RGB, &jpeg, &jpeg_size, TJSAMP_444,
                        100, 0),
            0);
  // Copies the JPEG into the device, so the encoder's buffer can be freed before streaming starts.
  d.payload.assign(jpeg, jpeg + jpeg_size);
  tjFree(jpeg);
  tjDestroy(encoder);

  auto& p = rig.stream(4, W, H);
  for (const int32_t save_format : {3, 0}) {  // SER: red first; AVI: blue first
    // The format changes while the stream is running, so the channel order has to be looked up for
    // each grab and not fixed at the start.
    rig.state.save_format = save_format;
    std::vector<uint8_t> out(rgb.size());
    p.grab_frame_8bit(out.data());
    const bool blue_first = save_format <= 2;
    int worst = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
      // Values up to 2 mean blue first: red then sits at offset 2 and blue at 0. With save format
      // 3 the offsets are reversed.
      const int r = out[i + (blue_first ? 2 : 0)], b = out[i + (blue_first ? 0 : 2)];
      worst = std::max({worst, std::abs(r - rgb[i]), std::abs(b - rgb[i + 2])});
    }
    // Allows for JPEG rounding. Swapped channels would differ by about 255 at the top right, where
    // red is 255 and blue 0.
    EXPECT_LE(worst, 8) << "save format " << save_format;
  }
  rig.expect_all_released();
}

TEST(Uvc_Stream, ShortFrameIsReportedAndNotReadPast) {
  Uvc_Rig rig;
  auto& d = add_all_formats(rig.bus);
  const size_t bytes = size_t{W} * H * 2;
  // 153,600 bytes are expected and 152,600 arrive.
  d.frame_bytes = bytes - 1000;
  auto& p = rig.stream(1, W, H);
  // The fill value 0xEE marks bytes that the grab never wrote.
  std::vector<uint8_t> frame(bytes, 0xEE);
  EXPECT_EQ(thrown_text([&] { p.grab_frame_8bit(frame.data()); }),
            "Short frame from the connected camera: " + std::to_string(bytes - 1000) + " of " +
                std::to_string(bytes) + " bytes");
  // What the frame held was copied, the rest of the buffer is untouched.
  EXPECT_EQ(frame[bytes - 1001], Sim::Sim_Uvc_Camera::pattern_byte(1, bytes - 1001));
  EXPECT_EQ(frame[bytes - 1000], 0xEE);
  EXPECT_EQ(frame[bytes - 1], 0xEE);

  // The 16-bit grab has to make the same check: 76,800 samples are the same 153,600 bytes.
  std::vector<uint16_t> samples(size_t{W} * H);
  EXPECT_THAT(thrown_text([&] { p.grab_frame_16bit(samples.data()); }),
              HasSubstr("Short frame from the connected camera"));
  // The stream goes on once frames are whole again.
  d.frame_bytes.reset();
  EXPECT_NO_THROW(p.grab_frame_8bit(frame.data()));
  rig.expect_all_released();
}

TEST(Uvc_Stream, LongFrameFillsOnlyTheBuffer) {
  Uvc_Rig rig;
  auto& d = add_all_formats(rig.bus);
  const size_t bytes = size_t{W} * H;
  // The camera sends 230,400 bytes for a buffer of 76,800, so the copy has to be limited by the
  // negotiated size and not by the size of the frame.
  d.frame_bytes = bytes * 3;
  auto& p = rig.stream(0, W, H);
  // The vector is exactly one frame: AddressSanitizer catches any write past it.
  std::vector<uint8_t> frame(bytes);
  Log_Capture log;
  p.grab_frame_8bit(frame.data());
  p.grab_frame_8bit(frame.data());
  const std::string lines = log.take();
  EXPECT_EQ(frame[bytes - 1], Sim::Sim_Uvc_Camera::pattern_byte(2, bytes - 1));
  const auto first = lines.find("Frame longer than the frame buffer");
  ASSERT_NE(first, std::string::npos);
  // Both grabs met a long frame, yet the message may appear only once, so a camera that does this
  // constantly does not flood the log.
  EXPECT_EQ(lines.find("Frame longer than the frame buffer", first + 1), std::string::npos);
  rig.expect_all_released();
}

TEST(Uvc_Stream, PollWithoutFrameKeepsTheBufferAndTimeoutIsAnError) {
  Uvc_Rig rig;
  auto& d = add_all_formats(rig.bus);
  auto& p = rig.stream(0, W, H);
  std::vector<uint8_t> frame(size_t{W} * H, 0x5A);
  // A grab that finds no frame returns without throwing and leaves the old contents. The caller
  // cannot tell from the call alone that nothing new arrived.
  d.frame_mode = Sim::Frame_Mode::no_frame;
  p.grab_frame_8bit(frame.data());
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0x5A), static_cast<long>(frame.size()));
  d.frame_mode = Sim::Frame_Mode::time_out;
  EXPECT_EQ(thrown_text([&] { p.grab_frame_8bit(frame.data()); }),
            frame_error(UVC_ERROR_TIMEOUT));
  rig.expect_all_released();
}

TEST(Uvc_Stream, UnplugMidStreamFailsGrabsAndControlsThenClosesCleanly) {
  Uvc_Rig rig;
  auto& d = rig.bus.add_device();
  auto& p = rig.stream(0, 640, 480);
  std::vector<uint8_t> frame(size_t{640} * 480 * 2);
  p.grab_frame_8bit(frame.data());
  rig.bus.unplug(0);
  // The lost camera shows up in a grab as a timeout, so this error text does not prove that the
  // camera is still connected.
  EXPECT_EQ(thrown_text([&] { p.grab_frame_8bit(frame.data()); }),
            frame_error(UVC_ERROR_TIMEOUT));
  EXPECT_THAT(thrown_text([&] { p.set_control(libuvc_Processor::id_gain, 10); }),
              HasSubstr("Unable to set camera control number: 1002"));
  // A reset cannot find the camera any more, and says so.
  EXPECT_EQ(thrown_text([&] { p.force_reset(); }),
            std::string("Unable to get the descriptor, ") + uvc_strerror(UVC_ERROR_NO_DEVICE));
  // The reset failed halfway, and closing afterwards still has to give back whatever handle is
  // left.
  p.close_camera();
  EXPECT_EQ(d.handles_open, 0);
  rig.expect_all_released();
}

TEST(Uvc_Stream, StopFailureStillReleasesTheCamera) {
  Uvc_Rig rig;
  auto& d = rig.bus.add_device();
  rig.stream(0, 640, 480);
  // The failing stop is only logged. If it ended the close early, the device handle would stay
  // open.
  d.stream_stop_error = UVC_ERROR_IO;
  Log_Capture log;
  rig.processor->close_camera();
  EXPECT_THAT(log.take(), HasSubstr("Unable to stop streaming: Error is: "));
  EXPECT_EQ(d.handles_open, 0);
  EXPECT_EQ(d.streams_running, 0);
  rig.expect_all_released();
}

TEST(Uvc_Stream, FailedStartKeepsTheCameraForOneCloseThenReleasesIt) {
  Uvc_Rig rig;
  auto& d = rig.bus.add_device();
  d.stream_start_error = UVC_ERROR_NO_MEM;
  // The steps are written out because rig.stream() would let the exception from start_streaming()
  // escape.
  auto& p = rig.open();
  p.select_pixel_format(0);
  p.set_frame_size(640, 480, 1);
  bool card = false;
  p.apply_capture_format(card);
  EXPECT_EQ(thrown_text([&] { p.start_streaming(); }),
            std::string("Unable to start streaming, ") + uvc_strerror(UVC_ERROR_NO_MEM));
  Log_Capture log;
  // After the failed start this close only logs and keeps the handle, so one handle is still open
  // below.
  p.close_camera();
  EXPECT_THAT(log.take(), HasSubstr("[UVC] In error, not closing camera"));
  EXPECT_EQ(d.handles_open, 1);
  rig.expect_all_released();  // the destructor closes it
}

TEST(Uvc_Stream, NegotiationIsTriedTwice) {
  for (const int failures : {1, 2}) {
    Uvc_Rig rig;
    auto& d = rig.bus.add_device();
    // Sets how many negotiation calls fail in a row. With 1 the second attempt succeeds and
    // nothing is thrown; with 2 both attempts are used up and the error comes through.
    d.stream_ctrl_failures = failures;
    d.stream_ctrl_error = UVC_ERROR_PIPE;
    auto& p = rig.open();
    p.select_pixel_format(0);
    p.set_frame_size(320, 240, 1);
    bool card = false;
    const std::string text = thrown_text([&] { p.apply_capture_format(card); });
    if (failures == 1) {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_EQ(text,
                std::string("Unable to get the streaming format, ") + uvc_strerror(UVC_ERROR_PIPE));
    }
    rig.expect_all_released();
  }
}

// A size with a side of 0, which a device may list, is refused before any negotiation; the
// camera stays usable at a real size.
TEST(Uvc_Stream, SizeWithoutPixelsIsRefused) {
  Uvc_Rig rig;
  auto& d = rig.bus.add_device({{"YUY2", UVC_VS_FORMAT_UNCOMPRESSED, {{0, H}, {W, 0}, {W, H}}}});
  auto& p = rig.open();
  p.select_pixel_format(0);
  // Covers a zero width, a zero height and both. The first two are sizes the device lists, so
  // being listed is not enough to be accepted.
  for (auto [width, height] : {std::pair<uint16_t, uint16_t>{0, H}, {W, 0}, {0, 0}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    p.set_frame_size(width, height, 1);
    bool card = true;
    EXPECT_EQ(thrown_text([&] { p.apply_capture_format(card); }), "Output size not initialised");
    // The device still has no negotiated format, so the refusal came before the library was asked.
    EXPECT_EQ(d.negotiated_format, UVC_FRAME_FORMAT_UNKNOWN);
    // 16 bytes are enough because the grab has to fail before it writes anything.
    std::vector<uint8_t> frame(16);
    EXPECT_EQ(thrown_text([&] { p.grab_frame_8bit(frame.data()); }),
              frame_error(UVC_ERROR_INVALID_PARAM));
  }
  p.set_frame_size(W, H, 1);
  bool card = true;
  EXPECT_EQ(thrown_text([&] { p.apply_capture_format(card); }), "");
  EXPECT_EQ(d.negotiated_width, W);
  rig.expect_all_released();
}

TEST(Uvc_Stream, GrabBeforeStreamingIsAnErrorNotACrash) {
  Uvc_Rig rig;
  rig.bus.add_device();
  auto& p = rig.open();
  std::vector<uint8_t> frame(size_t{640} * 480 * 2);
  // An open camera without a started stream answers with the library's invalid-parameter error and
  // leaves the buffer alone.
  EXPECT_EQ(thrown_text([&] { p.grab_frame_8bit(frame.data()); }),
            frame_error(UVC_ERROR_INVALID_PARAM));
  rig.expect_all_released();
}

TEST(Uvc_Stream, AdjustAtCaptureChangesOnlyLumaOfYuyv) {
  // Tables of the shape the main window builds: gamma row 0 squares, contrast row 3 is the
  // identity, brightness row 300 adds 44 and saturates.
  Pixel_Lookup_Tables tables;
  tables.gamma.assign(size_t{Pixel_Lookup_Tables::gamma_rows} * 256, 0);
  tables.contrast.assign(size_t{Pixel_Lookup_Tables::shift_rows} * 512, 0);
  tables.brightness.assign(size_t{Pixel_Lookup_Tables::shift_rows} * 512, 0);
  // Only the rows in use are filled; the rest stay 0, so a lookup in a wrong row gives visibly
  // wrong values.
  for (int v = 0; v < 256; ++v) {
    tables.gamma[v] = v * v / 255;
    tables.contrast[3 * 512 + v] = v;
    tables.brightness[300 * 512 + v] = std::min(255, v + 44);
  }
  Uvc_Rig rig;
  auto& d = add_all_formats(rig.bus);
  rig.state.sw_apply_to_saved = true;
  rig.state.sw_gamma = 0;
  rig.state.sw_contrast = 3;
  rig.state.sw_brightness = 300;
  rig.state.sw_gain = 1.5f;
  auto& p = rig.stream(1, W, H);
  // The tables are passed by address. They are declared before the rig and so outlive the
  // processor.
  p.set_lookup_table(&tables);
  std::vector<uint8_t> frame(size_t{W} * H * 2);
  p.grab_frame_8bit(frame.data());
  // The expected bytes below are those of frame 1, so exactly one frame may have been delivered.
  ASSERT_EQ(d.frames_delivered, 1u);
  size_t wrong = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    const int b = Sim::Sim_Uvc_Camera::pattern_byte(1, i);
    int expected = b;
    // YUYV alternates luma and chroma, with luma at even offsets. Odd bytes have to come through
    // unchanged, or the colours would shift.
    if (i % 2 == 0) {
      // Gain comes first and saturates, then gamma, contrast and brightness. For 100: 150 after
      // gain, 150 x 150 / 255 = 88 after gamma, 88 after contrast, 132 after brightness. For 200:
      // 300 is cut to 255, gamma keeps it, and 299 is cut to 255 again. Another order would give
      // other numbers.
      const int x = std::min(255, static_cast<int>(b * 1.5f));
      expected = std::min(255, x * x / 255 + 44);
    }
    wrong += frame[i] != expected;
  }
  EXPECT_EQ(wrong, 0u);
  rig.expect_all_released();
}

}  // namespace
