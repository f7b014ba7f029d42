// The exported functions for open cameras, over the process-wide camera manager and the
// simulated global bus: models and their controls, every control row, formats and regions,
// trigger modes and lines, guiding, and frames into the caller's buffer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "Vnt_Api_Rig.h"

using namespace std::chrono_literals;

TEST(Vnt_Api_Sessions, each_model_opens_with_its_controls_and_features) {
  Api_Rig rig;
  struct Model {
    const char* name;
    int controls;
    int can_guide;
    float pixel_size;  // 0: no entry
  };
  const Model models[] = {{"VNT-C29A", 13, 0, 2.9f}, {"VNT-C29G", 13, 1, 2.9f},
                          {"VNT-M29G", 9, 1, 2.9f},  {"VNT-M29", 9, 0, 0},
                          {"VNT-C46P", 17, 0, 4.63f}, {"VNT-C37G", 13, 1, 3.75f},
                          {"SOMETHING", 13, 0, 0}};
  int n = 0;
  for (const Model& m : models) {
    Api_Camera& camera = rig.add("MODEL-" + std::to_string(n++), m.name);
    ASSERT_EQ(rig.opened, VNT_SUCCESS) << m.name;
    int count = 0;
    ASSERT_EQ(VNTGetNumOfControls(camera.id, &count), VNT_SUCCESS);
    EXPECT_EQ(count, m.controls) << m.name;
    VNT_CONTROL_CAPS caps;
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(VNTGetControlCaps(camera.id, i, &caps), VNT_SUCCESS) << m.name << " " << i;
    EXPECT_EQ(caps.ControlType, m.controls == 17 ? VNT_COOLER_POWER : VNT_FLIP) << m.name;
    EXPECT_EQ(VNTGetControlCaps(camera.id, count, &caps), VNT_ERROR_INVALID_INDEX);
    int guide = -1;
    ASSERT_EQ(VNTCanPulseGuide(camera.id, &guide), VNT_SUCCESS);
    EXPECT_EQ(guide, m.can_guide) << m.name;
    float size = -1;
    if (m.pixel_size > 0) {
      ASSERT_EQ(VNTGetSensorPixelSize(camera.id, &size), VNT_SUCCESS);
      EXPECT_FLOAT_EQ(size, m.pixel_size) << m.name;
    } else {
      EXPECT_EQ(VNTGetSensorPixelSize(camera.id, &size), VNT_ERROR_UNKNOWN_MODEL);
      EXPECT_FLOAT_EQ(size, -1) << "untouched";
    }
    VNT_SERIAL_NUMBER sn;
    ASSERT_EQ(VNTGetSerialNumber(camera.id, &sn), VNT_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sn.SN)), "MODEL-" + std::to_string(n - 1));
  }
  // An open ID opens again and keeps its session.
  const size_t sessions = manager_sessions();
  EXPECT_EQ(VNTOpenCamera(rig.cameras[0].id), VNT_SUCCESS);
  EXPECT_EQ(manager_sessions(), sessions);
  // Closing forgets the session; the ID stays known.
  EXPECT_EQ(VNTCloseCamera(rig.cameras[0].id), VNT_SUCCESS);
  EXPECT_EQ(manager_sessions(), sessions - 1);
  int count = 0;
  EXPECT_EQ(VNTGetNumOfControls(rig.cameras[0].id, &count), VNT_ERROR_INVALID_ID);
  EXPECT_EQ(VNTOpenCamera(rig.cameras[0].id), VNT_SUCCESS);
}

TEST(Vnt_Api_Sessions, a_camera_without_device_parameters_does_not_open) {
  Api_Rig rig;
  vnt::CameraProperty block = Sim::vnt_property_block();
  block.set_i32(468, 0);
  const size_t sessions = manager_sessions();
  Api_Camera& camera = rig.add("NO-PARAMS", "VNT-C29A", block);
  EXPECT_EQ(rig.opened, VNT_ERROR_INVALID_INDEX);
  EXPECT_EQ(manager_sessions(), sessions);  // the session was destroyed
  int count = 0;
  EXPECT_EQ(VNTGetNumOfControls(camera.id, &count), VNT_ERROR_INVALID_ID);
}

TEST(Vnt_Api_Sessions, every_control_row_is_set_and_read) {
  Api_Rig rig;
  Api_Camera& camera = rig.add("CONTROLS", "VNT-C46P");
  ASSERT_EQ(rig.opened, VNT_SUCCESS);
  camera.hw->cooled = true;
  const int id = camera.id;
  struct Row {
    int type;
    long write;
    int write_auto;
    long read;
    int read_auto;
  };
  const Row rows[] = {
      {VNT_GAIN, 12, 0, 12, 0},
      {VNT_EXPOSURE, 30000, 0, 30000, 0},
      {VNT_GAMMA, 150, 0, 150, 0},
      {VNT_GAMMA_CONTRAST, 120, 0, 120, 0},
      {VNT_WB_R, 300, 0, 300, 0},
      {VNT_WB_G, 250, 0, 250, 0},
      {VNT_WB_B, 200, 0, 200, 0},
      {VNT_FLIP, 5, 0, 3, 0},
      {VNT_FLIP, 2, 0, 2, 0},
      {VNT_FLIP, 1, 0, 1, 0},
      {VNT_FRAME_SPEED, 2, 0, 2, 0},
      {VNT_CONTRAST, 40, 0, 40, 0},
      {VNT_SHARPNESS, 30, 0, 30, 0},
      {VNT_SATURATION, 90, 0, 90, 0},
      {VNT_AUTO_EXPOSURE_TARGET, 120, 0, 120, 0},
      {VNT_OFFSET, 12, 0, 12, 0},
      {VNT_COOLER, 1, 0, 1, 0},
      {VNT_TARGET_TEMPERATURE, 155, 0, 155, 0},
      {VNT_EXPOSURE, 0, 1, 30000, 1},  // automatic: the exposure stays
      {VNT_WB_R, 0, 1, 300, 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(VNTSetControlValue(id, r.type, r.write, r.write_auto), VNT_SUCCESS) << r.type;
    long value = -1;
    int is_auto = -1;
    ASSERT_EQ(VNTGetControlValue(id, r.type, &value, &is_auto), VNT_SUCCESS) << r.type;
    EXPECT_EQ(value, r.read) << r.type;
    EXPECT_EQ(is_auto, r.read_auto) << r.type;
  }
  // With white balance automatic the other gains read as automatic too; a manual write
  // switches it off again.
  long value = 0;
  int is_auto = 0;
  VNTGetControlValue(id, VNT_WB_B, &value, &is_auto);
  EXPECT_EQ(is_auto, 1);
  Vnt_Log_Capture log;
  EXPECT_EQ(VNTSetControlValue(id, VNT_WB_B, 210, 0), VNT_SUCCESS);
  EXPECT_EQ(log.count("Set VNT_WB_B value 210"), 1u);
  EXPECT_EQ(log.count("set camera control 6 value 210 bAuto 0 status 0"), 1u);
  VNTGetControlValue(id, VNT_WB_R, &value, &is_auto);
  EXPECT_EQ(value, 300);
  EXPECT_EQ(is_auto, 0);

  // Readings that cannot be written.
  ASSERT_EQ(VNTGetControlValue(id, VNT_TEMPERATURE, &value, &is_auto), VNT_SUCCESS);
  EXPECT_EQ(value, -123);
  ASSERT_EQ(VNTGetControlValue(id, VNT_COOLER_POWER, &value, &is_auto), VNT_SUCCESS);
  EXPECT_EQ(value, 40);
  log.clear();
  EXPECT_EQ(VNTSetControlValue(id, VNT_TEMPERATURE, 1, 0), VNT_ERROR_INVALID_INDEX);
  EXPECT_EQ(VNTSetControlValue(id, VNT_COOLER_POWER, 1, 0), VNT_ERROR_INVALID_INDEX);
  EXPECT_EQ(VNTSetControlValue(id, 18, 1, 0), VNT_ERROR_INVALID_INDEX);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(VNTGetControlValue(id, 18, &value, &is_auto), VNT_ERROR_INVALID_INDEX);
  EXPECT_EQ(VNTGetControlValue(id, VNT_GAIN, nullptr, &is_auto), VNT_ERROR_GENERAL_ERROR);
  // A value the session refuses is a general error.
  EXPECT_EQ(VNTSetControlValue(id, VNT_FRAME_SPEED, 7, 0), VNT_ERROR_GENERAL_ERROR);

  // Caps: the gain range in hundredths, the exposure range from the line time.
  VNT_CONTROL_CAPS caps;
  ASSERT_EQ(VNTGetControlCaps(id, 1, &caps), VNT_SUCCESS);  // gain, second in the list
  EXPECT_STREQ(caps.Name, "Gain");
  EXPECT_EQ(caps.MaxValue, 16);
  EXPECT_EQ(caps.MinValue, 1);
  ASSERT_EQ(VNTGetControlCaps(id, 0, &caps), VNT_SUCCESS);
  EXPECT_EQ(caps.MaxValue, 2'000'000);
  EXPECT_EQ(caps.MinValue, 40);
}

TEST(Vnt_Api_Sessions, regions_of_interest_and_properties) {
  Api_Rig rig;
  Api_Camera& camera = rig.add("ROI", "VNT-C29A");
  ASSERT_EQ(rig.opened, VNT_SUCCESS);
  const int id = camera.id;
  // Opened without a custom region: the whole sensor as the stored-index preset gave it.
  int x = -1, y = -1, w = -1, h = -1, bin = -1;
  ASSERT_EQ(VNTGetROIFormat(id, &x, &y, &w, &h, &bin), VNT_SUCCESS);
  EXPECT_EQ(bin, 1);

  ASSERT_EQ(VNTSetROIFormat(id, 3, 5, 1023, 767, 2), VNT_SUCCESS);
  ASSERT_EQ(VNTGetROIFormat(id, &x, &y, &w, &h, &bin), VNT_SUCCESS);
  EXPECT_EQ(std::vector<int>({x, y, w, h, bin}), std::vector<int>({2, 4, 1020, 764, 2}));
  EXPECT_EQ(VNTSetROIFormat(id, 0, 0, 8192, 8192, 1), VNT_ERROR_GENERAL_ERROR);
  EXPECT_EQ(VNTSetROIFormat(id, 0, 0, 640, 480, 0), VNT_ERROR_GENERAL_ERROR);
  EXPECT_EQ(VNTSetROIFormat(id, 0, 0, 640, 480, 9), VNT_ERROR_GENERAL_ERROR);
  ASSERT_EQ(VNTGetROIFormat(id, &x, &y, &w, &h, &bin), VNT_SUCCESS);
  EXPECT_EQ(w, 1020);

  VNT_CAMERA_PROPERTY prop;
  ASSERT_EQ(VNTGetCameraProperty(id, &prop), VNT_SUCCESS);
  EXPECT_EQ(prop.MaxWidth, 4096);
  EXPECT_EQ(prop.MaxHeight, 3000);
  EXPECT_EQ(prop.IsColorCam, 1);
  EXPECT_EQ(prop.BayerPattern, VNT_BAYER_GR);
  EXPECT_EQ(prop.MaxBitDepth, 16);
  EXPECT_EQ(prop.SupportedBins[1], 2);
  EXPECT_EQ(prop.SupportedBins[3], 4);
  EXPECT_EQ(prop.IsTriggerCam, 1);
  VNT_SUPPORTED_MODE modes;
  ASSERT_EQ(VNTGetCameraSupportMode(id, &modes), VNT_SUCCESS);
  EXPECT_EQ(modes.SupportedCameraMode[6], 6);
  EXPECT_EQ(modes.SupportedCameraMode[7], -1);
}

TEST(Vnt_Api_Sessions, camera_modes_lines_and_guiding) {
  Api_Rig rig;
  Api_Camera& camera = rig.add("MODES", "VNT-C29G");
  ASSERT_EQ(rig.opened, VNT_SUCCESS);
  camera.hw->guide_port = true;
  const int id = camera.id;
  for (const int mode : {2, 3, 4, 5, 6, 1, 0}) {
    ASSERT_EQ(VNTSetCameraMode(id, mode), VNT_SUCCESS);
    int back = -1;
    ASSERT_EQ(VNTGetCameraMode(id, &back), VNT_SUCCESS);
    EXPECT_EQ(back, mode);
  }
  EXPECT_EQ(VNTSetCameraMode(id, 7), VNT_SUCCESS);  // changes nothing
  int back = -1;
  VNTGetCameraMode(id, &back);
  EXPECT_EQ(back, 0);

  // Trigger output, in the unit it was set in, to multiples of 1000.
  ASSERT_EQ(VNTSetTriggerOutputIOConf(id, 0, 1, 5500, 12345), VNT_SUCCESS);
  int high = -1;
  long delay = -1, duration = -1;
  ASSERT_EQ(VNTGetTriggerOutputIOConf(id, 0, &high, &delay, &duration), VNT_SUCCESS);
  EXPECT_EQ(high, 1);
  EXPECT_EQ(delay, 5000);
  EXPECT_EQ(duration, 12000);
  EXPECT_EQ(VNTSetTriggerOutputIOConf(id, 2, 1, 0, 0), VNT_ERROR_INVALID_MODE);
  EXPECT_EQ(VNTGetTriggerOutputIOConf(id, -1, &high, &delay, &duration), VNT_ERROR_INVALID_MODE);

  // Guide directions 0..3 go to the camera as codes 1, 2, 0, 3.
  EXPECT_EQ(VNTPulseGuide(id, 4, 100), VNT_ERROR_INVALID_GUIDE_DIRECTION);
  EXPECT_EQ(VNTPulseGuide(id, -1, 100), VNT_ERROR_INVALID_GUIDE_DIRECTION);
  ASSERT_EQ(VNTPulseGuide(id, 0, 100), VNT_SUCCESS);
  ASSERT_EQ(VNTPulseGuide(id, 2, 50), VNT_SUCCESS);
  EXPECT_EQ(camera.hw->count("PulseGuide(1,100)"), 1);
  EXPECT_EQ(camera.hw->count("PulseGuide(0,50)"), 1);
  EXPECT_EQ(VNTSendSoftTrigger(id), VNT_SUCCESS);
}

TEST(Vnt_Api_Sessions, a_camera_with_one_output_line_refuses_pin_one) {
  Api_Rig rig;
  vnt::CameraProperty block = Sim::vnt_property_block();
  block.set_i32(172, 1);
  Api_Camera& camera = rig.add("ONE-LINE", "VNT-C29A", block);
  ASSERT_EQ(rig.opened, VNT_SUCCESS);
  EXPECT_EQ(VNTSetTriggerOutputIOConf(camera.id, 1, 1, 0, 0), VNT_ERROR_INVALID_MODE);
  EXPECT_EQ(VNTSetTriggerOutputIOConf(camera.id, 0, 1, 0, 0), VNT_SUCCESS);
}

TEST(Vnt_Api_Sessions, image_types_are_set_and_read) {
  Api_Rig rig;
  Api_Camera& camera = rig.add("TYPES", "VNT-C29A");
  ASSERT_EQ(rig.opened, VNT_SUCCESS);
  const int id = camera.id;
  for (const int type : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}) {
    ASSERT_EQ(VNTSetOutputImageType(id, type), VNT_SUCCESS);
    int back = -1;
    ASSERT_EQ(VNTGetOutputImageType(id, &back), VNT_SUCCESS);
    EXPECT_EQ(back, type);
  }
  for (const int ignored : {3, 12, -1}) {
    ASSERT_EQ(VNTSetOutputImageType(id, ignored), VNT_SUCCESS);
    int back = -1;
    VNTGetOutputImageType(id, &back);
    EXPECT_EQ(back, 11) << ignored;
  }
}

TEST(Vnt_Api_Sessions, frames_into_the_callers_buffer) {
  Api_Rig rig;
  Api_Camera& camera = rig.add("FRAMES", "VNT-C29A", neutral_image_block());
  ASSERT_EQ(rig.opened, VNT_SUCCESS);
  const int id = camera.id;
  ASSERT_EQ(VNTSetROIFormat(id, 0, 0, 64, 32, 1), VNT_SUCCESS);
  ASSERT_EQ(VNTStartVideoCapture(id), VNT_SUCCESS);
  const auto frame = [&](int type, std::vector<uint8_t>& buffer) {
    VNTSetOutputImageType(id, type);
    VNT_ERROR_CODE result = VNT_ERROR_TIMEOUT;
    for (int i = 0; i < 10 && result == VNT_ERROR_TIMEOUT; ++i)
      result = VNTGetVideoData(id, buffer.data(), static_cast<long>(buffer.size()), 1000);
    return result;
  };
  std::vector<uint8_t> buffer(64 * 32 * 4, 0xA5);
  camera.hw->set_pattern([](uint8_t* image, const vnt::stImageInfo& info, int) {
    std::memset(image, 0x11, static_cast<size_t>(info.size));
  });
  // RAW8 selects the RGGB medium, a phase the image processor refuses: no image.
  EXPECT_EQ(frame(0, buffer), VNT_ERROR_GENERAL_ERROR);
  EXPECT_EQ(buffer[0], 0xA5);
  // Y8: one byte per pixel.
  ASSERT_EQ(frame(5, buffer), VNT_SUCCESS);
  EXPECT_EQ(buffer[0], 0x11);
  EXPECT_EQ(buffer[64 * 32 - 1], 0x11);
  EXPECT_EQ(buffer[64 * 32], 0xA5);
  // RAW16: the sixteen-bit media type is selected and delivered whole.
  ASSERT_EQ(frame(4, buffer), VNT_SUCCESS);
  EXPECT_NE(buffer[64 * 32 * 2 - 1], 0xA5);
  // RGB24 from the Bayer frame: three bytes per pixel.
  std::fill(buffer.begin(), buffer.end(), 0xA5);
  ASSERT_EQ(frame(10, buffer), VNT_SUCCESS);
  EXPECT_NE(buffer[64 * 32 * 3 - 1], 0xA5);
  EXPECT_EQ(buffer[64 * 32 * 3], 0xA5);

  // A buffer one byte short gets nothing, and every frame goes back to the pool: many
  // refusals in a row never starve the stream.
  std::vector<uint8_t> small(64 * 32 * 3 - 1, 0x3C);
  for (int i = 0; i < 20; ++i) {
    const VNT_ERROR_CODE result = frame(10, small);
    ASSERT_EQ(result, VNT_ERROR_BUFFER_TOO_SMALL) << i;
  }
  EXPECT_EQ(std::count(small.begin(), small.end(), 0x3C), static_cast<long>(small.size()));
  EXPECT_EQ(VNTGetVideoData(id, nullptr, 100, 100), VNT_ERROR_GENERAL_ERROR);
  EXPECT_EQ(frame(10, buffer), VNT_SUCCESS);

  // An output the processing cannot make is never a success.
  EXPECT_EQ(frame(1, buffer), VNT_ERROR_GENERAL_ERROR);  // RAW10

  // Frames a conversion cannot take give no image.
  Vnt_Log_Capture log;
  ASSERT_EQ(VNTSetROIFormat(id, 0, 0, 64, 32, 2), VNT_SUCCESS);
  EXPECT_EQ(frame(4, buffer), VNT_SUCCESS);              // sixteen-bit GRBG is binned
  EXPECT_EQ(frame(0, buffer), VNT_ERROR_GENERAL_ERROR);  // RGGB is not
  EXPECT_GE(log.count("vntcamera: \"the image buffer is null\\n\""), 1u);

  EXPECT_EQ(VNTStopVideoCapture(id), VNT_SUCCESS);
  EXPECT_EQ(VNTStopVideoCapture(id), VNT_SUCCESS);
}

TEST(Vnt_Api_Sessions, waits_are_limited_to_a_second_and_lost_frames_are_counted) {
  Api_Rig rig;
  Api_Camera& camera = rig.add("WAITS", "VNT-C29A");
  ASSERT_EQ(rig.opened, VNT_SUCCESS);
  const int id = camera.id;
  ASSERT_EQ(VNTSetROIFormat(id, 0, 0, 64, 32, 1), VNT_SUCCESS);
  ASSERT_EQ(VNTStartVideoCapture(id), VNT_SUCCESS);
  std::vector<uint8_t> buffer(64 * 32 * 4);
  camera.hw->producing = false;
  // Drain what is on its way, then wait for a frame that never comes.
  while (VNTGetVideoData(id, buffer.data(), static_cast<long>(buffer.size()), 100) !=
         VNT_ERROR_TIMEOUT) {
  }
  // Asked to wait four minutes, the call gives up after its second: far below a guard of two
  // minutes, however slow the machine.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(VNTGetVideoData(id, buffer.data(), static_cast<long>(buffer.size()), 4 * 60 * 1000),
            VNT_ERROR_TIMEOUT);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, 2min);

  camera.hw->lose_frames = 3;
  camera.hw->producing = true;
  int dropped = 0;
  ASSERT_TRUE(eventually([&] {
    VNTGetDroppedFrames(id, &dropped);
    return dropped >= 3;
  }));
  EXPECT_EQ(dropped, 3);
  EXPECT_EQ(VNTGetDroppedFrames(id, nullptr), VNT_ERROR_GENERAL_ERROR);

  // One white-balance pass needs processed frames: without them it times out.
  camera.hw->producing = false;
  EXPECT_EQ(VNTWhiteBalanceOnce(id), VNT_ERROR_GENERAL_ERROR);
}

TEST(Vnt_Api_Sessions, auto_save_decides_whether_closing_writes_parameter_files) {
  Api_Rig rig;
  Api_Camera& saved = rig.add("SAVED", "VNT-C29A");
  ASSERT_EQ(rig.opened, VNT_SUCCESS);
  ASSERT_EQ(VNTSetAutoSaveParam(saved.id, 0), VNT_SUCCESS);
  ASSERT_EQ(VNTCloseCamera(saved.id), VNT_SUCCESS);
  EXPECT_TRUE(rig.folder.files().empty());
  ASSERT_EQ(VNTOpenCamera(saved.id), VNT_SUCCESS);
  ASSERT_EQ(VNTSetAutoSaveParam(saved.id, 1), VNT_SUCCESS);
  ASSERT_EQ(VNTCloseCamera(saved.id), VNT_SUCCESS);
  EXPECT_EQ(rig.folder.files(),
            (std::vector<std::string>{"VNT-C29A_Cfg_A.bin", "VNT-C29A_Cfg_SAVE.bin"}));
}
