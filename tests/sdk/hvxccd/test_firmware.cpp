// Firmware loading into controllers that have none: the boot-image loader of the USB 3
// controller, the RAM loader of the USB 2 controller with its one- and two-stage loads, and
// the provisioning call that picks the device and the file. The images are files the tests
// write.

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "Hvx_Sdk_Test.h"
#include "sdk/hvxccd/src/DOWNLOAD_FX2.h"
#include "sdk/hvxccd/src/DOWNLOAD_FX3.h"
#include "support/Log_Capture.h"
#include "support/Test_Artefacts.h"

namespace {

// A boot image: sections of (address, words) and the final section with `entry` and the sum
// of all words (plus `sum_error`).
std::vector<uint8_t> fx3_image(
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& sections, uint32_t entry,
    uint32_t sum_error = 0, uint8_t control = 0x1C) {
  // The control byte goes in unchecked, so a test can build a header the loader refuses. With the
  // default 0x1C its bit 0 is clear, which the loader needs to take the image as executable.
  std::vector<uint8_t> image = {'C', 'Y', control, 0xB0};
  // Appends a 32-bit word with its low byte first, whatever the host's own byte order: 0x40001000
  // becomes 00 10 00 40.
  const auto put = [&](uint32_t w) {
    for (int i = 0; i < 4; ++i) image.push_back(static_cast<uint8_t>(w >> (8 * i)));
  };
  // Wraps modulo 2^32. Just the data words are added; section lengths, addresses and the entry
  // stay out of the sum.
  uint32_t sum = 0;
  for (const auto& [address, words] : sections) {
    // The length is counted in words, not bytes, so 1250 here announces 5000 bytes of data.
    put(static_cast<uint32_t>(words.size()));
    put(address);
    for (uint32_t w : words) {
      put(w);
      sum += w;
    }
  }
  // A length of zero marks the final section; the word after it is then the entry address instead
  // of a load address, and the sum follows.
  put(0);
  put(entry);
  put(sum + sum_error);
  return image;
}

// Unsigned arithmetic wraps, so each seed gives a repeatable sequence. Tests give sections
// different seeds so that data landing at the wrong address shows up in the comparison.
std::vector<uint32_t> words(size_t n, uint32_t seed) {
  std::vector<uint32_t> w(n);
  for (size_t i = 0; i < n; ++i) w[i] = seed * 2654435761u + static_cast<uint32_t>(i) * 40503u;
  return w;
}

// Uses the same low-byte-first order as fx3_image, so the result can be compared directly with
// what the camera's RAM holds after a load.
std::vector<uint8_t> bytes_of(const std::vector<uint32_t>& w) {
  std::vector<uint8_t> b;
  for (uint32_t x : w)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(x >> (8 * i)));
  return b;
}

// An Intel HEX data record (type 00) or the end record.
std::string hex_record(uint16_t address, const std::vector<uint8_t>& data, bool end = false) {
  // The header is the data length, the address with its high byte first, and the type. The length
  // is one byte, so a record can hold 255 data bytes at most.
  std::vector<uint8_t> b = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                            static_cast<uint8_t>(address), static_cast<uint8_t>(end ? 1 : 0)};
  b.insert(b.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (uint8_t x : b) sum += x;
  // The checksum is the two's complement of the sum, so that all bytes of a record add up to 0
  // modulo 256. For 04 00 10 00 01 02 03 04 the sum is 0x1E and the checksum 0xE2.
  b.push_back(static_cast<uint8_t>(-sum));
  std::string text = ":";
  // Two hex digits and the terminating zero that snprintf writes.
  char digits[3];
  for (uint8_t x : b) {
    std::snprintf(digits, sizeof digits, "%02X", x);
    text += digits;
  }
  return text;
}

// Bytes that rise by 3 and wrap at 256: pattern(4, 1) is 1, 4, 7, 10.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed + i * 3);
  return p;
}

// Gives each test an open handle to a simulated camera and a folder of its own. Tests write a
// firmware file, run a loader on it, and then compare the control requests the camera recorded and
// the memory it ended up with.
class Hvx_Loaders : public Hvx_Slot_Test<> {
 protected:
  void SetUp() override {
    Hvx_Slot_Test<>::SetUp();
    // mkdtemp replaces the six X characters in place, so the template must be a writable array and
    // end with them. If it fails, dir stays empty.
    char pattern_text[PATH_MAX];
    std::snprintf(pattern_text, sizeof pattern_text, "%s/fw_XXXXXX", test_home().c_str());
    if (const char* d = ::mkdtemp(pattern_text)) dir = d;
    // Drops the requests recorded while the base class set the camera up, so that tests can count
    // from zero.
    camera.clear_log();
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed removal cannot keep the base
    // class from tearing down.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    Hvx_Slot_Test<>::TearDown();
  }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a loader opens it by the returned path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string write_text(const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = dir + "/" + name;
    std::ofstream out(path);
    // Lines end in CR LF, so the HEX reader has to accept the carriage return after the checksum.
    for (const auto& l : lines) out << l << "\r\n";
    return path;
  }
  // The 0xA0 and 0xA3 requests: "A0 value index length", CPU control writes as "CPU <byte>".
  std::vector<std::string> loads() const {
    std::vector<std::string> found;
    char text[64];
    for (const auto& r : camera.control_requests()) {
      if (r.setup.request != 0xA0 && r.setup.request != 0xA3) continue;
      // A one-byte 0xA0 write to 0xE600 halts the controller with 1 and lets it run with 0. Value
      // and index are otherwise printed in hex and the length in decimal; a CPU request without
      // data shows as -1.
      if (r.setup.request == 0xA0 && r.setup.value == 0xE600 && r.setup.length == 1)
        std::snprintf(text, sizeof text, "CPU %d", r.data.empty() ? -1 : r.data[0]);
      else
        std::snprintf(text, sizeof text, "%02X %04X %04X %d", r.setup.request, r.setup.value,
                      r.setup.index, r.setup.length);
      found.emplace_back(text);
    }
    return found;
  }

  std::string dir;
};

TEST_F(Hvx_Loaders, AGoodBootImageIsWrittenAndJumpsToItsEntry) {
  // 1250 words are 5000 bytes, sent as 2048 + 2048 + 904; 3 words are 12 bytes and fit in one
  // request.
  const auto big = words(1250, 1), small = words(3, 2);
  const std::string path =
      write("good.img", fx3_image({{0x40000000, big}, {0x40012344, small}}, 0x40001000));
  keep_artefact(path, "hvxccd_fx3_boot_image.img");
  Log_Capture err;
  EXPECT_EQ(fx3_usbboot_download(handle, path.c_str()), 0);
  EXPECT_EQ(err.take(), "");
  // The value holds the low half of the address and the index the high half, so 0x40012344 reads
  // "2344 4001". The last request has the same address as the third chunk, and its zero length is
  // what makes it the jump to the entry.
  EXPECT_EQ(loads(),
            (std::vector<std::string>{"A0 0000 4000 2048", "A0 0800 4000 2048", "A0 1000 4000 904",
                                      "A0 2344 4001 12", "A0 1000 4000 0"}))
      << "chunks of 2048 bytes, the address advancing, then the jump";
  EXPECT_EQ(Sim::SimHvxCamera::bytes_at(camera.ram, 0x40000000, 5000), bytes_of(big));
  EXPECT_EQ(Sim::SimHvxCamera::bytes_at(camera.ram, 0x40012344, 12), bytes_of(small));
  EXPECT_EQ(camera.jumps, std::vector<uint32_t>{0x40001000});
  for (const auto& r : camera.requests_of(0xA0)) {
    EXPECT_EQ(r.setup.request_type, 0x40);
    EXPECT_EQ(r.setup.timeout_ms, 5000u);
  }
}

// The sum can be compared only once all sections have been read, and they are written as they are
// read. A bad sum therefore leaves the data in RAM, and the skipped jump is what keeps it from
// running.
TEST_F(Hvx_Loaders, AWrongChecksumWritesEverySectionAndDoesNotJump) {
  const auto a = words(10, 3), b = words(600, 4);
  const std::string path =
      write("sum.img", fx3_image({{0x100, a}, {0x40000000, b}}, 0x40000000, 1));
  Log_Capture err;
  EXPECT_EQ(fx3_usbboot_download(handle, path.c_str()), -4);
  EXPECT_EQ(err.take(), "Error: Checksum error in firmware binary\n");
  EXPECT_EQ(Sim::SimHvxCamera::bytes_at(camera.ram, 0x100, 40), bytes_of(a));
  EXPECT_EQ(Sim::SimHvxCamera::bytes_at(camera.ram, 0x40000000, 2400), bytes_of(b));
  EXPECT_TRUE(camera.jumps.empty());
}

TEST_F(Hvx_Loaders, TheImageSizeLimit) {
  // Header, one section and the final one fill exactly 524,288 bytes.
  const auto fill = words((524288 - 4 - 8 - 12) / 4, 5);
  // The fill is 131,066 words: 524,264 bytes of data, plus 4 for the header, 8 for the section's
  // length and address, and 12 for the final section.
  std::vector<uint8_t> exact = fx3_image({{0x40000000, fill}}, 0x40000000);
  ASSERT_EQ(exact.size(), 524288u);
  EXPECT_EQ(fx3_usbboot_download(handle, write("exact.img", exact).c_str()), 0);
  camera.clear_log();
  std::vector<uint8_t> over = exact;
  // One byte more is refused by size alone, before the contents are looked at or a request is
  // sent.
  over.push_back(0);
  const std::string path = write("over.img", over);
  Log_Capture err;
  EXPECT_EQ(fx3_usbboot_download(handle, path.c_str()), -2);
  EXPECT_EQ(err.take(),
            "Error: File size exceeds maximum firmware image size\n"
            "Error: Failed to read firmware file " +
                path + "\n");
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Hvx_Loaders, ASectionPastTheEndIsRefusedBeforeAnyWrite) {
  auto image = fx3_image({{0x100, words(4, 6)}, {0x200, words(8, 7)}}, 0x100);
  // The whole image is 80 bytes. Losing 20 removes the 12-byte final section and 8 bytes of data,
  // so the second section announces 32 bytes and has 24. The first section is intact, yet it must
  // not be written either.
  image.resize(image.size() - 20);  // the second section loses its tail, the end record is gone
  Log_Capture err;
  EXPECT_EQ(fx3_usbboot_download(handle, write("cut.img", image).c_str()), -2);
  EXPECT_NE(err.take().find("runs past its end"), std::string::npos);
  auto end_cut = fx3_image({{0x100, words(4, 6)}}, 0x100);
  end_cut.resize(end_cut.size() - 4);  // the final section without its sum
  EXPECT_EQ(
      fx3_usbboot_download_Array(handle, end_cut.data(), static_cast<uint32_t>(end_cut.size())),
      -2);
  auto huge = fx3_image({{0x100, words(4, 6)}}, 0x100);
  // Bytes 4 to 7 are the first section's length. In 32-bit arithmetic four times this count is
  // 0xFFFFFFFC, and adding the 12 bytes before the data would wrap to 8, which looks like an
  // offset inside the image.
  huge[4] = 0xFF, huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0xFF;  // 2^32 - 1 words
  EXPECT_EQ(fx3_usbboot_download_Array(handle, huge.data(), static_cast<uint32_t>(huge.size())),
            -2);
  EXPECT_TRUE(camera.requests.empty());
  // Sections that end the image without a final one are written, and nothing jumps.
  auto open_end = fx3_image({{0x300, words(2, 8)}}, 0);
  // Takes off exactly the final section, so the image stops on a section boundary. Without that
  // section there is no sum to compare and no entry to jump to, and the result is still success.
  open_end.resize(open_end.size() - 12);
  EXPECT_EQ(
      fx3_usbboot_download_Array(handle, open_end.data(), static_cast<uint32_t>(open_end.size())),
      0);
  EXPECT_EQ(camera.requests_of(0xA0).size(), 1u);
  EXPECT_TRUE(camera.jumps.empty());
}

TEST_F(Hvx_Loaders, TheImageChecks) {
  std::vector<uint8_t> buffer(kFx3MaxImageBytes);
  int size = 0, i2c = 0;
  // Control byte 0x0E has bits 1 to 3 set, which is 7, and 1024 << 7 gives the 131,072 expected
  // below. In the same way 0x04 holds 2 and gives 4096, and 0x0A holds 5 and gives 32,768.
  const auto good = fx3_image({{0x100, words(2, 9)}}, 0x100, 0, 0x0E);
  EXPECT_EQ(fx3_read_image_file(write("i2c.img", good).c_str(), buffer.data(), &i2c, &size), 0);
  EXPECT_EQ(i2c, 131072);
  EXPECT_EQ(size, static_cast<int>(good.size()));
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size), good);
  // The ROM size comes from bits 1 to 3 of the control byte, and is given before the type is
  // checked.
  for (const auto& [control, rom] : {std::pair{0x00, 1024}, std::pair{0x04, 4096}, std::pair{0x0A, 32768}}) {
    auto sized = good;
    sized[2] = static_cast<uint8_t>(control);
    i2c = 0;
    EXPECT_EQ(fx3_read_image_file(write("sized.img", sized).c_str(), buffer.data(), &i2c, &size), 0);
    EXPECT_EQ(i2c, rom) << control;
    // The fourth byte is the image type, and 0xB0 is the one accepted here.
    sized[3] = 0xB2;
    // Cleared again so that the size found after the refusal must come from this call and not from
    // the one before.
    i2c = 0;
    Log_Capture quiet;
    EXPECT_EQ(fx3_read_image_file(write("sized.img", sized).c_str(), buffer.data(), &i2c, &size), -6);
    EXPECT_EQ(i2c, rom);
  }
  struct Bad {
    std::vector<uint8_t> bytes;
    int code;
    const char* message;
  };
  // The checks run in a fixed order: signature, bit 0 of the control byte, then the type. An image
  // that stops inside the header gets the code of the first check it has no byte for, so 'C' alone
  // gives -4 and 'CY' alone gives -5.
  const std::vector<Bad> bad = {
      {{'X', 'Y', 0, 0xB0}, -4, "Error: Image does not have 'CY' at start.\n"},
      {{'C', 'Y', 1, 0xB0}, -5, "Error: Image does not contain executable code\n"},
      {{'C', 'Y', 0x0F, 0xB0}, -5, "Error: Image does not contain executable code\n"},
      {{'C', 'Y', 0, 0xB1}, -6, "Error: Not a normal FW binary with checksum\n"},
      {{'C', 'Y', 0x04, 0xB2}, -6, "Error: Not a normal FW binary with checksum\n"},
      {{'C'}, -4, "Error: Image does not have 'CY' at start.\n"},
      {{'C', 'Y'}, -5, "Error: Image does not contain executable code\n"},
  };
  for (const Bad& b : bad) {
    Log_Capture err;
    // The ROM size is optional: a null pointer for it is accepted.
    EXPECT_EQ(fx3_read_image_file(write("bad.img", b.bytes).c_str(), buffer.data(), nullptr, &size),
              b.code);
    EXPECT_EQ(err.take(), b.message);
    // The array loader must give the same codes as the file reader for the same bytes.
    EXPECT_EQ(
        fx3_usbboot_download_Array(handle, b.bytes.data(), static_cast<uint32_t>(b.bytes.size())),
        b.code);
  }
  Log_Capture err;
  EXPECT_EQ(fx3_read_image_file((dir + "/none.img").c_str(), buffer.data(), nullptr, &size), -1);
  EXPECT_EQ(err.take(), "Error: Failed to stat file " + dir + "/none.img\n");
  // These zeros have no signature either, so the answer -2 instead of -4 shows that the size is
  // checked first.
  std::vector<uint8_t> long_image(kFx3MaxImageBytes + 1, 0);
  EXPECT_EQ(fx3_usbboot_download_Array(handle, long_image.data(),
                                       static_cast<uint32_t>(long_image.size())),
            -2);
  auto wrong = fx3_image({{0x100, words(2, 9)}}, 0x100, 5);
  EXPECT_EQ(fx3_usbboot_download_Array(handle, wrong.data(), static_cast<uint32_t>(wrong.size())),
            -4);
  EXPECT_TRUE(camera.jumps.empty());
}

TEST_F(Hvx_Loaders, RamWritesGoInChunksWithTheAddressSplitInValueAndIndex) {
  EXPECT_EQ(fx3_download_ram(handle, nullptr, 0x100, 0), 0);
  EXPECT_TRUE(camera.requests.empty()) << "nothing for no bytes";
  const std::vector<uint8_t> block = pattern(5000, 3);
  // The first chunk crosses a 64 KB boundary: 0x1234FFF0 + 2048 is 0x123507F0, so the carry has to
  // reach the index. Advancing the value alone would put the rest 64 KB too low.
  EXPECT_EQ(fx3_download_ram(handle, block.data(), 0x1234FFF0, 5000), 0);
  EXPECT_EQ(loads(), (std::vector<std::string>{"A0 FFF0 1234 2048", "A0 07F0 1235 2048", "A0 0FF0 1235 904"}));
  EXPECT_EQ(Sim::SimHvxCamera::bytes_at(camera.ram, 0x1234FFF0, 5000), block);
  camera.clear_log();
  camera.faults.push_back({.request = 0xA0, .error = LIBUSB_ERROR_PIPE});
  Log_Capture err;
  EXPECT_EQ(fx3_download_ram(handle, block.data(), 0x100, 100), -1);
  EXPECT_EQ(err.take(), "Error: Vendor write to FX3 RAM failed\n");
}

TEST_F(Hvx_Loaders, AFailedRamWrite) {
  // Lets the first request through and cuts the second one short by 4 bytes. A short transfer
  // counts as a failure even though the request itself reports no error.
  camera.faults.push_back({.request = 0xA0, .skip = 1, .short_by = 4});
  // 600 words are 2400 bytes, so there are two chunks of 2048 and 352 and then the jump. Two
  // recorded requests mean that the jump was not sent.
  const std::string path = write("w.img", fx3_image({{0x100, words(600, 1)}}, 0x100));
  Log_Capture err;
  EXPECT_EQ(fx3_usbboot_download(handle, path.c_str()), -3);
  EXPECT_EQ(err.take(),
            "Error: Vendor write to FX3 RAM failed\n"
            "Error: Failed to download data to FX3 RAM\n");
  EXPECT_EQ(camera.requests_of(0xA0).size(), 2u) << "nothing after the failed chunk";
}

TEST_F(Hvx_Loaders, AOneStageRamLoad) {
  // The third record ends at 0x3FFF, the last address before 0x4000, from where the two-stage load
  // uses the external memory request instead.
  const auto first = pattern(16, 1), second = pattern(16, 2), third = pattern(5, 3);
  const std::string path =
      write_text("one.hex", {hex_record(0x0000, first), hex_record(0x1F00, second),
                             hex_record(0x3FFB, third), hex_record(0, {}, true)});
  keep_artefact(path, "hvxccd_fx2_ram_image.hex");
  const uint64_t slept = clock.slept();
  EXPECT_EQ(fx2_ram_download(handle, path.c_str(), 0), 0);
  // The controller is held in reset while its RAM is written, so it does not run a half-loaded
  // program.
  EXPECT_EQ(loads(), (std::vector<std::string>{"CPU 1", "A0 0000 0000 16", "A0 1F00 0000 16",
                                               "A0 3FFB 0000 5", "CPU 0"}));
  EXPECT_EQ(clock.slept() - slept, 1000u);
  EXPECT_EQ(Sim::SimHvxCamera::bytes_at(camera.ram, 0x1F00, 16), second);
  EXPECT_FALSE(camera.cpu_in_reset);
}

// The 0xA0 request reaches internal RAM only. For external memory the load first puts a small
// loader program into the controller, whose 0xA3 request does the writing, and then halts it again
// to fill internal RAM.
TEST_F(Hvx_Loaders, ATwoStageRamLoad) {
  const auto low = pattern(16, 4), high = pattern(32, 5);
  const std::string path = write_text(
      "two.hex", {hex_record(0x4000, high), hex_record(0x0100, low), hex_record(0, {}, true),
                  hex_record(0x2000, pattern(4, 9))});  // nothing after the end record
  EXPECT_EQ(fx2_ram_download(handle, path.c_str(), 1), 0);
  const auto l = loads();
  // In order: the halt, 230 loader records, the release, one external record, the second halt, one
  // internal record and the final release, 235 in all.
  ASSERT_EQ(l.size(), 1u + 230 + 1 + 1 + 1 + 1 + 1);
  EXPECT_EQ(l[0], "CPU 1");
  for (size_t i = 1; i <= 230; ++i) EXPECT_EQ(l[i].substr(0, 3), "A0 ") << i;
  EXPECT_EQ(
      std::vector<std::string>(l.begin() + 231, l.end()),
      (std::vector<std::string>{"CPU 0", "A3 4000 0000 32", "CPU 1", "A0 0100 0000 16", "CPU 0"}))
      << "loader firmware, external memory while it runs, then internal RAM under reset";
  EXPECT_EQ(Sim::SimHvxCamera::bytes_at(camera.external_ram, 0x4000, 32), high);
  EXPECT_EQ(Sim::SimHvxCamera::bytes_at(camera.ram, 0x0100, 16), low);
  // The record behind the end record was valid, so memory left at zero shows that reading stopped
  // at the end record.
  EXPECT_EQ(Sim::SimHvxCamera::bytes_at(camera.ram, 0x2000, 4), std::vector<uint8_t>(4, 0));
}

// The loader program is still loaded and started although no record needs it; the external pass
// just sends nothing between the release and the second halt.
TEST_F(Hvx_Loaders, TwoStagesWithEverythingInInternalRam) {
  const std::string path =
      write_text("low.hex", {hex_record(0x0010, pattern(8, 1)), hex_record(0x0020, pattern(8, 2))});
  EXPECT_EQ(fx2_ram_download(handle, path.c_str(), 1), 0)
      << "no end record: the file's end ends it";
  const auto l = loads();
  EXPECT_EQ(
      std::vector<std::string>(l.begin() + 231, l.end()),
      (std::vector<std::string>{"CPU 0", "CPU 1", "A0 0010 0000 8", "A0 0020 0000 8", "CPU 0"}));
}

TEST_F(Hvx_Loaders, AMalformedFileSendsNothing) {
  const std::string good = hex_record(0x0100, pattern(4, 1));
  std::string bad_digit = good;
  // Character 12 is the low digit of the second data byte: a colon, eight header digits and the
  // first data byte come before it.
  bad_digit[12] = 'G';
  std::string bad_sum = good;
  // Swaps in a digit that is still valid hex but differs from the right one, so the checksum test
  // must catch it and not the digit test.
  bad_sum.back() = bad_sum.back() == '0' ? '1' : '0';
  // Cuts the last data byte and the checksum, so the length byte announces more than the line
  // holds. The bare ":10" is the extreme case: 16 bytes announced and none there.
  const std::string short_line = good.substr(0, good.size() - 4);
  std::string lower = good;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const std::string& line : {bad_digit, bad_sum, short_line, std::string(":10")}) {
    camera.clear_log();
    // The bad line follows a good one. That no request at all is sent shows that the whole file is
    // checked before the controller is halted.
    const std::string path = write_text("bad.hex", {good, line, hex_record(0, {}, true)});
    EXPECT_EQ(fx2_ram_download(handle, path.c_str(), 1), -1) << line;
    EXPECT_TRUE(camera.requests.empty()) << line;
  }
  EXPECT_TRUE(log.has("HVXCCD|DOWNLOAD_FX2|fx2_ram_download|Error: Bad record in line 2\n"));
  EXPECT_EQ(fx2_ram_download(handle, (dir + "/none.hex").c_str(), 0), -1);
  EXPECT_TRUE(log.has("HVXCCD|DOWNLOAD_FX2|fx2_ram_download|Error: File does not exist\n"));
  EXPECT_TRUE(camera.requests.empty());
  // Digits of either case.
  EXPECT_EQ(fx2_ram_download(handle, write_text("lower.hex", {lower}).c_str(), 0), 0);
}

TEST_F(Hvx_Loaders, RamLoadFailures) {
  const std::string path =
      write_text("f.hex", {hex_record(0x5000, pattern(4, 1)), hex_record(0x0100, pattern(4, 2))});
  // (fault, code): CPU reset refused; a record write cut short; the halt between the passes;
  // the final release.
  struct Case {
    Sim::SimHvxCamera::Fault fault;
    int two_stage;
    int code;
  };
  // The code names the stage that failed: -1 the first halt, -2 the loader program, -3 a record,
  // -4 the halt between the passes, -5 the final release. Skip 232 passes over the first halt, the
  // 230 loader records and the release, and so hits the second halt.
  const std::vector<Case> cases = {
      {{.request = 0xA0, .skip = 0, .error = LIBUSB_ERROR_PIPE}, 0, -1},
      {{.request = 0xA0, .skip = 1, .short_by = 1}, 0, -3},
      {{.request = 0xA0, .skip = 2, .error = LIBUSB_ERROR_PIPE}, 0, -5},
      {{.request = 0xA0, .skip = 1, .error = LIBUSB_ERROR_PIPE}, 1, -2},
      {{.request = 0xA3, .skip = 0, .error = LIBUSB_ERROR_PIPE}, 1, -3},
      {{.request = 0xA0, .skip = 232, .error = LIBUSB_ERROR_PIPE}, 1, -4},
  };
  for (const Case& c : cases) {
    // Each case starts with its own fault alone and a running controller, whatever state the
    // failed load before it left behind.
    camera.faults = {c.fault};
    camera.cpu_in_reset = false;
    EXPECT_EQ(fx2_ram_download(handle, path.c_str(), c.two_stage), c.code)
        << int(c.fault.request) << " skip " << c.fault.skip;
  }
  camera.faults.clear();
  // A null pointer ends the list, so no end record is needed. Raising the checksum from E2 to E3
  // makes the bytes add up to 1 instead of 0, and the list is refused.
  const char* const lines[] = {":0400100001020304E2", nullptr};
  EXPECT_EQ(fx2_ram_download_Array(handle, lines, 0), 0);
  EXPECT_EQ(Sim::SimHvxCamera::bytes_at(camera.ram, 0x10, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  const char* const broken[] = {":0400100001020304E3", nullptr};
  EXPECT_EQ(fx2_ram_download_Array(handle, broken, 0), -1);
}

TEST(Hvx_Loader_Firmware, TheLoaderRecordsAreCompleteAndWellFormed) {
  EXPECT_EQ(std::size(vendAxRecords), 231u);
  EXPECT_STREQ(vendAxRecords[230], ":00000001FF");
  for (size_t i = 0; i < 230; ++i) {
    const std::string r = vendAxRecords[i];
    // The shortest record has a colon, eight header digits and two checksum digits, 11 characters.
    // ASSERT stops here because the substr calls below need them.
    ASSERT_GE(r.size(), 11u) << i;
    EXPECT_EQ(r[0], ':');
    EXPECT_EQ(r.substr(7, 2), "00") << "a data record";
    unsigned sum = 0;
    // Adds the byte pairs after the colon, checksum included.
    for (size_t k = 1; k + 1 < r.size(); k += 2) sum += std::stoul(r.substr(k, 2), nullptr, 16);
    EXPECT_EQ(sum & 0xFF, 0u) << i;
  }
}

// The provisioning call over devices that wait for their firmware.
class Provisioning : public Hvx_Sdk_Test {
 protected:
  // Names are passed with their leading slash and appended to the folder as they are. The single
  // section is loaded at the entry address, so a jump to 0x40000000 shows that the file was used.
  std::string fx3_file(const std::string& name, uint32_t seed) {
    const std::string path = dir_ + name;
    const auto image = fx3_image({{0x40000000, words(8, seed)}}, 0x40000000);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    return path;
  }
  std::string fx2_file(const std::string& folder, const std::string& name, uint16_t address) {
    const std::string path = folder + name;
    std::ofstream(path) << hex_record(address, pattern(8, 7)) << "\n"
                        << hex_record(0, {}, true) << "\n";
    return path;
  }
};

TEST_F(Provisioning, TheFirstWaitingDeviceGetsItsFileAndTheNextCallTheOther) {
  start();
  auto& first = camera_at(0x1618, 0x0174, 1, {1}, 20);   // FX3: "/VAD5IVA174.img"
  auto& second = camera_at(0x1618, 0x0920, 1, {2}, 21);  // FX2: "/HVX5II.HEX"
  fx3_file("/VAD5IVA174.img", 1);
  fx2_file(dir_, "/HVX5II.HEX", 0x0100);
  // The call looks for a device whose id stands for missing firmware, picks the file by that id,
  // and returns the loader's result.
  EXPECT_EQ(OSXInitHVXCCDFirmware(dir_.c_str()), 0u);
  EXPECT_EQ(first.jumps, std::vector<uint32_t>{0x40000000});
  EXPECT_TRUE(second.requests.empty()) << "one device per call";
  EXPECT_EQ(bus.handles_open(), 0);
  EXPECT_FALSE(first.interface_claimed);
  // The first comes back with its running id, as a new device; the next call serves the
  // second.
  bus.unplug(first);
  camera_at(0x1618, 0x0175, 1, {1}, 22);
  // Waits until the change on the bus has been handled, so that the next call sees the new device
  // list.
  ASSERT_TRUE(Pnp_Events::instance().wait_in(1));
  EXPECT_EQ(OSXInitHVXCCDFirmware(dir_.c_str()), 0u);
  EXPECT_FALSE(second.cpu_in_reset);
  EXPECT_EQ(Sim::SimHvxCamera::bytes_at(second.ram, 0x0100, 8), pattern(8, 7));
  EXPECT_EQ(OSXInitHVXCCDFirmware(dir_.c_str()), 0u) << "the second still waits: served again";
}

TEST_F(Provisioning, OnlyDevicesWaitingForFirmwareAreServed) {
  start();
  auto& other_vendor = camera_at(0x04B4, 0x8613, 1, {1}, 20);
  auto& running = camera_at(0x1618, 0x8301, 1, {2}, 21);  // a running camera's id
  ASSERT_TRUE(Pnp_Events::instance().wait_in(1)) << "the listener has placed it";
  fx2_file(dir_, "/ZED160002UR.HEX", 0x0100);
  fx2_file(dir_, "/VOR9A.HEX", 0x0100);
  // 0xFFFFFFFF means that no device was served. A loader that ran and failed gives its own code
  // instead.
  EXPECT_EQ(OSXInitHVXCCDFirmware(dir_.c_str()), 0xFFFFFFFFu);
  EXPECT_TRUE(other_vendor.requests.empty());
  // The running camera is checked for firmware writes alone, since other requests to it are not
  // what this test rules out.
  EXPECT_TRUE(running.requests_of(0xA0).empty());
  EXPECT_TRUE(log.has("|HVXCCD|src/hvxccd.cpp|OSXInitHVXCCDFirmware start"));
  EXPECT_EQ(OSXInitHVXCCDFirmwareArray(), 0xFFFFFFFFu);
  EXPECT_EQ(OSXInitHVXCCDAndroidFirmwareArray(), 0xFFFFFFFFu);
}

TEST_F(Provisioning, ABusyDeviceIsPassedAndALoaderFailureIsReported) {
  start();
  // Created without being plugged in, so that the open error is in place before anything can try
  // to open it.
  auto& busy = camera_at(0x1618, 0x0178, 1, {1}, 20, false);
  busy.open_error = LIBUSB_ERROR_BUSY;
  bus.plug(busy);
  auto& next = camera_at(0x1618, 0x0185, 1, {2}, 21);  // "/ZOZ5AZE185.img" is missing
  Log_Capture err;
  // The busy device is skipped without ending the search. The -2 arrives as 0xFFFFFFFE, distinct
  // from the 0xFFFFFFFF for no device.
  EXPECT_EQ(OSXInitHVXCCDFirmware(dir_.c_str()), static_cast<uint32_t>(-2))
      << "the loader's own code, not success";
  EXPECT_NE(err.take().find("Error: Failed to read firmware file " + dir_ + "/ZOZ5AZE185.img"),
            std::string::npos);
  EXPECT_TRUE(busy.requests.empty());
  EXPECT_TRUE(next.requests.empty());
  EXPECT_EQ(bus.handles_open(), 0);
}

TEST_F(Provisioning, TheOldestCamerasLoadALoaderFirstAndTheirProgramFiveSecondsLater) {
  start();
  auto& camera = camera_at(0x16C0, 0x0901, 1, {1}, 20);
  // Above the loader firmware, which each two-stage load writes first.
  fx2_file(dir_, "/HVX5LOADER.HEX", 0x1000);
  fx2_file(dir_, "/HVX5.HEX", 0x2000);
  const uint64_t slept = clock.slept();
  EXPECT_EQ(OSXInitHVXCCDFirmware(dir_.c_str()), 0u);
  // A lower bound, because the loads themselves also wait on this clock.
  EXPECT_GE(clock.slept() - slept, 5000u);
  EXPECT_EQ(Sim::SimHvxCamera::bytes_at(camera.ram, 0x1000, 8), pattern(8, 7));
  EXPECT_EQ(Sim::SimHvxCamera::bytes_at(camera.ram, 0x2000, 8), pattern(8, 7));
}

TEST_F(Provisioning, AFolderLongerThanAnyFixedBuffer) {
  start();
  // Each round adds a slash and 200 characters, which keeps every folder name below the usual
  // limit of 255 while the whole path grows past 2200.
  std::string deep = dir_;
  while (deep.size() < 2200) deep += "/" + std::string(200, 'd');
  std::filesystem::create_directories(deep);
  auto& camera = camera_at(0x1618, 0x1000, 1, {1}, 20);  // "/RIR10.HEX"
  fx2_file(deep, "/RIR10.HEX", 0x0300);
  EXPECT_EQ(OSXInitHVXCCDFirmware(deep.c_str()), 0u);
  EXPECT_EQ(Sim::SimHvxCamera::bytes_at(camera.ram, 0x0300, 8), pattern(8, 7));
}

TEST(Hvx_Provisioning_Unstarted, WithoutTheClientNoDeviceIsLookedAt) {
  // This test has no fixture to start the client, and the reset clears what an earlier test in the
  // same process may have left. A null folder gives the same answer as a real one.
  hvxccd_internalReset();
  const Log_Lines log;
  EXPECT_EQ(OSXInitHVXCCDFirmware("/tmp"), 0xFFFFFFFFu);
  EXPECT_EQ(OSXInitHVXCCDFirmware(nullptr), 0xFFFFFFFFu);
}

}  // namespace
