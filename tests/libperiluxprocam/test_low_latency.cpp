// The process-wide low-latency request, pointed at a file of the test's own.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "libperiluxprocam/Low_Latency.h"
#include "support/Test_Home.h"

namespace {

// Checks a counted request that keeps one file open while the count is above zero. The count and
// the path belong to the process, so SetUp points the path at an empty file and TearDown puts the
// device path back. TearDown also expects a count of 0 and a closed file, so each test must
// release whatever it requests.
class Zelcam_Low_Latency : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = test_home() + "/cpu_dma_latency";
    write_file(path_, "");
    zel::SetLowLatencyPath(path_.c_str());
  }
  void TearDown() override {
    EXPECT_EQ(zel::low_latency_count(), 0);
    EXPECT_FALSE(zel::low_latency_open());
    zel::SetLowLatencyPath("/dev/cpu_dma_latency");
  }
  int32_t written() const {
    const std::string bytes = read_file(path_);
    // Stays -1 unless the file holds exactly four bytes, the raw int32_t in native byte order; a
    // number written as text such as "20" would not pass.
    int32_t value = -1;
    if (bytes.size() == sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
    return value;
  }
  std::string path_;
};

}  // namespace

TEST_F(Zelcam_Low_Latency, held_while_any_camera_streams) {
  zel::RequestLowLatency(true);
  EXPECT_TRUE(zel::low_latency_open());
  EXPECT_EQ(written(), 20);  // microseconds
  zel::RequestLowLatency(true);
  EXPECT_EQ(zel::low_latency_count(), 2);
  zel::RequestLowLatency(false);
  EXPECT_TRUE(zel::low_latency_open());  // the second camera still streams
  zel::RequestLowLatency(false);
  EXPECT_FALSE(zel::low_latency_open());
  zel::RequestLowLatency(false);  // a release without a request changes nothing
  EXPECT_EQ(zel::low_latency_count(), 0);
}

TEST_F(Zelcam_Low_Latency, a_file_that_cannot_be_opened_is_no_failure) {
  zel::SetLowLatencyPath((test_home() + "/absent/cpu_dma_latency").c_str());
  zel::RequestLowLatency(true);
  EXPECT_FALSE(zel::low_latency_open());
  // The request counts even though the open failed, so the release below brings the count back to
  // 0.
  EXPECT_EQ(zel::low_latency_count(), 1);
  zel::RequestLowLatency(false);
}

TEST_F(Zelcam_Low_Latency, requests_and_releases_from_many_threads) {
  std::vector<std::thread> threads;
  std::atomic<int> open_while_held{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        zel::RequestLowLatency(true);
        // While this thread holds a request, the file is open.
        if (zel::low_latency_open()) ++open_while_held;
        zel::RequestLowLatency(false);
      }
    });
  }
  for (auto& t : threads) t.join();
  // All 4000 checks must see the file open: a release on another thread may not close it while
  // this thread's request still counts.
  EXPECT_EQ(open_while_held.load(), 8 * 500);
}
