// Streaming of the handle: the start forms and their start and stop steps, the grabber and
// fill-buffer threads with the pool of three frame nodes, push delivery to the caller's data
// callbacks, and pull delivery through the queue of frame buffers that start allocates.
//
// The grabber reads raw frames through the control layer into free nodes and queues them; the
// fill-buffer thread processes each ready node into an output buffer and hands it on. The run
// state ends both loops; every wait is a timed wait on an auto-reset event, so a stop never
// waits for more than one wait's time.

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Low_Latency.h"
#include "libperiluxprocam/Model_Registry.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Software_Binning.h"
#include "libperiluxprocam/Zelcam_Log.h"
#include "libperiluxprocam/Zelcam_Result.h"

namespace zel {
namespace {

// The shared length of most timed waits here. Each waiter tests its condition again after waking,
// so a signal that comes too early or is lost costs at most this delay.
constexpr int kWaitMs = 100;
constexpr uint64_t kFlagFan = 0x10000;
constexpr uint64_t kFlagSingleTrigger = 0x200000;  // one frame per trigger
// Two bits that count only together: stop compares the masked flags with the whole constant, so a
// model with just one of them set does not get the cooler call.
constexpr uint64_t kFlagCoolerControl = 0x20000 | 0x80;
constexpr uint64_t kFlagEventPipe = 0x40000000000;
constexpr uint64_t kFlagFocusMotor = 0x2000000000;

// Indexed by the control layer's output_format. Codes 1 and 4 are the 48-bit and 16-bit outputs,
// the two that start refuses when still_table_differs.
constexpr uint32_t kOutputBits[5] = {24, 48, 32, 8, 16};

// What the aux callback is given: the raw frame, its rectangle or none, its pixel code.
using Aux_Frame_Callback = void (*)(const void* raw, const Pixel_Rect* rect, int pixel_code,
                                    void* context);

// Rows are padded to a multiple of four bytes. Five pixels of 24 bits are 120 bits; (120 + 31) /
// 32 gives 4 words, so 16 bytes instead of 15. The widening to size_t comes before the
// multiplication, which keeps it from wrapping at 32 bits.
size_t row_bytes(uint32_t width, uint32_t bits) {
  return (static_cast<size_t>(width) * bits + 31) / 32 * 4;
}

}  // namespace

// Falls back to 24 bits without a control layer or with a code past the table, so callers never
// index outside kOutputBits.
uint32_t BaseImpl::output_bits() const {
  const uint32_t code = control_ ? control_->output_format : 0;
  return code < 5 ? kOutputBits[code] : 24;
}

// Both orientations are needed because padding makes them differ. A 5 x 3 image at 24 bits takes
// 16 * 3 = 48 bytes upright but 12 * 5 = 60 turned, so 60 is returned. With option4 each pixel is
// given 8 bytes, whatever the output format.
size_t BaseImpl::output_buffer_bytes() const {
  int w = 0, h = 0;
  const_cast<BaseImpl*>(this)->get_Size(&w, &h);
  const auto uw = static_cast<uint32_t>(std::max(w, 0)), uh = static_cast<uint32_t>(std::max(h, 0));
  const uint32_t bits = option4 ? 64 : output_bits();
  // Either orientation: a quarter turn swaps the rows.
  return std::max(row_bytes(uw, bits) * uh, row_bytes(uh, bits) * uw);
}

// Reached from the grabber, fill-buffer and event threads. Without the callback queue the caller's
// function runs right here, on the calling thread, and holds that thread up until it returns; with
// the queue only the code is stored and thread_callback makes the call. Callers must therefore not
// hold a lock that the callback could need.
void BaseImpl::dispatch(unsigned event) {
  ZEL_LOG_TRACE("%s: %u", "EVENT_CALLBACK", event);
  if (!dispatcher_ || !event_callback) return;
  if (!callback_queue_on_) {
    event_callback(event, event_context);
    return;
  }
  {
    std::scoped_lock lock(callback_lock_);
    // A slow event callback must not make the queue grow without end: the oldest code goes.
    if (callback_events_.size() >= kCallbackQueueMax) {
      callback_events_.pop_front();
      // One line is logged per overflow, not per lost event. The flag is cleared when
      // thread_callback next finds the queue empty.
      if (!callback_overflow_logged_) {
        ZEL_LOG_ERROR("%s: queue full, oldest event dropped", "EVENT_CALLBACK");
        callback_overflow_logged_ = true;
      }
    }
    callback_events_.push_back(event);
  }
  callback_wait_.Signal();
}

void BaseImpl::thread_callback() {
  thread_ids[3] = pthread_self();
  ZEL_LOG_TRACE("%s: <--", "thread_callback");
  while (run_state != 0) {
    unsigned event = 0;
    bool have = false;
    {
      std::scoped_lock lock(callback_lock_);
      if (!callback_events_.empty()) {
        event = callback_events_.front();
        callback_events_.pop_front();
        have = true;
      } else {
        callback_overflow_logged_ = false;  // drained: a new overflow is worth a line again
      }
    }
    if (!have) {
      callback_wait_.Wait(kWaitMs);
      continue;
    }
    // Called with callback_lock_ released, so other threads can go on queueing events however long
    // the callback takes. Events still queued when run_state becomes 0 are not delivered;
    // stop_step clears them.
    event_callback(event, event_context);
  }
  ZEL_LOG_TRACE("%s: -->", "thread_callback");
}

void BaseImpl::thread_event() {
  thread_ids[2] = pthread_self();
  ZEL_LOG_TRACE("%s: <--", "thread_event");
  uint8_t message[256];
  while (run_state != 0) {
    // Each read waits up to a second for the camera; a failed one is tried again.
    const HRESULT n = read_Pipe(1, message, sizeof message);
    // The read may have blocked for a while, so the run state is tested again before a message is
    // acted on or a failed read is retried.
    if (run_state == 0) break;
    if (n <= 0) {
      // A read that fails or ends at once must not turn the loop into a spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (message[0] == 0xFF) continue;
    // On a model with this flag the content of the message does not matter: it only prompts a
    // fresh read of the motor state. Event 132 goes out when that state differs from the last one
    // seen, so repeated messages with an unchanged state stay silent. Such a model never reaches
    // the switch below.
    if (has_flag(kFlagFocusMotor)) {
      const uint16_t state = transport_->ModelHook45();
      ZEL_LOG_TRACE("%s: CheckMotorState, %hu", "thread_event", state);
      if (state != motor_state_) {
        motor_state_ = state;
        dispatch(132);
      }
      continue;
    }
    // The value sits unaligned behind the code byte, hence the memcpy, and is copied only if all
    // five bytes arrived. It is used for the trace alone; a short message still raises its event,
    // with 0 in the log.
    uint32_t value = 0;
    if (n >= 5) std::memcpy(&value, message + 1, sizeof value);
    switch (message[0]) {
      case 1:
        ZEL_LOG_TRACE("%s: expo start, %u", "thread_event", value);
        dispatch(0x4000);
        break;
      case 2:
        ZEL_LOG_TRACE("%s: expo stop, %u", "thread_event", value);
        dispatch(0x4001);
        break;
      case 3:
        ZEL_LOG_TRACE("%s: trigger allow", "thread_event");
        dispatch(0x4002);
        break;
      default:
        break;
    }
  }
  ZEL_LOG_TRACE("%s: -->", "thread_event");
}

// Rebuilds the pool from nothing, wherever the nodes were before. The loop runs backwards so that
// node 0 ends up at the head of the free list. Each node keeps the frame buffer of its own index,
// a pairing the grabber relies on when it works out the buffer from the node's position.
void BaseImpl::reset_nodes() {
  std::scoped_lock lock(pool_lock_);
  ready_nodes_.clear();
  free_nodes_ = nullptr;
  for (size_t i = nodes_.size(); i-- > 0;) {
    Frame_Node& n = nodes_[i];
    n.frame = Frame_Record{};
    // 12 is one past the format tables, so a node that has not been filled yet can't index them:
    // the lookups test for code < 12.
    n.frame.pixel_format = 12;
    n.frame.pixels = n.frame.receive = frame_buffers[i].get();
    n.roi = Roi{};
    n.next = free_nodes_;
    free_nodes_ = &n;
  }
}

HRESULT BaseImpl::start(PZELCAM_DATA_CALLBACK v1, PZELCAM_DATA_CALLBACK_V2 v2,
                        PZELCAM_DATA_CALLBACK_EXT ext, PZELCAM_BUFFER_SUPPLIER, void* context,
                        PZELCAM_EVENT_CALLBACK event, void* event_ctx, int paused) {
  ZEL_LOG_TRACE("%s", "start");
  // The refusals up to E_NOTIMPL come before any state is changed, so a refused start leaves the
  // handle, and a stream that is already running, as they were.
  if (streaming) return E_UNEXPECTED;
  if (!control_ || !transport_) return E_UNEXPECTED;
  if (still_table_differs() && (option4 || control_->output_format == 1 ||
                                control_->output_format == 4))
    return E_NOTIMPL;
  {
    std::scoped_lock lock(rate_lock);
    for (int32_t& c : counters) c = 0;
    counters_valid = 0;
    ring_head = ring_tail = ring_begin;
    ring_used = 0;
  }
  // Set before the steps that can fail: stop resets the sensor and turns off the fan and cooler
  // only while this is true, and the failure path below depends on that.
  streaming = true;
  push_v1_ = v1;
  push_v2_ = v2;
  push_context_ = context;
  awb_once_callback = nullptr;
  awb_once_context = nullptr;
  awb_init_callback = nullptr;
  awb_init_context = nullptr;
  // The pause word has three values: 1 is paused, 2 is running, and 0 is a request to resume that
  // the grabber turns into 2. A start without pause goes straight to 2, as there is no time-out
  // count to restart yet.
  pause_word = paused ? 1 : 2;
  frame_due = 1;
  // Without a new event callback the one from before, if any, stays in force, and so does
  // dispatcher_.
  if (event) {
    event_callback = event;
    event_context = event_ctx;
    dispatcher_ = true;
  }
  // Pull mode: no data callback, but an event callback that tells the caller when to fetch. The
  // buffers are allocated here, at the size of the current output format, and then circulate
  // between pull_free_, pull_ready_ and the caller's pull calls until stop frees them.
  if (!v1 && !v2 && !ext && dispatcher_) {
    expo_callback = nullptr;
    expo_context = nullptr;
    chrome_callback = nullptr;
    chrome_context = nullptr;
    const size_t bytes = output_buffer_bytes();
    std::scoped_lock lock(pull_lock_);
    pull_free_.clear();
    pull_ready_.clear();
    // Every buffer fits in each queue: handing frames on never grows one.
    pull_free_.reserve(frame_deque_length);
    pull_ready_.reserve(frame_deque_length);
    pull_still_.reserve(frame_deque_length);
    for (uint32_t i = 0; i < frame_deque_length; ++i) {
      auto frame = std::make_unique<Pull_Frame>();
      if (!frame->buffer.allocate(bytes, true)) break;
      pull_free_.push_back(std::move(frame));
    }
    pull_event_.Signal();
  }
  put_AeRectHighlight(0);
  const HRESULT hr = start_step(true, false);
  if (hr >= 0) return S_OK;
  // start_step may have failed with some threads already running. Clearing the run state ends
  // their loops, and stop then joins those that exist. The caller gets E_FAIL whatever the failing
  // step returned.
  run_state = 0;
  stop();
  return E_FAIL;
}

// Everything the threads share is reset before the first of them is created, and the camera is set
// up and streaming by then too. After an error the caller must run stop, since nothing is undone
// here.
HRESULT BaseImpl::start_step(bool open_camera, bool roi_changed) {
  ZEL_LOG_TRACE("%s: opencamera = %s, roi = %s", "start_step", open_camera ? "true" : "false",
                roi_changed ? "true" : "false");
  trigger_count = 0;
  reset_nodes();
  {
    std::scoped_lock lock(snap_lock_);
    snap_queue_.clear();
    snap_pending_ = 0;
  }
  // The two events split the roles: [0] wakes the grabber (a node is free, or it may go on), [1]
  // wakes the fill-buffer thread (a frame is ready, a still is asked for, or the grabber parked or
  // ended). The reset drops a signal left over from the last stop.
  buffer_waits[0].Signal();
  buffer_waits[1].Reset();
  grab_enable = 1;
  HRESULT hr = S_OK;
  if (open_camera) {
    // Asked for once and remembered in low_latency_requested, so that stop can pair it with
    // exactly one release. Models with a frame buffer skip both halves.
    if (!low_latency_requested && !has_flag(kFlagFrameBuffer)) {
      RequestLowLatency(true);
      low_latency_requested = 1;
    }
    hr = control_->CheckInitUSB();
    if (hr < 0) {
      ZEL_LOG_ERROR("CheckInitUSB, hr = 0x%08x", static_cast<unsigned>(hr));
      return hr;
    }
    hr = SetResolution(preview_resolution);
    ZEL_LOG_TRACE("OpenCamera, 0x%08x", static_cast<unsigned>(hr));
    if (hr < 0) return hr;
    if (has_flag(kFlagDdr)) UpdateDdrRealtime();
    control_->InitPipeLineStep2();
    transport_->bSystemInit(3);
    transport_->StartStream();
  }
  if (!roi_changed && !transport_->GetRequestedRoi().whole()) {
    transport_->MarkRoiPending();
    control_->RefreshAuxRects();
    control_->PL_SetDfcStatus(-1);
    control_->PL_SetFfcStatus(-1);
  } else if (roi_changed) {
    control_->RefreshAuxRects();
  }
  // Run states: 0 stopped, 3 streaming, 1 a still capture asks the grabber to park, 2 the grabber
  // is parked. It must leave 0 before the threads are created, because their loops end as soon as
  // they see 0.
  run_state = 3;
  // Any value that is not negative lets the fill-buffer thread go on; a result left from an
  // earlier failed run would end it at once.
  grab_result = 1;
  try {
    grabber_ = std::thread(&BaseImpl::thread_grabber, this);
    thread_ids[0] = grabber_.native_handle();
    // Without a data callback or an event callback nobody could receive a frame, so no fill-buffer
    // thread is started.
    if (push_v1_ || push_v2_ || dispatcher_) {
      filler_ = std::thread(&BaseImpl::thread_fillbuffer, this);
      thread_ids[1] = filler_.native_handle();
    }
    if (callback_thread_option && dispatcher_ && event_callback) {
      {
        std::scoped_lock lock(callback_lock_);
        callback_events_.clear();
        callback_overflow_logged_ = false;
      }
      callback_queue_on_ = true;
      callback_thread_ = std::thread(&BaseImpl::thread_callback, this);
      thread_ids[3] = callback_thread_.native_handle();
    }
    if (has_flag(kFlagEventPipe)) {
      // The motor state is seeded before the event thread starts, so the first message raises
      // event 132 only if the state has really changed since.
      if (has_flag(kFlagFocusMotor)) {
        ZelcamAfParam param{};
        control_->GetAfParam(&param);
        motor_state_ = static_cast<uint16_t>(param.imin & 0xFFFF);
      }
      event_thread_ = std::thread(&BaseImpl::thread_event, this);
      thread_ids[2] = event_thread_.native_handle();
    }
  } catch (const std::system_error&) {
    return E_FAIL;  // start stops what it started
  }
  return hr;
}

// The order matters: the run state goes to 0 first, then each event is signalled, and only then
// are the threads awaited. Signalled earlier, a woken thread could still see the old state and go
// back to waiting.
void BaseImpl::stop_step() {
  ZEL_LOG_TRACE("%s: <--", "stop_step");
  run_state = 0;
  trigger_count = 0;
  buffer_waits[0].Signal();
  buffer_waits[1].Signal();
  pull_event_.Signal();
  callback_wait_.Signal();
  if (trigger_wait) trigger_wait->Signal();
  // The grab calls are given the address of this word, so clearing it reaches a grab that is
  // already under way.
  grab_enable = 0;
  // A stop asked for from a callback cannot wait for its own thread: that one ends by itself
  // when the callback returns.
  auto end = [](std::thread& t) {
    if (!t.joinable()) return;
    if (t.get_id() == std::this_thread::get_id())
      t.detach();
    else
      t.join();
  };
  end(grabber_);
  thread_ids[0] = 0;
  end(filler_);
  thread_ids[1] = 0;
  callback_wait_.Signal();
  end(callback_thread_);
  thread_ids[3] = 0;
  end(event_thread_);
  thread_ids[2] = 0;
  // Switched off only after the ends above, so events raised by threads on their way out are still
  // queued rather than run directly. The clearing below then drops them.
  callback_queue_on_ = false;
  {
    std::scoped_lock lock(callback_lock_);
    callback_events_.clear();
  }
  trigger_count = 0;  // a grab cut short by the stop gave its trigger back
  reset_nodes();
  {
    std::scoped_lock lock(pull_lock_);
    // Unread frames return to the list they came from. A still taken from the running stream uses
    // an ordinary pull buffer and goes back to pull_free_, even though it waited in pull_still_.
    for (auto* queue : {&pull_ready_, &pull_still_}) {
      while (!queue->empty()) {
        std::unique_ptr<Pull_Frame> frame = std::move(queue->back());
        queue->pop_back();
        if (frame->from_still_pool)
          still_pool_.push_back(std::move(frame));
        else
          pull_free_.push_back(std::move(frame));
      }
    }
  }
  pull_event_.Signal();
  ZEL_LOG_TRACE("%s: -->", "stop_step");
}

// The threads end first, so that none of them is using the camera or the buffers while these are
// shut down. Without a running stream the device calls guarded by streaming are skipped, while the
// queues are emptied regardless.
void BaseImpl::stop() {
  ZEL_LOG_TRACE("%s: <--", "stop");
  stop_step();
  if (control_ && streaming) {
    ZEL_LOG_TRACE("%s", "FiniPLHlper");
    // The fan stops, and with it a cooler it ventilates.
    if (control_->model_flags & kFlagFan) control_->WriteFanSpeed(0);
    if ((control_->model_flags & kFlagCoolerControl) == kFlagCoolerControl)
      control_->WriteTecEnable(false);
  }
  if (streaming) ResetSensor();
  if (low_latency_requested && !has_flag(kFlagFrameBuffer)) {
    RequestLowLatency(false);
    low_latency_requested = 0;
  }
  // deliver allocates this buffer only when it is empty. Dropping it makes the next run allocate
  // one that fits its own resolution and format.
  push_buffer_ = Aligned_Buffer<uint8_t>();
  {
    std::scoped_lock lock(pull_lock_);
    pull_free_.clear();
    pull_ready_.clear();
    pull_still_.clear();
    still_pool_.clear();
  }
  {
    std::scoped_lock lock(snap_lock_);
    snap_queue_.clear();
    snap_pending_ = 0;
  }
  streaming = false;
  ZEL_LOG_TRACE("%s: -->", "stop");
}

// Resuming writes 0, not 2. The grabber sees the 0, changes it to 2 and restarts its no-frame
// count, so the time spent paused is not taken for missing frames.
HRESULT BaseImpl::Pause(int pause) {
  pause_word = pause ? 1 : 0;
  return S_OK;
}

// Throws away frames that nobody has seen yet, first the raw nodes and then the finished pull
// frames, taking the two locks one after the other and never both. The signals wake a grabber
// short of nodes and a deliver short of pull buffers. With the DDR flag the result of ResetDma is
// returned.
HRESULT BaseImpl::Flush() {
  {
    std::scoped_lock lock(pool_lock_);
    while (!ready_nodes_.empty()) {
      Frame_Node* n = ready_nodes_.front();
      ready_nodes_.pop_front();
      n->next = free_nodes_;
      free_nodes_ = n;
      buffer_waits[0].Signal();
    }
  }
  {
    // Stills wait until they are read.
    std::scoped_lock lock(pull_lock_);
    while (!pull_ready_.empty()) {
      pull_free_.push_back(std::move(pull_ready_.front()));
      pull_ready_.pop_front();
    }
  }
  pull_event_.Signal();
  if (has_flag(kFlagDdr) && transport_) return transport_->ResetDma();
  return S_OK;
}

// ---------------------------------------------------------------- the grabber

void BaseImpl::thread_grabber() {
  thread_ids[0] = pthread_self();
  ZEL_LOG_TRACE("%s: <--", "thread_grabber");
  int w = 0, h = 0;
  get_Size(&w, &h);
  // Every frame of a run bins alike: a change of the setting restarts the stream.
  const uint8_t binning = transport_->binning();
  // The no-frame time-out set before the start holds from the first frame on.
  no_frame_timeout_in_force = option1;
  last_attempt_ms = timeout_base_ms = 0;
  // Times are cut to 32 bits. Unsigned differences stay right across the wrap: from 0xFFFFFFF0 to
  // 100 is 116 ms.
  const auto now_ms = [this] { return static_cast<uint32_t>(stream_clock.load()()); };
  while (run_state != 0) {
    // A still capture wants the camera: park, and tell it so.
    int32_t wants = 1;
    if (run_state.compare_exchange_strong(wants, 2)) {
      // still_capture waits on this event for the run state to leave 1. The grabber comes here
      // only between two grabs, so it holds no node while parked.
      buffer_waits[1].Signal();
      continue;
    }
    int32_t resume = 0;
    if (pause_word.compare_exchange_strong(resume, 2)) {
      last_attempt_ms = timeout_base_ms = 0;
      continue;
    }
    int32_t due = 0;
    if (frame_due.compare_exchange_strong(due, 1)) {
      last_attempt_ms = timeout_base_ms = 0;
      no_frame_timeout_in_force = option1;
    }
    if (pause_word == 1 || run_state == 2) {
      buffer_waits[0].Wait(kWaitMs);  // woken early by a stop or the end of a still
      continue;
    }
    // Software trigger: each grab takes one of the triggers given by `trigger`.
    const bool software_trigger = trigger_wait.has_value() && transport_->trigger_mode() != 0;
    // The count is lowered first and then tested. After a trigger of 2, the grabs see 1 and 0, and
    // the third try sees -1 and waits. It sinks further with each idle turn, which does no harm
    // because trigger assigns a new count instead of adding to it.
    if (software_trigger && --trigger_count < 0) {
      trigger_wait->Wait(kWaitMs);
      continue;
    }
    // A turn that yields no frame must not use up a trigger, so the paths that go on without one
    // call this.
    auto give_back = [&] {
      if (software_trigger) ++trigger_count;
    };
    Frame_Node* node = nullptr;
    {
      std::scoped_lock lock(pool_lock_);
      node = free_nodes_;
      if (node) free_nodes_ = node->next;
    }
    // All nodes are queued or being processed. The grabber waits for one to come back rather than
    // taking a queued frame away; dropping old frames is left to the fill-buffer thread.
    if (!node) {
      give_back();
      buffer_waits[0].Wait(kWaitMs);
      continue;
    }
    node->frame.pixels = node->frame.receive = frame_buffers[node - nodes_.data()].get();
    node->frame.trailer = 0;
    // The low seven bits are the factor and the top bit asks for averaging: 0x82 means factor 2,
    // averaged. Both travel with the frame, so deliver treats it as it was taken.
    node->frame.binning = binning & 0x7F;
    node->frame.average = (binning & 0x80) != 0;
    control_->SetRoi(node->frame);
    // The sensor sends the window as it was written to it.
    const Roi taken = node->frame.applied;
    // The window is kept with the node because the requested one may change before deliver reads
    // it. The pixel format below is stored for the same reason.
    node->roi = taken;
    node->frame.pixel_format = control_->pixel_format;
    const int r = node->frame.receive
                      ? control_->GrabFrame(node->frame, static_cast<uint32_t>(w),
                                            static_cast<uint32_t>(h),
                                            taken.whole() ? nullptr : &taken, &grab_enable)
                      : -1;
    // r is what the grab returned; r_eff is what the loop acts on. They differ in one case: a
    // quiet stream that has passed the time-out below turns into -5.
    int r_eff = r;
    if (r == 0 || r == -6) {
      if (r == -6) {
        ZEL_LOG_ERROR("%s: no packet timeout: %d", "ImplPreviewFrame", r);
        dispatch(133);
      }
      const uint32_t now = now_ms();
      last_attempt_ms = now;
      // A base of 0 means the count is not running. It starts at the first empty grab and is
      // cleared to 0 by a resume or a still, while a good frame moves it to the present.
      if (timeout_base_ms == 0) timeout_base_ms = now;
      if (no_frame_timeout_in_force && transport_->trigger_mode() == 0) {
        unsigned expo_us = 0;
        get_ExpoTime(&expo_us);
        // Long exposures stretch the limit. With 30 s it is 2 * 30000 + 2000 = 62000 ms; up to 4 s
        // of exposure the floor of 10000 ms holds. In trigger mode there is no limit, since a wait
        // for the next trigger may last any time.
        const uint32_t limit = std::max<uint32_t>(2 * (expo_us / 1000) + 2000, 10000);
        if (now - timeout_base_ms > limit) {
          last_status = 1;
          r_eff = -5;
        }
      }
    } else if (r == -1 || r == -3) {
      last_status = r == -1 ? 2 : 3;
    }
    if (r > 0) {
      // Corrected before it is queued, while the grabber is still the node's only user. Once it is
      // in ready_nodes_, the other thread may take it at any moment.
      control_->CorrectGrabbedFrame(node->frame, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                    taken.whole() ? nullptr : &taken);
      last_status = 0;
      last_attempt_ms = timeout_base_ms = now_ms();
      ++frame_counter;
      {
        std::scoped_lock lock(pool_lock_);
        ready_nodes_.push_back(node);
      }
      buffer_waits[1].Signal();
      continue;
    }
    {
      // The node goes back before the result is judged, so both the paths that go on and the one
      // that ends the loop leave the pool complete.
      std::scoped_lock lock(pool_lock_);
      node->next = free_nodes_;
      free_nodes_ = node;
    }
    // These results mean no frame this time, and the stream goes on. The others, -1, -3 and the -5
    // made above, end the grabber.
    if (r_eff == 0 || r_eff == -2 || r_eff == -4 || r_eff == -6) {
      give_back();
      if (r == -2) grab_result = 0;
      if (r == -4 && internal_callback) internal_callback(static_cast<unsigned>(-4), internal_context);
      continue;
    }
    ZEL_LOG_ERROR("%s: -->, %d", "ImplPreviewFrame", r_eff);
    // Stored before the signal, so the woken fill-buffer thread finds it and passes the end on to
    // the caller.
    grab_result = r_eff;
    buffer_waits[1].Signal();
    break;
  }
  ZEL_LOG_TRACE("%s: -->", "thread_grabber");
}

// ---------------------------------------------------------------- the fill-buffer thread

void BaseImpl::thread_fillbuffer() {
  // Known before the first callback, which may ask whether it runs here.
  thread_ids[1] = pthread_self();
  ZEL_LOG_TRACE("%s: <--", "thread_fillbuffer");
  // The still request being served from the stream: its next frames are delivered as stills.
  Snap_Request still{};
  for (;;) {
    if (run_state == 0) break;
    // Read once, so that the test and the choice of event use the same value. It is looked at
    // before the ready nodes: after a failure, frames still queued are not delivered.
    const int32_t result = grab_result;
    if (result < 0) {
      // The stream ended on its own: the caller hears of it once.
      if (push_v1_) push_v1_(nullptr, nullptr, 0, push_context_);
      if (push_v2_) push_v2_(nullptr, nullptr, 0, push_context_);
      dispatch(result == -3 ? 129 : result == -5 ? 130 : 128);
      break;
    }
    // The next request is taken only when the last has had all its frames. snap_pending_ lets the
    // usual turn, without a request, skip the lock; it is cleared under that lock once the queue
    // is empty.
    if (still.count == 0 && snap_pending_) {
      std::scoped_lock lock(snap_lock_);
      if (!snap_queue_.empty()) {
        still = snap_queue_.front();
        snap_queue_.pop_front();
      }
      if (snap_queue_.empty()) snap_pending_ = 0;
    }
    // Another resolution needs the camera to itself, and still_capture serves the whole count in
    // one go. At the preview resolution the next count frames of the stream are simply delivered
    // as stills.
    if (still.count != 0 && still.index != preview_resolution) {
      still_capture(still);
      still = Snap_Request{};
      continue;
    }
    Frame_Node* node = nullptr;
    {
      std::scoped_lock lock(pool_lock_);
      // Frames grabbed before the pause are given back unseen, so none of them turns up after it.
      if (pause_word == 1) {
        while (!ready_nodes_.empty()) {
          Frame_Node* n = ready_nodes_.front();
          ready_nodes_.pop_front();
          n->next = free_nodes_;
          free_nodes_ = n;
        }
      } else if (!ready_nodes_.empty()) {
        // In real time a slow receiver gets the newest frame; the older ones give way.
        const bool newest_only = real_time != 0 && transport_->trigger_mode() == 0;
        while (newest_only && ready_nodes_.count > 1) {
          Frame_Node* old = ready_nodes_.front();
          ready_nodes_.pop_front();
          old->next = free_nodes_;
          free_nodes_ = old;
        }
        // From here until it is put back below, the node is in neither list and belongs to this
        // thread alone, so deliver can change its pixels without a lock.
        node = ready_nodes_.front();
        ready_nodes_.pop_front();
      }
    }
    if (!node) {
      // Signalled here too, because the paused branch above may just have freed nodes that the
      // grabber is waiting for.
      buffer_waits[0].Signal();
      buffer_waits[1].Wait(kWaitMs);
      continue;
    }
    const bool as_still = still.count != 0;
    deliver(*node, as_still);
    if (as_still) --still.count;
    {
      std::scoped_lock lock(pool_lock_);
      node->next = free_nodes_;
      free_nodes_ = node;
    }
    buffer_waits[0].Signal();
  }
  ZEL_LOG_TRACE("%s: -->", "thread_fillbuffer");
}

// ---------------------------------------------------------------- stills at another resolution

std::unique_ptr<BaseImpl::Pull_Frame> BaseImpl::take_still_buffer(size_t bytes) {
  {
    std::scoped_lock lock(pull_lock_);
    while (!still_pool_.empty()) {
      std::unique_ptr<Pull_Frame> frame = std::move(still_pool_.back());
      still_pool_.pop_back();
      if (frame->buffer.size() >= bytes) return frame;  // one too small is let go
    }
  }
  auto frame = std::make_unique<Pull_Frame>();
  if (!frame->buffer.allocate(bytes, true)) return nullptr;
  // The mark follows the buffer through pull_still_, so pull and stop_step return it here and not
  // to pull_free_, whose buffers are sized for the preview.
  frame->from_still_pool = true;
  return frame;
}

// Runs on the fill-buffer thread, so no preview frame is processed meanwhile. The grabber is
// parked by a handshake on the run state: 3 to 1 here, 1 to 2 by the grabber, and 2 back to 3 at
// the end. The resolution is switched only between the last two steps, when nobody is grabbing.
void BaseImpl::still_capture(const Snap_Request& request) {
  {
    std::scoped_lock lock(pool_lock_);
    while (!ready_nodes_.empty()) {
      Frame_Node* n = ready_nodes_.front();
      ready_nodes_.pop_front();
      n->next = free_nodes_;
      free_nodes_ = n;
    }
  }
  ZEL_LOG_TRACE("%s: snapsize = %u, num = %u", "still_grabber", request.index, request.count);
  const uint8_t code = std::min<uint8_t>(control_->pixel_format, 12);
  BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biPlanes = 1;
  uint32_t bits = 0;
  if (option4) {
    bits = code < 12 ? kFormatDepth[code] : 8;
    header.biCompression = is_mono() ? MakeFourCC('Y', 'Y', 'Y', 'Y') : raw_fourcc(0, 0);
  } else {
    bits = output_bits();
  }
  header.biBitCount = static_cast<uint16_t>(bits);
  ZEL_LOG_TRACE("%s", "begin_to_still_grabber");

  int32_t running = 3;
  // Fails when a stop has already set the state to 0; the request is then dropped and the stop is
  // not overwritten.
  if (!run_state.compare_exchange_strong(running, 1)) return;
  buffer_waits[0].Signal();  // a grabber waiting for a free node parks at once
  while (run_state == 1) buffer_waits[1].Wait(50);
  if (run_state != 2) return;  // stopped meanwhile

  int w = 0, h = 0;
  get_Resolution(request.index, &w, &h);
  int rw = w, rh = h;
  // The raw size and the output size of a still can differ. The table, if there is one, gives the
  // raw size; without it both are the same.
  if (still_resolutions) {
    rw = still_resolutions[request.index].width;
    rh = still_resolutions[request.index].height;
  }
  const auto uw = static_cast<uint32_t>(std::max(w, 0)), uh = static_cast<uint32_t>(std::max(h, 0));
  const auto urw = static_cast<uint32_t>(std::max(rw, 0));
  const auto urh = static_cast<uint32_t>(std::max(rh, 0));
  ZEL_LOG_TRACE("SetResolution: %u, true", request.index);
  ModelHook218(request.index, true);

  // The buffer holds the largest resolution's image, and this still's in either form.
  int w0 = 0, h0 = 0;
  get_Resolution(0, &w0, &h0);
  const auto uw0 = static_cast<uint32_t>(std::max(w0, 0));
  const auto uh0 = static_cast<uint32_t>(std::max(h0, 0));
  size_t bytes = 0;
  if (option4) {
    // Raw output reserves 8 bytes a pixel for the largest of the three sizes. Using the largest
    // resolution even for a small still lets pooled buffers be reused by later requests instead of
    // being replaced.
    bytes = std::max({size_t{uw0} * uh0, size_t{urw} * urh, size_t{uw} * uh}) * 8;
  } else {
    for (const auto& [a, b] : {std::pair{uw0, uh0}, std::pair{uw, uh}})
      bytes = std::max({bytes, row_bytes(a, bits) * b, row_bytes(b, bits) * a});
  }
  const uint32_t raw_bytes = code < 12 ? kFormatBytes[code] : 1;
  for (uint32_t i = 0; i < request.count && run_state != 0; ++i) {
    std::unique_ptr<Pull_Frame> still = take_still_buffer(bytes);
    if (!still) {
      ZEL_LOG_ERROR("StillFrame: %d", -1);
      run_state = 0;
      grab_result = -1;
      break;
    }
    Grab_Result grabbed;
    ModelHook219(&grabbed, still->buffer.get(), nullptr, option4 ? 0 : 24, &grab_enable, uw, uh,
                 urw, urh, request.index);
    // A result of 0 only skips this still, so a request can yield fewer images than its count; a
    // negative one ends the run. In both cases the buffer returns to the pool first.
    if (grabbed.result < 1) {
      ZEL_LOG_ERROR("StillFrame: %d", grabbed.result);
      {
        std::scoped_lock lock(pull_lock_);
        still_pool_.push_back(std::move(still));
      }
      if (grabbed.result < 0) {
        run_state = 0;
        grab_result = grabbed.result;
        break;
      }
      continue;
    }
    ZEL_LOG_TRACE("StillFrame: %d", grabbed.result);
    uint32_t iw = option4 ? urw : uw, ih = option4 ? urh : uh;
    header.biSizeImage = option4 ? iw * ih * raw_bytes : static_cast<uint32_t>(row_bytes(iw, bits) * ih);
    if (!option4 && control_->IsQuarterTurn()) std::swap(iw, ih);
    header.biWidth = static_cast<int32_t>(iw);
    header.biHeight = static_cast<int32_t>(ih);
    ZelcamFrameInfoV2 info{};
    info.width = iw;
    info.height = ih;
    info.flag = grabbed.flags;
    info.seq = grabbed.sequence;
    info.timestamp = grabbed.timestamp;
    // The callback borrows the buffer for the length of the call. It goes back to the pool right
    // after, and the next still may overwrite it, so the receiver must copy what it wants to keep.
    if (push_v1_ || push_v2_) {
      if (push_v1_)
        push_v1_(still->buffer.get(), &header, 1, push_context_);
      else
        push_v2_(still->buffer.get(), &info, 1, push_context_);
      std::scoped_lock lock(pull_lock_);
      still_pool_.push_back(std::move(still));
    } else {
      still->info = info;
      {
        std::scoped_lock lock(pull_lock_);
        pull_still_.push_back(std::move(still));
      }
      // Sent after the lock is released: the event callback may run right here and pull the still
      // at once, which takes pull_lock_ itself.
      dispatch(5);
    }
  }

  ZEL_LOG_TRACE("%s", "end_to_still_grabber");
  ZEL_LOG_TRACE("SetResolution: %u, false", preview_resolution);
  // The preview resolution is restored before the grabber is let go, so its next grab finds the
  // size it read when the run began.
  ModelHook218(preview_resolution, false);
  if (has_flag(kFlagRoiHardware)) transport_->MarkRoiPending();
  int32_t parked = 2;
  // Only a state that is still parked goes back to streaming; a 0 set by a stop in the meantime is
  // left alone.
  run_state.compare_exchange_strong(parked, 3);
  buffer_waits[0].Signal();  // the parked grabber goes on at once
}

// Turns one raw node into one output image for the push callbacks or the pull queue. Stills skip
// both the rate counting and the frame-rate limit, so a requested still is never held back. The
// node stays the caller's and is given back to the pool after the return.
void BaseImpl::deliver(Frame_Node& node, bool still) {
  const uint64_t now = stream_clock.load()();
  bool admitted = true;
  if (!still) {
    std::scoped_lock lock(rate_lock);
    count_sequence(node.frame.flags, node.frame.sequence, counters_valid == 0);
    // counters[0] keeps the time of the first frame and counters[1] the number of frames since.
    // Held-back frames are counted too, as admit comes after.
    if (counters[1] == 0) counters[0] = static_cast<int32_t>(static_cast<uint32_t>(now));
    ++counters[1];
    counters_valid = 1;
    // ring_head is the next place to write, so the newest sample lies one before it, or in the
    // last slot when the head has just wrapped.
    const FrameRateSample* newest =
        ring_used ? (ring_head == ring_begin ? ring_end - 1 : ring_head - 1) : nullptr;
    // Samples lie more than 3 s apart, so the ring covers a long span with few entries. Once it is
    // full, the tail moves along and the oldest sample is lost.
    if (!newest || static_cast<uint32_t>(now) - newest->time_ms > 3000) {
      *ring_head = FrameRateSample{static_cast<uint32_t>(now), static_cast<uint32_t>(counters[1])};
      if (++ring_head == ring_end) ring_head = ring_begin;
      if (ring_used == kSamples) {
        if (++ring_tail == ring_end) ring_tail = ring_begin;
      } else {
        ++ring_used;
      }
    }
    admitted = admit(now);
  }
  if (!admitted) {
    // Held back by the frame-rate limit: only the aux callback sees it.
    if (aux_callback[0])
      reinterpret_cast<Aux_Frame_Callback>(aux_callback[0])(node.frame.pixels, nullptr,
                                                            node.frame.pixel_format,
                                                            aux_callback[1]);
    return;
  }
  int pw = 0, ph = 0;
  get_Size(&pw, &ph);
  uint32_t w = static_cast<uint32_t>(pw), h = static_cast<uint32_t>(ph);
  Pixel_Rect rect;
  const bool roi = !node.roi.whole();
  // The far edges are exclusive: a window from x0 = 100 to x1 = 740 is 640 pixels wide.
  if (roi) {
    w = node.roi.x1 - node.roi.x0;
    h = node.roi.y1 - node.roi.y0;
    rect = Pixel_Rect{static_cast<int32_t>(node.roi.x0), static_cast<int32_t>(node.roi.y0),
                      static_cast<int32_t>(node.roi.x1), static_cast<int32_t>(node.roi.y1)};
  }
  const uint8_t code = node.frame.pixel_format;
  const bool pull_mode = !push_v1_ && !push_v2_;

  // The output buffer: the push buffer, or a free pull buffer.
  std::unique_ptr<Pull_Frame> pulled;
  uint8_t* out = nullptr;
  if (pull_mode) {
    // Outside real time this waits until the caller returns a buffer. Meanwhile the raw nodes fill
    // up and the grabber has to wait as well, so a slow reader slows the stream instead of losing
    // finished frames. The wait itself is outside the lock, which pull needs to hand a buffer
    // back.
    while (run_state != 0 && !pulled) {
      {
        std::scoped_lock lock(pull_lock_);
        if (!pull_free_.empty()) {
          pulled = std::move(pull_free_.front());
          pull_free_.pop_front();
        } else if (real_time != 0 && transport_->trigger_mode() == 0 && !pull_ready_.empty()) {
          pulled = std::move(pull_ready_.front());  // the oldest frame gives way
          pull_ready_.pop_front();
        }
      }
      if (!pulled) pull_event_.Wait(kWaitMs);
    }
    if (!pulled) return;
    out = pulled->buffer.get();
  } else {
    // Allocated at the first frame and kept until stop. If that fails, the negative result makes
    // the fill-buffer thread report the end of the stream on its next turn.
    if (!push_buffer_ && !push_buffer_.allocate(output_buffer_bytes(), true)) {
      grab_result = -1;
      return;
    }
    out = push_buffer_.get();
  }

  BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biPlanes = 1;
  ModelHook214(reinterpret_cast<uint16_t*>(node.frame.pixels), w, h, code);
  // Digital binning of the raw frame; everything after it sees the binned size. Frames that
  // hold no raw samples (more than 16 bits per sample, or packed luma and chroma) are left
  // whole: binned as samples they would be destroyed.
  int factor = node.frame.binning;
  const bool raw_samples = code < 12 && kFormatDepth[code] <= 16 && code != 6 && code != 11;
  if (factor >= 2 && raw_samples) {
    BinSamplesInPlace(node.frame.pixels, w, h, static_cast<uint8_t>(factor),
                      node.frame.average ? 1 : 0, kFormatDepth[code], is_mono() ? 0 : 1);
    const size_t sample_bytes = kFormatBytes[code];
    // Taken before w and h shrink, because the trailer still lies behind the unbinned samples. The
    // move below uses memmove since the old and new places may overlap.
    const size_t whole = size_t{w} * h * sample_bytes;
    w = BinnedSize(w, static_cast<unsigned>(factor));
    h = BinnedSize(h, static_cast<unsigned>(factor));
    // The camera's trailer followed the whole frame; the processing reads it behind the
    // binned samples.
    if (node.frame.trailer)
      std::memmove(node.frame.pixels + size_t{w} * h * sample_bytes, node.frame.pixels + whole,
                   node.frame.trailer);
  } else {
    // Tells ProcessFrame that the samples were left at full size, even if binning was asked for.
    factor = 1;
  }
  // Raw output: the samples are copied with no row padding, which pull expects when it works out
  // the source row. The aux callback and ProcessFrame are not used on this path.
  if (option4) {
    const uint32_t bytes = code < 12 ? kFormatBytes[code] : 1;
    header.biBitCount = code < 12 ? kFormatDepth[code] : 8;
    header.biCompression = is_mono() ? MakeFourCC('Y', 'Y', 'Y', 'Y')
                                     : raw_fourcc(node.roi.x0, node.roi.y0);
    header.biSizeImage = w * h * bytes;
    std::memcpy(out, node.frame.pixels, size_t{w} * h * bytes);
  } else {
    const uint32_t bits = output_bits();
    header.biBitCount = static_cast<uint16_t>(bits);
    header.biSizeImage = static_cast<uint32_t>(row_bytes(w, bits) * h);
    if (aux_callback[0])
      reinterpret_cast<Aux_Frame_Callback>(aux_callback[0])(node.frame.pixels,
                                                            roi ? &rect : nullptr, code,
                                                            aux_callback[1]);
    ProcessFrame(node.frame.pixels, code, out, nullptr, roi ? &rect : nullptr, factor, false);
    ++processed_counter;
  }
  if (control_->IsQuarterTurn()) std::swap(w, h);
  header.biWidth = static_cast<int32_t>(w);
  header.biHeight = static_cast<int32_t>(h);
  ZelcamFrameInfoV2 info{};
  info.width = w;
  info.height = h;
  info.flag = node.frame.flags;
  info.seq = node.frame.sequence;
  info.timestamp = node.frame.timestamp;
  const int still_flag = still ? 1 : 0;
  if (push_v1_) push_v1_(out, &header, still_flag, push_context_);
  if (push_v2_) push_v2_(out, &info, still_flag, push_context_);
  if (pull_mode) {
    // Filled in before queueing: once the frame is in the queue, a pull on another thread may take
    // it. The event follows after the lock is released, so a callback can pull right away.
    pulled->info = info;
    {
      std::scoped_lock lock(pull_lock_);
      (still ? pull_still_ : pull_ready_).push_back(std::move(pulled));
    }
    dispatch(still ? 5 : 4);
  }
}

// ---------------------------------------------------------------- pull calls

HRESULT BaseImpl::pull(Pull_Queue& queue, void* image, int bits, int pitch,
                       ZelcamFrameInfoV2* info) {
  std::unique_lock lock(pull_lock_);
  // In real time the reader gets the newest frame, and the older ones go back to be filled again.
  // In trigger mode each frame answers a trigger, so none is skipped.
  if (real_time == 1 && transport_ && transport_->trigger_mode() == 0) {
    while (queue.size() > 1) {
      pull_free_.push_back(std::move(queue.front()));
      queue.pop_front();
    }
  }
  // Without an image the call only peeks: it reports the front frame's info and leaves the frame
  // queued, so a caller can size its buffer before the real pull.
  if (!image) {
    if (queue.empty()) return E_FAIL;
    if (info) *info = queue.front()->info;
    return S_OK;
  }
  const uint32_t code = control_ ? control_->output_format : 0;
  // Which depths can be had from which output: 48 from code 1, 16 from code 4, 24 and 32 from
  // codes 0 and 2, and 8 from those two or from code 3. For raw output the depth asked for is
  // ignored and the stored one is used.
  if (!option4) {
    const bool rgb = code == 0 || code == 2;
    const bool ok = (bits == 48 && code == 1) || ((bits == 24 || bits == 32) && rgb) ||
                    (bits == 16 && code == 4) || (bits == 8 && (rgb || code == 3));
    if (!ok) return E_INVALIDARG;
  }
  if (queue.empty()) return E_FAIL;
  Pull_Frame& f = *queue.front();
  const uint32_t w = f.info.width, h = f.info.height;
  if (!f.buffer || w == 0 || h == 0) return E_FAIL;
  const uint8_t pixel_code = std::min<uint8_t>(control_->pixel_format, 11);
  const uint32_t src_bits = option4 ? 8u * kFormatBytes[pixel_code] : output_bits();
  const size_t src_row = option4 ? size_t{w} * src_bits / 8 : row_bytes(w, src_bits);
  const uint32_t out_bits = option4 ? src_bits : static_cast<uint32_t>(bits);
  const size_t min_row = option4          ? src_row
                         : out_bits == 32 ? size_t{w} * 4
                                          : row_bytes(w, out_bits);
  // A given pitch has to hold only the pixels, not the padding. For 5 pixels of 24 bits a pitch of
  // 15 is accepted, while 0 selects the padded row of 16.
  const size_t pixel_bytes = out_bits / 8;
  // A pitch too small for a row is refused before the frame is taken: it stays queued. A
  // negative one is smaller than any row (as a size it would step rows before the buffer).
  if (pitch < 0 || (pitch != 0 && static_cast<size_t>(pitch) < size_t{w} * pixel_bytes))
    return E_OUTOFMEMORY;
  const size_t dst_row = pitch ? static_cast<size_t>(pitch) : min_row;
  // Once out of the queue the frame belongs to this call alone, so the lock can go before the copy
  // and deliver can queue further frames meanwhile.
  std::unique_ptr<Pull_Frame> taken = std::move(queue.front());
  queue.pop_front();
  lock.unlock();

  if (info) *info = taken->info;
  CopyOutPixels(taken->buffer.get(), src_row, src_bits, static_cast<uint8_t*>(image), dst_row,
                out_bits, w, h, is_mono());
  {
    std::scoped_lock back(pull_lock_);
    if (taken->from_still_pool)
      still_pool_.push_back(std::move(taken));
    else
      pull_free_.push_back(std::move(taken));
  }
  // Wakes a deliver that is waiting for a free pull buffer.
  pull_event_.Signal();
  return S_OK;
}

HRESULT BaseImpl::PullImageWithRowPitchV2(void* image, int bits, int pitch,
                                          ZelcamFrameInfoV2* info) {
  return pull(pull_ready_, image, bits, pitch, info);
}

HRESULT BaseImpl::PullStillImageWithRowPitchV2(void* image, int bits, int pitch,
                                               ZelcamFrameInfoV2* info) {
  return pull(pull_still_, image, bits, pitch, info);
}

// ---------------------------------------------------------------- snaps and triggers

HRESULT BaseImpl::SnapN(unsigned index, unsigned count, unsigned caller) {
  if (count == 0) return E_INVALIDARG;
  if (!streaming || (transport_ && transport_->trigger_mode() != 0)) return E_UNEXPECTED;
  // The highest value stands for the still resolution set on the handle.
  if (index == 0xFFFFFFFFu) index = static_cast<unsigned>(still_resolution);
  // A still at the preview resolution comes from the running stream, so it works even on a model
  // that offers no separate stills.
  if (index != preview_resolution) {
    const uint32_t stills = model_ ? model_->still : 0;
    if (stills == 0) return E_NOTIMPL;
    if (index >= stills) return E_INVALIDARG;
  }
  {
    std::scoped_lock lock(snap_lock_);
    snap_queue_.push_back(Snap_Request{index, count, caller});
    snap_pending_ = 1;
  }
  // Cuts short the fill-buffer thread's wait for a frame, so the request is picked up at once.
  buffer_waits[1].Signal();
  return S_OK;
}

HRESULT BaseImpl::trigger(unsigned short count) {
  ZEL_LOG_TRACE("%s: %hx", "trigger", count);
  if (has_flag(kFlagSingleTrigger) && count > 1) return E_INVALIDARG;
  if (!streaming || !transport_ || transport_->trigger_mode() == 0) return E_UNEXPECTED;
  // Without trigger_wait the transport does the triggering and gets the count. Otherwise the
  // grabber counts, using the three steps below.
  if (!trigger_wait) return transport_->Trigger(count);
  Flush();
  // Replaces what was left of an earlier trigger. 0xFFFF becomes the largest count, in effect a
  // continuous run, and 0 ends a running series. The flush before it keeps frames of the earlier
  // trigger from being taken for this one's.
  trigger_count = count == 0xFFFF ? 0x7FFFFFFF : count;
  trigger_wait->Signal();
  return S_OK;
}

}  // namespace zel
