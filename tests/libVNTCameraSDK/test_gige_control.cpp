// The command channel of a GigE camera against the simulated camera on real sockets: request
// ids, retries, acknowledges that do not count, the register, list, flash and vendor
// commands, and the resend request.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <functional>
#include <string>
#include <vector>

#include "Vnt_Gige_Rig.h"
#include "libVNTCameraSDK/src/Gige_Bytes.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

using namespace vnt;
using namespace gige_test;
using Sim::Gige_Fault;
using vnt::gige_bytes::get16;
using vnt::gige_bytes::get32;

namespace {

// A control channel that starts near its wrap.
struct Id_Camera : CGigeCameraBySocket {
  using CGigeCameraBySocket::CGigeCameraBySocket;
  using CGigeCamera::set_request_id;
};

Gige_Timing quick_timing() {
  Gige_Timing t = Sim::short_gige_timing();
  t.heartbeat_ms = 600000;  // the heartbeat writes once, at open
  return t;
}

// A heartbeat that takes request ids all the while.
Gige_Timing busy_timing() {
  Gige_Timing t = Sim::short_gige_timing();
  t.heartbeat_ms = 1;
  return t;
}

// The id after `id` on the channel, which skips zero.
uint16_t after(uint16_t id) { return id == 0xFFFF ? 1 : static_cast<uint16_t>(id + 1); }

// Each command took the id after the one before it.
bool consecutive(const std::vector<Sent_Command>& commands) {
  for (size_t i = 1; i < commands.size(); ++i)
    if (commands[i].id != after(commands[i - 1].id)) return false;
  return true;
}

// A camera opened over the channel, its first heartbeat sent.
struct Open_Rig {
  explicit Open_Rig(Gige_Timing timing = quick_timing()) : rig({}, timing) {
    EXPECT_EQ(rig.device->Open(0), 0);
    EXPECT_TRUE(eventually([&] { return heartbeats() >= 1; }));
    rig.camera->clear_datagrams();
  }
  ~Open_Rig() {
    if (rig.device->OpenCount() > 0) rig.device->Close();
  }
  // The heartbeat's commands since the datagrams were last cleared.
  int heartbeats() { return heartbeats_sent(camera()); }
  CGigeCameraBySocket& device() { return *rig.device; }
  Sim::Sim_Vnt_Gige_Camera& camera() { return *rig.camera; }
  std::vector<uint16_t> ids(uint16_t code) {
    std::vector<uint16_t> out;
    for (const auto& c : camera().commands(code)) out.push_back(get16(c.data() + 6));
    return out;
  }
  // The payload of the n-th command `code`.
  std::vector<uint8_t> payload(uint16_t code, size_t n = 0) {
    const auto c = camera().commands(code);
    if (n >= c.size()) return {};
    return std::vector<uint8_t>(c[n].begin() + 8, c[n].end());
  }
  Gige_Rig rig;
};

}  // namespace

TEST(Vnt_Gige_Control, request_ids_advance_per_command_and_skip_zero) {
  // The heartbeat takes its ids from the same channel: a quiet one, and one that writes all
  // the while, between the test's commands too.
  for (const bool busy : {false, true}) {
    Gige_Rig rig({}, busy ? busy_timing() : quick_timing());
    const Gige_Record record = rig.camera->record();
    Id_Camera device("GIGE0001", "VNT-G178C", "v1.2", net().host_interface().c_str(),
                     record.data(), rig.options());
    ASSERT_EQ(device.Open(0), 0);
    // Open starts the channel at id 1: its first command carries 2.
    EXPECT_EQ(get16(rig.camera->commands(gvcp::write_reg).at(0).data() + 6), 2) << busy;
    rig.camera->clear_datagrams();
    device.set_request_id(0xFFFE);
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(device.ReadReg(gvcp::gvcp_capability, &value), 0);
      if (busy && i == 0) {
        // A heartbeat between the first two reads.
        const size_t seen = commands_sent(*rig.camera).size();
        ASSERT_TRUE(eventually([&] {
          const std::vector<Sent_Command> now = commands_sent(*rig.camera);
          return now.size() > seen && now.back().heartbeat;
        }));
      }
    }
    // Closing stops the heartbeat, then gives the camera back in a last command: the channel
    // holds that command's id.
    device.Close();
    std::vector<Sent_Command> commands;
    ASSERT_TRUE(eventually([&] {
      commands = commands_sent(*rig.camera);
      return !commands.empty() && commands.back().id == device.RequestId();
    })) << busy;
    // From the first command after the change on, each took the next id past zero; before it
    // only a heartbeat still under way may have come.
    const auto first = std::find_if(commands.begin(), commands.end(),
                                    [](const Sent_Command& c) { return c.id == 0xFFFF; });
    ASSERT_NE(first, commands.end()) << busy;
    for (auto c = commands.begin(); c != first; ++c) EXPECT_TRUE(c->heartbeat) << busy;
    commands.erase(commands.begin(), first);
    EXPECT_TRUE(consecutive(commands)) << busy;
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const Sent_Command& c) { return c.code == gvcp::read_reg; }),
              3)
        << busy;
  }
}

TEST(Vnt_Gige_Control, an_exchange_tries_three_times_with_new_ids) {
  struct Case {
    const char* what;
    Gige_Fault fault;
    int count;
    int result;
    size_t commands;
  };
  const std::vector<Case> cases = {
      {"two silent attempts, then an answer", Gige_Fault::silent, 2, 0, 3},
      {"no answer at all", Gige_Fault::silent, 3, CAMERA_STATUS_TIME_OUT, 3},
      {"an error status every time", Gige_Fault::error_status, 3, CAMERA_STATUS_FAILED, 3},
      {"one error status, then an answer", Gige_Fault::error_status, 1, 0, 2},
      {"a wrong acknowledge code every time", Gige_Fault::wrong_code, 3, CAMERA_STATUS_TIME_OUT, 3},
      {"an old id every time", Gige_Fault::old_id, 3, CAMERA_STATUS_TIME_OUT, 3},
  };
  for (const Case& c : cases) {
    // The failing attempts wait the whole acknowledge wait for nothing; the answered ones
    // must fit in it however late a loaded machine answers, so it stays the rig's.
    Open_Rig open;
    open.camera().fault(gvcp::read_reg, c.fault, c.count);
    uint32_t value = 0;
    EXPECT_EQ(open.device().ReadReg(gvcp::stream_capability, &value), c.result) << c.what;
    const std::vector<uint16_t> ids = open.ids(gvcp::read_reg);
    ASSERT_EQ(ids.size(), c.commands) << c.what;
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[i - 1] + 1) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(value, 0x300000u) << c.what;
    }
  }
}

TEST(Vnt_Gige_Control, acknowledges_that_do_not_count_are_skipped_within_one_attempt) {
  struct Case {
    const char* what;
    Gige_Fault fault;
    long dropped;  // counted as not from the camera or malformed
  };
  const std::vector<Case> cases = {
      {"another acknowledge code first", Gige_Fault::wrong_code_then_right, 0},
      {"an old id first", Gige_Fault::old_id_then_right, 0},
      {"an answer from another port first", Gige_Fault::elsewhere_then_right, 1},
      {"an answer announcing more than it carries first", Gige_Fault::overlong_then_right, 1},
      {"an empty datagram first, which is no time-out", Gige_Fault::empty_datagram_then_right, 1},
  };
  for (const Case& c : cases) {
    Open_Rig open;
    open.camera().fault(gvcp::read_reg, c.fault);
    uint32_t value = 0;
    EXPECT_EQ(open.device().ReadReg(gvcp::stream_capability, &value), 0) << c.what;
    EXPECT_EQ(value, 0x300000u) << c.what;
    EXPECT_EQ(open.camera().count(gvcp::read_reg), 1) << c.what;
    EXPECT_EQ(open.device().DroppedAcknowledges(), c.dropped) << c.what;
  }
}

TEST(Vnt_Gige_Control, a_stream_of_unrelated_datagrams_cannot_hold_an_exchange) {
  Gige_Timing t = quick_timing();
  t.ack_deadline_ms = 100;
  Open_Rig open(t);
  const std::optional<QMComponent::Address> host = open.camera().controller();
  ASSERT_TRUE(host.has_value());
  open.camera().fault(gvcp::read_reg, Gige_Fault::silent, 3);
  // Acknowledges of another code keep arriving while the exchange waits: only its deadline
  // ends each attempt.
  std::atomic<bool> done{false};
  std::thread flood([&] {
    std::vector<uint8_t> stray = {0, 0, 0x01, 0x23, 0, 0, 0, 0};
    while (!done.load()) {
      const uint16_t id = open.device().RequestId();
      stray[6] = static_cast<uint8_t>(id >> 8);
      stray[7] = static_cast<uint8_t>(id);
      open.camera().send_from_control(*host, stray);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  uint32_t value = 0;
  EXPECT_EQ(open.device().ReadReg(gvcp::stream_capability, &value), CAMERA_STATUS_TIME_OUT);
  done = true;
  flood.join();
  EXPECT_EQ(open.camera().count(gvcp::read_reg), 3);
}

TEST(Vnt_Gige_Control, payload_lengths_are_checked_against_what_the_caller_takes) {
  struct Case {
    const char* what;
    uint16_t code;
    Gige_Fault fault;
    std::function<int(CGigeCamera&)> call;
    // A payload longer than the caller's room fails the attempt, which is tried again; one
    // of another length fails the call.
    size_t commands;
  };
  uint32_t v32 = 0;
  uint16_t v16 = 0;
  uint8_t mem[32] = {};
  const std::vector<Case> cases = {
      {"register read longer than asked", gvcp::read_reg, Gige_Fault::longer,
       [&](CGigeCamera& d) { return d.ReadReg(gvcp::gvcp_capability, &v32); }, 3},
      {"register read empty", gvcp::read_reg, Gige_Fault::empty,
       [&](CGigeCamera& d) { return d.ReadReg(gvcp::gvcp_capability, &v32); }, 1},
      {"sensor register read of four bytes", gvcp::sensor_read, Gige_Fault::longer,
       [&](CGigeCamera& d) { return d.ReadSensorReg(0x3000, &v16); }, 3},
      {"FPGA register read empty", gvcp::fpga_read, Gige_Fault::empty,
       [&](CGigeCamera& d) { return d.ReadFpgaReg(15, &v32); }, 1},
      {"FPGA register read short", gvcp::fpga_read, Gige_Fault::shorter,
       [&](CGigeCamera& d) { return d.ReadFpgaReg(15, &v32); }, 1},
      {"memory read short", gvcp::read_mem, Gige_Fault::shorter,
       [&](CGigeCamera& d) { return d.ReadMem(gvcp::hardware_version, mem, sizeof mem); }, 1},
      {"memory read longer", gvcp::read_mem, Gige_Fault::longer,
       [&](CGigeCamera& d) { return d.ReadMem(gvcp::hardware_version, mem, sizeof mem); }, 3},
      {"GPIO read empty", gvcp::gpio_read, Gige_Fault::empty,
       [&](CGigeCamera& d) {
         int level = 0;
         return d.GetGpio(3, &level);
       },
       1},
  };
  for (const Case& c : cases) {
    Open_Rig open;
    open.camera().fault(c.code, c.fault, 3);
    EXPECT_EQ(c.call(open.device()), -14) << c.what;
    EXPECT_EQ(open.camera().count(c.code), static_cast<int>(c.commands)) << c.what;
  }

  // A short memory read still copies what did arrive.
  Open_Rig open;
  open.camera().fault(gvcp::read_mem, Gige_Fault::shorter);
  char text[33] = {};
  EXPECT_EQ(open.device().ReadMem(gvcp::hardware_version, text, 32), -14);
  EXPECT_STREQ(text, "v2.0");
}

TEST(Vnt_Gige_Control, vendor_commands_carry_the_device_operations) {
  struct Case {
    const char* what;
    std::function<int(CGigeCamera&)> call;
    uint16_t code;
    std::vector<uint8_t> payload;
  };
  uint8_t i2c[3] = {0xA1, 0xB2, 0xC3};
  uint8_t command[2] = {0xD4, 0xE5};
  const std::vector<Case> cases = {
      {"8-bit sensor write", [](CGigeCamera& d) { return d.WriteSensorReg8(0x34, 0x12); },
       gvcp::sensor_write8, {0, 0x34, 0x12}},
      {"sensor write", [](CGigeCamera& d) { return d.WriteSensorReg(0x3004, 0x0102); },
       gvcp::sensor_write, {0, 0, 0x30, 0x04, 0x01, 0x02}},
      {"FPGA write", [](CGigeCamera& d) { return d.WriteFpgaReg(15, 0x10000); },
       gvcp::fpga_write, {0, 0, 0, 15, 0, 1, 0, 0}},
      {"masked FPGA write", [](CGigeCamera& d) { return d.ioctl(20, 0x1C0, 0x40); },
       gvcp::fpga_masked_write, {0, 0, 0, 20, 0, 0, 1, 0xC0, 0, 0, 0, 0x40}},
      {"GPIO direction", [](CGigeCamera& d) { return d.SetGpioDirection(28, 0); },
       gvcp::gpio_direction, {28, 0}},
      {"GPIO level", [](CGigeCamera& d) { return d.SetGpio(28, 1); }, gvcp::gpio_level, {28, 1}},
      {"raw I2C write", [&](CGigeCamera& d) { return d.I2CWrite(0x50, i2c, 3); },
       gvcp::sensor_write, {0x50, 3, 0xA1, 0xB2, 0xC3}},
      {"I2C read", [&](CGigeCamera& d) { return d.I2CRead(0x50, i2c, 2); }, gvcp::i2c_read,
       {0x50, 2}},
      {"I2C command 1", [](CGigeCamera& d) { return d.I2CCommand(1, nullptr, 0); },
       gvcp::i2c_read, {1}},
      {"I2C command 3", [&](CGigeCamera& d) { return d.I2CCommand(3, command, 2); },
       gvcp::i2c_read, {3, 2, 0xD4, 0xE5}},
      {"flash command", [](CGigeCamera& d) { return d.FlashCommand(0x5C000, 0); },
       gvcp::flash_command, {0, 0x05, 0xC0, 0, 0, 0, 0, 0}},
      {"clock", [](CGigeCamera& d) { return d.SetupClock(18, 1, 1, 1, 12, 12, 4, 27); },
       gvcp::setup_clock, {18, 1, 1, 1, 12, 12, 4, 27}},
      {"software trigger", [](CGigeCamera& d) { return d.SoftTriggerPulse(); },
       gvcp::soft_trigger, {}},
      {"second trigger command", [](CGigeCamera& d) { return d.DeviceActionA(); },
       gvcp::trigger_command2, {}},
      {"reserved trigger operation", [](CGigeCamera& d) { return d.DeviceActionB(); },
       gvcp::trigger_reserved, {}},
      {"reset", [](CGigeCamera& d) { return d.ResetDevice(); }, gvcp::device_reset, {}},
  };
  Open_Rig open;
  for (const Case& c : cases) {
    open.camera().clear_datagrams();
    EXPECT_EQ(c.call(open.device()), 0) << c.what;
    EXPECT_EQ(open.payload(c.code), c.payload) << c.what;
  }

  // What the registers keep is read back.
  open.camera().set_sensor_reg(0x3010, 0xBEEF);
  uint16_t sensor = 0;
  EXPECT_EQ(open.device().ReadSensorReg(0x3010, &sensor), 0);
  EXPECT_EQ(sensor, 0xBEEF);
  uint32_t fpga = 0;
  EXPECT_EQ(open.device().ReadFpgaReg(15, &fpga), 0);
  EXPECT_EQ(fpga, 0x10000u);
  EXPECT_EQ(open.camera().fpga_reg(20), 0x40u);
  open.camera().set_gpio(5, 1);
  int level = 0;
  EXPECT_EQ(open.device().GetGpio(5, &level), 0);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(open.camera().gpio_direction(28), 0);
  EXPECT_EQ(open.camera().sensor_reg(0x3004), 0x0102);

  // What the channel does not carry: nothing goes out for it, while a heartbeat does.
  Open_Rig busy(busy_timing());
  EXPECT_EQ(busy.device().I2CCommand(4, nullptr, 0), CAMERA_STATUS_PARAMETER_INVALID);
  uint8_t byte = 0;
  EXPECT_EQ(busy.device().EepromRead(0, &byte, 1), CAMERA_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(busy.device().EepromWrite(0, &byte, 1), CAMERA_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(busy.device().FpgaConfigBegin(), 0);
  EXPECT_EQ(busy.device().LoadFpga(17, true), 0);
  EXPECT_EQ(busy.device().SetClockEnable(0), 0);
  uint16_t firmware = 0;
  EXPECT_EQ(busy.device().GetFirmwareVersion(&firmware), 0);
  EXPECT_EQ(firmware, 0x2001);
  ASSERT_TRUE(eventually([&] { return busy.heartbeats() >= 1; }));
  for (const Sent_Command& c : commands_sent(busy.camera()))
    EXPECT_TRUE(c.heartbeat) << std::hex << c.code;
}

TEST(Vnt_Gige_Control, sensor_lists_go_in_chunks_of_134_pairs) {
  Open_Rig open;
  std::vector<uint16_t> list;
  for (int i = 0; i < 300; ++i) {
    list.push_back(static_cast<uint16_t>(0x3000 + i));
    list.push_back(static_cast<uint16_t>(i));
  }
  // A wait the camera makes, in the second chunk.
  list[2 * 140] = 0xFFFF;
  list[2 * 140 + 1] = 50;
  EXPECT_EQ(open.device().WriteSensorRegs(list.data(), 300), 0);
  const auto chunks = open.camera().commands(gvcp::sensor_write);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].size(), 8u + 2 + 4 * 134);
  EXPECT_EQ(chunks[1].size(), 8u + 2 + 4 * 134);
  EXPECT_EQ(chunks[2].size(), 8u + 2 + 4 * 32);
  EXPECT_EQ(get16(chunks[1].data() + 8 + 2 + 4 * 6), 0xFFFF);  // sent like any pair
  EXPECT_EQ(open.camera().sensor_reg(0x3000 + 299), 299);
  EXPECT_EQ(open.camera().sensor_writes().size(), 299u);
  // 600 + 5 x the list's 600 values, and the chunk's own waits.
  EXPECT_EQ(CGigeCamera::WriteI2CChunkTimeoutMs(600, 0), 3600);
  EXPECT_EQ(CGigeCamera::WriteI2CChunkTimeoutMs(600, 50), 3650);

  // The first failing chunk ends the list.
  open.camera().clear_datagrams();
  open.camera().fault(gvcp::sensor_write, Gige_Fault::error_status, 3, 1);
  EXPECT_EQ(open.device().WriteSensorRegs(list.data(), 300), CAMERA_STATUS_FAILED);
  EXPECT_EQ(open.camera().count(gvcp::sensor_write), 1 + 3);
}

TEST(Vnt_Gige_Control, fpga_lists_go_in_one_command_with_their_waits) {
  Open_Rig open;
  const uint32_t list[] = {10, 0x000F0000, 0xFFFFFFFF, 50, 11, 2};
  EXPECT_EQ(open.device().WriteFpgaRegs(list, 3), 0);
  const auto payload = open.payload(gvcp::fpga_write);
  ASSERT_EQ(payload.size(), 24u);
  EXPECT_EQ(get32(payload.data() + 8), 0xFFFFFFFFu);
  EXPECT_EQ(get32(payload.data() + 12), 50u);
  EXPECT_EQ(open.camera().fpga_reg(10), 0x000F0000u);
  EXPECT_EQ(open.camera().fpga_reg(11), 2u);
  // 100 + 5 x 6 values + the 50 ms wait.
  EXPECT_EQ(CGigeCamera::WriteFpgaRegsTimeoutMs(list, 3), 180);
  const uint32_t plain[] = {1, 2};
  EXPECT_EQ(CGigeCamera::WriteFpgaRegsTimeoutMs(plain, 1), 110);
}

TEST(Vnt_Gige_Control, flash_reads_and_writes_go_in_chunks) {
  Open_Rig open;
  std::vector<uint8_t> data(1100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  const uint32_t at = 0x5C000;
  ASSERT_EQ(open.device().FlashCommand(at, 0), 0);  // erase the unit first
  ASSERT_EQ(open.device().FlashWrite(at, static_cast<uint16_t>(data.size()), data.data()), 0);
  const auto writes = open.camera().commands(gvcp::flash_write);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(get32(writes[0].data() + 12), 532u);
  EXPECT_EQ(get32(writes[1].data() + 8), at + 532);
  EXPECT_EQ(get32(writes[2].data() + 12), 36u);
  EXPECT_EQ(open.camera().memories().flash_bytes(at, data.size()), data);

  std::vector<uint8_t> back(1000);
  open.camera().clear_datagrams();
  ASSERT_EQ(open.device().FlashRead(at, 1000, back.data()), 0);
  const auto reads = open.camera().commands(gvcp::flash_read);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(get32(reads[0].data() + 12), 540u);
  EXPECT_EQ(get32(reads[1].data() + 8), at + 540);
  EXPECT_EQ(get32(reads[1].data() + 12), 460u);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));
  EXPECT_EQ(open.device().FlashRead(at, 0, back.data()), 0);

  // An answer without the whole chunk ends the read instead of asking for it forever.
  struct Case {
    Gige_Fault fault;
    const char* what;
    int commands;
  };
  for (const Case c : {Case{Gige_Fault::empty, "empty", 1}, Case{Gige_Fault::shorter, "short", 1},
                       Case{Gige_Fault::longer, "longer", 3}}) {
    open.camera().clear_datagrams();
    open.camera().fault(gvcp::flash_read, c.fault, 3);
    EXPECT_EQ(open.device().FlashRead(at, 1000, back.data()), -14) << c.what;
    EXPECT_EQ(open.camera().count(gvcp::flash_read), c.commands) << c.what;
    open.camera().clear_faults();
  }
}

TEST(Vnt_Gige_Control, a_resend_request_is_sent_once_and_awaits_nothing) {
  // With a quiet heartbeat, and with one that takes request ids all the while.
  for (const bool busy : {false, true}) {
    Open_Rig open(busy ? busy_timing() : quick_timing());
    uint32_t value = 0;
    ASSERT_EQ(open.device().ReadReg(gvcp::gvcp_capability, &value), 0);
    // The camera answers no resend request: a call that waited for an answer would fail, one
    // that tried again would send more than one.
    EXPECT_EQ(open.device().PacketResend(0x1234, 3, 0x10005), 0) << busy;
    if (busy) {
      // A heartbeat after the request.
      ASSERT_TRUE(eventually([&] {
        const std::vector<Sent_Command> commands = commands_sent(open.camera());
        const auto request =
            std::find_if(commands.begin(), commands.end(),
                         [](const Sent_Command& c) { return c.code == gvcp::packet_resend; });
        return std::any_of(request, commands.end(),
                           [](const Sent_Command& c) { return c.heartbeat; });
      }));
    }
    // A command after it, answered: everything sent before it has arrived.
    ASSERT_EQ(open.device().ReadReg(gvcp::gvcp_capability, &value), 0);
    const auto requests = open.camera().commands(gvcp::packet_resend);
    ASSERT_EQ(requests.size(), 1u) << busy;
    const std::vector<uint8_t> expected = {0x42, 0x00, 0x00, 0x40, 0x00, 12,   0x00,
                                           0x00, 0x00, 0x00, 0x12, 0x34, 0,    0,
                                           0,    3,    0,    1,    0,    5};
    EXPECT_EQ(requests[0], expected) << busy;
    // It took no request id: the commands around it, the heartbeat's too, came one id apart.
    std::vector<Sent_Command> commands = commands_sent(open.camera());
    std::erase_if(commands,
                  [](const Sent_Command& c) { return c.code == gvcp::packet_resend; });
    EXPECT_TRUE(consecutive(commands)) << busy;
    const std::vector<std::array<uint32_t, 3>> resends = open.camera().resend_requests();
    ASSERT_EQ(resends.size(), 1u) << busy;
    EXPECT_EQ(resends[0], (std::array<uint32_t, 3>{0x1234, 3, 0x10005})) << busy;
  }
}

TEST(Vnt_Gige_Control, the_fpga_version_comes_from_the_version_text) {
  struct Case {
    const char* text;
    uint16_t version;
  };
  const std::vector<Case> cases = {
      {"v1.2.3.4", 0x1234}, {"v10.2", 0xA200}, {"v3.1.17.9", 0x3119}, {"junk", 0x1000}, {"", 0x1000},
  };
  for (const Case& c : cases) {
    Sim::Vnt_Gige_Setup setup;
    setup.device_version = c.text;
    Gige_Rig rig(setup, quick_timing());
    uint16_t version = 0;
    EXPECT_EQ(rig.device->GetFpgaVersion(&version), 0) << c.text;
    EXPECT_EQ(version, c.version) << c.text;
  }
}

TEST(Vnt_Gige_Control, a_closed_camera_sends_nothing) {
  Gige_Rig rig({}, quick_timing());
  uint32_t value = 0;
  EXPECT_EQ(rig.device->ReadReg(gvcp::gvcp_capability, &value), -2);
  EXPECT_EQ(rig.device->PacketResend(1, 1, 1), -2);
  EXPECT_EQ(rig.device->WriteSensorReg(1, 1), -2);
  EXPECT_TRUE(rig.camera->datagrams().empty());
}
