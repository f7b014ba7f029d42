// The cooled DAD5OZE family base over a simulated camera: the setting order with the cooler
// reading, the manual drive and the camera's own regulation, the filter wheel and its
// status, and the control lists by camera type.

#include "Hvx_Family_Test.h"
#include "sdk/hvxccd/src/DEDAVUZ5BASE.h"

namespace {

using Sim::SimHvxCamera;

// The base SetUp runs before camtype is set, because the test writes through cam. The tests start
// as type 3009; those that need another type overwrite camtype on the same object.
class Dedavuz5 : public Hvx_Family_Test<DEDAVUZ5BASE> {
 protected:
  Dedavuz5() : Hvx_Family_Test(0x0931) {}
  void SetUp() override {
    Hvx_Family_Test::SetUp();
    cam->camtype = 3009;
  }
  // Gathers the bytes sent to the command endpoint, in sending order, since the log was last
  // cleared. A setter that skips a repeated value therefore shows up as a missing entry.
  std::vector<std::vector<uint8_t>> commands() const {
    std::vector<std::vector<uint8_t>> sent;
    for (const auto& r : camera.bulk_of(SimHvxCamera::kCommandOut)) sent.push_back(r.data);
    return sent;
  }
};

// The drive is clamped before it is compared with lastPWM: 300 becomes 255 and is sent, so the
// following 255 counts as a repeat. The third command byte is 0x81 with the drive at 255 and 0x01
// at 0.
TEST_F(Dedavuz5, TheManualDriveIsSentOnceAndClamped) {
  EXPECT_EQ(cam->GetChipCoolPWM(), 0) << "nothing sent yet";
  EXPECT_EQ(cam->SetChipCoolPWM(handle, 300), 0u);
  EXPECT_EQ(cam->lastPWM, 255);
  EXPECT_EQ(cam->SetChipCoolPWM(handle, 255), 0u);
  EXPECT_EQ(commands(), (std::vector<std::vector<uint8_t>>{{1, 255, 0x81}})) << "255 once";
  EXPECT_EQ(cam->GetChipCoolPWM(), 255);
  camera.clear_log();
  EXPECT_EQ(cam->SetChipCoolPWM(handle, 0), 0u);
  EXPECT_EQ(commands(), (std::vector<std::vector<uint8_t>>{{1, 0, 0x01}}));
  EXPECT_EQ(cam->flagtempauto, 0);
}

TEST_F(Dedavuz5, AnAutomaticTargetIsSentOnceAndAgainAfterAManualDrive) {
  EXPECT_EQ(cam->AutoTempControl(handle, -10), 0u);
  EXPECT_EQ(cam->AutoTempControl(handle, -10), 0u);
  ASSERT_EQ(commands().size(), 1u);
  // The target travels as a 16-bit code, low byte first. Dividing by 1.024 is the inverse of the
  // factor by which the cooler reading is turned into millivolts.
  const auto code = static_cast<uint16_t>(static_cast<int64_t>(HVXCAM::celsiusToMillivolt(-10) / 1.024));
  EXPECT_EQ(commands()[0], (std::vector<uint8_t>{2, static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)}));
  EXPECT_EQ(cam->flagtempauto, 1);
  // A manual drive must make the remembered target invalid, or the same -10 would be skipped as a
  // repeat and the cooler would stay on manual. The three commands are target, drive 40, target.
  cam->SetChipCoolPWM(handle, 40);
  cam->AutoTempControl(handle, -10);
  ASSERT_EQ(commands().size(), 3u);
  EXPECT_EQ(commands()[2][0], 2) << "the target again";
  // A first target of 0 goes out too.
  auto fresh = std::make_unique<DEDAVUZ5BASE>();
  EXPECT_EQ(fresh->lastTargetTEMP, -100);
  EXPECT_EQ(fresh->lastPWM, -100);
}

TEST_F(Dedavuz5, AutomaticDriveReadsInvertedAroundTheMiddle) {
  cam->AutoTempControl(handle, -5);
  struct Case {
    double reading, drive;
  };
  // With the automatic flag set, the values fit 2 x (127 - reading) + 1: a reading of 100 gives 2
  // x 27 + 1 = 55. Readings above 127 stay at 1, as 200 shows.
  for (const Case c : {Case{127, 1}, Case{0, 255}, Case{100, 55}, Case{200, 1}}) {
    cam->currentPWM = c.reading;
    EXPECT_EQ(cam->GetChipCoolPWM(), c.drive) << c.reading;
    EXPECT_EQ(cam->currentPWM, c.reading) << "left as read";
  }
  // Bytes 1 and 2 of the reply are the voltage, high byte first, and byte 3 is the drive. 0x0320
  // is 800, times 1.024 gives 819.2 mV.
  camera.interrupt_reply = {0, 0x03, 0x20, 0x61};
  cam->GetChipCoolTemp(handle);
  EXPECT_EQ(cam->currentPWM, 0x61);
  EXPECT_DOUBLE_EQ(cam->currentTEMP, HVXCAM::millivoltToCelsius(0x0320 * 1.024));
}

TEST_F(Dedavuz5, FilterWheelOrdersAndStatus) {
  char order[2] = {'3', 0};
  uint64_t before = clock.slept();
  EXPECT_EQ(cam->SendOrder2CFW(handle, order, 1), 0u);
  EXPECT_EQ(clock.slept() - before, 100u);
  ASSERT_EQ(camera.requests_of(0xD0).size(), 1u);
  EXPECT_EQ(camera.requests_of(0xD0)[0].data, std::vector<uint8_t>{'3'});
  order[0] = '9';
  before = clock.slept();
  // The refused order still takes its 100 ms pause and is still recorded: '9' becomes the current
  // order and '3' the one before, although no request reached the camera.
  EXPECT_EQ(cam->SendOrder2CFW(handle, order, 1), 0xFFFFFFFFu);
  EXPECT_EQ(clock.slept() - before, 100u);
  EXPECT_EQ(camera.requests_of(0xD0).size(), 1u) << "nothing sent";
  EXPECT_EQ(cam->curfilterWheelOrder, '9');
  EXPECT_EQ(cam->prefilterWheelOrder, '3');
  EXPECT_TRUE(log.has("HVXCCD|DEDAVUZ5BASE|SendOrder2CFW|vendTXD"));
  char two[3] = "12";
  EXPECT_EQ(cam->SendOrder2CFW(handle, two, 2), 0xFFFFFFFFu);
  EXPECT_EQ(cam->curfilterWheelOrder, '9') << "a longer order changes nothing";

  camera.interrupt_reply.assign(64, 0);
  // Byte 9 counts positions from 1 while the status character counts from '0', so 3 is told as
  // '2'.
  camera.interrupt_reply[9] = 3;
  char status = 0;
  EXPECT_EQ(cam->GetCFWStatus(handle, &status), 0u);
  EXPECT_EQ(status, '2');
  camera.faults.push_back({.endpoint = SimHvxCamera::kCoolerIn, .times = 1, .error = LIBUSB_ERROR_IO});
  EXPECT_NE(cam->GetCFWStatus(handle, &status), 0u);
  EXPECT_EQ(status, '3') << "the position ordered before";
  EXPECT_EQ(cam->GetCFWSlotsNum(handle), 9u);
  EXPECT_EQ(cam->IsCFWPlugged(handle), 0u);
}

TEST_F(Dedavuz5, ControlListsByCameraType) {
  struct Case {
    uint32_t type, id, answer;
  };
  // An answer of 0 means the control is offered and 0xFFFFFFFF that it is not. CAM_COLOR is the
  // exception: on the colour type 3010 it hands back debayerformat, here 2.
  cam->debayerformat = 2;
  for (const Case c : {Case{3010, CONTROL_WBRED, 0}, Case{3009, CONTROL_WBRED, 0xFFFFFFFF},
                       Case{3013, CONTROL_OFFSET, 0}, Case{3010, CONTROL_OFFSET, 0xFFFFFFFF},
                       Case{3013, CAM_CFWSLOTSNUM, 0}, Case{3009, CAM_GUIDERPORT, 0},
                       Case{3013, CAM_GUIDERPORT, 0xFFFFFFFF}, Case{3013, CONTROL_COOLTARGETTEMP, 0},
                       Case{3010, CAM_COLOR, 2}, Case{3009, CAM_COLOR, 0xFFFFFFFF},
                       Case{3009, CAM_BIN3X3MODE, 0xFFFFFFFF}}) {
    cam->camtype = c.type;
    EXPECT_EQ(cam->IsChipHasFunction(static_cast<CONTROL_ID>(c.id)), c.answer) << c.type << " id " << c.id;
  }
  EXPECT_TRUE(log.has("HVXCCD|DEDAVUZ5S_C|IsChipHasFunction|IsChipHasFunction"));
  struct Range {
    uint32_t type, id;
    double min, max, step;
  };
  for (const Range r : {Range{3010, CONTROL_WBRED, 50, 200, 1}, Range{3010, CONTROL_WBGREEN, 50, 50, 1},
                        Range{3009, CONTROL_GAIN, 1, 100, 1}, Range{3013, CONTROL_GAIN, 1, 29, 1},
                        Range{3013, CONTROL_OFFSET, 1, 512, 1}, Range{3009, CONTROL_COOLTEMP, -50, 50, 0.5},
                        Range{3009, CONTROL_SETCOOLPWM, 0, 255, 1}}) {
    cam->camtype = r.type;
    double lo = 0, hi = 0, st = 0;
    ASSERT_EQ(cam->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(r.id), &lo, &hi, &st), 0u);
    EXPECT_EQ(lo, r.min);
    EXPECT_EQ(hi, r.max);
    EXPECT_EQ(st, r.step);
  }
  double lo = 0, hi = 0, st = 0;
  cam->camtype = 3009;
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_WBRED, &lo, &hi, &st), 0xFFFFFFFFu);
  EXPECT_EQ(cam->GetControlMinMaxStepValue(CONTROL_BITSMODE, &lo, &hi, &st), 0u);
}

TEST_F(Dedavuz5, InitChipRegsEndsWithTheCoolerReading) {
  cam->InitCameraConstructParam();
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  // The reply has to be in place before InitChipRegs, which ends by reading the cooler: 0x0200 is
  // 512, so nowVoltage becomes 524.288 mV and the temperature follows from it.
  camera.interrupt_reply = {0, 0x02, 0x00, 0};
  ASSERT_EQ(cam->InitChipRegs(handle), 0u);
  EXPECT_EQ(cam->initdone, 1u);
  EXPECT_DOUBLE_EQ(cam->nowVoltage, 0x0200 * 1.024);
  EXPECT_DOUBLE_EQ(cam->currentTEMP, HVXCAM::millivoltToCelsius(0x0200 * 1.024));
  EXPECT_EQ(cam->chipoutputsizex, 1280u);
  EXPECT_TRUE(camera.requests_of(0xC1).empty()) << "the sensor starts at the first upload";
}

}  // namespace
