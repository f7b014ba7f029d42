// The camera lock across threads: a temperature poll from a second thread runs during an
// exposure, waits its turn during a readout and never meets the camera while it sends its
// pixels; the thread holding a readout is refused instead of waiting for itself; the readout
// can be ended by getImage on any thread, by abortExposure and by close. Two cameras on two
// threads share the process-wide request counter and trace depth.

#include <atomic>
#include <chrono>
#include <thread>

#include "Morane_Test_Support.h"

namespace {

using Sim::Sim_Morane_Camera;

// Joins its thread however the test ends.
class Joined {
 public:
  // The thread starts here, at once, so whatever the callable captures by reference must be
  // declared before the Joined object and outlive it.
  template <typename F>
  explicit Joined(F&& f) : thread_(std::forward<F>(f)) {}
  // Destroying a std::thread that is still joinable ends the process, and a failed ASSERT leaves
  // the test early, so the destructor joins.
  ~Joined() { join(); }
  // The joinable check lets a test join early and still have the destructor run later without a
  // second join.
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// Compares in row order, for an unbinned window that starts at the origin: with width 64, index
// 130 is column 2 of row 2. An empty image counts as a match.
bool image_matches(const std::vector<uint16_t>& image, unsigned width) {
  for (size_t i = 0; i < image.size(); ++i)
    if (image[i] != Sim_Morane_Camera::pattern(static_cast<unsigned>(i % width), static_cast<unsigned>(i / width)))
      return false;
  return true;
}

// The temperature the simulated camera reports by default (a 12-bit sensor at raw 2048).
float sim_temperature(int) { return 2048 * 330.0f / 4095.0f - 60.0f; }

class Polled_During_Exposures : public Morane_Test, public ::testing::WithParamInterface<int> {};

// The main thread takes 25 host-timed and 25 camera-timed frames while the second thread polls
// without pause. The poll has to wait at the lock, because a refusal counts as a failure just as a
// wrong reading does.
TEST_P(Polled_During_Exposures, TemperaturePollsNeverInterleaveWithTheReadout) {
  const int family = GetParam();
  auto& sim = plug(family, product_of_family(family));
  MoraneCamera& camera = opened(sim);
  std::atomic<bool> done{false};
  std::atomic<int> polls{0}, failures{0};
  {
    Joined poller([&] {
      while (!done.load()) {
        float degrees = 0;
        if (!camera.getTemperatureSensorStatus(1, &degrees) ||
            degrees != sim_temperature(family)) {
          ++failures;
        }
        ++polls;
      }
    });
    std::vector<uint16_t> image(64 * 48);
    for (int frame = 0; frame < 25; ++frame) {
      bool ok = camera.startExposure(false);
      ok = ok && camera.readCCD(0, 0, 64, 48, 1, 1);
      // The frames share one pattern, so without this reset the pixels of the previous frame could
      // pass for a new download.
      std::fill(image.begin(), image.end(), 0);
      ok = ok && camera.getImage(image.data(), static_cast<int>(image.size()));
      EXPECT_TRUE(ok) << "frame " << frame << ": " << camera.getLastError();
      // Leaves the loop instead of using ASSERT: a return from here would skip the line that sets
      // done, and Joined's destructor would wait for the poller without end.
      if (!ok) break;
      // Family 5 does not fill its last two positions with their own pixels: of 3072, indices 3070
      // and 3071 keep the values of 3068 and 3069, so the plain comparison does not fit it.
      if (family != 5) {
        EXPECT_TRUE(image_matches(image, 64)) << "frame " << frame;
      }
      // A camera-timed exposure as well.
      ok = camera.readCCD(0, 0, 64, 48, 1, 1, 0.01) && camera.getImage(image.data(), static_cast<int>(image.size()));
      EXPECT_TRUE(ok) << camera.getLastError();
      if (!ok) break;
    }
    while (polls.load() < 5) std::this_thread::yield();
    // Set once at least five polls have run, so that a failure count of 0 means something. The
    // closing brace then joins the poller before the counters are read.
    done = true;
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(sim.protocol_errors.empty()) << testing::PrintToString(sim.protocol_errors);
}

// Limited to the families whose capability record reports a temperature sensor; families 3 and 4
// report none.
INSTANTIATE_TEST_SUITE_P(Families, Polled_During_Exposures, ::testing::Values(1, 2, 5));

using Concurrency = Morane_Test;

TEST_F(Concurrency, APollThatMeetsAHeldReadoutWaitsForTheDownload) {
  auto& sim = plug(2, k314L);
  MoraneCamera& camera = opened(sim);
  ASSERT_TRUE(camera.startExposure(false));
  ASSERT_TRUE(camera.readCCD(0, 0, 64, 48, 1, 1));
  std::atomic<bool> polled{false}, ok{false};
  Joined poller([&] {
    float degrees = 0;
    ok = camera.getTemperatureSensorStatus(1, &degrees);
    polled = true;
  });
  // Nothing signals that the poller has reached the lock, so the test gives it 30 ms of real time
  // before it looks.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(polled.load()) << "the poll reached the camera while it held a readout";
  std::vector<uint16_t> image(64 * 48);
  ASSERT_TRUE(camera.getImage(image.data(), static_cast<int>(image.size())));
  poller.join();
  EXPECT_TRUE(ok.load());
  EXPECT_TRUE(image_matches(image, 64));
  EXPECT_TRUE(sim.protocol_errors.empty()) << testing::PrintToString(sim.protocol_errors);
  // On the wire: the readout request, the pixels, then the poll's command.
  const auto codes = sim.command_codes();
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes.back(), 55);
}

TEST_F(Concurrency, TheThreadHoldingAReadoutIsRefusedInsteadOfWaitingForItself) {
  auto& sim = plug(5, kT5);
  MoraneCamera& camera = opened(sim);
  ASSERT_TRUE(camera.readCCD(0, 0, 64, 48, 1, 1, 0.05));
  // After this clear, the empty wire below proves that the five refused calls sent nothing.
  sim.clear_log();
  float degrees = 0;
  int gain = 0, offset = 0;
  EXPECT_FALSE(camera.getTemperatureSensorStatus(1, &degrees));
  EXPECT_STREQ(camera.getLastError(), "Operation out of sequence");
  EXPECT_FALSE(camera.setCooling(-5.0f));
  EXPECT_STREQ(camera.getLastError(), "Operation out of sequence");
  EXPECT_FALSE(camera.getGain(&gain, &offset));
  EXPECT_STREQ(camera.getLastError(), "Operation out of sequence");
  EXPECT_FALSE(camera.startExposure(false));
  EXPECT_STREQ(camera.getLastError(), "Operation out of sequence");
  EXPECT_FALSE(camera.readCCD(0, 0, 64, 48, 1, 1, 0.05));
  EXPECT_STREQ(camera.getLastError(), "Operation out of sequence");
  EXPECT_TRUE(sim.wire.empty());
  // The readout is still there to be downloaded.
  std::vector<uint16_t> image(64 * 48);
  EXPECT_TRUE(camera.getImage(image.data(), static_cast<int>(image.size()))) << camera.getLastError();
  EXPECT_TRUE(camera.getTemperatureSensorStatus(1, &degrees));
  EXPECT_TRUE(sim.protocol_errors.empty()) << testing::PrintToString(sim.protocol_errors);
}

// The lock is taken by readCCD here and released by getImage elsewhere, so a type that must be
// unlocked by its own thread, as std::mutex must, would not do.
TEST_F(Concurrency, GetImageMayRunOnAnotherThreadAndReleasesTheLockThere) {
  auto& sim = plug(2, k314L);
  MoraneCamera& camera = opened(sim);
  ASSERT_TRUE(camera.readCCD(0, 0, 64, 48, 1, 1, 0.1));
  std::vector<uint16_t> image(64 * 48);
  std::atomic<bool> ok{false};
  Joined([&] { ok = camera.getImage(image.data(), static_cast<int>(image.size())); }).join();
  EXPECT_TRUE(ok.load());
  EXPECT_TRUE(image_matches(image, 64));
  float degrees = 0;
  EXPECT_TRUE(camera.getTemperatureSensorStatus(1, &degrees));
  EXPECT_TRUE(sim.protocol_errors.empty());
}

TEST_F(Concurrency, AbortAfterAReadoutEndsItAndReleasesTheLock) {
  auto& sim = plug(5, kT5);
  MoraneCamera& camera = opened(sim);
  ASSERT_TRUE(camera.readCCD(0, 0, 64, 48, 1, 1, 0.05));
  EXPECT_TRUE(camera.abortExposure());
  std::vector<uint16_t> image(64 * 48);
  EXPECT_FALSE(camera.getImage(image.data(), static_cast<int>(image.size())));
  EXPECT_STREQ(camera.getLastError(), "Operation out of sequence");
  std::atomic<bool> ok{false};
  // A second thread shows that the lock is free, since it would wait if it were not. The later
  // call from this thread shows that it is no longer remembered as the holder.
  Joined([&] {
    float degrees = 0;
    ok = camera.getTemperatureSensorStatus(1, &degrees);
  }).join();
  EXPECT_TRUE(ok.load());
  float degrees = 0;
  EXPECT_TRUE(camera.getTemperatureSensorStatus(1, &degrees));
}

TEST_F(Concurrency, AbortOfAHostTimedExposureClosesTheShutterAndForgetsTheExposure) {
  auto& sim = plug(2, k314L);
  MoraneCamera& camera = opened(sim);
  ASSERT_TRUE(camera.startExposure(false));
  sim.clear_log();
  EXPECT_TRUE(camera.abortExposure());
  // Abort sends the shutter command alone, with word 0 where startExposure sent 1.
  ASSERT_EQ(sim.command_codes(), std::vector<uint8_t>{9});
  EXPECT_EQ(sim.commands[0].payload, (std::vector<uint8_t>{0, 0}));
  EXPECT_FALSE(camera.readCCD(0, 0, 64, 48, 1, 1));
  EXPECT_STREQ(camera.getLastError(), "Operation out of sequence");
}

TEST_F(Concurrency, CloseEndsAPendingReadoutSoThatTheReopenedCameraIsFree) {
  auto& sim = plug(5, kT5);
  MoraneCamera& camera = opened(sim);
  ASSERT_TRUE(camera.readCCD(0, 0, 64, 48, 1, 1, 0.05));
  camera.close();
  ASSERT_TRUE(camera.open());
  float degrees = 0;
  EXPECT_TRUE(camera.getTemperatureSensorStatus(1, &degrees)) << camera.getLastError();
  std::vector<uint16_t> image(64 * 48);
  EXPECT_FALSE(camera.getImage(image.data(), static_cast<int>(image.size())));
}

TEST_F(Concurrency, TwoCamerasOnTwoThreadsShareTheRequestCounterAndTheTrace) {
  auto& a = plug(2, k314L);
  auto& b = plug(5, kT5);
  const auto cameras = list();
  ASSERT_EQ(cameras.size(), 2u);
  ASSERT_TRUE(cameras[0]->open());
  ASSERT_TRUE(cameras[1]->open());
  // The logs are emptied after both opens, so that the sequence check below counts the requests of
  // the frames and stays within 256.
  a.clear_log();
  b.clear_log();
  std::atomic<int> failures{0};
  {
    Trace_Capture trace;
    auto run = [&](MoraneCamera* camera) {
      std::vector<uint16_t> image(64 * 48);
      for (int frame = 0; frame < 10; ++frame) {
        float degrees = 0;
        if (!camera->readCCD(0, 0, 64, 48, 1, 1, 0.01) ||
            !camera->getImage(image.data(), static_cast<int>(image.size())) ||
            !camera->getTemperatureSensorStatus(1, &degrees))
          ++failures;
      }
    };
    Joined first([&] { run(cameras[0]); });
    Joined second([&] { run(cameras[1]); });
    first.join();
    second.join();
    EXPECT_NE(trace.take().find("-> MoraneCameraImpl::getImage("), std::string::npos);
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(a.protocol_errors.empty());
  EXPECT_TRUE(b.protocol_errors.empty());
  // Every request of both cameras got its own sequence byte.
  std::vector<int> seen(256, 0);
  for (const auto* sim : {&a, &b})
    for (const auto& r : sim->bridge_log) ++seen[r.sequence];
  const size_t total = a.bridge_log.size() + b.bridge_log.size();
  // The sequence is one byte and repeats after 256 requests, so the uniqueness check holds only up
  // to that total.
  ASSERT_LE(total, 256u);
  // If both threads read the counter before either raised it, one number would show 2 here.
  for (int n : seen) EXPECT_LE(n, 1);
}

}  // namespace
