#pragma once
// Splits a job over the rows of a frame between the calling thread and a few helper threads
// of its own, and returns once every part is done. The helpers are started by the first job
// and wait between jobs; one job runs at a time (the caller serialises them). Running a job
// allocates nothing.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace Orvix {

class Parallel_Rows {
 public:
  // `helpers` threads besides the caller's; 0 runs every job on the caller's thread.
  explicit Parallel_Rows(unsigned helpers);
  ~Parallel_Rows();
  Parallel_Rows(const Parallel_Rows&) = delete;
  Parallel_Rows& operator=(const Parallel_Rows&) = delete;

  // Calls job(first_row, end_row) for disjoint ranges covering [0, rows).
  template <typename Job>
  void run(size_t rows, const Job& job) {
    run_parts(rows, &job, [](const void* j, size_t first, size_t end) {
      (*static_cast<const Job*>(j))(first, end);
    });
  }

  // A sensible number of helpers for this machine.
  static unsigned default_helpers();

 private:
  using Thunk = void (*)(const void*, size_t, size_t);
  void run_parts(size_t rows, const void* job, Thunk thunk);
  void helper(unsigned index);
  void range(unsigned part, size_t& first, size_t& end) const;

  const unsigned helpers_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  unsigned long generation_ = 0;
  unsigned finished_ = 0;
  bool stopping_ = false;
  const void* job_ = nullptr;
  Thunk thunk_ = nullptr;
  size_t rows_ = 0;
};

}  // namespace Orvix
