#include "sdk/hvxccd/src/LIBUSBIO.h"

#include <libusb.h>
#include <sys/time.h>

#include <algorithm>
#include <new>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"
#include "sdk/usb/Usb_Library.h"

namespace {

uint32_t index_of(const HVXCCDCameraSlot* s) { return static_cast<uint32_t>(s - cydev); }

// A transfer that came back and is not submitted again.
void came_back(HVXCCDCameraSlot& s) { s.transfersOutstanding.fetch_sub(1); }

// A handle held with a ring, taken out of its slot to be closed outside the ring's lock.
struct Held_Handle {
  hvxccd_handle* handle = nullptr;
  bool reattach = false;
};

// The ring is back (ring mutex held): its transfers go, and so does the handle held with it
// once the slot has let go of it.
Held_Handle free_transfers_locked(HVXCCDCameraSlot& s) {
  Orvix::Usb_Library& usb = Orvix::usb_library();
  for (libusb_transfer*& t : s.transfers) {
    if (!t) continue;
    usb.free_transfer(t);
    t = nullptr;
  }
  s.transfersInFlight = 0;
  Held_Handle held;
  if (s.ringHeldHandle && s.ringHeldHandleLetGo) {
    held = {s.ringHeldHandle, s.ringHeldHandleReattach};
    s.ringHeldHandle = nullptr;
    s.ringHeldHandleReattach = false;
    s.ringHeldHandleLetGo = false;
  }
  return held;
}

// Closes a handle that was held with its ring as its camera's close would have: interface 0
// released, then given back to the kernel driver it was taken from.
void close_held(const Held_Handle& held) {
  if (!held.handle) return;
  Orvix::Usb_Library& usb = Orvix::usb_library();
  hvxccd_log(4, "HVXCCD|LIBUSBIO|close|the ring is back: the handle held with it is closed");
  usb.release_interface(held.handle, 0);
  if (held.reattach) usb.attach_kernel_driver(held.handle, 0);
  usb.close(held.handle);
}

// After a transfer came back (ring mutex held): the last one of a ring set aside, or of one
// whose handle a close had to leave open, frees that ring in whatever event call brought it
// back (another camera's, an open's), since nothing may be waiting for it any more. A drain
// that waits for a ring frees it itself.
Held_Handle after_came_back_locked(HVXCCDCameraSlot& s) {
  if (s.transfersOutstanding.load() > 0 || s.Live == 1) return {};
  if (!s.strandedRingStorage && !s.ringHeldHandle) return {};
  hvxccd_log(4, "HVXCCD|LIBUSBIO|asyImageDataCallBack|the ring set aside is back");
  s.strandedRingStorage.reset();
  return free_transfers_locked(s);
}

const char* status_text(int status) {
  switch (status) {
    case LIBUSB_TRANSFER_ERROR: return "LIBUSB_TRANSFER_ERROR";
    case LIBUSB_TRANSFER_CANCELLED: return "LIBUSB_TRANSFER_CANCELLED";
    case LIBUSB_TRANSFER_STALL: return "LIBUSB_TRANSFER_STALL";
    case LIBUSB_TRANSFER_NO_DEVICE: return "LIBUSB_TRANSFER_NO_DEVICE";
    case LIBUSB_TRANSFER_OVERFLOW: return "LIBUSB_TRANSFER_OVERFLOW";
    default: return "LIBUSB_OTHER_STATUS";
  }
}

}  // namespace

int32_t alloc_transfers(hvxccd_handle* handle) {
  const uint32_t index = hvxccd_handle2index(handle);
  if (index == kNoSlot) return -1;
  HVXCCDCameraSlot& s = cydev[index];
  Orvix::Usb_Library& usb = Orvix::usb_library();
  const uint32_t count = std::clamp<uint32_t>(liveTransferNumber.load(), 1, 4096);
  const uint32_t bytes = count * kLiveTransferBytes;
  uint32_t camera_type = 0;
  {
    std::scoped_lock lock(cydevMutex);
    if (s.qcam) camera_type = s.qcam->camtype;
  }
  if (!s.img_buff || s.img_buff_len < bytes) {
    s.img_buff.reset(new (std::nothrow) uint8_t[bytes]);
    s.img_buff_len = s.img_buff ? bytes : 0;
    if (!s.img_buff) {
      hvxccd_log(4, "HVXCCD|LIBUSBIO|alloc_transfers|no memory for %d transfers", static_cast<int>(count));
      s.Live = 0;
      return -1;
    }
  }
  // The endpoint is chosen once for the ring: the HVX5III series streams on 0x81.
  s.ringEndpoint = camera_type >= 4000 && camera_type <= 4999 ? 0x81 : 0x82;
  s.ringTransfers = count;
  s.transfersOutstanding = 0;
  s.ringDrainWaitedMs = 0;
  bool failed = false;
  {
    // Completions may run on another camera's I/O thread meanwhile: they see the ring whole.
    std::scoped_lock ring(s.ringMutex);
    for (uint32_t i = 0; i < count; ++i) {
      libusb_transfer* t = usb.alloc_transfer(0);
      if (!t) {
        hvxccd_log(4, "HVXCCD|LIBUSBIO|alloc_transfers|alloc transfer failed");
        failed = true;
        break;
      }
      libusb_fill_bulk_transfer(t, handle, s.ringEndpoint, s.img_buff.get() + size_t{i} * kLiveTransferBytes,
                                static_cast<int>(kLiveTransferBytes), asyImageDataCallBack, &s, 0);
      hvxccd_log(4, "HVXCCD|LIBUSBIO|alloc_transfers|libusb_submit_transfer");
      const int r = usb.submit_transfer(t);
      if (r < 0) {
        usb.free_transfer(t);
        s.transfers[i] = nullptr;
        hvxccd_log(4, "HVXCCD|LIBUSBIO|alloc_transfers|init libusb_submit_transfer failed!!! %d %d", r,
                   static_cast<int>(i));
        failed = true;
        break;
      }
      s.transfers[i] = t;
      s.transfersInFlight.fetch_add(1);
      s.transfersOutstanding.fetch_add(1);
    }
    if (failed) {
      // What went out is called back; nothing runs on the half-built ring.
      s.Live = 0;
      hvxccd_cancelRing(index);
    }
  }
  if (failed) {
    if (!hvxccd_reapRing(index, kRingDrainBudgetMs)) hvxccd_strandRing(index);
    return -1;
  }
  return 0;
}

void asyImageDataCallBack(libusb_transfer* transfer) {
  HVXCCDCameraSlot& s = *static_cast<HVXCCDCameraSlot*>(transfer->user_data);
  const auto resubmit = [&] {
    if (Orvix::usb_library().submit_transfer(transfer) >= 0) return true;
    hvxccd_log(4, "HVXCCD|LIBUSBIO|asyImageDataCallBack|libusb submit transfer failed");
    return false;
  };
  if (transfer->status == LIBUSB_TRANSFER_TIMED_OUT)
    hvxccd_log(4, "HVXCCD|LIBUSBIO|asyImageDataCallBack|LIBUSB_TRANSFER_TIMED_OUT");
  Held_Handle held;
  {
    std::scoped_lock ring(s.ringMutex);
    switch (transfer->status) {
      case LIBUSB_TRANSFER_COMPLETED: {
        if (s.Live != 1) {
          came_back(s);
          held = after_came_back_locked(s);
          break;
        }
        // Submitted again before its bytes are parsed: the ring stays full. The bus writes a
        // transfer's buffer only while it handles events on this thread, so the bytes stay
        // as they are until this call returns. The length is taken first: a submission may
        // clear it.
        const int received = transfer->actual_length;
        if (!resubmit()) came_back(s);
        if (received > 0) QCamImageParsing(index_of(&s), transfer->buffer, static_cast<uint32_t>(received));
        break;
      }
      case LIBUSB_TRANSFER_TIMED_OUT: {
        if (s.Live != 1 || !resubmit()) {
          came_back(s);
          held = after_came_back_locked(s);
        }
        break;
      }
      default: {
        // The ring loses this transfer until the next ring is made. It may belong to a ring
        // whose storage was set aside when the bus was slow to give it back: it is looked up.
        s.transfersInFlight.fetch_sub(1);
        const auto at = std::find(s.transfers.begin(), s.transfers.end(), transfer);
        if (at != s.transfers.end()) *at = nullptr;
        hvxccd_log(4, "HVXCCD|LIBUSBIO|asyImageDataCallBack|%s", status_text(transfer->status));
        Orvix::usb_library().free_transfer(transfer);
        came_back(s);
        held = after_came_back_locked(s);
        break;
      }
    }
  }
  close_held(held);
}

void hvxccd_cancelRing(uint32_t index) {
  HVXCCDCameraSlot& s = cydev[index];
  Orvix::Usb_Library& usb = Orvix::usb_library();
  for (uint32_t i = 0; i < s.ringTransfers; ++i)
    if (libusb_transfer* t = s.transfers[i]) usb.cancel_transfer(t);
}

bool hvxccd_drainRing(uint32_t index, uint32_t budget_ms) {
  HVXCCDCameraSlot& s = cydev[index];
  Orvix::Usb_Library& usb = Orvix::usb_library();
  libusb_context* context = libhvxccd_context.load();
  constexpr uint32_t kEventWaitMs = 100;
  constexpr uint32_t kFailedEventsPauseMs = 10;
  // The budget runs from the last transfer that came back: a drain the bus keeps feeding goes
  // on (storage freed or a handle closed under a transfer still out breaks the bus library),
  // until the bus gives nothing back for `budget_ms`, or an event call has to wait once the
  // ring's drains have waited their bound in all; what the bus gives back at once is always
  // taken. Each call counts at most as long as it may last: the client's clock also moves
  // with other threads' waits (a test drives it so), which are not this drain's.
  int32_t left = s.transfersOutstanding.load();
  uint32_t last_back = hvxccd_getTimeMs();
  uint32_t waited = s.ringDrainWaitedMs.load();
  while (left > 0) {
    if (!context) break;
    const uint32_t before = hvxccd_getTimeMs();
    timeval tv{0, kEventWaitMs * 1000};
    if (usb.handle_events_timeout(context, &tv) < 0) hvxccd_sleepMs(kFailedEventsPauseMs);
    const uint32_t now = hvxccd_getTimeMs();
    const uint32_t took = std::min(now - before, kEventWaitMs + kFailedEventsPauseMs);
    waited += took;
    const int32_t now_left = s.transfersOutstanding.load();
    if (now_left < left) {
      left = now_left;
      last_back = now;
    } else if (now - last_back > budget_ms) {
      break;
    }
    if (left > 0 && took > 0 && waited > kRingDrainBoundMs) {
      hvxccd_log(4, "HVXCCD|LIBUSBIO|drain|the bus gives the ring back too slowly: waited %d ms in all",
                 static_cast<int>(waited));
      break;
    }
  }
  s.ringDrainWaitedMs = std::min(waited, kRingDrainBoundMs + 1);
  if (left <= 0) return true;
  hvxccd_log(4, "HVXCCD|LIBUSBIO|drain|%d transfers did not come back", static_cast<int>(left));
  return false;
}

void hvxccd_strandRing(uint32_t index) {
  HVXCCDCameraSlot& s = cydev[index];
  std::scoped_lock ring(s.ringMutex);
  // A new ring starts only once the last one is reaped, so nothing is set aside yet; the
  // transfers stay listed, to be freed when they are back.
  if (!s.strandedRingStorage) s.strandedRingStorage = std::move(s.img_buff);
  s.img_buff_len = 0;
}

bool hvxccd_reapRing(uint32_t index, uint32_t budget_ms) {
  HVXCCDCameraSlot& s = cydev[index];
  if (s.transfersOutstanding.load() > 0) {
    {
      std::scoped_lock ring(s.ringMutex);
      hvxccd_cancelRing(index);
    }
    if (!hvxccd_drainRing(index, budget_ms)) return false;
  }
  hvxccd_freeRing(index);
  return true;
}

void hvxccd_freeRing(uint32_t index) {
  HVXCCDCameraSlot& s = cydev[index];
  Held_Handle held;
  {
    std::scoped_lock ring(s.ringMutex);
    held = free_transfers_locked(s);
    s.ringTransfers = 0;
    s.img_buff.reset();
    s.img_buff_len = 0;
    s.strandedRingStorage.reset();
  }
  close_held(held);
}

void hvxccd_reapRingLeftOut(uint32_t index) {
  if (index >= kSlotCount) return;
  HVXCCDCameraSlot& s = cydev[index];
  bool out = s.transfersOutstanding.load() > 0;
  if (!out) {
    std::scoped_lock ring(s.ringMutex);
    out = s.strandedRingStorage || s.ringHeldHandle;
  }
  if (out) hvxccd_reapRing(index, kRingDrainBudgetMs);
}

bool hvxccd_ringBackBeforeClose(hvxccd_handle* handle, bool reattach) {
  const uint32_t index = hvxccd_handle2index(handle);
  if (index == kNoSlot) return true;
  HVXCCDCameraSlot& s = cydev[index];
  // Whatever the camera's class did on its stop, no transfer of the slot is with the bus
  // once the handle is gone: the library would end it on a handle that no longer exists.
  hvxccd_stopEngineOfSlot(index);
  {
    // The transfers still out belong to the ring of a handle held before this one: a ring
    // starts only once the last one is back, so none of them is this handle's.
    std::scoped_lock ring(s.ringMutex);
    if (s.ringHeldHandle && s.ringHeldHandle != handle) return true;
  }
  const bool reaped = hvxccd_reapRing(index, kRingDrainBudgetMs);
  {
    std::scoped_lock ring(s.ringMutex);
    // Back by now, perhaps through another camera's event handling, or not.
    if (!reaped && s.transfersOutstanding.load() > 0) {
      s.ringHeldHandle = handle;
      s.ringHeldHandleReattach = reattach;
      s.ringHeldHandleLetGo = false;
      hvxccd_log(4, "HVXCCD|LIBUSBIO|close|%d transfers still with the bus: the handle stays open",
                 static_cast<int>(s.transfersOutstanding.load()));
      return false;
    }
    // The handle a close held before, which its slot kept using, is closed by this close.
    if (s.ringHeldHandle == handle) {
      s.ringHeldHandle = nullptr;
      s.ringHeldHandleLetGo = false;
    }
  }
  if (!reaped) hvxccd_freeRing(index);
  return true;
}

void hvxccd_letGoOfHandle(uint32_t index, hvxccd_handle* handle) {
  if (index >= kSlotCount || !handle) return;
  HVXCCDCameraSlot& s = cydev[index];
  bool back = false;
  {
    std::scoped_lock ring(s.ringMutex);
    if (s.ringHeldHandle != handle) return;
    s.ringHeldHandleLetGo = true;
    back = s.transfersOutstanding.load() == 0;
  }
  if (back) hvxccd_freeRing(index);
}
