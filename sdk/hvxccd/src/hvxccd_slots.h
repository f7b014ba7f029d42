#pragma once
// The table `cydev` of ten camera slots, its lookups, the guard every camera call applies
// and the per-camera locks.
//
// One mutex (`cydevMutex`) guards the slots and `numdev`: it is held for lookups and slot
// changes, never across a camera call. A camera call holds a `Camera_Call`, which counts it
// inside its slot; a slot's camera object is destroyed only once no call is inside it.
// Lock order: a camera's API lock, then its usb link lock, then the table mutex.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/PCIE.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/unlockimagequeue.h"

struct libusb_device;
struct libusb_transfer;

// Connection status of a slot.
enum : uint8_t {
  CAM_CONN_STATUS_EMPTY = 0,
  CAM_CONN_STATUS_REMOVED = 1,  // unplugged; the slot keeps its id
  CAM_CONN_STATUS_TO_PC = 2,    // found, not open
  CAM_CONN_STATUS_TO_SDK = 3,   // open
};

// `openState`.
constexpr int32_t kSlotNotOpenedSinceReset = 10001;
constexpr int32_t kSlotOpened = 10002;

constexpr uint32_t kSlotCount = 10;
constexpr uint32_t kNoSlot = 0xFFFFFFFF;

struct ControlRangeEntry {
  const char* id = nullptr;  // this slot's id
  double min = 0, max = 0, step = 0;
};

struct PendingFrameRequest {
  hvxccd_handle* handle = nullptr;
  uint8_t* buffer = nullptr;
  int32_t width = 0, height = 0, bits = 0, channels = 0;
};

struct HVXCCDCameraSlot {
  libusb_device* dev = nullptr;    // kept from the scan for the open (USB); holds a reference
  hvxccd_handle* handle = nullptr;  // what the API hands out and compares
  uint8_t usbtype = 0;              // 3 USB, 5 PCIe
  uint8_t streamMode = 0;           // 0 not chosen, 1 single frame, 2 live
  uint8_t claimed = 0;
  uint16_t vid = 0, pid = 0;
  uint8_t isopen = 0;
  char id[64] = {};  // free while id[0] is 0
  std::unique_ptr<HVXBASE> qcam;
  uint16_t dataEventMode = 0;
  double timeStampsMs[3] = {};
  uint8_t exposing = 0;
  char devPath[256] = {};  // "B:%d-P:%d-D:%d"
  // The live engine's ring of transfers (first `ringTransfers` used), their storage of
  // `img_buff_len` bytes, and the transfers not yet back from the bus (`transfersInFlight`
  // counts modulo 256 for the log only). `ringMutex` orders a completion's resubmission
  // against the stop.
  std::array<libusb_transfer*, 4096> transfers{};
  std::unique_ptr<uint8_t[]> img_buff;
  uint32_t img_buff_len = 0;
  uint32_t ringTransfers = 0;
  uint8_t ringEndpoint = 0x82;
  std::atomic<uint8_t> transfersInFlight{0};
  std::atomic<int32_t> transfersOutstanding{0};
  // How long the drains of the current ring have waited for the bus, in all (bounded by
  // `kRingDrainBoundMs`); a new ring starts at 0.
  std::atomic<uint32_t> ringDrainWaitedMs{0};
  // The storage of a ring whose transfers the bus did not give back in time: kept, never
  // freed under them, until they are all back (`hvxccd_reapRing`, or the event call that
  // brings the last one back).
  std::unique_ptr<uint8_t[]> strandedRingStorage;
  // The USB handle a close had to leave open under the ring's transfers, and whether its
  // close gives interface 0 back to a kernel driver: closed once they are all back and the
  // slot has let go of the handle (`ringHeldHandleLetGo`). Under `ringMutex`.
  hvxccd_handle* ringHeldHandle = nullptr;
  bool ringHeldHandleReattach = false;
  bool ringHeldHandleLetGo = false;
  // Starts of the live engine refused because the bus still held the slot's last ring: a
  // camera call that sees the count move knows its stream did not start.
  std::atomic<uint32_t> startsRefusedForRing{0};
  std::mutex ringMutex;
  PcieChannel* pcieCard = nullptr;
  // A PCIe camera's link, whose address is its handle; kept for the slot's life.
  std::unique_ptr<PcieCameraLink> pcieLink;
  uint8_t headPattern[8] = {};
  uint8_t tailPattern[8] = {};
  int32_t endinglen = 0;
  uint32_t frameLen = 0;
  int32_t headerLen = 0;
  int32_t signatureLen = 0;
  int32_t LiveFrameMode = 0;
  uint32_t liveWidth = 0, liveHeight = 0, liveDepth = 0;
  // The bytes a live read takes from the queue (from the three above), for the reader.
  std::atomic<uint32_t> liveFrameBytes{0};
  // Bytes counted between two frame ends, for the frame-length check of the log.
  uint32_t frameByteCount = 0;
  std::unique_ptr<uint8_t[]> frameBuffer;
  uint32_t frameBufferLen = 0;
  int32_t linkKind = 0;
  std::atomic<uint8_t> Live{0};
  std::atomic<uint8_t> ioThreadRunning{0};
  std::atomic<uint8_t> pcieThreadRunning{0};
  int64_t pcieTimeoutMs[2] = {500, 500};
  uint8_t parserFlags[2] = {};
  uint32_t queueSize = 0;
  int32_t liveFrameCount = 0;
  UnlockImageQueue frameQueue;
  std::atomic<int64_t> RawDataLen{0};  // -1 while not synchronised to a frame end
  std::atomic<int8_t> chipTempC{0};
  std::atomic<uint8_t> countThreadRunning{0};
  int32_t rawLength = 0;
  int32_t readErrorCount = 0;
  int32_t streamInfo = 0;
  uint8_t controlAvailable[kControlIdCount] = {};
  ControlRangeEntry controlRange[kControlIdCount] = {};
  PendingFrameRequest pendingFrameRequest;
  std::thread ioThread;
  int32_t openState = 0;
  int32_t busyState = 0;  // 0 idle, 2 just opened, 7 single frame read, 8 live frame read
  uint8_t status = CAM_CONN_STATUS_EMPTY;

  // Guard bookkeeping: camera calls inside the slot's object, and a release under way (no
  // new call enters).
  int callsInside = 0;
  bool releasing = false;
};

extern HVXCCDCameraSlot cydev[kSlotCount];
// Valid cameras after a scan (status 2 or 3).
extern uint32_t numdev;
extern std::mutex cydevMutex;
// Signalled whenever a camera call leaves its slot or a release of a slot ends.
extern std::condition_variable cydevSlotChanged;

// With the table mutex held through `lock`: waits until no other release of the slot runs
// and no camera call is inside it, then marks the slot as being released (no new call
// enters). `hvxccd_endRelease` (table mutex held) ends that.
void hvxccd_beginRelease(std::unique_lock<std::mutex>& lock, uint32_t index);
void hvxccd_endRelease(uint32_t index);

// Lookups; each takes the table mutex. 0xFFFFFFFF when nothing matches.
uint32_t hvxccd_handle2index(hvxccd_handle* handle);
uint32_t hvxccd_camID2index(const char* id);
uint32_t hvxccd_devPath2index(const char* path);
uint8_t isDevPathExist(const char* path);
// The same with the table mutex already held.
uint32_t hvxccd_handle2index_locked(hvxccd_handle* handle);

// What a camera's own code may ask about its slot.
struct Slot_View {
  uint32_t index = kNoSlot;
  uint16_t vid = 0, pid = 0;
  int32_t openState = 0;
};
std::optional<Slot_View> hvxccd_viewSlot(hvxccd_handle* handle);

// What a slot reset hands back, to be destroyed outside the table lock: the camera object
// first, then the PCIe link it talked through.
struct Released_Camera {
  std::unique_ptr<PcieCameraLink> link;
  std::unique_ptr<HVXBASE> camera;
  Released_Camera() = default;
  Released_Camera(Released_Camera&&) = default;
  Released_Camera& operator=(Released_Camera&& other) {
    reset();
    link = std::move(other.link);
    camera = std::move(other.camera);
    return *this;
  }
  ~Released_Camera() { reset(); }
  void reset() {
    camera.reset();
    if (link) link->destroy();
    link.reset();
  }
};

// Resets slot `index` (table mutex held): the fields the reset names go back to their
// reset values; `status` and `devPath` stay; the reference on `dev` is given back. The
// slot's camera object and PCIe link, if any, are handed back to be destroyed outside the
// lock. The slot's live engine must have been stopped.
Released_Camera resetCameraSlot(uint32_t index);

// Logs the ten slots (takes the table mutex).
void dumpCameraList();

// The guard of a camera call: the handle's slot (1), opened since its reset (2) and open
// (3) when `opened` is asked (only (3) for `is_open`), and its camera object (4). While it
// lives, the object stays.
class Camera_Call {
 public:
  enum class Check { slot_only, opened, is_open };
  Camera_Call(hvxccd_handle* handle, Check check);
  // The slot itself, whatever its handle (a camera being opened has none yet).
  explicit Camera_Call(uint32_t index);
  ~Camera_Call();
  Camera_Call(const Camera_Call&) = delete;
  Camera_Call& operator=(const Camera_Call&) = delete;

  // The handle is in a slot that passed the checks.
  bool passed() const { return passed_; }
  uint32_t index() const { return index_; }
  // The slot's camera object; null when the checks failed or the slot has none.
  HVXBASE* camera() const { return camera_; }

 private:
  uint32_t index_ = kNoSlot;
  bool passed_ = false;
  HVXBASE* camera_ = nullptr;
};

// The camera's API lock (lockCameraKey / unlockCameraKey), scoped.
class Camera_Key_Lock {
 public:
  Camera_Key_Lock(HVXCAM& camera, const char* caller);
  ~Camera_Key_Lock();
  Camera_Key_Lock(const Camera_Key_Lock&) = delete;
  Camera_Key_Lock& operator=(const Camera_Key_Lock&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
  const char* caller_;
};

// The camera's usb link lock (lockUsbLink / unlockUsbLink), scoped.
class Usb_Link_Lock {
 public:
  Usb_Link_Lock(HVXCAM& camera, const char* caller);
  ~Usb_Link_Lock();
  Usb_Link_Lock(const Usb_Link_Lock&) = delete;
  Usb_Link_Lock& operator=(const Usb_Link_Lock&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
  const char* caller_;
};
