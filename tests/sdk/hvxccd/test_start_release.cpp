// Start and release of the client, the switches of "hvxccd.ini", the camera table's
// lookups, the guard of a camera call, the per-camera locks and the informational calls.

#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "Hvx_Test_Support.h"
#include "support/Child_Process.h"
#include "support/Test_Home.h"

namespace {

// A camera object that counts its destruction and can hold a call inside itself.
class Tracked_Camera : public HVXBASE {
 public:
  // Keeps a reference to the test's counter, which must therefore outlive every object put into
  // the camera table.
  explicit Tracked_Camera(std::atomic<int>& destroyed) : destroyed_(destroyed) {}
  ~Tracked_Camera() override { ++destroyed_; }
  // Good for one call: a second set_value on the same promise throws, so a test may let only one
  // call into the object.
  std::promise<void> entered;
  // Must be given a valid future before the first call, since the call waits on it.
  std::shared_future<void> leave;
  // Tells the test that the call is inside the camera, then stays there until the test lets it go.
  uint32_t GetFPGAVersion(hvxccd_handle*, uint8_t, uint8_t*) override {
    entered.set_value();
    leave.wait();
    return 0;
  }

 private:
  std::atomic<int>& destroyed_;
};

// Gives distinct addresses that are not null and can be compared, with no device behind them. The
// same n gives the same handle each time; n must be 0 to 15.
hvxccd_handle* fake_handle(int n) {
  static char tags[16];
  return reinterpret_cast<hvxccd_handle*>(&tags[n]);
}

// Fills a slot as a scan or an opening would and takes over the camera object, which may be null.
// It does not touch numdev, so a test that needs a counted camera sets that itself.
void place(uint32_t index, std::unique_ptr<HVXBASE> camera, hvxccd_handle* handle, bool open,
           const char* id = "HVXTEST-M-00") {
  // Taken here for the whole call, so the tests call this before they open their own locked block.
  std::scoped_lock lock(cydevMutex);
  HVXCCDCameraSlot& s = cydev[index];
  s.qcam = std::move(camera);
  s.handle = handle;
  s.usbtype = 3;
  s.isopen = open ? 1 : 0;
  // openState and status follow isopen, so a slot is either fully open or fully closed. A test
  // that wants a mixed state changes the fields afterwards.
  s.openState = open ? kSlotOpened : kSlotNotOpenedSinceReset;
  s.status = open ? CAM_CONN_STATUS_TO_SDK : CAM_CONN_STATUS_TO_PC;
  std::snprintf(s.id, sizeof s.id, "%s", id);
}

// A fresh working directory (for "hvxccd.ini"), the simulated bus and a virtual clock.
class Hvx_Start : public ::testing::Test {
 protected:
  // The bus and the clock are declared before the two overrides that refer to them. They are
  // therefore built first and destroyed last, so an override never points to a dead object.
  Hvx_Start() : usb_seam_(bus), clock_seam_(clock) {
    hvxccd_internalReset();
    gl_msgEnable = 0;
    clock.drive(bus);
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here)) previous_dir_ = here;
    char pattern[PATH_MAX];
    std::snprintf(pattern, sizeof pattern, "%s/start_XXXXXX", test_home().c_str());
    // mkdtemp replaces the X characters in place and makes a new directory, so no "hvxccd.ini" of
    // another test can be read. If it fails, dir_ stays empty and the chdir below reports it.
    if (const char* dir = ::mkdtemp(pattern)) dir_ = dir;
    if (::chdir(dir_.c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir_;
  }
  // The reset comes first, while the seams and the counter still live. The old directory is
  // entered again before the temporary one is removed, and only then must every USB context be
  // closed.
  ~Hvx_Start() override {
    hvxccd_internalReset();
    if (!previous_dir_.empty() && ::chdir(previous_dir_.c_str()) != 0) ADD_FAILURE();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    EXPECT_EQ(bus.contexts_open(), 0);
  }

  // Has to be called before InitHVXCCDResource or hvxccd_loadConfig, which read the file from the
  // working directory.
  void write_ini(const std::string& text) { write_file(dir_ + "/hvxccd.ini", text); }

  Sim::Sim_Usb_Bus bus;
  Virtual_Clock clock;

 private:
  Orvix::Usb_Library_Override usb_seam_;
  Hvxccd::Clock_Source_Override clock_seam_;
  std::string previous_dir_;

 protected:
  std::string dir_;
  Log_Lines log;
  // Counts the destroyed camera objects; outlives every object the table holds.
  std::atomic<int> destroyed{0};
};

TEST_F(Hvx_Start, VersionAndBuildNumbers) {
  uint32_t year = 0, month = 0, day = 0, subday = 0;
  EXPECT_EQ(GetHVXCCDSDKVersion(&year, &month, &day, &subday), 0u);
  // The same four numbers and the build number stand in the banner that the start test expects, so
  // a new version changes both places.
  EXPECT_EQ(std::vector<uint32_t>({year, month, day, subday}), std::vector<uint32_t>({21, 9, 10, 19}));
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|GetHVXCCDSDKVersion|21 9 10 19"));
  EXPECT_EQ(GetHVXCCDSDKVersion(nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(GetHVXCCDSDKBuildVersion(), 11368u);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|GetHVXCCDSDKBuildVersion| SDK_SVN_REVISION: 11368"));
  SetHVXCCDAutoDetectCamera(1);
  EXPECT_TRUE(log.has(
      "HVXCCD|HVXCCD|SetHVXCCDAutoDetectCamera| Warning auto_detect_camera is replaced by Pnp Event "));
}

// Checks the first start by the order of its log lines and the second by its whole log: it must
// neither wait again nor open another context.
TEST_F(Hvx_Start, TheStartRunsOnceAndASecondOneOnlySaysSo) {
  EXPECT_EQ(InitHVXCCDResource(), 0u);
  EXPECT_EQ(clock.slept(), 1000u) << "the wait for the listener costs no real time";
  EXPECT_EQ(StartFlag.load(), 1);
  EXPECT_EQ(deepScanRequest.load(), 0) << "the start's deep scan took the request";
  EXPECT_EQ(bus.contexts_open(), 2) << "the scan context and the plug context";
  // Other lines may stand between these; only their order is fixed.
  const std::vector<std::string> in_order = {
      "-- src/hvxccd.cpp param",
      "HVXCCD|HVXCCD|InitHVXCCDResource()|START",
      "HVXCCD|HVXCCD|InitHVXCCDResource|auto_detect_camera:false,call InitHVXCCDResourceInside",
      "HVXCCD|HVXCCD|InitHVXCCDResourceInside|START",
      "HVXCCD|HVXCCD|libusb_version 1.0.26.11724",
      "HVXCCD|HVXCCD|libusb_init(libhvxccd_context) called...",
      "HVXCCD|HVXCCD|InitHVXCCDResourceInside|numdev set to 0",
      "HVXCCD|HVXCCD|InitHVXCCDResourceInside|END",
      "************************** config file path  21.9.10.19 svn: 11368  ************************************",
      "HVXCCD|HVXCCD|InitHVXCCDResource|Load ini filePath = " + dir_ + "  fileName = hvxccd.ini",
      "HVXCCD|HVXCCD|InitHVXCCDResource|Load ini file failed , continue as default (No Debug OutPut).",
      "HVXCCD|HVXCCD|InitHVXCCDResource|Load ini file  beep_all=0  gl_msgEnable=0 is_test_sdk=0",
      "HVXCCD|HVXCCD|InitHVXCCDResource()|END",
      "HVXCCD|HVXCCD|InitHVXCCDResource()| PnpThread Start",
      "HVXCCD|HVXCCD|InitHVXCCDResource()| PnpThread  wait until PNP register finished"};
  long at = -1;
  for (const auto& line : in_order) {
    // Each search begins after the last hit, so a repeated line needs an occurrence of its own. A
    // missing line leaves the position where it was, and the later ones are still looked for.
    const long next = log.find(line, at + 1);
    EXPECT_GT(next, at) << line;
    if (next > at) at = next;
  }
  for (uint32_t i = 0; i < kSlotCount; ++i) EXPECT_EQ(cydev[i].openState, kSlotNotOpenedSinceReset);

  // Emptied so that the second start can be compared with its complete log, not just searched.
  log.clear();
  EXPECT_EQ(InitHVXCCDResource(), 0u);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"-- src/hvxccd.cpp param",
                                                   "HVXCCD|HVXCCD| Warning Skip InitHVXCCDResource "}));
  EXPECT_EQ(clock.slept(), 1000u);
  EXPECT_EQ(bus.contexts_open(), 2);
}

TEST_F(Hvx_Start, WithoutAnIniFileTheReleaseReleasesNothing) {
  // Switched on first, since the fixture turned it off: only then does the 0 after the start show
  // that a missing file resets it.
  gl_msgEnable = 1;
  testing::internal::CaptureStderr();
  InitHVXCCDResource();
  hvxccd_log(4, "after the start");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(gl_msgEnable.load(), 0) << "standard-error logging stops";
  EXPECT_EQ(err.find("after the start"), std::string::npos);

  place(0, std::make_unique<Tracked_Camera>(destroyed), fake_handle(0), false);
  log.clear();
  EXPECT_EQ(ReleaseHVXCCDResource(), 0u);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "HVXCCD|HVXCCD|ReleaseHVXCCDResource|START",
                "HVXCCD|HVXCCD|ReleaseHVXCCDResource|Warning     should not do ReleaseHVXCCDResource "
                "unless you are going to exit the library ",
                "HVXCCD|HVXCCD|ReleaseHVXCCDResource| !!!!  Warning skip release due to config "
                "force_release = false !!!!",
                "HVXCCD|HVXCCD|ReleaseHVXCCDResource| skip ReleaseHVXCCDResource for compatible "}));
  // The release answers 0 although it was skipped, so the camera and the two contexts are what
  // show it. The fixture's reset clears them away afterwards.
  EXPECT_EQ(destroyed.load(), 0);
  EXPECT_NE(cydev[0].qcam, nullptr);
  EXPECT_EQ(bus.contexts_open(), 2);
}

// Both cameras are placed closed, because a single open one would stop the whole release.
TEST_F(Hvx_Start, ForceReleaseYesReleasesEveryCameraAndTheContexts) {
  write_ini("[debug]\nforce_release = Yes\n");
  InitHVXCCDResource();
  EXPECT_EQ(force_release.load(), 1) << "the boolean is read without regard to case";
  place(0, std::make_unique<Tracked_Camera>(destroyed), fake_handle(0), false);
  place(7, std::make_unique<Tracked_Camera>(destroyed), fake_handle(7), false, "HVXTEST-M-07");
  {
    std::scoped_lock lock(cydevMutex);
    numdev = 1;  // the walk covers all ten slots, not only the counted ones
    // Gives slot 7 a real queue, so the checks below can tell that the release frees its storage
    // and also sets queueSize to 0.
    ASSERT_TRUE(cydev[7].frameQueue.Initialize(1024));
    cydev[7].queueSize = 1024;
  }
  log.clear();
  EXPECT_EQ(ReleaseHVXCCDResource(), 0u);
  EXPECT_EQ(destroyed.load(), 2);
  EXPECT_EQ(cydev[0].qcam, nullptr);
  EXPECT_EQ(cydev[7].qcam, nullptr);
  EXPECT_EQ(cydev[7].id[0], '\0');
  EXPECT_EQ(cydev[7].queueSize, 0u);
  EXPECT_EQ(cydev[7].frameQueue.storage(), nullptr);
  EXPECT_EQ(numdev, 0u);
  EXPECT_EQ(bus.contexts_open(), 0);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|ReleaseHVXCCDResource| clean all resource before quit program "));
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|ReleaseHVXCCDResourceinside|usbtype:3"));
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|ReleaseHVXCCDResourceinside|numdev set to 0"));
}

// The release is all or nothing: the open camera in slot 3 also keeps the closed one in slot 0 and
// both contexts.
TEST_F(Hvx_Start, AnOpenCameraKeepsEverythingFromTheRelease) {
  write_ini("[debug]\nforce_release=true\n");
  InitHVXCCDResource();
  place(0, std::make_unique<Tracked_Camera>(destroyed), fake_handle(0), false);
  place(3, std::make_unique<Tracked_Camera>(destroyed), fake_handle(3), true);
  log.clear();
  EXPECT_EQ(ReleaseHVXCCDResource(), 0u);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|ReleaseHVXCCDResourceinside|isopen:3"));
  EXPECT_EQ(destroyed.load(), 0);
  EXPECT_EQ(bus.contexts_open(), 2);
  std::scoped_lock lock(cydevMutex);
  // Marks the camera closed, so the reset at the end of the test finds no open one.
  cydev[3].isopen = 0;
}

TEST_F(Hvx_Start, ConfigurationValuesAndMalformedFiles) {
  // One malformed line drops the whole file, even the valid keys before it: the third case sets
  // four switches to 1 and still expects four zeros. A value that is no boolean, such as 2, only
  // leaves its own key at the default.
  const struct {
    const char* name;
    std::string text;
    uint8_t force, test, messages, beep;
  } cases[] = {
      {"force_release=2 is no boolean", "[debug]\nforce_release=2\n", 0, 0, 0, 0},
      {"ON and off", "[debug]\nforce_release=ON\nis_test_sdk=off\ndebugOutPut=1\nbeep_all=yes\n", 1, 0, 1, 1},
      {"one malformed line", "[debug]\nforce_release=Yes\nis_test_sdk=1\ndebugOutPut=1\nbeep_all=1\nthis line is broken\n", 0, 0, 0, 0},
      {"an unclosed section", "[debug\nforce_release=Yes\n", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Without this a case would inherit the switches of the one before; the second case leaves
    // three of them at 1.
    hvxccd_resetConfig();
    // Starts at 1, so each expected 0 proves that loading the configuration wrote it.
    gl_msgEnable = 1;
    write_ini(c.text);
    hvxccd_loadConfig();
    EXPECT_EQ(force_release.load(), c.force) << c.name;
    EXPECT_EQ(is_test_sdk.load(), c.test) << c.name;
    EXPECT_EQ(gl_msgEnable.load(), c.messages) << c.name;
    EXPECT_EQ(beep_all.load(), c.beep) << c.name;
  }
  gl_msgEnable = 0;
}

TEST_F(Hvx_Start, EveryKeyReachesItsSwitch) {
  // anti_exposure_line is the key to set to 0 here: its default is 1, as the test of the empty
  // file shows, so a 1 would prove nothing.
  write_ini(
      "[image]\nUse_Average_Binning=1\nanti_exposure_line=0\n"
      "[debug]\ndebugOutPut=0\nbeep_all=1\nis_test_sdk=1\nforce_release=1\nuse_raw_data=1\n"
      "[user_config]\nturn_off_ddr_after_conn=1\nselect_ccd_low_speed=TRUE\nanti_black_glow=1\n");
  InitHVXCCDResource();
  EXPECT_EQ(Use_Average_Binning.load(), 1);
  EXPECT_EQ(anti_exposure_line.load(), 0);
  EXPECT_EQ(gl_msgEnable.load(), 0);
  EXPECT_EQ(beep_all.load(), 1);
  EXPECT_EQ(is_test_sdk.load(), 1);
  EXPECT_EQ(force_release.load(), 1);
  EXPECT_EQ(use_raw_data.load(), 1);
  EXPECT_EQ(turn_off_ddr_after_conn.load(), 1);
  EXPECT_EQ(select_ccd_low_speed.load(), 1);
  EXPECT_EQ(anti_black_glow.load(), 1);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|InitHVXCCDResource|Image process function    Use_Average_Binning=1  "));
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|InitHVXCCDResource|Load ini file success"));
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|InitHVXCCDResource|Load ini file  beep_all=1  gl_msgEnable=0 is_test_sdk=1"));
}

// An empty file counts as loaded, unlike a missing one, and changes no default.
TEST_F(Hvx_Start, AnEmptyFileKeepsTheDefaults) {
  write_ini("");
  InitHVXCCDResource();
  EXPECT_EQ(anti_exposure_line.load(), 1);
  EXPECT_EQ(Use_Average_Binning.load(), 0);
  EXPECT_EQ(force_release.load(), 0);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|InitHVXCCDResource|Load ini file success"));
}

TEST_F(Hvx_Start, ReleasingOneSlotDestroysItsCameraAndCountsItOff) {
  place(2, std::make_unique<Tracked_Camera>(destroyed), fake_handle(2), false);
  {
    std::scoped_lock lock(cydevMutex);
    // Needed for the release to do anything: with a count of 0 it leaves the slot alone, as the
    // second half of this test shows.
    numdev = 1;
    cydev[2].img_buff = std::make_unique<uint8_t[]>(16);
    cydev[2].frameBuffer = std::make_unique<uint8_t[]>(16);
    cydev[2].queueSize = 64;
    std::snprintf(cydev[2].devPath, sizeof cydev[2].devPath, "B:1-P:2-D:3");
  }
  log.clear();
  EXPECT_EQ(ReleaseHVXCCDResourceOne(2), 0u);
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(numdev, 0u);
  EXPECT_EQ(cydev[2].qcam, nullptr);
  EXPECT_EQ(cydev[2].handle, nullptr);
  EXPECT_EQ(cydev[2].img_buff, nullptr);
  EXPECT_EQ(cydev[2].frameBuffer, nullptr);
  EXPECT_EQ(cydev[2].queueSize, 0u);
  EXPECT_EQ(cydev[2].id[0], '\0');
  EXPECT_EQ(cydev[2].openState, kSlotNotOpenedSinceReset);
  // Unlike the id, which is emptied, the path is expected to survive the release.
  EXPECT_STREQ(cydev[2].devPath, "B:1-P:2-D:3") << "the reset keeps the bus path";
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|ReleaseHVXCCDResourceOne|usbtype: 3"));
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|ReleaseHVXCCDResourceOne|free(cydev[i].img_buff)"));

  // With no camera counted nothing is released; an empty slot is not counted off.
  place(4, std::make_unique<Tracked_Camera>(destroyed), fake_handle(4), false);
  EXPECT_EQ(ReleaseHVXCCDResourceOne(4), 0u);
  // The count fell to 0 with slot 2, so the camera in slot 4 is not destroyed and the total stays
  // 1.
  EXPECT_EQ(destroyed.load(), 1);
  {
    std::scoped_lock lock(cydevMutex);
    numdev = 1;
  }
  EXPECT_EQ(ReleaseHVXCCDResourceOne(5), 0u);
  EXPECT_EQ(numdev, 1u);
  // An index beyond the ten slots is answered with 0 too.
  EXPECT_EQ(ReleaseHVXCCDResourceOne(99), 0u);
}

// Three threads meet at one camera: a caller held inside it, a releaser that must wait for the
// caller, and a late call that must be turned away.
TEST_F(Hvx_Start, AReleaseWaitsForTheCallInsideTheCamera) {
  auto object = std::make_unique<Tracked_Camera>(destroyed);
  // Taken before the object moves into the table, because the future of entered and the leave
  // signal must be set up before a call can reach the camera.
  Tracked_Camera* camera = object.get();
  std::promise<void> leave;
  camera->leave = leave.get_future().share();
  std::future<void> entered = camera->entered.get_future();
  place(1, std::move(object), fake_handle(1), true);
  {
    std::scoped_lock lock(cydevMutex);
    numdev = 1;
  }
  std::thread caller([] {
    uint8_t b[4];
    GetHVXCCDFPGAVersion(fake_handle(1), 0, b);
  });
  // The releaser may start only when the first call is inside. Otherwise the release could win,
  // the call would be refused and entered would never be set.
  entered.wait();
  std::thread releaser([] { ReleaseHVXCCDResourceOne(1); });
  // Real time, in which a release that does not wait would destroy the camera. A slow machine can
  // hide such an error here but cannot cause a false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(destroyed.load(), 0) << "a call is inside";
  // A new call meanwhile does not enter the slot being released.
  uint8_t b[4];
  std::thread late([&] { EXPECT_EQ(GetHVXCCDFPGAVersion(fake_handle(1), 0, b), 0xFFFFFFFFu); });
  // Joined while the first call is still held, so this call must be refused at once and may not
  // queue behind it.
  late.join();
  // Must come before the joins: the caller waits for this signal, and the releaser for the caller.
  leave.set_value();
  caller.join();
  releaser.join();
  EXPECT_EQ(destroyed.load(), 1);
}

TEST_F(Hvx_Start, HandleLookupsTellANullFromAnUnknownHandle) {
  EXPECT_EQ(hvxccd_handle2index(nullptr), kNoSlot);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"HVXCCD|HVXCCD|Error!  Handle to index Error (Null value) "});
  log.clear();
  EXPECT_EQ(hvxccd_handle2index(fake_handle(9)), kNoSlot);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"HVXCCD|HVXCCD|Error!  Handle to index Error "});
  // The higher slot is filled first, so the answer 2 comes from the slot order and not from the
  // order of placing. The slots hold no camera, as the lookup compares handles only.
  place(5, nullptr, fake_handle(3), true);
  place(2, nullptr, fake_handle(3), true);
  EXPECT_EQ(hvxccd_handle2index(fake_handle(3)), 2u) << "the lowest slot wins";
  uint8_t b[10];
  log.clear();
  // A camera call goes through the same lookup, so a null handle ends in the all-ones answer and
  // the same log line.
  EXPECT_EQ(GetHVXCCDFWVersion(nullptr, b), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|Error!  Handle to index Error (Null value) "));
}

TEST_F(Hvx_Start, CameraCallsNeedAnOpenCameraOpenedSinceItsReset) {
  place(0, std::make_unique<Tracked_Camera>(destroyed), fake_handle(0), false);
  uint8_t b[10] = {};
  EXPECT_EQ(GetHVXCCDFWVersion(fake_handle(0), b), 0xFFFFFFFFu) << "not open";
  {
    std::scoped_lock lock(cydevMutex);
    // Open by its flag but not by its state: the guard asks for both, so the call is still
    // refused.
    cydev[0].isopen = 1;
    cydev[0].openState = kSlotNotOpenedSinceReset;
  }
  EXPECT_EQ(GetHVXCCDFWVersion(fake_handle(0), b), 0xFFFFFFFFu) << "not opened since the reset";
  // The time-out needs only the slot.
  EXPECT_EQ(SetHVXCCDSingleFrameTimeOut(fake_handle(0), 4321), 0u);
  EXPECT_EQ(cydev[0].qcam->singleframetimeout, 4321u);
  // An unknown handle is an error, while a known slot without a camera object, as below, answers
  // 0.
  EXPECT_EQ(SetHVXCCDSingleFrameTimeOut(fake_handle(8), 1), 0xFFFFFFFFu);
  place(6, nullptr, fake_handle(6), false);
  EXPECT_EQ(SetHVXCCDSingleFrameTimeOut(fake_handle(6), 1), 0u) << "a slot without an object";
}

TEST_F(Hvx_Start, IdAndPathLookups) {
  place(4, nullptr, fake_handle(4), false, "RIV21-M-0123456789abcdef");
  {
    std::scoped_lock lock(cydevMutex);
    std::snprintf(cydev[4].devPath, sizeof cydev[4].devPath, "B:3-P:1-D:12");
  }
  EXPECT_EQ(hvxccd_camID2index("RIV21-M-0123456789abcdef"), 4u);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|hvxccd_camID2index|camid=RIV21-M-0123456789abcdef"));
  EXPECT_TRUE(log.has(
      "HVXCCD|HVXCCD|hvxccd_camID2index| paramID=RIV21-M-0123456789abcdef     index=4  "
      "indexCamId=RIV21-M-0123456789abcdef"));
  log.clear();
  // Differs from the stored id only in the case of its letters. Bus paths are treated otherwise:
  // the question is upper-cased before it is compared.
  EXPECT_EQ(hvxccd_camID2index("RIV21-M-0123456789ABCDEF"), kNoSlot) << "ids compare exactly";
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|hvxccd_camID2index| Error paramID=RIV21-M-0123456789ABCDEF "));
  log.clear();
  // Free slots have an empty id, so a plain comparison would find one of them; the empty question
  // needs its own refusal.
  EXPECT_EQ(hvxccd_camID2index(""), kNoSlot) << "no free slot matches";
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|hvxccd_camID2index| Empty Error camid="));
  EXPECT_EQ(hvxccd_camID2index(nullptr), kNoSlot);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|hvxccd_camID2index| NULL Error camid=(null)"));
  // Far longer than a real id: it must simply not be found. The path lookups below get the same
  // test with 300 characters.
  const std::string long_id(200, 'R');
  EXPECT_EQ(hvxccd_camID2index(long_id.c_str()), kNoSlot);

  log.clear();
  EXPECT_EQ(hvxccd_devPath2index("b:3-p:1-d:12"), 4u) << "the question is upper-cased";
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|hvxccd_devPath2index| index [4] "));
  EXPECT_EQ(hvxccd_devPath2index("B:3-P:1-D:13"), kNoSlot);
  EXPECT_EQ(isDevPathExist("B:3-p:1-D:12"), 1);
  EXPECT_TRUE(log.has("HVXCCD|HVXCCD|isDevPathExist| IsFound_devPath [1]  path = [B:3-P:1-D:12]"));
  EXPECT_EQ(isDevPathExist("B:9-P:9-D:9"), 0);
  const std::string long_path(300, 'b');
  EXPECT_EQ(hvxccd_devPath2index(long_path.c_str()), kNoSlot);
  EXPECT_EQ(isDevPathExist(long_path.c_str()), 0);
}

TEST_F(Hvx_Start, TheCameraListDumpShowsEverySlot) {
  place(1, nullptr, nullptr, false, "HVX-A-1");
  {
    std::scoped_lock lock(cydevMutex);
    std::snprintf(cydev[1].devPath, sizeof cydev[1].devPath, "B:1-P:1-D:1");
  }
  dumpCameraList();
  const auto lines = log.lines();
  // Ten slots between two lines of stars. Slot i is therefore line i + 1, and slot 1 is read from
  // lines[2].
  ASSERT_EQ(lines.size(), 12u);
  const std::string stars = "********************************************************";
  EXPECT_EQ(lines.front(), stars);
  EXPECT_EQ(lines.back(), stars);
  // "(nil)" is how glibc prints a null pointer, so this expectation is tied to that library.
  EXPECT_EQ(lines[2], "HVXCCD -> getCameraList() -> cydev[1].id = HVX-A-1, handle: (nil)  status:[2]  "
                      "sysPath[B:1-P:1-D:1]");
}

TEST_F(Hvx_Start, LocksSayWhatTheyDoInTestMode) {
  HVXBASE camera;
  is_test_sdk = 1;
  log.clear();
  {
    const Camera_Key_Lock key(camera, "Close");
    // Declared after the key lock and so released before it. The expected log shows this nesting:
    // the link's minus line comes before the key's.
    const Usb_Link_Lock link(camera, "Close");
    EXPECT_FALSE(camera.apiKeyMutex.try_lock());
    EXPECT_FALSE(camera.usbLinkMutex.try_lock());
  }
  // Succeeds only if the guard has let go, and takes the mutex itself, so it must be unlocked
  // again.
  EXPECT_TRUE(camera.apiKeyMutex.try_lock());
  camera.apiKeyMutex.unlock();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "HVXCCD|HVXCCD|LOCK Warning Close key option ?",
                             "HVXCCD|HVXCCD|LOCK Warning Close Lock key +",
                             "HVXCCD|HVXCCD|LOCK Warning Close usb link ?",
                             "HVXCCD|HVXCCD|LOCK Warning Close usb link +",
                             "HVXCCD|HVXCCD|LOCK Warning Close usb link -",
                             "HVXCCD|HVXCCD|LOCK Warning Close Lock key -"}));
  is_test_sdk = 0;
  log.clear();
  { const Camera_Key_Lock key(camera, "Quiet"); }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Hvx_Start, TestModeSwitchesChangeAtRunTime) {
  EnableHVXCCDMessageTest(1);
  EXPECT_EQ(is_test_sdk.load(), 1);
  // The line names the old value before the new one, so it relies on the switch being 0 when the
  // test begins.
  EXPECT_TRUE(log.has("HVXCCD||EnableHVXCCDMessageTest| set is_test_sdk from:  0  to: 1"));
  EnableHVXCCDMessageTest(0);
  EnableHVXCCDLogFile(0);
  EXPECT_TRUE(log.has("|HVXCCD|src/hvxccd.cpp|EnableHVXCCDLogFile start"));
}

// The real first start of a process, in a child process of its own: the log reaches
// standard error until the missing "hvxccd.ini" switches it off.
TEST(Hvx_Fresh_Process, ChildStart) {
  // Only the parent test sets this variable. In a normal run of the suite the test is skipped and
  // leaves the global state alone.
  const char* dir = std::getenv("HVX_FRESH_CHILD_DIR");
  if (!dir) GTEST_SKIP() << "runs as the child of FirstStartInAProcess";
  ASSERT_EQ(::chdir(dir), 0);
  Sim::Sim_Usb_Bus bus;
  Orvix::Usb_Library_Override usb_seam(bus);
  Virtual_Clock clock;
  Hvxccd::Clock_Source_Override clock_seam(clock);
  // The values a process begins with. They can be seen only here, without the fixture, whose
  // constructor resets the client and turns the messages off.
  ASSERT_EQ(StartFlag.load(), 0);
  ASSERT_EQ(gl_msgEnable.load(), 1);
  ASSERT_EQ(logLevel.load(), 4u);
  EXPECT_EQ(InitHVXCCDResource(), 0u);
  hvxccd_log(4, "a line after the start");
  EXPECT_EQ(InitHVXCCDResource(), 0u);
  // Still one wait after two starts: the second one was skipped.
  EXPECT_EQ(clock.slept(), 1000u);
  EXPECT_EQ(ReleaseHVXCCDResource(), 0u);
  // Ends the client while the bus and the clock, both locals, still exist.
  hvxccd_internalReset();
}

TEST(Hvx_Fresh_Process, FirstStartInAProcess) {
  char self[PATH_MAX] = {};
  // readlink adds no terminator; the zeroed array and the size less one keep the path a valid
  // string.
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  char pattern[PATH_MAX];
  std::snprintf(pattern, sizeof pattern, "%s/fresh_XXXXXX", test_home().c_str());
  const char* dir = ::mkdtemp(pattern);
  ASSERT_NE(dir, nullptr);
  Child_Options options;
  // Runs this same program again with a single test selected, so the name here must follow any
  // renaming of the child.
  options.args = {"--gtest_filter=Hvx_Fresh_Process.ChildStart"};
  options.env["HVX_FRESH_CHILD_DIR"] = std::string(dir);
  const Child_Result r = run_child(self, options);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  // The exit status alone is not enough: a child that was skipped, or a filter that matches
  // nothing, also ends with 0 but does not report one passed test.
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
  // Printed before the configuration is read, while messages still go to standard error.
  EXPECT_NE(r.err.find("HVXCCD|HVXCCD|InitHVXCCDResource()|START\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("HVXCCD|HVXCCD|InitHVXCCDResource|Load ini filePath = "), std::string::npos);
  // The missing file switches standard error off before it says so.
  EXPECT_EQ(r.err.find("Load ini file failed"), std::string::npos);
  EXPECT_EQ(r.err.find("a line after the start"), std::string::npos) << "standard error stops";
  // The second start comes after the switch-off, so its warning must not appear here either.
  EXPECT_EQ(r.err.find("Warning Skip InitHVXCCDResource"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// A process that ends with the client started (its release skipped, as without a forcing
// configuration) ends normally: the plug listener is stopped on the way out.
TEST(Hvx_Fresh_Process, ChildExitsStarted) {
  const char* dir = std::getenv("HVX_FRESH_CHILD_DIR");
  if (!dir) GTEST_SKIP() << "runs as the child of AProcessEndingStartedEndsNormally";
  ASSERT_EQ(::chdir(dir), 0);
  // They outlive the test: the listener still runs on them when the process ends.
  static Sim::Sim_Usb_Bus bus;
  // Statics are destroyed in reverse order at exit, so each override goes before the bus or the
  // clock it refers to.
  static Orvix::Usb_Library_Override usb_seam(bus);
  static Virtual_Clock clock;
  static Hvxccd::Clock_Source_Override clock_seam(clock);
  EXPECT_EQ(InitHVXCCDResource(), 0u);
  // The directory holds no "hvxccd.ini", so this release is skipped. There is no internal reset
  // after it, so the process really ends with the client started.
  EXPECT_EQ(ReleaseHVXCCDResource(), 0u);
}

TEST(Hvx_Fresh_Process, AProcessEndingStartedEndsNormally) {
  char self[PATH_MAX] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  char pattern[PATH_MAX];
  std::snprintf(pattern, sizeof pattern, "%s/exit_XXXXXX", test_home().c_str());
  const char* dir = ::mkdtemp(pattern);
  ASSERT_NE(dir, nullptr);
  Child_Options options;
  options.args = {"--gtest_filter=Hvx_Fresh_Process.ChildExitsStarted"};
  options.env["HVX_FRESH_CHILD_DIR"] = std::string(dir);
  const Child_Result r = run_child(self, options);
  // Catches a child that hangs on its way out; the exit status below catches one that crashes.
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
  // The words the GNU C++ runtime prints when std::terminate is called, as it is when a
  // std::thread is destroyed while still joinable.
  EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
  std::filesystem::remove_all(dir);
}

}  // namespace
