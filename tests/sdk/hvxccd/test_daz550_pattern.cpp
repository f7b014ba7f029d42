// The four models of the DAZ550 pattern over a simulated camera: their geometry and defaults,
// the chip initialisation by stream mode (image area, low-level commands, the one-shot
// anti-exposure-line request as "hvxccd.ini" says), the settings' command words, the control
// lists and ranges, the region and bins, single frames out of the DDR memory (column strip
// cleared, byte order, crop, bins; a failed read leaves the caller's buffer alone), the live
// re-arm, the trigger mode and the raw register access.

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Hvx_Ddr_Exposures.h"
#include "Hvx_Sensor_Test.h"
#include "Hvx_Window_Camera_Test.h"
#include "sdk/hvxccd/src/DAZ550.h"
#include "sdk/hvxccd/src/VID991.h"
#include "sdk/hvxccd/src/VUV990.h"
#include "sdk/hvxccd/src/ZOZ1253.h"
#include "sdk/hvxccd/src/hvxccd_config.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_models.h"
#include "support/Working_Folder.h"

namespace {

using Sim::SimHvxCamera;
using Low_Level = SimHvxCamera::Low_Level;
using Lows = std::vector<Low_Level>;
using hvx_sensor_test::ddr_forget;
using hvx_sensor_test::ddr_holds_one_long_frame;
using hvx_sensor_test::Sized;
using hvx_window_test::Bytes;

constexpr uint32_t F = 0xFFFFFFFF;

// Builds a fresh model for each call and hands it to the caller. An unknown name makes at() throw,
// so a typing error in a table cannot pass as an empty pointer.
std::unique_ptr<Daz550_Pattern> make(const std::string& name) {
  static const std::map<std::string, std::function<std::unique_ptr<Daz550_Pattern>()>> kMakers = {
      {"DAZ550", [] { return std::make_unique<DAZ550>(); }},
      {"VUV990", [] { return std::make_unique<VUV990>(); }},
      {"VID991", [] { return std::make_unique<VID991>(); }},
      {"ZOZ1253", [] { return std::make_unique<ZOZ1253>(); }},
  };
  auto m = kMakers.at(name)();
  m->usbtype = 3;
  return m;
}

const char* const kModels[] = {"DAZ550", "VUV990", "VID991", "ZOZ1253"};

// Describes an expected command by its code and its field values in sending order. Comparing whole
// lists of these checks the number and order of the commands along with their contents.
Low_Level low(uint8_t code, std::vector<uint64_t> fields) { return {code, 16, std::move(fields)}; }
// The trigger command: its two bytes, then zeros.
Low_Level ac(uint64_t on) {
  // The remaining fourteen fields are part of the comparison, so a trigger command that carries
  // anything besides its first byte does not match.
  std::vector<uint64_t> bytes(15, 0);
  bytes[0] = on;
  return low(0xAC, bytes);
}

Ccd_Area effective_of(HVXBASE& m) {
  Ccd_Area a;
  m.GetEffectiveArea(&a.x, &a.y, &a.width, &a.height);
  return a;
}
Ccd_Area overscan_of(HVXBASE& m) {
  Ccd_Area a;
  m.GetOverScanArea(&a.x, &a.y, &a.width, &a.height);
  return a;
}
// Plain vectors let one expectation compare all four numbers and print them when they differ.
std::vector<uint32_t> v(const Ccd_Area& a) { return {a.x, a.y, a.width, a.height}; }

// A pattern model over the simulated camera's link (the slot holds the plain base).
class Daz550_Pattern_Test : public Hvx_Slot_Test<HVXBASE> {
 protected:
  // The log is cleared after construction, so a test sees only the requests its own calls cause.
  // The model is called directly with the slot's handle and is not the object the slot holds.
  std::unique_ptr<Daz550_Pattern> model(const std::string& name) {
    auto m = make(name);
    camera.clear_log();
    return m;
  }
};

TEST(Daz550_Pattern_Build, EveryModelReportsItsGeometryAndDefaults) {
  struct Row {
    const char* name;
    uint32_t w, h;
    double pixel, chipw, chiph;
    std::vector<int32_t> margins;  // left, right, top, bottom, right2
    std::vector<uint32_t> effective, overscan;
  };
  // The chip size in millimetres is the pixel count times the pixel size in micrometres over 1000:
  // 2496 * 3.45 / 1000 = 8.6112. The effective area is the read-out less its margins: for the
  // DAZ550 2496 - 8 - 28 = 2460 columns and 2080 - 10 = 2070 rows, for the VUV990 1408 - 4 - 12 -
  // 96 = 1296 columns. Only the DAZ550 reports the area at its margins; the others place it at 0,
  // 0.
  const Row rows[] = {
      {"DAZ550", 2496, 2080, 3.45, 8.6112, 7.176, {8, 28, 10, 0, 0}, {8, 10, 2460, 2070}, {8, 2, 2460, 8}},
      {"VUV990", 1408, 1052, 5.0, 7.04, 5.26, {4, 12, 20, 0, 96}, {0, 0, 1296, 1032}, {1308, 20, 50, 1030}},
      {"VID991", 768, 540, 5.0, 3.84, 2.7, {4, 12, 20, 0, 96}, {0, 0, 656, 520}, {660, 0, 50, 518}},
      {"ZOZ1253", 4144, 3018, 5.0, 20.72, 15.09, {4, 12, 20, 0, 96}, {0, 0, 4032, 2998}, {4044, 0, 50, 2996}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto m = make(r.name);
    EXPECT_EQ(m->camx, r.w);
    EXPECT_EQ(m->camy, r.h);
    EXPECT_EQ(m->ccdimagew, r.w);
    EXPECT_EQ(m->ccdimageh, r.h);
    EXPECT_EQ(m->ccdpixelw, r.pixel);
    EXPECT_DOUBLE_EQ(m->ccdchipw, r.chipw);
    EXPECT_DOUBLE_EQ(m->ccdchiph, r.chiph);
    EXPECT_EQ(std::vector<int32_t>({m->leftmargin, m->rightmargin, m->topmargin, m->bottommargin, m->rightmargin2}),
              r.margins);
    EXPECT_EQ(v(effective_of(*m)), r.effective);
    EXPECT_EQ(v(overscan_of(*m)), r.overscan);
    EXPECT_EQ(m->usbep, 0x81);
    EXPECT_EQ(m->cambits, 8u);
    EXPECT_EQ(m->camchannels, 1u);
    EXPECT_EQ(m->usbtraffic, 0u);
    EXPECT_EQ(m->usbspeed, 0u);
    EXPECT_EQ(m->camtime, 20000);
    EXPECT_EQ(m->camgain, 1);
    EXPECT_EQ(m->camoffset, 22);
    EXPECT_EQ(m->streammode, 0);
    EXPECT_EQ(m->debayerformat, 4u);
    EXPECT_EQ(m->updateskipframes, 1);
    EXPECT_EQ(m->flagquit.load(), 1);
    EXPECT_EQ(std::vector<int32_t>({m->livesizex, m->livesizey, m->livebits}), std::vector<int32_t>({0, 0, 0}));
    // Room for the read-out with a margin at four bytes a pixel (and for a debayered frame).
    EXPECT_GE(m->GetChipMemoryLength(), (uint64_t{r.w} + 100) * (r.h + 100) * 4);
  }
}

TEST(Daz550_Pattern_Build, TheMakersBuildTheModelClasses) {
  // The temporary owner lives until the end of the statement, long enough for the cast; the
  // pointer is compared with null and not kept.
  EXPECT_NE(dynamic_cast<DAZ550*>(new_DAZ550().get()), nullptr);
  EXPECT_NE(dynamic_cast<VUV990*>(new_VUV990().get()), nullptr);
  EXPECT_NE(dynamic_cast<VID991*>(new_VID991().get()), nullptr);
  EXPECT_NE(dynamic_cast<ZOZ1253*>(new_ZOZ1253().get()), nullptr);
}

TEST_F(Daz550_Pattern_Test, InitialisationFollowsTheStreamMode) {
  struct Case {
    const char* name;
    uint8_t stream;
    uint32_t w, h, bits;
    double chipw, chiph;
    bool region;  // the whole image set as the region
  };
  // Initialisation takes only the left and right margins off the width, not rightmargin2: the
  // VUV990 gets 1408 - 4 - 12 = 1392 columns, more than its effective 1296. The DAZ550 keeps its
  // full 2496 x 2080 for single frames and drops to 2460 x 2070 in live mode. Single frames start
  // at 16 bits, live at 8.
  const Case cases[] = {
      {"DAZ550", 0, 2496, 2080, 16, 8.6112, 7.176, true},   {"DAZ550", 1, 2460, 2070, 8, 8.487, 7.1415, true},
      {"VUV990", 0, 1392, 1032, 16, 6.96, 5.16, false},     {"VUV990", 1, 1392, 1032, 8, 6.96, 5.16, false},
      {"VID991", 0, 752, 520, 16, 3.76, 2.6, false},        {"VID991", 1, 752, 520, 8, 3.76, 2.6, false},
      {"ZOZ1253", 0, 4128, 2998, 16, 20.64, 14.99, true},   {"ZOZ1253", 1, 4128, 2998, 8, 20.64, 14.99, true},
  };
  // This setting is shared by all models and outlives a test, so it is given its value here and
  // not assumed.
  anti_exposure_line = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.stream ? " live" : " single frames"));
    auto m = model(c.name);
    m->streammode = c.stream;
    // The second pass shows that initialising again starts from the full read-out: margins taken
    // off twice would give the VUV990 1376 columns instead of 1392.
    for (int call = 0; call < 2; ++call) {
      camera.clear_log();
      ASSERT_EQ(m->InitChipRegs(handle), 0u);
      EXPECT_EQ(m->ccdimagew, c.w) << "call " << call;
      EXPECT_EQ(m->ccdimageh, c.h);
      EXPECT_DOUBLE_EQ(m->ccdchipw, c.chipw);
      EXPECT_DOUBLE_EQ(m->ccdchiph, c.chiph);
      EXPECT_EQ(m->cambits, c.bits);
      EXPECT_EQ(m->chipoutputbits, c.bits);
      EXPECT_EQ(m->usbspeed, 0u) << "single frames go at speed 0";
      // The order is fixed: stream mode, speed, then the row window where a region is set in live
      // mode, and the depth last. The window counts the top margin too, so the DAZ550 asks for
      // 2070 + 10 = 2080 rows and the ZOZ1253 for 2998 + 20 = 3018.
      Lows expected = {low(0xA0, {c.stream ? 0u : 1u, 0, 0, 0}), low(0xA1, {0})};
      if (c.region && c.stream == 1)
        expected.push_back(low(0xA2, {0, 0, 0, c.h + (std::string(c.name) == "DAZ550" ? 10u : 20u), 0}));
      expected.push_back(low(0xA7, {c.bits == 16 ? 1u : 0u}));
      EXPECT_EQ(camera.low_levels(), expected);
      EXPECT_TRUE(camera.requests_of(0xD5).empty()) << "the setting is on: no anti-exposure-line request";
      if (c.region) {
        EXPECT_EQ(std::vector<uint32_t>({m->camx, m->camy}), std::vector<uint32_t>({c.w, c.h}));
        // Rows are still read at full width, margins included, although camx has shrunk to the
        // image area.
        EXPECT_EQ(m->chipoutputsizex, std::string(c.name) == "DAZ550" ? 2496u : 4144u);
      }
    }
  }
}

TEST_F(Daz550_Pattern_Test, TheAntiExposureLineRequestFollowsTheIniFile) {
  Working_Folder folder;
  {
    // The inner scope closes the stream, so the text is on disk before the configuration is
    // loaded.
    std::ofstream ini("hvxccd.ini");
    ini << "[image]\nanti_exposure_line=0\n";
  }
  hvxccd_loadConfig();
  ASSERT_EQ(anti_exposure_line.load(), 0);
  for (const char* name : kModels) {
    SCOPED_TRACE(name);
    auto m = model(name);
    ASSERT_EQ(m->InitChipRegs(handle), 0u);
    // Only these two models send the request when the setting is off; the other two must stay
    // silent with the same file.
    const bool sends = std::string(name) == "VUV990" || std::string(name) == "VID991";
    const auto reads = camera.requests_of(0xD5);
    ASSERT_EQ(reads.size(), sends ? 1u : 0u);
    if (!sends) continue;
    EXPECT_EQ(reads[0].setup.index, 33);
    EXPECT_EQ(reads[0].setup.value, 0);
    // After the depth command: the last of the control requests.
    const auto all = camera.control_requests();
    EXPECT_EQ(all.back().setup.request, 0xD5);
    EXPECT_EQ(all[all.size() - 2].setup.request, 0xD1);
  }
  // Puts the shared setting back for the tests that run after this one.
  anti_exposure_line = 1;
}

TEST_F(Daz550_Pattern_Test, ControlsAndRanges) {
  for (const char* name : kModels) {
    SCOPED_TRACE(name);
    auto m = model(name);
    const bool daz = std::string(name) == "DAZ550", colour = daz || std::string(name) == "ZOZ1253";
    for (int id : {0, 1, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16, 17, 18, 19, 21, 22, 26, 34, 35, 42, 44, 48, 57, 58, 70})
      EXPECT_EQ(m->IsChipHasFunction(static_cast<CONTROL_ID>(id)), 0u) << id;
    for (int id : {2, 3, 4, 11, 13, 23, 24, 36, 60, 62, 63, 71})
      EXPECT_EQ(m->IsChipHasFunction(static_cast<CONTROL_ID>(id)), F) << id;
    // For colour models this answer is the Bayer order and not a plain yes: 4 is the same number
    // the build test finds in debayerformat.
    EXPECT_EQ(m->IsChipHasFunction(CAM_COLOR), colour ? 4u : F);
    EXPECT_EQ(m->IsChipHasFunction(CAM_FEATURE59), daz ? 0u : F);
    struct Range {
      int id;
      double min, max, step;
    };
    // Ranges are answered independently of availability: control 3 has one although the list above
    // reports it as unavailable. The DAZ550's gain limit of 702 is the analog maximum of 511 plus
    // the 191 digital steps from 64 to 255.
    for (const Range& r : {Range{0, -1, 1, 0.1}, {1, -1, 1, 0.1}, {3, 64, 255, 1}, {5, 0, 2, 0.1},
                           {6, 0, daz ? 702.0 : 511.0, 1}, {7, 0, 3000, 1}, {8, 50, 300000000.0, 100},
                           {9, 0, 2, 1}, {10, 8, 16, 8}, {12, 0, 60, 1}, {14, -50, 50, 0.5}, {18, -50, 50, 0.5},
                           {15, 0, 255, 1}, {16, 0, 255, 1}, {70, 0, 2, 1}}) {
      double lo = -7, hi = -7, st = -7;
      ASSERT_EQ(m->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &lo, &hi, &st), 0u) << r.id;
      EXPECT_EQ(std::vector<double>({lo, hi, st}), std::vector<double>({r.min, r.max, r.step})) << r.id;
    }
    // Control 48 is available but has no range. One variable can stand for all three outputs
    // because the refused call must write none of them.
    double lo = -7;
    EXPECT_EQ(m->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(48), &lo, &lo, &lo), F);
    EXPECT_EQ(lo, -7);
  }
}

TEST_F(Daz550_Pattern_Test, SettersSendTheirCommandWords) {
  struct Gain {
    const char* name;
    double gain;
    uint64_t analog, digital;
    double stored;
  };
  // The analog word takes the gain up to 511. Past that only the DAZ550 goes on, adding the excess
  // to a digital word that starts at 64: 512 gives 65 and 702 gives 64 + 191 = 255. The other
  // models cut the gain at 511 and store the cut value. A fraction is dropped in the command but
  // kept in camgain, as 100.7 shows.
  for (const Gain& g : {Gain{"DAZ550", 511, 511, 64, 511}, Gain{"DAZ550", 512, 511, 65, 512},
                        Gain{"DAZ550", 702, 511, 255, 702}, Gain{"DAZ550", 100.7, 100, 64, 100.7},
                        Gain{"VUV990", 300, 300, 64, 300}, Gain{"VUV990", 600, 511, 64, 511},
                        Gain{"VID991", 512, 511, 64, 511}, Gain{"ZOZ1253", 702, 511, 64, 511}}) {
    SCOPED_TRACE(std::string(g.name) + " gain " + std::to_string(g.gain));
    auto m = model(g.name);
    ASSERT_EQ(m->SetChipGain(handle, g.gain), 0u);
    // The digital gain is repeated in three fields with a zero before each repeat.
    EXPECT_EQ(camera.low_levels(), Lows({low(0xA4, {g.analog, g.digital, 0, g.digital, 0, g.digital})}));
    EXPECT_EQ(m->camgain, g.stored);
  }
  auto m = model("DAZ550");
  ASSERT_EQ(m->SetChipOffset(handle, 123.9), 0u);
  ASSERT_EQ(m->SetChipExposeTime(handle, 1234567.8), 0u);
  ASSERT_EQ(m->SetChipUSBTraffic(handle, 40), 0u);
  // Only 16 selects the deep read-out; 12, 14 and 8 all go out as 0 and are stored as 8.
  for (uint32_t bits : {16u, 12u, 14u, 8u}) {
    ASSERT_EQ(m->SetChipBitsMode(handle, bits), 0u);
    EXPECT_EQ(m->cambits, bits == 16 ? 16u : 8u) << bits;
    EXPECT_EQ(m->chipoutputbits, bits == 16 ? 16u : 8u) << bits;
  }
  // The command is still sent in single-frame mode, but with speed 0 in place of the 2 asked for,
  // and that 0 is what gets stored.
  ASSERT_EQ(m->SetChipSpeed(handle, 2), 0u);
  EXPECT_EQ(m->usbspeed, 0u) << "single frames: speed 0";
  m->streammode = 1;
  ASSERT_EQ(m->SetChipSpeed(handle, 2), 0u);
  EXPECT_EQ(m->usbspeed, 2u);
  // Only exactly 1.0 switches the memory on; 0.5 and 2.0 are both sent as 0.
  for (double d : {1.0, 0.5, 2.0}) ASSERT_EQ(m->SetDDR(handle, d), 0u);
  // The log has not been cleared since the model was built, so this list covers every setter call
  // above in order, including those made inside the loops.
  EXPECT_EQ(camera.low_levels(),
            Lows({low(0xA8, {123, 0, 0, 0, 0, 0}), low(0xA3, {1234567}), low(0xA5, {40}), low(0xA7, {1}),
                  low(0xA7, {0}), low(0xA7, {0}), low(0xA7, {0}), low(0xA1, {0}), low(0xA1, {2}), low(0xA9, {1, 0}),
                  low(0xA9, {0, 0}), low(0xA9, {0, 0})}));
  EXPECT_EQ(m->camoffset, 123.9);
  EXPECT_EQ(m->camtime, 1234567.8);
  EXPECT_EQ(m->GetDDR(handle), 0u) << "the DDR switch is not kept";

  // Words that do not fit their field are refused: nothing stored or sent.
  camera.clear_log();
  // Each value misses the range of its field: a negative or NaN gain, an offset above 65535, and
  // traffic and speed values that need more than one byte. The check has to come before storing,
  // or the object and the camera would disagree.
  EXPECT_EQ(m->SetChipGain(handle, -1), F);
  EXPECT_EQ(m->SetChipGain(handle, std::nan("")), F);
  EXPECT_EQ(m->SetChipOffset(handle, 70000), F);
  EXPECT_EQ(m->SetChipExposeTime(handle, -5), F);
  EXPECT_EQ(m->SetChipUSBTraffic(handle, 256), F);
  EXPECT_EQ(m->SetChipSpeed(handle, 256), F);
  EXPECT_TRUE(camera.low_levels().empty());
  EXPECT_EQ(m->camgain, 1) << "the gain as built stays";
  EXPECT_EQ(m->camoffset, 123.9);
}

TEST_F(Daz550_Pattern_Test, TheDdrLevelIsAskedForInLiveModeOnly) {
  // A level of 77 cannot be confused with the 0.0 returned when the camera is not asked.
  camera.fill_level = [] { return 77u; };
  for (const char* name : kModels) {
    SCOPED_TRACE(name);
    auto m = model(name);
    // The VUV990 gives 0 without any transfer even in live mode; the other three send request 0xBC
    // and return its answer.
    const bool own = std::string(name) != "VUV990";
    EXPECT_EQ(m->GetDDRBufferValue(handle), 0.0);
    EXPECT_TRUE(camera.control_requests().empty()) << "single frames: no transfer";
    m->streammode = 1;
    EXPECT_EQ(m->GetDDRBufferValue(handle), own ? 77.0 : 0.0);
    EXPECT_EQ(camera.requests_of(0xBC).empty(), !own);
  }
}

TEST_F(Daz550_Pattern_Test, RegionsOfTheImageArea) {
  // DAZ550 live: the camera reads the region's rows after the top margin's.
  auto daz = model("DAZ550");
  daz->streammode = 1;
  ASSERT_EQ(daz->InitChipRegs(handle), 0u);
  camera.clear_log();
  ASSERT_EQ(daz->SetChipResolution(handle, 0, 100, 2460, 1000), 0u);
  // The read-out is 1000 rows plus the top margin's 10, at the full width of 2496. The camera
  // itself starts at row 100, so inside the received frame the region begins right after the
  // margins, at 8, 10, whatever y was asked for.
  EXPECT_EQ(std::vector<uint32_t>({daz->chipoutputsizex, daz->chipoutputsizey, daz->roixstart, daz->roiystart,
                                   daz->roixsize, daz->roiysize}),
            std::vector<uint32_t>({2496, 1010, 8, 10, 2460, 1000}));
  EXPECT_EQ(camera.low_levels(), Lows({low(0xA2, {0, 0, 0, 1010, 100})}));
  EXPECT_EQ(daz->psize, 2496u * 1010);
  // 1 + 2460 is 2461, past the 2460 columns left by the live initialisation, even though the chip
  // output itself is wider.
  EXPECT_EQ(daz->SetChipResolution(handle, 1, 0, 2460, 10), F) << "one column past the image area";

  // Single frames: the crop is shifted by the margins except on the DAZ550.
  struct Crop {
    const char* name;
    uint32_t x, y, w, h, roix, roiy, rows;
  };
  // The shift is the left and top margin: the VUV990 turns 10, 20 into 14, 40 and the ZOZ1253
  // turns 7, 3 into 11, 23. The row count stays that of the whole chip because the crop is made
  // from the full frame.
  for (const Crop& c : {Crop{"DAZ550", 10, 20, 100, 50, 10, 20, 2080}, Crop{"VUV990", 10, 20, 100, 50, 14, 40, 1052},
                        Crop{"VID991", 0, 0, 752, 520, 4, 20, 540}, Crop{"ZOZ1253", 7, 3, 10, 10, 11, 23, 3018}}) {
    SCOPED_TRACE(c.name);
    auto m = model(c.name);
    ASSERT_EQ(m->InitChipRegs(handle), 0u);
    camera.clear_log();
    ASSERT_EQ(m->SetChipResolution(handle, c.x, c.y, c.w, c.h), 0u);
    EXPECT_EQ(std::vector<uint32_t>({m->roixstart, m->roiystart, m->roixsize, m->roiysize, m->chipoutputsizey}),
              std::vector<uint32_t>({c.roix, c.roiy, c.w, c.h, c.rows}));
    EXPECT_TRUE(camera.low_levels().empty()) << "single frames: no row window";
  }

  // The unbinned extent counts: at 2 x 2 (10, 0, 696, 516) leaves the VUV990's image area.
  auto vuv = model("VUV990");
  ASSERT_EQ(vuv->InitChipRegs(handle), 0u);
  ASSERT_EQ(vuv->SetChipBinMode(handle, 2, 2), 0u);
  // Doubled, the request spans 20 + 1392 = 1412 columns, more than the 1392 available. Without the
  // offset it fits exactly.
  EXPECT_EQ(vuv->SetChipResolution(handle, 10, 0, 696, 516), F);
  ASSERT_EQ(vuv->SetChipResolution(handle, 0, 0, 696, 516), 0u);
  EXPECT_EQ(std::vector<uint32_t>({vuv->roixstart, vuv->roiystart, vuv->roixsize, vuv->roiysize}),
            std::vector<uint32_t>({4, 20, 1392, 1032}));
}

TEST_F(Daz550_Pattern_Test, TheSameRegionAtOtherBinsIsAppliedAgain) {
  auto m = model("VUV990");
  ASSERT_EQ(m->InitChipRegs(handle), 0u);
  ASSERT_EQ(m->SetChipBinMode(handle, 2, 2), 0u);
  ASSERT_EQ(m->SetChipResolution(handle, 100, 100, 500, 400), 0u);
  // The flag is cleared by hand so that the next call alone decides its value.
  m->isresolutionupdate = 0;
  ASSERT_EQ(m->SetChipResolution(handle, 100, 100, 500, 400), 0u);
  EXPECT_EQ(m->isresolutionupdate, 0) << "the same region again changes nothing";
  ASSERT_EQ(m->SetChipBinMode(handle, 1, 1), 0u);
  ASSERT_EQ(m->SetChipResolution(handle, 100, 100, 500, 400), 0u);
  // The bins count as part of what was last applied. Comparing only the four numbers of the region
  // would skip this call and leave the crop computed for 2 x 2.
  EXPECT_EQ(m->isresolutionupdate, 1);
  EXPECT_EQ(std::vector<uint32_t>({m->roixstart, m->roiystart, m->roixsize, m->roiysize}),
            std::vector<uint32_t>({104, 120, 500, 400}));
  // Into live mode with the same region: the camera's row window is programmed.
  m->streammode = 1;
  m->isresolutionupdate = 0;
  camera.clear_log();
  ASSERT_EQ(m->SetChipResolution(handle, 100, 100, 500, 400), 0u);
  EXPECT_EQ(m->isresolutionupdate, 1);
  // The stream mode counts as well. Skipping the call as a repeat would leave the camera without
  // its window of 400 + 20 rows from row 100.
  EXPECT_EQ(camera.low_levels(), Lows({low(0xA2, {0, 0, 0, 420, 100})}));
}

TEST_F(Daz550_Pattern_Test, BinsAndTheirAreas) {
  auto daz = model("DAZ550");
  ASSERT_EQ(daz->SetChipBinMode(handle, 2, 2), 0u);
  // On the DAZ550 both areas are divided by the bin: 8, 10, 2460, 2070 becomes 4, 5, 1230, 1035,
  // and the overscan's 8, 2, 2460, 8 becomes 4, 1, 1230, 4.
  EXPECT_EQ(v(effective_of(*daz)), std::vector<uint32_t>({4, 5, 1230, 1035}));
  EXPECT_EQ(v(overscan_of(*daz)), std::vector<uint32_t>({4, 1, 1230, 4}));
  // The call reports success although the bins asked for are not used, so a caller has to read
  // camxbin and camybin to learn what is in force. The areas keep their 2 x 2 values until 1 x 1
  // is asked for by name.
  ASSERT_EQ(daz->SetChipBinMode(handle, 3, 3), 0u) << "falls back to 1 x 1";
  EXPECT_EQ(std::vector<uint32_t>({daz->camxbin, daz->camybin}), std::vector<uint32_t>({1, 1}));
  EXPECT_EQ(v(effective_of(*daz)), std::vector<uint32_t>({4, 5, 1230, 1035})) << "areas unchanged";
  ASSERT_EQ(daz->SetChipBinMode(handle, 1, 1), 0u);
  EXPECT_EQ(v(effective_of(*daz)), std::vector<uint32_t>({8, 10, 2460, 2070}));
  EXPECT_EQ(v(overscan_of(*daz)), std::vector<uint32_t>({8, 2, 2460, 8}));

  auto vuv = model("VUV990");
  ASSERT_EQ(vuv->SetChipBinMode(handle, 2, 2), 0u);
  EXPECT_EQ(v(effective_of(*vuv)), std::vector<uint32_t>({0, 0, 648, 516}));
  // Unlike on the DAZ550, the overscan area stays in unbinned pixels while the effective area is
  // halved.
  EXPECT_EQ(v(overscan_of(*vuv)), std::vector<uint32_t>({1308, 20, 50, 1030}));
  for (uint32_t b : {3u, 4u}) {
    // Here 3 and 4 are refused outright and the 2 x 2 set before remains, where the DAZ550 falls
    // back to 1 x 1.
    EXPECT_EQ(vuv->SetChipBinMode(handle, b, b), F) << b;
    EXPECT_EQ(vuv->camxbin, 2u) << "the bins stay";
  }
  ASSERT_EQ(vuv->SetChipBinMode(handle, 5, 1), 0u);
  EXPECT_EQ(v(effective_of(*vuv)), std::vector<uint32_t>({0, 0, 1296, 1032}));
}

TEST_F(Daz550_Pattern_Test, TriggerAndRawRegisters) {
  for (const char* name : kModels) {
    SCOPED_TRACE(name);
    auto m = model(name);
    const bool daz = std::string(name) == "DAZ550";
    uint32_t n = 0;
    EXPECT_EQ(m->GetTrigerModeNumber(handle, &n), 0u);
    EXPECT_EQ(n, 1u);
    char text[12];
    // The filler shows how far the call writes: eight letters and two zero bytes, with the
    // eleventh byte left alone. A caller therefore needs room for ten bytes.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(m->GetTrigerModeName(handle, 0, text), 0u);
    EXPECT_EQ(std::string(text, 10), std::string("SMA Mode\0\0", 10));
    EXPECT_EQ(text[10], 'x') << "ten bytes written";
    // A failed call still writes a name, and its nine letters with the terminator fill the same
    // ten bytes.
    EXPECT_EQ(m->GetTrigerModeName(handle, 1, text), F);
    EXPECT_STREQ(text, "NON-EXIST");
    // Any nonzero mode among those tried turns the flag on in every model, but only the DAZ550
    // passes the number on to the camera.
    ASSERT_EQ(m->SetTrigerMode(handle, 2), 0u);
    EXPECT_EQ(m->trigermodeon, 1);
    ASSERT_EQ(m->SetTrigerFunction(handle, 0), 0u);
    EXPECT_EQ(m->trigermodeon, daz ? 0 : 1) << "the others only log the trigger function";
    ASSERT_EQ(m->SetTrigerMode(handle, 0), 0u);
    EXPECT_EQ(m->trigermodeon, 0);
    ASSERT_EQ(m->SetTrigerFunction(handle, 1), 0u);
    // The DAZ550 sends one command for each of the four calls, those of the mode and those of the
    // trigger function alike; the other models send none.
    EXPECT_EQ(camera.low_levels(), daz ? Lows({ac(2), ac(0), ac(0), ac(1)})
                                       : Lows{});
    if (daz) {
      // What the camera is told decides the flag: 256 goes out as 0, off.
      ASSERT_EQ(m->SetTrigerMode(handle, 256), 0u);
      EXPECT_EQ(m->trigermodeon, 0);
    }
    camera.clear_log();
    // Only the first and last version bytes are filled, so the expected 1, 0, 0, 9 also proves the
    // reading order from 200 to 203.
    camera.fpga[200] = 1;
    camera.fpga[203] = 9;
    uint8_t version[4] = {7, 7, 7, 7};
    EXPECT_EQ(m->GetFPGAVersion(handle, 0, version), 0u);
    EXPECT_EQ(Bytes(version, version + 4), Bytes({1, 0, 0, 9}));
    // An unknown index fails and also clears the caller's four bytes, so an earlier version cannot
    // be taken for a new answer.
    EXPECT_EQ(m->GetFPGAVersion(handle, 1, version), F);
    EXPECT_EQ(Bytes(version, version + 4), Bytes({0, 0, 0, 0}));
    camera.clear_log();
    // An index other than 0 is refused before any transfer.
    EXPECT_EQ(m->SetWriteFPGA(handle, 1, 5, 6), F);
    EXPECT_TRUE(camera.control_requests().empty());
    EXPECT_EQ(m->SetWriteFPGA(handle, 0, 5, 6), 0u);
    EXPECT_EQ(hvx_window_test::fpga_writes(camera), std::vector<hvx_window_test::Fpga_Write>({{0xB9, 5, 6}}));
    camera.clear_log();
    EXPECT_EQ(m->SetWriteCMOS(handle, 0, 0x3012, 0x0456), 0u);
    const auto sent = camera.requests_of(0xB8);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].setup.value, 0x30);
    EXPECT_EQ(sent[0].setup.index, 0x3012);
    // Only the low byte of the value is sent: 0x0456 goes out as 0x56.
    EXPECT_EQ(sent[0].data, Bytes({0x56}));
  }
}

// Frames through the DDR memory and the live engine.
template <typename M>
class Daz550_Frames_Test : public Hvx_Family_Test<Sized<M>> {
 protected:
  // Members of a base that depends on the template parameter are found only through this->, here
  // and in the methods below.
  Daz550_Frames_Test() : Hvx_Family_Test<Sized<M>>(0xC551) { this->short_idle_waits(); }
  void SetUp() override {
    Hvx_Family_Test<Sized<M>>::SetUp();
    ASSERT_EQ(this->cam->InitImageBuffers(0), 0u);
  }
  // A single frame of the chip output read out of the DDR memory into `frame`.
  uint32_t single(std::vector<uint8_t>& frame, uint32_t* w, uint32_t* h) {
    uint32_t bpp = 0, ch = 0;
    // A failed start is recorded but does not stop the helper, which goes on to the read. The
    // caller must have sized the frame already, because the read writes through a bare pointer.
    EXPECT_EQ(this->cam->BeginSingleExposure(this->handle), 0u);
    return this->cam->GetSingleFrame(this->handle, w, h, &bpp, &ch, frame.data());
  }
  uint64_t chip_bytes() const {
    // The first factor is widened to 64 bits so that the whole product is computed there. A full
    // DAZ550 frame at 16 bits is 2496 * 2080 * 2 = 10383360 bytes.
    return uint64_t{this->cam->chipoutputsizex} * this->cam->chipoutputsizey * this->cam->chipoutputbits / 8;
  }
  size_t live_setups() const {
    size_t n = 0;
    // Each arming of the live transfer leaves a log line with this beginning, so counting them
    // shows re-arms that no state reveals. The tests compare differences, since the total depends
    // on what ran before.
    for (const auto& line : this->log.lines())
      n += line.rfind("HVXCCD|CMOSDLL| InitAsyQCamLive|InitAsyQCamLive x = ", 0) == 0;
    return n;
  }
};

Bytes first_frame(const SimHvxCamera& camera, uint32_t bytes) {
  // The streamed frame must hold at least the requested number of bytes; anything after them is
  // cut off.
  const Bytes sent = camera.stream_frame(0);
  return {sent.begin(), sent.begin() + bytes};
}

using Daz550_Frames = Daz550_Frames_Test<DAZ550>;
using Vuv990_Frames = Daz550_Frames_Test<VUV990>;

// The chip frame as the camera sent it with the DAZ550's strip cleared, in host order.
Bytes daz_chip(Bytes sent, uint32_t width, uint32_t pixel) {
  // On each row the pixels 2472 to 2479 are zeroed: at two bytes a pixel, 16 bytes from offset
  // 4944. The data must consist of whole rows. The bytes are swapped only for 16-bit pixels, which
  // arrive in the opposite order to the host's.
  for (size_t r = 0; r * width * pixel < sent.size(); ++r)
    std::fill_n(sent.begin() + static_cast<std::ptrdiff_t>(r * width * pixel + 2472 * pixel), 8 * pixel, 0);
  return pixel == 2 ? hvx_window_test::swapped(sent) : sent;
}

Bytes crop(const Bytes& chip, uint32_t width, uint32_t pixel, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  Bytes out;
  // Row and column offsets are in pixels and scaled at the end. The region has to lie inside the
  // chip frame, as nothing here checks it.
  for (uint32_t r = y; r < y + h; ++r) {
    const auto at = chip.begin() + static_cast<std::ptrdiff_t>((size_t{r} * width + x) * pixel);
    out.insert(out.end(), at, at + static_cast<std::ptrdiff_t>(size_t{w} * pixel));
  }
  return out;
}

TEST_F(Daz550_Frames, ASingleFrameIsTheDdrFrameWithItsStripClearedInHostOrder) {
  cam->streammode = 0;
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  // 2400 + 96 reaches the last column, 2496, so the crop contains the cleared strip and a missing
  // clear would be seen in the result.
  ASSERT_EQ(cam->SetChipResolution(handle, 2400, 100, 96, 30), 0u);
  const uint32_t bytes = static_cast<uint32_t>(chip_bytes());
  ASSERT_EQ(bytes, 2496u * 2080 * 2);
  ddr_holds_one_long_frame(camera, bytes);
  // The 16 extra bytes are a guard: their pattern must be intact after the read.
  std::vector<uint8_t> frame(96 * 30 * 2 + 16, 0x5A);
  uint32_t w = 0, h = 0;
  ASSERT_EQ(single(frame, &w, &h), 0u);
  EXPECT_EQ(std::vector<uint32_t>({w, h}), std::vector<uint32_t>({96, 30}));
  EXPECT_EQ(cam->singleframestate.load(), 5);
  const Bytes chip = daz_chip(first_frame(camera, bytes), 2496, 2);
  const Bytes expected = crop(chip, 2496, 2, 2400, 100, 96, 30);
  EXPECT_EQ(Bytes(frame.begin(), frame.end() - 16), expected);
  EXPECT_EQ(Bytes(frame.end() - 16, frame.end()), Bytes(16, 0x5A)) << "nothing past the image";
  EXPECT_EQ(hvx_window_test::through_pgm_file(Bytes(frame.begin(), frame.end() - 16), w, h, "daz550_single_frame.pgm"),
            expected);
  ddr_forget(camera);
}

TEST_F(Daz550_Frames, AtEightBitsTheStripIsEightBytesOfEachRow) {
  // A live window of 12 rows read as a frame of the DDR memory.
  cam->streammode = 1;
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  // Two rows plus the ten of the top margin make the 12 rows of 2496 bytes expected from the
  // camera.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 2460, 2), 0u);
  const uint32_t bytes = static_cast<uint32_t>(chip_bytes());
  ASSERT_EQ(bytes, 2496u * 12);
  hvx_sensor_test::ddr_holds_started_units(camera, bytes);
  std::vector<uint8_t> frame(2460 * 2, 0);
  uint32_t w = 0, h = 0;
  ASSERT_EQ(single(frame, &w, &h), 0u);
  const Bytes chip = daz_chip(hvx_sensor_test::ddr_frame(camera, bytes), 2496, 1);
  EXPECT_EQ(frame, crop(chip, 2496, 1, 8, 10, 2460, 2));
  ddr_forget(camera);
}

TEST_F(Daz550_Frames, ADemosaicedBinnedFrameHasTheReportedSize) {
  cam->streammode = 1;
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  // Six binned rows are 12 on the chip, and the top margin makes 22.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1230, 6), 0u);
  ASSERT_EQ(cam->SetDebayerOnOff(1), 0u);
  const uint32_t bytes = static_cast<uint32_t>(chip_bytes());
  ASSERT_EQ(bytes, 2496u * 22);
  hvx_sensor_test::ddr_holds_started_units(camera, bytes);
  // One byte for each of three colours gives 1230 * 6 * 3 = 22140 bytes. Binning that treated the
  // interleaved colours as one plane would get this size wrong, and the guard bytes would catch an
  // overrun.
  const size_t image = size_t{1230} * 6 * 3;
  std::vector<uint8_t> frame(image + 16, 0x5A);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({1230, 6, 8, 3}));
  EXPECT_EQ(Bytes(frame.begin() + static_cast<std::ptrdiff_t>(image), frame.end()), Bytes(16, 0x5A))
      << "each colour plane binned after the demosaic: nothing past the image";
  ddr_forget(camera);
}

TEST_F(Daz550_Frames, AFailedOrStoppedReadGivesNoFrame) {
  cam->streammode = 0;
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 64, 8), 0u);
  ddr_holds_one_long_frame(camera, static_cast<uint32_t>(chip_bytes()));
  // The level tells more than the stream gives: the read runs out of data and fails.
  camera.fill_level = [] { return 6000u; };
  std::vector<uint8_t> frame(64 * 8 * 2, 0x5A);
  uint32_t w = 0, h = 0;
  // The frame is assembled elsewhere and copied only on success, so a read that fails halfway
  // leaves no partial image with the caller.
  EXPECT_EQ(single(frame, &w, &h), F);
  EXPECT_EQ(frame, Bytes(frame.size(), 0x5A)) << "the caller's buffer stays as it was";
  ddr_forget(camera);
  // A region past the chip output is refused before the camera is asked.
  cam->roiysize = 2081;
  camera.clear_log();
  uint32_t bpp = 0, ch = 0;
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), F);
  EXPECT_TRUE(camera.control_requests().empty());
}

TEST_F(Vuv990_Frames, ABinnedRegionIsCutAfterTheMarginsAndSummed) {
  cam->streammode = 0;
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 5, 3, 40, 10), 0u);
  const uint32_t bytes = static_cast<uint32_t>(chip_bytes());
  ASSERT_EQ(bytes, 1408u * 1052 * 2);
  ddr_holds_one_long_frame(camera, bytes);
  std::vector<uint8_t> frame(40 * 10 * 2, 0);
  uint32_t w = 0, h = 0;
  ASSERT_EQ(single(frame, &w, &h), 0u);
  EXPECT_EQ(std::vector<uint32_t>({w, h}), std::vector<uint32_t>({40, 10}));
  const Bytes chip = hvx_window_test::swapped(first_frame(camera, bytes));
  // The request is doubled first and the margins are added after: column 5 * 2 + 4 = 14 and row 3
  // * 2 + 20 = 26. Each output pixel is the sum of a 2 x 2 block, so 40 x 10 pixels come from 80 x
  // 20 on the chip. Adding the margins before doubling would start at 18, 46.
  EXPECT_EQ(frame, hvx_window_test::bin_sums(chip, 1408, 2, 20 + 6, 4 + 10, 10, 40));
  ddr_forget(camera);
}

TEST_F(Vuv990_Frames, LiveTransferIsReArmedOnlyWhenTheChipOutputChanges) {
  cam->streammode = 1;
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1392, 4), 0u);
  // The stream must match the chip output, here 1408 columns by 4 + 20 rows, and not the smaller
  // region.
  hvx_sensor_test::stream_frames(camera, static_cast<uint32_t>(chip_bytes()));
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  // Starting live mode arms the transfer by itself, so the count is taken after it and only the
  // later updates are measured.
  const size_t armed = live_setups();
  cam->UpdateParameters(handle);
  EXPECT_EQ(live_setups(), armed + 1) << "the first update sets up once more";
  cam->UpdateParameters(handle);
  EXPECT_EQ(live_setups(), armed + 1) << "nothing changed";
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 1392, 6), 0u);
  // Two more rows in the region change the chip output from 24 to 26 rows, so the transfer needs a
  // new size. The live fields record that geometry, which is the full 1408-column read-out and not
  // the 1392 of the region.
  cam->UpdateParameters(handle);
  EXPECT_EQ(live_setups(), armed + 2);
  EXPECT_EQ(std::vector<int32_t>({cam->livesizex, cam->livesizey, cam->livebits}),
            std::vector<int32_t>({1408, 26, 8}));
  ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
  // Single-frame mode: nothing to set up.
  cam->streammode = 0;
  // The count is taken again after the stop, so a setup made by the update in single-frame mode
  // would stand out.
  const size_t before = live_setups();
  cam->UpdateParameters(handle);
  EXPECT_EQ(live_setups(), before);
}

}  // namespace
