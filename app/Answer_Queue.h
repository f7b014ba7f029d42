#pragma once
// The main window's queue of the user's answers to a question that the capture thread asked
// (is the device a capture card, go on after many dropped frames): the GUI thread posts 1 (go
// on) or 0 (stop), the capture thread blocks in wait() until an answer is there. Closing the
// queue (the window is going away) releases a waiting thread without an answer, which the
// thread takes as "stop"; answers posted after that are dropped.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

class Answer_Queue {
 public:
  void post(int32_t answer) {
    {
      std::scoped_lock lock(mutex_);
      if (closed_) return;
      answers_.push_back(answer);
    }
    changed_.notify_all();
  }

  // The oldest answer; none once the queue is closed and empty.
  std::optional<int32_t> wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.wait(lock, [this] { return closed_ || !answers_.empty(); });
    --waiting_;
    if (answers_.empty()) return std::nullopt;
    const int32_t answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

  void close() {
    {
      std::scoped_lock lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

  // Drops the answers nobody has taken.
  void discard() {
    std::scoped_lock lock(mutex_);
    answers_.clear();
  }

  // Threads blocked in wait() right now.
  int waiting() const {
    std::scoped_lock lock(mutex_);
    return waiting_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<int32_t> answers_;
  int waiting_ = 0;
  bool closed_ = false;
};
