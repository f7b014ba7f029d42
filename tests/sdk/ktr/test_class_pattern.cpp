// The model class pattern over the tests' frame model: the constructor's and destructor's
// lines, the saved settings a class loads and applies, the exposure ceiling of automatic
// exposure, the steps of InitCamera by the record (the FPGA reset, the end-of-start-up
// command, the bin mode, the unity colour gains, the bandwidth's place, the standby at the
// end), the automatic bandwidth it starts with, a memory test that fails before the cooler
// starts, the cooler's start-up, and the classes KTCOpenCamera builds by product ID.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Ktr_Class_Pattern_Test.h"
#include "sdk/ktr/KTC_Model_Table.h"

namespace {

using Sim::CCameraSimFrameCoolModel;
using Sim::CCameraSimFrameModel;
using Sim::sim_frame_record;
using Sim::sim_frame_setup;

// Counts entries equal in kind, address and value, so the same register written with another value
// does not count.
size_t count_of(const Journal& j, const Journal_Entry& e) { return static_cast<size_t>(std::count(j.begin(), j.end(), e)); }

// The row class a maker builds: the tests' frame model named as the row's class.
class Row_Model final : public CCameraSimFrameModel {
 public:
  // It needs no constructor arguments because KTCMakeModel builds the class by its type alone. The
  // name passed on is the one the construction line in the log carries.
  Row_Model() : CCameraSimFrameModel(sim_frame_record(sim_frame_setup(true), "CCameraS462MC")) {}
};

// Gives these tests their own suite name over the shared fixture. In the tests below, make(record,
// false) leaves the camera closed, and make(record, true, false) opens it but leaves InitCamera to
// the test, so that the journal or the log can be marked just before it.
class Ktr_Pattern_Test : public Ktr_Class_Pattern_Test {};

TEST_F(Ktr_Pattern_Test, TheClassLogsItsMakingAndItsEnd) {
  std::string log;
  {
    Dbg_Capture capture;
    make(sim_frame_record(), false);
    // The fixture owns the object, so it is ended here, while the capture still runs, to get the
    // destructor's line into the log.
    object.reset();
    log = capture.take();
  }
  const size_t made = log.find("[CCameraSimFrame]: CCAMERA::CCAMERA()\n");
  const size_t ended = log.find("[~CCameraSimFrame]: CCAMERA::~CCAMERA()\n");
  ASSERT_NE(made, std::string::npos) << log;
  ASSERT_NE(ended, std::string::npos) << log;
  EXPECT_LT(made, ended);
}

TEST_F(Ktr_Pattern_Test, SavedGainAndWhiteBalanceAreLoadedAndReachTheCameraOnce) {
  {
    // The writer lives in its own scope and is gone before the camera under test is made, so the
    // values can reach that camera only through the saved settings. All three differ, so mixed-up
    // red and blue would show.
    CCameraSimFrameModel writer;
    writer.iGain = 321;
    writer.iWB_R = 60;
    writer.iWB_B = 70;
    writer.SaveSetting();
  }
  CCameraSimFrameModel& camera = make(sim_frame_record(), true, false);
  EXPECT_EQ(camera.iGain, 321);
  EXPECT_EQ(camera.iWB_R, 60);
  EXPECT_EQ(camera.iWB_B, 70);
  const uint64_t mark = journal_mark();
  ASSERT_TRUE(camera.InitCamera());
  const Journal j = since(mark);
  // The unity gains of the FPGA set-up, then the saved white balance, once.
  const Journal unity = {F(1, 1), F(12, 128), F(13, 128), F(14, 128), F(15, 128), F(1, 0)};
  // Percentages become 256ths by integer division: 60 gives 153 and 70 gives 179, the fraction
  // dropped. The writes to register 1 on either side bracket the four gains.
  const Journal saved = {F(1, 1), F(12, 60 * 256 / 100), F(13, 128), F(14, 128), F(15, 70 * 256 / 100), F(1, 0)};
  const size_t at = find_run(j, unity);
  ASSERT_NE(at, std::string::npos) << testing::PrintToString(j);
  // The search starts where the unity gains were found, because the saved balance has to come
  // after them; the other way round, the unity values would be the ones left in force.
  EXPECT_NE(find_run(j, saved, at), std::string::npos) << testing::PrintToString(j);
  EXPECT_EQ(count_of(j, F(12, 60 * 256 / 100)), 1u);
  EXPECT_EQ(count_of(only(j, Journal_Entry::Kind::fpga), F(12, 128)), 1u);
  EXPECT_EQ(sensor_value(j, 0x0204), 321);  // the saved gain
}

TEST_F(Ktr_Pattern_Test, AutomaticExposureIsCappedByTheLongestExposure) {
  struct Case {
    int exposure_max_us;
    int cap_ms;
  };
  // The ceiling is the longest exposure in milliseconds, but at most 30000. So 2000 s is cut to 30
  // s, 4 s stays at 4000, and 30 s sits exactly on the limit.
  for (const Case c : {Case{2000000000, 30000}, Case{4000000, 4000}, Case{30000000, 30000}}) {
    SCOPED_TRACE(c.exposure_max_us);
    Sim::Sim_Ktr_Model_Setup setup = sim_frame_setup();
    setup.exposure_max_us = c.exposure_max_us;
    // A closed camera is enough, since the ceiling is set while the object is built.
    EXPECT_EQ(make(sim_frame_record(setup), false).iAutoMaxExpMs, c.cap_ms);
  }
}

// Failing early must leave nothing half done: no command in the journal, no ring buffer, and a
// later StartCapture that refuses as well.
TEST_F(Ktr_Pattern_Test, InitCameraOnAClosedCameraSendsNothingAndStartsNothing) {
  CCameraSimFrameModel& camera = make(sim_frame_record(), false);
  const uint64_t mark = journal_mark();
  EXPECT_FALSE(camera.InitCamera());
  EXPECT_TRUE(since(mark).empty());
  EXPECT_FALSE(camera.pCirBuff);
  EXPECT_FALSE(camera.StartCapture(false));
}

TEST_F(Ktr_Pattern_Test, TheStartUpStepsFollowTheRecord) {
  using Rules = Ktr::Start_Up_Rules;
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing. Each
    // edits the rules before the camera is made from them.
    void (*change)(Rules&);
    Journal fpga;  // from the sensor's start-up to the FPGA's white-balance gains
  };
  // Each write follows a read of the same register, as bits are added to what is there: register 0
  // goes from 0x20 to 0x30, and register 10 from 0x40 to 0x41. The expected values therefore
  // depend on the registers' state beforehand.
  const Journal set_up = {FRead(0), F(0, 0x20), FRead(0), F(0, 0x30), FRead(10), F(10, 0x40), FRead(10), F(10, 0x41)};
  const Journal unity = {F(1, 1), F(12, 128), F(13, 128), F(14, 128), F(15, 128), F(1, 0)};
  const auto join = [](std::initializer_list<Journal> parts) {
    Journal j;
    for (const Journal& p : parts) j.insert(j.end(), p.begin(), p.end());
    return j;
  };
  const Case cases[] = {
      {"the usual steps", [](Rules&) {}, join({{F(0, 0x00), Nap(20), Cmd(0xAF)}, set_up, unity})},
      {"a 10 ms reset", [](Rules& r) { r.iFPGAResetWaitMs = 10; }, join({{F(0, 0x00), Nap(10), Cmd(0xAF)}, set_up, unity})},
      {"the other command", [](Rules& r) { r.byStartDoneCmd = 0xAE; }, join({{F(0, 0x00), Nap(20), Cmd(0xAE)}, set_up, unity})},
      {"no reset, no command",
       [](Rules& r) {
         r.iFPGAResetWaitMs = 0;
         r.byStartDoneCmd = 0;
       },
       join({set_up, unity})},
      {"the FPGA's bin mode 0", [](Rules& r) { r.bFPGABinMode = true; },
       join({{F(0, 0x00), Nap(20), Cmd(0xAF)}, set_up, {FRead(39), F(39, 0x00)}, unity})},
      {"no unity gains", [](Rules& r) { r.bUnityWB = false; }, join({{F(0, 0x00), Nap(20), Cmd(0xAF)}, set_up})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ktr::Model_Record record = sim_frame_record();
    c.change(record.StartUp);
    // Without a new device, the registers would still hold the bits set in the previous case, and
    // the values written after each read would differ from the table.
    plug();  // a camera as it comes up
    CCameraSimFrameModel& camera = make(record, true, false);
    const uint64_t mark = journal_mark();
    ASSERT_TRUE(camera.InitCamera());
    const Journal j = since(mark);
    const size_t sensor = find_run(j, {S8(0x3000, 1)});
    ASSERT_NE(sensor, std::string::npos);
    // The run has to begin right behind the sensor's start-up write, so an extra entry in between
    // fails the case even if the steps themselves are in order.
    EXPECT_EQ(find_run(j, c.fpga, sensor + 1), sensor + 1) << testing::PrintToString(j);
  }
}

TEST_F(Ktr_Pattern_Test, TheBandwidthComesBeforeOrAfterGainAndExposureAndTheSensorEndsInStandby) {
  for (const bool last : {false, true}) {
    for (const bool standby : {true, false}) {
      SCOPED_TRACE(testing::Message() << (last ? "bandwidth last" : "bandwidth first") << (standby ? ", standby" : ""));
      Ktr::Model_Record record = sim_frame_record();
      record.StartUp.bBandwidthLast = last;
      record.StartUp.bEndsInStandby = standby;
      CCameraSimFrameModel& camera = make(record, true, false);
      const uint64_t mark = journal_mark();
      ASSERT_TRUE(camera.InitCamera());
      const Journal j = since(mark);
      // The line length (0x0200) goes with each SetFPSPerc, the gain (0x0204) with SetGain.
      size_t line = 0, gain = 0;
      // Keeps the last write of the line length but the first write of the gain. The comparison
      // below then means that every line-length write came before the gain, or that at least one
      // came after it. Index 0 stands for not found, which the ASSERT rules out for the gain.
      for (size_t i = 0; i < j.size(); ++i) {
        if (j[i].kind != Journal_Entry::Kind::sensor8) continue;
        if (j[i].address == 0x0200) line = i;
        if (j[i].address == 0x0204 && !gain) gain = i;
      }
      ASSERT_GT(gain, 0u);
      EXPECT_EQ(line > gain, last) << testing::PrintToString(j);
      // Standby is recognised by the last three entries of the journal, so nothing may be sent
      // after it.
      EXPECT_EQ(Journal(j.end() - 3, j.end()) == (Journal{FRead(0), F(0, 0x30), S8(0x3000, 1)}), standby)
          << testing::PrintToString(j);
    }
  }
}

TEST_F(Ktr_Pattern_Test, AutomaticBandwidthStartsByTheLinkBeforeTheFirstBandwidthStep) {
  struct Case {
    const char* name;
    bool usb3, automatic;
    int usb3_figure;  // the record's automatic bandwidth on USB 3
    int expected;
  };
  // The record's figure applies on USB 3 only; a USB 2 link gets 80 whichever figure is given.
  // With automatic bandwidth off, the 60 set below stays.
  const Case cases[] = {
      {"USB 3", true, true, 100, 100},
      {"USB 2", false, true, 100, 80},
      {"80 whatever the link, on USB 3", true, true, 80, 80},
      {"80 whatever the link, on USB 2", false, true, 80, 80},
      {"set by hand, USB 2", false, false, 100, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The link speed is set on the device before the camera object is made and opened on it.
    plug().usb3_link = c.usb3;
    Ktr::Model_Record record = sim_frame_record();
    record.StartUp.iAutoBandwidthUSB3 = c.usb3_figure;
    record.bAutoBandwidth = c.automatic;
    record.iBandwidthPerc = 60;
    CCameraSimFrameModel& camera = make(record, true, false);
    std::string log;
    {
      Dbg_Capture capture;
      ASSERT_TRUE(camera.InitCamera());
      log = capture.take();
    }
    EXPECT_EQ(camera.iBandwidthPerc, c.expected);
    // Looks at the first bandwidth step in the log, not just the final value, so a start at 60
    // that is corrected afterwards would fail. The space after the number keeps a longer number
    // from matching.
    const size_t step = log.find("[SetFPSPerc]: Sensor clk:");
    ASSERT_NE(step, std::string::npos) << log;
    EXPECT_NE(log.find("value:" + std::to_string(c.expected) + " ", step), std::string::npos) << log;
  }
}

TEST_F(Ktr_Pattern_Test, AFailedMemoryTestEndsStartUpBeforeTheCooler) {
  // With -1 the simulated memory does not become ready at any attempt; the 0 further down makes it
  // ready at once.
  plug().ddr_ready_after = -1;
  Ktr::Model_Record record = sim_frame_record();
  record.StartUp.bDDRTest = true;
  CCameraSimFrameCoolModel& camera = make<CCameraSimFrameCoolModel>(record, true, false);
  const uint64_t mark = journal_mark();
  std::string log;
  {
    Dbg_Capture capture;
    EXPECT_FALSE(camera.InitCamera());
    log = capture.take();
  }
  EXPECT_NE(log.find("[FPGADDRTest]: DDR ERROR!\n"), std::string::npos) << log;
  EXPECT_FALSE(camera.thrAutoTemp.IsRunning());
  const Journal j = since(mark);
  // Five attempts, each a read of register 35, a write to register 24 and a 20 ms wait, make 16
  // entries with the command before them. Comparing them with the end of the journal also shows
  // that nothing is sent once the test has failed.
  Journal tail = {Cmd(0xAF)};
  for (int attempt = 0; attempt < 5; ++attempt) tail.insert(tail.end(), {FRead(35), F(24, 0x80), Nap(20)});
  ASSERT_GE(j.size(), tail.size());
  EXPECT_EQ(Journal(j.end() - static_cast<std::ptrdiff_t>(tail.size()), j.end()), tail) << testing::PrintToString(j);

  // With its memory the camera starts, and the cooler with it.
  plug().ddr_ready_after = 0;
  // Here make() runs InitCamera itself, so the temperature thread should already be running when
  // it returns.
  EXPECT_TRUE(make<CCameraSimFrameCoolModel>(record).thrAutoTemp.IsRunning());
}

TEST_F(Ktr_Pattern_Test, ACooledClassStartsItsCoolerAsItsRecordSays) {
  struct Case {
    const char* name;
    bool starts;
    int supply;
    bool supply_line;
  };
  for (const Case& c : {Case{"off, regulated", true, 0, false}, Case{"with its supply code", true, 120, true},
                        Case{"not started", false, 0, false}}) {
    SCOPED_TRACE(c.name);
    Ktr::Model_Record record = sim_frame_record();
    record.StartUp.bStartsCooler = c.starts;
    record.StartUp.iCoolerSupply = c.supply;
    CCameraSimFrameCoolModel& camera = make<CCameraSimFrameCoolModel>(record, true, false);
    std::string log;
    {
      Dbg_Capture capture;
      ASSERT_TRUE(camera.InitCamera());
      log = capture.take();
    }
    EXPECT_EQ(camera.thrAutoTemp.IsRunning(), c.starts);
    // The running thread and the cooler's switch are separate things: start-up may start the
    // thread, but the cooler stays off until asked for.
    EXPECT_FALSE(camera.bCoolerOn);
    // The supply line belongs in the log only when the record has a supply code other than 0.
    EXPECT_EQ(log.find("[InitCooling]: DA_Min:") != std::string::npos, c.supply_line) << log;
  }
}

TEST_F(Ktr_Pattern_Test, AClassWithoutADDRBufferInUseKeepsItOff) {
  CCameraSimFrameModel& camera = make();
  ASSERT_FALSE(camera.bDDRBuffer);
  const uint64_t mark = journal_mark();
  // The refusal has to come before any work: no register is touched, and the transfer time stays
  // 0.
  EXPECT_FALSE(camera.EnableDDRBuffer(true));
  EXPECT_FALSE(camera.bDDRBuffer);
  EXPECT_TRUE(since(mark).empty());
  EXPECT_EQ(camera.iXferTimeUs, 0);
}

TEST_F(Ktr_Pattern_Test, ARowWithAMakerBuildsItsClassAndOtherIdsNothing) {
  // The table of makers outlives this test, so the present entry is kept and put back afterwards,
  // or later tests would get Row_Model for this product ID.
  const KTCModelMaker built = FindModelMaker(0x462B);
  ASSERT_TRUE(RegisterModelMaker("CCameraS462MC", &KTCMakeModel<Row_Model>));
  std::unique_ptr<CCameraBase> camera;
  std::string log;
  {
    Dbg_Capture capture;
    camera = mallocCamera(0x462B);
    log = capture.take();
  }
  // mallocCamera returns the base class, so the cast is what shows that the registered maker was
  // used.
  EXPECT_NE(dynamic_cast<Row_Model*>(camera.get()), nullptr);
  EXPECT_NE(log.find("[CCameraS462MC]: CCAMERA::CCAMERA()\n"), std::string::npos) << log;
  // The object is ended before the earlier maker is put back.
  camera.reset();
  RegisterModelMaker("CCameraS462MC", built);

  // Listed without a row, and a row whose class has no maker: no object.
  EXPECT_EQ(mallocCamera(0x492A), nullptr);
  const KTCModelMaker other = FindModelMaker(0x620B);
  // Registering a null maker is accepted and leaves the row without one, which is how a class that
  // cannot be built is reproduced here.
  ASSERT_TRUE(RegisterModelMaker("CCameraS6200MM_Pro", nullptr));
  EXPECT_EQ(mallocCamera(0x620B), nullptr);
  RegisterModelMaker("CCameraS6200MM_Pro", other);
}

}  // namespace
