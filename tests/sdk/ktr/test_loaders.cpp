// The USB chip loaders over the simulated camera: RAM boot records, the boot EEPROM through
// the loader program, RAM, I2C EEPROM and SPI flash firmware images. The images are built
// here in the chip's layouts.

#include <cstdio>
#include <filesystem>
#include <set>
#include <tuple>

#include "Ktr_Test_Support.h"
#include "sdk/ktr/Ktr_Loader_Program.h"
#include "support/Test_Home.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Because 31 is odd, 256 consecutive indices give 256 different bytes (7, 38, 69, ...), so data
// that lands a few bytes off its place fails the comparison.
uint8_t pattern(size_t i) { return static_cast<uint8_t>(i * 31 + 7); }

struct Record {
  uint16_t address;
  Bytes data;
};

// A boot image: 8-byte header, records, the end record at 0xE600.
Bytes boot_image(const std::vector<Record>& records) {
  // The tests patch images by offset and rely on this length: the first record's length is at
  // bytes 8 and 9, its address at 10 and 11.
  Bytes image = {0xC2, 0x47, 0x05, 0x00, 0x02, 0x00, 0x00, 0x00};
  for (const Record& r : records) {
    // Length and address go in high byte first, so a record of 3000 bytes (0x0BB8) starts with 0B
    // B8.
    image.push_back(static_cast<uint8_t>(r.data.size() >> 8));
    image.push_back(static_cast<uint8_t>(r.data.size() & 0xFF));
    image.push_back(static_cast<uint8_t>(r.address >> 8));
    image.push_back(static_cast<uint8_t>(r.address & 0xFF));
    image.insert(image.end(), r.data.begin(), r.data.end());
  }
  // Laid out like a record: length bytes 80 01, address E6 00, one data byte 0. It adds 5 bytes to
  // the image.
  for (uint8_t b : {0x80, 0x01, 0xE6, 0x00, 0x00}) image.push_back(b);
  return image;
}

// A boot image of exactly `length` bytes, records of at most 1000 bytes from address 0.
Bytes boot_image_of_length(size_t length) {
  std::vector<Record> records;
  // Takes off the 8-byte header and the 5-byte end record. The arithmetic is unsigned, so a length
  // below 13 would wrap, and so would the `left - 4` below for lengths of 14 to 16.
  size_t left = length - 8 - 5;
  uint16_t address = 0;
  size_t n = 0;
  while (left > 0) {
    size_t data = std::min<size_t>(1000, left - 4);
    // A further record needs 4 header bytes and at least one of data, so a rest of 1 to 4 bytes
    // could not be filled. With left = 1006, 1000 data bytes would leave 2; taking 995 leaves 7, a
    // record of 3 bytes.
    if (left - 4 - data > 0 && left - 4 - data < 5) data -= 5;  // leave room for one more
    Record r{address, Bytes(data)};
    for (auto& b : r.data) b = pattern(n++);
    records.push_back(r);
    address = static_cast<uint16_t>(address + data);
    left -= 4 + data;
  }
  Bytes image = boot_image(records);
  // Guards the splitting above, since the page lists and size limits in the tests depend on the
  // exact length.
  EXPECT_EQ(image.size(), length);
  return image;
}

// Gives the (address, length) pairs of the 0xA9 requests in the order sent: read-backs when `in`
// is true, page writes when it is false. Requests without data are left out.
std::vector<std::pair<int, int>> page_requests(const Sim::SimKtrCamera& camera, bool in) {
  std::vector<std::pair<int, int>> pages;
  for (const auto& r : camera.requests_of(0xA9))
    if (r.setup.in() == in && r.setup.length > 0) pages.emplace_back(r.setup.value, r.setup.length);
  return pages;
}

TEST_F(Ktr_Camera_Test, RamImageRecordsGoToTheirAddressesWhileTheCpuIsHeld) {
  open_camera();
  Bytes big(3000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = pattern(i);
  // The records are deliberately not in address order, and the middle one is longer than the 2048
  // bytes a request may carry, so it has to be split.
  const Bytes image = boot_image({{0x0100, {1, 2, 3}}, {0x1000, big}, {0x0200, {9}}});
  EXPECT_TRUE(fx3->DownloadRamImage(image.data(), static_cast<int>(image.size())));
  const auto ram = camera.requests_of(0xA0);
  ASSERT_GE(ram.size(), 5u);
  EXPECT_EQ(ram.front().setup.value, 0xE600);
  EXPECT_EQ(ram.front().data, Bytes{1});
  EXPECT_EQ(ram.back().setup.value, 0xE600);
  EXPECT_EQ(ram.back().data, Bytes{0});
  int cpu_writes = 0;
  for (const auto& r : ram) {
    if (r.setup.value == 0xE600) ++cpu_writes;
    EXPECT_LE(r.setup.length, 2048);
  }
  // One write holds the CPU and one releases it. The end record has the same address, 0xE600, so
  // sending it as data would make the count 3.
  EXPECT_EQ(cpu_writes, 2);  // the end record itself is not written
  EXPECT_EQ(camera.ram[0x0102], 3);
  EXPECT_EQ(camera.ram[0x0200], 9);
  for (size_t i = 0; i < big.size(); ++i) ASSERT_EQ(camera.ram[0x1000 + i], big[i]) << i;
  EXPECT_EQ(camera.boots, 1);
  EXPECT_FALSE(camera.cpu_held);
}

TEST_F(Ktr_Camera_Test, RamImagesThatDoNotHoldTogetherAreRefusedBeforeAnythingIsSent) {
  open_camera();
  Bytes past_end = boot_image({{0x0100, {1, 2, 3, 4}}});
  past_end[9] = 0x40;  // the record claims 64 bytes
  // Leaves 10 bytes after the record's header where 64 are claimed.
  past_end.resize(8 + 4 + 10);
  Bytes no_end = boot_image({{0x0100, {1, 2, 3, 4}}});
  // Cuts off exactly the 5-byte end record; the data record before it stays whole.
  no_end.resize(no_end.size() - 5);
  Bytes wrong_end = boot_image({{0x0100, {1}}});
  // The third byte from the end is the high byte of the end record's address. Read as a record, 80
  // 01 asks for 32,769 bytes where one is left.
  wrong_end[wrong_end.size() - 3] = 0xE5;  // 0x80 0x01 at another address is a record
  const Bytes header_only(8, 0);
  for (const Bytes* image : std::vector<const Bytes*>{&past_end, &no_end, &wrong_end, &header_only}) {
    EXPECT_FALSE(fx3->DownloadRamImage(image->data(), static_cast<int>(image->size())));
  }
  EXPECT_FALSE(fx3->DownloadRamImage(nullptr, 100));
  // The whole image has to be checked before the first request, the one that holds the CPU;
  // otherwise a refused image would stop a running camera.
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Ktr_Camera_Test, AFailedRecordLeavesTheCpuHeld) {
  open_camera();
  const Bytes image = boot_image({{0x0100, {1, 2, 3}}, {0x0200, {4}}});
  // Matches the second record by its address, so the first one is already in RAM when the download
  // fails.
  camera.faults.push_back({.request = 0xA0, .value = 0x0200});
  EXPECT_FALSE(fx3->DownloadRamImage(image.data(), static_cast<int>(image.size())));
  // RAM is only partly written at this point, so releasing the CPU would run an incomplete
  // program.
  EXPECT_TRUE(camera.cpu_held);
  EXPECT_EQ(camera.boots, 0);
}

TEST_F(Ktr_Camera_Test, EepromImagesArePagedVerifiedAndStarted) {
  open_camera();
  struct Case {
    size_t length;
    std::vector<std::pair<int, int>> pages;
  };
  // The lengths cover a short last page (4265 = 4096 + 169), an exact multiple that must not
  // produce an empty third page, and an image smaller than one page.
  const Case cases[] = {{4265, {{0x0000, 4096}, {0x1000, 169}}},
                        {8192, {{0x0000, 4096}, {0x1000, 4096}}},
                        {300, {{0x0000, 300}}}};
  for (const Case& c : cases) {
    // The log and boot count are cleared so that each case is judged by its own requests alone.
    camera.clear_log();
    camera.boots = 0;
    const Bytes image = boot_image_of_length(c.length);
    EXPECT_TRUE(fx3->WriteEEPROMImage(image.data(), static_cast<int>(image.size()))) << c.length;
    EXPECT_EQ(page_requests(camera, false), c.pages) << c.length;
    // Each page is read back with the address and length it was written with, so both lists are
    // equal.
    EXPECT_EQ(page_requests(camera, true), c.pages) << c.length;
    EXPECT_TRUE(std::equal(image.begin(), image.end(), camera.boot_eeprom.begin()));
    EXPECT_EQ(camera.boots, 1) << c.length;  // the new firmware runs at once

    // The loader program went in first: CPU held, both blocks, CPU released.
    const auto ram = camera.requests_of(0xA0);
    // Stops the test here if requests are missing, as the lines below index up to ram[3].
    ASSERT_GE(ram.size(), 4u);
    EXPECT_EQ(ram[0].setup.value, 0xE600);
    EXPECT_EQ(ram[0].data, Bytes{1});
    EXPECT_EQ(ram[1].setup.value, 0x0000);
    EXPECT_EQ(ram[1].data, Bytes(Ktr::kEepromLoaderLow.begin(), Ktr::kEepromLoaderLow.end()));
    EXPECT_EQ(ram[2].setup.value, 0x0800);
    EXPECT_EQ(ram[2].data.size(), 1427u);
    EXPECT_EQ(ram[3].setup.value, 0xE600);
    EXPECT_EQ(ram[3].data, Bytes{0});
  }
}

TEST_F(Ktr_Camera_Test, EepromReadBackMayMatchAtAnyOfThreeAttempts) {
  open_camera();
  // With a single page, the number of page writes equals the number of attempts, which the count
  // below relies on.
  const Bytes image = boot_image_of_length(3000);  // one page: one read-back per attempt
  for (int corrupt : {0, 1, 2, 3}) {
    camera.clear_log();
    camera.corrupt_eeprom_reads = corrupt;
    const bool expected = corrupt < 3;
    EXPECT_EQ(fx3->WriteEEPROMImage(image.data(), static_cast<int>(image.size())), expected)
        << corrupt;
    // One attempt more than there are spoiled reads, up to three: 0 gives 1, 1 gives 2, 2 gives 3.
    // With 3 spoiled reads there are still 3 attempts, and the write fails.
    const size_t attempts = static_cast<size_t>(std::min(corrupt + 1, 3));
    EXPECT_EQ(page_requests(camera, false).size(), attempts) << corrupt;
    camera.corrupt_eeprom_reads = 0;
  }
}

TEST_F(Ktr_Camera_Test, EepromImagesOutsideTheLimitsAreRefused) {
  open_camera();
  const Bytes largest = boot_image_of_length(65536);
  EXPECT_TRUE(fx3->WriteEEPROMImage(largest.data(), 65536));
  // The limit is inclusive: 65536 bytes are 16 full pages of 4096, and one byte more is refused
  // below.
  EXPECT_EQ(page_requests(camera, false).size(), 16u);
  camera.clear_log();
  Bytes too_large = boot_image_of_length(65537);
  EXPECT_FALSE(fx3->WriteEEPROMImage(too_large.data(), 65537));
  EXPECT_FALSE(fx3->WriteEEPROMImage(too_large.data(), 0));
  Bytes broken = boot_image_of_length(4265);
  // The fourth record occupies bytes 3020 to 4023, so cutting at 4000 leaves it 24 bytes short and
  // also removes the end record.
  broken.resize(4000);
  EXPECT_FALSE(fx3->WriteEEPROMImage(broken.data(), 4000));  // would not boot: not written
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Ktr_Camera_Test, ErasingTheBootEepromWritesTheEmptyBlock) {
  open_camera();
  for (int corrupt : {0, 2, 3}) {
    camera.clear_log();
    camera.corrupt_eeprom_reads = corrupt;
    // A value that is neither 0 nor 0xC2, so the checks below can tell written bytes from
    // untouched ones.
    std::fill(camera.boot_eeprom.begin(), camera.boot_eeprom.end(), 0x33);
    Dbg_Capture log;
    const bool expected = corrupt < 3;
    EXPECT_EQ(fx3->EraseFlash(), expected);
    EXPECT_EQ(log.take(), expected ? "[EraseFlash]: erase flash success\n"
                                   : "[EraseFlash]: erase flash false\n");
    // The contents are right even when the erase reports failure, because only the read-backs are
    // spoiled and not the writes.
    EXPECT_EQ(camera.boot_eeprom[0], 0xC2);
    EXPECT_TRUE(std::all_of(camera.boot_eeprom.begin() + 1, camera.boot_eeprom.begin() + 4096,
                            [](uint8_t b) { return b == 0; }));
    // The first byte after the 4096-byte block keeps its fill, so the erase stops at one block.
    EXPECT_EQ(camera.boot_eeprom[4096], 0x33);
    camera.corrupt_eeprom_reads = 0;
  }
}

// A RAM boot image: "CY", two bytes, sections (length in words, address, data), the end
// section with the entry point.
Bytes fx3_image(const std::vector<std::pair<uint32_t, Bytes>>& sections, uint32_t entry) {
  Bytes image = {'C', 'Y', 0x10, 0xB0};
  const auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) image.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (const auto& [address, data] : sections) {
    // The length counts 4-byte words, so the data size must be a multiple of 4; a remainder would
    // be appended but not counted, and the next section would be read from the wrong place.
    le32(static_cast<uint32_t>(data.size() / 4));
    le32(address);
    image.insert(image.end(), data.begin(), data.end());
  }
  // A length of zero marks the end section, whose address field holds the entry point.
  le32(0);
  le32(entry);
  // A fixed value, not summed from the sections; the tests expect images carrying it to load.
  le32(0x12345678);  // checksum word
  return image;
}

TEST_F(Ktr_Camera_Test, Fx3RamImagesAreWrittenVerifiedAndStarted) {
  open_camera();
  Bytes code(5000);
  for (size_t i = 0; i < code.size(); ++i) code[i] = pattern(i);
  const Bytes small = {1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes image = fx3_image({{0x40000000, code}, {0x40080000, small}}, 0x40000104);
  EXPECT_EQ(fx3->DownloadFX3Image(image.data(), static_cast<int>(image.size())), 0);
  for (size_t i = 0; i < code.size(); ++i) ASSERT_EQ(camera.ram[0x40000000u + i], code[i]) << i;
  EXPECT_EQ(camera.ram[0x40080007u], 8);
  ASSERT_TRUE(camera.entry_point.has_value());
  EXPECT_EQ(*camera.entry_point, 0x40000104u);
  std::vector<std::pair<uint32_t, int>> writes;
  // The 32-bit address is split over the setup packet: low half in value, high half in index, so
  // 0x40080000 travels as 0x0000 and 0x4008. Read-backs use the same request code and are filtered
  // out by direction.
  for (const auto& r : camera.requests_of(0xA0))
    if (!r.setup.in()) writes.emplace_back(r.setup.value | (uint32_t{r.setup.index} << 16), r.setup.length);
  // 5000 bytes go as 2048 + 2048 + 904. The closing write of length 0 carries the entry point as
  // its address and starts the program.
  EXPECT_EQ(writes, (std::vector<std::pair<uint32_t, int>>{{0x40000000, 2048},
                                                            {0x40000800, 2048},
                                                            {0x40001000, 904},
                                                            {0x40080000, 8},
                                                            {0x40000104, 0}}));
}

TEST_F(Ktr_Camera_Test, Fx3RamImageCodes) {
  open_camera();
  const Bytes good = fx3_image({{0x100, Bytes(64, 0xAB)}}, 0x100);
  Bytes bad_signature = good;
  bad_signature[1] = 'X';
  Bytes past_end = good;
  past_end.resize(4 + 8 + 60);  // the section's data runs out
  Bytes no_end = good;
  // Of the 12-byte end section only the zero length word remains, without entry point or checksum.
  no_end.resize(4 + 8 + 64 + 4);  // the end section is cut
  Bytes chunk_too_long = fx3_image({{0x100, Bytes(16, 1)}}, 0x100);
  // Byte 4 is the low byte of the first section's word count. The 1000 bytes claimed exceed the
  // whole 40-byte image, whereas the 64 claimed in past_end are less than its 72; the codes
  // differ, 8 and 5.
  chunk_too_long[4] = 250;  // 1000 bytes in a shorter image
  struct Case {
    const char* name;
    const Bytes* image;
    int code;
  };
  for (const Case& c : {Case{"signature", &bad_signature, 3}, Case{"past end", &past_end, 5},
                        Case{"no end", &no_end, 5}, Case{"chunk", &chunk_too_long, 8}}) {
    EXPECT_EQ(fx3->DownloadFX3Image(c.image->data(), static_cast<int>(c.image->size())), c.code)
        << c.name;
  }
  // One byte cannot hold the two-letter signature, so this gets the signature's code.
  EXPECT_EQ(fx3->DownloadFX3Image(good.data(), 1), 3);

  // Two failed read-backs are retried; three fail the image.
  camera.faults.push_back({.request = 0xA0, .value = 0x100, .skip = 1, .times = 2});
  EXPECT_EQ(fx3->DownloadFX3Image(good.data(), static_cast<int>(good.size())), 0);
  // Without a skip, the first request to 0x100 already fails, and no retry gets through.
  camera.faults.push_back({.request = 0xA0, .value = 0x100, .times = -1});
  EXPECT_EQ(fx3->DownloadFX3Image(good.data(), static_cast<int>(good.size())), 1);
}

TEST_F(Ktr_Camera_Test, I2cEepromImagesArePlacedByDeviceSize) {
  open_camera();
  Bytes image(10000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = pattern(i);
  // Byte 2 of the image carries the device size code, shifted left by one. It replaces a pattern
  // byte before the write, so the comparison below includes it.
  image[2] = 2 << 1;  // 4 KiB devices
  EXPECT_EQ(fx3->WriteI2CImage(image.data(), static_cast<int>(image.size())), 0);
  std::vector<std::tuple<int, int, int>> writes;
  for (const auto& r : camera.requests_of(0xBA))
    writes.emplace_back(r.setup.value, r.setup.index, r.setup.length);
  // Each entry is device, offset, length. The 10000 bytes fill two devices of 4096 and leave 1808,
  // which is padded to 1856, the next multiple of 64.
  EXPECT_EQ(writes, (std::vector<std::tuple<int, int, int>>{
                        {0, 0, 2048}, {0, 2048, 2048}, {1, 0, 2048}, {1, 2048, 2048}, {2, 0, 1856}}));
  const auto reads = camera.requests_of(0xBB);
  ASSERT_EQ(reads.size(), 1u);  // the last, padded chunk is read back once
  EXPECT_EQ(reads[0].setup.value, 2);
  EXPECT_EQ(reads[0].setup.length, 1856);
  for (size_t i = 0; i < image.size(); ++i) {
    const auto& device = camera.i2c_eeprom[static_cast<uint16_t>(i / 4096)];
    ASSERT_EQ(device[i % 4096], image[i]) << i;
  }
  EXPECT_EQ(camera.i2c_eeprom[2][1808], 0);  // padding
  EXPECT_EQ(camera.i2c_eeprom[2][1855], 0);
  // The byte just after the padding is still blank, so nothing was written beyond the padded
  // chunk.
  EXPECT_EQ(camera.i2c_eeprom[2][1856], 0xFF);
}

TEST_F(Ktr_Camera_Test, I2cEepromCodes) {
  open_camera();
  Bytes image(4096, 0x11);
  for (int code : {0, 1}) {
    image[2] = static_cast<uint8_t>(code << 1);
    EXPECT_EQ(fx3->WriteI2CImage(image.data(), static_cast<int>(image.size())), 9) << code;
  }
  // Two bytes end before byte 2, so there is no size code to read.
  EXPECT_EQ(fx3->WriteI2CImage(image.data(), 2), 9);
  // One byte more than eight 4 KiB devices hold.
  Bytes too_large(8 * 4096 + 1, 0);
  too_large[2] = 2 << 1;
  EXPECT_EQ(fx3->WriteI2CImage(too_large.data(), static_cast<int>(too_large.size())), 9);
  EXPECT_TRUE(camera.requests.empty());

  // Size code 7: two 64 KiB halves selected by select bit 2.
  Bytes two_part(70000, 0x22);
  two_part[2] = 7 << 1;
  EXPECT_EQ(fx3->WriteI2CImage(two_part.data(), static_cast<int>(two_part.size())), 0);
  std::set<int> selects;
  for (const auto& r : camera.requests_of(0xBA)) selects.insert(r.setup.value);
  // 70000 bytes exceed the first 64 KiB by 4464, and those go to select 4. A set is enough, as
  // many writes share a select.
  EXPECT_EQ(selects, (std::set<int>{0, 4}));

  // The loop above left a refused size code in the image; it needs an accepted one for the write
  // to reach the camera.
  image[2] = 3 << 1;
  // Lets the first write through, so the failure comes in the middle of the image.
  camera.faults.push_back({.request = 0xBA, .skip = 1});
  EXPECT_EQ(fx3->WriteI2CImage(image.data(), static_cast<int>(image.size())), 1);
}

TEST_F(Ktr_Camera_Test, SpiImagesEraseTheirSectorsAndFillTheLastPage) {
  open_camera();
  Bytes image(70000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = pattern(i);
  // Zeros over three sectors make an erase visible: erased bytes turn to 0xFF, and sector 2 has to
  // stay 0x00.
  std::fill(camera.flash.begin(), camera.flash.begin() + 3 * 65536, 0x00);
  EXPECT_EQ(fx3->WriteSPIImage(image.data(), static_cast<int>(image.size())), 0);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), camera.flash.begin()));
  // The last page is filled up with 0xFF: 70000 bytes need 274 pages of 256, which is 70144.
  for (size_t i = image.size(); i < 70144; ++i) ASSERT_EQ(camera.flash[i], 0xFF) << i;
  EXPECT_EQ(camera.flash[2 * 65536], 0x00);  // sector 2 was not erased
  int erased = 0, written = 0;
  for (const auto& r : camera.requests_of(0xC4))
    if (!r.setup.in()) ++erased;
  for (const auto& r : camera.requests_of(0xC2)) {
    ++written;
    EXPECT_LE(r.setup.length, 2048);
    EXPECT_EQ(r.setup.length % 256, 0);
  }
  // 70000 bytes reach into the second 64 KiB sector, so sectors 0 and 1 are erased.
  EXPECT_EQ(erased, 2);
  EXPECT_EQ(written, 35);  // 70144 bytes in chunks of 2048

  // The first 0xC4 request for sector 1 passes and the next one fails. Trouble while erasing gives
  // 7, a failed data write gives 1.
  camera.faults.push_back({.request = 0xC4, .value = 1, .skip = 1});
  EXPECT_EQ(fx3->WriteSPIImage(image.data(), static_cast<int>(image.size())), 7);
  camera.faults.push_back({.request = 0xC2, .skip = 3});
  EXPECT_EQ(fx3->WriteSPIImage(image.data(), static_cast<int>(image.size())), 1);

  Virtual_Clock clock;
  // From here on the SDK's ticks come from the virtual clock, so waiting for a sector that stays
  // busy takes no real time. The clock is declared first and so outlives the override.
  Ktr::Tick_Source_Override source(clock);
  camera.erase_busy_polls = -1;
  EXPECT_EQ(fx3->WriteSPIImage(image.data(), 100), 7);
}

TEST_F(Ktr_Camera_Test, FirmwareDownloadDispatchesByKind) {
  open_camera();
  const std::string folder = test_home() + "/firmware";
  std::filesystem::create_directories(folder);
  Bytes spi(3000);
  for (size_t i = 0; i < spi.size(); ++i) spi[i] = pattern(i);
  // Built from iterators, the string keeps zero bytes that a C string would end at.
  write_file(folder + "/camera.img", std::string(spi.begin(), spi.end()));
  write_file(folder + "/empty.img", "");
  const Bytes ram = fx3_image({{0x200, Bytes(16, 0x5C)}}, 0x200);
  write_file(folder + "/ram.img", std::string(ram.begin(), ram.end()));

  // The kinds are 1 for RAM, 2 for I2C EEPROM and 3 for SPI flash; others return 2. Data that is
  // missing or empty returns 6.
  EXPECT_EQ(fx3->DownloadFirmwareFile((folder + "/camera.img").c_str(), 4), 2);
  EXPECT_EQ(fx3->DownloadFirmwareFile((folder + "/camera.img").c_str(), 0), 2);
  EXPECT_EQ(fx3->DownloadFirmwareFile((folder + "/missing.img").c_str(), 3), 6);
  EXPECT_EQ(fx3->DownloadFirmwareFile((folder + "/empty.img").c_str(), 3), 6);
  EXPECT_EQ(fx3->DownloadFirmwareFile(folder.c_str(), 3), 6);  // a folder reads as nothing
  EXPECT_EQ(fx3->DownloadFirmwareData(nullptr, 10, 1), 6);
  EXPECT_EQ(fx3->DownloadFirmwareData(spi.data(), 0, 1), 6);
  EXPECT_EQ(fx3->DownloadFirmwareData(spi.data(), 10, 7), 2);
  // None of the refusals above may reach the camera; the downloads that do send requests start
  // below.
  EXPECT_TRUE(camera.requests.empty());

  EXPECT_EQ(fx3->DownloadFirmwareFile((folder + "/camera.img").c_str(), 3), 0);
  EXPECT_TRUE(std::equal(spi.begin(), spi.end(), camera.flash.begin()));
  EXPECT_EQ(fx3->DownloadFirmwareFile((folder + "/ram.img").c_str(), 1), 0);
  // The last byte of the 16-byte section at 0x200, so the whole section arrived.
  EXPECT_EQ(camera.ram[0x20F], 0x5C);
  EXPECT_EQ(fx3->DownloadFirmwareFile((folder + "/ram.img").c_str(), 2), 9);  // not an I2C image
}

}  // namespace
