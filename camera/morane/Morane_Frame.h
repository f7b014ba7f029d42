#pragma once
// Pieces both Morane families share: the smallest and largest sample of a delivered frame,
// and the wait of a host-timed exposure that a cancel can end early.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class OvxTimer;

namespace Orvix {

// One pass over the frame. The two extremes are independent: a frame of one value gives
// that value for both.
inline void find_extremes(const uint16_t* samples, size_t count, uint16_t& maximum,
                          uint16_t& minimum) {
  // Sixteen lanes side by side, so the compiler keeps them in vector registers.
  constexpr size_t lanes = 16;
  uint16_t high[lanes], low[lanes];
  for (size_t j = 0; j < lanes; ++j) high[j] = 0, low[j] = 65535;
  size_t i = 0;
  for (; i + lanes <= count; i += lanes)
    for (size_t j = 0; j < lanes; ++j) {
      const uint16_t v = samples[i + j];
      high[j] = v > high[j] ? v : high[j];
      low[j] = v < low[j] ? v : low[j];
    }
  uint16_t h = 0, l = 65535;
  for (size_t j = 0; j < lanes; ++j) {
    h = high[j] > h ? high[j] : h;
    l = low[j] < l ? low[j] : l;
  }
  for (; i < count; ++i) {
    h = samples[i] > h ? samples[i] : h;
    l = samples[i] < l ? samples[i] : l;
  }
  maximum = h;
  minimum = l;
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
