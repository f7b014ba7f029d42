#include "engine/Parallel_Rows.h"

#include <algorithm>

namespace Orvix {

Parallel_Rows::Parallel_Rows(unsigned helpers) : helpers_(helpers) {}

Parallel_Rows::~Parallel_Rows() {
  {
    std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
}

unsigned Parallel_Rows::default_helpers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? std::min(cores - 1, 3u) : 0u;
}

void Parallel_Rows::range(unsigned part, size_t& first, size_t& end) const {
  const size_t parts = size_t{helpers_} + 1;
  first = rows_ * part / parts;
  end = rows_ * (part + 1) / parts;
}

void Parallel_Rows::run_parts(size_t rows, const void* job, Thunk thunk) {
  if (helpers_ == 0 || rows < 2) {
    thunk(job, 0, rows);
    return;
  }
  {
    std::unique_lock lock(mutex_);
    if (threads_.empty())
      for (unsigned i = 0; i < helpers_; ++i) threads_.emplace_back([this, i] { helper(i + 1); });
    job_ = job;
    thunk_ = thunk;
    rows_ = rows;
    finished_ = 0;
    ++generation_;
  }
  start_.notify_all();
  size_t first = 0, end = 0;
  range(0, first, end);
  thunk(job, first, end);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return finished_ == helpers_; });
}

void Parallel_Rows::helper(unsigned index) {
  unsigned long seen = 0;
  while (true) {
    const void* job = nullptr;
    Thunk thunk = nullptr;
    size_t first = 0, end = 0;
    {
      std::unique_lock lock(mutex_);
      start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      job = job_;
      thunk = thunk_;
      range(index, first, end);
    }
    if (first < end) thunk(job, first, end);
    {
      std::scoped_lock lock(mutex_);
      ++finished_;
    }
    done_.notify_one();
  }
}

}  // namespace Orvix
