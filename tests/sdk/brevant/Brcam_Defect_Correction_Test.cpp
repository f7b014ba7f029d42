// The camera's defect tables applied to raw frames: each list kind over mono and colour,
// 8-bit and 16-bit frames of either byte order, windows, subsampling, the two-field layout
// and list-format frames, with the tables loaded from the simulated camera's store.

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Brevant_Rig.h"
#include "sdk/brevant/pipeline/Brcam_Defect_Correction.h"

namespace {

std::vector<uint8_t> le16s(std::initializer_list<int> words) {
  std::vector<uint8_t> bytes;
  for (int w : words) {
    bytes.push_back(uint8_t(w));
    bytes.push_back(uint8_t(w >> 8));
  }
  return bytes;
}

std::vector<uint8_t> record(uint8_t tag, const std::vector<uint8_t>& body) {
  const auto size = uint32_t(body.size());
  std::vector<uint8_t> bytes = {uint8_t(size), uint8_t(size >> 8), tag, uint8_t(size >> 16)};
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// A raw frame of w x h samples.
struct Raw {
  uint32_t w, h;
  int bytes_per_sample;
  bool little;
  std::vector<uint8_t> bytes;
  Raw(uint32_t width, uint32_t height, int size, bool le)
      : w(width), h(height), bytes_per_sample(size), little(le),
        bytes(size_t(width) * height * size) {}
  uint32_t get(uint32_t x, uint32_t y) const {
    const uint8_t* at = &bytes[(size_t(y) * w + x) * bytes_per_sample];
    if (bytes_per_sample == 1) return at[0];
    return little ? uint32_t(at[0] | at[1] << 8) : uint32_t(at[1] | at[0] << 8);
  }
  void set(uint32_t x, uint32_t y, uint32_t v) {
    uint8_t* at = &bytes[(size_t(y) * w + x) * bytes_per_sample];
    if (bytes_per_sample == 1) {
      at[0] = uint8_t(v);
    } else {
      at[little ? 0 : 1] = uint8_t(v);
      at[little ? 1 : 0] = uint8_t(v >> 8);
    }
  }
};

struct Sample_Form {
  const char* name;
  uint32_t mono_code, colour_code;  // colour codes: red first, no green first
  int size;
  bool little;
};
const Sample_Form forms[] = {
    {"8-bit", 0, 8, 1, true},
    {"16-bit little-endian", 6, 24, 2, true},
    {"16-bit big-endian", 5, 12, 2, false},
};

class Defect_Correction_Test : public Brevant_Rig {
 protected:
  void SetUp() override {
    Brevant_Rig::SetUp();
    node = &camera(0);
    device = open();
    ASSERT_NE(device, nullptr);
    device->bit_depth = 12;
  }
  // Plants a calibration store in the camera and loads it.
  void load(const std::vector<std::vector<uint8_t>>& records) {
    size_t at = 0x3000;
    for (const auto& r : records) {
      std::copy(r.begin(), r.end(), node->eeprom.begin() + std::ptrdiff_t(at));
      at += r.size();
    }
    std::fill_n(node->eeprom.begin() + std::ptrdiff_t(at), 4, 0xFF);
    ASSERT_EQ(BrcamDevLoadCalibration(device), 0);
  }
  void stream(uint32_t code, uint32_t w, uint32_t h, uint16_t subsampling = 1, uint32_t x = 0,
              uint32_t y = 0) {
    BrcamStreamFormat& video = device->video;
    video.driver_word = int32_t(code);
    video.width = int32_t(w);
    video.height = int32_t(h);
    video.x_offset = x;
    video.y_offset = y;
    video.subsampling_x = video.subsampling_y = subsampling;
    video.wide = BrcamDevBitsPerPixel(code) == 16;
  }
  void apply(Raw& raw) {
    BrcamDevApplyCalibration(device, raw.bytes.data(), uint32_t(raw.bytes.size()), 0);
  }
  // A frame whose values change slowly down the columns and fast along the rows (or the other
  // way round), so that the fill's choice of direction shows.
  static Raw pattern(const Sample_Form& form, uint32_t w, uint32_t h, bool along_rows = true) {
    Raw raw(w, h, form.size, form.little);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t v = along_rows ? 5 * x * x + y : 5 * y * y + x;
        raw.set(x, y, form.size == 1 ? v & 0xFF : (v << 6) | 0x0F);
      }
    }
    return raw;
  }
  static uint32_t average(const Sample_Form& form, uint32_t a, uint32_t b) {
    const uint32_t v = (a + b) >> 1;
    return form.size == 1 ? v : v & 0xFFF0;  // 12 significant bits
  }
  Sim::Sim_Brevant_Node* node = nullptr;
  BrcamDevice* device = nullptr;
};

struct Point {
  uint32_t x, y;
};

// Each listed pixel takes the mean of the pair of same-colour neighbours the frame offers.
TEST_F(Defect_Correction_Test, PixelDefectsTakeTheirNeighbours) {
  struct Case {
    const char* what;
    bool colour, two_field, along_rows;
    Point sensor, frame, a, b;
  };
  const Case cases[] = {
      {"mono: the flatter vertical pair", false, false, true, {5, 5}, {5, 5}, {5, 4}, {5, 6}},
      {"mono: last column, the one-sided pair loses", false, false, false, {11, 5}, {11, 5}, {11, 4}, {11, 6}},
      {"mono: first row takes rows 1 and 2", false, false, true, {4, 0}, {4, 0}, {4, 1}, {4, 2}},
      {"mono two-field: column 0 from column 1", false, true, true, {0, 4}, {0, 2}, {1, 2}, {1, 2}},
      {"mono two-field: odd row in the second field", false, true, true, {5, 3}, {5, 6}, {4, 6}, {6, 6}},
      {"colour column 1: rows two apart", true, false, true, {1, 5}, {1, 5}, {1, 3}, {1, 7}},
      {"colour row 0: column 3 alone", true, false, true, {1, 0}, {1, 0}, {3, 0}, {3, 0}},
      {"colour: the flatter vertical pair", true, false, true, {6, 5}, {6, 5}, {6, 3}, {6, 7}},
      {"colour: the flatter horizontal pair", true, false, false, {6, 5}, {6, 5}, {4, 5}, {8, 5}},
  };
  for (const Sample_Form& form : forms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(form.name) + ": " + c.what);
      load({record(1, le16s({int(c.sensor.x), int(c.sensor.y)}))});
      const uint32_t code = (c.colour ? form.colour_code : form.mono_code) | (c.two_field ? 1u << 24 : 0);
      stream(code, 12, 10);
      Raw raw = pattern(form, 12, 10, c.along_rows);
      const Raw before = raw;
      raw.set(c.frame.x, c.frame.y, form.size == 1 ? 250 : 0xFFFF);
      apply(raw);
      EXPECT_EQ(raw.get(c.frame.x, c.frame.y),
                average(form, before.get(c.a.x, c.a.y), before.get(c.b.x, c.b.y)));
      raw.set(c.frame.x, c.frame.y, before.get(c.frame.x, c.frame.y));
      EXPECT_EQ(raw.bytes, before.bytes) << "nothing else changes";
    }
  }
}

// Sensor coordinates reach the frame through its window and subsampling; colour frames, and
// mono frames when the driver's option bit 0 says so, are subsampled in 2 x 2 cells.
TEST_F(Defect_Correction_Test, DefectsAreMappedOntoTheWindow) {
  const Sample_Form& form = forms[0];
  struct Case {
    const char* what;
    bool mono;
    uint32_t driver_options;
    uint16_t subsampling;
    uint32_t x0, y0;
    Point sensor;
    bool mapped;
    Point frame;
  };
  const Case cases[] = {
      {"subsampled by 2: column 5 is frame column 3", false, 0, 2, 0, 0, {5, 8}, true, {3, 4}},
      {"subsampled by 2: column 2 is not delivered", false, 0, 2, 0, 0, {2, 8}, false, {}},
      {"binned by 2: column 5 is frame column 2", false, 0, 0x102, 0, 0, {5, 9}, true, {2, 4}},
      {"window at (4, 2)", false, 0, 1, 4, 2, {9, 7}, true, {5, 5}},
      {"left of the window", false, 0, 1, 4, 2, {3, 7}, false, {}},
      {"below the window", false, 0, 1, 4, 2, {9, 12}, false, {}},
      {"mono subsampled by 2: column 5 is not delivered", true, 0, 2, 0, 0, {5, 8}, false, {}},
      {"mono subsampled by 2: column 6 is frame column 3", true, 0, 2, 0, 0, {6, 8}, true, {3, 4}},
      {"mono in cells: column 5 is frame column 3", true, 1, 2, 0, 0, {5, 8}, true, {3, 4}},
      {"mono in cells: column 2 is not delivered", true, 1, 2, 0, 0, {2, 8}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device->driver_options = c.driver_options;
    load({record(1, le16s({int(c.sensor.x), int(c.sensor.y)}))});
    stream(c.mono ? form.mono_code : form.colour_code, 12, 10, c.subsampling, c.x0, c.y0);
    Raw raw = pattern(form, 12, 10);
    const Raw before = raw;
    if (c.mapped) raw.set(c.frame.x, c.frame.y, 250);
    apply(raw);
    if (c.mapped) {
      // The flatter pair runs down the column: rows two apart in a mosaic, one apart in mono.
      const uint32_t d = c.mono ? 1 : 2;
      EXPECT_EQ(raw.get(c.frame.x, c.frame.y),
                average(form, before.get(c.frame.x, c.frame.y - d),
                        before.get(c.frame.x, c.frame.y + d)));
      raw.set(c.frame.x, c.frame.y, before.get(c.frame.x, c.frame.y));
    }
    EXPECT_EQ(raw.bytes, before.bytes);
  }
}

TEST_F(Defect_Correction_Test, ColumnSegmentsAreFilledRowByRow) {
  for (const Sample_Form& form : forms) {
    SCOPED_TRACE(form.name);
    // Mono: left and right neighbours, only the segment's rows.
    load({record(5, le16s({4, 2, 5}))});
    stream(form.mono_code, 12, 10);
    Raw raw = pattern(form, 12, 10);
    Raw before = raw;
    for (uint32_t y = 0; y < 10; ++y) raw.set(4, y, 7);
    apply(raw);
    for (uint32_t y = 0; y < 10; ++y) {
      const uint32_t wanted =
          y >= 2 && y <= 5 ? average(form, before.get(3, y), before.get(5, y)) : 7;
      EXPECT_EQ(raw.get(4, y), wanted) << y;
    }

    // Colour, red first: at column 5 row 2 a green, which takes the flatter diagonal, then a
    // blue from two columns either side.
    load({record(5, le16s({5, 2, 3}))});
    stream(form.colour_code, 12, 10);
    raw = pattern(form, 12, 10);
    before = raw;
    apply(raw);
    EXPECT_EQ(raw.get(5, 2), average(form, before.get(6, 1), before.get(4, 3)));
    EXPECT_EQ(raw.get(5, 3), average(form, before.get(3, 3), before.get(7, 3)));

    // With the options word's bit 1 every row takes the samples two columns to either side.
    load({record(5, le16s({5, 2, 3})), record(8, {2, 0, 0, 0})});
    raw = before;
    apply(raw);
    for (uint32_t y : {2u, 3u})
      EXPECT_EQ(raw.get(5, y), average(form, before.get(3, y), before.get(7, y))) << y;
  }
}

// In the two-field layout a segment covers its rows in both fields.
TEST_F(Defect_Correction_Test, TwoFieldColumnSegmentsCoverBothFields) {
  const Sample_Form& form = forms[1];
  load({record(5, le16s({3, 10, 20}))});
  stream(form.mono_code | 1u << 24, 8, 100);
  Raw raw(8, 100, 2, true);
  for (uint32_t y = 0; y < 100; ++y) {
    raw.set(2, y, 0x1000);
    raw.set(3, y, 0x7770);
    raw.set(4, y, 0x2000);
  }
  apply(raw);
  for (uint32_t y = 0; y < 100; ++y) {
    const bool covered = (y >= 5 && y <= 10) || (y >= 55 && y <= 59);
    EXPECT_EQ(raw.get(3, y), covered ? 0x1800u : 0x7770u) << y;
  }
}

// Clusters take the weighted mean of good cells of their own colour nearby.
TEST_F(Defect_Correction_Test, ClustersTakeTheirColoursMean) {
  // (2, 2) to (4, 3) and, at the frame's far corner, (10, 8) and (11, 9): too far apart for
  // one to take samples of the other.
  const std::vector<uint8_t> clusters = {2, 0, 2, 0, 0, 0, 1, 0, 2, 0, 0, 1, 1, 1, 2, 1, 255, 255,
                                         10, 0, 8, 0, 0, 0, 1, 1, 255, 255};
  for (const Sample_Form& form : forms) {
    for (bool colour : {false, true}) {
      SCOPED_TRACE(std::string(form.name) + (colour ? " colour" : " mono"));
      load({record(7, clusters)});
      ASSERT_NE(device->calibration.cluster_defects, nullptr);
      stream(colour ? form.colour_code : form.mono_code, 12, 10);
      Raw raw(12, 10, form.size, form.little);
      // Red, green and blue levels of a red-first mosaic, or one level.
      const auto level = [&](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t v = !colour ? 100 : (x + y) % 2 ? 120 : y % 2 == 0 ? 40 : 200;
        return form.size == 1 ? v : v << 8;
      };
      for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 12; ++x) raw.set(x, y, level(x, y));
      const Point bad[] = {{2, 2}, {3, 2}, {4, 2}, {2, 3}, {3, 3}, {4, 3}, {10, 8}, {11, 9}};
      for (const Point& p : bad) raw.set(p.x, p.y, form.size == 1 ? 255 : 0xFFF0);
      apply(raw);
      for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 12; ++x) ASSERT_EQ(raw.get(x, y), level(x, y)) << x << "," << y;
    }
  }
}

// The second pixel list is applied beside the first; a frame of another size is untouched.
TEST_F(Defect_Correction_Test, ListsFollowTheFlagsAndTheFrameSize) {
  const Sample_Form& form = forms[1];
  load({record(1, le16s({5, 5})), record(9, le16s({7, 5}))});
  stream(form.mono_code, 12, 10);
  Raw raw = pattern(form, 12, 10);
  const Raw before = raw;
  raw.set(5, 5, 0xFFFF);
  raw.set(7, 5, 0xFFFF);
  Raw shorter = raw;
  shorter.bytes.pop_back();
  const std::vector<uint8_t> shorter_before = shorter.bytes;
  BrcamDevApplyCalibration(device, shorter.bytes.data(), uint32_t(shorter.bytes.size()), 0);
  EXPECT_EQ(shorter.bytes, shorter_before);

  struct Case {
    uint32_t flags;
    bool first, second;
  };
  for (const Case& c : {Case{0xD040, true, true}, Case{0x8000, true, false},
                        Case{0x4000, false, false}}) {
    SCOPED_TRACE(c.flags);
    device->processing_flags = c.flags;
    Raw copy = raw;
    apply(copy);
    EXPECT_EQ(copy.get(5, 5) != 0xFFFF, c.first);
    EXPECT_EQ(copy.get(7, 5) != 0xFFFF, c.second);
    if (c.first) {
      EXPECT_EQ(copy.get(5, 5), average(form, before.get(5, 4), before.get(5, 6)));
    }
  }
  // Without the first list the second one is the pixel list under 0x40 alone.
  load({record(9, le16s({7, 5}))});
  device->processing_flags = 0x8040;
  Raw copy = raw;
  apply(copy);
  EXPECT_NE(copy.get(7, 5), 0xFFFFu);
}

// A defect whose neighbours the frame does not hold stays as it is.
TEST_F(Defect_Correction_Test, DefectsWithoutNeighboursStay) {
  load({record(1, le16s({0, 0})), record(5, le16s({1, 0, 1}))});
  for (uint32_t code : {8u, 0u}) {
    SCOPED_TRACE(code);
    stream(code, code ? 2 : 1, 1);
    Raw raw(code ? 2 : 1, 1, 1, true);
    raw.set(0, 0, 9);
    if (code) raw.set(1, 0, 200);
    const Raw before = raw;
    apply(raw);
    EXPECT_EQ(raw.bytes, before.bytes);
  }
}

// A 16-bit stream kept under the 8-bit code of its mosaic takes the camera's native byte
// order.
TEST_F(Defect_Correction_Test, WideStreamsUnderEightBitCodesTakeTheNativeOrder) {
  load({record(1, le16s({6, 5}))});
  for (const Sample_Form& form : {forms[1], forms[2]}) {
    SCOPED_TRACE(form.name);
    device->native_format_word = form.colour_code;
    stream(8, 12, 10);
    device->video.wide = 1;
    Raw raw = pattern(form, 12, 10);
    const Raw before = raw;
    raw.set(6, 5, 0xFFFF);
    apply(raw);
    EXPECT_EQ(raw.get(6, 5), average(form, before.get(6, 3), before.get(6, 7)));
  }
}

// Streamed frames reach the caller repaired, their stamp untouched.
TEST_F(Defect_Correction_Test, StreamedFramesArriveRepaired) {
  close(device);
  const std::vector<uint8_t> store = record(1, le16s({20, 20}));
  std::copy(store.begin(), store.end(), node->eeprom.begin() + 0x3000);
  node->fill = [](uint8_t* frame, size_t bytes) {
    for (size_t i = 0; i + 1 < bytes; i += 2) {
      frame[i] = 0x00;
      frame[i + 1] = 0x40;
    }
    frame[(20 * 64 + 20) * 2] = 0xFF;
    frame[(20 * 64 + 20) * 2 + 1] = 0xFF;
  };
  device = open();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
  std::vector<uint8_t> frame(64 * 48 * 2);
  ASSERT_EQ(BrcamGrabVideoFrames(device, 1, frame.data()), 1);
  EXPECT_EQ(frame[(20 * 64 + 20) * 2], 0x00);
  EXPECT_EQ(frame[(20 * 64 + 20) * 2 + 1], 0x40);
  uint32_t number = 0;
  for (uint32_t k = 0; k < 32; ++k) number |= uint32_t(frame[2 + 2 * k] & 1) << k;
  EXPECT_NE(number, 0u) << "the stamp is the driver's";
  for (size_t i = 130; i < frame.size(); i += 2) {
    ASSERT_EQ(frame[i], 0x00) << i;
    ASSERT_EQ(frame[i + 1], 0x40) << i;
  }
}

// A list-format frame is a run of 6-byte records; a listed defect clears its record's row.
TEST_F(Defect_Correction_Test, ListFormatFramesClearTheirDefectsRows) {
  load({record(1, le16s({3, 2, 5, 2, 1, 4, 9, 9}))});
  stream(129, 16, 16);
  const std::vector<std::array<int, 3>> records = {
      {1, 1, 11}, {3, 2, 12}, {4, 2, 13}, {5, 2, 14}, {0, 3, 15}, {1, 4, 16}, {9, 9, 17}};
  std::vector<uint8_t> frame;
  for (const auto& r : records) {
    const auto bytes = le16s({r[0], r[1], r[2]});
    frame.insert(frame.end(), bytes.begin(), bytes.end());
  }
  // The last record is cut short by the frame's end: it is not examined.
  frame.pop_back();
  BrcamDevApplyCalibration(device, frame.data(), uint32_t(frame.size()), 0);
  const int rows[] = {1, 0, 2, 0, 3, 0, 9};
  for (size_t i = 0; i + 1 < records.size(); ++i) {
    EXPECT_EQ(frame[i * 6 + 2] | frame[i * 6 + 3] << 8, rows[i]) << i;
    EXPECT_EQ(frame[i * 6 + 4], records[i][2]) << i;
  }
  EXPECT_EQ(frame[6 * 6 + 2], 9);
}

}  // namespace

namespace {

// A long column list gives the frame its entries give one after another in list order,
// whether entries lie far apart (repaired together row by row) or close enough to read each
// other's columns (repaired one at a time), over more entries than are gathered at once. An
// entry on its own is always gathered, so the two ways of repairing are held to the same
// values too.
TEST(Brcam_Column_Defects, AWholeListEqualsItsEntriesInTurn) {
  struct Layout {
    const char* name;
    bool mono, green_first, two_field, horizontal_columns;
    uint32_t factor;  // subsampling in both directions
  };
  const Layout layouts[] = {
      {"mono", true, false, false, false, 1},
      {"colour", false, false, false, false, 1},
      {"colour, green first", false, true, false, false, 1},
      {"colour, fills along rows", false, false, false, true, 1},
      {"mono two-field", true, false, true, false, 1},
      {"colour two-field", false, true, true, false, 1},
      {"colour subsampled", false, false, false, false, 2},
  };
  constexpr uint32_t w = 4000, h = 24;
  for (const Sample_Form& form : forms) {
    for (const Layout& layout : layouts) {
      SCOPED_TRACE(std::string(form.name) + ", " + layout.name);
      uint32_t seed = 99;
      const auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
      };
      std::vector<uint8_t> list;
      int column = 0;
      for (int i = 0; i < 700; ++i) {
        // Every fifth entry lands on or next to the one before.
        column = i % 5 == 4 ? column + int(next(5)) - 2 : int(next(layout.factor * w + 40));
        const int first = int(next(h * layout.factor + 4)), last = first + int(next(30));
        const std::vector<uint8_t> entry = le16s({std::max(column, 0), first, last});
        list.insert(list.end(), entry.begin(), entry.end());
      }
      Raw whole(w, h, form.size, form.little);
      for (uint8_t& b : whole.bytes) b = uint8_t(next(256));
      const Raw original = whole;
      Raw in_turn = whole;
      BrcamDefectFrame frame;
      frame.x = {3, layout.factor, false, w};
      frame.y = {1, layout.factor, false, h};
      frame.mono = layout.mono;
      frame.wide = form.size == 2;
      frame.little = form.little;
      frame.green_first = layout.green_first;
      frame.two_field = layout.two_field;
      frame.cells = !layout.mono;
      frame.horizontal_columns = layout.horizontal_columns;
      frame.mask = 0xFFF0;
      frame.data = whole.bytes.data();
      BrcamApplyColumnDefects(frame, list.data(), uint32_t(list.size()));
      frame.data = in_turn.bytes.data();
      for (size_t at = 0; at < list.size(); at += 6)
        BrcamApplyColumnDefects(frame, list.data() + at, 6);
      EXPECT_TRUE(whole.bytes == in_turn.bytes);
      EXPECT_FALSE(whole.bytes == original.bytes);
    }
  }
}

// Columns and pixels repaired in one pass down the frame give what the column entries one
// after another, then the pixel list give, in every layout: pixels in raster order and out
// of it, on and beside repaired columns, in the frame's first and last rows, with entries
// close enough to read each other's columns, few of them and many, and more far-apart
// entries than are gathered at once.
TEST(Brcam_Column_Defects, ColumnsAndPixelsInOnePassEqualTheListsInTurn) {
  struct Layout {
    const char* name;
    bool mono, green_first, two_field, horizontal_columns, binned;
    uint32_t factor;  // subsampling or binning in both directions
  };
  const Layout layouts[] = {
      {"mono", true, false, false, false, false, 1},
      {"colour", false, false, false, false, false, 1},
      {"colour, green first", false, true, false, false, false, 1},
      {"colour, fills along rows", false, false, false, true, false, 1},
      {"mono two-field", true, false, true, false, false, 1},
      {"colour two-field", false, true, true, false, false, 1},
      {"colour subsampled", false, false, false, false, false, 2},
      {"mono binned", true, false, false, false, true, 2},
  };
  constexpr uint32_t w = 6000, h = 40;
  for (const int entries : {60, 500}) {
    for (const Sample_Form& form : forms) {
      for (const Layout& layout : layouts) {
        SCOPED_TRACE(std::string(form.name) + ", " + layout.name + ", " +
                     std::to_string(entries) + " column entries");
        uint32_t seed = 7;
        const auto next = [&seed](uint32_t range) {
          seed = seed * 1103515245u + 12345u;
          return (seed >> 8) % range;
        };
        const uint32_t sensor_w = w * layout.factor, sensor_h = h * layout.factor;
        std::vector<uint8_t> columns;
        std::vector<int> listed_columns;
        int column = 0;
        for (int i = 0; i < entries; ++i) {
          // Every fifth entry lands on or next to the one before; some reach the frame's edges.
          column = i % 5 == 4 ? column + int(next(5)) - 2 : int(next(sensor_w + 8));
          column = std::max(column, 0);
          const int first = i % 3 == 0 ? 0 : int(next(sensor_h + 4));
          const int last = i % 3 == 0 ? int(sensor_h) + 2 : first + int(next(12));
          listed_columns.push_back(column);
          const std::vector<uint8_t> entry = le16s({column, first, last});
          columns.insert(columns.end(), entry.begin(), entry.end());
        }
        std::vector<std::pair<int, int>> listed;  // row, column
        for (int i = 0; i < 3000; ++i) {
          const int row = int(next(sensor_h + 2));
          // Some pixels lie on or beside a listed column.
          const int x = i % 4 == 0 ? listed_columns[next(uint32_t(entries))] + int(next(5)) - 2
                                   : int(next(sensor_w + 4));
          listed.emplace_back(row, std::max(x, 0));
        }
        std::sort(listed.begin(), listed.end());
        // A few entries out of raster order.
        for (size_t i = 0; i + 50 < listed.size(); i += 97) std::swap(listed[i], listed[i + 50]);
        std::vector<uint8_t> pixels;
        for (const auto& [row, x] : listed) {
          const std::vector<uint8_t> entry = le16s({x, row});
          pixels.insert(pixels.end(), entry.begin(), entry.end());
        }
        Raw one_pass(w, h, form.size, form.little);
        for (uint8_t& b : one_pass.bytes) b = uint8_t(next(256));
        Raw in_turn = one_pass;
        BrcamDefectFrame frame;
        frame.x = {0, layout.factor, layout.binned, w};
        frame.y = {0, layout.factor, layout.binned, h};
        frame.mono = layout.mono;
        frame.wide = form.size == 2;
        frame.little = form.little;
        frame.green_first = layout.green_first;
        frame.two_field = layout.two_field;
        frame.cells = !layout.mono;
        frame.horizontal_columns = layout.horizontal_columns;
        frame.mask = 0xFFF0;
        frame.data = in_turn.bytes.data();
        for (size_t at = 0; at < columns.size(); at += 6)
          BrcamApplyColumnDefects(frame, columns.data() + at, 6);
        BrcamApplyPixelDefects(frame, pixels.data(), uint32_t(pixels.size()));
        frame.data = one_pass.bytes.data();
        BrcamApplyColumnAndPixelDefects(frame, columns.data(), uint32_t(columns.size()),
                                        pixels.data(), uint32_t(pixels.size()));
        EXPECT_TRUE(one_pass.bytes == in_turn.bytes);
      }
    }
  }
}

}  // namespace
