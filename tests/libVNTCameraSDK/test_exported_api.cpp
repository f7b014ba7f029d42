// The exported functions over the process-wide camera manager, which scans the simulated
// global bus. Camera IDs live as long as the process: a test counts on no ID that others bound.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "Vnt_Test_Support.h"
#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK.h"
#include "libVNTCameraSDK/src/CameraApi.h"

namespace {

// Plugs one simulated camera into the global bus and returns it, so that a test can unplug the
// same object and plug it in again. Enumeration follows the order of plugging, not the address:
// the ID test plugs address 4 before it plugs address 3 back, and finds them at index 0 and 1.
std::shared_ptr<Sim::Sim_Vnt_Hardware> plugged(const std::string& serial, uint8_t address,
                                               const std::string& friendly = "Sim camera") {
  Sim::Vnt_Identity id;
  id.serial = serial;
  id.friendly_name = friendly;
  id.port_type = "USB3.0";
  // Only the upper sixteen bits come back through VNTGetCameraInfo: 0x00370001 is reported as
  // DeviceID 0x37.
  id.device_id = 0x00370001;
  auto hw = vnt_camera(0x1301, id);
  hw->address = address;
  Sim::vnt_global_bus().plug(hw);
  return hw;
}

// The bus is shared by the whole process, so it is emptied on entry and on exit. The destructor
// also runs when a failed ASSERT leaves the test early. The camera manager and the IDs it has
// bound are not reset here.
struct Bus_Reset {
  Bus_Reset() { Sim::vnt_global_bus().unplug_all(); }
  ~Bus_Reset() { Sim::vnt_global_bus().unplug_all(); }
};

}  // namespace

TEST(Vnt_Exported_Api, version_texts) {
  EXPECT_STREQ(VNTGetSDKVersion(), "v1.6.3");

  // Starting without a manager gives the last check its meaning: asking for a version must not
  // create one.
  vnt::DestroyCameraManager();
  char buffer[32];
  // The fill value shows which bytes the call writes: nine characters at 0 to 8, zeros from 9 to
  // 30, and byte 31 left at 0x7F.
  std::memset(buffer, 0x7F, sizeof buffer);
  EXPECT_EQ(vnt::CameraGetLayerVersion(buffer), 0);
  EXPECT_EQ(std::string(buffer, 9), "V1.6.17.0");
  for (int i = 9; i < 31; ++i) EXPECT_EQ(buffer[i], 0) << i;
  EXPECT_EQ(buffer[31], 0x7F);
  EXPECT_EQ(vnt::CameraGetLayerVersion(nullptr), 0);
  EXPECT_EQ(vnt::CameraManagerIfCreated(), nullptr);
}

TEST(Vnt_Exported_Api, first_calls_from_many_threads_create_one_manager) {
  Bus_Reset reset;
  // Earlier tests may have left a manager behind, and then no first call would be left to race
  // for.
  vnt::DestroyCameraManager();
  // A null serial number is refused before the manager is needed.
  EXPECT_EQ(vnt::CameraGetNetConfigBySN(nullptr, nullptr), -6);
  EXPECT_EQ(vnt::CameraManagerIfCreated(), nullptr);

  // The counter runs for the whole process, so only its growth during this test counts.
  const int made = Sim::global_factories_made;
  constexpr int kThreads = 8;
  // Each thread blocks until the eighth has arrived, which makes the first calls overlap as
  // closely as possible.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  // The preset -1 tells a thread that stored nothing from one that found 0 cameras. Each thread
  // writes only its own element, so no lock is needed.
  std::vector<int> counts(kThreads, -1);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      counts[static_cast<size_t>(i)] = VNTGetNumOfConnectedCameras();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(Sim::global_factories_made - made, 1);
  EXPECT_NE(vnt::CameraManagerIfCreated(), nullptr);
  for (int c : counts) EXPECT_EQ(c, 0);
}

TEST(Vnt_Exported_Api, enumeration_without_cameras) {
  Bus_Reset reset;
  Vnt_Log_Capture log;
  EXPECT_EQ(VNTGetNumOfConnectedCameras(), 0);
  EXPECT_EQ(VNTGetNumOfConnectedCameras(), 0);
  // Each enumeration logs the line anew, hence two for the two calls above.
  EXPECT_EQ(log.count("No camera was found!!!!"), 2u);

  VNT_CAMERA_INFO info;
  // Index 0 is out of range as well on an empty bus, so this code shows that the null pointer is
  // checked before the index.
  EXPECT_EQ(VNTGetCameraInfo(nullptr, 0), VNT_ERROR_GENERAL_ERROR);
  EXPECT_EQ(VNTGetCameraInfo(&info, 0), VNT_ERROR_INVALID_INDEX);
}

TEST(Vnt_Exported_Api, camera_ids_stay_with_their_serial_numbers) {
  Bus_Reset reset;
  auto first = plugged("CAM-FIRST", 3, "First camera");
  ASSERT_EQ(VNTGetNumOfConnectedCameras(), 1);

  VNT_CAMERA_INFO info;
  // With the structure prefilled, the zero expected at FriendlyName[31] can only come from the
  // call itself, as the name has just 12 characters.
  std::memset(&info, 0x6B, sizeof info);
  ASSERT_EQ(VNTGetCameraInfo(&info, 0), VNT_SUCCESS);
  // Earlier tests in this process may have bound IDs already: an ID is positive, and each new
  // serial number gets a larger one than those before it.
  const int first_id = info.CameraID;
  EXPECT_GT(first_id, 0);
  EXPECT_STREQ(info.FriendlyName, "First camera");
  EXPECT_STREQ(info.SerialNumber, "CAM-FIRST");
  EXPECT_STREQ(info.PortType, "USB3.0");
  EXPECT_EQ(info.DeviceID, 0x37u);
  EXPECT_EQ(info.FriendlyName[31], 0);
  EXPECT_EQ(VNTGetCameraInfo(&info, 1), VNT_ERROR_INVALID_INDEX);
  EXPECT_EQ(VNTGetCameraInfo(&info, -1), VNT_ERROR_INVALID_INDEX);
  ASSERT_EQ(VNTGetCameraInfo(&info, 0), VNT_SUCCESS);
  EXPECT_EQ(info.CameraID, first_id);

  // IDs never handed out, and a known ID whose camera cannot be opened.
  EXPECT_EQ(VNTOpenCamera(std::numeric_limits<int>::max()), VNT_ERROR_INVALID_ID);
  EXPECT_EQ(VNTOpenCamera(0), VNT_ERROR_INVALID_ID);
  EXPECT_EQ(VNTOpenCamera(first_id), VNT_ERROR_INVALID_INDEX);

  // Unplugged, enumerated without it, plugged back as a new device object: the same ID.
  Sim::vnt_global_bus().unplug(first);
  // This enumeration makes the manager see a list without the camera; without it, the replug would
  // not show that the ID outlives an absence.
  EXPECT_EQ(VNTGetNumOfConnectedCameras(), 0);
  EXPECT_EQ(VNTOpenCamera(first_id), VNT_ERROR_INVALID_INDEX);
  auto second = plugged("CAM-SECOND", 4);
  Sim::vnt_global_bus().plug(first);
  ASSERT_EQ(VNTGetNumOfConnectedCameras(), 2);
  ASSERT_EQ(VNTGetCameraInfo(&info, 1), VNT_SUCCESS);
  EXPECT_STREQ(info.SerialNumber, "CAM-FIRST");
  EXPECT_EQ(info.CameraID, first_id);
  ASSERT_EQ(VNTGetCameraInfo(&info, 0), VNT_SUCCESS);
  EXPECT_STREQ(info.SerialNumber, "CAM-SECOND");
  const int second_id = info.CameraID;
  // IDs follow the order in which serial numbers are first bound, not the index: CAM-SECOND sits
  // at index 0 but has the larger ID.
  EXPECT_GT(second_id, first_id);

  // A serial number that fills its field is handed out cut to 31 characters.
  auto long_serial = plugged(std::string(32, 'L'), 5, std::string(40, 'F'));
  ASSERT_EQ(VNTGetNumOfConnectedCameras(), 3);
  ASSERT_EQ(VNTGetCameraInfo(&info, 2), VNT_SUCCESS);
  EXPECT_EQ(std::string(info.SerialNumber), std::string(31, 'L'));
  EXPECT_EQ(std::string(info.FriendlyName), std::string(31, 'F'));
  EXPECT_GT(info.CameraID, second_id);
}

TEST(Vnt_Exported_Api, cameras_without_a_serial_of_their_own_get_no_id) {
  Bus_Reset reset;
  plugged("TWIN", 1);
  plugged("TWIN", 2);
  plugged("", 3);
  plugged("SINGLE", 4);
  ASSERT_EQ(VNTGetNumOfConnectedCameras(), 4);
  // The capture starts after the enumeration, so the counts below cover only the VNTGetCameraInfo
  // calls.
  Vnt_Log_Capture log;
  VNT_CAMERA_INFO info;
  std::memset(&info, 0x6B, sizeof info);
  EXPECT_EQ(VNTGetCameraInfo(&info, 0), VNT_ERROR_GENERAL_ERROR);
  EXPECT_EQ(VNTGetCameraInfo(&info, 1), VNT_ERROR_GENERAL_ERROR);
  EXPECT_EQ(VNTGetCameraInfo(&info, 2), VNT_ERROR_GENERAL_ERROR);
  // Four fill bytes of 0x6B read as one int.
  EXPECT_EQ(info.CameraID, 0x6B6B6B6B);  // untouched
  EXPECT_EQ(log.count("has the serial number TWIN of camera index"), 2u);
  EXPECT_EQ(log.count("camera index 2 has no serial number"), 1u);
  // Searching backwards from position 0 can match only there, so this is a prefix test.
  EXPECT_EQ(log.lines()[0].rfind("vntcamera: \"camera index 0 has the serial number TWIN", 0), 0u);
}

TEST(Vnt_Exported_Api, functions_for_an_unknown_camera_id) {
  Vnt_Log_Capture log;
  // The test relies on no open camera having this ID.
  const int id = 4711;
  int i = 0;
  long l = 0;
  float f = 0;
  VNT_CAMERA_PROPERTY prop;
  VNT_SUPPORTED_MODE mode;
  VNT_SERIAL_NUMBER sn;
  unsigned char buffer[16];
  // Each entry wraps one call so that the loop can treat them alike. They can share the output
  // variables because only the return code and the log are checked.
  const std::vector<std::function<VNT_ERROR_CODE()>> logged = {
      [&] { return VNTCloseCamera(id); },
      [&] { return VNTGetCameraProperty(id, &prop); },
      [&] { return VNTGetCameraSupportMode(id, &mode); },
      [&] { return VNTGetControlValue(id, 0, &l, &i); },
      [&] { return VNTSetControlValue(id, 0, 10, 0); },
      [&] { return VNTWhiteBalanceOnce(id); },
      [&] { return VNTGetOutputImageType(id, &i); },
      [&] { return VNTSetOutputImageType(id, 0); },
      [&] { return VNTGetROIFormat(id, &i, &i, &i, &i, &i); },
      [&] { return VNTStartVideoCapture(id); },
      [&] { return VNTStopVideoCapture(id); },
      [&] { return VNTGetVideoData(id, buffer, sizeof buffer, 10); },
      [&] { return VNTGetDroppedFrames(id, &i); },
      [&] { return VNTSetCameraMode(id, 0); },
      [&] { return VNTGetCameraMode(id, &i); },
      [&] { return VNTSendSoftTrigger(id); },
      [&] { return VNTSetTriggerOutputIOConf(id, 0, 1, 1000, 1000); },
      [&] { return VNTGetTriggerOutputIOConf(id, 0, &i, &l, &l); },
      [&] { return VNTPulseGuide(id, 0, 100); },
      [&] { return VNTCanPulseGuide(id, &i); },
      [&] { return VNTGetSensorPixelSize(id, &f); },
      [&] { return VNTGetSerialNumber(id, &sn); },
      [&] { return VNTSetAutoSaveParam(id, 1); },
  };
  for (size_t n = 0; n < logged.size(); ++n) {
    // Clearing before each call ties the single expected line to that call; n in a failure message
    // is the position in the list above.
    log.clear();
    EXPECT_EQ(logged[n](), VNT_ERROR_INVALID_ID) << n;
    ASSERT_EQ(log.lines().size(), 1u) << n;
    EXPECT_EQ(log.lines()[0], "vntcamera: \"can't find camera handle from iCameraID 4711\\r\\n\"")
        << n;
  }
  // The two control-list functions answer without that line.
  VNT_CONTROL_CAPS caps;
  // The last call of the loop left its line in the capture, which would fail the check for an
  // empty log.
  log.clear();
  EXPECT_EQ(VNTGetNumOfControls(id, &i), VNT_ERROR_INVALID_ID);
  EXPECT_EQ(VNTGetControlCaps(id, 0, &caps), VNT_ERROR_INVALID_ID);
  EXPECT_TRUE(log.lines().empty());

  // The region of interest is logged before the camera is looked up.
  log.clear();
  EXPECT_EQ(VNTSetROIFormat(id, 3, 5, 1023, 767, 2), VNT_ERROR_INVALID_ID);
  // One line for the region and one more for the failed lookup; the order matters, as the first is
  // compared below.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(
      log.lines()[0],
      "vntcamera: \"Set ROI format, startX 3, startY 5, width 1023, height 767, bin 2\\r\\n\"");
}
