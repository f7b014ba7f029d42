#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/init.h>

#include <thread>
#include <vector>

#include "app/Log_Line.h"
#include "app/Ovx_Events.h"
#include "app/Ovx_SendEvent.h"

namespace {

struct Received {
  wxEventType type;
  int id;
  int value;
  int extra;
  wxString text;
};

class Recorder : public wxEvtHandler {
 public:
  Recorder() {
    Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { got.push_back({e.GetEventType(), e.GetId(), e.GetInt(), 0, e.GetString()}); });
    Bind(OVX_EVENT, [this](Ovx_Event& e) { got.push_back({e.GetEventType(), e.GetId(), e.GetInt(), e.extra_value, e.GetString()}); });
    Bind(OVX_TIMER_EVENT, [this](Ovx_TimerEvent& e) { got.push_back({e.GetEventType(), e.GetId(), 0, 0, {}}); });
  }
  std::vector<Received> got;

  // The toolkit hands over one queued event per call.
  void drain() {
    for (size_t before = SIZE_MAX; before != got.size();) {
      before = got.size();
      wxAppConsole::GetInstance()->ProcessPendingEvents();
    }
  }
};

}  // namespace

TEST(Events, QueuedPostsFromWorkerThreadsArriveInOrderOnTheReceivingThread) {
  wxInitializer init;
  Recorder target;
  constexpr int threads = 4, per_thread = 200;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&target, t] {
      Ovx_SendEvent sender(&target);
      for (int i = 0; i < per_thread; ++i) sender.post_id_int_quiet(t * 1000 + i, ID_FPS_UPDATE);
    });
  for (auto& w : workers) w.join();
  EXPECT_TRUE(target.got.empty()) << "nothing is handled on the sending threads";
  target.drain();
  ASSERT_EQ(target.got.size(), static_cast<size_t>(threads * per_thread));
  std::vector<int> next(threads, 0);
  for (const auto& r : target.got) {
    EXPECT_EQ(r.id, ID_FPS_UPDATE);
    const int t = r.value / 1000;
    EXPECT_EQ(r.value % 1000, next[t]++) << "per-sender order kept";
  }
}

TEST(Events, PayloadsAndEventTypes) {
  wxInitializer init;
  Recorder target;
  Ovx_SendEvent sender(&target);
  sender.post_id_text("Température ✓ 5°", ID_WARNING_TEXT);
  sender.post_id_text("", ID_WARNING_TEXT);
  sender.post_id_text_int("lost", -1, ID_CONNECTION_LOST);
  sender.post_ovx_event(7, 9, ID_CAPTURE_PROGRESS);
  sender.post_timer_event(17001);
  sender.post_typed_id(wxEVT_CHECKBOX, ID_HISTOGRAM_DISABLED);
  target.drain();
  ASSERT_EQ(target.got.size(), 5u) << "the check-box event has no handler here and is dropped";
  EXPECT_EQ(target.got[0].text, wxString::FromUTF8("Température ✓ 5°"));
  EXPECT_TRUE(target.got[1].text.empty());
  EXPECT_EQ(target.got[2].value, -1);
  EXPECT_EQ(target.got[2].text, "lost");
  EXPECT_EQ(target.got[3].type, OVX_EVENT);
  EXPECT_EQ(target.got[3].extra, 9);
  EXPECT_EQ(target.got[4].type, OVX_TIMER_EVENT);
  EXPECT_EQ(target.got[4].id, 17001);
}

TEST(Events, AtOnceSendsRunTheHandlerBeforeReturning) {
  wxInitializer init;
  Recorder target;
  Ovx_SendEvent sender(&target);
  sender.process_id_int(5, ID_EXPOSURE_CANCELLED);
  ASSERT_EQ(target.got.size(), 1u);
  EXPECT_EQ(target.got[0].value, 5);
  Ovx_SendEvent nowhere(nullptr);
  nowhere.post_id(ID_WARNING_TEXT);  // no target: nothing happens
}

TEST(Events, VerboseTraceLinesOfLoggingSendsOnly) {
  wxInitializer init;
  Recorder target;
  Ovx_SendEvent sender(&target);
  verbose_log = true;
  colour_log = false;
  testing::internal::CaptureStderr();
  sender.post_id(ID_CAPTURE_CARD_QUESTION);
  sender.post_id_quiet(ID_CAPTURE_CARD_QUESTION);
  sender.post_id_int_quiet(1, ID_FPS_UPDATE);
  sender.post_id_text("t", ID_WARNING_TEXT);
  const std::string err = testing::internal::GetCapturedStderr();
  verbose_log = false;
  EXPECT_EQ(err,
            ">>> Ovx_SendEvent 1 - ID is: 1000004\n>>> Ovx_SendEvent 1 - Sent: 1000004\n"
            ">>> Ovx_SendEvent 3 - ID is: 1000002\n>>> Ovx_SendEvent 3 - Sent: 1000002\n");
  target.drain();
}
