// The USB camera's vendor requests over the simulated camera: what each operation sends and
// how the answers' status bytes and failures come back, the trigger and output-line
// registers of each board family, the guide port, the temperature sensor and the cooler.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Vnt_Session_Rig.h"
#include "Vnt_Usb_Rig.h"

using namespace vnt;
using Sim::Vnt_Request_Fault;

namespace {

// A vendor request reduced to the fields the tests compare. The defaulted equality covers the data
// too, so an in request matches because both sides leave its data empty: sent() drops the answer
// and in() gives none.
struct Sent {
  uint8_t request;
  uint16_t value, index;
  bool in;
  std::vector<uint8_t> data;  // out data; not compared for in requests when empty
  bool operator==(const Sent&) const = default;
};

// Turns a request list into text for a failure message. It gives the length of the data and not
// its bytes, so two lists that differ just in their out data read the same here.
std::string describe(const std::vector<Sent>& sent) {
  std::string text;
  char one[96];
  for (const Sent& s : sent) {
    // The bounded print cuts an entry that outgrows the buffer instead of writing past it; the
    // buffer is filled afresh for each request and then appended.
    std::snprintf(one, sizeof one, "%s 0x%02X v=0x%04X i=0x%04X len=%zu; ", s.in ? "in" : "out",
                  s.request, s.value, s.index, s.data.size());
    text += one;
  }
  return text;
}

// The requests the camera received since they were cleared; the answers of in requests are
// left out.
std::vector<Sent> sent(Sim::Sim_Vnt_Usb_Camera& camera) {
  std::vector<Sent> out;
  for (const auto& r : camera.requests())
    out.push_back(Sent{r.request, r.value, r.index, r.in, r.in ? std::vector<uint8_t>{} : r.data});
  return out;
}

// Expected in request. Value and index default to 0, so in(0xB9) also demands that the camera saw
// zeros in both.
Sent in(uint8_t request, uint16_t value = 0, uint16_t index = 0) {
  return Sent{request, value, index, true, {}};
}
// Expected out request. Value and index have no defaults here, and the data is compared byte for
// byte with what the camera received.
Sent out(uint8_t request, uint16_t value, uint16_t index, std::vector<uint8_t> data = {}) {
  return Sent{request, value, index, false, std::move(data)};
}

using Writes = std::vector<std::pair<uint16_t, uint16_t>>;

}  // namespace

// Runs the operations one after another on a single open device and compares the complete list of
// requests each one caused, so an extra, missing or reordered request fails the case.
TEST(Vnt_Usb_Requests, each_operation_sends_its_vendor_request) {
  Usb_Rig rig;
  auto& camera = rig.plug(104);
  auto device = rig.open(camera);
  ASSERT_NE(device, nullptr);
  // These two registers give the read cases below a known answer: sensor register 0x3001 and FPGA
  // register 0x81, which GetFpgaId reads.
  camera.set_sensor_reg(0x3001, 0x1234);
  camera.set_fpga_reg(0x81, 0x1301);

  struct Case {
    const char* name;
    // Returns 0 on success. Cases that read a value fold the check of that value into the result,
    // so a wrong answer shows up as 1.
    std::function<int(CLibUsbCamera&)> call;
    std::vector<Sent> expected;
  };
  // Shared by the reading cases, whose lambdas hold it by reference. The longest of those reads
  // asks for 16 bytes; the contents are not checked.
  uint8_t buffer[16] = {};
  // Register and GPIO writes travel as in requests, because the camera answers them with a status
  // byte. Two byte arguments share the value word, the first in the low byte: GPIO 28 at level 1
  // is 0x011C, and sensor bus 0x34, 0x12 is 0x1234. Flash reads and writes split the address into
  // value and index, so 0x00151000 gives 0x0015 and 0x1000, while the erase sends the same address
  // as four data bytes, lowest first. I2C commands 2 and 3 are followed by a 0xC2 request; command
  // 7 is not.
  const std::vector<Case> cases = {
      {"firmware version", [](CLibUsbCamera& d) { uint16_t v = 0; return d.GetFirmwareVersion(&v) == 0 && v == 0x1301 ? 0 : 1; },
       {in(0xB9)}},
      {"FPGA version", [](CLibUsbCamera& d) { uint16_t v = 0; return d.GetFpgaVersion(&v) == 0 && v == 0x1301 ? 0 : 1; },
       {in(0xB6)}},
      {"sensor bus", [](CLibUsbCamera& d) { return d.WriteSensorReg8(0x34, 0x12); }, {in(0xD3, 0x1234)}},
      {"sensor register", [](CLibUsbCamera& d) { return d.WriteSensorReg(0x3000, 0x07); },
       {in(0xD0, 0x0007, 0x3000)}},
      {"sensor register read", [](CLibUsbCamera& d) { uint16_t v = 0; return d.ReadSensorReg(0x3001, &v) == 0 && v == 0x1234 ? 0 : 1; },
       {in(0xD1, 0, 0x3001)}},
      {"FPGA register", [](CLibUsbCamera& d) { return d.WriteFpgaReg(19, 0x1C1); }, {in(0xD6, 0x1C1, 19)}},
      {"FPGA identity", [](CLibUsbCamera& d) { uint16_t v = 0; return d.GetFpgaId(&v) == 0 && v == 0x1301 ? 0 : 1; },
       {in(0xD7, 0, 0x81)}},
      {"GPIO level", [](CLibUsbCamera& d) { return d.SetGpio(28, 1); }, {in(0xE0, 0x011C)}},
      {"GPIO direction", [](CLibUsbCamera& d) { return d.SetGpioDirection(65, 1); }, {in(0xE2, 0x0141)}},
      {"GPIO read", [](CLibUsbCamera& d) { int v = 7; return d.GetGpio(16, &v) == 0 && v == 0 ? 0 : 1; },
       {in(0xE1, 16)}},
      {"register bus address", [](CLibUsbCamera& d) { return d.SetRegisterBusAddress(0xD8, 0x21); },
       {in(0xD8, 0x21D8)}},
      {"device status", [](CLibUsbCamera& d) { return d.CheckDeviceStatus(); }, {in(0xB0)}},
      {"EEPROM read", [&](CLibUsbCamera& d) { return d.EepromRead(0x3800, buffer, 8); }, {in(0xA9, 0x3800)}},
      {"EEPROM write", [](CLibUsbCamera& d) { const uint8_t b[2] = {1, 2}; return d.EepromWrite(0x3900, b, 2); },
       {out(0xA9, 0x3900, 0, {1, 2})}},
      {"flash erase", [](CLibUsbCamera& d) { return d.FlashCommand(0x00151000, 0); },
       {out(0xBC, 0, 0, {0x00, 0x10, 0x15, 0x00})}},
      {"flash read", [&](CLibUsbCamera& d) { return d.FlashRead(0x00011000, 16, buffer); },
       {in(0xBD, 0x0001, 0x1000)}},
      {"flash write", [](CLibUsbCamera& d) { const uint8_t b[1] = {0}; return d.FlashWrite(0x00151000, 1, b); },
       {out(0xBE, 0x0015, 0x1000, {0})}},
      {"I2C write", [](CLibUsbCamera& d) { const uint8_t b[2] = {9, 8}; return d.I2CWrite(0x41, b, 2); },
       {out(0xD4, 0x41, 0, {9, 8})}},
      {"I2C read", [&](CLibUsbCamera& d) { return d.I2CRead(0x41, buffer, 3); }, {in(0xD4, 0x41)}},
      {"I2C read command", [&](CLibUsbCamera& d) { return d.I2CCommand(2, buffer, 4); },
       {in(0xD5, 2), in(0xC2, 2)}},
      {"I2C write command", [](CLibUsbCamera& d) { uint8_t b[2] = {5, 6}; return d.I2CCommand(3, b, 2); },
       {out(0xD5, 3, 0, {5, 6}), in(0xC2, 3)}},
      {"I2C plain command", [](CLibUsbCamera& d) { return d.I2CCommand(7, nullptr, 0); }, {out(0xD5, 7, 0)}},
      {"controller reset", [](CLibUsbCamera& d) { return d.ResetDevice(); },
       {out(0xA0, 0xE600, 0, {1}), out(0xA0, 0xE600, 0, {0})}},
      {"soft trigger", [](CLibUsbCamera& d) { return d.SoftTriggerPulse(); }, {in(0xD6, 1, 0x80)}},
      {"second trigger command", [](CLibUsbCamera& d) { return d.DeviceActionA(); }, {in(0xD6, 2, 0x80)}},
      {"stream start", [](CLibUsbCamera& d) { return d.StartStream(); }, {in(0xB7)}},
      {"stream stop", [](CLibUsbCamera& d) { return d.StopStream(); }, {in(0xB8)}},
  };
  for (const Case& c : cases) {
    // Drops what the open or the preceding case sent, so the comparison sees the requests of this
    // call alone.
    camera.clear_requests();
    EXPECT_EQ(c.call(*device), 0) << c.name;
    EXPECT_EQ(sent(camera), c.expected) << c.name << ": " << describe(sent(camera));
  }
  // The list is not cleared between cases, so a pause made by any other operation in the table
  // would fail here as well.
  EXPECT_EQ(rig.waits.pauses(), (std::vector<uint32_t>{10}));  // the controller's reset
  device.reset();
}

// A transfer error, a short transfer and a bad status byte all reach the caller as -13. The result
// therefore does not tell which of them happened; the log part at the end shows the difference.
TEST(Vnt_Usb_Requests, failed_transfers_and_bad_status_bytes_give_13) {
  Usb_Rig rig;
  auto& camera = rig.plug(104);
  auto device = rig.open(camera);
  ASSERT_NE(device, nullptr);
  // Targets for the reading cases, which capture them by reference; their contents are not
  // checked.
  uint16_t word = 0;
  uint32_t value = 0;

  struct Case {
    const char* name;
    // The request code the fault is set on. It has to be the one the call sends, or the call would
    // succeed and the case would fail.
    uint8_t request;
    Vnt_Request_Fault fault;
    std::function<int()> call;
  };
  const std::vector<Case> cases = {
      {"status byte 8 of a register write", 0xD0, Vnt_Request_Fault::bad_status,
       [&] { return device->WriteSensorReg(0x3000, 1); }},
      {"status byte 0 of a GPIO write", 0xE0, Vnt_Request_Fault::bad_status,
       [&] { return device->SetGpio(28, 0); }},
      {"status byte of a register read", 0xD7, Vnt_Request_Fault::bad_status,
       [&] { return device->ReadFpgaReg(16, &value); }},
      {"status byte of the stream start", 0xB7, Vnt_Request_Fault::bad_status,
       [&] { return device->StartStream(); }},
      {"status byte first in an I2C read", 0xD4, Vnt_Request_Fault::bad_status,
       [&] { uint8_t b[2]; return device->I2CRead(0x41, b, 2); }},
      {"short version word", 0xB9, Vnt_Request_Fault::short_data,
       [&] { return device->GetFirmwareVersion(&word); }},
      {"short register read", 0xD1, Vnt_Request_Fault::short_data,
       [&] { return device->ReadSensorReg(0x3000, &word); }},
      {"short out data", 0xBE, Vnt_Request_Fault::short_data,
       [&] { const uint8_t b[4] = {}; return device->FlashWrite(0x151000, 4, b); }},
      {"transfer error", 0xD6, Vnt_Request_Fault::error, [&] { return device->WriteFpgaReg(7, 1); }},
  };
  for (const Case& c : cases) {
    camera.fault(c.request, c.fault);
    EXPECT_EQ(c.call(), -13) << c.name;
  }
  // Removes whatever the table left behind, so the log checks below start from a camera that
  // answers normally.
  camera.clear_faults();

  // Only a transfer the library reports failed is logged, with its request.
  Vnt_Log_Capture log;
  // The log line prints in decimal: -7 is LIBUSB_ERROR_TIMEOUT, 208 is request 0xD0 and 12288 is
  // register 0x3000. The caller still gets -13, not the library's code.
  camera.fault(0xD0, Vnt_Request_Fault::error, 0, 1, LIBUSB_ERROR_TIMEOUT);
  EXPECT_EQ(device->WriteSensorReg(0x3000, 7), -13);
  EXPECT_EQ(log.count("\"ioctl:err=-7, cmd 208, value 7, index 12288\\n\""), 1u);
  camera.fault(0xD0, Vnt_Request_Fault::bad_status);
  EXPECT_EQ(device->WriteSensorReg(0x3000, 7), -13);
  // The same capture is still running, so a count that stays at 1 means the bad status byte added
  // no line.
  EXPECT_EQ(log.count("ioctl:err="), 1u);
  device.reset();
}

// Follows one device through a second open, two closes and a reopen. The handle stays open until
// the closes match the opens.
TEST(Vnt_Usb_Requests, open_is_counted_and_a_closed_device_sends_nothing) {
  Usb_Rig rig;
  auto& camera = rig.plug(104);
  auto device = rig.open(camera);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->OpenCount(), 1);
  // Not cleared again before the check after the closed calls, so that check also covers the
  // nested open and both closes.
  camera.clear_requests();
  // The device is already open, so this raises the count without sending a request, and the first
  // close below merely takes it back.
  EXPECT_EQ(device->Open(0), 0);
  EXPECT_TRUE(camera.requests().empty());
  EXPECT_EQ(device->Close(), 0);
  EXPECT_TRUE(device->IsOpen());
  EXPECT_EQ(rig.bus.handles_open(), 1);

  // The last close releases the bus handle, and from here on the EEPROM data is reported as null.
  EXPECT_EQ(device->Close(), 0);
  EXPECT_FALSE(device->IsOpen());
  EXPECT_EQ(rig.bus.handles_open(), 0);
  EXPECT_EQ(device->GetEEPromData(), nullptr);

  Vnt_Log_Capture log;
  uint16_t word = 0;
  // The raw request reports the closed device as -56, and so does GetLinkInfo. GetFirmwareVersion
  // turns the same condition into -13, as it does with a failed transfer.
  EXPECT_EQ(device->ioctl(0xB9, 0, 0, 2, &word, 0, nullptr), -56);
  EXPECT_EQ(device->GetFirmwareVersion(&word), -13);
  EXPECT_FALSE(device->CheckAlive());
  tDevLinkInfo link{};
  EXPECT_EQ(device->GetLinkInfo(&link), -56);
  // Refusing a call on a closed device leaves no log line, unlike a transfer that the library
  // reports as failed.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(camera.requests().empty());

  // A later open starts afresh.
  EXPECT_EQ(device->Open(0), 0);
  EXPECT_EQ(device->GetLinkInfo(&link), 0);
  EXPECT_EQ(link.state, 0);
  // The device is open at this point, so -6 comes from the null pointer and not from the closed
  // state.
  EXPECT_EQ(device->GetLinkInfo(nullptr), -6);
  device.reset();
}

// Makes the open fail at successive stages and checks that each failure leaves the device as if it
// had not been opened, then that the same object opens normally once the fault is gone.
TEST(Vnt_Usb_Requests, a_failed_open_is_logged_and_undone) {
  struct Case {
    const char* name;
    // Decides how the stored records are read: the property record case uses 0x1201 to get the
    // EEPROM layout its fault counts on.
    uint16_t firmware;
    std::function<void(Sim::Sim_Vnt_Usb_Camera&)> fault;
    // Failures of the handle and of the stored records give -52; the two later stages give -13.
    int status;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"the handle", 0x1301, [](auto& c) { c.open_error = LIBUSB_ERROR_ACCESS; }, -52,
       "\"libusb open failed\\r\\n\""},
      {"the stored records", 0x1301, [](auto& c) { c.fault(0xB9, Vnt_Request_Fault::error); }, -52,
       "\"Make EEPROM instance failed\\n\""},
      // The EEPROM record reads its marker, the serial number, then the property record.
      {"the property record", 0x1201,
       [](auto& c) {
         // The 2 lets the reads of the marker and the serial number pass, so the third EEPROM
         // read, the one for the property record, is the one that fails.
         c.memories().add_fault({Sim::Vnt_Fault_Op::eeprom_read, Sim::Vnt_Fault_Kind::fail, 2, 1});
       },
       -13, "\"Read device property configure failed\\n\""},
      {"the device information", 0x1301, [](auto& c) { c.fault(0xB6, Vnt_Request_Fault::error); },
       -13, "\"Get stable param from file failed\\n\""},
  };
  for (const Case& c : cases) {
    Usb_Rig rig;
    Sim::Vnt_Usb_Setup setup;
    setup.firmware = c.firmware;
    auto& camera = rig.plug(104, setup);
    // The device is created without being opened, so the fault can be set after creation and hits
    // nothing but the open under test.
    auto device = rig.unopened(camera);
    ASSERT_NE(device, nullptr);
    c.fault(camera);
    Vnt_Log_Capture log;
    EXPECT_EQ(device->Open(0), c.status) << c.name;
    EXPECT_EQ(log.count(c.line), 1u) << c.name;
    // The count must be back at 0, not 1; otherwise the retry below would count as a nested open
    // and skip the setup.
    EXPECT_EQ(device->OpenCount(), 0) << c.name;
    EXPECT_FALSE(device->IsOpen()) << c.name;
    EXPECT_EQ(device->GetEEPromData(), nullptr) << c.name;
    EXPECT_EQ(rig.bus.handles_open(), 0) << c.name;

    // The cases put their faults in three places: the open error, the request faults and the
    // memory faults. Clearing all three lets one retry serve the whole table.
    camera.open_error = 0;
    camera.clear_faults();
    camera.memories().clear_faults();
    EXPECT_EQ(device->Open(0), 0) << c.name;
    EXPECT_EQ(device->GetDeviceType(), 104) << c.name;
    device.reset();
  }
}

// The port name follows the bus speed, while the interface type follows the board kind: 104 gives
// 2 at three different speeds, 303 and 0 give 1.
TEST(Vnt_Usb_Requests, device_information_names_the_link_and_the_fpga_version) {
  struct Case {
    int kind;
    int speed;
    const char* port;
    int interface_type;
  };
  const Case cases[] = {{104, LIBUSB_SPEED_SUPER_PLUS, "USB3.2", 2},
                        {104, LIBUSB_SPEED_SUPER, "USB3.0", 2},
                        {104, LIBUSB_SPEED_HIGH, "USB2.0", 2},
                        {303, LIBUSB_SPEED_SUPER, "USB3.0", 1},
                        {0, LIBUSB_SPEED_SUPER, "USB3.0", 1}};
  for (const Case& c : cases) {
    Usb_Rig rig;
    Sim::Vnt_Usb_Setup setup;
    // The version text is made of the four hex digits, each printed in decimal: 0x1A2B becomes
    // v1.10.2.11.
    setup.fpga_version = 0x1A2B;
    auto& camera = rig.plug(c.kind, setup);
    // Set before the open, so that the device sees this speed when it opens.
    camera.speed = c.speed;
    auto device = rig.open(camera);
    ASSERT_NE(device, nullptr);
    tDevInfo info{};
    DeviceMiscInfo misc{};
    ASSERT_EQ(device->GetDeviceInfo(&info, &misc), 0);
    EXPECT_STREQ(info.portType, c.port) << c.kind;
    EXPECT_STREQ(misc.fpgaVersion, "v1.10.2.11") << c.kind;
    EXPECT_EQ(misc.deviceKind, c.interface_type) << c.kind;
    EXPECT_EQ(device->GetDeviceType(), c.kind);
    EXPECT_STREQ(info.driverName, "libusb camera");
    EXPECT_STREQ(info.driverVersion, "V1.0");
    device.reset();
  }
}

TEST(Vnt_Usb_Requests, upgrade_runs_the_upgrader_of_the_firmware_generation) {
  Usb_Rig rig;
  auto& camera = rig.plug(104);
  auto device = rig.open(camera);
  ASSERT_NE(device, nullptr);
  // A file that cannot be opened reaches the USB3 upgrader, which cannot open it.
  EXPECT_EQ(device->Upgrade("/nonexistent/file.bin", nullptr, nullptr), -22);
  Vnt_Log_Capture log;
  // Changed after the open, yet the next upgrade already follows it. The path is the same missing
  // file, so getting -4 instead of -22 shows that the firmware generation is judged before the
  // file matters.
  camera.memories().reported_firmware = 0x1401;
  EXPECT_EQ(device->Upgrade("/nonexistent/file.bin", nullptr, nullptr), -4);
  EXPECT_EQ(log.count("\"this camera Does not support upgrade\\n\""), 1u);
  device.reset();
}

// Trigger and output-line operations of each board family: the FPGA registers they write,
// from a trigger register that starts at the given value.
TEST(Vnt_Usb_Requests, trigger_and_output_lines_by_board_family) {
  struct Case {
    const char* name;
    int kind;
    std::function<int(CLibUsbCamera&)> call;
    int status;
    // The expected FPGA writes as register and value, in order. An empty list with an error status
    // means the call must refuse before it writes anything.
    Writes writes;
    // Register contents set before the open, for operations that change some bits and must keep
    // the others.
    std::vector<std::pair<uint16_t, uint16_t>> preset = {};
  };
  // Family A writes a 32-bit value as two words, high word first: 0x20003 gives 2 and 3. On family
  // B register 7 is shared, with the delay's top byte in its upper half and the width's in its
  // lower: delay 0x123456 over 0x77AB writes 0x12AB, width 0x123456 over 0xCDEF writes 0xCD12. In
  // the trigger register SetTriggerConfig(0x108, 6, 1, 1) gives 0x421D: 0x108 shifted left by 6 is
  // 0x4200, mode 6 shifted by 1 is 0x0C, and the two flags add 0x10 and 0x01.
  const std::vector<Case> cases = {
      // Frames per trigger, input timing, second timing (the trigger parameters).
      {"frame count 0 as 1, A", 104, [](auto& d) { return d.SetTriggerFrameCount(0); }, 0, {{10, 0}, {11, 1}}},
      {"frame count, B", 300, [](auto& d) { return d.SetTriggerFrameCount(0x30002); }, 0, {{3, 2}}},
      {"frame count, kind 8", 8, [](auto& d) { return d.SetTriggerFrameCount(2); }, -4, {}},
      {"input timing, A", 104, [](auto& d) { return d.SetInputLineTiming(1, 0x12345); }, 0, {{12, 1}, {13, 0x2345}}},
      {"input timing, B", 9, [](auto& d) { return d.SetInputLineTiming(0, 0x12345); }, 0, {{4, 0x2345}}},
      {"input timing, 304", 304, [](auto& d) { return d.SetInputLineTiming(0, 5); }, -4, {}},
      {"second timing, A", 104, [](auto& d) { return d.SetTriggerTiming(0x123456); }, 0, {{14, 0x12}, {15, 0x3456}}},
      {"second timing, B", 305, [](auto& d) { return d.SetTriggerTiming(0x123456); }, 0, {{6, 0x3456}, {5, 0x12}}},
      {"second timing beyond 24 bits, B", 300, [](auto& d) { return d.SetTriggerTiming(0x1000000); }, -7, {}},
      {"trigger timing, A", 104, [](auto& d) { return d.SetTriggerTiming(uint16_t{10}, uint16_t{50000}); }, 0, {{17, 10}, {18, 50000}}},
      {"trigger timing, B", 8, [](auto& d) { return d.SetTriggerTiming(uint16_t{10}, uint16_t{50000}); }, 0, {{11, 10}}},
      {"trigger timing, 306", 306, [](auto& d) { return d.SetTriggerTiming(uint16_t{10}, uint16_t{50000}); }, 0, {}},
      {"trigger timing, no board", 0, [](auto& d) { return d.SetTriggerTiming(uint16_t{10}, uint16_t{50000}); }, -4, {}},
      // Output line delay and width: 32-bit pairs, or 24 bits in registers 7 to 9.
      {"delay line 1, A", 104, [](auto& d) { return d.SetOutputLineDelay(1, 0x20003); }, 0, {{31, 2}, {32, 3}}},
      {"delay line 0, B", 300, [](auto& d) { return d.SetOutputLineDelay(0, 0x123456); }, 0, {{7, 0x12AB}, {9, 0x3456}}, {{7, 0x77AB}}},
      {"delay beyond 24 bits, B", 300, [](auto& d) { return d.SetOutputLineDelay(0, 0x1000000); }, -7, {}},
      {"delay line 1, B", 300, [](auto& d) { return d.SetOutputLineDelay(1, 5); }, -4, {}},
      {"delay, 304", 304, [](auto& d) { return d.SetOutputLineDelay(0, 5); }, -4, {}},
      {"width line 0, A", 104, [](auto& d) { return d.SetOutputLineWidth(0, 0x40005); }, 0, {{20, 4}, {21, 5}}},
      {"width line 0, B", 9, [](auto& d) { return d.SetOutputLineWidth(0, 0x123456); }, 0, {{7, 0xCD12}, {8, 0x3456}}, {{7, 0xCDEF}}},
      {"pulse width limited to the period, A", 104, [](auto& d) { return d.SetOutputLinePulse(0, 100, 500); }, 0,
       {{22, 0}, {23, 100}, {20, 0}, {21, 100}}},
      {"pulse line 1, A", 104, [](auto& d) { return d.SetOutputLinePulse(1, 0x10000, 3); }, 0,
       {{31, 1}, {32, 0}, {29, 0}, {30, 3}}},
      {"pulse line 0, B", 300, [](auto& d) { return d.SetOutputLinePulse(0, 0x20001, 5); }, 0, {{9, 1}, {8, 5}, {7, 0x0200}}},
      {"pulse, 306", 306, [](auto& d) { return d.SetOutputLinePulse(0, 5, 1); }, -4, {}},
      // Fields of the trigger register (16 on family A, 10 on B, 6 on 304 and 306).
      {"line 1 source", 104, [](auto& d) { return d.SetOutputLineSelect(1, 1); }, 0, {{16, 0x0801}}, {{16, 0x0001}}},
      {"source 2", 104, [](auto& d) { return d.SetOutputLineSelect(0, 2); }, -6, {}},
      {"source of line 2", 104, [](auto& d) { return d.SetOutputLineSelect(2, 1); }, -4, {}},
      {"line 1 active high", 300, [](auto& d) { return d.SetOutputLineLevel(1, 1); }, 0, {{10, 0x8000}}},
      {"line 0 active low", 304, [](auto& d) { return d.SetOutputLineLevel(0, 0); }, 0, {{6, 0x0003}}, {{6, 0x0403}}},
      {"line 0 fixed high", 104, [](auto& d) { return d.SetOutputLineValue(0, 1); }, 0, {{16, 0x0080}}, {{16, 0x01C0}}},
      {"line 1 fixed low", 104, [](auto& d) { return d.SetOutputLineValue(1, 0); }, 0, {{16, 0x18C0}}, {{16, 0x00C0}}},
      {"line 0 periodic pulse", 104, [](auto& d) { return d.SetOutputLineMode(0, 2); }, 0, {{16, 0x0100}}},
      {"line 1 off", 104, [](auto& d) { return d.SetOutputLineMode(1, 255); }, 0, {{16, 0x3000}}},
      {"mode 1 keeps the line", 104, [](auto& d) { return d.SetOutputLineMode(0, 1); }, 0, {}},
      {"mode 3", 104, [](auto& d) { return d.SetOutputLineMode(0, 3); }, -6, {}},
      {"input signal type", 104, [](auto& d) { return d.SetTriggerMode(0, 2); }, 0, {{16, 0x0207}}, {{16, 0x0201}}},
      {"input signal type 5", 104, [](auto& d) { return d.SetTriggerMode(0, 5); }, -6, {}},
      {"input signal type, kind 8", 8, [](auto& d) { return d.SetTriggerMode(0, 1); }, -4, {}},
      {"suspended", 104, [](auto& d) { return d.SetTriggerFlag(1); }, 0, {{16, 0x0010}}, {{16, 0x0011}}},
      {"resumed", 300, [](auto& d) { return d.SetTriggerFlag(0); }, 0, {{10, 0x0001}}},
      {"trigger fields", 104, [](auto& d) { return d.SetTriggerConfig(0x108, 6, 1, 1); }, 0, {{16, 0x421D}}},
      // Commands and small registers.
      {"second command, no board", 0, [](auto& d) { return d.DeviceActionA(); }, -4, {}},
      {"auxiliary parameter limited to 50", 9, [](auto& d) { return d.SetStreamValue(1, 80); }, 0, {{15, 0x3232}}},
      {"auxiliary parameter below 0", 9, [](auto& d) { return d.SetStreamValue(1, -5); }, 0, {{15, 0x3200}}},
      {"auxiliary parameter elsewhere", 104, [](auto& d) { return d.SetStreamValue(1, 5); }, -6, {}},
      {"auxiliary parameter 2", 9, [](auto& d) { return d.SetStreamValue(2, 5); }, -6, {}},
      {"reserved trigger operation", 104, [](auto& d) { return d.DeviceActionB(); }, -4, {}},
      {"reserved device operation", 104, [](auto& d) { return d.UnsupportedAction(); }, -6, {}},
      {"clock stop, A", 104, [](auto& d) { return d.SetClockEnable(0); }, 0, {{7, 1}}},
      {"clock run, A", 104, [](auto& d) { return d.SetClockEnable(1); }, 0, {{7, 0}}},
      {"clock, B", 303, [](auto& d) { return d.SetClockEnable(0); }, 0, {}},
      {"control word, A", 104, [](auto& d) { return d.SetFpgaControl(0x41); }, 0, {{19, 0x41}}},
      {"control word, B", 303, [](auto& d) { return d.SetFpgaControl(0x41); }, 0, {{0, 0x41}}},
  };
  for (const Case& c : cases) {
    // A new bus and camera for each case, because registers written by one case would otherwise
    // change the starting value of the next.
    Usb_Rig rig;
    auto& camera = rig.plug(c.kind);
    for (const auto& [reg, value] : c.preset) camera.set_fpga_reg(reg, value);
    auto device = rig.open(camera);
    ASSERT_NE(device, nullptr) << c.name;
    // Leaves out register writes made while opening, so the list below belongs to the call alone.
    camera.clear_requests();
    EXPECT_EQ(c.call(*device), c.status) << c.name;
    EXPECT_EQ(camera.fpga_writes(), c.writes) << c.name;
    device.reset();
  }
}

// Reads the trigger fields back from 0x421D, the same word the table above expects
// SetTriggerConfig to write, so the two directions are held to one layout.
TEST(Vnt_Usb_Requests, output_line_state_and_trigger_fields_are_read_back) {
  Usb_Rig rig;
  // Kind 304 keeps its trigger register at 6, which is why the preset goes there and not to 16 or
  // 10.
  auto& camera = rig.plug(304);
  camera.set_fpga_reg(6, 0x421D);
  camera.set_fpga_reg(0x82, 1);
  auto device = rig.open(camera);
  ASSERT_NE(device, nullptr);
  uint16_t field = 0, mode = 0, flag = 0, enable = 0;
  ASSERT_EQ(device->GetTriggerConfig(&field, &mode, &flag, &enable), 0);
  EXPECT_EQ(field, 0x108);
  EXPECT_EQ(mode, 6);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(enable, 1);
  // A null output is skipped rather than refused, so a caller may ask for just some of the fields.
  // GetInputLineState below differs: there null gives -6.
  EXPECT_EQ(device->GetTriggerConfig(nullptr, &mode, nullptr, nullptr), 0);
  int state = 0;
  EXPECT_EQ(device->GetInputLineState(0, &state), 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(device->GetInputLineState(1, &state), -4);
  EXPECT_EQ(device->GetInputLineState(0, nullptr), -6);
  // A failed read of the trigger register ends a change of its fields.
  camera.fault(0xD7, Vnt_Request_Fault::error);
  camera.clear_requests();
  // The setter must read the register first to keep its other bits. Writing after a failed read
  // would put unknown values into them, so no write may follow.
  EXPECT_EQ(device->SetOutputLineValue(0, 1), -13);
  EXPECT_TRUE(camera.fpga_writes().empty());
  device.reset();
}

TEST(Vnt_Usb_Requests, guide_port_on_the_boards_that_have_one) {
  struct Case {
    int kind, direction, ms, status;
    Writes writes;
  };
  // The direction takes the top two bits of register 0x84 and the time in milliseconds the lower
  // 14. Direction 1 for 100 ms is 0x4000 + 0x64 = 0x4064. 20000 ms is 0x4E20, more than 14 bits
  // hold; its low 14 bits, 0x0E20, with direction 3 give 0xCE20.
  const Case cases[] = {{8, 3, 20000, 0, {{0x84, 0xCE20}}},
                        {105, 1, 100, 0, {{0x84, 0x4064}}},
                        {104, 1, 100, -4, {}},
                        {300, 0, 50, -4, {}}};
  for (const Case& c : cases) {
    Usb_Rig rig;
    auto& camera = rig.plug(c.kind);
    auto device = rig.open(camera);
    ASSERT_NE(device, nullptr);
    camera.clear_requests();
    EXPECT_EQ(device->PulseGuide(c.direction, c.ms), c.status) << c.kind;
    EXPECT_EQ(camera.fpga_writes(), c.writes) << c.kind;
    device.reset();
  }
}

// Opens two cameras on one bus, so the same calls can be checked on board 107 and on a board that
// must refuse them with -4.
TEST(Vnt_Usb_Requests, temperature_and_cooler_power_of_board_107) {
  Usb_Rig rig;
  auto& cooled = rig.plug(107);
  auto& plain = rig.plug(104);
  auto device = rig.open(cooled);
  auto other = rig.open(plain);
  ASSERT_NE(device, nullptr);
  ASSERT_NE(other, nullptr);

  struct Reading {
    uint16_t word;
    float celsius;
  };
  // The word is a signed number of 1/256 degrees. 0x1900 is 6400, which is 25 degrees; 0xE480 is
  // -7040 as a signed word, which is -27.5.
  for (const Reading r : {Reading{0xFF00, -1.0f}, Reading{0x1900, 25.0f}, Reading{0x0010, 0.0625f},
                          Reading{0xE480, -27.5f}}) {
    cooled.set_temperature_words({r.word});
    // Starts at a value no reading in the list gives, so an output left unwritten would be
    // noticed.
    float celsius = 99;
    ASSERT_EQ(device->GetTemperature(&celsius), 0);
    EXPECT_FLOAT_EQ(celsius, r.celsius) << r.word;
  }
  // A failed reading leaves the output as it was.
  cooled.fault(0xDB, Vnt_Request_Fault::bad_status);
  float untouched = 42;
  EXPECT_EQ(device->GetTemperature(&untouched), -13);
  EXPECT_EQ(untouched, 42);

  struct Power {
    uint16_t reg38;
    int percent;
  };
  // Bit 4 of register 38 says that the cooler regulates; without it the power is 0 whatever the
  // level, as for 0x0005. With it, the low four bits are the level, and the expected values fit
  // (level + 1) * 100 / 13 in whole numbers, limited to 100: level 0 gives 7, level 6 gives 53,
  // and level 14 would give 115 and so reports 100.
  for (const Power p : {Power{0x0005, 0}, Power{0x0010, 7}, Power{0x0016, 53}, Power{0x001C, 100},
                        Power{0x003E, 100}}) {
    cooled.set_fpga_reg(38, p.reg38);
    int percent = -1;
    ASSERT_EQ(device->GetCoolerPower(&percent), 0);
    EXPECT_EQ(percent, p.percent) << p.reg38;
  }

  float celsius = 0;
  int percent = 0;
  EXPECT_EQ(other->GetTemperature(&celsius), -4);
  EXPECT_EQ(other->GetCoolerPower(&percent), -4);
  EXPECT_EQ(other->SetCooler(1), -4);
  EXPECT_EQ(other->SetTargetTemperature(-5), -4);
  device.reset();
  other.reset();
}

TEST(Vnt_Usb_Requests, stream_start_and_stop_set_up_the_temperature_sensor_of_board_107) {
  Usb_Rig rig;
  auto& camera = rig.plug(107);
  // Bit 5 is set here so that the start has something to clear: 0x0023 must become 0x0003 with the
  // low bits kept.
  camera.set_fpga_reg(38, 0x0023);
  auto device = rig.open(camera);
  ASSERT_NE(device, nullptr);
  camera.clear_requests();
  ASSERT_EQ(device->StartStream(), 0);
  const auto requests = camera.requests();
  ASSERT_GE(requests.size(), 2u);
  // The order matters to the test: the stream start goes out first and the sensor setup follows
  // it.
  EXPECT_EQ(requests[0].request, 0xB7);
  EXPECT_EQ(requests[1].request, 0xDC);
  EXPECT_EQ(requests[1].value, 0x2190);
  EXPECT_EQ(camera.aux_writes(), (Writes{{1, 0}, {2, 0xC900}, {3, 0x7FF0}}));
  EXPECT_EQ(camera.fpga_reg(38), 0x0003);

  // Separates the stop from the start, whose auxiliary writes would otherwise still be in the
  // list.
  camera.clear_requests();
  camera.set_fpga_reg(38, 0x0021);
  ASSERT_EQ(device->StopStream(), 0);
  EXPECT_EQ(camera.aux_writes(), (Writes{{1, 1}}));
  EXPECT_EQ(camera.fpga_reg(38), 0x0001);
  // On stop the order is reversed: the sensor write comes first and the stream stop is the last
  // request.
  EXPECT_EQ(camera.requests().back().request, 0xB8);
  device.reset();
}

// The cooler regulates once per period: a level up while the temperature is above the
// target (at most 14), a level down otherwise (not below 0); a failed reading skips the
// period. Switching it off joins the thread.
TEST(Vnt_Usb_Requests, cooler_levels_follow_the_temperature_over_periods) {
  Usb_Rig rig;
  auto& camera = rig.plug(107);
  auto device = rig.open(camera);
  ASSERT_NE(device, nullptr);
  // Shortens the period so that some twenty readings take little time. It is set before the
  // cooler's thread starts.
  device->SetCoolerPeriod(std::chrono::milliseconds(1));
  ASSERT_EQ(device->SetTargetTemperature(0.0f), 0);
  // The level climbs from 0 to 14 in fourteen of these sixteen readings; the two to spare check
  // that it holds at 14. The three readings below the target then take it to 13, 12 and 11.
  std::deque<uint16_t> words(16, 0x1900);  // 25 degrees, above the target
  words.insert(words.end(), 3, 0xFF00);    // -1 degree, below it
  camera.set_temperature_words(words);
  camera.fault(0xDB, Vnt_Request_Fault::error, 16);  // the 17th reading fails

  ASSERT_EQ(device->SetCooler(1), 0);
  EXPECT_TRUE(eventually([&] { return camera.temperature_reads() >= 19; }));
  ASSERT_EQ(device->SetCooler(0), 0);
  // Taken after the switch-off has joined the thread, so no write can still be on its way and the
  // count is final.
  const size_t writes_after_stop = camera.fpga_writes().size();

  // The levels written, each change once.
  std::vector<int> levels;
  for (const auto& [reg, value] : camera.fpga_writes()) {
    // Keeps the writes to register 38 that have the regulation bit set; in those the low four bits
    // are the level.
    if (reg != 38 || !(value & 0x10)) continue;
    const int level = value & 0xF;
    // Collapses repeats, such as the periods spent at the limit of 14 or the failed reading, into
    // a single entry.
    if (levels.empty() || levels.back() != level) levels.push_back(level);
  }
  // Fifteen levels on the way up, 0 to 14, and three on the way down.
  ASSERT_GE(levels.size(), 18u);
  std::vector<int> expected;
  for (int l = 0; l <= 14; ++l) expected.push_back(l);
  expected.insert(expected.end(), {13, 12, 11});
  EXPECT_EQ(std::vector<int>(levels.begin(), levels.begin() + 18), expected);
  // The thread may run further periods before it is switched off. The last temperature still
  // applies then, so each further change must be one level down.
  for (size_t i = 18; i < levels.size(); ++i) EXPECT_EQ(levels[i], levels[i - 1] - 1);
  // Off: the regulation bit and the cooler bit are clear, and nothing is written any more.
  EXPECT_EQ(camera.fpga_reg(38) & 0x30, 0);
  // Twenty periods' worth of time, enough for a thread still running to show itself by a write.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(camera.fpga_writes().size(), writes_after_stop);

  // At or below the target the level stays 0.
  camera.clear_requests();
  // Exactly the target of 0 degrees set above, which still holds for this second run. Equal counts
  // as not above, so the level must not rise.
  camera.set_temperature_words({0x0000});
  ASSERT_EQ(device->SetCooler(1), 0);
  // The count runs on from the first part, so the wait is for five readings beyond this point and
  // not for a total.
  const int reads = camera.temperature_reads();
  EXPECT_TRUE(eventually([&] { return camera.temperature_reads() >= reads + 5; }));
  ASSERT_EQ(device->SetCooler(0), 0);
  // The writes that start the regulation and switch the cooler on keep the level left in
  // the register, in either order; from the first period on every level written is 0.
  int regulating = 0, before = 0;
  for (const auto& [reg, value] : camera.fpga_writes()) {
    if (reg != 38 || !(value & 0x10)) continue;
    // A level other than 0 is excused just until the first write with level 0. After that it
    // reaches the check below and fails.
    if (regulating == 0 && (value & 0xF) != 0) {
      ++before;
      continue;
    }
    ++regulating;
    EXPECT_EQ(value & 0xF, 0);
  }
  // One write for starting the regulation and one for switching the cooler on; a third with the
  // old level would mean that a period had kept it.
  EXPECT_LE(before, 2);
  EXPECT_GE(regulating, 4);
  device.reset();
}
