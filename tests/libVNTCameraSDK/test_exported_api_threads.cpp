// The exported functions called from several threads on one camera while another thread
// closes it: a close waits for the calls inside the camera, later calls are refused with
// VNT_ERROR_INVALID_ID, and an open that meets a close waits for it. Run under both
// sanitizers, a call that reached a destroyed session shows as an error of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <semaphore>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Vnt_Api_Rig.h"

namespace {

// Holds the first device call that starts with `prefix` inside the camera until released
// (at the latest when it ends). The held call keeps the state it waits on alive.
class Held_Call {
 public:
  Held_Call(Sim::Sim_Vnt_Hardware& hw, std::string prefix) : m_hw(hw) {
    hw.set_call_hook([state = m_state, prefix = std::move(prefix)](const std::string& call) {
      if (call.rfind(prefix, 0) != 0 || state->taken.exchange(true)) return;
      state->inside.release();
      state->release.acquire();
    });
  }
  ~Held_Call() {
    release();
    m_hw.set_call_hook(nullptr);
  }
  Held_Call(const Held_Call&) = delete;
  Held_Call& operator=(const Held_Call&) = delete;

  void wait_inside() { m_state->inside.acquire(); }
  void release() {
    if (!m_state->released.exchange(true)) m_state->release.release();
  }

 private:
  struct State {
    std::atomic<bool> taken{false}, released{false};
    std::binary_semaphore inside{0}, release{0};
  };
  Sim::Sim_Vnt_Hardware& m_hw;
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

bool refused(int id) {
  int count = 0;
  return VNTGetNumOfControls(id, &count) == VNT_ERROR_INVALID_ID;
}

}  // namespace

TEST(Vnt_Api_Threads, a_close_waits_for_the_call_inside_the_camera) {
  Api_Rig rig;
  Api_Camera& camera = rig.add("HELD", "VNT-C29A");
  ASSERT_EQ(rig.opened, VNT_SUCCESS);
  const int id = camera.id;
  const size_t sessions = manager_sessions();

  VNT_ERROR_CODE set = VNT_ERROR_END, close = VNT_ERROR_END, reopen = VNT_ERROR_END;
  std::atomic<bool> closed{false};
  std::jthread setter, closer, opener;
  {
    Held_Call held(*camera.hw, "SetAnalogGain(");
    setter = std::jthread([&] { set = VNTSetControlValue(id, VNT_GAIN, 5, 0); });
    held.wait_inside();
    closer = std::jthread([&] {
      close = VNTCloseCamera(id);
      closed = true;
    });
    // From the start of the close no new call reaches the session.
    ASSERT_TRUE(eventually([&] { return refused(id); }));
    long value = 0;
    int automatic = 0;
    EXPECT_EQ(VNTGetControlValue(id, VNT_GAIN, &value, &automatic), VNT_ERROR_INVALID_ID);
    EXPECT_EQ(VNTCloseCamera(id), VNT_ERROR_INVALID_ID);  // one close at a time
    // An open of the same ID waits for the close and makes a session of its own.
    opener = std::jthread([&] { reopen = VNTOpenCamera(id); });
    // The session lives on while the call is inside it.
    EXPECT_FALSE(closed);
    EXPECT_EQ(manager_sessions(), sessions);
  }
  setter.join();
  closer.join();
  opener.join();
  EXPECT_EQ(set, VNT_SUCCESS);
  EXPECT_EQ(close, VNT_SUCCESS);
  EXPECT_EQ(reopen, VNT_SUCCESS);
  EXPECT_EQ(manager_sessions(), sessions);
  EXPECT_FALSE(refused(id));
  EXPECT_EQ(VNTSetControlValue(id, VNT_GAIN, 6, 0), VNT_SUCCESS);
}

TEST(Vnt_Api_Threads, calls_racing_a_close_are_served_or_refused) {
  Api_Rig rig;
  Api_Camera& camera = rig.add("RACE", "VNT-C29A", Sim::vnt_property_block(), false);
  const int id = camera.id;
  const size_t sessions = manager_sessions();

  using Call = std::function<VNT_ERROR_CODE(int step)>;
  struct Worker {
    const char* name;
    Call call;
    std::set<VNT_ERROR_CODE> results;  // besides VNT_ERROR_INVALID_ID, which ends it
  };
  const std::set<VNT_ERROR_CODE> done = {VNT_SUCCESS};
  const std::set<VNT_ERROR_CODE> frame = {VNT_SUCCESS, VNT_ERROR_TIMEOUT};
  const auto frames = [&] {
    return [id, buffer = std::make_shared<std::vector<uint8_t>>(64 * 32 * 3)](int) {
      return VNTGetVideoData(id, buffer->data(), static_cast<long>(buffer->size()), 50);
    };
  };
  const std::vector<Worker> workers = {
      {"frames", frames(), frame},
      {"more frames", frames(), frame},
      {"setters",
       [id](int step) {
         switch (step % 5) {
           case 0:
             return VNTSetControlValue(id, VNT_GAIN, 1 + step % 10, 0);
           case 1:
             return VNTSetControlValue(id, VNT_EXPOSURE, 1000 + step, 0);
           case 2:
             return VNTSetControlValue(id, VNT_WB_R, 100 + step % 50, 0);
           case 3:
             return VNTSetControlValue(id, VNT_FLIP, step % 4, 0);
           default:
             return VNTSetControlValue(id, VNT_GAMMA, 50 + step % 100, 0);
         }
       },
       done},
      {"getters",
       [id](int step) {
         long value = 0;
         int automatic = 0, count = 0, dropped = 0;
         VNT_CONTROL_CAPS caps;
         switch (step % 3) {
           case 0:
             return VNTGetControlValue(id, VNT_EXPOSURE, &value, &automatic);
           case 1:
             return VNTGetControlCaps(id, step % 13, &caps);
           default:
             return VNTGetNumOfControls(id, &count) == VNT_SUCCESS
                        ? VNTGetDroppedFrames(id, &dropped)
                        : VNT_ERROR_INVALID_ID;
         }
       },
       done},
  };

  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(VNTOpenCamera(id), VNT_SUCCESS);
    ASSERT_EQ(VNTSetROIFormat(id, 0, 0, 64, 32, 1), VNT_SUCCESS);
    ASSERT_EQ(VNTSetOutputImageType(id, VNT_IMG_RGB24), VNT_SUCCESS);
    ASSERT_EQ(VNTStartVideoCapture(id), VNT_SUCCESS);

    std::latch under_way(static_cast<std::ptrdiff_t>(workers.size()));
    std::atomic<bool> closed{false};
    std::mutex lock;
    std::vector<std::string> wrong;  // results no call may give
    std::vector<std::thread> threads;
    for (const Worker& worker : workers) {
      threads.emplace_back([&, round] {
        // The close comes after a few calls of every worker, a different number each round.
        for (int step = 0;; ++step) {
          const bool after_close = closed.load();
          const VNT_ERROR_CODE result = worker.call(step);
          if (step == round % 4) under_way.count_down();
          if (result == VNT_ERROR_INVALID_ID) {
            if (step < round % 4) under_way.count_down();
            break;
          }
          if (after_close || !worker.results.count(result)) {
            std::scoped_lock hold(lock);
            wrong.push_back(std::string(worker.name) + " gave " + std::to_string(result) +
                            (after_close ? " after the close" : ""));
          }
        }
      });
    }
    under_way.wait();
    EXPECT_EQ(VNTCloseCamera(id), VNT_SUCCESS);
    closed = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<std::string>{});
    EXPECT_EQ(manager_sessions(), sessions);
    ASSERT_TRUE(refused(id));
  }
}
