// The capture dialog's handling of the capture thread's frame counts during a run, against
// the toolkit dispatching as many events to an empty handler. Each iteration delivers 10,000
// counts. Needs an X display (run under xvfb-run); the toolkit is started by this program's
// main (Main_Window_Dispatch_Bench.cpp). Counter "ratio": dialog time / empty-handler time.

#include <benchmark/benchmark.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <chrono>
#include <memory>

#include "app/Capture_State.h"
#include "app/Ovx_SendEvent.h"
#include "app/OvxTimer.h"
#include "app/User_Settings.h"
#include "ui/capture/UI__Capture_Dialog.h"

namespace {

constexpr int events_per_iteration = 10000;

class Empty_Handler_Frame : public wxFrame {
 public:
  Empty_Handler_Frame() : wxFrame(nullptr, wxID_ANY, "reference") {}
  void on_count(wxCommandEvent&) {}
  wxDECLARE_EVENT_TABLE();
};

wxBEGIN_EVENT_TABLE(Empty_Handler_Frame, wxFrame)
  EVT_TEXT(ID_CAPTURE_FRAME_COUNT, Empty_Handler_Frame::on_count)
wxEND_EVENT_TABLE()

// The main window's part: takes what the dialog posts and drops it.
class Dropping_Handler : public wxEvtHandler {
 public:
  void QueueEvent(wxEvent* event) override { delete event; }
};

double reference_ns = 0;

void deliver_counts(benchmark::State& state, wxEvtHandler* target) {
  int n = 0;
  for (auto _ : state) {
    for (int i = 0; i < events_per_iteration; ++i) {
      wxCommandEvent event(wxEVT_TEXT, ID_CAPTURE_FRAME_COUNT);
      event.SetInt(++n);
      target->SafelyProcessEvent(event);
    }
  }
}

double elapsed_ns(std::chrono::steady_clock::time_point start, const benchmark::State& state) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
         static_cast<double>(state.iterations());
}

void BM_Counts_Empty_Handler(benchmark::State& state) {
  auto* frame = new Empty_Handler_Frame;
  const auto start = std::chrono::steady_clock::now();
  deliver_counts(state, frame);
  reference_ns = elapsed_ns(start, state);
  frame->Destroy();
}

void BM_Counts_Capture_Dialog(benchmark::State& state) {
  User_Settings settings;
  settings.prefix = "bench";
  settings.index = 1;
  settings.save_options_8bit = 6;
  settings.run_duration_opt = 3;  // Manual: the counts never end the run
  Capture_State capture_state;
  Dropping_Handler main_window;
  auto* dialog = new UI__Capture_Dialog(nullptr, "Capture", &settings, &capture_state,
                                        [] { return nullptr; }, nullptr, nullptr, 640, 480, 1, 1,
                                        false, nullptr, 1000, &main_window);
  dialog->replace_timer(std::make_unique<OvxTimer>());
  dialog->setup_save_format(false, "Bench Camera");
  dialog->refresh_summary();
  dialog->Show();
  dialog->start_run();
  const auto start = std::chrono::steady_clock::now();
  deliver_counts(state, dialog);
  const double dialog_ns = elapsed_ns(start, state);
  if (reference_ns > 0) state.counters["ratio"] = dialog_ns / reference_ns;
  wxCommandEvent end(wxEVT_TEXT, ID_CAPTURE_FINISHED);
  end.SetInt(1);
  dialog->ProcessWindowEvent(end);
  dialog->Destroy();
}

BENCHMARK(BM_Counts_Empty_Handler)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Counts_Capture_Dialog)->Unit(benchmark::kMillisecond);

}  // namespace
