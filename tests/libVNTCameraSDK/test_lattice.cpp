// The MachXO2 fuse-file reader over generated fuse texts: the device row and the split of
// configuration and user-flash rows, line ends, the bits of fuse rows, feature row and
// feature bits, and the texts it leaves unparsed.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Vnt_Upgrade_Files.h"
#include "libVNTCameraSDK/src/LatticeBin.h"

using vnt::CLatticeBin;

namespace {

std::string bits_with_one(size_t length, size_t at) {
  std::string bits(length, '0');
  bits[at] = '1';
  return bits;
}

Fuse_Text plain_text(int rows) {
  Fuse_Text t;
  t.device_name = "LCMXO2-640HC-4TG100C";
  t.rows = fuse_rows(rows, 7);
  t.feature_row = std::string(64, '0');
  t.feature_bits = std::string(16, '0');
  return t;
}

bool parses(const std::string& text) {
  return CLatticeBin(text.data(), static_cast<int>(text.size())).IsParsed();
}

}  // namespace

TEST(Vnt_Lattice, rows_split_into_configuration_and_user_flash_by_the_device_row) {
  struct Case {
    std::string name;
    int rows;
    int device_row;
    int config_pages;
  };
  const Case cases[] = {
      {"LCMXO2-640HC-4TG100C", 1200, 1, 1152},
      {"", 2180, 3, 2175},  // no note: row 3
      {"LCMXO2-256HC-4SG32C", 580, 0, 575},
      {"LCMXO2-1200ZE-1TG144C", 4, 3, 2175},
      {"LCMXO2-2000HC-4TG144C", 4, 5, 3200},
      {"LCMXO2-4000HE-5BG256C", 4, 7, 5760},
      {"LCMXO2-7000HC-4TG144C", 4, 8, 9216},
      {"LCMXO3-640", 4, 3, 2175},  // another device reads as row 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fuse_Text t = plain_text(c.rows);
    t.device_name = c.name;
    const std::string text = t.text();
    const CLatticeBin bin(text.data(), static_cast<int>(text.size()));
    ASSERT_TRUE(bin.IsParsed());
    EXPECT_EQ(bin.DeviceRow(), c.device_row);
    EXPECT_EQ(CLatticeBin::ConfigPages(bin.DeviceRow()), c.config_pages);
    const int config_rows = std::min(c.rows, c.config_pages);
    const int user_rows = c.rows - config_rows;
    ASSERT_EQ(bin.ConfigByteCount(), 16 * config_rows);
    ASSERT_EQ(bin.UserFlashByteCount(), 16 * user_rows);
    for (int r = 0; r < c.rows; ++r) {
      const std::vector<uint8_t> expected = fuse_bytes(t.rows[static_cast<size_t>(r)]);
      const uint8_t* got = r < config_rows ? bin.ConfigData() + 16 * r
                                           : bin.UserFlashData() + 16 * (r - config_rows);
      ASSERT_EQ(0, std::memcmp(got, expected.data(), 16)) << "row " << r;
    }
    if (user_rows == 0) {
      EXPECT_EQ(bin.UserFlashData(), nullptr);
    }
  }
  // The LCMXO2-640 file of 1200 rows: 1152 configuration pages and 48 user-flash pages.
  const std::string text = plain_text(1200).text();
  const CLatticeBin bin(text.data(), static_cast<int>(text.size()));
  EXPECT_EQ(bin.ConfigByteCount(), 18432);
  EXPECT_EQ(bin.UserFlashByteCount(), 768);
}

TEST(Vnt_Lattice, line_ends_and_empty_lines_add_no_rows) {
  for (const std::string end : {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n"}) {
    Fuse_Text t = plain_text(10);
    t.line_end = end;
    const std::string text = t.text();
    const CLatticeBin bin(text.data(), static_cast<int>(text.size()));
    ASSERT_TRUE(bin.IsParsed());
    EXPECT_EQ(bin.ConfigByteCount(), 160);
    EXPECT_EQ(bin.UserFlashByteCount(), 0);
  }
}

TEST(Vnt_Lattice, fuse_rows_feature_row_and_feature_bits_bit_by_bit) {
  {
    Fuse_Text t = plain_text(0);
    t.rows = {"10000000" + std::string(120, '0')};
    const std::string text = t.text();
    const CLatticeBin bin(text.data(), static_cast<int>(text.size()));
    ASSERT_EQ(bin.ConfigByteCount(), 16);
    EXPECT_EQ(bin.ConfigData()[0], 0x80);
  }
  // Every character of a fuse row is one bit, the first of eight the top one.
  Fuse_Text t = plain_text(0);
  for (size_t k = 0; k < 128; ++k) t.rows.push_back(bits_with_one(128, k));
  std::string text = t.text();
  const CLatticeBin rows(text.data(), static_cast<int>(text.size()));
  ASSERT_EQ(rows.ConfigByteCount(), 128 * 16);
  for (size_t k = 0; k < 128; ++k)
    for (size_t b = 0; b < 16; ++b)
      ASSERT_EQ(rows.ConfigData()[16 * k + b], b == k / 8 ? 0x80 >> (k % 8) : 0) << k << " " << b;

  // The feature row and bits are read from their end: the last character is the top bit of
  // byte 0.
  for (size_t k = 0; k < 64; ++k) {
    t = plain_text(1);
    t.feature_row = bits_with_one(64, k);
    t.feature_bits = bits_with_one(16, k % 16);
    text = t.text();
    const CLatticeBin bin(text.data(), static_cast<int>(text.size()));
    ASSERT_TRUE(bin.IsParsed());
    uint8_t row[8] = {}, bits[2] = {};
    row[(63 - k) / 8] = static_cast<uint8_t>(1 << (k % 8));
    bits[(15 - k % 16) / 8] = static_cast<uint8_t>(1 << (k % 8));
    EXPECT_EQ(0, std::memcmp(bin.FeatureRow(), row, 8)) << k;
    EXPECT_EQ(0, std::memcmp(bin.FeatureBits(), bits, 2)) << k;
    EXPECT_EQ(std::vector<uint8_t>(bin.FeatureRow(), bin.FeatureRow() + 8),
              feature_bytes(t.feature_row));
  }
}

TEST(Vnt_Lattice, lines_that_carry_nothing_are_passed_over) {
  Fuse_Text t = plain_text(3);
  t.after_etx = {fuse_rows(1, 9)[0]};  // rows after the end of the fuse data do not count
  std::string text = t.text();
  // Comment, checksum, security and other lines, a long note and unknown lines in between.
  const std::string extra = "NOTE " + std::string(1500, 'x') + "*\nD*\nXYZ\nQF123*\nU1*\n";
  text.insert(text.find("L000000"), extra);
  const CLatticeBin bin(text.data(), static_cast<int>(text.size()));
  ASSERT_TRUE(bin.IsParsed());
  EXPECT_EQ(bin.ConfigByteCount(), 48);
  EXPECT_EQ(bin.UserFlashByteCount(), 0);
}

TEST(Vnt_Lattice, texts_that_do_not_fit_are_left_unparsed) {
  EXPECT_TRUE(parses(plain_text(3).text()));
  EXPECT_FALSE(CLatticeBin(nullptr, 10).IsParsed());
  EXPECT_FALSE(parses(""));

  Fuse_Text no_stx = plain_text(3);
  no_stx.stx = false;
  EXPECT_FALSE(parses(no_stx.text()));
  EXPECT_FALSE(parses("NOTE first*\n" + plain_text(3).text()));

  for (const size_t length : {127u, 129u, 64u}) {
    Fuse_Text t = plain_text(3);
    t.rows[1].resize(length, '1');
    EXPECT_FALSE(parses(t.text())) << length;
  }
  Fuse_Text short_row = plain_text(3);
  short_row.feature_row = std::string(63, '1');
  EXPECT_FALSE(parses(short_row.text()));
  Fuse_Text short_bits = plain_text(3);
  short_bits.feature_bits = std::string(15, '1');
  short_bits.feature_bits_end = "";
  EXPECT_FALSE(parses(short_bits.text()));
  // A feature row as the last line of the text has no feature bits.
  Fuse_Text last = plain_text(2);
  std::string text = last.text();
  text = text.substr(0, text.find("\nE") + 1) + "E" + std::string(64, '0') + "\n";
  EXPECT_FALSE(parses(text));

  // Room for 2048 user-flash rows: the LCMXO2-256 takes 575 configuration rows.
  Fuse_Text most = plain_text(575 + 2048);
  most.device_name = "LCMXO2-256HC";
  EXPECT_TRUE(parses(most.text()));
  most.rows.push_back(most.rows.front());
  EXPECT_FALSE(parses(most.text()));
}
