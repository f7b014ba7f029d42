// The camera's stored records over simulated EEPROM and flash memories.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Vnt_Test_Support.h"
#include "libVNTCameraSDK/src/EEPromData.h"

using namespace vnt;

namespace {

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<uint32_t>(bytes[at + 3]) << 24;
}

std::string text_at(const std::vector<uint8_t>& bytes, size_t at) {
  return std::string(reinterpret_cast<const char*>(bytes.data() + at),
                     ::strnlen(reinterpret_cast<const char*>(bytes.data() + at), 32));
}

std::string text(const char* field) { return std::string(field, ::strnlen(field, 32)); }

uint8_t sum(const std::vector<uint8_t>& bytes, size_t size) {
  unsigned s = 0;
  for (size_t i = 0; i < size; ++i) s += bytes[i];
  return static_cast<uint8_t>(s);
}

struct Records {
  std::shared_ptr<Sim::Sim_Vnt_Hardware> hw;
  std::shared_ptr<Sim::Sim_Vnt_Camera> device;
  std::unique_ptr<CStorageData> data;
};

Records make_records(uint16_t firmware, Sim::Vnt_Identity identity = {},
                     std::string hardware_version = "", bool layout0 = false) {
  Records r;
  r.hw = vnt_camera(firmware, identity, Sim::vnt_property_block(), hardware_version, layout0);
  r.device = std::make_shared<Sim::Sim_Vnt_Camera>(r.hw);
  r.data = CStorageData::MakeInstance(r.device.get(), hardware_version.c_str());
  return r;
}

Sim::Vnt_Identity identity_with(std::string product, std::string friendly) {
  Sim::Vnt_Identity id;
  id.product_name = std::move(product);
  id.friendly_name = std::move(friendly);
  return id;
}

}  // namespace

TEST(Vnt_Stored_Records, record_class_follows_firmware_version_and_markers) {
  Vnt_Log_Capture log;
  auto layout1 = make_records(0x1201);
  EXPECT_NE(dynamic_cast<CEEPromData1*>(layout1.data.get()), nullptr);
  auto layout0 = make_records(0x1201, {}, "", true);
  EXPECT_NE(dynamic_cast<CEEPromData0*>(layout0.data.get()), nullptr);
  auto usb3 = make_records(0x1301);
  ASSERT_NE(usb3.data, nullptr);
  EXPECT_EQ(dynamic_cast<CGigeFlashData*>(usb3.data.get()), nullptr);
  EXPECT_EQ(usb3.data->GetUserDataSize(), 0xB000u);

  // Only the exact text "v3.0" selects the 4 MB flash.
  struct Case {
    const char* hardware;
    bool four_mb;
  } cases[] = {{"v3.0", true}, {"v3.0x", false}, {"v3", false}, {"", false}, {"V3.0", false}};
  for (const auto& c : cases) {
    auto gige = make_records(0x2001, {}, c.hardware);
    ASSERT_NE(gige.data, nullptr) << c.hardware;
    EXPECT_EQ(dynamic_cast<CGigeFlash4MData*>(gige.data.get()) != nullptr, c.four_mb) << c.hardware;
    EXPECT_EQ(gige.data->GetUserDataSize(), c.four_mb ? 0x80000u : 4096u) << c.hardware;
  }
  EXPECT_EQ(log.count("read hardware version v3.0x"), 1u);

  auto unknown = make_records(0x1401);
  EXPECT_EQ(unknown.data, nullptr);

  // An unreadable firmware version or EEPROM marker gives no record.
  auto hw = vnt_camera(0x1201);
  Sim::Sim_Vnt_Camera device(hw);
  hw->add_fault({Sim::Vnt_Fault_Op::firmware_read, Sim::Vnt_Fault_Kind::fail});
  EXPECT_EQ(CStorageData::MakeInstance(&device, nullptr), nullptr);
  hw->add_fault({Sim::Vnt_Fault_Op::eeprom_read, Sim::Vnt_Fault_Kind::fail});
  EXPECT_EQ(CStorageData::MakeInstance(&device, nullptr), nullptr);
}

TEST(Vnt_Stored_Records, eeprom_layouts_read_and_write_their_own_offsets) {
  Sim::Vnt_Identity id;
  id.serial = "SN-EEPROM";
  id.friendly_name = "Friendly";
  id.product_series = "Series";
  id.product_name = "Product";
  id.port_type = "USB2.0";
  id.mono_cfg = 0x11223344;
  id.device_id = 0x00770009;
  id.sensor_type = 21;

  struct Layout {
    bool layout0;
    uint32_t friendly, product, port, mono, device_id, block;
  } layouts[] = {{true, 96, 160, 988, 984, 1020, 192}, {false, 104, 168, 200, 232, 236, 248}};

  for (const auto& l : layouts) {
    auto r = make_records(0x1201, id, "", l.layout0);
    ASSERT_NE(r.data, nullptr);
    char out[32];
    ASSERT_EQ(r.data->ReadSN(out, 0), 0);
    EXPECT_EQ(text(out), "SN-EEPROM");
    ASSERT_EQ(r.data->ReadSN(out, 1), 0);
    EXPECT_EQ(text(out), "KIND1");
    ASSERT_EQ(r.data->ReadSN(out, 2), 0);
    EXPECT_EQ(text(out), "KIND2");
    EXPECT_EQ(r.data->ReadSN(out, 3), -6);
    ASSERT_EQ(r.data->GetFriendlyName(out), 0);
    EXPECT_EQ(text(out), "Friendly");
    ASSERT_EQ(r.data->GetProductSeries(out), 0);
    EXPECT_EQ(text(out), "Series");
    ASSERT_EQ(r.data->GetProductName(out), 0);
    EXPECT_EQ(text(out), "Product");
    ASSERT_EQ(r.data->GetDevicePortType(out), 0);
    EXPECT_EQ(text(out), "USB2.0");
    uint32_t value = 0;
    ASSERT_EQ(r.data->GetDeviceMonoCfg(&value), 0);
    EXPECT_EQ(value, 0x11223344u);
    ASSERT_EQ(r.data->GetDeviceID(&value), 0);
    EXPECT_EQ(value, 0x00770009u);
    EXPECT_EQ(r.data->GetDeviceID(nullptr), -6);
    EXPECT_EQ(r.data->GetFriendlyName(nullptr), -6);

    // Layout 0 keeps no sensor type: the low half of the device ID stands for it.
    SensorTypeE type = 0;
    ASSERT_EQ(r.data->GetSensorType(&type), 0);
    EXPECT_EQ(type, l.layout0 ? 9 : 21) << l.layout0;
    EXPECT_EQ(r.data->SetSensorType(33), l.layout0 ? -4 : 0);

    // A text is written with its NUL; the bytes after it keep what they held.
    const uint32_t base = 0x3800;
    const std::vector<uint8_t> fill(32, 'x');
    r.hw->poke_eeprom(base + l.friendly, fill.data(), fill.size());
    ASSERT_EQ(r.data->SetFriendlyName("Abc"), 0);
    const auto raw = r.hw->eeprom_bytes(base + l.friendly, 32);
    EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), std::string("Abc\0", 4));
    EXPECT_EQ(raw[4], 'x');
    // A text of 32 characters or more fills the field without NUL and reads back as 31.
    ASSERT_EQ(r.data->SetProductName(std::string(40, 'P').c_str()), 0);
    EXPECT_EQ(r.hw->eeprom_bytes(base + l.product, 32), std::vector<uint8_t>(32, 'P'));
    ASSERT_EQ(r.data->GetProductName(out), 0);
    EXPECT_EQ(text(out), std::string(31, 'P'));
    ASSERT_EQ(r.data->SetDeviceID(0xA1B2C3D4), 0);
    EXPECT_EQ(le32(r.hw->eeprom_bytes(base + l.device_id, 4), 0), 0xA1B2C3D4u);
    if (!l.layout0) {
      EXPECT_EQ(le32(r.hw->eeprom_bytes(base + 240, 4), 0), 33u);
      EXPECT_EQ(le32(r.hw->eeprom_bytes(base, 4), 0), 0xEEAA0001u);
    }

    // The parameter block is read once and then served from RAM; a write goes to the EEPROM.
    CameraProperty block{};
    ASSERT_EQ(r.data->ReadParameterBlock(&block), 0);
    EXPECT_EQ(block.i32(464), 0x100A);
    r.hw->add_fault({Sim::Vnt_Fault_Op::eeprom_read, Sim::Vnt_Fault_Kind::fail, 0, 100});
    ASSERT_EQ(r.data->ReadParameterBlock(&block), 0);
    r.hw->clear_faults();
    block.set_i32(500, 0x5150);
    ASSERT_EQ(r.data->WriteParameterBlock(&block), 0);
    EXPECT_EQ(le32(r.hw->eeprom_bytes(base + l.block + 500, 4), 0), 0x5150u);
  }
}

TEST(Vnt_Stored_Records, eeprom_layout1_marker_is_written_by_init_layout) {
  auto r = make_records(0x1201);
  const std::vector<uint8_t> blank(8, 0);
  r.hw->poke_eeprom(0x3800, blank.data(), blank.size());
  ASSERT_EQ(r.data->InitLayout(), 0);
  const auto head = r.hw->eeprom_bytes(0x3800, 8);
  EXPECT_EQ(le32(head, 0), 0xEEAA0001u);
  EXPECT_EQ(le32(head, 4), 1u);
}

TEST(Vnt_Stored_Records, user_data_bounds) {
  auto eeprom = make_records(0x1201);
  auto flash = make_records(0x1301);
  uint8_t data[2] = {1, 2};
  struct Case {
    CStorageData* record;
    uint32_t offset, length;
    int expected;
  } cases[] = {
      {eeprom.data.get(), 0x3FFF, 1, 0},
      {eeprom.data.get(), 0x3FFF, 2, -6},
      {eeprom.data.get(), 0xFFFFFFFF, 2, -6},
      {eeprom.data.get(), 0, 0, -6},
      {eeprom.data.get(), 0x4000, 1, -6},
      {flash.data.get(), 0xAFFF, 1, 0},
      {flash.data.get(), 0xAFFF, 2, -6},
      {flash.data.get(), 0xFFFFFFFF, 2, -6},
      {flash.data.get(), 0xFFFFFFFE, 0xFFFFFFFF, -6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.record->SaveUserData(c.offset, data, c.length), c.expected)
        << c.offset << " " << c.length;
    EXPECT_EQ(c.record->LoadUserData(c.offset, data, c.length), c.expected)
        << c.offset << " " << c.length;
  }
  EXPECT_EQ(eeprom.data->SaveUserData(0, nullptr, 1), -6);
}

TEST(Vnt_Stored_Records, eeprom_user_data_goes_in_chunks_after_the_records) {
  auto r = make_records(0x1201);
  std::vector<uint8_t> data(1300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  const int writes = r.hw->eeprom_writes;
  ASSERT_EQ(r.data->SaveUserData(100, data.data(), 1300), 0);
  EXPECT_EQ(r.hw->eeprom_writes - writes, 3);  // 512 + 512 + 276
  EXPECT_EQ(r.hw->eeprom_bytes(0x3800 + 1024 + 100, 1300), data);
  std::vector<uint8_t> back(1300);
  ASSERT_EQ(r.data->LoadUserData(100, back.data(), 1300), 0);
  EXPECT_EQ(back, data);

  // The first failing chunk ends the transfer with its status.
  r.hw->add_fault({Sim::Vnt_Fault_Op::eeprom_write, Sim::Vnt_Fault_Kind::fail, 1});
  EXPECT_EQ(r.data->SaveUserData(0, data.data(), 1300), -13);
}

TEST(Vnt_Stored_Records, damaged_parameter_page_makes_no_record_damaged_header_is_replaced) {
  Vnt_Log_Capture log;
  {
    auto r = make_records(0x1301);
    ASSERT_NE(r.data, nullptr);
    uint8_t byte = r.hw->flash_bytes(0x10000 + 500, 1)[0] ^ 0x01;
    r.hw->poke_flash(0x10000 + 500, &byte, 1);
    Sim::Sim_Vnt_Camera device(r.hw);
    EXPECT_EQ(CStorageData::MakeInstance(&device, nullptr), nullptr);
    const uint32_t no_marker = 0x12345678;
    r.hw->poke_flash(0x10000, &no_marker, 4);
    EXPECT_EQ(CStorageData::MakeInstance(&device, nullptr), nullptr);
  }
  for (const char* hardware : {"", "v3.0"}) {
    const uint16_t firmware = *hardware ? 0x2001 : 0x1301;
    const uint32_t header = *hardware ? 0x103000 : 0x11000;
    auto r = make_records(firmware, identity_with("VNT-C37G", "Old friend"), hardware);
    const auto before = r.hw->flash_bytes(header, 256);
    uint8_t byte = before[80] ^ 0x20;
    r.hw->poke_flash(header + 80, &byte, 1);
    const int writes = r.hw->flash_writes;
    Sim::Sim_Vnt_Camera device(r.hw);
    auto data = CStorageData::MakeInstance(&device, hardware);
    ASSERT_NE(data, nullptr) << hardware;
    char out[32];
    ASSERT_EQ(data->GetFriendlyName(out), 0);
    EXPECT_EQ(text(out), "VNT-C37G") << hardware;
    ASSERT_EQ(data->ReadSN(out, 1), 0);
    EXPECT_EQ(text(out), "") << hardware;
    // The default header is not written until something marks it dirty.
    auto* flash = dynamic_cast<CFlashData*>(data.get());
    ASSERT_NE(flash, nullptr);
    EXPECT_FALSE(flash->header_dirty());
    EXPECT_EQ(r.hw->flash_writes, writes);
  }
  EXPECT_EQ(log.count("\"flash param error, use default param\\n\""), 1u);
  EXPECT_EQ(log.count("\"gige flash param error, use default param\\n\""), 1u);
}

TEST(Vnt_Stored_Records, flash_setters_reach_the_flash_only_through_write_all) {
  auto r = make_records(0x1301, identity_with("VNT-C29A", "First"));
  auto* flash = dynamic_cast<CFlashData*>(r.data.get());
  ASSERT_NE(flash, nullptr);
  const int writes = r.hw->flash_writes, erases = r.hw->flash_erases;

  char name[32] = "VNT-M29G";
  ASSERT_EQ(r.data->SetProductName(name), 0);
  ASSERT_EQ(r.data->SetDeviceID(0x00990002), 0);
  ASSERT_EQ(r.data->SetSensorType(44), 0);
  ASSERT_EQ(r.data->WriteSN("NEW-SN", 0), 0);
  EXPECT_EQ(r.hw->flash_writes, writes);
  EXPECT_EQ(r.hw->flash_erases, erases);
  EXPECT_TRUE(flash->page_dirty());
  {
    Sim::Sim_Vnt_Camera device(r.hw);
    auto fresh = CStorageData::MakeInstance(&device, nullptr);
    char out[32];
    ASSERT_EQ(fresh->GetProductName(out), 0);
    EXPECT_EQ(text(out), "VNT-C29A");
  }

  ASSERT_EQ(r.data->SetFriendlyName("Second"), 0);
  EXPECT_FALSE(flash->page_dirty());
  EXPECT_FALSE(flash->header_dirty());
  Sim::Sim_Vnt_Camera device(r.hw);
  auto fresh = CStorageData::MakeInstance(&device, nullptr);
  ASSERT_NE(fresh, nullptr);
  char out[32];
  ASSERT_EQ(fresh->GetProductName(out), 0);
  EXPECT_EQ(text(out), "VNT-M29G");
  ASSERT_EQ(fresh->GetFriendlyName(out), 0);
  EXPECT_EQ(text(out), "Second");
  ASSERT_EQ(fresh->ReadSN(out, 0), 0);
  EXPECT_EQ(text(out), "NEW-SN");

  // The stored pages: markers, fields at their offsets, checksums, zero padding.
  const auto page = r.hw->flash_bytes(0x10000, 1024);
  EXPECT_EQ(le32(page, 0), 0x55AA0002u);
  EXPECT_EQ(le32(page, 4), 0u);
  EXPECT_EQ(text_at(page, 8), "NEW-SN");
  EXPECT_EQ(text_at(page, 72), "VNT-M29G");
  EXPECT_EQ(le32(page, 140), 0x00990002u);
  EXPECT_EQ(le32(page, 144), 44u);
  EXPECT_EQ(le32(page, 152 + 468), 1u);
  EXPECT_EQ(sum(page, 872), 0xFF);
  EXPECT_EQ(std::vector<uint8_t>(page.begin() + 865, page.end()),
            std::vector<uint8_t>(1024 - 865, 0));
  const auto header = r.hw->flash_bytes(0x11000, 256);
  EXPECT_EQ(le32(header, 0), 0x55AA0001u);
  EXPECT_EQ(text_at(header, 8), "KIND1");
  EXPECT_EQ(text_at(header, 72), "Second");
  EXPECT_EQ(sum(header, 108), 0xFF);
  EXPECT_EQ(std::vector<uint8_t>(header.begin() + 105, header.end()),
            std::vector<uint8_t>(256 - 105, 0));
}

TEST(Vnt_Stored_Records, serial_numbers_of_kinds_one_and_two_report_what_write_all_reported) {
  auto r = make_records(0x1301);
  auto* flash = dynamic_cast<CFlashData*>(r.data.get());
  ASSERT_EQ(r.data->WriteSN("H1", 1), 0);
  EXPECT_FALSE(flash->header_dirty());
  EXPECT_EQ(text_at(r.hw->flash_bytes(0x11000, 256), 8), "H1");

  r.hw->add_fault({Sim::Vnt_Fault_Op::flash_write, Sim::Vnt_Fault_Kind::fail, 0, 1000});
  EXPECT_EQ(r.data->WriteSN("H2", 2), -13);
  EXPECT_TRUE(flash->header_dirty());
  EXPECT_EQ(r.data->WriteSN("H2", 3), -6);
  r.hw->clear_faults();
  ASSERT_EQ(r.data->WriteAll(), 0);
  EXPECT_FALSE(flash->header_dirty());
  EXPECT_EQ(text_at(r.hw->flash_bytes(0x11000, 256), 40), "H2");
}

TEST(Vnt_Stored_Records, write_all_that_never_verifies_keeps_the_page_dirty) {
  auto r = make_records(0x1301);
  auto* flash = dynamic_cast<CFlashData*>(r.data.get());
  ASSERT_EQ(r.data->SetProductName("Corrupted"), 0);
  // Every write lands with one wrong byte: no read-back ever matches.
  r.hw->add_fault({Sim::Vnt_Fault_Op::flash_write, Sim::Vnt_Fault_Kind::corrupt, 0, 1000});
  EXPECT_EQ(r.data->WriteAll(), -1);
  EXPECT_TRUE(flash->page_dirty());

  // A failed erase on the first try is retried.
  r.hw->clear_faults();
  r.hw->add_fault({Sim::Vnt_Fault_Op::flash_erase, Sim::Vnt_Fault_Kind::fail});
  EXPECT_EQ(r.data->WriteAll(), 0);
  EXPECT_FALSE(flash->page_dirty());
  Sim::Sim_Vnt_Camera device(r.hw);
  auto fresh = CStorageData::MakeInstance(&device, nullptr);
  ASSERT_NE(fresh, nullptr);
  char out[32];
  ASSERT_EQ(fresh->GetProductName(out), 0);
  EXPECT_EQ(text(out), "Corrupted");
}

TEST(Vnt_Stored_Records, flash_user_data_rewrites_whole_erase_units_and_nothing_else) {
  auto r = make_records(0x1301);
  std::vector<uint8_t> pattern(0x3000);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 13 + 5);
  r.hw->poke_flash(0x15000, pattern.data(), pattern.size());

  const uint8_t data[10] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};
  const int erases = r.hw->flash_erases;
  ASSERT_EQ(r.data->SaveUserData(250, data, 10), 0);
  EXPECT_EQ(r.hw->flash_erases - erases, 1);
  auto expected = pattern;
  std::memcpy(expected.data() + 250, data, 10);  // flash bytes 0x150FA to 0x15103
  EXPECT_EQ(r.hw->flash_bytes(0x15000, 0x3000), expected);

  // A range across a unit boundary rewrites both units.
  const std::vector<uint8_t> wide(20, 0x3C);
  ASSERT_EQ(r.data->SaveUserData(4090, wide.data(), 20), 0);
  EXPECT_EQ(r.hw->flash_erases - erases, 3);
  std::memcpy(expected.data() + 4090, wide.data(), 20);
  EXPECT_EQ(r.hw->flash_bytes(0x15000, 0x3000), expected);

  std::vector<uint8_t> back(20);
  ASSERT_EQ(r.data->LoadUserData(4090, back.data(), 20), 0);
  EXPECT_EQ(back, wide);

  // A failed read of the units erases nothing.
  r.hw->add_fault({Sim::Vnt_Fault_Op::flash_read, Sim::Vnt_Fault_Kind::short_transfer});
  EXPECT_EQ(r.data->SaveUserData(8000, data, 10), -13);
  EXPECT_EQ(r.hw->flash_erases - erases, 3);
  EXPECT_EQ(r.hw->flash_bytes(0x15000, 0x3000), expected);
}

TEST(Vnt_Stored_Records, gige_serial_numbers_are_read_as_texts) {
  Sim::Vnt_Identity id;
  id.serial = "ABCDEFGHIJKLMNOPQRST";
  id.serial1 = std::string(32, 'K');
  auto r = make_records(0x2001, id, "v2.1");
  char out[32];
  ASSERT_EQ(r.data->ReadSN(out, 0), 0);
  EXPECT_EQ(text(out), "ABCDEFGHIJKLMNO");
  ASSERT_EQ(r.data->ReadSN(out, 1), 0);
  EXPECT_EQ(text(out), std::string(31, 'K'));
  // USB3 records copy the field as it is.
  auto usb3 = make_records(0x1301, id);
  ASSERT_EQ(usb3.data->ReadSN(out, 0), 0);
  EXPECT_EQ(text(out), "ABCDEFGHIJKLMNOPQRST");
}
