// DSLR processor: photographs in trigger and bulb mode, the event waits, the download, the
// camera's own file saved as delivered, and the minor failures that do not stop a capture.

#include <gmock/gmock.h>
#include <gphoto2/gphoto2-result.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "Dslr_Rig.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

namespace dslr_test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;
using Clock = std::chrono::steady_clock;

// Runs whole captures against a simulated gphoto2 camera. A test adds a camera with the files it
// will deliver and any faults it should show, opens the processor, adjusts the shared state, then
// calls save_raw_file() for 16-bit frames or check_raw_format() for 8-bit ones. Outcomes are read
// from the returned frame, a snapshot of the simulated camera, the recorded events, the captured
// log and the text of a thrown error. Faults are set in add(), before open(). The raw images are W
// by H, so a mosaic holds 64 * 48 = 3072 samples.
constexpr int W = 64, H = 48;

// The name counts as well as the content: its ending is what raw_file_extension() reports after a
// capture, and the bulb test finds the name in the log.
std::vector<Sim::Gphoto_Image> one_dng() { return {{"IMG_0001.DNG", make_dng(W, H)}}; }

// The size is compared first, so a short or empty frame gives false instead of being read past its
// end. Samples lie row by row: x = 2, y = 1 at width 64 is index 66. Equality is exact, so a
// decode that scaled or developed the samples would not match.
bool mosaic_matches(const std::vector<uint16_t>& frame, int width, int height) {
  if (frame.size() != size_t(width) * height) return false;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (frame[size_t(y) * width + x] != dng_sample(x, y)) return false;
  return true;
}

TEST(Dslr_Capture, ATriggerPhotographIsDownloadedDecodedAndDeleted) {
  // The two exposures lie on either side of the 1000 used in the event checks: 500 must send
  // neither of the two long-exposure events, 2000 must send one of each. A new Rig for each pass
  // lets the counts start from zero.
  for (const int64_t exposure : {500, 2000}) {
    SCOPED_TRACE(exposure);
    Rig rig;
    rig.add({}, one_dng());
    auto& p = rig.open();
    rig.state.exposure = exposure;
    std::vector<uint16_t> frame;
    Log_Capture log;
    EXPECT_TRUE(p.save_raw_file(frame, nullptr));  // the first image always changes the size
    const std::string text = log.take();
    EXPECT_TRUE(mosaic_matches(frame, W, H));
    uint16_t w = 0, h = 0;
    p.get_frame_size(w, h);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    const auto camera = rig.sim.snapshot(0);
    EXPECT_EQ(camera.captures, 1);
    EXPECT_EQ(camera.downloads, 1);
    EXPECT_EQ(camera.deletes, 1);
    EXPECT_TRUE(camera.card.empty());
    EXPECT_EQ(p.raw_file_extension(), ".DNG");
    const auto started = rig.events.of(1000050);
    // An ASSERT, because the next line reads element 0 and an EXPECT would go on to index an empty
    // vector.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].value, 0);
    // A long camera exposure tells the main window that the frame is not ready yet.
    EXPECT_EQ(rig.events.of(1000046).size(), exposure > 1000 ? 1u : 0u);
    EXPECT_EQ(rig.events.of(1000047).size(), exposure > 1000 ? 1u : 0u);
    EXPECT_THAT(text, HasSubstr("[DSLR] Taking photograph\n"));
    EXPECT_THAT(text, HasSubstr("[DSLR] Exposure Cycle Complete, image file ready\n"));
    EXPECT_THAT(text, HasSubstr("[DSLR] Got photo, waiting for download\n"));
    // Reading the flag also clears it. The first image set it by changing the frame size, so the
    // first call gives true and the second false.
    EXPECT_TRUE(p.take_status_flag());
    EXPECT_FALSE(p.take_status_flag());
  }
}

// In bulb mode the processor times the exposure itself, by writing "Open" and later "Close" to a
// camera widget. The simulated camera keeps each write and the moments the shutter moved, which
// lets the order and the duration be checked separately.
TEST(Dslr_Capture, ABulbExposureHoldsTheShutterForTheExposureTime) {
  Rig rig;
  rig.add({}, one_dng());
  auto& p = rig.open();
  p.set_long_exposure_mode(true);
  rig.state.exposure = 300;
  std::vector<uint16_t> frame;
  Log_Capture log;
  p.save_raw_file(frame, nullptr);
  const std::string text = log.take();
  EXPECT_TRUE(mosaic_matches(frame, W, H));
  const auto camera = rig.sim.snapshot(0);
  const auto release = camera.writes_of("eosremoterelease");
  ASSERT_EQ(release.size(), 2u);
  EXPECT_EQ(release[0].value, "Open");
  EXPECT_EQ(release[1].value, "Close");
  // Only a lower bound is checked. A busy machine may close the shutter late, but closing before
  // 300 ms would cut the exposure short.
  EXPECT_GE(camera.shutter_closed - camera.shutter_opened, std::chrono::milliseconds(300));
  EXPECT_EQ(camera.captures, 0);  // the camera's own shutter is not used
  EXPECT_EQ(rig.events.of(1000046).size(), 1u);
  const auto cancelled = rig.events.of(1000047);
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_FALSE(cancelled[0].queued);  // handled at once
  EXPECT_THAT(text, HasSubstr("[DSLR] File added to camera memory\n"));
  EXPECT_THAT(text, HasSubstr("[DSLR] Exposure Cycle Complete, internal file name is: "
                              "/DCIM/100ORVIXIMG_0001.DNG\n"));
  EXPECT_THAT(text, testing::Not(HasSubstr("Exposure cancelled")));
}

TEST(Dslr_Capture, ABulbToggleCameraIsOpenedWithOneAndClosedWithZero) {
  Rig rig;
  rig.add(
      [](Sim::Gphoto_Camera& c) {
        // The default release widget has to go first. With both widgets present the processor
        // could use that one, and the toggle would see no writes.
        std::erase_if(c.widgets,
                      [](const Sim::Gphoto_Widget& w) { return w.name == "eosremoterelease"; });
        c.widgets.push_back({"bulb", "Bulb Mode", GP_WIDGET_TOGGLE, {}, "", 0});
      },
      one_dng());
  auto& p = rig.open();
  p.set_long_exposure_mode(true);
  rig.state.exposure = 20;
  std::vector<uint16_t> frame;
  p.save_raw_file(frame, nullptr);
  const auto writes = rig.sim.snapshot(0).writes_of("bulb");
  ASSERT_EQ(writes.size(), 2u);
  // Writes are recorded as text, so the toggle's numbers are compared as "1" and "0".
  EXPECT_EQ(writes[0].value, "1");
  EXPECT_EQ(writes[1].value, "0");
  EXPECT_TRUE(mosaic_matches(frame, W, H));
}

// save_raw_file() blocks for the whole exposure, so it runs on a second thread while this one
// cancels. The frame belongs to that thread until capture.get() returns and must not be read
// earlier. The future is declared after the rig and the frame, so on an early exit its destructor
// waits for the capture before they are destroyed.
TEST(Dslr_Capture, ACancelClosesTheShutterAtOnceAndStillDownloads) {
  Rig rig;
  rig.add({}, one_dng());
  auto& p = rig.open();
  p.set_long_exposure_mode(true);
  // Two minutes, far above the 60 second limit checked at the end, so a shutter that closes within
  // the limit was closed by the cancel and not by the exposure running out.
  rig.state.exposure = 120000;
  std::vector<uint16_t> frame;
  Log_Capture log;
  auto capture = std::async(std::launch::async, [&] { return p.save_raw_file(frame, nullptr); });
  // Cancelling before the shutter is open would exercise a different moment of the capture, so the
  // test waits for the simulated camera to report it open.
  ASSERT_TRUE(rig.sim.wait_for(0, [](const Sim::Gphoto_Camera& c) { return c.shutter_open; }));
  EXPECT_TRUE(p.cancel_exposure(true));
  ASSERT_EQ(capture.wait_for(std::chrono::minutes(2)), std::future_status::ready)
      << "the cancel did not end the exposure";
  EXPECT_TRUE(capture.get());
  EXPECT_THAT(log.take(), HasSubstr("[DSLR] Exposure cancelled, processing data\n"));
  EXPECT_TRUE(mosaic_matches(frame, W, H));
  // The flag outlives the cancelled capture. The second half of the test depends on this: the next
  // photograph must still find it set.
  EXPECT_TRUE(rig.state.exposure_cancel_in_progress.load());
  const auto camera = rig.sim.snapshot(0);
  EXPECT_FALSE(camera.shutter_open);
  EXPECT_LT(camera.shutter_closed - camera.shutter_opened, std::chrono::seconds(60));

  // A cancel stays noted until the shutter speed is written again.
  Log_Capture next;
  rig.state.exposure = 10;
  // The return value is of no interest here, only the log, which must show that the processor
  // noticed the earlier cancel.
  p.save_raw_file(frame, nullptr);
  EXPECT_THAT(next.take(), HasSubstr("[DSLR] Not ready\n"));
  // These two calls together stand for writing the shutter speed. Without them the last capture
  // would log "Not ready" again.
  p.discover_parameter(11500);
  p.set_exposure(1);
  Log_Capture after;
  p.save_raw_file(frame, nullptr);
  EXPECT_THAT(after.take(), testing::Not(HasSubstr("[DSLR] Not ready")));
}

// Without set_long_exposure_mode(true) the processor is in trigger mode, where the camera times
// the exposure. The refusal must also leave the cancel flag clear, since a flag left set would
// make the next capture log "Not ready", as the bulb cancel test shows.
TEST(Dslr_Capture, ATriggerExposureCannotBeCancelled) {
  Rig rig;
  rig.add({}, one_dng());
  auto& p = rig.open();
  EXPECT_FALSE(p.cancel_exposure(true));
  EXPECT_FALSE(rig.state.exposure_cancel_in_progress.load());
  Log_Capture log;
  std::vector<uint16_t> frame;
  p.save_raw_file(frame, nullptr);
  EXPECT_THAT(log.take(), testing::Not(HasSubstr("[DSLR] Not ready")));
}

TEST(Dslr_Capture, ACameraThatNeverCompletesTimesOutWithItsModesText) {
  struct Case {
    bool bulb;
    std::string text;
  };
  // The same fault gives a long text with advice in bulb mode and a short one in trigger mode. The
  // table holds only the differing part, as power_cycle is appended to both when comparing.
  const Case cases[] = {
      {true,
       "Unable to get image from the camera.\n\nCheck that the 'Capture Target' parameter is "
       "set correctly. If it is set to 'Memory Card' then there must be a memory card installed "
       "in the camera.\n\nError = event timeout"},
      {false, "Unable to get image from the camera, event timeout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bulb);
    Rig rig;
    rig.add([](Sim::Gphoto_Camera& cam) { cam.completes = false; }, one_dng());
    auto& p = rig.open();
    p.set_long_exposure_mode(c.bulb);
    rig.state.exposure = 10;
    std::vector<uint16_t> frame;
    Log_Capture log;
    EXPECT_EQ(thrown_text([&] { p.save_raw_file(frame, nullptr); }), c.text + power_cycle);
    EXPECT_THAT(log.take(), HasSubstr("[DSLR] Event Timeout, unable to get image from camera\n"));
    // The wait fails before anything is downloaded or decoded, so the caller's buffer must be
    // untouched and the download count zero.
    EXPECT_TRUE(frame.empty());
    EXPECT_EQ(rig.sim.snapshot(0).downloads, 0);
  }
}

// Here the exposure ends normally but the camera gives no file name. Without one there is nothing
// to ask the camera for, so the capture has to stop with its own text and not with the event
// timeout.
TEST(Dslr_Capture, ABulbExposureThatNamesNoFileIsReported) {
  Rig rig;
  rig.add([](Sim::Gphoto_Camera& c) { c.names_file = false; }, one_dng());
  auto& p = rig.open();
  p.set_long_exposure_mode(true);
  rig.state.exposure = 10;
  std::vector<uint16_t> frame;
  EXPECT_EQ(thrown_text([&] { p.save_raw_file(frame, nullptr); }),
            std::string("Unable to get image from the camera.\n\nThe camera completed the "
                        "exposure without naming the image file.") +
                power_cycle);
}

TEST(Dslr_Capture, AFailedCaptureStartHasTheTextOfItsCode) {
  const std::string start =
      "Unable to start the image capture routine.\n\nThis could be because the camera was "
      "unable to obtain a focus lock, the image was under-exposed or the 'Capture Target' "
      "parameter was incorrectly set.\n\nError = ";
  // GP_ERROR and GP_ERROR_CAMERA_BUSY get the advice about focus and capture target, each with a
  // fixed wording. GP_ERROR_IO stands for a code without such wording: it gets the short opening
  // followed by the library's own description.
  const std::pair<int, std::string> cases[] = {
      {GP_ERROR, start + "Unspecified Error"},
      {GP_ERROR_CAMERA_BUSY, start + "Camera Busy"},
      {GP_ERROR_IO, std::string("Unable to start the image capture routine.\n\nError = ") +
                        gp_result_as_string(GP_ERROR_IO)},
  };
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(code);
    Rig rig;
    rig.add([&](Sim::Gphoto_Camera& c) { c.capture_result = code; }, one_dng());
    auto& p = rig.open();
    std::vector<uint16_t> frame;
    EXPECT_EQ(thrown_text([&] { p.save_raw_file(frame, nullptr); }), text + power_cycle);
  }
}

// The capture itself succeeds and only the transfer fails, so the text must speak of getting the
// file, not of starting the capture.
TEST(Dslr_Capture, DownloadFailuresNameTheirStep) {
  Rig rig;
  rig.add([](Sim::Gphoto_Camera& c) { c.download_result = GP_ERROR_IO; }, one_dng());
  auto& p = rig.open();
  std::vector<uint16_t> frame;
  EXPECT_EQ(thrown_text([&] { p.save_raw_file(frame, nullptr); }),
            std::string("Unable to get the image file from the camera.\n\nError = ") +
                gp_result_as_string(GP_ERROR_IO) + power_cycle);
}

TEST(Dslr_Capture, TheCamerasFileIsSavedAsDeliveredWhenAsked) {
  struct Case {
    std::string camera_name;
    std::string saved_extension;
  };
  // The extension runs from the last dot, so "IMG_0002.tar.RAW2" gives ".RAW2". No dot, nothing
  // after the dot, or a character such as '$' in it gives an empty extension, and the file is then
  // saved under the bare base name. The content is the same DNG in each case, so decoding must not
  // depend on the name.
  const Case cases[] = {{"IMG_0001.DNG", ".DNG"},
                        {"IMG_0002.tar.RAW2", ".RAW2"},
                        {"NOEXTENSION", ""},
                        {"IMG_3.D$G", ""},
                        {"IMG_4.", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.camera_name);
    Rig rig;
    const std::string dng = make_dng(W, H);
    rig.add({}, {{c.camera_name, dng}});
    auto& p = rig.open();
    const std::string base = rig.sim.root() + "/saved_000001";
    // Passing a path arms the save. It carries no extension, because that is known only once the
    // camera has named its file.
    p.set_parameter_text(base);
    std::vector<uint16_t> frame;
    p.save_raw_file(frame, nullptr);
    EXPECT_EQ(p.raw_file_extension(), c.saved_extension);
    const std::string saved = base + c.saved_extension;
    ASSERT_TRUE(std::filesystem::exists(saved));
    // Compared byte for byte: the saved file is the camera's own, not one written again from the
    // decoded frame.
    EXPECT_EQ(read_file(saved), dng);
    EXPECT_TRUE(mosaic_matches(frame, W, H));
    // The copy has to be kept here, before the file is removed for the second photograph.
    if (c.saved_extension == ".DNG") keep_artefact(saved, "dslr_camera_raw_file.dng");
    // The save is armed for one photograph only.
    std::filesystem::remove(saved);
    p.save_raw_file(frame, nullptr);
    EXPECT_FALSE(std::filesystem::exists(saved));
  }
}

// The save mode decides how serious a failed save is. In mode 0 nothing else would be written, so
// the capture throws and leaves the frame empty. In mode 1 the frame is still delivered and the
// user is warned.
TEST(Dslr_Capture, AFailedRawSaveStopsACameraFileOnlyCaptureAndWarnsOnceOtherwise) {
  Rig rig;
  rig.add({}, one_dng());
  auto& p = rig.open();
  // The parent folders do not exist, so the file cannot be created.
  const std::string unwritable = rig.sim.root() + "/no/such/folder/IMG";
  std::vector<uint16_t> frame;

  rig.state.dslr_save_mode = 0;  // the camera's files are the only output
  p.set_parameter_text(unwritable);
  EXPECT_THAT(thrown_text([&] { p.save_raw_file(frame, nullptr); }),
              StartsWith("Unable to save the camera RAW file. \n\nError = "));
  EXPECT_TRUE(frame.empty());

  rig.state.dslr_save_mode = 1;  // the program's own files are written too
  for (int i = 0; i < 2; ++i) {
    // The path is set again on each pass because a save is armed for one photograph only.
    // Otherwise the second pass would not try to save, and a single warning would prove nothing.
    p.set_parameter_text(unwritable);
    // An empty text means that nothing was thrown.
    EXPECT_EQ(thrown_text([&] { p.save_raw_file(frame, nullptr); }), "");
    EXPECT_TRUE(mosaic_matches(frame, W, H));
  }
  const auto warnings = rig.events.of(1000018);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0].text,
              StartsWith("An error occurred while trying to save the camera's raw file. The "
                         "only files saved will be Orvix formatted output.\n\nError = "));
  EXPECT_THAT(warnings[0].text, testing::EndsWith("\n\nThere will be no further warnings about "
                                                  "this error."));
}

TEST(Dslr_Capture, AFileLeftOnTheCardIsStillDecodedAndWarnedOnce) {
  Rig rig;
  rig.add([](Sim::Gphoto_Camera& c) { c.delete_result = GP_ERROR_IO; }, one_dng());
  auto& p = rig.open();
  std::vector<uint16_t> frame;
  Log_Capture log;
  // Two photographs, so that both fail to delete their file. One capture could not show that the
  // warning is given only once.
  for (int i = 0; i < 2; ++i) {
    p.save_raw_file(frame, nullptr);
    EXPECT_TRUE(mosaic_matches(frame, W, H));
  }
  const auto warnings = rig.events.of(1000018);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text,
            std::string("An error occurred while trying to delete the image from the camera, "
                        "the in-camera memory card could fill.\n\nError = ") +
                gp_result_as_string(GP_ERROR_IO) +
                "\n\nThere will be no further warnings about this error.");
  // The log is not limited as the warning is: each failed delete leaves its own line, two here.
  // The -7 is the value of GP_ERROR_IO.
  EXPECT_EQ(count_of(log.take(), "[DSLR] Minor error flagged: Code = -7 Type = 4Deleting file "
                                 "from camera | ERROR_MINOR_DELETE\n"),
            2u);
}

TEST(Dslr_Capture, AFailedEventWaitIsAMinorErrorAndTheCaptureGoesOn) {
  Rig rig;
  rig.add([](Sim::Gphoto_Camera& c) { c.event_errors = 2; }, one_dng());
  auto& p = rig.open();
  std::vector<uint16_t> frame;
  // Two waits fail within this one capture, yet one warning is expected and the photograph still
  // arrives complete.
  p.save_raw_file(frame, nullptr);
  EXPECT_TRUE(mosaic_matches(frame, W, H));
  const auto warnings = rig.events.of(1000018);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0].text, StartsWith("An error occurred while waiting for an event from "
                                           "the camera. Orvix could be unstable.\n\nError = "));
}

TEST(Dslr_Capture, AJpegPhotographBecomesAnRgbFrame) {
  Rig rig;
  rig.add({}, {{"IMG_0001.JPG", make_jpeg(W, H)}});
  auto& p = rig.open(0, 1);
  rig.state.save_format = 3;  // red first
  std::vector<uint8_t> frame;
  EXPECT_TRUE(p.check_raw_format(frame, nullptr));
  // 64 * 48 * 3 = 9216 colour bytes and 3 more at the end, 9219 in all. The ASSERT also protects
  // the indexing in the loops below.
  ASSERT_EQ(frame.size(), size_t(W) * H * 3 + 3);
  int worst = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int k = 0; k < 3; ++k)
        worst = std::max(worst, std::abs(int(frame[(size_t(y) * W + x) * 3 + k]) -
                                         int(jpeg_pixel(x, y)[size_t(k)])));
  // JPEG is lossy, so the largest difference of any colour value is limited instead of asking for
  // equality.
  EXPECT_LE(worst, 8);
  EXPECT_EQ(p.raw_file_extension(), "");  // only raw files keep their extension
  EXPECT_EQ(rig.sim.snapshot(0).deletes, 1);
}

// These overloads get a bare pointer, with no size and no way to enlarge the buffer to fit the
// camera's image. They must refuse before the camera is used, hence the capture count of zero,
// even though the buffers here would be large enough.
TEST(Dslr_Capture, TheFixedSizeFormsAreRefused) {
  Rig rig;
  rig.add({}, one_dng());
  auto& p = rig.open();
  std::vector<uint16_t> samples(size_t(W) * H);
  std::vector<uint8_t> bytes(size_t(W) * H * 3);
  const std::string refused = std::string("Internal error in the DSLR subsystem") + power_cycle;
  EXPECT_EQ(thrown_text([&] { p.save_raw_file(samples.data()); }), refused);
  EXPECT_EQ(thrown_text([&] { p.check_raw_format(bytes.data()); }), refused);
  EXPECT_EQ(rig.sim.snapshot(0).captures, 0);
}

TEST(Dslr_Capture, ACameraLostAfterOpeningIsReportedNotFollowed) {
  Rig rig;
  rig.add({}, one_dng());
  auto& p = rig.open();
  p.free_mode_lists();  // the camera objects are gone, the processor still counts as open
  std::vector<uint16_t> frame;
  // The whole text is compared, so that a failure from a later step of the capture cannot pass for
  // the missing connection.
  EXPECT_EQ(thrown_text([&] { p.save_raw_file(frame, nullptr); }),
            std::string("The DSLR camera is not connected. Close the camera and connect it "
                        "again.") +
                power_cycle);
}

}  // namespace
}  // namespace dslr_test
