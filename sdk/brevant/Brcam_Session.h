#pragma once
// The streaming session of one Brevant camera: a video and a still channel, each with one
// worker thread that keeps the driver's buffers queued and hands frames to callbacks and to a
// waiting caller; still-mode switching, formats and rates, snapshot settings, hardware frame
// sequencing and the auto-focus helper.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sdk/brevant/Brcam_Callbacks.h"
#include "sdk/brevant/Brcam_Pool.h"
#include "sdk/brevant/Brcam_Types.h"

struct BrcamDevice;
struct BrcamSession;

struct BrcamStreamChannel {
  uint32_t kind = 0;  // 0 video, 1 still
  BrcamSession* session = nullptr;
  std::atomic<int> running{0};
  std::atomic<int> paused{0};
  std::atomic<int> keep_running{0};
  std::atomic<uint32_t> mode{1};  // 1 normal, 4 newest frame, 6 colour preview
  std::thread worker;
  std::atomic<int32_t> queued{0};
  std::atomic<int32_t> delivered{0};
  int32_t consumed = 0;  // under the request lock
  std::atomic<int32_t> last_length{0};
  BrcamCallbackTable<BrcamFrameCallback> raw;
  BrcamCallbackTable<BrcamRgbCallback> rgb;
  // A waiting take, under the request lock.
  int pending = 0;
  uint8_t* destination = nullptr;
  uint32_t* destination_length = nullptr;
  BrcamSemaphore request_lock{1};
  BrcamSemaphore delivered_signal{0};
  std::unique_ptr<BrcamSemaphore> started;
  bool started_posted = false;
  BrcamImageFormat image_format;
  std::atomic<int32_t> timeout_ms{2000};
  std::vector<uint8_t> colour;
  // Mode 4: the newest frame, copied out of the driver's buffer (under the request lock).
  std::vector<uint8_t> newest;
  uint32_t newest_length = 0;
  int32_t newest_number = 0;
};

struct BrcamSequenceState {
  int32_t capability = -1;  // 0 none, -1 not read, else the longest sequence
  uint32_t length = 0;
  uint32_t expected = 0;
  uint32_t position = 0;
  uint32_t flags = 0;  // bit 1 active, bit 31 repeat
  uint32_t further = 0;
};
static_assert(sizeof(BrcamSequenceState) == 24);

// One caller entry of a sequence register block.
struct BrcamSequenceEntry {
  uint16_t kind = 1;
  uint16_t size = 20;
  uint16_t frame = 0;
  uint16_t unused = 0;
  uint32_t property = 0;
  int32_t flags = 0;
  float value = 0;
};
static_assert(sizeof(BrcamSequenceEntry) == 20);

struct BrcamFocusRun {
  BrcamDevice* device = nullptr;
  BrcamProgressCallback callback = nullptr;
  void* context = nullptr;
  std::vector<uint8_t> frame;
  std::mutex stop_mutex;
  bool stop = false;
  std::mutex progress_mutex;
  float progress = 0;
};

struct BrcamAutoFocus {
  BrcamDevice* device = nullptr;
  BrcamProgressCallback callback = nullptr;
  void* context = nullptr;
  BrcamThread thread;
  bool thread_started = false;
  std::mutex mutex;
  bool running = false;  // under the mutex
  int32_t x = 0, y = 0, width = 0, height = 0;
  float parameters[3] = {0, 0, 0};
  std::shared_ptr<BrcamFocusRun> run;  // under the mutex
  // The focus step on one frame (0 searching, 1 ended, 82 gave up, negative failed).
  std::function<int(BrcamDevice*, const void*, float*)> step;
};

struct BrcamSession {
  BrcamDevice* device = nullptr;
  int32_t buffer_count = 0;
  BrcamStreamChannel video;
  BrcamStreamChannel still;
  BrcamAutoFocus focus;
  std::atomic<int32_t> cancel{0};
  std::mutex sequence_mutex;
  BrcamSequenceState sequence;
  int32_t registers[100];
  std::atomic<int32_t> hardware_trigger{0};
  // Clock and pause of the lens calibration.
  std::function<uint32_t()> clock;
  std::function<void(uint32_t)> sleep;
};

using BrcamTriggerStep = int (*)(BrcamSession* session);

BrcamSession* BrcamSessionForDevice(BrcamDevice* device);
void BrcamSessionFree(BrcamSession* session);
int BrcamSessionVideoControl(BrcamSession* session, uint32_t mode);
int BrcamSessionStillControl(BrcamSession* session, uint32_t mode);
int BrcamSessionApplyFormat(BrcamSession* session, bool still, const BrcamFormat* format,
                            float rate);
int BrcamSessionReadFormat(BrcamSession* session, bool still, BrcamFormat* format, float* rate);
int BrcamSessionFrameRates(BrcamSession* session, int count, float* rates);
int BrcamSessionApplySnapshot(BrcamSession* session, const BrcamSnapshotSettings& settings);
int BrcamSessionCancel(BrcamSession* session, bool still);
int BrcamSessionSoftwareTrigger(BrcamSession* session);

void BrcamChannelInit(BrcamStreamChannel* channel, BrcamSession* session, uint32_t kind);
int BrcamChannelStart(BrcamStreamChannel* channel, uint32_t mode);
void BrcamChannelStop(BrcamStreamChannel* channel);
int BrcamChannelPause(BrcamStreamChannel* channel);
int BrcamChannelResume(BrcamStreamChannel* channel);
int BrcamChannelTakeFrame(BrcamStreamChannel* channel, void* buffer, uint32_t* length,
                          BrcamTriggerStep trigger);
void BrcamChannelWake(BrcamStreamChannel* channel);

int BrcamSequenceRefresh(BrcamSession* session, BrcamSequenceState* copy);
int BrcamSequenceSetLength(BrcamSession* session, uint32_t length);
int BrcamSequenceLoadEntries(BrcamSession* session, uint32_t frame, bool strict,
                             bool range_check, uint32_t count, const BrcamSequenceEntry* entries);
int BrcamSequenceControl(BrcamSession* session, uint32_t control, uint32_t argument);
int BrcamSequenceGrab(BrcamSession* session, uint32_t count, void* const* buffers,
                      uint32_t first_index);
int BrcamSequenceFrameIndex(BrcamSession* session, const void* frame);
void BrcamSequenceTrack(BrcamSession* session, const void* frame);
// The register block for one frame index; false with the error recorded.
bool BrcamSequenceBuildBlock(BrcamSession* session, uint32_t frame, bool strict,
                             bool range_check, uint32_t count, const BrcamSequenceEntry* entries,
                             std::vector<uint8_t>* block);
