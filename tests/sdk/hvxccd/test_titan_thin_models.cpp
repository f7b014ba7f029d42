// The six models on the large-sensor bases over the simulated camera: their gain curves per
// read mode as the words of the gain command, white balance, the control lists and ranges,
// the DDR getters, and REV600E's PCIe pass-through over the simulated card.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Hvx_Pcie_Test.h"
#include "Hvx_Sdk_Test.h"
#include "Hvx_Test_Support.h"
#include "sdk/hvxccd/src/Titan_Thin_Models.h"

namespace {

// All bits set is the answer these tests expect from IsChipHasFunction and
// GetControlMinMaxStepValue for a control that the model does not offer. An offered one answers 0.
constexpr uint32_t F = 0xFFFFFFFF;

using Maker = std::function<std::unique_ptr<Titan_Sensor>()>;

// Wraps the construction of M in a callable, so that a table row can hold a model type as a value
// and the test body builds a fresh object of it, held through the common base pointer.
template <typename M>
Maker maker() {
  return [] { return std::unique_ptr<Titan_Sensor>(std::make_unique<M>()); };
}

// The models share the connection of the slot's camera; each case builds its own object.
class Titan_Thin_Models : public Hvx_Slot_Test<VAD600O> {
 protected:
  Titan_Thin_Models() : Hvx_Slot_Test(0xC601) {}
  // The model must have usbtype 3 before its first call. An HVXCAM left at its initial usbtype 1
  // sends nothing and its transfers answer -1, so no gain command would reach the simulated
  // camera's log.
  std::unique_ptr<Titan_Sensor> make(const Maker& m) {
    auto model = m();
    model->usbtype = 3;
    return model;
  }
  // The words of the gain commands (0xA4 with eight words) sent since the log was cleared.
  std::vector<std::vector<uint16_t>> gain_words() const {
    std::vector<std::vector<uint16_t>> out;
    for (const auto& r : camera.requests_of(0xD1)) {
      // One command byte and eight words of two bytes make 17 bytes. LowLevelA4 sends the same
      // code 0xA4 with six words in a block of 16 bytes, so the size test drops that form and also
      // keeps the loop below within the data.
      if (r.data.size() < 17 || r.data[0] != 0xA4) continue;
      std::vector<uint16_t> w;
      // Words travel with the high byte first: word i sits in bytes 1 + 2i and 2 + 2i. The bytes
      // 0x0D and 0x48 of word 0 give 0x0D48 = 3400.
      for (int i = 0; i < 8; ++i) w.push_back(static_cast<uint16_t>(r.data[1 + 2 * i] << 8 | r.data[2 + 2 * i]));
      out.push_back(w);
    }
    return out;
  }
};

// Sets read mode, stream mode and white balance on a fresh model, calls SetChipGain once and
// compares the eight words of the one command sent. The rows sit on both sides of the points where
// a curve changes, such as gain 25 and 26 in mode 0, where the first word falls from 3400 to 2440
// and the flag turns to 1.
TEST_F(Titan_Thin_Models, GainCurvesByClassReadModeAndGain) {
  struct Case {
    const char* model;
    Maker make;
    uint32_t mode;
    uint8_t stream;
    double gain;
    std::vector<uint16_t> words;  // a, red or d, 0, green, 0, blue, code, flag
    bool balanced = false;        // white balance 15, 20, 30 instead of the neutral 10
  };
  // Balanced rows scale the neutral digital gain by setting / 10. VAD600O at gain 66 has a neutral
  // 9, and 15, 20, 30 give 13 (13.5 cut), 18 and 27. VAD600O does so for single frames too,
  // VOR411CERIS just in live mode. Monochrome models fill word 1 and leave words 3 and 5 at 0. A
  // read mode without a curve still sends a command, with 0 as its first word.
  const std::vector<Case> cases = {
      {"VAD600O", maker<VAD600O>(), 0, 0, 25, {3400, 8, 0, 8, 0, 8, 0, 0}},
      {"VAD600O", maker<VAD600O>(), 0, 0, 26, {2440, 8, 0, 8, 0, 8, 0, 1}},
      {"VAD600O", maker<VAD600O>(), 0, 0, 66, {4000, 9, 0, 9, 0, 9, 0, 1}},
      {"VAD600O", maker<VAD600O>(), 0, 0, 66, {4000, 13, 0, 18, 0, 27, 0, 1}, true},
      {"DIR461C", maker<DIR461C>(), 1, 1, 120, {4000, 42, 0, 56, 0, 84, 2, 1}, true},
      {"VAD600O", maker<VAD600O>(), 1, 0, 55, {2200, 8, 0, 8, 0, 8, 3, 0}},
      {"VAD600O", maker<VAD600O>(), 1, 0, 100, {4000, 8, 0, 8, 0, 8, 2, 1}},
      {"VAD600O", maker<VAD600O>(), 1, 0, 110, {4000, 18, 0, 18, 0, 18, 2, 1}},
      {"VAD600O", maker<VAD600O>(), 2, 0, 50, {3200, 8, 0, 8, 0, 8, 0, 0}},
      {"VAD600O", maker<VAD600O>(), 3, 0, 120, {4000, 28, 0, 28, 0, 28, 0, 0}},
      {"VAD600O", maker<VAD600O>(), 4, 0, 50, {0, 8, 0, 8, 0, 8, 0, 0}},
      {"DIR461C", maker<DIR461C>(), 4, 0, 50, {0, 8, 0, 8, 0, 8, 0, 0}},
      {"DIR461C", maker<DIR461C>(), 0, 0, 25, {3400, 8, 0, 8, 0, 8, 0, 0}},
      {"REV600E", maker<REV600E>(), 4, 0, 25, {3400, 8, 0, 0, 0, 0, 0, 0}},
      {"REV600E", maker<REV600E>(), 4, 0, 66, {4000, 9, 0, 0, 0, 0, 0, 1}},
      {"REV600E", maker<REV600E>(), 7, 0, 50, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"REV600E", maker<REV600E>(), 1, 0, 55, {2200, 8, 0, 0, 0, 0, 3, 0}},
      {"DIR461M", maker<DIR461M>(), 4, 0, 50, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"DIR461M", maker<DIR461M>(), 2, 0, 150, {4000, 58, 0, 0, 0, 0, 0, 0}},
      // Single frames take no white balance.
      {"VOR411CERIS", maker<VOR411CERIS>(), 5, 0, 50, {2000, 8, 0, 8, 0, 8, 2, 1}, true},
      {"VOR411CERIS", maker<VOR411CERIS>(), 8, 0, 150, {4000, 58, 0, 58, 0, 58, 0, 0}, true},
      {"VOR411CERIS", maker<VOR411CERIS>(), 5, 1, 50, {2000, 12, 0, 16, 0, 24, 2, 1}, true},
      {"VOR411MERIS", maker<VOR411MERIS>(), 7, 0, 101, {4000, 9, 0, 0, 0, 0, 3, 1}, true},
      {"VOR411MERIS", maker<VOR411MERIS>(), 9, 0, 100, {4000, 8, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " mode " + std::to_string(c.mode) + " gain " + std::to_string(c.gain) +
                 (c.stream ? " live" : ""));
    auto m = make(c.make);
    m->readmode = c.mode;
    m->streammode = c.stream;
    // A setting of 10 stands for the factor 1. Writing the fields directly, not through the
    // SetChipWB calls, avoids extra gain commands, because those calls resend the gain on colour
    // models.
    m->camred2green = c.balanced ? 15 : 10;
    m->camgreen = c.balanced ? 20 : 10;
    m->camblue2green = c.balanced ? 30 : 10;
    camera.clear_log();
    log.clear();
    EXPECT_EQ(m->SetChipGain(handle, c.gain), 0u);
    EXPECT_EQ(m->camgain, c.gain);
    // The expected list holds a single entry, so a second gain command in the same call would fail
    // the row as much as a wrong word would.
    EXPECT_EQ(gain_words(), std::vector<std::vector<uint16_t>>({c.words}));
  }
  auto rev = make(maker<REV600E>());
  rev->readmode = 7;
  log.clear();
  rev->SetChipGain(handle, 50);
  EXPECT_TRUE(log.has("HVXCCD|REV600E| ReadMode Error value = 7"));
  auto ceris = make(maker<VOR411CERIS>());
  log.clear();
  ceris->SetChipGain(handle, 50);
  EXPECT_TRUE(log.has("HVXCCD|VOR411CERIS|SetChipGain|gain 50.000000"));
}

// A colour model must store the factor and send the gain command again at once for each of the
// three setters. A monochrome model must answer 0 as well, yet keep its factor and put nothing on
// the bus.
TEST_F(Titan_Thin_Models, WhiteBalanceResendsTheGainOnColourModelsOnly) {
  struct Case {
    const char* model;
    Maker make;
    bool colour;
  };
  for (const Case& c : {Case{"VAD600O", maker<VAD600O>(), true}, Case{"DIR461C", maker<DIR461C>(), true},
                        Case{"VOR411CERIS", maker<VOR411CERIS>(), true}, Case{"REV600E", maker<REV600E>(), false},
                        Case{"DIR461M", maker<DIR461M>(), false}, Case{"VOR411MERIS", maker<VOR411MERIS>(), false}}) {
    SCOPED_TRACE(c.model);
    auto m = make(c.make);
    m->streammode = 1;
    m->readmode = 0;
    const double before = m->camred2green;
    camera.clear_log();
    EXPECT_EQ(m->SetChipWBRed(handle, 20), 0u);
    EXPECT_EQ(m->SetChipWBGreen(handle, 10), 0u);
    EXPECT_EQ(m->SetChipWBBlue(handle, 30), 0u);
    const auto words = gain_words();
    if (!c.colour) {
      EXPECT_TRUE(camera.control_requests().empty()) << "nothing stored, nothing sent";
      EXPECT_EQ(m->camred2green, before);
      continue;
    }
    // The count has to stop the test here, because the lines below index the third command. That
    // one is the first to carry all three new factors.
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(std::vector<double>({m->camred2green, m->camgreen, m->camblue2green}), std::vector<double>({20, 10, 30}));
    // At gain 30: red 2 x d, green d, blue 3 x d.
    const uint16_t d = words[2][3];
    // Word 1 is red, word 3 green and word 5 blue. With red 20, green 10 and blue 30 the factors
    // are 2, 1 and 3, so green shows the unscaled digital gain d.
    EXPECT_EQ(words[2][1], 2 * d);
    EXPECT_EQ(words[2][5], 3 * d);
  }
}

// Asks each model for the ids 0 to 79 and expects 0 for an id of the shared list or of the model's
// own list, and F for the rest. A control added to a model therefore needs its id in one of these
// two lists.
TEST_F(Titan_Thin_Models, ControlListsRangesAndDefaults) {
  const std::vector<uint32_t> common = {0,  1,  5,  6,  7,  8,  10, 12, 14, 15, 16, 17, 18, 21, 22, 23, 24,
                                        26, 34, 35, 42, 44, 57, 58, 60, 62, 63, 66, 67, 69, 70, 71, 72};
  struct Case {
    const char* model;
    Maker make;
    std::vector<uint32_t> also;
    bool colour;
    double gain_max, wb_min, wb_max, offset;
    uint32_t start_x, start_y, size_x, size_y, overscan_x;
  };
  const std::vector<Case> cases = {
      {"VAD600O", maker<VAD600O>(), {2, 3, 4, 48, 59}, true, 140, 10, 30, 30, 24, 0, 9576, 6388, 10},
      {"REV600E", maker<REV600E>(), {36, 48}, false, 200, 10, 30, 30, 24, 0, 9576, 6388, 10},
      {"DIR461C", maker<DIR461C>(), {2, 3, 4, 59, 65}, true, 140, 10, 30, 30, 24, 0, 11736, 8808, 10},
      {"DIR461M", maker<DIR461M>(), {36, 48, 65}, false, 200, 10, 30, 30, 24, 0, 11736, 8808, 10},
      {"VOR411CERIS", maker<VOR411CERIS>(), {2, 3, 4, 36, 48, 59, 65}, true, 140, 10, 30, 30, 50, 47, 14204, 10652, 0},
      {"VOR411MERIS", maker<VOR411MERIS>(), {36, 48, 65}, false, 339, 1, 4000, 255, 50, 47, 14204, 10652, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    auto m = make(c.make);
    for (uint32_t id = 0; id < 80; ++id) {
      // CAM_COLOR is left out of the loop because it answers with the Bayer code and not with 0.
      // It is checked on its own below.
      if (id == CAM_COLOR) continue;
      const bool offered = std::count(common.begin(), common.end(), id) + std::count(c.also.begin(), c.also.end(), id);
      EXPECT_EQ(m->IsChipHasFunction(static_cast<CONTROL_ID>(id)), offered ? 0u : F) << id;
    }
    // The value 4 is set by hand, so the check shows that a colour model hands back its
    // debayerformat field and not a fixed code.
    m->debayerformat = 4;
    EXPECT_EQ(m->IsChipHasFunction(CAM_COLOR), c.colour ? 4u : F) << "monochrome models have no Bayer code";
    double lo = 0, hi = 0, st = 0;
    ASSERT_EQ(m->GetControlMinMaxStepValue(CONTROL_GAIN, &lo, &hi, &st), 0u);
    EXPECT_EQ(std::vector<double>({lo, hi, st}), std::vector<double>({0, c.gain_max, 1}));
    ASSERT_EQ(m->GetControlMinMaxStepValue(CONTROL_WBRED, &lo, &hi, &st), 0u);
    EXPECT_EQ(std::vector<double>({lo, hi, st}), std::vector<double>({c.wb_min, c.wb_max, 1}));
    ASSERT_EQ(m->GetControlMinMaxStepValue(CAM_FEATURE70, &lo, &hi, &st), 0u);
    EXPECT_EQ(std::vector<double>({lo, hi, st}), std::vector<double>({0, 1, 1}));
    ASSERT_EQ(m->GetControlMinMaxStepValue(CONTROL_EXPOSETIME, &lo, &hi, &st), 0u);
    EXPECT_EQ(hi, 3600000000.0);
    // The marker -7 shows that a refused control leaves the caller's output as it was, so a caller
    // has to look at the result before using the range.
    lo = -7;
    EXPECT_EQ(m->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(11), &lo, &hi, &st), F);
    EXPECT_EQ(lo, -7);
    EXPECT_EQ(m->camoffset, c.offset);
    EXPECT_EQ(m->camgain, 30);
    EXPECT_EQ(m->camtime, 20000);
    EXPECT_EQ(std::vector<uint32_t>({m->onlyStartX, m->onlyStartY, m->onlySizeX, m->onlySizeY, m->overScanSizeX}),
              std::vector<uint32_t>({c.start_x, c.start_y, c.size_x, c.size_y, c.overscan_x}));
    // A model with an overscan strip, 10 columns wide here, has it as high as the image area. The
    // two models without a strip have 0 for both sizes.
    EXPECT_EQ(m->overScanSizeY, c.overscan_x ? c.size_y : 0u);
    // The chip width follows from the image width in pixels: 10000 columns would give 10000 x 3.76
    // / 1000 = 37.6.
    EXPECT_DOUBLE_EQ(m->ccdchipw, m->ccdimagew * 3.76 / 1000);
  }
  // The log is emptied before the object is made, because the line looked for next is written by
  // the constructor.
  log.clear();
  auto rev = make(maker<REV600E>());
  EXPECT_TRUE(log.has("HVXCCD|REV600E|REV600E()"));
  rev->IsChipHasFunction(static_cast<CONTROL_ID>(36));
  EXPECT_TRUE(log.has("HVXCCD|REV600E|IsChipHasFunction|controlID 36"));
  auto dirm = make(maker<DIR461M>());
  EXPECT_TRUE(log.has("HVXCCD|DIR461M|DIR461M()"));
}

// GetDDRBufferValue asks the camera for its fill level in live mode and answers 0.0 without a
// transfer otherwise. The same object is used for both, with streammode switched between the
// calls.
TEST_F(Titan_Thin_Models, DdrGettersAndTheVacuumPump) {
  camera.fill_level = [] { return 4096u; };  // 4096 x 32 / 2048 = 64 frames
  for (const auto& [name, make_model] : std::vector<std::pair<const char*, Maker>>{
           {"REV600E", maker<REV600E>()}, {"DIR461M", maker<DIR461M>()}}) {
    SCOPED_TRACE(name);
    auto m = make(make_model);
    m->ddronoff = 1;
    log.clear();
    EXPECT_EQ(m->GetDDR(handle), 1u);
    EXPECT_TRUE(log.has(std::string("HVXCCD|") + name + "|GetDDR|GetDDR 1"));
    m->streammode = 0;
    camera.clear_log();
    EXPECT_EQ(m->GetDDRBufferValue(handle), 0.0);
    EXPECT_TRUE(camera.control_requests().empty()) << "no transfer outside live mode";
    m->streammode = 1;
    EXPECT_EQ(m->GetDDRBufferValue(handle), 64.0);
    EXPECT_TRUE(log.has(std::string("HVXCCD|") + name + "|GetDDRBufferValue|GetDDRBufferValue 64"));
  }
  camera.fill_level = {};
  auto ceris = make(maker<VOR411CERIS>());
  camera.clear_log();
  EXPECT_EQ(ceris->SetVacuumPump(handle, 1), 0u);
  const auto sent = camera.requests_of(0xD1);
  ASSERT_EQ(sent.size(), 1u);
  // Just the command code and the switch byte are compared. The zero padding of this block to 16
  // bytes is covered by the LowLevelAE case of the transport tests.
  EXPECT_EQ(std::vector<uint8_t>(sent[0].data.begin(), sent[0].data.begin() + 2), std::vector<uint8_t>({0xAE, 1}));
}

// REV600E on the simulated PCIe card, opened through the API with its frame queue of the full
// sensor (253 MB).
class Rev600e_Pcie_Big_Buffers : public Hvx_Pcie_Test {};

TEST_F(Rev600e_Pcie_Big_Buffers, ReceiveSendsTheReadRequestAndSendAnswersTheDdrBytes) {
  REV600E* cam = open_pcie_camera_as<REV600E>(0xC603);
  ASSERT_NE(cam, nullptr);
  // rfind with start position 0 can match at the very beginning and nowhere else, so the result 0
  // means that the id starts with this prefix.
  EXPECT_EQ(id_at(0).rfind("REV600EPCIE-", 0), 0u) << id_at(0);
  expect_pass_through(*cam);
}

}  // namespace
