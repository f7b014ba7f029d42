// The GigE device over the simulated camera on real sockets: opening and closing, the
// heartbeat, the stream's registers and the packet-size probe, the liveness check, the IP
// configuration, the device information from the discovery record, the FPGA register map
// and the upgrade.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <functional>
#include <string>
#include <vector>

#include "Vnt_Gige_Rig.h"
#include "Vnt_Test_Support.h"
#include "Vnt_Upgrade_Files.h"
#include "libVNTCameraSDK/src/EEPromData.h"
#include "libVNTCameraSDK/src/Gige_Bytes.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

using namespace vnt;
using namespace gige_test;
using Sim::Gige_Fault;
using vnt::gige_bytes::get32;

namespace {

// Tests that count commands or compare request ids use this timing: heartbeats are register writes
// too, so a short period would mix them into the log at moments the test doesn't control.
Gige_Timing calm_timing() {
  Gige_Timing t = Sim::short_gige_timing();
  t.heartbeat_ms = 600000;  // one heartbeat, at open
  return t;
}

// The pairs of the n-th register write command the camera received.
std::vector<std::pair<uint32_t, uint32_t>> write_pairs(Sim::Sim_Vnt_Gige_Camera& camera,
                                                       size_t n) {
  // A command is an 8-byte header followed by pairs of 4-byte address and 4-byte value. Three
  // pairs make 32 bytes, read at offsets 8, 16 and 24; a tail shorter than a pair is left out.
  const auto commands = camera.commands(gvcp::write_reg);
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  // A command that was not received gives an empty list, so a comparison with expected pairs fails
  // instead of reading past the end.
  if (n >= commands.size()) return pairs;
  for (size_t i = 8; i + 8 <= commands[n].size(); i += 8)
    pairs.emplace_back(get32(commands[n].data() + i), get32(commands[n].data() + i + 4));
  return pairs;
}

// Searches the register writes the camera has recorded, so it tells that a value was written, but
// not when, how often, or whether the register still holds it. Use reg() for the present value.
bool wrote(Sim::Sim_Vnt_Gige_Camera& camera, uint32_t reg, uint32_t value) {
  for (const auto& [r, v] : camera.reg_writes())
    if (r == reg && v == value) return true;
  return false;
}

// The result is in network byte order, as inet_aton stores it, and is handed to SetIpAddress
// unchanged. The conversion's own result is not looked at, so pass only dotted addresses that
// parse.
uint32_t ip_of(const std::string& text) {
  in_addr a{};
  ::inet_aton(text.c_str(), &a);
  return a.s_addr;
}

}  // namespace

TEST(Vnt_Gige_Device, opening_takes_control_in_one_command_and_closing_gives_it_back) {
  Gige_Timing t = calm_timing();
  t.heartbeat_ms = 1;  // a heartbeat all the while
  // Comes back as the second pair of the opening command checked below, which ties the value in
  // that register to this setting.
  t.heartbeat_timeout_ms = 5000;
  Gige_Rig rig({}, t);
  ASSERT_EQ(rig.device->Open(0), 0);
  // Index 0 is the first register write after the rig starts, ahead of the heartbeats. The
  // comparison covers order and count as well, so control and the heartbeat timeout must travel in
  // the same command, with control first.
  EXPECT_EQ(write_pairs(*rig.camera, 0),
            (std::vector<std::pair<uint32_t, uint32_t>>{{0x0A00, 2}, {0x0938, 5000}, {0x0954, 0}}));
  EXPECT_TRUE(rig.camera->controlled());
  EXPECT_EQ(rig.device->GetDeviceType(), 201);
  // What opening reads: both capabilities and the hardware version text.
  EXPECT_TRUE(rig.device->IsPacketResendSupported());
  EXPECT_EQ(rig.camera->count(gvcp::read_mem), 1);
  ASSERT_NE(rig.device->GetEEPromData(), nullptr);
  // GetEEPromData hands out a base class pointer; the cast checks that opening built the flash
  // variant for this device.
  EXPECT_NE(dynamic_cast<CGigeFlashData*>(rig.device->GetEEPromData()), nullptr);

  // A nested open only counts: nothing but heartbeats goes out meanwhile.
  rig.camera->clear_datagrams();
  EXPECT_EQ(rig.device->Open(0), 0);
  EXPECT_EQ(rig.device->OpenCount(), 2);
  // Takes the count from 2 to 1 and must leave control with the host. The second Close below
  // brings it to 0, and only that one writes 0 to the privilege register and drops the EEPROM
  // data.
  EXPECT_EQ(rig.device->Close(), 0);
  EXPECT_TRUE(rig.camera->controlled());
  // Without this wait the loop below could run over an empty list and prove nothing. It also shows
  // that heartbeats go on after the inner Close.
  ASSERT_TRUE(eventually([&] { return heartbeats_sent(*rig.camera) >= 1; }));
  for (const Sent_Command& c : commands_sent(*rig.camera))
    EXPECT_TRUE(c.heartbeat) << std::hex << c.code;
  EXPECT_EQ(rig.device->Close(), 0);
  EXPECT_FALSE(rig.camera->controlled());
  EXPECT_TRUE(wrote(*rig.camera, gvcp::privilege, 0));
  EXPECT_EQ(rig.device->GetEEPromData(), nullptr);
  uint32_t value = 0;
  EXPECT_EQ(rig.device->ReadReg(gvcp::privilege, &value), -2);  // the channel is closed
}

TEST(Vnt_Gige_Device, a_failed_open_leaves_the_camera_closed_and_free) {
  // Each row breaks opening at a different stage: the control command, the connection as a whole,
  // or the stored records that are read once control is held. The checks after it are the same,
  // since none may leave a trace of a half-open device.
  struct Case {
    const char* what;
    std::function<void(Sim::Sim_Vnt_Gige_Camera&)> spoil;
    int result;
  };
  const std::vector<Case> cases = {
      {"control refused",
       [](Sim::Sim_Vnt_Gige_Camera& c) { c.fault(gvcp::write_reg, Gige_Fault::error_status, 3); },
       CAMERA_STATUS_FAILED},
      {"no answer", [](Sim::Sim_Vnt_Gige_Camera& c) { c.set_silent(true); }, CAMERA_STATUS_FAILED},
      {"no stored records",
       [](Sim::Sim_Vnt_Gige_Camera& c) {
         // Fills two adjoining blocks of 4096 bytes (0x58000 + 0x1000 = 0x59000) with 0xFF, the
         // content of erased flash, so that neither of them offers a record.
         const std::vector<uint8_t> blank(4096, 0xFF);
         c.memories().poke_flash(0x58000, blank.data(), blank.size());
         c.memories().poke_flash(0x59000, blank.data(), blank.size());
       },
       CAMERA_STATUS_DEVICE_OPEN_FAILED},
  };
  for (const Case& c : cases) {
    // Stands before the rig so that messages from opening are caught, and is new for each case so
    // that the count of 1 below belongs to this case alone.
    Vnt_Log_Capture log;
    Gige_Rig rig({}, calm_timing());
    c.spoil(*rig.camera);
    EXPECT_EQ(rig.device->Open(0), c.result) << c.what;
    EXPECT_EQ(rig.device->OpenCount(), 0) << c.what;
    EXPECT_FALSE(rig.camera->controlled()) << c.what;
    EXPECT_EQ(rig.device->GetEEPromData(), nullptr) << c.what;
    uint32_t value = 0;
    EXPECT_EQ(rig.device->ReadReg(gvcp::privilege, &value), -2) << c.what;
    // Here the camera had already granted control when opening failed, so it has to be handed back
    // by writing 0. In the other two cases control was never granted.
    if (c.result == CAMERA_STATUS_DEVICE_OPEN_FAILED) {
      EXPECT_EQ(log.count("Make EEPROM instance failed"), 1u);
      EXPECT_TRUE(wrote(*rig.camera, gvcp::privilege, 0)) << c.what;
    }
    // The camera opens once it answers again.
    rig.camera->set_silent(false);
    rig.camera->clear_faults();
    // Ending the silence and clearing the faults does not restore the blanked flash, so only the
    // other two cases can open on a second try.
    if (c.result != CAMERA_STATUS_DEVICE_OPEN_FAILED) {
      EXPECT_EQ(rig.device->Open(0), 0) << c.what;
      rig.device->Close();
    }
  }
}

TEST(Vnt_Gige_Device, an_unknown_board_identity_gives_device_type_0_and_a_log_line) {
  Vnt_Log_Capture log;
  Sim::Vnt_Gige_Setup setup;
  // This identity has no entry in the type table checked below. Opening must still succeed; only
  // the type becomes 0.
  setup.magic = 0xAA3100FF;
  Gige_Rig rig(setup, calm_timing());
  ASSERT_EQ(rig.device->Open(0), 0);
  EXPECT_EQ(rig.device->GetDeviceType(), 0);
  EXPECT_EQ(log.count("unknown GigE board identity 0xAA3100FF"), 1u);
  // Its trigger input has no type then.
  EXPECT_EQ(rig.device->SetTriggerMode(0, 1), CAMERA_STATUS_NOT_SUPPORTED);
  rig.device->Close();

  struct Case {
    uint32_t magic;
    int type;
  };
  // 0xAA310004 gives 202 while 0xAA220004 gives 0, so the upper half of the identity counts as
  // well as the last digit. Two identities share type 200.
  for (const Case c : {Case{0xAA310001, 200}, Case{0xAA310002, 200}, Case{0xAA310003, 201},
                       Case{0xAA310004, 202}, Case{0xAA310005, 203}, Case{0xAA310006, 204},
                       Case{0xAA220004, 0}}) {
    CameraProperty block{};
    // The property block stores signed words; the cast keeps the bit pattern, although 0xAA310003
    // turns negative. The mapping needs nothing but this one property, so no camera is involved.
    block.set_i32(prop::board_code, static_cast<int32_t>(c.magic));
    EXPECT_EQ(CGigeCamera::GetFpgaType(&block), c.type) << std::hex << c.magic;
  }
}

TEST(Vnt_Gige_Device, four_failed_heartbeats_in_a_row_report_the_camera_lost) {
  Gige_Timing t = Sim::short_gige_timing();
  t.heartbeat_ms = 20;
  Gige_Stream_Rig stream(64, 16, 1036, {}, t);
  Sim::Sim_Vnt_Gige_Camera& camera = *stream.rig.camera;
  // Counts register write commands, not heartbeats: a heartbeat that fails adds three, one for
  // each attempt, and one that succeeds adds one.
  const auto heartbeats = [&] { return camera.count(gvcp::write_reg); };

  // Three failed heartbeats (three attempts each) and a good one: nothing is reported.
  ASSERT_TRUE(eventually([&] { return heartbeats() >= 3; }));
  camera.clear_datagrams();
  // Nine faults are three heartbeats of three attempts each, one short of the limit.
  camera.fault(gvcp::write_reg, Gige_Fault::error_status, 9);
  // Commands 1 to 9 fail, the 10th succeeds, and the 11th shows that the heartbeat of the 10th is
  // over and has reset the row before new faults are set.
  ASSERT_TRUE(eventually([&] { return heartbeats() >= 11; }));
  camera.fault(gvcp::write_reg, Gige_Fault::error_status, 9);
  // From 11 commands on, nine more fail up to the 20th, the 21st succeeds and the 22nd follows it.
  // Six heartbeats have failed by now, so a total that was not reset would have passed four and
  // set the status.
  ASSERT_TRUE(eventually([&] { return heartbeats() >= 22; }));
  EXPECT_EQ(stream.pool->StreamStatus(), 0);

  // The fourth in a row does.
  camera.fault(gvcp::write_reg, Gige_Fault::error_status, 12);
  EXPECT_TRUE(eventually([&] { return stream.pool->StreamStatus() == CAMERA_STATUS_DEVICE_LOST; }));
  // A frame request now ends at once with the status.
  CFrameBufferShared frame;
  EXPECT_EQ(stream.client->GetFrame(frame, 60000), CAMERA_STATUS_DEVICE_LOST);
}

TEST(Vnt_Gige_Device, a_closed_stream_hears_nothing_of_failed_heartbeats) {
  Gige_Timing t = Sim::short_gige_timing();
  t.heartbeat_ms = 20;
  Gige_Stream_Rig stream(64, 16, 1036, {}, t);
  Sim::Sim_Vnt_Gige_Camera& camera = *stream.rig.camera;
  // Capture is stopped before the stream is closed, while the device itself stays open and keeps
  // sending heartbeats. The rig still holds the pool, so its status can be read afterwards.
  stream.rig.device->StopCapture();
  stream.rig.device->CloseStream();
  camera.clear_datagrams();
  // Fifteen faults cover five failed heartbeats, one more than the four that would report the loss
  // on an open stream. Waiting for the 16th command makes sure that all five are over.
  camera.fault(gvcp::write_reg, Gige_Fault::error_status, 15);
  ASSERT_TRUE(eventually([&] { return camera.count(gvcp::write_reg) >= 16; }));
  EXPECT_EQ(stream.pool->StreamStatus(), 0);
}

TEST(Vnt_Gige_Device, the_stream_takes_packet_sizes_from_576_to_9000) {
  Gige_Stream_Rig stream(64, 16, 1036);
  // The refused opens get a pool of their own, apart from the one the running stream delivers to.
  auto pool = CFrameBucket::Create(2);
  CameraInitParam param{};
  param.resolution.width = 64;
  param.resolution.height = 16;
  // 575 and 9001 lie one step outside the accepted range. The parameter is signed, so zero and a
  // negative size have to be refused too, not turned into a large unsigned number.
  for (const int size : {575, 9001, 0, -1}) {
    param.packetSize = size;
    EXPECT_EQ(stream.rig.device->OpenStream(pool->GetProducer(), &param),
              CAMERA_STATUS_PARAMETER_INVALID)
        << size;
  }
  // The stream that was open is still.
  EXPECT_TRUE(stream.rig.device->StreamOpened());
  // 1036 less the 36 bytes of each packet that carry no image data. An unchanged 1000 shows that
  // the refused calls did not touch the receiver.
  EXPECT_EQ(stream.receiver().PayloadBytes(), 1000u);
}

TEST(Vnt_Gige_Device, the_packet_size_probe_and_its_fall_back) {
  // probe_limit is the largest test packet the simulated camera gets through; packet_size and
  // test_packets are what must come of it, the size settled on and the number of probes sent.
  struct Case {
    const char* what;
    int requested;
    uint32_t probe_limit;
    uint32_t stream_capability;
    uint32_t packet_size;
    int test_packets;
  };
  // With 9000 requested and a limit of 6500, the probe tries 9000, 8000, 7000 and 6000: four
  // packets, and 6000 is kept. From 8500 with a limit of 3000 it needs seven steps to reach 2500.
  // If nothing arrives, 9000 down to 2000 makes eight tries; the next step would fall below 1500,
  // so 1500 is taken.
  const std::vector<Case> cases = {
      {"the requested size arrives", 9000, 9000, 0x300000, 9000, 1},
      {"sizes step down by 1000", 9000, 6500, 0x300000, 6000, 4},
      {"from 8500", 8500, 3000, 0x300000, 2500, 7},
      {"nothing arrives: 1500 after eight sizes", 9000, 0, 0x300000, 1500, 8},
      {"1500 is not probed", 1500, 0, 0x300000, 1500, 0},
      {"below 1500 is kept untested", 1000, 0, 0x300000, 1000, 0},
      {"no probe capability", 9000, 0, 0x200000, 9000, 0},
      {"no acquisition registers", 9000, 0, 0x100000, 9000, 0},
  };
  for (const Case& c : cases) {
    Sim::Vnt_Gige_Setup setup;
    setup.probe_limit = c.probe_limit;
    setup.stream_capability = c.stream_capability;
    Gige_Stream_Rig stream(64, 16, static_cast<uint32_t>(c.requested), setup);
    EXPECT_EQ(stream.rig.device->PacketSize(), c.packet_size) << c.what;
    EXPECT_EQ(stream.rig.camera->test_packets_sent(), c.test_packets) << c.what;
    // The receiver's payload has to follow the size found, not the size requested: 6000 gives
    // 5964. With the wrong one, packets would be placed at the wrong offsets in the image.
    EXPECT_EQ(stream.receiver().PayloadBytes(), c.packet_size - 36) << c.what;
    // The stream starts with the size found.
    EXPECT_EQ(stream.rig.camera->reg(gvcp::packet_size), c.packet_size) << c.what;
    // Both capability bits are needed, 0x200000 for the acquisition registers and 0x100000 for the
    // probe, so either alone leaves the configuration register untouched. A request of 1000 still
    // counts as probed here: the register is written although no test packet is sent.
    const bool probed = (c.stream_capability & 0x300000) == 0x300000 && c.requested != 1500;
    EXPECT_EQ(stream.rig.camera->reg(gvcp::stream_config) == 0x200000, probed) << c.what;
  }
}

TEST(Vnt_Gige_Device, the_probe_finds_the_largest_size_the_link_takes) {
  VNT_NEEDS_GIGE_NETWORK();
  // Jumbo datagrams above the host end's MTU are dropped by the link.
  Sim::Gige_Network_Change change;
  ASSERT_EQ(change.set_host_mtu(4500), 0);
  Gige_Stream_Rig stream(64, 16, 9000);
  // 9000, 8000, 7000, 6000 and 5000 exceed the MTU of 4500 and are lost; 4000 is the first to
  // arrive, which makes six test packets and a payload of 4000 - 36 = 3964.
  EXPECT_EQ(stream.rig.device->PacketSize(), 4000u);
  EXPECT_EQ(stream.rig.camera->test_packets_sent(), 6);
  EXPECT_EQ(stream.receiver().PayloadBytes(), 3964u);
  // Frames of that size come through whole.
  ASSERT_TRUE(stream.rig.camera->send_block(stream.block(1, 9)));
  const auto frame = stream.next_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->bytes, stream.block(1, 9).image);
}

TEST(Vnt_Gige_Device, a_failed_stream_open_gives_the_camera_back) {
  // set_mode is the result the simulated sensor returns when its mode is set, and spoil_port makes
  // the camera refuse register reads. Each row fails at one of the two points, with its own status
  // and log line.
  struct Case {
    const char* what;
    int set_mode;
    bool spoil_port;
    int result;
    const char* line;
  };
  for (const Case c : {Case{"the sensor fails", -1, false, CAMERA_STATUS_STREAM_FAILED,
                            "Sensor initialize failed"},
                       Case{"no stream port", 0, true, CAMERA_STATUS_FAILED,
                            "Read stream channel source port failed"}}) {
    Vnt_Log_Capture log;
    Sim::Vnt_Sensor_Setup sensor;
    sensor.type = kSimSensor;
    sensor.set_mode_result = c.set_mode;
    sensor.image = {64, 16, 1024, 0x01080000, 0, 0, 0};
    // The sensor has to be registered before the device opens the stream, and under the same type
    // number that the camera's setup names below, or the device would not find it.
    Sim::Sim_Vnt_Sensor_Registration registration(sensor);
    Sim::Vnt_Gige_Setup setup;
    setup.sensor_type = kSimSensor;
    Gige_Rig rig(setup, calm_timing());
    ASSERT_EQ(rig.device->Open(0), 0);
    // Set only after Open, whose own reads must succeed. Three faults use up all the attempts of
    // one command.
    if (c.spoil_port) rig.camera->fault(gvcp::read_reg, Gige_Fault::error_status, 3);
    auto pool = CFrameBucket::Create(2);
    CameraInitParam param{};
    param.packetSize = 1500;
    EXPECT_EQ(rig.device->OpenStream(pool->GetProducer(), &param), c.result) << c.what;
    EXPECT_EQ(log.count(c.line), 1u) << c.what;
    // A failed OpenStream gives up control at once, before Close is called, though Open itself had
    // succeeded. StartCapture is then refused.
    EXPECT_TRUE(wrote(*rig.camera, gvcp::privilege, 0)) << c.what;
    EXPECT_FALSE(rig.device->StreamOpened()) << c.what;
    EXPECT_EQ(rig.device->StartCapture(), CAMERA_STATUS_FAILED) << c.what;
    rig.device->Close();
  }
}

TEST(Vnt_Gige_Device, capture_programs_the_stream_channel) {
  Gige_Stream_Rig stream(64, 16, 1036);
  Sim::Sim_Vnt_Gige_Camera& camera = *stream.rig.camera;
  // The receiver's socket is already bound when the stream is open, and this port is what the
  // camera must be told.
  const uint16_t port = stream.receiver().GetLocalPort();
  ASSERT_NE(port, 0);
  // The start: size, port and destination in one command, then the acquisition.
  bool found = false;
  // Heartbeats are register writes as well, so the start command has no fixed index and the whole
  // list is searched. All three pairs must sit in one command, in this order.
  for (size_t i = 0; !found && i < camera.commands(gvcp::write_reg).size(); ++i)
    found = write_pairs(camera, i) == std::vector<std::pair<uint32_t, uint32_t>>{
                                          {0x0D04, 1036}, {0x0D00, port}, {0x0D18, 0xFFFFFFFF}};
  EXPECT_TRUE(found);
  EXPECT_TRUE(wrote(camera, gvcp::acquisition_start, 1));
  EXPECT_TRUE(stream.rig.camera->stream_destination().port() == port);

  camera.clear_datagrams();
  EXPECT_EQ(stream.rig.device->StopCapture(), 0);
  EXPECT_TRUE(wrote(camera, gvcp::acquisition_stop, 1));
  EXPECT_EQ(camera.reg(gvcp::stream_port), 0u);
  EXPECT_EQ(camera.reg(gvcp::stream_destination), 0u);

  // A refused start resets the stream registers. The refusal is the start's alone: the
  // heartbeat that comes meanwhile passes.
  camera.fault_register(gvcp::write_reg, gvcp::packet_size, Gige_Fault::error_status, 3);
  // Waits for a heartbeat sent after the fault was set, which shows that the fault is still there
  // for StartCapture.
  const int heartbeats = heartbeats_sent(camera);
  ASSERT_TRUE(eventually([&] { return heartbeats_sent(camera) > heartbeats; }));
  EXPECT_EQ(stream.rig.device->StartCapture(), CAMERA_STATUS_FAILED);
  EXPECT_EQ(camera.reg(gvcp::stream_port), 0u);

  // The refused start has used up the three faults with its attempts, so this one goes through and
  // shows that the failure left nothing behind that blocks a new start.
  EXPECT_EQ(stream.rig.device->StartStream(), 0);
  EXPECT_TRUE(stream.rig.device->StreamStarted());
  EXPECT_EQ(stream.rig.device->StopStream(), 0);
  EXPECT_FALSE(stream.rig.device->StreamStarted());
}

TEST(Vnt_Gige_Device, the_liveness_check_reads_the_privilege_on_a_socket_of_its_own) {
  Gige_Rig rig({}, calm_timing());
  // Open's own command goes twice, as when its answer comes late.
  rig.camera->fault(gvcp::write_reg, Gige_Fault::silent);
  ASSERT_EQ(rig.device->Open(0), 0);
  // The first heartbeat, then a command of the test's own, which waits for the heartbeat's
  // exchange to end, a resend on a late acknowledge included: no request id moves behind the
  // test's back after it.
  ASSERT_TRUE(eventually([&] { return heartbeats_sent(*rig.camera) >= 1; }));
  uint32_t privilege = 0;
  ASSERT_EQ(rig.device->ReadReg(gvcp::privilege, &privilege), 0);
  // The id the next command will carry. It is taken only now, since a heartbeat still under way
  // would move it on.
  const uint16_t id = rig.device->RequestId();
  rig.camera->clear_datagrams();
  EXPECT_TRUE(rig.device->CheckAlive());
  // The check draws on the same counter as the control channel: its read carries id, and the
  // counter then stands at id + 1.
  EXPECT_EQ(rig.device->RequestId(), id + 1);
  const auto reads = rig.camera->commands(gvcp::read_reg);
  ASSERT_EQ(reads.size(), 1u);
  // An 8-byte header, with the request id in bytes 6 and 7, and one 4-byte register address.
  EXPECT_EQ(reads[0].size(), 12u);
  EXPECT_EQ(vnt::gige_bytes::get16(reads[0].data() + 6), id);
  EXPECT_EQ(get32(reads[0].data() + 8), 0x0A00u);
  const auto datagrams = rig.camera->datagrams();
  // The sender differs from the address that holds control, so the check uses a second socket and
  // can't take an answer meant for the control channel.
  EXPECT_FALSE(datagrams.front().peer == *rig.camera->controller());

  // One lost answer is enough for false: unlike the commands of the control channel, this read is
  // not sent again. An answer that is too long or carries an error status counts as no sign of
  // life either.
  rig.camera->fault(gvcp::read_reg, Gige_Fault::silent);
  EXPECT_FALSE(rig.device->CheckAlive());
  rig.camera->fault(gvcp::read_reg, Gige_Fault::longer);
  EXPECT_FALSE(rig.device->CheckAlive());
  rig.camera->fault(gvcp::read_reg, Gige_Fault::error_status);
  EXPECT_FALSE(rig.device->CheckAlive());
  // None of the three failed checks moved the counter; only the one that succeeded did.
  EXPECT_EQ(rig.device->RequestId(), id + 1);
  rig.device->Close();
  // A closed device is checked all the same.
  EXPECT_TRUE(rig.device->CheckAlive());
}

TEST(Vnt_Gige_Device, forcing_an_ip_address_changes_the_record_and_the_control_address) {
  VNT_NEEDS_GIGE_NETWORK();
  Gige_Rig rig({}, calm_timing());
  ASSERT_EQ(rig.device->Open(0), 0);
  const std::string moved = net().camera_addresses().at(1);
  tNetConfig config{};
  ASSERT_EQ(rig.device->GetNetConfig(&config), 0);
  EXPECT_EQ(std::string(config.cameraAddress), net().camera_addresses().at(0));
  EXPECT_EQ(config.staticAddress, 0);
  // The configuration read above is changed in place, so the fields not set here keep what the
  // device reported.
  std::snprintf(config.cameraAddress, sizeof config.cameraAddress, "%s", moved.c_str());
  std::snprintf(config.cameraMask, sizeof config.cameraMask, "255.255.255.0");
  std::snprintf(config.cameraGateway, sizeof config.cameraGateway, "10.213.0.254");
  config.staticAddress = 1;
  ASSERT_EQ(rig.device->SetNetConfig(&config), 0);
  // The command went out as a broadcast with the camera's MAC address.
  const auto force = rig.camera->commands(gvcp::force_ip);
  ASSERT_EQ(force.size(), 1u);
  // An 8-byte header and 56 bytes of payload. Byte 1 holds the flags: 0x01 asks for an acknowledge
  // and 0x10 allows it to be broadcast. The MAC address starts two bytes into the payload, at
  // offset 10, and tells the camera that it is the one addressed.
  EXPECT_EQ(force[0].size(), 64u);
  EXPECT_EQ(force[0][1], 0x11);
  EXPECT_EQ(std::vector<uint8_t>(force[0].begin() + 10, force[0].begin() + 16),
            std::vector<uint8_t>(rig.camera->setup().mac, rig.camera->setup().mac + 6));
  EXPECT_EQ(rig.camera->ip(), moved);
  // The device has to move its own control address along with the camera's, or later commands
  // would go to the old one; the register read below depends on it.
  EXPECT_EQ(rig.device->ControlAddress().ip(), moved);
  tNetConfig after{};
  ASSERT_EQ(rig.device->GetNetConfig(&after), 0);
  EXPECT_EQ(std::string(after.cameraAddress), moved);
  EXPECT_EQ(std::string(after.cameraGateway), "10.213.0.254");
  EXPECT_EQ(after.staticAddress, 1);
  // Commands reach the camera at its new address.
  uint32_t value = 0;
  EXPECT_EQ(rig.device->ReadReg(gvcp::stream_capability, &value), 0);

  // Back to automatic configuration: the record's addresses are cleared.
  EXPECT_EQ(rig.device->SetIpAddress(false, 0, 0, 0), 0);
  tNetConfig automatic{};
  rig.device->GetNetConfig(&automatic);
  EXPECT_EQ(std::string(automatic.cameraAddress), "0.0.0.0");
  EXPECT_EQ(std::string(automatic.cameraMask), "0.0.0.0");
  EXPECT_EQ(automatic.staticAddress, 0);
  rig.device->Close();
}

TEST(Vnt_Gige_Device, a_force_ip_that_is_not_acknowledged_changes_nothing) {
  VNT_NEEDS_GIGE_NETWORK();
  const std::string other = net().camera_addresses().at(2);
  {
    // A camera of another MAC address does not answer.
    Gige_Rig rig({}, calm_timing());
    Gige_Record record = rig.camera->record();
    // Flipping all bits of the last byte makes sure that the MAC address differs. Only the
    // device's copy of the record changes, so the device sends a command that the camera takes as
    // meant for another.
    record[gige_record::mac + 5] ^= 0xFF;
    rig.device->RefreshRecord(record.data());
    // The device has not been opened: forcing an address needs only the record, not control of the
    // camera.
    EXPECT_EQ(rig.device->SetIpAddress(true, ip_of(other), ip_of("255.255.255.0"), 0),
              CAMERA_STATUS_FAILED);
    EXPECT_EQ(rig.camera->ip(), net().camera_addresses().at(0));
  }
  {
    // An error status leaves the record the device keeps as it was.
    Gige_Rig rig({}, calm_timing());
    rig.camera->fault(gvcp::force_ip, Gige_Fault::error_status);
    EXPECT_EQ(rig.device->SetIpAddress(true, ip_of(other), ip_of("255.255.255.0"), 0),
              CAMERA_STATUS_FAILED);
    tNetConfig config{};
    rig.device->GetNetConfig(&config);
    EXPECT_EQ(std::string(config.cameraAddress), net().camera_addresses().at(0));
    EXPECT_EQ(config.staticAddress, 0);
  }
}

TEST(Vnt_Gige_Device, an_address_text_that_does_not_parse_is_refused_before_sending) {
  Gige_Rig rig({}, calm_timing());
  for (const char* bad : {"300.1.1.1", "camera", ""}) {
    tNetConfig config{};
    // Read afresh in each round, so the mask is the only field that can cause the refusal.
    rig.device->GetNetConfig(&config);
    std::snprintf(config.cameraMask, sizeof config.cameraMask, "%s", bad);
    EXPECT_EQ(rig.device->SetNetConfig(&config), CAMERA_STATUS_PARAMETER_INVALID) << bad;
  }
  EXPECT_EQ(rig.device->SetNetConfig(nullptr), CAMERA_STATUS_PARAMETER_INVALID);
  // Covers every call above, the null pointer included: all texts are checked before anything goes
  // out.
  EXPECT_EQ(rig.camera->count(gvcp::force_ip), 0);
}

TEST(Vnt_Gige_Device, network_texts_name_the_host_interface_and_the_camera) {
  Sim::Vnt_Gige_Setup setup;
  setup.gateway = "10.0.0.1";
  setup.persistent_ip = true;
  Gige_Rig rig(setup, calm_timing());
  tNetConfig config{};
  ASSERT_EQ(rig.device->GetNetConfig(&config), 0);
  EXPECT_EQ(std::string(config.interfaceName), net().host_interface());
  EXPECT_EQ(std::string(config.hostAddress), net().host_address());
  EXPECT_EQ(std::string(config.cameraAddress), rig.camera->ip());
  EXPECT_EQ(std::string(config.cameraMask), "255.255.255.0");
  EXPECT_EQ(std::string(config.cameraGateway), "10.0.0.1");
  EXPECT_EQ(config.staticAddress, 1);
  EXPECT_EQ(std::vector<uint8_t>(config.cameraMac, config.cameraMac + 6),
            std::vector<uint8_t>(setup.mac, setup.mac + 6));
  // The host's mask and broadcast address are known only on the test network; elsewhere they
  // depend on the machine.
  if (net().available()) {
    EXPECT_EQ(std::string(config.hostMask), "255.255.255.0");
    EXPECT_EQ(std::string(config.hostBroadcast), "10.213.0.255");
  }
}

TEST(Vnt_Gige_Device, device_information_comes_from_the_discovery_record) {
  Sim::Vnt_Gige_Setup setup;
  setup.serial = "GIGE00A7";
  setup.user_name = "Sky cam";
  setup.series = "VNT-G";
  setup.model = "VNT-G178C";
  setup.firmware = 0x0102;
  setup.fpga = 0x0304;
  setup.device_id = 0x0178;
  setup.gateway = "10.0.0.1";
  Gige_Rig rig(setup, calm_timing());
  tDevInfo info{};
  DeviceMiscInfo misc{};
  ASSERT_EQ(rig.device->GetDeviceInfo(&info, &misc), 0);
  EXPECT_STREQ(info.productSeries, "VNT-G");
  EXPECT_STREQ(info.productName, "VNT-G178C");
  EXPECT_STREQ(info.friendlyName, "Sky cam");
  EXPECT_STREQ(info.driverName, "GigE Vision");
  EXPECT_STREQ(info.driverVersion, "v1.2");
  EXPECT_STREQ(info.sensorName, "CMOS_6M");  // the IMX178's size class
  EXPECT_STREQ(info.portType, "GigE 1000M Full");
  EXPECT_STREQ(info.serialNumber, "GIGE00A7");
  EXPECT_EQ(info.linkValue, 0xA7u);  // the serial's last two characters, hexadecimal
  EXPECT_EQ(info.firmwareVersion, 0x0102);
  EXPECT_EQ(info.fpgaVersion, 0x0304);
  EXPECT_EQ(info.productCode, 0x0178u);
  EXPECT_EQ(std::string(info.symbolicName), rig.camera->ip() + ":255.255.255.0:10.0.0.1");
  EXPECT_STREQ(misc.fpgaVersion, "v1.2.3.4");
  EXPECT_EQ(misc.deviceKind, 2);
  char serial[32] = {};
  EXPECT_EQ(rig.device->GetSerialNumber(serial), 0);
  EXPECT_STREQ(serial, "GIGE00A7");
  EXPECT_TRUE(rig.device->IsSameDevice("GIGE00A7"));
  // The text is the serial without its last character, so the comparison has to cover the whole
  // serial, not a common beginning.
  EXPECT_FALSE(rig.device->IsSameDevice("GIGE00A"));

  // The base device keeps the record's reserved word as it stands.
  CGigeCameraBySocket* by_socket = rig.device.get();
  tDevInfo base{};
  // The qualified name calls the base class version directly and passes by the override that
  // derives linkValue from the serial. A null second argument leaves out the misc information.
  by_socket->CGigeCamera::GetDeviceInfo(&base, nullptr);
  uint16_t reserved = 0;
  const Gige_Record record = rig.camera->record();
  // Copied bytewise because the record is a byte array and the word need not be aligned in it.
  std::memcpy(&reserved, record.data() + gige_record::reserved_8, 2);
  EXPECT_EQ(base.linkValue, reserved);
}

TEST(Vnt_Gige_Device, the_information_texts_follow_the_record_fields) {
  struct Case {
    uint8_t link_speed;
    uint8_t application;
    std::string user_name;
    const char* port;
    const char* friendly;
  };
  // Speeds 1 to 6 have names, and 0 and 7 on either side of them read "unlink". Application 0
  // appends "(boot)" to the user name: fifteen characters and six more make 21, within the 31
  // checked below.
  const std::vector<Case> cases = {
      {1, 1, "a", "GigE 10M Full", "a"},
      {2, 1, "a", "GigE 10M Half", "a"},
      {3, 1, "a", "GigE 100M Full", "a"},
      {4, 1, "a", "GigE 100M Half", "a"},
      {6, 1, "a", "GigE 1000M Half", "a"},
      {0, 1, "a", "unlink", "a"},
      {7, 1, "a", "unlink", "a"},
      {5, 0, "boot cam", "GigE 1000M Full", "boot cam(boot)"},
      {5, 0, "fifteen chars..", "GigE 1000M Full", "fifteen chars..(boot)"},
  };
  for (const Case& c : cases) {
    Sim::Vnt_Gige_Setup setup;
    setup.link_speed = c.link_speed;
    setup.application = c.application;
    setup.user_name = c.user_name;
    Gige_Rig rig(setup, calm_timing());
    tDevInfo info{};
    ASSERT_EQ(rig.device->GetDeviceInfo(&info, nullptr), 0);
    EXPECT_STREQ(info.portType, c.port) << int{c.link_speed};
    EXPECT_STREQ(info.friendlyName, c.friendly) << c.user_name;
    EXPECT_LE(std::strlen(info.friendlyName), 31u);
  }
}

TEST(Vnt_Gige_Device, a_camera_another_host_controls_is_reported_occupied) {
  Gige_Rig rig({}, calm_timing());
  tDevLinkInfo link{};
  ASSERT_EQ(rig.device->GetLinkInfo(&link), 0);
  EXPECT_EQ(link.state, 0);
  // The record discovery brings says that some host controls the camera.
  Gige_Record record = rig.camera->record();
  // Only the device's copy of the record is changed; the simulated camera itself is free, which is
  // why Open succeeds below despite the occupied state.
  record[gige_record::status] = 0x02;
  rig.device->RefreshRecord(record.data());
  EXPECT_TRUE(rig.device->IsDeviceOccupied());
  ASSERT_EQ(rig.device->GetLinkInfo(&link), 0);
  EXPECT_EQ(link.state, 1);
  EXPECT_EQ(rig.device->GetLinkState(), 1);
  ASSERT_EQ(rig.device->Open(0), 0);
  ASSERT_EQ(rig.device->GetLinkInfo(&link), 0);
  EXPECT_EQ(link.value0, 1u);
  // Closing clears the status the device keeps.
  rig.device->Close();
  EXPECT_FALSE(rig.device->IsDeviceOccupied());
}

TEST(Vnt_Gige_Device, the_fpga_register_map) {
  struct Case {
    const char* what;
    std::function<int(CGigeCamera&)> call;
    std::vector<std::pair<uint32_t, uint32_t>> registers;  // after the call
    int result;
  };
  // The values show how the words are packed. Window: 15 << 16 | 8 joins the two offsets, and 3072
  // * 2048 * 12 / 8 = 9437184 is the frame's size in bytes. Line timing stores counts less one:
  // 2000 becomes 1999, 0x12 becomes 0x11, and 1224 - 18 - 1 gives 1205. Input type 3 is stored as
  // 4, one higher.
  const std::vector<Case> cases = {
      {"window", [](CGigeCamera& d) { return d.SetFpgaRoi(8, 15, 3072, 2048, 3096, 2080, 12); },
       {{10, 15u << 16 | 8}, {6, 3072}, {7, 2048}, {33, 2080u << 16 | 3096}, {14, 9437184}},
       0},
      {"line timing", [](CGigeCamera& d) { return d.SetFpgaLineTiming(2000, 1224, 0x12); },
       {{31, 1999u << 16 | (1224 - 0x12 - 1)}, {32, 0x11}}, 0},
      {"frame memory", [](CGigeCamera& d) { return d.SetFrameBuffer(0x100, 0x8000000, 0x600000, 2); },
       {{11, 0x100}, {12, 0x8000000}, {13, 2u << 30 | 0x600000}}, 0},
      {"pixel format", [](CGigeCamera& d) { return d.SetStreamPixelFormat(0x01080008); },
       {{8, 0x01080008}}, 0},
      {"trigger timing", [](CGigeCamera& d) { return d.SetTriggerTiming(uint16_t{10}, uint16_t{50000}); },
       {{21, 50000u << 16 | 10}}, 0},
      {"trigger parameters",
       [](CGigeCamera& d) {
         // Joining the results with | gives 0 only if every call returned 0. The order of the
         // calls doesn't matter, since each writes a register of its own.
         return d.SetTriggerFrameCount(3) | d.SetInputLineTiming(7, 40) | d.SetTriggerTiming(900);
       },
       {{22, 3}, {23, 40}, {24, 900}}, 0},
      {"trigger word", [](CGigeCamera& d) { return d.SetTriggerConfig(0x108, 6, 1, 1); },
       {{20, 0x108u << 6 | 6 << 1 | 0x10 | 1}}, 0},
      {"control word", [](CGigeCamera& d) { return d.SetFpgaControl(0xFFFF); }, {{15, 0x31FF}}, 0},
      {"output delays and widths",
       [](CGigeCamera& d) {
         return d.SetOutputLineDelay(0, 11) | d.SetOutputLineDelay(1, 12) |
                d.SetOutputLineWidth(0, 13) | d.SetOutputLineWidth(5, 14);
       },
       {{26, 11}, {28, 12}, {25, 13}, {27, 14}}, 0},
      {"output pulse", [](CGigeCamera& d) { return d.SetOutputLinePulse(1, 500, 900); },
       {{28, 500}, {27, 500}}, 0},
      {"output source of line 1", [](CGigeCamera& d) { return d.SetOutputLineSelect(1, 1); },
       {{20, 1u << 11}}, 0},
      {"output polarity of line 0", [](CGigeCamera& d) { return d.SetOutputLineLevel(0, 5); },
       {{20, 1u << 10}}, 0},
      {"output pulses on line 0", [](CGigeCamera& d) { return d.SetOutputLineMode(0, 2); },
       {{20, 4u << 6}}, 0},
      {"output off on line 1", [](CGigeCamera& d) { return d.SetOutputLineMode(1, 255); },
       {{20, 6u << 11}}, 0},
      {"output high on line 0", [](CGigeCamera& d) { return d.SetOutputLineValue(0, 1); },
       {{20, 2u << 6}}, 0},
      {"output low on line 1", [](CGigeCamera& d) { return d.SetOutputLineValue(1, 0); },
       {{20, 3u << 11}}, 0},
      {"trigger suspended", [](CGigeCamera& d) { return d.SetTriggerFlag(1); }, {{20, 0}}, 0},
      {"trigger running", [](CGigeCamera& d) { return d.SetTriggerFlag(0); }, {{20, 1}}, 0},
      {"input type", [](CGigeCamera& d) { return d.SetTriggerMode(0, 3); }, {{20, 4u << 1}}, 0},
      {"a source other than 0 and 1", [](CGigeCamera& d) { return d.SetOutputLineSelect(2, 2); },
       {}, CAMERA_STATUS_PARAMETER_INVALID},
      {"a line that does not exist", [](CGigeCamera& d) { return d.SetOutputLineSelect(2, 0); },
       {}, CAMERA_STATUS_NOT_SUPPORTED},
      {"polarity of a missing line", [](CGigeCamera& d) { return d.SetOutputLineLevel(2, 1); },
       {}, CAMERA_STATUS_NOT_SUPPORTED},
      {"mode 1 writes nothing", [](CGigeCamera& d) { return d.SetOutputLineMode(0, 1); }, {}, 0},
      {"an unknown mode", [](CGigeCamera& d) { return d.SetOutputLineMode(0, 3); }, {},
       CAMERA_STATUS_PARAMETER_INVALID},
      {"a mode of a missing line", [](CGigeCamera& d) { return d.SetOutputLineMode(2, 2); }, {},
       CAMERA_STATUS_NOT_SUPPORTED},
      {"an input type beyond 4", [](CGigeCamera& d) { return d.SetTriggerMode(0, 5); }, {},
       CAMERA_STATUS_PARAMETER_INVALID},
      {"a pulse on a missing line", [](CGigeCamera& d) { return d.SetOutputLinePulse(2, 1, 1); },
       {}, CAMERA_STATUS_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    // Every row gets a new camera, because many of them change only some bits of register 20 and
    // yet state the whole word; bits left by an earlier row would spoil the comparison.
    Gige_Rig rig({}, calm_timing());
    ASSERT_EQ(rig.device->Open(0), 0);
    rig.camera->clear_datagrams();
    EXPECT_EQ(c.call(*rig.device), c.result) << c.what;
    for (const auto& [reg, value] : c.registers)
      EXPECT_EQ(rig.camera->fpga_reg(reg), value) << c.what << ", register " << reg;
    // Rows without registers must not write to the FPGA at all, whether the arguments are refused
    // or, as with mode 1, accepted without effect.
    if (c.registers.empty()) {
      EXPECT_TRUE(rig.camera->fpga_writes().empty()) << c.what;
    }
    rig.device->Close();
  }

  // Reads of the map.
  Gige_Rig rig({}, calm_timing());
  ASSERT_EQ(rig.device->Open(0), 0);
  // The same packing the trigger word row writes: the configuration from bit 6 up, the input type
  // in bits 1 to 3, and single flags at bits 4 and 0. Reading it back must give 0x108 and 5.
  rig.camera->set_fpga_reg(20, 0x108u << 6 | 5 << 1 | 0x10 | 1);
  uint16_t a = 0, b = 0, c = 0, d = 0;
  // A null pointer skips a field the caller doesn't want; the two calls together read all four.
  EXPECT_EQ(rig.device->GetTriggerConfig(&a, &b, nullptr, &d), 0);
  EXPECT_EQ(a, 0x108);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(rig.device->GetTriggerConfig(nullptr, nullptr, &c, nullptr), 0);
  EXPECT_EQ(c, 1);
  // The upper half is set to other digits to show that only the low 16 bits make up the id.
  rig.camera->set_fpga_reg(0, 0xABCD1301);
  uint16_t id = 0;
  EXPECT_EQ(rig.device->GetFpgaId(&id), 0);
  EXPECT_EQ(id, 0x1301);
  rig.camera->set_fpga_reg(128, 3);
  int state = -1;
  EXPECT_EQ(rig.device->GetInputLineState(0, &state), 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(rig.device->GetInputLineState(1, &state), CAMERA_STATUS_NOT_SUPPORTED);
  // Unlike the calls above, this one ends in a register of the camera's control protocol, so it is
  // read back with reg() and not fpga_reg().
  EXPECT_EQ(rig.device->SetPacketDelay(77), 0);
  EXPECT_EQ(rig.camera->reg(gvcp::packet_delay), 77u);
  EXPECT_EQ(rig.device->SetStreamValue(1, 1), CAMERA_STATUS_PARAMETER_INVALID);
  EXPECT_EQ(rig.device->UnsupportedAction(), CAMERA_STATUS_PARAMETER_INVALID);
  rig.device->Close();
}

TEST(Vnt_Gige_Device, an_upgrade_writes_the_camera_flash_through_the_channel) {
  struct Case {
    const char* what;
    uint32_t magic;
    std::string hardware;
    uint32_t address;  // where an element of type 3 goes
  };
  // The same element type lands at a different address depending on the board and hardware
  // version, in both cases near the end of the flash: 0xF0000 is below 1 MB (0x100000) and
  // 0x3C5000 below 4 MB (0x400000).
  for (const Case& c : {Case{"1 MB flash", 0xAA310003, "v2.0", 0xF0000},
                        Case{"4 MB flash", 0xAA310005, "v3.0", 0x3C5000}}) {
    Sim::Vnt_Gige_Setup setup;
    setup.magic = c.magic;
    setup.hardware_version = c.hardware;
    setup.device_id = 0x42;
    Gige_Rig rig(setup, calm_timing());
    ASSERT_EQ(rig.device->Open(0), 0) << c.what;
    Upgrade_File_Plan plan;
    // The upgrade file names the board it is meant for, so it has to carry the same identity as
    // the simulated camera.
    plan.cameras = {{17, static_cast<int32_t>(c.magic)}};
    Upgrade_Element element;
    element.type = 3;
    element.payload = pattern_bytes(1500, 7);
    plan.elements = {element};
    // The hardware version in the name keeps the files of the two cases apart.
    const std::string path = plan.write(std::string("gige_upgrade_") + c.hardware);
    EXPECT_EQ(rig.device->Upgrade(path.c_str(), nullptr, nullptr), 0) << c.what;
    // Read straight from the simulated flash, not through the device, so a mistake shared by the
    // device's reading and writing can't hide.
    EXPECT_EQ(rig.camera->memories().flash_bytes(c.address, 1500), element.payload) << c.what;
    EXPECT_EQ(rig.device->Upgrade("/no/such/file", nullptr, nullptr), -22) << c.what;
    rig.device->Close();
  }
}
