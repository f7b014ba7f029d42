// The thin models over the CMOS sensor bases: one table of their control lists and log lines,
// their live DDR level (nothing asked outside live mode), and VEZ183's own single start (no
// wait for the partial first frame) and its read two frames deep in 2048-byte units with the
// temperature reads held off.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Hvx_Sensor_Test.h"
#include "sdk/hvxccd/src/DOD367E.h"
#include "sdk/hvxccd/src/HVX5III_Cmos_Models.h"

namespace {

using namespace hvx_sensor_test;
using To = Write::To;

constexpr uint32_t F = 0xFFFFFFFF;

using Maker = std::function<std::unique_ptr<HVXBASE>()>;

template <typename M>
Maker maker() {
  return [] { return std::unique_ptr<HVXBASE>(std::make_unique<M>()); };
}

std::vector<uint32_t> span_of(uint32_t first, uint32_t last) {
  std::vector<uint32_t> v;
  for (uint32_t i = first; i <= last; ++i) v.push_back(i);
  return v;
}

std::vector<uint32_t> join(std::vector<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

class Cmos_Thin_Models : public Hvx_Family_Test<Sized<VEZ183>> {
 protected:
  Cmos_Thin_Models() : Hvx_Family_Test(0xC183) { short_idle_waits(); }
  void TearDown() override {
    // The count thread writes to the simulated camera: it ends before the camera goes.
    if (cam && handle) cam->CancelExposingAndReadout(handle);
    Hvx_Family_Test::TearDown();
  }
};

TEST_F(Cmos_Thin_Models, ControlListsAndTheirLogLines) {
  struct Case {
    const char* model;
    Maker make;
    uint32_t type;
    std::vector<uint32_t> offered;
    int64_t colour;         // control 20: the Bayer code, or -1
    const char* unoffered;  // the line of a control not offered
  };
  const auto ddr_list = join({span_of(0, 8), {10, 12, 14, 15, 16, 18, 21, 22, 34, 35, 37, 42, 48, 51, 52, 57, 58, 59}});
  const std::vector<Case> cases = {
      {"RER5IRU290Z", maker<RER5IRU290Z>(), 4026, {0, 1, 5, 6, 7, 8, 10, 12, 19, 21, 22, 34, 35, 41, 42, 57, 58}, -1,
       "HVXCCD|RER5IRU290Z|IsChipHasFunction|IsChipHasFunction"},
      {"DEV165I", maker<DEV165I>(), 4041,
       join({span_of(0, 8), {10, 12, 14, 15, 16, 18, 21, 22, 34, 35, 37, 41, 42, 48, 51, 52, 57, 58, 59}}), 0,
       "HVXCCD|DEV165I|IsChipHasFunction|IsChipHasFunction|ret:-1"},
      {"ZOV247A", maker<ZOV247A>(), 4048, ddr_list, 0, "HVXCCD|ZOV247A|IsChipHasFunction|IsChipHasFunction"},
      {"REV168E", maker<REV168E>(), 4051, ddr_list, 0, "HVXCCD|REV168E|IsChipHasFunction|IsChipHasFunction"},
      {"DOD367E", maker<DOD367E>(), 4043, ddr_list, 0, "HVXCCD|DOD367E|IsChipHasFunction|IsChipHasFunction"},
      {"VEZ183C", maker<VEZ183C>(), 4045, join({span_of(0, 8), {10, 12}, span_of(14, 19), {21, 22, 34, 35, 42, 44, 48, 57, 58, 59}}),
       0, "HVXCCD|VEZ183C|IsChipHasFunction|IsChipHasFunction"},
      {"VEZ183", maker<VEZ183>(), 4044, join({span_of(0, 8), {10, 12}, span_of(14, 19), {21, 22, 23, 24, 34, 35, 42, 44, 48, 57, 58}}),
       -1, "HVXCCD|VEZ183|IsChipHasFunction|IsChipHasFunction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    auto m = c.make();
    m->camtype = c.type;
    m->debayerformat = 3;
    for (uint32_t id = 0; id < 80; ++id) {
      if (id == CAM_COLOR) continue;
      const bool offered = std::find(c.offered.begin(), c.offered.end(), id) != c.offered.end();
      EXPECT_EQ(m->IsChipHasFunction(static_cast<CONTROL_ID>(id)), offered ? 0u : F) << id;
    }
    log.clear();
    EXPECT_EQ(m->IsChipHasFunction(CAM_COLOR), c.colour < 0 ? F : 3u);
    log.clear();
    m->IsChipHasFunction(static_cast<CONTROL_ID>(79));
    EXPECT_TRUE(log.has(c.unoffered));
    log.clear();
    m->IsChipHasFunction(CONTROL_GAIN);
    EXPECT_EQ(log.has(c.unoffered), false) << "an offered control is not logged as missing";
  }
  // The models that keep their base's list: colour by camera type.
  struct Typed {
    const char* model;
    Maker make;
    uint32_t type;
    uint32_t colour;
  };
  for (const Typed& t : {Typed{"DUD163M", maker<DUD163M>(), 4038, F}, Typed{"DUD163C", maker<DUD163C>(), 4039, 2},
                         Typed{"ROV290E", maker<ROV290E>(), 4028, F}, Typed{"VIRAREZ6A", maker<VIRAREZ6A>(), 4049, F}}) {
    SCOPED_TRACE(t.model);
    auto m = t.make();
    m->camtype = t.type;
    if (t.colour != F) m->debayerformat = t.colour;
    EXPECT_EQ(m->IsChipHasFunction(CAM_COLOR), t.colour);
    EXPECT_EQ(m->IsChipHasFunction(CONTROL_WBRED), t.colour == F ? F : 0u);
  }
}

TEST_F(Cmos_Thin_Models, TheDdrGettersAskOnlyInLiveMode) {
  camera.fill_level = [] { return 777u; };
  for (const auto& [name, make, word] : std::vector<std::tuple<std::string, Maker, std::string>>{
           {"DEV165I", maker<DEV165I>(), "camddr"},
           {"VEZ183", maker<VEZ183>(), "GetDDR"},
           {"VEZ183C", maker<VEZ183C>(), "GetDDR"},
           {"ZOV247A", maker<ZOV247A>(), "GetDDR"},
           {"REV168E", maker<REV168E>(), "GetDDR"},
           {"DOD367E", maker<DOD367E>(), "GetDDR"}}) {
    SCOPED_TRACE(name);
    auto m = make();
    m->usbtype = 3;
    m->ddronoff = 1;
    log.clear();
    EXPECT_EQ(m->GetDDR(handle), 1u);
    EXPECT_TRUE(log.has("HVXCCD|" + name + "|GetDDR|" + word + " 1"));
    m->streammode = 0;
    camera.clear_log();
    EXPECT_EQ(m->GetDDRBufferValue(handle), 0.0);
    EXPECT_TRUE(camera.control_requests().empty()) << "no transfer outside live mode";
    m->streammode = 1;
    EXPECT_EQ(m->GetDDRBufferValue(handle), 777.0);
    EXPECT_TRUE(log.has("HVXCCD|" + name + "|GetDDRBufferValue|GetDDRBufferValue 777"));
  }
  camera.fill_level = {};
}

TEST_F(Cmos_Thin_Models, Vez183StartsWithoutWaitingForThePartialFrame) {
  cam->camtime = 50000;
  camera.clear_log();
  const uint64_t start = clock.now_ms();
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_GE(clock.now_ms() - start, 211u);
  EXPECT_LT(clock.now_ms() - start, 260u);
  EXPECT_TRUE(camera.requests_of(0xBC).empty()) << "no DDR level is read";
  const Writes w = camera.writes();
  EXPECT_TRUE(in_order(w, {sensor(0x81, 0, 1), sensor(0x81, 0, 0), fpga(35, 0), fpga(1, 1), fpga(1, 0)}));
  EXPECT_TRUE(in_order(w, {fpga(41, 44, 0xFFFFFFFF), fpga(30, 1), fpga(37, 38, 2), fpga(36, 1), fpga(35, 1),
                           fpga(35, 0), fpga(1, 1), fpga(1, 0), fpga(35, 1)}));
  EXPECT_EQ(only(w, To::fpga).back(), fpga(35, 1)) << "nothing after the sequencer's start";
  EXPECT_EQ(std::vector<int>({cam->flagquit.load(), cam->ddronoff, cam->singleframemode, cam->isexposureupdate,
                              cam->updateskipframes}),
            std::vector<int>({0, 1, 1, 1, 1}));
  EXPECT_TRUE(log.has("HVXCCD|VEZ183|BeginSingleExposure| BeginSingleExposure"));
}

class Cmos_Thin_Models_Big_Buffers : public Cmos_Thin_Models {
 protected:
  void SetUp() override {
    Cmos_Thin_Models::SetUp();
    cam->memory = 5640u * 3710 * 2 + (64u << 10);
  }
};

TEST_F(Cmos_Thin_Models_Big_Buffers, Vez183ReadsItsFrameTwoDeepWithTheTemperatureHeldOff) {
  cam->streammode = 0;
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 5, 64, 16), 0u);
  ASSERT_EQ(cam->SetChipBitsMode(handle, 8), 0u);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  const uint32_t bytes = cam->chipoutputsizex * cam->chipoutputsizey;
  ddr_holds_started_units(camera, bytes, 1, 2048);
  bool held_off = true;
  camera.during_request = [&] { held_off = held_off && cam->vrreadstatus.load() == 1; };
  cam->flagquit = 0;  // as an exposure's start leaves it
  camera.clear_log();
  std::vector<uint8_t> frame(64 * 16 + 32, 0x5A);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  camera.during_request = {};
  EXPECT_TRUE(held_off) << "every transfer of the read ran with the temperature reads held off";
  EXPECT_EQ(cam->vrreadstatus.load(), 0);
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({64, 16, 8, 1}));
  EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 64 * 16),
            hvx_reference::cut(ddr_frame(camera, bytes), 5640, 10 + 96, 5 + 18, 64, 16));
  EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 64 * 16, frame.end()), std::vector<uint8_t>(32, 0x5A));
  EXPECT_EQ(cam->singleframestate.load(), 5);
  EXPECT_EQ(count(camera.writes(), fpga(35, 0)), 1u) << "the reader's own stop; the model adds none after it";
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| x y bit frames 5640 " +
                      std::to_string(cam->chipoutputsizey) + " 8 2"));
  EXPECT_TRUE(log.has("HVXCCD|HVX5IIIBASE|ReadImageInDDR_Titan| DDR UNIT 2048"));
  EXPECT_TRUE(log.has("HVXCCD|VEZ183|GetSingleFrame|end of GetSingleFrame 0"));
  camera.stop_stream();
  camera.fill_level = {};

  // A region past the readout is refused before the camera is asked.
  cam->roiysize = cam->chipoutputsizey + 1;
  camera.clear_log();
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), F);
  EXPECT_TRUE(camera.requests.empty());
}

}  // namespace
