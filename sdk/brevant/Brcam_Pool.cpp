// The band worker pool, its completion events and the thread and clock helpers.

#include "sdk/brevant/Brcam_Pool.h"

#include <emmintrin.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

// Splits an image job into horizontal bands and runs them on a small set of threads, returning to
// the caller once the bands it queued are done. A run plans the band height, copies the job once
// per band into a ring guarded by two counts, free slots and waiting work, and then sleeps on an
// event. Workers take bands in ring order, and the one that brings the run's completion count to
// zero sets that event. A reference count decides when threads exist; without them, jobs run on
// the caller's thread. Runs share the lifecycle lock, while start and stop take it exclusively.
struct BrcamCompletion {
  std::mutex mutex;
  // Bands of one run that have not reported yet; once the first band is queued, it changes only
  // under the mutex.
  int64_t remaining = 0;
  BrcamEvent* event = nullptr;
};

std::unique_ptr<BrcamEvent> BrcamEventCreate(bool manual_reset, bool signalled) {
  auto event = std::make_unique<BrcamEvent>();
  event->manual_reset = manual_reset;
  event->signalled = signalled;
  return event;
}

int BrcamEventDestroy(std::unique_ptr<BrcamEvent> event) {
  event.reset();
  return 0;
}

int BrcamEventWait(BrcamEvent* event, int milliseconds) {
  // A negative limit other than -1 becomes 0, so such a call only polls the event.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
  std::unique_lock lock(event->mutex);
  bool timed_out = false;
  while (true) {
    if (event->signalled) {
      // An auto-reset event is consumed under the lock: a set wakes all waiters, but one returns
      // and the others sleep again.
      if (!event->manual_reset) event->signalled = false;
      return 0;
    }
    // Tested after the signal, so an event set just as the limit passes still returns 0 rather
    // than -110.
    if (timed_out) return -110;
    if (milliseconds == -1) {
      event->condition.wait(lock);
    } else {
      timed_out = event->condition.wait_until(lock, deadline) == std::cv_status::timeout;
    }
  }
}

int BrcamEventSet(BrcamEvent* event) {
  std::scoped_lock lock(event->mutex);
  if (!event->signalled) {
    event->signalled = true;
    event->condition.notify_all();
  }
  return 0;
}

int BrcamEventReset(BrcamEvent* event) {
  std::scoped_lock lock(event->mutex);
  event->signalled = false;
  return 0;
}

bool BrcamRingCount::try_take() {
  int c = count.load();
  while (c > 0)
    if (count.compare_exchange_weak(c, c - 1)) return true;
  return false;
}

void BrcamRingCount::release() {
  // Sequentially consistent with the sleeper count below: either a taker about to sleep sees
  // the new count, or this sees the taker and wakes it.
  count.fetch_add(1);
  if (sleepers.load() > 0) {
    // The lock closes the gap between a taker's last failed try and its sleep; a notification sent
    // in that gap would be lost.
    std::scoped_lock lock(mutex);
    condition.notify_one();
  }
}

void BrcamRingCount::acquire() {
  // About as long as a short band takes, then asleep.
  constexpr int tries = 2000;
  for (int i = 0; i < tries; ++i) {
    if (try_take()) return;
    _mm_pause();
  }
  std::unique_lock lock(mutex);
  sleepers.fetch_add(1);
  condition.wait(lock, [this] { return try_take(); });
  sleepers.fetch_sub(1);
}

// Aims at bands whose rows in both images take about 262144 bytes, rounds the band count up to a
// multiple of the threads, then derives an even height of at least 6 again. For 1080 rows with
// pitches 5760 and 1920 on 8 threads, the height starts at 34, giving 32 bands; 1080 / 32 = 33
// becomes 32, so the plan is 34 bands, the last with 24 rows.
BrcamBandPlan BrcamPlanBands(uint32_t rows, uint32_t first_pitch, uint32_t second_pitch,
                             uint32_t threads) {
  // 64-bit throughout: pitch times rows overflows 32 bits for large frames.
  const uint64_t r = rows, t = threads ? threads : 1;
  const uint64_t bytes = (uint64_t(first_pitch) + second_pitch) * r;
  if (r == 0) return {0, 0};
  uint64_t h = bytes ? r * 262144 / bytes : r;
  if (h <= 5) h = 6;
  if (h & 1) --h;
  uint64_t b = (r - 1) / h + 1;
  b = t * ((b + t - 1) / t);
  h = r / b;
  if (h > r) h = r;
  if (h <= 5) h = 6;
  if (h & 1) --h;
  b = (r - 1) / h + 1;
  const uint64_t remainder = r % h;
  // A short remainder joins the band before it: 20 rows at height 6 leave 2, so the bands have 6,
  // 6 and 8 rows. An image of fewer than 6 rows ends with a count of 0.
  if (remainder != 0 && (remainder < h / 2 || remainder <= 5)) --b;
  return {uint32_t(h), uint32_t(b)};
}

BrcamWorkerPool::BrcamWorkerPool(std::function<long()> processors)
    : processors(std::move(processors)) {}

BrcamWorkerPool::~BrcamWorkerPool() {
  std::unique_lock lock(lifecycle);
  if (references > 0 && !threads.empty()) {
    // Outstanding references are dropped to one so that the stop below really ends the threads;
    // the lock is released first because stop takes it itself.
    references = 1;
    lock.unlock();
    stop();
  }
}

bool BrcamWorkerPool::start() {
  std::unique_lock lock(lifecycle);
  if (references++ != 0) return true;
  long n = processors ? processors() : 1;
  // A failed processor query gives the maximum of 8 threads, not one.
  if (n < 0 || n > max_threads) n = max_threads;
  if (n <= 1) return true;  // every job runs on the caller's thread
  work = std::make_unique<BrcamRingCount>(0);
  free = std::make_unique<BrcamRingCount>(ring_slots - 1);
  write_index = read_index = 0;
  // The limit is used up by this start, so the next one is unrestricted again.
  const int limit = thread_limit.exchange(-1);
  for (long i = 0; i < n; ++i) {
    if (limit >= 0 && i >= limit) break;
    try {
      threads.emplace_back(&BrcamWorkerPool::worker, this);
    } catch (const std::system_error&) {
      // Threads created so far are kept, and the pool runs with fewer.
      break;
    }
  }
  if (threads.empty()) {
    work.reset();
    free.reset();
    return false;
  }
  return true;
}

void BrcamWorkerPool::stop() {
  std::unique_lock lock(lifecycle);
  if (references <= 0) return;
  if (references-- != 1 || threads.empty()) return;
  // One empty job per thread: a worker leaves after taking one, so each gets exactly one. The
  // exclusive lock means no run is still queueing bands. Workers never take that lock, so joining
  // them while holding it cannot deadlock.
  for (size_t i = 0; i < threads.size(); ++i) {
    free->acquire();
    {
      std::scoped_lock queue_lock(queue_mutex);
      BrcamBandJob& slot = ring[write_index];
      write_index = (write_index + 1) % ring_slots;
      slot = {};
    }
    work->release();
  }
  while (!threads.empty()) {
    threads.back().join();
    threads.pop_back();
  }
  work.reset();
  free.reset();
}

int BrcamWorkerPool::thread_count() const {
  std::shared_lock lock(lifecycle);
  return int(threads.size());
}

int BrcamWorkerPool::reference_count() const {
  std::shared_lock lock(lifecycle);
  return references;
}

void BrcamWorkerPool::worker() {
  while (true) {
    work->acquire();
    BrcamBandJob job;
    {
      std::scoped_lock lock(queue_mutex);
      job = ring[read_index];
      read_index = (read_index + 1) % ring_slots;
    }
    if (job.function) job.function(&job);
    if (job.completion) {
      // The event is set while the completion lock is held; the caller takes that lock
      // before its record goes away, so no worker still touches it then.
      std::scoped_lock lock(job.completion->mutex);
      if (--job.completion->remaining == 0) BrcamEventSet(job.completion->event);
    }
    // The slot count comes back only after the band has run, so at most 8 jobs are queued or
    // running at once, and queue blocks beyond that.
    free->release();
    if (!job.function) return;
  }
}

bool BrcamWorkerPool::queue(const BrcamBandJob& job) {
  free->acquire();
  {
    std::scoped_lock lock(queue_mutex);
    ring[write_index] = job;
    write_index = (write_index + 1) % ring_slots;
  }
  work->release();
  return true;
}

bool BrcamWorkerPool::run_in_bands(BrcamBandFunction function, const BrcamBandJob& job) {
  // Held until the run ends, so the threads cannot be taken down under it. A band function must
  // therefore not call start or stop on this pool: it would wait for the run that is waiting for
  // it.
  std::shared_lock lock(lifecycle);
  BrcamBandJob whole = job;
  whole.function = function;
  whole.completion = nullptr;
  const uint32_t t = uint32_t(threads.size());
  if (t <= 1) {
    function(&whole);
    return true;
  }
  const BrcamBandPlan plan = BrcamPlanBands(job.rows, job.first_pitch, job.second_pitch, t);
  // Includes the count of 0 for very small images, which still need their one call.
  if (plan.count <= 1) {
    function(&whole);
    return true;
  }
  // Completion record and event live on this stack: a conversion per frame allocates nothing.
  BrcamEvent event;
  event.manual_reset = true;
  BrcamCompletion completion;
  completion.remaining = plan.count;
  completion.event = &event;
  const uint64_t h = plan.height, rows = job.rows;
  bool queued_all = true;
  // Read and cleared in one step, so it affects one run; runs that returned above leave it set.
  const int stop_at = fail_queue_at.exchange(-1);
  for (uint32_t i = 0; i < plan.count; ++i) {
    if (stop_at >= 0 && i >= uint32_t(stop_at)) {
      // Bands that were never queued will never report: take them off the count so that
      // the wait below ends with the bands that run.
      std::scoped_lock discount(completion.mutex);
      completion.remaining -= plan.count - i;
      if (completion.remaining == 0) BrcamEventSet(&event);
      queued_all = false;
      break;
    }
    BrcamBandJob band = whole;
    band.completion = &completion;
    band.options = uint8_t(job.options & brcam_band_caller_options);
    if (i == 0) band.options |= brcam_band_first;
    const bool last = i == plan.count - 1;
    if (last) band.options |= brcam_band_last;
    // The last band takes whatever rows are left, which may be more or fewer than the planned
    // height.
    band.rows = last ? uint32_t(rows - h * i) : uint32_t(h);
    band.second = job.second ? job.second + h * i * job.second_pitch : nullptr;
    // Unless the top-down bit is set, the output is stored bottom-up, so band 0 writes the end of
    // the buffer. With 20 rows and height 6, the bands start at stored rows 14, 8 and 0.
    if (!job.first) band.first = nullptr;
    else if (job.options & brcam_band_top_down) band.first = job.first + h * i * job.first_pitch;
    else if (last) band.first = job.first;
    else band.first = job.first + (rows - (i + 1) * h) * job.first_pitch;
    if (!queue(band)) {
      std::scoped_lock discount(completion.mutex);
      completion.remaining -= plan.count - i;
      if (completion.remaining == 0) BrcamEventSet(&event);
      queued_all = false;
      break;
    }
  }
  const int waited = BrcamEventWait(&event, -1);
  { std::scoped_lock handshake(completion.mutex); }
  return queued_all && waited == 0;
}

BrcamWorkerPool& BrcamProcessPool() {
  // Built on first use; its destructor joins any remaining threads at process exit.
  static BrcamWorkerPool pool([] { return ::sysconf(_SC_NPROCESSORS_ONLN); });
  return pool;
}

namespace {
std::atomic<BrcamWorkerPool*> pool_override{nullptr};
}  // namespace

BrcamWorkerPool& BrcamActiveWorkerPool() {
  BrcamWorkerPool* pool = pool_override.load(std::memory_order_acquire);
  return pool ? *pool : BrcamProcessPool();
}

BrcamWorkerPoolOverride::BrcamWorkerPoolOverride(BrcamWorkerPool& pool)
    : previous(pool_override.exchange(&pool, std::memory_order_acq_rel)) {}

BrcamWorkerPoolOverride::~BrcamWorkerPoolOverride() {
  pool_override.store(previous, std::memory_order_release);
}

// The pool is looked up on each call, so a start and its matching stop must see the same override,
// or the reference comes off another pool.
bool BrcamStartWorkerPool() { return BrcamActiveWorkerPool().start(); }
void BrcamStopWorkerPool() { BrcamActiveWorkerPool().stop(); }
bool BrcamRunInBands(BrcamBandFunction function, const BrcamBandJob& job) {
  return BrcamActiveWorkerPool().run_in_bands(function, job);
}

BrcamThread::~BrcamThread() {
  if (thread.joinable()) thread.join();
}

bool BrcamThread::start(std::function<void()> body) {
  // A thread whose body has finished still counts as attached until it is joined.
  if (thread.joinable()) return false;
  {
    std::scoped_lock lock(mutex);
    // Cleared before the thread exists; clearing it later could erase the new thread's own
    // completion mark.
    done = false;
  }
  try {
    thread = std::thread([this, body = std::move(body)] {
      body();
      std::scoped_lock lock(mutex);
      done = true;
      condition.notify_all();
    });
  } catch (const std::system_error&) {
    std::scoped_lock lock(mutex);
    done = true;
    return false;
  }
  return true;
}

int BrcamThread::join(int milliseconds) {
  if (!thread.joinable()) return 0;
  // std::thread has no timed join, so the limit applies to the done flag. After -110 the thread
  // stays attached and join can be called again.
  if (milliseconds != -1) {
    std::unique_lock lock(mutex);
    if (!condition.wait_for(lock, std::chrono::milliseconds(std::max(milliseconds, 0)),
                            [this] { return done; }))
      return -110;
  }
  thread.join();
  return 0;
}

uint32_t BrcamMilliseconds() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  // The result wraps about every 49.7 days and follows changes of the system clock; unsigned
  // subtraction of two readings survives one wrap.
  return uint32_t(uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_usec) / 1000);
}

void BrcamSleepMilliseconds(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
