// The bulk frame reader: several transfers stay submitted while a frame comes in block by
// block; each completed block is copied once into the caller's frame buffer in arrival order.

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Zelcam_Log.h"
#include "sdk/usb/Usb_Library.h"

namespace zel {
namespace {

constexpr uint32_t kEventSliceMs = 250;

bool any_in_use(const Frame_Read& read) {
  for (uint32_t i = 0; i < read.usb->transfers_in_flight(); ++i)
    if (read.in_use[i].load()) return true;
  return false;
}

void lower_status(Frame_Read& read, int32_t to) {
  int32_t current = read.status.load();
  while (current > 0 && !read.status.compare_exchange_weak(current, to)) {
  }
}

void finish(Frame_Read& read) {
  if (!any_in_use(read)) read.done = 1;
  ZEL_LOG_TRACE("%s: -->, errcode = %d", "grab_callback", read.status.load());
}

// One block into the frame buffer. The C library's copy of blocks this large (a string move on
// some processors) becomes many times slower when the frame buffer lies a few bytes past the
// transfer buffer modulo 4 KiB, as the caller's buffer may against each of the transfer
// buffers; a plain vector loop, each 64 bytes loaded before they are stored, runs at the same
// speed wherever the two lie.
void copy_block(uint8_t* to, const uint8_t* from, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 64 <= n; i += 64) {
    const auto* s = reinterpret_cast<const __m128i*>(from + i);
    auto* d = reinterpret_cast<__m128i*>(to + i);
    const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1),
                  c = _mm_loadu_si128(s + 2), e = _mm_loadu_si128(s + 3);
    _mm_storeu_si128(d, a);
    _mm_storeu_si128(d + 1, b);
    _mm_storeu_si128(d + 2, c);
    _mm_storeu_si128(d + 3, e);
  }
#endif
  std::memcpy(to + i, from + i, n - i);
}

void handle_events(Frame_Read& read, uint32_t ms) {
  timeval tv{0, static_cast<suseconds_t>(ms) * 1000};
  Orvix::usb_library().handle_events_timeout_completed(read.usb->usb_context(), &tv, &read.done);
}

}  // namespace

void submit_transfer(Frame_Read& read) {
  CUsb& usb = *read.usb;
  Orvix::Usb_Library& library = Orvix::usb_library();
  std::scoped_lock lock(usb.grab_lock_);
  for (uint32_t i = 0; i < usb.transfers_in_flight_; ++i) {
    if (read.submitted.load() >= read.block_count || read.status.load() <= 0) break;
    uint32_t idle = 0;
    if (!read.in_use[i].compare_exchange_strong(idle, 1)) continue;
    const uint32_t block = read.submitted.fetch_add(1);
    if (block >= read.block_count) {
      read.in_use[i].store(0);
      break;
    }
    read.contexts[i].block.store(block);
    libusb_transfer* t = usb.transfers_[i];
    libusb_fill_bulk_transfer(t, usb.handle_, static_cast<unsigned char>(usb.bulk_endpoint_ | 0x80),
                              usb.buffers_[i], static_cast<int>(read.transfer_length),
                              grab_callback, &read.contexts[i], read.transfer_timeout_ms);
    ZEL_LOG_TRACE("%s: i = %u, pctx = %p, nReading = %u, fctx = %p", "submit_transfer", i,
                  static_cast<void*>(&read.contexts[i]), block, static_cast<void*>(&read));
    const int r = library.submit_transfer(t);
    if (r < 0) {
      ZEL_LOG_ERROR("%s: ret = %d", "submit_transfer", r);
      read.in_use[i].store(0);
      if (!any_in_use(read)) read.done = 1;
      if (r == LIBUSB_ERROR_NO_DEVICE) {
        read.status.store(-3);
      } else {
        read.stall = true;
        lower_status(read, 0);
      }
      break;
    }
  }
}

void grab_callback(libusb_transfer* transfer) {
  auto& context = *static_cast<Transfer_Context*>(transfer->user_data);
  Frame_Read& read = *context.read;
  const uint32_t i = context.index;
  const uint32_t block = context.block.load();
  ZEL_LOG_TRACE("%s: <--", "grab_callback");
  ZEL_LOG_TRACE("%s: status = %u, length = %d, i = %u, nReading = %u,%u, nReaded = %u",
                "grab_callback", static_cast<unsigned>(transfer->status), transfer->actual_length,
                i, block, read.submitted.load(), read.read_count.load());
  read.in_use[i].store(0);

  switch (transfer->status) {
    case LIBUSB_TRANSFER_NO_DEVICE:
      lower_status(read, -3);
      break;
    case LIBUSB_TRANSFER_STALL:
      read.stall = true;
      break;
    case LIBUSB_TRANSFER_TIMED_OUT:
      // Nothing came within the read's own time-out.
      lower_status(read, read.timeout_status);
      break;
    case LIBUSB_TRANSFER_COMPLETED:
      if (read.read_count.load() != block)
        ZEL_LOG_ERROR("%s: bad order, %u, %u", "grab_callback", read.read_count.load(), block);
      break;
    default:
      break;
  }
  if (read.read_count.load() >= read.block_count) {
    lower_status(read, 0);
    ZEL_LOG_ERROR("%s: bad, nReaded = %u >= %u", "grab_callback", read.read_count.load(),
                  read.block_count);
  }
  if (!read.running->load()) lower_status(read, -2);
  if (read.status.load() <= 0) {
    finish(read);
    return;
  }

  read.received[i] = static_cast<uint32_t>(std::max(transfer->actual_length, 0));
  if (read.usb->OnGrabPacket(read, i)) {
    if (read.read_count.load() == read.block_count) {
      read.done = 1;
      ZEL_LOG_TRACE("%s: -->, completed", "grab_callback");
      return;
    }
    submit_transfer(read);
    return;
  }

  if (read.retries >= read.retry_limit) {
    ZEL_LOG_ERROR("%s: retry give up: %d >= %d", "grab_callback", static_cast<int>(read.retries),
                  static_cast<int>(read.retry_limit));
    lower_status(read, 0);
    finish(read);
    return;
  }
  ZEL_LOG_TRACE("%s: retry = %d", "grab_callback", static_cast<int>(read.retries));
  ++read.retries;
  {
    std::unique_lock lock(read.usb->grab_lock_);
    read.submitted.store(0);
    read.read_count.store(0);
    uint32_t pending = 0;
    uint32_t oldest = UINT32_MAX;
    for (uint32_t k = 0; k < read.usb->transfers_in_flight_; ++k) {
      if (!read.in_use[k].load()) continue;
      ++pending;
      oldest = std::min(oldest, read.contexts[k].block.load());
    }
    read.submitted.store(pending);
    ZEL_LOG_TRACE("%s: retry, nReading = %d, nMinReading = %u", "grab_callback",
                  static_cast<int>(pending), pending ? oldest : 0u);
    if (pending == 0) {
      lock.unlock();
      submit_transfer(read);
      return;
    }
    if (pending > read.block_count) {
      lower_status(read, 0);
      if (!any_in_use(read)) read.done = 1;
      ZEL_LOG_ERROR("%s: -->, bad nReading = %u > %u", "grab_callback", pending, read.block_count);
      return;
    }
    // The frame starts again at the oldest block still in flight, which becomes block 0.
    for (uint32_t k = 0; k < read.usb->transfers_in_flight_; ++k) {
      if (read.in_use[k].load()) {
        read.contexts[k].block.fetch_sub(oldest);
        ZEL_LOG_TRACE("%s: retry, pending = %u, nReading = %d", "grab_callback", k,
                      static_cast<int>(read.contexts[k].block.load()));
      } else {
        ZEL_LOG_TRACE("%s: retry, not pending = %u", "grab_callback", k);
      }
    }
  }
  submit_transfer(read);
}

bool CUsb::OnGrabPacket(Frame_Read& read, uint32_t transfer_index) {
  const uint32_t k = read.read_count.load();
  const uint32_t expected = k + 1 == read.block_count ? read.last_block_size : read.block_size;
  const uint32_t got = read.received[transfer_index];
  if (got != expected) {
    ZEL_LOG_ERROR("%s: bad, nReaded = %u, nLength = %u, nBytesReturned = %u", "OnGrabPacket", k,
                  expected, got);
    return false;
  }
  copy_block(read.destination + static_cast<size_t>(k) * read.block_size, buffers_[transfer_index],
             expected);
  read.read_count.store(k + 1);
  ZEL_LOG_TRACE("%s: ok, nReaded = %u, nLength = %u, nBytesReturned = %u", "OnGrabPacket", k,
                expected, got);
  return true;
}

int CUsb::ReadFrame(uint8_t* destination, const std::atomic<uint8_t>* running, uint32_t block_size,
                    uint32_t frame_length, uint32_t timeout_ms) {
  // A read needs an open device with its transfers, and blocks that fit them.
  if (!destination || !running || !handle_ || !transfers_[0] || !buffers_[0] || block_size == 0 ||
      block_size > transfer_size_)
    return 0;
  const uint64_t start = MonotonicMs();
  Frame_Read read;
  read.usb = this;
  read.destination = destination;
  read.running = running;
  read.frame_length = frame_length;
  read.block_size = block_size;
  uint32_t effective = timeout_ms;
  read.timeout_status = 0;
  if (no_packet_timeout_ms_ != 0 && no_packet_timeout_ms_ < timeout_ms && trigger_mode_ != 0) {
    effective = no_packet_timeout_ms_;
    read.timeout_status = -6;
  }
  read.transfer_timeout_ms = effective;
  read.retry_limit = GetGrabRetryBase();
  read.block_count = frame_length / block_size + 1;
  read.last_block_size = frame_length % block_size;
  read.transfer_length = block_size;
  for (uint32_t i = 0; i < kMaxTransfers; ++i) {
    read.contexts[i].read = &read;
    read.contexts[i].index = i;
  }

  submit_transfer(read);
  Orvix::Usb_Library& library = Orvix::usb_library();
  while (running->load()) {
    const uint64_t elapsed = MonotonicMs() - start;
    if (elapsed >= effective) {
      lower_status(read, read.timeout_status);
      break;
    }
    handle_events(read,
                  static_cast<uint32_t>(std::min<uint64_t>(kEventSliceMs, effective - elapsed)));
    if (read.status.load() <= 0 || read.done) break;
  }
  if (!running->load()) lower_status(read, -2);

  // Every transfer still out is cancelled and has called back before the read ends.
  for (uint32_t i = 0; i < transfers_in_flight_; ++i)
    if (read.in_use[i].load()) library.cancel_transfer(transfers_[i]);
  while (any_in_use(read)) {
    read.done = 0;
    handle_events(read, kEventSliceMs);
    for (uint32_t i = 0; i < transfers_in_flight_; ++i)
      if (read.in_use[i].load()) library.cancel_transfer(transfers_[i]);
  }
  read.done = 1;

  const int32_t status = read.status.load();
  if (read.stall) {
    if (status < 0) return status;
    SleepMs(10);
    ZEL_LOG_ERROR("%s", "ResetPipe");
    if (DeviceAttached())
      library.clear_halt(handle_, static_cast<unsigned char>(bulk_endpoint_ | 0x80));
    SleepMs(10);
  }
  return status;
}

}  // namespace zel
