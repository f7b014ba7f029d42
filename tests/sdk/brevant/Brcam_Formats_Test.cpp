// Video and still formats, programming, stream modes, frame rates, image-format records and
// subsampling descriptions.

#include <cstring>

#include "Brevant_Rig.h"

namespace {

using Formats_Test = Brevant_Rig;

BrcamFormat format(uint32_t width, uint32_t height, uint32_t pixel_format, uint16_t sx = 1,
                   uint16_t sy = 1) {
  BrcamFormat f;
  f.x_offset = 2;
  f.y_offset = 4;
  f.width = width;
  f.height = height;
  f.pixel_format = pixel_format;
  f.subsample_x = sx;
  f.subsample_y = sy;
  f.flags_x = 0x10;
  return f;
}

TEST_F(Formats_Test, VideoFormatIsStoredSubsampledAndProgrammedAtOnce) {
  Sim::Sim_Brevant_Node& node = camera(0);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(BrcamDevSetVideoFormat(device, format(640, 480, 1, 2, 2)), 0);
  EXPECT_EQ(device->video.width, 320);
  EXPECT_EQ(device->video.height, 240);
  EXPECT_EQ(device->video.pending, 0u);
  BrcamFormat back;
  BrcamDevGetVideoFormat(device, &back);
  EXPECT_EQ(back.width, 640u);
  EXPECT_EQ(back.height, 480u);
  EXPECT_EQ(back.subsample_x, 2);
  EXPECT_EQ(back.flags_x, 0x10);
  // What reached the driver.
  EXPECT_EQ(node.subsampling[0][0], 0x1002);
  EXPECT_EQ(node.subsampling[0][1], 2);
  EXPECT_EQ(node.origin[0][0], 2);
  EXPECT_EQ(node.origin[0][1], 4);
  EXPECT_EQ(node.width, 320u);
  EXPECT_EQ(node.fourcc, Sim::Sim_Brevant_Node{}.fourcc == 0 ? 0x36314752u : 0u);  // "RG16"
  EXPECT_EQ(node.priv_code, 24u);
  EXPECT_EQ(BrcamDevVideoPixelCount(device), 320u * 240u * 2u);
}

TEST_F(Formats_Test, FormatChecksRecordTheirCodes) {
  camera(0);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  const struct {
    BrcamFormat f;
    uint32_t video_code, still_code;
  } cases[] = {{format(640, 480, 0, 0, 1), BrcamSubsamplingZero, BrcamInvalidFrameFormat},
               {format(0, 480, 0), BrcamInvalidFrameFormat, BrcamInvalidFrameFormat},
               {format(640, 480, 2), BrcamInvalidPixelFormat, BrcamInvalidPixelFormat}};
  for (const auto& c : cases) {
    EXPECT_EQ(BrcamDevSetVideoFormat(device, c.f), -22);
    EXPECT_EQ(BrcamDeviceLastError(device), c.video_code);
    EXPECT_EQ(BrcamDevSetStillFormat(device, c.f), -22);
    EXPECT_EQ(BrcamDeviceLastError(device), c.still_code);
  }
}

struct Native_Case {
  uint32_t native;
  uint32_t fourcc_8, code_8;
  uint32_t fourcc_16;  // 0: refused
  uint32_t flags;
};

constexpr uint32_t cc(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}

TEST_F(Formats_Test, EveryNativeCodeProgramsItsFourccAndFlagsItsImageFormat) {
  const Native_Case cases[] = {
      {0, cc("GREY"), 0, 0, 1},           {5, cc("GREY"), 0, 0xA0363159, 1},
      {6, cc("GREY"), 0, cc("Y16 "), 3},  {8, cc("RGGB"), 8, 0, 0},
      {9, cc("GRBG"), 9, 0, 8},           {10, cc("GBRG"), 10, 0, 12},
      {11, cc("BA81"), 11, 0, 4},         {12, cc("RGGB"), 8, cc("BYRB"), 0},
      {13, cc("GRBG"), 9, cc("BYRC"), 8}, {14, cc("GBRG"), 10, cc("BYRD"), 12},
      {15, cc("BA81"), 11, cc("BYRA"), 4}, {24, cc("RGGB"), 8, cc("RG16"), 2},
      {25, cc("GRBG"), 9, cc("GR16"), 10}, {26, cc("GBRG"), 10, cc("GB16"), 14},
      {27, cc("BA81"), 11, cc("BYR2"), 6},
  };
  for (const Native_Case& c : cases) {
    SCOPED_TRACE(c.native);
    Sim::Sim_Brevant_Node& node = camera(0);
    node.native_word = c.native;
    node.format_word[0] = node.format_word[1] = c.native;
    BrcamDevice* device = BrcamDevOpen(0);
    ASSERT_NE(device, nullptr);
    // The format read from the driver at the open flags its image format the same, the byte
    // order of 16-bit samples included.
    BrcamImageFormat loaded;
    ASSERT_EQ(BrcamDevGetImageFormat(device, 0, &loaded), 0);
    EXPECT_EQ(loaded.flags, c.flags);
    ASSERT_EQ(BrcamDevSetVideoFormat(device, format(32, 16, 0)), 0);
    EXPECT_EQ(node.fourcc, c.fourcc_8);
    EXPECT_EQ(node.priv_code, c.code_8);
    const int wide = BrcamDevSetVideoFormat(device, format(32, 16, 1));
    if (c.fourcc_16) {
      EXPECT_EQ(wide, 0);
      EXPECT_EQ(node.fourcc, c.fourcc_16);
      EXPECT_EQ(node.priv_code, c.native);
    } else {
      EXPECT_EQ(wide, -22);
      EXPECT_EQ(BrcamDeviceLastError(device), BrcamUnknownDriverFormat);
    }
    // The still stream is programmed with its own requests.
    ASSERT_EQ(BrcamDevSetStreamMode(device, 2), 0);
    const size_t before = node.log.size();
    ASSERT_EQ(BrcamDevSetStillFormat(device, format(32, 16, 0)), 0);
    std::vector<unsigned long> requests;
    for (size_t i = before; i < node.log.size(); ++i) requests.push_back(node.log[i].request);
    EXPECT_EQ(requests, (std::vector<unsigned long>{
                            brcam_request::set_subsampling[1], brcam_request::set_origin[1],
                            brcam_request::set_format_pair[1], VIDIOC_S_FMT,
                            brcam_request::get_format_pair[1]}));
    ASSERT_EQ(BrcamDevSetStreamMode(device, 0), 0);
    ASSERT_EQ(BrcamDevSetVideoFormat(device, format(32, 16, c.fourcc_16 ? 1 : 0)), 0);
    BrcamImageFormat image;
    ASSERT_EQ(BrcamDevGetImageFormat(device, 0, &image), 0);
    EXPECT_EQ(image.flags, c.flags);
    EXPECT_EQ(image.model_id, 1200u);
    EXPECT_EQ(image.bits >> 16 & 0xFF, 12u);
    BrcamDevFree(device);
  }
}

TEST_F(Formats_Test, ImageFormatFlagsOfDriverWordsThatAreNeverProgrammed) {
  const std::pair<uint32_t, uint32_t> words[] = {{16, 4},  {20, 4},  {17, 12}, {21, 12},
                                                 {18, 8},  {22, 8},  {19, 0},  {23, 0},
                                                 {28, 6},  {29, 14}, {30, 10}, {31, 2}};
  for (const auto& [word, flags] : words) {
    uint32_t answer = 99;
    EXPECT_TRUE(BrcamImageFormatFlags(word, &answer));
    EXPECT_EQ(answer, flags) << word;
  }
  uint32_t answer = 0;
  EXPECT_FALSE(BrcamImageFormatFlags(7, &answer));
  EXPECT_FALSE(BrcamImageFormatFlags(32, &answer));
}

TEST_F(Formats_Test, ImageFormatRecordNeedsItsSizeWord) {
  camera(0);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  BrcamImageFormat image;
  image.size = 48;
  EXPECT_EQ(BrcamDevGetImageFormat(device, 0, &image), -1);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  image.size = 52;
  ASSERT_EQ(BrcamDevGetImageFormat(device, 0, &image), 0);
  EXPECT_EQ(image.width, 64u);
  EXPECT_EQ(image.image_size, 64u * 48u * 2u);
  // An output record with the caller's size and format.
  BrcamImageFormat out;
  ASSERT_TRUE(BrcamDevOutputImageFormat(device, 0, 10, 6, 1, &out));
  EXPECT_EQ(out.image_size, 120u);
  EXPECT_EQ(out.flags & 2, 2u);
  ASSERT_TRUE(BrcamDevOutputImageFormat(device, 0, 10, 6, 2, &out));
  EXPECT_EQ(out.image_size, 180u);
  EXPECT_FALSE(BrcamDevOutputImageFormat(device, 0, 10, 6, 6, &out));
}

TEST_F(Formats_Test, StillFormatWaitsWhileVideoStreamsAndIsRefusedWhileStillStreams) {
  Sim::Sim_Brevant_Node& node = camera(0);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
  EXPECT_EQ(BrcamDevSetStillFormat(device, format(32, 16, 0)), 0);
  EXPECT_EQ(device->still.pending, 1u);
  EXPECT_EQ(BrcamDevSetVideoFormat(device, format(32, 16, 0)), -16);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamChangeWhileStreaming);
  EXPECT_EQ(BrcamApplyFormat(device, nullptr, 0), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamBusy);
  EXPECT_EQ(BrcamDevSetStreamMode(device, 1), -16);

  BrcamSnapshotSettings settings;
  settings.still_format = format(32, 16, 0);
  ASSERT_EQ(BrcamStillModeOn(device, &settings), 1);
  // The pending still format reached the driver when the still stream started.
  EXPECT_EQ(node.width, 32u);
  EXPECT_EQ(node.stream_mode, 2u);
  EXPECT_EQ(BrcamDevSetStillFormat(device, format(32, 16, 0)), -16);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamBusy);
  // The interface acts on the still format while still mode is on, and ignores the rate.
  EXPECT_EQ(BrcamApplyFormat(device, nullptr, 30), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamBusy);
  ASSERT_EQ(BrcamStillModeOff(device), 1);
  EXPECT_EQ(node.stream_mode, 0u);
}

TEST_F(Formats_Test, StreamModeValues) {
  camera(0);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(BrcamDevSetStreamMode(device, 3), -22);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamUnexpectedError);
  device->stream_mode = 7;
  uint32_t mode = 0;
  EXPECT_EQ(BrcamDevGetStreamMode(device, &mode), -22);
  device->stream_mode = 0;
  driver.with_node(0, [](auto& n) { n.errors[brcam_request::set_stream_mode] = EIO; });
  EXPECT_LT(BrcamDevSetStreamMode(device, 2), 0);
  EXPECT_EQ(device->stream_mode, 2u);  // kept although the driver refused
  device->stream_mode = 0;
}

TEST_F(Formats_Test, FrameRatesAreListedAndMatchedToTheDriversWords) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.rates = {9001, 9002, 1000};
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  BrcamFormat f = format(640, 480, 0);
  f.x_offset = f.y_offset = 0;
  EXPECT_EQ(BrcamListFrameRates(device, 1, nullptr), 3);
  float rates[3] = {};
  EXPECT_EQ(BrcamListFrameRates(device, 3, rates), 3);
  EXPECT_FLOAT_EQ(rates[2], 1000.0f * 1024 / (64 * 48 * 2));
  // 640 x 480 8-bit at 30 frames a second is the word 9000; 9001 is close enough.
  ASSERT_EQ(BrcamApplyFormat(device, &f, 30), 1);
  EXPECT_EQ(node.rate, 9001u);
  node.rates = {9002};
  ASSERT_EQ(BrcamApplyFormat(device, &f, 30), 1);
  EXPECT_EQ(node.rate, 9000u);
  float rate = 0;
  BrcamFormat back;
  ASSERT_EQ(BrcamReadFormat(device, &back, &rate), 1);
  EXPECT_FLOAT_EQ(rate, 9000.0f * 1024 / (640 * 480));
  EXPECT_EQ(back.width, 640u);
}

TEST_F(Formats_Test, SixteenBitRatesAreDoubledWhenTheDriverCountsThemTwice) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.capability_flags = 0x20;
  node.rates = {1000};
  node.rate = 1000;
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  uint32_t listed = 0;
  ASSERT_EQ(BrcamDevListFrameRates(device, 1, &listed), 0);
  EXPECT_EQ(listed, 2000u);
  uint32_t current = 0;
  ASSERT_EQ(BrcamDevGetFrameRate(device, &current), 0);
  EXPECT_EQ(current, 2000u);
  ASSERT_EQ(BrcamDevSetFrameRate(device, 2000), 0);
  EXPECT_EQ(node.rate, 1000u);
}

TEST_F(Formats_Test, PendingFormatIsProgrammedBeforeRateOperations) {
  Sim::Sim_Brevant_Node& node = camera(0);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(node.width, 0u);  // not programmed yet
  EXPECT_GT(BrcamDevFrameRateCount(device), 0);
  EXPECT_EQ(node.width, 64u);
  EXPECT_EQ(device->video.pending, 0u);
  // A programming that fails leaves the state pending and records 16.
  device->video.pending = 1;
  driver.with_node(0, [](auto& n) { n.errors[VIDIOC_S_FMT] = EIO; });
  EXPECT_LT(BrcamDevFrameRateCount(device), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamCannotSetupFrameFormat);
  EXPECT_EQ(device->video.pending, 1u);
  EXPECT_EQ(BrcamControlVideoStream(device, 1), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamCannotSetupFrameFormat);
}

TEST_F(Formats_Test, BinningFromTheDescriptorThePropertyOrTheModelTable) {
  // A 20-byte description in the descriptor is used as it is.
  Sim::Sim_Brevant_Node& node = camera(0);
  std::vector<uint8_t> caps(20, 0);
  caps[2] = 1;
  caps[4] = 3;
  node.descriptor_blob = Sim::brevant_descriptor({{3, caps}});
  BrcamDevice* device = BrcamDevOpen(0);
  ASSERT_NE(device, nullptr);
  BrcamBinningCaps read;
  ASSERT_EQ(BrcamReadBinningCaps(device, &read), 1);
  EXPECT_EQ(std::memcmp(read.bytes, caps.data(), 20), 0);
  BrcamDevFree(device);

  // One byte short: the subsampling property decides. Its capability word is the flags and
  // both masks, so bit 31 also lands in the first mask as factor 15.
  caps.resize(19);
  node.descriptor_blob = Sim::brevant_descriptor({{3, caps}});
  device = BrcamDevOpen(0);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(BrcamReadBinningCaps(device, &read), 1);
  EXPECT_EQ(read.bytes[0], 0x80);
  EXPECT_EQ(read.bytes[2], 3);
  EXPECT_EQ(read.bytes[3], 2);
  EXPECT_EQ(read.bytes[4], 2);
  EXPECT_EQ(read.bytes[5], 4);
  EXPECT_EQ(read.bytes[6], 15);
  EXPECT_EQ(read.bytes[12], 2);
  EXPECT_EQ(read.bytes[13], 4);
  BrcamDevFree(device);

  // Both masks empty: the model table (139: first 286, second 14).
  node.subsampling_caps = 0x00000008;
  node.info[0] = 139;
  device = BrcamDevOpen(0);
  ASSERT_NE(device, nullptr);
  // The query fails without bit 31; the get of property 59 gives the flags.
  node.subsampling_word = 8;
  ASSERT_EQ(BrcamReadBinningCaps(device, &read), 1);
  EXPECT_EQ(read.bytes[2], 4);  // 2, 3, 4, 8
  EXPECT_EQ(read.bytes[4], 2);
  EXPECT_EQ(read.bytes[7], 8);
  EXPECT_EQ(read.bytes[3], 2);  // 2, 3
  BrcamDevFree(device);

  // An unknown model has no description.
  node.info[0] = 7;
  device = BrcamDevOpen(0);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(BrcamReadBinningCaps(device, &read), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNoBinningDescription);
  BrcamDevFree(device);

  // Flags of 1 or less: an empty description.
  node.subsampling_word = 1;
  device = BrcamDevOpen(0);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(BrcamReadBinningCaps(device, &read), 1);
  EXPECT_EQ(read.bytes[2], 0);
  BrcamDevFree(device);
}

TEST_F(Formats_Test, ConversionSettingsCheckValueIsXmodem) {
  const uint8_t text[] = {0, 0, '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(BrcamConversionCrc(text, sizeof text), 0x31C3);
}

}  // namespace
