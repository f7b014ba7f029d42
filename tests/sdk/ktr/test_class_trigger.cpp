// The trigger worker of the common model frame over the tests' frame model in trigger mode 1,
// on the simulated stream and the virtual clock: its start and end as the camera hears them,
// the wait for a trigger in steps of the transfers' time-out and a stop within one of them,
// frames taken one at a time, a lost frame sent again once from the DDR buffer, transfers that
// cannot be allocated, the transfers of one frame, a timed-out wait's bytes that never count
// towards the next frame, and a close during the wait.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Ktr_Class_Pattern_Test.h"
#include "support/Log_Capture.h"

namespace {

using Sim::CCameraSimFrameModel;
using Sim::kSimFrameModelDDRId;
using Sim::sim_frame_record;
using Sim::SimKtrCamera;

using Bytes = std::vector<uint8_t>;
using Kind = SimKtrCamera::Frame_Injection::Kind;

class Ktr_Class_Trigger_Test : public Ktr_Class_Pattern_Test {
 protected:
  static constexpr int kW = 64, kH = 48, kFrame = kW * kH;

  static Ktr::Model_Record trigger_record(bool ddr = false) {
    Ktr::Model_Record r = sim_frame_record();
    r.bTriggerWorker = true;
    if (ddr) {
      r.iProductId = kSimFrameModelDDRId;
      r.bDDRBuffer = true;
      r.eDDRSwitch = Ktr::Ddr_Switch::kFPGA;
    }
    return r;
  }

  // A frame model of `record` at the 64 x 48 RAW8 window in trigger mode 1.
  CCameraSimFrameModel& triggered(const Ktr::Model_Record& record = trigger_record(), unsigned int interval_ms = 10) {
    plug(static_cast<uint16_t>(record.iProductId)).frame_interval_ms = interval_ms;
    CCameraSimFrameModel& camera = make(record);
    camera.bRawOutput = true;
    EXPECT_TRUE(camera.SetResolution(kW, kH, 1, 0));
    EXPECT_EQ(camera.SetCameraMode(1), Success);
    return camera;
  }

  void script(Kind kind, int times = 1, int bytes = 0) {
    for (int i = 0; i < times; ++i) device->frame_script.push_back({kind, bytes, 0});
  }

  // Runs the trigger worker until `done` holds, then stops it; its log in `log`.
  template <typename F>
  void run_until(CCameraBase& camera, F&& done) {
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(false));
    ASSERT_TRUE(camera.thrTrigger.IsRunning());
    EXPECT_TRUE(eventually(done));
    camera.StopCapture();
    log = capture.take();
  }

  std::string log;
};

TEST_F(Ktr_Class_Trigger_Test, WithoutATriggerItWaitsInStepsOfTheTimeOutAndAStopEndsItWithinOne) {
  CCameraSimFrameModel& camera = triggered();
  device->silent = true;
  const uint64_t start = clock.now();
  std::atomic<bool> stop_asked{false};
  uint64_t asked_at = 0;
  clock.at(start + 5500, [&] {
    asked_at = clock.now();
    stop_asked = true;
    while (camera.thrTrigger.RunFlag()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  const uint64_t mark = journal_mark();
  {
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(false));
    ASSERT_TRUE(eventually([&] { return stop_asked.load(); }));
    camera.StopCapture();
    log = capture.take();
  }
  EXPECT_FALSE(camera.IsCapturing());
  EXPECT_LE(clock.now() - asked_at, 1000u) << "the wait in progress is the last";
  // About one time-out a second: 50 ms of start-up, then 1000 ms each.
  const size_t timeouts = count_of(log, "[TriggerFunc]: wait result is -7!\n");
  EXPECT_GE(timeouts, (clock.now() - start - 50) / 1000);
  EXPECT_LE(timeouts, (clock.now() - start - 50) / 1000 + 1);
  EXPECT_NE(log.find("[TriggerFunc]: Trigger working thread begin!\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[TriggerFunc]: Begin trigger async transfer 1 times!\n"), std::string::npos);
  EXPECT_NE(log.find("[TriggerFunc]: Trig working thread exit!\n"), std::string::npos);
  EXPECT_EQ(log.find("[WorkingFunc]"), std::string::npos);
  const Journal j = since(mark);
  // Trigger mode 1 keeps FPGA register 0 bit 7 set.
  const Journal begin = {Nap(50),   Cmd(0xAA),     FRead(0), F(0, 0xB0), S8(0x3000, 1),
                         Cmd(0xA9), S8(0x3000, 0), FRead(0), F(0, 0xA0)};
  ASSERT_GE(j.size(), begin.size() + 4);
  EXPECT_EQ(Journal(j.begin(), j.begin() + static_cast<std::ptrdiff_t>(begin.size())), begin) << testing::PrintToString(j);
  EXPECT_EQ(Journal(j.end() - 4, j.end()), (Journal{FRead(0), F(0, 0xB0), S8(0x3000, 1), Cmd(0xAA)}));
  EXPECT_EQ(camera.iDroppedFrames.load(), 0);
}

TEST_F(Ktr_Class_Trigger_Test, EachFrameIsTakenWhole) {
  CCameraSimFrameModel& camera = triggered();
  Dbg_Capture capture;
  ASSERT_TRUE(camera.StartCapture(false));
  Bytes frame(kFrame);
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(camera.GetImage(frame.data(), kFrame, 5000));
    EXPECT_EQ(frame, SimKtrCamera::mended_frame(static_cast<uint16_t>(SimKtrCamera::counter_of(frame.data())), kFrame, kW, 1));
  }
  camera.StopCapture();
  log = capture.take();
  EXPECT_NE(log.find("[TriggerFunc]: wait result is 0!\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[TriggerFunc]: Ext Trig:Get one Frame.\n"), std::string::npos);
}

TEST_F(Ktr_Class_Trigger_Test, ALostFrameIsSentAgainOnceWhileTheBufferHoldsIt) {
  struct Case {
    const char* name;
    bool ddr;
    std::vector<Kind> frames;  // then the camera falls silent
    int resends, dropped;
    const char* status_line;
  };
  const Case cases[] = {
      {"sent again and taken", true, {Kind::short_by, Kind::plain}, 1, 0, "Buffer status:5\n"},
      {"sent again and lost again", true, {Kind::short_by, Kind::short_by}, 1, 1, "Buffer status:5\n"},
      {"not held: dropped", false, {Kind::short_by}, 0, 1, "Buffer status:1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCameraSimFrameModel& camera = triggered(trigger_record(c.ddr));
    int bytes = 0;
    for (const Kind k : c.frames) {
      script(k, 1, k == Kind::short_by ? 100 : 0);
      bytes += k == Kind::short_by ? kFrame - 100 : kFrame;
    }
    device->silent_after_bytes = bytes;
    const uint64_t mark = journal_mark();
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(false));
    if (c.dropped == 0) {
      Bytes frame(kFrame);
      ASSERT_TRUE(camera.GetImage(frame.data(), kFrame, 5000));
      EXPECT_EQ(SimKtrCamera::counter_of(frame.data()), 1) << "the first frame, sent again";
    } else {
      // Counted while the worker runs (its end sets the count back to 0).
      EXPECT_TRUE(eventually([&] { return camera.iDroppedFrames.load() == c.dropped; }));
    }
    EXPECT_EQ(camera.iDroppedFrames.load(), c.dropped);
    camera.StopCapture();
    log = capture.take();
    EXPECT_EQ(device->ddr_resends, c.resends);
    const Journal fpga = only(since(mark), Journal_Entry::Kind::fpga);
    EXPECT_EQ(std::count_if(fpga.begin(), fpga.end(), [](const Journal_Entry& e) { return e.address == 24 && (e.value & 1); }),
              c.resends);
    EXPECT_NE(log.find(std::string("[TriggerFunc]: ") + c.status_line), std::string::npos) << log;
    EXPECT_EQ(camera.iDroppedFrames.load(), 0);
  }
}

TEST_F(Ktr_Class_Trigger_Test, TransfersThatCannotBeMadeEndTheWorker) {
  CCameraSimFrameModel& camera = triggered();
  bus.allocs_before_failure = 0;
  {
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(false));
    EXPECT_TRUE(eventually([&] { return !camera.IsCapturing(); }));
    log = capture.take();
  }
  bus.allocs_before_failure = -1;
  const size_t lack = log.find("[TriggerFunc]: Do not have enough memory to start the transfer.\n");
  ASSERT_NE(lack, std::string::npos) << log;
  EXPECT_EQ(log.find("Begin trigger async transfer"), std::string::npos);
  EXPECT_NE(log.find("[TriggerFunc]: Trig working thread exit!\n", lack), std::string::npos);
  EXPECT_FALSE(device->streaming) << "the exit steps stop the stream";
}

TEST_F(Ktr_Class_Trigger_Test, AFrameOfNMiBTakesNTransfersAndOneByteMoreOneMore) {
  struct Case {
    int columns, rows, type;
    int transfers;
  };
  const Case cases[] = {{1024, 1024, 0, 1}, {1048577, 1, 0, 2}, {1024, 1024, 4, 2}, {2097153, 1, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows << (c.type == 4 ? " x 2" : ""));
    Sim::Sim_Ktr_Model_Setup setup = Sim::sim_frame_setup();
    setup.width = 1024;
    setup.height = 1536;  // room for 3 MiB
    Ktr::Model_Record record = sim_frame_record(setup);
    record.bTriggerWorker = true;
    record.eBinRule = Ktr::Bin_Rule::kClassReadout;
    plug().silent = true;
    CCameraSimFrameModel& camera = make(record);
    camera.readout = [c](int, int, int) { return std::pair{c.columns, c.rows}; };
    ASSERT_TRUE(camera.SetResolution(1024, 1024, 1, c.type));
    ASSERT_EQ(camera.SetCameraMode(1), Success);
    bus.clear_counts();
    run_until(camera, [&] { return !bus.submitted_lengths().empty(); });  // the first wait began
    EXPECT_NE(log.find("[TriggerFunc]: Begin trigger async transfer " + std::to_string(c.transfers) + " times!\n"),
              std::string::npos)
        << log;
  }
}

TEST_F(Ktr_Class_Trigger_Test, BytesOfATimedOutWaitNeverCountTowardsTheNextFrame) {
  // The first frame stops after 1000 bytes and its wait times out; the camera then gives it
  // up and sends the next one whole.
  CCameraSimFrameModel& camera = triggered();
  device->silent_after_bytes = 1000;
  clock.at(clock.now() + 60, [&] {
    // In the first wait, which times out within a second of now: after it, the camera gives
    // the frame up and sends the next one.
    clock.at(clock.now() + 1020, [&] {
      device->silent_after_bytes.reset();
      device->abandon_frame();
    });
  });
  Dbg_Capture capture;
  ASSERT_TRUE(camera.StartCapture(false));
  Bytes frame(kFrame);
  ASSERT_TRUE(camera.GetImage(frame.data(), kFrame, 5000));
  camera.StopCapture();
  log = capture.take();
  EXPECT_EQ(SimKtrCamera::counter_of(frame.data()), 2);
  EXPECT_EQ(frame, SimKtrCamera::mended_frame(2, kFrame, kW, 1));
  const size_t timeout = log.find("[TriggerFunc]: wait result is -7!\n");
  ASSERT_NE(timeout, std::string::npos) << log;
  const size_t taken = log.find("[TriggerFunc]: Ext Trig:Get one Frame.\n", timeout);
  ASSERT_NE(taken, std::string::npos) << log;
  // (Later frames may find the ring full while nobody reads them.)
  EXPECT_EQ(log.substr(0, taken).find("Buffer status"), std::string::npos) << "no frame was lost\n" << log;
}

TEST_F(Ktr_Class_Trigger_Test, ACloseDuringTheWaitEndsEveryThread) {
  CCameraSimFrameModel& camera = triggered();
  device->silent = true;
  ASSERT_TRUE(camera.StartCapture(false));
  const uint64_t start = clock.now();
  ASSERT_TRUE(eventually([&] { return clock.now() > start + 3000; }));
  camera.CloseCamera();
  EXPECT_FALSE(camera.thrTrigger.IsRunning());
  EXPECT_FALSE(camera.pCirBuff->IsFillerRunning());
  EXPECT_EQ(bus.transfers_in_flight(), 0);
}

TEST_F(Ktr_Class_Trigger_Test, AClassWithoutTriggerModesRunsNothingInThem) {
  CCameraSimFrameModel& camera = triggered(sim_frame_record());
  const uint64_t mark = journal_mark();
  {
    Dbg_Capture capture;
    ASSERT_TRUE(camera.StartCapture(false));
    EXPECT_TRUE(eventually([&] { return !camera.IsCapturing(); }));
    log = capture.take();
  }
  EXPECT_EQ(log.find("TriggerFunc"), std::string::npos) << log;
  EXPECT_TRUE(only(since(mark), Journal_Entry::Kind::command).empty()) << "no stream was started";
}

}  // namespace
