#include "engine/Parallel_Rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orvix::Parallel_Rows;

// Jobs of many sizes, one after the other on the same threads: every row is visited exactly
// once, by a worker the object names, and no part is cut finer than asked.
TEST(ParallelRows, EveryRowOnceInPartsOfAtLeastTheAskedSize) {
  Parallel_Rows rows(3);
  ASSERT_EQ(rows.workers(), 4u);
  for (size_t count : {0, 1, 2, 7, 64, 1000, 1081, 4097}) {
    for (size_t per_part : {1, 16, 300}) {
      SCOPED_TRACE(std::to_string(count) + " rows, parts of " + std::to_string(per_part));
      for (int job = 0; job < 20; ++job) {
        std::vector<std::atomic<int>> visits(count);
        std::atomic<bool> bad_worker{false}, too_small{false};
        std::atomic<size_t> parts{0};
        rows.run(
            count,
            [&](size_t first, size_t end, unsigned worker) {
              if (worker >= rows.workers()) bad_worker = true;
              if (end < count && end - first < per_part) too_small = true;
              for (size_t r = first; r < end; ++r) ++visits[r];
              ++parts;
            },
            per_part);
        for (size_t r = 0; r < count; ++r) ASSERT_EQ(visits[r].load(), 1) << "row " << r;
        EXPECT_FALSE(bad_worker);
        EXPECT_FALSE(too_small);
        EXPECT_LE(parts.load(), rows.parts_for(count, per_part));
      }
    }
  }
}

// A helper that is held up in its part (as on a machine whose cores are all busy) does not
// hold the job up: the other threads take every part it has not started. The held part waits
// until all the others are done; with fixed shares per thread it would wait out its limit.
TEST(ParallelRows, PartsOfAHeldUpHelperGoToTheOthers) {
  Parallel_Rows rows(3);
  const size_t count = 64;
  const size_t parts = rows.parts_for(count, 1);
  ASSERT_GT(parts, rows.workers());
  for (int job = 0; job < 20; ++job) {
    std::atomic<size_t> done{0};
    std::atomic<bool> holding{false}, waited_out{false};
    std::vector<std::atomic<int>> visits(count);
    rows.run(count, [&](size_t first, size_t end, unsigned worker) {
      bool expected = false;
      if (worker != 0 && holding.compare_exchange_strong(expected, true)) {
        // With fixed shares it would wait for ever: the limit only ends that wait, and is
        // far beyond what the others need on a busy machine.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (done.load() < parts - 1) {
          if (std::chrono::steady_clock::now() > limit) {
            waited_out = true;
            break;
          }
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
      for (size_t r = first; r < end; ++r) ++visits[r];
      ++done;
    });
    ASSERT_FALSE(waited_out) << "the held part waited for the others' parts in job " << job;
    for (size_t r = 0; r < count; ++r) ASSERT_EQ(visits[r].load(), 1) << "row " << r;
  }
}

// Without helpers, or with too few rows to share, the caller runs the whole range itself.
TEST(ParallelRows, SmallJobsAndNoHelpersRunOnTheCaller) {
  for (unsigned helpers : {0u, 2u}) {
    Parallel_Rows rows(helpers);
    const size_t count = helpers == 0 ? 1000 : 1;
    std::vector<std::pair<size_t, size_t>> ranges;
    std::mutex lock;
    rows.run(count, [&](size_t first, size_t end, unsigned worker) {
      std::scoped_lock hold(lock);
      ranges.emplace_back(first, end);
      EXPECT_EQ(worker, 0u);
    });
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0], std::make_pair(size_t{0}, count));
  }
}

}  // namespace
