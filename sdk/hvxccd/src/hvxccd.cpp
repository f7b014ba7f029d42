// The API unit: start and release of the client, the informational calls, and the inner
// steps the start and release run.

#include "sdk/hvxccd/src/hvxccd.h"

#include <libusb.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/LIBUSBIO.h"
#include "sdk/hvxccd/src/PCIE.h"
#include "sdk/hvxccd/src/hvxccd_config.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"
#include "sdk/usb/Usb_Library.h"

std::atomic<uint8_t> StartFlag{0};
std::atomic<uint8_t> deepScanRequest{0};
std::atomic<libusb_context*> libhvxccd_context{nullptr};
std::atomic<libusb_context*> hotplug_context{nullptr};

namespace {

constexpr uint32_t kVersion[4] = {21, 9, 10, 19};
constexpr uint32_t kBuild = 11368;

// Serialises the start and the release against each other.
std::mutex start_mutex;

// Gives slot `index` back: its transfer and frame buffers, its queue storage, its camera
// object (once no call is inside it), its PCIe link and frame ring, and the slot itself.
// Table mutex held through `lock`; the slot's live engine has been stopped.
Released_Camera release_slot(std::unique_lock<std::mutex>& lock, uint32_t index) {
  HVXCCDCameraSlot& s = cydev[index];
  hvxccd_beginRelease(lock, index);
  s.img_buff.reset();
  s.frameBuffer.reset();
  s.queueSize = 0;
  s.frameQueue.ReleaseStorage();
  s.dataEventMode = 0;
  for (double& t : s.timeStampsMs) t = 0;
  Released_Camera camera = resetCameraSlot(index);
  hvxccd_endRelease(index);
  return camera;
}

// Every slot's live engine stopped: its threads end before anything of the slot goes.
void stop_all_engines() {
  for (uint32_t i = 0; i < kSlotCount; ++i) hvxccd_stopEngineOfSlot(i);
}

}  // namespace

uint32_t InitHVXCCDResource() {
  hvxccd_log(4, "-- %s param", kHvxccdApiFile);
  std::scoped_lock start(start_mutex);
  if (StartFlag) {
    hvxccd_log(4, "HVXCCD|HVXCCD| Warning Skip InitHVXCCDResource ");
    return 0;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDResource()|START");
  hvxccd_log(4,
             "HVXCCD|HVXCCD|InitHVXCCDResource|auto_detect_camera:false,call "
             "InitHVXCCDResourceInside");
  InitHVXCCDResourceInside();

  hvxccd_log(4,
             "************************** config file path  %d.%d.%d.%d svn: %d  "
             "************************************",
             kVersion[0], kVersion[1], kVersion[2], kVersion[3], kBuild);
  std::vector<char> folder(PATH_MAX, '\0');
  if (!::getcwd(folder.data(), folder.size())) folder[0] = '\0';
  hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDResource|Load ini filePath = %s  fileName = hvxccd.ini",
             folder.data());
  hvxccd_loadConfig();
  hvxccd_log(4,
             "HVXCCD|HVXCCD|InitHVXCCDResource|Load ini file  beep_all=%d  gl_msgEnable=%d "
             "is_test_sdk=%d",
             beep_all.load(), gl_msgEnable.load(), is_test_sdk.load());
  hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDResource()|END");

  hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDResource()| PnpThread Start");
  if (!hvxccd_startPnpThread()) hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDResource()| PnpThread Error");
  // The listener registers its callbacks meanwhile; a camera plugged in from now on is
  // heard. The wait ends no earlier than the listener is ready (or has given up), however
  // the clock runs.
  hvxccd_sleepMs(1000);
  hvxccd_waitPnpThreadReady();
  hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDResource()| PnpThread  wait until PNP register finished");

  deepScanRequest = 1;
  StartFlag = 1;
  ScanHVXCCD();
  call_pnp_event_device_in_all_list();
  return 0;
}

uint32_t InitHVXCCDResourceInside() {
  hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDResourceInside|START");
  Orvix::Usb_Library& usb = Orvix::usb_library();
  // A context that cannot be had stays null: the scan then finds no camera.
  libusb_context* scan = nullptr;
  if (usb.init(&scan) != 0) scan = nullptr;
  libhvxccd_context = scan;
  libusb_context* plug = nullptr;
  if (usb.init(&plug) != 0) plug = nullptr;
  hotplug_context = plug;
  if (const libusb_version* v = usb.get_version())
    hvxccd_log(4, "HVXCCD|HVXCCD|libusb_version %d.%d.%d.%d", v->major, v->minor, v->micro,
               v->nano);
  hvxccd_log(4, "HVXCCD|HVXCCD|libusb_init(libhvxccd_context) called...");
  // Without the card driver the list stays empty and USB works alone.
  hvxccd_listPcieCards();

  std::vector<Released_Camera> left;
  {
    std::scoped_lock lock(cydevMutex);
    numdev = 0;
    hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDResourceInside|numdev set to 0");
    for (uint32_t i = 0; i < kSlotCount; ++i) left.push_back(resetCameraSlot(i));
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCDResourceInside|END");
  return 0;
}

uint32_t ReleaseHVXCCDResource() {
  hvxccd_log(4, "HVXCCD|HVXCCD|ReleaseHVXCCDResource|START");
  hvxccd_log(4,
             "HVXCCD|HVXCCD|ReleaseHVXCCDResource|Warning     should not do ReleaseHVXCCDResource "
             "unless you are going to exit the library ");
  if (!force_release) {
    hvxccd_log(4,
               "HVXCCD|HVXCCD|ReleaseHVXCCDResource| !!!!  Warning skip release due to config "
               "force_release = false !!!!");
    hvxccd_log(4, "HVXCCD|HVXCCD|ReleaseHVXCCDResource| skip ReleaseHVXCCDResource for compatible ");
    return 0;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|ReleaseHVXCCDResource| clean all resource before quit program ");
  return ReleaseHVXCCDResourceinside();
}

namespace {

// The first open slot, or kNoSlot.
uint32_t open_slot() {
  std::scoped_lock lock(cydevMutex);
  for (uint32_t i = 0; i < kSlotCount; ++i)
    if (cydev[i].isopen) return i;
  return kNoSlot;
}

}  // namespace

uint32_t ReleaseHVXCCDResourceinside() {
  hvxccd_log(4, "HVXCCD|HVXCCD|ReleaseHVXCCDResourceinside");
  std::scoped_lock start(start_mutex);
  {
    std::scoped_lock lock(cydevMutex);
    if (numdev != 0 && cydev[0].qcam)
      hvxccd_log(4, "HVXCCD|HVXCCD|ReleaseHVXCCDResourceinside|usbtype:%d", cydev[0].usbtype);
  }
  // An open camera keeps everything: it is still in use.
  if (const uint32_t open = open_slot(); open != kNoSlot) {
    hvxccd_log(4, "HVXCCD|HVXCCD|ReleaseHVXCCDResourceinside|isopen:%d", static_cast<int>(open));
    return 0;
  }
  // The listener ends first, so that no camera arrives or leaves while the slots go; the
  // delivery threads and live engines end before their slots do.
  hvxccd_stopPnpThread();
  hvxccd_stopDeliveryThreads();
  stop_all_engines();
  // Rings the bus was slow to give back are taken as far as it gives them back now, and the
  // handles left open for them closed, before the bus context goes.
  for (uint32_t i = 0; i < kSlotCount; ++i) hvxccd_reapRingLeftOut(i);
  std::vector<Released_Camera> released;
  {
    const std::scoped_lock scan(scanMutex);
    std::unique_lock lock(cydevMutex);
    for (uint32_t i = 0; i < kSlotCount; ++i) {
      if (cydev[i].isopen) {
        hvxccd_log(4, "HVXCCD|HVXCCD|ReleaseHVXCCDResourceinside|isopen:%d", static_cast<int>(i));
        return 0;
      }
    }
    for (uint32_t i = 0; i < kSlotCount; ++i) {
      if (!cydev[i].qcam) continue;
      released.push_back(release_slot(lock, i));
    }
  }
  // Objects are destroyed outside the table lock: their destructors join their threads.
  released.clear();
  hvxccd_releasePcieCards();

  Orvix::Usb_Library& usb = Orvix::usb_library();
  if (libusb_context* c = libhvxccd_context.exchange(nullptr)) usb.exit(c);
  if (libusb_context* c = hotplug_context.exchange(nullptr)) usb.exit(c);
  {
    std::scoped_lock lock(cydevMutex);
    numdev = 0;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|ReleaseHVXCCDResourceinside|numdev set to 0");
  return 0;
}

uint32_t ReleaseHVXCCDResourceOne(uint32_t index) {
  hvxccd_log(4, "HVXCCD|HVXCCD|ReleaseHVXCCDResourceOne");
  if (index >= kSlotCount) return 0;
  hvxccd_stopEngineOfSlot(index);
  // The ring of a stream the bus was slow to give back: an unplugged camera's transfers end
  // at once, and with the whole ring the handle its close left open goes.
  hvxccd_reapRingLeftOut(index);
  HVXBASE* camera = nullptr;
  {
    // No new call enters; the ones inside, and another release of the slot, finish first.
    std::unique_lock lock(cydevMutex);
    hvxccd_beginRelease(lock, index);
    camera = cydev[index].qcam.get();
    // An empty slot has nothing to give back and is not counted.
    if (!camera) {
      hvxccd_endRelease(index);
      return 0;
    }
  }
  Released_Camera released;
  hvxccd_handle* let_go = nullptr;
  {
    const Camera_Key_Lock key(*camera, "ReleaseHVXCCDResourceOne");
    const Usb_Link_Lock link(*camera, "ReleaseHVXCCDResourceOne");
    std::unique_lock lock(cydevMutex);
    HVXCCDCameraSlot& s = cydev[index];
    hvxccd_log(4, "HVXCCD|HVXCCD|ReleaseHVXCCDResourceOne|usbtype: %d", s.usbtype);
    if (numdev == 0) {
      hvxccd_endRelease(index);
      return 0;
    }
    if (s.usbtype == 3) {
      s.img_buff.reset();
      hvxccd_log(4, "HVXCCD|HVXCCD|ReleaseHVXCCDResourceOne|free(cydev[i].img_buff)");
    }
    s.frameBuffer.reset();
    s.queueSize = 0;
    s.dataEventMode = 0;
    for (double& t : s.timeStampsMs) t = 0;
    hvxccd_log(4, "HVXCCD|HVXCCD|ReleaseHVXCCDResourceOne|cydev[i].handle: %p set to NULL",
               static_cast<void*>(s.handle));
    if (s.usbtype == 3) let_go = s.handle;
    s.handle = nullptr;
    released = resetCameraSlot(index);
    hvxccd_endRelease(index);
    --numdev;
  }
  // The locks live in the object: they are let go before it is destroyed.
  released.reset();
  hvxccd_letGoOfHandle(index, let_go);
  return 0;
}

uint32_t GetHVXCCDSDKVersion(uint32_t* year, uint32_t* month, uint32_t* day, uint32_t* subday) {
  if (year) *year = kVersion[0];
  if (month) *month = kVersion[1];
  if (day) *day = kVersion[2];
  if (subday) *subday = kVersion[3];
  hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDSDKVersion|%d %d %d %d", kVersion[0], kVersion[1],
             kVersion[2], kVersion[3]);
  return 0;
}

uint32_t GetHVXCCDSDKBuildVersion() {
  hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDSDKBuildVersion| SDK_SVN_REVISION: %d", kBuild);
  return kBuild;
}

uint32_t GetHVXCCDFWVersion(hvxccd_handle* handle, uint8_t* buf) {
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (!call.camera()) return HVXCCD_RESULT_FAIL;
  return call.camera()->GetFWVersion(handle, buf);
}

uint32_t GetHVXCCDFPGAVersion(hvxccd_handle* handle, uint8_t fpga, uint8_t* buf) {
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (!call.camera()) return HVXCCD_RESULT_FAIL;
  return call.camera()->GetFPGAVersion(handle, fpga, buf);
}

uint32_t SetHVXCCDSingleFrameTimeOut(hvxccd_handle* handle, uint32_t time) {
  const Camera_Call call(handle, Camera_Call::Check::slot_only);
  if (!call.passed()) return HVXCCD_RESULT_FAIL;
  if (HVXBASE* camera = call.camera()) camera->singleframetimeout = time;
  return 0;
}

void SetHVXCCDAutoDetectCamera(uint8_t) {
  hvxccd_log(4,
             "HVXCCD|HVXCCD|SetHVXCCDAutoDetectCamera| Warning auto_detect_camera is replaced by "
             "Pnp Event ");
}

void hvxccd_internalReset() {
  hvxccd_stopPnpThread();
  hvxccd_stopDeliveryThreads();
  stop_all_engines();
  std::vector<Released_Camera> released;
  {
    std::scoped_lock start(start_mutex);
    const std::scoped_lock scan(scanMutex);
    std::unique_lock lock(cydevMutex);
    for (uint32_t i = 0; i < kSlotCount; ++i) {
      released.push_back(release_slot(lock, i));
      cydev[i].status = CAM_CONN_STATUS_EMPTY;
      std::memset(cydev[i].devPath, 0, sizeof cydev[i].devPath);
      cydev[i].openState = 0;
    }
    numdev = 0;
  }
  released.clear();
  // A handle still held with a ring belongs to the bus context that ends here.
  for (HVXCCDCameraSlot& s : cydev) {
    std::scoped_lock ring(s.ringMutex);
    s.ringHeldHandle = nullptr;
    s.ringHeldHandleReattach = false;
    s.ringHeldHandleLetGo = false;
  }
  hvxccd_releasePcieCards();
  Orvix::Usb_Library& usb = Orvix::usb_library();
  if (libusb_context* c = libhvxccd_context.exchange(nullptr)) usb.exit(c);
  if (libusb_context* c = hotplug_context.exchange(nullptr)) usb.exit(c);
  hvxccd_resetConfig();
  hvxccd_resetPnpCallbacks();
  hvxccd_unregisterDataCallBack();
  liveTransferNumber = 512;
  StartFlag = 0;
  deepScanRequest = 0;
  logLevel = 4;
  gl_msgEnable = 1;
  logFileEnabled = 0;
  logFileReady = 0;
}
