// The instructions dialog under the X display: ended by a worker thread's queued event or by
// Cancel, never by its close box, and never reached by the worker once it has ended.

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "support/Gui_Toolkit.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "ui/Modal_Press.h"
#include "ui/QV_Instructions.h"
#include "ui/Ui_Test_Support.h"

namespace {

// Runs the instructions dialog modally and ends it in one of two ways: a worker thread calls
// close() on the closer and ShowModal returns 0, or Cancel is pressed and it returns 1. The modal
// tests take the shared closer from the dialog before the loop starts, so the worker needs no
// pointer to the dialog itself. when_modal has to be armed before ShowModal, which blocks until
// the dialog ends. The last test runs no loop and only compares the sizes of two dialogs.
class QV_Instructions_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
  }
  // An ended dialog is only scheduled for destruction; handling events here lets it be deleted
  // before the next test.
  void TearDown() override { pump_events(); }

  // Tests do not delete the result after ShowModal, since the dialog schedules its own
  // destruction. One that is never run has to be destroyed by the test.
  static QV_Instructions* make(const wxString& explanation = "The camera is held by another "
                                                             "process.") {
    return new QV_Instructions(nullptr, "Camera In Use", explanation,
                               "Copy the command below into a terminal and run it:",
                               "sudo modprobe -r uvcvideo");
  }
};

TEST_F(QV_Instructions_Test, AWorkerThatQueuesTheCloseEventEndsTheDialogWithZero) {
  QV_Instructions* dialog = make();
  std::shared_ptr<Instructions_Closer> closer = dialog->closer();
  std::atomic<bool> modal{false};
  std::atomic<bool> still_open_after_close_box{false};
  std::string shot_path;
  when_modal<QV_Instructions>([&](QV_Instructions& d) {
    EXPECT_EQ(narrow(d.command_control()->GetValue()), "sudo modprobe -r uvcvideo");
    EXPECT_EQ(narrow(d.GetTitle()), "Camera In Use");
    EXPECT_EQ(d.FindWindow(QV_Instructions::id_close), nullptr) << "no control carries 10000";
    close_box(d);
    // Read while the worker is still held back, so a dialog that is no longer modal here could
    // only have been ended by the close box.
    still_open_after_close_box = d.IsModal();
    const std::string shot = test_home() + "/instructions.png";
    if (save_screenshot(&d, shot)) shot_path = shot;
    // Set last because it releases the worker, which may end the dialog at once; the checks and
    // the screenshot need it open.
    modal = true;
  });
  std::atomic<bool> first_queued{false};
  // Starts as true so that the expected false has to come from the second close().
  std::atomic<bool> second_queued{true};
  std::thread worker([&] {
    while (!modal) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    first_queued = closer->close();
    second_queued = closer->close();  // at most once
  });
  EXPECT_EQ(dialog->ShowModal(), 0);
  // The flags written by the worker are read only after this join.
  worker.join();
  EXPECT_TRUE(first_queued);
  EXPECT_FALSE(second_queued);
  EXPECT_TRUE(still_open_after_close_box);
  EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(dialog));
  EXPECT_FALSE(shot_path.empty());
  if (!shot_path.empty()) keep_artefact(shot_path, "instructions.png");
}

TEST_F(QV_Instructions_Test, CancelGivesOneAndTheWorkerNeverReachesTheEndedDialog) {
  QV_Instructions* dialog = make();
  std::shared_ptr<Instructions_Closer> closer = dialog->closer();
  when_modal<QV_Instructions>([](QV_Instructions& d) { press_id(d, QV_Instructions::id_cancel); });
  EXPECT_EQ(dialog->ShowModal(), 1);
  // Ended but not yet deleted, then deleted: the worker's late close does nothing either way.
  std::atomic<bool> queued_after_cancel{true};
  // Joined at once, so this call certainly happens after Cancel and before pending events are
  // handled.
  std::thread([&] { queued_after_cancel = closer->close(); }).join();
  EXPECT_FALSE(queued_after_cancel);
  // Waits for the real deletion. From here the pointer serves only as an address to look up and is
  // not dereferenced.
  pump_until([&] { return !wxTheApp->IsScheduledForDestruction(dialog); });
  pump_events();
  // The shared pointer keeps the closer alive although its dialog is gone, so the call is still
  // valid and has to report false.
  std::thread([&] { queued_after_cancel = closer->close(); }).join();
  EXPECT_FALSE(queued_after_cancel);
}

TEST_F(QV_Instructions_Test, AWorkerRacingTheCancelNeverQueuesToADestroyedDialog) {
  for (int round = 0; round < 5; ++round) {
    QV_Instructions* dialog = make();
    std::shared_ptr<Instructions_Closer> closer = dialog->closer();
    std::atomic<bool> go{false};
    std::thread worker([&] {
      while (!go) std::this_thread::yield();
      // Many calls in a row make it likely that some fall before, during and after the handling of
      // Cancel.
      for (int i = 0; i < 200; ++i) closer->close();
    });
    when_modal<QV_Instructions>([&](QV_Instructions& d) {
      go = true;
      press_id(d, QV_Instructions::id_cancel);
    });
    const int result = dialog->ShowModal();
    // Either side may win the race: 0 if the worker's event ended the dialog, 1 if Cancel did.
    EXPECT_TRUE(result == 0 || result == 1);
    worker.join();
    // Handles what is still queued within the same round, before the next dialog is made.
    pump_events();
  }
}

TEST_F(QV_Instructions_Test, ALongExplanationWrapsAndTheDialogGrowsInHeight) {
  QV_Instructions* short_one = make();
  const wxSize short_size = short_one->GetSize();
  std::string long_text;
  // Thirty sentences of 46 characters make 1380, far too many for one line.
  for (int i = 0; i < 30; ++i) long_text += "Another process holds the camera's interface. ";
  QV_Instructions* long_one = make(long_text);
  const wxSize long_size = long_one->GetSize();
  EXPECT_GT(long_size.GetHeight(), short_size.GetHeight());
  EXPECT_LT(long_size.GetWidth(), 700) << "wrapped at 550 pixels";
  // Neither dialog was run modally, so nothing has scheduled their destruction.
  short_one->Destroy();
  long_one->Destroy();
}

}  // namespace
