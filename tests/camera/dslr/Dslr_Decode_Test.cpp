// DSLR processor: camera files into frames. Raw files (DNG files written with libtiff, read by
// LibRaw) become 16-bit mosaics or developed RGB images; JPEG files 8-bit RGB frames.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "Dslr_Rig.h"

namespace dslr_test {
namespace {

using Orvix::dslr_Processor;
using testing::HasSubstr;

// Feeds camera files straight from memory to the processor's decode_raw() and decode_jpeg(), with
// no camera involved. A Decoder joins a processor to its own state, event recorder and extremes; a
// test sets the state, decodes a generated DNG or JPEG, then checks the frame against the formula
// that made the image. The processor remembers the Bayer pattern and frame size between decodes,
// so tests use a new Decoder where that memory would interfere and the same one where it is the
// subject. This helper only views the string, which must outlive the call.
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The processor is given pointers to the other members, so a Decoder must stay where it was built:
// a copy's processor would still point into the original.
struct Decoder {
  Capture_State state;
  Event_Recorder events;
  dslr_Processor processor;
  // Placeholders that a decode replaces with the lowest and highest sample of the frame, unless
  // trim_applied is set.
  uint16_t maximum = 7, minimum = 7;
  Decoder() {
    // Off by default here, so that a raw file gives the untouched sensor samples. Tests that want
    // processing switch it on after construction.
    state.dslr_processing = false;
    processor.set_capture_state(&state);
    processor.set_event_target(&events);
    processor.set_minmax_targets(&maximum, &minimum);
  }
};

TEST(Dslr_Decode, ARawFileBecomesTheSensorMosaicWithItsBayerPattern) {
  struct Case {
    Cfa cfa;
    int height;
    int32_t code;
    std::string letters;
  };
  // The four numbers are the colours of the top left 2 by 2 photosites, row by row, with 0 red, 1
  // green and 2 blue. {1, 2, 0, 1} therefore reads G B over R G, which is "GBRG" with code 2.
  const Case cases[] = {
      {{0, 1, 1, 2}, 48, 0, "RGGB"}, {{2, 1, 1, 0}, 48, 1, "BGGR"},
      {{1, 2, 0, 1}, 48, 2, "GBRG"}, {{1, 0, 2, 1}, 48, 3, "GRBG"},
      {{0, 1, 1, 2}, 33, 0, "RGGB"},  // an odd height changes nothing
      {{1, 0, 2, 1}, 33, 3, "GRBG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letters + " " + std::to_string(c.height));
    Decoder d;
    const int width = 64;
    const std::string dng = make_dng(width, c.height, c.cfa);
    std::vector<uint16_t> frame;
    // Before any raw image the code is 0, the same as for RGGB, so a 0 alone does not tell that a
    // pattern has been read.
    EXPECT_EQ(d.processor.get_bayer_pattern(), 0);
    Log_Capture log;
    d.processor.decode_raw(frame, bytes(dng), dng.size(), nullptr);
    EXPECT_THAT(log.take(), HasSubstr("[DSLR] Bayer pattern is: " + c.letters + "\n"));
    ASSERT_EQ(frame.size(), size_t(width) * c.height);
    size_t wrong = 0;
    // Starting from the opposite ends lets the first sample replace both. The extremes come from
    // the expected samples, not from the frame, so a wrong frame cannot confirm itself.
    uint16_t highest = 0, lowest = 65535;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint16_t expected = dng_sample(x, y);
        // Mismatches are counted and checked once after the loops, which keeps a bad frame from
        // printing thousands of failures.
        wrong += frame[size_t(y) * width + x] != expected;
        highest = std::max(highest, expected);
        lowest = std::min(lowest, expected);
      }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(d.processor.get_bayer_pattern(), c.code);
    EXPECT_EQ(d.maximum, highest);
    EXPECT_EQ(d.minimum, lowest);
    uint16_t w = 0, h = 0;
    d.processor.get_frame_size(w, h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, c.height);
  }
}

// The first file is BGGR, code 1, and the second RGGB, code 0. The result must still be 1 after
// both, so a later image does not change the pattern.
TEST(Dslr_Decode, TheBayerPatternIsFixedByTheFirstRawImage) {
  Decoder d;
  std::vector<uint16_t> frame;
  const std::string first = make_dng(64, 48, {2, 1, 1, 0});
  const std::string second = make_dng(64, 48, {0, 1, 1, 2});
  d.processor.decode_raw(frame, bytes(first), first.size(), nullptr);
  d.processor.decode_raw(frame, bytes(second), second.size(), nullptr);
  EXPECT_EQ(d.processor.get_bayer_pattern(), 1);
}

TEST(Dslr_Decode, ProcessedMosaicsAndDevelopedImagesHaveTheirLayouts) {
  struct Case {
    bool processing, rgb;
    size_t channels;
  };
  // With debayer_full set the frame has three values per pixel, whether or not processing is on.
  // Processing alone keeps one value per photosite. The case with both off is the plain mosaic
  // tested above.
  for (const Case c : {Case{true, false, 1}, Case{false, true, 3}, Case{true, true, 3}}) {
    SCOPED_TRACE(std::to_string(c.processing) + std::to_string(c.rgb));
    Decoder d;
    d.state.dslr_processing = c.processing;
    d.state.debayer_full = c.rgb;
    const std::string dng = make_dng(64, 48, rggb, true);  // every photosite 20000
    std::vector<uint16_t> frame;
    d.processor.decode_raw(frame, bytes(dng), dng.size(), nullptr);
    ASSERT_EQ(frame.size(), size_t(64) * 48 * c.channels);
    if (c.channels == 3) {
      // A flat grey sensor under a neutral white balance develops flat and grey.
      const uint16_t centre = frame[(size_t(24) * 64 + 32) * 3];
      EXPECT_GT(centre, 1000);
      size_t off = 0;
      // Counts values more than 5% away from the centre pixel. Fewer than 9216 / 20 = 460 of them
      // may be off, so a few stray values are accepted but a colour cast over the image is not.
      for (size_t i = 0; i < frame.size(); ++i)
        off += std::abs(int(frame[i]) - int(centre)) > int(centre) / 20;
      EXPECT_LT(off, frame.size() / 20) << "of " << frame.size();
    } else {
      // Each photosite keeps its own colour: a flat sensor gives one value per filter colour.
      size_t off = 0;
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
          // The reference is the photosite of the same filter colour in the top left 2 by 2 block:
          // x = 33, y = 7 is compared with x = 1, y = 1, index 65.
          const int reference = frame[size_t(y % 2) * 64 + x % 2];
          EXPECT_GT(reference, 0);
          // Allows 2% plus one, so that a small reference, for which the division gives 0, still
          // leaves room for rounding.
          off += std::abs(int(frame[size_t(y) * 64 + x]) - reference) > reference / 50 + 1;
        }
      EXPECT_EQ(off, 0u);
    }
    EXPECT_LE(d.minimum, d.maximum);
    EXPECT_GT(d.maximum, 0);
  }
}

TEST(Dslr_Decode, AJpegBecomesRgbInTheOrderOfTheOutputFormat) {
  constexpr int W = 80, H = 60;
  const std::string jpeg = make_jpeg(W, H);
  for (const int32_t format : {3, 2, 0, 6}) {
    SCOPED_TRACE(format);
    Decoder d;
    d.state.save_format = format;
    // Formats 0 and 2 expect blue first, 3 and 6 red first. For blue first the index is mirrored:
    // k = 0 is compared with component 2 of the pixel.
    const bool blue_first = format <= 2;
    std::vector<uint8_t> frame;
    d.processor.decode_jpeg(frame, bytes(jpeg), jpeg.size(), nullptr);
    ASSERT_EQ(frame.size(), size_t(W) * H * 3 + 3);
    int worst = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const auto px = jpeg_pixel(x, y);
        for (int k = 0; k < 3; ++k) {
          const int expected = px[size_t(blue_first ? 2 - k : k)];
          worst = std::max(worst, std::abs(int(frame[(size_t(y) * W + x) * 3 + k]) - expected));
        }
      }
    EXPECT_LE(worst, 8);
  }
}

// Each decoder is given the other's file. The user must be told which camera setting to change, so
// the two texts differ.
TEST(Dslr_Decode, AFileOfTheOtherKindGivesTheMismatchText) {
  Decoder d;
  const std::string jpeg = make_jpeg(64, 48);
  const std::string dng = make_dng(64, 48);
  std::vector<uint16_t> samples;
  std::vector<uint8_t> pixels;
  Log_Capture log;
  EXPECT_EQ(thrown_text([&] { d.processor.decode_raw(samples, bytes(jpeg), jpeg.size(), nullptr); }),
            "JPEG / RAW Mismatch.\n\nMake sure that the DSLR is configured to use RAW. This value "
            "can be changed from the 'Camera Setup' control group.\n\nThis message could also "
            "indiate an unsupported raw format.");
  EXPECT_EQ(thrown_text([&] { d.processor.decode_jpeg(pixels, bytes(dng), dng.size(), nullptr); }),
            "JPEG / RAW Mismatch.\n\nMake sure that the camera is configured for JPEG. This value "
            "can be changed from the 'Camera Setup' control group");
  // The log carries the message without its line breaks, which is why "Mismatch." and "Make sure"
  // meet here.
  EXPECT_THAT(log.take(), HasSubstr("[DSLR] JPEG / RAW Mismatch.Make sure"));
  EXPECT_TRUE(samples.empty());
  EXPECT_TRUE(pixels.empty());
  // The raw decoder made after the mismatch reads the next raw file.
  d.processor.decode_raw(samples, bytes(dng), dng.size(), nullptr);
  EXPECT_EQ(samples.size(), size_t(64) * 48);
}

TEST(Dslr_Decode, BrokenFilesNameTheStepThatFailed) {
  Decoder d;
  const std::string jpeg = make_jpeg(64, 48);
  std::vector<uint8_t> pixels;
  // A length of 0 makes the very first step fail, reading the image size from the header.
  EXPECT_THAT(thrown_text([&] { d.processor.decode_jpeg(pixels, bytes(jpeg), 0, nullptr); }),
              testing::StartsWith("Unable to obtain image size.\n\nError = "));
  // The header stays intact, so the size is read and the failure appears only when decompressing.
  const std::string cut = jpeg.substr(0, jpeg.size() - 64);  // the scan cut short
  EXPECT_THAT(
      thrown_text([&] { d.processor.decode_jpeg(pixels, bytes(cut), cut.size(), nullptr); }),
      testing::StartsWith("An error occurred while trying to decompress the JPEG image.\n\nError "
                          "= "));
  std::vector<uint16_t> samples;
  const std::string dng = make_dng(64, 48);
  const std::string short_dng = dng.substr(0, 300);
  // Either text is accepted, because it is up to LibRaw whether a DNG this short is rejected on
  // opening or at a later step.
  EXPECT_THAT(thrown_text([&] {
                d.processor.decode_raw(samples, bytes(short_dng), short_dng.size(), nullptr);
              }),
              testing::AnyOf(HasSubstr("An error occurred while"), HasSubstr("JPEG / RAW Mismatch")));
}

TEST(Dslr_Decode, TheFirstImageAndEveryNewSizeAreFlagged) {
  Decoder d;
  std::vector<uint8_t> frame;
  const std::string small = make_jpeg(64, 48), large = make_jpeg(128, 96);
  // Set beforehand, so that the false checked after the decode shows that the decode cleared it.
  d.state.dslr_new_frame_size = true;
  d.processor.decode_jpeg(frame, bytes(small), small.size(), nullptr);
  EXPECT_TRUE(d.processor.frame_size_changed());
  EXPECT_FALSE(d.state.dslr_new_frame_size.load());  // the engine sets it again once handled
  EXPECT_TRUE(d.processor.take_status_flag());
  EXPECT_FALSE(d.processor.take_status_flag());
  // Kept to detect reallocation: the same address after the next decode means the buffer was
  // reused.
  const uint8_t* kept = frame.data();

  d.processor.decode_jpeg(frame, bytes(small), small.size(), nullptr);
  EXPECT_FALSE(d.processor.frame_size_changed());
  EXPECT_FALSE(d.processor.take_status_flag());
  EXPECT_EQ(frame.data(), kept);  // the same size reuses the buffer

  d.processor.decode_jpeg(frame, bytes(large), large.size(), nullptr);
  EXPECT_TRUE(d.processor.frame_size_changed());
  EXPECT_TRUE(d.processor.take_status_flag());
  EXPECT_EQ(frame.size(), size_t(128) * 96 * 3 + 3);
  uint16_t w = 0, h = 0;
  d.processor.get_frame_size(w, h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 96);
}

// A trimmed range is a setting that decoding must not overwrite. The second half, with trimming
// off, shows that the same file would have changed both values; it relies on 4000 and 100 not
// being the extremes of the generated samples.
TEST(Dslr_Decode, WithATrimmedRangeTheExtremesAreLeftAlone) {
  Decoder d;
  d.state.trim_applied = true;
  d.maximum = 4000;
  d.minimum = 100;
  const std::string dng = make_dng(64, 48);
  std::vector<uint16_t> frame;
  d.processor.decode_raw(frame, bytes(dng), dng.size(), nullptr);
  EXPECT_EQ(d.maximum, 4000);
  EXPECT_EQ(d.minimum, 100);
  d.state.trim_applied = false;
  d.processor.decode_raw(frame, bytes(dng), dng.size(), nullptr);
  EXPECT_NE(d.maximum, 4000);
  EXPECT_NE(d.minimum, 100);
}

TEST(Dslr_Decode, TheBufferIsReallocatedOnlyUnderItsReadersLock) {
  Decoder d;
  std::mutex readers;
  std::vector<uint8_t> frame;
  const std::string small = make_jpeg(64, 48), large = make_jpeg(128, 96);
  // Sizes the frame while nobody holds the lock, so that the next decode of the same file has
  // nothing to reallocate.
  d.processor.decode_jpeg(frame, bytes(small), small.size(), &readers);

  // The same size needs no lock: a reader holding it does not stop the decode.
  std::unique_lock<std::mutex> reading(readers);
  // Runs on another thread, so that a decode wrongly waiting for the lock shows up as a timeout
  // instead of hanging the test.
  auto same = std::async(std::launch::async, [&] {
    d.processor.decode_jpeg(frame, bytes(small), small.size(), &readers);
  });
  if (same.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    // The future's destructor waits for the decode and runs before that of the lock, so leaving
    // with the lock held would never end.
    reading.unlock();  // so that the decode, and the test, can end
    FAIL() << "a decode of the same size waited for the reader";
  }

  // A new size waits for the reader.
  std::atomic<bool> done{false};
  auto resize = std::async(std::launch::async, [&] {
    d.processor.decode_jpeg(frame, bytes(large), large.size(), &readers);
    done = true;
  });
  // Gives the decode time to reach the lock. If the thread starts late, done is still false, so a
  // slow machine cannot fail the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done.load());
  reading.unlock();
  // Must come after the unlock, or both threads would wait for ever. It also ends the decode
  // before the frame's size is read.
  resize.get();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(frame.size(), size_t(128) * 96 * 3 + 3);
}

}  // namespace
}  // namespace dslr_test
