// The maker-data lists of the model frame: known rows go out in their order with their sleeps,
// unknown rows never; a list through a data port with an unknown word goes out not at all.
// And the thread objects' knowledge of their own thread, by which tests tell the threads of a
// model apart.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "Ktr_Test_Support.h"
#include "sdk/ktr/CThreadCtrl.h"
#include "sdk/ktr/models/CCameraModelFrame.h"

namespace {

using Write = std::pair<int, int>;

constexpr Ktr::Register_Entry kList[] = {
    {0x3000, 1}, Ktr::Unknown_Entry(0x3010), {Ktr::kSleepRegister, 20}, {0x3004, 0}, Ktr::Unknown_Entry(0x3008),
};
constexpr Ktr::Register_Entry kWhole[] = {{0x0180, 7}, {0x0181, 8}};

TEST(Ktr_Model_Frame_Lists, KnownRowsGoOutInOrderUnknownOnesNever) {
  Virtual_Clock clock;
  Ktr::Tick_Source_Override tick(clock);
  std::vector<Write> written;
  const auto write = [&](uint16_t reg, uint16_t value) {
    written.emplace_back(reg, value);
    return true;
  };
  EXPECT_FALSE(Ktr::Is_Complete(kList));
  EXPECT_TRUE(Ktr::Is_Complete(kWhole));
  const uint64_t start = clock.now();
  EXPECT_TRUE(Ktr::Write_Register_List(kList, write));
  EXPECT_EQ(written, (std::vector<Write>{{0x3000, 1}, {0x3004, 0}}));
  EXPECT_EQ(clock.now() - start, 20u);
  // A failed write is reported; the rows after it still go out.
  written.clear();
  int calls = 0;
  EXPECT_FALSE(Ktr::Write_Register_List(kWhole, [&](uint16_t reg, uint16_t value) {
    written.emplace_back(reg, value);
    return ++calls > 1;
  }));
  EXPECT_EQ(written.size(), 2u);
}

TEST(Ktr_Model_Frame_Lists, APortUploadWithAnUnknownWordSendsNothing) {
  std::vector<Write> written;
  const auto write = [&](uint16_t reg, uint16_t value) {
    written.emplace_back(reg, value);
    return true;
  };
  std::string log;
  {
    Dbg_Capture capture;
    EXPECT_FALSE(Ktr::Upload_Through_Port(kList, "UploadSequencer", write));
    log = capture.take();
  }
  EXPECT_TRUE(written.empty());
  EXPECT_NE(log.find("[UploadSequencer]: upload skipped: 5 words, some unknown\n"), std::string::npos) << log;
  EXPECT_TRUE(Ktr::Upload_Through_Port(kWhole, "UploadSequencer", write));
  EXPECT_EQ(written, (std::vector<Write>{{0x0180, 7}, {0x0181, 8}}));
}

void note_own_thread(std::atomic<bool>* /*running*/, void* argument) {
  auto* self = static_cast<std::pair<CThreadCtrl*, std::atomic<int>>*>(argument);
  self->second = self->first->IsCurrentThread() ? 1 : 2;
}

TEST(Ktr_Model_Frame_Lists, AThreadObjectKnowsItsOwnThread) {
  CThreadCtrl thread(&note_own_thread);
  std::pair<CThreadCtrl*, std::atomic<int>> probe{&thread, 0};
  EXPECT_FALSE(thread.IsCurrentThread());
  ASSERT_TRUE(thread.Start(&probe));
  thread.Stop();
  EXPECT_EQ(probe.second.load(), 1);
  CThreadCtrl other;
  EXPECT_FALSE(other.IsCurrentThread());
}

}  // namespace
