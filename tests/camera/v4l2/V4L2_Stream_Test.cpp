// Stream buffers, frames, pause and resume, exposure cancel, unplugging and reconnection.

#include <turbojpeg.h>

#include <algorithm>
#include <vector>

#include "V4L2_Rig.h"
#include "engine/Pixel_Lookup_Tables.h"

namespace {

using namespace v4l2_test;
using Orvix::v4l2_Processor;
using Sim::Sim_V4L2_Camera;

// Checks streaming: buffer set-up, frame delivery, pause, exposure cancel, unplugging and reset.
// The simulated camera derives a frame's bytes from its sequence number and the byte position, so
// pattern() can rebuild it and a test can say exactly which frame arrived. 8-bit grabs go into a
// Guarded buffer whose tail exposes a write past the frame. The rig runs the needed order of open,
// format and size, buffers and stream start; tests about the buffers do the later steps by hand.
// After an error, pause, close or reset, the bus's count of live mappings and descriptors shows
// what the processor still holds.
constexpr uint8_t guard_byte = 0x55;
constexpr size_t guard_bytes = 64;
constexpr size_t yuyv_bytes = 8 * 4 * 2;

// Uses the simulator's own formula, so the result equals what the driver side put into the mapped
// buffer; the first frame of a stream has sequence 1.
std::vector<uint8_t> pattern(uint32_t sequence, size_t bytes) {
  std::vector<uint8_t> frame(bytes);
  for (size_t i = 0; i < bytes; ++i) frame[i] = Sim_V4L2_Camera::pattern_byte(sequence, i);
  return frame;
}

// A destination of `bytes` followed by guard bytes that no grab may touch.
struct Guarded {
  // Fills the destination as well as the tail with the guard value, so a grab that writes nothing
  // or stops early is as visible as one that runs over.
  explicit Guarded(size_t bytes) : bytes(bytes), memory(bytes + guard_bytes, guard_byte) {}
  uint8_t* data() { return memory.data(); }
  std::vector<uint8_t> frame() const {
    return {memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(bytes)};
  }
  bool guard_intact() const {
    return std::all_of(memory.begin() + static_cast<std::ptrdiff_t>(bytes), memory.end(),
                       [](uint8_t b) { return b == guard_byte; });
  }
  size_t bytes;
  std::vector<uint8_t> memory;
};

TEST(V4L2Stream, FrameLagOutOfRangeIsNormalised) {
  struct Case {
    int32_t lag;
    uint32_t requested;
    bool normalised;
    const char* allocating;
  };
  // Counts of 50 and -1 are replaced by 32, in the request and in the shared state. 42 is still
  // accepted: it is requested as it stands and stays in the state, although the driver grants only
  // 32.
  const Case cases[] = {
      {50, 32, true, "[V4L2] Allocating 32 buffers"},
      {-1, 32, true, "[V4L2] Allocating 32 buffers"},
      {42, 42, false, "[V4L2] Allocating 32 buffers"},  // the driver grants at most 32
      {4, 4, false, "[V4L2] Allocating 4 buffers"},
  };
  for (const Case& c : cases) {
    Rig rig;
    Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
    rig.state.v4l2_buffer_count = c.lag;
    rig.open();
    v4l2_Processor& p = rig.configure(webcam_yuyv, 8, 4);
    Log_Capture log;
    bool single = false;
    std::string alert;
    p.allocate_stream_buffers(single, alert);
    const std::string lines = log.take();
    EXPECT_EQ(lines.find("[V4L2] Buffer level error, normalising to 32") != std::string::npos,
              c.normalised)
        << c.lag;
    EXPECT_NE(lines.find(c.allocating), std::string::npos) << c.lag;
    ASSERT_EQ(node.buffer_requests.size(), 1u);
    EXPECT_EQ(node.buffer_requests[0], c.requested);
    EXPECT_EQ(rig.state.v4l2_buffer_count.load(), c.normalised ? 32 : c.lag);
    EXPECT_FALSE(single);
    EXPECT_TRUE(alert.empty());
  }
}

TEST(V4L2Stream, SingleBufferDriverGetsTheAlert) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  node.max_buffers = 1;
  rig.open();
  v4l2_Processor& p = rig.configure(webcam_yuyv, 8, 4);
  Log_Capture log;
  bool single = false;
  std::string alert;
  p.allocate_stream_buffers(single, alert);
  EXPECT_NE(log.take().find("[V4L2] Allocating 1 buffer"), std::string::npos);
  EXPECT_TRUE(single);
  EXPECT_EQ(alert,
            "Camera Connection Alert\n\nYour camera does not support multiple buffers. "
            "Defaulting to one buffer, performance might be affected.");
  // The first request for 32 is granted a single buffer; a second request for exactly 1 follows.
  EXPECT_EQ(node.buffer_requests, (std::vector<uint32_t>{32, 1}));
  EXPECT_EQ(rig.bus.live_mappings(), 1);

  p.start_streaming();
  // With one buffer the next frame can only be filled after the last was handed back, so three
  // frames in sequence show that a grab requeues it.
  for (uint32_t sequence = 1; sequence <= 3; ++sequence) {
    Guarded frame(yuyv_bytes);
    p.grab_frame_8bit(frame.data());
    EXPECT_EQ(frame.frame(), pattern(sequence, yuyv_bytes));
  }
}

TEST(V4L2Stream, BufferErrorsReleaseWhatWasMapped) {
  struct Case {
    unsigned long request;
    int error;
    std::string text;
  };
  const Case cases[] = {
      {VIDIOC_REQBUFS, EBUSY, "Buffer Error #1: Device or resource busy"},
      {VIDIOC_QUERYBUF, EINVAL, "Buffer Error #4: Invalid argument"},
      {VIDIOC_QBUF, EIO, "Buffer Error #6: Input/output error"},
  };
  for (const Case& c : cases) {
    Rig rig;
    Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
    rig.open();
    v4l2_Processor& p = rig.configure(webcam_yuyv, 8, 4);
    // Injected after the configuration, so the failure falls in the buffer set-up. Whether it
    // stops at the request, the query or the queueing, no mapping may remain, and the thrown text
    // is also kept as the last error.
    node.ioctl_errors[c.request] = c.error;
    bool single = false;
    std::string alert;
    EXPECT_EQ(thrown_text([&] { p.allocate_stream_buffers(single, alert); }), c.text);
    EXPECT_EQ(p.get_last_error_text(), c.text);
    EXPECT_EQ(rig.bus.live_mappings(), 0);
    EXPECT_FALSE(p.buffers_are_mapped());
  }
}

TEST(V4L2Stream, FramesCopyOnlyTheBytesTheDriverFilled) {
  struct Case {
    const char* label;
    size_t padding;
    std::optional<uint32_t> bytesused;
  };
  // The copy is limited by the frame size, here 64 bytes, and not by the claim. A claim of 104
  // fits the mapping of 64 + 40 but not the destination; 100000 goes beyond both, so copying by it
  // would read outside the mapping.
  const Case cases[] = {
      {"exact", 0, std::nullopt},
      {"driver buffer larger than the frame", 100, std::nullopt},
      {"filled more than the frame buffer holds", 40, uint32_t{yuyv_bytes + 40}},
      {"filled more than mapped", 0, uint32_t{100000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
    node.buffer_padding = c.padding;
    node.bytesused = c.bytesused;
    v4l2_Processor& p = rig.stream(webcam_yuyv, 8, 4);
    for (uint32_t sequence = 1; sequence <= 40; ++sequence) {  // more frames than buffers
      Guarded frame(yuyv_bytes);
      p.grab_frame_8bit(frame.data());
      ASSERT_EQ(frame.frame(), pattern(sequence, yuyv_bytes));
      ASSERT_TRUE(frame.guard_intact());
    }
  }
}

TEST(V4L2Stream, ShortFrameIsReportedAndTheStreamGoesOn) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  node.bytesused = 54;
  v4l2_Processor& p = rig.stream(webcam_yuyv, 8, 4);
  for (int i = 0; i < 40; ++i) {  // the buffer goes back to the driver every time
    Guarded frame(yuyv_bytes);
    // The copy comes before the throw, so a caller that catches the error still has the 54 bytes.
    ASSERT_EQ(thrown_text([&] { p.grab_frame_8bit(frame.data()); }),
              "Short frame from the camera: 54 of 64 bytes");
    // What the driver filled is delivered; nothing past it is read.
    const std::vector<uint8_t> filled = pattern(static_cast<uint32_t>(i + 1), 54);
    ASSERT_TRUE(std::equal(filled.begin(), filled.end(), frame.memory.begin()));
    ASSERT_TRUE(std::all_of(frame.memory.begin() + 54, frame.memory.end(),
                            [](uint8_t b) { return b == guard_byte; }));
  }
  node.bytesused.reset();
  Guarded frame(yuyv_bytes);
  p.grab_frame_8bit(frame.data());
  // Short frames use up sequence numbers 1 to 40, so the first whole one is 41.
  EXPECT_EQ(frame.frame(), pattern(41, yuyv_bytes));
}

TEST(V4L2Stream, GrabDuringAnExposureCancelLeavesTheDestinationUntouched) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  v4l2_Processor& p = rig.stream(webcam_yuyv, 8, 4);
  Guarded during(yuyv_bytes);
  int grabs = 0;
  // The capture thread asks for a frame while the cancel's exposure change is under way.
  node.on_control_write = [&](uint32_t id, int32_t) {
    if (id != V4L2_CID_EXPOSURE_ABSOLUTE) return;
    // Runs inside cancel_exposure on the same thread, at the moment the exposure is written. A
    // non-recursive lock held by the cancel and wanted by the grab would hang here.
    p.grab_frame_8bit(during.data());
    ++grabs;
  };
  Log_Capture log;
  EXPECT_TRUE(p.cancel_exposure(true));
  const std::string lines = log.take();
  // The callback refers to locals that are destroyed before the rig, and a later exposure write
  // would grab into them again, so it is taken off here.
  node.on_control_write = nullptr;
  EXPECT_EQ(grabs, 1);
  EXPECT_NE(lines.find("[V4L2] Blocking exposure"), std::string::npos);
  EXPECT_NE(lines.find("[V4L2] Exposure looks like it has been cancelled"), std::string::npos);
  EXPECT_TRUE(std::all_of(during.memory.begin(), during.memory.end(),
                          [](uint8_t b) { return b == guard_byte; }));
  EXPECT_EQ(node.sequence, 0u);  // no frame was taken from the driver
  // Still raised after the cancel has returned, yet the next grab delivers frame 1: this flag
  // alone must not hold frames back.
  EXPECT_TRUE(rig.state.exposure_cancel_in_progress.load());

  Guarded after(yuyv_bytes);  // once the change is done frames flow again
  p.grab_frame_8bit(after.data());
  EXPECT_EQ(after.frame(), pattern(1, yuyv_bytes));

  // A failed cancel does not leave frames withheld.
  node.controls[V4L2_CID_EXPOSURE_ABSOLUTE].refuse_writes = 1;
  EXPECT_EQ(thrown_text([&] { p.cancel_exposure(true); }), "Input/output error");
  p.grab_frame_8bit(after.data());
  EXPECT_EQ(after.frame(), pattern(2, yuyv_bytes));
}

TEST(V4L2Stream, CancelNeedsTheAbsoluteExposureControl) {
  Rig rig;
  add_webcam(rig.bus, 0).controls.erase(V4L2_CID_EXPOSURE_ABSOLUTE);
  v4l2_Processor& p = rig.open();
  Log_Capture log;
  EXPECT_FALSE(p.cancel_exposure(true));
  EXPECT_NE(log.take().find("[V4L2] Unable to cancel exposure - not supported by camera"),
            std::string::npos);
}

TEST(V4L2Stream, SixteenBitSamplesShiftUnlessNative) {
  struct Case {
    // With native the samples stay as sent; with trim the minimum and maximum are not updated.
    bool native, trim;
  };
  for (const Case c : {Case{true, false}, Case{false, false}, Case{false, true}}) {
    Rig rig;
    add_webcam(rig.bus, 0);
    rig.state.native_16bit = c.native;
    rig.state.trim_applied = c.trim;
    v4l2_Processor& p = rig.stream(webcam_y16, 8, 4);
    uint16_t highest = 7, lowest = 7;
    // The processor keeps these addresses and writes through them during the grab, so the
    // variables must outlive it. The preset 7 shows whether it wrote.
    p.set_minmax_targets(&highest, &lowest);
    std::vector<uint16_t> samples(8 * 4 + 8, 0xABCD);
    p.grab_frame_16bit(samples.data());

    const std::vector<uint8_t> bytes = pattern(1, 8 * 4 * 2);
    uint16_t expected_high = 0, expected_low = 65535;
    for (size_t i = 0; i < 8 * 4; ++i) {
      // Low byte first: the bytes 0x34 0x12 make 0x1234, which is stored as 0x0123 unless native,
      // because the shift by 4 drops the lowest four bits.
      const uint16_t raw = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
      const uint16_t sample = c.native ? raw : static_cast<uint16_t>(raw >> 4);
      ASSERT_EQ(samples[i], sample) << i;
      expected_high = std::max(expected_high, sample);
      expected_low = std::min(expected_low, sample);
    }
    for (size_t i = 8 * 4; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0xABCD);
    EXPECT_EQ(highest, c.trim ? 7 : expected_high);
    EXPECT_EQ(lowest, c.trim ? 7 : expected_low);
  }
}

TEST(V4L2Stream, MjpegFramesDecodeFromTheFilledBytes) {
  constexpr int width = 16, height = 8;
  std::vector<uint8_t> rgb(width * height * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 5);
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long jpeg_size = 0;
  ASSERT_EQ(tjCompress2(encoder, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &jpeg_size,
                        TJSAMP_444, 95, 0),
            0);
  // Copied before tjFree, because TurboJPEG allocated the buffer itself when given a null pointer.
  const std::vector<uint8_t> payload(jpeg, jpeg + jpeg_size);
  tjFree(jpeg);
  tjDestroy(encoder);

  // The independent reference: TurboJPEG on its own.
  std::vector<uint8_t> reference(width * height * 3);
  tjhandle decoder = tjInitDecompress();
  // The fast inverse DCT can round differently from the accurate one, so this flag must match the
  // processor's decoding for the byte-for-byte comparison below to hold.
  ASSERT_EQ(tjDecompress2(decoder, payload.data(), payload.size(), reference.data(), width, 0,
                          height, TJPF_RGB, TJFLAG_FASTDCT),
            0);
  tjDestroy(decoder);

  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  node.payload = payload;
  node.buffer_padding = 4096;
  rig.state.save_format = 3;  // red first
  v4l2_Processor& p = rig.stream(webcam_mjpeg, width, height);
  Guarded frame(reference.size());
  p.grab_frame_8bit(frame.data());
  EXPECT_EQ(frame.frame(), reference);
  EXPECT_TRUE(frame.guard_intact());

  node.bytesused = 0;  // an empty frame is an error, and the stream goes on
  EXPECT_NE(thrown_text([&] { p.grab_frame_8bit(frame.data()); }), "");
  node.bytesused.reset();
  p.grab_frame_8bit(frame.data());
  EXPECT_EQ(frame.frame(), reference);
}

TEST(V4L2Stream, AdjustmentAtCaptureUsesTheLookupTables) {
  // Declared before the rig and so destroyed after it, because the processor is given only the
  // address.
  Pixel_Lookup_Tables tables;
  using T = Pixel_Lookup_Tables;
  tables.gamma.resize(size_t{T::gamma_rows} * T::gamma_row_size);
  tables.contrast.resize(size_t{T::shift_rows} * T::shift_row_size);
  tables.brightness.resize(size_t{T::shift_rows} * T::shift_row_size);
  // Makes every gamma row an identity, so the row chosen for a gamma setting does not alter the
  // values.
  for (size_t i = 0; i < tables.gamma.size(); ++i)
    tables.gamma[i] = static_cast<int32_t>(i % T::gamma_row_size);
  for (size_t i = 0; i < tables.contrast.size(); ++i) {
    tables.contrast[i] = static_cast<int32_t>(255 - i % 256);  // inverts
    tables.brightness[i] = static_cast<int32_t>(std::min<size_t>(i % 256 + 1, 255));
  }

  Rig rig;
  add_webcam(rig.bus, 0);
  rig.state.sw_apply_to_saved = true;
  rig.state.sw_gain = 2.0f;
  rig.state.sw_gamma = 500;  // beyond the tables: taken as their last row
  v4l2_Processor& p = rig.stream(webcam_yuyv, 8, 4);
  p.set_lookup_table(&tables);
  Guarded frame(yuyv_bytes);
  p.grab_frame_8bit(frame.data());
  const std::vector<uint8_t> raw = pattern(1, yuyv_bytes);
  // The steps run in the order gain, contrast, brightness. A Y byte of 100 becomes 200, then 55,
  // then 56; a 0 becomes 0, 255 and then 256 capped to 255. Even bytes are Y; the odd ones hold
  // chroma and stay as they came.
  for (size_t i = 0; i < yuyv_bytes; ++i) {
    const int x = std::min(raw[i] * 2, 255);
    const int expected = i % 2 == 0 ? std::min(255 - x + 1, 255) : raw[i];
    ASSERT_EQ(frame.memory[i], expected) << i;
  }
}

// Tables under which the capture-time adjustment turns every 8-bit value v into 255 - v.
Pixel_Lookup_Tables inverting_tables() {
  Pixel_Lookup_Tables tables;
  using T = Pixel_Lookup_Tables;
  tables.gamma.resize(size_t{T::gamma_rows} * T::gamma_row_size);
  tables.contrast.resize(size_t{T::shift_rows} * T::shift_row_size);
  tables.brightness.resize(size_t{T::shift_rows} * T::shift_row_size);
  for (size_t i = 0; i < tables.gamma.size(); ++i)
    tables.gamma[i] = static_cast<int32_t>(i % T::gamma_row_size);
  // Only the contrast table inverts; gamma and brightness pass values through. With a gain of 1 a
  // byte of 10 therefore comes out as 245, without the added 1 of the previous test.
  for (size_t i = 0; i < tables.contrast.size(); ++i) {
    tables.contrast[i] = static_cast<int32_t>(255 - i % 256);
    tables.brightness[i] = static_cast<int32_t>(i % 256);
  }
  return tables;
}

// A webcam of 8 x 4 pixels that also offers `fourcc` (frames of `frame_bytes`, filled with
// `overfill` bytes more), streaming it (format entry 4) with the adjustment at capture on.
v4l2_Processor& stream_extra_format(Rig& rig, uint32_t fourcc, const char* description,
                                    const Pixel_Lookup_Tables& tables, size_t frame_bytes,
                                    size_t overfill) {
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  // Appended before the rig opens the camera, because the open builds the format list; after the
  // webcam's four it gets index 4.
  node.formats.push_back({fourcc, description, false, Sim::Range_Kind::discrete,
                          {{8, 4}}, {}, Sim::Range_Kind::discrete, {{1, 30}}, {}});
  if (overfill > 0) {
    node.buffer_padding = overfill;
    node.bytesused = uint32_t(frame_bytes + overfill);
  }
  rig.state.sw_apply_to_saved = true;
  rig.state.sw_gain = 1.0f;
  v4l2_Processor& p = rig.stream(4, 8, 4);
  // Hands over the caller's address, so the tables must live as long as frames are grabbed.
  p.set_lookup_table(&tables);
  return p;
}

// YU12 is planar: the adjustment goes over its Y plane (one byte a pixel) and leaves the two
// chroma planes alone; nothing past the frame's 1.5 bytes a pixel is written, not even when
// the driver fills more.
TEST(V4L2Stream, AdjustmentAtCaptureFollowsThePlanarYu12Layout) {
  const Pixel_Lookup_Tables tables = inverting_tables();
  constexpr size_t pixels = 8 * 4;
  // 32 luma bytes and two chroma planes of 8 make 48; the overfilled case reports 64.
  constexpr size_t yu12_bytes = pixels + pixels / 2;
  for (size_t overfill : {size_t{0}, pixels / 2}) {
    SCOPED_TRACE(overfill ? "driver fills more than the frame" : "exact frame");
    Rig rig;
    v4l2_Processor& p = stream_extra_format(rig, Sim::fourcc("YU12"), "Planar YUV 4:2:0", tables, yu12_bytes, overfill);
    Guarded frame(yu12_bytes);
    p.grab_frame_8bit(frame.data());
    const std::vector<uint8_t> raw = pattern(1, yu12_bytes);
    for (size_t i = 0; i < yu12_bytes; ++i)
      ASSERT_EQ(frame.memory[i], i < pixels ? 255 - raw[i] : raw[i]) << i;
    EXPECT_TRUE(frame.guard_intact());
  }
}

// RGB 565 packs three channels into each 16-bit pixel: each channel is adjusted inside its
// pixel, over the whole frame.
TEST(V4L2Stream, AdjustmentAtCaptureKeepsRgb565PixelsWhole) {
  const Pixel_Lookup_Tables tables = inverting_tables();
  constexpr size_t pixels = 8 * 4;
  Rig rig;
  v4l2_Processor& p = stream_extra_format(rig, Sim::fourcc("RGBP"), "16-bit RGB 5-6-5", tables, pixels * 2, 0);
  Guarded frame(pixels * 2);
  p.grab_frame_8bit(frame.data());
  const std::vector<uint8_t> raw = pattern(1, pixels * 2);
  for (size_t i = 0; i < pixels; ++i) {
    const unsigned s = raw[2 * i] | raw[2 * i + 1] << 8;
    // Each channel moves to the top of a byte, is inverted and then cut back to its width. For
    // 0x1234, red 16, green 68 and blue 160 become 239, 187 and 95, which pack to 0xEDCB.
    const unsigned red = 255 - ((s >> 8) & 0xF8), green = 255 - ((s >> 3) & 0xFC),
                   blue = 255 - ((s << 3) & 0xF8);
    const unsigned expected = (red & 0xF8) << 8 | (green & 0xFC) << 3 | blue >> 3;
    ASSERT_EQ(frame.memory[2 * i] | frame.memory[2 * i + 1] << 8, expected) << i;
  }
  EXPECT_TRUE(frame.guard_intact());
}

TEST(V4L2Stream, PauseReleasesAndResumeRemapsTheBuffers) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  rig.state.v4l2_buffer_count = 4;
  v4l2_Processor& p = rig.stream(webcam_yuyv, 8, 4);
  Guarded frame(yuyv_bytes);
  p.grab_frame_8bit(frame.data());

  Log_Capture log;
  // The argument says whether to stream: false pauses and true resumes. Repeating either has no
  // further effect and leaves a single log line.
  p.set_stream_paused(false);
  p.set_stream_paused(false);
  EXPECT_TRUE(p.is_paused());
  EXPECT_EQ(rig.bus.live_mappings(), 0);
  EXPECT_FALSE(node.streaming);
  // A grab while paused fails cleanly: nothing is mapped to read from.
  EXPECT_EQ(thrown_text([&] { p.grab_frame_8bit(frame.data()); }), "Invalid argument");

  p.set_stream_paused(true);
  p.set_stream_paused(true);
  const std::string lines = log.take();
  EXPECT_EQ(count_of(lines, "[V4L2] Streaming paused"), 1u);
  EXPECT_EQ(count_of(lines, "[V4L2] Streaming unpaused"), 1u);
  EXPECT_EQ(node.buffer_requests, (std::vector<uint32_t>{4, 4}));
  EXPECT_EQ(rig.bus.live_mappings(), 4);
  // Numbering goes on from the frame before the pause, as the failed grab took none. Nine frames
  // through 4 buffers show that the remapped ones are requeued.
  for (uint32_t sequence = 2; sequence <= 10; ++sequence) {
    p.grab_frame_8bit(frame.data());
    ASSERT_EQ(frame.frame(), pattern(sequence, yuyv_bytes));
  }
}

TEST(V4L2Stream, CloseWhileStreamingLeavesTheCameraManual) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  rig.state.exposure = 250;
  v4l2_Processor& p = rig.stream(webcam_yuyv, 8, 4);
  p.close_camera();
  // The camera was in mode 3 with auto gain on; closing switches to manual, writes the program's
  // exposure and turns auto gain off while the device is still open.
  EXPECT_EQ(node.controls[V4L2_CID_EXPOSURE_AUTO].value, 1);
  EXPECT_EQ(node.controls[V4L2_CID_EXPOSURE_ABSOLUTE].value, 250);
  EXPECT_EQ(node.controls[Orvix::v4l2_alt_autogain].value, 0);
  EXPECT_FALSE(node.streaming);
  EXPECT_EQ(rig.bus.live_mappings(), 0);
  EXPECT_EQ(rig.bus.open_descriptors(), 0);
}

TEST(V4L2Stream, UnplugMidStreamFailsCleanly) {
  Rig rig;
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 0);
  v4l2_Processor& p = rig.stream(webcam_yuyv, 8, 4);
  node.unplugged = true;
  Guarded frame(yuyv_bytes);
  EXPECT_EQ(thrown_text([&] { p.grab_frame_8bit(frame.data()); }), "No such device");
  EXPECT_TRUE(frame.guard_intact());
  EXPECT_EQ(thrown_text([&] { p.set_stream_paused(false); }),
            "Unable to deactivate streaming: No such device");
  EXPECT_EQ(thrown_text([&] { p.close_camera(); }),
            "Unable to deactivate streaming: No such device");
  rig.processor.reset();  // everything the processor held goes back
  EXPECT_EQ(rig.bus.live_mappings(), 0);
  EXPECT_EQ(rig.bus.open_descriptors(), 0);
}

TEST(V4L2Stream, ForceResetReopensTheSameCamera) {
  Rig rig;
  // Takes index 0, so a reset that fell back to the first camera would be noticed.
  add_webcam(rig.bus, 0).card = "Other";
  Sim::Sim_V4L2_Node& node = add_webcam(rig.bus, 4);
  v4l2_Processor& p = rig.open(1);
  p.set_camera_index(1);
  rig.configure(webcam_yuyv, 8, 4);
  bool single = false;
  std::string alert;
  p.allocate_stream_buffers(single, alert);
  p.start_streaming();

  Log_Capture log;
  p.force_reset();
  EXPECT_NE(log.take().find("[V4L2] Camera Opened"), std::string::npos);
  EXPECT_EQ(p.get_camera_index(), 1);
  EXPECT_EQ(p.get_device_path(), "/dev/video4");
  // The reset ends with the camera open but no buffers mapped; streaming has to be set up again.
  EXPECT_EQ(rig.bus.live_mappings(), 0);
  EXPECT_EQ(rig.bus.open_descriptors(), 1);

  // The engine restarts the stream.
  p.allocate_stream_buffers(single, alert);
  // Format and size are not chosen again, so they have to survive the reset.
  p.start_streaming();
  Guarded frame(yuyv_bytes);
  p.grab_frame_8bit(frame.data());
  EXPECT_EQ(frame.frame(), pattern(node.sequence, yuyv_bytes));

  node.unplugged = true;
  // Another camera is still present, so the error says that the wanted one is missing from its
  // port; with node 0 gone as well, the scan finds nothing and the text changes.
  const std::string error = thrown_text([&] { p.force_reset(); });
  EXPECT_EQ(error, "not on expected port: Unable to find the camera");
  rig.bus.node(0).unplugged = true;
  EXPECT_EQ(thrown_text([&] { p.force_reset(); }), "No v4l2 cameras found");
  rig.processor.reset();
  EXPECT_EQ(rig.bus.open_descriptors(), 0);
  EXPECT_EQ(rig.bus.live_mappings(), 0);
}

}  // namespace
