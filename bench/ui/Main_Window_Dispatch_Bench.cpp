// Dispatching a worker's frame-rate message to the main window, whose table holds every
// entry of the program, against a frame whose table holds only that entry. Needs an X
// display (run under xvfb-run). Counter "ratio": window time / single-entry frame time.

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/splash.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>

#include "app/Dialog_Seam.h"
#include "app/Ovx_SendEvent.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

class One_Entry_Frame : public wxFrame {
 public:
  One_Entry_Frame() : wxFrame(nullptr, wxID_ANY, "reference") {}
  void on_fps_update(wxCommandEvent&) { benchmark::DoNotOptimize(++count); }
  int count = 0;
  wxDECLARE_EVENT_TABLE();
};

wxBEGIN_EVENT_TABLE(One_Entry_Frame, wxFrame)
  EVT_TEXT(ID_FPS_UPDATE, One_Entry_Frame::on_fps_update)
wxEND_EVENT_TABLE()

// Answers every box at once, so that a first run does not wait for a person.
class Silent_Dialogs : public Dialog_Seam {
 public:
  Dialog_Answer message_box(const Dialog_Request&) override { return Dialog_Answer::ok; }
  int show_modal(const std::string&, const std::function<int()>&) override { return 0; }
};

Silent_Dialogs silent;
UI__Orvix_Capture* main_frame = nullptr;
One_Entry_Frame* reference_frame = nullptr;
double window_ns = 0;
double reference_ns = 0;

void dispatch(benchmark::State& state, wxEvtHandler* target) {
  for (auto _ : state) {
    wxCommandEvent event(wxEVT_TEXT, ID_FPS_UPDATE);
    event.SetInt(30);
    target->ProcessEvent(event);
  }
}

void BM_Reference_Frame(benchmark::State& state) {
  const auto start = std::chrono::steady_clock::now();
  dispatch(state, reference_frame);
  reference_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                 static_cast<double>(state.iterations());
}

void BM_Main_Window(benchmark::State& state) {
  const auto start = std::chrono::steady_clock::now();
  dispatch(state, main_frame);
  window_ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
              static_cast<double>(state.iterations());
  if (reference_ns > 0) state.counters["ratio"] = window_ns / reference_ns;
}

BENCHMARK(BM_Reference_Frame);
BENCHMARK(BM_Main_Window);

}  // namespace

int main(int argc, char** argv) {
  // A home of its own: the window reads and writes its settings there.
  const std::string home = (std::filesystem::temp_directory_path() / "ovx_bench_ui_home").string();
  std::filesystem::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  install_dialog_seam(&silent);

  int toolkit_argc = 1;
  wxApp::SetInstance(new wxApp);  // the toolkit owns its application object
  if (!wxEntryStart(toolkit_argc, argv) || !wxTheApp->CallOnInit()) return 1;
  // The toolkit's own messages (a font that is not installed here) go to the terminal: in a
  // box they would wait for a person at the end of the run.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  main_frame = new UI__Orvix_Capture("Orvix Capture (benchmark)");
  reference_frame = new One_Entry_Frame;

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  main_frame->Destroy();
  reference_frame->Destroy();
  for (wxWindow* w : wxTopLevelWindows) w->Destroy();
  if (wxTheApp) wxTheApp->ProcessIdle();
  install_dialog_seam(nullptr);
  wxEntryCleanup();
  return 0;
}
