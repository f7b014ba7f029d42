// The camera session's lifecycle over a simulated camera: initialisation with and without a
// saved parameter set, cameras without device parameters, play and pause with and without
// the capture thread, the save on destruction and the reconnection of a lost camera.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "Vnt_Session_Rig.h"
#include "libVNTCameraSDK/src/ParameterBuilder.h"

using namespace vnt;
using namespace std::chrono_literals;

TEST(Vnt_Session, init_without_a_saved_set_loads_the_defaults_as_group_zero) {
  Vnt_Log_Capture log;
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  int32_t mode = -1, group = -1, index = -1;
  s.CameraGetParameterMode(&mode);
  s.CameraGetParameterGroup(&group);
  s.CameraGetResolutionIndex(&index);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(group, 0);
  EXPECT_EQ(index, 1);  // the camera's stored default
  EXPECT_TRUE(s.IsInitialised());
  EXPECT_FALSE(s.IsPlaying());

  // Defaults of the block, the device's white-balance gains and the first media type.
  uint16_t r = 0, g = 0, b = 0;
  s.CameraGetWbGain(&r, &g, &b);
  EXPECT_EQ(r, 110);
  EXPECT_EQ(g, 100);
  EXPECT_EQ(b, 120);
  uint32_t media = 0, packet = 0;
  s.CameraGetMediaType(&media);
  s.CameraGetPacketSize(&packet);
  EXPECT_EQ(media, 0x01080009u);
  EXPECT_EQ(packet, 9000u);
  ResolutionDesc current{};
  s.CameraGetCurrentResolution(&current);
  EXPECT_EQ(current.index, 1);
  EXPECT_EQ(current.width, 640);
  EXPECT_EQ(current.fovWidth, 1280);
  EXPECT_EQ(log.count("CameraInit finish:"), 1u);
  EXPECT_EQ(log.count("attach successfully, device SN SIM0001"), 1u);
  // The stream is open but acquisition waits for play.
  EXPECT_EQ(rig.hw().count("OpenStream()"), 1);
  EXPECT_EQ(rig.hw().count("StopCapture()"), 1);
  EXPECT_EQ(rig.hw().count("StartCapture()"), 0);
}

TEST(Vnt_Session, a_saved_set_and_the_group_it_names_are_loaded) {
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  rig.session->CameraSetGamma(321);
  rig.session->CameraSetParameterMode(0);
  ASSERT_EQ(rig.session->CameraSaveParameter(2), 0);  // "_C" and the last saved set
  rig.session->CameraSetAutoSaveParam(false);
  rig.close();
  EXPECT_EQ(rig.folder.files(),
            (std::vector<std::string>{"VNT-C29A_Cfg_C.bin", "VNT-C29A_Cfg_SAVE.bin"}));

  // A plain open takes the last saved set and then its group's file.
  ASSERT_EQ(rig.open(-1, -1), 0);
  int32_t gamma = 0, group = -1;
  rig.session->CameraGetGamma(&gamma);
  rig.session->CameraGetParameterGroup(&group);
  EXPECT_EQ(gamma, 321);
  EXPECT_EQ(group, 2);
  rig.session->CameraSetAutoSaveParam(false);
  rig.close();

  // A chosen group without a file keeps what the block holds and takes the group.
  ASSERT_EQ(rig.open(0, 3), 0);
  rig.session->CameraGetParameterGroup(&group);
  EXPECT_EQ(group, 3);
  rig.session->CameraSetAutoSaveParam(false);
  rig.close();

  // Group 255 loads the defaults.
  ASSERT_EQ(rig.open(1, 255), 0);
  int32_t mode = -1;
  rig.session->CameraGetParameterMode(&mode);
  rig.session->CameraGetParameterGroup(&group);
  rig.session->CameraGetGamma(&gamma);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(group, 255);
  EXPECT_NE(gamma, 321);
  rig.session->CameraSetAutoSaveParam(false);
}

TEST(Vnt_Session, a_camera_without_device_parameters) {
  Rig_Options options;
  options.block.set_i32(468, 0);  // never written
  Vnt_Log_Capture log;
  Session_Rig rig(options);
  // The manager keeps the session, detached.
  EXPECT_EQ(rig.open_status, -51);
  ASSERT_NE(rig.session, nullptr);
  EXPECT_EQ(rig.manager->SessionCount(), 1u);
  EXPECT_TRUE(rig.session->IsInitialised());
  EXPECT_FALSE(rig.session->HasDevice());
  EXPECT_EQ(log.count("Please Write EEprom!!!!"), 2u);
  // Whatever needs the device records answers -1.
  EXPECT_EQ(rig.session->CameraPlay(), -1);
  EXPECT_EQ(rig.session->CameraSetAnalogGain(200), -1);
  EXPECT_EQ(rig.session->CameraSetResolution(1), -1);
  ResolutionDesc desc{};
  EXPECT_EQ(rig.session->CameraGetResolutionDesc(1, &desc), -1);
  CameraCapability cap;
  EXPECT_EQ(rig.session->CameraGetCapability(&cap), -1);
  // No parameters are saved for it.
  rig.close();
  EXPECT_TRUE(rig.folder.files().empty());
}

TEST(Vnt_Session, a_device_that_does_not_open_gets_no_session) {
  Rig_Options options;
  options.open = false;
  Session_Rig rig(options);
  rig.hw().add_fault({Sim::Vnt_Fault_Op::flash_read, Sim::Vnt_Fault_Kind::fail, 0, 100});
  Vnt_Log_Capture log;
  EXPECT_EQ(rig.open(-1, -1), -52);
  EXPECT_EQ(rig.session, nullptr);
  EXPECT_EQ(rig.manager->SessionCount(), 0u);
  EXPECT_EQ(log.count("\"open failed\\n\""), 1u);
  EXPECT_EQ(log.count("attach device failed."), 1u);
}

TEST(Vnt_Session, play_and_pause) {
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  // Pausing while paused does nothing.
  rig.hw().clear_calls();
  EXPECT_EQ(s.CameraPause(), 0);
  EXPECT_TRUE(rig.hw().calls().empty());

  EXPECT_EQ(s.CameraPlay(), 0);
  EXPECT_EQ(s.CameraPlay(), 0);
  EXPECT_EQ(rig.hw().count("StartCapture()"), 1);
  EXPECT_TRUE(s.IsPlaying());
  EXPECT_FALSE(s.HasCaptureThread());
  CFrameBuffer* frame = rig.frame();
  ASSERT_NE(frame, nullptr);
  s.CameraReleaseImageBuffer(frame);

  EXPECT_EQ(s.CameraPause(), 0);
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_EQ(rig.hw().count("StopCapture()"), 1);
}

TEST(Vnt_Session, a_frame_callback_runs_one_capture_thread) {
  Vnt_Log_Capture log;
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  struct Seen {
    std::atomic<int> frames{0};
    std::atomic<int> width{0};
  } seen;
  const Frame_Callback callback = [](CameraControl*, uint8_t* image, stImageInfo* info,
                                     void* context) {
    auto* counts = static_cast<Seen*>(context);
    if (image) counts->width = info->width;
    ++counts->frames;
  };
  EXPECT_EQ(s.CameraSetCallbackFunction(nullptr, nullptr, nullptr), -6);
  Frame_Callback previous = callback;
  ASSERT_EQ(s.CameraSetCallbackFunction(callback, &seen, &previous), 0);
  EXPECT_EQ(previous, nullptr);
  // In callback mode the caller's own fetch gives nothing.
  stImageInfo info{};
  EXPECT_EQ(s.CameraGetImageBuffer(&info, 10), nullptr);

  EXPECT_EQ(s.CameraPlay(), 0);
  EXPECT_EQ(s.CameraPlay(), 0);
  EXPECT_TRUE(s.HasCaptureThread());
  ASSERT_TRUE(eventually([&] { return seen.frames >= 3; }));
  EXPECT_EQ(seen.width, 640);

  EXPECT_EQ(s.CameraPause(), 0);
  EXPECT_FALSE(s.HasCaptureThread());
  EXPECT_EQ(log.count("m_hCamThread Exit = "), 1u);
  EXPECT_EQ(log.count("Un QSCamera CamThread!!! = "), 1u);
  const int after = seen.frames;
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(seen.frames, after);

  // Playing again starts a new thread; closing the camera stops it.
  EXPECT_EQ(s.CameraPlay(), 0);
  ASSERT_TRUE(eventually([&] { return seen.frames > after; }));
  s.CameraSetAutoSaveParam(false);
  rig.close();
  EXPECT_EQ(log.count("m_hCamThread Exit = "), 2u);
}

TEST(Vnt_Session, destruction_saves_the_group_and_the_last_saved_set) {
  {
    Session_Rig rig;
    ASSERT_EQ(rig.open_status, 0);
    rig.session->CameraSetSharpness(77);
    rig.close();
    EXPECT_EQ(rig.folder.files(),
              (std::vector<std::string>{"VNT-C29A_Cfg_A.bin", "VNT-C29A_Cfg_SAVE.bin"}));
    tCameraParameter block{};
    CameraParameterBuilder builder;
    ASSERT_EQ(builder.ReadParameterFile("./VNT-C29A_Cfg_SAVE.bin", &block, Parameter_Luts{}), 0);
    EXPECT_EQ(block.sharpness, 77);
    EXPECT_EQ(block.parameterGroup, 0);
  }
  {
    // With group 255 current there is one file.
    Session_Rig rig([] {
      Rig_Options options;
      options.naming_mode = 0;
      options.group = 255;
      return options;
    }());
    ASSERT_EQ(rig.open_status, 0);
    rig.close();
    EXPECT_EQ(rig.folder.files(), (std::vector<std::string>{"VNT-C29A_Cfg_SAVE.bin"}));
  }
  {
    // Without auto-save nothing is written; naming by serial number names the group file.
    Session_Rig rig([] {
      Rig_Options options;
      options.naming_mode = 2;
      options.group = 1;
      return options;
    }());
    ASSERT_EQ(rig.open_status, 0);
    EXPECT_EQ(rig.session->CameraSaveParameter(1), 0);
    EXPECT_EQ(rig.folder.files(),
              (std::vector<std::string>{"SIM0001_Cfg_B.bin", "VNT-C29A_Cfg_SAVE.bin"}));
    std::filesystem::remove(rig.folder.path() + "/SIM0001_Cfg_B.bin");
    rig.session->CameraSetAutoSaveParam(false);
    rig.close();
    EXPECT_EQ(rig.folder.files(), (std::vector<std::string>{"VNT-C29A_Cfg_SAVE.bin"}));
  }
}

TEST(Vnt_Session, a_lost_camera_is_reattached_by_its_serial_and_resumes_playing) {
  Vnt_Log_Capture log;
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  ASSERT_EQ(s.CameraPlay(), 0);
  CFrameBuffer* frame = rig.frame();
  ASSERT_NE(frame, nullptr);
  s.CameraReleaseImageBuffer(frame);

  // Unplugged: the stream stalls, and past the stall limit the camera counts as lost.
  rig.bus->unplug(rig.hardware);
  for (;;) {  // a frame may still be on its way
    CFrameBuffer* late = nullptr;
    if (s.CameraGetRawImageBuffer(&late, 50) != 0) break;
    s.CameraReleaseImageBuffer(late);
  }
  EXPECT_FALSE(s.IsLost());
  rig.clock.advance(6000);
  EXPECT_EQ(rig.frame(20), nullptr);
  ASSERT_TRUE(s.IsLost());
  EXPECT_TRUE(s.IsDeviceLost());
  EXPECT_FALSE(s.HasDevice());
  EXPECT_EQ(s.GetLostCount(), 1);
  EXPECT_EQ(log.count("lost device register!!!!, ret -12"), 1u);

  // While it is waited for, every fetch gives -38 after a pause of 10 ms on the session clock.
  const int sleeps = rig.clock.sleeps;
  CFrameBuffer* none = nullptr;
  EXPECT_EQ(s.CameraGetRawImageBuffer(&none, 1000), -38);
  EXPECT_EQ(rig.clock.sleeps, sleeps + 1);

  // Plugged back in: a keep-alive pass finds the serial number, reattaches and resumes.
  rig.bus->plug(rig.hardware);
  ASSERT_TRUE(eventually([&] { return !s.IsLost(); }));
  EXPECT_TRUE(s.HasDevice());
  EXPECT_TRUE(s.IsPlaying());
  frame = rig.frame();
  ASSERT_NE(frame, nullptr);
  s.CameraReleaseImageBuffer(frame);
  EXPECT_EQ(s.GetLostCount(), 1);
  EXPECT_GE(log.count("attach successfully, device SN SIM0001"), 2u);
}

TEST(Vnt_Session, a_camera_that_cannot_start_capture_is_waited_for) {
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  rig.bus->unplug(rig.hardware);
  Vnt_Log_Capture log;
  EXPECT_EQ(s.CameraPlay(), -38);
  EXPECT_TRUE(s.IsPlaying());
  EXPECT_TRUE(s.IsLost());
  EXPECT_FALSE(s.HasDevice());
  EXPECT_EQ(log.count("CAMERA_STATUS_DEVICE_LOST!!!!"), 1u);

  // When the camera answers again, the keep-alive pass brings acquisition back.
  rig.bus->plug(rig.hardware);
  ASSERT_TRUE(eventually([&] { return !s.IsLost(); }));
  CFrameBuffer* frame = rig.frame();
  ASSERT_NE(frame, nullptr);
  s.CameraReleaseImageBuffer(frame);
}

TEST(Vnt_Session, reconnection_checks) {
  Session_Rig rig;
  ASSERT_EQ(rig.open_status, 0);
  CameraControl& s = *rig.session;
  std::list<Device_Ref> none;
  EXPECT_EQ(s.DevKeepAliveCheck(none), -1);
  // Another camera's device is not taken.
  Sim::Vnt_Identity other;
  other.serial = "OTHER";
  auto stranger = open_device(vnt_camera(0x1301, other));
  ASSERT_TRUE(stranger);
  std::list<Device_Ref> offered{stranger};
  EXPECT_EQ(s.DevKeepAliveCheck(offered), -1);
  EXPECT_EQ(stranger->hardware().count("OpenStream()"), 0);
}
