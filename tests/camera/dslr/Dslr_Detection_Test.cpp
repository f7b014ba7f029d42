// DSLR processor: detection, opening and closing, and the fixed answers, over simulated
// cameras reached through libgphoto2.

#include <gmock/gmock.h>
#include <gphoto2/gphoto2-result.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "Dslr_Rig.h"

namespace dslr_test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Both cameras carry the same name, so callers must tell them apart by index. Detection alone
// connects nothing: is_open is still false after both have been counted and named.
TEST(Dslr_Detection, CamerasOnDiskPortsAreCountedAndNamed) {
  Rig rig;
  rig.add();
  rig.add();
  auto& p = rig.make();
  Log_Capture log;
  EXPECT_EQ(p.init_gphoto(), 2);
  EXPECT_EQ(p.camera_count(), 2);
  // libgphoto2 names every camera on a disk port alike.
  EXPECT_EQ(p.camera_name(0), "Mass Storage Camera");
  EXPECT_EQ(p.camera_name(1), "Mass Storage Camera");
  EXPECT_THAT(log.take(), HasSubstr("[DSLR] Number of DSLR cameras found: 2\n"));
  EXPECT_FALSE(p.is_open());
}

// The return value is the result of this run, while camera_count and camera_name go on answering
// from the last run that found something. A caller who needs to know what is attached now must use
// the return value of init_gphoto, here 0 against a count of 1.
TEST(Dslr_Detection, NoCameraGivesZeroAndKeepsTheEarlierList) {
  Rig rig;
  rig.add();
  auto& p = rig.make();
  ASSERT_EQ(p.init_gphoto(), 1);
  std::filesystem::remove_all(rig.sim.folder(0) + "/DCIM");  // the card is gone
  EXPECT_EQ(p.init_gphoto(), 0);
  EXPECT_EQ(p.camera_count(), 1);
  EXPECT_EQ(p.camera_name(0), "Mass Storage Camera");
}

TEST(Dslr_Detection, ALibraryThatCannotLoadGivesTheInitialisationText) {
  Rig rig;
  rig.add();
  auto& p = rig.make();
  // The drivers are broken for one call and put back before anything is compared, because the last
  // check needs a library that loads again.
  rig.sim.break_port_drivers();
  const std::string text = thrown_text([&] { p.init_gphoto(); });
  rig.sim.restore_port_drivers();
  // Unlike the other errors tested here, this text ends with the library's own message and carries
  // no power-cycle advice.
  EXPECT_EQ(text,
            std::string("DSLR Initialisation Error\n\nThe application has been unable to "
                        "initialise libgphoto2, this could be because camlibs or iolibs are "
                        "not being loaded.\n\nYou should start the application with the "
                        "launcher and not the orvix_capture binary. The exact error is "
                        "detailed below:\n\n") +
                gp_result_as_string(GP_ERROR_LIBRARY));
  EXPECT_EQ(p.init_gphoto(), 1);  // the library recovers once its drivers are back
}

TEST(Dslr_Detection, NamesAndOpensRefuseWhatWasNotDetected) {
  Rig rig;
  auto& p = rig.make();
  EXPECT_EQ(p.init_gphoto(), 0);
  // With an empty list even index 0 is refused, and the text says that no camera was found. Once
  // the list has an entry, a bad index gives the internal error instead.
  EXPECT_EQ(thrown_text([&] { p.camera_name(0); }),
            std::string("No DSLR cameras found") + power_cycle);
  EXPECT_EQ(thrown_text([&] { p.open_camera(0); }),
            std::string("No DSLR cameras found") + power_cycle);
  // No camera has been opened at this point, so the call throws rather than producing an empty
  // list.
  EXPECT_EQ(thrown_text([&] { p.build_resolution_list(); }),
            std::string("Internal error while processing the DSLR camera") + power_cycle);
  rig.add();
  ASSERT_EQ(p.init_gphoto(), 1);
  // With one camera the sole valid index is 0. 1 is the first past the end, -1 tests the lower
  // bound, and 65536 has zeros in its low 16 bits, so it would pass for camera 0 if the index were
  // narrowed to 16 bits before the check.
  for (const int bad : {1, -1, 65536}) {
    EXPECT_EQ(thrown_text([&] { p.camera_name(bad); }),
              std::string("Internal error in the DSLR subsystem") + power_cycle);
    EXPECT_EQ(thrown_text([&] { p.open_camera(bad); }),
              std::string("Internal error in the DSLR subsystem") + power_cycle);
  }
}

TEST(Dslr_Detection, OpenTakesTheChosenCameraAndItsImageSize) {
  Rig rig;
  rig.add();
  // The second camera gets a size and a model of its own, so that opening the wrong one shows up
  // in the frame size as well as in the init counts.
  rig.add([](Sim::Gphoto_Camera& c) {
    c.widget("imagesize")->value = "3000x2000";
    c.widget("cameramodel")->value = "Second Body";
  });
  auto& p = rig.make();
  ASSERT_EQ(p.init_gphoto(), 2);
  Log_Capture log;
  p.open_camera(1);
  const std::string text = log.take();
  EXPECT_TRUE(p.is_open());
  EXPECT_EQ(rig.sim.snapshot(0).inits, 0);
  EXPECT_EQ(rig.sim.snapshot(1).inits, 1);
  uint16_t w = 0, h = 0;
  p.get_frame_size(w, h);
  EXPECT_EQ(w, 3000);
  EXPECT_EQ(h, 2000);
  // The list is built from the size read at opening. "3000x2000" therefore comes back as the
  // single resolution and also as the maximum.
  p.build_resolution_list();
  ASSERT_EQ(p.get_resolution_count(), 1);
  p.get_resolution(0, w, h);
  EXPECT_EQ(w, 3000);
  EXPECT_EQ(h, 2000);
  p.get_max_frame_size(w, h);
  EXPECT_EQ(w, 3000);
  EXPECT_EQ(h, 2000);
  // The model "Second Body" does not appear, because the detected name is not the generic USB name
  // that makes camera_name probe for the model.
  EXPECT_EQ(p.get_camera_name(), "Mass Storage Camera");
  EXPECT_THAT(text, HasSubstr("[DSLR] Opening camera: 1\n"));
  EXPECT_THAT(text, HasSubstr("[DSLR] Passed gp_camera_init()\n"));
  EXPECT_THAT(text, HasSubstr("[DSLR] Opened camera: 1\n"));

  Log_Capture again;
  // Opening the camera that is already open keeps the connection: it logs a line and inits stays
  // at 1.
  p.open_camera(1);
  EXPECT_THAT(again.take(), HasSubstr("[DSLR] Camera already open: 1\n"));
  EXPECT_EQ(rig.sim.snapshot(1).inits, 1);

  Log_Capture closing;
  p.close_camera();
  // A second close must do no harm. It logs that nothing is open, and exits stays at 1 below.
  p.close_camera();
  const std::string closed = closing.take();
  EXPECT_EQ(count_of(closed, "[DSLR] Closed Camera\n"), 1u);
  EXPECT_EQ(count_of(closed, "[DSLR] Camera not open\n"), 1u);
  EXPECT_FALSE(p.is_open());
  EXPECT_EQ(rig.sim.snapshot(1).exits, 1);
}

TEST(Dslr_Detection, WithoutAUsableImageSizeTheCameraOpensAt640By480) {
  // An empty size removes the entry altogether. "Large" has no separator, "x" has one but no
  // numbers, and "0x0" has both but gives an unusable zero size. All of them must end at the same
  // default, with the camera still open.
  for (const std::string size : {"", "Large", "x", "0x0"}) {
    SCOPED_TRACE(size);
    Rig rig;
    rig.add([&](Sim::Gphoto_Camera& c) {
      if (size.empty())
        std::erase_if(c.widgets, [](const Sim::Gphoto_Widget& w) { return w.name == "imagesize"; });
      else
        c.widget("imagesize")->value = size;
    });
    auto& p = rig.make();
    ASSERT_EQ(p.init_gphoto(), 1);
    Log_Capture log;
    p.open_camera(0);
    EXPECT_THAT(log.take(), HasSubstr("[DSLR] Unable to establish image size, will take a "
                                      "photo before connection completes\n"));
    uint16_t w = 0, h = 0;
    p.get_frame_size(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_TRUE(p.is_open());
  }
}

TEST(Dslr_Detection, AFailedInitialisationLeavesTheProcessorClosed) {
  Rig rig;
  rig.add([](Sim::Gphoto_Camera& c) { c.init_result = GP_ERROR_IO; });
  auto& p = rig.make();
  ASSERT_EQ(p.init_gphoto(), 1);
  EXPECT_EQ(thrown_text([&] { p.open_camera(0); }),
            std::string("Error = ") + gp_result_as_string(GP_ERROR_IO) +
                "\n\nCheck to see if the camera is mounted in the filesystem. If so, unmount "
                "and restart the software." +
                power_cycle);
  // This makes a second failing attempt. The order in which the two arguments are evaluated does
  // not matter, since the first failure already left the same text in last_error.
  EXPECT_EQ(p.last_error(), thrown_text([&] { p.open_camera(0); }));
  EXPECT_FALSE(p.is_open());
  rig.sim.change(0, [](Sim::Gphoto_Camera& c) { c.init_result = GP_OK; });
  p.open_camera(0);
  EXPECT_TRUE(p.is_open());
  // Three attempts reached the camera: the first failure, the one repeated for last_error and the
  // success. A failed open is therefore not remembered and can be retried without detecting again.
  EXPECT_EQ(rig.sim.snapshot(0).inits, 3);
}

TEST(Dslr_Detection, AGenericUsbNameIsReplacedByTheModelAndTheProbeClosesTheCamera) {
  Rig rig;
  rig.add();
  auto& p = rig.make();
  ASSERT_EQ(p.init_gphoto(), 1);
  // Simulated cameras on disk ports are not detected under this name, so the entry is overwritten
  // by hand to trigger the probe.
  p.camera_list[0] = "USB PTP Class Camera";
  Log_Capture log;
  EXPECT_EQ(p.camera_name(0), "Orvix Sim Mark II");
  const std::string text = log.take();
  EXPECT_THAT(text, HasSubstr("[DSLR] Got generic camera name, probing deeper for correct name"));
  EXPECT_THAT(text, HasSubstr("[DSLR] Got camera name\n"));
  EXPECT_EQ(p.camera_list[0], "Orvix Sim Mark II");
  EXPECT_FALSE(p.is_open());
  const auto camera = rig.sim.snapshot(0);
  // The probe makes a full connection of its own to read the model, and must end it before
  // camera_name returns.
  EXPECT_EQ(camera.inits, 1);
  EXPECT_EQ(camera.exits, 1);

  // The probed camera is the one a later open takes, by its detected entry.
  p.open_camera(0);
  EXPECT_EQ(p.get_camera_name(), "Orvix Sim Mark II");
}

TEST(Dslr_Detection, AModelThatCannotBeReadAnswersErrorAndKeepsTheGenericName) {
  Rig rig;
  rig.add([](Sim::Gphoto_Camera& c) {
    std::erase_if(c.widgets, [](const Sim::Gphoto_Widget& w) { return w.name == "cameramodel"; });
  });
  rig.add([](Sim::Gphoto_Camera& c) { c.init_result = GP_ERROR_IO; });
  auto& p = rig.make();
  ASSERT_EQ(p.init_gphoto(), 2);
  // Camera 0 connects but has no model entry, and camera 1 fails to connect. In both cases "Error"
  // is just the answer and is not stored, so the entry still reads as generic.
  for (int index : {0, 1}) {
    p.camera_list[static_cast<size_t>(index)] = "USB PTP Class Camera";
    EXPECT_EQ(p.camera_name(index), "Error");
    EXPECT_EQ(p.camera_list[static_cast<size_t>(index)], "USB PTP Class Camera");
    EXPECT_FALSE(p.is_open());
  }
  // Camera 0 was connected for the probe, so it has to be released although the read failed.
  EXPECT_EQ(rig.sim.snapshot(0).exits, 1);
}

TEST(Dslr_Detection, TheFixedAnswersOfTheFamily) {
  Rig rig;
  rig.add();
  // The second argument opens with format 0, the raw one. Depth and Bayer answers follow the
  // selected format, and they change below once format 1 is selected.
  auto& p = rig.open(0, 0);
  ASSERT_EQ(p.get_format_count(), 2);
  EXPECT_EQ(p.get_format_name(0), "Camera RAW");
  EXPECT_EQ(p.get_format_compression(0), "Uncompressed");
  EXPECT_EQ(p.get_format_code(0), 0);
  EXPECT_EQ(p.get_format_name(1), "JPEG");
  EXPECT_EQ(p.get_format_compression(1), "Compressed");
  EXPECT_EQ(p.get_format_code(1), 1);
  bool sixteen = false;
  int32_t depth = 0;
  p.get_depth_info(sixteen, depth);
  EXPECT_TRUE(sixteen);
  EXPECT_EQ(depth, 12);
  EXPECT_TRUE(p.is_raw_bayer());
  p.select_pixel_format(1);
  p.get_depth_info(sixteen, depth);
  EXPECT_FALSE(sixteen);
  EXPECT_FALSE(p.is_raw_bayer());

  EXPECT_EQ(p.get_bayer_pattern(), 0);  // before any raw image
  EXPECT_EQ(p.exposure_units_per_ms(), 1);
  EXPECT_EQ(p.get_colour_mode(), 0);
  EXPECT_TRUE(p.is_colour_format());
  EXPECT_EQ(p.auto_control_state(46), 0);
  // All four start at 1, so the zero sum shows that the call wrote them.
  int32_t r = 1, g = 1, b = 1, general = 1;
  p.get_white_balance(r, g, b, general);
  EXPECT_EQ(r + g + b + general, 0);
  EXPECT_THAT(p.get_sdk_version_text(), StartsWith("Libgphoto SDK: 2."));
  // Generic ids without a counterpart map to 99999999. is_control_supported answers false for that
  // number, so the result of a mapping can be passed straight on to it.
  const std::pair<int32_t, int32_t> mapped[] = {{22, 11511}, {36, 11509}, {37, 11510},
                                                {4, 99999999}, {45, 99999999}, {55, 99999999}};
  for (const auto& [generic, id] : mapped) EXPECT_EQ(p.map_control_id(generic), id) << generic;
  EXPECT_FALSE(p.is_control_supported(99999999));

  Log_Capture log;
  // The call throws on an open camera too, and its log line is still written.
  EXPECT_EQ(thrown_text([&] { p.force_reset(); }),
            std::string("Connection reset not implemented for this camera type") + power_cycle);
  EXPECT_THAT(log.take(), HasSubstr("[DSLR] Forced Close\n"));
}

TEST(Dslr_Detection, FreeingTheListsReleasesTheCamera) {
  Rig rig;
  rig.add();
  auto& p = rig.open();
  Log_Capture log;
  // This does more than free lists: it also ends the connection without a close_camera call and
  // empties the list of detected cameras, so init_gphoto has to run again before another open.
  p.free_mode_lists();
  EXPECT_THAT(log.take(), HasSubstr("[DSLR] Cleaned up camera objects\n"));
  EXPECT_EQ(rig.sim.snapshot(0).exits, 1);
  EXPECT_EQ(p.camera_count(), 0);
  rig.processor.reset();  // nothing is released twice
  EXPECT_EQ(rig.sim.snapshot(0).exits, 1);
}

// Nothing calls close_camera here, so the destructor itself must end the connection, and do so
// once.
TEST(Dslr_Detection, DestroyingAnOpenProcessorReleasesTheCamera) {
  Rig rig;
  rig.add();
  rig.open();
  rig.processor.reset();
  EXPECT_EQ(rig.sim.snapshot(0).exits, 1);
}

}  // namespace
}  // namespace dslr_test
