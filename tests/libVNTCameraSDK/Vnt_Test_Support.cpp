/*
 * Sends the library's log lines to one shared, mutex-guarded collector and points the process-wide
 * camera manager at the simulated bus, both through a gtest environment that registers itself.
 * Lines are kept only while a Vnt_Log_Capture lives; its methods read or empty that same
 * collector. The remaining functions build simulated cameras, open device objects over them and
 * compute expected image bytes.
 */
#include "Vnt_Test_Support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "libVNTCameraSDK/src/CameraApi.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"

namespace {

struct Collector {
  std::mutex lock;
  bool active = false;
  std::vector<std::string> lines;
};

Collector& collector() {
  static Collector c;
  return c;
}

void test_sink(const char* line) {
  auto& c = collector();
  std::scoped_lock hold(c.lock);
  if (c.active) c.lines.emplace_back(line);
}

class Vnt_Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    vnt::set_log_sink(&test_sink);
    vnt::SetCameraFactoryMaker(&Sim::make_vnt_global_factory);
  }
  // The manager goes first, before the bus is emptied; the sink is taken out last, so lines logged
  // by the steps before it still end in test_sink.
  void TearDown() override {
    vnt::DestroyCameraManager();
    Sim::vnt_global_bus().unplug_all();
    vnt::SetCameraFactoryMaker(nullptr);
    vnt::set_log_sink(nullptr);
  }
};

[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new Vnt_Environment);  // gtest takes ownership

}  // namespace

Vnt_Log_Capture::Vnt_Log_Capture() {
  auto& c = collector();
  std::scoped_lock hold(c.lock);
  c.lines.clear();
  c.active = true;
}

Vnt_Log_Capture::~Vnt_Log_Capture() {
  auto& c = collector();
  std::scoped_lock hold(c.lock);
  c.active = false;
  c.lines.clear();
}

std::vector<std::string> Vnt_Log_Capture::lines() const {
  auto& c = collector();
  std::scoped_lock hold(c.lock);
  return c.lines;
}

// lines() takes the lock and hands back a copy, so the search runs without it; holding the
// non-recursive mutex here as well would deadlock.
size_t Vnt_Log_Capture::count(const std::string& text) const {
  const auto all = lines();
  return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  }));
}

void Vnt_Log_Capture::clear() {
  auto& c = collector();
  std::scoped_lock hold(c.lock);
  c.lines.clear();
}

std::shared_ptr<Sim::Sim_Vnt_Hardware> vnt_camera(uint16_t firmware, Sim::Vnt_Identity identity,
                                                  vnt::CameraProperty block,
                                                  std::string hardware_version,
                                                  bool eeprom_layout0) {
  return std::make_shared<Sim::Sim_Vnt_Hardware>(firmware, identity, block,
                                                 std::move(hardware_version), eeprom_layout0);
}

std::shared_ptr<Sim::Sim_Vnt_Camera> open_device(const std::shared_ptr<Sim::Sim_Vnt_Hardware>& hw) {
  auto device = std::make_shared<Sim::Sim_Vnt_Camera>(hw);
  if (device->Open(0) != 0) return nullptr;
  return device;
}

std::vector<uint8_t> balanced_pattern(uint8_t first, int width, int height, int red, int green,
                                      int blue) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int at = y * width + x;
      const int gain = y % 2 == 0 ? (x % 2 == 0 ? green : red) : (x % 2 == 0 ? blue : green);
      // The cast wraps the pattern at 256 before the gain is applied; the integer division then
      // truncates. A byte of 100 with gain 192 becomes 150, and 200 becomes 300, clipped to 255.
      out[at] = static_cast<uint8_t>(std::min(255, static_cast<uint8_t>(first + at) * gain / 128));
    }
  return out;
}
