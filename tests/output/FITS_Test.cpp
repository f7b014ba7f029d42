// FITS files checked by fitsverify and read back through cfitsio: image layout and depth,
// pixels, the program's keywords with their exposure texts, the control keywords, the user's
// keyword lists, and what a failing disk leaves behind.

#include <fitsio.h>
#include <gtest/gtest.h>
#include <linux/magic.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Output_Fixture.h"
#include "app/Capture_State.h"
#include "output/FITS_Processor.h"
#include "sim/Sim_File_System.h"
#include "support/Log_Capture.h"

namespace {

using namespace Output_Test;
using Orvix::FITS_Processor;

// A FITS file opened by cfitsio, read-only.
class Fits_File {
 public:
  explicit Fits_File(const std::string& path) {
    fits_open_file(&file_, path.c_str(), READONLY, &status_);
  }
  ~Fits_File() {
    int status = 0;
    if (file_) fits_close_file(file_, &status);
  }
  bool is_open() const { return file_ != nullptr && status_ == 0; }

  bool has(const char* key) {
    char card[FLEN_CARD];
    int status = 0;
    return fits_read_card(file_, key, card, &status) == 0;
  }
  std::string text(const char* key, std::string* comment = nullptr) {
    char value[FLEN_VALUE] = {}, note[FLEN_COMMENT] = {};
    int status = 0;
    fits_read_key(file_, TSTRING, key, value, note, &status);
    if (comment) *comment = note;
    return status ? "<missing " + std::string(key) + ">" : value;
  }
  long long integer(const char* key, std::string* comment = nullptr) {
    long long value = -123456;
    char note[FLEN_COMMENT] = {};
    int status = 0;
    fits_read_key(file_, TLONGLONG, key, &value, note, &status);
    if (comment) *comment = note;
    return value;
  }
  double real(const char* key, std::string* comment = nullptr) {
    double value = NAN;
    char note[FLEN_COMMENT] = {};
    int status = 0;
    fits_read_key(file_, TDOUBLE, key, &value, note, &status);
    if (comment) *comment = note;
    return value;
  }
  // A text value, with what continued cards hold of it.
  std::string long_text(const char* key) {
    char* value = nullptr;
    int status = 0;
    fits_read_key_longstr(file_, key, &value, nullptr, &status);
    std::string out = status ? "<missing " + std::string(key) + ">" : value;
    if (value) fits_free_memory(value, &status);
    return out;
  }
  // The raw value as it stands in the card, for keywords whose type matters.
  std::string card_value(const char* key) {
    char value[FLEN_VALUE] = {}, note[FLEN_COMMENT] = {};
    int status = 0;
    fits_read_keyword(file_, key, value, note, &status);
    return value;
  }
  // Every card of the header but END, without its trailing blanks.
  std::vector<std::string> cards() {
    int count = 0, more = 0, status = 0;
    fits_get_hdrspace(file_, &count, &more, &status);
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) {
      char card[FLEN_CARD] = {};
      fits_read_record(file_, i, card, &status);
      std::string c = card;
      c.erase(c.find_last_not_of(' ') + 1);
      out.push_back(c);
    }
    return out;
  }
  std::vector<long long> axes() {
    int naxis = 0;
    int status = 0;
    fits_get_img_dim(file_, &naxis, &status);
    std::vector<long long> out(static_cast<size_t>(naxis));
    fits_get_img_sizell(file_, naxis, out.data(), &status);
    return out;
  }
  template <typename Sample>
  std::vector<Sample> pixels(size_t count) {
    if (!is_open()) {
      ADD_FAILURE() << "cfitsio cannot open the file";
      return {};
    }
    std::vector<Sample> out(count);
    int status = 0, any_null = 0;
    const int type = sizeof(Sample) == 1 ? TBYTE : TUSHORT;
    fits_read_img(file_, type, 1, LONGLONG(count), nullptr, out.data(), &any_null, &status);
    EXPECT_EQ(status, 0);
    return out;
  }

 private:
  fitsfile* file_ = nullptr;
  int status_ = 0;
};

// fitsverify's verdict: no error and no warning.
void expect_verified(const std::string& path) {
  const auto r = run_tool("/usr/bin/fitsverify", {path});
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Verification found 0 warning(s) and 0 error(s)."), std::string::npos)
      << r.out;
}

class FITS : public testing::Test {
 protected:
  void SetUp() override {
    set_time_zone("AAA-02:00");  // UTC+02:00
    folder = fresh_folder();
    settings = naming(folder, ".fits");
    settings.fits_metadata.reset_keywords();
    state.exposure = 20000;
    state.exposure_units = 1000;
    state.sensor_temperature = 12;
    state.binning = 2;
    clock.wall = utc_time(2023, 8, 14, 20, 15, 7);
  }
  std::string path(int index, const char* plane = "") const {
    char name[64];
    std::snprintf(name, sizeof name, "/Jupiter__%06d%s__data.fits", index, plane);
    return folder + name;
  }
  std::unique_ptr<FITS_Processor> writer(uint16_t w, uint16_t h, uint16_t channels,
                                         uint16_t depth, Sim::Sim_File_System* disk = nullptr) {
    return std::make_unique<FITS_Processor>(settings, state, ranges.data(), supported.data(), w,
                                            h, channels, depth, 0, error,
                                            Orvix::Output_Seams{disk, &clock});
  }

  // One 8 x 4 mono 8-bit frame written as the first file of a run (`path(41)`).
  bool write_one_frame() {
    const auto frame = pattern<uint8_t>(32);
    return writer(8, 4, 1, 8)->write_frame8(frame.data());
  }

  std::string folder;
  User_Settings settings;
  Capture_State state;
  Test_Clock clock;
  std::string error;
  std::vector<int32_t> ranges = std::vector<int32_t>(56 * 3, 0);
  std::vector<uint8_t> supported = std::vector<uint8_t>(56, 0);
};

TEST_F(FITS, MonoFramesOfBothDepths) {
  const uint16_t w = 33, h = 7;  // odd sizes: nothing is padded
  {
    auto fits = writer(w, h, 1, 8);
    const auto frame = pattern<uint8_t>(size_t(w) * h);
    ASSERT_TRUE(fits->write_frame8(frame.data())) << error;
    expect_verified(path(41));
    Fits_File f(path(41));
    ASSERT_TRUE(f.is_open());
    EXPECT_EQ(f.integer("BITPIX"), 8);
    EXPECT_EQ(f.axes(), (std::vector<long long>{w, h}));
    EXPECT_FALSE(f.has("BZERO"));
    EXPECT_EQ(f.pixels<uint8_t>(frame.size()), frame);
    keep_artefact(path(41), "fits_mono8.fits");
  }
  {
    auto fits = writer(w, h, 1, 16);
    auto frame = pattern<uint16_t>(size_t(w) * h);
    frame[0] = 65535;
    frame[1] = 0;
    frame[2] = 32768;
    ASSERT_TRUE(fits->write_frame16(frame.data())) << error;
    expect_verified(path(42));
    Fits_File f(path(42));
    EXPECT_EQ(f.integer("BITPIX"), 16);
    EXPECT_EQ(f.integer("BZERO"), 32768);
    EXPECT_EQ(f.integer("BSCALE"), 1);
    EXPECT_EQ(f.pixels<uint16_t>(frame.size()), frame);
    keep_artefact(path(42), "fits_mono16.fits");
  }
  EXPECT_EQ(settings.index, 43);
}

TEST_F(FITS, ColourFrameAsOneCubeOrThreePlanes) {
  const uint16_t w = 20, h = 9;
  const size_t pixels = size_t(w) * h;
  for (const int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    const auto frame8 = pattern<uint8_t>(pixels * 3, 5);
    const auto frame16 = pattern<uint16_t>(pixels * 3, 5);
    const auto plane = [&](int p) {
      std::vector<uint16_t> out(pixels);
      for (size_t i = 0; i < pixels; ++i)
        out[i] = depth == 8 ? frame8[3 * i + p] : frame16[3 * i + p];
      return out;
    };
    const auto read = [&](Fits_File& f, size_t count) {
      std::vector<uint16_t> out;
      if (depth == 8) {
        const auto p = f.pixels<uint8_t>(count);
        out.assign(p.begin(), p.end());
      } else {
        out = f.pixels<uint16_t>(count);
      }
      return out;
    };
    const auto write = [&](FITS_Processor& fits) {
      return depth == 8 ? fits.write_frame8(frame8.data()) : fits.write_frame16(frame16.data());
    };

    // One three-plane image: red, green and blue planes one after the other.
    settings.fits_colour_type = 0;
    int index = settings.index;
    {
      auto fits = writer(w, h, 3, uint16_t(depth));
      ASSERT_TRUE(write(*fits)) << error;
    }
    expect_verified(path(index));
    {
      Fits_File f(path(index));
      EXPECT_EQ(f.axes(), (std::vector<long long>{w, h, 3}));
      EXPECT_EQ(f.integer("COLRCCD"), 1);
      auto all = read(f, pixels * 3);
      for (int p = 0; p < 3; ++p)
        EXPECT_EQ(std::vector<uint16_t>(all.begin() + p * pixels, all.begin() + (p + 1) * pixels),
                  plane(p));
    }
    keep_artefact(path(index), depth == 8 ? "fits_rgb8_cube.fits" : "fits_rgb16_cube.fits");

    // One file per plane, each taking the next index, with the same keywords.
    settings.fits_colour_type = 1;
    index = settings.index;
    {
      auto fits = writer(w, h, 3, uint16_t(depth));
      ASSERT_TRUE(write(*fits)) << error;
      ASSERT_TRUE(write(*fits)) << error;
    }
    const char* names[3] = {"__R", "__G", "__B"};
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE(names[p]);
      const std::string file = path(index + p, names[p]);
      expect_verified(file);
      Fits_File f(file);
      EXPECT_EQ(f.axes(), (std::vector<long long>{w, h}));
      EXPECT_EQ(read(f, pixels), plane(p));
      EXPECT_EQ(f.text("SWCREATE"), "Orvix Capture (1.3.15.1)");
      EXPECT_EQ(f.integer("XBINNING"), 2);
      keep_artefact(file, std::string(depth == 8 ? "fits_rgb8_plane" : "fits_rgb16_plane") +
                              names[p] + ".fits");
    }
    EXPECT_TRUE(fs::exists(path(index + 3, "__R")));  // the second frame starts at +3
    EXPECT_EQ(settings.index, index + 6);
  }
}

TEST_F(FITS, ProgramKeywords) {
  state.raw_bayer = false;
  ASSERT_TRUE(write_one_frame()) << error;
  Fits_File f(path(41));
  std::string comment;
  EXPECT_EQ(f.integer("COLRCCD", &comment), 0);
  EXPECT_EQ(comment, "Colour = 1, Greyscale = 0");
  EXPECT_FALSE(f.has("COLORTYP"));
  EXPECT_FALSE(f.has("BAYERPAT"));
  EXPECT_EQ(f.integer("CCD-TEMP", &comment), 12);
  EXPECT_EQ(comment, "Sensor Temperature");
  EXPECT_EQ(f.text("SWCREATE"), "Orvix Capture (1.3.15.1)");
  EXPECT_FLOAT_EQ(float(f.real("EXPTIME", &comment)), 0.02f);
  EXPECT_EQ(comment, "Exposure in seconds");
  EXPECT_EQ(f.integer("XBINNING", &comment), 2);
  EXPECT_EQ(comment, "X Binning value");
  EXPECT_EQ(f.integer("YBINNING", &comment), 2);
  EXPECT_EQ(comment, "Y Binning value");
  EXPECT_EQ(f.text("DATE-OBS", &comment), "2023-08-14T20:15:07");
  EXPECT_EQ(comment, "Time and date in UTC");
  EXPECT_EQ(f.text("LOCALTIM", &comment), "2023-08-14T22:15:07");
  EXPECT_EQ(comment, "Time and date in local time");
  EXPECT_EQ(f.text("LST", &comment), "NaN");
  EXPECT_EQ(comment, "Local Sidereal Time (LST)");
  // The rows are written top row first.
  EXPECT_EQ(f.text("ROWORDER"), "TOP-DOWN");
}

TEST_F(FITS, BayerPatternAndTemperatureTexts) {
  struct Case {
    int32_t pattern, output_mode;
    const char* text;
  };
  const Case cases[] = {{0, 0, "RGGB"}, {1, 1, "BGGR"}, {2, 0, "GBRG"},
                        {3, 0, "GRBG"}, {7, 0, "Unknown"}, {0, 2, "NONE"}};
  state.raw_bayer = true;
  state.sensor_temperature = -255;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    state.bayer_pattern = c.pattern;
    state.output_mode = c.output_mode;
    const int index = settings.index;
    {
      auto fits = writer(8, 4, 1, 16);
      const auto frame = pattern<uint16_t>(32);
      ASSERT_TRUE(fits->write_frame16(frame.data()));
    }
    Fits_File f(path(index));
    EXPECT_EQ(f.integer("COLRCCD"), 1);
    EXPECT_EQ(f.text("COLORTYP"), c.text);
    EXPECT_EQ(f.text("BAYERPAT"), c.text);
    EXPECT_EQ(f.card_value("CCD-TEMP"), "'Not Supported'");
  }
}

TEST_F(FITS, ExposureFigures) {
  struct Case {
    int64_t exposure;
    int32_t units;
    long long figure;
    const char* comment;
    double exptime;
  };
  const Case cases[] = {{500, 1000, 0, "milliseconds", 0.0},        // 0.5 ms
                        {1000000, 1000, 1000, "milliseconds", 1.0},  // 1000 ms
                        {1001, 1, 1, "second", 1.001},
                        {1500, 1, 2, "seconds", 1.5},
                        {15000, 10, 2, "seconds", 1.5},
                        {90000, 0, 90, "seconds", 90.0}};  // units 0 count as 1
  supported[3] = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exposure);
    state.exposure = c.exposure;
    state.exposure_units = c.units;
    const int index = settings.index;
    Log_Capture log;
    {
      auto fits = writer(8, 4, 1, 8);
      EXPECT_EQ(fits->control_comment(0), c.comment);
      const auto frame = pattern<uint8_t>(32);
      ASSERT_TRUE(fits->write_frame8(frame.data()));
    }
    const std::string lines = log.take();
    EXPECT_EQ(lines.find("exposure units per millisecond") != std::string::npos, c.units == 0);
    Fits_File f(path(index));
    std::string comment;
    EXPECT_EQ(f.integer("EXPOSURE", &comment), c.figure);
    EXPECT_EQ(comment, c.comment);
    EXPECT_NEAR(f.real("EXPTIME"), c.exptime, 1e-6);
  }
}

TEST_F(FITS, ControlKeywordsFollowTheirOwnSupportedFlags) {
  state.gain = 50;
  state.gamma = 7;
  state.wb_blue = 64;
  state.wb_green = 32;
  state.black_level = -9999;
  ranges[3 * 4 + 0] = 0;  // gain 0 .. 200
  ranges[3 * 4 + 1] = 200;
  ranges[3 * 13 + 0] = 0;  // blue balance 0 .. 128
  ranges[3 * 13 + 1] = 128;
  ranges[3 * 5 + 0] = 5;  // gamma: an empty range
  ranges[3 * 5 + 1] = 5;
  supported[4] = 1;   // gain
  supported[5] = 1;   // gamma
  supported[13] = 1;  // blue balance; green balance (12) is not supported
  supported[15] = 1;  // black level
  for (const bool percent : {false, true}) {
    SCOPED_TRACE(percent);
    settings.display_units = percent;
    const int index = settings.index;
    ASSERT_TRUE(write_one_frame()) << error;
    Fits_File f(path(index));
    std::string comment;
    EXPECT_EQ(f.integer("GAIN", &comment), 50);
    EXPECT_EQ(comment, percent ? "native (25% of range)" : "50");
    EXPECT_EQ(f.integer("GAMMA", &comment), 7);
    EXPECT_EQ(comment, percent ? "native (0% of range)" : "7");
    EXPECT_EQ(f.integer("WB-B", &comment), 64);
    EXPECT_EQ(comment, percent ? "native (50% of range)" : "64");
    EXPECT_FALSE(f.has("WB-G"));
    EXPECT_EQ(f.integer("BLKLEVEL", &comment), -9999);
    EXPECT_EQ(comment, percent ? "native (-9999% of range)" : "-9999");
    for (const char* absent : {"EXPOSURE", "BRIGHT", "CONTRAST", "SHARP", "HUE", "SATURATE",
                               "WB-R", "WB"})
      EXPECT_FALSE(f.has(absent)) << absent;
  }
}

TEST_F(FITS, UserKeywordLists) {
  Fits_Metadata& m = settings.fits_metadata;
  m.keywords = {"OBSERVER", "XPIXSZ", "YPIXSZ", "lower", "TELESCOP"};
  m.values = {"Ann", "2.9", "abc", "refused", "Newton 200"};
  m.standard_count = 5;
  m.custom_keywords = {"Not Set", "SITE", "", "NAXIS1", "BITPIX", "TOOLONGKEY", "BAD KEY",
                       "EXPTIME", "PCOUNT", "FOCUS", "XTENSION", "CHECKSUM", "DATASUM",
                       "CONTINUE"};
  m.custom_values = {"x", "Backyard", "no name", "3", "8", "v", "v", "999", "abc", "1234",
                     "IMAGE", "0123456789ABCDEF", "123", "more"};
  m.custom_count = 14;
  Log_Capture log;
  ASSERT_TRUE(write_one_frame()) << error;
  const std::string lines = log.take();
  expect_verified(path(41));
  Fits_File f(path(41));
  std::string comment;
  EXPECT_EQ(f.text("OBSERVER"), "Ann");
  EXPECT_EQ(f.text("TELESCOP"), "Newton 200");
  EXPECT_NEAR(f.real("XPIXSZ", &comment), 2.9, 1e-6);
  EXPECT_EQ(comment, "Pixel width in microns");
  EXPECT_EQ(f.real("YPIXSZ", &comment), -1.0);
  EXPECT_EQ(comment, "Value is in error");
  EXPECT_EQ(f.text("SITE"), "Backyard");
  EXPECT_EQ(f.text("FOCUS"), "1234");
  // The program's EXPTIME replaces the user's.
  EXPECT_NEAR(f.real("EXPTIME"), 0.02, 1e-6);
  EXPECT_EQ(f.text("DATE-OBS"), "2023-08-14T20:15:07");
  EXPECT_EQ(f.integer("NAXIS1"), 8);
  EXPECT_EQ(f.integer("BITPIX"), 8);
  // A text PCOUNT would make cfitsio fail every frame.
  EXPECT_EQ(f.integer("PCOUNT"), -123456);
  for (const char* reserved : {"XTENSION", "CHECKSUM", "DATASUM", "CONTINUE"})
    EXPECT_FALSE(f.has(reserved)) << reserved;
  for (const char* refused : {"lower", "TOOLONGKEY", "BAD KEY", "NAXIS1", "BITPIX", "PCOUNT",
                              "XTENSION", "CHECKSUM", "DATASUM", "CONTINUE"})
    EXPECT_NE(lines.find("The FITS keyword \"" + std::string(refused) + "\" cannot be used"),
              std::string::npos)
        << refused;
}

TEST_F(FITS, KeywordRefusals) {
  for (const char* good :
       {"A", "OBSERVER", "WB-R", "X_1", "NAXISX", "ENDS", "DATASUM1"})
    EXPECT_EQ(FITS_Processor::keyword_refusal(good), "") << good;
  EXPECT_EQ(FITS_Processor::keyword_refusal(""),
            "The FITS keyword \"\" cannot be used: a keyword has 1 to 8 characters.");
  EXPECT_EQ(FITS_Processor::keyword_refusal("NINECHARS"),
            "The FITS keyword \"NINECHARS\" cannot be used: a keyword has 1 to 8 characters.");
  EXPECT_EQ(FITS_Processor::keyword_refusal("Focus"),
            "The FITS keyword \"Focus\" cannot be used: a keyword may hold only the capital "
            "letters A to Z, the digits 0 to 9, \"-\" and \"_\".");
  for (const char* structural : {"SIMPLE", "BITPIX", "NAXIS", "NAXIS3", "EXTEND", "BZERO",
                                 "BSCALE", "END", "PCOUNT", "GCOUNT"})
    EXPECT_EQ(FITS_Processor::keyword_refusal(structural),
              "The FITS keyword \"" + std::string(structural) +
                  "\" cannot be used: it describes the layout of the file, which the program "
                  "writes itself.");
  for (const char* reserved : {"XTENSION", "CHECKSUM", "DATASUM", "CONTINUE", "LONGSTRN"})
    EXPECT_EQ(FITS_Processor::keyword_refusal(reserved),
              "The FITS keyword \"" + std::string(reserved) +
                  "\" cannot be used: the FITS format reserves it for its own use.");
}

// Keywords the standard reserves or types: each kept one leaves a file fitsverify passes, a
// number as a number; each refused one is refused by the dialog's check with its reason and
// left out of the file, which still passes.
TEST_F(FITS, ReservedAndTypedKeywordsLeaveVerifiedFiles) {
  const std::string table = "it describes the columns of a FITS table, and the program writes images.";
  const std::string layout = "it describes the layout of the file, which the program writes itself.";
  const std::string whole = "its value is a whole number.";
  const std::string number = "its value is a number.";
  struct Case {
    std::string name, value;
    uint16_t depth;
    std::string card;     // as written; empty: refused
    std::string refusal;  // the dialog's text after the keyword's; empty: the dialog accepts
  };
  const Case cases[] = {
      {"BLANK", "0", 8, "0", ""},
      {"BLANK", "255", 8, "255", ""},
      {"BLANK", "-32768", 16, "-32768", ""},
      {"BLANK", " 12 ", 16, "12", ""},
      {"BLANK", "none", 16, "", whole},
      {"BLANK", "1.5", 8, "", whole},
      {"BLANK", "40000", 16, "", "it is the stored value of an undefined pixel, a whole number from -32768 to 32767."},
      {"EXTVER", "2", 8, "2", ""},
      {"EXTLEVEL", "x", 8, "", whole},
      {"EQUINOX", "2000", 16, "2000.", ""},
      {"EQUINOX", "J2000", 16, "", number},
      {"EQUINOX", "inf", 16, "", number},
      {"EQUINOX", "0x10", 16, "", number},
      {"DATAMIN", "0", 16, "0.", ""},
      {"DATAMAX", "6.5535E4", 16, "65535.", ""},
      {"DATAMAX", "", 16, "", number},
      {"MJD-OBS", "60170.5", 8, "60170.5", ""},
      {"DATE", "2023-08-14", 8, "'2023-08-14'", ""},
      {"DATE-END", "2023-08-14T22:15:07.5", 8, "'2023-08-14T22:15:07.5'", ""},
      {"DATE", "yesterday", 8, "", "its value is a date, written YYYY-MM-DD or YYYY-MM-DDThh:mm:ss."},
      {"DATE", "14/08/05", 8, "", "its value is a date, written YYYY-MM-DD or YYYY-MM-DDThh:mm:ss."},
      {"DATEREF", "GPS", 8, "", "its value is a date, written YYYY-MM-DD or YYYY-MM-DDThh:mm:ss."},
      // Not the standard's, yet the verifier reads every DATE name as a date.
      {"DATESRC", "GPS", 8, "", "its name begins with DATE, and FITS verification reads every such keyword as a date, written YYYY-MM-DD or YYYY-MM-DDThh:mm:ss; give it a date, or a name that does not begin with DATE."},
      {"DATESRC", "2024-01-15", 8, "'2024-01-15'", ""},
      {"RADESYS", "FK5", 8, "'FK5     '", ""},
      {"RADESYS", "J2000", 8, "", "its value is one of ICRS, FK5, FK4, FK4-NO-E or GAPPT."},
      {"TFIELDS", "3", 8, "", table},
      {"TTYPE1", "X", 8, "", table},
      {"TFORM12", "E", 8, "", table},
      {"THEAP", "0", 8, "", table},
      {"TCRPX2", "1", 8, "", table},
      {"PTYPE1", "X", 8, "", "it belongs to the random-groups layout, which the program does not write."},
      {"GCOUNT", "1", 8, "", layout},
      {"PCOUNT", "0", 8, "", layout},
      {"GROUPS", "T", 8, "", layout},
      {"EPOCH", "2000", 8, "", "the FITS standard has retired it; use EQUINOX instead."},
      {"BLOCKED", "T", 8, "", "the FITS standard has retired it."},
      {"CRPIX1", "1", 8, "", "it is one of the world coordinate keywords, which describe the image's coordinates only as a whole set for every axis."},
      {"CTYPE2A", "DEC--TAN", 8, "", "it is one of the world coordinate keywords, which describe the image's coordinates only as a whole set for every axis."},
      {"PC1_2", "0", 8, "", "it is one of the world coordinate keywords, which describe the image's coordinates only as a whole set for every axis."},
      {"OBJECT", "M 42", 8, "'M 42    '", ""},
  };
  int index = 41;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " = \"" + c.value + "\", BITPIX " + std::to_string(c.depth));
    const std::string refusal = FITS_Processor::keyword_refusal(c.name, c.value);
    if (c.refusal.empty()) {
      EXPECT_EQ(refusal, "");
    } else {
      const bool by_name = c.refusal == table || c.refusal == layout ||
                           c.refusal.find("random-groups") != std::string::npos ||
                           c.refusal.find("retired") != std::string::npos ||
                           c.refusal.find("world coordinate") != std::string::npos;
      EXPECT_EQ(refusal, "The FITS keyword \"" + c.name + "\" cannot " +
                             (by_name ? "be used: " : "take the value \"" + c.value + "\": ") +
                             c.refusal);
    }
    settings.fits_metadata.custom_keywords = {c.name};
    settings.fits_metadata.custom_values = {c.value};
    settings.fits_metadata.custom_count = 1;
    Log_Capture log;
    {
      auto fits = writer(8, 4, 1, c.depth);
      if (c.depth == 8) {
        const auto frame = pattern<uint8_t>(32);
        ASSERT_TRUE(fits->write_frame8(frame.data())) << error;
      } else {
        const auto frame = pattern<uint16_t>(32);
        ASSERT_TRUE(fits->write_frame16(frame.data())) << error;
      }
    }
    const std::string lines = log.take();
    const std::string file = path(index++);
    expect_verified(file);
    Fits_File f(file);
    if (c.card.empty()) {
      EXPECT_FALSE(f.has(c.name.c_str()));
      EXPECT_NE(lines.find("[FITS] " + refusal), std::string::npos) << lines;
    } else {
      EXPECT_EQ(f.card_value(c.name.c_str()), c.card);
    }
  }
  // All of them in one header.
  Fits_Metadata& m = settings.fits_metadata;
  m.custom_keywords.clear();
  m.custom_values.clear();
  for (const auto& c : cases) {
    m.custom_keywords.push_back(c.name);
    m.custom_values.push_back(c.value);
  }
  m.custom_count = int32_t(m.custom_keywords.size());
  {
    auto fits = writer(8, 4, 1, 16);
    const auto frame = pattern<uint16_t>(32);
    ASSERT_TRUE(fits->write_frame16(frame.data())) << error;
  }
  expect_verified(path(index));
}

// The verifier reads a name as one of the standard's indexed keywords by its prefix and the
// digit after it, whatever follows, and checks an alternate description's keyword whatever
// its last character: such names are refused, or typed, as the keyword they are read as. A
// grid of names around each family the verifier checks, all written into one header with a
// text and again with a number, leaves files that pass: every name accepted is one the
// verifier accepts.
TEST_F(FITS, NamesInTheVerifiersIndexedFormsAreRefused) {
  const std::string coordinates = "be used: it is one of the world coordinate keywords, which describe "
                                  "the image's coordinates only as a whole set for every axis.";
  const std::string layout = "be used: it describes the layout of the file, which the program writes itself.";
  const std::string table = "be used: it describes the columns of a FITS table, and the program writes images.";
  const std::string groups = "be used: it belongs to the random-groups layout, which the program does not write.";
  const std::string number = "take the value \"abc\": its value is a number.";
  const std::string frame = "take the value \"abc\": its value is one of TOPOCENT, GEOCENTR, BARYCENT, HELIOCEN, "
                            "LSRK, LSRD, GALACTOC, LOCALGRP, CMBDIPOL or SOURCE.";
  const struct {
    const char* name;
    std::string refusal;  // after "cannot "; empty: accepted with the value "abc"
  } cases[] = {
      {"PC1_TEMP", coordinates}, {"CD1_X", coordinates},    {"PV1_X", coordinates},
      {"PC12_XY", coordinates},  {"PC1_1_", coordinates},   {"CRPIX1XY", coordinates},
      {"PC1X_1", coordinates},   {"PV1", coordinates},      {"PS9", coordinates},
      {"CTYPE0", coordinates},   {"CUNIT1X", coordinates},  {"CNAME1", coordinates},
      {"WCSAXESX", coordinates}, {"LONPOLE_", coordinates}, {"LATPOLE1", coordinates},
      {"NAXIS1X", layout},       {"NAXIS12A", layout},      {"NAXIS1_", layout},
      {"TTYPE1X", table},        {"TFORM1_1", table},       {"PTYPE1A", groups},
      {"VELOSYSX", number},      {"RESTWAV1", number},      {"ZSOURCEA", number},
      {"SPECSYS_", frame},
      {"PC1X", ""},              {"PC11", ""},              {"PCA_1", ""},
      {"CD1-1", ""},             {"PV_1", ""},              {"NAXISX", ""},
      {"CTYPEX", ""},            {"TTYPEX", ""},            {"PTYPE_1", ""},
      {"EQUINOXA", ""},          {"MJD-OBSA", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FITS_Processor::keyword_refusal(c.name, "abc"),
              c.refusal.empty() ? "" : "The FITS keyword \"" + std::string(c.name) + "\" cannot " + c.refusal)
        << c.name;
  }
  // Typed by the family the verifier reads them in.
  EXPECT_EQ(FITS_Processor::keyword_refusal("RADESYSA", "FK5"), "");
  EXPECT_EQ(FITS_Processor::keyword_refusal("SSYSOBS1", "TOPOCENT"), "");
  EXPECT_EQ(FITS_Processor::keyword_refusal("VELANGL-", "-12.5"), "");

  const char* const families[] = {
      "NAXIS", "CTYPE", "CUNIT", "CNAME", "CRPIX", "CRVAL", "CDELT", "CROTA", "CRDER", "CSYER",
      "PC",    "CD",    "PV",    "PS",    "WCSAXES", "WCSNAME", "LONPOLE", "LATPOLE", "TTYPE",
      "TFORM", "TBCOL", "TUNIT", "TSCAL", "TZERO", "TNULL", "TDISP", "TDIM",  "TCTYP", "TCUNI",
      "TCRPX", "TCRVL", "TCDLT", "TCROT", "PTYPE", "PSCAL", "PZERO", "RADESYS", "SPECSYS",
      "SSYSOBS", "SSYSSRC", "VELOSYS", "VELANGL", "ZSOURCE", "RESTFRQ", "RESTWAV", "EQUINOX",
      "MJD-OBS", "EPOCH"};
  const char* const endings[] = {"",    "A",    "X",   "1",      "0",     "9",   "12",  "1X",
                                 "1XY", "1_1",  "1_1_", "1_X",   "1_TEMP", "12_XY", "_1", "X1",
                                 "1A",  "-",    "_",   "1_",     "X_1",   "1-1", "1X_1", "01"};
  std::vector<std::string> names;
  for (const char* family : families)
    for (const char* ending : endings) {
      const std::string name = std::string(family) + ending;
      if (name.size() <= 8 && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
    }
  Fits_Metadata& m = settings.fits_metadata;
  int index = 41;
  for (const char* value : {"abc", "1"}) {
    SCOPED_TRACE(value);
    m.custom_keywords = names;
    m.custom_values.assign(names.size(), value);
    m.custom_count = int32_t(names.size());
    {
      auto fits = writer(8, 4, 1, 8);
      const auto frame8 = pattern<uint8_t>(32);
      ASSERT_TRUE(fits->write_frame8(frame8.data())) << error;
    }
    const std::string file = path(index++);
    expect_verified(file);
    Fits_File f(file);
    for (const char* kept : {"PC1X", "NAXISX", "CTYPEX", "TTYPEX", "EQUINOXA"}) EXPECT_TRUE(f.has(kept)) << kept;
    if (std::string(value) == "1") {
      EXPECT_EQ(f.card_value("VELOSYSA"), "1.");
    }
  }
}

// The keywords the writer fills in from the capture: the dialog refuses them, saying so. A
// stored entry of one still loads and is written as it always was, for the writer's own value
// to replace.
TEST_F(FITS, KeywordsWrittenFromTheCaptureAreRefusedByTheDialog) {
  for (const char* name : {"COLRCCD", "CCD-TEMP", "COLORTYP", "BAYERPAT", "SWCREATE", "EXPTIME",
                           "XBINNING", "YBINNING", "DATE-OBS", "LOCALTIM", "LST", "ROWORDER",
                           "EXPOSURE", "GAIN", "GAMMA", "BRIGHT", "CONTRAST", "SHARP", "HUE",
                           "SATURATE", "WB-R", "WB-B", "WB-G", "WB", "BLKLEVEL"})
    EXPECT_EQ(FITS_Processor::entry_refusal(name, "2024-01-15T21:30:00"),
              "The FITS keyword \"" + std::string(name) +
                  "\" cannot be used: the program writes it itself, from the capture.");
  EXPECT_EQ(FITS_Processor::entry_refusal("OBJECT", "M 42"), "");
  EXPECT_EQ(FITS_Processor::entry_refusal("NAXIS1", "8"), FITS_Processor::keyword_refusal("NAXIS1", "8"));
  EXPECT_EQ(FITS_Processor::entry_refusal("OBJECT", "M\t42"), FITS_Processor::keyword_refusal("OBJECT", "M\t42"));

  Fits_Metadata& m = settings.fits_metadata;
  m.custom_keywords = {"DATE-OBS", "SWCREATE", "GAIN"};
  m.custom_values = {"2024-01-15T21:30:00", "a build of my own, " + std::string(80, 'v'), "139"};
  m.custom_count = 3;
  ASSERT_TRUE(write_one_frame()) << error;
  expect_verified(path(41));
  Fits_File f(path(41));
  EXPECT_EQ(f.text("DATE-OBS"), "2023-08-14T20:15:07");
  EXPECT_EQ(f.text("SWCREATE"), "Orvix Capture (1.3.15.1)");
  EXPECT_FALSE(f.has("CONTINUE"));
  EXPECT_EQ(f.text("GAIN"), "139");  // no gain control: nothing replaces it
}

// BLANK is a stored sample value: what is one in a 16-bit image is none in an 8-bit one.
TEST_F(FITS, BlankOutsideTheSamplesOfTheImageIsLeftOut) {
  settings.fits_metadata.custom_keywords = {"BLANK"};
  settings.fits_metadata.custom_values = {"300"};
  settings.fits_metadata.custom_count = 1;
  EXPECT_EQ(FITS_Processor::keyword_refusal("BLANK", "300"), "");
  Log_Capture log;
  {
    auto fits = writer(8, 4, 1, 8);
    const auto frame = pattern<uint8_t>(32);
    ASSERT_TRUE(fits->write_frame8(frame.data())) << error;
    auto deep = writer(8, 4, 1, 16);
    const auto samples = pattern<uint16_t>(32);
    ASSERT_TRUE(deep->write_frame16(samples.data())) << error;
  }
  EXPECT_NE(log.take().find("[FITS] The FITS keyword \"BLANK\" cannot take the value \"300\" in an "
                            "image of BITPIX 8: it is the stored value of an undefined pixel, "
                            "from 0 to 255."),
            std::string::npos);
  expect_verified(path(41));
  expect_verified(path(42));
  EXPECT_FALSE(Fits_File(path(41)).has("BLANK"));
  EXPECT_EQ(Fits_File(path(42)).card_value("BLANK"), "300");
}

// COMMENT and HISTORY rows become commentary cards after the format's own comment, a text
// longer than one card going on in the next.
TEST_F(FITS, CommentAndHistoryRowsAreCommentaryCards) {
  Fits_Metadata& m = settings.fits_metadata;
  const std::string long_text = "Flats taken at dusk, " + std::string(60, 'x') + " end";
  m.custom_keywords = {"COMMENT", "HISTORY", "COMMENT"};
  m.custom_values = {"a comment", "a history", long_text};
  m.custom_count = 3;
  for (size_t i = 0; i < m.custom_keywords.size(); ++i)
    EXPECT_EQ(FITS_Processor::keyword_refusal(m.custom_keywords[i], m.custom_values[i]), "");
  ASSERT_TRUE(write_one_frame()) << error;
  expect_verified(path(41));
  const auto cards = Fits_File(path(41)).cards();
  const auto has = [&](const std::string& card) {
    return std::find(cards.begin(), cards.end(), card) != cards.end();
  };
  EXPECT_TRUE(has("COMMENT   FITS (Flexible Image Transport System) format is defined in 'Astronomy"));
  EXPECT_TRUE(has("COMMENT a comment"));
  EXPECT_TRUE(has("HISTORY a history"));
  EXPECT_TRUE(has("COMMENT " + long_text.substr(0, 72)));
  EXPECT_TRUE(has("COMMENT " + long_text.substr(72)));
  for (const std::string& card : cards)
    EXPECT_TRUE(card.rfind("COMMENT =", 0) != 0 && card.rfind("HISTORY =", 0) != 0) << card;
  keep_artefact(path(41), "fits_commentary.fits");
}

// A text longer than a card holds, and one that fills a card only once its apostrophe is
// doubled, are written whole in continued cards, which the header announces; a header of
// texts that each fit one card needs no announcement.
TEST_F(FITS, LongTextValuesAreWrittenWhole) {
  Fits_Metadata& m = settings.fits_metadata;
  const std::string observer = "Volkssternwarte am Stadtrand, Arbeitsgruppe Planeten und Mond, "
                               "Beobachter: A. Beispiel und B. Muster";
  const std::string quoted = std::string(67, 'x') + "'";  // 68 characters, 69 once quoted
  const std::string full = std::string(68, 'y');          // just fits one card
  m.keywords = {"OBSERVER"};
  m.values = {observer};
  m.standard_count = 1;
  m.custom_keywords = {"NOTES", "SITE"};
  m.custom_values = {quoted, full};
  m.custom_count = 2;
  ASSERT_TRUE(write_one_frame()) << error;
  expect_verified(path(41));
  {
    Fits_File f(path(41));
    EXPECT_EQ(f.long_text("OBSERVER"), observer);
    EXPECT_EQ(f.long_text("NOTES"), quoted);
    EXPECT_EQ(f.long_text("SITE"), full);
    EXPECT_EQ(f.text("LONGSTRN"), "OGIP 1.0");
  }
  keep_artefact(path(41), "fits_long_text.fits");

  m.values = {"Ann"};
  m.custom_keywords = {"SITE"};
  m.custom_values = {full};
  m.custom_count = 1;
  ASSERT_TRUE(write_one_frame()) << error;
  expect_verified(path(42));
  Fits_File f(path(42));
  EXPECT_EQ(f.text("OBSERVER"), "Ann");
  EXPECT_EQ(f.card_value("SITE"), "'" + full + "'");
  EXPECT_FALSE(f.has("LONGSTRN"));
  EXPECT_FALSE(f.has("CONTINUE"));
}

// An empty value is the empty text, in one card, and like any value it replaces an earlier
// entry of its keyword, a long one included.
TEST_F(FITS, EmptyValuesAreWrittenAsTheEmptyText) {
  Fits_Metadata& m = settings.fits_metadata;
  const std::string long_text(200, 'l');
  m.keywords = {"OBJECT"};
  m.values = {"M 42"};
  m.standard_count = 1;
  m.custom_keywords = {"OBJECT", "MYKEY", "MYKEY", "NOTES", "NOTES", "SITE", "LATER", "LATER"};
  m.custom_values = {"", "first", "", long_text, "", "", "", "second"};
  m.custom_count = 8;
  ASSERT_TRUE(write_one_frame()) << error;
  expect_verified(path(41));
  Fits_File f(path(41));
  for (const char* name : {"OBJECT", "MYKEY", "NOTES", "SITE"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(f.card_value(name), "'        '");
    EXPECT_EQ(f.long_text(name), "");
  }
  EXPECT_EQ(f.long_text("LATER"), "second");
  EXPECT_FALSE(f.has("CONTINUE"));
  keep_artefact(path(41), "fits_empty_values.fits");
}

// A stored entry of a capture keyword that the writer does not fill in for this file (a
// control the camera lacks, the pattern of a camera without raw data) is a text like any
// other, written whole however long; where the writer does fill it in, its value replaces the
// entry whole and no continued card is left.
TEST_F(FITS, StoredCaptureKeywordsTheWriterLeavesAreWrittenWhole) {
  Fits_Metadata& m = settings.fits_metadata;
  const std::string gamma = "gamma curve " + std::string(188, 'g');
  const std::string pattern_text = "pattern " + std::string(192, 'p');
  m.custom_keywords = {"GAMMA", "COLORTYP"};
  m.custom_values = {gamma, pattern_text};
  m.custom_count = 2;
  state.gamma = 120;
  ASSERT_TRUE(write_one_frame()) << error;
  expect_verified(path(41));
  {
    Fits_File f(path(41));
    EXPECT_EQ(f.long_text("GAMMA"), gamma);
    EXPECT_EQ(f.long_text("COLORTYP"), pattern_text);
    EXPECT_EQ(f.text("LONGSTRN"), "OGIP 1.0");
  }
  keep_artefact(path(41), "fits_stored_capture_keywords.fits");

  supported[5] = 1;  // gamma
  state.raw_bayer = true;
  state.bayer_pattern = 1;
  ASSERT_TRUE(write_one_frame()) << error;
  expect_verified(path(42));
  Fits_File f(path(42));
  EXPECT_EQ(f.integer("GAMMA"), 120);
  EXPECT_EQ(f.text("COLORTYP"), "BGGR");
  EXPECT_FALSE(f.has("CONTINUE"));
  EXPECT_FALSE(f.has("LONGSTRN"));
}

// A header holds the printable ASCII characters only: a text with another one is refused with
// that character named, and a stored one is left out of the file with the same text logged.
TEST_F(FITS, TextWithACharacterAHeaderCannotHoldIsRefused) {
  struct Case {
    std::string name, value, character;
  };
  const Case cases[] = {
      {"OBSERVER", "Sternwarte N\u00fcrnberg", "\"\u00fc\" (U+00FC)"},
      {"FILTER", "H\u03b1", "\"\u03b1\" (U+03B1)"},
      {"OBJECT", "M\t42", "the tab"},
      {"HISTORY", "bell\x07", "the control character U+0007"},
      {"TELESCOP", "del\x7f", "the control character U+007F"},
      {"SITE", "caf\xe9", "the byte 0xE9"},  // Latin-1, not UTF-8
      {"AUTHOR", "\xc0\xaf", "the byte 0xC0"},  // "/" in a form longer than it needs
      {"ORIGIN", "\xf0\x9f\x94\xad", "\"\U0001F52D\" (U+1F52D)"},
      {"DATE-END", "2023-08-14\xc2\xa0", "\"\u00a0\" (U+00A0)"},
  };
  Fits_Metadata& m = settings.fits_metadata;
  m.keywords = {"OBSERVER", "INSTRUME"};
  m.values = {cases[0].value, "ASCII only"};
  m.standard_count = 2;
  m.custom_keywords.clear();
  m.custom_values.clear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FITS_Processor::keyword_refusal(c.name, c.value),
              "The FITS keyword \"" + c.name + "\" cannot take the value \"" + c.value +
                  "\": a FITS header holds only the printable ASCII characters, and " +
                  c.character + " is not one.");
    if (c.name == "OBSERVER") continue;
    m.custom_keywords.push_back(c.name);
    m.custom_values.push_back(c.value);
  }
  m.custom_count = int32_t(m.custom_keywords.size());
  Log_Capture log;
  ASSERT_TRUE(write_one_frame()) << error;
  const std::string lines = log.take();
  expect_verified(path(41));
  Fits_File f(path(41));
  EXPECT_EQ(f.text("INSTRUME"), "ASCII only");
  for (const auto& c : cases) {
    EXPECT_FALSE(f.has(c.name.c_str())) << c.name;
    EXPECT_NE(lines.find("[FITS] " + FITS_Processor::keyword_refusal(c.name, c.value)),
              std::string::npos)
        << c.name;
  }
}

TEST_F(FITS, KeywordListShorterThanItsCount) {
  settings.fits_metadata.keywords = {"OBSERVER"};
  settings.fits_metadata.values = {"Ann"};
  settings.fits_metadata.standard_count = 14;
  auto fits = writer(8, 4, 1, 8);
  const auto frame = pattern<uint8_t>(32);
  ASSERT_TRUE(fits->write_frame8(frame.data()));
  Fits_File f(path(41));
  EXPECT_EQ(f.text("OBSERVER"), "Ann");
}

TEST_F(FITS, NameThatIsTakenMovesToTheNextIndex) {
  write_file(path(41), "an earlier capture");
  auto fits = writer(8, 4, 1, 8);
  const auto frame = pattern<uint8_t>(32);
  ASSERT_TRUE(fits->write_frame8(frame.data())) << error;
  EXPECT_EQ(read_file(path(41)), "an earlier capture");
  expect_verified(path(42));
}

TEST_F(FITS, FrameOfTheOtherDepthIsRefused) {
  auto fits16 = writer(8, 4, 1, 16);
  const auto frame8 = pattern<uint8_t>(32);
  EXPECT_FALSE(fits16->write_frame8(frame8.data()));
  EXPECT_EQ(error, "Save format not supported for your specific settings.");
  auto fits8 = writer(8, 4, 1, 8);
  const auto frame16 = pattern<uint16_t>(32);
  EXPECT_FALSE(fits8->write_frame16(frame16.data()));
  EXPECT_EQ(error, "Save format not supported for your specific settings.");
  EXPECT_FALSE(fs::exists(path(41)));
}

// The disk fills up, a close fails, the folder goes: each frame's failure is reported with
// the system's reason, and the files written before stay readable.
TEST_F(FITS, FailuresAreReported) {
  const auto frame = pattern<uint8_t>(64 * 48);
  {
    Sim::Sim_File_System disk;
    disk.space_left = 2 * 8640 + 4000;  // two files of three blocks each and a part of a third
    auto fits = writer(64, 48, 1, 8, &disk);
    ASSERT_TRUE(fits->write_frame8(frame.data())) << error;
    ASSERT_TRUE(fits->write_frame8(frame.data())) << error;
    EXPECT_FALSE(fits->write_frame8(frame.data()));
    EXPECT_EQ(error, "There was an error in the FITS routine. error writing to FITS file: No space "
                     "left on device");
    expect_verified(path(41));
    expect_verified(path(42));
    EXPECT_EQ(Fits_File(path(42)).pixels<uint8_t>(frame.size()), frame);
    EXPECT_FALSE(fs::exists(path(43)));
  }
  {
    Sim::Sim_File_System disk;
    disk.close_errno = EIO;
    auto fits = writer(64, 48, 1, 8, &disk);
    EXPECT_FALSE(fits->write_frame8(frame.data()));
    EXPECT_EQ(error, "There was an error in the FITS routine. could not close the file: "
                     "Input/output error");
    EXPECT_FALSE(fs::exists(path(43)));
  }
  {
    auto fits = writer(64, 48, 1, 8);
    fs::remove_all(folder);
    EXPECT_FALSE(fits->write_frame8(frame.data()));
    EXPECT_EQ(error, "There was an error in the FITS routine. couldn't create the named file: No "
                     "such file or directory");
  }
}

// The disk fills up in the blue plane: the red and green planes of that frame go with it.
TEST_F(FITS, PlaneFileThatFailsStopsTheFrame) {
  settings.fits_colour_type = 1;
  Sim::Sim_File_System disk;
  auto fits = writer(8, 4, 3, 8, &disk);
  const auto frame = pattern<uint8_t>(96);
  disk.space_left = 2 * 5760 + 100;  // room for the red and green planes only
  EXPECT_FALSE(fits->write_frame8(frame.data()));
  EXPECT_EQ(error, "There was an error in the FITS routine. error writing to FITS file: No space "
                   "left on device");
  EXPECT_FALSE(fs::exists(path(41, "__R")));
  EXPECT_FALSE(fs::exists(path(42, "__G")));
  EXPECT_FALSE(fs::exists(path(43, "__B")));
  EXPECT_TRUE(folder_entries(folder).empty());
}

// The run's folder renamed between the planes of a frame, or while one is open: the planes of
// that frame go from the folder under its new name, where the whole frames before it stay.
// Through FUSE, whose link counts do not tell a move, the open plane's close finds it gone
// from its path, and it goes too.
TEST_F(FITS, PlanesOfAFrameTornByARenameGoWithIt) {
  settings.fits_colour_type = 1;
  const auto frame = pattern<uint8_t>(96);
  const std::string renamed = folder + "_renamed";
  const char* const planes[] = {"__R", "__G", "__B"};
  struct Case {
    const char* plane;  // the plane file whose creation or write the rename comes at
    bool while_open;    // after its write, before its close; else before its creation
    bool fuse;          // through a FUSE mount, whose link counts do not tell a move
  };
  const Case cases[] = {{"__G", false, false}, {"__B", false, false}, {"__G", true, false},
                        {"__R", true, true},   {"__G", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.plane << (c.while_open ? " open" : " not yet made")
                                    << (c.fuse ? ", FUSE" : ""));
    fs::remove_all(renamed);
    fs::remove_all(folder);
    fs::create_directories(folder);
    settings.index = 41;
    Sim::Sim_File_System disk;
    if (c.fuse) disk.file_system_type = FUSE_SUPER_MAGIC;
    auto fits = writer(8, 4, 3, 8, &disk);
    std::map<std::string, int> whole;  // name, plane
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(fits->write_frame8(frame.data())) << error;
      for (int p = 0; p < 3; ++p)
        whole[fs::path(path(41 + 3 * i + p, planes[p])).filename().string()] = p;
    }
    const auto rename_at = [&](const std::string& file) {
      if (file.find(c.plane) != std::string::npos && fs::exists(folder))
        fs::rename(folder, renamed);
    };
    if (c.while_open)
      disk.after_write = [&](const std::string& file, size_t) { rename_at(file); };
    else
      disk.before_create = rename_at;
    EXPECT_FALSE(fits->write_frame8(frame.data()));
    EXPECT_EQ(fits->folder_moved(), !c.fuse);
    EXPECT_EQ(fits->folder_missing(), c.fuse);
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    std::set<std::string> names;
    for (const auto& [name, plane] : whole) {
      names.insert(name);
      std::vector<uint8_t> samples;
      for (size_t i = 0; i < 32; ++i) samples.push_back(frame[i * 3 + size_t(plane)]);
      Fits_File file(renamed + "/" + name);
      EXPECT_EQ(file.pixels<uint8_t>(32), samples) << name;
    }
    EXPECT_EQ(folder_entries(renamed), names);
  }
}

TEST_F(FITS, FailedFramesLeaveNoFile) {
  struct Case {
    const char* name;
    uint16_t channels, depth;
    int32_t planes_apart;
  };
  const Case cases[] = {{"grey8", 1, 8, 0},
                        {"grey16", 1, 16, 0},
                        {"colour_cube", 3, 8, 0},
                        {"colour_planes8", 3, 8, 1},
                        {"colour_planes16", 3, 16, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder = fresh_folder(c.name);
    settings = naming(folder, ".fits");
    settings.fits_colour_type = c.planes_apart;
    Sim::Sim_File_System disk;
    auto fits = writer(64, 48, c.channels, c.depth, &disk);
    const size_t samples = 64 * 48 * size_t(c.channels);
    const auto bytes = pattern<uint8_t>(samples);
    const auto words = pattern<uint16_t>(samples);
    const auto write = [&] {
      return c.depth == 8 ? fits->write_frame8(bytes.data()) : fits->write_frame16(words.data());
    };
    // The samples of a file in its order: a plane file's own plane, a cube one plane after
    // the other.
    const auto check = [&](const std::string& file) {
      expect_verified(file);
      int plane = -1;
      for (int p = 0; p < 3; ++p)
        if (file.find(std::string("__") + "RGB"[p] + "__data") != std::string::npos) plane = p;
      std::vector<uint16_t> expected;
      for (int p = 0; p < c.channels; ++p) {
        if (plane >= 0 && p != plane) continue;
        for (size_t i = 0; i < 64 * 48; ++i) {
          const size_t at = i * c.channels + size_t(p);
          expected.push_back(c.depth == 8 ? bytes[at] : words[at]);
        }
      }
      EXPECT_TRUE(Fits_File(file).pixels<uint16_t>(expected.size()) == expected);
    };
    expect_failed_frames_leave_no_file(disk, folder, error, write, check);
  }
}

}  // namespace
