/*
 * Saves a camera's parameter block and its three lookup tables to one binary file and loads them
 * back. Saving stamps the block with the current magic and version, then writes block and tables
 * in that order. Loading looks at the first eight bytes, brings an older layout into the current
 * one in a working copy, checks ranges and hands the result over only after the last read has
 * succeeded. The folder variants build a path from the device info and then use the same read and
 * write methods as the path variants.
 */
#include "libVNTCameraSDK/src/ParameterBuilder.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "libVNTCameraSDK/src/Vnt_Log.h"

namespace vnt {
namespace {

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose, while
// every early return still closes an open file.
struct File_Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, File_Closer>;

uint8_t* bytes_of(tCameraParameter* block) { return reinterpret_cast<uint8_t*>(block); }

// Offsets here are plain byte positions, so values are moved with memcpy, which needs no alignment
// and breaks no aliasing rule. The bytes stay in host order.
void put_i32(uint8_t* at, int32_t value) { std::memcpy(at, &value, 4); }
int32_t get_i32(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

const char* group_suffix(int32_t group) {
  switch (group) {
    case 1:
      return "_B";
    case 2:
      return "_C";
    case 3:
      return "_D";
    case 255:
      return "_SAVE";
    default:
      // Group 0 and every unlisted number end here, so groups 0 and 7 name the same file.
      return "_A";
  }
}

// The camera's name as part of a file name: no separators, no control characters and no
// leading dots.
std::string file_key(std::string_view text) {
  std::string key;
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fall under the 0x20
    // test; the cast keeps it in the name.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) continue;
    // The test looks at the key built so far, not at the position in the text: in "/.x" the slash
    // is skipped first, so the dot still counts as leading and the key is "x". Later dots stay, as
    // in "v1.2".
    if (c == '.' && key.empty()) continue;
    key += c;
  }
  return key;
}

// Values a file may hold that the session cannot use are brought into range.
void apply_load_checks(tCameraParameter& b) {
  if (b.aeFlickerFrequency != 1 && b.aeFlickerFrequency != 2) b.aeFlickerFrequency = 1;
  // The cast turns negative values into large ones, so one comparison lets only 0 and 1 through:
  // -1 becomes 4294967295 and is replaced by 1.
  if (static_cast<uint32_t>(b.demosaicRefine) > 1) b.demosaicRefine = 1;
  // The multiple-of-4 test comes before the upper limit: 9004 is cut to 9000, but 9002 fails the
  // first test and becomes 1500.
  if (b.packetSize < 1500 || b.packetSize % 4 != 0)
    b.packetSize = 1500;
  else if (b.packetSize > 9000)
    b.packetSize = 9000;
  // This field, targetTemperature and coolerOn are cleared whatever the file holds, so a load
  // never restores them.
  b.streamMode = 0;
  if (b.packetDelay > 1000) b.packetDelay = 1000;
  if (b.streamValue == 0) b.streamValue = -1;
  b.targetTemperature = 0;
  b.coolerOn = 0;
}

// A first-generation block moved into the current layout.
void convert_first_generation(const uint8_t* old, tCameraParameter& block) {
  // Bytes that neither the moves nor the values below touch keep what the block held on entry,
  // which in a load is the reset working copy.
  uint8_t* b = bytes_of(&block);
  block.magic = kParameterMagic;
  block.version = kParameterVersion;
  struct Move {
    size_t from, to, length;
  };
  static constexpr Move kMoves[] = {{1632, 8, 4},    {48, 12, 16},    {420, 28, 92},
                                    {948, 120, 92},  {656, 216, 100}, {756, 320, 100},
                                    {512, 420, 144}, {64, 568, 240}};
  // The moves must run before the values below, because the last one fills bytes 568 to 807 and
  // some of the values, such as those at 744 to 759 and 804, replace part of that range.
  for (const Move& m : kMoves) std::memcpy(b + m.to, old + m.from, m.length);
  // The old layout holds this as a 32-bit integer and the new one as a single byte, so only the
  // low eight bits survive.
  b[212] = static_cast<uint8_t>(get_i32(old + 308));
  b[319] = static_cast<uint8_t>(get_i32(old + 312));
  static constexpr std::pair<size_t, int32_t> kValues[] = {
      {748, 100}, {752, 100},   {744, 0},  {756, 0}, {804, 1}, {808, 1},    {812, 0},
      {820, 0},   {824, 50000}, {844, 0},  {848, 0}, {852, 1}, {856, 1000}, {956, 9000},
      {960, 0},   {964, 0},     {968, -1}, {972, 0}, {976, 0}};
  for (const auto& [at, value] : kValues) put_i32(b + at, value);
  b[816] = 0;
}

}  // namespace

void CameraParameterBuilder::ResetParameters(tCameraParameter* block) {
  if (!block) return;
  tCameraParameter& b = *block;
  b.magic = kParameterMagic;
  b.version = kParameterVersion;
  // A valid setting of 1 or 2 survives the reset; only other values are replaced.
  if (b.aeFlickerFrequency != 1 && b.aeFlickerFrequency != 2) b.aeFlickerFrequency = 1;
  b.demosaicRefine = 1;
  b.triggerFrameCount = 1;
  b.triggerTiming = 0;
  for (int i = 0; i < kInputLines; ++i) {
    tInputLine& line = b.inputLines[i];
    line.use = i == 0 ? 0 : 1;
    line.signalType = 1;
    line.timing = 50000;
  }
  for (int i = 0; i < kOutputLines; ++i) {
    tOutputLine& line = b.outputLines[i];
    line.mode = i == 0 ? 0 : 1;
    line.value = 0;
    line.select = 0;
    line.delay = 0;
    line.level = 1;
    line.width = 1000;
    line.pulseWidth = 0;
    line.pulsePeriod = 0;
  }
  b.packetSize = 9000;
  b.streamMode = 0;
  b.packetDelay = 0;
  b.streamValue = -1;
  b.targetTemperature = 0;
  b.coolerOn = 0;
}

std::string CameraParameterBuilder::ParameterFileName(const char* folder, int32_t naming_mode,
                                                      int32_t group, const tDevInfo& info) {
  std::string_view key;
  if (naming_mode == 1)
    key = field_text(info.friendlyName);
  else if (naming_mode == 2)
    key = field_text(info.serialNumber);
  else
    key = field_text(info.productName);
  std::string name = folder ? folder : "";
  name += "/";
  // For example folder "cfg", mode 2, serial number "SN/01" and group 1 give "cfg/SN01_Cfg_B.bin".
  name += file_key(key);
  name += "_Cfg";
  name += group_suffix(group);
  name += ".bin";
  return name;
}

int CameraParameterBuilder::WriteParameterFile(const char* path, tCameraParameter* block,
                                               Const_Parameter_Luts luts) {
  if (!block) return -1;
  // A null path takes the same branch as a failed open. Both return before the block is stamped,
  // so it is left unchanged.
  File file(path ? std::fopen(path, "wb") : nullptr);
  if (!file) {
    VNT_LOG("CreateCfgFile err:%s", path ? path : "");
    return -1;
  }
  block->magic = kParameterMagic;
  block->version = kParameterVersion;
  bool ok = std::fwrite(block, sizeof *block, 1, file.get()) == 1;
  for (const uint16_t* table : luts.table) {
    // A null table is written as 8192 zero bytes, so the tables after it keep their place in the
    // file.
    static const std::array<uint16_t, kLutEntries> zero{};
    ok = ok && std::fwrite(table ? table : zero.data(), sizeof(uint16_t), kLutEntries,
                           file.get()) == kLutEntries;
  }
  // Buffered data may reach the disk only in fclose, so its result counts too. It stands before ok
  // because release has given up ownership: with ok first, a failed write would skip the close.
  ok = std::fclose(file.release()) == 0 && ok;
  return ok ? 0 : -1;
}

int CameraParameterBuilder::ReadParameterFile(const char* path, tCameraParameter* block,
                                              Parameter_Luts luts) {
  if (!block) return -1;
  File file(path ? std::fopen(path, "rb") : nullptr);
  if (!file) {
    VNT_LOG("GetCfgFile err:%s", path ? path : "");
    return -23;
  }
  std::FILE* f = file.get();
  // Everything is read into a copy first, so a file that fails leaves the caller's block
  // and tables as they were.
  tCameraParameter work = *block;
  // The defaults matter for the two older layouts, which do not fill the whole block; a current
  // file overwrites all of it.
  ResetParameters(&work);
  uint32_t head[2];
  // The eight bytes belong to the block itself, so the file is rewound and the block is read
  // whole.
  if (std::fread(head, sizeof head, 1, f) != 1 || std::fseek(f, 0, SEEK_SET) != 0) return -1;

  if (head[0] == kParameterMagic && head[1] == kParameterVersion) {
    if (std::fread(&work, sizeof work, 1, f) != 1) return -1;
  } else if (head[0] == kParameterMagic && head[1] == 2) {
    uint8_t old[kVersion2BlockSize];
    if (std::fread(old, sizeof old, 1, f) != 1) return -1;
    uint8_t* b = bytes_of(&work);
    // This also copies the old version number, which is why the version is set again afterwards.
    std::memcpy(b, old, 808);
    work.version = kParameterVersion;
    work.packetSize = 9000;
    work.streamMode = 0;
    work.packetDelay = 0;
    work.streamValue = -1;
    work.targetTemperature = 0;
    work.coolerOn = 0;
    put_i32(b + 808, get_i32(old + 808));
    // The old block has four more bytes at 812 that are skipped, so the value from 816 moves down
    // to 812.
    put_i32(b + 812, get_i32(old + 816));
  } else if (head[0] == kParameterMagic) {
    return -1;
  } else {
    uint8_t old[kFirstGenerationBlockSize];
    if (std::fread(old, sizeof old, 1, f) != 1) return -1;
    if (std::memcmp(old + kFirstGenerationSignatureAt, kFirstGenerationSignature,
                    sizeof kFirstGenerationSignature) != 0)
      return -1;
    convert_first_generation(old, work);
    // 256 bytes lie between this block and the tables. Seeking past the end can succeed, so a
    // short file is caught by the table read below.
    if (std::fseek(f, 256, SEEK_CUR) != 0) return -1;
  }

  // All 24576 table bytes are read before anything is handed over, even when the caller wants only
  // some of the tables.
  auto tables = std::make_unique<uint16_t[]>(3 * kLutEntries);
  if (std::fread(tables.get(), sizeof(uint16_t), 3 * kLutEntries, f) != 3 * kLutEntries) return -1;
  file.reset();
  apply_load_checks(work);
  *block = work;
  // A null entry means the caller does not want that table.
  for (int k = 0; k < 3; ++k)
    if (luts.table[k])
      std::memcpy(luts.table[k], tables.get() + k * kLutEntries, kLutEntries * sizeof(uint16_t));
  return 0;
}

int CameraParameterBuilder::SaveParameterFileToPath(const char* path, tCameraParameter* block,
                                                    Const_Parameter_Luts luts) {
  // Only the path is checked here; a null block gives -1 from the write.
  if (!path) return -6;
  return WriteParameterFile(path, block, luts);
}

int CameraParameterBuilder::SaveParameterFile(const char* folder, int32_t naming_mode,
                                              int32_t group, const tDevInfo* info,
                                              tCameraParameter* block, Const_Parameter_Luts luts) {
  if (!info) return -6;
  const std::string path = ParameterFileName(folder, naming_mode, group, *info);
  return WriteParameterFile(path.c_str(), block, luts);
}

int CameraParameterBuilder::LoadParameterFile(const char* folder, int32_t naming_mode,
                                              int32_t group, const tDevInfo* info,
                                              tCameraParameter* block, Parameter_Luts luts) {
  if (!info) return -6;
  const std::string path = ParameterFileName(folder, naming_mode, group, *info);
  return ReadParameterFile(path.c_str(), block, luts);
}

int CameraParameterBuilder::LoadParameterFileFromPath(const char* path, tCameraParameter* block,
                                                      Parameter_Luts luts) {
  // A null block gives -6 here but -1 through LoadParameterFile; a null path goes on and gives
  // -23.
  if (!block) return -6;
  return ReadParameterFile(path, block, luts);
}

}  // namespace vnt
