// log_line with every switch off against the bare flag test it must reduce to, and the spacing
// of a 50 ms OvxTimer over 10 s.

#include <benchmark/benchmark.h>

#include <wx/event.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "app/Log_Line.h"
#include "app/OvxTimer.h"

namespace {

using clock_type = std::chrono::steady_clock;

void BM_log_line_switched_off(benchmark::State& state) {
  verbose_log = false;
  file_log = false;
  constexpr int calls = 100000;
  const std::string text = "[PROC] Frame processed";
  double log_ns = 0, flag_ns = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    for (int i = 0; i < calls; ++i) {
      log_line(text, 37);
      benchmark::ClobberMemory();
    }
    auto t1 = clock_type::now();
    for (int i = 0; i < calls; ++i) {
      if (verbose_log.load(std::memory_order_relaxed) || file_log.load(std::memory_order_relaxed))
        benchmark::DoNotOptimize(text);
      benchmark::ClobberMemory();
    }
    auto t2 = clock_type::now();
    log_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    flag_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations()) * calls;
  state.counters["log_line_ns"] = log_ns / n;
  state.counters["flag_test_ns"] = flag_ns / n;
  state.counters["extra_ns_per_call"] = (log_ns - flag_ns) / n;
}
BENCHMARK(BM_log_line_switched_off);

// Records when each timer event is handed to the queue.
class Stamping_Handler : public wxEvtHandler {
 public:
  void QueueEvent(wxEvent* event) override {
    {
      std::scoped_lock lock(mutex);
      stamps.push_back(clock_type::now());
    }
    delete event;  // the queue would own it; nothing dispatches it here
  }
  std::mutex mutex;
  std::vector<clock_type::time_point> stamps;
};

void BM_timer_50ms_spacing_over_10s(benchmark::State& state) {
  wxInitializer init;
  for (auto _ : state) {
    Stamping_Handler handler;
    OvxTimer timer(&handler, 17001);
    const auto start = clock_type::now();
    timer.start(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(10025));
    timer.stop();
    std::scoped_lock lock(handler.mutex);
    const auto& s = handler.stamps;
    if (s.size() < 2) {
      state.SkipWithError("no timer events");
      return;
    }
    double worst = 0;
    for (size_t i = 1; i < s.size(); ++i) {
      const double gap = std::chrono::duration<double, std::milli>(s[i] - s[i - 1]).count();
      worst = std::max(worst, std::abs(gap - 50.0));
    }
    const double total = std::chrono::duration<double, std::milli>(s.back() - start).count();
    const double expected = 50.0 * static_cast<double>(s.size());
    state.counters["events"] = static_cast<double>(s.size());
    state.counters["drift_percent"] = (total - expected) / expected * 100.0;
    state.counters["worst_gap_error_ms"] = worst;
  }
}
BENCHMARK(BM_timer_50ms_spacing_over_10s)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
