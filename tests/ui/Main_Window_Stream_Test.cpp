// The main window behind a camera that delivers as fast as it can (the simulated webcam with
// its real family engine): while the window does not get to its messages, the capture
// thread's per-pass messages do not pile up, and afterwards the window answers at once.

#include <wx/list.h>
#include <wx/thread.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>

#include "Main_Window_Rig.h"
#include "app/Ovx_Events.h"

namespace stream_test {
namespace {

using namespace main_window_rig;

// The messages of kind `id` queued for `handler` and not handled yet, read under the queue's
// own lock (the toolkit keeps both to its handlers' classes).
struct Queue_Peek : wxEvtHandler {
  static size_t waiting(wxEvtHandler& handler, int id) {
    wxCriticalSectionLocker hold(handler.*(&Queue_Peek::m_pendingEventsLock));
    wxList* queue = handler.*(&Queue_Peek::m_pendingEvents);
    size_t found = 0;
    for (auto node = queue ? queue->GetFirst() : nullptr; node; node = node->GetNext())
      if (static_cast<const wxEvent*>(node->GetData())->GetId() == id) ++found;
    return found;
  }
};

// Waits for `done` on this thread without handing the window any message: the window is
// busy elsewhere. False after a generous bound only.
bool wait_while_busy(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class Main_Window_Stream : public Main_Window_Rig {};

TEST_F(Main_Window_Stream, AFastCameraLeavesOneFrameRateMessageWaitingForABusyWindow) {
  connect_webcam();
  ASSERT_TRUE(streaming());
  const uint32_t start = bus.frames_delivered(0);
  constexpr uint32_t passes = 500;
  ASSERT_TRUE(wait_while_busy([&] { return bus.frames_delivered(0) >= start + passes; }))
      << "the capture thread streams while the window is busy";
  EXPECT_LE(Queue_Peek::waiting(*window, ID_FPS_UPDATE), 1u)
      << passes << " passes, and still one frame-rate message at most";

  // The window answers: a call posted from another thread reaches its thread, and the frame
  // rate it shows comes from the passes.
  std::atomic<bool> reached{false};
  std::thread([&] { window->CallAfter([&reached] { reached = true; }); }).join();
  EXPECT_TRUE(wait_for([&] { return reached.load(); }));
  EXPECT_TRUE(wait_for([&] { return status(2).rfind("FPS: ", 0) == 0; })) << status(2);
}

}  // namespace
}  // namespace stream_test
