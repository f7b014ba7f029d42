/*
 * Checks how events travel from sending code to a toolkit event handler: queued posts, sends
 * handled at once, trace lines, and per-frame values that share one waiting message through an
 * `Event_Slot`. No event loop runs here, so a queued event stays put until a test pumps the
 * application object by hand, usually with `drain()`. Each test therefore creates `wxInitializer`
 * first, which also makes it the last local destroyed, after the handlers. The two handler classes
 * append what they receive to a plain vector with no lock, which holds because pumping is done on
 * the test's own thread.
 */
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/init.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/Event_Slot.h"
#include "app/Log_Line.h"
#include "app/Ovx_Events.h"
#include "app/Ovx_SendEvent.h"

namespace {

// A copy of the event's fields, since the event itself does not outlive its dispatch. Fields a
// given event type does not carry are stored as 0 or empty.
struct Received {
  wxEventType type;
  int id;
  int value;
  int extra;
  wxString text;
};

class Recorder : public wxEvtHandler {
 public:
  // Just these three event types are recorded. Any other type finds no handler and leaves no
  // entry, which the payload test relies on.
  Recorder() {
    Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { got.push_back({e.GetEventType(), e.GetId(), e.GetInt(), 0, e.GetString()}); });
    Bind(OVX_EVENT, [this](Ovx_Event& e) { got.push_back({e.GetEventType(), e.GetId(), e.GetInt(), e.extra_value, e.GetString()}); });
    Bind(OVX_TIMER_EVENT, [this](Ovx_TimerEvent& e) { got.push_back({e.GetEventType(), e.GetId(), 0, 0, {}}); });
  }
  std::vector<Received> got;

  // The toolkit hands over one queued event per call.
  void drain() {
    // SIZE_MAX differs from any real size, so the first pass runs even when `got` is empty. The
    // loop ends at the first pass that adds no entry: growing from 0 to 1 forces another pass,
    // staying at 1 stops it.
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
  // `per_thread` must not exceed 1000, because the value sent packs sender and sequence as t *
  // 1000 + i. Thread 3's last post is 3199, which unpacks to sender 3 and sequence 199.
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
    // Senders may interleave freely; only the sequence within one sender has to rise by one each
    // time.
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
  // Kept as the last post: an event that adds no entry could end `drain()` before later ones are
  // handled.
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
  // There is no `drain()` before this check, so the entry can only come from the handler having
  // run inside the send.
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
  // The flag is global, so it is reset before the comparison and stays off for later tests even if
  // that fails.
  verbose_log = false;
  EXPECT_EQ(err,
            ">>> Ovx_SendEvent 1 - ID is: 1000004\n>>> Ovx_SendEvent 1 - Sent: 1000004\n"
            ">>> Ovx_SendEvent 3 - ID is: 1000002\n>>> Ovx_SendEvent 3 - Sent: 1000002\n");
  target.drain();
}

namespace {

// Takes what each per-frame message brings, as the window's handlers do.
class Taker : public wxEvtHandler {
 public:
  Taker() {
    // Taking the values is also what empties the slot, so that the next value offered posts a new
    // message.
    Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { taken.push_back(take_values(e)); });
  }
  std::vector<Slot_Values> taken;
  void drain() {
    for (size_t before = SIZE_MAX; before != taken.size();) {
      before = taken.size();
      wxAppConsole::GetInstance()->ProcessPendingEvents();
    }
  }
};

std::vector<int32_t> values_of(const Slot_Values& v) { return {v.begin(), v.end()}; }

}  // namespace

TEST(Events, PerFrameValuesFromAWorkerWaitAsOneMessageThatBringsTheNewest) {
  wxInitializer init;
  Taker target;
  Event_Slot slot;
  constexpr int32_t passes = 10000;
  std::thread worker([&] {
    Ovx_SendEvent sender(&target);
    for (int32_t i = 1; i <= passes; ++i) sender.post_latest_int(slot, i, ID_FPS_UPDATE);
  });
  worker.join();
  EXPECT_TRUE(slot.waiting());
  target.drain();
  ASSERT_EQ(target.taken.size(), 1u) << "one message waited, however many passes came";
  const Slot_Values& v = target.taken[0];
  EXPECT_EQ(v.offered, uint64_t{passes});
  EXPECT_EQ(v.latest(), passes);
  std::vector<int32_t> newest;
  // The + 1 counts `passes` itself: if `kept` were 3, the list would be 9998, 9999, 10000.
  for (int32_t i = passes - int32_t{Slot_Values::kept} + 1; i <= passes; ++i) newest.push_back(i);
  EXPECT_EQ(values_of(v), newest) << "the newest values, oldest first";
  EXPECT_FALSE(slot.waiting());

  // Once taken, the next value is a message of its own, with that value alone.
  Ovx_SendEvent(&target).post_latest_int(slot, 7, ID_FPS_UPDATE);
  target.drain();
  ASSERT_EQ(target.taken.size(), 2u);
  EXPECT_EQ(values_of(target.taken[1]), std::vector<int32_t>{7});
  EXPECT_EQ(target.taken[1].offered, 1u);
}

TEST(Events, NoPerFrameValueIsLostOrTakenTwiceWhileTheWindowKeepsUp) {
  wxInitializer init;
  Taker target;
  Event_Slot slot;
  constexpr int32_t frames = 20000;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    Ovx_SendEvent sender(&target);
    for (int32_t i = 1; i <= frames; ++i) sender.post_latest_int(slot, i, ID_CAPTURE_FRAME_COUNT);
    // Set after the last post, so once the pumping loop sees it no more values can come. A message
    // may still be queued then, hence the `drain()` after the join.
    done = true;
  });
  while (!done.load()) wxAppConsole::GetInstance()->ProcessPendingEvents();
  worker.join();
  target.drain();
  ASSERT_FALSE(target.taken.empty());
  uint64_t offered = 0;
  int32_t previous = 0;
  for (const Slot_Values& v : target.taken) {
    ASSERT_FALSE(v.empty());
    // Summed from `offered` rather than from the values held, because a message holds at most the
    // newest `kept` values but counts each one offered since the last take.
    offered += v.offered;
    // `recent[0]` is the oldest value in the message and `previous` the newest of the one before:
    // after {1, 2} the next must start above 2. Starting at 0 works because frames count from 1.
    EXPECT_GT(v.recent[0], previous) << "each value is taken once, in order";
    previous = v.latest();
  }
  EXPECT_EQ(offered, uint64_t{frames});
  EXPECT_EQ(previous, frames) << "the last value always arrives";
}

TEST(Events, APerFrameMessageDroppedUnhandledLetsTheNextOnePost) {
  wxInitializer init;
  struct Case {
    const char* what;
    std::function<void(Event_Slot&)> lose;
  };
  const Case cases[] = {
      {"no handler takes it",
       [](Event_Slot& slot) {
         wxEvtHandler deaf;
         Ovx_SendEvent(&deaf).post_latest_int(slot, 1, ID_FPS_UPDATE);
         wxAppConsole::GetInstance()->ProcessPendingEvents();
       }},
      {"its window goes before handling it",
       [](Event_Slot& slot) {
         auto gone = std::make_unique<Taker>();
         Ovx_SendEvent(gone.get()).post_latest_int(slot, 1, ID_FPS_UPDATE);
         // Destroying the handler discards its queued event without any handler running, so the
         // slot has to be released by the loss of the event itself.
         gone.reset();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Event_Slot slot;
    c.lose(slot);
    // A slot still marked as waiting here would hold back each later post, and the window would
    // get no more values.
    EXPECT_FALSE(slot.waiting());
    Taker target;
    Ovx_SendEvent(&target).post_latest_int(slot, 2, ID_FPS_UPDATE);
    target.drain();
    ASSERT_EQ(target.taken.size(), 1u);
    EXPECT_EQ(target.taken[0].latest(), 2);
  }
  // Without a target nothing is offered, so nothing waits.
  Event_Slot slot;
  Ovx_SendEvent(nullptr).post_latest_int(slot, 3, ID_FPS_UPDATE);
  EXPECT_FALSE(slot.waiting());
}
