#pragma once
// Pieces both Morane families share: the smallest and largest sample of a delivered frame,
// and the wait of a host-timed exposure that a cancel can end early.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "camera/Sample_Extremes.h"

class OvxTimer;

namespace Orvix {

// One pass over the frame. The two extremes are independent: a frame of one value gives
// that value for both.
inline void find_extremes(const uint16_t* samples, size_t count, uint16_t& maximum,
                          uint16_t& minimum) {
  sample_extremes(samples, count, maximum, minimum);
}

// The exposure wait of a grab. `arm` at the start of a grab forgets an earlier cancel;
// `cancel` ends a running `wait` and makes a `wait` that has not started yet return at once.
class Exposure_Wait {
 public:
  virtual ~Exposure_Wait() = default;
  virtual void arm() = 0;
  // true when a cancel ended the wait before the time ran out.
  virtual bool wait(int32_t milliseconds) = 0;
  virtual void cancel() = 0;
};

// The program's wait: interruptible sleeps of the program timer.
class Timer_Exposure_Wait final : public Exposure_Wait {
 public:
  Timer_Exposure_Wait();
  ~Timer_Exposure_Wait() override;
  void arm() override { cancelled_ = false; }
  bool wait(int32_t milliseconds) override;
  void cancel() override;

 private:
  std::unique_ptr<OvxTimer> timer_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace Orvix
