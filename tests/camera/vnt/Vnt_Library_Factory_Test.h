#pragma once
// The fixture of the tests that run the VNT processor over the VNT library's own camera
// factory: the process-wide camera manager is made by the library's built-in factory while an
// (empty or peopled) simulated USB bus is installed, in a working folder of its own; the
// manager and the folder end with the fixture, and the factory the other tests use is put
// back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Vnt_Processor_Rig.h"
#include "libVNTCameraSDK/src/CameraApi.h"
#include "libVNTCameraSDK/src/CameraFactory.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "sim/Sim_Usb_Bus.h"
#include "support/Test_Home.h"

namespace vnt_test {

class Vnt_Library_Factory_Test : public ::testing::Test {
 protected:
  // Enters a working folder named after `prefix` and hands camera finding to the library.
  void open_library(const std::string& prefix) {
    previous_folder = std::filesystem::current_path();
    std::string pattern = test_home() + "/" + prefix + "_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    std::filesystem::current_path(folder);
    previous_sink = vnt::set_log_sink(&quiet_sink);
    vnt::DestroyCameraManager();
    previous_maker = vnt::SetCameraFactoryMaker(nullptr);
  }
  // Every session ends before the manager that made it; then everything is put back.
  void close_library() {
    processor.reset();
    const int count = VNTGetNumOfConnectedCameras();
    for (int i = 0; i < count; ++i) {
      VNT_CAMERA_INFO info{};
      if (VNTGetCameraInfo(&info, i) == VNT_SUCCESS) VNTCloseCamera(info.CameraID);
    }
    vnt::DestroyCameraManager();
    vnt::SetCameraFactoryMaker(previous_maker);
    vnt::set_log_sink(previous_sink);
    std::filesystem::current_path(previous_folder);
    std::filesystem::remove_all(folder);
  }

  Orvix::vnt_Processor& make() {
    auto clock = countdown_clock;
    processor = std::make_unique<Orvix::vnt_Processor>(
        [clock] { return std::make_unique<Fake_Countdown>(clock); });
    processor->set_capture_state(&state);
    processor->set_event_target(&events);
    processor->set_lookup_table(&tables);
    processor->set_camera_kind(Orvix::kind_vantor);
    return *processor;
  }

  Sim::Sim_Usb_Bus bus;
  Orvix::Usb_Library_Override installed{bus};
  std::filesystem::path previous_folder, folder;
  vnt::Log_Sink previous_sink = nullptr;
  vnt::Camera_Factory_Maker previous_maker = nullptr;
  Capture_State state;
  Event_Recorder events;
  Pixel_Lookup_Tables tables = Pixel_Lookup_Tables::build();
  std::shared_ptr<Fake_Countdown::Clock> countdown_clock =
      std::make_shared<Fake_Countdown::Clock>();
  std::unique_ptr<Orvix::vnt_Processor> processor;

 private:
  static void quiet_sink(const char*) {}
};

}  // namespace vnt_test
