// Memory-mapped V4L2 capture buffers, stream on and off, and the driver event thread.

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Driver.h"
#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/Brcam_Requests.h"
#include "sdk/brevant/pipeline/Brcam_Frame_Enhance.h"

namespace {

std::atomic<int> fail_next_thread{0};

bool stream_refused(const BrcamDevice* device) { return device->control_only || device->reduced; }

v4l2_buffer buffer_record(uint32_t index) {
  v4l2_buffer record{};
  record.index = index;
  record.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  record.memory = V4L2_MEMORY_MMAP;
  return record;
}

// Each thread has its own stop request: one that registration starts while an older one is
// being stopped is not ended by the older one's stop.
void event_thread(std::stop_token stop, BrcamDevice* device) {
  while (true) {
    uint32_t mask[2] = {0, 0};
    const int result = BrcamDevRequest(device, brcam_request::event_wait, mask);
    if (result < 0 || stop.stop_requested()) return;
    const auto slots = device->events.entries();
    for (int i = 0; i < int(slots.size()); ++i) {
      const auto& slot = slots[size_t(i)];
      if (!slot.function || !(mask[slot.bit / 32] & (1u << (slot.bit % 32)))) continue;
      if (slot.function(slot.context, slot.bit) < 0) device->events.remove(i, slot);
    }
  }
}

}  // namespace

void BrcamDevFailNextEventThread(int error) { fail_next_thread.store(error); }

int BrcamDevAllocBuffers(BrcamDevice* device) {
  if (device->buffer_request.count || !device->buffers.empty()) return -16;
  device->buffer_request = {};
  device->buffer_request.count = 2;
  device->buffer_request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  device->buffer_request.memory = V4L2_MEMORY_MMAP;
  if (BrcamDevRequest(device, VIDIOC_REQBUFS, &device->buffer_request) < 0 ||
      device->buffer_request.count < 2)
    return -1;
  device->buffers.assign(device->buffer_request.count, BrcamMappedBuffer{});
  for (uint32_t i = 0; i < device->buffers.size(); ++i) {
    v4l2_buffer record = buffer_record(i);
    if (BrcamDevRequest(device, VIDIOC_QUERYBUF, &record) < 0) return -1;
    void* address = device->driver->mmap(record.length, PROT_READ | PROT_WRITE, MAP_SHARED,
                                         device->descriptor, off_t(record.m.offset));
    if (address == MAP_FAILED || !address) return -1;
    device->buffers[i] = {address, record.length};
  }
  return 0;
}

void BrcamDevFreeBuffers(BrcamDevice* device) {
  for (BrcamMappedBuffer& buffer : device->buffers) {
    if (buffer.address) device->driver->munmap(buffer.address, buffer.length);
    buffer = {};
  }
  device->buffers.clear();
  device->buffer_request.count = 0;
}

int BrcamDevBufferCount(BrcamDevice* device) {
  if (stream_refused(device)) {
    BrcamSetError(device, BrcamControlOnlyHandle);
    return 0;
  }
  return int(device->buffers.size());
}

void* BrcamDevBufferAddress(BrcamDevice* device, uint32_t index) {
  if (stream_refused(device)) {
    BrcamSetError(device, BrcamControlOnlyHandle);
    return nullptr;
  }
  return index < device->buffers.size() ? device->buffers[index].address : nullptr;
}

size_t BrcamDevBufferLength(const BrcamDevice* device, uint32_t index) {
  return index < device->buffers.size() ? device->buffers[index].length : 0;
}

uint32_t BrcamDevBufferBytesUsed(BrcamDevice* device, uint32_t index) {
  v4l2_buffer record = buffer_record(index);
  if (BrcamDevRequest(device, VIDIOC_QUERYBUF, &record) < 0) {
    BrcamSetError(device, BrcamDriverFailed);
    return 0;
  }
  const size_t length = BrcamDevBufferLength(device, index);
  return record.bytesused > length ? uint32_t(length) : record.bytesused;
}

int BrcamDevBufferDone(BrcamDevice* device, uint32_t index) {
  v4l2_buffer record = buffer_record(index);
  const int result = BrcamDevRequest(device, VIDIOC_QUERYBUF, &record);
  if (result < 0) {
    BrcamSetError(device, BrcamDriverFailed);
    return result;
  }
  return (record.flags & V4L2_BUF_FLAG_DONE) ? 0 : -1;
}

int BrcamDevQueueBuffer(BrcamDevice* device, uint32_t index, uint32_t word) {
  if (stream_refused(device)) return -1;
  device->queue_word = word;
  if (!device->buffer_lock.try_acquire()) {
    BrcamSetError(device, BrcamBufferLockTaken);
    return -1;
  }
  int result;
  if (device->streaming) {
    v4l2_buffer record = buffer_record(index);
    result = BrcamDevRequest(device, VIDIOC_QUERYBUF, &record);
    if (result >= 0) result = BrcamDevRequest(device, VIDIOC_QBUF, &record);
    if (result < 0) BrcamSetError(device, BrcamDriverFailed);
  } else {
    BrcamSetError(device, BrcamStreamingStopped);
    result = -1;
  }
  device->buffer_lock.release();
  return result;
}

int BrcamDevDequeueBuffer(BrcamDevice* device, uint32_t, BrcamDequeued* frame) {
  if (stream_refused(device)) {
    BrcamSetError(device, BrcamControlOnlyHandle);
    return -1;
  }
  const bool still = device->stream_mode != 0;
  v4l2_buffer record = buffer_record(0);
  if (frame) *frame = {};
  int result = BrcamDevRequest(device, VIDIOC_DQBUF, &record);
  if (result < 0) return result;
  // The frame is the one in the buffer the driver answered, and only the bytes it filled
  // within that buffer's mapping.
  if (record.index >= device->buffers.size()) return -EINVAL;
  if (frame) *frame = {record.index, 0, true};
  if (record.flags & V4L2_BUF_FLAG_ERROR) return -1;
  const BrcamMappedBuffer& buffer = device->buffers[record.index];
  const uint32_t bytes =
      record.bytesused > buffer.length ? uint32_t(buffer.length) : record.bytesused;
  if (frame) frame->bytes = bytes;
  if (bytes == 0 || !buffer.address) return result;

  BrcamFrameStamp stamp;
  bool saved = false;
  if (bytes >= brcam_frame_stamp_bytes) {
    BrcamSaveFrameStamp(buffer.address, &stamp);
    saved = true;
  }
  BrcamDevApplyCalibration(device, buffer.address, bytes, still ? 1 : 0);
  const BrcamStreamFormat& state = device->still;
  if (still && (uint32_t(state.driver_word) & (1u << 27)) &&
      (device->processing_flags & 0x800)) {
    // Layout, byte order and first-pixel-green diagonal come from the still stream's code;
    // a code without a raw layout is not balanced.
    uint32_t layout = 0;
    const bool known = BrcamImageFormatFlags(uint32_t(state.driver_word), &layout);
    const bool mono = layout & 1, little = layout & 2, diagonal = !mono && (layout & 8);
    const bool wide = state.wide;
    const uint64_t needed = uint64_t(std::max(state.width, 0)) *
                            uint64_t(std::max(state.height, 0)) * (wide ? 2 : 1);
    if (known && needed <= bytes) {
      if (!saved && bytes >= brcam_frame_stamp_bytes) {
        BrcamSaveFrameStamp(buffer.address, &stamp);
        saved = true;
      }
      const auto width = uint32_t(state.width), height = uint32_t(state.height);
      const uint32_t depth = uint32_t(device->bit_depth);
      switch (state.enhancement) {
        case 1: BrcamFrameEnhanceMode1(buffer.address, width, height, mono, wide, depth, diagonal, little); break;
        case 2: BrcamFrameEnhanceMode2(buffer.address, width, height, mono, wide, depth, diagonal, little); break;
        case 4: BrcamFrameEnhanceMode4(buffer.address, width, height, mono, wide, depth, diagonal, little); break;
        default: break;
      }
    }
  }
  if (saved) BrcamRestoreFrameStamp(buffer.address, stamp);
  return result;
}

int BrcamDevStreamOn(BrcamDevice* device) {
  if (stream_refused(device)) {
    BrcamSetError(device, BrcamControlOnlyHandle);
    return -1;
  }
  BrcamStreamFormat& state = device->stream_mode ? device->still : device->video;
  if (!device->streaming && state.pending) {
    const int result = BrcamDevProgramFormat(device, state);
    if (result < 0) {
      BrcamSetError(device, BrcamCannotSetupFrameFormat);
      return result;
    }
    state.pending = 0;
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  const int result = BrcamDevRequest(device, VIDIOC_STREAMON, &type);
  if (result < 0) {
    BrcamSetError(device, BrcamDriverFailed);
    return result;
  }
  device->streaming = 1;
  return 0;
}

int BrcamDevStreamOff(BrcamDevice* device) {
  if (stream_refused(device)) {
    BrcamSetError(device, BrcamControlOnlyHandle);
    return -1;
  }
  // Cleared first: a queueing call that starts now sees the stream off.
  device->streaming = 0;
  device->buffer_lock.acquire();
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  const int result = BrcamDevRequest(device, VIDIOC_STREAMOFF, &type);
  device->buffer_lock.release();
  if (result < 0) BrcamSetError(device, BrcamDriverFailed);
  return result;
}

int BrcamDevStreamStartHook(BrcamDevice*) { return 0; }
int BrcamDevStreamStopHook(BrcamDevice*) { return 0; }

int BrcamDevAddEventCallback(BrcamDevice* device, int event_bit, BrcamEventCallback function,
                             void* context) {
  if (event_bit < 0 || event_bit >= 64 || !function) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -22;
  }
  const int slot = device->events.add(function, context, event_bit);
  if (slot < 0) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -16;
  }
  const int result = BrcamDevStartEventThread(device);
  // A callback that no thread would ever call is not left registered.
  if (result < 0) device->events.remove(slot);
  return result;
}

int BrcamDevRemoveEventCallback(BrcamDevice* device, int slot) {
  if (slot < 0 || slot > 7) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -22;
  }
  device->events.remove(slot);
  return 0;
}

int BrcamDevStartEventThread(BrcamDevice* device) {
  // One caller starts the thread; the others find it running (or see the start fail).
  std::scoped_lock lock(device->event_mutex);
  if (device->event_running.load()) return 0;
  device->event_running = true;
  int error = fail_next_thread.exchange(0);
  if (!error) {
    try {
      device->event_thread = std::jthread(event_thread, device);
    } catch (const std::system_error& failure) {
      error = failure.code().value() ? failure.code().value() : EAGAIN;
    }
  }
  if (error) {
    device->event_running = false;
    BrcamSetError(device, BrcamNotEnoughResources);
    return -error;
  }
  return 0;
}

int BrcamDevStopEventThread(BrcamDevice* device) {
  // Woken and joined outside the lock, which a callback under way may need to register
  // another; a thread that registration started meanwhile is stopped in turn.
  int result = 0;
  while (true) {
    std::jthread thread;
    {
      std::scoped_lock lock(device->event_mutex);
      device->event_running = false;
      thread = std::move(device->event_thread);
    }
    if (!thread.joinable()) return result;
    thread.request_stop();
    result = BrcamDevRequest(device, brcam_request::event_wake, nullptr);
    thread.join();
  }
}
