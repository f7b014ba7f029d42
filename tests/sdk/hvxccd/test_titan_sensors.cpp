// The sensor bases of the three large cooled cameras (9600 x 6422, 11760 x 8842 and
// 14304 x 10748) over the simulated camera: construction, the mode set-up of InitChipRegs,
// the chip-output geometry, bins, depths and read modes, the exposure-time thread on the
// virtual clock, the burst, GPS and trigger register programs, single frames out of the DDR
// memory, and the PCIe road of the largest one over the simulated card.

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>

#include "Hvx_Ddr_Exposures.h"
#include "Hvx_Pcie_Test.h"
#include "Hvx_Sdk_Test.h"
#include "Hvx_Sensor_Test.h"
#include "sdk/hvxccd/src/DEZ600BASE.h"
#include "sdk/hvxccd/src/DIR461BASE.h"
#include "sdk/hvxccd/src/PCIEIO.h"
#include "sdk/hvxccd/src/Riffa_Device.h"
#include "sdk/hvxccd/src/VOR411ERISBASE.h"
#include "sdk/hvxccd/src/hvxccd_config.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sim/SimRiffaCard.h"

namespace {

using namespace hvx_sensor_test;
using To = Write::To;

// The result the tests expect from a refused or failed call, where 0 is success. IsChipHasFunction
// gives the same value for a control the model does not offer.
constexpr uint32_t F = 0xFFFFFFFF;

// A model on the base that offers `offers` (the bare bases answer no control).
template <typename Base>
class Offering : public Sized<Base> {
 public:
  // Answers from the offers set at the moment of the call, so a test can withdraw a control
  // halfway through: once CAM_BIN3X3MODE is erased, SetChipBinMode(3, 3) is refused.
  uint32_t IsChipHasFunction(CONTROL_ID id) override { return offers.count(id) ? 0 : F; }
  std::set<CONTROL_ID> offers{CONTROL_USBTRAFFIC, CAM_BIN1X1MODE, CAM_BIN2X2MODE, CAM_BIN3X3MODE, CAM_BIN4X4MODE};
};

// A 16-byte low-level command beginning with `head`.
std::vector<uint8_t> command(std::initializer_list<uint8_t> head) {
  // Bytes after the head stay 0, so comparing a whole command also checks its unused tail: {0xA5,
  // 50} stands for those two bytes and fourteen zeros. The head may have at most 16 bytes, since
  // the copy does not check the length.
  std::vector<uint8_t> c(16, 0);
  std::copy(head.begin(), head.end(), c.begin());
  return c;
}

Write low_level(std::initializer_list<uint8_t> head) { return vendor(0xD1, command(head)); }

// The low-level commands sent since the log was cleared.
std::vector<std::vector<uint8_t>> commands(const Sim::SimHvxCamera& camera) {
  // Takes the recorded data as it is, in sending order, so comparing the whole list checks the
  // number of commands as well as their bytes.
  std::vector<std::vector<uint8_t>> out;
  for (const auto& r : camera.requests_of(0xD1)) out.push_back(r.data);
  return out;
}

// The fixture the three sensor bases share, with Offering around the base so that the default
// controls are available. On top of the family fixture it adds the product id, an ordered teardown
// and the means to check when the exposure-time thread writes its registers.
template <typename Base>
class Titan : public Hvx_Family_Test<Offering<Base>> {
 protected:
  using Fixture = Hvx_Family_Test<Offering<Base>>;
  Titan() : Fixture(product()) { this->short_idle_waits(); }
  // The product id each camera runs with.
  static constexpr uint16_t product() {
    // The last return stands for VOR411ERISBASE but takes in whatever base is not named above it,
    // so a fourth base without a branch of its own would run as 0xC414 with no compile error.
    if constexpr (std::is_same_v<Base, DEZ600BASE>) return 0xC601;
    if constexpr (std::is_same_v<Base, DIR461BASE>) return 0xC462;
    return 0xC414;
  }
  // A test that disconnects the camera itself sets handle to nullptr, which skips the cancel here.
  void TearDown() override {
    // The exposure-time thread writes to the simulated camera: it ends before the camera goes.
    if (this->cam && this->handle) this->cam->CancelExposingAndReadout(this->handle);
    Fixture::TearDown();
  }
  // The FPGA and sensor writes since the log was cleared, with the clock at each, from `start`.
  struct Timed {
    Write write;
    // Milliseconds on the virtual clock, counted from the start passed to timed_writes.
    uint64_t at;
  };
  // Pairs request i of the camera's log with mark i, which holds as long as the log and the marks
  // were emptied together and the callback runs once for each logged request. The start must not
  // lie after the first mark, because the subtraction is unsigned.
  std::vector<Timed> timed_writes(uint64_t start) {
    std::scoped_lock lock(marks_mutex);
    std::vector<Timed> out;
    const auto& requests = this->camera.requests;
    for (size_t i = 0; i < requests.size() && i < marks.size(); ++i) {
      const auto& r = requests[i];
      // An FPGA write (0xB9) has its register in the index and its value in the value field; a
      // sensor write (0xB8) has its value in the first data byte. The 0x81 is put in here and not
      // read from the request. Other requests, the 0xD1 commands among them, are left out, so an
      // empty result does not mean that nothing was sent.
      if (r.setup.request == 0xB9)
        out.push_back({fpga(r.setup.index, r.setup.value), marks[i] - start});
      else if (r.setup.request == 0xB8 && !r.data.empty())
        out.push_back({sensor(0x81, r.setup.index, r.data[0]), marks[i] - start});
    }
    return out;
  }
  // From here on each request is stamped with the clock as it passes. The lock is there because
  // requests can come from the exposure-time thread as well as from the test. The callback holds
  // this, so whoever calls mark_requests has to take it off again, as check_thread does.
  void mark_requests() {
    marks.clear();
    this->camera.during_request = [this] {
      std::scoped_lock lock(marks_mutex);
      marks.push_back(this->clock.now_ms());
    };
  }
  // The exposure-time thread's writes (offsets from its start, 5 ms of slack).
  void check_thread(double exposure, const std::vector<std::pair<Write, uint64_t>>& expected) {
    SCOPED_TRACE(exposure);
    this->camera.clear_log();
    mark_requests();
    // Construction leaves flagquit at 1, the same value that cancels a read elsewhere in these
    // tests, so it is cleared before the body runs.
    this->cam->flagquit = 0;
    const uint64_t start = this->clock.now_ms();
    this->cam->ThreadCountExposureTime(this->handle, exposure);
    this->camera.during_request = {};
    const auto got = timed_writes(start);
    // The sizes have to agree before the loop indexes expected by got's positions. With an empty
    // list this line is the whole check: no FPGA or sensor write took place.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].write, expected[i].first) << i;
      // A write may come up to 5 ms late but not early: one expected at 7000 passes from 7000 to
      // 7005.
      EXPECT_GE(got[i].at, expected[i].second) << i;
      EXPECT_LE(got[i].at, expected[i].second + 5) << i;
    }
  }
  std::mutex marks_mutex;
  std::vector<uint64_t> marks;
};

using Dez600 = Titan<DEZ600BASE>;
using Dir461 = Titan<DIR461BASE>;
using Vor411 = Titan<VOR411ERISBASE>;

// Looks at the bases as constructed, with no camera opened, so these are the values the later
// set-up starts from.
TEST(Titan_Sensors, ConstructionSetsEachSensor) {
  struct Case {
    std::unique_ptr<Titan_Sensor> base;
    uint32_t w, h, left, top;
    double chipw, chiph;
  };
  // The chip sizes follow from the 3.76 pixel: 9600 x 3.76 / 1000 = 36.096 and 6422 x 3.76 / 1000
  // = 24.14672. A changed image size therefore needs its chip size changed with it.
  Case cases[] = {
      {std::make_unique<DEZ600BASE>(), 9600, 6422, 24, 34, 36.096, 24.14672},
      {std::make_unique<DIR461BASE>(), 11760, 8842, 24, 34, 44.2176, 33.24592},
      {std::make_unique<VOR411ERISBASE>(), 14304, 10748, 58, 92, 53.78304, 40.41248},
  };
  for (const Case& c : cases) {
    const Titan_Sensor& b = *c.base;
    SCOPED_TRACE(c.w);
    EXPECT_EQ(b.ccdimagew, c.w);
    EXPECT_EQ(b.ccdimageh, c.h);
    EXPECT_EQ(b.camx, c.w);
    EXPECT_EQ(b.camy, c.h);
    EXPECT_DOUBLE_EQ(b.ccdchipw, c.chipw);
    EXPECT_DOUBLE_EQ(b.ccdchiph, c.chiph);
    EXPECT_EQ(b.ccdpixelw, 3.76);
    EXPECT_EQ(b.usbep, 0x81);
    EXPECT_EQ(b.cambits, 16u);
    EXPECT_EQ(b.usbtraffic, 50u);
    EXPECT_EQ(b.camtime, 20000);
    EXPECT_EQ(b.camgain, 30);
    EXPECT_EQ(b.camoffset, 255);
    EXPECT_EQ(b.overscanLeft, static_cast<int32_t>(c.left));
    EXPECT_EQ(b.overscanTop, static_cast<int32_t>(c.top));
    EXPECT_EQ(b.onlyStartX, c.left);
    EXPECT_EQ(b.onlyStartY, c.top);
    // What remains beside the overscan: for the first case 9600 - 24 = 9576 columns and 6422 - 34
    // = 6388 rows. The 2x2 areas in the geometry test are halves of these.
    EXPECT_EQ(b.onlySizeX, c.w - c.left);
    EXPECT_EQ(b.onlySizeY, c.h - c.top);
    EXPECT_EQ(b.overScanSizeX + b.overScanSizeY, 0u);
    EXPECT_EQ(b.flagquit.load(), 1);
    EXPECT_EQ(b.updateskipframes, 1);
    EXPECT_EQ(b.readmode, 0u);
    EXPECT_EQ(b.imageOSD, 0);
    // Construction assumes no chamber sensors; InitChipRegs finds them by asking the camera for
    // status blocks 2 and 7, as the Titan_Status tests show.
    EXPECT_EQ(b.hasHumiditySensor + b.hasPressureSensor, 0);
  }
}

// The controls sent again are the constructor's own values: the offset 255 goes out as 255 x 16 =
// 4080 = 0x0FF0, the traffic as 50. Changing a default in the base changes the bytes expected
// here.
TEST_F(Dez600, InitialisationSetsTheModeAndSendsTheControlsAgain) {
  struct Case {
    bool live;
    uint32_t read_mode;
    uint8_t mode_byte, last;
  };
  // The mode byte follows the stream mode, 0 for live and 1 for single frames. The last byte
  // depends on both settings: read mode 3 gives 3 either way, read mode 4 gives 1 live and 0
  // single. The live cases run first, while updateskipframes still has the constructor's 1; a
  // single-frame set-up leaves it at 0.
  for (const Case c : {Case{true, 4, 0, 1}, Case{true, 3, 0, 3}, Case{false, 4, 1, 0}, Case{false, 3, 1, 3}}) {
    SCOPED_TRACE(::testing::Message() << (c.live ? "live" : "single") << " read mode " << c.read_mode);
    cam->streammode = c.live ? 1 : 0;
    ASSERT_EQ(cam->SetHVXCCDReadMode(handle, c.read_mode), 0u);
    // Cleared after the read mode is set, so that the list holds the writes of InitChipRegs alone.
    camera.clear_log();
    ASSERT_EQ(cam->InitChipRegs(handle), 0u);
    const Writes w = camera.writes();
    const Write a0 = low_level({0xA0, c.mode_byte, 0, 0, 0, 0, c.last});
    // The offset goes as sixteenths, the DDR on for single frames.
    const Write a8 = low_level({0xA8, 0x0F, 0xF0});
    const Write a5 = low_level({0xA5, 50});
    const Write a9 = low_level({0xA9, static_cast<uint8_t>(c.live ? 0 : 255)});
    if (c.live) {
      EXPECT_TRUE(in_order(w, {a0, a8, a5, a9, fpga(39, 5)}));
      EXPECT_EQ(count(w, fpga(98, 0)), 0u);
      EXPECT_EQ(cam->cambits, 8u);
      EXPECT_EQ(cam->updateskipframes, 1);
    } else {
      // The 5 s exposure, 0x004C4B40 us.
      EXPECT_TRUE(in_order(w, {a0, fpga(98, 0), low_level({0xA3, 0x00, 0x4C, 0x4B, 0x40}), a8, a5, a9, fpga(39, 5)}));
      // Single-frame set-up replaces the constructor's 20000 us with 5 s, the value carried by the
      // 0xA3 command above.
      EXPECT_EQ(cam->cambits, 16u);
      EXPECT_EQ(cam->camtime, 5000000);
      EXPECT_EQ(cam->updateskipframes, 0);
    }
    // Register 39 closes the set-up in both modes, so a step added to InitChipRegs belongs before
    // it.
    EXPECT_EQ(w.back(), fpga(39, 5));
  }
}

// The header is the 512 bytes that start at offset 4 of the frame. With GPS on they are moved down
// to offset 0, so frame[0] becomes sent[4]; the source overlaps the destination.
TEST_F(Dez600, TheGpsHeaderMovesToTheFrameStartOnlyWithGpsOn) {
  std::vector<uint8_t> frame(2048);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> sent = frame;
  cam->isGPSOn = 0;
  // 32 x 32 pixels of 16 bits are the 2048 bytes of the buffer. With GPS off the pixels stay as
  // sent, yet the log line with the first 18 bytes is still written.
  cam->PixelReAlignment(handle, frame.data(), 32, 32, 16, 0);
  EXPECT_EQ(frame, sent);
  EXPECT_TRUE(log.has("HVXCCD|DEZ600BASE|DEZ600BasePixelReAlignment|GPS|0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17"));
  cam->isGPSOn = 1;
  cam->PixelReAlignment(handle, frame.data(), 32, 32, 16, 0);
  for (size_t i = 0; i < 512; ++i) ASSERT_EQ(frame[i], sent[i + 4]) << i;
  EXPECT_TRUE(std::equal(frame.begin() + 512, frame.end(), sent.begin() + 512)) << "bytes from 512 on keep theirs";
  // A frame shorter than the header is left alone.
  std::vector<uint8_t> small(515, 7);
  // The move needs 4 + 512 = 516 bytes and this frame has 515. The differing byte at offset 4
  // makes a wrong move visible, since small[0] would turn from 7 into 1.
  small[4] = 1;
  cam->PixelReAlignment(handle, small.data(), 515, 1, 8, 0);
  EXPECT_EQ(small[0], 7);
}

// The steps share one camera and build on each other: the bin set halfway through decides the
// bounds checked after it, and the erased controls stay erased.
TEST_F(Dez600, GeometryOfSingleFramesAndLiveRows) {
  struct Case {
    bool live;
    uint32_t y, ysize;
    uint32_t rows, start_row;
  };
  // The chip output is the asked rows plus the 34 overscan rows, with a minimum of 300 for single
  // frames: 10 rows give 44 live but 300 single, and 6421 give 6455. The start row is 25 for y 0
  // and 27 for both y 1 and y 2.
  for (const Case c : {Case{false, 0, 10, 300, 25}, Case{true, 0, 10, 44, 25}, Case{false, 1, 6421, 6455, 27},
                       Case{false, 2, 10, 300, 27}, Case{false, 0, 6422, 6456, 25}}) {
    SCOPED_TRACE(::testing::Message() << c.live << " y " << c.y << " rows " << c.ysize);
    cam->streammode = c.live ? 1 : 0;
    camera.clear_log();
    ASSERT_EQ(cam->SetChipResolution(handle, 0, c.y, 9600, c.ysize), 0u);
    EXPECT_EQ(cam->chipoutputsizex, 9600u);
    EXPECT_EQ(cam->chipoutputsizey, c.rows);
    // The region stays at row 34 of the chip output whatever y is, because y goes to the camera in
    // the start row instead.
    EXPECT_EQ(cam->roiystart, 34u);
    EXPECT_EQ(cam->roiysize, c.ysize);
    // The bytes of one chip output, not of the asked region: at 16 bits 9600 x 300 x 2 = 5760000.
    EXPECT_EQ(cam->psize, 9600u * c.rows * cam->cambits / 8);
    // One command per geometry, with the row count in bytes 6 and 7, high byte first, and the
    // start row in byte 9: 300 rows are 0x01, 0x2C.
    EXPECT_EQ(commands(camera), (std::vector<std::vector<uint8_t>>{
                                    command({0xA2, 0, 0, 0, 0, 0, static_cast<uint8_t>(c.rows >> 8),
                                             static_cast<uint8_t>(c.rows), 0, static_cast<uint8_t>(c.start_row)})}));
  }
  // Overscan ignored: the region starts 24 columns in and overhangs, so it moves back.
  cam->streammode = 0;
  cam->ignoreoverscan = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 9600, 6422), 0u);
  // 24 + 9600 passes the 9600 columns by 24, so the start goes back to 0 and the width is kept.
  // The next region fits, 124 + 200, and keeps its shift of 24.
  EXPECT_EQ(cam->roixstart, 0u);
  EXPECT_EQ(cam->roixsize, 9600u);
  EXPECT_TRUE(log.has("HVXCCD|DEZ600BASE|SetChipResolution|roixstart 24 + roixsize 9600 > chipoutputsizex 9600"));
  ASSERT_EQ(cam->SetChipResolution(handle, 100, 0, 200, 10), 0u);
  EXPECT_EQ(cam->roixstart, 124u);
  // Put back so that the overscan shift does not enter the bounds checks below.
  cam->ignoreoverscan = 0;

  // Bins: the areas at 2x2; an unknown pair is 1x1; a bin the model does not offer stays.
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  uint32_t a[4];
  cam->GetEffectiveArea(&a[0], &a[1], &a[2], &a[3]);
  // The area left beside the overscan, halved: 24 / 2 = 12, 9576 / 2 = 4788 and 6388 / 2 = 3194.
  // The top stays 0.
  EXPECT_EQ((std::array<uint32_t, 4>{a[0], a[1], a[2], a[3]}), (std::array<uint32_t, 4>{12, 0, 4788, 3194}));
  cam->GetOverScanArea(&a[0], &a[1], &a[2], &a[3]);
  EXPECT_EQ((std::array<uint32_t, 4>{a[0], a[1], a[2], a[3]}), (std::array<uint32_t, 4>{0, 0, 5, 1597}));
  // The unbinned extent is bounded (in 64 bits): at bin 2 half the sensor is the most.
  const uint32_t before = cam->chipoutputsizey;
  // 4801 columns at bin 2 need 9602 of the sensor's 9600. In the next call 0x80000000 x 2 would
  // wrap to 0 in 32 bits and look like a valid region, which is why the bound is taken in 64 bits.
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 4801, 10), F);
  EXPECT_EQ(cam->SetChipResolution(handle, 0x80000000u, 0, 0x80000000u, 10), F);
  EXPECT_EQ(cam->chipoutputsizey, before) << "a refused region changes nothing";
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 4800, 3211), 0u);
  // The region is kept in unbinned pixels: 4800 asked at bin 2 are 9600 here.
  EXPECT_EQ(cam->roixsize, 9600u);
  cam->offers.erase(CAM_BIN3X3MODE);
  // A refused bin keeps the one in force, 2. The unequal pair below is accepted although 3x3 has
  // just been withdrawn, and sets 1x1.
  EXPECT_EQ(cam->SetChipBinMode(handle, 3, 3), F);
  EXPECT_EQ(cam->camxbin, 2u);
  EXPECT_EQ(cam->SetChipBinMode(handle, 3, 2), 0u);
  EXPECT_EQ(cam->camxbin, 1u);

  // Depths.
  struct Depth {
    uint32_t bits, result, cambits, chipbits;
  };
  // The order matters: the refused depth of 12 has to leave the values of the 32-bit case before
  // it. At 32 bits the chip output stays at 16, so the samples are widened on the host.
  for (const Depth d : {Depth{8, 0, 8, 8}, Depth{16, 0, 16, 16}, Depth{32, 0, 32, 16}, Depth{12, F, 32, 16}}) {
    camera.clear_log();
    EXPECT_EQ(cam->SetChipBitsMode(handle, d.bits), d.result) << d.bits;
    EXPECT_EQ(cam->cambits, d.cambits) << d.bits;
    EXPECT_EQ(cam->chipoutputbits, d.chipbits) << d.bits;
    // An accepted depth sends one command, a refused one sends none.
    EXPECT_EQ(commands(camera).size(), d.result == 0 ? 1u : 0u) << d.bits;
  }
  // Traffic needs the model's control 12.
  cam->offers.erase(CONTROL_USBTRAFFIC);
  EXPECT_EQ(cam->SetChipUSBTraffic(handle, 20), F);
  // Still the constructor's value: the refused 20 was not stored.
  EXPECT_EQ(cam->usbtraffic, 50u);
}

// The null handle works because these calls answer from the base's own tables and fields without
// talking to a camera.
TEST(Titan_Sensors, ReadModesOfTheThreeBases) {
  struct Case {
    std::unique_ptr<Titan_Sensor> base;
    std::vector<std::string> names;
    uint32_t w, h;
  };
  Case cases[] = {
      {std::make_unique<DEZ600BASE>(),
       {"PhotoGraphic DSO 16BIT", "High Gain Mode 16BIT", "Extend Fullwell Mode", "Extend Fullwell 2CMS",
        "14bit mode (Fiber Only)"},
       9600, 6422},
      {std::make_unique<DIR461BASE>(),
       {"PhotoGraphic DSO 16BIT", "High Gain Mode 16BIT", "Extend Fullwell Mode", "Extend Fullwell 2CMS"}, 11760, 8842},
      {std::make_unique<VOR411ERISBASE>(),
       {"Full Frame Read Mode #0", "Full Frame Read Mode #1", "Full Frame Read Mode #2", "Full Frame Read Mode #3",
        "Full Frame Read Mode #4", "Full Frame Read Mode #5", "Full Frame Read Mode #6", "Full Frame Read Mode #7",
        "2CMS MODE"},
       14304, 10748},
  };
  for (Case& c : cases) {
    Titan_Sensor& b = *c.base;
    uint32_t n = 0;
    ASSERT_EQ(b.GetHVXCCDNumberOfReadModes(nullptr, &n), 0u);
    ASSERT_EQ(n, c.names.size());
    // Runs one past the last mode on purpose, so that the final round checks the answer for an
    // unknown one: F, the name NON-EXIST and a size of 0 x 0.
    for (uint32_t m = 0; m <= n; ++m) {
      char name[64];
      // Filled with a letter so that the method has to write the terminator itself; the sizes
      // start at 1 so that the 0 of an unknown mode is seen to be written.
      std::memset(name, 'x', sizeof name);
      uint32_t w = 1, h = 1;
      const bool known = m < n;
      EXPECT_EQ(b.GetHVXCCDReadModeName(nullptr, m, name), known ? 0u : F);
      EXPECT_STREQ(name, known ? c.names[m].c_str() : "NON-EXIST");
      EXPECT_EQ(b.GetHVXCCDReadModeResolution(nullptr, m, &w, &h), known ? 0u : F);
      EXPECT_EQ(w, known ? c.w : 0u);
      EXPECT_EQ(h, known ? c.h : 0u);
    }
    // Stores the highest valid index first, so that the refused n below would show if it replaced
    // it.
    ASSERT_EQ(b.SetHVXCCDReadMode(nullptr, n - 1), 0u);
    EXPECT_EQ(b.SetHVXCCDReadMode(nullptr, n), F);
    uint32_t mode = 0;
    ASSERT_EQ(b.GetHVXCCDReadMode(nullptr, &mode), 0u);
    EXPECT_EQ(mode, n - 1) << "an unknown mode is not stored";
  }
}

// The limit lies just above 10 s. At exactly 10000000 us the normal state is written at once; one
// microsecond more enters the other state after 2000 ms and leaves it at 10000 - 3000 = 7000 ms,
// before the exposure ends.
TEST_F(Dez600, TheExposureThreadHoldsTheLowDarkCurrentStateOnTheClock) {
  check_thread(10000000, {{fpga(49, 1), 0}, {sensor(0x81, 414, 0), 0}});
  check_thread(10000001,
               {{sensor(0x81, 414, 4), 2000}, {fpga(49, 0), 2000}, {fpga(49, 1), 7000}, {sensor(0x81, 414, 0), 7000}});
}

// On entry only FPGA register 49 is written, with no 4 for sensor register 414, though 414 still
// gets its 0 on leaving. At 20 s the state runs from 2000 ms to 20000 - 3000 = 17000 ms.
TEST_F(Dir461, TheLongExposureStateIsTheFpgasAlone) {
  check_thread(20000000, {{fpga(49, 0), 2000}, {fpga(49, 1), 17000}, {sensor(0x81, 414, 0), 17000}});
  check_thread(5000000, {{fpga(49, 1), 0}, {sensor(0x81, 414, 0), 0}});
}

// This base enters the state 3000 ms into the exposure and leaves it 2000 ms before the end, 20000
// - 2000 = 18000 ms. A short exposure makes no FPGA or sensor write at all, where the other two
// bases write the normal state at once.
TEST_F(Vor411, ShortExposuresWriteNothingAndLongOnesLeadBy3s) {
  check_thread(5000000, {});
  check_thread(20000000,
               {{sensor(0x81, 414, 4), 3000}, {fpga(49, 0), 3000}, {fpga(49, 1), 18000}, {sensor(0x81, 414, 0), 18000}});
}

TEST_F(Dez600, TheExposureThreadIsTheCamerasAndEndsWithItsDisconnect) {
  // A minute of exposure, in microseconds, so that the thread is still counting when the second
  // start and the disconnect arrive.
  cam->camtime = 60e6;
  clock.nap_when_sleeping(true);
  camera.clear_log();
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(cydev[0].countThreadRunning.load(), 1) << "raised before the thread starts";
  EXPECT_EQ(cam->singleframestate.load(), 1);
  EXPECT_EQ(count(camera.writes(), low_level({0xA6, 0})), 1u);
  // The repeated start is answered with success but leaves the running thread in place, so the
  // caller sees no error.
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u) << "a second start starts none";
  ASSERT_EQ(cam->DisConnectCamera(handle), 0u);
  // The disconnect has ended this handle, and TearDown takes null as the sign that there is
  // nothing left to cancel.
  handle = nullptr;
  // The count is back at 0 and the thread object is no longer joinable, so the disconnect waited
  // for the thread and did not just signal it. A joinable std::thread would end the program when
  // destroyed.
  EXPECT_EQ(cydev[0].countThreadRunning.load(), 0);
  EXPECT_FALSE(cam->exposurethread.joinable());
  clock.nap_when_sleeping(false);
}

TEST_F(Dez600, LiveFramesComeThroughTheEngineUntilTheStop) {
  cam->camtype = 4061;  // the family's type: the engine reads its stream endpoint
  cam->streammode = 1;
  // Depth and geometry come before the buffers and the start, because together they fix the frame
  // length: 10 + 34 = 44 rows of 9600 bytes at 8 bits, 422400 bytes.
  ASSERT_EQ(cam->SetChipBitsMode(handle, 8), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 64, 10), 0u);
  ASSERT_EQ(cam->chipoutputsizey, 44u);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  stream_frames(camera, 9600 * 44);
  ASSERT_EQ(cam->BeginLiveExposure(handle), 0u);
  EXPECT_EQ(cam->liverunning.load(), 1);
  // The engine is set to the whole chip output, not to the 64 x 10 region; the region is cut out
  // when a frame is delivered.
  EXPECT_EQ(cydev[0].frameLen, 9600u * 44);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  std::vector<uint8_t> frame(64 * 10, 0);
  ASSERT_TRUE(eventually([&] { return cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({64, 10, 8, 1}));
  // The rows below the 34 overscan rows, from the first column.
  const auto region = [](const std::vector<uint8_t>& body) {
    // Cuts the same window out of a sent frame as the camera object has to: column 0, row 34, 64 x
    // 10.
    return hvx_reference::cut(queued_frame(body, false), 9600, 0, 34, 64, 10);
  };
  EXPECT_GE(frame_of(frame, region, 9600 * 44), 0);
  ASSERT_EQ(cam->StopLiveExposure(handle), 0u);
  EXPECT_EQ(cam->liverunning.load(), 0);
  EXPECT_EQ(cam->flagquit.load(), 1);
  // The remembered size and depth are zeroed at the stop. If they were kept, the same geometry set
  // again could pass for already programmed.
  EXPECT_EQ(cam->lastxsize + cam->lastysize + cam->lastcambits, 0u) << "the next geometry is programmed again";
}

TEST_F(Dez600, ExternalTriggerClearsTheDdrInsteadOfStarting) {
  // Set directly and not through SetTrigerMode, which would run the whole trigger program and its
  // pauses first.
  cam->trigermodeon = 1;
  cam->camtime = 1000;
  camera.clear_log();
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  // The cancel comes before the log is read, because the exposure-time thread may still be adding
  // requests to it.
  cam->CancelExposingAndReadout(handle);
  const Writes w = camera.writes();
  EXPECT_EQ(count(w, low_level({0xA6, 0})), 0u);
  // A pulse on register 63, low, high, low, takes the place of the 0xA6 start command.
  EXPECT_TRUE(in_order(w, {fpga(63, 0), fpga(63, 1), fpga(63, 0)}));
}

// Each operation and the register writes it makes, with the clock's advance over it.
TEST_F(Dez600, BurstRawAccessGpsAndTriggerPrograms) {
  struct Case {
    const char* name;
    std::function<uint32_t()> run;
    Writes expected;
    uint64_t pause_ms;
    uint32_t result;
  };
  // The default filter of 100 us counts 2 500 000.
  // (The log joins 41-44, 45-46 and 50-51 into one value, most significant byte first.)
  const auto filter = [](uint32_t count) {
    Writes w{fpga(144, 0)};
    for (int i = 0; i < 4; ++i) w.push_back(fpga(static_cast<uint16_t>(145 + i), count >> (24 - 8 * i) & 0xFF));
    return w;
  };
  // The two low-high pulses on register 35 come after the rest of the program. The 1400 ms
  // expected for this row are the pauses within the whole of it.
  const Writes trigger_on = join({{fpga(58, 13), low_level({0xAB, 1}), fpga(39, 2), fpga(142, 1), fpga(50, 51, 0x100),
                                   fpga(52, 3), fpga(57, 1)},
                                  filter(2500000),
                                  {fpga(35, 0), fpga(35, 1), fpga(35, 0), fpga(35, 1)}});
  // The rows depend on their order. Switching the trigger on expects the default filter, so it
  // comes before the two filter rows that change it. One microsecond counts 25000: a filter of 0
  // is raised to 1, and 200000 is held at 100000, 2500000000 counts, since 5000000000 would not
  // fit in 32 bits.
  const Case cases[] = {
      {"writeFPGA1", [&] { return cam->writeFPGA1(handle, 7); }, {fpga(50, 7)}, 0, 0},
      {"BurstModeEnd", [&] { return cam->BurstModeEnd(handle, 0x1234); }, {fpga(51, 0x12), fpga(52, 0x34)}, 0, 0},
      {"EnableBurstCountFun", [&] { return cam->EnableBurstCountFun(handle, 9); }, {fpga(56, 1)}, 0, 0},
      {"EnableBurstMode on", [&] { return cam->EnableBurstMode(handle, 1); }, {fpga(57, 1)}, 0, 0},
      {"ResetFrameCounter", [&] { return cam->ResetFrameCounter(handle); }, {}, 0, F},
      {"SetBurstIDLE", [&] { return cam->SetBurstIDLE(handle); }, {fpga(35, 0)}, 0, 0},
      {"ReleaseBurstIDLE", [&] { return cam->ReleaseBurstIDLE(handle); }, {fpga(35, 1)}, 0, 0},
      {"SetBurstModePatchNumber", [&] { return cam->SetBurstModePatchNumber(handle, 0x01020304); },
       {fpga(41, 44, 0x01020304)}, 0, 0},
      {"SetEnableLiveModeAntiRBI", [&] { return cam->SetEnableLiveModeAntiRBI(handle, 0xABCD); },
       {fpga(45, 46, 0xABCD)}, 0, 0},
      {"SetWriteFPGA", [&] { return cam->SetWriteFPGA(handle, 0, 77, 5); }, {fpga(77, 5)}, 0, 0},
      {"SetWriteFPGA selector", [&] { return cam->SetWriteFPGA(handle, 1, 77, 5); }, {}, 0, F},
      {"SetWriteCMOS", [&] { return cam->SetWriteCMOS(handle, 3, 300, 9); }, {sensor(0x81, 300, 9)}, 0, 0},
      {"SetDDR fraction", [&] { return cam->SetDDR(handle, 0.25); }, {low_level({0xA9, 255})}, 0, 0},
      {"SetDDR off", [&] { return cam->SetDDR(handle, 0); }, {low_level({0xA9, 0})}, 0, 0},
      {"SetGPSOn", [&] { return cam->SetGPSOn(handle, 1); }, {fpga(142, 1), fpga(39, 1), fpga(56, 1), fpga(35, 1)}, 0, 0},
      {"SetGPSOn off", [&] { return cam->SetGPSOn(handle, 0); }, {fpga(142, 0), fpga(39, 1), fpga(56, 0), fpga(35, 0)}, 0, 0},
      {"trigger on", [&] { return cam->SetTrigerMode(handle, 1); }, trigger_on, 1400, 0},
      {"trigger out", [&] { return cam->EnableTrigerOut(handle); },
       {fpga(58, 13), fpga(39, 2), fpga(142, 1), low_level({0xAB, 1})}, 0, 0},
      {"soft trigger", [&] { return cam->SendSoftTriger2Cam(handle); }, {fpga(35, 0), fpga(35, 1)}, 200, 0},
      {"trigger mode 2", [&] { return cam->SetTrigerMode(handle, 2); }, {}, 0, F},
      {"trigger function 2 is off (single frames)", [&] { return cam->SetTrigerFunction(handle, 2); },
       {fpga(45, 46, 0), fpga(39, 5), fpga(50, 51, 0x100), fpga(52, 3), fpga(58, 0)}, 0, 0},
      {"filter 0", [&] { return cam->SetTrigerFilterExposure(handle, 0); }, filter(25000), 0, 0},
      {"filter 200000", [&] { return cam->SetTrigerFilterExposure(handle, 200000); }, filter(2500000000u), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera.clear_log();
    const uint64_t start = clock.now_ms();
    EXPECT_EQ(c.run(), c.result);
    EXPECT_EQ(camera.writes(), c.expected);
    // The operation has to take at least its pauses on the virtual clock and at most 50 ms more,
    // so a lost wait and an added one both fail.
    EXPECT_GE(clock.now_ms() - start, c.pause_ms);
    EXPECT_LE(clock.now_ms() - start, c.pause_ms + 50);
  }
  // The state the rows above leave behind: the filter at its upper limit instead of the 200000
  // asked for, and the trigger switched off again by trigger function 2.
  EXPECT_EQ(cam->trigerFilterTime, 100000u);
  EXPECT_EQ(cam->trigermodeon, 0);
  EXPECT_EQ(cam->updateskipframes, 0) << "burst mode delivers every frame";
  // Filled with 9 so that both results are seen to be written: the four bytes of registers 200 to
  // 203 for selector 0, and zeros for the refused selector 1, which also must not leave the
  // earlier version standing.
  uint8_t version[4] = {9, 9, 9, 9};
  camera.fpga[200] = 1, camera.fpga[201] = 2, camera.fpga[202] = 3, camera.fpga[203] = 4;
  ASSERT_EQ(cam->GetFPGAVersion(handle, 0, version), 0u);
  EXPECT_EQ((std::vector<uint8_t>(version, version + 4)), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(cam->GetFPGAVersion(handle, 1, version), F);
  EXPECT_EQ((std::vector<uint8_t>(version, version + 4)), (std::vector<uint8_t>{0, 0, 0, 0}));
  char name[32];
  EXPECT_EQ(cam->GetTrigerModeName(handle, 0, name), 0u);
  EXPECT_STREQ(name, "GPIO Mode");
  EXPECT_EQ(cam->GetTrigerModeName(handle, 1, name), F);
  // This base has no trigger interface to choose, while the DIR461 base accepts 0 and 1.
  EXPECT_EQ(cam->SetTrigerInterface(handle, 1), F);
}

TEST_F(Dir461, TriggerOnInterfaceZeroMarksItsInput) {
  struct Case {
    uint32_t interface;
    Writes fpga58;
  };
  // Interface 0 writes register 58 twice, first 13 and then 29, which is 13 with bit 4 added;
  // interface 1 stops at 13. The interface has to be chosen before the trigger is switched on,
  // since this is where it takes effect.
  for (const Case& c : {Case{0, {fpga(58, 13), fpga(58, 29)}}, Case{1, {fpga(58, 13)}}}) {
    ASSERT_EQ(cam->SetTrigerInterface(handle, c.interface), 0u);
    camera.clear_log();
    ASSERT_EQ(cam->SetTrigerMode(handle, 1), 0u);
    // Keeps the writes to register 58 alone, as the rest of the trigger program does not depend on
    // what is tested here.
    Writes got;
    for (const Write& w : camera.writes())
      if (w.to == To::fpga && w.reg == 58) got.push_back(w);
    EXPECT_EQ(got, c.fpga58) << c.interface;
  }
  EXPECT_EQ(cam->SetTrigerInterface(handle, 2), F);
  char name[32];
  ASSERT_EQ(cam->GetTrigerModeName(handle, 0, name), 0u);
  EXPECT_STREQ(name, "SMA Mode");
  camera.clear_log();
  // Raw sensor writes are refused by this base and nothing reaches the camera, unlike the DEZ600,
  // which sends them.
  EXPECT_EQ(cam->SetWriteCMOS(handle, 0, 5, 5), F);
  EXPECT_EQ(camera.writes(), Writes{});
}

TEST_F(Dir461, WithoutChamberSensorsHumidityAndPressureAnswerNothing) {
  cam->streammode = 0;
  // The set-up looks for the chamber sensors. No status block has been given to the simulated
  // camera, so none is found and the reads below have to fail.
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  for (auto read : {&DIR461BASE::GetHumidity, &DIR461BASE::GetPressure}) {
    // Starts at 5 so that the 0 afterwards shows the output being cleared on failure and not left
    // alone.
    double value = 5;
    EXPECT_EQ(((*cam).*read)(handle, &value), F);
    EXPECT_EQ(value, 0);
  }
  EXPECT_TRUE(log.has("HVXCCD|DIR461BASE|GetChipHumidity|no sensor"));
}

TEST_F(Dir461, AntiBlackGlowFromTheIniFileIsAnnounced) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("hvx_dir461_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto previous = std::filesystem::current_path();
  // The stream is a temporary that closes at the end of this statement, so the file is complete on
  // disk before the configuration is read.
  std::ofstream(dir / "hvxccd.ini") << "[user_config]\nanti_black_glow=1\n";
  // The ini file is found through the working directory, which belongs to the whole process; it is
  // therefore changed just for the load and put back at once.
  std::filesystem::current_path(dir);
  hvxccd_loadConfig();
  std::filesystem::current_path(previous);
  ASSERT_EQ(anti_black_glow.load(), 1);
  // The log has to be empty here, so that the first request found below is also the first of the
  // set-up.
  camera.clear_log();
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_TRUE(log.has("HVXCCD|DIR461BASE|InitChipRegs|warning enable  anti_black_glow"));
  // The request is status block 15, asked before anything else of the set-up.
  const auto requests = camera.control_requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().setup.request, 0xD5);
  EXPECT_EQ(requests.front().setup.index, 15);
  // The setting is global and would carry over into other tests. The second set-up then shows that
  // block 15 is asked for because of the key.
  hvxccd_resetConfig();
  camera.clear_log();
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  for (const auto& r : camera.requests_of(0xD5)) EXPECT_NE(r.setup.index, 15) << "without the key no block 15";
  std::filesystem::remove_all(dir);
}

// The status blocks of a camera that answers them (request 0xD5, the block in the index).
template <typename Fixture>
class Titan_Status : public Fixture {
 protected:
  // A full 64-byte status block, the length InitChipRegs asks for, with zeros after the head.
  static std::array<uint8_t, 64> block(std::initializer_list<uint8_t> head) {
    std::array<uint8_t, 64> b{};
    std::copy(head.begin(), head.end(), b.begin());
    return b;
  }
  static constexpr bool kDez600 = std::is_same_v<Fixture, Dez600>;
  static constexpr bool kDir461 = std::is_same_v<Fixture, Dir461>;
  // Where the chamber readings are logged from: the DEZ600 asks the family's sensors.
  static std::string unit() { return kDez600 ? "VIR5AZIRADEZOZU" : kDir461 ? "DIR461BASE" : "VOR411ERISBASE"; }
};
using Titan_Bases = ::testing::Types<Dez600, Dir461, Vor411>;
// Each TYPED_TEST below runs once per fixture. Since the base class depends on the type parameter,
// its members have to be reached through this.
TYPED_TEST_SUITE(Titan_Status, Titan_Bases);

// Follows the sensors from the set-up that finds them to the readings, the pump and the failed
// reads. The order matters, because the readings rely on what InitChipRegs found.
TYPED_TEST(Titan_Status, ChamberSensorsThatAnswerAreFoundReadAndPumped) {
  auto& camera = this->camera;
  auto& cam = *this->cam;
  hvxccd_handle* handle = this->handle;
  // A first byte of 1 in blocks 2 and 7 reports a sensor as present. The readings are in blocks 1
  // and 8, high byte first: 0x1234 = 4660 in hundredths is 46.60, and 0x270F = 9999 in tenths is
  // 999.9.
  camera.sensor_blocks[2] = this->block({1});
  camera.sensor_blocks[7] = this->block({1});
  camera.sensor_blocks[1] = this->block({0x12, 0x34});  // 46.60 %
  camera.sensor_blocks[8] = this->block({0x27, 0x0F});  // 999.9
  cam.streammode = 0;
  camera.clear_log();
  ASSERT_EQ(cam.InitChipRegs(handle), 0u);
  std::multiset<uint16_t> asked;
  for (const auto& r : camera.requests_of(0xD5)) {
    EXPECT_EQ(r.setup.value, 0);
    EXPECT_EQ(r.setup.length, 64);
    asked.insert(r.setup.index);
  }
  // A multiset, so that a block asked for twice would show: the set-up asks once for each sensor
  // and reads no other block.
  EXPECT_EQ(asked, (std::multiset<uint16_t>{2, 7}));
  double humidity = 0, pressure = 0;
  EXPECT_EQ(cam.GetHumidity(handle, &humidity), 0u);
  EXPECT_DOUBLE_EQ(humidity, 46.6);
  EXPECT_EQ(cam.GetPressure(handle, &pressure), 0u);
  EXPECT_DOUBLE_EQ(pressure, 999.9);
  EXPECT_TRUE(this->log.has("HVXCCD|" + this->unit() + "|GetChipHumidity|has sensor|humidity is 46.600000"));
  EXPECT_TRUE(this->log.has("HVXCCD|" + this->unit() + "|GetChipPressure|has sensor|pressure is 999.900000"));

  // The pump is the sensor bases' own; the DEZ600 has none.
  camera.clear_log();
  if (this->kDez600) {
    EXPECT_EQ(cam.SetChamberCyclePump(handle, 2), F);
    EXPECT_EQ(camera.writes(), Writes{});
  } else {
    EXPECT_EQ(cam.SetChamberCyclePump(handle, 2), 0u);
    EXPECT_EQ(camera.writes(), (Writes{low_level({0xAE, 2})}));
    EXPECT_TRUE(this->log.has("HVXCCD|" + this->unit() + "|SetChamberCyclePump|SetChamberCyclePump | i = 2"));
  }

  // A reading the camera does not give is a failure, not a value of 0.
  camera.faults.push_back({.request = 0xD5, .error = LIBUSB_ERROR_PIPE});
  // The sensor has been found by now, so this failure comes from the reading itself. The 9 has to
  // become 0 along with the error result.
  humidity = 9;
  EXPECT_EQ(cam.GetHumidity(handle, &humidity), F);
  EXPECT_EQ(humidity, 0.0);

  // A block the camera stalls leaves the caller's bytes as they were.
  camera.faults.push_back({.request = 0xD5, .error = LIBUSB_ERROR_PIPE});
  std::array<uint8_t, 64> prepared{};
  // The pattern would show a buffer cleared to 0 as well as one partly filled. Both failed reads
  // use the same array, so the one comparison at the end covers them. GetHumidity differs here: it
  // sets its output to 0 on failure.
  prepared.fill(0xA5);
  EXPECT_NE(cam.readStatusD5(handle, 1, prepared.data()), 0);
  EXPECT_NE(cam.readStatusD5(handle, 3, prepared.data()), 0) << "a block the camera does not have";
  std::array<uint8_t, 64> untouched{};
  untouched.fill(0xA5);
  EXPECT_EQ(prepared, untouched);
}

// Six 32-bit words, high byte first, then a flag in byte 32. The values with the top bit set, such
// as 0x80000001, would expose a signed or wrongly ordered conversion.
TYPED_TEST(Titan_Status, ThePreciseExposureRecordIsUnpackedFromBlock14) {
  auto& camera = this->camera;
  auto& cam = *this->cam;
  hvxccd_handle* handle = this->handle;
  std::array<uint8_t, 64> record{};
  const uint8_t words_bytes[24] = {0x00, 0x00, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFE,
                                   0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0xDE, 0xAD, 0xBE, 0xEF};
  std::copy(std::begin(words_bytes), std::end(words_bytes), record.begin());
  // Byte 24 follows directly after the words and is not the flag; with 0x55 there, a flag read
  // from that place would not come out as 7.
  record[24] = 0x55;
  record[32] = 7;
  camera.sensor_blocks[14] = record;
  const std::array<uint32_t, 6> expected{256, 0x12345678, 0xFFFFFFFE, 0x80000001, 1, 0xDEADBEEF};
  std::array<uint32_t, 6> w{};
  uint8_t flag = 0;
  const auto read = [&] {
    return cam.GetPreciseExposureInfo(handle, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &flag);
  };
  camera.clear_log();
  // Returns here because the rest applies to the two bases that read block 14; this one answers
  // without a request to the camera.
  if (this->kDir461) {
    // The DIR461 base keeps the family's answer.
    EXPECT_EQ(read(), F);
    EXPECT_TRUE(camera.requests.empty());
    EXPECT_TRUE(this->log.has("HVXCCD|HVXBASE|GetPreciseExposureInfo|Not implemented"));
    return;
  }
  ASSERT_EQ(read(), 0u);
  EXPECT_EQ(w, expected);
  EXPECT_EQ(flag, 7);
  const auto reads = camera.requests_of(0xD5);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].setup.index, 14);
  const std::string bytes_line = "HVXCCD|VOR411ERISBASE|GetPreciseExposureInfo|GetPreciseExposureInfo | 18 52 86 120";
  // 18 52 86 120 are the bytes 0x12, 0x34, 0x56, 0x78 of the second word. The DIR461 has already
  // returned, so the line is expected from the VOR411 and must be absent for the DEZ600.
  EXPECT_EQ(this->log.has(bytes_line), !this->kDez600);
  // Outputs not asked for are skipped; the C API hands out the first four words.
  EXPECT_EQ(cam.GetPreciseExposureInfo(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
  std::array<uint32_t, 4> api{};
  EXPECT_EQ(GetHVXCCDPreciseExposureInfo(handle, &api[0], &api[1], &api[2], &api[3]), 0u);
  EXPECT_EQ(api, (std::array<uint32_t, 4>{expected[0], expected[1], expected[2], expected[3]}));
  // Without an answer the read's failure comes back, and no stale record.
  camera.sensor_blocks.erase(14);
  // Filled with 9 so that the zeros afterwards show each output being cleared when the read fails.
  w.fill(9);
  flag = 9;
  EXPECT_EQ(read(), F);
  EXPECT_EQ(w, (std::array<uint32_t, 6>{}));
  EXPECT_EQ(flag, 0);
}

TEST_F(Vor411, GeometryStartRowsAndDdrQueries) {
  struct Case {
    uint32_t y, start_row;
  };
  // The start row moves one for one with y, 81 and then 82, while the DEZ600 goes from 25 to 27
  // for y 1.
  for (const Case c : {Case{0, 81}, Case{1, 82}}) {
    camera.clear_log();
    ASSERT_EQ(cam->SetChipResolution(handle, 0, c.y, 14304, 10), 0u);
    ASSERT_EQ(commands(camera).size(), 1u);
    EXPECT_EQ(commands(camera)[0][9], c.start_row);
  }
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 14304, 10748), 0u);
  // 10748 rows plus the 92 overscan rows.
  EXPECT_EQ(cam->chipoutputsizey, 10840u);
  EXPECT_EQ((std::array<uint32_t, 4>{cam->roixstart, cam->roiystart, cam->roixsize, cam->roiysize}),
            (std::array<uint32_t, 4>{0, 92, 14304, 10748}));
  // An overhanging region moves back and is never widened.
  cam->ignoreoverscan = 1;
  // With the 58 overscan columns the region would run from 14058 to 14358, past the 14304 columns,
  // so it moves back to 14304 - 300 = 14004. The focus fields keep the 14000 the caller gave.
  ASSERT_EQ(cam->SetChipResolution(handle, 14000, 0, 300, 10), 0u);
  EXPECT_EQ(cam->roixstart, 14004u);
  EXPECT_EQ(cam->roixsize, 300u);
  EXPECT_EQ((std::array<uint32_t, 4>{cam->focusStartX, cam->focusStartY, cam->focusSizeX, cam->focusSizeY}),
            (std::array<uint32_t, 4>{14000, 0, 300, 10}));
  camera.clear_log();
  EXPECT_EQ(cam->GetDDRBufferValue(handle), 0);
  EXPECT_EQ(camera.requests.size(), 0u) << "single frames ask nothing";
  ASSERT_EQ(cam->SetDDR(handle, 0), 0u);
  EXPECT_EQ(cam->GetDDR(handle), 0u);
  // The modes run from 0 to 8, so 9 is the first one refused and the stored mode stays 0.
  EXPECT_EQ(cam->SetHVXCCDReadMode(handle, 9), F);
  EXPECT_EQ(cam->readmode, 0u);
  ASSERT_EQ(cam->SetHVXCCDReadMode(handle, 8), 0u);
  camera.clear_log();
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(count(camera.writes(), low_level({0xA0, 1, 0, 0, 0, 0, 3})), 1u);
  // The set-up for single frames switches the DDR on again although SetDDR(0) had turned it off.
  // The next line is another difference from the DEZ600, which writes register 98 at this point.
  EXPECT_EQ(cam->ddronoff, 1);
  EXPECT_EQ(count(camera.writes(), fpga(98, 0)), 0u);
}

// Single frames out of the DDR memory, whole frames of the 9600-column chip output.
class Dez600_Big_Buffers : public Dez600 {
 protected:
  void SetUp() override {
    Dez600::SetUp();
    // Room for the smallest single-frame chip output, 300 rows of 9600, at 4 bytes a pixel, plus
    // 64 KiB. It has to be set before InitImageBuffers, and a test that needs more than 300 rows
    // would need more here.
    cam->memory = 9600u * 300 * 4 + (64u << 10);
    ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  }
  // One frame in the DDR: the fill level, the FPGA's word with the 2048-byte units above bit 6.
  void hold_frame(uint32_t bytes, Sim::SimHvxCamera::Frame_Change change = {}) {
    ddr_one_frame(camera, bytes, 6, change);
  }
  // The bytes the simulated camera sends for such a frame, to work out the expected image from;
  // the size has to be the one given to hold_frame.
  std::vector<uint8_t> held_frame(uint32_t bytes) const { return ddr_one_frame_sent(camera, bytes); }
};

// Builds the expected image from the sent bytes on its own, by cutting, summing and widening, and
// compares it byte for byte with what GetSingleFrame delivers.
TEST_F(Dez600_Big_Buffers, TheDeliveredImageIsTheRegionOfTheSentFrameInHostOrder) {
  struct Case {
    const char* name;
    uint32_t bits, x, y, w, h, bin;
    bool gps;
  };
  const Case cases[] = {
      {"16 bits", 16, 100, 3, 64, 10, 1, false},
      {"32 bits", 32, 0, 0, 40, 6, 1, false},
      {"binned 2x2", 16, 8, 2, 32, 4, 2, false},
      {"GPS header", 16, 0, 0, 600, 8, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cam->streammode = 0;
    // Bin and depth come before the resolution, because the geometry is worked out from both.
    ASSERT_EQ(cam->SetChipBinMode(handle, c.bin, c.bin), 0u);
    ASSERT_EQ(cam->SetChipBitsMode(handle, c.bits), 0u);
    cam->isGPSOn = c.gps ? 1 : 0;
    ASSERT_EQ(cam->SetChipResolution(handle, c.x, c.y, c.w, c.h), 0u);
    ASSERT_EQ(cam->chipoutputsizey, 300u);
    // Two bytes a sample in each case, the 32-bit one included, as the chip output stays at 16
    // bits. The 300 rows checked above are what makes this length right.
    const uint32_t bytes = 9600 * 300 * 2;
    hold_frame(bytes);
    cam->flagquit = 0;
    // Sixteen bytes more than the image, filled with a pattern that has to survive the call.
    std::vector<uint8_t> frame(size_t{c.w} * c.h * c.bits / 8 + 16, 0x5A);
    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(bpp, c.bits);
    EXPECT_EQ(ch, 1u);
    std::vector<uint8_t> sent = held_frame(bytes);
    // The header is copied from offset 4 before the move below overwrites the start of the frame.
    const std::vector<uint8_t> header(sent.begin() + 4, sent.begin() + 4 + 9600);
    if (c.gps) std::memmove(sent.data(), sent.data() + 4, 512);
    const std::vector<uint16_t> samples = samples_from_camera(sent);
    // The window of the chip output: columns from x, rows from the 34 overscan rows on.
    const uint32_t ux = c.x * c.bin, uy = 34;
    std::vector<uint8_t> expected;
    for (uint32_t r = 0; r < c.h; ++r)
      for (uint32_t col = 0; col < c.w; ++col) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < c.bin; ++i)
          for (uint32_t j = 0; j < c.bin; ++j) sum += samples[size_t{uy + r * c.bin + i} * 9600 + ux + col * c.bin + j];
        // A bin is the sum of its samples held at 65535, not their mean: four samples of 20000
        // make 80000 and come out as 65535.
        const uint32_t v = c.bin == 1 ? sum : std::min<uint32_t>(sum, 65535);
        // Low byte first, and a 32-bit pixel is the sample widened with zeros: 0x1234 becomes 34
        // 12 00 00.
        for (uint32_t b = 0; b < c.bits / 8; ++b) expected.push_back(static_cast<uint8_t>(v >> (8 * b)));
      }
    if (c.gps) {
      // The header bytes in camera order over the start of the image.
      std::copy(sent.begin(), sent.begin() + 9600, expected.begin());
      EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 512, header.begin()));
    }
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.end() - 16), expected);
    EXPECT_EQ(std::vector<uint8_t>(frame.end() - 16, frame.end()), std::vector<uint8_t>(16, 0x5A))
        << "nothing past the delivered image";
    EXPECT_EQ(cam->singleframestate.load(), 5);
    ddr_forget(camera);
    // Takes the bin back to 1x1 so that the next case, and its geometry, does not start from this
    // one's.
    ASSERT_EQ(cam->SetChipBinMode(handle, 1, 1), 0u);
  }
}

TEST_F(Dez600_Big_Buffers, ADemosaicedBinnedFrameIsTheSizeReported) {
  cam->streammode = 0;
  cam->debayeronoff = 1;
  cam->debayerformat = 3;
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  ASSERT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 4, 2, 16, 4), 0u);
  hold_frame(9600 * 300 * 2);
  cam->flagquit = 0;
  // 16 x 4 pixels in 3 colour planes of 2 bytes are 384 bytes; the 64 after them are there to
  // catch an overrun.
  const size_t reported = size_t{16} * 4 * 3 * 2;
  std::vector<uint8_t> frame(reported + 64, 0x5A);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), 0u);
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({16, 4, 16, 3}));
  EXPECT_EQ(std::vector<uint8_t>(frame.begin() + static_cast<long>(reported), frame.end()),
            std::vector<uint8_t>(64, 0x5A))
      << "the colour planes are binned after the demosaic: nothing past the reported size";
  ddr_forget(camera);
}

// Both ways a read can break off have to give F and leave the caller's buffer untouched, so no
// part of a frame may be copied out before the read is complete.
TEST_F(Dez600_Big_Buffers, AFailedOrCancelledReadGivesNoFrame) {
  cam->streammode = 0;
  ASSERT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 64, 16), 0u);
  const uint32_t bytes = 9600 * 300 * 2;
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"a camera that falls silent", [&] { hold_frame(bytes, {.stop = true}); }},
      {"a cancel during the read",
       [&] {
         hold_frame(bytes);
         // Runs inside the read itself, on the first request it makes, so the cancel arrives after
         // GetSingleFrame has begun and not before.
         camera.during_request = [this] { cam->flagquit = 1; };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cancel case leaves flagquit at 1, so it is cleared for each case.
    cam->flagquit = 0;
    c.arrange();
    std::vector<uint8_t> frame(64 * 16 * 2, 0x5A);
    uint32_t w = 0, h = 0, bpp = 0, ch = 0;
    EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data()), F);
    EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0x5A)) << "the caller's buffer stays as it was";
    // Taken off before the simulated memory is reset, so that no later request sets flagquit
    // again.
    camera.during_request = {};
    ddr_forget(camera);
  }
}

// The largest base on the simulated PCIe card, opened through the API.
// The client's own model classes: the card's camera opens as the colour model.
class Vor411_Pcie_Big_Buffers : public Hvx_Pcie_Test {
 protected:
  VOR411ERISBASE* open_camera() { return open_pcie_camera_as<VOR411ERISBASE>(0xC414); }
};

TEST_F(Vor411_Pcie_Big_Buffers, TheReadCommandGoesOnTheCommandChannel) {
  VOR411ERISBASE* cam = open_camera();
  ASSERT_NE(cam, nullptr);
  expect_pass_through(*cam);
}

TEST_F(Vor411_Pcie_Big_Buffers, ACancelFromAnotherThreadEndsTheFrameWait) {
  VOR411ERISBASE* cam = open_camera();
  ASSERT_NE(cam, nullptr);
  // Buffers for the small region, not the whole sensor.
  const uint32_t bytes = 14304 * 300 * 2;
  single_frame_buffers(*cam, bytes);
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 64, 16), 0u);
  // The card's link is set to the chip output the geometry has just worked out, so this has to
  // follow SetChipResolution.
  ASSERT_EQ(InitSyncQCamSingle(pcie_link_of(handle), cam->chipoutputsizex, cam->chipoutputsizey, 16,
                               cam->chipoutputsizex * cam->chipoutputsizey * 2),
            0u);
  cam->flagquit = 0;
  std::vector<uint8_t> frame(64 * 16 * 2, 0x5A);
  std::atomic<uint64_t> cancelled_at{0};
  const uint64_t start = clock.now_ms();
  std::thread cancel([&] {
    // Once the read has polled the empty card a while, a cancel as from the API's other thread.
    while (clock.now_ms() < start + 100) std::this_thread::yield();
    // The time is stored before the flag is raised. The other way round, the read could end while
    // cancelled_at is still 0 and the difference below would be far too large.
    cancelled_at = clock.now_ms();
    cam->flagquit = 1;
  });
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  const uint32_t result = cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, frame.data());
  // Taken before the join, so that waiting for the helper thread does not count towards the 10 ms
  // allowed.
  const uint64_t ended = clock.now_ms();
  cancel.join();
  EXPECT_EQ(result, F);
  EXPECT_LE(ended - cancelled_at, 10u);
  EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0x5A));
}

}  // namespace
