// The image processor's settings and frame entry: loading, the requested and in-force
// settings with their change codes, refusals, the checks of each frame, the choice of kernel
// and the tone tables that follow the input format.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Isp_Test_Support.h"

using namespace isp_test;
using vnt::CameraISP;
using vnt::IspParam;
using vnt::stImageInfo;
using Kernel = CameraISP::Kernel;

namespace {

// A colour scene with some structure, for outputs that the settings visibly change.
void scene(int x, int y, int& r, int& g, int& b) {
  r = (x * 7 + y * 3) % 256;
  g = (x * 5 + 40) % 256;
  b = (y * 11 + x) % 256;
  if ((x / 5 + y / 3) % 4 == 0) g = 250;
}

std::vector<uint16_t> reduction(const vnt::Lut_Table& t, int len) {
  std::vector<uint16_t> r(static_cast<size_t>(len));
  const int step = 4096 / len;
  for (int j = 0; j < len; ++j) r[static_cast<size_t>(j)] = static_cast<uint16_t>(t[static_cast<size_t>(j * step)] / step);
  return r;
}

vnt::Lut_Table gamma_curve(int gamma, int contrast) {
  vnt::Lut_Table t{};
  CameraISP::BuildGammaContrastLut(t.data(), gamma, contrast);
  return t;
}

}  // namespace

TEST(Vnt_Isp_Parameters, loading_takes_the_stored_settings) {
  vnt::tCameraParameter p = neutral(kBgr24);
  p.gamma = 150;
  p.lutContrast = 120;
  p.sharpness = 7;
  p.saturation = 90;
  p.contrast = 61;
  p.mirrorHorizontal = 1;
  p.monochrome = 1;
  p.blackLevel = 33;       // not a stored image setting: frames start without one
  p.demosaicRefine = 0x101;  // its low byte switches hot-pixel removal
  p.lutPreset = 9;
  p.lutMode = 0x201;
  Processor isp(p, kBayer12, 4);
  uint32_t format = 0;
  int gamma = 0;
  ASSERT_EQ(isp->GetIspOutFormat(&format), 0);
  ASSERT_EQ(isp->GetGamma(&gamma), 0);
  EXPECT_EQ(format, kBgr24);
  EXPECT_EQ(gamma, 150);
  const IspParam c = isp->CurrentParam();
  EXPECT_EQ(c.ispEnable, 1);
  EXPECT_EQ(c.lutMode, 1);
  EXPECT_EQ(c.lutContrast, 120);
  EXPECT_EQ(c.presetIndex, 0);
  EXPECT_EQ(c.sharpness, 7);
  EXPECT_EQ(c.saturation, 90);
  EXPECT_EQ(c.contrast, 61);
  EXPECT_EQ(c.mirrorH, 1);
  EXPECT_EQ(c.mirrorV, 0);
  EXPECT_EQ(c.monochrome, 1);
  EXPECT_EQ(c.blackLevel, 0);
  EXPECT_EQ(c.defectCorrect, 1);
  EXPECT_EQ(c.channelMode, 4);
  const IspParam r = isp->RequestedParam();
  EXPECT_EQ(r.changeCode, 0);
  EXPECT_EQ(std::memcmp(&r.gamma, &c.gamma, offsetof(IspParam, changeCode) - offsetof(IspParam, gamma)), 0);
  EXPECT_EQ(isp->LutLength(), 4096);
  EXPECT_EQ(isp->VectorLevel(), 4);
}

TEST(Vnt_Isp_Parameters, setters_take_effect_at_the_next_frame) {
  struct Case {
    const char* name;
    std::function<int(CameraISP&)> set;
    uint16_t code;
    std::function<bool(const IspParam&)> taken;
  };
  const Case cases[] = {
      {"tone mode", [](CameraISP& i) { return i.SetLutMode(1); }, 1, [](const IspParam& p) { return p.lutMode == 1; }},
      {"gamma", [](CameraISP& i) { return i.SetGamma(70); }, 2, [](const IspParam& p) { return p.gamma == 70; }},
      {"tone contrast", [](CameraISP& i) { return i.SetLutContrast(130); }, 2, [](const IspParam& p) { return p.lutContrast == 130; }},
      {"sharpness", [](CameraISP& i) { return i.SetSharpness(12); }, 3, [](const IspParam& p) { return p.sharpness == 12; }},
      {"contrast", [](CameraISP& i) { return i.SetContrast(70); }, 4, [](const IspParam& p) { return p.contrast == 70; }},
      {"saturation", [](CameraISP& i) { return i.SetSaturation(0); }, 5, [](const IspParam& p) { return p.saturation == 0; }},
      {"output format", [](CameraISP& i) { return i.SetIspOutFormat(kBgra32); }, 6, [](const IspParam& p) { return p.outFormat == kBgra32; }},
      {"mirror", [](CameraISP& i) { return i.SetMirror(1, 1); }, 7, [](const IspParam& p) { return p.mirrorV == 1; }},
      {"monochrome", [](CameraISP& i) { return i.SetMonochrome(1); }, 8, [](const IspParam& p) { return p.monochrome == 1; }},
      {"black level", [](CameraISP& i) { return i.SetBlackLevel(4); }, 9, [](const IspParam& p) { return p.blackLevel == 4; }},
      {"pass-through value", [](CameraISP& i) { return i.SetIspParam2(5); }, 10, [](const IspParam&) { return true; }},
      {"hot pixels", [](CameraISP& i) { return i.SetDemosaicRefine(0x301); }, 11, [](const IspParam& p) { return p.defectCorrect == 1; }},
  };
  const Frame f = mosaic(16, 8, kBayer8, scene);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Processor isp(neutral(kBgr24), kBayer8, 4);
    const IspParam before = isp->CurrentParam();
    ASSERT_EQ(c.set(*isp.isp), 0);
    EXPECT_EQ(isp->RequestedParam().changeCode, c.code);
    EXPECT_TRUE(c.taken(isp->RequestedParam()));
    const IspParam now = isp->CurrentParam();
    EXPECT_EQ(std::memcmp(&now, &before, sizeof before), 0);
    ASSERT_EQ(run(isp, f).status, 0);
    EXPECT_TRUE(c.taken(isp->CurrentParam()));
    EXPECT_EQ(isp->RequestedParam().changeCode, 0);
  }
  EXPECT_EQ([] {
    Processor isp(neutral(kBgr24), kBayer8, 4);
    isp->SetIspParam1(3);
    return isp->PassThrough(0);
  }(), 3);

  // GetContrast reports the setting in force; several requests before a frame all count,
  // the later value of a setting replacing the earlier.
  Processor isp(neutral(kBgr24), kBayer8, 4);
  ASSERT_EQ(isp->SetContrast(70), 0);
  int v = 0;
  isp->GetContrast(&v);
  EXPECT_EQ(v, 50);
  isp->SetSharpness(3);
  isp->SetContrast(80);
  ASSERT_EQ(run(isp, f).status, 0);
  isp->GetContrast(&v);
  EXPECT_EQ(v, 80);
  isp->GetSharpness(&v);
  EXPECT_EQ(v, 3);
}

// A setter called while a frame runs returns once that frame is done. The output format
// shows it without reading a buffer that may still be written: a frame that begins after
// the request takes an output it cannot make and writes nothing, so when the setter returns
// the buffer of a frame that went first is its whole image, and of one that came after
// untouched. The buffer is read from its end, the rows a frame writes last, and the frame
// is large enough that a setter returning early finds them unwritten even if it waits long
// for a processor.
TEST(Vnt_Isp_Parameters, a_setter_during_a_frame_waits_for_its_end) {
  constexpr uint32_t kUnmakeable = 0x02180099;
  const int level = CameraISP::ProcessorVectorLevel();
  const Frame f = mosaic(2048, 1536, kBayer8, scene);
  const std::vector<uint8_t> whole = [&] {
    Processor isp(neutral(kBgr24), kBayer8, level);
    return run(isp, f).out;
  }();
  const std::vector<uint8_t> untouched(whole.size(), 0xA5);
  // Which of the two takes the processor first is up to the threads; rounds go on until
  // the frame has been first a few times.
  const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (int frame_first = 0, round = 0; frame_first < 10; ++round) {
    ASSERT_LT(std::chrono::steady_clock::now(), guard) << "the frame was first in " << frame_first
                                                       << " of " << round << " rounds";
    SCOPED_TRACE(round);
    Processor isp(neutral(kBgr24), kBayer8, level);
    std::vector<uint8_t> buffer = untouched;
    stImageInfo info{};
    std::atomic<bool> started{false};
    int status = 1;
    std::thread processing([&] {
      started = true;
      status = isp->ProcessFrame(&f.info, f.bytes.data(), &info, buffer.data(), buffer.size(),
                                 128, 128, 128);
    });
    while (!started.load()) std::this_thread::yield();
    const int result = isp->SetIspOutFormat(kUnmakeable);
    const std::vector<uint8_t> seen(buffer.rbegin(), buffer.rend());  // as the setter left it
    processing.join();
    ASSERT_EQ(result, 0);
    const auto& expected = status == 0 ? whole : untouched;
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), expected.rbegin()))
        << (status == 0 ? "the frame had still to write when the setter returned" : "");
    if (status == 0)
      ++frame_first;
    else
      EXPECT_EQ(status, -4);
  }
}

// A frame keeps the settings in force when it began to its end, whatever changes them while
// it runs: a setter, whose value the frame has copied; a tone setter, which rebuilds the
// master curve but not the tables the frame reads; a parameter load, which rebuilds those
// tables and so waits for the frame. For the two setters this would hold even if they did
// not wait: what their wait guards is the request itself, which the next frame takes up.
TEST(Vnt_Isp_Parameters, a_frame_is_wholly_the_settings_it_began_with) {
  const int level = CameraISP::ProcessorVectorLevel();
  const Frame f = mosaic(640, 480, kBayer8, scene);
  const Frame quarter = mosaic(640, 120, kBayer8, scene);
  const auto output = [&](const vnt::tCameraParameter& p) {
    Processor isp(p, kBayer8, level);
    return run(isp, f).out;
  };
  vnt::tCameraParameter old_settings = neutral(kBgr24);
  old_settings.gamma = 150;  // the tone stage runs, reading the tables
  const auto with = [&](int gamma, int sharpness) {
    vnt::tCameraParameter p = old_settings;
    p.gamma = gamma;
    p.sharpness = sharpness;
    return p;
  };
  const vnt::tCameraParameter loaded = with(60, 40);
  struct Case {
    const char* name;
    vnt::tCameraParameter new_settings;
    std::function<int(CameraISP&)> change;
  };
  const Case cases[] = {
      {"sharpness", with(150, 40), [](CameraISP& i) { return i.SetSharpness(40); }},
      {"gamma", with(60, 0), [](CameraISP& i) { return i.SetGamma(60); }},
      {"parameter load", loaded, [&](CameraISP& i) { return i.LoadParameter(loaded, 0, kBayer8); }},
  };
  const std::vector<uint8_t> before = output(old_settings);
  Processor pace(old_settings, kBayer8, level);
  for (const Case& c : cases)
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(std::string(c.name) + ", attempt " + std::to_string(attempt));
      const std::vector<uint8_t> after = output(c.new_settings);
      ASSERT_NE(before, after);
      Processor isp(old_settings, kBayer8, level);
      std::atomic<int> begun{0};
      std::atomic<bool> changed{false};
      std::vector<int> kinds;  // per frame: 0 old settings, 1 new, 2 neither
      std::vector<bool> began_after;
      // Frames run on until the change has returned and two have begun after it, however
      // long the change waits for its turn.
      std::thread processing([&] {
        for (int later = 0; later < 2;) {
          const bool was_changed = changed.load();
          began_after.push_back(was_changed);
          std::vector<uint8_t> out(before.size(), 0xA5);
          stImageInfo info{};
          ++begun;
          const int status = isp->ProcessFrame(&f.info, f.bytes.data(), &info, out.data(),
                                               out.size(), 128, 128, 128);
          kinds.push_back(status != 0 ? 2 : out == before ? 0 : out == after ? 1 : 2);
          if (was_changed) ++later;
        }
      });
      // The change comes once the second frame is under way, about a quarter of it: as long
      // as this thread takes for a quarter of the frame on a processor of its own.
      while (begun.load() < 2) std::this_thread::yield();
      const int paced = run(pace, quarter).status;
      const int result = c.change(*isp.isp);
      changed = true;
      processing.join();
      ASSERT_EQ(paced, 0);
      ASSERT_EQ(result, 0);
      bool taken = false;
      for (size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(kinds[i], 2);  // never a frame of part of each
        if (taken || began_after[i]) {
          EXPECT_EQ(kinds[i], 1);
        }
        taken = taken || kinds[i] == 1;
      }
      EXPECT_EQ(kinds[0], 0);
    }
}

TEST(Vnt_Isp_Parameters, another_input_depth_rebuilds_the_tables_first) {
  vnt::tCameraParameter p = neutral(kBgr24);
  p.gamma = 50;
  const Frame eight = mosaic(24, 12, kBayer8, scene);
  const Frame twelve = mosaic(24, 12, kBayer12, scene);
  for (const int level : levels()) {
    SCOPED_TRACE(level_name(level));
    Processor isp(p, kBayer8, level);
    ASSERT_EQ(run(isp, eight).status, 0);
    EXPECT_EQ(isp->LutLength(), 256);
    EXPECT_EQ(isp->ReducedLut(1), reduction(gamma_curve(50, 100), 256));
    const Result after = run(isp, twelve);
    ASSERT_EQ(after.status, 0);
    EXPECT_EQ(isp->LutLength(), 4096);
    Processor fresh(p, kBayer12, level);
    const Result expected = run(fresh, twelve);
    EXPECT_EQ(isp->ReducedLut(0), fresh->ReducedLut(0));
    EXPECT_EQ(isp->ReducedLut(2), reduction(gamma_curve(50, 100), 4096));
    EXPECT_EQ(after.out, expected.out);
  }
}

TEST(Vnt_Isp_Parameters, refused_frames_leave_output_and_description_alone) {
  struct Case {
    const char* name;
    uint32_t in, out;
    int level;
  };
  const Case cases[] = {
      {"red-green phase", 0x01080009, kBgr24, 6},
      {"blue-green phase, 12-bit", 0x01100013, kBgr24, 6},
      {"10-bit input", 0x0110000C, kBgr24, 6},
      {"packed 12-bit input", 0x010C002A, kBgr24, 6},
      {"10-bit output", kBayer8, 0x0110000C, 6},
      {"packed output", kBayer8, 0x010C002A, 4},
      {"14-bit grey output", kMono8, 0x01100025, 6},
      {"16-bit Bayer from 8-bit Bayer", kBayer8, kBayer16, 6},
      {"16-bit grey from Bayer", kBayer12, kMono16, 4},
      {"Bayer from grey", kMono8, kBayer8, 6},
      {"12-bit Bayer from grey", kMono12, kBayer12, 4},
      {"YUV without the vector kernels", kYuv, kBgr24, 4},
      {"YUV to 16-bit grey", kYuv, kMono16, 6},
      {"unknown output", kBayer8, 0x02180099, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Processor isp(neutral(c.out), c.in, c.level);
    const Frame f = frame(16, 8, c.in, [](int x, int y) { return x + y; });
    stImageInfo out{};
    std::memset(&out, 0x5A, sizeof out);
    const stImageInfo before = out;
    std::vector<uint8_t> buffer(16 * 8 * 4, 0xA5);
    EXPECT_EQ(isp->ProcessFrame(&f.info, f.bytes.data(), &out, buffer.data(), buffer.size(), 128, 128, 128), -4);
    EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xA5), static_cast<long>(buffer.size()));
  }
}

TEST(Vnt_Isp_Parameters, frames_are_checked_before_anything_is_read_or_written) {
  struct Case {
    const char* name;
    int w, h;
    int size_change;      // bytes more or less than the frame holds
    int capacity_change;  // against the output's size
  };
  const Case cases[] = {
      {"zero width", 0, 8, 0, 0},   {"zero height", 16, 0, 0, 0},  {"odd width", 15, 8, 0, 0},
      {"odd height", 16, 7, 0, 0},  {"width 2", 2, 8, 0, 0},       {"height 2", 16, 2, 0, 0},
      {"negative width", -16, 8, 0, 0}, {"input one byte short", 16, 8, -1, 0},
      {"output one byte short", 16, 8, 0, -1},
  };
  const uint32_t pairs[][2] = {{kBayer8, kBgr24}, {kBayer8, kBayer8}, {kBayer16, kRgba32},
                               {kBayer12, kBayer8}, {kMono8, kMono8}, {kMono12, kMono16},
                               {kMono16, kBgra32}, {kYuv, kRgb24}};
  for (const int level : levels())
    for (const auto& pair : pairs)
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(level_name(level)) + " " + std::to_string(pair[0]) + " to " +
                     std::to_string(pair[1]) + ": " + c.name);
        if (pair[0] == kYuv && level == 4) continue;
        Processor isp(neutral(pair[1]), pair[0], level);
        const int sample = bytes_of(pair[0]);
        const int w = std::max(c.w, 0), h = std::max(c.h, 0);
        stImageInfo in{};
        in.width = c.w;
        in.height = c.h;
        in.pixelFormat = pair[0];
        in.size = w * h * sample + c.size_change;
        // Exactly the bytes the description promises, so that a read beyond them is caught.
        std::vector<uint8_t> data(static_cast<size_t>(std::max(in.size, 1)), 50);
        const size_t capacity = static_cast<size_t>(w * h * bytes_of(pair[1]) + c.capacity_change);
        std::vector<uint8_t> out(std::max<size_t>(capacity, 1), 0xA5);
        stImageInfo info{};
        info.width = 77;
        EXPECT_EQ(isp->ProcessFrame(&in, data.data(), &info, out.data(), capacity, 128, 128, 128), -6);
        EXPECT_EQ(info.width, 77);
        EXPECT_EQ(std::count(out.begin(), out.end(), 0xA5), static_cast<long>(out.size()));
      }
  Processor isp(neutral(kBgr24), kBayer8, 4);
  const Frame f = frame(8, 8, kBayer8, [](int, int) { return 1; });
  stImageInfo info{};
  uint8_t out[192];
  EXPECT_EQ(isp->ProcessFrame(nullptr, f.bytes.data(), &info, out, sizeof out, 128, 128, 128), -6);
  EXPECT_EQ(isp->ProcessFrame(&f.info, nullptr, &info, out, sizeof out, 128, 128, 128), -6);
  EXPECT_EQ(isp->ProcessFrame(&f.info, f.bytes.data(), nullptr, out, sizeof out, 128, 128, 128), -6);
  EXPECT_EQ(isp->ProcessFrame(&f.info, f.bytes.data(), &info, nullptr, sizeof out, 128, 128, 128), -6);
  EXPECT_EQ(isp->ProcessFrame(&f.info, f.bytes.data(), &info, out, sizeof out, 128, 128, 128), 0);
}

TEST(Vnt_Isp_Parameters, the_output_description_is_the_input_with_size_and_format) {
  Processor isp(neutral(kBgra32), kBayer12, 4);
  const Frame f = mosaic(20, 10, kBayer12, scene);
  const Result r = run(isp, f);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.info.width, 20);
  EXPECT_EQ(r.info.height, 10);
  EXPECT_EQ(r.info.size, 20 * 10 * 4);
  EXPECT_EQ(r.info.pixelFormat, kBgra32);
  EXPECT_EQ(r.info.exposureUs, f.info.exposureUs);
  EXPECT_EQ(r.info.lineTimeUs, f.info.lineTimeUs);
  EXPECT_EQ(r.info.analogGain, f.info.analogGain);

  struct Case {
    uint32_t format;
    int result, bpp, kind;
  };
  // 0x01000000, a grey request without a bit depth, is not an output: the session turns it
  // into 0x01080000 before it reaches the processor.
  const Case cases[] = {{0x01000000, -4, 0, 0}, {kMono8, 0, 1, 0},    {kMono12, 0, 2, 1},
                        {kMono16, 0, 2, 7},    {kBayer8, 0, 1, 8},   {kBayer12, 0, 2, 16},
                        {kBayer16, 0, 2, 46},  {kRgb24, 0, 3, 20},   {kBgra32, 0, 4, 21},
                        {0x01100003, -4, 0, 0}, {0x01100025, -4, 0, 0}, {0x010C0004, -4, 0, 0},
                        {0x0110000C, -4, 0, 0}, {0x01280015, -4, 0, 0}, {0x0210001F, -4, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    stImageInfo out{};
    out.width = 99;
    int bpp = -1, kind = -1;
    EXPECT_EQ(CameraISP::GetOutImageInfo(c.format, f.info, &out, &bpp, &kind), c.result);
    if (c.result != 0) {
      EXPECT_EQ(out.width, 99);
      continue;
    }
    EXPECT_EQ(bpp, c.bpp);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(out.size, 20 * 10 * c.bpp);
    EXPECT_EQ(out.pixelFormat, c.format);
  }
}

TEST(Vnt_Isp_Parameters, setters_refuse_what_they_cannot_take) {
  Processor isp(neutral(kBgr24), kBayer8, 4);
  const IspParam before = isp->RequestedParam();
  EXPECT_EQ(isp->SetMirror(2, 1), -6);
  EXPECT_EQ(isp->SetMirror(-1, 1), -6);
  EXPECT_EQ(isp->SetLutMode(3), -6);
  EXPECT_EQ(isp->SetLutMode(-1), -6);
  EXPECT_EQ(isp->SelectLutPreset(1), -6);  // mode 0 in force
  std::vector<uint16_t> table(4096, 7), read(4096);
  EXPECT_EQ(isp->SetCustomLut(0, table.data()), -6);  // not in mode 2
  const IspParam after = isp->RequestedParam();
  EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);

  vnt::tCameraParameter p = neutral(kBgr24);
  p.lutMode = 1;
  Processor presets(p, kBayer8, 4);
  EXPECT_EQ(presets->SetGamma(50), -6);
  EXPECT_EQ(presets->SetLutContrast(50), -6);
  EXPECT_EQ(presets->SelectLutPreset(4), -6);
  EXPECT_EQ(presets->SelectLutPreset(-1), -6);
  EXPECT_EQ(presets->RequestedParam().changeCode, 0);
  EXPECT_EQ(presets->SelectLutPreset(3), 0);

  p.lutMode = 2;
  Processor custom(p, kBayer8, 4);
  for (const int channel : {-1, 4}) {
    EXPECT_EQ(custom->SetCustomLut(channel, table.data()), -6) << channel;
    EXPECT_EQ(custom->GetCustomLut(channel, read.data()), -6) << channel;
    EXPECT_EQ(custom->GetCurrentLut(channel, read.data()), -6) << channel;
  }
  EXPECT_EQ(custom->SetCustomLut(1, nullptr), -6);
  EXPECT_EQ(custom->GetCustomLut(1, nullptr), 0);
  EXPECT_EQ(custom->GetCurrentLut(1, nullptr), -6);
  ASSERT_EQ(custom->GetCustomLut(2, read.data()), 0);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(read[static_cast<size_t>(i)], i);  // untouched

  int v = 0;
  EXPECT_EQ(isp->GetLutMode(nullptr), -6);
  EXPECT_EQ(isp->GetSharpness(nullptr), -6);
  EXPECT_EQ(isp->GetSaturation(nullptr), -6);
  EXPECT_EQ(isp->GetContrast(nullptr), -6);
  EXPECT_EQ(isp->GetIspOutFormat(nullptr), -6);
  EXPECT_EQ(isp->GetGamma(nullptr), 0);
  EXPECT_EQ(isp->GetLutPreset(nullptr), 0);
  EXPECT_EQ(isp->GetLutPreset(&v), 0);
  EXPECT_EQ(v, 0);
}

TEST(Vnt_Isp_Parameters, custom_tables) {
  vnt::tCameraParameter p = neutral(kBgr24);
  p.lutMode = 2;
  Processor isp(p, kBayer8, 4);
  std::vector<uint16_t> table(4096), read(4096);
  for (int i = 0; i < 4096; ++i) table[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 3);
  ASSERT_EQ(isp->SetCustomLut(0, table.data()), 0);
  std::vector<uint16_t> clamped(4096);
  for (int i = 0; i < 4096; ++i) clamped[static_cast<size_t>(i)] = static_cast<uint16_t>(std::min(i * 3, 4095));
  for (const int channel : {0, 1, 2, 3}) {
    ASSERT_EQ(isp->GetCustomLut(channel, read.data()), 0);
    EXPECT_EQ(read, clamped) << channel;
  }
  std::vector<uint16_t> blue(4096, 100);
  ASSERT_EQ(isp->SetCustomLut(3, blue.data()), 0);
  ASSERT_EQ(isp->GetCurrentLut(3, read.data()), 0);
  EXPECT_EQ(read, blue);
  ASSERT_EQ(isp->GetCurrentLut(0, read.data()), 0);
  EXPECT_EQ(read, clamped);
  // The next frame takes the new tables.
  ASSERT_EQ(run(isp, mosaic(8, 8, kBayer8, scene)).status, 0);
  EXPECT_EQ(isp->ReducedLut(2), std::vector<uint16_t>(256, 100 / 16));
  EXPECT_EQ(isp->ReducedLut(0)[10], std::min(160 * 3, 4095) / 16);

  // The session restores saved tables directly; the next load reduces them.
  isp->CustomLut(1).fill(4000);
  isp->LoadParameter(p, 0, kBayer8);
  EXPECT_EQ(isp->ReducedLut(1), std::vector<uint16_t>(256, 250));
  isp->ResetCustomLuts();
  ASSERT_EQ(isp->GetCustomLut(1, read.data()), 0);
  EXPECT_EQ(read[4095], 4095);
}

TEST(Vnt_Isp_Parameters, tone_setters_test_the_mode_in_force) {
  vnt::tCameraParameter p = neutral(kBgr24);
  p.lutMode = 1;
  p.gamma = 50;  // stored with the preset mode: the curve is built all the same
  Processor isp(p, kBayer8, 4);
  const Frame f = mosaic(8, 8, kBayer8, scene);
  ASSERT_EQ(isp->SetLutMode(0), 0);
  EXPECT_EQ(isp->SetGamma(80), -6);  // mode 0 is not in force before a frame
  ASSERT_EQ(run(isp, f).status, 0);
  EXPECT_EQ(isp->ReducedLut(0), reduction(gamma_curve(50, 100), 256));

  ASSERT_EQ(isp->SetGamma(200), 0);
  std::vector<uint16_t> current(4096);
  ASSERT_EQ(isp->GetCurrentLut(0, current.data()), 0);  // rebuilt at once
  const vnt::Lut_Table curve = gamma_curve(200, 100);
  EXPECT_EQ(current, std::vector<uint16_t>(curve.begin(), curve.end()));
  EXPECT_EQ(isp->ReducedLut(0), reduction(gamma_curve(50, 100), 256));  // the frames' table
  ASSERT_EQ(run(isp, f).status, 0);
  EXPECT_EQ(isp->ReducedLut(2), reduction(curve, 256));
  ASSERT_EQ(isp->SetLutContrast(150), 0);
  ASSERT_EQ(run(isp, f).status, 0);
  EXPECT_EQ(isp->ReducedLut(1), reduction(gamma_curve(200, 150), 256));

  // Preset 2 in mode 1: all three tables become its reduction.
  ASSERT_EQ(isp->SetLutMode(1), 0);
  ASSERT_EQ(run(isp, f).status, 0);
  ASSERT_EQ(isp->SelectLutPreset(2), 0);
  ASSERT_EQ(run(isp, f).status, 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(isp->ReducedLut(c), reduction(isp->PresetLut(2), 256)) << c;
}

TEST(Vnt_Isp_Parameters, requests_of_several_curves_before_a_frame_keep_each_curve) {
  // A gamma and a mode change before one frame: the preset is in force, and the gamma curve
  // is there, unchanged, when mode 0 comes back.
  Processor isp(neutral(kBgr24), kBayer12, 4);
  const Frame f = mosaic(8, 8, kBayer12, scene);
  ASSERT_EQ(isp->SetGamma(50), 0);
  ASSERT_EQ(isp->SetLutMode(1), 0);
  ASSERT_EQ(run(isp, f).status, 0);
  const vnt::Lut_Table identity = isp->PresetLut(0);
  EXPECT_EQ(isp->ReducedLut(0), reduction(identity, 4096));
  ASSERT_EQ(isp->SelectLutPreset(1), 0);
  ASSERT_EQ(isp->SetLutMode(0), 0);
  ASSERT_EQ(run(isp, f).status, 0);
  EXPECT_EQ(isp->ReducedLut(0), reduction(gamma_curve(50, 100), 4096));
  ASSERT_EQ(isp->SetLutMode(1), 0);
  ASSERT_EQ(run(isp, f).status, 0);
  EXPECT_EQ(isp->ReducedLut(1), reduction(isp->PresetLut(1), 4096));
  EXPECT_NE(isp->PresetLut(1), identity);
}

TEST(Vnt_Isp_Parameters, kernels_by_input_output_and_level) {
  struct Case {
    uint32_t in, out;
    Kernel vector, basic;
  };
  const Case cases[] = {
      {kMono8, kBgr24, Kernel::Mono8_SSE, Kernel::Mono8},
      {kMono8, kMono8, Kernel::Mono8_SSE, Kernel::Mono8},
      {kBayer8, kBayer8, Kernel::Bayer8To8, Kernel::Bayer8To8},
      {kBayer8, kBayer12, Kernel::Bayer8To12, Kernel::Bayer8To12},
      {kBayer8, kBgr24, Kernel::Bayer8_SSE, Kernel::Bayer8},
      {kBayer8, kMono8, Kernel::Bayer8_SSE, Kernel::Bayer8},
      {kMono12, kMono12, Kernel::Mono16, Kernel::Mono16},
      {kMono16, kMono16, Kernel::Mono16, Kernel::Mono16},
      {kMono12, kMono16, Kernel::Mono16_SSE, Kernel::Mono16},
      {kMono16, kRgba32, Kernel::Mono16_SSE, Kernel::Mono16},
      {kBayer12, kBayer12, Kernel::Bayer12To12, Kernel::Bayer12To12},
      {kBayer12, kBayer8, Kernel::Bayer12To8, Kernel::Bayer12To8},
      {kBayer12, kBgr24, Kernel::Bayer16_SSE, Kernel::Bayer16},
      {kBayer16, kBayer16, Kernel::Bayer16To16, Kernel::Bayer16To16},
      {kBayer16, kBayer8, Kernel::Bayer16_SSE, Kernel::Bayer16},
      {kYuv, kBgr24, Kernel::Yuv422, Kernel::None},
      {0x01080009, kBgr24, Kernel::None, Kernel::None},
      {0x01100003, kMono8, Kernel::None, Kernel::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + " to " + std::to_string(c.out));
    EXPECT_EQ(CameraISP::KernelFor(c.in, c.out, 6), c.vector);
    EXPECT_EQ(CameraISP::KernelFor(c.in, c.out, 5), c.vector);
    EXPECT_EQ(CameraISP::KernelFor(c.in, c.out, 4), c.basic);
  }
}

TEST(Vnt_Isp_Parameters, the_vector_level_follows_the_processor) {
  __builtin_cpu_init();
  const bool both = __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
  EXPECT_EQ(CameraISP::ProcessorVectorLevel(), both ? 6 : 4);
  CameraISP isp;
  isp.LoadParameter(neutral(kBgr24), 0, kBayer8);
  EXPECT_EQ(isp.VectorLevel(), CameraISP::ProcessorVectorLevel());
  isp.ForceVectorLevel(4);
  EXPECT_EQ(isp.VectorLevel(), 4);
  isp.ForceVectorLevel(6);
  EXPECT_EQ(isp.VectorLevel(), CameraISP::ProcessorVectorLevel());
  // Every input and output the basic kernels make runs at level 4.
  const Frame f = mosaic(16, 8, kBayer8, scene);
  isp.ForceVectorLevel(4);
  for (const uint32_t out : {kMono8, kRgb24, kBgr24, kRgba32, kBgra32, kBayer8, kBayer12}) {
    isp.SetIspOutFormat(out);
    std::vector<uint8_t> buffer(16 * 8 * 4);
    stImageInfo info{};
    EXPECT_EQ(isp.ProcessFrame(&f.info, f.bytes.data(), &info, buffer.data(), buffer.size(), 128, 128, 128), 0) << out;
  }
}

TEST(Vnt_Isp_Parameters, the_kernels_set_the_channel_mode) {
  const Frame f = mosaic(8, 8, kBayer8, scene);
  Processor colour(neutral(kBgr24), kBayer8, 4, false);
  Processor mono(neutral(kBayer8), kBayer8, 4, true);
  ASSERT_EQ(run(colour, f).status, 0);
  ASSERT_EQ(run(mono, f).status, 0);
  EXPECT_EQ(colour->CurrentParam().channelMode, 4);
  EXPECT_EQ(mono->CurrentParam().channelMode, 3);
}
