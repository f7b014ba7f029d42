// The sensor bases of the 6088 x 4052 and 5056 x 3358 colour DDR cameras over the simulated
// camera: the start-up bursts (those with unknown values left out) and the settings after
// them, every replayed write with its FPGA pair, gains, offsets and readout clocks, readout
// windows and bins, the exposure timing of both modes, the dummy exposures after a window
// change with their DDR polls and the ways they end, single frames out of the DDR memory, and
// the model classes on the bases.

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "Hvx_Sensor_Test.h"
#include "sdk/hvxccd/src/HVX5III168BASE.h"
#include "sdk/hvxccd/src/HVX5III247BASE.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

using namespace hvx_sensor_test;
using Bytes = std::vector<uint8_t>;

// The result of a refused or failed call in these tests; success is 0.
constexpr uint32_t F = 0xFFFFFFFF;
constexpr uint16_t k2 = 2;  // the sensors' addressing form

// One sensor register write and its copy in the FPGA: register 160 + 2 * pair takes the sensor's
// register number and 161 + 2 * pair the value. Pair 3 therefore lies in FPGA registers 166 and
// 167.
Writes replayed(uint16_t reg, uint32_t value, uint16_t pair) {
  return {sensor(k2, reg, value), fpga(160 + 2 * pair, reg), fpga(161 + 2 * pair, value)};
}
// Wide settings go out low byte first, the high byte to the next sensor register and the next
// pair. replayed16(0x08, 0xFFF, 1) expects 0xFF for 0x08 in FPGA 162 and 163, then 0x0F for 0x09
// in 164 and 165. Such a setting takes up two pairs, so the setting behind it starts at pair + 2.
Writes replayed16(uint16_t reg, uint32_t value, uint16_t pair) {
  return join({replayed(reg, value & 0xFF, pair), replayed(reg + 1, value >> 8 & 0xFF, pair + 1)});
}
Write burst(Bytes values) { return vendor(0xBA, std::move(values), 2, 0); }

// The model's side: the controls it offers, and a setter that fails.
template <typename Base>
class Offering : public Sized<Base> {
 public:
  // A control missing from this set is refused by the setters that ask for it, as the 4x4 bin is
  // in WindowsAndBins.
  std::set<int> controls{2, 3, 4, 6, 7, 8, 10, 12, 21, 22};
  // When set, SetChipBitsMode fails before the base's code runs, so InitChipRegs meets a failing
  // setter without a camera fault.
  bool bits_fail = false;
  // Zero means the control is offered; the sense is the reverse of a boolean.
  uint32_t IsChipHasFunction(CONTROL_ID id) override { return controls.count(id) ? 0 : F; }
  uint32_t SetChipBitsMode(hvxccd_handle* h, uint32_t v) override { return bits_fail ? F : Base::SetChipBitsMode(h, v); }
};

// The base class depends on a template parameter, so its members need this-> in here. The tests
// run on the concrete aliases below and can name cam, camera and log directly.
template <typename Base>
class Colour_Ddr : public Hvx_Family_Test<Offering<Base>> {
 protected:
  using Fixture = Hvx_Family_Test<Offering<Base>>;
  Colour_Ddr() : Fixture(0xC247) { this->short_idle_waits(); }
  void SetUp() override {
    Fixture::SetUp();
    // Clearing this lengthens the sensor rows, which ExposureTimingOfBothModes makes use of.
    this->cam->is_superspeed = 1;
  }
  // Initialised in `live` or single-frame mode at `bits`, its logs cleared.
  void init(bool live, uint32_t bits = 16) {
    // The mode has to be in place before InitChipRegs, which derives the reported sensor size and
    // the first offset from it.
    this->cam->streammode = live ? 1 : 0;
    this->cam->cambits = bits;
    // A failing ASSERT leaves only this helper; the test that called it runs on.
    ASSERT_EQ(this->cam->InitChipRegs(this->handle), 0u);
    this->camera.clear_log();
    this->log.clear();
  }
  // Picks the table's vendor requests out of the write log and keeps their order, so the
  // comparison also catches a swapped or additional burst.
  Writes bursts() const {
    Writes out;
    for (const Write& w : this->camera.writes())
      if (w.to == Write::To::request && w.request == 0xBA) out.push_back(w);
    return out;
  }
};

using Hvx247 = Colour_Ddr<HVX5III247BASE>;
using Hvx168 = Colour_Ddr<HVX5III168BASE>;

TEST_F(Hvx247, InitialisationSendsTheKnownBurstsThenTheSettings) {
  cam->streammode = 0;
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->ccdimagew, cam->ccdimageh, cam->onlyStartX, cam->onlyStartY, cam->onlySizeX,
                                   cam->onlySizeY}),
            std::vector<uint32_t>({6088, 4052, 56, 28, 6024, 4024}));
  EXPECT_DOUBLE_EQ(cam->ccdchipw, 6088 * 3.91 / 1000);
  const Writes w = camera.writes();
  // Of the 24 bursts only those whose values are all known go out, in their order, and the
  // two single writes close the table.
  EXPECT_EQ(bursts(), (Writes{burst({2, 0x00, 4, 0x24, 0, 0, 2, 0, 0, 0}), burst({2, 0x08, 0, 0}),
                              burst({2, 0x04, 2, 0})}));
  EXPECT_EQ(k247SensorBursts.size(), 24u);
  // A single unknown word holds back the whole burst: here 7 of the 20 are known and still nothing
  // of it is sent.
  EXPECT_TRUE(log.has("HVXCCD|HVX5III247BASE|WriteSensorTable|burst 0x10 not sent: 13 of 20 words unknown"));
  EXPECT_TRUE(log.has("HVXCCD|HVX5III247BASE|WriteSensorTable|burst 0xBA not sent: 2 of 2 words unknown"));
  EXPECT_TRUE(in_order(
      w, join({{fpga(50, 51, 8000), fpga(52, 53, 8), fpga(56, 57, 1), fpga(54, 1), fpga(54, 0), fpga(35, 0),
                fpga(30, 1), fpga(31, 0), fpga(32, 33, 60000), fpga(41, 44, 0xFFFFFFFF), fpga(11, 3), fpga(0, 0),
                fpga(0, 1), fpga(26, 29, 1280), fpga(22, 25, 8016), fpga(45, 46, 4052), fpga(47, 48, 761),
                burst({2, 0x04, 2, 0}), sensor(k2, 0x19, 0x30), sensor(k2, 0x01, 1)},
               replayed16(0x1B, 50, 3), replayed16(0x08, 1000, 1),
               {fpga(20, 1), fpga(18, 1), fpga(21, 1), fpga(19, 1), sensor(k2, 0x01, 1), fpga(36, 0), fpga(8, 0),
                fpga(160, 0), fpga(161, 4), fpga(35, 1)},
               // The full frame in single-frame mode.
               replayed16(0x10, 0, 15), replayed16(0x12, 4196, 17),
               {fpga(45, 46, 4196), fpga(47, 48, 761), fpga(50, 51, 8408), fpga(52, 53, 8)}})));
  // The line counts follow from the 4196 rows read: 2 * 4196 + 16 = 8408 goes to FPGA 50 and 51,
  // and 16 more give vmax_ref 8424.
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizey, cam->roixstart, cam->roiystart, cam->vmax_ref, cam->hmax}),
            std::vector<uint32_t>({4196, 0, 76, 8424, 1280}));
  // Set-up counts as a window change, so the first BeginSingleExposure after it runs the dummy
  // exposures.
  EXPECT_EQ(cam->roichanged, 1u);

  // Live mode reports the effective sensor and starts without offset.
  cam->streammode = 1;
  camera.clear_log();
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->ccdimagew, cam->ccdimageh}), std::vector<uint32_t>({6024, 4024}));
  EXPECT_TRUE(in_order(camera.writes(), replayed16(0x1B, 0, 3)));
  // The live set-ups in these tests are closed with this call. An ASSERT failing before it returns
  // from the test without reaching it.
  StopAsyQCamLive(handle);

  // The first failing setter ends it with its result.
  cam->bits_fail = true;
  log.clear();
  EXPECT_EQ(cam->InitChipRegs(handle), F);
  EXPECT_TRUE(log.has("HVXCCD|HVX5III247BASE|InitChipRegs|InitChipRegs SetChipBitsMode error"));
}

TEST_F(Hvx247, EveryReplayedWriteFillsItsFpgaPairAndTheColourGainsAreTheFpgas) {
  struct Case {
    const char* name;
    std::function<void()> write;
    Writes expected;
  };
  // Gains beyond the 12-bit code, 5000 as well as -3, end at 0xFFF. Colour gains are bytes in the
  // FPGA and do not touch the sensor: 300 is cut to 255, 9.7 loses its fraction and becomes 9, and
  // green goes to two registers.
  const Case cases[] = {
      {"gain past its code", [&] { cam->SetChipGain(handle, 5000); }, replayed16(0x08, 0xFFF, 1)},
      {"negative gain", [&] { cam->SetChipGain(handle, -3); }, replayed16(0x08, 0xFFF, 1)},
      {"offset", [&] { cam->SetChipOffset(handle, 400); }, replayed16(0x1B, 400, 3)},
      {"window", [&] { cam->SetCMOSCrop(handle, 0x102, 300); },
       join({replayed16(0x10, 0x102, 15), replayed16(0x12, 300, 17)})},
      {"red", [&] { cam->SetChipWBRed(handle, 77); }, {fpga(20, 77)}},
      {"green, both sites", [&] { cam->SetChipWBGreen(handle, 300); }, {fpga(18, 255), fpga(21, 255)}},
      {"blue", [&] { cam->SetChipWBBlue(handle, 9.7); }, {fpga(19, 9)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log must be empty here, because the comparison below is exact: a write left from the
    // case before, or one too many, fails the case.
    camera.clear_log();
    c.write();
    EXPECT_EQ(camera.writes(), c.expected);
  }
  ASSERT_EQ(cam->SetChipGain(handle, 5000), 0u);
  EXPECT_EQ(cam->camgain, 5000) << "the value asked for stays";
  double lo = 0, hi = 0, step = 0;
  ASSERT_EQ(cam->GetControlMinMaxStepValue(CONTROL_GAIN, &lo, &hi, &step), 0u);
  EXPECT_EQ(std::vector<double>({lo, hi, step}), std::vector<double>({0, 4095, 1}));
  // A control this base has no range for is answered with F.
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_SPEED, &lo, &hi, &step), F);
}

TEST_F(Hvx247, WindowsAndBins) {
  init(false);
  // 100 rows are asked for but 300 are read, the shortest readout. The line counts follow the rows
  // read: 2 * 300 + 16 = 616 in the FPGA and 632 in vmax_ref. The sensor window starts at row 20
  // as requested, and roiystart tells where the region lies inside the readout.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 20, 640, 100), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizey, cam->vmax_ref, cam->roiystart}),
            std::vector<uint32_t>({300, 632, 76}));
  EXPECT_TRUE(in_order(camera.writes(), join({replayed16(0x10, 20, 15), replayed16(0x12, 300, 17),
                                              {fpga(50, 51, 616)}})));
  // Regions are bounded at their bins in 64 bits: none wraps into range, and a refused one
  // changes nothing.
  const uint32_t vmax_ref = cam->vmax_ref;
  // 10 + 6088 = 6098 columns, past the sensor's 6088.
  EXPECT_EQ(cam->SetChipResolution(handle, 10, 0, 6088, 100), F);
  // The areas are reported in binned pixels: the effective start 56, 28 becomes 28, 14 and the
  // size 6024 x 4024 becomes 3012 x 2012.
  ASSERT_EQ(cam->SetChipBinMode(handle, 2, 2), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->overScanStartX, cam->overScanStartY, cam->overScanSizeX, cam->overScanSizeY,
                                   cam->onlyStartX, cam->onlyStartY, cam->onlySizeX, cam->onlySizeY}),
            std::vector<uint32_t>({4, 20, 18, 2000, 28, 14, 3012, 2012}));
  // Start plus width is 2^32, which a 32-bit sum would turn into 0 and let through.
  EXPECT_EQ(cam->SetChipResolution(handle, 0x80000000u, 0, 0x80000000u, 10), F);
  // 3045 binned columns need 6090 sensor columns; 3044 would be the widest that fits 6088.
  EXPECT_EQ(cam->SetChipResolution(handle, 0, 0, 3045, 10), F);
  EXPECT_EQ(cam->vmax_ref, vmax_ref);
  // Not offered: the bins stay; an odd pair falls back to 1x1 without a message.
  EXPECT_EQ(cam->SetChipBinMode(handle, 4, 4), F);
  EXPECT_EQ(cam->camxbin, 2u);
  log.clear();
  EXPECT_EQ(cam->SetChipBinMode(handle, 5, 5), 0u);
  EXPECT_EQ(cam->camxbin, 1u);
  EXPECT_FALSE(log.has("HVXCCD|HVX5III247BASE|SetChipBinMode|the settings not support,using the defaut binmode 55"));
}

TEST_F(Hvx247, ExposureTimingOfBothModes) {
  init(false);
  // A frame has 8424 lines of roughly 38.4 microseconds, about 0.32 s, so one second holds three
  // whole frame periods. FPGA 56 and 57 take that 3, registers 37 and 38 one more, and the shutter
  // line is 0.
  ASSERT_EQ(cam->SetChipExposeTime(handle, 1e6), 0u);
  EXPECT_EQ(cam->sleepframes, 3u);
  EXPECT_TRUE(in_order(camera.writes(), join({{fpga(35, 0)}, replayed16(0x04, 0, 13),
                                              {fpga(56, 57, 3), fpga(54, 1), fpga(8, 1), fpga(37, 38, 4)}})));
  camera.clear_log();
  ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
  // The exposure is counted back from the frame's end: 20000 microseconds are about 521 lines, and
  // 8424 - 521 = 7903. The sensor receives 7903 / 2 - 2 = 3949, and registers 54 and 8, set by the
  // long exposure, return to 0.
  EXPECT_EQ(cam->shr, 7903);
  EXPECT_EQ(camera.writes(), join({{fpga(54, 0), sensor(k2, 0, 4)}, replayed16(0x04, 3949, 13),
                                   {fpga(8, 0), fpga(56, 57, 1), fpga(37, 38, 2), fpga(36, 1), fpga(55, 2),
                                    fpga(26, 29, 1280), fpga(22, 25, 8424), fpga(1, 1), fpga(1, 0), fpga(35, 1)}}));
  // The same time again: the sequencer stays, the lengths, load pulse and run go out.
  camera.clear_log();
  ASSERT_EQ(cam->SetChipExposeTime(handle, 20000), 0u);
  EXPECT_EQ(camera.writes(), (Writes{fpga(26, 29, 1280), fpga(22, 25, 8424), fpga(1, 1), fpga(1, 0), fpga(35, 1)}));
  // Traffic is for live frames only.
  ASSERT_EQ(cam->SetChipUSBTraffic(handle, 40), 0u);
  EXPECT_EQ(cam->usbtraffic, 0u);
  EXPECT_EQ(cam->hmax, 1280u);

  init(true);
  cam->is_superspeed = 0;
  ASSERT_EQ(cam->SetChipUSBTraffic(handle, 30), 0u);
  // 6400 + 15360 = 21760, seventeen times the usual row length.
  EXPECT_EQ(cam->hmax, 5u * 1280 + 15360);
  cam->is_superspeed = 1;
  // The short rows must be back before the exposure below. At 21760 a frame would last over five
  // seconds, 2 s would fit inside it, and no frame periods would be counted.
  ASSERT_EQ(cam->SetChipUSBTraffic(handle, 0), 0u);
  camera.clear_log();
  ASSERT_EQ(cam->SetChipExposeTime(handle, 2e6), 0u);
  // Six frame periods of the 4168-row live readout.
  EXPECT_TRUE(in_order(camera.writes(), join({replayed16(0x04, 0, 13), {fpga(35, 0), fpga(56, 57, 6), fpga(54, 1),
                                                                        fpga(8, 1), fpga(35, 1)}})));
  StopAsyQCamLive(handle);
}

// The DDR level the dummy exposures see, read by read; past the script it holds its last.
std::function<uint32_t()> levels(std::vector<uint32_t> script, std::shared_ptr<int> reads) {
  // The counter goes up before the index is clamped, so it keeps counting past the script's end
  // and reveals surplus polls. With seven entries an eighth read repeats the last entry and leaves
  // the counter at 8. The script needs at least one entry, since size() - 1 wraps on an empty one.
  return [script = std::move(script), reads] {
    const auto at = static_cast<size_t>((*reads)++);
    return script[std::min(at, script.size() - 1)];
  };
}

TEST_F(Hvx247, TheFirstStartAfterAWindowChangeRunsTwoDummyExposures) {
  init(false);
  auto reads = std::make_shared<int>(0);
  // First dummy: empty twice, then filling until two readings agree; second: at once stable.
  camera.fill_level = levels({0, 0, 500, 800, 800, 900, 900}, reads);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  // Five readings for the first dummy and two for the second. The opening pair of zeros agrees as
  // well but does not count as settled, because the memory is still empty.
  EXPECT_EQ(*reads, 7);
  EXPECT_EQ(cam->roichanged, 0u);
  // The closing shutter value 3949 is the one a 20000 microsecond exposure gets, so the camera's
  // own exposure time is put back after the two dummies.
  const Writes w = camera.writes();
  // 0.1 s is short (its shutter line 5822 / 2 - 2), 0.6 s long (two frame periods and one).
  EXPECT_TRUE(in_order(w, join({{fpga(49, 1), fpga(35, 0)}, replayed16(0x04, 2909, 13),
                                {fpga(1, 1), fpga(1, 0), fpga(35, 1), fpga(1, 1), fpga(1, 0), fpga(35, 0)},
                                replayed16(0x04, 0, 13),
                                {fpga(37, 38, 3), fpga(1, 1), fpga(1, 0), fpga(35, 1), fpga(1, 1), fpga(1, 0)},
                                replayed16(0x04, 3949, 13)})));
  EXPECT_EQ(cam->singleframestate.load(), 1);
  // No window change since: no dummy exposure, no level read.
  camera.clear_log();
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(*reads, 7);
  // With roichanged cleared, a start consists of the sequencer stop, load pulse and run alone;
  // neither shutter nor timing is written again.
  EXPECT_EQ(camera.writes(), (Writes{fpga(49, 1), fpga(35, 0), fpga(1, 1), fpga(1, 0), fpga(35, 1), fpga(35, 0),
                                     fpga(1, 1), fpga(1, 0), fpga(35, 1)}));
  camera.fill_level = {};
}

TEST_F(Hvx247, TheDummyExposuresWaitEndsOnStopFailureOrDeadline) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* line;
  };
  const Case cases[] = {
      {"failed level read",
       [&] {
         camera.fill_level = {};
         // The fault hits one level request only. A wait that tried again would succeed, and the
         // start would not return F as expected below.
         camera.faults.push_back({.request = 0xBC, .times = 1, .error = LIBUSB_ERROR_PIPE});
       },
       "the DDR level read failed, level 0"},
      {"stop request",
       [&] {
         // The request arrives during the first poll, on the polling thread itself, which makes
         // the moment of the stop repeatable.
         camera.fill_level = [this] {
           cam->flagquit = 1;  // as a cancel from another thread
           return 0u;
         };
       },
       "stopped, level 0"},
      {"a memory that never settles", [&] {
         // Each reading is one higher than the last, so no two in a row agree and only the
         // deadline can end the wait. The shared counter lives on the heap because the lambda's
         // captures are const.
         auto n = std::make_shared<uint32_t>(0);
         camera.fill_level = [n] { return ++*n; };
       },
       "the DDR memory did not settle before the deadline, level "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new set-up per case raises roichanged again; without it a start would skip the wait under
    // test.
    init(false);
    c.arrange();
    const uint64_t start = clock.now_ms();
    EXPECT_EQ(cam->BeginSingleExposure(handle), F);
    EXPECT_EQ(cam->roichanged, 1u) << "the next start tries again";
    const std::string line = std::string("HVXCCD|HVX5III247BASE|BeginSingleExposure| flush of the DDR memory: ") + c.line;
    const std::vector<std::string> lines = log.lines();
    // Compared as a prefix, since the level at which the deadline strikes is not fixed.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(line); }));
    // The name is a const char pointer, so it is made a string to compare text and not addresses.
    // The other two cases end on their first reading, so the duration is checked for this one
    // only.
    if (std::string(c.name) == "a memory that never settles") {
      EXPECT_GE(clock.now_ms() - start, 5100u);
      EXPECT_LT(clock.now_ms() - start, 5500u);
    }
    camera.fill_level = {};
  }
}

class Hvx247_Big_Buffers : public Hvx247 {
 protected:
  void SetUp() override {
    Hvx247::SetUp();
    // 6088 * 300 * 2 = 3652800 bytes plus 65536. The value goes in after the inherited set-up and
    // before the test calls InitImageBuffers.
    cam->memory = 6088u * 300 * 2 + (64u << 10);  // the shortest readout in 16-bit words, and its tail
  }
};

TEST_F(Hvx247_Big_Buffers, ASingleFrameInHostOrderOrNoneAtAll) {
  init(false, 16);
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  ASSERT_EQ(cam->SetChipResolution(handle, 30, 7, 40, 6), 0u);
  // SetChipResolution has marked a window change; clearing the mark lets the start go straight to
  // the exposure, without dummies or their level polls.
  cam->roichanged = 0;
  const uint32_t bytes = 6088u * 300 * 2;
  ddr_holds_started_units(camera, bytes, 1);
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  camera.clear_log();
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  // Eight marked words follow the 240 of the frame, so a write past the requested region shows.
  std::vector<uint16_t> frame(40 * 6 + 8, 0x5A5A);
  ASSERT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, reinterpret_cast<uint8_t*>(frame.data())), 0u);
  EXPECT_EQ(std::vector<uint32_t>({w, h, bpp, ch}), std::vector<uint32_t>({40, 6, 16, 1}));
  // The window starts at the requested row; the region 76 rows into the readout.
  const std::vector<uint16_t> want = hvx_reference::cut(samples_from_camera(ddr_frame(camera, bytes)), 6088, 30, 76, 40, 6);
  EXPECT_EQ(std::vector<uint16_t>(frame.begin(), frame.begin() + 40 * 6), want);
  EXPECT_EQ(std::vector<uint16_t>(frame.begin() + 40 * 6, frame.end()), std::vector<uint16_t>(8, 0x5A5A));
  const Writes fpga_writes = only(camera.writes(), Write::To::fpga);
  EXPECT_TRUE(in_order(fpga_writes, {fpga(35, 0), fpga(49, 0)}));
  // The frame's end undoes the 49 = 1 written by BeginSingleExposure, after the sequencer has been
  // stopped through 35.
  EXPECT_EQ(fpga_writes.back(), fpga(49, 0));
  EXPECT_EQ(cam->singleframestate.load(), 5);

  // A camera that falls silent: no frame, the buffer as it was, the sequencer stopped.
  camera.stop_stream();
  ddr_holds(camera, bytes, {.stop = true});
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  camera.clear_log();
  std::vector<uint16_t> untouched(40 * 6, 0x5A5A);
  EXPECT_EQ(cam->GetSingleFrame(handle, &w, &h, &bpp, &ch, reinterpret_cast<uint8_t*>(untouched.data())), F);
  EXPECT_EQ(untouched, std::vector<uint16_t>(40 * 6, 0x5A5A));
  // On failure the order differs from a good frame: stopping the sequencer is the last FPGA write,
  // not the clearing of 49.
  EXPECT_EQ(only(camera.writes(), Write::To::fpga).back(), fpga(35, 0));
  camera.stop_stream();
  camera.fill_level = {};
}

TEST_F(Hvx168, InitialisationSendsTheKnownBurstsAndTheFirstStartTheChosenDepth) {
  cam->streammode = 0;
  // Chosen before the set-up on purpose: InitChipRegs runs at 16 bits all the same and keeps the
  // choice pending in reinitbits, and the first start applies it.
  ASSERT_EQ(cam->SetChipBitsMode(handle, 8), 0u);
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->ccdimagew, cam->ccdimageh, cam->onlyStartX, cam->onlyStartY, cam->onlySizeX,
                                   cam->onlySizeY}),
            std::vector<uint32_t>({5040, 3346, 4, 58, 4952, 3288}));
  // Seven of the table's 33 bursts have known values throughout; the others are logged and held
  // back.
  EXPECT_EQ(bursts(), (Writes{burst({2, 0x00, 4}), burst({2, 0x2C, 0x30, 0x2B, 0xB2, 2, 0xB3, 2, 0xB4, 2}),
                              burst({2, 0x01, 2}), burst({2, 0x06, 1, 0}), burst({2, 0x1F, 0x58, 2}),
                              burst({2, 0xF8, 0x80}), burst({2, 0xF8, 0})}));
  EXPECT_EQ(k168SensorBursts.size(), 33u);
  EXPECT_TRUE(log.has("HVXCCD|HVX5III168BASE|WriteSensorTable|burst 0x13 not sent: 12 of 12 words unknown"));
  EXPECT_TRUE(in_order(camera.writes(),
                       join({{fpga(50, 51, 3370), fpga(52, 53, 58), fpga(11, 2), fpga(26, 29, 1518),
                              fpga(22, 25, 3456), fpga(45, 46, 3400), fpga(47, 48, 632), fpga(2, 1)},
                             {burst({2, 0xF8, 0})},
                             replayed16(0x1F, 0, 3),
                             {fpga(18, 1)},
                             replayed(0x2D, 7, 5),
                             {sensor(k2, 0, 4), sensor(k2, 0, 0), sensor(k2, 1, 2), fpga(36, 0), fpga(8, 0),
                              fpga(160, 0), fpga(161, 0), fpga(162, 1), fpga(163, 2), fpga(35, 1)}})));
  EXPECT_EQ(cam->cambits, 16u) << "the start-up runs at 16 bits";
  EXPECT_EQ(cam->reinitbits, 1u);
  // A constant level above zero settles at the second reading, so the dummy exposure of this first
  // start ends quickly.
  camera.fill_level = [] { return 1u; };
  camera.clear_log();
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(cam->cambits, 8u) << "the depth chosen before the set-up";
  // FPGA register 2 is 1 at 16 bits and 0 at 8. Exactly one write shows that the depth is switched
  // once during the start.
  EXPECT_EQ(count(camera.writes(), fpga(2, 0)), 1u);
  EXPECT_EQ(cam->reinitbits, 0u);
  camera.fill_level = {};
}

TEST_F(Hvx168, GainsOffsetAndTheReadoutClock) {
  init(false);
  ASSERT_EQ(cam->SetChipGain(handle, 0.5), 0u);
  EXPECT_EQ(camera.writes(), join({replayed(0x2D, 17, 5), replayed(0x2F, 1, 7), replayed(0x33, 1, 9),
                                   replayed(0x31, 1, 11), {fpga(18, 1), fpga(19, 1), fpga(20, 1), fpga(21, 1)}}));
  // The gain is raised to its minimum of 1 and stored that way, whereas the 247 base keeps the
  // value it was asked for.
  EXPECT_EQ(std::vector<double>({cam->camgain, cam->camgreen, cam->camblue2green}), std::vector<double>({1, 1, 1}));
  camera.clear_log();
  // Offsets stop at 100, so 0x1F takes 100 and 0x20 takes 0.
  ASSERT_EQ(cam->SetChipOffset(handle, 150), 0u);
  EXPECT_EQ(camera.writes(), replayed16(0x1F, 100, 3));
  double lo = 0, hi = 0, step = 0;
  ASSERT_EQ(cam->GetControlMinMaxStepValue(CONTROL_GAIN, &lo, &hi, &step), 0u);
  EXPECT_EQ(hi, 15);

  init(true);
  struct Case {
    double ddr;
    uint32_t bits, speed;
    double pllratio;
  };
  // Only DDR together with 16 bits selects readout speed 3; without DDR, or at 8 bits, it is 2.
  // The ratios are 1 / 33.33 and 1 / 50.
  for (const Case c : {Case{1, 16, 3, 0.030003000300030006}, Case{0, 16, 2, 0.02}, Case{1, 8, 2, 0.02}}) {
    ASSERT_EQ(cam->SetDDR(handle, c.ddr), 0u);
    // Cleared after SetDDR, so the speed write counted below must come from SetChipBitsMode.
    camera.clear_log();
    ASSERT_EQ(cam->SetChipBitsMode(handle, c.bits), 0u);
    EXPECT_EQ(count(camera.writes(), fpga(11, c.speed)), 1u) << c.ddr << " " << c.bits;
    EXPECT_EQ(cam->pllratio, c.pllratio);
  }
  // 40 lies beyond the upper limit of 15 seen in single-frame mode but inside the 255 that holds
  // here, so it is kept unclamped.
  ASSERT_EQ(cam->SetChipGain(handle, 40), 0u);
  EXPECT_EQ(cam->camgain, 40);
  ASSERT_EQ(cam->GetControlMinMaxStepValue(CONTROL_GAIN, &lo, &hi, &step), 0u);
  EXPECT_EQ(hi, 255);
  StopAsyQCamLive(handle);
}

TEST_F(Hvx168, WindowsExposuresAndTheDummyExposure) {
  init(false);
  // Here the line counts grow with the rows one to one: 3396 + 88 = 3484 in the FPGA and 12 more,
  // 3496, in vmax_ref.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 5040, 3346), 0u);
  EXPECT_EQ(std::vector<uint32_t>({cam->chipoutputsizey, cam->roiystart, cam->vmax_ref}),
            std::vector<uint32_t>({3396, 12, 3496}));
  EXPECT_TRUE(in_order(camera.writes(), {fpga(50, 51, 3484)}));
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 640, 100), 0u);
  EXPECT_EQ(cam->chipoutputsizey, 300u);
  // Column 1 plus 5040 passes the edge by one. The refusal leaves the 300-row window in force for
  // the exposures below.
  EXPECT_EQ(cam->SetChipResolution(handle, 1, 0, 5040, 100), F);

  // A time the frame cannot hold: the FPGA counts at least two frame periods.
  camera.clear_log();
  // The 300-row readout has 400 lines of about 30.4 microseconds, a frame of roughly 12.1 ms, so
  // 200000 microseconds hold sixteen whole periods.
  ASSERT_EQ(cam->SetChipExposeTime(handle, 200000), 0u);
  EXPECT_EQ(cam->sleepframes, 16u);
  EXPECT_TRUE(in_order(camera.writes(), join({replayed16(0x06, 1, 13), {fpga(56, 57, 16), fpga(54, 1), fpga(8, 1),
                                                                        fpga(37, 38, 17), fpga(36, 1), fpga(55, 2)}})));
  // Within the frame: the shutter line itself, one frame period; every time programs the
  // sequencer again.
  for (int i = 0; i < 2; ++i) {
    camera.clear_log();
    ASSERT_EQ(cam->SetChipExposeTime(handle, 5000), 0u);
    // 5000 microseconds are about 165 lines and 400 - 165 = 235. This sensor takes the line
    // unchanged, without the halving of the 247 base.
    EXPECT_EQ(cam->shr, 235);
    EXPECT_EQ(cam->sleepframes, 1u);
    // Sensor register 0 goes to 0 before the shutter line is written and to 4 once the sequencer
    // is programmed.
    EXPECT_TRUE(in_order(camera.writes(), join({{sensor(k2, 0, 0)}, replayed16(0x06, 235, 13),
                                                {fpga(37, 38, 2), fpga(36, 1), fpga(55, 2), sensor(k2, 0, 4)}})));
  }

  // After the window change one dummy exposure and its polls, then the exposure itself.
  auto reads = std::make_shared<int>(0);
  // This base runs a single dummy exposure, so an empty reading and two equal ones make three in
  // total.
  camera.fill_level = levels({0, 300, 300}, reads);
  // With no depth change pending, the start does nothing beyond the dummy and the exposure.
  cam->reinitbits = 0;
  camera.clear_log();
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(*reads, 3);
  EXPECT_EQ(cam->roichanged, 0u);
  camera.clear_log();
  ASSERT_EQ(cam->BeginSingleExposure(handle), 0u);
  EXPECT_EQ(*reads, 3);
  // A stop request during the polls ends the start.
  ASSERT_EQ(cam->SetChipResolution(handle, 0, 0, 640, 100), 0u);
  camera.fill_level = [this] {
    cam->flagquit = 1;
    return 0u;
  };
  EXPECT_EQ(cam->BeginSingleExposure(handle), F);
  EXPECT_TRUE(log.has("HVXCCD|HVX5III168BASE|BeginSingleExposure| flush of the DDR memory: stopped, level 0"));
  camera.fill_level = {};
}

TEST(HvxColourDdr_Models, TheModelsAreBuiltOnTheirBases) {
  // The factory returns a temporary owner that lives until the comparison is done, so the raw
  // pointer is not used beyond it.
  EXPECT_NE(dynamic_cast<HVX5III247BASE*>(new_ZOV247A().get()), nullptr);
  EXPECT_NE(dynamic_cast<HVX5III168BASE*>(new_REV168E().get()), nullptr);
  // The two bases are separate branches: a model on the 168 base must not pass for one on the 247
  // base.
  EXPECT_EQ(dynamic_cast<HVX5III247BASE*>(new_REV168E().get()), nullptr);
}

}  // namespace
