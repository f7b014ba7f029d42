/*
 * Checks the processor's MJPEG decoding against a JPEG made in memory. A synthetic colour card is
 * compressed by TurboJPEG, decoded through the processor, and compared both with TurboJPEG's own
 * output and with the card itself. The failure test then feeds damaged data, short buffers and
 * unsuitable output sizes through one helper that turns exceptions into text and watches guard
 * bytes behind the buffer. The frame size must be set on the processor before it decodes.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Capture_State.h"
#include "tests/camera/base/Test_Processor.h"

namespace Orvix {
namespace {

using base_test::Test_Processor;

// A colour test card: horizontal red ramp, vertical green ramp, blue checker.
std::vector<uint8_t> test_card_rgb(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* px = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      // Dividing by width - 1 makes the last column reach 255: at width 64, x = 63 gives 255 and x
      // = 32 gives 129. Both dimensions must therefore be at least 2.
      px[0] = static_cast<uint8_t>(x * 255 / (width - 1));
      px[1] = static_cast<uint8_t>(y * 255 / (height - 1));
      px[2] = ((x / 16 + y / 16) % 2) ? 200 : 40;
    }
  return rgb;
}

// Returns an empty vector when compression fails, which SetUp turns into a fatal failure.
std::vector<uint8_t> encode_jpeg(const std::vector<uint8_t>& rgb, int width, int height) {
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  // A null pointer with size 0 lets TurboJPEG allocate the output itself, so it has to be released
  // with tjFree.
  unsigned long size = 0;
  const int rc = tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size,
                             TJSAMP_444, 95, 0);
  std::vector<uint8_t> out;
  if (rc == 0) out.assign(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(handle);
  return out;
}

// TurboJPEG's own answer for the same frame, as the independent reference.
std::vector<uint8_t> reference_decode(const std::vector<uint8_t>& jpeg, int width, int height,
                                      int pixel_format) {
  tjhandle handle = tjInitDecompress();
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
  // The fast DCT flag matters because the test compares byte for byte, and another DCT method may
  // round differently.
  const int rc = tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data(), width, 0, height,
                               pixel_format, TJFLAG_FASTDCT);
  tjDestroy(handle);
  if (rc != 0) out.clear();
  return out;
}

class CamProcessorMjpeg : public testing::Test {
 protected:
  static constexpr int width = 64, height = 48;
  static constexpr size_t frame_bytes = size_t{width} * height * 3;
  Capture_State state;
  Test_Processor p;
  std::vector<uint8_t> card = test_card_rgb(width, height);
  std::vector<uint8_t> jpeg = encode_jpeg(card, width, height);

  void SetUp() override {
    ASSERT_FALSE(jpeg.empty());
    p.set_capture_state(&state);
    p.set_frame_size(width, height, 1);
  }

  std::string decode_error(const std::vector<uint8_t>& data, size_t capacity) {
    // The 64 extra bytes hold a known pattern, so a write just past the declared capacity shows
    // up.
    std::vector<uint8_t> out(capacity + 64, 0x5A);
    try {
      p.decode_mjpeg(data.data(), out.data(), data.size(), capacity);
    } catch (const std::runtime_error& error) {
      // Nothing written past the capacity the caller declared.
      for (size_t i = capacity; i < out.size(); ++i)
        if (out[i] != 0x5A) return "overrun";
      return error.what();
    }
    return "";
  }
};

TEST_F(CamProcessorMjpeg, DecodesInTheContainersColourOrder) {
  struct Order_Case {
    int32_t save_format;
    int pixel_format;
  } cases[] = {{0, TJPF_BGR}, {2, TJPF_BGR}, {3, TJPF_RGB}, {6, TJPF_RGB}};
  std::vector<uint8_t> out(frame_bytes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.save_format);
    state.save_format = c.save_format;
    // Twice over the same decoder: the kept handle serves every frame.
    for (int frame = 0; frame < 2; ++frame) {
      // Clearing the buffer keeps the second pass from succeeding on pixels left by the first.
      std::fill(out.begin(), out.end(), 0);
      p.decode_mjpeg(jpeg.data(), out.data(), jpeg.size(), out.size());
      EXPECT_EQ(out, reference_decode(jpeg, width, height, c.pixel_format));
    }
    // And close to the card itself, in the expected order.
    const bool blue_first = c.pixel_format == TJPF_BGR;
    int worst = 0;
    for (size_t i = 0; i < frame_bytes; i += 3)
      for (int ch = 0; ch < 3; ++ch) {
        // The card is RGB, so for BGR output the channel index is mirrored: red, ch = 0, is read
        // from offset 2.
        const int got = out[i + (blue_first ? 2 - ch : ch)];
        worst = std::max(worst, std::abs(got - card[i + ch]));
      }
    EXPECT_LE(worst, 24);
  }
}

TEST_F(CamProcessorMjpeg, BadFramesAndBuffersGiveAnErrorNotAnOverrun) {
  std::vector<uint8_t> truncated(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
  std::vector<uint8_t> garbage(jpeg.size());
  // The pattern starts 11, 48, so the data lacks even the JPEG start marker.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  std::vector<uint8_t> bad_marker = jpeg;
  bad_marker[2] = 0x00;  // first marker after SOI broken
  std::vector<uint8_t> two_bytes = {0xFF, 0xD8};

  for (const auto* data : {&truncated, &garbage, &bad_marker, &two_bytes}) {
    const std::string error = decode_error(*data, frame_bytes);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error, "overrun");
  }
  EXPECT_EQ(decode_error({}, frame_bytes), "Unable to decode the MJPEG frame: the frame is empty");
  // One byte short of a full frame: 9215 instead of 64 * 48 * 3 = 9216.
  EXPECT_EQ(decode_error(jpeg, frame_bytes - 1),
            "Unable to decode the MJPEG frame: the frame buffer is too small");

  // A frame larger than the output size that cannot be scaled down to it.
  p.set_frame_size(4, 4, 1);
  // TurboJPEG's smallest scale is 1/8, which turns 64 by 48 into 8 by 6, still larger than 4 by 4.
  EXPECT_NE(decode_error(jpeg, 4 * 4 * 3), "");
  EXPECT_NE(decode_error(jpeg, 4 * 4 * 3), "overrun");
  // No output size yet: refused rather than decoded at the frame's own size.
  Test_Processor fresh;
  std::vector<uint8_t> out(frame_bytes);
  EXPECT_THROW(fresh.decode_mjpeg(jpeg.data(), out.data(), jpeg.size(), out.size()),
               std::runtime_error);

  // The decoder still works after failures.
  p.set_frame_size(width, height, 1);
  EXPECT_EQ(decode_error(jpeg, frame_bytes), "");
}

}  // namespace
}  // namespace Orvix
