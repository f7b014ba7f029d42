// The band worker pool with an injected processor count, its events and thread helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "sdk/brevant/Brcam_Pool.h"

namespace {

using namespace std::chrono_literals;

// The tests drive worker pools whose processor count comes from a lambda, so thread counts and
// band plans don't depend on the machine. A job describes two images and carries one pointer,
// parameter_1, through which log_band finds its log and records what each call was given.
// run_in_bands returns after the queued bands have finished, so the tests then read the log
// without its lock. Bands may finish in any order and are sorted by address before they are
// checked. Each start takes a reference that a stop gives back, and the threads end with the last
// one.
struct Seen_Band {
  const uint8_t* first;
  const uint8_t* second;
  uint32_t rows;
  uint8_t options;
  std::thread::id thread;
};

// Workers append to the list at the same time, so each push holds the mutex.
struct Band_Log {
  std::mutex mutex;
  std::vector<Seen_Band> bands;
};

void log_band(const BrcamBandJob* band) {
  // The const belongs to the job's field only: the logs passed in are not const objects, so
  // casting it away and writing is valid.
  auto* log = static_cast<Band_Log*>(const_cast<void*>(band->parameter_1));
  std::scoped_lock lock(log->mutex);
  log->bands.push_back({band->first, band->second, band->rows, band->options,
                        std::this_thread::get_id()});
}

BrcamWorkerPool make_pool(long processors) {
  return BrcamWorkerPool([processors] { return processors; });
}

TEST(Brevant_Pool, ThreadCountFollowsTheProcessors) {
  // One processor gives no threads although start succeeds, 16 are capped at 8, and a count of -1
  // also gives 8.
  const std::pair<long, int> counts[] = {{1, 0}, {4, 4}, {16, 8}, {-1, 8}};
  for (const auto& [processors, threads] : counts) {
    // The init capture makes a plain copy, since a structured binding can't be captured by name
    // before C++20.
    BrcamWorkerPool pool([p = processors] { return p; });
    EXPECT_TRUE(pool.start());
    EXPECT_EQ(pool.thread_count(), threads) << processors;
    pool.stop();
    EXPECT_EQ(pool.thread_count(), 0);
  }
}

TEST(Brevant_Pool, BandPlanOfTheWorkedExample) {
  // 100 rows hold four bands of 24 with 4 left over; the remainder is too short for a band, so the
  // last one gets 28 rows.
  const BrcamBandPlan plan = BrcamPlanBands(100, 1000, 3000, 4);
  EXPECT_EQ(plan.height, 24u);
  EXPECT_EQ(plan.count, 4u);
  // Heights are even and at least 6; a short remainder joins the last band.
  const BrcamBandPlan tall = BrcamPlanBands(1080, 1920 * 3, 1920 * 2, 4);
  EXPECT_EQ(tall.height, 24u);
  EXPECT_EQ(tall.count, 45u);
  // The height is not cut down to the image: a single row still gets the minimum of 6.
  EXPECT_EQ(BrcamPlanBands(1, 10, 10, 4).height, 6u);
  // Pitches whose product with the rows passes 32 bits.
  const BrcamBandPlan wide = BrcamPlanBands(60000, 0x20000, 0x20000, 8);
  EXPECT_GE(wide.height, 6u);
  EXPECT_GE(wide.count, 1u);
  EXPECT_EQ(BrcamPlanBands(0, 1, 1, 4).count, 0u);
  // Pitches of zero make the bytes per row zero, and the plan must still come out without dividing
  // by them.
  EXPECT_GE(BrcamPlanBands(100, 0, 0, 4).height, 6u);
}

TEST(Brevant_Pool, BandsCoverTheImageWithTheirFlagsAndAreas) {
  BrcamWorkerPool pool = make_pool(4);
  ASSERT_TRUE(pool.start());
  std::vector<uint8_t> first(100 * 1000), second(100 * 3000);
  Band_Log log;
  BrcamBandJob job;
  job.first = first.data();
  job.second = second.data();
  job.width = 250;
  job.rows = 100;
  job.first_pitch = 1000;
  job.second_pitch = 3000;
  job.parameter_1 = &log;
  // The low four bits are the caller's and must reach every band unchanged; the pool adds its own
  // flags above them.
  job.options = 0x03;
  ASSERT_TRUE(pool.run_in_bands(log_band, job));
  ASSERT_EQ(log.bands.size(), 4u);
  std::sort(log.bands.begin(), log.bands.end(),
            [](const Seen_Band& a, const Seen_Band& b) { return a.second < b.second; });
  const uint32_t rows[] = {24, 24, 24, 28};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(log.bands[i].rows, rows[i]);
    EXPECT_EQ(log.bands[i].second, second.data() + 24 * i * 3000);
    EXPECT_EQ(log.bands[i].options & 0x0F, 0x03);
    // With threads running, the caller only waits and does no band itself.
    EXPECT_NE(log.bands[i].thread, std::this_thread::get_id());
  }
  // Bit 0x10 marks the band at the start of the second image and 0x20 the one at its end; bands
  // between them carry neither.
  EXPECT_EQ(log.bands[0].options & 0x30, 0x10);
  EXPECT_EQ(log.bands[3].options & 0x30, 0x20);
  EXPECT_EQ(log.bands[1].options & 0x30, 0);
  // The first image is bottom-up: band 0 writes its rows 76 to 99, the last band rows 0 to 27.
  EXPECT_EQ(log.bands[0].first, first.data() + 76 * 1000);
  EXPECT_EQ(log.bands[3].first, first.data());

  // Top-down first image.
  log.bands.clear();
  // Bit 0x08 makes the first image top-down, so band 1 starts at row 24 in both images.
  job.options = 0x08;
  ASSERT_TRUE(pool.run_in_bands(log_band, job));
  std::sort(log.bands.begin(), log.bands.end(),
            [](const Seen_Band& a, const Seen_Band& b) { return a.second < b.second; });
  EXPECT_EQ(log.bands[1].first, first.data() + 24 * 1000);
  pool.stop();
}

TEST(Brevant_Pool, SmallImagesAndSingleProcessorsRunOnTheCallersThread) {
  for (long processors : {1L, 4L}) {
    BrcamWorkerPool pool = make_pool(processors);
    ASSERT_TRUE(pool.start());
    Band_Log log;
    BrcamBandJob job;
    // Two separate reasons for a single band: one processor means no threads even for 1000 rows,
    // while 10 rows can't make two bands of at least 6 although four threads are ready.
    job.rows = processors == 1 ? 1000 : 10;
    job.first_pitch = job.second_pitch = 100;
    job.parameter_1 = &log;
    ASSERT_TRUE(pool.run_in_bands(log_band, job));
    ASSERT_EQ(log.bands.size(), 1u);
    EXPECT_EQ(log.bands[0].rows, job.rows);
    EXPECT_EQ(log.bands[0].thread, std::this_thread::get_id());
    pool.stop();
  }
}

// parameter_1 carries the fill value itself, not an address. Every band writes the same byte, so
// the result doesn't depend on the order or direction of the bands.
void fill_band(const BrcamBandJob* band) {
  for (uint32_t r = 0; r < band->rows; ++r)
    std::fill_n(band->first + size_t(r) * band->first_pitch, band->width,
                uint8_t(reinterpret_cast<uintptr_t>(band->parameter_1)));
  std::this_thread::yield();
}

TEST(Brevant_Pool, SeveralCallersAtOnceEachWaitForTheirOwnBands) {
  BrcamWorkerPool pool = make_pool(16);
  ASSERT_TRUE(pool.start());
  constexpr int callers = 6;
  std::vector<std::vector<uint8_t>> images(callers, std::vector<uint8_t>(512 * 600));
  std::vector<std::future<bool>> runs;
  for (int c = 0; c < callers; ++c)
    runs.push_back(std::async(std::launch::async, [&, c] {
      bool all = true;
      for (int round = 0; round < 10; ++round) {
        BrcamBandJob job;
        job.first = images[size_t(c)].data();
        job.width = 512;
        job.rows = 600;
        job.first_pitch = 512;
        job.second_pitch = 512;
        job.parameter_1 = reinterpret_cast<const void*>(uintptr_t(c + 1 + round));
        // The run stands before the && so that it is still made after an earlier round has failed.
        all = pool.run_in_bands(fill_band, job) && all;
        // The value grows by one each round, caller 0 going from 1 to 10, so a run that returned
        // before its bands were done would leave bytes of the previous round to be found.
        const uint8_t want = uint8_t(c + 1 + round);
        all = std::all_of(images[size_t(c)].begin(), images[size_t(c)].end(),
                          [want](uint8_t b) { return b == want; }) && all;
      }
      return all;
    }));
  for (auto& run : runs) EXPECT_TRUE(run.get());
  pool.stop();
}

TEST(Brevant_Pool, QueueingThatStopsEarlyStillEndsTheWaitAndFails) {
  BrcamWorkerPool pool = make_pool(4);
  ASSERT_TRUE(pool.start());
  Band_Log log;
  BrcamBandJob job;
  job.rows = 100;
  job.first_pitch = 1000;
  job.second_pitch = 3000;
  job.parameter_1 = &log;
  // The plan has four bands; queueing stops at index 2, so bands 0 and 1 run. The wait must count
  // just those two, or it would never end, which is why the run gets its own thread and a time
  // limit.
  pool.fail_queue_at = 2;
  auto run = std::async(std::launch::async, [&] { return pool.run_in_bands(log_band, job); });
  ASSERT_EQ(run.wait_for(2min), std::future_status::ready);
  EXPECT_FALSE(run.get());
  EXPECT_EQ(log.bands.size(), 2u);
  // Stopping at index 0 means that no band is queued at all. The setting holds for one run, as the
  // successful call below shows.
  pool.fail_queue_at = 0;
  log.bands.clear();
  EXPECT_FALSE(pool.run_in_bands(log_band, job));
  EXPECT_TRUE(log.bands.empty());
  EXPECT_TRUE(pool.run_in_bands(log_band, job));  // the next run queues everything
  pool.stop();
}

TEST(Brevant_Pool, ReferenceCountKeepsThePoolUntilTheLastStop) {
  BrcamWorkerPool pool = make_pool(4);
  ASSERT_TRUE(pool.start());
  ASSERT_TRUE(pool.start());
  EXPECT_EQ(pool.reference_count(), 2);
  pool.stop();
  // The first stop only gives back one of two references, so all four threads are still there.
  EXPECT_EQ(pool.thread_count(), 4);
  pool.stop();
  EXPECT_EQ(pool.thread_count(), 0);
  EXPECT_EQ(pool.reference_count(), 0);
  pool.stop();  // one stop too many changes nothing
  EXPECT_EQ(pool.reference_count(), 0);

  // References taken from several threads at once.
  std::vector<std::thread> users;
  for (int i = 0; i < 8; ++i)
    users.emplace_back([&] {
      for (int k = 0; k < 20; ++k) {
        pool.start();
        pool.stop();
      }
    });
  for (auto& user : users) user.join();
  EXPECT_EQ(pool.reference_count(), 0);
  EXPECT_EQ(pool.thread_count(), 0);
}

TEST(Brevant_Pool, APoolWithoutThreadsRunsJobsInline) {
  BrcamWorkerPool pool = make_pool(4);
  pool.thread_limit = 0;
  // A start that gets no threads reports failure yet still counts as a reference, so it needs its
  // stop like any other.
  EXPECT_FALSE(pool.start());
  EXPECT_EQ(pool.reference_count(), 1);
  Band_Log log;
  BrcamBandJob job;
  job.rows = 1000;
  job.first_pitch = job.second_pitch = 1000;
  job.parameter_1 = &log;
  EXPECT_TRUE(pool.run_in_bands(log_band, job));
  EXPECT_EQ(log.bands.size(), 1u);
  pool.stop();
}

TEST(Brevant_Pool, EventsWaitSetAndReset) {
  // The first argument selects manual reset, the second the initial state. A wait that runs out of
  // time returns -110.
  auto automatic = BrcamEventCreate(false, false);
  EXPECT_EQ(BrcamEventWait(automatic.get(), 10), -110);
  EXPECT_EQ(BrcamEventSet(automatic.get()), 0);
  EXPECT_EQ(BrcamEventWait(automatic.get(), 10), 0);
  EXPECT_EQ(BrcamEventWait(automatic.get(), 0), -110);  // cleared by the wait

  auto manual = BrcamEventCreate(true, true);
  EXPECT_EQ(BrcamEventWait(manual.get(), 0), 0);
  EXPECT_EQ(BrcamEventWait(manual.get(), 0), 0);  // stays signalled
  EXPECT_EQ(BrcamEventReset(manual.get()), 0);
  EXPECT_EQ(BrcamEventWait(manual.get(), 0), -110);
  // A timeout of -1 waits without limit: the waiter is still blocked after 20 ms and returns only
  // once the event is set.
  auto waiter = std::async(std::launch::async, [&] { return BrcamEventWait(manual.get(), -1); });
  EXPECT_EQ(waiter.wait_for(20ms), std::future_status::timeout);
  BrcamEventSet(manual.get());
  EXPECT_EQ(waiter.get(), 0);
  EXPECT_EQ(BrcamEventDestroy(std::move(manual)), 0);
}

TEST(Brevant_Pool, ThreadsJoinWithALimit) {
  std::atomic<bool> release{false};
  BrcamThread thread;
  ASSERT_TRUE(thread.start([&] {
    while (!release) std::this_thread::sleep_for(1ms);
  }));
  EXPECT_FALSE(thread.start([] {}));  // one at a time
  // A join that times out leaves the thread joinable, so the later call can still collect it.
  EXPECT_EQ(thread.join(20), -110);
  release = true;
  EXPECT_EQ(thread.join(10000), 0);
  EXPECT_EQ(thread.join(0), 0);  // nothing left to join
  const uint32_t before = BrcamMilliseconds();
  BrcamSleepMilliseconds(20);
  // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF8 to 12 gives 20. The
  // bound is below the 20 ms slept to allow for a coarse clock.
  EXPECT_GE(uint32_t(BrcamMilliseconds() - before), 15u);
}

TEST(Brevant_Pool, ProcessPoolLivesWhileReferenced) {
  // This pool is shared by the whole process, so the count is compared with its starting value and
  // not with zero.
  const int before = BrcamProcessPool().reference_count();
  EXPECT_TRUE(BrcamStartWorkerPool());
  EXPECT_EQ(BrcamProcessPool().reference_count(), before + 1);
  Band_Log log;
  BrcamBandJob job;
  job.rows = 10;
  job.parameter_1 = &log;
  EXPECT_TRUE(BrcamRunInBands(log_band, job));
  BrcamStopWorkerPool();
  EXPECT_EQ(BrcamProcessPool().reference_count(), before);
}

// The ring's counts: every release is taken once, by a taker that spins or one that sleeps,
// with takers and releasers racing on many threads.
TEST(Brevant_Pool, RingCountHandsEveryReleaseToOneTaker) {
  // Takers and releasers each make 4 * 20000 = 80000 calls, so the counts balance exactly. A lost
  // release would leave a taker waiting and its join would not return.
  constexpr int threads = 4, rounds = 20000;
  BrcamRingCount count(0);
  std::atomic<int> taken{0};
  std::vector<std::thread> takers, releasers;
  for (int t = 0; t < threads; ++t)
    takers.emplace_back([&] {
      for (int i = 0; i < rounds; ++i) {
        count.acquire();
        ++taken;
      }
    });
  for (int t = 0; t < threads; ++t)
    releasers.emplace_back([&, t] {
      for (int i = 0; i < rounds; ++i) {
        count.release();
        // Now and then a pause long enough for the takers to fall asleep.
        if (i % 2000 == t) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  for (auto& r : releasers) r.join();
  for (auto& t : takers) t.join();
  EXPECT_EQ(taken.load(), threads * rounds);
}

}  // namespace
