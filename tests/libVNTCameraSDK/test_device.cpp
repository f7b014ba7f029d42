// The device base: the open routine, the device information, the property-block defaults
// and the sensor driver, over simulated cameras and sensor drivers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Vnt_Test_Support.h"
#include "libVNTCameraSDK/src/EEPromData.h"

using namespace vnt;

namespace {

std::string text(const char* field, size_t size = 32) {
  return std::string(field, ::strnlen(field, size));
}

Sim::Vnt_Identity sensor_identity(int32_t sensor_type) {
  Sim::Vnt_Identity id;
  id.sensor_type = sensor_type;
  id.device_id = 0x00420000u | static_cast<uint32_t>(sensor_type);
  return id;
}

}  // namespace

TEST(Vnt_Device, open_reads_records_and_fills_the_device_information) {
  Sim::Vnt_Sensor_Setup setup;
  setup.type = 5;
  setup.name = std::string(32, 'S');  // no NUL: the name stops at its field's end
  Sim::Sim_Vnt_Sensor_Registration sensor(setup);
  Sim::Vnt_Identity id = sensor_identity(5);
  id.serial = "SER-123";
  id.friendly_name = "My camera";
  id.product_series = "VNT-S";
  id.product_name = "VNT-C29G";
  id.port_type = "USB3.0";

  Vnt_Log_Capture log;
  auto hw = vnt_camera(0x1301, id);
  auto device = open_device(hw);
  ASSERT_NE(device, nullptr);
  ASSERT_NE(device->GetEEPromData(), nullptr);
  EXPECT_EQ(log.count(std::string("open device:")), 1u);

  char serial[32];
  ASSERT_EQ(device->GetSerialNumber(serial), 0);
  EXPECT_EQ(text(serial), "SER-123");
  EXPECT_EQ(device->GetSerialNumber(nullptr), -6);
  EXPECT_TRUE(device->IsSameDevice("SER-123"));
  EXPECT_FALSE(device->IsSameDevice("SER-12"));

  CameraProperty block{};
  ASSERT_EQ(device->GetDeviceProperty(&block), 0);
  EXPECT_EQ(block.i32(184), 0xB000);  // the record's user-data size
  EXPECT_EQ(block.i32(136), 2);

  const tDevInfo& info = device->cached_dev_info();
  EXPECT_EQ(text(info.productSeries), "VNT-S");
  EXPECT_EQ(text(info.productName), "VNT-C29G");
  EXPECT_EQ(text(info.friendlyName, 64), "My camera");
  EXPECT_EQ(text(info.driverName, 128), "sim camera");
  EXPECT_EQ(text(info.driverVersion), "1.0");
  EXPECT_EQ(text(info.sensorName), std::string(31, 'S'));
  EXPECT_EQ(text(info.portType), "USB3.0");
  EXPECT_EQ(info.linkValue, 0x5Au);
  EXPECT_EQ(text(info.serialNumber), "SER-123");
  EXPECT_EQ(info.infoVersion, 0x1216);
  EXPECT_EQ(info.firmwareVersion, 0x1301);
  EXPECT_EQ(info.fpgaVersion, 0x1234);
  EXPECT_EQ(info.productCode, 0x42u);
  EXPECT_EQ(text(info.symbolicName, 128), "bus:1:address:1");
  EXPECT_EQ(info.sensorType, 5u);
  // Reading the sensor information takes a temporary driver that is gone again.
  EXPECT_EQ(sensor.counts().query_drivers, 1);
  EXPECT_EQ(sensor.counts().alive, 0);

  ASSERT_EQ(device->Close(), 0);
  EXPECT_EQ(device->GetEEPromData(), nullptr);
}

TEST(Vnt_Device, a_sensor_type_without_driver_is_unknown) {
  auto device = open_device(vnt_camera(0x1301, sensor_identity(77)));
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->cached_dev_info().sensorType, 0u);
  EXPECT_EQ(text(device->cached_dev_info().sensorName), "Sensor Unknow");
}

TEST(Vnt_Device, each_failing_open_step_logs_and_leaves_no_record) {
  struct Case {
    const char* name;
    uint16_t firmware;
    Sim::Vnt_Fault fault;
    int status;
    const char* log;
  } cases[] = {
      {"unknown firmware",
       0x1401,
       {Sim::Vnt_Fault_Op::eeprom_write, Sim::Vnt_Fault_Kind::fail},
       -52,
       "Make EEPROM instance failed"},
      // The EEPROM reads: layout marker, serial number, parameter block.
      {"serial number",
       0x1201,
       {Sim::Vnt_Fault_Op::eeprom_read, Sim::Vnt_Fault_Kind::fail, 1},
       -13,
       "Get device SN failed"},
      {"parameter block",
       0x1201,
       {Sim::Vnt_Fault_Op::eeprom_read, Sim::Vnt_Fault_Kind::short_transfer, 2},
       -13,
       "Read device property configure failed"},
      // The firmware version is read by the record factory, then for the information.
      {"device information",
       0x1201,
       {Sim::Vnt_Fault_Op::firmware_read, Sim::Vnt_Fault_Kind::fail, 1},
       -13,
       "Get stable param from file failed"},
  };
  for (const auto& c : cases) {
    Vnt_Log_Capture log;
    auto hw = vnt_camera(c.firmware);
    hw->add_fault(c.fault);
    Sim::Sim_Vnt_Camera device(hw);
    EXPECT_EQ(device.Open(0), c.status) << c.name;
    EXPECT_EQ(device.GetEEPromData(), nullptr) << c.name;
    EXPECT_EQ(log.count(std::string("[Open ")), 1u) << c.name;
    EXPECT_EQ(log.count(c.log), 1u) << c.name;
    EXPECT_EQ(log.count("open device:"), 0u) << c.name;
  }
}

TEST(Vnt_Device, default_parameters_by_block_version) {
  struct Case {
    int32_t version;
    bool matrix, defaults;
  } cases[] = {{0x1008, true, true},
               {0x1007, true, true},
               {0x1009, false, true},
               {0x100A, false, false},
               {static_cast<int32_t>(0x80000000u), true, true}};
  for (const auto& c : cases) {
    for (int32_t flicker : {0, 1, 2, 3}) {
      CameraProperty stored = Sim::vnt_property_block();
      stored.set_i32(464, c.version);
      stored.set_i32(284, flicker);
      for (size_t at : {136, 140, 240, 272}) stored.set_i32(at, 99);
      for (size_t at = 336; at < 372; at += 4) stored.set_i32(at, 777);
      for (size_t at : {404, 408, 412, 32, 36, 508, 512, 176, 180}) stored.set_i32(at, 555);
      auto device = open_device(vnt_camera(0x1201, {}, stored));
      ASSERT_NE(device, nullptr);
      CameraProperty block{};
      ASSERT_EQ(device->GetDeviceProperty(&block), 0);

      EXPECT_EQ(block.i32(136), 2);
      EXPECT_EQ(block.i32(140), 0x101);
      EXPECT_EQ(block.i32(240), 0);
      EXPECT_EQ(block.i32(272), 0);
      EXPECT_EQ(block.i32(284), flicker == 2 ? 2 : 1) << flicker;
      const int32_t matrix[9] = {336, -40, -40, -40, 336, -40, -40, -40, 336};
      for (int i = 0; i < 9; ++i)
        EXPECT_EQ(block.i32(336 + 4 * i), c.matrix ? matrix[i] : 777) << c.version;
      const int32_t defaults[] = {100, 100, 0, 0, 1000, 0, 200, 3, 7};
      const size_t at[] = {404, 408, 412, 32, 36, 508, 512, 176, 180};
      for (int i = 0; i < 9; ++i)
        EXPECT_EQ(block.i32(at[i]), c.defaults ? defaults[i] : 555) << c.version << " " << at[i];
    }
  }
}

TEST(Vnt_Device, init_sensor_makes_one_driver_and_logs_each_failure_once) {
  const char* const failures[] = {"get sensor type failed", "sensor manual set failed",
                                  "InitSensor failed"};
  const auto only = [&](const Vnt_Log_Capture& log, const char* expected) {
    for (const char* f : failures) EXPECT_EQ(log.count(f), f == expected ? 1u : 0u) << f;
  };
  CameraInitParam param{};

  {  // No driver for the type.
    Vnt_Log_Capture log;
    auto device = open_device(vnt_camera(0x1301, sensor_identity(60)));
    EXPECT_EQ(device->InitSensor(&param), -57);
    only(log, "sensor manual set failed");
    double line_time = 0;
    EXPECT_EQ(device->GetLineTimeUs(&line_time), -57);
    EXPECT_EQ(device->Standby(1), -57);
    EXPECT_EQ(device->SensorStartCapture(), -57);
  }
  Sim::Vnt_Sensor_Setup setup;
  setup.type = 61;
  setup.line_time_us = 12.5;
  Sim::Sim_Vnt_Sensor_Registration sensor(setup);
  {  // No FPGA image for the type: no driver is even made.
    Vnt_Log_Capture log;
    auto hw = vnt_camera(0x1301, sensor_identity(61));
    hw->load_fpga_first = 1;
    hw->load_fpga_result = -59;
    auto device = open_device(hw);
    EXPECT_EQ(device->InitSensor(&param), -57);
    EXPECT_EQ(hw->load_fpga_calls, 1);
    EXPECT_EQ(sensor.counts().drivers, 0);
    only(log, "sensor manual set failed");
  }
  {  // Another FPGA loader failure still lets the driver be made; a second call reuses it.
    Vnt_Log_Capture log;
    auto hw = vnt_camera(0x1301, sensor_identity(61));
    hw->load_fpga_first = 1;
    hw->load_fpga_result = -13;
    auto device = open_device(hw);
    EXPECT_EQ(device->InitSensor(&param), 0);
    EXPECT_EQ(device->InitSensor(&param), 0);
    EXPECT_EQ(sensor.counts().drivers, 1);
    EXPECT_EQ(sensor.counts().set_mode_calls, 2);
    EXPECT_EQ(hw->load_fpga_calls, 1);
    double line_time = 0;
    EXPECT_EQ(device->GetLineTimeUs(&line_time), 0);
    EXPECT_EQ(line_time, 12.5);
    only(log, nullptr);
  }
  {  // Without the flag the loader is not asked.
    auto hw = vnt_camera(0x1301, sensor_identity(61));
    auto device = open_device(hw);
    EXPECT_EQ(device->InitSensor(&param), 0);
    EXPECT_EQ(hw->load_fpga_calls, 0);
  }
  {  // The stored sensor type cannot be read (layout 0 reads it from the device ID).
    Vnt_Log_Capture log;
    auto hw = vnt_camera(0x1201, sensor_identity(61), Sim::vnt_property_block(), "", true);
    auto device = open_device(hw);
    ASSERT_NE(device, nullptr);
    hw->add_fault({Sim::Vnt_Fault_Op::eeprom_read, Sim::Vnt_Fault_Kind::fail});
    EXPECT_EQ(device->InitSensor(&param), -1);
    only(log, "get sensor type failed");
  }
  {  // The driver refuses the mode.
    Sim::Vnt_Sensor_Setup refusing;
    refusing.type = 62;
    refusing.set_mode_result = -6;
    Sim::Sim_Vnt_Sensor_Registration refuses(refusing);
    Vnt_Log_Capture log;
    auto device = open_device(vnt_camera(0x1301, sensor_identity(62)));
    EXPECT_EQ(device->InitSensor(&param), -6);
    only(log, "InitSensor failed");
  }
}

TEST(Vnt_Device, names_and_features_of_the_base) {
  auto hw = vnt_camera(0x1301);
  hw->bus = 3;
  hw->address = 17;
  auto device = open_device(hw);
  EXPECT_STREQ(device->GetSymbolicName(), "bus:3:address:17");
  EXPECT_TRUE(device->IsSameSymbolicName("bus:3:address:17"));
  EXPECT_FALSE(device->IsSameSymbolicName("bus:3:address:18"));
  EXPECT_FALSE(device->IsSameSymbolicName("bus:4:address:17"));
  EXPECT_FALSE(device->IsSameSymbolicName("bus:3:address:1"));
  EXPECT_FALSE(device->IsSameSymbolicName(nullptr));
  auto other = std::make_shared<Sim::Sim_Vnt_Camera>(hw);
  EXPECT_TRUE(device->IsSameDeviceObject(other.get()));

  char name[256] = "unchanged";
  EXPECT_EQ(device->GetDriverName(nullptr), 0);
  EXPECT_EQ(device->GetDriverName(name), 0);
  EXPECT_STREQ(name, "sim camera");
  EXPECT_EQ(device->GetDriverVersion(name), 0);
  EXPECT_STREQ(name, "1.0");

  float temperature = 0;
  int power = 0;
  EXPECT_EQ(device->GetNetConfig(nullptr), -4);
  EXPECT_EQ(device->SetNetConfig(nullptr), -4);
  EXPECT_EQ(device->SetPacketDelay(3), -4);
  EXPECT_EQ(device->PulseGuide(0, 100), -4);
  EXPECT_EQ(device->SetCooler(1), -4);
  EXPECT_EQ(device->SetTargetTemperature(-10.f), -4);
  EXPECT_EQ(device->GetTemperature(&temperature), -4);
  EXPECT_EQ(device->GetCoolerPower(&power), -4);

  EXPECT_EQ(device->GetLinkState(), 0);
  hw->link_state = 1;
  EXPECT_EQ(device->GetLinkState(), 1);
  device->Close();
  EXPECT_EQ(device->GetLinkState(), 0);  // no link information from a closed device
}
