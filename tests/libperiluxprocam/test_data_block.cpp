// The camera data block in the simulated camera's EEPROM, made with libbz2 here: its reading
// in chunks, the serial-number checks, the decoding and sorting of the defect lists, and every
// way a block is turned down.

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/PLHlperBase.h"

namespace {

constexpr uint16_t kColour12 = 0x117A;  // one resolution: one defect list
constexpr uint16_t kModes = 0x1162;     // two resolutions and the mode: three lists
constexpr char kSerial[] = "AB150612093045ABCDEF0123456789A";

struct Pixel {
  int x, y;
};

void le32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One list: its count, then one run per pixel group of the same high parts.
void encode_list(std::vector<uint8_t>& out, const std::vector<Pixel>& pixels) {
  le32(out, static_cast<uint32_t>(pixels.size()));
  size_t i = 0;
  while (i < pixels.size()) {
    const int xh = pixels[i].x / 255, yh = pixels[i].y / 255;
    size_t j = i;
    while (j < pixels.size() && pixels[j].x / 255 == xh && pixels[j].y / 255 == yh) ++j;
    const auto k = static_cast<uint16_t>(j - i);
    out.push_back(static_cast<uint8_t>(xh));
    out.push_back(static_cast<uint8_t>(yh));
    out.push_back(static_cast<uint8_t>(k));
    out.push_back(static_cast<uint8_t>(k >> 8));
    for (size_t n = i; n < j; ++n) out.push_back(static_cast<uint8_t>(pixels[n].y % 255));
    for (size_t n = i; n < j; ++n) out.push_back(static_cast<uint8_t>(pixels[n].x % 255));
    i = j;
  }
}

std::vector<uint8_t> data_set(const std::vector<std::vector<Pixel>>& lists) {
  std::vector<uint8_t> out = {'2', static_cast<uint8_t>(lists.size()),
                              static_cast<uint8_t>(lists.size() >> 8)};
  for (const auto& list : lists) encode_list(out, list);
  return out;
}

std::vector<uint8_t> compress(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(data.size() + data.size() / 100 + 600);
  auto size = static_cast<unsigned>(out.size());
  std::vector<uint8_t> in = data;
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                     reinterpret_cast<char*>(in.data()),
                                     static_cast<unsigned>(in.size()), 9, 0, 0),
            BZ_OK);
  out.resize(size);
  return out;
}

// The stored block: length word, format '2', data-set size, stream, serial text.
std::vector<uint8_t> block(const std::vector<uint8_t>& data, const char* serial = kSerial,
                           std::optional<uint32_t> size_word = std::nullopt) {
  const std::vector<uint8_t> stream = compress(data);
  std::vector<uint8_t> out;
  le32(out, static_cast<uint32_t>(9 + stream.size()));
  out.push_back('2');
  le32(out, size_word.value_or(static_cast<uint32_t>(data.size())));
  out.insert(out.end(), stream.begin(), stream.end());
  std::vector<uint8_t> text(32, 0);
  std::memcpy(text.data(), serial, std::min<size_t>(std::strlen(serial), 31));
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

class Zelcam_Data_Block : public Zelcam_Camera_Test {
 protected:
  // The camera opened with `stored` in its EEPROM; the open reads the block.
  // Each camera at an address of its own.
  Open_Camera with_block(const std::vector<uint8_t>& stored, uint16_t product = kColour12) {
    Open_Camera cam = open_camera(product, false, next_address_++);
    cam.sim->eeprom.assign(160 * 1024, 0xFF);
    std::copy(stored.begin(), stored.end(), cam.sim->eeprom.begin());
    EXPECT_EQ(cam.layer->CheckInitUSB(), S_OK);
    return cam;
  }

  uint8_t next_address_ = 5;

  static std::vector<std::pair<int, int>> entries(const zel::Defect_List& list) {
    std::vector<std::pair<int, int>> out;
    for (const zel::Defect_Pixel& d : list.entries) out.emplace_back(d.x, d.y);
    return out;
  }
};

}  // namespace

TEST_F(Zelcam_Data_Block, a_good_block_gives_the_serial_and_sorted_defect_lists) {
  const std::vector<Pixel> pixels = {{700, 30}, {520, 30}, {10, 600}, {3, 30}, {260, 1}};
  Open_Camera cam = with_block(block(data_set({pixels})));
  zel::PLHlperBase& c = *cam.layer;
  EXPECT_TRUE(c.data_block_loaded);
  ASSERT_TRUE(c.serial_valid);
  EXPECT_EQ(std::string(c.serial_number, 31), std::string(kSerial));
  const zel::Defect_List& list = c.defect_lists[0];
  EXPECT_EQ(list.count, 5);
  EXPECT_EQ(entries(list),
            (std::vector<std::pair<int, int>>{{260, 1}, {3, 30}, {520, 30}, {700, 30}, {10, 600}}));
  for (const zel::Defect_Pixel& d : list.entries) EXPECT_EQ(d.usable, 0);
  // The high part counts 255: x high 2 and x low 10 give 520.
  EXPECT_EQ(list.entries[2].x, 2 * 255 + 10);
  // The current resolution's list is validated when it is chosen.
  c.UpdateResolution();
  EXPECT_EQ(c.current_defect_count, 5u);
  EXPECT_EQ(list.entries[0].usable, 0);  // row 1 is too near the edge
  EXPECT_EQ(list.entries[1].usable, 1);
}

TEST_F(Zelcam_Data_Block, every_list_of_a_model_with_binned_modes) {
  const std::vector<std::vector<Pixel>> lists = {{{5, 5}}, {}, {{100, 200}, {40, 200}}};
  Open_Camera cam = with_block(block(data_set(lists)), kModes);
  zel::PLHlperBase& c = *cam.layer;
  ASSERT_EQ(c.defect_lists.size(), 3u);
  EXPECT_EQ(c.defect_lists[0].count, 1);
  EXPECT_EQ(c.defect_lists[1].count, 0);  // an empty list is a valid one
  EXPECT_TRUE(c.defect_lists[1].entries.empty());
  EXPECT_EQ(entries(c.defect_lists[2]), (std::vector<std::pair<int, int>>{{40, 200}, {100, 200}}));
}

TEST_F(Zelcam_Data_Block, read_in_chunks_of_at_most_4096_bytes) {
  std::vector<Pixel> many;
  uint32_t seed = 12345;
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  for (int i = 0; i < 8000; ++i) many.push_back(Pixel{next(1916) + 2, next(1076) + 2});
  const std::vector<uint8_t> stored = block(data_set({many}));
  ASSERT_GT(stored.size(), 2 * 4096u);
  Open_Camera cam = with_block(stored);
  EXPECT_EQ(cam.layer->defect_lists[0].count, 8000);
  std::vector<std::pair<uint32_t, uint16_t>> reads;
  for (const auto& r : cam.sim->requests_with(0x20))
    reads.emplace_back(r.value | uint32_t{r.index} << 16, r.setup.length);
  ASSERT_GE(reads.size(), 3u);
  EXPECT_EQ(reads[0], (std::pair<uint32_t, uint16_t>{0, 4}));  // the length word
  uint32_t at = 0;
  for (size_t i = 1; i < reads.size(); ++i) {
    EXPECT_EQ(reads[i].first, at);
    EXPECT_LE(reads[i].second, 4096);
    at += reads[i].second;
  }
  EXPECT_EQ(at, stored.size());  // the length word again, the stream and the serial text
}

TEST_F(Zelcam_Data_Block, an_unreadable_length_reads_nothing_more) {
  for (const uint32_t length : {0u, 131073u, 0xFFFFFFFFu}) {
    std::vector<uint8_t> stored;
    le32(stored, length);
    Open_Camera cam = with_block(stored);
    EXPECT_FALSE(cam.layer->data_block_loaded) << length;
    EXPECT_EQ(cam.sim->requests_with(0x20).size(), 1u) << length;
    close_camera(cam);
  }
  // A chunk that brings nothing (the EEPROM ends early) leaves the block unloaded.
  std::vector<uint8_t> stored;
  le32(stored, 20000);
  Open_Camera cam = open_camera(kColour12, false, 40);
  cam.sim->eeprom.assign(8192, 0);
  std::copy(stored.begin(), stored.end(), cam.sim->eeprom.begin());
  EXPECT_EQ(cam.layer->CheckInitUSB(), S_OK);
  EXPECT_FALSE(cam.layer->data_block_loaded);
  EXPECT_EQ(cam.sim->requests_with(0x20).size(), 4u);  // the word, two chunks, the empty one
}

TEST_F(Zelcam_Data_Block, serial_text_checks) {
  const struct {
    const char* serial;
    bool valid;
  } cases[] = {{kSerial, true},
               {"AB150612093045abcdef0123456789A", false},  // lower-case hexadecimal
               {"AB100612093045ABCDEF0123456789A", false},  // year 10
               {"AB390612093045ABCDEF0123456789A", false},  // year 39
               {"AB381231235959ABCDEF0123456789A", true},
               {"AB111301093045ABCDEF0123456789A", false},  // month 13
               {"AB150600093045ABCDEF0123456789A", false},  // day 0
               {"AB150612243045ABCDEF0123456789A", false},  // hour 24
               {"AB150612096045ABCDEF0123456789A", false},  // minute 60
               {"aB150612093045ABCDEF0123456789A", false},  // a small letter
               {"AB15061209304GABCDEF0123456789A", false},
               {"AB150612093045ABCDEF0123456789G", false}};
  for (const auto& c : cases) {
    Open_Camera cam = with_block(block(data_set({{{9, 9}}}), c.serial));
    EXPECT_EQ(cam.layer->serial_valid, c.valid) << c.serial;
    // A bad serial text leaves the lists as they are.
    EXPECT_EQ(cam.layer->defect_lists[0].count, 1) << c.serial;
    close_camera(cam);
  }
  // Position 31 must be the terminator.
  std::vector<uint8_t> stored = block(data_set({{{9, 9}}}));
  stored.back() = 'X';
  Open_Camera cam = with_block(stored);
  EXPECT_FALSE(cam.layer->serial_valid);
}

TEST_F(Zelcam_Data_Block, rejected_blocks_leave_no_lists) {
  const std::vector<Pixel> one = {{9, 9}};
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  cases.emplace_back("list count of another model", block(data_set({one, one})));
  {
    std::vector<uint8_t> d = data_set({one});
    d[0] = '3';
    cases.emplace_back("data set format", block(d));
  }
  cases.emplace_back("size word 0", block(data_set({one}), kSerial, 0u));
  {
    const std::vector<uint8_t> d = data_set({one});
    const std::vector<uint8_t> b = block(d);
    cases.emplace_back("size over 16 times the block",
                       block(d, kSerial, static_cast<uint32_t>(16 * b.size() + 1)));
    cases.emplace_back("stream longer than the size word",
                       block(d, kSerial, static_cast<uint32_t>(d.size() - 1)));
    cases.emplace_back("stream shorter than the size word",
                       block(d, kSerial, static_cast<uint32_t>(d.size() + 1)));
    std::vector<uint8_t> corrupt = b;
    corrupt[9 + 20] ^= 0x5A;
    cases.emplace_back("stream that does not check out", corrupt);
  }
  {
    std::vector<uint8_t> d = {'2', 1, 0};
    le32(d, 40000);  // more pixels than a list may have
    cases.emplace_back("count above 32767", block(d));
  }
  {
    std::vector<uint8_t> d = {'2', 1, 0};
    le32(d, 2);
    d.insert(d.end(), {0, 0, 3, 0, 1, 2, 3, 1, 2, 3});  // a run of 3 in a list of 2
    cases.emplace_back("run past the count", block(d));
  }
  {
    std::vector<uint8_t> d = {'2', 1, 0};
    le32(d, 3);
    d.insert(d.end(), {0, 0, 2, 0, 1, 2, 1, 2});  // runs of 2 in a list of 3, then the end
    cases.emplace_back("runs that do not add up", block(d));
  }
  {
    std::vector<uint8_t> d = {'2', 1, 0};
    le32(d, static_cast<uint32_t>(-1));
    cases.emplace_back("negative count", block(d));
  }
  for (const auto& [name, stored] : cases) {
    Open_Camera cam = with_block(stored);
    EXPECT_TRUE(cam.layer->data_block_loaded) << name;
    EXPECT_EQ(cam.layer->defect_lists[0].count, -1) << name;
    EXPECT_TRUE(cam.layer->defect_lists[0].entries.empty()) << name;
    // The serial number does not depend on the lists.
    EXPECT_TRUE(cam.layer->serial_valid) << name;
    close_camera(cam);
  }
}

TEST_F(Zelcam_Data_Block, header_checks_before_the_serial) {
  std::vector<uint8_t> stored = block(data_set({{{9, 9}}}));
  stored[4] = '1';  // format character
  Open_Camera cam = with_block(stored);
  EXPECT_TRUE(cam.layer->data_block_loaded);
  EXPECT_FALSE(cam.layer->serial_valid);
  EXPECT_EQ(cam.layer->defect_lists[0].count, -1);
  close_camera(cam);

  std::vector<uint8_t> short_block;
  le32(short_block, 8);
  short_block.push_back('2');
  short_block.resize(8 + 32, 0);
  cam = with_block(short_block);
  EXPECT_TRUE(cam.layer->data_block_loaded);
  EXPECT_FALSE(cam.layer->serial_valid);
  close_camera(cam);

  // Read again, a block replaces the lists.
  cam = with_block(block(data_set({{{9, 9}, {11, 9}}})));
  EXPECT_EQ(cam.layer->defect_lists[0].count, 2);
  const std::vector<uint8_t> next = block(data_set({{{30, 30}}}));
  std::copy(next.begin(), next.end(), cam.sim->eeprom.begin());
  cam.layer->ReadDataBlockHeader();
  EXPECT_EQ(entries(cam.layer->defect_lists[0]), (std::vector<std::pair<int, int>>{{30, 30}}));
}

TEST_F(Zelcam_Data_Block, the_stream_start_reads_a_block_not_read_at_open) {
  Open_Camera cam = open_camera(kColour12, false);
  cam.sim->eeprom.assign(160 * 1024, 0xFF);  // nothing readable at open
  ASSERT_EQ(cam.layer->CheckInitUSB(), S_OK);
  ASSERT_FALSE(cam.layer->data_block_loaded);
  const std::vector<uint8_t> stored = block(data_set({{{300, 400}}}));
  std::copy(stored.begin(), stored.end(), cam.sim->eeprom.begin());
  cam.layer->InitPipeLineStep2();
  EXPECT_TRUE(cam.layer->data_block_loaded);
  // The current resolution's list is chosen and validated on the way.
  EXPECT_EQ(cam.layer->current_defect_count, 1u);
  EXPECT_EQ(cam.layer->current_defects[0].usable, 1);
  // Once loaded, a later start reads nothing more.
  cam.sim->clear_requests();
  cam.layer->InitPipeLineStep2();
  EXPECT_TRUE(cam.sim->requests_with(0x20).empty());
}
