#pragma once
// A dialog seam for tests: records every request and answers from a script, so that no test
// ever waits on a window.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "app/Dialog_Seam.h"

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

  Dialog_Answer message_box(const Dialog_Request& request) override {
    std::scoped_lock lock(mutex_);
    requests_.push_back(request);
    if (answers_.empty()) return request.buttons == Dialog_Buttons::yes_no ? fallback : Dialog_Answer::ok;
    auto a = answers_.front();
    answers_.pop_front();
    return a;
  }
  int show_modal(const std::string& name, const std::function<int()>&) override {
    std::scoped_lock lock(mutex_);
    modal_names_.push_back(name);
    if (modal_results_.empty()) return modal_fallback;
    int r = modal_results_.front();
    modal_results_.pop_front();
    return r;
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
  mutable std::mutex mutex_;
  std::deque<Dialog_Answer> answers_;
  std::deque<int> modal_results_;
  std::deque<std::string> texts_;
  std::vector<Dialog_Request> text_requests_;
  std::vector<Dialog_Request> requests_;
  std::vector<std::string> modal_names_;
};
