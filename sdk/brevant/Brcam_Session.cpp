// Streaming session: the video and still channels with their worker threads, still mode,
// formats and rates, snapshot settings and hardware frame sequencing.

#include "sdk/brevant/Brcam_Session.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

#include "sdk/brevant/Brcam_Api.h"
#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/Brcam_Requests.h"

namespace {

// Runs capture on a video and a still channel that share one device: starting still capture pauses
// video, and ending it resumes video. A launched channel has a worker thread that queues driver
// buffers, takes filled ones back and passes each frame to callbacks and to a waiting caller. The
// caller registers its buffer under the channel's request lock, then sleeps on a semaphore that
// the worker releases. Sequence state has a mutex of its own, and the worker advances it before
// handing a frame out, so that the frame's place in the sequence can be looked up afterwards.
BrcamDevice* device_of(BrcamStreamChannel* channel) { return channel->session->device; }

// Copies a frame into a waiting caller's buffer.
void copy_out(uint8_t* destination, uint32_t* destination_length, const uint8_t* source,
              uint32_t length) {
  // With no destination only the length is reported.
  if (!destination) {
    if (destination_length) *destination_length = length;
    return;
  }
  if (destination_length) {
    // No more is copied than the caller has room for, yet the full frame length is reported, so a
    // caller can tell that its buffer was too small. Without a length pointer the whole frame is
    // copied and the buffer must be large enough.
    std::memcpy(destination, source, std::min(*destination_length, length));
    *destination_length = length;
  } else {
    std::memcpy(destination, source, length);
  }
}

// Runs on the worker thread, and so do the callbacks. The frame's memory belongs to a driver
// buffer that is queued again after this returns, so a callback that needs the data later must
// copy it.
void deliver(BrcamStreamChannel* channel, const BrcamDequeued& frame) {
  BrcamDevice* device = device_of(channel);
  const auto* source = static_cast<const uint8_t*>(BrcamDevBufferAddress(device, frame.index));
  const uint32_t length = frame.bytes;
  channel->last_length = int32_t(length);
  // Counted before the empty-frame test, because the worker works out how many buffers to queue
  // from this number.
  const int32_t number = channel->delivered.fetch_add(1) + 1;
  if (length < 1 || !source) return;

  BrcamSession* session = channel->session;
  bool tracking;
  {
    std::scoped_lock lock(session->sequence_mutex);
    // A capability of -1 means the state was never read and 0 that there is no sequencing. The
    // lock is released before BrcamSequenceTrack, which takes it itself.
    tracking = (session->sequence.flags & 2) && session->sequence.capability != 0 &&
               session->sequence.capability != -1 && session->sequence.length != 0;
  }
  if (tracking) BrcamSequenceTrack(session, source);

  for (const auto& callback : channel->raw.entries())
    if (callback.function) callback.function(callback.context, source, length);

  const uint32_t mode = channel->mode;
  channel->request_lock.acquire();
  if (mode == 4) {
    // The newest frame is kept in a copy of its own: the driver refills its buffer while a
    // caller may still be reading.
    if (channel->newest.size() < length) channel->newest.resize(length);
    std::memcpy(channel->newest.data(), source, length);
    channel->newest_length = length;
    channel->newest_number = number;
  }
  // The copy, the count and the signal happen under the request lock. A caller that gives up
  // clears its request under the same lock, so its buffer is not written to after it has returned.
  if (channel->pending) {
    copy_out(channel->destination, channel->destination_length, source, length);
    channel->pending -= 1;
    channel->delivered_signal.release();
  }
  channel->request_lock.release();

  // Conversion runs after the request lock is released, so a caller waiting for raw data is not
  // held up by it. The callbacks run only when the conversion succeeds.
  if (mode == 6 && !channel->colour.empty()) {
    channel->image_format.image_size = length;
    if (BrcamConvertRgb24(device, channel->colour.data(), source, &channel->image_format,
                          nullptr)) {
      for (const auto& callback : channel->rgb.entries())
        if (callback.function)
          callback.function(callback.context, channel->colour.data(),
                            uint32_t(channel->colour.size()), 0);
    }
  }
}

void post_started(BrcamStreamChannel* channel) {
  if (!channel->started_posted) {
    channel->started_posted = true;
    channel->started->release();
  }
}

// Keeps the driver supplied with buffers and delivers what comes back until keep_running is
// cleared or a buffer cannot be queued.
void worker(BrcamStreamChannel* channel) {
  BrcamDevice* device = device_of(channel);
  const int32_t n = channel->session->buffer_count;
  // Buffers the driver holds; a buffer is queued again only after the driver handed it back.
  std::vector<bool> held(size_t(std::max(n, 0)), false);
  bool queue_failed = false;
  while (channel->keep_running && !queue_failed) {
    // The count to reach is the frames received plus all the buffers. In mode 4 with more than two
    // buffers it is one lower after the first frame: with 4 buffers and 1 frame received it is 4,
    // already reached, so the driver holds 3.
    int32_t target = channel->delivered + n;
    if (channel->mode == 4 && channel->delivered != 0 && n > 2) target -= 1;
    while (channel->queued < target && channel->keep_running) {
      int32_t index = -1;
      for (int32_t k = 0; k < n && index < 0; ++k) {
        // The search starts at the next buffer in turn and skips those still with the driver,
        // since buffers need not come back in order.
        const int32_t candidate = (channel->queued + k) % n;
        if (!held[size_t(candidate)]) index = candidate;
      }
      if (index < 0) break;
      const int result = BrcamDevQueueBuffer(device, uint32_t(index), 0);
      // Posted after the first attempt even if it failed, as launch waits for this signal and
      // would otherwise never return.
      post_started(channel);
      if (result < 0) {
        queue_failed = true;
        break;
      }
      held[size_t(index)] = true;
      channel->queued += 1;
    }
    if (queue_failed) break;
    if (std::find(held.begin(), held.end(), true) != held.end() && channel->keep_running) {
      BrcamDequeued frame;
      const int result = BrcamDevDequeueBuffer(
          device, uint32_t(channel->delivered % std::max(n, 1)), &frame);
      // A wait that ran out is not a frame: nothing is counted, and the loop looks at keep_running
      // again.
      if (result == -110) continue;
      // A buffer the driver handed back, filled or flagged as bad, can be queued again.
      if (frame.returned && frame.index < held.size()) held[frame.index] = false;
      if (result < 0) {
        channel->last_length = -1;
        // A failed dequeue counts as received too, which raises the target so that a returned
        // buffer is queued again.
        channel->delivered += 1;
        // A driver that keeps failing is not asked again at full speed.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      deliver(channel, frame);
    }
  }
  // Covers a worker that is told to end before it tried to queue a buffer.
  post_started(channel);
}

// Stream on, worker thread, wait until the first buffer is queued.
int launch(BrcamStreamChannel* channel) {
  // The stream is turned on before the worker exists, so a failure here leaves no thread to end
  // and only the running mark to clear.
  BrcamDevice* device = device_of(channel);
  if (BrcamDevStreamOn(device) < 0) {
    channel->running = 0;
    return 0;
  }
  BrcamDevStreamStartHook(device);
  channel->keep_running = 1;
  // The counters start from zero together. A frame count left from an earlier run would make old
  // frames look new to BrcamChannelTakeFrame.
  channel->queued = 0;
  channel->delivered = 0;
  channel->request_lock.acquire();
  channel->consumed = 0;
  channel->newest_number = 0;
  channel->newest_length = 0;
  channel->request_lock.release();
  // A fresh semaphore for each launch, made before the thread that releases it.
  channel->started = std::make_unique<BrcamSemaphore>(0);
  channel->started_posted = false;
  try {
    channel->worker = std::thread(worker, channel);
  } catch (const std::system_error&) {
    channel->keep_running = 0;
    channel->running = 0;
    BrcamDevStreamOff(device);
    channel->started.reset();
    BrcamSetError(device, BrcamNotEnoughResources);
    return 0;
  }
  channel->started->acquire();
  return 1;
}

// Ends the worker: keep running off, stream off (which ends a dequeue in progress), join.
void end_worker(BrcamStreamChannel* channel) {
  BrcamDevice* device = device_of(channel);
  channel->keep_running = 0;
  BrcamDevStreamOff(device);
  // Waits for the worker, so it must not be reached from a frame callback, which runs on that very
  // thread. The semaphore is dropped only afterwards because the worker may still release it.
  if (channel->worker.joinable()) channel->worker.join();
  channel->started.reset();
  BrcamDevStreamStopHook(device);
}

bool set_video_mode(BrcamSession* session) {
  return BrcamDevSetStreamMode(session->device, 0) >= 0;
}

// The first two bytes of a frame hold its counter, in the device's byte order: 0x34, 0x12 is
// 0x1234 on a little-endian device and 0x3412 otherwise.
uint16_t frame_counter(const BrcamDevice* device, const void* frame) {
  const auto* bytes = static_cast<const uint8_t*>(frame);
  return BrcamDevIsLittleEndian16(device) ? uint16_t(bytes[0] | bytes[1] << 8)
                                          : uint16_t(bytes[0] << 8 | bytes[1]);
}

// Each address is 1024 plus a multiple of 16. BrcamSequenceBuildBlock relies on that for its cache
// slot: 1344 for property 50 gives slot 20. Other properties give -1 and cannot be sequenced.
int sequence_register(uint32_t property) {
  switch (property) {
    case 20: return 1184;
    case 40: return 1264;
    case 41: return 1280;
    case 42: return 1328;
    case 43: return 1296;
    case 44: return 1312;
    case 50: return 1344;
    case 51: return 1360;
    case 52: return 1376;
    case 53: return 1392;
    case 54: return 1408;
    case 55: return 1424;
    case 56: return 1440;
    case 100: return 1552;
    case 110: return 1712;
    case 116: return 1808;
    case 120: return 1872;
    case 172: return 2160;
    case 173: return 2176;
    case 189: return 2320;
    case 190: return 2336;
    default: return -1;
  }
}

// Reads the state when it was never read; false when the camera has no sequencing.
int32_t sequence_capability(BrcamSession* session) {
  int32_t capability;
  {
    std::scoped_lock lock(session->sequence_mutex);
    capability = session->sequence.capability;
  }
  // Only -1 leads to a read. A failed read stores 0, so it is not repeated by this function. The
  // lock is not held here, as the refresh takes it.
  if (capability == -1) {
    BrcamSequenceRefresh(session, nullptr);
    std::scoped_lock lock(session->sequence_mutex);
    capability = session->sequence.capability;
  }
  return capability;
}

int still_trigger(BrcamSession* session) { return BrcamSessionSoftwareTrigger(session); }

}  // namespace

// Creates the session on first use and returns the same one afterwards. The device owns it, and
// the lock keeps two first callers from making two.
BrcamSession* BrcamSessionForDevice(BrcamDevice* device) {
  if (!device) return nullptr;
  std::scoped_lock lock(device->session_mutex);
  if (device->session) return device->session.get();
  try {
    device->session = std::make_unique<BrcamSession>();
  } catch (const std::bad_alloc&) {
    BrcamSetError(device, BrcamNotEnoughResources);
    return nullptr;
  }
  BrcamSession* session = device->session.get();
  session->device = device;
  BrcamChannelInit(&session->video, session, 0);
  BrcamChannelInit(&session->still, session, 1);
  // A control-only or reduced device gets no streaming buffers, whatever its list holds.
  session->buffer_count = (device->control_only || device->reduced) ? 0 : int32_t(device->buffers.size());
  session->hardware_trigger = 0;
  session->sequence = {};
  session->sequence.capability = -1;
  session->cancel = 0;
  // The value 1 marks a register that was not read yet. Stored words have their low 16 bits
  // cleared, so a real one is never 1.
  std::fill(std::begin(session->registers), std::end(session->registers), 1);
  session->focus.device = device;
  session->focus.step = BrcamAutoFocusStep;
  session->clock = BrcamMilliseconds;
  session->sleep = BrcamSleepMilliseconds;
  return session;
}

// Frees the session and its device. The channels are stopped and the focus thread joined first,
// because all of them use the device.
void BrcamSessionFree(BrcamSession* session) {
  if (!session) return;
  BrcamDevice* device = session->device;
  if (session->video.running) BrcamChannelStop(&session->video);
  if (session->still.running) BrcamChannelStop(&session->still);
  if (session->focus.thread_started) session->focus.thread.join(-1);
  std::unique_ptr<BrcamSession> owned;
  {
    std::scoped_lock lock(device->session_mutex);
    // The session is taken out of the device so that it outlives it. The lock ends with this
    // block, before the device that contains the mutex is freed.
    owned = std::move(device->session);
  }
  BrcamDevFree(device);
  for (BrcamStreamChannel* channel : {&owned->video, &owned->still}) {
    if (channel->paused) channel->paused = 0;
    channel->colour.clear();
  }
}

// Mode 0 stops and succeeds even when nothing runs; the only other modes accepted are 1, 4 and 6.
// If video is paused for still capture, the start is only recorded and takes effect on resume.
int BrcamSessionVideoControl(BrcamSession* session, uint32_t mode) {
  if (mode == 0) {
    if (session->video.running) BrcamChannelStop(&session->video);
    return 1;
  }
  if (mode != 1 && mode != 4 && mode != 6) return 0;
  if (!set_video_mode(session)) return 0;
  return BrcamChannelStart(&session->video, mode);
}

// Switches the device between the channels. Every failure after video was paused must resume it,
// or the video channel would stay paused.
int BrcamSessionStillControl(BrcamSession* session, uint32_t mode) {
  {
    bool active;
    {
      std::scoped_lock lock(session->sequence_mutex);
      active = session->sequence.flags & 2;
    }
    if (active && mode != 0) BrcamSequenceRefresh(session, nullptr);
  }
  if (mode == 0) {
    if (session->still.running) BrcamChannelStop(&session->still);
    // If the device will not go back to video mode, the running video channel is stopped, so that
    // the resume below does not launch it in the wrong mode.
    if (session->video.running && !set_video_mode(session)) BrcamChannelStop(&session->video);
    set_video_mode(session);
    BrcamChannelResume(&session->video);
    return 1;
  }
  if (mode != 1 && mode != 4 && mode != 6) return 0;
  // The pause succeeds even for a video channel that is not running, and fails if it is already
  // paused, so still mode cannot be entered twice.
  if (session->still.running || !BrcamChannelPause(&session->video)) return 0;
  // Stream mode 1 is for a hardware trigger, 2 for the other stills.
  if (BrcamDevSetStreamMode(session->device, session->hardware_trigger ? 1 : 2) < 0) {
    BrcamChannelResume(&session->video);
    return 0;
  }
  if (BrcamChannelStart(&session->still, mode)) return 1;
  if (session->video.running && !set_video_mode(session)) BrcamChannelStop(&session->video);
  BrcamChannelResume(&session->video);
  return 0;
}

// Sets a format and, for video, a frame rate; returns 1 or 0. A running channel is refused, and a
// null format leaves the current one in place.
int BrcamSessionApplyFormat(BrcamSession* session, bool still, const BrcamFormat* format,
                            float rate) {
  BrcamDevice* device = session->device;
  BrcamStreamChannel& channel = still ? session->still : session->video;
  if (channel.running) {
    BrcamSetError(device, BrcamBusy);
    return 0;
  }
  if (format) {
    const BrcamFormat copy = *format;
    const int result =
        still ? BrcamDevSetStillFormat(device, copy) : BrcamDevSetVideoFormat(device, copy);
    if (result < 0) return 0;
  }
  // Written this way round so that a NaN rate is skipped as well as zero and negative ones.
  if (still || !(rate > 0)) return 1;
  const uint32_t c = BrcamDevVideoPixelCount(device);
  if (c == 0) return 0;
  // The device counts the rate in units of 1024 pixels per second: 640 by 480 at 30 frames is
  // 307200 * 30 / 1024 = 9000. The pixel count is read after the format is set, because it depends
  // on it.
  uint32_t value = uint32_t(double(c) * (double(rate) / 1024));
  const int count = BrcamDevFrameRateCount(device);
  if (count > 0) {
    std::vector<uint32_t> listed;
    try {
      listed.resize(size_t(count));
    } catch (const std::bad_alloc&) {
      listed.clear();
    }
    if (!listed.empty() && BrcamDevListFrameRates(device, count, listed.data()) >= 0) {
      // A listed rate within one unit replaces the computed one, so that the fraction cut off
      // above does not miss it. If the list cannot be had, the computed number is used.
      for (uint32_t u : listed)
        if (int64_t(value) - 2 < int64_t(u) && int64_t(u) < int64_t(value) + 2) {
          value = u;
          break;
        }
    }
  }
  return BrcamDevSetFrameRate(device, value) >= 0 ? 1 : 0;
}

// The rate is given for video only. If it cannot be read, the call fails and the caller's format
// is left untouched.
int BrcamSessionReadFormat(BrcamSession* session, bool still, BrcamFormat* format, float* rate) {
  BrcamDevice* device = session->device;
  BrcamFormat read{};
  if (still) BrcamDevGetStillFormat(device, &read);
  else BrcamDevGetVideoFormat(device, &read);
  if (!still && rate) {
    const uint32_t c = BrcamDevVideoPixelCount(device);
    uint32_t r = 0;
    if (c == 0 || BrcamDevGetFrameRate(device, &r) < 0) return 0;
    *rate = float(double(r) * 1024 / c);
  }
  if (format) *format = read;
  return 1;
}

// Returns how many rates there are, even when fewer were asked for, so a caller can ask with no
// array first and then provide room.
int BrcamSessionFrameRates(BrcamSession* session, int count, float* rates) {
  BrcamDevice* device = session->device;
  const uint32_t c = BrcamDevVideoPixelCount(device);
  if (c == 0) return -1;
  const int number = BrcamDevFrameRateCount(device);
  if (number <= 0 || count <= 0 || !rates) return number;
  const int wanted = std::min(count, number);
  std::vector<uint32_t> values;
  try {
    values.resize(size_t(wanted));
  } catch (const std::bad_alloc&) {
    return -12;
  }
  const int result = BrcamDevListFrameRates(device, wanted, values.data());
  if (result < 0) return result;
  for (int i = 0; i < wanted; ++i) rates[i] = float(double(values[size_t(i)]) * 1024 / c);
  return number;
}

// The still format comes first, and nothing else is changed if it is refused, for example because
// the still channel is running. The results of the property writes are not looked at.
int BrcamSessionApplySnapshot(BrcamSession* session, const BrcamSnapshotSettings& settings) {
  if (!BrcamSessionApplyFormat(session, true, &settings.still_format, 0)) return 0;
  BrcamDevice* device = session->device;
  // Bit 0 moves to bit 31 and the other bits stay: 0x3 becomes 0x80000002.
  const uint32_t strobe =
      (settings.strobe_flags & ~1u) | ((settings.strobe_flags & 1u) ? 0x80000000u : 0u);
  // The strobe word goes to the device as it is: bit 31 has no place in the interface's
  // flags, which are shifted by 16 bits.
  BrcamDevSetProperty(device, 56, BrcamPropertyValueToRaw(56, settings.strobe_delay), strobe);
  BrcamWriteProperty(device, 50, 0, settings.exposure);
  BrcamWriteProperty(device, 51, 0, settings.gain);
  // The colour gains do not follow the ids in number order: 52 takes gain 1, 53 gain 3, 54 gain 4
  // and 55 gain 2.
  BrcamWriteProperty(device, 52, 0, settings.colour_gain_1);
  BrcamWriteProperty(device, 53, 0, settings.colour_gain_3);
  BrcamWriteProperty(device, 54, 0, settings.colour_gain_4);
  BrcamWriteProperty(device, 55, 0, settings.colour_gain_2);
  BrcamWriteProperty(device, 100, 0, settings.delay);
  BrcamWriteProperty(device, 63, 0, float(settings.shutter_value));
  session->still.timeout_ms = int32_t(settings.timeout_ms);
  // Used later, when still mode picks its stream mode and when a sequence grab decides whether to
  // trigger by software.
  session->hardware_trigger = settings.hardware_trigger ? 1 : 0;
  return 1;
}

// The flag is set before the wake, so that a grab that goes on after waking finds it. A caller
// woken without a frame gets 0, as after a timeout.
int BrcamSessionCancel(BrcamSession* session, bool still) {
  session->cancel = 1;
  BrcamChannelWake(still ? &session->still : &session->video);
  return 1;
}

int BrcamSessionSoftwareTrigger(BrcamSession* session) {
  return BrcamDevSoftwareTrigger(session->device) >= 0 ? 1 : 0;
}

void BrcamChannelInit(BrcamStreamChannel* channel, BrcamSession* session, uint32_t kind) {
  channel->kind = kind;
  channel->session = session;
  channel->running = 0;
  channel->paused = 0;
  channel->keep_running = 0;
  channel->queued = channel->delivered = 0;
  channel->consumed = 0;
  channel->last_length = 0;
  channel->raw.clear();
  channel->rgb.clear();
  channel->timeout_ms = 2000;
  channel->image_format = {};
  channel->image_format.size = 52;
  channel->colour.clear();
}

// Buffers that the worker writes to are made before it starts. The start fails if the channel runs
// already or memory is short.
int BrcamChannelStart(BrcamStreamChannel* channel, uint32_t mode) {
  if (channel->running) return 0;
  if (mode != 1 && mode != 4 && mode != 6) return 0;
  BrcamDevice* device = device_of(channel);
  if (mode == 6) {
    if (BrcamCreateColourPipeline(device) < 0) return 0;
    channel->image_format = {};
    channel->image_format.size = 52;
    if (BrcamDevGetImageFormat(device, int(channel->kind), &channel->image_format) < 0) return 0;
    // 24-bit rows of exactly three bytes per pixel, as the conversion writes them.
    const uint64_t bytes =
        uint64_t(channel->image_format.height) * uint64_t(channel->image_format.width) * 3;
    try {
      channel->colour.assign(size_t(bytes), 0);
    } catch (const std::bad_alloc&) {
      BrcamSetError(device, BrcamNotEnoughResources);
      return 0;
    }
  }
  if (mode == 4) {
    // Room for the newest frame, made once here so that frames allocate nothing.
    size_t largest = 0;
    for (uint32_t i = 0; i < device->buffers.size(); ++i)
      largest = std::max(largest, BrcamDevBufferLength(device, i));
    try {
      channel->request_lock.acquire();
      channel->newest.resize(largest);
      channel->request_lock.release();
    } catch (const std::bad_alloc&) {
      // The exception skipped the release above; without this one the next user of the lock would
      // wait for ever.
      channel->request_lock.release();
      BrcamSetError(device, BrcamNotEnoughResources);
      return 0;
    }
  }
  channel->mode = mode;
  channel->running = 1;
  // A paused channel is only marked as running; BrcamChannelResume launches it later with the mode
  // stored here.
  if (channel->paused) return 1;
  return launch(channel);
}

void BrcamChannelStop(BrcamStreamChannel* channel) {
  if (!channel->running) return;
  channel->running = 0;
  // Wakes a caller waiting for a frame, which would otherwise sit out its whole timeout, or for
  // ever with none.
  channel->delivered_signal.release();
  if (channel->paused) {
    // A paused channel has no worker to end. Clearing the mark also keeps a later resume from
    // launching it.
    channel->paused = 0;
  } else {
    end_worker(channel);
  }
  // Only after the worker has ended, since it writes converted pictures into this buffer.
  channel->colour.clear();
}

// Ends the worker but leaves the running mark set, which is how the resume knows that it must
// launch again.
int BrcamChannelPause(BrcamStreamChannel* channel) {
  if (channel->paused) return 0;
  if (channel->running) end_worker(channel);
  channel->paused = 1;
  return 1;
}

// Returns 0 if the channel was not paused or the launch failed, and 1 for a channel that has
// nothing to launch.
int BrcamChannelResume(BrcamStreamChannel* channel) {
  if (!channel->paused) return 0;
  channel->paused = 0;
  if (!channel->running) return 1;
  return launch(channel);
}

// Waits for one frame and copies it to the caller. The channel has room for a single request, so
// only one caller may take frames from it at a time.
int BrcamChannelTakeFrame(BrcamStreamChannel* channel, void* buffer, uint32_t* length,
                          BrcamTriggerStep trigger) {
  BrcamDevice* device = device_of(channel);
  if (!channel->running) {
    BrcamSetError(device, BrcamNotStreaming);
    return 0;
  }
  auto* destination = static_cast<uint8_t*>(buffer);
  channel->request_lock.acquire();
  // In mode 4 a frame newer than the last one taken is served at once from the kept copy. The
  // trigger is still fired, after the copy.
  if (channel->mode == 4 && channel->newest_number > channel->consumed) {
    copy_out(destination, length, channel->newest.data(), channel->newest_length);
    channel->consumed = channel->newest_number;
    channel->request_lock.release();
    if (trigger) trigger(channel->session);
    return 1;
  }
  // Signals left over from a wake or a late frame are used up first, or the wait below would end
  // at once. This happens under the lock and before the request is made, so the signal for this
  // request cannot be lost.
  while (channel->delivered_signal.try_acquire()) {
  }
  channel->destination_length = length;
  channel->destination = destination;
  channel->pending = 1;
  channel->request_lock.release();

  // Fired only once the request is in place, so that the frame it causes cannot arrive before
  // anyone waits for it.
  if (trigger) trigger(channel->session);

  // A timeout of -1 waits without limit and 0 only looks; other values are milliseconds.
  const int32_t timeout = channel->timeout_ms;
  if (timeout == -1) channel->delivered_signal.acquire();
  else if (timeout == 0) (void)channel->delivered_signal.try_acquire();
  else (void)channel->delivered_signal.try_acquire_for(std::chrono::milliseconds(timeout));

  channel->request_lock.acquire();
  // The request decides, not the wait: a wake gives a signal without a frame, and a frame can
  // arrive between the timeout and this lock.
  const bool served = channel->pending == 0;
  if (served) channel->consumed = channel->delivered;
  else BrcamSetError(device, BrcamTimeout);
  // Withdraws the request, so the worker no longer holds pointers into the caller's memory.
  channel->pending = 0;
  channel->destination = nullptr;
  channel->destination_length = nullptr;
  channel->request_lock.release();
  return served ? 1 : 0;
}

void BrcamChannelWake(BrcamStreamChannel* channel) { channel->delivered_signal.release(); }

// Reads the whole state from the camera before taking the lock, so the worker is not held up by
// the transfer. The copy, if wanted, is filled after a failure as well.
int BrcamSequenceRefresh(BrcamSession* session, BrcamSequenceState* copy) {
  BrcamSequenceState read;
  const int result =
      BrcamDevVendorReadEx(session->device, brcam_request::code_sequencing, 0x2000, 0,
                           sizeof read, &read);
  std::scoped_lock lock(session->sequence_mutex);
  if (result < 0) {
    // A failed read is recorded as a camera without sequencing.
    session->sequence.capability = 0;
    if (copy) *copy = session->sequence;
    return 0;
  }
  const BrcamSequenceState before = session->sequence;
  // The host's own counter and position are kept unless this is the first read or a sequence is
  // active while the device streams; in those cases the camera's numbers are taken over.
  if (before.capability != -1 && (!(before.flags & 2) || !session->device->streaming)) {
    read.expected = before.expected;
    read.position = before.position;
  }
  session->sequence = read;
  if (copy) *copy = read;
  return 1;
}

int BrcamSequenceSetLength(BrcamSession* session, uint32_t length) {
  const int32_t capability = sequence_capability(session);
  if (capability == 0) {
    BrcamSetError(nullptr, BrcamNotAvailable);
    return 0;
  }
  // A positive capability is the largest length the camera takes.
  if (capability > 0 && length > uint32_t(capability)) {
    BrcamSetError(session->device, BrcamInvalidParameter);
    return 0;
  }
  if (BrcamDevVendorWriteEx(session->device, brcam_request::code_sequencing, 0x2004, 0, 4,
                            &length) < 0)
    return 0;
  std::scoped_lock lock(session->sequence_mutex);
  // The stored length follows only after the camera accepted the new one.
  session->sequence.length = length;
  return 1;
}

// Builds the bytes that load one frame's settings. A first pass checks all entries, including
// those for other frames, before a second one writes. With strict set an entry for another frame
// is an error; otherwise it is left out.
bool BrcamSequenceBuildBlock(BrcamSession* session, uint32_t frame, bool strict,
                             bool range_check, uint32_t count, const BrcamSequenceEntry* entries,
                             std::vector<uint8_t>* block) {
  BrcamDevice* device = session->device;
  uint32_t length;
  {
    std::scoped_lock lock(session->sequence_mutex);
    length = session->sequence.length;
  }
  uint32_t matching = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const BrcamSequenceEntry& entry = entries[i];
    // This test and the later one together accept only a size of 20. The kind is checked in
    // between, so an entry of size 12 with a wrong kind reports the kind.
    if (entry.size < 8 || entry.size > 20) {
      BrcamSetError(device, BrcamSequenceEntrySize);
      return false;
    }
    if (range_check && entry.frame >= length) {
      BrcamSetError(device, BrcamSequenceFrameOutside);
      return false;
    }
    if (entry.frame != frame && strict) {
      BrcamSetError(device, BrcamSequenceFrameOutside);
      return false;
    }
    if (entry.kind != 1) {
      BrcamSetError(device, BrcamSequenceEntryKind);
      return false;
    }
    if (entry.size < 20) {
      BrcamSetError(device, BrcamSequenceEntrySize);
      return false;
    }
    if (entry.frame == frame) ++matching;
  }
  block->clear();
  // Nothing for this frame is a success with an empty block, which the loader turns into a
  // clearing write.
  if (matching == 0) return true;
  const auto put16 = [&](uint32_t v) {
    block->push_back(uint8_t(v));
    block->push_back(uint8_t(v >> 8));
  };
  const auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put16(matching);
  // The total size: four bytes of head and 16 for each entry, so two entries give 36.
  put16(16 * matching + 4);
  for (uint32_t i = 0; i < count; ++i) {
    const BrcamSequenceEntry& entry = entries[i];
    if (entry.frame != frame) continue;
    const int reg = sequence_register(entry.property);
    bool accepted = false;
    if (reg >= 1024 && reg <= 2623) {
      // Whether a register can be sequenced is asked once and remembered for the session. A failed
      // read is remembered as 0 and refuses the property from then on.
      int32_t& cached = session->registers[(reg - 1024) / 16];
      if (cached == 1) {
        uint32_t word = 0;
        if (BrcamDevVendorReadEx(device, brcam_request::code_sequencing, uint16_t(reg), 0, 4,
                                 &word) < 0)
          word = 0;
        cached = int32_t(word & 0xFFFF0000u);
      }
      accepted = uint32_t(cached) & 0x08000000u;
    }
    if (!accepted) {
      BrcamSetError(device, BrcamNotSequenceable);
      return false;
    }
    put16(1);
    put16(16);
    put16(uint32_t(reg));
    put16(8);
    // The entry's flags are moved down by 16 bits for the camera's word, and the value is
    // converted to the property's raw number.
    put32(uint32_t(entry.flags) >> 16);
    put32(uint32_t(BrcamPropertyValueToRaw(entry.property, entry.value)));
  }
  return true;
}

// Replaces the settings of one sequence frame. The frame number must lie below a positive
// capability; a count of 0 clears the frame.
int BrcamSequenceLoadEntries(BrcamSession* session, uint32_t frame, bool strict,
                             bool range_check, uint32_t count,
                             const BrcamSequenceEntry* entries) {
  const int32_t capability = sequence_capability(session);
  if (capability == 0) {
    BrcamSetError(nullptr, BrcamNotAvailable);
    return 0;
  }
  if (capability > 0 && frame >= uint32_t(capability)) {
    BrcamSetError(nullptr, BrcamInvalidParameter);
    return 0;
  }
  if (count && !entries) {
    BrcamSetError(session->device, BrcamInvalidParameter);
    return 0;
  }
  std::vector<uint8_t> block;
  // The block is complete before the first write, so a bad entry is refused with the camera's
  // frame selection unchanged.
  if (!BrcamSequenceBuildBlock(session, frame, strict, range_check, count, entries, &block))
    return 0;
  BrcamDevice* device = session->device;
  // The frame is selected first; the block written next carries no frame number of its own.
  if (BrcamDevVendorWriteEx(device, brcam_request::code_sequencing, 0x203C, 0, 4, &frame) < 0)
    return 0;
  if (block.empty()) {
    const uint32_t zero = 0;
    return BrcamDevVendorWriteEx(device, brcam_request::code_sequencing, 0x2040, 0, 4, &zero) >= 0;
  }
  return BrcamDevVendorWriteEx(device, brcam_request::code_sequencing, 0x2040, 0,
                               uint32_t(block.size()), block.data()) >= 0;
}

// Refreshes first, so that the availability test uses the camera's present answer and not an old
// one.
int BrcamSequenceControl(BrcamSession* session, uint32_t control, uint32_t argument) {
  BrcamSequenceRefresh(session, nullptr);
  {
    std::scoped_lock lock(session->sequence_mutex);
    if (session->sequence.capability == 0) {
      BrcamSetError(nullptr, BrcamNotAvailable);
      return 0;
    }
  }
  const uint32_t words[2] = {argument, control};
  if (BrcamDevVendorWriteEx(session->device, brcam_request::code_sequencing, 0x200C, 0, 8,
                            words) < 0)
    return 0;
  if (control & 2) BrcamSequenceRefresh(session, nullptr);
  std::scoped_lock lock(session->sequence_mutex);
  // Stored last, because a refresh replaces the whole state, flags included.
  session->sequence.flags = control;
  return 1;
}

// Advances the position by the frames the camera counted, not by those received. If 10 was
// expected and 12 arrives, d is 2, the position moves on by 3 and 13 is expected next.
void BrcamSequenceTrack(BrcamSession* session, const void* frame) {
  const uint32_t c = frame_counter(session->device, frame);
  std::scoped_lock lock(session->sequence_mutex);
  BrcamSequenceState& state = session->sequence;
  // Counters wrap at 65536: the step is the difference modulo 65536, and a step backwards
  // (above half the range) means the camera left the sequence.
  const uint32_t d = (c - state.expected) & 0xFFFF;
  if (d > 0x7FFF) {
    state.flags = 0;
    return;
  }
  state.expected = (c + 1) & 0xFFFF;
  state.position += d + 1;
  if (state.length && state.position >= state.length) {
    // With bit 31 set the sequence repeats and the position starts over; otherwise bit 1 is
    // cleared, which makes the worker stop tracking.
    if (state.flags & 0x80000000u) state.position %= state.length;
    else state.flags &= ~2u;
  }
}

// Finds a frame's place by counting back from the newest tracked one, so it still works when more
// frames arrived in the meantime.
int BrcamSequenceFrameIndex(BrcamSession* session, const void* frame) {
  std::scoped_lock lock(session->sequence_mutex);
  const BrcamSequenceState& state = session->sequence;
  if (state.capability == 0) {
    BrcamSetError(nullptr, BrcamNotAvailable);
    return -1;
  }
  if (state.capability == -1 || state.length == 0) {
    BrcamSetError(nullptr, BrcamNotInSequence);
    return -1;
  }
  const uint32_t c = frame_counter(session->device, frame);
  const uint32_t back = (state.expected - c) & 0xFFFF;  // frames since this one
  // A distance of 0 means the frame was not tracked yet, and one above half the counter range that
  // it lies ahead.
  if (back == 0 || back > 0x7FFF) {
    BrcamSetError(session->device, BrcamNotInSequence);
    return -1;
  }
  const uint64_t length = state.length;
  // The length is added first so that the unsigned subtraction cannot fall below zero. With length
  // 8, position 0 and a frame 1 back, the result is 7.
  return int(((length + state.position) - back % length) % length);
}

// Takes frames from the still channel, which must be running, and checks that they come in
// sequence order. It stops at the first failure and leaves the buffers filled so far as they are.
int BrcamSequenceGrab(BrcamSession* session, uint32_t count, void* const* buffers,
                      uint32_t first_index) {
  uint32_t length;
  {
    std::scoped_lock lock(session->sequence_mutex);
    if (session->sequence.capability == 0) {
      BrcamSetError(nullptr, BrcamNotAvailable);
      return 0;
    }
    if (session->sequence.capability == -1 || session->sequence.length == 0) {
      BrcamSetError(nullptr, BrcamNotInSequence);
      return 0;
    }
    length = session->sequence.length;
  }
  if (!buffers) {
    BrcamSetError(session->device, BrcamInvalidParameter);
    return 0;
  }
  session->cancel = 0;
  uint32_t index = first_index;
  int result = 1;
  for (uint32_t i = 0; i < count; ++i) {
    if (session->cancel) {
      BrcamSetError(session->device, BrcamSequenceCancelled);
      return 0;
    }
    // One software trigger starts the whole sequence, so only the first take fires it, and none
    // does when the hardware triggers.
    const bool trigger = i == 0 && !session->hardware_trigger;
    // No length is passed, so each buffer must hold a full frame.
    result = BrcamChannelTakeFrame(&session->still, buffers[i], nullptr,
                                   trigger ? still_trigger : nullptr);
    if (!result) return 0;
    if (BrcamSequenceFrameIndex(session, buffers[i]) != int(index)) {
      BrcamSetError(session->device, BrcamSequenceOutOfOrder);
      return 0;
    }
    // After the last frame of the sequence the expected index goes back to 0, so a grab can run
    // over the end.
    index = index + 1 == length ? 0 : index + 1;
  }
  return result;
}
