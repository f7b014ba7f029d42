#pragma once
// Splits a job over the rows of a frame between the calling thread and a few helper threads
// of its own, and returns once every part is done. The helpers are started by the first job
// and wait between jobs; one job runs at a time (the caller serialises them). Running a job
// allocates nothing.
//
// The rows are cut into a few parts per thread, and every thread, the caller's included, takes
// the next part not yet taken until none is left. A helper that the system has not woken in
// time (on a busy machine) leaves its share to the others instead of holding the whole job
// up; the caller waits only for parts already under way.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace Orvix {

class Parallel_Rows {
 public:
  // `helpers` threads besides the caller's; 0 runs every job on the caller's thread.
  explicit Parallel_Rows(unsigned helpers);
  ~Parallel_Rows();
  Parallel_Rows(const Parallel_Rows&) = delete;
  Parallel_Rows& operator=(const Parallel_Rows&) = delete;

  // Calls job(first_row, end_row) for disjoint ranges covering [0, rows), or
  // job(first_row, end_row, worker) where worker (0 for the caller, below workers()) names the
  // thread, so that a job can keep one scratch buffer per thread. `rows_per_part` bounds how
  // finely the rows are cut (a part never has fewer rows, except the last one).
  template <typename Job>
  void run(size_t rows, const Job& job, size_t rows_per_part = 1) {
    run_parts(rows, rows_per_part, &job, [](const void* j, size_t first, size_t end, unsigned worker) {
      if constexpr (std::is_invocable_v<const Job&, size_t, size_t, unsigned>)
        (*static_cast<const Job*>(j))(first, end, worker);
      else
        (*static_cast<const Job*>(j))(first, end);
    });
  }

  // Threads that may work on one job: the helpers and the caller.
  unsigned workers() const { return helpers_ + 1; }
  // The number of parts `run` cuts `rows` into; no part has more than
  // ceil(rows / parts) rows.
  size_t parts_for(size_t rows, size_t rows_per_part) const;

  // A sensible number of helpers for this machine: one core fewer than it has, up to seven. A
  // frame's passes are bound by memory more than by arithmetic, and on a machine whose cores
  // are busy with other work each thread only gets its share of one; parts that a helper
  // does not get to are taken by the others.
  static unsigned default_helpers();

 private:
  using Thunk = void (*)(const void*, size_t, size_t, unsigned);
  // Parts per thread: enough that a late helper's share is taken by the others, few enough
  // that each part stays long against the cost of handing it out.
  static constexpr size_t parts_per_worker = 4;

  void run_parts(size_t rows, size_t rows_per_part, const void* job, Thunk thunk);
  void helper(unsigned index);
  // Takes and runs parts of the job of `generation` until none is left; the parts it ran.
  size_t work(uint32_t generation, const void* job, Thunk thunk, size_t rows, size_t parts,
              unsigned worker);

  const unsigned helpers_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  // The job's generation in the upper half, the next part to take in the lower half: a helper
  // that wakes after its job has ended finds another generation and takes nothing.
  std::atomic<uint64_t> next_part_{0};
  uint32_t generation_ = 0;
  size_t parts_done_ = 0;
  bool stopping_ = false;
  const void* job_ = nullptr;
  Thunk thunk_ = nullptr;
  size_t rows_ = 0;
  size_t parts_ = 0;
};

}  // namespace Orvix
