// Bulk frame transfers: a frame is one long run of bulk data, read with asynchronous
// transfers into one frame-sized buffer, without copying.
//
// Each transfer has its own completion record, so completions that arrive together in one
// event call all count. A transfer that was cancelled stays "in flight" until its callback
// has run: it is never resubmitted, refilled or freed before that.

#include <algorithm>

#include "sdk/ktr/CCameraFX3.h"
#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/usb/Usb_Library.h"

namespace {

constexpr int64_t kInFlightBytes = 209715200;  // 200 MiB submitted at most
constexpr int kTriggerChunk = 1048576;
constexpr unsigned int kNoTimeout = 4294967295u;
constexpr unsigned int kCancelGraceMs = 500;
constexpr unsigned int kReleaseGraceMs = 2000;

}  // namespace

int CCameraFX3::AsyncXferCap(int chunk, int count) {
  if (chunk <= 0 || count <= 0) return 0;
  int cap = static_cast<int>(std::min<int64_t>(kInFlightBytes / chunk, count));
  if (static_cast<int64_t>(cap) * chunk == kInFlightBytes) --cap;
  return std::max(cap, 1);
}

void LIBUSB_CALL CCameraFX3::asyncXferCallback(libusb_transfer* transfer) {
  auto* slot = static_cast<Xfer_Slot*>(transfer->user_data);
  CCameraFX3* self = slot->owner;
  self->iLastXferStatus = transfer->status;
  if (transfer->status == LIBUSB_TRANSFER_COMPLETED) {
    self->iXferTotal += transfer->actual_length;
    self->iLastXferLen = transfer->actual_length;
  } else {
    self->iLastXferLen = -1;
  }
  slot->status = transfer->status;
  slot->done = true;
  slot->in_flight = false;
  self->bXferDone = true;
}

void LIBUSB_CALL CCameraFX3::singleXferCallback(libusb_transfer* transfer) {
  *static_cast<int*>(transfer->user_data) = 1;
}

namespace {

// A transfer given up on while still in flight is freed by its own late completion, which
// touches nothing of the camera object.
void LIBUSB_CALL orphanXferCallback(libusb_transfer* transfer) {
  Orvix::usb_library().free_transfer(transfer);
}

}  // namespace

void CCameraFX3::HandleEventsMs(unsigned int milliseconds) {
  timeval timeout{static_cast<time_t>(milliseconds / 1000),
                  static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
  Orvix::usb_library().handle_events_timeout(pUsbContext, &timeout);
}

void CCameraFX3::ReapXfer(size_t index, unsigned int limit_ms) {
  const unsigned int start = GetTickCount();
  while (vXferSlots[index].in_flight && GetTickCount() - start <= limit_ms) HandleEventsMs(100);
}

void CCameraFX3::initAsyncXfer(int frame_length, int count, int chunk, uint8_t endpoint,
                               unsigned char* destination) {
  if (frame_length <= 0 || count <= 0 || chunk <= 0 || !destination ||
      static_cast<int64_t>(count - 1) * chunk >= frame_length) {
    DbgPrint("initAsyncXfer", "no transfers for %d bytes in %d x %d\n", frame_length, count,
             chunk);
    return;
  }
  if (!pUsbHandle || !pUsbContext) {
    DbgPrint("initAsyncXfer", "device not open\n");
    return;
  }
  // A set of another size is rebuilt; the arrays never change size under live transfers.
  if (!vXfers.empty() && static_cast<int>(vXfers.size()) != count) releaseAsyncXfer();
  if (!vXfers.empty()) {
    for (size_t k = 0; k < vXferSlots.size(); ++k) {
      if (vXferSlots[k].in_flight) {
        Orvix::usb_library().cancel_transfer(vXfers[k]);
        ReapXfer(k, kCancelGraceMs);
      }
    }
    if (std::any_of(vXferSlots.begin(), vXferSlots.end(),
                    [](const Xfer_Slot& s) { return s.in_flight; })) {
      // Not refilled under the library: the set sits out until it can be rebuilt.
      DbgPrint("initAsyncXfer", "transfers still in flight\n");
      iXferCount = 0;
      return;
    }
  }

  Orvix::Usb_Library& usb = Orvix::usb_library();
  if (vXfers.empty()) {
    vXfers.assign(static_cast<size_t>(count), nullptr);
    vXferSlots.assign(static_cast<size_t>(count), Xfer_Slot{});
    abySubmitted.assign(static_cast<size_t>(count), 0);
    for (auto& transfer : vXfers) {
      transfer = usb.alloc_transfer(0);
      if (!transfer) {
        DbgPrint("initAsyncXfer", "libusb_alloc_transfer fail\n");
        releaseAsyncXfer();
        return;
      }
    }
  }
  iXferCount = count;
  iXferInFlight = AsyncXferCap(chunk, count);
  for (int k = 0; k < count; ++k) {
    const int length = k == count - 1 ? frame_length - chunk * (count - 1) : chunk;
    vXferSlots[static_cast<size_t>(k)].owner = this;
    libusb_fill_bulk_transfer(vXfers[static_cast<size_t>(k)], pUsbHandle, endpoint,
                              destination + static_cast<size_t>(k) * static_cast<size_t>(chunk),
                              length, asyncXferCallback, &vXferSlots[static_cast<size_t>(k)],
                              kNoTimeout);
  }
}

bool CCameraFX3::startAsyncXfer(unsigned int first_wait_ms, unsigned int later_wait_ms,
                                int* received, unsigned char* /*unused*/, int expected_length) {
  Orvix::Usb_Library& usb = Orvix::usb_library();
  const int count = std::min(iXferCount, static_cast<int>(vXfers.size()));

  // A transfer cancelled in an earlier frame that has still not called back gets its last
  // chance here, before this frame's total starts; it sits this frame out if it stays.
  for (int k = 0; k < count; ++k) {
    if (vXferSlots[static_cast<size_t>(k)].in_flight) ReapXfer(static_cast<size_t>(k), kCancelGraceMs);
  }

  iXferTotal = 0;
  bool waiting = true;
  unsigned int event_ms = first_wait_ms;
  bool complete = false;

  for (int next = 0; next < count && !complete;) {
    const int end = std::min(next + std::max(iXferInFlight, 1), count);
    for (int k = next; k < end; ++k) {
      Xfer_Slot& slot = vXferSlots[static_cast<size_t>(k)];
      abySubmitted[static_cast<size_t>(k)] = 0;
      if (slot.in_flight) continue;
      slot.done = false;
      if (usb.submit_transfer(vXfers[static_cast<size_t>(k)]) == 0) {
        slot.in_flight = true;
        abySubmitted[static_cast<size_t>(k)] = 1;
      }
    }
    bXferDone = false;
    event_ms = first_wait_ms;

    for (int k = next; k < end; ++k) {
      if (!abySubmitted[static_cast<size_t>(k)]) continue;
      Xfer_Slot& slot = vXferSlots[static_cast<size_t>(k)];
      if (waiting) {
        const unsigned int start = GetTickCount();
        while (!slot.done && GetTickCount() - start < first_wait_ms) HandleEventsMs(event_ms);
      }
      if (iXferTotal == expected_length) {
        complete = true;
        break;
      }
      if (slot.done) {
        if (slot.status != LIBUSB_TRANSFER_COMPLETED) waiting = false;
      } else {
        usb.cancel_transfer(vXfers[static_cast<size_t>(k)]);
        const unsigned int start = GetTickCount();
        while (!slot.done && GetTickCount() - start <= kCancelGraceMs - 1) HandleEventsMs(100);
        waiting = false;
      }
      abySubmitted[static_cast<size_t>(k)] = 0;
      slot.done = false;
      bXferDone = false;
      if (k == 0) event_ms = later_wait_ms;
    }
    next = end;
  }

  // A frame that completed early may leave transfers of its batch submitted: they are
  // cancelled and reaped, so none is in flight between frames.
  for (int k = 0; k < count; ++k) {
    Xfer_Slot& slot = vXferSlots[static_cast<size_t>(k)];
    if (!slot.in_flight) continue;
    usb.cancel_transfer(vXfers[static_cast<size_t>(k)]);
    ReapXfer(static_cast<size_t>(k), kCancelGraceMs);
    abySubmitted[static_cast<size_t>(k)] = 0;
    slot.done = false;
  }

  int total = iXferTotal;
  if (total > 0 && total == expected_length - 512) {
    total = expected_length;
    DbgPrint("startAsyncXfer", "+512\n");
  }
  if (received) *received = total;
  return true;
}

void CCameraFX3::releaseAsyncXfer() {
  Orvix::Usb_Library& usb = Orvix::usb_library();
  if (!vXfers.empty()) {
    size_t kept = 0;
    for (size_t k = 0; k < vXfers.size(); ++k) {
      if (!vXfers[k]) continue;
      if (vXferSlots[k].in_flight) {
        usb.cancel_transfer(vXfers[k]);
        ReapXfer(k, kReleaseGraceMs);
      }
      if (vXferSlots[k].in_flight) {
        // Freeing it now would let the library complete a freed transfer. Its completion
        // runs only on this thread's event calls, so it can be handed its own clean-up.
        vXfers[k]->callback = orphanXferCallback;
        vXfers[k]->user_data = nullptr;
        ++kept;
        continue;
      }
      usb.free_transfer(vXfers[k]);
    }
    if (kept) DbgPrint("releaseAsyncXfer", "%zu transfers never called back\n", kept);
    DbgPrint("releaseAsyncXfer", "free transfer!\n");
  }
  vXfers.clear();
  vXferSlots.clear();
  abySubmitted.clear();
  iXferCount = 0;
  iXferInFlight = 0;
}

int CCameraFX3::prepareAsyncXfer(uint8_t endpoint, unsigned char* destination, int frame_length,
                                 unsigned int timeout_ms) {
  if (frame_length <= 0 || !destination || !pUsbHandle || !pUsbContext) return 0;
  const int count = static_cast<int>((static_cast<int64_t>(frame_length) + kTriggerChunk - 1) /
                                     kTriggerChunk);
  // A set of another size is rebuilt; the flags' addresses are the transfers' user data.
  if (!vTrigXfers.empty() && static_cast<int>(vTrigXfers.size()) != count)
    finishAsyncXfer(static_cast<int>(vTrigXfers.size()));
  if (viTrigDone.empty()) viTrigDone.assign(static_cast<size_t>(count), 0);
  if (vTrigXfers.empty()) vTrigXfers.assign(static_cast<size_t>(count), nullptr);
  for (auto& transfer : vTrigXfers) {
    if (!transfer) transfer = Orvix::usb_library().alloc_transfer(0);
    if (!transfer) return LIBUSB_ERROR_NO_MEM;
  }
  for (int k = 0; k < count; ++k) {
    const int length = k == count - 1 ? frame_length - kTriggerChunk * (count - 1) : kTriggerChunk;
    libusb_fill_bulk_transfer(vTrigXfers[static_cast<size_t>(k)], pUsbHandle, endpoint,
                              destination + static_cast<size_t>(k) * kTriggerChunk, length,
                              singleXferCallback, &viTrigDone[static_cast<size_t>(k)],
                              timeout_ms);
  }
  return count;
}

int CCameraFX3::waitForAsyncXfer(int index, int* received) {
  if (index < 0 || index >= static_cast<int>(vTrigXfers.size()) ||
      !vTrigXfers[static_cast<size_t>(index)])
    return LIBUSB_ERROR_INVALID_PARAM;
  Orvix::Usb_Library& usb = Orvix::usb_library();
  libusb_transfer* transfer = vTrigXfers[static_cast<size_t>(index)];
  int& done = viTrigDone[static_cast<size_t>(index)];
  done = 0;
  const int submitted = usb.submit_transfer(transfer);
  if (submitted < 0) return submitted;
  while (!done) {
    const int result = usb.handle_events_completed(pUsbContext, &done);
    if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED) usb.cancel_transfer(transfer);
  }
  if (received) *received = transfer->actual_length;
  DbgPrint("waitForAsyncXfer", "wait for length = %d\n", transfer->actual_length);
  switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED:
      return LIBUSB_SUCCESS;
    case LIBUSB_TRANSFER_ERROR:
    case LIBUSB_TRANSFER_CANCELLED:
      return LIBUSB_ERROR_IO;
    case LIBUSB_TRANSFER_TIMED_OUT:
      return LIBUSB_ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_STALL:
      return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_NO_DEVICE:
      return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_OVERFLOW:
      return LIBUSB_ERROR_OVERFLOW;
    default:
      return LIBUSB_ERROR_OTHER;
  }
}

void CCameraFX3::finishAsyncXfer(int /*count*/) {
  // Every transfer the set allocated is freed, whatever count the caller remembers.
  if (!vTrigXfers.empty()) {
    for (libusb_transfer* transfer : vTrigXfers) {
      if (transfer) Orvix::usb_library().free_transfer(transfer);
    }
    DbgPrint("finishAsyncXfer", "free transfer!\n");
  }
  vTrigXfers.clear();
  viTrigDone.clear();
}
