// The eleven classes of the large sensors (KTC6200 pair, VED461ID Ozi, VOR411OV Eda, RUD533,
// RED2400IV Eve, VAV183UZ Oze, VER271IV) on their rows of the model table: each row's maker
// builds its class with the model's names, sizes, ranges, defaults, reference values, the
// hot-pixel offsets of the binned readouts, cooler and heater kinds, and the cooler's supply
// model where the model sets it at start-up.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Model_Family_Test.h"
#include "sdk/ktr/CCameraCool.h"
#include "support/Log_Capture.h"

namespace {

// Expected hot-pixel offsets for one bin. A bin without such an entry in its row is expected to
// hold 127 throughout.
struct Offsets {
  int bin;
  std::array<int, 4> values;  // (column, row) for even and odd positions
};

// What one row of the model table should produce. The entries of kRows are filled in by position,
// so a field added or moved here must be moved in every row as well; two neighbouring ints that
// are swapped would still compile.
struct Row {
  uint16_t product_id;
  const char* class_name;
  const char* name;
  const char* settings_name;
  bool cooled, colour, st4;
  // Full sensor size, in unbinned pixels.
  int width, height;
  double pixel_um;
  int bit_depth;
  float elec_per_adu;
  // Holds the closing 0 too, so the comparison also proves where the camera's list ends.
  std::vector<int> bins;
  std::array<int, 4> references;
  // In every row auto_max_gain is half of gain_max, and line_length is the usHMAX expected before
  // the camera is opened.
  int gain_max, offset_max, offset_default, auto_max_gain, line_length;
  bool ddr;
  // Given for uncooled models as well, because the fields are read through the base class. Kind 1
  // goes with two heater levels and kind 0 with one in all rows.
  int cooler_dac_kind, heater_levels;
  bool cooler_supply;  // InitCooling(40) at InitCamera
  std::vector<Offsets> offsets;
};

// Must stay above kRows, whose rows copy it: objects in one source file are initialised in the
// order they are defined, and a later definition would be copied before it was built.
const std::vector<int> kBins4 = {1, 2, 3, 4, 0};

// A cooler of kind 1 does not imply the supply step at start-up: 0x461E and 0x411E have that kind
// but expect no such step. 0x271B is the one model without the DDR buffer, and the two VER271IV
// rows are the ones that stop at bin 2.
const Row kRows[] = {
    {0x620B,
     "CCameraS6200MM_Pro",
     "VIV UVO6200VO Vor",
     "ROZ6200OD Oda",
     true,
     false,
     false,
     9576,
     6388,
     3.76,
     16,
     0.78f,
     kBins4,
     {10, 10, 100, 50},
     700,
     200,
     1,
     350,
     1515,
     true,
     1,
     2,
     true,
     {{2, {-8, 0, -8, 0}}}},
    {0x620A,
     "CCameraS6200MC_Pro",
     "RIZ UZA6200VE Vod",
     "ZID6200AV Izu",
     true,
     true,
     false,
     9576,
     6388,
     3.76,
     16,
     0.78f,
     kBins4,
     {10, 10, 100, 50},
     700,
     200,
     1,
     350,
     1515,
     true,
     1,
     2,
     true,
     {{2, {-8, 0, -8, 0}}}},
    {0x461E,
     "CCameraS461MM_Pro",
     "DOD UZI461VE Riz",
     "VED461ID Ozi",
     true,
     false,
     false,
     11656,
     8750,
     3.76,
     16,
     0.253f,
     kBins4,
     {10, 10, 100, 20},
     600,
     200,
     1,
     300,
     1715,
     true,
     1,
     2,
     false,
     {{2, {-8, 0, -8, 0}}}},
    {0x411E,
     "CCameraS411MM_Pro",
     "ZER ORE411VO Rur",
     "VOR411OV Eda",
     true,
     false,
     false,
     14192,
     10640,
     3.76,
     16,
     0.253f,
     kBins4,
     {10, 10, 100, 20},
     600,
     200,
     1,
     300,
     1715,
     true,
     1,
     2,
     false,
     {{2, {-8, 0, -8, 0}}}},
    {0x533A,
     "CCameraS533MM",
     "KTR VOZ533OR",
     "VOZ533OR",
     false,
     false,
     true,
     3008,
     3008,
     3.76,
     14,
     3.18f,
     kBins4,
     {10, 20, 360, 70},
     600,
     100,
     1,
     300,
     330,
     true,
     0,
     1,
     false,
     {{3, {1, -2, -2, -5}}}},
    {0x533B,
     "CCameraS533MC",
     "KTR RIZ533UD",
     "RIZ533UD",
     false,
     true,
     true,
     3008,
     3008,
     3.76,
     14,
     3.18f,
     kBins4,
     {10, 20, 360, 70},
     600,
     100,
     1,
     300,
     330,
     true,
     0,
     1,
     false,
     {{3, {1, -2, -2, -5}}}},
    {0x533F,
     "CCameraS533MC_Pro",
     "KTR RIZ533UD Pro",
     "RIZ533UD Pro",
     true,
     true,
     false,
     3008,
     3008,
     3.76,
     14,
     3.18f,
     kBins4,
     {10, 20, 360, 70},
     600,
     100,
     1,
     300,
     330,
     true,
     0,
     1,
     false,
     {{3, {1, -2, -2, -5}}}},
    {0x2405,
     "CCameraS2400MC_Pro",
     "KTR RED2400IV Eve",
     "RED2400IV Eve",
     true,
     true,
     false,
     6072,
     4042,
     5.94,
     14,
     6.2f,
     kBins4,
     {5, 5, 300, 30},
     620,
     120,
     1,
     310,
     465,
     true,
     1,
     2,
     true,
     {}},
    {0x183F,
     "CCameraS183MC_Pro",
     "KTR VAV183UZ Oze",
     "VAV183UZ-Oze",
     true,
     true,
     false,
     5496,
     3672,
     2.4,
     12,
     3.62f,
     kBins4,
     {2, 5, 270, 10},
     450,
     80,
     8,
     225,
     250,
     true,
     0,
     1,
     false,
     {{2, {0, -2, -1, -3}}, {3, {0, 8, -3, 5}}, {4, {0, -2, -1, -3}}}},
    {0x271B,
     "CCameraS271MC",
     "KTR VER271IV",
     "VER271IV",
     false,
     true,
     true,
     6032,
     4032,
     3.91,
     14,
     3.12f,
     {1, 2, 0},
     {10, 10, 300, 50},
     480,
     240,
     1,
     240,
     255,
     false,
     0,
     1,
     false,
     {}},
    {0x271F,
     "CCameraS271MC_Pro",
     "KTR VER271IV Pro",
     "VER271IV Pro",
     true,
     true,
     false,
     6032,
     4032,
     3.91,
     14,
     3.12f,
     {1, 2, 0},
     {10, 10, 300, 50},
     480,
     240,
     1,
     240,
     255,
     true,
     0,
     1,
     false,
     {}},
};

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class Ktr_Large_Sensor_Row_Test : public Ktr_Model_Family_Test {};

// Takes every row through the life of a camera: plugged in, built by the table's maker, compared
// while still closed, then opened, initialised and destroyed before the next row begins.
TEST_F(Ktr_Large_Sensor_Row_Test, EachRowMakesItsClassWithTheModelsConstants) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.class_name);
    plug(row.product_id);
    std::unique_ptr<CCameraBase> made = made_by_row(row.product_id, row.class_name, row.name, row.settings_name);
    // Fatal, because the pointer is dereferenced on the next line.
    ASSERT_NE(made, nullptr);
    CCameraBase& camera = *made;
    // The reference stays valid, since moving a unique_ptr hands over ownership without moving the
    // object. With the fixture as owner, a fatal failure further down does not leave the camera to
    // a local variable.
    model = std::move(made);
    std::string log;
    EXPECT_EQ(dynamic_cast<CCameraCool*>(&camera) != nullptr, row.cooled);
    EXPECT_EQ(camera.iPID, row.product_id);
    EXPECT_EQ(camera.iVID, 0x03C3);
    // Zeroed first, so a field that GetCameraProperty leaves out reads as 0 and not as a random
    // value.
    KTCCameraInfo info{};
    camera.GetCameraProperty(&info);
    EXPECT_EQ(info.MaxWidth, row.width);
    EXPECT_EQ(info.MaxHeight, row.height);
    EXPECT_DOUBLE_EQ(info.PixelSizeUm, row.pixel_um);
    EXPECT_EQ(info.BitDepth, row.bit_depth);
    EXPECT_EQ(info.IsColour, row.colour ? 1 : 0);
    EXPECT_EQ(info.BayerPattern, KTC_BAYER_RG);
    EXPECT_EQ(info.HasST4Port, row.st4 ? 1 : 0);
    EXPECT_EQ(info.IsUSB3Camera, 1);
    EXPECT_EQ(std::vector<int>(info.BinFactors, info.BinFactors + row.bins.size()), row.bins);
    expect_image_types(info, row.colour);
    EXPECT_FLOAT_EQ(camera.fElecPerADU, row.elec_per_adu);
    EXPECT_EQ(std::vector<int>(camera.aiGainOffsetRef, camera.aiGainOffsetRef + 4),
              std::vector<int>(row.references.begin(), row.references.end()));
    // Each entry gives control, minimum, maximum and default. The defaults for gain and offset are
    // compared again below with the values the new camera actually holds.
    expect_ranges(camera, {{KTC_GAIN, 0, row.gain_max, 200},
                           {KTC_EXPOSURE, 32, 2000000000, 10000},
                           {KTC_OFFSET, 0, row.offset_max, row.offset_default}});
    // The white-balance controls are expected of colour models, so monochrome rows skip them.
    if (row.colour) {
      expect_ranges(camera, {{KTC_WB_R, 1, 99, 52}, {KTC_WB_B, 1, 99, 95}});
      EXPECT_EQ(camera.iWB_R, 52);
      EXPECT_EQ(camera.iWB_B, 95);
    }
    EXPECT_EQ(camera.iGain, 200);
    EXPECT_EQ(camera.iOffset, row.offset_default);
    EXPECT_EQ(camera.iBandwidthPerc, 80);
    EXPECT_TRUE(camera.bAutoBandwidth);
    EXPECT_EQ(camera.iAutoMaxGain, row.auto_max_gain);
    EXPECT_EQ(camera.iFclk, 20000);
    EXPECT_EQ(camera.usHMAX, row.line_length);
    EXPECT_EQ(camera.bDDRBuffer, row.ddr);
    EXPECT_TRUE(camera.bHasHardwareBin);
    EXPECT_EQ(camera.iCoolerDACKind, row.cooler_dac_kind);
    EXPECT_EQ(camera.iHeaterLevels, row.heater_levels);
    EXPECT_EQ(camera.iTempSource, 0);
    // The table has 16 values for each of the bins 0 to 4, starting at bin * 16. For 0x620B bin 2
    // this means entries 32 to 35 are -8, 0, -8, 0 and entries 36 to 47 are 127.
    const int8_t* offsets = camera.pBinOffsets.get();
    // Bin 0 and bins a model does not offer are compared too, so a value stored under the wrong
    // bin is noticed.
    for (int bin = 0; bin <= 4; ++bin) {
      std::array<int, 4> expected = {127, 127, 127, 127};
      for (const Offsets& o : row.offsets)
        if (o.bin == bin) expected = o.values;
      for (int k = 0; k < 4; ++k) EXPECT_EQ(offsets[bin * 16 + k], expected[static_cast<size_t>(k)]) << bin << " " << k;
      for (int k = 4; k < 16; ++k) EXPECT_EQ(offsets[bin * 16 + k], 127) << bin << " " << k;
    }
    // InitCamera: the cooler's supply model where the model sets it.
    mark_background(&camera);
    // The camera has to be open before InitCamera can talk to it, so a failure here ends the test.
    ASSERT_TRUE(camera.OpenCamera(1));
    {
      Dbg_Capture capture;
      EXPECT_TRUE(camera.InitCamera());
      log = capture.take();
    }
    // Works in both directions: the message must appear for models with the supply step and must
    // be absent for the others, including those with a cooler.
    EXPECT_EQ(log.find("[InitCooling]: DA_Min:") != std::string::npos, row.cooler_supply) << log;
    // Destroys the camera now, so it is gone before the next row plugs in another product.
    model.reset();
  }
}

}  // namespace
