/*
 * Joins a simulated GigE camera, the device object that talks to it and a frame pool, and reads
 * back the commands that crossed the wire. Gige_Rig places the camera and builds the device from
 * its discovery record. Gige_Stream_Rig registers the sensor before that, then opens the device
 * and the stream and starts capture; frames reach the test as copies through the pool's client.
 * Teardown runs in the opposite order.
 */
#include "Vnt_Gige_Rig.h"

#include <algorithm>
#include <thread>

#include "libVNTCameraSDK/src/Gige_Bytes.h"

namespace gige_test {

std::vector<Sent_Command> commands_sent(Sim::Sim_Vnt_Gige_Camera& camera) {
  using vnt::gige_bytes::get16;
  using vnt::gige_bytes::get32;
  std::vector<Sent_Command> out;
  for (const Sim::Gige_Datagram& d : camera.datagrams()) {
    // Keeps control datagrams to the camera that have a full 8-byte header and start with the GVCP
    // key 0x42. The code sits at offset 2 and the request ID at offset 6.
    if (!d.to_camera || d.channel != Sim::Gige_Channel::control || d.bytes.size() < 8 ||
        d.bytes[0] != 0x42)
      continue;
    const uint16_t code = get16(d.bytes.data() + 2);
    // The 16 bytes are the header, one register address and one value, so a write of several
    // registers or of another privilege value is not counted.
    const bool heartbeat = code == vnt::gvcp::write_reg && d.bytes.size() == 16 &&
                           get32(d.bytes.data() + 8) == vnt::gvcp::privilege &&
                           get32(d.bytes.data() + 12) == 2;
    out.push_back({code, get16(d.bytes.data() + 6), heartbeat});
  }
  return out;
}

int heartbeats_sent(Sim::Sim_Vnt_Gige_Camera& camera) {
  const std::vector<Sent_Command> commands = commands_sent(camera);
  return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                        [](const Sent_Command& c) { return c.heartbeat; }));
}

Gige_Rig::Gige_Rig(Sim::Vnt_Gige_Setup setup, vnt::Gige_Timing t, int address)
    : timing(t), camera(std::make_unique<Sim::Sim_Vnt_Gige_Camera>(net().place(setup, address))) {
  // Made in the body because make_device() reads both the camera and the timing through options().
  device = make_device();
}

// The rig lets go of its device while the camera it talks to still exists.
Gige_Rig::~Gige_Rig() { device.reset(); }

std::shared_ptr<vnt::CGigeCameraBySocket> Gige_Rig::make_device() {
  const vnt::Gige_Record record = camera->record();
  const std::string serial(
      vnt::gige_bytes::text(record.data() + vnt::gige_record::serial, vnt::gige_record::serial_size));
  return std::make_shared<vnt::CGigeCameraBySocket>(serial.c_str(), "VNT-G178C", "v1.2",
                                                    net().host_interface().c_str(), record.data(),
                                                    options());
}

namespace {

Sim::Vnt_Gige_Setup stream_setup(Sim::Vnt_Gige_Setup setup) {
  // The type must equal the one sensor_setup() registers, or the camera would name a different
  // sensor from the one whose image is streamed.
  setup.sensor_type = kSimSensor;
  return setup;
}

Sim::Vnt_Sensor_Setup sensor_setup(uint32_t width, uint32_t height) {
  Sim::Vnt_Sensor_Setup s;
  s.type = kSimSensor;
  s.image.width = static_cast<int32_t>(width);
  s.image.height = static_cast<int32_t>(height);
  s.image.size = static_cast<int32_t>(width * height);
  s.image.pixelFormat = 0x01080000;
  return s;
}

}  // namespace

Gige_Stream_Rig::Gige_Stream_Rig(uint32_t w, uint32_t h, uint32_t packet_size,
                                 Sim::Vnt_Gige_Setup setup, vnt::Gige_Timing timing, int frames)
    : width(w),
      height(h),
      payload(packet_size - 36),
      sensor(std::make_unique<Sim::Sim_Vnt_Sensor_Registration>(sensor_setup(w, h))),
      rig(stream_setup(setup), timing),
      pool(vnt::CFrameBucket::Create(frames)) {
  // Switched off before the device opens, so that no unscripted frame gets into the pool ahead of
  // the test's blocks.
  rig.camera->set_auto_frames(false);
  client = pool->CreateBucketClient();
  // A constructor cannot return a status, so a failure is recorded and the rig is left partly
  // built; a test that goes on will find no stream.
  if (rig.device->Open(0) != 0) {
    ADD_FAILURE() << "the camera does not open";
    return;
  }
  vnt::CameraInitParam param{};
  param.resolution.width = static_cast<int32_t>(w);
  param.resolution.height = static_cast<int32_t>(h);
  param.mediaType = 0x01080000;
  param.packetSize = static_cast<int32_t>(packet_size);
  if (rig.device->OpenStream(pool->GetProducer(), &param) != 0) {
    ADD_FAILURE() << "the stream does not open";
    return;
  }
  EXPECT_EQ(rig.device->StartCapture(), 0);
  // Until the camera has a destination port, a block sent by the test would have nowhere to go.
  EXPECT_TRUE(eventually([&] { return rig.camera->stream_destination().port() != 0; }));
}

Gige_Stream_Rig::~Gige_Stream_Rig() {
  rig.device->StopCapture();
  rig.device->CloseStream();
  // The open count covers a rig whose device never opened.
  if (rig.device->OpenCount() > 0) rig.device->Close();
  pool->DestroyBucketClient(client);
}

vnt::CGVSPReceiverBySocket& Gige_Stream_Rig::receiver() {
  // The cast is unchecked: it relies on the device holding a socket receiver, and on that receiver
  // existing at the time of the call.
  return *static_cast<vnt::CGVSPReceiverBySocket*>(rig.device->GvspReceiver());
}

std::optional<Frame> Gige_Stream_Rig::next_frame(std::chrono::milliseconds deadline) {
  vnt::CFrameBufferShared buffer;
  if (client->GetFrame(buffer, static_cast<int32_t>(deadline.count())) != 0) return std::nullopt;
  Frame frame;
  uint32_t capacity = 0, expected = 0;
  const uint8_t* data = buffer->GetBuffer(&capacity, &expected);
  // Copies the expected image length, not the buffer's capacity, and does so before ReleaseFrame
  // gives the buffer back, so the result does not depend on the pool.
  frame.bytes.assign(data, data + expected);
  frame.number = buffer->GetFrameNo();
  buffer->GetImageInfo(&frame.info);
  frame.timestamp = buffer->GetTimestamp();
  client->ReleaseFrame(buffer);
  return frame;
}

int Gige_Stream_Rig::lost() {
  vnt::tFrameStatistics stats{};
  pool->GetStatistics(&stats);
  return stats.lost;
}

Sim::Gvsp_Block Gige_Stream_Rig::block(uint16_t id, uint8_t seed) const {
  return Sim::gvsp_block(id, width, height, payload, seed);
}

}  // namespace gige_test
