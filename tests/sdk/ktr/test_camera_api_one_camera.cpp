// One camera driven from several threads at once through the KTC camera API: setters of
// controls, format and window against frame reads, in video and in single exposures. Run in
// the AddressSanitizer and the ThreadSanitizer build: a frame copied past the caller's buffer
// or two calls touching one field unordered end the test there.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "Ktc_Api_Test.h"

namespace {

// The two formats a setter switches between; a reader's buffer holds only the small one.
constexpr int kSmallWidth = 32, kSmallHeight = 24;
constexpr int kLargeWidth = 64, kLargeHeight = 48;
constexpr int64_t kSmallFrame = int64_t{kSmallWidth} * kSmallHeight;

// Threads that repeat a step until stopped; with a pause after each, so that no thread
// crowds the others out of the camera.
class Callers {
 public:
  ~Callers() { stop(); }
  template <typename Step>
  void add(Step step, std::chrono::microseconds pause = std::chrono::microseconds(100)) {
    threads_.emplace_back([this, step, pause] {
      while (!stop_.load()) {
        step();
        std::this_thread::sleep_for(pause);
      }
    });
  }
  void stop() {
    stop_ = true;
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The format toggles between the two sizes (counted in `toggles`); the other setters change
// gain, exposure, gamma, flips and the window, and one thread initialises the camera again
// and again. Any code but 0 counts in `unexpected`.
void add_setters(Callers& callers, int id, std::atomic<int>& toggles, std::atomic<int>& unexpected) {
  std::atomic<int>* const faults = &unexpected;
  std::atomic<int>* const toggled = &toggles;
  const auto expect = [faults](KTCErrorCode code) {
    if (code != Success) ++*faults;
  };
  callers.add([=] {
    static thread_local bool large = false;
    large = !large;
    expect(large ? KTCSetROIFormat(id, kLargeWidth, kLargeHeight, 1, RAW8)
                 : KTCSetROIFormat(id, kSmallWidth, kSmallHeight, 1, RAW8));
    ++*toggled;
  }, std::chrono::microseconds(0));
  callers.add([=] {
    static thread_local int64_t gain = 0;
    gain = (gain + 37) % 600;
    expect(KTCSetControlValue(id, KTC_GAIN, gain, 0));
    expect(KTCSetControlValue(id, KTC_EXPOSURE, 1000 + gain, 0));
    expect(KTCSetControlValue(id, KTC_GAMMA, 30 + gain % 40, 0));
    expect(KTCSetControlValue(id, KTC_FLIP, gain % 4, 0));
  });
  callers.add([=] {
    int64_t value = 0;
    int automatic = 0;
    expect(KTCGetControlValue(id, KTC_GAIN, &value, &automatic));
    expect(KTCGetControlValue(id, KTC_EXPOSURE, &value, &automatic));
    expect(KTCGetControlValue(id, KTC_GAMMA, &value, &automatic));
    expect(KTCGetControlValue(id, KTC_FLIP, &value, &automatic));
    int width = 0, height = 0, bin = 0, type = 0;
    expect(KTCGetROIFormat(id, &width, &height, &bin, &type));
    const bool known = (width == kSmallWidth && height == kSmallHeight) ||
                       (width == kLargeWidth && height == kLargeHeight);
    if (!known) ++*faults;  // a format half set
  });
  callers.add([=] { expect(KTCSetStartPos(id, 0, 0)); });
  callers.add([=] { expect(KTCInitCamera(id)); });
}

// How many reads (exposures) and format changes each run makes at least: enough for a check
// and a copy to fall on either side of a format change many times over. A run lasts until
// then, however long a loaded machine takes.
constexpr int kReads = 1000;
constexpr int kExposures = 50;

template <typename F>
void until(F&& done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

using Frame_Read = std::function<KTCErrorCode(unsigned char* buffer)>;

// The setters, and a reader of frames into a buffer that holds exactly one small frame,
// until the reader has made `rounds` reads and the format has changed as often: any code but
// 0, 11 or 13 from the reader, or one but 0 from a setter, fails. Then the small buffer
// takes a frame of the small format and is refused one of the large. `to_small` sets the
// small format for that frame, and makes the camera send frames of it if need be.
void read_against_setters(int id, const Frame_Read& read, int rounds, std::chrono::microseconds reader_pause,
                          const std::function<void()>& to_small) {
  std::atomic<int> unexpected{0};
  std::atomic<int> toggles{0};
  std::atomic<int> reads{0};
  {
    Callers callers;
    add_setters(callers, id, toggles, unexpected);
    callers.add([&] {
      std::vector<unsigned char> buffer(static_cast<size_t>(kSmallFrame));
      const KTCErrorCode code = read(buffer.data());
      if (code != Success && code != BufferTooSmall && code != Timeout) ++unexpected;
      ++reads;
    }, reader_pause);
    until([&] { return reads.load() >= rounds && toggles.load() >= rounds; });
  }
  EXPECT_EQ(unexpected.load(), 0);

  // A loaded machine may let a read's own wait run out first: only its answer to a frame
  // counts here.
  const auto answer = [&](unsigned char* buffer) {
    KTCErrorCode code = Timeout;
    for (int attempt = 0; attempt < 200 && code == Timeout; ++attempt) code = read(buffer);
    return code;
  };
  std::vector<unsigned char> buffer(static_cast<size_t>(kSmallFrame));
  to_small();
  EXPECT_EQ(answer(buffer.data()), Success);
  ASSERT_EQ(KTCSetROIFormat(id, kLargeWidth, kLargeHeight, 1, RAW8), Success);
  EXPECT_EQ(answer(buffer.data()), BufferTooSmall);
}

TEST_F(Ktc_Api_Test, VideoFramesAreNeverCopiedBeyondTheBufferWhileSettersRun) {
  const int id = open_one();
  ASSERT_EQ(KTCStartVideoCapture(id), Success);
  // The reader without a pause: as many checks and copies as it can make. The simulated
  // camera sends frames of one size, the large one; afterwards it is told the small one
  // while the stream is stopped, so the frame read then is a new one of the small format.
  Sim::SimKtrCamera& camera = cameras.front();
  read_against_setters(id, [id](unsigned char* buffer) {
    return KTCGetVideoData(id, buffer, kSmallFrame, 50);
  }, kReads, std::chrono::microseconds(0), [id, &camera] {
    ASSERT_EQ(KTCStopVideoCapture(id), Success);
    ASSERT_EQ(KTCSetROIFormat(id, kSmallWidth, kSmallHeight, 1, RAW8), Success);
    camera.frame_bytes = static_cast<int>(kSmallFrame);
    ASSERT_EQ(KTCStartVideoCapture(id), Success);
  });
  EXPECT_EQ(KTCStopVideoCapture(id), Success);
}

TEST_F(Ktc_Api_Test, ExposureDataIsNeverCopiedBeyondTheBufferWhileSettersRun) {
  const int id = open_one();
  cameras.front().frame_from_window = true;  // each exposure has the format it started with
  // One exposure and its frame; a frame that no longer matched the format fails its
  // exposure (11).
  read_against_setters(id, [id](unsigned char* buffer) {
    if (KTCStartExposure(id, 0) != Success) return GeneralError;
    int status = KTC_EXP_WORKING;
    while (status == KTC_EXP_WORKING) {
      if (KTCGetExpStatus(id, &status) != Success) return GeneralError;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return KTCGetDataAfterExp(id, buffer, kSmallFrame);
  }, kExposures, std::chrono::microseconds(100), [id] {
    ASSERT_EQ(KTCSetROIFormat(id, kSmallWidth, kSmallHeight, 1, RAW8), Success);
  });
  EXPECT_EQ(KTCStopExposure(id), Success);
}

TEST_F(Ktc_Api_Test, AutomaticStepsAndCallsOnOneCameraTakeTurns) {
  // Dark frames: automatic exposure and gain step up, on the capture thread after exposures
  // above 99,999 us and on their own thread below. The calls set round values only.
  const int id = open_one();
  Sim::CCameraSimModel* camera = model(id);
  camera->auto_steps = true;
  cameras.front().frame_level = 10;
  ASSERT_EQ(KTCStartVideoCapture(id), Success);

  std::atomic<int> unexpected{0};
  const auto steps_seen = [camera] {
    int gains = 0, exposures = 0;
    for (const auto& call : camera->gains()) gains += call.value % 100 != 0;
    for (const auto& call : camera->exposures()) exposures += call.value % 50000 != 0;
    return gains > 3 && exposures > 3;
  };
  {
    Callers callers;
    std::atomic<int>* const faults = &unexpected;
    const auto expect = [faults](KTCErrorCode code) {
      if (code != Success) ++*faults;
    };
    callers.add([=] {
      static thread_local int round = 0;
      ++round;
      expect(KTCSetControlValue(id, KTC_EXPOSURE, round % 2 ? 50000 : 150000, 1));
      expect(KTCSetControlValue(id, KTC_GAIN, 100 * (round % 6), 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    callers.add([=] {
      int64_t value = 0;
      int automatic = 0;
      expect(KTCGetControlValue(id, KTC_GAIN, &value, &automatic));
      expect(KTCGetControlValue(id, KTC_EXPOSURE, &value, &automatic));
      KTCCameraInfo info{};  // its electrons per ADU follow the gain
      expect(KTCGetCameraPropertyByID(id, &info));
    });
    callers.add([=] {
      std::vector<unsigned char> buffer(kLargeWidth * kLargeHeight);
      const KTCErrorCode code =
          KTCGetVideoData(id, buffer.data(), static_cast<int64_t>(buffer.size()), 50);
      if (code != Success && code != Timeout) ++*faults;
    });
    EXPECT_TRUE(eventually(steps_seen));
  }
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_EQ(KTCStopVideoCapture(id), Success);
}

}  // namespace
