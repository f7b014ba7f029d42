#pragma once
// Process-wide worker pool that runs an image job in horizontal bands, the event object a
// caller waits on, and thin thread and clock helpers.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

// A counting semaphore whose timed wait wakes as soon as it is released.
class BrcamSemaphore {
 public:
  explicit BrcamSemaphore(int count = 0) : count(count) {}
  void release() {
    {
      std::scoped_lock lock(mutex);
      ++count;
    }
    condition.notify_one();
  }
  void acquire() {
    std::unique_lock lock(mutex);
    condition.wait(lock, [this] { return count > 0; });
    --count;
  }
  bool try_acquire() {
    std::scoped_lock lock(mutex);
    if (count == 0) return false;
    --count;
    return true;
  }
  template <typename Duration>
  bool try_acquire_for(Duration limit) {
    std::unique_lock lock(mutex);
    if (!condition.wait_for(lock, limit, [this] { return count > 0; })) return false;
    --count;
    return true;
  }

 private:
  std::mutex mutex;
  std::condition_variable condition;
  int count;
};

struct BrcamBandJob;
struct BrcamCompletion;
using BrcamBandFunction = void (*)(const BrcamBandJob* band);

// Option bits of a band.
constexpr uint8_t brcam_band_caller_options = 0x0F;
constexpr uint8_t brcam_band_top_down = 0x08;  // the first image is stored top-down
constexpr uint8_t brcam_band_first = 0x10;
constexpr uint8_t brcam_band_last = 0x20;

// One band (or, from the caller, the whole image).
struct BrcamBandJob {
  uint8_t* first = nullptr;         // first row of the band in the first (output) image
  const uint8_t* second = nullptr;  // first row of the band in the second (input) image
  uint32_t width = 0;
  uint32_t rows = 0;
  uint32_t first_pitch = 0;
  uint32_t second_pitch = 0;
  const void* parameter_1 = nullptr;
  const void* parameter_2 = nullptr;
  uint8_t options = 0;
  BrcamBandFunction function = nullptr;  // none in a stop request
  BrcamCompletion* completion = nullptr;
};

// Event a caller waits on; manual-reset events stay signalled after a wait.
struct BrcamEvent {
  std::mutex mutex;
  std::condition_variable condition;
  bool manual_reset = false;
  bool signalled = false;
};
std::unique_ptr<BrcamEvent> BrcamEventCreate(bool manual_reset, bool signalled);
int BrcamEventDestroy(std::unique_ptr<BrcamEvent> event);
// 0, or -110 when the time passes first; -1 waits without limit.
int BrcamEventWait(BrcamEvent* event, int milliseconds);
int BrcamEventSet(BrcamEvent* event);
int BrcamEventReset(BrcamEvent* event);

// The counts of the worker pool's ring: a counting semaphore that tries a moment before it
// sleeps. A band is short work, and a hand-off through a sleeping wait for every band would
// cost about as much as the band itself.
class BrcamRingCount {
 public:
  explicit BrcamRingCount(int count) : count(count) {}
  void release();
  void acquire();

 private:
  bool try_take();
  std::atomic<int> count;
  std::atomic<int> sleepers{0};
  std::mutex mutex;
  std::condition_variable condition;
};

class BrcamWorkerPool {
 public:
  // `processors` answers the number of online processors (negative on error).
  explicit BrcamWorkerPool(std::function<long()> processors);
  ~BrcamWorkerPool();
  BrcamWorkerPool(const BrcamWorkerPool&) = delete;
  BrcamWorkerPool& operator=(const BrcamWorkerPool&) = delete;

  // Raises the reference count; the call that raises it from 0 builds the pool.
  bool start();
  // Lowers it; the call that lowers it to 0 takes the pool down.
  void stop();
  // Runs `function` over the whole image described by `job`, in bands, and returns after
  // every band is done.
  bool run_in_bands(BrcamBandFunction function, const BrcamBandJob& job);

  int thread_count() const;
  int reference_count() const;

  // Tests: queueing stops before band n of the next run (-1: never).
  std::atomic<int> fail_queue_at{-1};
  // Tests: the next `start` cannot create more than this many threads (-1: no limit).
  std::atomic<int> thread_limit{-1};

 private:
  static constexpr int max_threads = 8;
  static constexpr int ring_slots = 9;

  void worker();
  bool queue(const BrcamBandJob& job);

  std::function<long()> processors;
  mutable std::shared_mutex lifecycle;  // runs share it; start and stop take it alone
  int references = 0;
  std::vector<std::thread> threads;
  std::mutex queue_mutex;
  BrcamBandJob ring[ring_slots];
  int write_index = 0, read_index = 0;
  std::unique_ptr<BrcamRingCount> work, free;
};

// The process-wide pool, over the online processor count.
BrcamWorkerPool& BrcamProcessPool();
// The pool that the three calls below and new colour pipelines use: the process-wide one,
// or a test's own while a `BrcamWorkerPoolOverride` lives.
BrcamWorkerPool& BrcamActiveWorkerPool();
bool BrcamStartWorkerPool();
void BrcamStopWorkerPool();
bool BrcamRunInBands(BrcamBandFunction function, const BrcamBandJob& job);

// Tests: points the pool calls at `pool` for the life of the guard; the one in use before
// is back afterwards. Pipelines keep the pool they took their reference on.
class BrcamWorkerPoolOverride {
 public:
  explicit BrcamWorkerPoolOverride(BrcamWorkerPool& pool);
  ~BrcamWorkerPoolOverride();
  BrcamWorkerPoolOverride(const BrcamWorkerPoolOverride&) = delete;
  BrcamWorkerPoolOverride& operator=(const BrcamWorkerPoolOverride&) = delete;

 private:
  BrcamWorkerPool* previous;
};

// Band height and count that `run_in_bands` uses for an image on T threads.
struct BrcamBandPlan {
  uint32_t height;
  uint32_t count;
};
BrcamBandPlan BrcamPlanBands(uint32_t rows, uint32_t first_pitch, uint32_t second_pitch,
                             uint32_t threads);

// A thread that can be joined with a time limit.
class BrcamThread {
 public:
  BrcamThread() = default;
  ~BrcamThread();
  BrcamThread(const BrcamThread&) = delete;
  BrcamThread& operator=(const BrcamThread&) = delete;
  // false when the thread cannot be created (or one is still attached).
  bool start(std::function<void()> body);
  // 0 when joined, -110 when the limit passes first (-1: no limit); 0 when none runs.
  int join(int milliseconds);
  bool joinable() const { return thread.joinable(); }

 private:
  std::thread thread;
  std::mutex mutex;
  std::condition_variable condition;
  bool done = true;
};

// Wall-clock seconds x 1000 + microseconds / 1000, truncated to 32 bits.
uint32_t BrcamMilliseconds();
void BrcamSleepMilliseconds(uint32_t milliseconds);
