// The 11 / 47 megapixel camera over the simulated camera: its read modes and tables, the FPGA
// image switch and set-up per read mode and stream mode, gains and geometry, the DDR read of a
// single frame behind its head with the frame's repairs, and the 47M tile demosaic.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "Hvx_Family_Test.h"
#include "Hvx_Sensor_Test.h"
#include "Hvx_Window_Camera_Test.h"
#include "sdk/hvxccd/src/REZ294IVO.h"

namespace {

using namespace hvx_window_test;
using Low_Level = Sim::SimHvxCamera::Low_Level;

constexpr uint32_t F = 0xFFFFFFFF;

// The PRO colour camera with buffers for one 11M frame.
class Test_Rez : public REZ294IVO {
 public:
  Test_Rez() : REZ294IVO(1, 1) {}
  uint32_t GetChipMemoryLength() override { return memory; }
  uint32_t memory = 26u << 20;
};

// Empty when `got` is `want`, else where they first differ: the row and byte of an image of
// rows `row` bytes long, or the byte past its `rows` rows.
std::string first_difference(const Bytes& got, const Bytes& want, size_t row, size_t rows) {
  if (got == want) return "";
  if (got.size() != want.size()) return std::to_string(got.size()) + " bytes, not " + std::to_string(want.size());
  const auto at = static_cast<size_t>(std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin());
  const std::string where = at < row * rows ? "row " + std::to_string(at / row) + ", byte " + std::to_string(at % row)
                                            : "byte " + std::to_string(at - row * rows) + " past the image";
  return where + " is " + std::to_string(got[at]) + ", not " + std::to_string(want[at]);
}

// The level register as the camera gives it: three bytes, least significant first, of
// `bytes` / 512 (the simulated register answers its value most significant first).
uint32_t level_register(uint64_t bytes) {
  const auto u = static_cast<uint32_t>(bytes / 512);
  return (u & 0xFF) << 16 | (u >> 8 & 0xFF) << 8 | (u >> 16 & 0xFF);
}

// The last four bytes of the first 16 KiB read that begins at or after `x`.
uint64_t end_of_read_from(uint64_t x) { return ((x + 16383) / 16384 + 1) * 16384 - 4; }

class Rez294ivo_Test : public Hvx_Family_Test<Test_Rez> {
 protected:
  Rez294ivo_Test() : Hvx_Family_Test(0xC295) { short_idle_waits(); }
  void SetUp() override {
    Hvx_Family_Test::SetUp();
    cam->camtype = 4087;
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
    // The camera's FPGA changes to its other image on the switch sequence, and its version
    // register 203 then tells the other mode byte (14 or 12).
    camera.on_fpga_write = [this](uint16_t reg, uint8_t value) {
      static constexpr std::pair<uint16_t, uint8_t> kSwitch[] = {{255, 1}, {133, 0x22}, {133, 0x33}, {255, 0}, {57, 3}};
      switch_step_ = std::pair(reg, value) == kSwitch[switch_step_] ? switch_step_ + 1
                     : std::pair(reg, value) == kSwitch[0]          ? 1
                                                                    : 0;
      if (switch_step_ == 5) {
        camera.fpga[203] = camera.fpga[203] == 14 ? 12 : 14;
        switch_step_ = 0;
        ++switches_;
      }
    };
  }
  void fpga_mode_byte(uint8_t mode) { camera.fpga[203] = mode; }
  size_t switch_step_ = 0;
  int switches_ = 0;
  // The DDR memory holding `frame` (32 leading bytes and the pixels, padded to whole
  // 2048-byte blocks) behind the frame head: `after_older`, the end of an older frame closed
  // by the head (a read ends with it), else 100 bytes and the head inside the data (the reader
  // searches for it). The level tells a frame of about `target` bytes stored, then what is
  // left plus the 50 blocks the reader leaves in the memory, so that its blocks take the frame
  // exactly.
  void ddr_frame(const Bytes& frame, uint64_t target, bool after_older = true) {
    ddr_memory(frame.size(), frame, target, after_older);
  }
  // As ddr_frame after an older frame, for frame_bytes(n): that is the stream's own pattern of
  // its frame 1, so the stream's head holds only what the older frame's end takes of it.
  void ddr_pattern_frame(uint64_t n, uint64_t target) {
    ddr_memory(n, frame_bytes(std::min(n, kOlder)), target, true);
  }
  // The length of the older frame's end.
  static constexpr uint64_t kOlder = 1000;
  // ddr_frame of a frame of `size` bytes, the first of which `head` holds (all of them unless
  // after an older frame).
  void ddr_memory(uint64_t size, Bytes head, uint64_t target, bool after_older) {
    const auto blocks = [](uint64_t n) { return (n + 2047) / 2048 * 2048; };
    Sim::SimHvxCamera::Stream s;
    s.on = true;
    s.endpoint = Sim::SimHvxCamera::kCoolerIn;
    uint64_t total = 0;
    if (after_older) {
      const uint64_t older = kOlder, body = blocks(size);
      s.body_bytes = static_cast<uint32_t>(older);
      s.head = std::move(head);  // the older end is the frame's first bytes: that frame is dropped
      s.ending = {0xEE, 0x11, 0xDD, 0x22};
      s.changes[1].extra = static_cast<int32_t>(body - older);
      s.changes[1].no_ending = true;
      s.changes[2].stop = true;
      total = older + 4 + body;
    } else {
      Bytes all;
      all.reserve(104 + size);
      all.assign(100, 0x01);
      all.insert(all.end(), {0xEE, 0x11, 0xDD, 0x22});
      all.insert(all.end(), head.begin(), head.end());
      total = blocks(all.size());
      s.body_bytes = static_cast<uint32_t>(total);
      s.head = std::move(all);
      s.changes[0].no_ending = true;
      s.changes[1].stop = true;
    }
    camera.set_stream(std::move(s));
    const uint64_t first = (target + 511) / 512 * 512;
    camera.fill_level = [this, first, total] {
      const uint64_t out = camera.stream_bytes_sent();
      return level_register(out == 0 ? first : total - out + 50 * 2048);
    };
  }
  // The DDR memory holding exactly `data` (padded to whole 2048-byte blocks). The level first
  // tells so much that the reader's 16 KiB reads take all but the last 18 KiB or so, which its
  // one more 16 KiB read and its 2048-byte ones then take.
  void ddr_holds(Bytes data) {
    const uint64_t total = (data.size() + 2047) / 2048 * 2048;
    Sim::SimHvxCamera::Stream s;
    s.on = true;
    s.endpoint = Sim::SimHvxCamera::kCoolerIn;
    s.body_bytes = static_cast<uint32_t>(total);
    s.head = std::move(data);
    s.changes[0].no_ending = true;
    s.changes[1].stop = true;
    camera.set_stream(std::move(s));
    const uint64_t reads = (total - 2048) / 16384 - 1;
    const uint64_t first = (reads + 3) * 81920;
    camera.fill_level = [this, first, total] {
      const uint64_t out = camera.stream_bytes_sent();
      return level_register(out == 0 ? first : total - out + 50 * 2048);
    };
  }
  // Sets up for 11M single frames with the overscan (the whole 4212 x 2850 chip, `k11mLength`
  // bytes), the set-up's throw-away frame waiting in the memory; true when the set-up went through.
  static constexpr uint64_t k11mLength = uint64_t{4212} * 2850 * 2;
  bool set_up_11m_single_frames() {
    fpga_mode_byte(14);
    cam->SetStreamMode(handle, 0);
    ddr_pattern_frame(32 + k11mLength, k11mLength - 512000);
    return cam->InitChipRegs(handle) == 0;
  }
  // Frame 1's bytes as the stream sends them (its pattern), to build expectations on.
  static Bytes frame_bytes(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = Sim::SimHvxCamera::stream_byte(1, static_cast<uint32_t>(i));
    return b;
  }
  // The 11M (or 47M) single frame of `w` x `h` pixels the camera sent (`sent`: the 32 leading
  // bytes and the pixels) as the caller gets it: the 32 bytes dropped, the blank rows and row
  // ends, the pairs exchanged (11M), the samples swapped, the columns repeated.
  static Bytes repaired(const Bytes& sent, uint32_t w, uint32_t h, bool eleven_m = true) {
    Bytes want(sent.begin() + 32, sent.end());
    const size_t row = size_t{w} * 2;
    for (uint32_t r = 0; r < h; ++r) {
      const bool blank = r >= h - 26;
      std::memset(&want[r * row + (blank ? 0 : row - 8)], 0, blank ? row : 8);
    }
    if (eleven_m)
      for (uint32_t r = 1; r + 1 < h; r += 2)
        std::swap_ranges(want.begin() + static_cast<std::ptrdiff_t>(r * row),
                         want.begin() + static_cast<std::ptrdiff_t>((r + 1) * row),
                         want.begin() + static_cast<std::ptrdiff_t>((r + 1) * row));
    want = swapped(want);
    for (uint32_t r = 0; r < h; ++r) {
      if (eleven_m)
        std::memcpy(&want[r * row + 56], &want[r * row + 28], 8);
      else
        std::memcpy(&want[r * row + 128], &want[r * row + 64], 26);
    }
    return want;
  }
  std::vector<Low_Level> low_levels_of(uint8_t code) const {
    std::vector<Low_Level> out;
    for (const auto& l : camera.low_levels())
      if (l.code == code) out.push_back(l);
    return out;
  }
};

TEST_F(Rez294ivo_Test, ConstructionReadModesAndTheMemoryLength) {
  REZ294IVO colour(1, 1), mono(0, 1), plain(1, 0);
  EXPECT_EQ(colour.GetChipMemoryLength(), 147125808u);
  EXPECT_EQ(mono.GetChipMemoryLength(), 98083872u);
  colour.SetHVXCCDReadMode(handle, 1);
  EXPECT_EQ(colour.GetChipMemoryLength(), 147125808u) << "the same in both modes";
  EXPECT_EQ(std::pair(colour.ccdimagew, colour.ccdimageh), std::pair(4212u, 2850u));
  EXPECT_DOUBLE_EQ(colour.ccdpixelw, 4.63);
  EXPECT_EQ(colour.streammode, 1);
  EXPECT_EQ(colour.camoffset, 0);
  EXPECT_EQ(colour.chipoutputbits, 14u);

  struct Case {
    REZ294IVO* cam;
    uint32_t mode;
    uint32_t result;
    const char* name;
    uint32_t w, h;
  };
  for (const Case& c : {Case{&colour, 0, 0, "11M MODE", 4164, 2822}, Case{&colour, 1, 0, "47M MODE", 8336, 5648},
                        Case{&plain, 1, 0, "NON-EXIST", 4164, 2822}, Case{&colour, 2, F, "NON-EXIST", 0, 0}}) {
    char name[16] = {};
    uint32_t w = 9, h = 9;
    EXPECT_EQ(c.cam->GetHVXCCDReadModeName(handle, c.mode, name), c.result) << c.mode;
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(c.cam->GetHVXCCDReadModeResolution(handle, c.mode, &w, &h), c.result);
    EXPECT_EQ(std::pair(w, h), std::pair(c.w, c.h)) << c.mode;
  }
  // The query leaves the margins of the mode in use.
  colour.SetHVXCCDReadMode(handle, 0);
  uint32_t w = 0, h = 0;
  colour.GetHVXCCDReadModeResolution(handle, 1, &w, &h);
  EXPECT_EQ(std::pair(colour.leftmargin, colour.topmargin), std::pair(48, 28));

  EXPECT_EQ(plain.SetHVXCCDReadMode(handle, 1), 0u);
  uint32_t mode = 9;
  plain.GetHVXCCDReadMode(handle, &mode);
  EXPECT_EQ(mode, 0u) << "a plain camera keeps the 11M mode";
  EXPECT_EQ(colour.SetHVXCCDReadMode(handle, 2), F);
}

TEST_F(Rez294ivo_Test, TheSetUpSwitchesTheFpgaImageToTheReadMode) {
  struct Case {
    uint8_t pro, read_mode, stream, mode_byte;
    bool switches;
    uint8_t packet_single, packet_47m;
    uint32_t camx, camy;
  };
  // An image that does not fit the read mode is switched; the class runs the image the FPGA
  // then reports. A plain camera is always taken for the 11M image.
  // Live frames are as large as the image behind the margins.
  for (const Case& c : {Case{1, 0, 1, 14, false, 0, 0, 4164, 2822}, Case{1, 1, 1, 14, true, 0, 1, 8336, 5648},
                        Case{1, 1, 1, 12, false, 0, 1, 8336, 5648}, Case{1, 0, 1, 12, true, 0, 0, 4164, 2822},
                        Case{0, 1, 1, 12, false, 0, 0, 4164, 2822}, Case{1, 1, 0, 12, false, 1, 1, 8432, 5648}}) {
    SCOPED_TRACE(testing::Message() << int{c.pro} << " " << int{c.read_mode} << " " << int{c.mode_byte});
    cam->Is_Pro_Cam = c.pro;
    cam->SetHVXCCDReadMode(handle, c.read_mode);
    cam->SetStreamMode(handle, c.stream);
    fpga_mode_byte(c.mode_byte);
    camera.clear_log();
    ASSERT_EQ(cam->InitChipRegs(handle), 0u);
    const std::vector<Fpga_Write> switch_writes{
        {0xB9, 255, 1}, {0xB9, 133, 0x22}, {0xB9, 133, 0x33}, {0xB9, 255, 0}, {0xB9, 57, 3}};
    const auto writes = fpga_writes(camera);
    const bool switched = writes.size() >= 5 && std::equal(switch_writes.begin(), switch_writes.end(), writes.begin());
    EXPECT_EQ(switched, c.switches);
    const auto a0 = low_levels_of(0xA0);
    ASSERT_EQ(a0.size(), 1u);
    const auto& raw = camera.requests_of(0xD1);
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(raw.front().data, command({0xA0, c.packet_single, 0, 0, 0, 0, c.packet_47m}));
    EXPECT_EQ(std::pair(cam->camx, cam->camy), std::pair(c.camx, c.camy));
    EXPECT_EQ(cam->cambits, c.stream == 1 ? 8u : 16u);
    const auto a9 = low_levels_of(0xA9);
    ASSERT_EQ(a9.size(), c.stream == 1 ? 2u : 4u);
    EXPECT_EQ(a9[0].fields, (std::vector<uint64_t>{0xFF, 0}));
    EXPECT_EQ(a9[1].fields, (std::vector<uint64_t>{0x11, 0}));
  }
}

TEST_F(Rez294ivo_Test, ASingleFrameSetUpTakesOneThrowAwayFrameIn11MOnly) {
  fpga_mode_byte(14);
  cam->SetStreamMode(handle, 0);
  cam->SetChipExposeTime(handle, 2000000);
  const uint64_t frame = uint64_t{4212} * 2850 * 2;
  ddr_pattern_frame(32 + frame, frame - 512000);
  camera.clear_log();
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(std::pair(cam->camx, cam->camy), std::pair(4212u, 2850u));
  EXPECT_EQ(cam->cambits, 16u);
  EXPECT_EQ(low_levels_of(0xA6).size(), 1u) << "one exposure";
  const auto a3 = low_levels_of(0xA3);
  ASSERT_EQ(a3.size(), 2u);
  EXPECT_EQ(a3[0].fields, std::vector<uint64_t>{30000});
  EXPECT_EQ(a3[1].fields, std::vector<uint64_t>{2000000}) << "the exposure asked for, sent again";
  EXPECT_EQ(cam->camtime, 2000000);
  EXPECT_GT(camera.stream_bytes_sent(), frame) << "the frame was read";

  // 47M single frames and live set-ups take none.
  camera.stop_stream();
  cam->SetHVXCCDReadMode(handle, 1);
  fpga_mode_byte(12);
  camera.clear_log();
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(std::pair(cam->camx, cam->camy), std::pair(8432u, 5648u));
  EXPECT_TRUE(low_levels_of(0xA6).empty());
}

TEST_F(Rez294ivo_Test, GainsExposureAndControls) {
  struct Case {
    uint32_t read_mode;
    double gain;
    uint64_t v, t, h;
  };
  for (const Case& c : {Case{1, 199.5, 1599, 0, 0}, {1, 200, 0, 0, 1}, {1, 3624, 2022, 3, 1}, {0, 1599, 1599, 0, 0},
                        {0, 1600, 0, 0, 1}, {0, 3622, 2022, 1, 1}}) {
    cam->readmode = c.read_mode;
    camera.clear_log();
    cam->SetChipGain(handle, c.gain);
    const auto a4 = low_levels_of(0xA4);
    ASSERT_EQ(a4.size(), 1u);
    EXPECT_EQ(a4[0].fields, (std::vector<uint64_t>{c.v, 16, 0, 16, 0, 16, c.t, c.h})) << c.gain;
  }
  camera.clear_log();
  cam->SetChipWBRed(handle, 40);
  EXPECT_EQ(low_levels_of(0xA4).at(0).fields.at(1), 40u) << "white balance goes with the gain";

  camera.clear_log();
  EXPECT_EQ(cam->SetChipExposeTime(handle, 10), 0u);
  EXPECT_EQ(low_levels_of(0xA3).at(0).fields, std::vector<uint64_t>{50});
  EXPECT_EQ(cam->camtime, 50);

  double lo = 0, hi = 0, st = 0;
  ASSERT_EQ(cam->GetControlMinMaxStepValue(CONTROL_GAIN, &lo, &hi, &st), 0u);
  EXPECT_EQ(hi, 3621) << "the test codes are not in the range";
  EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(20)), 4u);
  EXPECT_EQ(cam->IsChipHasFunction(CONTROL_SPEED), F);
  cam->IsColor = 0;
  EXPECT_EQ(cam->IsChipHasFunction(CONTROL_WBBLUE), F);
  EXPECT_EQ(cam->SetChipBitsMode(handle, 12), F);
  EXPECT_EQ(cam->SetChipBinMode(handle, 3, 3), F);
  EXPECT_EQ(cam->camxbin, 1u);
}

TEST_F(Rez294ivo_Test, TheLiveWindowIsABandOfFullRows) {
  fpga_mode_byte(14);
  cam->SetStreamMode(handle, 1);
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  camera.clear_log();
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 100, 800, 500), 0u);
  EXPECT_EQ(std::pair(cam->chipoutputsizex, cam->chipoutputsizey), std::pair(4212u, 528u));
  EXPECT_EQ(std::pair(cam->roixstart, cam->roiystart), std::pair(10u + 48, 28u));
  const auto a2 = low_levels_of(0xA2);
  ASSERT_EQ(a2.size(), 1u);
  EXPECT_EQ(a2[0].fields, (std::vector<uint64_t>{0, 0, 0, 528, 100}));
  cam->SetChipBinMode(handle, 2, 2);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1000, 700), 0u);
  EXPECT_EQ(std::pair(cam->camx, cam->camy), std::pair(1000u, 700u)) << "the image is reported at the bins";
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 2100, 700), F) << "2 x 2100 leaves the image";
}

TEST_F(Rez294ivo_Test, ARegionTheShiftPushesPastTheChipOutputIsRefused) {
  // Set up for single frames with the overscan (the whole chip), then asked for live frames,
  // whose regions start behind the margins, without a new set-up.
  ASSERT_TRUE(set_up_11m_single_frames());
  ASSERT_EQ(cam->SetChipResolution(handle, 8, 16, 32, 24), 0u);
  cam->SetStreamMode(handle, 1);
  camera.clear_log();
  // Within the 4212 sensor columns, but 48 margin columns further on past the chip output.
  for (const auto& [x, xsize] : {std::pair(0u, 4212u), std::pair(4165u, 47u), std::pair(4164u, 48u)}) {
    EXPECT_EQ(cam->SetChipResolution(handle, x, 0, xsize, 100), F) << x << " " << xsize;
    EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizey, cam->roixstart, cam->roiystart, cam->roixsize}),
              std::vector<uint32_t>({2850, 8, 16, 32}));
  }
  EXPECT_TRUE(low_levels_of(0xA2).empty()) << "no window is sent";
  ASSERT_EQ(cam->SetChipResolution(handle, 4116, 0, 48, 100), 0u);
  EXPECT_EQ(std::pair(cam->roixstart, cam->roixsize), std::pair(4164u, 48u));
}

TEST_F(Rez294ivo_Test, ASingleFrameIsFoundBehindItsHeadAndRepaired) {
  constexpr uint32_t w = 4212, h = 2850;
  const uint64_t length = k11mLength;
  ASSERT_TRUE(set_up_11m_single_frames());
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, w, h), 0u);

  const Bytes sent = frame_bytes(32 + length);
  const Bytes want = repaired(sent, w, h);

  for (const bool after_older : {true, false}) {
    SCOPED_TRACE(after_older ? "a read ends with the head" : "the head searched for");
    ddr_frame(sent, length - 512000, after_older);
    cam->BeginSingleExposure(handle);
    std::vector<uint8_t> image(length);
    uint32_t iw = 0, ih = 0, bpp = 0, ch = 0;
    ASSERT_EQ(cam->GetSingleFrame(handle, &iw, &ih, &bpp, &ch, image.data()), 0u);
    EXPECT_EQ(std::pair(iw, ih), std::pair(w, h));
    EXPECT_EQ(first_difference(image, want, size_t{w} * 2, h), "");
    EXPECT_EQ(std::memcmp(&image[56], &image[28], 8), 0) << "pixels 28-31 repeat 14-17";
    if (after_older) {
      EXPECT_EQ(through_pgm_file(image, w, h, "rez294ivo_11m_single.pgm"), image);
    }
  }
}

TEST_F(Rez294ivo_Test, AFrameWhosePixelsHoldTheHeadPatternComesUnshifted) {
  constexpr uint32_t w = 4212, h = 2850;
  const uint64_t length = k11mLength;
  ASSERT_TRUE(set_up_11m_single_frames());
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, w, h), 0u);
  struct Case {
    bool after_older;
    size_t at;  // where the frame's bytes hold the pattern
  };
  // 16380: the end of the frame's first 16 KiB read once the head has ended a read; 5000 and
  // 9000000 within the data the head is searched in.
  for (const Case& c : {Case{true, 16380}, Case{false, 5000}, Case{false, 9000000}}) {
    SCOPED_TRACE(testing::Message() << (c.after_older ? "a read ends with the head" : "the head searched for")
                                    << ", the pattern at " << c.at);
    Bytes sent = frame_bytes(32 + length);
    const Bytes head{0xEE, 0x11, 0xDD, 0x22};
    std::copy(head.begin(), head.end(), sent.begin() + static_cast<std::ptrdiff_t>(c.at));
    ddr_frame(sent, length - 512000, c.after_older);
    cam->BeginSingleExposure(handle);
    std::vector<uint8_t> image(length);
    uint32_t iw = 0, ih = 0, bpp = 0, ch = 0;
    ASSERT_EQ(cam->GetSingleFrame(handle, &iw, &ih, &bpp, &ch, image.data()), 0u);
    EXPECT_TRUE(image == repaired(sent, w, h));
  }
}

TEST_F(Rez294ivo_Test, TheFirstHeadStartsTheFrameAndNoLaterPatternRestartsIt) {
  constexpr uint32_t w = 4212, h = 2850;
  const uint64_t length = k11mLength;
  ASSERT_TRUE(set_up_11m_single_frames());
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, w, h), 0u);
  const Bytes head{0xEE, 0x11, 0xDD, 0x22};
  const Bytes sent = frame_bytes(32 + length);
  const Bytes want = repaired(sent, w, h);
  struct Case {
    const char* name;
    size_t lead;                         // bytes ahead of the head: with 16380, a read ends with it
    uint64_t (*at)(uint64_t frame_end);  // where in the memory the pattern lies
  };
  for (const Case& c : {
           Case{"the head searched for, the pattern ending the second read", 100,
                [](uint64_t) -> uint64_t { return 32764; }},
           Case{"the head searched for, the pattern ending the head's own read", 100,
                [](uint64_t) -> uint64_t { return 16380; }},
           Case{"a read ends with the head, one after the whole frame with the pattern", 16380, end_of_read_from},
           Case{"the head searched for, a read after the whole frame ending with the pattern", 100,
                end_of_read_from},
           Case{"the head searched for, the pattern within the data after the whole frame", 100,
                [](uint64_t end) { return end + 100; }},
       }) {
    SCOPED_TRACE(c.name);
    Bytes data(c.lead, 0x01);
    data.insert(data.end(), head.begin(), head.end());
    data.insert(data.end(), sent.begin(), sent.end());
    const uint64_t frame_end = data.size();
    data.resize(frame_end + 65536, 0x01);  // what the memory holds after the frame
    const uint64_t at = c.at(frame_end);
    ASSERT_LE(at + 4, data.size());
    std::copy(head.begin(), head.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
    const Bytes framed(data.begin() + static_cast<std::ptrdiff_t>(c.lead + 4),
                       data.begin() + static_cast<std::ptrdiff_t>(frame_end));
    ddr_holds(std::move(data));
    cam->BeginSingleExposure(handle);
    std::vector<uint8_t> image(length);
    uint32_t iw = 0, ih = 0, bpp = 0, ch = 0;
    EXPECT_EQ(cam->GetSingleFrame(handle, &iw, &ih, &bpp, &ch, image.data()), 0u);
    EXPECT_TRUE(image == (framed == sent ? want : repaired(framed, w, h)));
  }
}

TEST_F(Rez294ivo_Test, AShortOrStoppedReadDeliversNothing) {
  const uint64_t length = k11mLength;
  ASSERT_TRUE(set_up_11m_single_frames());
  cam->SetChipResolution(handle, 0, 0, 4212, 2850);
  // A frame 4096 bytes short of its length.
  ddr_pattern_frame(32 + length - 4096, length - 512000);
  cam->BeginSingleExposure(handle);
  std::vector<uint8_t> image(length, 0x5A);
  uint32_t iw = 0, ih = 0, bpp = 0, ch = 0;
  EXPECT_EQ(cam->GetSingleFrame(handle, &iw, &ih, &bpp, &ch, image.data()), F);
  EXPECT_EQ(image[0], 0x5A);
  // A memory that never fills: the wait ends with the stop.
  camera.stop_stream();
  camera.fill_level = [] { return 0u; };
  cam->BeginSingleExposure(handle);
  camera.during_request = [this] {
    if (clock.now_ms() > 5000) cam->flagquit = 1;
  };
  EXPECT_EQ(cam->GetSingleFrame(handle, &iw, &ih, &bpp, &ch, image.data()), F);
  camera.during_request = nullptr;
  EXPECT_EQ(image[0], 0x5A);
  // A read that keeps failing ends after ten failures in a row.
  camera.fill_level = [] { return level_register(uint64_t{4212} * 2850 * 2); };
  camera.faults.push_back({0, Sim::SimHvxCamera::kCoolerIn, 0, -1, LIBUSB_ERROR_IO});
  cam->BeginSingleExposure(handle);
  camera.clear_log();
  EXPECT_EQ(cam->GetSingleFrame(handle, &iw, &ih, &bpp, &ch, image.data()), F);
  EXPECT_EQ(camera.bulk_of(Sim::SimHvxCamera::kCoolerIn).size(), 10u);
}

// A DDR memory that never takes the frame: the wait gives up once the exposure and the 5 s
// margin have passed since the exposure began, with the stop request raised so that the
// caller's wait ends too, and nothing read. The open in single-frame mode, whose set-up takes
// a 30 ms frame, then fails and says why.
TEST_F(Rez294ivo_Test, AFrameTheMemoryNeverTakesIsGivenUpAtTheDeadline) {
  struct Case {
    const char* name;
    bool open;
    uint64_t exposure_ms;
  };
  for (const Case& c : {Case{"the open in single-frame mode", true, 30}, Case{"a single frame", false, 2000}}) {
    SCOPED_TRACE(c.name);
    if (!c.open) {
      ASSERT_TRUE(set_up_11m_single_frames());
      camera.stop_stream();
      ASSERT_EQ(cam->SetChipExposeTime(handle, static_cast<double>(c.exposure_ms) * 1000), 0u);
    } else {
      fpga_mode_byte(14);
      ASSERT_EQ(SetHVXCCDStreamMode(handle, 0), 0u);
    }
    const Log_Lines log;
    camera.clear_log();
    const uint64_t start = clock.now_ms();
    // Only a guard against a wait without end: two minutes of the camera's time cancel it.
    camera.fill_level = [this, start] {
      if (clock.now_ms() - start > 120000) cam->flagquit = 1;
      return 0u;
    };
    std::vector<uint8_t> image(k11mLength, 0x5A);
    if (c.open) {
      EXPECT_EQ(InitHVXCCD(handle), F);
    } else {
      cam->BeginSingleExposure(handle);
      uint32_t iw = 0, ih = 0, bpp = 0, ch = 0;
      EXPECT_EQ(cam->GetSingleFrame(handle, &iw, &ih, &bpp, &ch, image.data()), F);
    }
    const uint64_t waited = clock.now_ms() - start;
    EXPECT_GE(waited, c.exposure_ms + 5000);
    EXPECT_LT(waited, c.exposure_ms + 5000 + 1000) << "given up at the deadline, not later";
    EXPECT_EQ(cam->flagquit.load(), 1);
    EXPECT_TRUE(camera.bulk_of(Sim::SimHvxCamera::kCoolerIn).empty()) << "nothing read";
    EXPECT_EQ(image, Bytes(k11mLength, 0x5A));
    const auto logged = [&](const std::string& text) {
      const std::vector<std::string> lines = log.lines();
      return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(text); });
    };
    EXPECT_TRUE(logged("HVXCCD|REZ294IVO|GetSingleFrame|the DDR level stayed at 0, under the target "));
    EXPECT_EQ(logged("HVXCCD|REZ294IVO|InitChipRegs|the set-up frame never reached the DDR memory: no single frames"),
              c.open);
    camera.fill_level = {};
  }
}

TEST_F(Rez294ivo_Test, LiveFrames47MAreDemosaicedByTheTilesAfterTheDroppedOne) {
  cam->SetHVXCCDReadMode(handle, 1);
  fpga_mode_byte(12);
  cam->SetStreamMode(handle, 1);
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  constexpr uint32_t w = 8432, rows = 16, x = 8, xsize = 64;
  ASSERT_EQ(cam->SetChipResolution(handle, x, 0, xsize, rows), 0u);
  ASSERT_EQ(std::pair(cam->chipoutputsizex, cam->chipoutputsizey), std::pair(w, rows));
  cam->debayeronoff = 1;
  hvx_sensor_test::stream_frames(camera, w * rows);
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  ASSERT_TRUE(eventually([&] { return cydev[0].frameQueue.GetDataLen() >= 2 * w * rows ? 0u : 1u; }));
  Bytes image(size_t{xsize} * rows * 3 + 64, 0x5A);
  uint32_t iw = 0, ih = 0, bpp = 0, ch = 0;
  EXPECT_EQ(cam->GetLiveFrame(handle, &iw, &ih, &bpp, &ch, image.data()), w * rows) << "dropped after the change";
  EXPECT_EQ(image, Bytes(image.size(), 0x5A));
  for (auto* flag : {&cam->isexposureupdate, &cam->isgainupdate, &cam->iscolorgainupdate, &cam->isoffsetupdate,
                     &cam->isresolutionupdate})
    *flag = 0;
  ASSERT_EQ(cam->GetLiveFrame(handle, &iw, &ih, &bpp, &ch, image.data()), 0u);
  EXPECT_EQ(std::vector<uint32_t>({iw, ih, bpp, ch}), std::vector<uint32_t>({xsize, rows, 8, 3}));
  EXPECT_EQ(Bytes(image.end() - 64, image.end()), Bytes(64, 0x5A)) << "nothing past the image";
  // The tiles over the region cut from the frame as queued (no row exchange in the 47M image).
  const auto expect = [&](const Bytes& body) {
    const Bytes sent = hvx_sensor_test::queued_frame(body, false);
    Bytes region(size_t{xsize} * rows);
    for (uint32_t r = 0; r < rows; ++r) std::memcpy(&region[r * xsize], &sent[size_t{r} * w + 92 + x], xsize);
    Bytes out(size_t{xsize} * rows * 3 + 64, 0x5A);
    REZ294IVO::Debayer47M(region.data(), xsize, rows, 8, out.data(), 4);
    return out;
  };
  EXPECT_GE(frame_of(image, expect, w * rows), 0);

  // An FPGA image the class does not know makes no colour frame.
  cam->fpgamode = 13;
  ASSERT_TRUE(eventually([&] { return cydev[0].frameQueue.GetDataLen() >= w * rows ? 0u : 1u; }));
  EXPECT_EQ(cam->GetLiveFrame(handle, &iw, &ih, &bpp, &ch, image.data()), F);
  EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
}

TEST(Rez294ivo_Repairs, TheFramesRepairsInBothImagesAndDepths) {
  struct Case {
    bool eleven_m;
    uint32_t pixel, width, height;
  };
  for (const Case& c : {Case{true, 2, 100, 31}, Case{true, 1, 100, 32}, Case{false, 2, 120, 30}, Case{false, 1, 96, 40}}) {
    SCOPED_TRACE(testing::Message() << c.eleven_m << " " << c.pixel << " " << c.height);
    const size_t row = size_t{c.width} * c.pixel;
    Bytes f(row * c.height);
    for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 7 + i / row + 1);
    const Bytes before = f;
    REZ294IVO::blankEdges(f.data(), c.width, c.height, c.pixel);
    if (c.eleven_m) REZ294IVO::exchangeRowPairs(f.data(), c.width, c.height, c.pixel);
    REZ294IVO::repairColumns(f.data(), c.width, c.height, c.pixel, c.eleven_m);
    const auto at = [&](const Bytes& b, uint32_t r, uint32_t px) { return b[r * row + px * c.pixel]; };
    // Where each row's pixels came from: rows 1 and 2, 3 and 4 ... exchanged.
    std::vector<uint32_t> from(c.height);
    for (uint32_t r = 0; r < c.height; ++r) from[r] = r;
    if (c.eleven_m)
      for (uint32_t r = 1; r + 1 < c.height; r += 2) std::swap(from[r], from[r + 1]);
    if (c.eleven_m && c.height % 2 == 0) {
      EXPECT_EQ(from[c.height - 1], c.height - 1) << "the last row stays";
    }
    const uint32_t to = c.eleven_m ? 28 : 64, src = c.eleven_m ? 14 : 32, n = c.eleven_m ? 4 : 13;
    for (uint32_t r = 0; r < c.height; ++r) {
      const bool blank_row = from[r] >= c.height - 26;
      EXPECT_EQ(at(f, r, 5), blank_row ? 0 : at(before, from[r], 5)) << r;
      EXPECT_EQ(at(f, r, c.width - 1), 0) << r;
      EXPECT_EQ(at(f, r, c.width - 4), 0) << r;
      EXPECT_EQ(at(f, r, c.width - 5), blank_row ? 0 : at(before, from[r], c.width - 5)) << r;
      for (uint32_t k = 0; k < n; ++k) EXPECT_EQ(at(f, r, to + k), at(f, r, src + k));
    }
  }
}

TEST(Rez294ivo_Debayer47M, TilesByItsTable) {
  struct Case {
    uint32_t w, h, tiles_per_row, tile_rows;
  };
  for (const Case& c : {Case{16, 16, 2, 1}, Case{8, 16, 0, 1}, Case{16, 12, 2, 0}, Case{24, 20, 4, 2}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    Bytes src(size_t{c.w} * c.h);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + 11);
    Bytes out(3 * src.size() + 16, 0xCC);
    REZ294IVO::Debayer47M(src.data(), c.w, c.h, 8, out.data(), 4);
    EXPECT_EQ(out[3 * src.size()], 0xCC) << "never past 3 x w x h bytes";
    const auto X = [&](uint32_t y, uint32_t x) { return uint32_t{src[size_t{y} * c.w + x]}; };
    const auto P = [&](uint32_t y, uint32_t x, int b) { return uint32_t{out[(size_t{y} * c.w + x) * 3 + b]}; };
    for (uint32_t y = 0; y < 4; ++y) EXPECT_EQ(P(y, 5, 1), 0u);
    EXPECT_EQ(P(c.h - 1, 5, 0), 0u);
    uint32_t written = 0;
    for (uint32_t y = 4; y < c.h - 1; ++y)
      for (uint32_t x = 0; x < c.w; ++x) {
        const uint8_t* p = &out[(size_t{y} * c.w + x) * 3];
        written += p[0] != 0xCC || p[1] != 0xCC || p[2] != 0xCC;
      }
    EXPECT_EQ(written, 16 * c.tiles_per_row * c.tile_rows);
    if (c.tiles_per_row == 0 || c.tile_rows == 0) continue;
    // Entries of the table in the first tile (y0 = x0 = 4).
    EXPECT_EQ(P(4, 4, 0), X(4, 3));
    EXPECT_EQ(P(4, 4, 2), X(3, 4));
    EXPECT_EQ(P(4, 6, 1), (X(3, 6) + X(4, 5)) >> 1);
    EXPECT_EQ(P(4, 6, 2), X(3, 5) / 2 + X(2, 4) / 5 + X(6, 8) / 5 + X(7, 9) / 10);
    EXPECT_EQ(P(6, 4, 0), X(5, 3) / 2 + X(4, 2) / 5 + X(8, 6) / 5 + X(9, 7) / 10);
    EXPECT_EQ(P(7, 7, 2), X(7, 8));
    // In place, the same result.
    Bytes in_place(3 * src.size() + 16, 0xCC);
    std::memcpy(in_place.data(), src.data(), src.size());
    Bytes ref(3 * src.size() + 16, 0xCC);
    REZ294IVO::Debayer47M(src.data(), c.w, c.h, 8, ref.data(), 4);
    REZ294IVO::Debayer47M(in_place.data(), c.w, c.h, 8, in_place.data(), 4);
    for (uint32_t y = 4; y < c.h - 8; ++y)
      EXPECT_EQ(std::memcmp(&in_place[(y * c.w + 4) * 3], &ref[(y * c.w + 4) * 3], 3 * 4 * c.tiles_per_row), 0);
  }
  Bytes src(256, 1), out(768, 0xCC);
  REZ294IVO::Debayer47M(src.data(), 16, 16, 16, out.data(), 4);
  EXPECT_EQ(out[0], 0xCC) << "only 8-bit mosaics";
}

}  // namespace

namespace {

// The cameras' own buffers and the frame queue the client gives the PRO cameras: the memory
// length (147,125,808 bytes for the colour camera) is what the caller's image buffer holds.
class Rez294ivo_Big_Buffers : public Rez294ivo_Test {
 protected:
  void SetUp() override {
    Rez294ivo_Test::SetUp();
    cam->memory = cam->REZ294IVO::GetChipMemoryLength();
    cam->rawarray.reset();
    cam->roiarray.reset();
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
    ASSERT_TRUE(cydev[0].frameQueue.Initialize(200000000));
  }
  // Waits, generously, until the queue holds a frame of `bytes`; the limit stays well inside
  // the test's own time-out, so that its failure is reported.
  bool queued(uint64_t bytes) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (cydev[0].frameQueue.GetDataLen() < bytes) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
};

// A region in binned pixels.
struct Region {
  uint32_t x, y, w, h;
};

// Regions of an image of `w` x `h`: inside, touching the top and left edges, touching the
// bottom and right edges, and all of it (the whole width and height). Each is a test of its
// own (a whole 47M frame takes long enough under the sanitizers), named as kRegionNames says.
std::vector<Region> regions_of(uint32_t w, uint32_t h) {
  return {{1000, 800, 640, 480}, {0, 0, 256, 128}, {w - 256, h - 128, 256, 128}, {0, 0, w, h}};
}
constexpr const char* kRegionNames[] = {"inside", "at_the_top_left", "at_the_bottom_right", "whole"};
std::string region_name(const ::testing::TestParamInfo<size_t>& info) { return kRegionNames[info.param]; }

// Regions within the chip output of `chip_w` x `chip_h` that the shift by the margins or the
// overscan pushes past it: one column or row past the image on the right and at the bottom,
// the chip's width and height where the image is smaller, and 1280 x 960 at x = 7100 on the
// 47M chip.
std::vector<Region> overhanging(uint32_t w, uint32_t h, uint32_t chip_w, uint32_t chip_h) {
  std::vector<Region> out{{w - 255, 0, 256, 16}, {0, h - 15, 16, 16}};
  if (chip_w > w) out.push_back({0, 0, chip_w, 16});
  if (chip_h > h) out.push_back({0, 0, 16, chip_h});
  if (chip_w == 8432) out.push_back({7100, 0, 1280, 960});
  return out;
}

// The 47M live image behind the margins.
class Rez294ivo_Live_Big_Buffers : public Rez294ivo_Big_Buffers {
 protected:
  static constexpr uint32_t chip_w = 8432, w = 8336, h = 5648, left = 92;
  void SetUp() override {
    Rez294ivo_Big_Buffers::SetUp();
    if (HasFatalFailure()) return;
    cam->SetHVXCCDReadMode(handle, 1);
    fpga_mode_byte(12);
    cam->SetStreamMode(handle, 1);
    ASSERT_EQ(cam->InitChipRegs(handle), 0u);
    // The largest region is the image behind the margins.
    uint32_t iw = 0, ih = 0;
    ASSERT_EQ(cam->GetChipInfo(nullptr, nullptr, &iw, &ih, nullptr, nullptr, nullptr), 0u);
    ASSERT_EQ(std::pair(iw, ih), std::pair(w, h));
  }
};
class Rez294ivo_Live_Regions_Big_Buffers : public Rez294ivo_Live_Big_Buffers,
                                           public ::testing::WithParamInterface<size_t> {};

TEST_P(Rez294ivo_Live_Regions_Big_Buffers, The47MLiveRegionIsDeliveredWhereAsked) {
  const Region r = regions_of(w, h)[GetParam()];
  SCOPED_TRACE(testing::Message() << r.w << " x " << r.h << " at " << r.x << ", " << r.y);
  camera.clear_log();
  ASSERT_EQ(cam->SetChipResolution(handle, r.x, r.y, r.w, r.h), 0u);
  // The band of the region's rows, from its first row.
  const auto a2 = low_levels_of(0xA2);
  ASSERT_EQ(a2.size(), 1u);
  EXPECT_EQ(a2[0].fields, (std::vector<uint64_t>{0, 0, 0, r.h, r.y}));
  // Every frame the camera sends is the same. The images expected are made before the stream
  // starts, which then runs only while the frames are taken.
  const uint32_t bytes = chip_w * r.h;
  const Bytes body = frame_bytes(bytes);
  const Bytes band = hvx_sensor_test::queued_frame(body, false);
  Bytes region(size_t{r.w} * r.h);
  for (uint32_t row = 0; row < r.h; ++row)
    std::memcpy(&region[size_t{row} * r.w], &band[size_t{row} * chip_w + left + r.x], r.w);
  const size_t room = region.size() * 3 + 64;  // nothing is written past the image
  Bytes grey(room, 0x5A), colour(room, 0x5A);
  std::copy(region.begin(), region.end(), grey.begin());
  REZ294IVO::Debayer47M(region.data(), r.w, r.h, 8, colour.data(), 4);
  Sim::SimHvxCamera::Stream s;
  s.on = true;
  s.endpoint = Sim::SimHvxCamera::kCoolerIn;
  s.body_bytes = bytes;
  s.head = body;
  s.ending = hvx_sensor_test::kSync;
  camera.set_stream(std::move(s));
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  for (const bool demosaic : {false, true}) {
    SCOPED_TRACE(demosaic ? "demosaiced" : "grey");
    cam->debayeronoff = demosaic;
    Bytes image(room, 0x5A);
    ASSERT_TRUE(queued(bytes));
    for (auto* flag : {&cam->isexposureupdate, &cam->isgainupdate, &cam->iscolorgainupdate, &cam->isoffsetupdate,
                       &cam->isdepthupdate, &cam->isresolutionupdate})
      *flag = 0;  // no frame is dropped
    uint32_t iw = 0, ih = 0, bpp = 0, ch = 0;
    ASSERT_EQ(cam->GetLiveFrame(handle, &iw, &ih, &bpp, &ch, image.data()), 0u);
    EXPECT_EQ(std::vector<uint32_t>({iw, ih, bpp, ch}), std::vector<uint32_t>({r.w, r.h, 8, demosaic ? 3u : 1u}));
    EXPECT_EQ(first_difference(image, demosaic ? colour : grey, size_t{r.w} * (demosaic ? 3 : 1), r.h), "");
  }
  EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
  camera.stop_stream();
}

INSTANTIATE_TEST_SUITE_P(Regions, Rez294ivo_Live_Regions_Big_Buffers, ::testing::Range(size_t{0}, std::size(kRegionNames)),
                         region_name);

TEST_F(Rez294ivo_Live_Big_Buffers, The47MLiveRegionsPastTheImageAreRefused) {
  // Refused, with nothing changed and nothing sent.
  ASSERT_EQ(cam->SetChipResolution(handle, 8, 16, 32, 24), 0u);
  const std::vector<uint32_t> before{cam->chipoutputsizex, cam->chipoutputsizey, cam->roixstart,
                                     cam->roiystart,       cam->roixsize,        cam->roiysize};
  for (const Region& r : overhanging(w, h, chip_w, h)) {
    SCOPED_TRACE(testing::Message() << r.w << " x " << r.h << " at " << r.x << ", " << r.y);
    camera.clear_log();
    EXPECT_EQ(cam->SetChipResolution(handle, r.x, r.y, r.w, r.h), F);
    EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizex, cam->chipoutputsizey, cam->roixstart, cam->roiystart,
                                     cam->roixsize, cam->roiysize}),
              before);
    EXPECT_TRUE(low_levels_of(0xA2).empty());
  }
}

// A single-frame image without the overscan: the chip, the image and where it starts in the
// chip.
struct Single_Mode {
  uint32_t read_mode;
  uint8_t mode_byte;
  bool eleven_m;
  uint32_t chip_w, chip_h, w, h, left, top;
  bool ignore_before_setup;  // else after it
};
constexpr Single_Mode k11mSingle{0, 14, true, 4212, 2850, 4164, 2822, 36, 28, false};
constexpr Single_Mode k47mSingle{1, 12, false, 8432, 5648, 8336, 5648, 80, 0, true};

class Rez294ivo_Single_Big_Buffers : public Rez294ivo_Big_Buffers {
 protected:
  // Single frames of `m` without the overscan, set up before or after the overscan is left out.
  void set_up(const Single_Mode& m) {
    const uint64_t length = uint64_t{m.chip_w} * m.chip_h * 2;
    cam->SetHVXCCDReadMode(handle, m.read_mode);
    fpga_mode_byte(m.mode_byte);
    cam->SetStreamMode(handle, 0);
    cam->IgnoreOverscanArea(handle, m.ignore_before_setup ? 1 : 0);
    if (m.eleven_m) ddr_pattern_frame(32 + length, length - 512000);  // the set-up's throw-away frame
    ASSERT_EQ(cam->InitChipRegs(handle), 0u);
    camera.stop_stream();
    if (!m.ignore_before_setup) cam->IgnoreOverscanArea(handle, 1);
    // The largest region is the image behind the overscan's start.
    uint32_t iw = 0, ih = 0;
    ASSERT_EQ(cam->GetChipInfo(nullptr, nullptr, &iw, &ih, nullptr, nullptr, nullptr), 0u);
    ASSERT_EQ(std::pair(iw, ih), std::pair(m.w, m.h));
  }
  // The region comes at its size and place in the repaired chip frame.
  void region_comes_where_asked(const Single_Mode& m, const Region& r) {
    SCOPED_TRACE(testing::Message() << r.w << " x " << r.h << " at " << r.x << ", " << r.y);
    ASSERT_NO_FATAL_FAILURE(set_up(m));
    const uint64_t length = uint64_t{m.chip_w} * m.chip_h * 2;
    const Bytes chip = repaired(frame_bytes(32 + length), m.chip_w, m.chip_h, m.eleven_m);
    Bytes want(size_t{r.w} * r.h * 2 + 64, 0x5A);  // nothing is written past the image
    const size_t row = size_t{r.w} * 2;
    for (uint32_t y = 0; y < r.h; ++y)
      std::memcpy(&want[y * row], &chip[((size_t{m.top} + r.y + y) * m.chip_w + m.left + r.x) * 2], row);
    ASSERT_EQ(cam->SetChipResolution(handle, r.x, r.y, r.w, r.h), 0u);
    ddr_pattern_frame(32 + length, length - 512000);
    cam->BeginSingleExposure(handle);
    Bytes image(want.size(), 0x5A);
    uint32_t iw = 0, ih = 0, bpp = 0, ch = 0;
    ASSERT_EQ(cam->GetSingleFrame(handle, &iw, &ih, &bpp, &ch, image.data()), 0u);
    camera.stop_stream();
    EXPECT_EQ(std::vector<uint32_t>({iw, ih, bpp, ch}), std::vector<uint32_t>({r.w, r.h, 16, 1}));
    EXPECT_EQ(first_difference(image, want, row, r.h), "");
  }
  // The regions past the image are refused, with nothing changed; with the overscan, the
  // whole chip again.
  void regions_past_the_image_are_refused(const Single_Mode& m) {
    ASSERT_NO_FATAL_FAILURE(set_up(m));
    ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, m.w, m.h), 0u);
    const std::vector<uint32_t> before{cam->roixstart, cam->roiystart, cam->roixsize, cam->roiysize};
    for (const Region& r : overhanging(m.w, m.h, m.chip_w, m.chip_h)) {
      SCOPED_TRACE(testing::Message() << r.w << " x " << r.h << " at " << r.x << ", " << r.y);
      EXPECT_EQ(cam->SetChipResolution(handle, r.x, r.y, r.w, r.h), F);
      EXPECT_EQ(std::vector<uint32_t>({cam->roixstart, cam->roiystart, cam->roixsize, cam->roiysize}), before);
    }
    if (m.eleven_m) {
      // 212 x 250 at (4000, 2600) would end 36 columns right of and 28 rows below the chip
      // output.
      EXPECT_EQ(cam->SetChipResolution(handle, 4000, 2600, 212, 250), F);
    }
    cam->IgnoreOverscanArea(handle, 0);
    uint32_t iw = 0, ih = 0;
    ASSERT_EQ(cam->GetChipInfo(nullptr, nullptr, &iw, &ih, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(std::pair(iw, ih), std::pair(m.chip_w, m.chip_h));
    EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, m.chip_w, m.chip_h), 0u);
  }
};
class Rez294ivo_Single_Regions_Big_Buffers : public Rez294ivo_Single_Big_Buffers,
                                             public ::testing::WithParamInterface<size_t> {};

TEST_P(Rez294ivo_Single_Regions_Big_Buffers, The11MRegionWithoutTheOverscanIsDeliveredWhereAsked) {
  region_comes_where_asked(k11mSingle, regions_of(k11mSingle.w, k11mSingle.h)[GetParam()]);
}

TEST_P(Rez294ivo_Single_Regions_Big_Buffers, The47MRegionWithoutTheOverscanIsDeliveredWhereAsked) {
  region_comes_where_asked(k47mSingle, regions_of(k47mSingle.w, k47mSingle.h)[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(Regions, Rez294ivo_Single_Regions_Big_Buffers,
                         ::testing::Range(size_t{0}, std::size(kRegionNames)), region_name);

TEST_F(Rez294ivo_Single_Big_Buffers, The11MRegionsPastTheImageAreRefused) {
  regions_past_the_image_are_refused(k11mSingle);
}

TEST_F(Rez294ivo_Single_Big_Buffers, The47MRegionsPastTheImageAreRefused) {
  regions_past_the_image_are_refused(k47mSingle);
}

TEST_F(Rez294ivo_Big_Buffers, AColourImageLargerThanTheMemoryLengthIsNotDelivered) {
  // The largest 47M region demosaiced at 16 bits: 285,743,616 bytes for the whole chip (single
  // frames), 282,490,368 for the image behind the margins (live).
  constexpr uint32_t w = 8432, h = 5648;
  cam->SetHVXCCDReadMode(handle, 1);
  fpga_mode_byte(12);
  Bytes image(cam->GetChipMemoryLength(), 0x5A);
  uint32_t iw = 0, ih = 0, bpp = 0, ch = 0;
  for (const uint8_t stream : {0, 1}) {
    SCOPED_TRACE(stream ? "live" : "single frame");
    cam->SetStreamMode(handle, stream);
    ASSERT_EQ(cam->InitChipRegs(handle), 0u);
    ASSERT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
    ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, cam->ccdimagew, cam->ccdimageh), 0u);
    cam->debayeronoff = 1;
    camera.clear_log();
    if (stream == 0) {
      const uint64_t length = uint64_t{w} * h * 2;
      ddr_pattern_frame(32 + length, length - 512000);
      cam->BeginSingleExposure(handle);
      EXPECT_EQ(cam->GetSingleFrame(handle, &iw, &ih, &bpp, &ch, image.data()), F);
      EXPECT_EQ(cam->flagquit.load(), 1) << "the caller's wait ends";
      EXPECT_EQ(camera.stream_bytes_sent(), 0u) << "nothing read";
      camera.stop_stream();
    } else {
      hvx_sensor_test::stream_frames(camera, w * h * 2);
      ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
      ASSERT_TRUE(queued(uint64_t{w} * h * 2));
      for (auto* flag : {&cam->isexposureupdate, &cam->isgainupdate, &cam->iscolorgainupdate, &cam->isoffsetupdate,
                         &cam->isdepthupdate, &cam->isresolutionupdate})
        *flag = 0;
      EXPECT_EQ(cam->GetLiveFrame(handle, &iw, &ih, &bpp, &ch, image.data()), F) << "a whole frame is queued";
      EXPECT_EQ(cam->StopLiveExposure(handle), 0u);
      camera.stop_stream();
    }
    cam->debayeronoff = 0;
  }
  EXPECT_TRUE(image == Bytes(image.size(), 0x5A));
  // Half the chip fits.
  cam->SetStreamMode(handle, 0);
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, w / 2, h), 0u);
  cam->debayeronoff = 1;
  const uint64_t length = uint64_t{w} * h * 2;
  ddr_pattern_frame(32 + length, length - 512000);
  cam->BeginSingleExposure(handle);
  EXPECT_EQ(cam->GetSingleFrame(handle, &iw, &ih, &bpp, &ch, image.data()), 0u);
  EXPECT_EQ(std::vector<uint32_t>({iw, ih, bpp, ch}), std::vector<uint32_t>({w / 2, h, 16, 3}));
}

}  // namespace
