// Colour and grey conversion, the colour matrix, exported settings and detached conversion,
// lookup-table loading, timestamps, frame metadata and on-host enhancement.

#include <array>
#include <cmath>
#include <cstring>

#include "Brevant_Rig.h"

namespace {

// Runs the library's calls against a simulated camera and checks return values, error codes and
// output bytes against worked-out numbers. A typical test opens the rig's first camera, builds a
// tiny mosaic with cells and its record with bayer8, converts it, then looks at the buffer, at the
// settings held under device->pipeline or at what reached the simulated node. Calls that take a
// device return 0 on refusal and leave the reason with that device, or in BrcamLastError when the
// device is null. BrcamConvertDetached is the other way round: it returns the error code itself,
// and 0 is success.
class Conversion_Test : public Brevant_Rig {
 protected:
  void SetUp() override {
    // The rig is set up before its camera is looked up, so node refers to the camera of the
    // current test.
    Brevant_Rig::SetUp();
    node = &camera(0);
  }
  // Opens the camera and records a failure if that gives null. It has to use EXPECT_NE, because
  // the ASSERT_ macros return without a value and so cannot stand in a function that returns one;
  // the test goes on with whatever open() gave.
  BrcamDevice* device_open() {
    BrcamDevice* device = open();
    EXPECT_NE(device, nullptr);
    return device;
  }
  // Not owned here. Tests change it before opening to shape the camera that the library finds, and
  // read it afterwards to see what the library sent.
  Sim::Sim_Brevant_Node* node = nullptr;
};

// An 8-bit Bayer format record (red first) of the given size.
BrcamImageFormat bayer8(uint32_t width, uint32_t height) {
  // Only the fields below are assigned. The record's size field keeps the value it was constructed
  // with, and the tests that need a bad record overwrite it.
  BrcamImageFormat f;
  f.width = width;
  f.height = height;
  f.pixel_format = 0;
  f.image_size = width * height;
  f.flags = 0;
  // The sample depth sits from bit 16 up, so 8 bits give 0x80000. The enhancement test puts 12 in
  // the same place and its mode from bit 24 up.
  f.bits = 8u << 16;
  return f;
}

// 8-bit Bayer cells: each 2 x 2 cell gets its red, green and blue.
std::vector<uint8_t> cells(uint32_t width, uint32_t height,
                           const std::vector<std::array<uint8_t, 3>>& colours) {
  // Width and height have to be even, and colours must hold (width / 2) * (height / 2) entries,
  // cell by cell from the top left; nothing here checks either.
  std::vector<uint8_t> frame(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // Halving the coordinates finds the cell. In a 4 x 4 frame, x = 3 and y = 2 give 1 * 2 + 1 =
      // 3, the fourth colour.
      const auto& c = colours[(y / 2) * (width / 2) + x / 2];
      const bool even_row = y % 2 == 0, even_column = x % 2 == 0;
      // Red lies on even rows and columns, blue on odd rows and columns, and green fills the other
      // two places. The cell {100, 50, 25} becomes 100, 50 above 50, 25.
      frame[size_t(y) * width + x] = even_row && even_column     ? c[0]
                                     : !even_row && !even_column ? c[2]
                                                                 : c[1];
    }
  return frame;
}

TEST_F(Conversion_Test, ColourRowsAreTopDownAndGreyRowsBottomUp) {
  BrcamDevice* device = device_open();
  // The identity matrix, so that the demosaic's colours come out as they are.
  ASSERT_EQ(BrcamWriteProperty(device, 65, 0, 14), 1);
  // Top row of cells red and green, bottom row blue and white, by nearest neighbour.
  const auto frame = cells(4, 4, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}});
  const BrcamImageFormat format = bayer8(4, 4);
  // The buffer is filled with 0xEE, a value that is not in the expected picture, so a byte the
  // conversion skipped shows up in the comparison.
  std::vector<uint8_t> rgb(4 * 12, 0xEE);
  ASSERT_EQ(BrcamConvertRgb24(device, rgb.data(), frame.data(), &format, nullptr), 1);
  const std::vector<uint8_t> rows = {255, 0, 0,   255, 0,   0,   0,   0,   0,   0,   255, 0,
                                     255, 0, 0,   255, 0,   0,   0,   255, 0,   0,   255, 0,
                                     0,   0, 0,   0,   0,   0,   255, 0,   0,   255, 255, 0,
                                     0,   0, 255, 0,   0,   255, 255, 255, 255, 255, 255, 255};
  // The borrowed colours explain the odd-looking rows. The white cell's upper left pixel has its
  // own red, but takes green from its left neighbour and blue from the row above, both 0, and
  // comes out as 255, 0, 0. The pixel to its right has its own green and comes out as 255, 255, 0.
  // Only the row below, which has blue of its own, is fully white.
  EXPECT_EQ(rgb, rows);
  // The grey picture is filled from its last row up: its first row is the colour's last.
  std::vector<uint8_t> grey(16, 0xEE);
  ASSERT_EQ(BrcamConvertGrey8(device, grey.data(), frame.data(), &format, nullptr), 1);
  // The four values agree with weights of 0.299, 0.587 and 0.114 for red, green and blue: 255
  // times each gives 76.2, 149.7 and 29.1, rounded to 76, 150 and 29. Index 0 is the start of the
  // picture's last row, index 12 the start of its first.
  EXPECT_EQ(grey[0], 29);    // blue
  EXPECT_EQ(grey[3], 255);   // white
  EXPECT_EQ(grey[12], 76);   // red
  EXPECT_EQ(grey[15], 150);  // green
  // 32 bits: the identity pass copies green into the fourth byte.
  std::vector<uint8_t> rgbx(4 * 16, 0xEE);
  ASSERT_EQ(BrcamConvertRgb32(device, rgbx.data(), frame.data(), &format, nullptr), 1);
  // Pixel by pixel, the first three bytes must equal the 24-bit result, so 32-bit rows are
  // top-down as well.
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(std::vector<uint8_t>(rgbx.begin() + ptrdiff_t(4 * i), rgbx.begin() + ptrdiff_t(4 * i + 3)),
              std::vector<uint8_t>(rows.begin() + ptrdiff_t(3 * i), rows.begin() + ptrdiff_t(3 * i + 3)));
    EXPECT_EQ(rgbx[4 * i + 3], rows[3 * i + 1]);
  }
  // 48 bits and 16-bit grey take the whole-frame conversions: a flat mosaic stays flat, to
  // the bit, through the identity matrix.
  std::vector<uint16_t> rgb48(4 * 12, 0xEEEE);
  BrcamImageFormat wide = format;
  wide.pixel_format = 1;
  wide.flags |= 2;
  // Thirty-two bytes of 0x40 make sixteen samples of 0x4040, which read the same in either byte
  // order.
  std::vector<uint8_t> frame16(32, 0x40);
  EXPECT_EQ(BrcamConvertRgb48(device, rgb48.data(), frame16.data(), &wide, nullptr), 1);
  EXPECT_EQ(rgb48, std::vector<uint16_t>(4 * 12, 0x4040));
  std::vector<uint16_t> grey16(16, 0xEEEE);
  EXPECT_EQ(BrcamConvertGrey16(device, grey16.data(), frame16.data(), &wide, nullptr), 1);
  EXPECT_EQ(grey16, std::vector<uint16_t>(16, 0x4040));
}

TEST_F(Conversion_Test, GreyRowsOfAnyWidthStayUprightInRowsOfWholeWords) {
  BrcamDevice* device = device_open();
  // Monochrome ramps: each grey row must be its source row, for widths whose colour rows
  // are not a multiple of four bytes, in rows of the width rounded up to four bytes whose
  // padding is left as it was, as the pipeline's 8-bit pictures have.
  const uint8_t e = 0xEE;
  struct Case {
    uint32_t width, height;
    std::vector<uint8_t> expected;  // empty: by the rule alone
  };
  // Six pixels make 18 colour bytes and a grey row of 8, five make 15 and again 8. Eight pixels
  // make 24 and 8, the case with no padding at all. The spelled-out pictures guard against a
  // mistake shared by the conversion and the loop's own index arithmetic.
  const Case cases[] = {
      {6, 3, {}},
      {5, 2, {5, 6, 7, 8, 9, e, e, e, 0, 1, 2, 3, 4, e, e, e}},
      {8, 2, {8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    BrcamImageFormat format = bayer8(c.width, c.height);
    // Bit 0 marks the record as monochrome. Read as Bayer, the ramp would be demosaiced and
    // neighbouring samples would mix, so the grey rows could not equal the source rows.
    format.flags = 1;
    // Adding 3 and clearing the two low bits rounds up to a multiple of four: 5 becomes 8, and 8
    // stays 8.
    const size_t pixels = size_t(c.width) * c.height, stride = (c.width + 3) & ~3u;
    std::vector<uint8_t> frame(pixels);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i);
    // Four spare bytes follow the picture as a guard; they must still hold 0xEE afterwards, which
    // shows that the last row's padding is not overrun.
    std::vector<uint8_t> grey(stride * c.height + 4, e);
    ASSERT_EQ(BrcamConvertGrey8(device, grey.data(), frame.data(), &format, nullptr), 1);
    for (size_t y = 0; y < c.height; ++y) {
      // Source row y lands counted from the end: with height 2 and a stride of 8, row 0 starts at
      // byte 8 and row 1 at byte 0.
      const size_t row = (c.height - 1 - y) * stride;
      for (size_t x = 0; x < c.width; ++x)
        EXPECT_EQ(grey[row + x], frame[y * c.width + x]) << x << "," << y;
      for (size_t x = c.width; x < stride; ++x) EXPECT_EQ(grey[row + x], e) << x << "," << y;
    }
    EXPECT_EQ(std::vector<uint8_t>(grey.end() - 4, grey.end()), std::vector<uint8_t>(4, e));
    if (!c.expected.empty()) {
      EXPECT_EQ(std::vector<uint8_t>(grey.begin(), grey.end() - 4), c.expected);
    }
  }
}

TEST_F(Conversion_Test, ConversionArgumentChecks) {
  BrcamDevice* device = device_open();
  const auto frame = cells(4, 4, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
  std::vector<uint8_t> out(64);
  EXPECT_EQ(BrcamConvertRgb24(device, out.data(), frame.data(), nullptr, nullptr), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  BrcamImageFormat format = bayer8(4, 4);
  format.pixel_format = 8;
  // The error is cleared first so that the 0 read back below means something: the 24-bit call
  // refuses this pixel format without setting an error, whereas the 32-bit call reports
  // BrcamFormatNotConvertible.
  BrcamSetError(device, 0);
  EXPECT_EQ(BrcamConvertRgb24(device, out.data(), frame.data(), &format, nullptr), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), 0u);
  EXPECT_EQ(BrcamConvertRgb32(device, out.data(), frame.data(), &format, nullptr), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamFormatNotConvertible);
  format = bayer8(4, 4);
  // The first word is the byte size of the parameter record. Three words make 12, which other
  // tests pass with success, as they do the 44 of the full record; 16 is neither.
  const uint32_t odd_parameters[3] = {16, 1, 0};
  EXPECT_EQ(BrcamConvertRgb24(device, out.data(), frame.data(), &format, odd_parameters), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  format.size = 50;
  EXPECT_EQ(BrcamConvertGrey8(device, out.data(), frame.data(), &format, nullptr), 0);
  EXPECT_EQ(BrcamConvertRgb24(nullptr, out.data(), frame.data(), &format, nullptr), 0);
  // By size, from the video stream's record.
  const uint32_t pair[2] = {1, 14};
  std::vector<uint8_t> big(64 * 48 * 3);
  std::vector<uint8_t> raw(64 * 48 * 2, 0x10);
  EXPECT_EQ(BrcamConvertRgb24BySize(device, big.data(), raw.data(), 64, 48, 1, pair), 1);
  EXPECT_EQ(BrcamConvertRgb48BySize(device, big.data(), raw.data(), 8, 8, 6, nullptr), 0);
  EXPECT_EQ(BrcamConvertRgb32BySize(nullptr, big.data(), raw.data(), 8, 8, 0, nullptr), 0);
  EXPECT_EQ(BrcamLastError(), BrcamInvalidParameter);
}

TEST_F(Conversion_Test, CustomMatrixIsCheckedStoredAndApplied) {
  BrcamDevice* device = device_open();
  // Coefficients are kept as 16-bit integers in units of 1/4096. 8 would need 32768, one more than
  // fits, so a magnitude of 8 is refused with either sign.
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 8};
  EXPECT_EQ(BrcamLoadCustomMatrix(device, matrix), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamBadMatrixOrRecordSize);
  matrix[8] = -8;
  EXPECT_EQ(BrcamLoadCustomMatrix(device, matrix), 0);
  // Swap red and blue, with one coefficient of -0.5.
  const float swap[9] = {0, 0, 1, 0, 1, -0.5f, 1, 0, 0};
  ASSERT_EQ(BrcamLoadCustomMatrix(device, swap), 1);
  // Stored rows are four entries apart, not three: the float at index 2 stays at 2, but the one at
  // index 5, row 1 and column 2, moves to 1 * 4 + 2 = 6.
  EXPECT_EQ(device->pipeline->settings.custom_matrix.coef[2], 4096);
  EXPECT_EQ(device->pipeline->settings.custom_matrix.coef[6], -2047);
  // Loading a matrix does not select it. Property 65 chooses the matrix, and 15 is the custom one,
  // as 14 is the identity.
  ASSERT_EQ(BrcamWriteProperty(device, 65, 0, 15), 1);
  float read[9] = {};
  ASSERT_EQ(BrcamReadColourMatrix(device, read), 1);
  EXPECT_FLOAT_EQ(read[2], 1.0f);
  // Reading back gives the stored value, not the one loaded: -0.5 returns as -2047 / 4096, about
  // -0.49976.
  EXPECT_FLOAT_EQ(read[5], -2047.0f / 4096);
  const auto frame = cells(2, 2, {{200, 0, 0}});
  const BrcamImageFormat format = bayer8(2, 2);
  std::vector<uint8_t> rgb(2 * 8);
  ASSERT_EQ(BrcamConvertRgb24(device, rgb.data(), frame.data(), &format, nullptr), 1);
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[2], 200);  // red came out as blue
  // Parameters naming the identity matrix leave the colours alone.
  const uint32_t identity[3] = {12, 1, 14};
  ASSERT_EQ(BrcamConvertRgb24(device, rgb.data(), frame.data(), &format, identity), 1);
  EXPECT_EQ(rgb[0], 200);
}

TEST_F(Conversion_Test, CoefficientsAreRoundedToQ12AndKeptBelowEight) {
  BrcamDevice* device = device_open();
  // (8192x + 1) / 2 in single precision, toward zero; just below 8 stays at 32767.
  const struct {
    // Worked through: 0.5 gives 4097 / 2 = 2048.5, cut to 2048, while -0.5 gives -4095 / 2 =
    // -2047.5, cut to -2047, so the two signs are not mirror images. 7.9999 gives about 32768.09
    // and has to be held at 32767, or it would wrap to a negative number in 16 bits; -7.9999 gives
    // about -32767.09 and needs no limit.
    float value;
    int16_t q12;
  } cases[] = {{1, 4096},
               {0.5f, 2048},
               {-0.5f, -2047},
               {1 / 8192.0f, 1},
               {-1 / 8192.0f, 0},
               {7.99f, 32727},
               {7.9998f, 32767},
               {7.9999f, 32767},
               {std::nextafter(8.0f, 0.0f), 32767},
               {-7.9999f, -32767},
               {std::nextafter(-8.0f, 0.0f), -32767}};
  for (const auto& c : cases) {
    float matrix[9] = {};
    matrix[0] = c.value;
    ASSERT_EQ(BrcamLoadCustomMatrix(device, matrix), 1) << c.value;
    EXPECT_EQ(device->pipeline->settings.custom_matrix.coef[0], c.q12) << c.value;
  }
  // Not a number: refused with error 32, the matrix kept.
  const BrcamQ12Matrix before = device->pipeline->settings.custom_matrix;
  // Not-a-number compares false with both limits, so a check that only asks whether a value lies
  // outside the range would let it through.
  float matrix[9] = {1, 0, 0, 0, std::nanf(""), 0, 0, 0, 1};
  EXPECT_EQ(BrcamLoadCustomMatrix(device, matrix), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamBadMatrixOrRecordSize);
  EXPECT_EQ(std::memcmp(&device->pipeline->settings.custom_matrix, &before, sizeof before), 0);
  const auto frame = cells(2, 2, {{100, 50, 25}});
  const BrcamImageFormat format = bayer8(2, 2);
  std::vector<uint8_t> out(16);
  EXPECT_EQ(BrcamConvertDetached(out.data(), frame.data(), 2, &format, nullptr, matrix), 32);
}

TEST_F(Conversion_Test, DetachedConversionMatchesTheCameraWithTheSameCustomMatrix) {
  BrcamDevice* device = device_open();
  const float given[9] = {0.9f, 0.2f, -0.1f, -0.3f, 1.4f, -0.1f, 0.05f, -0.6f, 1.55f};
  float reversed[9];
  // The detached call takes the nine floats back to front, which turns round both rows and
  // columns: given[8], 1.55, comes first and given[0], 0.9, last.
  for (int i = 0; i < 9; ++i) reversed[i] = given[8 - i];
  ASSERT_EQ(BrcamLoadCustomMatrix(device, given), 1);
  ASSERT_EQ(BrcamWriteProperty(device, 65, 0, 15), 1);
  const auto frame = cells(4, 4, {{200, 120, 40}, {30, 90, 210}, {128, 128, 128}, {250, 10, 90}});
  const BrcamImageFormat format = bayer8(4, 4);
  std::vector<uint8_t> with_camera(4 * 4 * 3), detached(4 * 4 * 3);
  ASSERT_EQ(BrcamConvertRgb24(device, with_camera.data(), frame.data(), &format, nullptr), 1);
  // With no camera to ask for property 65, the detached call must be told to use matrix 15 and be
  // handed its coefficients. The camera run passes no parameters and relies on its own settings.
  const uint32_t custom[3] = {12, 1, 15};
  ASSERT_EQ(BrcamConvertDetached(detached.data(), frame.data(), 2, &format, custom, reversed), 0);
  EXPECT_EQ(detached, with_camera);
  // The matrix changed the colours.
  const uint32_t identity[3] = {12, 1, 14};
  // Without this check the equality above would also hold if both conversions ignored the matrix.
  ASSERT_EQ(BrcamConvertRgb24(device, detached.data(), frame.data(), &format, identity), 1);
  EXPECT_NE(detached, with_camera);
}

TEST_F(Conversion_Test, ExportedSettingsConvertWithoutTheCamera) {
  BrcamDevice* device = device_open();
  const auto frame = cells(4, 2, {{10, 20, 30}, {200, 100, 50}});
  const BrcamImageFormat format = bayer8(4, 2);
  BrcamConversionParameters parameters;
  parameters.size = 44;
  parameters.demosaic_method = 1;
  parameters.matrix_id = 0;
  BrcamConversionSettings settings;
  EXPECT_EQ(BrcamExportConversionSettings(device, &settings, 100, &format, &parameters), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamBadMatrixOrRecordSize);
  // On success the call returns the number of bytes in the record, 140, rather than 1; a stated
  // size of 100 was refused just before.
  ASSERT_EQ(BrcamExportConversionSettings(device, &settings, 140, &format, &parameters), 140);
  uint16_t crc;
  // The checksum is in the record's first two bytes. It is copied out with memcpy, as the bytes
  // need not be aligned for a 16-bit read, and recomputed with the stored value in place.
  std::memcpy(&crc, settings.bytes, 2);
  EXPECT_EQ(crc, BrcamConversionCrc(settings.bytes, 140));
  std::vector<uint8_t> with_camera(4 * 12 + 8), detached(4 * 12 + 8);
  ASSERT_EQ(BrcamConvertRgb24(device, with_camera.data(), frame.data(), &format, &parameters), 1);
  ASSERT_EQ(BrcamConvertRgb24Detached(detached.data(), frame.data(), &settings), 1);
  // The picture is 2 rows of 12 bytes in buffers of 56, so the comparison also covers the bytes
  // beyond it, which both started as zero.
  EXPECT_EQ(detached, with_camera);
  // 48 bits are never made from 8-bit samples.
  std::vector<uint16_t> wide(4 * 2 * 3 + 4);
  EXPECT_EQ(BrcamConvertRgb48Detached(wide.data(), frame.data(), &settings), 0);
  EXPECT_EQ(BrcamConvertRgb32Detached(detached.data(), frame.data(), &settings), 1);
  // A record changed after the export is refused.
  settings.bytes[10] ^= 1;
  EXPECT_EQ(BrcamConvertRgb24Detached(detached.data(), frame.data(), &settings), 0);
  EXPECT_EQ(BrcamLastError(), BrcamUnknownCameraModel);
  // The flipped bit is put back first, so that the four bytes at offset 4 are the only change.
  // They now say 4000, and a checksum run over that length would read far beyond the 140 bytes
  // exported.
  settings.bytes[10] ^= 1;
  uint32_t long_length = 4000;
  std::memcpy(settings.bytes + 4, &long_length, 4);
  EXPECT_EQ(BrcamConvertRgb24Detached(detached.data(), frame.data(), &settings), 0);
}

TEST_F(Conversion_Test, DetachedConversionChecksItsArguments) {
  const auto frame = cells(2, 2, {{100, 50, 25}});
  const BrcamImageFormat format = bayer8(2, 2);
  std::vector<uint8_t> out(32);
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(BrcamConvertDetached(out.data(), frame.data(), 2, &format, nullptr, matrix), 0);
  EXPECT_EQ(BrcamConvertDetached(out.data(), frame.data(), 3, &format, nullptr, nullptr), 29);
  EXPECT_EQ(BrcamConvertDetached(nullptr, frame.data(), 2, &format, nullptr, nullptr), 29);
  // A coefficient out of range has its own code, 32, while null pointers, a bad third argument and
  // bad parameters give 29.
  matrix[4] = 8.0f;
  EXPECT_EQ(BrcamConvertDetached(out.data(), frame.data(), 2, &format, nullptr, matrix), 32);
  // Matrix 15 has no coefficients of its own in a call without a camera, so naming it needs the
  // matrix argument too.
  const uint32_t custom_without_matrix[3] = {12, 1, 15};
  EXPECT_EQ(BrcamConvertDetached(out.data(), frame.data(), 2, &format, custom_without_matrix, nullptr), 29);
  const uint32_t wrong_size[3] = {20, 1, 0};
  EXPECT_EQ(BrcamConvertDetached(out.data(), frame.data(), 2, &format, wrong_size, nullptr), 29);
  // The float matrix is taken in reverse order: its last row makes red, from blue here.
  const float reversed[9] = {0, 0, 0, 0, 0, 0, 1, 0, 0};
  ASSERT_EQ(BrcamConvertDetached(out.data(), frame.data(), 2, &format, nullptr, reversed), 0);
  EXPECT_EQ(out[0], 25);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
}

TEST_F(Conversion_Test, LookupTablesOnBothForms) {
  BrcamDevice* device = device_open();
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);
  EXPECT_EQ(BrcamLoadLut(device, table, 5), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  // The first form of table has no choice of channels, so even a table of the right length is
  // refused with an error of its own.
  EXPECT_EQ(BrcamLoadLutForChannels(device, table, 256, 1, 1, 0, 1), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamLutChannelsUnavailable);
  ASSERT_EQ(BrcamLoadLut(device, table, 256), 1);
  EXPECT_EQ(node->plain_lut[0], 255);
  ASSERT_EQ(BrcamLoadLut(device, nullptr, 0), 1);
  EXPECT_TRUE(node->lut_cleared);
  close(device);

  // A wide packed table of 12 bits with per-channel selection.
  node->lut_kind = 130;
  node->set_property(0xF8, 0, 0, 15, 0x80000000u);
  device = device_open();
  EXPECT_EQ(device->lut_channels, 1u);
  // One entry is moved off the ramp, so that the spot checks on the widened table below have a
  // value to look for.
  table[3] = 200;
  ASSERT_EQ(BrcamLoadLutForChannels(device, table, 256, 1, 1, 0, 1), 1);
  // The four channel flags fill the bits from the lowest up: 1, 1, 0, 1 give 1 + 2 + 8 = 0xB.
  EXPECT_EQ(node->properties[0xF8].value, 0xB);
  std::vector<uint16_t> wide(4096);
  // The 256 entries are stretched to 4096: the upper eight bits of the index pick the entry and
  // the lower four are carried over. Indices 48 to 63 share entry 3, so they run from 200 * 16 =
  // 3200 to 3215.
  for (uint32_t i = 0; i < 4096; ++i) wide[i] = uint16_t(table[i >> 4] << 4 | (i & 15));
  EXPECT_EQ(wide[48], 3200);
  EXPECT_EQ(wide[63], 3215);
  EXPECT_EQ(node->packed_stream, BrcamBuildPackedLutStream(wide.data(), 4096, nullptr, 0));
  ASSERT_EQ(BrcamLoadLut(device, nullptr, 0), 1);
  // Clearing the packed form sends a stream of the single byte 0xFA.
  EXPECT_EQ(node->packed_stream, std::vector<uint8_t>{0xFA});
}

TEST_F(Conversion_Test, TimestampsAndTheirSwitch) {
  node->set_property(0xE8, 0x1, 0, 0);
  node->set_property(0xE9, 0x2, 0, 0);
  node->set_property(0xEA, 0x3, 0, 0);
  node->set_property(0xEB, 0x4, 0, 0);
  BrcamDevice* device = device_open();
  uint64_t value = 0;
  ASSERT_EQ(BrcamTimestampFrequency(device, &value), 1);
  // Two 32-bit properties make each 64-bit value, the lower-numbered one being the high half: 0xE8
  // holds 1 and 0xE9 holds 2, hence 0x100000002.
  EXPECT_EQ(value, 0x100000002ull);
  ASSERT_EQ(BrcamReadTimestamp(device, &value), 1);
  EXPECT_EQ(value, 0x300000004ull);
  ASSERT_FALSE(node->four_byte_writes.empty());
  // Reading also sends a latch request. The halves are separate properties, and without a latch
  // the low one could roll over between the two reads and give a time that never was.
  EXPECT_EQ(node->four_byte_writes[0].first, brcam_request::timestamp_latch);
  EXPECT_EQ(BrcamClearTimestamp(device, 5), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNotAvailable);
  ASSERT_EQ(BrcamClearTimestamp(device, 0), 1);
  EXPECT_EQ(node->four_byte_writes.back().first, brcam_request::timestamp_clear);
  // Starts at 1 so that the 0 expected below can only come from the call.
  int enabled = 1;
  ASSERT_EQ(BrcamTimestampsEnabled(device, &enabled), 1);
  EXPECT_EQ(enabled, 0);
  ASSERT_EQ(BrcamEnableTimestamps(device, 1), 1);
  EXPECT_EQ(node->timestamp_enable, 0x8000u);
  ASSERT_EQ(BrcamTimestampsEnabled(device, &enabled), 1);
  EXPECT_EQ(enabled, 1);
  // With the low half of the frequency gone the call fails as a whole and sets the output to 0,
  // leaving neither the earlier timestamp nor half a value in it.
  driver.with_node(0, [](auto& n) { n.properties.erase(0xE9); });
  EXPECT_EQ(BrcamTimestampFrequency(device, &value), 0);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(BrcamTimestampFrequency(nullptr, &value), 0);
  EXPECT_EQ(BrcamLastError(), BrcamInvalidParameter);
  EXPECT_EQ(BrcamReadTimestamp(device, nullptr), 0);
}

TEST_F(Conversion_Test, FrameMetadataFromTheStampAndTheCounter) {
  BrcamDevice* device = device_open();
  ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
  std::vector<uint8_t> frame(64 * 48 * 2);
  ASSERT_EQ(BrcamGrabVideoFrames(device, 1, frame.data()), 1);
  BrcamImageFormat format;
  ASSERT_EQ(BrcamReadVideoImageFormat(device, &format), 1);
  uint64_t value = 0;
  EXPECT_EQ(BrcamFrameMetadata(device, frame.data(), &format, 2, &value), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamTimestampsDisabled);
  // The frame was grabbed before this switch, and the same bytes are accepted after it: the
  // refusal depends on the camera's setting at the time of the call, not on the frame.
  ASSERT_EQ(BrcamEnableTimestamps(device, 1), 1);
  ASSERT_EQ(BrcamFrameMetadata(device, frame.data(), &format, 2, &value), 1);
  EXPECT_NE(value, 0u);  // the frame number the stamp bits carry
  // A bound and not an exact number, since the node may have counted further frames after the one
  // grabbed.
  EXPECT_LE(value, uint64_t(node->frames));
  EXPECT_EQ(BrcamFrameMetadata(device, frame.data(), &format, 1, &value), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamFrameCounterDisabled);
  driver.with_node(0, [](auto& n) { n.set_property(0xDC, 0, 0, 0); });
  ASSERT_EQ(BrcamFrameMetadata(device, frame.data(), &format, 1, &value), 1);
  // Kind 1 is the frame's first 16-bit word, low byte first: bytes 5 and 1 would give 261.
  EXPECT_EQ(value, uint64_t(frame[1]) * 256 + frame[0]);
  EXPECT_EQ(BrcamFrameMetadata(device, frame.data(), &format, 3, &value), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNotAvailable);
  format.pixel_format = 2;
  EXPECT_EQ(BrcamFrameMetadata(device, frame.data(), &format, 1, &value), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamNotAvailable);
  EXPECT_EQ(BrcamFrameMetadata(nullptr, frame.data(), &format, 1, &value), 0);
  // A null device is reported as BrcamNotStreaming here, unlike the timestamp calls, which report
  // BrcamInvalidParameter.
  EXPECT_EQ(BrcamLastError(), BrcamNotStreaming);
}

TEST_F(Conversion_Test, EnhancementNeedsAModeBalancesAndKeepsTheStamp) {
  BrcamDevice* device = device_open();
  std::vector<uint8_t> frame(64 * 48 * 2);
  // An uneven pattern, wrapping every 256 bytes, gives the enhancement something to change; the
  // copy below serves both to compare with and to restore from.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 3);
  const std::vector<uint8_t> before = frame;
  BrcamImageFormat format;
  ASSERT_EQ(BrcamReadVideoImageFormat(device, &format), 1);
  format.bits = 12u << 16;
  EXPECT_EQ(BrcamEnhanceFrame(device, frame.data(), &format), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamEnhanceModeMissing);
  // Modes 1, 2 and 4 are accepted but 3 is not, so the values cannot be combined as flags. Neither
  // refusal may touch the frame, which is compared after both.
  format.bits |= 3u << 24;
  EXPECT_EQ(BrcamEnhanceFrame2(device, frame.data(), &format), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamEnhanceModeUnknown);
  EXPECT_EQ(frame, before);
  for (uint32_t mode : {1u, 2u, 4u}) {
    SCOPED_TRACE(mode);
    // Enhancement works in place, so each mode has to start from the untouched frame.
    frame = before;
    format.bits = 12u << 16 | mode << 24;
    ASSERT_EQ(BrcamEnhanceFrame(device, frame.data(), &format), 1);
    EXPECT_NE(frame, before);
    // The stamp: word 0 whole and bit 0 of the low byte of words 1 to 64.
    EXPECT_EQ(frame[0], before[0]);
    EXPECT_EQ(frame[1], before[1]);
    // Samples are two bytes with the low one first, so byte 2 * word carries the stamp bit. The
    // other bits of these samples may change, and with 64 pixels to a row word 64 already lies in
    // the second row.
    for (size_t word = 1; word <= 64; ++word)
      ASSERT_EQ(frame[2 * word] & 1, before[2 * word] & 1) << word;
    // A size across the seam that the colour cell walk cannot cover is refused with the
    // frame unchanged.
    frame = before;
    (mode == 2 ? format.height : format.width) -= 2;
    // Mode 2 is given 46 rows here, the other modes 62 columns.
    EXPECT_EQ(BrcamEnhanceFrame(device, frame.data(), &format), 0);
    EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
    EXPECT_EQ(frame, before);
    // The size is restored because the record is used again by the next mode and after the loop,
    // where the wrong record size has to be the only thing amiss.
    format.width = 64;
    format.height = 48;
  }
  format.size = 40;
  EXPECT_EQ(BrcamEnhanceFrame(device, frame.data(), &format), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
}

}  // namespace
