// Camera parameter files on disk: the current version written and read back, the two older
// versions converted, damaged and foreign files refused without touching the caller's
// settings, file names by naming mode and group, and the range checks of a load.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Vnt_Session_Rig.h"
#include "libVNTCameraSDK/src/ParameterBuilder.h"
#include "support/Test_Artefacts.h"

using namespace vnt;

namespace {

// Three lookup tables of 4096 words, 8192 bytes each, so a full set takes 24576 bytes in a file.
// The vectors own the storage and the two accessors hand out bare pointers into it. Copying a
// Tables copies the words, which lets a test keep a snapshot while the original is offered to a
// reader.
struct Tables {
  std::vector<uint16_t> t[3] = {std::vector<uint16_t>(4096), std::vector<uint16_t>(4096),
                                std::vector<uint16_t>(4096)};
  Parameter_Luts luts() { return {{t[0].data(), t[1].data(), t[2].data()}}; }
  Const_Parameter_Luts const_luts() const { return {{t[0].data(), t[1].data(), t[2].data()}}; }
  // The factor k + 2 makes the tables differ, so a reader that swaps two of them is caught: with
  // seed 5, entry 1 is 7, 8 and 9 in the three tables. The mask keeps the values to 12 bits.
  void fill(int seed) {
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 4096; ++i)
        t[k][static_cast<size_t>(i)] = static_cast<uint16_t>((i * (k + 2) + seed) & 0xFFF);
  }
};

// A block whose values all survive the load checks.
tCameraParameter sample_block() {
  tCameraParameter b{};
  auto* bytes = reinterpret_cast<uint8_t*>(&b);
  for (size_t i = 0; i < sizeof b; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  // From here on the fields that a load range-checks get values it accepts; left on the byte
  // pattern they could come back changed, and a comparison of the whole block would fail. The
  // limits are exercised in a_load_brings_values_into_range.
  b.aeFlickerFrequency = 2;
  b.demosaicRefine = 1;
  b.packetSize = 4000;
  b.streamMode = 0;
  b.packetDelay = 300;
  b.streamValue = 5;
  b.targetTemperature = 0;
  b.coolerOn = 0;
  return b;
}

std::vector<uint8_t> bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening for output truncates, so rewriting the same name with fewer bytes leaves no old tail
// behind; the damaged-file cases need that. The stream closes on return, and the file can then be
// read.
void write_bytes(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Replaces four bytes in host byte order and does not grow the vector, so at + 4 must lie within
// it.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t value) { std::memcpy(&v[at], &value, 4); }
uint32_t get32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

void append_tables(std::vector<uint8_t>& file, const Tables& tables) {
  for (const auto& t : tables.t) {
    const auto* b = reinterpret_cast<const uint8_t*>(t.data());
    file.insert(file.end(), b, b + 8192);
  }
}

}  // namespace

TEST(Vnt_Parameter_Files, the_current_version_is_written_and_read_back) {
  Working_Folder folder;
  CameraParameterBuilder builder;
  // Not const, since the writer puts magic and version into the caller's block. The pattern in its
  // first eight bytes is replaced, and the comparison after reading back relies on that.
  tCameraParameter block = sample_block();
  Tables tables;
  tables.fill(5);
  ASSERT_EQ(builder.WriteParameterFile("./v3.bin", &block, tables.const_luts()), 0);
  // 1224 bytes of block plus 3 x 8192 bytes of tables, so the first table starts at offset 1224.
  EXPECT_EQ(std::filesystem::file_size("./v3.bin"), 25800u);
  EXPECT_EQ(block.magic, kParameterMagic);
  EXPECT_EQ(block.version, 3u);
  const auto file = bytes_of("./v3.bin");
  EXPECT_EQ(get32(file.data()), 0xAB673EF1u);
  EXPECT_EQ(get32(file.data() + 4), 3u);
  EXPECT_EQ(std::memcmp(file.data() + 1224, tables.t[0].data(), 8192), 0);
  keep_artefact("./v3.bin", "vnt_parameter_file.bin");

  tCameraParameter back{};
  Tables read;
  ASSERT_EQ(builder.ReadParameterFile("./v3.bin", &back, read.luts()), 0);
  EXPECT_EQ(std::memcmp(&back, &block, sizeof back), 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(read.t[k], tables.t[k]) << k;
}

TEST(Vnt_Parameter_Files, version_two_files_convert) {
  Working_Folder folder;
  std::vector<uint8_t> file(1096);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 5 + 1);
  put32(file, 0, kParameterMagic);
  put32(file, 4, 2);
  put32(file, 808, 4321);
  put32(file, 816, 8765);
  Tables tables;
  tables.fill(9);
  append_tables(file, tables);
  write_bytes("./v2.bin", file);

  CameraParameterBuilder builder;
  tCameraParameter block{};
  Tables read;
  ASSERT_EQ(builder.ReadParameterFile("./v2.bin", &block, read.luts()), 0);
  const auto* b = reinterpret_cast<const uint8_t*>(&block);
  // Moved as they are, except what the load checks (628 and 804).
  EXPECT_EQ(std::memcmp(b + 8, file.data() + 8, 620), 0);
  EXPECT_EQ(std::memcmp(b + 632, file.data() + 632, 172), 0);
  // The pattern puts 69 in byte 628 and 181 in byte 804, which makes both fields start out of
  // range, so each comes back as 1.
  EXPECT_EQ(block.aeFlickerFrequency, 1);
  EXPECT_EQ(block.demosaicRefine, 1);
  EXPECT_EQ(block.version, 3u);
  EXPECT_EQ(block.triggerFrameCount, 4321);
  EXPECT_EQ(block.triggerTiming, 8765);
  EXPECT_EQ(block.packetSize, 9000u);
  EXPECT_EQ(block.streamValue, -1);
  EXPECT_EQ(block.packetDelay, 0u);
  // The reset defaults of the lines stay.
  EXPECT_EQ(block.inputLines[0].timing, 50000);
  EXPECT_EQ(block.outputLines[1].mode, 1);
  EXPECT_EQ(read.t[2], tables.t[2]);
}

TEST(Vnt_Parameter_Files, first_generation_files_convert) {
  Working_Folder folder;
  std::vector<uint8_t> file(1640);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 3 + 11);
  static constexpr char kSignature[] = "QSCamera Better And Better!";
  // sizeof counts the closing zero, so 28 bytes are placed at 1568. This layout is recognised by
  // the text and not by a magic in the first word.
  std::memcpy(&file[1568], kSignature, sizeof kSignature);
  put32(file, 1632, 0x42);
  put32(file, 308, 0x101);  // only its low byte is kept
  // The low byte lands in b[319], directly in front of the range copied to 320; a wider store
  // would run into that neighbour.
  put32(file, 312, 0x7701);
  file.insert(file.end(), 256, 0xEE);  // skipped
  Tables tables;
  tables.fill(13);
  append_tables(file, tables);
  write_bytes("./old.bin", file);

  CameraParameterBuilder builder;
  tCameraParameter block{};
  Tables read;
  ASSERT_EQ(builder.ReadParameterFile("./old.bin", &block, read.luts()), 0);
  const auto* b = reinterpret_cast<const uint8_t*>(&block);
  EXPECT_EQ(block.magic, kParameterMagic);
  EXPECT_EQ(block.version, 3u);
  EXPECT_EQ(block.productCode, 0x42u);
  struct Move {
    size_t from, to, length;
  };
  // The destinations rise without overlap from 12 to 744, with four-byte gaps at 212, 316, 564 and
  // 628. The old order is different: 420 to 512 goes near the front, while 64 to 124 goes to 568.
  const Move moves[] = {{48, 12, 16},    {420, 28, 92},   {948, 120, 92}, {656, 216, 100},
                        {756, 320, 100}, {512, 420, 144}, {64, 568, 60},
                        {128, 632, 112}};
  for (const Move& m : moves)
    EXPECT_EQ(std::memcmp(b + m.to, file.data() + m.from, m.length), 0) << m.to;
  EXPECT_EQ(b[212], 0x01);
  EXPECT_EQ(b[319], 0x01);
  EXPECT_EQ(block.gamma, 100);
  EXPECT_EQ(block.lutContrast, 100);
  EXPECT_EQ(block.lutMode, 0);
  EXPECT_EQ(block.demosaicRefine, 1);
  EXPECT_EQ(block.triggerFrameCount, 1);
  EXPECT_EQ(block.inputLines[0].timing, 50000);
  EXPECT_EQ(block.outputLines[0].width, 1000);
  EXPECT_EQ(block.packetSize, 9000u);
  EXPECT_EQ(read.t[0], tables.t[0]);

  // One character of the signature differs: refused.
  file[1570] ^= 1;
  write_bytes("./old.bin", file);
  // The first word, 0x14110E0B from the pattern, is not the magic either, so nothing identifies
  // the file and the result is -1.
  EXPECT_EQ(builder.ReadParameterFile("./old.bin", &block, read.luts()), -1);
}

TEST(Vnt_Parameter_Files, damaged_files_leave_the_callers_settings_untouched) {
  Working_Folder folder;
  CameraParameterBuilder builder;
  tCameraParameter good = sample_block();
  Tables tables;
  tables.fill(1);
  ASSERT_EQ(builder.WriteParameterFile("./good.bin", &good, tables.const_luts()), 0);
  const auto file = bytes_of("./good.bin");

  struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Damage> damaged;
  auto v4 = file;
  put32(v4, 4, 4);
  damaged.push_back({"version 4", v4});
  damaged.push_back({"ends inside the block", {file.begin(), file.begin() + 1000}});
  // 25790 bytes: the block and two tables are complete. Refusing this without touching the caller
  // means that everything has to be read before anything is handed over.
  damaged.push_back({"ends inside the tables", {file.begin(), file.end() - 10}});
  damaged.push_back({"too short for a header", {file.begin(), file.begin() + 6}});
  auto no_signature = std::vector<uint8_t>(2000, 0x31);
  damaged.push_back({"no magic and no signature", no_signature});

  for (const Damage& d : damaged) {
    write_bytes("./bad.bin", d.bytes);
    tCameraParameter block = sample_block();
    block.sharpness = 4242;
    const tCameraParameter before = block;
    Tables mine;
    mine.fill(77);
    const Tables kept = mine;
    EXPECT_EQ(builder.ReadParameterFile("./bad.bin", &block, mine.luts()), -1) << d.what;
    EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0) << d.what;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mine.t[k], kept.t[k]) << d.what;
  }

  Vnt_Log_Capture log;
  tCameraParameter block{};
  EXPECT_EQ(builder.ReadParameterFile("./missing.bin", &block, Parameter_Luts{}), -23);
  EXPECT_EQ(log.count("GetCfgFile err:./missing.bin"), 1u);
  // The result depends on the entry point: a null block gives -1 from ReadParameterFile but -6
  // from LoadParameterFileFromPath, while a missing file gives -23.
  EXPECT_EQ(builder.ReadParameterFile("./good.bin", nullptr, Parameter_Luts{}), -1);
  EXPECT_EQ(builder.WriteParameterFile("./no/such/folder.bin", &block, Const_Parameter_Luts{}), -1);
  EXPECT_EQ(log.count("CreateCfgFile err:./no/such/folder.bin"), 1u);
  EXPECT_EQ(builder.SaveParameterFileToPath(nullptr, &block, Const_Parameter_Luts{}), -6);
  EXPECT_EQ(builder.LoadParameterFileFromPath("./good.bin", nullptr, Parameter_Luts{}), -6);
}

TEST(Vnt_Parameter_Files, a_load_brings_values_into_range) {
  Working_Folder folder;
  CameraParameterBuilder builder;
  struct Case {
    uint32_t packet_in, packet_out;
  };
  // The sizes not divisible by 4, 1501 and 9003, are expected to become 1500. The multiples of 4
  // are held between 1500 and 9000: 1000 rises to 1500, 9004 drops to 9000 and 4000 stays. So 9003
  // does not end at the nearer limit, although it is just above it.
  const Case packets[] = {{1501, 1500}, {9004, 9000}, {4000, 4000}, {1000, 1500}, {9003, 1500}};
  for (const Case& c : packets) {
    tCameraParameter block = sample_block();
    block.packetSize = c.packet_in;
    block.packetDelay = 5000;
    block.streamValue = 0;
    block.streamMode = 5;
    block.targetTemperature = 150;
    block.coolerOn = 1;
    block.aeFlickerFrequency = 7;
    block.demosaicRefine = 5;
    ASSERT_EQ(builder.WriteParameterFile("./p.bin", &block, Const_Parameter_Luts{}), 0);
    tCameraParameter back{};
    ASSERT_EQ(builder.ReadParameterFile("./p.bin", &back, Parameter_Luts{}), 0);
    EXPECT_EQ(back.packetSize, c.packet_out) << c.packet_in;
    EXPECT_EQ(back.packetDelay, 1000u);
    EXPECT_EQ(back.streamValue, -1);
    EXPECT_EQ(back.streamMode, 0);
    EXPECT_EQ(back.targetTemperature, 0);
    EXPECT_EQ(back.coolerOn, 0);
    EXPECT_EQ(back.aeFlickerFrequency, 1);
    EXPECT_EQ(back.demosaicRefine, 1);
  }
}

TEST(Vnt_Parameter_Files, names_by_naming_mode_and_group) {
  tDevInfo info{};
  std::strcpy(info.productName, "VNT-C29A");
  // The literal is split after the 01 because a hex escape takes in each hex digit that follows,
  // and the e of "era" is one. Backslash and control character are both left out of the expected
  // name.
  std::strcpy(info.friendlyName,
              "My\\cam\x01"
              "era");
  std::strcpy(info.serialNumber, "SN77");
  struct Case {
    int mode, group;
    const char* name;
  };
  // Modes 0, 1 and 2 pick product, friendly name and serial number; an unknown mode such as 5 uses
  // the product name. Groups 0 to 3 give A to D, 255 gives SAVE, and others such as 7 or -1 give
  // A.
  const Case cases[] = {{0, 0, "./VNT-C29A_Cfg_A.bin"},  {1, 1, "./Mycamera_Cfg_B.bin"},
                        {2, 2, "./SN77_Cfg_C.bin"},      {5, 3, "./VNT-C29A_Cfg_D.bin"},
                        {2, 255, "./SN77_Cfg_SAVE.bin"}, {0, 7, "./VNT-C29A_Cfg_A.bin"},
                        {0, -1, "./VNT-C29A_Cfg_A.bin"}};
  for (const Case& c : cases)
    EXPECT_EQ(CameraParameterBuilder::ParameterFileName(".", c.mode, c.group, info), c.name)
        << c.mode << " " << c.group;
  // A name never leads out of the folder.
  std::strcpy(info.productName, "../../etc/x");
  EXPECT_EQ(CameraParameterBuilder::ParameterFileName("/tmp/p", 0, 0, info),
            "/tmp/p/etcx_Cfg_A.bin");
  std::strcpy(info.productName, "..");
  EXPECT_EQ(CameraParameterBuilder::ParameterFileName("/tmp/p", 0, 255, info),
            "/tmp/p/_Cfg_SAVE.bin");
}

TEST(Vnt_Parameter_Files, another_cameras_file_is_refused_and_the_stream_stays_open) {
  Vnt_Log_Capture log;
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  ASSERT_EQ(s.CameraPlay(), 0);
  s.CameraSetSharpness(61);
  ASSERT_EQ(s.CameraSaveParameterToFile("./mine.bin"), 0);
  EXPECT_EQ(std::filesystem::file_size("./mine.bin"), 25800u);
  EXPECT_EQ(s.CameraSaveParameterToFile(nullptr), -1);
  auto foreign = bytes_of("./mine.bin");
  // The word after magic and version is the sole difference from the camera's own file, so the -40
  // below is due to it.
  put32(foreign, 8, 0x99);
  write_bytes("./foreign.bin", foreign);

  rig.hw().clear_calls();
  // Differs from the 61 stored in both files, so the value read back tells whether a file was
  // applied.
  s.CameraSetSharpness(5);
  EXPECT_EQ(s.CameraReadParameterFromFile("./foreign.bin"), -40);
  EXPECT_EQ(log.count("CameraLoadParameter Fail!!!"), 1u);
  EXPECT_EQ(rig.hw().count("CloseStream()"), 0);
  int32_t sharpness = 0;
  s.CameraGetSharpness(&sharpness);
  EXPECT_EQ(sharpness, 5);
  CFrameBuffer* frame = rig.frame();
  ASSERT_NE(frame, nullptr);
  s.CameraReleaseImageBuffer(frame);

  // The camera's own file is taken, with a reopen, and acquisition goes on.
  EXPECT_EQ(s.CameraReadParameterFromFile("./mine.bin"), 0);
  s.CameraGetSharpness(&sharpness);
  EXPECT_EQ(sharpness, 61);
  EXPECT_EQ(rig.hw().count("OpenStream()"), 1);
  frame = rig.frame();
  ASSERT_NE(frame, nullptr);
  s.CameraReleaseImageBuffer(frame);
  // A null path is answered like a missing file, with -23, unlike saving to a null path, which
  // gives -1.
  EXPECT_EQ(s.CameraReadParameterFromFile("./missing.bin"), -23);
  EXPECT_EQ(s.CameraReadParameterFromFile(nullptr), -23);

  // A group file of another camera is refused the same way.
  std::filesystem::copy_file("./foreign.bin", "./VNT-C29A_Cfg_D.bin");
  tCameraParameter block{};
  EXPECT_EQ(s.CameraGetParameter(3, &block), -40);
  std::filesystem::copy_file("./mine.bin", "./VNT-C29A_Cfg_C.bin");
  EXPECT_EQ(s.CameraGetParameter(2, nullptr), 0);
  ASSERT_EQ(s.CameraGetParameter(2, &block), 0);
  EXPECT_EQ(block.sharpness, 61);
}
