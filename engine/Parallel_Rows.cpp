/*
 * Publishes one row job under a mutex and lets the caller and the helpers claim its parts through
 * one atomic counter. run_parts stores the job, wakes the helpers and joins in through work; the
 * threads add the parts they ran to parts_done_, which releases the caller.
 */
#include "engine/Parallel_Rows.h"

#include <algorithm>

namespace Orvix {

Parallel_Rows::Parallel_Rows(unsigned helpers) : helpers_(helpers) {}

Parallel_Rows::~Parallel_Rows() {
  {
    // Set under the mutex, or a helper between testing its condition and sleeping could miss the
    // wake-up and join would never return.
    std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
}

unsigned Parallel_Rows::default_helpers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? std::min(cores - 1, 7u) : 0u;
}

size_t Parallel_Rows::work(uint32_t generation, const void* job, Thunk thunk, size_t rows,
                           size_t parts, unsigned worker) {
  size_t ran = 0;
  uint64_t next = next_part_.load();
  while (true) {
    const size_t part = static_cast<uint32_t>(next);
    if (static_cast<uint32_t>(next >> 32) != generation || part >= parts) return ran;
    // The exchange compares the generation too, so a late helper cannot claim a part of a newer
    // job with old arguments; failure reloads next for both checks.
    if (!next_part_.compare_exchange_weak(next, next + 1)) continue;
    // Ten rows in 4 parts give 0-2, 2-5, 5-7 and 7-10: each end is the next start.
    thunk(job, rows * part / parts, rows * (part + 1) / parts, worker);
    ++ran;
    next = next_part_.load();
  }
}

size_t Parallel_Rows::parts_for(size_t rows, size_t rows_per_part) const {
  if (helpers_ == 0) return 1;
  const size_t parts =
      std::min(size_t{workers()} * parts_per_worker, rows / std::max<size_t>(rows_per_part, 1));
  return std::max<size_t>(parts, 1);
}

void Parallel_Rows::run_parts(size_t rows, size_t rows_per_part, const void* job, Thunk thunk) {
  const size_t parts = parts_for(rows, rows_per_part);
  if (parts < 2) {
    thunk(job, 0, rows, 0);
    return;
  }
  uint32_t generation = 0;
  {
    std::scoped_lock lock(mutex_);
    if (threads_.empty())
      for (unsigned i = 0; i < helpers_; ++i) threads_.emplace_back([this, i] { helper(i + 1); });
    job_ = job;
    thunk_ = thunk;
    rows_ = rows;
    parts_ = parts;
    parts_done_ = 0;
    generation = ++generation_;
    next_part_.store(uint64_t{generation} << 32);
  }
  start_.notify_all();
  const size_t ran = work(generation, job, thunk, rows, parts, 0);
  std::unique_lock lock(mutex_);
  parts_done_ += ran;
  // The job object belongs to the caller, so returning before the last claimed part ends could
  // leave a helper calling a dead object.
  done_.wait(lock, [&] { return parts_done_ == parts; });
}

void Parallel_Rows::helper(unsigned index) {
  uint32_t seen = 0;
  while (true) {
    const void* job = nullptr;
    Thunk thunk = nullptr;
    size_t rows = 0, parts = 0;
    {
      std::unique_lock lock(mutex_);
      start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      job = job_;
      thunk = thunk_;
      rows = rows_;
      parts = parts_;
    }
    const size_t ran = work(seen, job, thunk, rows, parts, index);
    if (ran == 0) continue;
    {
      std::scoped_lock lock(mutex_);
      parts_done_ += ran;
    }
    done_.notify_one();
  }
}

}  // namespace Orvix
