// The KTC camera API across threads: a close while a reader waits for a frame, and many
// callers of the same and of different calls while another thread closes and reopens the
// camera. Run in the ThreadSanitizer build as well.

#include <atomic>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "Ktc_Api_Test.h"

namespace {

// A reader in KTCGetVideoData, waiting `wait_ms` for a frame that never comes, and a close.
class Ktc_Close_During_Read : public Ktc_Api_Test, public ::testing::WithParamInterface<int> {};

TEST_P(Ktc_Close_During_Read, TheCloseFinishesAndTheReaderReturns) {
  const int id = open_one();
  cameras.front().silent = true;
  ASSERT_EQ(KTCStartVideoCapture(id), Success);
  const int wait_ms = GetParam();
  auto reader = std::async(std::launch::async, [id, wait_ms] {
    std::vector<unsigned char> buffer(64 * 48);
    return KTCGetVideoData(id, buffer.data(), static_cast<int64_t>(buffer.size()), wait_ms);
  });
  // The reader is inside its group (counted in); the close may come before or after it waits.
  ASSERT_TRUE(eventually([id] {
    return Ktr::g_CameraSlotTable[static_cast<size_t>(id)].locks.groups[Ktr::kGroupGetVideoData].callers.load() > 0;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(KTCCloseCamera(id), Success);
  ASSERT_EQ(reader.wait_for(std::chrono::minutes(2)), std::future_status::ready);
  const KTCErrorCode code = reader.get();
  EXPECT_TRUE(code == CameraClosed || code == Timeout) << code;
  EXPECT_EQ(object(id), nullptr);
  // The ID stays assigned and opens again.
  ASSERT_EQ(KTCOpenCamera(id), Success);
  int dropped = -1;
  EXPECT_EQ(KTCGetDroppedFrames(id, &dropped), Success);
}

INSTANTIATE_TEST_SUITE_P(Waits, Ktc_Close_During_Read, ::testing::Values(5000, -1));

TEST_F(Ktc_Api_Test, CallsOnManyThreadsWhileTheCameraClosesAndReopens) {
  const int id = open_one();
  Sim::SimKtrCamera& camera = cameras.front();
  camera.frame_bytes = 64 * 48;
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::atomic<int> successes{0};
  // Codes a call may give while the camera comes and goes.
  const auto check = [&](KTCErrorCode code, std::initializer_list<KTCErrorCode> allowed) {
    bool ok = code == Success || code == CameraClosed;
    for (KTCErrorCode a : allowed) ok = ok || code == a;
    if (!ok) ++bad;
    if (code == Success) ++successes;
  };
  const auto caller = [&](int which) {
    std::vector<unsigned char> buffer(64 * 48);
    int a = 0, b = 0, c = 0, d = 0;
    int64_t value = 0;
    KTCCameraInfo info{};
    while (!stop.load()) {
      switch (which) {
        case 0:
        case 1:  // the same call on two threads
          check(KTCGetDroppedFrames(id, &a), {});
          break;
        case 2:
          check(KTCGetVideoData(id, buffer.data(), static_cast<int64_t>(buffer.size()), 20),
                {Timeout});
          break;
        case 3:
          check(KTCGetControlValue(id, KTC_GAIN, &value, &b), {});
          check(KTCGetGainOffset(id, &a, &b, &c, &d), {});
          break;
        case 4:
          check(KTCGetROIFormat(id, &a, &b, &c, &d), {});
          check(KTCGetStartPos(id, &a, &b), {});
          break;
        case 5:
          check(KTCStartVideoCapture(id), {GeneralError});
          std::this_thread::sleep_for(std::chrono::milliseconds(3));
          check(KTCStopVideoCapture(id), {});
          break;
        case 6:
          check(KTCGetCameraPropertyByID(id, &info), {});
          check(KTCGetExpStatus(id, &a), {});
          break;
        default:
          check(KTCGetCameraMode(id, &b), {});
          check(KTCGetExpStatus(id, &c), {});
          break;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int which = 0; which < 8; ++which) threads.emplace_back(caller, which);
  for (int round = 0; round < 6; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    ASSERT_EQ(KTCCloseCamera(id), Success);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Reopened, not initialised: the callers meet a fresh object (initialising it would
    // change the fields the readers read, which is the camera object's affair, not the API's).
    ASSERT_EQ(KTCOpenCamera(id), Success);
  }
  // Some call succeeds on the camera as it stands now, however late the callers get to it.
  const int before = successes.load();
  EXPECT_TRUE(eventually([&] { return successes.load() > before; }));
  stop = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(successes.load(), 0);
  // Every group's count is back at zero.
  for (const Ktr::Lock_Group_Record& g : Ktr::g_CameraSlotTable[static_cast<size_t>(id)].locks.groups)
    EXPECT_EQ(g.callers.load(), 0);
}

}  // namespace
