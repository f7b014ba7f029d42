#pragma once
// What the GigE tests share: a simulated camera placed on the test network (or on
// 127.0.0.1), the device object the discovery would make for it, a simulated sensor whose
// image the stream carries, a frame pool, and waiting for observable state with generous
// deadlines.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "libVNTCameraSDK/src/FrameBucket.h"
#include "libVNTCameraSDK/src/GVSPReceiverBySocket.h"
#include "libVNTCameraSDK/src/GigeCameraBySocket.h"
#include "sim/Sim_Vnt_Gige_Camera.h"
#include "sim/Sim_Vnt_Gige_Network.h"
#include "sim/Sim_Vnt_Sensor.h"
#include "Vnt_Session_Rig.h"

namespace gige_test {

inline const Sim::Gige_Test_Network& net() { return Sim::Gige_Test_Network::get(); }

// Tests of discovery over interfaces, broadcast and the MTU probe need the private network.
#define VNT_NEEDS_GIGE_NETWORK()                                                     \
  do {                                                                               \
    if (!gige_test::net().available()) GTEST_SKIP() << gige_test::net().reason();    \
  } while (0)

// For waits on the network that may take several cycles of a loaded machine: only a guard
// against a hang.
constexpr std::chrono::seconds kPatience{120};

// The sensor type of the simulated sensor the stream tests register.
constexpr vnt::SensorTypeE kSimSensor = 61;

// A command the camera received: its code and request id, and whether it is a heartbeat
// (a write of the privilege register alone, which the device's heartbeat thread sends).
struct Sent_Command {
  uint16_t code, id;
  bool heartbeat;
};

// Every command the camera received since its datagrams were last cleared, in order.
std::vector<Sent_Command> commands_sent(Sim::Sim_Vnt_Gige_Camera& camera);
// The heartbeats among them.
int heartbeats_sent(Sim::Sim_Vnt_Gige_Camera& camera);

struct Gige_Rig {
  explicit Gige_Rig(Sim::Vnt_Gige_Setup setup = {}, vnt::Gige_Timing timing = Sim::short_gige_timing(),
                    int address = 0);
  ~Gige_Rig();

  // A fresh device object over the camera's record now.
  std::shared_ptr<vnt::CGigeCameraBySocket> make_device();
  vnt::Gige_Options options() const { return net().options(camera.get(), timing); }

  vnt::Gige_Timing timing;
  std::unique_ptr<Sim::Sim_Vnt_Gige_Camera> camera;
  std::shared_ptr<vnt::CGigeCameraBySocket> device;
};

// An opened camera with an open stream of a width x height 8-bit image from the simulated
// sensor, into a pool of `frames` buffers; the camera sends only scripted blocks.
struct Frame {
  std::vector<uint8_t> bytes;
  int32_t number;
  vnt::stImageInfo info;
  uint64_t timestamp;
};

struct Gige_Stream_Rig {
  explicit Gige_Stream_Rig(uint32_t width = 64, uint32_t height = 64, uint32_t packet_size = 1036,
                           Sim::Vnt_Gige_Setup setup = {},
                           vnt::Gige_Timing timing = Sim::short_gige_timing(), int frames = 6);
  ~Gige_Stream_Rig();

  vnt::CGVSPReceiverBySocket& receiver();
  // The next frame of the pool within the deadline, copied; none when none came.
  std::optional<Frame> next_frame(std::chrono::milliseconds deadline = std::chrono::seconds(30));
  // The pool's lost-frame count.
  int lost();
  Sim::Gvsp_Block block(uint16_t id, uint8_t seed = 0) const;

  uint32_t width, height, payload;
  std::unique_ptr<Sim::Sim_Vnt_Sensor_Registration> sensor;
  Gige_Rig rig;
  std::shared_ptr<vnt::CFrameBucket> pool;
  vnt::CFrameBucketClient* client = nullptr;
};

}  // namespace gige_test
