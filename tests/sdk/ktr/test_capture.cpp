// Capture threads of the camera object over the tests' model and the simulated camera: video
// frames through the real transfers into the real ring buffer, single exposures and their
// status, stops, camera modes and their FPGA bits, trigger output pins, guiding, the small
// vendor commands, and an unplug during capture followed by a close.

#include <array>
#include <chrono>
#include <filesystem>
#include <future>

#include "Ktr_Model_Test.h"

namespace {

using Sim::SimKtrCamera;

bool bit(uint8_t value, int n) { return (value >> n) & 1; }

class Ktr_Capture_Test : public Ktr_Model_Test {
 protected:
  // The frame is the one the camera sent: markers, its counter at both ends, its pattern.
  void expect_camera_frame(const std::vector<uint8_t>& frame) {
    const int n = static_cast<int>(frame.size());
    const auto counter = static_cast<uint16_t>(frame[2] | (frame[3] << 8));
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(frame[static_cast<size_t>(i)], SimKtrCamera::frame_byte(counter, i, n))
          << "byte " << i << " of frame " << counter;
  }
  static std::string config_path() { return ktr_folder() + "/KTCconfig.xml"; }
};

TEST_F(Ktr_Capture_Test, VideoDeliversTheCamerasFramesInOrderAndTheStopSavesTheSettings) {
  open_model();
  ASSERT_TRUE(model->StartCapture(false));
  EXPECT_EQ(model->iExpStatus, KTC_EXP_WORKING);
  EXPECT_FALSE(model->bSnapMode);
  EXPECT_TRUE(model->IsCapturing());

  std::vector<uint8_t> frame(static_cast<size_t>(model->FrameBytes()));
  int last = 0;
  for (int k = 0; k < 5; ++k) {
    ASSERT_TRUE(model->GetImage(frame.data(), static_cast<int>(frame.size()), 5000));
    expect_camera_frame(frame);
    const int counter = frame[2] | (frame[3] << 8);
    EXPECT_GT(counter, last);
    last = counter;
  }
  // A second start while it runs changes nothing.
  EXPECT_TRUE(model->StartCapture(true));
  EXPECT_FALSE(model->bSnapMode);
  EXPECT_EQ(model->iExpStatus, KTC_EXP_WORKING);

  ASSERT_FALSE(std::filesystem::exists(config_path()));
  {
    Dbg_Capture log;
    EXPECT_TRUE(model->StopCapture());
    const std::string text = log.take();
    EXPECT_NE(Dbg_Capture::entries_of(text, "StopCapture")
                  .find("[StopCapture]: stop capture\n[StopCapture]: >> wait Working thread exit\n"),
              std::string::npos) << text;
    EXPECT_NE(text.find("[StopCapture]: << wait Working thread exit\n"), std::string::npos);
  }
  EXPECT_FALSE(model->IsCapturing());
  EXPECT_TRUE(std::filesystem::exists(config_path()));
  EXPECT_EQ(model->iExpStatus, KTC_EXP_FAILED);  // a video run ends still "working"
  EXPECT_EQ(bus.transfers_allocated(), 0);
  EXPECT_FALSE(camera.streaming);
  EXPECT_FALSE(model->pCirBuff->IsFillerRunning());
  EXPECT_FALSE(model->GetImage(frame.data(), static_cast<int>(frame.size()), 0));  // reset

  // And it runs again.
  ASSERT_TRUE(model->StartCapture(false));
  ASSERT_TRUE(model->GetImage(frame.data(), static_cast<int>(frame.size()), 5000));
  expect_camera_frame(frame);
  EXPECT_TRUE(model->StopCapture());
}

TEST_F(Ktr_Capture_Test, FramesNobodyReadsAreCountedAsDropped) {
  open_model();
  model->pace_ms = 0;
  ASSERT_TRUE(model->StartCapture(false));
  ASSERT_TRUE(eventually([&] { return model->frames_offered >= 12; }));
  EXPECT_TRUE(model->StopCapture());
  EXPECT_GE(model->iDroppedFrames, model->frames_offered - 2 - 1);
  EXPECT_EQ(model->frames_rejected, 0);
}

TEST_F(Ktr_Capture_Test, ASingleExposureReportsItsFrameOnce) {
  open_model();
  ASSERT_TRUE(model->StartExposure());
  EXPECT_TRUE(model->bSnapMode);
  ASSERT_TRUE(eventually([&] { return !model->IsCapturing(); }));
  EXPECT_EQ(model->iExpStatus, KTC_EXP_SUCCESS);
  std::vector<uint8_t> frame(static_cast<size_t>(model->FrameBytes()));
  ASSERT_TRUE(model->GetDataAfterExp(frame.data(), static_cast<int>(frame.size())));
  expect_camera_frame(frame);
  EXPECT_EQ(model->iExpStatus, KTC_EXP_IDLE);
  EXPECT_FALSE(model->GetDataAfterExp(frame.data(), static_cast<int>(frame.size())));
  // Closing after a single exposure saves the settings.
  ASSERT_FALSE(std::filesystem::exists(config_path()));
  model->CloseCamera();
  EXPECT_TRUE(std::filesystem::exists(config_path()));
}

TEST_F(Ktr_Capture_Test, ASingleExposureThatTimesOutFailsAndStaysFailed) {
  open_model();
  camera.silent = true;
  model->first_wait_ms = 50;
  ASSERT_TRUE(model->StartExposure());
  ASSERT_TRUE(eventually([&] { return !model->IsCapturing(); }));
  EXPECT_EQ(model->iExpStatus, KTC_EXP_FAILED);
  std::vector<uint8_t> frame(static_cast<size_t>(model->FrameBytes()));
  // Asked to wait without a limit: a call that waited for a frame of a failed exposure would
  // not return, as none comes. It runs under a hang guard, which then lets the ring buffer's
  // readers go.
  auto data = std::async(std::launch::async, [&] {
    return model->GetDataAfterExp(frame.data(), static_cast<int>(frame.size()), -1);
  });
  if (data.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    ADD_FAILURE() << "the data call of a failed exposure waits for a frame";
    model->pCirBuff->ReleaseReaders();
  }
  EXPECT_FALSE(data.get());
  EXPECT_EQ(model->iExpStatus, KTC_EXP_FAILED);
}

TEST_F(Ktr_Capture_Test, AStoppedSingleExposureFailsAndSavesNothing) {
  open_model();
  camera.silent = true;
  model->first_wait_ms = 300;
  ASSERT_TRUE(model->StartExposure());
  EXPECT_EQ(model->iExpStatus, KTC_EXP_WORKING);
  EXPECT_TRUE(model->StopCapture());
  EXPECT_FALSE(model->IsCapturing());
  EXPECT_NE(model->iExpStatus, KTC_EXP_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(config_path()));
}

TEST_F(Ktr_Capture_Test, StopWithNothingRunningIsTrueAndSavesNothingAndStartNeedsAnOpenDevice) {
  open_model();
  EXPECT_TRUE(model->StopCapture());
  EXPECT_FALSE(std::filesystem::exists(config_path()));
  model->CloseCamera();
  EXPECT_FALSE(model->StartCapture(false));
  EXPECT_FALSE(model->StartExposure());
  EXPECT_EQ(model->iExpStatus, KTC_EXP_IDLE);
}

TEST_F(Ktr_Capture_Test, CameraModesAreRefusedWhileCapturingOrUnsupported) {
  camera.fpga[28] = 0xB0;  // the first family only
  open_model();
  ASSERT_TRUE(model->StartCapture(false));
  EXPECT_EQ(model->SetCameraMode(1), InvalidSequence);
  EXPECT_TRUE(model->StopCapture());
  camera.clear_log();
  for (const int mode : {7, -1, 4, 6, 100}) EXPECT_EQ(model->SetCameraMode(mode), InvalidMode) << mode;
  EXPECT_EQ(model->SetCameraMode(0), Success);  // the current mode: nothing is written
  EXPECT_TRUE(camera.requests.empty());
  EXPECT_EQ(model->iCameraMode, 0);

  // A camera without trigger modes takes only mode 0.
  model.reset();
  camera.fpga[28] = 0x10;
  open_model();
  EXPECT_EQ(model->SetCameraMode(1), InvalidMode);
  EXPECT_EQ(model->SetCameraMode(0), Success);
}

TEST_F(Ktr_Capture_Test, EachCameraModeSetsItsFpgaBitsAndReappliesTheExposure) {
  camera.fpga[28] = 0xC5;
  open_model();
  struct Case {
    int mode;
    int reg0_bit7, bit0, bit2, bit4, bit5;
  };
  camera.fpga[40] = 0xFF;
  for (const Case c : {Case{1, 1, 0, 1, 0, 0}, Case{2, 1, 1, 1, 0, 0}, Case{3, 1, 1, 1, 0, 1},
                       Case{4, 1, 0, 1, 1, 0}, Case{5, 1, 1, 1, 1, 0}, Case{6, 1, 1, 1, 1, 1}}) {
    const int calls = model->exp_calls;
    ASSERT_EQ(model->SetCameraMode(c.mode), Success);
    EXPECT_EQ(model->iCameraMode, c.mode);
    EXPECT_EQ(bit(camera.fpga[0], 7), c.reg0_bit7) << c.mode;
    EXPECT_EQ(bit(camera.fpga[40], 0), c.bit0) << c.mode;
    EXPECT_EQ(bit(camera.fpga[40], 2), c.bit2) << c.mode;
    EXPECT_EQ(bit(camera.fpga[40], 4), c.bit4) << c.mode;
    EXPECT_EQ(bit(camera.fpga[40], 5), c.bit5) << c.mode;
    EXPECT_TRUE(bit(camera.fpga[0], 4)) << "frame output stopped";
    EXPECT_EQ(model->exp_calls, calls + 1);
    EXPECT_EQ(bit(camera.fpga[40], 1), 1) << "untouched";
  }
  // Back to free running: bit 7 follows the long-exposure mode, bits 4 and 5 stay.
  model->bLongExpMode = false;
  ASSERT_EQ(model->SetCameraMode(0), Success);
  EXPECT_EQ(bit(camera.fpga[0], 7), 0);
  EXPECT_EQ(bit(camera.fpga[40], 0), 0);
  EXPECT_EQ(bit(camera.fpga[40], 2), 0);
  EXPECT_EQ(bit(camera.fpga[40], 4), 1);
  EXPECT_EQ(bit(camera.fpga[40], 5), 1);

  // A trigger mode captures on the trigger thread.
  ASSERT_EQ(model->SetCameraMode(2), Success);
  ASSERT_TRUE(model->StartCapture(false));
  EXPECT_TRUE(eventually([&] { return model->trigger_thread_ran.load(); }));
  EXPECT_TRUE(model->StopCapture());
}

TEST_F(Ktr_Capture_Test, TriggerOutputPins) {
  open_model();
  camera.fpga[41] = 0x33;  // both enabled, both active low
  EXPECT_EQ(model->SetTriggerOutputIOConf(2, true, 5, 5), GeneralError);
  EXPECT_EQ(model->SetTriggerOutputIOConf(-1, true, 5, 5), GeneralError);
  EXPECT_TRUE(camera.requests.empty());

  // Duration 0 disables the pin, and its level and delay are still kept.
  ASSERT_EQ(model->SetTriggerOutputIOConf(0, true, 0x01020304, 0), Success);
  EXPECT_EQ(bit(camera.fpga[41], 0), 0);
  EXPECT_EQ(bit(camera.fpga[41], 4), 0);  // active high clears the bit
  EXPECT_EQ(bit(camera.fpga[41], 1), 1);  // pin 1 untouched
  EXPECT_EQ(std::vector<uint8_t>(camera.fpga.begin() + 48, camera.fpga.begin() + 52),
            (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01}));

  // A duration past the FPGA's limit is clamped there; the object keeps its low 32 bits.
  ASSERT_EQ(model->SetTriggerOutputIOConf(1, false, 7, 3000000000LL), Success);
  EXPECT_EQ(bit(camera.fpga[41], 1), 1);
  EXPECT_EQ(bit(camera.fpga[41], 5), 1);
  const uint32_t limit = 2000000000u;
  EXPECT_EQ(std::vector<uint8_t>(camera.fpga.begin() + 60, camera.fpga.begin() + 64),
            (std::vector<uint8_t>{uint8_t(limit), uint8_t(limit >> 8), uint8_t(limit >> 16),
                                  uint8_t(limit >> 24)}));

  int high = -1;
  int64_t delay = 0, duration = 0;
  ASSERT_EQ(model->GetTriggerOutputIOConf(0, &high, &delay, &duration), Success);
  EXPECT_EQ(high, 1);
  EXPECT_EQ(delay, 0x01020304);
  EXPECT_EQ(duration, 0);
  ASSERT_EQ(model->GetTriggerOutputIOConf(1, &high, &delay, &duration), Success);
  EXPECT_EQ(high, 0);
  EXPECT_EQ(delay, 7);
  EXPECT_EQ(duration, static_cast<int32_t>(3000000000u));  // sign-extended
  EXPECT_EQ(model->GetTriggerOutputIOConf(2, &high, &delay, &duration), GeneralError);
}

TEST_F(Ktr_Capture_Test, GuideDirectionsAndTheSmallCommands) {
  open_model();
  for (const auto& [direction, code] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 0}, {-1, 0}}) {
    camera.clear_log();
    EXPECT_TRUE(model->PulseGuideOn(direction));
    EXPECT_TRUE(model->PulseGuideOff(direction));
    ASSERT_EQ(camera.requests.size(), 2u);
    EXPECT_EQ(camera.requests[0].setup.request, 0xB0);
    EXPECT_EQ(camera.requests[0].setup.value, code) << direction;
    EXPECT_EQ(camera.requests[1].setup.request, 0xB1);
    EXPECT_EQ(camera.requests[1].setup.value, code) << direction;
    EXPECT_EQ(camera.requests[0].setup.index, 0);
  }
  {
    // The ring's filler thread of the open camera may log its own start meanwhile.
    Dbg_Capture log;
    model->PulseGuideOn(7);
    EXPECT_NE(log.take().find("[PulseGuideOn]: PulseGuide Direction On:7"), std::string::npos);
  }
  {
    Virtual_Clock clock;
    Ktr::Tick_Source_Override sleeps(clock);
    camera.clear_log();
    const uint64_t start = clock.now();
    EXPECT_TRUE(model->pulseGuide(2, 250));
    EXPECT_EQ(clock.now() - start, 250u);
    ASSERT_EQ(camera.requests.size(), 2u);
    EXPECT_EQ(camera.requests[0].setup.request, 0xB0);
    EXPECT_EQ(camera.requests[1].setup.request, 0xB1);
  }

  for (const auto& [bytes, value, index] :
       {std::array{49152, 0, 1}, {49153, 0, 2}, {1, 0, 1}, {0, 0, 0}, {49152 * 1000, 0, 1000}, {-5, 0, 0}}) {
    camera.clear_log();
    model->SetFX3TransferSize(bytes);
    const auto sent = camera.requests_of(0xB5);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].setup.value, value) << bytes;
    EXPECT_EQ(sent[0].setup.index, index) << bytes;
    EXPECT_FALSE(sent[0].setup.in());
  }

  EXPECT_TRUE(model->StartLongExpCmd());
  EXPECT_TRUE(model->bLongExpCmd);
  EXPECT_TRUE(model->StopLongExpCmd());
  EXPECT_FALSE(model->bLongExpCmd);
  camera.faults.push_back({.request = 0xAE});
  EXPECT_FALSE(model->StartLongExpCmd());
  EXPECT_FALSE(model->bLongExpCmd);
}

// Unplugs during capture and ends the camera in one of several ways; every thread must end
// and nothing may be touched after it is freed (AddressSanitizer, ThreadSanitizer).
class Ktr_Unplug_Test : public Ktr_Capture_Test,
                        public ::testing::WithParamInterface<int> {};

TEST_P(Ktr_Unplug_Test, UnplugDuringCaptureThenClose) {
  open_model();
  ASSERT_TRUE(model->StartCapture(false));
  std::vector<uint8_t> frame(static_cast<size_t>(model->FrameBytes()));
  ASSERT_TRUE(model->GetImage(frame.data(), static_cast<int>(frame.size()), 5000));
  // A reader waits for frames that will not come while the camera goes.
  std::atomic<bool> reading{true};
  std::thread reader([&] {
    std::vector<uint8_t> out(frame.size());
    while (reading) model->GetImage(out.data(), static_cast<int>(out.size()), 20);
  });
  bus.unplug(camera);
  switch (GetParam()) {
    case 0:  // closed at once, while the capture thread fails its transfers
      reading = false;
      reader.join();
      model->CloseCamera();
      break;
    case 1:  // stopped while the capture thread's reconnect holds the device closed
      ASSERT_TRUE(eventually([&] { return model->reconnects > 0 && !model->IsOpened(); }));
      EXPECT_FALSE(model->StopCapture());  // a closed device reports false ...
      EXPECT_FALSE(model->IsCapturing());  // ... and its threads end all the same
      reading = false;
      reader.join();
      model->CloseCamera();
      break;
    case 2:  // the capture thread gives up by itself, then the camera is closed
      ASSERT_TRUE(eventually([&] { return !model->IsCapturing(); }));
      EXPECT_TRUE(model->thread_ended);
      EXPECT_FALSE(model->IsOpened());
      EXPECT_TRUE(model->StopCapture());
      reading = false;
      reader.join();
      model->CloseCamera();
      break;
    default:  // dropped without a close
      reading = false;
      reader.join();
      model.reset();
      break;
  }
  if (model) {
    EXPECT_FALSE(model->IsCapturing());
  }
  model.reset();
  EXPECT_EQ(bus.transfers_in_flight(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, Ktr_Unplug_Test, ::testing::Values(0, 1, 2, 3));

TEST_F(Ktr_Capture_Test, AReplugDuringCaptureIsFoundByTheCaptureThreadsReconnect) {
  open_model();
  ASSERT_TRUE(model->StartCapture(false));
  std::vector<uint8_t> frame(static_cast<size_t>(model->FrameBytes()));
  ASSERT_TRUE(model->GetImage(frame.data(), static_cast<int>(frame.size()), 5000));
  bus.unplug(camera);
  ASSERT_TRUE(eventually([&] { return model->reconnects > 0; }));
  // Frames received before the unplug may still wait in the ring buffer: they go first, so
  // that the frame below is one sent after the reconnect.
  while (model->GetImage(frame.data(), static_cast<int>(frame.size()), 50)) {
  }
  bus.plug(camera);
  // The thread's second attempt finds the camera; frames flow again.
  ASSERT_TRUE(model->GetImage(frame.data(), static_cast<int>(frame.size()), 8000));
  expect_camera_frame(frame);
  EXPECT_TRUE(model->StopCapture());
}

}  // namespace
