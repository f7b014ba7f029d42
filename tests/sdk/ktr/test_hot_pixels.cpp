// The camera's flash records and the hot-pixel repair over the tests' model and the simulated
// camera's SPI flash: the packed record byte for byte, bitmaps through the flash and back,
// refused records, the user camera ID page, the mapping of the sensor's hot pixels onto the
// frame of a window, a bin and hardware binning, and the repair of each frame.

#include <algorithm>
#include <bit>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "Ktr_Model_Test.h"

namespace {

constexpr uint32_t kHPCAddress = 0x40000;
constexpr uint32_t kIDPage = 0x70000;

class Ktr_HPC_Test : public Ktr_Model_Test {
 protected:
  void put_flash(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), camera.flash.begin() + address);
  }
  std::vector<uint8_t> flash(uint32_t address, size_t n) const {
    return {camera.flash.begin() + address, camera.flash.begin() + address + n};
  }
  std::vector<int> erased_sectors() const {
    std::vector<int> sectors;
    for (const auto& r : camera.requests_of(0xC4))
      if (!r.setup.in()) sectors.push_back(r.setup.index);
    return sectors;
  }

  // Hot sensor pixels by (x, y); the whole table is rebuilt.
  void set_hot(const std::vector<std::pair<int, int>>& pixels) {
    std::fill_n(model->pHPCMap.get(), static_cast<size_t>(model->iMaxWidth) * model->iMaxHeight, 0);
    for (const auto& [x, y] : pixels) model->pHPCMap[static_cast<size_t>(y) * model->iMaxWidth + x] = 1;
    model->bHPCChanged = true;
    model->AdjustHPCTable();
  }
  void window(int width, int height, int bin, int start_x, int start_y, bool hardware_bin = false) {
    model->iRoiWidth = width;
    model->iRoiHeight = height;
    model->iBin = bin;
    model->iStartX = start_x;
    model->iStartY = start_y;
    model->bHardwareBin = hardware_bin;
  }
  // The flagged pixels of the frame map.
  std::set<std::pair<int, int>> frame_flags() const {
    std::set<std::pair<int, int>> flags;
    for (int y = 0; y < model->iHPCRoiHeight; ++y)
      for (int x = 0; x < model->iHPCRoiWidth; ++x)
        if (model->pHPCRoiMap[static_cast<size_t>(y) * model->iHPCRoiWidth + x]) flags.insert({x, y});
    return flags;
  }
  uint8_t& pixel(int x, int y) { return model->pImgBuf[static_cast<size_t>(y) * model->iHPCRoiWidth + x]; }
  uint16_t& pixel16(int x, int y) {
    return reinterpret_cast<uint16_t*>(model->pImgBuf.get())[static_cast<size_t>(y) * model->iHPCRoiWidth + x];
  }
  // A frame whose every pixel differs from its neighbours.
  void pattern_frame() {
    for (int y = 0; y < model->iHPCRoiHeight; ++y)
      for (int x = 0; x < model->iHPCRoiWidth; ++x) pixel(x, y) = static_cast<uint8_t>(3 * x + 7 * y);
  }
};

TEST_F(Ktr_HPC_Test, TheSparseRecordPacksByteForByte) {
  std::vector<uint8_t> bitmap(1024);
  bitmap[0x123] = 0xA5;
  int n = 0;
  bool complete = false;
  const auto record = CCameraBase::PackHPCRecord(bitmap.data(), 1024, &n, true, &complete);
  const std::vector<uint8_t> expected = {0x41, 0x53, 0x49, 0x44, 0, 0, 0, 16,
                                         0,    0,    0x32, 0xA5, 0, 0, 0, 0};
  ASSERT_EQ(n, 16);
  EXPECT_EQ(std::vector<uint8_t>(record.get(), record.get() + n), expected);
  EXPECT_TRUE(complete);

  // Raw: the bitmap as it is behind its header.
  const auto raw = CCameraBase::PackHPCRecord(bitmap.data(), 1024, &n, false);
  ASSERT_EQ(n, 1032);
  EXPECT_EQ(std::vector<uint8_t>(raw.get(), raw.get() + 8),
            (std::vector<uint8_t>{0x41, 0x53, 0x49, 0x47, 0, 0, 4, 8}));
  EXPECT_TRUE(std::equal(bitmap.begin(), bitmap.end(), raw.get() + 8));

  // A bitmap of 12 bytes or less has no room for pairs.
  std::vector<uint8_t> tiny(12, 0x01);
  const auto empty = CCameraBase::PackHPCRecord(tiny.data(), 12, &n, true, &complete);
  EXPECT_EQ(n, 8);
  EXPECT_FALSE(complete);
}

TEST_F(Ktr_HPC_Test, AnIndexZeroPairWithAValueIsAnEntryNotASeparator) {
  make_model();  // 64 x 48: a 384-byte bitmap
  std::vector<uint8_t> bitmap(384);
  bitmap[0] = 0x11;
  bitmap[256] = 0x22;
  bitmap[383] = 0x33;
  int n = 0;
  const auto record = CCameraBase::PackHPCRecord(bitmap.data(), 384, &n, true);
  int length = 0;
  const auto back = model->Uncompress(record.get(), n, true, &length);
  ASSERT_TRUE(back);
  ASSERT_EQ(length, 384);
  EXPECT_TRUE(std::equal(bitmap.begin(), bitmap.end(), back.get()));
}

TEST_F(Ktr_HPC_Test, SparseBitmapsRoundTripThroughTheFlash) {
  open_model({.width = 640, .height = 480});
  constexpr int L = 640 * 480 / 8;  // 38,400 bytes, 150 blocks: 149 separators
  std::mt19937 rng(29);
  // Records under one 2048-byte block, over it and not a multiple of it, and exactly two.
  for (const int entries : {500, 1500, 1895}) {
    std::vector<uint8_t> bitmap(L);
    std::vector<int> offsets(L);
    for (int i = 0; i < L; ++i) offsets[i] = i;
    std::shuffle(offsets.begin(), offsets.end(), rng);
    for (int k = 0; k < entries; ++k) bitmap[offsets[k]] = static_cast<uint8_t>(1 + rng() % 255);
    const int n = 8 + 2 * entries + 2 * 149;

    camera.flash.assign(camera.flash.size(), 0xFF);
    camera.clear_log();
    ASSERT_TRUE(model->CompressAndWriteIntoFLASH(bitmap.data(), L, true)) << entries;
    int packed_n = 0;
    const auto packed = CCameraBase::PackHPCRecord(bitmap.data(), L, &packed_n, true);
    ASSERT_EQ(packed_n, n);
    EXPECT_EQ(flash(kHPCAddress, n), std::vector<uint8_t>(packed.get(), packed.get() + n)) << entries;
    EXPECT_EQ(erased_sectors(), std::vector<int>{4});
    // Both requests of every sequence: open, then close.
    const auto commands = camera.requests_of(0xBE);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands.front().setup.value, 0);
    EXPECT_EQ(commands.back().setup.value, 1);

    std::fill_n(model->pHPCMap.get(), 640 * 480, 0);
    ASSERT_TRUE(model->SetHPCStates(true)) << entries;
    EXPECT_TRUE(model->bHPC);
    std::vector<uint8_t> expected(640 * 480);
    for (int k = 0; k < L; ++k)
      for (int b = 0; b < 8; ++b) expected[8 * k + b] = (bitmap[k] >> b) & 1;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), model->pHPCMap.get())) << entries;
    const int flagged = static_cast<int>(std::count(expected.begin(), expected.end(), 1));
    // Mapped onto the full-sensor frame at once.
    EXPECT_FALSE(model->bHPCChanged);
    EXPECT_EQ(model->iHPCCount, flagged);
  }
}

TEST_F(Ktr_HPC_Test, RecordsTheLoaderRefuses) {
  open_model();  // a 384-byte bitmap
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
    const char* line;
  };
  const Case cases[] = {
      {"too long", {0x41, 0x53, 0x49, 0x44, 0x00, 0x03, 0x00, 0x01},
       "[ReadFromFLAHAndUnCompress]: LoadHPCTable: HPC data length too big\n"},
      {"shorter than its header", {0x41, 0x53, 0x49, 0x44, 0, 0, 0, 4},
       "[ReadFromFLAHAndUnCompress]: LoadHPCTable: HPC data length too small\n"},
      {"a raw record where the sparse one belongs", {0x41, 0x53, 0x49, 0x47, 0, 0, 0, 16},
       "[ReadFromFLAHAndUnCompress]: Read SPI Flash get a HPC fail \n"},
      // One separator, then offset 128 of the second block: byte 384, past the bitmap.
      {"an entry past the bitmap", {0x41, 0x53, 0x49, 0x44, 0, 0, 0, 12, 0, 0, 0x08, 0x55},
       "[Uncompress]: Uncompress over flow,block256,x0,y8\n"},
  };
  for (const Case& c : cases) {
    camera.flash.assign(camera.flash.size(), 0xFF);
    put_flash(kHPCAddress, c.record);
    std::fill_n(model->pHPCMap.get(), 64 * 48, 0);
    model->pHPCMap[5] = 1;  // the table in use stays as it is
    Dbg_Capture log;
    EXPECT_FALSE(model->SetHPCStates(true)) << c.what;
    const std::string text = log.take();
    EXPECT_NE(text.find(c.line), std::string::npos) << c.what << "\n" << text;
    EXPECT_NE(text.find("[SetHPCStates]: Load HPC table error\n"), std::string::npos) << c.what;
    EXPECT_FALSE(model->bHPC) << c.what;
    EXPECT_EQ(model->pHPCMap[5], 1) << c.what;
  }
  // Switched off, nothing is read.
  camera.clear_log();
  EXPECT_TRUE(model->SetHPCStates(false));
  EXPECT_TRUE(camera.requests_of(0xC3).empty());
}

TEST_F(Ktr_HPC_Test, AFailingBlockReadIsRetriedTwice) {
  open_model({.width = 640, .height = 480});
  std::vector<uint8_t> bitmap(38400);
  for (int k = 0; k < 1500; ++k) bitmap[static_cast<size_t>(k) * 25] = 0x81;
  ASSERT_TRUE(model->CompressAndWriteIntoFLASH(bitmap.data(), 38400, true));
  // The second block's read fails twice, then once more three times.
  camera.faults.push_back({.request = 0xC3, .skip = 1, .times = 2});
  {
    Dbg_Capture log;
    EXPECT_TRUE(model->SetHPCStates(true));
    const std::string text = log.take();
    EXPECT_NE(Dbg_Capture::entries_of(text, "ReadFromFLAHAndUnCompress")
                  .find("[ReadFromFLAHAndUnCompress]: fail 1\n[ReadFromFLAHAndUnCompress]: fail 1\n"),
              std::string::npos) << text;
  }
  camera.faults.push_back({.request = 0xC3, .skip = 1, .times = 3});
  EXPECT_FALSE(model->SetHPCStates(true));
  EXPECT_FALSE(model->bHPC);
}

TEST_F(Ktr_HPC_Test, WritesThatCannotBeStoredWholeEraseNothing) {
  open_model();
  // A raw record over 0x30000 bytes.
  std::vector<uint8_t> large(0x30000);
  large[7] = 1;
  // A sparse record of a bitmap too dense for it would lose hot pixels.
  std::vector<uint8_t> dense(384, 0xFF);
  for (const auto& [bitmap, sparse] : {std::pair{&large, false}, std::pair{&dense, true}}) {
    camera.clear_log();
    Dbg_Capture log;
    EXPECT_FALSE(model->CompressAndWriteIntoFLASH(bitmap->data(), static_cast<int>(bitmap->size()), sparse));
    EXPECT_NE(log.take().find("[CompressAndWriteIntoFLASH]: SaveHPC: Compressed length too big\n"),
              std::string::npos);
    EXPECT_TRUE(erased_sectors().empty());
    EXPECT_TRUE(camera.requests_of(0xC2).empty());
  }
}

TEST_F(Ktr_HPC_Test, EachBlockIsVerifiedThreeTimesAtMost) {
  open_model();
  std::vector<uint8_t> bitmap(384);
  bitmap[10] = 0x04;
  // Two differences, then a match: written.
  camera.corrupt_flash_reads = 2;
  {
    Dbg_Capture log;
    EXPECT_TRUE(model->CompressAndWriteIntoFLASH(bitmap.data(), 384, true));
    const std::string text = log.take();
    EXPECT_NE(text.find("last fail 0 try again :1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("last fail 0 try again :2\n"), std::string::npos) << text;
  }
  // Three differences fail the write.
  camera.corrupt_flash_reads = 3;
  Dbg_Capture log;
  EXPECT_FALSE(model->CompressAndWriteIntoFLASH(bitmap.data(), 384, true));
  EXPECT_NE(log.take().find("last fail 0 try again :3\n"), std::string::npos);
}

TEST_F(Ktr_HPC_Test, TheCameraIdKeepsTheRestOfItsPage) {
  open_model();
  std::vector<uint8_t> page(256);
  for (int i = 0; i < 256; ++i) page[i] = static_cast<uint8_t>(3 * i + 1);
  put_flash(kIDPage, page);
  uint8_t id[8] = {};
  EXPECT_FALSE(model->GetCameraID(id));  // no "ID" tag

  ASSERT_TRUE(model->SetCameraID(0x0807060504030201ull));
  const auto stored = flash(kIDPage, 256);
  EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.begin() + 10),
            (std::vector<uint8_t>{'I', 'D', 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(std::equal(stored.begin() + 10, stored.end(), page.begin() + 10));
  ASSERT_TRUE(model->GetCameraID(id));
  EXPECT_EQ(std::vector<uint8_t>(id, id + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));

  // The page is read, then each of three write-and-verify attempts reads it back wrong.
  camera.flash_reads_before_corruption = 1;
  camera.corrupt_flash_reads = 3;
  {
    Dbg_Capture log;
    EXPECT_FALSE(model->SetCameraID(42));
    const std::string text = log.take();
    EXPECT_NE(Dbg_Capture::entries_of(text, "WriteSPI")
                  .find("[WriteSPI]: fail 1 try again\n[WriteSPI]: fail 2 try again\n[WriteSPI]: fail 3 try again\n"),
              std::string::npos) << text;
  }
  // A failed erase writes nothing.
  camera.faults.push_back({.request = 0xC4, .value = 1});
  camera.clear_log();
  Dbg_Capture log;
  EXPECT_FALSE(model->SetCameraID(43));
  EXPECT_NE(log.take().find("[WriteSPI]: Erase SPI FLASH sector 7 failed :\n"), std::string::npos);
  EXPECT_TRUE(camera.requests_of(0xC2).empty());
}

TEST_F(Ktr_HPC_Test, TheSensorsHotPixelsOnTheFrameOfAWindowABinAndHardwareBinning) {
  struct Case {
    const char* what;
    int product;
    int width, height, bin, start_x, start_y;
    bool hardware;
    bool offsets;
    std::vector<std::pair<int, int>> hot;  // sensor pixels
    int frame_w, frame_h;
    std::set<std::pair<int, int>> flags;   // frame pixels
  };
  const Case cases[] = {
      {"window", 0x120A, 16, 12, 1, 8, 4, false, false,
       {{8, 4}, {23, 15}, {24, 4}, {7, 4}, {8, 16}}, 16, 12, {{0, 0}, {15, 11}}},
      {"software bin 2: the window before binning", 0x120A, 16, 12, 2, 8, 4, false, false,
       {{8, 4}, {39, 27}, {40, 27}}, 32, 24, {{0, 0}, {31, 23}}},
      {"hardware bin 2", 0x120A, 16, 12, 2, 0, 0, true, false, {{6, 5}, {13, 2}}, 16, 12, {{2, 3}, {7, 0}}},
      // Offsets of bin 2: x of pair 0 is 2, of pair 2 -2; pair 4 ends the even pairs.
      {"hardware bin 2 with offsets", 0x120A, 16, 12, 2, 0, 0, true, true, {{6, 5}, {13, 2}}, 16, 12,
       {{4, 3}, {2, 3}, {7, 0}}},
      {"hardware bin 2 on the half-step cameras", 0x294A, 16, 12, 2, 0, 0, true, false, {{6, 5}, {13, 2}},
       16, 12, {{3, 3}, {6, 1}}},
      {"hardware bin 2 on the D492 Pro's second product ID", 0x492E, 16, 12, 2, 0, 0, true, false,
       {{6, 5}, {13, 2}}, 16, 12, {{3, 3}, {6, 1}}},
      {"hardware bin 4: twice the ROI", 0x120A, 8, 6, 4, 0, 0, true, false, {{6, 5}, {29, 22}}, 16, 12,
       {{2, 3}, {15, 10}}},
  };
  for (const Case& c : cases) {
    make_model({.product_id = c.product});
    model->InitBuffers();
    if (c.offsets) {
      int8_t* bin2 = model->pBinOffsets.get() + 2 * 16;
      bin2[0] = 2;    // pair 0: x
      bin2[4] = -2;   // pair 2: x
    }
    window(c.width, c.height, c.bin, c.start_x, c.start_y, c.hardware);
    set_hot(c.hot);
    EXPECT_EQ(model->iHPCRoiWidth, c.frame_w) << c.what;
    EXPECT_EQ(model->iHPCRoiHeight, c.frame_h) << c.what;
    EXPECT_EQ(frame_flags(), c.flags) << c.what;
    // The list holds the same pixels in row-major order.
    std::vector<int> expected;
    for (const auto& [x, y] : c.flags) expected.push_back(y * c.frame_w + x);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(std::vector<int>(model->pHPCList.get(), model->pHPCList.get() + model->iHPCCount), expected)
        << c.what;
    model.reset();
  }
}

TEST_F(Ktr_HPC_Test, TheTableIsRebuiltOnlyWhenTheWindowOrTheTableChanged) {
  open_model();
  window(16, 12, 1, 0, 0);
  set_hot({{3, 3}});
  Dbg_Capture log;
  model->AdjustHPCTable();
  model->iStartX = 1;
  model->AdjustHPCTable();
  const std::string text = log.take();
  EXPECT_NE(Dbg_Capture::entries_of(text, "AdjustHPCTable")
                .find("[AdjustHPCTable]: not changed, return\n[AdjustHPCTable]: AdjustHPCTable >\n"),
            std::string::npos) << text;
  EXPECT_EQ(frame_flags(), (std::set<std::pair<int, int>>{{2, 3}}));
}

TEST_F(Ktr_HPC_Test, AMonoPixelTakesTheMeanOfItsNeighboursThatAreNotStillToBeRepaired) {
  open_model();
  window(64, 48, 1, 0, 0);
  set_hot({{10, 10}, {11, 10}});
  model->bHPC = true;
  pattern_frame();
  const int up = pixel(10, 9), left = pixel(9, 10), down = pixel(10, 11);
  model->ApplyHPC();
  // Its right neighbour is hot and comes later: three neighbours.
  const int repaired = (up + left + down) / 3;
  EXPECT_EQ(pixel(10, 10), repaired);
  // The next one counts the repaired pixel on its left.
  EXPECT_EQ(pixel(11, 10), (pixel(11, 9) + repaired + pixel(12, 10) + pixel(11, 11)) / 4);
  EXPECT_EQ(pixel(12, 10), 3 * 12 + 70);

  // FixBadPixels on its own: the same neighbours.
  pattern_frame();
  EXPECT_TRUE(model->FixBadPixels(10, 10, 10 * 64 + 10));
  EXPECT_EQ(pixel(10, 10), repaired);
  // Switched off, nothing changes.
  pattern_frame();
  model->bHPC = false;
  model->ApplyHPC();
  EXPECT_EQ(pixel(10, 10), 3 * 10 + 70);
}

TEST_F(Ktr_HPC_Test, ColourEdgesCopyTheSameColourTwoPixelsInward) {
  open_model({.colour = true});
  window(64, 48, 1, 0, 0);
  set_hot({{0, 5}, {1, 6}, {63, 5}, {62, 7}, {10, 0}, {10, 47}, {20, 20}});
  model->bHPC = true;
  pattern_frame();
  const auto at = [&](int x, int y) { return static_cast<uint8_t>(3 * x + 7 * y); };
  model->ApplyHPC();
  EXPECT_EQ(pixel(0, 5), at(2, 5));
  EXPECT_EQ(pixel(1, 6), at(3, 6));
  EXPECT_EQ(pixel(63, 5), at(61, 5));
  EXPECT_EQ(pixel(62, 7), at(60, 7));
  EXPECT_EQ(pixel(10, 0), at(12, 0));   // the top rows take from the right too
  EXPECT_EQ(pixel(10, 47), at(8, 47));  // the bottom rows from the left
  EXPECT_EQ(pixel(20, 20), (at(20, 18) + at(18, 20) + at(22, 20) + at(20, 22)) / 4);
}

TEST_F(Ktr_HPC_Test, RowsAndColumnsAtLeastHalfHotAreReplacedWhole) {
  open_model({.width = 128, .height = 48});
  window(100, 10, 1, 0, 0);
  std::vector<std::pair<int, int>> hot;
  for (int x = 0; x < 100; x += 2) hot.push_back({x, 4});  // 50 of 100: a bad row
  for (const int y : {0, 2, 5, 7, 9}) hot.push_back({71, y});  // 5 of 10: a bad column
  hot.push_back({30, 8});  // a lone pixel stays a listed one
  set_hot(hot);
  EXPECT_EQ(model->iHPCCount, 1);
  model->bHPC = true;
  pattern_frame();
  const auto at = [&](int x, int y) { return static_cast<uint8_t>(3 * x + 7 * y); };
  model->ApplyHPC();
  for (int x = 0; x < 100; ++x) {
    if (x == 71) continue;
    ASSERT_EQ(pixel(x, 4), (at(x, 3) + at(x, 5)) >> 1) << x;
  }
  for (int y = 0; y < 10; ++y) {
    if (y == 4) continue;
    ASSERT_EQ(pixel(71, y), (at(70, y) + at(72, y)) >> 1) << y;
  }
  EXPECT_EQ(pixel(10, 3), at(10, 3));

  // A bad top row has only the row below it.
  set_hot([] {
    std::vector<std::pair<int, int>> top;
    for (int x = 0; x < 100; ++x) top.push_back({x, 0});
    return top;
  }());
  pattern_frame();
  model->ApplyHPC();
  EXPECT_EQ(pixel(40, 0), at(40, 1));
}

TEST_F(Ktr_HPC_Test, SixteenBitRepairsAreClearedToTheADCDepth) {
  for (const auto& [depth, expected] : {std::pair{12, 0x1230}, std::pair{14, 0x1238}, std::pair{16, 0x123B}}) {
    open_model();
    model->iADCBitDepth = depth;
    model->b16BitOutput = true;
    window(64, 48, 1, 0, 0);
    set_hot({{10, 10}, {0, 20}});
    model->bHPC = true;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) pixel16(x, y) = 0x1000;
    pixel16(10, 9) = 0x1237;
    pixel16(9, 10) = 0x123A;
    pixel16(11, 10) = 0x123C;
    pixel16(10, 11) = 0x123F;  // mean 0x123B
    pixel16(1, 20) = 0x0FFF;
    model->ApplyHPC();
    EXPECT_EQ(pixel16(10, 10), expected) << depth;
    EXPECT_EQ(pixel16(0, 20), 0x0FFF) << depth;  // copied, not averaged: as it is
    model.reset();
  }
}

TEST_F(Ktr_HPC_Test, TheListStopsAtOneHundredThousand) {
  open_model({.width = 640, .height = 480});
  window(640, 480, 1, 0, 0);
  std::fill_n(model->pHPCMap.get(), 640 * 480, 0);
  int flagged = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if ((x + y) % 3 == 0) {
        model->pHPCMap[static_cast<size_t>(y) * 640 + x] = 1;
        ++flagged;
      }
  ASSERT_GT(flagged, 100000);
  model->bHPCChanged = true;
  Dbg_Capture log;
  model->AdjustHPCTable();
  const std::string text = log.take();
  EXPECT_EQ(model->iHPCCount, 100000);
  EXPECT_NE(text.find("[AdjustHPCTable]: HPC number over 100000, quit!\n"), std::string::npos);
  EXPECT_NE(text.find("[AdjustHPCTable]: HPC Dead pixel:100000\n"), std::string::npos);
}

TEST_F(Ktr_HPC_Test, TheTableInTheFlashRepairsDeliveredFrames) {
  open_model();
  std::vector<uint8_t> bitmap(64 * 48 / 8);
  const int hot = 20 * 64 + 20;
  bitmap[hot / 8] = static_cast<uint8_t>(1 << (hot % 8));
  ASSERT_TRUE(model->CompressAndWriteIntoFLASH(bitmap.data(), static_cast<int>(bitmap.size()), true));
  model.reset();

  // A camera opened afresh loads its table in InitCamera.
  {
    Dbg_Capture log;
    open_model();
    EXPECT_NE(log.take().find("[SetHPCStates]: Load HPC table success\n"), std::string::npos);
  }
  ASSERT_TRUE(model->bHPC);
  // A dark frame stored with the settings by an earlier test of the program stays out.
  model->DisableDarkSubtract(false);
  ASSERT_TRUE(model->StartCapture(false));
  std::vector<uint8_t> frame(64 * 48);
  ASSERT_TRUE(model->GetImage(frame.data(), static_cast<int>(frame.size()), 5000));
  model->StopCapture();
  const auto counter = static_cast<uint16_t>(frame[2] | (frame[3] << 8));
  const int n = static_cast<int>(frame.size());
  for (int i = 4; i < n - 4; ++i) {
    if (i == hot) continue;
    ASSERT_EQ(frame[i], Sim::SimKtrCamera::frame_byte(counter, i, n)) << i;
  }
  EXPECT_EQ(frame[hot], (frame[hot - 64] + frame[hot - 1] + frame[hot + 1] + frame[hot + 64]) / 4);
}

// Taking the frame out of the ring with its corrections gives byte for byte what the steps give
// one after the other on the whole frame: frames of one band and of several, band edges inside
// rows, clusters whose repairs read repaired neighbours, edges, bad rows and columns, dark
// subtraction with its dead pixels, the gamma table, 16-bit frames, and a read shorter than the
// frame, whose rest the steps still cover.
TEST_F(Ktr_HPC_Test, AFrameTakenFromTheRingIsCorrectedAsTheStepsInTurnCorrectIt) {
  struct Case {
    const char* name;
    int width, height;
    bool colour, wide, dark, gamma;
    int short_by;  // bytes the read leaves out
  };
  const Case cases[] = {
      {"small mono", 64, 48, false, false, false, false, 0},
      {"mono, several bands", 1000, 300, false, false, false, false, 0},
      {"colour, dark and gamma", 900, 260, true, false, true, true, 0},
      {"mono, dark, a short read", 700, 200, false, false, true, true, 3000},
      {"16-bit colour", 800, 170, true, true, false, false, 0},
      {"16-bit mono", 333, 250, false, true, false, false, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    open_model({.colour = t.colour, .width = t.width, .height = t.height});
    window(t.width, t.height, 1, 0, 0);
    std::mt19937 rng(40);
    std::vector<std::pair<int, int>> hot;
    for (int n = 0; n < t.width * t.height / 60; ++n)
      hot.push_back({static_cast<int>(rng() % t.width), static_cast<int>(rng() % t.height)});
    for (int y = 100 % t.height; y < 100 % t.height + 3; ++y)  // a cluster
      for (int x = 30; x < 34; ++x) hot.push_back({x, y});
    for (int x = 0; x < t.width; x += 2) hot.push_back({x, t.height / 2});  // a bad row
    set_hot(hot);
    ASSERT_GT(model->iHPCCount, 0);
    ASSERT_TRUE(model->pHPCBadRows);
    model->bHPC = true;
    model->b16BitOutput = t.wide;
    model->iADCBitDepth = 12;
    const size_t pixels = static_cast<size_t>(t.width) * t.height;
    if (t.dark) {
      model->pDarkRoi = std::make_unique<uint8_t[]>(pixels);
      for (size_t i = 0; i < pixels; ++i) model->pDarkRoi[i] = static_cast<uint8_t>(rng() % 40);
      model->iDarkRoiWidth = t.width;
      model->iDarkRoiHeight = t.height;
      model->iDarkAverage = 9;
      model->iDeadCount = 200;
      model->pDeadList = std::make_unique<int[]>(200);
      for (int n = 0; n < 200; ++n) model->pDeadList[n] = static_cast<int>(rng() % pixels);
      model->bCutDark = true;
    }
    if (t.gamma) model->SetGamma(70);
    const int bytes = static_cast<int>(pixels) * (t.wide ? 2 : 1);
    std::vector<uint8_t> received(static_cast<size_t>(bytes));
    for (auto& b : received) b = static_cast<uint8_t>(rng());
    const int length = bytes - t.short_by;
    // What was left in the work buffer beyond a short read.
    const auto stale = [&] {
      std::fill_n(model->pImgBuf.get(), static_cast<size_t>(bytes), uint8_t{0x77});
      ASSERT_EQ(model->pCirBuff->InsertBuff(received.data(), bytes, 0, 0, 0, 0, 0, 0), 0);
    };

    stale();
    ASSERT_TRUE(model->pCirBuff->ReadBuff(model->pImgBuf.get(), length, 1000));
    if (!t.wide) {
      model->ApplyDarkSubtract();
      if (model->iGamma != 50)
        model->imgProc.ApplyLUT8(model->pImgBuf.get(), model->abyGammaLUT8, t.width, t.height);
    }
    model->ApplyHPC();
    const std::vector<uint8_t> in_turn(model->pImgBuf.get(), model->pImgBuf.get() + bytes);

    stale();
    ASSERT_TRUE(model->ReceiveFrame(length, 1000));
    const std::vector<uint8_t> at_once(model->pImgBuf.get(), model->pImgBuf.get() + bytes);
    ASSERT_NE(in_turn, received);
    size_t first = 0;
    while (first < in_turn.size() && in_turn[first] == at_once[first]) ++first;
    EXPECT_EQ(first, in_turn.size()) << "first difference at byte " << first;

    // No frame within the wait: nothing is taken and the buffer stays.
    EXPECT_FALSE(model->ReceiveFrame(length, 0));
    EXPECT_EQ(std::vector<uint8_t>(model->pImgBuf.get(), model->pImgBuf.get() + bytes), at_once);
    model.reset();
  }
}

}  // namespace
