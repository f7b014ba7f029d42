// Dark frames over the tests' model with real BMP files in a temporary folder: the grey BMP
// writer checked by its bytes and by ImageMagick, the loader's results and log lines, the
// dark frame kept through failed loads, the frame cut to a window, a bin and hardware
// binning, its mean and dead pixels, the subtraction and its clamps, the collection of frames
// into a dark frame, and the stored dark frame loaded with the settings.

#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "Ktr_Model_Test.h"
#include "support/Child_Process.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

namespace {

namespace fs = std::filesystem;

// Checks a dark frame's whole life on a 64 x 48 model: written as a grey BMP, loaded, cut to the
// current window into pDarkRoi, then subtracted from image data. The fixture writes files into a
// folder under the test home, sets the window fields directly and reads the model's buffers.
// Loading also works out the mean and the dead pixel list, which the subtraction and the pixel
// correction then use. After the window or binning fields change, AdjustDarkBuff has to run before
// pDarkRoi is read. The byte readers here let the file be checked without the model's own loader.
uint32_t le32(const std::string& s, size_t at) {
  // Each char goes through uint8_t first, since a signed char of 0x80 or more would spread ones
  // over the higher bytes. The top byte is widened to uint32_t so that its shift by 24 cannot run
  // into the sign bit of an int.
  return static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8) |
         (static_cast<uint8_t>(s[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
}
uint16_t le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}

// Holds the temporary folder and the helpers for 64 x 48 dark frames. The pixel index is y * 64 +
// x throughout.
class Ktr_Dark_Test : public Ktr_Model_Test {
 protected:
  // folder_ is declared last but is still initialised before this body runs, so it can be used
  // here.
  Ktr_Dark_Test() { fs::create_directories(folder_); }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  // A BMP of our own, for the files the camera's writer would never make.
  static void write_bmp(const std::string& file, const char* type, int width, int height, int bits,
                        const std::vector<uint8_t>& pixels, size_t cut_at = std::string::npos) {
    // 1078 bytes come before the pixels: 14 of file header, 40 of information block and 256
    // palette entries of 4 bytes. The palette is left at zero.
    std::string b(1078, '\0');
    const auto put32 = [&](size_t at, uint32_t v) {
      // BMP fields are stored low byte first whatever the host's byte order.
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = type[0];
    b[1] = type[1];
    // The size comes from the pixels passed in, not from width and height, so a case can give a
    // wrong dimension and change nothing else.
    put32(2, static_cast<uint32_t>(1078 + pixels.size()));
    put32(10, 1078);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = static_cast<char>(bits);
    b.append(pixels.begin(), pixels.end());
    // The cut comes last, so a shortened file still carries header fields that describe the whole
    // one.
    if (cut_at != std::string::npos) b.resize(cut_at);
    write_file(file, b);
  }

  // A 64 x 48 dark frame: `value` everywhere, with some pixels set apart.
  static std::vector<uint8_t> dark(uint8_t value, std::vector<std::pair<int, uint8_t>> pixels = {}) {
    std::vector<uint8_t> d(64 * 48, value);
    // An index outside 0..3071 would write past the vector; nothing checks it here.
    for (const auto& [index, v] : pixels) d[static_cast<size_t>(index)] = v;
    return d;
  }

  // Goes through the real writer and returns the loader's result code, 1 on success. A failed
  // write is reported but does not stop the load.
  int load(const std::vector<uint8_t>& pixels, const std::string& name = "dark.bmp") {
    EXPECT_TRUE(CCameraBase::WriteGreyBMP(64, 48, pixels.data(), path(name).c_str()));
    return model->LoadBMPFromFile(path(name).c_str());
  }

  // Returns a copy, so a later AdjustDarkBuff does not change what the test already holds.
  // pDarkRoi has to exist, which means a dark frame must have been loaded.
  std::vector<uint8_t> dark_roi() const {
    return {model->pDarkRoi.get(),
            model->pDarkRoi.get() + static_cast<size_t>(model->iDarkRoiWidth) * model->iDarkRoiHeight};
  }

  // Sets the fields without going through any setter, so no rounding, no clamping and no
  // recomputation of the dark frame takes place. The caller runs AdjustDarkBuff next.
  void window(int width, int height, int bin, int x, int y, bool hardware = false) {
    model->iRoiWidth = width;
    model->iRoiHeight = height;
    model->iBin = bin;
    model->iStartX = x;
    model->iStartY = y;
    model->bHardwareBin = hardware;
  }

 private:
  std::string folder_ = test_home() + "/darks";
};

TEST_F(Ktr_Dark_Test, TheWriterMakesAGreyBmpThatReadsBackUnchanged) {
  make_model();
  std::vector<uint8_t> pixels(64 * 48);
  // Row y starts at 65 * y modulo 256, different for each of the 48 rows, so flipped, swapped or
  // shifted rows would show in the comparison.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 5 + i / 64);
  const std::string file = path("written.bmp");
  ASSERT_TRUE(CCameraBase::WriteGreyBMP(64, 48, pixels.data(), file.c_str()));
  keep_artefact(file, "ktr_dark_frame.bmp");

  const std::string b = read_file(file);
  ASSERT_EQ(b.size(), 1078u + 64 * 48);
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(le32(b, 2), 1078u + 64 * 48);
  EXPECT_EQ(le32(b, 6), 0u);
  EXPECT_EQ(le32(b, 10), 1078u);
  EXPECT_EQ(le32(b, 14), 40u);
  EXPECT_EQ(le32(b, 18), 64u);
  EXPECT_EQ(le32(b, 22), 48u);
  EXPECT_EQ(le16(b, 26), 1);
  EXPECT_EQ(le16(b, 28), 8);
  EXPECT_EQ(le32(b, 30), 0u);
  EXPECT_EQ(le32(b, 34), 64u * 48);
  EXPECT_EQ(le32(b, 38), 0u);
  EXPECT_EQ(le32(b, 42), 0u);
  EXPECT_EQ(le32(b, 46), 256u);
  EXPECT_EQ(le32(b, 50), 0u);
  // A grey palette: entry i has i for blue, green and red and 0 in its fourth byte, so entry 2
  // reads as 0x020202.
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(le32(b, 54 + 4 * static_cast<size_t>(i)), static_cast<uint32_t>(i * 0x010101)) << i;
  EXPECT_EQ(b.substr(1078), std::string(pixels.begin(), pixels.end()));  // first row first

  // A second reader that shares no code with the writer has to agree on the format, the size and
  // the 8 bits.
  Child_Options identify;
  identify.args = {"-format", "%m %w %h %z", file};
  const Child_Result seen = run_child("/usr/bin/identify", identify);
  EXPECT_EQ(seen.exit_status, 0) << seen.err;
  EXPECT_EQ(seen.out, "BMP3 64 48 8");

  // Loaded and saved again: the same bytes in the same rows.
  ASSERT_EQ(model->LoadBMPFromFile(file.c_str()), 1);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), model->pDarkBuf.get()));
  ASSERT_TRUE(model->SaveBMPToFile(path("saved.bmp").c_str()));
  EXPECT_EQ(read_file(path("saved.bmp")), b);
  // Saving also makes the saved file the recorded dark frame path, in place of the one loaded
  // before.
  EXPECT_EQ(std::string(model->szDarkBMPPath), path("saved.bmp"));
  // The writer does not create folders: a path into one that is missing gives false.
  EXPECT_FALSE(CCameraBase::WriteGreyBMP(64, 48, pixels.data(), (path("no such folder") + "/x.bmp").c_str()));
}

TEST_F(Ktr_Dark_Test, TheLoadersResultsAndLogLines) {
  make_model();
  const auto pixels = dark(10);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    int result;
    std::string line;
  };
  // Each bad file differs from a good one in a single respect. The wrong sizes still carry 64 * 48
  // pixel bytes, so only the header can cause the refusal. The cuts at 10 and 30 fall inside the
  // file header, which ends at 14, and the information block, which ends at 54; the last cut takes
  // one pixel byte. A wrong size or short pixel data gives 7, an unusable header 0.
  const Case cases[] = {
      {"a grey BMP of the sensor's size", [&](const std::string& f) { CCameraBase::WriteGreyBMP(64, 48, pixels.data(), f.c_str()); },
       1, "Open file %s --> succeed!\n"},
      {"one pixel narrower", [&](const std::string& f) { write_bmp(f, "BM", 63, 48, 8, dark(10)); }, 7,
       "bmp width err: iMaxWidth=64 Wbmp=63\n"},
      {"one row lower", [&](const std::string& f) { write_bmp(f, "BM", 64, 47, 8, dark(10)); }, 7, "bmp height err\n"},
      {"24 bits per pixel", [&](const std::string& f) { write_bmp(f, "BM", 64, 48, 24, dark(10)); }, 0,
       "bmp biBitCount err\n"},
      {"a foreign type", [&](const std::string& f) { write_bmp(f, "PN", 64, 48, 8, dark(10)); }, 0, "bmp header err\n"},
      {"a short header", [&](const std::string& f) { write_bmp(f, "BM", 64, 48, 8, {}, 10); }, 0,
       "Read bmp header failed!\n"},
      {"a short information block", [&](const std::string& f) { write_bmp(f, "BM", 64, 48, 8, {}, 30); }, 0,
       "Read bmp information failed!\n"},
      {"too few pixel bytes", [&](const std::string& f) { write_bmp(f, "BM", 64, 48, 8, dark(10), 1078 + 64 * 48 - 1); },
       7, "Read bmp data failed!\n"},
  };
  // A dark frame in use that no failed load may disturb.
  ASSERT_EQ(load(dark(77), "in_use.bmp"), 1);
  for (const Case& c : cases) {
    const std::string file = path("case.bmp");
    c.make(file);
    std::string line = c.line;
    // The table is written before the path is known, so the path goes in here where the logged
    // line has it.
    if (const auto at = line.find("%s"); at != std::string::npos) line.replace(at, 2, file);
    Dbg_Capture log;
    EXPECT_EQ(model->LoadBMPFromFile(file.c_str()), c.result) << c.what;
    EXPECT_NE(log.take().find("[LoadBMPFromFile]: " + line), std::string::npos) << c.what;
    EXPECT_TRUE(model->bCutDark) << c.what;
    ASSERT_TRUE(model->pDarkBuf) << c.what;
    // The two frames differ at every pixel, 10 against 77, so one pixel tells which of them is in
    // use.
    EXPECT_EQ(model->pDarkBuf[100], c.result == 1 ? 10 : 77) << c.what;
    if (c.result == 1) {
      // The successful case replaced the frame in use, so it is loaded again; the failures that
      // follow are judged against 77.
      ASSERT_EQ(load(dark(77), "in_use.bmp"), 1);
    }
  }
  // Failed loads must not leave their own path behind, or the settings would later name a file
  // that was never in use.
  EXPECT_EQ(std::string(model->szDarkBMPPath), path("in_use.bmp"));

  // A missing file switches the subtraction off and frees the dark frame.
  Dbg_Capture log;
  // A file that cannot be opened is treated unlike a damaged one: the damaged files above left the
  // old frame working, while this one, with result 6, drops it.
  EXPECT_EQ(model->LoadBMPFromFile(path("missing.bmp").c_str()), 6);
  EXPECT_NE(log.take().find("[LoadBMPFromFile]: Open file " + path("missing.bmp") + " failed!\n"), std::string::npos);
  EXPECT_FALSE(model->bCutDark);
  EXPECT_FALSE(model->pDarkBuf);
  EXPECT_FALSE(model->pDarkRoi);
}

TEST_F(Ktr_Dark_Test, PixelsMoreThanThirtyAboveTheMeanAreDead) {
  make_model();
  // Mean 10: 41 is dead, 40 is not.
  Dbg_Capture log;
  // The sum is 3072 * 10 + 31 + 30, so the whole-number mean stays 10 and the limit is 40. A pixel
  // has to be above the limit, not on it.
  ASSERT_EQ(load(dark(10, {{100, 41}, {200, 40}})), 1);
  const std::string text = log.take();
  EXPECT_EQ(model->iDarkAverage, 10);
  ASSERT_EQ(model->iDeadCount, 1);
  EXPECT_EQ(model->pDeadList[0], 100);
  // Only the lines logged by AdjustDarkBuff are compared, since another thread may write in
  // between. The spelling has to match the logged text exactly.
  EXPECT_NE(Dbg_Capture::entries_of(text, "AdjustDarkBuff")
                .find("[AdjustDarkBuff]: avarage:10\n[AdjustDarkBuff]: Dead pixel:1\n"),
            std::string::npos) << text;

  // Each frame's dead pixel takes the mean of its left and right neighbours.
  model->InitBuffers();
  for (int i = 0; i < 64 * 48; ++i) model->pImgBuf[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  model->ApplyHPC();
  EXPECT_EQ(model->pImgBuf[100], (99 + 101) / 2);
  EXPECT_EQ(model->pImgBuf[200], 200);
  // Not while the subtraction is off.
  model->pImgBuf[100] = 0;
  // Pixel 100 was set to 0 first: a correction would bring it back to (99 + 101) / 2 = 100, so a 0
  // that stays shows that bCutDark governs this step too.
  model->bCutDark = false;
  model->ApplyHPC();
  EXPECT_EQ(model->pImgBuf[100], 0);
}

TEST_F(Ktr_Dark_Test, TheSubtractionKeepsTheBlackLevelWithinItsClamps) {
  make_model();
  model->InitBuffers();
  // With automatic exposure on, a short exposure would skip the subtraction, and these rows would
  // then test nothing.
  model->bAutoExp = false;
  struct Case {
    const char* what;
    uint8_t dark_value, pixel;
    int expected;
  };
  // Dark frames of mean 10 and 30: pixel 501 balances pixel 500 about the mean.
  for (const auto& [mean, rows] : {std::pair{10, std::vector<Case>{{"below the dark", 20, 15, 10},
                                                                    {"above the dark", 20, 25, 15}}},
                                   std::pair{30, std::vector<Case>{{"cut at 255", 20, 250, 255}}}}) {
    for (const Case& c : rows) {
      auto d = dark(static_cast<uint8_t>(mean));
      d[500] = c.dark_value;
      // For mean 10 and dark 20 the partner is 0, for mean 30 it is 40. The sum, and so the mean,
      // is then exactly that of a flat frame.
      d[501] = static_cast<uint8_t>(2 * mean - c.dark_value);
      ASSERT_EQ(load(d), 1);
      ASSERT_EQ(model->iDarkAverage, mean);
      model->pImgBuf[500] = c.pixel;
      model->ApplyDarkSubtract();
      EXPECT_EQ(model->pImgBuf[500], c.expected) << c.what;
    }
  }

  // Automatic short exposures are left alone.
  ASSERT_EQ(load(dark(10, {{500, 20}})), 1);
  // Under automatic exposure the limit is 500000 us, and that value itself is subtracted. With
  // manual exposure the length does not matter. A subtracted pixel becomes 100 - 20 + 10 = 90.
  for (const auto& [automatic, exposure, subtracted] :
       {std::tuple{true, 300000, false}, std::tuple{true, 499999, false}, std::tuple{true, 500000, true},
        std::tuple{false, 300000, true}}) {
    model->bAutoExp = automatic;
    model->lExpTimeUs = exposure;
    model->pImgBuf[500] = 100;
    model->ApplyDarkSubtract();
    EXPECT_EQ(model->pImgBuf[500], subtracted ? 90 : 100) << automatic << " " << exposure;
  }
  model->bAutoExp = false;
  // Manual exposure stays set, so this call alone accounts for the pixel being left at 100.
  model->DisableDarkSubtract(false);
  model->pImgBuf[500] = 100;
  model->ApplyDarkSubtract();
  EXPECT_EQ(model->pImgBuf[500], 100);
}

TEST_F(Ktr_Dark_Test, TheDarkFrameOnTheFrameOfAWindowABinAndHardwareBinning) {
  make_model();
  std::vector<uint8_t> d(64 * 48);
  // 251 does not divide evenly into rows of 64, so a cut taken from the wrong row or column gives
  // other values.
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i % 251);
  ASSERT_EQ(load(d), 1);
  const auto sensor = [&](int x, int y) { return d[static_cast<size_t>(y) * 64 + x]; };

  // A window: its pixels as they are.
  window(16, 12, 1, 8, 4);
  model->AdjustDarkBuff();
  ASSERT_EQ(model->iDarkRoiWidth, 16);
  ASSERT_EQ(model->iDarkRoiHeight, 12);
  auto roi = dark_roi();
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(roi[static_cast<size_t>(y) * 16 + x], sensor(8 + x, 4 + y));

  // Software bin 2: the window before binning.
  window(16, 12, 2, 8, 4);
  model->AdjustDarkBuff();
  // Software binning happens after the frame is read, so the dark frame has to cover all the
  // pixels that go into it: 16 * 2 by 12 * 2.
  ASSERT_EQ(model->iDarkRoiWidth, 32);
  ASSERT_EQ(model->iDarkRoiHeight, 24);
  roi = dark_roi();
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(roi[static_cast<size_t>(y) * 32 + x], sensor(8 + x, 4 + y));

  // Hardware bin 2: each pixel of the binned frame from the four of its colour, a quarter each.
  ASSERT_EQ(load(dark(0, {{1 * 64 + 2, 200}, {3 * 64 + 0, 201}})), 1);
  window(16, 12, 2, 0, 0, true);
  model->AdjustDarkBuff();
  ASSERT_EQ(model->iDarkRoiWidth, 16);
  roi = dark_roi();
  // 50 + 50 = 100: each pixel is added as its own quarter.
  EXPECT_EQ(roi[1 * 16 + 0], 200 / 4 + 201 / 4);  // (2, 1) and (0, 3): column 0, row 1
  // Every other one of the 192 cells stays 0, so nothing leaked into a neighbouring colour.
  EXPECT_EQ(std::count(roi.begin(), roi.end(), 0), 16 * 12 - 1);
  // An x offset of 2 for even columns moves (2, 1) one cell to the right; (0, 3) stays.
  model->pBinOffsets[2 * 16 + 0] = 2;
  model->AdjustDarkBuff();
  roi = dark_roi();
  // One cell of the same colour to the right is two columns on, hence column 2 and not 1.
  EXPECT_EQ(roi[1 * 16 + 2], 200 / 4);
  EXPECT_EQ(roi[1 * 16 + 0], 201 / 4);
  // 127 leaves the pixel where it was: the sum below again finds both pixels in one cell.
  model->pBinOffsets[2 * 16 + 0] = 127;
  // Summed instead of averaged: saturated at 255.
  model->bDarkBinSum = true;
  model->AdjustDarkBuff();
  // 200 + 201 = 401 is cut to 255. Either pixel alone would stay below 255, so this also shows
  // that both were added.
  EXPECT_EQ(dark_roi()[1 * 16 + 0], 255);
  model->bDarkBinSum = false;

  // Hardware bin 4: twice the ROI each way.
  window(8, 6, 4, 0, 0, true);
  model->AdjustDarkBuff();
  // Hardware does 2 x 2 of the 4 x 4, so the frame to be corrected is 8 * 2 by 6 * 2.
  EXPECT_EQ(model->iDarkRoiWidth, 16);
  EXPECT_EQ(model->iDarkRoiHeight, 12);
}

TEST_F(Ktr_Dark_Test, FramesAreCollectedIntoADarkFrame) {
  make_model();
  model->InitBuffers();
  // The count falls by one just above 100, 325, 550 and 775 ms, and each limit is tried on both
  // sides. From 776 ms on a single frame is enough.
  for (const auto& [exposure_ms, frames] : {std::pair{10, 5}, std::pair{100, 5}, std::pair{101, 4}, std::pair{325, 4},
                                            std::pair{326, 3}, std::pair{550, 3}, std::pair{551, 2}, std::pair{775, 2},
                                            std::pair{776, 1}, std::pair{5000, 1}}) {
    model->lExpTimeUs = static_cast<int64_t>(exposure_ms) * 1000;
    EXPECT_EQ(model->StartDarkCollection(true), frames) << exposure_ms;
  }
  model->lExpTimeUs = 10000;
  // Starts afresh after the many starts above, none of which collected a frame; anything left of
  // them would spoil the sums below.
  ASSERT_EQ(model->StartDarkCollection(true), 5);
  for (int k = 0; k < 5; ++k) {
    std::fill_n(model->pImgBuf.get(), 64 * 48, static_cast<uint8_t>(50 + k));
    // 250 divides by 5 without a remainder, so this pixel comes back as exactly 250.
    model->pImgBuf[7] = 250;
    model->AccumulateDarkFrame();
    // The fifth frame, k = 4, completes the count and ends the collection without a further call.
    EXPECT_EQ(model->bDarkCollect, k < 4);
  }
  // The division comes before the sum and is cut each time: 50 to 54 all give 10, so the result is
  // 50 and not the true mean of 52.
  EXPECT_EQ(model->pDarkBuf[0], 10 + 10 + 10 + 10 + 10);  // (50 + k) / 5 each
  EXPECT_EQ(model->pDarkBuf[7], 250);
  EXPECT_EQ(model->iDarkAverage, 50);
  // The mean and the dead list are worked out when collection ends, as they are after a load: 250
  // is above 50 + 30.
  EXPECT_EQ(model->iDeadCount, 1);
  // Not collecting: nothing changes.
  model->pImgBuf[0] = 255;
  model->AccumulateDarkFrame();
  EXPECT_EQ(model->pDarkBuf[0], 50);
}

TEST_F(Ktr_Dark_Test, TheStoredDarkFrameIsLoadedWithTheSettings) {
  make_model();
  const std::string file = path("stored.bmp");
  ASSERT_TRUE(CCameraBase::WriteGreyBMP(64, 48, dark(12, {{5, 90}}).data(), file.c_str()));
  ASSERT_EQ(model->LoadBMPFromFile(file.c_str()), 1);
  // Stores the settings from which the next model finds the dark frame again.
  model->SaveSetting();
  // The first model has to be gone before the next one starts, so that what follows can only come
  // from the stored settings and the file.
  model.reset();

  make_model();
  EXPECT_TRUE(model->bCutDark);
  ASSERT_TRUE(model->pDarkBuf);
  EXPECT_EQ(model->pDarkBuf[5], 90);
  EXPECT_EQ(model->iRoiWidth, 64);
  EXPECT_EQ(model->iRoiHeight, 48);
  EXPECT_EQ(model->iBin, 1);
  EXPECT_EQ(model->iDarkRoiWidth, 64);
  // Pixel 5 holds 90, above 12 + 30, so the dead list was rebuilt from the loaded file.
  EXPECT_EQ(model->iDeadCount, 1);
  EXPECT_EQ(std::string(model->szDarkBMPPath), file);
  model.reset();

  // Gone by the next start: the subtraction is off.
  fs::remove(file);
  make_model();
  EXPECT_FALSE(model->bCutDark);
  EXPECT_FALSE(model->pDarkBuf);
}

TEST_F(Ktr_Dark_Test, DeliveredFramesAreSubtracted) {
  open_model();
  // Keeps the subtraction independent of the exposure time, as in the clamp test.
  model->bAutoExp = false;
  camera.frame_level = 100;
  // 30 is within 10 + 30, so pixel 300 is not dead and its delivered value comes from the
  // subtraction, not from its neighbours.
  ASSERT_EQ(load(dark(10, {{300, 30}})), 1);
  ASSERT_TRUE(model->StartCapture(false));
  std::vector<uint8_t> frame(64 * 48);
  ASSERT_TRUE(model->GetImage(frame.data(), static_cast<int>(frame.size()), 5000));
  model->StopCapture();
  EXPECT_EQ(frame[200], 100);  // 100 - 10 + 10
  EXPECT_EQ(frame[300], 80);   // 100 - 30 + 10
}

}  // namespace
