// The main window's frame-rate message in filtered mode (one per delivered frame: the
// 21-sample median, the connection monitor re-armed, the status field written every 21st
// frame), posted by a worker and handled by the event loop, against the same messages posted
// to a frame that has no handler for them. Each iteration posts and handles 1000 messages.
// Needs an X display (run under xvfb-run); the toolkit is started by this program's main
// (Main_Window_Dispatch_Bench.cpp). Counter "ratio": window time / no-handler frame time.

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>

#include "app/Ovx_SendEvent.h"
#include "bench/support/Bench_Ratio.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

constexpr int messages_per_iteration = 1000;

void post_and_handle(wxEvtHandler* target, int32_t interval_ms) {
  Ovx_SendEvent sender(target);
  for (int i = 0; i < messages_per_iteration; ++i) sender.post_id_int(interval_ms, ID_FPS_UPDATE);
  wxTheApp->ProcessPendingEvents();
}

void BM_Frame_Rate_Filtered_Vs_No_Handler(benchmark::State& state) {
  auto* window = new UI__Orvix_Capture("Orvix Capture (frame-rate benchmark)");
  auto* plain = new wxFrame(nullptr, wxID_ANY, "no handler");
  // A stream that runs, its defaults applied and its first 30 frames shown unfiltered.
  window->capture_state.streaming = true;
  window->defaults_pending = false;
  window->fps_restart_pending = false;
  window->monitor_enabled = true;
  window->monitor_interval_ms = 600000;

  bench_support::Pair_Timer timer;
  for (auto _ : state) {
    timer.unit([&] { post_and_handle(window, 40); });
    timer.reference([&] { post_and_handle(plain, 40); });
  }
  timer.report(state);
  benchmark::DoNotOptimize(window->GetStatusBar());
  window->Destroy();
  plain->Destroy();
}

BENCHMARK(BM_Frame_Rate_Filtered_Vs_No_Handler)->Unit(benchmark::kMillisecond);

}  // namespace
