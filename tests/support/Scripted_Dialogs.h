#pragma once
// A dialog seam for tests: records every request and answers from a script, so that no test
// ever waits on a window.

#include <any>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/Dialog_Seam.h"

// One request of any kind, in the order the seam met them: "message", "notice", "sensor" or
// "modal" (then `name` is the dialog's name).
struct Scripted_Request {
  std::string kind;
  Dialog_Request request;
  int type = 0;  // the notice box's type
  std::string name;
};

class Scripted_Dialogs : public Dialog_Seam {
 public:
  Scripted_Dialogs() { install_dialog_seam(this); }
  ~Scripted_Dialogs() override { install_dialog_seam(nullptr); }

  // Answers given in order; when the script runs out, message boxes answer `fallback` and
  // modal dialogs return `modal_fallback`.
  void script(std::initializer_list<Dialog_Answer> answers) {
    std::scoped_lock lock(mutex_);
    answers_.insert(answers_.end(), answers);
  }
  // Texts typed into the text prompts, in order; when they run out a prompt answers empty.
  void script_text(std::initializer_list<std::string> texts) {
    std::scoped_lock lock(mutex_);
    texts_.insert(texts_.end(), texts);
  }
  void script_modal(int result) {
    std::scoped_lock lock(mutex_);
    modal_results_.push_back(result);
  }

  // States of the "Don't show again" box of the next notices (unticked when the script runs
  // out), and answers of the next sensor-type questions (0 AUTO, 1 MONO, 2 COLOUR; AUTO when
  // it runs out).
  void script_notices(std::initializer_list<bool> ticked) {
    std::scoped_lock lock(mutex_);
    notice_answers_.insert(notice_answers_.end(), ticked);
  }
  // Whether the next cancellable notices are cancelled (not when the script runs out); their
  // "Don't show again" states come from script_notices.
  void script_notice_cancels(std::initializer_list<bool> cancels) {
    std::scoped_lock lock(mutex_);
    notice_cancels_.insert(notice_cancels_.end(), cancels);
  }
  void script_sensor_types(std::initializer_list<int> codes) {
    std::scoped_lock lock(mutex_);
    sensor_answers_.insert(sensor_answers_.end(), codes);
  }
  // Stands in for the modal dialog `name` opened through show_modal_request: the handler gets
  // the dialog's argument record and returns the dialog's result. Without a handler the
  // request is answered like show_modal.
  void on_modal(const std::string& name, std::function<int(const std::any&)> handler) {
    std::scoped_lock lock(mutex_);
    modal_handlers_[name] = std::move(handler);
  }

  Dialog_Answer message_box(const Dialog_Request& request) override {
    std::scoped_lock lock(mutex_);
    requests_.push_back(request);
    all_.push_back({"message", request, 0, {}});
    if (answers_.empty()) return request.buttons == Dialog_Buttons::yes_no ? fallback : Dialog_Answer::ok;
    auto a = answers_.front();
    answers_.pop_front();
    return a;
  }
  int show_modal(const std::string& name, const std::function<int()>&) override {
    std::scoped_lock lock(mutex_);
    return next_modal(name);
  }
  bool notice_box(const Dialog_Request& request, int type) override {
    std::scoped_lock lock(mutex_);
    all_.push_back({"notice", request, type, {}});
    if (notice_answers_.empty()) return false;
    bool ticked = notice_answers_.front();
    notice_answers_.pop_front();
    return ticked;
  }
  bool notice_box_cancellable(const Dialog_Request& request, bool& cancelled) override {
    {
      std::scoped_lock lock(mutex_);
      cancelled = !notice_cancels_.empty() && notice_cancels_.front();
      if (!notice_cancels_.empty()) notice_cancels_.pop_front();
    }
    return notice_box(request, 3);
  }
  int sensor_type_box(const Dialog_Request& request) override {
    std::scoped_lock lock(mutex_);
    all_.push_back({"sensor", request, 0, {}});
    if (sensor_answers_.empty()) return 0;
    int code = sensor_answers_.front();
    sensor_answers_.pop_front();
    return code;
  }
  int show_modal_request(const std::string& name, const std::function<int()>&,
                         const std::any& arguments) override {
    std::function<int(const std::any&)> handler;
    {
      std::scoped_lock lock(mutex_);
      auto found = modal_handlers_.find(name);
      if (found == modal_handlers_.end()) return next_modal(name);
      modal_names_.push_back(name);
      all_.push_back({"modal", {}, 0, name});
      handler = found->second;
    }
    return handler(arguments);  // unlocked: the handler may open further boxes
  }

  // Every request of every kind, in order.
  std::vector<Scripted_Request> all_requests() const {
    std::scoped_lock lock(mutex_);
    return all_;
  }
  // The requests of one kind.
  std::vector<Scripted_Request> requests_of(const std::string& kind) const {
    std::scoped_lock lock(mutex_);
    std::vector<Scripted_Request> found;
    for (const auto& r : all_)
      if (r.kind == kind) found.push_back(r);
    return found;
  }

  std::string ask_text(const Dialog_Request& request) override {
    std::scoped_lock lock(mutex_);
    text_requests_.push_back(request);
    if (texts_.empty()) return {};
    std::string t = texts_.front();
    texts_.pop_front();
    return t;
  }

  std::vector<Dialog_Request> text_requests() const {
    std::scoped_lock lock(mutex_);
    return text_requests_;
  }
  std::vector<Dialog_Request> requests() const {
    std::scoped_lock lock(mutex_);
    return requests_;
  }
  std::vector<std::string> modal_names() const {
    std::scoped_lock lock(mutex_);
    return modal_names_;
  }

  Dialog_Answer fallback = Dialog_Answer::no;
  int modal_fallback = 0;

 private:
  int next_modal(const std::string& name) {
    modal_names_.push_back(name);
    all_.push_back({"modal", {}, 0, name});
    if (modal_results_.empty()) return modal_fallback;
    int r = modal_results_.front();
    modal_results_.pop_front();
    return r;
  }

  mutable std::mutex mutex_;
  std::deque<Dialog_Answer> answers_;
  std::deque<int> modal_results_;
  std::deque<std::string> texts_;
  std::vector<Dialog_Request> text_requests_;
  std::vector<Dialog_Request> requests_;
  std::vector<std::string> modal_names_;
  std::deque<bool> notice_answers_;
  std::deque<int> sensor_answers_;
  std::deque<bool> notice_cancels_;
  std::map<std::string, std::function<int(const std::any&)>> modal_handlers_;
  std::vector<Scripted_Request> all_;
};
