#pragma once
// A VNT processor over the VNT library's static test build: simulated cameras plugged into
// the library's global bus, a simulated sensor, a fake countdown for long exposures, the
// events the processor posts, and a working folder of its own for the parameter files the
// library writes into "./".

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Capture_State.h"
#include "camera/vnt/vnt_Processor.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "sim/Sim_Vnt_Camera.h"
#include "sim/Sim_Vnt_Sensor.h"
#include "support/Working_Folder.h"
#include "camera/vendor/Processor_Events.h"

namespace vnt_test {

using Event_Recorder = vendor_test::Event_Recorder;

// Milliseconds that pass only when a test moves them.
class Fake_Countdown : public Orvix::Vnt_Countdown {
 public:
  struct Clock {
    std::atomic<int64_t> now{0};
    std::atomic<int32_t> last_interval{-1};
    std::atomic<int> starts{0};
  };
  explicit Fake_Countdown(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}
  void start(int32_t interval_ms) override {
    deadline_ = clock_->now.load() + interval_ms;
    clock_->last_interval = interval_ms;
    ++clock_->starts;
  }
  int32_t remaining_ms() override { return static_cast<int32_t>(deadline_ - clock_->now.load()); }

 private:
  std::shared_ptr<Clock> clock_;
  std::atomic<int64_t> deadline_{0};
};

struct Camera_Setup {
  std::string serial = "PROC-0001";
  std::string model = "VNT-C29A";
  std::string friendly = "VNT-C29A Sim";
  bool colour = true;
  bool valid_block = true;  // false: the camera has no device parameters and does not open
};

class Rig {
 public:
  // The sensor's media types: the first decides colour and Bayer order.
  explicit Rig(std::vector<uint32_t> media_types = colour_media);
  // Bayer media in the green-red phase, the one the image processor takes.
  static inline const std::vector<uint32_t> colour_media = {0x01080008, 0x01100010, 0x0110002E,
                                                            0x01080000};
  static inline const std::vector<uint32_t> mono_media = {0x01080001, 0x01100005};
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // First made and last gone: the cameras are closed before the folder is removed.
  Working_Folder folder;

  // Plugs a camera into the library's bus.
  std::shared_ptr<Sim::Sim_Vnt_Hardware> plug(const Camera_Setup& setup = {});
  // A processor wired to the rig's state, events, tables and countdown.
  Orvix::vnt_Processor& make();
  // Counts, opens camera `index`, builds the lists, selects the format named `format` and a
  // width x height frame, applies it and sizes the buffers as the family engine does.
  Orvix::vnt_Processor& open_with(const std::string& format, uint16_t width = 64,
                                  uint16_t height = 32, int32_t index = 0);
  // Format entry index of the name; -1 when not listed.
  int format_index(const std::string& name);

  Capture_State state;
  Event_Recorder events;
  Pixel_Lookup_Tables tables = Pixel_Lookup_Tables::build();
  std::shared_ptr<Fake_Countdown::Clock> clock = std::make_shared<Fake_Countdown::Clock>();
  uint16_t display_max = 0, display_min = 0;
  std::unique_ptr<Sim::Sim_Vnt_Sensor_Registration> sensor;
  std::vector<std::shared_ptr<Sim::Sim_Vnt_Hardware>> cameras;
  std::unique_ptr<Orvix::vnt_Processor> processor;
};

}  // namespace vnt_test
