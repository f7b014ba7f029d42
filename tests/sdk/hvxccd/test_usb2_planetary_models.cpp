// The ZED5OZU, DOR5AZE-C and DOV5AVA-C over a simulated camera: the row time from the read-back
// binning fields, the colour gain words, the mono gain table, the windows, and the DOV5AVA's
// start programme, gain stages, white-balance codes and stream restarts.

#include <algorithm>
#include <vector>

#include "Hvx_Family_Test.h"
#include "sdk/hvxccd/src/DOV5AVA.h"
#include "sdk/hvxccd/src/ZED5OZU.h"

namespace {

using Sim::SimHvxCamera;
using Writes = std::vector<std::pair<uint16_t, uint16_t>>;

// Holds one model with its type code set and its buffers made. It calls neither
// InitCameraConstructParam nor InitChipRegs itself, so the tests drive single setters on a model
// that has not been through its start.
template <typename T>
class Usb2_Model : public Hvx_Family_Test<T> {
 protected:
  explicit Usb2_Model(uint32_t type) : Hvx_Family_Test<T>(0x0921), type_(type) {}
  void SetUp() override {
    Hvx_Family_Test<T>::SetUp();
    this->cam->camtype = type_;
    // A fatal failure inside SetUp skips the test body, so no test runs on a model without
    // buffers.
    ASSERT_EQ(this->cam->InitImageBuffers(0), 0u);
    // The stream answers the engine's reads from the start, so that they are not logged while
    // the test reads the request log.
    this->stream(64, kUsb2Ending);
  }
  // Lists the exposure timer requests in the order they were sent. A request that timer_ms cannot
  // decode is kept as 0xFFFFFFFF, so it spoils the comparison instead of dropping out of the list.
  std::vector<uint32_t> timers() const {
    std::vector<uint32_t> t;
    for (const auto& r : this->camera.requests_of(0xC1))
      t.push_back(SimHvxCamera::timer_ms(r.data).value_or(0xFFFFFFFF));
    return t;
  }
  uint32_t type_;
};

class Zed5ozu_M_Model : public Usb2_Model<ZED5OZU_M> {
 protected:
  Zed5ozu_M_Model() : Usb2_Model(3014) {}
};

// The order of the gains matters. 80 must come straight after 66, because it is held to 66 and so
// changes nothing, and 1 must come last, because the repeat below counts on it being set. From 36
// to 37 the word goes from 48 to 1072 = 4 x 256 + 48: the low byte stays and the high byte takes
// over.
TEST_F(Zed5ozu_M_Model, MonoGainTableWritesOnlyAChange) {
  for (const auto& [gain, value] :
       {std::pair<double, uint16_t>{36, 48}, {37, 1072}, {35, 41}, {66, 30768}, {80, 30768}, {1, 7}}) {
    camera.clear_log();
    EXPECT_EQ(cam->SetChipGain(handle, gain), 0u);
    if (gain == 80) {
      EXPECT_TRUE(register_writes().empty()) << "held to 66, which is set already";
      continue;
    }
    EXPECT_EQ(register_writes(), (Writes{{0x35, value}})) << gain;
  }
  camera.clear_log();
  EXPECT_EQ(cam->SetChipGain(handle, 1), 0u);
  EXPECT_TRUE(register_writes().empty()) << "the same gain again";
}

// The bin fields are planted in the simulated sensor, not in the model, so the result shows that
// SetChipExposeTime reads them back. With both at 0, 1234567 us are 14814804 clocks of 12 MHz, and
// a row of 2 x (1296 + 450) = 3492 clocks gives (424 + 14814804) / 3492 = 4242 whole rows. Column
// mode 0x10 alone lowers the blanking to 430 and the row to 3452 clocks, hence 4291.
TEST_F(Zed5ozu_M_Model, TheMinimumBlankingFollowsTheBinFieldsReadBack) {
  // A full-width readout without skipping and no blanking of its own, at 12 MHz.
  camera.i2c[0x04] = 2591;
  camera.i2c[0x05] = 0;
  camera.i2c[0x0C] = 0;
  struct Case {
    uint16_t row_mode, column_mode, rows;
  };
  // Row time 2 x (1296 + minimum blanking) clocks; rows = (2 x (212 + 208 rb) clocks + t) / row.
  for (const Case c : {Case{0x00, 0x00, 4242}, Case{0x10, 0x20, 3592}, Case{0x20, 0x10, 2680}, Case{0x00, 0x10, 4291}}) {
    camera.i2c[0x22] = c.row_mode;
    camera.i2c[0x23] = c.column_mode;
    camera.clear_log();
    EXPECT_EQ(cam->SetChipExposeTime(handle, 1234567), 0u);
    EXPECT_EQ(values_of(register_writes(), 0x09), std::vector<uint16_t>{c.rows}) << c.row_mode << " " << c.column_mode;
    // A timer of 0 leaves the whole exposure to the sensor's rows.
    EXPECT_EQ(timers(), std::vector<uint32_t>{0});
  }
  // Beyond the sensor's longest exposure the firmware times all of it.
  camera.i2c[0x22] = camera.i2c[0x23] = 0;
  camera.clear_log();
  // Rows of 3492 clocks last 291 us, so 15000 of them reach 4.365 s. The timer gets the full 9000
  // ms and not what is left after the rows, unlike the DOV5AVA below.
  EXPECT_EQ(cam->SetChipExposeTime(handle, 9000000), 0u);
  EXPECT_EQ(values_of(register_writes(), 0x09), std::vector<uint16_t>{15000});
  EXPECT_EQ(timers(), std::vector<uint32_t>{9000});
}

TEST_F(Zed5ozu_M_Model, WindowsFocusStripAndTraffic) {
  ASSERT_EQ(cam->SetChipResolution(handle, 10, 20, 640, 480), 0u);
  // Register 1 takes the row start, 54 + 20 = 74, and register 2 the column start, 16 + 10 = 26;
  // the height and width go out less one.
  EXPECT_EQ(register_writes(), (Writes{{0x01, 74}, {0x02, 26}, {0x03, 479}, {0x04, 639}, {0x22, 0}, {0x23, 0}}));
  EXPECT_EQ(cam->chipoutputsizex, 640u);
  EXPECT_EQ(cam->psize, 640u * 480);
  camera.clear_log();
  EXPECT_EQ(cam->SetChipResolution(handle, 10, 20, 640, 480), 0u);
  EXPECT_TRUE(register_writes().empty());
  // 2000 + 640 = 2640 lies past the width of 2592.
  EXPECT_EQ(cam->SetChipResolution(handle, 2000, 0, 640, 480), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("HVXCCD|ZED5OZU_M|SetChipResolution|x + xsize > ZED5OZU_M_MAX_WIDTH || y + ysize > ZED5OZU_M_MAX_HEIGHT"));

  cam->streammode = 0;
  // The strip is 200 rows high and centred on fy: 900 - 100 = 800. Near the bottom it is held to
  // 1944 - 200 = 1744, and for 40 the start would fall below zero, so it is 0.
  for (const auto& [fy, start] : {std::pair<uint32_t, uint32_t>{900, 800}, {1900, 1744}, {40, 0}}) {
    EXPECT_EQ(cam->SetFocusSetting(handle, 0, fy), 0u);
    EXPECT_EQ(cam->roiystart, start) << fy;
    EXPECT_EQ(cam->roiysize, 200u);
    EXPECT_EQ(cam->roixsize, 2592u);
    EXPECT_EQ(cam->forceBinUpdate, 1);
  }

  camera.clear_log();
  EXPECT_EQ(cam->SetChipUSBTraffic(handle, 10), 0u);
  EXPECT_EQ(values_of(register_writes(), 0x05), std::vector<uint16_t>{1109});
  EXPECT_EQ(values_of(register_writes(), 0x06), std::vector<uint16_t>{25});
  EXPECT_EQ(cam->camtime, 20000);
}

class Zed5ozu_C_Model : public Usb2_Model<ZED5OZU_C> {
 protected:
  Zed5ozu_C_Model() : Usb2_Model(3011) {}
};

TEST_F(Zed5ozu_C_Model, ColourGainWords) {
  struct Case {
    double gain, red, blue;
    uint16_t green, r, b;
  };
  // 31327 is 122 x 256 + 64 + 31. The colour ratio acts on the low part alone, cut to a whole
  // number: 31 x 0.5 gives 15 and 31 x 2 gives 62, with the 64 and the high byte unchanged. Gain
  // 20 differs from gain 10 just by that 64.
  for (const Case c : {Case{10, 1, 1, 2604, 2604, 2604}, Case{20, 1, 1, 2668, 2668, 2668},
                       Case{100, 1, 1, 31327, 31327, 31327}, Case{100, 0.5, 2, 31327, 122 * 256 + 64 + 15,
                                                                   122 * 256 + 64 + 62}}) {
    const Zed5ozu_Gain_Words w = zed5ozu_gain_words(c.gain, c.red, c.blue);
    EXPECT_EQ(w.green1, c.green) << c.gain;
    EXPECT_EQ(w.green2, c.green) << c.gain;
    EXPECT_EQ(w.red, c.r) << c.gain;
    EXPECT_EQ(w.blue, c.b) << c.gain;
  }
  // White balance 50 is a ratio of 1: all four registers, greens first, with the exposure
  // cut short around them.
  EXPECT_EQ(cam->SetChipGain(handle, 10), 0u);
  // The exposure writes around the gains are filtered out, which leaves the order of the four gain
  // registers to compare.
  Writes gains;
  for (const auto& w : register_writes())
    if (w.first >= 0x2B && w.first <= 0x2E) gains.push_back(w);
  EXPECT_EQ(gains, (Writes{{0x2B, 2604}, {0x2E, 2604}, {0x2D, 2604}, {0x2C, 2604}}));
  // The short exposure around the gain writes must not end up in camtime.
  EXPECT_EQ(cam->camtime, 200000);
  EXPECT_EQ(cam->camgain, 10);
}

class Dor5aze_C_Model : public Usb2_Model<DOR5AZE_C> {
 protected:
  Dor5aze_C_Model() : Usb2_Model(3015) {}
};

TEST_F(Dor5aze_C_Model, WindowsGoInStepsOfFour) {
  cam->streammode = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 8, 4, 101, 99), 0u);
  // The window is rounded up to 104 x 100 and offset by 20 rows and 28 columns: 20 + 4 = 24, 28 +
  // 8 = 36, then 100 - 1 and 104 - 1.
  EXPECT_EQ(register_writes(), (Writes{{0x01, 24}, {0x02, 36}, {0x03, 99}, {0x04, 103}, {0x22, 0}, {0x23, 0}}));
  EXPECT_EQ(cam->chipoutputsizex, 104u);
  EXPECT_EQ(cam->chipoutputsizey, 100u);
  EXPECT_EQ(cam->roixsize, 104u);
  camera.clear_log();
  EXPECT_EQ(cam->SetChipResolution(handle, 8, 4, 104, 100), 0u) << "the same rounded window";
  EXPECT_TRUE(register_writes().empty());

  // A stop forgets the window; in single-frame mode the full frame is read and cut.
  cam->StopLiveExposure(handle);
  cam->streammode = 0;
  camera.clear_log();
  ASSERT_EQ(cam->SetChipResolution(handle, 8, 4, 101, 99), 0u);
  EXPECT_EQ(register_writes(), (Writes{{0x01, 20}, {0x02, 28}, {0x03, 1535}, {0x04, 2047}, {0x22, 0}, {0x23, 0}}));
  EXPECT_EQ(cam->chipoutputsizex, 2048u);
  EXPECT_EQ(cam->roixstart, 8u);
  EXPECT_EQ(cam->roixsize, 104u);
  EXPECT_EQ(cam->roiysize, 100u);
  // The rounded window must fit: 1945 + 101 fits, 1945 + 104 does not.
  EXPECT_EQ(cam->SetChipResolution(handle, 1945, 0, 101, 99), 0xFFFFFFFFu);

  camera.clear_log();
  // A request for 16 bits is answered with success, yet the model stays at 8 bits and sends the
  // camera 0.
  EXPECT_EQ(cam->SetChipBitsMode(handle, 16), 0u);
  EXPECT_EQ(cam->cambits, 8u);
  EXPECT_EQ(camera.requests_of(0xCD).at(0).data, std::vector<uint8_t>{0});
  EXPECT_EQ(cam->SetChipSpeed(handle, 2), 0u);
  EXPECT_EQ(cam->usbspeed, 0u) << "single-frame mode";
  EXPECT_EQ(cam->SetFocusSetting(handle, 0, 1500), 0u);
  // Centred on 1500 the strip would run past the last row, so it is held to 1536 - 200 = 1336.
  EXPECT_EQ(cam->roiystart, 1336u);
  EXPECT_EQ(cam->roixsize, 2048u);
}

class Dov5ava_Model : public Usb2_Model<DOV5AVA_C> {
 protected:
  Dov5ava_Model() : Usb2_Model(3012) {}
  // The register writes without the exposure's (0xC840, 0xC842).
  Writes programme_writes() const {
    Writes w;
    for (const auto& x : register_writes())
      if (x.first != 0xC840 && x.first != 0xC842) w.push_back(x);
    return w;
  }
};

TEST_F(Dov5ava_Model, TheStartProgrammeInOrder) {
  cam->InitCmos(handle);
  const Writes w = programme_writes();
  // The size is asserted first because the checks below index into the list; a write added or
  // dropped early on also shifts the later positions.
  ASSERT_EQ(w.size(), 54u);
  EXPECT_EQ(w.front(), (std::pair<uint16_t, uint16_t>{0x001A, 0x0026}));
  EXPECT_EQ(w[1], (std::pair<uint16_t, uint16_t>{0x0040, 0x8101}));
  EXPECT_EQ(w[29], (std::pair<uint16_t, uint16_t>{0xC972, 37}));
  // Repeated writes belong to the programme: this register is written twice in a row, and 0x9427
  // three times.
  EXPECT_EQ(w[30], (std::pair<uint16_t, uint16_t>{0xC972, 37}));
  EXPECT_EQ((Writes(w.begin() + 35, w.begin() + 38)), (Writes(3, {0x9427, 0})));
  EXPECT_EQ((Writes(w.begin() + 43, w.begin() + 49)),
            (Writes{{0x3056, 0x101F}, {0x305C, 0x101F}, {0x305A, 0x101F}, {0x3058, 0x103B}, {0x305A, 0x101F},
                    {0x3058, 0x103B}}));
  EXPECT_EQ(w.back(), (std::pair<uint16_t, uint16_t>{0x3015, 0}));
  EXPECT_EQ(cam->camtime, 20000);
  EXPECT_GE(camera.requests_of(0xC1).size(), 2u) << "a short exposure before, camtime after";
}

TEST_F(Dov5ava_Model, GainStagesAndWhiteBalanceCodes) {
  cam->camred2green = cam->camblue2green = 20;
  EXPECT_EQ(cam->SetChipWBRed(handle, 20), 0u);
  EXPECT_EQ(cam->SetChipWBBlue(handle, 20), 0u);
  camera.clear_log();
  EXPECT_EQ(cam->SetChipGain(handle, 50), 0u);
  // A gain word is stage B x 4096 + stage A x 64 + a six-bit code. 0x20E0 is 2 x 4096 + 3 x 64 +
  // 32, where 32 is the white balance 20 x 1.6; 0x20D0 has the same stages with 16 for the greens.
  EXPECT_EQ(register_writes(), (Writes{{0x3058, 0x20E0}, {0x305A, 0x20E0}, {0x3056, 0x20D0}, {0x305C, 0x20D0}}));
  // Gains outside the range are held to its ends. The loop has to finish on a low gain, because
  // stages 0 and 1 make the base of 4096 that the white-balance words below expect.
  for (const auto& [gain, a, b] : {std::tuple<double, int32_t, int32_t>{100, 3, 7}, {120, 3, 7}, {0, 0, 1}, {-5, 0, 1}}) {
    cam->SetChipGain(handle, gain);
    EXPECT_EQ(cam->gainStageA, a) << gain;
    EXPECT_EQ(cam->gainStageB, b) << gain;
  }
  // The code is wb x 1.6 cut to a whole number: 39 gives 62.4 and so 62, and 25 gives 40. 40 would
  // give 64 and is held to 63, the largest six-bit value.
  for (const auto& [wb, code] : {std::pair<double, int32_t>{39, 62}, {40, 63}, {0, 0}, {25, 40}}) {
    camera.clear_log();
    EXPECT_EQ(cam->SetChipWBRed(handle, wb), 0u);
    EXPECT_EQ(cam->redCode, code) << wb;
    EXPECT_EQ(register_writes(), (Writes{{0x305A, static_cast<uint16_t>(4096 + code)}})) << wb;
  }
  camera.clear_log();
  EXPECT_EQ(cam->SetChipWBGreen(handle, 33), 0u);
  EXPECT_EQ(register_writes(), (Writes{{0x3056, 4096 + 16}, {0x305C, 4096 + 16}}));
}

TEST_F(Dov5ava_Model, LiveWindowsAndTheStreamRestartKeepsTheGain) {
  cam->streammode = 1;
  ASSERT_EQ(cam->SetChipResolution(handle, 420, 0, 300, 200), 0u);
  // The window is 320 columns wide, and 420 + 320 = 740 would leave the 728 columns of the sensor,
  // so it moves left to 408. The region then begins 420 - 408 = 12 columns into it.
  EXPECT_EQ(cam->chipoutputx, 408u);
  EXPECT_EQ(cam->roixstart, 12u);
  EXPECT_EQ(cam->chipoutputsizex, 320u);
  EXPECT_EQ(values_of(programme_writes(), 0x3004).back(), 408);
  EXPECT_EQ(values_of(programme_writes(), 0x3008).back(), 408 + 319);
  // Here the region itself does not fit, 500 + 300 = 800 against 728, so moving the window cannot
  // help.
  EXPECT_EQ(cam->SetChipResolution(handle, 500, 0, 300, 200), 0xFFFFFFFFu);

  cam->camgain = 50;
  // With flagquit raised the next start restarts the stream, which sets the gain twice, to 50 and
  // then 51, and must leave camgain at 50. The last start below finds the flag not raised again
  // and no pending resolution change, and so writes nothing.
  cam->flagquit = 1;
  camera.clear_log();
  EXPECT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  EXPECT_EQ(cam->camgain, 50);
  const auto gains = values_of(register_writes(), 0x3056);
  ASSERT_GE(gains.size(), 2u);
  EXPECT_EQ(gains[0], 0x20D0) << "gain 50";
  EXPECT_EQ(gains[1], 0x20D0) << "gain 51, the same stage";
  cam->StopLiveExposure(handle);
  cam->flagquit = 1;
  EXPECT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  EXPECT_EQ(cam->camgain, 50) << "restarts never creep up";
  cam->isresolutionupdate = 0;
  camera.clear_log();
  EXPECT_EQ(cam->BeginSingleExposure(handle), HVXCCD_READ_DIRECTLY);
  EXPECT_TRUE(register_writes().empty()) << "the stream runs: read directly";
  cam->StopLiveExposure(handle);
}

TEST_F(Dov5ava_Model, ExposureRowsTheFirmwareRemainderAndTheMemoryLength) {
  camera.i2c[0x300C] = 469;
  // 469 half periods of 24 MHz a row: 9.77 us; 65000 rows 635104 us; the strobe 1365 us.
  camera.clear_log();
  // 97709 us at 469 / 48 = 9.7708 us a row are 10000 whole rows.
  EXPECT_EQ(cam->SetChipExposeTime(handle, 97709), 0u);
  EXPECT_EQ(values_of(register_writes(), 0xC840), std::vector<uint16_t>{10000});
  EXPECT_EQ(values_of(register_writes(), 0xC842), std::vector<uint16_t>{0xFFFF});
  // Above 65000 rows the timer adds what is left after the rows and the strobe, in whole
  // milliseconds. 1000 us more is less than the strobe's 1365 us and gives 0; 1365.4 + 7000 us
  // more gives 7.
  for (const auto& [t, ms] : {std::pair<double, uint32_t>{635104.2 + 1000, 0}, {635104.2 + 1365.4 + 7000, 7}}) {
    camera.clear_log();
    EXPECT_EQ(cam->SetChipExposeTime(handle, t), 0u);
    EXPECT_EQ(values_of(register_writes(), 0xC840), std::vector<uint16_t>{65000});
    EXPECT_EQ(timers(), (std::vector<uint32_t>{0, ms})) << t;
  }
  EXPECT_EQ(cam->GetChipMemoryLength(), 728u * 512 * 6) << "a debayered 16-bit frame";

  camera.clear_log();
  EXPECT_EQ(cam->SetChipSpeed(handle, 2), 0u);
  EXPECT_EQ(camera.requests_of(0xC9).at(0).data, std::vector<uint8_t>{2});
  EXPECT_EQ(cam->SetChipOffset(handle, 40.7), 0u);
  EXPECT_EQ(values_of(register_writes(), 0x301E), std::vector<uint16_t>{40});
  EXPECT_EQ(cam->camoffset, 32);
  uint32_t color = cam->IsChipHasFunction(CAM_COLOR);
  EXPECT_EQ(color, 2u);
  EXPECT_EQ(cam->IsChipHasFunction(CONTROL_ROWNOISE), 0xFFFFFFFFu);
  // -7 is a marker: a limit the call does not write keeps its earlier value. That is how the depth
  // query below is seen to succeed and still leave hi at 40.
  double lo = -7, hi = -7, st = -7;
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_WBRED, &lo, &hi, &st), 0u);
  EXPECT_EQ(hi, 40);
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_BITSMODE, &lo, &hi, &st), 0u);
  EXPECT_EQ(hi, 40) << "no values for the depth";
  EXPECT_EQ(cam->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(11), &lo, &hi, &st), 0xFFFFFFFFu);
}

}  // namespace
