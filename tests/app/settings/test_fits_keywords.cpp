/*
 * Tests how Fits_Metadata loads and saves its two files, one with 14 standard keywords and one
 * with 32 custom ones. The tests save a record or write the text by hand, load it inside logged(),
 * and compare the lists as well as the log lines. Three kinds of trouble end differently: a
 * missing file gives silent defaults, a missing entry gives an empty text and a report, and a file
 * that cannot be parsed gives defaults and is moved aside.
 */
#include <stdexcept>

#include "Settings_Fixture.h"
#include "app/User_Settings.h"

namespace {

// The order is part of the file format: the name at index i is stored as keyword-(i+1), so
// OBSERVER is keyword-1 and COMMENT1 is keyword-14.
const std::vector<std::string> standard_names = {"OBSERVER", "SITELAT",  "SITELONG", "INSTRUME", "XPIXSZ",
                                                 "YPIXSZ",   "TELESCOP", "FOCALLEN", "APERTURE", "OBJECT",
                                                 "OBJCTRA",  "OBJCTDEC", "FILTER",   "COMMENT1"};

using Fits_Keywords = Settings_Test;

// The expected state when neither file supplied anything: the standard keywords have their names,
// while their values and both custom lists hold "Not Set" throughout.
void expect_defaults(const Fits_Metadata& f) {
  EXPECT_EQ(f.keywords, standard_names);
  EXPECT_EQ(f.values, std::vector<std::string>(14, "Not Set"));
  EXPECT_EQ(f.custom_keywords, std::vector<std::string>(32, "Not Set"));
  EXPECT_EQ(f.custom_values, std::vector<std::string>(32, "Not Set"));
}

}  // namespace

TEST_F(Fits_Keywords, MissingFilesGiveTheDefaultsSilentlyAndSaveWritesEveryEntry) {
  Fits_Metadata f;
  EXPECT_EQ(f.standard_names, standard_names);
  // A new record knows the standard names, but its keyword list stays empty until a load fills it.
  EXPECT_TRUE(f.keywords.empty());
  auto lines = logged([&] { f.load_fits_metadata(); });
  EXPECT_TRUE(lines.empty());
  expect_defaults(f);

  // Loading again yields the same lists, not twice as many.
  f.load_fits_metadata();
  expect_defaults(f);

  lines = logged([&] { f.save_fits_metadata(); });
  EXPECT_EQ(lines, std::vector<std::string>{"[HELPER] Successfully written the main configuration"});
  const auto standard = file_lines(file("orvix_fits_metadata.conf"));
  const auto custom = file_lines(file("orvix_fits_metadata_custom.conf"));
  // One section line and two lines per entry: 2 * 14 = 28 here and 2 * 32 = 64 in the custom file.
  // Entry n stands at indexes 2n-1 and 2n, so value-14 is at 28.
  ASSERT_EQ(standard.size(), 1u + 28u);
  ASSERT_EQ(custom.size(), 1u + 64u);
  EXPECT_EQ(standard[0], "[Metadata_FTIS]");
  EXPECT_EQ(standard[1], "keyword-1=OBSERVER");
  EXPECT_EQ(standard[2], "value-1=Not Set");
  EXPECT_EQ(standard[28], "value-14=Not Set");
  EXPECT_EQ(custom[0], "[Metadata_FTIS]");
  EXPECT_EQ(custom[1], "keyword_custom-1=Not Set");
  EXPECT_EQ(custom[64], "value_custom-32=Not Set");
}

TEST_F(Fits_Keywords, EditedListsRoundTripWithoutLineBreaks) {
  Fits_Metadata f;
  f.load_fits_metadata();
  f.values[0] = "A. Observer";
  f.values[4] = "3.75";
  f.values[13] = "first line\r\nsecond line\n";
  f.custom_keywords[31] = "SEEING";
  f.custom_values[31] = "4/5";
  f.save_fits_metadata();

  Fits_Metadata back;
  auto lines = logged([&] { back.load_fits_metadata(); });
  EXPECT_TRUE(lines.empty());
  // Saving removes the carriage return and the newlines without putting a space in their place, so
  // the two parts run together. The original is changed to that form so that the whole records can
  // be compared.
  f.values[13] = "first linesecond line";
  EXPECT_EQ(back, f);
}

TEST_F(Fits_Keywords, AnyLineEndsAndAByteOrderMarkReadTheSame) {
  Fits_Metadata f;
  f.load_fits_metadata();
  f.values[0] = "A. Observer";
  f.custom_keywords[0] = "SEEING";
  f.custom_values[0] = "good";
  f.save_fits_metadata();
  const std::string standard = read_file(file("orvix_fits_metadata.conf"));
  const std::string custom = read_file(file("orvix_fits_metadata_custom.conf"));
  // Rebuilds a saved file with each newline replaced by `end` and, if asked, the three bytes of
  // the UTF-8 byte-order mark in front.
  auto variant = [](const std::string& text, const std::string& end, bool mark) {
    std::string out = mark ? "\xEF\xBB\xBF" : "";
    for (char c : text) out += c == '\n' ? end : std::string(1, c);
    return out;
  };
  // The round with "\n" and no mark reads the files exactly as they were saved, as a check on the
  // others.
  for (const char* end : {"\r\n", "\r", "\n"})
    for (bool mark : {false, true}) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(end)) << " " << mark);
      write_config("orvix_fits_metadata.conf", variant(standard, end, mark));
      write_config("orvix_fits_metadata_custom.conf", variant(custom, end, mark));
      Fits_Metadata back;
      auto lines = logged([&] { back.load_fits_metadata(); });
      EXPECT_TRUE(lines.empty());
      EXPECT_EQ(back, f);
    }
}

TEST_F(Fits_Keywords, PartialFilesLoadTheirEntriesAndReportTheRest) {
  write_config("orvix_fits_metadata.conf", "[Metadata_FTIS]\nkeyword-1=OBSERVER\nvalue-1=  Me  \n");
  write_config("orvix_fits_metadata_custom.conf",
               "[Metadata_FTIS]\nkeyword_custom-1=SEEING\nvalue_custom-1=good\nkeyword_custom-40=LOST\n"
               "value_custom-40=lost\n");
  Fits_Metadata f;
  auto lines = logged([&] { f.load_fits_metadata(); });
  // Both files hold only their first entry. That leaves 28 - 2 = 26 standard and 64 - 2 = 62
  // custom keys to report. The entry numbered 40 lies beyond the 32 and adds no line.
  EXPECT_EQ(lines.size(), 26u + 62u);
  EXPECT_EQ(count_starting(lines, key_error_prefix), lines.size());
  ASSERT_EQ(f.keywords.size(), 14u);
  ASSERT_EQ(f.values.size(), 14u);
  EXPECT_EQ(f.keywords[0], "OBSERVER");
  // The spaces around the stored "  Me  " are removed on reading.
  EXPECT_EQ(f.values[0], "Me");
  // An entry missing from a file that can be read becomes an empty text, not "Not Set"; the
  // defaults are for a file that is absent or cannot be parsed.
  EXPECT_EQ(f.keywords[1], "");
  EXPECT_EQ(f.values[13], "");
  ASSERT_EQ(f.custom_keywords.size(), 32u);
  ASSERT_EQ(f.custom_values.size(), 32u);
  EXPECT_EQ(f.custom_keywords[0], "SEEING");
  EXPECT_EQ(f.custom_values[0], "good");
  EXPECT_EQ(std::count(f.custom_keywords.begin(), f.custom_keywords.end(), "LOST"), 0);
}

// A keyword or section given twice (a hand edit) costs nothing: the last value is taken.
TEST_F(Fits_Keywords, RepeatedKeysAndSectionsAreRead) {
  write_config("orvix_fits_metadata.conf", "[Metadata_FTIS]\nkeyword-1=OBSERVER\nvalue-1=A\nvalue-1=B\n");
  // The second section continues the first, so the keyword and the value of custom entry 1 are
  // found although they stand in different places.
  write_config("orvix_fits_metadata_custom.conf",
               "[Metadata_FTIS]\nkeyword_custom-1=SEEING\n[Metadata_FTIS]\nvalue_custom-1=good\n");
  Fits_Metadata f;
  auto lines = logged([&] { f.load_fits_metadata(); });
  EXPECT_EQ(f.values[0], "B");
  EXPECT_EQ(f.custom_keywords[0], "SEEING");
  EXPECT_EQ(f.custom_values[0], "good");
  EXPECT_EQ(count_starting(lines, "[HELPER] The key Metadata_FTIS.value-1 appears again in "), 1u);
  EXPECT_EQ(count_starting(lines, "[HELPER] The section [Metadata_FTIS] appears again in "), 1u);
}

// A file that cannot be parsed gives its list the defaults and is moved aside, so that the next
// save does not write the defaults over the user's entries.
TEST_F(Fits_Keywords, UnparsableFilesFallBackToTheDefaultsAndAreKept) {
  // Two kinds of damage: a line without an equals sign here, and a section name without its
  // closing bracket below.
  const std::string standard = "[Metadata_FTIS]\nkeyword-1=OBSERVER\nvalue-1 Me\n";
  const std::string custom = "[Metadata_FTIS\nkeyword_custom-1=SEEING\n";
  write_config("orvix_fits_metadata.conf", standard);
  write_config("orvix_fits_metadata_custom.conf", custom);
  Fits_Metadata f;
  auto lines = logged([&] { f.load_fits_metadata(); });
  expect_defaults(f);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[HELPER] The unreadable file " + file("orvix_fits_metadata.conf") + " has been kept as " +
                           file("orvix_fits_metadata.conf.bak"),
                       "[HELPER] The unreadable file " + file("orvix_fits_metadata_custom.conf") +
                           " has been kept as " + file("orvix_fits_metadata_custom.conf.bak")}));
  // The save writes new files under the original names; the kept copies must still hold the
  // damaged text byte for byte.
  f.save_fits_metadata();
  EXPECT_EQ(read_file(file("orvix_fits_metadata.conf.bak")), standard);
  EXPECT_EQ(read_file(file("orvix_fits_metadata_custom.conf.bak")), custom);
  EXPECT_EQ(file_lines(file("orvix_fits_metadata.conf")).size(), 1u + 28u);
}

TEST_F(Fits_Keywords, UnequalListsAndWriteFailures) {
  Fits_Metadata f;
  // Two keywords but one value, and no load before the save. The file follows the longer keyword
  // list and fills the gap with "Not Set" instead of reading past the end of the values.
  f.keywords = {"OBSERVER", "SITELAT"};
  f.values = {"Me"};
  f.save_fits_metadata();
  const auto standard = file_lines(file("orvix_fits_metadata.conf"));
  EXPECT_EQ(standard, (std::vector<std::string>{"[Metadata_FTIS]", "keyword-1=OBSERVER", "value-1=Me",
                                                "keyword-2=SITELAT", "value-2=Not Set"}));

  // The first save created the folder, so it has to go before a plain file can take its place and
  // make the next save fail.
  clean();
  write_file(folder(), "not a folder");
  auto lines = logged([&] { EXPECT_THROW(f.save_fits_metadata(), std::exception); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[HELPER] Error writing main configuration: ", 0), 0u) << lines[0];
  std::filesystem::remove(folder());
}
