#pragma once
// The events a camera processor posts to the main window, recorded from any thread: queued
// events and those handled at once, with their text and integer.

#include <wx/event.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vendor_test {

// What reaches the main window: queued events and those handled at once.
class Event_Recorder : public wxEvtHandler {
 public:
  struct Seen {
    int id;
    bool queued;
    std::string text;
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
  std::vector<Seen> all() const {
    std::scoped_lock lock(lock_);
    return seen_;
  }
  void clear() {
    std::scoped_lock lock(lock_);
    seen_.clear();
  }

 private:
  void record(wxEvent& event, bool queued) {
    auto* command = dynamic_cast<wxCommandEvent*>(&event);
    std::scoped_lock lock(lock_);
    seen_.push_back({event.GetId(), queued,
                     command ? command->GetString().ToStdString() : std::string(),
                     command ? command->GetInt() : 0});
  }
  mutable std::mutex lock_;
  std::vector<Seen> seen_;
};

}  // namespace vendor_test
