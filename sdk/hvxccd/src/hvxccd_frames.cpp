// The API on the road of every frame: the sensor's geometry, the readout settings, the
// frame buffer's length, single exposures and their reads, live mode, cancels, progress, the
// 16-to-8-bit stretch, the live engine's transfer count, and the data callback with its two
// delivery threads.
//
// A single read holds the camera's API lock for its whole run; a live read holds none. Both
// end when the camera is cancelled, closed, unplugged or lost.

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/PCIE.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

// Besides failure, this is also the answer when a frame request has been queued for callback
// delivery, so in that mode the outcome is known only from the event.
constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint8_t kPcie = 5;

// Both values are atomic because the delivery threads and API calls read them without a lock.
std::atomic<HVXCCD_DataCallBack> dataCallBackFunction{nullptr};
std::atomic<uint32_t> dataCallBackMode{0};
// Ends both delivery threads while set; a starter clears it.
std::atomic<uint8_t> camSendThreadStop{1};

// The delivery threads: one of each kind per slot that has asked for one.
struct Delivery_Threads {
  // Guards the thread objects below, which are started, joined and moved from different callers.
  std::mutex mutex;
  std::thread single[kSlotCount];
  std::thread live[kSlotCount];
  // These flags are atomic because a delivery thread clears its own one at its end without taking
  // the mutex.
  std::atomic<bool> single_running[kSlotCount] = {};
  std::atomic<bool> live_running[kSlotCount] = {};
};
Delivery_Threads& delivery() {
  // Built on first use. A std::thread that is still joinable when destroyed terminates the
  // program, so hvxccd_stopDeliveryThreads has to run before static objects are torn down.
  static Delivery_Threads threads;
  return threads;
}

// The slot still holds a camera that may be read: opened, open and not being let go.
bool still_readable(uint32_t index) {
  // The function takes the table lock itself, so it is called with that lock released.
  std::scoped_lock lock(cydevMutex);
  const HVXCCDCameraSlot& s = cydev[index];
  return !s.releasing && s.qcam && s.isopen && s.openState != kSlotNotOpenedSinceReset;
}

bool frame_callback_mode() {
  const uint32_t mode = dataCallBackMode.load();
  // Mode 2 keeps reads direct although a callback is registered: the host then gets events but
  // fetches frames itself. Mode 1, for example, sends frame requests to the delivery threads.
  return dataCallBackFunction.load() && mode != 0 && mode != 2;
}

// A single read clears these marks after its loop whatever the result; a live read clears them
// only after a delivered frame, so an empty poll leaves them standing.
void clear_change_flags(HVXBASE& c) {
  c.isexposureupdate = c.isgainupdate = c.iscolorgainupdate = c.isoffsetupdate = 0;
  c.isdepthupdate = c.isspeedupdate = c.isresolutionupdate = c.isusbtrafficupdate = 0;
}

void ensure_delivery_thread(uint32_t index, bool live);

// A start whose stream the live engine refused because the bus still held the camera's last
// one, although the camera's class answers as if it streamed: the class has been stopped
// again, so that the next start starts afresh, and the start fails.
uint32_t refuse_start(uint32_t index, const char* function) {
  hvxccd_log(4, "HVXCCD|HVXCCD|%s|the last stream is still with the bus: not started", function);
  std::scoped_lock lock(cydevMutex);
  // With exposing back at 0, the next ExpHVXCCDSingleFrame counts as a first exposure, and a PCIe
  // camera has its card registers set up again.
  cydev[index].exposing = 0;
  return kFail;
}

// Hands the request to the slot's delivery thread: 0xFFFFFFFF, the frame comes by callback.
uint32_t queue_request(uint32_t index, hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                       uint32_t* bpp, uint32_t* channels, uint8_t* buffer, uint16_t mode) {
  // This has to come before the request is filled in: starting a thread clears the pending buffer,
  // and it takes the table lock that is held from the next line on.
  ensure_delivery_thread(index, mode == 9503);
  std::scoped_lock lock(cydevMutex);
  HVXCCDCameraSlot& s = cydev[index];
  s.pendingFrameRequest.handle = handle;
  // Only the pointer is kept, so the host's buffer must stay valid until the frame has been
  // delivered. The slot has one request, shared by single and live reads.
  s.pendingFrameRequest.buffer = buffer;
  s.pendingFrameRequest.width = width ? static_cast<int32_t>(*width) : 0;
  s.pendingFrameRequest.height = height ? static_cast<int32_t>(*height) : 0;
  s.pendingFrameRequest.bits = bpp ? static_cast<int32_t>(*bpp) : 0;
  s.pendingFrameRequest.channels = channels ? static_cast<int32_t>(*channels) : 0;
  // The delivery threads poll this field: 9504 wakes the single thread and 9503 the live one. It
  // is set under the same lock as the request, so a thread that sees the mode sees the whole
  // request.
  s.dataEventMode = mode;
  return kFail;
}

// A read of the delivery thread into the pending request: the request copied out under the
// table lock, its sizes written back.
template <typename Read>
uint32_t read_request(uint32_t index, Read read) {
  PendingFrameRequest request;
  {
    std::scoped_lock lock(cydevMutex);
    request = cydev[index].pendingFrameRequest;
  }
  // A newly started thread finds a null buffer until queue_request has stored the new request.
  if (!request.buffer) return kFail;
  uint32_t w = static_cast<uint32_t>(request.width), h = static_cast<uint32_t>(request.height);
  uint32_t b = static_cast<uint32_t>(request.bits), c = static_cast<uint32_t>(request.channels);
  // The read runs on local copies without the table lock, since it can last a whole exposure and
  // takes that lock itself.
  const uint32_t result = read(request.handle, &w, &h, &b, &c, request.buffer);
  std::scoped_lock lock(cydevMutex);
  PendingFrameRequest& p = cydev[index].pendingFrameRequest;
  // The sizes go back after a failed read too, because the event carries the request either way.
  // Handle and buffer are left alone.
  p.width = static_cast<int32_t>(w);
  p.height = static_cast<int32_t>(h);
  p.bits = static_cast<int32_t>(b);
  p.channels = static_cast<int32_t>(c);
  return result;
}

}  // namespace

uint64_t dataCallBack(hvxccd_handle* handle, uint64_t event, uint64_t result, void* info) {
  // The pointer is loaded once, so unregistering between the test and the call cannot lead to a
  // call through null. A callback already under way may still be running after it was
  // unregistered.
  HVXCCD_DataCallBack callback = dataCallBackFunction.load();
  if (!callback) return 0xFFFFFFFF;
  return callback(handle, event, result, info);
}

uint32_t RegisterDataCallBack(HVXCCD_DataCallBack callback, uint32_t mode) {
  hvxccd_entry("RegisterDataCallBack");
  if (!callback) return kFail;
  // The mode is stored before the function, so a thread that sees a first callback also sees its
  // mode. Mode 0 becomes 2, which means events without frame delivery.
  dataCallBackMode = mode == 0 ? 2 : mode;
  dataCallBackFunction = callback;
  return 0;
}

void hvxccd_unregisterDataCallBack() {
  // Clearing the function alone already makes frame_callback_mode false, so later reads go direct
  // again.
  dataCallBackFunction = nullptr;
  dataCallBackMode = 0;
}

uint32_t GetHVXCCDChipInfo(hvxccd_handle* handle, double* chip_width, double* chip_height,
                           uint32_t* image_width, uint32_t* image_height, double* pixel_width,
                           double* pixel_height, uint32_t* bits) {
  hvxccd_entry("GetHVXCCDChipInfo");
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (call.index() == kNoSlot) return kFail;
  // A slot without a camera keeps this failure value but still reaches the log line, where null
  // outputs are printed as 0.
  uint32_t result = kFail;
  if (HVXBASE* c = call.camera())
    result = c->GetChipInfo(chip_width, chip_height, image_width, image_height, pixel_width,
                            pixel_height, bits);
  hvxccd_log(4,
             "HVXCCD|HVXCCD|GetHVXCCDChipInfo|   GetHVXCCDChipInfo   chipw,chiph,imagew,imageh,pixelw,"
             "pixelh,bpp %f,%f,%d,%d,%f,%f,%d",
             chip_width ? *chip_width : 0.0, chip_height ? *chip_height : 0.0,
             image_width ? *image_width : 0u, image_height ? *image_height : 0u,
             pixel_width ? *pixel_width : 0.0, pixel_height ? *pixel_height : 0.0, bits ? *bits : 0u);
  return result;
}

namespace {

// Shared body of the two area queries; the member pointer selects which area is asked for. text is
// used as the format string, so it must contain exactly four integer fields.
uint32_t area(hvxccd_handle* handle, const char* function, const char* text, uint32_t* x,
              uint32_t* y, uint32_t* w, uint32_t* h,
              uint32_t (HVXBASE::*query)(uint32_t*, uint32_t*, uint32_t*, uint32_t*)) {
  hvxccd_entry(function);
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (call.index() == kNoSlot) return kFail;
  uint32_t result = kFail;
  if (HVXBASE* c = call.camera()) result = (c->*query)(x, y, w, h);
  hvxccd_log(4, text, x ? *x : 0u, y ? *y : 0u, w ? *w : 0u, h ? *h : 0u);
  return result;
}

}  // namespace

uint32_t GetHVXCCDEffectiveArea(hvxccd_handle* handle, uint32_t* x, uint32_t* y, uint32_t* w,
                                uint32_t* h) {
  return area(handle, "GetHVXCCDEffectiveArea",
              "HVXCCD|HVXCCD|GetHVXCCDEffectiveArea|   GetEffectiveArea startx starty sizex sizey %d %d %d %d",
              x, y, w, h, &HVXBASE::GetEffectiveArea);
}

uint32_t GetHVXCCDOverScanArea(hvxccd_handle* handle, uint32_t* x, uint32_t* y, uint32_t* w,
                               uint32_t* h) {
  return area(handle, "GetHVXCCDOverScanArea",
              "HVXCCD|HVXCCD|GetHVXCCDOverScanArea|    GetOverscanArea startx starty sizex sizey %d %d %d %d",
              x, y, w, h, &HVXBASE::GetOverScanArea);
}

uint32_t SetHVXCCDResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) {
  hvxccd_entry("SetHVXCCDResolution");
  hvxccd_log(4, "HVXCCD|HVXCCD|SetHVXCCDResolution|SetHVXCCDResolution|x = %d y = %d xsize = %d ysize = %d",
             x, y, xsize, ysize);
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (!call.camera()) return kFail;
  const uint32_t result = call.camera()->SetChipResolution(handle, x, y, xsize, ysize);
  hvxccd_log(4, "HVXCCD|HVXCCD|SetHVXCCDResolution|END   ret = %d", static_cast<int>(result));
  return result;
}

uint32_t GetHVXCCDFrameSize(hvxccd_handle* handle, uint32_t* width, uint32_t* height) {
  hvxccd_entry("GetHVXCCDFrameSize");
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (!call.camera() || !width || !height) return kFail;
  const uint32_t result = call.camera()->GetFrameSize(width, height);
  // The sizes are logged as 0 on failure, since the outputs may then not have been set.
  hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDFrameSize|ret = %d width = %d height = %d", static_cast<int>(result),
             result == 0 ? *width : 0u, result == 0 ? *height : 0u);
  return result;
}

uint32_t SetHVXCCDBinMode(hvxccd_handle* handle, uint32_t xbin, uint32_t ybin) {
  hvxccd_entry("SetHVXCCDBinMode");
  hvxccd_log(4, "HVXCCD|HVXCCD|SetHVXCCDBinMode|START");
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (!call.camera()) return kFail;
  const uint32_t result = call.camera()->SetChipBinMode(handle, xbin, ybin);
  hvxccd_log(4, "HVXCCD|HVXCCD|SetHVXCCDBinMode|END   ret = %d", static_cast<int>(result));
  return result;
}

uint32_t SetHVXCCDBitsMode(hvxccd_handle* handle, uint32_t bits) {
  hvxccd_entry("SetHVXCCDBitsMode");
  hvxccd_log(4, "HVXCCD|HVXCCD|SetHVXCCDBitsMode|START");
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (!call.camera()) return kFail;
  const uint32_t result = call.camera()->SetChipBitsMode(handle, bits);
  hvxccd_log(4, "HVXCCD|HVXCCD|SetHVXCCDBitsMode|END return value=%d,bits=%d",
             static_cast<int>(result), bits);
  return result;
}

uint32_t SetHVXCCDDebayerOnOff(hvxccd_handle* handle, uint8_t on) {
  hvxccd_log(4, "HVXCCD|HVXCCD|SetHVXCCDDebayerOnOff|   SetHVXCCDDebayerOnOff   START");
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (call.index() == kNoSlot) return kFail;
  // An unknown handle fails above, but a slot without a camera answers 0.
  if (!call.camera()) return 0;
  // The answer is cut to 16 bits, so a class result of 0xFFFFFFFF reaches the caller as 65535.
  return static_cast<uint16_t>(call.camera()->SetDebayerOnOff(on));
}

uint32_t GetHVXCCDMemLength(hvxccd_handle* handle) {
  hvxccd_entry("GetHVXCCDMemLength");
  hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDMemLength|START");
  const Camera_Call call(handle, Camera_Call::Check::opened);
  // The failure value is also a possible length, 4294967295, so callers must test for it before
  // they allocate.
  if (!call.camera()) return kFail;
  const uint32_t length = call.camera()->GetChipMemoryLength();
  hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDMemLengt|length=%d", static_cast<int>(length));
  return length;
}

// Starts one exposure: checks the slot, prepares the card on a first start, empties the frame
// queue, starts the camera and then its countdown, which GetHVXCCDSingleFrameInternal waits for.
uint32_t ExpHVXCCDSingleFrame(hvxccd_handle* handle) {
  hvxccd_entry("ExpHVXCCDSingleFrame");
  hvxccd_log(4, "HVXCCD|HVXCCD|ExpHVXCCDSingleFrame (BeginSingleExposure) | START");
  const Camera_Call call(handle, Camera_Call::Check::slot_only);
  if (!call.passed()) return kFail;
  HVXBASE* c = call.camera();
  if (!c) return kFail;
  const Camera_Key_Lock key(*c, "ExpHVXCCDSingleFrame");
  bool first = false;
  int32_t link_kind = 0;
  {
    std::scoped_lock lock(cydevMutex);
    HVXCCDCameraSlot& s = cydev[call.index()];
    if (!s.isopen || s.openState == kSlotNotOpenedSinceReset) return kFail;
    // Stays false while an earlier exposure of this camera is marked as running, so the card
    // set-up is not repeated until a cancel or a refused start clears the mark.
    first = s.exposing != 1;
    link_kind = s.linkKind;
  }
  if (first) {
    // A PCIe camera's card registers are set up before its first exposure.
    if (link_kind == kPcie) PcieInitRegisters(pcie_link_of(handle));
    // The table lock is taken again only now, so it is not held during the card set-up.
    std::scoped_lock lock(cydevMutex);
    cydev[call.index()].exposing = 1;
  }
  HVXCCDCameraSlot& s = cydev[call.index()];
  // Frames still queued from an earlier exposure must go before the start, or the next read could
  // take one of them for the new frame.
  s.frameQueue.Clear();
  // The count is compared before and after the start: if it goes from 3 to 4, the stream was
  // refused, and that overrules whatever the camera class answered.
  const uint32_t refused = s.startsRefusedForRing.load();
  uint32_t result = c->BeginSingleExposure(handle);
  if (s.startsRefusedForRing.load() != refused) {
    // The frame would come from a stream that cannot start while the bus holds the last one.
    c->CancelExposingAndReadout(handle);
    result = refuse_start(call.index(), "ExpHVXCCDSingleFrame");
  }
  // Both codes mean an accepted start. A refused one has been turned into kFail above, so no
  // countdown runs for it.
  if (result == 0 || result == HVXCCD_READ_DIRECTLY) c->StartRemainingTimesCount(handle);
  hvxccd_log(4, "HVXCCD|HVXCCD|ExpHVXCCDSingleFrame (BeginSingleExposure) | return value=%d",
             static_cast<int>(result));
  if (result == HVXCCD_READ_DIRECTLY)
    hvxccd_log(4,
               "HVXCCD|HVXCCD| return value 8193d/2001h  This is used by old CCD or A series "
               "cameras,means success and you should start read data now");
  return result;
}

// Waits out the exposure, then reads until badframenum frames have been discarded and one more has
// arrived. The public call uses it directly and the single delivery thread through read_request.
uint32_t GetHVXCCDSingleFrameInternal(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                                      uint32_t* bpp, uint32_t* channels, uint8_t* buffer) {
  hvxccd_entry("GetHVXCCDSingleFrameInternal");
  const Camera_Call call(handle, Camera_Call::Check::slot_only);
  HVXBASE* c = call.camera();
  if (!c) return kFail;
  const uint32_t index = call.index();
  HVXCCDCameraSlot& s = cydev[index];
  {
    std::scoped_lock lock(cydevMutex);
    // State 7 marks a single read in progress; a second one on the same slot fails at once instead
    // of sharing the camera.
    if (s.busyState == 7) return kFail;
    s.busyState = 7;
  }
  // Catches both a cancel and a camera that is closed, released or lost during the wait.
  const auto stopped = [&] { return c->flagquit != 0 || !still_readable(index); };
  // GetHVXCCDExposureRemaining answers 0xFFFFFFFF for a handle without a slot, which also counts
  // as time remaining, so the stop test inside is what ends the wait for a vanished camera.
  while (GetHVXCCDExposureRemaining(handle) != 0) {
    if (stopped()) {
      hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDSingleFrameInternal|In LOOP: flagquit is true,break");
      break;
    }
    hvxccd_sleepMs(20);
  }
  {
    std::scoped_lock lock(cydevMutex);
    s.timeStampsMs[0] = hvxccd_getTimeMs();
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDSingleFrameInternal| #1 readnum,badframenum,ret %d %d %d", 0,
             c->badframenum, -1);
  hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDSingleFrameInternal| #1 flagquit %d", c->flagquit.load());
  uint32_t result = kFail;
  bool lost = false;
  // The count is wide enough that 255 frames to discard still end.
  for (uint32_t readnum = 0; c->badframenum >= readnum && c->flagquit == 0 && !lost; ++readnum) {
    hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDSingleFrameInternal|Enter While Loop");
    // There is no limit on attempts: a frame, a cancel or the loss of the camera ends this loop.
    for (;;) {
      bool reset = false;
      {
        std::scoped_lock lock(cydevMutex);
        s.timeStampsMs[2] = hvxccd_getTimeMs();
        // A slot reset is told apart from the other losses only for the log; both end the read.
        reset = s.openState == kSlotNotOpenedSinceReset;
      }
      if (reset) {
        hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDSingleFrameInternal|CameraStatus:CAMERA_LOSE|ERROR");
        lost = true;
        break;
      }
      if (!still_readable(index)) {
        lost = true;
        break;
      }
      // Called without the table lock, so other calls can still reach the slot table and set the
      // stop flag meanwhile.
      result = c->GetSingleFrame(handle, width, height, bpp, channels, buffer);
      if (result == 0 || c->flagquit != 0) break;
      // No frame yet: the camera is asked again shortly, not in a tight loop.
      hvxccd_sleepMs(1);
    }
    if (result != kFail)
      hvxccd_log(4,
                 "HVXCCD|HVXCCD|GetHVXCCDSingleFrameInternal| #2 readnum = %d badframenum = %d flagquit = %d",
                 static_cast<int>(readnum + 1), c->badframenum, c->flagquit.load());
  }
  clear_change_flags(*c);
  {
    std::scoped_lock lock(cydevMutex);
    s.busyState = 0;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDSingleFrameInternal|ret w h bpp channels %d %d %d %d %d",
             static_cast<int>(result), width ? *width : 0u, height ? *height : 0u, bpp ? *bpp : 0u,
             channels ? *channels : 0u);
  hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDSingleFrameInternal|END");
  return result;
}

uint32_t GetHVXCCDSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                              uint32_t* bpp, uint32_t* channels, uint8_t* buffer) {
  hvxccd_entry("GetHVXCCDSingleFrame");
  const Camera_Call call(handle, Camera_Call::Check::opened);
  HVXBASE* c = call.camera();
  if (!c) return kFail;
  {
    std::scoped_lock lock(cydevMutex);
    // A queued single request is still waiting or being delivered, so a new one is refused instead
    // of overwriting it.
    if (cydev[call.index()].dataEventMode == 9504) return kFail;
  }
  const Camera_Key_Lock key(*c, "GetHVXCCDSingleFrame");
  // In callback mode the call returns at once with 0xFFFFFFFF, and the outcome follows as event
  // 9504.
  if (frame_callback_mode())
    return queue_request(call.index(), handle, width, height, bpp, channels, buffer, 9504);
  try {
    return GetHVXCCDSingleFrameInternal(handle, width, height, bpp, channels, buffer);
  } catch (const std::exception& e) {
    // A camera that fails in the middle of a read ends the read, not the program.
    hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDSingleFrameInternal| ERROR   %s", e.what());
  } catch (...) {
    hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDSingleFrameInternal| ERROR   %s", "unknown");
  }
  dataEventError();
  std::scoped_lock lock(cydevMutex);
  // An exception skips the reset at the end of the internal read; with state 7 left standing,
  // later single reads of this slot would be refused.
  cydev[call.index()].busyState = 0;
  return kFail;
}

namespace {

// No Camera_Key_Lock is taken here: a running GetHVXCCDSingleFrame holds it until it ends, and the
// cancel has to reach exactly that read.
uint32_t cancel(hvxccd_handle* handle, const char* function, bool readout) {
  hvxccd_entry(function);
  const Camera_Call call(handle, Camera_Call::Check::is_open);
  if (!call.camera()) return kFail;
  if (readout)
    call.camera()->CancelExposingAndReadout(handle);
  else
    call.camera()->CancelExposing(handle);
  // The caller gets the result of stopping the countdown, not that of the cancel itself.
  const uint32_t result = call.camera()->StopRemainingTimesCount(handle);
  {
    std::scoped_lock lock(cydevMutex);
    cydev[call.index()].exposing = 0;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|%s|return value=%d", function, static_cast<int>(result));
  return result;
}

}  // namespace

uint32_t CancelHVXCCDExposing(hvxccd_handle* handle) {
  return cancel(handle, "CancelHVXCCDExposing", false);
}

uint32_t CancelHVXCCDExposingAndReadout(hvxccd_handle* handle) {
  return cancel(handle, "CancelHVXCCDExposingAndReadout", true);
}

uint32_t BeginHVXCCDLive(hvxccd_handle* handle) {
  hvxccd_entry("BeginHVXCCDLive");
  const Camera_Call call(handle, Camera_Call::Check::slot_only);
  if (!call.passed()) return kFail;
  hvxccd_log(4, "HVXCCD|HVXCCD|BeginHVXCCDLive|index=%d", static_cast<int>(call.index()));
  HVXCCDCameraSlot& s = cydev[call.index()];
  bool open = false;
  {
    std::scoped_lock lock(cydevMutex);
    // Checked and marked under one lock, so a slot cannot close between the test and the mark.
    open = s.isopen && s.openState != kSlotNotOpenedSinceReset;
    if (open) s.exposing = 1;
  }
  uint32_t result = kFail;
  if (open && call.camera()) {
    s.frameQueue.Clear();
    // The same before-and-after test as for single exposures; a refused stream is stopped and
    // reported as a failure.
    const uint32_t refused = s.startsRefusedForRing.load();
    result = call.camera()->BeginLiveExposure(handle);
    if (s.startsRefusedForRing.load() != refused) {
      call.camera()->StopLiveExposure(handle);
      result = refuse_start(call.index(), "BeginHVXCCDLive");
    }
    hvxccd_log(4, "HVXCCD|HVXCCD|BeginHVXCCDLive|return value=%d", static_cast<int>(result));
  }
  std::scoped_lock lock(cydevMutex);
  // The count restarts even when the start failed or the slot was not open.
  s.liveFrameCount = 0;
  return result;
}

// Makes a single attempt and returns, without the waiting and repeating of the single read, so its
// callers poll.
uint32_t GetHVXCCDLiveFrameInternal(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                                    uint32_t* bpp, uint32_t* channels, uint8_t* buffer) {
  const Camera_Call call(handle, Camera_Call::Check::slot_only);
  HVXBASE* c = call.camera();
  if (!c) return kFail;
  HVXCCDCameraSlot& s = cydev[call.index()];
  {
    std::scoped_lock lock(cydevMutex);
    // State 8 marks a live read in progress; an overlapping one fails at once.
    if (s.busyState == 8) return kFail;
    s.busyState = 8;
  }
  const uint32_t result = c->GetLiveFrame(handle, width, height, bpp, channels, buffer);
  if (result == 0) clear_change_flags(*c);
  std::scoped_lock lock(cydevMutex);
  if (result == 0) ++s.liveFrameCount;
  s.busyState = 0;
  return result;
}

uint32_t GetHVXCCDLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                            uint32_t* bpp, uint32_t* channels, uint8_t* buffer) {
  const Camera_Call call(handle, Camera_Call::Check::opened);
  HVXBASE* c = call.camera();
  // A stopped camera is refused here, before a request could be queued for it.
  if (!c || c->flagquit != 0) return kFail;
  {
    std::scoped_lock lock(cydevMutex);
    // The live thread leaves mode 9503 set after each frame, so one queued request serves the
    // following frames and repeated calls are refused meanwhile.
    if (cydev[call.index()].dataEventMode == 9503) return kFail;
  }
  if (frame_callback_mode())
    return queue_request(call.index(), handle, width, height, bpp, channels, buffer, 9503);
  return GetHVXCCDLiveFrameInternal(handle, width, height, bpp, channels, buffer);
}

uint32_t GetHVXCCDExposureRemaining(hvxccd_handle* handle) {
  hvxccd_entry("GetHVXCCDExposureRemaining");
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (call.index() == kNoSlot) return kFail;
  if (!call.camera()) return 0;
  // A nonzero answer means the model has no exposure control, so there is nothing to wait for and
  // 0 is reported.
  if (call.camera()->IsChipHasFunction(CONTROL_EXPOSETIME) != 0) return 0;
  return call.camera()->GetRemainingExposePercent(handle);
}

double GetHVXCCDReadingProgress(hvxccd_handle* handle) {
  static std::atomic<uint16_t> calls{0};
  // The counter is shared by all cameras. Calls 1, 201, 401 and so on are logged, to keep a
  // polling host from flooding the log; at 60001 it is set to 0 and the next call counts as 1
  // again.
  const uint16_t count = static_cast<uint16_t>(calls.fetch_add(1) + 1);
  if (count % 200 == 1) {
    hvxccd_log(4, "|HVXCCD|%s|%s start  Count:%d", "hvxccd.cpp", "GetHVXCCDReadingProgress", count);
    if (count > 60000) calls = 0;
  }
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (!call.camera()) return 0.0;
  return call.camera()->GetReadingProgress(handle);
}

void Bits16ToBits8(hvxccd_handle* handle, const uint8_t* source, uint8_t* destination,
                   uint32_t width, uint32_t height, uint16_t black, uint16_t white) {
  hvxccd_entry("Bits16ToBits8");
  const Camera_Call call(handle, Camera_Call::Check::opened);
  // Without a camera nothing is written to the destination, and the caller gets no sign of it.
  if (call.camera()) call.camera()->Bit16To8_Stretch(source, destination, width, height, black, white);
}

void HistInfo192x130(hvxccd_handle* handle, uint32_t a, uint32_t b, void* p1, void* p2) {
  hvxccd_entry("HistInfo192x130");
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (call.camera()) call.camera()->HistInfo192x130(a, b, p1, p2);
}

void SetHVXCCDBufferNumber(uint32_t count) {
  hvxccd_entry("SetHVXCCDBufferNumber");
  // A count of 100 is stored as 512 and one of 10000 as 4096; GetHVXCCDBufferNumber returns the
  // stored number.
  liveTransferNumber = std::clamp<uint32_t>(count, 512, 4096);
}

uint32_t GetHVXCCDBufferNumber() { return liveTransferNumber.load(); }

void StopCamSendThreads() {
  hvxccd_entry("StopCamSendThreads");
  hvxccd_stopDeliveryThreads();
}

void hvxccd_stopDeliveryThreads() {
  // Set before the threads are collected, so they are already on their way out when joined. The
  // flag is common to all slots, so every delivery thread ends.
  camSendThreadStop = 1;
  Delivery_Threads& d = delivery();
  std::vector<std::thread> ending;
  {
    // Joined outside the lock: a host callback on a delivery thread may ask for a frame.
    std::scoped_lock lock(d.mutex);
    for (uint32_t i = 0; i < kSlotCount; ++i) {
      for (std::thread* t : {&d.single[i], &d.live[i]}) {
        if (!t->joinable()) continue;
        if (t->get_id() == std::this_thread::get_id())
          t->detach();  // the thread that asks ends on its own right after
        else
          ending.push_back(std::move(*t));
      }
    }
  }
  // This can take as long as a read in progress: a single read ends only with its frame, a cancel
  // or the loss of the camera.
  for (std::thread& t : ending) t.join();
}

// Polls the slot every 20 ms and answers each queued single request with one event, success or
// failure, before clearing it.
uint32_t CamSendSingleImageThread(uint32_t index) {
  if (index >= kSlotCount) return 0;
  HVXCCDCameraSlot& s = cydev[index];
  hvxccd_log(4, "HVXCCD|HVXCCD|CamSendSingleImageThread| single .....................");
  while (!camSendThreadStop) {
    hvxccd_log(4, "HVXCCD|HVXCCD|CamSendSingleImageThread| single .....................");
    uint16_t mode = 0;
    hvxccd_handle* handle = nullptr;
    bool has_camera = false;
    {
      std::scoped_lock lock(cydevMutex);
      mode = s.dataEventMode;
      has_camera = s.qcam != nullptr;
      handle = s.pendingFrameRequest.handle;
    }
    if (has_camera && mode == 9504) {
      // Stays a failure when the read throws, so the host still gets its event, 10011 instead of
      // 10012.
      uint32_t result = kFail;
      try {
        result = read_request(index, GetHVXCCDSingleFrameInternal);
      } catch (const std::exception& e) {
        hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDSingleFrameInternal| ERROR   %s", e.what());
        dataEventError();
      } catch (...) {
        hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDSingleFrameInternal| ERROR   %s", "unknown");
        dataEventError();
      }
      // Called without the table lock, so the host may use the API from its callback. The mode is
      // cleared only afterwards, so a single read asked for inside the callback is refused.
      dataCallBack(handle, 9504, result == 0 ? 10012 : 10011, &s.pendingFrameRequest);
      std::scoped_lock lock(cydevMutex);
      s.dataEventMode = 0;
    } else if (!has_camera && mode == 9504) {
      {
        std::scoped_lock lock(cydevMutex);
        // Cleared before the event, so a request without a camera is reported once and not again
        // on each pass.
        s.dataEventMode = 0;
      }
      dataCallBack(nullptr, 9509, 0, nullptr);
    }
    hvxccd_sleepMs(20);
  }
  return 0;
}

// Serves live requests and also reports a newly opened camera. It ends on the common stop flag,
// when the camera is gone, or when the camera's flagquit is set.
uint32_t CamSendLiveImageThread(uint32_t index) {
  if (index >= kSlotCount) return 0;
  HVXCCDCameraSlot& s = cydev[index];
  while (!camSendThreadStop) {
    uint16_t mode = 0;
    hvxccd_handle* handle = nullptr;
    HVXBASE* camera = nullptr;
    {
      std::scoped_lock lock(cydevMutex);
      mode = s.dataEventMode;
      // This raw pointer only tells whether the slot has a camera; the calls go through the
      // Camera_Call below.
      camera = s.qcam.get();
      handle = s.pendingFrameRequest.handle;
    }
    if (camera && mode == 9503) {
      bool stop = false;
      {
        const Camera_Call call(index);
        stop = !call.camera() || call.camera()->flagquit == 1;
        if (!stop) {
          const uint32_t result = read_request(index, GetHVXCCDLiveFrameInternal);
          if (result == 0) {
            // The mode stays 9503, so the next frame goes into the same buffer; the host has to be
            // done with the data when its callback returns.
            dataCallBack(handle, 9503, 10004, &s.pendingFrameRequest);
            hvxccd_sleepMs(10);
          } else {
            hvxccd_sleepMs(5);
          }
          // Asked again because the camera may have been stopped during the read or by the
          // callback.
          stop = call.camera()->flagquit != 0;
        }
      }
      if (stop) break;
    } else if (!camera && mode == 9503) {
      {
        std::scoped_lock lock(cydevMutex);
        s.dataEventMode = 0;
      }
      dataCallBack(nullptr, 9509, 0, nullptr);
      hvxccd_sleepMs(20);
    } else {
      hvxccd_sleepMs(20);
    }
    hvxccd_handle* slot_handle = nullptr;
    bool opened = false;
    {
      std::scoped_lock lock(cydevMutex);
      slot_handle = s.handle;
      opened = slot_handle && s.busyState == 2;
      // State 2 is consumed here, so the two events that follow are sent once per opening.
      if (opened) s.busyState = 0;
    }
    if (opened) {
      hvxccd_sleepMs(10);
      // The result argument carries the address of the slot's table: the available controls with
      // 9505, their ranges with 9506.
      dataCallBack(slot_handle, 9505, reinterpret_cast<uint64_t>(s.controlAvailable), nullptr);
      hvxccd_sleepMs(5);
      dataCallBack(slot_handle, 9506, reinterpret_cast<uint64_t>(s.controlRange), nullptr);
    }
  }
  // Cleared as the last step, so ensure_delivery_thread can join this thread almost without
  // waiting. The single thread's flag is cleared by the lambda that runs it.
  delivery().live_running[index] = false;
  return 0;
}

namespace {

void ensure_delivery_thread(uint32_t index, bool live) {
  Delivery_Threads& d = delivery();
  // Lock order is this mutex first, then cydevMutex; taking them the other way round elsewhere
  // could deadlock.
  std::scoped_lock lock(d.mutex);
  std::thread& t = live ? d.live[index] : d.single[index];
  std::atomic<bool>& running = live ? d.live_running[index] : d.single_running[index];
  if (running) return;
  // A finished thread remains joinable, and assigning to a joinable std::thread terminates the
  // program, so it is joined first.
  if (t.joinable()) t.join();
  camSendThreadStop = 0;
  {
    std::scoped_lock table(cydevMutex);
    // Drops the buffer of an earlier request, so the new thread cannot write into memory the host
    // may have freed.
    cydev[index].pendingFrameRequest.buffer = nullptr;
  }
  // Set before the thread exists; set afterwards, it could overwrite the false of a thread that
  // has already ended, and no new one would be started.
  running = true;
  try {
    if (live)
      t = std::thread(CamSendLiveImageThread, index);
    else
      t = std::thread([index, &running] {
        // running refers to an element of the static Delivery_Threads, so the reference outlives
        // this call.
        CamSendSingleImageThread(index);
        running = false;
      });
  } catch (const std::system_error&) {
    // With the flag back at false, the next request tries to start a thread again.
    running = false;
    hvxccd_log(4, "HVXCCD|HVXCCD|dataEvent| no delivery thread");
  }
}

}  // namespace
