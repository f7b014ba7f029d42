#pragma once
// The events a vendor processor posts to the main window, recorded from any thread: queued
// events and those handled at once, with their integer.

#include <wx/event.h>

#include <memory>
#include <mutex>
#include <vector>

namespace vendor_test {

// What reaches the main window: queued events and those handled at once.
class Event_Recorder : public wxEvtHandler {
 public:
  struct Seen {
    int id;
    bool queued;
    int value;
  };
  void QueueEvent(wxEvent* event) override {
    std::unique_ptr<wxEvent> owned(event);
    record(*event, true);
  }
  bool ProcessEvent(wxEvent& event) override {
    record(event, false);
    return true;
  }
  std::vector<Seen> of(int id) const {
    std::scoped_lock lock(lock_);
    std::vector<Seen> found;
    for (const auto& s : seen_)
      if (s.id == id) found.push_back(s);
    return found;
  }

 private:
  void record(wxEvent& event, bool queued) {
    auto* command = dynamic_cast<wxCommandEvent*>(&event);
    std::scoped_lock lock(lock_);
    seen_.push_back({event.GetId(), queued, command ? command->GetInt() : 0});
  }
  mutable std::mutex lock_;
  std::vector<Seen> seen_;
};

}  // namespace vendor_test
